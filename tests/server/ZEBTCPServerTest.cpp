/*
 * Tests the device server against an in-memory listener and virtual time, so every connection,
 * byte and timer runs step by step inside the test. The fixture builds a server that owns a
 * MemoryListener and logs into a memory view. Engines are registered through ServeThrough, and
 * peers connect and send through the listener. Each helper advances virtual time by zero, so the
 * server has handled the event before the test looks. Assertions compare the exact log lines
 * (converted from Cp1250 to UTF-8), the link events each engine records, and the server's
 * per-connection record.
 */
#include "server/ZEBTCPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "comms/ZEBComms.h"
#include "devsim/lib/SimulatedDevice.h"
#include "log/LogTextView.h"
#include "log/logUnit.h"
#include "platform/Cp1250.h"
#include "platform/MemoryListener.h"
#include "platform/VirtualTime.h"
#include "support/Frames.h"
#include "support/ServerEngine.h"
#include "support/TempDir.h"

namespace {

// A frame a device sends to the PC: the short variant from 1..250, the long one above 255.
std::string DeviceFrame(uint32_t from, std::string_view payload, uint8_t serial = 9) {
  // The variant follows the sender address: 7 gives fvZEB, while 70000 or 1000 (above 255) gives
  // fvZEBW. The addressee is always the PC.
  TZEBHeader h = testsupport::FrameHeader(ZEB_PC_ADDRESS, from, serial, TInfo::nem_kerek_nyugtat,
                                          from > 255 ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB);
  // The short sender address is the low byte of the full one. For 70000 (0x11170) it is 0x70, so a
  // long-address frame still carries a consistent short field.
  h.Felado_rovid_cim = static_cast<uint8_t>(from & 0xFF);
  return testsupport::EncodeFrame(std::move(h), payload);
}

// Bytes that never hold a frame marker, each position distinct within a 250-byte cycle.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  // Byte values run 0..249 and then start again, so Noise(301) repeats its first 51 bytes at the
  // end. Tests compare buffers and samples byte for byte, so the pattern must be the same on every
  // call.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 250);
  return s;
}

// Expected log lines are built with the same byte rendering the server uses, so a frame's text can
// be compared whole.
std::string Dec(std::string_view bytes) { return DecText(bytes); }

// An engine in server mode with its link events recorded.
struct Engine {
  std::unique_ptr<TZEBComms> comms;
  std::vector<std::string> events;
  std::string received;
};

// Each test gets a fresh server that is already listening, a log with no timestamps, and an empty
// set of engines. Everything runs on one VirtualTime.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() {
    auto owned = std::make_unique<MemoryListener>(vt);
    // The server owns the listener; this raw pointer stays usable only while the server object
    // exists.
    listener = owned.get();
    // vt serves as the server's timer source too, so vt.Advance drives the identification timers
    // as well as the connections.
    server = std::make_unique<TZEBTCPServer>(std::move(owned), vt);
    // The main window's setting: both variants understood, long-address requests.
    server->SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
    log.SetLogFile(logDir.File("server.log"));
    log.Logging = true;
    // Without timestamps each log line is deterministic and can be compared as a whole string.
    log.LogTime = false;
    log.Memo = &memo;
    server->LogWriter = &log;
    // Starting here logs the start line as the first memo line, which is why some tests read the
    // log from index 1. The default port is 1001, as the start and stop test shows.
    server->SetActive(true);
  }

  ~ServerTest() override {
    // Engines unregister from the server when they go, so they go first.
    engines.clear();
    server.reset();
  }

  // The engine uses vt for both its clock and its timers, and is served by this server at the
  // given address and mode. The default mode encodes the short variant, unlike the server's
  // long-address setting.
  Engine& AddEngine(uint32_t address, TZEBMode mode = TZEBMode::PMDecodeBothEncodeZEB) {
    auto e = std::make_unique<Engine>();
    Engine* raw = e.get();
    // Engines live on the heap behind unique_ptr, so raw stays valid as the deque grows; the
    // returned reference holds until engines.clear().
    e->comms = std::make_unique<TZEBComms>(vt, vt, nullptr);
    TZEBComms& c = *e->comms;
    ServeThrough(*server, c, address, mode);
    // The callbacks are attached before SetActive, so a connect that happens during activation or
    // binding is still recorded.
    c.OnConnect = [raw](void*) { raw->events.push_back("connect"); };
    c.OnDisConnect = [raw](void*) { raw->events.push_back("disconnect"); };
    c.OnRawData = [raw](TZEBComms&, const std::string& data) { raw->received += data; };
    c.SetActive(true);
    engines.push_back(std::move(e));
    return *raw;
  }

  std::shared_ptr<MemoryPeer> Connect(uint16_t port, const std::string& address = "127.0.0.1") {
    // Advance(0) runs whatever the new connection queued, so the new-connection line and the
    // identification timer exist when this returns.
    auto peer = listener->Connect(address, port);
    vt.Advance(0);
    return peer;
  }

  void Send(MemoryPeer& peer, std::string_view bytes) {
    // The same zero-length advance lets the server read and handle the chunk before the caller
    // checks anything.
    peer.Send(bytes);
    vt.Advance(0);
  }

  // Log lines from the given index on, as UTF-8.
  std::vector<std::string> LinesFrom(size_t first) const {
    std::vector<std::string> out;
    // Lines are stored in Cp1250 and converted here so expectations can be written with the
    // accented characters directly.
    for (size_t i = first; i < memo.Lines().size(); ++i) out.push_back(Cp1250ToUtf8(memo.Lines()[i]));
    return out;
  }
  // Mark() followed by LinesFrom(mark) gives only the lines of the next step; LinesFrom(Mark() -
  // 1) gives the last line written.
  size_t Mark() const { return memo.Lines().size(); }

  const TClientData& Record(MemoryPeer& peer) {
    // The lookup is by the server-side end of the in-memory connection.
    const TClientData* record = server->ClientData(peer.ServerSide());
    EXPECT_NE(record, nullptr);
    // When no record exists the test is already failing; returning a shared empty record lets it
    // go on without dereferencing null.
    static const TClientData none;
    return record ? *record : none;
  }

  // vt is declared first so it is destroyed last, after the log, server and engines that hold it.
  // The destructor still removes engines and server explicitly, in that order.
  VirtualTime vt;
  TempDir logDir;
  MemoryLogTextView memo;
  TNaplo log{vt};
  MemoryListener* listener = nullptr;
  std::unique_ptr<TZEBTCPServer> server;
  std::deque<std::unique_ptr<Engine>> engines;
};

