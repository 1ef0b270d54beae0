#pragma once

// Widget-test helpers beside the window tests' one QApplication (WidgetApp), which this
// program shares with the main-window test.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

#include "app/WindowTestSupport.h"

// A fixture's first member, so that the application exists before the fixture's widgets.
struct TWidgetAppFirst {
  TWidgetAppFirst() { WidgetApp(); }
};

// Processes events until done() or boundMs have passed; returns done(). The bound only keeps
// a lost event from hanging the run: it is far beyond what a loaded, sanitized machine needs,
// so that it never measures speed.
inline bool ProcessUntil(const std::function<bool()>& done, int boundMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Shows a window and waits until it is exposed and active, so that focus follows clicks.
inline void ShowActive(QWidget& window) {
  WidgetApp();
  window.show();
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window, 2000);
}

// A character outside ASCII as a key event with its text (keyClicks cannot send these).
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QTest::sendKeyEvent(QTest::KeyAction::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::KeyAction::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}
