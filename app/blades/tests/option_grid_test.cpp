// The option grid over real controls: building, the layout arithmetic of
// single- and multi-row grids with spacers and separators, captions,
// enabling and visibility, removal, and the empty and zero-sized cases.
#include <gtest/gtest.h>

#include "app/blades/tests/widget_fixture.h"
#include "app/blades/widgets/option_grid.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/theme/fileviewer_widgets.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"

using namespace widgettest;

namespace {

int selected = 0;
void onSelect(OptionGrid *, int id, void *) { selected = id; }

class OptionGridTest : public WidgetTest {
protected:
  void TearDown() override {
    run([&] { OptionGrid_destroy(grid); });
    WidgetTest::TearDown();
  }
  void make(int style = 0) { ASSERT_EQ(text(OptionGrid_create(app, onSelect, nullptr, nullptr, nullptr, nullptr, style, this, &grid)), ""); }
  GridOption *option(int id) {
    for (unsigned i = 0; i < grid->count; i++)
      if (grid->options[i].optionId == id) return &grid->options[i];
    return nullptr;
  }
  std::pair<int, int> size(void *c) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(text(UE2Control_getDimensions((UE2Control *)c, &w, &h)), "");
    return {w, h};
  }
  std::pair<int, int> pos(void *c) {
    int32_t x = -1, y = -1;
    EXPECT_EQ(text(UE2Control_getPosition((UE2Control *)c, &x, &y)), "");
    return {x, y};
  }
  OptionGrid *grid = nullptr;
};

TEST_F(OptionGridTest, ModelSizes) {
  run([&] {
    make();
    int w = 0, h = 0;
    EXPECT_EQ(text(OptionGrid_getOptionDimensions(app, 0, &w, &h)), "");
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 1)), "");
    EXPECT_EQ(size(option(10)->image), std::make_pair(40, 40));
    EXPECT_EQ(size(option(10)->separator), std::make_pair(2, 60));
    EXPECT_EQ(size(option(10)->label), std::make_pair(50, 16));
  });
}

TEST_F(OptionGridTest, CreationAndArgumentErrors) {
  run([&] {
    OptionGrid *g = (OptionGrid *)1;
    EXPECT_EQ(text(OptionGrid_create(app, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &g)),
              "OptionGrid_create invalid params");
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(text(OptionGrid_create(nullptr, onSelect, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &g)),
              "OptionGrid_create invalid params");
    make();
    int rows = 0;
    EXPECT_EQ(text(OptionGrid_getRowCount(grid, &rows)), "");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(grid->labelsBlank, 1);
    EXPECT_EQ(grid->capacity, 5u);
    int32_t columns = 0;
    EXPECT_EQ(text(UE2Grid_getColumnCount(grid->gridControl, &columns)), "");
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(text(OptionGrid_setRowCount(grid, 0)), "OptionGrid_setRowCount invalid params");
    EXPECT_EQ(text(OptionGrid_addOption(grid, nullptr, 0, 5, 0)), "OptionGrid_addOption invalid params");
    EXPECT_EQ(text(OptionGrid_addOptions(grid, nullptr, 1)), "OptionGrid_addOptions invalid params");
    EXPECT_EQ(text(OptionGrid_addCustomOption(nullptr, nullptr, 0, 5, 2, 0)), "addGridOption invalid params");
    // An empty name with nothing else is nothing to add; the grid is unchanged.
    EXPECT_EQ(text(OptionGrid_addOption(grid, "", 0, 5, 0)), "addGridOption nothing to add");
    EXPECT_EQ(grid->count, 0u);
    EXPECT_EQ(text(OptionGrid_removeOption(grid, 5)), "OptionGrid_removeOption control not found");
    EXPECT_EQ(text(OptionGrid_removeOptionIfContains(grid, 5)), "");
    EXPECT_EQ(text(OptionGrid_enableOption(grid, 5, 0)), "OptionGrid_enableOption control not found");
    EXPECT_EQ(text(OptionGrid_enableOptionIfContained(grid, 5, 0)), "");
    EXPECT_EQ(text(OptionGrid_updateOptionImage(grid, "icon", 5)), "OptionGrid_udpateOptionImage option not found");
    EXPECT_EQ(OptionGrid_doesContainOption(nullptr, 5), 0);
    OptionGrid_destroy(nullptr);
  });
}

