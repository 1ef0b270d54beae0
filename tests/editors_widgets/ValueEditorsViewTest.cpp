/*
 * Tests TValueEditorsView, drawn over a TValueEditors that edits a TParamModel's grid. The fixture
 * routes the grid's OnSelectCell to editors.NextGrid1CellClick, so Select(row) fills the editors
 * just as a click in the main window does, and typing writes back into the grid's cells. The view
 * is given the tab widget and the memo to fill. The tests cover the tabs and the box settings at
 * start, showing a selected row, the address option, design and use mode, and the bit, byte-array
 * and string tabs.
 */
#include "app/ValueEditorsView.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "WidgetTest.h"
#include "app/NumberEdit.h"
#include "params/ParamModel.h"
#include "params/ParamTestUtil.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtText.h"

namespace {

using paramtest::Bytes;
using F = TNumberField;

// The view in a window of its own over a model whose grid is wired to the editor as the
// main window wires it.
class ValueEditorsViewTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, which this list needs: dm and messages come before
  // model, and model comes before editors, which edits model.ParamGrid. The grid's columns and the
  // selection hook are set before any row is added or selected.
  ValueEditorsViewTest() : model(dm, messages), editors(model.ParamGrid, [] { return true; }) {
    WidgetApp();
    model.BuildParamGridColumns();
    grid().OnSelectCell = [this](int col, int row) { editors.NextGrid1CellClick(col, row); };
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget;
    auto* memo = new QPlainTextEdit;
    layout->addWidget(tabs);
    layout->addWidget(memo);
    panel = new TValueEditorsView(editors, tabs, memo, &window);
    window.resize(430, 500);
    ShowActive(window);
  }

  TParamGrid& grid() { return model.ParamGrid; }
  // Fills one row inside BeginUpdate/EndUpdate and returns its index. act is the raw current value
  // and names is the bit-name list.
  int AddRow(int64_t cim, int64_t meret, const std::string& tipus, const std::string& leiras,
             const std::string& act = "", const std::string& names = "") {
    grid().BeginUpdate();
    const int row = grid().AddRow();
    grid().SetCellInt(colCim, row, cim);
    grid().SetCellInt(colMeret, row, meret);
    grid().SetCell(colTipus, row, tipus);
    grid().SetCell(colLeiras, row, leiras);
    grid().SetCell(colAktualis_ertek, row, act);
    grid().SetCell(colBitmezonevek, row, names);
    grid().EndUpdate();
    return row;
  }
  // Selecting the colBeallitott_ertek cell fires OnSelectCell, which fills the editors.
  void Select(int row) { grid().SelectCell(colBeallitott_ertek, row); }
  std::vector<int> VisibleTabs() const {
    std::vector<int> v;
    for (int i = 0; i < panel->TypeTabs()->count(); ++i)
      if (panel->TypeTabs()->isTabVisible(i)) v.push_back(i);
    return v;
  }
  // The view scrolls to the cell first, so the returned rectangle is on screen and can be clicked.
  QRect CellRect(QTableView* view, int row, int col) {
    view->scrollTo(view->model()->index(row, col));
    return view->visualRect(view->model()->index(row, col));
  }

  TWidgetAppFirst app;
  TfDM dm;
  paramtest::TRecordedMessages messages;
  TParamModel model;
  TValueEditors editors;
  QWidget window;
  TValueEditorsView* panel;
};

