// Images in flow layout: scaling by style, opacity, cropping, moving to the
// next line, and their widths in table columns.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/images/image.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_fill.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_state.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

class ImageLayout : public FlowImageTest {};

struct Placed {
  int32_t page, x0, y0, x1, y1, alpha;
};

// The image objects of every page, in page order, in 16.16 inches.
std::vector<Placed> images(Edr *doc) {
  std::vector<Placed> out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t i, Edr_Layout_StaticObject *o) {
    if (o->kind != LayoutObject_ImageUrl) return;
    auto *p = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
    out.push_back({i, o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy,
                   p->tint.a});
  });
  return out;
}

const int32_t In = 65536;

TEST_F(ImageLayout, ScaledByStyleAndPlacedOnTheLine) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:9in; font-family:Liberation Sans; font-size:12pt");
    // 200 x 100 pixels with Width 50 points: 50 x 25 points.
    Edr_Obj p = b.block(s);
    FlowDoc_picture(ctx, doc, b.span(p, "width:50pt"), 200, 100);
    // Without a size: its natural 2.08 x 1.04 inches.
    FlowDoc_picture(ctx, doc, b.block(s), 200, 100);
    // Width and Height both given: both apply.
    FlowDoc_picture(ctx, doc, b.span(b.block(s), "width:1in; height:2in"), 200, 100);
    // Half opacity.
    Edr_Obj half = b.span(b.block(s));
    b.number(half, Edr_StyleP_KeldaOpacity, 0x8000);
    FlowDoc_picture(ctx, doc, half, 10, 10);
    // Text, then an image wider than the rest of the line: next line.
    Edr_Obj mixed = b.block(s);
    b.text(mixed, "Some words ");
    FlowDoc_picture(ctx, doc, mixed, 240, 48);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> r = images(doc);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0].x1 - r[0].x0, FlowPt(50), 2);
    EXPECT_NEAR(r[0].y1 - r[0].y0, FlowPt(25), 2);
    EXPECT_NEAR(r[1].x1 - r[1].x0, 200 * In / 96, 2);
    EXPECT_NEAR(r[1].y1 - r[1].y0, 100 * In / 96, 2);
    EXPECT_NEAR(r[2].x1 - r[2].x0, In, 2);
    EXPECT_NEAR(r[2].y1 - r[2].y0, 2 * In, 2);
    EXPECT_EQ(r[3].alpha, 127);
    EXPECT_EQ(r[0].alpha, 255);
    // Every image starts at the left edge and below the one before.
    for (size_t i = 0; i < r.size(); i++) {
      EXPECT_EQ(r[i].x0, 0) << i;
      if (i > 0) {
        EXPECT_LE(r[i].y1, r[i - 1].y0) << i;
      }
    }
    // The text's line lies above the image that did not fit beside it.
    std::string text = FlowDump_text(doc);
    EXPECT_NE(text.find("Some words"), std::string::npos);
  });
}

TEST(ImageCrop, ScaleAndOffsetOfTheVisiblePart) {
  struct Case {
    int32_t size, low, high;
    int shown;
    int32_t scale, offset;
  } cases[] = {
      {100, 0x4000, 0x4000, 1, 200, -50}, // a quarter off each side
      {100, 0, 0, 1, 100, 0},
      {100, 0x8000, 0, 1, 200, -100},
      {100, -0x4000, 0, 1, 80, 20},        // a quarter of room added before
      {100, 0x8000, 0x8000, 0, 0, 0},      // exactly nothing left
      {100, 0xC000, 0x8000, 0, 0, 0},      // more than nothing left: dropped
      {0x7FFFFFFF, 0x7FFF, 0x8000, 0, 0, 0}, // the scale would overflow
  };
  for (const Case &c : cases) {
    int32_t scale = 0, offset = 0;
    EXPECT_EQ(Layout_Image_cropScale(c.size, c.low, c.high, &scale, &offset), c.shown) << c.low;
    if (c.shown) {
      EXPECT_EQ(scale, c.scale) << c.low;
      EXPECT_EQ(offset, c.offset) << c.low;
    }
  }
}

// A fill's image becomes the background of a box, centred at 50 %, its
// record carrying the repeat keyword, the fill's opacity and the image's
// size and resolution; inside hidden content the box is hidden; a fill the
// document does not have gives nothing.
TEST_F(ImageLayout, AFillImageCentredInItsBox) {
  withFlowDoc([&](Edr *&doc, Edr_Obj) {
    const int32_t In = 0x10000;
    int32_t number = 0;
    Edr_Obj group = nullptr;
    ASSERT_EQ(Edr_getFillGroup(doc, &number, &group), 0);
    FlowDoc_picture(ctx, doc, group, 96, 48); // 1 by 0.5 inch
    Edr_Object_releaseReference(doc, group);
    Layout_State *state = Layout_State_createFirstState(doc);
    ASSERT_NE(state, nullptr);
    Layout_Fill_Params p = {};
    p.fillId = number;
    p.box = BoundingBox{In, In, 5 * In, 3 * In};
    p.xValue = p.yValue = 0x320000;
    p.repeat = Edr_StyleV_RepeatX;
    p.alpha = 127;
    struct Case {
      uint32_t stateFlags;
      bool hidden;
    } cases[] = {{0, false}, {Layout_Flag_Hidden, true}};
    for (const Case &c : cases) {
      state->flags = c.stateFlags;
      Edr_Layout_StaticObject *o = nullptr;
      ASSERT_EQ(Layout_Fill_makeBackground(state, &p, nullptr, &o), 0);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ((o->flags1 & Layout_Flag1_Hidden) != 0, c.hidden);
      Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      ASSERT_EQ(b->fillKind, Layout_Fill_Image);
      const Layout_ImageFill *f = b->fill.imageFill;
      EXPECT_NE(f->image, nullptr);
      EXPECT_EQ(f->ownsImage, 0);
      EXPECT_EQ(f->imageBox.x0, 2 * In + In / 2);
      EXPECT_EQ(f->imageBox.x1, 3 * In + In / 2);
      EXPECT_EQ(f->imageBox.y0, 2 * In - In / 4);
      EXPECT_EQ(f->imageBox.y1, 2 * In + In / 4);
      EXPECT_EQ(f->repeat, Edr_StyleV_RepeatX);
      EXPECT_EQ(f->tint.a, 127);
      EXPECT_EQ(f->width, 96);
      EXPECT_EQ(f->height, 48);
      EXPECT_EQ(f->resolution, 96);
      EXPECT_NE(o->source, nullptr); // the picture's own object without a source
      Edr_Layout_StaticObject_destroy(o);
    }
    p.fillId = number + 5;
    Edr_Layout_StaticObject *o = nullptr;
    ASSERT_EQ(Layout_Fill_makeBackground(state, &p, nullptr, &o), 0);
    EXPECT_EQ(o, nullptr);
    Layout_State_destroy(state);
  });
}

