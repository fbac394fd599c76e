// The page selector populator over real grids and math paths: which item
// slots hold live items as the visible range moves (a grid, a wrapping
// carousel), the document view's window that reuses its items, the item
// list growing and shrinking with the page count, the highlight label
// leaving a page that goes, the pages shown while one is dragged, and the
// operations' refusals. Items are plain panels whose control data is the
// page they show; the container, its children and the highlight label are
// the real controls.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/blades/widgets/page_selector_populator.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/base/ue2_members.h"

using namespace ue2test;

namespace {

struct Made {
  int created = 0;
  std::vector<std::pair<int32_t, int>> lays; // page, resize
};
Made made;

UE2Error *testCreate(PageSelectorPopulator *p, int, UE2Control **item) {
  made.created++;
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &panel);
  *item = (UE2Control *)panel;
  return e;
}
UE2Error *testLay(PageSelectorPopulator *, UE2Control *item, int32_t page, int resize) {
  made.lays.push_back({page, resize});
  return UE2Control_setData(item, page);
}
UE2Error *testPageSize(PageSelectorPopulator *, int32_t, int32_t *w, int32_t *h) {
  *w = 600, *h = 800;
  return nullptr;
}
const PageSelectorPopulator_ItemFunctions TestItems = {testCreate, testLay, testPageSize};

std::string text(UE2Error *e) {
  char *t = nullptr;
  UE2Error_getError(e, &t);
  std::string s = t != nullptr ? t : "";
  UE2Mem_free(t);
  UE2Error_destroy(e);
  return s;
}

TEST(PopulatorFit, PagesFitTheBoxUnlessVeryTallOrVeryWide) {
  const struct {
    int32_t pw, ph, iw, ih, w, h;
  } cases[] = {
      {595, 842, 100, 100, 70, 100},  // A4 portrait: fitted
      {842, 595, 100, 100, 100, 70},  // landscape
      {100, 200, 100, 100, 50, 100},  // twice as tall is still fitted
      {100, 300, 100, 100, 50, 100},  // three times taller: half the box's height wide
      {300, 100, 100, 100, 100, 50},  // three times wider
      {100, 1000, 100, 60, 30, 60},   // very tall in a wide box
      {0, 0, 100, 100, 0, 0},         // a page not laid out
      {595, 842, 0, 0, 0, 0},         // no box
      {1 << 30, 1 << 30, 1 << 30, 7, 7, 7}, // no overflow
  };
  for (const auto &c : cases) {
    int32_t w = -1, h = -1;
    PageSelectorPopulator_fitBox(c.pw, c.ph, c.iw, c.ih, &w, &h);
    EXPECT_EQ(w, c.w) << c.pw << "x" << c.ph << " in " << c.iw << "x" << c.ih;
    EXPECT_EQ(h, c.h) << c.pw << "x" << c.ph << " in " << c.iw << "x" << c.ih;
  }
}

