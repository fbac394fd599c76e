// Embedded views in the line: the container that shows the nested page,
// its hidden placeholder, default and page sizes, scaling to the line in a
// flow mode and moving to the next line.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

const int32_t In = 65536;

class ViewLayout : public FlowTest {};

struct Found {
  Layout_Container *container = nullptr;
  Edr_Layout_StaticObject *placeholder = nullptr;
  std::vector<std::pair<int32_t, int32_t>> texts; // x0, y1 of each text run
  int views = 0;
};

Found find(Layout_Container *root, Edr_Obj view) {
  Found f;
  for (Layout_Container *c = root; c != nullptr; c = c->next) {
    if (c->kind == Layout_Container_View && c->content == view) {
      f.container = c;
      f.views++;
    }
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind == LayoutObject_Text) f.texts.push_back({o->box.x0 + o->dx, o->box.y1 + o->dy});
      if (o->kind != LayoutObject_Box) continue;
      auto *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      if (b->container != nullptr && o->source == view) f.placeholder = o;
    }
  }
  return f;
}

// A nested document of one page width x height inches, laid out.
Edr *nestedPage(Kelda_Context *ctx, const char *size) {
  Edr *nested = nullptr;
  Edr_Obj root = nullptr;
  EXPECT_EQ(Edr_create(ctx, &nested, &root), 0);
  FlowDoc b(nested, root);
  Edr_Obj s = b.section((std::string(size) + "; font-family:Liberation Sans; font-size:12pt").c_str());
  b.para(s, nullptr, "Nested.");
  EXPECT_EQ(FlowDoc_layout(nested), 0);
  Edr_Obj_releaseHandle(nested, root);
  return nested;
}

Edr_Obj viewOf(Edr *doc, Edr_Obj parent, Edr *nested) {
  const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
  Edr_Obj view = nullptr;
  EXPECT_EQ(Edr_Primitive_view(doc, parent, 2, &view, nested, identity, 0, 0), 0);
  return view;
}

} // namespace

// In pages a view takes the default size in the line, its container where
// the placeholder ended up; a view that does not fit after other content
// goes to the next line.
TEST_F(ViewLayout, AViewTakesItsPlaceInTheLine) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr *nested = nestedPage(ctx, "width:4in; height:2in");
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "Before ");
    Edr_Obj view = viewOf(doc, p, nested);
    b.text(p, " after");
    Edr_Obj q = b.block(s);
    b.text(q, "A long run of words first, then ");
    Edr_Obj second = viewOf(doc, q, nested);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    Found f = find(page->root, view);
    ASSERT_NE(f.container, nullptr);
    EXPECT_EQ(f.views, 1);
    ASSERT_NE(f.placeholder, nullptr);
    EXPECT_TRUE(f.placeholder->flags1 & Layout_Flag1_Hidden);
    const BoundingBox &c = f.container->box;
    EXPECT_EQ(c.x1 - c.x0, 204800) << "3.125 inches by default";
    EXPECT_EQ(c.y1 - c.y0, 102400);
    const Edr_Layout_StaticObject *o = f.placeholder;
    EXPECT_EQ(c.x0, o->box.x0 + o->dx) << "the container follows its placeholder";
    EXPECT_EQ(c.y0, o->box.y0 + o->dy);
    EXPECT_LE(c.y1, page->root->box.y1);
    EXPECT_GT(c.y0, page->root->box.y0);
    EXPECT_EQ(f.container->transform, nullptr);
    // "after" on the same line, right of the view.
    ASSERT_GE(f.texts.size(), 2u);
    EXPECT_GE(f.texts[1].first, c.x1 - 2);
    // The second view does not fit after the words: a line of its own.
    Found g = find(page->root, second);
    ASSERT_NE(g.container, nullptr);
    ASSERT_GE(g.texts.size(), 3u);
    EXPECT_LT(g.container->box.y1, g.texts[2].second - FlowPt(6)) << "below the words";
    EXPECT_LE(g.container->box.x0, page->root->box.x0 + In) << "at the line start";
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    Edr_Obj_releaseHandle(doc, view);
    Edr_Obj_releaseHandle(doc, second);
    Edr_destroy(nested);
  });
}

