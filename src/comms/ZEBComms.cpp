// The engine's outgoing side: building and accepting requests, the frames that leave the
// engine, and finishing requests.

#include "comms/ZEBComms.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "comms/CommsText.h"
#include "log/logUnit.h"
#include "log/uNaploComponent.h"
#include "platform/Listener.h"

namespace {

// A pair of options that may not be set together, and the text the "Invalid options" error carries
// for it.
struct OptionConflict {
  TPSOption a;
  TPSOption b;
  const char* text;
};

// Checked in this order; the first pair found names the error.
constexpr OptionConflict kConflicts[] = {
    {psoForceAck, psoDontAck, "psoForceAck, psoDontAck"},
    {psoDontAck, psoWaitAfterAck, "psoDontAck, psoWaitAfterAck"},
    {psoForceWait, psoDontWait, "psoForceWait, psoDontWait"},
    {psoForceWait, psoDontQueue, "psoForceWait, psoDontQueue"},
    {psoWaitAfterAck, psoDontWait, "psoWaitAfterAck, psoDontWait"},
    {psoWaitAfterAck, psoDontQueue, "psoWaitAfterAck, psoDontQueue"},
    {psoDontWait, psoUsePollTimeout, "psoDontWait, psoUsePollTimeout"},
    {psoFirstInQueue, psoDontQueue, "psoFirstInQueue, psoDontQueue"},
    {psoDontQueue, psoUsePollTimeout, "psoDontQueue, psoUsePollTimeout"},
    {psoDontLog, psoLogAsPoll, "psoDontLog, psoLogAsPoll"},
};

// Serials run up to 250 and wrap to 1: 250 + 1 = 251 gives 1. Values of 250 or less, zero and
// negatives included, pass unchanged.
int WrapSerial(int serial) { return serial > 250 ? 1 : serial; }

// Takes a 64-bit value so that the absolute value of INT32_MIN cannot overflow; it becomes
// 2147483648 and is clamped to INT32_MAX. A wait of -5000 becomes 5000.
int AbsWait(int64_t wait) { return static_cast<int>(std::min<int64_t>(std::llabs(wait), INT32_MAX)); }

}  // namespace

// Walks kConflicts in table order. With psoForceAck, psoDontAck, psoForceWait and psoDontWait all
// set, it returns "psoForceAck, psoDontAck" and never reaches the later pair.
std::string ConflictingOptions(TPSOptions options) {
  for (const auto& c : kConflicts)
    if (options.Has(c.a) && options.Has(c.b)) return c.text;
  return {};
}

// The checks run in priority order and the first that applies decides. For example, a request
// expecting an answer and carrying no options gets false, while psoForceAck on the same request
// gets true.
bool AckRequested(const TKuldendo& r) {
  const TPSOptions& o = r.Options;
  if (o.Has(psoExplicitAck)) return r.AckValue;
  if (o.Has(psoDontQueue)) return o.Has(psoForceAck);
  if (o.Has(psoForceAck)) return true;
  if (!r.ExpectedAnswer.empty()) return false;  // the answer itself confirms the request
  if (o.Has(psoDontWait) || o.Has(psoDontAck)) return false;
  return true;
}

// When both force options are set, ForcedVariant picks ZEBW.
bool VariantForced(const TKuldendo& r) { return r.Options.Has(psoForceZEBW) || r.Options.Has(psoForceZEB); }

// Only meaningful when VariantForced is true; otherwise TransmitHead passes OverrideVariant false
// and SendFrame ignores this value.
TFrameVariant ForcedVariant(const TKuldendo& r) {
  return r.Options.Has(psoForceZEBW) ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB;
}

TAsyerMode AsyerMode(const TKuldendo& r) {
  return r.Options.Has(psoNoASYER) ? TAsyerMode::Cleared : TAsyerMode::EngineSetting;
}

// A null request is dropped without any callback; the engine is also recorded as the request's
// origin.
void SendWith(std::shared_ptr<TKuldendo> request, TZEBComms* engine) {
  if (!request) return;
  if (!engine)
    throw EZEBCommsError(FormatText("Unassigned ZEBPort in SendWith. Pck: %s", DecText(request->Packet).c_str()));
  engine->Enqueue(std::move(request), engine);
}

// FTick starts from the clock's current tick. The generator is seeded before SeedFromRandom draws
// the serial counters from it. The destructor stops each of the seven timers without a null check.
TZEBComms::TZEBComms(Clock& clock, TimerFactory& timers, PortFactory* portFactory)
    : FClock(clock),
      FTick(clock.TickMs()),
      FTimers(timers),
      FPortFactory(portFactory),
      FRandom(std::random_device{}()) {
  SeedFromRandom();
  WireTimers();
}

