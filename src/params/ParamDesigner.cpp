/*
 * Carries out the designer's handlers over the model's grid and database. Mode switches set
 * model_.DesignMode and column editability. Adding and deleting write through model_.DM(), then
 * reload and sort the grid by Cim. Moving reorders grid rows only, and address repair rewrites Cim
 * as a running sum of Meret. Each handler that changes the selection goes through SelectRow, which
 * also tells the window through OnShowSelection. Overlap results are cached and recomputed when
 * the grid's revision changes.
 */
#include "params/ParamDesigner.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Cp1250.h"

namespace {

using TFields = std::vector<std::pair<std::string, std::string>>;

// The first parameter of an empty table. Bitmezonevek stays unset.
TFields FirstParameterDefaults() {
  // Minimum and Maximum are one-byte strings holding the bytes 0x00 and 0xFF.
  return {
      {"Cim", "0"},
      {"Kategoria", Hu("Ismeretlen")},
      {"Leiras", Hu("Nincs leírás")},
      {"Meret", "1"},
      {"Elemmeret", "1"},
      {"Tipus", Hu("tömb")},
      {"Ugyfeljogosultsag", TParamGrid::kFalse},
      {"Minimum", std::string(1, '\0')},
      {"Maximum", std::string(1, '\xFF')},
      {"Alapertek", ""},
      {"Aktualis_ertek", ""},
  };
}

// What a new parameter takes over from its template row (everything but the address, the
// key and the bit names).
constexpr const char* kCopiedFromTemplate[] = {"Kategoria", "Leiras",  "Meret",   "Elemmeret", "Tipus",
                                               "Ugyfeljogosultsag", "Minimum", "Maximum", "Alapertek",
                                               "Aktualis_ertek"};

// The row with the greatest address; the first one found on equal addresses. -1 when empty.
int HighestAddressRow(const TParamGrid& grid) {
  // The strict > keeps the first of equal addresses.
  int best = -1;
  for (int r = 0; r < grid.RowCount(); ++r)
    if (best < 0 || grid.CellInt("Cim", r) > grid.CellInt("Cim", best)) best = r;
  return best;
}

// Cells hold any 64-bit number; sums of them stay defined (the table then refuses them).
int64_t AddAddresses(int64_t a, int64_t b) {
  int64_t sum = 0;
  // The sum saturates: adding 1 to the int64 maximum stays at the maximum.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

}  // namespace

std::vector<bool> OverlappingRows(const TParamGrid& grid) {
  const int n = grid.RowCount();
  std::vector<bool> overlaps(n, false);
  const int cim = grid.ColumnIndex("Cim");
  const int meret = grid.ColumnIndex("Meret");
  // Without either column, no row counts as overlapping.
  if (cim < 0 || meret < 0) return overlaps;
  struct TRange {
    int64_t begin, end;
    int row;
  };
  std::vector<TRange> ranges;
  ranges.reserve(n);
  for (int r = 0; r < n; ++r) {
    const int64_t size = grid.CellInt(meret, r);
    // Rows with a size of 0 or less hold no byte and are left out.
    if (size <= 0) continue;
    const int64_t begin = grid.CellInt(cim, r);
    ranges.push_back({begin, AddAddresses(begin, size), r});
  }
  std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.begin < b.begin; });
  // A range overlaps an earlier one when it starts before the furthest end so far, and a
  // later one when the next range starts before its own end.
  int64_t furthestEnd = std::numeric_limits<int64_t>::min();
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Both tests are needed. For [0,10), [2,3), [5,6), the furthest end 10 marks [5,6), and the
    // next-start test marks [0,10).
    if (ranges[i].begin < furthestEnd) overlaps[ranges[i].row] = true;
    if (i + 1 < ranges.size() && ranges[i + 1].begin < ranges[i].end) overlaps[ranges[i].row] = true;
    furthestEnd = std::max(furthestEnd, ranges[i].end);
  }
  return overlaps;
}

