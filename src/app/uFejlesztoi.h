#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/PlainTextLogView.h"
#include "deviceops/ProgramSettings.h"

class Clock;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TNaplo;

// The log window "Naplózóablak": it owns the application's log writer, shows the data log
// and the communication log, and holds the EEPROM answer timeouts the device operations
// read at each request. Created hidden by the main window; hiding it does not stop logging.
class TfFejlesztoi : public QWidget {
  Q_OBJECT
 public:
  // The log file is named after programFile (".log").
  TfFejlesztoi(const Clock& clock, const std::filesystem::path& programFile, QWidget* parent);
  // Writes "Programleállítás" as the last line and destroys the writer.
  ~TfFejlesztoi() override;

  TNaplo& LogWindowWriter() { return *writer_; }
  // The "Kommunikációs napló" memo, handed to the engine when a connection opens.
  LogTextView& CommLogView() { return commView_; }

  // The first showing places the window in the middle of its screen; later ones keep where
  // the user left it.
  void setVisible(bool visible) override;

  TEepromTimeouts Timeouts() const;
  void SetTimeouts(const TEepromTimeouts& timeouts);

  // The companion INI of the current database, for "Mentés az inibe"; empty when no
  // database was ever opened.
  std::function<std::filesystem::path()> CurrentDatabaseIni;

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

 signals:
  // The window was closed by the user (its own close button).
  void closed();

 public slots:
  void buttDefaultsClick();
  void buttSaveToIniClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool placed_ = false;
  QWidget* BuildLogTabs();
  QWidget* BuildTimeouts();

  std::unique_ptr<TNaplo> writer_;
  std::unique_ptr<TPlainTextLogView> dataView_;
  TPlainTextLogView commView_;
};
