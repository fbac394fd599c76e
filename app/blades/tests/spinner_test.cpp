// The spinner over real controls: option order by ID, scaling of tall
// controls, selection with and without force, the grid's scroll, highlight
// and tap reports, string population, sizes and bounce-back margins, and
// the refusals of an empty spinner's current option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/controls/spinner.h"
#include "app/blades/tests/format_fixture.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

using formattest::FormatTest;
using widgettest::text;

namespace {

struct Report {
  int32_t id, reason;
};
std::vector<Report> reports;
void onSpin(UE2Application *, Spinner *, int32_t id, int32_t reason, void *) { reports.push_back({id, reason}); }

class SpinnerTest : public FormatTest {
protected:
  void SetUp() override {
    FormatTest::SetUp();
    reports.clear();
  }
  void TearDown() override {
    run([&] { Spinner_destroy(spinner); });
    FormatTest::TearDown();
  }
  void make(int32_t style, uint32_t flags) {
    run([&] { ASSERT_EQ(text(Spinner_create(app, onSpin, nullptr, style, flags, &spinner)), ""); });
  }
  std::string caption(int i) {
    char *t = nullptr;
    run([&] { UE2Error_destroy(UE2Label_getText(spinner->options[i].label, &t)); });
    std::string s = t != nullptr ? t : "";
    UE2Mem_free(t);
    return s;
  }
  Spinner *spinner = nullptr;
};

TEST_F(SpinnerTest, OptionsKeepAscendingIdsWithEqualIdsInArrivalOrder) {
  make(Spinner_StyleMarkLeft, 0);
  run([&] {
    const std::pair<int, const char *> added[] = {{5, "five"}, {2, "two"}, {9, "nine"}, {2, "two again"}};
    for (auto &a : added) ASSERT_EQ(text(Spinner_addOption(spinner, a.second, a.first)), "");
  });
  const int ids[] = {2, 2, 5, 9};
  const char *captions[] = {"two", "two again", "five", "nine"};
  ASSERT_EQ(spinner->count, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(spinner->options[i].optionId, ids[i]);
    EXPECT_EQ(caption(i), captions[i]);
    // The grid's rows are in the same order as the array.
    UE2Control *row = nullptr;
    run([&] { UE2Error_destroy(UE2Panel_getControlByIndex(&spinner->grid->panel, i, &row)); });
    EXPECT_EQ(row, (UE2Control *)spinner->options[i].panel) << i;
  }
  EXPECT_TRUE(Spinner_isIdInSpinner(spinner, 9));
  run([&] { EXPECT_EQ(text(Spinner_removeOption(spinner, 9)), ""); });
  EXPECT_FALSE(Spinner_isIdInSpinner(spinner, 9));
  run([&] { EXPECT_EQ(text(Spinner_removeOption(spinner, 42)), ""); }); // absent: no error
}

TEST_F(SpinnerTest, EmptiedSpinnerRefusesItsCurrentOption) {
  make(Spinner_StyleMarkRight, 0);
  run([&] {
    ASSERT_EQ(text(Spinner_addOption(spinner, "a", 1)), "");
    ASSERT_EQ(text(Spinner_setSelectionById(spinner, 1, 1)), "");
    EXPECT_EQ(spinner->markHolder, spinner->options[0].panel);
    ASSERT_EQ(text(Spinner_removeAllOptions(spinner)), "");
    EXPECT_EQ(spinner->current, -1);
    EXPECT_EQ(spinner->markHolder, nullptr);
    char *t = (char *)"x";
    EXPECT_EQ(text(Spinner_getCurrentOptionText(spinner, &t)), "Spinner_getCurrentOptionText invalid params");
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(text(Spinner_setCurrentOptionText(spinner, "b")), "Spinner_setCurrentOptionText invalid params");
    EXPECT_EQ(text(Spinner_setSelectionById(spinner, 1, 1)), "Spinner_setSelectionById invalid params");
    EXPECT_EQ(text(Spinner_setSelectionByText(spinner, "a", 1)), "Spinner_setSelectionByText invalid params");
    int32_t w = 7, h = 7;
    EXPECT_EQ(text(Spinner_getMinimumDimensions(spinner, &w, &h)), "");
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // The next option becomes current again.
    ASSERT_EQ(text(Spinner_addOption(spinner, "c", 3)), "");
    EXPECT_EQ(spinner->current, 0);
    EXPECT_EQ(text(Spinner_getCurrentOptionText(spinner, &t)), "");
    EXPECT_STREQ(t, "c");
    UE2Mem_free(t);
  });
}

TEST_F(SpinnerTest, LayoutScalesTallControlsAndSetsMarginsFromTheNinePatches) {
  make(Spinner_StyleMarkLeft, 0);
  UE2Panel *tall = nullptr;
  run([&] {
    // The band's nine-patch gives half its side margins to the grid's indents.
    UE2Background *band = nullptr;
    ASSERT_EQ(text(UE2Background_create(app, nullptr, &band)), "");
    ASSERT_EQ(text(UE2Background_setPatchMargins(band, 6, 8, 3, 5)), "");
    ASSERT_EQ(text(UE2Image_setBackground(spinner->highlight, band)), "");
    UE2Background_destroy(band);
    ASSERT_EQ(text(Spinner_setDimensions(spinner, 120, 200)), "");
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &tall)), "");
    ASSERT_EQ(text(UE2Control_setDimensions(&tall->control, 30, 60)), "");
    ASSERT_EQ(text(Spinner_addEnhancedOption(spinner, nullptr, &tall->control, 0, 0, 1)), "");
  });
  // A 60-high control in a 40-high row: 66 % of its size.
  EXPECT_EQ(width(tall), 19);
  EXPECT_EQ(height(tall), 39);
  // Grid indents: (0 + 6) / 2 left, (0 + 8) / 2 right; top and bottom
  // come from the frame's nine-patch alone.
  EXPECT_EQ(spinner->gridWidth, 120 - 3 - 4);
  EXPECT_EQ(height(spinner->grid), 200);
  EXPECT_EQ(xOf(spinner->grid), 3);
  EXPECT_EQ(spinner->optionWidth, spinner->gridWidth - 12);
  EXPECT_EQ(spinner->optionHeight, 40);
  int32_t l = -1, r = -1, b = -1, t = -1;
  run([&] { UE2Error_destroy(UE2Grid_getDragMargins(spinner->grid, &l, &r, &b, &t)); });
  EXPECT_EQ(b, 200 / 3);
  EXPECT_EQ(t, 200 / 3);
  run([&] {
    ASSERT_EQ(text(Spinner_enableBounceBack(spinner, 0)), "");
    UE2Error_destroy(UE2Grid_getDragMargins(spinner->grid, &l, &r, &b, &t));
  });
  EXPECT_EQ(l + r + b + t, 0);
}

