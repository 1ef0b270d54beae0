#pragma once
// The link set-up shared by the commands that talk to a device: the LINK options, the
// event loop wait, the application object, standard error as the log window and the
// device server of server mode.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "CliArgs.h"
#include "log/LogTextView.h"
#include "log/logUnit.h"

class Clock;
class QCoreApplication;
class QtTcpListener;
class TZEBTCPServer;
class TimerFactory;

inline constexpr int kLinkWaitMs = 10000;
// The longest --wait, --line-timeout and --link-wait: an hour.
inline constexpr long long kMaxWaitMs = 3600000;
// A silent device is asked who it is only after 6 s; its answer needs a moment more.
inline constexpr int kServerWaitMs = 15000;

// The log window, on standard error.
class StderrLogView : public LogTextView {
 public:
  void AppendLine(const std::string& line) override;
  void ScrollToEnd() override;
  int LineCount() const override { return lines_; }
  void DeleteFirstLines(int) override {}
  void Clear() override {}

 private:
  int lines_ = 0;
};

// Runs the event loop until done() holds or boundMs have passed. The loop sleeps until an
// event comes; done() is looked at each time the loop has handled what was pending and is
// about to sleep again, so waiting costs no processor time.
bool RunUntil(const std::function<bool()>& done, int boundMs);

QCoreApplication& EnsureApplication();

enum class LinkKind { Tcp, Serial, Server };

struct LinkOptions {
  LinkKind kind = LinkKind::Tcp;
  std::string host;          // TCP
  int port = 0;              // TCP port, COM number (0 with a device path) or server port
  std::string serialDevice;  // serial, when given as a path
  int baud = 115200;
  int waitMs = kLinkWaitMs;
  std::string serverListen;  // server mode: the local address to listen on; empty: every one
  std::string serverAllow;   // server mode: the networks devices may connect from; empty: any
};

// A command's value options together with those of LINK.
std::set<std::string> WithLinkOptions(std::set<std::string> options);
// Where the engine's link goes: --host H --port P, --serial DEV [--baud B] or
// --server-port P [--server-listen ADDR] [--server-allow NETS], and --link-wait MS.
bool ParseLink(CliArgs& args, LinkOptions& link, std::string& error);

// The device server's own log writer. The server writes through a log writer only; its
// lines go to standard error beside the engine's, with the same stamp, and into the log
// file through the engine's file writer. A writer calls its handler only while it has a
// file open, hence /dev/null.
class ServerLog {
 public:
  ServerLog(const Clock& clock, LogTextView& view, TNaplo* file);
  TNaplo& Writer() { return writer_; }

 private:
  TNaplo writer_;
};

// The device server as the desktop program's main window sets it up, not yet listening.
struct CliServer {
  std::unique_ptr<TZEBTCPServer> server;
  QtTcpListener* listener = nullptr;
};
// The device server of server mode, listening where and for whom the link says.
CliServer MakeServer(TimerFactory& timers, TNaplo& log, const LinkOptions& link);
// "paramdeck-cli TOOL: device server listening on port N" on standard error.
void ReportListening(const CliServer& server, const char* tool);
// A server listening on port; null when it cannot listen (the server has logged why).
std::unique_ptr<TZEBTCPServer> StartServer(const LinkOptions& link, TimerFactory& timers, TNaplo& log,
                                           const char* tool);
