// The main window's controls and their wiring, as they stand before the start-up sequence.

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ListCellDelegate.h"
#include "app/ParamGridModel.h"
#include "app/SmallWidgets.h"
#include "app/ValueEditorsView.h"
#include "app/uFoablak.h"

namespace {

// Every caption, hint and menu text in this file passes through here, so all of them are read as
// UTF-8.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The font is taken by value from the widget, so its family and size stay and only the weight
// changes.
QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

// The object name lets the button be found by name. A null hint leaves the status tip unset; the
// design strip passes null for all six of its buttons.
QPushButton* NewButton(const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(U(caption));
  b->setObjectName(name);
  if (hint) b->setStatusTip(U(hint));
  return b;
}

// The owner parents the action, so the action is deleted with it. Actions are not checkable unless
// asked.
QAction* NewAction(QObject* owner, const char* name, const char* caption, bool checkable = false) {
  auto* a = new QAction(U(caption), owner);
  a->setObjectName(name);
  a->setCheckable(checkable);
  return a;
}

}  // namespace

// Builds the status bar label and the menus first, then the splitter with the grid side and the
// editor side, and last the design strip under the splitter.
void TfFoablak::BuildWindow() {
  setObjectName("fFoablak");
  resize(951, 682);
  statusBar()->setObjectName("StatusBar1");
  // Permanent, so that the buttons' hints passing over the status bar leave it alone.
  labCompareStatus = new QLabel;
  labCompareStatus->setObjectName("labCompareStatus");
  statusBar()->addPermanentWidget(labCompareStatus);
  // Menu actions are parented to the window itself. The grid's context actions are made separately
  // in BuildLeftArea.
  BuildMenus();

  Splitter = new QSplitter(Qt::Horizontal);
  Splitter->setObjectName("Splitter");
  Splitter->addWidget(BuildLeftArea());
  // The right side is never narrower than its captions and boxes need (the splitter keeps
  // each side's layout minimum); the grid takes what is left.
  Splitter->addWidget(BuildRightArea());
  // Neither side can be dragged shut, whatever the handle's position.
  Splitter->setCollapsible(0, false);
  Splitter->setCollapsible(1, false);
  // Only the left side has a stretch factor; the right keeps the default 0. When the window
  // widens, the grid gets the extra width and the editor side keeps its width.
  Splitter->setStretchFactor(0, 1);
  // 503 + 448 = 951, the window width set above, so the first layout starts from this split.
  Splitter->setSizes({503, 448});

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  // The splitter takes all spare height; the design strip keeps only its size hint.
  layout->addWidget(Splitter, 1);
  layout->addWidget(BuildDesignStrip());
  setCentralWidget(central);
}

