// The engine's incoming side: cutting frames out of the receive buffer, classifying each
// against the request in flight, acknowledging, and handing unsolicited packets on.

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "comms/CommsText.h"
#include "comms/IncomingCase.h"
#include "comms/TextSensor.h"
#include "comms/ZEBComms.h"

namespace {

}  // namespace

// A nested call returns at once, and the Reset destructor clears the flag, stops the process timer
// and traces the exit on every return path, including the early ones for an inactive engine and
// text-sensor mode.
void TZEBComms::ProcessRxBuffer() {
  if (FInProcessing) return;
  FInProcessing = true;
  struct Reset {
    TZEBComms& c;
    ~Reset() {
      c.FInProcessing = false;
      c.FProcessTimer->Stop();
      c.Trace("TZEBComms.OnPckProcessing Kilépés");
    }
  } reset{*this};
  Trace("TZEBComms.OnPckProcessing Belépés");
  if (!FActive) return;

  // In this mode the buffer is read as newline-terminated text lines, and no frame is cut from it.
  if (Requests.KRM_to_ZEB) {
    RunTextSensorConversion();
    return;
  }
  // Frames are taken one at a time until none is left or the engine stops, so one timer tick
  // empties everything already received.
  for (;;) {
    std::string skipped;
    const std::string frame = FRxProtocol.ExtractFrame(FRxBuffer, &skipped);
    // Bytes passed over while looking for a frame are logged raw, even when no frame follows them.
    if (!skipped.empty()) LogPacket("CHUNK:", TCommLogKind::Raw, 0, true, skipped, -1, -1, -1, -1);
    if (frame.empty()) break;
    HandleFrame(frame);
    // A callback may have deactivated the engine; what is left is dropped at the next
    // activation.
    if (!FActive || FDestroying) break;
  }
}

// One received frame, decoded and classified against the request in flight, with the
// handling of each case.
struct TZEBComms::RxFrame {
  // What a verdict line's time column counts from: the head's last transmission, the last
  // frame sent, or nothing.
  enum class Timing { FromRequest, FromLastSend, NoTime };

  TZEBComms& c;
  // This is a reference to HandleFrame's argument, so an RxFrame must not outlive that call.
  const std::string& frame;
  TDecodeResult result;
  TZEBHeader header;
  std::string payload;
  // This is the front of the queue when the frame arrived, or null when nothing is queued.
  std::shared_ptr<TKuldendo> head;
  TIncomingFacts f;
  // HandleFrame overwrites this default with the header's info.
  TInfo info = TInfo::nem_kerek_nyugtat;
  // These stay -1 unless ReadFacts runs, so a frame that failed to decode is logged with -1 in
  // these places.
  int64_t serial = -1;
  int64_t source = -1;
  int64_t dest = -1;
  uint32_t sourceShort = 0;

  bool HeadLogs() const { return head && !head->Options.Has(psoDontLog); }
  bool FromOtherPc() const { return source == ZEB_PC_ADDRESS && c.Logging.DontLogPcksFromPc; }
  // A positive or negative acknowledgement is handed on only when MindenVetele is set.
  bool DeliverUnlessAck() const { return (!f.isAck && !f.isNack) || c.Requests.MindenVetele; }

  // FromRequest uses the head's SendTick and also needs the head's logging to be on; without a
  // head it falls through to FLastSendTime, the same as FromLastSend.
  void Verdict(const std::string& text, Timing timing, bool showPayload, bool logFlag = true) const {
    std::optional<uint64_t> sentAt;
    int64_t refTime = -1;
    if (timing == Timing::FromRequest && head) {
      sentAt = head->SendTick;
      logFlag = logFlag && HeadLogs();
    } else if (timing != Timing::NoTime) {
      refTime = c.FLastSendTime;
    }
    c.LogPacketSince(text, TCommLogKind::Verdict, sentAt, logFlag, showPayload ? payload : std::string(), refTime, dest,
                     source, static_cast<int>(serial));
  }

  void Deliver() const {
    TOnReadPacketData d;
    d.Source = static_cast<uint32_t>(source);
    d.SourceShort = static_cast<int>(sourceShort);
    d.Destination = static_cast<uint32_t>(dest);
    d.Data = payload;
    d.RawFrame = frame;
    d.Info = info;
    c.Deliver(d);
  }

