#pragma once

// A thousand device connections at once over loopback, from clients in this process, to a
// device server with 800 engines registered. The load test checks what the server does with
// them; the benchmark reports how long it took. Every wait is bounded.

#include <sys/resource.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/ZEBComms.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtTcpListener.h"
#include "platform/qt/QtTimer.h"
#include "server/ZEBTCPServer.h"
#include "support/Frames.h"
#include "support/QtEventLoop.h"
#include "support/ServerEngine.h"

namespace server_storm {

// What each simulated device does once connected.
enum class Behaviour {
  SpeaksFirst,      // sends a valid frame at once
  Silent,           // waits to be asked, then answers
  Junk,             // 5000 bytes that never form a frame, then stays
  AbruptPartial,    // half a frame, then resets the connection
  AbruptAfterFrame  // a valid frame, then resets the connection a little later
};

inline Behaviour BehaviourOf(size_t i) {
  switch (i % 10) {
    case 6: return Behaviour::Silent;
    case 7: return Behaviour::Junk;
    case 8: return Behaviour::AbruptPartial;
    case 9: return Behaviour::AbruptAfterFrame;
    default: return Behaviour::SpeaksFirst;
  }
}

inline bool HasEngine(Behaviour b) {
  return b == Behaviour::SpeaksFirst || b == Behaviour::Silent || b == Behaviour::AbruptAfterFrame;
}

inline std::string DeviceFrame(uint32_t from, std::string_view payload, uint8_t serial) {
  TZEBHeader h = testsupport::FrameHeader(ZEB_PC_ADDRESS, from, serial, TInfo::nem_kerek_nyugtat, TFrameVariant::fvZEBW);
  h.Felado_rovid_cim = static_cast<uint8_t>(from & 0xFF);
  return testsupport::EncodeFrame(std::move(h), payload);
}

inline void ResetHard(QTcpSocket& s) {
  const linger hard{1, 0};
  setsockopt(static_cast<int>(s.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  s.abort();
}

// Two sockets per device in one process; false when the system allows too few files.
inline bool RaiseOpenFileLimit(size_t devices) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur < 8192) {
    files.rlim_cur = std::min<rlim_t>(8192, files.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  }
  return files.rlim_cur >= 2 * devices + 100;
}

struct Device {
  Behaviour behaviour = Behaviour::SpeaksFirst;
  uint32_t address = 0;
  std::unique_ptr<QTcpSocket> socket;
  std::unique_ptr<TZEBComms> engine;
  int connects = 0;
  bool asked = false;
};

class Storm {
 public:
  static constexpr size_t kDevices = 1000;
  static constexpr uint32_t kFirstAddress = 1000;
  static constexpr size_t kEngines = 800;         // speaking, silent and vanishing devices
  static constexpr size_t kStayingClients = 800;  // speaking, silent and junk devices

  // Wall-clock figures of one run, for reporting only.
  struct Figures {
    qint64 setupMs = -1;     // creating the clients
    qint64 speakersMs = -1;  // until every device that spoke first was identified
    qint64 silentMs = -1;    // until every silent device was asked and identified
    qint64 settledMs = -1;   // until the vanished ones were gone as well
    qint64 probeMs = -1;     // a newcomer after the storm, until identified
    qint64 longestGap = 0;   // longest gap between ticks of a 10 ms timer during the load
  };

  Storm() {
    TestApp();
    auto owned = std::make_unique<QtTcpListener>();
    owned->SetListenAddress("127.0.0.1");
    listener_ = owned.get();
    server_ = std::make_unique<TZEBTCPServer>(std::move(owned), timers_);
    server_->SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
    server_->SetPort(0);
    server_->SetActive(true);
    devices_.resize(kDevices);
    for (size_t i = 0; i < kDevices; ++i) {
      Device& d = devices_[i];
      d.behaviour = BehaviourOf(i);
      d.address = kFirstAddress + static_cast<uint32_t>(i);
      if (HasEngine(d.behaviour)) AddEngine(d);
    }
    QObject::connect(&heartbeat_, &QTimer::timeout, [this] {
      figures_.longestGap = std::max(figures_.longestGap, sinceTick_.restart());
    });
    heartbeat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler_, &QTimer::timeout, [this] { SampleBuffers(); });
  }

  ~Storm() {
    heartbeat_.stop();
    sampler_.stop();
    probe_.engine.reset();
    devices_.clear();
    server_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  TZEBTCPServer& Server() { return *server_; }
  QtTcpListener& Listener() { return *listener_; }
  std::vector<Device>& Devices() { return devices_; }
  const Figures& Timings() const { return figures_; }
  size_t LargestBuffer() const { return largestBuffer_; }

  size_t Count(Behaviour b, const std::function<bool(const Device&)>& pred) const {
    return static_cast<size_t>(
        std::count_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.behaviour == b && pred(d); }));
  }
  static bool Identified(const Device& d) { return d.connects > 0; }
  static bool EngineConnected(const Device& d) { return d.engine->Connected(); }

