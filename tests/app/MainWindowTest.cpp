// The main window's start-up state, its two modes, the device buttons and the log window
// toggle, offscreen.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "app/SmallWidgets.h"
#include "app/uFejlesztoi.h"
#include "comms/ZEBComms.h"
#include "app/WindowTestSupport.h"

namespace {

// Turns a UTF-8 literal into a QString, so that expected texts with Hungarian letters outside
// ASCII compare exactly with what the widgets hold.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Lists the header texts of the shown columns in the order the user sees them, skipping hidden
// columns.
QStringList VisibleHeaders(QTableView& view) {
  QStringList headers;
  QHeaderView* h = view.horizontalHeader();
  for (int visual = 0; visual < h->count(); ++visual) {
    // Hiding and header data go by logical column, so each visual position is mapped back first; a
    // moved column then appears where it is seen, not where the model keeps it.
    const int logical = h->logicalIndex(visual);
    if (!view.isColumnHidden(logical)) headers << view.model()->headerData(logical, Qt::Horizontal).toString();
  }
  return headers;
}

// Everything the two modes switch, to compare one layout with another.
struct Layout {
  // Each flag is read with isHidden rather than isVisible, so a control's own state can be checked
  // before the window has ever been shown.
  bool designStripShown, connectionShown, designChecked, cellEditing, ledEnabled;
  QAbstractItemView::SelectionBehavior selection;
  QAbstractItemView::EditTriggers editTriggers;
  std::vector<bool> buttons;
  // The defaulted comparison covers every field, the buttons vector included, so two layouts are
  // equal only if all of them match.
  bool operator==(const Layout&) const = default;
};

// The buttons vector is left empty in the initializer and filled afterwards from the panel.
Layout LayoutOf(TfFoablak& w) {
  Layout l{!Ctl<QWidget>(w, "panelParamSchemeEditor")->isHidden(),
           !Ctl<QGroupBox>(w, "grpConnection")->isHidden(),
           Ctl<QAction>(w, "menuEditable")->isChecked(),
           Ctl<QCheckBox>(w, "chbCellEditing")->isChecked(),
           Ctl<TLed>(w, "iLedRound")->isEnabled(),
           Ctl<QTableView>(w, "ParamGrid")->selectionBehavior(),
           Ctl<QTableView>(w, "ParamGrid")->editTriggers(),
           {}};
  // The flags follow the order PanelButtons returns, and kOnlyIniButtons is compared with them
  // position by position.
  for (QPushButton* b : PanelButtons(w)) l.buttons.push_back(b->isEnabled());
  return l;
}

// Ten flags in PanelButtons order: only the fifth and sixth are on, the two buttons the LED test
// calls the INI buttons.
const std::vector<bool> kOnlyIniButtons = {false, false, false, false, true, true, false, false, false, false};

// The three-row database is made before Start, so start-up opens it as the default database and
// fills the grid from it.
TEST_F(WindowTest, StartsInUseModeWithTheDefaultDatabaseOpen) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  QTableView* ParamGrid = Ctl<QTableView>(w, "ParamGrid");
  QTabWidget* pcTypes = Ctl<QTabWidget>(w, "pcTypes");

  EXPECT_EQ(w.windowTitle(), "Quorvant ParamDeck V1.2.3.4");
  EXPECT_EQ(Ctl<TDoubleClickLabel>(w, "labParamDB")->text().toStdString(), DatabaseFile().string());
  EXPECT_TRUE(w.Model().DatabaseOpen());
  // No dialog appears at start-up when the default database opens without error.
  EXPECT_TRUE(dialogs_.messages.empty());

  const Layout l = LayoutOf(w);
  EXPECT_FALSE(l.designStripShown);
  EXPECT_TRUE(l.connectionShown);
  EXPECT_TRUE(Ctl<QGroupBox>(w, "grpConnection")->isEnabled());
  EXPECT_FALSE(l.designChecked);
  EXPECT_TRUE(Ctl<QAction>(w, "menuEditable")->isEnabled());
  EXPECT_EQ(l.selection, QAbstractItemView::SelectRows);
  EXPECT_EQ(l.buttons, kOnlyIniButtons);
  EXPECT_TRUE(l.ledEnabled);
  EXPECT_FALSE(w.LedLit());
  EXPECT_FALSE(w.DesignerVisible());
  // A PendingRow of -1 means that no device operation waits for an answer.
  EXPECT_EQ(Inside(w).Obj().PendingRow, -1);

  // The grid: shown and sorted by address; the set value of the table's first record is
  // the current cell, and the view shows the model's selection.
  EXPECT_FALSE(ParamGrid->isHidden());
  ASSERT_EQ(ParamGrid->model()->rowCount(), 3);
  // Row 0 holds address 0 and row 2 the measurement interval, as the address sort puts them.
  EXPECT_EQ(ParamGrid->model()->index(0, colCim).data().toString(), "0");
  EXPECT_EQ(ParamGrid->model()->index(2, colLeiras).data().toString(), U("Mérési időköz"));
  // The view's current row must be the one the model calls selected, here row 2.
  EXPECT_EQ(ParamGrid->currentIndex().row(), w.Model().ParamGrid.SelectedRow());
  EXPECT_EQ(ParamGrid->currentIndex().row(), 2);
  EXPECT_EQ(ParamGrid->currentIndex().column(), colBeallitott_ertek);

