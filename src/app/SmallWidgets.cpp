/*
 * Small widgets for the program's windows. A round LED is painted from its lit state, and a label
 * turns a double click into a signal. A check box is split into a bare indicator and a
 * word-wrapped label that clicks it. A line edit keeps the choices returned by a callback in a
 * QStringListModel, which its QCompleter filters; the model is refilled each time the list may
 * show. CentreOnScreen places a top-level window from its own size.
 */
#include "app/SmallWidgets.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStringListModel>
#include <QStyle>

// Fixed to the 18 by 18 size hint, so layouts never stretch the LED.
TLed::TLed(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void TLed::SetLit(bool lit) {
  // Repaints only on a real change.
  if (lit_ == lit) return;
  lit_ = lit;
  update();
}

void TLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = lit_ ? QColor(40, 220, 90) : QColor(20, 80, 35);
  // A disabled LED keeps its hue, gets a third of its saturation and a value raised by 60, capped
  // at 255: the lit green's value of 220 becomes 255.
  if (!isEnabled()) fill = QColor::fromHsv(fill.hsvHue(), fill.hsvSaturation() / 3, qMin(255, fill.value() + 60));
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(fill);
  // Inset by 2 pixels on each side, so the 1.5-pixel pen is not cut off at the widget's edge.
  p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void TDoubleClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

namespace {

// The caption of a TWrappingCheckBox: a click on it is a click on the box.
class TCheckCaption : public QLabel {
 public:
  TCheckCaption(const QString& text, QCheckBox* box) : QLabel(text), box_(box) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the label toggles, so dragging off the caption before
    // releasing cancels the click, as on a check box. A disabled box is not toggled through its
    // caption.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && box_->isEnabled())
      box_->click();
  }

 private:
  QCheckBox* box_;
};

}  // namespace

TWrappingCheckBox::TWrappingCheckBox(QCheckBox* box, const QString& caption, QWidget* parent)
    : QWidget(parent), box_(box), caption_(new TCheckCaption(caption, box)) {
  box_->setText(QString());
  // Only the indicator takes clicks on a box without text, so the box is no wider than it.
  box_->setFixedSize(box_->sizeHint());
  caption_->setWordWrap(true);
  caption_->setFont(box_->font());
  // The buddy lets a mnemonic in the caption move focus to the box.
  caption_->setBuddy(box_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The box sits at the top so it lines up with the first line of a wrapped caption; the caption
  // takes all spare width.
  row->addWidget(box_, 0, Qt::AlignTop);
  row->addWidget(caption_, 1);
}

THintEdit::THintEdit(const QString& text, std::function<QStringList()> hints, QWidget* parent)
    : QLineEdit(text, parent), hints_(std::move(hints)) {
  // The completer pops up the model's entries that start with the typed text, ignoring letter
  // case.
  model_ = new QStringListModel(this);
  completer_ = new QCompleter(model_, this);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  setCompleter(completer_);
  QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  drop->setObjectName("dropDown");
  connect(drop, &QAction::triggered, this, &THintEdit::DropDown);
  // Filled once here, so Hints() has the choices before the edit first takes focus.
  Refresh();
}

QStringList THintEdit::Hints() const { return model_->stringList(); }

void THintEdit::Refresh() {
  const QStringList now = hints_ ? hints_() : QStringList();
  // The model is reset only when the list differs, so an unchanged list leaves an open popup
  // alone.
  if (now != model_->stringList()) model_->setStringList(now);
}

void THintEdit::DropDown() {
  Refresh();
  // With no choices, the popup is not opened and focus is not moved.
  if (model_->rowCount() == 0) return;
  setFocus(Qt::OtherFocusReason);
  // An empty prefix makes the completer list every choice, not only those matching the typed text.
  completer_->setCompletionPrefix(QString());
  completer_->complete();
}

void THintEdit::focusInEvent(QFocusEvent* event) {
  Refresh();
  QLineEdit::focusInEvent(event);
}

void THintEdit::keyPressEvent(QKeyEvent* event) {
  // Down opens the full list only while the popup is closed; otherwise the key goes to the base
  // handler as usual.
  if (event->key() == Qt::Key_Down && !completer_->popup()->isVisible()) {
    DropDown();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CentreOnScreen(QWidget& window) {
  // A window may not have a screen yet, and then the primary one is used. With no screen at all
  // the window is left where it is.
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame is not known before the first showing; its size is close enough to the
  // widget's that the window still lands in the middle.
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}
