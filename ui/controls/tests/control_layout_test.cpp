// Controls under layout managers: constraints on a control's layout
// object, the panel layout's re-entry guard, relative scales, visible-range
// and drag events, manager replacement, the border and constrained panels;
// and the control animatee that carries every geometry change.
#include "ui/controls/tests/controls_fixture.h"

#include <string.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_scene.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/base/control_layout.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/layout/layout_properties.h"

namespace {

// Exercises the layout side of controls against the layout library's own managers, against a
// recording manager that counts calls and gives preset answers, and against the animatee, which
// takes geometry changes as messages. A test adds constraints or installs a recorder, acts through
// a method table, a panel function or a message, and then reads the control's fields, the events
// seen or the pixels. Recorders live on the test's stack, so a panel that uses one is released
// before the recorder goes out of scope.
class ControlLayout : public ControlsTest {
protected:
  // The base goes first because it supplies ctx and features. The layout callbacks are filled in
  // here, before a test body opens its screen.
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_EQ(LayoutManager_initialise(ctx), 0);
    UIControl_Layout_fillFeatures(&features);
  }
  // Takes things down in reverse: the screen closes while the layout library is still up, and the
  // library is finalised while the base still holds ctx.
  void TearDown() override {
    closeScreen();
    LayoutManager_finalise(ctx);
    ControlsTest::TearDown();
  }
};

// The cast holds because a panel begins with its container, which begins with the control.
UIControl_Control *C(UIControl_Panel *p) { return (UIControl_Control *)p; }

// The value of the one enabled property of a kind, or -1 when absent.
int countOf(LayoutElement *e, int kind, int32_t *value) {
  // The callback captures nothing, so that it can be a plain function pointer; its results travel
  // through the data argument.
  struct Walk {
    int count;
    int32_t value;
  } w{0, 0};
  LayoutProperty filter = {};
  filter.kind = kind;
  e->methods->foreachProperty(
      e,
      [](LayoutProperty *p, void *data) {
        ((Walk *)data)->count++;
        ((Walk *)data)->value = (int32_t)p->value.data.word;
        return 0;
      },
      &filter, &w);
  // The value is that of the last property visited, or 0 if none matched. It is clear which
  // property it belongs to only when the count is 1.
  if (value)
    *value = w.value;
  return w.count;
}

TEST_F(ControlLayout, PercentagesBecomeFractionsAndConstraintsReplacePerKind) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 30, 20);
  LayoutElement *e = UIControl_Control_getLayoutElement(c);
  ASSERT_NE(e, nullptr);
  // The fraction is percent * 0x10000 / 100 in 16.16, cut towards zero: 33 gives 21626.88, stored
  // as 21626. Only the low 16 bits count, as a signed number, so 0x10064 is read as 0x64 = 100.
  struct {
    int32_t percent, fraction;
  } cases[] = {{100, 0x10000}, {33, 21626}, {50, 0x8000}, {-25, -16384}, {0x10064, 0x10000}};
  for (auto &k : cases) {
    ASSERT_EQ(UIControl_Control_addPercentageConstraint(c, LayoutKind_Width, k.percent), 0);
    int32_t v = 0;
    EXPECT_EQ(countOf(e, LayoutKind_Width, &v), 1) << k.percent; // replaced, not added
    EXPECT_EQ(v, k.fraction) << k.percent;
  }
  ASSERT_EQ(UIControl_Control_addConstraint(c, LayoutKind_Left, 7), 0);
  ASSERT_EQ(UIControl_Control_addConstraint(c, LayoutKind_Left, 9), 0);
  int32_t v = 0;
  EXPECT_EQ(countOf(e, LayoutKind_Left, &v), 1);
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(UIControl_Control_queryConstraints(c, LayoutKind_Left));
  // Disabling hides a constraint from the query but keeps it, so enabling brings it back without a
  // new value.
  EXPECT_EQ(UIControl_Control_disableConstraints(c, LayoutKind_Left), 0);
  EXPECT_FALSE(UIControl_Control_queryConstraints(c, LayoutKind_Left));
  EXPECT_EQ(UIControl_Control_enableConstraints(c, LayoutKind_Left), 0);
  EXPECT_TRUE(UIControl_Control_queryConstraints(c, LayoutKind_Left));
  EXPECT_EQ(UIControl_Control_removeConstraints(c, LayoutKind_Top), 0); // none: unchanged
  // The two left are the width from the loop and the left edge.
  EXPECT_EQ(countOf(e, LayoutFilter_All, nullptr), 2);
  EXPECT_EQ(UIControl_Control_removeConstraints(c, LayoutFilter_All), 0);
  EXPECT_EQ(countOf(e, LayoutFilter_All, nullptr), 0);

  // With no constraints left, the minimum, preferred and maximum size all fall back to the
  // control's own 30 x 20.
  LayoutPair minimum{}, preferred{}, maximum{};
  e->methods->getMinimumSize(e, &minimum);
  e->methods->getPreferredSize(e, &preferred);
  e->methods->getMaximumSize(e, &maximum);
  for (LayoutPair p : {minimum, preferred, maximum}) {
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 20);
  }
  release(c);
}

