// The sample parameter table kept in the source tree as CSV: built into a database and an
// EEPROM image by paramdeck-cli table from-csv, and read back through the commands a user
// runs. Expected bytes are worked out here from the CSV text, not by the builder's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "deviceops/ConnectionList.h"
#include "deviceops/ProgramSettings.h"
#include "files/GridLayout.h"
#include "params/ParamGridColumns.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace {

const std::string kSampleCsv = PD_SOURCE_DIR "/data/sample/parameters.csv";

using TRow = std::map<std::string, std::string>;

// A plain CSV reader for the test's side: quoted fields with doubled quotes, LF or CR LF.
std::vector<std::vector<std::string>> ParseCsvText(const std::string& text) {
  // The reader keeps three pieces of state, the records so far, the current record and the current
  // field. Inside quotes every character except a quote is taken as it is, so commas, CR and LF
  // become part of the field.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // `any` marks that the current line has begun a record. A line of only commas therefore gives
  // empty fields, while a blank line gives no record. For example ",\n" gives {"", ""}, and "\r\n"
  // alone gives nothing.
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote, and the second quote is
      // skipped. For example "a""b" gives a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      // A quote opens quoted mode wherever it appears in a field. Setting `any` here means that ""
      // on its own still yields a record with one empty field.
      quoted = any = true;
    } else if (c == ',') {
      record.push_back(field), field.clear(), any = true;
    } else if (c == '\n' || c == '\r') {
      // A CR followed by LF is one line end, and a lone CR or LF also ends the line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) record.push_back(field), records.push_back(record);
      record.clear(), field.clear(), any = false;
    } else {
      field += c, any = true;
    }
  }
  // The last record is kept even when the text does not end with a line break.
  if (any || !field.empty()) record.push_back(field), records.push_back(record);
  return records;
}

// The first record is the header, and each later record becomes a map from column name to cell.
// The loop stops at the shorter of the two, so fields beyond the header are dropped. Columns
// missing from a short record are simply absent, and row.at() on them throws.
std::vector<TRow> Rows(const std::vector<std::vector<std::string>>& records) {
  std::vector<TRow> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    TRow row;
    for (size_t k = 0; k < records[0].size() && k < records[r].size(); ++k) row[records[0][k]] = records[r][k];
    rows.push_back(row);
  }
  return rows;
}

std::vector<TRow> SampleRows() { return Rows(ParseCsvText(ReadFileBytes(kSampleCsv))); }

// std::stoi throws on a cell that is not a number, and row.at throws on a missing column, so
// either fails the test instead of giving a value.
int Int(const TRow& row, const std::string& name) { return std::stoi(row.at(name)); }

