// The window as a technician reads and types into it, offscreen and in virtual time with the
// simulated device: string values typed with real key events after a whole read, the
// definition's values in readable form, the red device addresses on shared addresses, a
// number box's sign, and where the log window opens.

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "app/DeviceWindowTestSupport.h"
#include "app/NumberEdit.h"
#include "app/ValueEditorsView.h"
#include "app/uFejlesztoi.h"
#include "params/ParamTestUtil.h"

namespace {

using namespace devicewindow;

const std::vector<SampleRow>& Rows() {
  static const std::vector<SampleRow> rows = {
      {0, 1, "byte", "Gépcím"},        {1, 2, "word", "Eszköz"},      {10, 2, "word", "Mérési időköz"},
      {16, 8, "string", "Verzió"},     {24, 3, "tömb", "Határok"},    {27, 1, "bitmező", "Kimenetek"},
      {40, 2, "word", "Első"},         {41, 1, "byte", "Átfedő"}};
  return rows;
}

// Types text as key events, one character at a time, letters outside ASCII included.
void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class ReadableValuesWindowTest : public DeviceWindowTest {
 protected:
  void ClickRow(int cim, int col = colLeiras) {
    TfFoablak& w = W();
    const QRect cell = Ctl<QTableView>(w, "ParamGrid")->visualRect(View().index(RowAt(cim), col));
    QTest::mouseClick(Ctl<QTableView>(w, "ParamGrid")->viewport(), Qt::LeftButton, {}, cell.center());
  }
  QString Shown(int cim, int col) { return View().data(View().index(RowAt(cim), col)).toString(); }
  void WholeRead() {
    QTest::mouseClick(Ctl<QPushButton>(W(), "PTablaBeolvas"), Qt::LeftButton);
    ASSERT_TRUE(vt_.RunUntil([&] { return !Inside(W()).Transfer().Running(); }, 60000));
    ASSERT_TRUE(dialogs_.messages.empty()) << Messages().front();
  }
};

TEST_F(ReadableValuesWindowTest, StringBoxesTakeTypedTextAfterAWholeRead) {
  TfFoablak& w = StartWith(Rows());
  device_.Image().assign(SimulatedDevice::kImageSize, '\0');
  device_.Image().replace(16, 5, "1.4.2");
  Ctl<QAction>(w, "menuARM_EEPROM")->trigger();  // 16 short segments
  Connect();
  WholeRead();
  EXPECT_EQ(Current(16), std::string("1.4.2\0\0\0", 8));
  EXPECT_EQ(Shown(16, colBeallitott_ertek), "1.4.2");

  ClickRow(16);
  QLineEdit* act = Ctl<QLineEdit>(w, "str_act");
  ASSERT_TRUE(act->isVisible());
  EXPECT_EQ(act->text(), "1.4.2");
  act->setFocus();
  QTest::keyClick(act, Qt::Key_End);
  TypeKeys(act, U("-ő"));
  EXPECT_EQ(act->text(), U("1.4.2-ő"));
  EXPECT_EQ(Current(16), Hu("1.4.2-ő") + std::string(1, '\0'));
  // The size is the limit: one more character fills it, the next is refused.
  TypeKeys(act, U("xy"));
  EXPECT_EQ(act->text(), U("1.4.2-őx"));
  EXPECT_EQ(Current(16), Hu("1.4.2-őx"));

  // "Kiírás" sends the whole size to the device.
  QTest::mouseClick(Ctl<QPushButton>(w, "PKiir"), Qt::LeftButton);
  ASSERT_TRUE(vt_.RunUntil([&] { return Inside(w).Obj().PendingRow == -1; }, 5000));
  EXPECT_TRUE(dialogs_.messages.empty()) << Messages().front();
  EXPECT_EQ(device_.Image().substr(16, 8), Hu("1.4.2-őx"));

  // The default's box in design mode: the typed text starts the value, padded to the size.
  Ctl<QAction>(w, "menuEditable")->trigger();
  ClickRow(16);
  QLineEdit* def = Ctl<QLineEdit>(w, "str_def");
  ASSERT_FALSE(def->isReadOnly());
  EXPECT_EQ(def->text(), "");
  def->setFocus();
  TypeKeys(def, "abc");
  EXPECT_EQ(Grid().Cell(colAlapertek, RowAt(16)), std::string("abc\0\0\0\0\0", 8));
  const auto stored = paramtest::ReadTable(DatabaseFile().string());
  bool found = false;
  for (const auto& record : stored)
    if (record.at("Cim") == "16") {
      found = true;
      EXPECT_EQ(record.at("Alapertek"), std::string("abc\0\0\0\0\0", 8));
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(Shown(16, colAlapertek), "abc");
}

TEST_F(ReadableValuesWindowTest, DefaultsReadAsTheirTypeAndAnEditStoresTheirBytes) {
  TfFoablak& w = StartWith(Rows());
  Grid().SetCell(colAlapertek, RowAt(10), Bytes({0xF4, 0x01}));
  Grid().SetCell(colAlapertek, RowAt(24), Bytes({1, 0, 255}));
  Grid().SetCell(colAlapertek, RowAt(27), Bytes({0x05}));
  Grid().SetCell(colAlapertek, RowAt(16), std::string("ab\x02\0\0\0\0\0", 8));
  EXPECT_EQ(Shown(10, colAlapertek), "500");
  EXPECT_EQ(Shown(24, colAlapertek), "1,0,255");
  EXPECT_EQ(Shown(27, colAlapertek), "10100000");
  EXPECT_EQ(Shown(16, colAlapertek), "ab#2");

  // In design mode with cell editing on, the cell takes the readable form.
  Ctl<QAction>(w, "menuEditable")->trigger();
  Ctl<QCheckBox>(w, "chbCellEditing")->click();
  ASSERT_TRUE(Ctl<QCheckBox>(w, "chbCellEditing")->isChecked());
  const QModelIndex word = View().index(RowAt(10), colAlapertek);
  ASSERT_TRUE(View().flags(word) & Qt::ItemIsEditable);
  EXPECT_EQ(View().data(word, Qt::EditRole).toString(), "500");
  EXPECT_TRUE(View().setData(word, "1000", Qt::EditRole));
  EXPECT_EQ(Grid().Cell(colAlapertek, RowAt(10)), Bytes({0xE8, 0x03}));
  EXPECT_EQ(Shown(10, colAlapertek), "1000");
  // A text of another form is refused once the editor has closed; the bytes stay.
  EXPECT_FALSE(View().setData(word, "sok", Qt::EditRole));
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(Messages()[0], "Hibás érték: 0 és 65535 közötti egész szám kell, nem „sok”.");
  EXPECT_EQ(Grid().Cell(colAlapertek, RowAt(10)), Bytes({0xE8, 0x03}));
}

TEST_F(ReadableValuesWindowTest, RedDeviceAddressesStayRedWhereAddressesAreShared) {
  StartWith(Rows());
  const QColor orange(255, 165, 0);
  // 0..1 and 1..2 overlap inside the device addresses; 40..41 and 41 outside them.
  EXPECT_EQ(Background(0, colCim), QColor(Qt::red));
  EXPECT_EQ(Background(1, colCim), QColor(Qt::red));
  EXPECT_EQ(Background(40, colCim), orange);
  EXPECT_EQ(Background(41, colCim), orange);
  EXPECT_NE(Background(10, colCim), orange);
}

TEST_F(ReadableValuesWindowTest, ASignTypedIntoANumberBoxDoesNotFollowToTheNextRow) {
  TfFoablak& w = StartWith(Rows());
  ClickRow(10);
  TNumberEdit* act = Ctl<TNumberEdit>(w, "word_act");
  QTest::mouseClick(act, Qt::LeftButton);
  act->selectAll();
  TypeKeys(act, "-");
  ASSERT_EQ(act->text(), "-");
  ClickRow(40);
  EXPECT_EQ(act->text(), "0");
  QTest::mouseClick(act, Qt::LeftButton);
  act->selectAll();
  TypeKeys(act, "7");
  EXPECT_EQ(Current(40), Bytes({7, 0}));
  EXPECT_EQ(Current(10), Bytes({0, 0}));
}

TEST_F(ReadableValuesWindowTest, TheLogWindowOpensCentredOnTheScreen) {
  TfFoablak& w = StartWith(Rows());
  TfFejlesztoi* fFejlesztoi = Ctl<TfFejlesztoi>(w, "fFejlesztoi");
  Ctl<QAction>(w, "Konzolablak1")->trigger();
  ASSERT_TRUE(fFejlesztoi->isVisible());
  const QRect screen = fFejlesztoi->screen()->availableGeometry();
  const QPoint centre = fFejlesztoi->frameGeometry().center();
  EXPECT_LE(std::abs(centre.x() - screen.center().x()), 2);
  EXPECT_LE(std::abs(centre.y() - screen.center().y()), 2);
}

TEST_F(ReadableValuesWindowTest, ACompanionFileWithTheTimeoutsAloneKeepsTheStartUpColumns) {
  MakeDatabase(DatabaseFile(), Rows());
  std::vector<bool> startUp;
  {
    TfFoablak& w = Launch();
    for (int c = 0; c < Grid().ColumnCount(); ++c) startUp.push_back(!Ctl<QTableView>(w, "ParamGrid")->isColumnHidden(c));
    Stop();
  }
  WriteFileBytes(DatabaseIniFile(), "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=400\r\n");
  TfFoablak& w = Launch();
  std::vector<bool> shown;
  for (int c = 0; c < Grid().ColumnCount(); ++c) shown.push_back(!Ctl<QTableView>(w, "ParamGrid")->isColumnHidden(c));
  EXPECT_EQ(shown, startUp);
  EXPECT_LT(std::count(shown.begin(), shown.end(), true), Grid().ColumnCount());
}

}  // namespace
