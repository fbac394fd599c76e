// Decorations of containers, thumbnail windows and thumbnail sizes.
#include <gtest/gtest.h>

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/tests/support/bitmap_png.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_update.h"
#include "libraries/layout/layout_status.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"

namespace {

class Decorations : public VisualTest {};

int countDecorations(Layout_Container *c, int focus) {
  int n = 0;
  for (Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c); o != nullptr; o = o->next)
    if (((o->flags1 & Edr_Decoration_Focus) != 0) == (focus != 0)) n++;
  Edr_Layout_unlockDecorations(c);
  return n;
}

Wasp_Path *rectangle(BoundingBox b) {
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  EXPECT_EQ(Wasp_Path_box(p, &b), 0);
  return p;
}

const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 64};

TEST_F(Decorations, SelectionHighlightsStayWhenTheFocusGoesAndRepeatsReplace) {
  run([&] {
    VisualDoc d(ctx);
    watchFrames(d);
    Edr_Obj link = d.link(d.group(d.section()));
    Edr_Obj t = d.text(link, "link");
    Layout_Container *r = d.page(0, 0);
    d.run(r, t, boxAt(1, 1, 1, 0.25));
    d.commit();

    // A selection highlight (fill and outline), added twice with the replace
    // flag: still one pair, and each addition sends a movie frame.
    for (int i = 0; i < 2; i++) {
      BoundingBox out;
      ASSERT_EQ(Layout_updateDecorations(ctx, nullptr, r, Point{in(1), 0}, rectangle(boxAt(0, 2, 1, 1)),
                                         &out, 683, red, 1, blue, 2),
                0);
      EXPECT_EQ(out.x0, in(1) - 683 / 2) << "half the pen lies outside the path";
    }
    EXPECT_EQ(countDecorations(r, 0), 2);
    // Without the flag a second highlight stacks.
    ASSERT_EQ(Layout_updateDecorations(ctx, nullptr, r, Point{0, 0}, rectangle(boxAt(0, 2, 1, 1)),
                                       nullptr, 0, red, 1, blue, 0),
              0);
    EXPECT_EQ(countDecorations(r, 0), 3);

    frames.clear();
    ASSERT_EQ(Edr_Focus_set(d.doc, link, nullptr, 0), 0);
    EXPECT_EQ(countDecorations(r, 1), 2);
    EXPECT_EQ(frames.size(), 1u) << "the new outline is announced";
    BoundingBox fb;
    Layout_FocusBox_getBBox(d.visual()->pages, &fb);
    EXPECT_EQ(fb.x0, in(1) - 1820 - 910);
    ASSERT_EQ(Edr_Focus_remove(d.doc), 0);
    EXPECT_EQ(countDecorations(r, 1), 0);
    EXPECT_EQ(countDecorations(r, 0), 3) << "selection decorations are kept";
    EXPECT_EQ(frames.size(), 2u) << "the removed outline's area is announced";
    EXPECT_EQ(frames.back().box[0], in(1) - 2 * 1820 - 910);

    Layout_removeFocus(r, 0);
    EXPECT_EQ(r->decorations, nullptr);
    drain();
  });
}

TEST_F(Decorations, LimitsAreReadPageByPageUntilBothEndsAreFound) {
  run([&] {
    VisualDoc d(ctx);
    d.section();
    Layout_Container *r = d.page(0, 0);
    Layout_Container *c2 = d.container(r, boxAt(0, 5, 8, 5));
    d.commit();
    Point first, second;
    Edr_Layout_getDecorationLimits(r, 0, &first, &second);
    EXPECT_EQ(first.x, (int32_t)0x80000000) << "no record";
    Edr_Layout_setDecorationLimits(r, 0, Point{10, 20}, Point{(int32_t)0x80000000, 0});
    Edr_Layout_setDecorationLimits(c2, 0, Point{(int32_t)0x80000000, 0}, Point{30, 40});
    BoundingBox bb = {1, 2, 3, 4};
    Edr_Layout_setDecorationBounds(c2, &bb);
    int hasFirst = 0, hasSecond = 0;
    BoundingBox bounds;
    ASSERT_EQ(Edr_Visual_getDecorationLimits(d.doc, 0, 0, 0, &hasFirst, &hasSecond, &first, &second,
                                             nullptr, &bounds),
              0);
    EXPECT_EQ(hasFirst, 1);
    EXPECT_EQ(hasSecond, 1);
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(second.y, 40);
    EXPECT_EQ(bounds.x1, 3);
    // The other set holds nothing.
    ASSERT_EQ(Edr_Visual_getDecorationLimits(d.doc, 0, 0, 1, &hasFirst, &hasSecond, &first, &second,
                                             nullptr, nullptr),
              0);
    EXPECT_EQ(hasFirst + hasSecond, 0);
    EXPECT_EQ(first.x, 0x7FFFFFFF);
    EXPECT_EQ(Edr_Visual_getDecorationLimits(d.doc, 0, 5, 0, &hasFirst, &hasSecond, &first, &second,
                                             nullptr, nullptr),
              Layout_Status_NoSuchPage + 0);
  });
}