// ---- Server lines ---------------------------------------------------------------------------

TEST_F(ServerTest, StartStopAndRefusedPortLines) {
  EXPECT_TRUE(server->Active());
  // A second start while listening writes no second start line; the same holds for the second stop
  // just after.
  server->SetActive(true);  // already listening: nothing happens
  server->SetActive(false);
  server->SetActive(false);
  // The refused port makes the next start fail with the listener's message, leaving the server
  // inactive and logging only the failure line.
  listener->RefusePort(1001, "Address already in use");
  server->SetActive(true);
  EXPECT_FALSE(server->Active());
  server->SetPort(1002);
  server->SetActive(true);
  EXPECT_TRUE(server->Active());
  EXPECT_EQ(listener->ServerPort(), 1002);

  EXPECT_EQ(LinesFrom(0), (std::vector<std::string>{
                              "ZEBTCPServer elindítva a következő porton: 1001",
                              "ZEBTCPServer lezárva",
                              "Nem sikerült a(z) 1001 porton ZEBTCPServert indítani: Address already in use",
                              "ZEBTCPServer elindítva a következő porton: 1002",
                          }));
}

// Port 0 lets the system choose; the line must name the port devices can reach, while the
// setting stays 0 so that a restart chooses afresh.
TEST_F(ServerTest, StartLineNamesThePortActuallyListenedOn) {
  server->SetActive(false);
  server->SetPort(0);
  const size_t mark = Mark();
  server->SetActive(true);
  // The listener picked a real port, and that number is what the start line must show.
  const uint16_t bound = listener->ServerPort();
  ASSERT_NE(bound, 0);
  EXPECT_EQ(LinesFrom(mark),
            std::vector<std::string>{"ZEBTCPServer elindítva a következő porton: " + std::to_string(bound)});
  // The setting is left at 0, so a later restart lets the system choose again.
  EXPECT_EQ(server->Port(), 0);
}

TEST_F(ServerTest, ConnectionLinePrefixAlignsAddressAndPort) {
  struct Case {
    const char* address;
    uint16_t port;
    const char* line;
  };
  const Case cases[] = {
      {"127.0.0.1", 5001, "      127.0.0.1:5001 (cím ismeretlen): Új kapcsolat."},
      {"10.1.2.3", 80, "       10.1.2.3:80   (cím ismeretlen): Új kapcsolat."},
      {"192.168.100.200", 65535, "192.168.100.200:65535 (cím ismeretlen): Új kapcsolat."},
      {"::1", 7, "            ::1:7    (cím ismeretlen): Új kapcsolat."},
  };
  for (const Case& c : cases) {
    const size_t mark = Mark();
    Connect(c.port, c.address);
    EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{c.line}) << c.address;
  }
}

// Log_Raw_Data adds a receive line for each chunk. The 20-character preview counts displayed
// characters: #13 and #10 take three each, AB two, which leaves room for 12 of the 30 x's. The
// full byte rendering of the chunk follows.
TEST_F(ServerTest, RawChunkLineShowsTwentyPrintableCharactersAndEveryByte) {
  server->Log_Raw_Data = true;
  auto peer = Connect(5001);
  const std::string chunk = std::string("\r\nAB") + std::string(30, 'x');
  const size_t mark = Mark();
  Send(*peer, chunk);
  ASSERT_FALSE(LinesFrom(mark).empty());
  EXPECT_EQ(LinesFrom(mark)[0], "      127.0.0.1:5001 BE: #13#10ABxxxxxxxxxxxx " + Dec(chunk));
}

// ---- Identification -------------------------------------------------------------------------

TEST_F(ServerTest, DeviceThatSpeaksFirstIsBoundAndNeverAsked) {
  Engine& e7 = AddEngine(7);
  std::vector<std::pair<uint32_t, std::string>> reads;
  server->OnClientDataRead = [&](TZEBTCPServer&, uint32_t address, const std::string& data) {
    reads.emplace_back(address, data);
  };
  auto peer = Connect(5001);
  // Sending after one second shows that a frame arriving well inside the delay is enough to skip
  // the request.
  vt.Advance(1000);
  const std::string frame = DeviceFrame(7, "ESYSIdevice seven");
  Send(*peer, frame);

  EXPECT_EQ(LinesFrom(1), (std::vector<std::string>{
                              "      127.0.0.1:5001 (cím ismeretlen): Új kapcsolat.",
                              "      127.0.0.1:5001 (7): Csomag érkezett: <" + Dec(frame) + ">.",
                              "      127.0.0.1:5001 (7): Cím azonosítva.",
                              "      127.0.0.1:5001 (7): A készülék magától küldött csomagot, ezért nem szólítom meg.",
                          }));
  TZEBComms& c = *e7.comms;
  EXPECT_EQ(c.BoundSocket(), &peer->ServerSide());
  EXPECT_TRUE(c.Connected());
  EXPECT_EQ(c.Link.Host, "127.0.0.1");
  EXPECT_EQ(c.Link.Port, 5001);
  EXPECT_EQ(e7.events, std::vector<std::string>{"connect"});
  EXPECT_EQ(e7.received, frame);
  EXPECT_EQ(c.IncomingDataCount(), frame.size());
  EXPECT_EQ(Record(*peer).BoundComms, &c);
  EXPECT_TRUE(Record(*peer).Buffer.empty());
  // An IdentSerial of 0 shows that no identification request was ever sent to this connection.
  EXPECT_EQ(Record(*peer).IdentSerial, 0);
  EXPECT_EQ(server->ClientAddressText(peer->ServerSide()), "7");

  // Sixty seconds is far past the identification delay, so any pending request would have been
  // sent by now.
  vt.Advance(60000);
  EXPECT_EQ(peer->Received(), "") << "no identification request after the device spoke";

  // From now on every chunk goes straight to the engine.
  const size_t mark = Mark();
  Send(*peer, "abc");
  EXPECT_EQ(e7.received, frame + "abc");
  EXPECT_EQ(c.IncomingDataCount(), frame.size() + 3);
  EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{});
  // The data-read handler sees both the identifying frame and the later raw chunk, each with the
  // bound address.
  EXPECT_EQ(reads, (std::vector<std::pair<uint32_t, std::string>>{{7, frame}, {7, "abc"}}));
}

