/*
 * Converts between a grid cell's stored bytes and the text shown or typed. EditedCellText gives
 * the readable form for the three definition value columns, and the StringValueText form for the
 * current value of string rows. It returns the stored text for every other cell. ShownCellText
 * adds the control-byte marks on top of that. StoreEditedCell goes the other way, parsing typed
 * text for the readable columns by the row's size and type, which are read from the row on each
 * call.
 */
#include "params/ShownCell.h"

#include <algorithm>

#include "log/logUnit.h"
#include "params/ByteText.h"
#include "params/ParamGrid.h"

namespace {

struct TRowType {
  int Meret = 0;
  std::string Tipus;
};

TRowType RowType(const TParamGrid& grid, int row) {
  TRowType t;
  const int meret = grid.ColumnIndex("Meret");
  const int tipus = grid.ColumnIndex("Tipus");
  // Meret is clamped to -1 .. 2^20 before the int cast, so a huge or very negative cell cannot
  // wrap.
  if (meret >= 0) t.Meret = static_cast<int>(std::clamp<int64_t>(grid.CellInt(meret, row), -1, 1 << 20));
  if (tipus >= 0) t.Tipus = grid.Cell(tipus, row);
  return t;
}

bool IsStringRow(const TParamGrid& grid, int row) {
  return ParamTypeOf(RowType(grid, row).Tipus) == TParamType::String;
}

}  // namespace

bool IsReadableValueColumn(const TParamGrid& grid, int col) {
  const std::string& name = grid.Column(col).Name;
  return name == "Minimum" || name == "Maximum" || name == "Alapertek";
}

std::string EditedCellText(const TParamGrid& grid, int col, int row) {
  const std::string& cell = grid.Cell(col, row);
  // A value never set has no bytes to read; it stays empty rather than reading as zeros.
  if (IsReadableValueColumn(grid, col) && !cell.empty()) {
    const TRowType t = RowType(grid, row);
    const std::string readable = FormatValueColumn(cell, t.Meret, t.Tipus);
    // String rows pass their readable text through StringValueText as well, the same way the
    // current value is handled below.
    return ParamTypeOf(t.Tipus) == TParamType::String ? StringValueText(readable) : readable;
  }
  if (grid.Column(col).Name == "Beallitott_ertek" && IsStringRow(grid, row)) return StringValueText(cell);
  return cell;
}

std::string ShownCellText(const TParamGrid& grid, int col, int row) {
  return VisibleControlBytes(EditedCellText(grid, col, row));
}

bool StoreEditedCell(TParamGrid& grid, int col, int row, const std::string& text, std::string& error) {
  if (!IsReadableValueColumn(grid, col)) {
    grid.SetCell(col, row, text);
    return true;
  }
  // When the text equals the editor's starting text, the cell is not parsed or written, so an
  // untouched edit keeps the exact stored bytes.
  if (text == EditedCellText(grid, col, row)) return true;
  const TRowType t = RowType(grid, row);
  std::string bytes;
  // The current bytes go to ParseValueColumn with the text. On false the cell is not written and
  // the caller gets the error text.
  if (!ParseValueColumn(text, t.Meret, t.Tipus, grid.Cell(col, row), bytes, error)) return false;
  grid.SetCell(col, row, std::move(bytes));
  return true;
}

std::string VisibleControlBytes(const std::string& text) {
  // A text with no such bytes is returned as it is, skipping the byte-by-byte rebuild.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
  });
  if (plain) return text;
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
      out += PrintableText(std::string_view(&c, 1), true);
    else
      out.push_back(c);
  }
  return out;
}
