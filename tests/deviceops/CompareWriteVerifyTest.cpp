// Comparing the grid with the device, a value file and the defaults; writing only what
// differs; reading back what was written. Against the simulated device in virtual time, on a
// table of all six types (and one type the files have no form for).

#include <algorithm>

#include "DeviceOpsFixture.h"
#include "deviceops/DeviceCompare.h"
#include "deviceops/ProgramSettings.h"
#include "deviceops/SelectiveWrite.h"
#include "deviceops/TableTransfer.h"
#include "files/ValueCompare.h"
#include "files/ValueFile.h"
#include "params/ByteText.h"
#include "support/TempDir.h"

namespace devops_test {
namespace {

// One row the comparison should report, with both texts written in UTF-8; ExpectDifferences
// converts the actual CP1250 texts before comparing.
struct TExpectedDifference {
  int cim;
  std::string thisText, otherText;  // UTF-8
};

class CompareWriteVerifyTest : public DeviceOpsTest {
 protected:
  // Ten rows: every type the files know, "xyz" as one they have no form for, and a word at 300,
  // beyond the first 256 bytes.
  CompareWriteVerifyTest() {
    AddRows({{0, 1, "byte", "Gépcím"},
             {4, 2, "word", "Alcím"},
             {10, 1, "byte", "Mód"},
             {12, 2, "word", "Idő"},
             {14, 4, "longword", "Számláló"},
             {20, 8, "string", "Név"},
             {30, 3, "tömb", "Határok"},
             {40, 2, "bitmező", "Kimenetek"},
             {50, 2, "xyz", "Egyéb"},
             {300, 2, "word", "Messze"}});
    // All three operations report into one list, so Finished() sees whichever one the test
    // started.
    ops.OnFinished = [this](TOpResult r) { results.push_back(r); };
    transfer.OnFinished = [this](TOpResult r) { results.push_back(r); };
    selective.OnFinished = [this](TOpResult r) { results.push_back(r); };
  }

  // The grid as after a whole read of the device.
  void LoadDevice() {
    // Copies the simulated device's bytes into the model's image and fills the grid from it,
    // without sending any request.
    for (int i = 0; i < TEepromImage::kSize; ++i) model.Image.Bytes[i] = static_cast<unsigned char>(device.Image()[i]);
    model.ImageToGrid();
  }
  void SetValue(int cim, const std::string& bytes) { model.ParamGrid.SetCell(colAktualis_ertek, RowAt(cim), bytes); }
  std::vector<std::string> Values() const {
    std::vector<std::string> v;
    for (int r = 0; r < model.ParamGrid.RowCount(); ++r) v.push_back(model.ParamGrid.Cell(colAktualis_ertek, r));
    return v;
  }
  bool Finished() const { return !results.empty(); }

  // Differences are checked pairwise by position, so Different must come in the order given, here
  // ascending address.
  static void ExpectDifferences(const TValueComparison& c, const std::vector<TExpectedDifference>& expected) {
    ASSERT_EQ(c.Different.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].cim);
      EXPECT_EQ(c.Different[i].Cim, expected[i].cim);
      EXPECT_EQ(Cp1250ToUtf8(c.Different[i].ThisText), expected[i].thisText);
      EXPECT_EQ(Cp1250ToUtf8(c.Different[i].OtherText), expected[i].otherText);
    }
  }

  // Declared before selective, which takes ops; members are built in declaration order, so moving
  // them would give selective an unbuilt object.
  TSingleParamOps ops{obj, model};
  TTableTransfer transfer{obj, model, vt};
  TSelectiveWrite selective{obj, model, ops, vt};
  std::vector<TOpResult> results;
};

