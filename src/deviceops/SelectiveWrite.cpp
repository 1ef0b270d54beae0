/*
 * Builds a write plan from a comparison and writes it one row at a time through TSingleParamOps.
 * Either TDeviceCompare runs first and hands its result to Plan, or a given comparison goes
 * straight to Plan. Plan splits the candidates into planned and left-out rows, converts the grid
 * into the image and calls WriteNext. Each row's end comes back through OnRowWritten, which
 * records the sent bytes and moves on. After the last row, an optional TReadBack rereads every
 * sent range, and End reports through OnFinished.
 */
#include "deviceops/SelectiveWrite.h"

#include <algorithm>

#include "deviceops/ObjController.h"
#include "deviceops/TableTransfer.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

std::string SelectiveWriteLabel(int k, int n) { return std::to_string(k) + " / " + std::to_string(n); }

TSelectiveWrite::TSelectiveWrite(TobjCont& obj, TParamModel& model, TSingleParamOps& single, TimerFactory& timers)
    : obj_(obj), model_(model), single_(single), compare_(obj, model, timers), readBack_(obj, nullptr) {
  compare_.OnFinished = [this](TOpResult r) {
    // A failed, aborted or refused comparison ends the run without writing anything.
    if (r != TOpResult::orDone) return End(r);
    Plan(compare_.Result());
  };
  readBack_.OnFinished = [this](TOpResult r) { End(r); };
}

TSelectiveWrite::~TSelectiveWrite() = default;

void TSelectiveWrite::StartAgainstDevice(const TDeviceOpOptions& options) {
  // A second start while one is running is ignored, with no callback.
  if (running_) return;
  running_ = true;
  options_ = options;
  planned_.clear();
  leftOut_.clear();
  written_ = 0;
  compare_.Start(options_);
  // A refused read (an unusable segment size) has already ended through OnFinished.
}

void TSelectiveWrite::Start(const TValueComparison& comparison, const TDeviceOpOptions& options) {
  if (running_) return;
  running_ = true;
  options_ = options;
  Plan(comparison);
}

void TSelectiveWrite::Plan(const TValueComparison& comparison) {
  planned_.clear();
  leftOut_.clear();
  sent_.clear();
  index_ = 0;
  written_ = 0;
  const int addressBytes = DeviceAddressBytes(options_.Settings.ArmEeprom);
  // A copy, since candidates are moved into planned_ and leftOut_ below.
  std::vector<TValueDifference> candidates = comparison.Different;
  // A row the other side holds no bytes for (beyond what a whole read covers) may differ
  // as well as not; it is written, so that the device ends up as the grid says.
  const TParamGrid& grid = model_.ParamGrid;
  for (const TRowNotCompared& n : comparison.NotCompared) {
    // Only rows the other side holds no bytes for are added; rows left uncompared for other
    // reasons are not written.
    if (n.Reason != TNotCompared::ncNotCovered) continue;
    TValueDifference d;
    d.Row = n.Row;
    d.ParamId = n.ParamId;
    d.Cim = n.Cim;
    d.Meret = n.Meret;
    d.Leiras = n.Leiras;
    // For a row number outside the grid, the type and the values stay empty.
    if (n.Row >= 0 && n.Row < grid.RowCount()) {
      d.Tipus = grid.Cell(colTipus, n.Row);
      d.This = grid.Cell(colAktualis_ertek, n.Row);
      d.ThisText = ReadableValue(d.This, d.Meret, d.Tipus);
    }
    candidates.push_back(std::move(d));
  }
  for (TValueDifference& d : candidates)
    (options_.Settings.PreserveAddress && d.Cim < addressBytes ? leftOut_ : planned_).push_back(std::move(d));
  // A stable sort keeps the comparison's order among rows at the same address.
  std::stable_sort(planned_.begin(), planned_.end(),
                   [](const TValueDifference& a, const TValueDifference& b) { return a.Cim < b.Cim; });

  TDeviceWindow& w = obj_.Window();
  if (planned_.empty()) {
    std::string text = Hu("Nincs kiírandó eltérő paraméter.");
    if (!leftOut_.empty())
      text += Hu(" A pirossal jelölt paraméterek (gépcímek) közül ") + std::to_string(leftOut_.size()) +
              Hu(" eltér, de a beállítás szerint ezeket nem írja felül.");
    w.ShowMessage(text);
    End(TOpResult::orDone);
    return;
  }
  // Converted once for the whole run: each row's write sends the image's bytes, not the grid's.
  if (!model_.GridToImage()) {
    w.ShowMessage(Hu("Csak az eltérők kiírása nem indult el, mert a táblázat nem alakítható EEPROM-képpé."));
    End(TOpResult::orRefused);
    return;
  }
  WriteNext();
}

// Found again by id, address and size, since the conversion may reorder the grid and the
// comparison's row numbers may no longer hold.
int TSelectiveWrite::RowOf(const TValueDifference& d) const {
  const TParamGrid& g = model_.ParamGrid;
  for (int r = 0; r < g.RowCount(); ++r)
    if (g.Cell(colParam_ID, r) == d.ParamId && g.CellInt(colCim, r) == d.Cim && g.CellInt(colMeret, r) == d.Meret)
      return r;
  return -1;
}

void TSelectiveWrite::WriteNext() {
  TDeviceWindow& w = obj_.Window();
  const int n = static_cast<int>(planned_.size());
  // The dialog is shown anew for each parameter, which clears its abort flag: the flag set
  // during the previous one is looked at first.
  if (index_ > 0 && w.AbortRequested()) {
    End(TOpResult::orAborted);
    return;
  }
  // sent_ holds only the ranges whose write ended as done, in write order.
  if (index_ == planned_.size()) {
    if (!options_.Settings.VerifyAfterWrite) {
      End(TOpResult::orDone);
      return;
    }
    std::vector<TReadRequest> reads;
    for (const TWrittenRange& s : sent_) reads.push_back({static_cast<int>(s.Address), static_cast<int>(s.Bytes.size())});
    w.DisableDeviceButtons();
    // The read-back is abortable and unpaced, and uses the start's EEPROM read timeout.
    w.ShowProgress(std::string(), TProgressMode::pmModal, true);
    readBack_.Start(sent_, std::move(reads), 0, true, options_.Timeouts.ReadEeprom, ReadBackLabel);
    return;
  }
  const TValueDifference& d = planned_[index_];
  const int row = RowOf(d);
  if (row < 0) {
    w.ShowMessage(Hu("A(z) \"") + d.Leiras + Hu("\" paraméter (cím: ") + std::to_string(d.Cim) +
                  Hu(") már nincs a táblázatban; a kiírás itt megállt."));
    End(TOpResult::orFailed);
    return;
  }
  single_.WriteRow(row, SelectiveWriteLabel(static_cast<int>(index_) + 1, n), TProgressMode::pmModal, true, options_,
                   [this](TOpResult r) { OnRowWritten(r); });
}

void TSelectiveWrite::OnRowWritten(TOpResult result) {
  if (result != TOpResult::orDone) {
    End(result);
    return;
  }
  // The address and bytes of the write that has just ended, kept for the read-back.
  sent_.push_back({single_.LastWriteAddress(), single_.LastWriteBytes()});
  ++written_;
  ++index_;
  WriteNext();
}

void TSelectiveWrite::End(TOpResult result) {
  running_ = false;
  if (OnFinished) OnFinished(result);
}
