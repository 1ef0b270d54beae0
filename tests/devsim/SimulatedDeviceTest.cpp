/*
 * Drives SimulatedDevice in process, with no link and with virtual time. DeviceTest routes the
 * device's OnSend output into wire and its OnTrace lines into trace. Send encodes a request to the
 * device's current address and hands it to Receive, and Take cuts and decodes every frame written
 * so far. Replies appear in wire during Receive itself unless a delay is set; delayed answers come
 * out only when vt.Advance passes their time. Tests then check the frames, the image, the switches
 * in dev.faults and the counters in Stats.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/lib/SimulatedDevice.h"
#include "platform/VirtualTime.h"
#include "protocol/ZEBProtocol.h"
#include "support/Frames.h"

namespace {

using namespace std::string_literals;

// A flat copy of one decoded header and its payload. sourceShort is kept apart from source so long
// addresses can be checked in both fields.
struct Seen {
  TInfo info;
  uint8_t serial;
  uint32_t source;
  uint8_t sourceShort;
  uint32_t dest;
  bool longVariant;
  std::string payload;
};

// The PC end of the line: builds request frames and decodes what the device wrote.
class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() {
    dev.OnSend = [this](const std::string& b) { wire += b; };
    dev.OnTrace = [this](const std::string& l) { trace.push_back(l); };
  }

  // Builds a frame the way the PC sends it. asyer sets Enable_ASYER in the header, which only the
  // unservable-request test uses.
  static std::string Frame(std::string_view payload, uint32_t dest, uint8_t serial,
                           TInfo info = TInfo::kerek_nyugtat, bool longVariant = false, bool asyer = false) {
    TZEBHeader h = testsupport::FrameHeader(dest, ZEB_PC_ADDRESS, serial, info,
                                            longVariant ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB);
    h.Enable_ASYER = asyer;
    return testsupport::EncodeFrame(std::move(h), payload);
  }

  void Send(std::string_view payload, uint8_t serial = 7, TInfo info = TInfo::kerek_nyugtat,
            bool longVariant = false, bool asyer = false) {
    dev.Receive(Frame(payload, dev.Address(), serial, info, longVariant, asyer));
  }

  // Takes every complete frame the device has written so far; each must decode.
  std::vector<Seen> Take() {
    // ExtractFrame removes each frame from wire, so a later Take sees only newer output. Bytes
    // lying in front of a frame are added to skipped, which is how the junk fault is checked.
    std::vector<Seen> out;
    TZEBProtocol c;
    c.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
    for (;;) {
      std::string before;
      std::string f = c.ExtractFrame(wire, &before);
      if (f.empty()) break;
      skipped += before;
      const TZEBDecoded d = c.DecodeFrame(f);
      EXPECT_EQ(d.Result, TDecodeResult::Ok) << DecodeResultText(d.Result);
      const TZEBHeader& h = d.Header;
      out.push_back({h.Info, h.CsomagSorszam, h.Felado, h.Felado_rovid_cim, h.Cimzett,
                     h.Variant == TFrameVariant::fvZEBW, d.Payload});
    }
    return out;
  }

  // The device is given vt twice. Timers for delayed answers fire only inside vt.Advance, so each
  // test controls exactly when they run.
  VirtualTime vt;
  SimulatedDevice dev{vt, vt};
  std::string wire;
  std::string skipped;
  std::vector<std::string> trace;
};

// An acknowledgement carries the request's serial, comes from the device's address, goes to the PC
// and has an empty payload; kind chooses which acknowledgement is expected.
void ExpectAck(const Seen& s, uint8_t serial, uint32_t from, TInfo kind = TInfo::pozitiv_nyugta) {
  EXPECT_EQ(s.info, kind);
  EXPECT_EQ(s.serial, serial);
  EXPECT_EQ(s.source, from);
  EXPECT_EQ(s.dest, ZEB_PC_ADDRESS);
  EXPECT_EQ(s.payload, "");
}

// An answer uses nem_kerek_nyugtat, goes to the PC and carries the whole expected payload, command
// name included.
void ExpectAnswer(const Seen& s, uint8_t serial, const std::string& payload) {
  EXPECT_EQ(s.info, TInfo::nem_kerek_nyugtat);
  EXPECT_EQ(s.serial, serial);
  EXPECT_EQ(s.dest, ZEB_PC_ADDRESS);
  EXPECT_EQ(s.payload, payload);
}

// ---- Commands -------------------------------------------------------------------------------

TEST_F(DeviceTest, EveryCommandIsAcknowledgedAndAnsweredAsDocumented) {
  // Known bytes at 0x0234 and near the end of the image give the reads something to return; index
  // 4096 is the last byte.
  std::string& img = dev.Image();
  img[0x0234] = '\x80';
  img[0x0235] = '\0';
  img[0x0236] = 'A';
  img[0x0237] = '\xFF';
  img[4093] = 'x';
  img[4096] = 'z';
  dev.SetIdentity("DEV-1");

  struct Case {
    const char* name;
    std::string request;
    bool answered;
    std::string answer;
  };
  // The address is two bytes, low byte first, followed by a one-byte count. \x34\x02 is 0x0234,
  // and \xFD\x0F is 0x0FFD = 4093, so 4 bytes end at the last byte, while 0x0FFE plus 4 runs one
  // past the end and gets no answer. Write answers echo the address and count but not the data.
  const std::vector<Case> cases = {
      {"read", "CSYRE\x34\x02\x04"s, true, "ASYRE\x80\0A\xFF"s},
      {"read up to the last image byte", "CSYRE\xFD\x0F\x04"s, true, "ASYRE" + img.substr(4093, 4)},
      {"read of zero bytes", "CSYRE\x00\x00\x00"s, true, "ASYRE"},
      {"write", "CSYWE\x10\x00\x02\x01\x02"s, true, "ASYWE\x10\x00\x02"s},
      {"identify", "CSYSI", true, "ASYSI" "DEV-1"},
      {"re-read parameters", "CSYRP", true, "ASYRP"},
      {"restart", "CSYRS", false, ""},
      {"read past the image", "CSYRE\xFE\x0F\x04"s, false, ""},
      {"read too short", "CSYRE\x34\x02"s, false, ""},
      {"write with missing data", "CSYWE\x10\x00\x03\x01\x02"s, false, ""},
      {"write past the image", "CSYWE\x00\x10\x02\x01\x02"s, false, ""},
      {"unknown command", "CXXXX", false, ""},
      {"identify with trailing bytes", "CSYSI\x01"s, false, ""},
  };
  // Each case gets a new serial, because the same serial with the same bytes would be served as a
  // repeat and not executed again.
  uint8_t serial = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(c.request, serial);
    auto seen = Take();
    // Every request is acknowledged first, even one that gets no answer, such as restart or a
    // malformed command.
    ASSERT_EQ(seen.size(), c.answered ? 2u : 1u);
    ExpectAck(seen[0], serial, 1);
    if (c.answered) ExpectAnswer(seen[1], serial, c.answer);
    ++serial;
  }
  EXPECT_EQ(dev.Stats().restarts, 1u);
  EXPECT_EQ(dev.Stats().parameterReloads, 1u);
  EXPECT_EQ(dev.Image().substr(0x10, 2), "\x01\x02");
  EXPECT_EQ(dev.Image().size(), SimulatedDevice::kImageSize);
}

TEST_F(DeviceTest, WrittenBytesReadBackAndNothingAroundThemChanges) {
  // Writes 00 80 FF to bytes 4094 to 4096. The read from 4093 shows byte 4093 still zero in front
  // of them.
  Send("CSYWE\xFE\x0F\x03\0\x80\xFF"s, 1);
  Send("CSYRE\xFD\x0F\x04"s, 2);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 4u);
  ExpectAnswer(seen[1], 1, "ASYWE\xFE\x0F\x03"s);
  ExpectAnswer(seen[3], 2, "ASYRE\0\0\x80\xFF"s);
}

TEST_F(DeviceTest, RequestWithoutAcknowledgementGetsOnlyItsAnswer) {
  // A request sent with nem_kerek_nyugtat gets no acknowledgement, only the answer, and that
  // answer keeps the request's serial.
  Send("CSYSI", 33, TInfo::nem_kerek_nyugtat);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].payload.substr(0, 5), "ASYSI");
  EXPECT_EQ(seen[0].serial, 33);
}

TEST_F(DeviceTest, UnservableRequestIsReportedOnlyWhenTheRequestAllowsIt) {
  dev.SetAddress(70000);
  // Only a long-variant request with Enable_ASYER set gets an ASYER answer, which echoes the
  // refused payload. Without the flag, only the acknowledgement comes.
  Send("CXXXX", 5, TInfo::kerek_nyugtat, true, /*asyer=*/true);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  ExpectAnswer(seen[1], 5, "ASYER" "CXXXX");
  Send("CXXXX", 6, TInfo::kerek_nyugtat, true, /*asyer=*/false);
  EXPECT_EQ(Take().size(), 1u);
}

