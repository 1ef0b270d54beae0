// Parameter value files: the saved form of every type, the load rules, and what happens
// to files that are not value files or cannot be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FilesTestUtil.h"
#include "files/ValueFile.h"
#include "params/ByteText.h"
#include "platform/IniFile.h"

namespace {

using namespace filestest;

// Six rows packed from address 0 to 19, one for each saved type, each with its address, size,
// type, description and current value. For example, the word at address 1 holds F4 01, which is
// 500 read low byte first.
const std::vector<TTestRow> kExampleRows = {
    {0, 1, "byte", Hu("Cím"), Bytes({5})},
    {1, 2, "word", Hu("Idő"), Bytes({0xF4, 0x01})},
    {3, 4, "longword", Hu("Számláló"), Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
    {7, 8, "string", Hu("Név"), Bytes({'A', 'B', 'C', 0, 0, 0, 0, 0})},
    {15, 3, Hu("tömb"), Hu("Határok"), Bytes({1, 20, 255})},
    {18, 2, Hu("bitmező"), Hu("Kimenetek"), Bytes({0x05, 0x80})},
};

// These are the exact bytes the six rows must save to: a values section keyed by four-digit
// addresses, a blank line, then the descriptions section. The longword FF FF FF FF is written
// signed as -1, and the array as three-digit numbers each followed by a blank. The bitfield is
// written bit by bit from bit 0 of its first byte, so 0x05 gives 10100000 and 0x80 gives 00000001.
const std::string kExampleFile = FileText(
    "[ÉRTÉKEK]\n0000=5\n0001=500\n0003=-1\n0007=ABC\n0015=001 020 255 \n0018=1010000000000001\n\n"
    "[PARAMÉTEREK]\n0000=Cím\n0001=Idő\n0003=Számláló\n0007=Név\n0015=Határok\n0018=Kimenetek\n");

class ValueFileTest : public FilesTest {
 protected:
  // Joins the name onto dir, the directory every test here writes its files in.
  std::string File(const std::string& name) { return dir.File(name); }
  // Loads into the grid, the model's image and the shared message list in one call. The options
  // default to empty; only the address-box test fills them in.
  TValueLoadResult Load(const std::string& path, const TValueLoadOptions& options = {}) {
    return LoadValueFile(grid(), path, model.Image, messages, options);
  }
};

TEST_F(ValueFileTest, SavesTheExampleByteForByteAndLoadsItBack) {
  Rows(kExampleRows);
  const std::string path = File("ertekek.INI");
  // On failure the first error is printed, converted from code page 1250 so it reads correctly in
  // the test output.
  ASSERT_TRUE(SaveValueFile(grid(), path, messages)) << Cp1250ToUtf8(messages.errors.at(0));
  EXPECT_EQ(ReadFileBytes(path), kExampleFile);

  // Loading into a table of zero values gives every value back, in the image too.
  std::vector<TTestRow> zeroed = kExampleRows;
  // Clearing every current value means any value seen after the load must have come from the file.
  for (auto& r : zeroed) r.aktualis.clear();
  Rows(zeroed);
  // A cell away from the top left is selected, so the checks below show that the load moves the
  // selection to row 0, column 0.
  grid().SelectCell(colLeiras, 3);
  EXPECT_EQ(Load(path), TValueLoadResult::Loaded);
  for (size_t r = 0; r < kExampleRows.size(); ++r)
    EXPECT_EQ(grid().Cell(colAktualis_ertek, static_cast<int>(r)), kExampleRows[r].aktualis) << r;
  // The row-change rule formatted the loaded values.
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 1), "500");
  // Twenty bytes from address 0 cover all six rows back to back (1+2+4+8+3+2). The word 500 lands
  // as F4 01, and the string ABC is followed by five NULs up to its size of 8.
  EXPECT_EQ(model.Image.Read(0, 20), Bytes({5, 0xF4, 1, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B', 'C', 0, 0, 0, 0, 0, 1, 20,
                                            255, 0x05, 0x80}));
  EXPECT_EQ(grid().SelectedRow(), 0);
  EXPECT_EQ(grid().SelectedColumn(), 0);
  // A clean load adds neither errors nor info messages.
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_TRUE(messages.info.empty());
}

