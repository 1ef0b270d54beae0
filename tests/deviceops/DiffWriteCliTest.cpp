// paramdeck-cli table diff, table write --values / --only-different / --verify and
// param write --verify, run as a production line runs them against paramdeck-devsim on
// loopback; a simulator started with --drop-writes plays the device that loses writes.

#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <string>
#include <vector>

#include "deviceops/DevsimCliFixture.h"

namespace links_test {
namespace {

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class DiffWriteCli : public DevsimCliTest {
 protected:
  void SetUp() override {
    DevsimCliTest::SetUp();
    if (HasFatalFailure()) return;
    // The value file of the device as it stands, then one that differs at 0 (a device
    // address), 10 and 200.
    Program save;
    save.Start("paramdeck-cli", {"values", "save", "--db", Q(db), "--image", Q(deviceImage), "--out", Q(same)});
    ASSERT_EQ(save.Finish(20000), 0) << save.err;
    std::string text = ReadFileBytes(same);
    ASSERT_NE(text.find("0010=20553\r\n"), std::string::npos) << text;
    text = Replaced(text, "0010=20553", "0010=4660");
    text = Replaced(text, "0000=003 010", "0000=009 010");
    const size_t name = text.find("0200=");
    text.replace(name, text.find("\r\n", name) - name, "0200=ABC");
    WriteFileBytes(changed, text);
  }

  // The addresses of the write requests the device received, from its frame lines (all of
  // them once it has ended).
  std::vector<int> DeviceWrites() const {
    std::vector<int> out;
    const QRegularExpression write(" CSYWE ([0-9A-F]{2}) ([0-9A-F]{2}) ");
    auto it = write.globalMatch(Q(device.out));
    while (it.hasNext()) {
      const auto m = it.next();
      out.push_back(m.captured(1).toInt(nullptr, 16) | m.captured(2).toInt(nullptr, 16) << 8);
    }
    return out;
  }

  const std::string same = dir.File("same.INI");
  const std::string changed = dir.File("changed.INI");
};

TEST_F(DiffWriteCli, DiffExitCodesSayWhetherTheDeviceIsSetAsTheFileSays) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  const std::string other = dir.File("other.bin");
  std::string otherBytes = before;
  otherBytes.replace(4000, 4, std::string("\x01\0\0\0", 4));
  WriteFileBytes(other, otherBytes);
  struct Case {
    QStringList args;
    bool link;
    int exit;
    std::string out;     // the whole of standard output, or its start when `suffix` is given
    std::string suffix;  // the end of standard output
  } cases[] = {
      {{"--values", Q(same)}, true, 0, "different=0\n", ""},
      {{"--image", Q(deviceImage)}, true, 0, "different=0\n", ""},
      {{"--values", Q(changed)}, true, 1, "0\tGépcím\t003 010 017 024 031 038 045 052 \t009 010 017 024 031 038 045 052 \n"
                                          "10\tIdo\t20553\t4660\n200\tNev\t", "\tABC\ndifferent=3\n"},
      {{"--image", Q(other)}, true, 1, "4000\tSzamlalo\t" + std::to_string(0x78716A63) + "\t1\ndifferent=1\n", ""},
      {{"--defaults"}, true, 1, "0\tGépcím\t003 010 017 024 031 038 045 052 \t000 000 000 000 000 000 000 000 \n",
       "different=4\n"},
      {{"--image", Q(deviceImage), "--image2", Q(other)}, false, 1, "4000\tSzamlalo\t", "\t1\ndifferent=1\n"},
      {{"--image", Q(deviceImage), "--values", Q(same)}, false, 0, "different=0\n", ""},
      // Bad arguments.
      {{"--values", Q(same), "--defaults"}, true, 2, "", ""},
      {{"--image", Q(deviceImage), "--image2", Q(other)}, true, 2, "", ""},
      {{"--values", Q(same)}, false, 2, "", ""},
      {{"--image", Q(deviceImage), "--defaults", "--address", "3"}, false, 2, "", ""},
      // A file that cannot be used: 1, and no verdict line.
      {{"--values", Q(dir.File("missing.INI"))}, true, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.args.join(' ') + (c.link ? " LINK" : "")).toStdString());
    Program cli;
    if (c.link) {
      EXPECT_EQ(Cli(cli, QStringList{"table", "diff"} + c.args, port), c.exit) << cli.err;
    } else {
      cli.Start("paramdeck-cli", QStringList{"table", "diff", "--db", Q(db)} + c.args);
      EXPECT_EQ(cli.Finish(20000), c.exit) << cli.err;
    }
    if (c.suffix.empty()) {
      EXPECT_EQ(cli.out, c.out);
    } else {
      EXPECT_EQ(cli.out.rfind(c.out, 0), 0u) << cli.out;
      EXPECT_TRUE(cli.out.size() >= c.suffix.size() &&
                  cli.out.compare(cli.out.size() - c.suffix.size(), c.suffix.size(), c.suffix) == 0)
          << cli.out;
    }
  }
  // Comparing wrote nothing.
  EXPECT_EQ(DeviceImageAfter(), before);
  EXPECT_NE(device.out.find(" CSYRE "), std::string::npos);  // the frame lines are there
  EXPECT_TRUE(DeviceWrites().empty());
}