// ---- Addressing and variants ----------------------------------------------------------------

TEST_F(DeviceTest, AnswersOnlyItsOwnAddressAndBroadcast) {
  // Frames for other addresses count in framesReceived but not in framesForMe, and nothing goes
  // back. The broadcast is answered from 17 in the short variant.
  dev.SetAddress(17);
  dev.Receive(Frame("CSYSI", 18, 3));
  dev.Receive(Frame("CSYSI", 1, 3));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(dev.Stats().framesReceived, 2u);
  EXPECT_EQ(dev.Stats().framesForMe, 0u);

  dev.Receive(Frame("CSYSI", ZEB_BROADCAST_ADDRESS, 4));
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  ExpectAck(seen[0], 4, 17);
  EXPECT_EQ(seen[1].source, 17u);
  EXPECT_EQ(seen[1].sourceShort, 17);
  EXPECT_FALSE(seen[1].longVariant);
}

TEST_F(DeviceTest, LongAddressDeviceAnswersInTheLongVariant) {
  dev.SetAddress(70000);
  // 70000 & 0xFF is 112, the low byte that a short frame could carry; the device must not take
  // that as its own address.
  dev.Receive(Frame("CSYSI", 70000 & 0xFF, 3));  // a short frame cannot reach it
  EXPECT_TRUE(Take().empty());

  Send("CSYRE\x00\x00\x01"s, 9, TInfo::kerek_nyugtat, true);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.longVariant);
    EXPECT_EQ(s.source, 70000u);
    EXPECT_EQ(s.sourceShort, 70000 & 0xFF);
  }
  ExpectAck(seen[0], 9, 70000);
  ExpectAnswer(seen[1], 9, "ASYRE\0"s);

  // A broadcast in the short variant still reaches it; it answers in its own variant.
  dev.Receive(Frame("CSYSI", ZEB_BROADCAST_ADDRESS, 4));
  seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].longVariant);
}

