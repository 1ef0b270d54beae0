// The comparison in the main window, offscreen and in virtual time: with the defaults, a
// value file and the simulated device; the differing rows marked, counted and filtered; the
// selective write's frames; the read-back option in the menu; and the quick filter, which
// only hides rows.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <set>

#include "app/ExportDialog.h"
#include "app/DeviceWindowTestSupport.h"
#include "app/WindowTestSupport.h"
#include "app/uFejlesztoi.h"
#include "app/uMegszakito.h"
#include "comms/ZEBComms.h"
#include "deviceops/ConnectionPanel.h"
#include "devsim/lib/SimulatedDevice.h"
#include "params/ParamGridColumns.h"
#include "platform/IniFile.h"
#include "platform/MemoryPort.h"
#include "protocol/ZEBProtocol.h"

namespace {

using namespace devicewindow;

// Every type once, a device-address row (red) first, and a row far up the image.
const std::vector<SampleRow>& Rows() {
  static const std::vector<SampleRow> rows = {
      {0, 1, "byte", "Gépcím"},        {10, 2, "word", "Mérési időköz"}, {12, 4, "longword", "Sorozatszám"},
      {16, 8, "string", "Név"},        {24, 3, "tömb", "Határok"},       {27, 2, "bitmező", "Kimenetek"},
      {40, 1, "byte", "Őrzés módja"}, {2000, 2, "word", "Távoli érték"}};
  return rows;
}

using CompareWindowTest = DeviceWindowTest;

// ---- Comparing --------------------------------------------------------------------------------

TEST_F(CompareWindowTest, ComparisonWithTheDefaultsMarksCountsFiltersAndEndsWithoutWriting) {
  TfFoablak& w = StartWith(Rows());
  QCheckBox* chbOnlyDifferent = Ctl<QCheckBox>(w, "chbOnlyDifferent");
  // Current values are zero after start; three defaults are not, one of them the red row's.
  Grid().SetCell(colAlapertek, RowAt(0), Bytes({5}));
  Grid().SetCell(colAlapertek, RowAt(10), Bytes({0xF4, 0x01}));
  Grid().SetCell(colAlapertek, RowAt(40), Bytes({7}));
  const std::vector<std::string> before = Values();
  const auto image = w.Model().Image.Bytes;
  EXPECT_FALSE(DifferenceColumnShown());
  EXPECT_FALSE(chbOnlyDifferent->isEnabled());
  EXPECT_FALSE(Ctl<QAction>(w, "actCompareEnd")->isEnabled());

  Ctl<QAction>(w, "actCompareDefaults")->trigger();
  EXPECT_EQ(Status(), "Eltérő paraméterek: 3 (összehasonlítás az alapértékekkel)");
  ASSERT_TRUE(DifferenceColumnShown());
  EXPECT_EQ(View().headerData(Grid().ColumnCount(), Qt::Horizontal).toString(), U("Eltérés"));
  EXPECT_EQ(DifferenceText(10), "500");
  EXPECT_EQ(DifferenceText(40), "7");
  EXPECT_EQ(DifferenceText(12), "");
  // Differing rows have their background; the red and the orange address marks stay on top.
  EXPECT_TRUE(Marked(10));
  EXPECT_TRUE(Marked(40));
  EXPECT_TRUE(Marked(0));
  EXPECT_FALSE(Marked(12));
  EXPECT_EQ(Background(0, colCim), QColor(Qt::red));
  EXPECT_EQ(Background(10, colCim), kDifferentRow);
  EXPECT_NE(Background(12, colCim), kDifferentRow);
  EXPECT_TRUE(dialogs_.messages.empty());

  // "Csak az eltérők": only the three, in their order.
  ASSERT_TRUE(chbOnlyDifferent->isEnabled());
  QTest::mouseClick(chbOnlyDifferent, Qt::LeftButton);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Gépcím", "Mérési időköz", "Őrzés módja"}));

  // An edit that makes a row agree counts once the burst of cell writes is over.
  SetCurrent(10, Bytes({0xF4, 0x01}));
  vt_.Advance(1);
  EXPECT_EQ(Status(), "Eltérő paraméterek: 2 (összehasonlítás az alapértékekkel)");
  EXPECT_FALSE(Marked(10));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Gépcím", "Őrzés módja"}));
  SetCurrent(10, before[RowAt(10)]);
  vt_.Advance(1);

  // Sorting moves the marks and the hidden rows with their rows.
  Grid().SortBy(colLeiras, true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Gépcím", "Mérési időköz", "Őrzés módja"}));
  EXPECT_TRUE(Marked(10));
  EXPECT_EQ(DifferenceText(40), "7");

  // Ending: no column, no marks, every row back, nothing written.
  Ctl<QAction>(w, "actCompareEnd")->trigger();
  EXPECT_FALSE(DifferenceColumnShown());
  EXPECT_FALSE(Marked(10));
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(Shown(), AllDescriptions());
  EXPECT_FALSE(chbOnlyDifferent->isChecked());
  EXPECT_FALSE(chbOnlyDifferent->isEnabled());
  Grid().SortBy(colCim, true);
  EXPECT_EQ(Values(), before);
  EXPECT_EQ(w.Model().Image.Bytes, image);
  EXPECT_EQ(vt_.ActiveTimerCount(), 0u);
}

TEST_F(CompareWindowTest, ComparisonWithAValueFileReadsItWithoutLoadingIt) {
  TfFoablak& w = StartWith(Rows());
  QAction* actCompareFile = Ctl<QAction>(w, "actCompareFile");
  const std::filesystem::path file = dir_ / "beallitas.ini";
  WriteFileBytes(file, Utf8ToCp1250("[ÉRTÉKEK]\r\n0000=0\r\n0010=500\r\n0016=ABC\r\n0024=001 020 255 \r\n"
                                    "0027=1000000000000001\r\n"));
  const std::vector<std::string> before = Values();

  dialogs_.files.push_back(file.string());
  actCompareFile->trigger();
  ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.fileDialogs[0].title), "Az értékek összehasonlítása INI-fájlból");
  EXPECT_EQ(dialogs_.fileDialogs[0].filters.size(), 2u);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(Status(), "Eltérő paraméterek: 4 (összehasonlítás: beallitas.ini)");
  EXPECT_EQ(DifferenceText(10), "500");
  EXPECT_EQ(DifferenceText(16), "ABC");
  EXPECT_EQ(DifferenceText(24), "001 020 255 ");
  EXPECT_EQ(DifferenceText(27), "1000000000000001");
  EXPECT_EQ(DifferenceText(0), "");
  EXPECT_EQ(Values(), before);

