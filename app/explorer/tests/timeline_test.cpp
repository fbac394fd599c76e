// The time line's arithmetic for portrait, landscape and extreme panels, its
// argument checks, adjust, and the bands it reports for children of a real
// function path.
#include "app/explorer/explorer/timeline.h"

#include <gtest/gtest.h>

#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_property_function.h"

using namespace ue2test;

namespace {

// These tests build time lines for fixed panel sizes and compare the layout with numbers worked
// out by hand. Each test body runs inside the fixture's run(), and a result passes through
// number(), where 0 means success and 8 a refused argument. The tests cover create, adjust, the
// band lookup and destroy. The last one puts a label on a function path, moves it by its position
// property and asks for its band.
class TimeLineTest : public UE2RealTest {
protected:
  // The event queue is drained before the base class tears down, because queued events may still
  // need the context that the fixture owns.
  void TearDown() override {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
};

// scale, lower and upper are 16.16 fixed point, so 65536 is 1.0: a scale of 98304 is 1.5 and an
// upper limit of 425984 is position 6.5. centre and exitX are whole pixels. Index 0 is the top
// band and index 3 the bottom one.
struct Expected {
  int32_t W, H, iw, ih;
  int32_t first, displayCount;
  int32_t count[4], centre[4], scale[4], exitX[4];
  int32_t lower[4], upper[4];
};

TEST_F(TimeLineTest, ComputesTheBandsOfPortraitAndLandscapePanels) {
  // The centres follow from the band heights: in portrait 150 / 2 = 75, 150 + 200 / 2 = 250, 350 +
  // 270 / 2 = 485 and 620 + 380 / 2 = 810. The bands meet without a gap, since each lower limit is
  // the next band's upper limit plus one: 425984 ends band 2 and 425985 starts band 1.
  const Expected cases[] = {
      // Portrait: band heights 150, 200, 270, 380.
      {600, 1000, 100, 100, -1, 21,
       {16, 12, 10, 5}, {75, 250, 485, 810}, {55705, 78643, 98304, 157286}, {-85, -120, -150, -240},
       {819201, 425985, 98305, -126712}, {1343488, 819200, 425984, 98304}},
      // Landscape: band heights 90, 120, 162, 228; band 3 limited by height.
      {1000, 600, 100, 100, -2, 34,
       {26, 20, 16, 9}, {45, 150, 291, 486}, {49807, 66846, 89784, 126484}, {-76, -102, -136, -193},
       {1343489, 688129, 163841, -190068}, {2195456, 1343488, 688128, 163840}},
  };
  run([&] {
    for (const Expected &x : cases) {
      SCOPED_TRACE(std::to_string(x.W) + "x" + std::to_string(x.H));
      TimeLine *t = nullptr;
      // ASSERT leaves only the lambda, not the test, so a failure here also skips the remaining
      // cases.
      ASSERT_EQ(number(TimeLine_create(app, x.W, x.H, x.iw, x.ih, &t)), 0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->firstPosition, x.first);
      EXPECT_EQ(t->displayCount, x.displayCount);
      // TimeLine_create derives the caption rows from the icon height: an ih of 100 gives 80 and
      // 90, the values the adjust test passes by hand.
      EXPECT_EQ(t->captionYFar, x.ih * 8 / 10);
      EXPECT_EQ(t->captionYNear, x.ih * 9 / 10);
      for (int b = 0; b < 4; b++) {
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_EQ(t->count[b], x.count[b]);
        EXPECT_EQ(t->centre[b], x.centre[b]);
        EXPECT_EQ(t->scale[b], x.scale[b]);
        EXPECT_EQ(t->exitX[b], x.exitX[b]);
        EXPECT_EQ(t->lower[b], x.lower[b]);
        EXPECT_EQ(t->upper[b], x.upper[b]);
      }
      UE2PropertyFunctionTable *a = nullptr, *b = nullptr, *c = nullptr;
      EXPECT_EQ(number(TimeLine_getPropFuncs(t, &a, &b, &c)), 0);
      EXPECT_TRUE(a != nullptr && b != nullptr && c != nullptr);
      // Each out pointer is optional, so a caller may ask for none of the tables.
      EXPECT_EQ(number(TimeLine_getPropFuncs(t, nullptr, nullptr, nullptr)), 0);
      t->destroy((MathpathPath *)t);
    }
  });
}

TEST_F(TimeLineTest, EdgePanels) {
  run([&] {
    // A square panel is portrait.
    TimeLine *t = nullptr;
    // The first position tells the layouts apart: -1 is portrait and -2 is landscape.
    ASSERT_EQ(number(TimeLine_create(app, 500, 500, 50, 50, &t)), 0);
    EXPECT_EQ(t->firstPosition, -1);
    TimeLine_destroy(t);
    // Narrower than one band-0 slot: one slot, four positions.
    ASSERT_EQ(number(TimeLine_create(app, 50, 1000, 50, 50, &t)), 0);
    EXPECT_EQ(t->count[0], 4);
    TimeLine_destroy(t);
    // A panel a few pixels high has bands of no height: still finite counts.
    ASSERT_EQ(number(TimeLine_create(app, 100, 3, 10, 10, &t)), 0);
    EXPECT_EQ(t->count[2], 2 * 100 + 2);
    EXPECT_GT(t->displayCount, 0);
    TimeLine_destroy(t);
  });
}

TEST_F(TimeLineTest, RefusesBadSizesAndPositionsBeyond32Bits) {
  // Signed 16.16 holds positions below 32768 only, so a panel that needs more of them is refused
  // rather than wrapped round.
  struct Bad {
    int32_t W, H, iw, ih;
  } bad[] = {{0, 100, 10, 10}, {100, 0, 10, 10}, {100, 100, 0, 10}, {100, 100, 10, -1},
             // The counts of a very wide, low panel overflow 16.16 positions.
             {INT32_MAX, 1, 10, 10}, {2000000, 1000, 10, 10}};
  run([&] {
    for (const Bad &b : bad) {
      SCOPED_TRACE(std::to_string(b.W) + " " + std::to_string(b.H) + " " + std::to_string(b.iw) + " " +
                   std::to_string(b.ih));
      // A non-null start value shows that a failed create sets the out pointer to null itself.
      TimeLine *t = (TimeLine *)1;
      EXPECT_EQ(number(TimeLine_create(app, b.W, b.H, b.iw, b.ih, &t)), 8);
      EXPECT_EQ(t, nullptr);
    }
    TimeLine *t = (TimeLine *)1;
    EXPECT_EQ(number(TimeLine_create(nullptr, 100, 100, 10, 10, &t)), 8);
    EXPECT_EQ(number(TimeLine_create(app, 100, 100, 10, 10, nullptr)), 8);
    EXPECT_EQ(number(TimeLine_adjust(nullptr, 1, 1, 1, 1, 1, 1)), 8);
    int32_t band = 0;
    // Even a refused call writes the out value: band starts at 0, a real band, and must come back
    // as none.
    EXPECT_EQ(number(TimeLine_getBandForControl(nullptr, nullptr, &band)), 8);
    EXPECT_EQ(band, TimeLine_BandNone);
  });
}

TEST_F(TimeLineTest, AdjustRecomputesOnlyOnChange) {
  run([&] {
    TimeLine *t = nullptr;
    ASSERT_EQ(number(TimeLine_createTimeLine(app, 600, 1000, 100, 100, 80, 90, &t)), 0);
    // The table pointers stand in for a rebuild: if adjust had made new tables for the same sizes,
    // these would probably differ.
    UE2PropertyFunctionTable *positions = t->positions, *captions = t->captions;
    EXPECT_EQ(number(TimeLine_adjust(t, 600, 1000, 100, 100, 80, 90)), 0);
    EXPECT_EQ(t->positions, positions);
    EXPECT_EQ(t->captions, captions);
    // Bad sizes leave the time line as it was.
    EXPECT_EQ(number(TimeLine_adjust(t, 600, 0, 100, 100, 80, 90)), 8);
    EXPECT_EQ(t->height, 1000);
    EXPECT_EQ(t->positions, positions);
    // A new size gives the landscape layout.
    EXPECT_EQ(number(TimeLine_adjust(t, 1000, 600, 100, 100, 80, 90)), 0);
    EXPECT_EQ(t->firstPosition, -2);
    EXPECT_EQ(t->displayCount, 34);
    EXPECT_NE(t->positions, nullptr);
    TimeLine_destroy(t);
    TimeLine_destroy(nullptr);
  });
}

TEST_F(TimeLineTest, ReportsTheBandOfAChildOnTheFunctionPath) {
  run([&] {
    UE2MathPath *path = nullptr;
    ASSERT_EQ(number(UE2MathPath_create(app, nullptr, 9, 0, 0, &path)), 0);
    ASSERT_EQ(number(UE2MathPath_setDimensions(path, 600, 1000)), 0);
    UE2Label *label = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 100, 0, 0, &label)), 0);
    ASSERT_EQ(number(UE2Label_setDimensions(label, 100, 100)), 0);
    ASSERT_EQ(number(UE2MathPath_addControl(path, &label->control)), 0);

