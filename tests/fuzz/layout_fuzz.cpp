// Arbitrary bytes as a grid layout file, read into the parameter grid as "Kinézet
// betöltése..." reads it. Whatever the file says, the columns keep one place each, no
// width is negative and no row is lost; and the layout the grid then writes reads back
// into the same columns and the same row order.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTable.h"
#include "files/GridLayout.h"
#include "params/ByteText.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "params/uDM.h"
#include "platform/IniFile.h"

namespace {

// Rows whose cells sort differently by every column, ties included.
struct Table : fuzz::GridTable {
  Table()
      : GridTable([](TParamGrid& grid) {
          const int cims[] = {7, 0, 3, 3, 12, 1};
          const char* leirasok[] = {"b", "C", "a", "a", "", "z"};
          for (int k = 0; k < 6; ++k) {
            const int i = grid.AddRow();
            grid.SetCellInt(colParam_ID, i, k + 1);
            grid.SetCellInt(colCim, i, cims[k]);
            grid.SetCellInt(colMeret, i, 1 + k % 3);
            grid.SetCell(colTipus, i, k % 2 ? "byte" : "string");
            grid.SetCell(colLeiras, i, leirasok[k]);
            grid.SetCell(colUgyfeljogosultsag, i, k % 2 ? TParamGrid::kTrue : TParamGrid::kFalse);
          }
        }) {}
};

struct State {
  std::vector<int> positions, widths;
  std::vector<bool> visible, ascending;
  int sortColumn = -1;
  std::vector<std::string> ids;  // rows in display order
  bool operator==(const State&) const = default;
};

State Take(const TParamGrid& grid) {
  State s;
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    s.positions.push_back(grid.Column(c).Position);
    s.widths.push_back(grid.Column(c).Width);
    s.visible.push_back(grid.Column(c).Visible);
    s.ascending.push_back(grid.Column(c).SortAscending);
  }
  s.sortColumn = grid.SortColumn();
  for (int r = 0; r < grid.RowCount(); ++r) s.ids.push_back(grid.Cell(colParam_ID, r));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path in = fuzz::ScratchFile("layout.INI", fuzz::Input(data, size));
  Table first;
  const State before = Take(first.model.ParamGrid);
  {
    IniFile ini(in);
    ReadGridLayout(first.model.ParamGrid, ini);
  }
  const State read = Take(first.model.ParamGrid);

  std::vector<bool> placed(read.positions.size());
  for (int p : read.positions) {
    FUZZ_CHECK(p >= 0 && p < static_cast<int>(placed.size()) && !placed[p]);
    placed[p] = true;
  }
  for (int w : read.widths) FUZZ_CHECK(w >= 0);
  std::vector<std::string> idsBefore = before.ids, idsAfter = read.ids;
  std::sort(idsBefore.begin(), idsBefore.end());
  std::sort(idsAfter.begin(), idsAfter.end());
  FUZZ_CHECK(idsBefore == idsAfter);

  const std::filesystem::path out = fuzz::ScratchDir() / "written.INI";
  std::error_code ec;
  std::filesystem::remove(out, ec);
  {
    IniFile ini(out);
    FUZZ_CHECK(WriteGridLayout(first.model.ParamGrid, ini));
  }
  Table second;
  {
    IniFile ini(out);
    ReadGridLayout(second.model.ParamGrid, ini);
  }
  FUZZ_CHECK(Take(second.model.ParamGrid) == read);
  return 0;
}
