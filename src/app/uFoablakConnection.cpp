// The connection group "A kapcsolat beállításai": how the device is reached, opening and
// closing the link, and the saved connections. Its controls stand here with their initial
// states; the handlers are wired and wait for the connection rules.

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/SmallWidgets.h"
#include "app/uFejlesztoi.h"
#include "app/uFoablak.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QLineEdit* NewEdit(const char* name, const char* text) {
  auto* e = new QLineEdit(U(text));
  e->setObjectName(name);
  return e;
}

}  // namespace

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
  top->addWidget(comlist, 1);
  top->addWidget(buttDetails);
  grid->addLayout(top, 0, 0, 1, 4);

  // Detail area.
  edHost = NewEdit("edHost", "");
  edAddress = NewEdit("edAddress", "1");
  edPort = NewEdit("edPort", "1");
  edBRate = NewEdit("edBRate", "115200");
  grid->addWidget(new QLabel(U("IP-cím (ha ethernetes):")), 1, 0);
  grid->addWidget(edHost, 1, 1);
  grid->addWidget(new QLabel(U("ZEB-cím:")), 1, 2);
  grid->addWidget(edAddress, 1, 3);
  grid->addWidget(new QLabel(U("Port (soros vagy TCP/IP):")), 2, 0);
  grid->addWidget(edPort, 2, 1);
  grid->addWidget(new QLabel(U("Baudrate:")), 2, 2);
  grid->addWidget(edBRate, 2, 3);

  Plusz = new QPushButton(U("Lista bővítése"));
  Plusz->setObjectName("Plusz");
  Minusz = new QPushButton(U("Az aktív listaelem törlése"));
  Minusz->setObjectName("Minusz");
  Minusz->setEnabled(false);
  chbZEBServer = new QCheckBox(U("Szerver mód"));
  chbZEBServer->setObjectName("chbZEBServer");
  chbGPRSTimeouts = new QCheckBox(U("10 mp-es válaszidők használata"));
  chbGPRSTimeouts->setObjectName("chbGPRSTimeouts");
  grid->addWidget(Plusz, 3, 0);
  grid->addWidget(Minusz, 3, 1);
  grid->addWidget(chbZEBServer, 3, 2);
  grid->addWidget(chbGPRSTimeouts, 3, 3);

  connect(buttPort, &QPushButton::clicked, this, &TfFoablak::ledPortChangeUser);
  connect(comlist, &QComboBox::activated, this, &TfFoablak::comlistSelect);
  connect(buttDetails, &QPushButton::clicked, this, &TfFoablak::buttDetailsClick);
  connect(edHost, &QLineEdit::textChanged, this, &TfFoablak::edHostChange);
  connect(edAddress, &QLineEdit::textChanged, this, &TfFoablak::edAddressChange);
  connect(edPort, &QLineEdit::textChanged, this, &TfFoablak::edPortChange);
  connect(edBRate, &QLineEdit::textChanged, this, &TfFoablak::edBRateChange);
  connect(Plusz, &QPushButton::clicked, this, &TfFoablak::PluszClick);
  connect(Minusz, &QPushButton::clicked, this, &TfFoablak::MinuszClick);
  connect(chbZEBServer, &QCheckBox::clicked, this, &TfFoablak::chbZEBServerClick);
  return grpConnection;
}

// The connection rules: the open/close button, the saved list and the first "CSYSI".
void TfFoablak::ledPortChangeUser() {}
void TfFoablak::KapcsolodasClick() {}
void TfFoablak::BontasClick() {}
void TfFoablak::comlistSelect() {}
void TfFoablak::buttDetailsClick() {}
void TfFoablak::edHostChange() {}
void TfFoablak::edAddressChange() {}
void TfFoablak::edPortChange() {}
void TfFoablak::edBRateChange() {}
void TfFoablak::PluszClick() {}
void TfFoablak::MinuszClick() {}
void TfFoablak::chbZEBServerClick() {}
void TfFoablak::timCommTryTimer() {}

void TfFoablak::LoadConnectionList(const std::string& databasePath) {
  // The grid layout and the saved connections of the database come here first.
  fFejlesztoi->SetTimeouts(LoadEepromTimeouts(DatabaseIniPath(databasePath)));
}

void TfFoablak::SaveConnectionList(const std::string&) {}
