// The main window on real links against paramdeck-devsim, offscreen and in real time: the
// connection opened from the panel (TCP client, server mode, a pseudo-terminal serial line),
// the LED lit by the device's answer, one parameter read and written, and the whole table
// read and compared with what the device holds. Every wait is bounded by a deadline.

#include <signal.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>

#include "app/WindowTestSupport.h"
#include "app/uMegszakito.h"
#include "app/uFejlesztoi.h"
#include "app/uFleetWindow.h"
#include "comms/ZEBComms.h"
#include "deviceops/DeviceCommands.h"
#include "links/LinkTestSupport.h"
#include "params/ParamGridColumns.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtTimer.h"
#include "server/ZEBTCPServer.h"

namespace {

using links_test::Program;
using links_test::WaitFor;

constexpr int kLinkMs = 20000;      // guards only: a link comes up in far less
constexpr int kTransferMs = 120000;  // 32 paced segments take a few seconds

std::string Pattern(size_t n, int mul, int add) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * mul + add) & 0xFF);
  return s;
}

const std::vector<bool> kAllButtons(10, true);
const std::vector<bool> kOnlyIniButtons = {false, false, false, false, true, true, false, false, false, false};

class WindowLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WidgetApp();
    ASSERT_TRUE(links_test::Built("paramdeck-devsim")) << "paramdeck-devsim not built";
    MakeDatabase(dir.Path() / "ParamDeck.mdb", {{0, 8, "tömb", "Gépcím"},
                                                 {10, 2, "word", "Időköz"},
                                                 {200, 6, "string", "Név"},
                                                 {4000, 4, "longword", "Számláló"}});
    WriteFileBytes(deviceImage, before);
  }

  TfFoablak& Start() {
    dm = std::make_unique<TfDM>();
    window = std::make_unique<TfFoablak>(
        *dm, TAppServices{clock, timers, &ports, listeners, dialogs, dir.Path() / "paramdeck", "1.2.3.4"});
    window->show();
    // Answers of a sanitized simulator on a loaded machine may come late: reads get ample
    // time, so that the test checks the wiring rather than the machine's speed.
    Ctl<QSpinBox>(*Ctl<TfFejlesztoi>(*window, "fFejlesztoi"), "edReadTimeout")->setValue(3000);
    Ctl<QSpinBox>(*Ctl<TfFejlesztoi>(*window, "fFejlesztoi"), "edWriteTimeout")->setValue(1000);
    return *window;
  }

  std::vector<bool> Buttons() {
    std::vector<bool> on;
    for (QPushButton* b : PanelButtons(*window)) on.push_back(b->isEnabled());
    return on;
  }

  int RowAt(int cim) {
    const TParamGrid& g = window->Model().ParamGrid;
    for (int r = 0; r < g.RowCount(); ++r)
      if (g.CellInt(colCim, r) == cim) return r;
    return -1;
  }
  std::string CurrentValue(int cim) { return window->Model().ParamGrid.Cell(colAktualis_ertek, RowAt(cim)); }

  void Open(const QString& host, const QString& port) {
    TfFoablak& w = *window;
    Ctl<QLineEdit>(w, "edHost")->setText(host);
    Ctl<QLineEdit>(w, "edPort")->setText(port);
    QTest::mouseClick(Ctl<QPushButton>(w, "buttPort"), Qt::LeftButton);
    ASSERT_EQ(Ctl<QPushButton>(w, "buttPort")->text(), QString::fromUtf8("A port bezárása"));
  }

  // The link up, the LED lit by the answer to the panel's "CSYSI", one parameter read and
  // written, the whole table read. silentDevice: the device says nothing of its own, so a
  // LED darkened once the link is up can only be lit again by that answer.
  void Exercise(bool silentDevice) {
    TfFoablak& w = *window;
    TfMegszakito* fMegszakito = Ctl<TfMegszakito>(w, "fMegszakito");
    ASSERT_TRUE(WaitFor([&] { return Inside(w).Engine()->Connected(); }, kLinkMs)) << device.out;
    if (silentDevice) {
      w.SetLedLit(false);
      w.DisableDeviceButtons();
      ASSERT_EQ(Buttons(), kOnlyIniButtons);
    }
    // The panel's "CSYSI" is sent once and not repeated; should a loaded machine lose its
    // answer, the "CSYSI küldése" command asks again, so the LED can still only be lit by
    // an identification's answer.
    bool lit = false;
    for (int k = 0; k < 5 && !lit; ++k) {
      if (k > 0) ::CSYSIKuldeseClick(Inside(w).Obj());
      lit = WaitFor([&] { return w.LedLit(); }, kLinkMs / 5);
    }
    ASSERT_TRUE(lit);
    ASSERT_TRUE(device.WaitFor([&] { return device.out.find("CSYSI") != std::string::npos; }, kLinkMs))
        << device.out;
    EXPECT_EQ(Buttons(), kAllButtons);

    // "Beolvasás": the progress dialog stays out of the way while the request is out.
    w.Model().ParamGrid.SelectCell(colBeallitott_ertek, RowAt(200));
    QTest::mouseClick(Ctl<QPushButton>(w, "PBeolvas"), Qt::LeftButton);
    EXPECT_TRUE(fMegszakito->isVisible());
    EXPECT_FALSE(fMegszakito->isModal());
    EXPECT_FALSE(fMegszakito->Megszakitasgomb->isVisibleTo(fMegszakito));
    ASSERT_TRUE(WaitFor([&] { return Inside(w).Obj().PendingRow == -1; }, kLinkMs));
    EXPECT_TRUE(dialogs.messages.empty()) << Cp1250ToUtf8(dialogs.messages.front().text);
    EXPECT_EQ(CurrentValue(200), before.substr(200, 6));
    EXPECT_TRUE(fMegszakito->isHidden());

    // "Kiírás" of a changed value; without the long timeouts it ends with the write timeout.
    const std::string abc("ABC\0\0\0", 6);
    w.Model().ParamGrid.SetCell(colAktualis_ertek, RowAt(200), "ABC");
    w.Model().ParamGrid.SelectCell(colBeallitott_ertek, RowAt(200));
    QTest::mouseClick(Ctl<QPushButton>(w, "PKiir"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Inside(w).Obj().PendingRow == -1; }, kLinkMs));
    EXPECT_TRUE(dialogs.messages.empty());

    // "Teljes olvasás": 32 segments of 128 bytes under the modal dialog, which runs no
    // loop of its own (the click returns at once).
    w.Model().Image.Clear();
    QTest::mouseClick(Ctl<QPushButton>(w, "PTablaBeolvas"), Qt::LeftButton);
    EXPECT_TRUE(fMegszakito->isVisible());
    EXPECT_TRUE(fMegszakito->isModal());
    ASSERT_TRUE(WaitFor([&] { return !Inside(w).Transfer().Running(); }, kTransferMs));
    EXPECT_TRUE(dialogs.messages.empty()) << Cp1250ToUtf8(dialogs.messages.front().text);
    EXPECT_TRUE(fMegszakito->isHidden());
    EXPECT_EQ(fMegszakito->Feliratlabel->text(), QString::fromUtf8("32. szegmens lekérdezése..."));
    std::string expected = before.substr(0, 4096);
    expected.replace(200, 6, abc);
    EXPECT_EQ(w.Model().Image.Read(0, 4096), expected);
    EXPECT_EQ(CurrentValue(200), abc);
    EXPECT_EQ(CurrentValue(10), before.substr(10, 2));
    EXPECT_EQ(CurrentValue(4000), before.substr(4000, 4));
    EXPECT_EQ(Buttons(), kAllButtons);

    // What the device holds, as it saves it on its way out.
    device.Signal(SIGTERM);
    ASSERT_EQ(device.Finish(kLinkMs), 0) << device.err;
    EXPECT_EQ(ReadFileBytes(deviceImage).substr(200, 6), abc);
  }

  TempDir dir;
  const std::string deviceImage = dir.File("device.bin");
  const std::string before = Pattern(4097, 7, 3);
  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  QtTcpListenerFactory listeners;
  ScriptedDialogs dialogs;
  Program device;
  std::unique_ptr<TfDM> dm;
  std::unique_ptr<TfFoablak> window;
};

