// The connection group and the device buttons as the window wires them to the device
// operations, offscreen and in virtual time, without a device: the saved connections of
// the database's companion file, the edits' rules, the details switch, server mode, and
// what the buttons start and how their ends come back to the window.

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

#include "app/SmallWidgets.h"
#include "app/WindowTestSupport.h"
#include "app/uFejlesztoi.h"
#include "app/uMegszakito.h"
#include "comms/ZEBComms.h"
#include "params/ParamGridColumns.h"
#include "platform/IniFile.h"
#include "server/ZEBTCPServer.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QStringList Items(QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

std::vector<bool> Buttons(TfFoablak& w) {
  std::vector<bool> on;
  for (QPushButton* b : PanelButtons(w)) on.push_back(b->isEnabled());
  return on;
}

const std::vector<bool> kAllButtons(10, true);
const std::vector<bool> kOnlyIniButtons = {false, false, false, false, true, true, false, false, false, false};

// What the window shows of the connection, to compare one moment with another.
struct Edits {
  QString host, address, port, baud;
  bool operator==(const Edits&) const = default;
};
Edits EditsOf(TfFoablak& w) { return {Ctl<QLineEdit>(w, "edHost")->text(), Ctl<QLineEdit>(w, "edAddress")->text(), Ctl<QLineEdit>(w, "edPort")->text(), Ctl<QLineEdit>(w, "edBRate")->text()}; }

void Type(QLineEdit* edit, const char* text) {
  edit->selectAll();
  QTest::keyClicks(edit, U(text));
}

void Choose(TfFoablak& w, int index) {
  Ctl<QComboBox>(w, "comlist")->setCurrentIndex(index);
  emit Ctl<QComboBox>(w, "comlist")->activated(index);
}

// Real key presses, one character at a time, over the edit's whole text.
void KeyIn(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  for (const char c : text) QTest::sendKeyEvent(QTest::Click, edit, QTest::asciiToKey(c), c, Qt::NoModifier);
}

