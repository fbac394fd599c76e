// Walks over laid-out pages and the queries built on them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/images/image.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/layout/reflow.h"
#include "libraries/layout/text_attrs.h"

namespace {

// Builds small laid-out documents by hand and checks which static objects the page walks report,
// in what order, and what the queries on laid-out pages answer: bounds, positions, anchors, redraw
// requests and scroll state. A test creates objects and pages through VisualDoc, commits them,
// then starts a walk with a callback that gathers what it is handed; the callback's return value
// decides whether the walk goes on. The redraw tests gather display requests in the shared list
// updates, which they clear before use. The last test hands its content to the layout callbacks
// through the global reflowed::shown, so that has to be set before the view is created.
class Traverse : public VisualTest {};

struct Seen {
  std::vector<Edr_Layout_StaticObject *> objects;
  std::vector<Point> origins;
  // Borrowed pointer to the variable the walk writes its current origin into; while it is null, no
  // origins are recorded.
  Point *origin = nullptr;
  // Handed back from every record call: 0 lets the walk go on, as does Edr_Visual_Continue.
  int answer = 0;
};

// Copies the origin at the moment of the call, so origins[i] belongs to objects[i]. This works
// only if the walk was given the same variable that Seen::origin points to.
int record(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *, Point,
           int *) {
  Seen *s = (Seen *)data;
  s->objects.push_back(o);
  if (s->origin != nullptr) s->origins.push_back(*s->origin);
  return s->answer;
}

// A document of two pages with a frame on its first page showing a child
// document of one page; the frame's view box starts at (1, 2) inches.
struct Family {
  // Members are destroyed in reverse order, so child goes before parent. The tests also close the
  // child explicitly once their walks are done.
  VisualDoc parent, child;
  Edr_Layout_StaticObject *p0, *p1, *c0;
  Family(Kelda_Context *ctx, BoundingBox viewBox) : parent(ctx), child(ctx) {
    Edr_Obj s = parent.section();
    Edr_Obj t = parent.text(parent.group(s), "parent");
    // The frame is tied to the child while that is still empty; the child's page is laid out and
    // committed before the parent gets its pages.
    Edr_Obj view = parent.frame(s, child);
    Edr_Obj ct = child.text(child.group(child.section()), "child");
    Layout_Container *c = child.page(0, 0, 3, 3);
    c0 = child.run(c, ct, boxAt(0, 0, 1, 0.2));
    child.commit();
    Layout_Container *r0 = parent.page(0, 0);
    p0 = parent.run(r0, t, boxAt(0.5, 0.5, 1, 0.2));
    // Only page 0 of the parent carries the frame; page 1 has just its text run.
    parent.viewContainer(r0, view, viewBox);
    Layout_Container *r1 = parent.page(0, 1);
    p1 = parent.run(r1, t, boxAt(0.5, 0.5, 1, 0.2));
    parent.commit();
  }
};

// The parent's pages are reported first and the framed child's page after them, even though the
// frame sits on the first page.
TEST_F(Traverse, FamilyWalksTakeThePageIndexAndEnterFramesWithTheirOrigins) {
  run([&] {
    Family f(ctx, boxAt(1, 2, 3, 3));
    // Layout y grows upwards from the page's top edge, so 2 inches down is -in(2).
    const Point childOrigin = {in(1), -in(2)};
    struct Case {
      int32_t index;
      // Index -1 takes both pages, 1 leaves out p0, and 2 lies past the parent's last page. The
      // child's object is reported in each case, even when the page with the frame is itself
      // skipped.
      std::vector<Edr_Layout_StaticObject *> objects;
    } cases[] = {{-1, {f.p0, f.p1, f.c0}}, {1, {f.p1, f.c0}}, {2, {f.c0}}};
    for (const Case &c : cases) {
      Seen s;
      // No origin in this document is (-1, -1), so the checks below fail if the walk leaves the
      // variable unwritten.
      Point origin = {-1, -1};
      s.origin = &origin;
      EXPECT_EQ(Edr_Visual_traverseStaticObjsInDocFamily(f.parent.doc, record, &s, c.index, &origin), 0);
      EXPECT_EQ(s.objects, c.objects) << "page index " << c.index;
      ASSERT_FALSE(s.origins.empty());
      // The last object is c0 in all three cases, so the last origin is the one used for the
      // child's page.
      EXPECT_EQ(s.origins.back().x, childOrigin.x);
      EXPECT_EQ(s.origins.back().y, childOrigin.y);
    }
    f.child.close();
  });
}

TEST_F(Traverse, AFrameWithAnEmptyViewBoxIsNotEntered) {
  run([&] {
    // Both corners are the same point, which makes the view box zero wide and zero high.
    Family f(ctx, BoundingBox{in(1), -in(2), in(1), -in(2)});
    Seen s;
    // A null origin is accepted when the caller has no use for it.
    EXPECT_EQ(Edr_Visual_traverseStaticObjsInDocFamily(f.parent.doc, record, &s, -1, nullptr), 0);
    EXPECT_EQ(s.objects, (std::vector<Edr_Layout_StaticObject *>{f.p0, f.p1}));
    f.child.close();
  });
}

TEST_F(Traverse, AnswersGoOnFor1552AndStopForOthers) {
  run([&] {
    Family f(ctx, boxAt(1, 2, 3, 3));
    for (int answer : {(int)Edr_Visual_Continue, 7}) {
      Seen s;
      s.answer = answer;
      int stop = 0;
      // A page list walk stays in its own document: the full count is 2, p0 and p1, without the
      // child's c0.
      int r = Edr_Visual_traverseStaticObjsInPageList(f.parent.visual()->pages, record, &s, &stop);
      // The continue code is absorbed and the walk ends with 0, while 7 ends it after the first
      // object and reaches the caller unchanged.
      EXPECT_EQ(r, answer == 7 ? 7 : 0);
      EXPECT_EQ(s.objects.size(), answer == 7 ? 1u : 2u);
    }
    f.child.close();
  });
}

TEST_F(Traverse, NestedContainersAreWalkedDepthFirst) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "abc");
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *a = d.run(r, t, boxAt(0, 0, 1, 1));
    // A group container holding two leaves, then a leaf after it.
    Layout_Container *g = nullptr, *l1 = nullptr, *l2 = nullptr;
    ASSERT_EQ(Layout_Container_create(&g, r, nullptr), 0);
    ASSERT_EQ(Layout_Container_create(&l1, r, nullptr), 0);
    ASSERT_EQ(Layout_Container_create(&l2, r, nullptr), 0);
    // The kind and the content pointer together make g a parent: l1 hangs below it, and l2 follows
    // as l1's sibling.
    g->kind = Layout_Container_Nested;
    g->content = l1;
    l1->next = l2;
    Layout_Container_add(r, g);
    Edr_Layout_StaticObject *b = d.run(l1, t, boxAt(0, 1, 1, 1));
    Edr_Layout_StaticObject *c = d.run(l2, t, boxAt(0, 2, 1, 1));
    Layout_Container *after = d.container(r, boxAt(0, 0, 1, 1));
    Edr_Layout_StaticObject *e = d.run(after, t, boxAt(0, 3, 1, 1));
    d.commit();
    Seen s;
    int stop = 0;
    EXPECT_EQ(Edr_Visual_traverseStaticObjsInSinglePage(d.pageAt(0), record, &s, &stop), 0);
    EXPECT_EQ(s.objects, (std::vector<Edr_Layout_StaticObject *>{a, b, c, e}));
    // From one container: its own tree, then its siblings after it.
    s.objects.clear();
    // Object a belongs to the root container itself, so a walk that starts at g misses it.
    EXPECT_EQ(Edr_Visual_traverseStaticObjsInContainer(d.pageAt(0), g, record, &s, &stop), 0);
    EXPECT_EQ(s.objects, (std::vector<Edr_Layout_StaticObject *>{b, c, e}));
    s.objects.clear();
    // Starting at l2 gives c alone: the walk follows siblings but does not climb back to g, so e
    // in the container after g is not reached.
    EXPECT_EQ(Edr_Visual_traverseStaticObjsInContainer(d.pageAt(0), l2, record, &s, &stop), 0);
    EXPECT_EQ(s.objects, (std::vector<Edr_Layout_StaticObject *>{c}));
  });
}

