/*
 * Tests IniFile against files written byte for byte, so each test fixes how sections and keys are
 * parsed and what text a write leaves on disk. Reads see changes made by other instances or by
 * hand. A write rewrites the whole file with CRLF line ends and keeps untouched lines. It either
 * succeeds fully or leaves both the old file and the in-memory copy unchanged, with ErrorText
 * naming the file. Section and key names compare case-insensitively, code-page letters included.
 * BeginUpdate and EndUpdate nest and delay the write to the outermost EndUpdate.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Cp1250.h"
#include "platform/IniTestSupport.h"
#include "support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;

// Sorted entry names of a folder, used to check that no temporary file was left behind.
std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class IniFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Each test gets its own empty folder, and the file does not exist until a test writes it.
  fs::path file = dir / "test.ini";
};

TEST_F(IniFileTest, WritesKeepEveryUntouchedLineAndUseCrLf) {
  WriteBytes(file,
             "; created by hand\n"
             "orphan=before any section\n"
             "\n"
             "[First]\n"
             "  Alpha = one  \n"
             "# not ours, kept\n"
             "Beta=two\r\n"
             "garbage line without equals\n"
             "\n"
             "\n"
             "[Second]\n"
             "Gamma=3");
  IniFile ini(file);
  // The key is matched in another case and keeps its spelling and leading spaces up to '='. Only
  // the text after '=' is replaced, so "  Alpha = one  " becomes "  Alpha =uno".
  EXPECT_TRUE(ini.WriteString("FIRST", "alpha", "uno"));  // existing key: spelling and spacing kept
  // A new key goes after the section's last non-blank line, before the two blank lines that end
  // the section.
  EXPECT_TRUE(ini.WriteString("first", "Delta", "4"));    // new key: before the blank lines
  // A new section is added at the end, after one blank line.
  EXPECT_TRUE(ini.WriteString("Third", "Eps", "5"));      // new section at the end
  // Writing the value a key already has is still a success.
  EXPECT_TRUE(ini.WriteString("Second", "Gamma", "3"));   // unchanged value
  // Comments and the garbage line are kept, and every line ends in CRLF, including the last one,
  // which had no line end.
  EXPECT_EQ(ReadBytes(file),
            "; created by hand\r\n"
            "orphan=before any section\r\n"
            "\r\n"
            "[First]\r\n"
            "  Alpha =uno\r\n"
            "# not ours, kept\r\n"
            "Beta=two\r\n"
            "garbage line without equals\r\n"
            "Delta=4\r\n"
            "\r\n"
            "\r\n"
            "[Second]\r\n"
            "Gamma=3\r\n"
            "\r\n"
            "[Third]\r\n"
            "Eps=5\r\n");
  EXPECT_EQ(ini.ReadString("", "orphan", "none"), "none");  // lines before a header belong to no section
}

TEST_F(IniFileTest, InterleavedWritesToTwoSectionsBuildTidyBlocks) {
  IniFile ini(file);
  const std::string values = Hu("ÉRTÉKEK"), texts = Hu("PARAMÉTEREK");
  // Alternating writes to two sections still keep each section's keys together, with one blank
  // line between the blocks.
  ini.WriteString(values, "0000", "5");
  ini.WriteString(texts, "0000", Hu("Cím"));
  ini.WriteString(values, "0015", "001 020 255 ");
  ini.WriteString(texts, "0015", Hu("Határok"));
  EXPECT_EQ(ReadBytes(file), Hu("[ÉRTÉKEK]\r\n0000=5\r\n0015=001 020 255 \r\n\r\n"
                                "[PARAMÉTEREK]\r\n0000=Cím\r\n0015=Határok\r\n"));
}

TEST_F(IniFileTest, ReadingRules) {
  WriteBytes(file, Hu("[ Main ]\r\n"
                      "plain=value\r\n"
                      "spaced =   padded value   \r\n"
                      "dq=\"  quoted  \"\r\n"
                      "sq='single'\r\n"
                      "half=\"open\r\n"
                      "mixed=\"a'\r\n"
                      "eq=a=b=c\r\n"
                      "empty=\r\n"
                      "dup=first\r\n"
                      "DUP=second\r\n"
                      ";comment=not a key\r\n"
                      "[Értékek]\r\n"
                      "Őr=ű\n"
                      "[main]\n"
                      "later=in a duplicate section\n"));
  IniFile ini(file);
  struct Case {
    std::string section, key, expected;
  };
  // Names are trimmed and matched in any case. Values are trimmed unless a matching pair of quotes
  // surrounds them; the quotes are then removed and the spaces inside kept. An unmatched quote
  // stays. The first '=' splits the line, so a=b=c is the value. The first of two same-named keys
  // wins, and a line starting with ';' is no key.
  const Case cases[] = {
      {"Main", "plain", "value"},
      {"MAIN", "PLAIN", "value"},
      {" main ", " plain ", "value"},
      {"main", "spaced", "padded value"},
      {"main", "dq", "  quoted  "},
      {"main", "sq", "single"},
      {"main", "half", "\"open"},
      {"main", "mixed", "\"a'"},
      {"main", "eq", "a=b=c"},
      {"main", "empty", ""},
      {"main", "dup", "first"},
      {"main", ";comment", "<def>"},
      {"main", "later", "<def>"},  // only the first section of a name counts
      {"main", "missing", "<def>"},
      {"nosuch", "plain", "<def>"},
      {Hu("ÉRTÉKEK"), Hu("őR"), Hu("ű")},
      {Hu("értékek"), Hu("ŐR"), Hu("ű")},
  };
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.expected) << c.section << "/" << c.key;
  // An empty value still counts as a present key.
  EXPECT_TRUE(ini.KeyExists("MAIN", "Empty"));
  EXPECT_FALSE(ini.KeyExists("main", ";comment"));
  EXPECT_TRUE(ini.SectionExists(Hu("ÉrtékeK")));
  // Case folding works on the code-page bytes the file holds; the same word in UTF-8 is other
  // bytes and does not match.
  EXPECT_FALSE(ini.SectionExists("Értékek"));  // UTF-8 bytes are a different name
  // Each section name appears once, in file order and with its spelling as first met, without its
  // padding.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", Hu("Értékek")}));
  // Only the keys of the first Main section are listed, in file order; the second spelling of dup
  // is left out as a duplicate.
  EXPECT_EQ(ini.ReadSectionKeys("main"),
            (std::vector<std::string>{"plain", "spaced", "dq", "sq", "half", "mixed", "eq", "empty", "dup"}));
  EXPECT_EQ(ini.ReadSectionValues(Hu("ÉRTÉKEK")),
            (std::vector<std::pair<std::string, std::string>>{{Hu("Őr"), Hu("ű")}}));
}

// An editor that saves in UTF-8 may put a byte-order mark first: the first line is still
// the header it is, and a rewrite leaves the mark where it was.
TEST_F(IniFileTest, AByteOrderMarkBeforeTheFirstHeaderIsNotPartOfIt) {
  WriteBytes(file, "\xEF\xBB\xBF[Main]\r\nkey=1\r\n");
  IniFile ini(file);
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Main"});
  EXPECT_EQ(ini.ReadString("Main", "key", ""), "1");
  ASSERT_TRUE(ini.WriteString("Main", "other", "2"));
  // The mark stays before the header, the new key follows the last one, and the line ends become
  // CRLF.
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF[Main]\r\nkey=1\r\nother=2\r\n");
}

TEST_F(IniFileTest, IntegersAndBooleans) {
  WriteBytes(file, "[n]\nplain=12\nplus=+7\nminus=-3\nblanks=  5 \nword=abc\nempty=\nfrac=1.5\n"
                   "huge=99999999999\nhex=0x10\nsigns=+-1\nmax=2147483647\nmin=-2147483648\n"
                   "one=1\ntwo=2\nnegative=-1\ntext=true\n");
  IniFile ini(file);
  // A decimal number with at most one sign and surrounding blanks is read. Anything else, and
  // anything outside the 32-bit int range such as 99999999999, gives the default 99. The two ends
  // of the range themselves are read.
  const std::pair<const char*, int> ints[] = {
      {"plain", 12}, {"plus", 7}, {"minus", -3}, {"blanks", 5},  {"word", 99},       {"empty", 99},      {"frac", 99},
      {"huge", 99},  {"hex", 99}, {"signs", 99}, {"missing", 99}, {"max", 2147483647}, {"min", INT32_MIN},
  };
  for (const auto& [key, expected] : ints) EXPECT_EQ(ini.ReadInteger("n", key, 99), expected) << key;
  // Only 1 reads as true, and the other integers shown read as false whatever the default; text
  // and a missing key give the default.
  const std::tuple<const char*, bool, bool> bools[] = {
      {"one", false, true},   {"two", true, false},  {"negative", true, false},
      {"text", true, true},   {"text", false, false}, {"missing", true, true},
  };
  for (const auto& [key, def, expected] : bools) EXPECT_EQ(ini.ReadBool("n", key, def), expected) << key << def;
  ini.WriteBool("n", "flag", true);
  ini.WriteInteger("n", "count", -42);
  // WriteBool stores true as 1, and integers are written in decimal with their sign.
  EXPECT_EQ(ini.ReadString("n", "flag", ""), "1");
  EXPECT_EQ(ini.ReadString("n", "count", ""), "-42");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
  WriteBytes(file, "[keep]\na=1\n[Gone]\nb=2\n\n[keep2]\nA=3\n[GONE]\nc=4\n");
  IniFile ini(file);
  // Matches both [Gone] and [GONE], and removes their keys and the blank line that followed the
  // first.
  EXPECT_TRUE(ini.EraseSection("gone"));  // every section of the name
  EXPECT_FALSE(ini.SectionExists("Gone"));
  EXPECT_EQ(ReadBytes(file), "[keep]\r\na=1\r\n[keep2]\r\nA=3\r\n");
  // Erasing a section that is not there succeeds.
  EXPECT_TRUE(ini.EraseSection("never there"));
  WriteBytes(file, "[s]\nx=1\n; note\nX=2\ny=3\n");
  // Deletes both x and X, and leaves the comment and the other key.
  EXPECT_TRUE(ini.DeleteKey("S", "x"));
  EXPECT_FALSE(ini.KeyExists("s", "x"));
  EXPECT_EQ(ReadBytes(file), "[s]\r\n; note\r\ny=3\r\n");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
  IniFile ini(file);
  EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
  EXPECT_FALSE(ini.SectionExists("a"));
  EXPECT_TRUE(ini.ReadSections().empty());
  // Erasing from a missing file succeeds without creating the file; only a real write creates it.
  EXPECT_TRUE(ini.EraseSection("a"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(ini.WriteString("a", "b", "c"));
  EXPECT_EQ(ReadBytes(file), "[a]\r\nb=c\r\n");
}

TEST_F(IniFileTest, UnstorableNamesAndValuesAreRefusedAndChangeNothing) {
  WriteBytes(file, "[s]\nk=v\n");
  IniFile ini(file);
  // Refused: a CR or LF anywhere, ']' in a section name, an empty or blank key, '=' in a key, and
  // a key starting with '[' or ';'.
  const std::tuple<std::string, std::string, std::string> refused[] = {
      {"s", "k", "two\r\nlines"}, {"s", "k", "cr\r"},   {"s", "k", "lf\n"},  {"s\n", "k", "v"}, {"a]b", "k", "v"},
      {"s", "", "v"},             {"s", "  ", "v"},     {"s", "a=b", "v"},   {"s", "[k", "v"},  {"s", ";k", "v"},
  };
  for (const auto& [section, key, value] : refused) {
    EXPECT_FALSE(ini.WriteString(section, key, value)) << section << "/" << key;
    EXPECT_FALSE(ini.ErrorText().empty());
  }
  // No refused write touched the file, not even to rewrite its line ends.
  EXPECT_EQ(ReadBytes(file), "[s]\nk=v\n");
  // A NUL byte is just another byte of the line.
  EXPECT_TRUE(ini.WriteString("s", "k", std::string("a\0b", 3)));
  EXPECT_EQ(ini.ReadString("s", "k", ""), std::string("a\0b", 3));
}

TEST_F(IniFileTest, WriteFailuresAreReportedAndLoseNothing) {
  // The folder does not exist, so the write fails and the error names the file.
  IniFile nowhere(dir / "no such folder" / "x.ini");
  EXPECT_FALSE(nowhere.WriteString("a", "b", "c"));
  EXPECT_NE(nowhere.ErrorText().find("x.ini"), std::string::npos);
  EXPECT_EQ(nowhere.ReadString("a", "b", "def"), "def");  // nothing pretends to be stored

  const fs::path folder = dir / "folder.ini";
  fs::create_directory(folder);
  WriteBytes(folder / "inside", "kept");
  // A folder stands where the file should be, and the write fails without touching the folder or
  // its content.
  IniFile onFolder(folder);
  EXPECT_FALSE(onFolder.WriteString("a", "b", "c"));
  EXPECT_EQ(ReadBytes(folder / "inside"), "kept");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(EntriesOf(dir.Path()), std::vector<std::string>{"folder.ini"});  // no temporary file stays behind
}

// The failures the super-user meets too: nothing is half written, and the old file stays.
TEST_F(IniFileTest, FailedReplacementsKeepTheOldFileEvenForTheSuperUser) {
  const std::string old = "[a]\nb=old\n";
  WriteBytes(file, old);
  IniFile ini(file);
  {
    // The disk fills up while the new text is written.
    const FileSizeLimit full(4);
    EXPECT_FALSE(ini.WriteString("a", "b", "a value longer than the room left"));
  }
  EXPECT_NE(ini.ErrorText().find("test.ini"), std::string::npos) << ini.ErrorText();
  // The old file is still the folder's only entry, so no new file was left behind.
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(ini.ReadString("a", "b", ""), "old");  // the memory copy does not pretend
  EXPECT_EQ(EntriesOf(dir.Path()), std::vector<std::string>{"test.ini"});
  // Once the limit is gone, the same object writes normally.
  EXPECT_TRUE(ini.WriteString("a", "b", "new")) << ini.ErrorText();
  EXPECT_EQ(ReadBytes(file), "[a]\r\nb=new\r\n");

  // A file where a folder should be: nothing can be created below it.
  WriteBytes(dir / "plain", "kept");
  // A parent path that is a file makes the write fail and leaves that file unchanged.
  IniFile below(dir / "plain" / "x.ini");
  EXPECT_FALSE(below.WriteString("a", "b", "c"));
  EXPECT_NE(below.ErrorText().find("x.ini"), std::string::npos) << below.ErrorText();
  EXPECT_EQ(ReadBytes(dir / "plain"), "kept");
}

// Permissions do not bind the super-user, so this form runs for other users only; the test
// above shows the same promise for failures that bind everyone.
TEST_F(IniFileTest, ReadOnlyFilesAndFoldersAreLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  WriteBytes(file, "[a]\nb=old\n");
  // With owner read only, the write fails, and neither the file nor the value in memory changes.
  fs::permissions(file, fs::perms::owner_read);
  IniFile ini(file);
  EXPECT_FALSE(ini.WriteString("a", "b", "new"));
  EXPECT_EQ(ini.ReadString("a", "b", ""), "old");
  EXPECT_EQ(ReadBytes(file), "[a]\nb=old\n");

  // A writable file in a folder that takes no new files cannot be replaced safely, and
  // rewriting it in place could leave it half written: the write fails.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // The file is writable again, but its folder takes no new files.
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(ini.WriteString("a", "b", "new"));
  EXPECT_NE(ini.ErrorText().find("test.ini"), std::string::npos) << ini.ErrorText();
  // With the folder writable again, the next write succeeds.
  fs::permissions(dir.Path(), fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(file), "[a]\nb=old\n");
  EXPECT_EQ(ini.ReadString("a", "b", ""), "old");
  EXPECT_TRUE(ini.WriteString("a", "b", "new")) << ini.ErrorText();
  EXPECT_EQ(ReadBytes(file), "[a]\r\nb=new\r\n");

  // With no permissions at all, reads give the default, and a write is refused because the
  // existing text cannot be read.
  fs::permissions(file, fs::perms::none);
  IniFile unreadable(file);
  EXPECT_EQ(unreadable.ReadString("a", "b", "def"), "def");
  EXPECT_FALSE(unreadable.WriteString("a", "c", "d"));  // would otherwise replace what it cannot read
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(file), "[a]\r\nb=new\r\n");
}

TEST_F(IniFileTest, ChangesByOthersAreSeenAndKept) {
  // Two objects on one file: each sees what the other wrote, and a write by one keeps the other's
  // keys.
  IniFile a(file), b(file);
  EXPECT_EQ(a.ReadString("s", "k", "def"), "def");
  b.WriteString("s", "k", "from b");
  EXPECT_EQ(a.ReadString("s", "k", "def"), "from b");
  a.WriteString("s", "other", "from a");
  EXPECT_EQ(b.ReadString("s", "k", ""), "from b");
  EXPECT_EQ(b.ReadString("s", "other", ""), "from a");
  // A hand edit with a longer value is seen by the next read.
  WriteBytes(file, "[s]\nk=edited by hand, longer\n");
  EXPECT_EQ(a.ReadString("s", "k", ""), "edited by hand, longer");
}

TEST_F(IniFileTest, UpdateWritesTheFileOnceAtTheEnd) {
  IniFile ini(file);
  // Updates nest, so the file is written only when the second EndUpdate closes the outer one.
  ini.BeginUpdate();
  ini.BeginUpdate();
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(ini.WriteInteger("big", std::to_string(i), i * 2));
  // Values written during the update can be read at once.
  EXPECT_EQ(ini.ReadInteger("big", "499", -1), 998);
  EXPECT_TRUE(ini.EndUpdate());
  // After the inner EndUpdate the file still does not exist.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(ini.EndUpdate());
  // A fresh object reads all 500 keys from the file that the outer EndUpdate wrote.
  IniFile again(file);
  EXPECT_EQ(again.ReadSectionKeys("big").size(), 500u);
  EXPECT_EQ(again.ReadInteger("big", "250", -1), 500);
}

TEST_F(IniFileTest, WritingThroughALinkKeepsTheLink) {
  const fs::path target = dir / "real.ini";
  const fs::path link = dir / "link.ini";
  WriteBytes(target, "[a]\nb=1\n");
  fs::create_symlink(target, link);
  IniFile ini(link);
  // The write goes to the link's target, and the link itself stays a link.
  EXPECT_TRUE(ini.WriteString("a", "b", "2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[a]\r\nb=2\r\n");
}

}  // namespace
