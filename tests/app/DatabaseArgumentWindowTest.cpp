// The database the window opens at start-up when one is named on the command line, and
// what the open command and the start-up do with a Jet (Access) file, offscreen. The
// conversion's successful path is the core's (tests/jet); here the real reader meets a real
// Access file without a parameter table, so "Igen" ends in the reader's refusal.

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTableView>

#include <map>

#include "app/SmallWidgets.h"
#include "app/WindowTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path());
  return files;
}

class DatabaseArgumentWindow : public WindowTest {
 protected:
  TfFoablak& StartWith(const fs::path& database) {
    dm_ = std::make_unique<TfDM>();
    window_ = std::make_unique<TfFoablak>(
        *dm_, TAppServices{vt_, vt_, &ports_, listeners_, dialogs_, ProgramFile(), "1.2.3.4", database,
                                     PD_BINARY_DIR "/paramdeck-jetread"});
    return *window_;
  }
  // An Access file of the old program's kind: no `Parameterek` in it.
  fs::path JetCopy(const fs::path& where) {
    WriteFileBytes(where, ReadFileBytes(PD_SOURCE_DIR "/tests/data/jet/test2V2000.mdb"));
    return where;
  }
  std::string Text(const ScriptedDialogs::Shown& s) const { return Cp1250ToUtf8(s.text); }
  TempDir elsewhere_;
};

TEST_F(DatabaseArgumentWindow, TheNamedDatabaseOpensInsteadOfTheDefault) {
  const fs::path named = elsewhere_ / "Muhely.mdb";
  MakeDatabase(named, {{1, 1, "byte", "Egyetlen"}});
  TfFoablak& w = StartWith(named);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(w.Model().DatabaseOpen());
  EXPECT_EQ(Ctl<TDoubleClickLabel>(w, "labParamDB")->text().toStdString(), named.string());
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->rowCount(), 1);
  EXPECT_FALSE(fs::exists(DatabaseFile()));  // the default was neither opened nor created
  // The program's own files stay where they were.
  Stop();
  EXPECT_TRUE(fs::is_regular_file(SettingsFile()));
  EXPECT_FALSE(fs::exists(elsewhere_ / "paramdeck.INI"));
}

TEST_F(DatabaseArgumentWindow, AJetFileAtStartUpIsOfferedAndNothingTakesItsPlace) {
  const fs::path jet = JetCopy(DatabaseFile());
  const auto before = Contents(programDir_);
  dialogs_.answers = {TAnswer::ansNo};
  TfFoablak& w = Start();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_NE(Text(dialogs_.questions[0]).find("régi, Access 2000-2003 (Jet 4.0) formátumú adatbázis"), std::string::npos)
      << Text(dialogs_.questions[0]);
  EXPECT_NE(Text(dialogs_.questions[0]).find("ParamDeck-sqlite.mdb"), std::string::npos);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_FALSE(w.Model().DatabaseOpen());
  EXPECT_FALSE(Ctl<QGroupBox>(w, "grpConnection")->isEnabled());
  EXPECT_FALSE(Ctl<QAction>(w, "menuEditable")->isEnabled());
  auto after = Contents(programDir_);
  after.erase("paramdeck.INI");
  after.erase("paramdeck.log");
  EXPECT_EQ(after, before);  // the Jet file as it was, and no empty database in its place
}

TEST_F(DatabaseArgumentWindow, TheOpenCommandKeepsTheOpenDatabaseWhenAJetFileIsNotConverted) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  const fs::path jet = JetCopy(elsewhere_ / "Regi.mdb");
  const auto before = Contents(elsewhere_.Path());
  TfFoablak& w = Start();

  // Declined, then accepted but refused by the reader: the table shown stays.
  dialogs_.files = {jet.string(), jet.string()};
  dialogs_.answers = {TAnswer::ansNo, TAnswer::ansYes};
  Ctl<QAction>(w, "FileOpen1")->trigger();
  Ctl<QAction>(w, "FileOpen1")->trigger();
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkError);
  EXPECT_NE(Text(dialogs_.messages[0]).find("nincs \"Parameterek\" tábla"), std::string::npos)
      << Text(dialogs_.messages[0]);
  EXPECT_TRUE(w.Model().DatabaseOpen());
  EXPECT_EQ(Ctl<TDoubleClickLabel>(w, "labParamDB")->text().toStdString(), DatabaseFile().string());
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->rowCount(), 3);
  EXPECT_TRUE(Ctl<QGroupBox>(w, "grpConnection")->isEnabled());
  EXPECT_EQ(Contents(elsewhere_.Path()), before);
}

// A damaged Access file that brings the reading library down (one byte of the catalogue
// changed): the window stays, says the file is damaged, and writes nothing beside it.
TEST_F(DatabaseArgumentWindow, TheOpenCommandSurvivesAnAccessFileThatCrashesTheReader) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  std::string bytes = ReadFileBytes(PD_SOURCE_DIR "/tests/data/jet/adox_jet4.mdb");
  bytes.at(0x2037) = static_cast<char>(0x80);
  const fs::path jet = elsewhere_ / "Serult.mdb";
  WriteFileBytes(jet, bytes);
  const auto before = Contents(elsewhere_.Path());
  TfFoablak& w = Start();

  dialogs_.files = {jet.string()};
  dialogs_.answers = {TAnswer::ansYes};
  Ctl<QAction>(w, "FileOpen1")->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkError);
  EXPECT_NE(Text(dialogs_.messages[0]).find("sérült vagy nem olvasható"), std::string::npos)
      << Text(dialogs_.messages[0]);
  EXPECT_TRUE(w.Model().DatabaseOpen());
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->rowCount(), 3);
  EXPECT_EQ(Contents(elsewhere_.Path()), before);
}

}  // namespace
