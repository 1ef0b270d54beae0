// `paramdeck-cli fleet` end to end against `paramdeck-devsim --fleet 20` over loopback:
// the devices' images afterwards, the status table and the reports read back.

#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <map>
#include <sstream>

#include "fleet/FleetStore.h"
#include "links/LinkTestSupport.h"
#include "support/TempDir.h"

namespace {

using links_test::Program;

// Turns a std::string into a QString for argument lists and regular-expression matching.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Splits on LF with getline. A final newline adds no empty line, and a CR before an LF would stay
// in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Splits one CSV line on commas outside quotes. A quote toggles quoting, and two quotes inside a
// quoted field give one quote: a,"b,""c""" gives a and b,"c". It starts with one empty field, so
// an empty line gives one empty field.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

class FleetCliTest : public ::testing::Test {
 protected:
  // Before each test, paramdeck-cli table from-csv turns the sample parameter CSV into a database
  // and a base image, then the directory for the devices' images is made.
  void SetUp() override {
    TestApp();
    // Both programs must already be built, since every test starts them as separate processes.
    ASSERT_TRUE(links_test::Built("paramdeck-cli") && links_test::Built("paramdeck-devsim"));
    Program csv;
    csv.Start("paramdeck-cli", {"table", "from-csv", "--csv", QString(PD_SOURCE_DIR) + "/data/sample/parameters.csv",
                                "--db", Q(db), "--image-out", Q(base)});
    // Allows up to 60 seconds for the conversion and prints its stderr if it fails.
    ASSERT_EQ(csv.Finish(60000), 0) << csv.err;
    std::filesystem::create_directory(images);
  }

  // Runs paramdeck-cli fleet with the arguments; its exit code.
  int Fleet(const QStringList& args, Program& cli, int boundMs = 60000) {
    cli.Start("paramdeck-cli", QStringList{"fleet"} + args);
    return cli.Finish(boundMs);
  }

