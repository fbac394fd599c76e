// The reflow mode end to end: documents built through the model's
// constructors, laid out in layout mode 2 for a narrow view, then placed,
// panned, zoomed and drawn through the page's reflow view as the pan-zoom
// client does it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <stdlib.h>
#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/images/image.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/layout_objects.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/layout/reflow_hooks.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Document units are 16.16 inches, so one pixel at 96 to the inch is 65536 / 96 = 682.67 units.
// Zoom factors are written in the same fixed point: 0x18000 is 1.5.
const int32_t Inch = 0x10000;
const int32_t Scale = 96; // 96 pixels an inch
const int32_t ScreenW = 288, ScreenH = 384; // 3 x 4 inches

const char *const Words =
    "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly "
    "and a wizard's job is to vex chumps quickly in fog.";

// Flags the root's direct children and goes no deeper. Each reflow layout below does this first,
// so that sections already laid out are taken up again.
void markChanged(Edr *doc) {
  for (Edr_Obj s = Edr_getFirstObjectInGroup(doc->root); s != nullptr;
       s = Edr_getNextObjectInGroup(s))
    s->flags |= Edr_Flag_Changed;
}

// Fixture for the reflow tests. The flow mode and its width live in the engine's slot, not in the
// document, so a layout has to set them beforehand and clear them afterwards.
class Reflow : public FlowTest {
protected:
  // Lays doc out in the reflow mode for a view width inches wide.
  void layOut(Edr *doc, double inches = 3.0) {
    markChanged(doc);
    doc->isRoot = 0;
    Edr_Internal_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
    Edr_slot(ctx)->cde->flowMode = 2;
    // The width goes in as document units: 3.0 inches become 196608.
    Edr_slot(ctx)->cde->flowModeParameter = (int32_t)(inches * Inch);
    EXPECT_EQ(FlowDoc_layout(doc), 0);
    // Back to 0 even when the layout failed, since EXPECT_EQ does not return early. A later
    // FlowDoc_layout in the same test, or of another document, then starts from the plain paged
    // mode.
    Edr_slot(ctx)->cde->flowMode = 0;
    Edr_slot(ctx)->cde->flowModeParameter = 0;
  }
};

// Holds the first page under a read lock for as long as the object lives. The view is borrowed
// from the page's root and must not be used after the release. It stays null when the page could
// not be had or was laid out in pages, which is why the tests check it before they call ts().
struct Held {
  Edr_Layout_Page *page = nullptr;
  PartialLayout *view = nullptr;
  explicit Held(Edr *doc) {
    EXPECT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, Edr_Layout_Lock_Read), 0);
    if (page != nullptr && page->root != nullptr) view = page->root->reflow;
  }
  ~Held() {
    if (page != nullptr) Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
  TabularStructure *ts() { return PartialLayout_getTabularStructure(view); }
};

// What one walk of the view handed out. Entry i of ys and entry i of heights belong to the same
// partition; objects is the total over the partitions.
struct Drawn {
  std::vector<int32_t> ys, heights;
  int objects = 0;
};

int countObjects(Layout_Container *c) {
  int n = 0;
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
    n++;
  return n;
}

int draw(const TabularContent *item, void *data) {
  Drawn *d = (Drawn *)data;
  // Kind 0 is a partition with its container. Kinds 1 and 2 mark the start and end of a nested
  // document and have nothing to measure here.
  if (item->kind != 0) return 0;
  d->ys.push_back(item->y);
  // Inside a container y grows upwards, so y1 is the top edge and the height is y1 - y0. The
  // item's own y runs the other way, downwards from the top of the view.
  d->heights.push_back(item->container->box.y1 - item->container->box.y0);
  d->objects += countObjects(item->container);
  return 0;
}

// Walks the view without painting: the draw callback only records places, and no background
// callback is given. The walk lays out blocks that come into view, so calling this can change the
// structure.
Drawn render(PartialLayout *v) {
  Drawn d;
  EXPECT_EQ(PartialLayout_renderArea(v, draw, nullptr, &d, nullptr), 0);
  return d;
}

void longDocument(FlowDoc &b, int paragraphs) {
  Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
  for (int i = 0; i < paragraphs; i++) {
    // Paragraphs 3, 10, 17 and so on become a block holding two paragraphs, so walks have to go
    // down into nested blocks and come out again. The section still gets one child block for each
    // i: 60 paragraphs make 60 top-level blocks, 9 of them nested.
    if (i % 7 == 3) {
      Edr_Obj outer = b.block(s, "margin-left:6pt");
      b.para(outer, nullptr, (std::to_string(i) + " nested: " + Words).c_str());
      b.para(outer, nullptr, Words);
    } else {
      b.para(s, nullptr, (std::to_string(i) + " " + Words).c_str());
    }
  }
}

// Draws what the view shows (text, and boxes as outlines) at 96 dpi into
// a PNG, for a person to look at.
struct Canvas {
  Wasp_Screen *screen;
  int w, h;
  int32_t bottom; // the frame's y of the bottom row: the view's top is 0
};

int drawContent(const TabularContent *item, void *data) {
  Canvas *cv = (Canvas *)data;
  if (item->kind != 0 || item->container == nullptr) return 0;
  const int dpi = 96;
  Unidisp_WaspContext dc = {};
  dc.screen = cv->screen;
  // A constant black at full alpha, painted over the 255 white that drawView fills the bitmap
  // with.
  Wasp_Figure paint = {};
  paint.colourKind = Wasp_FigureSource_Constant;
  paint.colour.constant.format = Pixel_Format_g8;
  paint.colour.constant.value = 0;
  paint.alphaKind = Wasp_FigureSource_Constant;
  paint.alpha.constant.format = 1;
  paint.alpha.constant.value = 255;
  Font_RenderParams params = {};
  params.target = &dc;
  params.paint = &paint;
  // Takes the partition's own coordinates to the view's frame, where the top is 0 and y grows
  // upwards. A partition 3640 units below the view's top gets dy = -3640.
  int32_t dx = -item->horizontalOffset, dy = -item->y;
  auto px = [&](int32_t x, int32_t y, uint8_t v) {
    // The product needs 64 bits: times 96, a coordinate beyond about 22.3 million units (341
    // inches) would overflow 32.
    int c = (int)((int64_t)x * dpi / 65536), r = (int)(((int64_t)y - cv->bottom) * dpi / 65536);
    // Partitions at the edges of the view reach outside it, so points off the bitmap are dropped
    // here instead of being kept out by the callers.
    if (c >= 0 && c < cv->w && r >= 0 && r < cv->h) *Wasp_Bitmap_pixelAt(&cv->screen->colour, c, r) = v;
  };
  // The partition's outline in light grey.
  BoundingBox pb = item->container->box;
  // The step is 682 units, just under a pixel's 682.67, so no column along the line is left out.
  for (int32_t x = pb.x0; x <= pb.x1; x += 65536 / dpi) px(x + dx, pb.y1 + dy, 200);
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)item->container->content;
       o != nullptr; o = o->next) {
    if (o->kind == LayoutObject_Box) {
      // An object's box is relative to its own dx and dy, which in turn are relative to the
      // partition; both offsets are added to reach the view's frame.
      BoundingBox b = {o->box.x0 + o->dx + dx, o->box.y0 + o->dy + dy, o->box.x1 + o->dx + dx,
                       o->box.y1 + o->dy + dy};
      for (int32_t x = b.x0; x <= b.x1; x += 65536 / dpi) {
        px(x, b.y0, 120);
        px(x, b.y1, 120);
      }
    } else if (o->kind == LayoutObject_Text) {
      Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      // Text without attributes or without a font cannot be drawn and is passed over; the rest of
      // the partition still appears.
      if (t->attrs == nullptr || t->attrs->font == nullptr) continue;
      // Scale 1.0 on both axes in 16.16, so the text is drawn at its own size whatever the view's
      // zoom; the last two entries move it to its origin.
      Wasp_Transform tr = {0x10000, 0, 0, 0x10000, o->dx + dx, o->dy + dy - cv->bottom};
      Font_Decoration d;
      Layout_TextAttrs_decoration(t->attrs, &d);
      Font_renderText(t->attrs->font, t->attrs->fontSize, t->attrs->decoration & 0x7, &d, t->text,
                      t->length, t->attrs->letterSpacing, t->attrs->wordSpacing, &tr, nullptr,
                      &params);
    }
  }
  return 0;
}

