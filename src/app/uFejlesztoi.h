#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/PlainTextLogView.h"

class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TApplication;

// The log window "Naplózóablak": shows the application's log as it is written (the data
// log) and the communication log, and shows and edits the application's EEPROM answer
// timeouts. Created hidden by the main window; hiding it does not stop logging. The
// application object must outlive it.
class TfFejlesztoi : public QWidget {
  Q_OBJECT
 public:
  TfFejlesztoi(TApplication& app, QWidget* parent);
  // Lets go of the application's writer and timeouts.
  ~TfFejlesztoi() override;

  // The "Kommunikációs napló" memo, handed to the engine when a connection opens.
  LogTextView& CommLogView() { return commView_; }

  // The first showing places the window in the middle of its screen; later ones keep where
  // the user left it.
  void setVisible(bool visible) override;

  // The companion INI of the current database, for "Mentés az inibe"; empty when no
  // database was ever opened.
  std::function<std::filesystem::path()> CurrentDatabaseIni;

 signals:
  // The window was closed by the user (its own close button).
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildLogTabs();
  QWidget* BuildTimeouts();
  void buttDefaultsClick();
  void buttSaveToIniClick();
  // The boxes show the application's timeouts; what is typed there is the application's at once.
  void ShowTimeouts();
  void TimeoutEdited();

  // The controls, found by their object names (their member names).
  QPlainTextEdit* memoData = nullptr;
  QPlainTextEdit* memoComm = nullptr;
  QTabWidget* pcLogs = nullptr;
  QSpinBox* edReadTimeout = nullptr;
  QSpinBox* edWriteTimeout = nullptr;
  QSpinBox* edRepeat = nullptr;
  QPushButton* buttClearData = nullptr;
  QPushButton* buttClearComm = nullptr;
  QPushButton* buttDefaults = nullptr;
  QPushButton* buttSaveToIni = nullptr;

  bool placed_ = false;
  TApplication& app_;
  bool showingTimeouts_ = false;
  std::unique_ptr<TPlainTextLogView> dataView_;
  TPlainTextLogView commView_;
};
