#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own icon (drawn as SVG): the window icon and the about box's picture.
QIcon AppIcon();
QPixmap AppIconPixmap(int size);