TEST_F(ControlLayout, TheElementTableReachesTheControl) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 30, 20);
  LayoutElement *e = UIControl_Control_getLayoutElement(c);
  LayoutPair at{12, 34}, size{40, 50}, out{};
  e->methods->setTranslation(e, &at); // through the animatee
  e->methods->getTranslation(e, &out);
  EXPECT_EQ(out.x, 12);
  EXPECT_EQ(out.y, 34);
  e->methods->setDimension(e, &size);
  EXPECT_EQ(c->width, 40);
  EXPECT_EQ(c->height, 50);
  e->methods->setAlpha(e, 99);
  EXPECT_EQ(e->methods->getAlpha(e), 99);
  e->methods->setVisibility(e, 0);
  EXPECT_EQ(e->methods->getVisibility(e), 0);
  e->methods->setZ(e, 5);
  EXPECT_EQ(e->methods->getZ(e), 5);
  // The general property route clamps: 300 ends as the largest alpha, 255.
  e->methods->setAnimationProperty(e, Animatee_Alpha, 300);
  EXPECT_EQ(c->alpha, 255);
  // Sixteen words in 16.16. With no transform set this is the identity, with 0x10000 on the
  // diagonal at 0 and 5.
  int32_t m[16];
  e->methods->getMatrix3D(e, m);
  EXPECT_EQ(m[0], 0x10000);
  EXPECT_EQ(m[5], 0x10000);
  EXPECT_EQ(m[1], 0);
  unsigned char camera[sizeof(Camera)];
  // Filled with a pattern first, so that zeros in the first and last byte prove the whole struct
  // was written.
  memset(camera, 0xAA, sizeof camera);
  e->methods->getCamera3D(e, camera); // no camera: zeros
  EXPECT_EQ(camera[0], 0);
  EXPECT_EQ(camera[sizeof camera - 1], 0);
  release(c);
}

/* ---- a recording layout manager ----------------------------------------------------------- */

struct Recorder {
  // Must stay the first member: the callbacks get a LayoutManager pointer and cast it back to the
  // Recorder.
  LayoutManager base;
  int layouts = 0;
  // Starts at -1, so a 0 proves that the inner call ran and returned.
  int nested = -1;         // the inner layout's result
  int32_t scaleX = 0, scaleY = 0;
  int scaleCalls = 0;
  // Returned by getVisibleRangeChange; the panel sends an event when it is neither 0 nor the stamp
  // it remembers.
  int stamp = 1;
  // switchedTo starts at -2 because -1 already means "no child" in the drag calls.
  int dragStarts = 0, drags = 0, stops = 0, switchedTo = -2;
  // Any value but 0 makes the next move fail, which ends the drag.
  int dragResult = 0;
  int *destroyed = nullptr;
  // Stays -1 unless destroy runs with a watched control; 0 then means the child's manager data was
  // already gone.
  int childDataAtDestroy = -1;
  UIControl_Control *watched = nullptr;
};

Recorder *R(LayoutManager *lm) { return (Recorder *)lm; }