  // The retry limit is the larger of the head's MaxTries and Max_tries_cmd: with 3 and 5, refusals
  // retransmit until FTryCount reaches 5, and then the request completes as NoAnswer.
  void Nack() const {
    if (head && std::max(head->MaxTries, c.Timing.Max_tries_cmd) <= c.FTryCount) {
      // A refusal retransmits at once, but it is a transmission like any other: a device
      // that keeps refusing would otherwise be hammered every millisecond, and the caller
      // would never hear back.
      c.FAnswerTimer->Stop();
      Verdict("NACK - TOROLT CS", Timing::FromRequest, false);
      c.CompleteRequest(0, zeb_result::NoAnswer, false, std::string());
      c.GoIdle();
    } else if (head) {
      Verdict("NACK - UJRAKULD", Timing::FromRequest, false);
      ++c.FTryCount;
      c.ApplyRepeatSerialRule(*head);
      // The retransmission asks for an acknowledgement and goes back to the address the refusal
      // came from.
      c.SendFrame(head->Packet, TInfo::kerek_nyugtat, ForcedVariant(*head), VariantForced(*head), AsyerMode(*head),
                  head->Options.Has(psoDisableBitmatrix), head->Serial, static_cast<uint32_t>(source));
      // The tick is reset so that the next verdict's time counts from this retransmission.
      head->SendTick = c.Tick();
      c.StartAnswerTimer(*head);
    } else {
      Verdict("NACK - TOROLT CS", Timing::FromLastSend, false);
    }
  }

  // A stray acknowledgement only logs, and restarting the answer timer lengthens the current wait.
  void StrayWhileWaiting(const char* text) const {
    Verdict(text, Timing::FromLastSend, false);
    c.RestartAnswerTimer();
  }

  void StrayPacket() const {
    Verdict(f.isEvent ? "ESEMENY,VARUNK" : "KOSZA CS,VARUNK", Timing::FromLastSend, true);
    c.RestartAnswerTimer();
    // Events are always handed on, and other stray packets only with MindenVetele.
    if (f.isEvent || c.Requests.MindenVetele) Deliver();
  }

  // The frame ends the request in flight with the code; without one it is only logged.
  void Finish(const char* text, const char* textWithoutRequest, uint16_t code, bool ackFlag) const {
    // The timer stops and the engine goes idle whether or not a request was in flight.
    c.FAnswerTimer->Stop();
    if (head) {
      Verdict(text, Timing::FromRequest, true);
      c.CompleteRequest(0, code, ackFlag, payload);
    } else {
      Verdict(textWithoutRequest, Timing::FromLastSend, false);
    }
    c.GoIdle();
  }

  // The head is not completed here: its answer is kept, and the state drops to TimerOnly.
  void AnswerThenWait() const {
    if (!head) return;
    Verdict("VALASZ,MEG VARUNK", Timing::FromRequest, true);
    c.FWaitState = TWaitState::TimerOnly;
    head->StoredAnswer = payload;
  }

  // Logged and handed on as unsolicited; the wait goes on untouched.
  void PassOn(const std::string& text, Timing timing, bool logFlag) const {
    Verdict(text, timing, true, logFlag);
    if (DeliverUnlessAck()) Deliver();
  }

  // Either way psoNoRepeat is set on the head, and the wait state depends on whether the head
  // expects an answer.
  void AckWhileWaiting(const char* text, Timing timing, bool startsWait) const {
    if (!head) return;
    Verdict(text, timing, false);
    c.FWaitState = f.expectsAnswer ? TWaitState::Answer : TWaitState::TimerOnly;
    head->Options.Add(psoNoRepeat);
    if (!startsWait) return;
    // Only the first acknowledgement resets the count to 1 and starts the timer; a later one
    // leaves the running timer alone.
    c.FTryCount = 1;
    c.StartAnswerTimer(*head);
  }

