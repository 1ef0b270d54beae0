/*
 * Holds the comparison the grid shows. Show and End set what the grid is compared with, and both
 * finish in Refresh, which rebuilds the comparison and the per-row marks and other-side texts to
 * the grid's current row count. Mark, OtherText, RowShown and StatusText only read that state, so
 * Refresh must run after the grid's rows change and before they are asked. DeviceSideAfterWrite
 * rebuilds the device side after a partial write by patching the values into the read image.
 */
#include "deviceops/CompareSession.h"

#include "deviceops/DeviceCompare.h"
#include "params/ByteText.h"
#include "params/ParamGrid.h"
#include "platform/Cp1250.h"

void TCompareSession::Show(TCompareWith with, TValueSide other, std::string source) {
  with_ = with;
  side_ = std::move(other);
  source_ = std::move(source);
  Refresh();
}

void TCompareSession::End() {
  with_ = TCompareWith::None;
  side_ = nullptr;
  source_.clear();
  Refresh();
}

void TCompareSession::Refresh() {
  // Every refresh resets all rows first, so with no comparison each row reads Same with an empty
  // text.
  marks_.assign(grid_.RowCount(), TRowMark::Same);
  other_.assign(grid_.RowCount(), std::string());
  if (with_ == TCompareWith::None || !side_) {
    comparison_.reset();
    return;
  }
  comparison_ = CompareValues(grid_, GridSide(), side_);
  for (const TValueDifference& d : comparison_->Different) {
    // Rows outside the grid are skipped, so a difference for a row that is gone cannot index past
    // the vectors.
    if (d.Row < 0 || d.Row >= grid_.RowCount()) continue;
    marks_[d.Row] = TRowMark::Different;
    other_[d.Row] = d.OtherText;
  }
  // Applied after the differences, so a row listed in both lists ends up NotCompared.
  for (const TRowNotCompared& n : comparison_->NotCompared) {
    if (n.Row < 0 || n.Row >= grid_.RowCount()) continue;
    marks_[n.Row] = TRowMark::NotCompared;
    other_[n.Row] = Hu("nem összehasonlítható");
  }
}

TRowMark TCompareSession::Mark(int row) const {
  if (!comparison_ || row < 0 || row >= static_cast<int>(marks_.size())) return TRowMark::Same;
  return marks_[row];
}

std::string TCompareSession::OtherText(int row) const {
  return row >= 0 && row < static_cast<int>(other_.size()) ? other_[row] : std::string();
}

bool TCompareSession::RowShown(int row, bool onlyDifferent, const TRowFilter& quickFilter) const {
  if (row < 0 || row >= grid_.RowCount()) return false;
  // The difference filter only applies while a comparison exists; without one, every row the quick
  // filter matches is shown.
  if (onlyDifferent && comparison_ && !RowDiffers(row)) return false;
  return quickFilter.Matches(grid_, row);
}

std::string TCompareSession::StatusText() const {
  if (!comparison_) return {};
  std::string text = Hu("Eltérő paraméterek: ") + std::to_string(comparison_->Different.size()) + " (" +
                     (with_ == TCompareWith::ValueFile ? Hu("összehasonlítás: ") : Hu("összehasonlítás ")) + source_;
  if (!comparison_->NotCompared.empty())
    text += Hu("; nem összehasonlítható: ") + std::to_string(comparison_->NotCompared.size());
  return text + ")";
}

TValueSide DeviceSideAfterWrite(const TDeviceCompare& read, const std::vector<TValueDifference>& planned,
                                int written) {
  TEepromImage device = read.DeviceImage();
  const int64_t known = read.BytesRead();
  for (int i = 0; i < written && i < static_cast<int>(planned.size()); ++i) {
    const TValueDifference& d = planned[i];
    // A value that ends past the bytes read is skipped, so the side never claims bytes the read
    // did not reach.
    if (d.Cim + d.Meret > known) continue;  // beyond the read the side knows nothing anyway
    // The value is padded with NULs and cut to its size, e.g. "AB" with Meret 4 writes "AB\0\0".
    device.Write(d.Cim, PadRight(d.This, static_cast<int>(d.Meret), '\0').substr(0, static_cast<size_t>(d.Meret)));
  }
  return ImageSide(device, known);
}
