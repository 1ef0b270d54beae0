#include "app/uFoablak.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>

#include "app/AppIcon.h"
#include "app/ParamGridModel.h"
#include "app/SmallWidgets.h"
#include "app/NumberEdit.h"
#include "app/ValueEditorsView.h"
#include "app/uDebugWin.h"
#include "app/uFejlesztoi.h"
#include "app/uFleetWindow.h"
#include "app/uMegszakito.h"
#include "app/uNevjegy.h"
#include "comms/ZEBComms.h"
#include "log/logUnit.h"
#include "params/JetChildReader.h"
#include "params/JetOpen.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/qt/QtText.h"
#include "server/ZEBTCPServer.h"

TfFoablak::TfFoablak(TfDM& dm, const TAppServices& services, QWidget* parent)
    : QMainWindow(parent),
      dm_(dm),
      services_(services),
      app_(services_.clock, services_.ProgramFile),
      model_(dm, *this),
      designer_(model_, services_.dialogs) {
  BuildWindow();
  setWindowIcon(AppIcon());
  server_ = std::make_unique<TZEBTCPServer>(services_.listeners, services_.timers);
  server_->SetPort(ZEB_SERVER_DEFAULT_PORT);
  server_->SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
  server_->Log_Raw_Data = false;
  FormCreate();
  fMegszakito = std::make_unique<TfMegszakito>(services_.timers, this);
  FitToContents();
}

void TfFoablak::FitToContents() {
  // The listed size was made for a smaller font: grow to what the panels and the grid's
  // shown columns need when the screen has the room, never past the screen.
  int columns = 0;
  for (int c = 0; c < model_.ParamGrid.ColumnCount(); ++c)
    if (model_.ParamGrid.Column(c).Visible) columns += model_.ParamGrid.Column(c).Width;
  QWidget* left = Splitter->widget(0);
  QWidget* right = Splitter->widget(1);
  const int gridWidth = columns + ParamGrid->verticalHeader()->sizeHint().width() +
                        ParamGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ParamGrid) +
                        2 * ParamGrid->frameWidth();
  const QMargins leftMargins = left->layout()->contentsMargins();
  const int leftWidth = std::max(left->sizeHint().width(), gridWidth + leftMargins.left() + leftMargins.right());
  const int rightWidth = right->sizeHint().width();
  QSize wanted = size().expandedTo(sizeHint());
  wanted.setWidth(std::max(wanted.width(), leftWidth + Splitter->handleWidth() + rightWidth));
  if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    wanted = wanted.boundedTo(s->availableGeometry().size());
  resize(wanted);
  // The right side keeps what it asks for; the grid gets the rest.
  Splitter->setSizes({std::max(0, wanted.width() - Splitter->handleWidth() - rightWidth), rightWidth});
}

// What must come first; the rest goes with the members, in the reverse of their declared
// order: the companion windows, the server (without a word), the grid's adapter before the
// model, and the application object last, which writes the log's last line.
TfFoablak::~TfFoablak() {
  // A fleet run works on the server and the database; it goes first. The progress dialog
  // goes before the device side, whose closing asks it nothing more.
  fFleet.reset();
  fMegszakito.reset();
  // The device side is cut while everything it reports to is there: from here on its news
  // reaches no dialog, and the engine's closing lines reach the log.
  FormDestroy();
  SetShowMessageHandler(nullptr);
  // The controls go before the objects they show; the value editor's view first, so that
  // none of its boxes, as they go, writes into the editor.
  ValueEditorsView.reset();
  delete centralWidget();
}

