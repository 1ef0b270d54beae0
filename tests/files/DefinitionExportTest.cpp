// The table definition export: identifiers, the rows left out, unique names and the size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilesTestUtil.h"
#include "files/DefinitionExport.h"
#include "platform/IniFile.h"

namespace {

using namespace filestest;

// Builds the expected text of one parameter section: WRITE_RIGHTS is always 3 and READ_RIGHTS
// always 0, each key is on its own line and a blank line follows. The empty-table check shows that
// the written file ends its lines with \r\n.
std::string Section(int n, const std::string& name, const std::string& description, int position,
                    const std::string& type, int length) {
  return "[parameter" + std::to_string(n) + "]\nNAME=" + name + "\nDESCRIPTION=" + description +
         "\nPOSITION=" + std::to_string(position) + "\nWRITE_RIGHTS=3\nREAD_RIGHTS=0\nTYPE=" + type +
         "\nLENGTH=" + std::to_string(length) + "\n\n";
}

class DefinitionExportTest : public FilesTest {
 protected:
  // The NAME of every exported section in order, and the table's size.
  std::pair<std::vector<std::string>, std::string> Export(const std::vector<TTestRow>& rows) {
    Rows(rows);
    const std::string path = dir.File("def.INI");
    // Removing the file first matters: a shorter export leaves the later sections of an earlier
    // export in place, and the loop below would read them as names.
    std::filesystem::remove(path);
    EXPECT_TRUE(ExportDefinition(grid(), path, messages));
    IniFile ini(path);
    std::vector<std::string> names;
    // Reads parameter0, parameter1 and so on up to the first missing section; a missing NAME reads
    // as "?".
    for (int n = 0; ini.SectionExists("parameter" + std::to_string(n)); ++n)
      names.push_back(ini.ReadString("parameter" + std::to_string(n), "NAME", "?"));
    return {names, ini.ReadString("TABLE", "SIZE", "?")};
  }
};

TEST_F(DefinitionExportTest, WritesTheExampleByteForByte) {
  // The "fenntartott" and "----" rows are left out. byte, word and longword become unsignedint,
  // the bit-field type becomes bitfield and the array type becomes bytearray. POSITION is the
  // row's address, and the repeated description gets the suffix 2.
  Rows({
      {0, 1, "byte", Hu("Gépcím"), ""},
      {1, 2, "word", Hu("Mérési idő (s)"), ""},
      {3, 1, "byte", "fenntartott", ""},
      {4, 4, "longword", Hu("Számláló"), ""},
      {8, 2, Hu("bitmező"), "Kimenetek", ""},
      {10, 8, "string", "----", ""},
      {18, 6, Hu("tömb"), Hu("Határértékek"), ""},
      {24, 2, "word", Hu("Mérési idő (s)"), ""},
  });
  const std::string path = dir.File("definicio.INI");
  ASSERT_TRUE(ExportDefinition(grid(), path, messages));
  EXPECT_EQ(ReadFileBytes(path),
            FileText(Section(0, "Gepcim", "Gépcím", 0, "unsignedint", 1) +
                     Section(1, "MeresiIdoS", "Mérési idő (s)", 1, "unsignedint", 2) +
                     Section(2, "Szamlalo", "Számláló", 4, "unsignedint", 4) +
                     Section(3, "Kimenetek", "Kimenetek", 8, "bitfield", 2) +
                     Section(4, "Hatarertekek", "Határértékek", 18, "bytearray", 6) +
                     Section(5, "MeresiIdoS2", "Mérési idő (s)", 24, "unsignedint", 2) + "[TABLE]\nSIZE=26\n"));
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(DefinitionExportTest, IdentifiersFromDescriptions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Mérési idő (s)", "MeresiIdoS"},
      {"x-x", "XX"},
      {"árvíztűrő tükörfúrógép", "ArvizturoTukorfurogep"},
      {"ÖÜÓŰŐÚÉÁÍ öüóűőúéáí", "OUOUOUEAIOuououeai"},
      {"2. kimenet_B", "2KimenetB"},
      {"?! **", ""},
      // Letters outside the word characters end a word: ä, ß and š are not among them.
      {"Mäßig šablon", "MIgAblon"},
  };
  // Accents are folded, the first letter of each word is raised, and the words are joined without
  // separators. Letters that are not word characters split words: "Mäßig šablon" gives "M", "ig"
  // and "ablon", so the result is MIgAblon.
  for (const auto& [description, identifier] : cases)
    EXPECT_EQ(Cp1250ToUtf8(MakeIdentifier(Hu(description))), identifier) << description;

  const std::vector<std::pair<std::string, std::string>> folds = {
      {"a\r\nb", "a b"}, {"a\rb\nc\td", "a_b_c_d"}, {"Őr-ház", "Or-haz"}, {"äÄ", "äÄ"}};
  for (const auto& [text, folded] : folds) EXPECT_EQ(Cp1250ToUtf8(FoldAccents(Hu(text))), folded) << text;
}

TEST_F(DefinitionExportTest, RowsLeftOutAndUniqueNames) {
  const auto [names, size] = Export({
      {0, 2, "word", Hu("FENNTARTOTT (2 bájt)"), ""},
      {2, 1, "byte", "xxx", ""},
      {3, 1, "byte", "x x", ""},
      {4, 1, "byte", " -\t- ", ""},
      {5, 1, "byte", "", ""},
      {6, 1, "byte", "x-x", ""},
      {7, 1, "byte", Hu("Hőfok"), ""},
      {8, 1, "byte", Hu("Hőfok"), ""},
      {9, 1, "byte", Hu("Hőfok"), ""},
      {10, 1, "byte", "ABC", ""},
      {11, 1, "byte", "abc", ""},
      {12, 1, "byte", "?!", ""},
      {13, 1, "byte", "**", ""},
      {14, 3, "byte", "hosszu bajt", ""},
  });
  // ABC and abc clash regardless of case, so the second becomes Abc2. "?!" and "**" both give an
  // empty identifier, so the second becomes "2". The three Hőfok rows get Hofok, Hofok2 and
  // Hofok3.
  EXPECT_EQ(names, (std::vector<std::string>{"XX", "Hofok", "Hofok2", "Hofok3", "ABC", "Abc2", "", "2", "HosszuBajt"}));
  // The byte row of size 3 counts with its fixed length 1.
  EXPECT_EQ(size, "15");
}

TEST_F(DefinitionExportTest, LengthsByTypeAndTheTableSize) {
  Rows({{40, 7, "egyeb", "ismeretlen", ""}, {30, 3, "longword", "hosszu", ""}, {0, 9, "string", "nev", ""}});
  const std::string path = dir.File("tipusok.INI");
  ASSERT_TRUE(ExportDefinition(grid(), path, messages));
  IniFile ini(path);
  // A type without an export form writes neither TYPE nor LENGTH, but its size counts.
  EXPECT_FALSE(ini.KeyExists("parameter0", "TYPE"));
  EXPECT_FALSE(ini.KeyExists("parameter0", "LENGTH"));
  EXPECT_EQ(ini.ReadString("parameter1", "LENGTH", "?"), "4");
  EXPECT_EQ(ini.ReadString("parameter2", "TYPE", "?"), "string");
  // SIZE is the end of the furthest row. The unknown type at 40 with size 7 gives 47, while the
  // longword at 30 counts as 4 and ends at only 34.
  EXPECT_EQ(ini.ReadString("TABLE", "SIZE", "?"), "47");
}

TEST_F(DefinitionExportTest, EmptyTableAndAnEarlierLongerExport) {
  const std::string path = dir.File("ures.INI");
  Rows({});
  ASSERT_TRUE(ExportDefinition(grid(), path, messages));
  // An empty table writes only the TABLE section, with SIZE 0.
  EXPECT_EQ(ReadFileBytes(path), "[TABLE]\r\nSIZE=0\r\n");

  Rows({{0, 1, "byte", "a", ""}, {1, 1, "byte", "b", ""}});
  ASSERT_TRUE(ExportDefinition(grid(), path, messages));
  Rows({{5, 1, "byte", "c", ""}});
  ASSERT_TRUE(ExportDefinition(grid(), path, messages));
  IniFile ini(path);
  // The file is updated in place: parameter0 is overwritten with C, while parameter1 from the
  // earlier two-row export stays. SIZE is 5 + 1 = 6.
  EXPECT_EQ(ini.ReadString("parameter0", "NAME", "?"), "C");
  EXPECT_EQ(ini.ReadString("parameter1", "NAME", "?"), "B");
  EXPECT_EQ(ini.ReadString("TABLE", "SIZE", "?"), "6");
}

TEST_F(DefinitionExportTest, ADescriptionWithALineBreakStaysOnOneLine) {
  Rows({{0, 1, "byte", Hu("Első\r\nsor"), ""}});
  const std::string path = dir.File("sortores.INI");
  ASSERT_TRUE(ExportDefinition(grid(), path, messages));
  IniFile ini(path);
  // The line break ends a word in the NAME, and it becomes one space in the DESCRIPTION.
  EXPECT_EQ(ini.ReadString("parameter0", "NAME", "?"), "ElsoSor");
  EXPECT_EQ(ini.ReadString("parameter0", "DESCRIPTION", "?"), Hu("Első sor"));
}

}  // namespace
