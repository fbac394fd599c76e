// The layout-manager framework and layout properties.
#include <gtest/gtest.h>

#include "ui/model/tests/layout_fixture.h"
#include "ui/model/ui_model_slot.h"

namespace {

// Checks what the layout kinds build on: starting and finalising the layout-manager context,
// creating and replacing managers, scales, and the property sets that carry constraints. Tests on
// LayoutTest get an initialised context whose TearDown expects no live managers, so a panel must
// leave scope before it. PropertiesTest adds one property set and reads it back as text through a
// filter, which makes list order part of the comparison.
TEST(LayoutManagerContext, InitialiseWithoutContextAndFinaliseTwice) {
  EXPECT_EQ(LayoutManager_initialise(nullptr), 8);
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(LayoutManager_initialise(ctx), 0);
  ASSERT_NE(UiModel_slot(ctx)->layoutManagers, nullptr);
  EXPECT_EQ(UiModel_slot(ctx)->layoutManagers->border.getRelativeScale, UiModel_slot(ctx)->layoutManagers->constrained.getRelativeScale);
  EXPECT_NE(UiModel_slot(ctx)->layoutManagers->border.layout, UiModel_slot(ctx)->layoutManagers->constrained.layout);
  EXPECT_EQ(LayoutManager_finalise(ctx), 0);
  EXPECT_EQ(UiModel_slot(ctx)->layoutManagers, nullptr);
  EXPECT_EQ(LayoutManager_finalise(ctx), 0);
  EXPECT_EQ(LayoutManager_finalise(nullptr), 0);
  LayoutManager *lm = nullptr;
  // Finalising removed the layout-manager part of the context, so creation is refused with 8 and
  // the out pointer stays null.
  EXPECT_EQ(LayoutManager_createLayoutManagerBox(ctx, &lm), 8);
  EXPECT_EQ(lm, nullptr);
}

TEST(LayoutManagerContext, LiveManagersAreCountedAndMustGoFirst) {
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(LayoutManager_initialise(ctx), 0);
  LayoutManager *box = nullptr, *border = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerBox(ctx, &box), 0);
  ASSERT_EQ(LayoutManager_createLayoutManagerBorder(ctx, &border), 0);
  EXPECT_EQ(UiModel_slot(ctx)->layoutManagers->liveManagers, 2);
#ifndef NDEBUG
  // The death test runs in a child process, so the managers and the context stay intact here and
  // the destroys below still work. NDEBUG removes standard asserts, hence the guard.
  EXPECT_DEATH(LayoutManager_finalise(ctx), "liveManagers");
#endif
  box->methods->destroy(box);
  border->methods->destroy(border);
  EXPECT_EQ(UiModel_slot(ctx)->layoutManagers->liveManagers, 0);
  EXPECT_EQ(LayoutManager_finalise(ctx), 0);
}

TEST_F(LayoutTest, MissingContextsAndPlacesAreRefused) {
  // The out pointer starts as a non-null address that is never used as a manager, so the null
  // after the refusal must have been written by the call.
  LayoutManager *lm = (LayoutManager *)&log;
  EXPECT_EQ(LayoutManager_createLayoutManagerGrid(nullptr, 0, 2, 2, 10, 10, nullptr, nullptr, &lm), 8);
  EXPECT_EQ(lm, nullptr);
  EXPECT_EQ(LayoutManager_createLayoutManagerGrid(ctx, 0, 2, 2, 10, 10, nullptr, nullptr, nullptr), 16);
  EXPECT_EQ(LayoutManager_createLayoutManagerConstrained(ctx, nullptr), 16);
}

TEST_F(LayoutTest, EmptyLayoutElementFallsBackToLayout) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {20, 10});
  LayoutManager *lm = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerBox(ctx, &lm), 0);
  // Box leaves this entry empty, so the container's layoutElement has to run a whole layout
  // instead. The layout count of 1 shows it, and y is (100 - 10) / 2.
  EXPECT_EQ(lm->methods->layoutElement, nullptr);
  panel.install(lm);
  LayoutContainer *c = panel.container();
  EXPECT_EQ(c->methods->layoutElement(c, a->element()), 0);
  EXPECT_EQ(panel.layouts, 1);
  EXPECT_EQ(a->pos.y, 45); // placed by the Box's layout
}