  void PollAnswer() const {
    // The line is logged only with Poll_Log, but the answer is always handed on.
    Verdict("POLLVAL - CS OK", Timing::FromLastSend, true, c.Logging.Poll_Log);
    c.FAnswerTimer->Stop();
    Deliver();
    c.GoIdle();
  }

  void DamagedWhileWaiting() const {
    // Other decode failures are only logged, timed from the last send, and the wait and its timer
    // carry on.
    if (result != TDecodeResult::BadAddress) {
      c.LogPacket(FormatText("HIBAS:%d %s,VARUNK", static_cast<int>(result), DecodeResultText(result).c_str()),
                  TCommLogKind::Damaged, 0, true, frame, c.FLastSendTime, -1, -1, -1);
      return;
    }
    // The device refused the address. The payload of a frame that failed to decode means
    // nothing, so the line shows the frame itself.
    c.FAnswerTimer->Stop();
    // Without a head the line is always logged; with one, the head's logging option decides.
    c.LogPacketSince("ROSSZ CIM", TCommLogKind::Verdict, head ? head->SendTick : std::nullopt, !head || HeadLogs(), frame,
                     head ? -1 : c.FLastSendTime, -1, -1, -1);
    if (head) c.CompleteRequest(0, zeb_result::AddressRejected, false, std::string());
    c.GoIdle();
  }

  void Damaged() const {
    c.LogPacket(FormatText("HIBAS:%d %s", static_cast<int>(result), DecodeResultText(result).c_str()),
                TCommLogKind::Damaged, 0, true, frame, -1, -1, -1, -1);
  }

  // Without a head this only logs; with one, the request is kept, its wait and try limit are
  // replaced, and it waits again for an answer.
  void ErrorCodeAnswer() const {
    if (!head) return Verdict("HIBAKOD - TOROLT CS", Timing::FromLastSend, true);
    Verdict("HIBAKOD - UJRAKULD", Timing::FromRequest, true);
    head->Wait = 300;
    head->MaxTries = 10;
    head->Options.Add(psoErrorCodeRetry);
    c.FWaitState = TWaitState::Answer;
    c.ApplyRepeatSerialRule(*head);
    c.StartAnswerTimer(*head);
  }
};

void TZEBComms::HandleFrame(const std::string& frame) {
  TZEBDecoded decoded = FRxProtocol.DecodeFrame(frame);
  // Decoding always runs, and ReadFacts only runs for an Ok result. For a damaged frame the facts
  // keep their defaults apart from ok, waiting and waitState.
  RxFrame rx{*this, frame, decoded.Result, std::move(decoded.Header), std::move(decoded.Payload),
             FQueue.empty() ? nullptr : FQueue.front(), {}};
  rx.info = rx.header.Info;
  const std::shared_ptr<TKuldendo>& head = rx.head;
  TIncomingFacts& f = rx.f;
  f.ok = rx.result == TDecodeResult::Ok;
  // Waiting means all three together: the answer timer is running, the state is Answer and a head
  // exists.
  f.waiting = FAnswerTimer->IsActive() && FWaitState == TWaitState::Answer && head;
  f.waitState = FWaitState;
  if (f.ok) ReadFacts(rx);

  using enum TIncomingCase;
  using Timing = RxFrame::Timing;
  // A repeated-packet info counts as an acknowledgement in the facts, but only a positive
  // acknowledgement sets the completion's ack flag.
  const bool isPositiveAck = rx.info == TInfo::pozitiv_nyugta;
  switch (ClassifyIncoming(f)) {
    case Nack: return rx.Nack();
    case StrayNack: return rx.StrayWhileWaiting("KOSZA NACK,VARUNK");
    case StrayAck: return rx.StrayWhileWaiting("KOSZA ACK,VARUNK");
    case StrayPacket: return rx.StrayPacket();
    case Ack: return rx.Finish("NYUGTA - OK", "NYUGTA", zeb_result::Ok, isPositiveAck);
    case Answer: return rx.Finish("VALASZ - OK", "NEM VART CS", zeb_result::Ok, isPositiveAck);
    case AnswerThenWait: return rx.AnswerThenWait();
    case WrongAnswer: return rx.Finish("NEM JO VALASZ", "NEM VART VCS", zeb_result::WrongAnswer, false);
    case OtherWhileWaitingOn:
      return rx.PassOn(f.isEvent ? "ESEMENY,VARUNK" : "NEM JO VALASZ,VARUNK", Timing::FromLastSend, true);
    case AckStartsWait: return rx.AckWhileWaiting("PNY - VAR INDUL", Timing::FromRequest, true);
    case AckContinuesWait: return rx.AckWhileWaiting("PNY - VAR FOLYT", Timing::FromLastSend, false);
    case PollAnswer: return rx.PollAnswer();
    case FromOtherAddress: return rx.PassOn("NEM CIMZETT,VARUNK", Timing::FromLastSend, !rx.FromOtherPc());
    // This case is never handed on, and it is logged only with Log_All_Packages.
    case NotForPc: return rx.Verdict("NEM PCNEK", Timing::NoTime, true, Logging.Log_All_Packages && !rx.FromOtherPc());
    case DamagedWhileWaiting: return rx.DamagedWhileWaiting();
    case Damaged: return rx.Damaged();
    case Unsolicited:
      // The TimerOnly state takes precedence over the event test when the text is chosen.
      return rx.PassOn(FWaitState == TWaitState::TimerOnly ? "CS VAR. KOZBEN"
                       : f.isEvent                           ? "ESEMENYCS"
                                                             : "NEM VART CS",
                       Timing::NoTime, !rx.FromOtherPc());
    case ErrorCodeAnswer: return rx.ErrorCodeAnswer();
  }
}

