// The Jet reader the programs use: libmdb in a helper process under limits. Damaged copies
// of the real Access files (one byte changed, as files arrive by mail) and stand-in helpers
// that misbehave on purpose must all end in an answer, never in the caller's crash, and
// leave every input file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "params/JetChildReader.h"
#include "params/JetReader.h"
#include "params/JetWire.h"
#include "platform/Cp1250.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kJetData = PD_SOURCE_DIR "/tests/data/jet";
const std::string kHelper = PD_BINARY_DIR "/paramdeck-jetread";
const char* const kFixtures[] = {"adox_jet4.mdb", "testUnicodeCompV2003.mdb", "test2V2000.mdb",
                                 "fixedTextTestV2000.mdb"};

// Everything a reader hands out for a file: its tables, then each table's columns and records.
struct TWholeRead {
  bool opened = false;
  std::vector<std::string> tables;
  std::vector<bool> tableOk;
  std::vector<std::vector<TJetColumn>> columns;
  std::vector<std::vector<std::vector<TJetValue>>> records;
  std::string error;  // the last refusal (UTF-8)
};

TWholeRead ReadWhole(TJetReader& reader, const std::string& path) {
  TWholeRead r;
  r.opened = reader.Open(path);
  if (!r.opened) {
    r.error = Cp1250ToUtf8(reader.LastError());
    return r;
  }
  r.tables = reader.Tables();
  for (const auto& t : r.tables) {
    r.columns.emplace_back();
    r.records.emplace_back();
    r.tableOk.push_back(
        reader.ReadTable(t, r.columns.back(), [&](const std::vector<TJetValue>& rec) { r.records.back().push_back(rec); }));
    if (!r.tableOk.back()) r.error = Cp1250ToUtf8(reader.LastError());
  }
  return r;
}

bool SameValues(const std::vector<std::vector<TJetValue>>& a, const std::vector<std::vector<TJetValue>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t j = 0; j < a[i].size(); ++j)
      if (a[i][j].Kind != b[i][j].Kind || a[i][j].Int != b[i][j].Int || a[i][j].Text != b[i][j].Text ||
          a[i][j].Whole != b[i][j].Whole)
        return false;
  }
  return true;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class JetChildTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kHelper)) << kHelper << " is not built"; }
  void TearDown() override {
    for (const auto& [path, bytes] : inputs_) EXPECT_EQ(ReadFileBytes(path), bytes) << path << " was changed";
  }

  // A copy of a fixture with some bytes replaced; kept to be compared at the end.
  std::string Mutated(const std::string& fixture, const std::map<size_t, unsigned char>& changes,
                      const std::string& name = {}) {
    std::string bytes = ReadFileBytes(kJetData / fixture);
    for (const auto& [offset, value] : changes) bytes.at(offset) = static_cast<char>(value);
    const std::string path = dir_.File(name.empty() ? fixture : name);
    WriteFileBytes(path, bytes);
    inputs_[path] = bytes;
    return path;
  }

  // Limits small enough that a looping library gives up quickly.
  static TJetChildOptions TestOptions() {
    TJetChildOptions o;
    o.Helper = kHelper;
    o.CpuSeconds = 2;
    return o;
  }

  TempDir dir_;
  std::map<std::string, std::string> inputs_;
};

