#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "comms/CommLogFormat.h"
#include "comms/Kuldendo.h"
#include "comms/WaitState.h"
#include "comms/ZEBServerLink.h"
#include "comms/ZEBSettings.h"
#include "platform/Clock.h"
#include "platform/Port.h"
#include "platform/TimeMs.h"
#include "platform/Timer.h"
#include "protocol/ZEBProtocol.h"

class TNaplo;
class TNaploComponent;
class LogTextView;
class ListenerConnection;

// Why the link could not be opened; requests that time out without a link report it.
enum class TOpenFailReason : uint8_t {
  Other = 0,
  PortInUse = 1,
  NoSuchPort = 2,
  Cleared = 3,  // connected, or closed on purpose: no failure to report
};

// Whether a frame was written, or buffered for slow writing. A frame that was not ends its
// sending with the result code of the same number.
enum class TPutResult : uint16_t {
  Put = zeb_result::Ok,
  NotPut = zeb_result::QueueFullOrWriteError,
};

// How a sent frame's ASYER flag is chosen.
enum class TAsyerMode : uint8_t {
  EngineSetting = 0,  // the engine's Enable_ASYER
  Cleared = 1,
};

// The frame choices a request's options make: whether the variant is forced and to which
// one, and the ASYER flag.
bool VariantForced(const TKuldendo& request);
TFrameVariant ForcedVariant(const TKuldendo& request);
TAsyerMode AsyerMode(const TKuldendo& request);

// An unsolicited packet as handed to OnReadMax.
struct TOnReadPacketData {
  uint32_t Source = 0;
  int SourceShort = 0;
  uint32_t Destination = 0;
  std::string Data;
  std::string RawFrame;
  TInfo Info = TInfo::nem_kerek_nyugtat;
};

using TOnIncomingMax = std::function<void(TZEBComms& Sender, const TOnReadPacketData& PacketDataRec)>;
using TOnIncomingEx = std::function<void(TZEBComms& Sender, const std::string& S, uint16_t ErrorCode)>;
// Sender: the port (TCP client), the server link (server mode) or null (serial, deactivation).
using TNotifyEvent = std::function<void(void* Sender)>;
using TOnRawData = std::function<void(TZEBComms& Sender, const std::string& data)>;
using TOnBeforeSendRawData = std::function<void(TZEBComms& Sender, std::string& data)>;

// The communication engine: one link to devices, a queue of requests with exactly one in
// flight, acknowledgements, retransmissions, timeouts, reconnection and the communication
// log. Single-threaded; everything runs from the event loop (timers and port
// notifications). Callbacks run synchronously from inside its handlers and may queue new
// requests or deactivate the engine.
class TZEBComms final : public TZEBServedEngine {
 public:
  // portFactory makes the serial or TCP-client port at the first Open; it may be null for
  // an engine that only ever works in server mode.
  TZEBComms(Clock& clock, TimerFactory& timers, PortFactory* portFactory);
  ~TZEBComms() override;
  TZEBComms(const TZEBComms&) = delete;
  TZEBComms& operator=(const TZEBComms&) = delete;

  // ---- Requests -------------------------------------------------------------------------
  void SendRequest(const std::string& Packet, uint32_t Address, const std::string& ExpectedAnswer,
                   TOnIncoming_tagged OnAnswer, TOnIncoming_tagged OnError, int Tag, int Wait,
                   bool IncSerialOnRepeat = false);
  // Success is reported through OnRead ("CSYAC" when it ended on an acknowledgement).
  void SendCommand(const std::string& Packet, bool Ack, uint32_t Address);
  // Refusals go to the request's callback; programming errors raise EZEBCommsError.
  void Enqueue(std::shared_ptr<TKuldendo> request, TZEBComms* origin);
  // Variant counts only with OverrideVariant; a negative Serial allocates one. Returns a
  // result code.
  uint16_t SendFrame(const std::string& Payload, TInfo Info, TFrameVariant Variant, bool OverrideVariant,
                     TAsyerMode ASYERMode, bool DisableBitmatrix, int Serial, uint32_t Destination);
  uint16_t QuickSend(const std::string& Payload, TInfo Info, TAsyerMode ASYERMode, bool DisableBitmatrix, int Serial,
                     uint32_t Destination);
  void CompleteRequest(size_t index, uint16_t code, bool ackFlag, const std::string& answer);

  // ---- Life cycle and link ----------------------------------------------------------------
  bool Active() const { return FActive; }
  void SetActive(bool active);
  // Reconnect timer tick: reopens a lost link, sends the keep-alive byte.
  void Open();
  bool Connected() const { return FConnected; }
  bool Connecting() const { return FConnecting; }
  TOpenFailReason OpenFailReason() const { return FOpenFailReason; }
  TPutResult PutFrame(const std::string& frame);

