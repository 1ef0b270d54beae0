// The value editor inside the main window: the grid's selection, the options and the mode
// switches reach it, and its edits reach the grid.

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

#include "WidgetTest.h"
#include "app/NumberEdit.h"
#include "app/ValueEditorsView.h"
#include "params/ParamTestUtil.h"

namespace {

using paramtest::Bytes;
using F = TNumberField;

// U turns a UTF-8 literal into a QString, so that expectations with accented text compare directly
// against what the widgets hold.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class MainWindowEditorsTest : public WindowTest {
 protected:
  // The database is written before Start so the window opens over those three rows. ShowActive
  // waits until the window is active, so that later clicks move the focus.
  TfFoablak& StartShown() {
    MakeDatabase(DatabaseFile(), ThreeRows());  // rows at 0 (byte), 4 (longword), 8 (word) once sorted
    TfFoablak& w = Start();
    ShowActive(w);
    return w;
  }
  // The click lands on the centre of the row's colMeret cell in the grid's viewport. This is a
  // real mouse click rather than a model selection, so the row reaches the editor through the
  // view's own click handling.
  void ClickRow(TfFoablak& w, int row) {
    const QRect cell = Ctl<QTableView>(w, "ParamGrid")->visualRect(Ctl<QTableView>(w, "ParamGrid")->model()->index(row, colMeret));
    QTest::mouseClick(Ctl<QTableView>(w, "ParamGrid")->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Returns the indexes of the pcTypes tabs that are visible, in ascending order. Hidden tabs
  // still count in count(), so the tests compare only the visible ones.
  std::vector<int> VisibleTabs(TfFoablak& w) {
    std::vector<int> v;
    for (int i = 0; i < Ctl<QTabWidget>(w, "pcTypes")->count(); ++i)
      if (Ctl<QTabWidget>(w, "pcTypes")->isTabVisible(i)) v.push_back(i);
    return v;
  }
  // The boxes of the definition's numbers (not the current value), in field order.
  std::vector<TNumberEdit*> DefinitionEdits(TfFoablak& w) {
    // Keeps every number field whose column is not Aktualis_ertek. Each box is looked up by its
    // definition's Name, which has to match the box's object name.
    std::vector<TNumberEdit*> edits;
    for (int k = 0; k < kNumberFieldCount; ++k)
      if (const auto& def = NumberFieldDef(static_cast<TNumberField>(k)); def.Column != TValueColumn::Aktualis_ertek)
        edits.push_back(Ctl<TNumberEdit>(w, std::string(def.Name).c_str()));
    return edits;
  }
  // Reads the background colour that the grid's model gives to the row's colCim cell.
  QColor AddressColour(TfFoablak& w, int row) {
    return Ctl<QTableView>(w, "ParamGrid")->model()->index(row, colCim).data(Qt::BackgroundRole).value<QColor>();
  }
};

TEST_F(MainWindowEditorsTest, AGridClickShowsTheRowAndTypingWritesItBack) {
  TfFoablak& w = StartShown();
  // Right after opening, the tab and description of the table's first row show (it is
  // selected before the grid is sorted by address); its values wait for a selection.
  EXPECT_EQ(VisibleTabs(w), std::vector<int>{static_cast<int>(TEditorTab::Word)});
  EXPECT_EQ(Ctl<QPlainTextEdit>(w, "LeirasMemo")->toPlainText(), U("Mérési időköz"));
  // Before any selection the minimum cell of row 2 is still empty.
  EXPECT_EQ(w.Model().ParamGrid.Cell(colMinimum, 2), "");
  EXPECT_EQ(Ctl<QTabWidget>(w, "pcTypes")->count(), 7);
  ASSERT_EQ(DefinitionEdits(w).size(), 9u);
  EXPECT_EQ(DefinitionEdits(w)[3]->objectName(), "word_min");

  // Row 2 is the word row at address 8 once sorted. Selecting it fills its minimum with two zero
  // bytes, one for each byte of a word.
  ClickRow(w, 2);
  EXPECT_EQ(VisibleTabs(w), std::vector<int>{static_cast<int>(TEditorTab::Word)});
  EXPECT_EQ(Ctl<QTabWidget>(w, "pcTypes")->tabText(static_cast<int>(TEditorTab::Word)), U("Mérési időköz (word)"));
  EXPECT_EQ(Ctl<QPlainTextEdit>(w, "LeirasMemo")->toPlainText(), U("Mérési időköz"));
  EXPECT_EQ(w.Model().ParamGrid.Cell(colMinimum, 2), Bytes({0, 0}));

  TNumberEdit* act = Ctl<TNumberEdit>(w, "word_act");
  QTest::mouseClick(act, Qt::LeftButton);  // selects the 0
  QTest::keyClicks(act, "1234");
  // The box groups the thousands with a no-break space (U+00A0).
  EXPECT_EQ(act->text(), "1" + QString(QChar(0xA0)) + "234");
  // The value is stored low byte first: 1234 = 0x04D2, so the bytes are 0xD2 and then 0x04. The
  // grid's current-value column shows the same value as decimal text.
  EXPECT_EQ(w.Model().ParamGrid.Cell(colAktualis_ertek, 2), Bytes({0xD2, 0x04}));
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->index(2, colBeallitott_ertek).data().toString(), "1234");
}

TEST_F(MainWindowEditorsTest, OptionsReachTheEditorAndTheAddressMarking) {
  TfFoablak& w = StartShown();
  QAction* menuARM_EEPROM = Ctl<QAction>(w, "menuARM_EEPROM");
  ASSERT_TRUE(menuARM_EEPROM->isChecked());  // the settings' default
  // With the option on, rows 0, 1 and 2 (addresses 0, 4 and 8) are all marked red. Turning it off
  // changes only row 2 back to the grid palette's Base colour, while row 1 stays red.
  EXPECT_EQ(AddressColour(w, 0), QColor(Qt::red));
  EXPECT_EQ(AddressColour(w, 1), QColor(Qt::red));
  EXPECT_EQ(AddressColour(w, 2), QColor(Qt::red));  // address 8
  menuARM_EEPROM->trigger();
  EXPECT_EQ(AddressColour(w, 1), QColor(Qt::red));
  EXPECT_EQ(AddressColour(w, 2), Ctl<QTableView>(w, "ParamGrid")->palette().color(QPalette::Base));
  menuARM_EEPROM->trigger();
  EXPECT_EQ(AddressColour(w, 2), QColor(Qt::red));

  ClickRow(w, 0);
  TNumberEdit* act = Ctl<TNumberEdit>(w, "byte_act");
  EXPECT_TRUE(act->isEnabled());
  // Each trigger of menuAddressNotEditable flips whether the byte row's current-value box is
  // enabled.
  Ctl<QAction>(w, "menuAddressNotEditable")->trigger();
  EXPECT_FALSE(act->isEnabled());
  Ctl<QAction>(w, "menuAddressNotEditable")->trigger();
  EXPECT_TRUE(act->isEnabled());
}

TEST_F(MainWindowEditorsTest, TheModeSwitchesReachTheEditor) {
  TfFoablak& w = StartShown();
  ClickRow(w, 0);
  TNumberEdit* act = Ctl<TNumberEdit>(w, "byte_act");
  // In use mode the current-value box is shown and every definition box is read-only.
  EXPECT_TRUE(act->isVisible());
  for (TNumberEdit* e : DefinitionEdits(w)) EXPECT_TRUE(e->isReadOnly());

  // menuEditable switches to design mode: the current-value box is hidden and the definition boxes
  // become editable. A second trigger switches back.
  Ctl<QAction>(w, "menuEditable")->trigger();
  EXPECT_FALSE(act->isVisible());
  for (TNumberEdit* e : DefinitionEdits(w)) EXPECT_FALSE(e->isReadOnly());
  // A definition change in design mode is saved at once.
  TNumberEdit* max = Ctl<TNumberEdit>(w, "byte_max");
  QTest::mouseClick(max, Qt::LeftButton);
  QTest::keyClicks(max, "77");
  EXPECT_EQ(w.Model().ParamGrid.Cell(colMaximum, 0), Bytes({77}));
  // A separate reader opens the same database file, to show that the typed maximum reached the
  // file and not just the grid.
  TfDM reader;
  reader.DataSource = DatabaseFile().string();
  ASSERT_TRUE(reader.Connect() && reader.OpenTable());
  std::vector<std::string> maxima;
  const auto& names = reader.FieldNames();
  // k is the position of the Maximum column among the field names. If the column were missing, k
  // would equal names.size() and r.at(k) would throw.
  const size_t k = std::find(names.begin(), names.end(), "Maximum") - names.begin();
  ASSERT_TRUE(reader.ForEachRecord([&](const std::vector<TFieldValue>& r) { maxima.push_back(r.at(k).Text); }));
  // All records are searched for the value rather than one fixed record.
  EXPECT_NE(std::find(maxima.begin(), maxima.end(), Bytes({77})), maxima.end());

  Ctl<QAction>(w, "menuEditable")->trigger();
  EXPECT_TRUE(act->isVisible());
}

}  // namespace
