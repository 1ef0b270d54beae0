// Many writes as one transaction: all of them reach the file at the commit, none of them
// after a rollback, a lost connection or a commit that failed. Another connection plays the
// other program that looks at the file meanwhile.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "support/TempDir.h"

namespace {

// The records in the file as another program sees it now.
int64_t CountSeenByAnotherProgram(const std::string& path) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Parameterek", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

class DatabaseTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("T.mdb");
    dm.DataSource = path;
    dm.BusyTimeoutMs = 0;  // a lock is reported at once, not waited out
    ASSERT_TRUE(dm.CreateDatabase()) << dm.LastError();
    ASSERT_TRUE(dm.Connect()) << dm.LastError();
    ASSERT_TRUE(dm.OpenTable()) << dm.LastError();
    ASSERT_TRUE(dm.Append({{"Cim", "0"}, {"Leiras", "before"}}));
  }
  void AppendThree() {
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(dm.Append({{"Cim", std::to_string(i)}})) << dm.LastError();
  }
  TempDir dir;
  std::string path;
  TfDM dm;
};

TEST_F(DatabaseTransaction, WritesReachTheFileTogetherAtTheCommit) {
  ASSERT_TRUE(dm.BeginTransaction()) << dm.LastError();
  EXPECT_TRUE(dm.InTransaction());
  AppendThree();
  EXPECT_EQ(dm.RecordCount(), 4);                    // the connection sees its own writes
  EXPECT_EQ(CountSeenByAnotherProgram(path), 1);     // nobody else does yet
  ASSERT_TRUE(dm.CommitTransaction()) << dm.LastError();
  EXPECT_FALSE(dm.InTransaction());
  EXPECT_EQ(CountSeenByAnotherProgram(path), 4);
  // Back to one transaction per write.
  ASSERT_TRUE(dm.Append({{"Cim", "9"}}));
  EXPECT_EQ(CountSeenByAnotherProgram(path), 5);
}

TEST_F(DatabaseTransaction, RollbackOrALostConnectionLeavesTheFileAsBefore) {
  ASSERT_TRUE(dm.BeginTransaction());
  AppendThree();
  dm.RollbackTransaction();
  EXPECT_FALSE(dm.InTransaction());
  EXPECT_EQ(dm.RecordCount(), 1);
  EXPECT_EQ(CountSeenByAnotherProgram(path), 1);

  ASSERT_TRUE(dm.BeginTransaction());
  AppendThree();
  dm.Disconnect();
  EXPECT_EQ(CountSeenByAnotherProgram(path), 1);
}

TEST_F(DatabaseTransaction, ALockedFileAndMisuseAreRefusedWithAReason) {
  EXPECT_FALSE(dm.CommitTransaction());
  EXPECT_FALSE(dm.LastError().empty());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(dm.BeginTransaction());
  EXPECT_NE(dm.LastError().find(Hu("egy másik program zárolja")), std::string::npos) << Cp1250ToUtf8(dm.LastError());
  EXPECT_FALSE(dm.InTransaction());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);

  // A commit the other program blocks (it reads while the journal would be written back)
  // is not left pending: the writes are gone and the connection takes new ones.
  ASSERT_TRUE(dm.BeginTransaction());
  AppendThree();
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM Parameterek", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(dm.CommitTransaction());
  EXPECT_NE(dm.LastError().find(Hu("egy másik program zárolja")), std::string::npos) << Cp1250ToUtf8(dm.LastError());
  EXPECT_FALSE(dm.InTransaction());
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(CountSeenByAnotherProgram(path), 1);
  EXPECT_TRUE(dm.BeginTransaction());
  dm.RollbackTransaction();
}

}  // namespace