// Builds four menus: database, options, fleet and about. Each action's object name is its member
// name, and the handlers are connected at the end once every action exists.
void TfFoablak::BuildMenus() {
  QMenu* db = menuBar()->addMenu(U("&Adatbázis"));
  FileOpen1 = NewAction(this, "FileOpen1", "Paraméter-adatbázis &megnyitása...");
  // Ctrl+O opens another parameter database from anywhere in the window.
  FileOpen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  FileOpen1->setStatusTip(U("Másik paraméter-adatbázis megnyitása"));
  menuEditable = NewAction(this, "menuEditable", "A paramétertábla áttervezhető", true);
  menuExportToINI = NewAction(this, "menuExportToINI", "A paramétertábla exportja...");
  menuDebugWin = NewAction(this, "menuDebugWin", "Fejlesztői ablak mutatása", true);
  // Built, added and connected like the rest, but hidden from the start.
  menuDebugWin->setVisible(false);
  Konzolablak1 = NewAction(this, "Konzolablak1", "Konzolablak", true);
  FileExit1 = NewAction(this, "FileExit1", "&Kilépés");
  db->addAction(FileOpen1);
  db->addAction(menuEditable);
  db->addAction(menuExportToINI);
  db->addSeparator();
  db->addAction(menuDebugWin);
  db->addAction(Konzolablak1);
  db->addSeparator();
  db->addAction(FileExit1);

  QMenu* options = menuBar()->addMenu(U("Opciók"));
  // Of the five checkable options, only menuAddressNotEditable and menuARM_EEPROM get a triggered
  // handler below. The other three only toggle their checked state here.
  menuAutoRestart = NewAction(this, "menuAutoRestart", "Paraméter kiírása után automatikus újraindítás", true);
  menuAutoReload = NewAction(this, "menuAutoReload", "Paraméter kiírása után automatikus újraolvasás", true);
  menuAddressNotEditable = NewAction(this, "menuAddressNotEditable", "A gépcím sora nem szerkeszthető", true);
  menuARM_EEPROM = NewAction(this, "menuARM_EEPROM",
                             "1 kbyte-os EEPROM (az újabb, nagyobb EEPROM-mal rendelkező készülékekhez)", true);
  menuVerifyAfterWrite =
      NewAction(this, "menuVerifyAfterWrite", "Kiírás után visszaolvasás és ellenőrzés", true);
  menuVerifyAfterWrite->setStatusTip(
      U("A kiírt bájtok visszaolvasása a kiírás után, és minden eltérés jelzése (egy paraméter, teljes tábla, "
        "csak az eltérők)"));
  menuSaveOptions = NewAction(this, "menuSaveOptions", "Opciók mentése");
  // Added in the order listed, which is the order the menu shows them.
  for (QAction* a : {menuAutoRestart, menuAutoReload, menuAddressNotEditable, menuARM_EEPROM, menuVerifyAfterWrite})
    options->addAction(a);
  options->addSeparator();
  options->addAction(menuSaveOptions);

  QMenu* fleet = menuBar()->addMenu(U("&Flotta"));
  menuFleet = NewAction(this, "menuFleet", "Flottaművelet...");
  menuFleet->setStatusTip(U("Egy változtatás sok, a szerverhez kapcsolódó készülékre"));
  fleet->addAction(menuFleet);

  QMenu* about = menuBar()->addMenu(U("&Névjegy"));
  HelpAbout1 = NewAction(this, "HelpAbout1", "&Névjegy");
  about->addAction(HelpAbout1);

  // triggered carries a bool. Qt drops it for handlers that take no argument, so the same form
  // serves checkable and plain actions.
  connect(FileOpen1, &QAction::triggered, this, &TfFoablak::FileOpen1Execute);
  connect(menuEditable, &QAction::triggered, this, &TfFoablak::menuEditableClick);
  connect(menuExportToINI, &QAction::triggered, this, &TfFoablak::menuExportToINIClick);
  connect(menuDebugWin, &QAction::triggered, this, &TfFoablak::menuDebugWinClick);
  connect(Konzolablak1, &QAction::triggered, this, &TfFoablak::Konzolablak1Click);
  connect(FileExit1, &QAction::triggered, this, &TfFoablak::FileExit1Execute);
  connect(menuAddressNotEditable, &QAction::triggered, this, &TfFoablak::menuAddressNotEditableClick);
  connect(menuARM_EEPROM, &QAction::triggered, this, &TfFoablak::menuARM_EEPROMClick);
  connect(menuSaveOptions, &QAction::triggered, this, &TfFoablak::menuSaveOptionsClick);
  connect(HelpAbout1, &QAction::triggered, this, &TfFoablak::HelpAbout1Execute);
  connect(menuFleet, &QAction::triggered, this, &TfFoablak::menuFleetClick);
}

