// `paramdeck-cli request`: one raw request to a device through the communication engine,
// set up as the application sets it up, with the communication log on standard error.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliLink.h"
#include "comms/DesktopEngine.h"
#include "comms/ZEBComms.h"
#include "log/LogTextView.h"
#include "log/logUnit.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTimer.h"
#include "protocol/ZEBModeName.h"
#include "server/ZEBTCPServer.h"

namespace {

// Parses the options, builds a communication engine set up as the desktop program sets it up,
// brings its link up, sends one request or command, and prints the outcome. Run fixes the order of
// steps. Every argument is checked first, including a test open of the log file, before any Qt
// object exists. Then the optional log file, the optional device server and the engine are built
// and wired, and the event loop runs until the link settles and again until the request ends. The
// engine is destroyed before the server it was bound to, and only then is the result line printed.
constexpr const char* kHelp =
    "paramdeck-cli request - send one request to a device and print its answer\n"
    "\n"
    "Usage:\n"
    "  paramdeck-cli request LINK --address A [--expect NAME] [--wait MS] [--tries N]\n"
    "                        [--line-timeout MS] [--zebmode zeb|zebw|both-zeb|both-zebw]\n"
    "                        [--link-wait MS] [--command] [--log FILE] PACKET_HEX\n"
    "  (server mode also: [--server-listen ADDR] [--server-allow NETS])\n"
    "\n"
    "LINK is exactly one of:\n"
    "  --host H --port P   TCP link to the device listening at H:P\n"
    "  --serial DEV        serial link: DEV is a device path (/dev/ttyUSB0, a pseudo-\n"
    "                      terminal) opened as it stands, or a number N for COM N\n"
    "                      (/dev/ttyS<N-1>)\n"
    "  [--baud B]          serial speed (default 115200)\n"
    "  --server-port P     server mode: listen on TCP port P (0: any free port) for devices\n"
    "                      that connect to the tool, as the desktop program's device server\n"
    "                      does, and talk to the one whose address is A; the port is\n"
    "                      printed on standard error. A device that stays silent is asked\n"
    "                      with a zebw \"CSYSI\"; a short-address device (1..250) that\n"
    "                      answers it in zebw is refused as a bad frame, so such a device\n"
    "                      is found only when it speaks first\n"
    "  [--server-listen ADDR]  server mode: listen on this local address only (default:\n"
    "                      every address)\n"
    "  [--server-allow NETS]   server mode: take connections only from these networks,\n"
    "                      e.g. \"10.0.0.0/8,192.168.1.7,fd00::/8\" (default: from anywhere);\n"
    "                      others are closed at once and logged\n"
    "\n"
    "The tool brings the link up and waits for it (TCP: until the connection is made; serial:\n"
    "the port opens at once; server mode: until the device with address A has connected and\n"
    "been identified, from its first frame or, when it stays silent, from its answer to the\n"
    "\"CSYSI\" sent after 6 s), then sends the packet (hex: the five command letters and their\n"
    "data) to device address A through the communication engine, and ends when the request\n"
    "has ended. A link that did not come up in time fails the request through the engine's\n"
    "own queue timeout (result 3, or 10/11 for a serial port in use / missing). The engine\n"
    "acknowledges, retransmits and times out exactly as in the desktop program.\n"
    "\n"
    "  --expect NAME       the answer's name, e.g. ASYRE (default: no answer expected);\n"
    "                      \"*\" takes any answer, \"#\" any answer after waiting the whole time\n"
    "  --wait MS           the request's waiting time, 0..3600000; above 0 the request asks\n"
    "                      for an acknowledgement and waits again after it (default 0: the\n"
    "                      engine's own timeouts of 110, 160 and 230 ms)\n"
    "  --tries N           transmissions before giving up, 1..100 (default 3)\n"
    "  --line-timeout MS   added to every wait, for slow lines, 0..3600000 (default 0)\n"
    "  --zebmode M         frame variants of the engine: zeb, zebw, both-zeb (default),\n"
    "                      both-zebw (the device server always decodes both and asks in zebw);\n"
    "                      a request to an address above 255 goes out in zebw in any mode,\n"
    "                      and zeb, which reads no zebw answer, refuses such an address\n"
    "  --link-wait MS      how long to wait for the link or the device before sending,\n"
    "                      0..3600000 (default 10000, in server mode 15000)\n"
    "  --command           send as a device command that asks for an acknowledgement; its end\n"
    "                      is reported the way the desktop program hears it\n"
    "  --log FILE          also write the log lines to FILE, as the program's log file; a\n"
    "                      FILE that cannot be written is a bad argument\n"
    "\n"
    "Standard error carries the communication log (and in server mode the device server's\n"
    "lines), one line per event, as the log window shows it. Standard output: a line\n"
    "onread code=<c> data=<hex> for every packet the engine reports on its own (events, and\n"
    "the end of a --command), then the last line\n"
    "  result=<code> answer=<hex>\n"
    "with the request's result code (0 success, 2 not active, 3 no connection, 4 write error,\n"
    "5 no answer, 7 wrong answer, 9 packet too long, 10 serial port in use, 11 no such serial\n"
    "port, 55 address rejected) and the answer's bytes. With --command the result is what\n"
    "was last reported, or result=none when the command ended without a report (no\n"
    "acknowledgement came).\n"
    "\n"
    "Exit codes: 0 result 0, 1 any other result, 2 bad arguments (a message on standard\n"
    "error names the option: an unknown one, a number out of its range, a log file that\n"
    "cannot be written).\n";

// Every argument error goes through here, so a rejected call always prints one prefixed line on
// standard error and exits with code 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli request: %s\n", message.c_str());
  return 2;
}

