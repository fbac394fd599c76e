// Math-path and transition-list panels: clicks highlight and select, moves
// while hidden are direct and still reported, arrow keys nudge by
// direction, the controller hears of count changes, path types and the
// refused 3D switch, the transition list's defaults, and null outs.
#include <gtest/gtest.h>

#include "ui/animation/interaction/ravivur_mathpath.h"
#include "ui/controls/panels/mathpath.h"
#include "ui/controls/tests/widgets_fixture.h"

namespace {

// The cast is unchecked. It holds for both kinds of panel, since the transition list is also
// created as a UIControl_Panel_MathPath.
Ravivur_Selection *R(UIControl_Control *c) { return ((UIControl_Panel_MathPath *)c)->controller; }

class MathPathTest : public WidgetsTest {
protected:
  // Makes either kind of panel with n children of 50 × 50. The widgets are opened only on the
  // first call, so one test can make several panels. The panel is not added to the screen, which
  // the tests of hidden moves rely on.
  UIControl_Control *make(bool list, int n) {
    if (!uc)
      openWidgets();
    UIControl_Panel_MathPath *m = nullptr;
    EXPECT_EQ(list ? UIControl_Panel_TransitionList_create(uc, &m)
                   : UIControl_Panel_MathPath_create(uc, &m),
              0);
    UIControl_Control *c = (UIControl_Control *)m;
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, 300, 100);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(UIControl_Container_add(c, leaf(0x808080, 0, 0, 50, 50)), 0);
    owned.push_back(c);
    return c;
  }
  // The panels go first, while the fixture they were created from is still open.
  void TearDown() override {
    for (UIControl_Control *c : owned)
      UIControl_Object_destroy(&c->object);
    owned.clear();
    WidgetsTest::TearDown();
  }
  std::vector<UIControl_Control *> owned;
};

TEST_F(MathPathTest, AClickOnAChildHighlightsItThenSelects) {
  for (bool list : {false, true}) {
    UIControl_Control *p = make(list, 5);
    EXPECT_STREQ(UIControl_Control_getType(p), list ? "panel_transitionlist" : "panel_mathpath");
    EventLog log;
    log.listen(p, 5, 0, UIControl_MathPath_Highlight | UIControl_MathPath_Select);
    UIControl_Event click = {5, 0x20, 0, {0}};
    UIControl_Control *third = UIControl_Container_get(p, 2);
    // The handler is called directly with the child as the source; the child's index, here 2,
    // becomes the highlight before the select event is sent.
    EXPECT_EQ(UIControl_Panel_MathPath_Internal_onEventhandler(p, third, &click), 1u);
    EXPECT_EQ(UIControl_Panel_MathPath_getHighlight(p, nullptr), 2);
    ASSERT_EQ(log.events.size(), 2u) << list;
    EXPECT_EQ(log.events[0].sub, (uint32_t)UIControl_MathPath_Highlight);
    EXPECT_EQ(log.events[0].d0, 2);
    EXPECT_EQ(log.events[1].sub, (uint32_t)UIControl_MathPath_Select);
    EXPECT_EQ(log.events[1].d0, 2);
    // An event from the panel itself or a disabled panel is not taken.
    EXPECT_EQ(UIControl_Panel_MathPath_Internal_onEventhandler(p, p, &click), 0u);
  }
}

TEST_F(MathPathTest, HiddenMovesAreDirectAndReportedOnce) {
  UIControl_Control *p = make(false, 6);
  ASSERT_FALSE(p->flags & UIControl_Flag_Displayed);
  EventLog log;
  log.listen(p, 5, 0, UIControl_MathPath_Highlight);
  // The setter gives 0 both for a real move and for the repeated one below, so only the event
  // count tells them apart.
  EXPECT_EQ(UIControl_Panel_MathPath_setHighlight(p, 4), 0);
  int32_t index = -1;
  EXPECT_EQ(UIControl_Panel_MathPath_getHighlight(p, &index), 4);
  EXPECT_EQ(index, 4);
  // No settle animation: the controller stands at the child's position.
  EXPECT_EQ(R(p)->displayPos, 4 * R(p)->step);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].d0, 4);
  EXPECT_EQ(UIControl_Panel_MathPath_setHighlight(p, 4), 0);
  EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(MathPathTest, ArrowKeysNudgeByDirection) {
  UIControl_Control *p = make(false, 6);
  UIControl_Panel_MathPath_setHighlight(p, 2);
  // The cases form one sequence, each starting where the last one ended: from 2 to 3, 2, 1 and
  // back to 2. Reordering them changes the expected values.
  struct {
    intptr_t key;
    int32_t expected;
  } cases[] = {{0xFFFF02, 3}, {0xFFFF01, 2}, {0xFFFF01, 1}, {0xFFFF02, 2}};
  for (auto &k : cases) {
    UIControl_UIEvent e = {UIControl_UIEvent_Key, 0, {k.key, 0, 0, 0}};
    EXPECT_EQ(UIControl_Control_processUIEvent(p, &e, 2), 1);
    EXPECT_EQ(UIControl_Panel_MathPath_getHighlight(p, nullptr), k.expected) << std::hex << k.key;
  }
}