// Blank captions leave no caption space: the pictures are centred in
// their cells; a real caption makes room for the label under them.
TEST_F(OptionGridTest, PicturesCentredWithAndWithoutCaptions) {
  run([&] {
    make();
    for (int id : {10, 11, 12}) ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, id, 0)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 300, 80)), "");
    EXPECT_EQ(grid->labelsBlank, 1);
    for (int id : {10, 11, 12}) {
      EXPECT_EQ(size(option(id)->panel), std::make_pair(100, 80));
      EXPECT_EQ(pos(option(id)->image), std::make_pair(30, 20)) << id;
    }
    EXPECT_EQ(size(grid->gridControl), std::make_pair(300, 80));
    // A caption: content 40 - 2 × 4 = 32 high, label 16, gap (80 - 48) / 3
    // = 10, picture raised by half the border.
    ASSERT_EQ(text(OptionGrid_updateOptionLabel(grid, "Save", 11)), "");
    EXPECT_EQ(grid->labelsBlank, 0);
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 300, 80)), "");
    EXPECT_EQ(pos(option(11)->image), std::make_pair(30, 8));
    EXPECT_EQ(pos(option(11)->label), std::make_pair(25, 54));
    EXPECT_EQ(option(11)->homeY, 8);
    EXPECT_EQ(text(OptionGrid_updateOptionLabel(grid, "x", 99)), "OptionGrid_updateOptionLabel invalid resultId");
  });
}

TEST_F(OptionGridTest, GrowingKeepsTheOrder) {
  run([&] {
    make();
    for (int id = 20; id < 30; id++) ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, id, 0)), "");
    EXPECT_EQ(grid->capacity, 10u);
    EXPECT_EQ(grid->count, 10u);
    for (unsigned i = 0; i < grid->count; i++) EXPECT_EQ(grid->options[i].optionId, (int)(20 + i));
    int32_t count = 0;
    EXPECT_EQ(text(UE2Panel_getControlCount((UE2Panel *)grid->gridControl, &count)), "");
    EXPECT_EQ(count, 10);
    // The grid control grew by each panel's width.
    EXPECT_EQ(size(grid->gridControl), std::make_pair(1000, 80));
    ASSERT_EQ(text(OptionGrid_removeOption(grid, 22)), "");
    EXPECT_EQ(grid->count, 9u);
    EXPECT_EQ(grid->options[2].optionId, 23);
    EXPECT_EQ(OptionGrid_doesContainOption(grid, 22), 0);
  });
}

// Four options of width 100 and two spacers: the spacers take the spare
// width; without spare width they shrink to 0 and the options share the
// box, and a trailing separator before a zero-width spacer that a leading
// separator follows is hidden.
TEST_F(OptionGridTest, SpacersAndSeparatorsForAWidth) {
  run([&] {
    make();
    const GridOptionProperties table[] = {
        {"icon", 0, 10, 1, 0}, {"", 0, 1, 0, 0}, {"icon", 0, 11, 2, 0},
        {"icon", 0, 12, 0, 0}, {"", 0, 1, 0, 0}, {"icon", 0, 13, 0, 0},
    };
    ASSERT_EQ(text(OptionGrid_addOptions(grid, table, 6)), "");
    ASSERT_EQ(grid->count, 6u);
    EXPECT_EQ(grid->options[1].flags, (uint32_t)GridOption_Spacer);
    EXPECT_EQ(grid->options[1].enabled, 0);
    EXPECT_EQ(grid->options[2].separatorLeading, 1);
    struct Case {
      int width, spacer, option, used, trailingVisible;
    } cases[] = {{600, 100, 100, 600, 1}, {350, 0, 87, 348, 0}};
    for (const Case &c : cases) {
      ASSERT_EQ(text(OptionGrid_setDimensions(grid, c.width, 80)), "");
      EXPECT_EQ(size(grid->options[1].panel).first, c.spacer) << c.width;
      EXPECT_EQ(size(grid->options[4].panel).first, c.spacer) << c.width;
      EXPECT_EQ(size(option(12)->panel).first, c.option) << c.width;
      EXPECT_EQ(size(grid->gridControl), std::make_pair(c.used, 80)) << c.width;
      int32_t visible = -1;
      EXPECT_EQ(text(UE2Image_getVisible(option(10)->separator, &visible)), "");
      EXPECT_EQ(visible, c.trailingVisible) << c.width;
      // Separators: trailing at the right edge, leading at the left.
      EXPECT_EQ(pos(option(10)->separator), std::make_pair(c.option - 2, 10)) << c.width;
      EXPECT_EQ(pos(option(11)->separator), std::make_pair(0, 10)) << c.width;
    }
  });
}

