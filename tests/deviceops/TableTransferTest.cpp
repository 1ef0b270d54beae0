/*
 * Tests the whole-table read and write handlers against the simulated device. Each test starts a
 * transfer with the fixture's options, runs virtual time until OnFinished reports, and compares
 * the segment requests, the device image, the model image and the decoded grid cells. The window's
 * OnLabel hook sees each segment's label as it is shown, and tests use it to raise the abort flag
 * at a chosen segment. The cases cover segment layout under ArmEeprom and PreserveAddress, pacing,
 * abort, a wrong-length answer, silence, an invalid segment size, a cancelled confirmation and
 * address preservation with small segments.
 */
#include "deviceops/TableTransfer.h"

#include "DeviceOpsFixture.h"

namespace devops_test {
namespace {

class TableTransferTest : public DeviceOpsTest {
 protected:
  TableTransferTest() {
    // Rows at 0, 8, 100 and 4000. The 96-byte row at 4000 lies only in the last 128-byte segment,
    // so a transfer stopped early leaves it as it was.
    AddRows({{0, 8, "tömb", "Gépcím"}, {8, 2, "word", "Idő"}, {100, 4, "longword", "Számláló"},
             {4000, 96, "tömb", "Vég"}});
    transfer.OnFinished = [this](TOpResult r) { results.push_back(r); };
  }
  bool Finished() const { return !results.empty(); }
  // An image the grid's rows do not cover everywhere, so that the write shows which bytes
  // come from where.
  void FillImage() {
    // 251 is not a multiple of 16 or 128, so the pattern differs from segment to segment. A
    // segment written at the wrong offset therefore fails the comparisons.
    for (int i = 0; i < TEepromImage::kSize; ++i) model.Image.Bytes[i] = static_cast<unsigned char>(i % 251);
  }

  TTableTransfer transfer{obj, model, vt};
  std::vector<TOpResult> results;
};

// count, firstAddress and firstSize describe the whole sequence and its first segment. stride is
// both the start distance and the size of every later segment.
struct TSequenceCase {
  bool arm;
  bool preserve;
  bool write;
  int count;
  int firstAddress;
  int firstSize;
  int stride;
};

// The requests of a whole transfer: how many, where each begins and how much it carries.
TEST_F(TableTransferTest, RequestSequences) {
  // Traced: an armed, address-preserving write starts at 10 with 118 bytes, then continues at 128,
  // 256 and onward in 128-byte segments, 32 in all. Unarmed, the write runs 64 segments of 16 and
  // preserve skips 8 bytes. Reads start at 0 whatever preserve says.
  const TSequenceCase cases[] = {
      {false, false, false, 16, 0, 16, 16}, {true, true, false, 32, 0, 128, 128},
      {false, false, true, 64, 0, 16, 16},  {false, true, true, 64, 8, 8, 16},
      {true, false, true, 32, 0, 128, 128}, {true, true, true, 32, 10, 118, 128},
  };
  Connect();
  FillImage();
  const std::string before = device.Image();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "arm " << c.arm << " preserve " << c.preserve << " write " << c.write);
    options.Settings.ArmEeprom = c.arm;
    options.Settings.PreserveAddress = c.preserve;
    // The device image is restored for each case, so the ranges a write must not touch can be
    // compared with before.
    device.Image() = before;
    requests.clear();
    results.clear();
    window.questions.clear();
    const std::string command = c.write ? "CSYWE" : "CSYRE";
    if (c.write)
      transfer.PTablaKiirClick(options);
    else
      transfer.PTablaBeolvasClick(options);
    EXPECT_EQ(window.progressMode, TProgressMode::pmModal);
    EXPECT_TRUE(window.abortButtonVisible);
    ASSERT_TRUE(RunUntil([&] { return Finished(); }, 60000));
    EXPECT_EQ(results[0], TOpResult::orDone);
    // The confirmation question is asked only for an armed write.
    EXPECT_EQ(window.questions.size(), c.write && c.arm ? 1u : 0u);
    const auto sent = Requests(command);
    ASSERT_EQ(static_cast<int>(sent.size()), c.count);
    EXPECT_EQ(transfer.SegmentCount, c.count);
    const int segment = c.stride;
    for (int k = 0; k < c.count; ++k) {
      // Segment k, for k of 1 or more, starts at k*stride and carries stride bytes.
      const int address = k == 0 ? c.firstAddress : k * c.stride;
      const int size = k == 0 ? c.firstSize : segment;
      EXPECT_EQ(sent[k].Address(), address) << k;
      EXPECT_EQ(sent[k].Size(), size) << k;
      if (c.write) {
        EXPECT_EQ(sent[k].Data(), model.Image.Read(address, size)) << k;
      } else {
        // A read request is only the command and three bytes, the address low and high and the
        // size, with no data.
        EXPECT_EQ(sent[k].payload.size(), 8u);
      }
    }
    if (c.write) {
      // A write leaves the preserved leading bytes and everything past the last segment's end
      // (count*stride) as they were, and puts the model image in between.
      const int preserved = c.preserve ? c.firstAddress : 0;
      const int end = c.count * c.stride;
      EXPECT_EQ(DeviceBytes(0, preserved), before.substr(0, preserved));
      EXPECT_EQ(DeviceBytes(preserved, end - preserved), model.Image.Read(preserved, end - preserved));
      EXPECT_EQ(DeviceBytes(end, 4097 - end), before.substr(end));
    } else {
      // A read copies count*segment bytes into the model image and decodes the grid, so the row at
      // 100 shows the device's bytes.
      EXPECT_EQ(model.Image.Read(0, c.count * segment), DeviceBytes(0, c.count * segment));
      EXPECT_EQ(Current(100), DeviceBytes(100, 4));
    }
    // The last label names the final segment, for example "32. szegmens kiírása...".
    EXPECT_EQ(window.labels.back(), std::to_string(c.count) + (c.write ? ". szegmens kiírása..." : ". szegmens lekérdezése..."));
    EXPECT_FALSE(window.progressShown);
    EXPECT_FALSE(transfer.Szegmenskero().IsActive());
    EXPECT_FALSE(transfer.Szegmensiro().IsActive());
    EXPECT_TRUE(window.messages.empty());
  }
}

