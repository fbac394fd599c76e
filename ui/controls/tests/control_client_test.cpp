// The control's display client: placement when hidden, restacking and Z,
// blur codes, transparency and the colour packings.
#include "ui/controls/tests/controls_fixture.h"

#include <limits.h>

#include "libraries/display/clientdb.h"
#include "ui/controls/base/colour.h"

namespace {

class Client : public ControlsTest {};

UIControl_Control *C(UIControl_Panel *p) { return (UIControl_Control *)p; }

TEST_F(Client, AHiddenChildStaysRegisteredWithoutRoom) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 100, 100);
  UIControl_Control *a = leaf(0xFF0000, 10, 10, 20, 20);
  ASSERT_EQ(UIControl_Container_add(C(top), a), 0);
  UIControl_Control_setVisible(a, 0);
  ASSERT_NE(a->client->placement, nullptr);
  Point o;
  BoundingBox e;
  ASSERT_EQ(UnidispClient_getFullExtent(a->client, &o, &e), 1);
  EXPECT_GE(e.x0, e.x1);
  commit();
  EXPECT_EQ(at(15, 15), ControlsPixel(0x101010));
  UIControl_Control_setVisible(a, 1);
  commit();
  EXPECT_EQ(at(15, 15), ControlsPixel(0xFF0000));
  release(a);
  release(C(top));
}

TEST_F(Client, RestackingSetsZAndRefusesStrangers) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 100, 100), *other = panel(~0u, 0, 0, 50, 50);
  UIControl_Control *a = leaf(0xFF0000, 10, 10, 20, 20), *b = leaf(0x00FF00, 15, 15, 20, 20);
  UIControl_Control *stranger = leaf(0x0000FF, 0, 0, 5, 5);
  ASSERT_EQ(UIControl_Container_add(C(top), a), 0);
  ASSERT_EQ(UIControl_Container_add(C(top), b), 0);
  ASSERT_EQ(UIControl_Container_add(C(other), stranger), 0);
  commit();
  EXPECT_EQ(at(20, 20), ControlsPixel(0x00FF00));
  EXPECT_EQ(UIControl_Control_updatePosition(a, 1, nullptr), 0);
  EXPECT_EQ(UIControl_Control_getZ(a), INT_MAX);
  commit();
  EXPECT_EQ(at(20, 20), ControlsPixel(0xFF0000));
  EXPECT_EQ(UIControl_Control_updatePosition(a, 0, nullptr), 0);
  EXPECT_EQ(UIControl_Control_getZ(a), INT_MIN);
  commit();
  EXPECT_EQ(at(20, 20), ControlsPixel(0x00FF00));
  EXPECT_EQ(UIControl_Control_updatePosition(a, 1, b), 0); // directly above b
  EXPECT_EQ(UIControl_Control_getZ(a), UIControl_Control_getZ(b));
  commit();
  EXPECT_EQ(at(20, 20), ControlsPixel(0xFF0000));
  UnidispClientRec *before = a->client->placement;
  EXPECT_EQ(UIControl_Control_updatePosition(a, 1, stranger), 8);
  EXPECT_EQ(UIControl_Control_updatePosition(a, 1, a), 8);
  EXPECT_EQ(UIControl_Control_updatePosition(nullptr, 1, a), 8);
  EXPECT_EQ(a->client->placement, before);
  for (UIControl_Control *c : {a, b, stranger, C(other), C(top)})
    release(c);
}

TEST_F(Client, BlurCodesAndTransparency) {
  const struct {
    int style, radius, code;
  } blurs[] = {{5, 12, 2}, {-1, 3, 3}, {1, 8, 0}, {1, 9, 1}, {0, 20, 3}, {2, 1, 2}};
  for (const auto &b : blurs)
    EXPECT_EQ(UIControl_Control_Internal_blurCode(b.style, b.radius), b.code)
        << b.style << " " << b.radius;
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 100, 100);
  UIControl_Control *a = leaf(0xFF0000, 0, 0, 20, 20);
  ASSERT_EQ(UIControl_Container_add(C(top), a), 0);
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(a->client, iidUnidispDisplayable);
  EXPECT_EQ(IUnidispDisplayable_isTransparent(d), 0);
  UIControl_Control_setAlpha(a, 128);
  EXPECT_EQ(IUnidispDisplayable_isTransparent(d), 1);
  UIControl_Control_setAlpha(a, 255);
  UIControl_Shape_setBgColourAlpha(a->shape, 100);
  UIControl_Control_Internal_updateDerived(a, 0x04);
  EXPECT_EQ(IUnidispDisplayable_isTransparent(d), 1);
  release(a);
  release(C(top));
}

TEST_F(Client, ColourPackingsKeepRedAndBlueApart) {
  EXPECT_EQ(UIControl_Colour_rgbAlphaToTree(0x112233, 0x44), 0x11223344u);
  EXPECT_EQ(UIControl_Colour_argbToTree(0x44112233), 0x11223344u);
  EXPECT_EQ(UIControl_Colour_argbToRaster(0x44112233), 0x00332211u);
  EXPECT_EQ(UIControl_Colour_treeToRaster(0x11223344), 0x44332211u);
  // Drawn: a red background is red on the screen, a blue one blue.
  openScreen();
  UIControl_Panel *top = rootPanel(0xFF0000, 40, 40);
  UIControl_Control *a = leaf(0x0000FF, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(top), a), 0);
  commit();
  EXPECT_EQ(at(20, 20), 0xF800);
  EXPECT_EQ(at(5, 5), 0x001F);
  release(a);
  release(C(top));
}

} // namespace
