// Export of the grid's visible columns, each format read back by a reader of its own that
// knows nothing of ParamDeck (Debian's Python with openpyxl and python-docx).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FilesTestUtil.h"
#include "files/ExportReader.h"
#include "files/GridExport.h"
#include "support/CliRun.h"

namespace {

using namespace filestest;


class GridExportTest : public FilesTest {
 protected:
  // Seven of the fifteen columns: the start-up ones without the default value, with the
  // check-box column; rows with Hungarian letters, separators, quotes, a line break and a
  // 300-character description.
  GridExportTest() {
    Rows({
        {0, 1, "byte", Hu("Hőfok, \"külső\"\tmérés;"), Bytes({7})},
        {1, 4, "string", std::string(150, '\xFB') + std::string(150, 'a'), "ABC"},
        {5, 2, "word", Hu("Első sor\r\nmásodik sor"), Bytes({0x34, 0x12})},
    });
    grid().SetColumnVisible(colAlapertek, false);
    grid().SetColumnVisible(colUgyfeljogosultsag, true);
    grid().SetCellChecked(colUgyfeljogosultsag, 0, true);
    grid().SetCellChecked(colUgyfeljogosultsag, 2, false);
    document = ExportDocumentOf(grid(), Hu("Paramétertábla – próba"), Hu("Vége: ű"), ExportDate(2024, 5, 6));
  }

  std::string ReadBack(const std::string& cliName, const std::string& file) {
    std::string expected = "{\"header\":" + Json(document.Header) + ",\"footer\":" + Json(document.Footer) +
                           ",\"created\":" + Json("Created: " + document.Date) + ",\"captions\":";
    std::vector<std::string> captions;
    for (const auto& f : document.Fields) captions.push_back(f.Caption);
    expected += JsonList(captions) + ",\"rows\":[";
    for (size_t r = 0; r < document.Rows.size(); ++r) expected += (r ? "," : "") + JsonList(document.Rows[r]);
    WriteFileBytes(dir / "expected.json", expected + "]}");
    const std::string cmd = kPython + " " + ShellQuote(kReader) + " " + cliName + " " + ShellQuote(file) + " " +
                            ShellQuote(dir.File("expected.json")) + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
  }

  TExportDocument document;
};

TEST_F(GridExportTest, VisibleColumnsCaptionsAndCellTexts) {
  std::vector<std::string> captions;
  for (const auto& f : document.Fields) captions.push_back(Cp1250ToUtf8(f.Caption));
  EXPECT_EQ(captions, (std::vector<std::string>{"Cím", "Leírás", "Méret", "Típus", "Ügyféljogosultság",
                                                "Beállított érték", "A bájtok egyenként"}));
  ASSERT_EQ(document.Rows.size(), 3u);
  EXPECT_EQ(document.Rows[0], (std::vector<std::string>{"0", Hu("Hőfok, \"külső\"\tmérés;"), "1", "byte", "True",
                                                        "7", "007 "}));
  // The 300 characters are cut to the field length, the cut marked.
  EXPECT_EQ(document.Rows[1][1], std::string(150, '\xFB') + std::string(102, 'a') + "...");
  EXPECT_EQ(document.Rows[2][4], "False");
  EXPECT_EQ(document.Date, "2024.05.06.");
}

// An export carries what the grid shows: the default in its readable form, a string's
// text without its zero padding, control bytes as # and their code.
TEST_F(GridExportTest, CellsAreExportedAsTheGridShowsThem) {
  grid().SetColumnVisible(colAlapertek, true);
  grid().SetCell(colAlapertek, 0, Bytes({0xF4}));
  grid().SetCell(colAlapertek, 1, std::string("a\x01\0\0", 4));
  grid().SetCell(colAlapertek, 2, Bytes({0xF4, 0x01}));
  grid().SetCell(colAktualis_ertek, 1, std::string("AB\0\0", 4));
  const TExportDocument d = ExportDocumentOf(grid(), "h", "f", "d");
  const auto at = [&](const char* captionUtf8) {
    for (size_t i = 0; i < d.Fields.size(); ++i)
      if (d.Fields[i].Caption == Hu(captionUtf8)) return i;
    return d.Fields.size();
  };
  const size_t alap = at("Alapérték"), beall = at("Beállított érték");
  ASSERT_LT(alap, d.Fields.size());
  ASSERT_LT(beall, d.Fields.size());
  EXPECT_EQ(d.Rows[0][alap], "244");
  EXPECT_EQ(d.Rows[1][alap], "a#1");
  EXPECT_EQ(d.Rows[2][alap], "500");
  EXPECT_EQ(d.Rows[1][beall], "AB");
}

TEST_F(GridExportTest, EachFormatReadsBackWithAnIndependentReader) {
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << kPython << " missing";
  for (const TExportFormatInfo& f : ExportFormats()) {
    if (f.Format == TExportFormat::Text || f.Format == TExportFormat::Clipboard) continue;
    SCOPED_TRACE(f.Name);
    std::string bytes, error;
    ASSERT_TRUE(RenderExport(f.Format, document, bytes, error)) << error;
    const std::string file = dir.File(std::string("export") + f.Extension);
    WriteFileBytes(file, bytes);
    EXPECT_EQ(ReadBack(f.CliName, file), "OK\n");
  }
}

TEST_F(GridExportTest, PlainTextLinesUpTheColumnsAndTheClipboardGetsTabSeparatedText) {
  std::string text, tsv, clipboard, error;
  ASSERT_TRUE(RenderExport(TExportFormat::Text, document, text, error));
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      v.push_back(text.substr(at, end - at));
    return v;
  }();
  ASSERT_EQ(lines.size(), 10u) << text;
  EXPECT_EQ(lines[0], document.Header);
  EXPECT_EQ(lines[1], "Created: 2024.05.06.");
  EXPECT_EQ(lines[9], document.Footer);
  // Every column starts where its caption starts; numbers end where its rule ends.
  const size_t leiras = lines[3].find(Hu("Leírás"));
  EXPECT_EQ(lines[5].find(Hu("Hőfok, \"külső\" mérés;")), leiras);
  EXPECT_EQ(lines[7].find(Hu("Első sor második sor")), leiras);
  const size_t meret = lines[3].find(Hu("Méret"));
  EXPECT_EQ(lines[5].substr(meret, 5), "    1");
  EXPECT_EQ(lines[6].substr(meret, 5), "    4");