TEST_F(WindowTest, ConnectionListComesWithTheDatabaseAndGoesBackToItsCompanionFile) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  WriteFileBytes(DatabaseIniFile(),
                 "[COMLIST]\r\nSELECTEDITEM=1\r\n"
                 "[COMLISTITEM0]\r\nIP=zeta.example\r\nPORT=1001\r\nADDR=5\r\nBAUD=115200\r\n"
                 "[COMLISTITEM1]\r\nIP=\r\nPORT=3\r\nADDR=1\r\nBAUD=9600\r\n"
                 "[COMLISTITEM2]\r\nIP=10.0.0.7\r\nPORT=1001\r\nADDR=12\r\nBAUD=115200\r\n"
                 "[COMLISTITEM3]\r\nPORT=9\r\n"  // no IP: the list ends before it
                 "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=400\r\n");
  TfFoablak& w = Start();
  QComboBox* comlist = Ctl<QComboBox>(w, "comlist");

  // Sorted by their texts; the saved index counts in that order.
  EXPECT_EQ(Items(*comlist), (QStringList{"10.0.0.7       :1001 ZEB  12 Baud 115200",
                                            "COM3                 ZEB   1 Baud 9600",
                                            "zeta.example   :1001 ZEB   5 Baud 115200"}));
  EXPECT_EQ(comlist->currentIndex(), 1);
  EXPECT_EQ(EditsOf(w), (Edits{"", "1", "3", "9600"}));
  EXPECT_FALSE(comlist->isEditable());
  // Monospaced, so that the columns of the texts line up.
  const QFontMetrics metrics(comlist->font());
  EXPECT_EQ(metrics.horizontalAdvance("iiiiiiii"), metrics.horizontalAdvance("WWWWWWWW"));
  EXPECT_TRUE(Ctl<QPushButton>(w, "Minusz")->isEnabled());
  EXPECT_EQ(w.OperationOptions().Timeouts.ReadEeprom, 400);

  // A typed host leaves the selection; the new entry takes its sorted place.
  Type(Ctl<QLineEdit>(w, "edHost"), "abc.local");
  EXPECT_EQ(comlist->currentIndex(), -1);
  QTest::mouseClick(Ctl<QPushButton>(w, "Plusz"), Qt::LeftButton);
  ASSERT_EQ(comlist->count(), 4);
  EXPECT_EQ(comlist->itemText(1), "abc.local      :3    ZEB   1 Baud 9600");
  EXPECT_EQ(comlist->currentIndex(), -1);

  // The third entry chosen, then deleted: nothing is selected afterwards.
  Choose(w, 3);
  EXPECT_EQ(EditsOf(w), (Edits{"zeta.example", "5", "1001", "115200"}));
  QTest::mouseClick(Ctl<QPushButton>(w, "Minusz"), Qt::LeftButton);
  EXPECT_EQ(comlist->count(), 3);
  EXPECT_EQ(comlist->currentIndex(), -1);
  Choose(w, 1);

  Inside(w).SaveConnectionList(DatabaseFile().string());
  EXPECT_TRUE(dialogs_.messages.empty());
  IniFile ini(DatabaseIniFile());
  EXPECT_EQ(ini.ReadInteger("COMLIST", "SELECTEDITEM", -9), 1);
  EXPECT_EQ(ini.ReadString("COMLISTITEM0", "IP", "?"), "10.0.0.7");
  EXPECT_EQ(ini.ReadString("COMLISTITEM1", "IP", "?"), "abc.local");
  EXPECT_EQ(ini.ReadString("COMLISTITEM1", "BAUD", "?"), "9600");
  EXPECT_EQ(ini.ReadString("COMLISTITEM2", "PORT", "?"), "3");
  EXPECT_FALSE(ini.SectionExists("COMLISTITEM3"));
  // The grid's layout goes with it, and what else the file held stays.
  EXPECT_EQ(ini.ReadInteger("Common", "ColumnsCount", 0), w.Model().ParamGrid.ColumnCount());
  EXPECT_EQ(ini.ReadInteger("ZEB_TIMEOUTS", "READ_EEPROM", 0), 400);

  // Another database adds its entries to those listed.
  const std::filesystem::path other = programDir_ / "masik.mdb";
  MakeDatabase(other, ThreeRows());
  WriteFileBytes(programDir_ / "masik.INI", "[COMLISTITEM0]\r\nIP=192.168.1.2\r\nPORT=502\r\n");
  dialogs_.files.push_back(other.string());
  Ctl<QAction>(w, "FileOpen1")->trigger();
  EXPECT_EQ(comlist->count(), 4);
  EXPECT_EQ(comlist->itemText(1), "192.168.1.2    :502  ZEB   1 Baud 115200");
}

TEST_F(WindowTest, ConnectionSaveThatCannotWriteSaysSo) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  // A folder where the companion file should be: nothing can replace it.
  std::filesystem::create_directory(DatabaseIniFile());
  EXPECT_FALSE(Inside(w).SaveConnectionList(DatabaseFile().string()));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkError);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[0].text).rfind("Nem sikerült írni a beállításfájlt: ", 0), 0u)
      << Cp1250ToUtf8(dialogs_.messages[0].text);

  // "Kinézet mentése..." shows that error alone: no word that the layout was saved.
  dialogs_.messages.clear();
  Ctl<QAction>(w, "Kinzetmentse1")->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkError);
}

