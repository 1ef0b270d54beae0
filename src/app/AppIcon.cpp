#include "app/AppIcon.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// A device panel with three parameter sliders and a lit connection LED.
constexpr char kIconSvg[] = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <defs>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2f5d8a"/>
      <stop offset="1" stop-color="#1b3554"/>
    </linearGradient>
  </defs>
  <rect x="3" y="3" width="58" height="58" rx="10" fill="url(#body)"/>
  <rect x="9" y="9" width="46" height="46" rx="5" fill="#e9eef3"/>
  <g stroke="#8aa0b5" stroke-width="3" stroke-linecap="round">
    <line x1="15" y1="20" x2="49" y2="20"/>
    <line x1="15" y1="32" x2="49" y2="32"/>
    <line x1="15" y1="44" x2="49" y2="44"/>
  </g>
  <g stroke="#1b3554" stroke-width="2">
    <rect x="33" y="15" width="7" height="10" rx="2" fill="#f2a93b"/>
    <rect x="19" y="27" width="7" height="10" rx="2" fill="#f2a93b"/>
    <rect x="40" y="39" width="7" height="10" rx="2" fill="#f2a93b"/>
  </g>
  <circle cx="52" cy="12" r="4" fill="#3fd46b" stroke="#1b3554" stroke-width="1.5"/>
</svg>
)SVG";

}  // namespace

QPixmap AppIconPixmap(int size) {
  QSvgRenderer renderer(QByteArray::fromRawData(kIconSvg, sizeof kIconSvg - 1));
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
