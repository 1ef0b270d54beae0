// File dialog filters ignore letter case: a value file saved as .INI shows under *.ini.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/FileFilter.h"
#include "files/ValueFile.h"
#include "platform/Cp1250.h"

namespace {

// FiltersFromText splits the text into caption and pattern pairs. The pattern must cover the whole
// name, so "a.ini.bak" and "a.inix" miss, while "*.*" matches every case, "aini" included.
// WithIniExtension turns "ertekek.txt" into a name that the *.ini filter accepts.
TEST(FileFilter, MatchesWithoutRegardToCase) {
  const auto filters = FiltersFromText(Hu("INI-állományok (*.ini)|*.ini|Minden fájl (*.*)|*.*"));
  ASSERT_EQ(filters.size(), 2u);
  struct Case {
    std::string name;
    bool ini;
  };
  for (const Case& c : std::vector<Case>{{WithIniExtension("ertekek.txt").string(), true},
                                         {"a.ini", true},
                                         {"A.Ini", true},
                                         {".INI", true},
                                         {"a.ini.bak", false},
                                         {"aini", false},
                                         {"a.in", false},
                                         {"a.inix", false}}) {
    EXPECT_EQ(FilterMatches(filters[0], c.name), c.ini) << c.name;
    EXPECT_TRUE(FilterMatches(filters[1], c.name)) << c.name;
  }
  // A name matches when any one of the filter's patterns does, and "?" needs exactly one
  // character, so "a?c" rejects "ac".
  EXPECT_TRUE(FilterMatches({"x", {"*.mdb", "a?c*"}}, "ABCDEF"));
  EXPECT_FALSE(FilterMatches({"x", {"a?c"}}, "ac"));
  // A long name against many stars ends at once.
  EXPECT_FALSE(FilterMatches({"x", {"*a*a*a*a*a*a*b"}}, std::string(5000, 'a')));
}

// Each letter becomes a bracket of its lower and upper case; digits, dots, "?" and "*" stay as
// they are.
TEST(FileFilter, CaseFreeWildcardsForDialogsThatCompareCase) {
  EXPECT_EQ(CaseFreePattern("*.ini"), "*.[iI][nN][iI]");
  EXPECT_EQ(CaseFreePattern("*.*"), "*.*");
  EXPECT_EQ(CaseFreePattern("x1?.mdb"), "[xX]1?.[mM][dD][bB]");
}

}  // namespace