TEST_F(OptionGridTest, RowsAndColumns) {
  run([&] {
    make();
    for (int id = 10; id < 15; id++) ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, id, 0)), "");
    ASSERT_EQ(text(OptionGrid_addSpacer(grid)), "");
    int rows = 0;
    EXPECT_EQ(text(OptionGrid_getRowsForWidth(grid, 250, &rows)), "");
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(text(OptionGrid_setRowCount(grid, 2)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 300, 200)), "");
    int32_t columns = 0, gridRows = 0;
    EXPECT_EQ(text(UE2Grid_getColumnCount(grid->gridControl, &columns)), "");
    EXPECT_EQ(text(UE2Grid_getRowCount(grid->gridControl, &gridRows)), "");
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(gridRows, 2);
    EXPECT_EQ(size(option(10)->panel), std::make_pair(100, 80));
    EXPECT_EQ(size(grid->gridControl), std::make_pair(300, 160));
    // Rows that do not fit the height share it.
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 300, 100)), "");
    EXPECT_EQ(size(option(10)->panel), std::make_pair(100, 50));
    // The nominal size of each style.
    struct {
      int style, width, height;
    } styles[] = {{0, 100, 80}, {1, 60, 80}, {2, 150, 90}, {3, 70, 50}, {4, 100, 80}, {9, 100, 80}};
    for (auto s : styles) {
      int w = 0, h = 0;
      EXPECT_EQ(text(OptionGrid_getOptionDimensions(app, s.style, &w, &h)), "");
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(s.width, s.height)) << s.style;
    }
  });
}

// Empty and zero-sized boxes: nothing divides by zero and the options
// stay where they were.
TEST_F(OptionGridTest, EmptyAndZeroSizedGrids) {
  run([&] {
    make();
    auto empty = size(grid->gridControl);
    EXPECT_EQ(text(OptionGrid_setDimensions(grid, 300, 80)), "");
    EXPECT_EQ(text(OptionGrid_resetDimensions(grid)), "");
    EXPECT_EQ(size(grid->gridControl), empty);
    // Spacers only: no option to share the width.
    ASSERT_EQ(text(OptionGrid_addSpacer(grid)), "");
    ASSERT_EQ(text(OptionGrid_addSpacer(grid)), "");
    EXPECT_EQ(text(OptionGrid_setDimensions(grid, 300, 80)), "");
    EXPECT_EQ(size(grid->options[0].panel), std::make_pair(150, 80));
    ASSERT_EQ(text(OptionGrid_setRowCount(grid, 3)), "");
    EXPECT_EQ(text(OptionGrid_setDimensions(grid, 300, 80)), "");
    ASSERT_EQ(text(OptionGrid_setRowCount(grid, 1)), "");
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 0)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 300, 80)), "");
    auto before = pos(option(10)->image);
    EXPECT_EQ(text(OptionGrid_setDimensions(grid, 0, 0)), "");
    EXPECT_EQ(pos(option(10)->image), before);
    EXPECT_EQ(size(option(10)->panel), std::make_pair(100, 80));
    int rows = -1;
    EXPECT_EQ(text(OptionGrid_getRowsForWidth(grid, 0, &rows)), "");
    EXPECT_EQ(rows, 1);
  });
}

