#pragma once

// The independent reader of exported files (read_export.py, run by Debian's own Python, which
// sees python3-openpyxl and python3-docx) and the JSON form of what it is expected to read.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Cp1250.h"

inline const std::string kPython = "/usr/bin/python3";
inline const std::string kReader = PD_SOURCE_DIR "/tests/files/read_export.py";

// A code page 1250 text as a JSON string.
inline std::string Json(const std::string& cp1250) {
  std::string out = "\"";
  for (char c : Cp1250ToUtf8(cp1250)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}