// Succeeds without touching mode when --zebmode is absent, so the caller's default (both-zeb)
// stays; only a name that is given but unknown fails, and the message lists the accepted names.
bool ParseZebMode(const CliArgs& args, TZEBMode& mode, std::string& error) {
  const auto value = args.Value("zebmode");
  if (!value || ParseZEBModeName(*value, mode)) return true;
  error = "unknown --zebmode '" + *value + "' (" + kZEBModeNames + ")";
  return false;
}

// Copies the parsed link into the engine's link settings. Host is kept only for a TCP link and
// emptied otherwise. The serial device, baud and server pointer are copied in every mode, and the
// pointer is null unless server mode started a server.
void ConfigureLink(TZEBComms& comms, const LinkOptions& link, TZEBTCPServer* server) {
  comms.Link.WsServerMode = link.kind == LinkKind::Server;
  comms.Link.ZEBTCPServer = server;
  comms.Link.Host = link.kind == LinkKind::Tcp ? link.host : std::string();
  comms.Link.SerialDevice = link.serialDevice;
  comms.Link.Baud = link.baud;
  // In server mode the device's own address and port replace these once it is bound.
  comms.Link.Port = link.kind == LinkKind::Server ? 0 : link.port;
}

// Parsed options; the defaults match the help text: no expected answer, wait 0, 3 tries, no line
// timeout, both-zeb frames, no log file.
struct RequestOptions {
  uint32_t address = 0;
  std::string expect;
  int wait = 0;
  int tries = 3;
  uint32_t lineTimeout = 0;
  TZEBMode mode = TZEBMode::PMDecodeBothEncodeZEB;
  bool command = false;
  std::optional<std::string> logFile;
  std::string packet;
  LinkOptions link;
};