TEST_F(WindowLinkTest, TcpClientLink) {
  device.Start("paramdeck-devsim", {"--listen", "0", "--bind", "127.0.0.1", "--image",
                                    QString::fromStdString(deviceImage), "--save", "--silent-first-seconds", "600"});
  const QRegularExpression listening("LINK listening on .*:(\\d+)");
  int port = 0;
  ASSERT_TRUE(device.WaitFor(
      [&] {
        const auto m = listening.match(QString::fromStdString(device.out));
        if (m.hasMatch()) port = m.captured(1).toInt();
        return port != 0;
      },
      kLinkMs))
      << device.out << device.err;
  Start();
  Open("127.0.0.1", QString::number(port));
  Exercise(true);
}

TEST_F(WindowLinkTest, ServerModeWithTheDeviceConnecting) {
  // A port free a moment ago; the device keeps dialling it until the panel listens there.
  int port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  device.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--reconnect-ms", "50",
                                    "--image", QString::fromStdString(deviceImage), "--save"});
  ASSERT_TRUE(device.WaitFor([&] { return device.out.find("DEVICE address") != std::string::npos; }, kLinkMs))
      << device.out << device.err;
  TfFoablak& w = Start();
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbZEBServer"), Qt::LeftButton);
  Open("", QString::number(port));
  EXPECT_TRUE(w.Server().Active());
  // The device announces itself to be bound, which lights the LED before any question.
  Exercise(false);
}

