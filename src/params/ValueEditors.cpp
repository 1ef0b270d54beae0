/*
 * Backs the value editor tabs beside the parameter grid. Clicking a grid row picks the tab for the
 * row's type and fills it from the row's cells, and edits made in a tab are written back into the
 * selected row. Fills and write-backs both hold updating_ through a TUpdating guard, so a
 * write-back fired while a tab is filling, or a fill fired during a write-back, returns at once
 * instead of looping. The filled state lives in numbers_, strDef_ and strAct_, byteRows_,
 * bitRows_, the captions and memo_, and every change is announced through OnViewChange. Design
 * mode decides whether the definition values or the actual values can be edited.
 */
#include "params/ValueEditors.h"

#include <algorithm>
#include <utility>

#include "params/ByteText.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

// The grid's tab and bit rows for bytes a byte text cannot hold stay empty; a size beyond
// the EEPROM would only add such rows.
constexpr int kMaxEditorBytes = 4096;

const std::string& Undefined() {
  static const std::string text = Hu("nem definiált");
  return text;
}

// A byte past kMaxByteText or past the text's end reads as 0. The text "\x05" gives "5" for k 0
// and "0" for k 1.
std::string ByteAt(std::string_view text, int k) {
  const std::string_view head = text.substr(0, kMaxByteText);
  return std::to_string(k < static_cast<int>(head.size()) ? static_cast<unsigned char>(head[k]) : 0u);
}

TValueColumn ByteGridColumn(TByteColumn c) {
  switch (c) {
    case TByteColumn::colMin:
      return TValueColumn::Minimum;
    case TByteColumn::colMax:
      return TValueColumn::Maximum;
    case TByteColumn::colDef:
      return TValueColumn::Alapertek;
    default:
      // colAct and colNum both land here. colNum never arrives, because bytearrAfterEdit returns
      // early for it.
      return TValueColumn::Aktualis_ertek;
  }
}

std::string TByteRow::*ByteRowCell(TByteColumn c) {
  switch (c) {
    case TByteColumn::colMin:
      return &TByteRow::Min;
    case TByteColumn::colMax:
      return &TByteRow::Max;
    case TByteColumn::colDef:
      return &TByteRow::Def;
    default:
      return &TByteRow::Act;
  }
}

constexpr TValueColumn kValueColumns[] = {TValueColumn::Minimum, TValueColumn::Maximum, TValueColumn::Alapertek,
                                          TValueColumn::Aktualis_ertek};

}  // namespace

const std::array<std::string, kEditorTabCount>& EditorTabTitles() {
  static const std::array<std::string, kEditorTabCount> titles = {
      Hu("Bitek"), Hu("Bájt"), "Word", "Longword", Hu("Szöveg"), Hu("Bájttömb"), Hu("Szövegtömb")};
  return titles;
}

std::string_view ValueColumnName(TValueColumn column) {
  switch (column) {
    case TValueColumn::Minimum:
      return "Minimum";
    case TValueColumn::Maximum:
      return "Maximum";
    case TValueColumn::Alapertek:
      return "Alapertek";
    case TValueColumn::Aktualis_ertek:
      break;
  }
  return "Aktualis_ertek";
}

const TNumberFieldDef& NumberFieldDef(TNumberField field) {
  using C = TValueColumn;
  using T = TEditorTab;
  static const std::array<TNumberFieldDef, kNumberFieldCount> defs = {{
      {"byte_min", T::Byte, C::Minimum, 1, "Minimum:"},
      {"byte_max", T::Byte, C::Maximum, 1, "Maximum:"},
      {"byte_def", T::Byte, C::Alapertek, 1, "Alapbeállítás:"},
      {"byte_act", T::Byte, C::Aktualis_ertek, 1, "Aktuális érték:"},
      {"word_min", T::Word, C::Minimum, 2, "Minimum:"},
      {"word_max", T::Word, C::Maximum, 2, "Maximum:"},
      {"word_def", T::Word, C::Alapertek, 2, "Alapbeállítás:"},
      {"word_act", T::Word, C::Aktualis_ertek, 2, "Aktuális érték:"},
      {"lword_min", T::LWord, C::Minimum, 4, "Minimum:"},
      {"lword_max", T::LWord, C::Maximum, 4, "Maximum:"},
      {"lword_def", T::LWord, C::Alapertek, 4, "Alapbeállítás:"},
      {"lword_act", T::LWord, C::Aktualis_ertek, 4, "Aktuális érték:"},
  }};
  // at() throws for a field value outside the table instead of reading past it.
  return defs.at(static_cast<int>(field));
}

