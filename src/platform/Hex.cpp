/*
 * Writes bytes as upper-case hexadecimal pairs and reads such pairs back into bytes, skipping
 * chosen separator characters.
 */
#include "platform/Hex.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char b) {
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexText(std::string_view bytes) {
  std::string out;
  // Each byte takes three characters: two digits and a blank.
  out.reserve(bytes.size() * 3);
  for (unsigned char b : bytes) {
    AppendByte(out, b);
    out += ' ';
  }
  return out;
}

std::string FormatHex(std::string_view bytes) {
  std::string out = HexText(bytes);
  // Drops the blank HexText leaves after the last byte; an empty input stays empty.
  if (!out.empty()) out.pop_back();
  return out;
}

THexParse ParseHexBytes(std::string_view text, std::string& bytes, std::string_view separators) {
  bytes.clear();
  // Holds the first digit of a pair until its second arrives, and -1 between pairs. Because
  // separators are skipped anywhere, "F D" still gives the one byte 0xFD.
  int high = -1;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) continue;
    const int d = DigitValue(c);
    if (d < 0) return THexParse::BadCharacter;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  // A digit left over at the end is not stored; bytes keeps the complete pairs before it.
  return high < 0 ? THexParse::Ok : THexParse::OddDigitCount;
}