TEST_F(JetChildTest, ReadsEveryFixtureAsTheReaderInThisProcessDoes) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    const std::string path = Mutated(fixture, {});
    const auto inProcess = MakeMdbJetReader();
    const auto child = MakeJetChildReader(TestOptions());
    const TWholeRead expected = ReadWhole(*inProcess, path);
    const TWholeRead got = ReadWhole(*child, path);
    ASSERT_TRUE(got.opened) << got.error;
    EXPECT_EQ(got.tables, expected.tables);
    EXPECT_EQ(got.tableOk, expected.tableOk);
    ASSERT_EQ(got.columns.size(), expected.columns.size());
    for (size_t t = 0; t < got.columns.size(); ++t) {
      ASSERT_EQ(got.columns[t].size(), expected.columns[t].size());
      for (size_t c = 0; c < got.columns[t].size(); ++c) {
        EXPECT_EQ(got.columns[t][c].Name, expected.columns[t][c].Name);
        EXPECT_EQ(got.columns[t][c].Type, expected.columns[t][c].Type);
        EXPECT_EQ(got.columns[t][c].AutoNumber, expected.columns[t][c].AutoNumber);
      }
      EXPECT_TRUE(SameValues(got.records[t], expected.records[t]));
    }
  }
  // The reader's own refusals come through unchanged.
  const auto child = MakeJetChildReader(TestOptions());
  EXPECT_FALSE(child->Open(dir_.File("nincs.mdb")));
  EXPECT_TRUE(Has(Cp1250ToUtf8(child->LastError()), "nincs.mdb\" állomány nem létezik.")) << child->LastError();
  ASSERT_TRUE(child->Open(Mutated("test2V2000.mdb", {}, "again.mdb")));
  std::vector<TJetColumn> columns;
  EXPECT_FALSE(child->ReadTable("Parameterek", columns, [](const std::vector<TJetValue>&) {}));
  EXPECT_TRUE(Has(Cp1250ToUtf8(child->LastError()), "nincs \"Parameterek\" tábla.")) << child->LastError();
}

