#pragma once

#include <string>
#include <string_view>

#include "platform/Dialogs.h"

// File dialog filters match names without regard to letter case, as on the system the
// files come from: the value files are saved as ".INI", and "*.ini" must list them.

// Whether the file name (without its folder) matches one of the entry's patterns; "*" stands
// for any run of characters, "?" for one, and "*.*" for every name. ASCII letters match in
// either case.
bool FilterMatches(const TFileFilter& filter, std::string_view fileName);

// The pattern as a case-free wildcard for dialogs that compare case ("*.ini" gives
// "*.[iI][nN][iI]").
std::string CaseFreePattern(std::string_view pattern);
