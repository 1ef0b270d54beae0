#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QCompleter;
class QStringListModel;

// Places a top-level window in the middle of the available area of its screen (the primary
// one before it has any).
void CentreOnScreen(QWidget& window);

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

// A check box whose caption wraps onto more lines where its panel is narrower than the
// caption (a check box's own text never wraps, and is cut instead): the box with no text of
// its own, and a word-wrapped label beside it that toggles the box when clicked.
class TWrappingCheckBox : public QWidget {
  Q_OBJECT
 public:
  TWrappingCheckBox(QCheckBox* box, const QString& caption, QWidget* parent = nullptr);
  QCheckBox* Box() const { return box_; }
  QLabel* Caption() const { return caption_; }

 private:
  QCheckBox* box_;
  QLabel* caption_;
};

// An edit that offers a list of choices as a hint and still takes any text: the choices
// drop down from its arrow or the Down key, and those starting with the typed text pop up
// while typing. The list is asked for anew each time it may be shown (serial adapters come
// and go).
class THintEdit : public QLineEdit {
  Q_OBJECT
 public:
  THintEdit(const QString& text, std::function<QStringList()> hints, QWidget* parent = nullptr);
  // The choices as last asked for.
  QStringList Hints() const;
  // Asks for the choices again and shows them all.
  void DropDown();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();

  std::function<QStringList()> hints_;
  QStringListModel* model_ = nullptr;
  QCompleter* completer_ = nullptr;
};
