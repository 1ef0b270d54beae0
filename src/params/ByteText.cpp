/*
 * Converts parameter values between their raw bytes and the text of the grid's columns, choosing
 * the rendering by the parameter's type name. FormatBytesColumn and FormatValueColumn render a
 * value for display, and ParseValueColumn turns an edited cell back into bytes or a Hungarian
 * error message. Every read looks only at the first kMaxByteText bytes and treats missing bytes as
 * zero. WriteListText and ReadListText write and read the comma-separated lists that array values
 * use, quoting where needed.
 */
#include "params/ByteText.h"

#include <cmath>
#include <limits>

#include "params/ParamGrid.h"
#include "platform/Cp1250.h"

namespace {

std::string_view Head(std::string_view text) { return text.substr(0, kMaxByteText); }

// A position past the text's end reads as a zero byte, so a short value behaves as if it were
// padded with NULs.
unsigned ByteAt(std::string_view text, int k) {
  return k < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[k]) : 0u;
}

// Sizes above what a byte text can hold would only repeat zero bytes; negative sizes come
// from hand-typed cells.
int ShownBytes(int meret) { return meret < 0 ? 0 : (meret > kMaxByteText ? kMaxByteText : meret); }

// Separators outside quotes. NUL is among them so that a stray NUL cannot stall the
// reader; written lists quote any item that holds one, so they still round-trip.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

// Only lengthens: a text already at or beyond length, or any negative length, comes back
// unchanged.
std::string PadRight(std::string text, int length, char fill) {
  if (length > static_cast<int>(text.size())) text.append(length - text.size(), fill);
  return text;
}

std::string PadLeft(std::string text, int length, char fill) {
  if (length > static_cast<int>(text.size())) text.insert(0, length - text.size(), fill);
  return text;
}

const std::array<std::string, 6>& ParamTypeNames() {
  // ParamTypeOf compares against these positions, so the order of the six names matters.
  static const std::array<std::string, 6> names = {"byte", "word", "longword", "string", Hu("tömb"), Hu("bitmező")};
  return names;
}

// The bit-field name is tested first. The array name and every name that matches none of the six
// both yield Tomb.
TParamType ParamTypeOf(std::string_view tipus) {
  const auto& n = ParamTypeNames();
  if (tipus == n[5]) return TParamType::Bitmezo;
  if (tipus == n[0]) return TParamType::Byte;
  if (tipus == n[1]) return TParamType::Word;
  if (tipus == n[2]) return TParamType::Longword;
  if (tipus == n[3]) return TParamType::String;
  return TParamType::Tomb;
}

// Little-endian, byte 0 lowest: for "\x01\x02" and size 2 the loop takes byte 1 (0x02), then
// shifts in byte 0, giving 0x0201 = 513.
uint32_t ReadNumber(std::string_view byteText, int size) {
  const std::string_view v = Head(byteText);
  uint32_t n = 0;
  for (int k = size - 1; k >= 0; --k) n = (n << 8) | ByteAt(v, k);
  return n;
}

// Starts from the previous bytes, NUL-padded to size, so any bytes beyond size are kept. A
// negative value stores its two's complement: -1 with size 4 gives four 0xFF bytes.
std::string WriteNumber(std::string_view byteText, int64_t value, int size) {
  std::string s = PadRight(std::string(Head(byteText)), size, '\0');
  auto bits = static_cast<uint64_t>(value);
  for (int k = 0; k < size; ++k, bits >>= 8) s[k] = static_cast<char>(bits & 0xFF);
  return s;
}

// Truncates toward zero. NaN gives 0, and values out of range saturate at the int64 limits instead
// of overflowing the cast.
int64_t TruncToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or above it would overflow the cast.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Bytes past the text's end show as 000, so the text "A" with meret 3 gives "065 000 000 ".
std::string FormatBytesColumn(std::string_view aktualisErtek, int meret) {
  const std::string_view v = Head(aktualisErtek);
  const int n = ShownBytes(meret);
  std::string out;
  out.reserve(4 * n);
  for (int k = 0; k < n; ++k) {
    const unsigned b = ByteAt(v, k);
    out.push_back(static_cast<char>('0' + b / 100));
    out.push_back(static_cast<char>('0' + b / 10 % 10));
    out.push_back(static_cast<char>('0' + b % 10));
    out.push_back(' ');
  }
  return out;
}

// Bit fields list bit 0 first within each byte, so byte 5 shows as "10100000". Numbers are read
// little-endian, and String ignores meret. The loops stop adding once kMaxByteText characters are
// reached, and the final resize cuts any overshoot.
std::string FormatValueColumn(std::string_view aktualisErtek, int meret, std::string_view tipus) {
  const std::string_view v = Head(aktualisErtek);
  const int n = ShownBytes(meret);
  std::string out;
  switch (ParamTypeOf(tipus)) {
    case TParamType::Bitmezo:
      for (int k = 0; k < n && static_cast<int>(out.size()) < kMaxByteText; ++k) {
        const unsigned b = ByteAt(v, k);
        for (int j = 0; j < 8; ++j) out.push_back((b >> j) & 1 ? '1' : '0');
      }
      break;
    case TParamType::Byte:
      out = std::to_string(ReadNumber(v, 1));
      break;
    case TParamType::Word:
      out = std::to_string(ReadNumber(v, 2));
      break;
    case TParamType::Longword:
      out = std::to_string(ReadNumber(v, 4));
      break;
    case TParamType::String:
      out = std::string(v);
      break;
    case TParamType::Tomb: {
      // Decimal items never need quoting, so the list text is the plain comma join.
      for (int k = 0; k < n && static_cast<int>(out.size()) < kMaxByteText; ++k) {
        if (k > 0) out.push_back(',');
        out += std::to_string(ByteAt(v, k));
      }
      break;
    }
  }
  if (out.size() > static_cast<size_t>(kMaxByteText)) out.resize(kMaxByteText);
  return out;
}