TEST_F(CompareWriteVerifyTest, DeviceComparisonReadsIntoASecondImageAndLeavesTheGridAlone) {
  Connect();
  LoadDevice();
  SetValue(10, Bytes({5}));
  SetValue(14, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  SetValue(20, "ABC");
  SetValue(40, Bytes({0x05, 0x80}));
  const std::vector<std::string> before = Values();
  const auto image = model.Image.Bytes;

  // Runs once with ArmEeprom and once without; each pass builds its own comparison against the
  // same grid.
  for (const bool arm : {true, false}) {
    SCOPED_TRACE(arm);
    options.Settings.ArmEeprom = arm;
    requests.clear();
    TDeviceCompare compare(obj, model, vt);
    std::optional<TOpResult> result;
    compare.OnFinished = [&](TOpResult r) { result = r; };
    compare.Start(options);
    // The comparison runs behind a modal progress window, which is closed again at the end.
    EXPECT_EQ(window.progressMode, TProgressMode::pmModal);
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, TOpResult::orDone);
    // Only the four rows changed after LoadDevice differ; the rest match the device. Row 14's
    // 0xFFFFFFFF shows as -1, and row 40's 0x05, 0x80 shows bit 0 first: bits 0 and 2 from 0x05,
    // bit 15 from 0x80.
    ExpectDifferences(compare.Result(), {{10, "5", "73"},
                                         {14, "-1", "2054384741"},
                                         {20, "ABC", Cp1250ToUtf8(Bytes({143, 150, 157, 164, 171, 178, 185, 192}))},
                                         {40, "1010000000000001", "1101100001000100"}});
    // The same requests as a whole read, nothing written, nothing of the grid or image touched.
    EXPECT_EQ(Requests("CSYRE").size(), arm ? 32u : 16u);
    EXPECT_TRUE(Requests("CSYWE").empty());
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(model.Image.Bytes, image);
    // With ArmEeprom 4096 bytes come in 32 requests, otherwise 256 in 16, which leaves the word at
    // 300 outside the read.
    EXPECT_EQ(compare.BytesRead(), arm ? 4096 : 256);
    // Without the 1 kbyte option a whole read stops at byte 255: the row beyond it cannot be
    // told, rather than being taken for zeros.
    const auto& nc = compare.Result().NotCompared;
    if (arm) {
      EXPECT_TRUE(nc.empty());
    } else {
      ASSERT_EQ(nc.size(), 1u);
      EXPECT_EQ(nc[0].Cim, 300);
      EXPECT_EQ(nc[0].Reason, TNotCompared::ncNotCovered);
    }
    EXPECT_FALSE(window.progressShown);
    EXPECT_TRUE(window.buttonsEnabled);
    EXPECT_TRUE(window.messages.empty());
  }
}

TEST_F(CompareWriteVerifyTest, DeviceComparisonAbortedGivesNoResult) {
  Connect();
  LoadDevice();
  SetValue(10, Bytes({5}));
  // Raises the abort flag as the third segment's query is announced.
  window.OnLabel = [this](const std::string& label) {
    if (label == "3. szegmens lekérdezése...") window.abort = true;
  };
  TDeviceCompare compare(obj, model, vt);
  std::optional<TOpResult> result;
  compare.OnFinished = [&](TOpResult r) { result = r; };
  compare.Start(options);
  ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, TOpResult::orAborted);
  // An aborted comparison keeps no partial result: no differences and a Compared count of 0.
  EXPECT_TRUE(compare.Result().Different.empty());
  EXPECT_EQ(compare.Result().Compared, 0);
}

