// Each operation runs to its end with the options it was started with: the caller's options
// changing meanwhile, and starts refused while it runs, do not reach it.

#include "DeviceOpsFixture.h"
#include "deviceops/ReadBack.h"
#include "deviceops/SelectiveWrite.h"
#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"

namespace devops_test {
namespace {

class StartOptionsTest : public DeviceOpsTest {
 protected:
  StartOptionsTest() {
    AddRows({{0, 8, "tömb", "Gépcím"}, {12, 2, "word", "Idő"}, {30, 3, "tömb", "Határok"}});
    ops.OnFinished = [this](TOpResult r) { results.push_back(r); };
    transfer.OnFinished = [this](TOpResult r) { results.push_back(r); };
    selective.OnFinished = [this](TOpResult r) { results.push_back(r); };
  }

  // The options an operation starts with: 16-byte segments, the device addresses
  // preserved, every write read back and ended on the device's answer, answers waited for
  // long enough for a device that answers late.
  static TDeviceOpOptions Started() {
    TDeviceOpOptions o;
    o.Settings.ArmEeprom = false;
    o.Settings.PreserveAddress = true;
    o.Settings.VerifyAfterWrite = true;
    o.Timeouts = {kLongWaitMs, kLongWaitMs, 2};
    o.LongTimeouts = true;
    return o;
  }
  // What they become while it runs: each of them otherwise, and timeouts a late answer misses.
  static TDeviceOpOptions Changed() {
    TDeviceOpOptions o;
    o.Settings.ArmEeprom = true;
    o.Settings.SegmentSize = 4;
    o.Settings.PreserveAddress = false;
    o.Settings.VerifyAfterWrite = false;
    o.Timeouts = {100, 100, 1};
    o.LongTimeouts = false;
    return o;
  }
  static constexpr int kLongWaitMs = 3000;
  static constexpr uint32_t kLateMs = 500;
  void SetValue(int cim, const std::string& bytes) { model.ParamGrid.SetCell(colAktualis_ertek, RowAt(cim), bytes); }

  TSingleParamOps ops{obj, model};
  TTableTransfer transfer{obj, model, vt};
  TSelectiveWrite selective{obj, model, ops, vt};
  std::vector<TOpResult> results;
};

TEST_F(StartOptionsTest, WholeWriteKeepsItsOptionsToItsEnd) {
  Connect();
  options = Started();
  transfer.PTablaKiirClick(options);
  // The caller's options change, and it presses again at every segment.
  options = Changed();
  window.OnLabel = [this](const std::string&) { transfer.PTablaKiirClick(options); };
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orDone});
  EXPECT_TRUE(window.questions.empty());  // the 1 kbyte option was off at the start
  const auto writes = Requests("CSYWE");
  ASSERT_EQ(writes.size(), 64u);
  EXPECT_EQ(writes[0].Address(), 8);
  EXPECT_EQ(writes[0].Size(), 8);
  for (size_t k = 1; k < writes.size(); ++k) {
    EXPECT_EQ(writes[k].Address(), static_cast<int>(16 * k)) << k;
    EXPECT_EQ(writes[k].Size(), 16) << k;
  }
  EXPECT_EQ(Requests("CSYRE").size(), 64u);
  EXPECT_TRUE(transfer.LastVerify().Passed());
  EXPECT_EQ(transfer.SegmentSize(), 16);
  EXPECT_TRUE(window.messages.empty()) << window.messages[0];
}

// The device answers too late for the changed timeouts. A press refused because the write is
// pending leaves the write's options alone.
TEST_F(StartOptionsTest, SingleWriteKeepsItsOptionsThroughRefusedPresses) {
  Connect();
  device.faults.lateAnswerMs = kLateMs;
  SetValue(12, Bytes({1, 2}));
  Select(12);
  ops.PKiirClick(Started());
  ops.PKiirClick(Changed());
  ops.PBeolvasClick(Changed());
  ASSERT_TRUE(RunUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results, (std::vector<TOpResult>{TOpResult::orRefused, TOpResult::orRefused, TOpResult::orDone}));
  EXPECT_EQ(Requests("CSYWE").size(), 1u);
  ASSERT_EQ(Requests("CSYRE").size(), 1u);
  EXPECT_EQ(Requests("CSYRE")[0].Address(), 12);
  EXPECT_TRUE(ops.LastVerify().Passed());
  EXPECT_EQ(window.messages, (std::vector<std::string>{"Még függőben van az előző írási művelet.",
                                                       "Még függőben van az előző lekérdezés."}));
}

// The comparison's read, the choice of rows, every parameter's write and the read-back all
// run with the options of the start.
TEST_F(StartOptionsTest, SelectiveWriteKeepsItsOptionsFromTheReadToTheReadBack) {
  Connect();
  for (int i = 0; i < TEepromImage::kSize; ++i) model.Image.Bytes[i] = static_cast<unsigned char>(device.Image()[i]);
  model.ImageToGrid();
  SetValue(0, Bytes({9, 9, 9, 9, 9, 9, 9, 9}));
  SetValue(12, Bytes({1, 2}));
  options = Started();
  selective.StartAgainstDevice(options);
  options = Changed();
  window.OnLabel = [this](const std::string&) { selective.StartAgainstDevice(options); };
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orDone});
  EXPECT_EQ(WrittenAddresses(), std::vector<int>{12});
  ASSERT_EQ(selective.LeftOut().size(), 1u);
  EXPECT_EQ(selective.LeftOut()[0].Cim, 0);
  const auto reads = Requests("CSYRE");
  ASSERT_EQ(reads.size(), 17u);  // the 16 segments of the comparison, then the read-back
  EXPECT_EQ(reads[0].Size(), 16);
  EXPECT_EQ(reads[16].Address(), 12);
  EXPECT_TRUE(selective.LastVerify().Passed());
  EXPECT_TRUE(window.messages.empty()) << window.messages[0];
}

}  // namespace
}  // namespace devops_test
