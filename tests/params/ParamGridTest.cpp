/*
 * Tests TParamGrid as TParamModel builds it. The checks cover a column layout that matches the
 * table's fields, what is shown at start-up, starting widths, stable sorting by column kind,
 * moving rows and columns, and the change and view notifications. Fill loads rows between
 * BeginUpdate and EndUpdate, as loading does, so those writes raise no OnChange and views see a
 * single reset. Writes outside such a bracket notify cell by cell. Columns are addressed through
 * the col* indexes, and Column reads one column in row order.
 */
#include "params/ParamGrid.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ParamTestUtil.h"
#include "params/ByteText.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::TRecordedMessages;

class ParamGridTest : public ::testing::Test {
 protected:
  ParamGridTest() : model(dm, messages) { model.BuildParamGridColumns(); }

  // One row per text, written into the given column without notifications.
  void Fill(int col, const std::vector<std::string>& texts) {
    // Inside this bracket writes raise no OnChange, and views get one reset around the load.
    grid().BeginUpdate();
    for (size_t i = 0; i < texts.size(); ++i) {
      const int r = grid().AddRow();
      grid().SetCell(col, r, texts[i]);
      // Each row's id is its input position, so rows can be traced after a sort or a move.
      grid().SetCellInt(colParam_ID, r, static_cast<int64_t>(i));
    }
    grid().EndUpdate();
  }
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> out;
    // Reads model.ParamGrid directly because grid() is not const.
    for (int r = 0; r < model.ParamGrid.RowCount(); ++r) out.push_back(model.ParamGrid.Cell(col, r));
    return out;
  }
  TParamGrid& grid() { return model.ParamGrid; }

  TfDM dm;
  TRecordedMessages messages;
  TParamModel model;
};

// The grid takes a record's fields by position, so its first thirteen columns must be the
// table's fields in the order a new database holds them; the last two are filled from the
// current value and never stored.
TEST_F(ParamGridTest, TheFirstThirteenColumnsAreTheTableFieldsInTheirOrder) {
  // A new database made by TfDM gives the field order the grid has to match.
  const paramtest::TTempDir dir;
  TfDM table;
  table.DataSource = dir.File("uj.mdb");
  ASSERT_TRUE(table.CreateDatabase() && table.Connect() && table.OpenTable()) << table.LastError();
  const std::vector<std::string>& fields = table.FieldNames();
  ASSERT_EQ(fields.size(), 13u);
  ASSERT_EQ(grid().ColumnCount(), 15);
  for (int c = 0; c < 13; ++c) EXPECT_EQ(grid().Column(c).Name, fields[c]) << c;
  // The two columns after the table's fields must not be stored.
  for (int c = 13; c < 15; ++c) EXPECT_FALSE(IsStoredColumn(grid().Column(c).Name)) << grid().Column(c).Name;
}

// What the user meets after start-up: the columns shown, in their order, under the
// captions of the window; every column takes input and sorting; the type column offers the
// six types in the order of the value editor's tabs; numbers sort as numbers in exactly the
// four number fields.
TEST_F(ParamGridTest, WhatTheUserSeesAfterStartUp) {
  std::vector<std::string> shown;
  for (int c = 0; c < grid().ColumnCount(); ++c) {
    const TGridColumn& col = grid().Column(c);
    // Captions are converted to UTF-8 so they compare with the literals below.
    if (col.Visible) shown.push_back(Cp1250ToUtf8(col.Header));
    EXPECT_TRUE(col.Editable && col.Sortable && col.Loadable) << col.Name;
    // ColumnIndex by name must give back each column's own index.
    EXPECT_EQ(grid().ColumnIndex(col.Name), c);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Cím", "Leírás", "Méret", "Típus", "Alapérték", "Beállított érték",
                                             "A bájtok egyenként"}));
  EXPECT_EQ(grid().ColumnIndex("Nincs"), -1);
  // An unknown name gives -1 from ColumnIndex, but throws when used to read a cell.
  EXPECT_THROW(grid().Cell("Nincs", 0), std::out_of_range);

  const std::vector<std::string>& items = grid().Column(colTipus).Items;
  const TParamType tabs[] = {TParamType::Byte, TParamType::Word, TParamType::Longword,
                             TParamType::String, TParamType::Tomb, TParamType::Bitmezo};
  ASSERT_EQ(items.size(), std::size(tabs));
  // ParamTypeOf maps each list item back to its type, in the order of the value editor's tabs.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(ParamTypeOf(items[i]), tabs[i]) << Cp1250ToUtf8(items[i]);
  EXPECT_EQ(items[4], Hu("tömb"));
  EXPECT_EQ(items[5], Hu("bitmező"));

  // "10" and "9" tell the kinds apart: text order puts "10" first, number order "9". Checkbox
  // columns are skipped.
  std::vector<std::string> numeric;
  for (int c = 0; c < grid().ColumnCount(); ++c) {
    if (grid().Column(c).Kind == TColumnKind::CheckBox) continue;
    grid().ClearRows();
    grid().BeginUpdate();
    for (const char* text : {"10", "9"}) grid().SetCell(c, grid().AddRow(), text);
    grid().EndUpdate();
    grid().SortBy(c, true);
    if (grid().Cell(c, 0) == "9") numeric.push_back(grid().Column(c).Name);
  }
  EXPECT_EQ(numeric, (std::vector<std::string>{"Param_ID", "Cim", "Meret", "Elemmeret"}));
  EXPECT_EQ(grid().Column(colUgyfeljogosultsag).Kind, TColumnKind::CheckBox);
}

