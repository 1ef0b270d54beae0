// What a technician reads in the grid: the definition's values in the readable form of the
// row's type, a string's text without its padding, control bytes made visible; and a typed
// readable value stored back as the row's bytes.

#include "params/ShownCell.h"

#include <gtest/gtest.h>

#include "ParamTestUtil.h"
#include "params/ByteText.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::Bytes;
using paramtest::TRecordedMessages;

// Each test gets a fresh model whose grid already has its parameter columns. Row appends a new row
// on every call, so rows pile up within a test, and each case reads and writes only the row index
// it got back.
class ShownCellTest : public ::testing::Test {
 protected:
  // model takes dm and messages in its initializer and is declared after them, so both exist
  // before it is built. BuildParamGridColumns must run before any colX constant is used on the
  // grid.
  ShownCellTest() : model(dm, messages) { model.BuildParamGridColumns(); }
  // Only the size, type and default-value cells are set; the writes sit between BeginUpdate and
  // EndUpdate, and any added cell write belongs inside that pair.
  int Row(int64_t meret, const std::string& tipus, const std::string& alapertek) {
    grid().BeginUpdate();
    const int r = grid().AddRow();
    grid().SetCellInt(colMeret, r, meret);
    grid().SetCell(colTipus, r, tipus);
    grid().SetCell(colAlapertek, r, alapertek);
    grid().EndUpdate();
    return r;
  }
  TParamGrid& grid() { return model.ParamGrid; }

  TfDM dm;
  TRecordedMessages messages;
  TParamModel model;
};

// Words are read low byte first: F4 01 is 0x01F4 = 500, and 9D 98 08 00 is 0x0008989D = 563357. A
// bit field lists bit 0 first, so 0x05 shows as "10100000". A string stops at its first zero, and
// a control byte shows as '#' plus its decimal value.
TEST_F(ShownCellTest, DefaultsShowInTheReadableFormOfTheirType) {
  struct Case {
    const char* what;
    int meret;
    std::string tipus;
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"byte", 1, "byte", Bytes({0xF4}), "244"},
      {"word", 2, "word", Bytes({0xF4, 0x01}), "500"},
      {"longword", 4, "longword", Bytes({0x9D, 0x98, 0x08, 0x00}), "563357"},
      {"string padded", 8, "string", std::string("1.4.2\0\0\0", 8), "1.4.2"},
      {"string after a zero", 6, "string", std::string("ab\0cd\0", 6), "ab"},
      {"string with a control byte", 4, "string", std::string("a\x01" "b\0", 4), "a#1b"},
      {"array", 3, Hu("tömb"), Bytes({1, 0, 255}), "1,0,255"},
      {"bit field", 1, Hu("bitmező"), Bytes({0x05}), "10100000"},
      {"never set", 2, "word", "", ""},
  };
  // The second check confirms that building the shown text leaves the stored bytes as they were,
  // including the empty default of a row never set.
  for (const Case& c : cases) {
    const int r = Row(c.meret, c.tipus, c.bytes);
    EXPECT_EQ(ShownCellText(grid(), colAlapertek, r), c.shown) << c.what;
    EXPECT_EQ(grid().Cell(colAlapertek, r), c.bytes) << c.what << ": the stored bytes stay as they are";
  }
}

// The bytes are written to the current-value column but read through the set-value column. A tab
// stays as it is, while byte 0x02 shows as "#2".
TEST_F(ShownCellTest, CurrentStringValueEndsAtItsFirstZeroAndControlBytesShowInOtherColumns) {
  const int r = Row(8, "string", "");
  grid().SetCell(colAktualis_ertek, r, std::string("1.4.2\0\0\0", 8));
  EXPECT_EQ(ShownCellText(grid(), colBeallitott_ertek, r), "1.4.2");
  grid().SetCell(colLeiras, r, "Sor\x02");
  EXPECT_EQ(ShownCellText(grid(), colLeiras, r), "Sor#2");
  grid().SetCell(colLeiras, r, "Tab\tok");
  EXPECT_EQ(ShownCellText(grid(), colLeiras, r), "Tab\tok");
}

