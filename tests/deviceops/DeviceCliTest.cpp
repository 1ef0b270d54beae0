// paramdeck-cli param, table read and write, and command, run as a user runs them against
// paramdeck-devsim on loopback; what the device holds afterwards is read from the image the
// simulator saves when it is terminated.

#include <gtest/gtest.h>
#include <signal.h>

#include <QTcpSocket>
#include <filesystem>
#include <string>
#include <vector>

#include "deviceops/DevsimCliFixture.h"
#include "platform/Hex.h"
#include "protocol/ZEBProtocol.h"

namespace links_test {
namespace {

// Each test starts paramdeck-devsim through the fixture and runs paramdeck-cli against it. before
// is the image the device starts with, and DeviceImageAfter is the image it saves when terminated.
class DeviceCli : public DevsimCliTest {};

// The image has 4097 bytes. Segments of 128 bytes cover 32 * 128 = 4096 of them, so the read stops
// after segment 32 and the file's last byte stays 0. The write also leaves byte 4096 alone and
// keeps bytes 0..9, so only 10..4095 take the new image.
TEST_F(DeviceCli, TableReadGivesTheDeviceImageAndTableWriteLeavesItsAddresses) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;

  Program read;
  const std::string out = dir.File("read.bin");
  ASSERT_EQ(Cli(read, {"table", "read", "--image-out", QString::fromStdString(out)}, port), 0) << read.err;
  EXPECT_NE(read.err.find("1. szegmens lekérdezése...\n"), std::string::npos) << read.err;
  EXPECT_NE(read.err.find("32. szegmens lekérdezése...\n"), std::string::npos);
  EXPECT_EQ(read.err.find("33."), std::string::npos);
  const std::string got = ReadFileBytes(out);
  ASSERT_EQ(got.size(), 4097u);
  EXPECT_EQ(got.substr(0, 4096), before.substr(0, 4096));
  EXPECT_EQ(got[4096], '\0');  // beyond the 32 segments
  // The grid as `table show` prints it, decoded from what was read.
  EXPECT_EQ(read.out.rfind("Param_ID\tCim\t", 0), 0u) << read.out;
  // Five newline-ended lines: the header and the parameter rows.
  EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 5);
  EXPECT_NE(read.out.find("\t10\t\tIdo\t"), std::string::npos);

  // Without a terminal to ask on, the 1 kbyte question needs --yes.
  const std::string image = dir.File("new.bin");
  const std::string next = Pattern(4097, 13, 1);
  WriteFileBytes(image, next);
  Program refused;
  // Without --yes and with no terminal, the write exits 1 at the question before any segment goes
  // out.
  EXPECT_EQ(Cli(refused, {"table", "write", "--image", QString::fromStdString(image)}, port), 1);
  EXPECT_NE(refused.err.find("Biztos folytatod a kiírást?"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("szegmens kiírása"), std::string::npos);

  Program write;
  ASSERT_EQ(Cli(write, {"table", "write", "--image", QString::fromStdString(image), "--yes", "--gprs-timeouts"}, port),
            0)
      << write.err;
  EXPECT_NE(write.err.find("32. szegmens kiírása...\n"), std::string::npos);
  EXPECT_EQ(write.out, "");
  const std::string held = DeviceImageAfter();
  ASSERT_EQ(held.size(), 4097u);
  EXPECT_EQ(held.substr(0, 10), before.substr(0, 10));
  EXPECT_EQ(held.substr(10, 4086), next.substr(10, 4086));
  EXPECT_EQ(held[4096], before[4096]);
}

// SIGINT comes once segment 3 is being read. The read exits 1 without reaching segment 32, yet
// still writes the full 4097-byte file and prints the grid. In that file the first 3 * 128 = 384
// bytes are as read, and later ones stay zero, such as segment 21 at offset 2560.
TEST_F(DeviceCli, InterruptedReadEndsAtItsNextTickAndKeepsWhatItGot) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  Program read;
  const std::string out = dir.File("partial.bin");
  read.Start("paramdeck-cli", {"table", "read", "--host", "127.0.0.1", "--port", QString::number(port), "--db",
                               QString::fromStdString(db), "--image-out", QString::fromStdString(out)});
  ASSERT_TRUE(read.WaitFor([&] { return read.ErrHas("3. szegmens lekérdezése..."); }, 20000)) << read.err;
  read.Signal(SIGINT);
  EXPECT_EQ(read.Finish(20000), 1) << read.err;
  EXPECT_EQ(read.err.find("32. szegmens"), std::string::npos);
  const std::string got = ReadFileBytes(out);
  ASSERT_EQ(got.size(), 4097u);
  EXPECT_EQ(got.substr(0, 3 * 128), before.substr(0, 3 * 128));
  EXPECT_EQ(got.substr(20 * 128, 128), std::string(128, '\0'));
  EXPECT_EQ(read.out.rfind("Param_ID\t", 0), 0u);
}

