/*
 * Exercises opening, creating and editing parameter databases through TParamModel and its TfDM
 * data module, and checks the resulting files with direct SQLite reads. Each fixture test starts
 * with a fresh temporary folder, a data module, a recorder of the messages shown to the user, and
 * a model wired to both. OpenDatabase creates a missing file, refuses files that are not parameter
 * databases or whose Parameterek table has the wrong columns, and fills the grid. Later tests edit
 * records through the data module or through grid cells, then read the table back to see what
 * reached the file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ParamTestUtil.h"
#include "params/ByteText.h"
#include "params/ParamModel.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::Bytes;
using paramtest::Exec;
using paramtest::ReadTable;
using paramtest::Row;
using paramtest::TFields;
using paramtest::TRecord;
using paramtest::TRecordedMessages;
using paramtest::TTempDir;

// The thirteen column names in the order a Parameterek table must hold them. A new database must
// report exactly this list, and TableSql builds its test tables from it.
const std::vector<std::string> kFieldOrder = {"Param_ID", "Cim", "Kategoria", "Leiras", "Meret",
                                              "Elemmeret", "Tipus", "Ugyfeljogosultsag", "Minimum",
                                              "Maximum", "Alapertek", "Aktualis_ertek", "Bitmezonevek"};

class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest() : model(dm, messages) {
    // Set before anything opens; the locked-database test expects the open to fail while another
    // connection holds the file.
    dm.BusyTimeoutMs = 0;
    // The grid's columns are built once here, before any test opens a database.
    model.BuildParamGridColumns();
  }

  // A database with the given records, opened.
  void OpenWith(const std::string& path, const std::vector<TFields>& rows) {
    // The first open creates the file if needed, and the rows are then appended straight through
    // the data module. The second open loads those rows into the grid. Resetting the recorder
    // afterwards lets a test see only the messages it causes itself.
    ASSERT_TRUE(model.OpenDatabase(path));
    for (const auto& r : rows) ASSERT_TRUE(dm.Append(r)) << dm.LastError();
    ASSERT_TRUE(model.OpenDatabase(path));
    messages = TRecordedMessages();
  }
  TParamGrid& grid() { return model.ParamGrid; }
  // Returns the index of the first grid row whose Leiras cell equals leiras, or -1 when no row
  // does.
  int RowOf(const std::string& leiras) {
    for (int r = 0; r < grid().RowCount(); ++r)
      if (grid().Cell(colLeiras, r) == leiras) return r;
    return -1;
  }

  TTempDir dir;
  TfDM dm;
  TRecordedMessages messages;
  // Declared after dm and messages, so both are constructed before the model's constructor
  // receives them.
  TParamModel model;
};

TEST_F(DatabaseTest, FirstStartCreatesTheDatabaseWithItsEmptyTable) {
  const std::string path = dir / kDefaultDatabaseName;
  std::vector<std::string> calls;
  // The hook records how many log lines exist when it runs. The expected "log lines: 0" therefore
  // shows it is called before the opening is logged.
  model.OnCloseLink = [&] { calls.push_back("close link (log lines: " + std::to_string(messages.log.size()) + ")"); };
  model.LoadConnectionList = [&](const std::string& p) { calls.push_back("connection list " + p); };
  model.OnEnterUseMode = [&] { calls.push_back("use mode"); };
  model.OnDesignMenuEnable = [&](bool on) { calls.push_back(on ? "design menu on" : "design menu off"); };
  // Set beforehand to check that opening switches design mode off while still enabling the design
  // menu.
  model.DesignMode = true;

  // Before any open, the label is a fixed text rather than a path.
  EXPECT_EQ(model.DatabaseLabel(), Hu("<nincs adatbázis megnyitva>"));
  ASSERT_TRUE(model.OpenDatabase(path));
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_TRUE(model.DatabaseOpen());
  EXPECT_TRUE(grid().Visible());
  EXPECT_FALSE(model.DesignMode);
  EXPECT_EQ(grid().RowCount(), 0);
  EXPECT_EQ(model.DatabasePath(), path);
  EXPECT_EQ(model.DatabaseLabel(), path);
  EXPECT_EQ(messages.log, std::vector<std::string>{Hu("Adatbázis megnyitása: ") + path});
  EXPECT_EQ(calls, (std::vector<std::string>{"close link (log lines: 0)", "connection list " + path, "use mode",
                                             "design menu on"}));
  EXPECT_EQ(dm.FieldNames(), kFieldOrder);

  // The new table takes records, numbering them itself.
  int64_t id1 = 0, id2 = 0;
  // Param_ID is numbered by the table itself, and the second record must get a larger number than
  // the first.
  ASSERT_TRUE(dm.Append(Row(0, 1, "byte", "a"), &id1));
  ASSERT_TRUE(dm.Append(Row(1, 1, "byte", "b"), &id2));
  EXPECT_GT(id2, id1);
  EXPECT_EQ(ReadTable(path).size(), 2u);
}

TEST(DatabasePaths, DefaultDatabaseBesideTheProgram) {
  // The folder and file name are joined with a slash added only when the folder lacks a trailing
  // one; an empty folder means the current one.
  EXPECT_EQ(DefaultDatabasePath("/opt/pd/"), "/opt/pd/ParamDeck.mdb");
  EXPECT_EQ(DefaultDatabasePath("/opt/pd"), "/opt/pd/ParamDeck.mdb");
  EXPECT_EQ(DefaultDatabasePath("/"), "/ParamDeck.mdb");
  EXPECT_EQ(DefaultDatabasePath(""), "./ParamDeck.mdb");
}

TEST_F(DatabaseTest, DatabaseThatCannotBeCreated) {
  // The parent folder does not exist, so creation fails. One error with the creation-failure
  // prefix is expected, and no file may be left behind.
  const std::string path = dir / "missing-folder/ParamDeck.mdb";
  EXPECT_FALSE(model.OpenDatabase(path));
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0].rfind(Hu("Hiba történt az adatbázis létrehozásakor: "), 0), 0u) << messages.errors[0];
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(model.DatabaseOpen());
  EXPECT_FALSE(grid().Visible());
}

TEST_F(DatabaseTest, FilesThatAreNotParameterDatabases) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string prefix;
    std::string mentions;
    bool labelShowsPath;
  };
  // The test's own header bytes followed by 2000 zero bytes; the refusal for this file is expected
  // to mention Jet 4.0.
  const std::string jetHead = std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2000, '\0');
  // Each case gives a maker for the bad path, the prefix and fragment its error must hold, and
  // whether the label shows the path afterwards. Only the SQLite file lacking the table keeps its
  // path in the label. The folder is refused with the creation-failure prefix.
  const std::vector<Case> cases = {
      {"text file", [](const std::string& p) { std::ofstream(p) << "Cim;Meret\n0;1\n"; }, Hu("Hiba történt: "),
       Hu("nem paraméter-adatbázis"), false},
      {"old-format database", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << jetHead; },
       Hu("Hiba történt: "), "Jet 4.0", false},
      {"database without the table", [](const std::string& p) { Exec(p, "CREATE TABLE Other (x INTEGER)"); },
       Hu("Hiba történt: "), Hu("nincs \"Parameterek\" tábla"), true},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       Hu("Hiba történt az adatbázis létrehozásakor: "), Hu("mappa"), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each bad file is opened while a good database is open.
    OpenWith(dir / ("good" + std::to_string(n) + ".mdb"), {Row(0, 1, "byte", "x")});
    ASSERT_EQ(grid().RowCount(), 1);

    // n numbers both the good and the bad file names, so each case works on fresh files.
    const std::string path = dir / ("bad" + std::to_string(n++) + ".mdb");
    c.make(path);
    // Captures the bad file's bytes before the open so the comparison afterwards shows the refused
    // open wrote nothing; a folder has no bytes to compare.
    const std::string before = std::filesystem::is_regular_file(path) ? ReadFileBytes(path) : "";
    EXPECT_FALSE(model.OpenDatabase(path));
    ASSERT_EQ(messages.errors.size(), 1u);
    const std::string& e = messages.errors[0];
    EXPECT_EQ(e.rfind(c.prefix, 0), 0u) << Cp1250ToUtf8(e);
    EXPECT_NE(e.find(c.mentions), std::string::npos) << Cp1250ToUtf8(e);
    EXPECT_NE(e.find(path), std::string::npos) << Cp1250ToUtf8(e);
    EXPECT_FALSE(model.DatabaseOpen());
    EXPECT_FALSE(grid().Visible());
    EXPECT_EQ(grid().RowCount(), 0);
    EXPECT_EQ(model.DatabaseLabel() == path, c.labelShowsPath);
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(ReadFileBytes(path), before);
    }
  }
}

TEST_F(DatabaseTest, DatabaseLockedByAnotherProgram) {
  const std::string path = dir / "locked.mdb";
  OpenWith(path, {Row(0, 1, "byte", "a")});
  // A second SQLite connection holds an exclusive transaction on the file, so the model's open
  // must fail with the lock message. After that connection commits and closes, the same path opens
  // again and shows its one record.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_FALSE(model.OpenDatabase(path));
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find(Hu("egy másik program zárolja")), std::string::npos)
      << Cp1250ToUtf8(messages.errors[0]);
  EXPECT_FALSE(model.DatabaseOpen());

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(model.OpenDatabase(path));
  EXPECT_EQ(grid().RowCount(), 1);
}

TEST_F(DatabaseTest, FailingHookIsReportedAndLeavesNoDatabase) {
  const std::string path = dir / "hook.mdb";
  // An exception thrown from a hook during opening becomes one error message, the exception text
  // after the generic prefix. The database is not left open.
  model.LoadConnectionList = [](const std::string&) { throw std::runtime_error(Hu("INI olvasási hiba")); };
  EXPECT_FALSE(model.OpenDatabase(path));
  EXPECT_EQ(messages.errors, std::vector<std::string>{Hu("Hiba történt: INI olvasási hiba")});
  EXPECT_FALSE(model.DatabaseOpen());
  EXPECT_FALSE(grid().Visible());
}

TEST_F(DatabaseTest, OpeningShowsZerosSortsByAddressAndReloadBringsStoredValuesBack) {
  const std::string path = dir / "values.mdb";
  // The grid's sort column is Cim, so the rows appear as a, b, c although they were added as c, a,
  // b.
  OpenWith(path, {Row(10, 3, Hu("tömb"), "c", "ABC"), Row(0, 2, "word", "a", "xy"), Row(5, 1, "byte", "b", "q")});
  ASSERT_EQ(grid().RowCount(), 3);
  EXPECT_EQ(grid().Cell(colLeiras, 0), "a");
  EXPECT_EQ(grid().Cell(colLeiras, 2), "c");
  // On open, the current value shows as zeros of the row's size rather than the stored text. The
  // size-3 row therefore shows three NUL bytes and the bytes column "000 000 000 ".
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 2), std::string(3, '\0'));
  EXPECT_EQ(grid().Cell(colBajtok_erteke, 2), "000 000 000 ");
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 0), "0");
  EXPECT_EQ(grid().SortColumn(), colCim);
  EXPECT_EQ(grid().SelectedColumn(), colBeallitott_ertek);
  EXPECT_EQ(grid().Cell(colUgyfeljogosultsag, 0), "False");

  // The reload keeps table order, putting c first, and shows the stored current value instead of
  // zeros.
  ASSERT_TRUE(model.Reload());
  // A reload is in table order and takes the stored current values again.
  EXPECT_EQ(grid().Cell(colLeiras, 0), "c");
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), "ABC");
}

// The CREATE TABLE text of a table with the thirteen columns, `replace` put in place of the
// column definitions it names (an empty replacement drops the column) and `extra` appended.
std::string TableSql(const std::string& table, const std::map<std::string, std::string>& replace,
                     const std::string& extra = "") {
  // An entry in replace mapped to an empty text leaves that column out, as Kategoria and
  // Bitmezonevek in the first case below. extra is pasted right after the last definition, so
  // callers start it with a comma and a space.
  std::string columns;
  for (const std::string& name : kFieldOrder) {
    std::string def = name == "Param_ID" ? "Param_ID INTEGER PRIMARY KEY AUTOINCREMENT" : name + " TEXT";
    if (auto it = replace.find(name); it != replace.end()) def = it->second;
    if (!def.empty()) columns += (columns.empty() ? "" : ", ") + def;
  }
  return "CREATE TABLE " + table + " (" + columns + extra + ")";
}

// The grid takes fields by position, so a table that does not hold the thirteen columns in
// their order would show one column's values under another's name.
TEST_F(DatabaseTest, TablesWithoutTheThirteenColumnsInOrderAreRefusedByName) {
  struct Case {
    const char* what;
    std::string sql;
    std::vector<std::string> mentions;
  };
  // Each case writes a schema straight into a new file and lists the fragments the single error
  // must hold. Column positions in the messages count from 1 and include Param_ID. So swapping
  // Kategoria and Leiras reports Kategoria at 4 instead of 3, and one extra column before
  // Kategoria shifts it to 4 as well.
  const std::vector<Case> cases = {
      {"missing columns", TableSql("Parameterek", {{"Kategoria", ""}, {"Bitmezonevek", ""}}),
       {Hu("Hiányzó oszlopok: Kategoria, Bitmezonevek.")}},
      {"misnamed column", TableSql("Parameterek", {{"Leiras", Hu("Leírás TEXT")}}),
       {Hu("Hiányzó oszlopok: Leiras."), Hu("Ismeretlen oszlopok a tizenhárom helyén: \"Leírás\"")}},
      {"swapped columns",
       TableSql("Parameterek", {{"Kategoria", "Leiras TEXT"}, {"Leiras", "Kategoria TEXT"}}),
       {Hu("Nem a helyükön álló oszlopok: Kategoria (4. oszlop, helyesen 3.), Leiras (3. oszlop, helyesen 4.).")}},
      {"extra column in between",
       "CREATE TABLE Parameterek (Param_ID INTEGER PRIMARY KEY, Cim INTEGER, Extra TEXT, Kategoria TEXT, Leiras TEXT,"
       " Meret INTEGER, Elemmeret INTEGER, Tipus TEXT, Ugyfeljogosultsag BOOLEAN, Minimum TEXT, Maximum TEXT,"
       " Alapertek TEXT, Aktualis_ertek TEXT, Bitmezonevek TEXT)",
       {Hu("Kategoria (4. oszlop, helyesen 3.)"), Hu("\"Extra\"")}},
      {"view", "CREATE TABLE Base (x INTEGER); CREATE VIEW Parameterek AS SELECT * FROM Base",
       {Hu("a \"Parameterek\" nézet, nem tábla")}},
      // Counting its rows would never end.
      {"recursive view",
       "CREATE VIEW parameterek AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n",
       {Hu("nézet, nem tábla")}},
  };
  int n = 0;
  // Both view cases are refused as views. The recursive one is named in lower case, so the
  // Parameterek name is found whatever its letter case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / ("schema" + std::to_string(n++) + ".mdb");
    Exec(path, c.sql);
    // Cleared before each open, since the previous case's refusal would otherwise still be
    // counted.
    messages = TRecordedMessages();
    EXPECT_FALSE(model.OpenDatabase(path));
    ASSERT_EQ(messages.errors.size(), 1u);
    const std::string& e = messages.errors[0];
    // Every refusal starts with the generic prefix followed by the quoted path.
    EXPECT_EQ(e.rfind(Hu("Hiba történt: A(z) \"") + path + "\"", 0), 0u) << Cp1250ToUtf8(e);
    for (const std::string& m : c.mentions) EXPECT_NE(e.find(m), std::string::npos) << Cp1250ToUtf8(e);
    EXPECT_FALSE(model.DatabaseOpen());
    EXPECT_EQ(grid().RowCount(), 0);
  }
}

TEST_F(DatabaseTest, ColumnsAfterTheThirteenAndOtherLetterCaseStillOpen) {
  const std::string path = dir / "extra.mdb";
  // The address and size columns are named CIM and meret, and a Megjegyzes column follows the
  // thirteen, yet the file still opens. Bitmezonevek was never set, so it shows as empty text in
  // the grid.
  Exec(path, TableSql("Parameterek", {{"Cim", "CIM INTEGER"}, {"Meret", "meret INTEGER"}}, ", Megjegyzes TEXT") +
                 "; INSERT INTO Parameterek (CIM, Leiras, meret, Tipus, Megjegyzes) VALUES (7, 'l', 1, 'byte', 'm')");
  ASSERT_TRUE(model.OpenDatabase(path)) << Cp1250ToUtf8(messages.errors.empty() ? "" : messages.errors[0]);
  ASSERT_EQ(grid().RowCount(), 1);
  EXPECT_EQ(grid().Cell(colCim, 0), "7");
  EXPECT_EQ(grid().Cell(colLeiras, 0), "l");
  EXPECT_EQ(grid().Cell(colTipus, 0), "byte");
  EXPECT_EQ(grid().Cell(colBitmezonevek, 0), "");
}

// Paths are file names only: nothing in one is read as an SQLite URI or a special name.
TEST_F(DatabaseTest, DatabasePathsAreFileNamesOnly) {
  const std::filesystem::path old = std::filesystem::current_path();
  // Working inside the temporary folder makes relative names land there; the old working folder is
  // put back at the end.
  std::filesystem::current_path(dir.Path());
  OpenWith("other.mdb", {Row(0, 1, "byte", "in other")});
  const std::string otherBefore = ReadFileBytes("other.mdb");
  // Each name that SQLite could read as a URI or an in-memory database must instead create a plain
  // empty file of that exact name that takes an appended record. other.mdb is compared afterwards
  // to show none of the names reached it.
  for (const std::string name : {"file:other.mdb", ":memory:", "file:other.mdb?mode=memory"}) {
    SCOPED_TRACE(name);
    messages = TRecordedMessages();
    ASSERT_TRUE(model.OpenDatabase(name)) << Cp1250ToUtf8(messages.errors.empty() ? "" : messages.errors[0]);
    EXPECT_EQ(grid().RowCount(), 0);  // a new, empty database of that very name
    EXPECT_TRUE(std::filesystem::is_regular_file(name));
    ASSERT_TRUE(dm.Append(Row(1, 1, "byte", "new")));
  }
  EXPECT_EQ(ReadFileBytes("other.mdb"), otherBefore);
  std::filesystem::current_path(old);
}

TEST_F(DatabaseTest, FailedCreationRemovesOnlyWhatItMade) {
  const std::string link = dir / "dangling.mdb";
  // A symlink pointing into a folder that does not exist. Opening it fails with the already-exists
  // message, and the link itself must survive.
  std::filesystem::create_symlink(dir / "nowhere" / "target.mdb", link);
  EXPECT_FALSE(model.OpenDatabase(link));
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find(Hu("már létezik")), std::string::npos) << Cp1250ToUtf8(messages.errors[0]);
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // Calling CreateDatabase directly on the link also fails and leaves the link in place.
  dm.DataSource = link;
  EXPECT_FALSE(dm.CreateDatabase());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(DatabaseTest, CodePage1250BytesSurviveTheDatabaseByteForByte) {
  std::string high;
  // high holds bytes 0x80 to 0x9F and all holds every value 0 to 255. Both are only round-tripped,
  // without a stored-hex check.
  for (int b = 0x80; b <= 0x9F; ++b) high.push_back(static_cast<char>(b));
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  struct Case {
    std::string bytes;
    std::string storedHex;  // the UTF-8 the file holds; empty: not checked
  };
  // storedHex is the hex of the UTF-8 the file holds. NUL bytes stay inside the text, 0xF5 becomes
  // the two bytes C5 91, and 0x80 0x81 become E2 82 AC then C2 81.
  const std::vector<Case> cases = {
      {Bytes({0}), "00"},
      {Bytes({0, 0, 0}), "000000"},
      {Bytes({0xF5}), "C591"},
      {Bytes({0x80, 0x81}), "E282ACC281"},
      {Bytes({'A', 0, 'B'}), "410042"},
      {high, ""},
      {all, ""},
      {Hu("Vész stop ő"), ""},
  };
  const std::string path = dir / "bytes.mdb";
  OpenWith(path, {Row(0, 255, Hu("tömb"), "p")});
  // In design mode, edits to Alapertek and Leiras are saved to the file as soon as the cell is
  // set.
  model.DesignMode = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp1250ToUtf8(c.bytes));
    // Each case overwrites the same record, so the table always holds one row whose two fields
    // must match the bytes exactly.
    grid().SetCell(colAlapertek, 0, c.bytes);
    grid().SetCell(colLeiras, 0, c.bytes);
    ASSERT_TRUE(messages.errors.empty()) << Cp1250ToUtf8(messages.errors[0]);
    const auto table = ReadTable(path);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].at("Alapertek"), c.bytes);
    EXPECT_EQ(table[0].at("Leiras"), c.bytes);
    if (!c.storedHex.empty()) {
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT typeof(Alapertek), hex(CAST(Alapertek AS BLOB)) FROM Parameterek", -1, &st,
                         nullptr);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      // The column's type must stay text rather than blob, even with NUL bytes inside.
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "text");
      EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), c.storedHex);
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
  }
  // And back into a grid through a fresh open.
  model.DesignMode = false;
  // Reopening in use mode must bring the last case's bytes back into the grid unchanged.
  ASSERT_TRUE(model.OpenDatabase(path));
  EXPECT_EQ(grid().Cell(colAlapertek, 0), cases.back().bytes);
}

TEST_F(DatabaseTest, RecordOperationsTakeEffectInTheFileAtOnce) {
  const std::string path = dir / "records.mdb";
  OpenWith(path, {});
  int64_t a = 0, b = 0, c = 0;
  // Records a, b and c are appended in this order, so ReadTable(path)[1] below is b.
  ASSERT_TRUE(dm.Append(Row(0, 1, "byte", "a"), &a));
  ASSERT_TRUE(dm.Append(Row(1, 1, "byte", "b"), &b));
  ASSERT_TRUE(dm.Append(Row(2, 1, "byte", "c"), &c));

  // A Locate that finds nothing returns false without setting an error.
  EXPECT_FALSE(dm.Locate(c + 100));
  EXPECT_TRUE(dm.LastError().empty());
  ASSERT_TRUE(dm.Locate(b));
  ASSERT_TRUE(dm.SetField("Leiras", Hu("bé")));
  ASSERT_TRUE(dm.SetField("Ugyfeljogosultsag", "True"));
  ASSERT_TRUE(dm.SetField("Meret", "65535"));
  EXPECT_EQ(ReadTable(path)[1].at("Leiras"), Hu("bé"));
  EXPECT_EQ(ReadTable(path)[1].at("Ugyfeljogosultsag"), "True");
  EXPECT_EQ(ReadTable(path)[1].at("Meret"), "65535");

  // Texts a field cannot take are refused with a reason, and the record keeps its value.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"Meret", "65536"}, {"Meret", "-1"}, {"Cim", "abc"}, {"Cim", "4294967296"}, {"Cim", "2147483648"},
      {"Elemmeret", "-2147483649"}, {"Ugyfeljogosultsag", "talan"}, {"Nincs", "1"}};
  for (const auto& [field, text] : refused) {
    EXPECT_FALSE(dm.SetField(field, text)) << field << "=" << text;
    EXPECT_FALSE(dm.LastError().empty());
  }
  EXPECT_EQ(ReadTable(path)[1].at("Meret"), "65535");
  // Address and element size are signed 32-bit fields.
  const std::vector<std::pair<std::string, std::string>> signedLimits = {
      {"Cim", "-2147483648"}, {"Cim", "2147483647"}, {"Elemmeret", "-1"}, {"Elemmeret", "-2147483648"}};
  for (const auto& [field, text] : signedLimits) {
    ASSERT_TRUE(dm.SetField(field, text)) << field << "=" << text << ": " << dm.LastError();
    EXPECT_EQ(ReadTable(path)[1].at(field), text);
  }
  // An empty text stores NULL, which ReadTable shows as <null>.
  ASSERT_TRUE(dm.SetField("Cim", ""));
  EXPECT_EQ(ReadTable(path)[1].at("Cim"), "<null>");

  // Deleting moves to the record that followed, or to the new last one.
  int64_t current = 0;
  // Deleting b moves to c, the record after it, and Refresh keeps c current. Deleting c, now the
  // last record, then moves back to a.
  ASSERT_TRUE(dm.DeleteCurrent());
  ASSERT_TRUE(dm.CurrentParamID(current));
  EXPECT_EQ(current, c);
  ASSERT_TRUE(dm.Refresh());
  ASSERT_TRUE(dm.CurrentParamID(current));
  EXPECT_EQ(current, c);
  ASSERT_TRUE(dm.DeleteCurrent());
  ASSERT_TRUE(dm.CurrentParamID(current));
  EXPECT_EQ(current, a);
  EXPECT_EQ(ReadTable(path).size(), 1u);

  // Numbers are never handed out twice.
  int64_t d = 0;
  // d is larger than c even though c was deleted, so a deleted record's number is not handed out
  // again.
  ASSERT_TRUE(dm.Append(Row(3, 1, "byte", "d"), &d));
  EXPECT_GT(d, c);
  ASSERT_TRUE(dm.Locate(a));
  ASSERT_TRUE(dm.DeleteCurrent());
  // Deleting a moves to d, and deleting d empties the table, after which there is no current
  // record.
  ASSERT_TRUE(dm.DeleteCurrent());
  EXPECT_FALSE(dm.CurrentParamID(current));
  EXPECT_TRUE(ReadTable(path).empty());
}

TEST_F(DatabaseTest, RowChangeRuleInUseAndDesignMode) {
  struct Case {
    const char* what;
    bool design;
    int col;
    std::string text;
    // gridMeret is the size cell afterwards, saved lists the fields the file must hold, and error
    // says whether exactly one error is expected.
    std::string gridMeret;           // the row's size afterwards
    TRecord saved;                   // fields expected in the file afterwards
    bool error = false;
  };
  const std::string tomb = Hu("tömb");
  const std::string bitmezo = Hu("bitmező");
  // Each case sets one cell on a single tömb row of size 1. In use mode nothing reaches the file,
  // though a new type still changes the size shown in the grid. In design mode the type saves its
  // size: longword 4, word 2, and the bit field keeps 1. Other fields save too, except the current
  // value.
  const std::vector<Case> cases = {
      {"use mode: type sets the size only in the grid", false, colTipus, "word", "2", {{"Tipus", tomb}, {"Meret", "1"}}},
      {"use mode: definition stays in the grid", false, colLeiras, "uj", "1", {{"Leiras", "p"}}},
      {"design: longword sets and saves size 4", true, colTipus, "longword", "4",
       {{"Tipus", "longword"}, {"Meret", "4"}}},
      {"design: word from a size-1 row", true, colTipus, "word", "2", {{"Tipus", "word"}, {"Meret", "2"}}},
      {"design: bit field keeps the size", true, colTipus, bitmezo, "1", {{"Tipus", bitmezo}, {"Meret", "1"}}},
      {"design: description saved", true, colLeiras, Hu("Hőmérséklet"), "1", {{"Leiras", Hu("Hőmérséklet")}}},
      {"design: check box saved", true, colUgyfeljogosultsag, "True", "1", {{"Ugyfeljogosultsag", "True"}}},
      {"design: current value never saved", true, colAktualis_ertek, "\x05", "1", {{"Aktualis_ertek", ""}}},
      {"design: size typed as text is refused, the cell shows the file's size", true, colMeret, "abc", "1",
       {{"Meret", "1"}}, true},
  };
  const std::string path = dir / "rule.mdb";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first so that OpenWith creates a new file and the previous case's edits cannot carry
    // over.
    std::filesystem::remove(path);
    OpenWith(path, {Row(0, 1, Hu("tömb"), "p")});
    model.DesignMode = c.design;
    grid().SetCell(c.col, 0, c.text);
    EXPECT_EQ(grid().Cell(colMeret, 0), c.gridMeret);
    const auto table = ReadTable(path);
    for (const auto& [field, value] : c.saved) EXPECT_EQ(table[0].at(field), value) << field;
    EXPECT_EQ(messages.errors.size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(messages.errors[0].rfind(Hu("Hiba történt: "), 0), 0u);
    }
  }

  // Writing the current value re-formats the row, in either mode.
  grid().SetCell(colTipus, 0, "word");
  grid().SetCell(colAktualis_ertek, 0, Bytes({0x34, 0x12}));
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 0), "4660");
  EXPECT_EQ(grid().Cell(colBajtok_erteke, 0), "052 018 ");

  // A row whose record is gone cannot be saved: that is said, and the cell keeps its text.
  messages = TRecordedMessages();
  // Changing Param_ID in the grid points the row at a record that does not exist, so the Leiras
  // edit after it cannot be saved. It raises one error, and both the cell and the file keep "p".
  grid().SetCell(colParam_ID, 0, "9999");
  grid().SetCell(colLeiras, 0, "elveszett");
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0].rfind(Hu("Hiba történt: "), 0), 0u);
  EXPECT_EQ(grid().Cell(colLeiras, 0), "p");
  EXPECT_EQ(ReadTable(path)[0].at("Leiras"), "p");
}

}  // namespace