  ASSERT_TRUE(RenderExport(TExportFormat::Tsv, document, tsv, error));
  ASSERT_TRUE(RenderExport(TExportFormat::Clipboard, document, clipboard, error));
  EXPECT_EQ(clipboard, tsv);
}

// Cells that a spreadsheet would run as formulas reach it as text (a leading apostrophe);
// a negative number of a number column stays a number.
TEST(DelimitedExport, CellsThatLookLikeFormulasAreNeutralised) {
  TExportDocument d;
  d.Fields = {{"Nr", TColumnKind::Number}, {"Text", TColumnKind::Text}};
  const struct {
    std::string number, text, csvLine;
  } rows[] = {
      {"-5", "=HYPERLINK(\"http://x\";\"y\")", "-5,\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
      {"1", "=CMD|' /C calc'!A0", "1,'=CMD|' /C calc'!A0"},
      {"2", "+1+1", "2,'+1+1"},
      {"3", "-1+1", "3,'-1+1"},
      {"4", "@SUM(A1)", "4,'@SUM(A1)"},
      {"5", "\t=1", "5,'\t=1"},
      {"6", "\r=1", "6,\"'\r=1\""},
      {"-x", "a=1", "'-x,a=1"},  // not a number: text like any other
      {"7", "", "7,"},
  };
  std::string expected = "Nr,Text\r\n";
  for (const auto& r : rows) {
    d.Rows.push_back({r.number, r.text});
    expected += r.csvLine + "\r\n";
  }
  std::string csv, tsv, error;
  ASSERT_TRUE(RenderExport(TExportFormat::Csv, d, csv, error));
  EXPECT_EQ(csv, expected);
  ASSERT_TRUE(RenderExport(TExportFormat::Tsv, d, tsv, error));
  EXPECT_NE(tsv.find("\r\n-5\t\"'=HYPERLINK("), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\r\n5\t\"'\t=1\"\r\n"), std::string::npos) << tsv;
}

TEST(ExportDates, YearMonthDayWithTrailingDot) {
  EXPECT_EQ(ExportDate(2024, 1, 9), "2024.01.09.");
  EXPECT_EQ(ExportDate(1999, 12, 31), "1999.12.31.");
}

}  // namespace
