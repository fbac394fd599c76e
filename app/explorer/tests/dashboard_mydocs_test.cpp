// The dashboard's my-documents shortcuts: the row and column layouts, taps,
// the two-finger spread and sizes with no room.
#include <gtest/gtest.h>

#include <vector>

#include "app/explorer/tests/dashboard_fixture.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/panels/ue2_grid.h"

using namespace dashtest;

namespace {

struct Choices {
  std::vector<int32_t> items;
  static void record(DashboardMyDocs *, int32_t item, void *data) { ((Choices *)data)->items.push_back(item); }
};

class MyDocsTest : public DashTest {
protected:
  DashboardMyDocs *make() {
    DashboardMyDocs *s = nullptr;
    EXPECT_EQ(text(DashboardMyDocs_create(app, Choices::record, &choices, &s)), "");
    return s;
  }
  struct Grid {
    int rows, columns, cw, ch;
    Box box;
  };
  static Grid grid(DashboardMyDocs *s) {
    Grid g{};
    EXPECT_EQ(text(UE2Grid_getRowCount(s->grid, &g.rows)), "");
    EXPECT_EQ(text(UE2Grid_getColumnCount(s->grid, &g.columns)), "");
    EXPECT_EQ(text(UE2Grid_getCellSize(s->grid, &g.cw, &g.ch)), "");
    g.box = boxOf(s->grid);
    return g;
  }
  // One finger's event at x (in the grid), finger 0 or 1.
  static ControlEvent_Pointer finger(int index, int32_t x, int32_t y) {
    ControlEvent_Pointer p = {};
    p.words[0] = x;
    p.words[1] = y;
    p.words[6] = 0x8000 | index;
    return p;
  }
  Choices choices;
};

TEST_F(MyDocsTest, RowUnderTheSubHeaderInLandscapeAndAColumnOtherwise) {
  struct Case {
    const char *what;
    int W, H;
    int rows, columns, cw, ch, subHeader;
    Box grid;
  } cases[] = {
      // Narrow landscape: the captioned tiles need the model's cell width,
      // which the cells keep.
      {"narrow landscape", 290, 120, 1, 3, 100, 80, 1, {0, 24, 290, 96}},
      // Wider than three cells: each takes a third.
      {"wide landscape", 600, 120, 1, 3, 200, 80, 1, {0, 24, 600, 96}},
      // Square is portrait: a column without sub-header, the cells as tall
      // as the captionless tiles (their icons) while three fill the height.
      {"square", 100, 100, 3, 1, 100, 40, 0, {0, 0, 100, 100}},
      // Tall: a third of the height each.
      {"tall portrait", 100, 600, 3, 1, 100, 200, 0, {0, 0, 100, 600}},
  };
  run([&] {
    DashboardMyDocs *s = make();
    ASSERT_NE(s, nullptr);
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      ASSERT_EQ(text(DashboardMyDocs_setDimensions(s, k.W, k.H)), "");
      Grid g = grid(s);
      EXPECT_EQ(g.rows, k.rows);
      EXPECT_EQ(g.columns, k.columns);
      EXPECT_EQ(g.cw, k.cw);
      EXPECT_EQ(g.ch, k.ch);
      EXPECT_EQ(g.box, k.grid);
      EXPECT_EQ(visible(s->subHeaderPanel), k.subHeader);
      EXPECT_EQ(boxOf(s->panel).w, k.W);
      // Captions show in the row only.
      EXPECT_EQ(s->tiles[1]->captionVisible, k.subHeader);
    }
    int32_t w = 0, h = 0;
    ASSERT_EQ(text(DashboardMyDocs_getMinimumDimensions(s, 0, &w, &h)), "");
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80 + 24);
    ASSERT_EQ(text(DashboardMyDocs_getMinimumDimensions(s, 1, &w, &h)), "");
    EXPECT_EQ(h, 80);
    // Shorter than its sub-header: the grid is left with nothing, not less.
    ASSERT_EQ(text(DashboardMyDocs_setDimensions(s, 300, 10)), "");
    EXPECT_EQ(grid(s).box, (Box{0, 24, 300, 0}));
    ASSERT_EQ(text(DashboardMyDocs_setDimensions(s, 0, 0)), "");
    DashboardMyDocs_destroy(s);
  });
}

