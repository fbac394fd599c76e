// The option blade's rows and heights, its grid style, and the forwarding
// of the grid's taps; the option popup's size for its options and rows and
// its taps.
#include <gtest/gtest.h>

#include "app/blades/blades/option_blade.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/tests/widget_fixture.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/base/ue2_members.h"

using namespace widgettest;

namespace {

// Checks the blade and the popup through the grid each one owns, reading sizes and error texts
// back after every change. Both select callbacks write what they were given into the one global
// heard, so a test can tell which object reported a tap and with what user data. The fixture
// passes itself as that user data. Widgets are made, used and destroyed inside the function given
// to run().
struct Heard {
  void *from = nullptr;
  int id = 0;
  void *data = nullptr;
  int calls = 0;
};
Heard heard;
// heard.calls + 1 is worked out before the assignment replaces heard, so the count survives the
// overwrite.
void onBladeSelect(OptionBlade *b, int id, void *data) { heard = {b, id, data, heard.calls + 1}; }
void onPopupSelect(OptionPopup *p, int id, void *data) { heard = {p, id, data, heard.calls + 1}; }

class OptionBladeTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // heard outlives each fixture object; without this reset, calls would carry over from an
    // earlier test and the popup test's count of 1 would depend on test order.
    heard = Heard();
  }
  OptionBlade *make(int style = 0) {
    OptionBlade *b = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and make() has to return a
    // pointer. After a failure the callers' own null checks stop the test.
    EXPECT_EQ(text(OptionBlade_create(app, "test", nullptr, nullptr, onBladeSelect, nullptr, nullptr, nullptr, nullptr,
                                      style, this, &b)),
              "");
    return b;
  }
};

TEST_F(OptionBladeTest, RowsGiveTheBladeItsHeight) {
  run([&] {
    OptionBlade *b = make();
    ASSERT_NE(b, nullptr);
    for (int id = 10; id < 13; id++) ASSERT_EQ(text(OptionBlade_addOption(b, "icon", 0, id, 1)), "");
    // The height is 80 for each row plus 10, so 3 rows give 250. A count of -1 asks for automatic
    // rows.
    struct {
      int rows, height, gridRows;
    } cases[] = {{2, 170, 2}, {3, 250, 3}, {1, 90, 1}, {-1, 170, 2}};
    // The screen is 160 wide: three options of 100 need two rows.
    for (auto c : cases) {
      ASSERT_EQ(text(OptionBlade_setRowCount(b, c.rows)), "") << c.rows;
      int rows = 0;
      EXPECT_EQ(text(OptionGrid_getRowCount(b->optionGrid, &rows)), "");
      EXPECT_EQ(rows, c.gridRows) << c.rows;
      EXPECT_EQ(b->base.height, c.height) << c.rows;
    }
    EXPECT_EQ(b->autoRows, 1);
    for (int bad : {0, 4, -2})
      EXPECT_EQ(text(OptionBlade_setRowCount(b, bad)), "OptionBlade_setRowCount invalid params") << bad;
    // A fixed count later does not end the automatic rows: a resize for a
    // wider screen re-derives them.
    ASSERT_EQ(text(OptionBlade_setRowCount(b, 3)), "");
    // The height passed in does not stick: 320 holds all three options of 100 in one row, so the
    // blade ends at 80 + 10 = 90 and not at 120.
    ASSERT_EQ(text(Blade_resize(&b->base, 320, 120)), "");
    int rows = 0;
    EXPECT_EQ(text(OptionGrid_getRowCount(b->optionGrid, &rows)), "");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(b->base.height, 90);
    OptionBlade_destroy(b);
  });
}

