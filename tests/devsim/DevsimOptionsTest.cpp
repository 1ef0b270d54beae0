/*
 * Checks the simulator's command-line parser and its image-file load and save functions. Each test
 * feeds argument lists to ParseDevsimOptions, or files on disk to LoadImageFile and SaveImageFile.
 * It then compares the resulting fields, or searches the text of the thrown exception for a
 * fragment that names the cause. Bad command lines must throw std::invalid_argument and bad image
 * files std::runtime_error. The image tests share ImageFileTest, which gives each test its own
 * temporary directory holding the image path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devsim/lib/DevsimOptions.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

using namespace std::string_literals;
using Args = std::vector<std::string>;

// Fields that are not named keep their defaults, which is why the first parse shows address 1 and
// the --zebw parse shows 1000. The --connect value splits at its last colon, so "::1:1001" keeps
// "::1" as the host and 1001 as the port.
TEST(DevsimOptions, LinksAndDeviceSettingsAreRead) {
  DevsimOptions o = ParseDevsimOptions({"--listen", "1001"});
  EXPECT_EQ(o.link, DevsimOptions::Link::Listen);
  EXPECT_EQ(o.listenPort, 1001);
  EXPECT_EQ(o.address, 1u);

  o = ParseDevsimOptions({"--connect", "::1:1001", "--address", "17", "--silent-first-seconds", "8"});
  EXPECT_EQ(o.link, DevsimOptions::Link::Connect);
  EXPECT_EQ(o.host, "::1");
  EXPECT_EQ(o.port, 1001);
  EXPECT_EQ(o.address, 17u);
  EXPECT_EQ(o.silentFirstSeconds, 8u);

  o = ParseDevsimOptions({"--pty", "--zebw"});
  EXPECT_EQ(o.link, DevsimOptions::Link::Pty);
  EXPECT_EQ(o.address, 1000u);
  o = ParseDevsimOptions({"--pty", "--zebw", "--address", "70000"});
  EXPECT_EQ(o.address, 70000u);

  EXPECT_TRUE(ParseDevsimOptions({"--help"}).help);
}

// Hexadecimal options accept digit pairs separated by spaces, as in "03 01", and are stored as raw
// bytes. --nack-first has the same effect as --nack-tries 1, and dropWrites is off when not asked
// for.
TEST(DevsimOptions, EveryFaultHasAnOption) {
  const DevsimOptions o = ParseDevsimOptions(
      {"--pty", "--no-ack", "--ack-without-answer", "--answer-from-try", "3", "--nack-tries", "2",
       "--error-code-tries", "1", "--error-code", "03 01", "--wrong-serial", "--late-answer-ms", "700",
       "--junk", "78797a", "--drop-writes", "--answer-delay-ms", "20", "--event-every-ms", "500", "--event-payload", "EALRM"});
  const SimulatedDeviceFaults& f = o.faults;
  EXPECT_TRUE(f.noAck);
  EXPECT_TRUE(f.ackWithoutAnswer);
  EXPECT_EQ(f.answerFromTry, 3);
  EXPECT_EQ(f.nackTries, 2);
  EXPECT_EQ(f.errorCodeTries, 1);
  EXPECT_EQ(f.errorCode, "\x03\x01"s);
  EXPECT_TRUE(f.wrongSerial);
  EXPECT_EQ(f.lateAnswerMs, 700u);
  EXPECT_EQ(f.junkBeforeFrame, "xyz");
  EXPECT_TRUE(f.dropWrites);
  EXPECT_FALSE(ParseDevsimOptions({"--pty"}).faults.dropWrites);
  EXPECT_EQ(o.answerDelayMs, 20u);
  EXPECT_EQ(o.eventEveryMs, 500u);
  EXPECT_EQ(o.eventPayload, "EALRM");
  EXPECT_EQ(ParseDevsimOptions({"--pty", "--nack-first"}).faults.nackTries, 1);
}

TEST(DevsimOptions, BadCommandLinesNameTheirFault) {
  struct Case {
    Args args;
    const char* mentions;
  };
  // Each case is a short argument list that breaks one rule, and the fragment is matched against
  // what(), so these tests fix the wording of the messages. "exactly one" covers both no link and
  // two links. A --zebw address of 200 is refused, while the 70000 used above is taken.
  const std::vector<Case> cases = {
      {{}, "exactly one"},
      {{"--pty", "--listen", "1"}, "exactly one"},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "70000"}, "--listen"},
      {{"--listen", "12ab"}, "--listen"},
      {{"--connect", "localhost"}, "HOST:PORT"},
      {{"--connect", "localhost:0"}, "--connect"},
      {{"--pty", "--address", "0"}, "--address"},
      {{"--pty", "--address", "253"}, "251..255"},
      {{"--pty", "--zebw", "--address", "200"}, "--zebw"},
      {{"--pty", "--save"}, "--image"},
      {{"--pty", "--error-code", "F"}, "odd"},
      {{"--pty", "--junk", "zz"}, "hexadecimal"},
      {{"--pty", "--event-payload", "XYZ"}, "'E'"},
      {{"--pty", "--frobnicate"}, "--frobnicate"},
  };
  for (const Case& c : cases) {
    try {
      ParseDevsimOptions(c.args);
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

// A directory per test: the test cases run in parallel processes.
class ImageFileTest : public ::testing::Test {
 protected:
  void WriteFile(const std::string& bytes) { WriteFileBytes(path, bytes); }
  // dir is declared before path so it is constructed first; path is computed from it in its member
  // initializer.
  TempDir dir;
  std::string path = dir.File("image.bin");
};

// Three bytes fill only the start, and the rest of the kImageSize bytes read back as zero. Index
// 4096 is the last byte, so the round trip changes something at the far end of the image.
TEST_F(ImageFileTest, ShortFileFillsTheStartAndSaveRoundTrips) {
  WriteFile("\x01\x00\x02"s);
  std::string img = LoadImageFile(path);
  ASSERT_EQ(img.size(), SimulatedDevice::kImageSize);
  EXPECT_EQ(img.substr(0, 4), "\x01\x00\x02\x00"s);
  img[4096] = '\xFF';
  SaveImageFile(path, img);
  EXPECT_EQ(LoadImageFile(path), img);
}

// A file one byte longer than kImageSize is refused, and every message must carry both the file
// name and the cause. /dev/zero proves the reader stops after kImageSize + 1 bytes instead of
// reading to an end that never comes.
TEST_F(ImageFileTest, FilesThatAreNoImageAreRefusedAfterAtMostOneByteTooMany) {
  WriteFile(std::string(SimulatedDevice::kImageSize + 1, 'a'));
  const std::pair<std::string, const char*> cases[] = {
      {path, "more than 4097 bytes"},
      {path + ".none", "No such file"},
      {dir.Path().string(), "folder"},
      {"/dev/zero", "more than 4097 bytes"},  // endless: read only up to the bound
  };
  for (const auto& [file, mentions] : cases) {
    try {
      LoadImageFile(file);
      ADD_FAILURE() << "accepted: " << file;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(mentions), std::string::npos) << e.what();
    }
  }
}

TEST_F(ImageFileTest, SaveCreatesItsTemporaryFileExclusively) {
  WriteFile("old");
  // Whatever lies at a would-be temporary name is neither followed nor replaced.
  const std::string victim = dir.File("victim");
  WriteFileBytes(victim, "victim");
  // path + ".tmp" is taken by a link to victim, yet the save still succeeds, so it needs a name it
  // can create as new; lstat inspects the link itself rather than its target.
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
  const std::string image(SimulatedDevice::kImageSize, 'n');
  SaveImageFile(path, image);
  EXPECT_EQ(LoadImageFile(path), image);
  EXPECT_EQ(ReadFileBytes(victim), "victim");
  struct stat st {};
  EXPECT_EQ(::lstat((path + ".tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ImageFileTest, FailedSaveKeepsTheOldFile) {
  WriteFile("old");
  {
    // The save must throw runtime_error, and afterwards the old three bytes still load, padded
    // with zeros. The directory must also hold only image.bin, so a failed save removes whatever
    // it created.
    const FileSizeLimit full(100);  // the disk fills up half way
    EXPECT_THROW(SaveImageFile(path, std::string(SimulatedDevice::kImageSize, 'n')), std::runtime_error);
  }
  EXPECT_EQ(LoadImageFile(path).substr(0, 4), "old\0"s);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST(DevsimOptions, TextsTheDeviceSendsMustFitInOneFrame) {
  // Sizes are counted after decoding. 6000 hexadecimal digits give 3000 bytes for --error-code,
  // and 'E' plus 3000 characters give 3001 bytes for --event-payload.
  const std::string huge(3000, 'x');
  const std::pair<Args, const char*> refused[] = {
      {{"--pty", "--identity", huge}, "--identity: 3000 bytes do not fit in one frame"},
      {{"--pty", "--event-payload", "E" + huge}, "--event-payload: 3001 bytes"},
      {{"--pty", "--error-code", std::string(6000, 'F')}, "--error-code: 3000 bytes"},
  };
  for (const auto& [args, mentions] : refused) {
    try {
      ParseDevsimOptions(args);
      ADD_FAILURE() << "accepted: " << args[1];
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(mentions), std::string::npos) << e.what();
    }
  }
  // The longest identity the message offers does fit.
  std::string limit;
  // The limit is read back from the refusal message as the number after "at most ", so the test
  // follows whatever one frame allows. fits bytes must be accepted and fits + 1 refused.
  try {
    ParseDevsimOptions({"--pty", "--identity", huge});
  } catch (const std::invalid_argument& e) {
    const std::string text = e.what();
    limit = text.substr(text.find("at most ") + 8);
  }
  const size_t fits = std::stoul(limit);
  EXPECT_GT(fits, 1000u);
  EXPECT_EQ(ParseDevsimOptions({"--pty", "--identity", huge.substr(0, fits)}).identity.size(), fits);
  EXPECT_THROW(ParseDevsimOptions({"--pty", "--identity", huge.substr(0, fits + 1)}), std::invalid_argument);
}

}  // namespace
