// Flow layout corners of hypertext documents: marquee blocks, the pass
// that lays out what a table holds outside its cells, absolute blocks that
// shrink to their content, and the content group a document is laid out
// from.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "libraries/docview/visual_animation.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/layout/layout.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

class Hypertext : public FlowTest {};

const int32_t In = 65536;

// A text run as laid out, with the container it ended up in.
struct Placed {
  std::string text;
  int32_t x0, x1, y; // document position: left, right, baseline
  int32_t size; // points, 16.16
  Layout_Container *container;
};

std::vector<Placed> runsOf(Edr_Layout_Page *page) {
  std::vector<Placed> out;
  for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind != LayoutObject_Text) continue;
      auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      out.push_back({FlowPages_text(o), o->box.x0 + o->dx, o->box.x1 + o->dx, o->dy,
                     t->attrs != nullptr ? t->attrs->fontSize : 0, c});
    }
  }
  return out;
}

// The runs of the first page.
std::vector<Placed> firstPageRuns(Edr *doc) {
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read) != 0) return {};
  std::vector<Placed> r = runsOf(page);
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return r;
}

int count(const std::vector<Placed> &runs, const std::string &prefix) {
  int n = 0;
  for (const Placed &r : runs)
    if (r.text.rfind(prefix, 0) == 0) n++;
  return n;
}

// The visible box objects of page 0 whose source is object, as placed.
std::vector<BoundingBox> boxesOf(Edr *doc, Edr_Obj object) {
  std::vector<BoundingBox> out;
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read) != 0) return out;
  for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
      if (o->kind == LayoutObject_Box && o->source == object && !(o->flags1 & Layout_Flag1_Hidden))
        out.push_back({o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy});
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return out;
}

void drawIfAsked(Kelda_Context *ctx, Edr *doc, const char *name) {
  const char *dir = getenv("KELDA_FLOW_PNG");
  if (dir == nullptr) return;
  EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + name + ".png").c_str()), 0);
}

const char *kLong =
    "a marquee runs its words along one line however long that line is and never wraps them";

} // namespace

/* ---- marquees --------------------------------------------------------------------- */