  // The file's values belong to their rows, not to places in the grid.
  Grid().SortBy(colLeiras, false);
  EXPECT_EQ(DifferenceText(10), "500");
  EXPECT_EQ(DifferenceText(24), "001 020 255 ");
  EXPECT_TRUE(Marked(16));
  EXPECT_FALSE(Marked(12));

  // A file that is not a value file is refused with its message; the comparison shown stays.
  const std::filesystem::path bad = dir_ / "masik.ini";
  WriteFileBytes(bad, "[EGYEB]\r\nA=1\r\n");
  dialogs_.files.push_back(bad.string());
  actCompareFile->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(Status(), "Eltérő paraméterek: 4 (összehasonlítás: beallitas.ini)");
  // Cancelling the dialog changes nothing either.
  actCompareFile->trigger();
  EXPECT_EQ(Status(), "Eltérő paraméterek: 4 (összehasonlítás: beallitas.ini)");

  // Opening a database ends the comparison.
  dialogs_.files.push_back(DatabaseFile().string());
  Ctl<QAction>(w, "FileOpen1")->trigger();
  EXPECT_EQ(Inside(w).ComparedWith(), TCompareWith::None);
  EXPECT_FALSE(DifferenceColumnShown());
  EXPECT_EQ(Status(), "");
}

