/*
 * Checks TApplication's shared services. While an application object lives, LogWindowWriter points
 * at its log writer, and lines go to the log file named after its base path. Once it is gone the
 * pointer is null again, after a closing line has been written. Timeouts start at zero, each
 * SetTimeouts fires OnTimeoutsChange, and SaveTimeouts writes a file that LoadEepromTimeouts reads
 * back.
 */
#include "deviceops/Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/VirtualTime.h"
#include "support/LogFileLines.h"
#include "support/TempDir.h"

namespace {

TEST(Application, ItsWriterIsTheProgramsLogUntilItGoes) {
  TempDir dir;
  VirtualTime vt;
  {
    TApplication app(vt, dir / "paramdeck");
    EXPECT_EQ(LogWindowWriter(), &app.LogWriter());
    LogToWindow(Hu("első sor"));
    app.LogWriter().WriteLog("engine");
  }
  // Gone with its last line; what is written after it lands nowhere.
  EXPECT_EQ(LogWindowWriter(), nullptr);
  LogToWindow("after");
  // The window line and the writer's own line are followed by Programleállítás; "after" is absent.
  EXPECT_EQ(LogMessages(dir / "paramdeck.log"), (std::vector<std::string>{"első sor", "engine", "Programleállítás"}));
}

TEST(Application, TimeoutsTellEveryChangeAndGoToTheCompanionFile) {
  TempDir dir;
  VirtualTime vt;
  TApplication app(vt, dir / "paramdeck");
  EXPECT_EQ(app.Timeouts(), (TEepromTimeouts{0, 0, 0}));
  int told = 0;
  app.OnTimeoutsChange = [&] { ++told; };
  app.SetTimeouts({200, 400, 3});
  EXPECT_EQ(told, 1);
  EXPECT_EQ(app.Timeouts(), (TEepromTimeouts{200, 400, 3}));

  EXPECT_TRUE(app.SaveTimeouts(dir / "ParamDeck.INI"));
  EXPECT_EQ(LoadEepromTimeouts(dir / "ParamDeck.INI"), (TEepromTimeouts{200, 400, 3}));

  // A folder where the file should be: false, and the reason in the log.
  std::filesystem::create_directory(dir / "Blocked.INI");
  // A directory at the file's path makes the save fail and adds exactly one log line.
  EXPECT_FALSE(app.SaveTimeouts(dir / "Blocked.INI"));
  const std::vector<std::string> log = LogMessages(dir / "paramdeck.log");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Nem sikerült írni a beállításfájlt: ", 0), 0u) << log[0];
}

}  // namespace
