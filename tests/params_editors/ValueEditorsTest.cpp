/*
 * Drives the value editors over a parameter grid whose columns come from the model, and checks
 * what each type's tab shows and what its edits write back into the grid's byte-text cells. The
 * fixture wires the grid's cell selection to NextGrid1CellClick, so selecting a row is what fills
 * the editors. Each write-back then runs the grid's OnChange row rule, which derives the display
 * columns. An updating flag makes change events raised during a fill or a write-back write
 * nothing, and the flag must be cleared even when a cell write throws. One test runs the same path
 * against a real database in design mode, and a last test checks how the machine-address and
 * shared-address marks combine.
 */
#include "params/ValueEditors.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "params/ByteText.h"
#include "params/ParamModel.h"
#include "params/ParamTestUtil.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::Bytes;
using paramtest::TRecordedMessages;
using F = TNumberField;

// A parameter row as the table would hold it; byte texts as they are.
struct TRow {
  // The defaults describe a one-byte byte row with description "p" and empty texts, so a case
  // names only the fields it needs. min, max, def and act are raw byte texts that are written to
  // the grid unchanged, and names is the list text of bit names.
  TRow(int64_t cim = 0, int64_t meret = 1, std::string tipus = "byte", std::string leiras = "p", std::string min = "",
       std::string max = "", std::string def = "", std::string act = "", std::string names = "")
      : cim(cim), meret(meret), tipus(std::move(tipus)), leiras(std::move(leiras)), min(std::move(min)),
        max(std::move(max)), def(std::move(def)), act(std::move(act)), names(std::move(names)) {}
  int64_t cim;
  int64_t meret;
  std::string tipus, leiras;
  std::string min, max, def, act;
  std::string names;  // Bitmezonevek
};

const std::string kUndefined = Hu("nem definiált");

// The editor over a model whose grid has the program's columns, wired to the grid's cell
// selection as the window wires it.
class ValueEditorsTest : public ::testing::Test {
 protected:
  // The members are declared as dm, messages, model, editors, so the model and its grid exist
  // before the editors take the grid. The second argument is asked at each fill whether a database
  // is open, and it returns the fixture's databaseOpen flag.
  ValueEditorsTest() : model(dm, messages), editors(model.ParamGrid, [this] { return databaseOpen; }) {
    model.BuildParamGridColumns();
    // Selecting a cell is what fills the editors, as it is in the window, so every Select or
    // ShowRow goes through NextGrid1CellClick.
    grid().OnSelectCell = [this](int col, int row) { editors.NextGrid1CellClick(col, row); };
  }

  TParamGrid& grid() { return model.ParamGrid; }

  // Appends one grid row per TRow and sets each column from it as text or as an integer, with no
  // normalising; the fill happens only later, on selection.
  void Add(const std::vector<TRow>& rows) {
    grid().BeginUpdate();
    for (const auto& r : rows) {
      const int i = grid().AddRow();
      grid().SetCellInt(colCim, i, r.cim);
      grid().SetCellInt(colMeret, i, r.meret);
      grid().SetCell(colTipus, i, r.tipus);
      grid().SetCell(colLeiras, i, r.leiras);
      grid().SetCell(colMinimum, i, r.min);
      grid().SetCell(colMaximum, i, r.max);
      grid().SetCell(colAlapertek, i, r.def);
      grid().SetCell(colAktualis_ertek, i, r.act);
      grid().SetCell(colBitmezonevek, i, r.names);
    }
    grid().EndUpdate();
  }
  // Always selects the Beallitott_ertek column, so the fill depends only on the row chosen.
  void Select(int row) { grid().SelectCell(colBeallitott_ertek, row); }
  // Earlier rows stay in the grid, so each case of a loop gets a fresh row at the end, and
  // selecting that row refills the editors for it alone.
  void ShowRow(const TRow& r) {
    Add({r});
    Select(grid().RowCount() - 1);
  }
  // Reads a cell of the selected row, which is the row a fill normalises and a write-back changes.
  const std::string& Cell(int col) { return grid().Cell(col, grid().SelectedRow()); }

  // Read through the callback at each fill; turning it off leaves the row's cells unfilled.
  bool databaseOpen = true;
  TfDM dm;
  TRecordedMessages messages;
  TParamModel model;
  TValueEditors editors;
};

