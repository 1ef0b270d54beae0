// The main window's file commands, offscreen: value files saved and loaded through the
// buttons, the definition export, the grid layout with the connection list, the export
// dialog with its outputs, and file dialogs that list .INI files under "*.ini".

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "app/ExportDialog.h"
#include "app/QtDialogs.h"
#include "app/WindowTestSupport.h"
#include "app/uMegszakito.h"
#include "files/ExportReader.h"
#include "files/FileCommands.h"
#include "platform/IniFile.h"
#include "support/CliRun.h"
#include "support/QtEventLoop.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The table of the value file example: every type once, in address order.
const std::vector<SampleRow>& AllTypes() {
  static const std::vector<SampleRow> rows = {
      {15, 3, "tömb", "Határok"},  {0, 1, "byte", "Cím"},        {1, 2, "word", "Idő"},
      {3, 4, "longword", "Számláló"}, {7, 8, "string", "Név"}, {18, 2, "bitmező", "Kimenetek"}};
  return rows;
}

// The example's values in the image: 5, 500, four 0xFF bytes, "ABC", 1 20 255, 0x05 0x80.
void PutExampleValues(TEepromImage& image) {
  image.Clear();
  const std::vector<std::pair<int, std::vector<unsigned char>>> values = {
      {0, {5}}, {1, {0xF4, 0x01}}, {3, {0xFF, 0xFF, 0xFF, 0xFF}}, {7, {'A', 'B', 'C'}}, {15, {1, 20, 255}},
      {18, {0x05, 0x80}}};
  for (const auto& [address, bytes] : values)
    for (size_t i = 0; i < bytes.size(); ++i) image.Bytes[address + i] = bytes[i];
}

const char* const kExampleFile =
    "[ÉRTÉKEK]\r\n0000=5\r\n0001=500\r\n0003=-1\r\n0007=ABC\r\n0015=001 020 255 \r\n0018=1010000000000001\r\n"
    "\r\n[PARAMÉTEREK]\r\n0000=Cím\r\n0001=Idő\r\n0003=Számláló\r\n0007=Név\r\n0015=Határok\r\n"
    "0018=Kimenetek\r\n";

// The working folder for one test, back to what it was afterwards.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

class FilesWindowTest : public WindowTest {
 protected:
  TfFoablak& StartWith(const std::vector<SampleRow>& rows) {
    MakeDatabase(DatabaseFile(), rows);
    return Start();
  }
  TParamGrid& Grid() { return W().Model().ParamGrid; }
  std::vector<std::string> Column(int col) {
    std::vector<std::string> cells;
    for (int r = 0; r < Grid().RowCount(); ++r) cells.push_back(Grid().Cell(col, r));
    return cells;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& m : dialogs_.messages)
      if (m.kind == TMessageKind::mkError) errors.push_back(Cp1250ToUtf8(m.text));
    return errors;
  }
};

