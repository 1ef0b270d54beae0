/*
 * Wraps a line edit around a TNumberText that holds the rules. Each key, input-method, mouse,
 * clipboard and focus event first copies the widget's caret and selection into the rules
 * (TakeSelection), lets the rules act, then writes their text and selection back (ShowNumber). The
 * rules call out through the callbacks set in the constructor. Edits the widget makes by itself
 * arrive through textEdited as a whole new text, and the showing_ flag keeps ShowNumber's own
 * writes from being fed back. VirtualKeyOf turns Qt keys into the codes the rules' KeyDown reads.
 */
#include "app/NumberEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <string>

#include "platform/Dialogs.h"
#include "platform/qt/QtText.h"

namespace {

std::u16string ToU16(const QString& s) { return s.toStdU16String(); }
QString FromU16(const std::u16string& s) { return QString::fromStdU16String(s); }

// Only Shift, Ctrl and Alt are carried over; the keypad modifier and any other is dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers m) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= sskShift;
  if (m & Qt::ControlModifier) s |= sskCtrl;
  if (m & Qt::AltModifier) s |= sskAlt;
  return s;
}

}  // namespace

// Keypad keys are checked first, because the same Qt key has another code off the keypad: keypad 7
// gives 96 + 7 = 103, while the 7 above the letters gives Qt's own code for the character.
int VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk:
        return 106;
      case Qt::Key_Plus:
        return vkAdd;
      case Qt::Key_Minus:
        return vkSubtract;
      case Qt::Key_Period:
      // Both decimal keys of the keypad give one code.
      case Qt::Key_Comma:
        return 110;
      case Qt::Key_Slash:
        return 111;
      default:
        break;  // keypad navigation keys are the ordinary ones
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // Qt's codes are the capitals
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
  // F1 gives 112 and each following key one more, so F12 gives 112 + 11 = 123.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  struct Pair {
    int qt;
    int vk;
  };
  // The plus, comma, minus and period entries here are reached only without the keypad modifier,
  // since the switch above returns first for the keypad ones.
  static constexpr Pair keys[] = {
      {Qt::Key_Backspace, vkBack}, {Qt::Key_Tab, 9},      {Qt::Key_Return, 13},     {Qt::Key_Enter, 13},
      {Qt::Key_Escape, 27},        {Qt::Key_Space, 32},   {Qt::Key_PageUp, 33},     {Qt::Key_PageDown, 34},
      {Qt::Key_End, 35},           {Qt::Key_Home, 36},    {Qt::Key_Left, 37},       {Qt::Key_Up, 38},
      {Qt::Key_Right, 39},         {Qt::Key_Down, 40},    {Qt::Key_Insert, 45},     {Qt::Key_Delete, vkDelete},
      {Qt::Key_Plus, 187},         {Qt::Key_Comma, 188},  {Qt::Key_Minus, 189},     {Qt::Key_Period, 190},
  };
  for (const auto& p : keys)
    if (p.qt == key) return p.vk;
  // 0 means no code, and keyPressEvent then tries its other paths.
  return 0;
}

TNumberSeparators SeparatorsOf(const QLocale& locale) {
  return SeparatorsFromLocale(ToU16(locale.groupSeparator()), ToU16(locale.decimalPoint()));
}

TNumberEdit::TNumberEdit(QWidget* parent)
    : QLineEdit(parent), number_(SeparatorsOf(QLocale::system())), label_(new QLabel(parent)) {
  label_->setBuddy(this);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QLineEdit::setText(FromU16(number_.Text()));

  number_.OnChange = [this] { ShowNumber(); };
  number_.OnBeep = [] { QApplication::beep(); };
  number_.OnEnter = [this] { emit entered(); };
  number_.OnExit = [this] { emit exited(); };
  // The rules ask this before taking the focus back, so a hidden or disabled box is not refocused.
  number_.CanTakeFocus = [this] { return isVisible() && isEnabled(); };
  // Taking the focus back while it moves elsewhere would fight the move; it is taken back
  // right after.
  number_.OnTakeFocus = [this] { QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); }); };
  // Edits the box made on its own (drag and drop, the context menu's cut, delete and
  // paste, line-editing shortcuts) go through the same rules.
  connect(this, &QLineEdit::textEdited, this, &TNumberEdit::Edited);
}

// The label is not the box's child, so the box deletes it; the QPointer is null if the parent
// already destroyed it, and deleting null does nothing.
TNumberEdit::~TNumberEdit() { delete label_.data(); }

void TNumberEdit::SetOnBoundError(std::function<void(TNumberEdit*, bool, double)> handler) {
  // An empty handler clears the rules' callback, so a failed check raises EBoundError.
  if (!handler) {
    number_.OnBoundError = nullptr;
    return;
  }
  // The wrapper adds the sender, which the rules' callback does not know.
  number_.OnBoundError = [this, handler = std::move(handler)](bool minViolation, double bound) {
    handler(this, minViolation, bound);
  };
}

void TNumberEdit::setVisible(bool visible) {
  QLineEdit::setVisible(visible);
  // A label without a parent is left alone, since showing it would open it as a window of its own.
  if (label_ && label_->parentWidget() != nullptr) label_->setVisible(visible);
}

void TNumberEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && label_) label_->setEnabled(isEnabled());
}

void TNumberEdit::SetValue(double v) {
  number_.SetValue(v);
  ShowNumber();
}

void TNumberEdit::SetNumberText(const QString& text) {
  number_.SetText(ToU16(text));
  ShowNumber();
}