TParamDesigner::TParamDesigner(TParamModel& model, TDialogs& dialogs) : model_(model), dialogs_(dialogs) {}

void TParamDesigner::EnterDesignMode() {
  model_.DesignMode = true;
  if (OnEnterDesignMode) OnEnterDesignMode();
}

void TParamDesigner::EnterUseMode() {
  model_.DesignMode = false;
  if (OnEnterUseMode) OnEnterUseMode();
  // The use-mode hook runs first, then cell editing is switched off.
  ClearCellEditing();
}

void TParamDesigner::menuEditableClick(bool checked) {
  if (checked)
    EnterDesignMode();
  else
    EnterUseMode();
  // Cell editing is cleared in both directions, so design mode also starts with it off.
  ClearCellEditing();
}

void TParamDesigner::PModositasokMenteseClick() { EnterUseMode(); }

void TParamDesigner::ClearCellEditing() {
  // The check box is unticked first, then every column is made non-editable.
  if (OnCellEditingBox) OnCellEditingBox(false);
  chbCellEditingClick(false);
}

void TParamDesigner::chbCellEditingClick(bool ticked) {
  TParamGrid& grid = model_.ParamGrid;
  for (int c = 0; c < grid.ColumnCount(); ++c) grid.SetColumnEditable(c, ticked);
}

void TParamDesigner::buttShowAllClick() {
  TParamGrid& grid = model_.ParamGrid;
  for (int c = 0; c < grid.ColumnCount(); ++c) grid.SetColumnVisible(c, true);
  // A grid hidden for want of a database stays hidden.
  if (!grid.Visible()) return;
  grid.SetVisible(false);
  grid.SetVisible(true);
}

bool TParamDesigner::EditCell(int col, int row, std::string text) {
  TParamGrid& grid = model_.ParamGrid;
  // Out-of-range cells and columns that do not accept in-place editing are refused with false.
  if (col < 0 || col >= grid.ColumnCount() || row < 0 || row >= grid.RowCount()) return false;
  if (!grid.Column(col).Editable) return false;
  grid.SetCell(col, row, std::move(text));
  return true;
}

void TParamDesigner::ShowError(const std::string& reason) { model_.Messages().ShowError(Hu("Hiba történt: ") + reason); }

void TParamDesigner::ReloadSorted() {
  model_.Reload();
  model_.SetupParamGridColumns();
  const int cim = model_.ParamGrid.ColumnIndex("Cim");
  // The grid is sorted ascending by Cim, and only when that column exists.
  if (cim >= 0) model_.ParamGrid.SortBy(cim, true);
}

void TParamDesigner::SelectRow(int row) {
  TParamGrid& grid = model_.ParamGrid;
  if (row < 0 || row >= grid.RowCount()) {
    // An invalid row clears the grid selection, and the hook then gets -1.
    grid.SelectCell(-1, -1);
    row = -1;
  } else {
    int col = grid.SelectedColumn();
    // Without a selected column, Beallitott_ertek is used, or column 0 when that column is
    // missing.
    if (col < 0) col = std::max(grid.ColumnIndex("Beallitott_ertek"), 0);
    grid.SelectCell(col, row);
  }
  if (OnShowSelection) OnShowSelection(row);
}

void TParamDesigner::UjParamClick() {
  TParamGrid& grid = model_.ParamGrid;
  TFields fields;
  if (grid.RowCount() == 0) {
    fields = FirstParameterDefaults();
  } else {
    const int c = HighestAddressRow(grid);
    const int selected = grid.SelectedRow();
    // A selected row above 0 is the template; otherwise, row 0 included, the highest-address row
    // is. The new Cim is the highest Cim plus the template's Meret: Cim 10 and Meret 4 give 14.
    const int d = selected > 0 && selected < grid.RowCount() ? selected : c;
    fields.emplace_back("Cim", std::to_string(AddAddresses(grid.CellInt("Cim", c), grid.CellInt("Meret", d))));
    for (const char* name : kCopiedFromTemplate) fields.emplace_back(name, grid.Cell(name, d));
  }
  // A failed append shows the error, and the grid is not reloaded.
  if (!model_.DM().Append(fields)) {
    ShowError(model_.DM().LastError());
    return;
  }
  ReloadSorted();
  // The highest-address row is the new parameter when its address is above all the others.
  SelectRow(HighestAddressRow(grid));
}