// In the flow mode the view takes its page's size, scaled to the line when
// wider, the container carrying the scale; a reflowable document is laid
// out to the line's width instead, unscaled.
TEST_F(ViewLayout, InTheFlowModeAWideViewIsScaledToTheLine) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  for (int reflowable = 0; reflowable < 2; reflowable++) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(reflowable);
      Edr *nested = nestedPage(ctx, "width:4in; height:2in");
      if (reflowable) Edr_Internal_Class_set(nested, Edr_Class_Reflowable);
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("font-family:Liberation Sans; font-size:12pt");
      Edr_Obj p = b.block(s);
      Edr_Obj view = viewOf(doc, p, nested);
      FlowDoc_markChanged(doc);
      Edr_Internal_Class_set(doc, Edr_Class_Reflowable);
      EXPECT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, 1, 2 * In), 0);
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      Found f = find(page->root, view);
      ASSERT_NE(f.container, nullptr);
      const BoundingBox &c = f.container->box;
      int32_t w = c.x1 - c.x0, h = c.y1 - c.y0;
      EXPECT_LE(w, 2 * In);
      EXPECT_GT(w, In);
      if (reflowable) {
        EXPECT_EQ(h, 2 * In) << "its own height";
        EXPECT_EQ(f.container->transform, nullptr);
      } else {
        EXPECT_NEAR(h, w / 2, 2) << "the page's proportions kept";
        ASSERT_NE(f.container->transform, nullptr);
        EXPECT_NEAR(f.container->transform->a, (int64_t)w * 0x10000 / (4 * In), 2);
        EXPECT_NEAR(f.container->transform->d, f.container->transform->a, 4);
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      Edr_Obj_releaseHandle(doc, view);
      Edr_destroy(nested);
    });
  }
}

// A view wider than the rest of a line that has content is put back for
// the next line, 50 times at most; then it is placed where it is,
// overflowing the line.
TEST_F(ViewLayout, AViewPutBackFiftyTimesIsPlacedAnyway) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr *nested = nestedPage(ctx, "width:4in; height:2in");
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:9in");
    Edr_Obj p = b.block(s);
    Edr_Obj view = viewOf(doc, p, nested);
    FlowLineProbe probe;
    ASSERT_NO_FATAL_FAILURE(probe.open(doc, p, 3 * In));
    Layout_State *state = probe.state;
    Layout_Iter *it = probe.it;
    Layout_Container *page = nullptr;
    ASSERT_EQ(Layout_Container_create(&page, nullptr, nullptr), 0);
    state->container = page;
    struct Case {
      int32_t requeues; // already made
      int status;
    } cases[] = {{0, Layout_Status_NoRoom}, {49, Layout_Status_NoRoom}, {50, 0}};
    for (const Case &c : cases) {
      Layout_Item item = {};
      ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
      ASSERT_EQ(item.object, view);
      item.requeueCount = c.requeues;
      state->block.lineStartX = 2 * In; // an inch left after other content
      state->block.lineEndX = 3 * In;
      EXPECT_EQ(Layout_processInlineView(state, it, &item, view), c.status) << c.requeues;
      Found f = find(page, view);
      if (c.status != 0) {
        EXPECT_EQ(f.container, nullptr) << c.requeues;
        EXPECT_EQ(item.requeueCount, c.requeues + 1);
        Layout_Item again = {};
        ASSERT_EQ(Layout_Iter_getNextObj(it, &again), 0);
        EXPECT_EQ(again.object, view);
        Layout_Iter_requeueFrom(it, &again);
        continue;
      }
      ASSERT_NE(f.container, nullptr);
      EXPECT_EQ(f.container->box.x1 - f.container->box.x0, 204800) << "its own width";
      EXPECT_EQ(f.container->transform, nullptr);
    }
    probe.close();
    Edr_Layout_destroyContainerList(page);
    Edr_Obj_releaseHandle(doc, view);
    Edr_destroy(nested);
  });
}

TEST(ViewScale, ScalingToAWidthKeepsTheProportions) {
  struct Case {
    int32_t w, h, to, wantW, wantH, scale;
  } cases[] = {
      {4 * In, 2 * In, 2 * In, 2 * In, In, 0x8000},
      {3 * In, 3 * In, 6 * In, 6 * In, 6 * In, 0x20000},
      {0, 2 * In, In, 0, 2 * In, 0x10000}, // empty: unchanged
      {2 * In, 0, In, 2 * In, 0, 0x10000},
  };
  for (const Case &c : cases) {
    int32_t w = c.w, h = c.h;
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
    Layout_View_scaleToWidth(c.to, &w, &h, &t);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    EXPECT_EQ(t.a, c.scale);
    EXPECT_EQ(t.d, c.scale);
  }
}

