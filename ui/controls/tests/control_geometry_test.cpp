// Control state, defaults, derived geometry and drawing through the display
// client.
#include "ui/controls/tests/controls_fixture.h"

namespace {

// Changes one property of a control at a time and compares the stored fields, the derived extent
// or the painted pixels with values worked out by hand. Pixels are read after a commit, which
// draws the tree. Two recording callbacks stand in for a feature hook and a container method; they
// write into small global rings, so a test resets the counter before it counts.
class Geometry : public ControlsTest {};

TEST_F(Geometry, NestedPanelsDrawTheirBackgrounds) {
  openScreen(100, 80);
  UIControl_Panel *top = rootPanel(0x0000FF, 100, 80);
  // Covers x 10 to 59 and y 20 to 59, as the far edges are exclusive. The box below is placed
  // relative to this panel: it starts at 10 + 5, 20 + 5 and its last pixel is 24, 32.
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

namespace {

// A ring of four: the index is masked with 3, so further calls overwrite old kinds while
// disableCalls goes on counting.
int disabledKinds[4];
int disableCalls = 0;
int recordDisable(UIControl_Control *, int kind) {
  disabledKinds[disableCalls++ & 3] = kind;
  return 0;
}

TEST_F(Geometry, ANewControlHasTheDefaults) {
  openScreen();
  UIControl_Control *c = nullptr;
  // Builds the control with the common create and destroy functions, so no leaf or panel setup can
  // alter the defaults.
  ASSERT_EQ(UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                            UIControl_Control_Internal_create, // the common level alone
                                            UIControl_Control_Internal_destroy, &c),
            0);
  int32_t w, h, sx, sy, x, y;
  UIControl_Control_getDimensions(c, &w, &h);
  UIControl_Control_getScale(c, &sx, &sy);
  UIControl_Control_getPosition(c, &x, &y);
  // Width, height, both scales, then position. Scales are 16.16 fixed point, so 0x10000 is 1.0.
  EXPECT_EQ((std::vector<int32_t>{w, h, sx, sy, x, y}),
            (std::vector<int32_t>{300, 100, 0x10000, 0x10000, 0, 0}));
  EXPECT_EQ(UIControl_Control_getFlags(c), 0x46u);
  EXPECT_EQ(UIControl_Control_getAlpha(c), 255);
  EXPECT_EQ(UIControl_Control_getAcceleratorKey(c), UIControl_NoKey);
  EXPECT_TRUE(UIControl_Control_getVisible(c));
  EXPECT_TRUE(UIControl_Control_getEnabled(c));
  EXPECT_FALSE(UIControl_Control_isFocusable(c, 0));
  release(c);
}

TEST_F(Geometry, SettersStoreWhatChangesAndNothingElse) {
  openScreen();
  features.disableConstraints = recordDisable;
  // The context has its own features struct, so the hook goes into both.
  uc->features.disableConstraints = recordDisable;
  disableCalls = 0;
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10); // sets the size once
  EXPECT_EQ(disableCalls, 1);
  EXPECT_EQ(disabledKinds[0], 47);
  EXPECT_EQ(UIControl_Control_getFlags(c) & UIControl_Flag_Suggested, 0u);
  // Suggested is already clear at this point, and a second size change calls the hook no more.
  UIControl_Control_setDimensions(c, 30, 40);
  EXPECT_EQ(disableCalls, 1);
  // Angles wrap at 360: 370 is stored as 10.
  UIControl_Control_setRotation(c, 370);
  uint32_t r;
  UIControl_Control_getRotation(c, &r);
  EXPECT_EQ(r, 10u);
  Wasp_Transform t = c->transform;
  c->transform.a = 12345; // a recompute would overwrite it
  UIControl_Control_setRotation(c, 10);
  EXPECT_EQ(c->transform.a, 12345);
  // Put the real matrix back before the control is used further.
  c->transform = t;
  EXPECT_EQ(UIControl_Control_setVisible(c, 1), 0);
  EXPECT_EQ(UIControl_Control_setFocus(c, 0, 1), 0);
  release(c);
}

TEST_F(Geometry, SetFlagsChangesOnlyTheMaskedHighBits) {
  openScreen();
  UIControl_Control *c = leaf(0x808080, 0, 0, 10, 10);
  const struct {
    uint32_t mask, value, before, after;
  } cases[] = {
      {0x100, 0x100, 0x00, 0x100}, // sets the high-pointer bit
      {0x100, 0x000, 0x100, 0x00}, // clears it
      {0x0FF, 0x0FF, 0x00, 0x80},  // bits below 0x80 are never touched
      {0x100, 0x180, 0x00, 0x100}, // value bits outside the mask change nothing
      {0x180, 0x080, 0x100, 0x80},
  };
  for (const auto &k : cases) {
    // Forces all bits from 0x80 up to the row's starting state, whatever the row before left
    // there.
    UIControl_Control_setFlags(c, ~0x7Fu, k.before);
    // Expected result: (before & ~mask) | (value & mask). For the last row that is 0x100 & ~0x180
    // = 0, then | 0x80.
    UIControl_Control_setFlags(c, k.mask, k.value);
    EXPECT_EQ(c->flags & ~0x7Fu, k.after) << std::hex << k.mask << " " << k.value;
    EXPECT_EQ((c->shape->flags & 0x10) != 0, (k.after & 0x80) != 0)
        << "the shape snaps with bit 0x80";
  }
  release(c);
}

TEST_F(Geometry, DerivedExtentsOfScaledAndRotatedControls) {
  openScreen(160, 120);
  UIControl_Panel *top = rootPanel(0x000000, 160, 120);
  // The control is 40 x 20 at 50, 40. Scaled by 2.0 and 1.5 it is 80 x 30 and ends at 130, 70.
  // Turned by 180 about its corner it reaches back to 50 - 40, 40 - 20. Turned by 90 about its
  // centre the half sizes 20 and 10 swap, giving 50 ± 10 and 40 ± 20.
  const struct {
    int32_t sx, sy;
    uint32_t rotation;
    int32_t ox, oy;
    BoundingBox want;
  } cases[] = {
      {0x10000, 0x10000, 0, 0, 0, {50, 40, 90, 60}},
      {0x20000, 0x18000, 0, 0, 0, {50, 40, 130, 70}},
      {0x10000, 0x10000, 180, 0, 0, {10, 20, 50, 40}},
      {0x10000, 0x10000, 90, 20, 10, {40, 20, 60, 60}}, // about its centre
      {0x10000, 0x10000, 0, 20, 10, {30, 30, 70, 50}},  // the origin lands on the position
  };
  for (const auto &k : cases) {
    UIControl_Control *c = leaf(0xFF0000, 50, 40, 40, 20);
    ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, c), 0);
    UIControl_Control_setScale(c, k.sx, k.sy);
    UIControl_Control_setOrigin(c, k.ox, k.oy);
    UIControl_Control_setRotation(c, k.rotation);
    BoundingBox e = c->extent;
    EXPECT_TRUE(BoundingBox_eq(&e, &k.want))
        << k.rotation << ": " << e.x0 << "," << e.y0 << "," << e.x1 << "," << e.y1;
    commit();
    // The painted pixels fill exactly that box.
    EXPECT_EQ(at(k.want.x0, k.want.y0), ControlsPixel(0xFF0000));
    EXPECT_EQ(at(k.want.x1 - 1, k.want.y1 - 1), ControlsPixel(0xFF0000));
    EXPECT_EQ(at(k.want.x1, k.want.y1 - 1), ControlsPixel(0x000000));
    EXPECT_EQ(at(k.want.x0, k.want.y0 - 1), ControlsPixel(0x000000));
    // The control must be gone before the next row: the fourth row expects black at 60, 59, which
    // the first row's box covered.
    release(c);
  }
  release(top);
}

