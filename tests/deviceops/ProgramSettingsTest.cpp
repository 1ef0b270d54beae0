/*
 * Tests how settings file paths are derived and how LoadSettings reads the [SETTINGS] section. The
 * tests cover which keys LoadSettings creates, repairs or leaves alone. They also cover
 * SaveOptions, which writes every option except SEGMENT_SIZE, and the load/save round trip of the
 * [ZEB_TIMEOUTS] section. Every file is compared byte for byte, including CRLF line ends and key
 * order. Each case writes into its own TempDir, so no case sees another's file.
 */
#include "deviceops/ProgramSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

// The exact bytes a first start produces: six keys in fixed order with their defaults. Later cases
// build their inputs and expected results from it.
const std::string kFirstStartFile =
    "[SETTINGS]\r\n"
    "AUTO_RESTART=0\r\n"
    "AUTO_RELOAD=0\r\n"
    "ADDRESS_NOT_EDITABLE=0\r\n"
    "ARM_EEPROM=1\r\n"
    "PRESERVE_ADDRESS=1\r\n"
    "SEGMENT_SIZE=128\r\n";

// Only the last extension is replaced, or .INI is appended when there is none. A dot in a
// directory name or inside the base name, as in pd.d and table.v2, stays.
TEST(ProgramSettingsFiles, NamesFollowTheProgramAndTheDatabase) {
  EXPECT_EQ(SettingsIniPath("/opt/pd/paramdeck"), "/opt/pd/paramdeck.INI");
  EXPECT_EQ(SettingsIniPath("/opt/pd.d/ParamDeck.exe"), "/opt/pd.d/ParamDeck.INI");
  EXPECT_EQ(LogFilePath("/opt/pd/paramdeck"), "/opt/pd/paramdeck.log");
  EXPECT_EQ(DatabaseIniPath("/data/ParamDeck.mdb"), "/data/ParamDeck.INI");
  EXPECT_EQ(DatabaseIniPath("/data/table.v2.mdb"), "/data/table.v2.INI");
}

TEST(ProgramSettingsLoad, FirstStartWritesTheSixKeysInOrder) {
  TempDir dir;
  // Preset to a non-empty value, so the empty result shows that a successful load clears it.
  std::string error = "stale";
  const TProgramSettings s = LoadSettings(dir / "paramdeck.INI", &error);
  EXPECT_EQ(ReadFileBytes(dir / "paramdeck.INI"), kFirstStartFile);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_FALSE(s.AutoRestart);
  EXPECT_FALSE(s.AutoReload);
  EXPECT_FALSE(s.AddressNotEditable);
  EXPECT_TRUE(s.ArmEeprom);
  EXPECT_TRUE(s.PreserveAddress);
  EXPECT_EQ(s.SegmentSize, 128);
  // A second start finds everything and changes nothing.
  LoadSettings(dir / "paramdeck.INI");
  EXPECT_EQ(ReadFileBytes(dir / "paramdeck.INI"), kFirstStartFile);
}

struct LoadCase {
  const char* name;
  std::string file;
  TProgramSettings expected;
  // The file's bytes expected after the load, which may have added keys or rewritten bad integers.
  std::string fileAfter;
};

// Returns default settings with one lambda's changes applied, so each case states only what
// differs from the defaults.
TProgramSettings With(void (*change)(TProgramSettings&)) {
  TProgramSettings s;
  change(s);
  return s;
}