TEST_F(CompareWindowTest, ExportCarriesTheDifferenceColumnAndOnlyTheRowsShown) {
  TfFoablak& w = StartWith(Rows());
  Grid().SetCell(colAlapertek, RowAt(10), Bytes({0xF4, 0x01}));
  Grid().SetCell(colAlapertek, RowAt(40), Bytes({7}));
  Ctl<QAction>(w, "actCompareDefaults")->trigger();
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbOnlyDifferent"), Qt::LeftButton);

  const auto exportLines = [&](const char* name) {
    dialogs_.files.push_back((dir_ / name).string());
    ChooseExport("Tab-Separated Text", false);
    Ctl<QAction>(w, "menuExcelExport")->trigger();
    std::vector<std::vector<std::string>> lines;
    const std::string text = Cp1250ToUtf8(ReadFileBytes(dir_ / name));
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::vector<std::string>& fields = lines.emplace_back();
      const std::string line = text.substr(start, end - start);
      for (size_t b = 0, e; b <= line.size(); b = e + 1) {
        e = std::min(line.find('\t', b), line.size());
        fields.push_back(line.substr(b, e - b));
      }
    }
    return lines;
  };

  const auto lines = exportLines("elteresek.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].back(), "Eltérés");
  EXPECT_EQ(lines[0].front(), "Cím");
  EXPECT_EQ(lines[1].front(), "10");
  EXPECT_EQ(lines[1].back(), "500");
  EXPECT_EQ(lines[2].front(), "40");
  EXPECT_EQ(lines[2].back(), "7");

  // Without a comparison and a filter, the export is the grid's as before.
  Ctl<QAction>(w, "actCompareEnd")->trigger();
  const auto all = exportLines("tabla.txt");
  ASSERT_EQ(all.size(), Rows().size() + 1);
  EXPECT_NE(all[0].back(), "Eltérés");
}

TEST_F(CompareWindowTest, ComparisonWithTheDeviceReadsASecondImageAndLeavesGridAndImageAlone) {
  TfFoablak& w = StartWith(Rows());
  QAction* actCompareDevice = Ctl<QAction>(w, "actCompareDevice");
  QPushButton* buttWriteDifferent = Ctl<QPushButton>(w, "buttWriteDifferent");
  device_.Image().assign(SimulatedDevice::kImageSize, '\0');
  device_.Image()[10] = '\xF4';
  device_.Image()[11] = '\x01';
  device_.Image()[28] = '\x80';
  device_.Image()[2000] = '\x33';  // beyond what a read of 256 bytes covers
  // Without the 1 kbyte option a whole read fetches 16 segments of 16 bytes.
  Ctl<QAction>(w, "menuARM_EEPROM")->trigger();
  ASSERT_FALSE(actCompareDevice->isEnabled());
  ASSERT_FALSE(buttWriteDifferent->isEnabled());
  Connect();
  EXPECT_TRUE(actCompareDevice->isEnabled());
  EXPECT_TRUE(buttWriteDifferent->isEnabled());
  const std::vector<std::string> before = Values();
  const auto image = w.Model().Image.Bytes;

  actCompareDevice->trigger();
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isVisible());
  EXPECT_FALSE(actCompareDevice->isEnabled());
  EXPECT_FALSE(buttWriteDifferent->isEnabled());
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).DeviceCompare().Running(); }, 60000));
  EXPECT_TRUE(dialogs_.messages.empty()) << Messages().front();
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
  EXPECT_EQ(Status(), "Eltérő paraméterek: 2 (összehasonlítás a készülékkel; nem összehasonlítható: 1)");
  EXPECT_EQ(DifferenceText(10), "500");
  EXPECT_EQ(DifferenceText(27), "0000000000000001");
  EXPECT_EQ(DifferenceText(2000), "nem összehasonlítható");
  EXPECT_FALSE(Marked(2000));
  EXPECT_EQ(Values(), before);
  EXPECT_EQ(w.Model().Image.Bytes, image);
  EXPECT_EQ(Requests("CSYRE").size(), 16u);
  EXPECT_TRUE(Requests("CSYWE").empty());
  EXPECT_TRUE(actCompareDevice->isEnabled());
  EXPECT_TRUE(buttWriteDifferent->isEnabled());

  // A read of one parameter changes the grid, which is compared with the same device image.
  w.Model().ParamGrid.SelectCell(colBeallitott_ertek, RowAt(10));
  QTest::mouseClick(Ctl<QPushButton>(w, "PBeolvas"), Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return Inside(w).Obj().PendingRow == -1; }, 5000));
  vt_.Advance(1);
  EXPECT_EQ(Current(10), Bytes({0xF4, 0x01}));
  EXPECT_EQ(Status(), "Eltérő paraméterek: 1 (összehasonlítás a készülékkel; nem összehasonlítható: 1)");

  // A write changes the device: the comparison with it ends.
  SetCurrent(40, Bytes({9}));
  w.Model().ParamGrid.SelectCell(colBeallitott_ertek, RowAt(40));
  QTest::mouseClick(Ctl<QPushButton>(w, "PKiir"), Qt::LeftButton);
  EXPECT_EQ(Inside(w).ComparedWith(), TCompareWith::None);
  EXPECT_FALSE(DifferenceColumnShown());
  ASSERT_TRUE(vt_.RunUntil([&] { return Inside(w).Obj().PendingRow == -1; }, 5000));
  EXPECT_EQ(device_.Image()[40], '\x09');
}