// The facts of a frame that decoded: its header against the request in flight. Also
// acknowledges the frame when it asks for it.
void TZEBComms::ReadFacts(RxFrame& rx) {
  TIncomingFacts& f = rx.f;
  const std::shared_ptr<TKuldendo>& head = rx.head;
  rx.serial = rx.header.CsomagSorszam;
  rx.source = rx.header.Felado;
  rx.dest = rx.header.Cimzett;
  rx.sourceShort = rx.header.Felado_rovid_cim;
  // Deliver's auto answer reuses this serial.
  FLastRxSerial = static_cast<int>(rx.serial);
  FLastPckTime = NowMs();

  // A frame is for this engine if it is sent to the PC address, or to broadcast or 0 when
  // BroadcastVetele is set, or to anything when MindenVetele is set.
  f.forMe = rx.dest == ZEB_PC_ADDRESS ||
            (Requests.BroadcastVetele && (rx.dest == ZEB_BROADCAST_ADDRESS || rx.dest == 0)) || Requests.MindenVetele;
  // A FWaitFromAddress of 255 or UINT32_MAX accepts any sender. Below 255 it is compared with the
  // short address, so 12 matches short address 12; above 255 it is compared with the full source
  // address.
  f.fromExpected = FWaitFromAddress == 255 || FWaitFromAddress == UINT32_MAX ||
                   (FWaitFromAddress < 255 && FWaitFromAddress == rx.sourceShort) ||
                   (FWaitFromAddress > 255 && FWaitFromAddress == rx.source);
  f.isNack = rx.info == TInfo::negativ_nyugta;
  f.isAck = rx.info == TInfo::pozitiv_nyugta || rx.info == TInfo::ismetelt_csomag;
  // A payload is an event when its first byte is 'E'; an empty payload is never an event.
  f.isEvent = !rx.payload.empty() && rx.payload[0] == 'E';
  if (head) {
    f.expectsAnswer = !head->ExpectedAnswer.empty();
    f.forceWait = head->Options.Has(psoForceWait);
    f.waitAfterAck = head->Options.Has(psoWaitAfterAck);
    f.answerMatches = AnswerMatches(head->ExpectedAnswer, rx.payload);
    f.answerDiffers = AnswerDiffers(head->ExpectedAnswer, rx.payload);
  }
  // Skipping the ID check needs a head, and psoStrictPckIDCheck cancels the engine-wide option.
  const bool noIdCheck =
      head && (head->Options.Has(psoNoPckIDCheck) ||
               (Requests.NoPckIDCheck && f.expectsAnswer && !head->Options.Has(psoStrictPckIDCheck)));
  bool idPrev;
  if (noIdCheck) {
    f.idMatch = idPrev = true;
  } else {
    // The reference is the head's serial when an answer is expected, and FLastSerial otherwise.
    const int reference = f.expectsAnswer ? head->Serial : FLastSerial;
    f.idMatch = rx.serial == reference;
    idPrev = rx.serial == reference - 1;
  }
  // This applies only after a retry. If the request went out as 7 and FTryCount is above 1, an
  // answer numbered 6 from the expected sender whose payload matches counts as loose.
  f.looseMatch = Requests.LoosePckIDCheck && idPrev && f.fromExpected && f.answerMatches && FTryCount > 1;

  // The acknowledgement is sent here, before classification, so every frame that asks for one gets
  // one whatever case it falls into. It echoes the frame's variant and serial and goes to its
  // source.
  if (f.forMe && rx.info == TInfo::kerek_nyugtat && Requests.Nyugtazas) {
    LogPacket("NYUGTAKULDES", TCommLogKind::Transmission, 0, true, std::string(), -1, rx.source, -1,
              static_cast<int>(rx.serial));
    SendFrame(std::string(), TInfo::pozitiv_nyugta, rx.header.Variant, true,
              TAsyerMode::EngineSetting, false, static_cast<int>(rx.serial),
              static_cast<uint32_t>(rx.source));
  }
}