class PopulatorTest : public UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    made = Made();
  }
  void TearDown() override {
    run([&] {
      PageSelectorPopulator_destroy(pop);
      UE2Grid_destroy(grid);
      UE2MathPath_destroy(path);
      UE2Panel_destroy(document);
    });
    UE2RealTest::TearDown();
  }
  // A populator of that kind over a new grid (or math path for 2 to 4)
  // with the test's items.
  void make(int32_t type, int32_t pages, int32_t highlighted = 0) {
    run([&] {
      // The document control only reaches the item functions: a panel
      // stands in for it.
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, 0, 0, 0, &document)), 0);
      fv = (UE2FileViewer *)document;
      UE2Panel *container = nullptr;
      if (type >= 2 && type <= 4) {
        ASSERT_EQ(number(UE2MathPath_create(app, nullptr, 0, 0, 0, &path)), 0);
        container = (UE2Panel *)path;
      } else {
        ASSERT_EQ(number(UE2Grid_create(app, nullptr, 0, 0, 0, &grid)), 0);
        container = (UE2Panel *)grid;
      }
      ASSERT_EQ(number(PageSelectorPopulator_create(app, fv, container, "Test", type, 100, 100, highlighted, &pop)),
                0);
      pop->itemFunctions = &TestItems;
      // The test reports the visible ranges itself.
      if (path != nullptr) UE2Error_destroy(UE2MathPath_setOnVisibleRangeChangeHandler(path, nullptr, nullptr));
      else UE2Error_destroy(UE2Grid_setOnVisibleRangeChangeHandler(grid, nullptr, nullptr));
      ASSERT_EQ(number(PageSelectorPopulator_updatePageCount(pop, pages)), 0);
    });
  }
  void range(int32_t first, int32_t last) {
    run([&] { UE2Error_destroy(PageSelectorPopulator_onVisibleRangeChange(app, first, last, pop->count, pop)); });
  }
  // The slots holding live items, each checked to be the container's child
  // at its index and to show its own page (or the one given in pages).
  std::set<int32_t> live() {
    std::set<int32_t> slots;
    run([&] {
      UE2ControlCollection *children = nullptr;
      ASSERT_EQ(number(UE2Panel_getControls(pop->container, &children)), 0);
      EXPECT_EQ(UE2ControlCollection_getCount(children), pop->count);
      for (int32_t i = 0; i < pop->count; i++) {
        UE2Control *child = UE2ControlCollection_getByIndex(children, i);
        if (pop->items[i] == nullptr) {
          EXPECT_EQ(child, nullptr) << "slot " << i << " is empty but its child is not";
        } else {
          slots.insert(i);
          EXPECT_TRUE(UE2Control_equals(child, pop->items[i])) << "slot " << i;
        }
        UE2Control_destroy(child);
      }
      UE2ControlCollection_destroy(children);
    });
    return slots;
  }
  intptr_t shows(int32_t slot) {
    intptr_t page = -1;
    run([&] { EXPECT_EQ(number(UE2Control_getData(pop->items[slot], &page)), 0); });
    return page;
  }
  static std::set<int32_t> span(int32_t a, int32_t b) {
    std::set<int32_t> s;
    for (int32_t i = a; i <= b; i++) s.insert(i);
    return s;
  }

  UE2Panel *document = nullptr;
  UE2FileViewer *fv = nullptr;
  UE2Grid *grid = nullptr;
  UE2MathPath *path = nullptr;
  PageSelectorPopulator *pop = nullptr;
};

TEST_F(PopulatorTest, AGridKeepsThreeItemsBeyondEachEdgeOfTheVisibleRange) {
  make(0, 100);
  EXPECT_TRUE(live().empty());
  range(40, 45);
  EXPECT_EQ(live(), span(37, 47));
  for (int32_t i : span(37, 47)) EXPECT_EQ(shows(i), i);
  range(80, 85);
  EXPECT_EQ(live(), span(77, 87));
  EXPECT_EQ(made.created, 22);
  // The same range again changes nothing.
  range(80, 85);
  EXPECT_EQ(made.created, 22);
}

TEST_F(PopulatorTest, ACarouselThatWrapsKeepsBothEnds) {
  make(2, 30);
  range(28, 1);
  std::set<int32_t> want = span(20, 29);
  for (int32_t i : span(0, 8)) want.insert(i);
  EXPECT_EQ(live(), want);
}

TEST_F(PopulatorTest, TheDocumentViewWindowMovesByReusingItsItems) {
  make(5, 100);
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updateCurrentPage(pop, 0)), 0); });
  EXPECT_EQ(live(), span(0, 20));
  EXPECT_EQ(made.created, 21);
  UE2Control *firstFour[4];
  for (int i = 0; i < 4; i++) firstFour[i] = pop->items[i];
  made.lays.clear();
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updateCurrentPage(pop, 15)), 0); });
  EXPECT_EQ(live(), span(4, 24));
  EXPECT_EQ(made.created, 21) << "the items of pages 0-3 show 21-24; none is made";
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(pop->items[21 + i], firstFour[i]);
    EXPECT_EQ(shows(21 + i), 21 + i);
  }
  // Reused items are re-pointed, not resized.
  for (auto &lay : made.lays) EXPECT_EQ(lay.second, 0) << "page " << lay.first;

  // A jump far away moves the items over one by one.
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updateCurrentPage(pop, 70)), 0); });
  EXPECT_EQ(live(), span(59, 79));
  EXPECT_EQ(made.created, 21);
  for (int32_t i : span(59, 79)) EXPECT_EQ(shows(i), i);
}

