// The engine's link: activation, opening and reopening the port, connection events,
// receiving, writing (directly or paced), keep-alive and the server-mode entry points.

#include <algorithm>

#include "comms/CommsText.h"
#include "comms/ZEBComms.h"
#include "platform/Listener.h"

namespace {

// Once the receive buffer grows past 16384 bytes, only its newest 4096 bytes are kept.
constexpr size_t kRxBufferLimit = 16384;
constexpr size_t kRxBufferKeep = 4096;
// Each slow-write timer tick writes at most this many bytes.
constexpr size_t kSlowWriteChunk = 64;

}  // namespace

void TZEBComms::SetActive(bool active) {
  // Every call, even a redundant one, lets the next repeated error line through.
  FLastLogKind = TCommLogKind::Status;
  if (active)
    Activate();
  else
    Deactivate();
}

// Calling this while already active changes nothing, so the timer intervals and the buffer stay as
// they were.
void TZEBComms::Activate() {
  if (FActive) return;
  // The timers live as long as the engine; activation gives them their starting intervals.
  FSendTimer->SetInterval(5);
  FAnswerTimer->SetInterval(Timing.LineTimeout + Timing.Timeout_1);
  FQueueTimer->SetInterval(Timing.LineTimeout + Timing.Timeout_3);
  // With QuickReconnect the first reconnect tick comes after 1 ms; otherwise it comes after 1000
  // ms plus a random part.
  FReconnectTimer->SetInterval(Timing.QuickReconnect ? 1 : 1000 + RandomBelow(29000));
  FPollTimer->SetInterval(NoEffect.PollTimerInterval);
  FProcessTimer->SetInterval(1);
  FSlowWriteTimer->SetInterval(static_cast<uint32_t>(std::max(Link.SlowWrRate, 1)));
  FRxBuffer.clear();

  // A fixed ZEBAddress turns polling off before the poll timer is considered.
  if (Link.ZEBAddress != 0) NoEffect.Pollingolo = false;
  if (NoEffect.Pollingolo) FPollTimer->Start();
  if (!FConnected && FOpenFailReason == TOpenFailReason::Cleared) FOpenFailReason = TOpenFailReason::Other;
  FActive = true;
  LogLine("ZEBPort active.", TCommLogKind::Status);

  // In server mode the engine registers with the server and opens no port; a SlowConnect engine
  // also skips the immediate Open.
  if (Link.WsServerMode) {
    if (Link.ZEBTCPServer) Link.ZEBTCPServer->RegisterComms(*this);
  } else if (!Timing.SlowConnect) {
    Open();
  }
  // Open can lead to callbacks that deactivate the engine, so the flag is checked again here.
  if (FActive) FReconnectTimer->Start();
}

void TZEBComms::Deactivate() {
  // FDeactivating blocks re-entry from callbacks that run during teardown, such as request
  // completions and the disconnect event.
  if (!FActive || FDeactivating) return;
  FDeactivating = true;
  ClearSlowWrite();
  for (Timer* t : {FProcessTimer.get(), FReconnectTimer.get(), FPollTimer.get(), FSendTimer.get(),
                   FAnswerTimer.get(), FQueueTimer.get()})
    t->Stop();
  FConnected = false;
  FConnecting = false;
  LogLine("ZEBPort inactive.", TCommLogKind::Status);
  if (FPort && FPort->IsOpen()) {
    // A failure while closing is ignored so that teardown always completes.
    try {
      FPort->Close();
    } catch (...) {
    }
  }
  FOpenFailReason = TOpenFailReason::Cleared;

  while (!FQueue.empty()) CompleteRequest(0, zeb_result::Cancelled, false, std::string());
  FWaitState = TWaitState::Idle;
  FTryCount = 0;

  // A TCP client port reports its own disconnection.
  if (Link.WsServerMode || Link.Host.empty()) HandleDisconnected(nullptr);
  if (Link.ZEBTCPServer) Link.ZEBTCPServer->UnregisterComms(*this);
  if (FBoundSocket) {
    if (FBoundSocket->IsConnected()) FBoundSocket->Close();
    FBoundSocket = nullptr;
  }
  // FActive is cleared last, so code that runs during teardown still sees an active engine.
  FActive = false;
  FDeactivating = false;
}

