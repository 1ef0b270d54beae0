// The built paramdeck-devsim program over its real links, each wait bounded in time.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/lib/DevsimOptions.h"
#include "platform/qt/QtSerialPort.h"
#include "protocol/ZEBProtocol.h"
#include "support/Frames.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

namespace {

using namespace std::string_literals;

// PD_BINARY_DIR comes from the build; SetUp fails the test when the program is not found there.
const std::string kBinary = PD_BINARY_DIR "/paramdeck-devsim";

// Builds a request from ZEB_PC_ADDRESS with kerek_nyugtat, in the short variant unless longVariant
// is set; dest is the simulated device or the broadcast address.
std::string Frame(std::string_view payload, uint32_t dest, uint8_t serial, bool longVariant = false) {
  return testsupport::EncodeFrame(testsupport::FrameHeader(dest, ZEB_PC_ADDRESS, serial, TInfo::kerek_nyugtat,
                                                           longVariant ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB),
                                 payload);
}

struct Got {
  TInfo info;
  uint8_t serial;
  uint32_t source;
  std::string payload;
};

// Cuts and decodes the frames that have arrived in buffer.
class FrameReader {
 public:
  // Bytes may arrive in any chunks, so a partial frame stays in buffer_ until the rest comes. The
  // loop drains every complete frame because one read can carry several, and an empty result from
  // ExtractFrame ends it. A frame that fails to decode is reported as a test failure but is still
  // recorded.
  void Feed(std::string_view bytes) {
    buffer_.append(bytes);
    for (;;) {
      std::string f = codec_.ExtractFrame(buffer_);
      if (f.empty()) break;
      const TZEBDecoded d = codec_.DecodeFrame(f);
      EXPECT_EQ(d.Result, TDecodeResult::Ok);
      frames.push_back({d.Header.Info, d.Header.CsomagSorszam, d.Header.Felado, d.Payload});
    }
  }
  std::vector<Got> frames;

 private:
  // Built in a lambda so the mode is set before the first Feed. The reader must also decode
  // long-variant frames, since the --zebw test expects source 70000.
  TZEBProtocol codec_ = [] {
    TZEBProtocol c;
    c.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
    return c;
  }();
  std::string buffer_;
};

class DevsimProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    struct stat st {};
    // A missing program is a broken build, not a reason to skip.
    ASSERT_EQ(::stat(kBinary.c_str(), &st), 0) << kBinary << " is not built";
  }
  // Kills a program the test left running, so no child process outlives its test; the wait is
  // bounded at 5 s.
  void TearDown() override {
    if (proc && proc->state() != QProcess::NotRunning) {
      proc->kill();
      proc->waitForFinished(5000);
    }
  }

  // The output handler is connected before start so no output is lost. out only grows, which Line
  // relies on.
  void Start(const QStringList& args) {
    proc = std::make_unique<QProcess>();
    QObject::connect(proc.get(), &QProcess::readyReadStandardOutput, proc.get(),
                     [this] { out += proc->readAllStandardOutput().toStdString(); });
    proc->start(QString::fromStdString(kBinary), args);
    ASSERT_TRUE(proc->waitForStarted(5000));
  }

  // Waits for a line of output that contains text and returns it.
  std::string Line(const std::string& text) {
    std::string found;
    RunEventsUntil([&] {
      size_t at = out.find(text);
      if (at == std::string::npos) return false;
      const size_t begin = out.rfind('\n', at);
      const size_t end = out.find('\n', at);
      if (end == std::string::npos) return false;
      found = out.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
      return true;
    });
    return found;
  }

  // Takes the digits after the last colon, 4321 in the example above, so a host containing colons
  // still works; 0 means no listening line appeared in time.
  uint16_t ListeningPort() {
    const std::string l = Line("LINK listening on ");
    if (l.empty()) return 0;
    return static_cast<uint16_t>(std::stoi(l.substr(l.rfind(':') + 1)));
  }

  // A client of the simulator's listening port, collecting the frames it is sent.
  struct Client {
    QTcpSocket sock;
    FrameReader reader;
  };
  // False when the connection has not come up in time.
  static bool ConnectTo(uint16_t port, Client& c) {
    // readyRead is connected before connectToHost so the frames sent right after the connection
    // comes up are not missed. The lambda holds c by reference, so the Client must outlive the
    // connection.
    QObject::connect(&c.sock, &QTcpSocket::readyRead, [&c] { c.reader.Feed(c.sock.readAll().toStdString()); });
    c.sock.connectToHost("127.0.0.1", port);
    return RunEventsUntil([&] { return c.sock.state() == QAbstractSocket::ConnectedState; });
  }

  std::unique_ptr<QProcess> proc;
  std::string out;
};

