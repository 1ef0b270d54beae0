/*
 * Turns link bytes into answers: Receive buffers them and cuts out frames with rx_, HandleFrame
 * decodes each and filters it by destination, Serve applies the repeat memory and the fault
 * stages, and Execute runs the command against the image. Every outgoing frame passes through
 * SendFrame, which encodes with tx_ and either emits at once through OnSend or hands the bytes to
 * a reused timer in SendLater. Serve and ResetLink share the try count and the repeat memory;
 * ResetLink clears them together with the receive buffer and the pending timers. Each step writes
 * a line through Trace when OnTrace is set.
 */
#include "SimulatedDevice.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

// A receive buffer fed with noise that never completes a frame must not grow without end.
constexpr size_t kRxLimit = 16384;
// Past kRxLimit everything but the last kRxKeep bytes is dropped, so a partial frame at the end
// survives: 16400 buffered bytes lose 12304 and keep 4096.
constexpr size_t kRxKeep = 4096;

// Any value outside the five listed kinds is traced as "?".
const char* InfoName(TInfo info) {
  switch (info) {
    case TInfo::nem_kerek_nyugtat: return "nem_kerek_nyugtat";
    case TInfo::kerek_nyugtat: return "kerek_nyugtat";
    case TInfo::pozitiv_nyugta: return "pozitiv_nyugta";
    case TInfo::negativ_nyugta: return "negativ_nyugta";
    case TInfo::ismetelt_csomag: return "ismetelt_csomag";
  }
  return "?";
}

// Upper-case two-digit hex with single spaces, e.g. bytes 01 AB give "01 AB"; the trailing space
// is popped only when there is output, so empty input gives an empty string.
std::string Hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// The five command letters read as text, the raw bytes behind them in hex.
std::string PayloadText(std::string_view payload) {
  // Takes at most five leading printable non-space ASCII bytes as text: "CSYRE" followed by 10 00
  // 04 gives "CSYRE 10 00 04"; a payload starting with any other byte is all hex, with no leading
  // space.
  size_t letters = 0;
  while (letters < payload.size() && letters < 5 && payload[letters] >= 0x21 && payload[letters] <= 0x7E) {
    ++letters;
  }
  std::string out(payload.substr(0, letters));
  if (payload.size() > letters) {
    if (!out.empty()) out += ' ';
    out += Hex(payload.substr(letters));
  }
  return out;
}

// Serials run 1..250 and wrap: 7 gives 8, 250 gives 1, and 0 gives 1, so the first event after
// construction carries serial 1.
uint8_t NextSerial(uint8_t serial) { return static_cast<uint8_t>(serial % 250 + 1); }

}  // namespace

// asyer is only true for a long-variant frame with Enable_ASYER set.
struct SimulatedDevice::Incoming {
  std::string payload;
  TInfo info;
  uint8_t serial;
  uint32_t source;
  uint32_t dest;
  bool longVariant;
  bool asyer;
};

// Each slot is created once and reused; SendLater refills bytes, trace and counter, and the
// counter is raised when the timer fires, not when it is scheduled.
struct SimulatedDevice::Pending {
  std::unique_ptr<Timer> timer;
  std::string bytes;
  std::string trace;
  uint64_t* counter = nullptr;
};

SimulatedDevice::SimulatedDevice(Clock& clock, TimerFactory& timers)
    : clock_(clock), timers_(timers), image_(kImageSize, '\0') {
  rx_.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
}

// The timeout callbacks capture this, so they are cleared and the timers stopped before the
// members are destroyed.
SimulatedDevice::~SimulatedDevice() {
  for (auto& p : pending_) {
    p->timer->OnTimeout = nullptr;
    p->timer->Stop();
  }
}

void SimulatedDevice::SetAddress(uint32_t address) {
  if (address == 0 || (address > 250 && address <= 255)) {
    throw std::invalid_argument("device address must be 1..250 or above 255");
  }
  address_ = address;
}

// Idle slots stay in pending_ for reuse, so only active timers count as pending answers.
size_t SimulatedDevice::PendingAnswers() const {
  size_t n = 0;
  for (const auto& p : pending_) n += p->timer->IsActive() ? 1 : 0;
  return n;
}

