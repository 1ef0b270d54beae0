/*
 * Runs one command-line session with a device. It parses the device options on top of LINK, stands
 * in for the program's window on the terminal, and turns Ctrl+C into an abort request.
 * DeviceSession builds the clock, timers, ports, server log, server, engine and panel in that
 * order, because each later piece takes references to earlier ones; its destructor tears them down
 * in a set order. OpenLink drives the panel as a user would, and RunUntilDone then waits on the
 * event loop. TInterruptAsAbort shares gInterrupted and gWakeFd with the signal handler.
 */
#include "DeviceSession.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "deviceops/ConnectionPanel.h"
#include "deviceops/ObjController.h"
#include "deviceops/ReadBack.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTcpListener.h"
#include "platform/Timer.h"
#include "platform/qt/QtTimer.h"
#include "server/ZEBTCPServer.h"

namespace {

void PrintLine(const std::string& cp1250) {
  std::fprintf(stderr, "%s\n", Cp1250ToUtf8(cp1250).c_str());
  std::fflush(stderr);
}

// Only 0 or 1 is accepted; when the option is absent, out is left unchanged.
bool Flag(CliArgs& args, const char* name, bool& out, std::string& error) {
  long long v = 0;
  if (!args.Value(name)) return true;
  if (!args.IntValue(name, 0, 1, v)) return error = args.Error(), false;
  out = v == 1;
  return true;
}

// The cast happens only after the range check, and an absent option leaves out unchanged.
bool Int(CliArgs& args, const char* name, long long min, long long max, int& out, std::string& error) {
  long long v = 0;
  if (!args.Value(name)) return true;
  if (!args.IntValue(name, min, max, v)) return error = args.Error(), false;
  out = static_cast<int>(v);
  return true;
}

// This is written from the signal handler, hence a volatile sig_atomic_t.
volatile std::sig_atomic_t gInterrupted = 0;
// This is the pipe's write end while a TInterruptAsAbort exists, and -1 otherwise.
int gWakeFd = -1;

void OnInterrupt(int) {
  gInterrupted = 1;
  // The default action is restored, so a second Ctrl+C ends the process.
  std::signal(SIGINT, SIG_DFL);
  if (gWakeFd >= 0) {
    const char b = 1;
    // write is allowed in a signal handler; the byte wakes the event loop through the notifier, so
    // RunUntil checks its condition again.
    [[maybe_unused]] const ssize_t n = ::write(gWakeFd, &b, 1);
  }
}

}  // namespace

std::set<std::string> WithDeviceOptions(std::set<std::string> options) {
  options.insert({"address", "read-timeout", "write-timeout", "repeat", "arm-eeprom", "segment-size",
                  "preserve-address", "settings"});
  // The link options are added last, so callers pass only their own options.
  return WithLinkOptions(std::move(options));
}

bool ParseDeviceOptions(CliArgs& args, DeviceOptions& o, std::string& error) {
  if (!ParseLink(args, o.link, error)) return false;
  long long v = 0;
  if (args.Value("address")) {
    // Addresses above 255 go out in ZEBW frames, which carry all 32 bits.
    if (!args.IntValue("address", 1, 4294967295LL, v)) return error = args.Error(), false;
    o.address = std::to_string(v);
  }
  TDeviceOpOptions& op = o.operation;
  // The || chain stops at the first bad option, leaving its message in error.
  if (!Int(args, "read-timeout", 0, kMaxWaitMs, op.Timeouts.ReadEeprom, error) ||
      !Int(args, "write-timeout", 0, kMaxWaitMs, op.Timeouts.WriteEeprom, error) ||
      !Int(args, "repeat", 1, 100, op.Timeouts.Repeat, error))
    return false;
  op.LongTimeouts = args.Has(kDeviceFlag);
  if (const auto settings = args.Value("settings")) {
    if (settings->empty()) return error = "--settings needs a file name", false;
    std::string writeError;
    // Settings are loaded before the flags below are read, so --arm-eeprom, --preserve-address and
    // --segment-size override the file's values.
    op.Settings = LoadSettings(*settings, &writeError);
    // A message from loading is printed but does not fail the parse.
    if (!writeError.empty()) std::fprintf(stderr, "paramdeck-cli: %s\n", writeError.c_str());
  }
  // Out-of-range segment sizes are the transfer's to refuse, with its message.
  return Flag(args, "arm-eeprom", op.Settings.ArmEeprom, error) &&
         Flag(args, "preserve-address", op.Settings.PreserveAddress, error) &&
         Int(args, "segment-size", INT32_MIN, INT32_MAX, op.Settings.SegmentSize, error);
}

