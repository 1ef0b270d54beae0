#pragma once

#include <QColor>

// The background of a row whose two values differ, wherever two sets of values are shown
// side by side.
inline const QColor kDifferentRowColour(255, 250, 170);
