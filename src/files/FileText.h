#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TParamMessages;

// A file name as messages show it (code page 1250; names on disk are UTF-8).
std::string PathText(const std::filesystem::path& path);

// An INI line cannot hold a line break: CR LF, CR and LF each become one blank.
std::string SingleLine(std::string_view text);

// Whether the file can be opened for reading as a file; shows "A(z) "…" fájl nem
// olvasható." when not.
bool CheckReadableFile(const std::filesystem::path& path, TParamMessages& messages);
