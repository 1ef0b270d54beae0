#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <functional>

#include "params/NumberText.h"

class TDialogs;

// The virtual-key code of a key as the key-function lines name keys: letters and digits by
// their characters, keypad keys (only with the keypad modifier) by the keypad codes (107
// plus, 109 minus, 96..105 digits), editing and function keys by theirs; 0 for keys
// without one.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The box's separators from a locale (no-break space and "," for Hungarian).
TNumberSeparators SeparatorsOf(const QLocale& locale);

// A one-line number box with a label. Its rules (digits, separators, grouping, bounds, key
// functions, undo to the value on entry) are TNumberText's; the box turns its key, mouse,
// clipboard and focus events into them and shows the result. The separators come from the
// system locale.
class TNumberEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TNumberEdit(QWidget* parent = nullptr);
  ~TNumberEdit() override;

  // The label, made beside the box (a child of the box's parent) for the owner's layout.
  QLabel* EditLabel() const { return label_; }

  // The properties and the rules.
  TNumberText& Number() { return number_; }
  const TNumberText& Number() const { return number_; }

  double Value() const { return number_.Value(); }
  void SetValue(double v);
  // Sets the text through the rules: a text that is no number keeps the old one.
  void SetNumberText(const QString& text);

  // The handler of a bound violation (OnBoundError). Without one a failed check raises
  // EBoundError, which the box shows through Dialogs (when set) if it happens on leaving.
  void SetOnBoundError(std::function<void(TNumberEdit* sender, bool minViolation, double bound)> handler);
  TDialogs* Dialogs = nullptr;

  // The label is shown, hidden, enabled and disabled with the box.
  void setVisible(bool visible) override;

 signals:
  void entered();
  void exited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowNumber();           // the rules' text and selection into the box
  void TakeSelection();        // the box's caret and selection into the rules
  void PasteClipboard();
  void CutSelection();
  void Edited(const QString& text);
  void ReportBoundError(const EBoundError& e);

  TNumberText number_;
  QPointer<QLabel> label_;
  bool showing_ = false;
};