// One table for all recorders, as every bit of state sits in the Recorder. Methods not assigned
// here stay null.
const LayoutManager_Methods recorderMethods = [] {
  LayoutManager_Methods m{};
  m.layout = [](LayoutManager *lm, LayoutContainer *c) {
    R(lm)->layouts++;
    // Calls back into the panel's layout from inside it. If the guard failed, this would come
    // straight back here without end.
    R(lm)->nested = c->methods->layout(c); // must not recurse
    return 0;
  };
  m.destroy = [](LayoutManager *lm) {
    // Frees nothing, since the recorder is on the stack. It only notes the state of things at the
    // moment the panel lets go of it.
    Recorder *r = R(lm);
    if (r->watched)
      r->childDataAtDestroy = r->watched->layoutManagerData != nullptr;
    if (r->destroyed)
      ++*r->destroyed;
  };
  m.dragElementStart = [](LayoutManager *lm, LayoutContainer *, int, int32_t, int32_t) {
    R(lm)->dragStarts++;
    return 0;
  };
  m.dragElement = [](LayoutManager *lm, int32_t, int32_t) {
    R(lm)->drags++;
    return R(lm)->dragResult;
  };
  m.dragElementSwitch = [](LayoutManager *lm, int index) {
    R(lm)->switchedTo = index;
    return 0;
  };
  m.dragElementStop = [](LayoutManager *lm) {
    R(lm)->stops++;
    return 0;
  };
  m.setRelativeScale = [](LayoutManager *lm, int32_t x, int32_t y) {
    R(lm)->scaleX = x;
    R(lm)->scaleY = y;
    R(lm)->scaleCalls++;
    return 0;
  };
  m.getVisibleRangeChange = [](LayoutManager *lm, LayoutContainer *, int *first, int *last,
                               int *count) {
    *first = 2;
    *last = 5;
    *count = 9;
    return R(lm)->stamp;
  };
  return m;
}();

struct Seen {
  // One pair per event: its sub bits and its first data word, which is the first visible index or
  // a child index in these tests.
  std::vector<std::pair<uint32_t, intptr_t>> events;
  // Returns 0 so that recording an event claims nothing.
  static uint32_t handler(void *user, UIControl_Control *, const UIControl_Event *e) {
    ((Seen *)user)->events.push_back({e->sub, e->data[0]});
    return 0;
  }
};

void install(UIControl_Panel *p, Recorder *r) {
  // The methods must be in place before the panel sees the manager. A failed ASSERT here leaves
  // only this helper, not the calling test.
  r->base.methods = &recorderMethods;
  ASSERT_EQ(PanelLayout_setLayoutManager(UIControl_Panel_getLayoutContainer(p), &r->base), 0);
}

TEST_F(ControlLayout, RelativeScalesFollowTheResize) {
  openScreen();
  // Scale is new size over old in 16.16: 300 / 200 = 0x18000 and 50 / 100 = 0x8000. If any of the
  // four sizes is 0, both scales become 1.0; the last row expects 0x10000 for the height too,
  // although 50 / 100 could be worked out.
  struct {
    int32_t w0, h0, w, h, sx, sy;
  } cases[] = {{200, 100, 300, 50, 0x18000, 0x8000},
               {0, 0, 300, 50, 0x10000, 0x10000},
               {200, 100, 0, 50, 0x10000, 0x10000}};
  for (auto &k : cases) {
    UIControl_Panel *p = panel(~0u, 0, 0, k.w0, k.h0);
    Recorder r;
    // Installed after the panel has its first size, so the one resize below accounts for the
    // single scale call.
    install(p, &r);
    UIControl_Control_setDimensions(C(p), k.w, k.h);
    EXPECT_EQ(r.scaleCalls, 1);
    EXPECT_EQ(r.scaleX, k.sx) << k.w0 << "x" << k.h0;
    EXPECT_EQ(r.scaleY, k.sy) << k.w0 << "x" << k.h0;
    EXPECT_EQ(C(p)->width, k.w);
    int destroyed = 0;
    r.destroyed = &destroyed;
    // Releasing the panel also destroys its manager, exactly once.
    release(p);
    EXPECT_EQ(destroyed, 1);
  }
}

