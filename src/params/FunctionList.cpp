/*
 * Reads and applies the arithmetic key-function lines of a number box: Find picks the line for a
 * key and an exact set of modifiers, and Apply parses that line's operator and operand and
 * computes the new value. Every call parses the line again through the static field readers, so
 * Lines can change freely between calls.
 */
#include "params/FunctionList.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The field `index` (0-based) of a ';'-separated line; the last field runs to the end.
std::string_view Field(std::string_view line, int index, bool toEnd = false) {
  // For "Ctrl;69;/;1000", index 1 gives "69" and index 3 with toEnd gives "1000"; a line with
  // fewer than `index` separators gives the empty field.
  size_t begin = 0;
  for (int i = 0; i < index; ++i) {
    const size_t p = line.find(';', begin);
    if (p == std::string_view::npos) return {};
    begin = p + 1;
  }
  if (toEnd) return line.substr(begin);
  const size_t end = line.find(';', begin);
  return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// Encodes one UTF-16 code unit as one to three UTF-8 bytes, so the locale's separator can be
// searched for in a UTF-8 line; ',' (0x2C) gives the single byte ','.
std::string Utf8Of(char16_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

}  // namespace

TFunctionList::TFunctionList() : Lines(DefaultLines()) {}

const std::vector<std::string>& TFunctionList::DefaultLines() {
  static const std::vector<std::string> lines = {
      ";69;*;1000",     "Ctrl;69;/;1000", ";77;*;1000000", "Ctrl;77;/;1000000",
      "Ctrl;109;*;-1", "Shift;107;+;1",  "Shift;109;-;1",
  };
  return lines;
}

TShiftState TFunctionList::LineModifiers(std::string_view line) {
  TShiftState s = 0;
  if (line.find("Shift") != std::string_view::npos) s |= sskShift;
  if (line.find("Ctrl") != std::string_view::npos) s |= sskCtrl;
  if (line.find("Alt") != std::string_view::npos) s |= sskAlt;
  return s;
}

std::optional<int> TFunctionList::LineKey(std::string_view line) {
  const std::string_view f = Field(line, 1);
  int key = 0;
  auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), key);
  // The whole field must be an integer: "69" gives 69, while "" or "69a" give nothing, so a
  // malformed line never matches any key.
  if (f.empty() || ec != std::errc() || p != f.data() + f.size()) return std::nullopt;
  return key;
}

char TFunctionList::LineOperator(std::string_view line) {
  const std::string_view f = Field(line, 2);
  // An empty field gives '\0', which Apply refuses like any other unknown operator.
  return f.empty() ? '\0' : f[0];
}

std::optional<double> TFunctionList::LineOperand(std::string_view line, char16_t decimalSeparator) {
  std::string text(Field(line, 3, true));
  // Only the locale's separator marks decimals; a '.' of another locale is no number here.
  const std::string sep = Utf8Of(decimalSeparator);
  const size_t at = text.find(sep);
  // With ',' as the separator, "1,5" becomes "1.5" and reads 1.5, while "1.5" is refused; only the
  // first separator is replaced, so "1,5,0" fails the character check below.
  if (sep != "." && text.find('.') != std::string::npos) return std::nullopt;
  if (at != std::string::npos) text.replace(at, sep.size(), ".");
  // One optional sign, then digits with at most one point; a lone sign or point has no digit and
  // gives nothing.
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  // from_chars, not strtod: the process locale (the user's, in the Qt programs) must not
  // decide what a '.' means.
  const size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
  double v = 0;
  std::from_chars(text.data() + from, text.data() + text.size(), v);
  return v;
}

int TFunctionList::Find(int key, TShiftState shift) const {
  // Searching from the end lets a later line for the same key and modifiers override an earlier
  // one; with the defaults, key 69 with sskCtrl gives 1, and with no modifiers gives 0.
  for (int i = static_cast<int>(Lines.size()) - 1; i >= 0; --i) {
    const std::optional<int> k = LineKey(Lines[i]);
    if (k && *k == key && LineModifiers(Lines[i]) == shift) return i;
  }
  return -1;
}

std::optional<double> TFunctionList::Apply(int index, double value, char16_t decimalSeparator) const {
  if (index < 0 || index >= static_cast<int>(Lines.size())) return std::nullopt;
  const std::optional<double> operand = LineOperand(Lines[index], decimalSeparator);
  if (!operand) return std::nullopt;
  double result = 0;
  switch (LineOperator(Lines[index])) {
    case '+':
      result = value + *operand;
      break;
    case '-':
      result = value - *operand;
      break;
    case '*':
      result = value * *operand;
      break;
    case '/':
      if (*operand == 0) return std::nullopt;
      result = value / *operand;
      break;
    default:
      return std::nullopt;
  }
  // An overflow, such as a huge value times 1000000, gives infinity and is refused, so the caller
  // never receives a non-finite value.
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}