TEST_F(Hypertext, MarqueeBlocksMoveTheirContentInAClippedContainer) {
  // A marquee of no width takes the free width (5 in) and the default
  // parameters: scrolling left, it starts just beyond its right edge. One
  // of 2 inches with parameters of its own (alternating to the right)
  // starts where it was laid out.
  struct Case {
    const char *css;
    bool own;
    int32_t width;
  } cases[] = {{"padding:2pt", false, 5 * In}, {"width:2in; padding:2pt", true, 2 * In}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      b.type(302);
      Edr_Obj s = b.section("width:5in; font-family:Arial; font-size:12pt");
      b.para(s, nullptr, "before");
      Edr_Obj m = b.displayBlock(s, Edr_StyleV__Wap_Marquee, c.css);
      if (c.own) {
        Edr_Style_Marquee *params = nullptr;
        ASSERT_EQ(Edr_Style_Marquee_create(&params), 0);
        params->behaviour = 1;
        params->direction = 1;
        params->scrollAmount = 9;
        params->scrollDelay = 100;
        params->loop = 3;
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyMarquee(&p, params);
        b.add(m, &p);
        Edr_Style_destroyProperty(&p);
      }
      b.text(m, kLong);
      b.para(s, nullptr, "after");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      drawIfAsked(ctx, doc, c.own ? "marquee-own" : "marquee-default");
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      EXPECT_EQ(page->marquee, 1) << c.css;
      std::vector<Placed> runs = runsOf(page);
      Layout_Container *mc = nullptr;
      for (Layout_Container *k = page->root; k != nullptr; k = k->next)
        if (Layout_Marquee_get(k) != nullptr) mc = k;
      ASSERT_NE(mc, nullptr) << c.css;
      const Layout_Marquee *params = Layout_Marquee_get(mc);
      const int32_t expected[5] = {c.own ? 1 : 0, c.own ? 1 : 0, c.own ? 9 : 6, c.own ? 100 : 85,
                                   c.own ? 3 : 0};
      const int32_t got[5] = {params->behaviour, params->direction, params->amount, params->delay,
                              params->loop};
      for (int i = 0; i < 5; i++) EXPECT_EQ(got[i], expected[i]) << c.css << " parameter " << i;
      // The window: the marquee's width and its padding, one line tall.
      const int32_t pad = FlowPt(2);
      EXPECT_EQ(mc->box.x0, 0) << c.css;
      EXPECT_EQ(mc->box.x1 - mc->box.x0, c.width + 2 * pad) << c.css;
      ASSERT_NE(mc->clips, nullptr);
      BoundingBox clipBox = {};
      ASSERT_EQ(Edr_Layout_Clip_getListBBox(ctx, mc->clips, &clipBox), 0);
      EXPECT_EQ(clipBox.x0, mc->box.x0);
      EXPECT_EQ(clipBox.x1, mc->box.x1);
      // All of its words on one line, in the marquee's container only,
      // wider than the page; the rest of the page is outside it.
      const Placed *first = FlowPages_find(runs, "a marquee");
      const Placed *before = FlowPages_find(runs, "before"), *after = FlowPages_find(runs, "after");
      ASSERT_TRUE(first && before && after);
      int32_t left = INT32_MAX, right = INT32_MIN;
      for (const Placed &r : runs) {
        if (r.container == mc) {
          EXPECT_EQ(r.y, first->y) << r.text;
          left = std::min(left, r.x0);
          right = std::max(right, r.x1);
        } else {
          EXPECT_TRUE(r.text == "before" || r.text == "after") << r.text;
        }
      }
      EXPECT_GT(right - left, 5 * In);
      // Scrolling to the left starts beyond the right edge of the window;
      // alternating to the right starts at its left edge.
      EXPECT_EQ(left, c.own ? pad : mc->box.x1 + pad);
      EXPECT_GT(before->y, mc->box.y1);
      EXPECT_LT(after->y, mc->box.y0);
      // A hidden box of the page stands for the container: moving it
      // moves the window and everything in it.
      Edr_Layout_StaticObject *holder = nullptr;
      for (auto *o = (Edr_Layout_StaticObject *)page->root->content; o != nullptr; o = o->next)
        if (o->kind == LayoutObject_Box &&
            ((Layout_BoxPart *)Edr_Layout_StaticObject_part(o))->container == mc)
          holder = o;
      ASSERT_NE(holder, nullptr);
      EXPECT_TRUE(holder->flags1 & Layout_Flag1_Hidden);
      BoundingBox was = mc->box;
      Edr_Layout_StaticObject_moveByOffset(holder, In, -In);
      EXPECT_EQ(mc->box.x0, was.x0 + In);
      EXPECT_EQ(mc->box.y1, was.y1 - In);
      std::vector<Placed> moved = runsOf(page);
      for (size_t i = 0; i < runs.size(); i++)
        if (runs[i].container == mc) {
          EXPECT_EQ(moved[i].x0, runs[i].x0 + In) << runs[i].text;
          EXPECT_EQ(moved[i].y, runs[i].y - In) << runs[i].text;
        }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    });
  }
}

TEST_F(Hypertext, OnlyMarqueesRunWiderThanAFlowingView) {
  // In the flow mode (a 4-inch view) a block with a width of 6 inches that
  // keeps its content to itself gets no more than the view; a marquee
  // still runs its line on beyond it.
  for (bool marquee : {false, true}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      b.type(302);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
      Edr_Obj g = b.block(s, "width:6in; overflow:hidden");
      if (marquee) b.keyword(g, Edr_StyleP_Display, Edr_StyleV__Wap_Marquee);
      b.text(g, kLong);
      Edr_Internal_Class_set(doc, Edr_Class_Reflowable);
      EXPECT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, 1, 4 * In), 0);
      std::vector<Placed> runs = firstPageRuns(doc);
      ASSERT_FALSE(runs.empty());
      int32_t right = INT32_MIN;
      int lines = 0;
      for (const Placed &r : runs) {
        right = std::max(right, r.x1);
        if (r.y != runs[0].y) lines++;
      }
      if (marquee) {
        EXPECT_EQ(lines, 0);
        EXPECT_GT(right, 4 * In);
      } else {
        EXPECT_GT(lines, 0);
        EXPECT_LE(right, 4 * In);
      }
    });
  }
}

/* ---- tables ------------------------------------------------------------------------ */

namespace {


} // namespace