TEST_F(OptionGridTest, EnablingAndVisibility) {
  run([&] {
    make();
    UE2Panel *custom = nullptr;
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &custom)), "");
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 0)), "");
    ASSERT_EQ(text(OptionGrid_addCustomOption(grid, (UE2Control *)custom, 0, 11, 2 | GridOption_KeepCustomAlpha, 0)), "");
    auto alpha = [&](void *c) {
      uint8_t a = 0;
      EXPECT_EQ(text(UE2Control_getAlpha((UE2Control *)c, &a)), "");
      return (int)a;
    };
    ASSERT_EQ(text(OptionGrid_enableOption(grid, 10, 0)), "");
    EXPECT_EQ(alpha(option(10)->image), 63);
    EXPECT_EQ(alpha(option(10)->label), 63);
    // Disabling again changes nothing; a caller's alpha in between stays.
    ASSERT_EQ(text(UE2Image_setAlpha(option(10)->image, 100)), "");
    ASSERT_EQ(text(OptionGrid_enableOption(grid, 10, 0)), "");
    EXPECT_EQ(alpha(option(10)->image), 100);
    ASSERT_EQ(text(OptionGrid_enableOption(grid, 10, 1)), "");
    EXPECT_EQ(alpha(option(10)->image), 255);
    // Flag 4: only the caption of the custom control fades.
    ASSERT_EQ(text(OptionGrid_enableOption(grid, 11, 0)), "");
    EXPECT_EQ(alpha(custom), 255);
    EXPECT_EQ(alpha(option(11)->label), 63);
    ASSERT_EQ(text(OptionGrid_setVisibleOption(grid, 10, 0)), "");
    int32_t visible = -1;
    EXPECT_EQ(text(UE2Image_getVisible(option(10)->image, &visible)), "");
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(option(10)->visible, 0);
    OptionGrid_destroy(grid);
    grid = nullptr;
    UE2Panel_destroy(custom);
  });
}

// A caller's control leaves its option panel before the panel goes: its
// handle is not left pointing at a destroyed parent and can be placed
// again.
TEST_F(OptionGridTest, CustomControlsOutliveTheirOption) {
  run([&] {
    make();
    UE2Panel *custom = nullptr, *elsewhere = nullptr;
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &custom)), "");
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &elsewhere)), "");
    ASSERT_EQ(text(OptionGrid_addCustomOption(grid, (UE2Control *)custom, 0, 11, 2, 0)), "");
    EXPECT_NE(custom->control.parent, nullptr);
    ASSERT_EQ(text(OptionGrid_removeOption(grid, 11)), "");
    EXPECT_EQ(custom->control.parent, nullptr);
    UE2Control *parent = (UE2Control *)1;
    EXPECT_EQ(text(UE2Control_getParent((UE2Control *)custom, &parent)), "");
    EXPECT_EQ(parent, nullptr);
    UE2Control_destroy(parent);
    ASSERT_EQ(text(OptionGrid_addCustomOption(grid, (UE2Control *)custom, 0, 12, 2, 0)), "");
    OptionGrid_destroy(grid);
    grid = nullptr;
    EXPECT_EQ(custom->control.parent, nullptr);
    EXPECT_EQ(text(UE2Panel_addControl(elsewhere, (UE2Control *)custom)), "");
    UE2Panel_destroy(elsewhere);
    UE2Panel_destroy(custom);
  });
}

// The exact style sizes each cell to its content and separator.
TEST_F(OptionGridTest, ExactStyleFitsTheContent) {
  run([&] {
    make(OptionGrid_StyleExact);
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 6)), "");   // separator 4 × 100, taller
    ASSERT_EQ(text(OptionGrid_addOption(grid, "small", 0, 11, 9)), "");  // bar 2 × 60 with gaps of 6
    EXPECT_EQ(size(option(10)->panel), std::make_pair(44, 100));
    EXPECT_EQ(pos(option(10)->image), std::make_pair(0, 30));
    EXPECT_EQ(option(10)->homeY, 30);
    EXPECT_EQ(size(option(11)->panel), std::make_pair(34, 60));
    EXPECT_EQ(pos(option(11)->separator), std::make_pair(26, 0));
    int32_t columns = 0;
    EXPECT_EQ(text(UE2Grid_getColumnCount(grid->gridControl, &columns)), "");
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(size(grid->gridControl), std::make_pair(78, 100));
  });
}

} // namespace

