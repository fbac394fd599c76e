// Shapes on a software screen: stored properties shown at the first size,
// borders (also thicker than the shape), colour fill off, gradients, the
// four background styles against expectations computed from the picture,
// vector fills turning the style back, placeholders, and transparency.
#include "ui/controls/tests/image_rig.h"

#include "libraries/display/display_slot.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/rasteriser/path.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/graphic.h"
#include "ui/controls/graphics/shape.h"

namespace {

class Shape : public ImageControlsTest {
protected:
  // A bitmap over PNG bytes of w × h pixels colour(x, y).
  UIControl_Bitmap *picture(int w, int h, std::function<uint32_t(int, int)> colour,
                            bool alpha = false) {
    UIControl_Bitmap *b = nullptr;
    EXPECT_EQ(UIControl_Bitmap_create(uc, &b), 0);
    UIControl_Bitmap_init(b, ctx);
    UIControl_Bitmap_setDataBlob(b, ImageRig_blob(uc, ImageRig_png(w, h, alpha, colour)));
    return b;
  }
  UIControl_Shape *shapeOf(UIControl_Control *c) {
    UIControl_Shape *s = nullptr;
    EXPECT_EQ(UIControl_Control_getShape(c, 1, &s), 0);
    return s;
  }
  // Counts pixels of a colour in a box of the host screen.
  int count(int x0, int y0, int x1, int y1, uint32_t rgb) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        n += at(x, y) == ControlsPixel(rgb);
    return n;
  }
};

const uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Yellow = 0xFFFF00,
               Black = 0x000000, White = 0xFFFFFF;

TEST_F(Shape, AStoredShapeShowsEverythingAtItsFirstSize) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Panel *root = rootPanel(Black, 160, 120);
    UIControl_Control *c = leaf(~0u, 10, 10, 40, 30);
    UIControl_Shape *s = nullptr;
    ASSERT_EQ(UIControl_Shape_create(uc, &s), 0);
    EXPECT_FALSE(UIControl_Graphic_isRenderReady(&s->object));
    UIControl_Shape_setBgColour(s, Green);
    UIControl_Shape_setBorderColour(s, Red);
    UIControl_Shape_setBorderThickness(s, 4);
    EXPECT_EQ(UIControl_Shape_getNode(s), nullptr); // nothing drawn yet
    ASSERT_EQ(UIControl_Control_setShape(c, s), 0);
    ASSERT_NE(UIControl_Shape_getNode(s), nullptr);
    ASSERT_EQ(UIControl_Container_add((UIControl_Control *)root, c), 0);
    commit();
    EXPECT_EQ(at(11, 25), ControlsPixel(Red));    // border inside the box
    EXPECT_EQ(at(30, 25), ControlsPixel(Green));  // fill
    EXPECT_EQ(at(8, 25), ControlsPixel(Black));   // nothing outside
    EXPECT_EQ(at(48, 38), ControlsPixel(Red));
    EXPECT_EQ(at(51, 25), ControlsPixel(Black));
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 1); // a border

    // Thicker than the shape: the rectangle is not reduced below zero.
    UIControl_Shape_setBorderThickness(s, 50);
    UIControl_Control_setDimensions(c, 30, 20);
    BoundingBox b{};
    Wasp_Path_getBoundingBox(nullptr, DispTree_Shape_getPath(UIControl_Shape_getNode(s)), nullptr,
                             &b);
    EXPECT_EQ(b.x1 - b.x0, 30 * 0x10000 / 128);
    EXPECT_EQ(b.y1 - b.y0, 20 * 0x10000 / 128);

    // Colour fill off: the colour reaches the tree with alpha 0.
    UIControl_Shape_setBorderThickness(s, 0);
    UIControl_Control_setDimensions(c, 40, 30);
    UIControl_Shape_setBgColourFill(s, 0);
    commit();
    EXPECT_EQ(at(30, 25), ControlsPixel(Black));
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 1);
    UIControl_Shape_setBgColourFill(s, 1);
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 0);
    commit();
    EXPECT_EQ(at(30, 25), ControlsPixel(Green));

    // A gradient from red to blue, left to right.
    Gradient_Style *g = nullptr;
    ASSERT_EQ(Gradient_Style_create(&g, 2), 0);
    g->kind = Gradient_Style_Linear;
    g->geometry[0] = 0;
    g->geometry[1] = 0;
    g->geometry[2] = 0x10000;
    g->geometry[3] = 0;
    g->stops[0] = {0, Gradient_stopColour(255, 0, 0, 255)};
    g->stops[1] = {0x10000, Gradient_stopColour(0, 0, 255, 255)};
    UIControl_Shape_setBgColourFill(s, 0);
    UIControl_Shape_setFill(s, 1);
    ASSERT_EQ(UIControl_Shape_setGradientFill(s, g), 0);
    EXPECT_EQ(UIControl_Shape_getFillType(s), 1);
    commit();
    uint16_t left = at(11, 25), right = at(48, 25);
    EXPECT_GT(left >> 11, 24);     // mostly red
    EXPECT_GT(right & 31, 24);     // mostly blue
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 0);
    release(c);
    release(root);
  });
}

