/*
 * Derives the settings, log and database companion paths by swapping extensions, and loads and
 * saves the program options and a database's EEPROM timeouts. Loading reads six keys through
 * TCreateMissingValuesIni, whose error text can be handed back, and reads the rest through a plain
 * IniFile. Saving wraps the writes in BeginUpdate/EndUpdate and reports success only when
 * EndUpdate succeeds and the error text is empty.
 */
#include "deviceops/ProgramSettings.h"

#include "platform/CreateMissingValuesIni.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"

namespace {

std::filesystem::path WithExtension(std::filesystem::path path, const char* extension) {
  // Example: "tools/prog.exe" gives "tools/prog.INI"; a path without an extension gets one
  // appended.
  path.replace_extension(extension);
  return path;
}

}  // namespace

std::filesystem::path SettingsIniPath(const std::filesystem::path& programFile) {
  return WithExtension(programFile, ".INI");
}

std::filesystem::path LogFilePath(const std::filesystem::path& programFile) {
  return WithExtension(programFile, ".log");
}

std::filesystem::path DatabaseIniPath(const std::filesystem::path& databasePath) {
  return WithExtension(databasePath, ".INI");
}

TProgramSettings LoadSettings(const std::filesystem::path& settingsIni, std::string* writeError) {
  TCreateMissingValuesIni ini(settingsIni);
  TProgramSettings s;
  // Defaults come from a fresh struct, so a missing key keeps the struct's own value.
  const TProgramSettings def;
  s.AutoRestart = ini.ReadBool(kSettingsSection, kKeyAutoRestart, def.AutoRestart);
  s.AutoReload = ini.ReadBool(kSettingsSection, kKeyAutoReload, def.AutoReload);
  s.AddressNotEditable = ini.ReadBool(kSettingsSection, kKeyAddressNotEditable, def.AddressNotEditable);
  s.ArmEeprom = ini.ReadBool(kSettingsSection, kKeyArmEeprom, def.ArmEeprom);
  s.PreserveAddress = ini.ReadBool(kSettingsSection, kKeyPreserveAddress, def.PreserveAddress);
  s.SegmentSize = ini.ReadInteger(kSettingsSection, kKeySegmentSize, def.SegmentSize);
  // A fresh reader has no error; any it has now came from one of the reads above.
  if (writeError) *writeError = ini.ErrorText();
  // Errors of this second reader never reach writeError.
  IniFile plain(settingsIni);
  s.VerifyAfterWrite = plain.ReadBool(kSettingsSection, kKeyVerifyAfterWrite, def.VerifyAfterWrite);
  // A missing listen address or network list reads as an empty string.
  s.ServerListenAddress = plain.ReadString(kSettingsSection, kKeyServerListenAddress, "");
  s.ServerAllowedNetworks = plain.ReadString(kSettingsSection, kKeyServerAllowedNetworks, "");
  return s;
}

bool SaveOptions(const std::filesystem::path& settingsIni, const TProgramSettings& s, std::string& error) {
  IniFile ini(settingsIni);
  ini.BeginUpdate();
  ini.WriteBool(kSettingsSection, kKeyAutoRestart, s.AutoRestart);
  ini.WriteBool(kSettingsSection, kKeyAutoReload, s.AutoReload);
  ini.WriteBool(kSettingsSection, kKeyAddressNotEditable, s.AddressNotEditable);
  ini.WriteBool(kSettingsSection, kKeyArmEeprom, s.ArmEeprom);
  ini.WriteBool(kSettingsSection, kKeyPreserveAddress, s.PreserveAddress);
  // A false VerifyAfterWrite is written only over an existing key: when it is off and the key is
  // absent, the file stays without it and loading gives the default again. SegmentSize and the
  // server keys are not written here.
  if (s.VerifyAfterWrite || ini.KeyExists(kSettingsSection, kKeyVerifyAfterWrite))
    ini.WriteBool(kSettingsSection, kKeyVerifyAfterWrite, s.VerifyAfterWrite);
  const bool ok = ini.EndUpdate() && ini.ErrorText().empty();
  // On success error is cleared, so callers can test either it or the return value.
  error = ok ? std::string() : ini.ErrorText();
  return ok;
}

TEepromTimeouts LoadEepromTimeouts(const std::filesystem::path& databaseIni) {
  IniFile ini(databaseIni);
  TEepromTimeouts t;
  const TEepromTimeouts def;
  t.ReadEeprom = ini.ReadInteger(kTimeoutsSection, kKeyReadEeprom, def.ReadEeprom);
  t.WriteEeprom = ini.ReadInteger(kTimeoutsSection, kKeyWriteEeprom, def.WriteEeprom);
  t.Repeat = ini.ReadInteger(kTimeoutsSection, kKeyRepeat, def.Repeat);
  return t;
}

bool SaveEepromTimeouts(const std::filesystem::path& databaseIni, const TEepromTimeouts& t, std::string& error) {
  IniFile ini(databaseIni);
  ini.BeginUpdate();
  ini.WriteInteger(kTimeoutsSection, kKeyReadEeprom, t.ReadEeprom);
  ini.WriteInteger(kTimeoutsSection, kKeyWriteEeprom, t.WriteEeprom);
  ini.WriteInteger(kTimeoutsSection, kKeyRepeat, t.Repeat);
  const bool ok = ini.EndUpdate() && ini.ErrorText().empty();
  error = ok ? std::string() : ini.ErrorText();
  return ok;
}

// The error arrives as UTF-8 and is converted so the whole message is code page 1250.
std::string IniWriteFailureText(const std::string& error) {
  return Hu("Nem sikerült írni a beállításfájlt: ") + Utf8ToCp1250(error);
}
