// Converting a `Parameterek` table from a Jet file into a new parameter database. No tool
// on this system writes a Jet file, so no Jet file with that table can be made here: the
// table comes through the reader's interface from memory (TMemoryJetReader), and the path
// given as the Jet file is a real Access file whose bytes are checked after every path.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "params/JetImport.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "support/MemoryJetReader.h"
#include "support/TempDir.h"

namespace {

using namespace jetfake;
namespace fs = std::filesystem;

// Folder of the real Access files; SetUp copies test2V2000.mdb out of it, so the import is always
// handed a copy and never the fixture itself.
const fs::path kJetData = PD_SOURCE_DIR "/tests/data/jet";

// Names only, kept in a set so that comparisons ignore directory order; subfolders are not
// entered.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Every record of the new database, each field as text (Null as "<null>").
std::vector<std::vector<std::string>> Records(const std::string& path, std::vector<std::string>* fieldNames = nullptr) {
  // Reads the new database back through TfDM rather than as raw bytes, so the checks see what that
  // data module returns.
  TfDM dm;
  dm.DataSource = path;
  std::vector<std::vector<std::string>> out;
  // A failed connect or open counts as a test failure and returns no rows, so any comparison of
  // rows fails as well.
  if (!dm.Connect() || !dm.OpenTable()) {
    ADD_FAILURE() << Cp1250ToUtf8(dm.LastError());
    return out;
  }
  if (fieldNames) *fieldNames = dm.FieldNames();
  dm.ForEachRecord([&](const std::vector<TFieldValue>& rec) {
    std::vector<std::string> row;
    for (const auto& f : rec) {
      // Integer and Boolean both become the decimal text of Int, so a true flag compares as "1";
      // Real goes through std::to_string, which prints six decimals.
      switch (f.Kind) {
        case TFieldValue::TKind::Null: row.push_back("<null>"); break;
        case TFieldValue::TKind::Integer:
        case TFieldValue::TKind::Boolean: row.push_back(std::to_string(f.Int)); break;
        case TFieldValue::TKind::Real: row.push_back(std::to_string(f.Real)); break;
        case TFieldValue::TKind::Text: row.push_back(f.Text); break;
      }
    }
    out.push_back(row);
  });
  return out;
}

class JetImportTest : public ::testing::Test {
 public:
  // Each test gets its own temporary folder; original keeps the fixture's bytes so that TearDown
  // can show the import left the Jet file unchanged.
  void SetUp() override {
    jet = dir.File("Regi.mdb");
    original = ReadFileBytes(kJetData / "test2V2000.mdb");
    WriteFileBytes(jet, original);
    target = dir.File("Uj.mdb");
  }
  void TearDown() override { EXPECT_EQ(ReadFileBytes(jet), original) << "the Jet file was changed"; }

