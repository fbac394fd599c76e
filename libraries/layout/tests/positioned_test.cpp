// Positioned content: transforms, clips and compact objects placed at their
// origins, the yields of long runs of positioned objects, absolutely
// positioned blocks, shapes anchored to the line, and pictures inside
// turned text boxes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t In = 65536;

class Positioned : public FlowImageTest {};

// One static object of a page: its kind, placed box, offset, whether it
// has a transform, whether a clip applies to it, and its text if any.
struct Placed {
  const LayoutObject_Ops *kind;
  BoundingBox box; // with the offset
  int32_t dx, dy;
  const Wasp_Transform *transform;
  bool clipped;
  std::string text;
  Edr_Layout_StaticObject *object;
};

void collect(const Layout_Container *c, bool clipped, std::vector<Placed> &out) {
  for (; c != nullptr; c = c->next) {
    bool inside = clipped || c->clips != nullptr;
    if (c->kind == Layout_Container_Nested) {
      collect((const Layout_Container *)c->content, inside, out);
      continue;
    }
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      Placed p = {o->kind,
                  {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy},
                  o->dx,
                  o->dy,
                  o->transform,
                  inside,
                  {},
                  o};
      if (o->kind == LayoutObject_Text) {
        auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
        p.text.assign(t->text, t->text + t->length);
      }
      out.push_back(p);
    }
  }
}

// Runs body over the objects of page index while the page is held.
void withPage(Edr *doc, int32_t index, std::function<void(const std::vector<Placed> &)> body) {
  Edr_Layout_Page *page = nullptr;
  ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, index, Edr_Layout_Lock_Read), 0);
  std::vector<Placed> all;
  collect(page->root, false, all);
  body(all);
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
}

const Placed *find(const std::vector<Placed> &all, const LayoutObject_Ops *kind,
                   const char *text = nullptr) {
  for (const Placed &p : all)
    if (p.kind == kind && (text == nullptr || p.text == text)) return &p;
  return nullptr;
}

// Gives group g the transform t.
void transformOf(FlowDoc &b, Edr_Obj g, const Wasp_Transform &t) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, (int32_t *)&t);
  b.add(g, &p);
}

// A filled w by h rectangle path in its own span of parent, with a
// transform when given.
Edr_Obj shapeSpan(FlowDoc &b, Edr_Obj parent, int32_t w, int32_t h,
                  const Wasp_Transform *t = nullptr) {
  Edr_Obj g = b.span(parent);
  b.keyword(g, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
  if (t != nullptr) transformOf(b, g, *t);
  EXPECT_EQ(Edr_Primitive_path(b.doc, g, 2, nullptr, FlowPath_box(0, 0, w, h)), 0);
  return g;
}

const Wasp_Transform kTwice = {2 * In, 0, 0, 2 * In, 0, 0};
const Wasp_Transform kQuarterTurn = {0, In, -In, 0, 0, 0}; // x' = -y, y' = x

TEST_F(Positioned, ObjectsTakeTheirTransformsAtTheirOrigins) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:10in; height:7.5in; font-family:Liberation Sans; font-size:20pt");
    Edr_Obj slide = b.block(s);
    // A 1 by 0.5 inch rectangle twice as large at (1 in, 1 in).
    FlowDoc_origin(doc, slide, In, In);
    shapeSpan(b, slide, In, In / 2, &kTwice);
    // A centred text a quarter turned at (5 in, 2 in): its centring offset
    // turns with it, so it runs downwards from half its width above.
    FlowDoc_origin(doc, slide, 5 * In, 2 * In);
    Edr_Obj turned = b.span(slide, "text-align:center");
    transformOf(b, turned, kQuarterTurn);
    b.text(turned, "Turned");
    // The same text unturned, for its width.
    FlowDoc_origin(doc, slide, 5 * In, 4 * In);
    b.text(b.span(slide), "Turned");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    withPage(doc, 0, [&](const std::vector<Placed> &all) {
      const Placed *path = find(all, LayoutObject_Path);
      ASSERT_NE(path, nullptr);
      ASSERT_NE(path->transform, nullptr);
      EXPECT_EQ(path->dx, In);
      EXPECT_EQ(path->dy, -In);
      EXPECT_NEAR(path->box.x1 - path->box.x0, 2 * In, In / 32); // the box is recomputed
      EXPECT_NEAR(path->box.y1 - path->box.y0, In, In / 32);
      const Placed *t = nullptr, *plain = nullptr;
      for (const Placed &p : all)
        if (p.text == "Turned") (p.transform != nullptr ? t : plain) = &p;
      ASSERT_TRUE(t != nullptr && plain != nullptr);
      int32_t w = plain->box.x1 - plain->box.x0;
      EXPECT_EQ(t->dx, 5 * In);
      EXPECT_NEAR(t->dy, -2 * In - w / 2, 2);
      // Turned, the text is tall and narrow.
      EXPECT_NEAR(t->box.y1 - t->box.y0, w, In / 16);
      EXPECT_LT(t->box.x1 - t->box.x0, w / 2);
    });
  });
}

