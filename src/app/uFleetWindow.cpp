/*
 * Builds and runs the fleet window, where the user picks a change (the grid's current values, a
 * value file or an EEPROM image), the target addresses, the group, failure and parallel limits, a
 * server port and a store file. Start turns the controls into a TFleetDefinition, opens a new
 * store or resumes an existing one, then builds the context and the operation on def_ and the
 * store and opens the device server on the chosen port. The operation's callbacks feed ShowDevice,
 * ShowProgress and Finish; Finish closes the server and tells the main window the run ended.
 * shown_ mirrors the device table in address order, so a device's position in the map is its row.
 * The report and the snapshot view read the running store, or else open the file the store field
 * names.
 */
#include "app/uFleetWindow.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "app/CompareColours.h"
#include "app/uFejlesztoi.h"
#include "app/uFoablak.h"
#include "files/ValueCompare.h"
#include "files/ValueFile.h"
#include "fleet/FleetChange.h"
#include "fleet/FleetReport.h"
#include "fleet/FleetTargets.h"
#include "params/EepromImage.h"
#include "params/ParamGridColumns.h"
#include "platform/Clock.h"
#include "platform/Cp1250.h"
#include "platform/Dialogs.h"
#include "platform/SafeFile.h"
#include "platform/TimeMs.h"
#include "server/ZEBTCPServer.h"

namespace {

// Both overloads read their argument as UTF-8; device messages and grid cells are CP1250 and go
// through Cp1250ToUtf8 before reaching them.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// The most bytes an EEPROM-image file may hold when BuildChangeOf reads it.
constexpr int kImageLimit = TEepromImage::kSize;

// The state column's words; the trailing return covers a value outside the enumerators.
const char* StateText(TFleetState state) {
  switch (state) {
    case TFleetState::fsPending: return "várakozik";
    case TFleetState::fsWorking: return "folyamatban";
    case TFleetState::fsDone: return "kész";
    case TFleetState::fsUnchanged: return "változatlan";
    case TFleetState::fsFailed: return "hibás";
    case TFleetState::fsNotSeen: return "nem jelentkezett";
  }
  return "";
}

const char* StepText(TFleetStep step) {
  switch (step) {
    case TFleetStep::fsConnect: return "kapcsolódás";
    case TFleetStep::fsRead: return "olvasás";
    case TFleetStep::fsWrite: return "írás";
    case TFleetStep::fsSnapshotAfter: return "záró olvasás";
    case TFleetStep::fsEnd: return "";
  }
  return "";
}

// Later checks override earlier ones: fsDone gives the written or verified text, a vNo
// verification replaces even that, and a failed device with no text yet gets a plain error word. A
// nonzero code is appended, so a failed device with code 5 reads "hiba (kód 5)".
std::string ResultText(const TFleetDevice& d) {
  std::string out;
  if (d.State == TFleetState::fsDone) out = d.Verified == TVerified::vYes ? "ellenőrizve" : "kiírva";
  if (d.Verified == TVerified::vNo) out = "eltér a visszaolvasott";
  if (d.State == TFleetState::fsFailed && out.empty()) out = "hiba";
  if (d.ErrorCode != 0) out += " (kód " + std::to_string(d.ErrorCode) + ")";
  return out;
}

const char* EndText(TFleetEnd end) {
  switch (end) {
    case TFleetEnd::feNone: return "";
    case TFleetEnd::feAllFinal: return "A művelet véget ért.";
    case TFleetEnd::feTimeout: return "Lejárt az idő.";
    case TFleetEnd::feThreshold: return "Túl sok hiba egy csoportban, a művelet leállt.";
    case TFleetEnd::feStopped: return "Leállítva.";
    case TFleetEnd::feStoreFailed: return "A tárolófájl nem írható, a művelet leállt.";
  }
  return "";
}

// Qt shows the special text when the box sits at its minimum, not at zero; spMaxFailed has minimum
// -1, so -1 is the value shown as "nincs".
QSpinBox* NewSpin(const char* name, int min, int max, int value, const char* zeroText) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(min, max);
  spin->setValue(value);
  if (zeroText) spin->setSpecialValueText(U(zeroText));
  return spin;
}