// The delay counts from the connection, not from the server start: 250 ms pass before connecting,
// then 5999 ms bring nothing, and the next 1 ms brings the request.
TEST_F(ServerTest, SilentDeviceIsAskedOnceExactlySixSecondsAfterConnecting) {
  Engine& e = AddEngine(70000, TZEBMode::PMDecodeBothEncodeZEBW);
  // As the IdentSerial test shows, seeding with 16 makes the next serial handed out 18, which the
  // request and the client record then carry.
  TZEBTCPServer::SeedIdentSerial(16);  // the counter stands at 17
  vt.Advance(250);
  auto peer = Connect(5001);
  vt.Advance(5999);
  EXPECT_EQ(peer->Received(), "");
  vt.Advance(1);
  const std::string request = peer->TakeReceived();
  ASSERT_FALSE(request.empty());

  TZEBProtocol codec;
  codec.ZEBMode = TZEBMode::PMZEBWOnly;
  std::string buffer = request;
  // ExtractFrame taking the whole string shows that no extra bytes were written after the one
  // frame.
  EXPECT_EQ(codec.ExtractFrame(buffer), request) << "exactly one frame";
  const TZEBDecoded d = codec.DecodeFrame(request);
  EXPECT_EQ(d.Payload, "CSYSI");
  EXPECT_EQ(d.Result, TDecodeResult::Ok);
  EXPECT_EQ(d.Header.Cimzett, 255u);
  EXPECT_EQ(d.Header.Felado, 250u);
  EXPECT_EQ(d.Header.Felado_rovid_cim, 250);
  EXPECT_EQ(d.Header.Info, TInfo::nem_kerek_nyugtat);
  EXPECT_TRUE(d.Header.Enable_ASYER);
  EXPECT_EQ(d.Header.CsomagSorszam, 18);
  EXPECT_EQ(Record(*peer).IdentSerial, 18);
  EXPECT_EQ(LinesFrom(Mark() - 1),
            std::vector<std::string>{"      127.0.0.1:5001 (cím ismeretlen): CSYSI elküldve: <" + Dec(request) + ">"});

  // Just short of the answer wait the connection has received nothing more, so an unanswered
  // request is not repeated.
  vt.Advance(ZEB_IDENTIFY_ANSWER_MS - 1);
  EXPECT_EQ(peer->Received(), "") << "asked once only";

  // The answer carries serial 18, matching the request it replies to.
  const std::string answer = DeviceFrame(70000, "ASYSIlong device", 18);
  const size_t mark = Mark();
  Send(*peer, answer);
  EXPECT_EQ(LinesFrom(mark), (std::vector<std::string>{
                                 "      127.0.0.1:5001 (70000): Csomag érkezett: <" + Dec(answer) + ">.",
                                 "      127.0.0.1:5001 (70000): Cím azonosítva.",
                             }));
  EXPECT_EQ(e.comms->BoundSocket(), &peer->ServerSide());
}

// An engine reduced to what the server may touch, recording every call it gets.
class FakeEngine final : public TZEBServedEngine {
 public:
  explicit FakeEngine(uint32_t address) : address_(address) {}
  uint32_t ServedAddress() const override { return address_; }
  ListenerConnection* BoundSocket() const override { return bound_; }
  void BindClient(TZEBServerLink&, ListenerConnection& connection) override {
    bound_ = &connection;
    calls.push_back("bind " + connection.RemoteAddress());
  }
  void UnbindClient(TZEBServerLink&) override {
    bound_ = nullptr;
    calls.push_back("unbind");
  }
  void ServerReceive(TZEBServerLink&, const std::string& data) override { calls.push_back("receive " + Dec(data)); }
  void CountIncoming(uint32_t bytes) override { calls.push_back("count " + std::to_string(bytes)); }
  void ServerGone(TZEBServerLink&) override { calls.push_back("gone"); }

  std::vector<std::string> calls;

 private:
  uint32_t address_;
  ListenerConnection* bound_ = nullptr;
};

// An engine registered at the broadcast address takes a frame from any sender, here 42. The noise
// alone causes no call, because nothing binds before a valid frame.
TEST_F(ServerTest, EngineIsDrivenThroughItsServedInterfaceAlone) {
  FakeEngine any(ZEB_BROADCAST_ADDRESS);
  server->RegisterComms(any);
  auto peer = Connect(5001);
  const std::string noise = Noise(2);
  const std::string frame = DeviceFrame(42, "ESYSI");
  Send(*peer, noise);
  EXPECT_EQ(any.calls, std::vector<std::string>{});
  Send(*peer, frame);
  Send(*peer, "abc");
  peer->Disconnect();
  vt.Advance(0);
  // Binding hands over everything received so far and counts it after the bind, because
  // binding starts an engine's counters afresh.
  EXPECT_EQ(any.calls, (std::vector<std::string>{"bind 127.0.0.1", "count " + std::to_string(noise.size() + frame.size()),
                                                 "receive " + Dec(noise + frame), "count 3", "receive " + Dec("abc"),
                                                 "unbind"}));
  any.calls.clear();
  // Destroying the server tells every registered engine that it is gone, even one that is no
  // longer bound.
  server.reset();
  EXPECT_EQ(any.calls, std::vector<std::string>{"gone"});
}

TEST(IdentSerial, RunsToTwoHundredFortyNineAndWrapsToOne) {
  // After seeding with 246 the next value is 248; after 249 the counter wraps to 1, never
  // returning 0 or reaching 250.
  TZEBTCPServer::SeedIdentSerial(246);
  EXPECT_EQ(TZEBTCPServer::NextIdentSerial(), 248);
  EXPECT_EQ(TZEBTCPServer::NextIdentSerial(), 249);
  EXPECT_EQ(TZEBTCPServer::NextIdentSerial(), 1);
  EXPECT_EQ(TZEBTCPServer::NextIdentSerial(), 2);
}

