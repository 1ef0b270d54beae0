// The design strip and in-place editing wired to the designer, offscreen, against the
// database file.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/WindowTestSupport.h"
#include "params/ParamTestUtil.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class DesignStripTest : public WindowTest {
 protected:
  // Three rows at addresses 10, 14 and 16 with sizes 4, 2 and 8. The window must be exposed before
  // visualRect and mouse clicks mean anything, and then menuEditable switches it into design mode.
  TfFoablak& StartInDesignMode() {
    MakeDatabase(DatabaseFile(), {{10, 4, "longword", "a"}, {14, 2, "word", "b"}, {16, 8, "tömb", "c"}});
    TfFoablak& w = Start();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    Ctl<QAction>(w, "menuEditable")->trigger();
    return w;
  }
  QModelIndex Index(int row, int col) { return Ctl<QTableView>(W(), "ParamGrid")->model()->index(row, col); }
  void ClickCell(int row, int col) {
    const QRect cell = Ctl<QTableView>(W(), "ParamGrid")->visualRect(Index(row, col));
    // Clicks the centre of the cell on the viewport, so selection goes through the view's own
    // mouse handling as a user's click would.
    QTest::mouseClick(Ctl<QTableView>(W(), "ParamGrid")->viewport(), Qt::LeftButton, {}, cell.center());
  }
  QStringList Column(int col) {
    QStringList out;
    for (int r = 0; r < Ctl<QTableView>(W(), "ParamGrid")->model()->rowCount(); ++r) out << Index(r, col).data().toString();
    return out;
  }
  std::vector<bool> OverlapMarks() {
    std::vector<bool> out;
    for (int r = 0; r < Ctl<QTableView>(W(), "ParamGrid")->model()->rowCount(); ++r)
      out.push_back(Index(r, colCim).data(Qt::BackgroundRole).value<QColor>() == QColor(255, 165, 0));
    return out;
  }
  std::vector<std::string> FileColumn(const std::string& field) {
    std::vector<std::string> out;
    // Reads the database file back, so assertions see what was stored and not only what the view
    // holds.
    for (const auto& rec : paramtest::ReadTable(DatabaseFile().string())) out.push_back(rec.at(field));
    return out;
  }
  // Opens the cell's in-place editor and returns it.
  template <class TEditor>
  TEditor* EditorOf(int row, int col) {
    Ctl<QTableView>(W(), "ParamGrid")->setCurrentIndex(Index(row, col));
    Ctl<QTableView>(W(), "ParamGrid")->edit(Index(row, col));
    // The editor is found as a child of the viewport, so the result is null if edit() opened none;
    // callers assert on that.
    return Ctl<QTableView>(W(), "ParamGrid")->viewport()->findChild<TEditor*>();
  }
  // Return in an editor commits it; the view does that from its event queue.
  void Commit(QWidget* editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
};

