// Seeded random scenarios: random settings, device faults, timings, link losses,
// deactivations and callbacks that queue more work. Whatever happens, every request the
// engine accepted is finished exactly once with a known code, and the queue stays bounded.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "comms/ZEBComms.h"
#include "devsim/lib/SimulatedDevice.h"
#include "platform/MemoryPort.h"
#include "platform/VirtualTime.h"

namespace {

// Every result code a callback may carry; a code outside this set fails the scenario, whether it
// arrives in a request's own callback or through OnRead.
const std::set<int> kKnownCodes = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 55};

// Codes seen over all scenarios, to make sure the scenarios reach every kind of ending.
std::map<int, int>& CodesSeen() {
  // A function-local static, so the counts build up over all 2000 scenarios in the run; the final
  // test then checks that each of the codes 0 and 2–9 was reached at least once.
  static std::map<int, int> seen;
  return seen;
}

// Per accepted request: calls must end at 0 or 1, code keeps the last code reported (-1 until
// then), and answeredDuringEnqueue marks a callback that ran while SendWith was still on the
// stack, which excuses a discarded request from the zero-call rule.
struct Tracked {
  int calls = 0;
  int code = -1;
  bool discard = false;
  bool answeredDuringEnqueue = false;
};

class Scenario {
 public:
  // Every random choice in this class, including the seed handed to the engine's Randomize, comes
  // from rng_ in a fixed order, so a seed names one scenario.
  explicit Scenario(uint32_t seed) : rng_(seed) {}

  void Run() {
    VirtualTime vt;
    MemoryPortFactory ports(vt, vt);
    SimulatedDevice device(vt, vt);
    MemoryPort* port = nullptr;
    // About one scenario in four gives the port a latency of 1–30 ms; in the others, bytes pass
    // through the port with no latency.
    const uint32_t latency = Pick(4) == 0 ? Uniform(1, 30) : 0;
    const bool refuse = Pick(10) == 0;
    // port stays null until the engine opens a link, and it is replaced on every reconnect; the
    // steps below check it for null before closing or failing the peer.
    ports.OnCreate = [&](MemoryPort& p) {
      port = &p;
      p.LatencyMs = latency;
      p.RefuseConnect = refuse;
      p.OnPeerReceive = [&](const std::string& b) { device.Receive(b); };
      p.OnPeerClosed = [&] { device.ResetLink(); };
    };
    // Device output reaches only the latest port and is dropped while none exists.
    device.OnSend = [&](const std::string& b) {
      if (port) port->PeerSend(b);
    };

    comms_ = std::make_unique<TZEBComms>(vt, vt, &ports);
    TZEBComms& c = *comms_;
    c.Randomize(static_cast<uint32_t>(rng_()));
    // In one scenario in three, Host is left empty, so the engine has no host to connect to.
    c.Link.Host = Pick(3) == 0 ? "" : "device";
    c.Link.ZEBAddress = 1;
    c.Requests.Enable_ASYER = Pick(2) == 0;
    c.Requests.LoosePckIDCheck = Pick(2) == 0;
    c.Requests.NoPckIDCheck = Pick(4) == 0;
    c.Requests.Nyugtazas = Pick(4) != 0;
    c.Requests.Nyugtat_is_jelezze = Pick(2) == 0;
    c.Timing.LineTimeout = Pick(4) == 0 ? 40 : 0;
    c.Timing.Max_tries_cmd = static_cast<int>(Uniform(1, 4));
    c.Timing.BatchMode = Pick(5) == 0;
    c.Timing.Half_Duplex_Mode = Pick(5) == 0;
    c.Timing.QuickReconnect = Pick(2) == 0;
    c.Link.SlowWriteMode = Pick(8) == 0;
    c.Timing.EnnyiIsmetlesUtanKapcsolatUjrafelepitese = Pick(6) == 0 ? 2 : 0;
    c.Requests.IDOfRepeatedPackets = static_cast<TIDOfRepeatedPackets>(Pick(3));
    c.Logging.Log_Raw_Data = Pick(2) == 0;
    c.SetZEBMode(Pick(2) == 0 ? TZEBMode::PMZEBOnly : TZEBMode::PMDecodeBothEncodeZEB);
    // Kept so CheckBounds can hold the queue to the same limit the engine was given.
    puffer_ = static_cast<int>(Uniform(1, 6));
    c.Requests.PufferSize = puffer_;
    c.OnRead = [this](const std::string&, uint16_t code, int) { EXPECT_TRUE(kKnownCodes.count(code)); };

    RandomFaults(device);
    c.SetActive(true);

    // Pick(12) weights the steps: 4/12 submit, 3/12 advance up to 400 ms, and 1/12 each toggle
    // activity, drop the peer, send a device event or 1–20 junk bytes, change faults; the
    // remaining 1/12 advances 0–3 ms.
    const int steps = static_cast<int>(Uniform(10, 40));
    for (int i = 0; i < steps; ++i) {
      switch (Pick(12)) {
        case 0:
        case 1:
        case 2:
        case 3:
          Submit();
          break;
        case 4:
        case 5:
        case 6:
          vt.Advance(Uniform(0, 400));
          break;
        case 7:
          c.SetActive(Pick(2) == 0);
          break;
        case 8:
          if (port) Pick(2) == 0 ? port->PeerClose() : port->PeerError(10054);
          break;
        case 9:
          Pick(2) == 0 ? device.SendEvent("EALARM", Pick(2) == 0) : device.SendRaw(std::string(Uniform(1, 20), '\xFD'));
          break;
        case 10:
          RandomFaults(device);
          break;
        default:
          vt.Advance(Uniform(0, 3));
          break;
      }
      CheckBounds();
    }
    // A final advance of up to 3 s lets in-flight requests finish or time out before the checks.
    vt.Advance(Uniform(0, 3000));

    // One scenario in five destroys the engine without deactivating it; destroying_ turns any
    // callback fired during the reset into a failure, and only the at-most-once rule can be
    // checked.
    if (Pick(5) == 0) {
      // Destroyed while possibly busy: nothing may be called from the destructor.
      destroying_ = true;
      comms_.reset();
      for (const auto& t : tracked_) EXPECT_LE(t->calls, 1);
      return;
    }
    // Deactivating must finish every queued request, so the queue must be empty and each
    // non-discarded request must have had exactly one call.
    c.SetActive(false);
    EXPECT_EQ(c.QueueCount(), 0u);
    for (size_t i = 0; i < tracked_.size(); ++i) {
      const Tracked& t = *tracked_[i];
      SCOPED_TRACE(::testing::Message() << "request " << i);
      if (t.discard && !t.answeredDuringEnqueue) {
        EXPECT_EQ(t.calls, 0);
      } else {
        EXPECT_EQ(t.calls, 1);
      }
      if (t.calls > 0) {
        EXPECT_TRUE(kKnownCodes.count(t.code)) << t.code;
      }
    }
    comms_.reset();
  }