// A clip style object at the end of parent: a push of a rectangle path, or
// a pop.
void clip(Edr *doc, Edr_Obj parent, Wasp_Path *path) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  if (path != nullptr)
    Edr_Style_setPropertyClipPath(&p, Edr_StyleV__PushNonZero, path);
  else
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaClipPath, Edr_StyleV_Pop);
  ASSERT_EQ(Edr_Primitive_style(doc, parent, 2, nullptr, &p), 0);
  Edr_Style_destroyProperty(&p);
}

TEST_F(Positioned, ClipsCutWhatFollowsUntilTheyArePopped) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:10in; height:7.5in; font-family:Liberation Sans; font-size:20pt");
    Edr_Obj slide = b.block(s);
    FlowDoc_origin(doc, slide, 2 * In, In);
    clip(doc, slide, FlowPath_box(0, -In, In, 0));
    shapeSpan(b, slide, 3 * In, 3 * In);
    clip(doc, slide, nullptr);
    FlowDoc_origin(doc, slide, 6 * In, In);
    b.text(b.span(slide), "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    withPage(doc, 0, [&](const std::vector<Placed> &all) {
      const Placed *path = find(all, LayoutObject_Path);
      const Placed *text = find(all, LayoutObject_Text, "after");
      ASSERT_TRUE(path != nullptr && text != nullptr);
      EXPECT_TRUE(path->clipped);
      EXPECT_FALSE(text->clipped);
    });
    // The clip stands at the origin of the objects that follow it.
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    const Edr_Layout_Clip *found = nullptr;
    std::function<void(const Layout_Container *)> walk = [&](const Layout_Container *c) {
      for (; c != nullptr && found == nullptr; c = c->next) {
        if (c->clips != nullptr) found = c->clips;
        if (c->kind == Layout_Container_Nested) walk((const Layout_Container *)c->content);
      }
    };
    walk(page->root);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->x, 2 * In);
    EXPECT_EQ(found->y, -In);
    EXPECT_EQ(found->winding, 0);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  });
}

TEST_F(Positioned, CompactTextsAndPathsStandAtTheirOrigins) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:10in; height:7.5in; font-family:Liberation Sans; font-size:20pt");
    Edr_Obj slide = b.block(s);
    FlowDoc_origin(doc, slide, 2 * In, In);
    CompactText_Builder text;
    CompactText_initialise(&text);
    const uint16_t hello[] = {'H', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(CompactText_stringUnicodeXY(&text, 0, 0, hello, 5), 0);
    ASSERT_EQ(CompactText_emit(doc, b.span(slide, "color:#0000ff"), &text, 1), 0);
    // Two rectangles in one compact path, the second turned twice as large.
    FlowDoc_origin(doc, slide, 4 * In, 3 * In);
    CompactPath_Builder paths;
    CompactPath_initialise(&paths);
    CompactPath_Attrs attrs = CompactPath_defaultAttrs;
    attrs.fillColour = 0xFF0000FF;
    ASSERT_EQ(CompactPath_addPath(&paths, FlowPath_box(0, 0, In, In / 2), &attrs), 0);
    ASSERT_EQ(CompactPath_addPath(&paths, FlowPath_box(In, 0, 2 * In, In / 2), &attrs), 0);
    for (const Wasp_Transform *t : {(const Wasp_Transform *)nullptr, &kTwice}) {
      Edr_Obj g = b.span(slide);
      if (t != nullptr) transformOf(b, g, *t);
      ASSERT_EQ(Edr_Primitive_compactPath(doc, g, 2, nullptr, paths.words, (int)paths.used), 0);
    }
    CompactPath_finalise(&paths);
    // An empty compact path shows nothing.
    ASSERT_EQ(Edr_Primitive_compactPath(doc, b.span(slide), 2, nullptr, nullptr, 0), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    if (getenv("KELDA_FLOW_PNG") != nullptr) {
      std::string png = std::string(getenv("KELDA_FLOW_PNG")) + "compact.png";
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, png.c_str()), 0);
    }
    withPage(doc, 0, [&](const std::vector<Placed> &all) {
      const Placed *t = find(all, LayoutObject_CompactText);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->dx, 2 * In);
      EXPECT_EQ(t->dy, -In);
      EXPECT_GT(t->box.x1 - t->box.x0, In / 4); // measured in the style's font
      auto *tp = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(t->object);
      EXPECT_EQ(tp->colour.b, 255);
      std::vector<const Placed *> drawings;
      for (const Placed &p : all)
        if (p.kind == LayoutObject_CompactPath) drawings.push_back(&p);
      ASSERT_EQ(drawings.size(), 2u);
      for (const Placed *d : drawings) {
        EXPECT_EQ(d->dx, 4 * In);
        EXPECT_EQ(d->dy, -3 * In);
      }
      EXPECT_NEAR(drawings[0]->box.x1 - drawings[0]->box.x0, 2 * In, In / 32);
      EXPECT_NEAR(drawings[1]->box.x1 - drawings[1]->box.x0, 4 * In, In / 16);
    });
  });
}

