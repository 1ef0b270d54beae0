// The window's file commands apart from the window: dialog folders and filters, the names
// exports are written under, the export's document and its failure, the layout message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilesTestUtil.h"
#include "files/FileCommands.h"
#include "files/FileFilter.h"

namespace {

using namespace filestest;

using FileCommandsTable = FilesTest;

TEST(FileCommands, ValueFilesOpenInTheParametersFolderWhileItExists) {
  TempDir dir;
  EXPECT_EQ(ValueFileOpenFolder(dir.Path()), dir.Path());
  std::filesystem::create_directory(dir / "Paraméterek");
  EXPECT_EQ(ValueFileOpenFolder(dir.Path()), dir / "Paraméterek");
}

// A fresh TDialogFolder has no start folder; Chosen keeps only the parent of a path that has one,
// so "/data/készülék/ertekek.txt" sets the start to "/data/készülék".
TEST(FileCommands, SaveDialogsStartWhereTheyLastWere) {
  TDialogFolder folder;
  EXPECT_EQ(folder.Start(), "");
  folder.Chosen("/data/készülék/ertekek.txt");
  EXPECT_EQ(folder.Start(), "/data/készülék");
  // A bare name says nothing about a folder.
  folder.Chosen("masik.ini");
  EXPECT_EQ(folder.Start(), "/data/készülék");
}

// The saved file's path follows a CR LF rather than a space, so a long path starts on a line of
// its own in the message box text.
TEST(FileCommands, LayoutMessagePutsTheFileOnALineOfItsOwn) {
  EXPECT_EQ(LayoutSavedText("/home/u/ParamDeck.INI"),
            Hu("A táblázat kinézete és kapcsolatlista elmentve ide:\r\n/home/u/ParamDeck.INI"));
}

// Every listed format's filter caption must equal its Filter text. The clipboard is the one format
// expected to have no patterns. Each other format must match "tabla" plus its own extension and
// must reject "tabla.INI", so no export filter also lists the value and layout files.
TEST(FileCommands, EveryFileFormatHasAFilterListingItsOwnFiles) {
  for (const TExportFormatInfo& f : ExportFormats()) {
    SCOPED_TRACE(f.Name);
    const TFileFilter filter = ExportFileFilter(f.Format);
    EXPECT_EQ(filter.Caption, f.Filter);
    if (f.Format == TExportFormat::Clipboard) {
      EXPECT_TRUE(filter.Patterns.empty());
      continue;
    }
    ASSERT_FALSE(filter.Patterns.empty());
    EXPECT_TRUE(FilterMatches(filter, std::string("tabla") + f.Extension));
    EXPECT_FALSE(FilterMatches(filter, "tabla.INI"));
  }
  // HTML accepts both extensions, "*.html" first; CSV has exactly one pattern.
  EXPECT_EQ(ExportFileFilter(TExportFormat::Html).Patterns, (std::vector<std::string>{"*.html", "*.htm"}));
  EXPECT_EQ(ExportFileFilter(TExportFormat::Csv).Patterns, (std::vector<std::string>{"*.csv"}));
}

// Any extension on the last component keeps the name as chosen, even one that is not the format's
// own ("tabla.txt" stays for Excel), and a differently cased own extension is kept too. The dot in
// the folder "v1.2" does not count, so "/t/v1.2/tabla" still gets ".csv".
TEST(FileCommands, ExportNamesGetTheFormatsExtensionOnlyWhenTheyHaveNone) {
  struct Case {
    const char* chosen;
    TExportFormat format;
    const char* written;
  };
  for (const Case& c : std::vector<Case>{{"/t/tabla", TExportFormat::Excel, "/t/tabla.xlsx"},
                                         {"/t/tabla.XLSX", TExportFormat::Excel, "/t/tabla.XLSX"},
                                         {"/t/tabla.txt", TExportFormat::Excel, "/t/tabla.txt"},
                                         {"/t/v1.2/tabla", TExportFormat::Csv, "/t/v1.2/tabla.csv"},
                                         {"/t/tabla", TExportFormat::Sylk, "/t/tabla.slk"}})
    EXPECT_EQ(ExportFileName(c.chosen, c.format).string(), c.written) << c.chosen;
}

TEST_F(FileCommandsTable, TheTableExportNamesTheDatabaseAndTheDay) {
  Rows({{0, 1, "byte", Hu("Gépcím"), Bytes({7})}, {1, 2, "word", Hu("Idő"), Bytes({1, 2})}});
  const TExportDocument d = TableExportDocument(grid(), "/adat/Gép 1.mdb", WallTime{2026, 3, 4, 23, 59, 0, 0});
  EXPECT_EQ(d.Header, Hu("Paramétertábla: Gép 1.mdb"));
  EXPECT_EQ(d.Footer, "ParamDeck");
  EXPECT_EQ(d.Date, "2026.03.04.");
  ASSERT_EQ(d.Rows.size(), 2u);
  EXPECT_EQ(d.Rows[1][1], Hu("Idő"));

  // The clipboard's text: tab-separated captions over the rows.
  const std::string text = ExportClipboardText(d);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), Hu("Cím\tLeírás\tMéret\tTípus\tAlapérték\tBeállított érték\t"
                                                  "A bájtok egyenként"));
  EXPECT_NE(text.find(Hu("1\tIdő\t2\tword")), std::string::npos);
}

// A missing folder makes WriteExportFile return false and record exactly one error. That error
// starts with the failure text and the quoted path, and no file is left at that path.
TEST_F(FileCommandsTable, AnExportThatCannotBeWrittenSaysSoAndKeepsTheOldFile) {
  Rows({{0, 1, "byte", Hu("Gépcím"), Bytes({7})}});
  const TExportDocument d = TableExportDocument(grid(), "ParamDeck.mdb", WallTime{});
  const auto missing = dir / "nincs" / "tabla.csv";
  EXPECT_FALSE(WriteExportFile(TExportFormat::Csv, d, missing, messages));
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0].rfind(Hu("Nem sikerült menteni a(z) \"") + missing.string() + "\" ", 0), 0u)
      << Cp1250ToUtf8(messages.errors[0]);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A folder in the way of the file is not replaced.
  std::filesystem::create_directory(dir / "tabla.csv");
  // The folder in the way fails the write as well; the error count is not checked again here.
  EXPECT_FALSE(WriteExportFile(TExportFormat::Csv, d, dir / "tabla.csv", messages));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "tabla.csv"));

  // A writable path succeeds, and the CSV starts with the first caption followed by a comma, in
  // code page 1250.
  ASSERT_TRUE(WriteExportFile(TExportFormat::Csv, d, dir / "jo.csv", messages));
  EXPECT_EQ(ReadFileBytes(dir / "jo.csv").substr(0, 4), Hu("Cím,"));
}

}  // namespace