// The bytes a value-file form stands for (code page 1250 for texts).
std::string BytesOf(const std::string& utf8, const std::string& tipus) {
  // An empty cell stands for no value and gives no bytes. Callers rely on this so that an empty
  // cell is neither padded nor shown as zeros.
  if (utf8.empty()) return {};
  std::string bytes;
  // The numeric types get a fixed width: byte 1, word 2, longword 4. Width 0 selects one of the
  // text forms below.
  const int width = tipus == "byte" ? 1 : tipus == "word" ? 2 : tipus == "longword" ? 4 : 0;
  if (width) {
    const long long v = std::stoll(utf8);
    // Numbers are laid out low byte first. For example, word "1000" gives E8 03.
    for (int k = 0; k < width; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  } else if (tipus == "string") {
    bytes = Utf8ToCp1250(utf8);
  } else if (tipus == "tömb") {
    std::istringstream in(utf8);
    // An array is written as whitespace-separated decimal numbers, one byte each. For example "001
    // 002 003" gives 01 02 03.
    for (int b; in >> b;) bytes.push_back(static_cast<char>(b));
  } else if (tipus == "bitmező") {
    for (size_t i = 0; i < utf8.size(); ++i) {
      // Character i of the bit text sets bit i%8 of byte i/8, and a new zero byte starts every
      // eight characters. For example "1000000000000001" sets bit 0 of byte 0 and bit 7 of byte 1,
      // giving 01 80.
      if (i % 8 == 0) bytes.push_back('\0');
      if (utf8[i] == '1') bytes.back() = static_cast<char>(bytes.back() | (1 << (i % 8)));
    }
  }
  return bytes;
}

std::string Padded(std::string bytes, size_t n) {
  // Padded only pads with zero bytes up to n. Longer input is returned unchanged, never cut.
  if (bytes.size() < n) bytes.resize(n, '\0');
  return bytes;
}

// As `table show` prints byte texts.
std::string Hex(const std::string& bytes) {
  std::string s;
  char b[4];
  // Each byte becomes two uppercase hex digits and a space, so every non-empty result ends in a
  // space and empty input gives "". b[4] holds the three characters plus the terminator.
  for (unsigned char c : bytes) std::snprintf(b, sizeof b, "%02X ", c), s += b;
  return s;
}

std::string Trim(const std::string& s) {
  // Only spaces are trimmed, at both ends, and a cell of nothing but spaces becomes "".
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The current value the builder puts into the image: Aktualis_ertek, else the default.
const std::string& CurrentText(const TRow& row) {
  return row.at("Aktualis_ertek").empty() ? row.at("Alapertek") : row.at("Aktualis_ertek");
}

// `table show` output as rows of named cells.
std::vector<TRow> ShownRows(const std::string& out) {
  // Each line is split on tabs, and the text after the last tab is kept even when it is empty.
  // Rows() then treats the first line as the header.
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    lines.push_back(cells);
  }
  return Rows(lines);
}

class SampleTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every fixture test starts from a database and an image freshly built from the sample CSV in
    // its own temporary directory. ASSERT_EQ ends SetUp if the build fails.
    const CliRun r = RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", db, "--image-out", image});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    rows = SampleRows();
    // The builder's only standard output is the record count. It must match the data rows this
    // test's own reader finds in the same file.
    EXPECT_EQ(r.out, "records=" + std::to_string(rows.size()) + "\n");
  }

  // The directory is declared before db and image because members are initialised in declaration
  // order, and both paths are built from dir.File.
  TempDir dir;
  const std::string db = dir.File("Minta.mdb");
  const std::string image = dir.File("minta.bin");
  std::vector<TRow> rows;
};

TEST_F(SampleTable, HoldsEverySixTypesBackToBackFromZeroWithTheDeviceAddressesInTheFirstTenBytes) {
  ASSERT_FALSE(rows.empty());
  std::set<std::string> types;
  // `next` is the sum of the sizes of the rows before this one. Every row must start exactly
  // there, so the rows follow one another from address 0 in file order with no gaps or overlaps.
  int next = 0;
  bool boundaryAtTen = false;
  for (const TRow& row : rows) {
    types.insert(row.at("Tipus"));
    EXPECT_EQ(Int(row, "Cim"), next) << row.at("Leiras");
    // A row must start exactly at 10, so no parameter straddles the boundary of the first ten
    // bytes.
    if (Int(row, "Cim") == 10) boundaryAtTen = true;
    // The address cells marked red cover 0..9 (0..7 without the 1 kbyte option), and a
    // whole-table write leaves bytes 0..9 alone: a row starting there must end there.
    if (Int(row, "Cim") < 10) {
      EXPECT_LE(Int(row, "Cim") + Int(row, "Meret"), 10) << row.at("Leiras");
      EXPECT_EQ(row.at("Kategoria"), "Gépcím");
    }
    next += Int(row, "Meret");
    EXPECT_FALSE(row.at("Leiras").empty());
    if (row.at("Tipus") == "bitmező") {
      EXPECT_FALSE(row.at("Bitmezonevek").empty()) << row.at("Leiras");
    }
  }
  EXPECT_TRUE(boundaryAtTen);
  EXPECT_EQ(types, (std::set<std::string>{"byte", "word", "longword", "string", "tömb", "bitmező"}));
  // The image has a fixed length of 4097 bytes, however many addresses the rows cover.
  EXPECT_EQ(ReadFileBytes(image).size(), 4097u);
}