void TfFoablak::FormCreate() {
  versionCaption_ = QString::fromUtf8("Quorvant ParamDeck V") + QString::fromStdString(services_.Version);
  setWindowTitle(versionCaption_);
  fNevjegy = std::make_unique<TfNevjegy>(versionCaption_, this);
  fFejlesztoi = std::make_unique<TfFejlesztoi>(app_, this);
  fFejlesztoi->CurrentDatabaseIni = [this] { return DatabaseIni(); };
  connect(fFejlesztoi.get(), &TfFejlesztoi::closed, this, [this] { Konzolablak1->setChecked(false); });
  fDebugWin = std::make_unique<TfDebugWin>(this);
  fDebugWin->OnClearColumns = [this] { model_.ParamGrid.ClearColumns(); };
  connect(fDebugWin.get(), &TfDebugWin::closed, this, [this] { menuDebugWin->setChecked(false); });
  SetShowMessageHandler([this](const std::string& text) { ShowInfo(text); });

  LogToWindow(QStringToCp1250(versionCaption_) + Hu(" elindítva"));
  programDir_ = services_.ProgramFile.parent_path().string();
  if (programDir_.empty() || programDir_.back() != '/') programDir_ += '/';

  HookModel();
  BuildParamGridColumns();
  model_.ClearImage();
  EnterUseMode();
  menuEditable->setEnabled(false);
  DisableDeviceButtons();
  // Made before the database opens, whose opening closes the link and fills the connection
  // list; without its default database the program still comes up with the settings read
  // and the engine made, the connection controls waiting for a database the user opens.
  CreateObjectController();
  OpenDatabase(services_.DatabasePath.empty() ? DefaultDatabasePath(programDir_) : services_.DatabasePath.string());
  LoadSettings();
}

void TfFoablak::FormDestroy() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  DestroyObjectController();
}

void TfFoablak::HookModel() {
  model_.ParamGrid.SetVisible(false);
  model_.OnCloseLink = [this] { BontasClick(); };
  model_.OnDatabaseLabelChange = [this] { labParamDB->setText(Cp1250ToQString(model_.DatabaseLabel())); };
  model_.LoadConnectionList = [this](const std::string& path) { LoadConnectionList(path); };
  model_.OnEnterUseMode = [this] {
    menuEditable->setChecked(false);
    menuEditableClick();
  };
  model_.OnDesignMenuEnable = [this](bool enabled) { menuEditable->setEnabled(enabled); };
  designer_.OnEnterDesignMode = [this] { EnterDesignMode(); };
  designer_.OnEnterUseMode = [this] { EnterUseMode(); };
  designer_.OnCellEditingBox = [this](bool ticked) { chbCellEditing->setChecked(ticked); };
  designer_.OnShowSelection = [this](int row) {
    if (row < 0) ParamGrid->selectionModel()->clearSelection();
    SyncViewSelection();
  };
  model_.ParamGrid.OnSelectCell = [this](int col, int row) {
    SyncViewSelection();
    NextGrid1CellClick(col, row);
  };
  labParamDB->setText(Cp1250ToQString(model_.DatabaseLabel()));
}

std::filesystem::path TfFoablak::SettingsIni() const { return SettingsIniPath(services_.ProgramFile); }

std::filesystem::path TfFoablak::DatabaseIni() const {
  if (model_.DatabasePath().empty()) return {};
  return DatabaseIniPath(model_.DatabasePath());
}

// ---- Grid -------------------------------------------------------------------------------

void TfFoablak::BuildParamGridColumns() {
  // Measured in the fonts the grid draws with, with the margins its style puts around a
  // caption (the sort arrow's room included) and a cell's text.
  const QHeaderView* header = ParamGrid->horizontalHeader();
  const int headerMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                            header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 4;
  const int cellMargins = 2 * (ParamGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ParamGrid) + 1) + 6;
  TColumnTextWidth measure;
  measure.Header = [header, headerMargins](std::string_view utf8) {
    return header->fontMetrics().horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) +
           headerMargins;
  };
  measure.Cell = [this, cellMargins](std::string_view utf8) {
    return ParamGrid->fontMetrics().horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) +
           cellMargins;
  };
  model_.BuildParamGridColumns(measure);
}

