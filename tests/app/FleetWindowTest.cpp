// The fleet window on the main window, offscreen and in virtual time: simulated devices dial
// in to the main window's device server on an in-memory listener.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "app/CaptionFit.h"
#include "app/WindowTestSupport.h"
#include "app/uFleetWindow.h"
#include "fleet/FleetFixture.h"
#include "params/ParamGridColumns.h"
#include "platform/MemoryListener.h"
#include "platform/SafeFile.h"

namespace {

using fleet_test::SimDevice;

// Hands the main window in-memory listeners on virtual time, so simulated devices dial in without
// sockets. `last` is a non-owning pointer to the listener made most recently, because the window
// takes ownership of it. It stays null until the window asks for a listener, and each new listener
// replaces it.
class MemoryListeners final : public ListenerFactory {
 public:
  explicit MemoryListeners(VirtualTime& vt) : vt_(vt) {}
  std::unique_ptr<Listener> CreateListener() override {
    auto l = std::make_unique<MemoryListener>(vt_);
    last = l.get();
    return l;
  }
  MemoryListener* last = nullptr;

 private:
  VirtualTime& vt_;
};

// Each test gets a four-row database and a main window built on virtual time with this listener
// factory and the recording dialogs. The fleet window is already open and visible. Simulated
// devices are made lazily, one per address.
class FleetWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeDatabase(DatabaseFile(), {{0, 1, "byte", "Gépcím"},
                                  {10, 2, "word", "Intervallum"},
                                  {20, 16, "string", "APN"},
                                  {40, 1, "byte", "Mode"}});
    dm_ = std::make_unique<TfDM>();
    window_ = std::make_unique<TfFoablak>(
        *dm_, TAppServices{vt_, vt_, nullptr, memoryListeners_, dialogs_, ProgramFile(), "1.2.3.4"});
    window_->show();
    // With this box checked, the tests expect byte 0 of each device to keep its own address after
    // a run.
    Ctl<QCheckBox>(W(), "chbPreserveAddress")->setChecked(true);
    // The grid's values: the interval becomes 900 on every device.
    TParamGrid& grid = W().Model().ParamGrid;
    // The row is found by its address (Cím) rather than by its position. The bytes 0x84 0x03 are
    // read low byte first: 0x03 * 256 + 0x84 = 768 + 132 = 900.
    for (int r = 0; r < grid.RowCount(); ++r) {
      const int64_t cim = grid.CellInt(colCim, r);
      if (cim == fleet_test::kInterval) grid.SetCell(colAktualis_ertek, r, std::string("\x84\x03", 2));
    }
    Ctl<QAction>(W(), "menuFleet")->trigger();
    fleet_ = Ctl<TfFleetWindow>(W(), "fFleet");
    ASSERT_NE(fleet_, nullptr);
    ASSERT_TRUE(fleet_->isVisible());
  }

  // The simulated devices are released before the base fixture tears down the window they dialled
  // into.
  void TearDown() override {
    devices_.clear();
    WindowTest::TearDown();
  }

  // Repeated calls for one address return the same device, so counters, dials and image checks all
  // reach one instance. The map first inserts a null pointer, which is then filled.
  SimDevice& Device(uint32_t address) {
    auto& d = devices_[address];
    if (!d) {
      d = std::make_unique<SimDevice>(vt_, address);
      // What the grid holds already, so that only the interval differs.
      std::fill_n(d->dev.Image().begin() + fleet_test::kApn, 16, '\0');
      d->dev.Image()[fleet_test::kMode] = 0;
    }
    return *d;
  }

  void Dial(uint32_t address) {
    SimDevice& d = Device(address);
    // The device connects to the listener most recently created, with the remote host
    // 10.0.0.<address>. A failed ASSERT here only leaves this helper, so the test itself carries
    // on.
    fleet_test::DialIn(d, *memoryListeners_.last, "10.0.0." + std::to_string(address));
    ASSERT_TRUE(d.peer);
  }

  // Counts the write requests the device receives.
  int& CountWrites(uint32_t address) {
    // The count lives in `writes_` because a std::map element keeps its address, so the lambda's
    // reference and the returned reference stay valid. Each frame containing "CSYWE" adds one,
    // since the bool converts to 0 or 1. The call replaces any earlier `onFrame`.
    int& writes = writes_[address];
    Device(address).onFrame = [&writes](const std::string& line) { writes += line.find("CSYWE") != std::string::npos; };
    return writes;
  }

  // Searches by the address text and returns -1 when no row matches; `Cell` then yields "<no row>"
  // instead of touching a null item.
  int RowOf(uint32_t address) {
    for (int r = 0; r < fleet_->twDevices->rowCount(); ++r)
      if (fleet_->twDevices->item(r, TfFleetWindow::tcAddress)->text() == QString::number(address)) return r;
    return -1;
  }
  std::string Cell(uint32_t address, int column) {
    const int r = RowOf(address);
    return r < 0 ? std::string("<no row>") : fleet_->twDevices->item(r, column)->text().toStdString();
  }
  std::string State(uint32_t address) { return Cell(address, TfFleetWindow::tcState); }
  std::string Interval(uint32_t address) { return Device(address).dev.Image().substr(fleet_test::kInterval, 2); }

  void StartTargets(const char* targets) {
    fleet_->edTargets->setText(QString::fromUtf8(targets));
    fleet_->buttStart->click();
  }
  // `Operation()` is null before a start, so it is checked first. The call returns false if the
  // limit of 600000 virtual-time units passes without the operation finishing.
  bool RunToEnd() {
    return vt_.RunUntil([&] { return fleet_->Operation() && fleet_->Operation()->Finished(); }, 600000);
  }
  std::string StorePath() { return fleet_->edStore->text().toStdString(); }
  QTableWidget* SnapshotView() {
    // Null until a snapshot window exists.
    return fleet_->SnapshotView ? fleet_->SnapshotView->findChild<QTableWidget*>("twSnapshots") : nullptr;
  }

  MemoryListeners memoryListeners_{vt_};
  TfFleetWindow* fleet_ = nullptr;
  std::map<uint32_t, std::unique_ptr<SimDevice>> devices_;
  std::map<uint32_t, int> writes_;
};

