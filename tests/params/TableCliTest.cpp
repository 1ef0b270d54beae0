// paramdeck-cli table, run as a user runs it: a database file, an optional EEPROM dump,
// the grid on standard output and the program's messages on standard error.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ParamTestUtil.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "support/CliRun.h"

namespace {

using paramtest::Bytes;
using paramtest::TTempDir;

// args is taken by value, so prepending the "table" subcommand leaves the caller's vector as it
// was.
CliRun Table(std::vector<std::string> args) {
  args.insert(args.begin(), "table");
  return RunCli(args);
}

const std::string kHeader =
    "Param_ID\tCim\tKategoria\tLeiras\tMeret\tElemmeret\tTipus\tUgyfeljogosultsag\tMinimum\tMaximum\tAlapertek\t"
    "Aktualis_ertek\tBitmezonevek\tBeallitott_ertek\tBajtok_erteke\n";

// Records appended through the data module, as the designer adds them; fields are code page
// 1250.
void AddRecords(const std::string& path, const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
  // An ASSERT in this void helper ends only the helper; the calling test keeps running with
  // whatever records were appended before the failure.
  TfDM dm;
  dm.DataSource = path;
  ASSERT_TRUE(dm.Connect()) << dm.LastError();
  ASSERT_TRUE(dm.OpenTable()) << dm.LastError();
  for (const auto& r : rows) ASSERT_TRUE(dm.Append(r)) << dm.LastError();
}

class TableCli : public ::testing::Test {
 protected:
  // A missing binary fails every test here rather than letting it pass unchecked.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCliBinary)) << kCliBinary << " is not built";  // a broken build, not a skip
  }
  TTempDir dir;
};

// Running show on a database that does not exist creates the file and prints only the header. Rows
// come in address order, so the row at Cim 0 (Param_ID 2) comes first. A tab in a description
// shows as "#9", and the last column gives each byte as three decimal digits.
TEST_F(TableCli, FreshDatabaseThenRecordsThenAnImage) {
  const std::string db = dir.File("ParamDeck.mdb");
  CliRun r = Table({"show", "--db", db});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kHeader);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(std::filesystem::is_regular_file(db));

  AddRecords(db, {
                     {{"Cim", "10"}, {"Meret", "2"}, {"Tipus", "word"}, {"Leiras", Hu("Hőfok")},
                      {"Alapertek", Bytes({0x34, 0x12})}, {"Aktualis_ertek", "stored"},
                      {"Ugyfeljogosultsag", "True"}, {"Kategoria", "k"}, {"Elemmeret", "1"}},
                     {{"Cim", "0"}, {"Meret", "5"}, {"Tipus", "string"}, {"Leiras", Hu("Név\tTab")},
                      {"Ugyfeljogosultsag", "False"}, {"Bitmezonevek", Hu("Start,\"Vész stop\",Hiba")}},
                 });
  // Without an image every current value is zero bytes, in address order.
  r = Table({"show", "--db", db});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kHeader +
                       "2\t0\t\tNév#9Tab\t5\t\tstring\tFalse\t\t\t\t00 00 00 00 00 \tStart,\"Vész stop\",Hiba\t"
                       "#0#0#0#0#0\t000 000 000 000 000 \n"
                       "1\t10\tk\tHőfok\t2\t1\tword\tTrue\t\t\t34 12 \t00 00 \t\t0\t000 000 \n");

  // The image is 4097 bytes. Its first five bytes fill the string row at address 0, and bytes 10
  // and 11 fill the word, which then shows 65535 and "255 255". The newline shows as "#10" and the
  // zero as "#0".
  std::string image(4097, '\0');
  image.replace(0, 5, std::string("A\n\xF5\0B", 5));
  image.replace(10, 2, "\xFF\xFF");
  const std::string imageFile = dir.File("eeprom.bin");
  WriteFileBytes(imageFile, image);
  r = Table({"show", "--db", db, "--image", imageFile});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kHeader +
                       "2\t0\t\tNév#9Tab\t5\t\tstring\tFalse\t\t\t\t41 0A F5 00 42 \tStart,\"Vész stop\",Hiba\t"
                       "A#10ő#0B\t065 010 245 000 066 \n"
                       "1\t10\tk\tHőfok\t2\t1\tword\tTrue\t\t\t34 12 \tFF FF \t\t65535\t255 255 \n");
}