// Measured in the view's font, every caption fits its column and the address and size
// columns hold a four-digit number and the type column every type name, however narrow the
// listed widths are.
TEST_F(ParamGridTest, StartingWidthsFitCaptionsAndFourDigitNumbers) {
  TColumnTextWidth measure;
  // Fake widths in bytes of UTF-8: a header is 9 per byte plus 12, a cell 40 per byte, so "4096"
  // needs 160 and "bitmező" (8 bytes) or "longword" needs 320.
  measure.Header = [](std::string_view utf8) { return 9 * static_cast<int>(utf8.size()) + 12; };
  measure.Cell = [](std::string_view utf8) { return 40 * static_cast<int>(utf8.size()); };
  // Building again with a measure replaces the columns rather than adding to them.
  model.BuildParamGridColumns(measure);
  ASSERT_EQ(grid().ColumnCount(), 15);
  for (int c = 0; c < grid().ColumnCount(); ++c) {
    const TGridColumn& col = grid().Column(c);
    EXPECT_GE(col.Width, measure.Header(Cp1250ToUtf8(col.Header))) << col.Name;
  }
  for (int c : {colCim, colMeret}) EXPECT_GE(grid().Column(c).Width, measure.Cell("4096")) << c;
  for (const char* type : {"longword", "bitmező"}) EXPECT_GE(grid().Column(colTipus).Width, measure.Cell(type)) << type;
}

TEST_F(ParamGridTest, SortsByKindStablyAndSelectionFollowsItsRow) {
  struct Case {
    int col;
    bool ascending;
    std::vector<std::string> cells;
    std::vector<std::string> sorted;
  };
  // "abc" reads as 0 in a number column, so it sorts between -1 and 2. Descriptions come out as if
  // case were ignored and á compared as a and Ő as O, so ábra precedes Alfa, and Ő precedes Oszlop
  // as the shorter text. The type column sorts as text, and False precedes True ascending.
  const std::vector<Case> cases = {
      {colCim, true, {"10", "2", "-1", "abc", "2"}, {"-1", "abc", "2", "2", "10"}},
      {colCim, false, {"10", "2", "-1", "300"}, {"300", "10", "2", "-1"}},
      {colLeiras, true, {"Zeta", Hu("ábra"), "Alfa", "beta", Hu("Ő"), "Oszlop", "Pont"},
       {Hu("ábra"), "Alfa", "beta", Hu("Ő"), "Oszlop", "Pont", "Zeta"}},
      {colTipus, false, {"byte", "word", "string"}, {"word", "string", "byte"}},
      {colUgyfeljogosultsag, true, {"True", "False", "True", "False"}, {"False", "False", "True", "True"}},
  };
  for (const auto& c : cases) {
    grid().ClearRows();
    Fill(c.col, c.cells);
    const int lastRow = grid().RowCount() - 1;
    // The selected row's id is kept so the test can check that the selection moves with its row.
    const std::string selectedId = grid().Cell(colParam_ID, lastRow);
    grid().SelectCell(c.col, lastRow);
    grid().SortBy(c.col, c.ascending);
    EXPECT_EQ(Column(c.col), c.sorted);
    EXPECT_EQ(grid().SortColumn(), c.col);
    EXPECT_EQ(grid().Column(c.col).SortAscending, c.ascending);
    ASSERT_GE(grid().SelectedRow(), 0);
    EXPECT_EQ(grid().Cell(colParam_ID, grid().SelectedRow()), selectedId);
  }
  // Equal keys keep their order: the two "2" rows of the first case were ids 1 and 4.
  grid().ClearRows();
  Fill(colCim, {"10", "2", "-1", "abc", "2"});
  grid().SortBy(colCim, true);
  // Ids 0..4 held "10", "2", "-1", "abc", "2". The sort gives -1 (2), abc (3), 2 (1), 2 (4), 10
  // (0): the two 2s keep ids 1 and 4 in input order.
  EXPECT_EQ(Column(colParam_ID), (std::vector<std::string>{"2", "3", "1", "4", "0"}));
}

