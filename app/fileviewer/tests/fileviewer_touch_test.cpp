// The document's touch handler and the chrome's sums: click callbacks and
// their order, the ten touch slots, where a tapped link may go, the column
// rule, and how long a top-bar slide takes.
#include <gtest/gtest.h>

#include <string>

#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"

namespace {

typedef UE2FileviewerTouchscreen Handler;

// A handler with no control behind it: the slots, the callbacks and the
// column rule need none.
struct Bare {
  Handler h = {};
  void event(int kind, int id, int x = 10, int y = 20) {
    ControlEvent_Pointer p = {{x, y, 0, 0, x, y, id}};
    UE2FileviewerTouchscreen_mouseHandler(0, 0, (uintptr_t)kind, (uintptr_t)&p, &h);
  }
  int held() const {
    int n = 0;
    for (const auto &t : h.touches) n += t.pointerId != 0;
    return n;
  }
  bool holds(int id) const {
    for (const auto &t : h.touches)
      if (t.pointerId == id) return true;
    return false;
  }
  ~Bare() {
    Handler *p = &h;
    // The nodes are the handler's; the record is not heap memory here.
    while (p->clickCallbacks != nullptr) {
      UE2FileviewerTouchscreen_ClickNode *n = p->clickCallbacks;
      UE2FileviewerTouchscreen_removeOnClick(p, n->function, n->userData);
    }
  }
};

std::string calls;
int consumeAs(void *, int32_t x, int32_t, void *data, bool consume) {
  calls += *(const char *)data;
  calls += std::to_string(x) + " ";
  return consume;
}
int consumes(void *a, int32_t x, int32_t y, void *data) { return consumeAs(a, x, y, data, true); }
int passes(void *a, int32_t x, int32_t y, void *data) { return consumeAs(a, x, y, data, false); }

TEST(FileViewerTouch, TapsGoToTheLastAddedFirstAndAlwaysCallbacksStillRun) {
  Bare b;
  static const char A = 'a', B = 'b', C = 'c', D = 'd';
  ASSERT_EQ(UE2FileviewerTouchscreen_addOnClick(&b.h, passes, 0, (void *)&C), nullptr);
  ASSERT_EQ(UE2FileviewerTouchscreen_addOnClick(&b.h, passes, 1, (void *)&B), nullptr);
  ASSERT_EQ(UE2FileviewerTouchscreen_addOnClick(&b.h, consumes, 0, (void *)&A), nullptr);
  calls.clear();
  b.event(UE2FileviewerTouchscreen_Tap, 0x8000, 7);
  EXPECT_EQ(calls, "a7 b7 "); // c is not asked once a has taken the tap
  // Removing needs the same function and data; the first match goes.
  UE2FileviewerTouchscreen_removeOnClick(&b.h, consumes, (void *)&B);
  UE2FileviewerTouchscreen_removeOnClick(&b.h, consumes, (void *)&A);
  calls.clear();
  b.event(UE2FileviewerTouchscreen_Tap, 0x8000, 8);
  EXPECT_EQ(calls, "b8 c8 ");
  // Required arguments; removing with missing ones does nothing.
  const struct {
    Handler *handler;
    UE2FileviewerTouchscreen_ClickFn function;
    void *data;
  } refused[] = {{nullptr, passes, (void *)&D}, {&b.h, nullptr, (void *)&D}, {&b.h, passes, nullptr}};
  for (const auto &r : refused) {
    UE2Error *e = UE2FileviewerTouchscreen_addOnClick(r.handler, r.function, 0, r.data);
    ASSERT_NE(e, nullptr);
    char *text = nullptr;
    UE2Error_getError(e, &text);
    EXPECT_STREQ(text, "UE2FileviewerTouchscreen_addOnClick invalid params");
    UE2Mem_free(text);
    UE2Error_destroy(e);
  }
  UE2FileviewerTouchscreen_removeOnClick(&b.h, passes, nullptr);
  calls.clear();
  b.event(UE2FileviewerTouchscreen_Tap, 0x8000, 9);
  EXPECT_EQ(calls, "b9 c9 ");
}

TEST(FileViewerTouch, SlotsAreFreedOnReleaseAndAnEleventhPointerIsIgnored) {
  Bare b;
  for (int id = 1; id <= 11; id++) b.event(UE2FileviewerTouchscreen_Press, 0x8000 + id);
  EXPECT_EQ(b.held(), 10);
  EXPECT_FALSE(b.holds(0x8000 + 11));
  // A released finger gives its slot back: the next new pointer gets it.
  b.event(UE2FileviewerTouchscreen_Release, 0x8001);
  EXPECT_FALSE(b.holds(0x8001));
  b.event(UE2FileviewerTouchscreen_Press, 0x8000 + 11);
  EXPECT_TRUE(b.holds(0x8000 + 11));
  // Ids out of range never take a slot.
  b.event(UE2FileviewerTouchscreen_Release, 0x8002);
  b.event(UE2FileviewerTouchscreen_Press, 0x10000);
  b.event(UE2FileviewerTouchscreen_Press, 0);
  EXPECT_EQ(b.held(), 9);
  // A tap comes after its release: the slot it takes is given back.
  b.event(UE2FileviewerTouchscreen_Tap, 0x9000);
  EXPECT_EQ(b.held(), 9);
  // The pointer leaving the control and a reset free every slot.
  UE2FileviewerTouchscreen_rollOutHandler(0, 0, 0, &b.h);
  EXPECT_EQ(b.held(), 0);
  for (int id = 1; id <= 4; id++) b.event(UE2FileviewerTouchscreen_Press, 0x8000 + id);
  UE2FileviewerTouchscreen_resetState(&b.h);
  EXPECT_EQ(b.held(), 0);
  EXPECT_EQ(b.h.firstTouch, nullptr);
}

TEST(FileViewerTouch, OnlyWebAndMailLinksReachTheSystem) {
  const struct {
    const char *link;
    int road;
  } cases[] = {
      {"http://example.org/", UE2FileviewerTouchscreen_LinkLauncher},
      {"HTTPS://example.org/a#b", UE2FileviewerTouchscreen_LinkLauncher},
      {"mailto:someone@example.org", UE2FileviewerTouchscreen_LinkLauncher},
      {"file:///tmp/other.pdf", UE2FileviewerTouchscreen_LinkLoad},
      {"javascript:alert(1)", UE2FileviewerTouchscreen_LinkRefused},
      {"data:text/html,hello", UE2FileviewerTouchscreen_LinkRefused},
      {"tel:123", UE2FileviewerTouchscreen_LinkRefused},
      {"httpx://example.org", UE2FileviewerTouchscreen_LinkRefused},
      {"http", UE2FileviewerTouchscreen_LinkRefused},
      {"other.pdf", UE2FileviewerTouchscreen_LinkRefused},
      {"", UE2FileviewerTouchscreen_LinkRefused},
      {nullptr, UE2FileviewerTouchscreen_LinkRefused},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UE2FileviewerTouchscreen_linkRoad(c.link), c.road) << (c.link != nullptr ? c.link : "(null)");
}

TEST(FileViewerTouch, ColumnsFollowTheZoomBetweenTwoThirdsAndFiveSixths) {
  Handler h = {};
  UE2FileviewerTouchscreen_resetZoomLimits(&h, 1);
  h.maximumColumns = 3;
  // Fit-width zooms: 0x10000 with one column, 0x7000 with two.
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0xAAAA, 0x10000, 0xC000), 1); // 0xAAAA is two thirds
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0xAAA9, 0x10000, 0xC000), 2);
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0xD555, 0x7000, 0x6000), 2); // five sixths holds
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0xD556, 0x7000, 0x6000), 1);
  // Levels are computed once: other fit zooms later change nothing.
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0xAAA9, 0x20000, 0x20000), 2);
  EXPECT_EQ(h.columnLevels[1].widen, 0x7000u * 2 / 3);
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0x4AA9, 0, 0), 3);
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&h, 0x100, 0x3000, 0x3000), 3); // never a fourth

  // A two-page document stops at two columns.
  Handler two = {};
  UE2FileviewerTouchscreen_resetZoomLimits(&two, 1);
  two.maximumColumns = 2;
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&two, 0x1000, 0x10000, 0xC000), 2);
  EXPECT_EQ(UE2FileviewerTouchscreen_nextColumns(&two, 0x100, 0x7000, 0x6000), 2);
  // Switched off, one column and the levels forgotten.
  UE2FileviewerTouchscreen_updateMultiCol(&two);
  UE2FileviewerTouchscreen_resetZoomLimits(&two, 0);
  EXPECT_EQ(two.columns, 1);
  EXPECT_EQ(two.maximumColumns, 1);
  EXPECT_EQ(two.columnLevels[1].computed, 0);
}