void TZEBComms::Deliver(const TOnReadPacketData& record) {
  // Nothing is handed on while inactive or while ZEBAddress is 0.
  if (!FActive || Link.ZEBAddress == 0) return;
  if (record.Source != Link.ZEBAddress && !Requests.Can_address_everyone) return;
  // A payload that begins with the auto-answer command gets the fixed reply, using the last
  // received serial, and it is not handed on.
  if (Requests.AutoAnswer && record.Data.compare(0, Requests.AutoAnswerCmd.size(), Requests.AutoAnswerCmd) == 0) {
    SendFrame(Requests.AutoAnswerAns, TInfo::nem_kerek_nyugtat, TFrameVariant::fvZEB, false, TAsyerMode::EngineSetting, false,
              FLastRxSerial, record.Source);
    return;
  }
  // Only the two older handlers see this substitute text; OnReadMax gets the whole record with its
  // original data.
  const bool ackText = !Requests.KRM_to_ZEB && record.Info == TInfo::pozitiv_nyugta && Requests.Nyugtat_is_jelezze;
  const std::string text = ackText ? std::string("CSYAC") : record.Data;
  // Only the first handler assigned runs, in the order OnReadMax, OnReadEx, OnRead.
  if (FDestroying) return;
  // Called through copies: a handler may assign the event anew while it runs.
  if (const TOnIncomingMax max = OnReadMax)
    max(*this, record);
  else if (const TOnIncomingEx ex = OnReadEx)
    ex(*this, text, 0);
  else if (const TOnIncoming_tagged read = OnRead)
    read(text, 0, 0);
}

void TZEBComms::RunTextSensorConversion() {
  // Each complete line is cut from the buffer, and a trailing partial line waits for more data.
  // Deactivation from a handler stops the loop.
  for (size_t lf = FRxBuffer.find('\n'); lf != std::string::npos && FActive; lf = FRxBuffer.find('\n')) {
    std::string line = FRxBuffer.substr(0, lf);
    FRxBuffer.erase(0, lf + 1);
    const size_t star = line.rfind('*');
    // Only the text from the last '*' onwards is kept, so a line like "ab*cd" becomes "*cd".
    if (star != std::string::npos) line.erase(0, star);
    // Lines of two characters or fewer after trimming are dropped.
    if (line.size() <= 2) continue;
    for (const TTextSensorRecord& r : ConvertTextSensorLine(line)) {
      TOnReadPacketData d;
      // Channels are numbered from 1 in the source fields, so channel 0 is reported as source 1.
      d.Source = r.Channel + 1;
      d.SourceShort = static_cast<int>(r.Channel + 1);
      d.Destination = ZEB_PC_ADDRESS;
      d.Info = TInfo::nem_kerek_nyugtat;
      d.RawFrame = line;
      d.Data = r.Data;
      Deliver(d);
    }
  }
}
