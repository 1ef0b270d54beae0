// The connection group "A kapcsolat beállításai": how the device is reached, opening and
// closing the link, and the saved connections. The panel of the device operations holds
// the state and the rules; the group shows it and forwards what the user does.

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSignalBlocker>

#include "app/SmallWidgets.h"
#include "app/uFejlesztoi.h"
#include "app/uFoablak.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/ProgramSettings.h"
#include "platform/qt/QtText.h"

namespace {

// Builds a QString from a UTF-8 literal, so the accented Hungarian captions below come out as
// written.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Makes a line edit with its starting text and an object name.
QLineEdit* NewEdit(const char* name, const char* text) {
  auto* e = new QLineEdit(U(text));
  e->setObjectName(name);
  return e;
}

// The serial ports the system has, as the port field's hint.
QStringList SerialPorts() {
  QStringList ports;
  // Each entry is the port's system location, for example a device path. The sort is by text, so
  // "COM10" comes before "COM3".
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) ports << info.systemLocation();
  ports.sort();
  return ports;
}

}  // namespace

// Builds the group and returns it for the caller to place. Widgets created without a parent are
// owned by grpConnection once they are added to its layouts. ShowConnectionPanel uses these widget
// pointers without checking them, so this must run before the panel is first shown.
QWidget* TfFoablak::BuildConnectionGroup() {
  grpConnection = new QGroupBox(U("A kapcsolat beállításai"));
  grpConnection->setObjectName("grpConnection");
  auto* grid = new QGridLayout(grpConnection);

  // Top row: open/close, the LED, the saved connections, the detail switch.
  buttPort = new QPushButton(U("A port megnyitása"));
  buttPort->setObjectName("buttPort");
  iLedRound = new TLed;
  iLedRound->setObjectName("iLedRound");
  iLedRound->setStatusTip(U("Világít, amíg a készülékkel él a kapcsolat"));
  comlist = new QComboBox;
  comlist->setObjectName("comlist");
  comlist->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  comlist->setEditable(false);
  buttDetails = new QPushButton(U("Részletek... <"));
  buttDetails->setObjectName("buttDetails");
  auto* top = new QHBoxLayout;
  top->addWidget(buttPort);
  top->addWidget(iLedRound);
  // Stretch 1 gives the combo box all the spare width of the top row.
  top->addWidget(comlist, 1);
  top->addWidget(buttDetails);
  grid->addLayout(top, 0, 0, 1, 4);

  // Detail area, hidden by "Részletek...".
  panelDetails = new QWidget;
  panelDetails->setObjectName("panelDetails");
  auto* details = new QGridLayout(panelDetails);
  // Zero margins keep the nested grid from adding a second inset inside the group's own margin.
  details->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(panelDetails, 1, 0, 1, 4);
  edHost = NewEdit("edHost", "");
  edAddress = NewEdit("edAddress", "1");
  edPort = new THintEdit(U("1"), SerialPorts);
  edPort->setObjectName("edPort");
  edPort->setStatusTip(U("Soros portnál a COM-port száma (pl. 3) vagy az eszköz (pl. /dev/ttyUSB0), "
                         "TCP/IP-nél a port száma; a lefelé nyíl a rendszer soros portjait kínálja"));
  edBRate = NewEdit("edBRate", "115200");
  details->addWidget(new QLabel(U("IP-cím (ha ethernetes):")), 0, 0);
  details->addWidget(edHost, 0, 1);
  details->addWidget(new QLabel(U("ZEB-cím:")), 0, 2);
  details->addWidget(edAddress, 0, 3);
  details->addWidget(new QLabel(U("Port (soros vagy TCP/IP):")), 1, 0);
  details->addWidget(edPort, 1, 1);
  details->addWidget(new QLabel(U("Baudrate:")), 1, 2);
  details->addWidget(edBRate, 1, 3);

  Plusz = new QPushButton(U("Lista bővítése"));
  Plusz->setObjectName("Plusz");
  Minusz = new QPushButton(U("Az aktív listaelem törlése"));
  Minusz->setObjectName("Minusz");
  // Starts disabled; ShowConnectionPanel enables it when the panel's MinuszEnabled allows.
  Minusz->setEnabled(false);
  chbZEBServer = new QCheckBox(U("Szerver mód"));
  chbZEBServer->setObjectName("chbZEBServer");
  // Not connected to anything. Its state is read at each open or connect click (see
  // ledPortChangeUser and KapcsolodasClick).
  chbGPRSTimeouts = new QCheckBox(U("10 mp-es válaszidők használata"));
  chbGPRSTimeouts->setObjectName("chbGPRSTimeouts");
  details->addWidget(Plusz, 2, 0);
  details->addWidget(Minusz, 2, 1);
  details->addWidget(chbZEBServer, 2, 2);
  details->addWidget(chbGPRSTimeouts, 2, 3);

  connect(buttPort, &QPushButton::clicked, this, &TfFoablak::ledPortChangeUser);
  // activated is emitted only for a user's choice, not for setCurrentIndex in ShowConnectionPanel.
  connect(comlist, &QComboBox::activated, this, &TfFoablak::comlistSelect);
  connect(buttDetails, &QPushButton::clicked, this, &TfFoablak::buttDetailsClick);
  // textChanged also fires on setText, so ShowConnectionPanel's own writes come back through these
  // handlers; PanelFieldEdited stops the echo.
  connect(edHost, &QLineEdit::textChanged, this, &TfFoablak::edHostChange);
  connect(edAddress, &QLineEdit::textChanged, this, &TfFoablak::edAddressChange);
  connect(edPort, &QLineEdit::textChanged, this, &TfFoablak::edPortChange);
  connect(edBRate, &QLineEdit::textChanged, this, &TfFoablak::edBRateChange);
  connect(Plusz, &QPushButton::clicked, this, &TfFoablak::PluszClick);
  connect(Minusz, &QPushButton::clicked, this, &TfFoablak::MinuszClick);
  // clicked rather than toggled, because setChecked in ShowConnectionPanel emits no clicked, so
  // the panel's own state is not sent back to it.
  connect(chbZEBServer, &QCheckBox::clicked, this, &TfFoablak::chbZEBServerClick);
  return grpConnection;
}

