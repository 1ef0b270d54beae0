/*
 * Implements the link plumbing that the device commands share. ParseLink checks the LINK options
 * into a LinkOptions; MakeServer and StartServer then build the device server from it. RunUntil
 * waits on the Qt event loop, which needs the application object that EnsureApplication creates on
 * demand. StderrLogView and ServerLog send log lines to standard error with the engine's time
 * stamp.
 */
#include "CliLink.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "comms/CommLogFormat.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtTcpListener.h"
#include "server/ZEBTCPServer.h"

void StderrLogView::AppendLine(const std::string& line) {
  // Lines are held in CP1250 and are converted to UTF-8 for the terminal.
  std::fprintf(stderr, "%s\n", Cp1250ToUtf8(line).c_str());
  ++lines_;
}

void StderrLogView::ScrollToEnd() { std::fflush(stderr); }

bool RunUntil(const std::function<bool()>& done, int boundMs) {
  // When done already holds, it returns without starting a loop or a timer.
  if (done()) return true;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Before each sleep, done() is checked again; if it never holds, the single-shot deadline quits
  // the loop.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
    if (done()) loop.quit();
  });
  deadline.start(boundMs);
  loop.exec();
  // The result is done()'s final value, so a timeout returns false unless the condition turned
  // true in the meantime.
  return done();
}

QCoreApplication& EnsureApplication() {
  // These are static because QCoreApplication keeps referring to argc and argv for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "paramdeck-cli";
  static char* argv[] = {name, nullptr};
  // The application is created once and never deleted; later calls return the existing instance.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::set<std::string> WithLinkOptions(std::set<std::string> options) {
  options.insert({"host", "port", "serial", "baud", "server-port", "server-listen", "server-allow", "link-wait"});
  return options;
}

// New kinds of link are added here and where the commands configure the engine.
bool ParseLink(CliArgs& args, LinkOptions& link, std::string& error) {
  // A host or a port alone counts as TCP, so a bare "--port 80" fails below with "--host is
  // required".
  const bool tcp = args.Value("host") || args.Value("port");
  const bool serial = args.Value("serial").has_value();
  const bool server = args.Value("server-port").has_value();
  if (int(tcp) + int(serial) + int(server) != 1) {
    error = "choose exactly one link: --host H --port P, --serial DEV or --server-port P";
    return false;
  }
  if (args.Value("baud") && !serial) {
    error = "--baud goes with --serial only";
    return false;
  }
  if ((args.Value("server-listen") || args.Value("server-allow")) && !server) {
    error = "--server-listen and --server-allow go with --server-port only";
    return false;
  }
  long long v = 0;
  if (tcp) {
    link.kind = LinkKind::Tcp;
    const auto host = args.Value("host");
    // The comma expression sets error and then returns false.
    if (!host || host->empty()) return error = "--host is required", false;
    if (!args.Value("port")) return error = "--port is required", false;
    if (!args.IntValue("port", 1, 65535, v)) return error = args.Error(), false;
    link.host = *host;
    link.port = static_cast<int>(v);
  } else if (serial) {
    link.kind = LinkKind::Serial;
    const std::string dev = *args.Value("serial");
    // An all-digit value is a COM number: "--serial 3" gives port 3 and leaves serialDevice empty,
    // while "--serial 0" or "--serial 999" fails the range.
    if (AllDigits(dev)) {
      if (!args.IntValue("serial", 1, 256, v)) {
        return error = "--serial takes a device path or a COM number from 1 to 256, not '" + dev + "'", false;
      }
      link.port = static_cast<int>(v);
    } else if (dev.empty()) {
      return error = "--serial needs a device path or a COM number", false;
    } else {
      link.serialDevice = dev;
    }
    // IntValue succeeds when --baud is absent, so baud keeps its default of 115200.
    if (!args.IntValue("baud", 1, 4000000, v)) return error = args.Error(), false;
    if (args.Value("baud")) link.baud = static_cast<int>(v);
  } else {
    link.kind = LinkKind::Server;
    // Server mode starts from its longer wait; --link-wait below may still override it.
    link.waitMs = kServerWaitMs;
    // Port 0 is accepted here, unlike TCP's 1..65535. ReportListening prints the port the listener
    // actually has.
    if (!args.IntValue("server-port", 0, 65535, v)) return error = args.Error(), false;
    link.port = static_cast<int>(v);
    link.serverListen = args.Value("server-listen").value_or("");
    if (!link.serverListen.empty() && !IsAddressText(link.serverListen))
      return error = "--server-listen takes one IPv4 or IPv6 address, not '" + link.serverListen + "'", false;
    link.serverAllow = args.Value("server-allow").value_or("");
    // The networks are parsed here only to check the text; MakeServer parses the same text again
    // into the server.
    TNetworkList networks;
    if (!networks.Parse(link.serverAllow, error)) return error = "--server-allow: " + error, false;
  }
  if (args.Value("link-wait")) {
    if (!args.IntValue("link-wait", 0, kMaxWaitMs, v)) return error = args.Error(), false;
    link.waitMs = static_cast<int>(v);
  }
  return true;
}

ServerLog::ServerLog(const Clock& clock, LogTextView& view, TNaplo* file) : writer_(clock) {
  writer_.SetLogFile("/dev/null");
  writer_.Logging = true;
  // The handler keeps references to clock and view, so both must outlive this ServerLog.
  writer_.OnWriteLog = [&clock, &view, file](TNaplo&, std::string& message) {
    view.AppendLine(CommLogStamp(clock.Now()) + PrintableText(message, true));
    view.ScrollToEnd();
    // The file receives the raw message, without the stamp added for the view.
    if (file) file->WriteLog(message, false);
  };
}

CliServer MakeServer(TimerFactory& timers, TNaplo& log, const LinkOptions& link) {
  auto listener = std::make_unique<QtTcpListener>();
  CliServer s;
  // The raw pointer is taken before ownership moves into the server, and it stays valid only while
  // the server lives.
  s.listener = listener.get();
  s.server = std::make_unique<TZEBTCPServer>(std::move(listener), timers);
  s.server->SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
  s.server->Log_Raw_Data = false;
  s.server->LogWriter = &log;
  s.server->ListenAddress = link.serverListen;
  std::string checked;  // the text passed ParseLink
  // The result is ignored because ParseLink has already accepted this same text.
  s.server->AllowedNetworks.Parse(link.serverAllow, checked);
  return s;
}

void ReportListening(const CliServer& server, const char* tool) {
  std::fprintf(stderr, "paramdeck-cli %s: device server listening on port %u\n", tool, server.listener->ServerPort());
  std::fflush(stderr);
}

std::unique_ptr<TZEBTCPServer> StartServer(const LinkOptions& link, TimerFactory& timers, TNaplo& log,
                                           const char* tool) {
  CliServer s = MakeServer(timers, log, link);
  s.server->SetPort(link.port);
  s.server->SetActive(true);
  // SetActive(true) can fail to listen, so the state is read back rather than assumed.
  if (!s.server->Active()) return nullptr;
  ReportListening(s, tool);
  return std::move(s.server);
}