TEST_F(OptionBladeTest, GridStylesAndForwarding) {
  run([&] {
    struct {
      // Styles 1 and 2 reach the grid unchanged; the others tried fall back to 0.
      int given, used;
    } styles[] = {{1, 1}, {2, 2}, {5, 0}, {3, 0}, {0, 0}};
    for (auto s : styles) {
      OptionBlade *b = make(s.given);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->optionGrid->style, s.used) << s.given;
      OptionBlade_destroy(b);
    }
    // Starts as a non-null junk value, so the null check below proves that a failed create clears
    // the output pointer.
    OptionBlade *b = (OptionBlade *)1;
    EXPECT_EQ(text(OptionBlade_create(app, "x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                      nullptr, &b)),
              "OptionBlade_create invalid params");
    EXPECT_EQ(b, nullptr);
    b = make();
    ASSERT_EQ(text(OptionBlade_addOption(b, "icon", 0, 42, 7)), "");
    // Separators other than 1 and 2 become none.
    EXPECT_EQ(b->optionGrid->options[0].separator, nullptr);
    // Calls the callback stored in the grid directly, without a mouse event. The listener must
    // then see the blade as the sender, not the grid, along with the user data given to make().
    b->optionGrid->selectCallback(b->optionGrid, 42, b->optionGrid->userData);
    EXPECT_EQ(heard.from, b);
    EXPECT_EQ(heard.id, 42);
    EXPECT_EQ(heard.data, this);
    EXPECT_EQ(text(OptionBlade_removeOption(nullptr, 42)), "OptionBlade_removeOption invalid param");
    EXPECT_EQ(text(OptionBlade_updateOptionImage(nullptr, "icon", 42)), "OptionBlade_updateOptionImage invalid optionBlade");
    EXPECT_EQ(OptionBlade_doesContainOption(nullptr, 42), 0);
    EXPECT_EQ(OptionBlade_doesContainOption(b, 42), 1);
    OptionBlade_destroy(b);
    OptionBlade_destroy(nullptr);
  });
}

TEST_F(OptionBladeTest, PopupSizesItsGridForItsRows) {
  run([&] {
    UE2Panel *parent = nullptr;
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &parent)), "");
    OptionPopup *p = (OptionPopup *)1;
    // Differs from the successful call below only in having no select callback.
    EXPECT_EQ(text(OptionPopup_create(app, "popup", parent, 1, nullptr, nullptr, nullptr, 0, this, 0, &p)),
              "OptionPopup_create invalid params");
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(text(OptionPopup_create(app, "popup", parent, 1, nullptr, onPopupSelect, nullptr, 0, this, 0, &p)), "");
    ASSERT_NE(p->grid, nullptr);
    EXPECT_EQ(ContainerPopup_getStackCount(&p->container), 1);
    EXPECT_EQ(p->container.base.flags & BasePopup_CloseOnBars, (uint32_t)BasePopup_CloseOnBars);
    for (int id = 10; id < 17; id++) ASSERT_EQ(text(OptionPopup_addOption(p, "icon", 0, id, 0)), "");
    EXPECT_EQ(text(OptionPopup_setRowCount(p, 0)), "OptionPopup_setRowCount invalid params");
    ASSERT_EQ(text(OptionPopup_setRowCount(p, 2)), "");
    ASSERT_EQ(text(OptionPopup_resetDimensions(p)), "");
    int w = 0, h = 0;
    EXPECT_EQ(text(OptionGrid_getDimensions(p->grid, &w, &h)), "");
    // Seven options in two rows need four columns, as three would hold only six.
    EXPECT_EQ(w, 4 * 100);
    EXPECT_EQ(h, 2 * 80);
    EXPECT_GE(p->container.base.contentsWidth, 400);
    // Id 99 was never added, and this variant treats that as success.
    EXPECT_EQ(text(OptionPopup_enableOptionIfContained(p, 99, 0)), "");
    EXPECT_EQ(text(OptionPopup_addOptions(p, nullptr, 0)), "OptionPopup_addOptions invalid params");
    p->grid->selectCallback(p->grid, 12, p->grid->userData);
    EXPECT_EQ(heard.from, p);
    EXPECT_EQ(heard.id, 12);
    EXPECT_EQ(heard.data, this);
    // Exactly one call also shows that adding options and resizing did not report a selection.
    EXPECT_EQ(heard.calls, 1);
    // The popup goes before the parent panel it was created with, which the test destroys itself.
    OptionPopup_destroy(p);
    OptionPopup_destroy(nullptr);
    UE2Panel_destroy(parent);
  });
}

} // namespace
