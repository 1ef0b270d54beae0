// paramdeck-cli table import, run as a user runs it, on real Access files. None of them
// holds a parameter table (no tool here can write one), so the command's successful path is
// the conversion's, tested through the reader's interface; here: the refusals, the exit
// codes and the files left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "params/JetImport.h"
#include "platform/Cp1250.h"
#include "support/CliRun.h"
#include "support/MemoryJetReader.h"
#include "support/TempDir.h"

namespace {

const std::filesystem::path kJetData = PD_SOURCE_DIR "/tests/data/jet";

class JetCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCliBinary)) << kCliBinary << " is not built";  // a broken build, not a skip
  }
  TempDir dir;
};

TEST_F(JetCli, RefusesWithExitCodesAndLeavesEveryFileAlone) {
  const std::string jet = dir.File("Regi.mdb");
  const std::string original = ReadFileBytes(kJetData / "test2V2000.mdb");
  WriteFileBytes(jet, original);
  WriteFileBytes(dir / "Regi.INI", "[COMLIST]\r\n");
  WriteFileBytes(dir / "Foglalt.mdb", "mine");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"--from", jet, "--db", dir.File("Uj.mdb")}, 1, "nincs \"Parameterek\" tábla; táblái: MSP_PROJECTS."},
      {{"--from", dir.File("Foglalt.mdb"), "--db", dir.File("Uj.mdb")}, 1, "nem Jet (Access) adatbázis"},
      {{"--from", dir.File("nincs.mdb"), "--db", dir.File("Uj.mdb")}, 1, "nincs.mdb\" állomány nem létezik."},
      {{"--from", jet, "--db", dir.File("Foglalt.mdb")}, 1, "Foglalt.mdb\" állomány már létezik, nem írom felül."},
      {{"--from", jet}, 2, "--from JETFILE and --db NEWFILE are required"},
      {{"--db", dir.File("Uj.mdb")}, 2, "--from JETFILE and --db NEWFILE are required"},
      {{"--from", jet, "--db", dir.File("Uj.mdb"), "extra"}, 2, "unexpected argument 'extra'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"table", "import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadFileBytes(jet), original);
  EXPECT_EQ(ReadFileBytes(dir / "Foglalt.mdb"), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir / "Uj.mdb"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Uj.INI"));
}

// A damaged file that crashes the reading library (one byte of the catalogue changed): one
// message, exit 1, no new database, the input as it was.
TEST_F(JetCli, AFileThatCrashesTheReaderIsReportedAsDamaged) {
  std::string bytes = ReadFileBytes(kJetData / "adox_jet4.mdb");
  bytes.at(0x2037) = static_cast<char>(0x80);
  const std::string jet = dir.File("Serult.mdb");
  WriteFileBytes(jet, bytes);
  const CliRun r = RunCli({"table", "import", "--from", jet, "--db", dir.File("Uj.mdb")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "A(z) \"" + jet +
                       "\" állomány sérült vagy nem olvasható Access-adatbázisként: az olvasása összeomlott "
                       "(jelzés: 11). Az állományból semmi sem került át.\n");
  EXPECT_EQ(ReadFileBytes(jet), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(JetCli, HelpNamesTheCommand) {
  const CliRun r = RunCli({"table", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("paramdeck-cli table import --from JETFILE --db NEWFILE"), std::string::npos) << r.out;
}

// A full-size table converted in one transaction is a complete database: the command line
// opens it as the program does and prints every parameter.
TEST_F(JetCli, AConvertedFullSizeTableOpensWithTableShow) {
  constexpr int kRows = 4096;
  TMemoryJetReader reader;
  reader.Content.push_back(jetfake::ParameterTable(kRows));
  const std::string target = dir.File("Uj.mdb");
  const TJetImportResult imported = ImportJetDatabase(reader, dir.File("Regi.mdb"), target);
  ASSERT_TRUE(imported.Ok) << Cp1250ToUtf8(imported.Error);
  EXPECT_EQ(imported.Records, kRows);

  const CliRun r = RunCli({"table", "show", "--db", target});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(r.out.substr(start, end - start));
  ASSERT_EQ(lines.size(), kRows + 1u);  // the column names, then one line per parameter
  // In address order; the last record (address 4095 % 4097) is a one-byte parameter.
  EXPECT_NE(lines[1].find("Paraméter 1\t"), std::string::npos) << lines[1];
  EXPECT_NE(lines.back().find("Paraméter 4096\t"), std::string::npos) << lines.back();
}

}  // namespace