TEST_F(SpinnerTest, SelectingAgainWithoutForceChangesNothing) {
  make(Spinner_StyleMarkLeft, 0);
  run([&] {
    for (int i = 0; i < 3; i++) ASSERT_EQ(text(Spinner_addOption(spinner, "x", i)), "");
    ASSERT_EQ(text(Spinner_setSelectionById(spinner, 2, 0)), "");
    EXPECT_EQ(spinner->current, 2);
    EXPECT_EQ(spinner->markHolder, spinner->options[2].panel);
    // The mark moved by hand: without force it stays; with force it comes back.
    ASSERT_EQ(text(UE2Panel_removeControl(spinner->options[2].panel, &spinner->mark->control)), "");
    spinner->markHolder = nullptr;
    ASSERT_EQ(text(Spinner_setSelectionById(spinner, 2, 0)), "");
    EXPECT_EQ(spinner->markHolder, nullptr);
    ASSERT_EQ(text(Spinner_setSelectionById(spinner, 2, 1)), "");
    EXPECT_EQ(spinner->markHolder, spinner->options[2].panel);
    int32_t h = -1;
    UE2Error_destroy(UE2Grid_getHighlight(spinner->grid, &h));
    EXPECT_EQ(h, 2);
    ASSERT_EQ(text(Spinner_setSelectionByText(spinner, "x", 1)), "");
    EXPECT_EQ(spinner->current, 0);
  });
}

TEST_F(SpinnerTest, ScrollsReportSettledRowsOnceAndTapsSelect) {
  make(Spinner_StyleNoMark, Spinner_FlagSettle);
  run([&] {
    for (int i = 0; i < 4; i++) ASSERT_EQ(text(Spinner_addOption(spinner, "x", 10 + i)), "");
  });
  // A flick that settles on another row: reason 1 once.
  Spinner_onScroll(0, 0, 0, spinner);
  Spinner_onHighlighted(0, 0, 0, 1, spinner);
  Spinner_onHighlighted(0, 0, 0, 2, spinner);
  Spinner_onScroll(0, 0, 2, spinner);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, 12);
  EXPECT_EQ(reports[0].reason, Spinner_ReasonSettled);
  // One that comes back to the same row: nothing.
  Spinner_onScroll(0, 0, 0, spinner);
  Spinner_onHighlighted(0, 0, 0, 3, spinner);
  Spinner_onHighlighted(0, 0, 0, 2, spinner);
  Spinner_onScroll(0, 0, 2, spinner);
  EXPECT_EQ(reports.size(), 1u);
  // With flag 1 a tap selects the centred row, whichever row was reported:
  // the wheel rests on the third row.
  run([&] {
    ASSERT_EQ(text(UE2Grid_setHighlight(spinner->grid, 2)), "");
    Spinner_onSelect(0, 0, 0, 0, spinner);
  });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].id, 12);
  EXPECT_EQ(reports[1].reason, Spinner_ReasonSelected);
}

