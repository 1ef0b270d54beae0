// The settings file and the EEPROM timeouts as the window reads and writes them, and the
// database open command.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include "app/SmallWidgets.h"
#include "app/WindowTestSupport.h"
#include "app/uFejlesztoi.h"
#include "platform/qt/FilesLocation.h"

namespace {

// The settings file as a first start writes it: CRLF line ends, keys in a fixed order, and a
// segment size of 128.
const std::string kFirstStart =
    "[SETTINGS]\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=1\r\nPRESERVE_ADDRESS=1\r\n"
    "SEGMENT_SIZE=128\r\n";

// Each case deletes the settings file, writes the case's version if it has one, and starts the
// window. It then compares the rewritten file and the options the window took from it.
TEST_F(WindowTest, StartUpReadsTheSettingsIntoTheOptions) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    // The file as start-up rewrites it. A segment size that is not a number becomes 128, and
    // "true" becomes 1.
    std::string fileAfter;
    bool autoReload, armEeprom, preserve;
    int segmentSize;
  };
  const Case cases[] = {
      {"first start", nullptr, kFirstStart, false, true, true, 128},
      {"segment size not a number",
       "[SETTINGS]\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=1\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=0\r\nPRESERVE_ADDRESS=0\r\n"
       "SEGMENT_SIZE=abc\r\n",
       "[SETTINGS]\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=1\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=0\r\nPRESERVE_ADDRESS=0\r\n"
       "SEGMENT_SIZE=128\r\n",
       true, false, false, 128},
      {"boolean as text",
       "[SETTINGS]\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=true\r\nPRESERVE_ADDRESS=1\r\n"
       "SEGMENT_SIZE=64\r\n",
       "[SETTINGS]\r\nAUTO_RESTART=0\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=1\r\nPRESERVE_ADDRESS=1\r\n"
       "SEGMENT_SIZE=64\r\n",
       false, true, true, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first keeps one case's file from leaking into the next; a case with a null
    // file starts with none at all.
    std::filesystem::remove(SettingsFile());
    if (c.file) WriteFileBytes(SettingsFile(), c.file);
    TfFoablak& w = Start();
    EXPECT_EQ(ReadFileBytes(SettingsFile()), c.fileAfter);
    // AUTO_RESTART and ADDRESS_NOT_EDITABLE are 0 in every case, so these two items are always
    // expected unchecked.
    EXPECT_FALSE(Ctl<QAction>(w, "menuAutoRestart")->isChecked());
    EXPECT_EQ(Ctl<QAction>(w, "menuAutoReload")->isChecked(), c.autoReload);
    EXPECT_FALSE(Ctl<QAction>(w, "menuAddressNotEditable")->isChecked());
    EXPECT_EQ(Ctl<QAction>(w, "menuARM_EEPROM")->isChecked(), c.armEeprom);
    EXPECT_EQ(Ctl<QCheckBox>(w, "chbPreserveAddress")->isChecked(), c.preserve);
    EXPECT_EQ(w.CurrentOptions().SegmentSize, c.segmentSize);
    // The window is stopped at the end of each pass, so the next Start begins a fresh run.
    Stop();
  }
}

// Saving writes the option keys. SEGMENT_SIZE appears only when the file already held it: here 64
// survives, and after the file is deleted no segment size is written.
TEST_F(WindowTest, SavingTheOptionsWritesTheirStatesButNeverTheSegmentSize) {
  // This is kFirstStart with the segment size set to 64, so that the save can be seen keeping a
  // value other than the default.
  WriteFileBytes(SettingsFile(), kFirstStart.substr(0, kFirstStart.find("SEGMENT_SIZE")) + "SEGMENT_SIZE=64\r\n");
  TfFoablak& w = Start();
  QAction* menuSaveOptions = Ctl<QAction>(w, "menuSaveOptions");
  Ctl<QAction>(w, "menuAutoRestart")->trigger();
  Ctl<QAction>(w, "menuARM_EEPROM")->trigger();
  // The box starts checked from PRESERVE_ADDRESS=1, so this click unchecks it and the save writes
  // PRESERVE_ADDRESS=0.
  QTest::mouseClick(Ctl<QCheckBox>(w, "chbPreserveAddress"), Qt::LeftButton);
  ASSERT_TRUE(Ctl<QAction>(w, "menuAutoRestart")->isChecked());
  ASSERT_FALSE(Ctl<QAction>(w, "menuARM_EEPROM")->isChecked());
  // Changed options are in force at once, but not yet in the file.
  EXPECT_EQ(ReadFileBytes(SettingsFile()).find("AUTO_RESTART=1"), std::string::npos);

  menuSaveOptions->trigger();
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[SETTINGS]\r\nAUTO_RESTART=1\r\nAUTO_RELOAD=0\r\nADDRESS_NOT_EDITABLE=0\r\nARM_EEPROM=0\r\n"
            "PRESERVE_ADDRESS=0\r\nSEGMENT_SIZE=64\r\n");

  std::filesystem::remove(SettingsFile());
  menuSaveOptions->trigger();
  EXPECT_EQ(ReadFileBytes(SettingsFile()).find("SEGMENT_SIZE"), std::string::npos);

  // A file that cannot be written is logged, not shown.
  std::filesystem::remove(SettingsFile());
  // A directory at the settings path makes the write fail.
  std::filesystem::create_directory(SettingsFile());
  menuSaveOptions->trigger();
  // The failure shows no dialog; the log check after Stop proves it was written there instead.
  EXPECT_TRUE(dialogs_.messages.empty());
  Stop();
  const std::vector<std::string> log = LogMessages(LogFile());
  // rfind with position 0 can match only at the start, so this tests that some log line begins
  // with the message.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("Nem sikerült írni a beállításfájlt: ", 0) == 0; }));
}