TEST_F(DeviceTest, ShortAddressDeviceAnswersALongFrameInTheLongVariantWhichThePcRejects) {
  dev.SetAddress(5);
  dev.Receive(Frame("CSYSI", 5, 8, TInfo::kerek_nyugtat, true));
  TZEBProtocol pc;
  pc.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
  std::string f = pc.ExtractFrame(wire);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(pc.DecodeFrame(f).Result, TDecodeResult::BadAddress);  // "ROSSZ CIM": a long frame from a short address
}

TEST_F(DeviceTest, AddressesOutsideBothRangesAreRefused) {
  // 0, 251, 254 and 255 must throw, while 1, 250, 256 and the largest uint32 are accepted.
  for (uint32_t a : {0u, 251u, 254u, 255u}) EXPECT_THROW(dev.SetAddress(a), std::invalid_argument) << a;
  for (uint32_t a : {1u, 250u, 256u, 0xFFFFFFFFu}) EXPECT_NO_THROW(dev.SetAddress(a)) << a;
}

// ---- The byte stream ------------------------------------------------------------------------

TEST_F(DeviceTest, FramesAreCutFromAnyChunking) {
  // Feeding one byte at a time proves the device keeps partial frames between Receive calls. Next,
  // noise in front of a frame and stray bytes after it must not stop the frame in between from
  // being served.
  std::string two = Frame("CSYSI", 1, 1) + Frame("CSYRP", 1, 2);
  for (char c : two) dev.Receive(std::string_view(&c, 1));
  auto seen = Take();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].payload.substr(0, 5), "ASYSI");
  EXPECT_EQ(seen[3].payload, "ASYRP");

  dev.Receive("noise\x01\x02"s + Frame("CSYRP", 1, 3) + "\xFD\x01"s);
  seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].serial, 3);
}