TEST_F(ValueFileTest, ValueFormsOfEachTypeBothWays) {
  struct Case {
    std::string tipus;
    int meret;
    std::string value;     // the current value saved
    std::string saved;     // its text in the file
  };
  // A longword with only its top bit set saves signed as -2147483648, while a word of FF FF saves
  // as 65535, not -1. The first string ends at its NUL, so the Z after it is not saved, and its
  // '=' is written as is. The 33-byte bitfield gives 264 digits; its only set bit is bit 7 of the
  // last byte, so 263 zeros come before the 1.
  const std::vector<Case> cases = {
      {"longword", 4, Bytes({0, 0, 0, 0x80}), "-2147483648"},
      {"longword", 4, Bytes({0xFF, 0xFF, 0xFF, 0x7F}), "2147483647"},
      {"word", 2, Bytes({0xFF, 0xFF}), "65535"},
      {"byte", 1, Bytes({0xFF}), "255"},
      {"string", 6, Hu("ő=x") + Bytes({0, 'Z', 0}), Hu("ő=x")},
      // Blanks around a text, or quotes wrapping it, would be taken off by the reader: such a
      // text is written in quotes and comes back whole.
      {"string", 6, Bytes({' ', 'a', 'b', ' ', 0, 0}), "\" ab \""},
      {"string", 5, "\"ab\"" + Bytes({0}), "\"\"ab\"\""},
      {"string", 4, "'x'" + Bytes({0}), "\"'x'\""},
      {"string", 4, "a\"b" + Bytes({0}), "a\"b"},
      {Hu("tömb"), 3, Bytes({7}), "007 000 000 "},
      {Hu("bitmező"), 1, Bytes({0x80}), "00000001"},
      // Beyond the 255 characters of the display column: every bit is kept.
      {Hu("bitmező"), 33, std::string(32, '\0') + Bytes({0x80}), std::string(263, '0') + "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp1250ToUtf8(c.tipus) + " " + Cp1250ToUtf8(c.saved));
    Rows({{20, c.meret, c.tipus, "p", c.value}});
    const std::string path = File("forms.INI");
    // Removing the file makes each case save into a new file, since saving keeps the keys a file
    // already holds.
    std::filesystem::remove(path);
    ASSERT_TRUE(SaveValueFile(grid(), path, messages));
    // The key is the address in four digits (20 as 0020), and the value must sit between two
    // CRLFs, so a value that only starts with the expected text does not match.
    EXPECT_NE(ReadFileBytes(path).find("\r\n0020=" + c.saved + "\r\n"), std::string::npos);

    // The same row with an empty value, so the loaded cell can only come from the file.
    Rows({{20, c.meret, c.tipus, "p", ""}});
    EXPECT_EQ(Load(path), TValueLoadResult::Loaded);
    // A saved string ends at its first NUL, so only that part comes back, padded with NULs to the
    // row's size. For example, ő=x, NUL, Z, NUL returns as ő=x padded to six bytes.
    const std::string expected = c.tipus == "string" ? c.value.substr(0, c.value.find('\0')) : c.value;
    EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), PadRight(expected, c.meret, '\0'));
  }
}

