// The document walk's and the pages' less travelled roads: flow modes only
// for reflowable documents, pages a continuing table holds, the footer of a
// page without a bottom, the selection's pages and list markers on the
// empty first line of a hypertext list item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/loading/cde.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t In = 65536;

class FlowWalk : public FlowTest {};

// A text run as laid out on a page: its box in page coordinates.
struct Placed {
  int32_t page;
  std::string text;
  BoundingBox box;
  int32_t baseline;
  Edr_Obj source;
};

std::vector<Placed> runsOf(Edr *doc) {
  std::vector<Placed> out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *page, int32_t, Edr_Layout_StaticObject *o) {
    if (o->kind != LayoutObject_Text) return;
    auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    std::string text;
    for (int32_t k = 0; k < t->length; k++) text += t->text[k] < 0x80 ? (char)t->text[k] : '?';
    out.push_back({page->page, text,
                   {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy},
                   o->dy, o->source});
  });
  return out;
}

const Placed *findRun(const std::vector<Placed> &runs, const std::string &text) {
  for (const Placed &r : runs)
    if (r.text == text) return &r;
  return nullptr;
}

} // namespace


// Flow modes are for documents that their reader declared reflowable
// (class bit 1); any other document is laid out in pages whatever the
// engine's mode.
// A pass fills the memory kept back for layout and gives up its claim on it
// when it ends, leaving a claim made around it in place; a reserve that
// cannot be filled ends the pass before anything is laid out.
TEST_F(FlowWalk, APassTakesTheLayoutReserveAndGivesItBack) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.para(b.section("width:3in; height:2in"), nullptr, "reserved");
    ASSERT_EQ(ReserveMem_initialise(ctx), 0);
    const int pool = 64 * 1024;
    ASSERT_EQ(ReserveMem_setAllocation(ctx, 0, pool, 4), 0);
    ASSERT_EQ(ReserveMem_setAllocation(ctx, 1, pool, 4), 0);
    // No pool is filled before a pass; a failed fill ends it with 1.
    Pal_Mem_Test_failAllocation(1, 1);
    EXPECT_EQ(FlowDoc_layout(doc), 1);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(FlowPages_count(doc), 0);
    ReserveMem_setDisable(ctx, 1);
    EXPECT_EQ(ReserveMem_getDisable(ctx), 0) << "the failed pass gave its claim back";
    size_t before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(ReserveMem_requireBegin(ctx, 0), 0); // a claim of the caller's own
    root->flags |= Edr_Flag_Changed;
    for (Edr_Obj sec = Edr_getFirstObjectInGroup(root); sec != nullptr; sec = Edr_getNextObjectInGroup(sec))
      sec->flags |= Edr_Flag_Changed;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_EQ(FlowPages_count(doc), 1);
    EXPECT_GE(Pal_Mem_Test_allocatedBytes() - before, (size_t)(2 * pool)) << "both pools filled";
    ReserveMem_setDisable(ctx, 1);
    EXPECT_EQ(ReserveMem_getDisable(ctx), 1) << "the caller's claim is still there";
    ReserveMem_requireEnd(ctx);
    ReserveMem_setDisable(ctx, 1);
    EXPECT_EQ(ReserveMem_getDisable(ctx), 0) << "and was the only one left";
    ReserveMem_finalise(ctx);
  });
}

TEST_F(FlowWalk, FlowModesAreForReflowableDocuments) {
  struct Case {
    uint32_t classBits; // 0: none declared
    int32_t mode, wantMode, wantWidth;
  } cases[] = {
      {0, 1, 0, 0x84000},
      {Edr_Class_Reflowable, 1, 1, 4 * In},
      {Edr_Class_Paged | Edr_Class_Atomic, 1, 0, 0x84000},
      {Edr_Class_ReflowableAlt, 2, 0, 0x84000}, // the reflow view's own bit is not enough
      {Edr_Class_Reflowable | Edr_Class_ReflowableAlt, 2, 2, 0},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::to_string(c.classBits) + " in mode " + std::to_string(c.mode));
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("font-family:Liberation Sans; font-size:12pt");
      b.para(s, nullptr, "Words of a paragraph.");
      if (c.classBits != 0) Edr_Internal_Class_set(doc, c.classBits);
      ASSERT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, c.mode, 4 * In), 0);
      ASSERT_EQ(FlowPages_count(doc), 1);
      EXPECT_EQ(Edr_Layout_getPageFlowMode(doc, 0, 0), c.wantMode);
      if (c.wantWidth != 0) {
        BoundingBox box = FlowPages_box(doc, 0);
        EXPECT_EQ(box.x1 - box.x0, c.wantWidth);
      }
    });
  }
}

// A display that asks the laying-out thread to stop as soon as it is told
// of a page, and remembers the pages it was told of.
struct StopAtFirstPage {
  Pal_Thread *thread;
  std::vector<int32_t> pages;
};

int stopAtFirstPage(void *owner, void *, void *, void *record, void *, void *, void *) {
  StopAtFirstPage *s = (StopAtFirstPage *)owner;
  s->pages.push_back(((const Layout_DisplayRecord *)record)->page);
  Pal_Thread_shutdown(s->thread);
  return 0;
}