TEST_F(CompareWriteVerifyTest, ValueFileAndDefaultsAreComparedAsLoadingWouldSetThem) {
  // The grid holds zeros but for a name with a byte after its end and the far word.
  SetValue(20, std::string("ABC\0X", 5));
  SetValue(300, Bytes({1, 0}));
  // Row 50 is the xyz row; its bytes are set non-zero here.
  SetValue(50, Bytes({9, 9}));
  TempDir dir;
  const auto file = dir / "values.INI";
  // Keys are four-digit addresses; the array takes three-digit decimal bytes and the bit field a
  // bit string, as the grid shows them.
  WriteFileBytes(file, Utf8ToCp1250("[ÉRTÉKEK]\r\n0000=0\r\n0004=0\r\n0010=7\r\n0012=500\r\n0014=-1\r\n"
                                    "0020=ABC\r\n0030=001 020 255 \r\n0040=1010000000000001\r\n0050=1\r\n"));
  const std::vector<std::string> before = Values();
  TNoMessages messages;
  // ReadValueFile returns the values separately; messages collects anything it shows.
  const auto values = ReadValueFile(model.ParamGrid, file, messages);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(Values(), before);  // reading the file changed nothing
  const TValueComparison withFile = CompareValues(model.ParamGrid, GridSide(), ValueFileSide(*values));
  // The name reads the same up to its zero byte, so both sides show bytes; the far word has no
  // key in the file, which loads it as zero; the file has no form for "xyz".
  ExpectDifferences(withFile, {{10, "0", "7"},
                               {12, "0", "500"},
                               {14, "0", "-1"},
                               {20, "065 066 067 000 088 000 000 000 ", "065 066 067 000 000 000 000 000 "},
                               {30, "000 000 000 ", "001 020 255 "},
                               {40, "0000000000000000", "1010000000000001"},
                               {300, "1", "0"}});
  // Nine of the ten rows are compared: the xyz row at 50 is in neither Different nor NotCompared,
  // and rows 0 and 4 hold zeros on both sides.
  EXPECT_EQ(withFile.Compared, 9);
  EXPECT_TRUE(withFile.NotCompared.empty());

  // A missing default counts as zero bytes, a short one is padded.
  TParamGrid& g = model.ParamGrid;
  // Row 10's default 0 equals its value, while the word default of 500 still differs from 0.
  g.SetCell(colAlapertek, RowAt(10), Bytes({0}));
  g.SetCell(colAlapertek, RowAt(12), WriteNumber("", 500, 2));
  // A one-byte default for the three-byte array is padded with zeros to 001 000 000.
  g.SetCell(colAlapertek, RowAt(30), Bytes({1}));
  g.SetCell(colAlapertek, RowAt(50), Bytes({9, 9}));
  // Rows without a default compare as zeros, so rows 0, 4, 14 and 40, which hold zeros, match;
  // against the empty default the name shows as text, not bytes.
  const TValueComparison withDefaults = CompareValues(g, GridSide(), DefaultsSide());
  ExpectDifferences(withDefaults, {{12, "0", "500"},
                                   {20, "ABC", ""},
                                   {30, "000 000 000 ", "001 000 000 "},
                                   {300, "1", "0"}});
  // Rows are found again after the grid has been sorted otherwise.
  g.SortBy(colLeiras, true);
  // RowAt is looked up again after the sort, and the difference is found for the row wherever it
  // now sits.
  const TValueDifference* d = withDefaults.DifferenceOf(g, RowAt(30));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Cim, 30);
  // A row without a difference gives nullptr.
  EXPECT_EQ(withDefaults.DifferenceOf(g, RowAt(10)), nullptr);

  // A file that is no value file is refused with its message, and nothing is compared.
  WriteFileBytes(file, "[OTHER]\r\nX=1\r\n");
  // A file without the value section gives no values, and the reason is shown through messages.
  EXPECT_FALSE(ReadValueFile(g, file, messages).has_value());
  EXPECT_FALSE(messages.shown.empty());
}

TEST_F(CompareWriteVerifyTest, RowsOutsideTheImageAreNotCompared) {
  // A string whose 8 bytes from 4090 run past the image's end.
  const int row = model.ParamGrid.AddRow();
  model.ParamGrid.SetCellInt(colCim, row, 4090);
  model.ParamGrid.SetCellInt(colMeret, row, 8);
  model.ParamGrid.SetCell(colTipus, row, "string");
  TEepromImage other;
  other.Bytes.fill(1);
  // The other image is all ones, while the grid holds zeros.
  const TValueComparison c = CompareValues(model.ParamGrid, GridSide(), ImageSide(other));
  ASSERT_EQ(c.NotCompared.size(), 1u);
  EXPECT_EQ(c.NotCompared[0].Cim, 4090);
  EXPECT_EQ(c.NotCompared[0].Reason, TNotCompared::ncOutsideImage);
  // Against an image every row has bytes, so unlike with the value file the xyz row is compared
  // too, and all ten original rows differ.
  EXPECT_EQ(c.Different.size(), 10u);  // every other row: zeros against ones
}

