/*
 * Checks where ProgramFilesDir puts the program's files: the given folder when it can be written,
 * and otherwise the per-user application data folder, which is then created. IsSystemProgramDir
 * decides whether a folder counts as an install location, so a program under a system folder uses
 * the per-user folder even where writing would succeed.
 */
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
    // Test mode makes writableLocation return a test folder, and the per-user folder is compared
    // against that path.
    QStandardPaths::setTestModeEnabled(true);  // the user's own folders stay untouched
    perUser_ = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
  }
  std::filesystem::path perUser_;
};

TEST_F(FilesLocation, AWritableProgramFolderKeepsTheFilesAndNoProbeIsLeft) {
  TempDir dir;
  // A writable folder is returned as it is, and the probe file used to test it is removed again.
  EXPECT_EQ(ProgramFilesDir(dir.Path()), dir.Path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(FilesLocation, AFolderNobodyCanWriteSendsTheFilesToThePerUserFolder) {
  ASSERT_FALSE(perUser_.empty());
  // /proc cannot be written, so the per-user folder is returned and created.
  const std::filesystem::path got = ProgramFilesDir("/proc");
  EXPECT_EQ(got, perUser_);
  EXPECT_TRUE(std::filesystem::is_directory(got));
  // A folder that does not exist is treated like one that cannot be written.
  EXPECT_EQ(ProgramFilesDir("/nonexistent-paramdeck-folder"), perUser_);
}

TEST_F(FilesLocation, AReadOnlyInstallFolderSendsTheFilesToThePerUserFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempDir dir;
  // Owner read and execute only, with no write.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(ProgramFilesDir(dir.Path()), perUser_);
}

// As the super-user every folder is writable, so an installed program is also told by where
// it lies; the per-user folder is chosen even where a probe file could be created.
TEST_F(FilesLocation, AProgramInASystemFolderUsesThePerUserFolderEvenWhereItCouldWrite) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/opt/paramdeck/bin"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(ProgramFilesDir(dir), perUser_);
  }
}

TEST(SystemProgramDir, InstallFoldersAreToldFromFoldersOfTheirOwn) {
  const struct {
    const char* dir;
    bool system;
  } cases[] = {
      {"/usr/bin", true},          {"/usr/local/bin", true},     {"/usr/bin/", true},
      {"/bin", true},              {"/sbin", true},              {"/opt/paramdeck/bin", true},
      {"/usr", true},              {"/home/tech/paramdeck", false}, {"/tmp/build", false},
      {"/usrx/bin", false},        {"/home/usr/bin", false},     {"/", false},
      {"build/bin", false},        {"/home/tech/../../usr/bin", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSystemProgramDir(c.dir), c.system) << c.dir;

  // A link is judged by where it leads.
  TempDir dir;
  // A link in a temporary folder that leads into /usr/bin counts as a system folder, while a plain
  // folder beside it does not.
  std::filesystem::create_directory_symlink("/usr/bin", dir / "bin");
  EXPECT_TRUE(IsSystemProgramDir(dir / "bin"));
  std::filesystem::create_directories(dir / "build");
  EXPECT_FALSE(IsSystemProgramDir(dir / "build"));
}

}  // namespace