// With a thread slice of nothing every allowed yield switches to a second
// thread of the same priority, whose turns count the layout's yields.
TEST_F(Positioned, AThousandObjectsLetOtherThreadsRun) {
  deterministicClock(true);
  int savedSlice = s->threadSlice;
  s->threadSlice = 0;
  auto yieldsFor = [&](int objects) {
    int turns = -1;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj sec = b.section("width:10in; height:7.5in; font-family:Liberation Sans; font-size:8pt");
      Edr_Obj slide = b.block(sec);
      FlowDoc_origin(doc, slide, In, In);
      for (int i = 0; i < objects; i++) b.text(slide, "x");
      turns = FlowDoc_layoutYields(ctx, doc);
      int texts = 0;
      withPage(doc, 0, [&](const std::vector<Placed> &all) {
        for (const Placed &p : all) texts += p.kind == LayoutObject_Text;
      });
      EXPECT_EQ(texts, objects);
    });
    return turns;
  };
  yieldsFor(1); // the first layout also loads the fonts
  int base = yieldsFor(1);
  EXPECT_GE(yieldsFor(1000) - base, 3);
  EXPECT_EQ(yieldsFor(255) - base, 0);
  s->threadSlice = savedSlice;
}

// A text run's left edge, baseline and top, placed.
struct TextRun {
  int32_t x, y, top;
};

TextRun runOf(Edr *doc, const char *text) {
  TextRun r = {Layout_Unset, Layout_Unset, Layout_Unset};
  withPage(doc, 0, [&](const std::vector<Placed> &all) {
    const Placed *p = find(all, LayoutObject_Text, text);
    if (p != nullptr) r = {p->box.x0, p->dy, p->box.y1};
  });
  return r;
}

// An absolutely positioned block is laid out from its margin edge: its
// text starts inside its margin, border and padding once, wherever its
// offsets put it. A page without a bottom (a hypertext one) measures
// bottom offsets from the default page's foot.
TEST_F(Positioned, AbsoluteBlocksStartInsideTheirMarginsOnce) {
  struct Case {
    const char *css;
    int32_t x, top;
    bool bottomless = false;
  } cases[] = {
      {"left:1in; top:1in", In, -In},
      {"left:1in; top:1in; margin-left:0.5in; margin-top:0.25in", In + In / 2, -In - In / 4},
      {"left:1in; top:0.5in; border-left:0.25in solid black; padding-left:0.25in", In + In / 2,
       -In / 2},
      {"right:1in; top:0; width:1in; margin-right:0.5in", 3 * In + In / 2, 0},
      {"left:0; bottom:1in", 0, -3 * In + FlowPt(13.8)}, // its line ends an inch above the bottom
      {"left:0; bottom:1in; margin-bottom:0.5in", 0, -5 * In / 2 + FlowPt(13.8)},
      {"left:0; bottom:1in; margin-bottom:0.5in", 0, -766306 + 3 * In / 2 + FlowPt(13.8), true},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.css);
      FlowDoc b(doc, root);
      if (c.bottomless) b.type(302);
      Edr_Obj s = b.section(c.bottomless ? "width:6in; font-family:Liberation Sans; font-size:12pt"
                                         : "width:6in; height:4in; font-family:Liberation Sans; font-size:12pt");
      b.para(s, nullptr, "first");
      b.para(s, (std::string("position:absolute; ") + c.css).c_str(), "placed");
      b.para(s, nullptr, "second");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      TextRun placed = runOf(doc, "placed"), first = runOf(doc, "first"),
              second = runOf(doc, "second");
      ASSERT_NE(placed.x, Layout_Unset);
      EXPECT_NEAR(placed.x, c.x, 2);
      // Its first baseline stands as far below its top as the first line's
      // below the page top.
      EXPECT_NEAR(placed.y - first.y, c.top, FlowPt(0.5));
      // It takes no room in the flow.
      EXPECT_EQ(second.x, 0);
      EXPECT_GT(second.y, first.y - FlowPt(24));
    });
  }
}

