#pragma once
// The parameter grid's values compared with another source of values: an image (a dump, or
// what a whole read of a device got), a value file, or the defaults. Comparing changes
// nothing. Two values are the same when the bytes that would reach the image are: a row's
// first Meret bytes, short values padded with zero bytes, as GridToImage puts them there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "params/EepromImage.h"

class TParamGrid;

// Why a row was not compared.
enum class TNotCompared {
  ncOutsideImage,  // the row does not fit the image (size above 255, bytes beyond 4096)
  ncNotCovered,    // one side holds no bytes there (beyond what a whole read fetched)
};

// What one side holds for a row: its bytes, nothing to say (a value file has no form for
// the row's type, so loading it leaves the row alone: no difference), or a reason why it
// cannot tell.
struct TSideValue {
  enum class TKind { skBytes, skSilent, skUnknown };
  TKind Kind = TKind::skSilent;
  std::string Bytes;
  TNotCompared Reason = TNotCompared::ncNotCovered;

  static TSideValue Of(std::string bytes) { return {TKind::skBytes, std::move(bytes), {}}; }
  static TSideValue Silent() { return {}; }
  static TSideValue Unknown(TNotCompared why) { return {TKind::skUnknown, {}, why}; }
};

// One side of a comparison: the value it holds for a grid row.
using TValueSide = std::function<TSideValue(const TParamGrid& grid, int row)>;

// The row's current value (`Aktualis_ertek`).
TValueSide GridSide();
// The row's default value (`Alapertek`).
TValueSide DefaultsSide();
// The image's bytes at the row's address; only [0, coveredEnd) hold known bytes. The image
// is copied.
TValueSide ImageSide(const TEepromImage& image, int64_t coveredEnd = TEepromImage::kSize);
// What ReadValueFile gave for the grid as it was then (one entry per row, in that order).
TValueSide ValueFileSide(std::vector<std::optional<std::string>> values);
// What `side` holds for the grid's rows as they are now, found again later by each row's
// key (record, address and size), so that a side tied to the row order (a value file's)
// can be compared again after the rows were sorted or moved. A row it did not see (added
// since, or its address or size changed) is silent.
TValueSide SnapshotSide(const TParamGrid& grid, const TValueSide& side);

// A row whose two values differ. Texts are code page 1250.
struct TValueDifference {
  int Row = -1;  // the grid row when compared
  std::string ParamId;
  int64_t Cim = 0;
  int64_t Meret = 0;
  std::string Leiras;
  std::string Tipus;
  std::string This, Other;          // the compared bytes, Meret of each
  std::string ThisText, OtherText;  // readable forms (ReadableValue)
};

struct TRowNotCompared {
  int Row = -1;
  std::string ParamId;
  int64_t Cim = 0;
  int64_t Meret = 0;
  std::string Leiras;
  TNotCompared Reason = TNotCompared::ncNotCovered;
};

class TValueComparison {
 public:
  int Compared = 0;                        // rows whose values were compared
  std::vector<TValueDifference> Different;  // in the grid's row order when compared
  std::vector<TRowNotCompared> NotCompared;

  // The difference of a grid row as the grid is now: rows are found by their key (record,
  // address and size), so sorting or moving rows after the comparison does not matter.
  // nullptr when the row did not differ.
  const TValueDifference* DifferenceOf(const TParamGrid& grid, int row) const;

 private:
  friend TValueComparison CompareValues(const TParamGrid&, const TValueSide&, const TValueSide&);
  std::unordered_map<std::string, size_t> index_;
};

// Compares the two sides row by row in the grid's current order. A row is compared only
// when both sides hold bytes for it; a silent side counts as agreeing.
TValueComparison CompareValues(const TParamGrid& grid, const TValueSide& thisSide, const TValueSide& otherSide);

// A value in readable form: as a value file writes it for the row's type (a number, the
// text up to its first zero byte, "001 020 255 ", bits "10100000"), and for a type without
// a file form its bytes as "%.3d ". A comparison gives both sides the bytes form when their
// readable forms alone would look the same (a text differing after its zero byte).
std::string ReadableValue(std::string_view bytes, int64_t meret, std::string_view tipus);
