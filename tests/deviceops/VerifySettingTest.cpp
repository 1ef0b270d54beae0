// VERIFY_AFTER_WRITE came after the six original keys of SETTINGS: it is read without being
// written, so a first start and the files of earlier versions stay as they were, and it is
// saved only once it has been switched on.

#include <gtest/gtest.h>

#include <string>

#include "deviceops/ProgramSettings.h"
#include "support/TempDir.h"

namespace {

const std::string kSixKeys =
    "[SETTINGS]\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=1\r\n"
    "PRESERVE_ADDRESS=1\r\nSEGMENT_SIZE=128\r\n";

TEST(VerifyAfterWriteSetting, ReadPlainlyAndNeverWrittenByReading) {
  struct Case {
    const char* name;
    std::string line;  // added to the six keys
    bool expected;
  } cases[] = {
      {"missing", "", false},
      {"on", "VERIFY_AFTER_WRITE=1\r\n", true},
      {"off", "VERIFY_AFTER_WRITE=0\r\n", false},
      {"not a number", "VERIFY_AFTER_WRITE=yes\r\n", false},
      {"other than 1", "VERIFY_AFTER_WRITE=2\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "p.INI", kSixKeys + c.line);
    EXPECT_EQ(LoadSettings(dir / "p.INI").VerifyAfterWrite, c.expected);
    EXPECT_EQ(ReadFileBytes(dir / "p.INI"), kSixKeys + c.line);
  }
  TempDir dir;  // a first start writes the six keys only
  EXPECT_FALSE(LoadSettings(dir / "p.INI").VerifyAfterWrite);
  EXPECT_EQ(ReadFileBytes(dir / "p.INI"), kSixKeys);
}

TEST(VerifyAfterWriteSetting, SavedOnceOnAndThenKeptUpToDate) {
  TempDir dir;
  const auto file = dir / "p.INI";
  WriteFileBytes(file, kSixKeys);
  TProgramSettings s;
  std::string error;
  ASSERT_TRUE(SaveOptions(file, s, error)) << error;
  EXPECT_EQ(ReadFileBytes(file), kSixKeys);  // off and absent: the file of earlier versions

  s.VerifyAfterWrite = true;
  ASSERT_TRUE(SaveOptions(file, s, error)) << error;
  EXPECT_EQ(ReadFileBytes(file), kSixKeys + "VERIFY_AFTER_WRITE=1\r\n");
  EXPECT_TRUE(LoadSettings(file).VerifyAfterWrite);

  s.VerifyAfterWrite = false;  // switched off again: written, not left standing at 1
  ASSERT_TRUE(SaveOptions(file, s, error)) << error;
  EXPECT_EQ(ReadFileBytes(file), kSixKeys + "VERIFY_AFTER_WRITE=0\r\n");
  EXPECT_FALSE(LoadSettings(file).VerifyAfterWrite);
}

}  // namespace