// ---- The panel's state on screen ---------------------------------------------------------

void TfFoablak::ShowConnectionPanel() {
  // Before the controller exists there is no state to show.
  if (!panel_) return;
  const TConnectionPanel& p = *panel_;
  buttPort->setText(Cp1250ToQString(p.ButtonCaption()));
  // An edit already showing its field keeps its cursor; a changed text that comes back
  // here equals the field and so changes nothing further.
  const std::pair<QLineEdit*, TPanelField> edits[] = {{edHost, TPanelField::pfHost},
                                                      {edAddress, TPanelField::pfAddress},
                                                      {edPort, TPanelField::pfPort},
                                                      {edBRate, TPanelField::pfBaud}};
  for (const auto& [edit, field] : edits) {
    const QString text = Cp1250ToQString(p.Field(field));
    if (edit->text() != text) edit->setText(text);
  }
  chbZEBServer->setChecked(p.ServerMode());
  edHost->setEnabled(p.HostEnabled());
  QPalette hostColours = edHost->palette();
  // A disabled host edit takes the window's Button colour as its background, so it reads as
  // unavailable.
  hostColours.setColor(QPalette::Base, palette().color(p.HostEnabled() ? QPalette::Base : QPalette::Button));
  edHost->setPalette(hostColours);
  Minusz->setEnabled(p.MinuszEnabled());
  buttDetails->setText(Cp1250ToQString(p.DetailsCaption()));
  panelDetails->setVisible(p.DetailsShown());

  // The list in the panel's order, which is the sorted order.
  QStringList texts;
  for (int i = 0; i < p.List().Count(); ++i) texts << Cp1250ToQString(p.List().DisplayText(i));
  QStringList shown;
  for (int i = 0; i < comlist->count(); ++i) shown << comlist->itemText(i);
  // Blocks the combo box's signals until this method returns, across the clear, refill and
  // selection below.
  const QSignalBlocker quiet(comlist);
  // Rebuilt only when some text differs. An unchanged list keeps its items, for example while the
  // popup is open.
  if (shown != texts) {
    comlist->clear();
    comlist->addItems(texts);
  }
  // Set even when the items are unchanged, since the panel's selection can change on its own.
  comlist->setCurrentIndex(p.List().Selected());
}

