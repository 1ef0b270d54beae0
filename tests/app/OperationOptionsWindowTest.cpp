// The options of "Beolvasás" and "Kiírás" in the main window, offscreen and in virtual time:
// each press takes them as the "Opciók" menu and the log window's timeouts stand at that
// press, and the operation keeps them until it ends, whatever is changed meanwhile.

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/DeviceWindowTestSupport.h"
#include "app/uFejlesztoi.h"
#include "deviceops/ObjController.h"

namespace {

using namespace devicewindow;

const std::vector<SampleRow> kRows = {{0, 1, "byte", "Gépcím"}, {10, 2, "word", "Mérési időköz"}};

class OperationOptionsWindowTest : public DeviceWindowTest {
 protected:
  void SetUp() override {
    DeviceWindowTest::SetUp();
    StartWith(kRows);
    device_.Image().assign(SimulatedDevice::kImageSize, '\0');
    Connect();
  }
  // Presses the button on the word at address 10 and waits for the operation's end.
  void Press(QPushButton* button) {
    requests_.clear();
    Grid().SelectCell(colBeallitott_ertek, RowAt(10));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(vt_.RunUntil([&] { return W().Obj().PendingRow == -1; }, 60000));
  }
  TfFejlesztoi& Log() { return *W().fFejlesztoi; }
};

TEST_F(OperationOptionsWindowTest, EachPressTakesTheOptionsAsTheyStandAtIt) {
  TfFoablak& w = W();
  SetCurrent(10, Bytes({1, 2}));
  Press(w.PKiir);
  EXPECT_TRUE(Requests("CSYRE").empty());
  // The read-back option switched on between two writes: the second reads back.
  w.menuVerifyAfterWrite->trigger();
  Press(w.PKiir);
  EXPECT_EQ(Requests("CSYRE").size(), 1u);

  // The log window's repeat count changed between two reads of a device that has gone silent.
  device_.faults.answerFromTry = 1000;
  device_.faults.noAck = true;
  for (const int repeat : {1, 4}) {
    SCOPED_TRACE(repeat);
    Log().edRepeat->setValue(repeat);
    Press(w.PBeolvas);
    EXPECT_EQ(Requests("CSYRE").size(), static_cast<size_t>(repeat));
  }
  EXPECT_EQ(Messages().size(), 2u);
}

// The write's read-back answers late. The options changed while the write is out (read-back
// switched off, a read timeout too short for the answer) do not reach it; the next press
// takes them.
TEST_F(OperationOptionsWindowTest, ASingleWriteKeepsTheOptionsOfItsPress) {
  TfFoablak& w = W();
  w.menuVerifyAfterWrite->trigger();
  Log().edReadTimeout->setValue(3000);
  device_.faults.lateAnswerMs = 500;
  SetCurrent(10, Bytes({1, 2}));
  requests_.clear();
  Grid().SelectCell(colBeallitott_ertek, RowAt(10));
  QTest::mouseClick(w.PKiir, Qt::LeftButton);
  ASSERT_NE(w.Obj().PendingRow, -1);
  w.menuVerifyAfterWrite->trigger();
  Log().edReadTimeout->setValue(100);
  ASSERT_TRUE(vt_.RunUntil([&] { return w.Obj().PendingRow == -1; }, 60000));
  EXPECT_TRUE(Messages().empty()) << Messages()[0];
  EXPECT_EQ(Requests("CSYRE").size(), 1u);
  EXPECT_EQ(device_.Image().substr(10, 2), Bytes({1, 2}));

  w.menuVerifyAfterWrite->trigger();
  SetCurrent(10, Bytes({3, 4}));
  Press(w.PKiir);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 5");
}

}  // namespace