TEST(ProgramSettingsLoad, ExistingValuesAreReadAndBadIntegersRewritten) {
  const std::string all = "AUTO_RESTART=1\r\nAUTO_RELOAD=1\r\nADDRESS_NOT_EDITABLE=1\r\n";
  // A non-integer SEGMENT_SIZE or ARM_EEPROM is replaced by its default value in both the result
  // and the file. A missing key is appended after the existing ones in the fixed order. An integer
  // boolean other than 1 reads as false and stays as written. Other sections and comments are
  // kept, and [SETTINGS] is appended after a blank line.
  const LoadCase cases[] = {
      {"segment size not a number",
       "[SETTINGS]\r\n" + all + "ARM_EEPROM=0\r\nPRESERVE_ADDRESS=0\r\nSEGMENT_SIZE=abc\r\n",
       With([](TProgramSettings& s) {
         s.AutoRestart = s.AutoReload = s.AddressNotEditable = true;
         s.ArmEeprom = s.PreserveAddress = false;
       }),
       "[SETTINGS]\r\n" + all + "ARM_EEPROM=0\r\nPRESERVE_ADDRESS=0\r\nSEGMENT_SIZE=128\r\n"},
      {"boolean written as text",
       "[SETTINGS]\r\nARM_EEPROM=true\r\n",
       TProgramSettings{},
       "[SETTINGS]\r\nARM_EEPROM=1\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\n"
       "PRESERVE_ADDRESS=1\r\nSEGMENT_SIZE=128\r\n"},
      {"booleans other than 1 are false and stay",
       kFirstStartFile.substr(0, kFirstStartFile.find("ARM_EEPROM")) +
           "ARM_EEPROM=2\r\nPRESERVE_ADDRESS=-1\r\nSEGMENT_SIZE=64\r\n",
       With([](TProgramSettings& s) {
         s.ArmEeprom = s.PreserveAddress = false;
         s.SegmentSize = 64;
       }),
       kFirstStartFile.substr(0, kFirstStartFile.find("ARM_EEPROM")) +
           "ARM_EEPROM=2\r\nPRESERVE_ADDRESS=-1\r\nSEGMENT_SIZE=64\r\n"},
      {"other sections and comments are kept",
       "; ParamDeck\r\n[OTHER]\r\nX=1\r\n",
       TProgramSettings{},
       "; ParamDeck\r\n[OTHER]\r\nX=1\r\n\r\n" + kFirstStartFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "p.INI", c.file);
    const TProgramSettings s = LoadSettings(dir / "p.INI");
    EXPECT_EQ(s.AutoRestart, c.expected.AutoRestart);
    EXPECT_EQ(s.AutoReload, c.expected.AutoReload);
    EXPECT_EQ(s.AddressNotEditable, c.expected.AddressNotEditable);
    EXPECT_EQ(s.ArmEeprom, c.expected.ArmEeprom);
    EXPECT_EQ(s.PreserveAddress, c.expected.PreserveAddress);
    EXPECT_EQ(s.SegmentSize, c.expected.SegmentSize);
    EXPECT_EQ(ReadFileBytes(dir / "p.INI"), c.fileAfter);
  }
}

// The device server's listening address and allowed networks are written by hand only:
// read as they stand, and never added to the file by reading it.
TEST(ProgramSettingsLoad, ServerAccessKeysAreReadAndNeverWritten) {
  TempDir dir;
  // A list with a comma and a space is returned as it stands, untrimmed and unsplit.
  const std::string file = kFirstStartFile + "SERVER_LISTEN_ADDRESS=192.168.1.2\r\nSERVER_ALLOWED_NETWORKS=10.0.0.0/8, fd00::/8\r\n";
  WriteFileBytes(dir / "p.INI", file);
  const TProgramSettings s = LoadSettings(dir / "p.INI");
  EXPECT_EQ(s.ServerListenAddress, "192.168.1.2");
  EXPECT_EQ(s.ServerAllowedNetworks, "10.0.0.0/8, fd00::/8");
  EXPECT_EQ(ReadFileBytes(dir / "p.INI"), file);

  // A file without these keys yields empty strings and is left unchanged.
  WriteFileBytes(dir / "q.INI", kFirstStartFile);
  const TProgramSettings none = LoadSettings(dir / "q.INI");
  EXPECT_EQ(none.ServerListenAddress, "");
  EXPECT_EQ(none.ServerAllowedNetworks, "");
  EXPECT_EQ(ReadFileBytes(dir / "q.INI"), kFirstStartFile);
}

