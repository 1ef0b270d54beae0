#include "deviceops/SingleParam.h"

#include "comms/CommsText.h"
#include "deviceops/ObjController.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

TSingleParamOps::TSingleParamOps(TobjCont& obj, TParamModel& model) : obj_(obj), model_(model) {}

bool TSingleParamOps::Start(const char* busyMessage, const char* label) {
  if (model_.ParamGrid.SelectedRow() < 0) {
    End(TOpResult::orRefused);
    return false;
  }
  if (obj_.PendingRow != -1) {
    obj_.Window().ShowMessage(Hu(busyMessage));
    End(TOpResult::orRefused);
    return false;
  }
  obj_.Window().DisableDeviceButtons();
  obj_.Window().ShowProgress(Hu(label), TProgressMode::pmModeless, false);
  return true;
}

TSingleParamOps::TRowKey TSingleParamOps::KeyOf(int row) const {
  const TParamGrid& g = model_.ParamGrid;
  return {g.Cell(colParam_ID, row), g.Cell(colCim, row), g.Cell(colMeret, row)};
}

int TSingleParamOps::TakePendingRow() {
  const int row = model_.ParamGrid.SelectedRow();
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
  if (obj_.PendingRow >= 0 && obj_.PendingRow < rows && same(obj_.PendingRow)) return obj_.PendingRow;
  for (int r = 0; r < rows; ++r)
    if (same(r)) return r;
  return -1;
}

void TSingleParamOps::PBeolvasClick() {
  if (!Start("Még függőben van az előző lekérdezés.", "Paraméterolvasás...")) return;
  const TParamGrid& grid = model_.ParamGrid;
  const int row = TakePendingRow();
  const int a = static_cast<int>(grid.CellInt(colCim, row));
  const int n = static_cast<int>(grid.CellInt(colMeret, row));
  TDeviceWindow& w = obj_.Window();
  // No other operation sets it: the last single read's value stays in force.
  obj_.Comms().Max_tries_cmd = w.RepeatCount();
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYRE", a, n), "ASYRE",
      [this, alive](const std::string& s) {
        if (!alive.expired()) OnParamReadAnswer(s);
      },
      w.ReadTimeoutMs(),
      [this, alive](uint16_t) {
        if (!alive.expired()) End(TOpResult::orFailed);
      });
}

void TSingleParamOps::PKiirClick() {
  if (!Start("Még függőben van az előző írási művelet.", "Paraméterkiírás...")) return;
  model_.GridToImage();
  const TParamGrid& grid = model_.ParamGrid;
  // Taken after the conversion, which sorts by address; the selection follows its row.
  const int row = TakePendingRow();
  const int a = static_cast<int>(grid.CellInt(colCim, row));
  const int n = static_cast<int>(grid.CellInt(colMeret, row));
  TDeviceWindow& w = obj_.Window();
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYWE", a, n, model_.Image.Read(a, n)), w.LongTimeouts() ? "ASYWE" : "",
      [this, alive](const std::string& s) {
        if (!alive.expired()) OnParamWriteAnswer(s);
      },
      w.WriteTimeoutMs(),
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
    if (static_cast<int64_t>(d.size()) == n) {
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
  obj_.FinishOperation();
  End(TOpResult::orDone);
}

void TSingleParamOps::End(TOpResult result) {
  if (OnFinished) OnFinished(result);
}