// Checks the options in a fixed order and stops at the first error, which it leaves in error; o
// may be partly filled on failure. The link is parsed first so that the server-mode address check
// below can see its kind.
bool ParseRequest(CliArgs& args, RequestOptions& o, std::string& error) {
  if (!ParseLink(args, o.link, error)) return false;
  long long v = 0;
  if (!args.Value("address")) {
    error = "--address is required";
    return false;
  }
  // Accepts the whole 32-bit range; the comma expression copies the parser's message into error
  // and returns false in one statement.
  if (!args.IntValue("address", 0, 4294967295LL, v)) return error = args.Error(), false;
  o.address = static_cast<uint32_t>(v);
  // The server binds a device to the engine whose address it has; 0 is nobody's.
  if (o.link.kind == LinkKind::Server && o.address == 0) {
    error = "--server-port needs the device's --address (not 0)";
    return false;
  }
  // Each optional number is range-checked only when given; an absent one keeps the struct default.
  if (args.Value("wait")) {
    if (!args.IntValue("wait", 0, kMaxWaitMs, v)) return error = args.Error(), false;
    o.wait = static_cast<int>(v);
  }
  if (args.Value("tries")) {
    if (!args.IntValue("tries", 1, 100, v)) return error = args.Error(), false;
    o.tries = static_cast<int>(v);
  }
  if (args.Value("line-timeout")) {
    if (!args.IntValue("line-timeout", 0, kMaxWaitMs, v)) return error = args.Error(), false;
    o.lineTimeout = static_cast<uint32_t>(v);
  }
  if (!ParseZebMode(args, o.mode, error)) return false;
  // Such a device is asked in ZEBW frames and answers in them, which this mode cannot read.
  if (o.mode == TZEBMode::PMZEBOnly && o.address > ZEB_LAST_SHORT_ADDRESS) {
    error = "device address " + std::to_string(o.address) +
            " answers in ZEBW frames, which --zebmode zeb does not read";
    return false;
  }
  // The expected name is converted from UTF-8 to code page 1250 before it is kept, so the engine
  // receives it in that encoding.
  if (const auto e = args.Value("expect")) o.expect = Utf8ToCp1250(*e);
  o.command = args.Has("command");
  // Tests the raw arguments, not o.expect or o.wait, so even "--wait 0" or an empty --expect is
  // refused together with --command.
  if (o.command && (args.Value("expect") || args.Value("wait"))) {
    error = "--command takes neither --expect nor --wait";
    return false;
  }
  o.logFile = args.Value("log");
  // Exactly one positional argument must remain after the options; none or several fail alike.
  if (args.Positional().size() != 1) {
    error = "expects exactly one packet argument (hex)";
    return false;
  }
  // An empty decoded packet is refused just as malformed hex is.
  if (!ParseHex(args.Positional()[0], o.packet) || o.packet.empty()) {
    error = "malformed or empty packet hex: '" + args.Positional()[0] + "'";
    return false;
  }
  // The log writer stays silent about a file it cannot open; the user asked for one.
  if (o.logFile) {
    // The test open creates the file and appends, so an existing log is not truncated. It comes
    // last, so a file is created only when every other argument was accepted. The descriptor is
    // closed at once, because only the check matters.
    const int fd = ::open(o.logFile->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = "cannot write the log file '" + *o.logFile + "': " + std::strerror(errno);
      return false;
    }
    ::close(fd);
  }
  return true;
}

