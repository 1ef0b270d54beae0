#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "params/ParamGrid.h"

class TParamModel;

// The tabs of the value editor; the index is the parameter type's index, so a row's type
// picks its tab. The last one is never shown.
enum class TEditorTab : int { BitField = 0, Byte, Word, LWord, Str, ByteArr, StrArr };
inline constexpr int kEditorTabCount = 7;

// Tab titles (code page 1250): "Bitek", "Bájt", "Word", "Longword", "Szöveg", "Bájttömb",
// "Szövegtömb".
const std::array<std::string, kEditorTabCount>& EditorTabTitles();

// The byte-text columns of a row that the editor shows and writes.
enum class TValueColumn { Minimum, Maximum, Alapertek, Aktualis_ertek };
std::string_view ValueColumnName(TValueColumn column);

// The twelve number boxes: limits, default and current value of the three number types.
enum class TNumberField : int {
  byte_min, byte_max, byte_def, byte_act,
  word_min, word_max, word_def, word_act,
  lword_min, lword_max, lword_def, lword_act,
};
inline constexpr int kNumberFieldCount = 12;

struct TNumberFieldDef {
  std::string_view Name;       // the box's name
  TEditorTab Tab;
  TValueColumn Column;         // the column it writes
  int Width;                   // bytes of the value: 1, 2 or 4
  std::string_view LabelUtf8;  // "Minimum:", "Maximum:", "Alapbeállítás:", "Aktuális érték:"
};
const TNumberFieldDef& NumberFieldDef(TNumberField field);
// The field of a tab's column; the tab must be one of the three number tabs.
TNumberField NumberFieldOf(TEditorTab tab, TValueColumn column);

// The two text boxes of the string tab.
enum class TStrField { str_def, str_act };

// Columns of the bit grid and of the byte grid.
enum class TBitColumn { colBitNum, colBitName, colBitDef, colBitAct };
enum class TByteColumn { colNum, colMin, colMax, colDef, colAct };

// One row of the bit grid: bit 8k + j is bit j of byte k. Rows of bytes a byte text
// cannot hold (255 and above) stay empty.
struct TBitRow {
  std::string Num;   // the bit's number, empty for an unfilled row
  std::string Name;  // code page 1250
  bool Def = false;
  bool Act = false;
  bool Filled = false;
};

// One row of the byte grid: byte k of each value as a decimal number, or what was typed
// into the cell. Rows 255 and above stay empty.
struct TByteRow {
  std::string Min, Max, Def, Act;
  bool Filled = false;
};

// What changed, for views that follow the editor.
enum class TEditorPart { Tabs, Caption, Memo, Numbers, Strings, BitRows, ByteRows, Mode };

// The marking of an address cell: none of its own (Keep), plain, a machine address (Red), or
// an address range shared with another row (Shared).
enum class TCellMark { Keep, Normal, Red, Shared };

// The machine-address mark combined with the shared-address one. Red wins: the machine
// addresses are the rows the whole write leaves untouched, which must stay visible even
// where the sample tables let them overlap.
TCellMark AddressCellMark(TCellMark machineMark, bool sharedAddress);

// The value editor without its widgets: which tab shows the selected row, what each box
// and grid of the tab holds, and the write-backs of every change into the selected row as a
// byte text (the grid's row-change rule then formats the row and, in design mode, saves
// it). The tabs' widgets show this state and hand their changes to the handlers.
//
// While a tab is being filled or a change written back, EditorsUpdating() is set and every
// fill and write-back does nothing, so that the boxes' change events during a fill write
// nothing back. The flag is released on every path out, an exception included.
class TValueEditors {
 public:
  TValueEditors(TParamGrid& grid, std::function<bool()> databaseOpen);
  explicit TValueEditors(TParamModel& model);

  // "A gépcím sora nem szerkeszthető": the current value of a "byte" row at address 0 and
  // of a "longword" row at address 2 or 4 cannot be edited.
  bool AddressNotEditable = false;
  // "1 kbyte-os EEPROM ...": machine addresses reach up to 9 instead of 7.
  bool OneKByteEeprom = false;