TEST_F(ServerTest, OnlyTheFirstOfTwoFramesInOneChunkIsHandled) {
  Engine& e7 = AddEngine(7);
  const std::string first = DeviceFrame(7, "ESYSI", 1);
  const std::string second = DeviceFrame(7, "EXTRA", 2);
  auto peer = Connect(5001);
  // Only one frame per read is decoded, so only one received line appears. Once bound, though, the
  // engine gets the whole chunk, including the second frame.
  Send(*peer, first + second);
  const auto lines = LinesFrom(0);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Csomag érkezett") != std::string::npos; }),
            1);
  EXPECT_EQ(e7.received, first + second) << "the engine gets everything buffered, the second frame included";

  // Without an engine the second frame waits for the next read.
  const std::string other1 = DeviceFrame(8, "ESYSI", 1);
  const std::string other2 = DeviceFrame(8, "EXTRA", 2);
  auto stranger = Connect(5002);
  // With no engine the first frame is consumed and the second stays buffered whole, waiting for
  // the next read.
  Send(*stranger, other1 + other2);
  EXPECT_EQ(Record(*stranger).Buffer, other2);
  const size_t mark = Mark();
  // The next read decodes the waiting frame and leaves the new byte "z" buffered, again one frame
  // per read.
  Send(*stranger, "z");
  EXPECT_EQ(LinesFrom(mark), (std::vector<std::string>{
                                 "      127.0.0.1:5002 (8): Csomag érkezett: <" + Dec(other2) + ">.",
                                 "      127.0.0.1:5002 (8): Ismeretlen című készülék.",
                             }));
  EXPECT_EQ(Record(*stranger).Buffer, "z");
}

TEST_F(ServerTest, RegistrationOrderDecidesBetweenBroadcastAndExactAddress) {
  struct Case {
    std::vector<uint32_t> order;
    size_t expectedEngine;
    const char* closedLine;
  };
  // The first registered engine whose address is the sender or the broadcast address wins. In
  // {255, 7} the broadcast engine wins; in {9, 255} address 9 does not match, so the broadcast
  // engine at index 1 does. The closed line names the served address of the winning engine.
  const Case cases[] = {
      {{255, 7}, 0, "      127.0.0.1:5001 (255): A kapcsolat megszakadt."},
      {{7, 255}, 0, "      127.0.0.1:5001 (7): A kapcsolat megszakadt."},
      {{9, 255}, 1, "      127.0.0.1:5001 (255): A kapcsolat megszakadt."},
  };
  for (const Case& c : cases) {
    // Clearing the engines unregisters them, so each case starts with only its own registrations.
    engines.clear();
    for (uint32_t address : c.order) AddEngine(address);
    auto peer = Connect(5001);
    Send(*peer, DeviceFrame(7, "ESYSI"));
    for (size_t i = 0; i < engines.size(); ++i) {
      EXPECT_EQ(engines[i]->comms->Connected(), i == c.expectedEngine) << "engine " << c.order[i];
    }
    const size_t mark = Mark();
    peer->Disconnect();
    vt.Advance(0);
    EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{c.closedLine});
    EXPECT_FALSE(engines[c.expectedEngine]->comms->Connected());
  }
}

// A second connection that sends a valid frame from the same address takes the engine over. The
// first connection stays open but unbound.
TEST_F(ServerTest, SecondConnectionOfTheSameDeviceTakesTheEngineAndLeavesTheFirstOpen) {
  Engine& e7 = AddEngine(7);
  auto first = Connect(5001);
  Send(*first, DeviceFrame(7, "ESYSI", 1));
  auto second = Connect(5002);
  const size_t mark = Mark();
  const std::string frame = DeviceFrame(7, "ESYSI", 2);
  Send(*second, frame);

  EXPECT_EQ(LinesFrom(mark), (std::vector<std::string>{
                                 "      127.0.0.1:5002 (7): Csomag érkezett: <" + Dec(frame) + ">.",
                                 "      127.0.0.1:5002 (7): Cím azonosítva.",
                                 "      127.0.0.1:5002 (7): A készülék magától küldött csomagot, ezért nem szólítom meg.",
                                 "      127.0.0.1:5002 (7): A készülék több socketen kapcsolódik egyszerre, az előző "
                                 "kapcsolatot (127.0.0.1:5001) figyelmen kívül hagyom.",
                             }));
  // The old binding goes down before the new one comes up.
  EXPECT_EQ(e7.events, (std::vector<std::string>{"connect", "disconnect", "connect"}));
  EXPECT_EQ(e7.comms->BoundSocket(), &second->ServerSide());
  EXPECT_EQ(e7.comms->Link.Port, 5002);
  EXPECT_TRUE(first->IsOpen());

  // The first connection is unbound again: its bytes no longer reach the engine...
  const std::string before = e7.received;
  // Bytes on the superseded connection are buffered in its record instead of being passed to the
  // engine.
  Send(*first, "abc");
  EXPECT_EQ(e7.received, before);
  EXPECT_EQ(Record(*first).Buffer, "abc");
  // ...until its next valid frame takes the engine back.
  Send(*first, DeviceFrame(7, "EBACK", 3));
  EXPECT_EQ(e7.comms->BoundSocket(), &first->ServerSide());
  EXPECT_EQ(LinesFrom(Mark() - 1).back(),
            "      127.0.0.1:5001 (7): A készülék több socketen kapcsolódik egyszerre, az előző kapcsolatot "
            "(127.0.0.1:5002) figyelmen kívül hagyom.");

  // The superseded connection closing leaves the engine where it is.
  const auto eventsBefore = e7.events;
  // Closing a connection that no longer holds the engine adds no event to it.
  second->Disconnect();
  vt.Advance(0);
  EXPECT_EQ(LinesFrom(Mark() - 1).back(), "      127.0.0.1:5002 (7): A kapcsolat megszakadt.");
  EXPECT_EQ(e7.events, eventsBefore);
  EXPECT_EQ(e7.comms->BoundSocket(), &first->ServerSide());
}

// A request on its way when the engine moves is not repeated to whoever took the engine
// over: it fails with 3 (no connection) once its wait is over.
TEST_F(ServerTest, ARequestInFlightIsNotRepeatedOnTheConnectionThatTookTheEngineOver) {
  Engine& e7 = AddEngine(7);
  auto device = Connect(5001);
  Send(*device, DeviceFrame(7, "ESYSI", 1));
  std::vector<uint16_t> results;
  // Whichever callback fires records its code; the test needs only the one result code, not which
  // path produced it.
  e7.comms->SendRequest(
      std::string("CSYRE\x0a\x00\x02", 8), 7, "ASYRE", [&](const std::string&, uint16_t code, int) { results.push_back(code); },
      [&](const std::string&, uint16_t code, int) { results.push_back(code); }, 0, 0);
  // Ten milliseconds let the engine write the request through the first connection.
  vt.Advance(10);
  ASSERT_NE(device->TakeReceived().find("CSYRE"), std::string::npos) << "sent to the device";

  auto impostor = Connect(5002);
  Send(*impostor, DeviceFrame(7, "ESYSI", 2));
  ASSERT_EQ(e7.comms->BoundSocket(), &impostor->ServerSide());
  // A thousand virtual milliseconds pass after the takeover; by then the request has failed
  // exactly once with NoConnection, and the new connection has never seen it.
  vt.Advance(1000);
  EXPECT_EQ(impostor->Received().find("CSYRE"), std::string::npos) << "repeated to the new connection";
  EXPECT_EQ(results, std::vector<uint16_t>{zeb_result::NoConnection});
}