TEST_F(SampleTable, ShowPrintsTheSourceAndTheImageConvertsWithoutALimitMessage) {
  const CliRun plain = RunCli({"table", "show", "--db", db});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  const CliRun withImage = RunCli({"table", "show", "--db", db, "--image", image});
  ASSERT_EQ(withImage.exitCode, 0) << withImage.err;
  EXPECT_EQ(withImage.err, "");

  // Both outputs go through the same tab-split reader. `shown` comes from the database alone, and
  // `current` also has the image's values.
  const std::vector<TRow> shown = ShownRows(plain.out);
  const std::vector<TRow> current = ShownRows(withImage.out);
  ASSERT_EQ(shown.size(), rows.size());
  ASSERT_EQ(current.size(), rows.size());
  // Both print in address order, as the source lists the rows.
  for (size_t i = 0; i < rows.size(); ++i) {
    const TRow& src = rows[i];
    const TRow& row = shown[i];
    SCOPED_TRACE(src.at("Leiras"));
    for (const char* text : {"Cim", "Kategoria", "Leiras", "Meret", "Elemmeret", "Tipus", "Bitmezonevek"})
      EXPECT_EQ(row.at(text), src.at(text)) << text;
    // Only a source cell of exactly "1" is shown as True, and every other cell as False.
    EXPECT_EQ(row.at("Ugyfeljogosultsag"), src.at("Ugyfeljogosultsag") == "1" ? "True" : "False");
    const std::string& tipus = src.at("Tipus");
    const size_t meret = static_cast<size_t>(Int(src, "Meret"));
    for (const char* value : {"Minimum", "Maximum", "Alapertek"}) {
      std::string bytes = BytesOf(src.at(value), tipus);
      // A text is stored as typed; the other forms fill the parameter.
      if (tipus != "string" && !bytes.empty()) bytes = Padded(bytes, meret);
      EXPECT_EQ(row.at(value), Hex(bytes)) << value;
    }
    // Opening shows zero bytes; the image gives the current values.
    EXPECT_EQ(row.at("Aktualis_ertek"), Hex(std::string(meret, '\0')));
    // The image holds the current value padded to the full parameter size, strings included. That
    // is why this line pads where the line above it does not.
    EXPECT_EQ(current[i].at("Aktualis_ertek"), Hex(Padded(BytesOf(CurrentText(src), tipus), meret)));
  }
}