namespace {

// Taps as the option panel's mouse handler receives them: inside, outside,
// on a disabled or hidden option, and the release that ends a drag.
TEST_F(OptionGridTest, TapsSelectUnlessDisabledOrEndingADrag) {
  run([&] {
    make();
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 0)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 100, 80)), "");
    uintptr_t panel = (uintptr_t)option(10)->panel;
    auto tap = [&](int x, int y) {
      ControlEvent_Pointer p = {{x, y, 0, 0, 0, 0, 0}};
      selected = 0;
      OptionGrid_onMouseCallback((uintptr_t)app, panel, 4, (uintptr_t)&p, grid);
      OptionGrid_onMouseCallback((uintptr_t)app, panel, 8, (uintptr_t)&p, grid);
      return selected;
    };
    EXPECT_EQ(tap(50, 40), 10);
    EXPECT_EQ(tap(500, 400), 0);
    ASSERT_EQ(text(OptionGrid_enableOption(grid, 10, 0)), "");
    EXPECT_EQ(tap(50, 40), 0);
    ASSERT_EQ(text(OptionGrid_enableOption(grid, 10, 1)), "");
    ASSERT_EQ(text(OptionGrid_setVisibleOption(grid, 10, 0)), "");
    EXPECT_EQ(tap(50, 40), 0);
    ASSERT_EQ(text(OptionGrid_setVisibleOption(grid, 10, 1)), "");
    // The release that ends a drag does not select; the next tap does.
    ControlEvent_Pointer p = {{50, 40, 0, 0, 0, 0, 0}};
    selected = 0;
    option(10)->dragging = 1;
    OptionGrid_onMouseCallback((uintptr_t)app, panel, 8, (uintptr_t)&p, grid);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(tap(50, 40), 10);
  });
}

} // namespace

namespace {

struct DragHeard {
  int kind, id;
};
std::vector<DragHeard> drags;
void onDrag(OptionGrid *, UE2Control *, int id, int kind, const ControlEvent_Pointer *, void *) {
  drags.push_back({kind, id});
}

// Draggable pictures: lifted to twice their size about (w/4, 3h/4) with a
// faded copy left in the cell, flown home on release, the copy then
// removed; a drag cut short by the option's removal, the array's growth or
// the grid's end leaves nothing running.
class OptionGridDragTest : public OptionGridTest {
protected:
  void SetUp() override {
    OptionGridTest::SetUp();
    drags.clear();
    run([&] {
      ASSERT_EQ(text(OptionGrid_create(app, onSelect, nullptr, nullptr, nullptr, onDrag, 0, this, &grid)), "");
      const GridOptionProperties table[] = {{"icon", 0, 10, 0, 0}, {"icon", 0, 11, 0, 0}};
      ASSERT_EQ(text(OptionGrid_addOptionsWithProperties(grid, table, 2, GridOption_Interactive | GridOption_Draggable)),
                "");
      ASSERT_EQ(text(OptionGrid_setDimensions(grid, 200, 80)), "");
    });
  }
  void drag(int id, int kind) {
    ControlEvent_Pointer p = {{30, 20, 0, 0, 0, 0, 0}};
    OptionGrid_optionMouseHandler((uintptr_t)app, (uintptr_t)option(id)->image, (uintptr_t)kind, (uintptr_t)&p, grid);
  }
  int32_t property(void *c, uint32_t n) {
    int32_t v = -1;
    EXPECT_EQ(text(UE2Control_getProperty((UE2Control *)c, n, &v)), "");
    return v;
  }
  int32_t children(GridOption *o) {
    int32_t n = 0;
    EXPECT_EQ(text(UE2Panel_getControlCount(o->panel, &n)), "");
    return n;
  }
};

TEST_F(OptionGridDragTest, LiftsAndFliesHome) {
  int32_t before = 0;
  run([&] {
    GridOption *o = option(10);
    before = children(o);
    drag(10, 64);
    ASSERT_NE(o->dragGhost, nullptr);
    EXPECT_EQ(o->dragging, 1);
    EXPECT_NE(o->dragAnimation, nullptr);
    uint8_t alpha = 0;
    EXPECT_EQ(text(UE2Image_getAlpha(o->dragGhost, &alpha)), "");
    EXPECT_EQ(alpha, 63);
    EXPECT_EQ(pos(o->dragGhost), std::make_pair(o->homeX, o->homeY));
    EXPECT_EQ(children(o), before + 1);
  });
  at(1300);
  run([&] {
    GridOption *o = option(10);
    EXPECT_EQ(o->dragAnimation, nullptr);
    EXPECT_EQ(property(o->image, 4), 0x20000);
    EXPECT_EQ(property(o->image, 5), 0x20000);
    EXPECT_EQ(property(o->image, 59), 40 / 4);
    EXPECT_EQ(property(o->image, 60), 3 * 40 / 4);
    ASSERT_EQ(text(UE2Image_setPosition(o->image, 70, 5)), ""); // where the drag took it
    drag(10, 128);
    drag(10, 256);
    EXPECT_NE(o->dragGhost, nullptr);
  });
  at(1600);
  run([&] {
    GridOption *o = option(10);
    EXPECT_EQ(o->dragAnimation, nullptr);
    EXPECT_EQ(o->dragGhost, nullptr);
    EXPECT_EQ(children(o), before);
    EXPECT_EQ(pos(o->image), std::make_pair(o->homeX, o->homeY));
    EXPECT_EQ(property(o->image, 4), 0x10000);
    EXPECT_EQ(property(o->image, 59), 0);
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_EQ(drags[0].kind, 64);
    EXPECT_EQ(drags[1].kind, 128);
    EXPECT_EQ(drags[2].kind, 256);
    EXPECT_EQ(drags[2].id, 10);
    // The release ending the drag does not select.
    ControlEvent_Pointer p = {{50, 40, 0, 0, 0, 0, 0}};
    selected = 0;
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)o->panel, 8, (uintptr_t)&p, grid);
    EXPECT_EQ(selected, 0);
  });
}