// Port 0 leaves the choice of port to the system, and the test reads it back from the output. The
// image holds 11 22 33 44 at 0x10, so the read has known bytes to return. Frames arrive in order:
// the unprompted ESYSI, then an acknowledgement and an answer for each request, which is why the
// counts wait for 1, 3 and 5.
TEST_F(DevsimProgramTest, ListenServesReadsAndWritesAndSavesTheImageOnTermination) {
  TempDir dir;
  const std::string image = dir.File("image.bin");
  std::string bytes(SimulatedDevice::kImageSize, '\0');
  bytes.replace(0x10, 4, "\x11\x22\x33\x44");
  SaveImageFile(image, bytes);

  Start({"--listen", "0", "--bind", "127.0.0.1", "--address", "7", "--image", QString::fromStdString(image),
         "--save"});
  const uint16_t port = ListeningPort();
  ASSERT_NE(port, 0) << out;

  Client client;
  ASSERT_TRUE(ConnectTo(port, client));

  // Unprompted, the device names itself first.
  ASSERT_TRUE(RunEventsUntil([&] { return client.reader.frames.size() >= 1; })) << out;
  EXPECT_EQ(client.reader.frames[0].payload.substr(0, 5), "ESYSI");
  EXPECT_EQ(client.reader.frames[0].source, 7u);

  // The payload after the command is a two-byte address, low byte first, then a count: here 4
  // bytes from 0x0010.
  client.sock.write(QByteArray::fromStdString(Frame("CSYRE\x10\x00\x04"s, 7, 21)));
  ASSERT_TRUE(RunEventsUntil([&] { return client.reader.frames.size() >= 3; })) << out;
  EXPECT_EQ(client.reader.frames[1].info, TInfo::pozitiv_nyugta);
  EXPECT_EQ(client.reader.frames[1].serial, 21);
  EXPECT_EQ(client.reader.frames[2].payload, "ASYRE\x11\x22\x33\x44"s);
  EXPECT_EQ(client.reader.frames[2].serial, 21);

  // Writes the single byte 0x5A at 0x1000. It is checked only in the file saved on termination,
  // which needs --save.
  client.sock.write(QByteArray::fromStdString(Frame("CSYWE\x00\x10\x01\x5A"s, 7, 22)));
  ASSERT_TRUE(RunEventsUntil([&] { return client.reader.frames.size() >= 5; })) << out;
  EXPECT_EQ(client.reader.frames[4].payload.substr(0, 5), "ASYWE");

  EXPECT_FALSE(Line("RX ZEB 250->7 #21 kerek_nyugtat CSYRE 10 00 04").empty()) << out;
  EXPECT_FALSE(Line("TX ZEB 7->250 #21 nem_kerek_nyugtat ASYRE 11 22 33 44").empty()) << out;

  // The program must end normally with code 0 on terminate and write the image before it exits.
  proc->terminate();
  ASSERT_TRUE(proc->waitForFinished(5000));
  EXPECT_EQ(proc->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc->exitCode(), 0);
  const std::string saved = LoadImageFile(image);
  EXPECT_EQ(saved[0x1000], '\x5A');
  EXPECT_EQ(saved.substr(0x10, 4), "\x11\x22\x33\x44");
}