TEST_F(FilesWindowTest, ValuesSavedThroughTheButtonLoadBackIntoTheGridAndTheImage) {
  TfFoablak& w = StartWith(AllTypes());
  QPushButton* buttLoadIni = Ctl<QPushButton>(w, "buttLoadIni");
  QPushButton* buttSaveIni = Ctl<QPushButton>(w, "buttSaveIni");
  PutExampleValues(w.Model().Image);
  ASSERT_TRUE(w.Model().ImageToGrid());
  const std::vector<std::string> saved = Column(colAktualis_ertek);
  const auto savedImage = w.Model().Image.Bytes;

  // "Mentés INI-be": the chosen name's extension becomes .INI; the file is the example's.
  std::filesystem::create_directory(dir_ / "mentes");
  dialogs_.files.push_back((dir_ / "mentes" / "ertekek.txt").string());
  QTest::mouseClick(buttLoadIni, Qt::LeftButton);
  ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
  const auto& saveDialog = dialogs_.fileDialogs[0];
  ASSERT_EQ(saveDialog.filters.size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(saveDialog.filters[0].Caption), "INI-állományok (*.ini)");
  EXPECT_EQ(saveDialog.filters[0].Patterns, std::vector<std::string>{"*.ini"});
  EXPECT_EQ(Cp1250ToUtf8(saveDialog.filters[1].Caption), "Minden fájl (*.*)");
  EXPECT_EQ(saveDialog.initialDir, "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mentes" / "ertekek.txt"));
  EXPECT_EQ(ReadFileBytes(dir_ / "mentes" / "ertekek.INI"), Hu(kExampleFile));
  EXPECT_TRUE(dialogs_.messages.empty());
  // The save dialog comes back where it was left.
  QTest::mouseClick(buttLoadIni, Qt::LeftButton);
  EXPECT_EQ(dialogs_.fileDialogs.back().initialDir, (dir_ / "mentes").string());

  // Another device's values, and the selection elsewhere.
  w.Model().Image.Clear();
  ASSERT_TRUE(w.Model().ImageToGrid());
  ASSERT_NE(Column(colAktualis_ertek), saved);
  Grid().SelectCell(colLeiras, 3);
  ASSERT_NE(Ctl<QPlainTextEdit>(w, "LeirasMemo")->toPlainText(), U("Cím"));

  // " Betöltés INI-ből": the open dialog starts in Paraméterek of the working folder.
  std::filesystem::create_directory(dir_ / "Paraméterek");
  const WorkingFolder working(dir_.Path());
  dialogs_.files.push_back((dir_ / "mentes" / "ertekek.INI").string());
  QTest::mouseClick(buttSaveIni, Qt::LeftButton);
  EXPECT_EQ(dialogs_.fileDialogs.back().initialDir, (dir_ / "Paraméterek").string());
  EXPECT_EQ(Column(colAktualis_ertek), saved);
  EXPECT_EQ(w.Model().Image.Bytes, savedImage);
  // The first cell is selected and the value editor shows its parameter.
  EXPECT_EQ(Grid().SelectedRow(), 0);
  EXPECT_EQ(Grid().SelectedColumn(), 0);
  EXPECT_EQ(Ctl<QPlainTextEdit>(w, "LeirasMemo")->toPlainText(), U("Cím"));
  EXPECT_TRUE(dialogs_.messages.empty());

  // "A gépcím sora nem szerkeszthető": the byte at address 0 is the device address box's.
  Ctl<QAction>(w, "menuAddressNotEditable")->setChecked(true);
  Ctl<QLineEdit>(w, "edAddress")->setText("12");
  dialogs_.files.push_back((dir_ / "mentes" / "ertekek.INI").string());
  QTest::mouseClick(buttSaveIni, Qt::LeftButton);
  EXPECT_EQ(w.Model().Image.Bytes[0], 12);
  EXPECT_EQ(w.Model().Image.Bytes[1], 0xF4);

  // A cancelled dialog changes nothing.
  const size_t shown = dialogs_.fileDialogs.size();
  QTest::mouseClick(buttSaveIni, Qt::LeftButton);
  QTest::mouseClick(buttLoadIni, Qt::LeftButton);
  EXPECT_EQ(dialogs_.fileDialogs.size(), shown + 2);
  EXPECT_EQ(w.Model().Image.Bytes[0], 12);
}

TEST_F(FilesWindowTest, AFileWithoutValuesIsRefusedAndNothingChanges) {
  TfFoablak& w = StartWith(AllTypes());
  PutExampleValues(w.Model().Image);
  ASSERT_TRUE(w.Model().ImageToGrid());
  Grid().SelectCell(colLeiras, 2);
  const std::vector<std::string> before = Column(colAktualis_ertek);
  const auto image = w.Model().Image.Bytes;

  WriteFileBytes(dir_ / "leiras.INI", Hu("[PARAMÉTEREK]\r\n0000=Cím\r\n0001=Idő\r\n"));
  dialogs_.files.push_back((dir_ / "leiras.INI").string());
  QTest::mouseClick(Ctl<QPushButton>(w, "buttSaveIni"), Qt::LeftButton);

  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("nincs [ÉRTÉKEK] szakasz"), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find((dir_ / "leiras.INI").string()), std::string::npos) << Errors()[0];
  EXPECT_EQ(Column(colAktualis_ertek), before);
  EXPECT_EQ(w.Model().Image.Bytes, image);
  EXPECT_EQ(Grid().SelectedRow(), 2);
}