  // Every path lies in the temporary directory: the database and base image made in SetUp, the
  // fleet store, and the device image directory.
  TempDir dir;
  const std::string db = dir.File("sample.mdb");
  const std::string base = dir.File("base.img");
  const std::string store = dir.File("fleet.db");
  const std::string images = dir.File("devices");
};

TEST_F(FleetCliTest, TwentySimulatedDevicesAreChangedVerifiedAndReported) {
  Program run;
  // Port 0 lets the run pick a free port and announce it. Parameter 88 is set to fleet.apn and 110
  // to 15 on targets 1 to 20, with verification.
  run.Start("paramdeck-cli", {"fleet", "run", "--server-port", "0", "--db", Q(db), "--store", Q(store), "--set",
                              "88=fleet.apn", "--set", "110=15", "--targets", "1-20", "--verify", "--timeout", "150"});
  // Waits up to 20 seconds for the announced port; 0 means none was seen.
  const int port = run.AnnouncedPort(20000);
  ASSERT_NE(port, 0) << run.err;
  Program sim;
  // The simulator connects its 20 devices to that port, saves each device's image into the images
  // directory and, with seed 3, makes some of them faulty.
  sim.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--fleet", "20", "--image", Q(base),
                                 "--fleet-dir", Q(images), "--save", "--faulty", "15", "--seed", "3",
                                 "--connect-delay-ms", "800", "--reconnect-ms", "300"});
  const int rc = run.Finish(180000);
  // The simulator keeps running after the run ends, so it is stopped with SIGTERM and must still
  // exit 0.
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Finish(30000), 0) << sim.err;
  // Exit code 1 is expected, because some devices fail.
  ASSERT_EQ(rc, 1) << run.err;

  // Which devices the simulator made faulty, from its own lines ("7 DEVICE faulty: silent").
  std::map<int, std::string> faulty;
  const QRegularExpression fault("^(\\d+) DEVICE faulty: (.*)$", QRegularExpression::MultilineOption);
  for (auto it = fault.globalMatch(Q(sim.out)); it.hasNext();) {
    const auto m = it.next();
    faulty[m.captured(1).toInt()] = m.captured(2).toStdString();
  }
  // With seed 3 the simulator reports exactly three faulty devices.
  ASSERT_EQ(faulty.size(), 3u) << sim.out;

  const std::string start = ReadFileBytes(base);
  std::string apn = "fleet.apn";
  // Parameter 88 spans 16 bytes, so the expected text is padded with NULs; 15 at 110 is the two
  // bytes 0F 00, low byte first.
  apn.resize(16, '\0');
  const std::string fifteen("\x0F\x00", 2);
  for (int a = 1; a <= 20; ++a) {
    SCOPED_TRACE(a);
    const std::string image = ReadFileBytes(std::filesystem::path(images) / ("device-" + std::to_string(a) + ".img"));
    // Each saved device image is 4097 bytes.
    ASSERT_EQ(image.size(), 4097u);
    // Faulty devices are expected unchanged, except one that disconnects in the middle of a write,
    // which still ends with both new values.
    const bool unchanged = faulty.count(a) && faulty[a] != "disconnecting in the middle of a write";
    EXPECT_EQ(image.substr(88, 16) == apn, !unchanged);
    EXPECT_EQ(image.substr(110, 2) == fifteen, !unchanged);
    // Nothing else was touched.
    EXPECT_EQ(image.substr(112), start.substr(112));
    EXPECT_EQ(image.substr(0, 88), start.substr(0, 88));
  }

  Program status;
  ASSERT_EQ(Fleet({"status", "--store", Q(store), "--format", "csv"}, status), 0) << status.err;
  const std::vector<std::string> lines = Lines(status.out);
  // A header plus one row per device, 21 lines in all.
  ASSERT_EQ(lines.size(), 21u) << status.out;
  EXPECT_EQ(lines[0], "address,remote,state,started,ended,changed,verified,message");
  // Times are UTC, ISO 8601 with milliseconds and a Z.
  const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
  for (int a = 1; a <= 20; ++a) {
    SCOPED_TRACE(a);
    // Fields by index, as in the header: 0 address, 1 remote, 2 state, 3 started, 4 ended, 5
    // changed, 6 verified, 7 message.
    const std::vector<std::string> f = CsvFields(lines[static_cast<size_t>(a)]);
    ASSERT_EQ(f.size(), 8u) << lines[static_cast<size_t>(a)];
    EXPECT_EQ(f[0], std::to_string(a));
    EXPECT_EQ(f[1].rfind("127.0.0.1:", 0), 0u) << f[1];
    EXPECT_TRUE(iso.match(Q(f[3])).hasMatch()) << f[3];
    EXPECT_TRUE(iso.match(Q(f[4])).hasMatch()) << f[4];
    // A silent device fails with nothing changed, and its message must contain Hibakód: 5.
    if (faulty.count(a) && faulty[a] == "silent") {
      EXPECT_EQ(f[2], "failed");
      EXPECT_EQ(f[5], "0");
      EXPECT_NE(f[7].find("Hibakód: 5"), std::string::npos) << f[7];
    } else if (faulty.count(a) && faulty[a] == "dropping writes") {
      EXPECT_EQ(f[2], "failed");
      EXPECT_EQ(f[6], "no");
    } else {
      EXPECT_EQ(f[2], "done");
      EXPECT_EQ(f[5], "2");
      EXPECT_EQ(f[6], "yes");
    }
  }

  Program csv, xlsx, html, bad;
  const std::string csvOut = dir.File("report.csv"), xlsxOut = dir.File("report.xlsx"), htmlOut = dir.File("report.html");
  ASSERT_EQ(Fleet({"report", "--store", Q(store), "--format", "csv", "--out", Q(csvOut)}, csv), 0) << csv.err;
  ASSERT_EQ(Fleet({"report", "--store", Q(store), "--format", "xlsx", "--out", Q(xlsxOut)}, xlsx), 0) << xlsx.err;
  ASSERT_EQ(Fleet({"report", "--store", Q(store), "--format", "html", "--out", Q(htmlOut)}, html), 0) << html.err;
  const std::vector<std::string> report = Lines(ReadFileBytes(csvOut));
  ASSERT_GE(report.size(), 21u);
  // The report's columns come in a different order from the status table, with changed last.
  EXPECT_EQ(report[0], "address,remote,state,started,ended,verified,message,changed");
  const std::string all = ReadFileBytes(csvOut);
  // The report names what changed, with texts such as 88 APN: and -> fleet.apn, and -> 15 for
  // parameter 110.
  EXPECT_NE(all.find("88 APN: "), std::string::npos);
  EXPECT_NE(all.find(" -> fleet.apn"), std::string::npos);
  EXPECT_NE(all.find(" -> 15"), std::string::npos);
  // An xlsx file is a ZIP archive, so it starts with the bytes PK.
  EXPECT_EQ(ReadFileBytes(xlsxOut).substr(0, 2), "PK");
  EXPECT_NE(ReadFileBytes(htmlOut).find("fleet.apn"), std::string::npos);
  // An unsupported format exits with 2, the same code as bad arguments.
  EXPECT_EQ(Fleet({"report", "--store", Q(store), "--format", "pdf", "--out", Q(htmlOut)}, bad), 2);
}