// Beside the comparison: the value editor follows a whole read and "Alapértékek beállítása",
// which change the selected row's value underneath it.
TEST_F(CompareWindowTest, TheValueEditorFollowsAWholeReadAndTheDefaults) {
  TfFoablak& w = StartWith(Rows());
  device_.Image().assign(SimulatedDevice::kImageSize, '\0');
  device_.Image()[10] = '\xF4';
  device_.Image()[11] = '\x01';
  Ctl<QAction>(w, "menuARM_EEPROM")->trigger();  // 16 short segments
  Connect();
  w.Model().ParamGrid.SelectCell(colBeallitott_ertek, RowAt(10));
  EXPECT_EQ(Inside(w).ValueEditors().NumberValue(TNumberField::word_act), 0);

  QTest::mouseClick(Ctl<QPushButton>(w, "PTablaBeolvas"), Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).Transfer().Running(); }, 60000));
  EXPECT_TRUE(dialogs_.messages.empty()) << Messages().front();
  EXPECT_EQ(Current(10), Bytes({0xF4, 0x01}));
  EXPECT_EQ(Inside(w).ValueEditors().NumberValue(TNumberField::word_act), 500);

  Grid().SetCell(colAlapertek, RowAt(10), Bytes({7, 0}));
  QTest::mouseClick(Ctl<QPushButton>(w, "buttSetDefaultForAll"), Qt::LeftButton);
  EXPECT_EQ(Current(10), Bytes({7, 0}));
  EXPECT_EQ(Inside(w).ValueEditors().NumberValue(TNumberField::word_act), 7);
}

// ---- Writing what differs --------------------------------------------------------------------

