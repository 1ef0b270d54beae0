/*
 * Tests moving parameter values between the byte image (TEepromImage) and the grid's current-value
 * column, and the fit check and clamped Read/Write the image offers. ImageToGrid sorts the rows by
 * address, copies each row's size bytes from the image into its current-value cell and re-formats
 * the row; GridToImage writes each current value back, cut or zero-padded to the size. Both stop
 * at the first row that fails the fit check and report one info message plus a matching log line,
 * which TRecordedMessages keeps. The fixture builds the grid's columns before any test adds rows
 * through AddRows.
 */
#include "params/EepromImage.h"

#include <gtest/gtest.h>

#include <limits>

#include "ParamTestUtil.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::AddRows;
using paramtest::Bytes;
using paramtest::TRecordedMessages;
using paramtest::TTestRow;

// Expected text for a row whose size is over 255, with the row's description quoted inside it.
const std::string kTooLong(const std::string& leiras) {
  return Hu("Hiba: A(z) \"") + leiras + Hu("\" paraméter hossza nagyobb 255 bájtnál!");
}
// The one text for every row that lies outside the image, whether through a negative address, an
// end past the last address or an end beyond 32 bits.
const std::string kBeyond = Hu("Hiba: A táblázatban megadott paraméterek együttes hossza meghaladja a(z) 4096 bájtot!");

class ImageConversionTest : public ::testing::Test {
 protected:
  // The columns must exist before any row is added, because AddRows and every col* index rely on
  // this layout.
  ImageConversionTest() : model(dm, messages) { model.BuildParamGridColumns(); }
  TParamGrid& grid() { return model.ParamGrid; }
  // The raw current-value cell holds the parameter's bytes as they are, not a formatted number.
  std::string Aktualis(int row) { return grid().Cell(colAktualis_ertek, row); }

  TfDM dm;
  TRecordedMessages messages;
  TParamModel model;
};

TEST_F(ImageConversionTest, ImageToGridSortsByAddressAndCopiesEachParameter) {
  AddRows(grid(), {{10, 2, "word", "b", ""}, {0, 4, "longword", "a", "old"}, {4096, 1, "byte", "last", ""}});
  // The word at 10 gets 0x34 then 0x12, so its set value reads 0x1234 = 4660, low byte first; the
  // byte at 4096, the last address, still converts.
  for (int i = 0; i < 4; ++i) model.Image.Bytes[i] = static_cast<unsigned char>(0xF0 + i);
  model.Image.Bytes[10] = 0x34;
  model.Image.Bytes[11] = 0x12;
  model.Image.Bytes[4096] = 0x80;

  EXPECT_TRUE(model.ImageToGrid());
  EXPECT_EQ(grid().Cell(colLeiras, 0), "a");
  EXPECT_EQ(Aktualis(0), Bytes({0xF0, 0xF1, 0xF2, 0xF3}));
  EXPECT_EQ(Aktualis(1), Bytes({0x34, 0x12}));
  EXPECT_EQ(Aktualis(2), Bytes({0x80}));
  // The row-change rule re-formats each row as its value arrives.
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 1), "4660");
  // Each byte is written as three decimal digits and a blank, so 0x80 shows as "128 ".
  EXPECT_EQ(grid().Cell(colBajtok_erteke, 2), "128 ");
  EXPECT_TRUE(messages.info.empty());
}