TEST_F(SampleTable, ImageLoadedIntoTheGridGivesTheCurrentValuesOfTheSource) {
  // The value file is written from the grid the image was loaded into, in the same form
  // the source uses.
  const CliRun r = RunCli({"values", "save", "--db", db, "--image", image, "--out", dir.File("ertekek.ini")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  IniFile values(dir.File("ertekek.INI"));
  for (const TRow& row : rows) {
    char key[8];
    // The key is the address as four zero-padded digits, for example 5 gives "0005". key[8] has
    // room for that and the terminator.
    std::snprintf(key, sizeof key, "%04d", Int(row, "Cim"));
    EXPECT_EQ(Cp1250ToUtf8(values.ReadString(Hu("ÉRTÉKEK"), key, "<none>")), Trim(CurrentText(row)))
        << row.at("Leiras");
  }
}

TEST(TableFromCsv, ReportsEachFaultByLineAndColumnAndWritesNothing) {
  const std::string header =
      "Cim,Kategoria,Leiras,Meret,Elemmeret,Tipus,Ugyfeljogosultsag,Minimum,Maximum,Alapertek,Aktualis_ertek,"
      "Bitmezonevek\n";
  // A valid one-byte row at address 0, used as the line before a faulty one so that the reported
  // line number must count past it.
  const std::string good = "0,G,Gépcím,1,1,byte,0,1,250,1,1,\n";
  struct Case {
    std::string csv;
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {"", {"the file is empty"}},
      {"Cim,Leiras\n" + good, {"line 1: the first line names the columns Cim,Kategoria,"}},
      {header + good + "1,G,X,1,1,byte\n", {"line 3: 6 fields, 12 expected"}},
      {header + "x,G,X,1,1,byte,0,,,,,\n", {"line 2, column 1 (Cim): takes an address from 0 to 4096"}},
      {header + "0,G,X,1,1,byte,0,,,300,,\n",
       {"line 2, column 10 (Alapertek): takes a whole number from 0 to 255, not '300'"}},
      {header + "0,G,X,2,1,tömb,0,,,,001 002 003,\n",
       {"line 2, column 11 (Aktualis_ertek): the value needs 3 bytes; the parameter holds 2"}},
      {header + "0,G,X,3,2,word,0,,,,,\n", {"line 2, column 4 (Meret): a word parameter is 2 bytes"}},
      {header + "4095,G,X,4,4,longword,0,,,,,\n",
       {"line 2, column 4 (Meret): the parameter reaches beyond address 4096"}},
      {header + "0,G,X,1,1,short,0,,,,,\n",
       {"line 2, column 6 (Tipus): takes byte, word, longword, string, tömb or bitmező"}},
      {header + "0,G,X,1,1,bitmező,0,,,,,\"a,b,c,d,e,f,g,h,i\"\n",
       {"line 2, column 12 (Bitmezonevek): 9 bit names for 8 bits"}},
      {header + "0,G,X,1,1,bitmező,0,,,10201000,,\n", {"line 2, column 10 (Alapertek): takes a bit text"}},
      {header + "0,G,\"Ab\ncd\",1,1,byte,0,,,,,\n", {"line 2, column 3 (Leiras): holds a control character"}},
      {header + "0,G,漢字,1,1,byte,0,,,,,\n", {"line 2, column 3 (Leiras): holds a character that code page 1250"}},
      {header + good + "1,G,\"X,1,1,byte,0,,,,,\n", {"line 3: a quoted field is not closed"}},
      {header + good + "1,G,X\"Y,1,1,byte,0,,,,,\n", {"line 3: a double quote inside a field that is not quoted"}},
      // Every faulty line is listed, with every fault of the line.
      {header + "0,G,X,1,1,byte,2,,,,,\n" + good + "5,G,Y,2,2,word,0,,,70000,-1,\n",
       {"line 2, column 7 (Ugyfeljogosultsag): takes 0 or 1",
        "line 4, column 10 (Alapertek): takes a whole number from 0 to 65535, not '70000'",
        "line 4, column 11 (Aktualis_ertek): takes a whole number from 0 to 65535, not '-1'"}},
  };
  // Each case gets a fresh directory, so the existence checks below see only what that case's run
  // left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    const TempDir dir;
    WriteFileBytes(dir / "t.csv", c.csv);
    const CliRun r = RunCli({"table", "from-csv", "--csv", dir.File("t.csv"), "--db", dir.File("t.mdb"),
                             "--image-out", dir.File("t.bin")});
    // Faults in the file's content give exit 1. Argument faults give exit 2 (see
    // NeverReplacesAFile).
    EXPECT_EQ(r.exitCode, 1);
    // Each expected text only needs to appear somewhere in stderr, so listed faults may be
    // prefixes of longer messages.
    for (const std::string& fault : c.faults) EXPECT_NE(r.err.find(fault), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    // Neither output may exist after a rejected file, even for faults found only on a later line.
    EXPECT_FALSE(std::filesystem::exists(dir / "t.mdb"));
    EXPECT_FALSE(std::filesystem::exists(dir / "t.bin"));
  }
}

TEST(TableFromCsv, QuotedFieldsCrLfAndAByteOrderMarkAreRead) {
  const TempDir dir;
  // The file begins with a UTF-8 byte order mark, uses CR LF line ends and has a blank line
  // between the rows. The builder must skip the mark and the blank line.
  WriteFileBytes(dir / "t.csv",
                 "\xEF\xBB\xBF"
                 "Cim,Kategoria,Leiras,Meret,Elemmeret,Tipus,Ugyfeljogosultsag,Minimum,Maximum,Alapertek,"
                 "Aktualis_ertek,Bitmezonevek\r\n"
                 "0,\"Gép, cím\",\"Azaz \"\"első\"\"\",2,1,bitmező,1,,,\"1000000000000001\",,"
                 "\"Start,\"\"Vész stop\"\",Hiba\"\r\n"
                 "\r\n"
                 "2,K,Név,5,1,string,0,,,\"ab \",,\r\n");
  const CliRun made = RunCli({"table", "from-csv", "--csv", dir.File("t.csv"), "--db", dir.File("t.mdb"),
                              "--image-out", dir.File("t.bin")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const CliRun r = RunCli({"table", "show", "--db", dir.File("t.mdb"), "--image", dir.File("t.bin")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<TRow> shown = ShownRows(r.out);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].at("Kategoria"), "Gép, cím");
  EXPECT_EQ(shown[0].at("Leiras"), "Azaz \"első\"");
  EXPECT_EQ(shown[0].at("Bitmezonevek"), "Start,\"Vész stop\",Hiba");
  // The bit text "1000000000000001" sets bit 0 of the first byte and bit 7 of the second, giving
  // 01 80.
  EXPECT_EQ(shown[0].at("Aktualis_ertek"), "01 80 ");
  // "ab " keeps its trailing space and is zero-filled to its Meret of 5.
  EXPECT_EQ(shown[1].at("Aktualis_ertek"), "61 62 20 00 00 ");
  const std::string bytes = ReadFileBytes(dir / "t.bin");
  ASSERT_EQ(bytes.size(), 4097u);
  // The bit field fills bytes 0 and 1, and the 5-byte string starts at address 2, so bytes 0 to 6
  // hold all the values.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\x80" "ab \0\0\0", 8));
  // Every byte from 7 to the end of the 4097-byte image must be zero.
  EXPECT_EQ(bytes.find_first_not_of('\0', 7), std::string::npos);
}

// A run cut off half way (here by a file-size limit, as a full disk or a kill would) leaves
// no database under the name asked for; a whole run afterwards gives every row.
TEST(TableFromCsv, AnInterruptedRunLeavesNoDatabaseThatOpensAsIfWhole) {
  const TempDir dir;
  constexpr int kRows = 4000;
  std::string csv =
      "Cim,Kategoria,Leiras,Meret,Elemmeret,Tipus,Ugyfeljogosultsag,Minimum,Maximum,Alapertek,Aktualis_ertek,"
      "Bitmezonevek\r\n";
  // This gives 4000 one-byte rows at addresses 0 to 3999, each with current value 5. That is
  // enough for the database write to outgrow the file-size limit below.
  for (int i = 0; i < kRows; ++i) csv += std::to_string(i) + ",K,Parameter " + std::to_string(i) + ",1,1,byte,0,,,,5,\r\n";
  WriteFileBytes(dir / "t.csv", csv);
  const std::string command = ShellQuote(kCliBinary) + " table from-csv --csv " + ShellQuote(dir.File("t.csv")) +
                              " --db " + ShellQuote(dir.File("t.mdb"));
  // `exec` makes the CLI replace the shell, so the exit status seen is the CLI's own, cut short by
  // the limit on the size of any file it writes.
  const CliRun cut = RunShell("ulimit -f 64; exec " + command);
  EXPECT_NE(cut.exitCode, 0) << cut.out;
  // The test checks that no file exists under the requested name, not just that no complete one
  // does.
  EXPECT_FALSE(std::filesystem::exists(dir / "t.mdb"));

  // The same command succeeds afterwards. This shows the cut run left nothing that the builder's
  // refusal to replace a file would trip over.
  const CliRun whole = RunShell(command);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.out, "records=" + std::to_string(kRows) + "\n");
  const CliRun shown = RunCli({"table", "show", "--db", dir.File("t.mdb")});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(ShownRows(shown.out).size(), static_cast<size_t>(kRows));
}

TEST(TableFromCsv, NeverReplacesAFile) {
  const TempDir dir;
  WriteFileBytes(dir / "old.mdb", "not mine");
  WriteFileBytes(dir / "old.bin", "mine either");
  const CliRun db = RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", dir.File("old.mdb")});
  // An existing database name is refused with exit 1, and the file keeps its bytes.
  EXPECT_EQ(db.exitCode, 1);
  EXPECT_NE(db.err.find("exists"), std::string::npos) << db.err;
  EXPECT_EQ(ReadFileBytes(dir / "old.mdb"), "not mine");
  // The image is checked before the database is made.
  const CliRun image =
      RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", dir.File("new.mdb"), "--image-out", dir.File("old.bin")});
  EXPECT_EQ(image.exitCode, 1);
  EXPECT_EQ(ReadFileBytes(dir / "old.bin"), "mine either");
  // The refused image name must also stop the database from being created.
  EXPECT_FALSE(std::filesystem::exists(dir / "new.mdb"));
  // Arguments: exit 2.
  EXPECT_EQ(RunCli({"table", "from-csv", "--db", dir.File("x.mdb")}).exitCode, 2);
  // Using the same path for the database and the image is an argument fault too, and neither file
  // is created.
  EXPECT_EQ(RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", dir.File("x.mdb"), "--image-out",
                    dir.File("x.mdb")})
                .exitCode,
            2);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.mdb"));
}

// The window saves its layout with the list; the command line leaves the file's layout as
// it is. For a file that already holds the window's layout, both write the same bytes.
TEST(TableAddConnection, WritesTheCompanionFileAsTheWindowSavesIt) {
  // This sink discards every message, so building the model shows nothing.
  struct TQuiet : TParamMessages {
    void LogToWindow(const std::string&) override {}
    void ShowInfo(const std::string&) override {}
    void ShowError(const std::string&) override {}
  } messages;
  const TempDir dir;
  const std::string db = dir.File("Minta.mdb");
  ASSERT_EQ(RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", db}).exitCode, 0);
  TfDM dm;
  TParamModel model(dm, messages);
  model.BuildParamGridColumns();
  // One extra visible column makes the saved layout differ from the start-up one. The test
  // therefore needs the command line to keep the file's layout rather than write its own.
  model.ParamGrid.SetColumnVisible(colKategoria, true);  // a layout of the user's own
  // The companion file starts with a timeout key and one connection entry. The grid layout is then
  // added, so the window and the command line both begin from the same file.
  WriteFileBytes(DatabaseIniPath(db),
                 "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=170\r\n[COMLIST]\r\nSELECTEDITEM=0\r\n[COMLISTITEM0]\r\n"
                 "IP=10.1.1.1\r\nPORT=1001\r\nADDR=7\r\nBAUD=115200\r\n");
  {
    IniFile ini(DatabaseIniPath(db));
    ASSERT_TRUE(WriteGridLayout(model.ParamGrid, ini));
  }
  const std::string windowIni = dir.File("Ablak.INI");
  // A copy of the companion file stands for the one the window would save, so both paths start
  // from identical bytes.
  std::filesystem::copy_file(DatabaseIniPath(db), windowIni);
  const std::string before = ReadFileBytes(windowIni);
  {
    // As the connection panel does: the entries loaded, the new one added and selected.
    IniFile ini(windowIni);
    TConnectionList list;
    LoadConnectionList(list, ini);
    list.Select(list.Add({"127.0.0.1", "40001", "1", "115200"}));
    ASSERT_TRUE(SaveCompanionIni(ini, &model.ParamGrid, list).Saved());
  }
  const CliRun r = RunCli({"table", "add-connection", "--db", db, "--host", "127.0.0.1", "--port", "40001"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string written = ReadFileBytes(DatabaseIniPath(db));
  // The command must actually add the entry, and its result must then match the window's save byte
  // for byte.
  EXPECT_NE(written, before);
  EXPECT_EQ(written, ReadFileBytes(windowIni));
}

TEST(TableAddConnection, SavesASelectedEntryAsTheConnectionPanelLoadsIt) {
  const TempDir dir;
  const std::string db = dir.File("Minta.mdb");
  ASSERT_EQ(RunCli({"table", "from-csv", "--csv", kSampleCsv, "--db", db}).exitCode, 0);
  IniFile ini(DatabaseIniPath(db));
  // This key belongs to neither the connection list nor the layout. It must survive each
  // add-connection.
  ASSERT_TRUE(ini.WriteString("ZEB_TIMEOUTS", "READ_EEPROM", "170"));

  const CliRun first = RunCli({"table", "add-connection", "--db", db, "--host", "127.0.0.1", "--port", "40001"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // The printed entry uses the defaults of address 1 and 115200 baud when only the host and port
  // are given.
  EXPECT_EQ(first.out, "connection=127.0.0.1      :40001 ZEB   1 Baud 115200\n");
  // No layout is written: the program keeps its start-up layout, fitted to its font, for a
  // companion file without one; the listed pixel widths would pin columns too narrow for it.
  EXPECT_FALSE(HasGridLayout(ini));
  // A layout key is written by hand after the first run, to show that later runs keep a layout
  // already in the file.
  ASSERT_TRUE(ini.WriteBool("Visible Columns", "Column0", true));
  // A second entry is added and selected; the same one again is selected, not repeated.
  ASSERT_EQ(RunCli({"table", "add-connection", "--db", db, "--host", "10.1.1.1", "--port", "1001", "--address", "7"})
                .exitCode,
            0);
  ASSERT_EQ(RunCli({"table", "add-connection", "--db", db, "--host", "127.0.0.1", "--port", "40001"}).exitCode, 0);

  TConnectionList list;
  const int selected = LoadConnectionList(list, ini);
  ASSERT_EQ(list.Count(), 2);
  ASSERT_GE(selected, 0);
  EXPECT_EQ(list.Item(selected), (Tcomrec{"127.0.0.1", "40001", "1", "115200"}));
  // With exactly two entries, 1 - selected is the index of the other one.
  EXPECT_EQ(list.Item(1 - selected), (Tcomrec{"10.1.1.1", "1001", "7", "115200"}));
  // What else the companion file holds stays, a layout the user saved included.
  EXPECT_EQ(ini.ReadString("ZEB_TIMEOUTS", "READ_EEPROM", ""), "170");
  EXPECT_TRUE(ini.ReadBool("Visible Columns", "Column0", false));

  // A database that does not exist gives exit 1, and no companion file is created beside it.
  EXPECT_EQ(RunCli({"table", "add-connection", "--db", dir.File("nincs.mdb"), "--host", "h", "--port", "1"}).exitCode,
            1);
  EXPECT_FALSE(std::filesystem::exists(dir / "nincs.INI"));
  // A file that is not a database is likewise refused with exit 1, and no companion file appears.
  WriteFileBytes(dir / "szoveg.mdb", "not a database");
  EXPECT_EQ(RunCli({"table", "add-connection", "--db", dir.File("szoveg.mdb"), "--host", "h", "--port", "1"}).exitCode,
            1);
  EXPECT_FALSE(std::filesystem::exists(dir / "szoveg.INI"));
  // A port outside the range a port number can take is an argument fault (exit 2), as is a missing
  // --host on the next line.
  EXPECT_EQ(RunCli({"table", "add-connection", "--db", db, "--host", "h", "--port", "70000"}).exitCode, 2);
  EXPECT_EQ(RunCli({"table", "add-connection", "--db", db, "--port", "1"}).exitCode, 2);
}

}  // namespace
