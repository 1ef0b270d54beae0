#pragma once

#include <filesystem>

// The file a save meant for `target` writes: `target` itself when it exists; otherwise an
// existing file in the same folder whose name differs from it only in the letter case of
// its extension (`preferred` when that is one of them, else the first by name); otherwise
// `target`. A file named on a system that ignores letter case (dev1.ini) is so written
// again, instead of getting a second one (dev1.INI) beside it that the open dialog lists
// too. Any failure to look into the folder gives `target`.
std::filesystem::path ExistingExtensionCaseVariant(const std::filesystem::path& target,
                                                   const std::filesystem::path& preferred = {});
