#include "app/AppIcon.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

// kAppIconSvg: AppIcon.svg, the picture the installed package also carries, built in.
#include "app/AppIconSvg.h"

QPixmap AppIconPixmap(int size) {
  QSvgRenderer renderer(QByteArray::fromRawData(kAppIconSvg, sizeof kAppIconSvg - 1));
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}