// The fleet creates a device's engine when the device first shows up: an engine the handler
// registers takes the connection at once, with the frame that identified it.
TEST_F(ServerTest, AnEngineRegisteredByTheUnknownDeviceHandlerIsBoundAtOnce) {
  Engine* made = nullptr;
  server->OnUnregdConnect = [&](TZEBTCPServer&, int32_t address, TClientData&) {
    made = &AddEngine(static_cast<uint32_t>(address));
  };
  auto peer = Connect(5001);
  const std::string frame = DeviceFrame(9, "ESYSI");
  Send(*peer, frame);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->comms->BoundSocket(), &peer->ServerSide());
  EXPECT_TRUE(made->comms->Connected());
  EXPECT_EQ(made->events, std::vector<std::string>{"connect"});
  EXPECT_EQ(made->received, frame) << "the identifying frame reaches the engine";
  // A bound device is past the identification delay yet still receives nothing.
  vt.Advance(6000);
  EXPECT_TRUE(peer->Received().empty()) << "a bound device is not asked who it is";
}

// Without a matching engine the handler is given the connection's record, the record keeps its
// byte count, and the identification request still goes out.
TEST_F(ServerTest, UnknownDeviceStaysUnboundAndIsStillAsked) {
  std::vector<int32_t> unregistered;
  const TClientData* handed = nullptr;
  server->OnUnregdConnect = [&](TZEBTCPServer&, int32_t address, TClientData& data) {
    unregistered.push_back(address);
    handed = &data;
  };
  auto peer = Connect(5001);
  const std::string frame = DeviceFrame(9, "ESYSI");
  Send(*peer, frame);
  EXPECT_EQ(LinesFrom(Mark() - 1).back(), "      127.0.0.1:5001 (9): Ismeretlen című készülék.");
  EXPECT_EQ(unregistered, std::vector<int32_t>{9});
  EXPECT_EQ(handed, &Record(*peer));
  EXPECT_EQ(handed->Socket, &peer->ServerSide());
  EXPECT_EQ(handed->Server, server.get());
  EXPECT_EQ(handed->BytesReceived, frame.size());

  vt.Advance(6000);
  EXPECT_FALSE(peer->Received().empty()) << "an unknown device is still asked after 6 s";

  // An engine for it arrives; its next frame binds it, without the "spoke first" line.
  Engine& e9 = AddEngine(9);
  const size_t mark = Mark();
  const std::string again = DeviceFrame(9, "ESYSI", 10);
  Send(*peer, again);
  EXPECT_EQ(LinesFrom(mark).back(), "      127.0.0.1:5001 (9): Cím azonosítva.");
  // The engine's count covers both frames, as the server keeps the connection's total and hands it
  // over on binding.
  EXPECT_EQ(e9.comms->IncomingDataCount(), frame.size() + again.size()) << "every byte of the connection counts";
}

// ---- Bytes that are not frames ------------------------------------------------------------------

TEST_F(ServerTest, NoiseIsReportedAboveThreeHundredBytes) {
  struct Case {
    size_t bytes;
    bool reported;
  };
  for (const Case c : {Case{300, false}, Case{301, true}}) {
    // Each case uses its own port so that the expected line names its own connection.
    auto peer = Connect(6000 + static_cast<uint16_t>(c.bytes));
    const std::string noise = Noise(c.bytes);
    const size_t mark = Mark();
    Send(*peer, noise);
    const std::vector<std::string> expected =
        c.reported ? std::vector<std::string>{"      127.0.0.1:" + std::to_string(6000 + c.bytes) +
                                              " (cím ismeretlen): Ismeretlen adat: <" +
                                              Dec(noise.substr(0, ZEB_NOISE_SAMPLE_BYTES)) +
                                              "> ... (összesen 301 bájt)"}
                   : std::vector<std::string>{};
    EXPECT_EQ(LinesFrom(mark), expected) << c.bytes;
    EXPECT_EQ(Record(*peer).Buffer, noise);
  }
}

// After 5000 bytes of noise only the last 4096 remain, starting at offset 904.
TEST_F(ServerTest, NoiseKeepsOnlyTheLast4096Bytes) {
  auto peer = Connect(5001);
  const std::string noise = Noise(5000);
  Send(*peer, noise);
  EXPECT_EQ(Record(*peer).Buffer, noise.substr(5000 - 4096));

  // Every later read while the buffer is large is reported again, with a sample of it.
  const size_t mark = Mark();
  // One more byte makes 4097 held bytes, which are reported, and the oldest byte is then dropped
  // to keep 4096.
  Send(*peer, "!");
  const std::string held = noise.substr(5000 - 4096) + "!";
  EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{"      127.0.0.1:5001 (cím ismeretlen): Ismeretlen adat: <" +
                                                      Dec(held.substr(0, ZEB_NOISE_SAMPLE_BYTES)) +
                                                      "> ... (összesen 4097 bájt)"});
  EXPECT_EQ(Record(*peer).Buffer, held.substr(1));

  // A frame after the noise still identifies the device; the noise goes to the engine too.
  Engine& e7 = AddEngine(7);
  const std::string frame = DeviceFrame(7, "ESYSI");
  Send(*peer, frame);
  EXPECT_EQ(e7.received, held.substr(1) + frame);
  // The engine's count is every byte the connection ever sent (5001 plus the frame), although 904
  // noise bytes were dropped from the buffer.
  EXPECT_EQ(e7.comms->IncomingDataCount(), 5001 + frame.size());
}

