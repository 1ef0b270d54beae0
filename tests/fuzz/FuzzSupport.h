#pragma once

// What the fuzz targets share: a check that stops the process so that libFuzzer keeps the
// input, and a scratch directory for parsers that only read files.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"

#define FUZZ_CHECK(cond)                                                           \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

namespace fuzz {

inline std::string_view Input(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One directory per process, removed at exit. Memory-backed when the machine offers it:
// a fuzzer writes files thousands of times a second.
inline const std::filesystem::path& ScratchDir() {
  static const TempDir dir = [] {
    std::error_code ec;
    if (!::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 0);
    return TempDir();
  }();
  return dir.Path();
}

// Replaces the scratch file of that name with the bytes and returns its path.
inline std::filesystem::path ScratchFile(const std::string& name, std::string_view bytes) {
  const std::filesystem::path path = ScratchDir() / name;
  WriteFileBytes(path, std::string(bytes));
  return path;
}

// The input cut at every `separator`: n separators give n + 1 pieces.
inline std::vector<std::string> Split(std::string_view input, char separator) {
  std::vector<std::string> pieces(1);
  for (char c : input) {
    if (c == separator)
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  return pieces;
}

}  // namespace fuzz
