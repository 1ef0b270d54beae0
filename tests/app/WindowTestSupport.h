#pragma once

// The main window in a temporary program folder, offscreen, in virtual time, with its
// dialogs answered by the test.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ExportDialog.h"
#include "app/NumberEdit.h"
#include "app/SmallWidgets.h"
#include "app/uDebugWin.h"
#include "app/uFejlesztoi.h"
#include "app/uFleetWindow.h"
#include "app/uFoablak.h"
#include "app/uMegszakito.h"
#include "app/uNevjegy.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "platform/VirtualTime.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTcpListener.h"
#include "support/ScriptedDialogs.h"
#include "support/LogFileLines.h"
#include "support/TempDir.h"

// The test program's one QApplication, offscreen unless told otherwise.
inline QApplication& WidgetApp() {
  static int argc = 1;
  static char name[] = "paramdeck-window-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs `answer` on the modal widget that the next call opens, once the call's own event
// loop is running.
inline void OnModal(std::function<void(QWidget&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    answer(*modal);
  });
}

// Answers the export dialog: the format by its listed name, the output, then "&Export".
inline void ChooseExport(const char* format, bool viewOnly) {
  OnModal([format = QString::fromLatin1(format), viewOnly](QWidget& modal) {
    auto* dialog = qobject_cast<TExportDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    const QList<QListWidgetItem*> items = dialog->lstFormats->findItems(format, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    dialog->lstFormats->setCurrentItem(items[0]);
    (viewOnly ? dialog->rbViewOnly : dialog->rbToFile)->click();
    dialog->buttExport->click();
  });
}

// A control, or a companion window, found under `root` by its object name as the user finds
// it on screen by its caption: there must be exactly one of that name and kind.
template <class T>
T* Ctl(QObject& root, const char* name) {
  const QList<T*> found = root.findChildren<T*>(QString::fromLatin1(name));
  if (found.size() != 1) {
    const std::string why = std::to_string(found.size()) + " controls named " + name + " under " +
                            root.objectName().toStdString();
    ADD_FAILURE() << why;
    throw std::logic_error(why);
  }
  return found.front();
}

// The device buttons of the button panel, top to bottom.
inline std::vector<QPushButton*> PanelButtons(QObject& window) {
  std::vector<QPushButton*> buttons;
  for (const char* name : {"PBeolvas", "PKiir", "PTablaBeolvas", "PTablaKiir", "buttSaveIni", "buttLoadIni", "UjraButt",
                           "ParamUjraButt", "CSYSIKuldese", "buttSetDefaultForAll"})
    buttons.push_back(Ctl<QPushButton>(window, name));
  return buttons;
}

// What the tests reach in the main window beyond its controls and the objects it shows the
// program: the device operations behind its buttons, and the seams a test stands in for.
struct TfFoablak::TestAccess {
  TfFoablak& w;
  TZEBComms* Engine() { return w.Engine(); }
  TobjCont& Obj() { return *w.obj_; }
  TTableTransfer& Transfer() { return *w.transfer_; }
  TDeviceCompare& DeviceCompare() { return *w.deviceCompare_; }
  TSelectiveWrite& SelectiveWrite() { return *w.selective_; }
  TValueEditors& ValueEditors() { return w.valueEditors_; }
  TCompareWith ComparedWith() { return w.compare_.With(); }
  // Where "View only" exports are opened instead of the desktop's viewer.
  void SetDocumentViewer(TDocumentViewer* viewer) { w.DocumentViewer = viewer; }
  // The save of the layout and the connection list that "Kinézet mentése..." makes, without
  // its closing message.
  bool SaveConnectionList(const std::string& databasePath) { return w.SaveConnectionList(databasePath); }
  // The link closed as another database's opening closes it, whether it was open or not.
  void CloseLink() { w.BontasClick(); }
};

inline TfFoablak::TestAccess Inside(TfFoablak& w) { return {w}; }

struct SampleRow {
  int cim;
  int meret;
  const char* tipus;   // UTF-8
  const char* leiras;  // UTF-8
};

// A parameter database with these rows, in this order.
inline void MakeDatabase(const std::filesystem::path& path, const std::vector<SampleRow>& rows) {
  TfDM dm;
  dm.DataSource = path.string();
  ASSERT_TRUE(dm.CreateDatabase()) << dm.LastError();
  ASSERT_TRUE(dm.Connect()) << dm.LastError();
  ASSERT_TRUE(dm.OpenTable()) << dm.LastError();
  for (const SampleRow& r : rows)
    ASSERT_TRUE(dm.Append({{"Cim", std::to_string(r.cim)},
                           {"Kategoria", "K"},
                           {"Leiras", Hu(r.leiras)},
                           {"Meret", std::to_string(r.meret)},
                           {"Elemmeret", "1"},
                           {"Tipus", Hu(r.tipus)},
                           {"Ugyfeljogosultsag", "0"},
                           {"Alapertek", std::string(static_cast<size_t>(r.meret), '\0')}}))
        << dm.LastError();
}

inline const std::vector<SampleRow>& ThreeRows() {
  static const std::vector<SampleRow> rows = {
      {8, 2, "word", "Mérési időköz"}, {0, 1, "byte", "Gépcím"}, {4, 4, "longword", "Sorozatszám"}};
  return rows;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { WidgetApp(); }
  void TearDown() override { Stop(); }

  std::filesystem::path ProgramFile() const { return programDir_ / "paramdeck"; }
  std::filesystem::path DatabaseFile() const { return programDir_ / "ParamDeck.mdb"; }
  std::filesystem::path SettingsFile() const { return programDir_ / "paramdeck.INI"; }
  std::filesystem::path DatabaseIniFile() const { return programDir_ / "ParamDeck.INI"; }
  std::filesystem::path LogFile() const { return programDir_ / "paramdeck.log"; }

  TfFoablak& Start() {
    dm_ = std::make_unique<TfDM>();
    window_ = std::make_unique<TfFoablak>(
        *dm_, TAppServices{vt_, vt_, &ports_, listeners_, dialogs_, ProgramFile(), "1.2.3.4", {},
                                     PD_BINARY_DIR "/paramdeck-jetread"});
    return *window_;
  }
  // The shutdown order: the window, then the data module.
  void Stop() {
    window_.reset();
    dm_.reset();
  }
  TfFoablak& W() { return *window_; }

  TempDir dir_;
  std::filesystem::path programDir_ = dir_.Path();
  VirtualTime vt_;
  QtPortFactory ports_;
  QtTcpListenerFactory listeners_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<TfDM> dm_;
  std::unique_ptr<TfFoablak> window_;
};