TEST_F(ValueEditorsTest, NumberTabsShowTheFourValuesAndWriteThemBackNormalised) {
  struct Case {
    const char* what;
    TRow row;
    TEditorTab tab;
    std::string caption;
    std::vector<std::string> stored;  // Minimum, Maximum, Alapertek, Aktualis_ertek after the fill
    std::vector<double> shown;
  };
  const std::string z1 = Bytes({0}), z2 = Bytes({0, 0}), z4 = Bytes({0, 0, 0, 0});
  // Values are little-endian and are read only to the tab's width. For the word row, {1, 2} shows
  // 1 + 2·256 = 513, and the three-byte {0x34, 0x12, 0x99} shows 0x1234 = 4660 while its cell
  // keeps all three bytes. For the longword row, {0, 0, 0, 0x80} shows 2^31 = 2147483648, not a
  // negative number.
  const std::vector<Case> cases = {
      {"byte: an empty value becomes one zero byte; others stay as they are",
       {0, 1, "byte", Hu("Hőfok"), "", Bytes({200}), "", Bytes({5, 7})},
       TEditorTab::Byte,
       Hu("Hőfok (byte)"),
       {z1, Bytes({200}), z1, Bytes({5, 7})},
       {0, 200, 0, 5}},
      {"word: padded to two bytes and written even when unchanged",
       {0, 2, "word", "w", "", Bytes({0x34}), Bytes({1, 2}), Bytes({0x34, 0x12, 0x99})},
       TEditorTab::Word,
       "w (word)",
       {z2, Bytes({0x34, 0}), Bytes({1, 2}), Bytes({0x34, 0x12, 0x99})},
       {0, 52, 513, 4660}},
      {"longword: padded to four bytes, unsigned",
       {0, 4, "longword", "l", "", Bytes({1}), Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Bytes({0, 0, 0, 0x80})},
       TEditorTab::LWord,
       "l (longword)",
       {z4, Bytes({1, 0, 0, 0}), Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Bytes({0, 0, 0, 0x80})},
       {0, 1, 4294967295.0, 2147483648.0}},
  };
  // The two arrays pair up by index: columns[k] picks the tab's editor field through
  // NumberFieldOf, and gridColumns[k] picks the grid cell that field writes.
  const TValueColumn columns[] = {TValueColumn::Minimum, TValueColumn::Maximum, TValueColumn::Alapertek,
                                  TValueColumn::Aktualis_ertek};
  const int gridColumns[] = {colMinimum, colMaximum, colAlapertek, colAktualis_ertek};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TEditorPart> parts;
    // Collects the parts each fill refreshes, so the test can check that one selection refreshes
    // the tabs, caption, numbers and memo in that order.
    editors.OnViewChange = [&](TEditorPart p) { parts.push_back(p); };
    ShowRow(c.row);
    EXPECT_EQ(editors.VisibleTab(), static_cast<int>(c.tab));
    EXPECT_EQ(editors.TabCaption(c.tab), c.caption);
    EXPECT_EQ(editors.LeirasMemo(), c.row.leiras);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Cell(gridColumns[k]), c.stored[k]) << k;
      EXPECT_EQ(editors.NumberValue(NumberFieldOf(c.tab, columns[k])), c.shown[k]) << k;
    }
    // The flag set for the fill must be off again, or the next user edit would be dropped as if it
    // came from a fill.
    EXPECT_FALSE(editors.EditorsUpdating());
    EXPECT_EQ(parts, (std::vector<TEditorPart>{TEditorPart::Tabs, TEditorPart::Caption, TEditorPart::Numbers,
                                               TEditorPart::Memo}));
  }
}