struct Thumb {
  int32_t section, page;
  int kind;
};
std::vector<Thumb> thumbs;

int thumbnail(void *, void *ref, void *word) {
  Edr_Display_FrameRef *f = (Edr_Display_FrameRef *)ref;
  thumbs.push_back({f->section, f->page, (int)(intptr_t)word});
  return 0;
}

TEST_F(Decorations, TheThumbnailWindowFollowsTheViewedPage) {
  run([&] {
    VisualDoc d(ctx);
    d.section();
    for (int i = 0; i < 12; i++) d.page(0, i);
    d.commit();
    d.doc->autoDisplay = 1;
    ASSERT_EQ(Edr_Display_registerUpdateFns(d.doc, this, nullptr, nullptr, thumbnail, nullptr), 0);
    Edr_VisualData *vd = d.visual();
    vd->thumbnailsMax = 5;
    vd->thumbnailsEnabled = 1;
    thumbs.clear();
    ASSERT_EQ(Edr_Layout_updateThumbnailsForPage(d.doc, 10), 0);
    EXPECT_EQ(vd->thumbnailFirst, 7);
    EXPECT_EQ(vd->thumbnailLast, 11);
    ASSERT_EQ(thumbs.size(), 5u);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(thumbs[i].page, 7 + i);
      EXPECT_EQ(thumbs[i].kind, Edr_Thumbnail_Create);
    }
    thumbs.clear();
    ASSERT_EQ(Edr_Layout_updateThumbnailsForPage(d.doc, 1), 0);
    EXPECT_EQ(vd->thumbnailFirst, 0);
    EXPECT_EQ(vd->thumbnailLast, 4);
    ASSERT_EQ(thumbs.size(), 10u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(thumbs[i].kind, Edr_Thumbnail_Drop) << i;
    EXPECT_EQ(thumbs[0].page, 7);
    EXPECT_EQ(thumbs[5].page, 0);
    // Inside the window a required update is a create, outside none; forced
    // it is a refresh.
    thumbs.clear();
    EXPECT_EQ(Edr_Layout_thumbnailUpdateRequired(d.doc, 0, 3, 0), 0);
    EXPECT_EQ(Edr_Layout_thumbnailUpdateRequired(d.doc, 0, 9, 0), 0);
    EXPECT_EQ(Edr_Layout_thumbnailUpdateRequired(d.doc, 0, 9, 1), 0);
    ASSERT_EQ(thumbs.size(), 2u);
    EXPECT_EQ(thumbs[0].kind, Edr_Thumbnail_Create);
    EXPECT_EQ(thumbs[1].kind, Edr_Thumbnail_Refresh);
    // The viewed page is reported once the thumbnail level asks for it.
    Docview_slot(ctx)->thumbnailLevel = 2;
    thumbs.clear();
    ASSERT_EQ(Edr_Layout_updateThumbnailsForPage(d.doc, 2), 0);
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0].kind, Edr_Thumbnail_Current);
    Docview_slot(ctx)->thumbnailLevel = 0;
    drain();
  });
}

TEST_F(Decorations, ThumbnailSizesFitTheLimitsAndRefuseZeroSizes) {
  struct Case {
    int32_t w, h, maxW, maxH, scale, aspect;
    int err;
    int32_t width, height;
  } cases[] = {
      // A page twice as tall as wide with a 1.0 aspect limit: a square.
      {in(4), in(8), 100, 100, 0, 0x10000, 0, 100, 100},
      // Letter portrait into 100 × 100: height-limited.
      {in(8.5), in(11), 100, 100, 0, 0x40000, 0, 77, 100},
      // Landscape into a wide box: width-limited... by the height here.
      {in(8), in(4), 300, 100, 0, 0x40000, 0, 200, 100},
      // Zero sizes, zero limits and limits larger than the page.
      {0, in(4), 100, 100, 0, 0x10000, 8, 0, 0},
      {in(4), in(4), 0, 100, 0, 0x10000, 8, 0, 0},
      {100, 100, 1000, 1000, 0, 0x10000, 8, 0, 0},
      // Scaled: the page's units times the scale; a scale that leaves less
      // than one unit per pixel has no divisor.
      {in(1), in(2), 0, 0, 0x10000, 0, 0, in(1), in(2)},
      {in(1), in(2), 0, 0, 0x20000, 0, 8, 0, 0},
  };
  for (const Case &c : cases) {
    int32_t w = -1, h = -1;
    int64_t d = 0;
    int err = Edr_Layout_thumbnailSize(c.w, c.h, c.maxW, c.maxH, c.scale, c.aspect, &w, &h, &d);
    EXPECT_EQ(err, c.err) << c.w << "x" << c.h;
    if (err != 0) continue;
    EXPECT_NEAR(w, c.width, 1) << c.w << "x" << c.h;
    EXPECT_NEAR(h, c.height, 1) << c.w << "x" << c.h;
  }
}