// Colour boxes in light grey, tiles as a darker frame around the image.
int drawBackdrop(Edr_Layout_StaticObject *o, void *data) {
  Canvas *cv = (Canvas *)data;
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  // Only the x edges take the object's dx. The y edges already count from the top of the view, as
  // the background test checks when it expects y1 to be -cTop.
  BoundingBox b = {o->box.x0 + o->dx, o->box.y0, o->box.x1 + o->dx, o->box.y1};
  // For an image fill the frame shows where the image itself lies, not the whole block that it
  // tiles.
  if (part->fillKind == Layout_Fill_Image && part->fill.imageFill != nullptr)
    b = part->fill.imageFill->imageBox;
  // The grey also selects the style below: 225 fills the whole box, 160 draws just its one-pixel
  // frame.
  uint8_t v = part->fillKind == Layout_Fill_Colour ? 225 : 160;
  int c0 = (int)((int64_t)b.x0 * 96 / 65536), c1 = (int)((int64_t)b.x1 * 96 / 65536);
  int r0 = (int)(-(int64_t)b.y1 * 96 / 65536), r1 = (int)(-(int64_t)b.y0 * 96 / 65536);
  // A background that starts above the view has y1 above 0 and so a negative r0: y1 = 6827 gives
  // -10. The loop starts at 0, but the frame test still compares with the unclamped r0, so an edge
  // outside the view is not drawn at the bitmap's border.
  for (int r = r0 < 0 ? 0 : r0; r < r1 && r < cv->h; r++)
    for (int c = c0 < 0 ? 0 : c0; c < c1 && c < cv->w; c++)
      if (v == 225 || r == r0 || r == r1 - 1 || c == c0 || c == c1 - 1)
        *Wasp_Bitmap_pixelAt(&cv->screen->colour, c, r) = v;
  return 0;
}

// Does nothing unless KELDA_REFLOW_PNG names a directory, so ordinary runs neither set up the
// rasteriser nor write files. Its errors are not reported to the test.
void drawView(Kelda_Context *ctx, PartialLayout *v, const std::string &name) {
  const char *dir = getenv("KELDA_REFLOW_PNG");
  if (dir == nullptr) return;
  Canvas cv = {nullptr, ScreenW, ScreenH, 0};
  // 384 pixels are 4 inches, so bottom becomes -262144.
  cv.bottom = -(int32_t)((int64_t)ScreenH * 65536 / 96);
  // Decided before anything is set up: only when the rasteriser's edge tuning is absent does this
  // function initialise it, and then it finalises it again at the end. A rasteriser already
  // running is left as it was.
  int wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr;
  int err = wasp ? Wasp_initialise(ctx) : 0;
  if (err == 0)
    err = Wasp_Screen_createAlphaAllocate(ctx, &cv.screen, cv.w, cv.h, Pixel_Format_g8, 96, 0);
  if (err == 0) {
    // Cleared row by row through pixelAt, so nothing is assumed about how far apart the rows are
    // in memory.
    for (int y = 0; y < cv.h; y++)
      memset(Wasp_Bitmap_pixelAt(&cv.screen->colour, 0, y), 255, (size_t)cv.w);
    PartialLayout_renderArea(v, drawContent, drawBackdrop, &cv, &cv);
    rasterWritePng(&cv.screen->colour, (std::string(dir) + "/" + name + ".png").c_str());
  }
  Wasp_Screen_destroy(cv.screen);
  if (wasp) Wasp_finalise(ctx);
}

// The object walk's counterpart of Drawn. The callback runs once for each object, so last is
// needed to notice where a new partition begins.
struct Seen {
  int objects = 0;
  std::vector<int32_t> offsets; // the y handed out with each partition's first object
  Layout_Container *last = nullptr;
};

int seeObject(Edr_Layout_StaticObject *, void *data, Edr_Layout_Page *, Layout_Container *c,
              Point p, int *) {
  Seen *s = (Seen *)data;
  s->objects++;
  // A change of container marks a new partition, so its y is noted once however many objects it
  // has. A partition without objects would leave no entry.
  if (c != s->last) s->offsets.push_back(p.y);
  s->last = c;
  return 0;
}

// Lists the direct children alone; a nested block shows as one Part_Block whatever is inside it.
std::vector<int> kinds(Part *block) {
  std::vector<int> v;
  for (Part *p = block->first; p != nullptr; p = p->next) v.push_back(p->kind);
  return v;
}

} // namespace