TEST_F(ImageLayout, CropsLeavingNothingDropTheImage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:9in");
    Edr_Obj g = b.span(b.block(s), "width:1in; height:1in");
    b.number(g, Edr_StyleP_ClipLeft, 0x8000);
    b.number(g, Edr_StyleP_ClipRight, 0x9000);
    FlowDoc_picture(ctx, doc, g, 20, 20);
    g = b.span(b.block(s), "width:1in; height:1in");
    b.number(g, Edr_StyleP_ClipTop, 0x10000);
    FlowDoc_picture(ctx, doc, g, 20, 20);
    FlowDoc_picture(ctx, doc, b.block(s), 20, 20);
    // A quarter off each side of a 1-inch box: the image is 2 inches wide,
    // half an inch left of the line start, clipped to the box.
    g = b.span(b.block(s), "width:1in; height:1in");
    b.number(g, Edr_StyleP_ClipLeft, 0x4000);
    b.number(g, Edr_StyleP_ClipRight, 0x4000);
    FlowDoc_picture(ctx, doc, g, 20, 20);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> r = images(doc);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[1].x0, -In / 2, 2);
    EXPECT_NEAR(r[1].x1 - r[1].x0, 2 * In, 2);
    EXPECT_NEAR(r[1].y1 - r[1].y0, In, 2);
  });
}

TEST_F(ImageLayout, AnImageWidensItsTableColumn) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:1in; height:9in; font-size:12pt");
    Edr_Obj table = b.displayBlock(s, Edr_StyleV_Table);
    Edr_Obj row = b.displayBlock(table, Edr_StyleV_TableRow);
    Edr_Obj cell = b.displayBlock(row, Edr_StyleV_TableCell);
    FlowDoc_picture(ctx, doc, cell, 192, 10);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> r = images(doc);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].x1 - r[0].x0, 2 * In, 2); // wider than the page, kept whole
  });
}

// A w by h rectangle path (16.16 inches) at the end of parent.
void rectangle(Edr *doc, Edr_Obj parent, int32_t w, int32_t h) {
  ASSERT_EQ(Edr_Primitive_path(doc, parent, 2, nullptr, FlowPath_box(0, 0, w, h)), 0);
}

TEST_F(ImageLayout, PathsBecomeFillAndStrokeObjects) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:9in; font-size:12pt");
    struct Case {
      int32_t style;
      int32_t width;
      std::vector<int> kinds; // path style kinds in drawing order
    } cases[] = {
        {Edr_StyleV_FilledAndStroked, In, {Renderer_PathStyle_Fill, Renderer_PathStyle_Stroke}},
        {Edr_StyleV_Stroked, In, {Renderer_PathStyle_Stroke}},
        {Edr_StyleV_Filled, In, {Renderer_PathStyle_Fill}},
        {Edr_StyleV_FilledAndStroked, 4 * In, {}}, // wider than any line: never placed
    };
    std::vector<Edr_Obj> groups;
    for (const Case &c : cases) {
      Edr_Obj g = b.span(b.block(s), "color:#ff0000");
      b.keyword(g, Edr_StyleP_KeldaPathStyle, c.style);
      rectangle(doc, g, c.width, In / 2);
      groups.push_back(Edr_getFirstObjectInGroup(g));
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    for (size_t i = 0; i < groups.size(); i++) {
      std::vector<int> kinds;
      std::vector<std::pair<int32_t, int32_t>> offsets;
      for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
        if (c->kind != Layout_Container_Objects) continue;
        for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
          if (o->kind != LayoutObject_Path || o->source != groups[i]) continue;
          auto *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
          kinds.push_back(((Renderer_PathStyle *)p->attrs)->kind);
          offsets.push_back({o->dx, o->dy});
          if (((Renderer_PathStyle *)p->attrs)->kind == Renderer_PathStyle_Fill) {
            EXPECT_EQ(p->fill.colour.r, 255) << i;
          }
          EXPECT_NEAR(o->box.x1 - o->box.x0, cases[i].width, 700) << i;
        }
      }
      EXPECT_EQ(kinds, cases[i].kinds) << i;
      if (offsets.size() == 2) {
        EXPECT_EQ(offsets[0], offsets[1]) << i;
      }
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  });
}

TEST_F(ImageLayout, PositionedContentStandsAtItsOrigins) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:10in; height:7.5in; font-family:Liberation Sans; font-size:20pt");
    Edr_Obj slide = b.block(s);
    FlowDoc_origin(doc, slide, 2 * In, In);
    b.text(b.span(slide, "text-align:center"), "Centred");
    FlowDoc_origin(doc, slide, 5 * In, 3 * In);
    b.text(b.span(slide, "text-align:right"), "Right");
    FlowDoc_origin(doc, slide, 6 * In, 4 * In);
    FlowDoc_picture(ctx, doc, b.span(slide), 96, 48);
    FlowDoc_origin(doc, slide, 7 * In, 5 * In);
    Edr_Obj shape = b.span(slide);
    b.keyword(shape, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
    rectangle(doc, shape, In, In);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    int found = 0;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        int32_t x0 = o->box.x0 + o->dx, x1 = o->box.x1 + o->dx;
        if (o->kind == LayoutObject_Text) {
          auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
          std::string text(t->text, t->text + t->length);
          if (text == "Centred") {
            EXPECT_NEAR((x0 + x1) / 2, 2 * In, 2);
            EXPECT_EQ(o->dy, -In); // the baseline on the origin
            found++;
          } else if (text == "Right") {
            EXPECT_NEAR(x1, 5 * In, 2);
            EXPECT_EQ(o->dy, -3 * In);
            found++;
          }
        } else if (o->kind == LayoutObject_ImageUrl) {
          EXPECT_EQ(x0, 6 * In);
          EXPECT_EQ(o->box.y0 + o->dy, -4 * In); // stands on its origin
          found++;
        } else if (o->kind == LayoutObject_Path) {
          EXPECT_NEAR(x0, 7 * In, 2);
          EXPECT_NEAR(o->box.y0 + o->dy, -5 * In, 2);
          found++;
        }
      }
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    EXPECT_EQ(found, 4);
  });
}

