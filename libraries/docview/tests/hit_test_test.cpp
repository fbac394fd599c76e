// Hit testing, nearest links, focus stepping and UI events.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/geo_nav.h"
#include "libraries/docview/hit_test.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"

namespace {

class HitTest : public VisualTest {
protected:
  void TearDown() override {
    Docview_slot(ctx)->navigationSetting = 0;
    VisualTest::TearDown();
  }
};

TEST_F(HitTest, TheLastDrawnObjectWinsAndPointsBecomeRelative) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj p = d.group(d.section());
    Edr_Obj under = d.text(p, "under"), over = d.text(p, "over");
    Layout_Container *r = d.page(0, 0);
    d.block(r, under, boxAt(1, 1, 2, 2));
    d.block(r, over, boxAt(2, 2, 2, 2));
    Edr_Layout_StaticObject *bad = d.block(r, under, boxAt(0, 0, 1, 1));
    std::swap(bad->box.x0, bad->box.x1); // x1 < x0: passed over
    d.commit();
    struct Case {
      double x, y;
      Edr_Obj expected;
    } cases[] = {{1.5, 1.5, under}, {2.5, 2.5, over}, {3.5, 3.5, over}, {0.5, 0.5, nullptr}, {6, 6, nullptr}};
    for (const Case &c : cases) {
      Point pt = {in(c.x), -in(c.y)};
      Edr_Obj obj = nullptr;
      BoundingBox box;
      ASSERT_EQ(Edr_Layout_getObjectAtDocPoint(d.doc, &obj, &pt, nullptr, &box, nullptr, nullptr,
                                               nullptr, Point{0, 0}, nullptr, d.pageAt(0), 0),
                0);
      EXPECT_EQ(obj, c.expected) << c.x << "," << c.y;
      if (obj == over) {
        EXPECT_EQ(pt.x, in(c.x) - in(2));
        EXPECT_EQ(box.y1, -in(2));
      }
      Edr_Obj_releaseHandle(d.doc, obj);
    }
  });
}