TEST_F(OptionGridDragTest, WithoutADragCallbackNothingHappens) {
  run([&] {
    grid->dragCallback = nullptr;
    drag(10, 64);
    EXPECT_EQ(option(10)->dragGhost, nullptr);
    EXPECT_EQ(option(10)->dragAnimation, nullptr);
    EXPECT_TRUE(drags.empty());
  });
}

// Each way of cutting a drag short, while its animation still runs; the
// clock then passes the animation's end (ASan reports any late touch).
TEST_F(OptionGridDragTest, DragsCutShortLeaveNothingRunning) {
  enum Cut { Remove, Grow, Destroy };
  for (Cut cut : {Remove, Grow, Destroy}) {
    run([&] {
      if (grid == nullptr) {
        ASSERT_EQ(text(OptionGrid_create(app, onSelect, nullptr, nullptr, nullptr, onDrag, 0, this, &grid)), "");
        const GridOptionProperties table[] = {{"icon", 0, 10, 0, 0}, {"icon", 0, 11, 0, 0}};
        ASSERT_EQ(text(OptionGrid_addOptionsWithProperties(grid, table, 2, GridOption_Interactive | GridOption_Draggable)), "");
      }
      if (!OptionGrid_doesContainOption(grid, 11)) {
        const GridOptionProperties again = {"icon", 0, 11, 0, 0};
        ASSERT_EQ(text(OptionGrid_addOptionsWithProperties(grid, &again, 1, GridOption_Interactive | GridOption_Draggable)), "");
      }
      drag(11, 64);
      ASSERT_NE(option(11)->dragAnimation, nullptr);
      switch (cut) {
      case Remove:
        ASSERT_EQ(text(OptionGrid_removeOption(grid, 11)), "");
        EXPECT_EQ(grid->count, 1u);
        break;
      case Grow:
        for (int id = 20; id < 24; id++) ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, id, 0)), "");
        EXPECT_EQ(grid->capacity, 10u);
        EXPECT_EQ(option(11)->dragAnimation, nullptr);
        EXPECT_EQ(option(11)->dragGhost, nullptr);
        EXPECT_EQ(property(option(11)->image, 4), 0x10000);
        break;
      case Destroy:
        OptionGrid_destroy(grid);
        grid = nullptr;
        break;
      }
    });
    at(2000 + 1000 * cut);
  }
}

} // namespace