// A shape span in parent holding a w x h inch picture, anchored by an
// attribute rule: wrapping, wrapping type, anchors, Left, Top, Width, Height.
Edr_Obj shape(Kelda_Context *ctx, Edr *doc, Edr_Obj parent, int32_t wrap, int32_t type,
              int32_t anchor, int32_t left, int32_t top, int32_t w, int32_t h) {
  Edr_Obj g = nullptr;
  EXPECT_EQ(Edr_Primitive_group(doc, parent, 2, 0, &g), 0);
  Edr_StyleRule *rule = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
  auto keyword = [&](int32_t property, int32_t value) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, property, (uint16_t)value);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
  };
  auto length = [&](int32_t property, int32_t value) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyLength(&p, property, value);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
  };
  keyword(Edr_StyleP_Display, Edr_StyleV_Inline);
  keyword(Edr_StyleP_KeldaTextWrapping, wrap);
  if (type != 0) keyword(Edr_StyleP_KeldaTextWrappingType, type);
  keyword(Edr_StyleP_KeldaImageAnchorHorizontal, anchor);
  keyword(Edr_StyleP_KeldaImageAnchorVertical, anchor);
  length(Edr_StyleP_Left, left);
  length(Edr_StyleP_Top, top);
  length(Edr_StyleP_Width, w);
  length(Edr_StyleP_Height, h);
  EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, g, rule), 0);
  FlowDoc_picture(ctx, doc, g, w * 96 / In, h * 96 / In);
  return g;
}

const char *kFlowing =
    "Words that flow beside the shape and then below it, as many as it takes to fill "
    "a few lines of the paragraph so that some lines stand beside the shape and some "
    "under it, the way a reader expects text to wrap around a picture.";

TEST_F(ImageLayout, TextWrapsAroundAnchoredShapes) {
  struct Case {
    int32_t wrap, type, anchor, left, top;
    int32_t imageX, imageTop; // where the picture goes (16.16 inches, page coordinates)
    bool textBeside;          // the first line starts right of the picture
  } cases[] = {
      // Square, largest side: near the left edge, text only on its right.
      {Edr_StyleV_Square, Edr_StyleV_LargestSide, Edr_StyleV_Paragraph, In / 4, 0, In / 4, 0, true},
      // Behind: drawn under the text, which does not move.
      {Edr_StyleV_Behind, 0, Edr_StyleV_Paragraph, In / 4, 0, In / 4, 0, false},
      // Page-anchored with a negative Top: at the page top...
      {Edr_StyleV_Square, Edr_StyleV_LargestSide, Edr_StyleV_Page, 0, -In, 0, 0, true},
      // ...unless it is in front of the text.
      {Edr_StyleV_Front, 0, Edr_StyleV_Page, 0, -In, 0, In, false},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.wrap);
      FlowDoc b(doc, root);
      b.type(301);
      Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
      Edr_Obj p = b.block(s);
      shape(ctx, doc, p, c.wrap, c.type, c.anchor, c.left, c.top, 2 * In, In);
      for (int i = 0; i < 4; i++) b.text(p, kFlowing);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      if (getenv("KELDA_FLOW_PNG") != nullptr) {
        std::string png = std::string(getenv("KELDA_FLOW_PNG")) + "wrap" + std::to_string(c.wrap) +
                          "_" + std::to_string(c.anchor) + ".png";
        EXPECT_EQ(FlowDraw_page(ctx, doc, 0, png.c_str()), 0);
      }
      std::vector<Placed> r = images(doc);
      ASSERT_EQ(r.size(), 1u);
      EXPECT_NEAR(r[0].x0, c.imageX, 2);
      EXPECT_NEAR(r[0].y1, c.imageTop, 2);
      // The text runs: the first line's offset, and a line below the picture
      // back at the left edge.
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      int32_t firstX = -1, lowLeft = -1;
      for (Layout_Container *ct = page->root; ct != nullptr; ct = ct->next) {
        if (ct->kind != Layout_Container_Objects) continue;
        for (auto *o = (Edr_Layout_StaticObject *)ct->content; o != nullptr; o = o->next) {
          if (o->kind != LayoutObject_Text) continue;
          if (firstX < 0) firstX = o->box.x0 + o->dx;
          if (o->dy < -In - In / 4 && lowLeft < 0) lowLeft = o->box.x0 + o->dx;
        }
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      if (c.textBeside)
        EXPECT_GE(firstX, c.imageX + 2 * In);
      else
        EXPECT_EQ(firstX, 0);
      EXPECT_EQ(lowLeft, 0);
    });
  }
}

// A two-stop gradient: red to blue, or with the second stop's colour taken
// from palette entry index.
Edr_Style_Gradient *twoStops(int index) {
  Edr_Style_Gradient *g = nullptr;
  EXPECT_EQ(Edr_Style_Gradient_create(&g, 2), 0);
  Edr_Style_GradientStop a = {}, z = {};
  a.position = 0;
  Edr_Style_Color_setRgba(&a.color, 0xFF0000FF);
  z.position = 0x10000;
  Edr_Style_Color_setRgba(&z.color, 0x0000FFFF);
  if (index >= 0) {
    z.kind = 1;
    z.index.index = (uint16_t)index;
    z.index.alpha = 128;
  }
  EXPECT_EQ(Edr_Style_GradientStops_fill(g, 0, &a), 0);
  EXPECT_EQ(Edr_Style_GradientStops_fill(g, 1, &z), 0);
  return g;
}