// Paths hit where they are drawn, not over their whole box; objects of
// class 0x1000 only where a selection highlight is drawn.
TEST_F(HitTest, PathsHitExactlyAndSelectedObjectsOnlyUnderTheSelection) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj p = d.group(d.section());
    Edr_Obj tri = d.text(p, "triangle"), editable = d.text(p, "editable");
    Layout_Container *r = d.page(0, 0);
    d.shape(r, tri, boxAt(1, 1, 2, 2), true);
    d.block(r, editable, boxAt(4, 1, 2, 1));
    d.commit();
    Edr_Hittest *t = nullptr;
    ASSERT_EQ(Edr_Hittest_create(ctx, d.doc, 1, &t), 0);
    // The triangle's corners lie at the box's top-left, bottom-left and
    // bottom-right: its top-right half is empty.
    struct Case {
      double x, y;
      Edr_Obj expected;
    } cases[] = {{1.2, 2.8, tri}, {1.2, 1.2, tri}, {2.8, 2.8, tri}, {2.8, 1.2, nullptr},
                 {2.2, 1.6, nullptr}, {1.6, 2.2, tri}};
    for (const Case &c : cases) {
      Point pt = {in(c.x), -in(c.y)};
      Edr_Obj obj = nullptr;
      ASSERT_EQ(Edr_Hittest_getObjectAtDocPoint(t, &obj, nullptr, &pt, nullptr, nullptr, nullptr,
                                                d.pageAt(0), 0),
                0);
      EXPECT_EQ(obj, c.expected) << c.x << "," << c.y;
      Edr_Obj_releaseHandle(d.doc, obj);
    }
    // Class 0x1000: nothing before a selection is drawn, then only under it.
    auto at = [&](double x) {
      Point pt = {in(x), -in(1.5)};
      Edr_Obj obj = nullptr;
      EXPECT_EQ(Edr_Hittest_getObjectAtDocPoint(t, &obj, nullptr, &pt, nullptr, nullptr, nullptr,
                                                d.pageAt(0), Edr_Nearest_EditableSelected),
                0);
      Edr_Obj_releaseHandle(d.doc, obj);
      return obj;
    };
    EXPECT_EQ(at(4.5), nullptr);
    Wasp_Path *sel = nullptr;
    ASSERT_EQ(Wasp_Path_create(&sel, 0x10000), 0);
    BoundingBox selBox = boxAt(4, 1, 1, 1);
    ASSERT_EQ(Wasp_Path_box(sel, &selBox), 0);
    const uint8_t colour[4] = {0, 0, 255, 64};
    ASSERT_EQ(Layout_updateDecorations(ctx, nullptr, r, Point{0, 0}, sel, nullptr, 0, colour, 1,
                                       colour, 0),
              0);
    EXPECT_EQ(at(4.5), editable);
    EXPECT_EQ(at(5.5), nullptr) << "inside the object, outside the selection";
    // The nearest selected object: likewise only from a point under the
    // selection, tested on the tester's screen (the editable object being
    // the one the editing hooks call editable).
    static Edr_Obj editableOne;
    editableOne = editable;
    d.doc->editCallbacks.isObjEditable = [](Edr *, Edr_Obj o, int *yes, void *) {
      *yes = o == editableOne;
      return 0;
    };
    auto nearest = [&](double x) {
      Point pt = {in(x), -in(1.5)};
      Wasp_Transform tr;
      Edr_Hittest_getTransform(t, pt, &tr);
      Edr_Obj obj = nullptr;
      Edr *objDoc = nullptr;
      EXPECT_EQ(Edr_Layout_getNearestLinkObject(d.doc, &obj, &pt, nullptr, nullptr, nullptr, nullptr,
                                                d.pageAt(0), nullptr, Edr_Nearest_EditableSelected,
                                                &objDoc, t->scratch, &tr, d.pageAt(0)),
                0);
      if (obj != nullptr) Edr_Obj_releaseHandle(objDoc, obj);
      if (objDoc != nullptr) Edr_destroy(objDoc);
      return obj;
    };
    EXPECT_EQ(nearest(4.5), editable);
    EXPECT_EQ(nearest(5.5), nullptr);
    d.doc->editCallbacks.isObjEditable = nullptr;
    // The decoration test itself: a focus decoration is not a selection.
    Wasp_Transform tr;
    Edr_Hittest_getTransform(t, Point{in(4.5), -in(1.5)}, &tr);
    int hit = -1;
    Point pixel = {Edr_Hittest_ScratchPixel, Edr_Hittest_ScratchPixel};
    EXPECT_EQ(Edr_Visual_pointIsWithinDecorationLimits(d.doc, d.pageAt(0), nullptr, t->scratch, &tr,
                                                       pixel, &hit),
              0);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(Edr_Visual_pointIsWithinDecorationLimits(d.doc, d.pageAt(0), r, t->scratch, &tr,
                                                       pixel, &hit),
              0);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(Edr_Visual_pointIsWithinDecorationLimits(d.doc, d.pageAt(0), nullptr, nullptr, &tr,
                                                       pixel, &hit),
              16);
    Edr_Hittest_destroy(t);
  });
}

TEST_F(HitTest, PointsInsideAFrameFindTheFramedDocumentsObjects) {
  run([&] {
    VisualDoc parent(ctx), child(ctx);
    Edr_Obj view = parent.frame(parent.section(), child);
    Edr_Obj inner = child.text(child.group(child.section()), "inner");
    Layout_Container *c = child.page(0, 0, 3, 3);
    child.block(c, inner, boxAt(1, 1, 1, 1));
    child.commit();
    Layout_Container *r = parent.page(0, 0);
    parent.viewContainer(r, view, boxAt(2, 3, 3, 3));
    parent.commit();
    Edr_Hittest *t = nullptr;
    ASSERT_EQ(Edr_Hittest_create(ctx, parent.doc, 1, &t), 0);
    // (3.5, 4.5) on the page is (1.5, 1.5) in the frame.
    Point pt = {in(3.5), -in(4.5)};
    Edr_Obj obj = nullptr;
    Edr *innerDoc = nullptr;
    ASSERT_EQ(Edr_Hittest_getObjectAtDocPoint(t, &obj, &innerDoc, &pt, nullptr, nullptr, nullptr,
                                              parent.pageAt(0), 0),
              0);
    EXPECT_EQ(obj, inner);
    EXPECT_EQ(innerDoc, child.doc);
    EXPECT_EQ(pt.x, in(0.5));
    Edr_Obj_releaseHandle(child.doc, obj);
    Edr_destroy(innerDoc);
    // A view shown at twice its size: the point maps back through it.
    const int32_t twice[6] = {0x20000, 0, 0, 0x20000, 0, 0};
    memcpy(Edr_getViewData(view)->transform, twice, sizeof twice);
    struct Case {
      double x, y;
      Edr_Obj expected;
    } cases[] = {{3.5, 4.5, nullptr}, {4.9, 5.9, inner}};
    for (const Case &k : cases) {
      pt = {in(k.x), -in(k.y)};
      obj = nullptr;
      innerDoc = nullptr;
      ASSERT_EQ(Edr_Hittest_getObjectAtDocPoint(t, &obj, &innerDoc, &pt, nullptr, nullptr, nullptr,
                                                parent.pageAt(0), 0),
                0);
      EXPECT_EQ(obj, k.expected) << k.x;
      if (obj != nullptr) {
        EXPECT_NEAR(pt.x, in(0.45), 2) << "(2.9, 2.9) in the frame is (1.45, 1.45) in its page";
        Edr_Obj_releaseHandle(child.doc, obj);
      }
      if (innerDoc != nullptr) Edr_destroy(innerDoc);
    }
    Edr_Hittest_destroy(t);
    child.close();
  });
}