// Hostile options end the program at start with a message, before any client can connect.
TEST_F(DevsimProgramTest, UnusableOptionsEndItAtStart) {
  // Exit code 2 marks refused options and 1 an image that cannot be loaded. In neither case may a
  // listening line be printed.
  TempDir dir;
  const QString longText(3000, 'x');
  struct Case {
    QStringList args;
    int exitCode;
    const char* mentions;
  };
  const Case cases[] = {
      {{"--identity", longText}, 2, "--identity: 3000 bytes do not fit in one frame"},
      {{"--event-payload", "E" + longText}, 2, "--event-payload"},
      {{"--error-code", QString(6000, 'F')}, 2, "--error-code"},
      {{"--image", "/dev/zero"}, 1, "more than 4097 bytes"},
      {{"--image", QString::fromStdString(dir.Path().string())}, 1, "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').left(40).toStdString());
    QProcess p;
    p.start(QString::fromStdString(kBinary), QStringList{"--listen", "0", "--bind", "127.0.0.1"} + c.args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_EQ(p.readAllStandardOutput().toStdString().find("listening"), std::string::npos);
  }
}

// With 60 silent seconds no frame may arrive within 700 ms, so the greeting is withheld. A
// broadcast CSYSI still gets frames 0 and 1, the acknowledgement and the answer, sent from the
// long address.
TEST_F(DevsimProgramTest, SilentDeviceIsIdentifiedByABroadcastQuestion) {
  Start({"--listen", "0", "--bind", "127.0.0.1", "--zebw", "--address", "70000", "--silent-first-seconds", "60"});
  const uint16_t port = ListeningPort();
  ASSERT_NE(port, 0) << out;
  Client client;
  ASSERT_TRUE(ConnectTo(port, client));

  EXPECT_FALSE(RunEventsUntil([&] { return !client.reader.frames.empty(); }, 700));
  client.sock.write(QByteArray::fromStdString(Frame("CSYSI", ZEB_BROADCAST_ADDRESS, 9)));
  ASSERT_TRUE(RunEventsUntil([&] { return client.reader.frames.size() >= 2; })) << out;
  EXPECT_EQ(client.reader.frames[1].payload.substr(0, 5), "ASYSI");
  EXPECT_EQ(client.reader.frames[1].source, 70000u);
}

// Each round accepts one connection, expects the ESYSI greeting from address 12, then aborts it.
// The second round passes only if the device dials again, which --reconnect-ms 100 keeps within
// the wait.
TEST_F(DevsimProgramTest, ConnectReachesTheServerAndComesBackAfterADrop) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Start({"--connect", QString("127.0.0.1:%1").arg(server.serverPort()), "--reconnect-ms", "100", "--address", "12"});

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(RunEventsUntil([&] { return server.hasPendingConnections(); })) << out;
    // The unique_ptr takes the accepted socket and deletes it at the end of each round.
    std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
    FrameReader reader;
    ASSERT_TRUE(RunEventsUntil([&] {
      if (s->bytesAvailable()) reader.Feed(s->readAll().toStdString());
      return !reader.frames.empty();
    })) << out;
    EXPECT_EQ(reader.frames[0].payload.substr(0, 5), "ESYSI");
    EXPECT_EQ(reader.frames[0].source, 12u);
    s->abort();  // the device must dial again
  }
}

// The pseudo-terminal's path is the first line of output, and it is opened like any serial device.
// Without --image the image reads as zeros, so two bytes from address 0 come back as "ASYRE\0\0".
TEST_F(DevsimProgramTest, PseudoTerminalCarriesRequestsFromASerialPort) {
  Start({"--pty", "--address", "3"});
  ASSERT_FALSE(Line("/dev/").empty()) << out;
  const std::string path = out.substr(0, out.find('\n'));
  // rfind starting at position 0 can only match at the very start, so this is a prefix check.
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << out;

  QtSerialPort port;
  PortSettings s;
  s.serialDevice = path;
  port.Configure(s);
  port.Open();
  FrameReader reader;
  port.OnDataAvailable = [&](size_t n) { reader.Feed(port.Read(n)); };
  port.Write(Frame("CSYRE\x00\x00\x02"s, 3, 40));
  ASSERT_TRUE(RunEventsUntil([&] { return reader.frames.size() >= 2; })) << out;
  EXPECT_EQ(reader.frames[0].info, TInfo::pozitiv_nyugta);
  EXPECT_EQ(reader.frames[1].payload, "ASYRE\0\0"s);
}

}  // namespace