TEST_F(CompareWriteVerifyTest, SelectiveWriteSendsExactlyTheDifferingParametersInAddressOrder) {
  struct Case {
    bool preserve;
    std::vector<int> written;
    std::vector<int> leftOut;
  } cases[] = {{true, {12, 30, 50, 300}, {0, 4}}, {false, {0, 4, 12, 30, 50, 300}, {}}};
  Connect();
  // Kept so that each case starts from the same device contents.
  const std::string original = device.Image();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preserve);
    // With PreserveAddress, the rows at 0 and 4 are listed in LeftOut instead of being written.
    options.Settings.PreserveAddress = c.preserve;
    device.Image() = original;
    LoadDevice();
    // Changed in an order other than the addresses'.
    SetValue(300, Bytes({0x34, 0x12}));
    SetValue(4, Bytes({7, 8}));
    SetValue(30, Bytes({1, 20, 255}));
    SetValue(0, Bytes({9}));
    SetValue(12, Bytes({1, 2}));
    SetValue(50, Bytes({3, 4}));
    requests.clear();
    results.clear();
    window.labels.clear();
    // Compares the grid with the device first, with one whole read as its only reads, then writes
    // only what differs.
    selective.StartAgainstDevice(options);
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    EXPECT_EQ(results[0], TOpResult::orDone);
    // Written in ascending address order, though the values were set in the order 300, 4, 30, 0,
    // 12, 50.
    EXPECT_EQ(WrittenAddresses(), c.written);
    // Each write sends exactly the grid's current bytes, with a size equal to their count.
    for (const auto& r : Requests("CSYWE")) EXPECT_EQ(r.Data(), Current(r.Address())) << r.Address();
    for (const auto& r : Requests("CSYWE")) EXPECT_EQ(r.Size(), static_cast<int>(Current(r.Address()).size()));
    // The comparison's whole read and nothing else was read.
    EXPECT_EQ(Requests("CSYRE").size(), 32u);
    // Left-out rows are listed by address; the list is empty when addresses are not preserved.
    std::vector<int> leftOut;
    for (const auto& d : selective.LeftOut()) leftOut.push_back(static_cast<int>(d.Cim));
    EXPECT_EQ(leftOut, c.leftOut);
    EXPECT_EQ(selective.Written(), static_cast<int>(c.written.size()));
    const std::string n = std::to_string(c.written.size());
    // Progress labels count k / n over the writes, for example 1 / 4 to 4 / 4 while addresses are
    // preserved.
    for (size_t k = 1; k <= c.written.size(); ++k)
      EXPECT_NE(std::find(window.labels.begin(), window.labels.end(), std::to_string(k) + " / " + n),
                window.labels.end());
    for (int cim : c.written) EXPECT_EQ(DeviceBytes(cim, static_cast<int>(Current(cim).size())), Current(cim));
    // A left-out row keeps the device's original byte.
    for (int cim : c.leftOut) EXPECT_EQ(DeviceBytes(cim, 1), original.substr(cim, 1));
    EXPECT_EQ(window.progressMode, TProgressMode::pmModal);
    EXPECT_FALSE(window.progressShown);
    EXPECT_TRUE(window.buttonsEnabled);
    // No row is left pending once the operation ends.
    EXPECT_EQ(obj.PendingRow, -1);
    EXPECT_TRUE(window.messages.empty()) << window.messages[0];
  }
}

// Without the 1 kbyte option a whole read covers bytes 0..255 only; what lies beyond may
// differ and is written rather than skipped.
TEST_F(CompareWriteVerifyTest, SelectiveWriteAlsoWritesWhatTheReadDidNotCover) {
  Connect();
  // Without ArmEeprom the comparison covers only bytes 0 to 255.
  options.Settings.ArmEeprom = false;
  LoadDevice();
  SetValue(12, Bytes({1, 2}));
  selective.StartAgainstDevice(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results[0], TOpResult::orDone);
  EXPECT_EQ(Requests("CSYRE").size(), 16u);
  // 300 is written because the comparison could not see the device's bytes there.
  EXPECT_EQ(WrittenAddresses(), (std::vector<int>{12, 300}));
  ASSERT_EQ(selective.Planned().size(), 2u);
  // The grid's bytes 55, 62 read as a little-endian word give 62 * 256 + 55 = 15927; the device
  // side stays empty because it was never read.
  EXPECT_EQ(selective.Planned()[1].ThisText, "15927");  // the device's bytes 55, 62, as loaded
  EXPECT_EQ(selective.Planned()[1].OtherText, "");
}

TEST_F(CompareWriteVerifyTest, SelectiveWriteWithNothingToWriteSaysSoAndSendsNothing) {
  Connect();
  LoadDevice();
  SetValue(0, Bytes({9}));  // a device address only, left out while preserved
  selective.StartAgainstDevice(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results[0], TOpResult::orDone);
  // The only difference is at a preserved address, so no write goes out; the operation still ends
  // as done and says so.
  EXPECT_TRUE(Requests("CSYWE").empty());
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].rfind("Nincs kiírandó eltérő paraméter.", 0), 0u) << window.messages[0];
}

