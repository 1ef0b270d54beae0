// scripts/demo.sh end to end with the built simulator and command-line tool. The program is
// played by a stand-in that hands the demo's database and companion INI to the test and
// stays until it is ended, as the program stays until its window is closed. The test then
// opens the demo's database in the main window (offscreen) and reads the device through the
// saved connection with the window's buttons, or with `paramdeck-cli table read`.

#include <gtest/gtest.h>
#include <signal.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "app/WindowTestSupport.h"
#include "app/uFejlesztoi.h"
#include "deviceops/ConnectionList.h"
#include "links/LinkTestSupport.h"
#include "platform/IniFile.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtTimer.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using links_test::Binary;
using links_test::Built;

const std::string kSampleCsv = PD_SOURCE_DIR "/data/sample/parameters.csv";

// Whether a simulator is still running under that process id.
bool SimulatorRunning(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string cmdline = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  return cmdline.find("paramdeck-devsim") != std::string::npos;
}

std::string Column(const std::string& printed, const std::string& name) {
  // The cells of one column, one line per row, from a grid printout.
  std::string out;
  size_t start = 0;
  int index = -1;
  for (size_t end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> cells;
    const std::string line = printed.substr(start, end - start);
    size_t s = 0;
    for (size_t t; (t = line.find('\t', s)) != std::string::npos; s = t + 1) cells.push_back(line.substr(s, t - s));
    cells.push_back(line.substr(s));
    if (index < 0) {
      for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k] == name) index = static_cast<int>(k);
      continue;
    }
    out += (index < static_cast<int>(cells.size()) ? cells[index] : "<missing>") + "\n";
  }
  return out;
}

class DemoScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's application; the event loop helpers use the same one.
    WidgetApp();
    ASSERT_TRUE(Built("paramdeck-cli") && Built("paramdeck-devsim")) << "programs not built";
    fs::create_directories(bin);
    fs::create_directories(handed);
    fs::create_directories(tmp);
    for (const char* name : {"paramdeck-cli", "paramdeck-devsim"})
      fs::create_symlink(Binary(name).toStdString(), bin / name);
    WriteFileBytes(bin / "paramdeck",
                   "#!/bin/sh\n"
                   "db=\"$1\"\n"
                   "cp \"$db\" \"${db%.mdb}.INI\" '" + handed.string() + "/' || exit 9\n"
                   "echo $$ > '" + handed.string() + "/app.pid.tmp'\n"
                   "mv '" + handed.string() + "/app.pid.tmp' '" + handed.string() + "/app.pid'\n"
                   "exec sleep 600\n");
    fs::permissions(bin / "paramdeck", fs::perms::owner_all);
    // The image the demo gives the simulator, built here from the same source.
    const CliRun r = RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", dir.File("Ref.mdb"), "--image-out",
                             dir.File("ref.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  void TearDown() override {
    if (demo.state() != QProcess::NotRunning) {
      demo.kill();
      demo.waitForFinished(5000);
    }
    if (simPid > 0 && SimulatorRunning(simPid)) ::kill(simPid, SIGKILL);
    if (appPid > 0) ::kill(appPid, SIGKILL);
  }

  // Starts the demo with the programs in `bin`, its temporary folder under `tmp` and the
  // sample table of the source tree.
  void LaunchDemo(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.insert("PARAMDECK_BIN_DIR", QString::fromStdString(bin.string()));
    env.insert("TMPDIR", QString::fromStdString(tmp.string()));
    env.remove("PARAMDECK_SAMPLE_CSV");
    demo.setProcessEnvironment(env);
    demo.start("/bin/bash", {PD_SOURCE_DIR "/scripts/demo.sh"});
  }

  // Starts the demo and waits until the stand-in window has the database.
  void StartDemo() {
    LaunchDemo();
    const QRegularExpression started("simulated device (\\d+) on 127\\.0\\.0\\.1:(\\d+), sample table (\\S+)");
    // The stand-in's file raises no event, so the loop polls.
    ASSERT_TRUE(RunEventsUntil(
        [&] {
          out += demo.readAllStandardOutput().toStdString();
          err += demo.readAllStandardError().toStdString();
          const auto m = started.match(QString::fromStdString(out));
          if (m.hasMatch()) {
            simPid = m.captured(1).toInt();
            port = m.captured(2).toStdString();
            demoDb = m.captured(3).toStdString();
          }
          return (simPid > 0 && fs::exists(handed / "app.pid")) || demo.state() == QProcess::NotRunning;
        },
        60000))
        << out << err;
    ASSERT_GT(simPid, 0) << out << err;
    ASSERT_TRUE(fs::exists(handed / "app.pid")) << out << err;
    appPid = std::stoi(ReadFileBytes(handed / "app.pid"));
  }

  int DemoExit() {
    RunEventsUntil([&] { return demo.state() == QProcess::NotRunning; }, 20000);
    err += demo.readAllStandardError().toStdString();
    if (demo.state() != QProcess::NotRunning || demo.exitStatus() != QProcess::NormalExit) return -1;
    return demo.exitCode();
  }

  TempDir dir;
  const fs::path bin = dir / "bin";
  const fs::path handed = dir / "handed";
  const fs::path tmp = dir / "tmp";
  QProcess demo;
  std::string out, err, port, demoDb;
  pid_t simPid = 0;
  pid_t appPid = 0;
};

