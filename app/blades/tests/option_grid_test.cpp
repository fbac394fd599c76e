// The option grid over real controls: building, the layout arithmetic of
// single- and multi-row grids with spacers and separators, captions,
// enabling and visibility, removal, and the empty and zero-sized cases.
#include <gtest/gtest.h>

#include "app/blades/tests/widget_fixture.h"
#include "app/blades/widgets/option_grid.h"
#include "ui/ue2/ue2_grid.h"
#include "ui/ue2/ue2_image.h"
#include "ui/ue2/ue2_label.h"
#include "ui/ue2/ue2_members.h"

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
  std::pair<int, int> at(void *c) {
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

} // namespace
