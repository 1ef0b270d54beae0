/*
 * Validates a fleet change against the parameter table, applies it to the grid, and picks the rows
 * the writes are given. CheckChange runs before any device is touched, and ApplyChange runs for
 * each device. Both go through SetBytes, so a `Cim=value` pair that passes the check is parsed the
 * same way when it is applied. After the grid has been compared with the device, RowsToWrite
 * narrows that comparison to the rows the change decides. For a full write it also adds the rows
 * that already hold the device's value.
 */
#include "fleet/FleetChange.h"

#include <map>
#include <optional>
#include <set>

#include "files/ValueArgument.h"
#include "files/ValueFile.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"

namespace {

// Linear scan that returns the first row whose address equals `cim`, or -1 when no row has it.
// With duplicate addresses, only the first row is ever found.
int RowOfCim(const TParamGrid& grid, int64_t cim) {
  for (int r = 0; r < grid.RowCount(); ++r)
    if (grid.CellInt(colCim, r) == cim) return r;
  return -1;
}

// On success, `row` and `bytes` hold the parsed value. Success is judged by `error` being empty,
// not by the returned fault kind. A form fault is prefixed without a colon, so the parser's text
// continues the sentence; for example, a missing address 12 gives "no parameter at address 12".
bool SetBytes(const TSetValue& set, const TParamGrid& grid, int& row, std::string& bytes, std::string& error) {
  row = RowOfCim(grid, set.Cim);
  if (row < 0) return error = "no parameter at address " + std::to_string(set.Cim), false;
  const int size = static_cast<int>(grid.CellInt(colMeret, row));
  if (ParseValueArgument(set.Text, grid.Cell(colTipus, row), size, bytes, error) == TValueArgumentFault::Form)
    error = "the parameter at " + std::to_string(set.Cim) + " " + error;
  else if (!error.empty())
    error = "the parameter at " + std::to_string(set.Cim) + ": " + error;
  return error.empty();
}

}  // namespace

// Only an oversized image and `Cim=value` pairs are checked here. A value file is first read in
// ApplyChange, and a refusal there surfaces only at that point. The parsed bytes are thrown away,
// because this is validation only.
bool CheckChange(const TFleetChange& change, const TParamGrid& grid, std::string& error) {
  error.clear();
  if (change.Kind == TChangeKind::ckImage && change.Image.size() > TEepromImage::kSize)
    return error = "the image holds more than " + std::to_string(TEepromImage::kSize) + " bytes", false;
  if (change.Kind != TChangeKind::ckSet) return true;
  if (change.Sets.empty()) return error = "no parameter to set", false;
  for (const TSetValue& set : change.Sets) {
    int row = -1;
    std::string bytes;
    if (!SetBytes(set, grid, row, bytes, error)) return false;
  }
  return true;
}

bool ApplyChange(const TFleetChange& change, TParamModel& model, const TEepromImage& device,
                 const std::string& addressText, const TProgramSettings& settings, std::string& error) {
  error.clear();
  switch (change.Kind) {
    case TChangeKind::ckValues: {
      TValueLoadOptions load;
      load.AddressNotEditable = settings.AddressNotEditable;
      load.AddressText = addressText;
      // Only a refused file is an error. ImageRefused still counts as applied, because the file's
      // values are already in the grid.
      if (LoadValueFile(model.ParamGrid, change.ValuesPath, model.Image, model.Messages(), load) ==
          TValueLoadResult::FileRefused)
        return error = "the value file '" + change.ValuesPath + "' could not be used", false;
      return true;
    }
    case TChangeKind::ckImage:
      // The image is cleared first, so the part a shorter image does not cover starts from the
      // cleared state instead of the previous device's bytes.
      model.Image.Clear();
      model.Image.Write(0, change.Image);
      return model.ImageToGrid();
    case TChangeKind::ckSet:
      break;
  }
  // The device's own values go into the grid first, so every unnamed row compares equal. A pair
  // that fails partway leaves the earlier pairs already written into the grid.
  model.Image = device;
  if (!model.ImageToGrid()) return error = "the device's values do not fit the table", false;
  for (const TSetValue& set : change.Sets) {
    int row = -1;
    std::string bytes;
    if (!SetBytes(set, model.ParamGrid, row, bytes, error)) return false;
    model.ParamGrid.SetCell(colAktualis_ertek, row, bytes);
  }
  return true;
}

namespace {

// The rows whose value the change decides: every row (none listed) but for `Cim=value` pairs.
std::optional<std::set<int>> RowsOfChange(const TFleetChange& change, const TParamGrid& grid) {
  // No set means every row belongs to the change (value file or image). An unknown address would
  // insert -1, which matches no row.
  if (change.Kind != TChangeKind::ckSet) return std::nullopt;
  std::set<int> rows;
  for (const TSetValue& set : change.Sets) rows.insert(RowOfCim(grid, set.Cim));
  return rows;
}

}  // namespace

// Rows outside the change are dropped from both lists. Rows that differ are always kept. With
// `onlyDifferent` false, every other row of the change that has a byte value and is not listed as
// uncompared is added with This == Other and recorded in Equal by (Cim, Meret). Then the write
// sends it, while the report can tell it was unchanged.
TRowsToWrite RowsToWrite(const TFleetChange& change, const TParamGrid& grid, const TValueComparison& compared,
                         bool onlyDifferent) {
  const std::optional<std::set<int>> rowsOfChange = RowsOfChange(change, grid);
  const auto ofChange = [&rowsOfChange](int row) { return !rowsOfChange || rowsOfChange->count(row) != 0; };
  TRowsToWrite out;
  out.Rows.Compared = compared.Compared;
  std::set<int> listed;
  for (const TRowNotCompared& n : compared.NotCompared) {
    listed.insert(n.Row);
    if (ofChange(n.Row)) out.Rows.NotCompared.push_back(n);
  }
  // Keyed by row for lookup. The pointers point into `compared.Different` and are used only within
  // this call.
  std::map<int, const TValueDifference*> different;
  for (const TValueDifference& d : compared.Different) different.emplace(d.Row, &d);
  const TValueSide gridSide = GridSide();
  for (int r = 0; r < grid.RowCount(); ++r) {
    if (!ofChange(r)) continue;
    if (const auto it = different.find(r); it != different.end()) {
      out.Rows.Different.push_back(*it->second);
      continue;
    }
    if (onlyDifferent || listed.count(r)) continue;
    const TSideValue value = gridSide(grid, r);
    if (value.Kind != TSideValue::TKind::skBytes) continue;
    TValueDifference d;
    d.Row = r;
    d.ParamId = grid.Cell(colParam_ID, r);
    d.Cim = grid.CellInt(colCim, r);
    d.Meret = grid.CellInt(colMeret, r);
    d.Leiras = grid.Cell(colLeiras, r);
    d.Tipus = grid.Cell(colTipus, r);
    d.This = d.Other = value.Bytes;
    d.ThisText = d.OtherText = ReadableValue(d.This, d.Meret, d.Tipus);
    out.Equal.insert({d.Cim, d.Meret});
    out.Rows.Different.push_back(std::move(d));
  }
  return out;
}