TEST_F(PopulatorTest, NearTheEndTheWindowKeepsItsLength) {
  make(5, 25);
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updateCurrentPage(pop, 0)), 0); });
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updateCurrentPage(pop, 20)), 0); });
  EXPECT_EQ(live(), span(4, 24));
  EXPECT_EQ(made.created, 21);
  // Other kinds have no window.
  PageSelectorPopulator *kept = pop;
  pop = nullptr;
  make(0, 25);
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updateCurrentPage(pop, 3)), 0); });
  EXPECT_TRUE(live().empty());
  run([&] { PageSelectorPopulator_destroy(kept); });
}

TEST_F(PopulatorTest, TheItemListDoublesAsPagesAreAddedAndNewSlotsAreEmpty) {
  make(0, 0);
  const struct {
    int32_t pages, capacity;
  } steps[] = {{5, 5}, {6, 10}, {10, 10}, {11, 20}, {20, 20}};
  for (const auto &s : steps) {
    run([&] { EXPECT_EQ(number(PageSelectorPopulator_updatePageCount(pop, s.pages)), 0); });
    EXPECT_EQ(pop->count, s.pages);
    EXPECT_EQ(pop->capacity, s.capacity) << s.pages << " pages";
    for (int32_t i = 0; i < pop->capacity; i++) EXPECT_EQ(pop->items[i], nullptr);
    EXPECT_TRUE(live().empty()); // also checks one child per page
  }
}

TEST_F(PopulatorTest, ShrinkingTakesTheHighlightLabelOutOfAPageThatGoes) {
  make(0, 10, 5);
  range(2, 7); // keeps 0-9
  ASSERT_EQ(live(), span(0, 9));
  run([&] {
    // The real lay-out moves the label into the highlighted page's panel.
    ASSERT_EQ(number(UE2Panel_addControl((UE2Panel *)pop->items[5], (UE2Control *)pop->highlightLabel)), 0);
    ASSERT_EQ(number(PageSelectorPopulator_updatePageCount(pop, 3)), 0);
    UE2Control *parent = (UE2Control *)1;
    EXPECT_EQ(number(UE2Control_getParent((UE2Control *)pop->highlightLabel, &parent)), 0);
    EXPECT_EQ(parent, nullptr);
    // The label is alive and can go into another page.
    EXPECT_EQ(number(UE2Panel_addControl((UE2Panel *)pop->items[1], (UE2Control *)pop->highlightLabel)), 0);
  });
  EXPECT_EQ(pop->count, 3);
  EXPECT_EQ(live(), span(0, 2));
  EXPECT_EQ(pop->doneFirst, -1);
  // The next range report is handled anew.
  EXPECT_EQ(pop->rangeFirst, 0);
  EXPECT_EQ(pop->rangeEnd, 0);
}

TEST_F(PopulatorTest, PagesBetweenADraggedItemAndItsSlotShiftTowardsIt) {
  make(1, 20);
  range(5, 6); // 2-8 live
  run([&] {
    ASSERT_EQ(number(UE2Control_setData(pop->items[5], 2)), 0);
    ASSERT_EQ(number(PageSelectorPopulator_draggingControl(pop, pop->items[5])), 0);
  });
  range(15, 16); // everything but the dragged item goes
  EXPECT_EQ(live().count(5), 1u);
  EXPECT_EQ(live().count(2), 0u);
  range(3, 4); // 0-6
  const struct {
    int32_t slot;
    intptr_t page;
  } shown[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 2}, {6, 6}};
  for (const auto &s : shown) EXPECT_EQ(shows(s.slot), s.page) << "slot " << s.slot;
}

