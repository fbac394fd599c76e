// The crossed-arcs layout: the best item size for a panel (empty and very
// large panels too), its table, and laying it onto a real function path
// through the shared layout head.
#include "app/explorer/explorer/crossed_arcs.h"

#include <gtest/gtest.h>

#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"

using namespace ue2test;

namespace {

// CrossedArcs_baseSize gives the smaller of the width and 13/10 of the height, and the item is cut
// from that base. For 1000 x 700 the height decides: 700 x 13 / 10 = 910. For 600 x 1000 the width
// does, as 1300 is more than 600.
TEST(CrossedArcsSizes, BestItemSizesFollowTheBaseSize) {
  const struct {
    // W x H is the panel, S the base size expected for it, and iw x ih the item expected from that
    // base.
    int32_t W, H, S, iw, ih;
  } cases[] = {
      {1000, 700, 910, 352, 584}, // 13 x 700 < 10 x 1000
      {600, 1000, 600, 232, 385},
      {1000, 0, 0, 0, 0},         // an empty panel gives empty items
      {0, 800, 0, 0, 0},
      {-5, -5, 0, 0, 0},
      {2000000000, 2000000000, 2000000000, 773956298, 1285400390}, // no overflow
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CrossedArcs_baseSize(c.W, c.H), c.S) << c.W << "x" << c.H;
    // Both start at -1, so the zeros expected for an empty panel prove that the call wrote them.
    int32_t iw = -1, ih = -1;
    CrossedArcs_getBestDimensions(c.W, c.H, &iw, &ih);
    EXPECT_EQ(iw, c.iw) << c.W << "x" << c.H;
    EXPECT_EQ(ih, c.ih) << c.W << "x" << c.H;
  }
}

class CrossedArcsTest : public UE2RealTest {
protected:
  void TearDown() override {
    // The event queue is drained before the base fixture is taken down, while ctx can still be
    // used.
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
};

TEST_F(CrossedArcsTest, TheTableHoldsBothArcsAndLaysOntoAPath) {
  run([&] {
    MathpathPath *path = nullptr;
    // The panel and item are the first row of the sizes test: 352 x 584 is the best item for 1000
    // x 700.
    ASSERT_EQ(number(CrossedArcs_create(app, 1000, 700, 352, 584, &path)), 0);
    // The layout comes back as its general path type; the cast gives access to the table and the
    // function pointers.
    CrossedArcs *arcs = (CrossedArcs *)path;
    // The division drops its fraction (974.7 becomes 974) before the scaling to 16.16 fixed point,
    // so R is exactly 974 x 65536 = 63832064.
    const int32_t R = 974 * 65536, R2 = R / 2; // 352 x 36 / 13 = 974
    // The first column rises from -6.5 (-0x68000) to 7.5 (0x78000) in 16.16. Two rows stand at 0:
    // there the first arc, with -R, ends and the second, with R, begins.
    const int32_t want[CrossedArcs_Rows][CrossedArcs_Columns] = {
        {-0x68000, -5461, 0, -R, R2, 0}, {-0x50000, -5461, 0, -R, R2, 11}, {-0x10000, 5461, 0, -R, R2, 15},
        {0, 10922, -16383, -R, R2, 16},  {0, -10922, 5461, R, -R2, 8},     {0x20000, -5461, 0, R, -R2, 6},
        {0x60000, 5461, 0, R, -R2, 2},   {0x78000, 5461, 0, R, -R2, 0},
    };
    for (int r = 0; r < CrossedArcs_Rows; r++)
      for (int c = 0; c < CrossedArcs_Columns; c++) EXPECT_EQ(arcs->values[r][c], want[r][c]) << r << "," << c;

    UE2MathPath *mp = nullptr;
    ASSERT_EQ(number(UE2MathPath_create(app, nullptr, 0, 0, 0, &mp)), 0);
    UE2Label *child = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 0, 0, 0, &child)), 0);
    ASSERT_EQ(number(UE2MathPath_addControl(mp, (UE2Control *)child)), 0);
    ASSERT_EQ(number(UE2MathPath_setType(mp, 0x4000000A)), 0);
    // Through the layout head, as the page carousel drives it.
    EXPECT_EQ(number(arcs->setupPanel(path, mp)), 0);
    // mode starts at -1 because 0 is the value expected back.
    int32_t first = 0, last = 0, mode = -1, factor = 0;
    EXPECT_EQ(number(UE2MathPath_getDisplayRange(mp, &first, &last)), 0);
    // The table ends at -6.5 and 7.5, and the range read back holds the whole positions between
    // them, -6 to 7.
    EXPECT_EQ(first, -6);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(number(UE2MathPath_getInputSettings(mp, &mode, &factor)), 0);
    EXPECT_EQ(mode, 0);
    // 0x18000 is 1.5 in 16.16.
    EXPECT_EQ(factor, 0x18000);
    arcs->destroy(path);
    // Adding the label to the math path did not hand it over: the test destroys both itself.
    UE2Label_destroy(child);
    UE2MathPath_destroy(mp);
  });
}

TEST_F(CrossedArcsTest, EmptyPanelsAndMissingArgumentsAreSafe) {
  run([&] {
    // A junk pointer that is not null, so the check below shows that a refused create clears its
    // output.
    MathpathPath *path = (MathpathPath *)1;
    EXPECT_EQ(number(CrossedArcs_create(nullptr, 10, 10, 1, 1, &path)), UE2Error_BadArgument);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(number(CrossedArcs_create(app, 10, 10, 1, 1, nullptr)), UE2Error_BadArgument);
    // A panel of no size still makes a layout a path takes.
    ASSERT_EQ(number(CrossedArcs_create(app, 0, 0, 0, 0, &path)), 0);
    UE2MathPath *mp = nullptr;
    ASSERT_EQ(number(UE2MathPath_create(app, nullptr, 0, 0, 0, &mp)), 0);
    CrossedArcs *arcs = (CrossedArcs *)path;
    EXPECT_EQ(number(arcs->setupPanel(path, mp)), 0);
    EXPECT_EQ(number(CrossedArcs_setupPanel(nullptr, mp)), UE2Error_BadArgument);
    arcs->destroy(path);
    CrossedArcs_destroy(nullptr);
    UE2MathPath_destroy(mp);
  });
}

} // namespace
