/*
 * Makes the Hungarian locale the default and installs Qt's qtbase catalogue, owned by the
 * application; a catalogue that fails to load is deleted and false is returned.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallHungarianTranslations(QCoreApplication& app) {
  const QLocale hungarian(QLocale::Hungarian, QLocale::Hungary);
  QLocale::setDefault(hungarian);
  auto* translator = new QTranslator(&app);
  if (!translator->load(hungarian, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return app.installTranslator(translator);
}