void TfFoablak::ApplyGridLayout() {
  const TParamGrid& grid = model_.ParamGrid;
  syncingGrid_ = true;
  QHeaderView* header = ParamGrid->horizontalHeader();
  std::vector<int> byPosition(grid.ColumnCount());
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    const TGridColumn& column = grid.Column(c);
    ParamGrid->setColumnHidden(c, !column.Visible);
    if (column.Visible && ParamGrid->columnWidth(c) != column.Width) ParamGrid->setColumnWidth(c, column.Width);
    if (column.Position >= 0 && column.Position < grid.ColumnCount()) byPosition[column.Position] = c;
  }
  for (int pos = 0; pos < static_cast<int>(byPosition.size()); ++pos)
    if (header->visualIndex(byPosition[pos]) != pos) header->moveSection(header->visualIndex(byPosition[pos]), pos);
  if (grid.SortColumn() >= 0) {
    header->setSortIndicatorShown(true);
    header->setSortIndicator(grid.SortColumn(),
                             grid.Column(grid.SortColumn()).SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  } else {
    header->setSortIndicatorShown(false);
  }
  ParamGrid->setVisible(grid.Visible());
  syncingGrid_ = false;
}

void TfFoablak::SyncViewSelection() {
  const TParamGrid& grid = model_.ParamGrid;
  if (grid.SelectedRow() < 0 || grid.SelectedRow() >= grid.RowCount() || grid.SelectedColumn() < 0) return;
  syncingGrid_ = true;
  const QModelIndex index = gridModel_->index(grid.SelectedRow(), grid.SelectedColumn());
  ParamGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          (ParamGrid->selectionBehavior() == QAbstractItemView::SelectRows
                                                               ? QItemSelectionModel::Rows
                                                               : QItemSelectionModel::NoUpdate));
  ParamGrid->scrollTo(index);
  syncingGrid_ = false;
}

void TfFoablak::GridHeaderClicked(int col) {
  TParamGrid& grid = model_.ParamGrid;
  if (col < 0 || col >= grid.ColumnCount() || !grid.Column(col).Sortable) return;
  const bool ascending = grid.SortColumn() == col ? !grid.Column(col).SortAscending : true;
  grid.SortBy(col, ascending);
}

void TfFoablak::buttShowAllClick() { designer_.buttShowAllClick(); }

// ---- Modes and the button panel -----------------------------------------------------------

void TfFoablak::EnterDesignMode() {
  panelParamSchemeEditor->show();
  grpConnection->hide();
  model_.DesignMode = true;
  menuEditable->setChecked(true);
  ParamGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  SyncViewSelection();
  ApplyValueEditorMode(true);
  DisableDeviceButtons();
}

void TfFoablak::EnterUseMode() {
  panelParamSchemeEditor->hide();
  grpConnection->show();
  model_.DesignMode = false;
  menuEditable->setChecked(false);
  ParamGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  SyncViewSelection();
  ApplyValueEditorMode(false);
  EnableDeviceButtons();
  chbCellEditing->setChecked(false);
  chbCellEditingClick();
}

void TfFoablak::menuEditableClick() { designer_.menuEditableClick(menuEditable->isChecked()); }

void TfFoablak::PModositasokMenteseClick() { designer_.PModositasokMenteseClick(); }

// The columns themselves say whether they take input (a reload opens them all), so the
// view's edit triggers stay on.
void TfFoablak::chbCellEditingClick() { designer_.chbCellEditingClick(chbCellEditing->isChecked()); }

void TfFoablak::DisableDeviceButtons() {
  iLedRound->setEnabled(false);
  for (QPushButton* b : ButtonPanel) b->setEnabled(false);
  EnableCompareDeviceControls(false);
  buttSaveIni->setEnabled(true);
  buttLoadIni->setEnabled(true);
}

void TfFoablak::EnableDeviceButtons() {
  iLedRound->setEnabled(true);
  if (!iLedRound->Lit()) return;
  for (QPushButton* b : ButtonPanel) b->setEnabled(true);
  EnableCompareDeviceControls(true);
}

void TfFoablak::UpdateConnectionControls() { grpConnection->setEnabled(model_.DatabaseOpen() && !fleetRunning_); }

// ---- Database and settings ----------------------------------------------------------------

bool TfFoablak::OpenDatabase(const std::string& path) {
  TJetChildOptions jet;
  jet.Helper = services_.JetHelper;
  const auto reader = MakeJetChildReader(jet);
  const std::optional<std::string> target = DatabaseToOpen(path, services_.dialogs, *this, *reader);
  // Another table's rows have nothing to do with what was compared.
  if (target) EndComparison();
  const bool ok = target && model_.OpenDatabase(*target);
  UpdateConnectionControls();
  return ok;
}