TEST_F(WindowTest, EditsDetailsAndServerModeFollowThePanelRules) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  QPushButton* buttDetails = Ctl<QPushButton>(w, "buttDetails");
  QPushButton* buttPort = Ctl<QPushButton>(w, "buttPort");
  QComboBox* comlist = Ctl<QComboBox>(w, "comlist");
  QLineEdit* edHost = Ctl<QLineEdit>(w, "edHost");
  QLineEdit* edPort = Ctl<QLineEdit>(w, "edPort");
  QGroupBox* grpConnection = Ctl<QGroupBox>(w, "grpConnection");
  w.show();
  EXPECT_EQ(EditsOf(w), (Edits{"", "1", "1", "115200"}));
  EXPECT_EQ(buttPort->text(), U("A port megnyitása"));
  EXPECT_FALSE(Ctl<QPushButton>(w, "Minusz")->isEnabled());

  // Two entries on serial devices nobody has: opening keeps the engine on, trying, and
  // the button offers to close.
  Type(edPort, "/dev/paramdeck-none-a");
  QTest::mouseClick(Ctl<QPushButton>(w, "Plusz"), Qt::LeftButton);
  Type(edPort, "/dev/paramdeck-none-b");
  Type(Ctl<QLineEdit>(w, "edAddress"), "7");
  QTest::mouseClick(Ctl<QPushButton>(w, "Plusz"), Qt::LeftButton);
  EXPECT_TRUE(Ctl<QPushButton>(w, "Minusz")->isEnabled());
  Choose(w, 0);
  EXPECT_EQ(EditsOf(w), (Edits{"", "1", "/dev/paramdeck-none-a", "115200"}));
  EXPECT_EQ(comlist->currentIndex(), 0);

  // Each edit: a typed character closes an open link and drops the selection.
  for (QLineEdit* edit : {edHost, Ctl<QLineEdit>(w, "edAddress"), edPort, Ctl<QLineEdit>(w, "edBRate")}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    Choose(w, 1);
    QTest::mouseClick(buttPort, Qt::LeftButton);
    EXPECT_EQ(buttPort->text(), U("A port bezárása"));
    ASSERT_TRUE(Inside(w).Engine()->Active());
    EXPECT_EQ(Inside(w).Engine()->Link.SerialDevice, "/dev/paramdeck-none-b");
    EXPECT_EQ(Inside(w).Engine()->Link.ZEBAddress, 7u);
    // Choosing closes as well, and keeps the entry chosen.
    Choose(w, 1);
    EXPECT_EQ(comlist->currentIndex(), 1);
    EXPECT_FALSE(Inside(w).Engine()->Active());
    QTest::mouseClick(buttPort, Qt::LeftButton);
    ASSERT_TRUE(Inside(w).Engine()->Active());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_9);
    EXPECT_EQ(comlist->currentIndex(), -1);
    EXPECT_FALSE(Inside(w).Engine()->Active());
    EXPECT_EQ(buttPort->text(), U("A port megnyitása"));
    EXPECT_FALSE(w.LedLit());
  }

  // Opening another database closes the link too.
  QTest::mouseClick(buttPort, Qt::LeftButton);
  ASSERT_TRUE(Inside(w).Engine()->Active());
  dialogs_.files.push_back(DatabaseFile().string());
  Ctl<QAction>(w, "FileOpen1")->trigger();
  EXPECT_FALSE(Inside(w).Engine()->Active());
  EXPECT_EQ(buttPort->text(), U("A port megnyitása"));

  // "Részletek...": only the top row, then everything again.
  const int fullHeight = grpConnection->sizeHint().height();
  QTest::mouseClick(buttDetails, Qt::LeftButton);
  EXPECT_EQ(buttDetails->text(), U("Részletek... >"));
  EXPECT_FALSE(edHost->isVisible());
  EXPECT_TRUE(comlist->isVisible());
  EXPECT_LT(grpConnection->sizeHint().height(), fullHeight);
  QTest::mouseClick(buttDetails, Qt::LeftButton);
  EXPECT_EQ(buttDetails->text(), U("Részletek... <"));
  EXPECT_TRUE(edHost->isVisible());
  EXPECT_EQ(grpConnection->sizeHint().height(), fullHeight);

  // Server mode: the host edit off, in the buttons' colour; the port is the server's.
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbZEBServer"), Qt::LeftButton);
  EXPECT_FALSE(edHost->isEnabled());
  EXPECT_EQ(edHost->palette().color(QPalette::Base), w.palette().color(QPalette::Button));
  Type(edPort, "0");
  QTest::mouseClick(buttPort, Qt::LeftButton);
  EXPECT_TRUE(Inside(w).Engine()->Link.WsServerMode);
  EXPECT_TRUE(w.Server().Active());
  QTest::mouseClick(buttPort, Qt::LeftButton);
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbZEBServer"), Qt::LeftButton);
  EXPECT_TRUE(edHost->isEnabled());
  EXPECT_EQ(edHost->palette().color(QPalette::Base), w.palette().color(QPalette::Base));
}

