// paramdeck-cli request with careless option values: each is refused at once with a line
// naming it, before any link is opened, and a request with sound values against a port
// nobody listens on still ends.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <algorithm>
#include <string>

#include "links/LinkTestSupport.h"
#include "support/TempDir.h"

namespace links_test {
namespace {

class RequestOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(Built("paramdeck-cli")) << "paramdeck-cli is not built";  // a broken build, not a skip
    // A port that was free a moment ago: nobody answers there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort_ = QString::number(probe.serverPort());
  }
  int Run(const QStringList& args) {
    cli_ = std::make_unique<Program>();
    cli_->Start("paramdeck-cli", QStringList{"request"} + args);
    return cli_->Finish(30000);
  }
  QStringList ToClosedPort() const { return {"--host", "127.0.0.1", "--port", closedPort_, "--address", "1"}; }

  QString closedPort_;
  std::unique_ptr<Program> cli_;
};

TEST_F(RequestOptionsTest, OutOfRangeNumbersAreRefusedWithTheirName) {
  const QStringList cases[] = {
      {"--wait", "-1"},
      {"--wait", "-2147483647", "--link-wait", "500"},  // once taken as a wait of 24 days
      {"--wait", "3600001"},
      {"--wait", "99999999999999999999"},
      {"--tries", "0"},
      {"--tries", "-3"},
      {"--tries", "101"},
      {"--link-wait", "-1"},
      {"--link-wait", "3600001"},
      {"--line-timeout", "-5"},
      {"--line-timeout", "4000000000"},
  };
  for (const QStringList& c : cases) {
    SCOPED_TRACE(c.join(' ').toStdString());
    EXPECT_EQ(Run(ToClosedPort() + c + QStringList{"4353595245000004"}), 2) << cli_->err;
    EXPECT_EQ(cli_->out, "");
    EXPECT_EQ(std::count(cli_->err.begin(), cli_->err.end(), '\n'), 1) << cli_->err;
    EXPECT_TRUE(cli_->ErrHas(c[0].toStdString() + " takes a whole number from ")) << cli_->err;
  }
}

TEST_F(RequestOptionsTest, ALogFileThatCannotBeWrittenIsRefused) {
  TempDir dir;
  WriteFileBytes(dir / "plain", "");
  const std::string cases[] = {
      (dir / "no such folder" / "x.log").string(),
      dir.Path().string(),                 // a folder
      (dir / "plain" / "x.log").string(),  // a file where a folder should be
  };
  for (const std::string& log : cases) {
    SCOPED_TRACE(log);
    EXPECT_EQ(Run(ToClosedPort() + QStringList{"--log", QString::fromStdString(log), "4353595245000004"}), 2);
    EXPECT_TRUE(cli_->ErrHas("cannot write the log file '" + log + "'")) << cli_->err;
    EXPECT_EQ(cli_->out, "");
  }
  // A writable one is written.
  const std::string log = (dir / "x.log").string();
  EXPECT_EQ(Run(ToClosedPort() + QStringList{"--link-wait", "500", "--log", QString::fromStdString(log), "43"}), 1);
  EXPECT_NE(ReadFileBytes(log).find("ZEBPort active."), std::string::npos) << ReadFileBytes(log);
}

TEST_F(RequestOptionsTest, ARequestToAClosedPortEnds) {
  EXPECT_EQ(Run(ToClosedPort() + QStringList{"--wait", "300", "--link-wait", "500", "--expect", "ASYRE",
                                             "4353595245000004"}),
            1)
      << cli_->err;
  EXPECT_EQ(cli_->LastOutLine(), "result=3 answer=");
}

}  // namespace
}  // namespace links_test