TEST_F(Shape, BackgroundStylesPlaceThePicture) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Panel *root = rootPanel(Black, 160, 120);
    UIControl_Control *c = leaf(~0u, 0, 0, 100, 40);
    ASSERT_EQ(UIControl_Container_add((UIControl_Control *)root, c), 0);
    UIControl_Shape *s = shapeOf(c);
    UIControl_Shape_setBgColourFill(s, 0);

    // Four stripes of 50 pixels: red, green, blue, yellow.
    const uint32_t stripes[4] = {Red, Green, Blue, Yellow};
    UIControl_Bitmap *wide = picture(200, 100, [&](int x, int) { return stripes[x / 50]; });
    ASSERT_EQ(UIControl_Shape_addBackground(s, wide), 0);
    EXPECT_NE(UIControl_Shape_getBackground(s), wide); // its own copy
    UIControl_Shape_setBackgroundStyle(s, UIControl_Shape_Stretch);
    commit();
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(at(12 + 25 * i, 20), ControlsPixel(stripes[i])) << "stretch " << i;
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 0); // an opaque picture hides the back

    // The picture's top row is drawn at the top.
    UIControl_Bitmap *halves = picture(4, 4, [](int, int y) { return y < 2 ? Red : Blue; });
    ASSERT_EQ(UIControl_Shape_addBackground(s, halves), 0);
    commit();
    EXPECT_EQ(at(50, 5), ControlsPixel(Red));
    EXPECT_EQ(at(50, 35), ControlsPixel(Blue));
    UIControl_Object_destroy(&halves->object);
    ASSERT_EQ(UIControl_Shape_addBackground(s, wide), 0);

    // Fit: 200 × 100 covers 100 × 40 at 80 × 40 ... the height rules here.
    UIControl_Control_setDimensions(c, 100, 100);
    UIControl_Shape_setBackgroundStyle(s, UIControl_Shape_Fit);
    commit();
    // Tile 200 × 100 at offset -50: picture columns 50 to 149 show.
    EXPECT_EQ(count(0, 0, 50, 100, Green), 5000);
    EXPECT_EQ(count(50, 0, 100, 100, Blue), 5000);

    // Tiles at the picture's own size: 8 × 4, two stripes of 4.
    UIControl_Bitmap *small = picture(8, 4, [](int x, int) { return x < 4 ? Red : Blue; });
    ASSERT_EQ(UIControl_Shape_addBackground(s, small), 0);
    UIControl_Shape_setBackgroundStyle(s, UIControl_Shape_Tile);
    commit();
    for (int x : {1, 9, 17, 81})
      EXPECT_EQ(at(x, 50), ControlsPixel(Red)) << x;
    for (int x : {5, 13, 85})
      EXPECT_EQ(at(x, 50), ControlsPixel(Blue)) << x;
    // Tiles start at the top left corner: an 8 × 8 picture, red over blue,
    // on a shape 100 high.
    UIControl_Bitmap *rows = picture(8, 8, [](int, int y) { return y < 4 ? Red : Blue; });
    ASSERT_EQ(UIControl_Shape_addBackground(s, rows), 0);
    commit();
    for (int y : {0, 3, 8, 11, 96, 99})
      EXPECT_EQ(at(50, y), ControlsPixel(Red)) << y;
    for (int y : {4, 7, 12, 92})
      EXPECT_EQ(at(50, y), ControlsPixel(Blue)) << y;
    UIControl_Object_destroy(&rows->object);
    ASSERT_EQ(UIControl_Shape_addBackground(s, small), 0);
    // A tile size of its own: 20 × 10.
    UIControl_Shape_setBackgroundTileSize(s, 20, 10);
    commit();
    EXPECT_EQ(at(5, 3), ControlsPixel(Red));
    EXPECT_EQ(at(15, 3), ControlsPixel(Blue));
    EXPECT_EQ(at(25, 13), ControlsPixel(Red));

    // Nine-patch: a 9 × 9 frame, 3 pixels black around white.
    UIControl_Bitmap *frame =
        picture(9, 9, [](int x, int y) { return x < 3 || y < 3 || x > 5 || y > 5 ? Black : White; });
    UIControl_Shape_resetTiling(s);
    ASSERT_EQ(UIControl_Shape_addBackground(s, frame), 0);
    const int32_t margins[4] = {3, 3, 3, 3};
    UIControl_Shape_setPatchMargins(s, margins);
    UIControl_Shape_setBackgroundStyle(s, UIControl_Shape_NinePatch);
    UIControl_Shape_setBgColourFill(s, 1);
    UIControl_Shape_setBgColour(s, Green);
    commit();
    EXPECT_EQ(count(3, 3, 97, 97, White), 94 * 94);
    EXPECT_EQ(count(0, 0, 100, 3, Black), 300);
    EXPECT_EQ(count(97, 0, 100, 100, Black), 300);

    // A metafile fill turns the tile and nine-patch styles back to stretch.
    // (The metafile player is reached through the context while the fill
    // lives.)
    ::Url *metafile = ImageRig_corpus("wmf/Eg.wmf");
    const DispTree_VectorGraphicHooks *saved = Display_slot(ctx)->vectorGraphicHooks;
    if (metafile) {
      Display_slot(ctx)->vectorGraphicHooks = &VectorGraphic_displayHooks;
      UIControl_Bitmap *vec = nullptr;
      ASSERT_EQ(UIControl_Bitmap_create(uc, &vec), 0);
      UIControl_Bitmap_init(vec, ctx);
      UIControl_Bitmap_setUrl(vec, metafile);
      ASSERT_EQ(UIControl_Shape_addBackground(s, vec), 0);
      EXPECT_EQ(UIControl_Bitmap_getType(UIControl_Shape_getBackground(s), 0),
                UIControl_Bitmap_Vector);
      UIControl_Shape_setBackgroundStyle(s, UIControl_Shape_Tile);
      EXPECT_EQ(UIControl_Shape_getBackgroundStyle(s), UIControl_Shape_Stretch);
      UIControl_Shape_setBackgroundStyle(s, UIControl_Shape_NinePatch);
      EXPECT_EQ(UIControl_Shape_getBackgroundStyle(s), UIControl_Shape_Stretch);
      UIControl_Shape_removeBackground(s);
      UIControl_Object_destroy(&vec->object);
    }

    for (UIControl_Bitmap *b : {wide, small, frame})
      UIControl_Object_destroy(&b->object);
    release(c);
    release(root);
    Display_slot(ctx)->vectorGraphicHooks = saved;
  });
}