TEST_F(WindowTest, PortFieldOffersItsHintsAndTakesAnyText) {
  THintEdit edit(U("1"), [] { return QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}; });
  edit.show();
  EXPECT_EQ(edit.Hints(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}));
  // An edit takes a completion only while it has the focus, and a window without the
  // activation has none to give.
  edit.activateWindow();
  QCoreApplication::processEvents();
  ASSERT_TRUE(edit.isActiveWindow());
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_Down);
  QAbstractItemView* popup = edit.completer()->popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->model()->rowCount(), 2);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(edit.text(), "/dev/ttyUSB0");
  edit.clear();
  QTest::keyClicks(&edit, "COM3");
  EXPECT_EQ(edit.text(), "COM3");
}

TEST_F(WindowTest, DeviceButtonsStartTheOperationsAndTheirEndsComeBack) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  TfMegszakito* fMegszakito = Ctl<TfMegszakito>(w, "fMegszakito");
  w.show();
  w.SetLedLit(true);
  w.EnableDeviceButtons();
  ASSERT_EQ(Buttons(w), kAllButtons);
  const std::string noAnswer = "A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 2";

  // With the link closed the engine refuses at once; the refusal ends the read.
  QTest::mouseClick(Ctl<QPushButton>(w, "PBeolvas"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[0].text), noAnswer);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkInformation);
  EXPECT_EQ(Inside(w).Obj().PendingRow, -1);
  EXPECT_TRUE(fMegszakito->isHidden());
  EXPECT_TRUE(fMegszakito->Megszakitasgomb->isVisibleTo(fMegszakito));
  EXPECT_EQ(Buttons(w), kAllButtons);

  // The 1 kbyte question answered Cancel: nothing starts.
  QTest::mouseClick(Ctl<QPushButton>(w, "PTablaKiir"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].kind, TMessageKind::mkWarning);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.questions[0].text),
            "Figyelem! 1 kbyte-os EEPROM-méretet állítottál be. Biztos folytatod a kiírást?");
  EXPECT_TRUE(fMegszakito->isHidden());
  EXPECT_FALSE(Inside(w).Transfer().Running());
  EXPECT_EQ(Buttons(w), kAllButtons);

  // The menu's option as it stands at the click: 16-byte segments without the question.
  Ctl<QAction>(w, "menuARM_EEPROM")->trigger();
  ASSERT_FALSE(Ctl<QAction>(w, "menuARM_EEPROM")->isChecked());
  QTest::mouseClick(Ctl<QPushButton>(w, "PTablaBeolvas"), Qt::LeftButton);
  EXPECT_TRUE(fMegszakito->isVisible());
  EXPECT_TRUE(fMegszakito->isModal());
  EXPECT_EQ(Buttons(w), kOnlyIniButtons);
  EXPECT_EQ(Inside(w).Transfer().SegmentSize(), 16);
  vt_.Advance(100);
  EXPECT_EQ(fMegszakito->Feliratlabel->text(), U("1. szegmens lekérdezése..."));
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[1].text), noAnswer);
  EXPECT_TRUE(fMegszakito->isHidden());
  EXPECT_EQ(Buttons(w), kAllButtons);
  vt_.Advance(1000);
  EXPECT_EQ(dialogs_.messages.size(), 2u);  // the transfer is over, not retrying

  // "Alapértékek beállítása": every default into its current value, nothing else.
  TParamGrid& grid = w.Model().ParamGrid;
  for (int r = 0; r < grid.RowCount(); ++r) grid.SetCell(colAlapertek, r, std::string(1, static_cast<char>('A' + r)));
  QTest::mouseClick(Ctl<QPushButton>(w, "buttSetDefaultForAll"), Qt::LeftButton);
  // The value editor shows the selected row again, which pads its value to the row's size.
  for (int r = 0; r < grid.RowCount(); ++r) {
    const std::string& value = grid.Cell(colAktualis_ertek, r);
    EXPECT_EQ(value.substr(0, 1), std::string(1, static_cast<char>('A' + r)));
    EXPECT_EQ(value.find_first_not_of('\0', 1), std::string::npos) << r;
  }
  EXPECT_EQ(dialogs_.messages.size(), 2u);

  // Closing darkens the LED and leaves the two INI buttons.
  Inside(w).CloseLink();
  EXPECT_FALSE(w.LedLit());
  EXPECT_EQ(Buttons(w), kOnlyIniButtons);
}