TEST_F(ImageLayout, GradientFills) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Style_Palette *palette = nullptr;
    ASSERT_EQ(Edr_Style_Palette_create(&palette, 2), 0);
    Edr_Style_Color green;
    Edr_Style_Color_setRgba(&green, 0x00FF00FF);
    Edr_Style_Palette_fill(palette, 1, &green);
    struct Case {
      int index;            // -1: plain colours
      bool withPalette;
      int result, kind;
    } cases[] = {
        {-1, false, 0, Layout_Fill_Gradient},
        {1, true, 0, Layout_Fill_Gradient},
        {1, false, 0, Layout_Fill_Colour}, // no palette: transparent, success
        {2, true, 8, Layout_Fill_Gradient}, // the index equals the count
    };
    BoundingBox box = {0, 0, In, In};
    for (const Case &c : cases) {
      Edr_Style_Gradient *g = twoStops(c.index);
      Layout_FillOut out = {};
      EXPECT_EQ(Layout_addGradientFill(&out, g, &box, c.withPalette ? palette : nullptr), c.result)
          << c.index;
      EXPECT_EQ(out.kind, c.kind) << c.index;
      if (c.result == 0 && c.kind == Layout_Fill_Gradient) {
        EXPECT_NE(out.gradient, nullptr);
      }
      if (c.kind == Layout_Fill_Colour) {
        EXPECT_EQ(out.colour.a, 0);
      }
      Gradient_Fill_destroy(out.gradient);
      Edr_Style_Gradient_destroy(g);
    }
    Edr_Style_Palette_destroy(palette);
    // The header reaches the fill layer's style: units and spread method in
    // its producer words when known, the shape and its geometry, the fifth
    // geometry word of linear and radial shapes after the four.
    struct Header {
      int32_t units, spread, shape;
      int32_t producer0, producer1, kind, fifth;
    } headers[] = {
        {1, 2, Edr_Style_Gradient_Linear, 1, 2, Gradient_Style_Linear, 5},
        {0, 1, Edr_Style_Gradient_Radial, 0, 1, Gradient_Style_Radial, 5},
        {1, 0, Edr_Style_Gradient_Square, 1, 0, Gradient_Style_Rectangular, 0},
        {2, 3, 7, 0, 0, Gradient_Style_Linear, 0}, // unknown values: the defaults
        {-1, -1, Edr_Style_Gradient_Linear, 0, 0, Gradient_Style_Linear, 5},
    };
    for (const Header &h : headers) {
      Edr_Style_Gradient *g = twoStops(-1);
      g->units = h.units;
      g->spreadMethod = h.spread;
      g->shape = h.shape;
      for (int i = 0; i < 5; i++) g->geometry[i] = i + 1;
      Gradient_Style *style = nullptr;
      ASSERT_EQ(Layout_Fill_gradientStyle(g, nullptr, &style), 0);
      ASSERT_NE(style, nullptr);
      EXPECT_EQ(style->producer[0], h.producer0) << h.shape;
      EXPECT_EQ(style->producer[1], h.producer1) << h.shape;
      EXPECT_EQ(style->kind, h.kind) << h.shape;
      EXPECT_EQ(style->geometry[0], h.shape == 7 ? 0 : 1) << h.shape;
      EXPECT_EQ(style->geometry[3], h.shape == 7 ? 0 : 4) << h.shape;
      EXPECT_EQ(style->scaled, h.fifth) << h.shape;
      ASSERT_EQ(style->count, 2);
      EXPECT_EQ(style->stops[0].colour, 0xFF0000FFu);
      EXPECT_EQ(style->stops[1].position, 0x10000);
      Gradient_Style_destroy(style);
      Edr_Style_Gradient_destroy(g);
    }
    // The fifth word picks a diagonal linear gradient's variant: the fill is
    // the one the fill layer makes for that variant.
    for (int32_t fifth : {0, 1}) {
      Edr_Style_Gradient *g = twoStops(-1);
      const int32_t geometry[5] = {0, 0, 0x10000, 0x8000, fifth};
      for (int i = 0; i < 5; i++) g->geometry[i] = geometry[i];
      BoundingBox wide = {0, 0, 4 * In, In};
      Layout_FillOut out = {};
      ASSERT_EQ(Layout_addGradientFill(&out, g, &wide, nullptr), 0);
      Gradient_Style *ref = nullptr;
      ASSERT_EQ(Gradient_Style_create(&ref, 2), 0);
      for (int i = 0; i < 4; i++) ref->geometry[i] = geometry[i];
      ref->scaled = fifth;
      Gradient_Stop a = {0, 0xFF0000FF}, z = {0x10000, 0x0000FFFF};
      Gradient_StyleStops_fill(ref, 0, &a);
      Gradient_StyleStops_fill(ref, 1, &z);
      Gradient_Fill *expected = nullptr;
      ASSERT_EQ(Gradient_Fill_create(&expected, ref, &wide), 0);
      ASSERT_NE(out.gradient, nullptr);
      EXPECT_EQ(memcmp(&out.gradient->transform, &expected->transform, sizeof(Wasp_Transform)), 0)
          << fifth;
      Gradient_Fill_destroy(expected);
      Gradient_Style_destroy(ref);
      Gradient_Fill_destroy(out.gradient);
      Edr_Style_Gradient_destroy(g);
    }
    // A gradient-filled path: its fill object carries the gradient.
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:3in");
    Edr_Obj g = b.span(b.block(s));
    b.keyword(g, Edr_StyleP_KeldaPathStyle, Edr_StyleV_GradientFilled);
    Edr_Style_Gradient *gradient = twoStops(-1);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaGradient, Edr_StyleV__Gradient);
    p.value.p = gradient;
    b.add(g, &p);
    Edr_Style_Gradient_destroy(gradient);
    rectangle(doc, g, In, In);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    int gradients = 0;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
        if (o->kind == LayoutObject_Path &&
            ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fillKind == Layout_Fill_Gradient)
          gradients++;
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    EXPECT_EQ(gradients, 1);
  });
}

} // namespace