TEST_F(Hypertext, WhatATableHoldsOutsideItsCellsComesFirst) {
  // Text and a block standing in a table outside its cells and caption are
  // laid out once, above the table, in the style of the table's parent; the
  // cells and the caption are laid out once, by the table.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:5in; font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "above");
    Edr_Obj t = b.displayBlock(s, Edr_StyleV_Table, "font-size:20pt");
    b.text(t, "stray text");
    Edr_Obj caption = b.displayBlock(t, Edr_StyleV_TableCaption);
    b.text(caption, "caption");
    Edr_Obj row = b.displayBlock(t, Edr_StyleV_TableRow);
    Edr_Obj cell = b.displayBlock(row, Edr_StyleV_TableCell, "border:1pt solid #000000");
    b.text(cell, "cell one");
    b.text(b.displayBlock(row, Edr_StyleV_TableCell), "cell two");
    b.para(row, nullptr, "stray block");
    b.para(s, nullptr, "below");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawIfAsked(ctx, doc, "table-pass");
    std::vector<Placed> runs = firstPageRuns(doc);
    for (const char *text : {"above", "stray text", "caption", "cell one", "cell two",
                             "stray block", "below"})
      EXPECT_EQ(count(runs, text), 1) << text;
    const Placed *above = FlowPages_find(runs, "above"), *below = FlowPages_find(runs, "below");
    const Placed *stray = FlowPages_find(runs, "stray text");
    const Placed *block = FlowPages_find(runs, "stray block"), *one = FlowPages_find(runs, "cell one");
    ASSERT_TRUE(above && stray && block && one && below);
    EXPECT_LT(stray->y, above->y);
    EXPECT_LT(block->y, stray->y);
    EXPECT_GT(block->y, one->y + FlowPt(12)); // above the cell's line, not beside it
    EXPECT_LT(below->y, one->y);
    EXPECT_NEAR(stray->size / 65536.0, 12, 0.01);
    EXPECT_NEAR(block->size / 65536.0, 12, 0.01);
    EXPECT_NEAR(one->size / 65536.0, 20, 0.01);
    // The table's border stays with the cell, under the stray content.
    std::vector<BoundingBox> borders = boxesOf(doc, cell);
    ASSERT_EQ(borders.size(), 1u);
    EXPECT_LT(borders[0].y1, block->y);
  });
}

TEST_F(Hypertext, ATableWithNothingOutsideItsCellsKeepsTheMarginAboveIt) {
  // The pass over the table finds nothing: the table stands where it stood
  // without one, half an inch of margin below the paragraph above it.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:5in; font-family:Arial; font-size:12pt");
    b.para(s, "margin-bottom:0.5in", "above");
    Edr_Obj t = b.displayBlock(s, Edr_StyleV_Table);
    Edr_Obj row = b.displayBlock(t, Edr_StyleV_TableRow);
    b.text(b.displayBlock(row, Edr_StyleV_TableCell), "cell");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> runs = firstPageRuns(doc);
    const Placed *above = FlowPages_find(runs, "above"), *cell = FlowPages_find(runs, "cell");
    ASSERT_TRUE(above && cell);
    // Two 12-point lines and the margin between the baselines.
    EXPECT_GE(above->y - cell->y, In / 2 + FlowPt(12));
    EXPECT_LE(above->y - cell->y, In / 2 + FlowPt(32));
  });
}

/* ---- absolute blocks --------------------------------------------------------------- */