// SIGKILL in the middle: what the store recorded stays, and running the same operation again
// finishes it without touching the devices that were done.
TEST_F(FleetCliTest, ARunKilledInTheMiddleIsResumedByRunningItAgain) {
  // Six devices worked two at a time, each getting 110 set to 45.
  const QStringList args = {"run", "--server-port", "0", "--db", Q(db), "--store", Q(store), "--set", "110=45",
                            "--targets", "1-6", "--parallel", "2", "--timeout", "150"};
  const QRegularExpression listening("device server listening on port (\\d+)");
  // Waits up to 20 seconds for the listening line on the program's stderr and takes the port from
  // it; 0 if it never appears.
  const auto portOf = [&](Program& p) {
    int port = 0;
    p.WaitFor(
        [&] {
          const auto m = listening.match(Q(p.err));
          if (m.hasMatch()) port = m.captured(1).toInt();
          return port != 0;
        },
        20000);
    return port;
  };
  // Maps the address of each device the store shows done before the kill to its start time.
  std::map<uint32_t, int64_t> doneBefore;
  {
    Program run;
    run.Start("paramdeck-cli", QStringList{"fleet"} + args);
    const int port = portOf(run);
    ASSERT_NE(port, 0) << run.err;
    Program sim;
    sim.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--fleet", "6", "--image",
                                   Q(base), "--fleet-dir", Q(images), "--save", "--connect-delay-ms", "0"});
    // The store is opened again on each poll, for up to 120 seconds, until at least one device is
    // done, and their start times are recorded.
    ASSERT_TRUE(run.WaitFor(
        [&] {
          std::string error;
          auto s = OpenSqliteFleetStore(store, false, error);
          if (!s) return false;
          doneBefore.clear();
          for (const TFleetDevice& d : s->Devices())
            if (d.State == TFleetState::fsDone) doneBefore[d.Address] = d.Started;
          return !doneBefore.empty();
        },
        120000))
        << run.err;
    // SIGKILL cannot be caught, so the store holds only what was written before the kill.
    run.Signal(SIGKILL);
    run.Finish(10000);
    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.Finish(30000), 0) << sim.err;
  }
  std::string error;
  {
    auto s = OpenSqliteFleetStore(store, false, error);
    ASSERT_TRUE(s) << error;
    // Every device seen done before the kill must still be done afterwards.
    for (const auto& [a, started] : doneBefore) {
      bool found = false;
      for (const TFleetDevice& d : s->Devices())
        if (d.Address == a) found = d.State == TFleetState::fsDone;
      EXPECT_TRUE(found) << a;
    }
  }
  Program again;
  again.Start("paramdeck-cli", QStringList{"fleet"} + args);
  const int port = portOf(again);
  ASSERT_NE(port, 0) << again.err;
  Program sim;
  // The second simulator is started without --image, over the same image directory with --save.
  sim.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--fleet", "6", "--fleet-dir",
                                 Q(images), "--save", "--connect-delay-ms", "0"});
  // The resumed run must finish with exit code 0.
  EXPECT_EQ(again.Finish(150000), 0) << again.err;
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Finish(30000), 0) << sim.err;
  auto s = OpenSqliteFleetStore(store, false, error);
  ASSERT_TRUE(s) << error;
  for (const TFleetDevice& d : s->Devices()) {
    EXPECT_EQ(d.State, TFleetState::fsDone) << d.Address;
    // A device done before the kill was not worked again.
    if (doneBefore.count(d.Address)) {
      // An unchanged start time shows the resumed run did not work on that device again.
      EXPECT_EQ(d.Started, doneBefore[d.Address]) << d.Address;
    }
    const std::string image =
        ReadFileBytes(std::filesystem::path(images) / ("device-" + std::to_string(d.Address) + ".img"));
    // 45 is 0x2D, held as 2D 00, low byte first.
    EXPECT_EQ(image.substr(110, 2), std::string("\x2D\x00", 2)) << d.Address;
  }
}