// Picture fills drawn by a table and its cells (over their boxes inside the
// borders), a picture as a list item's marker, and a fill whose picture was
// put off: laying out asks for it.
TEST_F(ImageLayout, PictureFillsOfTablesCellsAndListMarkers) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    int32_t fill = 0, later = 0;
    Edr_Obj group = nullptr;
    ASSERT_EQ(Edr_getFillGroup(doc, &fill, &group), 0);
    FlowDoc_picture(ctx, doc, group, 96, 48); // 1 by 0.5 inch
    Edr_Object_releaseReference(doc, group);
    ASSERT_EQ(Edr_getFillGroup(doc, &later, &group), 0);
    ASSERT_NE(later, fill);
    Url *url = Url_createFromUtf8("file:///nowhere/later.png");
    Edr_Obj deferred = nullptr;
    ASSERT_EQ(Edr_Primitive_imageUrl(doc, group, 2, &deferred, url, 96, 0, 0, 0, 0,
                                     Edr_Image_Deferred),
              0);
    Url_destroy(url);
    Edr_Object_releaseReference(doc, group);

    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj table = b.displayBlock(s, Edr_StyleV_Table, "border:2pt solid black");
    b.number(table, Edr_StyleP_KeldaFillId, fill);
    Edr_Obj row = b.displayBlock(table, Edr_StyleV_TableRow);
    Edr_Obj cells[2];
    for (int i = 0; i < 2; i++) {
      cells[i] = b.block(row, "width:2in; height:1in; border:1pt solid black");
      b.keyword(cells[i], Edr_StyleP_Display, Edr_StyleV_TableCell);
      b.number(cells[i], Edr_StyleP_KeldaFillId, i == 0 ? fill : later);
      b.text(cells[i], "cell");
    }
    Edr_Obj list = b.block(s, "margin-left:1in");
    b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
    Edr_Obj item = b.block(list, "display:list-item");
    b.number(item, Edr_StyleP_KeldaListImageId, fill);
    {
      const char16_t name[] = u"bullet.png";
      uint16_t *copy = (uint16_t *)Pal_Mem_malloc(sizeof(name));
      for (size_t i = 0; i < sizeof(name) / 2; i++) copy[i] = (uint16_t)name[i];
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyString(&p, Edr_StyleP_ListStyleImage, copy, 10);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
    }
    b.text(item, "item");
    ASSERT_EQ(FlowDoc_layout(doc), 0);

    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    std::vector<Edr_Layout_StaticObject *> order;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
        order.push_back(o);
    }
    auto placed = [](const Edr_Layout_StaticObject *o) {
      return BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx,
                         o->box.y1 + o->dy};
    };
    // Each fill comes right after its own box and lies inside its borders.
    struct Want {
      Edr_Obj object;
      int32_t border;
    } wants[] = {{table, FlowPt(2)}, {cells[0], FlowPt(1)}};
    for (const Want &w : wants) {
      size_t at = order.size();
      for (size_t i = 0; i < order.size(); i++)
        if (order[i]->source == w.object && order[i]->kind == LayoutObject_Box) {
          at = i;
          break;
        }
      ASSERT_LT(at + 1, order.size());
      Edr_Layout_StaticObject *fillBox = order[at + 1];
      ASSERT_EQ(fillBox->kind, LayoutObject_Box);
      auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(fillBox);
      ASSERT_EQ(part->fillKind, Layout_Fill_Image);
      BoundingBox outer = placed(order[at]), inner = placed(fillBox);
      EXPECT_NEAR(inner.x0, outer.x0 + w.border, 2);
      EXPECT_NEAR(inner.x1, outer.x1 - w.border, 2);
      EXPECT_NEAR(inner.y1, outer.y1 - w.border, 2);
      EXPECT_NEAR(inner.y0, outer.y0 + w.border, 2);
      const BoundingBox &ib = part->fill.imageFill->imageBox;
      EXPECT_EQ(ib.x1 - ib.x0, In);
      EXPECT_EQ(ib.y1 - ib.y0, In / 2);
    }
    // The second cell's picture is not there yet: no fill, and it was asked for.
    int secondFills = 0;
    for (Edr_Layout_StaticObject *o : order)
      if (o->source == cells[1] && o->kind == LayoutObject_Box &&
          ((Layout_BoxPart *)Edr_Layout_StaticObject_part(o))->fillKind == Layout_Fill_Image)
        secondFills++;
    EXPECT_EQ(secondFills, 0);
    EXPECT_EQ(Edr_getImageUrlData(deferred)->imageFlags & Edr_Image_Deferred, 0u);
    // The picture marker: 1 by 0.5 inch, its right edge where the text starts.
    const Edr_Layout_StaticObject *marker = nullptr, *text = nullptr;
    for (Edr_Layout_StaticObject *o : order) {
      if (o->kind == LayoutObject_ImageUrl && o->source == item) marker = o;
      if (o->kind == LayoutObject_Text && o->source != nullptr &&
          Edr_getParentObject(o->source) == item)
        text = o;
    }
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(text, nullptr);
    BoundingBox m = placed(marker);
    EXPECT_EQ(m.x1 - m.x0, In);
    EXPECT_EQ(m.y1 - m.y0, In / 2);
    EXPECT_NEAR(m.x1, placed(text).x0, 4);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    if (const char *dir = getenv("KELDA_FLOW_PNG")) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + "/picture_fills.png").c_str()), 0);
    }
    Edr_UpdateQ_cancel(doc, 2);
    Edr_UpdateQ_apply(doc);
    Edr_Obj_releaseHandle(doc, deferred);
  });
}

// A scaled inline group puts its pictures side by side in the line inside
// its margin; an empty one of a set size keeps its room; a group that does
// not fit after other content goes to the next line whole.
TEST_F(ImageLayout, ScaledInlineGroupsPlaceTheirPicturesInTheLine) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:4in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "Before");
    Edr_Obj g = b.span(p, "margin-left:0.5in");
    b.keyword(g, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    FlowDoc_picture(ctx, doc, g, 96, 48);
    FlowDoc_picture(ctx, doc, g, 96, 48);
    Edr_Obj empty = b.span(p, "width:0.25in; height:0.25in");
    b.keyword(empty, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    Edr_Obj q = b.block(s);
    b.text(q, "A line of words first");
    Edr_Obj h = b.span(q);
    b.keyword(h, Edr_StyleP_Display, Edr_StyleV_KeldaInlineExpand);
    FlowDoc_picture(ctx, doc, h, 288, 48); // 3 inches: not after the words
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> r = images(doc);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].y1, r[1].y1) << "one line";
    EXPECT_NEAR(r[1].x0, r[0].x1, 2) << "side by side";
    EXPECT_GT(r[0].x0, In / 2) << "after the text and the margin";
    EXPECT_LT(r[2].y1, r[0].y0) << "the wide group below";
    EXPECT_NEAR(r[2].x0, 0, 2) << "at the start of its own line";
    // The empty group's room: a box a quarter inch wide after the pictures.
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    int boxes = 0;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
        if (o->kind == LayoutObject_Box && o->source == empty) {
          boxes++;
          EXPECT_NEAR(o->box.x1 - o->box.x0, In / 4, 2);
          EXPECT_NEAR(o->box.x0 + o->dx, r[1].x1, 2);
        }
    }
    EXPECT_EQ(boxes, 1);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    if (const char *dir = getenv("KELDA_FLOW_PNG")) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + "/inline_scale.png").c_str()), 0);
    }
  });
}

