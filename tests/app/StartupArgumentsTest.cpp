// The desktop program's command line: the database it opens instead of the default one,
// and the arguments it refuses before any window appears.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StartupArguments.h"

namespace {

// Builds a command line as Qt receives it: the program name first, then each UTF-8 argument
// converted to a QString.
QStringList Args(const std::vector<std::string>& utf8) {
  QStringList list{"paramdeck"};
  for (const auto& a : utf8) list << QString::fromStdString(a);
  return list;
}

// Every case resolves against the working directory "/home/tech", the third argument. A relative
// name is joined to it and "." and ".." are folded away, so "../masik/./Tábla.mdb" becomes
// "/home/masik/Tábla.mdb". After "--", a leading dash is part of the name.
TEST(StartupArguments, TheDatabaseNamedIsTakenAbsolute) {
  const struct {
    std::vector<std::string> args;
    std::string database;  // empty: the default one
  } cases[] = {
      {{}, ""},
      {{"Regi.mdb"}, "/home/tech/Regi.mdb"},
      {{"/srv/tablak/Gep 1.mdb"}, "/srv/tablak/Gep 1.mdb"},
      {{"../masik/./Tábla.mdb"}, "/home/masik/Tábla.mdb"},
      {{"--", "-kotojeles.mdb"}, "/home/tech/-kotojeles.mdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    // The second argument is the version string that "--version" prints.
    const TStartupArguments r = ParseStartupArguments(Args(c.args), "1.2.3.4", "/home/tech");
    EXPECT_FALSE(r.Exit);
    EXPECT_EQ(r.Database.string(), c.database);
  }
}

TEST(StartupArguments, HelpVersionAndRefusals) {
  TStartupArguments r = ParseStartupArguments(Args({"--version"}), "1.2.3.4", "/");
  EXPECT_TRUE(r.Exit);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output.toStdString(), "ParamDeck 1.2.3.4\n");

  r = ParseStartupArguments(Args({"--help"}), "1.2.3.4", "/");
  EXPECT_TRUE(r.Exit);
  EXPECT_EQ(r.ExitCode, 0);
  // The help text must show the optional database argument, the default case and "--version".
  for (const char* part : {"[adatbázis]", "alapértelmezett", "--version"})
    EXPECT_NE(r.Output.toStdString().find(part), std::string::npos) << r.Output.toStdString();

  // Each refusal exits with code 2, leaves Output empty and puts into Message both what was wrong
  // and a pointer to "paramdeck --help".
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"a.mdb", "b.mdb"}, "Egyszerre csak egy adatbázis"},
      {{"--nincs-ilyen"}, "nincs-ilyen"},
      {{""}, "Az adatbázis neve üres."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    r = ParseStartupArguments(Args(c.args), "1.2.3.4", "/");
    EXPECT_TRUE(r.Exit);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Output.isEmpty());
    EXPECT_NE(r.Message.toStdString().find(c.message), std::string::npos) << r.Message.toStdString();
    EXPECT_NE(r.Message.toStdString().find("paramdeck --help"), std::string::npos);
  }
}

}  // namespace