// Cuts at the first NUL; a text without one comes back whole.
std::string StringValueText(std::string_view value) { return std::string(value.substr(0, value.find('\0'))); }

// Pads only: a text longer than meret is not cut.
std::string StringValueBytes(std::string text, int meret) { return PadRight(std::move(text), meret, '\0'); }

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A number cell's own reading (blanks around it, an optional sign), within the bounds.
bool WholeNumber(std::string_view text, int64_t min, int64_t max, int64_t& value) {
  return ParseCellInt(text, value) && value >= min && value <= max;
}

std::string Quoted(std::string_view text) { return Hu("„") + std::string(text) + Hu("”"); }

// On success the value's width bytes overwrite the start of previous. The result keeps any later
// bytes of previous and may be longer than width.
bool NumberForm(std::string_view text, int width, int64_t min, int64_t max, std::string_view previous,
                std::string& bytes, std::string& error) {
  int64_t v = 0;
  if (!WholeNumber(text, min, max, v)) {
    error = std::to_string(min) + Hu(" és ") + std::to_string(max) + Hu(" közötti egész szám kell, nem ") + Quoted(text) +
            ".";
    return false;
  }
  bytes = WriteNumber(previous, v, width);
  return true;
}

// Items come from ReadListText, so blanks separate items just as commas do. An empty text gives no
// bytes and succeeds.
bool ByteListForm(std::string_view text, std::string& bytes, std::string& error) {
  for (const std::string& item : ReadListText(text)) {
    int64_t v = 0;
    if (!WholeNumber(item, 0, 255, v)) {
      error = Hu("0 és 255 közötti bájtok kellenek vesszővel elválasztva, nem ") + Quoted(text) + ".";
      return false;
    }
    bytes.push_back(static_cast<char>(v));
  }
  return true;
}

// The inverse of the bit-field column: digit i sets bit i%8 of byte i/8. So "101" gives one byte
// of value 5, and nine digits give two bytes.
bool BitForm(std::string_view text, std::string& bytes, std::string& error) {
  text = Trimmed(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '0' && text[i] != '1') {
      error = Hu("0 és 1 jegyek kellenek, a 0. bit elöl, nem ") + Quoted(text) + ".";
      return false;
    }
    if (i % 8 == 0) bytes.push_back('\0');
    if (text[i] == '1') bytes.back() = static_cast<char>(bytes.back() | (1 << (i % 8)));
  }
  return true;
}

}  // namespace

// bytes is cleared first, so nothing from a previous call survives. Number types return their
// bytes unpadded and are not checked against meret. The other types are rejected when longer than
// a non-negative meret and are otherwise NUL-padded: the list "1,2" with meret 4 gives 01 02 00
// 00.
bool ParseValueColumn(std::string_view text, int meret, std::string_view tipus, std::string_view previous,
                      std::string& bytes, std::string& error) {
  bytes.clear();
  bool ok = false;
  bool padded = true;
  switch (ParamTypeOf(tipus)) {
    case TParamType::Byte:
      ok = NumberForm(text, 1, 0, 255, previous, bytes, error);
      padded = false;
      break;
    case TParamType::Word:
      ok = NumberForm(text, 2, 0, 65535, previous, bytes, error);
      padded = false;
      break;
    case TParamType::Longword:
      ok = NumberForm(text, 4, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), previous,
                      bytes, error);
      padded = false;
      break;
    case TParamType::String:
      bytes = std::string(text);
      ok = true;
      break;
    case TParamType::Tomb:
      ok = ByteListForm(text, bytes, error);
      break;
    case TParamType::Bitmezo:
      ok = BitForm(text, bytes, error);
      break;
  }
  if (!ok || !padded) return ok;
  // With a negative meret the check is skipped, and PadRight then adds nothing.
  if (meret >= 0 && static_cast<int64_t>(bytes.size()) > meret) {
    error = Hu("Az érték ") + std::to_string(bytes.size()) + Hu(" bájt, a paraméter mérete csak ") +
            std::to_string(meret) + Hu(" bájt.");
    return false;
  }
  bytes = PadRight(std::move(bytes), meret, '\0');
  return true;
}

// A lone empty item is written as "" so that it reads back as one item rather than none; other
// empty items show as nothing between commas. An item holding a blank, comma or quote is quoted
// with inner quotes doubled, so say "hi" becomes "say ""hi""".
std::string WriteListText(const std::vector<std::string>& items) {
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& item = items[i];
    bool quote = false;
    for (char c : item) quote = quote || IsBlank(c) || c == '"' || c == ',';
    if (!quote) {
      out += item;
      continue;
    }
    out.push_back('"');
    for (char c : item) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

// Outside quotes, a blank ends an item just as a comma does, so "1 2" gives two items. Text right
// after a closing quote starts a new item, and an unclosed quote takes the rest of the text.
std::vector<std::string> ReadListText(std::string_view text) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t end = text.size();
  auto skipBlanks = [&] {
    while (p < end && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < end) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < end) {
        if (text[p] == '"') {
          if (p + 1 < end && text[p + 1] == '"') {
            item.push_back('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item.push_back(text[p++]);
      }
    } else {
      const size_t start = p;
      while (p < end && !IsBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < end && text[p] == ',') {
      // A comma that is the text's last character still stands for an empty item after it. So "1,"
      // gives two items, matching what WriteListText writes for a trailing empty item.
      if (p + 1 == end) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}