TNumberField NumberFieldOf(TEditorTab tab, TValueColumn column) {
  // This relies on Byte, Word and LWord being consecutive tabs and on TValueColumn counting 0..3
  // in the order of kValueColumns. The defs table is laid out the same way, with four rows per
  // tab.
  const int first = (static_cast<int>(tab) - static_cast<int>(TEditorTab::Byte)) * 4;
  return static_cast<TNumberField>(first + static_cast<int>(column));
}

// Holds EditorsUpdating for one fill or write-back and releases it on every way out.
class TValueEditors::TUpdating {
 public:
  explicit TUpdating(bool& flag) : flag_(flag) { flag_ = true; }
  // The flag is cleared on every way out, including exceptions. Each user checks updating_ before
  // making a guard, so guards never nest.
  ~TUpdating() { flag_ = false; }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

 private:
  bool& flag_;
};

TValueEditors::TValueEditors(TParamGrid& grid, std::function<bool()> databaseOpen)
    : grid_(grid), databaseOpen_(std::move(databaseOpen)) {
  captions_ = EditorTabTitles();
  // Every number field starts enabled. Only byte_act and lword_act are ever switched off, in
  // tsByteShow and tsLWordShow.
  numberEnabled_.fill(true);
}

TValueEditors::TValueEditors(TParamModel& model)
    : TValueEditors(model.ParamGrid, [&model] { return model.DatabaseOpen(); }) {}

void TValueEditors::Notify(TEditorPart part) {
  if (OnViewChange) OnViewChange(part);
}

int TValueEditors::SelectedRow() const {
  const int row = grid_.SelectedRow();
  // A selection the grid reports past its last row counts as none, so callers only need to test
  // for -1.
  return row >= 0 && row < grid_.RowCount() ? row : -1;
}

void TValueEditors::EnterDesignMode() {
  design_ = true;
  Notify(TEditorPart::Mode);
}

void TValueEditors::EnterUseMode() {
  design_ = false;
  Notify(TEditorPart::Mode);
}

bool TValueEditors::NumberReadOnly(TNumberField f) const {
  // Minimum, maximum and default can be edited only in design mode. The actual value is never
  // read-only.
  return NumberFieldDef(f).Column != TValueColumn::Aktualis_ertek && !design_;
}

bool TValueEditors::NumberVisible(TNumberField f) const {
  // The actual value is hidden in design mode, and the definition fields are always shown.
  return NumberFieldDef(f).Column != TValueColumn::Aktualis_ertek || !design_;
}

bool TValueEditors::BitCellEditable(TBitColumn c, int row) const {
  if (row < 0 || row >= static_cast<int>(bitRows_.size()) || !bitRows_[row].Filled) return false;
  switch (c) {
    case TBitColumn::colBitName:
    case TBitColumn::colBitDef:
      return design_;
    case TBitColumn::colBitAct:
      return !design_;
    case TBitColumn::colBitNum:
      break;
  }
  return false;
}

bool TValueEditors::ByteCellEditable(TByteColumn c, int row) const {
  if (row < 0 || row >= static_cast<int>(byteRows_.size()) || !byteRows_[row].Filled) return false;
  if (c == TByteColumn::colNum) return false;
  // The actual column can be edited only in use mode and the definition columns only in design
  // mode. A row that was not filled is never editable.
  return c == TByteColumn::colAct ? !design_ : design_;
}

// --- selecting a row and filling a tab -------------------------------------------------------

void TValueEditors::NextGrid1CellClick(int /*col*/, int row) {
  if (row < 0 || row >= grid_.RowCount()) return;
  const std::string tipus = grid_.Cell("Tipus", row);
  const auto& names = ParamTypeNames();
  // An unknown type text is replaced in the grid by the array type. The cast below relies on
  // TParamType and TEditorTab listing the types in the same order.
  if (std::find(names.begin(), names.end(), tipus) == names.end()) grid_.SetCell("Tipus", row, Hu("tömb"));
  const auto tab = static_cast<TEditorTab>(ParamTypeOf(tipus));
  visibleTab_ = static_cast<int>(tab);
  Notify(TEditorPart::Tabs);
  FillTab(tab);
  memo_ = grid_.Cell("Leiras", row);
  Notify(TEditorPart::Memo);
}

