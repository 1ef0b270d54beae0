#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TParamGrid;
class TParamMessages;
struct TEepromImage;

// Parameter value files: INI files in code page 1250 with the current value of every
// parameter in the section "ÉRTÉKEK" and its description in "PARAMÉTEREK", both under the
// parameter's address written "%4.4d". Entries are matched to rows by address only.

// The name a save dialog's choice is saved under: its extension replaced by ".INI", or the
// existing file whose name differs from that only in the letter case of its extension
// (dev1.ini), so that no second file of the same name in other letters appears beside it.
std::filesystem::path WithIniExtension(const std::filesystem::path& chosen);

// Writes every row's value and description in the grid's order. Keys already in the file
// are overwritten and everything else in it stays. The file is replaced in one step, so a
// failure (shown through `messages`) leaves it as it was. Returns whether it was written.
bool SaveValueFile(const TParamGrid& grid, const std::filesystem::path& path, TParamMessages& messages);

// A value's text in "ÉRTÉKEK" for the row's size and type; none for a type without a file
// form.
std::optional<std::string> ValueFileText(std::string_view value, int64_t meret, std::string_view tipus);

struct TValueLoadOptions {
  // "A gépcím sora nem szerkeszthető": the byte at address 0 takes the device address box's
  // number (1 when the box holds no number) instead of the file's value.
  bool AddressNotEditable = false;
  std::string AddressText;
};

enum class TValueLoadResult {
  Loaded,        // every row's value loaded and the image converted
  ImageRefused,  // values loaded into the grid, but the image conversion refused the table
  FileRefused,   // the file could not be used; grid and image are unchanged
};

// The values loading the file would give the grid's rows, worked out without changing
// anything: one entry per row in the grid's current order, each the bytes loading would put
// into the row, or none for a row whose type has no file form (loading leaves it as it is).
// None when the file cannot be used, which has been shown through `messages` (a file without
// "ÉRTÉKEK" included).
// A value file holds a few hundred kilobytes at most; anything far beyond is not one, and
// is refused before it is read (as the CSV tables are).
inline constexpr uintmax_t kMaxValueFileBytes = 16u << 20;

std::optional<std::vector<std::optional<std::string>>> ReadValueFile(const TParamGrid& grid,
                                                                    const std::filesystem::path& path,
                                                                    TParamMessages& messages,
                                                                    const TValueLoadOptions& options = {});

// Loads a value file into the grid's current values (each write raises the row-change
// rule), then converts the grid into the image and selects the first cell. A file without
// an "ÉRTÉKEK" section is refused, because loading it would zero every value; a file whose
// section names only match when read as UTF-8 (saved again by an editor) is read as UTF-8,
// and refused when a value is not UTF-8 or holds a letter code page 1250 cannot show.
// Every failure is shown through `messages`.
TValueLoadResult LoadValueFile(TParamGrid& grid, const std::filesystem::path& path, TEepromImage& image,
                               TParamMessages& messages, const TValueLoadOptions& options = {});
