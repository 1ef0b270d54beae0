#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deviceops/Application.h"
#include "deviceops/CompareSession.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/DeviceOpOptions.h"
#include "deviceops/DeviceWindow.h"
#include "deviceops/ObjController.h"
#include "deviceops/ProgramSettings.h"
#include "deviceops/SelectiveWrite.h"
#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"
#include "files/FileCommands.h"
#include "files/ValueCompare.h"
#include "params/ParamDesigner.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "params/RowFilter.h"
#include "params/ValueEditors.h"
#include "platform/Timer.h"

class Clock;
class ListenerFactory;
class PortFactory;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class TDialogs;
class TDocumentViewer;
class TDoubleClickLabel;
class TLed;
class TParamGridModel;
class TValueEditorsView;
class TZEBComms;
class TZEBTCPServer;
class TfDebugWin;
class TfFejlesztoi;
class TfFleetWindow;
class TfMegszakito;
class TfNevjegy;
class TimerFactory;
struct TValueLoadOptions;

// What the main window is given by the program (or a test): time, links, dialogs, and where
// its files live.
struct TAppServices {
  Clock& clock;
  TimerFactory& timers;
  PortFactory* ports;
  ListenerFactory& listeners;
  TDialogs& dialogs;
  // The settings INI and the log file are named after it, and the default database lies
  // beside it (the folder ProgramFilesDir chose).
  std::filesystem::path ProgramFile;
  // Four dot-separated numbers.
  std::string Version;
  // The database named on the command line, opened at start-up instead of the default one.
  std::filesystem::path DatabasePath = {};
  // The Jet reading helper; empty: the one beside the program.
  std::string JetHelper = {};
};

// The main window. Its constructor is the start-up sequence; at shutdown its destructor
// takes the steps that must come first, and its members go in the reverse of their order
// here, the application object last. It hosts the other parts' controls and implements the
// window interfaces of the device operations and the parameter table; what the buttons do
// lives behind those. Its controls are its own: the user (and a test) reaches them by their
// object names, which are their member names.
class TfFoablak : public QMainWindow, public TDeviceWindow, public TParamMessages {
  Q_OBJECT
 public:
  TfFoablak(TfDM& dm, const TAppServices& services, QWidget* parent = nullptr);
  ~TfFoablak() override;

  // ---- What the program's other windows use --------------------------------------------------
  // The log writer and the EEPROM timeouts, from start-up to shutdown.
  TApplication& App() { return app_; }
  TParamModel& Model() { return model_; }
  TfDM& Dm() { return dm_; }
  const TAppServices& Services() const { return services_; }
  TZEBTCPServer& Server() { return *server_; }
  // The option states as they stand in the menu and the preserve check box.
  TProgramSettings CurrentOptions() const;
  // What a device operation starts with: those options, the EEPROM timeouts and the
  // 10-second check box, as they stand now.
  TDeviceOpOptions OperationOptions() const;
  // A fleet run takes the device server: the window's own connection closes and its panel
  // stays disabled, with the reason under it, until the run ends (uFoablakFleet.cpp).
  void FleetStarting();
  void FleetEnded();