void TValueEditors::FillTab(TEditorTab tab) {
  switch (tab) {
    case TEditorTab::BitField:
      return tsBitFieldShow();
    case TEditorTab::Byte:
      return tsByteShow();
    case TEditorTab::Word:
      return tsWordShow();
    case TEditorTab::LWord:
      return tsLWordShow();
    case TEditorTab::Str:
      return tsStrShow();
    case TEditorTab::ByteArr:
      return tsByteArrShow();
    case TEditorTab::StrArr:
      // The string array tab has no fill routine, so it keeps whatever it showed before.
      return;
  }
}

// The frame of every fill routine: nothing while no database is open or while the editor is
// busy; the first row stands in for a missing selection.
void TValueEditors::Fill(const std::function<void(int row)>& body) {
  // Nothing is done without a callback, with the database closed, or while a fill or write-back
  // runs. The guard is taken before SelectCell, so a cell-selection event that reaches a fill
  // returns at once.
  if (!databaseOpen_ || !databaseOpen_() || updating_) return;
  TUpdating updating(updating_);
  if (SelectedRow() < 0 && grid_.RowCount() > 0 && grid_.ColumnCount() > 0)
    grid_.SelectCell(std::max(grid_.SelectedColumn(), 0), 0);
  const int row = SelectedRow();
  if (row >= 0) body(row);
}

void TValueEditors::SetCaption(TEditorTab tab, int row, std::string_view suffixUtf8) {
  captions_[static_cast<int>(tab)] = grid_.Cell("Leiras", row) + Hu(suffixUtf8);
  Notify(TEditorPart::Caption);
}

void TValueEditors::FillNumbers(TEditorTab tab, int row, int width) {
  for (TValueColumn column : kValueColumns) {
    const std::string_view name = ValueColumnName(column);
    std::string s = grid_.Cell(name, row);
    // A "byte" value is written only when empty; the wider types are always written padded.
    const bool write = width > 1 || s.empty();
    s = PadRight(std::move(s), width, '\0');
    if (write) grid_.SetCell(name, row, s);
    // The shown number always comes from the padded text, even when a byte cell was not written
    // back.
    numbers_[static_cast<int>(NumberFieldOf(tab, column))] = ReadNumber(s, width);
  }
  Notify(TEditorPart::Numbers);
}

void TValueEditors::tsByteShow() {
  Fill([this](int row) {
    // With AddressNotEditable set, the actual value of a byte at address 0 is disabled. Every
    // other byte row turns it back on.
    numberEnabled_[static_cast<int>(TNumberField::byte_act)] = !(AddressNotEditable && grid_.CellInt("Cim", row) == 0);
    SetCaption(TEditorTab::Byte, row, " (byte)");
    FillNumbers(TEditorTab::Byte, row, 1);
  });
}

void TValueEditors::tsWordShow() {
  Fill([this](int row) {
    SetCaption(TEditorTab::Word, row, " (word)");
    FillNumbers(TEditorTab::Word, row, 2);
  });
}

void TValueEditors::tsLWordShow() {
  Fill([this](int row) {
    const int64_t cim = grid_.CellInt("Cim", row);
    // The same rule disables the actual value of a longword at address 2 or 4.
    numberEnabled_[static_cast<int>(TNumberField::lword_act)] = !(AddressNotEditable && (cim == 2 || cim == 4));
    SetCaption(TEditorTab::LWord, row, " (longword)");
    FillNumbers(TEditorTab::LWord, row, 4);
  });
}

void TValueEditors::tsStrShow() {
  Fill([this](int row) {
    SetCaption(TEditorTab::Str, row, " (string)");
    // The boxes hold the texts; the zero bytes that pad a value to its size are not typed.
    strDef_ = StringValueText(grid_.Cell("Alapertek", row));
    // The limit for the actual string box is Meret clamped to 0 .. 2^20.
    strActMax_ = static_cast<int>(std::clamp<int64_t>(grid_.CellInt("Meret", row), 0, 1 << 20));
    strAct_ = StringValueText(grid_.Cell("Aktualis_ertek", row));
    Notify(TEditorPart::Strings);
  });
}