TEST_F(Shape, PlaceholdersAndRepeatedBackgrounds) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(~0u, 0, 0, 20, 20);
    UIControl_Shape *s = shapeOf(c);
    ::Url *u = ImageRig_url("file://root/tmp/placeholder.png");
    EXPECT_EQ(UIControl_Shape_setPlaceholder(s, 4, u), 8); // the image system's own
    EXPECT_EQ(s->placeholders[4], nullptr);
    EXPECT_EQ(UIControl_Shape_setPlaceholder(s, 0, u), 0);
    EXPECT_NE(s->placeholders[0], nullptr);
    EXPECT_EQ(UIControl_Shape_setPlaceholder(s, 0, nullptr), 0);
    EXPECT_EQ(s->placeholders[0], nullptr);
    Url_destroy(u);

    UIControl_Bitmap *b = picture(4, 4, [](int, int) { return Red; });
    ASSERT_EQ(UIControl_Shape_addBackground(s, b), 0);
    UIControl_Bitmap *copy = UIControl_Shape_getBackground(s);
    ASSERT_EQ(UIControl_Shape_addBackground(s, copy), 0); // the same: kept, re-applied
    EXPECT_EQ(UIControl_Shape_getBackground(s), copy);
    UIControl_Shape_setBgColourFill(s, 0);
    UIControl_Shape_getBackgroundOpacity(s);
    UIControl_Shape_setBackgroundOpacity(s, 128);
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 1); // a see-through picture
    UIControl_Shape_setBgColourFill(s, 1);
    EXPECT_EQ(UIControl_Shape_getTransparency(s), 0); // an opaque colour under it
    UIControl_Object_destroy(&b->object);
    release(c);
  });
}

} // namespace

namespace {

class ImageControl : public ControlsTest {};

TEST_F(ImageControl, ADisabledImageAnswersTheDownPassAtOnce) {
  openScreen();
  UIControl_Image *image = nullptr;
  ASSERT_EQ(UIControl_Image_create(uc, &image), 0);
  UIControl_Control *c = &image->control;
  ASSERT_EQ(UIControl_Control_init(c, uc), 0);
  EXPECT_STREQ(c->object.vtable->getType(&c->object), "image");
  UIControl_UIEvent press{UIControl_UIEvent_Pointer, 0, {1, 5, 5, 0}};
  int enabled = UIControl_Image_processUIEvent(c, &press, 1);
  UIControl_Interactive *plain = (UIControl_Interactive *)c;
  EXPECT_EQ(enabled, UIControl_Interactive_Internal_processUIEvent(&plain->control, &press, 1));
  UIControl_Control_setEnabled(c, 0);
  EXPECT_EQ(UIControl_Image_processUIEvent(c, &press, 1), 1);
  release(c);
}

} // namespace
