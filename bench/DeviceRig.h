#pragma once

// What the benchmarks against a simulated device share: the event-loop wait that sleeps as
// the program's own loop sleeps, a device window nobody looks at, and the simulated device
// behind a loopback TCP server in the same event loop.

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "deviceops/ConnectionPanel.h"
#include "deviceops/DeviceOpOptions.h"
#include "deviceops/DeviceWindow.h"
#include "deviceops/ObjController.h"
#include "devsim/lib/SimulatedDevice.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTimer.h"
#include "support/QtEventLoop.h"

namespace bench_rig {

using SteadyClock = std::chrono::steady_clock;

inline double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sleeps in the event loop between events as the program's own loop does, so that waking
// up is part of what is measured; the guard timer ends the wait at the bound.
inline bool RunUntil(const std::function<bool()>& done, int boundMs) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(boundMs);
  while (!done() && guard.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// A window nobody looks at; the confirmation is answered Yes.
class SilentWindow : public TDeviceWindow {
 public:
  void ShowMessage(const std::string& text) override { lastMessage = text; }
  void LogAndShowMessage(const std::string& text) override { lastMessage = text; }
  bool AskYesCancel(const std::string&) override { return true; }
  void ShowProgress(const std::string&, TProgressMode, bool) override {}
  void SetProgressLabel(const std::string&) override {}
  void SetAbortButtonVisible(bool) override {}
  void CloseProgress() override {}
  bool AbortRequested() const override { return false; }
  void SetLedLit(bool lit) override { led = lit; }
  bool LedLit() const override { return led; }
  void EnableDeviceButtons() override {}
  void DisableDeviceButtons() override {}
  bool DesignerVisible() const override { return false; }
  std::string DeviceAddressText() const override { return "1"; }

  bool led = false;
  std::string lastMessage;
};

struct SilentMessages : TParamMessages {
  void LogToWindow(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ShowError(const std::string&) override {}
};

// The simulated device listening on a free loopback port, answering in the same event loop
// as the engine that connects to it. The hooks see the bytes just before the device reads
// them and just after its answer has been flushed, where a benchmark takes its timestamps.
class LoopbackDevice {
 public:
  LoopbackDevice(Clock& clock, TimerFactory& timers) : device_(clock, timers) {
    // Listening needs the application, and a rig holding this as a member has not yet
    // reached its own body, where it would make one.
    TestApp();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      socket_ = server_.nextPendingConnection();
      socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
        const QByteArray b = socket_->readAll();
        if (OnReceived) OnReceived(static_cast<size_t>(b.size()));
        device_.Receive(std::string_view(b.constData(), static_cast<size_t>(b.size())));
      });
    });
    device_.OnSend = [this](const std::string& b) {
      socket_->write(b.data(), static_cast<qint64>(b.size()));
      socket_->flush();
      if (OnSent) OnSent(b.size());
    };
  }
  // The device's timers may still answer while the rest of the rig goes away.
  ~LoopbackDevice() { device_.OnSend = nullptr; }
  LoopbackDevice(const LoopbackDevice&) = delete;
  LoopbackDevice& operator=(const LoopbackDevice&) = delete;

  quint16 Port() const { return server_.serverPort(); }
  bool Accepted() const { return socket_ != nullptr; }
  SimulatedDevice& Device() { return device_; }

  std::function<void(size_t bytes)> OnReceived;
  std::function<void(size_t bytes)> OnSent;

 private:
  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  SimulatedDevice device_;
};

// The desktop program's controller and model with the simulated device on loopback, the
// engine opened by the connection panel as the user opens it. A benchmark fills the model
// and sets the link's hooks, then connects.
class PanelRig {
 public:
  ~PanelRig() {
    link_.OnReceived = nullptr;
    link_.OnSent = nullptr;
    panel_.BontasClick();
  }
  PanelRig(const PanelRig&) = delete;
  PanelRig& operator=(const PanelRig&) = delete;

 protected:
  PanelRig() = default;

  void Connect(bool longTimeouts) {
    options_.LongTimeouts = longTimeouts;
    panel_.SetField(TPanelField::pfHost, "127.0.0.1");
    panel_.SetField(TPanelField::pfPort, std::to_string(link_.Port()));
    panel_.LongTimeouts = longTimeouts;
    panel_.KapcsolodasClick();
    if (!RunUntil([this] { return obj_.Comms().Connected() && link_.Accepted(); }, 5000))
      throw std::runtime_error("no link");
    // Measured without the panel's identification, which would hold the first request up.
    panel_.timCommTry().Stop();
  }

  QtClock clock_;
  QtTimerFactory timers_;
  QtPortFactory ports_;
  SilentWindow window_;
  TfDM dm_;
  SilentMessages messages_;
  TParamModel model_{dm_, messages_};
  TDeviceOpOptions options_;  // the defaults, but for the 10-second option
  TobjCont obj_{clock_, timers_, &ports_, window_};
  TConnectionPanel panel_{obj_, nullptr, timers_};
  LoopbackDevice link_{clock_, timers_};
};

}  // namespace bench_rig