// One view taken through drawing, panning, zooming and pan limits. Each stage starts from the
// reading position that the one before left behind, so the stages depend on their order.
TEST_F(Reflow, ALongDocumentPlacedPannedZoomedAndDrawn) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    longDocument(b, 60);
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr) << "the reflowed page carries a reflow view";
    Part *rootPart = TabularStructure_getRootPart(h.ts());
    ASSERT_NE(rootPart, nullptr);
    EXPECT_EQ(rootPart->processed, 0) << "nothing is laid out before a walk needs it";

    // The arguments are pixels an inch, the view's width and height in pixels, the zoom in 16.16
    // and the pan in pixels, larger meaning further down.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    drawView(ctx, h.view, "reflow_top");
    Drawn first = render(h.view);
    ASSERT_GE(first.ys.size(), 2u);
    // Four points are 4 x 65536 / 72 = 3640.9 units, cut to 3640.
    EXPECT_EQ(first.ys[0], 3640) << "the 4-point margin at the top";
    EXPECT_GT(first.objects, 0);
    // Exactly the partitions meeting the view; the last reaches the bottom.
    int32_t H = TabularStructure_getScreenHeight(h.ts());
    for (size_t i = 0; i + 1 < first.ys.size(); i++) EXPECT_LT(first.ys[i] + first.heights[i], H);
    EXPECT_GE(first.ys.back() + first.heights.back(), H);
    EXPECT_LT(first.ys.back(), H);
    // The visual layer sees the same objects, placed where the view shows
    // them: the partition's top at the screen top less its y.
    Seen seen;
    int options = 0; // from the reading position
    ASSERT_EQ(PartialLayout_traverseStaticObjs(h.page, h.view, seeObject, &seen, &options), 0);
    // Both walks must visit the same objects: this one is called for each object, while draw adds
    // up whole containers.
    EXPECT_EQ(seen.objects, first.objects);
    ASSERT_EQ(seen.offsets.size(), first.ys.size());
    int32_t screenTop = PartialLayout_screenTopInDocUnits(h.view);
    for (size_t i = 0; i < seen.offsets.size(); i++)
      EXPECT_EQ(seen.offsets[i], screenTop - first.ys[i]) << i;
    // From the top: the same places (the view is at the top already).
    Seen all;
    options = PartialLayout_TraverseFromTop;
    ASSERT_EQ(PartialLayout_traverseStaticObjs(h.page, h.view, seeObject, &all, &options), 0);
    EXPECT_EQ(all.offsets, seen.offsets);
    int laidOut = 0;
    // Counts the root's direct blocks that are laid out. Of the 60 there, fewer than ten may be,
    // which shows that layout on demand stops near the view.
    for (Part *p = rootPart->first; p != nullptr; p = p->next)
      if (p->kind == Part_Block && p->processed) laidOut++;
    EXPECT_LT(laidOut, 10) << "only blocks near the view are laid out";

    // Down 1000 pixels and back: the same reading position.
    TabularPosition p0, p1;
    TabularStructure_getPos(h.ts(), &p0);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 1000);
    TabularStructure_getPos(h.ts(), &p1);
    // A different child shows that the pan really left the first partition; otherwise the return
    // trip below would prove nothing.
    EXPECT_NE(p1.child, p0.child);
    Drawn down = render(h.view);
    drawView(ctx, h.view, "reflow_down");
    ASSERT_FALSE(down.ys.empty());
    // The first partition drawn starts at the view's top or is cut by it, so its y is zero or
    // negative.
    EXPECT_LE(down.ys[0], 0);
    // From the top while reading further down: the top partitions lie
    // above the view, the first drawn one where the drawing has it.
    Seen fromTop;
    options = PartialLayout_TraverseFromTop;
    ASSERT_EQ(PartialLayout_traverseStaticObjs(h.page, h.view, seeObject, &fromTop, &options), 0);
    // This has to stop the test on failure: the subtraction that follows is unsigned and would
    // wrap if fewer partitions came from the top than from the view.
    ASSERT_GT(fromTop.offsets.size(), down.ys.size());
    // The number of partitions wholly above the view. Skipping that many lines the two lists up,
    // so that entry i of the drawing meets entry above + i.
    size_t above = fromTop.offsets.size() - down.ys.size();
    for (size_t i = 0; i < down.ys.size(); i++)
      EXPECT_EQ(fromTop.offsets[above + i], PartialLayout_screenTopInDocUnits(h.view) - down.ys[i]);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    TabularStructure_getPos(h.ts(), &p1);
    EXPECT_EQ(p1.kind, p0.kind);
    // Two units of slack for the conversion from pixels: 1000 pixels are 682666.67 units, and the
    // fraction is lost on the way.
    EXPECT_NEAR(p1.offset, p0.offset, 2);
    EXPECT_EQ(render(h.view).ys, first.ys);

    // Zoom 1.5 half-way into a partition: the relative place is kept.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 700);
    TabularStructure_getPos(h.ts(), &p0);
    // The ratio below needs a position inside a partition whose height is known, so both are
    // asserted before the division.
    ASSERT_EQ(p0.kind, 1);
    ASSERT_TRUE(p0.heightValid);
    double place = (double)p0.offset / p0.height;
    // The pan stays at 700 and only the zoom changes, so whatever moves does so because of the
    // zoom. The text is broken anew for a narrower column, so the offset itself may change while
    // its share of the height must not.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x18000, 700);
    TabularStructure_getPos(h.ts(), &p1);
    EXPECT_EQ(p1.child, p0.child);
    EXPECT_NEAR((double)p1.offset / p1.height, place, 0.01);
    EXPECT_GT(p1.height, p0.height) << "narrower column, taller partition";
    drawView(ctx, h.view, "reflow_zoomed");

    // Pans are restricted at both ends: from the reading position up to the
    // top margin and down to the bottom margin, and no further.
    int32_t pan = 700;
    int32_t range = 0, position = 0;
    ASSERT_EQ(PartialLayout_getScrollPos(h.view, &range, &position), 0);
    // Range, position and dy are all in pixels here. The bound is 960 pixels, ten inches, against
    // a view 384 pixels high, so there is real room to move.
    EXPECT_GT(range, 10 * 96);
    EXPECT_GT(position, 0);
    // Far more than the document's length, so the value that comes back is the limit and not the
    // request.
    int32_t dx = 0, dy = -1000000, bottom, top;
    PartialLayout_restrictPan(h.view, &dx, &dy, &bottom, &top);
    EXPECT_NEAR(dy, -position, 2);
    EXPECT_EQ(bottom, (int32_t)0x80000000) << "no atomic part moved";
    // The addition happens inside the argument, so pan is already updated when the view is placed
    // and is ready for the next step.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x18000, pan += dy);
    ASSERT_EQ(PartialLayout_getScrollPos(h.view, &range, &position), 0);
    EXPECT_LE(position, 1);
    dy = -50;
    PartialLayout_restrictPan(h.view, &dx, &dy, &bottom, &top);
    EXPECT_GE(dy, -1) << "nothing above the top margin";
    dy = 1000000;
    PartialLayout_restrictPan(h.view, &dx, &dy, &bottom, &top);
    EXPECT_NEAR(dy, range - position, 2);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x18000, pan += dy);
    // What is left is less than a pixel, moved as one.
    dy = 50;
    PartialLayout_restrictPan(h.view, &dx, &dy, &bottom, &top);
    EXPECT_LE(dy, 1) << "nothing beyond the bottom margin";
    // This third move uses up the rest of less than a pixel. Only after it can the checks below
    // expect exactly 0 downwards instead of a pixel at most.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x18000, pan += dy);
    int32_t up = 0, downFlag = 0;
    PartialLayout_scrollPossible(h.view, &up, &downFlag);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(downFlag, 0);
    dy = 50;
    PartialLayout_restrictPan(h.view, &dx, &dy, &bottom, &top);
    EXPECT_EQ(dy, 0);
  });
}

// The content is lower than the view, so there is nowhere to scroll: both flags are 0, and a pan
// of 100 pixels is cut to nothing.
TEST_F(Reflow, AShortDocumentStaysAtTheTopMargin) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "Short.");
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    // 9 is neither of the values a flag can take here, so the checks also show that the call wrote
    // both of them.
    int32_t up = 9, down = 9;
    PartialLayout_scrollPossible(h.view, &up, &down);
    EXPECT_EQ(up, 0);
    EXPECT_EQ(down, 0);
    int32_t dx = 0, dy = 100, bottom, top;
    PartialLayout_restrictPan(h.view, &dx, &dy, &bottom, &top);
    EXPECT_EQ(dy, 0);
    Drawn d = render(h.view);
    ASSERT_FALSE(d.ys.empty());
    EXPECT_EQ(d.ys[0], 3640);
  });
}

