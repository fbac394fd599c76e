// State buttons' pictures: each state's image URL loads into the image
// shape (which takes the picture's size), an equivalent URL for the current
// state does not load again, and the image alignment places the shape and
// the text box around it.
#include <gtest/gtest.h>

#include <stdio.h>

#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/text/label.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/tests/image_rig.h"

namespace {

class StateImage : public ImageControlsTest {};

void writePng(const char *path, int w, int h, uint32_t colour) {
  auto png = ImageRig_png(w, h, false, [&](int, int) { return colour; });
  FILE *f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  fwrite(png.first, 1, png.second, f);
  fclose(f);
  Pal_Mem_free(png.first);
}

TEST_F(StateImage, EachStateShowsItsPictureAndEquivalentUrlsDoNotReload) {
  writePng("/tmp/kelda-widgets-on.png", 12, 10, 0xFF00A000);
  writePng("/tmp/kelda-widgets-off.png", 8, 6, 0xFF808080);
  ImageRig_run([this] {
    openScreen(200, 100);
    UIControl_CheckBox *cb = nullptr;
    ASSERT_EQ(UIControl_CheckBox_create(uc, &cb), 0);
    UIControl_Control *c = (UIControl_Control *)cb;
    ASSERT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, 100, 40);
    UIControl_Shape *s = nullptr;
    ASSERT_EQ(UIControl_StateButton_getShape(c, &s), 0);
    ::Url *on = ImageRig_url("file://root/tmp/kelda-widgets-on.png");
    ::Url *off = ImageRig_url("file://root/tmp/kelda-widgets-off.png");
    ASSERT_EQ(UIControl_CheckBox_setUrl(c, 1, on), 0);
    ASSERT_EQ(UIControl_CheckBox_setUrl(c, 2, off), 0);
    EXPECT_EQ(UIControl_Shape_getBackground(s), nullptr); // state 3 has none
    ASSERT_EQ(UIControl_CheckBox_setCheckState(c, 1), 0);
    int32_t w = 0, h = 0;
    UIControl_Shape_getDimensions(s, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 10);
    // Middle left: the shape at (0, 40/2 - 10/2).
    EXPECT_EQ(s->x, 0);
    EXPECT_EQ(s->y, 15);
    UIControl_Bitmap *shown = UIControl_Shape_getBackground(s);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(UIControl_CheckBox_setUrl(c, 1, on), 0); // equivalent: nothing loads
    EXPECT_EQ(UIControl_Shape_getBackground(s), shown);
    ASSERT_EQ(UIControl_CheckBox_setCheckState(c, 2), 0);
    UIControl_Shape_getDimensions(s, &w, &h);
    EXPECT_EQ(w, 8);
    // Top centre and bottom right.
    ASSERT_EQ(UIControl_StateButton_setShapeAlignment(c, 2), 0);
    EXPECT_EQ(s->x, 50 - 4);
    EXPECT_EQ(s->y, 40 - 6);
    ASSERT_EQ(UIControl_StateButton_setShapeAlignment(c, 9), 0);
    EXPECT_EQ(s->x, 100 - 8);
    EXPECT_EQ(s->y, 0);
    const ::Url *got = nullptr;
    UIControl_CheckBox_getUrl(c, 3, &got);
    EXPECT_EQ(got, nullptr);
    Url_destroy(on);
    Url_destroy(off);
    release(c);
  });
  remove("/tmp/kelda-widgets-on.png");
  remove("/tmp/kelda-widgets-off.png");
}

// When the button's own background shape rebuilds its node, the picture is
// placed again above it (here after being moved away by hand).
TEST_F(StateImage, ARebuiltBackgroundPlacesThePictureAgain) {
  writePng("/tmp/kelda-widgets-rebuilt.png", 12, 10, 0xFF00A000);
  ImageRig_run([this] {
    openScreen(200, 100);
    UIControl_CheckBox *cb = nullptr;
    ASSERT_EQ(UIControl_CheckBox_create(uc, &cb), 0);
    UIControl_Control *c = (UIControl_Control *)cb;
    ASSERT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, 100, 40);
    UIControl_Shape *s = nullptr;
    ASSERT_EQ(UIControl_StateButton_getShape(c, &s), 0);
    ::Url *on = ImageRig_url("file://root/tmp/kelda-widgets-rebuilt.png");
    ASSERT_EQ(UIControl_CheckBox_setUrl(c, 1, on), 0);
    ASSERT_EQ(UIControl_CheckBox_setCheckState(c, 1), 0);
    EXPECT_EQ(s->y, 15);
    UIControl_Shape *background = nullptr;
    ASSERT_EQ(UIControl_Control_getShape(c, 1, &background), 0);
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(UIControl_Shape_setPosition(s, 7, 3), 0);
    // A new size rebuilds the background's node.
    ASSERT_EQ(UIControl_Shape_setDimensions(background, 90, 30), 0);
    EXPECT_EQ(s->x, 0);
    EXPECT_EQ(s->y, 15);
    Url_destroy(on);
    release(c);
  });
  remove("/tmp/kelda-widgets-rebuilt.png");
}

} // namespace