TEST_F(ValueEditorsTest, NumberWriteBacksStoreTheLowBytesOfTheTruncatedValue) {
  struct Case {
    const char* what;
    TRow row;
    F field;
    double value;
    int column;
    std::string stored;
  };
  // Worked values: 300 − 256 = 44; −1 as a word is 0xFFFF; 4294967301 − 2^32 = 5; and 7.9
  // truncates to 7. Only the tab's width is written, so a byte write into {1, 2} replaces the
  // first byte and leaves the 2.
  const std::vector<Case> cases = {
      {"300 in a byte stores 44", {0, 1, "byte"}, F::byte_act, 300, colAktualis_ertek, Bytes({44})},
      {"bytes after the value stay", {0, 1, "byte", "p", "", "", "", Bytes({1, 2})}, F::byte_act, 9,
       colAktualis_ertek, Bytes({9, 2})},
      {"a fraction is truncated toward zero", {0, 1, "byte"}, F::byte_def, 7.9, colAlapertek, Bytes({7})},
      {"-1 in a word is 65535", {0, 2, "word"}, F::word_min, -1, colMinimum, Bytes({0xFF, 0xFF})},
      {"a word's maximum", {0, 2, "word"}, F::word_max, 4660, colMaximum, Bytes({0x34, 0x12})},
      {"2^32 + 5 in a longword is 5", {0, 4, "longword"}, F::lword_def, 4294967301.0, colAlapertek,
       Bytes({5, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowRow(c.row);
    editors.NumberEdChange(c.field, c.value);
    EXPECT_EQ(Cell(c.column), c.stored);
    // The editor keeps the number as entered, such as 300, 7.9 or -1, rather than the wrapped
    // value that was stored.
    EXPECT_EQ(editors.NumberValue(c.field), c.value);
  }
  // The row-change rule formats the row after the write.
  ShowRow({0, 1, "byte"});
  // After the write, the grid's row rule derives the display columns from the stored byte.
  editors.NumberEdChange(F::byte_act, 300);
  // Beallitott_ertek shows the stored 44 in decimal, and Bajtok_erteke shows each byte as three
  // digits followed by a space.
  EXPECT_EQ(Cell(colBeallitott_ertek), "44");
  EXPECT_EQ(Cell(colBajtok_erteke), "044 ");
}

TEST_F(ValueEditorsTest, StringTab) {
  ShowRow({0, 3, "string", "s", "", "", Bytes({'a', 0, 'b'}), "xyzw"});
  EXPECT_EQ(editors.VisibleTab(), static_cast<int>(TEditorTab::Str));
  EXPECT_EQ(editors.TabCaption(TEditorTab::Str), "s (string)");
  // The boxes hold the texts up to their first zero byte; a text without one is shown whole.
  EXPECT_EQ(editors.StrText(TStrField::str_def), "a");
  EXPECT_EQ(editors.StrText(TStrField::str_act), "xyzw");
  // The current-value box is limited to the row's size of 3.
  EXPECT_EQ(editors.StrActMaxLength(), 3);
  // Showing normalises nothing.
  EXPECT_EQ(Cell(colAktualis_ertek), "xyzw");
  EXPECT_EQ(Cell(colAlapertek), Bytes({'a', 0, 'b'}));
  // A typed text goes back padded with zero bytes to the size, as the device holds it.
  editors.str_Change(TStrField::str_act, "q");
  // 'q' is 113, so the padded three bytes read 113 000 000 in Bajtok_erteke.
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({'q', 0, 0}));
  EXPECT_EQ(Cell(colBajtok_erteke), "113 000 000 ");
  editors.str_Change(TStrField::str_def, Hu("ő"));
  EXPECT_EQ(Cell(colAlapertek), Hu("ő") + Bytes({0, 0}));
  // A text longer than the size is stored whole, with four bytes in a three-byte row.
  editors.str_Change(TStrField::str_def, "abcd");
  EXPECT_EQ(Cell(colAlapertek), "abcd");

  // A read value fills its size with zero bytes; the box starts from its text, so typing
  // goes on after it rather than after invisible zeros.
  ShowRow({0, 8, "string", "n", "", "", std::string(8, '\0'), std::string("1.4.2\0\0\0", 8)});
  EXPECT_EQ(editors.StrText(TStrField::str_act), "1.4.2");
  EXPECT_EQ(editors.StrText(TStrField::str_def), "");
  editors.str_Change(TStrField::str_def, "abc");
  // Typing "abc" into the empty default pads it back out to eight bytes.
  EXPECT_EQ(Cell(colAlapertek), std::string("abc\0\0\0\0\0", 8));

  ShowRow({0, 0, "string"});
  EXPECT_EQ(editors.StrActMaxLength(), 0);  // no limit
}

TEST_F(ValueEditorsTest, ByteArrayTabRowsAndSize) {
  // Each case gives the row's size, the rows the tab shows, the size written back to the grid, and
  // how many rows hold a byte. Sizes below 1 give one row and a stored size of 1. A size of 300
  // shows 300 rows, of which only the first 255 are filled. A size of 5000 is cut to 4096 rows,
  // and 4096 is written back.
  struct Case {
    int64_t meret;
    int rows;
    int64_t storedMeret;
    int filledRows;
  };
  // Rows 255 and above stand for bytes a byte text cannot hold: empty and read-only.
  const std::vector<Case> cases = {{0, 1, 1, 1}, {-3, 1, 1, 1}, {3, 3, 3, 3}, {300, 300, 300, 255},
                                   {5000, 4096, 4096, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meret);
    // Min holds one byte, Max two and Act three, so a filled row past a value's own text shows 0.
    ShowRow({0, c.meret, Hu("tömb"), "t", Bytes({1}), Bytes({2, 200}), "", Bytes({12, 0, 255})});
    const auto& rows = editors.ByteRows();
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
    EXPECT_EQ(grid().CellInt(colMeret, grid().SelectedRow()), c.storedMeret);
    int filled = 0;
    for (int r = 0; r < c.rows; ++r) {
      filled += rows[r].Filled;
      // In the editors' starting mode, the current-value column is editable exactly on the filled
      // rows.
      EXPECT_EQ(editors.ByteCellEditable(TByteColumn::colAct, r), rows[r].Filled) << r;
      if (!rows[r].Filled) {
        EXPECT_EQ(rows[r].Act, "") << r;
      }
    }
    EXPECT_EQ(filled, c.filledRows);
    EXPECT_EQ(rows[0].Min, "1");
    EXPECT_EQ(rows[0].Act, "12");
    if (c.rows >= 3) {
      EXPECT_EQ(rows[1].Max, "200");
      EXPECT_EQ(rows[2].Act, "255");
      EXPECT_EQ(rows[2].Min, "0");  // beyond the text
    }
  }
  // The caption takes the row's description and the bájttömb suffix, whatever the size.
  EXPECT_EQ(editors.TabCaption(TEditorTab::ByteArr), Hu("t (bájttömb)"));
}

TEST_F(ValueEditorsTest, ByteArrayEdits) {
  struct Case {
    const char* what;
    TByteColumn column;
    int row;
    std::string text;
    int gridColumn;
    std::string stored;
  };
  // In the first case, bytes 0 to 2 are padded with zeros before the 7 goes into byte 3. 300 keeps
  // its low 8 bits, 300 − 256 = 44. -1 becomes 255 in row 1, after a zero in row 0. Unparsable
  // text counts as 0.
  const std::vector<Case> cases = {
      {"byte 3 of an empty value writes four bytes", TByteColumn::colAct, 3, "7", colAktualis_ertek,
       Bytes({0, 0, 0, 7})},
      {"low 8 bits", TByteColumn::colMin, 0, "300", colMinimum, Bytes({44})},
      {"-1 is 255", TByteColumn::colMax, 1, "-1", colMaximum, Bytes({0, 255})},
      {"not a number is 0", TByteColumn::colDef, 0, "abc", colAlapertek, Bytes({0})},
      {"the number column writes nothing", TByteColumn::colNum, 0, "9", colAktualis_ertek, ""},
      {"a row beyond the byte text takes nothing", TByteColumn::colAct, 255, "9", colAktualis_ertek, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Size 300 makes row 255 exist but lie past the 255 bytes a byte text holds, which is why that
    // row's edit writes nothing.
    ShowRow({0, 300, Hu("tömb")});
    editors.bytearrAfterEdit(c.column, c.row, c.text);
    EXPECT_EQ(Cell(c.gridColumn), c.stored);
    EXPECT_FALSE(editors.EditorsUpdating());
  }
  // The other bytes of an existing value stay.
  ShowRow({0, 3, Hu("tömb"), "t", "", "", "", Bytes({1, 2, 3, 4})});
  // Only byte 1 changes, so {1, 2, 3, 4} becomes {1, 9, 3, 4}, even though the size is 3 and the
  // fourth byte lies outside it.
  editors.bytearrAfterEdit(TByteColumn::colAct, 1, "9");
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({1, 9, 3, 4}));
  EXPECT_EQ(editors.ByteRows()[1].Act, "9");
  // Beallitott_ertek lists as many bytes as the size, here three, in decimal and separated by
  // commas.
  EXPECT_EQ(Cell(colBeallitott_ertek), "1,9,3");
}

TEST_F(ValueEditorsTest, BitFieldTab) {
  // Size 2 gives 16 bit rows, where bit 8·b + k is bit k of byte b. The names are list text,
  // quoted where a name holds a space. The default {0x05} sets bits 0 and 2, and the current value
  // {0x01, 0x80} sets bits 0 and 15.
  ShowRow({0, 2, Hu("bitmező"), "b", "", "", Bytes({0x05}), Bytes({0x01, 0x80}), Hu("Start,\"Vész stop\"")});
  const auto& rows = editors.BitRows();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(editors.TabCaption(TEditorTab::BitField), Hu("b (bitmező)"));
  EXPECT_EQ(rows[0].Num, "0");
  EXPECT_EQ(rows[15].Num, "15");
  EXPECT_EQ(rows[0].Name, "Start");
  EXPECT_EQ(rows[1].Name, Hu("Vész stop"));
  EXPECT_EQ(rows[2].Name, kUndefined);
  std::string defs, acts;
  for (const auto& r : rows) {
    defs += r.Def ? '1' : '0';
    acts += r.Act ? '1' : '0';
  }
  EXPECT_EQ(defs, "1010000000000000");
  EXPECT_EQ(acts, "1000000000000001");
  // Both values are written back padded to the size.
  EXPECT_EQ(Cell(colAlapertek), Bytes({0x05, 0}));

  // Selecting a bit's name cell shows that name in the description memo in place of the row's
  // description.
  editors.bitfieldSelectCell(TBitColumn::colBitName, 1);
  EXPECT_EQ(editors.LeirasMemo(), Hu("Vész stop"));

  // A tick rebuilds the whole value from the check marks.
  editors.bitfieldAfterEdit(TBitColumn::colBitAct, 9, TParamGrid::kTrue);
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({0x01, 0x82}));
  // Clearing bit 0 of the padded default {0x05, 0} leaves {0x04, 0}.
  editors.bitfieldAfterEdit(TBitColumn::colBitDef, 0, TParamGrid::kFalse);
  EXPECT_EQ(Cell(colAlapertek), Bytes({0x04, 0}));
}

TEST_F(ValueEditorsTest, BitFieldEdgeSizesAndNames) {
  // Size 0 shows one byte's bits; a tick then writes an empty value.
  ShowRow({0, 0, Hu("bitmező"), "b", "", "", "", ""});
  // With size 0 the tab still shows 8 bits, and the fill stores one zero byte.
  EXPECT_EQ(editors.BitRows().size(), 8u);
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({0}));
  editors.bitfieldAfterEdit(TBitColumn::colBitAct, 3, TParamGrid::kTrue);
  EXPECT_EQ(Cell(colAktualis_ertek), "");

  // Renaming bit 2 of a field without names stores a name for every bit.
  ShowRow({0, 1, Hu("bitmező"), "b"});
  editors.bitfieldAfterEdit(TBitColumn::colBitName, 2, "Hiba");
  EXPECT_EQ(ReadListText(Cell(colBitmezonevek)),
            (std::vector<std::string>{kUndefined, kUndefined, "Hiba", kUndefined, kUndefined, kUndefined, kUndefined,
                                      kUndefined}));
  EXPECT_EQ(editors.BitRows()[2].Name, "Hiba");

  // Bits of bytes 255 and above are empty and take no input.
  ShowRow({0, 300, Hu("bitmező"), "b", "", "", "", std::string(300, '\xFF')});
  const auto& rows = editors.BitRows();
  ASSERT_EQ(rows.size(), 2400u);
  EXPECT_TRUE(rows[2039].Filled);
  EXPECT_TRUE(rows[2039].Act);
  EXPECT_FALSE(rows[2040].Filled);
  EXPECT_EQ(rows[2040].Num, "");
  EXPECT_EQ(rows[2040].Name, "");
  EXPECT_FALSE(rows[2040].Act);
  // The fill cuts the 300-byte current value down to its first 255 bytes.
  EXPECT_EQ(Cell(colAktualis_ertek), std::string(255, '\xFF'));
  const std::string names = Cell(colBitmezonevek);
  // A name given to an unfilled bit leaves the names list as it was.
  editors.bitfieldAfterEdit(TBitColumn::colBitName, 2040, "x");
  EXPECT_EQ(Cell(colBitmezonevek), names);
  // Names are editable only in design mode, so the mode is entered before checking that the
  // unfilled rows still refuse a name.
  editors.EnterDesignMode();
  EXPECT_TRUE(editors.BitCellEditable(TBitColumn::colBitName, 2039));
  EXPECT_FALSE(editors.BitCellEditable(TBitColumn::colBitName, 2040));
}

