// The icon the program carries is drawn from src/app/AppIcon.svg, the file the package
// installs: a picture, not an empty square, whatever the generated header holds.

#include <QImage>

#include "app/AppIcon.h"
#include "app/WindowTestSupport.h"

namespace {

TEST(AppIconPicture, IsDrawnFromTheSvgFile) {
  WidgetApp();
  const QImage image = AppIconPixmap(64).toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);                     // outside the rounded body
  EXPECT_EQ(image.pixelColor(32, 5).alpha(), 255);                  // the body's rim
  EXPECT_EQ(image.pixelColor(52, 12), QColor("#3fd46b"));           // the connection LED
  EXPECT_EQ(image.pixelColor(36, 20), QColor("#f2a93b"));           // a slider knob
  EXPECT_FALSE(AppIcon().isNull());
}

}  // namespace