TEST_F(Hypertext, AbsoluteBlocksWithoutAWidthShrinkToTheirContent) {
  // On a 5-inch page: blocks at explicit offsets are as wide as their text
  // (with padding and border) unless both sides are given; auto margins
  // centre a block of a width between its two offsets.
  const int32_t edge = FlowPt(3) + FlowPt(1); // padding and border
  struct Case {
    const char *css;
    int32_t x0, x1; // INT32_MIN: follows from the text
    int32_t top;
  } cases[] = {
      {"top:1in; left:1in", In, INT32_MIN, In},
      {"top:2in; right:1in; margin:0.25in", INT32_MIN, 4 * In - In / 4, 2 * In + In / 4},
      {"top:3in; left:1in; text-align:center", In, INT32_MIN, 3 * In},
      {"top:4in; left:1in; right:1in", In, 4 * In, 4 * In},
      // The width is the content's: padding and border come on top.
      {"top:5in; left:0; right:0; width:2in; margin-left:auto; margin-right:auto",
       In * 3 / 2 - edge, In * 7 / 2 + edge, 5 * In},
      // Centred in the 4 inches between the offsets.
      {"top:6in; left:1in; right:0; width:2in; margin-left:auto; margin-right:auto", 2 * In - edge,
       4 * In + edge, 6 * In},
  };
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:5in; height:6in; font-family:Arial; font-size:12pt");
    std::vector<Edr_Obj> blocks;
    int i = 0;
    for (const Case &c : cases) {
      std::string css = std::string("position:absolute; padding:3pt; border:1pt solid #000000; ") + c.css;
      Edr_Obj g = b.block(s, css.c_str());
      b.text(g, ("text" + std::to_string(i++)).c_str());
      blocks.push_back(g);
    }
    b.para(s, nullptr, "flow");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawIfAsked(ctx, doc, "absolute");
    std::vector<Placed> runs = firstPageRuns(doc);
    const Placed *flow = FlowPages_find(runs, "flow");
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->x0, 0); // absolute blocks take no room in the flow
    for (size_t k = 0; k < blocks.size(); k++) {
      const Case &c = cases[k];
      const Placed *text = FlowPages_find(runs, "text" + std::to_string(k));
      std::vector<BoundingBox> box = boxesOf(doc, blocks[k]);
      ASSERT_TRUE(text != nullptr && box.size() == 1) << c.css;
      int32_t x0 = c.x0 != INT32_MIN ? c.x0 : text->x0 - edge;
      int32_t x1 = c.x1 != INT32_MIN ? c.x1 : text->x1 + edge;
      EXPECT_NEAR(box[0].x0, x0, 4) << c.css;
      EXPECT_NEAR(box[0].x1, x1, 4) << c.css;
      EXPECT_NEAR(box[0].y1, -c.top, 4) << c.css;
      // The text starts inside the border: shrunk boxes hold just the
      // text, and moved boxes took their text along.
      EXPECT_NEAR(text->x0, box[0].x0 + edge, 4) << c.css;
    }
  });
}

/* ---- the content group -------------------------------------------------------------- */

TEST_F(Hypertext, ADocumentIsLaidOutFromItsContentGroup) {
  // A section holding a document group whose second child is its content
  // (the first, say a head, is not laid out): the content inherits from the
  // document group, not from the section. A section whose first group
  // holds only text has no content group and is laid out whole.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:5in; font-family:Arial; font-size:30pt");
    Edr_Obj html = b.block(s, "font-family:Arial; font-size:10pt");
    b.para(html, nullptr, "head text");
    Edr_Obj body = b.block(html, "margin-left:1in");
    b.para(body, nullptr, "body text");
    b.para(s, nullptr, "after the document");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> runs = firstPageRuns(doc);
    const Placed *text = FlowPages_find(runs, "body text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(count(runs, "head text"), 0);
    EXPECT_EQ(count(runs, "after the document"), 0);
    EXPECT_NEAR(text->size / 65536.0, 10, 0.01);
    EXPECT_EQ(text->x0, In);
  });
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:5in; font-family:Arial; font-size:12pt");
    b.para(s, nullptr, "first");
    b.para(s, nullptr, "second");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> runs = firstPageRuns(doc);
    EXPECT_EQ(count(runs, "first"), 1);
    EXPECT_EQ(count(runs, "second"), 1);
  });
}

/* ---- memory -------------------------------------------------------------------------- */

TEST_F(Hypertext, EveryAllocationFailureEndsCleanly) {
  // A content group holding a marquee with a marquee inside, a table with
  // stray text and a marquee in its cell, and an absolute block.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj html = b.block(b.section("width:3in"), "font-family:Arial; font-size:12pt");
    b.block(html, "display:none");
    Edr_Obj body = b.block(html);
    Edr_Obj m = b.displayBlock(body, Edr_StyleV__Wap_Marquee, "width:1in; padding:1pt");
    b.text(m, "moving words");
    Edr_Obj inner = b.displayBlock(m, Edr_StyleV__Wap_Marquee);
    b.text(inner, "inner");
    Edr_Obj t = b.displayBlock(body, Edr_StyleV_Table);
    b.text(t, "stray");
    Edr_Obj cell = b.displayBlock(b.displayBlock(t, Edr_StyleV_TableRow), Edr_StyleV_TableCell);
    b.text(cell, "cell");
    Edr_Obj inCell = b.displayBlock(cell, Edr_StyleV__Wap_Marquee);
    b.text(inCell, "in a cell");
    b.para(body, "position:absolute; top:1in; right:0; border:1pt solid #000000", "absolute");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Placed> runs = firstPageRuns(doc);
    for (const char *text : {"moving", "inner", "stray", "cell", "in a cell", "absolute"})
      EXPECT_EQ(count(runs, text), 1) << text;
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    EXPECT_EQ(page->marquee, 1);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    FlowDoc_expectEveryFailureEndsCleanly(doc, 50);
  });
}