TEST_F(ValueEditorsTest, AnUnknownTypeBecomesAByteArray) {
  // An unknown type is rewritten in the grid as the byte-array type, and the row is shown on that
  // tab with one row per byte of its size of 2.
  ShowRow({0, 2, "float", "f"});
  EXPECT_EQ(Cell(colTipus), Hu("tömb"));
  EXPECT_EQ(editors.VisibleTab(), static_cast<int>(TEditorTab::ByteArr));
  EXPECT_EQ(editors.ByteRows().size(), 2u);
}

TEST_F(ValueEditorsTest, TheMachineAddressRowIsNotEditable) {
  struct Case {
    std::string tipus;
    int64_t cim;
    bool option;
    F field;
    bool enabled;
  };
  // With the option on, a byte at 0 and a longword at 2 or 4 are locked, while a byte at 1, a
  // longword at 0 and a word at 0 stay enabled. With the option off, nothing is locked.
  const std::vector<Case> cases = {
      {"byte", 0, true, F::byte_act, false},     {"byte", 0, false, F::byte_act, true},
      {"byte", 1, true, F::byte_act, true},      {"longword", 2, true, F::lword_act, false},
      {"longword", 4, true, F::lword_act, false}, {"longword", 0, true, F::lword_act, true},
      {"longword", 4, false, F::lword_act, true}, {"word", 0, true, F::word_act, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tipus + " at " + std::to_string(c.cim) + (c.option ? " with" : " without") + " the option");
    // The option is read when the row is filled, so it is set before the row is shown.
    editors.AddressNotEditable = c.option;
    ShowRow({c.cim, 1, c.tipus});
    EXPECT_EQ(editors.NumberEnabled(c.field), c.enabled);
  }
  // The menu item re-selects the row after each toggle, which refreshes the state.
  editors.AddressNotEditable = true;
  ShowRow({0, 1, "byte"});
  EXPECT_FALSE(editors.NumberEnabled(F::byte_act));
  editors.AddressNotEditable = false;
  // Calling the selection handler directly for the same row refills it under the new option.
  editors.NextGrid1CellClick(colBeallitott_ertek, grid().SelectedRow());
  EXPECT_TRUE(editors.NumberEnabled(F::byte_act));
}