  // Server mode, called by the device TCP server.
  uint32_t ServedAddress() const override { return Link.ZEBAddress; }
  void BindClient(TZEBServerLink& server, ListenerConnection& connection) override;
  void UnbindClient(TZEBServerLink& server) override;
  void ServerReceive(TZEBServerLink& server, const std::string& data) override;
  ListenerConnection* BoundSocket() const override { return FBoundSocket; }
  // Counts the connections the device server has bound to the engine: an operation that
  // started on one binding can tell that the device it talks to may no longer be the same.
  uint64_t LinkGeneration() const { return FLinkGeneration; }
  void CountIncoming(uint32_t bytes) override { FIncomingDataCount += bytes; }
  void ServerGone(TZEBServerLink& server) override;

  // Reads the receiving codec's mode; setting it sets both codecs.
  TZEBMode ZEBMode() const { return FRxProtocol.ZEBMode; }
  void SetZEBMode(TZEBMode mode);
  // Output buffer of the port; 0 when there is none.
  int ApdOutSize() const;
  void SetApdOutSize(int size);
  // The reconnect timer's current interval.
  uint32_t TryToConnectInterval() const;
  void SetTryToConnectInterval(uint32_t ms);
  // Setting a log component also makes its writer the engine's LogWriter.
  TNaploComponent* NaploKomponens() const { return FNaploKomponens; }
  void SetNaploKomponens(TNaploComponent* component);
  // The port the engine opened itself; null before the first Open and in server mode.
  ::Port* LinkPort() const { return FPort.get(); }

  // ---- Communication log --------------------------------------------------------------------
  void LogLine(const std::string& text, TCommLogKind kind);
  // SendTick is a tick of the clock; SendTick 0, RefTime -1, Dest/Source/Serial -1 mean
  // "none".
  void LogPacket(const std::string& Msg, TCommLogKind Kind, uint32_t SendTick, bool LogFlag, const std::string& Packet,
                 int64_t RefTime, int64_t Dest, int64_t Source, int Serial);
  // The 25 most recent lines, oldest first, each with its "hh:nn:ss.zzz " stamp.
  const std::deque<std::string>& RecentLines() const { return FRecentLines; }

  // ---- State ---------------------------------------------------------------------------------
  TWaitState WaitState() const { return FWaitState; }
  int TryCount() const { return FTryCount; }
  int LastSerial() const { return FLastSerial; }
  int LastAckSerial() const { return FLastAckSerial; }
  int LastRxSerial() const { return FLastRxSerial; }
  int QuickSerial() const { return FQuickSerial; }
  // Serial counters start at random values; tests and tools may fix them.
  void SetSerialCounters(int lastSerial, int lastRxSerial, int lastAckSerial = 0, int quickSerial = 0);
  void Randomize(uint32_t seed);
  uint32_t WaitFromAddress() const { return FWaitFromAddress; }
  size_t QueueCount() const { return FQueue.size(); }
  // Null beyond the end; index 0 is the request in flight.
  const TKuldendo* QueueItem(size_t index) const;
  const std::string& RxBuffer() const { return FRxBuffer; }
  const std::string& ReceivedChunk() const { return FReceivedChunk; }
  const std::string& SlowWriteBuffer() const { return FSlowWriteBuffer; }
  const std::string& LastFrameSent() const { return FLastFrameSent; }
  const std::string& LastQuickFrameSent() const { return FQuickFrameSent; }
  // Wall-clock milliseconds since 1970; 0 = never.
  int64_t LastSendTime() const { return FLastSendTime; }
  int64_t LastReceiveTime() const { return FLastReceiveTime; }
  int64_t LastTrafficTime() const { return FLastTrafficTime; }
  bool Destroying() const { return FDestroying; }

  // ---- Settings ----------------------------------------------------------------------------
  TZEBLinkSettings Link;
  TZEBRequestSettings Requests;
  TZEBTimingSettings Timing;
  TZEBLogSettings Logging;
  TZEBNoEffectSettings NoEffect;

  // ---- Traffic counters ------------------------------------------------------------------
  // Bytes received and written since the link last came up.
  uint32_t IncomingDataCount() const { return FIncomingDataCount; }
  uint32_t OutgoingDataCount() const { return FOutgoingDataCount; }
  // Wall-clock milliseconds of the last frame or server data received; 0 = never.
  int64_t LastPckTime() const { return FLastPckTime; }

  // ---- Events ---------------------------------------------------------------------------
  TOnIncoming_tagged OnRead;
  TOnIncomingEx OnReadEx;
  TOnIncomingMax OnReadMax;
  TNotifyEvent OnConnect;
  TNotifyEvent OnDisConnect;
  TNotifyEvent OnTCPError;
  TOnRawData OnRawData;
  TOnBeforeSendRawData OnBeforeSendRawData;
  TOnZEBCmdResult OnKapcsolatUjrafelepitendo;
  TOnZEBCmdResult OnPollError;  // never raised: nothing is polled

