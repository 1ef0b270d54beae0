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
    ASSERT_TRUE(vt_.RunUntil([&] { return Inside(W()).Obj().PendingRow == -1; }, 60000));
  }
  TfFejlesztoi& Log() { return *Ctl<TfFejlesztoi>(W(), "fFejlesztoi"); }
  QSpinBox* LogSpin(const char* name) { return Ctl<QSpinBox>(Log(), name); }
  QPushButton* Button(const char* name) { return Ctl<QPushButton>(W(), name); }
  void ToggleVerify() { Ctl<QAction>(W(), "menuVerifyAfterWrite")->trigger(); }
};

TEST_F(OperationOptionsWindowTest, EachPressTakesTheOptionsAsTheyStandAtIt) {
  SetCurrent(10, Bytes({1, 2}));
  Press(Button("PKiir"));
  EXPECT_TRUE(Requests("CSYRE").empty());
  // The read-back option switched on between two writes: the second reads back.
  ToggleVerify();
  Press(Button("PKiir"));
  EXPECT_EQ(Requests("CSYRE").size(), 1u);

  // The log window's repeat count changed between two reads of a device that has gone silent.
  device_.faults.answerFromTry = 1000;
  device_.faults.noAck = true;
  for (const int repeat : {1, 4}) {
    SCOPED_TRACE(repeat);
    LogSpin("edRepeat")->setValue(repeat);
    Press(Button("PBeolvas"));
    EXPECT_EQ(Requests("CSYRE").size(), static_cast<size_t>(repeat));
  }
  EXPECT_EQ(Messages().size(), 2u);
}

// The write's read-back answers late. The options changed while the write is out (read-back
// switched off, a read timeout too short for the answer) do not reach it; the next press
// takes them.
TEST_F(OperationOptionsWindowTest, ASingleWriteKeepsTheOptionsOfItsPress) {
  TfFoablak& w = W();
  ToggleVerify();
  LogSpin("edReadTimeout")->setValue(3000);
  device_.faults.lateAnswerMs = 500;
  SetCurrent(10, Bytes({1, 2}));
  requests_.clear();
  Grid().SelectCell(colBeallitott_ertek, RowAt(10));
  QTest::mouseClick(Button("PKiir"), Qt::LeftButton);
  ASSERT_NE(Inside(w).Obj().PendingRow, -1);
  ToggleVerify();
  LogSpin("edReadTimeout")->setValue(100);
  ASSERT_TRUE(vt_.RunUntil([&] { return Inside(w).Obj().PendingRow == -1; }, 60000));
  EXPECT_TRUE(Messages().empty()) << Messages()[0];
  EXPECT_EQ(Requests("CSYRE").size(), 1u);
  EXPECT_EQ(device_.Image().substr(10, 2), Bytes({1, 2}));

  ToggleVerify();
  SetCurrent(10, Bytes({3, 4}));
  Press(Button("PKiir"));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 5");
}

}  // namespace