TEST_F(WindowLinkTest, SerialLinkOverAPseudoTerminal) {
  device.Start("paramdeck-devsim", {"--pty", "--image", QString::fromStdString(deviceImage), "--save"});
  std::string path;
  ASSERT_TRUE(device.WaitFor(
      [&] {
        const size_t nl = device.out.find('\n');
        if (nl != std::string::npos) path = device.out.substr(0, nl);
        return !path.empty();
      },
      kLinkMs))
      << device.err;
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
  Start();
  Open("", QString::fromStdString(path));
  EXPECT_EQ(Inside(*window).Engine()->Link.SerialDevice, path);
  Exercise(true);
}

TEST_F(WindowLinkTest, TheFleetWindowChangesFiveSimulatedDevicesDiallingIn) {
  int port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  const std::string images = dir.File("devices");
  std::filesystem::create_directory(images);
  // The devices keep dialling until the fleet's server listens.
  device.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--reconnect-ms", "50",
                                    "--fleet", "5", "--image", QString::fromStdString(deviceImage), "--fleet-dir",
                                    QString::fromStdString(images), "--save"});
  const QRegularExpression fleetLine("FLEET 5 devices, addresses (\\d+)\\.\\.(\\d+)");
  QString first, last;
  ASSERT_TRUE(device.WaitFor(
      [&] {
        const auto m = fleetLine.match(QString::fromStdString(device.out));
        if (m.hasMatch()) first = m.captured(1), last = m.captured(2);
        return m.hasMatch();
      },
      kLinkMs))
      << device.out << device.err;
  TfFoablak& w = Start();
  w.Model().ParamGrid.SetCell(colAktualis_ertek, RowAt(10), std::string("\x84\x03", 2));
  Ctl<QAction>(w, "menuFleet")->trigger();
  TfFleetWindow& fleet = *Ctl<TfFleetWindow>(w, "fFleet");
  fleet.spPort->setValue(port);
  fleet.edTargets->setText(first + "-" + last);
  fleet.buttStart->click();
  ASSERT_TRUE(fleet.Running()) << (dialogs.messages.empty() ? "" : Cp1250ToUtf8(dialogs.messages[0].text));
  ASSERT_TRUE(WaitFor([&] { return fleet.Operation()->Finished(); }, kTransferMs)) << device.out;
  const TFleetProgress p = fleet.Operation()->Progress();
  EXPECT_EQ(p.Targets, 5);
  EXPECT_EQ(p.Done, 5) << fleet.labStatus->text().toStdString();
  EXPECT_TRUE(Ctl<QGroupBox>(w, "grpConnection")->isEnabled());

  device.Signal(SIGTERM);
  ASSERT_EQ(device.Finish(kLinkMs), 0) << device.err;
  for (uint32_t a = first.toUInt(); a <= last.toUInt(); ++a)
    EXPECT_EQ(ReadFileBytes(std::filesystem::path(images) / ("device-" + std::to_string(a) + ".img")).substr(10, 2),
              std::string("\x84\x03", 2))
        << a;
}

}  // namespace