TEST_F(Geometry, ATransformThatCollapsesAnAxisMarksTheControlTransparent) {
  openScreen();
  UIControl_Control *c = leaf(0x808080, 0, 0, 20, 20);
  EXPECT_EQ(c->flags & UIControl_Flag_Transparent, 0u);
  // At 45 degrees the control no longer fills its bounding box, while at 90 it does, so the flag
  // has to be worked out anew on each change and cleared again.
  UIControl_Control_setRotation(c, 45);
  EXPECT_NE(c->flags & UIControl_Flag_Transparent, 0u);
  UIControl_Control_setRotation(c, 90);
  EXPECT_EQ(c->flags & UIControl_Flag_Transparent, 0u);
  // A horizontal scale of 0 leaves no width at all.
  UIControl_Control_setScale(c, 0, 0x10000);
  EXPECT_NE(c->flags & UIControl_Flag_Transparent, 0u);
  release(c);
}

int changes[8];
int changeCount = 0;
// Stands in for a container's onChange; the masked index keeps the last eight codes.
void recordChange(UIControl_Control *, int change) { changes[changeCount++ & 7] = change; }

TEST_F(Geometry, SetExtentTellsTheParentOnlyOfANewSize) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)p, c), 0);
  // The table is reached through a pointer, so the patch below shows in every object that shares
  // it. The whole table is saved and put back before the releases.
  UIControl_Vtable saved = *p->container.interactive.control.object.vtable;
  p->container.interactive.control.object.vtable->container.onChange = recordChange;
  changeCount = 0;
  UIControl_Control_setExtent(c, 5, 5, 10, 10);
  EXPECT_EQ(changeCount, 0);
  // Only the width differs, 10 to 12, and that alone brings one call with code 2; the move before
  // it brought none.
  UIControl_Control_setExtent(c, 5, 5, 12, 10);
  EXPECT_EQ(changeCount, 1);
  EXPECT_EQ(changes[0], 2);
  *p->container.interactive.control.object.vtable = saved;
  release(c);
  release(p);
}

TEST_F(Geometry, AResolutionOfZeroIsTakenAs96) {
  openScreen();
  UIControl_Control *c = leaf(0x808080, 0, 0, 20, 10);
  // Set after the leaf is built, so the position change has to compute with it. At 96 nothing is
  // scaled and the published extent equals the control's own.
  uc->resolution = 0;
  UIControl_Control_setPosition(c, 30, 40);
  EXPECT_TRUE(BoundingBox_eq(&c->extent, &c->publishedExtent));
  Wasp_Transform t;
  DispTree_Object_getTransform(c->root, &t);
  EXPECT_EQ(t.tx, 0); // the translation is the client's origin, not the tree's
  release(c);
}

TEST_F(Geometry, AnExtentFarOutStopsAtTheLargestCoordinate) {
  openScreen();
  UIControl_Control *c = leaf(0x808080, 0, 0, 20, 10);
  // In x, adding the width of 20 would pass INT32_MAX, so the far edge is held there instead of
  // wrapping to a negative number. In y only the order of the edges is checked.
  UIControl_Control_setPosition(c, INT32_MAX - 5, INT32_MIN + 5);
  EXPECT_EQ(c->extent.x0, INT32_MAX - 5);
  EXPECT_EQ(c->extent.x1, INT32_MAX);
  EXPECT_LE(c->extent.y0, c->extent.y1);
  release(c);
}

} // namespace
