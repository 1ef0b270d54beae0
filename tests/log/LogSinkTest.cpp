/*
 * Checks the TDBNaplo table sink on its own and through a TNaplo writer, then re-entrant and
 * two-thread writes through one writer, the log-window helpers and the TNaploComponent property
 * wrapper. Each fixture pairs a VirtualTime, which supplies the stamps, with MemoryLogDataSet and
 * MemoryLogTextView objects that record what reaches them. Assertions then read rows and lines
 * directly. Handlers installed with SetShowMessageHandler are process-wide, so each test that sets
 * one clears it before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/LogTestUtil.h"
#include "log/logUnit.h"
#include "log/uNaploComponent.h"
#include "platform/Cp1250.h"

namespace {

// ---------------------------------------------------------------------------------------
// Dataset sink

class DataSetSinkTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so time and table exist before sink takes time in its
  // initializer. The sink keeps only a pointer to table, so table must outlive every WriteRow.
  DataSetSinkTest() : sink(time) { sink.DataSet = &table; }
  VirtualTime time{WallTime{2026, 2, 28, 23, 59, 58, 765}};
  MemoryLogDataSet table;
  TDBNaplo sink;
};

// The virtual clock's 2026-02-28 23:59:58.765 splits into Datum and Ido. The second row shows the
// defaults: an empty Tul is stored as "Default" and level -1 is stored as 1.
TEST_F(DataSetSinkTest, RowCarriesTheFiveColumns) {
  sink.WriteRow("szöveg", "Motor", 7);
  sink.WriteRow("default", "", -1);
  ASSERT_EQ(table.Rows.size(), 2u);
  const LogRow& r = table.Rows[0];
  EXPECT_EQ(r.Datum, (LogDate{2026, 2, 28}));
  EXPECT_EQ(r.Ido, (LogTimeOfDay{23, 59, 58, 765}));
  EXPECT_EQ(r.Tul, "Motor");
  EXPECT_EQ(r.Szint, 7);
  EXPECT_EQ(r.Szoveg, "szöveg");
  EXPECT_EQ(table.Rows[1].Tul, "Default");
  EXPECT_EQ(table.Rows[1].Szint, 1);
}

TEST_F(DataSetSinkTest, LevelFilter) {
  struct Case {
    int level;
    bool stored;
  };
  // With the default MaxLevel, 20 is kept and 21 dropped, while -1, 0 and 20 all pass, so only
  // levels above the limit are filtered out.
  for (const Case c : {Case{20, true}, Case{21, false}, Case{-1, true}, Case{0, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.level);
    table.Rows.clear();
    sink.WriteRow("t", "", c.level);
    EXPECT_EQ(table.Rows.size(), c.stored ? 1u : 0u);
  }
  // -1 passes even when the limit is below the default level.
  table.Rows.clear();
  // The stored Szint is 1, so the replacement of -1 by the default level is not itself checked
  // against a MaxLevel of -5.
  sink.MaxLevel = -5;
  sink.WriteRow("t", "", -1);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Szint, 1);
}

// Three guards are tried in turn: DBEnabled off, a closed table and a null DataSet. None stores a
// row, and the null case must not throw.
TEST_F(DataSetSinkTest, NothingWithoutAnOpenEnabledTable) {
  sink.DBEnabled = false;
  sink.WriteRow("a");
  sink.DBEnabled = true;
  table.Open = false;
  sink.WriteRow("b");
  EXPECT_TRUE(table.Rows.empty());
  sink.DataSet = nullptr;
  EXPECT_NO_THROW(sink.WriteRow("c"));
}

// Five rows "0" to "4" go into a table capped at 3. Each append past three drops the front row,
// leaving "2", "3" and "4" in write order.
TEST_F(DataSetSinkTest, KeepsAtMostMaxRowsDroppingTheOldest) {
  sink.MaxRows = 3;
  for (int i = 0; i < 5; ++i) sink.WriteRow(std::to_string(i));
  ASSERT_EQ(table.Rows.size(), 3u);
  EXPECT_EQ(table.Rows.front().Szoveg, "2");
  EXPECT_EQ(table.Rows.back().Szoveg, "4");
}

// Throws from every Append, so the sink's handling of a failing table can be observed.
struct FailingDataSet : MemoryLogDataSet {
  void Append(const LogRow&) override { throw std::runtime_error("disk full"); }
};

// The exception stays inside WriteRow and leaves the sink usable: the next row, sent to a working
// table, is stored.
TEST_F(DataSetSinkTest, FailingTableIsIgnoredRowByRow) {
  FailingDataSet bad;
  sink.DataSet = &bad;
  EXPECT_NO_THROW(sink.WriteRow("x"));
  sink.DataSet = &table;
  sink.WriteRow("y");
  ASSERT_EQ(table.Rows.size(), 1u);
}

class WriterToDataSetTest : public ::testing::Test {
 protected:
  // DBLogWriter is the writer's own table sink. Pointing it at table routes copied lines into the
  // rows this fixture inspects.
  WriterToDataSetTest() : writer(time) {
    writer.SetLogFile(dir.File("db.log"));
    writer.Logging = true;
    writer.DBLogWriter.DataSet = &table;
  }
  TempDir dir;
  VirtualTime time{WallTime{2026, 1, 1, 12, 0, 0, 0}};
  MemoryLogDataSet table;
  TNaplo writer;
};

// With true as the second argument, the whole stamped line is copied, including its terminating CR
// LF as two blanks. With conversion on, the inner CR LF appears as #13#10. With it off, each CR
// and LF becomes one blank. A write with false is not copied.
TEST_F(WriterToDataSetTest, RowHoldsTheWholeLineWithLineBreaksAsBlanks) {
  writer.WriteLog("a\r\nb", true);
  writer.ConvertToPrintable = false;
  writer.WriteLog("c\r\nd", true);
  writer.WriteLog("not copied", false);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Szoveg, "26.01.01 12:00:00.000  a#13#10b  ");
  EXPECT_EQ(table.Rows[1].Szoveg, "26.01.01 12:00:00.000  c  d  ");
  EXPECT_EQ(table.Rows[0].Tul, "Default");
}

// LogEvertythingToDB copies lines written without the flag too. With LogTime off, "two" plus its
// CR LF as blanks gives "two  ".
TEST_F(WriterToDataSetTest, EverythingFlagCopiesEveryLine) {
  writer.LogEvertythingToDB = true;
  writer.LogTime = false;
  writer.WriteLog("one");
  writer.WriteLog("two");
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[1].Szoveg, "two  ");
}

// The folder does not exist, so the file cannot be opened, and the row gets only the bare message.
// No stamp or terminator is added, and each of LF and CR becomes a blank: "x\ny\r" becomes "x y ".
TEST_F(WriterToDataSetTest, WithoutAFileTheBareMessageIsCopied) {
  writer.SetLogFile(dir.File("missing/db.log"));
  writer.WriteLog("x\ny\r", true);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Szoveg, "x y ");
}

// The line is already in the file when the table throws, and the exception does not reach
// WriteLog's caller.
TEST_F(WriterToDataSetTest, FailingTableStillLeavesTheFileLine) {
  FailingDataSet bad;
  writer.DBLogWriter.DataSet = &bad;
  writer.LogTime = false;
  EXPECT_NO_THROW(writer.WriteLog("kept", true));
  EXPECT_EQ(ReadAll(dir.File("db.log")), "kept\r\n");
}

// ---------------------------------------------------------------------------------------
// Re-entrancy and the shared lock

TEST(LogReentrancy, LoggingFromInsideAWriteDoesNotDeadlock) {
  TempDir dir;
  VirtualTime time;
  TNaplo writer(time);
  TNaplo other(time);
  writer.SetLogFile(dir.File("a.log"));
  other.SetLogFile(dir.File("b.log"));
  writer.Logging = other.Logging = true;
  writer.LogTime = other.LogTime = false;

  // The handler logs once more on the same writer, the view on another writer, the table
  // on the first writer again.
  int depth = 0;
  // The handler runs inside WriteLog and writes again on the same writer once, when depth is 0.
  // The expected file shows that nested line first, then "outer", each ending with the "!" that
  // the handler's second run and first run append.
  writer.OnWriteLog = [&](TNaplo& self, std::string& msg) {
    if (depth++ == 0) self.WriteLog("from handler");
    msg += "!";
  };
  // Each line the view receives is logged to other, so b.log mirrors a.log behind "view saw ".
  // This requires one writer to log while another is still inside its own write.
  struct LoggingView : MemoryLogTextView {
    TNaplo* target = nullptr;
    void AppendLine(const std::string& line) override {
      MemoryLogTextView::AppendLine(line);
      target->WriteLog("view saw " + line);
    }
  } view;
  view.target = &other;
  writer.Memo = &view;
  // Appending a row writes back into the very writer that is copying the line. That "table row"
  // write has no true flag, so it is not copied again and the chain ends.
  struct LoggingTable : MemoryLogDataSet {
    TNaplo* target = nullptr;
    void Append(const LogRow& row) override {
      MemoryLogDataSet::Append(row);
      target->WriteLog("table row");
    }
  } table;
  table.target = &writer;
  writer.DBLogWriter.DataSet = &table;

  writer.WriteLog("outer", true);

  EXPECT_EQ(ReadAll(dir.File("a.log")), "from handler!\r\nouter!\r\ntable row!\r\n");
  EXPECT_EQ(ReadAll(dir.File("b.log")),
            "view saw from handler!\r\nview saw outer!\r\nview saw table row!\r\n");
}

// One writer serves the whole program; here two threads write through it while the file
// rotates under a tiny limit, hundreds of times. Each write is whole only under the lock:
// without it a thread finds the file closed, or logging off, in the middle of the other's
// rotation and its line is lost, or writes into the file being copied, or both append to
// the view at once. So: every line reaches the view exactly once, each thread's lines in
// their order, and the file is always the tail of what the view shows.
TEST(LogReentrancy, OneWriterFromTwoThreadsRotatingKeepsEveryLineWholeOnceAndInOrder) {
  TempDir dir;
  VirtualTime time;
  const std::string path = dir.File("shared.log");
  constexpr int kLimit = 1000;
  TNaplo writer(time);
  writer.SetLogFile(path);
  writer.SetLogLimit(kLimit);
  writer.Logging = true;
  writer.LogTime = false;
  MemoryLogTextView view;
  writer.Memo = &view;
  constexpr int kLines = 3000;
  // Each line carries its thread tag, its index and 40 tag characters, so two writes mixed within
  // one line would show.
  const auto text = [](char tag, int i) { return std::string(1, tag) + std::to_string(i) + std::string(40, tag); };
  auto run = [&](char tag) {
    for (int i = 0; i < kLines; ++i) writer.WriteLog(text(tag, i));
  };
  std::thread ta(run, 'a');
  std::thread tb(run, 'b');
  ta.join();
  tb.join();

  // The view must hold every line exactly once. next[] checks that each thread's lines arrive in
  // index order, and written rebuilds the bytes the file must end with.
  ASSERT_EQ(view.Lines().size(), 2u * kLines);
  int next[2] = {0, 0};
  std::string written;
  for (const std::string& line : view.Lines()) {
    ASSERT_TRUE(!line.empty() && (line[0] == 'a' || line[0] == 'b')) << line;
    const int k = line[0] - 'a';
    ASSERT_EQ(line, text(line[0], next[k]++));
    written += line + "\r\n";
  }
  const std::string file = ReadAll(path);
  ASSERT_FALSE(file.empty());
  // After the many rotations, the file must be at most kLimit bytes and a tail of written. No .tmp
  // file may remain, and Logging must still be on, since a failed rotation turns it off.
  EXPECT_LE(file.size(), static_cast<size_t>(kLimit));
  EXPECT_TRUE(written.ends_with(file)) << file;
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_TRUE(writer.Logging);
}

// ---------------------------------------------------------------------------------------
// The log window's writer

TEST(LogWindowHelpers, LogToWindowAndLogAndShowMessage) {
  TempDir dir;
  VirtualTime time;
  std::vector<std::string> shown;
  // The handler captures this test's local vector, so it is reset to null at the end of the test.
  SetShowMessageHandler([&](const std::string& text) { shown.push_back(text); });
  {
    TNaplo writer(time);
    writer.SetLogFile(dir.File("w.log"));
    writer.Logging = true;
    writer.LogTime = false;
    // With this writer registered, LogToWindow writes the plain text. LogAndShowMessage writes it
    // behind "[üzenet:] " and passes it unprefixed to the message handler.
    SetLogWindowWriter(&writer);
    LogToWindow("plain");
    LogAndShowMessage(Hu("Hibás érték"));
  }
  EXPECT_EQ(ReadAll(dir.File("w.log")), "plain\r\n" + Hu("[üzenet:] Hibás érték") + "\r\n");
  EXPECT_EQ(shown, std::vector<std::string>{Hu("Hibás érték")});
  // The destroyed writer took itself out; the message box still shows.
  EXPECT_EQ(LogWindowWriter(), nullptr);
  // Even with no window writer registered, LogAndShowMessage still reaches the handler, as the
  // count of 2 shows.
  EXPECT_NO_THROW(LogAndShowMessage("later"));
  EXPECT_EQ(shown.size(), 2u);
  SetShowMessageHandler(nullptr);
}

// A handler that takes itself away while it runs (a one-shot handler, a window closing from
// inside its own message box) must still run to its end.
TEST(LogReentrancy, HandlersMayRemoveThemselvesWhileRunning) {
  TempDir dir;
  VirtualTime time;
  TNaplo writer(time);
  writer.SetLogFile(dir.File("h.log"));
  writer.Logging = true;
  writer.LogTime = false;
  const std::string tag(64, 't');  // a capture on the heap, read after the handler is gone
  // Assigning nullptr to OnWriteLog replaces the std::function holding this very lambda, yet tag
  // is read afterwards. The writer must keep the handler alive until the call returns. "b" shows
  // the handler is gone for later writes.
  writer.OnWriteLog = [&writer, tag](TNaplo&, std::string& msg) {
    writer.OnWriteLog = nullptr;
    msg = tag.substr(0, 1) + msg;
  };
  writer.WriteLog("a");
  writer.WriteLog("b");
  EXPECT_EQ(ReadAll(dir.File("h.log")), "ta\r\nb\r\n");

  std::vector<std::string> shown;
  // The same holds for the message handler: it removes itself, so only "x" is shown, with the "t"
  // prefix read after the removal.
  SetShowMessageHandler([&shown, tag](const std::string& text) {
    SetShowMessageHandler(nullptr);
    shown.push_back(tag.substr(0, 1) + text);
  });
  LogAndShowMessage("x");
  LogAndShowMessage("y");
  EXPECT_EQ(shown, std::vector<std::string>{"tx"});
}

// ---------------------------------------------------------------------------------------
// Log component

TEST(LogComponent, PropertiesReachTheWriter) {
  VirtualTime time;
  // Naplo() exposes the wrapped writer. The defaults are file "./Quorv.log", logging off and level
  // LogEverything.
  TNaploComponent comp(time);
  TNaplo& w = comp.Naplo();
  EXPECT_EQ(comp.LogFile(), "./Quorv.log");
  EXPECT_FALSE(comp.Logging());
  EXPECT_EQ(comp.LogLevel(), TLogLevel::LogEverything);

  MemoryLogTextView memo;
  MemoryLogDataSet table;
  comp.SetLogging(true);
  comp.SetConvertToPrintable(false);
  comp.SetLogTime(false);
  comp.SetLogEvertythingToDB(true);
  comp.SetLogFile("/x/y.log");
  comp.SetLogLimit(4000);
  // A negative limit is ignored, so the 4000 set just before remains.
  comp.SetLogLimit(-1);
  comp.SetLogMemo(&memo);
  comp.SetDataSet(&table);
  comp.SetOnWriteLog([](TNaplo&, std::string&) {});
  EXPECT_TRUE(w.Logging);
  EXPECT_FALSE(w.ConvertToPrintable);
  EXPECT_FALSE(w.LogTime);
  EXPECT_TRUE(w.LogEvertythingToDB);
  EXPECT_EQ(w.LogFile(), "/x/y.log");
  EXPECT_EQ(w.LogLimit(), 4000);
  EXPECT_EQ(w.Memo, &memo);
  EXPECT_EQ(w.DBLogWriter.DataSet, &table);
  EXPECT_TRUE(static_cast<bool>(w.OnWriteLog));
  // Besides forwarding each property, the component sets itself as the writer's Owner.
  EXPECT_EQ(w.Owner, &comp);
}

TEST(LogComponent, LevelIsStoredAsANumberAndReadBackByRange) {
  VirtualTime time;
  TNaploComponent comp(time);
  // Each named level is stored as a fixed number. 7, which is none of the four, is stored as 99,
  // the same as LogEverything.
  const std::pair<TLogLevel, int> stored[] = {{TLogLevel::LogErrorsOnly, 1},
                                              {TLogLevel::LogFromWarningsUp, 4},
                                              {TLogLevel::LogFromNotesUp, 8},
                                              {TLogLevel::LogEverything, 99},
                                              {static_cast<TLogLevel>(7), 99}};
  for (const auto& [level, value] : stored) {
    comp.SetLogLevel(level);
    EXPECT_EQ(comp.Naplo().LogLevelValue, value);
  }
  // Reading maps ranges, as the boundary pairs show: up to 1 is LogErrorsOnly, 2 to 4
  // LogFromWarningsUp, 5 to 8 LogFromNotesUp, and 9 or more LogEverything. Negative numbers land
  // in the lowest range.
  const std::pair<int, TLogLevel> read[] = {
      {-3, TLogLevel::LogErrorsOnly},    {1, TLogLevel::LogErrorsOnly},  {2, TLogLevel::LogFromWarningsUp},
      {4, TLogLevel::LogFromWarningsUp}, {5, TLogLevel::LogFromNotesUp}, {8, TLogLevel::LogFromNotesUp},
      {9, TLogLevel::LogEverything},     {100, TLogLevel::LogEverything}};
  for (const auto& [value, level] : read) {
    SCOPED_TRACE(value);
    comp.Naplo().LogLevelValue = value;
    EXPECT_EQ(comp.LogLevel(), level);
  }
}

}  // namespace