// A point beside a line, in its paragraph's box beyond the line's end, is
// nearest (mode 4, the innermost group) to that line's text, not to the
// paragraph holding it nor the line below; past the paragraph mark ending
// the line, the offset is the mark's, before it, not after it.
TEST_F(HitTest, APointBesideALineFindsTheEndOfThatLine) {
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) GTEST_SKIP() << "Liberation Mono is not installed";
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    VisualDoc d(ctx);
    Edr_Obj section = d.section();
    Layout_Container *r = d.page(0, 0);
    Edr_Obj paras[2], marks[2];
    const char *lines[2] = {"short", "a longer line"};
    for (int i = 0; i < 2; i++) {
      paras[i] = d.group(section);
      Edr_Obj line = d.text(paras[i], lines[i]);
      const uint16_t mark = 0x2029;
      ASSERT_EQ(Edr_Primitive_text(d.doc, paras[i], 2, &marks[i], &mark, 1), 0);
      d.held.push_back(marks[i]);
      // The paragraph's box spans the page's width; its line and mark lie
      // at its left.
      double width = 0.1 * (double)strlen(lines[i]);
      d.block(r, paras[i], boxAt(0, 1 + i, 6, 1));
      d.run(r, line, boxAt(0, 1 + i, width, 1));
      d.run(r, marks[i], boxAt(width, 1 + i, 0.1, 1));
      for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o != nullptr; o = o->next)
        if (o->kind == LayoutObject_Text) ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs = &attrs;
    }
    d.commit();
    for (int i = 0; i < 2; i++) {
      Point p = {in(5), -in(1.5 + i)};
      Edr_Obj obj = nullptr;
      Edr *objDoc = nullptr;
      int32_t offset = -1;
      int after = -1;
      ASSERT_EQ(Edr_Layout_getNearestLinkObject(d.doc, &obj, &p, nullptr, nullptr, &offset, &after, d.pageAt(0),
                                                nullptr, Edr_Nearest_Groups, &objDoc),
                0);
      EXPECT_EQ(obj, marks[i]) << "line " << i;
      EXPECT_EQ(offset, 0);
      EXPECT_EQ(after, 0);
      if (obj != nullptr) Edr_Obj_releaseHandle(objDoc, obj);
      if (objDoc != nullptr) Edr_destroy(objDoc);
    }
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o != nullptr; o = o->next)
      if (o->kind == LayoutObject_Text) ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs = nullptr;
  });
}