 private:
  // n must not be zero; Uniform is inclusive, e.g. Uniform(1, 4) = 1 + Pick(4) gives 1..4.
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  uint32_t Uniform(uint32_t lo, uint32_t hi) { return lo + Pick(hi - lo + 1); }

  // Replaces the whole fault set each time; it is also called mid-scenario, so faults can change
  // under a request in flight.
  void RandomFaults(SimulatedDevice& d) {
    SimulatedDeviceFaults f;
    f.noAck = Pick(4) == 0;
    f.ackWithoutAnswer = Pick(6) == 0;
    f.answerFromTry = static_cast<int>(Uniform(1, 4));
    f.nackTries = static_cast<int>(Pick(3));
    f.errorCodeTries = Pick(4) == 0 ? static_cast<int>(Uniform(1, 12)) : 0;
    f.wrongSerial = Pick(8) == 0;
    f.lateAnswerMs = Pick(4) == 0 ? Uniform(0, 500) : 0;
    f.junkBeforeFrame = Pick(6) == 0 ? std::string("\x01\x02", 2) : std::string();
    d.faults = f;
    d.SetAnswerDelayMs(Pick(3) == 0 ? Uniform(0, 200) : 0);
  }

  // comms_ is null once it has been reset, and callbacks may still call this.
  void CheckBounds() {
    if (comms_) {
      EXPECT_LE(comms_->QueueCount(), static_cast<size_t>(puffer_));
    }
  }

  // One closure serves as both OnAnswer and OnError, so a single Tracked counts every ending of
  // the request; the shared_ptr keeps it alive after Submit returns.
  TOnIncoming_tagged Callback(const std::shared_ptr<Tracked>& t) {
    return [this, t](const std::string&, uint16_t code, int) {
      EXPECT_FALSE(destroying_);
      ++t->calls;
      t->code = code;
      ++CodesSeen()[code];
      if (inEnqueue_) t->answeredDuringEnqueue = true;
      CheckBounds();
      // Callbacks do what the application does: send the next request, or give up.
      const uint32_t r = Pick(20);
      // 3 in 20 callbacks queue another request and 1 in 20 deactivates the engine from inside the
      // callback, as an application might.
      if (r < 3)
        Submit();
      else if (r == 3 && comms_)
        comms_->SetActive(false);
    };
  }