// No caption may be cut, either at the default size or while a run is going, and this holds for
// both windows.
TEST_F(FleetWindowTest, EveryCaptionFitsAtTheDefaultSizeAlsoTheMainWindowsDuringARun) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fleet_));
  EXPECT_EQ(captionfit::CutTexts(*fleet_), std::vector<std::string>{});
  StartTargets("1");
  QApplication::processEvents();
  EXPECT_EQ(captionfit::CutTexts(*fleet_), std::vector<std::string>{});
  EXPECT_EQ(captionfit::CutTexts(W()), std::vector<std::string>{});
}

TEST_F(FleetWindowTest, TheTableFollowsEachDeviceAndTheMainWindowsPanelWaits) {
  const std::string defaultPrefix = (programDir_ / "ParamDeck-flotta-").string();
  // Only the prefix and the total length of the default store name are checked, not the characters
  // after the prefix.
  EXPECT_EQ(StorePath().rfind(defaultPrefix, 0), 0u) << StorePath();
  EXPECT_EQ(StorePath().size(), defaultPrefix.size() + std::string("2026-01-01.sqlite").size()) << StorePath();
  // Verification is the main window's option until the fleet window says otherwise.
  EXPECT_FALSE(fleet_->chbVerify->isChecked());
  fleet_->chbVerify->setChecked(true);
  // Starting locks the main window's connection group and lists one waiting row per target; "1-3"
  // gives three rows.
  StartTargets("1-3");
  ASSERT_TRUE(fleet_->Running());
  EXPECT_FALSE(Ctl<QGroupBox>(W(), "grpConnection")->isEnabled());
  EXPECT_TRUE(Ctl<QLabel>(W(), "labConnectionLocked")->isVisibleTo(&W()));
  EXPECT_EQ(fleet_->twDevices->rowCount(), 3);
  for (uint32_t a : {1u, 2u, 3u}) EXPECT_EQ(State(a), "várakozik");

  const int& writes = CountWrites(2);
  Dial(2);
  ASSERT_TRUE(vt_.RunUntil([&] { return State(2) == "folyamatban"; }, 5000));
  EXPECT_EQ(Cell(2, TfFleetWindow::tcRemote).rfind("10.0.0.2:", 0), 0u);
  EXPECT_NE(Cell(2, TfFleetWindow::tcStep), "");
  ASSERT_TRUE(vt_.RunUntil([&] { return State(2) == "kész"; }, 60000));
  EXPECT_EQ(Cell(2, TfFleetWindow::tcChanged), "1");
  // Only the interval differs from the grid, so exactly one write request reaches the device.
  EXPECT_EQ(writes, 1) << "only what differs, by default";
  EXPECT_EQ(Cell(2, TfFleetWindow::tcResult), "ellenőrizve");
  EXPECT_NE(fleet_->labStatus->text().toStdString().find("kész: 1"), std::string::npos);
  EXPECT_EQ(State(1), "várakozik");

  Dial(1);
  Dial(3);
  ASSERT_TRUE(RunToEnd());
  for (uint32_t a : {1u, 2u, 3u}) {
    EXPECT_EQ(State(a), "kész") << a;
    EXPECT_EQ(Interval(a), std::string("\x84\x03", 2)) << a;
    EXPECT_EQ(Device(a).dev.Image()[0], static_cast<char>(a)) << "the address row is left alone";
  }
  EXPECT_NE(fleet_->labStatus->text().toStdString().find("kész: 3"), std::string::npos);
  EXPECT_NE(fleet_->labStatus->text().toStdString().find("véget ért"), std::string::npos);
  EXPECT_TRUE(Ctl<QGroupBox>(W(), "grpConnection")->isEnabled());
  EXPECT_FALSE(Ctl<QLabel>(W(), "labConnectionLocked")->isVisibleTo(&W()));
  EXPECT_TRUE(fleet_->buttStart->isEnabled());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Unchecked, every parameter of the grid is written (the address row still left alone);
// only the interval, which differed, counts as changed.
TEST_F(FleetWindowTest, UncheckingOnlyWhatDiffersWritesEveryParameter) {
  // "Only what differs" is the default.
  ASSERT_TRUE(fleet_->chbOnlyDifferent->isChecked());
  fleet_->chbOnlyDifferent->setChecked(false);
  const int& writes = CountWrites(1);
  StartTargets("1");
  Dial(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(State(1), "kész");
  // Four rows minus the address row leaves three writes, though only one value actually changed.
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(Cell(1, TfFleetWindow::tcChanged), "1 (3 kiírva)");
  EXPECT_EQ(Interval(1), std::string("\x84\x03", 2));
  EXPECT_EQ(Device(1).dev.Image()[0], '\1');
  std::string error;
  // The store records the option that was in force when the run started.
  auto store = OpenSqliteFleetStore(StorePath(), false, error);
  ASSERT_TRUE(store && store->Definition()) << error;
  EXPECT_FALSE(store->Definition()->Options.OnlyDifferent);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(FleetWindowTest, StopLetsTheBusyDeviceEndItsStepAndAResumeFinishesTheRest) {
  // Allowing one device at a time means that at most one device can be busy when Stop is clicked.
  fleet_->spParallel->setValue(1);
  StartTargets("1-3");
  Dial(1);
  Dial(2);
  ASSERT_TRUE(vt_.RunUntil([&] { return State(1) == "folyamatban" || State(2) == "folyamatban"; }, 5000));
  fleet_->buttStop->click();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(fleet_->Operation()->EndReason(), TFleetEnd::feStopped);
  EXPECT_EQ(State(3), "várakozik");
  for (uint32_t a : {1u, 2u}) EXPECT_NE(State(a), "folyamatban") << "the run has ended";
  EXPECT_TRUE(Ctl<QGroupBox>(W(), "grpConnection")->isEnabled());
  int untouched = 0;
  // Counts devices whose interval is still not 900. At least one must remain, because the second
  // device never started.
  for (uint32_t a : {1u, 2u}) untouched += Interval(a) != std::string("\x84\x03", 2);
  EXPECT_GE(untouched, 1) << "one device at a time: the other never started";

  // The same operation again: the store is offered, and the answer yes resumes it.
  const int firstQuestions = static_cast<int>(dialogs_.questions.size());
  // The answer is queued before the click, and the click asks exactly one question: whether to
  // resume the store.
  dialogs_.answers.push_back(TAnswer::ansYes);
  fleet_->buttStart->click();
  ASSERT_EQ(static_cast<int>(dialogs_.questions.size()), firstQuestions + 1);
  ASSERT_TRUE(fleet_->Running());
  for (uint32_t a : {1u, 2u, 3u}) Dial(a);
  ASSERT_TRUE(RunToEnd());
  for (uint32_t a : {1u, 2u, 3u}) {
    EXPECT_EQ(State(a), "kész") << a;
    EXPECT_EQ(Interval(a), std::string("\x84\x03", 2)) << a;
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(FleetWindowTest, AStoreNotResumedIsLeftAsItIs) {
  StartTargets("1");
  Dial(1);
  ASSERT_TRUE(RunToEnd());
  // No: nothing starts.
  fleet_->buttStart->click();
  EXPECT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_FALSE(fleet_->Running());
  // Yes, but another change: the store refuses it and says why.
  fleet_->edTargets->setText("1-2");
  dialogs_.answers.push_back(TAnswer::ansYes);
  fleet_->buttStart->click();
  EXPECT_FALSE(fleet_->Running());
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(Ctl<QGroupBox>(W(), "grpConnection")->isEnabled());
}

TEST_F(FleetWindowTest, TheReportIsWrittenInTheChosenFormat) {
  StartTargets("1-2");
  Dial(1);
  Dial(2);
  ASSERT_TRUE(RunToEnd());
  struct Case {
    const char* file;
    std::string start;
  };
  // The format follows the extension, and each file is checked by its first bytes. CSV starts with
  // its header line, XLSX with the ZIP signature "PK", and HTML with "<".
  for (const Case& c : {Case{"report.csv", "address,remote,state"}, Case{"report.xlsx", "PK"},
                        Case{"report.html", "<"}}) {
    const std::string out = (programDir_ / c.file).string();
    dialogs_.files.push_back(out);
    fleet_->buttReport->click();
    const std::string bytes = ReadFileBytes(out);
    EXPECT_EQ(bytes.rfind(c.start, 0), 0u) << c.file;
  }
  const std::string csv = ReadFileBytes(programDir_ / "report.csv");
  EXPECT_NE(csv.find("\n1,10.0.0.1:"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",done,"), std::string::npos) << csv;
  EXPECT_TRUE(dialogs_.messages.empty());
  // A name of another kind is refused with a message, nothing written.
  dialogs_.files.push_back((programDir_ / "report.doc").string());
  fleet_->buttReport->click();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(programDir_ / "report.doc"));
}

TEST_F(FleetWindowTest, ADoubleClickShowsTheSnapshotsSideBySideWithTheChangedRowMarked) {
  StartTargets("7");
  // Before any read there is nothing to show.
  fleet_->ShowSnapshots(7);
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(SnapshotView() == nullptr);
  Dial(7);
  ASSERT_TRUE(RunToEnd());
  // The value expected before the write has low byte 10 * 3 + 7 = 37 and high byte 11 * 3 + 7 =
  // 40, giving 40 * 256 + 37 = 10277.
  const std::string oldInterval = std::to_string(static_cast<uint8_t>(10 * 3 + 7) | static_cast<uint8_t>(11 * 3 + 7) << 8);
  const int row = RowOf(7);
  ASSERT_GE(row, 0);
  // The click targets the centre of the device's row in column 0.
  const QRect cell = fleet_->twDevices->visualRect(fleet_->twDevices->model()->index(row, 0));
  // A double click is a press, then the second press as the double click.
  QTest::mouseClick(fleet_->twDevices->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(fleet_->twDevices->viewport(), Qt::LeftButton, {}, cell.center());
  QTableWidget* view = SnapshotView();
  ASSERT_NE(view, nullptr);
  bool sawInterval = false;
  for (int r = 0; r < view->rowCount(); ++r) {
    // A row counts as marked when its "before" cell has the background colour (255, 250, 170).
    // Only the interval row may be marked; every other row must show equal values before and
    // after.
    const bool marked = view->item(r, TfFleetWindow::scBefore)->background().color() == QColor(255, 250, 170);
    if (view->item(r, TfFleetWindow::scCim)->text() == "10") {
      sawInterval = true;
      EXPECT_EQ(view->item(r, TfFleetWindow::scBefore)->text().toStdString(), oldInterval);
      EXPECT_EQ(view->item(r, TfFleetWindow::scAfter)->text().toStdString(), "900");
      EXPECT_TRUE(marked);
    } else {
      EXPECT_FALSE(marked) << view->item(r, TfFleetWindow::scCim)->text().toStdString();
      EXPECT_EQ(view->item(r, TfFleetWindow::scBefore)->text(), view->item(r, TfFleetWindow::scAfter)->text());
    }
  }
  EXPECT_TRUE(sawInterval);
}

TEST_F(FleetWindowTest, ClosingTheMainWindowDuringARunAsksAndStopsIt) {
  StartTargets("1-2");
  Dial(1);
  ASSERT_TRUE(vt_.RunUntil([&] { return State(1) == "folyamatban"; }, 5000));
  // While a run is going, closing is refused and a question is asked. No answer is queued, so the
  // run continues.
  EXPECT_FALSE(W().close());
  EXPECT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_TRUE(fleet_->Running());
  dialogs_.answers.push_back(TAnswer::ansYes);
  bool closed = false;
  QObject::connect(&W(), &TfFoablak::closed, [&closed] { closed = true; });
  // The busy device ends its step first; asking again meanwhile asks nothing.
  EXPECT_FALSE(W().close());
  EXPECT_FALSE(closed);
  EXPECT_FALSE(W().close());
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(fleet_->Operation()->EndReason(), TFleetEnd::feStopped);
  // The `closed` signal comes only after the run has ended as stopped, and the window is then
  // hidden.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(W().isVisible());
  // The device that was interrupted mid-run shows "megszakadt".
  EXPECT_EQ(State(1), "megszakadt");
}

}  // namespace
