#pragma once
// The program's two settings files. The settings INI (beside the program, named after it)
// holds the options of the "Opciók" menu and the segment size; the companion INI of each
// parameter database holds, among its other sections, the EEPROM answer timeouts.
// The window, the command line and the device operations all read them through here.

#include <filesystem>
#include <string>

inline constexpr const char* kSettingsSection = "SETTINGS";
inline constexpr const char* kKeyAutoRestart = "AUTO_RESTART";
inline constexpr const char* kKeyAutoReload = "AUTO_RELOAD";
inline constexpr const char* kKeyAddressNotEditable = "ADDRESS_NOT_EDITABLE";
inline constexpr const char* kKeyArmEeprom = "ARM_EEPROM";
inline constexpr const char* kKeyPreserveAddress = "PRESERVE_ADDRESS";
inline constexpr const char* kKeySegmentSize = "SEGMENT_SIZE";
inline constexpr const char* kKeyVerifyAfterWrite = "VERIFY_AFTER_WRITE";
inline constexpr const char* kKeyServerListenAddress = "SERVER_LISTEN_ADDRESS";
inline constexpr const char* kKeyServerAllowedNetworks = "SERVER_ALLOWED_NETWORKS";

inline constexpr const char* kTimeoutsSection = "ZEB_TIMEOUTS";
inline constexpr const char* kKeyReadEeprom = "READ_EEPROM";
inline constexpr const char* kKeyWriteEeprom = "WRITE_EEPROM";
inline constexpr const char* kKeyRepeat = "REPEAT";

// Section SETTINGS of the settings INI, with the values a first start writes.
struct TProgramSettings {
  bool AutoRestart = false;        // kept and restored; nothing else depends on it
  bool AutoReload = false;         // kept and restored; nothing else depends on it
  bool AddressNotEditable = false;  // device-address rows' current values are read-only
  bool ArmEeprom = true;           // the larger EEPROM layout
  bool PreserveAddress = true;     // the whole-table write leaves device addresses alone
  int SegmentSize = 128;           // bytes per segment of the whole-table transfer
  // "Kiírás után visszaolvasás és ellenőrzés": every write is read back and compared.
  bool VerifyAfterWrite = false;
  // Server mode: the local address the device server listens on (empty: every one) and the
  // networks devices may connect from ("10.0.0.0/8, 192.168.1.7"; empty: from anywhere).
  std::string ServerListenAddress;
  std::string ServerAllowedNetworks;
};

// Section ZEB_TIMEOUTS of a database's companion INI.
struct TEepromTimeouts {
  int ReadEeprom = 150;   // ms
  int WriteEeprom = 350;  // ms
  int Repeat = 2;         // tries of a command

  bool operator==(const TEepromTimeouts&) const = default;
};

// The program's files are named after it: its path with the extension replaced.
std::filesystem::path SettingsIniPath(const std::filesystem::path& programFile);  // ".INI"
std::filesystem::path LogFilePath(const std::filesystem::path& programFile);      // ".log"
// A database's companion INI: the database path with its extension replaced by ".INI".
std::filesystem::path DatabaseIniPath(const std::filesystem::path& databasePath);

// Reads section SETTINGS through the completing reader: a missing file or key is written
// with its default, a value that is not an integer is rewritten with its default, and the
// keys are read (and so first written) in the order of the struct. A write that fails does
// not change what is read; writeError (when given) then says why, otherwise it is emptied.
// VERIFY_AFTER_WRITE, which came later, is read plainly (missing or not an integer: off) and
// never written by reading, so a first start still writes the six original keys and files
// of earlier versions stay as they are; so are SERVER_LISTEN_ADDRESS and
// SERVER_ALLOWED_NETWORKS, which are only ever written by hand.
TProgramSettings LoadSettings(const std::filesystem::path& settingsIni, std::string* writeError = nullptr);

// The "Opciók mentése" command: the five options in struct order, 1 or 0, then
// VERIFY_AFTER_WRITE when it is on or already in the file (a missing key reads as off).
// SEGMENT_SIZE is never written. False, with the reason in error, when the file could not be written.
bool SaveOptions(const std::filesystem::path& settingsIni, const TProgramSettings& settings, std::string& error);

// Plain reads: a missing file or key, or a value that is not an integer, gives the
// default, and nothing is written.
TEepromTimeouts LoadEepromTimeouts(const std::filesystem::path& databaseIni);
bool SaveEepromTimeouts(const std::filesystem::path& databaseIni, const TEepromTimeouts& timeouts,
                        std::string& error);

// The log line of a settings file that could not be written (code page 1250), from the
// reason the writers above give (which names the file).
std::string IniWriteFailureText(const std::string& error);