// Junk written in many small pieces: the first reports carry a sample, the rest are counted,
// and the count reaches the log every thousand and when the connection ends, so that the
// log stays small and the lines naming the sender stay in it.
TEST_F(ServerTest, NoiseReportsAreSampledAndCountedBeyondTheFirstTen) {
  auto peer = Connect(5001);
  const size_t mark = Mark();
  constexpr int kWrites = 1015;
  for (int i = 0; i < kWrites; ++i) Send(*peer, Noise(301));
  peer->Disconnect();
  vt.Advance(0);
  const std::vector<std::string> lines = LinesFrom(mark);
  ASSERT_EQ(lines.size(), ZEB_NOISE_REPORT_LINES + 3) << "ten reports, two counts, the end";
  for (size_t i = 0; i < ZEB_NOISE_REPORT_LINES; ++i) {
    EXPECT_NE(lines[i].find("(cím ismeretlen): Ismeretlen adat: <"), std::string::npos) << lines[i];
    // Sampled lines stay short even though each report covers 301 bytes.
    EXPECT_LT(lines[i].size(), 300u);
  }
  const std::string prefix = "      127.0.0.1:5001 (cím ismeretlen): ";
  EXPECT_EQ(lines[10], prefix + "További 1000 zajjelentés (Ismeretlen adat, Hibás csomag) kimaradt a naplóból.");
  EXPECT_EQ(lines[11], prefix + "További 5 zajjelentés (Ismeretlen adat, Hibás csomag) kimaradt a naplóból.");
  EXPECT_EQ(lines[12], prefix + "A kapcsolat megszakadt.");
}

TEST_F(ServerTest, DamagedFrameIsLoggedAndDropped) {
  Engine& e7 = AddEngine(7);
  auto peer = Connect(5001);
  std::string damaged = DeviceFrame(7, "ESYSI");
  // Flipping the low bit of the second-to-last byte is enough to make the frame fail to decode.
  damaged[damaged.size() - 2] = static_cast<char>(damaged[damaged.size() - 2] ^ 0x01);
  const size_t mark = Mark();
  Send(*peer, damaged);
  EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{"      127.0.0.1:5001 (cím ismeretlen): Hibás csomag: <" +
                                                      Dec(damaged) + ">"});
  // The damaged frame is logged, removed from the buffer and binds no engine; the intact frame
  // sent next binds it as usual.
  EXPECT_TRUE(Record(*peer).Buffer.empty());
  EXPECT_FALSE(e7.comms->Connected());

  Send(*peer, DeviceFrame(7, "ESYSI"));
  EXPECT_TRUE(e7.comms->Connected());
}

// ---- Closing --------------------------------------------------------------------------------

// Networks as the settings and the command line give them; the server closes a connection
// from elsewhere at once, and keeps no record of it.
TEST(NetworkList, ParsesNetworksAndMatchesAddressesOfBothFamilies) {
  // Entries may be separated by commas, semicolons or spaces. An address without a prefix stands
  // for itself alone.
  TNetworkList list;
  std::string error;
  ASSERT_TRUE(list.Parse("10.0.0.0/8, 192.168.1.7;fd00::/8  ::1", error)) << error;
  const struct {
    const char* address;
    bool in;
  } cases[] = {
      {"10.255.1.2", true},       {"11.0.0.1", false},      {"192.168.1.7", true},
      {"192.168.1.8", false},     {"::ffff:10.1.2.3", true}, {"fd12::5", true},
      {"fe80::1", false},         {"::1", true},             {"::2", false},
      {"not an address", false},
  };
  // An IPv4 address written in IPv6-mapped form is matched against the IPv4 networks; text that is
  // not an address matches nothing.
  for (const auto& c : cases) EXPECT_EQ(list.Contains(c.address), c.in) << c.address;

  for (const char* bad : {"10.0.0.0/33", "10.0.0/8", "fd00::/129", "x", "10.0.0.0/", "10.0.0.0/8a"}) {
    // Parsing into a copy shows that a refused list leaves the existing networks in force.
    TNetworkList kept = list;
    EXPECT_FALSE(kept.Parse(bad, error)) << bad;
    EXPECT_NE(error.find("not a network"), std::string::npos) << error;
    EXPECT_TRUE(kept.Contains("10.1.1.1")) << "a refused list leaves the old one";
  }
  TNetworkList everyone;
  // A blank list lets every address in.
  ASSERT_TRUE(everyone.Parse(" ", error));
  EXPECT_TRUE(everyone.Contains("203.0.113.9"));
}

TEST_F(ServerTest, ConnectionsFromOutsideTheAllowedNetworksAreClosedAtOnce) {
  std::string error;
  ASSERT_TRUE(server->AllowedNetworks.Parse("10.0.0.0/8", error)) << error;
  const size_t mark = Mark();
  auto inside = Connect(5001, "10.1.2.3");
  auto mapped = Connect(5002, "::ffff:10.9.9.9");
  auto outside = Connect(5003, "203.0.113.9");
  vt.Advance(0);
  EXPECT_TRUE(inside->IsOpen());
  EXPECT_TRUE(mapped->IsOpen());
  EXPECT_FALSE(outside->IsOpen());
  // The refused connection keeps no record, so two clients remain.
  EXPECT_EQ(server->ClientCount(), 2u);
  const std::vector<std::string> lines = LinesFrom(mark);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "    203.0.113.9:5003 (cím ismeretlen): Új kapcsolat az engedélyezett hálózatokon (10.0.0.0/8) "
                      "kívülről; lezárom."),
            lines.end());
}

// A connection that gives no valid frame to the identification request is closed once the
// wait for the answer is over; one that answers in time stays (above).
TEST_F(ServerTest, AConnectionThatNeverIdentifiesItselfIsClosed) {
  auto peer = Connect(5001);
  Send(*peer, Noise(20));
  // Noise before the request neither identifies the device nor stops it from being asked.
  vt.Advance(ZEB_IDENTIFY_DELAY_MS);
  ASSERT_FALSE(peer->TakeReceived().empty()) << "asked";
  Send(*peer, Noise(20));
  vt.Advance(ZEB_IDENTIFY_ANSWER_MS - 1);
  EXPECT_TRUE(peer->IsOpen());
  const size_t mark = Mark();
  // At ZEB_IDENTIFY_DELAY_MS plus ZEB_IDENTIFY_ANSWER_MS the wait ends; the extra zero advance
  // lets the close be handled before the checks.
  vt.Advance(1);
  vt.Advance(0);
  EXPECT_FALSE(peer->IsOpen());
  EXPECT_EQ(server->ClientCount(), 0u);
  EXPECT_EQ(LinesFrom(mark).at(0), "      127.0.0.1:5001 (cím ismeretlen): Az azonosításra (CSYSI) nem érkezett "
                                   "érvényes csomag; a kapcsolatot lezárom.");
}

