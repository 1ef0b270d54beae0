// The engine over a real TCP connection on loopback, with the simulated device behind a
// QTcpServer. Bounded in time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

#include "comms/DesktopEngine.h"
#include "comms/ZEBComms.h"
#include "devsim/lib/SimulatedDevice.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTimer.h"
#include "support/QtEventLoop.h"

namespace {

// A simulated device listening on a loopback port.
class LoopbackDevice {
 public:
  // Listens on port 0 so the system chooses a free loopback port, which the tests read back with
  // serverPort(). Each accepted connection replaces socket and increments connections, and its
  // incoming bytes go to the simulated device. The device's OnSend writes its replies back on the
  // newest socket, and does nothing before the first connection.
  LoopbackDevice() : device(clock, timers) {
    TestApp();
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      socket = server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, [this] {
        const QByteArray b = socket->readAll();
        device.Receive(std::string_view(b.constData(), static_cast<size_t>(b.size())));
      });
      ++connections;
    });
    device.OnSend = [this](const std::string& b) {
      if (socket) socket->write(b.data(), static_cast<qint64>(b.size()));
    };
  }
  // The server is declared after the device, so it is destroyed first, along with the sockets it
  // owns. Clearing OnSend keeps anything the device sends later from reaching a deleted socket.
  ~LoopbackDevice() { device.OnSend = nullptr; }

  QtClock clock;
  QtTimerFactory timers;
  SimulatedDevice device;
  QTcpServer server;
  // The newest accepted connection, owned by the server; it stays null until a client connects.
  QTcpSocket* socket = nullptr;
  int connections = 0;
};

TEST(TcpLoopbackTest, ReadsFromADeviceAndNoticesItGoing) {
  LoopbackDevice dev;
  ASSERT_TRUE(dev.server.isListening());
  // Plants two known bytes at 0x20 and 0x21, which the read below must return after the ASYRE tag.
  dev.device.Image()[0x20] = '\x5A';
  dev.device.Image()[0x21] = '\xA5';

  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  auto comms = std::make_unique<TZEBComms>(clock, timers, &ports);
  comms->Link.Host = "127.0.0.1";
  comms->Link.Port = dev.server.serverPort();
  comms->Link.ZEBAddress = 1;
  ConfigureAsDesktop(*comms);
  int disconnects = 0;
  comms->OnDisConnect = [&](void*) { ++disconnects; };
  comms->SetActive(true);
  // Connecting is asynchronous, so the test runs the Qt event loop until the engine reports the
  // link, for at most five seconds.
  ASSERT_TRUE(RunEventsUntil([&] { return comms->Connected(); }, 5000));

  int code = -1;
  std::string answer;
  comms->SendRequest("CSYRE" + std::string("\x20\x00\x02", 3), 1, "ASYRE",
                     [&](const std::string& s, uint16_t c, int) { code = c, answer = s; },
                     [&](const std::string&, uint16_t c, int) { code = c; }, 0, 500);
  // Both callbacks set code, so the loop ends on success or failure alike; code 0 means the answer
  // callback ran.
  ASSERT_TRUE(RunEventsUntil([&] { return code != -1; }, 5000));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(answer, "ASYRE\x5A\xA5");
  EXPECT_GT(comms->OutgoingDataCount(), 0u);

  // The device drops the connection: the engine sees it and a request fails.
  dev.socket->abort();
  // The abort reaches the engine only through the event loop, so the test waits for exactly one
  // OnDisConnect.
  ASSERT_TRUE(RunEventsUntil([&] { return disconnects == 1; }, 5000));
  EXPECT_FALSE(comms->Connected());
  code = -1;
  // With the link down this request cannot be sent, and its error callback is expected to report
  // code 3.
  comms->SendRequest("CSYRE" + std::string("\x20\x00\x02", 3), 1, "ASYRE", nullptr,
                     [&](const std::string&, uint16_t c, int) { code = c; }, 0, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return code != -1; }, 5000));
  EXPECT_EQ(code, 3);
  comms->SetActive(false);
  comms.reset();
}

TEST(TcpLoopbackTest, DeactivationClosesTheSocketAndReactivationConnectsAgain) {
  LoopbackDevice dev;
  ASSERT_TRUE(dev.server.isListening());
  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  TZEBComms comms(clock, timers, &ports);
  comms.Link.Host = "127.0.0.1";
  comms.Link.Port = dev.server.serverPort();
  comms.Link.ZEBAddress = 1;
  int connects = 0, disconnects = 0;
  comms.OnConnect = [&](void*) { ++connects; };
  comms.OnDisConnect = [&](void*) { ++disconnects; };
  comms.SetActive(true);
  ASSERT_TRUE(RunEventsUntil([&] { return comms.Connected() && dev.socket; }, 5000));
  // Keeps the first server-side socket so the test can watch it close after deactivation.
  QTcpSocket* first = dev.socket;

  comms.SetActive(false);
  // The socket reports its own closing, from the loop.
  EXPECT_EQ(disconnects, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return disconnects == 1; }, 5000));
  // The server's side of the old connection must also leave ConnectedState, which shows the engine
  // really closed it.
  ASSERT_TRUE(RunEventsUntil([&] { return first->state() != QAbstractSocket::ConnectedState; }, 5000));

  // Switching off and on again in one go: the old connection's news must not take the
  // new one down.
  comms.SetActive(true);
  comms.SetActive(false);
  comms.SetActive(true);
  // A second accepted connection shows that the final activation reached the device.
  ASSERT_TRUE(RunEventsUntil([&] { return comms.Connected() && dev.connections >= 2; }, 5000));
  int code = -1;
  comms.SendRequest("CSYRE" + std::string("\x20\x00\x02", 3), 1, "ASYRE",
                    [&](const std::string&, uint16_t c, int) { code = c; },
                    [&](const std::string&, uint16_t c, int) { code = c; }, 0, 500);
  ASSERT_TRUE(RunEventsUntil([&] { return code != -1; }, 5000));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(comms.Connected());
  // The first activation and the final one each raise OnConnect once, so connects must be 2.
  EXPECT_EQ(connects, 2);
  comms.SetActive(false);
}

TEST(TcpLoopbackTest, RefusedConnectionIsReportedAsAnError) {
  TestApp();
  // A port nobody listens on: bind one, note it, close it.
  quint16 freePort;
  {
    // The probe closes when this block ends, leaving a port that is free but was just known to be
    // valid.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    freePort = probe.serverPort();
  }
  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  TZEBComms comms(clock, timers, &ports);
  comms.Link.Host = "127.0.0.1";
  comms.Link.Port = freePort;
  int errors = 0;
  comms.OnTCPError = [&](void*) { ++errors; };
  comms.SetActive(true);
  // Right after activation the attempt is still pending; the refusal arrives later through the
  // event loop.
  EXPECT_TRUE(comms.Connecting());
  ASSERT_TRUE(RunEventsUntil([&] { return errors > 0; }, 5000));
  EXPECT_FALSE(comms.Connecting());
  bool logged = false;
  // Scans the engine's recent log lines for the communication error that names the loopback host.
  for (const auto& l : comms.RecentLines()) logged |= l.find("Comm. error: 10061 (127.0.0.1:") != std::string::npos;
  EXPECT_TRUE(logged);
  comms.SetActive(false);
}

}  // namespace