// Left: the database header strip over the parameter grid.
QWidget* TfFoablak::BuildLeftArea() {
  auto* left = new QWidget;
  auto* layout = new QVBoxLayout(left);
  // No right or bottom margin, so the area meets the splitter handle and the window edge directly.
  layout->setContentsMargins(4, 4, 0, 0);

  auto* header = new QHBoxLayout;
  labParamDBCaption = new QLabel(U("A paramétertábla adatbázisa:"));
  labParamDBCaption->setObjectName("labParamDBCaption");
  labParamDBCaption->setFont(Bold(labParamDBCaption->font()));
  // The double-click label shows the current database. Its doubleClicked goes to the same handler
  // as FileOpen1.
  labParamDB = new TDoubleClickLabel;
  labParamDB->setObjectName("labParamDB");
  labParamDB->setStatusTip(U("Dupla kattintás: másik paraméter-adatbázis megnyitása"));
  // With text interaction off, the mouse is not taken up by text selection and reaches the label's
  // own handling.
  labParamDB->setTextInteractionFlags(Qt::NoTextInteraction);
  header->addWidget(labParamDBCaption);
  // Stretch 1: the database name takes the remaining width, and the bold caption keeps its natural
  // size.
  header->addWidget(labParamDB, 1);
  layout->addLayout(header);
  connect(labParamDB, &TDoubleClickLabel::doubleClicked, this, &TfFoablak::FileOpen1Execute);
  layout->addWidget(BuildFilterBar());

  ParamGrid = new QTableView;
  ParamGrid->setObjectName("ParamGrid");
  ParamGrid->setStatusTip(U("A paramétertábla; a fejlécre kattintva rendezhető"));
  // The Qt model wraps model_.ParamGrid, has no QObject parent and is owned through gridModel_.
  // setModel only points the view at it.
  gridModel_ = std::make_unique<TParamGridModel>(model_.ParamGrid, nullptr);
  ParamGrid->setModel(gridModel_.get());
  // One row at a time. The current cell, not the selection, is what is reported to the model
  // below.
  ParamGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ParamGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The columns decide what takes input; the type cell offers the six type names.
  ParamGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  // The delegate is parented to the view and reads model_.ParamGrid directly to decide each cell's
  // editor.
  ParamGrid->setItemDelegate(new TListCellDelegate(model_.ParamGrid, ParamGrid));
  // Row height is the font's line height plus 4 pixels. For example, a 16-pixel font gives
  // 20-pixel rows.
  ParamGrid->verticalHeader()->setDefaultSectionSize(ParamGrid->fontMetrics().height() + 4);
  // Columns can be dragged and resized. ConnectGridView writes each move and resize back into
  // model_.ParamGrid.
  ParamGrid->horizontalHeader()->setSectionsMovable(true);
  ParamGrid->horizontalHeader()->setSectionsClickable(true);
  // Clicks still reach GridHeaderClicked; only the header's own sort arrow is hidden.
  ParamGrid->horizontalHeader()->setSortIndicatorShown(false);
  layout->addWidget(ParamGrid, 1);

  Kinzetmentse1 = NewAction(this, "Kinzetmentse1", "Kinézet mentése...");
  Kinzetbetltse1 = NewAction(this, "Kinzetbetltse1", "Kinézet betöltése...");
  menuShowAll = NewAction(this, "menuShowAll", "Elrejtett oszlopok mutatása");
  menuExcelExport = NewAction(this, "menuExcelExport", "Excel-export...");
  // A right click on the grid shows exactly the actions added to it, in the order given on the
  // next line.
  ParamGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
  ParamGrid->addActions({Kinzetmentse1, Kinzetbetltse1, menuShowAll, menuExcelExport});
  connect(Kinzetmentse1, &QAction::triggered, this, &TfFoablak::IniMentClick);
  connect(Kinzetbetltse1, &QAction::triggered, this, &TfFoablak::IniToltClick);
  connect(menuShowAll, &QAction::triggered, this, &TfFoablak::buttShowAllClick);
  connect(menuExcelExport, &QAction::triggered, this, &TfFoablak::PExcelExportClick);
  // This must come after setModel: the view's selection model, which it connects to, exists only
  // once a model is set.
  ConnectGridView();
  return left;
}