  TempDir dir;
  std::string jet, original, target;
  // The tables come from memory; each test chooses what the reader hands out through Content,
  // OpenError, ReadError or FailAfter.
  TMemoryJetReader reader;
};

TEST_F(JetImportTest, EveryColumnOfEveryRecordWithItsKey) {
  TMemoryJetTable t{"PARAMETEREK", ParameterekColumns(), {}};
  // The columns may stand in any order and case in the Jet table; they are taken by name.
  std::swap(t.Columns[1], t.Columns[12]);
  t.Columns[1].Name = "bitmezonevek";
  // All 128 bytes from 0x80 to 0xFF, so a byte column is shown to pass through unconverted.
  const std::string allHigh = [] {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  // Swaps each record's values exactly as the columns were swapped, so every value stays under its
  // own column.
  auto record = [](std::vector<TJetValue> r) {
    std::swap(r[1], r[12]);
    return r;
  };
  // Param_IDs 17, 5 and 2 arrive out of order; between them the records hold Nulls, an empty byte
  // value, embedded NULs and a text with CR LF.
  t.Records = {
      record({Int(17), Int(100), Text("Hőmérséklet"), Text("Határérték ÁRVÍZTŰRŐ"), Int(2), Int(1), Text("word"),
              Bool(true), Bytes(std::string("\0\0", 2)), Bytes("\xFF\x7F"), Bytes(std::string("\x10\0", 2)),
              Bytes("\x01\x02"), Text("első\r\nmásodik")}),
      record({Int(5), Int(0), Null(), Text("Név"), Int(255), Int(0), Text("string"), Bool(false), Bytes(""),
              Bytes(allHigh), Bytes(std::string("\0a\0", 3)), Null(), Null()}),
      record({Int(2), Int(4096), Text("K"), Text("Utolsó"), Int(1), Null(), Text("bitmező"), Bool(false),
              Bytes(std::string(1, '\0')), Bytes("\x0F"), Bytes("\x81\x83\x88\x90\x98"), Bytes("x"),
              Text("b0;b1;b2;b3")}),
  };
  // A second table stands first, and the wanted one is named in capitals, so the import has to
  // pick it by name regardless of case.
  reader.Content = {TMemoryJetTable{"Masik", {{"x", TJetType::jtText, false}}, {}}, t};

  const TJetImportResult r = ImportJetDatabase(reader, jet, target);
  ASSERT_TRUE(r.Ok) << Cp1250ToUtf8(r.Error);
  EXPECT_EQ(r.Records, 3);
  // No Regi.INI exists in this folder, so there is nothing to copy.
  EXPECT_FALSE(r.IniCopied);
  // The reader is opened once, with exactly the path that was given.
  EXPECT_EQ(reader.Opened, std::vector<std::string>{jet});

  std::vector<std::string> names;
  const auto rows = Records(target, &names);
  // The new table's column order is fixed, whatever the order in the Jet table.
  EXPECT_EQ(names, (std::vector<std::string>{"Param_ID", "Cim", "Kategoria", "Leiras", "Meret", "Elemmeret", "Tipus",
                                             "Ugyfeljogosultsag", "Minimum", "Maximum", "Alapertek",
                                             "Aktualis_ertek", "Bitmezonevek"}));
  // Param_ID is the key of the new table and orders it; every record keeps its own.
  const std::vector<std::vector<std::string>> expected = {
      {"2", "4096", "K", Hu("Utolsó"), "1", "<null>", Hu("bitmező"), "0", std::string(1, '\0'), "\x0F",
       "\x81\x83\x88\x90\x98", "x", "b0;b1;b2;b3"},
      {"5", "0", "<null>", Hu("Név"), "255", "0", "string", "0", "", allHigh, std::string("\0a\0", 3), "<null>",
       "<null>"},
      {"17", "100", Hu("Hőmérséklet"), Hu("Határérték ÁRVÍZTŰRŐ"), "2", "1", "word", "1", std::string("\0\0", 2),
       "\xFF\x7F", std::string("\x10\0", 2), "\x01\x02", Hu("első\r\nmásodik")},
  };
  // Rows come back ordered by Param_ID (2, 5, 17); texts are compared in code page 1250 through
  // Hu, while byte columns keep every byte, NULs included.
  EXPECT_EQ(rows, expected);
  // Only the two databases are in the folder: no companion INI and no leftover file.
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"Regi.mdb", "Uj.mdb"}));
}

TEST_F(JetImportTest, CompanionIniCopiedByteForByte) {
  // Non-ASCII text in code page 1250, so the copy is checked byte for byte.
  const std::string ini = "[COMLIST]\r\nCount=1\r\n[COMLISTITEM0]\r\nName=" + Hu("Műhely") + "\r\n";
  // The companion is found whatever the case of its name, but the copy is named Uj.INI in both
  // runs.
  for (const char* name : {"Regi.INI", "REGI.ini"}) {
    SCOPED_TRACE(name);
    // A fresh folder for each name, so the second run cannot find the first run's INI or database.
    TempDir d;
    const std::string jetHere = d.File("Regi.mdb");
    WriteFileBytes(jetHere, original);
    WriteFileBytes(d / name, ini);
    reader.Content = {ParameterTable(3)};
    const TJetImportResult r = ImportJetDatabase(reader, jetHere, d.File("Uj.mdb"));
    ASSERT_TRUE(r.Ok) << Cp1250ToUtf8(r.Error);
    EXPECT_TRUE(r.IniCopied);
    EXPECT_EQ(ReadFileBytes(d / "Uj.INI"), ini);
    EXPECT_EQ(ReadFileBytes(d / name), ini);
    EXPECT_EQ(ReadFileBytes(jetHere), original);
    EXPECT_EQ(Listing(d.Path()), (std::set<std::string>{"Regi.mdb", name, "Uj.mdb", "Uj.INI"}));
  }
}

