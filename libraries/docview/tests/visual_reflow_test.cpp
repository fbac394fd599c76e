// The visual layer over a reflowed page: objects, scroll state and pans come
// from the page's reflow view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/edr_slot.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/platform/kelda_context.h"

namespace {

// Checks that the visual layer gives the same answers as a page's own reflow view, and what it
// gives for a document laid out in pages. Each test builds a document with longDocument, lays it
// out through layOut, then walks the page with see as callback, which gathers objects in a Seen.
// The reflow test first asks about scrolling before the view has a placement, then places it and
// compares the walk, scroll position and pan limit with the view's own. Pages are held under a
// read lock while their objects are walked and released before the document-level scroll calls.
const int32_t Scale = 96, ScreenW = 288, ScreenH = 384; // 3 x 4 inches at 96 dpi

class VisualReflow : public FlowTest {
protected:
  // Lays doc out, reflowed for a 3-inch view (mode 2) or in pages.
  void layOut(Edr *doc, int reflow) {
    for (Edr_Obj s = Edr_getFirstObjectInGroup(doc->root); s != nullptr;
         s = Edr_getNextObjectInGroup(s))
      s->flags |= Edr_Flag_Changed;
    doc->isRoot = 0;
    Edr_Internal_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
    // The flow mode lives in the context's slot, not in the document, so it is set just for this
    // layout and put back to 0 below. The width is 16.16 fixed point: 3 inches is 3 * 0x10000 =
    // 196608.
    Edr_slot(ctx)->cde->flowMode = reflow ? 2 : 0;
    Edr_slot(ctx)->cde->flowModeParameter = reflow ? 3 * 0x10000 : 0;
    // EXPECT rather than ASSERT: a failed layout must still reach the two resets below.
    EXPECT_EQ(FlowDoc_layout(doc), 0);
    Edr_slot(ctx)->cde->flowMode = 0;
    Edr_slot(ctx)->cde->flowModeParameter = 0;
  }
};

struct Seen {
  // The pointers are borrowed from the page, so they are compared while its read lock is held.
  std::vector<std::pair<Edr_Layout_StaticObject *, int32_t>> objects; // with their y offsets
  // 0 means no limit: see compares after adding an object, when the size is at least 1.
  size_t stopAfter = 0;
};

int see(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *, Point p,
        int *stop) {
  Seen *s = (Seen *)data;
  s->objects.push_back({o, p.y});
  // The object that reaches the limit is already recorded, so stopAfter 3 leaves exactly three
  // entries.
  if (s->objects.size() == s->stopAfter) *stop = 1;
  return 0;
}

void longDocument(Edr *doc, Edr_Obj root, int paragraphs) {
  FlowDoc b(doc, root);
  Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
  for (int i = 0; i < paragraphs; i++)
    b.para(s, nullptr, (std::to_string(i) + " The quick brown fox jumps over the lazy dog while "
                                            "the five boxing wizards jump quickly.")
                           .c_str());
}

TEST_F(VisualReflow, AReflowedPageIsWalkedScrolledAndPannedThroughItsView) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    longDocument(doc, root, 60);
    layOut(doc, 1);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, Edr_Layout_Lock_Read), 0);
    PartialLayout *view = page->root->reflow;
    ASSERT_NE(view, nullptr);
    // Not placed yet: the directions are not known.
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    // 9 is not an expected answer, so a call that left the outputs alone would show.
    int32_t up = 9, down = 9;
    EXPECT_EQ(Edr_Layout_scrollPossible(doc, 0, 0, &up, &down), 0);
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, 2);

    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, Edr_Layout_Lock_Read), 0);
    PartialLayout_setPlacement(view, Scale, ScreenW, ScreenH, 0x10000, 0);
    // 500 px is more than one 384 px screen down, so there is content to scroll to above; the 60
    // paragraphs leave more below.
    PartialLayout_setPlacement(view, Scale, ScreenW, ScreenH, 0x10000, 500); // 500 px down
    // The page's objects are those of the view, at the view's offsets.
    Seen direct, walked, stopped;
    int options = 0;
    ASSERT_EQ(PartialLayout_traverseStaticObjs(page, view, see, &direct, &options), 0);
    // With three objects or fewer, the stopped walk below could not be told from a complete one.
    ASSERT_GT(direct.objects.size(), 3u);
    int stop = 0;
    ASSERT_EQ(Edr_Visual_traverseStaticObjsInSinglePage(page, see, &walked, &stop), 0);
    // Compares pointers, y offsets and order together.
    EXPECT_EQ(walked.objects, direct.objects);
    EXPECT_EQ(stop, 0);
    // A stop set by the callback reaches the caller and ends the walk.
    stopped.stopAfter = 3;
    ASSERT_EQ(Edr_Visual_traverseStaticObjsInPageList(page, see, &stopped, &stop), 0);
    EXPECT_EQ(stopped.objects.size(), 3u);
    // Only the low bit is tested; other bits of stop may be set.
    EXPECT_EQ(stop & 1, 1);
    int32_t range = 0, position = 0;
    ASSERT_EQ(PartialLayout_getScrollPos(view, &range, &position), 0);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);

    int32_t r = -1, p = -1;
    EXPECT_EQ(Edr_Layout_getScrollPos(doc, 0, 0, &r, &p), 0);
    EXPECT_EQ(r, range);
    EXPECT_EQ(p, position);
    EXPECT_GT(p, 0);
    EXPECT_EQ(Edr_Layout_scrollPossible(doc, 0, 0, &up, &down), 0);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 1);
    // A pan far up is cut to the top margin.
    int32_t x = 0, y = 0;
    EXPECT_EQ(Edr_Layout_restrictPan(doc, 0, 0, 0, -1000000, &x, &y), 0);
    // The pan is relative to the current position, so reaching the top from position means moving
    // by -position, give or take 2 units.
    EXPECT_NEAR(y, -position, 2);
    EXPECT_EQ(x, 0);
    // Reflowed, the whole document is page 0, so asking for page 1 fails despite the 60
    // paragraphs.
    EXPECT_EQ(Edr_Layout_getScrollPos(doc, 0, 1, &r, &p), Layout_Status_NoSuchPage);
  });
}

TEST_F(VisualReflow, PagesLaidOutInPagesKeepTheOutputs) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    longDocument(doc, root, 3);
    layOut(doc, 0);
    int32_t a = 9, b = 9;
    // Without a reflow view both calls succeed yet write nothing, so a and b must still hold 9
    // after the two of them.
    EXPECT_EQ(Edr_Layout_getScrollPos(doc, 0, 0, &a, &b), 0);
    EXPECT_EQ(Edr_Layout_scrollPossible(doc, 0, 0, &a, &b), 0);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 9);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, Edr_Layout_Lock_Read), 0);
    Seen walked;
    int stop = 0;
    EXPECT_EQ(Edr_Visual_traverseStaticObjsInSinglePage(page, see, &walked, &stop), 0);
    EXPECT_FALSE(walked.objects.empty());
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  });
}

} // namespace