TEST_F(ImageConversionTest, BothConversionsStopAtTheFirstRowBeyondTheLimits) {
  struct Case {
    const char* what;
    std::vector<TTestRow> rows;     // added in this order; converted in address order
    std::string message;            // empty: all rows convert
    int convertedRows;              // rows (in address order) converted before the stop
  };
  // Rows are converted in address order. For example, 4089 + 8 ends at 4097, just past the last
  // address, and fits. 4090 + 8 is refused after addresses 0 and 10, so two rows are done. For
  // size 256 the order is 0, 100, 500, so only address 0 converts. At 5000 with 300 bytes the size
  // is reported, not the address.
  const std::vector<Case> cases = {
      {"ends exactly at 4096", {{4089, 8, "", "x", ""}, {0, 4, "", "y", ""}}, "", 2},
      {"reaches 4097", {{4090, 8, "", "x", ""}, {10, 2, "", "y", ""}, {0, 4, "", "z", ""}}, kBeyond, 2},
      {"size 255 fits", {{3842, 255, "", "x", ""}}, "", 1},
      {"size 256", {{100, 256, "", Hu("Hosszú"), ""}, {0, 1, "", "a", ""}, {500, 1, "", "b", ""}},
       kTooLong(Hu("Hosszú")), 1},
      {"size checked before address", {{5000, 300, "", "both", ""}}, kTooLong("both"), 0},
      {"negative address", {{-2, 4, "", "neg", ""}, {0, 1, "", "a", ""}}, kBeyond, 0},
      {"end beyond 32 bits", {{2147483647, 255, "", "far", ""}}, kBeyond, 0},
      {"negative address of size 0 touches nothing", {{-2, 0, "", "neg", ""}, {0, 1, "", "a", ""}}, "", 2},
  };
  // Each case runs in both directions and must give the same message and the same stop point.
  for (int direction = 0; direction < 2; ++direction) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (direction == 0 ? " (image to grid)" : " (grid to image)"));
      grid().ClearRows();
      messages.info.clear();
      messages.log.clear();
      std::vector<TTestRow> rows = c.rows;
      // Current values are pre-filled with 0x55 up to the size (at most 300; none for size 0 or
      // less), and the image with 0xAA, so a touched row can be told from one left alone.
      for (auto& r : rows) r.aktualis = std::string(r.meret > 0 ? std::min<int64_t>(r.meret, 300) : 0, '\x55');
      AddRows(grid(), rows);
      model.Image.Bytes.fill(0xAA);

      const bool ok = direction == 0 ? model.ImageToGrid() : model.GridToImage();
      EXPECT_EQ(ok, c.message.empty());
      if (c.message.empty()) {
        EXPECT_TRUE(messages.info.empty());
      } else {
        ASSERT_EQ(messages.info.size(), 1u);
        EXPECT_EQ(messages.info[0], c.message);
        ASSERT_EQ(messages.log.size(), 1u);
        // The log line is the shown message behind a fixed prefix.
        EXPECT_EQ(messages.log[0], Hu("[üzenet:] ") + c.message);
      }
      for (int r = 0; r < grid().RowCount(); ++r) {
        const int64_t cim = grid().CellInt(colCim, r);
        const int64_t n = grid().CellInt(colMeret, r);
        // Rows are counted in grid order, which the check takes to be address order after either
        // conversion.
        const bool converted = r < c.convertedRows;
        if (direction == 0) {
          // A converted row holds n bytes copied from the 0xAA image; a row after the stop keeps
          // its 0x55 prefill.
          const std::string expected = converted ? std::string(n, '\xAA') : std::string(std::min<int64_t>(n, 300), '\x55');
          // A row of no bytes ends empty either way.
          EXPECT_EQ(Aktualis(r), n > 0 || converted ? expected : "") << "row " << r;
        } else if (n > 0 && cim >= 0 && cim < TEepromImage::kSize) {
          EXPECT_EQ(model.Image.Bytes[cim], converted ? 0x55 : 0xAA) << "row " << r;
        }
      }
    }
  }
}

TEST_F(ImageConversionTest, GridToImagePadsShortValuesAndUsesOnlySizeBytes) {
  AddRows(grid(), {{0, 4, "string", "s", "ABCDEFG"}, {4, 3, "", "t", Bytes({7})}, {7, 2, "word", "w", ""}});
  model.Image.Bytes.fill(0xEE);
  EXPECT_TRUE(model.GridToImage());
  // "ABCDEFG" keeps only ABCD for size 4, the single 7 is padded with two zeros to size 3, the
  // empty word gives two zeros, and byte 9 stays 0xEE.
  EXPECT_EQ(model.Image.Read(0, 10), std::string("ABCD\x07\0\0\0\0\xEE", 10));
  // The grid keeps the whole text; only the image is limited to the size.
  EXPECT_EQ(Aktualis(0), "ABCDEFG");
}

TEST_F(ImageConversionTest, ClearImageZeroesImageAndEveryCurrentValue) {
  AddRows(grid(), {{0, 3, Hu("tömb"), "a", "xyz"}, {3, 0, "byte", "b", "q"}});
  model.Image.Bytes.fill(0x11);
  EXPECT_TRUE(model.ClearImage());
  for (unsigned char b : model.Image.Bytes) ASSERT_EQ(b, 0);
  EXPECT_EQ(Aktualis(0), std::string(3, '\0'));
  // A row of size 0 gets an empty value even though its cell held "q".
  EXPECT_EQ(Aktualis(1), "");
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 0), "0,0,0");
  EXPECT_EQ(grid().Cell(colBajtok_erteke, 0), "000 000 000 ");
}