void TTerminalWindow::ShowMessage(const std::string& text) { PrintLine(text); }

void TTerminalWindow::LogAndShowMessage(const std::string& text) { PrintLine(text); }

bool TTerminalWindow::AskYesCancel(const std::string& text) {
  PrintLine(text);
  if (AssumeYes) return true;
  // Without a terminal and without --yes, the answer is Cancel.
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "paramdeck-cli: no terminal to answer on; --yes answers Igen\n");
    return false;
  }
  std::fprintf(stderr, "%s", Cp1250ToUtf8(Hu("Igen vagy Mégse? [i/M] ")).c_str());
  std::fflush(stderr);
  std::string answer;
  std::getline(std::cin, answer);
  // The answer is yes only when the line starts with i, I, y or Y. An empty line or end of input
  // gives an empty string and cancels.
  return !answer.empty() && (answer[0] == 'i' || answer[0] == 'I' || answer[0] == 'y' || answer[0] == 'Y');
}

void TTerminalWindow::ShowProgress(const std::string& label, TProgressMode, bool) {
  // Each new progress step clears an earlier interrupt, so a Ctrl+C pressed before the step does
  // not abort it.
  TInterruptAsAbort::Clear();
  SetProgressLabel(label);
}

void TTerminalWindow::SetProgressLabel(const std::string& label) {
  if (!label.empty()) PrintLine(label);
}

bool TTerminalWindow::AbortRequested() const { return TInterruptAsAbort::Raised(); }

struct TInterruptAsAbort::Impl {
  int fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
};

TInterruptAsAbort::TInterruptAsAbort() : impl_(std::make_unique<Impl>()) {
  EnsureApplication();
  gInterrupted = 0;
  // If pipe fails, there is no wake descriptor; Ctrl+C still sets the flag, but the loop notices
  // only at its next event.
  if (::pipe(impl_->fds) == 0) {
    gWakeFd = impl_->fds[1];
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fds[0], QSocketNotifier::Read);
    // The pipe is drained so that the notifier does not keep firing on the same bytes.
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [fd = impl_->fds[0]] {
      char b[16];
      [[maybe_unused]] const ssize_t n = ::read(fd, b, sizeof b);
    });
  }
  // The handler is installed last, once the wake descriptor is ready.
  std::signal(SIGINT, OnInterrupt);
}

TInterruptAsAbort::~TInterruptAsAbort() {
  // The default action is restored and the wake descriptor cleared before the pipe is closed, so
  // the handler cannot write to a closed descriptor.
  std::signal(SIGINT, SIG_DFL);
  gWakeFd = -1;
  impl_->notifier.reset();
  for (int fd : impl_->fds)
    if (fd >= 0) ::close(fd);
}

bool TInterruptAsAbort::Raised() { return gInterrupted != 0; }

void TInterruptAsAbort::Clear() { gInterrupted = 0; }

DeviceSession::DeviceSession(const DeviceOptions& options, const char* tool)
    : options_(options), tool_(tool), window_(options) {
  // The application must exist before the Qt clock, timers and ports are made.
  EnsureApplication();
  clock_ = std::make_unique<QtClock>();
  timers_ = std::make_unique<QtTimerFactory>();
  ports_ = std::make_unique<QtPortFactory>();
  // A null file means the server's lines go to the view only.
  serverLog_ = std::make_unique<ServerLog>(*clock_, view_, nullptr);
  server_ = MakeServer(*timers_, serverLog_->Writer(), options_.link);
  obj_ = std::make_unique<TobjCont>(*clock_, *timers_, ports_.get(), window_);
  panel_ = std::make_unique<TConnectionPanel>(*obj_, server_.server.get(), *timers_);
  panel_->ServerLog = &serverLog_->Writer();
}