// Beyond the cap of unidentified connections the oldest of them is closed; a connection
// that sent a valid frame (even from an address nobody serves) is not counted.
TEST_F(ServerTest, UnidentifiedConnectionsBeyondTheCapCloseOldestFirst) {
  // With a cap of 3, the five idle connections exceed it by two, so 5001 and 5002 are closed. The
  // known connection sent a valid frame from an unserved address and does not count, which leaves
  // four clients.
  server->MaxUnidentified = 3;
  auto known = Connect(5000);
  Send(*known, DeviceFrame(9, "ESYSI"));
  std::vector<std::shared_ptr<MemoryPeer>> idle;
  for (uint16_t port = 5001; port <= 5005; ++port) idle.push_back(Connect(port));
  vt.Advance(0);
  EXPECT_TRUE(known->IsOpen());
  EXPECT_FALSE(idle[0]->IsOpen());
  EXPECT_FALSE(idle[1]->IsOpen());
  for (size_t i = 2; i < idle.size(); ++i) EXPECT_TRUE(idle[i]->IsOpen()) << i;
  EXPECT_EQ(server->ClientCount(), 4u);
  const std::vector<std::string> lines = LinesFrom(0);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "      127.0.0.1:5001 (cím ismeretlen): Túl sok azonosítatlan kapcsolat; a legrégebbit lezárom."),
            lines.end());
}

TEST_F(ServerTest, ClosedAndFailedConnectionsUnbindTheirEngine) {
  struct Case {
    bool error;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false, {"      127.0.0.1:5001 (7): A kapcsolat megszakadt."}},
      {true, {"      127.0.0.1:5001 (7): Sockethiba: 10054", "      127.0.0.1:5001 (7): A kapcsolat megszakadt."}},
  };
  for (const Case& c : cases) {
    engines.clear();
    Engine& e7 = AddEngine(7);
    auto peer = Connect(5001);
    Send(*peer, DeviceFrame(7, "ESYSI"));
    const size_t mark = Mark();
    // Error 10054 writes a socket-error line before the closed line; a plain disconnect writes
    // only the closed line.
    if (c.error) {
      peer->RaiseError(10054);
    } else {
      peer->Disconnect();
    }
    vt.Advance(0);
    // The second zero advance handles anything queued while the first one ran, so the record and
    // listener connection are gone before the checks.
    vt.Advance(0);
    EXPECT_EQ(LinesFrom(mark), c.lines);
    EXPECT_EQ(e7.events, (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(e7.comms->BoundSocket(), nullptr);
    EXPECT_FALSE(peer->IsOpen());
    EXPECT_EQ(server->ClientCount(), 0u);
    EXPECT_EQ(listener->ConnectionCount(), 0u);
  }
}

TEST_F(ServerTest, StoppingTheServerUnbindsEachEngineOnceWithoutClosedLines) {
  Engine& e7 = AddEngine(7);
  auto first = Connect(5001);
  Send(*first, DeviceFrame(7, "ESYSI", 1));
  auto second = Connect(5002);
  // The engine moves to the second connection, while the first still names address 7 in its
  // record.
  Send(*second, DeviceFrame(7, "ESYSI", 2));  // the first connection still names the engine
  auto stranger = Connect(5003);
  Send(*stranger, Noise(10));
  ASSERT_EQ(e7.events, (std::vector<std::string>{"connect", "disconnect", "connect"}));

  const size_t mark = Mark();
  // Stopping closes every connection, bound or not, with only the stop line. The engine's one
  // further disconnect shows it is unbound just once, though two connections named it.
  server->SetActive(false);
  vt.Advance(0);
  EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{"ZEBTCPServer lezárva"});
  EXPECT_EQ(e7.events, (std::vector<std::string>{"connect", "disconnect", "connect", "disconnect"}));
  EXPECT_FALSE(e7.comms->Connected());
  EXPECT_EQ(e7.comms->BoundSocket(), nullptr);
  EXPECT_FALSE(first->IsOpen());
  EXPECT_FALSE(second->IsOpen());
  EXPECT_FALSE(stranger->IsOpen());
  EXPECT_EQ(server->ClientCount(), 0u);
  EXPECT_EQ(listener->ConnectionCount(), 0u);
}

TEST_F(ServerTest, DeactivatedEngineIsForgottenByItsConnection) {
  Engine& e7 = AddEngine(7);
  auto peer = Connect(5001);
  Send(*peer, DeviceFrame(7, "ESYSI"));
  // Deactivating the engine unregisters it at once, and its connection goes back to the
  // unknown-address text.
  e7.comms->SetActive(false);
  EXPECT_TRUE(server->Engines().empty());
  EXPECT_EQ(Cp1250ToUtf8(server->ClientAddressText(peer->ServerSide())), "cím ismeretlen");
  vt.Advance(0);
  // The socket closes only on the next loop pass, after which the closed line uses the
  // unknown-address text.
  EXPECT_FALSE(peer->IsOpen()) << "the engine closes the socket it was bound to";
  EXPECT_EQ(LinesFrom(Mark() - 1).back(), "      127.0.0.1:5001 (cím ismeretlen): A kapcsolat megszakadt.");
}

TEST_F(ServerTest, ServerDestroyedBeforeItsEnginesLetsThemGoSafely) {
  Engine& e7 = AddEngine(7);
  auto peer = Connect(5001);
  Send(*peer, DeviceFrame(7, "ESYSI"));
  // Destroying the server first unbinds the engine and clears the engine's pointer back to it,
  // then closes the connection.
  server.reset();
  EXPECT_EQ(e7.events, (std::vector<std::string>{"connect", "disconnect"}));
  EXPECT_EQ(e7.comms->Link.ZEBTCPServer, nullptr);
  EXPECT_FALSE(peer->IsOpen());
  e7.comms->SetActive(false);  // would reach the destroyed server otherwise
  // Advancing virtual time afterwards fires any timers left behind, which would reach the
  // destroyed server.
  vt.Advance(1000);
}

TEST_F(ServerTest, RegistrationIgnoresDuplicates) {
  Engine& e = AddEngine(7);
  // A second registration of the same engine is ignored, so one unregistration empties the list.
  server->RegisterComms(*e.comms);
  EXPECT_EQ(server->Engines().size(), 1u);
  server->UnregisterComms(*e.comms);
  EXPECT_TRUE(server->Engines().empty());
}

// ---- Timers ---------------------------------------------------------------------------------

