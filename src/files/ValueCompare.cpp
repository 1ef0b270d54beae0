/*
 * Builds comparison sides as functions from a grid row to that row's bytes, and compares two sides
 * row by row. Each side first checks that the row's address and size fit the image, then yields
 * the row's first Meret bytes. A snapshot stores a side's results under a key of record, address
 * and size. The comparison indexes its differences by the same key, so later lookups still work
 * after rows are reordered.
 */
#include "files/ValueCompare.h"

#include <algorithm>
#include <memory>

#include "files/ValueFile.h"
#include "params/ByteText.h"
#include "params/ParamGrid.h"

namespace {

// Column indexes are looked up by name each time this is built. A missing column gives a negative
// index, which CellOrEmpty and IntOrZero read as empty text or 0.
struct TCompareColumns {
  int id, cim, meret, leiras, tipus, aktualis, alapertek;
  explicit TCompareColumns(const TParamGrid& g)
      : id(g.ColumnIndex("Param_ID")),
        cim(g.ColumnIndex("Cim")),
        meret(g.ColumnIndex("Meret")),
        leiras(g.ColumnIndex("Leiras")),
        tipus(g.ColumnIndex("Tipus")),
        aktualis(g.ColumnIndex("Aktualis_ertek")),
        alapertek(g.ColumnIndex("Alapertek")) {}
};

const std::string& CellOrEmpty(const TParamGrid& g, int col, int row) {
  // A function-level static lets a reference be returned for a missing column.
  static const std::string empty;
  return col < 0 ? empty : g.Cell(col, row);
}

int64_t IntOrZero(const TParamGrid& g, int col, int row) { return col < 0 ? 0 : g.CellInt(col, row); }

// The bytes a value puts into the image: its first n, padded with zero bytes.
std::string ImageBytes(std::string_view value, int64_t n) {
  // For value "AB" and n 4 this gives "AB\0\0"; a longer value is cut to n bytes.
  std::string v(value.substr(0, static_cast<size_t>(n)));
  v.resize(static_cast<size_t>(n), '\0');
  return v;
}

// A side that holds the text of one of the row's cells.
TValueSide CellSide(const char* column) {
  return [column](const TParamGrid& g, int row) {
    // Columns are found again on every call, so the side follows the grid as it is when called.
    const TCompareColumns c(g);
    const int64_t cim = IntOrZero(g, c.cim, row), meret = IntOrZero(g, c.meret, row);
    if (CheckImageFit(cim, meret) != TImageFit::Fits) return TSideValue::Unknown(TNotCompared::ncOutsideImage);
    return TSideValue::Of(ImageBytes(CellOrEmpty(g, g.ColumnIndex(column), row), std::max<int64_t>(meret, 0)));
  };
}

std::string RowKey(const std::string& id, int64_t cim, int64_t meret) {
  // Parts are joined by the byte 0x1F, so id "A1" at address 16 with size 2 gives "A1", 0x1F,
  // "16", 0x1F, "2". Rows with equal parts share one key, and emplace keeps the first of them.
  return id + '\x1F' + std::to_string(cim) + '\x1F' + std::to_string(meret);
}

}  // namespace

TValueSide GridSide() { return CellSide("Aktualis_ertek"); }

TValueSide DefaultsSide() { return CellSide("Alapertek"); }

TValueSide ImageSide(const TEepromImage& image, int64_t coveredEnd) {
  // The image is copied into shared storage, so the side outlives the caller's image and all
  // copies of the side share one copy.
  auto copy = std::make_shared<const TEepromImage>(image);
  return [copy, coveredEnd](const TParamGrid& g, int row) {
    const TCompareColumns c(g);
    const int64_t cim = IntOrZero(g, c.cim, row), meret = IntOrZero(g, c.meret, row);
    if (CheckImageFit(cim, meret) != TImageFit::Fits) return TSideValue::Unknown(TNotCompared::ncOutsideImage);
    const int64_t n = std::max<int64_t>(meret, 0);
    // Bytes past coveredEnd were not fetched. With coveredEnd 100, a row at 98 with size 4 ends at
    // 102 and is not compared.
    if (cim + n > coveredEnd) return TSideValue::Unknown(TNotCompared::ncNotCovered);
    return TSideValue::Of(copy->Read(cim, n));
  };
}