void TValueEditors::tsByteArrShow() {
  Fill([this](int row) {
    SetCaption(TEditorTab::ByteArr, row, " (bájttömb)");
    byteRows_.clear();
    // Meret is clamped to 1..4096 and written back into the grid, so a row of size 0 becomes size
    // 1.
    const int n = static_cast<int>(std::clamp<int64_t>(grid_.CellInt("Meret", row), 1, kMaxEditorBytes));
    grid_.SetCell("Meret", row, std::to_string(n));
    const std::string mins = grid_.Cell("Minimum", row);
    const std::string maxs = grid_.Cell("Maximum", row);
    const std::string defs = grid_.Cell("Alapertek", row);
    const std::string acts = grid_.Cell("Aktualis_ertek", row);
    byteRows_.resize(n);
    // Only the rows a byte text can hold are filled. The rest stay default with Filled false, so
    // the editable checks and bytearrAfterEdit reject them.
    for (int k = 0; k < std::min(n, kMaxByteText); ++k)
      byteRows_[k] = TByteRow{ByteAt(mins, k), ByteAt(maxs, k), ByteAt(defs, k), ByteAt(acts, k), true};
    Notify(TEditorPart::ByteRows);
  });
}

void TValueEditors::tsBitFieldShow() {
  Fill([this](int row) {
    SetCaption(TEditorTab::BitField, row, " (bitmező)");
    const int bytes = static_cast<int>(std::clamp<int64_t>(grid_.CellInt("Meret", row), 1, kMaxEditorBytes));
    const int filledBytes = std::min(bytes, kMaxByteText);
    bitRows_.assign(8 * bytes, TBitRow{});
    std::vector<std::string> names = ReadListText(grid_.Cell("Bitmezonevek", row));
    // Missing names are padded with the undefined text up to 8 per byte. Extra names are kept but
    // not shown.
    if (static_cast<int>(names.size()) < 8 * bytes) names.resize(8 * bytes, Undefined());
    for (int bit = 0; bit < 8 * filledBytes; ++bit) {
      bitRows_[bit].Num = std::to_string(bit);
      bitRows_[bit].Name = names[bit];
      bitRows_[bit].Filled = true;
    }
    // Both cells are padded to Meret bytes, then cut to kMaxByteText. Bit j of byte k becomes row
    // 8k+j, so a first byte of 0x05 ticks bits 0 and 2. The padded cell is then stored back.
    for (auto [column, mark] : {std::pair{"Alapertek", &TBitRow::Def}, std::pair{"Aktualis_ertek", &TBitRow::Act}}) {
      std::string s = PadRight(grid_.Cell(column, row), bytes, '\0');
      s.resize(std::min<size_t>(s.size(), kMaxByteText));
      for (int k = 0; k < filledBytes; ++k)
        for (int j = 0; j < 8; ++j) bitRows_[8 * k + j].*mark = (static_cast<unsigned char>(s[k]) >> j) & 1u;
      grid_.SetCell(column, row, s);
    }
    Notify(TEditorPart::BitRows);
  });
}

// --- write-backs ------------------------------------------------------------------------------

void TValueEditors::NumberEdChange(TNumberField field, double value) {
  const int row = SelectedRow();
  if (updating_ || row < 0) return;
  TUpdating updating(updating_);
  numbers_[static_cast<int>(field)] = value;
  const TNumberFieldDef& def = NumberFieldDef(field);
  const std::string_view name = ValueColumnName(def.Column);
  // Only the field's own column is rewritten, from the old cell, the value truncated to an
  // integer, and the field's width.
  grid_.SetCell(name, row, WriteNumber(grid_.Cell(name, row), TruncToInt64(value), def.Width));
}

