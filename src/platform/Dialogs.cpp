/*
 * Turns a filter text of '|'-separated caption and pattern pairs into TFileFilter entries,
 * splitting each pattern part again at ';'.
 */
#include "platform/Dialogs.h"

namespace {

// Keeps empty parts: "a||b" gives three parts, and a text without sep gives one part.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t hit = text.find(sep, start);
    parts.emplace_back(text.substr(start, hit == std::string_view::npos ? std::string_view::npos : hit - start));
    if (hit == std::string_view::npos) return parts;
    start = hit + 1;
  }
}

}  // namespace

std::vector<TFileFilter> FiltersFromText(std::string_view text) {
  std::vector<TFileFilter> filters;
  if (text.empty()) return filters;
  const std::vector<std::string> parts = Split(text, '|');
  // Steps through the parts in pairs; a final caption with no pattern part after it fails the i +
  // 1 test and is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFileFilter f{parts[i], {}};
    for (std::string& pattern : Split(parts[i + 1], ';'))
      if (!pattern.empty()) f.Patterns.push_back(std::move(pattern));
    filters.push_back(std::move(f));
  }
  return filters;
}
