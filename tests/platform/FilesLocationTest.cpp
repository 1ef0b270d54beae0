#include "platform/qt/FilesLocation.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempDir.h"

namespace {

class FilesLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationName("ParamDeckTest");
    QStandardPaths::setTestModeEnabled(true);  // the user's own folders stay untouched
    perUser_ = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
  }
  std::filesystem::path perUser_;
};

TEST_F(FilesLocation, AWritableProgramFolderKeepsTheFilesAndNoProbeIsLeft) {
  TempDir dir;
  EXPECT_EQ(ProgramFilesDir(dir.Path()), dir.Path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(FilesLocation, AFolderNobodyCanWriteSendsTheFilesToThePerUserFolder) {
  ASSERT_FALSE(perUser_.empty());
  const std::filesystem::path got = ProgramFilesDir("/proc");
  EXPECT_EQ(got, perUser_);
  EXPECT_TRUE(std::filesystem::is_directory(got));
  EXPECT_EQ(ProgramFilesDir("/nonexistent-paramdeck-folder"), perUser_);
}

TEST_F(FilesLocation, AReadOnlyInstallFolderSendsTheFilesToThePerUserFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(ProgramFilesDir(dir.Path()), perUser_);
}

}  // namespace
