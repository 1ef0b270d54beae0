#pragma once

#include <string_view>

#include "protocol/ZEBProtocol.h"

// The frame modes by the names the tools take on their command lines: "zeb", "zebw",
// "both-zeb" (decode both, encode ZEB) and "both-zebw" (decode both, encode ZEBW).
inline constexpr const char* kZEBModeNames = "zeb, zebw, both-zeb or both-zebw";

// False, leaving mode alone, for any other text.
bool ParseZEBModeName(std::string_view name, TZEBMode& mode);