TEST_F(ValueEditorsTest, MachineAddressCellsAreRed) {
  // Rows 0 to 5 hold the addresses 0, 7, 8, 9, 10 and -1, and there is no row 6.
  Add({{0}, {7}, {8}, {9}, {10}, {-1}});
  struct Case {
    int row;
    bool oneKByte;
    TCellMark mark;
  };
  // Addresses 0 to 7 are red. With OneKByteEeprom, 8 and 9 are red as well, 10 is not, and a
  // negative address is red in neither case.
  const std::vector<Case> cases = {
      {0, false, TCellMark::Red},    {1, false, TCellMark::Red},   {2, false, TCellMark::Normal},
      {2, true, TCellMark::Red},     {3, true, TCellMark::Red},    {4, true, TCellMark::Normal},
      {5, false, TCellMark::Normal},
  };
  for (const auto& c : cases) {
    editors.OneKByteEeprom = c.oneKByte;
    EXPECT_EQ(editors.ParamGridCellColoring(colCim, c.row), c.mark) << c.row << " " << c.oneKByte;
  }
  // Other columns, and rows past the end, keep whatever colouring they already have.
  EXPECT_EQ(editors.ParamGridCellColoring(colLeiras, 0), TCellMark::Keep);
  EXPECT_EQ(editors.ParamGridCellColoring(colCim, 6), TCellMark::Keep);
}

