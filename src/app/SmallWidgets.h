#pragma once

#include <QLabel>
#include <QWidget>

// The connection LED: lit while a device link is up; a disabled LED is drawn faded.
class TLed : public QWidget {
  Q_OBJECT
 public:
  explicit TLed(QWidget* parent = nullptr);
  bool Lit() const { return lit_; }
  void SetLit(bool lit);
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool lit_ = false;
};

// A label that reports double clicks (the database label).
class TDoubleClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