void TZEBComms::EnsurePort() {
  // The port is created once and then reused; a factory that returns null leaves the engine
  // without a port.
  if (FPort || !FPortFactory) return;
  FPort = FPortFactory->CreatePort();
  if (!FPort) return;
  // An active server-mode engine talks through the socket the server handed over; news of
  // the client socket it used before (closed at deactivation, reported later from the
  // loop) must not take that link down.
  auto portIsTheLink = [this] { return !(FActive && Link.WsServerMode); };
  FPort->OnDataAvailable = [this, portIsTheLink](size_t count) {
    if (portIsTheLink()) HandleDataAvailable(count);
  };
  FPort->OnConnected = [this, portIsTheLink] {
    // A connection that completes after deactivation closed the port is not ours.
    if (FActive && portIsTheLink()) HandleConnected(FPort.get());
  };
  FPort->OnDisconnected = [this, portIsTheLink] {
    if (portIsTheLink()) HandleDisconnected(FPort.get());
  };
  FPort->OnError = [this, portIsTheLink](int code) {
    if (portIsTheLink()) HandleError(code);
  };
}

void TZEBComms::Open() {
  // Open does nothing while frames are being processed, and the reconnect timer is not touched in
  // that case either.
  if (FInProcessing) return;
  if (!FConnected && FOpenFailReason == TOpenFailReason::Cleared) FOpenFailReason = TOpenFailReason::Other;

  // This is the only branch that attempts a connection; the interval reset and keep-alive below
  // run on every other call as well.
  if (FActive && !Link.WsServerMode && !FConnected && !FConnecting) {
    EnsurePort();
    const bool serial = Link.Host.empty();
    bool opened = false;
    try {
      if (!FPort) throw PortError("no port available");
      // The port is closed first so that new settings apply to a fresh open.
      FPort->Close();
      PortSettings s;
      if (serial) {
        s.layer = PortLayer::Serial;
        s.comNumber = Link.Port;
        s.serialDevice = Link.SerialDevice;
        s.baud = Link.Baud;
        // DTR and RTS are raised only when relay control over the serial port is on.
        s.dtr = Link.ReleVezerlesSorosPorton && FRelayDtr;
        s.rts = Link.ReleVezerlesSorosPorton && FRelayRts;
      } else {
        s.layer = PortLayer::Socket;
        s.host = Link.Host;
        s.tcpPort = Link.Port;
        // A socket counts as connecting until HandleConnected or a failure clears the flag.
        FConnecting = true;
      }
      FPort->Configure(s);
      FPort->Open();
      if (Link.ReleVezerlesSorosPorton) FPort->SetBreak(FRelayBreak);
      opened = true;
    } catch (const std::exception& e) {
      OpenFailed(e);
    }
    if (opened) {
      // A serial port is usable the moment it opens.
      if (serial) HandleConnected(nullptr);
      TouchTraffic();
    }
  }

  // After this call, reconnects wait 30 s plus a random part unless QuickReconnect is set.
  FReconnectTimer->SetInterval(Timing.QuickReconnect ? 1 : 30000 + RandomBelow(60000));
  KeepAlive();
}

void TZEBComms::OpenFailed(const std::exception& e) {
  try {
    if (FPort) FPort->Close();
  } catch (...) {
  }
  FConnected = false;
  FConnecting = false;
  LogLine(FormatText("Opening port failed: %s (%s:%d)", e.what(), Link.Host.c_str(), Link.Port), TCommLogKind::OpenFailed);
  const auto* portError = dynamic_cast<const PortError*>(&e);
  // Only AlreadyOpen and NoSuchPort get their own reason; any other exception, including one that
  // is not a PortError, maps to Other.
  const PortErrorKind kind = portError ? portError->Kind() : PortErrorKind::Other;
  FOpenFailReason = kind == PortErrorKind::AlreadyOpen  ? TOpenFailReason::PortInUse
                    : kind == PortErrorKind::NoSuchPort ? TOpenFailReason::NoSuchPort
                                                        : TOpenFailReason::Other;
}

void TZEBComms::TouchTraffic() {
  FLastTrafficTime = NowMs();
  FLastTrafficTick = Tick();
}

bool TZEBComms::IsTcpLink() const {
  if (Link.WsServerMode) return FBoundSocket && FBoundSocket->IsConnected();
  return FPort && FPort->IsOpen() && !Link.Host.empty();
}

