/*
 * Tests the record rules that CheckParamRecord applies to a parameter's facts. It returns the
 * first broken rule, with the column to blame and, for some rules, the expected and actual counts,
 * or nullopt when all rules hold. Column checks (address, size, text lengths, type name) come
 * before layout checks (size of the type, end of the image, number of bit names), so a record with
 * several faults reports a column fault. CheckRecordField, CheckRecordLayout and CheckBitNames are
 * also called on their own, and the last test ties the grid's type choice to these rules. Facts
 * builds a record whose category and description break nothing.
 */
#include "params/ParamRecordRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ParamTestUtil.h"
#include "params/ByteText.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

using R = TRecordRule;

// The texts are viewed, not kept: callers pass literals or texts that outlive the facts.
TParamRecordFacts Facts(int64_t cim, int64_t meret, std::string_view tipus, std::string_view names = {}) {
  TParamRecordFacts f;
  f.Cim = cim;
  f.Meret = meret;
  f.Kategoria = "K";
  f.Leiras = "L";
  // Tipus and Bitmezonevek are views, so the texts passed in must live as long as the facts.
  f.Tipus = tipus;
  f.Bitmezonevek = names;
  return f;
}

TEST(ParamRecordRules, FirstBrokenRuleOfARecord) {
  const std::string bitmezo = Hu("bitmező");
  const std::string tomb = Hu("tömb");
  // 50 characters is the longest text the rules allow; 51 is refused.
  const std::string fifty(50, 'x'), fiftyOne(51, 'x');
  struct Case {
    const char* what;
    TParamRecordFacts facts;
    std::optional<TRecordProblem> first;
  };
  // Copies the facts and applies one change, so each case can alter a single field.
  const auto with = [](TParamRecordFacts f, auto change) {
    change(f);
    return f;
  };
  // Worked: 4096 - 254 = 3842 with 255 bytes ends at 4097 and fits. A word at 4096 ends at 4098,
  // and 4000 + 100 is also too far, so both are blamed on the size. The two numbers in a problem
  // are what the rule allows, then what was found: a word takes 2 bytes but 3 were given, and one
  // byte holds 8 bit names but 9 were given.
  const Case cases[] = {
      {"a byte at the first address", Facts(0, 1, "byte"), std::nullopt},
      {"a longword ending on the last address", Facts(4093, 4, "longword"), std::nullopt},
      {"an array of the longest byte text", Facts(4096 - 254, 255, tomb), std::nullopt},
      {"a string of no bytes at the last address", Facts(4096, 0, "string"), std::nullopt},
      {"negative address", Facts(-1, 1, "byte"), TRecordProblem{R::AddressOutOfRange, colCim}},
      {"address past the image", Facts(4097, 1, "byte"), TRecordProblem{R::AddressOutOfRange, colCim}},
      {"negative size", Facts(0, -1, tomb), TRecordProblem{R::SizeOutOfRange, colMeret}},
      {"size past the longest byte text", Facts(0, 256, tomb), TRecordProblem{R::SizeOutOfRange, colMeret}},
      {"texts of 50 characters", with(Facts(0, 1, "byte"), [&](auto& f) { f.Kategoria = f.Leiras = fifty; }),
       std::nullopt},
      {"a category of 51", with(Facts(0, 1, "byte"), [&](auto& f) { f.Kategoria = fiftyOne; }),
       TRecordProblem{R::TextTooLong, colKategoria}},
      {"a description of 51", with(Facts(0, 1, "byte"), [&](auto& f) { f.Leiras = fiftyOne; }),
       TRecordProblem{R::TextTooLong, colLeiras}},
      // The type names are exact: the grid's list offers no other spelling.
      {"an unknown type", Facts(0, 1, "short"), TRecordProblem{R::UnknownType, colTipus}},
      {"a type in capitals", Facts(0, 1, "BYTE"), TRecordProblem{R::UnknownType, colTipus}},
      {"a word of 3 bytes", Facts(0, 3, "word"), TRecordProblem{R::SizeOfType, colMeret, 2, 3}},
      {"a longword of 0 bytes", Facts(0, 0, "longword"), TRecordProblem{R::SizeOfType, colMeret, 4, 0}},
      {"a word over the end", Facts(4096, 2, "word"), TRecordProblem{R::BeyondImage, colMeret}},
      {"a text over the end", Facts(4000, 100, "string"), TRecordProblem{R::BeyondImage, colMeret}},
      {"eight names for a byte", Facts(0, 1, bitmezo, "a,b,c,d,e,f,g,h"), std::nullopt},
      // A blank separates names as a comma does; quoted, it belongs to the name.
      {"nine names for a byte", Facts(0, 1, bitmezo, "a b,c,d,e,f,g,h,i"),
       TRecordProblem{R::TooManyBitNames, colBitmezonevek, 8, 9}},
      {"eight names, one with a blank", Facts(0, 1, bitmezo, "\"a b\",c,d,e,f,g,h,i"), std::nullopt},
      {"a name for a bit field of no bytes", Facts(0, 0, bitmezo, "a"),
       TRecordProblem{R::TooManyBitNames, colBitmezonevek, 0, 1}},
      {"names on an array are not bit names", Facts(0, 1, tomb, "a,b,c,d,e,f,g,h,i"), std::nullopt},
      // Each column first; the layout only of a record whose columns are sound.
      {"an unknown type and a size past the end", Facts(4096, 9, "short"), TRecordProblem{R::UnknownType, colTipus}},
      {"a bad address before a bad size", Facts(-5, 300, "byte"), TRecordProblem{R::AddressOutOfRange, colCim}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckParamRecord(c.facts), c.first);
  }
}