// The timeouts as the log window shows them.
TEepromTimeouts Shown(TfFejlesztoi& log) {
  // The fields go in the order read timeout, write timeout, repeat count, matching the
  // READ_EEPROM, WRITE_EEPROM and REPEAT keys.
  return {Ctl<QSpinBox>(log, "edReadTimeout")->value(), Ctl<QSpinBox>(log, "edWriteTimeout")->value(),
          Ctl<QSpinBox>(log, "edRepeat")->value()};
}

// The database's companion INI supplies the timeouts. The application, the log window's boxes and
// the operation options must all show the same 200, 400, 3.
TEST_F(WindowTest, TimeoutsComeFromTheDatabaseAndDefaultsAreNotSaved) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  const std::string ini = "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=200\r\nWRITE_EEPROM=400\r\nREPEAT=3\r\n";
  WriteFileBytes(DatabaseIniFile(), ini);
  TfFoablak& w = Start();
  TfFejlesztoi& log = *Ctl<TfFejlesztoi>(w, "fFejlesztoi");
  EXPECT_EQ(w.App().Timeouts(), (TEepromTimeouts{200, 400, 3}));
  EXPECT_EQ(Shown(log), (TEepromTimeouts{200, 400, 3}));
  EXPECT_EQ(w.OperationOptions().Timeouts, (TEepromTimeouts{200, 400, 3}));

  // The spin edits have no limits.
  Ctl<QSpinBox>(log, "edReadTimeout")->setValue(-5);
  Ctl<QSpinBox>(log, "edWriteTimeout")->setValue(1000000);
  EXPECT_EQ(w.OperationOptions().Timeouts, (TEepromTimeouts{-5, 1000000, 3}));

  // The defaults button sets 150, 350, 2 in the application and the boxes, but the INI compared
  // after Stop is byte for byte the original.
  QTest::mouseClick(Ctl<QPushButton>(log, "buttDefaults"), Qt::LeftButton);
  EXPECT_EQ(w.App().Timeouts(), (TEepromTimeouts{150, 350, 2}));
  EXPECT_EQ(Shown(log), (TEepromTimeouts{150, 350, 2}));
  Stop();
  EXPECT_EQ(ReadFileBytes(DatabaseIniFile()), ini);
}

TEST_F(WindowTest, SaveToIniWritesTheTimeoutsOfTheCurrentDatabase) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  // The second database has no companion INI, so opening it brings the default timeouts.
  const std::filesystem::path other = programDir_ / "other.mdb";
  MakeDatabase(other, ThreeRows());
  TfFoablak& w = Start();
  TfFejlesztoi& log = *Ctl<TfFejlesztoi>(w, "fFejlesztoi");
  Ctl<QSpinBox>(log, "edRepeat")->setValue(7);
  // Only the repeat count was changed, so the saved file holds the defaults 150, 350 with a repeat
  // of 7.
  QTest::mouseClick(Ctl<QPushButton>(log, "buttSaveToIni"), Qt::LeftButton);
  EXPECT_EQ(LoadEepromTimeouts(DatabaseIniFile()), (TEepromTimeouts{150, 350, 7}));

  // Another database brings its own values, here the defaults.
  dialogs_.files.push_back(other.string());
  Ctl<QAction>(w, "FileOpen1")->trigger();
  EXPECT_EQ(w.App().Timeouts(), (TEepromTimeouts{150, 350, 2}));
  EXPECT_EQ(Shown(log), (TEepromTimeouts{150, 350, 2}));
  Ctl<QSpinBox>(log, "edReadTimeout")->setValue(180);
  QTest::mouseClick(Ctl<QPushButton>(log, "buttSaveToIni"), Qt::LeftButton);
  // The save goes to other.INI beside the open database, while the first database's INI keeps its
  // 150.
  EXPECT_EQ(LoadEepromTimeouts(programDir_ / "other.INI").ReadEeprom, 180);
  EXPECT_EQ(LoadEepromTimeouts(DatabaseIniFile()).ReadEeprom, 150);
}

