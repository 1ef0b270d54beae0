#pragma once

#include <filesystem>
#include <functional>

class IniFile;
class TParamMessages;

// Runs `writes` on the file inside one update, so that the file is replaced once, as a
// whole, and shows a failure ("Nem sikerült menteni ..."). `writes` returns false after the
// first write that failed. Returns whether everything was written. The file is one the user
// named (a value file, a definition export), so a symbolic link at the path is refused
// rather than written through.
bool WriteIniFile(const std::filesystem::path& path, TParamMessages& messages,
                  const std::function<bool(IniFile& ini)>& writes);