TEST(EepromImage, FitCheckHoldsForEveryNumberACellCanHold) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    int64_t cim, meret;
    TImageFit fit;
  };
  // Worked: 4097 with size 0 fits but 4098 does not; 5000 with size -1000 fits but 9000 with -10
  // does not. A size over 255 is reported as too long before the address is looked at, as kMax
  // with kMax shows.
  const Case cases[] = {
      {4089, 8, TImageFit::Fits},        {4090, 8, TImageFit::OutOfImage}, {0, 255, TImageFit::Fits},
      {0, 256, TImageFit::TooLong},      {kMax, 1, TImageFit::OutOfImage}, {kMax, 255, TImageFit::OutOfImage},
      {kMax, 0, TImageFit::OutOfImage},  {kMin, 255, TImageFit::OutOfImage}, {kMin, 0, TImageFit::Fits},
      {0, kMin, TImageFit::Fits},        {kMin, kMin, TImageFit::Fits},    {kMax, kMin, TImageFit::Fits},
      {kMax, kMax, TImageFit::TooLong},  {4097, 0, TImageFit::Fits},       {4098, 0, TImageFit::OutOfImage},
      {5000, -1000, TImageFit::Fits},    {9000, -10, TImageFit::OutOfImage},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckImageFit(c.cim, c.meret), c.fit) << c.cim << " + " << c.meret;
}

TEST(EepromImage, ReadAndWriteStayInsideTheImage) {
  TEepromImage image;
  // Only 4095 and 4096 lie inside the image, so two bytes are written and the count of written
  // bytes is returned.
  EXPECT_EQ(image.Write(4095, "abc"), 2);
  EXPECT_EQ(image.Read(4094, 10), std::string("\0ab", 3));
  // The byte at -1 is skipped, so 'y' lands at 0 and one byte counts.
  EXPECT_EQ(image.Write(-1, "xy"), 1);
  // The range -5..1 is cut to addresses 0 and 1.
  EXPECT_EQ(image.Read(-5, 7), std::string("y\0", 2));
  EXPECT_EQ(image.Read(5000, 3), "");
  EXPECT_EQ(image.Read(0, -1), "");

  // Addresses and counts at the ends of the 64-bit range neither wrap nor reach outside.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(image.Read(kMax, 10), "");
  // Only address 4096 remains; counts this large must not wrap the end.
  EXPECT_EQ(image.Read(4096, kMax), "b");
  EXPECT_EQ(image.Read(kMin, kMax).size(), 0u);
  // Starting at -1 with the largest count covers the whole image and nothing more.
  EXPECT_EQ(image.Read(-1, kMax).size(), static_cast<size_t>(TEepromImage::kSize));
  EXPECT_EQ(image.Write(kMax, "ab"), 0);
  EXPECT_EQ(image.Write(kMin, "ab"), 0);
}

}  // namespace

namespace {

// A single read's answer converts the whole image; the views hear of it once, as one range
// of rows, and a grid already in address order is not reset.
TEST_F(ImageConversionTest, AConversionTellsTheViewsOnce) {
  // The rows start out of address order, so the first conversion must sort them.
  AddRows(grid(), {{10, 2, "word", "b", ""}, {0, 4, "longword", "a", ""}, {20, 1, "byte", "c", ""}});
  int resets = 0, cells = 0, ranges = 0, layouts = 0;
  std::pair<int, int> range{-1, -1};
  grid().OnViewBeforeReset = [&] { ++resets; };
  grid().OnViewCellChange = [&](int, int) { ++cells; };
  grid().OnViewRowsChange = [&](int first, int last) {
    ++ranges;
    range = {first, last};
  };
  grid().OnViewLayoutChange = [&] { ++layouts; };
  model.Image.Bytes[20] = 7;

  EXPECT_TRUE(model.ImageToGrid());  // sorts first: one reset
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(cells, 0);
  EXPECT_EQ(ranges, 1);
  // All three rows arrive as one range, 0 to 2, with no event for any single cell.
  EXPECT_EQ(range, (std::pair<int, int>{0, 2}));
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 2), "7");

  model.Image.Bytes[20] = 8;
  EXPECT_TRUE(model.ImageToGrid());  // already in order: no reset, the sort mark refreshed
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(cells, 0);
  EXPECT_EQ(ranges, 2);
  EXPECT_GE(layouts, 1);
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 2), "8");

  // Outside a batch a write is told cell by cell as before.
  grid().SetCell(colLeiras, 0, "x");
  // A single write outside a conversion sends one cell event.
  EXPECT_EQ(cells, 1);
}

}  // namespace