TEST_F(FilesWindowTest, DefinitionExportWritesTheTableUnderAnIniName) {
  TfFoablak& w = StartWith(AllTypes());
  dialogs_.files.push_back((dir_ / "definicio").string());
  Ctl<QAction>(w, "menuExportToINI")->trigger();
  ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.fileDialogs[0].filters[0].Caption), "INI-állományok (*.ini)");
  IniFile ini(dir_ / "definicio.INI");
  EXPECT_EQ(ini.ReadString("parameter0", "NAME", ""), "Cim");
  EXPECT_EQ(ini.ReadString("parameter4", "TYPE", ""), "bytearray");
  EXPECT_EQ(ini.ReadString("parameter5", "TYPE", ""), "bitfield");
  EXPECT_EQ(ini.ReadString("TABLE", "SIZE", ""), "20");
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Files named in lower case elsewhere are saved again, not joined by an upper-case twin
// that the open dialog would list beside them.
TEST_F(FilesWindowTest, SavesOverAnIniNamedInOtherLettersInsteadOfAddingATwin) {
  TfFoablak& w = StartWith(AllTypes());
  PutExampleValues(w.Model().Image);
  ASSERT_TRUE(w.Model().ImageToGrid());
  WriteFileBytes(dir_ / "dev1.ini", Hu("[ÉRTÉKEK]\r\n0000=99\r\n"));
  WriteFileBytes(dir_ / "def.Ini", "[TABLE]\r\nSIZE=1\r\n");

  dialogs_.files.push_back((dir_ / "dev1.ini").string());
  QTest::mouseClick(Ctl<QPushButton>(w, "buttLoadIni"), Qt::LeftButton);
  dialogs_.files.push_back((dir_ / "def.ini").string());
  Ctl<QAction>(w, "menuExportToINI")->trigger();

  EXPECT_FALSE(std::filesystem::exists(dir_ / "dev1.INI"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "def.INI"));
  EXPECT_EQ(ReadFileBytes(dir_ / "dev1.ini"), Hu(kExampleFile));
  EXPECT_EQ(IniFile(dir_ / "def.Ini").ReadString("TABLE", "SIZE", ""), "20");
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(FilesWindowTest, LayoutSaveWritesTheLayoutAndTheConnectionListThenSaysWhere) {
  TfFoablak& w = StartWith(ThreeRows());
  // A saved connection, entered as the user enters it.
  Ctl<QLineEdit>(w, "edHost")->setText("10.0.0.5");
  Ctl<QLineEdit>(w, "edPort")->setText("1001");
  Ctl<QLineEdit>(w, "edAddress")->setText("7");
  QTest::mouseClick(Ctl<QPushButton>(w, "Plusz"), Qt::LeftButton);
  // The layout: Leírás hidden, Cím wider, Típus second, sorted by Méret descending.
  Grid().SetColumnVisible(colLeiras, false);
  Grid().SetColumnWidth(colCim, 77);
  Grid().MoveColumnTo(colTipus, 1);
  Grid().SortBy(colMeret, false);
  dialogs_.messages.clear();

  Ctl<QAction>(w, "Kinzetmentse1")->trigger();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkInformation);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[0].text),
            "A táblázat kinézete és kapcsolatlista elmentve ide:\r\n" + DatabaseIniFile().string());

  IniFile ini(DatabaseIniFile());
  EXPECT_EQ(ini.ReadInteger("Common", "ColumnsCount", 0), 15);
  EXPECT_EQ(ini.ReadString("Visible Columns", "Column3", ""), "0");
  EXPECT_EQ(ini.ReadString("Visible Columns", "Column1", ""), "1");
  EXPECT_EQ(ini.ReadInteger("Columns Sizes", "Column1", 0), 77);
  EXPECT_EQ(ini.ReadInteger("Positions", "Column6", 0), 1);
  EXPECT_EQ(ini.ReadString("Sorted", "Column4", ""), "1");
  EXPECT_EQ(ini.ReadString("Columns Sort Kind", "Column4", ""), "Descending");
  EXPECT_EQ(ini.ReadString("COMLISTITEM0", "IP", ""), "10.0.0.5");
  EXPECT_EQ(ini.ReadString("COMLISTITEM0", "PORT", ""), "1001");
  EXPECT_EQ(ini.ReadString("COMLISTITEM0", "ADDR", ""), "7");

  // The next start shows the saved layout.
  Stop();
  TfFoablak& again = Start();
  EXPECT_TRUE(Ctl<QTableView>(again, "ParamGrid")->isColumnHidden(colLeiras));
  EXPECT_EQ(Ctl<QTableView>(again, "ParamGrid")->columnWidth(colCim), 77);
  EXPECT_EQ(Ctl<QTableView>(again, "ParamGrid")->horizontalHeader()->visualIndex(colTipus), 1);
}