TEST_F(WindowTest, OpenCommandOffersDatabasesFirstAndReopensInUseMode) {
  MakeDatabase(DatabaseFile(), ThreeRows());
  const std::filesystem::path other = programDir_ / "masik.mdb";
  MakeDatabase(other, {{1, 1, "byte", "Egyetlen"}});
  TfFoablak& w = Start();
  QAction* menuEditable = Ctl<QAction>(w, "menuEditable");
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  menuEditable->trigger();
  ASSERT_TRUE(w.DesignerVisible());

  // Cancelled: nothing changes.
  QTest::mouseDClick(Ctl<TDoubleClickLabel>(w, "labParamDB"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
  const auto& filters = dialogs_.fileDialogs[0].filters;
  ASSERT_EQ(filters.size(), 2u);
  // The first filter offers .mdb files and the second all files.
  EXPECT_EQ(filters[0].Patterns, std::vector<std::string>{"*.mdb"});
  EXPECT_EQ(filters[1].Patterns, std::vector<std::string>{"*.*"});
  EXPECT_TRUE(w.DesignerVisible());
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->rowCount(), 3);

  // Ctrl+O, and a file picked.
  dialogs_.files.push_back(other.string());
  // Ctrl+O opens the second dialog, which takes the queued path.
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.fileDialogs.size(), 2u);
  EXPECT_EQ(Ctl<TDoubleClickLabel>(w, "labParamDB")->text().toStdString(), other.string());
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->rowCount(), 1);
  // A database opened in design mode comes back in use mode, with the mode item unchecked but
  // still enabled.
  EXPECT_FALSE(w.DesignerVisible());
  EXPECT_FALSE(menuEditable->isChecked());
  EXPECT_TRUE(menuEditable->isEnabled());
}

TEST_F(WindowTest, ADefaultDatabaseThatCannotBeOpenedLeavesAUsableWindow) {
  // A text file in the database's place makes opening fail at start-up.
  WriteFileBytes(DatabaseFile(), "this is not a database file, only text");
  TfFoablak& w = Start();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].kind, TMessageKind::mkError);
  // The message text is held in CP1250, so it is converted before it is compared with the UTF-8
  // prefix.
  EXPECT_EQ(Cp1250ToUtf8(dialogs_.messages[0].text).rfind("Hiba történt: ", 0), 0u);
  EXPECT_FALSE(w.Model().DatabaseOpen());
  // With no database open, the grid is hidden, and the design item and the connection group are
  // disabled.
  EXPECT_TRUE(Ctl<QTableView>(w, "ParamGrid")->isHidden());
  EXPECT_FALSE(Ctl<QAction>(w, "menuEditable")->isEnabled());
  EXPECT_FALSE(Ctl<QGroupBox>(w, "grpConnection")->isEnabled());
  // The settings are read and the engine exists all the same.
  EXPECT_EQ(ReadFileBytes(SettingsFile()), kFirstStart);
  EXPECT_NE(Inside(w).Engine(), nullptr);

  const std::filesystem::path good = programDir_ / "jo.mdb";
  MakeDatabase(good, ThreeRows());
  dialogs_.files.push_back(good.string());
  Ctl<QAction>(w, "FileOpen1")->trigger();
  EXPECT_TRUE(w.Model().DatabaseOpen());
  EXPECT_FALSE(Ctl<QTableView>(w, "ParamGrid")->isHidden());
  EXPECT_TRUE(Ctl<QAction>(w, "menuEditable")->isEnabled());
  EXPECT_TRUE(Ctl<QGroupBox>(w, "grpConnection")->isEnabled());
  // Opening the good database adds no further dialog; the start-up error is still the only one.
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(WindowTest, AReadOnlyProgramFolderSendsTheFilesToThePerUserFolder) {
  QCoreApplication::setApplicationName("ParamDeckWindowTest");
  // Test mode points the writable locations at a test folder, so the run leaves the user's real
  // data folder untouched.
  QStandardPaths::setTestModeEnabled(true);
  const std::filesystem::path perUser =
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
  // The folder is emptied first, so the files checked below can only come from this run.
  std::filesystem::remove_all(perUser);
  // Asked for a folder where no file can be created, ProgramFilesDir returns the per-user folder,
  // as the next assertion requires.
  programDir_ = ProgramFilesDir("/proc");  // a folder nobody can create files in
  ASSERT_EQ(programDir_, perUser);
  Start();
  Stop();
  // The database, the settings file and the log are all created in the per-user folder instead of
  // the program folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(perUser / "ParamDeck.mdb"));
  EXPECT_EQ(ReadFileBytes(perUser / "paramdeck.INI"), kFirstStart);
  EXPECT_EQ(LogMessages(perUser / "paramdeck.log").back(), "Programleállítás");
  // The per-user folder is removed again so that later tests do not find these files.
  std::filesystem::remove_all(perUser);
}

}  // namespace
