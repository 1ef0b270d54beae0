#include "platform/qt/FilesLocation.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>

namespace {

QString ToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

bool CanCreateFilesIn(const std::filesystem::path& dir) {
  QTemporaryFile probe(ToQString(dir / ".paramdeck-probe-XXXXXX"));
  return probe.open();  // removed again when probe goes
}

}  // namespace

std::filesystem::path ProgramFilesDir(const std::filesystem::path& executableDir) {
  if (CanCreateFilesIn(executableDir)) return executableDir;
  const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(perUser);
  return std::filesystem::path(perUser.toStdString());
}