void TZEBComms::KeepAlive() {
  // The keep-alive is sent only on a connected TCP link when ConnectionCheckRate is positive.
  if (!FActive || !FConnected || FConnecting || Timing.ConnectionCheckRate <= 0 || !IsTcpLink()) return;
  // Measured on the tick counter: a wall clock set back must not silence the link.
  const uint64_t idleSeconds = (Tick() - FLastTrafficTick) / 1000;
  // The whole seconds idle must be more than the rate. With a rate of 30, 30999 ms counts as 30
  // and sends nothing, while 31000 ms sends.
  if (idleSeconds <= static_cast<uint64_t>(Timing.ConnectionCheckRate)) return;
  const std::string x = "x";
  try {
    WriteLink(x);
  } catch (const std::exception& e) {
    LogPacket(std::string("KHIBA:") + e.what(), TCommLogKind::Raw, 0, true, x, -1, -1, -1, -1);
    return;
  }
  // The single keep-alive byte is counted as outgoing traffic and resets the idle time.
  FOutgoingDataCount += 1;
  TouchTraffic();
  if (Logging.Log_Raw_Data) LogPacket("KI:", TCommLogKind::Raw, 0, true, x, -1, -1, -1, -1);
}

// ---- Connection events ---------------------------------------------------------------------

void TZEBComms::HandleConnected(void* sender) {
  LogLine(FormatText("Connected (%s:%d)", Link.Host.c_str(), Link.Port), TCommLogKind::Connected);
  // The traffic counters and the receive buffer start afresh on every connection.
  FIncomingDataCount = 0;
  FOutgoingDataCount = 0;
  FConnected = true;
  FConnecting = false;
  FRxBuffer.clear();
  TouchTraffic();
  FOpenFailReason = TOpenFailReason::Cleared;
  if (OnConnect && !FDestroying) OnConnect(sender);
  // A send timer that is already running keeps its interval.
  if (!FSendTimer->IsActive()) {
    FSendTimer->SetInterval(5);
    FSendTimer->Start();
  }
}

void TZEBComms::HandleDisconnected(void* sender) {
  LogLine(FormatText("Disconnected (%s:%d)", Link.Host.c_str(), Link.Port), TCommLogKind::Disconnected);
  FConnected = false;
  FConnecting = false;
  FRxBuffer.clear();
  // Pending slow writes are discarded and not sent over a later connection.
  ClearSlowWrite();
  if (OnDisConnect && !FDestroying) OnDisConnect(sender);
}

void TZEBComms::HandleError(int errorCode) {
  LogLine(FormatText("Comm. error: %d (%s:%d)", errorCode, Link.Host.c_str(), Link.Port), TCommLogKind::CommError);
  FConnected = false;
  FConnecting = false;
  FRxBuffer.clear();
  // The handler gets the port even when the error concerns a server-mode link.
  if (OnTCPError && !FDestroying) OnTCPError(FPort.get());
  ClearSlowWrite();
}

// ---- Receiving -----------------------------------------------------------------------------

void TZEBComms::HandleDataAvailable(size_t count) {
  if (!FActive || !FPort) return;
  std::string chunk = FPort->Read(count);
  if (chunk.empty()) return;
  FLastReceiveTime = NowMs();
  TouchTraffic();
  // The chunk is kept so that AfterReceive can log it and pass it to OnRawData.
  FReceivedChunk = std::move(chunk);
  FRxBuffer += FReceivedChunk;
  AfterReceive();
}

void TZEBComms::AfterReceive() {
  FLastRxTick = Tick();
  if (Logging.Log_Raw_Data) LogPacket("BE:", TCommLogKind::Raw, 0, true, FReceivedChunk, -1, -1, -1, -1);
  // OnRawData sees each chunk before the buffer is truncated.
  if (OnRawData && !FDestroying) OnRawData(*this, FReceivedChunk);
  if (FRxBuffer.size() > kRxBufferLimit) {
    FRxBuffer.erase(0, FRxBuffer.size() - kRxBufferKeep);
    LogLine("Overflow, puffer was truncated.", TCommLogKind::Status);
  }
  // Frames are processed on the process timer's tick and not during this call.
  if (!FProcessTimer->IsActive()) FProcessTimer->Start();
}

// ---- Writing -------------------------------------------------------------------------------

void TZEBComms::WriteLink(const std::string& bytes) {
  // Both paths throw on a missing link, and every caller catches std::exception.
  if (Link.WsServerMode) {
    if (!FBoundSocket) throw std::runtime_error("no device connected");
    FBoundSocket->Write(bytes);
  } else {
    if (!FPort) throw PortError("port not open");
    FPort->Write(bytes);
  }
}