// Right: the connection group over the value editor with its button panel.
QWidget* TfFoablak::BuildRightArea() {
  auto* right = new QWidget;
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 4, 4, 0);
  // The connection group sits on top, then the hidden fleet notice, then the editor row.
  layout->addWidget(BuildConnectionGroup());
  labConnectionLocked = new QLabel(U("Flottaművelet fut, a szerverport az övé."));
  labConnectionLocked->setObjectName("labConnectionLocked");
  // Hidden from the start.
  labConnectionLocked->setVisible(false);
  layout->addWidget(labConnectionLocked);
  auto* editorRow = new QHBoxLayout;
  // The value editor takes the spare width; the button panel keeps its own width.
  editorRow->addWidget(BuildValueEditor(), 1);
  editorRow->addWidget(BuildButtonPanel());
  // Stretch 1 gives the editor row all height below the connection group.
  layout->addLayout(editorRow, 1);
  return right;
}

QWidget* TfFoablak::BuildValueEditor() {
  auto* editor = new QWidget;
  auto* layout = new QVBoxLayout(editor);
  layout->setContentsMargins(0, 0, 0, 0);

  // The check box gets no text of its own. It is handed, together with the caption, to
  // TWrappingCheckBox, and that wrapper is what goes into the layout. It starts checked.
  chbPreserveAddress = new QCheckBox;
  chbPreserveAddress->setObjectName("chbPreserveAddress");
  chbPreserveAddress->setFont(Bold(chbPreserveAddress->font()));
  chbPreserveAddress->setChecked(true);
  layout->addWidget(new TWrappingCheckBox(
      chbPreserveAddress, U("A pirossal jelölt paramétereket (gépcímek) ne írja felül a teljes tábla kiírásakor")));

  pcTypes = new QTabWidget;
  pcTypes->setObjectName("pcTypes");
  // Seven tab pages, added empty, each carrying its type's object name. The tab index follows this
  // order from 0 to 6.
  const std::pair<const char*, const char*> tabs[] = {
      {"tsBitField", "Bitek"}, {"tsByte", "Bájt"},        {"tsWord", "Word"},          {"tsLWord", "Longword"},
      {"tsStr", "Szöveg"},     {"tsByteArr", "Bájttömb"}, {"tsStrArr", "Szövegtömb"},
  };
  for (const auto& [name, caption] : tabs) {
    auto* page = new QWidget;
    page->setObjectName(name);
    pcTypes->addTab(page, U(caption));
  }
  // count() - 1 is the seventh page, tsStrArr. It stays in the widget, so indexes 0 to 6 still
  // hold, but its tab is not shown.
  pcTypes->setTabVisible(pcTypes->count() - 1, false);
  layout->addWidget(pcTypes, 1);

  LeirasMemo = new QPlainTextEdit;
  LeirasMemo->setObjectName("LeirasMemo");
  // The description box is at most four text lines high. For example, a 15-pixel line height gives
  // 60 pixels.
  LeirasMemo->setMaximumHeight(LeirasMemo->fontMetrics().height() * 4);
  layout->addWidget(LeirasMemo);
  labPName = new QLabel;
  labPName->setObjectName("labPName");
  labPData = new QLabel;
  labPData->setObjectName("labPData");
  layout->addWidget(labPName);
  layout->addWidget(labPData);
  // Made last, because it needs the finished pcTypes and LeirasMemo. The window owns it through a
  // unique_ptr.
  ValueEditorsView = std::make_unique<TValueEditorsView>(valueEditors_, pcTypes, LeirasMemo);
  return editor;
}

