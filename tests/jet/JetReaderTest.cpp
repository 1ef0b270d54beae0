// The Jet reader over libmdb on real Access 2000-2003 files (public test files of a Java
// library for Access files, tests/data/jet). Each test works on copies and checks at the
// end that the reader left every copy byte for byte as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

#include "params/JetReader.h"
#include "params/JetText.h"
#include "platform/Cp1250.h"
#include "support/TempDir.h"

namespace {

const std::filesystem::path kJetData = PD_SOURCE_DIR "/tests/data/jet";

struct TReadTable {
  bool ok = false;
  std::vector<TJetColumn> columns;
  std::vector<std::vector<TJetValue>> records;
  std::string error;
};

class JetReaderTest : public ::testing::Test {
 protected:
  // A copy of a test file; TearDown compares it with the original.
  std::string Copy(const std::string& name) {
    const std::string path = dir.File(name);
    WriteFileBytes(path, ReadFileBytes(kJetData / name));
    originals[path] = ReadFileBytes(kJetData / name);
    return path;
  }
  void TearDown() override {
    for (const auto& [path, bytes] : originals) EXPECT_EQ(ReadFileBytes(path), bytes) << path << " was changed";
  }

  TReadTable Read(const std::string& path, const std::string& table) {
    auto reader = MakeMdbJetReader();
    TReadTable r;
    if (!reader->Open(path)) {
      r.error = reader->LastError();
      return r;
    }
    r.ok = reader->ReadTable(table, r.columns, [&](const std::vector<TJetValue>& rec) { r.records.push_back(rec); });
    r.error = reader->LastError();
    return r;
  }

  // The record's field of the named column.
  static const TJetValue& Field(const TReadTable& t, size_t record, const std::string& column) {
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].Name == column) return t.records.at(record).at(i);
    throw std::runtime_error("no column " + column);
  }

  TempDir dir;
  std::map<std::string, std::string> originals;
};

TEST_F(JetReaderTest, ListsTheUserTablesOfEachFile) {
  const struct {
    const char* file;
    std::vector<std::string> tables;
  } cases[] = {
      {"adox_jet4.mdb", {}},
      {"testUnicodeCompV2003.mdb", {"Table"}},
      {"test2V2000.mdb", {"MSP_PROJECTS"}},
      {"fixedTextTestV2000.mdb", {"users"}},
  };
  for (const auto& c : cases) {
    const std::string path = Copy(c.file);
    EXPECT_EQ(JetFileKind(path), TJetFileKind::jfJet4) << c.file;
    auto reader = MakeMdbJetReader();
    ASSERT_TRUE(reader->Open(path)) << c.file << ": " << Cp1250ToUtf8(reader->LastError());
    EXPECT_EQ(reader->Tables(), c.tables) << c.file;
  }
}

TEST_F(JetReaderTest, UnicodeTextsCompressedOrNot) {
  const TReadTable t = Read(Copy("testUnicodeCompV2003.mdb"), "Table");
  ASSERT_TRUE(t.ok) << Cp1250ToUtf8(t.error);
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.columns[0].Type, TJetType::jtLongInteger);
  EXPECT_TRUE(t.columns[0].AutoNumber);
  EXPECT_EQ(t.columns[1].Type, TJetType::jtText);

  std::string everyLatin1;
  for (char32_t c = 1; c <= 0xFF; ++c) everyLatin1 += c < 0x80 ? std::string(1, static_cast<char>(c))
                                                               : std::string{static_cast<char>(0xC0 | (c >> 6)),
                                                                             static_cast<char>(0x80 | (c & 0x3F))};
  const std::vector<std::string> expected = {
      "only ascii chars", "ääkkösiä", "Мир", "ϰαὶ τ\u1F79τ' ἐγὼ Κ\u1F7Bϰλωπα", "漢字仮名交じり文", "3L9\x1D" "52\x02_AB(¥\x05!!V",
      "ümlaut", everyLatin1};
  ASSERT_EQ(t.records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.records[i][0].Kind, TJetValue::TKind::Integer);
    EXPECT_EQ(t.records[i][0].Int, static_cast<int64_t>(i + 1));
    EXPECT_EQ(t.records[i][1].Kind, TJetValue::TKind::Text);
    EXPECT_EQ(t.records[i][1].Text, expected[i]) << "record " << i + 1;
    EXPECT_TRUE(t.records[i][1].Whole);
  }
}

