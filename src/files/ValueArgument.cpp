/*
 * Turns a `--value` text into a parameter's bytes. The parameter's type picks the parser: a
 * bounded decimal number, a blank-separated byte list, a bit text, or the text converted to code
 * page 1250. Each parser either fills `bytes` or words an error. The result is then checked
 * against the parameter's size and padded with zero bytes.
 */
#include "files/ValueArgument.h"

#include <charconv>

#include "params/ByteText.h"
#include "platform/Cp1250.h"

namespace {

// One leading '+' is dropped, since from_chars takes none. The whole rest must parse and fall
// within [min, max], so "12a", "" and "+" all fail.
bool Decimal(std::string_view text, long long min, long long max, long long& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && p == end && out >= min && out <= max;
}

bool Number(std::string_view text, int width, long long min, long long max, std::string& bytes, std::string& error) {
  long long v = 0;
  if (!Decimal(text, min, max, v)) {
    error = "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not '" +
            std::string(text) + "'";
    return false;
  }
  bytes = WriteNumber(std::string(), v, width);
  return true;
}

bool ByteList(std::string_view text, std::string& bytes, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A token runs to the next blank or to the end. For "001 020 255 ", i goes 0, 3, 4, 7, 8, 11,
    // 12, giving three bytes; the trailing blank is simply skipped.
    const size_t end = std::min(text.find(' ', i), text.size());
    long long v = 0;
    if (!Decimal(text.substr(i, end - i), 0, 255, v)) {
      error = "takes bytes 0..255 separated by blanks (\"001 020 255 \"), not '" + std::string(text) + "'";
      return false;
    }
    bytes.push_back(static_cast<char>(v));
    i = end;
  }
  return true;
}

bool Bits(std::string_view text, std::string& bytes, std::string& error) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '0' && text[i] != '1') {
      error = "takes a bit text of 0 and 1, bit 0 first, not '" + std::string(text) + "'";
      return false;
    }
    // Every eighth character starts a new zero byte, and a '1' sets bit i%8 of it: "101" gives one
    // byte 0x05.
    if (i % 8 == 0) bytes.push_back('\0');
    if (text[i] == '1') bytes.back() = static_cast<char>(bytes.back() | (1 << (i % 8)));
  }
  return true;
}

}  // namespace

TValueArgumentFault ParseValueArgument(std::string_view utf8, std::string_view tipus, int size, std::string& bytes,
                                      std::string& error) {
  bytes.clear();
  bool ok = false;
  switch (ParamTypeOf(tipus)) {
    case TParamType::Byte:
      ok = Number(utf8, 1, 0, 255, bytes, error);
      break;
    case TParamType::Word:
      ok = Number(utf8, 2, 0, 65535, bytes, error);
      break;
    case TParamType::Longword:
      // The range runs from INT32_MIN to UINT32_MAX, so a negative longword as saved and its
      // unsigned form are both accepted.
      ok = Number(utf8, 4, INT32_MIN, UINT32_MAX, bytes, error);
      break;
    case TParamType::String:
      bytes = Utf8ToCp1250(utf8);
      ok = true;
      break;
    case TParamType::Tomb:
      ok = ByteList(utf8, bytes, error);
      break;
    case TParamType::Bitmezo:
      ok = Bits(utf8, bytes, error);
      break;
  }
  if (!ok) return TValueArgumentFault::Form;
  // An empty text gives no bytes and passes as all zeros. A Size fault's error is a whole
  // sentence.
  if (static_cast<int>(bytes.size()) > size) {
    error = "the value needs " + std::to_string(bytes.size()) + " bytes; the parameter holds " + std::to_string(size);
    return TValueArgumentFault::Size;
  }
  bytes = PadRight(std::move(bytes), size, '\0');
  return TValueArgumentFault::None;
}
