#include "files/GridLayout.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "files/FileText.h"
#include "params/ParamGrid.h"
#include "params/ParamMessages.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kCommon = "Common";
constexpr const char* kSortKind = "Columns Sort Kind";
constexpr const char* kVisible = "Visible Columns";
constexpr const char* kSorted = "Sorted";
constexpr const char* kPositions = "Positions";
constexpr const char* kSizes = "Columns Sizes";
constexpr const char* kAscending = "Ascending";
constexpr const char* kDescending = "Descending";

std::string Key(int col) { return "Column" + std::to_string(col); }

}  // namespace

bool WriteGridLayout(const TParamGrid& grid, IniFile& ini) {
  const int n = grid.ColumnCount();
  if (!ini.WriteInteger(kCommon, "ColumnsCount", n)) return false;
  for (int c = 0; c < n; ++c)
    if (!ini.WriteString(kSortKind, Key(c), grid.Column(c).SortAscending ? kAscending : kDescending)) return false;
  for (int c = 0; c < n; ++c)
    if (!ini.WriteBool(kVisible, Key(c), grid.Column(c).Visible)) return false;
  for (int c = 0; c < n; ++c)
    if (!ini.WriteBool(kSorted, Key(c), grid.SortColumn() == c)) return false;
  for (int c = 0; c < n; ++c)
    if (!ini.WriteInteger(kPositions, Key(c), grid.Column(c).Position)) return false;
  for (int c = 0; c < n; ++c)
    if (!ini.WriteInteger(kSizes, Key(c), grid.Column(c).Width)) return false;
  return true;
}

bool HasGridLayout(IniFile& ini) {
  for (const char* section : {kCommon, kSortKind, kVisible, kSorted, kPositions, kSizes})
    if (ini.SectionExists(section)) return true;
  return false;
}

void ReadGridLayout(TParamGrid& grid, IniFile& ini) {
  // A file that holds other things only (a companion file with the timeouts alone) says
  // nothing of the layout; reading its missing keys as defaults would show every column.
  if (!HasGridLayout(ini)) return;
  const int n = grid.ColumnCount();
  std::vector<int> positions(n);
  int sorted = -1;
  for (int c = 0; c < n; ++c) {
    const std::string key = Key(c);
    grid.SetColumnSortAscending(c, ini.ReadString(kSortKind, key, kAscending) == kAscending);
    grid.SetColumnVisible(c, ini.ReadBool(kVisible, key, true));
    if (sorted < 0 && ini.ReadBool(kSorted, key, false)) sorted = c;
    positions[c] = ini.ReadInteger(kPositions, key, c);
    grid.SetColumnWidth(c, std::max(0, ini.ReadInteger(kSizes, key, grid.Column(c).Width)));
  }
  // Moving the columns in the order of their places puts each one where the file says,
  // whichever order the moves of the others would have pushed it into.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return positions[a] < positions[b]; });
  for (int c : order) grid.MoveColumnTo(c, positions[c]);
  if (sorted >= 0) grid.SortBy(sorted, grid.Column(sorted).SortAscending);
}

bool LoadGridLayoutFile(TParamGrid& grid, const std::filesystem::path& path, TParamMessages& messages) {
  if (!CheckReadableFile(path, messages)) return false;
  IniFile ini(path);
  ReadGridLayout(grid, ini);
  return true;
}
