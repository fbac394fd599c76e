// The backdrop's layout for a screen, its empty box, and its visibility.
#include <gtest/gtest.h>

#include "app/blades/tests/widget_fixture.h"
#include "app/blades/widgets/background_panel.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"

using namespace widgettest;

namespace {

// Checks the backdrop by reading positions and sizes back from its controls after creation and
// after a resize, then its visibility and its handling of bad arguments. Errors are compared as
// text, where an empty string stands for success.
class BackgroundPanelTest : public WidgetTest {};

struct Box {
  int x, y, w, h;
};
// Takes void * so that image and panel handles can both be passed. A failed read fails the test
// but still returns a box, with zeros where nothing was written.
Box boxOf(void *c) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(text(UE2Control_getPosition((UE2Control *)c, &x, &y)), "");
  EXPECT_EQ(text(UE2Control_getDimensions((UE2Control *)c, &w, &h)), "");
  return {x, y, w, h};
}

TEST_F(BackgroundPanelTest, LaysItselfOutForTheScreen) {
  run([&] {
    // Set before creation, because the expected numbers below come from this size without any
    // resize call.
    record.blades.screenWidth = 1024;
    record.blades.screenHeight = 600;
    BackgroundPanel *b = nullptr;
    ASSERT_EQ(text(BackgroundPanel_create(app, &b)), "");
    Box glow = boxOf(b->glowImage), pattern = boxOf(b->patternImage), lights = boxOf(b->lightsImage);
    // The glow's bottom edge 7.5 % of the height above the bottom.
    EXPECT_EQ(glow.y + glow.h, 555);
    // Centred: (1024 - 400) / 2 = 312.
    EXPECT_EQ(glow.x, (1024 - 400) / 2);
    EXPECT_EQ(pattern.x, 0);
    EXPECT_EQ(pattern.y, 600 - 90);
    EXPECT_EQ(pattern.w, 1024);
    EXPECT_EQ(lights.x, (1024 - 500) / 2);
    EXPECT_EQ(lights.y, 0);
    Box panel = boxOf(b->panel);
    EXPECT_EQ(panel.w, 1024);
    EXPECT_EQ(panel.h, 600);
    int32_t ox = 0, oy = 0;
    EXPECT_EQ(text(UE2Panel_getOrigin(b->panel, &ox, &oy)), "");
    // Origin and position are both half the screen, 1024 / 2 and 600 / 2.
    EXPECT_EQ(ox, 512);
    EXPECT_EQ(oy, 300);
    EXPECT_EQ(panel.x, 512);
    EXPECT_EQ(panel.y, 300);
    // An empty box: the parts that do not fit stay at the top left.
    ASSERT_EQ(text(BackgroundPanel_resize(b, 0, 0)), "");
    // Plain centring in a width of 0 would give (0 - 400) / 2 = -200; the expected 0 shows that
    // the offset is clamped.
    glow = boxOf(b->glowImage);
    lights = boxOf(b->lightsImage);
    EXPECT_EQ(glow.x, 0);
    EXPECT_EQ(glow.y, 0);
    EXPECT_EQ(lights.x, 0);
    EXPECT_EQ(boxOf(b->patternImage).y, 0);
    BackgroundPanel_destroy(b);
  });
}

TEST_F(BackgroundPanelTest, VisibilityAndArguments) {
  run([&] {
    EXPECT_EQ(BackgroundPanel_isVisible(nullptr), 0);
    EXPECT_EQ(text(BackgroundPanel_positionBelow(nullptr, nullptr)), "BackgroundPanel_getPanel invalid params");
    EXPECT_EQ(text(BackgroundPanel_resize(nullptr, 1, 1)), "BackgroundPanel_resize invalid params");
    // A non-null marker that is not dereferenced; it lets the test see that a failed create clears
    // the output.
    BackgroundPanel *b = (BackgroundPanel *)1;
    EXPECT_EQ(text(BackgroundPanel_create(nullptr, &b)), "BackgroundPanel_create invalid params");
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(text(BackgroundPanel_create(app, &b)), "");
    EXPECT_EQ(BackgroundPanel_isVisible(b), 1);
    ASSERT_EQ(text(BackgroundPanel_setVisible(b, 0)), "");
    EXPECT_EQ(BackgroundPanel_isVisible(b), 0);
    BackgroundPanel_destroy(b);
    // Passes if destroying null simply returns.
    BackgroundPanel_destroy(nullptr);
  });
}

} // namespace
