/*
 * Builds lists of laid-out objects by hand and checks how they are ordered, clipped, merged,
 * measured and widened. box() and text() make objects carrying a small integer tag in their source
 * pointer; levels() and drawingOrder() read the tags back, so an expected order is a short string
 * or vector. A list writes to one current level at a time, chosen by z-order or by a clip push and
 * pop, and its levels are drawn from first to last. Objects and list are released separately,
 * content first, unless the objects have moved to another list or to containers. The last tests
 * cover the cache of text attributes that widening draws on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"

namespace {

// Returns null when the allocation fails, which the allocation-failure test depends on. The tag is
// stored as a pointer value and just compared, not followed.
Edr_Layout_StaticObject *box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, intptr_t tag = 0) {
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  if (o == nullptr) return nullptr;
  o->box = BoundingBox{x0, y0, x1, y1};
  o->source = (Edr_Object *)tag;
  return o;
}

// All zero, and copied into each text object, so they start with equal attributes and no word
// spacing.
Layout_TextAttrs plainAttrs = {};

// A text object owning a copy of text and its attributes, each character
// 100 units wide.
Edr_Layout_StaticObject *text(const char *s, int32_t x = 0, intptr_t tag = 0) {
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  int32_t n = 0;
  while (s[n] != 0) n++;
  t->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (n + 1));
  // Runs to n inclusive to copy the terminator too. The cast to unsigned char stops sign
  // extension: byte 0xA0 becomes 160 and not 0xFFA0.
  for (int32_t i = 0; i <= n; i++) t->text[i] = (uint16_t)(unsigned char)s[i];
  t->length = n;
  t->attrs = (Layout_TextAttrs *)Pal_Mem_malloc(sizeof(Layout_TextAttrs));
  *t->attrs = plainAttrs;
  o->flags1 |= Layout_Flag1_OwnsData;
  // Spans 80 below the baseline to 20 above it; the extents test relies on these two numbers. "ab"
  // is 200 wide.
  o->box = BoundingBox{0, -80, n * 100, 20};
  o->dx = x;
  o->source = (Edr_Object *)tag;
  return o;
}


// The z-order of each level, and the tags of its objects in drawing order.
std::string levels(const Edr_Layout_List *list) {
  // Gives, for example, "3:82 4:3": level 3 draws tag 8 and then 2, level 4 draws 3. Tags are
  // joined without a separator, so they need to be single digits to be told apart.
  std::string s;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    if (!s.empty()) s += " ";
    s += std::to_string(l->zorder) + ":";
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      s += std::to_string((intptr_t)o->source);
  }
  return s;
}

// Leaves out level boundaries, for tests where clips or merging decide how the objects are split
// into levels.
std::vector<intptr_t> drawingOrder(const Edr_Layout_List *list) {
  std::vector<intptr_t> v;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      v.push_back((intptr_t)o->source);
  return v;
}

// Content goes first, while the list can still reach it. The tests call Edr_Layout_List_destroy
// alone where the list has no objects left.
void destroyAll(Edr_Layout_List *list) {
  Edr_Layout_List_destroyContent(list);
  Edr_Layout_List_destroy(list);
}

TEST(StaticObject, SizesKindsAndMoves) {
  // Index 0 maps to 4, just above level 3 where a fresh list starts, while -1 stays below it.
  EXPECT_EQ(Edr_Layout_ZOrderFromCssZIndex(0), 4);
  EXPECT_EQ(Edr_Layout_ZOrderFromCssZIndex(-1), -1);
  // The lowest value is raised by one, because -2147483648 is the z-order of the base level.
  EXPECT_EQ(Edr_Layout_ZOrderFromCssZIndex((int32_t)0x80000000), (int32_t)0x80000001);
  EXPECT_EQ(Edr_Layout_StaticObject_getStructureSize(nullptr), -1);

  // An empty table of operations matches no known kind, yet the object still gets the base size of
  // a box.
  static const LayoutObject_Ops unknown = {};
  Edr_Layout_StaticObject *u = Edr_Layout_StaticObject_create(&unknown, 0);
  Edr_Layout_StaticObject *b = box(0, 0, 1, 1);
  EXPECT_EQ(Edr_Layout_StaticObject_getBaseSize(u), Edr_Layout_StaticObject_getBaseSize(b));
  EXPECT_EQ(u->flags1, 0x08);

  b->flags2 |= Layout_Flag2_FixedX;
  Edr_Layout_StaticObject_moveByOffset(b, 10, 20);
  EXPECT_EQ(b->dx, 0);
  EXPECT_EQ(b->dy, 20);

  // A box standing for a container carries the container and its content.
  Layout_Container *c = nullptr;
  ASSERT_EQ(Layout_Container_create(&c, nullptr, nullptr), 0);
  Edr_Layout_StaticObject *inner = box(0, 0, 5, 5);
  c->content = inner;
  Edr_Layout_StaticObject *holder = box(0, 0, 50, 50);
  ((Layout_BoxPart *)Edr_Layout_StaticObject_part(holder))->container = c;
  Edr_Layout_StaticObject_moveByOffset(holder, 7, -3);
  // The test never sets the container's box: 7 and 47 are the holder's 0 and 50 moved by 7 and -3.
  // The content keeps its box and moves through dx and dy.
  EXPECT_EQ(c->box.x0, 7);
  EXPECT_EQ(c->box.y1, 47);
  EXPECT_EQ(inner->dx, 7);
  EXPECT_EQ(inner->dy, -3);
  ((Layout_BoxPart *)Edr_Layout_StaticObject_part(holder))->container = nullptr;
  // The holder's link was cleared first, so that the holder does not point at a freed container
  // when it is destroyed in turn.
  Edr_Layout_destroyContainerList(c);
  Edr_Layout_StaticObject_destroy(holder);
  Edr_Layout_StaticObject_destroy(b);
  Edr_Layout_StaticObject_destroy(u);
  // Null is accepted; the allocation-failure test uses this for objects it has handed over.
  Edr_Layout_StaticObject_destroy(nullptr);
}

TEST(LayoutList, ZOrdersMakeSortedLevels) {
  Edr_Layout_List *list = Edr_Layout_List_create();
  // A fresh list's only, empty level takes a new value instead of a new level.
  ASSERT_NE(Edr_Layout_List_setZorder(list, 7), nullptr);
  EXPECT_EQ(levels(list), "7:");
  Edr_Layout_List_destroy(list);

  list = Edr_Layout_List_create();
  ASSERT_NE(Edr_Layout_List_useBase(list), nullptr);
  // Unlike setZorder, useBase does not renumber the empty level 3: it adds the base level in front
  // of it.
  EXPECT_EQ(levels(list), "-2147483648: 3:");
  Edr_Layout_List_destroy(list);

  list = Edr_Layout_List_create();
  // Out of order on purpose of the check: 5 renumbers the fresh level, 3 goes before it and 4
  // between them, giving 3:2 4:3 5:1.
  const int32_t zs[] = {5, 3, 4};
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(Edr_Layout_List_setZorder(list, zs[i]), nullptr);
    Edr_Layout_List_addToEnd(list, box(0, 0, 1, 1, i + 1));
  }
  Edr_Layout_List_useBase(list);
  Edr_Layout_List_addToEnd(list, box(0, 0, 1, 1, 9));
  // Level 3 already exists, so it is selected again rather than added twice, and tag 8 goes in
  // front of its tag 2.
  Edr_Layout_List_setZorder(list, 3);
  Edr_Layout_List_addToBeginning(list, box(0, 0, 1, 1, 8));
  EXPECT_EQ(levels(list), "-2147483648:9 3:82 4:3 5:1");
  EXPECT_EQ((intptr_t)Edr_Layout_List_getStart(list)->source, 9);

  // Folding a positioned block's content into its own level keeps order.
  Edr_Layout_List_foldZordering(list, 6, 0);
  // Levels 3, 4 and 5 become one level 6 holding 8, 2, 3, 1 in their old drawing order. The base
  // level is not folded.
  EXPECT_EQ(levels(list), "-2147483648:9 6:8231");
  Edr_Layout_List_moveBehind(list, 3);
  // The folded level is renumbered from 6 to 3; its objects and the base level stay as they were.
  EXPECT_EQ(levels(list), "-2147483648:9 3:8231");
  destroyAll(list);
}

TEST(LayoutList, ClipLevelsKeepDrawingOrder) {
  Edr_Layout_List *list = Edr_Layout_List_create();
  EXPECT_EQ(Edr_Layout_List_pop(list), 0); // no push: nothing changes
  EXPECT_EQ(levels(list), "3:");
  Edr_Layout_List_addToEnd(list, box(0, 0, 1, 1, 1));
  Edr_Layout_List_setZorder(list, 5);
  Edr_Layout_List_addToEnd(list, box(0, 0, 1, 1, 2));

  Wasp_Path *path = nullptr;
  ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
  BoundingBox r = {0, 0, 10, 10};
  ASSERT_EQ(Wasp_Path_box(path, &r), 0);
  // 5 and 6 are the clip's position. They come back below as the corner of the container made from
  // the clip level.
  Edr_Layout_Clip clip = {0, nullptr, 5, 6, nullptr, path, 0};
  ASSERT_EQ(Edr_Layout_List_push(list, &clip), 0);
  EXPECT_TRUE(Edr_Layout_List_hasClipping(list));
  Edr_Layout_List_setZorder(list, 9); // no effect in clip mode
  Edr_Layout_List_addToEnd(list, box(0, 0, 1, 1, 3));
  ASSERT_EQ(Edr_Layout_List_pop(list), 0);
  // Written after the pop, so it goes to a level after the clipped one and without the clip.
  Edr_Layout_List_addToEnd(list, box(0, 0, 1, 1, 4));
  // The one push is already matched, so this pop changes nothing and still returns 0.
  EXPECT_EQ(Edr_Layout_List_pop(list), 0);

  // Earlier objects folded into one level; the clip only on the middle one.
  EXPECT_EQ(drawingOrder(list), (std::vector<intptr_t>{1, 2, 3, 4}));
  // l0 holds tags 1 and 2, which were on levels 3 and 5 before the push; l1 holds 3 and l2 holds
  // 4.
  Edr_Layout_Level *l0 = list->first, *l1 = l0->next, *l2 = l1->next;
  ASSERT_NE(l2, nullptr);
  EXPECT_EQ(l0->clips, nullptr);
  ASSERT_NE(l1->clips, nullptr);
  EXPECT_EQ(l1->clips->path, path);
  EXPECT_EQ(l2->clips, nullptr);

  // Clip-mode levels become containers after the given one.
  Layout_Container *root = nullptr;
  ASSERT_EQ(Layout_Container_create(&root, nullptr, nullptr), 0);
  root->box = BoundingBox{0, -100, 100, 0};
  ASSERT_EQ(Edr_Layout_List_associateWithContainers(nullptr, list, root), 0);
  ASSERT_NE(root->next, nullptr);
  EXPECT_EQ((intptr_t)((Edr_Layout_StaticObject *)root->content)->source, 1);
  EXPECT_EQ(root->next->box.x0, 5);
  EXPECT_EQ(root->next->box.y0, 6);
  EXPECT_EQ((intptr_t)((Edr_Layout_StaticObject *)root->next->content)->source, 3);
  EXPECT_FALSE(Edr_Layout_List_hasClipping(list));
  // The objects now belong to the containers, so the list is destroyed without its content and the
  // container list takes the objects with it.
  EXPECT_FALSE(Edr_Layout_List_hasContent(list));
  Edr_Layout_List_destroy(list);
  Edr_Layout_destroyContainerList(root);
  // The clip level points at this very path and not at a copy, so the path is destroyed after the
  // list and the containers.
  Wasp_Path_destroy(path);
}

TEST(LayoutList, ConcatenationMergesByZOrder) {
  Edr_Layout_List *a = Edr_Layout_List_create();
  Edr_Layout_List_addToEnd(a, box(0, 0, 1, 1, 1));
  Edr_Layout_List_setZorder(a, 6);
  Edr_Layout_List_addToEnd(a, box(0, 0, 1, 1, 2));

  Edr_Layout_List *b = Edr_Layout_List_create();
  Edr_Layout_List_addToEnd(b, box(0, 0, 1, 1, 3));
  Edr_Layout_List_useBase(b);
  Edr_Layout_List_addToEnd(b, box(0, 0, 1, 1, 4)); // goes in front of level 3's objects
  Edr_Layout_List_setZorder(b, 5);
  Edr_Layout_List_addToEnd(b, box(0, 0, 1, 1, 5)); // b's current level
  Edr_Layout_List_setZorder(b, 8);
  Edr_Layout_List_addToEnd(b, box(0, 0, 1, 1, 6));
  // Goes back to a level in the middle of b, to show that merging takes b's levels from the first
  // one, wherever b is writing.
  Edr_Layout_List_setZorder(b, 5);

  ASSERT_EQ(Edr_Layout_List_concatenate(a, b), 0);
  // a has no base level, so b's base object 4 joins level 3, ahead of b's 3 but behind a's own 1.
  // Level 5 is inserted between a's 3 and 6, and 8 goes at the end.
  EXPECT_EQ(levels(a), "3:143 5:5 6:2 8:6");
  EXPECT_FALSE(Edr_Layout_List_hasContent(b));
  Edr_Layout_List_destroy(b);

  // Into a clipped list: appended after its last level, order kept.
  Edr_Layout_List *c = Edr_Layout_List_create();
  // A push without a clip still puts the list in clip mode, so the append below does not sort by
  // z-order.
  ASSERT_EQ(Edr_Layout_List_push(c, nullptr), 0);
  Edr_Layout_List_addToEnd(c, box(0, 0, 1, 1, 7));
  ASSERT_EQ(Edr_Layout_List_concatenate(c, a), 0);
  EXPECT_EQ(drawingOrder(c), (std::vector<intptr_t>{7, 1, 4, 3, 5, 2, 6}));
  Edr_Layout_List_destroy(a);
  destroyAll(c);
}

// Content taken after a clipped list was appended is drawn after it, under
// the clips of the level the list was writing to.
TEST(LayoutList, ContentAfterAClippedAppendIsDrawnOnTop) {
  Wasp_Path *path = nullptr;
  ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
  BoundingBox r = {0, 0, 10, 10};
  ASSERT_EQ(Wasp_Path_box(path, &r), 0);
  // Round 0 appends to a plain list, round 1 to a list inside an open outer clip.
  for (int clipped = 0; clipped < 2; clipped++) {
    Edr_Layout_List *a = Edr_Layout_List_create();
    Edr_Layout_Clip outer = {0, nullptr, 1, 2, nullptr, path, 0};
    if (clipped) ASSERT_EQ(Edr_Layout_List_push(a, &outer), 0);
    Edr_Layout_List_addToEnd(a, box(0, 0, 1, 1, 1));
    Edr_Layout_List *b = Edr_Layout_List_create();
    Edr_Layout_Clip clip = {0, nullptr, 5, 6, nullptr, path, 0};
    ASSERT_EQ(Edr_Layout_List_push(b, &clip), 0);
    Edr_Layout_List_addToEnd(b, box(0, 0, 1, 1, 2));
    ASSERT_EQ(Edr_Layout_List_pop(b), 0);
    ASSERT_EQ(Edr_Layout_List_concatenate(a, b), 0);
    Edr_Layout_List_destroy(b);
    // Has to land behind b's clipped object without picking up b's clip.
    Edr_Layout_List_addToEnd(a, box(0, 0, 1, 1, 3));
    EXPECT_EQ(drawingOrder(a), (std::vector<intptr_t>{1, 2, 3})) << clipped;
    Edr_Layout_Level *l = a->first;
    while (l != nullptr && (l->first == nullptr || (intptr_t)l->first->source != 3)) l = l->next;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->clips != nullptr, clipped == 1);
    if (clipped) {
      // 1 is the outer clip's x; b's clip would give 5.
      EXPECT_EQ(l->clips->x, 1);
      // The outer clip still ends with its pop.
      ASSERT_EQ(Edr_Layout_List_pop(a), 0);
      Edr_Layout_List_addToEnd(a, box(0, 0, 1, 1, 4));
      // The pop ended the outer clip, so the level now written to has none.
      EXPECT_EQ(a->last->clips, nullptr);
    }
    destroyAll(a);
  }
  Wasp_Path_destroy(path);
}

TEST(LayoutList, ConcatenationSurvivesEveryAllocationFailure) {
  // Returns non-zero when an allocation failed and releases what it holds on each way out, so it
  // can be run again with another allocation failing.
  static auto work = [](void *) -> int {
    Edr_Layout_List *a = Edr_Layout_List_create();
    if (a == nullptr) return 1;
    Edr_Layout_List *b = Edr_Layout_List_create();
    if (b == nullptr) {
      Edr_Layout_List_destroy(a);
      return 1;
    }
    int err = 0;
    Edr_Layout_StaticObject *o1 = box(0, 0, 1, 1), *o2 = box(0, 0, 1, 1);
    // If one box was made and the other was not, the one that exists is still held here and is
    // freed at the end.
    if (o1 == nullptr || o2 == nullptr) err = 1;
    if (err == 0 && Edr_Layout_List_setZorder(b, 5) == nullptr) err = 1;
    if (err == 0) {
      Edr_Layout_List_addToEnd(b, o1);
      // b owns the object now; clearing the pointer keeps the cleanup from freeing it twice.
      o1 = nullptr;
      if (Edr_Layout_List_setZorder(b, 7) == nullptr) err = 1;
    }
    if (err == 0) {
      Edr_Layout_List_addToEnd(b, o2);
      o2 = nullptr;
      err = Edr_Layout_List_concatenate(a, b);
    }
    Edr_Layout_StaticObject_destroy(o1);
    Edr_Layout_StaticObject_destroy(o2);
    // After an error objects may still be in b, while those already moved are freed with a. After
    // success b has none.
    if (err != 0) Edr_Layout_List_destroyContent(b);
    Edr_Layout_List_destroy(b);
    destroyAll(a);
    return err;
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(work, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

TEST(LayoutList, MobilityAndBoundingBox) {
  Edr_Layout_List *list = Edr_Layout_List_create();
  Edr_Layout_List_addToEnd(list, box(0, 0, 10, 10));
  Edr_Layout_List_addToEnd(list, box(100, 100, 200, 200));
  Edr_Layout_List_setMobility(list, 3);
  EXPECT_EQ(list->first->mobilitySet, 1);
  Edr_Layout_List_moveByOffset(list, 5, 5); // fixed both ways: nothing moves
  EXPECT_EQ(list->first->first->dx, 0);
  // Left uninitialised, so the query itself has to write an invalid box when no object counts.
  BoundingBox b;
  Edr_Layout_List_getBoundingBox(list, &b);
  EXPECT_FALSE(Layout_Box_valid(&b)); // mobile objects do not count
  Edr_Layout_List_setMobility(list, 0);
  Edr_Layout_List_moveByOffset(list, 5, 5);
  Edr_Layout_List_getBoundingBox(list, &b);
  EXPECT_EQ(b.x0, 5);
  // 200 + 5. The earlier move was dropped, not saved up: otherwise x0 would be 10 and y1 210.
  EXPECT_EQ(b.y1, 205);
  destroyAll(list);
}

TEST(LayoutList, RelevantContentThresholds) {
  struct Case {
    const char *name;
    // A function and not a ready object, so each object is made when its case runs and is then
    // destroyed with that case's list.
    Edr_Layout_StaticObject *(*make)();
    int relevant;
  };
  static const Case cases[] = {
      {"spaces and no-break spaces", [] {
         // Character 1 is then replaced by 160, the no-break space, so the text is space, no-break
         // space, tab, space.
         Edr_Layout_StaticObject *o = text("  \t ");
         ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->text[1] = 160;
         return o;
       }, 0},
      {"a letter", [] { return text(" x "); }, 1},
      {"image 2729 wide", [] {
         Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Image, 0);
         o->box = BoundingBox{0, 0, 2729, 5000};
         return o;
       }, 0},
      {"image 2730 wide", [] {
         // One unit wider than the case before and equally high, so the width decides. The two
         // cases also use the two image kinds.
         Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
         o->box = BoundingBox{0, 0, 2730, 5000};
         return o;
       }, 1},
      {"box without borders", [] { return box(0, 0, 99999, 99999); }, 0},
      {"box with one border", [] {
         // One stroked side is enough at 10 by 10, whereas the borderless box does not count at
         // any of its 99999 units.
         Edr_Layout_StaticObject *o = box(0, 0, 10, 10);
         ((Layout_BoxPart *)Edr_Layout_StaticObject_part(o))->sides[Layout_Side_Bottom].stroke = 4;
         return o;
       }, 1},
      {"path", [] { return Edr_Layout_StaticObject_create(LayoutObject_Path, 0); }, 1},
  };
  EXPECT_EQ(Edr_Layout_List_hasRelevantContent(nullptr), 0);
  for (const Case &c : cases) {
    Edr_Layout_List *list = Edr_Layout_List_create();
    Edr_Layout_List_addToEnd(list, c.make());
    EXPECT_EQ(Edr_Layout_List_hasRelevantContent(list), c.relevant) << c.name;
    destroyAll(list);
  }
}

TEST(LayoutList, LineExtentsWithFormattingMarks) {
  // Start at 1 so that the zeros expected from an empty list must have been written by the call.
  // An empty line counts as all text.
  int32_t below = 1, above = 1;
  int allText = 0;
  Edr_Layout_List *list = Edr_Layout_List_create();
  Edr_Layout_List_getMinMaxExtent(list, nullptr, &below, &above, &allText);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(allText, 1);

  // A line holding only a paragraph mark takes its extents from it; a
  // page-break mark takes no part.
  Edr_Layout_StaticObject *mark = text("P");
  mark->flags3 = Layout_Flag3_FormattingMark;
  Edr_Layout_StaticObject *page = text("B");
  // Reaches 900 both ways, so it would show in the extents if it were counted.
  page->box = BoundingBox{0, -900, 100, 900};
  page->flags3 = Layout_Flag3_FormattingMark | Layout_Flag3_PageMark;
  Edr_Layout_List_addToEnd(list, mark);
  Edr_Layout_List_addToEnd(list, page);
  Edr_Layout_List_getMinMaxExtent(list, nullptr, &below, &above, &allText);
  // above is the box's upper edge, 20, and below is its lower edge, -80, with the sign turned.
  EXPECT_EQ(above, 20);
  EXPECT_EQ(below, 80);

  // Regular content wins; a top-aligned image hangs from the line's top.
  Edr_Layout_StaticObject *t = text("ab");
  t->box = BoundingBox{0, -30, 200, 60};
  Edr_Layout_List_addToEnd(list, t);
  Edr_Layout_StaticObject *img = Edr_Layout_StaticObject_create(LayoutObject_Image, 0);
  img->box = BoundingBox{0, 0, 10, 40};
  img->flags1 |= 1 << Layout_Flag1_AlignShift;
  Edr_Layout_List_addToEnd(list, img);
  Edr_Layout_List_getMinMaxExtent(list, nullptr, &below, &above, &allText);
  EXPECT_EQ(above, 60);
  // 30 and not 80: once there is regular content the paragraph mark no longer counts.
  EXPECT_EQ(below, 30);
  EXPECT_EQ(allText, 0);
  // The query also places the image: line top 60 less image top 40 gives a dy of 20.
  EXPECT_EQ(img->dy, 20); // its top meets the line's top
  destroyAll(list);
}

// Many runs' attributes: each is found again as the record made for it,
// whatever its bookkeeping fields hold, and compacting frees only the
// records no run uses any more.
TEST(LayoutList, TheAttributeCacheFindsEachOfManyRecordsAgain) {
  Layout_TextAttrsCache cache = {};
  Layout_TextAttrs_initialise(&cache);
  std::vector<Layout_TextAttrs *> made;
  // 150 sizes by 4 styles give 600 different records; i = 449 has size 149 and style 2.
  for (int i = 0; i < 600; i++) {
    Layout_TextAttrs a = {};
    a.fontSize = (i % 150) << 16;
    a.fontStyle = (uint32_t)(i / 150);
    a.underlineSpaces = 1;
    Layout_TextAttrs *got = nullptr;
    ASSERT_EQ(Layout_TextAttrs_getCached(&cache, &a, &got), 0);
    made.push_back(got);
  }
  for (int i = 0; i < 600; i++) {
    Layout_TextAttrs a = {};
    a.fontSize = (i % 150) << 16;
    a.fontStyle = (uint32_t)(i / 150);
    a.underlineSpaces = 2; // compared only as "not 0"
    // These fields belong to the cache's bookkeeping. A lookup must not compare them, nor copy the
    // 77 into the record it finds.
    a.refCount = 77, a.nextCached = made[0];
    Layout_TextAttrs *got = nullptr;
    ASSERT_EQ(Layout_TextAttrs_getCached(&cache, &a, &got), 0);
    EXPECT_EQ(got, made[(size_t)i]) << i;
    // One reference from each of the two loops.
    EXPECT_EQ(got->refCount, 2);
  }
  // Stands in for the runs letting go. After the compaction the first 300 pointers in made are
  // dangling and are not used again.
  for (int i = 0; i < 300; i++) made[(size_t)i]->refCount = 0;
  Layout_TextAttrs_compact(&cache);
  int held = 0;
  for (Layout_TextAttrs *list : cache.first)
    for (Layout_TextAttrs *c = list; c != nullptr; c = c->nextCached) {
      held++;
      EXPECT_EQ(c->refCount, 2);
    }
  EXPECT_EQ(held, 300);
  Layout_TextAttrs_finalise(&cache);
}

TEST(LayoutList, WideningSpreadsTheGaps) {
  Layout_TextAttrsCache cache = {};
  Edr_Layout_List *list = Edr_Layout_List_create();
  // Three characters at 100 units end at 300, exactly where "c" begins.
  Edr_Layout_List_addToEnd(list, text("a b", 0, 1));
  Edr_Layout_List_addToEnd(list, text("c", 300, 2));
  // Gaps: one space in "a b" and one boundary: 60 each.
  EXPECT_EQ(Edr_Layout_List_widen(list, 120, 0, &cache), 1);
  Edr_Layout_StaticObject *a = list->first->first, *c = a->next;
  EXPECT_EQ(a->dx, 0);
  // "c" moves by both gaps: 60 because the space before it grew and 60 at the boundary.
  EXPECT_EQ(c->dx, 300 + 120);
  EXPECT_EQ(((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs->wordSpacing, 60);
  EXPECT_EQ(a->box.x1, 300 + 60);
  // The first level has content, so this adds a second one instead of renumbering it.
  Edr_Layout_List_setZorder(list, 9);
  EXPECT_EQ(Edr_Layout_List_widen(list, 120, 0, &cache), 0); // two levels: left alone
  // Destroyed before the cache is compacted, so that the text objects have let go of their cached
  // attributes by then.
  destroyAll(list);
  auto held = [&cache] {
    int n = 0;
    for (Layout_TextAttrs *list : cache.first)
      for (Layout_TextAttrs *c = list; c != nullptr; c = c->nextCached) n++;
    return n;
  };
  EXPECT_GT(held(), 0); // unused entries stay until compacted
  Layout_TextAttrs_compact(&cache);
  EXPECT_EQ(held(), 0);
}

} // namespace
