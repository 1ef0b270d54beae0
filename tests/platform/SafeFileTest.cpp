/*
 * Tests the file helpers in a temporary directory. ReadFileAtMost reads a file up to a byte bound
 * and fails above it. ReplaceFile writes through a symlink to its target, keeps the permission
 * bits, refuses directories and FIFOs without touching them, and leaves no temporary file behind.
 */
#include "platform/SafeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The bound is 10, so sizes 0, 9 and 10 are read whole, while 11 and 100000 must fail with a
// non-empty error.
TEST(SafeFile, ReadingStopsOneByteAfterTheBound) {
  TempDir dir;
  const struct {
    size_t size;
    bool accepted;
  } cases[] = {{0, true}, {9, true}, {10, true}, {11, false}, {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteFileBytes(dir / "f", std::string(c.size, 'x'));
    // Starts as stale text so each row shows the output is replaced, with an empty string when the
    // read fails.
    std::string bytes = "stale", error;
    EXPECT_EQ(ReadFileAtMost(dir / "f", 10, bytes, error), c.accepted) << error;
    EXPECT_EQ(bytes, c.accepted ? std::string(c.size, 'x') : "");
    EXPECT_EQ(error.empty(), c.accepted) << error;
  }
}

TEST(SafeFile, ReplacingKeepsTheModeAndTheLink) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  WriteFileBytes(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const fs::path link = dir / "link.ini";
  fs::create_symlink(file, link);
  std::string error;
  // Replacing through the link must rewrite the target file and leave the link itself a symlink.
  ASSERT_TRUE(ReplaceFile(link, "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Only regular files are replaced; what stands there stays as it was.
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::pair<const char*, const char*> refused[] = {{"folder", "folder"}, {"pipe", "not a regular file"}};
  for (const auto& [name, mentions] : refused) {
    EXPECT_FALSE(ReplaceFile(dir / name, "x", error)) << name;
    EXPECT_NE(error.find(mentions), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  // The four entries are settings.ini, link.ini, folder and pipe, so a fifth could only be a
  // leftover from a replacement.
  EXPECT_EQ(entries, 4u);  // no temporary file left behind
}

}  // namespace