TEST(ProgramSettingsLoad, UnwritableFileStillGivesTheDefaultsAndSaysWhy) {
  TempDir dir;
  std::string error;
  // The folder does not exist, so creating the file fails. The defaults are still returned, the
  // error is filled, and the folder is not created.
  const TProgramSettings s = LoadSettings(dir / "missing-folder" / "p.INI", &error);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(s.ArmEeprom);
  EXPECT_EQ(s.SegmentSize, 128);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(ProgramSettingsSave, WritesTheFiveOptionsAndNeverTheSegmentSize) {
  TProgramSettings s;
  s.AutoRestart = true;
  s.ArmEeprom = false;
  // 77 never reaches the file. A reload gives back 128, either from the existing key or, when the
  // key is absent, from the default.
  s.SegmentSize = 77;
  std::string error;
  {
    TempDir dir;  // no file yet: five keys, no SEGMENT_SIZE
    ASSERT_TRUE(SaveOptions(dir / "p.INI", s, error)) << error;
    EXPECT_EQ(ReadFileBytes(dir / "p.INI"),
              "[SETTINGS]\r\nAUTO_RESTART=1\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=0\r\n"
              "PRESERVE_ADDRESS=1\r\n");
  }
  {
    TempDir dir;  // an existing SEGMENT_SIZE stays as it was
    WriteFileBytes(dir / "p.INI", kFirstStartFile);
    ASSERT_TRUE(SaveOptions(dir / "p.INI", s, error)) << error;
    EXPECT_EQ(ReadFileBytes(dir / "p.INI"),
              "[SETTINGS]\r\nAUTO_RESTART=1\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=0\r\n"
              "PRESERVE_ADDRESS=1\r\nSEGMENT_SIZE=128\r\n");
    const TProgramSettings back = LoadSettings(dir / "p.INI");
    EXPECT_TRUE(back.AutoRestart);
    EXPECT_FALSE(back.ArmEeprom);
    EXPECT_EQ(back.SegmentSize, 128);
  }
  TempDir dir;
  // SaveOptions reports failure through its return value and the error string when the folder is
  // missing.
  EXPECT_FALSE(SaveOptions(dir / "missing-folder" / "p.INI", s, error));
  EXPECT_FALSE(error.empty());
}

TEST(EepromTimeouts, PlainReadsGiveDefaultsWithoutWritingAndSavesRoundTrip) {
  TempDir dir;
  // Loading timeouts from a missing file returns the defaults and does not create the file.
  EXPECT_EQ(LoadEepromTimeouts(dir / "db.INI"), TEepromTimeouts{});
  EXPECT_FALSE(std::filesystem::exists(dir / "db.INI"));

  const std::string partial = "[COMLIST]\r\nSELECTEDITEM=-1\r\n[ZEB_TIMEOUTS]\r\nREAD_EEPROM=x\r\nREPEAT=5\r\n";
  WriteFileBytes(dir / "db.INI", partial);
  // READ_EEPROM=x falls back to 150, the absent WRITE_EEPROM gives 350, and REPEAT=5 is read. The
  // file is left untouched.
  EXPECT_EQ(LoadEepromTimeouts(dir / "db.INI"), (TEepromTimeouts{150, 350, 5}));
  EXPECT_EQ(ReadFileBytes(dir / "db.INI"), partial);

  std::string error;
  // -1, 100000 and 0 come back unchanged. Existing keys are rewritten in place, the missing
  // WRITE_EEPROM is appended at the section's end, and [COMLIST] stays.
  ASSERT_TRUE(SaveEepromTimeouts(dir / "db.INI", TEepromTimeouts{-1, 100000, 0}, error)) << error;
  EXPECT_EQ(LoadEepromTimeouts(dir / "db.INI"), (TEepromTimeouts{-1, 100000, 0}));
  EXPECT_EQ(ReadFileBytes(dir / "db.INI"),
            "[COMLIST]\r\nSELECTEDITEM=-1\r\n[ZEB_TIMEOUTS]\r\nREAD_EEPROM=-1\r\nREPEAT=0\r\nWRITE_EEPROM=100000\r\n");

  EXPECT_FALSE(SaveEepromTimeouts(dir / "missing-folder" / "db.INI", TEepromTimeouts{}, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