QWidget* TfFoablak::BuildButtonPanel() {
  auto* panel = new QWidget;
  panel->setObjectName("ButtonPanel");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  PBeolvas = NewButton("PBeolvas", "Beolvasás", "A kijelölt paraméter beolvasása a készülékből");
  PKiir = NewButton("PKiir", "Kiírás", "A kijelölt paraméter kiírása a készülékbe");
  PTablaBeolvas = NewButton("PTablaBeolvas", "Teljes olvasás", "A teljes paramétertábla beolvasása");
  PTablaKiir = NewButton("PTablaKiir", "Teljes kiírás", "A teljes paramétertábla kiírása");
  // As wired below, buttSaveIni loads values from an INI file through PTablaLoadClick, and
  // buttLoadIni saves them through PTablaSaveClick. The captions agree with the handlers.
  buttSaveIni = NewButton("buttSaveIni", " Betöltés INI-ből", "Az értékek betöltése INI-fájlból");
  buttLoadIni = NewButton("buttLoadIni", "Mentés\nINI-be", "Az értékek mentése INI-fájlba");
  UjraButt = NewButton("UjraButt", "Újraindítási parancs", "A készülék újraindítása");
  ParamUjraButt = NewButton("ParamUjraButt", "Paraméterek újraolvastatása", "A készülék újraolvassa a paramétereit");
  CSYSIKuldese = NewButton("CSYSIKuldese", "CSYSI küldése", "A CSYSI parancs elküldése a készüléknek");
  buttSetDefaultForAll = NewButton("buttSetDefaultForAll", "Alapértékek beállítása",
                                   "Minden paraméter aktuális értéke az alapértéke lesz");
  // ButtonPanel holds these ten buttons in panel order. buttCompare and buttWriteDifferent, added
  // after them, are not in it.
  ButtonPanel = {PBeolvas, PKiir, PTablaBeolvas, PTablaKiir, buttSaveIni, buttLoadIni, UjraButt, ParamUjraButt,
                 CSYSIKuldese, buttSetDefaultForAll};
  for (QPushButton* b : ButtonPanel) layout->addWidget(b);

  buttCompare = NewButton("buttCompare", "Összehasonlítás...",
                          "Az aktuális értékek összehasonlítása a készülékkel, egy értékfájllal vagy az "
                          "alapértékekkel; semmit sem ír");
  // The menu is parented to the button. setMenu makes a click on the button open the menu, so
  // buttCompare has no clicked handler of its own.
  auto* compareMenu = new QMenu(buttCompare);
  compareMenu->setObjectName("compareMenu");
  actCompareDevice = NewAction(compareMenu, "actCompareDevice", "A készülékkel (teljes olvasás)");
  actCompareFile = NewAction(compareMenu, "actCompareFile", "Értékfájllal (INI)...");
  actCompareDefaults = NewAction(compareMenu, "actCompareDefaults", "Az alapértékekkel");
  actCompareEnd = NewAction(compareMenu, "actCompareEnd", "Az összehasonlítás befejezése");
  // Ending a comparison is off until a comparison has been started.
  actCompareEnd->setEnabled(false);
  compareMenu->addActions({actCompareDevice, actCompareFile, actCompareDefaults});
  compareMenu->addSeparator();
  compareMenu->addAction(actCompareEnd);
  buttCompare->setMenu(compareMenu);
  buttWriteDifferent = NewButton("buttWriteDifferent", "Csak az eltérők kiírása",
                                 "Csak a készülékben tárolttól eltérő paraméterek kiírása, egyenként");
  layout->addWidget(buttCompare);
  layout->addWidget(buttWriteDifferent);
  // The stretch keeps the buttons packed at the top of the panel.
  layout->addStretch();
  connect(actCompareDevice, &QAction::triggered, this, &TfFoablak::CompareWithDeviceClick);
  connect(actCompareFile, &QAction::triggered, this, &TfFoablak::CompareWithFileClick);
  connect(actCompareDefaults, &QAction::triggered, this, &TfFoablak::CompareWithDefaultsClick);
  connect(actCompareEnd, &QAction::triggered, this, &TfFoablak::EndComparisonClick);
  connect(buttWriteDifferent, &QPushButton::clicked, this, &TfFoablak::WriteDifferentClick);

  connect(PBeolvas, &QPushButton::clicked, this, &TfFoablak::PBeolvasClick);
  connect(PKiir, &QPushButton::clicked, this, &TfFoablak::PKiirClick);
  connect(PTablaBeolvas, &QPushButton::clicked, this, &TfFoablak::PTablaBeolvasClick);
  connect(PTablaKiir, &QPushButton::clicked, this, &TfFoablak::PTablaKiirClick);
  connect(buttSaveIni, &QPushButton::clicked, this, &TfFoablak::PTablaLoadClick);
  connect(buttLoadIni, &QPushButton::clicked, this, &TfFoablak::PTablaSaveClick);
  connect(UjraButt, &QPushButton::clicked, this, &TfFoablak::UjraButtClick);
  connect(ParamUjraButt, &QPushButton::clicked, this, &TfFoablak::ParamUjraButtClick);
  connect(CSYSIKuldese, &QPushButton::clicked, this, &TfFoablak::CSYSIKuldeseClick);
  connect(buttSetDefaultForAll, &QPushButton::clicked, this, &TfFoablak::buttSetDefaultForAllClick);
  return panel;
}