TEST_F(DeviceTest, DamagedFramesAreDroppedAndTheNextOneIsServed) {
  std::string bad = Frame("CSYSI", 1, 1);
  // Flipping the lowest bit of the second-to-last byte damages the frame. It is counted in
  // framesBad and gets nothing back, not even a negative acknowledgement, and the next good frame
  // is served as usual.
  bad[bad.size() - 2] ^= 0x01;  // checksum
  dev.Receive(bad);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(dev.Stats().framesBad, 1u);
  Send("CSYSI", 2);
  EXPECT_EQ(Take().size(), 2u);
}

TEST_F(DeviceTest, EndlessNoiseDoesNotStopTheDevice) {
  // 40000 bytes containing no frame must not fill up or block the device's input, so a frame sent
  // after them is still served.
  dev.Receive(std::string(40000, '\x41'));
  Send("CSYSI", 2);
  EXPECT_EQ(Take().size(), 2u);
}

TEST_F(DeviceTest, OutputLoopedStraightBackIsHandledOnce) {
  // Output is fed straight back into Receive from inside OnSend, so Receive runs again while the
  // first call is still sending. The device's own acknowledgement and answer go to the PC, so
  // framesReceived reaches 3 while framesForMe stays 1 and nothing is answered twice.
  dev.OnSend = [this](const std::string& b) {
    wire += b;
    dev.Receive(b);
  };
  Send("CSYSI", 2);
  EXPECT_EQ(Take().size(), 2u);
  EXPECT_EQ(dev.Stats().framesReceived, 3u);  // the request and its own two frames
  EXPECT_EQ(dev.Stats().framesForMe, 1u);
}

TEST_F(DeviceTest, TraceHasOneLinePerFrame) {
  // Shows one line for each of the request, the acknowledgement and the answer, with the payload
  // bytes after the command name written in hex.
  Send("CSYRE\x00\x00\x02"s, 7);
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_NE(trace[0].find("RX ZEB 250->1 #7 kerek_nyugtat CSYRE 00 00 02"), std::string::npos) << trace[0];
  EXPECT_NE(trace[1].find("TX ZEB 1->250 #7 pozitiv_nyugta"), std::string::npos) << trace[1];
  EXPECT_NE(trace[2].find("ASYRE 00 00"), std::string::npos) << trace[2];
}

// ---- Faults ---------------------------------------------------------------------------------

TEST_F(DeviceTest, AcknowledgementAndAnswerCanEachBeWithheld) {
  // noAck leaves only the answer. After the faults are reset, ackWithoutAnswer leaves only the
  // acknowledgement. The counters accumulate across both halves: answersSent 1 is the first half's
  // answer, and acksSent 1 is the second half's acknowledgement.
  dev.faults.noAck = true;
  Send("CSYSI", 1);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].info, TInfo::nem_kerek_nyugtat);

  dev.faults = {};
  dev.faults.ackWithoutAnswer = true;
  Send("CSYSI", 2);
  seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  ExpectAck(seen[0], 2, 1);
  EXPECT_EQ(dev.Stats().answersSent, 1u);
  EXPECT_EQ(dev.Stats().acksSent, 1u);
}

TEST_F(DeviceTest, AnswersOnlyFromTheNthTryOfEachRequest) {
  // With answerFromTry 3 the first two tries get no frame at all, not even an acknowledgement; the
  // third gets both.
  dev.faults.answerFromTry = 3;
  for (int i = 0; i < 2; ++i) {
    Send("CSYRE\x00\x00\x01"s, 4);
    EXPECT_TRUE(Take().empty());
  }
  Send("CSYRE\x00\x00\x01"s, 4);
  EXPECT_EQ(Take().size(), 2u);

  // The next request starts counting again, also when the serial moves on with each try.
  Send("CSYSI", 5);
  // Serials 5, 6 and 7 carry the same bytes, so they count as tries 1 to 3 of one request. Only
  // the third is answered, with serial 7.
  Send("CSYSI", 6);
  EXPECT_TRUE(Take().empty());
  Send("CSYSI", 7);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].serial, 7);
}

TEST_F(DeviceTest, NegativeAcknowledgementsComeBeforeService) {
  // Trace: try 1 gets nothing because answerFromTry is 2, tries 2 and 3 get negativ_nyugta because
  // nackTries is 2, and try 4 is acknowledged and answered. Negative acknowledgements therefore
  // start at the first try that would otherwise be served.
  dev.faults.nackTries = 2;
  dev.faults.answerFromTry = 2;
  Send("CSYSI", 9);
  EXPECT_TRUE(Take().empty());
  for (int i = 0; i < 2; ++i) {
    Send("CSYSI", 9);
    auto seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    ExpectAck(seen[0], 9, 1, TInfo::negativ_nyugta);
  }
  Send("CSYSI", 9);
  EXPECT_EQ(Take().size(), 2u);
  EXPECT_EQ(dev.Stats().nacksSent, 2u);
}