void TNumberEdit::ShowNumber() {
  // Edited returns at once while showing_ is set, so nothing written here goes back into the
  // rules.
  showing_ = true;
  const QString text = FromU16(number_.Text());
  if (QLineEdit::text() != text) QLineEdit::setText(text);
  if (number_.SelLength() > 0) {
    setSelection(number_.SelStart(), number_.SelLength());
  } else {
    setCursorPosition(number_.SelStart());
  }
  showing_ = false;
}

void TNumberEdit::TakeSelection() {
  // The read-only flag is copied on every event, as it may change between events.
  number_.ReadOnly = isReadOnly();
  if (hasSelectedText()) {
    number_.SetSelection(selectionStart(), selectionLength());
  } else {
    number_.SetSelection(cursorPosition(), 0);
  }
}

void TNumberEdit::Edited(const QString& text) {
  if (showing_) return;
  // The rules get the whole new text and the caret and decide what stays; ShowNumber then shows
  // their result, which may undo the widget's edit.
  number_.EditedOutside(ToU16(text), cursorPosition());
  ShowNumber();
}

void TNumberEdit::PasteClipboard() {
  TakeSelection();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return;
  number_.Paste(ToU16(data->text()));
  ShowNumber();
}

void TNumberEdit::CutSelection() {
  if (!hasSelectedText()) return;
  TakeSelection();
  // The selection goes to the clipboard before the rules delete it as they would on the Delete
  // key.
  copy();
  number_.KeyDown(vkDelete, 0);
  ShowNumber();
}

void TNumberEdit::keyPressEvent(QKeyEvent* event) {
  TakeSelection();
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  const int vk = VirtualKeyOf(event->key(), mods);
  // A key the rules take ends here; a key they refuse falls on to the shortcuts and typed text
  // below.
  if (vk != 0 && number_.KeyDown(vk, ShiftOf(mods))) {
    ShowNumber();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    PasteClipboard();
    return;
  }
  if (event->matches(QKeySequence::Undo)) {
    number_.Undo();
    ShowNumber();
    return;
  }
  if (event->matches(QKeySequence::Redo)) return;  // undo returns to the value on entry only
  if (event->matches(QKeySequence::Cut)) {
    CutSelection();
    return;
  }
  // Backspace reaches here only when KeyDown did not take it, and is then typed as a character.
  if (event->key() == Qt::Key_Backspace) {
    // Ctrl+Backspace is a character of its own, which the box refuses.
    number_.TypeChar((mods & Qt::ControlModifier) ? u'\x7F' : u'\b');
    ShowNumber();
    return;
  }
  const QString text = event->text();
  // Only printable text without Ctrl or Alt is typed, one character at a time through the rules,
  // as if typed key by key.
  if (!text.isEmpty() && text[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    for (QChar c : text) number_.TypeChar(c.unicode());
    ShowNumber();
    return;
  }
  // Anything else goes to the line edit, and the caret it moved is taken back into the rules.
  QLineEdit::keyPressEvent(event);
  TakeSelection();
}

void TNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Composition in progress stays with the widget; only committed text goes through the rules.
  if (isReadOnly() || !event->preeditString().isEmpty() || event->commitString().isEmpty()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  TakeSelection();
  for (QChar c : event->commitString()) number_.TypeChar(c.unicode());
  ShowNumber();
  event->accept();
}

void TNumberEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  TakeSelection();
  number_.Click();
  ShowNumber();
}

void TNumberEdit::focusInEvent(QFocusEvent* event) {
  // The caret the focus change placed is taken before Enter, so the rules start from it.
  QLineEdit::focusInEvent(event);
  TakeSelection();
  number_.Enter();
  ShowNumber();
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Leave checks the bounds; with no OnBoundError handler the failure arrives here as EBoundError
  // and is shown instead of leaving the event.
  try {
    number_.Leave();
  } catch (const EBoundError& e) {
    ReportBoundError(e);
  }
  ShowNumber();
}

void TNumberEdit::ReportBoundError(const EBoundError& e) {
  if (Dialogs != nullptr) {
    Dialogs->Message(TMessageKind::mkError, e.what());
  } else {
    qWarning("%s", e.what());
  }
}

// The box's own menu: its undo returns to the value on entry and its editing entries go
// through the rules. The texts are the toolkit's, so its translations apply.
void TNumberEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu frees itself once closed, since popup returns at once and nothing else holds it.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto handler) {
    QString caption = QCoreApplication::translate("QLineEdit", text);
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!shortcut.isEmpty()) caption += QLatin1Char('\t') + shortcut;
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  const bool writable = !isReadOnly();
  const bool selection = hasSelectedText();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  // Undo is offered only while the value differs from the one held on entry, the only state undo
  // returns to.
  add("&Undo", QKeySequence::Undo, writable && number_.Value() != number_.EntryValue(), [this] {
    number_.Undo();
    ShowNumber();
  });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, writable && selection, [this] { CutSelection(); });
  add("&Copy", QKeySequence::Copy, selection, [this] { copy(); });
  add("&Paste", QKeySequence::Paste, writable && clip != nullptr && clip->hasText(), [this] { PasteClipboard(); });
  // Delete has no standard shortcut, so the empty shortcut text leaves the caption alone.
  add("Delete", QKeySequence::UnknownKey, writable && selection, [this] {
    TakeSelection();
    number_.KeyDown(vkDelete, 0);
    ShowNumber();
  });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
  menu->popup(event->globalPos());
}