// A shape group in parent holding a w by h inch picture, anchored by an
// attribute rule.
Edr_Obj anchored(Kelda_Context *ctx, Edr *doc, Edr_Obj parent, int32_t wrap, int32_t anchor,
                 int32_t left, int32_t top, int32_t w, int32_t h) {
  Edr_Obj g = nullptr;
  EXPECT_EQ(Edr_Primitive_group(doc, parent, 2, 0, &g), 0);
  Edr_StyleRule *rule = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
  auto add = [&](int32_t property, int32_t value, bool length) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    if (length)
      Edr_Style_setPropertyLength(&p, property, value);
    else
      Edr_Style_setPropertyType(&p, property, (uint16_t)value);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
  };
  add(Edr_StyleP_Display, Edr_StyleV_Inline, false);
  add(Edr_StyleP_KeldaTextWrapping, wrap, false);
  add(Edr_StyleP_KeldaImageAnchorHorizontal, anchor, false);
  add(Edr_StyleP_KeldaImageAnchorVertical, anchor, false);
  add(Edr_StyleP_Left, left, true);
  add(Edr_StyleP_Top, top, true);
  add(Edr_StyleP_Width, w, true);
  add(Edr_StyleP_Height, h, true);
  EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, g, rule), 0);
  FlowDoc_picture(ctx, doc, g, w * 96 / In, h * 96 / In);
  return g;
}

// Shapes anchored to the paragraph, line and column move down from the
// block's top by Top; horizontally the paragraph and column add Left to the
// content edge, while the line does not.
TEST_F(Positioned, ShapesAnchoredToTheLineStandAtItsStart) {
  struct Case {
    int32_t anchor;
    int32_t x;
  } cases[] = {
      {Edr_StyleV_Paragraph, In},
      {Edr_StyleV_Column, In},
      {Edr_StyleV_Line, 0},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.anchor);
      FlowDoc b(doc, root);
      b.type(301);
      Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
      b.para(s, nullptr, "above");
      Edr_Obj p = b.block(s);
      anchored(ctx, doc, p, Edr_StyleV_Front, c.anchor, In, In / 2, In, In / 2);
      b.text(p, "anchored here");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      TextRun above = runOf(doc, "above"), here = runOf(doc, "anchored here");
      withPage(doc, 0, [&](const std::vector<Placed> &all) {
        const Placed *image = find(all, LayoutObject_ImageUrl);
        ASSERT_NE(image, nullptr);
        EXPECT_NEAR(image->box.x0, c.x, 2);
        // Half an inch under the block's top, the bottom of the line above.
        EXPECT_NEAR(image->box.y1, here.top - In / 2, 2);
        EXPECT_EQ(here.x, 0); // in front of the text, which does not move
        EXPECT_LT(here.top, above.top);
      });
    });
  }
}

// In an anchored shape the origins turn with the transform in force, as
// the shapes do.
TEST_F(Positioned, AnchoredShapesTurnTheirOriginsWithTheirShapes) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(301);
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    Edr_Obj g = anchored(ctx, doc, p, Edr_StyleV_Front, Edr_StyleV_Page, 0, 0, 3 * In, 2 * In);
    Edr_Style_Property prop;
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyTransform(&prop, Edr_StyleP_KeldaTransform, (int32_t *)&kTwice);
    ASSERT_EQ(Edr_Primitive_style(doc, g, 2, nullptr, &prop), 0); // a copy
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyType(&prop, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
    ASSERT_EQ(Edr_Primitive_style(doc, g, 2, nullptr, &prop), 0);
    FlowDoc_origin(doc, g, In, In / 2);
    ASSERT_EQ(Edr_Primitive_path(doc, g, 2, nullptr, FlowPath_box(0, 0, In / 2, In / 4)), 0);
    b.text(p, "text");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    withPage(doc, 0, [&](const std::vector<Placed> &all) {
      const Placed *path = find(all, LayoutObject_Path);
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(path->dx, 2 * In);
      EXPECT_EQ(path->dy, -In);
      EXPECT_NEAR(path->box.x1 - path->box.x0, In, In / 32);
    });
  });
}

