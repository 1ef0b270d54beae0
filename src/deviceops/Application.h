#pragma once

#include <filesystem>
#include <functional>

#include "deviceops/ProgramSettings.h"
#include "log/logUnit.h"

class Clock;

// What belongs to the running program rather than to one of its windows: the log writer
// that LogToWindow, the engine and the device server write through, and the EEPROM answer
// timeouts every device request reads. The main window holds it from start-up to shutdown,
// longer than anything that writes to the log; the log window shows and edits it.
class TApplication {
 public:
  // The log file is named after programFile (".log"); the writer becomes the one
  // LogToWindow writes through.
  TApplication(const Clock& clock, const std::filesystem::path& programFile);
  // Writes "Programleállítás" as the log's last line.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  TNaplo& LogWriter() { return writer_; }

  // Zero until a database's companion file gives them.
  const TEepromTimeouts& Timeouts() const { return timeouts_; }
  void SetTimeouts(const TEepromTimeouts& timeouts);
  // Told after every change of the timeouts, whoever made it.
  std::function<void()> OnTimeoutsChange;

  // Writes the timeouts into a database's companion INI; a failure goes to the log.
  bool SaveTimeouts(const std::filesystem::path& databaseIni);

 private:
  TNaplo writer_;
  TEepromTimeouts timeouts_{0, 0, 0};
};
