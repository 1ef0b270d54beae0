// paramdeck: the desktop program. `paramdeck [ADATBÁZIS]` opens that database instead of
// the default one.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

#include "app/QtDialogs.h"
#include "app/SmallWidgets.h"
#include "app/StartupArguments.h"
#include "app/Translations.h"
#include "app/uFoablak.h"
#include "params/uDM.h"
#include "platform/qt/FilesLocation.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTcpListener.h"
#include "platform/qt/QtTimer.h"

namespace {

// SIGTERM and SIGINT end the program as closing the window does, so the shutdown order
// runs and the log gets its last line. The handler only writes a byte; the event loop
// reads it.
int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void QuitOnTerminate(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
    app.quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("ParamDeck");
  // No display name: the windows' own captions are shown as they are, without the
  // " — ParamDeck" the platform would add to each of them.
  QApplication::setApplicationVersion(PARAMDECK_VERSION);
  InstallHungarianTranslations(app);
  const TStartupArguments arguments =
      ParseStartupArguments(QApplication::arguments(), PARAMDECK_VERSION, QDir::currentPath());
  if (arguments.Exit) {
    std::fputs(arguments.Output.toLocal8Bit().constData(), stdout);
    std::fputs(arguments.Message.toLocal8Bit().constData(), stderr);
    return arguments.ExitCode;
  }
  QuitOnTerminate(app);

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
                                      PARAMDECK_VERSION, arguments.Database});
    dialogs.SetParent(&window);
    QObject::connect(&window, &TfFoablak::closed, &app, &QApplication::quit);
    CentreOnScreen(window);
    window.show();
    app.setQuitOnLastWindowClosed(false);
    app.exec();
    dialogs.SetParent(nullptr);
  }
  return 0;
}
