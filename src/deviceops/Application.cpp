/*
 * Sets up the program-wide log writer when constructed and holds the EEPROM timeouts: SetTimeouts
 * announces every change through OnTimeoutsChange, and SaveTimeouts reports a failed write in the
 * log instead of throwing.
 */
#include "deviceops/Application.h"

#include "platform/Cp1250.h"

TApplication::TApplication(const Clock& clock, const std::filesystem::path& programFile) : writer_(clock, this) {
  writer_.SetLogFile(LogFilePath(programFile).string());
  writer_.Logging = true;
  writer_.ConvertToPrintable = true;
  writer_.LogTime = true;
  SetLogWindowWriter(&writer_);
}

// The writer unregisters itself as it goes.
TApplication::~TApplication() { writer_.WriteLog(Hu("Programleállítás")); }

void TApplication::SetTimeouts(const TEepromTimeouts& timeouts) {
  // Stored before the callback runs, so a handler that reads Timeouts() already sees the new
  // values.
  timeouts_ = timeouts;
  if (OnTimeoutsChange) OnTimeoutsChange();
}

bool TApplication::SaveTimeouts(const std::filesystem::path& databaseIni) {
  std::string error;
  if (SaveEepromTimeouts(databaseIni, timeouts_, error)) return true;
  writer_.WriteLog(IniWriteFailureText(error));
  return false;
}
