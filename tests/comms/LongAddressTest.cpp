// Requests to device addresses above 255 as the window's engine sends them (ZEB encoding,
// both variants decoded): they leave in ZEBW frames carrying the whole address, and a
// short-address device whose address is their low byte never takes them for its own.

#include "CommsFixture.h"
#include "platform/Hex.h"

namespace {

std::string WritePacket(int address, const std::string& data) {
  return "CSYWE" + Bytes({address & 0xFF, address >> 8, static_cast<int>(data.size())}) + data;
}

class LongAddressTest : public CommsTest {
 protected:
  LongAddressTest() { comms->SetZEBMode(TZEBMode::PMDecodeBothEncodeZEB); }
};

TEST_F(LongAddressTest, RequestsToALongAddressLeaveInZebwAndAreServed) {
  device.SetAddress(1000);
  comms->Link.ZEBAddress = 1000;
  Connect();
  Outcome ok, err;
  comms->SendRequest(WritePacket(0x20, "\x01\x02"), 1000, "ASYWE", Capture(ok), Capture(err), 0, 350);
  vt.Advance(1000);
  ASSERT_EQ(ok.calls, 1) << err.code;
  EXPECT_EQ(device.Image().substr(0x20, 2), "\x01\x02");

  // A request that asks for the short variant by name gets the long one all the same, and
  // so does a device command and the engine's acknowledgement of the device's event.
  auto forced = std::make_shared<TKuldendo>();
  forced->Packet = ReadPacket(0x20, 2);
  forced->Address = 1000;
  forced->ExpectedAnswer = "ASYRE";
  forced->Options = {psoTaggedCallbacks, psoForceZEB};
  Outcome read;
  forced->OnAnswer = Capture(read);
  SendWith(forced, comms.get());
  comms->SendCommand("CSYSI", true, 1000);
  device.SendEvent("ESYEV", true);
  vt.Advance(1000);
  EXPECT_EQ(read.answer, "ASYRE\x01\x02");

  ASSERT_EQ(sent.size(), Transmissions().size() + 1);  // the one acknowledgement
  for (const SentFrame& f : sent) {
    EXPECT_TRUE(f.ok && f.w) << FormatHex(f.raw);
    EXPECT_EQ(f.dest, 1000u);
  }
  EXPECT_EQ(Transmissions().size(), 3u);
}

TEST_F(LongAddressTest, ShortAddressesKeepTheShortVariant) {
  device.SetAddress(17);
  Connect();
  Outcome ok;
  comms->SendRequest(ReadPacket(0, 1), 17, "ASYRE", Capture(ok), nullptr, 0, 150);
  comms->SendCommand("CSYSI", true, 255);
  vt.Advance(1000);
  EXPECT_EQ(ok.code, 0);
  ASSERT_EQ(Transmissions().size(), 2u);
  EXPECT_FALSE(Transmissions()[0].w);
  EXPECT_EQ(Transmissions()[0].dest, 17u);
  EXPECT_FALSE(Transmissions()[1].w);
  EXPECT_EQ(Transmissions()[1].dest, 255u);
}

// Device 232 is 1000's low byte: a write meant for 1000 must not change it.
TEST_F(LongAddressTest, AShortDeviceAtTheLowByteIgnoresAWriteToTheLongAddress) {
  device.SetAddress(1000 & 0xFF);
  const std::string before = device.Image();
  Connect();
  Outcome ok, err;
  comms->SendRequest(WritePacket(0, std::string("\x00\x00\x01\x00", 4)), 1000, "ASYWE", Capture(ok), Capture(err), 0,
                     350);
  vt.Advance(5000);
  EXPECT_EQ(ok.calls, 0);
  ASSERT_EQ(err.calls, 1);
  EXPECT_EQ(err.code, 5);
  EXPECT_EQ(device.Stats().framesForMe, 0u);
  EXPECT_GT(device.Stats().framesReceived, 0u);
  EXPECT_EQ(device.Image(), before);
}

}  // namespace