TEST_F(JetReaderTest, IntegersBooleansMemosAndDates) {
  const TReadTable t = Read(Copy("test2V2000.mdb"), "msp_projects");  // names match in any case
  ASSERT_TRUE(t.ok) << Cp1250ToUtf8(t.error);
  ASSERT_EQ(t.records.size(), 1u);
  const struct {
    const char* column;
    TJetType type;
    TJetValue::TKind kind;
    int64_t number;
    const char* text;
  } cases[] = {
      {"PROJ_ID", TJetType::jtLongInteger, TJetValue::TKind::Integer, 1, ""},
      {"PROJ_OPT_MINUTES_PER_WEEK", TJetType::jtLongInteger, TJetValue::TKind::Integer, 2400, ""},
      {"PROJ_OPT_CURRENCY_DIGITS", TJetType::jtInteger, TJetValue::TKind::Integer, 2, ""},
      {"PROJ_OPT_CALC_ACT_COSTS", TJetType::jtBoolean, TJetValue::TKind::Boolean, 1, ""},
      {"PROJ_OPT_MULT_CRITICAL_PATHS", TJetType::jtBoolean, TJetValue::TKind::Boolean, 0, ""},
      {"PROJ_OPT_CURRENCY_SYMBOL", TJetType::jtText, TJetValue::TKind::Text, 0, "£"},
      {"PROJ_DATA_SOURCE", TJetType::jtText, TJetValue::TKind::Text, 0, "Z:\\temp\\Project1.mpd"},
      {"PROJ_PROP_TITLE", TJetType::jtMemo, TJetValue::TKind::Text, 0, "Project1"},
      {"PROJ_PROP_CATEGORY", TJetType::jtMemo, TJetValue::TKind::Null, 0, ""},
      {"PROJ_CREATION_DATE", TJetType::jtDateTime, TJetValue::TKind::Text, 0, "2006-02-03 22:11:00"},
      {"PROJ_OPT_DEF_OVT_RATE", TJetType::jtDouble, TJetValue::TKind::Text, 0, "0"},
  };
  for (const auto& c : cases) {
    const TJetValue& v = Field(t, 0, c.column);
    const auto col = std::find_if(t.columns.begin(), t.columns.end(), [&](auto& x) { return x.Name == c.column; });
    EXPECT_EQ(col->Type, c.type) << c.column;
    EXPECT_EQ(v.Kind, c.kind) << c.column;
    if (c.kind == TJetValue::TKind::Text) {
      EXPECT_EQ(v.Text, c.text) << c.column;
    } else if (c.kind != TJetValue::TKind::Null) {
      EXPECT_EQ(v.Int, c.number) << c.column;
    }
  }
  // A memo longer than a data row holds, kept on a page of its own.
  const TJetValue& author = Field(t, 0, "PROJ_PROP_AUTHOR");
  EXPECT_TRUE(author.Whole);
  EXPECT_EQ(author.Text.size(), 348u);
  EXPECT_EQ(author.Text.substr(0, 24), "Jon Iles this is a a vaw");
  EXPECT_EQ(author.Text.substr(author.Text.size() - 20), "lkfslkd jflksjadf as");
}

TEST_F(JetReaderTest, FixedLengthTextsAndFourDigitYears) {
  const TReadTable t = Read(Copy("fixedTextTestV2000.mdb"), "users");
  ASSERT_TRUE(t.ok) << Cp1250ToUtf8(t.error);
  ASSERT_EQ(t.records.size(), 2u);
  EXPECT_EQ(Field(t, 0, "c_user_login").Text, "CORE USER");
  EXPECT_EQ(Field(t, 0, "c_flag_").Text, "N");
  EXPECT_EQ(Field(t, 0, "d_stamp_").Text, "2009-11-05 23:41:28");
  EXPECT_EQ(Field(t, 1, "c_user_pwd").Text, "X03MO1qnZdYdgyfeuILPmQ==");
  EXPECT_EQ(Field(t, 1, "i_user_type").Int, 81928);
  EXPECT_EQ(Field(t, 1, "i_user_merch").Int, 120);
}

