/*
 * Checks that FiltersFromText splits a '|'-separated filter text into caption and pattern pairs in
 * their order, with ';' separating the patterns of one pair.
 */
#include <gtest/gtest.h>

#include "platform/Dialogs.h"

namespace {

TEST(DialogFilters, CaptionAndPatternPairsInOrder) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  };
  // A trailing caption without patterns is dropped, and a text with no '|', or an empty one, gives
  // no filters.
  const Case cases[] = {
      {"Adatbázis (*.mdb)|*.mdb|Minden fájl (*.*)|*.*", {{"Adatbázis (*.mdb)", {"*.mdb"}}, {"Minden fájl (*.*)", {"*.*"}}}},
      {"Táblázat|*.xlsx;*.xls", {{"Táblázat", {"*.xlsx", "*.xls"}}}},
      {"Pár nélkül", {}},
      {"A|*.a|B", {{"A", {"*.a"}}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<TFileFilter> got = FiltersFromText(c.text);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Caption, c.expected[i].first);
      EXPECT_EQ(got[i].Patterns, c.expected[i].second);
    }
  }
}

}  // namespace