// Checks the tree of parts that the layout records: inline text directly in a section goes into
// partitions, while child blocks become parts of their own between them.
TEST_F(Reflow, HooksRecordPartitionsBlocksAndBoxes) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    b.text(s, "Inline text first, ");
    b.para(s, nullptr, "then a block,");
    b.text(s, "then inline text again.");
    Edr_Obj coloured = b.block(s, "background-color:#ff0000; height:1in");
    Edr_Obj padded = b.block(s, "background-color:#00ff00; padding-top:1in");
    (void)coloured;
    (void)padded;
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    Part *rootPart = TabularStructure_getRootPart(h.ts());
    ASSERT_NE(rootPart, nullptr);
    // Partition, block, partition, then the two coloured blocks (each
    // followed by the partition that takes what comes after it).
    std::vector<int> k = kinds(rootPart);
    ASSERT_GE(k.size(), 3u);
    EXPECT_EQ(k[0], Part_Partition);
    EXPECT_EQ(k[1], Part_Block);
    EXPECT_EQ(k[2], Part_Partition);
    Part *nested = rootPart->first->next;
    // No drawing comes before this, so placing the view is enough to get the block laid out.
    ASSERT_TRUE(nested->processed) << "the first walk laid the nested block out";
    EXPECT_EQ(kinds(nested), std::vector<int>{Part_Partition});

    // The coloured block one inch high with nothing in it: one inch across
    // the column. The padded one has only its colour: cut to 682 units.
    std::vector<Part *> blocks;
    for (Part *p = rootPart->first; p != nullptr; p = p->next)
      if (p->kind == Part_Block) blocks.push_back(p);
    // The paragraph is blocks[0], the one-inch block blocks[1] and the padded one blocks[2]. The
    // count is asserted because the table below indexes them.
    ASSERT_EQ(blocks.size(), 3u);
    const int32_t W = TabularStructure_getScreenWidth(h.ts());
    struct Case {
      Part *block;
      int32_t height;
    } cases[] = {{blocks[1], Inch}, {blocks[2], 682}};
    for (const Case &c : cases) {
      BoundingBox box;
      ASSERT_EQ(TabularStructure_getPartitionBound(h.ts(), c.block, c.block->first, &box), 0);
      // A partition's box hangs from 0 downwards: its top is y1 = 0 and its bottom is minus the
      // height.
      EXPECT_EQ(box.y1, 0);
      EXPECT_EQ(box.y1 - box.y0, c.height);
      // The column leaves a fiftieth of the width free on each side. At 196608 units that is 3932,
      // so the box runs from 3932 to 192676.
      EXPECT_EQ(box.x0, W / 50);
      EXPECT_EQ(box.x1, W - W / 50);
    }
  });
}

// The same record is tried twice, before and after the nested document is reflowed. The lock must
// find no structure the first time and must not keep the page; the second time it must find the
// new one.
TEST_F(Reflow, ANestedViewWithoutAReflowViewHasNoStructure) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "Nested, laid out in pages.");
    ASSERT_EQ(FlowDoc_layout(doc), 0); // paged: no reflow view
    Edr_View view = {};
    view.document = doc;
    // The record points at a view on this stack frame and starts without a page. Subdoc_lock puts
    // the page it holds here, and Subdoc_unlock clears it again, so one record can serve several
    // locks.
    Tessalin_Subdoc record = {&view, nullptr};
    EXPECT_EQ(Subdoc_lock(&record), nullptr);
    EXPECT_EQ(record.page, nullptr) << "the page is given back at once";
    EXPECT_EQ(Subdoc_content(&record), nullptr);
    // Unlock is also called after a lock that found nothing; the record has to come through that
    // unchanged for the second lock.
    Subdoc_unlock(&record);

    layOut(doc); // now reflowed: the view finds the structure
    TabularStructure *nested = Subdoc_lock(&record);
    EXPECT_NE(nested, nullptr);
    EXPECT_NE(Subdoc_content(&record), nullptr);
    Subdoc_unlock(&record);
    EXPECT_EQ(record.page, nullptr);
  });
}

// Two threads work in step, one walking the view and one laying the document out again. In each
// round the order is: page held, mode set, go, walk during the pass, page given back, pass
// finished.
TEST_F(Reflow, DisplaySideWalksWhileTheLayoutThreadLaysOutAgain) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    longDocument(b, 40);
    layOut(doc);
    Edr *d = doc;
    // holding says the page is held, go that a pass is about to start, passDone that it has ended.
    // Each of these is signalled once a round and waited for before the next signal. done is
    // signalled once by each thread, so it can reach 2.
    Pal_Thread_Semaphore done, holding, go, passDone;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &done, 0, 2), 0);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &passDone, 0, 1), 0);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &holding, 0, 1), 0);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &go, 0, 1), 0);
    const int Rounds = 4;
    // walks belongs to the display thread and passes to the layout thread. inPass is set before go
    // is signalled and cleared after the layout returns, which waits for the held page, so it
    // still reads 1 when the walk checks it.
    int walks = 0, passes = 0, inPass = 0, overlapped = 0;
    // The display side holds the page, lets the layout thread start a pass
    // (which then waits for the page to be given back before it can change
    // the page list) and places, pans and draws meanwhile, laying blocks
    // out on demand.
    start([&] {
      for (int i = 0; i < Rounds; i++) {
        {
          // The hold must end with this inner scope, before the wait for passDone. Otherwise the
          // pass would wait for the page while this thread waited for the pass, and neither would
          // go on.
          Held h(d);
          Pal_Thread_semaphoreSignal(&holding);
          Pal_Thread_semaphoreWait(&go);
          if (h.view != nullptr) {
            // Pans of 0, 150, 300 and 450 pixels, so each round reaches further down and may need
            // blocks that the new structure has not laid out yet.
            PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, i * 150);
            if (!render(h.view).ys.empty()) walks++;
            if (inPass) overlapped++;
          }
        }
        // The page is given back; the pass finishes before the next hold.
        Pal_Thread_semaphoreWait(&passDone);
      }
      Pal_Thread_semaphoreSignal(&done);
    });
    // The layout thread: the section laid out again, a new structure made.
    start([&] {
      for (int i = 0; i < Rounds; i++) {
        // Waits until the page is held; a pass that started earlier could finish before the walk
        // began, and nothing would overlap.
        Pal_Thread_semaphoreWait(&holding);
        markChanged(d);
        d->isRoot = 0;
        Edr_Internal_Class_set(d, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
        // Set here and not through layOut, which puts both values back to 0 after the pass. In
        // this way they keep their values during the walks and are cleared once both threads have
        // ended.
        Edr_slot(ctx)->cde->flowMode = 2;
        Edr_slot(ctx)->cde->flowModeParameter = 3 * Inch;
        inPass = 1;
        Pal_Thread_semaphoreSignal(&go);
        if (FlowDoc_layout(d) == 0) passes++;
        inPass = 0;
        Pal_Thread_semaphoreSignal(&passDone);
      }
      Pal_Thread_semaphoreSignal(&done);
    });
    // One wait for each thread. The semaphores and counters are locals that both threads use by
    // reference, so this frame must not move on before both have signalled.
    Pal_Thread_semaphoreWait(&done);
    Pal_Thread_semaphoreWait(&done);
    Pal_Thread_semaphoreDestroy(&done);
    Pal_Thread_semaphoreDestroy(&holding);
    Pal_Thread_semaphoreDestroy(&go);
    Pal_Thread_semaphoreDestroy(&passDone);
    Edr_slot(ctx)->cde->flowMode = 0;
    Edr_slot(ctx)->cde->flowModeParameter = 0;
    EXPECT_EQ(walks, Rounds);
    EXPECT_EQ(passes, Rounds);
    EXPECT_EQ(overlapped, Rounds) << "every walk ran while a layout pass was in progress";
    Held h(d);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    // The last structure kept the reading position of the ones before it.
    Drawn final = render(h.view);
    ASSERT_FALSE(final.ys.empty());
    // With the reading position kept, the first partition starts at the 3640-unit margin or higher
    // up, but not below it.
    EXPECT_LE(final.ys[0], 3640);
    EXPECT_GT(final.objects, 0);
  });
}

