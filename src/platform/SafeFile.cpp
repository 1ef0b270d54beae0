#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

using Fd = UniqueFd;

// The file a write through `path` replaces: the target of a symbolic link (the link stays).
fs::path WriteTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

// A new file beside target under a name nobody has used; -1 with errno when none can be made.
int CreateTemporary(const fs::path& target, fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target;
    temp += ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random() % 100000);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes a finished rename durable; a folder that cannot be synced changes nothing about the
// file already written.
void SyncFolderOf(const fs::path& file) {
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReadFileAtMost(const fs::path& path, size_t maxBytes, std::string& bytes, std::string& error) {
  bytes.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = "cannot open '" + path.string() + "': " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "'" + path.string() + "' is a folder, not a file";
    return false;
  }
  bytes.resize(maxBytes + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read '" + path.string() + "': " + ErrnoText(errno);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  if (got > maxBytes) {
    error = "'" + path.string() + "' holds more than " + std::to_string(maxBytes) + " bytes";
    bytes.clear();
    return false;
  }
  return true;
}

bool ReplaceFile(const fs::path& path, std::string_view bytes, std::string& error, TLinkPolicy links) {
  // Refused links are checked with lstat; should one appear after the check, the rename
  // below replaces the link itself and still writes nothing through it.
  struct stat own {};
  if (links == TLinkPolicy::lpRefuse && ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    error = "cannot write '" + path.string() + "': it is a symbolic link, and output is not written through links";
    return false;
  }
  const fs::path target = links == TLinkPolicy::lpRefuse ? path : WriteTarget(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    error = "cannot write '" + path.string() + "': it is a folder";
    return false;
  }
  // A device or a pipe would be replaced by a plain file (for the super-user even in /dev).
  if (exists && !S_ISREG(old.st_mode)) {
    error = "cannot write '" + path.string() + "': it is not a regular file";
    return false;
  }
  // Renaming over a write-protected file would defeat its protection.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    error = "cannot write '" + path.string() + "': " + ErrnoText(errno);
    return false;
  }

  fs::path temp;
  Fd fd(CreateTemporary(target, temp));
  if (fd.get() < 0) {
    error = "cannot write '" + path.string() + "' (no new file can be made beside it): " + ErrnoText(errno);
    return false;
  }
  const auto fail = [&](int err) {
    ::unlink(temp.c_str());
    error = "cannot write '" + path.string() + "': " + ErrnoText(err);
    return false;
  };
  if (!WriteAllTo(fd.get(), bytes)) return fail(errno);
  if (exists && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.Close()) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  SyncFolderOf(target);
  return true;
}

std::string WorkPathBeside(const std::string& path) {
  std::error_code ec;
  for (int i = 0; i < 1000; ++i) {
    const std::string candidate = path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(i);
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
  return {};
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::symlink_status(to, ec)) && std::rename(from.c_str(), to.c_str()) == 0;
}