TEST_F(ControlLayout, LayoutDoesNotRecurseAndReportsVisibleRangeChanges) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  Recorder r;
  install(p, &r);
  Seen seen;
  // Class 5, no type bits, and a sub mask that lets only visible-range events through.
  UIControl_EventTarget t{&seen, 5, 0, UIControl_PanelEvent_VisibleRange, Seen::handler};
  ASSERT_EQ(UIControl_Control_setEventTarget(C(p), &t, 1), 0);
  LayoutContainer *k = UIControl_Panel_getLayoutContainer(p);
  EXPECT_EQ(k->methods->layout(k), 0);
  EXPECT_EQ(r.layouts, 1);
  EXPECT_EQ(r.nested, 0);
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].first, (uint32_t)UIControl_PanelEvent_VisibleRange);
  // The first data word is the first visible index, 2 from the recorder.
  EXPECT_EQ(seen.events[0].second, 2);
  k->methods->layout(k); // the same stamp: no event
  EXPECT_EQ(seen.events.size(), 1u);
  UIControl_Panel_update(p); // forgets the remembered stamp: reported again
  EXPECT_EQ(seen.events.size(), 2u);
  r.stamp = 0;
  UIControl_Panel_update(p); // cleared to 0 and the stamp is 0: nothing
  EXPECT_EQ(seen.events.size(), 2u);
  UIControl_Panel_suspendVisibleRangeChangeCallback(p);
  // 7 differs from the remembered 0 and would be reported if the callback were not suspended.
  r.stamp = 7;
  k->methods->layout(k);
  EXPECT_EQ(seen.events.size(), 2u);
  release(p);
}

TEST_F(ControlLayout, ChildDragsRunThroughTheManager) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10), *b = leaf(~0u, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
  ASSERT_EQ(UIControl_Container_add(C(p), b), 0);
  Recorder r;
  install(p, &r);
  Seen seen;
  // 0x3F8 is the bits 0x8 to 0x200, which takes in all the drag events listed at the end.
  UIControl_EventTarget t{&seen, 5, 0, 0x3F8, Seen::handler};
  ASSERT_EQ(UIControl_Control_setEventTarget(C(p), &t, 1), 0);

  EXPECT_EQ(UIControl_Panel_Internal_doDragChild(p, -1, 5, 5, 0x10000, 0), 0);
  EXPECT_EQ(r.dragStarts, 0);
  // The gesture is driven by the type: 0x10000 starts a drag, 0x20000 moves it and 0x40000 ends
  // it. The last argument ties later calls to the start.
  EXPECT_EQ(UIControl_Panel_Internal_doDragChild(p, 1, 5, 5, 0x10000, 0), 1);
  EXPECT_EQ(p->draggingChild, 1);
  EXPECT_EQ(UIControl_Panel_Internal_doDragChild(p, 1, 6, 6, 0x20000, 0), 1);
  EXPECT_EQ(UIControl_Panel_Internal_doDragChild(p, 1, 6, 6, 0x20000, 1), 1); // other sub: nothing
  EXPECT_EQ(r.drags, 1);
  // The dragged child moves to the front: the index follows it.
  UIControl_Container_remove(C(p), a);
  // Child b was at index 1 and slides to 0 when a is removed. The panel corrects its own index and
  // tells the manager, so the end event below carries 0, not the 1 the drag began with.
  EXPECT_EQ(p->draggedIndex, 0);
  EXPECT_EQ(r.switchedTo, 0);
  EXPECT_EQ(UIControl_Panel_Internal_doDragChild(p, 0, 6, 6, 0x40000, 0), 1);
  EXPECT_EQ(p->draggingChild, 0);
  EXPECT_EQ(r.stops, 1);

  // A failing move stops the drag without an event.
  UIControl_Panel_Internal_doDragChild(p, 0, 5, 5, 0x10000, 0);
  // The recorder now refuses the move; the call still returns 1, but the drag is over.
  r.dragResult = 1;
  EXPECT_EQ(UIControl_Panel_Internal_doDragChild(p, 0, 7, 7, 0x20000, 0), 1);
  EXPECT_EQ(p->draggingChild, 0);

  // Drag over: the leave event carries the index recorded at entry.
  EXPECT_EQ(UIControl_Panel_Internal_doDragOverChild(p, -1, 0, 0, 0x80000, 0), 0);
  // For a drag over a child, 0x80000 enters and 0x100000 leaves.
  EXPECT_EQ(UIControl_Panel_Internal_doDragOverChild(p, 0, 0, 0, 0x80000, 0), 1);
  // Passes index 3, yet the expected event says 0, the child entered above.
  EXPECT_EQ(UIControl_Panel_Internal_doDragOverChild(p, 3, 0, 0, 0x100000, 0), 1);
  EXPECT_EQ(UIControl_Panel_Internal_doDragOverChild(p, 0, 0, 0, 0x200000, 0), 1);
  // The same type with a different last argument is not taken and sends nothing.
  EXPECT_EQ(UIControl_Panel_Internal_doDragOverChild(p, 0, 0, 0, 0x200000, 2), 0);

  // The first three come from the full drag: start and move at 1, end at 0. The second {0x8, 0} is
  // the drag that failed, with neither a move nor an end after it. The last three are the drag
  // over: enter, leave and the 0x200000 call.
  std::vector<std::pair<uint32_t, intptr_t>> want = {
      {0x8, 1}, {0x10, 1}, {0x20, 0}, {0x8, 0}, {0x40, 0}, {0x80, 0}, {0x100, 0}};
  EXPECT_EQ(seen.events, want);
  release(a);
  release(p);
}