// Lets the walk run to its end by returning 0 and leaving stop untouched, so the list holds every
// object offered, each with the section of its page.
int stopAtFirst(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *,
                Point, int *stop) {
  ((std::vector<std::pair<Edr_Layout_StaticObject *, int32_t>> *)data)->push_back({o, page->section});
  (void)stop;
  return 0;
}

TEST_F(Traverse, ApplyWalksTheObjectsSectionOrEveryPageWithoutOne) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj s0 = d.section(), s1 = d.section();
    Edr_Obj inSection = d.text(d.group(s1), "in section 1");
    Edr_Obj loose = nullptr;
    const uint16_t chars[] = {'x'};
    // Created with a null parent, so this text belongs to no section and the search has to cover
    // all the pages.
    ASSERT_EQ(Edr_Primitive_text(d.doc, nullptr, 0, &loose, chars, 1), 0);
    d.held.push_back(loose);
    (void)s0;
    Layout_Container *r0 = d.page(0, 0), *r1 = d.page(1, 0), *r2 = d.page(2, 0);
    Edr_Layout_StaticObject *l0 = d.block(r0, loose, boxAt(0, 0, 1, 1));
    d.block(r1, inSection, boxAt(0, 0, 1, 1));
    Edr_Layout_StaticObject *l2 = d.block(r2, loose, boxAt(0, 0, 1, 1));
    d.block(r2, inSection, boxAt(0, 1, 1, 1)); // a later section: not reached
    d.commit();
    std::vector<std::pair<Edr_Layout_StaticObject *, int32_t>> seen;
    // The result is Error_NotFound although two objects matched, as the callback never set stop.
    // Callers can't read it as "no representation exists".
    EXPECT_EQ(Edr_Visual_apply(d.doc, loose, stopAtFirst, &seen), Error_NotFound);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, l0);
    EXPECT_EQ(seen[1].first, l2);
    seen.clear();
    EXPECT_EQ(Edr_Visual_apply(d.doc, inSection, stopAtFirst, &seen), Error_NotFound);
    // Two blocks show this text, in sections 1 and 2, but only the page of its own section is
    // searched.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, 1);
    BoundingBox b;
    EXPECT_EQ(Edr_Visual_getSingleObjBounds(d.doc, inSection, &b), 0);
    // The block spans 0 to 1 inch across, so its right edge is in(1).
    EXPECT_EQ(b.x1, in(1));
    EXPECT_EQ(Edr_Visual_apply(d.doc, nullptr, stopAtFirst, &seen), Error_MissingArgument);
  });
}

