/*
 * Turns target lists and targets files into sorted device addresses without repeats.
 * ParseTargetFile strips each line's comment, turns blanks into commas and hands the line to
 * ParseTargetList, which splits at commas and lets Item expand each address or range through
 * Address; Normalise then sorts and drops repeats. The first error stops parsing, prefixed by the
 * line number for files; addresses added before it stay in `out`.
 */
#include "fleet/FleetTargets.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {

// Removes spaces, tabs and carriage returns at both ends, so CRLF lines parse; an all-blank text
// becomes empty.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Parsed in 64 bits, so a value past 32 bits meets the bound instead of wrapping; from_chars takes
// no sign or blanks, and p != end refuses trailing text such as "12a".
bool Address(const std::string& text, uint32_t& out, std::string& error) {
  uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end || v == 0 || v > kMaxFleetAddress || (v > 250 && v < 256)) {
    error = "'" + text + "' is no device address (1..250, 256..4294967294)";
    return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

// Each side of a dash is trimmed on its own, so "5 - 9" is a range; "249-257" adds 249, 250, 256
// and 257.
bool Item(const std::string& raw, std::vector<uint32_t>& out, std::string& error) {
  const std::string item = Trim(raw);
  if (item.empty()) return error = "an empty item in the target list", false;
  const size_t dash = item.find('-');
  uint32_t first = 0, last = 0;
  if (dash == std::string::npos) {
    if (!Address(item, first, error)) return false;
    last = first;
  } else if (!Address(Trim(item.substr(0, dash)), first, error) || !Address(Trim(item.substr(dash + 1)), last, error)) {
    return false;
  }
  if (last < first) return error = "the range '" + item + "' runs backwards", false;
  // Checked on the span before the loop, counting what `out` already holds (repeats too), so
  // "1-4000000000" fails at once.
  if (last - first >= kMaxFleetTargets || out.size() + (last - first) >= kMaxFleetTargets)
    return error = "more than " + std::to_string(kMaxFleetTargets) + " targets", false;
  // 251..255 are no device's: a range across them leaves them out.
  for (uint64_t a = first; a <= last; ++a)
    if (a <= 250 || a >= 256) out.push_back(static_cast<uint32_t>(a));
  return true;
}

// unique only drops adjacent repeats, hence the sort first.
void Normalise(std::vector<uint32_t>& out) {
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

bool ParseTargetList(const std::string& text, std::vector<uint32_t>& out, std::string& error) {
  std::stringstream in(text);
  std::string item;
  bool any = false;
  while (std::getline(in, item, ',')) {
    if (!Item(item, out, error)) return false;
    any = true;
  }
  // getline yields no item for a trailing comma, hence the explicit test; `!any` comes first, so
  // back() is never called on an empty text.
  if (!any || text.back() == ',') return error = "an empty item in the target list", false;
  Normalise(out);
  return true;
}

bool ParseTargetFile(const std::string& contents, std::vector<uint32_t>& out, std::string& error) {
  std::stringstream in(contents);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Commas and blanks in any mix separate items: "1 2,,3 # x" becomes "1,2,,3" and then "1,2,3".
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    for (char& c : line)
      if (c == ' ' || c == '\t') c = ',';
    std::string cleaned;
    for (char c : line)
      if (!(c == ',' && (cleaned.empty() || cleaned.back() == ','))) cleaned.push_back(c);
    if (!cleaned.empty() && cleaned.back() == ',') cleaned.pop_back();
    if (!ParseTargetList(cleaned, out, error)) return error = "line " + std::to_string(number) + ": " + error, false;
  }
  if (out.empty()) return error = "the targets file names no device", false;
  Normalise(out);
  return true;
}
