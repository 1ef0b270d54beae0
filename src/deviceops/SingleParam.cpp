/*
 * Runs single-row reads and writes of the parameter grid against the device. Start checks the row
 * and obj_.PendingRow, which refuses a second operation, then disables the buttons and shows
 * progress. TakePendingRow records the row together with its id, address and size, so that an
 * answer can find the row again after the grid changed. A read stores its answer in the image and
 * refreshes the grid; a write sends the image's bytes and, when verifying, hands over to
 * TReadBack. End gives the result to the callback of WriteRow when one is set, otherwise to
 * OnFinished.
 */
#include "deviceops/SingleParam.h"

#include "comms/CommsText.h"
#include "deviceops/ObjController.h"
#include "deviceops/ReadBack.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

TSingleParamOps::TSingleParamOps(TobjCont& obj, TParamModel& model)
    : obj_(obj), model_(model), readBack_(std::make_unique<TReadBack>(obj, nullptr)) {
  readBack_->OnFinished = [this](TOpResult r) { End(r); };
}

TSingleParamOps::~TSingleParamOps() = default;

const TVerifyReport& TSingleParamOps::LastVerify() const { return readBack_->Report(); }

bool TSingleParamOps::Start(int row, const std::string& busyMessage, const std::string& label, TProgressMode mode,
                            bool abortVisible, const TDeviceOpOptions& options) {
  // A row outside the grid is refused without a message; a busy operation is refused with
  // busyMessage.
  if (row < 0 || row >= model_.ParamGrid.RowCount()) return false;
  if (obj_.PendingRow != -1) {
    obj_.Window().ShowMessage(busyMessage);
    return false;
  }
  options_ = options;
  obj_.Window().DisableDeviceButtons();
  obj_.Window().ShowProgress(label, mode, abortVisible);
  return true;
}

// The key is the three cells' text, so a row matches only when all three read the same.
TSingleParamOps::TRowKey TSingleParamOps::KeyOf(int row) const {
  const TParamGrid& g = model_.ParamGrid;
  return {g.Cell(colParam_ID, row), g.Cell(colCim, row), g.Cell(colMeret, row)};
}

int TSingleParamOps::TakePendingRow(int row) {
  obj_.PendingRow = row;
  pendingKey_ = KeyOf(row);
  return row;
}

int TSingleParamOps::PendingRowNow() const {
  const auto same = [this](int r) {
    const TRowKey k = KeyOf(r);
    return k.id == pendingKey_.id && k.cim == pendingKey_.cim && k.meret == pendingKey_.meret;
  };
  const int rows = model_.ParamGrid.RowCount();
  // The recorded row is tried first; if the grid changed, the first row with the same key is
  // taken, and -1 means none remains.
  if (obj_.PendingRow >= 0 && obj_.PendingRow < rows && same(obj_.PendingRow)) return obj_.PendingRow;
  for (int r = 0; r < rows; ++r)
    if (same(r)) return r;
  return -1;
}

void TSingleParamOps::PBeolvasClick(const TDeviceOpOptions& options) {
  if (!Start(model_.ParamGrid.SelectedRow(), Hu("Még függőben van az előző lekérdezés."), Hu("Paraméterolvasás..."),
             TProgressMode::pmModeless, false, options))
    return Refused(nullptr);
  rowDone_ = nullptr;
  const TParamGrid& grid = model_.ParamGrid;
  const int row = TakePendingRow(grid.SelectedRow());
  const int a = static_cast<int>(grid.CellInt(colCim, row));
  const int n = static_cast<int>(grid.CellInt(colMeret, row));
  // No other operation sets it: the last single read's value stays in force.
  obj_.Comms().Timing.Max_tries_cmd = options_.Timeouts.Repeat;
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYRE", a, n), "ASYRE",
      [this, alive](const std::string& s) {
        if (!alive.expired()) OnParamReadAnswer(s);
      },
      options_.Timeouts.ReadEeprom,
      [this, alive](uint16_t) {
        if (!alive.expired()) End(TOpResult::orFailed);
      });
}

void TSingleParamOps::PKiirClick(const TDeviceOpOptions& options) {
  if (!Start(model_.ParamGrid.SelectedRow(), Hu("Még függőben van az előző írási művelet."),
             Hu("Paraméterkiírás..."), TProgressMode::pmModeless, false, options))
    return Refused(nullptr);
  rowDone_ = nullptr;
  verifyThis_ = options_.Settings.VerifyAfterWrite;
  model_.GridToImage();
  // Taken after the conversion, which sorts by address; the selection follows its row.
  SendWrite(model_.ParamGrid.SelectedRow());
}