// A scaled inline group's border and background surround its pictures
// (inside its padding) and are drawn under them; the text after the group
// follows its right border and margin.
TEST_F(ImageLayout, ScaledInlineGroupsDrawTheirBorderAroundThePictures) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "Before");
    Edr_Obj g = b.span(p, "margin:0 6pt; border:2pt solid #ff0000; padding:4pt; "
                          "background-color:#ffff00");
    b.keyword(g, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    FlowDoc_picture(ctx, doc, g, 96, 48);
    FlowDoc_picture(ctx, doc, g, 48, 96);
    b.text(p, "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> r = images(doc);
    ASSERT_EQ(r.size(), 2u);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    const Edr_Layout_StaticObject *border = nullptr, *after = nullptr;
    int borders = 0, seenPicture = 0, borderAfterPicture = 0;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        if (o->kind == LayoutObject_ImageUrl) seenPicture = 1;
        if (o->kind == LayoutObject_Box && o->source == g) {
          border = o;
          borders++;
          if (seenPicture) borderAfterPicture = 1;
        }
        if (o->kind == LayoutObject_Text && o->box.x0 + o->dx > r[1].x1) after = o;
      }
    }
    ASSERT_EQ(borders, 1);
    EXPECT_FALSE(borderAfterPicture) << "the background under the pictures";
    auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)border);
    EXPECT_EQ(part->fillKind, Layout_Fill_Colour);
    EXPECT_EQ(part->fill.colour.r, 255);
    EXPECT_EQ(part->fill.colour.b, 0);
    EXPECT_EQ(part->sides[0].width, FlowPt(2));
    BoundingBox bb = {border->box.x0 + border->dx, border->box.y0 + border->dy,
                      border->box.x1 + border->dx, border->box.y1 + border->dy};
    const int32_t inset = FlowPt(6); // border and padding
    EXPECT_NEAR(bb.x0, r[0].x0 - inset, 2);
    EXPECT_NEAR(bb.x1, r[1].x1 + inset, 2);
    EXPECT_NEAR(bb.y1, std::max(r[0].y1, r[1].y1) + inset, 2) << "around the taller picture";
    EXPECT_NEAR(bb.y0, std::min(r[0].y0, r[1].y0) - inset, 2);
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->box.x0 + after->dx, bb.x1 + FlowPt(6), 300) << "after the right margin";
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    if (const char *dir = getenv("KELDA_FLOW_PNG")) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + "/inline_border.png").c_str()), 0);
    }
  });
}

// A drawing (a shape group, which has a group type) on a 2 by 1 inch
// canvas whose path spans 4 by 2 inches is drawn at half size inside the
// canvas (scaled on each axis with EmptyCells Show); the canvas takes its
// room in the line. The same path in a plain group (no type) is no drawing:
// it ends the scaled group before anything is placed.
TEST_F(ImageLayout, DrawingsAreScaledOntoTheirCanvas) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "Canvas:");
    Edr_Obj g = b.span(p, "width:2in; height:1in");
    b.keyword(g, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    b.keyword(g, Edr_StyleP_EmptyCells, Edr_StyleV_Show);
    Edr_Obj drawing = b.span(g, "color:#0000ff");
    ASSERT_EQ(Edr_Obj_setGroupType(doc, drawing, 13), 0); // a shape
    b.keyword(drawing, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
    rectangle(doc, drawing, 4 * In, 2 * In);
    b.text(p, "after");
    Edr_Obj plainCanvas = b.span(p, "width:2in; height:1in");
    b.keyword(plainCanvas, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    Edr_Obj plain = b.span(plainCanvas, "color:#ff0000");
    b.keyword(plain, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
    rectangle(doc, plain, 4 * In, 2 * In);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    const Edr_Layout_StaticObject *canvas = nullptr, *fill = nullptr, *after = nullptr;
    int paths = 0;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        if (o->kind == LayoutObject_Box && o->source == g) canvas = o;
        EXPECT_NE(o->source, plainCanvas) << "nothing of the plain group";
        if (o->kind == LayoutObject_Path) {
          fill = o;
          paths++;
        }
        if (o->kind == LayoutObject_Text && o->box.x0 + o->dx > In) after = o;
      }
    }
    EXPECT_EQ(paths, 1) << "the drawing only on its canvas";
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(canvas->flags1 & Layout_Flag1_Hidden);
    BoundingBox cb = {canvas->box.x0 + canvas->dx, canvas->box.y0 + canvas->dy,
                      canvas->box.x1 + canvas->dx, canvas->box.y1 + canvas->dy};
    EXPECT_EQ(cb.x1 - cb.x0, 2 * In);
    EXPECT_EQ(cb.y1 - cb.y0, In);
    BoundingBox fb = {fill->box.x0 + fill->dx, fill->box.y0 + fill->dy, fill->box.x1 + fill->dx,
                      fill->box.y1 + fill->dy};
    EXPECT_NEAR(fb.x0, cb.x0, 300);
    EXPECT_NEAR(fb.x1, cb.x1, 300) << "4 inches drawn in 2";
    EXPECT_NEAR(fb.y0, cb.y0, 300);
    EXPECT_NEAR(fb.y1, cb.y1, 300) << "2 inches drawn in 1";
    ASSERT_NE(fill->transform, nullptr);
    EXPECT_EQ(fill->transform->a, 0x8000);
    ASSERT_NE(after, nullptr);
    EXPECT_GE(after->box.x0 + after->dx, cb.x1 - 2) << "the text after the canvas";
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    if (const char *dir = getenv("KELDA_FLOW_PNG")) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + "/canvas.png").c_str()), 0);
    }
  });
}