// The address, size, type and description are broken at once. Checking every column index on its
// own lists them in column order.
TEST(ParamRecordRules, ColumnsAreCheckedOneByOneSoThatEveryFaultCanBeListed) {
  const std::string long51(51, 'x');
  TParamRecordFacts f = Facts(5000, 999, "short");
  f.Leiras = long51;
  std::vector<int> broken;
  for (int column = 0; column < static_cast<int>(ParamGridColumns().size()); ++column)
    if (const auto p = CheckRecordField(column, f)) broken.push_back(p->Column);
  EXPECT_EQ(broken, (std::vector<int>{colCim, colLeiras, colMeret, colTipus}));
  // Sizes beyond the image's reach are reported at the size, also when asked for the layout alone.
  const std::string tomb = Hu("tömb"), bitmezo = Hu("bitmező");
  // Size 999 is reported at the size column even when only the layout is checked.
  EXPECT_EQ(CheckRecordLayout(Facts(0, 999, tomb)), (TRecordProblem{R::SizeOutOfRange, colMeret}));
  // A huge size leaves room for the one name, so nothing is reported.
  EXPECT_EQ(CheckBitNames(Facts(0, INT64_MAX, bitmezo, "a")), std::nullopt);
}

// The window sets the size when a number type is chosen; the record it then holds is one
// that the rules let through.
TEST(ParamRecordRules, ChoosingANumberTypeInTheGridGivesTheSizeTheRulesAsk) {
  TfDM dm;
  paramtest::TRecordedMessages messages;
  TParamModel model(dm, messages);
  model.BuildParamGridColumns();
  TParamGrid& grid = model.ParamGrid;
  const int row = grid.AddRow();
  grid.SetCellInt(colCim, row, 100);
  // The size is reset to 3 before each type, so number types pass only if setting the type cell
  // also sets the size to what the type asks.
  for (const std::string& tipus : ParamTypeNames()) {
    SCOPED_TRACE(Cp1250ToUtf8(tipus));
    grid.SetCellInt(colMeret, row, 3);
    grid.SetCell(colTipus, row, tipus);
    // The type text is copied out of the grid because Facts keeps only a view of it.
    const std::string tipusCell = grid.Cell(colTipus, row);
    TParamRecordFacts f = Facts(grid.CellInt(colCim, row), grid.CellInt(colMeret, row), tipusCell);
    const std::optional<TRecordProblem> problem = CheckParamRecord(f);
    EXPECT_EQ(problem, std::nullopt) << "size " << f.Meret;
  }
}

}  // namespace
