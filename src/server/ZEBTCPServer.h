#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "comms/ZEBServerLink.h"
#include "platform/Listener.h"
#include "platform/Timer.h"
#include "server/NetworkList.h"
#include "protocol/ZEBProtocol.h"

class TNaplo;
class TNaploComponent;
class TZEBTCPServer;

inline constexpr int ZEB_SERVER_DEFAULT_PORT = 1001;
// Silence after which an unidentified connection is asked who it is.
inline constexpr uint32_t ZEB_IDENTIFY_DELAY_MS = 6000;
// Unframed bytes above this many are reported as noise on every read.
inline constexpr size_t ZEB_NOISE_REPORT_BYTES = 300;
// An unbound connection never keeps more than this many unconsumed bytes.
inline constexpr size_t ZEB_CLIENT_BUFFER_LIMIT = 4096;
// A noise report ("Ismeretlen adat", "Hibás csomag") shows at most this many bytes and
// counts the rest, so that junk on a connection is not copied into the log.
inline constexpr size_t ZEB_NOISE_SAMPLE_BYTES = 48;
// Noise reports written per connection; further ones are only counted, and the count is
// logged after every ZEB_NOISE_SUMMARY_EVERY of them and when the connection ends or binds.
inline constexpr unsigned ZEB_NOISE_REPORT_LINES = 10;
inline constexpr uint64_t ZEB_NOISE_SUMMARY_EVERY = 1000;
// An unidentified connection that sent no valid frame within this long after it was asked
// who it is is closed: it holds a descriptor that a real device may need.
inline constexpr uint32_t ZEB_IDENTIFY_ANSWER_MS = 30000;
// The least cap on unidentified connections, whatever the descriptor limit.
inline constexpr size_t ZEB_MIN_UNIDENTIFIED = 64;

// One record per accepted connection, from acceptance until the connection closes (or the
// server stops).
struct TClientData {
  // Received and not yet consumed while the connection is not bound.
  std::string Buffer;
  // Serial number of the identification request sent on this connection; 0 until sent.
  int IdentSerial = 0;
  // The engine the connection was bound to by identification.
  TZEBServedEngine* BoundComms = nullptr;
  std::unique_ptr<Timer> IdentifyTimer;
  TZEBTCPServer* Server = nullptr;
  ListenerConnection* Socket = nullptr;
  uint64_t BytesReceived = 0;
  // A valid frame has arrived: the device said who it is.
  bool Identified = false;
  // Noise reports written, and those left out since the last count was logged.
  unsigned NoiseLines = 0;
  uint64_t NoiseLeftOut = 0;
};

using TOnUnregdConnect = std::function<void(TZEBTCPServer& Sender, int32_t AZEBAddr, TClientData& ACltData)>;
using TOnClientDataRead =
    std::function<void(TZEBTCPServer& Sender, uint32_t CltZEBAddress, const std::string& data)>;

// The device TCP server of server mode: devices connect to it, it tells them apart by the
// source address of their first valid frame (asking with "CSYSI" after 6 s of silence)
// and binds each connection to the registered engine of that address. From then on the
// connection's bytes go to that engine, and the engine writes straight to the connection.
//
// Single-threaded: listener notifications, identification timers and engine calls all run
// on the event loop. Handlers may do anything, including stopping the server or
// deactivating an engine; the server re-checks its state after every call out.
class TZEBTCPServer final : public TZEBServerLink {
 public:
  TZEBTCPServer(std::unique_ptr<Listener> listener, TimerFactory& timers);
  TZEBTCPServer(ListenerFactory& listeners, TimerFactory& timers);
  ~TZEBTCPServer() override;
  TZEBTCPServer(const TZEBTCPServer&) = delete;
  TZEBTCPServer& operator=(const TZEBTCPServer&) = delete;

  // Listening port, 0 to let the system choose; a change takes effect at the next start.
  int Port() const { return FPort; }
  void SetPort(int port) { FPort = port; }
  // Mode of the server's own codec: the variants it cuts out, decodes and encodes.
  TZEBMode ZEBMode() const { return codec_.ZEBMode; }
  void SetZEBMode(TZEBMode mode) { codec_.ZEBMode = mode; }