TEST_F(LayoutTest, BaseVisibleRangeReportsEveryChildWithOneStamp) {
  TestContainer panel(ctx, 200, 100, &log);
  for (int i = 0; i < 5; i++) panel.add(ctx, "c", {10, 10});
  LayoutManager *lm = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerConstrained(ctx, &lm), 0);
  panel.install(lm);
  // The second round shows that asking does not advance the stamp: it is 1 both times. The end is
  // exclusive, so five children give 0 to 5.
  for (int round = 0; round < 2; round++) {
    int first = -1, last = -1, count = -1;
    EXPECT_EQ(lm->methods->getVisibleRangeChange(lm, panel.container(), &first, &last, &count), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(count, 5);
  }
}

int doneCalls;
void countDone(void *) { doneCalls++; }

TEST_F(LayoutTest, ReplacingAManagerDestroysEachChildsDataOnceThenTheManager) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {10, 10});
  // A null child between two real ones: capturing the children and destroying their data must both
  // step over it.
  panel.children.push_back(nullptr);
  TestNode *b = panel.add(ctx, "b", {10, 10});
  LayoutManager *box = nullptr, *other = nullptr;
  ASSERT_EQ(LayoutManager_createLayoutManagerBox(ctx, &box), 0);
  panel.install(box);
  // No Conductor here: the animate-in captures the children, then fails
  // to register and stays inactive; the records stay with the children.
  doneCalls = 0;
  EXPECT_NE(box->methods->animateIn(box, panel.container(), 0, 0, 300, 0, nullptr, countDone), 0);
  ASSERT_NE(a->data, nullptr);
  ASSERT_NE(b->data, nullptr);
  // Drops earlier entries so that the comparison sees the replacement alone: the children's data
  // goes first, the manager last.
  log.clear();
  ASSERT_EQ(LayoutManager_createLayoutManagerConstrained(ctx, &other), 0);
  panel.install(other);
  EXPECT_EQ(log, (std::vector<std::string>{"a.destroyData", "b.destroyData", "panel.destroyManager"}));
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(a->dataDestroyed, 1);
  EXPECT_EQ(b->dataDestroyed, 1);
  EXPECT_EQ(doneCalls, 0);
}