TEST_F(Traverse, LayoutPositionsArePixelsAt96PerInchEvenFarDown) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj s = d.section();
    Edr_Obj near = d.text(d.group(s), "near"), far = d.text(d.group(s), "far");
    Edr_Obj absent = d.text(d.group(s), "absent");
    Layout_Container *r = d.page(0, 0, 8.5, 2100);
    d.block(r, near, boxAt(1, 0.5, 2, 0.25));
    d.block(r, far, boxAt(0.5, 2000, 1, 1));
    d.commit();
    struct Case {
      Edr_Obj obj;
      // For near, 1 inch across gives 96 pixels, 0.5 down 48, 2 wide 192 and 0.25 high 24. For
      // far, 2000 inches down gives 192000. The text that is laid out nowhere gets zeros
      // throughout, so its page 0 looks the same as a real page 0.
      int32_t x, y, w, h, page;
    } cases[] = {{near, 96, 48, 192, 24, 0}, {far, 48, 192000, 96, 96, 0}, {absent, 0, 0, 0, 0, 0}};
    for (const Case &c : cases) {
      // Starting from -1 shows that the zeros for the absent text are really written.
      int32_t x = -1, y = -1, w = -1, h = -1, p = -1;
      Edr_Obj_getLayoutPosition(d.doc, c.obj, &x, &y, &w, &h, &p);
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(p, c.page);
    }
  });
}