// A caret in an empty paragraph goes before its mark: the first text of a
// paragraph holding only paragraph and line marks, in a run of its own or
// not; a paragraph with other text, or none, has no such mark.
TEST_F(HitTest, AnEmptyParagraphsMarkIsItsFirstText) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj section = d.section();
    struct Row {
      const char *name;
      std::vector<std::string> runs; // each in a run group of its own; MARK: the mark
      int expected;                  // the run whose text is the mark, or -1
    } rows[] = {
        {"a mark alone", {"MARK"}, 0},
        {"a line break, then the mark", {"\n", "MARK"}, 0},
        {"a carriage return", {"\r"}, 0},
        {"text, then the mark", {"x", "MARK"}, -1},
        {"a space, then the mark", {" ", "MARK"}, -1},
        {"no text at all", {}, -1},
    };
    for (const Row &row : rows) {
      Edr_Obj para = d.group(section);
      std::vector<Edr_Obj> texts;
      for (const std::string &r : row.runs) {
        Edr_Obj run = d.group(para);
        if (r == "MARK") {
          const uint16_t mark = 0x2029;
          Edr_Obj t = nullptr;
          ASSERT_EQ(Edr_Primitive_text(d.doc, run, 2, &t, &mark, 1), 0);
          d.held.push_back(t);
          texts.push_back(t);
        } else {
          texts.push_back(d.text(run, r));
        }
      }
      Edr_Obj mark = nullptr;
      ASSERT_EQ(Edr_Layout_getEmptyParagraphMark(d.doc, para, &mark), 0) << row.name;
      EXPECT_EQ(mark, row.expected < 0 ? nullptr : texts[(size_t)row.expected]) << row.name;
      if (mark != nullptr) Edr_Obj_releaseHandle(d.doc, mark);
    }
    Edr_Obj mark = nullptr;
    EXPECT_EQ(Edr_Layout_getEmptyParagraphMark(d.doc, nullptr, &mark), Error_MissingArgument);
    EXPECT_EQ(mark, nullptr);
  });
}

