// The grid's column layout written to and read from an INI file.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "FilesTestUtil.h"
#include "files/GridLayout.h"
#include "platform/IniFile.h"

namespace {

using namespace filestest;

class GridLayoutTest : public FilesTest {
 protected:
  // The four properties of every column in column-index order, so == compares whole layouts.
  struct TState {
    std::vector<int> positions, widths;
    std::vector<bool> visible, ascending;
    bool operator==(const TState&) const = default;
  };
  static TState State(const TParamGrid& g) {
    TState s;
    for (int c = 0; c < g.ColumnCount(); ++c) {
      s.positions.push_back(g.Column(c).Position);
      s.widths.push_back(g.Column(c).Width);
      s.visible.push_back(g.Column(c).Visible);
      s.ascending.push_back(g.Column(c).SortAscending);
    }
    return s;
  }
  // Writes the current grid to kinezet.INI, fails the test if writing fails, and returns the path.
  std::string Save() {
    const std::string path = dir.File("kinezet.INI");
    IniFile ini(path);
    EXPECT_TRUE(WriteGridLayout(grid(), ini)) << ini.ErrorText();
    return path;
  }
};

TEST_F(GridLayoutTest, WritesTheSixSectionsAsTheGridDoes) {
  grid().SetColumnVisible(colCim, false);
  grid().SetColumnWidth(colLeiras, 200);
  grid().MoveColumnTo(colBajtok_erteke, 0);
  Rows({{1, 1, "byte", "b", ""}, {0, 1, "byte", "a", ""}});
  grid().SortBy(colLeiras, false);
  const std::string text = ReadFileBytes(Save());
  // Hiding columns, widening the description and moving the byte column to the front show up as
  // follows. The description is column 3: Descending, width 200, and the only 1 under [Sorted].
  // The byte column is column 14 at position 0, which pushes column 0 to position 1.
  for (const char* part : {"[Common]\r\nColumnsCount=15\r\n\r\n[Columns Sort Kind]\r\nColumn0=Ascending\r\n",
                           "Column3=Descending\r\n", "\r\n[Visible Columns]\r\nColumn0=0\r\nColumn1=0\r\nColumn2=0\r\n"
                           "Column3=1\r\n", "\r\n[Sorted]\r\nColumn0=0\r\nColumn1=0\r\nColumn2=0\r\nColumn3=1\r\nColumn4=0\r\n",
                           "\r\n[Positions]\r\nColumn0=1\r\n", "Column14=0\r\n\r\n[Columns Sizes]\r\nColumn0=24\r\n",
                           "Column3=200\r\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  std::vector<size_t> order;
  for (const char* section : {"[Common]", "[Columns Sort Kind]", "[Visible Columns]", "[Sorted]", "[Positions]",
                              "[Columns Sizes]"})
    order.push_back(text.find(section));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // A missing section has npos, the largest size_t, so one missing before a present one breaks the
  // order. The last being present rules out missing ones at the end, so together the checks mean
  // all six are present and in order.
  EXPECT_EQ(order.back() == std::string::npos, false);
}

TEST_F(GridLayoutTest, ReadsBackPlacesVisibilityWidthsAndSort) {
  std::vector<int> places(grid().ColumnCount());
  std::iota(places.begin(), places.end(), 0);
  // The seeded generator gives the same arbitrary column order on every run.
  std::shuffle(places.begin(), places.end(), std::mt19937(7));
  for (int p = 0; p < static_cast<int>(places.size()); ++p) grid().MoveColumnTo(places[p], p);
  for (int c : {colParam_ID, colMeret, colBajtok_erteke}) grid().SetColumnVisible(c, c == colParam_ID);
  grid().SetColumnWidth(colTipus, 77);
  Rows({{2, 1, "byte", "b", ""}, {0, 1, "byte", "c", ""}, {1, 1, "byte", "a", ""}});
  grid().SortBy(colLeiras, false);
  const TState saved = State(grid());
  const std::string path = Save();

  // A second model with the rows in their original order, so the sort must come from the file.
  TParamModel other(dm, messages);
  other.BuildParamGridColumns();
  paramtest::AddRows(other.ParamGrid, {{2, 1, "byte", "b", ""}, {0, 1, "byte", "c", ""}, {1, 1, "byte", "a", ""}});
  ASSERT_TRUE(LoadGridLayoutFile(other.ParamGrid, path, messages));
  EXPECT_EQ(State(other.ParamGrid), saved);
  EXPECT_EQ(other.ParamGrid.SortColumn(), colLeiras);
  // Read back sorted descending by description: c, b, a.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(other.ParamGrid.Cell(colLeiras, r), std::string(1, "cba"[r]));
}

TEST_F(GridLayoutTest, MissingSectionsLeaveTheirDefaults) {
  grid().SetColumnVisible(colCim, false);
  grid().SetColumnVisible(colMeret, false);
  grid().SetColumnSortAscending(colLeiras, false);
  grid().MoveColumnTo(colTipus, 0);
  grid().SetColumnWidth(colLeiras, 300);
  const std::string path = Save();
  // Each pass removes one section from a fresh copy of the saved file. That property then keeps
  // what the fresh grid had, while the others come from the file.
  for (const char* missing : {"Positions", "Visible Columns", "Columns Sort Kind", "Columns Sizes"}) {
    SCOPED_TRACE(missing);
    IniFile copy(dir.File("hianyos.INI"));
    WriteFileBytes(copy.Path(), ReadFileBytes(path));
    ASSERT_TRUE(copy.EraseSection(missing));
    // A grid fresh from start-up, with other widths, reads the file.
    TParamModel other(dm, messages);
    other.BuildParamGridColumns();
    other.ParamGrid.SetColumnWidth(colLeiras, 55);
    ReadGridLayout(other.ParamGrid, copy);
    const TGridColumn& leiras = other.ParamGrid.Column(colLeiras);
    const std::string m = missing;
    // In a fresh grid a column's position equals its index.
    EXPECT_EQ(other.ParamGrid.Column(colTipus).Position, m == "Positions" ? colTipus : 0);
    // Without [Visible Columns] both Cím and the identifier come out visible, although a fresh
    // grid starts with the identifier hidden.
    EXPECT_EQ(other.ParamGrid.Column(colCim).Visible, m == "Visible Columns");
    EXPECT_EQ(other.ParamGrid.Column(colParam_ID).Visible, m == "Visible Columns");
    EXPECT_EQ(leiras.SortAscending, m == "Columns Sort Kind");
    // The 55 set before reading survives only when the sizes section is missing.
    EXPECT_EQ(leiras.Width, m == "Columns Sizes" ? 55 : 300);
    std::vector<int> positions;
    for (int c = 0; c < other.ParamGrid.ColumnCount(); ++c) positions.push_back(other.ParamGrid.Column(c).Position);
    std::sort(positions.begin(), positions.end());
    // Whichever section is missing, the positions stay a permutation of 0 to 14.
    for (int c = 0; c < 15; ++c) EXPECT_EQ(positions[c], c);
  }
}

// A companion file that the timeouts' "Mentés az inibe" made holds no layout: read as one, it
// would show every column of the grid from then on.
TEST_F(GridLayoutTest, AFileWithoutLayoutSectionsLeavesTheStartUpLayout) {
  const TState startUp = State(grid());
  const std::string path = dir.File("csak-idok.INI");
  WriteFileBytes(path, "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=400\r\n");
  IniFile ini(path);
  // The timeouts section alone is no layout, so reading it changes nothing.
  EXPECT_FALSE(HasGridLayout(ini));
  ReadGridLayout(grid(), ini);
  EXPECT_EQ(State(grid()), startUp);
  EXPECT_FALSE(grid().Column(colParam_ID).Visible);
  // One section is enough to count as a layout.
  WriteFileBytes(path, "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=400\r\n[Visible Columns]\r\nColumn1=0\r\n");
  IniFile withLayout(path);
  EXPECT_TRUE(HasGridLayout(withLayout));
  ReadGridLayout(grid(), withLayout);
  EXPECT_FALSE(grid().Column(colCim).Visible);
  EXPECT_TRUE(grid().Column(colParam_ID).Visible);
}

TEST_F(GridLayoutTest, AnUnreadableFileLeavesTheGridAsItWas) {
  grid().SetColumnVisible(colCim, false);
  const TState before = State(grid());
  // Both a missing file and a folder fail, each recording one error, and the grid keeps its state.
  EXPECT_FALSE(LoadGridLayoutFile(grid(), dir.File("nincs.INI"), messages));
  EXPECT_FALSE(LoadGridLayoutFile(grid(), dir.Path(), messages));
  EXPECT_EQ(State(grid()), before);
  EXPECT_EQ(messages.errors.size(), 2u);
}

}  // namespace
