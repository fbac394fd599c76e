// Anchor boxes for fragment names and the step to the next link, on laid-out
// documents.
#include <gtest/gtest.h>

#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/core/agent_list.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Checks two lookups on documents laid out by hand: the box and page that a fragment name leads
// to, and the step from one link to the next. Each test builds its tree through VisualDoc inside
// run, places the objects on a page, commits the layout and only then asks. The expected boxes are
// the same values that were handed to the layout, so a result can be compared exactly. Where an
// agent is involved, a stub with recognisable numbers shows whether it was consulted.
class Anchors : public VisualTest {
protected:
  // The length passed leaves out the terminator. EXPECT_EQ is used because the ASSERT macros
  // return without a value, which a function returning a handle cannot do.
  static Edr_Obj named(VisualDoc &d, Edr_Obj parent, const char16_t *name) {
    Edr_Obj g = d.group(parent);
    std::u16string n(name);
    EXPECT_EQ(Edr_Obj_setGroupNameString(d.doc, g, (const uint16_t *)n.c_str(), n.size()), 0);
    return g;
  }
  // The box starts as 1, 1, 1, 1, which no test expects, so a call that reports success without
  // writing the box fails the caller's comparison.
  static BoundingBox anchor(Edr *doc, const char16_t *name, int expect = 0) {
    BoundingBox box = {1, 1, 1, 1};
    int32_t page = -2;
    EXPECT_EQ(Edr_Dom_getAnchorBox(doc, (const uint16_t *)name, &box, &page), expect);
    return box;
  }
};