// Four links in a row inside a visible box, drawn left to right and top to
// bottom: (1,1) (3,1) (1,3) (3,3) inches, one inch square.
struct Grid {
  VisualDoc d;
  Edr_Obj links[4];
  explicit Grid(Kelda_Context *ctx) : d(ctx) {
    Edr_Obj p = d.group(d.section());
    Layout_Container *r = d.page(0, 0);
    const double at[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
    for (int i = 0; i < 4; i++) {
      links[i] = d.link(p);
      d.run(r, d.text(links[i], "link"), boxAt(at[i][0], at[i][1], 1, 1));
    }
    d.commit();
    d.dropHandles();
  }
};

TEST_F(HitTest, NearestLinksInTheFourDirections) {
  run([&] {
    Grid g(ctx);
    BoundingBox visible = boxAt(0, 0, 8, 8);
    struct Case {
      uint32_t mode;
      int expected;
    } cases[] = {{8, 0}, {10, 1}, {12, 1}, {14, 3}}; // ties: 12 and 14 take the later
    for (const Case &c : cases) {
      Point p = {0, 0};
      Edr_Obj obj = nullptr;
      Edr *objDoc = nullptr;
      ASSERT_EQ(Edr_Layout_getNearestLinkObject(g.d.doc, &obj, &p, nullptr, nullptr, nullptr, nullptr,
                                                g.d.pageAt(0), &visible, c.mode | 0x41, &objDoc),
                0);
      ASSERT_NE(obj, nullptr) << "mode " << c.mode;
      EXPECT_EQ(Edr_getParentObject(obj), g.links[c.expected]) << "mode " << c.mode;
      Edr_Obj_releaseHandle(objDoc, obj);
      Edr_destroy(objDoc);
    }
  });
}

// One destination step from a link's box: the nearest link that way, held
// for the caller; nothing beyond the last one.
TEST_F(HitTest, DestinationStepsFindTheNextLinkThatWay) {
  run([&] {
    Grid g(ctx);
    struct Case {
      int from, direction, to; // -1: none
    } cases[] = {{0, GeoNav_Right, 1}, {0, GeoNav_Down, 2}, {3, GeoNav_Left, 2}, {1, GeoNav_Right, -1}};
    const double at[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
    for (const Case &k : cases) {
      Edr *doc = g.d.doc;
      Edr_Obj obj = g.links[k.from];
      Edr_Layout_StaticObject *area = nullptr;
      BoundingBox box = boxAt(at[k.from][0], at[k.from][1], 1, 1);
      ASSERT_EQ(GeoNav_Destinations_nextDest(g.d.doc, k.direction, &doc, &obj, &area, &box, -1, nullptr), 0);
      if (k.to < 0) {
        EXPECT_EQ(doc, nullptr) << k.from << " " << k.direction;
        EXPECT_EQ(obj, nullptr);
        continue;
      }
      ASSERT_NE(obj, nullptr) << k.from << " " << k.direction;
      EXPECT_TRUE(obj == g.links[k.to] || Edr_getParentObject(obj) == g.links[k.to])
          << k.from << " " << k.direction;
      GeoNav_Record held = {doc, obj, area, {}, 0, {}};
      GeoNav_Record_release(&held);
    }
    drain();
  });
}

TEST_F(HitTest, LinkOrderStepsWrapUnlessForbidden) {
  run([&] {
    Grid g(ctx);
    ASSERT_EQ(Edr_Focus_set(g.d.doc, g.links[3], nullptr, 0), 0);
    ASSERT_EQ(Edr_Focus_step(g.d.doc, GeoNav_Right | GeoNav_NoWrap, nullptr), 0);
    EXPECT_EQ(g.d.visual()->focus, g.links[3]);
    ASSERT_EQ(Edr_Focus_step(g.d.doc, GeoNav_Right, nullptr), 0);
    EXPECT_EQ(g.d.visual()->focus, g.links[0]);
    ASSERT_EQ(Edr_Focus_step(g.d.doc, GeoNav_Left, nullptr), 0);
    EXPECT_EQ(g.d.visual()->focus, g.links[3]);
    ASSERT_EQ(Edr_Focus_step(g.d.doc, GeoNav_Left | 2, nullptr), 0);
    EXPECT_EQ(g.d.visual()->focus, g.links[1]) << "the low byte skips links";
    drain();
  });
}

// Link order goes through framed documents: a frame stands for its
// document's links, and at their end the order goes on after the frame.
TEST_F(HitTest, LinkOrderStepsThroughFramedDocuments) {
  run([&] {
    VisualDoc parent(ctx), child(ctx);
    Edr_Obj cs = child.group(child.section());
    Edr_Obj c1 = child.link(cs), c2 = child.link(cs);
    Layout_Container *cr = child.page(0, 0, 3, 3);
    child.run(cr, child.text(c1, "one"), boxAt(0.5, 0.5, 1, 0.25));
    child.run(cr, child.text(c2, "two"), boxAt(0.5, 1.5, 1, 0.25));
    child.commit();
    Edr_Obj ps = parent.group(parent.section());
    Edr_Obj a = parent.link(ps);
    Edr_Obj frameGroup = nullptr;
    Edr_Obj view = parent.frame(ps, child, &frameGroup);
    Edr_Obj b = parent.link(ps);
    Layout_Container *r = parent.page(0, 0);
    parent.run(r, parent.text(a, "a"), boxAt(1, 1, 1, 0.25));
    parent.viewContainer(r, view, boxAt(1, 2, 3, 3));
    parent.run(r, parent.text(b, "b"), boxAt(1, 6, 1, 0.25));
    parent.commit();

    auto focus = [&]() -> std::pair<Edr *, Edr_Obj> {
      Edr *fdoc = nullptr;
      Edr_Obj obj = nullptr;
      Edr_Focus_getEdr(parent.doc, nullptr, nullptr, &fdoc, &obj, nullptr, nullptr);
      std::pair<Edr *, Edr_Obj> out = {fdoc, obj};
      if (obj != nullptr) Edr_Obj_releaseHandle(fdoc, obj);
      if (fdoc != nullptr) Edr_destroy(fdoc);
      return out;
    };
    ASSERT_EQ(Edr_Focus_set(parent.doc, a, nullptr, 0), 0);
    struct Step {
      int direction;
      Edr *doc;
      Edr_Obj obj;
    } steps[] = {
        {GeoNav_Right, child.doc, c1}, {GeoNav_Right, child.doc, c2},
        {GeoNav_Right, parent.doc, b}, {GeoNav_Right | GeoNav_NoWrap, parent.doc, b},
        {GeoNav_Right, parent.doc, a}, {GeoNav_Left, parent.doc, b},
        {GeoNav_Left, child.doc, c2},  {GeoNav_Left | 2, parent.doc, a},
    };
    for (const Step &k : steps) {
      ASSERT_EQ(Edr_Focus_step(parent.doc, k.direction, nullptr), 0);
      auto f = focus();
      EXPECT_EQ(f.first, k.doc) << "direction " << std::hex << k.direction;
      EXPECT_EQ(f.second, k.obj) << "direction " << std::hex << k.direction;
    }
    EXPECT_EQ(child.visual()->focus, nullptr) << "leaving the frame took its focus";
    // A frame focused as a whole starts the order at its document's links.
    ASSERT_EQ(Edr_Focus_set(parent.doc, frameGroup, nullptr, 0), 0);
    ASSERT_EQ(Edr_Focus_step(parent.doc, GeoNav_Right, nullptr), 0);
    EXPECT_EQ(focus().second, c1);
    ASSERT_EQ(Edr_Focus_remove(parent.doc), 0);
    drain();
    child.close();
  });
}

TEST_F(HitTest, NothingFocusedLeavesTheFocusAndReportsStatus2) {
  run([&] {
    Grid g(ctx);
    for (uint32_t nav : {0u, 1u}) {
      Docview_slot(ctx)->navigationSetting = nav;
      int status = -1;
      auto accept = [](Edr *, Edr *, Edr_Obj, const BoundingBox *, int, void *) { return 0; };
      EXPECT_EQ(Edr_Focus_stepWithCheck(g.d.doc, GeoNav_Right, nullptr, accept, nullptr, &status), 0);
      EXPECT_EQ(status, 2);
      EXPECT_EQ(g.d.visual()->focus, nullptr);
    }
  });
}

// Links at boxes given in units of 1/10 inch, in document coordinates; the
// first is focused and the step goes right.
struct Boxes {
  VisualDoc d;
  std::vector<Edr_Obj> links;
  Boxes(Kelda_Context *ctx, std::initializer_list<BoundingBox> boxes) : d(ctx) {
    Edr_Obj p = d.group(d.section());
    Layout_Container *r = d.page(0, 0, 20, 20);
    for (BoundingBox b : boxes) {
      Edr_Obj l = d.link(p);
      const int32_t u = in(0.1);
      d.run(r, d.text(l, "x"), BoundingBox{b.x0 * u, b.y0 * u, b.x1 * u, b.y1 * u});
      links.push_back(l);
    }
    d.commit();
  }
  int stepRight() {
    EXPECT_EQ(Edr_Focus_set(d.doc, links[0], nullptr, 0), 0);
    EXPECT_EQ(Edr_Focus_step(d.doc, GeoNav_Right, nullptr), 0);
    for (size_t i = 0; i < links.size(); i++)
      if (d.visual()->focus == links[i]) return (int)i;
    return -1;
  }
};

TEST_F(HitTest, GeometricStepsPreferStraightMovesInTheirBand) {
  Docview_slot(ctx)->navigationSetting = 1;
  run([&] {
    // The search picks (12,11)-(22,21) (score 13), wholly above the focus; a
    // candidate in the focus's own band replaces it, one beyond its far edge
    // does not.
    Boxes near(ctx, {{0, 0, 10, 10}, {12, 11, 22, 21}, {15, 2, 25, 8}});
    EXPECT_EQ(near.stepRight(), 2);
    Boxes far(ctx, {{0, 0, 10, 10}, {12, 11, 22, 21}, {40, 2, 50, 8}});
    EXPECT_EQ(far.stepRight(), 1);
    drain();
  });
}

TEST_F(HitTest, ObstructedCandidatesFallBack) {
  Docview_slot(ctx)->navigationSetting = 1;
  run([&] {
    const BoundingBox K = {10, 0, 20, 10}, B = {40, 20, 50, 30}, F = {60, 0, 70, 10};
    // Fully hidden behind an area to the left that spans the corridor: never
    // chosen; the farther clear one is.
    Boxes full(ctx, {K, B, F, {5, 12, 35, 28}});
    EXPECT_EQ(full.stepRight(), 2);
    Boxes fullAlone(ctx, {K, B, {5, 12, 35, 28}});
    EXPECT_EQ(fullAlone.stepRight(), 0) << "nothing to go to";
    // Partly hidden: the fallback, taken only when nothing clear is found.
    Boxes partial(ctx, {K, B, F, {5, 18, 35, 28}});
    EXPECT_EQ(partial.stepRight(), 2);
    Boxes partialAlone(ctx, {K, B, {5, 18, 35, 28}});
    EXPECT_EQ(partialAlone.stepRight(), 1);
    drain();
  });
}

TEST_F(HitTest, AHeldDirectionKeyStepsOnTheFirstDownAndOnTheUp) {
  run([&] {
    Grid g(ctx);
    Edr_Hittest *t = nullptr;
    ASSERT_EQ(Edr_Hittest_create(ctx, g.d.doc, 1, &t), 0);
    BoundingBox visible = boxAt(0, 0, 8, 8);
    Edr_UIEvent down = {Edr_UI_KeyDown, Edr_UIKey_Right, 0, 0}, up = {Edr_UI_KeyUp, Edr_UIKey_Right, 0, 0};
    // Nothing focused: the first key focuses the leftmost link.
    EXPECT_EQ(Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &down, &visible), 1);
    EXPECT_EQ(g.d.visual()->focus, g.links[0]);
    EXPECT_EQ(Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &up, &visible), 0);
    EXPECT_EQ(g.d.visual()->focus, g.links[0]) << "a single press steps once";
    // Held: repeats do nothing, the release steps once more.
    Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &down, &visible);
    EXPECT_EQ(g.d.visual()->focus, g.links[1]);
    Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &down, &visible);
    Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &down, &visible);
    EXPECT_EQ(g.d.visual()->focus, g.links[1]);
    Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &up, &visible);
    EXPECT_EQ(g.d.visual()->focus, g.links[2]);
    // A press on a link focuses it; a second press makes it active.
    Edr_UIEvent press = {Edr_UI_PointerDown, 1, in(3.5), -in(3.5)};
    EXPECT_EQ(Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &press, &visible), 1);
    EXPECT_EQ(g.d.visual()->focus, g.links[3]);
    EXPECT_EQ(g.d.visual()->strength, 0);
    Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &press, &visible);
    EXPECT_EQ(g.d.visual()->strength, 2);
    Edr_UIEvent miss = {Edr_UI_PointerDown, 1, in(7), -in(7)};
    Edr_Hittest_handleUIEvent(t, g.d.pageAt(0), &miss, &visible);
    EXPECT_EQ(g.d.visual()->focus, nullptr);
    Edr_Hittest_destroy(t);
    drain();
  });
}