// A group inside an anchored shape ends the shape's first run of content;
// the rest is laid out again from the shape's anchor, and an origin that
// starts it moves the anchor (Left and Top), so a wrapped shape keeps the
// moved part inside the area and text clear of it. A block shape, which
// the block's walk does not go into, is walked on its own alike.
TEST_F(Positioned, AnOriginAfterAGroupInAShapeMovesItsAnchor) {
  struct Case {
    int32_t wrap;
    int32_t ox;
    int32_t secondX; // where the second picture starts
    int32_t display;
  } cases[] = {
      {Edr_StyleV_Front, 2 * In, 3 * In, Edr_StyleV_Inline},
      // At 6.5 inches the inch-wide shape would stand out of the 6-inch
      // area: it is kept inside.
      {Edr_StyleV_Square, 5 * In + In / 2, 5 * In, Edr_StyleV_Inline},
      {Edr_StyleV_Front, 2 * In, 3 * In, Edr_StyleV_Block},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.wrap);
      SCOPED_TRACE(c.display);
      FlowDoc b(doc, root);
      b.type(301);
      Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
      Edr_Obj p = b.block(s);
      Edr_Obj g = anchored(ctx, doc, p, c.wrap, Edr_StyleV_Page, In, In, In, In / 2);
      b.keyword(g, Edr_StyleP_Display, c.display);
      b.span(g); // an empty group
      FlowDoc_origin(doc, g, c.ox, In / 2);
      FlowDoc_picture(ctx, doc, g, 48, 24);
      for (int i = 0; i < 40; i++) b.text(p, "words beside the shape ");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      if (getenv("KELDA_FLOW_PNG") != nullptr) {
        std::string png =
            std::string(getenv("KELDA_FLOW_PNG")) + "origin" + std::to_string(c.wrap) +
                          std::to_string(c.display) + ".png";
        EXPECT_EQ(FlowDraw_page(ctx, doc, 0, png.c_str()), 0);
      }
      withPage(doc, 0, [&](const std::vector<Placed> &all) {
        std::vector<const Placed *> pictures;
        for (const Placed &q : all)
          if (q.kind == LayoutObject_ImageUrl) pictures.push_back(&q);
        ASSERT_EQ(pictures.size(), 2u);
        // Both take the shape's size; the first stays left of the moved one.
        const Placed *first = pictures[0], *second = pictures[1];
        if (first->box.x0 > second->box.x0) std::swap(first, second);
        EXPECT_NEAR(first->box.x0, In, 2);
        EXPECT_NEAR(first->box.y1, -In, 2);
        EXPECT_NEAR(second->box.x0, c.secondX, 2);
        EXPECT_NEAR(second->box.y1, -In - In / 2, 2);
        int beside = 0;
        for (const Placed &q : all) {
          if (q.kind != LayoutObject_Text) continue;
          bool across = q.box.y0 < -In - In / 2 && q.box.y1 > -2 * In;
          if (c.wrap == Edr_StyleV_Square && across) {
            EXPECT_LE(q.box.x1, c.secondX + 2) << q.text; // clear of the moved part
            beside++;
          }
        }
        if (c.wrap == Edr_StyleV_Square) {
          EXPECT_GT(beside, 0);
        }
      });
    });
  }
}

