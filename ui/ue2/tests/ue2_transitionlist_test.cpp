// Transition-list handles over real lists: a new list's settings, nudging
// with and without wrapping, the cache and its flush (also through the
// generic members), and a list found as a child of a panel.
#include <gtest/gtest.h>

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/animation/ue2_transitionlist.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

// The index arrives as a uintptr_t and is narrowed to int32_t before printing, so an index of -1
// would be noted as -1 and not as a huge unsigned number. The noted lines are what take() returns
// to the tests.
void onHighlighted(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *) {
  note("highlighted " + S((int32_t)index));
}

// Builds lists of numbered pages and reads the highlight from the control itself, beside the
// handle, so a test can tell a pending value from an applied one.
class UE2TransitionListTest : public UE2RealTest {
protected:
  void TearDown() override {
    // Handler calls may still be queued when a test body ends, so the queue is emptied first,
    // while the base fixture still has its context up.
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
  // On the test's soft thread: a 100 × 60 list of n pages.
  UE2TransitionList *list(int n) {
    // gtest's ASSERT macros need a function returning void, so a failed create is reported with
    // EXPECT and returned as null. Each caller has to check for that.
    UE2TransitionList *l = nullptr;
    EXPECT_EQ(number(UE2TransitionList_create(app, nullptr, 50, 0, 0, &l)), 0);
    if (l == nullptr) return nullptr;
    EXPECT_EQ(number(UE2TransitionList_setDimensions(l, 100, 60)), 0);
    for (int i = 0; i < n; i++) {
      UE2Panel *page = nullptr;
      // Pages get consecutive ids from 60: list(4) makes 60 to 63, clear of the list's own 50.
      EXPECT_EQ(number(UE2Panel_create(app, nullptr, 60 + i, 0, 0, &page)), 0);
      EXPECT_EQ(number(UE2TransitionList_addControl(l, &page->control)), 0);
      // Drops just the test's handle. The page stays in the list, which is why the tests can still
      // highlight it later.
      UE2Panel_destroy(page);
    }
    return l;
  }
  // Asks the control through its method table, so during a batch this gives the applied highlight,
  // whatever the handle has pending.
  static int32_t shown(UE2TransitionList *l) {
    IControlObj *o = (IControlObj *)l->panel.control.controlInterface;
    return ((const IControlTransitionList_Methods *)o->base.methodTable)->getHighlight(o);
  }
};

TEST_F(UE2TransitionListTest, ANewListsSettings) {
  run([&] {
    UE2TransitionList *l = list(2);
    ASSERT_NE(l, nullptr);
    int32_t v = 0, a = 0, b = 0;
    EXPECT_EQ(number(UE2TransitionList_getWrapping(l, &v)), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(number(UE2TransitionList_getDragMargins(l, &a, &b)), 0);
    EXPECT_EQ(a, 0x4000);
    EXPECT_EQ(b, 0x4000);
    EXPECT_EQ(number(UE2TransitionList_getSettleAnimationDuration(l, &v)), 0);
    EXPECT_EQ(v, 250);
    EXPECT_EQ(number(UE2TransitionList_getSettleAnimationType(l, &a, &b)), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 12);
    EXPECT_EQ(number(UE2TransitionList_getInputSettings(l, &a, &b)), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0x10000);
    EXPECT_EQ(number(UE2TransitionList_getHighlightStyle(l, &v)), 0);
    EXPECT_EQ(v, 0);
    // The short check: UE2Error_BadArgument, not UE2Error_InvalidHandle, and nothing written.
    v = 9;
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(nullptr, -1)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2TransitionList_setWrapping(nullptr, 0)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2TransitionList_getWrapping(nullptr, &v)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2TransitionList_getWrapping(l, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(v, 9);
    UE2TransitionList_destroy(l);
  });
}

// Handler calls run when the test's soft thread has finished a step.
TEST_F(UE2TransitionListTest, NudgingPastTheLastPage) {
  UE2TransitionList *l = nullptr;
  run([&] {
    l = list(4);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(number(UE2TransitionList_setSettleAnimationDuration(l, 0)), 0);
    EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 3)), 0);
    // Set after the highlight has gone to 3, so that move is not noted and the nudge's own call is
    // the one expected below.
    EXPECT_EQ(number(UE2TransitionList_setOnHighlightedHandler(l, onHighlighted, nullptr)), 0);
    // With four pages and wrapping on, one step from page 3 gives 4, which comes round to page 0.
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, 1)), 0);
    EXPECT_EQ(shown(l), 0);
  });
  // A failed ASSERT inside run leaves only the lambda, so the pointer is checked again before the
  // later steps use it.
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(take(), (Lines{"highlighted 0"}));
  run([&] {
    EXPECT_EQ(number(UE2TransitionList_setWrapping(l, 0)), 0);
    int32_t v = 1;
    EXPECT_EQ(number(UE2TransitionList_getWrapping(l, &v)), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, -1)), 0); // at the first page: stays
    EXPECT_EQ(shown(l), 0);
  });
  // A nudge that cannot move makes no handler call.
  EXPECT_EQ(take(), Lines{});
  run([&] {
    EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 3)), 0);
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, 1)), 0); // at the last page: stays
    EXPECT_EQ(shown(l), 3);
  });
  // One line for two calls: setHighlight moved from 0 to 3, and the stopped nudge added nothing.
  EXPECT_EQ(take(), (Lines{"highlighted 3"}));
  run([&] { UE2TransitionList_destroy(l); });
}