TEST_F(Traverse, AnchorsLieAtTheMeasuredTextPosition) {
  run([&] {
    VisualDoc d(ctx);
    d.section();
    Edr_Obj s = d.section();
    Edr_Obj t = d.text(d.group(s), "abcdefgh");
    Layout_Container *r0 = d.page(0, 0);
    (void)r0;
    Layout_Container *r = d.page(1, 0);
    // The text is split into two runs of four characters: 0 to 3 here and 4 to 7 in the next, one
    // inch lower.
    Edr_Layout_StaticObject *first = d.run(r, t, 0, 4, boxAt(1, 1, 1, 0.25));
    Edr_Layout_StaticObject *second = d.run(r, t, 4, 4, boxAt(1, 2, 1, 0.25));
    MonoFont mono(ctx);
    if (mono.font == nullptr) GTEST_SKIP() << "Liberation Mono is not installed";
    // This local is destroyed before d, so the runs only borrow it and their pointers are cleared
    // at the end of the test.
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(first))->attrs = &attrs;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(second))->attrs = &attrs;
    d.commit();
    Point p = {0, 0};
    int32_t page = -1;
    ASSERT_EQ(Edr_Visual_getAnchor(d.doc, t, 6, 0, &p, &page), 0);
    // Character 6 is the third of the second run, so two characters precede it. At 12 points each
    // is 0.1 inch wide, which puts x at 1.2 inches; the margin of 8 units allows for rounding.
    EXPECT_NEAR(p.x, in(1) + 2 * in(0.1), 8);
    // The anchor lies on the bottom edge of the run's box: 2 inches down plus 0.25 high.
    EXPECT_EQ(p.y, -in(2.25));
    // The run is on page 0 of section 1, and the page of section 0 counts before it.
    EXPECT_EQ(page, 1);
    EXPECT_EQ(Edr_Visual_getAnchor(d.doc, t, 6, 0, nullptr, &page), Error_MissingArgument);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(first))->attrs = nullptr;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(second))->attrs = nullptr;
  });
}

// The page records of the redraws asked of the displays, in order.
std::vector<Layout_DisplayRecord> updates;

// Copies the record instead of keeping the pointer, so the list doesn't depend on how long the
// caller's record lives.
int recordUpdate(void *, void *, void *, void *pageRef, void *, void *, void *) {
  updates.push_back(*(const Layout_DisplayRecord *)pageRef);
  return 0;
}