TEST_F(ParamGridTest, MovesRowsAndColumns) {
  Fill(colLeiras, {"a", "b", "c", "d"});
  grid().SelectCell(colLeiras, 2);
  // The row is taken out and put in at the target index; the selection follows it.
  grid().MoveRow(2, 0);
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(grid().SelectedRow(), 0);
  grid().MoveRow(0, 3);
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{"a", "b", "d", "c"}));
  EXPECT_EQ(grid().SelectedRow(), 3);

  // Moving a column changes only its Position, not its index, so col* indexes keep naming the same
  // columns.
  grid().MoveColumnTo(colBajtok_erteke, 0);
  grid().MoveColumnTo(colCim, 14);
  std::vector<int> positions;
  for (int c = 0; c < grid().ColumnCount(); ++c) positions.push_back(grid().Column(c).Position);
  EXPECT_EQ(grid().Column(colBajtok_erteke).Position, 0);
  EXPECT_EQ(grid().Column(colCim).Position, 14);
  EXPECT_EQ(grid().Column(colParam_ID).Position, 1);
  std::sort(positions.begin(), positions.end());
  // After the moves the positions must still be each of 0..14 once.
  for (int c = 0; c < 15; ++c) EXPECT_EQ(positions[c], c);
}

TEST_F(ParamGridTest, EveryCellWriteNotifiesExceptWhileLoading) {
  std::vector<std::pair<int, int>> changes;
  grid().OnChange = [&](int col, int row) { changes.emplace_back(col, row); };
  Fill(colLeiras, {"a", "b"});
  EXPECT_TRUE(changes.empty());

  grid().SetCell(colLeiras, 1, "b");  // unchanged text still notifies
  grid().SetCellInt(colCim, 0, 7);
  grid().SetCellChecked(colUgyfeljogosultsag, 1, true);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{colLeiras, 1}, {colCim, 0}, {colUgyfeljogosultsag, 1}}));
  EXPECT_TRUE(grid().CellChecked(colUgyfeljogosultsag, 1));
  // A checked box is stored as the text "True".
  EXPECT_EQ(grid().Cell(colUgyfeljogosultsag, 1), "True");

  std::vector<std::pair<int, int>> selections;
  grid().OnSelectCell = [&](int col, int row) { selections.emplace_back(col, row); };
  grid().SelectCell(colAktualis_ertek, 1);
  EXPECT_EQ(selections, (std::vector<std::pair<int, int>>{{colAktualis_ertek, 1}}));
  EXPECT_EQ(grid().SelectedColumn(), colAktualis_ertek);
  // With two rows, row 2 does not exist, and the write throws.
  EXPECT_THROW(grid().SetCell(colLeiras, 2, "x"), std::out_of_range);
}

TEST_F(ParamGridTest, ViewsGetBalancedResetsAroundRowChanges) {
  std::string events;
  grid().OnViewBeforeReset = [&] { events += "["; };
  grid().OnViewAfterReset = [&] { events += "]"; };
  grid().OnViewCellChange = [&](int, int) { events += "c"; };
  Fill(colCim, {"3", "1", "2"});  // loading: one reset, no cell events
  EXPECT_EQ(events, "[]");
  events.clear();
  grid().SortBy(colCim, true);
  grid().MoveRow(0, 2);
  grid().SetCell(colLeiras, 1, "x");
  grid().AddRow();
  grid().ClearRows();
  // Sort, move, add and clear each give one balanced reset ("[]"); only the cell write gives "c".
  EXPECT_EQ(events, "[][]c[][]");
}

TEST_F(ParamGridTest, NumberCellsReadLikeTheGrid) {
  // Blanks around the number and a leading + are accepted. Empty text, non-numbers, decimals and
  // values too large for int64 all read as 0.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"42", 42}, {"-7", -7}, {" 12 ", 12}, {"+3", 3}, {"", 0}, {"abc", 0}, {"1.5", 0}, {"99999999999999999999", 0}};
  Fill(colCim, {""});
  for (const auto& [text, value] : cases) {
    grid().SetCell(colCim, 0, text);
    EXPECT_EQ(grid().CellInt(colCim, 0), value) << text;
  }
}

}  // namespace