// Typed text is trimmed (" 500 " gives F4 01). -1 fills a longword with FF. A string or an array
// is padded with zeros to the row's size. Bit field "101" sets bits 0 and 2, giving 0x05, with the
// second byte left 0.
TEST_F(ShownCellTest, TypedReadableValuesAreStoredAsTheRowsBytes) {
  struct Case {
    const char* what;
    int meret;
    std::string tipus;
    std::string before;
    std::string typed;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"byte", 1, "byte", Bytes({0}), "200", Bytes({200})},
      {"word", 2, "word", Bytes({0, 0}), " 500 ", Bytes({0xF4, 0x01})},
      {"longword negative", 4, "longword", Bytes({0, 0, 0, 0}), "-1", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"string padded to the size", 6, "string", std::string(6, '\0'), "abc", std::string("abc\0\0\0", 6)},
      {"array by commas or blanks", 4, Hu("tömb"), Bytes({0, 0, 0, 0}), "1, 2 3", Bytes({1, 2, 3, 0})},
      {"bit field", 2, Hu("bitmező"), Bytes({0, 0}), "101", Bytes({0x05, 0x00})},
  };
  for (const Case& c : cases) {
    const int r = Row(c.meret, c.tipus, c.before);
    std::string error;
    EXPECT_TRUE(StoreEditedCell(grid(), colAlapertek, r, c.typed, error)) << c.what << ": " << error;
    EXPECT_EQ(grid().Cell(colAlapertek, r), c.stored) << c.what;
  }
}

TEST_F(ShownCellTest, AnUnchangedTextKeepsTheBytesAndAWrongOneIsRefusedWithItsReason) {
  // Bytes the readable form cannot tell apart from others stay as they are when the
  // editor gives its text back untouched.
  const int r = Row(2, "word", Bytes({0x05, 0x00, 0x77}));
  std::string error;
  // The three stored bytes on a two-byte row show as "5". Giving "5" back unchanged must keep the
  // extra 0x77 rather than rewriting the cell as 05 00.
  EXPECT_TRUE(StoreEditedCell(grid(), colAlapertek, r, "5", error));
  EXPECT_EQ(grid().Cell(colAlapertek, r), Bytes({0x05, 0x00, 0x77}));

  struct Case {
    int meret;
    std::string tipus;
    std::string typed;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {1, "byte", "256", "0 és 255 közötti egész szám kell, nem „256”."},
      {2, "word", "12abc", "0 és 65535 közötti egész szám kell, nem „12abc”."},
      {2, "word", "", "0 és 65535 közötti egész szám kell, nem „”."},
      {3, Hu("tömb"), "1,300", "0 és 255 közötti bájtok kellenek vesszővel elválasztva, nem „1,300”."},
      {2, Hu("tömb"), "1,2,3", "Az érték 3 bájt, a paraméter mérete csak 2 bájt."},
      {1, Hu("bitmező"), "102", "0 és 1 jegyek kellenek, a 0. bit elöl, nem „102”."},
      {1, Hu("bitmező"), "000000001", "Az érték 2 bájt, a paraméter mérete csak 1 bájt."},
      {3, "string", "abcd", "Az érték 4 bájt, a paraméter mérete csak 3 bájt."},
  };
  for (const Case& c : cases) {
    // Each row starts with bytes of 0x11 at its size, so the last check proves a refused text
    // leaves the cell untouched.
    const std::string before(static_cast<size_t>(c.meret), '\x11');
    const int row = Row(c.meret, c.tipus, before);
    error.clear();
    EXPECT_FALSE(StoreEditedCell(grid(), colAlapertek, row, Hu(c.typed), error)) << c.typed;
    // Typed texts go in through Hu, and the reason comes back in code page 1250, so it is
    // converted before comparing. The nine bit digits "000000001" need 2 bytes, more than the size
    // of 1.
    EXPECT_EQ(Cp1250ToUtf8(error), c.reason);
    EXPECT_EQ(grid().Cell(colAlapertek, row), before) << c.typed;
  }
}

// StringValueBytes pads a shorter text but never cuts a longer one ("abcdef" stays 6 bytes at size
// 4); refusing text over the size happens in StoreEditedCell.
TEST(StringValues, TextEndsAtTheFirstZeroAndBytesArePaddedToTheSize) {
  EXPECT_EQ(StringValueText(std::string("ab\0c", 4)), "ab");
  EXPECT_EQ(StringValueText("abc"), "abc");
  EXPECT_EQ(StringValueText(std::string("\0\0", 2)), "");
  EXPECT_EQ(StringValueBytes("ab", 4), std::string("ab\0\0", 4));
  EXPECT_EQ(StringValueBytes("abcdef", 4), "abcdef");
}

}  // namespace