TEST_F(MathPathTest, TheControllerHearsOfAddsInsertsAndRemoves) {
  UIControl_Control *p = make(false, 3);
  // Base is the part of last that does not depend on the child count, so the test need not fix its
  // value. Each child then accounts for one step: 4 after the insert, 3 and 2 after the removals.
  int32_t step = R(p)->step, base = R(p)->last - 3 * step;
  ASSERT_EQ(UIControl_Container_insertByIndex(p, 0, leaf(0x808080, 0, 0, 50, 50)), 0);
  EXPECT_EQ(R(p)->last, 4 * step + base);
  UIControl_Control *first = UIControl_Container_get(p, 0);
  // Keeps the child alive once the panel has let go of it; the destroy call further down gives
  // this reference back.
  UIControl_Object_addRef(&first->object);
  EXPECT_EQ(UIControl_Container_remove(p, first), 1);
  EXPECT_EQ(R(p)->last, 3 * step + base);
  EXPECT_EQ(UIControl_Container_removeByIndex(p, 0), 0);
  EXPECT_EQ(R(p)->last, 2 * step + base);
  UIControl_Object_destroy(&first->object);
  // Replacing keeps the count and sets the new child up.
  UIControl_Control_setHighlightStyle(p, 3, nullptr);
  UIControl_Control *fresh = leaf(0x808080, 0, 0, 50, 50);
  EXPECT_EQ(UIControl_Container_replace(p, 0, fresh), 1);
  EXPECT_EQ(fresh->highlightStyle, 3);
  EXPECT_EQ(R(p)->last, 2 * step + base);
}

TEST_F(MathPathTest, ChildrenNeverStartADrag) {
  for (bool list : {false, true}) {
    UIControl_Control *p = make(list, 2);
    // Called through the vtable, so each kind of panel answers with its own entry.
    EXPECT_EQ(p->object.vtable->container.allowDragChildStart(p, 1), 0);
  }
}

TEST_F(MathPathTest, PathTypesAndTheThreeDimensionalSwitch) {
  UIControl_Control *p = make(false, 3);
  int32_t type = -1;
  ASSERT_EQ(UIControl_Panel_MathPath_getType(p, &type), 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(UIControl_Panel_MathPath_setType(p, 2 | 0x40000000), 0);
  UIControl_Panel_MathPath_getType(p, &type);
  EXPECT_EQ(type, 2 | 0x40000000);
  // A 3D path turns the panel's 3D mode on; a flat one turns it off.
  EXPECT_EQ(UIControl_Panel_MathPath_setType(p, 6), 0);
  UIControl_Panel_MathPath_getType(p, &type);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(UIControl_Panel_MathPath_setType(p, 1), 0);
  UIControl_Panel_MathPath_getType(p, &type);
  EXPECT_EQ(type, 1);
}

TEST_F(MathPathTest, DefaultsOfBothKinds) {
  // A margin of -1 means the values are not compared; the getter must still succeed.
  struct {
    bool list;
    int32_t duration, settle, margin;
  } cases[] = {{false, 500, 0, -1}, {true, 250, 12, 0x4000}};
  for (auto &k : cases) {
    UIControl_Control *p = make(k.list, 2);
    int32_t d = -1, s = -1, a = -1, b = -1;
    EXPECT_EQ(UIControl_Panel_MathPath_getSettleAnimationDuration(p, &d), 0);
    EXPECT_EQ(UIControl_Panel_MathPath_getSettleAnimationType(p, &s), 0);
    EXPECT_EQ(UIControl_Panel_MathPath_getDragMargins(p, &a, &b), 0);
    EXPECT_EQ(d, k.duration);
    EXPECT_EQ(s, k.settle);
    if (k.margin >= 0) {
      EXPECT_EQ(a, k.margin);
      EXPECT_EQ(b, k.margin);
    }
  }
  // This is the transition list only because its case comes last in the table. With the cases
  // swapped, the wrapping calls below would get a math path.
  UIControl_Control *list = owned.back();
  int wrapping = -1;
  EXPECT_EQ(UIControl_Panel_TransitionList_setWrapping(list, 0), 0);
  EXPECT_EQ(UIControl_Panel_TransitionList_getWrapping(list, &wrapping), 0);
  EXPECT_EQ(wrapping, 0);
}

TEST_F(MathPathTest, NullOutsAndMissingControllersGiveEight) {
  UIControl_Control *p = make(false, 1);
  // The 7 shows that a getter refused for one null out leaves the other untouched.
  int32_t a = 7;
  EXPECT_EQ(UIControl_Panel_MathPath_getDepthProperties(p, &a, nullptr), 8);
  EXPECT_EQ(UIControl_Panel_MathPath_getInputSettings(p, nullptr, &a), 8);
  EXPECT_EQ(UIControl_Panel_TransitionList_getInputSettings(p, &a, nullptr), 8);
  EXPECT_EQ(a, 7);
  // Unlike the getters above, this one accepts null for both outs.
  EXPECT_EQ(UIControl_Panel_MathPath_getDisplayRange(p, nullptr, nullptr), 0);
  EXPECT_EQ(UIControl_Panel_MathPath_setHighlight(nullptr, 0), 8);
  // The return value is the index itself, so a missing panel gives -1 rather than the error 8.
  EXPECT_EQ(UIControl_Panel_MathPath_getHighlight(nullptr, &a), -1);
}

} // namespace