    TimeLine *t = nullptr;
    ASSERT_EQ(number(TimeLine_create(app, 600, 1000, 100, 100, &t)), 0);
    ASSERT_EQ(number(t->setupPanel((MathpathPath *)t, path)), 0);
    // The time line's first position is -1, while the path's display range starts one earlier, at
    // -2.
    int32_t first = 0, last = 0;
    EXPECT_EQ(number(UE2MathPath_getDisplayRange(path, &first, &last)), 0);
    EXPECT_EQ(first, -2);
    EXPECT_EQ(last, 21);

    // The cases sit on both sides of each limit, one unit of 1/65536 apart. Positions outside all
    // bands go to the nearest one, band 3 below and band 0 above, and not to TimeLine_BandNone.
    struct Case {
      int32_t position, band;
    } cases[] = {
        {-0x7FFFFF, 3},                   // before band 3's lower limit
        {0, 3},       {98304, 3},         // band 3 up to its upper limit
        {98305, 2},   {425984, 2},        //
        {425985, 1},  {819200, 1},        //
        {819201, 0},  {1343488, 0},       //
        {0x7FFFFFF, 0},                   // beyond band 0
    };
    for (const Case &c : cases) {
      // Property 49 carries the child's 16.16 position, which is what the band lookup goes by.
      ASSERT_EQ(number(UE2Control_setProperty(&label->control, 49, c.position)), 0);
      int32_t band = -1;
      EXPECT_EQ(number(TimeLine_getBandForControl(t, &label->control, &band)), 0);
      EXPECT_EQ(band, c.band) << c.position;
    }
    TimeLine_destroy(t);
    UE2Label_destroy(label);
    UE2MathPath_destroy(path);
  });
}

} // namespace