TEST_F(CompareWriteVerifyTest, SelectiveWriteStopsAtTheFirstFailure) {
  Connect();
  LoadDevice();
  SetValue(12, Bytes({1, 2}));
  SetValue(30, Bytes({1, 20, 255}));
  SetValue(300, Bytes({0x34, 0x12}));
  // The device falls silent at the second parameter's write.
  answerInstead = [this](const TDeviceRequest& r) -> std::optional<std::string> {
    // Returning nullopt leaves the answer to the simulated device, of which only the fault setting
    // changes.
    if (r.Command() == "CSYWE" && r.Address() == 30) device.faults.answerFromTry = 1000;
    return std::nullopt;
  };
  selective.StartAgainstDevice(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orFailed});
  std::vector<int> addresses = WrittenAddresses();
  // Retries repeat the address, so consecutive duplicates are merged before checking.
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());  // retries
  EXPECT_EQ(addresses, (std::vector<int>{12, 30}));
  // Only 12 counts as written, and 300 is never tried after 30 fails.
  EXPECT_EQ(selective.Written(), 1);
  EXPECT_EQ(DeviceBytes(12, 2), Bytes({1, 2}));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_NE(window.messages[0].find("Hibakód: 5"), std::string::npos) << window.messages[0];
  EXPECT_FALSE(window.progressShown);
  EXPECT_EQ(obj.PendingRow, -1);
}

TEST_F(CompareWriteVerifyTest, SelectiveWriteAbortStopsBeforeTheNextParameter) {
  Connect();
  LoadDevice();
  SetValue(12, Bytes({1, 2}));
  SetValue(30, Bytes({1, 20, 255}));
  SetValue(300, Bytes({0x34, 0x12}));
  window.OnLabel = [this](const std::string& label) {
    // The abort is raised as the second write is announced.
    if (label == "2 / 3") window.abort = true;
  };
  selective.StartAgainstDevice(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orAborted});
  // The write announced as 2 / 3 still goes out; 300 is not written.
  EXPECT_EQ(WrittenAddresses(), (std::vector<int>{12, 30}));
}

// The three write paths whose read-back is checked.
enum class TWriteKind { wkSingle, wkWhole, wkSelective };