// A frameset side by side in pages: each frame's view inside its border,
// the next frame after the first one's border, the text after it below the
// frameset; one below the other in the flow mode.
TEST_F(ViewLayout, FramesetsPlaceTheirFramesSideBySideOrStacked) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  for (int flow = 0; flow < 2; flow++) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(flow);
      Edr *wide = nestedPage(ctx, "width:300pt; height:100pt");
      Edr *narrow = nestedPage(ctx, "width:200pt; height:100pt");
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:10in; height:9in; font-family:Liberation Sans; font-size:12pt");
      Edr_Obj fs = b.displayBlock(s, Edr_StyleV_KeldaFramesHorizontal);
      Edr_Obj views[2];
      Edr *docs[2] = {wide, narrow};
      for (int i = 0; i < 2; i++) views[i] = viewOf(doc, b.block(fs, "border:2pt solid #000000"), docs[i]);
      b.para(s, nullptr, "After the frames.");
      if (flow) {
        FlowDoc_markChanged(doc);
        Edr_Internal_Class_set(doc, Edr_Class_Reflowable);
      }
      EXPECT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, flow ? 1 : 0, flow ? 10 * In : 0), 0);
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      Found f[2] = {find(page->root, views[0]), find(page->root, views[1])};
      ASSERT_NE(f[0].container, nullptr);
      ASSERT_NE(f[1].container, nullptr);
      const BoundingBox &a = f[0].container->box, &c = f[1].container->box;
      const int32_t B = FlowPt(2);
      EXPECT_NEAR(a.x1 - a.x0, FlowPt(300), 2);
      EXPECT_NEAR(c.x1 - c.x0, FlowPt(200), 2);
      EXPECT_NEAR(a.y1, page->root->box.y1 - B, 2) << "inside the border";
      if (!flow) {
        EXPECT_NEAR(a.x0, page->root->box.x0 + B, 2);
        // 300 + 2 x 2 points on: the second frame's view.
        EXPECT_NEAR(c.x0, a.x0 + FlowPt(304), 2);
        EXPECT_EQ(c.y1, a.y1);
        // The frames with their borders make the frameset 508 points wide.
        int32_t left = 0x7FFFFFFF, right = (int32_t)0x80000000;
        for (Layout_Container *k = page->root; k != nullptr; k = k->next) {
          if (k->kind != Layout_Container_Objects) continue;
          for (auto *o = (Edr_Layout_StaticObject *)k->content; o != nullptr; o = o->next)
            if (o->kind == LayoutObject_Box && std::abs(o->box.y1 - o->box.y0 - FlowPt(104)) <= 2) {
              left = std::min(left, o->box.x0 + o->dx);
              right = std::max(right, o->box.x1 + o->dx);
            }
        }
        EXPECT_NEAR(right - left, FlowPt(508), 4);
      } else {
        EXPECT_EQ(c.x0, a.x0);
        EXPECT_NEAR(c.y1, a.y0 - 2 * B, 2) << "below the first frame";
      }
      // The text after the frameset starts below it.
      ASSERT_FALSE(f[0].texts.empty());
      int32_t lowest = flow ? c.y0 - B : a.y0 - B;
      EXPECT_LE(f[0].texts.back().second, lowest + 2);
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      for (Edr_Obj v : views) Edr_Obj_releaseHandle(doc, v);
      Edr_destroy(wide);
      Edr_destroy(narrow);
    });
  }
}

// Views in lines, a frameset and a scaled inline group laid out while each
// allocation in turn fails: an error or success, nothing leaked.
TEST_F(ViewLayout, EveryAllocationFailureEndsCleanly) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr *nested = nestedPage(ctx, "width:2in; height:1in");
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "Before ");
    std::vector<Edr_Obj> views;
    views.push_back(viewOf(doc, p, nested));
    Edr_Obj g = b.span(p);
    b.keyword(g, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    views.push_back(viewOf(doc, g, nested));
    Edr_Obj fs = b.displayBlock(s, Edr_StyleV_KeldaFramesVertical);
    for (int i = 0; i < 2; i++) views.push_back(viewOf(doc, b.block(fs, "border:1pt solid #000000"), nested));
    FlowDoc_expectEveryFailureEndsCleanly(doc, 50);
    for (Edr_Obj v : views) Edr_Obj_releaseHandle(doc, v);
    Edr_destroy(nested);
  });
}