void SimulatedDevice::Receive(std::string_view bytes) {
  rxBuffer_.append(bytes);
  if (rxBuffer_.size() > kRxLimit) {
    Trace("RX buffer overflow, " + std::to_string(rxBuffer_.size() - kRxKeep) + " bytes dropped");
    rxBuffer_.erase(0, rxBuffer_.size() - kRxKeep);
  }
  // A transport may loop our own output straight back in; the running pass picks it up.
  if (receiving_) return;
  // The flag makes a nested Receive only append; the running loop then extracts those bytes too.
  // The catch clears it before rethrowing, or every later Receive would only append and never
  // extract.
  receiving_ = true;
  try {
    for (;;) {
      std::string skipped;
      std::string frame = rx_.ExtractFrame(rxBuffer_, &skipped);
      // An empty result means no complete frame is buffered; the remaining bytes wait for the next
      // call.
      if (frame.empty()) break;
      HandleFrame(frame, skipped);
    }
  } catch (...) {
    receiving_ = false;
    throw;
  }
  receiving_ = false;
}

void SimulatedDevice::HandleFrame(const std::string& frame, const std::string& skipped) {
  ++counters_.framesReceived;
  if (!skipped.empty()) Trace("RX junk " + Hex(skipped));

  TZEBDecoded decoded = rx_.DecodeFrame(frame);
  if (decoded.Result != TDecodeResult::Ok) {
    ++counters_.framesBad;
    Trace("RX bad frame (" + DecodeResultText(decoded.Result) + ") " + Hex(frame));
    return;
  }
  const TZEBHeader& h = decoded.Header;
  const bool longVariant = h.Variant == TFrameVariant::fvZEBW;
  Incoming in{std::move(decoded.Payload), h.Info, h.CsomagSorszam, h.Felado, h.Cimzett, longVariant,
              longVariant && h.Enable_ASYER};
  Trace(std::string("RX ") + (in.longVariant ? "ZEBW " : "ZEB ") + std::to_string(in.source) + "->" +
        std::to_string(in.dest) + " #" + std::to_string(in.serial) + " " + InfoName(in.info) +
        (in.payload.empty() ? "" : " " + PayloadText(in.payload)));

  // A broadcast request is served like an addressed one, so its answer goes back to the frame's
  // source.
  if (in.dest != address_ && in.dest != ZEB_BROADCAST_ADDRESS) {
    Trace("   not for this device");
    return;
  }
  ++counters_.framesForMe;
  // Acknowledgements from the PC are counted as for this device but never reach Serve, so they
  // leave the try count and the repeat memory untouched.
  if (in.info == TInfo::pozitiv_nyugta || in.info == TInfo::negativ_nyugta ||
      in.info == TInfo::ismetelt_csomag) {
    return;  // the PC acknowledging one of our events; nothing to do
  }
  Serve(in);
}