  // The seven columns after start-up; the other eight come back from the pop-up menu.
  EXPECT_EQ(VisibleHeaders(*ParamGrid), (QStringList{U("Cím"), U("Leírás"), U("Méret"), U("Típus"), U("Alapérték"),
                                                       U("Beállított érték"), U("A bájtok egyenként")}));
  // The action has to be attached to the grid itself, so the grid's pop-up menu offers it.
  ASSERT_TRUE(ParamGrid->actions().contains(Ctl<QAction>(w, "menuShowAll")));
  Ctl<QAction>(w, "menuShowAll")->trigger();
  // All 15 columns: the 7 shown at start-up plus the 8 restored, led by ID, which is hidden at
  // start-up.
  EXPECT_EQ(VisibleHeaders(*ParamGrid).size(), 15);
  EXPECT_EQ(VisibleHeaders(*ParamGrid).first(), "ID");

  // The value editor's seven tabs; the last is never shown.
  ASSERT_EQ(pcTypes->count(), 7);
  EXPECT_EQ(pcTypes->tabText(0), "Bitek");
  // Index 6 is the seventh tab, the one that is never shown.
  EXPECT_FALSE(pcTypes->isTabVisible(6));
  EXPECT_TRUE(Ctl<QCheckBox>(w, "chbPreserveAddress")->isChecked());

  // The log window exists hidden; the engine has been made and writes to its log.
  EXPECT_TRUE(Ctl<TfFejlesztoi>(w, "fFejlesztoi")->isHidden());
  EXPECT_FALSE(Ctl<QAction>(w, "Konzolablak1")->isChecked());
  ASSERT_NE(Inside(w).Engine(), nullptr);
  // The pointers are compared, so the engine must write through the application's own log writer,
  // not a copy.
  EXPECT_EQ(Inside(w).Engine()->Logging.LogWriter, &w.App().LogWriter());
}

// No database is made first, so this run also shows the one created on first start.
TEST_F(WindowTest, TheRunIsFramedInTheLogFile) {
  Start();
  Stop();
  const std::vector<std::string> log = LogMessages(LogFile());
  // With at least three entries, the second one exists and the last is a separate entry from the
  // first two.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "Quorvant ParamDeck V1.2.3.4 elindítva");
  EXPECT_EQ(log[1], "Adatbázis megnyitása: " + DatabaseFile().string());
  EXPECT_EQ(log.back(), "Programleállítás");
  // A first start creates the database beside the program.
  EXPECT_TRUE(std::filesystem::is_regular_file(DatabaseFile()));
}

TEST_F(WindowTest, DesignModeAndBackRestoresTheStartUpLayout) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  QTableView* ParamGrid = Ctl<QTableView>(w, "ParamGrid");
  QAction* menuEditable = Ctl<QAction>(w, "menuEditable");
  w.show();
  // The start-up layout is captured once, and every later comparison in this test is made against
  // it.
  const Layout startUp = LayoutOf(w);

  menuEditable->trigger();
  const Layout design = LayoutOf(w);
  EXPECT_TRUE(design.designStripShown);
  EXPECT_FALSE(design.connectionShown);
  EXPECT_TRUE(design.designChecked);
  EXPECT_EQ(design.selection, QAbstractItemView::SelectItems);
  EXPECT_FALSE(design.ledEnabled);
  // Design mode leaves the device buttons as at start-up, with only the two INI buttons on.
  EXPECT_EQ(design.buttons, kOnlyIniButtons);
  EXPECT_TRUE(w.DesignerVisible());
  EXPECT_TRUE(w.Model().DesignMode);

  // Cell editing on, then "Szerkesztés befejezése".
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbCellEditing"), Qt::LeftButton);
  ASSERT_TRUE(Ctl<QCheckBox>(w, "chbCellEditing")->isChecked());
  EXPECT_NE(ParamGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(ParamGrid->model()->flags(ParamGrid->model()->index(0, colLeiras)) & Qt::ItemIsEditable);
  // The save button ends design mode. Because the comparison covers every Layout field, cell
  // editing and the edit triggers must be reset as well.
  QTest::mouseClick(Ctl<QPushButton>(w, "PModositasokMentese"), Qt::LeftButton);

  EXPECT_EQ(LayoutOf(w), startUp);
  EXPECT_FALSE(w.Model().DesignMode);
  EXPECT_FALSE(ParamGrid->model()->flags(ParamGrid->model()->index(0, colLeiras)) & Qt::ItemIsEditable);

  // Unchecking the menu item goes back the same way.
  menuEditable->trigger();
  // The first trigger enters design mode and the second unchecks the item, which must undo it
  // exactly as the save button does.
  menuEditable->trigger();
  EXPECT_EQ(LayoutOf(w), startUp);
}

