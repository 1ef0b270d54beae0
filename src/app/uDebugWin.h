#pragma once

#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;

// The developer window "Fejlesztői ablak". No menu item the user can see opens it; of its
// controls only "ClrColumns" acts.
class TfDebugWin : public QWidget {
  Q_OBJECT
 public:
  explicit TfDebugWin(QWidget* parent);

  // "ClrColumns": removes every column of the main window's parameter grid.
  std::function<void()> OnClearColumns;

  QPushButton* ClrColumns = nullptr;
  QComboBox* cbHardware = nullptr;

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
};
