#pragma once
// Puts the values a device is to hold into its grid, before the grid is compared with what
// the device holds.

#include <set>
#include <string>
#include <utility>

#include "files/ValueCompare.h"
#include "fleet/FleetTypes.h"

class TParamModel;
class TParamGrid;
struct TEepromImage;

// Checks a change against the table before any device is touched: every `Cim=value` names
// a parameter and its value fits the parameter's type and size; an image is at most 4097
// bytes. False with the reason (UTF-8) in `error`.
bool CheckChange(const TFleetChange& change, const TParamGrid& grid, std::string& error);

// The grid's current values become what the device is to hold:
// - a value file is loaded as "Betöltés INI-ből" loads it (the byte at address 0 from the
//   device's address when ADDRESS_NOT_EDITABLE is on);
// - an image goes into the grid as a dump does;
// - `Cim=value` pairs change only the named parameters of what the device holds now
//   (`device`), so the other parameters compare as they are.
// False with the reason (UTF-8) when the change cannot be applied (messages about it have
// gone through the model's messages).
bool ApplyChange(const TFleetChange& change, TParamModel& model, const TEepromImage& device, const std::string& addressText,
                 const TProgramSettings& settings, std::string& error);

// The parameter a row is, as the fleet's records match it: its address and size.
using TParamKey = std::pair<int64_t, int64_t>;

// What the writes are given, from the grid (the change applied) compared with the device.
struct TRowsToWrite {
  // For the selective write: with "only what differs", the rows that differ (and those the
  // device side could not tell, beyond what the read covered); otherwise every row of the
  // change, the equal ones included with This == Other.
  TValueComparison Rows;
  // The rows given although they hold what the device holds: written, but not changed.
  std::set<TParamKey> Equal;
};
// The rows of the change are every row for a value file or an image (the grid as loaded is
// what the device is to hold), and only the named ones for `Cim=value` pairs: the others
// hold what was read from the device, and beyond the read they hold nothing of it.
TRowsToWrite RowsToWrite(const TFleetChange& change, const TParamGrid& grid, const TValueComparison& compared,
                         bool onlyDifferent);