TEST_F(Decorations, ATooSmallCallerBitmapFailsWith8) {
  run([&] {
    VisualDoc d(ctx);
    d.section();
    d.page(0, 0, 4, 8);
    d.commit();
    Wasp_Bitmap *small = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&small, 50, 50, Pixel_bestFormat(5), 0x10000), 0);
    Wasp_Bitmap *b = small;
    EXPECT_EQ(Edr_Layout_generateThumbnailForPage(d.doc, 0, &b, 100, 100, 0, nullptr, 0x10000), 8);
    Wasp_Bitmap_destroy(small);
    // A new bitmap of the computed size.
    b = nullptr;
    ASSERT_EQ(Edr_Layout_generateThumbnailForPage(d.doc, 0, &b, 100, 100, 0, nullptr, 0x10000), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->height, 100);
    Wasp_Bitmap_destroy(b);
    b = nullptr;
    EXPECT_NE(Edr_Layout_generateThumbnailForPage(d.doc, 3, &b, 100, 100, 0, nullptr, 0x10000), 0);
    EXPECT_EQ(b, nullptr);
  });
}

TEST_F(Decorations, AThumbnailShowsThePageContentAtItsScale) {
  run([&] {
    ASSERT_EQ(Wasp_initialise(ctx), 0);
    ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
    {
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Layout_Container *root = d.page(0, 0, 4, 8);
      // A red block 1 inch in and 2 inches down, 2 by 1 inches.
      Edr_Layout_StaticObject *o = d.block(root, s, boxAt(1, 2, 2, 1));
      Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      part->fillKind = Layout_Fill_Colour;
      part->fill.colour = Layout_Colour{255, 0, 0, 255};
      // A frame 4 inches down showing a page of another document: a blue
      // block half an inch into it.
      VisualDoc child(ctx);
      Edr_Obj cs = child.section();
      Layout_Container *croot = child.page(0, 0, 2, 2);
      Edr_Layout_StaticObject *co = child.block(croot, cs, boxAt(0.5, 0.5, 1, 1));
      Layout_BoxPart *cpart = (Layout_BoxPart *)Edr_Layout_StaticObject_part(co);
      cpart->fillKind = Layout_Fill_Colour;
      cpart->fill.colour = Layout_Colour{0, 0, 255, 255};
      child.commit();
      Edr_Obj view = d.frame(s, child);
      const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
      memcpy(Edr_getViewData(view)->transform, identity, sizeof identity);
      d.viewContainer(root, view, boxAt(1, 4, 2, 2));
      d.commit();
      // Fitting 100 by 200 pixels: 25 pixels to the inch.
      Wasp_Bitmap *b = nullptr;
      ASSERT_EQ(Edr_Layout_generateThumbnailForPage(d.doc, 0, &b, 100, 200, 0, nullptr, 0x20000),
                0);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->width, 100);
      EXPECT_EQ(b->height, 200);
      writeBitmapPng(b, "thumbnail_block");
      const uint32_t red = 0xF80000, white = 0xF8FCF8, blue = 0x0000F8;
      struct { int x, y; uint32_t rgb; } probes[] = {
          {27, 52, red}, {50, 62, red}, {72, 73, red},     // inside, near every corner
          {22, 62, white}, {78, 62, white},                 // left and right of it
          {50, 47, white}, {50, 78, white},                 // above and below it
          {5, 5, white}, {95, 195, white},                  // the paper's corners
          {50, 125, blue}, {30, 105, white}, {50, 145, white}, // the framed page's block
      };
      for (auto &p : probes)
        EXPECT_EQ(bitmapPixel(b, p.x, p.y), p.rgb) << p.x << "," << p.y;
      // A clip box (pixels, y up from the bottom) of the upper 140 rows from
      // 40 pixels in: the block shifts left by 40.
      Wasp_Bitmap *half = nullptr;
      BoundingBox clip = {40, 60, 100, 200};
      ASSERT_EQ(Edr_Layout_generateThumbnailForPage(d.doc, 0, &half, 100, 200, 0, &clip, 0x20000),
                0);
      ASSERT_NE(half, nullptr);
      EXPECT_EQ(half->width, 60);
      EXPECT_EQ(half->height, 140);
      writeBitmapPng(half, "thumbnail_block_clipped");
      EXPECT_EQ(bitmapPixel(half, 10, 62), red);
      EXPECT_EQ(bitmapPixel(half, 40, 62), white);
      EXPECT_EQ(bitmapPixel(half, 10, 40), white);
      Wasp_Bitmap_destroy(half);
      Wasp_Bitmap_destroy(b);
    }
    Edr_Renderer_finalise(ctx);
    Wasp_finalise(ctx);
  });
}

} // namespace