// Text wraps around anchored shapes only in an embedded document laid out
// in pages: a root document, and a document flowed to the view width, lay
// their text out as if the shape were not there.
TEST_F(Positioned, TextWrapsAroundShapesOnlyInEmbeddedPagedDocuments) {
  struct Case {
    int root;
    int32_t mode;
    bool wraps;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::to_string(c.root) + " mode " + std::to_string(c.mode));
      FlowDoc b(doc, root);
      b.type(301);
      Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
      Edr_Obj p = b.block(s);
      Edr_Obj g = anchored(ctx, doc, p, Edr_StyleV_Square, Edr_StyleV_Page, In, In, In, In);
      FlowDoc_picture(ctx, doc, g, 48, 48);
      for (int i = 0; i < 40; i++) b.text(p, "words beside the shape ");
      doc->isRoot = c.root;
      Edr_Internal_Class_set(doc, Edr_Class_Reflowable);
      ASSERT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, c.mode, c.mode != 0 ? 6 * In : 0), 0);
      doc->isRoot = 0;
      withPage(doc, 0, [&](const std::vector<Placed> &all) {
        int across = 0;
        for (const Placed &q : all)
          if (q.kind == LayoutObject_Text && q.box.y0 < -In - In / 4 && q.box.y1 > -2 * In + In / 4 &&
              q.box.x0 < 2 * In && q.box.x1 > In)
            across++;
        EXPECT_EQ(across > 0, !c.wraps) << across << " runs over the shape";
      });
    });
  }
}

// Pictures inside a turned text box become rectangles filled with the
// picture, which turn with the text; a positive crop goes into the fill, a
// negative one leaves its side of the box empty.
TEST_F(Positioned, PicturesInTurnedTextBoxesBecomeFilledShapes) {
  struct Case {
    bool turned;
    int32_t clipLeft;
  } cases[] = {{true, 0x4000}, {true, 0}, {true, -0x4000}, {false, 0}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.turned);
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:6in; height:4in; font-family:Liberation Sans; font-size:12pt");
      Edr_Obj q = b.block(s);
      b.text(q, "a box:");
      Edr_Obj tb = b.block(q);
      b.keyword(tb, Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Inline);
      b.length(tb, Edr_StyleP_Width, 2 * In);
      b.length(tb, Edr_StyleP_Height, In);
      if (c.turned) transformOf(b, tb, kQuarterTurn);
      Edr_Obj g = b.span(tb, "width:1in; height:0.5in");
      if (c.clipLeft != 0) b.number(g, Edr_StyleP_ClipLeft, c.clipLeft);
      FlowDoc_picture(ctx, doc, g, 96, 48);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      if (getenv("KELDA_FLOW_PNG") != nullptr) {
        std::string png = std::string(getenv("KELDA_FLOW_PNG")) + "turned" +
                          std::to_string(c.turned) + std::to_string(c.clipLeft) + ".png";
        EXPECT_EQ(FlowDraw_page(ctx, doc, 0, png.c_str()), 0);
      }
      withPage(doc, 0, [&](const std::vector<Placed> &all) {
        const Placed *image = find(all, LayoutObject_ImageUrl);
        const Placed *shape = find(all, LayoutObject_Path);
        if (!c.turned) {
          ASSERT_NE(image, nullptr);
          EXPECT_EQ(shape, nullptr);
          return;
        }
        EXPECT_EQ(image, nullptr);
        ASSERT_NE(shape, nullptr);
        auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(shape->object);
        ASSERT_EQ(part->fillKind, Layout_Fill_Stretched);
        auto *fill = (Layout_ImageFill *)part->fill.imageFill;
        EXPECT_NE(fill->image, nullptr);
        EXPECT_EQ(fill->ownsImage, 0);
        EXPECT_EQ(fill->crop[0], c.clipLeft > 0 ? c.clipLeft : 0);
        EXPECT_EQ(fill->crop[2], 0);
        ASSERT_NE(shape->transform, nullptr); // turned with the box
        EXPECT_EQ(shape->transform->a, 0);
        // Turned a quarter, the 1 by 0.5 inch picture stands 0.5 wide, 1 tall
        // (0.8 tall when a quarter of its width is added at its left).
        EXPECT_NEAR(shape->box.x1 - shape->box.x0, In / 2, In / 64);
        EXPECT_NEAR(shape->box.y1 - shape->box.y0, c.clipLeft < 0 ? In * 4 / 5 : In, In / 64);
        EXPECT_EQ(((Renderer_PathStyle *)part->attrs)->kind, Renderer_PathStyle_Fill);
      });
    });
  }
}