TEST_F(DiffWriteCli, OnlyDifferentWritesTheChangedParametersAndVerifiesThem) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  Program write;
  ASSERT_EQ(Cli(write, {"table", "write", "--only-different", "--values", Q(changed), "--verify"}, port), 0)
      << write.err;
  EXPECT_EQ(write.out, "");
  EXPECT_NE(write.err.find("1 / 2\n"), std::string::npos) << write.err;
  EXPECT_NE(write.err.find("2 / 2\n"), std::string::npos);
  EXPECT_NE(write.err.find("left out device address 0"), std::string::npos);
  EXPECT_NE(write.err.find("read back and verified 8 bytes"), std::string::npos) << write.err;
  Program after;
  EXPECT_EQ(Cli(after, {"table", "diff", "--values", Q(changed)}, port), 1);
  EXPECT_EQ(after.out.rfind("0\t", 0), 0u) << after.out;
  EXPECT_NE(after.out.find("different=1\n"), std::string::npos) << after.out;
  const std::string held = DeviceImageAfter();
  // Exactly the two differing parameters, the device address left alone.
  EXPECT_EQ(DeviceWrites(), (std::vector<int>{10, 200}));
  ASSERT_EQ(held.size(), 4097u);
  EXPECT_EQ(held.substr(0, 10), before.substr(0, 10));
  EXPECT_EQ(held.substr(10, 2), "\x34\x12");
  EXPECT_EQ(held.substr(200, 6), std::string("ABC\0\0\0", 6));
  EXPECT_EQ(held.substr(206), before.substr(206));
}

TEST_F(DiffWriteCli, VerifyFindsADeviceThatDropsWrites) {
  const int port = StartDevice({"--drop-writes"});
  ASSERT_NE(port, 0) << device.out;
  Program write;
  EXPECT_EQ(Cli(write, {"table", "write", "--only-different", "--values", Q(changed), "--verify"}, port), 1);
  EXPECT_EQ(write.out, "10\t34 12\t49 50\n200\t41 42 43 00 00 00\t7B 82 89 90 97 9E\n");
  EXPECT_NE(write.err.find("Ellenőrzési hiba: a visszaolvasott bájtok 2 helyen"), std::string::npos) << write.err;

  Program single;
  EXPECT_EQ(Cli(single, {"param", "write", "--cim", "10", "--value", "1", "--verify"}, port), 1);
  EXPECT_EQ(single.out, "10\t01 00\t49 50\n");
  // Without --verify the same write reports success: only reading back finds the loss.
  Program unverified;
  EXPECT_EQ(Cli(unverified, {"param", "write", "--cim", "10", "--value", "1"}, port), 0) << unverified.err;
  EXPECT_EQ(DeviceImageAfter(), before);
}

TEST_F(DiffWriteCli, WholeWriteFromAValueFile) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  Program write;
  ASSERT_EQ(Cli(write, {"table", "write", "--values", Q(changed), "--yes", "--gprs-timeouts", "--verify"}, port), 0)
      << write.err;
  EXPECT_NE(write.err.find("read back and verified 4086 bytes"), std::string::npos) << write.err;
  const std::string held = DeviceImageAfter();
  EXPECT_EQ(held.substr(0, 10), before.substr(0, 10));
  EXPECT_EQ(held.substr(10, 2), "\x34\x12");
  EXPECT_EQ(held.substr(200, 6), std::string("ABC\0\0\0", 6));
  // The bytes no parameter covers are zero in the grid's image, and the whole write sends them.
  EXPECT_EQ(held.substr(12, 188), std::string(188, '\0'));
}

}  // namespace
}  // namespace links_test
