// The device side of the main window: the object controller with the operations behind the
// button panel. What they do lives in the device operations; the window hands them its
// clicks and shows their news through the window interface it implements.

#include "app/uFejlesztoi.h"
#include "app/uFoablak.h"
#include "comms/ZEBComms.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/DeviceCommands.h"
#include "deviceops/ObjController.h"
#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"
#include "files/GridLayout.h"
#include "platform/IniFile.h"

void TfFoablak::CreateObjectController() {
  obj_ = std::make_unique<TobjCont>(services_.clock, services_.timers, services_.ports, *this);
  TZEBComms& comms = obj_->Comms();
  comms.Logging.LogWriter = &app_.LogWriter();
  single_ = std::make_unique<TSingleParamOps>(*obj_, model_);
  transfer_ = std::make_unique<TTableTransfer>(*obj_, model_, services_.timers);
  // A whole read rewrites every current value under the value editor, which would otherwise
  // go on showing the selected row's value from before.
  transfer_->OnFinished = [this](TOpResult) { RefreshValueEditor(); };
  CreateCompareOperations();

  panel_ = std::make_unique<TConnectionPanel>(*obj_, server_.get(), services_.timers);
  panel_->CommLogMemo = &fFejlesztoi->CommLogView();
  panel_->ServerLog = &app_.LogWriter();
  panel_->OnLoadLayout = [this](IniFile& ini) { ReadGridLayout(model_.ParamGrid, ini); };
  panel_->OnLoadTimeouts = [this](const TEepromTimeouts& t) { app_.SetTimeouts(t); };
  panel_->OnChange = [this] { ShowConnectionPanel(); };
  ShowConnectionPanel();
}

void TfFoablak::DestroyObjectController() {
  closing_ = true;
  if (!obj_) return;
  // Deactivating first lets the engine's closing lines reach the log; what it fails on
  // the way ends quietly.
  if (obj_->Comms().Active()) obj_->Comms().SetActive(false);
  DestroyCompareOperations();
  panel_.reset();
  transfer_.reset();
  single_.reset();
  obj_.reset();
}

TZEBComms* TfFoablak::Engine() { return obj_ ? &obj_->Comms() : nullptr; }

// Every operation starts with the options as they stand at its click and keeps them to its
// end.
void TfFoablak::PBeolvasClick() { single_->PBeolvasClick(OperationOptions()); }

void TfFoablak::PKiirClick() {
  DeviceWriteStarting();
  single_->PKiirClick(OperationOptions());
}

void TfFoablak::PTablaBeolvasClick() { transfer_->PTablaBeolvasClick(OperationOptions()); }

void TfFoablak::PTablaKiirClick() {
  DeviceWriteStarting();
  transfer_->PTablaKiirClick(OperationOptions());
}

void TfFoablak::UjraButtClick() { ::UjraButtClick(*obj_); }

void TfFoablak::ParamUjraButtClick() { ::ParamUjraButtClick(*obj_); }

void TfFoablak::CSYSIKuldeseClick() { ::CSYSIKuldeseClick(*obj_); }

void TfFoablak::buttSetDefaultForAllClick() {
  ::buttSetDefaultForAllClick(model_.ParamGrid);
  RefreshValueEditor();
}