TValueSide ValueFileSide(std::vector<std::optional<std::string>> values) {
  auto shared = std::make_shared<const std::vector<std::optional<std::string>>>(std::move(values));
  return [shared](const TParamGrid& g, int row) {
    const TCompareColumns c(g);
    const int64_t cim = IntOrZero(g, c.cim, row), meret = IntOrZero(g, c.meret, row);
    if (CheckImageFit(cim, meret) != TImageFit::Fits) return TSideValue::Unknown(TNotCompared::ncOutsideImage);
    // A row beyond the loaded list, or one whose type had no file form, is silent and so counts as
    // agreeing.
    if (row < 0 || static_cast<size_t>(row) >= shared->size() || !(*shared)[row]) return TSideValue::Silent();
    return TSideValue::Of(ImageBytes(*(*shared)[row], std::max<int64_t>(meret, 0)));
  };
}

TValueSide SnapshotSide(const TParamGrid& grid, const TValueSide& side) {
  // Every row's value is worked out now, while the wrapped side still matches the current row
  // order.
  auto values = std::make_shared<std::unordered_map<std::string, TSideValue>>();
  const TCompareColumns c(grid);
  for (int r = 0; r < grid.RowCount(); ++r)
    values->emplace(RowKey(CellOrEmpty(grid, c.id, r), IntOrZero(grid, c.cim, r), IntOrZero(grid, c.meret, r)),
                    side(grid, r));
  return [values](const TParamGrid& g, int row) {
    const TCompareColumns k(g);
    const auto it =
        values->find(RowKey(CellOrEmpty(g, k.id, row), IntOrZero(g, k.cim, row), IntOrZero(g, k.meret, row)));
    return it == values->end() ? TSideValue::Silent() : it->second;
  };
}

std::string ReadableValue(std::string_view bytes, int64_t meret, std::string_view tipus) {
  // The value file's form is used when the type has one; otherwise the byte column is used, with
  // its length held to 0..kMaxByteText.
  if (auto text = ValueFileText(bytes, meret, tipus)) return *text;
  return FormatBytesColumn(bytes, static_cast<int>(std::clamp<int64_t>(meret, 0, kMaxByteText)));
}

const TValueDifference* TValueComparison::DifferenceOf(const TParamGrid& grid, int row) const {
  // An empty index means there were no differences, so no key is built.
  if (row < 0 || row >= grid.RowCount() || index_.empty()) return nullptr;
  const TCompareColumns c(grid);
  const auto it =
      index_.find(RowKey(CellOrEmpty(grid, c.id, row), IntOrZero(grid, c.cim, row), IntOrZero(grid, c.meret, row)));
  return it == index_.end() ? nullptr : &Different[it->second];
}

TValueComparison CompareValues(const TParamGrid& grid, const TValueSide& thisSide, const TValueSide& otherSide) {
  TValueComparison result;
  const TCompareColumns c(grid);
  for (int r = 0; r < grid.RowCount(); ++r) {
    const TSideValue a = thisSide(grid, r);
    const TSideValue b = otherSide(grid, r);
    const std::string& id = CellOrEmpty(grid, c.id, r);
    const int64_t cim = IntOrZero(grid, c.cim, r), meret = IntOrZero(grid, c.meret, r);
    // An unknown side wins over a silent one. When both sides are unknown, this side's reason is
    // kept.
    if (a.Kind == TSideValue::TKind::skUnknown || b.Kind == TSideValue::TKind::skUnknown) {
      const TNotCompared why = a.Kind == TSideValue::TKind::skUnknown ? a.Reason : b.Reason;
      result.NotCompared.push_back({r, id, cim, meret, CellOrEmpty(grid, c.leiras, r), why});
      continue;
    }
    // Silent rows are neither counted in Compared nor listed anywhere.
    if (a.Kind == TSideValue::TKind::skSilent || b.Kind == TSideValue::TKind::skSilent) continue;
    ++result.Compared;
    if (a.Bytes == b.Bytes) continue;
    TValueDifference d;
    d.Row = r;
    d.ParamId = id;
    d.Cim = cim;
    d.Meret = meret;
    d.Leiras = CellOrEmpty(grid, c.leiras, r);
    d.Tipus = CellOrEmpty(grid, c.tipus, r);
    d.This = a.Bytes;
    d.Other = b.Bytes;
    d.ThisText = ReadableValue(d.This, meret, d.Tipus);
    d.OtherText = ReadableValue(d.Other, meret, d.Tipus);
    if (d.ThisText == d.OtherText) {
      // Both texts switch to the byte form together, so the two stay in the same form.
      const int n = static_cast<int>(std::clamp<int64_t>(meret, 0, kMaxByteText));
      d.ThisText = FormatBytesColumn(d.This, n);
      d.OtherText = FormatBytesColumn(d.Other, n);
    }
    // The position is taken before the push, so it names the element pushed next.
    result.index_.emplace(RowKey(id, cim, meret), result.Different.size());
    result.Different.push_back(std::move(d));
  }
  return result;
}