TEST_F(DemoScript, TheSavedConnectionReachesTheSimulatorWhoseWholeReadIsTheSampleAndClosingEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StartDemo());
  // The demo's files lie in its own folder under the temporary folder.
  EXPECT_EQ(fs::path(demoDb).parent_path().parent_path(), tmp);
  EXPECT_TRUE(SimulatorRunning(simPid));

  // The companion INI holds the simulator as the selected entry.
  IniFile ini(handed / "Minta.INI");
  TConnectionList list;
  const int selected = LoadConnectionList(list, ini);
  ASSERT_EQ(list.Count(), 1);
  ASSERT_EQ(selected, 0);
  EXPECT_EQ(list.Item(0), (Tcomrec{"127.0.0.1", port, "1", "115200"}));

  // A whole read through that entry gives the sample image, and the grid its values.
  const Tcomrec& rec = list.Item(0);
  const CliRun read = RunCli({"table", "read", "--host", rec.Host, "--port", rec.Port, "--address", rec.Address,
                              "--db", (handed / "Minta.mdb").string(), "--image-out", dir.File("read.bin")});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(ReadFileBytes(dir.File("read.bin")), ReadFileBytes(dir.File("ref.bin")));
  const CliRun shown = RunCli({"table", "show", "--db", dir.File("Ref.mdb"), "--image", dir.File("ref.bin")});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(Column(read.out, "Aktualis_ertek"), Column(shown.out, "Aktualis_ertek"));
  EXPECT_EQ(Column(read.out, "Beallitott_ertek"), Column(shown.out, "Beallitott_ertek"));

  // Closing the window: the demo ends with it, and so do the simulator and the folder.
  ASSERT_EQ(::kill(appPid, SIGTERM), 0);
  EXPECT_EQ(DemoExit(), 128 + SIGTERM) << err;
  EXPECT_FALSE(SimulatorRunning(simPid));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(DemoScript, TheWindowOpensTheSavedConnectionAndAWholeReadFillsTheGridWithTheSampleImage) {
  ASSERT_NO_FATAL_FAILURE(StartDemo());
  const std::string sample = ReadFileBytes(dir.File("ref.bin"));
  ASSERT_EQ(sample.size(), 4097u);

  // The program as it runs on the desktop: real time, real links, its files in a folder of
  // its own; the demo's database opened as it is given on the command line.
  const fs::path programDir = dir / "program";
  fs::create_directories(programDir);
  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  QtTcpListenerFactory listeners;
  ScriptedDialogs dialogs;
  auto dm = std::make_unique<TfDM>();
  auto window = std::make_unique<TfFoablak>(
      *dm, TAppServices{clock, timers, &ports, listeners, dialogs, programDir / "paramdeck", "1.0.0.0"});
  window->show();
  // Opened as the user opens it: "Paraméter-adatbázis megnyitása..." and the file chosen.
  dialogs.files.push_back(demoDb);
  Ctl<QAction>(*window, "FileOpen1")->trigger();
  ASSERT_TRUE(window->Model().DatabaseOpen());
  ASSERT_EQ(window->Model().DatabasePath(), demoDb);
  dialogs.messages.clear();  // the empty default database's news at start-up
  // A sanitized simulator on a loaded machine may answer late: reads get ample time, so
  // that the test checks the demo rather than the machine's speed.
  Ctl<QSpinBox>(*Ctl<TfFejlesztoi>(*window, "fFejlesztoi"), "edReadTimeout")->setValue(3000);

  // The connection group offers the simulator, selected.
  EXPECT_EQ(Ctl<QLineEdit>(*window, "edHost")->text().toStdString(), "127.0.0.1");
  EXPECT_EQ(Ctl<QLineEdit>(*window, "edPort")->text().toStdString(), port);
  EXPECT_NE(Ctl<QComboBox>(*window, "comlist")->currentText().toStdString().find(":" + port), std::string::npos);

  // "A port megnyitása": the LED lights once the device has answered.
  Ctl<QPushButton>(*window, "buttPort")->click();
  EXPECT_TRUE(RunEventsUntil([&] { return window->LedLit(); }, 30000));
  EXPECT_EQ(Ctl<QPushButton>(*window, "buttPort")->text().toStdString(), "A port bezárása");

  // "Teljes olvasás": the grid's current values are the sample image's bytes.
  ASSERT_TRUE(Ctl<QPushButton>(*window, "PTablaBeolvas")->isEnabled());
  Ctl<QPushButton>(*window, "PTablaBeolvas")->click();
  EXPECT_TRUE(Inside(*window).Transfer().Running());
  ASSERT_TRUE(RunEventsUntil([&] { return !Inside(*window).Transfer().Running(); }, 120000));
  EXPECT_TRUE(Ctl<QPushButton>(*window, "PTablaBeolvas")->isEnabled());
  for (const auto& m : dialogs.messages) ADD_FAILURE() << Cp1250ToUtf8(m.text);
  TParamGrid& grid = window->Model().ParamGrid;
  ASSERT_GT(grid.RowCount(), 0);
  for (int row = 0; row < grid.RowCount(); ++row) {
    const int64_t cim = grid.CellInt("Cim", row);
    const int64_t meret = grid.CellInt("Meret", row);
    EXPECT_EQ(grid.Cell("Aktualis_ertek", row), sample.substr(static_cast<size_t>(cim), static_cast<size_t>(meret)))
        << Cp1250ToUtf8(grid.Cell("Leiras", row));
  }

  // The README's picture of the demo: PARAMDECK_DEMO_SCREENSHOT=FILE.png saves the window
  // as it stands after the read, with the bit field of the alarms in the value editor.
  if (const QString shot = qEnvironmentVariable("PARAMDECK_DEMO_SCREENSHOT"); !shot.isEmpty()) {
    for (int row = 0; row < grid.RowCount(); ++row)
      if (Cp1250ToUtf8(grid.Cell("Leiras", row)) == "Riasztási maszk") grid.SelectCell(colBeallitott_ertek, row);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(shot)) << shot.toStdString();
  }

  // Closing the window ends the program, and with it the demo and its simulator.
  bool closed = false;
  QObject::connect(window.get(), &TfFoablak::closed, [&] { closed = true; });
  window->close();
  EXPECT_TRUE(closed);
  window.reset();
  dm.reset();
  ASSERT_EQ(::kill(appPid, SIGTERM), 0);
  EXPECT_EQ(DemoExit(), 128 + SIGTERM) << err;
  EXPECT_FALSE(SimulatorRunning(simPid));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(DemoScript, ASignalToTheDemoEndsTheWindowAndTheSimulator) {
  ASSERT_NO_FATAL_FAILURE(StartDemo());
  demo.terminate();  // SIGTERM, as a session's end sends it
  EXPECT_EQ(DemoExit(), 128 + SIGTERM) << err;
  EXPECT_NE(::kill(appPid, 0), 0);
  EXPECT_FALSE(SimulatorRunning(simPid));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(DemoScript, TheProgramOpensTheDemosDatabaseAndEndsInOrderWithTheSimulator) {
  ASSERT_TRUE(Built("paramdeck")) << "program not built";
  // The program keeps its settings and log beside itself, so it runs from a copy here.
  fs::remove(bin / "paramdeck");
  fs::copy_file(Binary("paramdeck").toStdString(), bin / "paramdeck");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Qt's runtime folder would otherwise go under TMPDIR, beside the demo's.
  const fs::path runtime = dir / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  LaunchDemo(env);

  const fs::path log = bin / "paramdeck.log";
  const QRegularExpression started("simulated device (\\d+) on 127\\.0\\.0\\.1:\\d+, sample table (\\S+)");
  // The log raises no event, so the loop polls.
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        out += demo.readAllStandardOutput().toStdString();
        const auto m = started.match(QString::fromStdString(out));
        if (m.hasMatch()) simPid = m.captured(1).toInt(), demoDb = m.captured(2).toStdString();
        return (!demoDb.empty() && ReadFileBytes(log).find(demoDb) != std::string::npos) ||
               demo.state() == QProcess::NotRunning;
      },
      60000))
      << out << demo.readAllStandardError().toStdString();
  EXPECT_NE(Cp1250ToUtf8(ReadFileBytes(log)).find("Adatbázis megnyitása: " + demoDb), std::string::npos);
  EXPECT_TRUE(SimulatorRunning(simPid));

  // A session's end: the program ends as closing its window ends it, then the simulator.
  demo.terminate();
  EXPECT_EQ(DemoExit(), 0) << err;
  const std::string lines = Cp1250ToUtf8(ReadFileBytes(log));
  EXPECT_NE(lines.find("Programleállítás\r\n", lines.size() - 40), std::string::npos) << lines;
  EXPECT_FALSE(SimulatorRunning(simPid));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(DemoScript, AMissingProgramIsReportedAndNothingIsLeft) {
  fs::remove(bin / "paramdeck-devsim");
  LaunchDemo();
  EXPECT_EQ(DemoExit(), 1);
  EXPECT_NE(err.find("program not found"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_FALSE(fs::exists(handed / "app.pid"));
}

}  // namespace
