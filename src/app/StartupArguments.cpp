/*
 * Turns the program's command line into a TStartupArguments with QCommandLineParser. --help and
 * --version end the program with text for standard output. A parse error, more than one file or an
 * empty file name ends it with exit code 2 and a message. A single file name becomes an absolute,
 * cleaned database path.
 */
#include "app/StartupArguments.h"

#include <QCommandLineParser>
#include <QDir>

TStartupArguments ParseStartupArguments(const QStringList& arguments, const QString& version,
                                        const QString& currentDir) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8("ParamDeck: készülékek paramétereinek olvasása, írása és "
                                                     "paramétertáblák szerkesztése."));
  const QCommandLineOption help(QStringList{"h", "help"}, QString::fromUtf8("Kiírja ezt a súgót."));
  const QCommandLineOption showVersion(QStringList{"v", "version"}, QString::fromUtf8("Kiírja a program verzióját."));
  parser.addOption(help);
  parser.addOption(showVersion);
  parser.addPositionalArgument(
      QString::fromUtf8("adatbázis"),
      QString::fromUtf8("A megnyitandó paraméter-adatbázis; nélküle a program az alapértelmezett "
                        "adatbázist (ParamDeck.mdb) nyitja meg."),
      QString::fromUtf8("[adatbázis]"));

  TStartupArguments r;
  // Every failure shares exit code 2 and ends its message with a pointer to --help.
  auto fail = [&](const QString& why) {
    r.Exit = true;
    r.ExitCode = 2;
    r.Message = why + QString::fromUtf8("\nA használat módja: paramdeck --help\n");
    return r;
  };
  if (!parser.parse(arguments)) return fail(parser.errorText());
  // Help is checked before version, so when both are given only the help text is printed.
  if (parser.isSet(help)) {
    r.Exit = true;
    r.Output = parser.helpText();
    return r;
  }
  if (parser.isSet(showVersion)) {
    r.Exit = true;
    r.Output = QString::fromUtf8("ParamDeck ") + version + "\n";
    return r;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return fail(QString::fromUtf8("Egyszerre csak egy adatbázis nyitható meg."));
  if (files.size() == 1) {
    if (files[0].isEmpty()) return fail(QString::fromUtf8("Az adatbázis neve üres."));
    // A relative name is joined to currentDir and cleanPath drops the "." and ".." parts:
    // "../db/x.mdb" from "/home/u/work" gives "/home/u/db/x.mdb".
    r.Database = QDir::cleanPath(QDir(currentDir).absoluteFilePath(files[0])).toStdString();
  }
  return r;
}