void TfFoablak::FileOpen1Execute() {
  const std::optional<std::string> path = services_.dialogs.OpenFile(
      Hu("Paraméter-adatbázis megnyitása"), FiltersFromText(Hu(kDatabaseOpenFilterUtf8)), programDir_);
  if (path) OpenDatabase(*path);
}

void TfFoablak::LoadSettings() {
  std::string error;
  const TProgramSettings s = ::LoadSettings(SettingsIni(), &error);
  if (!error.empty()) LogToWindow(IniWriteFailureText(error));
  menuAutoRestart->setChecked(s.AutoRestart);
  menuAutoReload->setChecked(s.AutoReload);
  menuAddressNotEditable->setChecked(s.AddressNotEditable);
  menuARM_EEPROM->setChecked(s.ArmEeprom);
  menuVerifyAfterWrite->setChecked(s.VerifyAfterWrite);
  valueEditors_.OneKByteEeprom = s.ArmEeprom;
  chbPreserveAddress->setChecked(s.PreserveAddress);
  SegmentSizeSetting = s.SegmentSize;
  // Where the device server listens and whom it takes; a wrong entry is named in the log
  // and the server listens as before it (everywhere, for everyone).
  std::string why;
  if (!s.ServerListenAddress.empty() && !IsAddressText(s.ServerListenAddress))
    LogToWindow(Hu("A ") + kKeyServerListenAddress + Hu(" beállítás (") + s.ServerListenAddress +
                Hu(") nem IP-cím; a szerver minden címen figyel."));
  else
    server_->ListenAddress = s.ServerListenAddress;
  if (!server_->AllowedNetworks.Parse(s.ServerAllowedNetworks, why))
    LogToWindow(Hu("A ") + kKeyServerAllowedNetworks + Hu(" beállítás hibás (") + why +
                Hu("); a szerver bárhonnan fogad kapcsolatot."));
}

TProgramSettings TfFoablak::CurrentOptions() const {
  TProgramSettings s;
  s.AutoRestart = menuAutoRestart->isChecked();
  s.AutoReload = menuAutoReload->isChecked();
  s.AddressNotEditable = menuAddressNotEditable->isChecked();
  s.ArmEeprom = menuARM_EEPROM->isChecked();
  s.PreserveAddress = chbPreserveAddress->isChecked();
  s.SegmentSize = SegmentSizeSetting;
  s.VerifyAfterWrite = menuVerifyAfterWrite->isChecked();
  return s;
}

TDeviceOpOptions TfFoablak::OperationOptions() const {
  return {CurrentOptions(), app_.Timeouts(), chbGPRSTimeouts->isChecked()};
}

void TfFoablak::menuSaveOptionsClick() {
  std::string error;
  if (!SaveOptions(SettingsIni(), CurrentOptions(), error)) LogToWindow(IniWriteFailureText(error));
}

void TfFoablak::menuAddressNotEditableClick() { RefreshValueEditor(); }

void TfFoablak::RefreshValueEditor() {
  const TParamGrid& grid = model_.ParamGrid;
  if (grid.SelectedRow() >= 0) NextGrid1CellClick(std::max(grid.SelectedColumn(), 0), grid.SelectedRow());
}

void TfFoablak::menuARM_EEPROMClick() {
  valueEditors_.OneKByteEeprom = menuARM_EEPROM->isChecked();
  ParamGrid->viewport()->update();
}

// ---- Companion windows and exit -------------------------------------------------------------

void TfFoablak::Konzolablak1Click() {
  fFejlesztoi->setVisible(!fFejlesztoi->isVisible());
  Konzolablak1->setChecked(fFejlesztoi->isVisible());
}

void TfFoablak::menuDebugWinClick() { fDebugWin->setVisible(menuDebugWin->isChecked()); }

void TfFoablak::HelpAbout1Execute() { fNevjegy->exec(); }

void TfFoablak::FileExit1Execute() { close(); }