TEST_F(CompareWriteVerifyTest, ReadBackFindsADeviceThatDropsWritesAndPassesOnAGoodOne) {
  Connect();
  PassIdentification();
  // Read-back after writing is on for every case below.
  options.Settings.VerifyAfterWrite = true;
  const std::string original = device.Image();
  for (const TWriteKind kind : {TWriteKind::wkSingle, TWriteKind::wkWhole, TWriteKind::wkSelective}) {
    for (const bool drop : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " drop " << drop);
      device.Image() = original;
      device.faults.dropWrites = drop;
      LoadDevice();
      SetValue(12, Bytes({1, 2}));
      SetValue(30, Bytes({1, 20, 255}));
      requests.clear();
      results.clear();
      window.messages.clear();
      // Taken right after the start, but read only once the operation has finished.
      const TVerifyReport* report = nullptr;
      switch (kind) {
        case TWriteKind::wkSingle:
          Select(12);
          ops.PKiirClick(options);
          report = &ops.LastVerify();
          break;
        case TWriteKind::wkWhole:
          transfer.PTablaKiirClick(options);
          report = &transfer.LastVerify();
          break;
        case TWriteKind::wkSelective:
          selective.StartAgainstDevice(options);
          report = &selective.LastVerify();
          break;
      }
      ASSERT_TRUE(RunUntil([&] { return Finished(); }));
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0], drop ? TOpResult::orFailed : TOpResult::orDone);
      EXPECT_TRUE(report->Ran);
      EXPECT_TRUE(report->Completed);
      EXPECT_EQ(report->Passed(), !drop);

      // Read back with the requests a read uses, after the last write.
      const auto all = Requests();
      // The requests after the last write are the read-back.
      size_t lastWrite = 0;
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i].Command() == "CSYWE") lastWrite = i;
      std::vector<std::pair<int, int>> readBack;
      for (size_t i = lastWrite + 1; i < all.size(); ++i) readBack.emplace_back(all[i].Address(), all[i].Size());
      std::vector<std::pair<int, int>> expectedReads;
      if (kind == TWriteKind::wkWhole) {
        // The whole table is read back in 32 reads of 128 bytes, covering 0 to 4095.
        for (int k = 0; k < 32; ++k) expectedReads.emplace_back(128 * k, 128);
        EXPECT_EQ(report->BytesCompared, 4096 - 10);  // the preserved addresses were not written
      } else if (kind == TWriteKind::wkSingle) {
        expectedReads = {{12, 2}};
        EXPECT_EQ(report->BytesCompared, 2);
      } else {
        expectedReads = {{12, 2}, {30, 3}};
        EXPECT_EQ(report->BytesCompared, 5);
      }
      EXPECT_EQ(readBack, expectedReads);

      if (drop) {
        ASSERT_FALSE(report->Mismatches.empty());
        if (kind != TWriteKind::wkWhole) {
          EXPECT_EQ(report->Mismatches[0].Address, 12);
          EXPECT_EQ(report->Mismatches[0].Written, Bytes({1, 2}));
          // The device's bytes at 12 from before the write; the message prints them in hex, 87 and
          // 94 as 57 and 5E.
          EXPECT_EQ(report->Mismatches[0].ReadBack, Bytes({87, 94}));
          // The single write checks one parameter; the selective write finds 30 unchanged as well.
          EXPECT_EQ(report->Mismatches.size(), kind == TWriteKind::wkSingle ? 1u : 2u);
        } else {
          // Every mismatch of the whole write lies at address 10 or above.
          for (const auto& m : report->Mismatches) EXPECT_GE(m.Address, 10);
        }
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].rfind("Ellenőrzési hiba: a visszaolvasott bájtok", 0), 0u) << window.messages[0];
        if (kind != TWriteKind::wkWhole) {
          EXPECT_NE(window.messages[0].find("Cím: 12 – kiírva: 01 02, visszaolvasva: 57 5E"), std::string::npos)
              << window.messages[0];
        }
      } else {
        EXPECT_TRUE(window.messages.empty());
      }
      EXPECT_FALSE(window.progressShown);
      EXPECT_TRUE(window.buttonsEnabled);
      EXPECT_TRUE(window.led);
      EXPECT_EQ(obj.PendingRow, -1);
    }
  }
}

TEST_F(CompareWriteVerifyTest, WithoutTheOptionNothingIsReadBack) {
  Connect();
  LoadDevice();
  SetValue(12, Bytes({1, 2}));
  Select(12);
  // VerifyAfterWrite is not set here, so the write is followed by no read request at all.
  ops.PKiirClick(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results[0], TOpResult::orDone);
  EXPECT_TRUE(Requests("CSYRE").empty());
  EXPECT_FALSE(ops.LastVerify().Ran);
}

TEST(ReadBackCompare, RunsOfDifferingWrittenBytesAndTheLaterWriteWins) {
  // The second range overwrites byte 12, so 9 is expected there rather than 3.
  const std::vector<TWrittenRange> written = {{10, Bytes({1, 2, 3, 4})}, {12, Bytes({9})}};
  int compared = 0;
  // Read 8..15: bytes 8, 9, 14, 15 were not written and are not compared.
  const auto m = CompareReadBack(written, 8, Bytes({0, 0, 1, 7, 9, 0, 5, 5}), &compared);
  // Only bytes 10 to 13 were both written and read, so 4 are compared.
  EXPECT_EQ(compared, 4);
  ASSERT_EQ(m.size(), 2u);
  // Byte 11 reads 7 against 2 and byte 13 reads 0 against 4; byte 12 matches 9 and splits them
  // into two mismatches.
  EXPECT_EQ(m[0].Address, 11);
  EXPECT_EQ(m[0].Written, Bytes({2}));
  EXPECT_EQ(m[0].ReadBack, Bytes({7}));
  EXPECT_EQ(m[1].Address, 13);
  EXPECT_EQ(m[1].Written, Bytes({4}));
  EXPECT_EQ(m[1].ReadBack, Bytes({0}));
  // A read of bytes 0 to 2 covers nothing written and finds no mismatch.
  EXPECT_TRUE(CompareReadBack(written, 0, Bytes({0, 0, 0})).empty());
}

}  // namespace
}  // namespace devops_test