TEST_F(CompareWindowTest, SelectiveWriteSendsExactlyTheDifferingParametersAndSkipsRedRowsWhilePreserving) {
  TfFoablak& w = StartWith(Rows());
  QPushButton* buttWriteDifferent = Ctl<QPushButton>(w, "buttWriteDifferent");
  device_.Image().assign(SimulatedDevice::kImageSize, '\0');
  Connect();
  SetCurrent(0, Bytes({5}));           // a device address: left alone while preserving
  SetCurrent(40, Bytes({7}));
  SetCurrent(10, Bytes({0xF4, 0x01}));
  SetCurrent(2000, Bytes({1, 2}));
  // A comparison with the device is shown, and goes on from the run's own read.
  Ctl<QAction>(w, "actCompareDevice")->trigger();
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).DeviceCompare().Running(); }, 60000));
  ASSERT_EQ(Status(), "Eltérő paraméterek: 4 (összehasonlítás a készülékkel)");
  requests_.clear();

  QTest::mouseClick(buttWriteDifferent, Qt::LeftButton);
  EXPECT_FALSE(buttWriteDifferent->isEnabled());
  EXPECT_FALSE(Ctl<QPushButton>(w, "PKiir")->isEnabled());
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).SelectiveWrite().Running(); }, 60000));
  EXPECT_TRUE(dialogs_.messages.empty()) << Messages().front();
  // Read first (the whole image with the 1 kbyte option), then one write per parameter in
  // address order, each under its "k / n".
  EXPECT_EQ(Requests("CSYRE").size(), 32u);
  EXPECT_EQ(WrittenAddresses(), (std::vector<int>{10, 40, 2000}));
  const std::vector<Request> writes = Requests("CSYWE");
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].Data(), Bytes({0xF4, 0x01}));
  EXPECT_EQ(writes[1].Data(), Bytes({7}));
  EXPECT_EQ(writes[2].Data(), Bytes({1, 2}));
  EXPECT_EQ(writes[0].label, "1 / 3");
  EXPECT_EQ(writes[2].label, "3 / 3");
  EXPECT_EQ(device_.Image()[0], '\0');
  EXPECT_EQ(device_.Image().substr(2000, 2), Bytes({1, 2}));
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
  EXPECT_TRUE(buttWriteDifferent->isEnabled());
  EXPECT_TRUE(Ctl<QPushButton>(w, "PKiir")->isEnabled());
  // The comparison now shows the device after the writes: only the red row differs.
  EXPECT_EQ(Status(), "Eltérő paraméterek: 1 (összehasonlítás a készülékkel)");
  EXPECT_TRUE(Marked(0));

  // Preservation off: the red row is the one left to write.
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbPreserveAddress"), Qt::LeftButton);
  ASSERT_FALSE(Ctl<QCheckBox>(w, "chbPreserveAddress")->isChecked());
  requests_.clear();
  QTest::mouseClick(buttWriteDifferent, Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).SelectiveWrite().Running(); }, 60000));
  EXPECT_EQ(WrittenAddresses(), (std::vector<int>{0}));
  EXPECT_EQ(device_.Image()[0], '\x05');
  EXPECT_EQ(Status(), "Eltérő paraméterek: 0 (összehasonlítás a készülékkel)");
}

TEST_F(CompareWindowTest, SelectiveWriteStopsAtTheFirstFailureWithItsMessage) {
  TfFoablak& w = StartWith(Rows());
  device_.Image().assign(SimulatedDevice::kImageSize, '\0');
  Connect();
  SetCurrent(10, Bytes({0xF4, 0x01}));
  SetCurrent(40, Bytes({7}));
  // The device goes silent at the first write.
  onRequest_ = [this](const Request& r) {
    if (r.Command() == "CSYWE") device_.faults.answerFromTry = 1000;
  };
  QTest::mouseClick(Ctl<QPushButton>(w, "buttWriteDifferent"), Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).SelectiveWrite().Running(); }, 60000));
  EXPECT_EQ(WrittenAddresses(), (std::vector<int>{10}));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(Messages()[0].find("nem érkezett meg a válasz"), std::string::npos) << Messages()[0];
  EXPECT_EQ(Inside(w).SelectiveWrite().Written(), 0);
  EXPECT_TRUE(Ctl<TfMegszakito>(w, "fMegszakito")->isHidden());
  EXPECT_TRUE(Ctl<QPushButton>(w, "buttWriteDifferent")->isEnabled());
}