TEST_F(WindowTest, SegmentSizeOutOfRangeRefusesTheTransferFromTheWindow) {
  WriteFileBytes(SettingsFile(), "[SETTINGS]\r\nSEGMENT_SIZE=300\r\n");
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  w.SetLedLit(true);
  w.EnableDeviceButtons();
  QTest::mouseClick(Ctl<QPushButton>(w, "PTablaBeolvas"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(Cp1250ToUtf8(dialogs_.messages[0].text).find("SEGMENT_SIZE beállítás értéke (300) érvénytelen: 1 és 128"),
            std::string::npos);
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
  EXPECT_EQ(Buttons(w), kAllButtons);
  EXPECT_EQ(vt_.ActiveTimerCount(), 0u);
}

}  // namespace

namespace {

// The box is typed into with real keys. A negative number opens no link, so nothing leaves
// the window (it was read as 255 and the identification went out as a broadcast); the same
// steps with a device address then reach the listening end, which shows what is looked for.
TEST_F(WindowTest, ANegativeAddressTypedIntoTheBoxSendsNothingAndSaysWhy) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  QPushButton* buttPort = Ctl<QPushButton>(w, "buttPort");
  QLineEdit* edAddress = Ctl<QLineEdit>(w, "edAddress");
  w.show();
  QTcpServer device;
  ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
  KeyIn(Ctl<QLineEdit>(w, "edHost"), "127.0.0.1");
  KeyIn(Ctl<QLineEdit>(w, "edPort"), std::to_string(device.serverPort()));
  KeyIn(edAddress, "-5");
  ASSERT_EQ(edAddress->text(), U("-5"));

  QTcpSocket* peer = nullptr;
  std::string received;
  // Turns the event loop and virtual time together for up to `ms` of virtual time, bounded
  // on the wall clock too, until done() holds.
  const auto run = [&](int ms, const std::function<bool()>& done) {
    QDeadlineTimer guard(20000);
    for (int t = 0; t < ms && !guard.hasExpired() && !done(); t += 10) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (!peer && device.hasPendingConnections()) peer = device.nextPendingConnection();
      if (peer) received += peer->readAll().toStdString();
      vt_.Advance(10);
    }
    return done();
  };

  QTest::mouseClick(buttPort, Qt::LeftButton);
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  if (!dialogs_.messages.empty()) {
    EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[0].text),
              "A ZEB-cím (\"-5\") nem használható: a készülék címe 0 és 4294967295 közötti egész szám. "
              "Semmi sem ment ki.");
  }
  EXPECT_EQ(buttPort->text(), U("A port megnyitása"));
  run(3000, [] { return false; });
  EXPECT_EQ(peer, nullptr);
  EXPECT_EQ(received, "");

  KeyIn(edAddress, "7");
  QTest::mouseClick(buttPort, Qt::LeftButton);
  EXPECT_EQ(buttPort->text(), U("A port bezárása"));
  ASSERT_TRUE(run(3000, [&] { return received.find('\xFE') != std::string::npos; })) << received.size();
  TZEBProtocol codec;
  codec.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
  std::string buffer = received;
  const TZEBDecoded d = codec.DecodeFrame(codec.ExtractFrame(buffer));
  EXPECT_EQ(d.Payload, "CSYSI");
  EXPECT_EQ(d.Header.Cimzett, 7u);
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  buttPort->click();
}

}  // namespace