  // ---- TParamMessages -----------------------------------------------------------------------
  void LogToWindow(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  void ShowError(const std::string& text) override;

  // ---- TDeviceWindow ------------------------------------------------------------------------
  void ShowMessage(const std::string& text) override;
  void LogAndShowMessage(const std::string& text) override;
  bool AskYesCancel(const std::string& text) override;
  void ShowProgress(const std::string& label, TProgressMode mode, bool abortButtonVisible) override;
  void SetProgressLabel(const std::string& label) override;
  void SetAbortButtonVisible(bool visible) override;
  void CloseProgress() override;
  bool AbortRequested() const override;
  void SetLedLit(bool lit) override;
  bool LedLit() const override;
  void EnableDeviceButtons() override;
  void DisableDeviceButtons() override;
  bool DesignerVisible() const override;
  std::string DeviceAddressText() const override;

  // What the window tests reach that is neither a control nor the objects above; defined
  // by the tests.
  struct TestAccess;

 signals:
  // The user closed the window; the program ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // ---- Start-up state ---------------------------------------------------------------------
  // The folder of the program's files, with a trailing separator.
  const std::string& ProgramDir() const { return programDir_; }
  std::filesystem::path SettingsIni() const;
  // The companion INI of the current database; empty before the first database.
  std::filesystem::path DatabaseIni() const;
  // The engine, while the object controller exists (start-up to shutdown).
  TZEBComms* Engine();

  // ---- Operations -------------------------------------------------------------------------
  void BuildParamGridColumns();
  void EnterDesignMode();
  void EnterUseMode();
  void LoadSettings();
  // Opens a database and brings the window in step with the result. A Jet file is offered
  // for conversion first, and the converted file opens; declined or failed, the database
  // open before stays open.
  bool OpenDatabase(const std::string& path);

  // ---- Handlers of the controls -------------------------------------------------------------
  // Menus
  void FileOpen1Execute();
  void menuEditableClick();
  void menuExportToINIClick();
  void menuDebugWinClick();
  void Konzolablak1Click();
  void FileExit1Execute();
  void menuAddressNotEditableClick();
  void menuARM_EEPROMClick();
  void menuSaveOptionsClick();
  void HelpAbout1Execute();
  void menuFleetClick();

  // Button panel
  void PBeolvasClick();
  void PKiirClick();
  void PTablaBeolvasClick();
  void PTablaKiirClick();
  void PTablaLoadClick();
  void PTablaSaveClick();
  void UjraButtClick();
  void ParamUjraButtClick();
  void CSYSIKuldeseClick();
  void buttSetDefaultForAllClick();
  void CompareWithDeviceClick();
  void CompareWithFileClick();
  void CompareWithDefaultsClick();
  void EndComparisonClick();
  void WriteDifferentClick();
  void QuickFilterChange();
  void chbOnlyDifferentClick();

  // Design strip
  void UjParamClick();
  void ParamTorleseClick();
  void PFelClick();
  void PLeClick();
  void CimekJavitasaClick();
  void PModositasokMenteseClick();
  void chbCellEditingClick();

  // Grid and value editor
  void NextGrid1CellClick(int col, int row);
  // Shows the selected row in the value editor again, after its values changed underneath.
  void RefreshValueEditor();
  void IniMentClick();
  void IniToltClick();
  void buttShowAllClick();
  void PExcelExportClick();
  // Read-only or writable value-editor controls for the mode (step 4 of the mode switches).
  void ApplyValueEditorMode(bool designMode);

  // Connection panel (uFoablakConnection.cpp)
  void ledPortChangeUser();
  void KapcsolodasClick();
  void BontasClick();
  void comlistSelect();
  void buttDetailsClick();
  void edHostChange();
  void edAddressChange();
  void edPortChange();
  void edBRateChange();
  void PluszClick();
  void MinuszClick();
  void chbZEBServerClick();

  // The database's companion INI: grid layout, connection list, EEPROM timeouts.
  void LoadConnectionList(const std::string& databasePath);
  // Writes the grid layout and the connection list into the database's companion INI; false
  // (after the error box) when the file did not take them.
  bool SaveConnectionList(const std::string& databasePath);

  // Closing while a fleet runs asks first; yes stops the run, and the window closes once the
  // devices in progress have ended their step (the store keeps everything).
  bool FleetMayClose();
  // Grows the window to what its contents need, as far as the screen allows.
  void FitToContents();
  // Layout, built before the start-up sequence runs (uFoablakLayout.cpp).
  void BuildWindow();
  void BuildMenus();
  QWidget* BuildLeftArea();
  QWidget* BuildRightArea();
  QWidget* BuildConnectionGroup();  // uFoablakConnection.cpp
  QWidget* BuildValueEditor();
  QWidget* BuildButtonPanel();
  QWidget* BuildDesignStrip();
  QWidget* BuildFilterBar();
  void ConnectGridView();

  void FormCreate();
  void FormDestroy();
  void CreateObjectController();
  void DestroyObjectController();
  // The connection group shows the panel's state; the edits forward typed text to it.
  void ShowConnectionPanel();
  void PanelFieldEdited(TPanelField field, const QString& text);
  void HookModel();
  void ApplyGridLayout();
  void SyncViewSelection();
  void GridHeaderClicked(int col);
  void UpdateConnectionControls();
  std::optional<QColor> ParamGridCellColoring(int col, int row) const;

  // File dialogs (uFoablakFiles.cpp). An INI file to write, asked for in a dialog that starts
  // where `folder` last was, with ".ini" added when the name has none.
  std::optional<std::filesystem::path> AskIniToSave(const char* titleUtf8, TDialogFolder& folder);
  // A value file to read, asked for in a dialog that starts in the value files' folder.
  std::optional<std::string> AskValueFileToOpen(const std::string& title);
  // A value file is read with the device address rule of the menu and the panel's address.
  TValueLoadOptions ValueLoadOptions() const;

  // Comparison (uFoablakCompare.cpp).
  void CreateCompareOperations();
  void DestroyCompareOperations();
  // Shows a comparison of the grid's current values with `other`; `source` names it in the
  // status bar.
  void ShowComparison(TCompareWith with, TValueSide other, std::string source);
  void EndComparison();
  // Compares again with the same other side, the grid as it is now, and hides and shows
  // rows after the filters.
  void RefreshComparison();
  void ApplyRowFilters();
  void GridCellChanged();
  // The filters' verdict on a row, which the view hides otherwise.
  bool GridRowShown(int row) const;
  // What an export carries beyond the grid: the comparison's column and the shown rows.
  TExportExtras ExportExtras() const;
  // The device entries follow the device buttons.
  void EnableCompareDeviceControls(bool enabled);
  // A write changes what the device holds; a comparison with it no longer tells.
  void DeviceWriteStarting();
  void SelectiveWriteFinished(TOpResult result, bool comparedWithDevice);
  bool RowDiffers(int row) const;
  // The differing rows' own background; none for the others.
  std::optional<QColor> ComparisonColoring(int row) const;

  // ---- Controls -----------------------------------------------------------------------------
  // Qt children of the window, found by their object names (their member names).
  // Menu "&Adatbázis"
  QAction* FileOpen1 = nullptr;
  QAction* menuEditable = nullptr;
  QAction* menuExportToINI = nullptr;
  QAction* menuDebugWin = nullptr;
  QAction* Konzolablak1 = nullptr;
  QAction* FileExit1 = nullptr;
  // Menu "Opciók"
  QAction* menuAutoRestart = nullptr;
  QAction* menuAutoReload = nullptr;
  QAction* menuAddressNotEditable = nullptr;
  QAction* menuARM_EEPROM = nullptr;
  QAction* menuVerifyAfterWrite = nullptr;
  QAction* menuSaveOptions = nullptr;
  // Menu "Flotta"
  QAction* menuFleet = nullptr;
  // Menu "&Névjegy"
  QAction* HelpAbout1 = nullptr;

  QSplitter* Splitter = nullptr;
  QLabel* labParamDBCaption = nullptr;
  TDoubleClickLabel* labParamDB = nullptr;
  // The quick filter over the grid, and the comparison's filter beside it.
  QLineEdit* edQuickFilter = nullptr;
  QCheckBox* chbOnlyDifferent = nullptr;
  QTableView* ParamGrid = nullptr;
  // The grid's pop-up menu
  QAction* Kinzetmentse1 = nullptr;
  QAction* Kinzetbetltse1 = nullptr;
  QAction* menuShowAll = nullptr;
  QAction* menuExcelExport = nullptr;

  // Connection group "A kapcsolat beállításai"
  QGroupBox* grpConnection = nullptr;
  QPushButton* buttPort = nullptr;
  TLed* iLedRound = nullptr;
  QComboBox* comlist = nullptr;
  QPushButton* buttDetails = nullptr;
  QWidget* panelDetails = nullptr;  // everything below the top row
  QLineEdit* edHost = nullptr;
  QLineEdit* edAddress = nullptr;
  QLineEdit* edPort = nullptr;
  QLineEdit* edBRate = nullptr;
  QPushButton* Plusz = nullptr;
  QPushButton* Minusz = nullptr;
  QCheckBox* chbZEBServer = nullptr;
  QCheckBox* chbGPRSTimeouts = nullptr;
  // Why the panel is disabled while a fleet runs; hidden otherwise.
  QLabel* labConnectionLocked = nullptr;

  // Value editor
  QCheckBox* chbPreserveAddress = nullptr;
  QTabWidget* pcTypes = nullptr;
  QPlainTextEdit* LeirasMemo = nullptr;
  QLabel* labPName = nullptr;
  QLabel* labPData = nullptr;

  // Button panel, top to bottom
  QPushButton* PBeolvas = nullptr;
  QPushButton* PKiir = nullptr;
  QPushButton* PTablaBeolvas = nullptr;
  QPushButton* PTablaKiir = nullptr;
  QPushButton* buttSaveIni = nullptr;
  QPushButton* buttLoadIni = nullptr;
  QPushButton* UjraButt = nullptr;
  QPushButton* ParamUjraButt = nullptr;
  QPushButton* CSYSIKuldese = nullptr;
  QPushButton* buttSetDefaultForAll = nullptr;
  std::vector<QPushButton*> ButtonPanel;
  // Below the panel's buttons: the comparison with its menu, and the selective write, which
  // follows the device buttons' rules like the menu's device entry.
  QPushButton* buttCompare = nullptr;
  QAction* actCompareDevice = nullptr;
  QAction* actCompareFile = nullptr;
  QAction* actCompareDefaults = nullptr;
  QAction* actCompareEnd = nullptr;
  QPushButton* buttWriteDifferent = nullptr;
  // The status bar's count of differing rows.
  QLabel* labCompareStatus = nullptr;

  // Design strip
  QWidget* panelParamSchemeEditor = nullptr;
  QPushButton* UjParam = nullptr;
  QPushButton* ParamTorlese = nullptr;
  QPushButton* PFel = nullptr;
  QPushButton* PLe = nullptr;
  QPushButton* CimekJavitasa = nullptr;
  QPushButton* PModositasokMentese = nullptr;
  QCheckBox* chbCellEditing = nullptr;

  // ---- State, in the order it is made; it goes in the reverse order --------------------------
  TfDM& dm_;
  TAppServices services_;
  // First of what the window owns, so that it goes last: the log's writer outlives everything
  // that writes to it, and its destructor writes the log's last line.
  TApplication app_;
  TParamModel model_;
  TParamDesigner designer_;
  TValueEditors valueEditors_{model_};
  // The adapters of the grid and the value editor go before the model they show.
  std::unique_ptr<TParamGridModel> gridModel_;
  std::unique_ptr<TValueEditorsView> ValueEditorsView;  // the tabs' boxes and grids
  QString versionCaption_;
  std::string programDir_;
  int SegmentSizeSetting = 128;
  // Where "View only" exports are opened; null: the desktop's own viewer.
  TDocumentViewer* DocumentViewer = nullptr;
  bool syncingGrid_ = false;
  // The file commands' dialogs, each starting where it last was.
  TDialogFolder valueSaveFolder_, definitionFolder_, layoutFolder_, exportFolder_;
  std::unique_ptr<TZEBTCPServer> server_;
  std::unique_ptr<TobjCont> obj_;
  std::unique_ptr<TConnectionPanel> panel_;
  std::unique_ptr<TSingleParamOps> single_;
  std::unique_ptr<TTableTransfer> transfer_;
  // From the start of shutdown on, device news no longer reaches the dialogs.
  bool closing_ = false;
  bool fleetRunning_ = false;
  bool closeAfterFleet_ = false;

  // The comparison shown, with per grid row what it found.
  TCompareSession compare_{model_.ParamGrid};
  TRowFilter quickFilter_;
  std::unique_ptr<TDeviceCompare> deviceCompare_;
  std::unique_ptr<TSelectiveWrite> selective_;
  // Cell writes come in bursts (a whole read writes every row); the comparison and the
  // filters catch up once after them.
  std::unique_ptr<Timer> filterRefresh_;

  // ---- Companion windows (Qt children of the window as well) ---------------------------------
  // They go before the application object, whose writer and timeouts the log window shows.
  std::unique_ptr<TfFejlesztoi> fFejlesztoi;
  std::unique_ptr<TfDebugWin> fDebugWin;
  std::unique_ptr<TfNevjegy> fNevjegy;
  // Made after the start-up sequence.
  std::unique_ptr<TfMegszakito> fMegszakito;
  // Made when first asked for.
  std::unique_ptr<TfFleetWindow> fFleet;
};
