// The comparison side of the main window: the grid's current values compared with the
// device, a value file or the defaults, the rows that differ marked and counted, the
// selective write, and the filters that hide rows. What is compared and written, and how,
// lives in the core (files/ValueCompare, deviceops/DeviceCompare and SelectiveWrite,
// params/RowFilter); the window starts it and shows the outcome. Nothing here writes the
// grid or the image.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "app/ParamGridModel.h"
#include "app/uFoablak.h"
#include "app/CompareColours.h"
#include "deviceops/DeviceCompare.h"
#include "deviceops/SelectiveWrite.h"
#include "files/FileText.h"
#include "files/ValueFile.h"
#include "params/ByteText.h"
#include "platform/Cp1250.h"
#include "platform/Dialogs.h"
#include "platform/qt/QtText.h"

namespace {

// A background of their own for the rows that differ, apart from the red device addresses
// and the orange shared addresses, which stay on top.

}  // namespace

void TfFoablak::CreateCompareOperations() {
  deviceCompare_ = std::make_unique<TDeviceCompare>(*obj_, model_, services_.timers);
  deviceCompare_->OnFinished = [this](TOpResult result) {
    // A failed or aborted read has said so; a comparison shown before stays.
    if (result != TOpResult::orDone || closing_) return;
    ShowComparison(TCompareWith::Device, deviceCompare_->DeviceSide(), Hu("a készülékkel"));
  };
  selective_ = std::make_unique<TSelectiveWrite>(*obj_, model_, *single_, services_.timers);
  filterRefresh_ = services_.timers.CreateTimer();
  filterRefresh_->SetSingleShot(true);
  filterRefresh_->SetInterval(0);
  filterRefresh_->OnTimeout = [this] { RefreshComparison(); };
}

void TfFoablak::DestroyCompareOperations() {
  filterRefresh_.reset();
  selective_.reset();
  deviceCompare_.reset();
}

// ---- Starting and ending a comparison --------------------------------------------------------

void TfFoablak::CompareWithDeviceClick() {
  if (deviceCompare_->Running()) return;
  deviceCompare_->Start(OperationOptions());
}

void TfFoablak::CompareWithFileClick() {
  const std::optional<std::string> chosen = AskValueFileToOpen(Hu("Az értékek összehasonlítása INI-fájlból"));
  if (!chosen) return;
  // The file is read as loading it would read it, device address rule included, but the
  // grid takes none of it.
  std::optional<std::vector<std::optional<std::string>>> values =
      ReadValueFile(model_.ParamGrid, *chosen, *this, ValueLoadOptions());
  if (!values) return;
  // The values belong to the rows as they stand now; keyed, they survive a later sort.
  const TValueSide side = SnapshotSide(model_.ParamGrid, ValueFileSide(std::move(*values)));
  ShowComparison(TCompareWith::ValueFile, side, PathText(std::filesystem::path(*chosen).filename()));
}

void TfFoablak::CompareWithDefaultsClick() {
  ShowComparison(TCompareWith::Defaults, DefaultsSide(), Hu("az alapértékekkel"));
}

void TfFoablak::EndComparisonClick() { EndComparison(); }

void TfFoablak::ShowComparison(TCompareWith with, TValueSide other, std::string source) {
  compare_.Show(with, std::move(other), std::move(source));
  chbOnlyDifferent->setEnabled(true);
  actCompareEnd->setEnabled(true);
  if (!gridModel_->ExtraColumnShown()) {
    gridModel_->ShowExtraColumn(QString::fromUtf8("Eltérés"),
                                [this](int row) { return Cp1250ToQString(compare_.OtherText(row)); });
    ParamGrid->setColumnWidth(gridModel_->ExtraColumn(), 120);
  }
  // With the column shown, this repaints every row's mark and text.
  RefreshComparison();
}

void TfFoablak::EndComparison() {
  if (compare_.With() == TCompareWith::None) return;
  compare_.End();
  chbOnlyDifferent->setChecked(false);
  chbOnlyDifferent->setEnabled(false);
  actCompareEnd->setEnabled(false);
  gridModel_->HideExtraColumn();
  RefreshComparison();
  gridModel_->RefreshAll();
}