struct ChildData {
  // First member, so the destroy callback can cast the base pointer back to ChildData and reach
  // the counter.
  LayoutManagerData base;
  int *destroyed;
};

TEST_F(ControlLayout, ANewManagerDiscardsEveryChildsDataFirst) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
  Recorder first, second;
  install(p, &first);
  int gone = 0, destroyed = 0;
  ChildData data{{[](LayoutManagerData *d) { ++*((ChildData *)d)->destroyed; }}, &gone};
  LayoutElement *e = UIControl_Control_getLayoutElement(a);
  // The data hangs on the child although it belongs to the first manager, so it must not survive a
  // change of manager.
  e->methods->setManagerData(e, &data.base);
  first.watched = a;
  first.destroyed = &destroyed;
  // Replacing the manager triggers both callbacks: the child's data is destroyed first, then the
  // old manager, which looks at the child as it goes.
  install(p, &second);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(first.childDataAtDestroy, 0); // already discarded when the old manager went
  release(a);
  release(p);
}

TEST_F(ControlLayout, BorderAndConstrainedPanelsPlaceTheirChildren) {
  openScreen(160, 120);
  UIControl_Panel *root = rootPanel(0x000000, 160, 120);
  UIControl_Panel *border = nullptr;
  ASSERT_EQ(UIControl_Panel_Border_create(uc, &border), 0);
  // Creating the border panel does not initialise its control; that is a second step, done before
  // it is placed.
  ASSERT_EQ(UIControl_Control_init(C(border), uc), 0);
  place(C(border), 0x202020, 0, 0, 100, 80);
  UIControl_Control *top = leaf(0xFF0000, 0, 0, 10, 15), *centre = leaf(0x00FF00, 0, 0, 10, 10);
  // Region constraints choose a place by their kind. The top child gets the full width and at most
  // 15 in height; the centre gets what is left, 80 - 15 = 65, starting at y 15.
  UIControl_Control_addConstraint(top, LayoutKind_TopRegion, 0);
  UIControl_Control_addConstraint(top, LayoutKind_MaxHeight, 15);
  UIControl_Control_addConstraint(centre, LayoutKind_CentreRegion, 0);
  ASSERT_EQ(UIControl_Container_add(C(border), top), 0);
  ASSERT_EQ(UIControl_Container_add(C(border), centre), 0);
  ASSERT_EQ(UIControl_Container_add(C(root), C(border)), 0);
  // Runs the layout at once, so the fields can be read on the next lines without a commit.
  EXPECT_EQ(UIControl_Panel_update(border), 0);
  EXPECT_EQ(top->x, 0);
  EXPECT_EQ(top->y, 0);
  EXPECT_EQ(top->width, 100);
  EXPECT_EQ(top->height, 15);
  EXPECT_EQ(centre->y, 15);
  EXPECT_EQ(centre->width, 100);
  EXPECT_EQ(centre->height, 65);

  // A plain panel keeps its constrained manager: right-aligned at half width.
  UIControl_Panel *plain = panel(0x000040, 100, 0, 60, 120);
  UIControl_Control *half = leaf(0x0000FF, 0, 0, 10, 10);
  // Half of the panel's 60 is 30. With the right edge at distance 0, the left edge lands at 60 -
  // 30 = 30.
  UIControl_Control_addPercentageConstraint(half, LayoutKind_Width, 50);
  UIControl_Control_addConstraint(half, LayoutKind_Right, 0);
  UIControl_Control_addConstraint(half, LayoutKind_Top, 20);
  ASSERT_EQ(UIControl_Container_add(C(plain), half), 0);
  ASSERT_EQ(UIControl_Container_add(C(root), C(plain)), 0);
  EXPECT_EQ(UIControl_Panel_update(plain), 0);
  EXPECT_EQ(half->width, 30);
  EXPECT_EQ(half->x, 30);
  EXPECT_EQ(half->y, 20);
  commit();
  EXPECT_EQ(at(50, 5), ControlsPixel(0xFF0000));
  EXPECT_EQ(at(50, 50), ControlsPixel(0x00FF00));
  // The plain panel starts at x 100, so its child covers 130 to 159; 145 hits the child and 115
  // the bare panel.
  EXPECT_EQ(at(145, 25), ControlsPixel(0x0000FF));
  EXPECT_EQ(at(115, 25), ControlsPixel(0x000040));
  // The root may go first, because the test still holds a reference to each of the others.
  release(root);
  release(border);
  release(plain);
  release(top);
  release(centre);
  release(half);
}