void SimulatedDevice::Serve(const Incoming& in) {
  // A long-address device always answers long; a short-address one follows the request's variant.
  const bool longVariant = IsLongAddress() || in.longVariant;
  const bool askAck = in.info == TInfo::kerek_nyugtat;
  // Only answers are delayed and carry the wrong serial: with a 100 ms answer delay and
  // lateAnswerMs 50 the answer leaves after 150 ms, while acknowledgements and negative
  // acknowledgements go at once with the request's serial.
  const uint32_t answerDelay = answerDelayMs_ + faults.lateAnswerMs;
  const uint8_t answerSerial = faults.wrongSerial ? NextSerial(in.serial) : in.serial;

  // The PC repeats a request whose answer it missed: answer again, do not execute twice.
  if (served_ && in.source == servedFrom_ && in.serial == servedSerial_ && in.payload == servedPayload_) {
    ++counters_.repeatsServed;
    Trace("   repeat of the request served last");
    // Only the long variant has room for the repeated-packet kind; a short frame would
    // carry it as a plain packet.
    if (askAck && !faults.noAck) {
      SendFrame("", longVariant ? TInfo::ismetelt_csomag : TInfo::pozitiv_nyugta, in.serial, in.source,
                longVariant, 0, &counters_.acksSent);
    }
    if (servedHasAnswer_ && !faults.ackWithoutAnswer) {
      SendFrame(servedAnswer_, TInfo::nem_kerek_nyugtat, answerSerial, in.source, longVariant, answerDelay,
                &counters_.answersSent);
    }
    return;
  }

  // The serial is not compared here, so the same payload resent with a new serial keeps counting
  // tries.
  if (in.source != tryFrom_ || in.payload != tryPayload_) {
    tryFrom_ = in.source;
    tryPayload_ = in.payload;
    tries_ = 0;
  }
  const int tryNo = ++tries_;
  if (tryNo < faults.answerFromTry) {
    Trace("   try " + std::to_string(tryNo) + " left unanswered");
    return;
  }
  // Worked stages with answerFromTry 3, nackTries 1, errorCodeTries 2: tries 1 and 2 are silent,
  // try 3 (stage 0) is refused, tries 4 and 5 get the error code, try 6 is executed. The max makes
  // an answerFromTry of 0 or less act like 1.
  int stage = tryNo - std::max(faults.answerFromTry, 1);
  if (stage < faults.nackTries) {
    SendFrame("", TInfo::negativ_nyugta, in.serial, in.source, longVariant, 0, &counters_.nacksSent);
    return;
  }
  stage -= faults.nackTries;
  const bool errorAnswer = stage < faults.errorCodeTries;

  if (askAck && !faults.noAck) {
    SendFrame("", TInfo::pozitiv_nyugta, in.serial, in.source, longVariant, 0, &counters_.acksSent);
  }

  if (errorAnswer) {
    // Refused with an error code: nothing is executed and the request stays open.
    std::string answer = "A" + in.payload.substr(1, 4) + faults.errorCode;
    if (!faults.ackWithoutAnswer) {
      SendFrame(answer, TInfo::nem_kerek_nyugtat, answerSerial, in.source, longVariant, answerDelay,
                &counters_.answersSent);
    }
    return;
  }

  bool hasAnswer = false;
  bool restart = false;
  std::string answer = Execute(in, hasAnswer, restart);
  // Clearing tryPayload_ makes the next request, even with the same payload, start again at try 1.
  tries_ = 0;
  tryPayload_.clear();

  // The acknowledgement above went out with delay 0 and has already been emitted, so ResetLink
  // only drops delayed answers, including any still pending for earlier requests.
  if (restart) {
    ++counters_.restarts;
    Trace("   restarting");
    ResetLink();
    return;
  }
  // Requests with no answer are remembered too, so a repeat of one is acknowledged but not
  // answered.
  served_ = true;
  servedFrom_ = in.source;
  servedSerial_ = in.serial;
  servedPayload_ = in.payload;
  servedAnswer_ = answer;
  servedHasAnswer_ = hasAnswer;
  if (hasAnswer && !faults.ackWithoutAnswer) {
    SendFrame(answer, TInfo::nem_kerek_nyugtat, answerSerial, in.source, longVariant, answerDelay,
              &counters_.answersSent);
  }
}

std::string SimulatedDevice::Execute(const Incoming& in, bool& hasAnswer, bool& restart) {
  const std::string& p = in.payload;
  const std::string cmd = p.substr(0, 5);
  hasAnswer = true;
  restart = false;

  // Reads the little-endian start address and the count, e.g. bytes 10 01 08 give address 272 and
  // 8 bytes; the range may end exactly at kImageSize, so address 4090 with 8 bytes (4098) is
  // refused.
  auto rangeOk = [&](size_t& addr, size_t& size) {
    addr = static_cast<unsigned char>(p[5]) | (static_cast<unsigned char>(p[6]) << 8);
    size = static_cast<unsigned char>(p[7]);
    return addr + size <= kImageSize;
  };
  size_t addr = 0;
  size_t size = 0;
  // The length test comes first because rangeOk reads bytes 5 to 7; a count of 0 reads nothing and
  // answers a bare "ASYRE".
  if (cmd == "CSYRE" && p.size() == 8 && rangeOk(addr, size)) {
    return "ASYRE" + image_.substr(addr, size);
  }
  // The write must carry exactly the counted data bytes after the eight-byte header, and the
  // answer echoes the address and count bytes.
  if (cmd == "CSYWE" && p.size() >= 8 && rangeOk(addr, size) && p.size() == 8 + size) {
    if (faults.dropWrites) {
      ++counters_.writesDropped;
      Trace("   write not stored (drop-writes)");
    } else {
      image_.replace(addr, size, p, 8, size);
    }
    return "ASYWE" + p.substr(5, 3);
  }
  // CSYSI, CSYRP and CSYRS match only with no bytes after the five letters; with extra bytes they
  // fall through to the refusal.
  if (p == "CSYSI") return "ASYSI" + identity_;
  if (p == "CSYRP") {
    ++counters_.parameterReloads;
    return "ASYRP";
  }
  if (p == "CSYRS") {
    hasAnswer = false;
    restart = true;
    return {};
  }
  Trace("   cannot serve " + PayloadText(p));
  // The refusal is kept as the answer even when it is not sent; cmd holds fewer than five letters
  // when the payload was shorter.
  hasAnswer = in.asyer;
  return "ASYER" + cmd;
}