namespace {

// The failure harness passes a single pointer to the workload, so the context and the document
// travel together.
struct FailureRun {
  Kelda_Context *ctx;
  Edr *doc;
};

// Lays the document out reflowed, then places, draws, pans and zooms the
// view; everything is given back at the end.
int ignoreBackground(Edr_Layout_StaticObject *, void *) { return 0; }

// Runs again and again with a different allocation failing, so it sets up its whole state each
// time and does not rely on the run before. Only the layout's error is returned; what follows may
// fail on its own and still has to give everything back.
int reflowWorkload(void *data) {
  FailureRun *f = (FailureRun *)data;
  markChanged(f->doc);
  f->doc->isRoot = 0;
  Edr_Internal_Class_set(f->doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
  Edr_slot(f->ctx)->cde->flowMode = 2;
  Edr_slot(f->ctx)->cde->flowModeParameter = 3 * Inch;
  int err = FlowDoc_layout(f->doc);
  // Cleared before anything else happens, on the failing path too, so a denied allocation cannot
  // leave the engine in reflow mode for the next run.
  Edr_slot(f->ctx)->cde->flowMode = 0;
  Edr_slot(f->ctx)->cde->flowModeParameter = 0;
  Edr_Layout_Page *page = nullptr;
  // Tried even after a failed layout, because a page may exist all the same. The release sits
  // inside this branch, so it is matched to a successful get.
  if (Edr_Layout_getPage(&page, f->doc, 0, 0, Edr_Layout_Lock_Read) == 0) {
    PartialLayout *v = page->root != nullptr ? page->root->reflow : nullptr;
    if (v != nullptr) {
      Drawn d;
      PartialLayout_setPlacement(v, Scale, ScreenW, ScreenH, 0x10000, 0);
      PartialLayout_renderArea(v, draw, ignoreBackground, &d, nullptr);
      PartialLayout_setPlacement(v, Scale, ScreenW, ScreenH, 0x10000, 300);
      // The same pan at zoom 2.0. The column is about half as wide, so the blocks in view have to
      // be laid out again, and those allocations are put to the test as well.
      PartialLayout_setPlacement(v, Scale, ScreenW, ScreenH, 0x20000, 300);
      PartialLayout_renderArea(v, draw, ignoreBackground, &d, nullptr);
      int32_t range, position;
      PartialLayout_getScrollPos(v, &range, &position);
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
  // The pages and then the text attributes no longer in use are dropped, after the read lock is
  // released. Anything kept from one run would otherwise blur the harness's count of leaked bytes.
  Edr_Layout_destroyPageList(f->doc);
  Layout_TextAttrs_compact(&Edr_getLayoutContext(f->doc)->cache);
  return err;
}

} // namespace

// The document has plain paragraphs and a coloured block with a child, so that the failures also
// fall on nested blocks and backgrounds.
TEST_F(Reflow, EveryAllocationFailureEndsCleanly) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    for (int i = 0; i < 4; i++) b.para(s, nullptr, Words);
    Edr_Obj outer = b.block(s, "margin-left:6pt; background-color:#ccc; height:0.5in");
    b.para(outer, nullptr, "nested");
    FailureRun f = {ctx, doc};
    ASSERT_EQ(reflowWorkload(&f), 0); // opens the fonts
    Pal_Mem_Test_Report report;
    // Some failures are recovered from, as the low-memory test below shows, so a run may also
    // succeed with an allocation denied. Any fault or leaked bytes appear in the report.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(reflowWorkload, &f, Pal_Mem_Test_AllowRecovery, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault << " leaked " << report.leakedBytes;
    // Guards against a workload that stops early: it would pass while trying hardly any
    // allocations.
    EXPECT_GT(report.runs, 100u);
  });
}

// A walk that meets low memory gives up the contents of blocks it has passed and still draws in
// full. Their parts stay in the tree, and the next walk fills them again.
TEST_F(Reflow, LowMemoryShedsLaidOutBlocksAndALaterWalkRebuildsThem) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    longDocument(b, 12);
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    // This first drawing also lays out what is in view, so the next walk makes few allocations and
    // the second of them is the probe.
    Drawn before = render(h.view);
    ASSERT_FALSE(before.ys.empty());
    // Memory runs low: the walk's reserve is had, its probe fails (the
    // second allocation: everything in view is laid out already).
    Pal_Mem_Test_failAllocation(2, 1);
    Drawn low = render(h.view);
    // Disarmed straight after the walk, so that a failure not yet used up cannot strike in the
    // checks below.
    Pal_Mem_Test_disarm();
    EXPECT_EQ(low.ys, before.ys) << "drawn in full instead of failing";
    // Every block the walk left (all but the one it stopped in, at the
    // bottom of the view) was shed and waits to be laid out again.
    Part *rootPart = TabularStructure_getRootPart(h.ts());
    int left = 0;
    for (Part *p = rootPart->first; p != nullptr; p = p->next) {
      // Blocks never laid out also have no content and would look as if they had been shed, so
      // they are left out of the count.
      if (p->kind != Part_Block || !p->processed) continue;
      int shed = 0, partitions = 0;
      for (Part *c = p->first; c != nullptr; c = c->next) {
        partitions++;
        Edr_Layout_ContainerRef *ref = TabularStructure_getPartitionContent(c);
        // No content means that the partition's objects are gone while the part itself is still
        // recorded.
        if (ref == nullptr) shed++;
        Edr_Layout_ContainerRef_release(ref);
      }
      // A block is shed as a whole or left as a whole; a mixture would mean that a walk could find
      // half a block.
      EXPECT_TRUE(shed == 0 || shed == partitions);
      if (shed == partitions) {
        // processed stays set while laidOut drops to 0. That pair tells the next walk to lay the
        // block out again rather than take it as finished.
        EXPECT_EQ(p->laidOut, 0);
        left++;
      }
    }
    EXPECT_GE(left, (int)before.ys.size() - 2);
    // Memory is back: the next walk lays the blocks out again, the same.
    Drawn again = render(h.view);
    EXPECT_EQ(again.ys, before.ys);
    EXPECT_EQ(again.heights, before.heights);
    EXPECT_EQ(again.objects, before.objects);
  });
}

namespace {

// Adds the image library to the fixture. It is started after the base set-up and finalised before
// the base tear-down, since both calls need the context that the base class provides.
class ReflowImage : public Reflow {
protected:
  void SetUp() override {
    Reflow::SetUp();
    run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0); });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    Reflow::TearDown();
  }
};

} // namespace

