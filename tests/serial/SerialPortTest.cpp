/*
 * Exercises QtSerialPort against a pseudo-terminal: the port opens the slave side, while the test
 * reads and writes the master as if it were the device. Tests cover raw bytes travelling both ways
 * with OnDataAvailable announcing arrivals, the mapping from comNumber to /dev/ttyS paths, the
 * PortError message and kind Open throws for missing, busy and unsupported ports, and a lost line
 * reported through OnError from the event loop. Reads from the master turn the Qt event loop while
 * they wait, so the port's queued work can run.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <string>

#include "platform/qt/QtSerialPort.h"
#include "support/QtEventLoop.h"

namespace {

using namespace std::string_literals;

// A pseudo-terminal pair made by the test: the port under test opens the slave, the test
// plays the device on the master.
class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On any failure slave_ stays empty, so Ok() is false and SetUp stops the test.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name) slave_ = name;
  }
  ~PtyPair() { CloseMaster(); }
  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  const std::string& Slave() const { return slave_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  void Write(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

  // Reads until n bytes have come or the deadline passed.
  std::string Read(size_t n, int ms = 3000) {
    std::string out;
    QElapsedTimer t;
    t.start();
    // processEvents lets the port under test carry out its queued writes while this loop waits;
    // poll gives up after 20 ms, so read is only called when bytes are ready and the deadline is
    // checked at least that often.
    while (out.size() < n && t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        char buf[256];
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r > 0) out.append(buf, static_cast<size_t>(r));
      }
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal available";
  }
  PortSettings Settings(const std::string& device) {
    PortSettings s;
    s.serialDevice = device;
    s.baud = 115200;
    return s;
  }
  PtyPair pty;
};

// Returns the PortError message, or "opened" when Open succeeded, in which case the port is left
// open.
std::string OpenError(QtSerialPort& port) {
  try {
    port.Open();
  } catch (const PortError& e) {
    return e.what();
  }
  return "opened";
}

// The kind of the failure; nullopt when the port opened.
std::optional<PortErrorKind> OpenErrorKind(QtSerialPort& port) {
  try {
    port.Open();
  } catch (const PortError& e) {
    return e.Kind();
  }
  return std::nullopt;
}

TEST_F(SerialPortTest, BytesTravelBothWaysAndArrivalIsAnnounced) {
  QtSerialPort port;
  port.Configure(Settings(pty.Slave()));
  std::string got;
  size_t announced = 0;
  // The handler reads exactly the announced count, so announced and the size of got stay equal.
  port.OnDataAvailable = [&](size_t n) {
    announced += n;
    got += port.Read(n);
  };
  port.Open();
  ASSERT_TRUE(port.IsOpen());

  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  port.Write(all);
  EXPECT_EQ(pty.Read(all.size()), all);  // raw line: no byte is translated or swallowed

  pty.Write("\xFD\x01\x00\xFE"s);
  // Arrival is reported through the event loop, so the test turns it until all four bytes have
  // come, failing if they never do.
  ASSERT_TRUE(RunEventsUntil([&] { return got.size() >= 4; }));
  EXPECT_EQ(got, "\xFD\x01\x00\xFE"s);
  EXPECT_EQ(announced, 4u);

  // Control lines a pseudo-terminal lacks neither throw nor break the link.
  port.SetDtr(true);
  port.SetRts(true);
  port.SetBreak(false);
  port.Write("ok");
  EXPECT_EQ(pty.Read(2), "ok");
}

TEST_F(SerialPortTest, MissingDevicesAreReportedAsNoSuchPort) {
  QtSerialPort port;
  port.Configure(Settings("/dev/paramdeck-no-such-tty"));
  EXPECT_EQ(OpenError(port), kPortErrorNoSuchPort);

  PortSettings s;
  s.comNumber = 250;  // /dev/ttyS249
  port.Configure(s);
  EXPECT_EQ(port.DevicePath(), "/dev/ttyS249");
  EXPECT_EQ(OpenError(port), kPortErrorNoSuchPort);
  s.comNumber = 0;
  port.Configure(s);
  // comNumber 0 is refused with the same NoSuchPort message and kind as a missing device.
  EXPECT_EQ(OpenError(port), kPortErrorNoSuchPort);
  EXPECT_EQ(OpenErrorKind(port), PortErrorKind::NoSuchPort);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortTest, ComNumberMapsToTtyS) {
  QtSerialPort port;
  PortSettings s;
  s.comNumber = 1;
  port.Configure(s);
  EXPECT_EQ(port.DevicePath(), "/dev/ttyS0");
  s.comNumber = 7;
  port.Configure(s);
  EXPECT_EQ(port.DevicePath(), "/dev/ttyS6");
}

TEST_F(SerialPortTest, ADeviceHeldByAnotherPortIsAlreadyOpen) {
  QtSerialPort first;
  first.Configure(Settings(pty.Slave()));
  first.Open();
  QtSerialPort second;
  second.Configure(Settings(pty.Slave()));
  // A second QtSerialPort in this process is told AlreadyOpen, not NoSuchPort or a generic error.
  EXPECT_EQ(OpenError(second), kPortErrorAlreadyOpen);
  EXPECT_EQ(OpenErrorKind(second), PortErrorKind::AlreadyOpen);
  EXPECT_FALSE(second.IsOpen());

  // The holder is unharmed, and the device is free again once it lets go.
  first.Write("a");
  EXPECT_EQ(pty.Read(1), "a");
  first.Close();
  // The refused object is reused: after a failed Open it can open once the device is free.
  EXPECT_EQ(OpenError(second), "opened");
}

TEST_F(SerialPortTest, ADeviceHeldByAnotherProgramIsAlreadyOpen) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A bare program that opens the line and takes the lock that serial tools take.
    const int fd = ::open(pty.Slave().c_str(), O_RDWR | O_NOCTTY);
    // Exit code 1 when the child cannot open or lock the line; the parent then never reads R and
    // its first expectation fails.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    (void)!::write(fd, "R", 1);
    ::sleep(10);
    ::_exit(0);
  }
  // Waiting for the R byte ensures the child holds the lock before the port tries to open.
  EXPECT_EQ(pty.Read(1), "R");
  QtSerialPort port;
  port.Configure(Settings(pty.Slave()));
  EXPECT_EQ(OpenErrorKind(port), PortErrorKind::AlreadyOpen);
  EXPECT_EQ(OpenError(port), kPortErrorAlreadyOpen);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(SerialPortTest, ALostLineClosesThePortAndIsReportedFromTheEventLoop) {
  QtSerialPort port;
  port.Configure(Settings(pty.Slave()));
  port.Open();
  int errors = 0;
  port.OnError = [&](int) { ++errors; };
  // Closing the master ends the line under the open port; no error is reported inside this call.
  pty.CloseMaster();
  EXPECT_EQ(errors, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return errors > 0; }));
  EXPECT_FALSE(port.IsOpen());
  // Once the lost line has closed the port, Write throws PortError.
  EXPECT_THROW(port.Write("x"), PortError);
}

TEST_F(SerialPortTest, SocketLayerIsRefused) {
  QtSerialPort port;
  PortSettings s = Settings(pty.Slave());
  // The socket layer is not supported by this port: Open fails with kind Other and a message that
  // is neither success nor the missing-port text.
  s.layer = PortLayer::Socket;
  port.Configure(s);
  const std::string why = OpenError(port);
  EXPECT_NE(why, "opened");
  EXPECT_NE(why, kPortErrorNoSuchPort);
  EXPECT_EQ(OpenErrorKind(port), PortErrorKind::Other);
}

}  // namespace
