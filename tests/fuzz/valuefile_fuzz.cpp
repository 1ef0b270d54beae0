// Arbitrary bytes as a value file, loaded into a table of every type as the program loads
// it. A refused file changes nothing; a loaded one leaves every row a value of its own
// size; and what a loaded grid saves loads back to the same values, with the same file
// saved again (the first save may drop what the file form cannot carry, never more).

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTable.h"
#include "files/ValueFile.h"
#include "params/ByteText.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"

namespace {

struct Row {
  int cim;
  int meret;
  const char* tipusUtf8;
};

// Back to back from 0, every type, a string longer than a byte text, an unknown type.
const Row kRows[] = {
    {0, 1, "byte"},      {1, 2, "word"},     {3, 4, "longword"}, {7, 8, "string"},      {15, 3, "tömb"},
    {18, 2, "bitmező"}, {20, 300, "string"}, {320, 40, "bitmező"}, {360, 5, "valami más"},
};

// The model of the main window holding kRows, each current value a pattern of its own.
struct Table : fuzz::GridTable {
  Table()
      : GridTable([](TParamGrid& grid) {
          for (const Row& r : kRows) {
            const int i = grid.AddRow();
            grid.SetCellInt(colCim, i, r.cim);
            grid.SetCellInt(colMeret, i, r.meret);
            grid.SetCell(colTipus, i, Hu(r.tipusUtf8));
            grid.SetCell(colAktualis_ertek, i, std::string(static_cast<size_t>(r.meret > 255 ? 255 : r.meret), '\x5A'));
          }
        }) {}

  std::vector<std::string> Values() const {
    std::vector<std::string> v;
    for (int r = 0; r < model.ParamGrid.RowCount(); ++r) v.push_back(model.ParamGrid.Cell(colAktualis_ertek, r));
    return v;
  }
};

// Saves the table's values into a fresh file and returns its bytes; nothing when the save
// was refused, which must then leave no file behind.
std::optional<std::string> Save(Table& t, const std::string& name) {
  const std::filesystem::path path = fuzz::ScratchDir() / name;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (!SaveValueFile(t.model.ParamGrid, path, t.messages)) {
    FUZZ_CHECK(!std::filesystem::exists(path, ec));
    return std::nullopt;
  }
  return ReadFileBytes(path);
}

// A line of a value file cannot carry a line break, so a string holding one (a lone CR in
// a loaded line, or bytes read from a device) cannot be saved; the save is refused whole.
bool StringWithLineBreak(const Table& t) {
  for (size_t r = 0; r < std::size(kRows); ++r) {
    if (std::string_view(kRows[r].tipusUtf8) != "string") continue;
    const std::string& v = t.model.ParamGrid.Cell(colAktualis_ertek, static_cast<int>(r));
    if (v.substr(0, v.find('\0')).find_first_of("\r\n") != std::string::npos) return true;
  }
  return false;
}

TValueLoadResult Load(Table& t, const std::string& name, std::string_view bytes, const TValueLoadOptions& options) {
  const std::filesystem::path path = fuzz::ScratchFile(name, bytes);
  return LoadValueFile(t.model.ParamGrid, path, t.model.Image, t.messages, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::Input(data, size);
  // The first byte chooses the address option; the rest is the file.
  TValueLoadOptions options;
  if (!input.empty()) {
    options.AddressNotEditable = input.front() & 1;
    options.AddressText = std::to_string(static_cast<unsigned char>(input.front()) >> 1);
    input.remove_prefix(1);
  }

  Table first;
  const std::vector<std::string> before = first.Values();
  const std::string imageBefore = first.model.Image.Read(0, TEepromImage::kSize);
  const TValueLoadResult result = Load(first, "in.INI", input, options);
  if (result == TValueLoadResult::FileRefused) {
    FUZZ_CHECK(first.Values() == before);
    FUZZ_CHECK(first.model.Image.Read(0, TEepromImage::kSize) == imageBefore);
    return 0;
  }
  // Rows of the six types hold at least their size in bytes (a byte text at most 255); only
  // a string may hold more, as the file had it (the image takes its first bytes). The row of
  // an unknown type keeps its value.
  for (size_t r = 0; r < std::size(kRows); ++r) {
    const size_t value = first.model.ParamGrid.Cell(colAktualis_ertek, static_cast<int>(r)).size();
    const size_t bytes = static_cast<size_t>(std::min(kRows[r].meret, 255));
    FUZZ_CHECK(std::string_view(kRows[r].tipusUtf8) == "string" ? value >= bytes && value <= 255 : value == bytes);
  }
  FUZZ_CHECK(first.model.ParamGrid.Cell(colAktualis_ertek, static_cast<int>(std::size(kRows)) - 1) == before.back());

  // Saving and loading settle after one round.
  const std::optional<std::string> saved = Save(first, "first.INI");
  FUZZ_CHECK(saved.has_value() != StringWithLineBreak(first));
  if (!saved) return 0;
  Table second;
  FUZZ_CHECK(Load(second, "second.INI", *saved, options) == result);
  const std::optional<std::string> savedAgain = Save(second, "again.INI");
  FUZZ_CHECK(savedAgain.has_value());
  Table third;
  FUZZ_CHECK(Load(third, "third.INI", *savedAgain, options) == result);
  FUZZ_CHECK(third.Values() == second.Values());
  FUZZ_CHECK(Save(third, "last.INI") == savedAgain);
  return 0;
}