TEST_F(ValueEditorsTest, ModesSwitchWhatIsEditable) {
  struct Expect {
    bool design;
    bool defReadOnly, actVisible, strDefReadOnly, strActVisible;
    bool bitName, bitDef, bitAct, bitActVisible;
    bool byteMin, byteAct, byteActVisible;
  };
  // In use mode, limits and defaults are read-only, current values are shown and editable, and bit
  // names and defaults are locked. Design mode is the reverse, and it hides the current-value
  // columns and boxes.
  const std::vector<Expect> modes = {
      {false, true, true, true, true, false, false, true, true, false, true, true},
      {true, false, false, false, false, true, true, false, false, true, false, false},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.design ? "design mode" : "use mode");
    m.design ? editors.EnterDesignMode() : editors.EnterUseMode();
    // The bit-field row is shown for the bit checks, and the byte-array row below for the byte
    // checks.
    ShowRow({0, 1, Hu("bitmező")});
    for (F f : {F::byte_min, F::byte_max, F::byte_def, F::word_min, F::lword_def}) {
      EXPECT_EQ(editors.NumberReadOnly(f), m.defReadOnly);
      EXPECT_TRUE(editors.NumberVisible(f));
    }
    for (F f : {F::byte_act, F::word_act, F::lword_act}) {
      // Current-value boxes are never read-only; design mode hides them instead.
      EXPECT_FALSE(editors.NumberReadOnly(f));
      EXPECT_EQ(editors.NumberVisible(f), m.actVisible);
    }
    EXPECT_EQ(editors.StrReadOnly(TStrField::str_def), m.strDefReadOnly);
    EXPECT_EQ(editors.StrVisible(TStrField::str_act), m.strActVisible);
    EXPECT_TRUE(editors.StrVisible(TStrField::str_def));
    EXPECT_FALSE(editors.BitCellEditable(TBitColumn::colBitNum, 0));
    EXPECT_EQ(editors.BitCellEditable(TBitColumn::colBitName, 0), m.bitName);
    EXPECT_EQ(editors.BitCellEditable(TBitColumn::colBitDef, 0), m.bitDef);
    EXPECT_EQ(editors.BitCellEditable(TBitColumn::colBitAct, 0), m.bitAct);
    EXPECT_EQ(editors.BitColumnVisible(TBitColumn::colBitAct), m.bitActVisible);
    ShowRow({0, 1, Hu("tömb")});
    EXPECT_FALSE(editors.ByteCellEditable(TByteColumn::colNum, 0));
    EXPECT_EQ(editors.ByteCellEditable(TByteColumn::colMin, 0), m.byteMin);
    EXPECT_EQ(editors.ByteCellEditable(TByteColumn::colAct, 0), m.byteAct);
    EXPECT_EQ(editors.ByteColumnVisible(TByteColumn::colAct), m.byteActVisible);
  }
}