// A tap on a row of the wheel, as the pointer layer delivers it to the grid:
// press, release and click at (x, y) in the grid's space.
void tapGrid(Kelda_Context *ctx, UE2Grid *grid, int32_t x, int32_t y) {
  UIControl_Control *c = GetControlImpl((IControlBaseClass *)UE2Control_from(grid)->controlInterface);
  Comp_lock(ctx);
  for (int32_t type : {0, 1, 2}) {
    UIControl_UIEvent e = {UIControl_UIEvent_Pointer, type, {1, x, y, 0}};
    UIControl_Control_processUIEvent(c, &e, 0);
  }
  Comp_unlock(ctx);
}

// A tap on the row below the centred one (flags as the line selectors give
// them) snaps that row to the middle and selects it.
TEST_F(SpinnerTest, ATappedRowIsSnappedToTheMiddleAndSelected) {
  make(Spinner_StyleNoMark, Spinner_FlagSettle | 2);
  run([&] {
    for (int i = 0; i < 9; i++) ASSERT_EQ(text(Spinner_addOption(spinner, "x", 100 + i)), "");
    // Three 40-high rows in view, the fifth option in the middle one.
    ASSERT_EQ(text(Spinner_setDimensions(spinner, 200, 120)), "");
    ASSERT_EQ(text(Spinner_setSelectionById(spinner, 104, 1)), "");
  });
  run([&] {
    tapGrid(ctx, spinner->grid, 100, 100);
    UE2Event_queueWaitEmpty(ctx);
  });
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().id, 105);
  EXPECT_EQ(reports.back().reason, Spinner_ReasonSelected);
  EXPECT_EQ(spinner->current, 5);
  int32_t h = -1;
  run([&] { UE2Error_destroy(UE2Grid_getHighlight(spinner->grid, &h)); });
  EXPECT_EQ(h, 5);
}

TEST_F(SpinnerTest, HighlightChangesAreReportedOnlyWhileScrolling) {
  make(Spinner_StyleNoMark, Spinner_FlagHighlight);
  run([&] {
    for (int i = 0; i < 3; i++) ASSERT_EQ(text(Spinner_addOption(spinner, "x", i)), "");
  });
  Spinner_onHighlighted(0, 0, 0, 1, spinner); // not scrolling
  Spinner_onScroll(0, 0, 0, spinner);
  Spinner_onHighlighted(0, 0, 0, 2, spinner);
  Spinner_onHighlighted(0, 0, 0, 7, spinner); // no such row
  Spinner_onScroll(0, 0, 2, spinner);         // settles are not asked for
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, 2);
  EXPECT_EQ(reports[0].reason, Spinner_ReasonHighlight);
  // Without flag 1 the tapped row is the one selected.
  run([&] { Spinner_onSelect(0, 0, 0, 0, spinner); });
  EXPECT_EQ(reports.back().id, 0);
  EXPECT_EQ(spinner->current, 0);
}

TEST_F(SpinnerTest, CaptionsOfStretchedRowsShareTheWidestWidthAndControlsCanBeSwapped) {
  make(Spinner_StyleNoMark, 0);
  UE2Panel *a = nullptr, *b = nullptr, *c = nullptr;
  run([&] {
    ASSERT_EQ(text(Spinner_setDimensions(spinner, 200, 120)), "");
    for (UE2Panel **p : {&a, &b, &c}) {
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, p)), "");
      ASSERT_EQ(text(UE2Control_setDimensions(&(*p)->control, 20, 10)), "");
    }
    ASSERT_EQ(text(Spinner_addEnhancedOption(spinner, "a", &a->control, 1, 1, 1)), "");
    ASSERT_EQ(text(Spinner_addEnhancedOption(spinner, "a much longer caption", &b->control, 1, 1, 2)), "");
  });
  // Stretched, caption first: the control fills the row after its caption.
  EXPECT_EQ(xOf(a), width(spinner->options[0].label));
  EXPECT_EQ(width(a), 200 - width(spinner->options[0].label));
  // Captions 30 and 80 wide: the shorter grows to 80 and its control gives
  // up the difference, moving right by it.
  run([&] {
    ASSERT_EQ(text(UE2Label_setAutoSize(spinner->options[0].label, 0)), "");
    ASSERT_EQ(text(UE2Label_setAutoSize(spinner->options[1].label, 0)), "");
    ASSERT_EQ(text(UE2Control_setDimensions((UE2Control *)spinner->options[0].label, 30, 40)), "");
    ASSERT_EQ(text(UE2Control_setDimensions((UE2Control *)spinner->options[1].label, 80, 40)), "");
  });
  int32_t ax = xOf(a), aw = width(a);
  run([&] { ASSERT_EQ(text(Spinner_normaliseControlsAndLabels(spinner)), ""); });
  EXPECT_EQ(width(spinner->options[0].label), 80);
  EXPECT_EQ(xOf(a), ax + 50);
  EXPECT_EQ(width(a), 30 + aw - 80);
  // The current option's control swapped: the new one is laid out in its row.
  run([&] {
    ASSERT_EQ(text(Spinner_setSelectionById(spinner, 2, 1)), "");
    ASSERT_EQ(text(Spinner_setCurrentOptionControl(spinner, &c->control)), "");
  });
  EXPECT_EQ(spinner->options[1].control, &c->control);
  EXPECT_EQ(children(spinner->options[1].panel), 2); // caption and the new control
  EXPECT_EQ(height(c), 10);
}