// ---- Keeping up with the grid ------------------------------------------------------------------

void TfFoablak::GridCellChanged() {
  // Without a comparison or a filter no row is hidden or marked, whatever a cell holds.
  if (!filterRefresh_ || (compare_.With() == TCompareWith::None && quickFilter_.Empty())) return;
  if (!filterRefresh_->IsActive()) filterRefresh_->Start();
}

void TfFoablak::RefreshComparison() {
  if (filterRefresh_) filterRefresh_->Stop();
  compare_.Refresh();
  if (compare_.Active()) gridModel_->RefreshAll();
  ApplyRowFilters();
  labCompareStatus->setText(Cp1250ToQString(compare_.StatusText()));
}

bool TfFoablak::RowDiffers(int row) const { return compare_.RowDiffers(row); }

bool TfFoablak::GridRowShown(int row) const {
  return compare_.RowShown(row, chbOnlyDifferent->isChecked(), quickFilter_);
}

void TfFoablak::ApplyRowFilters() {
  const int rows = model_.ParamGrid.RowCount();
  for (int r = 0; r < rows; ++r) {
    const bool hidden = !GridRowShown(r);
    if (ParamGrid->isRowHidden(r) != hidden) ParamGrid->setRowHidden(r, hidden);
  }
}

void TfFoablak::QuickFilterChange() {
  quickFilter_ = TRowFilter(QStringToCp1250(edQuickFilter->text()));
  ApplyRowFilters();
}

void TfFoablak::chbOnlyDifferentClick() { ApplyRowFilters(); }

std::optional<QColor> TfFoablak::ComparisonColoring(int row) const {
  if (RowDiffers(row)) return kDifferentRowColour;
  return std::nullopt;
}

TExportExtras TfFoablak::ExportExtras() const {
  TExportExtras extras;
  if (compare_.Active()) {
    extras.ExtraCaption = Hu("Eltérés");
    extras.ExtraCell = [this](int row) { return compare_.OtherText(row); };
  }
  extras.RowShown = [this](int row) { return !ParamGrid->isRowHidden(row); };
  return extras;
}

// ---- Writing what differs ------------------------------------------------------------------------

void TfFoablak::EnableCompareDeviceControls(bool enabled) {
  buttWriteDifferent->setEnabled(enabled);
  actCompareDevice->setEnabled(enabled);
}

void TfFoablak::DeviceWriteStarting() {
  if (compare_.With() != TCompareWith::Device) return;
  EndComparison();
  statusBar()->showMessage(
      QString::fromUtf8("Az összehasonlítás a készülékkel véget ért: a kiírás megváltoztatja a készülék tartalmát."));
}

// The selective write always compares with what the device holds now (a whole read into a
// second image): a comparison shown earlier may be stale, and one with a file or the
// defaults says nothing of the device.
void TfFoablak::WriteDifferentClick() {
  if (selective_->Running()) return;
  const bool comparedWithDevice = compare_.With() == TCompareWith::Device;
  DeviceWriteStarting();
  selective_->OnFinished = [this, comparedWithDevice](TOpResult result) {
    SelectiveWriteFinished(result, comparedWithDevice);
  };
  selective_->StartAgainstDevice(OperationOptions());
}

void TfFoablak::SelectiveWriteFinished(TOpResult result, bool comparedWithDevice) {
  if (closing_) return;
  const int written = selective_->Written();
  if (written > 0 || result == TOpResult::orDone)
    statusBar()->showMessage(Cp1250ToQString(Hu("Kiírt eltérő paraméterek: ") + std::to_string(written) + " / " +
                                             std::to_string(selective_->Planned().size())));
  // The device as the run's own read found it, with what was written since: a comparison
  // with the device shown before the run goes on from there.
  if (!comparedWithDevice || result != TOpResult::orDone) return;
  ShowComparison(TCompareWith::Device,
                 DeviceSideAfterWrite(selective_->DeviceComparison(), selective_->Planned(), written),
                 Hu("a készülékkel"));
}