TEST_F(CompareWindowTest, ReadBackOptionIsSavedAndReachesTheWrites) {
  {
    TfFoablak& w = StartWith(Rows());
    EXPECT_FALSE(Ctl<QAction>(w, "menuVerifyAfterWrite")->isChecked());
    // An earlier settings file stays without the key while the option is off.
    Ctl<QAction>(w, "menuSaveOptions")->trigger();
    EXPECT_EQ(IniFile(SettingsFile()).ReadString("SETTINGS", "VERIFY_AFTER_WRITE", "none"), "none");
    Ctl<QAction>(w, "menuVerifyAfterWrite")->trigger();
    Ctl<QAction>(w, "menuSaveOptions")->trigger();
    EXPECT_EQ(IniFile(SettingsFile()).ReadString("SETTINGS", "VERIFY_AFTER_WRITE", "none"), "1");
    Stop();
  }
  TfFoablak& w = Launch();
  EXPECT_TRUE(Ctl<QAction>(w, "menuVerifyAfterWrite")->isChecked());

  // A device that loses its writes: the single write's read-back finds it.
  device_.Image().assign(SimulatedDevice::kImageSize, '\0');
  device_.faults.dropWrites = true;
  Connect();
  SetCurrent(10, Bytes({0xF4, 0x01}));
  w.Model().ParamGrid.SelectCell(colBeallitott_ertek, RowAt(10));
  QTest::mouseClick(Ctl<QPushButton>(w, "PKiir"), Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return !dialogs_.messages.empty(); }, 10000));
  vt_.Advance(1000);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Ellenőrzési hiba", 0), 0u) << Messages()[0];
  EXPECT_NE(Messages()[0].find("Cím: 10"), std::string::npos) << Messages()[0];
  EXPECT_TRUE(Ctl<QPushButton>(w, "PKiir")->isEnabled());

  // On a good device the selective write reads back what it wrote and passes.
  device_.faults.dropWrites = false;
  requests_.clear();
  QTest::mouseClick(Ctl<QPushButton>(w, "buttWriteDifferent"), Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(w).SelectiveWrite().Running(); }, 60000));
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(Inside(w).SelectiveWrite().LastVerify().Passed());
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().Command(), "CSYRE");
  EXPECT_EQ(requests_.back().Address(), 10);

  // Off again, and saved as off: the key is there now.
  Ctl<QAction>(w, "menuVerifyAfterWrite")->trigger();
  Ctl<QAction>(w, "menuSaveOptions")->trigger();
  EXPECT_EQ(IniFile(SettingsFile()).ReadString("SETTINGS", "VERIFY_AFTER_WRITE", "none"), "0");
}

// ---- Quick filter ----------------------------------------------------------------------------

TEST_F(CompareWindowTest, QuickFilterHidesRowsWithoutReorderingOrTouchingTheImage) {
  TfFoablak& w = StartWith(Rows());
  QLineEdit* edQuickFilter = Ctl<QLineEdit>(w, "edQuickFilter");
  const std::vector<std::string> order = AllDescriptions();
  const std::vector<std::string> values = Values();
  const auto image = w.Model().Image.Bytes;
  struct Case {
    const char* typed;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"orzes", {"Őrzés módja"}},
      {"IDŐ", {"Mérési időköz"}},
      {"10-20", {"Mérési időköz", "Sorozatszám", "Név"}},
      {"20 - 10", {"Mérési időköz", "Sorozatszám", "Név"}},
      {"11", {"Mérési időköz"}},
      {"k", {"Gépcím", "Mérési időköz", "Sorozatszám", "Név", "Határok", "Kimenetek", "Őrzés módja",
             "Távoli érték"}},  // every category is "K"
      {"szám 12", {"Sorozatszám"}},
      {"nincs ilyen", {}},
      {"", order},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // As typed: the test's key events know only ASCII, so the accented ones are inserted.
    edQuickFilter->clear();
    edQuickFilter->insert(U(c.typed));
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(AllDescriptions(), order);
  }
  EXPECT_EQ(Values(), values);
  EXPECT_EQ(w.Model().Image.Bytes, image);

  // With "Csak az eltérők" both must pass; a new order is filtered again.
  Grid().SetCell(colAlapertek, RowAt(10), Bytes({1, 0}));
  Grid().SetCell(colAlapertek, RowAt(40), Bytes({1}));
  Grid().SetCell(colAlapertek, RowAt(12), Bytes({1, 0, 0, 0}));
  Ctl<QAction>(w, "actCompareDefaults")->trigger();
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbOnlyDifferent"), Qt::LeftButton);
  QTest::keyClicks(edQuickFilter, U("10-50"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Mérési időköz", "Sorozatszám", "Őrzés módja"}));
  edQuickFilter->setText(U("m"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Mérési időköz", "Sorozatszám", "Őrzés módja"}));
  edQuickFilter->setText(U("mérési"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Mérési időköz"}));
  Grid().SortBy(colCim, false);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Mérési időköz"}));
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbOnlyDifferent"), Qt::LeftButton);
  edQuickFilter->clear();
  EXPECT_EQ(Shown(), AllDescriptions());
}

}  // namespace