TZEBComms::~TZEBComms() {
  // Set first: Refuse, QuickCommand and CompleteRequest skip their callbacks once it is set, so
  // the SetActive(false) below reports nothing to callers.
  FDestroying = true;
  Logging.LogWriter = nullptr;
  Logging.LogMemo = nullptr;
  FNaploKomponens = nullptr;
  for (Timer* t : {FSendTimer.get(), FAnswerTimer.get(), FQueueTimer.get(), FReconnectTimer.get(), FPollTimer.get(),
                   FProcessTimer.get(), FSlowWriteTimer.get()}) {
    t->Stop();
    t->OnTimeout = nullptr;
  }
  // Port notifications are detached before deactivation and closing, so none of them re-enters a
  // half-destroyed engine.
  if (FPort) {
    FPort->OnDataAvailable = nullptr;
    FPort->OnConnected = nullptr;
    FPort->OnDisconnected = nullptr;
    FPort->OnError = nullptr;
  }
  if (FActive) SetActive(false);
  if (FPort) {
    // A destructor must not throw, so any failure of Close is swallowed.
    try {
      FPort->Close();
    } catch (...) {
    }
    FPort.reset();
  }
  // The bound socket is closed only when still connected, then simply forgotten.
  if (FBoundSocket && FBoundSocket->IsConnected()) FBoundSocket->Close();
  FBoundSocket = nullptr;
}

// Reseeding also redraws every serial counter, so the same seed always gives the same serial
// sequence.
void TZEBComms::Randomize(uint32_t seed) {
  FRandom.seed(seed);
  SeedFromRandom();
}

// Everything random in the engine follows from its one generator, so that a seed makes the
// engine's serial numbers (the codecs' too) repeatable.
void TZEBComms::SeedFromRandom() {
  // RandomBelow(249) yields 0..248, so both counters start in 1..249.
  FLastSerial = static_cast<int>(RandomBelow(249)) + 1;
  FLastRxSerial = static_cast<int>(RandomBelow(249)) + 1;
  FRxProtocol.SeedSerials(static_cast<uint32_t>(FRandom()));
  FTxProtocol.SeedSerials(static_cast<uint32_t>(FRandom()));
}

// Sets the counters as given, with no range check or wrapping.
void TZEBComms::SetSerialCounters(int lastSerial, int lastRxSerial, int lastAckSerial, int quickSerial) {
  FLastSerial = lastSerial;
  FLastRxSerial = lastRxSerial;
  FLastAckSerial = lastAckSerial;
  FQuickSerial = quickSerial;
}

uint32_t TZEBComms::RandomBelow(uint32_t bound) {
  // A bound of 0 would make the distribution's upper limit wrap to the largest value, so it
  // returns 0 instead.
  return bound == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, bound - 1)(FRandom);
}

const TKuldendo* TZEBComms::QueueItem(size_t index) const {
  return index < FQueue.size() ? FQueue[index].get() : nullptr;
}

void TZEBComms::SetZEBMode(TZEBMode mode) {
  FRxProtocol.ZEBMode = mode;
  FTxProtocol.ZEBMode = mode;
}

void TZEBComms::SetNaploKomponens(TNaploComponent* component) {
  // Clearing resets LogWriter only while it still points at the old component's writer; a writer
  // assigned elsewhere stays.
  if (!component && FNaploKomponens && Logging.LogWriter == &FNaploKomponens->Naplo()) Logging.LogWriter = nullptr;
  FNaploKomponens = component;
  if (component) Logging.LogWriter = &component->Naplo();
}

// ---- Building requests ------------------------------------------------------------------

void TZEBComms::SendRequest(const std::string& Packet, uint32_t Address, const std::string& ExpectedAnswer,
                            TOnIncoming_tagged OnAnswer, TOnIncoming_tagged OnError, int Tag, int Wait,
                            bool IncSerialOnRepeat) {
  auto r = std::make_shared<TKuldendo>();
  r->Packet = Packet;
  r->Address = Address;
  r->ExpectedAnswer = ExpectedAnswer;
  r->OnAnswer = std::move(OnAnswer);
  r->OnError = std::move(OnError);
  r->Tag = Tag;
  r->Wait = AbsWait(Wait);
  r->Options.Add(psoTaggedCallbacks);
  if (IncSerialOnRepeat) r->Options.Add(psoIncSerialOnRepeat);
  // "#" means any answer, with the wait forced.
  if (r->ExpectedAnswer == "#") {
    r->ExpectedAnswer = "*";
    r->Options.Add(psoForceWait);
  }
  // A positive wait asks for an acknowledgement and a wait after it. Without an expected answer
  // the wait itself is forced too.
  if (r->Wait > 0) {
    r->Options.Add(psoForceAck);
    r->Options.Add(psoWaitAfterAck);
    if (r->ExpectedAnswer.empty()) r->Options.Add(psoForceWait);
  }
  Enqueue(std::move(r), this);
}