// A redraw asks the displays for the page and box of the object's first
// representation; an image laid out at another display resolution (here:
// one whose image is gone) does not count.
TEST_F(Traverse, ARedrawNamesThePageAndBoxOfTheFirstRepresentation) {
  updates.clear();
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj s = d.section();
    Edr_Obj t = d.text(d.group(s), "redraw");
    Edr_Obj picture = d.group(s);
    Layout_Container *r0 = d.page(0, 0);
    Layout_Container *r1 = d.page(0, 1);
    // This part is given no image. It comes first in page order, so a search that counted it would
    // name page 0 for the picture.
    Edr_Layout_StaticObject *image = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
    image->box = boxAt(3, 3, 1, 1);
    image->source = picture;
    VisualDoc::append(r0, image);
    d.run(r1, t, boxAt(1, 2, 2, 0.5));
    d.block(r1, picture, boxAt(4, 4, 1, 1));
    d.run(r1, t, boxAt(1, 5, 2, 0.5));
    d.commit();
    ASSERT_EQ(Edr_Display_registerUpdateFns(d.doc, this, recordUpdate, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Layout_queueObjectUpdate(ctx, d.doc, t, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(Layout_queueObjectUpdate(ctx, d.doc, picture, nullptr, nullptr, 0, 0), 0);
    // The root has no static object on any page, so this call succeeds without adding an update.
    EXPECT_EQ(Layout_queueObjectUpdate(ctx, d.doc, d.root, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(updates.size(), 2u) << "nothing for an object with no representation";
    EXPECT_EQ(updates[0].page, 1);
    // The text has two runs on this page; the top edge at 2 inches identifies the first, as the
    // second starts at 5.
    EXPECT_EQ(updates[0].box[3], -in(2));
    EXPECT_EQ(updates[1].page, 1) << "the image on page 0 was drawn at another resolution";
    EXPECT_EQ(updates[1].box[0], in(4));
  });
}

// A picture whose decode ends (the image framework calls the object's
// progress callback from its worker) asks the displays to draw its area
// again; without that, a picture decoded in the background would stay
// unseen until something else redraws the page.
TEST_F(Traverse, APictureThatFinishesDecodingIsDrawnAgain) {
  updates.clear();
  run([&] {
    // Without workers nothing reports progress in the background, so the test makes the progress
    // call itself and can expect exactly one update.
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    {
      // The inner scope destroys the document before Image_finalise runs.
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Wasp_Bitmap *b = nullptr;
      ASSERT_EQ(Wasp_Bitmap_create(&b, 48, 48, Pixel_Format_b5g6r5, 96), 0);
      Image_Handle *image = nullptr;
      ASSERT_EQ(Image_createFromWaspBitmap(ctx, b, nullptr, nullptr, nullptr, &image), 0);
      Image_setDispRes(image, 96);
      Edr_Obj picture = nullptr;
      ASSERT_EQ(Edr_Primitive_imageHandle(d.doc, s, 2, &picture, image), 0);
      d.held.push_back(picture);
      Layout_Container *r = d.page(0, 0);
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
      Layout_ImageUrlPart *u = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
      u->image = image; // the object keeps the handle
      // Matches the display resolution set on the image above; a representation made for another
      // resolution would not be counted.
      u->resolution = 96;
      o->box = boxAt(2, 3, 0.5, 0.5);
      o->source = picture;
      VisualDoc::append(r, o);
      d.commit();
      ASSERT_EQ(Edr_Display_registerUpdateFns(d.doc, this, recordUpdate, nullptr, nullptr, nullptr), 0);
      uint32_t flags = 0;
      ASSERT_EQ(Image_getInfo(image, nullptr, nullptr, &flags), 0);
      ASSERT_NE(flags & Image_Info_Complete, 0u);
      // The whole picture is reported: 48 pixels at 96 to the inch fill the half-inch box.
      Edr_ImageUrl_update(picture, 0, 0, 48, 48);
      ASSERT_EQ(updates.size(), 1u);
      EXPECT_EQ(updates[0].page, 0);
      EXPECT_EQ(updates[0].box[0], in(2));
      EXPECT_EQ(updates[0].box[3], -in(3));
    }
    Image_finalise(ctx);
  });
}

// A reflowed page is walked through its reflow view (the laid-out
// partitions), not through the page's own containers, and reports the
// view's scroll state.
namespace reflowed {
// One laid-out partition. It owns one reference to its content, taken in process and given up in
// destroy.
struct Part {
  Edr_Layout_ContainerRef *ref;
  BoundingBox box;
};
// Adds a reference for the caller, so the partition's own one stays valid when the caller releases
// what it got.
Edr_Layout_ContainerRef *content(void *r) {
  Edr_Layout_ContainerRef_addRef(((Part *)r)->ref);
  return ((Part *)r)->ref;
}
void area(void *r, BoundingBox *box) { *box = ((Part *)r)->box; }
void destroy(void *r) {
  Edr_Layout_ContainerRef_release(((Part *)r)->ref);
  delete (Part *)r;
}
void memRed(void *) {}
void destroyBlock(void *) {}
// The test holds its own reference from creating it until the release at its end.
Edr_Layout_ContainerRef *shown; // the one partition's content
// Lays out the block as a single partition. The reference is taken before the partition is added
// because destroy releases one; if adding fails, the part is still ours and is destroyed here.
int process(void *, void *, TabularContext *c) {
  Part *p = new Part{shown, BoundingBox{0, -in(0.25), in(3), 0}};
  Edr_Layout_ContainerRef_addRef(shown);
  int err = TabularStructure_addPartition(c, p, nullptr, content, area, destroy, memRed);
  if (err != 0) destroy(p);
  return err;
}
} // namespace reflowed

TEST_F(Traverse, AReflowedPageIsWalkedThroughItsReflowView) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj p = d.group(d.section());
    // One text is placed only in the page's own containers, the other only in the reflow content,
    // so what the walk reports tells which of the two it went through.
    Edr_Obj paged = d.text(p, "paged"), flowing = d.text(p, "flowing");
    Layout_Container *root = d.page(0, 0);
    d.run(root, paged, boxAt(1, 1, 1, 0.25));
    // The partition's content: a container holding one run.
    Layout_Container tmpl = {};
    tmpl.box = BoundingBox{0, -in(0.25), in(3), 0};
    Layout_Container *chain = nullptr;
    ASSERT_EQ(Layout_Container_create(&chain, &tmpl, nullptr), 0);
    d.run(chain, flowing, BoundingBox{0, -in(0.25), in(1), 0});
    ASSERT_EQ(Edr_Layout_ContainerRef_create(nullptr, chain, &reflowed::shown), 0);
    TabularStructure *ts = nullptr;
    ASSERT_EQ(TabularStructure_create(&ts, nullptr), 0);
    // Only the address matters, as a handle for the root block. Being static, it outlives the
    // structure, and destroyBlock has nothing to free.
    static int block;
    ASSERT_EQ(TabularStructure_addRootBlock(ts, &block, &block, reflowed::process, reflowed::destroyBlock, nullptr), 0);
    PartialLayout *view = nullptr;
    ASSERT_EQ(PartialLayout_create(ts, &view), 0);
    root->reflow = view;
    d.commit();
    // The document lock is taken before the visual data lock, and they are released in reverse
    // order. Placement and walk both run under them; the scroll queries come after the release.
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    PartialLayout_setPlacement(view, 96, 576, 384, 0x10000, 0);
    EXPECT_EQ(Edr_Visual_isReflow(d.pageAt(0)), 1);
    std::vector<Edr_Obj> seen;
    // A static member of a local struct gives the walk a plain function pointer. It records source
    // objects, since the test has kept no pointer to the flowing run's static object.
    struct W {
      static int fn(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *,
                    Point, int *) {
        ((std::vector<Edr_Obj> *)data)->push_back(o->source);
        return 0;
      }
    };
    int stop = 0;
    EXPECT_EQ(Edr_Visual_traverseStaticObjsInSinglePage(d.pageAt(0), W::fn, &seen, &stop), 0);
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
    EXPECT_EQ(seen, std::vector<Edr_Obj>{flowing});
    int32_t range = -1, position = -1, up = -1, down = -1;
    EXPECT_EQ(Edr_Layout_getScrollPos(d.doc, 0, 0, &range, &position), 0);
    EXPECT_EQ(range, 0) << "all of it fits";
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Edr_Layout_scrollPossible(d.doc, 0, 0, &up, &down), 0);
    EXPECT_EQ(up, 0);
    EXPECT_EQ(down, 0);
    // Gives up only the test's reference; a partition still alive holds its own.
    Edr_Layout_ContainerRef_release(reflowed::shown);
  });
}

} // namespace