// A picture narrower than the column shares a partition with the words; a wider one moves to an
// atomic partition of its own. Zooming back and forth switches between the two and must reuse the
// same part.
TEST_F(ReflowImage, AWideImageTakesItsOwnAtomicPartitionReusedAfterZooming) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "A short paragraph.");
    Edr_Obj holder = b.block(s);
    Edr_Obj image = FlowDoc_picture(ctx, doc, holder, 240, 48); // 2.5 inches wide
    b.text(holder, "Words after the picture.");
    b.para(s, nullptr, "The end.");
    layOut(doc); // a view 3 inches wide
    // The view width stays with the engine while the view is shown.
    Edr_slot(ctx)->cde->flowModeParameter = 3 * Inch;
    // Clears the width on the way out, also when an ASSERT leaves the lambda early. It is declared
    // before the hold, so the page is given back first and the width stays set as long as the view
    // exists.
    struct Reset {
      Kelda_Context *ctx;
      ~Reset() { Edr_slot(ctx)->cde->flowModeParameter = 0; }
    } reset{ctx};
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    TabularStructure *ts = h.ts();
    Part *rootPart = TabularStructure_getRootPart(ts);
    ASSERT_NE(rootPart, nullptr);

    struct Step {
      int32_t zoom;
      int atomic; // the picture is wider than the column
    } steps[] = {{0x10000, 0}, {0x18000, 1}, {0x10000, 0}, {0x18000, 1}, {0x20000, 1}};
    Part *atomicPart = nullptr;
    for (const Step &st : steps) {
      PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, st.zoom, 0);
      (void)render(h.view);
      Part *block = nullptr;
      for (Part *p = rootPart->first; p != nullptr; p = p->next)
        if (p->kind == Part_Block && p->blockId == holder) block = p;
      ASSERT_NE(block, nullptr);
      ASSERT_TRUE(block->processed) << st.zoom;
      // Before the picture, the waiting atomic pair, then the rest.
      std::vector<int> k = kinds(block);
      ASSERT_EQ(k.size(), 3u) << st.zoom;
      // The pair always stands second and third, after the partition for what comes before the
      // picture, so its place does not depend on the zoom.
      Part *atomic = block->first->next;
      EXPECT_EQ(atomic->key, (void *)image) << st.zoom;
      EXPECT_EQ(TabularStructure_isAtomicPartition(atomic), st.atomic) << st.zoom;
      if (atomicPart == nullptr) atomicPart = atomic;
      EXPECT_EQ(atomic, atomicPart) << "recorded once, reused at every zoom";
      const int32_t W = TabularStructure_getScreenWidth(ts);
      const int32_t column = W - 2 * (W / 50);
      if (!st.atomic) {
        // Parts not needed at this zoom turn invalid and stay in the list instead of being
        // removed, which is what keeps the atomic part's address the same.
        EXPECT_EQ(k, (std::vector<int>{Part_Partition, Part_Invalid, Part_Invalid})) << st.zoom;
        BoundingBox box;
        ASSERT_EQ(TabularStructure_getPartitionBound(ts, block, block->first, &box), 0);
        // Two units allow for rounding between pixels and document units.
        EXPECT_LE(box.x1 - box.x0, column + 2) << "fits the column";
        EXPECT_GT(box.y1 - box.y0, Inch / 2) << "picture and words in one partition";
      } else {
        EXPECT_EQ(k, (std::vector<int>{Part_Partition, Part_Partition, Part_Partition})) << st.zoom;
        BoundingBox box;
        ASSERT_EQ(TabularStructure_getPartitionBound(ts, block, atomic, &box), 0);
        EXPECT_EQ(box.x1 - box.x0, Inch * 5 / 2) << "the picture at its size, wider than the column";
        EXPECT_GT(box.x1 - box.x0, column);
        EXPECT_EQ(box.y1 - box.y0, Inch / 2) << "only the picture";
        Edr_Layout_ContainerRef *ref = TabularStructure_getPartitionContent(atomic);
        ASSERT_NE(ref, nullptr);
        // The chain belongs to the reference, so the release waits until the last look at its
        // contents.
        Layout_Container *chain = Edr_Layout_ContainerRef_chain(ref);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(countObjects(chain), 1);
        if (chain->content != nullptr) {
          EXPECT_EQ(((Edr_Layout_StaticObject *)chain->content)->kind, LayoutObject_ImageUrl);
        }
        Edr_Layout_ContainerRef_release(ref);
        if (st.zoom == 0x18000) drawView(ctx, h.view, "reflow_wide_image");
        BoundingBox after;
        ASSERT_EQ(TabularStructure_getPartitionBound(ts, block, atomic->next, &after), 0);
        EXPECT_GT(after.y1 - after.y0, 0) << "the words follow in the next partition";
        EXPECT_LE(after.x1 - after.x0, column + 2);
      }
    }
  });
}

namespace {

// One drawing with its backgrounds. The container's address is kept as well, so that a partition
// can be matched to its block or found again in a later drawing.
struct Shown {
  std::vector<std::pair<Layout_Container *, std::pair<int32_t, int32_t>>> partitions; // y, h
  struct Bg {
    int kind; // fill kind
    BoundingBox box, image;
  };
  std::vector<Bg> backgrounds;
  // The top and bottom (downwards from the view's top) of what is drawn
  // of the partitions of containers.
  bool extent(const std::vector<Layout_Container *> &containers, int32_t *top, int32_t *bottom) {
    // Stands in for a starting value: the first match sets both edges and later ones widen them.
    // If nothing of the containers was drawn, top and bottom are left untouched and the result is
    // false.
    bool any = false;
    for (auto &p : partitions)
      for (Layout_Container *c : containers)
        if (p.first == c) {
          if (!any || p.second.first < *top) *top = p.second.first;
          if (!any || p.second.first + p.second.second > *bottom)
            *bottom = p.second.first + p.second.second;
          any = true;
        }
    return any;
  }
};

int showContent(const TabularContent *item, void *data) {
  if (item->kind == 0)
    ((Shown *)data)->partitions.push_back(
        {item->container, {item->y, item->container->box.y1 - item->container->box.y0}});
  return 0;
}

int showBackground(Edr_Layout_StaticObject *o, void *data) {
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  Shown::Bg bg = {part->fillKind, o->box, {}};
  // The image box is taken as it stands, while the background's own box still needs its dx added.
  bg.box.x0 += o->dx;
  bg.box.x1 += o->dx;
  if (part->fillKind == Layout_Fill_Image) bg.image = part->fill.imageFill->imageBox;
  ((Shown *)data)->backgrounds.push_back(bg);
  return 0;
}

Shown show(PartialLayout *v) {
  Shown s;
  EXPECT_EQ(PartialLayout_renderArea(v, showContent, showBackground, &s, &s), 0);
  return s;
}

// The partitions under block, in order, nested blocks included.
void partitionsOf(Part *block, std::vector<Part *> *out) {
  // Goes depth first, so the result is in reading order. Invalid and sub-document parts are left
  // out.
  for (Part *p = block->first; p != nullptr; p = p->next) {
    if (p->kind == Part_Block)
      partitionsOf(p, out);
    else if (p->kind == Part_Partition)
      out->push_back(p);
  }
}

// Gives back each reference at once, so the pointers serve for comparing with what was drawn and
// are not to be followed. Partitions without content, not yet laid out or shed, are skipped.
std::vector<Layout_Container *> containersOf(Part *block) {
  std::vector<Part *> parts;
  partitionsOf(block, &parts);
  std::vector<Layout_Container *> v;
  for (Part *p : parts) {
    Edr_Layout_ContainerRef *ref = TabularStructure_getPartitionContent(p);
    if (ref == nullptr) continue;
    v.push_back(Edr_Layout_ContainerRef_chain(ref));
    Edr_Layout_ContainerRef_release(ref);
  }
  return v;
}

// Looks among the root's direct children alone; a block nested deeper gives null.
Part *blockOf(Part *root, Edr_Obj object) {
  for (Part *p = root->first; p != nullptr; p = p->next)
    if (p->kind == Part_Block && p->blockId == object) return p;
  return nullptr;
}

} // namespace

