#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

// The desktop program's command line: `paramdeck [ADATBÁZIS]`, as the desktop menu and a
// file manager start it (the file opened with the program), plus --help and --version.
struct TStartupArguments {
  // The database to open instead of the default one, made absolute; empty: the default.
  std::filesystem::path Database;
  // Set when the program ends at once: help or version printed (0), or a bad command line
  // (2) with Message saying why.
  bool Exit = false;
  int ExitCode = 0;
  QString Output;   // for standard output
  QString Message;  // for standard error
};

// `arguments` as QCoreApplication::arguments() gives them (the program's name first, Qt's
// own options already taken out); relative paths are taken from `currentDir`.
TStartupArguments ParseStartupArguments(const QStringList& arguments, const QString& version,
                                        const QString& currentDir);