int Run(const std::vector<std::string>& argv) {
  // The accepted value options are the link options plus these seven; "command" is the only flag.
  CliArgs args(WithLinkOptions({"address", "expect", "wait", "tries", "line-timeout", "zebmode", "log"}), {"command"});
  if (!args.Parse(argv)) return Fail(args.Error());
  RequestOptions o;
  std::string error;
  if (!ParseRequest(args, o, error)) return Fail(error);

  EnsureApplication();
  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  StderrLogView view;
  // Null without --log. The engine and the server log receive its raw pointer, and because it is
  // declared before them it is destroyed after them.
  std::unique_ptr<TNaplo> logFile;
  if (o.logFile) {
    logFile = std::make_unique<TNaplo>(clock);
    logFile->SetLogFile(*o.logFile);
    logFile->Logging = true;
    // It opened when the arguments were checked, but may still take nothing (a full disk).
    logFile->OnFileFailure = [path = *o.logFile](const std::string& why) {
      std::fprintf(stderr, "paramdeck-cli request: the log file '%s' cannot be written: %s\n", path.c_str(),
                   why.c_str());
    };
  }
  // Created only in server mode. The server's lines go to the same standard-error view, and to the
  // log file when there is one.
  std::unique_ptr<ServerLog> serverLog;
  std::unique_ptr<TZEBTCPServer> server;
  if (o.link.kind == LinkKind::Server) {
    serverLog = std::make_unique<ServerLog>(clock, view, logFile.get());
    // server can remain null; the link wait and the shutdown below check it before using it.
    server = StartServer(o.link, timers, serverLog->Writer(), "request");
  }
  // Kept on the heap so that it can be destroyed explicitly, before the server it registered with.
  auto comms = std::make_unique<TZEBComms>(clock, timers, &ports);
  ConfigureLink(*comms, o.link, server.get());
  // The settings after this call are assigned later, so the command-line mode, address, line
  // timeout and try count win over anything the desktop configuration set.
  ConfigureAsDesktop(*comms);
  comms->SetZEBMode(o.mode);
  comms->Link.ZEBAddress = o.address;
  comms->Timing.LineTimeout = o.lineTimeout;
  comms->Timing.Max_tries_cmd = o.tries;
  comms->Logging.LogMemo = &view;
  comms->Logging.LogWriter = logFile.get();

  // Set by any of the three link events, so in TCP or serial mode the wait ends as soon as the
  // engine reports either success or failure.
  bool linkNews = false;
  comms->OnConnect = [&](void*) { linkNews = true; };
  comms->OnTCPError = [&](void*) { linkNews = true; };
  comms->OnDisConnect = [&](void*) { linkNews = true; };
  // Keeps the most recent packet the engine reported on its own; a later report overwrites an
  // earlier one, and for --command the last report becomes the result.
  std::optional<std::pair<int, std::string>> reported;
  // Each report is printed and flushed at once, so the onread lines come out in order ahead of the
  // final result line even when stdout is a pipe.
  comms->OnRead = [&](const std::string& s, uint16_t code, int) {
    std::printf("onread code=%d data=%s\n", code, FormatHex(s).c_str());
    std::fflush(stdout);
    reported = std::make_pair(static_cast<int>(code), s);
  };

  // Activation starts the link; nothing progresses until the event loop runs in the wait below.
  comms->SetActive(true);
  // Until the link is up or has failed; a request sent to a link that never comes up then
  // ends through the engine's own queue timeout. In server mode only the device's binding
  // counts: without a listening server none can come.
  if (o.link.kind == LinkKind::Server) {
    if (server) RunUntil([&] { return comms->Connected(); }, o.link.waitMs);
  } else {
    // Stops on a link event, on a connection, or when the engine is no longer connecting (a serial
    // port that opened or failed at once), or after waitMs.
    RunUntil([&] { return linkNews || comms->Connected() || !comms->Connecting(); }, o.link.waitMs);
  }

  std::optional<std::pair<int, std::string>> result;
  // reported is cleared first, so that a packet reported during the link wait is not taken as the
  // end of the command.
  if (o.command) {
    reported.reset();
    comms->SendCommand(o.packet, true, o.address);
    // There is no deadline of its own here; the command ends when the engine's queue has drained.
    RunUntil([&] { return comms->QueueCount() == 0; }, INT32_MAX);
    // Stays empty when no report came during the command, which leads to the result=none line.
    result = reported;
  } else {
    // The same lambda serves as both callbacks, so result holds whichever code ends the request,
    // and the wait below stops on either.
    auto finish = [&](const std::string& s, uint16_t code, int) { result = std::make_pair(static_cast<int>(code), s); };
    // An empty o.expect sends the request without an expected answer, as the help describes for
    // the default.
    comms->SendRequest(o.packet, o.address, o.expect, finish, finish, 0, o.wait, false);
    RunUntil([&] { return result.has_value(); }, INT32_MAX);
  }
  // Deactivated before the processEvents call below, so the socket's closing is still logged.
  comms->SetActive(false);
  // Lets the socket report its closing, so the log ends as the log window's would.
  QCoreApplication::processEvents();
  comms.reset();
  // The engine goes first: it unregisters from the server and closes the device's socket.
  if (server) {
    server->SetActive(false);
    server.reset();
  }

  // Without a result (a command that got no report) the tool prints result=none and exits 1, like
  // any non-zero result.
  if (!result) {
    std::printf("result=none\n");
    return 1;
  }
  // Example: "result=5 answer=" exits 1, while "result=0" followed by the answer's hex exits 0.
  std::printf("result=%d answer=%s\n", result->first, FormatHex(result->second).c_str());
  return result->first == 0 ? 0 : 1;
}

// Static registration: constructing this object at load time makes "request" available to the
// dispatcher with its one-line summary and help text.
const CliCommandRegistrar kRegistrar({"request", "send one request to a device through the engine", kHelp, Run});

}  // namespace
