/*
 * Tests the single-parameter read and write handlers against the fixture's simulated device. Each
 * test connects, selects a grid row by address, presses PBeolvasClick or PKiirClick with the
 * fixture's options, and then runs virtual time until OnFinished has reported. The checks cover
 * several things: the request payload, where the answer lands in the image and grid, the progress
 * dialog and window state afterwards, and the message shown for a pending press, a wrong-length
 * answer, a silent device and a refused send.
 */
#include "deviceops/SingleParam.h"

#include "DeviceOpsFixture.h"

namespace devops_test {
namespace {

class SingleParamTest : public DeviceOpsTest {
 protected:
  SingleParamTest() {
    // Three rows of 1, 4 and 2 bytes at addresses 0, 0x0A34 and 20; tests reach them by address
    // through RowAt and Select, so their order in the grid does not matter.
    AddRows({{0, 1, "byte", "Cím"}, {0x0A34, 4, "longword", "Számláló"}, {20, 2, "word", "Zóna"}});
    // Every finish is appended here, refusals included, so results.size() counts the presses that
    // have ended.
    ops.OnFinished = [this](TOpResult r) { results.push_back(r); };
  }
  TSingleParamOps ops{obj, model};
  std::vector<TOpResult> results;
};

TEST_F(SingleParamTest, ReadStoresTheAnswerAndSelectsTheValue) {
  Connect();
  Select(0x0A34);
  window.address = "1";
  // Before any virtual time passes, the read has already recorded the pending row and shown a
  // modeless progress dialog without its abort button.
  ops.PBeolvasClick(options);
  EXPECT_EQ(obj.PendingRow, RowAt(0x0A34));
  EXPECT_TRUE(window.progressShown);
  EXPECT_EQ(window.progressMode, TProgressMode::pmModeless);
  EXPECT_FALSE(window.abortButtonVisible);
  EXPECT_EQ(window.labels.back(), "Paraméterolvasás...");
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));

  ASSERT_EQ(Requests("CSYRE").size(), 1u);
  // Address 0x0A34 goes out low byte first, 0x34 then 0x0A, followed by the size 4. The
  // destination 1 comes from window.address set above.
  EXPECT_EQ(Requests("CSYRE")[0].payload, "CSYRE" + Bytes({0x34, 0x0A, 4}));
  EXPECT_EQ(Requests("CSYRE")[0].dest, 1u);
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orDone});
  EXPECT_EQ(Current(0x0A34), DeviceBytes(0x0A34, 4));
  EXPECT_EQ(model.Image.Read(0x0A34, 4), DeviceBytes(0x0A34, 4));
  // Only the answered parameter's bytes came in; the others show the image as it was.
  EXPECT_EQ(Current(20), std::string(2, '\0'));
  EXPECT_EQ(model.ParamGrid.SelectedRow(), RowAt(0x0A34));
  EXPECT_EQ(model.ParamGrid.SelectedColumn(), colAktualis_ertek);
  EXPECT_EQ(obj.PendingRow, -1);
  EXPECT_FALSE(window.progressShown);
  EXPECT_TRUE(window.abortButtonVisible);
  EXPECT_TRUE(window.led);
  EXPECT_TRUE(window.buttonsEnabled);
  EXPECT_EQ(obj.Comms().Timing.Max_tries_cmd, 2);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(SingleParamTest, SecondPressWhilePendingIsRefusedAndSendsNothing) {
  Connect();
  Select(20);
  ops.PBeolvasClick(options);
  ops.PBeolvasClick(options);
  ops.PKiirClick(options);
  // The second read and the write are refused at once, each with its own message, while the first
  // read is still waiting for its answer.
  EXPECT_EQ(window.messages, (std::vector<std::string>{"Még függőben van az előző lekérdezés.",
                                                       "Még függőben van az előző írási művelet."}));
  ASSERT_TRUE(RunUntil([&] { return results.size() == 3; }));
  // The two refusals are reported before the first read's orDone, because they finish
  // synchronously.
  EXPECT_EQ(results, (std::vector<TOpResult>{TOpResult::orRefused, TOpResult::orRefused, TOpResult::orDone}));
  EXPECT_EQ(Requests("CSYRE").size(), 1u);
  EXPECT_TRUE(Requests("CSYWE").empty());
}

TEST_F(SingleParamTest, AnswerOfTheWrongLengthLeavesTheImageAlone) {
  Connect();
  answerInstead = [](const TDeviceRequest& r) -> std::optional<std::string> {
    if (r.Command() != "CSYRE") return std::nullopt;
    // The answer is one byte longer than asked: 4 requested and 5 received, as the message
    // reports.
    return "ASYRE" + std::string(static_cast<size_t>(r.Size() + 1), 'x');
  };
  Select(0x0A34);
  ops.PBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(window.messages,
            std::vector<std::string>{"Hiba: A kapott paraméter hossza (5) nem egyezik meg a kért paraméteréével (4)."});
  EXPECT_EQ(results[0], TOpResult::orFailed);
  EXPECT_EQ(Current(0x0A34), std::string(4, '\0'));
  EXPECT_EQ(model.Image.Read(0x0A34, 4), std::string(4, '\0'));
  EXPECT_EQ(obj.PendingRow, -1);
  EXPECT_FALSE(window.progressShown);
}

