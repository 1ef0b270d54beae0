/*
 * Runs the built frame command-line tool as a separate program and checks its exact stdout, stderr
 * and exit code for the encode, decode, extract and help sub-commands. Every case goes through
 * Cli, which puts the "frame" sub-command in front of the test's arguments and hands them to
 * RunCli. The fixture's SetUp fails each test at once when the binary named by kCliBinary is
 * missing. Exit code 0 means success, 1 a frame that was read but decoded with a non-OK result,
 * and 2 a usage or input error reported as a single line on stderr.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/CliRun.h"

namespace {

CliRun Cli(std::vector<std::string> args) {
  // Even the empty argument list among the bad-input cases becomes just "frame", so the tool sees
  // a missing sub-command.
  args.insert(args.begin(), "frame");
  return RunCli(args);
}

class FrameCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCliBinary)) << kCliBinary << " is not built";  // a broken build, not a skip
  }
};

// Payload hex may be written with or without blanks, or left empty as in the second case; --zebw
// switches the output to frames that open with FB instead of FD.
TEST_F(FrameCli, EncodePrintsTheFrameOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"encode", "--info", "1", "--serial", "7", "4353595349"}, "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE\n"},
      {{"encode", "--dest", "9", "--serial", "3", ""}, "FD 09 FA 04 03 80 80 01 01 0C FE\n"},
      {{"encode", "--zebw", "--info", "1", "--asyer", "--serial", "7", "43 53 59 53 49"},
       "FB 81 80 80 80 7A 80 80 7F 80 7A 41 87 80 85 80 7B 43 53 59 53 49 80 C7 FC\n"},
      {{"encode", "--zebw", "--dest", "70000", "--info", "3", "--disable-bitmatrix", "--serial", "9", "--ext", "ff00",
        "4869"},
       "FB 70 91 81 80 7A 80 80 7E 80 7A 93 89 82 82 80 7F 7F 80 48 69 83 46 FC\n"},
  };
  for (const auto& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // A successful encode writes nothing at all to stderr, not even a warning.
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(FrameCli, DecodePrintsHeaderAndPayload) {
  CliRun r = Cli({"decode", "--mode", "both-zeb",
               "fb 70 91 81 80 7a 80 80 7e 80 7a 93 89 82 82 80 7f 7f 80 48 69 83 46 fc"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "result=0 OK\nvariant=ZEBW\ndest=70000\nsrc=250\nsrc_short=250\ninfo=3\nserial=9\nasyer=0\n"
            "disable_bitmatrix=1\next=FF 00\npayload=48 69\n");

  // The first encode case's frame with its checksum byte raised by one: the decoder reports result
  // code 1 and exits with 1, not 2.
  r = Cli({"decode", "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9B FE"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "result=1 ROSSZ CHSUM\n");

  // A valid ZEB frame offered to a decoder in zebw mode is not recognised as a frame at all,
  // giving result code 3.
  r = Cli({"decode", "--mode", "zebw", "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "result=3 NINCS KERET\n");
}

TEST_F(FrameCli, ExtractListsEveryFrameAndTheRest) {
  // Noise before each frame is listed as skipped, each whole frame gets its own line, and an
  // unfinished frame start at the end is listed as rest, so every input byte is accounted for.
  CliRun r = Cli({"extract", "78797A FD01FA0507800601014353595349809AFE 11 FD01FA0507800601014353595349809AFE FD 01"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "skipped=78 79 7A\nframe=FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE\n"
            "skipped=11\nframe=FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE\nrest=FD 01\n");

  // Empty input is no error and still prints an empty rest line.
  r = Cli({"extract", ""});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "rest=\n");
}

TEST_F(FrameCli, BadInputFailsWithOneLineAndExitCode2) {
  const std::vector<std::string> cases[] = {
      {"encode", "--bogus", "00"},  {"encode", "ABC"},         {"decode", "--mode", "w", "00"},
      {"extract", "zz"},            {"encode", "--info", "5", "00"}, {"encode", "--ext", "1", "00"},
      {"decode"},                   {"transcode", "00"},       {},
      // What the user typed is echoed; a line break in it must not split the message.
      {"decode", "FD\nGG"},         {"extract", "--mode", "a\r\nb", "00"}, {"encode", "--odd\n", "00"},
  };
  for (const auto& args : cases) {
    CliRun r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    // The first line break must be the last character, so the message stays one line even when the
    // echoed input carried CR or LF.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST_F(FrameCli, PayloadTooLongIsReportedWithTheCodecMessage) {
  // 1783 zero bytes written as hex, one more than the largest ZEB payload.
  CliRun r = Cli({"encode", std::string(2 * 1783, '0')});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Data do not fit in ZEB packet\n");

  r = Cli({"encode", std::string(2 * 1782, '0')});
  EXPECT_EQ(r.exitCode, 0);
  // With 1782 payload bytes the frame is 1782 + (1782 + 6) / 7 = 255 + 11 = 2048 bytes, each
  // printed as two hex digits plus a blank or the final newline.
  EXPECT_EQ(r.out.size(), 2048u * 3);  // 2048 bytes, blanks between, newline at the end
}

TEST_F(FrameCli, HelpDescribesTheSubCommands) {
  CliRun r = Cli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* word : {"encode", "decode", "extract", "--zebw", "--mode", "both-zebw", "skipped=", "rest="})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