// A table that continues over three pages holds its pages until its last
// row is placed, then lets them go at once: a display that stops layout at
// the first page it is told of still gets every row, and nothing after the
// table's end is laid out (the pages are not held to the section's end).
TEST_F(FlowWalk, ATableHoldsItsPagesOnlyUntilItEnds) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
    b.para(s, nullptr, "Above.");
    Edr_Obj table = b.displayBlock(s, Edr_StyleV_Table, "border:1pt solid #000000");
    const int Rows = 28;
    for (int i = 0; i < Rows; i++) {
      Edr_Obj row = b.displayBlock(table, Edr_StyleV_TableRow);
      for (const char *column : {"a", "b"}) {
        Edr_Obj cell = b.displayBlock(row, Edr_StyleV_TableCell, "border:1pt solid #000000");
        b.text(cell, ("r" + std::to_string(i) + column).c_str());
      }
    }
    for (int i = 0; i < 40; i++) b.para(s, nullptr, ("after " + std::to_string(i)).c_str());
    b.para(s, nullptr, "never reached");
    StopAtFirstPage stop = {Pal_Thread_self(ctx), {}};
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, &stop, stopAtFirstPage, nullptr, nullptr, nullptr), 0);
    doc->autoDisplay = 1;
    EXPECT_EQ(FlowDoc_layout(doc), 51);
    Pal_Thread_cancelShutdown(ctx);
    doc->autoDisplay = 0;
    Edr_Display_deregisterUpdateFns(doc, &stop, stopAtFirstPage, nullptr, nullptr, nullptr);
    std::vector<Placed> runs = runsOf(doc);
    int32_t lastRowPage = -1;
    for (int i = 0; i < Rows; i++)
      for (const char *column : {"a", "b"}) {
        const Placed *r = findRun(runs, "r" + std::to_string(i) + column);
        ASSERT_NE(r, nullptr) << i << column;
        lastRowPage = std::max(lastRowPage, r->page);
      }
    EXPECT_GE(lastRowPage, 2) << "the table crosses two page breaks";
    ASSERT_FALSE(stop.pages.empty());
    EXPECT_EQ(stop.pages[0], 0);
    EXPECT_EQ(findRun(runs, "never reached"), nullptr);
    EXPECT_EQ(findRun(runs, "after 39"), nullptr);
  });
}

// A page without a bottom (a hypertext document) has no margins for its
// master page: the header takes the page's top and the content starts
// below it, the footer goes below the content, and the page ends under the
// footer's bottom margin.
TEST_F(FlowWalk, AFooterOfAPageWithoutABottomFollowsTheContent) {
  struct Result {
    BoundingBox page;
    std::vector<Placed> runs;
  } results[2];
  for (int withMaster = 0; withMaster < 2; withMaster++) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      b.type(302);
      Edr_Obj s = b.section("width:4in; font-family:Liberation Sans; font-size:12pt");
      if (withMaster) {
        b.number(s, Edr_StyleP_KeldaHeaderFirst, 1);
        b.number(s, Edr_StyleP_KeldaFooterFirst, 2);
        b.para(b.master(1, 0), nullptr, "header text");
        Edr_Obj footer = b.master(2, 1);
        b.length(footer, Edr_StyleP_MarginBottom, FlowPt(9));
        b.para(footer, nullptr, "footer text");
      }
      b.para(s, nullptr, "body one");
      b.para(s, "font-size:24pt", "body two");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      ASSERT_EQ(FlowPages_count(doc), 1);
      results[withMaster] = {FlowPages_box(doc, 0), runsOf(doc)};
      const char *png = getenv("KELDA_FLOW_PNG");
      if (png != nullptr && withMaster) {
        EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(png) + "footer.png").c_str()), 0);
      }
    });
  }
  const std::vector<Placed> &runs = results[1].runs;
  const Placed *header = findRun(runs, "header text"), *footer = findRun(runs, "footer text");
  const Placed *one = findRun(runs, "body one"), *two = findRun(runs, "body two");
  ASSERT_TRUE(header != nullptr && footer != nullptr && one != nullptr && two != nullptr);
  EXPECT_LE(one->box.y1, header->box.y0) << "the content starts below the header";
  EXPECT_LE(footer->box.y1, two->box.y0) << "the footer follows the content";
  EXPECT_GE(footer->box.y0, results[1].page.y0 + FlowPt(9) - 2) << "inside the page";
  EXPECT_LE(footer->box.y0, results[1].page.y0 + FlowPt(9) + FlowPt(4)) << "at its bottom";
  // The master page adds the header's and the footer's lines and the
  // footer's margin to the page, nothing else.
  const Placed *plainTwo = findRun(results[0].runs, "body two");
  ASSERT_NE(plainTwo, nullptr);
  int32_t headerRoom = plainTwo->baseline - two->baseline;
  EXPECT_GT(headerRoom, FlowPt(12));
  EXPECT_LT(headerRoom, FlowPt(16));
  int32_t grown = (results[0].page.y1 - results[0].page.y0) -
                  (results[1].page.y1 - results[1].page.y0);
  EXPECT_NEAR(-grown, 2 * headerRoom + FlowPt(9), 2);
}