void TValueEditors::str_Change(TStrField field, const std::string& text) {
  const int row = SelectedRow();
  if (updating_ || row < 0) return;
  TUpdating updating(updating_);
  (field == TStrField::str_def ? strDef_ : strAct_) = text;
  const int meret = static_cast<int>(std::clamp<int64_t>(grid_.CellInt("Meret", row), 0, 1 << 20));
  // The typed text is turned into bytes by the row's Meret, clamped to 0 .. 2^20, before it goes
  // into the grid.
  grid_.SetCell(field == TStrField::str_def ? "Alapertek" : "Aktualis_ertek", row, StringValueBytes(text, meret));
}

void TValueEditors::bytearrAfterEdit(TByteColumn column, int row, const std::string& text) {
  const int selected = SelectedRow();
  if (updating_ || selected < 0 || column == TByteColumn::colNum) return;
  // Rows of bytes that a byte text cannot hold take no input.
  if (row < 0 || row >= static_cast<int>(byteRows_.size()) || !byteRows_[row].Filled) return;
  TUpdating updating(updating_);
  byteRows_[row].*ByteRowCell(column) = text;
  const std::string_view name = ValueColumnName(ByteGridColumn(column));
  int64_t v = 0;
  // Unparsable text stores 0.
  if (!ParseCellInt(text, v)) v = 0;
  // The cell is cut to kMaxByteText, then padded so that index row exists, and only that byte
  // changes. A typed 300 keeps its low 8 bits and stores 44.
  std::string s = PadRight(grid_.Cell(name, selected).substr(0, kMaxByteText), row + 1, '\0');
  s[row] = static_cast<char>(static_cast<uint64_t>(v) & 0xFF);
  grid_.SetCell(name, selected, s);
}

void TValueEditors::bitfieldAfterEdit(TBitColumn column, int row, const std::string& text) {
  const int selected = SelectedRow();
  if (updating_ || selected < 0 || column == TBitColumn::colBitNum) return;
  if (row < 0 || row >= static_cast<int>(bitRows_.size()) || !bitRows_[row].Filled) return;
  TUpdating updating(updating_);
  if (column == TBitColumn::colBitName) {
    bitRows_[row].Name = text;
    std::vector<std::string> names = ReadListText(grid_.Cell("Bitmezonevek", selected));
    // The list is padded to one name per bit row. The whole list is written back, so untouched
    // bits get the undefined text stored.
    if (names.size() < bitRows_.size()) names.resize(bitRows_.size(), Undefined());
    names[row] = text;
    grid_.SetCell("Bitmezonevek", selected, WriteListText(names));
    return;
  }
  const bool def = column == TBitColumn::colBitDef;
  bool TBitRow::*mark = def ? &TBitRow::Def : &TBitRow::Act;
  bitRows_[row].*mark = text == TParamGrid::kTrue;
  // The whole value is rebuilt from the check marks.
  const int n = static_cast<int>(std::clamp<int64_t>(grid_.CellInt("Meret", selected), 0, kMaxByteText));
  std::string s(n, '\0');
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < 8; ++j) {
      const size_t r = 8 * k + j;
      if (r < bitRows_.size() && bitRows_[r].*mark) s[k] = static_cast<char>(static_cast<unsigned char>(s[k]) | (1u << j));
    }
  grid_.SetCell(def ? "Alapertek" : "Aktualis_ertek", selected, s);
}

void TValueEditors::bitfieldSelectCell(TBitColumn /*column*/, int row) {
  if (row < 0 || row >= static_cast<int>(bitRows_.size())) return;
  memo_ = bitRows_[row].Name;
  Notify(TEditorPart::Memo);
}

TCellMark AddressCellMark(TCellMark machineMark, bool sharedAddress) {
  // A red machine mark always wins. Otherwise a shared address replaces the machine's mark.
  if (machineMark == TCellMark::Red) return machineMark;
  return sharedAddress ? TCellMark::Shared : machineMark;
}

TCellMark TValueEditors::ParamGridCellColoring(int col, int row) const {
  const int cim = grid_.ColumnIndex("Cim");
  if (cim < 0 || col != cim || row < 0 || row >= grid_.RowCount()) return TCellMark::Keep;
  const int64_t address = grid_.CellInt(cim, row);
  // Only the Cim column is coloured. Addresses 0..9 are red with OneKByteEeprom set and 0..7
  // without it, and every other column keeps its colour.
  const int64_t last = OneKByteEeprom ? 9 : 7;
  return address >= 0 && address <= last ? TCellMark::Red : TCellMark::Normal;
}
