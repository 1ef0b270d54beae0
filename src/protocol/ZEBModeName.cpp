/*
 * Maps a command-line mode name to its TZEBMode by exact, case-sensitive comparison against a
 * fixed table of the four names.
 */
#include "protocol/ZEBModeName.h"

#include <utility>

bool ParseZEBModeName(std::string_view name, TZEBMode& mode) {
  static constexpr std::pair<std::string_view, TZEBMode> kModes[] = {
      {"zeb", TZEBMode::PMZEBOnly},
      {"zebw", TZEBMode::PMZEBWOnly},
      {"both-zeb", TZEBMode::PMDecodeBothEncodeZEB},
      {"both-zebw", TZEBMode::PMDecodeBothEncodeZEBW},
  };
  for (const auto& [n, m] : kModes) {
    if (name == n) {
      mode = m;
      return true;
    }
  }
  return false;
}