void TZEBComms::SendCommand(const std::string& Packet, bool Ack, uint32_t Address) {
  auto r = std::make_shared<TKuldendo>();
  r->Packet = Packet;
  r->Address = Address;
  // No callbacks are set, so CompleteRequest reports success through OnRead.
  r->Options = {psoForceWait, psoNoRepeat, psoExplicitAck};
  r->AckValue = Ack;
  Enqueue(std::move(r), this);
}

// ---- Accepting requests -------------------------------------------------------------------

void TZEBComms::Enqueue(std::shared_ptr<TKuldendo> request, TZEBComms* origin) {
  if (!request) return;
  TKuldendo& r = *request;
  // Address 0 means the link's address, or 1 when that is also 0.
  if (r.Address == 0) r.Address = Link.ZEBAddress != 0 ? Link.ZEBAddress : 1;
  // Callers that fill the request themselves may hand a negative wait; every wait computed
  // from it assumes a length, and a negative one would otherwise read as weeks.
  r.Wait = AbsWait(r.Wait);

  const bool dontQueue = r.Options.Has(psoDontQueue);
  // A deactivation in progress counts as inactive, so that callbacks fired while the queue
  // is being emptied cannot refill it.
  if (!FActive || FDeactivating) return Refuse(r, zeb_result::NotActive, "NEM AKTIV");
  if (dontQueue && !FConnected) return Refuse(r, zeb_result::NoConnection, "NINCS KAPCS");
  // A negative PufferSize counts as 0, which refuses every queued request. psoDontQueue requests
  // bypass the limit because they never enter the queue.
  if (!dontQueue && FQueue.size() >= static_cast<size_t>(std::max(Requests.PufferSize, 0)))
    return Refuse(r, zeb_result::QueueFullOrWriteError, "PUFFER TELE");
  // Jumping the queue is refused while a request is in flight and the send timer runs.
  if (r.Options.Has(psoFirstInQueue) && FSendTimer->IsActive() && FWaitState != TWaitState::Idle)
    return Refuse(r, zeb_result::Refused, "NEM PAUSED");

  // These checks come after the refusals, so a refused request never raises even when its options
  // conflict.
  if (r.ObjTag && !r.OnResult)
    throw EZEBCommsError("Use of ObjTag without specifing OnResult: " + DecText(r.Packet));
  const std::string conflict = ConflictingOptions(r.Options);
  if (!conflict.empty())
    throw EZEBCommsError(FormatText("Invalid options: %s (%s)", conflict.c_str(), DecText(r.Packet).c_str()));

  r.Origin = origin;
  // Sent at once, outside the queue and its retries.
  if (dontQueue) return QuickCommand(request);
  if (r.Options.Has(psoFirstInQueue))
    FQueue.push_front(std::move(request));
  else
    FQueue.push_back(std::move(request));
  // The send timer drives transmission of the queue's head.
  if (!FSendTimer->IsActive()) FSendTimer->Start();
}

void TZEBComms::Refuse(TKuldendo& r, uint16_t code, const char* text) {
  // Logged unless psoDontLog is set. A tagged request hears only OnError, with an empty answer.
  LogPacket(text, TCommLogKind::Request, 0, !r.Options.Has(psoDontLog), r.Packet, -1, r.Address, -1, -1);
  if (FDestroying) return;
  if (r.Options.Has(psoTaggedCallbacks)) {
    if (r.OnError) r.OnError(std::string(), code, r.Tag);
  } else if (r.OnResult) {
    r.OnResult(*this, std::string(), code, r.Tag, r.ObjTag, r.TagStr);
  }
}