  bool EditorsUpdating() const { return updating_; }

  // Modes: in use mode the current values are edited, in design mode the limits, the
  // default and the bit names.
  bool DesignMode() const { return design_; }
  void EnterDesignMode();
  void EnterUseMode();

  // --- state shown by the widgets (texts in code page 1250) ------------------------------
  // The one visible tab; -1 before the first row is selected.
  int VisibleTab() const { return visibleTab_; }
  const std::string& TabCaption(TEditorTab tab) const { return captions_[static_cast<int>(tab)]; }
  const std::string& LeirasMemo() const { return memo_; }

  double NumberValue(TNumberField f) const { return numbers_[static_cast<int>(f)]; }
  bool NumberEnabled(TNumberField f) const { return numberEnabled_[static_cast<int>(f)]; }
  bool NumberReadOnly(TNumberField f) const;  // the definition boxes in use mode
  bool NumberVisible(TNumberField f) const;   // the current-value boxes are hidden in design mode

  const std::string& StrText(TStrField f) const { return f == TStrField::str_def ? strDef_ : strAct_; }
  bool StrReadOnly(TStrField f) const { return f == TStrField::str_def && !design_; }
  bool StrVisible(TStrField f) const { return f == TStrField::str_def || !design_; }
  int StrActMaxLength() const { return strActMax_; }  // 0: no limit

  const std::vector<TBitRow>& BitRows() const { return bitRows_; }
  const std::vector<TByteRow>& ByteRows() const { return byteRows_; }
  bool BitColumnVisible(TBitColumn c) const { return c != TBitColumn::colBitAct || !design_; }
  bool ByteColumnVisible(TByteColumn c) const { return c != TByteColumn::colAct || !design_; }
  bool BitCellEditable(TBitColumn c, int row) const;
  bool ByteCellEditable(TByteColumn c, int row) const;

  // --- handlers ----------------------------------------------------------------------------
  // A cell of the parameter grid was selected: shows the tab of the row's type (a type text
  // that is none of the six becomes "tömb"), fills it, and shows the row's description.
  void NextGrid1CellClick(int col, int row);
  // The fill routine of a tab, as when it is shown.
  void FillTab(TEditorTab tab);

  void NumberEdChange(TNumberField field, double value);
  void str_Change(TStrField field, const std::string& text);
  void bytearrAfterEdit(TByteColumn column, int row, const std::string& text);
  // For the check-box columns the text is TParamGrid::kTrue or kFalse.
  void bitfieldAfterEdit(TBitColumn column, int row, const std::string& text);
  void bitfieldSelectCell(TBitColumn column, int row);

  // The background of a parameter-grid cell: red for the address of a machine-address row.
  TCellMark ParamGridCellColoring(int col, int row) const;

  // Raised, also in the middle of a fill, when a part of the state changed.
  std::function<void(TEditorPart)> OnViewChange;

 private:
  class TUpdating;
  void Fill(const std::function<void(int row)>& body);
  void Notify(TEditorPart part);
  int SelectedRow() const;  // -1 when none
  void SetCaption(TEditorTab tab, int row, std::string_view suffixUtf8);
  void FillNumbers(TEditorTab tab, int row, int width);
  void tsBitFieldShow();
  void tsByteShow();
  void tsWordShow();
  void tsLWordShow();
  void tsStrShow();
  void tsByteArrShow();

  TParamGrid& grid_;
  std::function<bool()> databaseOpen_;
  bool updating_ = false;
  bool design_ = false;

  int visibleTab_ = -1;
  std::array<std::string, kEditorTabCount> captions_;
  std::string memo_;
  std::array<double, kNumberFieldCount> numbers_{};
  std::array<bool, kNumberFieldCount> numberEnabled_;
  std::string strDef_, strAct_;
  int strActMax_ = 0;
  std::vector<TBitRow> bitRows_;
  std::vector<TByteRow> byteRows_;
};