// A drawing in an inline group wrapped Inline is one piece of its line:
// its shapes stand at their origins from the line start, and the line goes
// on after the group's Width.
TEST_F(Positioned, ADrawingWrappedInlineTakesItsWidthInTheLine) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:6in; height:4in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "before");
    Edr_Obj drawing = b.span(p);
    b.keyword(drawing, Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Inline);
    b.length(drawing, Edr_StyleP_Width, In);
    b.length(drawing, Edr_StyleP_Height, In / 2);
    // A drawing's shapes take their styles from the style objects before
    // them.
    FlowDoc_origin(doc, drawing, In / 4, In / 8);
    Edr_Style_Property prop;
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyType(&prop, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Filled);
    ASSERT_EQ(Edr_Primitive_style(doc, drawing, 2, nullptr, &prop), 0);
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyTransform(&prop, Edr_StyleP_KeldaTransform, (int32_t *)&kTwice);
    ASSERT_EQ(Edr_Primitive_style(doc, drawing, 2, nullptr, &prop), 0); // a copy
    ASSERT_EQ(Edr_Primitive_path(doc, drawing, 2, nullptr, FlowPath_box(0, 0, In / 2, In / 4)), 0);
    b.text(p, "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    TextRun before = runOf(doc, "before"), after = runOf(doc, "after");
    ASSERT_NE(before.x, Layout_Unset);
    ASSERT_NE(after.x, Layout_Unset);
    withPage(doc, 0, [&](const std::vector<Placed> &all) {
      const Placed *path = find(all, LayoutObject_Path);
      ASSERT_NE(path, nullptr);
      ASSERT_NE(path->transform, nullptr);
      int32_t start = after.x - In; // the group's room ends where "after" starts
      EXPECT_GT(start, before.x);
      EXPECT_EQ(path->dx, start + In / 4);
      EXPECT_EQ(after.y, before.y); // one line
      EXPECT_NEAR(path->box.x1 - path->box.x0, In, In / 32);
    });
  });
}

// Every allocation that fails while transformed, clipped and compact
// content, a turned text box with a picture and an anchored shape are laid
// out ends the layout with an error and leaks nothing.
TEST_F(Positioned, EveryAllocationFailureEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:6in; height:4in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj slide = b.block(s);
    FlowDoc_origin(doc, slide, In, In);
    clip(doc, slide, FlowPath_box(0, -In, 2 * In, 0));
    Edr_Obj g = shapeSpan(b, slide, In, In / 2, &kTwice);
    b.keyword(g, Edr_StyleP_KeldaPathStyle, Edr_StyleV_FilledAndStroked);
    Edr_Obj turned = b.span(slide, "text-align:center");
    transformOf(b, turned, kQuarterTurn);
    b.text(turned, "Turned");
    clip(doc, slide, nullptr);
    CompactText_Builder text;
    CompactText_initialise(&text);
    const uint16_t hello[] = {'H', 'i'};
    ASSERT_EQ(CompactText_stringUnicodeXY(&text, 0, 0, hello, 2), 0);
    ASSERT_EQ(CompactText_emit(doc, b.span(slide), &text, 1), 0);
    CompactPath_Builder paths;
    CompactPath_initialise(&paths);
    ASSERT_EQ(CompactPath_addPath(&paths, FlowPath_box(0, 0, In, In), &CompactPath_defaultAttrs),
              0);
    Edr_Obj cp = b.span(slide);
    transformOf(b, cp, kTwice);
    ASSERT_EQ(Edr_Primitive_compactPath(doc, cp, 2, nullptr, paths.words, (int)paths.used), 0);
    CompactPath_finalise(&paths);
    Edr_Obj q = b.block(s);
    b.text(q, "a box:");
    Edr_Obj tb = b.block(q);
    b.keyword(tb, Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Inline);
    b.length(tb, Edr_StyleP_Width, In);
    b.length(tb, Edr_StyleP_Height, In);
    transformOf(b, tb, kQuarterTurn);
    Edr_Obj pic = b.span(tb, "width:0.5in; height:0.5in");
    b.number(pic, Edr_StyleP_ClipLeft, 0x4000);
    FlowDoc_picture(ctx, doc, pic, 48, 48);
    b.para(s, "position:absolute; left:1in; top:2in; margin-left:0.25in", "placed");
    b.type(301);
    Edr_Obj w = b.block(s);
    Edr_Obj shape =
        anchored(ctx, doc, w, Edr_StyleV_Square, Edr_StyleV_Paragraph, 0, 0, In, In / 2);
    b.span(shape);
    FlowDoc_origin(doc, shape, In, 0);
    FlowDoc_picture(ctx, doc, shape, 48, 24);
    b.text(w, "wrapped");
    FlowDoc_expectEveryFailureEndsCleanly(doc, 50);
  });
}

} // namespace