 private:
  // Outgoing (ZEBComms.cpp)
  void Refuse(TKuldendo& request, uint16_t code, const char* text);
  void QuickCommand(const std::shared_ptr<TKuldendo>& request);
  // `forced`: the variant asked for this frame, instead of the codec mode's.
  uint16_t EncodeTx(const std::string& Payload, TInfo Info, TAsyerMode ASYERMode, bool DisableBitmatrix, int serial,
                    uint32_t Destination, std::string& frame, std::optional<TFrameVariant> forced = std::nullopt);
  TPutResult PutFrameDirect(const std::string& frame);
  int NextSerial(int serial) const;
  void ApplyRepeatSerialRule(TKuldendo& request);
  uint16_t TransmitHead(TKuldendo& head, bool ack);
  void GoIdle();

  // Incoming (ZEBCommsIncoming.cpp)
  void ProcessRxBuffer();
  struct RxFrame;
  void HandleFrame(const std::string& frame);
  void ReadFacts(RxFrame& rx);
  void Deliver(const TOnReadPacketData& record);
  void RunTextSensorConversion();

  // Timers (ZEBCommsTimers.cpp)
  void StartAnswerTimer(const TKuldendo& request);
  void RestartAnswerTimer();
  void OnTimerSendPackages();
  void Waiting_over();
  void OnQueueTimedOut();
  void StartQueueTimerForHead();
  void Trace(const char* utf8Text);
  // The same line as LogPacket, timed from a tick of the engine's own.
  void LogPacketSince(const std::string& Msg, TCommLogKind Kind, std::optional<uint64_t> SentAt, bool LogFlag,
                      const std::string& Packet, int64_t RefTime, int64_t Dest, int64_t Source, int Serial);
  void WritePacketLine(const std::string& Msg, TCommLogKind Kind, std::optional<int64_t> elapsed, bool LogFlag,
                       const std::string& Packet, int64_t RefTime, int64_t Dest, int64_t Source, int Serial);
  void AddRecentLine(std::string line);

  // Link (ZEBCommsLink.cpp)
  void Activate();
  void Deactivate();
  void EnsurePort();
  void OpenFailed(const std::exception& e);
  void WireTimers();
  void HandleConnected(void* sender);
  void HandleDisconnected(void* sender);
  void HandleError(int errorCode);
  void HandleDataAvailable(size_t count);
  void AfterReceive();
  void WriteLink(const std::string& bytes);
  void SlowWriteTick();
  void ClearSlowWrite();
  bool IsTcpLink() const;
  void KeepAlive();
  void TouchTraffic();
  uint32_t RandomBelow(uint32_t bound);
  void SeedFromRandom();

  int64_t NowMs() const { return WallTimeToMs(FClock.Now()); }
  // The clock's millisecond tick, widened so that it never wraps: every interval the engine
  // measures is a plain difference of two of these.
  uint64_t Tick() { return FTick(FClock.TickMs()); }

  Clock& FClock;
  WideTick FTick;
  TimerFactory& FTimers;
  PortFactory* FPortFactory;
  std::unique_ptr<::Port> FPort;
  TZEBProtocol FRxProtocol;
  TZEBProtocol FTxProtocol;

  std::unique_ptr<Timer> FSendTimer;
  std::unique_ptr<Timer> FAnswerTimer;
  std::unique_ptr<Timer> FQueueTimer;
  std::unique_ptr<Timer> FReconnectTimer;
  std::unique_ptr<Timer> FPollTimer;
  std::unique_ptr<Timer> FProcessTimer;
  std::unique_ptr<Timer> FSlowWriteTimer;

  std::deque<std::shared_ptr<TKuldendo>> FQueue;
  std::deque<std::string> FRecentLines;

  bool FActive = false;
  bool FDeactivating = false;
  bool FConnected = false;
  bool FConnecting = false;
  bool FDestroying = false;
  bool FInProcessing = false;
  TWaitState FWaitState = TWaitState::Idle;
  int FTryCount = 0;
  int FLastSerial = 1;
  int FLastAckSerial = 0;
  int FLastRxSerial = 1;
  int FQuickSerial = 0;
  uint32_t FWaitFromAddress = 0;
  TOpenFailReason FOpenFailReason = TOpenFailReason::Other;
  TCommLogKind FLastLogKind = TCommLogKind::Status;

  int64_t FLastSendTime = 0;
  int64_t FLastReceiveTime = 0;
  int64_t FLastTrafficTime = 0;
  int64_t FLastPckTime = 0;
  uint32_t FIncomingDataCount = 0;
  uint32_t FOutgoingDataCount = 0;
  uint64_t FLastTrafficTick = 0;
  std::optional<uint64_t> FLastRxTick;
  // Restarts of the answer timer by stray frames never carry the wait past this tick.
  uint64_t FWaitLimit = 0;
  std::string FLastFrameSent;
  std::string FQuickFrameSent;

  std::string FRxBuffer;
  std::string FReceivedChunk;
  std::string FSlowWriteBuffer;

  ListenerConnection* FBoundSocket = nullptr;
  uint64_t FLinkGeneration = 0;
  // Relay state for the serial control lines; nothing changes it yet.
  bool FRelayBreak = false;
  bool FRelayDtr = false;
  bool FRelayRts = false;
  TNaploComponent* FNaploKomponens = nullptr;
  std::mt19937 FRandom;
};
