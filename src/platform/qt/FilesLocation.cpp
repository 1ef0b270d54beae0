/*
 * A folder counts as writable when a temporary file can be created in it. The system-folder test
 * looks at the first component below the root of the resolved path. ProgramFilesDir runs that test
 * before the probe, so no probe file is ever created in a system folder.
 */
#include "platform/qt/FilesLocation.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>

#include <system_error>

namespace {

QString ToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

bool CanCreateFilesIn(const std::filesystem::path& dir) {
  QTemporaryFile probe(ToQString(dir / ".paramdeck-probe-XXXXXX"));
  return probe.open();  // removed again when probe goes
}

}  // namespace

bool IsSystemProgramDir(const std::filesystem::path& dir) {
  if (!dir.is_absolute()) return false;
  std::error_code ec;
  std::filesystem::path real = std::filesystem::weakly_canonical(dir, ec);
  // When resolving fails, the path is only normalized lexically, so ".." still collapses but links
  // stay unfollowed.
  if (ec) real = dir.lexically_normal();
  auto part = real.begin();
  // The first element of an absolute path is the root, so the second is the top folder:
  // "/usr/local/bin" gives "usr".
  if (part == real.end() || ++part == real.end()) return false;  // "/" itself
  const std::string top = part->string();
  return top == "usr" || top == "opt" || top == "bin" || top == "sbin";
}

std::filesystem::path ProgramFilesDir(const std::filesystem::path& executableDir) {
  if (!IsSystemProgramDir(executableDir) && CanCreateFilesIn(executableDir)) return executableDir;
  const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(perUser);
  return std::filesystem::path(perUser.toStdString());
}