void TParamDesigner::ParamTorleseClick() {
  TParamGrid& grid = model_.ParamGrid;
  const int selected = grid.SelectedRow();
  // Needs a valid selection and at least two rows, so the last row cannot be deleted.
  if (selected < 0 || selected >= grid.RowCount() || grid.RowCount() < 2) return;
  if (OnShowSelection) OnShowSelection(selected);
  if (dialogs_.Question(TMessageKind::mkConfirmation, Hu(kDeleteQuestionUtf8), TQuestionButtons::qbYesNo) !=
      TAnswer::ansYes)
    return;

  TfDM& dm = model_.DM();
  int64_t id = 0;
  // When Param_ID does not parse, no record is deleted, but the grid still reloads.
  if (ParseCellInt(grid.Cell("Param_ID", selected), id)) {
    if (dm.Locate(id)) {
      if (!dm.DeleteCurrent()) return ShowError(dm.LastError());
    } else if (!dm.LastError().empty()) {
      return ShowError(dm.LastError());
    }
  }
  // The record that followed the deleted one in table order (or the last one) decides the
  // selection afterwards.
  int64_t following = 0;
  const bool hasFollowing = dm.Refresh() && dm.CurrentParamID(following);
  ReloadSorted();
  int i = grid.RowCount();
  if (hasFollowing) {
    for (int r = 0; r < grid.RowCount(); ++r) {
      int64_t rowId = 0;
      if (ParseCellInt(grid.Cell("Param_ID", r), rowId) && rowId == following) {
        i = r;
        break;
      }
    }
  }
  // The row before the following record is selected: if that record is at row 3, row 2 is
  // selected. Without one, i is the row count, so the last row is selected.
  SelectRow(i - 1);
}

void TParamDesigner::PFelClick() {
  TParamGrid& grid = model_.ParamGrid;
  const int selected = grid.SelectedRow();
  // Only the grid order changes; Cim stays as it is.
  if (selected < 1 || selected >= grid.RowCount()) return;
  grid.MoveRow(selected, selected - 1);
  SelectRow(selected - 1);
}

void TParamDesigner::PLeClick() {
  TParamGrid& grid = model_.ParamGrid;
  const int selected = grid.SelectedRow();
  if (selected < 0 || selected >= grid.RowCount() - 1) return;
  grid.MoveRow(selected, selected + 1);
  SelectRow(selected + 1);
}

void TParamDesigner::CimekJavitasaClick() {
  TParamGrid& grid = model_.ParamGrid;
  const int cim = grid.ColumnIndex("Cim");
  const int meret = grid.ColumnIndex("Meret");
  if (cim < 0 || meret < 0) return;
  // One message, not one per row, when the file takes none of them.
  const TParamModel::TSaveScope scope(model_);
  int64_t address = 0;
  // Addresses are the running sum of Meret from 0: sizes 4, 2 and 8 give Cim 0, 4 and 6.
  for (int r = 0; r < grid.RowCount(); ++r) {
    grid.SetCellInt(cim, r, address);
    address = AddAddresses(address, grid.CellInt(meret, r));
  }
}

bool TParamDesigner::AddressOverlaps(int row) const {
  const TParamGrid& grid = model_.ParamGrid;
  // The cache is mutable so this const query can refresh it whenever the grid's revision differs
  // from the stored one.
  if (!overlapsKnown_ || overlapsRevision_ != grid.Revision()) {
    overlaps_ = OverlappingRows(grid);
    overlapsRevision_ = grid.Revision();
    overlapsKnown_ = true;
  }
  // Rows outside the grid count as not overlapping.
  return row >= 0 && row < static_cast<int>(overlaps_.size()) && overlaps_[row];
}
