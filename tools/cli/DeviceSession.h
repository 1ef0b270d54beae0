#pragma once
// The device commands of the command line (param, table read and write, command) run the
// desktop program's device operations behind a terminal window: the link opened as the
// connection panel opens it, messages and progress on standard error, the confirmation
// asked on the terminal, SIGINT as the abort button.

#include <memory>
#include <set>
#include <string>

#include "CliArgs.h"
#include "CliLink.h"
#include "deviceops/DeviceWindow.h"
#include "deviceops/DeviceOpOptions.h"

class TConnectionPanel;
class TobjCont;
class TParamModel;
class TZEBTCPServer;
struct TVerifyReport;
class QtClock;
class QtTimerFactory;
class QtPortFactory;

// OPTIONS of the device commands, each defaulting to the desktop program's default.
struct DeviceOptions {
  LinkOptions link;
  std::string address = "1";  // as typed into the address box
  // What the command's operation starts with: the timeouts, the repeat count, the 10-second
  // flag, and ARM_EEPROM, PRESERVE_ADDRESS and SEGMENT_SIZE (--settings FILE first, then the
  // options).
  TDeviceOpOptions operation;
};

// The value options and flags ParseDeviceOptions reads, besides the command's own.
std::set<std::string> WithDeviceOptions(std::set<std::string> options);
inline const char* kDeviceFlag = "gprs-timeouts";
bool ParseDeviceOptions(CliArgs& args, DeviceOptions& options, std::string& error);

// The window as a terminal shows it.
class TTerminalWindow : public TDeviceWindow {
 public:
  explicit TTerminalWindow(const DeviceOptions& options) : options_(options) {}

  void ShowMessage(const std::string& text) override;
  void LogAndShowMessage(const std::string& text) override;
  // Yes with --yes; otherwise asked on the terminal, and refused when there is none.
  bool AskYesCancel(const std::string& text) override;
  void ShowProgress(const std::string& label, TProgressMode mode, bool abortButtonVisible) override;
  void SetProgressLabel(const std::string& label) override;
  void SetAbortButtonVisible(bool) override {}
  void CloseProgress() override {}
  bool AbortRequested() const override;
  void SetLedLit(bool lit) override { led_ = lit; }
  bool LedLit() const override { return led_; }
  void EnableDeviceButtons() override {}
  void DisableDeviceButtons() override {}
  bool DesignerVisible() const override { return false; }
  std::string DeviceAddressText() const override { return options_.address; }

  bool AssumeYes = false;

 private:
  const DeviceOptions& options_;
  bool led_ = false;
};

// SIGINT while it lives sets the abort flag once (a second SIGINT ends the program) and
// wakes the event loop.
class TInterruptAsAbort {
 public:
  TInterruptAsAbort();
  ~TInterruptAsAbort();
  TInterruptAsAbort(const TInterruptAsAbort&) = delete;
  TInterruptAsAbort& operator=(const TInterruptAsAbort&) = delete;
  static bool Raised();
  // Showing the progress dialog clears the abort flag.
  static void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The engine, the device server and the connection panel of one command, with the link
// opened from the options.
class DeviceSession {
 public:
  DeviceSession(const DeviceOptions& options, const char* tool);
  ~DeviceSession();

  TTerminalWindow& Window() { return window_; }
  TobjCont& Obj() { return *obj_; }
  TConnectionPanel& Panel() { return *panel_; }
  QtTimerFactory& Timers() { return *timers_; }

  // Opens the link as the panel does and waits, bounded by --link-wait, until it is up (in
  // server mode: until the device is bound) or has failed; the operation then starts and
  // a link that is not up fails it with the engine's code. False when interrupted.
  bool OpenLink();
  // Turns the event loop until done() holds.
  void RunUntilDone(const std::function<bool()>& done);

 private:
  const DeviceOptions& options_;
  const char* tool_;
  TTerminalWindow window_;
  std::unique_ptr<QtClock> clock_;
  std::unique_ptr<QtTimerFactory> timers_;
  std::unique_ptr<QtPortFactory> ports_;
  StderrLogView view_;
  std::unique_ptr<ServerLog> serverLog_;
  CliServer server_;
  std::unique_ptr<TobjCont> obj_;
  std::unique_ptr<TConnectionPanel> panel_;
};

// Opens the parameter database as the program does, refusing a file that does not exist
// (the program would create it). False after a message on standard error.
bool OpenDatabaseForDevice(TParamModel& model, const std::string& path, const char* tool);

// The read-back of a write on standard output, one line per mismatch: the address, the
// bytes written and the bytes read back (hex), tab-separated. The window's message with the
// same has gone to standard error. Prints nothing when no read-back ran or all matched.
void PrintVerifyMismatches(const TVerifyReport& report);
// After a write that was read back: "verified N bytes" on standard error when all matched.
void ReportVerified(const TVerifyReport& report, const char* tool);