/* ---- the animatee --------------------------------------------------------------------------- */

TEST_F(ControlLayout, AnimateeBatchesAndClampsAndForwards) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 30, 20);
  Animatee *a = nullptr;
  ASSERT_EQ(UIControl_Control_Animation_getAnimatee(c, &a), 0);
  ASSERT_NE(a, nullptr);

  // The batch flag stores the change and returns 1 without touching the control.
  EXPECT_EQ(Animatee_sendMessage(a, (uint32_t)Animatee_X | Animatee_Batch, 11, 0), 1);
  EXPECT_EQ(c->x, 0); // deferred
  Animatee_sendMessage(a, (uint32_t)Animatee_Width | Animatee_Batch, 77, 0);
  int32_t w = 0;
  // Reads into the variable whose address is passed as the value. The 77 sent just before is still
  // waiting and does not show.
  EXPECT_EQ(Animatee_sendMessage(a, (uint32_t)Animatee_Width | Animatee_Get, (intptr_t)&w, 4), 1);
  EXPECT_EQ(w, 30); // the control's width while the change waits
  // A message without the batch flag ends the batch: the waiting x and width are applied together
  // with this y.
  EXPECT_EQ(Animatee_sendMessage(a, Animatee_Y, 22, 0), 1);
  EXPECT_EQ(c->x, 11);
  EXPECT_EQ(c->y, 22);
  EXPECT_EQ(c->width, 77);

  // Alpha is held to 0 to 255 at both ends.
  struct {
    intptr_t in;
    int out;
  } alphas[] = {{300, 255}, {-4, 0}, {128, 128}};
  for (auto &k : alphas) {
    Animatee_sendMessage(a, Animatee_Alpha, k.in, 0);
    EXPECT_EQ(c->alpha, k.out) << k.in;
  }
  EXPECT_EQ(Animatee_sendMessage(a, UIControl_Property_ScrollX, 40, 0), 1); // not a container
  EXPECT_EQ(Animatee_sendMessage(a, UIControl_Property_BgColourAlpha, 999, 0), 1);
  EXPECT_EQ(UIControl_Shape_getBgColourAlpha(c->shape), 255);
  Animatee_sendMessage(a, UIControl_Property_BorderAlpha, 64, 0);
  EXPECT_EQ(UIControl_Shape_getBorderAlpha(c->shape), 64);

  // A number the control does not know goes to the display client's
  // animation layer: a recording one here.
  struct Layer {
    // First member, so that the message callback can cast the animatee back to the Layer.
    Animatee base;
    uint32_t message = 0;
    static int onMessage(Animatee *self, uint32_t m, intptr_t, int32_t) {
      ((Layer *)self)->message = m;
      return 7;
    }
    // Hands out the animatee for its own interface id and null for any other id.
    static void *query(void *object, UnidispIid iid) {
      return iid == iidUnidispAnimatee ? &((Layer *)object)->base : nullptr;
    }
  } layer;
  Animatee_initialise(&layer.base, ctx, Layer::onMessage, nullptr);
  EXPECT_EQ(Animatee_sendMessage(a, 70, 0, 0), 0); // no layer yet
  // The control's client is swapped for a fake whose query leads to the recorder. It has to be put
  // back before the control is released.
  UnidispClient *saved = c->client;
  UnidispClient fake{};
  UnidispClient_initialise(&fake, Layer::query, nullptr);
  fake.object = &layer;
  c->client = &fake;
  // The result 7 comes from the layer, and the batch bit arrives there unchanged.
  EXPECT_EQ(Animatee_sendMessage(a, (uint32_t)70 | Animatee_Batch, 0, 0), 7);
  EXPECT_EQ(layer.message, (uint32_t)70 | Animatee_Batch);
  // X is the control's own property, so it is not passed on itself. The layer still has an open
  // batch, and the commit closes it.
  Animatee_sendMessage(a, Animatee_X, 1, 0); // ends the batch: commit forwarded
  EXPECT_EQ(layer.message, (uint32_t)Animatee_Commit);
  c->client = saved;
  Animatee_destroy(a);
  release(c);
}

