// Page thumbnails drawn with the pages their views show.
#include <gtest/gtest.h>

#include "libraries/docview/tests/support/bitmap_png.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_thumbnail.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"

namespace {

class Thumbnails : public VisualTest {};

const uint32_t White = 0xF8FCF8, Red = 0xF80000, Blue = 0x0000F8, Green = 0x00FC00;

Edr_Layout_StaticObject *filled(VisualDoc &d, Layout_Container *c, Edr_Obj obj, BoundingBox box,
                                Layout_Colour colour) {
  Edr_Layout_StaticObject *o = d.block(c, obj, box);
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  part->fillKind = Layout_Fill_Colour;
  part->fill.colour = colour;
  return o;
}

TEST_F(Thumbnails, APageIsDrawnWithThePagesItsViewsShow) {
  run([&] {
    ASSERT_EQ(Wasp_initialise(ctx), 0);
    ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
    ASSERT_NE(Edr_slot(ctx)->cde, nullptr);
    Edr_slot(ctx)->cde->thumbResolution = 25; // 25 pixels to the inch
    Edr_slot(ctx)->cde->thumbMinSize = Edr_slot(ctx)->cde->thumbMaxSize = 0;
    {
      VisualDoc child(ctx), empty(ctx);
      Edr_Obj cs = child.section();
      // The shown page: 2 by 2 inches of blue with a green half-inch square
      // in its top-left corner.
      Layout_Container *croot = child.page(0, 0, 2, 2);
      croot->background = Layout_Colour{0, 0, 255, 255};
      filled(child, croot, cs, boxAt(0, 0, 0.5, 0.5), Layout_Colour{0, 255, 0, 255});
      child.commit();

      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Edr_Obj view = d.frame(s, child);
      Edr_Obj none = d.frame(s, empty); // shows a page never laid out
      const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
      memcpy(Edr_getViewData(view)->transform, identity, sizeof identity);
      memcpy(Edr_getViewData(none)->transform, identity, sizeof identity);
      Layout_Container *root = d.page(0, 0, 4, 8);
      root->background = Layout_Colour{255, 255, 255, 255};
      filled(d, root, s, boxAt(1, 2, 2, 1), Layout_Colour{255, 0, 0, 255});
      // A frame 3 inches wide but only 1.5 tall: the shown page is cut at
      // its bottom and leaves paper on its right.
      d.viewContainer(root, view, boxAt(0.5, 5, 3, 1.5));
      // A frame starting half an inch left of the page: the shown page
      // keeps its origin there (its green corner falls outside).
      d.viewContainer(root, view, boxAt(-0.5, 7, 2, 0.9));
      d.viewContainer(root, none, boxAt(3, 0.5, 0.5, 0.5));
      d.commit();

      Wasp_Bitmap *b = (Wasp_Bitmap *)1;
      ASSERT_EQ(Edr_Visual_thumbnailPage(d.doc, 0, 0, 0, 1, &b), 0);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->width, 100);
      EXPECT_EQ(b->height, 200);
      EXPECT_EQ(b->resolution, 25);
      writeBitmapPng(b, "thumbnail_views");
      struct {
        int x, y;
        uint32_t rgb;
      } probes[] = {
          {50, 62, Red},    {20, 62, White}, {80, 62, White}, // the page's own block
          {18, 131, Green}, {40, 131, Blue}, {40, 158, Blue}, // the first frame's page
          {70, 140, White},                                   // right of the shown page
          {40, 168, White},                                   // below the frame's cut
          {5, 180, Blue},   {40, 180, White},                 // the second frame
          {80, 20, White},                                    // the frame showing nothing
      };
      for (auto &p : probes) EXPECT_EQ(bitmapPixel(b, p.x, p.y), p.rgb) << p.x << "," << p.y;
      Wasp_Bitmap_destroy(b);

      // Missing pages give no bitmap and no error.
      b = (Wasp_Bitmap *)1;
      EXPECT_EQ(Edr_Visual_thumbnailPage(d.doc, 0, 4, 0, 1, &b), 0);
      EXPECT_EQ(b, nullptr);
    }
    Edr_Renderer_finalise(ctx);
    Wasp_finalise(ctx);
  });
}

TEST_F(Thumbnails, PlaceholdersAndEmptyPagesGiveNoBitmap) {
  run([&] {
    ASSERT_NE(Edr_slot(ctx)->cde, nullptr);
    Edr_slot(ctx)->cde->thumbResolution = 25;
    VisualDoc d(ctx);
    d.section();
    Layout_Container *c = nullptr;
    ASSERT_EQ(Layout_Container_create(&c, nullptr, nullptr), 0);
    c->doc = d.doc;
    c->box = boxAt(0, 0, 4, 8);
    ASSERT_EQ(Edr_Layout_addPage(d.doc, 0, 0, 0, c, 0, 0, 0, 1, nullptr), 0);
    Layout_Container *flat = d.page(0, 1, 4, 0); // no height
    (void)flat;
    d.commit();
    Wasp_Bitmap *b = (Wasp_Bitmap *)1;
    EXPECT_EQ(Edr_Visual_thumbnailPage(d.doc, 0, 0, 0, 1, &b), 19);
    EXPECT_EQ(b, nullptr);
    b = (Wasp_Bitmap *)1;
    EXPECT_EQ(Edr_Visual_thumbnailPage(d.doc, 0, 1, 0, 0, &b), 0);
    EXPECT_EQ(b, nullptr);
    // Nothing is held afterwards.
    EXPECT_EQ(Edr_tryWriteLockVisualData(d.doc), 0);
    Edr_writeUnlockVisualData(d.doc);
  });
}

} // namespace