TEST_F(ValueEditorsViewTest, TheTabsAndTheirBoxesAtStart) {
  QTabWidget* tabs = panel->TypeTabs();
  ASSERT_EQ(tabs->count(), 7);
  const char* titles[] = {"Bitek", "Bájt", "Word", "Longword", "Szöveg", "Bájttömb", "Szövegtömb"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(titles[i]));
  // At start all tabs except the last one (index 6) are visible.
  EXPECT_EQ(VisibleTabs(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

  for (int k = 0; k < kNumberFieldCount; ++k) {
    const auto f = static_cast<F>(k);
    TNumberEdit* e = panel->NumberEdit(f);
    SCOPED_TRACE(e->objectName().toStdString());
    EXPECT_EQ(e->objectName().toStdString(), NumberFieldDef(f).Name);
    EXPECT_EQ(e->Number().WholeLen(), 12);
    EXPECT_EQ(e->Number().DecimalLen(), 0);
    EXPECT_FALSE(e->Number().MinChecking() || e->Number().MaxChecking());
    EXPECT_EQ(e->Number().ThousandSeparator(), u'\u00A0');
    EXPECT_EQ(e->Number().DecimalSeparator(), u',');
    EXPECT_FALSE(e->Number().BeepOnError);
    EXPECT_FALSE(e->Number().AutoSelectOnClick);
    // The current-value boxes are editable, bold, centred and cream. The definition boxes are
    // read-only and grey.
    const bool act = NumberFieldDef(f).Column == TValueColumn::Aktualis_ertek;
    EXPECT_EQ(e->isReadOnly(), !act);  // use mode
    EXPECT_EQ(e->font().bold(), act);
    EXPECT_EQ(e->alignment() == Qt::AlignCenter, act);
    EXPECT_EQ(e->palette().color(QPalette::Base),
              act ? TValueEditorsView::Cream() : panel->Grey());
  }
  EXPECT_EQ(panel->NumberEdit(F::word_def)->EditLabel()->text(), QString::fromUtf8("Alapbeállítás:"));
  EXPECT_EQ(panel->NumberEdit(F::lword_act)->EditLabel()->text(), QString::fromUtf8("Aktuális érték:"));
  EXPECT_TRUE(panel->StrEdit(TStrField::str_def)->isReadOnly());
  EXPECT_TRUE(panel->StrEdit(TStrField::str_act)->font().bold());
  EXPECT_FALSE(panel->BitField()->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(panel->BitField()->selectionBehavior(), QAbstractItemView::SelectRows);
  auto* bits = panel->BitField()->model();
  EXPECT_EQ(bits->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Sorszám"));
  EXPECT_EQ(bits->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Aktuális érték"));
  auto* bytes = panel->ByteArr()->model();
  EXPECT_EQ(bytes->headerData(0, Qt::Horizontal).toString(), "");
  EXPECT_EQ(bytes->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Alapbeállítás"));
}

TEST_F(ValueEditorsViewTest, SelectingARowShowsOnlyItsTabAndTypingWritesTheRow) {
  AddRow(5, 1, "byte", Hu("Hőfok"), Bytes({7}));
  Select(0);
  // A byte row shows only tab 1, titled with its description and type in brackets.
  EXPECT_EQ(VisibleTabs(), std::vector<int>{1});
  EXPECT_EQ(panel->TypeTabs()->currentIndex(), 1);
  EXPECT_EQ(panel->TypeTabs()->tabText(1), QString::fromUtf8("Hőfok (byte)"));
  EXPECT_EQ(panel->LeirasMemo()->toPlainText(), QString::fromUtf8("Hőfok"));
  TNumberEdit* act = panel->NumberEdit(F::byte_act);
  EXPECT_EQ(act->text(), "7");
  // Filling the boxes wrote nothing but the normalised empty limits.
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Bytes({7}));
  // The empty minimum becomes one zero byte, the size of a byte.
  EXPECT_EQ(grid().Cell(colMinimum, 0), Bytes({0}));

  QTest::mouseClick(act, Qt::LeftButton);
  QTest::keyClick(act, Qt::Key_End);
  QTest::keyClicks(act, "00");  // 700: every keystroke writes
  // A byte keeps 700 mod 256: 700 = 2·256 + 188, so the cell holds 188 and the set-value column
  // holds "188", while the box still shows 700.
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Bytes({700 % 256}));
  EXPECT_EQ(grid().Cell(colBeallitott_ertek, 0), std::to_string(700 % 256));
  EXPECT_EQ(act->text(), QString("700"));
}

TEST_F(ValueEditorsViewTest, TheMachineAddressOptionDisablesTheCurrentValue) {
  AddRow(0, 1, "byte", "id");
  AddRow(2, 4, "longword", "serial");
  // The flag disables the current-value box and its label for both the byte row at address 0 and
  // the longword row at address 2.
  editors.AddressNotEditable = true;
  Select(0);
  EXPECT_FALSE(panel->NumberEdit(F::byte_act)->isEnabled());
  EXPECT_FALSE(panel->NumberEdit(F::byte_act)->EditLabel()->isEnabled());
  Select(1);
  EXPECT_FALSE(panel->NumberEdit(F::lword_act)->isEnabled());
  editors.AddressNotEditable = false;
  // After clearing the flag, the test calls the cell-click handler again so the editors apply it.
  editors.NextGrid1CellClick(colBeallitott_ertek, 1);
  EXPECT_TRUE(panel->NumberEdit(F::lword_act)->isEnabled());
}

TEST_F(ValueEditorsViewTest, DesignModeSwapsTheEditableControls) {
  AddRow(0, 1, "byte", "b");
  Select(0);
  // Design mode hides the current-value box and its label, makes the definition boxes editable and
  // hides the bit and byte tables' current-value columns.
  editors.EnterDesignMode();
  EXPECT_FALSE(panel->NumberEdit(F::byte_act)->isVisible());
  EXPECT_FALSE(panel->NumberEdit(F::byte_act)->EditLabel()->isVisible());
  EXPECT_FALSE(panel->NumberEdit(F::byte_min)->isReadOnly());
  EXPECT_FALSE(panel->StrEdit(TStrField::str_def)->isReadOnly());
  EXPECT_TRUE(panel->BitField()->isColumnHidden(static_cast<int>(TBitColumn::colBitAct)));
  EXPECT_TRUE(panel->ByteArr()->isColumnHidden(static_cast<int>(TByteColumn::colAct)));

  // The definition boxes write their columns.
  TNumberEdit* max = panel->NumberEdit(F::byte_max);
  max->setFocus();
  // Ctrl+A selects the whole text, so "99" replaces it; the maximum column is written at once.
  QTest::keyClick(max, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(max, "99");
  EXPECT_EQ(grid().Cell(colMaximum, 0), Bytes({99}));

  editors.EnterUseMode();
  EXPECT_TRUE(panel->NumberEdit(F::byte_act)->isVisible());
  EXPECT_TRUE(panel->NumberEdit(F::byte_max)->isReadOnly());
  EXPECT_FALSE(panel->BitField()->isColumnHidden(static_cast<int>(TBitColumn::colBitAct)));
}

TEST_F(ValueEditorsViewTest, BitGridTicksAndNames) {
  // The name list is comma-separated, and the quoted second name contains a space. One byte gives
  // 8 bit rows, and bit 0 is ticked because the value is 0x01.
  AddRow(0, 1, Hu("bitmező"), "flags", Bytes({0x01}), Hu("Start,\"Vész stop\""));
  Select(0);
  EXPECT_EQ(VisibleTabs(), std::vector<int>{0});
  QTableView* view = panel->BitField();
  ASSERT_EQ(view->model()->rowCount(), 8);
  EXPECT_EQ(view->model()->index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);

  // A click on the check box of bit 1 ticks it, rewrites the value and selects the bit.
  const QRect cell = CellRect(view, 1, static_cast<int>(TBitColumn::colBitAct));
  // The click lands 10 pixels into the cell, on its check box. Ticking bit 1 gives 0x01 | 0x02 =
  // 0x03, and the memo shows that bit's name without the quotes.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 10, cell.center().y()));
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Bytes({0x03}));
  EXPECT_EQ(panel->LeirasMemo()->toPlainText(), QString::fromUtf8("Vész stop"));
  // The definition columns take no input in use mode.
  EXPECT_FALSE(view->model()->flags(view->model()->index(1, 1)) & Qt::ItemIsEditable);
}

TEST_F(ValueEditorsViewTest, ByteGridEditInPlace) {
  AddRow(0, 4, Hu("tömb"), "arr");
  Select(0);
  QTableView* view = panel->ByteArr();
  ASSERT_EQ(view->model()->rowCount(), 4);
  const QRect cell = CellRect(view, 3, static_cast<int>(TByteColumn::colAct));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  // A double-click opens the in-place editor, and the test waits until a QLineEdit has the focus.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  ASSERT_TRUE(ProcessUntil([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
  QWidget* editor = QApplication::focusWidget();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "300");
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits the edit from the event loop.
  ProcessUntil([&] { return !grid().Cell(colAktualis_ertek, 0).empty(); });
  // 300 in the last byte keeps 300 mod 256 = 44. The byte column lists each byte as three digits
  // followed by a space.
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Bytes({0, 0, 0, 44}));
  EXPECT_EQ(grid().Cell(colBajtok_erteke, 0), "000 000 000 044 ");
}

TEST_F(ValueEditorsViewTest, StringTabLimitsTypingToTheSize) {
  AddRow(0, 3, "string", "s", "abcdef");
  Select(0);
  QLineEdit* act = panel->StrEdit(TStrField::str_act);
  // A longer value is shown whole; typing cannot make it longer, deleting works.
  EXPECT_EQ(act->text(), "abcdef");
  act->setFocus();
  QTest::keyClick(act, Qt::Key_End);
  QTest::keyClicks(act, "g");
  EXPECT_EQ(act->text(), "abcdef");
  QTest::keyClick(act, Qt::Key_Backspace);
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), "abcde");
  act->selectAll();
  TypeText(act, QString::fromUtf8("őü"));
  // Padded with a zero byte to the size, as the device holds it.
  EXPECT_EQ(grid().Cell(colAktualis_ertek, 0), Hu("őü") + std::string(1, '\0'));
  QTest::keyClicks(act, "xy");
  // After the two accented letters only one more character fits, so of "xy" only x is taken.
  EXPECT_EQ(act->text(), QString::fromUtf8("őüx"));
}

}  // namespace