void TZEBComms::QuickCommand(const std::shared_ptr<TKuldendo>& request) {
  TKuldendo& r = *request;
  // Starts from FQuickSerial + 1 and skips any serial within 10 of FLastSerial or FLastRxSerial.
  // With FQuickSerial 5, FLastSerial 12 and FLastRxSerial 200, the candidates 6..22 are all within
  // 10 of 12, so it picks 23.
  if (!r.Options.Has(psoKeepSerial)) {
    // Well away from the serials in use, so that a late answer is not taken for this one.
    int s = FQuickSerial;
    do {
      s = WrapSerial(s + 1);
    } while (std::abs(s - FLastSerial) <= 10 || std::abs(s - FLastRxSerial) <= 10);
    r.Serial = s;
  }
  LogPacket("GYORSPARANCS", TCommLogKind::Transmission, 0, !r.Options.Has(psoDontLog), r.Packet, -1, r.Address, -1,
            r.Serial);
  // OnBeforeSend may still change the request; every field is read after it returns.
  if (r.OnBeforeSend && !FDestroying) r.OnBeforeSend(r, *this);
  // No answer is waited for: code 0 calls OnAnswer with an empty answer, any other code calls
  // OnError.
  const uint16_t code =
      QuickSend(r.Packet, AckRequested(r) ? TInfo::kerek_nyugtat : TInfo::nem_kerek_nyugtat,
                AsyerMode(r), r.Options.Has(psoDisableBitmatrix), r.Serial, r.Address);
  if (FDestroying) return;
  if (r.Options.Has(psoTaggedCallbacks)) {
    const TOnIncoming_tagged& cb = code == 0 ? r.OnAnswer : r.OnError;
    if (cb) cb(std::string(), code, r.Tag);
  } else if (r.OnResult) {
    r.OnResult(*this, std::string(), code, r.Tag, r.ObjTag, r.TagStr);
  }
}

// ---- Frames leaving the engine ----------------------------------------------------------------

// Both send paths build the whole header of every frame, so nothing of an earlier frame
// leaks into this one. The variant follows the destination, so that no frame of the engine
// ever carries only an address's low byte.
uint16_t TZEBComms::EncodeTx(const std::string& Payload, TInfo Info, TAsyerMode ASYERMode, bool DisableBitmatrix,
                             int serial, uint32_t Destination, std::string& frame,
                             std::optional<TFrameVariant> forced) {
  TZEBHeader header;
  header.Cimzett = Destination;
  header.Felado = ZEB_PC_ADDRESS;
  // psoNoASYER clears the flag; otherwise the engine setting applies.
  header.Enable_ASYER = ASYERMode == TAsyerMode::EngineSetting ? Requests.Enable_ASYER : false;
  header.Disable_bitmatrix = DisableBitmatrix;
  header.Info = Info;
  // Only the low 8 bits of the serial travel in the frame.
  header.CsomagSorszam = static_cast<uint8_t>(serial);
  // A forced variant wins over the codec mode's; FrameVariantFor then fits it to the destination.
  header.Variant = FrameVariantFor(forced.value_or(EncodedVariant(FTxProtocol.ZEBMode)), Destination);
  // Any exception from the encoder is reported as TooLong, and `frame` is left unchanged.
  try {
    frame = FTxProtocol.Encode(std::move(header), Payload).Frame;
  } catch (const std::exception&) {
    return zeb_result::TooLong;
  }
  return zeb_result::Ok;
}

uint16_t TZEBComms::SendFrame(const std::string& Payload, TInfo Info, TFrameVariant Variant,
                              bool OverrideVariant, TAsyerMode ASYERMode, bool DisableBitmatrix, int Serial,
                              uint32_t Destination) {
  if (!FConnected) return zeb_result::NoConnection;
  if (!FActive) return zeb_result::NotActive;

  int serial;
  if (Serial >= 0) {
    serial = Serial & 0xFF;
  } else {
    // With FLastSerial 250 the next serial is 1; if the last acknowledgement used 1, it becomes 2.
    serial = WrapSerial(FLastSerial + 1);
    // Never reuse the serial of the acknowledgement just sent: the device would take the
    // new frame for a repeat.
    if (serial == FLastAckSerial) serial = WrapSerial(serial + 1);
  }
  // Acknowledgements advance only FLastAckSerial, so they do not consume request serials.
  if (Info == TInfo::pozitiv_nyugta)
    FLastAckSerial = serial;
  else
    FLastSerial = serial;

  std::optional<TFrameVariant> forced;
  if (OverrideVariant) forced = Variant;
  std::string frame;
  const uint16_t encoded = EncodeTx(Payload, Info, ASYERMode, DisableBitmatrix, serial, Destination, frame, forced);
  if (encoded != 0) return encoded;

  // These are recorded before the frame is put, so they hold even when the write fails.
  FLastFrameSent = frame;
  if (Info != TInfo::pozitiv_nyugta) FWaitFromAddress = Destination;
  FLastSendTime = NowMs();
  // TPutResult values equal result codes, so the cast gives Ok or QueueFullOrWriteError.
  return static_cast<uint16_t>(PutFrame(frame));
}