// Compares exactly, with no tolerance. The tests write EXPECT_TRUE(a == b) because the templates
// behind EXPECT_EQ would not find an operator declared in this unnamed namespace.
bool operator==(const BoundingBox &a, const BoundingBox &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST_F(Anchors, AnchorsTakeTheNearestLaidOutBoxAndTopTheFirstPage) {
  run([&] {
    VisualDoc d(ctx);
    ASSERT_EQ(Edr_setStringDictionary(d.doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj s = d.section();
    Edr_Obj first = named(d, s, u"first"); // empty: takes the next box
    Edr_Obj t1 = d.text(s, "one");
    Edr_Obj t2 = d.text(s, "two");
    Edr_Obj last = named(d, s, u"last"); // nothing after it: the previous box
    (void)first;
    (void)last;
    Layout_Container *page = d.page(0, 0);
    const BoundingBox b1 = boxAt(1, 2, 2, 0.5), b2 = boxAt(1, 3, 2, 0.5);
    d.run(page, t1, b1);
    d.run(page, t2, b2);
    d.commit();
    EXPECT_TRUE(anchor(d.doc, u"first") == b1);
    // The group was named "last", so this also shows that the lookup ignores case.
    EXPECT_TRUE(anchor(d.doc, u"LAST") == b2);
    // The whole first page, 8.5 by 11 inches. Heights run downwards from 0 into negative values,
    // so the bottom edge is y0 = -in(11) and the top edge is y1 = 0.
    const BoundingBox pageBox = {0, -in(11), in(8.5), 0};
    EXPECT_TRUE(anchor(d.doc, u"") == pageBox);
    EXPECT_TRUE(anchor(d.doc, u"Top") == pageBox);
    // An unknown name is not an error: the call still returns 0 and clears the box.
    EXPECT_TRUE(anchor(d.doc, u"nowhere") == (BoundingBox{0, 0, 0, 0}));
    BoundingBox box;
    EXPECT_EQ(Edr_Dom_getAnchorBox(d.doc, nullptr, &box, nullptr), Error_MissingArgument);
  });
}

// Ignores the name it is given. A 7 in box[0] therefore proves that the answer came from the agent
// and not from a cleared box (0) or an untouched one (1).
int agentBox(void *, const uint16_t *, int32_t box[4]) {
  box[0] = 7;
  box[1] = 8;
  box[2] = 9;
  box[3] = 10;
  return 0;
}

TEST_F(Anchors, PageAnchorsOfPagedFormatsGoToTheAgentOthersToTheNamedElements) {
  run([&] {
    VisualDoc d(ctx);
    ASSERT_EQ(Edr_setStringDictionary(d.doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj s = d.section();
    Edr_Obj t1 = d.text(s, "one");
    Edr_Obj named3 = named(d, s, u"page-3"); // an element that happens to be called so
    (void)named3;
    Layout_Container *page = d.page(0, 0);
    const BoundingBox b1 = boxAt(1, 2, 2, 0.5);
    d.run(page, t1, b1);
    d.commit();
    DocumentAgent agent = {};
    agent.getBoundingBoxFromAnchor = agentBox;
    Edr_setMatchedAgent(d.doc, &agent);
    // Page numbers come back counted from 0, so "page-12" gives 11. A negative page in a row means
    // that the reported page is not compared. In the last row the named group is empty with
    // nothing laid out after it, so it takes the box of the text before it, b1 on page 0.
    struct Case {
      int32_t type;
      const char16_t *name;
      int32_t page;
      int32_t x0; // of the box
    } cases[] = {
        {Cde_DocType_Pdf, u"page-3", 2, 7},      // the agent's box
        {Cde_DocType_Docx, u"page-12", 11, 7},
        {Cde_DocType_Doc, u"page-0", -1, 0},     // no page number: looked up by name, and absent
        {Cde_DocType_Pdf, u"page-", -1, 0},
        {0, u"page-3", 0, b1.x0},                // another format: the element named "page-3"
    };
    for (const Case &c : cases) {
      Edr_setDocType(d.doc, c.type);
      int32_t box[4] = {1, 1, 1, 1}, pageOut = -2;
      EXPECT_EQ(Cde_getAnchorBboxAndPage(d.doc, (const uint16_t *)c.name, box, &pageOut), 0);
      if (c.page >= 0) {
        EXPECT_EQ(pageOut, c.page) << c.type;
      }
      EXPECT_EQ(box[0], c.x0) << c.type;
    }
    // agent is declared after d and so is destroyed before it. Detaching it here keeps the
    // document from pointing at a dead object while d is torn down.
    Edr_setMatchedAgent(d.doc, nullptr);
    int32_t box[4], pageOut;
    EXPECT_EQ(Cde_getAnchorBboxAndPage(nullptr, (const uint16_t *)u"x", box, &pageOut), Error_MissingArgument);
    EXPECT_EQ(Cde_getAnchorBboxAndPage(d.doc, nullptr, box, &pageOut), Error_MissingArgument);
  });
}

TEST_F(Anchors, NextLinkStepsThroughLaidOutLinksInDocumentOrder) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj s = d.section();
    Edr_Obj links[4];
    Edr_Obj texts[4];
    for (int i = 0; i < 4; i++) {
      links[i] = d.link(s);
      texts[i] = d.text(links[i], "link");
    }
    Layout_Container *page = d.page(0, 0);
    // Laid out in another order than the document's.
    for (int i = 3; i >= 0; i--) d.run(page, texts[i], boxAt(1, 1 + i, 1, 0.25));
    d.commit();
    // From link 1, flags 2 lead two links on, to link 3. From link 3, 0x401 leads back to link 2
    // and 0x803 to link 0. With no current link the search enters from an end: 1 gives link 0, 4
    // gives link 3 and 0x401 gives link 3.
    struct Case {
      int from; // -1: no current link
      int flags;
      int expect; // -1: none
    } cases[] = {
        {0, 1, 1},      {0, 0, 1},     {1, 2, 3},          {2, 3, -1}, // three steps from the last but one
        {3, 0x401, 2}, {3, 0x803, 0}, {0, 0x401, -1},     {-1, 1, 0},
        {-1, 0x401, 3}, {-1, 4, 3},    {-1, 0x405, -1},
    };
    for (const Case &c : cases) {
      Edr_Obj next = nullptr;
      int found = -1;
      ASSERT_EQ(Edr_Dom_nextLink(d.doc, c.from < 0 ? nullptr : links[c.from], &next, c.flags, &found), 0);
      // Running past either end is not an error: the call returns 0, next is null and found is 0.
      EXPECT_EQ(next, c.expect < 0 ? nullptr : links[c.expect]) << c.from << " " << c.flags;
      EXPECT_EQ(found, c.expect < 0 ? 0 : 1);
      Edr_Obj_releaseHandle(d.doc, next);
    }
  });
}

// A frame showing a document is passed over, or counted as a link in its
// place when asked for.
TEST_F(Anchors, NextLinkCountsFramesOnlyWhenAsked) {
  run([&] {
    VisualDoc parent(ctx), child(ctx);
    // The child gets its page and is committed before the parent frames it.
    child.page(0, 0, 3, 3);
    child.commit();
    Edr_Obj s = parent.section();
    Edr_Obj a = parent.link(s);
    Edr_Obj frameGroup = nullptr;
    Edr_Obj view = parent.frame(s, child, &frameGroup);
    Edr_Obj b = parent.link(s);
    Layout_Container *page = parent.page(0, 0);
    parent.run(page, parent.text(a, "a"), boxAt(1, 1, 1, 0.25));
    parent.viewContainer(page, view, boxAt(1, 2, 3, 3));
    parent.run(page, parent.text(b, "b"), boxAt(1, 6, 1, 0.25));
    parent.commit();
    EXPECT_EQ(Edr_Dom_getFramedDocument(frameGroup), child.doc);
    EXPECT_EQ(Edr_Dom_getFramedDocument(a), nullptr);
    struct Case {
      Edr_Obj from;
      int flags;
      Edr_Obj expect;
    } cases[] = {
        {a, 1, b}, {a, Edr_Dom_NextLink_Frames | 1, frameGroup}, {frameGroup, Edr_Dom_NextLink_Frames | 1, b},
        {b, Edr_Dom_NextLink_Frames | 0x401, frameGroup}, {b, 0x401, a},
    };
    for (const Case &c : cases) {
      Edr_Obj next = nullptr;
      int found = -1;
      ASSERT_EQ(Edr_Dom_nextLink(parent.doc, c.from, &next, c.flags, &found), 0);
      EXPECT_EQ(next, c.expect) << std::hex << c.flags;
      EXPECT_EQ(found, 1);
      Edr_Obj_releaseHandle(parent.doc, next);
    }
    // Closed explicitly because the destructors would run in the reverse order of declaration,
    // child first, while the parent still shows it.
    parent.close();
    child.close();
  });
}

} // namespace