TEST_F(LayoutTest, OriginShiftsAddAndSubtractTheOrigin) {
  TestContainer panel(ctx, 200, 100, &log);
  TestNode *a = panel.add(ctx, "a", {10, 10});
  a->origin = {7, -3};
  LayoutPair p = {100, 50};
  LayoutManager_Position_shiftByOrigin(a->element(), &p);
  EXPECT_EQ(p.x, 107);
  EXPECT_EQ(p.y, 47);
  LayoutManager_Position_shiftBackByOrigin(a->element(), &p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
}

TEST(LayoutRelativeScale, SixtyFourBitsAndNoScaleFromAnEmptySize) {
  // Scales are 16.16 fixed point, new size over old: 300 / 200 = 1.5 is 0x18000. A size of 0 on
  // either side gives 1.0, which also avoids dividing by 0. A quotient beyond 32 bits is held at
  // 0x7FFFFFFF, as in the last row.
  struct Case {
    int32_t oldSize, newSize, want;
  } cases[] = {
      {200, 300, 0x18000}, {100, 50, 0x8000}, {0, 300, 0x10000}, {200, 0, 0x10000},
      {-5, 300, 0x10000},  // a negative old size leaves the scale alone
      {40000, 60000, 0x18000}, // 60000 << 16 overflows 32 bits
      {1, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LayoutManager_relativeScale(c.oldSize, c.newSize), c.want) << c.oldSize << " " << c.newSize;
}

/* ---- properties ---- */

class PropertiesTest : public LayoutTest {
protected:
  LayoutProperties *set = nullptr;
  void SetUp() override {
    LayoutTest::SetUp();
    ASSERT_EQ(LayoutProperties_create(ctx, &set), 0);
  }
  void TearDown() override {
    // The set goes first, because it was created with the context whose layout-manager part the
    // base TearDown finalises.
    LayoutProperties_destroy(set);
    LayoutTest::TearDown();
  }
  LayoutProperty *add(int32_t kind, int32_t number) {
    LayoutValue v = LayoutValue_number(number);
    LayoutProperty *p = nullptr;
    EXPECT_EQ(LayoutProperties_createValueConstraint(kind, &v, &p), 0);
    EXPECT_EQ(LayoutProperties_addProperty(set, p), 0);
    return p;
  }
  // "kind:value" of every enabled property matching the filter kind.
  std::string visible(int32_t filterKind) {
    LayoutProperty *f = nullptr;
    LayoutProperties_createFilter(filterKind, nullptr, &f);
    std::string out;
    // The lambda captures nothing so that it converts to a plain function pointer; the output
    // string therefore travels through the data argument. Returning 0 keeps the walk going.
    LayoutProperties_foreach(
        set,
        [](LayoutProperty *p, void *d) {
          *(std::string *)d += std::to_string(p->kind) + ":" + std::to_string(p->value.data.word) + " ";
          return 0;
        },
        f, &out);
    LayoutProperties_destroyProperty(f);
    return out;
  }
};

// Filter 36 lets the kinds used here through, so the text shows the list's order. Order matters
// because Constrained applies properties in it: 13 stays ahead of 8 with its new value, while 33
// is kept twice.
TEST_F(PropertiesTest, SameKindReplacesInPlaceButRepeatableKindsRepeat) {
  add(13, 10);
  add(8, 5);
  add(13, 20); // replaces the first width, which keeps its place
  add(33, 1);
  add(33, 2);
  EXPECT_EQ(visible(36), "13:20 8:5 33:1 33:2 ");
}

TEST_F(PropertiesTest, FilterTableSelectsItsKinds) {
  // Kinds 1 to 34 are added once with their own number as value, so nothing is replaced and a
  // filter's output is an ascending run of k:k pairs.
  for (int k = 1; k <= 34; k++) add(k, k);
  struct Case {
    int32_t filter;
    const char *kinds;
  } cases[] = {
      {37, "2 3 4"}, {38, "5 6 7"}, {39, "2 3 4 5 6 7"}, {40, "8 9 10 11 18 19"},
      {41, "12 13 14 15 16 17"}, {42, "8 9 10 11"}, {43, "12 13 14"}, {44, "15 16 17"},
      {45, "20"}, {46, "21"}, {47, "20 21"}, {48, "26 27 28 29 30"},
      {49, "11 12 13 14 15 16 17"}, {50, "10 12 13 14 15 16 17"}, {51, "8 12 13 14 15 16 17"},
      {52, "9 12 13 14 15 16 17"}, {53, "22 23 24 25"}, {16, "16"},
  };
  for (const Case &c : cases) {
    std::string got = visible(c.filter), want;
    for (const char *p = c.kinds; *p;) {
      int k = atoi(p);
      want += std::to_string(k) + ":" + std::to_string(k) + " ";
      while (*p && *p != ' ') p++;
      while (*p == ' ') p++;
    }
    EXPECT_EQ(got, want) << "filter " << c.filter;
  }
}

TEST_F(PropertiesTest, DisableAndEnableByFilter) {
  add(8, 1);
  add(13, 2);
  add(17, 3);
  LayoutProperty *sizes = nullptr;
  // Filter 41 covers kinds 12 to 17, so it hits 13 and 17 and leaves 8 alone.
  LayoutProperties_createFilter(41, nullptr, &sizes);
  EXPECT_EQ(LayoutProperties_disableProperties(set, sizes), 0);
  EXPECT_EQ(visible(36), "8:1 ");
  EXPECT_EQ(LayoutProperties_queryProperties(set, sizes), 0); // all matching ones disabled
  Enumerator *e = nullptr;
  ASSERT_EQ(LayoutProperties_getProperties(set, nullptr, &e), 0);
  int seen = 0;
  while (Enumerator_moveNext(e)) seen++;
  Enumerator_close(e);
  EXPECT_EQ(seen, 1);
  // Enabling has to match disabled properties, which the query above passes over. They return at
  // their old places in the list.
  EXPECT_EQ(LayoutProperties_enableProperties(set, sizes), 0);
  EXPECT_EQ(visible(36), "8:1 13:2 17:3 ");
  EXPECT_EQ(LayoutProperties_queryProperties(set, sizes), 1);
  LayoutProperties_destroyProperty(sizes);
}

TEST_F(PropertiesTest, AnEnumeratorSurvivesTheRemovalOfItsProperty) {
  LayoutProperty *a = add(8, 1), *b = add(9, 2), *c = add(10, 3);
  (void)a;
  Enumerator *e = nullptr, *other = nullptr;
  ASSERT_EQ(LayoutProperties_getProperties(set, nullptr, &e), 0);
  ASSERT_EQ(LayoutProperties_getProperties(set, nullptr, &other), 0);
  ASSERT_EQ(Enumerator_moveNext(e), 1);
  ASSERT_EQ(Enumerator_moveNext(e), 1); // on b
  void *cur = nullptr;
  Enumerator_getCurrent(e, &cur);
  EXPECT_EQ(cur, b);
  // Removing the property under an open enumerator must not strand it: the next move reaches c,
  // neither skipping it nor ending early.
  EXPECT_EQ(LayoutProperties_removeProperty(set, b), 0);
  ASSERT_EQ(Enumerator_moveNext(e), 1);
  Enumerator_getCurrent(e, &cur);
  EXPECT_EQ(cur, c);
  EXPECT_EQ(Enumerator_moveNext(e), 0);
  // The first property removed under an enumerator standing on it.
  ASSERT_EQ(Enumerator_moveNext(other), 1);
  EXPECT_EQ(LayoutProperties_removeProperty(set, a), 0);
  ASSERT_EQ(Enumerator_moveNext(other), 1);
  Enumerator_getCurrent(other, &cur);
  EXPECT_EQ(cur, c);
  Enumerator_close(e);
  Enumerator_close(other);
  EXPECT_EQ(set->enumerators, nullptr);
}

TEST_F(PropertiesTest, ElementFilters) {
  // The elements are just two distinct addresses for the filters to compare; nothing may
  // dereference them.
  LayoutElement *x = (LayoutElement *)&log, *y = (LayoutElement *)&set;
  LayoutValue v = LayoutValue_number(4);
  LayoutProperty *p = nullptr;
  ASSERT_EQ(LayoutProperties_createElementConstraint(x, &v, y, 9, &p), 0);
  LayoutProperties_addProperty(set, p);
  LayoutProperty *all = nullptr, *one = nullptr, *other = nullptr;
  LayoutProperties_createFilter(36, x, &all);
  LayoutProperties_createFilter(1, y, &one);
  // The property was created with x as its first element, yet a filter of kind 1 on x finds
  // nothing: the related element y is the one compared.
  LayoutProperties_createFilter(1, x, &other);
  EXPECT_EQ(LayoutProperties_queryProperties(set, all), 1); // 36 tests no element
  EXPECT_EQ(LayoutProperties_queryProperties(set, one), 1); // the related element
  EXPECT_EQ(LayoutProperties_queryProperties(set, other), 0);
  for (LayoutProperty *f : {all, one, other}) LayoutProperties_destroyProperty(f);
}

TEST(LayoutValues, PercentagesAndStringCopies) {
  EXPECT_EQ(LayoutValue_percentage(50).data.word, 0x8000);
  EXPECT_EQ(LayoutValue_percentage(-25).data.word, -0x4000);
  // Percentages become 16.16 fractions with the rest dropped: 20 × 65536 / 100 = 13107.2 gives
  // 0x3333.
  EXPECT_EQ(LayoutValue_percentage(20).data.word, 0x3333);
  EXPECT_EQ(LayoutValue_percentage(100).data.word, 0x10000);
  LayoutValue s = {};
  s.type = LayoutValue_String8;
  // The length is one short of the text, so the copy must take 3 characters and add its own
  // terminator instead of reading on to the source's.
  s.length = 3;
  char text[] = "left";
  s.data.string8 = text;
  LayoutValue copy = {};
  ASSERT_EQ(LayoutProperties_copyValue(&copy, &s), 0);
  EXPECT_STREQ(copy.data.string8, "lef");
  EXPECT_EQ(copy.type, LayoutValue_String8);
  // The copy has its own string to release, and releasing resets its type. The source points to a
  // local array and must not be released this way.
  LayoutProperties_destroyValue(&copy);
  EXPECT_EQ(copy.type, LayoutValue_None);
  ASSERT_EQ(LayoutProperties_copyValue(&copy, nullptr), 0);
  EXPECT_EQ(copy.type, LayoutValue_None);
}

TEST(LayoutIterate, StopsOnAResultOrTheStopFlag) {
  LayoutProperty n[3] = {};
  n[0].next = &n[1];
  n[1].next = &n[2];
  int seen = 0;
  auto fn = [](LayoutProperty *, void *d, int *stop) {
    // The flag goes up at the second node while the result stays 0, so the third node is not
    // visited and iterate still returns 0.
    if (++*(int *)d == 2) *stop = 1;
    return 0;
  };
  EXPECT_EQ(LayoutProperties_iterate(n, fn, &seen), 0);
  EXPECT_EQ(seen, 2);
}

} // namespace
