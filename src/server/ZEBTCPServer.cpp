#include "server/ZEBTCPServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <utility>

#include "log/logUnit.h"
#include "platform/Cp1250.h"

namespace {

int IdentStart(uint32_t seed) { return 1 + static_cast<int>(seed % 248); }

// The process's one counter, started from the system's entropy the first time it is used.
int& IdentSerialCounter() {
  static int counter = IdentStart(std::random_device{}());
  return counter;
}

const std::string& UnknownAddressText() {
  static const std::string text = Hu("cím ismeretlen");
  return text;
}

// Remote address right-aligned in 15 characters, the port left-aligned in 4, as every
// per-connection line begins.
std::string Prefix(const ListenerConnection& connection) {
  const std::string address = connection.RemoteAddress();
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, "%15s:%-4.d ", address.c_str(), connection.RemotePort());
  return std::string(buffer, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

// Prefix, the address text in brackets, then the message.
std::string Line(const ListenerConnection& connection, const std::string& addressText, const std::string& message) {
  return Prefix(connection) + "(" + addressText + "): " + message;
}

std::string Bracketed(std::string_view bytes) { return "<" + DecText(bytes) + ">"; }

// How many bytes there were when a sample is not all of them.
std::string SampleRest(std::string_view bytes) {
  if (bytes.size() <= ZEB_NOISE_SAMPLE_BYTES) return {};
  return Hu(" ... (összesen ") + std::to_string(bytes.size()) + Hu(" bájt)");
}
// The first bytes in brackets, and the count when that is not all of them.
std::string Sample(std::string_view bytes) {
  return Bracketed(bytes.substr(0, ZEB_NOISE_SAMPLE_BYTES)) + SampleRest(bytes);
}

}  // namespace

void TZEBTCPServer::SeedIdentSerial(uint32_t seed) { IdentSerialCounter() = IdentStart(seed); }

int TZEBTCPServer::NextIdentSerial() {
  int& counter = IdentSerialCounter();
  if (++counter > 249) counter = 1;
  return counter;
}

TZEBTCPServer::TZEBTCPServer(std::unique_ptr<Listener> listener, TimerFactory& timers)
    : listener_(std::move(listener)), timers_(timers) {
  codec_.ZEBMode = TZEBMode::PMZEBWOnly;
  listener_->OnAccept = [this](ListenerConnection& c) { ClientConnect(c); };
  listener_->OnRead = [this](ListenerConnection& c) { ClientRead(c); };
  listener_->OnDisconnect = [this](ListenerConnection& c) { ClientDisconnect(c); };
  listener_->OnError = [this](ListenerConnection& c, int code) { ClientError(c, code); };
}

TZEBTCPServer::TZEBTCPServer(ListenerFactory& listeners, TimerFactory& timers)
    : TZEBTCPServer(listeners.CreateListener(), timers) {}

TZEBTCPServer::~TZEBTCPServer() {
  // Nothing is logged while the server goes away.
  LogWriter = nullptr;
  listener_->OnAccept = nullptr;
  listener_->OnDisconnect = nullptr;
  ReleaseAllClients();
  listener_->OnRead = nullptr;
  listener_->OnError = nullptr;
  listener_.reset();
  // Engines still registered would otherwise unregister from a server that is gone.
  for (TZEBServedEngine* comms : engines_) comms->ServerGone(*this);
}

bool TZEBTCPServer::Active() const { return listener_->IsListening(); }

void TZEBTCPServer::SetActive(bool active) {
  if (active == listener_->IsListening()) return;
  if (!active) {
    ReleaseAllClients();
    listener_->Close();
    Log(Hu("ZEBTCPServer lezárva"));
    return;
  }
  listener_->SetListenAddress(ListenAddress);
  const bool opened = FPort >= 0 && FPort <= 0xFFFF && listener_->Listen(static_cast<uint16_t>(FPort));
  if (opened) {
    // With port 0 the system chose one; devices must be told the one they can reach.
    Log(Hu("ZEBTCPServer elindítva a következő porton: ") + std::to_string(listener_->ServerPort()));
  } else {
    const std::string reason = FPort >= 0 && FPort <= 0xFFFF ? listener_->ErrorText() : "Invalid port";
    Log(Hu("Nem sikerült a(z) ") + std::to_string(FPort) + Hu(" porton ZEBTCPServert indítani: ") + reason);
  }
}

void TZEBTCPServer::RegisterComms(TZEBServedEngine& comms) {
  if (!IsRegistered(&comms)) engines_.push_back(&comms);
}

void TZEBTCPServer::UnregisterComms(TZEBServedEngine& comms) {
  for (TClientData& record : clients_) {
    if (record.BoundComms == &comms) record.BoundComms = nullptr;
  }
  std::erase(engines_, &comms);
}

TZEBServedEngine* TZEBTCPServer::FindCommsBySocket(const ListenerConnection* connection) const {
  if (connection == nullptr) return nullptr;
  for (TZEBServedEngine* comms : engines_) {
    if (comms->BoundSocket() == connection) return comms;
  }
  return nullptr;
}

TZEBServedEngine* TZEBTCPServer::FindCommsByAddress(uint32_t address) const {
  for (TZEBServedEngine* comms : engines_) {
    if (comms->ServedAddress() == address || comms->ServedAddress() == ZEB_BROADCAST_ADDRESS) return comms;
  }
  return nullptr;
}

std::string TZEBTCPServer::ClientAddressText(const ListenerConnection& connection) const {
  const TClientData* record = ClientData(connection);
  if (record == nullptr || record->BoundComms == nullptr) return UnknownAddressText();
  return std::to_string(record->BoundComms->ServedAddress());
}

const TClientData* TZEBTCPServer::ClientData(const ListenerConnection& connection) const {
  const auto it = index_.find(&connection);
  return it == index_.end() ? nullptr : &*it->second;
}

TClientData* TZEBTCPServer::Record(const ListenerConnection& connection) {
  const auto it = index_.find(&connection);
  return it == index_.end() ? nullptr : &*it->second;
}

bool TZEBTCPServer::IsRegistered(const TZEBServedEngine* comms) const {
  return std::find(engines_.begin(), engines_.end(), comms) != engines_.end();
}

void TZEBTCPServer::Log(const std::string& line) const {
  if (LogWriter != nullptr) LogWriter->WriteLog(line, false);
}

void TZEBTCPServer::ClientConnect(ListenerConnection& connection) {
  if (!AllowedNetworks.Contains(connection.RemoteAddress())) {
    Log(Line(connection, UnknownAddressText(),
             Hu("Új kapcsolat az engedélyezett hálózatokon (") + AllowedNetworks.Text() + Hu(") kívülről; lezárom.")));
    try {
      connection.Close();
    } catch (...) {
    }
    return;
  }
  Log(Line(connection, UnknownAddressText(), Hu("Új kapcsolat.")));
  DestroyRecord(connection);
  clients_.push_back(TClientData{});
  TClientData& record = clients_.back();
  index_[&connection] = std::prev(clients_.end());
  record.Server = this;
  record.Socket = &connection;
  record.IdentifyTimer = timers_.CreateTimer();
  record.IdentifyTimer->SetSingleShot(true);
  record.IdentifyTimer->SetInterval(ZEB_IDENTIFY_DELAY_MS);
  record.IdentifyTimer->OnTimeout = [this, &connection] { IdentifyTimerFired(connection); };
  record.IdentifyTimer->Start();
  LimitUnidentified();
}

void TZEBTCPServer::LimitUnidentified() {
  size_t limit = MaxUnidentified;
  if (limit == 0) {
    rlimit files{};
    limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                ? std::max<size_t>(ZEB_MIN_UNIDENTIFIED, static_cast<size_t>(files.rlim_cur / 2))
                : SIZE_MAX;
  }
  size_t unidentified = 0;
  for (const TClientData& r : clients_) unidentified += r.Identified ? 0 : 1;
  // Oldest first: clients_ is in acceptance order.
  for (auto it = clients_.begin(); it != clients_.end() && unidentified > limit;) {
    const bool identified = it->Identified;
    ListenerConnection* connection = (it++)->Socket;
    if (identified) continue;
    CloseUnidentified(*connection, Hu("Túl sok azonosítatlan kapcsolat; a legrégebbit lezárom."));
    --unidentified;
  }
}

void TZEBTCPServer::CloseUnidentified(ListenerConnection& connection, const std::string& why) {
  TClientData* record = Record(connection);
  if (record == nullptr) return;
  LogNoiseLeftOut(connection, *record);
  Log(Line(connection, UnknownAddressText(), why));
  // The record goes now, so that the connection counts no more; its disconnection, which
  // follows from the loop, finds none.
  DestroyRecord(connection);
  try {
    connection.Close();
  } catch (...) {
  }
}

void TZEBTCPServer::IdentifyTimerFired(ListenerConnection& connection) {
  TClientData* record = Record(connection);
  if (record == nullptr) return;
  record->IdentifyTimer->Stop();
  if (record->IdentSerial != 0) {
    if (!record->Identified)
      CloseUnidentified(connection, Hu("Az azonosításra (CSYSI) nem érkezett érvényes csomag; a kapcsolatot lezárom."));
    return;
  }
  TZEBHeader header;
  header.Cimzett = ZEB_BROADCAST_ADDRESS;
  header.Felado = ZEB_PC_ADDRESS;
  header.Felado_rovid_cim = ZEB_PC_ADDRESS;
  header.Enable_ASYER = true;
  header.Info = TInfo::nem_kerek_nyugtat;
  header.CsomagSorszam = static_cast<uint8_t>(NextIdentSerial());
  header.Variant = EncodedVariant(codec_.ZEBMode);
  const TZEBEncoded request = codec_.Encode(std::move(header), "CSYSI");
  const std::string& frame = request.Frame;
  try {
    connection.Write(frame);
  } catch (const std::exception&) {
    // The connection is going; its disconnection follows from the loop.
    return;
  }
  record->IdentSerial = request.Header.CsomagSorszam;
  Log(Line(connection, UnknownAddressText(), Hu("CSYSI elküldve: ") + Bracketed(frame)));
  // The same timer now bounds the wait for an answer.
  if (!record->Identified) {
    record->IdentifyTimer->SetInterval(ZEB_IDENTIFY_ANSWER_MS);
    record->IdentifyTimer->Start();
  }
}

void TZEBTCPServer::ClientRead(ListenerConnection& connection) {
  const std::string chunk = connection.ReadAll();
  TClientData* record = Record(connection);
  if (record == nullptr || chunk.empty()) return;

  if (Log_Raw_Data) {
    Log(Prefix(connection) + "BE: " + PrintableText(chunk, true).substr(0, 20) + " " +
        DecText(std::string_view(chunk).substr(0, ZEB_NOISE_SAMPLE_BYTES)) + SampleRest(chunk));
  }
  record->Buffer += chunk;
  record->BytesReceived += chunk.size();

  if (TZEBServedEngine* engine = FindCommsBySocket(&connection)) {
    engine->CountIncoming(static_cast<uint32_t>(chunk.size()));
    const uint32_t address = engine->ServedAddress();
    engine->ServerReceive(*this, std::exchange(record->Buffer, {}));
    if (OnClientDataRead) OnClientDataRead(*this, address, chunk);
    return;
  }

  const std::string buffered = record->Buffer;
  const std::string frame = codec_.ExtractFrame(record->Buffer);
  if (frame.empty()) {
    if (buffered.size() > ZEB_NOISE_REPORT_BYTES) ReportNoise(connection, *record, "Ismeretlen adat: ", buffered);
  } else {
    const TZEBDecoded decoded = codec_.DecodeFrame(frame);
    if (decoded.Result != TDecodeResult::Ok) {
      ReportNoise(connection, *record, Hu("Hibás csomag: "), frame);
    } else {
      const uint32_t address = decoded.Header.Felado;
      record->Identified = true;
      LogNoiseLeftOut(connection, *record);
      const std::string addressText = std::to_string(address);
      Log(Line(connection, addressText, Hu("Csomag érkezett: ") + Bracketed(frame) + "."));
      if (OnClientDataRead) {
        OnClientDataRead(*this, address, chunk);
        if ((record = Record(connection)) == nullptr) return;
      }
      if (TZEBServedEngine* engine = FindCommsByAddress(address)) {
        if (!BindToEngine(connection, *record, *engine, address, buffered)) return;
      } else {
        Log(Line(connection, addressText, Hu("Ismeretlen című készülék.")));
        if (OnUnregdConnect) {
          OnUnregdConnect(*this, static_cast<int32_t>(address), *record);
          if ((record = Record(connection)) == nullptr) return;
          // The handler may have registered an engine for the device just now: it takes
          // the connection at once rather than after the next frame.
          if (TZEBServedEngine* engine = FindCommsByAddress(address)) {
            if (!BindToEngine(connection, *record, *engine, address, buffered)) return;
          }
        }
      }
    }
  }

  if (record->Buffer.size() > ZEB_CLIENT_BUFFER_LIMIT) {
    record->Buffer.erase(0, record->Buffer.size() - ZEB_CLIENT_BUFFER_LIMIT);
  }
}

bool TZEBTCPServer::BindToEngine(ListenerConnection& connection, TClientData& record, TZEBServedEngine& engine,
                                 uint32_t address, const std::string& buffered) {
  const std::string addressText = std::to_string(address);
  Log(Line(connection, addressText, Hu("Cím azonosítva.")));
  if (record.IdentifyTimer->IsActive()) {
    // Still waiting to ask, rather than waiting for the answer to the question.
    if (record.IdentSerial == 0)
      Log(Line(connection, addressText, Hu("A készülék magától küldött csomagot, ezért nem szólítom meg.")));
    record.IdentifyTimer->Stop();
  }
  // Each step below calls into the engine, whose handlers may unregister it or close
  // this connection; go on only while both are still ours.
  const auto stillOurs = [&] { return IsRegistered(&engine) && Record(connection) == &record; };
  ListenerConnection* previous = engine.BoundSocket();
  if (previous != nullptr && previous != &connection) {
    Log(Line(connection, addressText,
             Hu("A készülék több socketen kapcsolódik egyszerre, az előző kapcsolatot (") + previous->RemoteAddress() +
                 ":" + std::to_string(previous->RemotePort()) + Hu(") figyelmen kívül hagyom.")));
    engine.UnbindClient(*this);
    if (!stillOurs()) return Record(connection) != nullptr;
  }
  record.BoundComms = &engine;
  record.Buffer.clear();
  engine.BindClient(*this, connection);
  if (!stillOurs()) return Record(connection) != nullptr;
  // Binding starts the engine's counters afresh, so the connection's bytes so far are
  // counted after it, not before.
  engine.CountIncoming(static_cast<uint32_t>(record.BytesReceived));
  engine.ServerReceive(*this, buffered);
  return Record(connection) != nullptr;
}

void TZEBTCPServer::ReportNoise(ListenerConnection& connection, TClientData& record, const std::string& what,
                                std::string_view bytes) {
  if (record.NoiseLines < ZEB_NOISE_REPORT_LINES) {
    ++record.NoiseLines;
    Log(Line(connection, UnknownAddressText(), what + Sample(bytes)));
    return;
  }
  if (++record.NoiseLeftOut >= ZEB_NOISE_SUMMARY_EVERY) LogNoiseLeftOut(connection, record);
}

void TZEBTCPServer::LogNoiseLeftOut(ListenerConnection& connection, TClientData& record) {
  if (record.NoiseLeftOut == 0) return;
  Log(Line(connection, UnknownAddressText(),
           Hu("További ") + std::to_string(record.NoiseLeftOut) +
               Hu(" zajjelentés (Ismeretlen adat, Hibás csomag) kimaradt a naplóból.")));
  record.NoiseLeftOut = 0;
}

void TZEBTCPServer::ClientDisconnect(ListenerConnection& connection) {
  if (TClientData* record = Record(connection)) LogNoiseLeftOut(connection, *record);
  Log(Line(connection, ClientAddressText(connection), "A kapcsolat megszakadt."));
  if (TZEBServedEngine* engine = FindCommsBySocket(&connection)) engine->UnbindClient(*this);
  DestroyRecord(connection);
}

void TZEBTCPServer::ClientError(ListenerConnection& connection, int errorCode) {
  try {
    Log(Line(connection, ClientAddressText(connection), "Sockethiba: " + std::to_string(errorCode)));
    connection.Close();
  } catch (...) {
    // A failing socket must not take the event loop down with it.
  }
}

void TZEBTCPServer::ReleaseAllClients() {
  // One record at a time, unlinked before the engine hears of it, so that handlers run
  // by UnbindClient see a consistent list.
  while (!clients_.empty()) {
    std::list<TClientData> released;
    released.splice(released.begin(), clients_, clients_.begin());
    TClientData& record = released.front();
    index_.erase(record.Socket);
    record.IdentifyTimer.reset();
    // A connection superseded by a newer one of the same device still names the engine,
    // which by now belongs to the newer connection; only the connection the engine is
    // bound to unbinds it, so the engine goes down once.
    TZEBServedEngine* engine = record.BoundComms;
    if (engine != nullptr && IsRegistered(engine) && engine->BoundSocket() == record.Socket) {
      engine->UnbindClient(*this);
    }
  }
}

void TZEBTCPServer::DestroyRecord(const ListenerConnection& connection) {
  const auto it = index_.find(&connection);
  if (it == index_.end()) return;
  const auto record = it->second;
  index_.erase(it);
  clients_.erase(record);
}