// "ABC" goes into the six bytes at 200 padded with zeros, shown as 41 42 43 00 00 00. Argument
// errors exit 2; a segment size of 300, outside 1..128, exits 1.
TEST_F(DeviceCli, ParamWriteThenReadAndTheOptionsThatRefuse) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  Program write;
  ASSERT_EQ(Cli(write, {"param", "write", "--cim", "200", "--value", "ABC"}, port), 0) << write.err;
  EXPECT_EQ(write.out, "");
  Program read;
  ASSERT_EQ(Cli(read, {"param", "read", "--cim", "200"}, port), 0) << read.err;
  EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 2) << read.out;
  EXPECT_NE(read.out.find("\t41 42 43 00 00 00 \t"), std::string::npos) << read.out;

  // Address 10 holds a 2-byte parameter, so 70000 is over 65535 and three hex bytes are too many.
  // 4294967296 is one past the 32-bit address range.
  struct Case {
    QStringList args;
    int exit;
    std::string err;
  } cases[] = {
      {{"param", "read", "--cim", "7"}, 2, "no parameter at address 7"},
      {{"param", "write", "--cim", "10", "--value", "70000"}, 2, "0 to 65535"},
      {{"param", "write", "--cim", "10", "--hex", "01 02 03"}, 2, "the parameter holds 2"},
      {{"param", "write", "--cim", "10"}, 2, "one of --value"},
      {{"table", "read", "--segment-size", "300"}, 1, "(300) érvénytelen: 1 és 128 közé kell esnie"},
      {{"param", "read", "--cim", "10", "--address", "4294967296"}, 2, "--address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Program cli;
    EXPECT_EQ(Cli(cli, c.args, port), c.exit) << cli.err;
    EXPECT_NE(cli.err.find(c.err), std::string::npos) << cli.err;
  }
  // The device saved the six written bytes at 200.
  EXPECT_EQ(DeviceImageAfter().substr(200, 6), std::string("ABC\0\0\0", 6));
}

// SEGMENT_SIZE=0 is out of range and ends the read with exit 1. The program still writes its
// missing keys back with their defaults, ARM_EEPROM=1 among them.
TEST_F(DeviceCli, SettingsFileSuppliesTheSegmentSize) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  const std::string settings = dir.File("ParamDeck.INI");
  WriteFileBytes(settings, "[SETTINGS]\r\nSEGMENT_SIZE=0\r\n");
  Program cli;
  EXPECT_EQ(Cli(cli, {"table", "read", "--settings", QString::fromStdString(settings)}, port), 1);
  EXPECT_NE(cli.err.find("SEGMENT_SIZE beállítás értéke (0)"), std::string::npos) << cli.err;
  // Read as the program reads it: the missing keys were written with their defaults.
  EXPECT_NE(ReadFileBytes(settings).find("ARM_EEPROM=1"), std::string::npos);
}

// A command succeeds on the device's acknowledgement. With --address 9 no acknowledgement comes,
// and the CLI exits 1.
TEST_F(DeviceCli, CommandsEndByTheDevicesAcknowledgement) {
  const int port = StartDevice();
  ASSERT_NE(port, 0) << device.out;
  for (const char* command : {"CSYSI", "CSYRS", "CSYRP"}) {
    Program cli;
    cli.Start("paramdeck-cli", {"command", command, "--host", "127.0.0.1", "--port", QString::number(port)});
    EXPECT_EQ(cli.Finish(20000), 0) << command << cli.err;
  }
  Program wrong;
  wrong.Start("paramdeck-cli", {"command", "CSYRS", "--host", "127.0.0.1", "--port", QString::number(port), "--address", "9"});
  EXPECT_EQ(wrong.Finish(20000), 1);
  EXPECT_NE(wrong.err.find("did not acknowledge CSYRS"), std::string::npos) << wrong.err;
}

// --server-port 0 makes the CLI listen on a free port and announce it. The device then dials in,
// and the read prints parameter 10 as the hex of image bytes 10 and 11.
TEST_F(DeviceCli, ServerModeReadsOnceTheDeviceHasConnected) {
  Program cli;
  cli.Start("paramdeck-cli", {"param", "read", "--server-port", "0", "--db", QString::fromStdString(db), "--cim", "10"});
  const int port = cli.AnnouncedPort(10000);
  ASSERT_NE(port, 0) << cli.err;
  device.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--image",
                                    QString::fromStdString(deviceImage)});
  ASSERT_EQ(cli.Finish(20000), 0) << cli.err;
  EXPECT_NE(cli.out.find("\t" + HexText(before.substr(10, 2)) + "\t"), std::string::npos) << cli.out;
}