// A row narrower than three of the model's cells shares the width down to
// what its tiles need; narrower still, the cells keep that much and the row
// scrolls. On the smallest screens the captions are hidden, so the tiles
// are their icons.
TEST_F(MyDocsTest, ANarrowRowSharesTheWidthDownToWhatItsTilesNeed) {
  record.blades.layoutSize = 240;
  run([&] {
    DashboardMyDocs *s = make();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(text(DashboardMyDocs_setDimensions(s, 150, 60)), "");
    int32_t tw = 0, th = 0;
    ASSERT_EQ(text(RestrictedItem_getDimensions(s->tiles[0], &tw, &th)), "");
    ASSERT_LT(tw, 50);
    EXPECT_EQ(grid(s).cw, 50);
    ASSERT_EQ(text(DashboardMyDocs_setDimensions(s, 3 * tw - 3, 60)), "");
    EXPECT_EQ(grid(s).cw, tw);
    DashboardMyDocs_destroy(s);
  });
  record.blades.layoutSize = 0;
}

TEST_F(MyDocsTest, TapsAndSpreadsReportTheTile) {
  run([&] {
    DashboardMyDocs *s = make();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(text(DashboardMyDocs_setDimensions(s, 300, 120)), "");
    // A tap reports the tile's item.
    gridOnSelectCallback((uintptr_t)app, (uintptr_t)s->grid, (uintptr_t)s->tiles[2]->panel, 2, s);
    EXPECT_EQ(choices.items, (std::vector<int32_t>{2}));
    choices.items.clear();
    // Two fingers 150 apart, the first over the second column (cells 100
    // wide), the second at the grid's right edge.
    auto feed = [&](int32_t kind, int index, int32_t x) {
      ControlEvent_Pointer p = finger(index, x, 50);
      onMouseHandler((uintptr_t)app, (uintptr_t)s->grid, (uintptr_t)kind, (uintptr_t)&p, s);
    };
    feed(4, 0, 150);
    feed(4, 1, 300);
    // Spreading by exactly the threshold chooses nothing; nor does closing.
    feed(128, 0, 120);
    feed(128, 0, 150);
    EXPECT_TRUE(choices.items.empty());
    EXPECT_EQ(s->pinch.active, 1);
    // One unit more, by the finger over the second column: item 1.
    feed(128, 0, 119);
    EXPECT_EQ(choices.items, (std::vector<int32_t>{1}));
    // The choice resets the pinch; a spread past the three cells chooses nothing.
    EXPECT_EQ(s->pinch.active, 0);
    feed(4, 0, 250);
    feed(4, 1, 280);
    feed(128, 1, 320);
    EXPECT_EQ(choices.items.size(), 1u);
    DashboardMyDocs_destroy(s);
  });
}

TEST_F(MyDocsTest, MissingSectionsAndArgumentsAreRefusedByName) {
  run([&] {
    DashboardMyDocs *s = nullptr;
    EXPECT_EQ(text(DashboardMyDocs_create(app, nullptr, nullptr, &s)), "DashboardMyDocs_create invalid params");
    EXPECT_EQ(text(DashboardMyDocs_setDimensions(nullptr, 1, 1)), "DashboardMyDocs_setDimensions invalid params");
    int32_t h = 0;
    EXPECT_EQ(text(DashboardMyDocs_getSubHeaderHeight(nullptr, &h)), "DashboardMyDocs_getMinimumDimensions invalid params");
    EXPECT_EQ(DashboardMyDocs_isVisible(nullptr), 0);
    DashboardMyDocs_destroy(nullptr);
  });
}

} // namespace