TEST_F(ValueFileTest, LoadRulesForWhatTheFileHolds) {
  struct Case {
    std::string tipus;
    int meret;
    const char* fileValue;  // nullptr: no key for the row
    std::string loaded;
  };
  // Numbers too large are cut to the row's size, keeping the low bytes. 70000 is 0x11170, so a
  // word gets 70 11; 300 in a byte gives 300 - 256 = 44. A bitfield reads digits from bit 0
  // upward: 11 sets bits 0 and 1 (0x03), 1x sets only bit 0, and missing digits leave zeros. An
  // array fills from its first byte: short lists end in zeros, abc gives 0, and 999 keeps its low
  // byte. A string longer than its size stays whole in the grid.
  const std::vector<Case> cases = {
      {"word", 2, "70000", Bytes({0x70, 0x11})},
      {"word", 2, "-1", Bytes({0xFF, 0xFF})},
      {"longword", 4, "4294967295", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"byte", 1, "300", Bytes({44})},
      {Hu("bitmező"), 1, "11", Bytes({0x03})},
      {Hu("bitmező"), 1, "00000001", Bytes({0x80})},
      {Hu("bitmező"), 2, "1x", Bytes({0x01, 0})},
      {Hu("tömb"), 3, "001 2", Bytes({1, 2, 0})},
      {Hu("tömb"), 2, "abc 999", Bytes({0, 999 & 0xFF})},
      {"string", 4, "ABCDEFG", "ABCDEFG"},
      {"string", 4, "AB", Bytes({'A', 'B', 0, 0})},
      // Unreadable, empty and missing values count as 0 or the empty text.
      {"word", 2, "12abc", Bytes({0, 0})},
      {"longword", 4, "", Bytes({0, 0, 0, 0})},
      {"byte", 1, nullptr, Bytes({0})},
      {"string", 3, nullptr, Bytes({0, 0, 0})},
      {Hu("tömb"), 2, nullptr, Bytes({0, 0})},
      // A type the file has no form for keeps its value.
      {"egyeb", 2, "1", "keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp1250ToUtf8(c.tipus) + " " + (c.fileValue ? c.fileValue : "<missing>"));
    // Address 9 matches no row. It keeps the values section non-empty in the cases where the row's
    // own key is left out.
    std::string text = Hu("[ÉRTÉKEK]\r\n0009=99\r\n");
    // An empty fileValue still writes 0004= with nothing after it, so an empty value and a missing
    // key are tested apart.
    if (c.fileValue) text += "0004=" + std::string(c.fileValue) + "\r\n";
    const std::string path = File("rules.INI");
    WriteFileBytes(path, text);
    // Every row starts as keep, so a cell that still reads keep shows the load left that row
    // alone, as expected for the type egyeb.
    Rows({{4, c.meret, c.tipus, "p", "keep"}});
    EXPECT_EQ(Load(path), TValueLoadResult::Loaded);
    EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), c.loaded);
  }
  // A string longer than its size stays whole in the grid; only its size reaches the image.
  WriteFileBytes(File("long.INI"), Hu("[ÉRTÉKEK]\r\n0004=ABCDEFG\r\n"));
  Rows({{4, 4, "string", "p", ""}});
  EXPECT_EQ(Load(File("long.INI")), TValueLoadResult::Loaded);
  // Reading five bytes from address 4 shows the fifth, at 8, still 0: only the four bytes ABCD
  // reach the image, while the grid keeps ABCDEFG.
  EXPECT_EQ(model.Image.Read(4, 5), Bytes({'A', 'B', 'C', 'D', 0}));
}

TEST_F(ValueFileTest, DeviceAddressBoxGivesTheByteAtAddressZero) {
  const std::string path = File("cim.INI");
  // The file gives 7 for address 0 and 8 for address 1; only address 0 is subject to the box.
  WriteFileBytes(path, Hu("[ÉRTÉKEK]\r\n0000=7\r\n0001=8\r\n"));
  struct Case {
    bool notEditable;
    std::string box;
    int address0;
  };
  // With notEditable set, the box text replaces the file's value at address 0. 12 gives 12, 300 is
  // cut to 44 like any byte, and text that is not wholly a number (abc, 12abc) gives 1. With
  // notEditable unset, the file's 7 is loaded. Address 1 gets 8 in every case.
  for (const Case& c : std::vector<Case>{
           {true, "12", 12}, {true, "abc", 1}, {true, "12abc", 1}, {true, "300", 44}, {false, "12", 7}}) {
    SCOPED_TRACE(c.box);
    Rows({{0, 1, "byte", "a", ""}, {1, 1, "byte", "b", ""}});
    EXPECT_EQ(Load(path, {c.notEditable, c.box}), TValueLoadResult::Loaded);
    EXPECT_EQ(Column(colAktualis_ertek), (std::vector<std::string>{Bytes({c.address0}), Bytes({8})}));
  }
}

