/*
 * Checks the device command buttons and the set-defaults action against the simulated device in
 * virtual time. Each test connects through the fixture and passes identification. It then presses
 * handlers and runs virtual time until the engine's queue is empty. Finally it checks the requests
 * the device recorded, the scripted window's state and the device's counters.
 */
#include "deviceops/DeviceCommands.h"

#include "DeviceOpsFixture.h"
#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"

namespace devops_test {
namespace {

using DeviceCommandsTest = DeviceOpsTest;

// Each handler reads the address box at the moment it is pressed. A blank or non-numeric box sends
// to 255, spaces around a number are ignored, and the payload is the bare command text.
TEST_F(DeviceCommandsTest, CommandsGoBareToTheAddressInTheBox) {
  struct Case {
    void (*click)(TobjCont&);
    const char* text;
    const char* address;
    uint32_t dest;
  } cases[] = {{CSYSIKuldeseClick, "CSYSI", "1", 1},
               {UjraButtClick, "CSYRS", "", 255},
               {ParamUjraButtClick, "CSYRP", " 1 ", 1},
               {UjraButtClick, "CSYRS", "abc", 255}};
  Connect();
  PassIdentification();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + std::string(" to '") + c.address + "'");
    // Cleared for each case, so that a size of exactly one shows that this press sent a single
    // frame.
    requests.clear();
    // Reset so that a lit LED afterwards can come only from this command's acknowledgement.
    window.led = false;
    window.address = c.address;
    c.click(obj);
    EXPECT_FALSE(window.progressShown);
    ASSERT_TRUE(RunUntil([&] { return obj.Comms().QueueCount() == 0; }, 5000));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, c.text);
    EXPECT_EQ(requests[0].dest, c.dest);
    // The device acknowledged: the engine reports it and the LED lights.
    EXPECT_TRUE(window.led);
  }
  // Two cases press UjraButtClick and one presses ParamUjraButtClick, giving two restarts and one
  // parameter reload on the simulated device.
  EXPECT_EQ(device.Stats().restarts, 2u);
  EXPECT_EQ(device.Stats().parameterReloads, 1u);
}

// The box is read at each press: a negative number there sends nothing, says why and ends
// the operation, leaving the buttons usable.
TEST_F(DeviceCommandsTest, ANegativeAddressInTheBoxSendsNothingAndSaysWhy) {
  AddRows({{0, 1, "byte", "Cím"}, {20, 2, "word", "Zóna"}});
  TSingleParamOps ops{obj, model};
  std::vector<TOpResult> results;
  ops.OnFinished = [&](TOpResult r) { results.push_back(r); };
  Connect();
  PassIdentification();
  requests.clear();
  window.address = "-5";
  model.ParamGrid.SelectCell(colBeallitott_ertek, 1);
  ops.PBeolvasClick(options);
  ops.PKiirClick(options);
  for (void (*click)(TobjCont&) : {CSYSIKuldeseClick, UjraButtClick, ParamUjraButtClick}) click(obj);
  // Five seconds of virtual time give any queued frame the chance to go out, so an empty request
  // list means nothing was queued.
  vt.Advance(5000);
  EXPECT_TRUE(requests.empty());
  const std::string why =
      "A ZEB-cím (\"-5\") nem használható: a készülék címe 0 és 4294967295 közötti egész szám. Semmi sem ment ki.";
  // Two operations and three commands each refuse the address, hence five identical messages, two
  // failed results, no pending row and no restart.
  EXPECT_EQ(window.messages, std::vector<std::string>(5, why));
  EXPECT_EQ(results, (std::vector<TOpResult>{TOpResult::orFailed, TOpResult::orFailed}));
  EXPECT_EQ(obj.PendingRow, -1);
  EXPECT_FALSE(window.progressShown);
  EXPECT_TRUE(window.buttonsEnabled);
  EXPECT_EQ(device.Stats().restarts, 0u);
}

TEST_F(DeviceCommandsTest, FailedCommandIsNotReported) {
  Connect();
  PassIdentification();
  window.led = false;
  // With no acknowledgement and no answer before try 1000, the command fails for the whole run.
  // The test expects the LED to stay off and no message to be shown.
  device.faults.noAck = true;
  device.faults.answerFromTry = 1000;
  UjraButtClick(obj);
  ASSERT_TRUE(RunUntil([&] { return obj.Comms().QueueCount() == 0; }, 5000));
  EXPECT_FALSE(window.led);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(DeviceCommandsTest, DefaultsBecomeCurrentValuesAndAreWrittenAsZeroBytesWhenEmpty) {
  AddRows({{0, 2, "word", "A"}, {16, 3, "tömb", "B"}, {40, 1, "byte", "C"}});
  model.ParamGrid.SetCell(colAlapertek, RowAt(0), Bytes({0x34, 0x12}));
  model.ParamGrid.SetCell(colAktualis_ertek, RowAt(16), Bytes({9, 9, 9}));
  model.ParamGrid.SetCell(colAlapertek, RowAt(40), "\x07");
  // Rows 0 and 40 take their defaults. Row 16 has no default, so its current value becomes empty
  // even though it held 9 9 9.
  buttSetDefaultForAllClick(model.ParamGrid);
  EXPECT_EQ(Current(0), Bytes({0x34, 0x12}));
  EXPECT_EQ(Current(16), "");
  EXPECT_EQ(Current(40), "\x07");
  EXPECT_EQ(model.Image.Read(0, 2), std::string(2, '\0'));  // the image waits for the next write
  EXPECT_TRUE(requests.empty());

  Connect();
  // With PreserveAddress off, the row at address 0 is written as well, so its bytes can be checked
  // on the device.
  options.Settings.ArmEeprom = false;
  options.Settings.PreserveAddress = false;
  TTableTransfer transfer(obj, model, vt);
  bool done = false;
  transfer.OnFinished = [&](TOpResult) { done = true; };
  // Filling the device with 0xFF makes the three zero bytes written for the empty row at 16
  // distinguishable from untouched memory.
  for (size_t i = 0; i < device.Image().size(); ++i) device.Image()[i] = '\xFF';
  transfer.PTablaKiirClick(options);
  ASSERT_TRUE(RunUntil([&] { return done; }, 60000));
  EXPECT_EQ(DeviceBytes(0, 2), Bytes({0x34, 0x12}));
  EXPECT_EQ(DeviceBytes(16, 3), std::string(3, '\0'));
  EXPECT_EQ(DeviceBytes(40, 1), "\x07");
}

}  // namespace
}  // namespace devops_test
