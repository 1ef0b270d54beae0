// scripts/virtual-display.sh, which the screenshot and start-up scripts start their virtual
// display with: start_display returns only once a server accepts clients on the display it
// exports, the server keeps accepting them, and start_display fails in words when no server
// comes up. A program refused by the display aborts before its window appears.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSocketDir = "/tmp/.X11-unix";

fs::path SocketOf(int display) { return kSocketDir / ("X" + std::to_string(display)); }

// A display number no server holds and no file names.
int FreeDisplay(int after = 0) {
  for (int n = std::max(after + 1, 400 + static_cast<int>(::getpid() % 400));; ++n) {
    std::error_code ec;
    if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock", ec) && !fs::exists(SocketOf(n), ec)) return n;
  }
}

// The first byte of the server's answer to a connection setup: 1 is success. -1: no answer
// (refused, nobody there).
int XSetupAnswer(int display) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = SocketOf(display).string();
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  int answer = -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
    // Little-endian, protocol 11.0, no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pollfd p{fd, POLLIN, 0};
    unsigned char first = 0;
    if (::write(fd, setup, sizeof(setup)) == static_cast<ssize_t>(sizeof(setup)) && ::poll(&p, 1, 30000) == 1 &&
        ::read(fd, &first, 1) == 1)
      answer = first;
  }
  ::close(fd);
  return answer;
}

// A shell that starts a display with XDISPLAY as given, prints DISPLAY and holds the server
// until its input closes.
class DisplaySession {
 public:
  explicit DisplaySession(const std::string& xdisplay, bool setXdisplay = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDISPLAY");
    if (setXdisplay) env.insert("XDISPLAY", QString::fromStdString(xdisplay));
    shell_.setProcessEnvironment(env);
    // As the scripts that source it run.
    const QString script = QStringLiteral(
        "set -euo pipefail\n"
        "source '" PD_SOURCE_DIR
        "/scripts/virtual-display.sh'\n"
        "trap '[ -z \"$xvfb_pid\" ] || { kill \"$xvfb_pid\"; wait \"$xvfb_pid\" || true; }' EXIT\n"
        "start_display 320x200\n"
        "echo \"$DISPLAY\"\n"
        "read -r _ || true\n");
    shell_.start("bash", {"-c", script});
    shell_.waitForStarted();
  }
  ~DisplaySession() { Finish(); }

  // The DISPLAY printed, empty when the shell ended without one.
  std::string Display() {
    while (!shell_.canReadLine() && shell_.state() == QProcess::Running) shell_.waitForReadyRead(60000);
    return shell_.readLine().trimmed().toStdString();
  }
  int Finish() {
    if (shell_.state() != QProcess::NotRunning) {
      shell_.closeWriteChannel();
      shell_.waitForFinished(60000);
    }
    return shell_.exitCode();
  }
  std::string Errors() { return shell_.readAllStandardError().toStdString(); }

 private:
  QProcess shell_;
};

class VirtualDisplayScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  }
};

TEST_F(VirtualDisplayScript, ServesTheDisplayItExportsWithOrWithoutTheColon) {
  const int n = FreeDisplay();
  const int m = FreeDisplay(n);
  struct Case {
    std::string xdisplay;
    bool set;
    int expected;  // -1: any number the server takes
  };
  for (const Case& c : {Case{std::to_string(n), true, n}, Case{":" + std::to_string(m), true, m}, Case{"", false, -1}}) {
    SCOPED_TRACE("XDISPLAY=" + (c.set ? c.xdisplay : "(unset)"));
    DisplaySession session(c.xdisplay, c.set);
    const std::string display = session.Display();
    ASSERT_EQ(display.rfind(':', 0), 0u) << display << session.Errors();
    const std::string number = display.substr(1);
    ASSERT_FALSE(number.empty());
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << display;
    if (c.expected >= 0) {
      EXPECT_EQ(display, ":" + std::to_string(c.expected));
    }
    EXPECT_EQ(XSetupAnswer(std::stoi(number)), 1);
    EXPECT_EQ(session.Finish(), 0) << session.Errors();
  }
}

// The scripts poll for the window with tools that connect and leave while the program is still
// starting; a server that resets when its last client leaves refuses whoever comes meanwhile
// (a few in a hundred back-to-back connections), and the program aborts.
TEST_F(VirtualDisplayScript, EveryClientInTurnIsServed) {
  DisplaySession session("");
  const std::string display = session.Display();
  ASSERT_EQ(display.rfind(':', 0), 0u) << session.Errors();
  const int n = std::stoi(display.substr(1));
  int refused = 0;
  for (int i = 0; i < 300; ++i)
    if (XSetupAnswer(n) != 1) ++refused;
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(session.Finish(), 0) << session.Errors();
}

TEST_F(VirtualDisplayScript, ANumberAnotherServerHoldsFailsInsteadOfSharingIt) {
  const int n = FreeDisplay();
  DisplaySession first(std::to_string(n));
  ASSERT_EQ(first.Display(), ":" + std::to_string(n)) << first.Errors();

  DisplaySession second(std::to_string(n));
  EXPECT_EQ(second.Display(), "");
  EXPECT_NE(second.Finish(), 0);
  EXPECT_NE(second.Errors().find("did not start"), std::string::npos);
  // The first server still serves its display.
  EXPECT_EQ(XSetupAnswer(n), 1);
}

}  // namespace