TEST_F(ValueFileTest, SavingKeepsTheFilesOtherKeysAndOverwritesItsOwn) {
  const std::string path = File("meglevo.INI");
  // An existing file with a comment line, a key 0500 that matches no row, and a section of another
  // name.
  WriteFileBytes(path, Hu("; kézzel írt\r\n[ÉRTÉKEK]\r\n0000=99\r\n0500=1\r\n\r\n[Egyéb]\r\nkulcs=érték\r\n"));
  Rows({{0, 1, "byte", "a", Bytes({5})}});
  ASSERT_TRUE(SaveValueFile(grid(), path, messages));
  // Only 0000 changes, from 99 to 5. The comment, the 0500 key and the other section stay where
  // they were, and the descriptions section, absent before, is added at the end after a blank
  // line.
  EXPECT_EQ(ReadFileBytes(path),
            Hu("; kézzel írt\r\n[ÉRTÉKEK]\r\n0000=5\r\n0500=1\r\n\r\n[Egyéb]\r\nkulcs=érték\r\n\r\n[PARAMÉTEREK]\r\n0000=a\r\n"));
}

// Saved again by an editor, with or without the byte-order mark some editors put first.
TEST_F(ValueFileTest, ReadsAFileSavedAgainAsUtf8) {
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(mark.size());
    const std::string path = File("utf8.INI");
    // The example converted from code page 1250 to UTF-8, with nothing or a UTF-8 byte-order mark
    // placed before it.
    std::string utf8 = mark + Cp1250ToUtf8(kExampleFile);
    // The eight bytes 0007=ABC are replaced by a value with letters outside ASCII. The check below
    // then shows those UTF-8 letters come back as their code page 1250 bytes.
    utf8.replace(utf8.find("0007=ABC"), 8, "0007=ŐŰ");
    WriteFileBytes(path, utf8);
    std::vector<TTestRow> zeroed = kExampleRows;
    for (auto& r : zeroed) r.aktualis.clear();
    Rows(zeroed);
    EXPECT_EQ(Load(path), TValueLoadResult::Loaded);
    EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Bytes({5}));
    EXPECT_EQ(grid().Cell(colAktualis_ertek, 2), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    // The string row is 8 bytes, so the two letters come back padded with NULs to eight bytes.
    EXPECT_EQ(grid().Cell(colAktualis_ertek, 3), PadRight(Hu("ŐŰ"), 8, '\0'));
    EXPECT_TRUE(messages.errors.empty());
  }
}

TEST_F(ValueFileTest, RefusesFilesThatAreNotValueFilesAndChangesNothing) {
  std::string binary;
  // 4096 bytes cycling through every byte value, with no section header anywhere.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  // An empty file, a binary file, and a file whose values section name lacks the accent; none has
  // the section the error message names.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ures.INI", ""},
      {"binaris.bin", binary},
      {"mas.INI", Hu("[PARAMÉTEREK]\r\n0000=Cím\r\n[ERTEKEK]\r\n0000=1\r\n")},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteFileBytes(File(name), bytes);
    Rows(kExampleRows);
    // Byte 0 is set to 42 as a marker: if a refused file still wrote to the image, it would no
    // longer hold 42.
    model.Image.Clear();
    model.Image.Bytes[0] = 42;
    // Cleared each time so that each file must add exactly one error of its own.
    messages.errors.clear();
    EXPECT_EQ(Load(File(name)), TValueLoadResult::FileRefused);
    EXPECT_EQ(Column(colAktualis_ertek)[1], kExampleRows[1].aktualis);
    EXPECT_EQ(model.Image.Bytes[0], 42);
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find(Hu("nincs [ÉRTÉKEK] szakasz")), std::string::npos);
  }
  messages.errors.clear();
  // A path that does not exist and a directory are refused too, adding one error each, two in all.
  EXPECT_EQ(Load(File("nincs-ilyen.INI")), TValueLoadResult::FileRefused);
  EXPECT_EQ(Load(dir.Path().string()), TValueLoadResult::FileRefused);
  EXPECT_EQ(messages.errors.size(), 2u);
}

