#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own icon (AppIcon.svg, built in): the window icon and the about box's picture.
QIcon AppIcon();
QPixmap AppIconPixmap(int size);
