// The comparison the window shows, without a window: the marks and the other side's texts,
// how "Csak az eltérők" and the quick filter combine, the status text, and the ending.

#include "deviceops/CompareSession.h"

#include <gtest/gtest.h>

#include "params/ParamModel.h"
#include "params/ParamTestUtil.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::Bytes;

class CompareSessionTest : public ::testing::Test {
 protected:
  CompareSessionTest() : model(dm, messages), session(model.ParamGrid) {
    model.BuildParamGridColumns();
    // Current values are 1, 500 (0xF4, 0x01) and 3; the 300-byte array at 4090 has none.
    paramtest::AddRows(grid(), {{0, 1, "byte", "Gépcím", Bytes({1})},
                                {10, 2, "word", "Mérési időköz", Bytes({0xF4, 0x01})},
                                {12, 1, "byte", "Mód", Bytes({3})},
                                {4090, 300, Hu("tömb"), "Túl nagy", ""}});
    // Default 1 matches row 0; 300 (0x01 * 256 + 0x2C) and 4 differ from rows 1 and 2; row 3 gets
    // no default.
    grid().SetCell(colAlapertek, 0, Bytes({1}));
    grid().SetCell(colAlapertek, 1, Bytes({0x2C, 0x01}));
    grid().SetCell(colAlapertek, 2, Bytes({4}));
  }
  TParamGrid& grid() { return model.ParamGrid; }
  // One flag per grid row for the given "Csak az eltérők" state and quick filter text.
  std::vector<bool> Shown(bool onlyDifferent, const char* filter) {
    std::vector<bool> v;
    const TRowFilter quick{std::string(filter)};
    for (int r = 0; r < grid().RowCount(); ++r) v.push_back(session.RowShown(r, onlyDifferent, quick));
    return v;
  }

  TfDM dm;
  paramtest::TRecordedMessages messages;
  TParamModel model;
  TCompareSession session;
};

TEST_F(CompareSessionTest, MarksTextsFiltersAndStatusOfAComparisonWithTheDefaults) {
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(session.StatusText(), "");
  // Without an active comparison, onlyDifferent hides nothing.
  EXPECT_EQ(Shown(true, ""), (std::vector<bool>{true, true, true, true}));

  session.Show(TCompareWith::Defaults, DefaultsSide(), Hu("az alapértékekkel"));
  ASSERT_TRUE(session.Active());
  EXPECT_EQ((std::vector<TRowMark>{session.Mark(0), session.Mark(1), session.Mark(2), session.Mark(3)}),
            (std::vector<TRowMark>{TRowMark::Same, TRowMark::Different, TRowMark::Different, TRowMark::NotCompared}));
  // A differing row shows the default as text; a matching row shows nothing.
  EXPECT_EQ(session.OtherText(1), "300");
  EXPECT_EQ(session.OtherText(0), "");
  EXPECT_EQ(Cp1250ToUtf8(session.OtherText(3)), "nem összehasonlítható");
  EXPECT_EQ(Cp1250ToUtf8(session.StatusText()),
            "Eltérő paraméterek: 2 (összehasonlítás az alapértékekkel; nem összehasonlítható: 1)");

  // "Csak az eltérők" keeps the differing rows; the quick filter narrows further.
  EXPECT_EQ(Shown(true, ""), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(Shown(true, "Mód"), (std::vector<bool>{false, false, true, false}));
  // The quick filter alone keeps row 2; adding "Csak az eltérők" changes nothing, because that row
  // differs.
  EXPECT_EQ(Shown(false, "Mód"), (std::vector<bool>{false, false, true, false}));

  // The grid changes; a refresh follows it.
  grid().SetCell(colAktualis_ertek, 2, Bytes({4}));
  // Refresh recomputes the marks from the grid, so row 2, now 4 on both sides, becomes Same.
  session.Refresh();
  EXPECT_EQ(session.Mark(2), TRowMark::Same);

  // Ending resets the marks to Same, empties the status and drops the "Csak az eltérők" filtering,
  // so every row shows again.
  session.End();
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(session.With(), TCompareWith::None);
  EXPECT_EQ(session.Mark(1), TRowMark::Same);
  EXPECT_EQ(session.StatusText(), "");
  EXPECT_EQ(Shown(true, ""), (std::vector<bool>{true, true, true, true}));
}

TEST_F(CompareSessionTest, AValueFileIsNamedAfterAColon) {
  // For a value file, the given name follows a colon instead of being appended to the wording.
  session.Show(TCompareWith::ValueFile, DefaultsSide(), "dev1.INI");
  EXPECT_EQ(Cp1250ToUtf8(session.StatusText()),
            "Eltérő paraméterek: 2 (összehasonlítás: dev1.INI; nem összehasonlítható: 1)");
}

}  // namespace