// The damaged files that took the program down: a crash in the catalogue reader, an endless
// loop of warnings, an allocation without end. Each now ends in one message.
TEST_F(JetChildTest, DamagedFilesThatBringTheLibraryDownEndInOneMessage) {
  const struct {
    const char* what;
    const char* fixture;
    std::map<size_t, unsigned char> changes;
  } cases[] = {
      {"crash", "adox_jet4.mdb", {{0x2037, 0x80}}},
      {"endless loop", "test2V2000.mdb", {{0x1F00E, 0x00}}},
      {"memory", "test2V2000.mdb", {{0x2100E, 0x01}, {0x2100F, 0x00}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Mutated(c.fixture, c.changes, std::string(c.what) + ".mdb");
    const auto reader = MakeJetChildReader(TestOptions());
    const TWholeRead r = ReadWhole(*reader, path);
    EXPECT_TRUE(!r.opened || std::find(r.tableOk.begin(), r.tableOk.end(), false) != r.tableOk.end());
    EXPECT_TRUE(Has(r.error, "\" állomány sérült vagy nem olvasható Access-adatbázisként: az olvasása")) << r.error;
    EXPECT_TRUE(Has(r.error, path)) << r.error;
  }
  // Nothing but the three inputs in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 3);
}

// A fixed, seeded set of one-byte changes over every fixture. Whatever the library makes of
// them, each read ends with an answer: the file's contents or a message.
TEST_F(JetChildTest, SeededOneByteMutationsOfEveryFixtureAllGetAnAnswer) {
  constexpr int kPerFixture = 60;
  std::mt19937 random(20261213);
  int refused = 0, damaged = 0;
  for (const char* fixture : kFixtures) {
    const size_t size = fs::file_size(kJetData / fixture);
    for (int i = 0; i < kPerFixture; ++i) {
      // Past the header page, which the reader checks itself before the library sees it.
      const size_t offset = std::uniform_int_distribution<size_t>(0x800, size - 1)(random);
      const auto value = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(random));
      const std::string name = std::string(fixture) + "." + std::to_string(i);
      SCOPED_TRACE(name + " @" + std::to_string(offset) + "=" + std::to_string(value));
      const std::string path = Mutated(fixture, {{offset, value}}, name);
      const auto reader = MakeJetChildReader(TestOptions());
      const TWholeRead r = ReadWhole(*reader, path);
      const bool failed = !r.opened || std::find(r.tableOk.begin(), r.tableOk.end(), false) != r.tableOk.end();
      if (failed) {
        EXPECT_FALSE(r.error.empty());
        ++refused;
        if (Has(r.error, "sérült vagy nem olvasható Access-adatbázisként")) ++damaged;
      }
      fs::remove(path);
      inputs_.erase(path);
    }
  }
  std::printf("mutations: %zu, refused: %d, of which the helper died or was stopped: %d\n",
              std::size(kFixtures) * kPerFixture, refused, damaged);
}

// Stand-in helpers that misbehave in the ways a library on a hostile file can: each is a
// small script, given the reader's usual arguments.
TEST_F(JetChildTest, AHelperThatMisbehavesEndsInAMessageAndKeepsNothing) {
  const std::string jet = Mutated("test2V2000.mdb", {});
  const struct {
    const char* what;
    std::string script;  // empty: no helper at all
    std::string message;
  } cases[] = {
      {"missing", "", "(" + dir_.File("missing") + ") nem indítható"},
      {"crash", "kill -SEGV $$", "az olvasása összeomlott (jelzés: 11)"},
      {"abort on memory", "kill -ABRT $$", "az olvasása összeomlott (jelzés: 6)"},
      {"processor limit", "kill -XCPU $$", "az olvasása túllépte az időkorlátot"},
      {"endless output", "exec yes", "az olvasása a megengedettnél több adatot adott"},
      {"silent hang", "exec sleep 30", "az olvasása nem fejeződött be időben"},
      {"hang after closing its output", "exec >&-; exec sleep 30", "az olvasása nem fejeződött be időben"},
      {"garbage", "printf 'R\\377\\377\\377\\177'", "az olvasása hibával ért véget"},
      {"broken off", "printf 'T\\005\\000\\000\\000Tab'", "az olvasása hibával ért véget"},
      {"no end", "printf 'T\\003\\000\\000\\000Tab'", "az olvasása hibával ért véget"},
      {"exit status", "printf 'D\\000\\000\\000\\000'; exit 4", "az olvasása hibával ért véget"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TJetChildOptions o = TestOptions();
    o.Helper = dir_.File(c.script.empty() ? "missing" : std::string("helper-") + std::to_string(&c - cases));
    o.OutputBytes = 1 << 20;
    o.WallClock = std::chrono::milliseconds(500);
    if (!c.script.empty()) {
      WriteFileBytes(o.Helper, "#!/bin/sh\n" + c.script + "\n");
      fs::permissions(o.Helper, fs::perms::owner_all);
    }
    const auto reader = MakeJetChildReader(o);
    EXPECT_FALSE(reader->Open(jet));
    EXPECT_TRUE(Has(Cp1250ToUtf8(reader->LastError()), c.message)) << Cp1250ToUtf8(reader->LastError());
    EXPECT_TRUE(reader->Tables().empty());
  }
}

// What the helper says is taken apart without trusting a length or a count in it.
TEST(JetWire, RoundTripsAndRefusesWhatDoesNotParse) {
  TJetValue text;
  text.Kind = TJetValue::TKind::Text;
  text.Text = std::string("a\0b", 3);
  text.Whole = false;
  TJetValue number;
  number.Kind = TJetValue::TKind::Integer;
  number.Int = -5;
  const std::string good = JetWireColumn({"Név", TJetType::jtText, false}) +
                           JetWireColumn({"ID", TJetType::jtLongInteger, true}) + JetWireRecord({text, number}) +
                           JetWireDone();
  const TJetWireStream s = ParseJetWire(good);
  ASSERT_FALSE(s.Malformed);
  EXPECT_TRUE(s.Done);
  ASSERT_EQ(s.Columns.size(), 2u);
  EXPECT_EQ(s.Columns[0].Name, "Név");
  EXPECT_TRUE(s.Columns[1].AutoNumber);
  ASSERT_EQ(s.Records.size(), 1u);
  EXPECT_EQ(s.Records[0][0].Text, std::string("a\0b", 3));
  EXPECT_FALSE(s.Records[0][0].Whole);
  EXPECT_EQ(s.Records[0][1].Int, -5);

  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"cut short", good.substr(0, good.size() - 3)},
      {"after the end", good + JetWireTable("x")},
      {"record before columns", JetWireRecord({number}) + JetWireDone()},
      {"record of another width", JetWireColumn({"ID", TJetType::jtLongInteger, false}) +
                                      JetWireRecord({number, number}) + JetWireDone()},
      {"a huge count", std::string("R\x04\0\0\0\xff\xff\xff\x7f", 9)},
      {"unknown type", std::string("C\x03\0\0\0\x63\0x", 8)},
      {"unknown tag", std::string("Z\0\0\0\0", 5)},
  };
  for (const auto& b : bad) EXPECT_TRUE(ParseJetWire(b.bytes).Malformed) << b.what;
}

}  // namespace
