/*
 * Tests the connection panel against the fixture's engine, window, virtual clock and simulated
 * device. Opening the port turns the four edits into the engine's link settings, starts the
 * timCommTry timer and switches the button caption. When the timer fires, one "CSYSI"
 * identification is sent. A second ledPortChangeUser or BontasClick closes the port. Further cases
 * cover address checks, how typing in an edit drops the list selection and closes the port, the
 * plus and minus buttons, and server mode, where a TZEBTCPServer accepts the device and a
 * parameter read goes through it.
 */
#include "deviceops/ConnectionPanel.h"

#include "DeviceOpsFixture.h"
#include "deviceops/SingleParam.h"
#include "platform/MemoryListener.h"
#include "server/ZEBTCPServer.h"

namespace devops_test {
namespace {

using ConnectionPanelTest = DeviceOpsTest;

// The cases trace the parsing. A numeric port gives that port. A non-numeric port such as
// "/dev/ttyUSB0" becomes the serial device, and the port falls back to 1001. An address that is
// not a number becomes 255, and an unusable or empty baud becomes 115200. LongTimeouts gives a
// 10000 line timeout and turns off the packet ID check.
TEST_F(ConnectionPanelTest, OpeningConfiguresTheEngineFromTheEdits) {
  struct Case {
    std::string host, port, address, baud;
    bool longTimeouts;
    int enginePort;
    std::string serialDevice;
    int engineBaud;
    uint32_t engineAddress;
  } cases[] = {
      {"10.0.0.5", "5000", "7", "9600", false, 5000, "", 9600, 7},
      {"", "3", "1000", "115200", true, 3, "", 115200, 1000},
      {"", "/dev/ttyUSB0", "x", "fast", false, 1001, "/dev/ttyUSB0", 115200, 255},
      {"h", "", "", "", false, 1001, "", 115200, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    panel.SetField(TPanelField::pfHost, c.host);
    panel.SetField(TPanelField::pfPort, c.port);
    panel.SetField(TPanelField::pfAddress, c.address);
    panel.SetField(TPanelField::pfBaud, c.baud);
    panel.LongTimeouts = c.longTimeouts;
    panel.ledPortChangeUser();
    const TZEBComms& e = obj.Comms();
    EXPECT_TRUE(e.Active());
    EXPECT_EQ(e.Link.Host, c.host);
    EXPECT_EQ(e.Link.Port, c.enginePort);
    EXPECT_EQ(e.Link.SerialDevice, c.serialDevice);
    EXPECT_EQ(e.Link.Baud, c.engineBaud);
    EXPECT_EQ(e.Link.ZEBAddress, c.engineAddress);
    EXPECT_EQ(e.Timing.LineTimeout, c.longTimeouts ? 10000u : 0u);
    EXPECT_EQ(e.Requests.NoPckIDCheck, c.longTimeouts);
    EXPECT_FALSE(e.Link.WsServerMode);
    EXPECT_EQ(panel.ButtonCaption(), Hu("A port bezárása"));
    EXPECT_TRUE(panel.timCommTry().IsActive());
    // The same handler closes an open port, so each case ends closed and the next one starts from
    // the same state.
    panel.ledPortChangeUser();
    EXPECT_FALSE(e.Active());
    EXPECT_EQ(panel.ButtonCaption(), Hu("A port megnyitása"));
  }
}

// A whole number that is no address (a negative one above all, once read as the broadcast
// 255) opens nothing, so that nothing goes out; the message says why.
TEST_F(ConnectionPanelTest, ANumberOutsideTheAddressRangeOpensNothingAndSaysWhy) {
  // Covers a plain negative, a padded one with a leading zero, 4294967296 (one past 4294967295),
  // and a number too long for any built-in integer type.
  for (const std::string address : {"-5", "-1", " -0300 ", "4294967296", "123456789012345678901234567890"}) {
    SCOPED_TRACE(address);
    window.messages.clear();
    panel.SetField(TPanelField::pfHost, "device");
    panel.SetField(TPanelField::pfPort, "1001");
    panel.SetField(TPanelField::pfAddress, address);
    panel.ledPortChangeUser();
    EXPECT_EQ(window.messages, std::vector<std::string>{"A ZEB-cím (\"" + address +
                                                        "\") nem használható: a készülék címe 0 és 4294967295 "
                                                        "közötti egész szám. Semmi sem ment ki."});
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_FALSE(obj.Comms().Active());
    EXPECT_EQ(panel.ButtonCaption(), Hu("A port megnyitása"));
    // Waiting two identification periods shows that no port was created and no timer is left to
    // send a request.
    vt.Advance(2 * TConnectionPanel::kCommTryMs);
    EXPECT_EQ(port, nullptr);
    EXPECT_TRUE(requests.empty());
  }
  // The edge of the range opens.
  panel.SetField(TPanelField::pfAddress, "4294967295");
  panel.ledPortChangeUser();
  EXPECT_TRUE(panel.IsOpen());
  EXPECT_EQ(obj.Comms().Link.ZEBAddress, 4294967295u);
}

// At kCommTryMs - 1 nothing has been sent yet. The next step fires the timer, which sends exactly
// one CSYSI and stops itself; the answer lights the LED and enables the buttons. 5000 more ms
// bring no second request.
TEST_F(ConnectionPanelTest, IdentificationOneSecondAfterOpeningLightsTheLed) {
  Connect();
  // The TCP link's own connection lights it already; the answer to "CSYSI" must do so too.
  window.led = false;
  EXPECT_TRUE(requests.empty());
  vt.Advance(TConnectionPanel::kCommTryMs - 1);
  EXPECT_TRUE(requests.empty());
  ASSERT_TRUE(RunUntil([&] { return window.led; }, 500));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].payload, "CSYSI");
  EXPECT_TRUE(window.buttonsEnabled);
  EXPECT_FALSE(panel.timCommTry().IsActive());
  vt.Advance(5000);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ConnectionPanelTest, ClosingDarkensTheLedAndDisablesTheButtons) {
  Connect();
  ASSERT_TRUE(window.led);
  panel.BontasClick();
  EXPECT_FALSE(obj.Comms().Active());
  EXPECT_FALSE(window.led);
  EXPECT_FALSE(window.buttonsEnabled);
  EXPECT_FALSE(panel.IsOpen());
}

// The loop runs once per edit. Each round reselects entry 1, opens the port, then appends "1" to
// one edit. Writing an edit's own text back is no change, but any real change clears the selection
// and closes the open port.
TEST_F(ConnectionPanelTest, SelectionKeptWhenFilledAndClearedByATypedCharacter) {
  panel.List().Add({"dev-a", "5000", "3", "9600"});
  panel.List().Add({"dev-b", "5001", "4", "9600"});
  for (const TPanelField typed : {TPanelField::pfHost, TPanelField::pfAddress, TPanelField::pfPort, TPanelField::pfBaud}) {
    SCOPED_TRACE(static_cast<int>(typed));
    panel.comlistSelect(1);
    EXPECT_EQ(panel.List().Selected(), 1);
    EXPECT_EQ(panel.Field(TPanelField::pfHost), "dev-b");
    EXPECT_EQ(panel.Field(TPanelField::pfPort), "5001");
    EXPECT_EQ(panel.Field(TPanelField::pfAddress), "4");
    EXPECT_EQ(panel.Field(TPanelField::pfBaud), "9600");
    // The window writes the same texts into its edits: the selection stays.
    for (const TPanelField f : {TPanelField::pfHost, TPanelField::pfAddress, TPanelField::pfPort, TPanelField::pfBaud})
      panel.SetField(f, panel.Field(f));
    EXPECT_EQ(panel.List().Selected(), 1);
    panel.KapcsolodasClick();
    ASSERT_TRUE(panel.IsOpen());
    panel.SetField(typed, panel.Field(typed) + "1");
    EXPECT_EQ(panel.List().Selected(), -1);
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_FALSE(obj.Comms().Active());
  }
}

// PluszClick adds the edits as they stand: empty host, port 1, address 1, baud 115200. MinuszClick
// removes only a selected entry. The delete button follows whether the list has entries.
TEST_F(ConnectionPanelTest, PlusAndMinusKeepTheDeleteButtonInStep) {
  EXPECT_FALSE(panel.MinuszEnabled());
  panel.PluszClick();
  EXPECT_TRUE(panel.MinuszEnabled());
  EXPECT_EQ(panel.List().Item(0), (Tcomrec{"", "1", "1", "115200"}));
  panel.MinuszClick();  // nothing selected
  EXPECT_EQ(panel.List().Count(), 1);
  panel.comlistSelect(0);
  panel.MinuszClick();
  EXPECT_EQ(panel.List().Count(), 0);
  EXPECT_FALSE(panel.MinuszEnabled());
}

// Server mode: the device connects to the panel's server and the read goes through it.
TEST_F(ConnectionPanelTest, ServerModeBindsTheDeviceAndReads) {
  auto owned = std::make_unique<MemoryListener>(vt);
  // The server takes ownership of the listener, so a reference is kept before the move; the device
  // later connects through it.
  MemoryListener& listener = *owned;
  TZEBTCPServer server(std::move(owned), vt);
  server.SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
  TConnectionPanel serverPanel(obj, &server, vt);
  // Server mode disables the host edit, and the port edit becomes the server's listening port,
  // here 1500.
  serverPanel.chbZEBServerClick(true);
  EXPECT_FALSE(serverPanel.HostEnabled());
  serverPanel.SetField(TPanelField::pfPort, "1500");
  serverPanel.SetField(TPanelField::pfAddress, "1");
  serverPanel.KapcsolodasClick();
  EXPECT_TRUE(obj.Comms().Link.WsServerMode);
  EXPECT_EQ(server.Port(), 1500);
  ASSERT_TRUE(server.Active());

  // The simulated device joins through the in-memory listener. The two lambdas relay bytes both
  // ways between peer and device, and Advance(0) lets the pending accept run.
  auto peer = listener.Connect("10.1.1.1", 40000);
  ASSERT_TRUE(peer);
  peer->OnReceive = [this](const std::string& b) { device.Receive(b); };
  device.OnSend = [&peer](const std::string& b) { peer->Send(b); };
  vt.Advance(0);
  device.SendIdentification();
  ASSERT_TRUE(RunUntil([&] { return obj.Comms().Connected(); }, 1000));
  EXPECT_TRUE(window.led);

  // One 4-byte longword at address 16; the read must put the device's bytes 16..19 into the
  // current-value column.
  AddRows({{16, 4, "longword", "Számláló"}});
  model.ParamGrid.SelectCell(colAktualis_ertek, 0);
  TSingleParamOps ops(obj, model);
  bool done = false;
  ops.OnFinished = [&](TOpResult r) { done = r == TOpResult::orDone; };
  ops.PBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return done; }, 2000));
  EXPECT_EQ(model.ParamGrid.Cell(colAktualis_ertek, 0), DeviceBytes(16, 4));

  // Closing leaves the server listening until the next open.
  serverPanel.BontasClick();
  EXPECT_TRUE(server.Active());
  // device.OnSend holds peer by reference; clearing it keeps later sends from reaching peer once
  // this local is gone.
  device.OnSend = nullptr;
}

}  // namespace
}  // namespace devops_test