TEST_F(SingleParamTest, SilentDeviceEndsWithCodeFiveAfterTheRepeatCount) {
  Connect();
  // An answer only from try 1000, with no acknowledgement, keeps the device silent on every try.
  // With Repeat at 3 the read is sent exactly three times before it fails with code 5.
  device.faults.answerFromTry = 1000;
  device.faults.noAck = true;
  options.Timeouts.Repeat = 3;
  Select(0);
  ops.PBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(window.messages,
            std::vector<std::string>{"A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 5"});
  EXPECT_EQ(results[0], TOpResult::orFailed);
  EXPECT_EQ(Requests("CSYRE").size(), 3u);
  EXPECT_EQ(obj.PendingRow, -1);
  EXPECT_FALSE(window.progressShown);
  EXPECT_EQ(Current(0), std::string(1, '\0'));
}

TEST_F(SingleParamTest, RefusedRequestEndsTheOperationAtOnce) {
  // Never connected: the engine is not active and refuses with 2 before SendRequest returns.
  Select(0);
  ops.PBeolvasClick(options);
  EXPECT_EQ(window.messages,
            std::vector<std::string>{"A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 2"});
  EXPECT_EQ(results, std::vector<TOpResult>{TOpResult::orFailed});
  EXPECT_EQ(obj.PendingRow, -1);
  // A press after it is not refused as pending.
  ops.PBeolvasClick(options);
  EXPECT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].find("Még függőben"), std::string::npos);
}

// The write request carries the grid's bytes; without the 10-second option it expects no
// answer and ends when the write timeout has run out, with it it ends on "ASYWE".
TEST_F(SingleParamTest, WriteWithAndWithoutTheLongTimeoutOption) {
  // Both variants run on one fixture, so results and requests are cleared and Connect is called
  // only while the engine is inactive.
  for (const bool longTimeouts : {false, true}) {
    SCOPED_TRACE(longTimeouts);
    results.clear();
    requests.clear();
    if (!obj.Comms().Active()) Connect();
    options.LongTimeouts = longTimeouts;
    const std::string value = longTimeouts ? Bytes({0xAB, 0xCD}) : Bytes({0x01, 0x02});
    model.ParamGrid.SetCell(colAktualis_ertek, RowAt(20), value);
    Select(20);
    ops.PKiirClick(options);
    EXPECT_EQ(window.labels.back(), "Paraméterkiírás...");
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    ASSERT_EQ(Requests("CSYWE").size(), 1u);
    const TDeviceRequest w = Requests("CSYWE")[0];
    // Command, then address 20 as bytes 20 and 0, size 2, then the two value bytes taken from the
    // grid cell.
    EXPECT_EQ(w.payload, "CSYWE" + Bytes({20, 0, 2}) + value);
    EXPECT_EQ(DeviceBytes(20, 2), value);
    EXPECT_EQ(results[0], TOpResult::orDone);
    // Time from the write request's send to the finish. Without LongTimeouts it waits out the
    // write timeout, at least 350 ms here; with it, the answer ends it within 50 ms.
    const uint64_t took = vt.ElapsedMs() - w.at;
    if (longTimeouts)
      EXPECT_LT(took, 50u);
    else
      EXPECT_GE(took, 350u);
    EXPECT_EQ(model.ParamGrid.SelectedRow(), RowAt(20));
    EXPECT_EQ(model.ParamGrid.SelectedColumn(), colAktualis_ertek);
    EXPECT_EQ(obj.PendingRow, -1);
    EXPECT_TRUE(window.messages.empty());
  }
}

// The conversions sort the grid by address; the answer still lands on, and selects, the
// parameter that was asked for.
TEST_F(SingleParamTest, ReadFollowsItsRowThroughTheSortByAddress) {
  Connect();
  // Sorted by description, row 2 holds Zóna at address 20, so selecting row 2 asks for address 20
  // while its row index differs from RowAt's.
  model.ParamGrid.SortBy(colLeiras, true);  // Cím, Számláló, Zóna
  ASSERT_EQ(model.ParamGrid.CellInt(colCim, 2), 20);
  model.ParamGrid.SelectCell(colLeiras, 2);
  ops.PBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(model.ParamGrid.CellInt(colCim, model.ParamGrid.SelectedRow()), 20);
  EXPECT_EQ(Current(20), DeviceBytes(20, 2));
  EXPECT_EQ(Current(0x0A34), std::string(4, '\0'));
}

TEST_F(SingleParamTest, AnswerWithTheDesignerUpLeavesLedAndButtonsAlone) {
  Connect();
  window.led = false;
  // With the designer flag set, the led stays at the false set here and the buttons are not
  // re-enabled as they are after the first test's read.
  window.designer = true;
  Select(0);
  ops.PBeolvasClick(options);
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results[0], TOpResult::orDone);
  EXPECT_FALSE(window.led);
  EXPECT_FALSE(window.buttonsEnabled);
}

TEST_F(SingleParamTest, NoSelectedRowDoesNothing) {
  Connect();
  // Row -1 means no selection; both presses must then send no request, show no message and open no
  // progress dialog.
  model.ParamGrid.SelectCell(0, -1);
  ops.PBeolvasClick(options);
  ops.PKiirClick(options);
  vt.Advance(500);
  EXPECT_TRUE(Requests("CSYRE").empty());
  EXPECT_TRUE(Requests("CSYWE").empty());
  EXPECT_TRUE(window.messages.empty());
  EXPECT_FALSE(window.progressShown);
}

}  // namespace
}  // namespace devops_test
