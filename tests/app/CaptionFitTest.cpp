// Every caption of the main window can be read whole at the program's default size and the
// system's default font: labels, check boxes, buttons, tabs, the grid's headers and its
// four-digit addresses.

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include "app/CaptionFit.h"
#include "app/WindowTestSupport.h"
#include "params/ParamGridColumns.h"

namespace {

using captionfit::CutTexts;

TEST_F(WindowTest, EveryCaptionFitsItsWidgetAtTheDefaultSize) {
  MakeDatabase(DatabaseFile(), {{8, 2, "word", "Mérési időköz"},
                                {4000, 4, "longword", "Sorozatszám"},
                                {4090, 4, "longword", "Utolsó"}});
  TfFoablak& w = Start();
  QTableView* ParamGrid = Ctl<QTableView>(w, "ParamGrid");
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The details of the connection, as a technician opens them first.
  Ctl<QPushButton>(w, "buttDetails")->click();
  QApplication::processEvents();
  EXPECT_EQ(CutTexts(w), std::vector<std::string>{});
  // The longword tab's caption with the row's description.
  w.Model().ParamGrid.SelectCell(colLeiras, 1);
  QApplication::processEvents();
  EXPECT_EQ(CutTexts(w), std::vector<std::string>{});

  // A four-digit address fits its cell.
  const int needs = ParamGrid->fontMetrics().horizontalAdvance("4096") +
                    2 * (ParamGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ParamGrid) + 1);
  EXPECT_GE(ParamGrid->columnWidth(colCim), needs);
  EXPECT_GE(ParamGrid->columnWidth(colMeret), needs);

  // Design mode shows its own strip of buttons.
  Ctl<QAction>(w, "menuEditable")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(CutTexts(w), std::vector<std::string>{});
}

TEST_F(WindowTest, AWrappedCheckBoxCaptionTogglesItsBoxWhenClicked) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QCheckBox* box = Ctl<QCheckBox>(w, "chbPreserveAddress");
  ASSERT_TRUE(box->isChecked());
  QLabel* caption = nullptr;
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->buddy() == box) caption = l;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), QString::fromUtf8(
                                 "A pirossal jelölt paramétereket (gépcímek) ne írja felül a teljes tábla kiírásakor"));
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_FALSE(box->isChecked());
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
}

}  // namespace