namespace {

// The small-screen layout: captions live only in the lozenge that a hold
// shows, centred in the window; the release hides it.
TEST_F(OptionGridTest, SmallScreensShowCaptionsInALozenge) {
  UE2Panel *window = nullptr;
  run([&] {
    record.blades.layoutSize = 240;
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &window)), "");
    record.blades.mainWindow = (UE2Control *)window;
    UE2FileViewerApp_fillBladesHost(&record);
    make();
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 0)), "");
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 11, 0)), "");
    ASSERT_EQ(text(OptionGrid_updateOptionLabel(grid, "Insert", 11)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 200, 80)), "");
    // The captions exist but are not in the option panels.
    EXPECT_NE(option(11)->label, nullptr);
    EXPECT_EQ(option(11)->label->control.parent, nullptr);
    ControlEvent_Pointer p = {{50, 40, 0, 0, 0, 0, 0}};
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)option(10)->panel, 32, (uintptr_t)&p, grid);
    EXPECT_EQ(grid->lozenge, nullptr); // a blank caption shows nothing
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)option(11)->panel, 32, (uintptr_t)&p, grid);
    ASSERT_NE(grid->lozenge, nullptr);
    UE2FileViewerLozenge *first = (UE2FileViewerLozenge *)grid->lozenge;
    // The caption's width (as measured; set here, as this test has no
    // fonts to measure with) gives the panel's width, centred in the window.
    ASSERT_EQ(text(UE2FileViewerLozenge_setWidth(app, (UE2FileViewerLozenge **)&grid->lozenge, 60)), "");
    int32_t x = -1, y = -1, w = 0, h = 0;
    EXPECT_EQ(text(UE2Panel_getPosition(first->panel, &x, &y)), "");
    EXPECT_EQ(text(UE2Panel_getDimensions(first->panel, &w, &h)), "");
    EXPECT_EQ(w, 60);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, (120 - h) / 2);
    // A second hold replaces the first lozenge.
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)option(11)->panel, 32, (uintptr_t)&p, grid);
    ASSERT_NE(grid->lozenge, nullptr);
    // The release hides it (a hidden big lozenge goes by itself).
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)option(11)->panel, 8, (uintptr_t)&p, grid);
  });
  at(3000);
  run([&] {
    EXPECT_EQ(grid->lozenge, nullptr);
    OptionGrid_destroy(grid);
    grid = nullptr;
    UE2Panel_destroy(window);
  });
}

} // namespace

namespace {

OptionGrid *doomed = nullptr;
void destroyOnSelect(OptionGrid *g, int id, void *) {
  selected = id;
  OptionGrid_destroy(g);
  doomed = nullptr;
}

// An owner may destroy the grid from its select callback: the handler
// touches nothing of it afterwards (ASan reports any late touch).
TEST_F(OptionGridTest, TheOwnerMayDestroyTheGridWhenSelecting) {
  run([&] {
    ASSERT_EQ(text(OptionGrid_create(app, destroyOnSelect, nullptr, nullptr, nullptr, nullptr, 0, this, &doomed)), "");
    ASSERT_EQ(text(OptionGrid_addOption(doomed, "icon", 0, 10, 0)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(doomed, 100, 80)), "");
    uintptr_t panel = (uintptr_t)doomed->options[0].panel;
    UE2Control_addRef((UE2Control *)panel); // the event's own hold on its control
    ControlEvent_Pointer p = {{50, 40, 0, 0, 0, 0, 0}};
    selected = 0;
    OptionGrid_onMouseCallback((uintptr_t)app, panel, 4, (uintptr_t)&p, doomed);
    OptionGrid_onMouseCallback((uintptr_t)app, panel, 8, (uintptr_t)&p, doomed);
    EXPECT_EQ(selected, 10);
    EXPECT_EQ(doomed, nullptr);
    UE2Control_destroy((UE2Control *)panel);
  });
}

} // namespace

namespace {

// The record's icon border comes from the model and a press glows the
// option's picture with the record's effect until the release.
TEST_F(OptionGridTest, PressGlowAndIconBorderFromTheRecord) {
  run([&] {
    record.blades.iconBorder = 0;
    UE2FileViewerApp_initialiseWidgets(&record);
    EXPECT_EQ(record.blades.iconBorder, 6);
    ASSERT_NE(record.blades.pressEffect, nullptr);
    make();
    ASSERT_EQ(text(OptionGrid_addOption(grid, "icon", 0, 10, 0)), "");
    ASSERT_EQ(text(OptionGrid_setDimensions(grid, 100, 80)), "");
    ControlEvent_Pointer p = {{50, 40, 0, 0, 0, 0, 0}};
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)option(10)->panel, 4, (uintptr_t)&p, grid);
    OptionGrid_onMouseCallback((uintptr_t)app, (uintptr_t)option(10)->panel, 8, (uintptr_t)&p, grid);
    OptionGrid_destroy(grid);
    grid = nullptr;
    UE2FileViewerApp_finaliseWidgets(&record);
    EXPECT_EQ(record.blades.pressEffect, nullptr);
  });
}

} // namespace