// All steps run on one window, and each step starts from the state the previous one left behind.
TEST_F(WindowTest, DeviceButtonsFollowTheLed) {
  TfFoablak& w = Start();
  const std::vector<bool> all(10, true);
  struct Step {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*act)(TfFoablak&);
    std::vector<bool> buttons;
    bool ledEnabled;
  };
  const Step steps[] = {
      {"dark LED: enabling changes nothing", [](TfFoablak& x) { x.EnableDeviceButtons(); }, kOnlyIniButtons, true},
      {"lit LED: enabling turns every button on",
       [](TfFoablak& x) {
         // The LED is lit before the enabling call; step one shows that enabling alone does
         // nothing while the LED is dark.
         x.SetLedLit(true);
         x.EnableDeviceButtons();
       },
       all, true},
      {"disabling leaves the two INI buttons", [](TfFoablak& x) { x.DisableDeviceButtons(); }, kOnlyIniButtons, false},
      {"design mode keeps them off", [](TfFoablak& x) { Ctl<QAction>(x, "menuEditable")->trigger(); }, kOnlyIniButtons, false},
      {"use mode with the LED lit brings them back", [](TfFoablak& x) { Ctl<QAction>(x, "menuEditable")->trigger(); }, all, true},
  };
  // SCOPED_TRACE adds the step's description to any failure inside that pass.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(w);
    const Layout l = LayoutOf(w);
    EXPECT_EQ(l.buttons, s.buttons);
    EXPECT_EQ(l.ledEnabled, s.ledEnabled);
  }
  // Disabling the buttons and switching modes never darken the LED: it stays lit from step two
  // onward.
  EXPECT_TRUE(w.LedLit());
}

TEST_F(WindowTest, ConsoleItemFollowsTheLogWindow) {
  TfFoablak& w = Start();
  QAction* Konzolablak1 = Ctl<QAction>(w, "Konzolablak1");
  TfFejlesztoi* fFejlesztoi = Ctl<TfFejlesztoi>(w, "fFejlesztoi");
  w.show();
  Konzolablak1->trigger();
  EXPECT_TRUE(fFejlesztoi->isVisible());
  EXPECT_TRUE(Konzolablak1->isChecked());
  // "Kommunikációs napló" is the tab shown first.
  EXPECT_EQ(Ctl<QTabWidget>(*fFejlesztoi, "pcLogs")->tabText(Ctl<QTabWidget>(*fFejlesztoi, "pcLogs")->currentIndex()), U("Kommunikációs napló"));
  Konzolablak1->trigger();
  EXPECT_FALSE(fFejlesztoi->isVisible());
  EXPECT_FALSE(Konzolablak1->isChecked());

  Konzolablak1->trigger();
  ASSERT_TRUE(Konzolablak1->isChecked());
  // Closing the window itself also unchecks the menu item, so the item follows the window's
  // visibility and not only its own triggers.
  fFejlesztoi->close();  // its own close button
  EXPECT_FALSE(fFejlesztoi->isVisible());
  EXPECT_FALSE(Konzolablak1->isChecked());
}

TEST_F(WindowTest, HeaderClicksSortAndRowClicksSelectWholeRows) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  TfFoablak& w = Start();
  QTableView* ParamGrid = Ctl<QTableView>(w, "ParamGrid");
  w.show();
  // Waiting until the window is exposed gives its header sections and cells real positions for the
  // mouse clicks.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QHeaderView* header = ParamGrid->horizontalHeader();
  // A point 5 pixels into the description section, halfway down the header. Section positions are
  // in viewport coordinates, which is why the header's viewport gets the click.
  const QPoint leiras(header->sectionViewportPosition(colLeiras) + 5, header->height() / 2);

  // The first click sorts ascending, which puts "Gépcím" first; the second click reverses the
  // order, which puts "Sorozatszám" first.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, leiras);
  EXPECT_EQ(w.Model().ParamGrid.SortColumn(), colLeiras);
  EXPECT_EQ(ParamGrid->model()->index(0, colLeiras).data().toString(), U("Gépcím"));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, leiras);
  EXPECT_EQ(ParamGrid->model()->index(0, colLeiras).data().toString(), U("Sorozatszám"));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  // The cell's rectangle is taken after sorting, so the click lands on whatever row 1 now is.
  const QRect cell = ParamGrid->visualRect(ParamGrid->model()->index(1, colMeret));
  QTest::mouseClick(ParamGrid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(w.Model().ParamGrid.SelectedRow(), 1);
  EXPECT_EQ(w.Model().ParamGrid.SelectedColumn(), colMeret);
  // Although a single cell was clicked, exactly one whole row is selected.
  EXPECT_EQ(ParamGrid->selectionModel()->selectedRows().size(), 1);
}

}  // namespace
