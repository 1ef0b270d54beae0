#pragma once
// Puts the values a device is to hold into its grid, before the grid is compared with what
// the device holds.

#include <string>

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