// Every allocation failure while laying out a page without a bottom, with
// a header, a footer and a list whose first item starts with a block, ends
// in an error or a page, never a leak.
TEST_F(FlowWalk, EveryAllocationFailureOfABottomlessMasterPageEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:3in; font-size:12pt");
    b.number(s, Edr_StyleP_KeldaHeaderFirst, 1);
    b.number(s, Edr_StyleP_KeldaFooterFirst, 2);
    b.para(b.master(1, 0), nullptr, "header");
    Edr_Obj footer = b.master(2, 1);
    b.para(footer, nullptr, "footer");
    Edr_Obj list = b.block(s);
    b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
    b.para(b.block(list, "display:list-item"), nullptr, "item");
    b.para(s, nullptr, "after");
    FlowDoc_expectEveryFailureEndsCleanly(doc, 50);
  });
}

// In a hypertext document a list item's marker does not wait for a line
// with content: an item starting with a block shows it on a line of its
// own above the block, and an empty item shows it too. Other documents
// put it on the block's first line and show none for an empty item.
TEST_F(FlowWalk, HypertextListMarkersTakeAnEmptyFirstLine) {
  for (int32_t type : {302, 301}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(type);
      FlowDoc b(doc, root);
      b.type(type);
      Edr_Obj s = b.section("width:4in; font-family:Liberation Sans; font-size:12pt");
      if (type == 302) {
        // A hypertext document lays out its body: a document group holding
        // an empty head and the body.
        Edr_Obj html = b.block(s);
        b.block(html, "display:none");
        s = b.block(html);
      }
      Edr_Obj list = b.block(s, "margin-left:0.5in");
      b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      Edr_Obj first = b.block(list, "display:list-item");
      b.para(first, nullptr, "inner");
      Edr_Obj empty = b.block(list, "display:list-item");
      Edr_Obj last = b.para(list, "display:list-item", "last");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const char *png = getenv("KELDA_FLOW_PNG");
      if (png != nullptr) {
        std::string path = std::string(png) + "markers" + std::to_string(type) + ".png";
        EXPECT_EQ(FlowDraw_page(ctx, doc, 0, path.c_str()), 0);
      }
      std::vector<Placed> runs = runsOf(doc);
      const Placed *markers[3] = {};
      Edr_Obj items[3] = {first, empty, last};
      for (const Placed &r : runs)
        for (int i = 0; i < 3; i++)
          if (r.source == items[i] && r.text == "?") markers[i] = &r;
      const Placed *inner = findRun(runs, "inner"), *lastText = findRun(runs, "last");
      ASSERT_TRUE(markers[0] != nullptr && markers[2] != nullptr && inner != nullptr &&
                  lastText != nullptr);
      EXPECT_EQ(markers[2]->baseline, lastText->baseline) << "a line with text takes it";
      EXPECT_LE(markers[0]->box.x1, inner->box.x0);
      if (type == 302) {
        EXPECT_GE(markers[0]->box.y0, inner->box.y1 - 1) << "on a line above the block";
        ASSERT_NE(markers[1], nullptr);
        EXPECT_LE(markers[1]->box.y1, inner->box.y0 + 1);
        EXPECT_GE(markers[1]->box.y0, lastText->box.y1 - 1) << "the empty item keeps its room";
      } else {
        EXPECT_EQ(markers[0]->baseline, inner->baseline) << "on the block's first line";
        EXPECT_EQ(markers[1], nullptr);
      }
    });
  }
}

// The selection's page words follow the pages as they are finished: the
// highlight is restored on the selection's first page once layout is more
// than one page past its last page, and only once.
TEST(FlowSelection, TheHighlightWaitsForTheSelectionsLastPage) {
  struct Step {
    int32_t page;
    int holdsFirst, holdsLast;
    int32_t want, first, last;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
  } cases[] = {
      {"one page",
       {{3, 1, 1, -1, 3, 3}, {4, 0, 0, -1, 3, 3}, {5, 0, 0, 3, 3, -2}, {6, 0, 0, -1, 3, -2}}},
      {"over pages",
       {{0, 0, 0, -1, -1, -1}, {1, 1, 0, -1, 1, -1}, {2, 0, 0, -1, 1, -1}, {3, 0, 1, -1, 1, 3},
        {4, 0, 0, -1, 1, 3}, {5, 0, 0, 1, 1, -2}}},
      {"first object again later", {{1, 1, 0, -1, 1, -1}, {2, 1, 1, -1, 1, 2}, {4, 0, 0, 1, 1, -2}}},
      {"last page only", {{2, 0, 1, -1, -1, 2}, {7, 0, 0, -1, -1, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t words[2] = {-1, -1};
    for (const Step &s : c.steps) {
      SCOPED_TRACE(s.page);
      EXPECT_EQ(Layout_Selection_notePage(words, s.page, s.holdsFirst, s.holdsLast), s.want);
      EXPECT_EQ(words[0], s.first);
      EXPECT_EQ(words[1], s.last);
    }
  }
}
