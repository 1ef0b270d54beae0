/*
 * Maps fleet states and steps to the names the store and command line use and back, tells which
 * states are final, compares options, and formats times as ISO 8601 UTC. The name tables are
 * indexed by enumerator value, so their order must follow the enums' declarations.
 */
#include "fleet/FleetTypes.h"

#include <array>
#include <cstdio>

#include "platform/TimeMs.h"

namespace {

// FleetStateOf returns the index of the matching name as the state, so "failed" gives fsFailed.
constexpr std::array<const char*, 6> kStateNames = {"pending", "working", "done", "unchanged", "failed", "not-seen"};
constexpr std::array<const char*, 5> kStepNames = {"connect", "read", "write", "snapshot-after", "end"};

}  // namespace

const char* FleetStateName(TFleetState state) { return kStateNames[static_cast<size_t>(state)]; }

std::optional<TFleetState> FleetStateOf(const std::string& name) {
  for (size_t i = 0; i < kStateNames.size(); ++i)
    if (name == kStateNames[i]) return static_cast<TFleetState>(i);
  return std::nullopt;
}

bool IsFinal(TFleetState state) {
  return state == TFleetState::fsDone || state == TFleetState::fsUnchanged || state == TFleetState::fsFailed;
}

const char* FleetStepName(TFleetStep step) { return kStepNames[static_cast<size_t>(step)]; }

// Settings are compared through the five fields listed here rather than as one value, alongside
// the timeouts and the fleet's own options.
bool TFleetOptions::operator==(const TFleetOptions& o) const {
  const TProgramSettings& a = Device.Settings;
  const TProgramSettings& b = o.Device.Settings;
  return a.ArmEeprom == b.ArmEeprom && a.PreserveAddress == b.PreserveAddress && a.SegmentSize == b.SegmentSize &&
         a.VerifyAfterWrite == b.VerifyAfterWrite && a.AddressNotEditable == b.AddressNotEditable &&
         Device.Timeouts == o.Device.Timeouts && Device.LongTimeouts == o.Device.LongTimeouts && OnlyDifferent == o.OnlyDifferent &&
         GroupSize == o.GroupSize && MaxFailed == o.MaxFailed &&
         Parallel == o.Parallel && TimeoutMs == o.TimeoutMs;
}

std::string IsoUtc(int64_t ms) {
  // 0 stands for no time and gives an empty text.
  if (ms == 0) return {};
  const WallTime w = WallTimeFromMs(ms);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", w.year, w.month, w.day, w.hour, w.minute,
                w.second, w.msec);
  return buffer;
}