TEST_F(DeviceTest, ErrorCodeAnswerLeavesTheRequestUnexecutedUntilALaterTry) {
  // The first try is acknowledged and answered with ASYWE followed by the errorCode bytes, and
  // byte 0 of the image stays zero. The retry with the same serial 12 is then executed rather than
  // served as a repeat, because the first try never ran.
  dev.faults.errorCodeTries = 1;
  dev.faults.errorCode = "\x03\x01"s;
  Send("CSYWE\x00\x00\x01\x55"s, 12);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  ExpectAck(seen[0], 12, 1);
  ExpectAnswer(seen[1], 12, "ASYWE\x03\x01"s);
  EXPECT_EQ(dev.Image()[0], '\0');

  Send("CSYWE\x00\x00\x01\x55"s, 12);
  seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  ExpectAnswer(seen[1], 12, "ASYWE\x00\x00\x01"s);
  EXPECT_EQ(dev.Image()[0], '\x55');
}

TEST_F(DeviceTest, DroppedWriteIsAnsweredAsStoredButReadsBackUnchanged) {
  // The write's answer claims the bytes were stored, but the read returns the old zeros and
  // writesDropped counts the loss; seen[2] is the read's acknowledgement.
  dev.faults.dropWrites = true;
  Send("CSYWE\x20\x00\x02\xAA\xBB"s, 13);
  Send("CSYRE\x20\x00\x02"s, 14);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 4u);
  ExpectAck(seen[0], 13, 1);
  ExpectAnswer(seen[1], 13, "ASYWE\x20\x00\x02"s);
  ExpectAnswer(seen[3], 14, "ASYRE\0\0"s);
  EXPECT_EQ(dev.Stats().writesDropped, 1u);
  // Switched off, the same device stores again.
  dev.faults.dropWrites = false;
  Send("CSYWE\x20\x00\x02\xAA\xBB"s, 15);
  EXPECT_EQ(dev.Image().substr(0x20, 2), "\xAA\xBB"s);
  EXPECT_EQ(dev.Stats().writesDropped, 1u);
}

TEST_F(DeviceTest, WrongSerialIsOnTheAnswerOnlyAndWraps) {
  // Only the answer's serial moves, so 7 becomes 8 and 250 becomes 1, not 251 or 0. The
  // acknowledgement keeps the request's serial.
  dev.faults.wrongSerial = true;
  for (uint8_t serial : {uint8_t{7}, uint8_t{250}}) {
    Send("CSYSI", serial);
    auto seen = Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].serial, serial);
    EXPECT_EQ(seen[1].serial, serial == 250 ? 1 : serial + 1);
  }
}

TEST_F(DeviceTest, LateAnswerFollowsAPromptAcknowledgementAfterTheDelay) {
  // The acknowledgement goes out at once, but the answer waits answerDelayMs plus lateAnswerMs, 50
  // + 200 = 250 ms. So nothing is there at 249 ms, the answer appears at 250 ms, and no timer is
  // left afterwards.
  dev.SetAnswerDelayMs(50);
  dev.faults.lateAnswerMs = 200;
  Send("CSYSI", 3);
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(dev.PendingAnswers(), 1u);
  vt.Advance(249);
  EXPECT_TRUE(Take().empty());
  vt.Advance(1);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  ExpectAnswer(seen[0], 3, "ASYSI" + dev.Identity());
  EXPECT_EQ(vt.ActiveTimerCount(), 0u);

  // Two answers in flight at once keep their own times and contents.
  dev.faults.lateAnswerMs = 0;
  // CSYRP sent at 0 ms is due at 50, and CSYSI sent at 20 ms is due at 70. The Take after the
  // second send removes both acknowledgements, then the answers appear at 50 and 70 in that order.
  Send("CSYRP", 4);
  vt.Advance(20);
  Send("CSYSI", 5);
  Take();
  vt.Advance(30);
  seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].payload, "ASYRP");
  vt.Advance(20);
  seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].serial, 5);
}