TEST_F(ControlLayout, TransformRequestsOutliveTheSendersMatrices) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 50, 50);
  Animatee *a = nullptr;
  ASSERT_EQ(UIControl_Control_Animation_getAnimatee(p, &a), 0);
  {
    int32_t start[16], end[16];
    for (int i = 0; i < 16; i++) {
      start[i] = i;
      end[i] = 100 + i;
    }
    // Progress 0x8000 is half way from start to end. The step, like both matrices, lives only in
    // this inner block.
    Animatee_TransformStep step{0x8000, start, end};
    Animatee_sendMessage(a, (uint32_t)UIControl_Property_CameraView | Animatee_Batch,
                         (intptr_t)&step, 12);
    memset(start, 0xEE, sizeof start); // the sender's memory goes away
    memset(end, 0xEE, sizeof end);
  }
  Animatee_TransformStep got{};
  // For a waiting transform, reading returns the request itself, not the control's state. The
  // matrices it points to are copies, as the sender's were overwritten; they are read while the
  // animatee still exists.
  Animatee_sendMessage(a, (uint32_t)UIControl_Property_CameraView | Animatee_Get, (intptr_t)&got,
                       12);
  EXPECT_EQ(got.progress, 0x8000);
  ASSERT_NE(got.start, nullptr);
  EXPECT_EQ(got.start[3], 3);
  EXPECT_EQ(got.end[15], 115);
  {
    // A bare matrix of 16 words, 64 bytes, is turned into a step whose start and end are the same
    // matrix.
    int32_t m[16] = {};
    m[0] = 42;
    Animatee_sendMessage(a, (uint32_t)UIControl_Property_LocalTransform | Animatee_Batch,
                         (intptr_t)m, 64);
    // Changed after sending, so the 42 read back must come from a copy.
    m[0] = 0;
  }
  Animatee_sendMessage(a, (uint32_t)UIControl_Property_LocalTransform | Animatee_Get,
                       (intptr_t)&got, 12);
  EXPECT_EQ(got.start[0], 42);
  EXPECT_EQ(got.end[0], 42);
  // One more than the progress the control holds, so the request differs from the current state.
  EXPECT_EQ(got.progress, C(p)->localProgress + 1);
  Animatee_destroy(a);
  release(p);
}

} // namespace

namespace {

// A keyframe table in a control's filter chain: setting the key property
// (x) sets the output (alpha) by interpolation; on a panel the table
// reaches children added later and leaves with them.
TEST_F(ControlLayout, FilterTablesDriveOnePropertyFromAnother) {
  openScreen();
  AnimateeFilterTable *table = nullptr;
  ASSERT_EQ(AnimateeFilterTable_create(ctx, &table), 0);
  ASSERT_EQ(AnimateeFilterTable_setDimensions(table, 2, 2), 0);
  // Column 0 is the key, column 1 the output. The rows are x 0 with alpha 255 and x 100 with alpha
  // 55, so x 50 gives 255 - 100 = 155.
  AnimateeFilterTable_setLabel(table, 0, Animatee_X);
  AnimateeFilterTable_setLabel(table, 1, Animatee_Alpha);
  AnimateeFilterTable_setElement(table, 0, 0, 0);
  AnimateeFilterTable_setElement(table, 0, 1, 255);
  AnimateeFilterTable_setElement(table, 1, 0, 100);
  AnimateeFilterTable_setElement(table, 1, 1, 55);
  AnimateeFilter *filter = (AnimateeFilter *)table;

  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10), *b = leaf(~0u, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Control_Animation_addAnimateeFilter(a, filter), 0);
  LayoutElement *ea = UIControl_Control_getLayoutElement(a);
  ea->methods->setAnimationProperty(ea, Animatee_X, 50);
  EXPECT_EQ(a->x, 0); // the key is taken: its outputs go on instead
  EXPECT_EQ(a->alpha, 155);
  EXPECT_EQ(b->alpha, 255); // only the attached control
  UIControl_Control_Animation_removeAnimateeFilter(a, filter);
  // With the filter gone x is applied directly, and alpha stays at 155 rather than dropping to the
  // table's 55.
  ea->methods->setAnimationProperty(ea, Animatee_X, 100);
  EXPECT_EQ(a->x, 100);
  EXPECT_EQ(a->alpha, 155);