// Device 232 is the low byte of 1000. Both connect to the tool's one server port; the write
// to 1000 goes out in a ZEBW frame and reaches only that device.
TEST_F(DeviceCli, AnAddressAboveOneByteReachesOnlyThatDeviceThroughTheServer) {
  // 4660 is 0x1234, stored low byte first at offset 10, hence "\x34\x12". The device at 232
  // connects first and is reported unknown. The write completes once the ZEBW device at 1000 is
  // identified. SIGTERM makes the 232 device save its image, which must still equal before.
  Program cli;
  cli.Start("paramdeck-cli", {"param", "write", "--server-port", "0", "--db", Q(db), "--cim", "10", "--value",
                              "4660", "--address", "1000"});
  const int port = cli.AnnouncedPort(10000);
  ASSERT_NE(port, 0) << cli.err;
  const std::string shortImage = dir.File("short.bin");
  WriteFileBytes(shortImage, before);
  Program shortDevice;
  const QString server = "127.0.0.1:" + QString::number(port);
  shortDevice.Start("paramdeck-devsim", {"--connect", server, "--address", "232", "--image", Q(shortImage), "--save"});
  ASSERT_TRUE(cli.WaitFor([&] { return cli.ErrHas("(232): Ismeretlen című készülék."); }, 15000)) << cli.err;
  device.Start("paramdeck-devsim",
               {"--connect", server, "--zebw", "--address", "1000", "--image", Q(deviceImage), "--save"});
  ASSERT_EQ(cli.Finish(30000), 0) << cli.err;
  EXPECT_TRUE(cli.ErrHas("(1000): Cím azonosítva.")) << cli.err;

  std::string expected = before;
  expected.replace(10, 2, "\x34\x12");
  EXPECT_EQ(DeviceImageAfter(), expected);
  shortDevice.Signal(SIGTERM);
  EXPECT_EQ(shortDevice.Finish(10000), 0) << shortDevice.err;
  EXPECT_EQ(ReadFileBytes(shortImage), before);
}

// On a link shared with device 232 (here its own TCP link), a write to 1000 finds no device
// and says so; the short-address device keeps its bytes.
TEST_F(DeviceCli, AWriteToALongAddressLeavesTheDeviceAtItsLowByteAlone) {
  // This device answers only at 232. The write to 1000 gets no reply, ends with code 5 and exit 1,
  // and the saved image equals before.
  const int port = StartDevice({"--address", "232"});
  ASSERT_NE(port, 0) << device.out;
  Program write;
  EXPECT_EQ(Cli(write, {"param", "write", "--cim", "10", "--value", "4660", "--address", "1000"}, port), 1)
      << write.err;
  EXPECT_TRUE(write.ErrHas("A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 5")) << write.err;
  EXPECT_EQ(DeviceImageAfter(), before);
}

}  // namespace
// Anyone who sends one valid frame with the device's address takes the engine over, as a
// device that dialled in again would. During a whole read that ends the read with code 3 and
// no image, rather than an image of bytes from two connections.
TEST_F(DeviceCli, AnotherConnectionTakingTheDeviceOverEndsTheReadWithoutAnImage) {
  // The read is allowed to reach segment 3 before the other connection appears, so the takeover
  // happens in the middle of it.
  Program cli;
  const std::string out = dir.File("kep.bin");
  cli.Start("paramdeck-cli", {"table", "read", "--server-port", "0", "--db", Q(db), "--image-out", Q(out)});
  const int port = cli.AnnouncedPort(10000);
  ASSERT_NE(port, 0) << cli.err;
  device.Start("paramdeck-devsim", {"--connect", "127.0.0.1:" + QString::number(port), "--image", Q(deviceImage)});
  ASSERT_TRUE(cli.WaitFor([&] { return cli.ErrHas("3. szegmens lekérdezése..."); }, 20000)) << cli.err;

  QTcpSocket impostor;
  impostor.connectToHost("127.0.0.1", static_cast<quint16>(port));
  ASSERT_TRUE(impostor.waitForConnected(10000));
  // The frame is an ASYSI answer from address 1 to ZEB_PC_ADDRESS, encoded with the same codec so
  // that the server takes it as a valid frame.
  TZEBProtocol codec;
  TZEBHeader header;
  header.Felado = 1;
  header.Cimzett = ZEB_PC_ADDRESS;
  const std::string frame = codec.Encode(header, "ASYSI").Frame;
  impostor.write(frame.data(), static_cast<qint64>(frame.size()));
  ASSERT_TRUE(impostor.waitForBytesWritten(10000));

  EXPECT_EQ(cli.Finish(20000), 1) << cli.err;
  EXPECT_NE(cli.err.find("másik kapcsolatra került át"), std::string::npos) << cli.err;
  EXPECT_NE(cli.err.find("Hibakód: 3"), std::string::npos) << cli.err;
  EXPECT_EQ(cli.err.find("32. szegmens"), std::string::npos) << cli.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace links_test