// A drawing of a hair's width far out, scaled each way onto a wide canvas:
// the scale saturates, and the offset it gives does not overflow.
TEST_F(ImageLayout, AHairlineDrawingFarOutSaturatesItsScale) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-size:12pt");
    Edr_Obj p = b.block(s);
    Edr_Obj g = b.span(p, "width:100in; height:100in");
    b.keyword(g, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    b.keyword(g, Edr_StyleP_EmptyCells, Edr_StyleV_Show);
    Edr_Obj drawing = b.span(g, "color:#0000ff");
    ASSERT_EQ(Edr_Obj_setGroupType(doc, drawing, 13), 0); // a shape
    b.keyword(drawing, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
    const int32_t far = 0x60000000;
    ASSERT_EQ(Edr_Primitive_path(doc, drawing, 2, nullptr, FlowPath_box(far, far, far + 1, far + 1)),
              0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    int fills = 0;
    Wasp_Transform t = {};
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_Path && o->transform != nullptr) {
        fills++;
        t = *o->transform;
      }
    });
    ASSERT_EQ(fills, 1);
    EXPECT_EQ(t.a, 0x7FFFFFFF);
    EXPECT_EQ(t.d, -0x7FFFFFFF);
  });
}

// A picture in a link takes the focus mark, and the link's access key gets
// its hint over the picture's top-left corner.
TEST_F(ImageLayout, PicturesInLinksAreFocusableAndShowTheirAccessKey) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    doc->docType = 302; // hypertext: group type 16 is a link
    Edr_Obj link = group(doc, p, 16);
    b.number(link, Edr_StyleP_WapAccessKey, 5);
    Edr_Obj image = FlowDoc_picture(ctx, doc, link, 96, 48);
    Edr_Obj plain = FlowDoc_picture(ctx, doc, p, 96, 48);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    const Edr_Layout_StaticObject *linked = nullptr, *other = nullptr, *hint = nullptr;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        if (o->kind == LayoutObject_ImageUrl && o->source == image) linked = o;
        if (o->kind == LayoutObject_ImageUrl && o->source == plain) other = o;
        if (o->kind == LayoutObject_Box && o->box.x1 - o->box.x0 == 5000) hint = o;
      }
    }
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(linked->flags1 & Layout_Flag1_FocusMask, Layout_Flag1_FocusLink);
    EXPECT_EQ(other->flags1 & Layout_Flag1_FocusMask, 0);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->dx, linked->box.x0 + linked->dx);
    EXPECT_EQ(hint->dy, linked->box.y1 + linked->dy);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  });
}

// A picture cropped to a 1-inch box takes a 1-inch line: what the crop cuts
// off above and below does not count.
TEST_F(ImageLayout, ACroppedPictureTakesTheHeightOfItsBox) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj g = b.span(b.block(s), "width:1in; height:1in");
    b.number(g, Edr_StyleP_ClipTop, 0x4000);
    b.number(g, Edr_StyleP_ClipBottom, 0x4000);
    FlowDoc_picture(ctx, doc, g, 20, 20);
    b.para(s, nullptr, "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::string dump = FlowDump_pages(doc);
    size_t at = dump.find("\"after\"");
    ASSERT_NE(at, std::string::npos);
    size_t line = dump.rfind(" line ", at);
    ASSERT_NE(line, std::string::npos);
    double baseline = atof(dump.c_str() + line + 6);
    EXPECT_LT(baseline, -72) << dump;
    EXPECT_GT(baseline, -72 - 20) << dump; // within a line below the 1-inch picture
  });
}

namespace {

struct MixedRun {
  Edr *doc;
  int otherErrors; // failures reported with anything but out of memory
};

int layoutMixed(void *data) {
  MixedRun *f = (MixedRun *)data;
  int err = FlowDoc_relayout(f->doc);
  if (err != 0 && err != 1) f->otherErrors++;
  FlowDoc_dropLayout(f->doc);
  return err;
}

// The path-object constructor: the path's box, a colour fill, or a
// gradient over the box unless the drawing layer's kind (2-5) says
// otherwise; an image fill brings a transform of its own. Placing moves the
// line cursor or, on a line too narrow, answers 4099.
TEST_F(ImageLayout, PathObjectsAreMadeAndPlaced) {
  withFlowDoc([&](Edr *&doc, Edr_Obj) {
    const int32_t In = 0x10000;
    Layout_State *state = Layout_State_createFirstState(doc);
    ASSERT_NE(state, nullptr);
    state->ctx = ctx;
    Wasp_Path *path = nullptr;
    ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
    ASSERT_EQ(Wasp_Path_moveTo(path, 0, 0), 0);
    ASSERT_EQ(Wasp_Path_lineTo(path, 2 * In, 0), 0);
    ASSERT_EQ(Wasp_Path_lineTo(path, 2 * In, In), 0);
    ASSERT_EQ(Wasp_Path_close(path), 0);
    Edr_Style_Gradient *gradient = twoStops(-1);
    struct Case {
      int32_t kind;
      bool gradient, image;
      int32_t wantFill;
    } cases[] = {{0, false, false, Layout_Fill_Colour},
                 {0, true, false, Layout_Fill_Gradient},
                 {3, true, false, Layout_Fill_Colour},
                 {0, false, true, Layout_Fill_Stretched}};
    for (const Case &k : cases) {
      LayoutPathAttrs *attrs = nullptr;
      ASSERT_EQ(LayoutPathAttrs_create(nullptr, 0, &attrs), 0);
      attrs->reserved = k.kind;
      Layout_ImageFill *fill =
          k.image ? (Layout_ImageFill *)Pal_Mem_calloc(1, sizeof(Layout_ImageFill)) : nullptr;
      Layout_Colour red = {255, 0, 0, 255};
      Edr_Layout_StaticObject *o = nullptr;
      ASSERT_EQ(Layout_PathObject_create(state, &o, path, nullptr, fill, attrs,
                                         k.gradient ? gradient : nullptr, &red),
                0);
      ASSERT_NE(o, nullptr);
      Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      EXPECT_EQ(part->fillKind, k.wantFill) << k.kind << k.gradient << k.image;
      EXPECT_EQ(o->transform != nullptr, k.image);
      EXPECT_NEAR(o->box.x1 - o->box.x0, 2 * In, 2);
      if (k.wantFill == Layout_Fill_Colour) {
        EXPECT_EQ(part->fill.colour.r, 255);
      }
      // On a line of 1.5 inches the 2-inch shape does not fit; on 3 it does.
      Layout_Item item = {};
      state->block.lineStartX = 0;
      state->block.lineEndX = 3 * In / 2;
      state->containingWidth = 3 * In / 2;
      EXPECT_EQ(Layout_PathObject_layout(state, nullptr, o, &item), Layout_Status_NoRoom);
      state->block.lineEndX = 3 * In;
      EXPECT_EQ(Layout_PathObject_layout(state, nullptr, o, &item), 0);
      EXPECT_EQ(state->block.lineStartX, o->box.x1 - o->box.x0);
      part->path = nullptr; // ours
      Layout_PathObject_destroy(o);
    }
    // However its picture fill lies, the object frees the fill's record.
    for (int32_t kind : {Layout_Fill_Stretched, Layout_Fill_Image, Layout_Fill_ImageTiled}) {
      size_t before = Pal_Mem_Test_allocatedBytes();
      LayoutPathAttrs *attrs = nullptr;
      ASSERT_EQ(LayoutPathAttrs_create(nullptr, 0, &attrs), 0);
      auto *fill = (Layout_ImageFill *)Pal_Mem_calloc(1, sizeof(Layout_ImageFill));
      ASSERT_NE(fill, nullptr);
      Edr_Layout_StaticObject *o = nullptr;
      ASSERT_EQ(Layout_PathObject_create(state, &o, path, nullptr, fill, attrs, nullptr, nullptr), 0);
      Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      part->fillKind = kind;
      part->path = nullptr; // ours
      Layout_PathObject_destroy(o);
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before) << kind;
    }
    EXPECT_EQ(Layout_makeImageObject(), 0);
    LayoutPathAttrs_destroy(nullptr);
    Edr_Style_Gradient_destroy(gradient);
    Wasp_Path_destroy(path);
    Layout_State_destroy(state);
  });
}

} // namespace