  // Attached to a panel's children: a child added later is covered.
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  // The panel is given one callback that attaches the filter to a child and one that detaches it.
  ASSERT_EQ(UIControl_Panel_addChildAnimateeFilter(
                p, filter, [](UIControl_Control *c, void *f) {
                  return UIControl_Control_Animation_addAnimateeFilter(c, (AnimateeFilter *)f);
                },
                [](UIControl_Control *c, void *f) {
                  UIControl_Control_Animation_removeAnimateeFilter(c, (AnimateeFilter *)f);
                  return 0;
                }),
            0);
  // Added after the filter, so this is where b gets it; x 25 then gives 255 - 50 = 205.
  ASSERT_EQ(UIControl_Container_add(C(p), b), 0);
  LayoutElement *eb = UIControl_Control_getLayoutElement(b);
  eb->methods->setAnimationProperty(eb, Animatee_X, 25);
  EXPECT_EQ(b->alpha, 205);
  // Detaches from the children still present, so the next x no longer moves alpha.
  UIControl_Panel_removeChildAnimateeFilter(p, filter);
  eb->methods->setAnimationProperty(eb, Animatee_X, 100);
  EXPECT_EQ(b->alpha, 205);
  // Destroyed only now that neither a nor the panel's child has it in its chain.
  Animatee_destroy(&filter->animatee);
  UIControl_Container_remove(C(p), b);
  release(a);
  release(b);
  release(p);
}

// A layout manager reaches the 3D node of a child of a panel in 3D mode:
// its local matrix both ways and its bounds; a control without a node
// reports the identity and the zero box.
TEST_F(ControlLayout, ThreeDAttributesReachTheNode) {
  openScreen(200, 160);
  UIControl_Panel *p = rootPanel(0x101010, 200, 160);
  // Never added to the 3D panel, so it has no node and shows the fallback values.
  UIControl_Control *flat = leaf(~0u, 0, 0, 10, 10);
  LayoutElement *ef = UIControl_Control_getLayoutElement(flat);
  ASSERT_NE(ef, nullptr);
  Matrix m;
  ef->methods->getMatrix3D(ef, &m);
  EXPECT_EQ(m.m[0], 0x10000);
  EXPECT_EQ(m.m[12], 0);
  BoundingBox3D box;
  ef->methods->getLocalBounds3D(ef, &box);
  EXPECT_TRUE(BoundingBox3D_eq(&box, BoundingBox3D_getZero()));

  // The mode is set before the child is added, and the child has a node once it is in the panel.
  ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
  UIControl_Control *c = leaf(~0u, 20, 30, 60, 40);
  ASSERT_EQ(UIControl_Container_add(C(p), c), 0);
  LayoutElement *e = UIControl_Control_getLayoutElement(c);
  Scene3D_Node *n = (Scene3D_Node *)c->node3d;
  ASSERT_NE(n, nullptr);
  // Written straight into the node, so the getters below must read from there. 5 << 16 is 5.0 in
  // 16.16.
  n->local.m[12] = 5 << 16;
  n->bounds.max.x = 30 << 16;
  e->methods->getMatrix3D(e, &m);
  EXPECT_EQ(m.m[12], 5 << 16);
  e->methods->getLocalBounds3D(e, &box);
  EXPECT_EQ(box.max.x, 30 << 16);
  // Changes one word of the matrix just read and sends the whole back, so the other words keep the
  // node's values.
  m.m[14] = 7 << 16;
  e->methods->setMatrix3D(e, &m);
  // A fresh matrix, so the 7.0 can only have come from the node.
  Matrix back;
  e->methods->getMatrix3D(e, &back);
  EXPECT_EQ(back.m[14], 7 << 16);
  release(c);
  release(flat);
  release(p);
}

} // namespace