  // depth_ lets nesting reach four levels (0..3 enter), so callbacks that submit cannot recurse
  // without end.
  void Submit() {
    if (!comms_ || depth_ > 3) return;
    ++depth_;
    auto t = std::make_shared<Tracked>();
    auto r = std::make_shared<TKuldendo>();
    const std::string echo("\x10\x00\x01", 3);
    switch (Pick(6)) {
      case 0:
        r->Packet = "CSYRE" + std::string("\x00\x00\x02", 3);
        r->ExpectedAnswer = "ASYRE";
        break;
      case 1:
        r->Packet = "CSYWE" + echo + "Z";
        r->ExpectedAnswer = "ASYWE" + echo;
        break;
      case 2:
        r->Packet = "CSYSI";
        r->ExpectedAnswer = Pick(2) == 0 ? "*" : "ASYXX";
        break;
      case 3:
        r->Packet = "CSYRP";
        break;
      case 4:
        // In one case in eight the 3000-byte packet is too large, which RequestTest shows ends
        // with code 9.
        r->Packet = "CSYWE" + std::string(Pick(8) == 0 ? 3000 : 10, 'q');
        r->ExpectedAnswer = "ASYWE";
        break;
      default:
        r->Packet = "CSYRS";
        break;
    }
    const int waits[] = {0, 0, 50, 150, 300};
    r->Wait = waits[Pick(5)];
    TPSOptions o{psoTaggedCallbacks};
    const uint32_t kind = Pick(10);
    if (kind == 0) o.Add(psoDontQueue);
    if (kind == 1) o.Add(psoFirstInQueue);
    if (kind == 2) {
      o.Add(psoForceWait);
      o.Add(psoNoRepeat);
      o.Add(psoExplicitAck);
      r->AckValue = Pick(2) == 0;
    }
    if (kind == 3) o.Add(psoDontWait);
    if (kind == 4 && r->Wait > 0) {
      o.Add(psoForceAck);
      o.Add(psoWaitAfterAck);
    }
    // This can join psoDontQueue or psoDontWait from above, pairs SendWith refuses with
    // EZEBCommsError; that path is caught below.
    if (Pick(10) == 0) o.Add(psoForceWait);
    if (Pick(12) == 0) o.Add(psoIncSerialOnRepeat);
    if (Pick(15) == 0) o.Add(psoForceZEBW);
    r->Options = o;
    r->Discard = Pick(15) == 0;
    t->discard = r->Discard;
    r->OnAnswer = Callback(t);
    r->OnError = Callback(t);
    // Recorded so a refused request can be shown not to have grown the queue.
    const size_t before = comms_->QueueCount();
    // Only the outermost Submit clears inEnqueue_, so submissions nested inside callbacks keep the
    // flag set.
    const bool wasOuter = !inEnqueue_;
    inEnqueue_ = true;
    bool raised = false;
    try {
      SendWith(r, comms_.get());
    } catch (const EZEBCommsError&) {
      raised = true;
    }
    if (wasOuter) inEnqueue_ = false;
    // A throw means the request was never accepted, so it must have had no callback and is not
    // tracked.
    if (raised) {
      EXPECT_EQ(t->calls, 0);
      EXPECT_LE(comms_->QueueCount(), before);
    } else {
      tracked_.push_back(t);
    }
    --depth_;
  }

  std::mt19937 rng_;
  std::unique_ptr<TZEBComms> comms_;
  std::vector<std::shared_ptr<Tracked>> tracked_;
  int puffer_ = 1;
  int depth_ = 0;
  bool inEnqueue_ = false;
  bool destroying_ = false;
};

// Seeds run from 1 in order and the loop stops at the first failure, so the trace names the seed
// to replay.
TEST(CommsRandomizedTest, EveryAcceptedRequestEndsExactlyOnce) {
  constexpr uint32_t kScenarios = 2000;
  for (uint32_t seed = 1; seed <= kScenarios; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Scenario(seed).Run();
    if (::testing::Test::HasFailure()) break;
  }
  std::string seen;
  for (const auto& [code, count] : CodesSeen()) seen += std::to_string(code) + ":" + std::to_string(count) + " ";
  // Codes 10, 11 and 55 are allowed but not required to appear.
  for (int code : {0, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_GT(CodesSeen()[code], 0) << "never ended with " << code << "; " << seen;
  std::printf("result codes seen: %s\n", seen.c_str());
}

}  // namespace