// Over the grid: the quick filter, and the comparison's filter while a comparison is shown.
QWidget* TfFoablak::BuildFilterBar() {
  auto* bar = new QWidget;
  bar->setObjectName("panelFilter");
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(U("Szűrés:"));
  edQuickFilter = new QLineEdit;
  edQuickFilter->setObjectName("edQuickFilter");
  edQuickFilter->setPlaceholderText(U("leírás, kategória vagy cím (pl. 10-20)"));
  edQuickFilter->setClearButtonEnabled(true);
  edQuickFilter->setStatusTip(
      U("Csak azok a sorok látszanak, amelyek leírása vagy kategóriája tartalmazza a szavakat, vagy amelyek "
        "a megadott címet vagy címtartományt foglalják el"));
  // Links the caption to the field it names.
  caption->setBuddy(edQuickFilter);
  chbOnlyDifferent = new QCheckBox(U("Csak az eltérők"));
  chbOnlyDifferent->setObjectName("chbOnlyDifferent");
  chbOnlyDifferent->setStatusTip(U("Csak az összehasonlításban eltérő paraméterek látszanak"));
  // Off at start; it is tied to a comparison being shown.
  chbOnlyDifferent->setEnabled(false);
  layout->addWidget(caption);
  layout->addWidget(edQuickFilter, 1);
  layout->addWidget(chbOnlyDifferent);
  // textChanged fires on every keystroke, on the clear button and on programmatic changes, so the
  // filter follows each edit.
  connect(edQuickFilter, &QLineEdit::textChanged, this, &TfFoablak::QuickFilterChange);
  // clicked, unlike toggled, is not emitted by setChecked, so only user clicks reach the handler.
  connect(chbOnlyDifferent, &QCheckBox::clicked, this, &TfFoablak::chbOnlyDifferentClick);
  return bar;
}