// Backgrounds are drawn behind the blocks that have them as the view
// moves: from the block's own partitions when they are in view, from what
// the earlier drawing learnt when the block starts above the view, and by
// measuring when a new zoom made its extent unknown.
TEST_F(ReflowImage, BlockBackgroundsFollowTheirBlocks) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    int32_t fillNumber = 0;
    Edr_Obj fillGroup = nullptr;
    ASSERT_EQ(Edr_getFillGroup(doc, &fillNumber, &fillGroup), 0);
    // The picture goes into the document's fill group, and the tiled block below refers to it by
    // fillNumber instead of holding it as content.
    FlowDoc_picture(ctx, doc, fillGroup, 96, 48); // 1 x 0.5 inch
    Edr_Object_releaseReference(doc, fillGroup);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "Above the coloured block.");
    Edr_Obj coloured = b.block(s, "background-color:#c0c0ff");
    for (int i = 0; i < 6; i++) b.para(coloured, nullptr, ("Coloured " + std::to_string(i)).c_str());
    Edr_Obj tiled = b.block(s);
    b.number(tiled, Edr_StyleP_KeldaFillId, fillNumber);
    for (int i = 0; i < 8; i++) b.para(tiled, nullptr, ("Tiled " + std::to_string(i)).c_str());
    // Long text after the two blocks leaves enough below them to pan either block past the view's
    // top.
    for (int i = 0; i < 30; i++) b.para(s, nullptr, Words);
    layOut(doc);
    Edr_slot(ctx)->cde->flowModeParameter = 3 * Inch;
    struct Reset {
      Kelda_Context *ctx;
      ~Reset() { Edr_slot(ctx)->cde->flowModeParameter = 0; }
    } reset{ctx};
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    TabularStructure *ts = h.ts();

    // At the top both blocks are in view, from their first partition to
    // their last; the tile's image hangs from the block's top.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    Shown top = show(h.view);
    drawView(ctx, h.view, "reflow_backgrounds_top");
    Part *rootPart = TabularStructure_getRootPart(ts);
    Part *colouredPart = blockOf(rootPart, coloured), *tiledPart = blockOf(rootPart, tiled);
    ASSERT_NE(colouredPart, nullptr);
    ASSERT_NE(tiledPart, nullptr);
    int32_t W = TabularStructure_getScreenWidth(ts), H = TabularStructure_getScreenHeight(ts);
    int32_t cTop = 0, cBottom = 0, tTop = 0, tBottom = 0;
    ASSERT_TRUE(top.extent(containersOf(colouredPart), &cTop, &cBottom));
    ASSERT_TRUE(top.extent(containersOf(tiledPart), &tTop, &tBottom));
    ASSERT_LT(tBottom, H) << "both blocks fit the view";
    ASSERT_EQ(top.backgrounds.size(), 2u);
    const Shown::Bg &colour = top.backgrounds[0], &tile = top.backgrounds[1];
    EXPECT_EQ(colour.kind, Layout_Fill_Colour);
    EXPECT_EQ(colour.box.x0, W / 50);
    EXPECT_EQ(colour.box.x1, W - W / 50);
    // The sign turns because content counts downwards from the view's top and background boxes
    // count upwards.
    EXPECT_EQ(colour.box.y1, -cTop);
    EXPECT_EQ(colour.box.y0, -cBottom);
    EXPECT_EQ(tile.kind, Layout_Fill_Image);
    EXPECT_EQ(tile.box.y1, -tTop);
    EXPECT_EQ(tile.box.y0, -tBottom);
    EXPECT_EQ(tile.image.y1, -tTop);
    EXPECT_EQ(tile.image.y1 - tile.image.y0, Inch / 2);

    // Panned into the coloured block: its top lies above the view now, by
    // as much as the drawing moved.
    int32_t panPx = (int32_t)(((int64_t)cTop + (cBottom - cTop) / 2) * Scale / Inch);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, panPx);
    Shown down = show(h.view);
    drawView(ctx, h.view, "reflow_backgrounds_panned");
    ASSERT_FALSE(down.partitions.empty());
    // The shift is measured on a partition that appears in both drawings. Pixel rounding is then
    // already in it, and the background edges below can be compared exactly.
    int32_t moved = 0;
    bool common = false;
    for (auto &p : top.partitions)
      if (p.first == down.partitions[0].first) {
        moved = p.second.first - down.partitions[0].second.first;
        common = true;
      }
    ASSERT_TRUE(common);
    // A pixel, 682 units, is the most by which the real shift may differ from the one asked for.
    EXPECT_NEAR(moved, (int64_t)panPx * Inch / Scale, Inch / Scale);
    ASSERT_EQ(down.backgrounds.size(), 2u);
    EXPECT_EQ(down.backgrounds[0].box.y1, -(cTop - moved));
    EXPECT_EQ(down.backgrounds[0].box.y0, -(cBottom - moved));
    EXPECT_GT(down.backgrounds[0].box.y1, 0) << "starts above the view";
    EXPECT_EQ(down.backgrounds[1].box.y1, -(tTop - moved));

    // Into the tiled block and zoomed: the extents are unknown at the new
    // width. The tile runs from the view's top to the block's measured end;
    // its image stays at the block's top, found by walking back from the
    // reading position. The coloured block above is not drawn.
    panPx = (int32_t)(((int64_t)tTop + (tBottom - tTop) / 2) * Scale / Inch);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, panPx);
    // Zooms from where the first placement left the view. With the pan unchanged, the reading
    // position stays in the tiled block while its partitions get new heights.
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x18000, panPx);
    Shown zoomed = show(h.view);
    drawView(ctx, h.view, "reflow_backgrounds_zoomed");
    W = TabularStructure_getScreenWidth(ts);
    H = TabularStructure_getScreenHeight(ts);
    TabularPosition pos;
    TabularStructure_getPos(ts, &pos);
    std::vector<Part *> tiledParts;
    partitionsOf(tiledPart, &tiledParts);
    // Adds up how far the block's top lies above the view's: the offset into the partition being
    // read plus the heights of those before it. An offset of 5000 after two partitions of 12000
    // gives 29000.
    int64_t above = pos.offset;
    bool inside = false;
    for (Part *p : tiledParts) {
      if (p == pos.child) {
        inside = true;
        break;
      }
      BoundingBox box;
      ASSERT_EQ(TabularStructure_getPartitionBound(ts, p->parent, p, &box), 0);
      // Partitions with an empty box take no room and add nothing.
      if (box.x0 < box.x1 && box.y0 < box.y1) above += box.y1 - box.y0;
    }
    ASSERT_TRUE(inside) << "the reading position is in the tiled block";
    int32_t zTop = 0, zBottom = 0;
    ASSERT_TRUE(zoomed.extent(containersOf(tiledPart), &zTop, &zBottom));
    ASSERT_EQ(zoomed.backgrounds.size(), 1u);
    const Shown::Bg &z = zoomed.backgrounds[0];
    EXPECT_EQ(z.kind, Layout_Fill_Image);
    EXPECT_EQ(z.box.x0, W / 50) << "over the column at the new width";
    EXPECT_EQ(z.box.x1, W - W / 50);
    // The extent above the view is not known after the zoom, so the box starts at the view's top.
    // In the panned drawing the same edge lay above 0.
    EXPECT_EQ(z.box.y1, 0);
    EXPECT_EQ(z.box.y0, -(zBottom < H ? zBottom : H));
    // The image is still placed from the block's real top, so the tiles do not jump to the view's
    // edge when the box is cut there.
    EXPECT_EQ(z.image.y1, above);
    EXPECT_EQ(z.image.y1 - z.image.y0, Inch / 2);
  });
}

