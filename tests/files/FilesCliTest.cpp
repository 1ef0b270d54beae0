// paramdeck-cli values and table export-definition, run as a user runs them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FilesTestUtil.h"
#include "support/CliRun.h"

namespace {

using namespace filestest;

// Rows as address, size, type, description and value. They cover addresses 0 to 19 (the last row
// is 18 plus 2 bytes), which is why the definition export reports SIZE=20.
const std::vector<TTestRow> kRows = {
    {0, 1, "byte", Hu("Cím"), ""},
    {1, 2, "word", Hu("Idő"), ""},
    {3, 4, "longword", Hu("Számláló"), ""},
    {7, 8, "string", Hu("Név"), ""},
    {15, 3, Hu("tömb"), Hu("Határok"), ""},
    {18, 2, Hu("bitmező"), Hu("Kimenetek"), ""},
};

// The image's first 20 bytes, one run per row: 5 at 0, 500 as F4 01 at 1, -1 as four FF at 3,
// "ABC" padded with zeros at 7, 1 20 255 at 15, and 05 80 at 18. The value file shows that last
// pair bit by bit with the lowest bit first: 05 gives 10100000 and 80 gives 00000001.
const std::string kImageStart =
    Bytes({5, 0xF4, 1, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B', 'C', 0, 0, 0, 0, 0, 1, 20, 255, 0x05, 0x80});

// The saved value file: four-digit addresses, a string without its zero padding, array bytes as
// three digits each followed by a space, and a description list under its own section.
const std::string kValueFile = FileText(
    "[ÉRTÉKEK]\n0000=5\n0001=500\n0003=-1\n0007=ABC\n0015=001 020 255 \n0018=1010000000000001\n\n"
    "[PARAMÉTEREK]\n0000=Cím\n0001=Idő\n0003=Számláló\n0007=Név\n0015=Határok\n0018=Kimenetek\n");

class FilesCli : public ::testing::Test {
 protected:
  // The image is 4097 bytes. Bytes past the first 20 are 0x11, so the zeros that load writes there
  // can be told apart from what was saved.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCliBinary)) << kCliBinary << " is not built";  // a broken build, not a skip
    db = dir.File("ParamDeck.mdb");
    MakeDatabase(db, kRows);
    image = dir.File("eeprom.bin");
    WriteFileBytes(image, kImageStart + std::string(4097 - kImageStart.size(), '\x11'));
  }
  TempDir dir;
  std::string db, image;
};

TEST_F(FilesCli, SaveThenLoadGivesTheSameGridAndImage) {
  // The "mentes.txt" asked for is written as "mentes.INI"; a save prints nothing on stdout.
  CliRun r = RunCli({"values", "save", "--db", db, "--image", image, "--out", dir.File("mentes.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("mentes.INI")), kValueFile);
  EXPECT_EQ(r.out, "");

  const std::string out = dir.File("visszatoltott.bin");
  r = RunCli({"values", "load", "--db", db, "--in", dir.File("mentes.INI"), "--image-out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The grid is the one `table show` prints for the image; only the parameters' bytes
  // come back, everything else in the image is zero.
  const CliRun shown = RunCli({"table", "show", "--db", db, "--image", image});
  EXPECT_EQ(r.out, shown.out);
  // Load rebuilds only the parameters' 20 bytes, and the rest of the 4097 is zero.
  EXPECT_EQ(ReadFileBytes(out), kImageStart + std::string(4097 - kImageStart.size(), '\0'));

  // With the address flags, byte 0, the row at address 0, becomes the given 12 instead of the
  // saved 5.
  r = RunCli({"values", "load", "--db", db, "--in", dir.File("mentes.INI"), "--image-out", out,
              "--address-not-editable", "--address", "12"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(out)[0], 12);
}

// Exit code 2 is for bad arguments and 1 for failures while running. In every case the expected
// text must appear on stderr, and a failing run prints nothing on stdout.
TEST_F(FilesCli, RefusalsAndBadArguments) {
  WriteFileBytes(dir.File("idegen.INI"), "[Valami]\r\na=1\r\n");
  std::filesystem::create_directory(dir.File("mappa.INI"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inError;
  };
  const std::string fresh = dir.File("uj.mdb");
  const std::vector<Case> cases = {
      {{"values", "save", "--db", db}, 2, "--out FILE is required"},
      {{"values", "save", "--db", db, "--out", "x", "extra"}, 2, "unexpected argument"},
      {{"values", "load", "--db", db, "--in", dir.File("idegen.INI"), "--address", "3"}, 2, "go together"},
      {{"values", "load", "--db", db, "--in", dir.File("idegen.INI"), "--address-not-editable"}, 2, "go together"},
      {{"values", "load", "--db", db, "--in", dir.File("idegen.INI")}, 1, "nincs [ÉRTÉKEK] szakasz"},
      {{"values", "load", "--db", fresh, "--in", dir.File("nincs.INI")}, 1, "cannot read the value file"},
      {{"values", "save", "--db", fresh, "--image", dir.File("nincs.bin"), "--out", "x"}, 1, "the image file cannot be used"},
      {{"values", "save", "--db", db, "--out", dir.File("mappa")}, 1, "Nem sikerült menteni"},
      {{"values", "save", "--db", db, "--out", dir.File("nincs/ilyen/mappa")}, 1, "Nem sikerült menteni"},
      {{"values", "frissit"}, 2, "unknown sub-command"},
      {{"table", "export-definition", "--db", db}, 2, "--out FILE is required"},
  };
  for (const auto& c : cases) {
    // The sub-command and argument count tell apart cases whose first words are the same.
    SCOPED_TRACE(c.args[1] + " " + std::to_string(c.args.size()));
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.inError), std::string::npos) << r.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
  // None of the failing runs against "uj.mdb" may create that database.
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(FilesCli, ExportsTheDefinition) {
  const CliRun r = RunCli({"table", "export-definition", "--db", db, "--out", dir.File("definicio")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = ReadFileBytes(dir.File("definicio.INI"));
  // "definicio" with no extension is written as "definicio.INI". Each parameter gets a numbered
  // section, and NAME here is the description with its accented letters plain ("Cím" to "Cim",
  // "Idő" to "Ido").
  EXPECT_EQ(text.rfind(FileText("[parameter0]\nNAME=Cim\nDESCRIPTION=Cím\nPOSITION=0\nWRITE_RIGHTS=3\n"
                                "READ_RIGHTS=0\nTYPE=unsignedint\nLENGTH=1\n\n[parameter1]\nNAME=Ido\n"),
                       0),
            0u);
  EXPECT_NE(text.find(FileText("[TABLE]\nSIZE=20\n")), std::string::npos);
}

// Both saves write the existing dev1.ini rather than a second file dev1.INI beside it.
TEST_F(FilesCli, SavesGoIntoAnExistingFileNamedInLowerCase) {
  // Existing lower-case files; dev1.ini's old value 0000=99 must be replaced whole, not merged.
  WriteFileBytes(dir.File("dev1.ini"), FileText("[ÉRTÉKEK]\n0000=99\n"));
  WriteFileBytes(dir.File("def1.ini"), "");
  CliRun r = RunCli({"values", "save", "--db", db, "--image", image, "--out", dir.File("dev1.ini")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // stderr names the file actually written, the lower-case one.
  EXPECT_NE(r.err.find(dir.File("dev1.ini")), std::string::npos) << r.err;
  r = RunCli({"table", "export-definition", "--db", db, "--out", dir.File("def1")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("dev1.ini")), kValueFile);
  EXPECT_NE(ReadFileBytes(dir.File("def1.ini")).find(FileText("[TABLE]\nSIZE=20\n")), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("dev1.INI")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("def1.INI")));
}

// A file system of its own, full or read-only, in a private mount namespace: the old file
// must come through a failed save whole, with no temporary file left beside it.
TEST_F(FilesCli, AFullOrReadOnlyDiskLeavesTheOldFileWhole) {
  // More than the one page the old file holds, so that the new one needs room the disk
  // does not have.
  std::vector<TTestRow> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({i, 1, "byte", std::string(150, 'a' + i % 26), ""});
  db = dir.File("nagy.mdb");
  MakeDatabase(db, rows);
  const std::string mnt = dir.File("mnt");
  std::filesystem::create_directory(mnt);
  const std::string target = mnt + "/v.INI";
  const std::string save = ShellQuote(kCliBinary) + " values save --db " + ShellQuote(db) + " --image " +
                           ShellQuote(image) + " --out " + ShellQuote(target);
  // dd writes up to 256 KiB of zeros into the 64 KiB tmpfs and stops when it is full; its
  // complaint is discarded.
  const std::string fill = "dd if=/dev/zero of=" + ShellQuote(mnt + "/fill") + " bs=1k count=256 2>/dev/null; ";
  const std::string readOnly = "mount -o remount,ro " + ShellQuote(mnt) + "; ";
  for (const std::string& spoil : {fill, readOnly}) {
    SCOPED_TRACE(spoil);
    // If the tmpfs cannot be mounted, the script exits with 99. Otherwise it writes "old", spoils
    // the disk, runs the save, and prints the exit code, the target's contents and the folder's
    // listing.
    const std::string script = "mount -t tmpfs -o size=64k tmpfs " + ShellQuote(mnt) + " || exit 99; printf old > " +
                               ShellQuote(target) + "; " + spoil + save + " 2>/dev/null; echo \"exit=$?\"; cat " +
                               ShellQuote(target) + "; echo; ls " + ShellQuote(mnt);
    // unshare -m keeps the tmpfs mount out of the test machine's namespace. Without the rights for
    // it, no "exit=" line is printed and the test skips.
    FILE* p = popen(("unshare -m sh -c " + ShellQuote(script) + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    if (out.find("exit=") == std::string::npos)
      GTEST_SKIP() << "no private mount namespace here (" << WEXITSTATUS(status) << "): " << out;
    // The listing proves that no temporary file is left; only the fill file remains in the
    // full-disk case.
    const std::string listing = spoil == fill ? "fill\nv.INI\n" : "v.INI\n";
    EXPECT_EQ(out, "exit=1\nold\n" + listing);
  }
}

TEST_F(FilesCli, ExportsTheVisibleColumnsOfTheStartUpOrOfALayout) {
  // No layout means the start-up columns. Row 1 has an empty default, 500 as its set value, and
  // its bytes as "244 001 ", three digits each followed by a space.
  CliRun r = RunCli({"table", "export", "--db", db, "--image", image, "--format", "csv", "--out", dir.File("t.csv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string csv = ReadFileBytes(dir.File("t.csv"));
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            Hu("Cím,Leírás,Méret,Típus,Alapérték,Beállított érték,A bájtok egyenként"));
  EXPECT_NE(csv.find(Hu("\r\n1,Idő,2,word,,500,244 001 \r\n")), std::string::npos) << Cp1250ToUtf8(csv);

  // A layout that shows the identifier and hides everything but the description.
  std::string layout = "[Visible Columns]\r\n";
  // Fifteen entries, with only column 0 (the identifier) and column 3 (the description) shown.
  // This export runs without --image.
  for (int c = 0; c < 15; ++c) layout += "Column" + std::to_string(c) + "=" + (c == 0 || c == 3 ? "1" : "0") + "\r\n";
  WriteFileBytes(dir.File("kinezet.INI"), layout);
  r = RunCli({"table", "export", "--db", db, "--layout", dir.File("kinezet.INI"), "--format", "tsv", "--out",
              dir.File("t.tsv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("t.tsv")).rfind(Hu("ID\tLeírás\r\n1\tCím\r\n2\tIdő\r\n"), 0), 0u);

  // An unknown format and a missing --out are argument errors (2); a missing layout file and a
  // missing output folder fail while running (1).
  const std::vector<std::pair<std::vector<std::string>, int>> bad = {
      {{"--format", "pdf", "--out", dir.File("x")}, 2},
      {{"--format", "csv"}, 2},
      {{"--format", "csv", "--out", dir.File("x"), "--layout", dir.File("nincs.INI")}, 1},
      {{"--format", "csv", "--out", dir.File("nincs/x.csv")}, 1},
  };
  for (const auto& [extra, code] : bad) {
    std::vector<std::string> args = {"table", "export", "--db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunCli(args).exitCode, code) << extra[1];
  }
}

// An output path whose last component is a symbolic link is refused with a message naming
// it; neither the link nor the file it points at changes (a super-user's export could
// otherwise replace any file a link aims at).
TEST_F(FilesCli, OutputsAreNeverWrittenThroughASymbolicLink) {
  // Each case points a symbolic link at this file from the path the command writes.
  const std::string victim = dir.File("aldozat.txt");
  WriteFileBytes(victim, "keep me");
  WriteFileBytes(dir.File("ertekek.INI"), kValueFile);
  const struct {
    const char* link;
    std::vector<std::string> args;
  } cases[] = {
      {"mentes.INI", {"values", "save", "--db", db, "--image", image, "--out", dir.File("mentes.INI")}},
      {"kep.bin", {"values", "load", "--db", db, "--in", dir.File("ertekek.INI"), "--image-out", dir.File("kep.bin")}},
      {"t.csv", {"table", "export", "--db", db, "--image", image, "--format", "csv", "--out", dir.File("t.csv")}},
      {"def.INI", {"table", "export-definition", "--db", db, "--out", dir.File("def.INI")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = dir.File(c.link);
    std::filesystem::create_symlink(victim, link);
    // Snapshots of the inputs show that a refused run writes neither the database nor the image.
    const std::string db0 = ReadFileBytes(db), image0 = ReadFileBytes(image);
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("'" + link + "': it is a symbolic link"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), victim);
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_EQ(ReadFileBytes(db), db0);
    EXPECT_EQ(ReadFileBytes(image), image0);
  }
  // The load case's input value file is left unchanged as well.
  EXPECT_EQ(ReadFileBytes(dir.File("ertekek.INI")), kValueFile);
}

}  // namespace
