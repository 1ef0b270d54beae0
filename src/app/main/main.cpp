// paramdeck: the desktop program.

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>
#include <filesystem>

#include "app/QtDialogs.h"
#include "app/Translations.h"
#include "app/uFoablak.h"
#include "params/uDM.h"
#include "platform/qt/FilesLocation.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTcpListener.h"
#include "platform/qt/QtTimer.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("ParamDeck");
  QApplication::setApplicationDisplayName("ParamDeck");
  QApplication::setApplicationVersion(PARAMDECK_VERSION);
  InstallHungarianTranslations(app);

  const QFileInfo exe(QApplication::applicationFilePath());
  const std::filesystem::path filesDir = ProgramFilesDir(exe.absolutePath().toStdString());

  QtClock clock;
  QtTimerFactory timers;
  QtPortFactory ports;
  QtTcpListenerFactory listeners;
  TQtDialogs dialogs;

  // The data module first and last: it outlives the window.
  TfDM dm;
  {
    TfFoablak window(dm, TAppServices{clock, timers, &ports, listeners, dialogs, filesDir / exe.fileName().toStdString(),
                                      PARAMDECK_VERSION});
    dialogs.SetParent(&window);
    QObject::connect(&window, &TfFoablak::closed, &app, &QApplication::quit);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           app.primaryScreen()->availableGeometry()));
    window.show();
    app.setQuitOnLastWindowClosed(false);
    app.exec();
    dialogs.SetParent(nullptr);
  }
  return 0;
}
