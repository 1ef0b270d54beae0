#include "params/RowFilter.h"

#include <gtest/gtest.h>

#include "ParamTestUtil.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

struct TCase {
  const char* filter;  // UTF-8
  const char* leiras;
  const char* kategoria;
  int64_t cim, meret;
  bool passes;
};

TEST(RowFilterTest, MatchesDescriptionCategoryAndAddressesCaseAndAccentsAside) {
  const TCase cases[] = {
      // Empty and blank filters let everything through.
      {"", "Mérési időköz", "Mérés", 8, 2, true},
      {"   ", "", "", 0, 0, true},
      // Text: case and accents aside, in either direction, anywhere in the description.
      {"idokoz", "Mérési időköz", "", 8, 2, true},
      {"IDŐKÖZ", "Mérési időköz", "", 8, 2, true},
      {"Ő", "Mérési idoköz", "", 8, 2, true},
      {"merES", "MÉRÉSI IDŐKÖZ", "", 8, 2, true},
      {"űrlap", "Urlap száma", "", 8, 2, true},
      {"Škoda", "skoda", "", 1, 1, true},
      {"időköz", "Mérési intervallum", "", 8, 2, false},
      // Category as well as description.
      {"kommunik", "Gépcím", "Kommunikáció", 0, 1, true},
      // Every word must pass, each in its own field or as an address.
      {"idő mérés", "Mérési időköz", "", 8, 2, true},
      {"idő kimenet", "Mérési időköz", "", 8, 2, false},
      {"mérés 9", "Mérési időköz", "", 8, 2, true},
      {"mérés 10", "Mérési időköz", "", 8, 2, false},
      // A number: the row's bytes hold it.
      {"8", "Mérési időköz", "", 8, 2, true},
      {"9", "Mérési időköz", "", 8, 2, true},
      {"10", "Mérési időköz", "", 8, 2, false},
      {"7", "Mérési időköz", "", 8, 2, false},
      {"1", "Idő", "", 10, 2, false},  // not a text search in the address
      {"5", "Nulla hosszú", "", 5, 0, true},
      {"6", "Nulla hosszú", "", 5, 0, false},
      // ... or appears in the text.
      {"2", "Relé 2 késleltetés", "", 100, 1, true},
      // Ranges, either order, with an en dash or blanks around the dash.
      {"10-20", "", "", 20, 4, true},
      {"10-20", "", "", 8, 2, false},
      {"10-20", "", "", 8, 3, true},  // byte 10 is the row's last
      {"10-20", "", "", 21, 1, false},
      {"20-10", "", "", 15, 1, true},
      {"10\xE2\x80\x93" "20", "", "", 15, 1, true},
      {"10 - 20", "", "", 15, 1, true},
      {"10 -20", "", "", 15, 1, true},
      {"10- 20", "", "", 15, 1, true},
      {"10 - 20", "", "", 30, 1, false},
      // Not a range: a dash with words is plain text.
      {"a-b", "Érték a-b között", "", 30, 1, true},
      {"10-", "", "", 10, 1, false},
      {"-5", "", "", 5, 1, false},
      // A number too long for an address is only text.
      {"99999999999999999999", "", "", 0, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.filter);
    const TRowFilter filter(Utf8ToCp1250(c.filter));
    EXPECT_EQ(filter.Matches(Utf8ToCp1250(c.leiras), Utf8ToCp1250(c.kategoria), c.cim, c.meret), c.passes)
        << c.leiras << " @" << c.cim << "+" << c.meret;
  }
}

TEST(RowFilterTest, ReadsTheRowsCellsFromTheGrid) {
  TfDM dm;
  paramtest::TRecordedMessages messages;
  TParamModel model(dm, messages);
  model.BuildParamGridColumns();
  TParamGrid& g = model.ParamGrid;
  const struct {
    int cim, meret;
    const char* leiras;
    const char* kategoria;
  } rows[] = {{0, 1, "Gépcím", "Kommunikáció"}, {8, 2, "Mérési időköz", "Mérés"}, {12, 4, "Sorozatszám", "Gyári"}};
  for (const auto& r : rows) {
    const int i = g.AddRow();
    g.SetCellInt(colCim, i, r.cim);
    g.SetCellInt(colMeret, i, r.meret);
    g.SetCell(colLeiras, i, Utf8ToCp1250(r.leiras));
    g.SetCell(colKategoria, i, Utf8ToCp1250(r.kategoria));
  }
  const auto passing = [&](const char* text) {
    const TRowFilter f(Utf8ToCp1250(text));
    std::vector<int> out;
    for (int r = 0; r < g.RowCount(); ++r)
      if (f.Matches(g, r)) out.push_back(r);
    return out;
  };
  EXPECT_EQ(passing(""), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(passing("gyari"), (std::vector<int>{2}));
  EXPECT_EQ(passing("0-9"), (std::vector<int>{0, 1}));
  EXPECT_EQ(passing("szám"), (std::vector<int>{2}));
}

}  // namespace