uint16_t TZEBComms::QuickSend(const std::string& Payload, TInfo Info, TAsyerMode ASYERMode, bool DisableBitmatrix,
                              int Serial, uint32_t Destination) {
  if (!FConnected) return zeb_result::NoConnection;
  if (!FActive) return zeb_result::NotActive;

  // A negative Serial reuses FQuickSerial without advancing it. Quick frames leave FLastSerial and
  // FLastFrameSent alone and go through PutFrameDirect.
  const int serial = Serial >= 0 ? (Serial & 0xFF) : FQuickSerial;
  FQuickSerial = serial;
  std::string frame;
  const uint16_t encoded = EncodeTx(Payload, Info, ASYERMode, DisableBitmatrix, serial, Destination, frame);
  if (encoded != 0) return encoded;

  FQuickFrameSent = frame;
  return static_cast<uint16_t>(PutFrameDirect(frame));
}

int TZEBComms::NextSerial(int serial) const { return WrapSerial(serial + 1); }

// Increments under irpAlwaysIncrement, or under irpUseParameter when the request has
// psoIncSerialOnRepeat; otherwise the repeat keeps its serial. Serial 250 would become 1.
void TZEBComms::ApplyRepeatSerialRule(TKuldendo& r) {
  const bool increment =
      Requests.IDOfRepeatedPackets == TIDOfRepeatedPackets::irpAlwaysIncrement ||
      (Requests.IDOfRepeatedPackets == TIDOfRepeatedPackets::irpUseParameter && r.Options.Has(psoIncSerialOnRepeat));
  if (increment) r.Serial = NextSerial(r.Serial);
}

uint16_t TZEBComms::TransmitHead(TKuldendo& head, bool ack) {
  const uint16_t r = SendFrame(head.Packet, ack ? TInfo::kerek_nyugtat : TInfo::nem_kerek_nyugtat, ForcedVariant(head),
                               VariantForced(head), AsyerMode(head), head.Options.Has(psoDisableBitmatrix), head.Serial,
                               head.Address);
  // Stamped even when SendFrame failed.
  head.SendTick = Tick();
  return r;
}

// ---- Finishing requests -------------------------------------------------------------------------

void TZEBComms::CompleteRequest(size_t index, uint16_t code, bool ackFlag, const std::string& answer) {
  // An index beyond the queue is ignored.
  if (index >= FQueue.size()) return;
  // Everything the callbacks need is copied out before the erase, so they may change the queue or
  // deactivate the engine.
  std::shared_ptr<TKuldendo> r = FQueue[index];
  const int tag = r->Tag;
  const std::string tagStr = r->TagStr;
  void* const objTag = r->ObjTag;
  const TOnZEBCmdResult onResult = r->OnResult;
  bool tagged = r->Options.Has(psoTaggedCallbacks);
  const bool discard = r->Discard;
  TOnIncoming_tagged callback;
  if (!discard) callback = code == 0 ? r->OnAnswer : r->OnError;

  // Removed before calling back, so the callback sees the queue without it.
  FQueue.erase(FQueue.begin() + static_cast<std::ptrdiff_t>(index));
  // Drops this function's reference; the request lives on only if a caller kept its own.
  r.reset();

  if (discard) return;
  // A success with no callback falls back to OnRead in tagged form. When it ended on an
  // acknowledgement and Nyugtat_is_jelezze is off, nothing is called.
  if (code == 0 && !callback && !onResult) {
    tagged = true;
    if (!(ackFlag && !Requests.Nyugtat_is_jelezze)) callback = OnRead;
  }
  const std::string text = ackFlag && Requests.Nyugtat_is_jelezze ? std::string("CSYAC") : answer;
  if (FDestroying) return;
  if (tagged) {
    if (callback) callback(text, code, tag);
  } else if (onResult) {
    onResult(*this, text, code, tag, objTag, tagStr);
  }
}

// Restarting the send timer lets the next queued request go out.
void TZEBComms::GoIdle() {
  FWaitState = TWaitState::Idle;
  if (!FSendTimer->IsActive()) FSendTimer->Start();
}