TEST_F(FilesWindowTest, LayoutLoadSetsTheColumnsOfTheChosenFile) {
  TfFoablak& w = StartWith(ThreeRows());
  QTableView* ParamGrid = Ctl<QTableView>(w, "ParamGrid");
  // Without "Positions": every column at its own place, even one moved before.
  Grid().MoveColumnTo(colTipus, 0);
  std::filesystem::create_directory(dir_ / "kinezet");
  WriteFileBytes(dir_ / "kinezet" / "sajat.ini",
                 "[Visible Columns]\r\nColumn3=0\r\nColumn11=1\r\n[Columns Sizes]\r\nColumn11=90\r\n"
                 "[Sorted]\r\nColumn3=1\r\n[Columns Sort Kind]\r\nColumn3=Descending\r\n");
  dialogs_.files.push_back((dir_ / "kinezet" / "sajat.ini").string());
  Ctl<QAction>(w, "Kinzetbetltse1")->trigger();

  ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.fileDialogs[0].filters[0].Caption), "INI-állományok (*.ini)");
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(ParamGrid->isColumnHidden(colLeiras));
  EXPECT_FALSE(ParamGrid->isColumnHidden(colAktualis_ertek));
  EXPECT_EQ(ParamGrid->columnWidth(colAktualis_ertek), 90);
  EXPECT_EQ(ParamGrid->horizontalHeader()->visualIndex(colTipus), colTipus);
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{Hu("Sorozatszám"), Hu("Mérési időköz"), Hu("Gépcím")}));

  // The dialog comes back where it was; a file that cannot be read leaves the grid alone.
  dialogs_.files.push_back((dir_ / "kinezet" / "nincs.ini").string());
  Ctl<QAction>(w, "Kinzetbetltse1")->trigger();
  EXPECT_EQ(dialogs_.fileDialogs.back().initialDir, (dir_ / "kinezet").string());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("nem olvasható"), std::string::npos) << Errors()[0];
  EXPECT_TRUE(ParamGrid->isColumnHidden(colLeiras));
}

// ---- Export --------------------------------------------------------------------------------