TPutResult TZEBComms::PutFrame(const std::string& frame) {
  if (!Link.SlowWriteMode) return PutFrameDirect(frame);
  // The limit is checked before the frame is appended, so the buffer can pass it by one frame:
  // with a limit of 100, a buffer of 90 accepts a 50-byte frame and reaches 140. A negative limit
  // counts as 0.
  if (FSlowWriteBuffer.size() > static_cast<size_t>(std::max(Link.SlowWrPufferSize, 0))) return TPutResult::NotPut;
  FSlowWriteBuffer += frame;
  if (!FSlowWriteTimer->IsActive()) {
    FSlowWriteTimer->SetInterval(static_cast<uint32_t>(std::max(Link.SlowWrRate, 1)));
    FSlowWriteTimer->Start();
  }
  return TPutResult::Put;
}

TPutResult TZEBComms::PutFrameDirect(const std::string& frame) {
  std::string bytes = frame;
  try {
    // OnBeforeSendRawData may change the bytes. The count uses the bytes actually written, while
    // the log shows the original frame.
    if (OnBeforeSendRawData && !FDestroying) OnBeforeSendRawData(*this, bytes);
    WriteLink(bytes);
  } catch (const std::exception& e) {
    LogPacket(std::string("KHIBA:") + e.what(), TCommLogKind::Raw, 0, true, frame, -1, -1, -1, -1);
    return TPutResult::NotPut;
  }
  FOutgoingDataCount += static_cast<uint32_t>(bytes.size());
  TouchTraffic();
  if (Logging.Log_Raw_Data) LogPacket("KI:", TCommLogKind::Raw, 0, true, frame, -1, -1, -1, -1);
  return TPutResult::Put;
}

void TZEBComms::SlowWriteTick() {
  // The chunk is taken out of the buffer before writing, so a failed write loses it.
  const std::string chunk = FSlowWriteBuffer.substr(0, kSlowWriteChunk);
  FSlowWriteBuffer.erase(0, chunk.size());
  const bool last = FSlowWriteBuffer.empty();
  // The timer stops as soon as the buffer empties, before the last chunk is written.
  if (last) FSlowWriteTimer->Stop();
  if (chunk.empty()) return;
  try {
    WriteLink(chunk);
  } catch (const std::exception& e) {
    LogPacket(std::string("KHIBA:") + e.what(), TCommLogKind::Raw, 0, true, chunk, -1, -1, -1, -1);
    return;
  }
  FOutgoingDataCount += static_cast<uint32_t>(chunk.size());
  TouchTraffic();
  // The last chunk of the buffer is logged under its own label.
  if (Logging.Log_Raw_Data) LogPacket(last ? "KI_EOB: " : "KI_SLOW:", TCommLogKind::Raw, 0, true, chunk, -1, -1, -1, -1);
}

void TZEBComms::ClearSlowWrite() {
  FSlowWriteTimer->Stop();
  FSlowWriteBuffer.clear();
}

// ---- Server mode ------------------------------------------------------------------------------

void TZEBComms::BindClient(TZEBServerLink& server, ListenerConnection& connection) {
  FLastPckTime = NowMs();
  Link.Host = connection.RemoteAddress();
  Link.Port = connection.RemotePort();
  FBoundSocket = &connection;
  // FLinkGeneration goes up with each client bound to the engine.
  ++FLinkGeneration;
  HandleConnected(&server);
}

void TZEBComms::ServerGone(TZEBServerLink& server) {
  if (Link.ZEBTCPServer == &server) Link.ZEBTCPServer = nullptr;
}

void TZEBComms::UnbindClient(TZEBServerLink& server) {
  // The disconnect event fires while FBoundSocket still points at the old connection.
  HandleDisconnected(&server);
  FBoundSocket = nullptr;
}

void TZEBComms::ServerReceive(TZEBServerLink& /*server*/, const std::string& data) {
  if (!FActive) return;
  // Server-mode data also updates FLastPckTime, which the port path leaves to ReadFacts.
  FLastPckTime = FLastReceiveTime = NowMs();
  TouchTraffic();
  FReceivedChunk = data;
  FRxBuffer += data;
  AfterReceive();
}

// ---- Port properties --------------------------------------------------------------------------

int TZEBComms::ApdOutSize() const { return FPort ? FPort->OutSize() : 0; }

void TZEBComms::SetApdOutSize(int size) {
  // Setting the size creates the port if it does not exist yet, while reading it without a port
  // gives 0.
  EnsurePort();
  if (FPort) FPort->SetOutSize(size);
}

uint32_t TZEBComms::TryToConnectInterval() const { return FReconnectTimer->Interval(); }

void TZEBComms::SetTryToConnectInterval(uint32_t ms) { FReconnectTimer->SetInterval(ms); }
