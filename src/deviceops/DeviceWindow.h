#pragma once
// What the device operations need from the window they run under. The main window
// implements it with its controls, the command line with a terminal, the tests with a
// script; the operations never touch a widget. Texts are code page 1250 bytes.

#include <string>

// How the progress dialog covers the window: a single-parameter operation leaves the
// window usable (the pending-row guard refuses a second press), a whole-table transfer
// blocks its input. Neither runs a nested event loop: timers and the engine go on.
enum class TProgressMode { pmModeless, pmModal };

class TDeviceWindow {
 public:
  virtual ~TDeviceWindow() = default;

  // Messages. ShowMessage is a modal information box with OK; LogAndShowMessage logs
  // "[üzenet:] " and the text first. AskYesCancel is a warning box with Yes and Cancel
  // and is true only on Yes.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void LogAndShowMessage(const std::string& text) = 0;
  virtual bool AskYesCancel(const std::string& text) = 0;

  // The progress dialog. Showing it clears the abort flag; the abort button is visible
  // unless hidden for the operation that shows it.
  virtual void ShowProgress(const std::string& label, TProgressMode mode, bool abortButtonVisible) = 0;
  virtual void SetProgressLabel(const std::string& label) = 0;
  virtual void SetAbortButtonVisible(bool visible) = 0;
  virtual void CloseProgress() = 0;
  // Set by the dialog's abort button, cleared each time the dialog is shown.
  virtual bool AbortRequested() const = 0;

  // The connection LED and the button panel. DisableDeviceButtons also takes the LED's
  // user interaction away and leaves the two INI buttons on; EnableDeviceButtons gives it
  // back and turns the device buttons on only while the LED is lit.
  virtual void SetLedLit(bool lit) = 0;
  virtual bool LedLit() const = 0;
  virtual void EnableDeviceButtons() = 0;
  virtual void DisableDeviceButtons() = 0;
  // While the table designer's panel is up, device answers leave the LED and buttons alone.
  virtual bool DesignerVisible() const = 0;

  // The connection panel's address box, read at the moment of each request, never cached.
  // The timeouts and the other options come with each operation's start (TDeviceOpOptions).
  virtual std::string DeviceAddressText() const = 0;
};