TEST_F(ValueEditorsTest, NothingIsFilledWhileNoDatabaseIsOpen) {
  // The callback now reports no database, so the fill leaves the cells as they are.
  databaseOpen = false;
  ShowRow({0, 2, "word", "w"});
  // The row's tab and description show; its values wait for the next selection.
  EXPECT_EQ(editors.VisibleTab(), static_cast<int>(TEditorTab::Word));
  EXPECT_EQ(editors.LeirasMemo(), "w");
  EXPECT_EQ(Cell(colMinimum), "");
  databaseOpen = true;
  // Re-selecting row 0 once the database is open fills it, and the word's empty Minimum becomes
  // two zero bytes.
  Select(0);
  EXPECT_EQ(Cell(colMinimum), Bytes({0, 0}));
}

TEST_F(ValueEditorsTest, AFillWithoutSelectionTakesTheFirstRow) {
  // With no rows there is nothing to fill, and the updating flag must not be left on.
  editors.FillTab(TEditorTab::Byte);  // an empty grid: nothing to fill
  EXPECT_FALSE(editors.EditorsUpdating());
  Add({{0, 1, "byte", "first"}, {1, 1, "byte", "second"}});
  // Row -1 leaves no row selected.
  grid().SelectCell(0, -1);
  // FillTab with nothing selected selects row 0 first and then fills it.
  editors.FillTab(TEditorTab::Byte);
  EXPECT_EQ(grid().SelectedRow(), 0);
  EXPECT_EQ(grid().Cell(colMinimum, 0), Bytes({0}));
  EXPECT_EQ(editors.TabCaption(TEditorTab::Byte), "first (byte)");
  // Write-backs need a selected row.
  grid().SelectCell(0, -1);
  // With no selected row, each call returns without writing. Row 0 keeps the zero byte its fill
  // stored, and row 1 keeps its empty text.
  for (F f : {F::byte_act, F::word_act}) editors.NumberEdChange(f, 5);
  editors.str_Change(TStrField::str_act, "x");
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Bytes({0}));
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 1), "");
}

TEST_F(ValueEditorsTest, ChangeEventsDuringAFillWriteNothingBack) {
  ShowRow({0, 2, "word", "w", "", "", "", Bytes({1, 0})});
  // A view's boxes raise their change events while the fill sets them.
  editors.OnViewChange = [&](TEditorPart part) {
    if (part != TEditorPart::Numbers) return;
    editors.NumberEdChange(F::word_act, 999);
    editors.str_Change(TStrField::str_act, "x");
    editors.bytearrAfterEdit(TByteColumn::colAct, 0, "9");
    editors.bitfieldAfterEdit(TBitColumn::colBitAct, 0, TParamGrid::kTrue);
  };
  Select(0);
  // The current value keeps {1, 0}, and the word box shows the 1 it was filled with.
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({1, 0}));
  EXPECT_EQ(editors.NumberValue(F::word_act), 1);
  // A write-back does not start another one either.
  editors.OnViewChange = nullptr;
  int nested = 0;
  // Keeps the row rule, so the replacement still derives the row while it nests a second
  // write-back.
  const auto rule = grid().OnChange;
  grid().OnChange = [&](int col, int row) {
    rule(col, row);
    ++nested;
    editors.NumberEdChange(F::word_min, 7);
  };
  editors.NumberEdChange(F::word_act, 3);
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({3, 0}));
  // The nested write of 7 was ignored, though the row rule did run.
  EXPECT_EQ(Cell(colMinimum), Bytes({0, 0}));
  EXPECT_GE(nested, 1);
}

TEST_F(ValueEditorsTest, AFailureInAFillOrAWriteBackReleasesTheEditor) {
  // The row is not selected yet, so the throw below comes from the first cell write of the fill
  // itself.
  Add({{0, 2, "word", "w"}});
  const auto rule = grid().OnChange;
  bool fail = true;
  // Throws on the next cell write only, and after that acts as the row rule.
  grid().OnChange = [&](int col, int row) {
    if (fail) {
      fail = false;
      throw std::runtime_error("cell write failed");
    }
    rule(col, row);
  };
  // The exception leaves the fill through Select, and the updating flag must still be cleared.
  EXPECT_THROW(Select(0), std::runtime_error);
  EXPECT_FALSE(editors.EditorsUpdating());
  Select(0);
  // A new selection fills normally, so Maximum becomes two zero bytes.
  EXPECT_EQ(Cell(colMaximum), Bytes({0, 0}));

  fail = true;
  // The same holds for a write-back: the first cell write throws, and the next one stores {6, 0}.
  EXPECT_THROW(editors.NumberEdChange(F::word_act, 5), std::runtime_error);
  EXPECT_FALSE(editors.EditorsUpdating());
  editors.NumberEdChange(F::word_act, 6);
  EXPECT_EQ(Cell(colAktualis_ertek), Bytes({6, 0}));
}