// A line edit with its "..." button, in one row.
QWidget* FileRow(QLineEdit*& edit, QPushButton*& button, const char* editName, const char* buttonName) {
  auto* row = new QWidget;
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  edit = new QLineEdit;
  edit->setObjectName(editName);
  button = new QPushButton(U("..."));
  button->setObjectName(buttonName);
  // The button is kept to the width of its three dots plus 24 pixels of margin, leaving the rest
  // of the row to the edit.
  button->setMaximumWidth(button->fontMetrics().horizontalAdvance(U("...")) + 24);
  box->addWidget(edit, 1);
  box->addWidget(button);
  return row;
}

}  // namespace

// Qt::Window makes the widget a top-level window while still parented to the main window, which
// therefore deletes it. With no operation yet, UpdateButtons enables Start and disables Stop.
TfFleetWindow::TfFleetWindow(TfFoablak& owner) : QWidget(&owner, Qt::Window), owner_(owner) {
  setObjectName("fFleet");
  setWindowTitle(U("Flottaművelet"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(BuildChange(), 1);
  top->addWidget(BuildTargets(), 1);
  layout->addLayout(top);
  layout->addWidget(BuildRun(), 1);
  resize(900, 600);
  UpdateButtons();
}

TfFleetWindow::~TfFleetWindow() {
  // The operation lets go of the server's event before the window's parts go.
  op_.reset();
  // The operation was constructed on *ctx_ and *store_, so those are released only after it.
  ctx_.reset();
  store_.reset();
}

QWidget* TfFleetWindow::BuildChange() {
  auto* group = new QGroupBox(U("A változtatás"));
  auto* grid = new QGridLayout(group);
  rbGridValues = new QRadioButton(U("A táblázat jelenlegi értékei"));
  rbGridValues->setObjectName("rbGridValues");
  // The grid's values are the default source; choosing a file through PickFile switches the radio
  // button.
  rbGridValues->setChecked(true);
  rbValueFile = new QRadioButton(U("Értékfájl:"));
  rbValueFile->setObjectName("rbValueFile");
  rbImage = new QRadioButton(U("EEPROM-kép:"));
  rbImage->setObjectName("rbImage");
  grid->addWidget(rbGridValues, 0, 0, 1, 2);
  grid->addWidget(rbValueFile, 1, 0);
  grid->addWidget(FileRow(edValueFile, buttValueFile, "edValueFile", "buttValueFile"), 1, 1);
  grid->addWidget(rbImage, 2, 0);
  grid->addWidget(FileRow(edImage, buttImage, "edImage", "buttImage"), 2, 1);
  chbVerify = new QCheckBox(U("Kiírás után ellenőrzés"));
  chbVerify->setObjectName("chbVerify");
  // Only the initial state; BuildDefinition copies the main window's options and then overrides
  // this one field with the box.
  chbVerify->setChecked(owner_.CurrentOptions().VerifyAfterWrite);
  grid->addWidget(chbVerify, 3, 0, 1, 2);
  auto* note = new QLabel(U("Csak az eltérő paraméterek íródnak ki; a gépcím sorait a főablak jelölője szerint "
                            "kihagyja, a válaszidők a naplózóablakéi."));
  note->setWordWrap(true);
  grid->addWidget(note, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  // PickFile also checks the given radio button, so picking a file selects that source of the
  // change.
  connect(buttValueFile, &QPushButton::clicked, this,
          [this] { PickFile(edValueFile, rbValueFile, "Értékfájl", "Értékfájlok (*.ini)|*.ini|Minden fájl (*.*)|*.*"); });
  connect(buttImage, &QPushButton::clicked, this,
          [this] { PickFile(edImage, rbImage, "EEPROM-kép", "Minden fájl (*.*)|*.*"); });
  return group;
}

QWidget* TfFleetWindow::BuildTargets() {
  auto* group = new QGroupBox(U("A készülékek"));
  auto* form = new QGridLayout(group);
  rbTargetList = new QRadioButton(U("Címek:"));
  rbTargetList->setObjectName("rbTargetList");
  rbTargetList->setChecked(true);
  edTargets = new QLineEdit;
  edTargets->setObjectName("edTargets");
  edTargets->setPlaceholderText(U("1-20, 35, 40"));
  rbTargetFile = new QRadioButton(U("Címlista:"));
  rbTargetFile->setObjectName("rbTargetFile");
  rbAllConnecting = new QRadioButton(U("Minden jelentkező készülék"));
  rbAllConnecting->setObjectName("rbAllConnecting");
  form->addWidget(rbTargetList, 0, 0);
  form->addWidget(edTargets, 0, 1);
  form->addWidget(rbTargetFile, 1, 0);
  form->addWidget(FileRow(edTargetFile, buttTargetFile, "edTargetFile", "buttTargetFile"), 1, 1);
  form->addWidget(rbAllConnecting, 2, 0, 1, 2);
  auto* numbers = new QFormLayout;
  // The minimums carry the special meanings (0 for one group, -1 for no limit, 0 for unlimited);
  // BuildDefinition copies these raw values into TFleetOptions.
  spGroupSize = NewSpin("spGroupSize", 0, 1000000, 0, "egy csoport");
  spMaxFailed = NewSpin("spMaxFailed", -1, 1000000, -1, "nincs");
  spParallel = NewSpin("spParallel", 0, 1000000, 0, "korlátlan");
  numbers->addRow(U("Csoportméret:"), spGroupSize);
  numbers->addRow(U("Megengedett hibák csoportonként:"), spMaxFailed);
  numbers->addRow(U("Egyszerre dolgozó készülékek:"), spParallel);
  form->addLayout(numbers, 3, 0, 1, 2);
  form->setRowStretch(4, 1);
  connect(buttTargetFile, &QPushButton::clicked, this, [this] {
    PickFile(edTargetFile, rbTargetFile, "Címlista", "Szövegfájlok (*.txt)|*.txt|Minden fájl (*.*)|*.*");
  });
  // textEdited fires only for the user's typing, not for setText, so typing an address list
  // selects that kind of target.
  connect(edTargets, &QLineEdit::textEdited, this, [this] { rbTargetList->setChecked(true); });
  return group;
}

QWidget* TfFleetWindow::BuildRun() {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  // The port is read only at Begin, and UpdateButtons locks it during a run.
  spPort = NewSpin("spPort", 1, 65535, ZEB_SERVER_DEFAULT_PORT, nullptr);
  row->addWidget(new QLabel(U("Szerverport:")));
  row->addWidget(spPort);
  row->addWidget(new QLabel(U("Tárolófájl:")));
  row->addWidget(FileRow(edStore, buttStore, "edStore", "buttStore"), 1);
  box->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttStart = new QPushButton(U("Indítás"));
  buttStart->setObjectName("buttStart");
  buttStop = new QPushButton(U("Leállítás"));
  buttStop->setObjectName("buttStop");
  buttReport = new QPushButton(U("Jelentés..."));
  buttReport->setObjectName("buttReport");
  buttons->addWidget(buttStart);
  buttons->addWidget(buttStop);
  buttons->addStretch(1);
  buttons->addWidget(buttReport);
  box->addLayout(buttons);
  twDevices = new QTableWidget(0, tcCount);
  twDevices->setObjectName("twDevices");
  twDevices->setHorizontalHeaderLabels({U("Cím"), U("Távoli cím"), U("Állapot"), U("Lépés"), U("Módosítva"),
                                        U("Eredmény"), U("Üzenet")});
  twDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  twDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
  twDevices->verticalHeader()->setVisible(false);
  twDevices->horizontalHeader()->setStretchLastSection(true);
  // A remote address is read whole: wide enough for the longest IPv4 address and port.
  twDevices->setColumnWidth(1, twDevices->fontMetrics().horizontalAdvance("255.255.255.255:65535") + 12);
  box->addWidget(twDevices, 1);
  labStatus = new QLabel;
  labStatus->setObjectName("labStatus");
  box->addWidget(labStatus);
  connect(buttStart, &QPushButton::clicked, this, &TfFleetWindow::buttStartClick);
  connect(buttStop, &QPushButton::clicked, this, &TfFleetWindow::buttStopClick);
  connect(buttReport, &QPushButton::clicked, this, &TfFleetWindow::buttReportClick);
  // The address is taken from the row's first column, since rows follow shown_'s order rather than
  // any index of their own.
  connect(twDevices, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (QTableWidgetItem* item = twDevices->item(row, tcAddress)) ShowSnapshots(item->text().toUInt());
  });
  connect(buttStore, &QPushButton::clicked, this, [this] {
    // The dialog opens in the current store file's folder and proposes its file name.
    const auto chosen = owner_.Services().dialogs.SaveFile(Hu("Tárolófájl"), FiltersFromText(Hu("Flottatár (*.sqlite)|*.sqlite|Minden fájl (*.*)|*.*")),
                                                           std::filesystem::path(edStore->text().toStdString()).parent_path().string(),
                                                           std::filesystem::path(edStore->text().toStdString()).filename().string());
    if (chosen) edStore->setText(U(*chosen));
  });
  return page;
}

// The dialog starts in the folder of the edit's current path; on cancel neither the edit nor the
// radio button changes.
void TfFleetWindow::PickFile(QLineEdit* edit, QRadioButton* choice, const char* titleUtf8, const char* filters) {
  const auto chosen = owner_.Services().dialogs.OpenFile(
      Hu(titleUtf8), FiltersFromText(Hu(filters)),
      std::filesystem::path(edit->text().toStdString()).parent_path().string());
  if (!chosen) return;
  edit->setText(U(*chosen));
  choice->setChecked(true);
}

// The store sits in the database's folder, named after its stem and the clock's date: a database
// dir/params.db gives dir/params-flotta-YYYY-MM-DD.sqlite.
std::string TfFleetWindow::DefaultStorePath() const {
  const std::filesystem::path db = owner_.Model().DatabasePath();
  const WallTime now = owner_.Services().clock.Now();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.year, now.month, now.day);
  return (db.parent_path() / (db.stem().string() + "-flotta-" + date + ".sqlite")).string();
}

// defaultStore_ remembers the last proposed path, so a field still holding it is refreshed on the
// next showing, while a path the user typed is kept. During a run the field is left alone so it
// keeps naming the run's store.
void TfFleetWindow::showEvent(QShowEvent* event) {
  // The default follows the database and the day until the user names another file.
  if (!Running() && (edStore->text().isEmpty() || edStore->text().toStdString() == defaultStore_)) {
    defaultStore_ = DefaultStorePath();
    edStore->setText(U(defaultStore_));
  }
  QWidget::showEvent(event);
}

// Messages are built in UTF-8 here, while the dialog service takes CP1250 text.
void TfFleetWindow::Error(const std::string& utf8) {
  owner_.Services().dialogs.Message(TMessageKind::mkError, Utf8ToCp1250(utf8));
}

// Each failing branch uses the comma operator: it shows the error box, then returns false.
bool TfFleetWindow::BuildChangeOf(TFleetDefinition& def) {
  TParamGrid& grid = owner_.Model().ParamGrid;
  std::string error;
  if (rbValueFile->isChecked()) {
    const std::string path = edValueFile->text().toStdString();
    if (path.empty()) return Error("Nincs megadva az értékfájl."), false;
    def.Change.Kind = TChangeKind::ckValues;
    // The path is made absolute and normalised so that what goes into the definition does not
    // depend on the working directory.
    def.Change.ValuesPath = std::filesystem::absolute(path).lexically_normal().string();
    // A file that cannot be read is told once here, not once per device.
    if (!ReadValueFile(grid, def.Change.ValuesPath, owner_)) return false;
  } else if (rbImage->isChecked()) {
    def.Change.Kind = TChangeKind::ckImage;
    // The read stops at kImageLimit bytes; the error text comes from ReadFileAtMost.
    if (!ReadFileAtMost(edImage->text().toStdString(), kImageLimit, def.Change.Image, error))
      return Error("Az EEPROM-kép nem olvasható: " + error), false;
  } else {
    // The values as they stand now become an image, so that the store keeps them and a
    // resumed run writes the same ones even after the grid changed.
    TEepromImage image;
    // Only rows whose address and size fit the image are written, each value cut to its size: a
    // row at address 10 with size 2 and value "abcd" writes "ab" at 10.
    for (int r = 0; r < grid.RowCount(); ++r) {
      const int64_t cim = grid.CellInt(colCim, r), meret = grid.CellInt(colMeret, r);
      if (CheckImageFit(cim, meret) == TImageFit::Fits) image.Write(cim, grid.Cell(colAktualis_ertek, r).substr(0, meret));
    }
    def.Change.Kind = TChangeKind::ckImage;
    // The image's bytes are copied into the change as a string.
    def.Change.Image.assign(reinterpret_cast<const char*>(image.Bytes.data()), image.Bytes.size());
  }
  // Every kind of change is checked against the grid here, after its own reading step.
  if (!CheckChange(def.Change, grid, error)) return Error(error), false;
  return true;
}

bool TfFleetWindow::BuildTargetsOf(TFleetTargets& targets) {
  std::string error;
  // The assignment's value is returned, so this sets the flag and returns true.
  if (rbAllConnecting->isChecked()) return targets.AllConnecting = true;
  if (rbTargetList->isChecked()) {
    // A list that parses but yields no address is rejected too; with no parser error, the fixed
    // "no address in it" text is shown.
    if (!ParseTargetList(edTargets->text().toStdString(), targets.Addresses, error) || targets.Addresses.empty())
      return Error("Hibás címlista: " + (error.empty() ? std::string("nincs benne cím") : error)), false;
    return true;
  }
  std::string contents;
  // The address file is read up to 16 << 20 bytes, 16 MiB.
  if (!ReadFileAtMost(edTargetFile->text().toStdString(), 16 << 20, contents, error))
    return Error("A címlista nem olvasható: " + error), false;
  if (!ParseTargetFile(contents, targets.Addresses, error) || targets.Addresses.empty())
    return Error("Hibás címlista: " + (error.empty() ? std::string("nincs benne cím") : error)), false;
  return true;
}

// def is cleared first so nothing from an earlier build survives. Targets are built before the
// change, so a bad target list is reported before a value file is read.
bool TfFleetWindow::BuildDefinition(TFleetDefinition& def) {
  if (!owner_.Model().DatabaseOpen()) return Error("Nincs megnyitott paraméter-adatbázis."), false;
  def = {};
  def.Database = std::filesystem::absolute(owner_.Model().DatabasePath()).lexically_normal().string();
  if (!BuildTargetsOf(def.Targets) || !BuildChangeOf(def)) return false;
  TFleetOptions& o = def.Options;
  o.Settings = owner_.CurrentOptions();
  o.Settings.VerifyAfterWrite = chbVerify->isChecked();
  // The answer timeouts come from the application object, the ones the log window edits.
  const TEepromTimeouts t = owner_.App().Timeouts();
  o.ReadTimeoutMs = t.ReadEeprom;
  o.WriteTimeoutMs = t.WriteEeprom;
  o.Repeat = t.Repeat;
  o.LongTimeouts = owner_.LongTimeouts();
  // The spin boxes' raw values, including their special minimums.
  o.GroupSize = spGroupSize->value();
  o.MaxFailed = spMaxFailed->value();
  o.Parallel = spParallel->value();
  return true;
}

// If the file exists, the user is asked whether to resume it; "No" returns null without an error
// box. Otherwise the store is opened with creation on. An error from exists counts as the file
// being absent.
std::unique_ptr<TFleetStore> TfFleetWindow::OpenStore(const std::string& path) {
  std::string error;
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (exists && owner_.Services().dialogs.Question(
                    TMessageKind::mkConfirmation,
                    Hu("A tárolófájl már létezik:\n") + Utf8ToCp1250(path) +
                        Hu("\nFolytatja a benne rögzített flottaműveletet?"),
                    TQuestionButtons::qbYesNo) != TAnswer::ansYes)
    return nullptr;
  auto store = OpenSqliteFleetStore(path, !exists, error);
  if (!store) Error("A tárolófájl nem használható: " + error);
  return store;
}

// The definition is built and checked before any store is touched, so a bad control leaves the
// previous run's parts as they were.
void TfFleetWindow::buttStartClick() {
  if (Running()) return;
  TFleetDefinition def;
  if (!BuildDefinition(def)) return;
  const std::string path = edStore->text().toStdString();
  if (path.empty()) return Error("Nincs megadva a tárolófájl.");
  // The last run's parts go before the next one takes the server.
  op_.reset();
  ctx_.reset();
  // If the store cannot be opened, store_ stays null and def_ keeps its earlier value; no run
  // starts.
  store_ = OpenStore(path);
  if (!store_) return;
  // def_ must hold the definition before Begin, since the context is built from it.
  def_ = std::move(def);
  Begin();
}

void TfFleetWindow::Begin() {
  TZEBTCPServer& server = owner_.Server();
  owner_.FleetStarting();
  const Clock& clock = owner_.Services().clock;
  // The wall-clock lambda gives the context the current time in milliseconds.
  ctx_ = std::make_unique<TFleetContext>(TFleetContext{owner_.Services().clock, owner_.Services().timers, server,
                                                       owner_.Dm(), def_,
                                                       [&clock] { return WallTimeToMs(clock.Now()); }});
  op_ = std::make_unique<TFleetOperation>(*ctx_, *store_);
  // The callbacks route every change the operation reports into this window's table, status line
  // and end handling.
  op_->OnDeviceChange = [this](const TFleetDevice& d) { ShowDevice(d); };
  op_->OnProgress = [this](const TFleetProgress& p) { ShowProgress(p); };
  op_->OnFinished = [this] { Finish(); };
  // The map and the table are emptied together, so map positions stay equal to row numbers.
  shown_.clear();
  twDevices->setRowCount(0);
  std::string error;
  // On a failed start the operation is dropped and the main window is told the run ended, undoing
  // FleetStarting.
  if (!op_->Start(error)) {
    op_.reset();
    owner_.FleetEnded();
    UpdateButtons();
    return Error(error);
  }
  // The server is switched off before setting the port so that reopening it takes the new port.
  server.SetActive(false);
  server.SetPort(spPort->value());
  server.SetActive(true);
  // When the port cannot be opened the operation is asked to stop; the window still fills its
  // table below.
  if (!server.Active()) {
    op_->Stop();
    Error("A szerverport (" + std::to_string(spPort->value()) + ") nem nyitható meg.");
  }
  // A resumed store brings devices with earlier results, so the table is filled before any device
  // dials in.
  for (const TFleetDevice& d : op_->Devices()) ShowDevice(d);
  if (op_) ShowProgress(op_->Progress());
  UpdateButtons();
  emit runningChanged(Running());
}

void TfFleetWindow::Finish() {
  owner_.Server().SetActive(false);
  owner_.FleetEnded();
  if (op_) {
    // ShowDevice writes into shown_, so the loop runs over a copy. Showing every device again is
    // needed because Running() is now false: devices still in fsWorking are shown as cut off.
    const auto shown = shown_;
    for (const auto& [address, device] : shown) ShowDevice(device);
    ShowProgress(op_->Progress());
    if (op_->EndReason() == TFleetEnd::feStoreFailed) Error("A tárolófájl nem írható: " + op_->StoreError());
  }
  UpdateButtons();
  emit runningChanged(false);
}

void TfFleetWindow::StopOperation() {
  // Stop is only asked for; the operation reports its end through OnFinished, which calls Finish.
  if (Running()) op_->Stop();
  UpdateButtons();
}

void TfFleetWindow::buttStopClick() { StopOperation(); }

void TfFleetWindow::ShowDevice(const TFleetDevice& d) {
  // std::map keeps addresses sorted, so the device's position in the map is its row. With
  // addresses 3 and 7 shown, a new 5 lands at position 1 and a row is inserted between them.
  auto [it, added] = shown_.insert_or_assign(d.Address, d);
  const int row = static_cast<int>(std::distance(shown_.begin(), it));
  if (added) twDevices->insertRow(row);
  std::string changed;
  // Each changed parameter's text goes on its own line in the tooltip of the changed column.
  for (const TChangedParam& c : d.Changed) changed += (changed.empty() ? "" : "\n") + ChangedText(c);
  // A device still working when a run ended was cut off; the next run redoes it.
  const bool cutOff = d.State == TFleetState::fsWorking && !Running();
  const QString cells[tcCount] = {QString::number(d.Address),
                                  U(RemoteText(d)),
                                  U(cutOff ? "megszakadt" : StateText(d.State)),
                                  U(d.State == TFleetState::fsWorking && !cutOff ? StepText(d.Step) : ""),
                                  d.Written > 0 || IsFinal(d.State) ? QString::number(d.Written) : QString(),
                                  U(ResultText(d)),
                                  U(Cp1250ToUtf8(d.Message))};
  for (int c = 0; c < tcCount; ++c) {
    auto* item = twDevices->item(row, c);
    // Cells are created on the row's first showing and reused afterwards.
    if (!item) twDevices->setItem(row, c, item = new QTableWidgetItem);
    item->setText(cells[c]);
    if (c == tcChanged) item->setToolTip(U(changed));
  }
}

void TfFleetWindow::ShowProgress(const TFleetProgress& p) {
  QString text = U("Várakozik: %1 · folyamatban: %2 · kész: %3 · változatlan: %4 · hibás: %5 · nem jelentkezett: %6")
                     .arg(p.Pending)
                     .arg(p.Working)
                     .arg(p.Done)
                     .arg(p.Unchanged)
                     .arg(p.Failed)
                     .arg(p.NotSeen);
  // The end reason is shown once the operation has finished; a stop that was asked for but has not
  // finished yet gets its own note.
  if (op_ && op_->Finished()) text += U(" — ") + U(EndText(op_->EndReason()));
  else if (op_ && op_->EndReason() == TFleetEnd::feStopped) text += U(" — leállítás folyamatban");
  labStatus->setText(text);
}

void TfFleetWindow::UpdateButtons() {
  const bool running = Running();
  buttStart->setEnabled(!running);
  buttStop->setEnabled(running);
  // The port, the store path and its button are locked while the server and the store are in use.
  for (QWidget* w : {static_cast<QWidget*>(spPort), static_cast<QWidget*>(edStore), static_cast<QWidget*>(buttStore)})
    w->setEnabled(!running);
}

// During a run the run's store is used. Otherwise the named file is opened without creation, and
// opened owns it for the caller's scope.
TFleetStore* TfFleetWindow::StoreForReading(std::unique_ptr<TFleetStore>& opened) {
  if (store_) return store_.get();
  std::string error;
  opened = OpenSqliteFleetStore(edStore->text().toStdString(), false, error);
  if (!opened) Error("A tárolófájl nem használható: " + error);
  return opened.get();
}

void TfFleetWindow::buttReportClick() {
  std::unique_ptr<TFleetStore> opened;
  TFleetStore* store = StoreForReading(opened);
  if (!store) return;
  const std::filesystem::path storePath = edStore->text().toStdString();
  const auto chosen = owner_.Services().dialogs.SaveFile(
      Hu("Jelentés mentése"),
      FiltersFromText(Hu("Weblap (*.html)|*.html|Excel-munkafüzet (*.xlsx)|*.xlsx|CSV (*.csv)|*.csv")),
      storePath.parent_path().string(), storePath.stem().string() + ".html");
  if (!chosen) return;
  // The format follows the chosen file's extension, not the dialog's filter.
  const auto format = FleetReportFormatOf(std::filesystem::path(*chosen).extension().string());
  if (!format) return Error("A jelentés html, xlsx vagy csv lehet.");
  std::string bytes, error;
  // The report is built from the store's devices, so it includes earlier runs kept in a resumed
  // store.
  if (!FleetReportBytes(store->Devices(), *format, bytes, error) || !ReplaceFile(*chosen, bytes, error))
    return Error("A jelentés nem készült el: " + error);
}

void TfFleetWindow::ShowSnapshots(uint32_t address) {
  std::unique_ptr<TFleetStore> opened;
  TFleetStore* store = StoreForReading(opened);
  if (!store) return;
  const std::optional<std::string> before = store->Snapshot(address, TSnapshotKind::skBefore);
  const std::optional<std::string> after = store->Snapshot(address, TSnapshotKind::skAfter);
  // Either side alone is enough to open the view; the missing side's column stays empty.
  if (!before && !after)
    return owner_.Services().dialogs.Message(TMessageKind::mkInformation,
                                             Hu("Erről a készülékről még nincs pillanatkép."));
  const TParamGrid& grid = owner_.Model().ParamGrid;
  // The rows follow the grid as it is now, not as it was when the snapshots were taken.
  auto* table = new QTableWidget(grid.RowCount(), scCount);
  table->setObjectName("twSnapshots");
  table->setHorizontalHeaderLabels({U("Cím"), U("Leírás"), U("Előtte"), U("Utána")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);
  // A row the snapshot does not reach (a shorter read) stays empty on that side.
  const auto valueIn = [&grid](const std::optional<std::string>& image, int row) -> std::optional<std::string> {
    const int64_t cim = grid.CellInt(colCim, row), meret = grid.CellInt(colMeret, row);
    // A row is left out on a side when its address and size do not fit the image, or when the
    // snapshot is shorter: address 100 with size 4 against a 102-byte snapshot gives nothing.
    if (!image || CheckImageFit(cim, meret) != TImageFit::Fits || cim + meret > static_cast<int64_t>(image->size()))
      return std::nullopt;
    return image->substr(static_cast<size_t>(cim), static_cast<size_t>(meret));
  };
  for (int r = 0; r < grid.RowCount(); ++r) {
    const int64_t meret = grid.CellInt(colMeret, r);
    const std::string tipus = grid.Cell(colTipus, r);
    const auto b = valueIn(before, r), a = valueIn(after, r);
    const auto readable = [&](const std::optional<std::string>& v) {
      return v ? U(Cp1250ToUtf8(ReadableValue(*v, meret, tipus))) : QString();
    };
    const QString cells[scCount] = {QString::number(grid.CellInt(colCim, r)), U(Cp1250ToUtf8(grid.Cell(colLeiras, r))),
                                    readable(b), readable(a)};
    // A row is coloured only when both sides have a value and those values differ.
    const bool differs = b && a && *b != *a;
    for (int c = 0; c < scCount; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (differs) item->setBackground(kDifferentRowColour);
      table->setItem(r, c, item);
    }
  }
  // The dialog deletes itself when closed, and the QPointer in SnapshotView becomes null then.
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(U("Pillanatképek: %1").arg(address));
  auto* box = new QVBoxLayout(dialog);
  box->addWidget(table);
  dialog->resize(640, 420);
  dialog->show();
  SnapshotView = dialog;
}