void SimulatedDevice::SendFrame(std::string_view payload, TInfo info, uint8_t serial, uint32_t dest,
                                bool longVariant, uint32_t delayMs, uint64_t* counter) {
  TZEBHeader header;
  header.Cimzett = dest;
  header.Felado = address_;
  // The low byte of the address, e.g. address 300 gives 44.
  header.Felado_rovid_cim = static_cast<uint8_t>(address_ & 0xFF);
  header.CsomagSorszam = serial;
  header.Info = info;
  header.Variant = longVariant ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB;
  const TZEBEncoded sent = tx_.Encode(std::move(header), payload);
  // The trace shows the serial from the encoder's header, the value actually put into the frame.
  std::string trace = std::string("TX ") + (longVariant ? "ZEBW " : "ZEB ") + std::to_string(address_) + "->" +
                      std::to_string(dest) + " #" + std::to_string(sent.Header.CsomagSorszam) + " " +
                      InfoName(info) + (payload.empty() ? "" : " " + PayloadText(payload));
  // The junk goes in front of every frame, acknowledgements and events included.
  std::string bytes = faults.junkBeforeFrame + sent.Frame;
  if (delayMs == 0) {
    if (counter) ++*counter;
    Trace(trace);
    Emit(bytes);
    return;
  }
  SendLater(std::move(bytes), std::move(trace), delayMs, counter);
}

void SimulatedDevice::SendLater(std::string bytes, std::string traceLine, uint32_t delayMs, uint64_t* counter) {
  // Timers are reused rather than destroyed, since a timer may not be destroyed from
  // inside its own expiry.
  Pending* slot = nullptr;
  // The first idle slot is reused; a new one is only added when all are active.
  for (auto& p : pending_) {
    if (!p->timer->IsActive()) {
      slot = p.get();
      break;
    }
  }
  if (!slot) {
    pending_.push_back(std::make_unique<Pending>());
    slot = pending_.back().get();
    slot->timer = timers_.CreateTimer();
    slot->timer->SetSingleShot(true);
    // The captured slot pointer stays valid as pending_ grows because each Pending lives in its
    // own heap allocation. The bytes are moved out before Emit, so a send scheduled from inside
    // OnSend that reuses this now idle slot cannot overwrite them.
    slot->timer->OnTimeout = [this, slot] {
      std::string out = std::move(slot->bytes);
      if (slot->counter) ++*slot->counter;
      Trace(slot->trace);
      Emit(out);
    };
  }
  slot->bytes = std::move(bytes);
  slot->trace = std::move(traceLine);
  slot->counter = counter;
  slot->timer->SetInterval(delayMs);
  slot->timer->Start();
}

void SimulatedDevice::SendEvent(std::string_view payload, bool askAck) {
  // Events have their own serial sequence, independent of the request serials they answer, and
  // their variant depends only on the device's own address.
  eventSerial_ = NextSerial(eventSerial_);
  SendFrame(payload, askAck ? TInfo::kerek_nyugtat : TInfo::nem_kerek_nyugtat, eventSerial_, ZEB_PC_ADDRESS,
            IsLongAddress(), 0, &counters_.eventsSent);
}

void SimulatedDevice::SendIdentification() { SendEvent("ESYSI" + identity_); }

void SimulatedDevice::SendRaw(std::string_view bytes) {
  Trace("TX raw " + Hex(bytes));
  Emit(std::string(bytes));
}

// Timer slots survive for reuse; the image, the counters and the event serial are kept.
// servedHasAnswer_ is left as it is, but served_ being false keeps it from being used.
void SimulatedDevice::ResetLink() {
  rxBuffer_.clear();
  for (auto& p : pending_) p->timer->Stop();
  tries_ = 0;
  tryPayload_.clear();
  served_ = false;
  servedPayload_.clear();
  servedAnswer_.clear();
}

void SimulatedDevice::Emit(const std::string& bytes) {
  if (OnSend) OnSend(bytes);
}

void SimulatedDevice::Trace(const std::string& line) {
  if (!OnTrace) return;
  WallTime t = clock_.Now();
  char stamp[16];
  // "HH:MM:SS.mmm " is 13 characters, which fits the 16-byte buffer with its terminator.
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.msec);
  OnTrace(stamp + line);
}