// A NUL character inside a text, as byte texts hold them ("\x00" is the lower limit of
// every byte parameter starting at zero). libmdb's own string of this value is "CO": it
// converts the value, then copies it into the bound buffer as a C string, so the bound
// length stops at the NUL and the rest of the value is not in the buffer at all. The reader
// takes the stored characters instead.
TEST_F(JetReaderTest, NulInsideATextComesThroughWhole) {
  std::string bytes = ReadFileBytes(kJetData / "fixedTextTestV2000.mdb");
  const std::string stored("C\0O\0R\0E\0 \0U\0S\0E\0R\0", 18);
  const size_t at = bytes.find(stored);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = '\0';  // "CO\0E USER"
  const std::string path = dir.File("nul.mdb");
  WriteFileBytes(path, bytes);
  originals[path] = bytes;

  const TReadTable t = Read(path, "users");
  ASSERT_TRUE(t.ok) << Cp1250ToUtf8(t.error);
  const TJetValue& login = Field(t, 0, "c_user_login");
  EXPECT_EQ(login.Text, std::string("CO\0E USER", 9));
  EXPECT_TRUE(login.Whole);
  EXPECT_EQ(Field(t, 0, "c_user_name").Text, "Core User");  // the fields after it are not disturbed
}

TEST_F(JetReaderTest, FilesItCannotReadAreNamed) {
  WriteFileBytes(dir / "text.mdb", "just text, long enough to have a header of twenty bytes\n");
  std::string jet3(4096, '\0');
  jet3.replace(0, 19, std::string("\x00\x01\x00\x00Standard Jet DB", 19));
  WriteFileBytes(dir / "old.mdb", jet3);
  const std::string truncated = ReadFileBytes(kJetData / "test2V2000.mdb").substr(0, 4096 * 3);
  WriteFileBytes(dir / "cut.mdb", truncated);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.File("missing.mdb"), "\" állomány nem létezik."},
      {dir.File("text.mdb"), "\" állomány nem Jet (Access) adatbázis."},
      {dir.File("old.mdb"), "\" Access 97 (Jet 3) formátumú adatbázis"},
      {dir.File("cut.mdb"), "táblajegyzéke nem olvasható"},
      {PD_SOURCE_DIR "/README.md", "nem Jet (Access) adatbázis"},
  };
  for (const auto& c : cases) {
    auto reader = MakeMdbJetReader();
    EXPECT_FALSE(reader->Open(c.path)) << c.path;
    const std::string error = Cp1250ToUtf8(reader->LastError());
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFileBytes(dir / "cut.mdb"), truncated);
}

TEST_F(JetReaderTest, AMissingTableIsNamed) {
  const TReadTable t = Read(Copy("adox_jet4.mdb"), "Parameterek");
  EXPECT_FALSE(t.ok);
  EXPECT_NE(Cp1250ToUtf8(t.error).find("nincs \"Parameterek\" tábla"), std::string::npos) << Cp1250ToUtf8(t.error);
}

// The stored form of a text: two bytes per character, or FF FE and one byte per character
// with a 00 byte switching the width.
TEST(JetText, StoredFormsDecode) {
  const struct {
    std::string stored;
    std::string utf8;
    bool whole;
  } cases[] = {
      {"", "", true},
      {std::string("A\0\x51\x01", 4), "Aő", true},
      {std::string("\0\0A\0", 4), std::string("\0A", 2), true},
      {"\xFF\xFE" "abc", "abc", true},
      {std::string("\xFF\xFE" "ab\0\x51\x01\0c", 9), "abőc", true},
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80", true},    // a surrogate pair
      {std::string("\x3D\xD8" "A\0", 4), "\xEF\xBF\xBD" "A", false},     // an unpaired surrogate
      {std::string("A\0B", 3), "A", false},                               // an odd byte
      {std::string("\xFF\xFE" "a\0\x51", 5), "a", false},                 // half a wide character
  };
  for (const auto& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(JetTextToUtf8(c.stored, whole), c.utf8);
    EXPECT_EQ(whole, c.whole);
  }
}

}  // namespace