// Design mode: every write of the editor reaches the table through the row-change rule.
TEST(ValueEditorsDesign, WritesAreSavedToTheDatabase) {
  TempDir dir;
  TfDM dm;
  TRecordedMessages messages;
  TParamModel model(dm, messages);
  model.BuildParamGridColumns();
  // These editors are built from the model itself, rather than from its grid and a database
  // callback.
  TValueEditors editors(model);
  model.ParamGrid.OnSelectCell = [&](int col, int row) { editors.NextGrid1CellClick(col, row); };
  const std::string path = dir.File("p.mdb");
  // Two records are appended between two opens, and the test then selects grid rows 0 and 1 as
  // those records.
  ASSERT_TRUE(model.OpenDatabase(path));
  ASSERT_TRUE(dm.Append({{"Cim", "10"}, {"Meret", "1"}, {"Tipus", "word"}, {"Leiras", "w"}}));
  ASSERT_TRUE(dm.Append({{"Cim", "20"}, {"Meret", "0"}, {"Tipus", "valami"}, {"Leiras", "t"}}));
  ASSERT_TRUE(model.OpenDatabase(path));
  // Both the model and the editors are switched to design mode.
  model.DesignMode = true;
  editors.EnterDesignMode();

  // Reads every record through ForEachRecord and picks a field by its position in FieldNames; at()
  // throws if the record or the field is missing.
  const auto stored = [&](int record, const std::string& field) {
    std::vector<std::vector<TFieldValue>> records;
    EXPECT_TRUE(dm.ForEachRecord([&](const std::vector<TFieldValue>& r) { records.push_back(r); }));
    const auto& names = dm.FieldNames();
    const size_t k = std::find(names.begin(), names.end(), field) - names.begin();
    return records.at(record).at(k);
  };
  model.ParamGrid.SelectCell(colBeallitott_ertek, 0);
  // Selecting row 0 fills it and saves the padded Minimum: two bytes for a word, even though its
  // Meret is 1.
  EXPECT_EQ(stored(0, "Minimum").Text, Bytes({0, 0}));
  editors.NumberEdChange(TNumberField::word_def, 258);
  // 258 = 0x0102, stored low byte first.
  EXPECT_EQ(stored(0, "Alapertek").Text, Bytes({2, 1}));
  const TFieldValue current = stored(0, "Aktualis_ertek");
  editors.NumberEdChange(TNumberField::word_act, 5);  // current values are never saved
  EXPECT_EQ(stored(0, "Aktualis_ertek").Kind, current.Kind);
  EXPECT_EQ(stored(0, "Aktualis_ertek").Text, current.Text);
  // The grid still holds the new current value.
  EXPECT_EQ(model.ParamGrid.Cell(colAktualis_ertek, 0), Bytes({5, 0}));

  // The unknown type is saved as a byte array, and its size raised to 1.
  model.ParamGrid.SelectCell(colBeallitott_ertek, 1);
  // Filling the row of the unknown type valami saved the byte-array type and raised the size from
  // 0 to 1.
  EXPECT_EQ(stored(1, "Tipus").Text, Hu("tömb"));
  EXPECT_EQ(stored(1, "Meret").Int, 1);
  // None of these writes reported an error.
  EXPECT_TRUE(messages.errors.empty());
}

}  // namespace

namespace {

// The red machine addresses are the rows the whole write leaves untouched: a shared
// address never hides them.
TEST(AddressCellMarks, RedStaysOnTopOfTheSharedAddressMark) {
  // Each case gives the machine-address mark, whether the address is shared, and the mark that is
  // shown.
  struct Case {
    TCellMark machine;
    bool shared;
    TCellMark shown;
  };
  const std::vector<Case> cases = {
      {TCellMark::Red, true, TCellMark::Red},         {TCellMark::Red, false, TCellMark::Red},
      {TCellMark::Normal, true, TCellMark::Shared},   {TCellMark::Normal, false, TCellMark::Normal},
      {TCellMark::Keep, false, TCellMark::Keep},
  };
  // Red wins over the shared mark, Normal becomes Shared only when the address is shared, and Keep
  // stays Keep.
  for (const Case& c : cases) EXPECT_EQ(AddressCellMark(c.machine, c.shared), c.shown);
}

}  // namespace