// A click on a server-side image map adds the point, in the image's own
// pixels, to the link's query.
TEST_F(HitTest, AServerImageMapAddsTheClickPositionToTheLink) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj link = d.link(d.group(d.section()), "http://example.com/map");
    Edr_Obj image = nullptr, held = nullptr;
    ASSERT_EQ(Edr_Object_createObject(d.doc, &image, Edr_ObjectType_Image, sizeof(Edr_ImageData)), 0);
    memset(Edr_getImageUrlData(image), 0, sizeof(Edr_ImageData));
    Edr_getImageUrlData(image)->requestedWidth = 200;
    Edr_getImageUrlData(image)->requestedHeight = 100;
    ASSERT_EQ(Edr_writeLockDocument(d.doc), 0);
    ASSERT_EQ(Edr_insertObjectInternal(d.doc, link, Edr_InsertPosition_LastChild, image, nullptr, 1, &held), 0);
    Edr_writeUnlockDocument(d.doc);
    d.held.push_back(held);
    Layout_Container *r = d.page(0, 0);
    d.block(r, held, boxAt(1, 1, 2, 1));
    d.commit();
    EXPECT_EQ(CDE_isServerImageMap(d.doc, link), 0) << "not marked";
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property prop;
    Edr_Style_initialiseProperty(&prop);
    Edr_Style_setPropertyNumber(&prop, Cde_Style_ServerImageMap, 1);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &prop), 0);
    ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(d.doc, link, rule), 0);
    EXPECT_EQ(CDE_isServerImageMap(d.doc, link), 1);
    // The middle of the 2 × 1 inch box, halfway up: pixel (100, 50).
    Edr_DomEvent click = {};
    click.word[5] = in(1);
    click.word[6] = in(0.5);
    click.word[16] = (intptr_t)link;
    struct Case {
      const char *url;
      const char *query;
    } cases[] = {{"http://example.com/map", "100,50"}, {"map", "100,50"}, {"ftp://example.com/map", nullptr}};
    for (const Case &c : cases) {
      Url *u = Url_createFromUtf8(c.url);
      ASSERT_EQ(CDE_handleServerImageMap(d.doc, &click, u), 0);
      char *q = nullptr;
      Url_extractSegmentStr(u, Url_Query, &q);
      if (c.query == nullptr)
        EXPECT_EQ(q, nullptr) << c.url;
      else
        EXPECT_STREQ(q, c.query) << c.url;
      Pal_Mem_free(q);
      Url_destroy(u);
    }
  });
}

} // namespace