// SIGINT: the devices in progress finish their step, the run stops with 1 and the store
// keeps them as they were, to be redone.
TEST_F(FleetCliTest, SigintStopsTheRunAndTheStoreKeepsWhereEachDeviceWas) {
  Program run;
  run.Start("paramdeck-cli", {"fleet", "run", "--server-port", "0", "--db", Q(db), "--store", Q(store), "--set",
                              "110=45", "--targets", "1-3"});
  const QRegularExpression listening("device server listening on port (\\d+)");
  int port = 0;
  ASSERT_TRUE(run.WaitFor(
      [&] {
        const auto m = listening.match(Q(run.err));
        if (m.hasMatch()) port = m.captured(1).toInt();
        return port != 0;
      },
      20000));
  Program sim;
  sim.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--fleet", "3", "--image", Q(base),
                                 "--connect-delay-ms", "0"});
  // Waits until a device is reported working, so the interrupt lands while work is in progress.
  ASSERT_TRUE(run.WaitFor([&] { return run.ErrHas(": working"); }, 60000)) << run.err;
  run.Signal(SIGINT);
  // The interrupted run exits with 1 and says interrupted on stderr.
  EXPECT_EQ(run.Finish(60000), 1) << run.err;
  EXPECT_TRUE(run.ErrHas("interrupted")) << run.err;
  sim.Signal(SIGTERM);
  sim.Finish(30000);
  std::string error;
  auto s = OpenSqliteFleetStore(store, false, error);
  ASSERT_TRUE(s) << error;
  int working = 0;
  // At least one device must still be recorded as working, to be redone by a later run.
  for (const TFleetDevice& d : s->Devices()) working += d.State == TFleetState::fsWorking;
  EXPECT_GE(working, 1);
}