TEST_F(ServerTest, IdleServerRunsNoTimers) {
  // The only timer is a connection's identification timer: one for the delay, then one for the
  // answer wait, and none once the connection is closed or gone.
  EXPECT_EQ(vt.ActiveTimerCount(), 0u);
  auto peer = Connect(5001);
  EXPECT_EQ(vt.ActiveTimerCount(), 1u) << "the identification timer";
  vt.Advance(6000);
  EXPECT_EQ(vt.ActiveTimerCount(), 1u) << "the wait for the answer";
  vt.Advance(ZEB_IDENTIFY_ANSWER_MS);
  vt.Advance(0);
  EXPECT_EQ(vt.ActiveTimerCount(), 0u) << "the unanswered connection is closed";
  EXPECT_FALSE(peer->IsOpen());
  auto other = Connect(5002);
  other->Disconnect();
  vt.Advance(0);
  EXPECT_EQ(vt.ActiveTimerCount(), 0u);
}

// ---- Robustness -------------------------------------------------------------------------------

// The server's one codec keeps the header of the last frame it decoded; an identification
// request must not carry another device's header extension or short address.
TEST_F(ServerTest, IdentificationRequestsAreAlikeWhateverWasDecodedBefore) {
  auto talker = Connect(5001);
  // The first frame carries a header extension, Disable_bitmatrix and a short address of 0x70;
  // none of them may carry over into either identification request.
  TZEBHeader h = testsupport::FrameHeader(250, 70000, 0, TInfo::nem_kerek_nyugtat, TFrameVariant::fvZEBW);
  h.Felado_rovid_cim = 0x70;
  h.Header_extension = "EXT";
  h.Disable_bitmatrix = true;
  Send(*talker, testsupport::EncodeFrame(std::move(h), "ESYSI"));
  auto silent = Connect(5002);
  vt.Advance(6000);

  for (MemoryPeer* peer : {talker.get(), silent.get()}) {
    const TZEBDecoded check = testsupport::DecodeFrame(peer->Received(), TZEBMode::PMZEBWOnly);
    EXPECT_EQ(check.Payload, "CSYSI");
    EXPECT_EQ(check.Header.Header_extension, "");
    EXPECT_FALSE(check.Header.Disable_bitmatrix);
    EXPECT_EQ(check.Header.Felado_rovid_cim, 250);
  }
}

// A device that drops its connection just as the identification falls due: the write fails
// and must neither escape into the event loop nor be logged as sent.
TEST_F(ServerTest, DeviceGoneWhenIdentificationFallsDue) {
  std::shared_ptr<MemoryPeer> peer;
  auto dropper = vt.CreateTimer();
  dropper->SetSingleShot(true);
  dropper->SetInterval(6000);
  // Disconnecting from a timer that fires just before the server's identification timer makes the
  // connection vanish at the moment the request falls due.
  dropper->OnTimeout = [&] { peer->Disconnect(); };
  dropper->Start();  // armed before the identification timer: fires first at 6000
  peer = Connect(5001);
  const size_t mark = Mark();
  // The failed write must not throw out of Advance, and the only line left is the closed line,
  // with no request logged as sent.
  EXPECT_NO_THROW(vt.Advance(6000));
  vt.Advance(0);
  EXPECT_EQ(LinesFrom(mark), std::vector<std::string>{"      127.0.0.1:5001 (cím ismeretlen): A kapcsolat megszakadt."});
  EXPECT_EQ(server->ClientCount(), 0u);
}

TEST_F(ServerTest, HandlersMayStopTheServerWhileAFrameIsHandled) {
  Engine& e7 = AddEngine(7);
  // The handler stops the server while it is still handling a read that also holds 5000 bytes of
  // noise; the read must end without touching the closed clients.
  server->OnClientDataRead = [&](TZEBTCPServer& s, uint32_t, const std::string&) { s.SetActive(false); };
  auto peer = Connect(5001);
  Send(*peer, DeviceFrame(7, "ESYSI") + Noise(5000));
  EXPECT_FALSE(server->Active());
  EXPECT_EQ(server->ClientCount(), 0u);
  EXPECT_FALSE(e7.comms->Connected());

  // An engine handler that deactivates the engine as it comes up stops the hand-over.
  server->OnClientDataRead = nullptr;
  server->SetActive(true);
  // The engine deactivates itself from its own connect callback, so it ends unregistered and the
  // connection is left without an address.
  e7.comms->OnConnect = [&](void*) { e7.comms->SetActive(false); };
  auto again = Connect(5002);
  Send(*again, DeviceFrame(7, "ESYSI"));
  EXPECT_FALSE(e7.comms->Active());
  EXPECT_TRUE(server->Engines().empty());
  EXPECT_EQ(Cp1250ToUtf8(server->ClientAddressText(again->ServerSide())), "cím ismeretlen");
}

// ---- With the simulated device -----------------------------------------------------------------

TEST_F(ServerTest, SilentSimulatedDeviceIsIdentifiedAndAnswersThroughItsEngine) {
  Engine& e = AddEngine(70000, TZEBMode::PMDecodeBothEncodeZEBW);
  e.comms->SetSerialCounters(40, 40);
  SimulatedDevice device(vt, vt);
  device.SetAddress(70000);
  for (size_t i = 0; i < 4; ++i) device.Image()[0x120 + i] = static_cast<char>(0xA0 + i);
  // The simulated device is wired straight through the peer's callbacks, so its bytes and the
  // server's travel within the same virtual-time steps.
  auto peer = listener->Connect("127.0.0.1", 40000);
  device.OnSend = [&](const std::string& bytes) { peer->Send(bytes); };
  peer->OnReceive = [&](const std::string& bytes) { device.Receive(bytes); };

  // Bound by 30 virtual seconds; the device sends nothing unasked, so it is bound just after the
  // 6-second identification delay.
  ASSERT_TRUE(vt.RunUntil([&] { return e.comms->Connected(); }, 30000));
  EXPECT_GE(vt.ElapsedMs(), 6000u) << "the device says nothing until it is asked";
  EXPECT_LT(vt.ElapsedMs(), 6010u) << "and answers at once";

  std::string answer;
  int code = -1;
  const auto done = [&](const std::string& s, uint16_t c, int) { answer = s, code = c; };
  // The request goes through the engine bound to the peer, and the device answers it from its
  // image.
  e.comms->SendRequest(std::string("CSYRE\x20\x01\x04", 8), 0, "ASYRE", done, done, 0, 2000);
  ASSERT_TRUE(vt.RunUntil([&] { return code >= 0; }, 30000));
  EXPECT_EQ(code, 0);
  // The answer payload holds the four bytes written into the image at 0x120 just after "ASYRE".
  EXPECT_EQ(answer, std::string("ASYRE\xA0\xA1\xA2\xA3", 9));
  const auto lines = LinesFrom(0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "      127.0.0.1:40000 (70000): Cím azonosítva."), lines.end());
}

}  // namespace