const char *strings(int32_t id) {
  switch (id) {
  case 501: return "Red-12";
  case 502: return "Plain";
  case 503: return "Dark Red";
  default: return nullptr;
  }
}
IErrorClass *testResourceString(IApplicationClass *a, int32_t id, char **out) {
  const char *s = strings(id);
  if (s == nullptr) return IError_createError(a->base.context, 5);
  *out = formattest::engineText(s);
  return nullptr;
}

TEST_F(SpinnerTest, StringsBecomeOptionsRedOnesShownInRed) {
  make(Spinner_StyleMarkLeft, 0);
  IApplication_Methods *m = nullptr;
  IErrorClass *(*saved)(IApplicationClass *, int32_t, char **) = nullptr;
  run([&] {
    m = IApplication_methods(app->application);
    saved = m->getResourceString;
    m->getResourceString = testResourceString;
    ASSERT_EQ(text(Spinner_addOption(spinner, "first", 0)), "");
    ASSERT_EQ(text(Spinner_populateByStringId(spinner, 501, 503, " pt", 0)), "");
    ASSERT_EQ(text(Spinner_populateByStringId(spinner, 9, 8, " pt", 0)), ""); // first > last: nothing
    m->getResourceString = saved;
  });
  ASSERT_EQ(spinner->count, 4);
  // IDs continue from the count already there.
  EXPECT_EQ(spinner->options[1].optionId, 1);
  EXPECT_EQ(spinner->options[3].optionId, 3);
  EXPECT_EQ(caption(1), "-12");       // the text after "Red", no suffix
  EXPECT_EQ(caption(2), "Plain pt");  // suffixed
  EXPECT_EQ(caption(3), "k Red");     // "Red" inside: the text from its fourth byte
  uint32_t colour = 0;
  int32_t redAlignment = 0, plainAlignment = 0;
  run([&] {
    UE2TextParams *p = nullptr;
    ASSERT_EQ(text(UE2Label_getTextParams(spinner->options[1].label, &p)), "");
    UE2Error_destroy(UE2TextParams_getColour(p, &colour));
    UE2Error_destroy(UE2TextParams_getAlignment(p, &redAlignment));
    UE2TextParams_destroy(p);
    ASSERT_EQ(text(UE2Label_getTextParams(spinner->options[2].label, &p)), "");
    UE2Error_destroy(UE2TextParams_getAlignment(p, &plainAlignment));
    UE2TextParams_destroy(p);
  });
  EXPECT_EQ(colour, 0xff0000u);
  // A red entry is placed as the plain ones are.
  EXPECT_EQ(redAlignment, plainAlignment);
  EXPECT_NE(redAlignment, 4);
}

TEST_F(SpinnerTest, MissingArgumentsAreRefusedByName) {
  run([&] {
    Spinner *out = (Spinner *)1;
    EXPECT_EQ(text(Spinner_create(nullptr, onSpin, nullptr, 0, 0, &out)), "Spinner_create invalid params");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(Spinner_setDimensions(nullptr, 1, 1)), "Spinner_setDimensions invalid params");
    EXPECT_EQ(text(Spinner_normaliseControlsAndLabels(nullptr)), "Spinner_normaliseControlWidths invalid spinner");
    EXPECT_FALSE(Spinner_isIdInSpinner(nullptr, 1));
    Spinner_destroy(nullptr);
  });
  make(Spinner_StyleMarkLeft, 0);
  run([&] {
    EXPECT_EQ(text(Spinner_addColourOption(spinner, nullptr, nullptr, 1, 0, 4, 0, 0)),
              "Spinner_addColourOption invalid params");
  });
}

} // namespace