  // Connects every device and runs the loop until the load has settled or boundMs passed;
  // returns whether it settled.
  bool RunLoad(qint64 boundMs) {
    run_.start();
    sinceTick_.start();
    heartbeat_.start(10);
    sampler_.start(50);
    for (Device& d : devices_) Connect(d);
    // The gaps that count are those of the event loop, not of setting up the clients above.
    figures_.setupMs = run_.elapsed();
    figures_.longestGap = 0;
    sinceTick_.restart();
    const bool settled = RunEventsUntil([this] { return Settled(); }, static_cast<int>(boundMs));
    figures_.settledMs = run_.elapsed();
    return settled;
  }

  // A newcomer after the storm; true when it is identified within boundMs.
  bool Probe(int boundMs) {
    probe_ = Device{Behaviour::SpeaksFirst, 99999, nullptr, nullptr};
    AddEngine(probe_);
    QElapsedTimer probeClock;
    probeClock.start();
    Connect(probe_);
    const bool identified = RunEventsUntil([this] { return probe_.engine->Connected(); }, boundMs);
    figures_.probeMs = probeClock.elapsed();
    heartbeat_.stop();
    sampler_.stop();
    SampleBuffers();
    return identified;
  }

  // Every client goes away; true when the server has let go of all of them within boundMs.
  bool Disconnect(int boundMs) {
    for (Device& d : devices_) d.socket->abort();
    probe_.socket->abort();
    return RunEventsUntil([this] { return server_->ClientCount() == 0; }, boundMs);
  }

 private:
  void AddEngine(Device& d) {
    d.engine = std::make_unique<TZEBComms>(clock_, timers_, nullptr);
    ServeThrough(*server_, *d.engine, d.address, TZEBMode::PMDecodeBothEncodeZEBW);
    d.engine->OnConnect = [&d](void*) { ++d.connects; };
    d.engine->SetActive(true);
  }

  void Connect(Device& d) {
    d.socket = std::make_unique<QTcpSocket>();
    QTcpSocket* s = d.socket.get();
    Device* dp = &d;
    QObject::connect(s, &QTcpSocket::connected, s, [dp, s] {
      switch (dp->behaviour) {
        case Behaviour::SpeaksFirst:
          s->write(QByteArray::fromStdString(DeviceFrame(dp->address, "ESYSIload device", 1)));
          break;
        case Behaviour::Silent:
          break;
        case Behaviour::Junk: {
          std::string noise(5000, '\0');
          for (size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<char>(k % 250);
          s->write(QByteArray::fromStdString(noise));
          break;
        }
        case Behaviour::AbruptPartial: {
          const std::string frame = DeviceFrame(dp->address, "ESYSIcut short", 1);
          s->write(QByteArray::fromStdString(frame.substr(0, frame.size() / 2)));
          s->flush();
          ResetHard(*s);
          break;
        }
        case Behaviour::AbruptAfterFrame:
          s->write(QByteArray::fromStdString(DeviceFrame(dp->address, "ESYSIshort lived", 1)));
          QTimer::singleShot(300, s, [s] { ResetHard(*s); });
          break;
      }
    });
    QObject::connect(s, &QTcpSocket::readyRead, s, [dp, s] {
      const QByteArray bytes = s->readAll();
      if (dp->behaviour != Behaviour::Silent || dp->asked) return;
      const TZEBDecoded asked = testsupport::DecodeFrame(bytes.toStdString(), TZEBMode::PMZEBWOnly);
      if (asked.Payload != "CSYSI" || asked.Result != TDecodeResult::Ok) return;
      dp->asked = true;
      s->write(QByteArray::fromStdString(DeviceFrame(dp->address, "ASYSIload device", asked.Header.CsomagSorszam)));
    });
    s->connectToHost(QHostAddress::LocalHost, listener_->ServerPort());
  }

  bool Settled() {
    if (figures_.speakersMs < 0 && Count(Behaviour::SpeaksFirst, Identified) == 600) figures_.speakersMs = run_.elapsed();
    if (figures_.silentMs < 0 && Count(Behaviour::Silent, Identified) == 100) figures_.silentMs = run_.elapsed();
    const bool vanishedGone = Count(Behaviour::AbruptAfterFrame, EngineConnected) == 0;
    return figures_.speakersMs >= 0 && figures_.silentMs >= 0 && vanishedGone && server_->ClientCount() == kStayingClients;
  }

  void SampleBuffers() {
    for (const TClientData& c : server_->Clients()) largestBuffer_ = std::max(largestBuffer_, c.Buffer.size());
  }

  QtClock clock_;
  QtTimerFactory timers_;
  QtTcpListener* listener_ = nullptr;
  std::unique_ptr<TZEBTCPServer> server_;
  std::vector<Device> devices_;
  Device probe_;
  QElapsedTimer run_;
  QElapsedTimer sinceTick_;
  QTimer heartbeat_;
  QTimer sampler_;
  Figures figures_;
  size_t largestBuffer_ = 0;
};

}  // namespace server_storm