// Each segment's request goes out one pacing interval after the previous answer.
TEST_F(TableTransferTest, SegmentsArePacedByTheirTimers) {
  Connect();
  // The panel's "CSYSI" one second after opening would hold one segment up.
  PassIdentification();
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write);
    requests.clear();
    results.clear();
    options.Settings.ArmEeprom = false;
    options.LongTimeouts = true;  // a write ends on its answer
    const uint64_t start = vt.ElapsedMs();
    write ? transfer.PTablaKiirClick(options) : transfer.PTablaBeolvasClick(options);
    ASSERT_TRUE(RunUntil([&] { return Finished(); }, 60000));
    const auto sent = Requests(write ? "CSYWE" : "CSYRE");
    const uint64_t pace = write ? TTableTransfer::kWritePaceMs : TTableTransfer::kReadPaceMs;
    ASSERT_FALSE(sent.empty());
    // The first request waits one pace after the start; later ones follow the previous request by
    // between pace and pace + 20 ms.
    EXPECT_GE(sent[0].at - start, pace);
    for (size_t k = 1; k < sent.size(); ++k) {
      EXPECT_GE(sent[k].at - sent[k - 1].at, pace) << k;
      EXPECT_LE(sent[k].at - sent[k - 1].at, pace + 20) << k;
    }
  }
}

TEST_F(TableTransferTest, AbortDuringSegmentFiveStoresItAndStopsThere) {
  Connect();
  options.Settings.ArmEeprom = true;
  // Aborting on segment 5's label still lets its request go out and its answer be stored: five
  // requests, and 5*128 bytes match the device.
  window.OnLabel = [this](const std::string& label) {
    if (label == "5. szegmens lekérdezése...") window.abort = true;
  };
  // 0xEE marks every byte the aborted read did not replace.
  model.Image.Bytes.fill(0xEE);
  transfer.PTablaBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results[0], TOpResult::orAborted);
  EXPECT_EQ(Requests("CSYRE").size(), 5u);
  EXPECT_EQ(model.Image.Read(0, 5 * 128), DeviceBytes(0, 5 * 128));
  EXPECT_EQ(model.Image.Read(5 * 128, 10), std::string(10, '\xEE'));
  // The partly filled image is decoded: rows in segments 1 to 5 from the device, the rest
  // from the earlier image.
  EXPECT_EQ(Current(100), DeviceBytes(100, 4));
  EXPECT_EQ(Current(4000), std::string(96, '\xEE'));
  EXPECT_FALSE(window.progressShown);
  EXPECT_FALSE(transfer.Szegmenskero().IsActive());
  // Two more seconds bring no request, so no segment timer is left running.
  vt.Advance(2000);
  EXPECT_EQ(Requests("CSYRE").size(), 5u);
}

TEST_F(TableTransferTest, SegmentOfTheWrongLengthEndsTheReadWithoutDecoding) {
  Connect();
  answerInstead = [](const TDeviceRequest& r) -> std::optional<std::string> {
    // Only the second segment, at 128, gets 127 bytes instead of 128. The first segment is already
    // stored, but the grid is never decoded, so Current(0) stays zero.
    if (r.Command() != "CSYRE" || r.Address() != 128) return std::nullopt;
    return "ASYRE" + std::string(127, 'x');
  };
  transfer.PTablaBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }));
  EXPECT_EQ(results[0], TOpResult::orFailed);
  EXPECT_EQ(window.messages, std::vector<std::string>{"Hiba történt: 128 helyett 127 karakter érkezett válaszul!"});
  EXPECT_EQ(model.Image.Read(0, 128), DeviceBytes(0, 128));
  EXPECT_EQ(model.Image.Read(128, 128), std::string(128, '\0'));
  EXPECT_EQ(Current(0), std::string(8, '\0'));
  EXPECT_FALSE(window.progressShown);
  vt.Advance(2000);
  EXPECT_EQ(Requests("CSYRE").size(), 2u);
  EXPECT_FALSE(transfer.Szegmenskero().IsActive());
}