TEST_F(FilesWindowTest, ExportDialogOffersTheTenFormatsWithExcelPreselected) {
  TfFoablak& w = StartWith(ThreeRows());
  bool seen = false;
  OnModal([&seen](QWidget& modal) {
    auto* dialog = qobject_cast<TExportDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Exporting...");
    EXPECT_EQ(dialog->grpFormats->title(), "E&xport formats:");
    QStringList names;
    for (int i = 0; i < dialog->lstFormats->count(); ++i) names << dialog->lstFormats->item(i)->text();
    EXPECT_EQ(names, (QStringList{"HTML", "Microsoft Word", "Microsoft Excel", "Text", "Rich Text",
                                  "Comma-Separated Text", "Tab-Separated Text", "Data Interchange Format",
                                  "SYLK Format", "Clipboard"}));
    EXPECT_EQ(dialog->lstFormats->currentItem()->text(), "Microsoft Excel");
    EXPECT_EQ(dialog->rbViewOnly->text(), "&View only");
    EXPECT_EQ(dialog->rbToFile->text(), "Export &to file");
    EXPECT_EQ(dialog->buttExport->text(), "&Export");
    EXPECT_EQ(dialog->buttCancel->text(), "&Cancel");
    // The clipboard takes no output choice.
    dialog->lstFormats->setCurrentRow(9);
    EXPECT_FALSE(dialog->rbViewOnly->isEnabled());
    dialog->lstFormats->setCurrentRow(0);
    EXPECT_TRUE(dialog->rbViewOnly->isEnabled());
    seen = true;
    dialog->buttCancel->click();
  });
  Ctl<QAction>(w, "menuExcelExport")->trigger();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(dialogs_.fileDialogs.empty());
  EXPECT_TRUE(dialogs_.messages.empty());

  // "Export to file" whose save dialog is cancelled writes nothing.
  ChooseExport("HTML", false);
  Ctl<QAction>(w, "menuExcelExport")->trigger();
  ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
  EXPECT_EQ(dialogs_.fileDialogs[0].title, "Save document");
  ASSERT_EQ(dialogs_.fileDialogs[0].filters.size(), 1u);
  EXPECT_EQ(dialogs_.fileDialogs[0].filters[0].Caption, "HTML Documents (*.html *.htm)");
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// The export runs to its end without an event loop of its own: device answers and engine
// timers wait until it is over rather than running in the middle of it.
TEST_F(FilesWindowTest, ExportRunsNoEventLoopOfItsOwn) {
  TfFoablak& w = StartWith(ThreeRows());
  const std::string file = (programDir_ / "kimenet.html").string();
  dialogs_.files.push_back(file);
  bool fired = false;
  dialogs_.onFileDialog = [&] { QTimer::singleShot(0, [&] { fired = true; }); };
  ChooseExport("HTML", false);
  Ctl<QAction>(w, "menuExcelExport")->trigger();
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(fired);
  QApplication::processEvents();
  EXPECT_TRUE(fired);
}

TEST_F(FilesWindowTest, ExportToFileWritesTheVisibleColumnsInTheGridsOrder) {
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << kPython << " missing";
  TfFoablak& w = StartWith(ThreeRows());
  Grid().SortBy(colLeiras, false);
  // The defaults are raw bytes; Kategória shows instead.
  Grid().SetColumnVisible(colAlapertek, false);
  Grid().SetColumnVisible(colKategoria, true);
  // What the file must hold: the seven visible columns' captions and cells, row by row.
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> rows(Grid().RowCount());
  for (int c = 0; c < Grid().ColumnCount(); ++c) {
    if (!Grid().Column(c).Visible) continue;
    captions.push_back(Grid().Column(c).Header);
    for (int r = 0; r < Grid().RowCount(); ++r) rows[r].push_back(Grid().Cell(c, r));
  }
  ASSERT_EQ(captions.size(), 7u);
  std::string expected = "{\"header\":" + Json(Hu("Paramétertábla: ParamDeck.mdb")) +
                         ",\"footer\":\"ParamDeck\",\"created\":\"Created: 2026.01.01.\",\"captions\":" +
                         JsonList(captions) + ",\"rows\":[";
  for (size_t r = 0; r < rows.size(); ++r) expected += (r ? "," : "") + JsonList(rows[r]);
  WriteFileBytes(dir_ / "expected.json", expected + "]}");

  struct Case {
    const char* format;   // as listed
    const char* reader;   // read_export.py's name
    const char* chosen;   // in the save dialog
    const char* written;  // the file that appears
  };
  for (const Case& c : std::vector<Case>{{"Microsoft Excel", "xlsx", "tabla", "tabla.xlsx"},
                                         {"HTML", "html", "tabla.htm", "tabla.htm"},
                                         {"Comma-Separated Text", "csv", "tabla", "tabla.csv"}}) {
    SCOPED_TRACE(c.format);
    dialogs_.files.push_back((dir_ / c.chosen).string());
    ChooseExport(c.format, false);
    Ctl<QAction>(w, "menuExcelExport")->trigger();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const std::string cmd = kPython + " " + ShellQuote(kReader) + " " + c.reader + " " +
                            ShellQuote((dir_ / c.written).string()) + " " +
                            ShellQuote((dir_ / "expected.json").string()) + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    EXPECT_EQ(out, "OK\n");
  }
  // Each save dialog came back where the last one was left.
  EXPECT_EQ(dialogs_.fileDialogs.back().initialDir, dir_.Path().string());
}

TEST_F(FilesWindowTest, ClipboardExportPutsTheTextThereAndSaysSo) {
  TfFoablak& w = StartWith(ThreeRows());
  QApplication::clipboard()->clear();
  ChooseExport("Clipboard", false);
  Ctl<QAction>(w, "menuExcelExport")->trigger();
  EXPECT_TRUE(dialogs_.fileDialogs.empty());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkInformation);
  EXPECT_EQ(dialogs_.messages[0].text, "Data was copied to clipboard!");
  const QStringList lines = QApplication::clipboard()->text().split("\r\n");
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], U("Cím\tLeírás\tMéret\tTípus\tAlapérték\tBeállított érték\tA bájtok egyenként"));
  EXPECT_TRUE(lines[1].startsWith(U("0\tGépcím\t1\tbyte\t"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[3].startsWith(U("8\tMérési időköz\t2\tword\t"))) << lines[3].toStdString();
}

// Stands in for the desktop: records what it was asked to open and what the window showed.
struct RecordingViewer : TDocumentViewer {
  bool Open(const std::filesystem::path& file) override {
    opened.push_back(file);
    progressShown = Ctl<TfMegszakito>(*window, "fMegszakito")->isVisible();
    progressLabel = Ctl<TfMegszakito>(*window, "fMegszakito")->Feliratlabel->text();
    busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    bytes = ReadFileBytes(file);
    return answer;
  }
  TfFoablak* window = nullptr;
  bool answer = true;
  std::vector<std::filesystem::path> opened;
  bool progressShown = false, busy = false;
  QString progressLabel;
  std::string bytes;
};

TEST_F(FilesWindowTest, ViewOnlyOpensATemporaryFileInTheDesktopsViewer) {
  TfFoablak& w = StartWith(ThreeRows());
  RecordingViewer viewer;
  viewer.window = &w;
  Inside(w).SetDocumentViewer(&viewer);

  ChooseExport("HTML", true);
  Ctl<QAction>(w, "menuExcelExport")->trigger();
  EXPECT_TRUE(dialogs_.fileDialogs.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
  ASSERT_EQ(viewer.opened.size(), 1u);
  const std::filesystem::path file = viewer.opened[0];
  EXPECT_EQ(file.extension(), ".html");
  EXPECT_EQ(file.parent_path(), std::filesystem::path(QDir::tempPath().toStdString()));
  EXPECT_NE(viewer.bytes.find("<table"), std::string::npos);
  EXPECT_NE(viewer.bytes.find(Cp1250ToUtf8(Hu("Mérési időköz"))), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(file));
  // "Processing..." and the hourglass while the export is made, both gone afterwards.
  EXPECT_TRUE(viewer.progressShown);
  EXPECT_EQ(viewer.progressLabel, "Processing...");
  EXPECT_TRUE(viewer.busy);
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  std::filesystem::remove(file);

  // A desktop without a viewer for the file: said once the progress is gone.
  viewer.answer = false;
  ChooseExport("Microsoft Word", true);
  Ctl<QAction>(w, "menuExcelExport")->trigger();
  ASSERT_EQ(viewer.opened.size(), 2u);
  EXPECT_EQ(viewer.opened[1].extension(), ".docx");
  EXPECT_EQ(viewer.bytes.substr(0, 2), "PK");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(viewer.opened[1].string()), std::string::npos) << Errors()[0];
  std::filesystem::remove(viewer.opened[1]);
}

// ---- The dialogs service's filters ---------------------------------------------------------------

TEST(QtFileDialogs, TheIniFilterListsFilesSavedAsUpperCaseINI) {
  WidgetApp();
  TempDir dir;
  for (const char* name : {"ertekek.INI", "regi.ini", "Vegyes.Ini", "jegyzet.txt"}) WriteFileBytes(dir / name, "x");
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString folder = QString::fromStdString(dir.Path().string());
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  PrepareFileDialog(dialog, Hu("Betöltés"), FiltersFromText(Hu(kIniFilterUtf8)), dir.Path().string());
  // The desktop's own dialogs on Linux (GTK, the portal) compare patterns with case; Qt's
  // widget dialog does so when told.
  dialog.setFilter(dialog.filter() | QDir::CaseSensitive);

  // The user reads the captions as written; the patterns that match stay out of sight.
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 2);
  EXPECT_EQ(types->itemText(0), U("INI-állományok (*.ini)"));
  EXPECT_EQ(types->itemText(1), U("Minden fájl (*.*)"));
  EXPECT_EQ(dialog.windowTitle(), U("Betöltés"));

  // The folder is read in a thread of the model's own.
  ASSERT_TRUE(RunEventsUntil([&] {
    for (const QList<QVariant>& signal : loaded)
      if (signal.at(0).toString() == folder) return true;
    return false;
  }));
  const auto listed = [&] {
    QStringList names;  // sorted, blank-separated
    const QModelIndex root = model->index(folder);
    for (int i = 0; i < model->rowCount(root); ++i) names << model->fileName(model->index(i, 0, root));
    names.sort();
    return names.join(' ').toStdString();
  };
  EXPECT_EQ(listed(), "Vegyes.Ini ertekek.INI regi.ini");
  // Another filter takes effect at the model's next sorting pass.
  dialog.selectNameFilter(dialog.nameFilters().at(1));
  EXPECT_TRUE(RunEventsUntil([&] { return listed() == "Vegyes.Ini ertekek.INI jegyzet.txt regi.ini"; }))
      << listed();
}

}  // namespace