TEST(FileViewerTopBar, SlidesTakeTimeInProportionToTheDistanceLeft) {
  const struct {
    int32_t distance, travel;
    uint32_t full, ms;
  } cases[] = {
      {60, 60, 300, 300},   // the whole travel
      {-60, 60, 300, 300},  // either way
      {30, 60, 300, 150},   // half-way back
      {56, 56, 300, 301},   // the speed is whole pixels a second
      {0, 60, 300, 0},      // already there
      {60, 60, 0, 0},       // at once
      {0, 0, 300, 300},     // a bar of no height: the full time
      {1, 1, 2000, 2000},   // less than a pixel a second: the full time
      {5, 2, 1000, 2500},   // two pixels a second
  };
  for (const auto &c : cases)
    EXPECT_EQ(UE2FileViewerApp_slideDuration(c.distance, c.travel, c.full), c.ms)
        << c.distance << " of " << c.travel << " in " << c.full;
}

TEST(FileViewerLayout, RotationAsksForTheOtherShape) {
  const struct {
    int32_t w, h, r, ow, oh, orot;
  } cases[] = {{1024, 768, 1, 768, 1024, 2}, {768, 1024, 2, 1024, 768, 1}, {480, 800, 3, 480, 800, 3},
               {480, 800, 0, 480, 800, 0}};
  for (const auto &c : cases) {
    int32_t w = 0, h = 0, r = 0;
    UE2FileViewerApp_rotatedSize(c.w, c.h, c.r, &w, &h, &r);
    EXPECT_EQ(w, c.ow);
    EXPECT_EQ(h, c.oh);
    EXPECT_EQ(r, c.orot);
  }
}

} // namespace
