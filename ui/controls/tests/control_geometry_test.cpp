// Control state, defaults, derived geometry and drawing through the display
// client.
#include "ui/controls/tests/controls_fixture.h"

namespace {

class Geometry : public ControlsTest {};

TEST_F(Geometry, NestedPanelsDrawTheirBackgrounds) {
  openScreen(100, 80);
  UIControl_Panel *top = rootPanel(0x0000FF, 100, 80);
  UIControl_Panel *inner = panel(0x00FF00, 10, 20, 50, 40);
  UIControl_Control *box = leaf(0xFF0000, 5, 5, 10, 8);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, (UIControl_Control *)inner), 0);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)inner, box), 0);
  commit();
  EXPECT_EQ(at(0, 0), ControlsPixel(0x0000FF));
  EXPECT_EQ(at(10, 20), ControlsPixel(0x00FF00));
  EXPECT_EQ(at(59, 59), ControlsPixel(0x00FF00));
  EXPECT_EQ(at(60, 60), ControlsPixel(0x0000FF));
  EXPECT_EQ(at(15, 25), ControlsPixel(0xFF0000));
  EXPECT_EQ(at(24, 32), ControlsPixel(0xFF0000));
  EXPECT_EQ(at(25, 33), ControlsPixel(0x00FF00));
  release(box);
  release(inner);
  release(top);
}

} // namespace