// A view in a reflowed paragraph: the paragraph's partition ends before it,
// the nested document follows as a sub-document part, and the words after
// it start the next partition. Drawing passes into the nested document's
// own reflow view.
TEST_F(Reflow, AViewInALineBecomesASubDocumentBetweenPartitions) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr *nested = nullptr;
    Edr_Obj nestedRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &nested, &nestedRoot), 0);
    {
      FlowDoc n(nested, nestedRoot);
      Edr_Obj ns = n.section("font-family:Arial; font-size:12pt");
      n.para(ns, nullptr, "Inside the nested document.");
      // The nested document is reflowed before the outer one is built, so it has a view of its own
      // that the walk can enter.
      layOut(nested);
    }
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "Words before the view");
    // Scale 1.0 in 16.16 on both axes and no shift, so the view shows its document unchanged.
    const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
    Edr_Obj view = nullptr;
    ASSERT_EQ(Edr_Primitive_view(doc, p, 2, &view, nested, identity, 0, 0), 0);
    b.text(p, "and words after it.");
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    struct Seen {
      std::vector<int> kinds;
      int nestedObjects = 0;
    } seen;
    auto cb = [](const TabularContent *item, void *data) {
      Seen *s = (Seen *)data;
      s->kinds.push_back(item->kind);
      return 0;
    };
    ASSERT_EQ(PartialLayout_renderArea(h.view, cb, nullptr, &seen, nullptr), 0);
    Part *block = blockOf(TabularStructure_getRootPart(h.ts()), p);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->processed);
    EXPECT_EQ(kinds(block), (std::vector<int>{Part_Partition, Part_Subdoc, Part_Partition}));
    EXPECT_EQ(block->first->next->key, (void *)view);
    // Before the view, the nested partition announced and drawn, after it.
    drawView(ctx, h.view, "reflow_view");
    // In order: the words before, the nested document entered, its one partition, the nested
    // document left, the words after.
    std::vector<int> want = {0, 1, 0, 2, 0};
    EXPECT_EQ(seen.kinds, want);
    for (Part *q = block->first; q != nullptr; q = q->next) {
      if (q->kind != Part_Partition) continue;
      BoundingBox box;
      ASSERT_EQ(TabularStructure_getPartitionBound(h.ts(), block, q, &box), 0);
      EXPECT_GT(box.y1 - box.y0, 0) << "words on each side";
    }
    // Each handle is released through the document it belongs to, and nestedRoot before its
    // document is destroyed.
    Edr_Obj_releaseHandle(doc, view);
    Edr_Obj_releaseHandle(nested, nestedRoot);
    Edr_destroy(nested);
  });
}

// Outside list markers in the reflow view: the text makes room for the
// marker instead of letting it hang left of the column, off the screen.
TEST_F(Reflow, OutsideMarkersStayInsideTheColumn) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    Edr_Obj list = b.block(s);
    // The list starts the list-item counter anew, and the item below then gets its marker from its
    // display and list style.
    b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
    Edr_Obj item = b.para(list, "display:list-item; list-style-type:disc", "item text");
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    struct Xs {
      std::vector<std::pair<Edr_Obj, int32_t>> texts; // source, left edge
    } xs;
    // Without captures the lambda converts to a plain callback, so its results travel through the
    // data pointer.
    auto cb = [](const TabularContent *c, void *data) {
      if (c->kind != 0) return 0;
      for (auto *o = (Edr_Layout_StaticObject *)c->container->content; o != nullptr; o = o->next)
        if (o->kind == LayoutObject_Text)
          ((Xs *)data)->texts.push_back({o->source, o->box.x0 + o->dx});
      return 0;
    };
    ASSERT_EQ(PartialLayout_renderArea(h.view, cb, nullptr, &xs, nullptr), 0);
    int32_t W = TabularStructure_getScreenWidth(h.ts());
    // Larger than any real edge, so the checks below can tell that the marker or the text was
    // never drawn.
    const int32_t none = 0x7FFFFFFF;
    int32_t marker = none, text = none;
    for (auto &t : xs.texts) {
      if (t.first == item) marker = t.second; // the marker's source is the item
      else if (t.first != nullptr && Edr_getParentObject(t.first) == item) text = t.second;
    }
    ASSERT_NE(marker, none);
    ASSERT_NE(text, none);
    EXPECT_GE(marker, W / 50) << "not left of the column";
    // 0x3000 is 12288 units, 3/16 of 65536. Two units are allowed for rounding.
    EXPECT_GE(text, marker + 0x3000 - 2) << "the text after the marker's 3/16 inch";
  });
}

// A frameset in the reflow view: each frame's view follows as a nested
// document, one after the other.
TEST_F(Reflow, FramesOfAFramesetBecomeSubDocuments) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr *nested = nullptr;
    Edr_Obj nestedRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &nested, &nestedRoot), 0);
    {
      FlowDoc n(nested, nestedRoot);
      n.para(n.section("font-family:Arial; font-size:12pt"), nullptr, "A frame's page.");
      layOut(nested);
    }
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "Above the frames.");
    Edr_Obj fs = b.block(s);
    b.keyword(fs, Edr_StyleP_Display, Edr_StyleV_KeldaFramesVertical);
    const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
    Edr_Obj views[2] = {};
    // Both frames show the same nested document, so they can be told apart by their view objects
    // and not by their content.
    for (Edr_Obj &v : views)
      ASSERT_EQ(Edr_Primitive_view(doc, b.block(fs), 2, &v, nested, identity, 0, 0), 0);
    layOut(doc);
    Held h(doc);
    ASSERT_NE(h.view, nullptr);
    PartialLayout_setPlacement(h.view, Scale, ScreenW, ScreenH, 0x10000, 0);
    std::vector<int> seen;
    auto cb = [](const TabularContent *item, void *data) {
      ((std::vector<int> *)data)->push_back(item->kind);
      return 0;
    };
    ASSERT_EQ(PartialLayout_renderArea(h.view, cb, nullptr, &seen, nullptr), 0);
    std::vector<void *> keys;
    // A std::function because the visit calls itself. It goes down where a block stands in the
    // list, so the keys come out in document order.
    std::function<void(Part *)> visit = [&](Part *p) {
      for (Part *q = p->first; q != nullptr; q = q->next) {
        if (q->kind == Part_Subdoc) keys.push_back(q->key);
        if (q->kind == Part_Block) visit(q);
      }
    };
    visit(TabularStructure_getRootPart(h.ts()));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (void *)views[0]);
    EXPECT_EQ(keys[1], (void *)views[1]);
    int before = 0, after = 0;
    for (int k : seen) {
      // Kind 1 opens a nested document and kind 2 closes it; equal counts of two show that both
      // frames were entered and left.
      before += k == 1;
      after += k == 2;
    }
    EXPECT_EQ(before, 2) << "both frames drawn";
    EXPECT_EQ(after, 2);
    for (Edr_Obj v : views) Edr_Obj_releaseHandle(doc, v);
    Edr_Obj_releaseHandle(nested, nestedRoot);
    Edr_destroy(nested);
  });
}
