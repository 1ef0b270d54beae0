#pragma once

#include <QDialog>

#include "deviceops/ProgressIndicator.h"

class QLabel;
class QPushButton;
class TimerFactory;

// The progress dialog "ParamDeck": the activity text, the turning indicator and the abort
// button. It never runs an event loop of its own: a caller shows it (modal or not) and
// closes it when its operation ends, while timers and the engine go on.
class TfMegszakito : public QDialog {
  Q_OBJECT
 public:
  TfMegszakito(TimerFactory& timers, QWidget* parent);

  TProgressIndicator& Indicator() { return indicator_; }
  bool AbortRequested() const { return indicator_.AbortRequested(); }

  QLabel* Feliratlabel = nullptr;
  QLabel* Forgo = nullptr;
  QPushButton* Megszakitasgomb = nullptr;

 public slots:
  void MegszakitasgombClick();
  // Escape and the window manager do not close it: only its operation does.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TProgressIndicator indicator_;
};