DeviceSession::~DeviceSession() {
  panel_->BontasClick();
  // Lets the socket report its closing before the engine goes.
  QCoreApplication::processEvents();
  panel_.reset();
  // The engine goes first: it unregisters from the server and closes the device's socket.
  obj_.reset();
  // The server stops listening only after the engine has unregistered from it.
  server_.server->SetActive(false);
  server_.server.reset();
}

bool DeviceSession::OpenLink() {
  const LinkOptions& link = options_.link;
  TConnectionPanel& p = *panel_;
  // The server checkbox is set first, and then the fields the connection button reads.
  p.chbZEBServerClick(link.kind == LinkKind::Server);
  p.SetField(TPanelField::pfHost, link.kind == LinkKind::Tcp ? link.host : std::string());
  // The port field takes a device path when one was given, or else the number, e.g. "/dev/ttyUSB0"
  // or "3".
  p.SetField(TPanelField::pfPort, link.serialDevice.empty() ? std::to_string(link.port) : link.serialDevice);
  p.SetField(TPanelField::pfAddress, options_.address);
  p.SetField(TPanelField::pfBaud, std::to_string(link.baud));
  p.LongTimeouts = options_.operation.LongTimeouts;

  TZEBComms& comms = obj_->Comms();
  bool linkNews = false;
  // These handlers capture the local linkNews by reference, which is why they are cleared before
  // returning.
  comms.OnTCPError = [&](void*) { linkNews = true; };
  comms.OnDisConnect = [&](void*) { linkNews = true; };
  p.KapcsolodasClick();
  const bool serverMode = link.kind == LinkKind::Server;
  if (serverMode && server_.server->Active()) ReportListening(server_, tool_);
  if (serverMode) {
    // If the server is not listening, there is no wait, and the link stays unconnected.
    if (server_.server->Active())
      RunUntil([&] { return comms.Connected() || TInterruptAsAbort::Raised(); }, link.waitMs);
  } else {
    // Other links stop waiting on an error, a disconnect, a connection, or when the engine is no
    // longer connecting.
    RunUntil([&] { return linkNews || comms.Connected() || !comms.Connecting() || TInterruptAsAbort::Raised(); },
             link.waitMs);
  }
  comms.OnTCPError = nullptr;
  comms.OnDisConnect = nullptr;
  // The panel's identification one second after opening only lights the LED, which a
  // terminal does not show; sent amid an operation it would hold a request up (for ten
  // seconds with the long timeouts), so the operation goes without it.
  p.timCommTry().Stop();
  // False means only Ctrl+C; a timeout without a connection still returns true.
  return !TInterruptAsAbort::Raised();
}

// INT32_MAX ms is about 24.8 days, so the wait is bounded in practice only by done() or the
// process ending.
void DeviceSession::RunUntilDone(const std::function<bool()>& done) { RunUntil(done, INT32_MAX); }

bool OpenDatabaseForDevice(TParamModel& model, const std::string& path, const char* tool) {
  std::error_code ec;
  // The overload that takes an error_code does not throw, and a missing path or a directory gives
  // false. The table commands create a missing database on open; here a missing database is an
  // error.
  if (!std::filesystem::is_regular_file(path, ec)) {
    std::fprintf(stderr, "paramdeck-cli %s: no parameter database at '%s'\n", tool, path.c_str());
    return false;
  }
  model.BuildParamGridColumns();
  model.ClearImage();
  return model.OpenDatabase(path);
}

void PrintVerifyMismatches(const TVerifyReport& report) {
  std::string out;
  for (const TVerifyMismatch& m : report.Mismatches)
    out += std::to_string(m.Address) + "\t" + FormatHex(m.Written) + "\t" + FormatHex(m.ReadBack) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void ReportVerified(const TVerifyReport& report, const char* tool) {
  // Nothing is printed when verification fails; the mismatches are printed separately by
  // PrintVerifyMismatches.
  if (report.Passed())
    std::fprintf(stderr, "paramdeck-cli %s: read back and verified %d bytes\n", tool, report.BytesCompared);
}
