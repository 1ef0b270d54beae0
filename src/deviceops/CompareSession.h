#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/ValueCompare.h"
#include "params/RowFilter.h"

class TParamGrid;
class TDeviceCompare;

// What the grid's current values are compared with.
enum class TCompareWith { None, Device, ValueFile, Defaults };

// A row's place in the comparison shown.
enum class TRowMark : unsigned char { Same, Different, NotCompared };

// The comparison the main window shows, without widgets: what the grid is compared with,
// each row's mark and the other side's readable value, which rows the filters leave shown
// (the quick filter, and "Csak az eltérők"), and the status-bar text. The window shows this
// state and hands it the user's commands; the rules are tested without a window.
class TCompareSession {
 public:
  explicit TCompareSession(const TParamGrid& grid) : grid_(grid) {}

  // Shows a comparison with `other`, named in the status text by `source` (code page 1250),
  // replacing any comparison shown.
  void Show(TCompareWith with, TValueSide other, std::string source);
  // Ends the comparison shown; nothing when none is.
  void End();
  // Compares again with the grid as it is now (its cells or its order changed).
  void Refresh();

  TCompareWith With() const { return with_; }
  bool Active() const { return comparison_.has_value(); }
  const TValueComparison* Comparison() const { return comparison_ ? &*comparison_ : nullptr; }

  TRowMark Mark(int row) const;
  bool RowDiffers(int row) const { return Mark(row) == TRowMark::Different; }
  // The other side's readable value for a differing row, "nem összehasonlítható" for a row
  // that could not be compared, empty otherwise (code page 1250).
  std::string OtherText(int row) const;

  // Whether the row stays shown: the quick filter matches it and, with `onlyDifferent` while
  // a comparison is shown, it differs.
  bool RowShown(int row, bool onlyDifferent, const TRowFilter& quickFilter) const;

  // "Eltérő paraméterek: N (összehasonlítás ...)"; empty without a comparison.
  std::string StatusText() const;

 private:
  const TParamGrid& grid_;
  TCompareWith with_ = TCompareWith::None;
  TValueSide side_;
  std::string source_;
  std::optional<TValueComparison> comparison_;
  std::vector<TRowMark> marks_;
  std::vector<std::string> other_;
};

// The device as a selective write's own whole read found it, with the first `written`
// planned values patched in: what a comparison with the device goes on from after the write.
TValueSide DeviceSideAfterWrite(const TDeviceCompare& read, const std::vector<TValueDifference>& planned,
                                int written);