  // The local address to listen on, empty for every one; a change takes effect at the next
  // start.
  std::string ListenAddress;
  // Where connections may come from; the empty list (the default) takes them from anywhere.
  // Others are closed at once, with a log line naming them.
  TNetworkList AllowedNetworks;

  // Stored only: the server writes through LogWriter alone.
  TNaploComponent* NaploKomponens = nullptr;
  std::string Description;
  // Log every received chunk (a sample of its bytes).
  bool Log_Raw_Data = false;
  // Connections that have not sent a valid frame, kept at most; the oldest of them is closed
  // when a new one would exceed it. 0: half the process's descriptor limit (at least
  // ZEB_MIN_UNIDENTIFIED), read at every connection, so that idle connections can never
  // take the descriptors that real devices and the program's files need.
  size_t MaxUnidentified = 0;
  // Receives the server's log lines; none drops them.
  TNaplo* LogWriter = nullptr;

  // A device sent a valid frame but no registered engine has its address. An engine the
  // handler registers for that address is bound to the connection straight away.
  TOnUnregdConnect OnUnregdConnect;
  // A chunk arrived on a bound connection, or a valid frame on an unbound one.
  TOnClientDataRead OnClientDataRead;

  bool Active() const;
  // Starts or stops listening. A port that cannot be listened on is only logged.
  void SetActive(bool active);

  void RegisterComms(TZEBServedEngine& comms) override;
  void UnregisterComms(TZEBServedEngine& comms) override;

  // Registered engines in registration order; not owned.
  const std::vector<TZEBServedEngine*>& Engines() const { return engines_; }
  // The first engine bound to the connection; none for no connection.
  TZEBServedEngine* FindCommsBySocket(const ListenerConnection* connection) const;
  // The first engine whose address is the given one or 255 (registration order decides).
  TZEBServedEngine* FindCommsByAddress(uint32_t address) const;
  // Decimal address of the connection's bound engine, or "cím ismeretlen".
  std::string ClientAddressText(const ListenerConnection& connection) const;

  // Serial numbers of identification requests come from one counter shared by every
  // server of the process. It starts at a random 1..248; the seed fixes the start at
  // 1 + seed mod 248 instead.
  static void SeedIdentSerial(uint32_t seed);
  // Serial numbers of identification requests run 1..249 and wrap.
  static int NextIdentSerial();

  // Accepted connections that have a record, and the record of one of them.
  size_t ClientCount() const { return clients_.size(); }
  const std::list<TClientData>& Clients() const { return clients_; }
  const TClientData* ClientData(const ListenerConnection& connection) const;

 private:
  void ClientConnect(ListenerConnection& connection);
  void ClientRead(ListenerConnection& connection);
  void ClientDisconnect(ListenerConnection& connection);
  void ClientError(ListenerConnection& connection, int errorCode);
  void IdentifyTimerFired(ListenerConnection& connection);
  // Binds the connection to the engine found for the device; false when a handler
  // removed the connection's record meanwhile.
  bool BindToEngine(ListenerConnection& connection, TClientData& record, TZEBServedEngine& engine, uint32_t address,
                    const std::string& buffered);
  void ReleaseAllClients();
  void ReportNoise(ListenerConnection& connection, TClientData& record, const std::string& what,
                   std::string_view bytes);
  void LogNoiseLeftOut(ListenerConnection& connection, TClientData& record);
  // Closes the oldest unidentified connections beyond MaxUnidentified (the newest kept).
  void LimitUnidentified();
  void CloseUnidentified(ListenerConnection& connection, const std::string& why);
  void DestroyRecord(const ListenerConnection& connection);

  TClientData* Record(const ListenerConnection& connection);
  bool IsRegistered(const TZEBServedEngine* comms) const;
  void Log(const std::string& line) const;

  std::unique_ptr<Listener> listener_;
  TimerFactory& timers_;
  TZEBProtocol codec_;
  int FPort = ZEB_SERVER_DEFAULT_PORT;
  std::vector<TZEBServedEngine*> engines_;
  // Records in acceptance order, with an index by connection.
  std::list<TClientData> clients_;
  std::unordered_map<const ListenerConnection*, std::list<TClientData>::iterator> index_;
};
