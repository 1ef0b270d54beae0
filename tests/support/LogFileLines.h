#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "support/TempDir.h"

// The messages of a program log file in UTF-8, time stamps cut off.
inline std::vector<std::string> LogMessages(const std::filesystem::path& file) {
  const std::string bytes = ReadFileBytes(file);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = bytes.substr(start, end - start);
    lines.push_back(Cp1250ToUtf8(line.size() > 23 ? line.substr(23) : line));
  }
  return lines;
}