TEST_F(DesignStripTest, StripButtonsAddMarkRepairMoveAndDelete) {
  TfFoablak& w = StartInDesignMode();
  QTableView* ParamGrid = Ctl<QTableView>(w, "ParamGrid");
  ASSERT_FALSE(Ctl<QWidget>(w, "panelParamSchemeEditor")->isHidden());
  EXPECT_EQ(Ctl<QCheckBox>(w, "chbCellEditing")->text(), U("A cellák  tartalma is szerkeszthető"));

  // The row at 14 as the template: the new row lands at 18, over the row at 16.
  ClickCell(1, colLeiras);
  QTest::mouseClick(Ctl<QPushButton>(w, "UjParam"), Qt::LeftButton);
  // The new row copies the template's size of 2 and starts where the template ends: 14 + 2 = 16.
  // It is then placed at 18.
  EXPECT_EQ(Column(colCim), QStringList({"10", "14", "16", "18"}));
  EXPECT_EQ(ParamGrid->selectionModel()->currentIndex().row(), 3);
  // The row at 16 is 8 bytes long and covers 16 to 23, so it overlaps the new row at 18. Both are
  // marked.
  EXPECT_EQ(OverlapMarks(), (std::vector<bool>{false, false, true, true}));

  QTest::mouseClick(Ctl<QPushButton>(w, "CimekJavitasa"), Qt::LeftButton);
  // Addresses are repacked from zero by size: 0, then 0 + 4 = 4, then 4 + 2 = 6, then 6 + 8 = 14.
  // This shows the third row has size 8.
  EXPECT_EQ(Column(colCim), QStringList({"0", "4", "6", "14"}));
  EXPECT_EQ(FileColumn("Cim"), (std::vector<std::string>{"0", "4", "6", "14"}));
  EXPECT_EQ(OverlapMarks(), (std::vector<bool>{false, false, false, false}));

  ClickCell(3, colLeiras);
  QTest::mouseClick(Ctl<QPushButton>(w, "PFel"), Qt::LeftButton);
  // The copy of "b" moves from row 3 to row 2, and the current index follows it. PLe then moves it
  // back down to row 3.
  EXPECT_EQ(Column(colLeiras), QStringList({"a", "b", "b", "c"}));
  EXPECT_EQ(ParamGrid->selectionModel()->currentIndex().row(), 2);
  QTest::mouseClick(Ctl<QPushButton>(w, "PLe"), Qt::LeftButton);
  EXPECT_EQ(ParamGrid->selectionModel()->currentIndex().row(), 3);

  // The queued Yes answers the delete confirmation; without it the delete would not proceed.
  dialogs_.answers = {TAnswer::ansYes};
  ClickCell(1, colLeiras);
  QTest::mouseClick(Ctl<QPushButton>(w, "ParamTorlese"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].kind, TMessageKind::mkConfirmation);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.questions[0].text), "Törölni fogja a kijelölt paramétert. Biztos benne?");
  // The file order a, c, b shows the moves were saved before the row was deleted.
  EXPECT_EQ(FileColumn("Leiras"), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(ParamGrid->model()->rowCount(), 3);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(DesignStripTest, CellsAreEditedInPlaceWhileTheBoxIsTicked) {
  TfFoablak& w = StartInDesignMode();
  // Even in design mode, cells stay read-only until chbCellEditing is ticked.
  EXPECT_FALSE(Index(0, colTipus).flags() & Qt::ItemIsEditable);
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbCellEditing"), Qt::LeftButton);
  ASSERT_TRUE(Index(0, colTipus).flags() & Qt::ItemIsEditable);

  // The type cell offers the six names; "word" also sets and saves the size.
  auto* types = EditorOf<QComboBox>(2, colTipus);
  ASSERT_NE(types, nullptr);
  QStringList names;
  for (int i = 0; i < types->count(); ++i) names << types->itemText(i);
  EXPECT_EQ(names, QStringList({"byte", "word", "longword", "string", U("tömb"), U("bitmező")}));
  EXPECT_EQ(types->currentText(), U("tömb"));
  types->setCurrentIndex(1);
  Commit(types);
  EXPECT_EQ(Index(2, colMeret).data().toString(), "2");
  // Only row 2 changes. Row 1 was already "word" with size 2, and row 0 keeps "longword" with size
  // 4.
  EXPECT_EQ(FileColumn("Tipus"), (std::vector<std::string>{"longword", "word", "word"}));
  EXPECT_EQ(FileColumn("Meret"), (std::vector<std::string>{"4", "2", "2"}));

  // A record another program deleted: the edit is reported and the cell keeps its text.
  paramtest::Exec(DatabaseFile().string(), "DELETE FROM Parameterek WHERE Leiras = 'a'");
  auto* text = EditorOf<QLineEdit>(0, colLeiras);
  ASSERT_NE(text, nullptr);
  // Selecting the cell has told so once already: the value editor's normalised values for the
  // row cannot be saved either.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  dialogs_.messages.clear();
  text->setText("uj");
  Commit(text);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkError);
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[0].text).rfind("Hiba történt: ", 0), 0u);
  // The failed save leaves the view showing the stored "a" rather than the typed "uj".
  EXPECT_EQ(Index(0, colLeiras).data().toString(), "a");

  // Leaving design mode closes every cell again.
  QTest::mouseClick(Ctl<QPushButton>(w, "PModositasokMentese"), Qt::LeftButton);
  EXPECT_FALSE(Ctl<QCheckBox>(w, "chbCellEditing")->isChecked());
  EXPECT_FALSE(Index(1, colLeiras).flags() & Qt::ItemIsEditable);
}

}  // namespace
