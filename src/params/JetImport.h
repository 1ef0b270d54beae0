#pragma once

#include <cstdint>
#include <string>

#include "params/JetReader.h"

// Converting a parameter table kept in a Jet file into a new parameter database: the
// table `Parameterek` record by record with every column, and the database's companion
// INI. The Jet file is only read. Nothing is written unless the whole table comes through:
// the new files appear under their names only at the end, and never replace a file.

// The companion INI of a database: its path with the extension replaced by ".INI".
std::string CompanionIniPath(const std::string& databasePath);

// The name proposed for the converted database: the Jet file's name with "-sqlite" before
// its extension, then "-sqlite2", "-sqlite3" ... until neither the database nor its
// companion INI exists. Empty when no free name is found.
std::string JetConvertedPath(const std::string& jetPath);

struct TJetImportResult {
  bool Ok = false;
  int64_t Records = 0;   // records copied
  bool IniCopied = false;
  std::string Error;     // what went wrong and what is missing (code page 1250)
};

// Reads `Parameterek` from the Jet file at jetPath through the reader and writes it into a
// new database at newPath (which must not exist), the companion INI beside it when the Jet
// file has one.
TJetImportResult ImportJetDatabase(TJetReader& reader, const std::string& jetPath, const std::string& newPath);