// A document with a table, a list, a picture, a picture fill and columns:
// every allocation that fails while it is laid out ends the layout with 1
// (or is recovered from) and leaves no memory behind.
TEST_F(ImageLayout, EveryAllocationFailureOfAMixedDocumentEndsWithOutOfMemory) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    int32_t fill = 0;
    Edr_Obj fillGroup = nullptr;
    ASSERT_EQ(Edr_getFillGroup(doc, &fill, &fillGroup), 0);
    FlowDoc_picture(ctx, doc, fillGroup, 24, 12);
    Edr_Object_releaseReference(doc, fillGroup);
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:2in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj table = b.displayBlock(s, Edr_StyleV_Table, "border:1pt solid black");
    b.number(table, Edr_StyleP_KeldaFillId, fill);
    for (int i = 0; i < 2; i++) {
      Edr_Obj row = b.displayBlock(table, Edr_StyleV_TableRow);
      for (int k = 0; k < 2; k++) {
        Edr_Obj cell = b.displayBlock(row, Edr_StyleV_TableCell, "border:1pt solid black");
        b.text(cell, "cell");
      }
    }
    Edr_Obj list = b.block(s, "margin-left:0.5in; list-style-type:decimal");
    b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
    b.para(list, "display:list-item", "one");
    b.para(list, "display:list-item; list-style-type:circle", "two");
    FlowDoc_picture(ctx, doc, b.block(s), 48, 48);
    Edr_Obj cols = b.block(s);
    FlowDoc_columns(b, cols, {{In, In / 4}, {In, In / 4}});
    for (int i = 0; i < 8; i++) b.para(cols, nullptr, "column text");
    MixedRun f = {doc, 0};
    FlowDoc_expectEveryFailureEndsCleanly(doc, 100, layoutMixed, &f);
    EXPECT_EQ(f.otherErrors, 0);
  });
}

// A picture without a size that is wider than the rest of the line goes to
// the next line, 50 times at most; then, in the flow mode, it is placed at
// its own size with 0x1003 (the line ends after it).
TEST_F(ImageLayout, AnUnsizedPictureIsRequeuedFiftyTimesThenPlaced) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:9in");
    Edr_Obj p = b.block(s);
    Edr_Obj image = FlowDoc_picture(ctx, doc, p, 192, 96); // 2 by 1 inches
    FlowLineProbe probe;
    ASSERT_NO_FATAL_FAILURE(probe.open(doc, p, 3 * In));
    Layout_State *state = probe.state;
    Edr_Layout_List *line = probe.line;
    Layout_Iter *it = probe.it;
    state->mode = 0;
    struct Case {
      int32_t requeues; // already made at this offset
      int status;
      bool placed;
    } cases[] = {{0, Layout_Status_NoRoom, false},
                 {49, Layout_Status_NoRoom, false},
                 {50, Layout_Status_NoRoom, true}};
    for (const Case &c : cases) {
      Layout_Item item = {};
      ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
      ASSERT_EQ(item.object, image);
      item.requeueCount = c.requeues;
      state->block.lineStartX = 0;
      state->block.lineEndX = In; // an inch left of a 3-inch line
      EXPECT_EQ(Layout_processImage(state, it, &item), c.status) << c.requeues;
      Edr_Layout_StaticObject *o = Edr_Layout_List_getStart(line);
      EXPECT_EQ(o != nullptr, c.placed) << c.requeues;
      if (o != nullptr) {
        EXPECT_EQ(o->box.x1 - o->box.x0, 2 * In);
        EXPECT_EQ(state->block.lineStartX, 2 * In);
      } else {
        EXPECT_EQ(item.requeueCount, c.requeues + 1) << c.requeues;
        // Requeued: the iterator hands the picture out again.
        Layout_Item again = {};
        ASSERT_EQ(Layout_Iter_getNextObj(it, &again), 0);
        EXPECT_EQ(again.object, image);
        Layout_Iter_requeueFrom(it, &again);
      }
      if (!c.placed) continue;
      Edr_Layout_List_destroyContent(line);
    }
    probe.close();
  });
}