TEST_F(PopulatorTest, AMillionPagesStopAtWhatAContainerHolds) {
  make(0, 0);
  run([&] { EXPECT_EQ(number(PageSelectorPopulator_updatePageCount(pop, 1000000)), 0); });
  EXPECT_EQ(pop->count, PageSelectorPopulator_MaxPages);
  int32_t children = 0;
  run([&] { EXPECT_EQ(number(UE2Panel_getControlCount(pop->container, &children)), 0); });
  EXPECT_EQ(children, PageSelectorPopulator_MaxPages);
  // The last pages are shown as any others.
  range(65530, 65534);
  EXPECT_EQ(pop->items[65526], nullptr);
  for (int32_t i : span(65527, 65534)) {
    ASSERT_NE(pop->items[i], nullptr) << i;
    EXPECT_EQ(shows(i), i);
  }
  EXPECT_EQ(made.created, 8);
}

TEST_F(PopulatorTest, SlotsMoveAndLookupsRefuseWhatIsNotThere) {
  make(0, 8);
  range(0, 8);
  std::vector<UE2Control *> before(pop->items, pop->items + 8);
  run([&] {
    ASSERT_EQ(number(PageSelectorPopulator_movePage(pop, 2, 5)), 0);
    std::vector<UE2Control *> want = {before[0], before[1], before[3], before[4],
                                      before[5], before[2], before[6], before[7]};
    EXPECT_EQ(std::vector<UE2Control *>(pop->items, pop->items + 8), want);
    ASSERT_EQ(number(PageSelectorPopulator_movePage(pop, 5, 2)), 0);
    EXPECT_EQ(std::vector<UE2Control *>(pop->items, pop->items + 8), before);

    UE2Control *item = nullptr;
    for (int32_t index : {-1, 8})
      EXPECT_EQ(text(PageSelectorPopulator_getPage(pop, index, &item)), "PageSelectorPopulator_getPage invalid params");
    EXPECT_EQ(text(PageSelectorPopulator_movePage(pop, 0, 8)), "PageSelectorPopulator_movePage invalid param");
    EXPECT_EQ(number(PageSelectorPopulator_getPage(pop, 7, &item)), 0);
    EXPECT_EQ(item, before[7]);

    int32_t index = -1;
    EXPECT_EQ(number(PageSelectorPopulator_getIndexFromPage(pop, before[6], &index)), 0);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(PageSelectorPopulator_contains(pop, before[6]), 1);
    index = -1;
    EXPECT_EQ(text(PageSelectorPopulator_getIndexFromPage(pop, (UE2Control *)pop->highlightLabel, &index)),
              "PageSelectorPopulator_getIndexFromPage invalid params");
    EXPECT_EQ(index, -1) << "the index is left alone";
    EXPECT_EQ(PageSelectorPopulator_contains(pop, (UE2Control *)pop->highlightLabel), 0);
    EXPECT_EQ(PageSelectorPopulator_contains(pop, nullptr), 0);

    int32_t type = -1;
    EXPECT_EQ(text(PageSelectorPopulator_getPageSelectorType(nullptr, &type)),
              "PageSelectorPopulator_getPageSelectorType invalid params");
    EXPECT_EQ(text(PageSelectorPopulator_setNotifyHandler(nullptr, nullptr, nullptr)),
              "PageSelectorPopulator_setNotifyHandler invalid params");
    EXPECT_EQ(text(PageSelectorPopulator_setOnLoadingCallback(nullptr, nullptr, nullptr)),
              "PageSelectorPopulatorPageOnLoadingCallback invalid params");
    PageSelectorPopulator_destroy(nullptr);
  });
}

TEST_F(PopulatorTest, RangeReportsReachTheOwnersHandlers) {
  make(2, 30);
  static std::vector<std::string> calls;
  calls.clear();
  run([&] {
    PageSelectorPopulator_setNotifyHandler(
        pop, [](PageSelectorPopulator *, int32_t event, void *) { calls.push_back("notify " + std::to_string(event)); },
        nullptr);
    PageSelectorPopulator_setOnVisibleRangeChangeHandler(
        pop,
        [](UE2Application *, PageSelectorPopulator *, int32_t a, int32_t b, int32_t total, void *) -> UE2Error * {
          calls.push_back("range " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(total));
          return nullptr;
        },
        nullptr);
  });
  range(3, 5);
  EXPECT_EQ(calls, (std::vector<std::string>{"notify 0", "range 3 5 30"}));
}

} // namespace