void TfFoablak::PanelFieldEdited(TPanelField field, const QString& text) {
  if (!panel_) return;
  std::string value = QStringToCp1250(text);
  // Only a real change reaches SetField. Its OnChange calls ShowConnectionPanel again, whose
  // setText would otherwise come back here as another edit.
  if (value != panel_->Field(field)) panel_->SetField(field, std::move(value));
}

// ---- Controls -------------------------------------------------------------------------------

void TfFoablak::ledPortChangeUser() {
  // The long-timeout choice is taken at the click, not kept in step with the checkbox.
  panel_->LongTimeouts = chbGPRSTimeouts->isChecked();
  panel_->ledPortChangeUser();
}

void TfFoablak::KapcsolodasClick() {
  panel_->LongTimeouts = chbGPRSTimeouts->isChecked();
  panel_->KapcsolodasClick();
}

// Also run by the database open, which may come before the controller exists.
void TfFoablak::BontasClick() {
  if (panel_) {
    panel_->BontasClick();
    return;
  }
  // Without a panel there is no link to close; the buttons and LED are put in their closed state
  // directly.
  DisableDeviceButtons();
  SetLedLit(false);
}

// Passes the combo box's index, which follows the panel's list order set in ShowConnectionPanel.
void TfFoablak::comlistSelect() { panel_->comlistSelect(comlist->currentIndex()); }

void TfFoablak::buttDetailsClick() { panel_->buttDetailsClick(); }

void TfFoablak::edHostChange() { PanelFieldEdited(TPanelField::pfHost, edHost->text()); }

void TfFoablak::edAddressChange() { PanelFieldEdited(TPanelField::pfAddress, edAddress->text()); }

void TfFoablak::edPortChange() { PanelFieldEdited(TPanelField::pfPort, edPort->text()); }

void TfFoablak::edBRateChange() { PanelFieldEdited(TPanelField::pfBaud, edBRate->text()); }

void TfFoablak::PluszClick() { panel_->PluszClick(); }

void TfFoablak::MinuszClick() { panel_->MinuszClick(); }

void TfFoablak::chbZEBServerClick() { panel_->chbZEBServerClick(chbZEBServer->isChecked()); }

// ---- The database's companion file ----------------------------------------------------------

void TfFoablak::LoadConnectionList(const std::string& databasePath) {
  // Without a panel nothing is loaded and the list stays as it is.
  if (panel_) panel_->LoadConnectionList(databasePath);
}

bool TfFoablak::SaveConnectionList(const std::string& databasePath) {
  if (!panel_) return false;
  // The grid is passed so that its layout is saved into the same companion file as the list.
  const TCompanionIniSave save = panel_->SaveConnectionList(databasePath, &model_.ParamGrid);
  if (save.Saved()) return true;
  const std::string& error = save.LayoutError;
  // An empty LayoutError means the companion file itself failed, so the message names its path.
  // Otherwise the layout error text is used.
  const std::string text = IniWriteFailureText(error.empty() ? DatabaseIniPath(databasePath).string() : error);
  LogToWindow(text);
  ShowError(text);
  // Returning false after showing the error keeps IniMentClick from following it with its success
  // message.
  return false;
}
