/*
 * Decodes a stored Jet 4 text value to UTF-8 in two passes. CodeUnits turns the bytes into UTF-16
 * code units and undoes the compressed form. JetTextToUtf8 then joins surrogate pairs and encodes
 * each code point with AppendUtf8, clearing whole wherever a byte is left over or a surrogate is
 * unpaired.
 */
#include "params/JetText.h"

#include <vector>

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two-byte form, e.g. U+0151: 0x151 >> 6 = 5 gives 0xC5, and 0x151 & 0x3F = 0x11 gives 0x91.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code units of the stored bytes. The switching rule is the one the file format (and
// libmdb) applies: a 00 byte where a character would start switches the width.
std::vector<char16_t> CodeUnits(std::string_view b, bool& whole) {
  std::vector<char16_t> units;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    // Compressed text starts in one-byte mode. E.g. FF FE 41 00 0D 01 gives 0x0041, then the 00
    // switches the width, then 0D 01 gives 0x010D.
    bool compressed = true;
    for (size_t i = 2; i < b.size();) {
      if (byte(i) == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units.push_back(byte(i++));
      } else if (i + 1 < b.size()) {
        units.push_back(static_cast<char16_t>(byte(i) | (byte(i + 1) << 8)));
        i += 2;
      } else {
        // A single byte left over in two-byte mode is dropped.
        whole = false;
        break;
      }
    }
    return units;
  }
  // Without the FF FE mark the bytes are plain UTF-16LE; an odd trailing byte is dropped and marks
  // the text incomplete.
  if (b.size() % 2) whole = false;
  for (size_t i = 0; i + 1 < b.size(); i += 2) units.push_back(static_cast<char16_t>(byte(i) | (byte(i + 1) << 8)));
  return units;
}

}  // namespace

std::string JetTextToUtf8(std::string_view stored, bool& whole) {
  whole = true;
  const std::vector<char16_t> units = CodeUnits(stored, whole);
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as one four-byte
      // sequence.
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
      whole = false;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}