// The 300-byte row breaks the 255-byte limit. The message must appear exactly once with exit code
// 1, yet the header and all three rows are still printed (4 newlines).
TEST_F(TableCli, TableBeyondTheImageLimitsIsReportedOnceAndFails) {
  const std::string db = dir.File("limits.mdb");
  ASSERT_EQ(Table({"create", "--db", db}).exitCode, 0);
  AddRecords(db, {{{"Cim", "0"}, {"Meret", "1"}, {"Tipus", "byte"}, {"Leiras", "a"}},
                  {{"Cim", "5"}, {"Meret", "300"}, {"Tipus", Hu("tömb")}, {"Leiras", "Nagy"}},
                  {{"Cim", "9"}, {"Meret", "1"}, {"Tipus", "byte"}, {"Leiras", "b"}}});
  const std::string imageFile = dir.File("eeprom.bin");
  WriteFileBytes(imageFile, std::string(4097, '\x07'));
  const std::string message = "Hiba: A(z) \"Nagy\" paraméter hossza nagyobb 255 bájtnál!\n";
  // The same single message is expected with and without an image. Only the one-byte row at
  // address 0 shows different bytes: 07 from the image, 00 without one.
  for (const bool withImage : {false, true}) {
    SCOPED_TRACE(withImage ? "with an image" : "without an image");
    std::vector<std::string> args = {"show", "--db", db};
    if (withImage) args.insert(args.end(), {"--image", imageFile});
    const CliRun r = Table(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, message);
    // The grid is still printed; the row before the offending one carries the image byte.
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    EXPECT_NE(r.out.find(withImage ? "\t07 \t" : "\t00 \t"), std::string::npos) << r.out;
  }
}

// A missing file, a 4098-byte file, a folder and the endless /dev/zero must each fail before
// anything is written: exit 1, one error line naming the path and the reason, nothing on standard
// output. /dev/zero only ends if reading stops at the 4097-byte bound.
TEST_F(TableCli, UnreadableImageLeavesNoNewDatabaseBehind) {
  const std::string db = dir.File("new.mdb");
  const std::string big = dir.File("big.bin");
  WriteFileBytes(big, std::string(4098, '\0'));
  const std::pair<std::string, const char*> cases[] = {
      {dir.File("missing.bin"), "No such file"},
      {big, "more than 4097 bytes"},
      {dir.Path().string(), "folder"},
      {"/dev/zero", "more than 4097 bytes"},  // endless: read only up to the bound
  };
  for (const auto& [image, mentions] : cases) {
    SCOPED_TRACE(image);
    const CliRun r = Table({"show", "--db", db, "--image", image});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(image), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    // This is checked after every case, so no failing image may leave the new database behind.
    EXPECT_FALSE(std::filesystem::exists(db));
  }
}

// A database name is a file name, whatever it looks like, and what lies at it is not the
// program's to remove.
TEST_F(TableCli, DatabaseNamesAreFileNamesAndFailuresRemoveNothingOfOthers) {
  // other.db is made by the program itself and its bytes kept, so the check after the URI-like
  // runs can tell whether they touched it.
  const std::string other = dir.File("other.db");
  ASSERT_EQ(Table({"create", "--db", other}).exitCode, 0);
  const std::string otherBefore = ReadFileBytes(other);
  // Run from the folder, so that "file:other.db" as a URI would name other.db.
  const std::filesystem::path old = std::filesystem::current_path();
  // The folder change is undone later on the same path; only EXPECTs lie in between, so nothing
  // returns early and skips the restore.
  std::filesystem::current_path(dir.Path());
  // "file:other.db" must become a file of exactly that name in the folder, leaving other.db byte
  // for byte as before.
  CliRun r = Table({"create", "--db", "file:other.db"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_regular_file("file:other.db"));
  r = Table({"show", "--db", "file:other.db"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::filesystem::current_path(old);
  EXPECT_EQ(ReadFileBytes(other), otherBefore);

  const std::string link = dir.File("dangling.mdb");
  // The link points into a folder that does not exist. Both create and show must refuse it with
  // the "már létezik" message and leave the link itself in place.
  std::filesystem::create_symlink(dir.File("gone/target.mdb"), link);
  for (const char* command : {"create", "show"}) {
    SCOPED_TRACE(command);
    r = Table({command, "--db", link});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("már létezik"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

}  // namespace