TEST_F(DeviceTest, RestartDropsAnAnswerStillPending) {
  // The CSYSI answer would come at 100 ms, but the restart acknowledged in the meantime cancels
  // it. After 500 ms only the two acknowledgements are there, and answersSent stays 0.
  dev.SetAnswerDelayMs(100);
  Send("CSYSI", 1);
  Send("CSYRS", 2);
  vt.Advance(500);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  ExpectAck(seen[1], 2, 1);
  EXPECT_EQ(dev.Stats().answersSent, 0u);
}

TEST_F(DeviceTest, JunkStandsInFrontOfEveryFrame) {
  // Junk goes in front of every frame, the acknowledgement and the answer alike, so skipped
  // collects it twice.
  dev.faults.junkBeforeFrame = "\x01\x02zz"s;
  Send("CSYSI", 1);
  EXPECT_EQ(wire.substr(0, 4), "\x01\x02zz"s);
  EXPECT_EQ(Take().size(), 2u);
  EXPECT_EQ(skipped, "\x01\x02zz\x01\x02zz"s);
}

TEST_F(DeviceTest, RepeatedRequestIsAnsweredAgainButNotExecutedAgain) {
  // Byte 0 is changed by hand between the two sends; if the repeat were executed, it would be 0x11
  // again. The repeat still gets pozitiv_nyugta in the short variant and the same answer, and
  // repeatsServed counts it.
  Send("CSYWE\x00\x00\x01\x11"s, 40);
  Take();
  dev.Image()[0] = '\x22';
  Send("CSYWE\x00\x00\x01\x11"s, 40);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  ExpectAck(seen[0], 40, 1, TInfo::pozitiv_nyugta);
  ExpectAnswer(seen[1], 40, "ASYWE\x00\x00\x01"s);
  EXPECT_EQ(dev.Image()[0], '\x22');
  EXPECT_EQ(dev.Stats().repeatsServed, 1u);

  // The same bytes with the next serial are a new request.
  Send("CSYWE\x00\x00\x01\x11"s, 41);
  seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].info, TInfo::pozitiv_nyugta);
  EXPECT_EQ(dev.Image()[0], '\x11');

  // The long variant can say that the packet is a repeat.
  dev.SetAddress(70000);
  // In the long variant the repeat's acknowledgement is ismetelt_csomag, and its answer has the
  // same payload as the first one.
  Send("CSYSI", 50, TInfo::kerek_nyugtat, true);
  Send("CSYSI", 50, TInfo::kerek_nyugtat, true);
  seen = Take();
  ASSERT_EQ(seen.size(), 4u);
  ExpectAck(seen[2], 50, 70000, TInfo::ismetelt_csomag);
  EXPECT_EQ(seen[3].payload, seen[1].payload);
}

TEST_F(DeviceTest, FramesThatAreAcknowledgementsAreNotServed) {
  // Frames whose info is one of the acknowledgement kinds count in framesForMe but are never
  // served; ismetelt_csomag is sent in the long variant.
  Send("CSYSI", 1, TInfo::pozitiv_nyugta);
  Send("CSYSI", 1, TInfo::negativ_nyugta);
  Send("CSYSI", 1, TInfo::ismetelt_csomag, /*longVariant=*/true);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(dev.Stats().framesForMe, 3u);
}

// ---- Unsolicited frames ---------------------------------------------------------------------

TEST_F(DeviceTest, EventsGoToThePcWithTheirOwnSerials) {
  // Unsolicited frames go to the PC from the device's address. The identification is sent as
  // nem_kerek_nyugtat, and the event, with its flag true, as kerek_nyugtat. They carry different
  // serials, and both count in eventsSent.
  dev.SetAddress(42);
  dev.SetIdentity("X");
  dev.SendIdentification();
  dev.SendEvent("EALRM\x01"s, true);
  auto seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].payload, "ESYSI" "X");
  EXPECT_EQ(seen[0].info, TInfo::nem_kerek_nyugtat);
  EXPECT_EQ(seen[1].payload, "EALRM\x01"s);
  EXPECT_EQ(seen[1].info, TInfo::kerek_nyugtat);
  EXPECT_EQ(seen[0].source, 42u);
  EXPECT_EQ(seen[0].dest, ZEB_PC_ADDRESS);
  EXPECT_NE(seen[0].serial, seen[1].serial);
  EXPECT_EQ(dev.Stats().eventsSent, 2u);
}

}  // namespace