// --write-all: the interval the devices hold already is written too; the status counts both
// parameters written, the report names only the one that changed.
TEST_F(FleetCliTest, WriteAllWritesTheEqualParameterTooAndReportsOnlyTheChangedOne) {
  const std::string start = ReadFileBytes(base);
  // Reads the value the base image already holds at 110, low byte first, so setting 110 to it
  // changes nothing on the devices.
  const int interval = static_cast<unsigned char>(start[110]) | static_cast<unsigned char>(start[111]) << 8;
  // --write-all makes the run write parameter 110 even though every device already holds that
  // value.
  Program run;
  run.Start("paramdeck-cli", {"fleet", "run", "--server-port", "0", "--db", Q(db), "--store", Q(store), "--set",
                              "88=fleet.apn", "--set", "110=" + QString::number(interval), "--targets", "1-2",
                              "--write-all", "--verify", "--timeout", "150"});
  const int port = run.AnnouncedPort(20000);
  ASSERT_NE(port, 0) << run.err;
  Program sim;
  sim.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--fleet", "2", "--image", Q(base),
                                 "--fleet-dir", Q(images), "--save", "--connect-delay-ms", "0"});
  ASSERT_EQ(run.Finish(150000), 0) << run.err;
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Finish(30000), 0) << sim.err;
  // Both parameters count as written, even though only one differed.
  EXPECT_TRUE(run.ErrHas("device 1: done, 2 written, verified yes")) << run.err;

  Program status;
  ASSERT_EQ(Fleet({"status", "--store", Q(store), "--format", "csv"}, status), 0) << status.err;
  const std::vector<std::string> lines = Lines(status.out);
  ASSERT_EQ(lines.size(), 3u) << status.out;
  for (size_t a = 1; a <= 2; ++a) {
    const std::vector<std::string> f = CsvFields(lines[a]);
    ASSERT_EQ(f.size(), 8u) << lines[a];
    EXPECT_EQ(f[2], "done");
    EXPECT_EQ(f[5], "2");
    EXPECT_EQ(f[6], "yes");
  }
  Program csv;
  const std::string csvOut = dir.File("report.csv");
  ASSERT_EQ(Fleet({"report", "--store", Q(store), "--format", "csv", "--out", Q(csvOut)}, csv), 0) << csv.err;
  const std::string report = ReadFileBytes(csvOut);
  EXPECT_NE(report.find(" -> fleet.apn"), std::string::npos) << report;
  // The report has no 110 entry, because that value did not change.
  EXPECT_EQ(report.find("110 "), std::string::npos) << report;
  std::string error;
  auto s = OpenSqliteFleetStore(store, false, error);
  ASSERT_TRUE(s && s->Definition()) << error;
  // --write-all is kept in the stored definition as OnlyDifferent being false.
  EXPECT_FALSE(s->Definition()->Options.OnlyDifferent);
}

TEST_F(FleetCliTest, BadArgumentsExitWithTwoAndNameTheOption) {
  // Each case pairs arguments with text the error must contain: no --server-port, no --set (named
  // as --values), no targets, a backwards range, a --set not in CIM=VALUE form, --parallel 0, an
  // unknown status format, and an unknown sub-command.
  const std::vector<std::pair<QStringList, std::string>> cases = {
      {{"run", "--db", "x", "--store", "y", "--set", "1=2", "--targets", "1"}, "--server-port"},
      {{"run", "--server-port", "0", "--db", "x", "--store", "y", "--targets", "1"}, "--values"},
      {{"run", "--server-port", "0", "--db", "x", "--store", "y", "--set", "1=2"}, "--targets"},
      {{"run", "--server-port", "0", "--db", "x", "--store", "y", "--set", "1=2", "--targets", "5-3"}, "backwards"},
      {{"run", "--server-port", "0", "--db", "x", "--store", "y", "--set", "a=2", "--targets", "1"}, "CIM=VALUE"},
      {{"run", "--server-port", "0", "--db", "x", "--store", "y", "--set", "1=2", "--all-connecting", "--parallel",
        "0"},
       "--parallel"},
      {{"status", "--store", "y", "--format", "xml"}, "--format"},
      {{"walk"}, "unknown sub-command"},
  };
  for (const auto& [args, text] : cases) {
    Program cli;
    EXPECT_EQ(Fleet(args, cli), 2) << args.join(' ').toStdString() << cli.err;
    EXPECT_TRUE(cli.ErrHas(text)) << cli.err;
  }
  Program missing;
  // A store file that does not exist is not a bad argument, so status exits with 1 rather than 2.
  EXPECT_EQ(Fleet({"status", "--store", Q(dir.File("none.db"))}, missing), 1);
}

}  // namespace