// Files that lie about what they hold: each is read whole or refused with a message, never
// loaded as zeros or with '?' put in silently, and no file is touched.
TEST_F(ValueFileTest, FilesThatLieAreReadCorrectlyOrRefused) {
  std::string crOnly = kExampleFile;
  // Every LF becomes a CR, giving a file with CR-only line ends that must still load exactly as
  // the example.
  std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
  const std::string utf8 = Cp1250ToUtf8(kExampleFile);
  std::string mixed = utf8;  // a UTF-8 file with one value left in code page 1250
  mixed.replace(mixed.find("0007=ABC"), 8, "0007=A" + Hu("ő"));
  std::string foreign = utf8;  // a letter code page 1250 has no byte for
  foreign.replace(foreign.find("0007=ABC"), 8, "0007=A漢");
  const struct {
    const char* name;
    std::string bytes;
    uintmax_t size;  // grown to this size with zeros; 0: as it is
    const char* refusal;  // nullptr: loads as the example
  } cases[] = {
      {"cr.INI", crOnly, 0, nullptr},
      {"vegyes.INI", mixed, 0, "kulcsú értéke nem érvényes UTF-8 szöveg"},
      {"idegen.INI", foreign, 0, "az 1250-es kódlapon nem írható le"},
      {"nagy.INI", kExampleFile, kMaxValueFileBytes + 1, "túl nagy paraméterérték-fájlnak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name);
    WriteFileBytes(path, c.bytes);
    // resize_file pads with zero bytes, taking the file one byte past kMaxValueFileBytes, so only
    // its size can refuse it.
    if (c.size) std::filesystem::resize_file(path, c.size);
    // The bytes before the load, compared at the end to show the load never changes the file.
    const std::string before = ReadFileBytes(path);
    std::vector<TTestRow> zeroed = kExampleRows;
    // Every current value is filled with 0x11 bytes, so a load that fell back to zeros or to part
    // of the file would show.
    for (auto& r : zeroed) r.aktualis = std::string(r.aktualis.size(), '\x11');
    Rows(zeroed);
    messages.errors.clear();
    if (!c.refusal) {
      EXPECT_EQ(Load(path), TValueLoadResult::Loaded);
      for (size_t r = 0; r < kExampleRows.size(); ++r)
        EXPECT_EQ(grid().Cell(colAktualis_ertek, static_cast<int>(r)), kExampleRows[r].aktualis) << r;
      EXPECT_TRUE(messages.errors.empty());
    } else {
      EXPECT_EQ(Load(path), TValueLoadResult::FileRefused);
      // Row 3 is the eight-byte string, the value each refused file alters, so it must still hold
      // its eight 0x11 bytes.
      EXPECT_EQ(Column(colAktualis_ertek)[3], std::string(8, '\x11'));
      ASSERT_EQ(messages.errors.size(), 1u);
      EXPECT_NE(Cp1250ToUtf8(messages.errors[0]).find(c.refusal), std::string::npos) << Cp1250ToUtf8(messages.errors[0]);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
  }
}

TEST_F(ValueFileTest, ImageLimitsStopTheConversionButTheValuesStayInTheGrid) {
  const std::string path = File("hatar.INI");
  // The key 4096 comes first in the file. The word at 4096 cannot go into the image, while the
  // byte at 0 can.
  WriteFileBytes(path, Hu("[ÉRTÉKEK]\r\n4096=1000\r\n0000=3\r\n"));
  Rows({{4096, 2, "word", "hosszu", ""}, {0, 1, "byte", "a", ""}});
  EXPECT_EQ(Load(path), TValueLoadResult::ImageRefused);
  // Both values reach the grid: 1000 is 0x03E8, held low byte first as E8 03. The address-0 row is
  // listed first even though it was given second.
  EXPECT_EQ(Column(colAktualis_ertek), (std::vector<std::string>{Bytes({3}), Bytes({0xE8, 0x03})}));
  // The byte within the image still reaches it, and exactly one info message is added.
  EXPECT_EQ(model.Image.Bytes[0], 3);
  EXPECT_EQ(messages.info.size(), 1u);
}

TEST_F(ValueFileTest, AStringWithALineBreakIsRefusedBeforeAnythingIsWritten) {
  const std::string path = File("sortores.INI");
  WriteFileBytes(path, "old");
  // Row 0 is valid; the string row holding a line break makes the whole save fail.
  Rows({{0, 1, "byte", "a", Bytes({1})}, {1, 4, "string", "b", "a\nb"}});
  EXPECT_FALSE(SaveValueFile(grid(), path, messages));
  // The file still holds old, so nothing was written, not even row 0.
  EXPECT_EQ(ReadFileBytes(path), "old");
  ASSERT_EQ(messages.errors.size(), 1u);
  // A line break in a description is only shown text: it becomes a blank.
  Rows({{0, 1, "byte", "a\r\nb\nc", Bytes({1})}});
  ASSERT_TRUE(SaveValueFile(grid(), File("leiras.INI"), messages));
  // A CRLF counts as one break: a, CRLF, b, LF, c becomes a b c, with one blank per break.
  EXPECT_EQ(IniFile(File("leiras.INI")).ReadString(Hu("PARAMÉTEREK"), "0000", ""), "a b c");
}

TEST(ValueFileNames, SavedNamesEndInIni) {
  // Any extension, or none, becomes upper-case .INI, and a dot in a directory name is not taken
  // for the extension.
  EXPECT_EQ(WithIniExtension("/a/ertekek"), "/a/ertekek.INI");
  EXPECT_EQ(WithIniExtension("/a/ertekek.ini"), "/a/ertekek.INI");
  EXPECT_EQ(WithIniExtension("/a.b/ertekek.txt"), "/a.b/ertekek.INI");
}

// A file whose name differs only in the letter case of its extension is the one saved
// again, so that no dev1.INI appears beside dev1.ini.
TEST(ValueFileNames, AnExistingFileInOtherLettersIsTheOneWritten) {
  TempDir dir;
  const auto at = [&](const char* name) { return dir.Path() / name; };
  struct Case {
    std::vector<std::string> existing;
    const char* chosen;
    const char* written;
  };
  // With no file present the name ends in .INI. An existing file with the same stem and ini in any
  // letter case is written instead, whatever extension was chosen. dev1.INI wins when it exists,
  // and an exact match to the chosen name wins over another case. Dev1.ini, dev1.ini.bak and
  // dev1.inix do not count.
  for (const Case& c : std::vector<Case>{
           {{}, "dev1.ini", "dev1.INI"},
           {{"dev1.ini"}, "dev1.ini", "dev1.ini"},
           {{"dev1.ini"}, "dev1", "dev1.ini"},
           {{"dev1.ini"}, "dev1.txt", "dev1.ini"},
           {{"dev1.ini", "dev1.INI"}, "dev1.ini", "dev1.INI"},
           {{"dev1.ini", "dev1.Ini"}, "dev1.ini", "dev1.ini"},
           {{"dev1.ini", "dev1.Ini"}, "dev1", "dev1.Ini"},
           {{"Dev1.ini", "dev1.ini.bak", "dev1.inix"}, "dev1.ini", "dev1.INI"},
       }) {
    SCOPED_TRACE(c.chosen);
    // The directory is emptied and made again, so each case sees only its own existing files.
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    for (const auto& name : c.existing) WriteFileBytes(at(name.c_str()), "[x]\r\n");
    EXPECT_EQ(WithIniExtension(at(c.chosen)), at(c.written));
  }
  // A folder of that name is not a file to write.
  std::filesystem::remove_all(dir.Path());
  // A directory named dev1.ini is not taken as an existing file, so the name falls back to .INI.
  std::filesystem::create_directories(at("dev1.ini"));
  EXPECT_EQ(WithIniExtension(at("dev1.ini")), at("dev1.INI"));
}

TEST_F(ValueFileTest, SavingOverAFileNamedInLowerCaseLeavesOneFile) {
  const std::string old = File("dev1.ini");
  WriteFileBytes(old, Hu("[ÉRTÉKEK]\r\n0000=99\r\n"));
  Rows({{0, 1, "byte", "a", Bytes({5})}});
  // WithIniExtension picks the existing lower-case dev1.ini, so the save goes into that file.
  const auto path = WithIniExtension(old);
  ASSERT_TRUE(SaveValueFile(grid(), path, messages));
  // The old 99 is replaced by 5, and the descriptions section is added.
  EXPECT_EQ(ReadFileBytes(old), Hu("[ÉRTÉKEK]\r\n0000=5\r\n\r\n[PARAMÉTEREK]\r\n0000=a\r\n"));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(old).parent_path()))
    names.push_back(e.path().filename().string());
  // No upper-case dev1.INI appears beside the lower-case file.
  EXPECT_EQ(std::count(names.begin(), names.end(), "dev1.INI"), 0);
}

}  // namespace