void TSingleParamOps::WriteRow(int row, const std::string& label, TProgressMode mode, bool abortButtonVisible,
                               const TDeviceOpOptions& options, std::function<void(TOpResult)> done) {
  if (!Start(row, Hu("Még függőben van az előző írási művelet."), label, mode, abortButtonVisible, options))
    return Refused(done);
  // Nothing is pending once Start has passed, so no earlier caller is waiting for its end.
  rowDone_ = std::move(done);
  verifyThis_ = false;
  SendWrite(row);
}

void TSingleParamOps::SendWrite(int selected) {
  const int row = TakePendingRow(selected);
  const TParamGrid& grid = model_.ParamGrid;
  const int a = static_cast<int>(grid.CellInt(colCim, row));
  const int n = static_cast<int>(grid.CellInt(colMeret, row));
  // Kept for the read-back and for TSelectiveWrite, which reads them through LastWriteAddress and
  // LastWriteBytes.
  lastAddress_ = a;
  lastBytes_ = model_.Image.Read(a, n);
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYWE", a, n, lastBytes_), options_.LongTimeouts ? "ASYWE" : "",
      [this, alive](const std::string& s) {
        if (!alive.expired()) OnParamWriteAnswer(s);
      },
      options_.Timeouts.WriteEeprom,
      [this, alive](uint16_t) {
        if (!alive.expired()) End(TOpResult::orFailed);
      });
}

void TSingleParamOps::SelectPendingValue() {
  const int row = PendingRowNow();
  if (row >= 0) model_.ParamGrid.SelectCell(colAktualis_ertek, row);
}

void TSingleParamOps::OnParamReadAnswer(const std::string& text) {
  obj_.MarkLinkActive();
  const std::string d = AnswerData(text);
  TOpResult result = TOpResult::orFailed;
  // The grid may have been reloaded while the request was out; then nothing is stored.
  if (const int row = PendingRowNow(); row >= 0) {
    const TParamGrid& grid = model_.ParamGrid;
    const int64_t n = grid.CellInt(colMeret, row);
    // On a length mismatch a message is shown, the image stays unchanged and the result stays
    // failed.
    if (static_cast<int64_t>(d.size()) == n) {
      // The bytes go into the image, and ImageToGrid redraws the grid from it, so the grid shows
      // the value decoded from the device's bytes.
      model_.Image.Write(grid.CellInt(colCim, row), d);
      model_.ImageToGrid();
      SelectPendingValue();
      result = TOpResult::orDone;
    } else {
      obj_.Window().ShowMessage(
          FormatText(Hu("Hiba: A kapott paraméter hossza (%d) nem egyezik meg a kért paraméteréével (%d).").c_str(),
                     static_cast<int>(d.size()), static_cast<int>(n)));
    }
  }
  obj_.FinishOperation();
  End(result);
}

void TSingleParamOps::OnParamWriteAnswer(const std::string&) {
  obj_.MarkLinkActive();
  SelectPendingValue();
  // Only PKiirClick sets verifyThis_; WriteRow clears it, since TSelectiveWrite rereads all its
  // rows at the end.
  if (verifyThis_) {
    // The operation goes on: the pending row still refuses a second press, and the read-back
    // ends it.
    const int n = static_cast<int>(lastBytes_.size());
    // One written range and one read of the same address and size, unpaced and not abortable, with
    // the EEPROM read timeout.
    readBack_->Start({{lastAddress_, lastBytes_}}, {{static_cast<int>(lastAddress_), n}}, 0, false,
                     options_.Timeouts.ReadEeprom, [](int, int) { return Hu("Visszaolvasás és ellenőrzés..."); });
    return;
  }
  obj_.FinishOperation();
  End(TOpResult::orDone);
}

// A refused press or row is told to whoever asked for it; an operation under way keeps its
// own caller.
void TSingleParamOps::Refused(const std::function<void(TOpResult)>& done) {
  // A caller that passed its own callback hears only through it, never through OnFinished.
  if (done)
    done(TOpResult::orRefused);
  else if (OnFinished)
    OnFinished(TOpResult::orRefused);
}

void TSingleParamOps::End(TOpResult result) {
  if (rowDone_) {
    // Taken out first: the caller may start the next row's write from here.
    auto done = std::move(rowDone_);
    rowDone_ = nullptr;
    done(result);
    return;
  }
  // Reached only when no row callback is set, so the two never both hear the same result.
  if (OnFinished) OnFinished(result);
}