// Bottom, across the whole width, in design mode only.
QWidget* TfFoablak::BuildDesignStrip() {
  panelParamSchemeEditor = new QWidget;
  panelParamSchemeEditor->setObjectName("panelParamSchemeEditor");
  auto* layout = new QHBoxLayout(panelParamSchemeEditor);
  // Captions come from the k...CaptionUtf8 constants. A null hint leaves these buttons without a
  // status tip.
  UjParam = NewButton("UjParam", kUjParamCaptionUtf8, nullptr);
  ParamTorlese = NewButton("ParamTorlese", kParamTorleseCaptionUtf8, nullptr);
  PFel = NewButton("PFel", kPFelCaptionUtf8, nullptr);
  PLe = NewButton("PLe", kPLeCaptionUtf8, nullptr);
  CimekJavitasa = NewButton("CimekJavitasa", kCimekJavitasaCaptionUtf8, nullptr);
  PModositasokMentese = NewButton("PModositasokMentese", kPModositasokMenteseCaptionUtf8, nullptr);
  chbCellEditing = new QCheckBox(U(kCellEditingCaptionUtf8));
  chbCellEditing->setObjectName("chbCellEditing");
  for (QPushButton* b : {UjParam, ParamTorlese, PFel, PLe, CimekJavitasa, PModositasokMentese}) layout->addWidget(b);
  layout->addWidget(chbCellEditing);
  layout->addStretch();

  connect(UjParam, &QPushButton::clicked, this, &TfFoablak::UjParamClick);
  connect(ParamTorlese, &QPushButton::clicked, this, &TfFoablak::ParamTorleseClick);
  connect(PFel, &QPushButton::clicked, this, &TfFoablak::PFelClick);
  connect(PLe, &QPushButton::clicked, this, &TfFoablak::PLeClick);
  connect(CimekJavitasa, &QPushButton::clicked, this, &TfFoablak::CimekJavitasaClick);
  connect(PModositasokMentese, &QPushButton::clicked, this, &TfFoablak::PModositasokMenteseClick);
  connect(chbCellEditing, &QCheckBox::clicked, this, &TfFoablak::chbCellEditingClick);
  // The same widget is kept in panelParamSchemeEditor and returned to BuildWindow for the layout.
  return panelParamSchemeEditor;
}

// The view follows the grid model: its layout, its selection, and header clicks that sort.
void TfFoablak::ConnectGridView() {
  QHeaderView* header = ParamGrid->horizontalHeader();
  // A layout change re-applies the layout to the view. A full reset also re-applies the selection,
  // since the view's current cell is lost on reset.
  connect(gridModel_.get(), &TParamGridModel::LayoutChanged, this, &TfFoablak::ApplyGridLayout);
  connect(gridModel_.get(), &QAbstractItemModel::modelReset, this, [this] {
    ApplyGridLayout();
    SyncViewSelection();
  });
  connect(header, &QHeaderView::sectionClicked, this, &TfFoablak::GridHeaderClicked);
  // syncingGrid_ stops resizes and moves made while the window itself applies a layout from being
  // written back. A width of 0, as a hidden section reports, never overwrites the stored width.
  // Columns beyond the model's count are ignored.
  connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int width) {
    if (!syncingGrid_ && width > 0 && col < model_.ParamGrid.ColumnCount()) model_.ParamGrid.SetColumnWidth(col, width);
  });
  // col is the logical column and to is its new visual position. The model moves that column to
  // that position.
  connect(header, &QHeaderView::sectionMoved, this, [this](int col, int, int to) {
    if (!syncingGrid_ && col < model_.ParamGrid.ColumnCount()) model_.ParamGrid.MoveColumnTo(col, to);
  });
  connect(ParamGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Skipped while the window is applying its own selection, and when the current index
            // is cleared.
            if (syncingGrid_ || !current.isValid()) return;
            // The model takes column first, then row.
            model_.ParamGrid.SelectCell(current.column(), current.row());
          });
  // The model asks the window for each cell's colouring through this callback.
  gridModel_->CellColoring = [this](int col, int row) { return ParamGridCellColoring(col, row); };
  // Told once the editor has closed: a modal box inside the editor's commit would take its
  // focus and commit again.
  gridModel_->EditRefused = [this](const std::string& reason) {
    // The reason is captured by value, because the queued call runs after this callback has
    // returned.
    QMetaObject::invokeMethod(this, [this, reason] { ShowError(Hu("Hibás érték: ") + reason); }, Qt::QueuedConnection);
  };
  // Rows are hidden by index, so every new order is filtered and compared afresh.
  connect(gridModel_.get(), &QAbstractItemModel::modelReset, this, &TfFoablak::RefreshComparison);
  connect(gridModel_.get(), &TParamGridModel::CellChanged, this, &TfFoablak::GridCellChanged);
  // Both single-cell changes and row changes go to the same handler.
  connect(gridModel_.get(), &TParamGridModel::RowsChanged, this, &TfFoablak::GridCellChanged);
}
