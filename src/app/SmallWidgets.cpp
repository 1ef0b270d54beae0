#include "app/SmallWidgets.h"

#include <QMouseEvent>
#include <QPainter>

TLed::TLed(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void TLed::SetLit(bool lit) {
  if (lit_ == lit) return;
  lit_ = lit;
  update();
}

void TLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = lit_ ? QColor(40, 220, 90) : QColor(20, 80, 35);
  if (!isEnabled()) fill = QColor::fromHsv(fill.hsvHue(), fill.hsvSaturation() / 3, qMin(255, fill.value() + 60));
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(fill);
  p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void TDoubleClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit doubleClicked();
}
