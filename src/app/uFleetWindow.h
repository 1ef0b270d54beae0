#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "fleet/FleetOperation.h"
#include "fleet/FleetStore.h"

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class TfFoablak;

// The fleet window "Flottaművelet": a change for many devices that dial in to the device
// server, defined, started, followed and reported here. A companion of the main window,
// which lends it the open database, the device server, the grid's values and its options;
// while a run lasts the main window keeps its own connection closed.
class TfFleetWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TfFleetWindow(TfFoablak& owner);
  ~TfFleetWindow() override;

  bool Running() const { return op_ && !op_->Finished(); }
  // Devices in progress finish their current step; nothing new starts.
  void StopOperation();
  // The run of this window, null before the first start.
  const TFleetOperation* Operation() const { return op_.get(); }
  // A new store beside the database, named after it and today's date.
  std::string DefaultStorePath() const;

  // The change
  QRadioButton* rbGridValues = nullptr;
  QRadioButton* rbValueFile = nullptr;
  QRadioButton* rbImage = nullptr;
  QLineEdit* edValueFile = nullptr;
  QLineEdit* edImage = nullptr;
  QPushButton* buttValueFile = nullptr;
  QPushButton* buttImage = nullptr;
  QCheckBox* chbOnlyDifferent = nullptr;
  QCheckBox* chbVerify = nullptr;
  // The targets
  QRadioButton* rbTargetList = nullptr;
  QRadioButton* rbTargetFile = nullptr;
  QRadioButton* rbAllConnecting = nullptr;
  QLineEdit* edTargets = nullptr;
  QLineEdit* edTargetFile = nullptr;
  QPushButton* buttTargetFile = nullptr;
  QSpinBox* spGroupSize = nullptr;
  QSpinBox* spMaxFailed = nullptr;
  QSpinBox* spParallel = nullptr;
  // The server and the store
  QSpinBox* spPort = nullptr;
  QLineEdit* edStore = nullptr;
  QPushButton* buttStore = nullptr;
  // The run
  QPushButton* buttStart = nullptr;
  QPushButton* buttStop = nullptr;
  QPushButton* buttReport = nullptr;
  QTableWidget* twDevices = nullptr;
  QLabel* labStatus = nullptr;
  // The last snapshot view opened by a double click, while it is open.
  QPointer<QDialog> SnapshotView;
  // A device's snapshots before and after, side by side in readable form.
  void ShowSnapshots(uint32_t address);
  // The snapshot view's columns.
  enum TSnapshotColumn { scCim, scLeiras, scBefore, scAfter, scCount };

  // The table's columns.
  enum TColumn { tcAddress, tcRemote, tcState, tcStep, tcChanged, tcResult, tcMessage, tcCount };

 signals:
  void runningChanged(bool running);

 public slots:
  void buttStartClick();
  void buttStopClick();
  void buttReportClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildChange();
  QWidget* BuildTargets();
  QWidget* BuildRun();
  void PickFile(QLineEdit* edit, QRadioButton* choice, const char* titleUtf8, const char* filters);
  // The definition from the controls; false after the error box.
  bool BuildDefinition(TFleetDefinition& def);
  bool BuildChangeOf(TFleetDefinition& def);
  bool BuildTargetsOf(TFleetTargets& targets);
  // The store the definition goes into: a new one, or an existing one the user resumes.
  std::unique_ptr<TFleetStore> OpenStore(const std::string& path);
  void Begin();
  void Finish();
  void ShowDevice(const TFleetDevice& device);
  void ShowProgress(const TFleetProgress& progress);
  void UpdateButtons();
  void Error(const std::string& utf8);
  // The store of the run, or the one the store field names; null after the error box.
  TFleetStore* StoreForReading(std::unique_ptr<TFleetStore>& opened);

  TfFoablak& owner_;
  std::string defaultStore_;
  TFleetDefinition def_;
  std::unique_ptr<TFleetStore> store_;
  std::unique_ptr<TFleetContext> ctx_;
  std::unique_ptr<TFleetOperation> op_;
  std::map<uint32_t, TFleetDevice> shown_;
};