TEST_F(TableTransferTest, NoAnswerEndsTheWriteWithTheSegmentsWrittenSoFar) {
  Connect();
  FillImage();
  options.LongTimeouts = true;
  answerInstead = [this](const TDeviceRequest& r) -> std::optional<std::string> {
    // From the write at 384, the fourth 128-byte segment, the device stops answering. Segments one
    // to three (bytes 10 to 383) are on the device and the fourth is not.
    if (r.Command() == "CSYWE" && r.Address() == 3 * 128) device.faults.answerFromTry = 1000, device.faults.noAck = true;
    return std::nullopt;
  };
  const std::string before = device.Image();
  transfer.PTablaKiirClick(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }, 60000));
  EXPECT_EQ(results[0], TOpResult::orFailed);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].rfind("A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: ", 0), 0u);
  EXPECT_EQ(DeviceBytes(10, 3 * 128 - 10), model.Image.Read(10, 3 * 128 - 10));
  EXPECT_EQ(DeviceBytes(3 * 128, 128), before.substr(3 * 128, 128));
  EXPECT_FALSE(window.progressShown);
  EXPECT_FALSE(transfer.Szegmensiro().IsActive());
}

TEST_F(TableTransferTest, SegmentSizeOutsideItsRangeIsRefused) {
  Connect();
  struct Case {
    bool arm;
    int size;
    bool refused;
  } cases[] = {{true, 0, true}, {true, 129, true}, {true, 300, true}, {true, -1, true}, {false, 300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    options.Settings.ArmEeprom = c.arm;
    options.Settings.SegmentSize = c.size;
    for (const bool write : {false, true}) {
      results.clear();
      window.messages.clear();
      requests.clear();
      window.buttonsEnabled = true;
      // A transfer that does start ends at its first tick.
      window.OnLabel = [this](const std::string&) { window.abort = true; };
      write ? transfer.PTablaKiirClick(options) : transfer.PTablaBeolvasClick(options);
      ASSERT_TRUE(RunUntil([&] { return Finished(); }));
      if (c.refused) {
        EXPECT_EQ(results[0], TOpResult::orRefused);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0], "Hiba: A SEGMENT_SIZE beállítás értéke (" + std::to_string(c.size) +
                                          ") érvénytelen: 1 és 128 közé kell esnie. A teljes tábla átvitele nem "
                                          "indul el.");
        // A refusal leaves the buttons enabled and the transfer not running.
        EXPECT_TRUE(window.buttonsEnabled);
        EXPECT_FALSE(transfer.Running());
      } else {
        EXPECT_EQ(results[0], TOpResult::orAborted);
        EXPECT_TRUE(window.messages.empty());
      }
      EXPECT_TRUE(Requests("CSYRE").empty());
      EXPECT_TRUE(Requests("CSYWE").empty());
    }
  }
}

TEST_F(TableTransferTest, CancelledConfirmationChangesNothing) {
  Connect();
  // Declining the question refuses the write before the grid's bytes reach the model image, so
  // address 8 stays zero there.
  window.answerYes = false;
  model.ParamGrid.SetCell(colAktualis_ertek, RowAt(8), Bytes({1, 2}));
  transfer.PTablaKiirClick(options);
  EXPECT_EQ(window.questions,
            std::vector<std::string>{"Figyelem! 1 kbyte-os EEPROM-méretet állítottál be. Biztos folytatod a kiírást?"});
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orRefused});
  vt.Advance(1000);
  EXPECT_TRUE(Requests("CSYWE").empty());
  EXPECT_EQ(model.Image.Read(8, 2), std::string(2, '\0'));
  EXPECT_FALSE(window.progressShown);
}

// A segment smaller than the device's address bytes must not let later segments write them.
TEST_F(TableTransferTest, SmallSegmentsStillPreserveTheAddressBytes) {
  Connect();
  FillImage();
  // Segments of 4 under the default address preservation. Segments 1 and 2 (bytes 0 to 7) are
  // skipped, segment 3 is trimmed to bytes 10 and 11, and the abort at label 6 leaves four writes
  // covering 10 to 23.
  options.Settings.SegmentSize = 4;
  options.LongTimeouts = true;
  window.OnLabel = [this](const std::string& label) {
    if (label == "6. szegmens kiírása...") window.abort = true;
  };
  const std::string before = device.Image();
  transfer.PTablaKiirClick(options);
  ASSERT_TRUE(RunUntil([&] { return Finished(); }, 60000));
  EXPECT_EQ(results[0], TOpResult::orAborted);
  const auto sent = Requests("CSYWE");
  ASSERT_EQ(sent.size(), 4u);  // segments 3 to 6; 1 and 2 lie inside the address bytes
  EXPECT_EQ(sent[0].Address(), 10);
  EXPECT_EQ(sent[0].Size(), 2);
  EXPECT_EQ(sent[1].Address(), 12);
  EXPECT_EQ(DeviceBytes(0, 10), before.substr(0, 10));
  EXPECT_EQ(DeviceBytes(10, 14), model.Image.Read(10, 14));
}

}  // namespace
}  // namespace devops_test