// Every refusal names what is missing and leaves the folder as it was.
TEST_F(JetImportTest, RefusalsNameWhatIsMissingAndWriteNothing) {
  const struct {
    const char* what;
    std::function<void(TMemoryJetReader&, JetImportTest&)> arrange;
    std::vector<std::string> message;
  } cases[] = {
      {"no such table",
       [](TMemoryJetReader& r, JetImportTest&) { r.Content = {{"MSP_PROJECTS", {}, {}}, {"users", {}, {}}}; },
       {"nincs \"Parameterek\" tábla", "táblái: MSP_PROJECTS, users", "új állomány nem készült"}},
      {"no table at all", [](TMemoryJetReader&, JetImportTest&) {}, {"nincs \"Parameterek\" tábla", "egyetlen táblája sincs"}},
      {"missing columns",
       [](TMemoryJetReader& r, JetImportTest&) {
         // Index 4 (Meret) is erased before index 1 (Cim), so the lower index still points at its
         // original column; the message lists them as "Cim, Meret."
         TMemoryJetTable t = ParameterTable(2);
         t.Columns.erase(t.Columns.begin() + 4);
         t.Columns.erase(t.Columns.begin() + 1);
         for (auto& rec : t.Records) {
           rec.erase(rec.begin() + 4);
           rec.erase(rec.begin() + 1);
         }
         r.Content = {t};
       },
       {"hiányzó oszlop: Cim, Meret."}},
      {"columns of another type",
       [](TMemoryJetReader& r, JetImportTest&) {
         TMemoryJetTable t = ParameterTable(2);
         // Columns 4, 7 and 12 are Meret, Ugyfeljogosultsag and Bitmezonevek; each message names
         // the type found and the type required.
         t.Columns[4].Type = TJetType::jtText;
         t.Columns[7].Type = TJetType::jtLongInteger;
         t.Columns[12].Type = TJetType::jtOle;
         r.Content = {t};
       },
       {"eltérő típusú oszlop: Meret (típusa Szöveg, de egész szám", "Ugyfeljogosultsag (típusa Hosszú egész, de Igen/nem kell)",
        "Bitmezonevek (típusa OLE objektum, de Szöveg vagy Feljegyzés kell)"}},
      {"a column the database cannot keep",
       [](TMemoryJetReader& r, JetImportTest&) {
         TMemoryJetTable t = ParameterTable(2);
         // A valid table plus one extra column: the import refuses it rather than drop the column.
         t.Columns.push_back({"Megjegyzes", TJetType::jtText, false});
         for (auto& rec : t.Records) rec.push_back(Text("fontos"));
         r.Content = {t};
       },
       {"olyan oszlop is van, amelyet a paraméter-adatbázis nem tárol: Megjegyzes"}},
      {"texts that did not come through whole",
       [](TMemoryJetReader& r, JetImportTest&) {
         // Fourteen records: index 1 has a partial Minimum and indices 3 to 13 a partial
         // Bitmezonevek, 12 failures in all. The message numbers records from one (index 1 is "2.
         // rekord") and ends by counting two more.
         TMemoryJetTable t = ParameterTable(14);
         t.Records[1][8] = Text("", false);
         for (int i = 3; i < 14; ++i) t.Records[i][12] = Text("b0", false);
         r.Content = {t};
       },
       {"12 szöveg nem vihető át változatlanul", "2. rekord (Param_ID 2), Minimum: a szöveg nem olvasható be teljes",
        "4. rekord (Param_ID 4), Bitmezonevek", "... és még 2 hasonló hiba."}},
      {"a character code page 1250 has no byte for",
       [](TMemoryJetReader& r, JetImportTest&) {
         TMemoryJetTable t = ParameterTable(3);
         // Cyrillic has no byte in code page 1250; record index 2 is reported as "3. rekord".
         t.Records[2][3] = Text("Мир");
         r.Content = {t};
       },
       {"3. rekord (Param_ID 3), Leiras: a szövegben az 1250-es kódlapon nem ábrázolható karakter van"}},
      {"a value the new table does not take",
       [](TMemoryJetReader& r, JetImportTest&) {
         TMemoryJetTable t = ParameterTable(5);
         // Meret of the fourth record set to 70000, which the message reports together with the
         // record and the column.
         t.Records[3][4] = Int(70000);
         r.Content = {t};
       },
       {"4. rekord", "70000", "Meret"}},
      {"the reader cannot open the file",
       [](TMemoryJetReader& r, JetImportTest&) { r.OpenError = Hu("nem olvasható Jet-adatbázisként"); },
       {"nem olvasható Jet-adatbázisként"}},
      {"the reader fails inside the table",
       [](TMemoryJetReader& r, JetImportTest&) {
         r.Content = {ParameterTable(10)};
         // The reader hands out 6 records and then fails, so a part-way failure must leave no
         // database behind.
         r.ReadError = Hu("10 rekordból csak 6 olvasható");
         r.FailAfter = 6;
       },
       {"10 rekordból csak 6 olvasható"}},
      {"the new database exists",
       [](TMemoryJetReader& r, JetImportTest& f) {
         r.Content = {ParameterTable(2)};
         // The target already exists; the expected message says it is not overwritten, and the
         // check after the call keeps "mine" as it was.
         WriteFileBytes(f.target, "mine");
       },
       {"Uj.mdb\" állomány már létezik, nem írom felül."}},
      {"the new companion INI exists",
       [](TMemoryJetReader& r, JetImportTest& f) {
         r.Content = {ParameterTable(2)};
         // With Regi.INI present a companion would be copied, but Uj.INI is already there, so the
         // whole import is refused.
         WriteFileBytes(f.dir / "Regi.INI", "[A]\r\n");
         WriteFileBytes(f.dir / "Uj.INI", "mine");
       },
       {"Uj.INI\" állomány már létezik, nem írom felül."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from Regi.mdb alone and a fresh reader, so no file or setting carries over
    // from the case before.
    for (const auto& name : Listing(dir.Path()))
      if (name != "Regi.mdb") fs::remove(dir / name);
    reader = TMemoryJetReader();
    c.arrange(reader, *this);
    std::map<std::string, std::string> before;
    for (const auto& name : Listing(dir.Path())) before[name] = ReadFileBytes(dir / name);

    const TJetImportResult r = ImportJetDatabase(reader, jet, target);
    EXPECT_FALSE(r.Ok);
    const std::string message = Cp1250ToUtf8(r.Error);
    for (const auto& part : c.message) EXPECT_NE(message.find(part), std::string::npos) << message;
    std::map<std::string, std::string> after;
    for (const auto& name : Listing(dir.Path())) after[name] = ReadFileBytes(dir / name);
    // Identical names and bytes: the refusal created, changed and removed nothing, the existing
    // target included.
    EXPECT_EQ(after, before);
  }
}

TEST(JetImportNames, ProposedNameIsFreeAndKeepsTheExtension) {
  TempDir d;
  const std::string jet = d.File("ParamDeck.mdb");
  // The proposal puts "-sqlite" before the extension.
  EXPECT_EQ(JetConvertedPath(jet), d.File("ParamDeck-sqlite.mdb"));
  WriteFileBytes(d / "ParamDeck-sqlite.mdb", "x");
  // A taken name moves the proposal on to the next number, here 2.
  EXPECT_EQ(JetConvertedPath(jet), d.File("ParamDeck-sqlite2.mdb"));
  WriteFileBytes(d / "ParamDeck-sqlite2.INI", "x");  // its INI would be overwritten
  // A taken companion INI also counts as taken, so number 2 is skipped for 3.
  EXPECT_EQ(JetConvertedPath(jet), d.File("ParamDeck-sqlite3.mdb"));
  // A path without an extension gets .mdb, and an upper-case extension stays as it was.
  EXPECT_EQ(JetConvertedPath(d.File("Tabla")), d.File("Tabla-sqlite.mdb"));
  EXPECT_EQ(JetConvertedPath(d.File("regi.MDB")), d.File("regi-sqlite.MDB"));

  // Only the extension is replaced by .INI; the dot in the folder name "a.b" is not treated as
  // one.
  EXPECT_EQ(CompanionIniPath("/a/ParamDeck.mdb"), "/a/ParamDeck.INI");
  EXPECT_EQ(CompanionIniPath("/a.b/Tabla"), "/a.b/Tabla.INI");
}

}  // namespace
