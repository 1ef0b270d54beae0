#pragma once

// paramdeck-cli against paramdeck-devsim on loopback, as a user or a production line runs
// them: a parameter database of four rows (a byte array at 0, a word at 10, a string at
// 200, a longword at 4000), the image the simulator starts from and saves when it is
// terminated, and the two programs.

#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <QStringList>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "links/LinkTestSupport.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "support/TempDir.h"

namespace links_test {

// n bytes, byte i being i * mul + add.
inline std::string Pattern(size_t n, int mul, int add) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * mul + add) & 0xFF);
  return s;
}

class DevsimCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(Built("paramdeck-cli") && Built("paramdeck-devsim")) << "programs not built";
    TfDM dm;
    dm.DataSource = db;
    ASSERT_TRUE(dm.CreateDatabase()) << dm.LastError();
    ASSERT_TRUE(dm.Connect() && dm.OpenTable()) << dm.LastError();
    const std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
        {{"Cim", "0"}, {"Meret", "8"}, {"Tipus", Hu("tömb")}, {"Leiras", Hu("Gépcím")}},
        {{"Cim", "10"}, {"Meret", "2"}, {"Tipus", "word"}, {"Leiras", "Ido"}},
        {{"Cim", "200"}, {"Meret", "6"}, {"Tipus", "string"}, {"Leiras", "Nev"}},
        {{"Cim", "4000"}, {"Meret", "4"}, {"Tipus", "longword"}, {"Leiras", "Szamlalo"}}};
    for (const auto& r : rows) ASSERT_TRUE(dm.Append(r)) << dm.LastError();
    WriteFileBytes(deviceImage, before);
  }

  static QString Q(const std::string& s) { return QString::fromStdString(s); }

  // The simulator listening on a free port with the image; returns the port, 0 when it
  // never said where it listens.
  int StartDevice(const QStringList& extra = {}) {
    device.Start("paramdeck-devsim",
                 QStringList{"--listen", "0", "--bind", "127.0.0.1", "--image", Q(deviceImage), "--save"} + extra);
    const QRegularExpression listening("LINK listening on .*:(\\d+)");
    int port = 0;
    device.WaitFor(
        [&] {
          const auto m = listening.match(Q(device.out));
          if (m.hasMatch()) port = m.captured(1).toInt();
          return port != 0;
        },
        10000);
    return port;
  }
  // What the device holds once it has saved its image.
  std::string DeviceImageAfter() {
    device.Signal(SIGTERM);
    EXPECT_EQ(device.Finish(10000), 0) << device.err;
    return ReadFileBytes(deviceImage);
  }
  // paramdeck-cli with the arguments, the device's address and the database; its exit code.
  int Cli(Program& cli, const QStringList& args, int port, int boundMs = 60000) {
    cli.Start("paramdeck-cli", args + QStringList{"--host", "127.0.0.1", "--port", QString::number(port), "--db", Q(db)});
    return cli.Finish(boundMs);
  }

  TempDir dir;
  const std::string db = dir.File("Tabla.mdb");
  const std::string deviceImage = dir.File("device.bin");
  const std::string before = Pattern(4097, 7, 3);
  Program device;
};

}  // namespace links_test