void TfFoablak::closeEvent(QCloseEvent* event) {
  if (!FleetMayClose()) return event->ignore();
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

// ---- Messages -----------------------------------------------------------------------------

void TfFoablak::LogToWindow(const std::string& text) { ::LogToWindow(text); }

void TfFoablak::ShowInfo(const std::string& text) { services_.dialogs.Message(TMessageKind::mkInformation, text); }

void TfFoablak::ShowError(const std::string& text) { services_.dialogs.Message(TMessageKind::mkError, text); }

// Requests that the closing engine fails during shutdown end without a word.
void TfFoablak::ShowMessage(const std::string& text) {
  if (!closing_) ShowInfo(text);
}

void TfFoablak::LogAndShowMessage(const std::string& text) { TParamMessages::LogAndShowMessage(text); }

bool TfFoablak::AskYesCancel(const std::string& text) {
  return services_.dialogs.Question(TMessageKind::mkWarning, text, TQuestionButtons::qbYesCancel) ==
         TAnswer::ansYes;
}

// ---- Progress dialog and device fields ------------------------------------------------------

void TfFoablak::ShowProgress(const std::string& label, TProgressMode mode, bool abortButtonVisible) {
  if (!fMegszakito || closing_) return;
  // Showing always starts afresh (indicator on, abort flag down), also over a dialog that
  // is still up, whose modality may change.
  if (fMegszakito->isVisible()) fMegszakito->hide();
  fMegszakito->setModal(mode == TProgressMode::pmModal);
  fMegszakito->Feliratlabel->setText(Cp1250ToQString(label));
  fMegszakito->Megszakitasgomb->setVisible(abortButtonVisible);
  fMegszakito->show();
}

// The progress dialog is made after the start-up sequence and goes first at shutdown.
void TfFoablak::SetProgressLabel(const std::string& label) {
  if (fMegszakito) fMegszakito->Feliratlabel->setText(Cp1250ToQString(label));
}

void TfFoablak::SetAbortButtonVisible(bool visible) {
  if (fMegszakito) fMegszakito->Megszakitasgomb->setVisible(visible);
}

void TfFoablak::CloseProgress() {
  if (fMegszakito) fMegszakito->hide();
}

bool TfFoablak::AbortRequested() const { return fMegszakito && fMegszakito->AbortRequested(); }

void TfFoablak::SetLedLit(bool lit) { iLedRound->SetLit(lit); }

bool TfFoablak::LedLit() const { return iLedRound->Lit(); }

bool TfFoablak::DesignerVisible() const { return !panelParamSchemeEditor->isHidden(); }

std::string TfFoablak::DeviceAddressText() const { return QStringToCp1250(edAddress->text()); }

// ---- Design strip -----------------------------------------------------------------------

void TfFoablak::UjParamClick() { designer_.UjParamClick(); }
void TfFoablak::ParamTorleseClick() { designer_.ParamTorleseClick(); }
void TfFoablak::PFelClick() { designer_.PFelClick(); }
void TfFoablak::PLeClick() { designer_.PLeClick(); }
void TfFoablak::CimekJavitasaClick() { designer_.CimekJavitasaClick(); }

// ---- Value editor ---------------------------------------------------------------------------

void TfFoablak::NextGrid1CellClick(int col, int row) {
  // Filling a tab writes up to four normalised values; in design mode one selection whose
  // saves fail tells so once.
  const TParamModel::TSaveScope scope(model_);
  valueEditors_.AddressNotEditable = menuAddressNotEditable->isChecked();
  valueEditors_.NextGrid1CellClick(col, row);
}

void TfFoablak::ApplyValueEditorMode(bool designMode) {
  designMode ? valueEditors_.EnterDesignMode() : valueEditors_.EnterUseMode();
}

std::optional<QColor> TfFoablak::ParamGridCellColoring(int col, int row) const {
  // Addresses shared by two parameters, in their own colour beside the machine addresses.
  const TCellMark machine = valueEditors_.ParamGridCellColoring(col, row);
  switch (AddressCellMark(machine, col == colCim && designer_.AddressOverlaps(row))) {
    case TCellMark::Red:
      return QColor(Qt::red);
    case TCellMark::Shared:
      return QColor(255, 165, 0);
    case TCellMark::Normal:
      return ComparisonColoring(row).value_or(ParamGrid->palette().color(QPalette::Base));
    case TCellMark::Keep:
      break;
  }
  return ComparisonColoring(row);
}