TEST_F(UE2TransitionListTest, TheCacheWaitsButNudgingDoesNot) {
  run([&] {
    UE2TransitionList *l = list(5);
    ASSERT_NE(l, nullptr);
    UE2Control *h = &l->panel.control;
    // Through the generic members: the feature table finds the list's own.
    ASSERT_EQ(number(UE2Control_beginPropertyCache(h)), 0);
    EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 3)), 0);
    EXPECT_EQ(number(UE2TransitionList_setInputSettings(l, 1, 0x20000)), 0);
    EXPECT_EQ(number(UE2TransitionList_setHighlightStyle(l, 1)), 0);
    EXPECT_EQ(number(UE2TransitionList_setClipping(l, 1)), 0);
    // The nudge starts from the control's own page 0, not from the pending 3, and applies at once:
    // 0 + 2 = 2. Counted from the pending value it would be 3 + 2 = 5, which wraps to 0.
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, 2)), 0);
    EXPECT_EQ(shown(l), 2);
    int32_t a = 0, b = 0;
    // The handle's getter answers with the pending pair, while the direct call below still reads
    // the control's old one.
    EXPECT_EQ(number(UE2TransitionList_getInputSettings(l, &a, &b)), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0x20000);
    IControlObj *o = (IControlObj *)h->controlInterface;
    const IControlTransitionList_Methods *m = (const IControlTransitionList_Methods *)o->base.methodTable;
    IUnknown_release(m->getInputSettings(o, &a, &b));
    EXPECT_EQ(a, 0); // still horizontal
    ASSERT_EQ(number(UE2Control_endPropertyCache(h)), 0);
    EXPECT_EQ(h->propertyCache, nullptr);
    // The flush applies the pending highlight over the nudged one, so page 2 gives way to 3.
    EXPECT_EQ(shown(l), 3);
    IUnknown_release(m->getInputSettings(o, &a, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0x20000);
    EXPECT_EQ(m->getHighlightStyle(o), 1);
    // Clipping is read through the panel part of the method table: one flush carries the panel's
    // values as well as the list's own.
    EXPECT_EQ(m->panel.getClipping(o), 1);
    UE2TransitionList_destroy(l);
  });
}

// A list placed in a panel by the engine is found as a list handle.
TEST_F(UE2TransitionListTest, FoundAsAChildOfAPanel) {
  run([&] {
    UE2Panel *panel = nullptr;
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 70, 0, 0, &panel)), 0);
    UE2TransitionList *l = list(1);
    ASSERT_NE(l, nullptr);
    IControlObj *po = (IControlObj *)panel->control.controlInterface;
    // Added through the panel's interface, not UE2Panel_addControl, so no list handle passes
    // through the panel handle and the lookup below has only the control to go by.
    IUnknown_release(((const IControlPanel_Methods *)po->base.methodTable)->addControl(po, l->panel.control.controlInterface));
    // Taken before l is destroyed, so the test still holds a handle on the list to compare the
    // found child with.
    UE2TransitionList *bare = UE2TransitionList_fromInterface(app, l->panel.control.controlInterface);
    UE2TransitionList_destroy(l);
    UE2Panel *other = UE2Panel_fromInterface(app, panel->control.controlInterface);
    UE2Control *child = nullptr;
    ASSERT_EQ(number(UE2Panel_getControlByIndex(other, 0, &child)), 0);
    ASSERT_NE(child, nullptr);
    // Two handles may stand for one control, so identity is compared on the interface pointer.
    EXPECT_EQ(child->controlInterface, bare->panel.control.controlInterface);
    // With 0 no further reference is taken, so the single destroy of child below is enough.
    EXPECT_EQ(UE2TransitionList_fromControl(child, 0), (UE2TransitionList *)child);
    EXPECT_EQ(number(UE2TransitionList_nudgeHighlight((UE2TransitionList *)child, 1)), 0);
    UE2Control_destroy(child);
    UE2TransitionList_destroy(bare);
    UE2Panel_destroy(other);
    UE2Panel_destroy(panel);
  });
}

// A list without pages neither moves nor fails, wrapping or not.
TEST_F(UE2TransitionListTest, AnEmptyList) {
  run([&] {
    UE2TransitionList *l = list(0);
    ASSERT_NE(l, nullptr);
    for (int32_t wrapping : {1, 0}) {
      EXPECT_EQ(number(UE2TransitionList_setWrapping(l, wrapping)), 0);
      EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, 1)), 0);
      EXPECT_EQ(number(UE2TransitionList_nudgeHighlight(l, -3)), 0);
      // Index 2 has no page to name; the highlight read back must stay at 0 or below.
      EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 2)), 0);
      int32_t v = 0;
      EXPECT_EQ(number(UE2TransitionList_getHighlight(l, &v)), 0);
      EXPECT_LE(v, 0) << wrapping;
    }
    UE2TransitionList_destroy(l);
  });
}

} // namespace
