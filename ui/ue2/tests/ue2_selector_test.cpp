// The members grids, math paths and transition lists share: presets and
// handle checks, values held by an open cache, the settle animation, and
// the selector handlers with their masks, arguments and item handles.
#include <gtest/gtest.h>

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_selector.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Tests the selector members on two levels. UE2SelectorTest uses real controls and compares what a
// handle reports with what the control object itself holds, which shows whether a value waits in
// an open cache or took effect at once. UE2SelectorHandlersTest uses the recording object: it
// registers handlers, calls the event object's methods directly and reads both the registration
// masks and the handlers' output from one log. The on... functions at file level write those
// lines, and take() returns and empties them, so each expected list covers just the steps since
// the last take().
typedef std::vector<std::string> Lines;

class UE2SelectorTest : public UE2RealTest {
protected:
  // Waits until the event queue is empty before the base class finalises the client, so that no
  // queued handler call runs after its application is gone.
  void TearDown() override {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
  UE2Grid *grid() {
    UE2Grid *g = nullptr;
    EXPECT_EQ(number(UE2Grid_create(app, nullptr, 21, 0, 0, &g)), 0);
    return g;
  }
  UE2MathPath *path() {
    UE2MathPath *p = nullptr;
    EXPECT_EQ(number(UE2MathPath_create(app, nullptr, 22, 0, 0, &p)), 0);
    return p;
  }
  UE2TransitionList *list() {
    UE2TransitionList *l = nullptr;
    EXPECT_EQ(number(UE2TransitionList_create(app, nullptr, 23, 0, 0, &l)), 0);
    return l;
  }
  // Children given to a container straight through its interface, so the
  // handle's client list does not know them. On the test's soft thread.
  void fill(UE2Panel *p, int n) {
    // Going through the object's own method table skips UE2Panel_addControl, the call that would
    // enter the child in the handle's list.
    const IControlPanel_Methods *m = (const IControlPanel_Methods *)p->control.controlInterface->methodTable;
    for (int i = 0; i < n; i++) {
      UE2Control *child = nullptr;
      EXPECT_EQ(number(UE2Control_createInternal(app, nullptr, 3, 0, 0, UE2Control_LabelID, sizeof(UE2Control),
                                                 UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric,
                                                 IControlLabelEventClass_new, &child)),
                0);
      // EXPECT_EQ does not stop the function, so a failed creation has to be caught here before
      // the handle is used.
      if (child == nullptr) return;
      // A direct call on the object needs the component lock taken by hand, here and in the other
      // places that use a method table.
      Comp_lock(ctx);
      IUnknown_release(m->addControl((IControlBaseClass *)p->control.controlInterface, child->controlInterface));
      Comp_unlock(ctx);
      // The handle can go at once because the container keeps the control; its id, 3, turns up
      // again in the test of the temporary item.
      UE2Control_destroy(child);
    }
  }
};

// The value the control itself holds, past any open cache.
int32_t shownHighlight(UE2Control *h) {
  // The math path's table is used for a transition list as well, so this relies on both types
  // having getHighlight in the same slot.
  IControlBaseClass *o = (IControlBaseClass *)h->controlInterface;
  Comp_lock(o->base.context);
  int32_t v = ((const IControlMathPath_Methods *)o->base.methodTable)->getHighlight(o);
  Comp_unlock(o->base.context);
  return v;
}

// Runs the failing calls first with null handles, then with null outputs on live handles, and last
// with live handles of the wrong type. A null handle and a wrong type give the same error from a
// given member, while a null output gives UE2Error_BadArgument.
TEST_F(UE2SelectorTest, PresetsAndHandleChecks) {
  run([&] {
    // Each getter's preset, left behind by a failing call.
    struct Case {
      const char *what;
      UE2Error *(*call)(int32_t *);
      // What the output must hold after the call has failed on its null handle.
      int32_t preset;
    };
    const Case cases[] = {
        {"grid highlight", [](int32_t *o) { return UE2Grid_getHighlight(nullptr, o); }, -1},
        {"path highlight", [](int32_t *o) { return UE2MathPath_getHighlight(nullptr, o); }, -1},
        {"list highlight", [](int32_t *o) { return UE2TransitionList_getHighlight(nullptr, o); }, -1},
        {"grid style", [](int32_t *o) { return UE2Grid_getHighlightStyle(nullptr, o); }, 0},
        {"list style", [](int32_t *o) { return UE2TransitionList_getHighlightStyle(nullptr, o); }, 0},
        {"grid type", [](int32_t *o) { return UE2Grid_getType(nullptr, o); }, 0},
        {"path type", [](int32_t *o) { return UE2MathPath_getType(nullptr, o); }, 1},
    };
    for (const Case &c : cases) {
      // 77 is none of the presets, so a getter that returned its error without writing the output
      // would be noticed.
      int32_t v = 77;
      EXPECT_EQ(number(c.call(&v)), UE2Error_InvalidHandle) << c.what;
      EXPECT_EQ(v, c.preset) << c.what;
    }
    // The settle members check less and say so with UE2Error_BadArgument.
    int32_t a = 0, b = 0;
    EXPECT_EQ(number(UE2MathPath_setSettleAnimationDuration(nullptr, 0)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2TransitionList_getSettleAnimationType(nullptr, &a, &b)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2MathPath_setDragMargins(nullptr, 0, 0)), UE2Error_InvalidHandle);
    // Both outputs are valid here, so the error can only come from the handle; the same kind of
    // call with a live handle and a null output follows further down.
    EXPECT_EQ(number(UE2TransitionList_getDragMargins(nullptr, &a, &b)), UE2Error_InvalidHandle);

    UE2MathPath *p = path();
    UE2Grid *g = grid();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(number(UE2MathPath_getDragMargins(p, &a, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2MathPath_getInputSettings(p, nullptr, &b)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2MathPath_getSettleAnimationDuration(p, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Grid_getHighlight(g, nullptr)), UE2Error_BadArgument);
    // The grid's four margins may be read one at a time.
    EXPECT_EQ(number(UE2Grid_getDragMargins(g, nullptr, nullptr, nullptr, nullptr)), 0);
    // A handle of another selector type is refused, not read as this one.
    EXPECT_EQ(number(UE2MathPath_setHighlight((UE2MathPath *)g, 2)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2TransitionList_setInputSettings((UE2TransitionList *)p, 1, 1)), UE2Error_InvalidHandle);
    // The settle members answer a wrong type just as they answer a null handle, with
    // UE2Error_BadArgument and not UE2Error_InvalidHandle.
    EXPECT_EQ(number(UE2TransitionList_setSettleAnimationDuration((UE2TransitionList *)p, 5)), UE2Error_BadArgument);
    int32_t v = 0;
    EXPECT_EQ(number(UE2MathPath_getType(p, &v)), 0);
    EXPECT_EQ(v, 2); // a new path's type
    UE2MathPath_destroy(p);
    UE2Grid_destroy(g);
  });
}

// Checks the starting durations, then that type codes survive a round trip, and last that settle
// and margin values reach the control while a cache is open.
TEST_F(UE2SelectorTest, SettleAnimationOfPathAndList) {
  run([&] {
    UE2MathPath *p = path();
    UE2TransitionList *l = list();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(l, nullptr);
    int32_t ms = 0, form = -1, curve = -1;
    EXPECT_EQ(number(UE2MathPath_getSettleAnimationDuration(p, &ms)), 0);
    EXPECT_EQ(ms, 500);
    EXPECT_EQ(number(UE2TransitionList_getSettleAnimationDuration(l, &ms)), 0);
    EXPECT_EQ(ms, 250);
    // The code is form | curve, split again on the way out.
    const int32_t pairs[][4] = {{1, 36, 1, 36}, {3, 5, 3, 4}, {0, 12, 0, 12}, {2, 0, 2, 0}};
    // Each row holds the form and curve passed in, then the pair expected back. The low two bits
    // come back as the form and the rest as the curve: 1 | 36 = 37 gives 1 and 36 again, but 3 | 5
    // = 7 gives 3 and 4, because bit 0 of the curve 5 falls into the form's bits.
    for (const auto &c : pairs) {
      EXPECT_EQ(number(UE2MathPath_setSettleAnimationType(p, c[0], c[1])), 0);
      EXPECT_EQ(number(UE2MathPath_getSettleAnimationType(p, &form, &curve)), 0);
      EXPECT_EQ(form, c[2]);
      EXPECT_EQ(curve, c[3]);
      EXPECT_EQ(number(UE2TransitionList_setSettleAnimationType(l, c[0], c[1])), 0);
      // The curve output may be null when only the form is wanted, unlike the path's duration
      // getter, which refuses a null output.
      EXPECT_EQ(number(UE2TransitionList_getSettleAnimationType(l, &form, nullptr)), 0);
      EXPECT_EQ(form, c[2]);
    }
    // Settle and margins act at once, also while a cache is open.
    ASSERT_EQ(number(UE2MathPath_beginPropertyCache(p)), 0);
    EXPECT_EQ(number(UE2MathPath_setSettleAnimationDuration(p, 40)), 0);
    EXPECT_EQ(number(UE2MathPath_setDragMargins(p, 0x8000, 0x18000)), 0);
    int32_t s = 0, e = 0;
    Comp_lock(ctx);
    const IControlMathPath_Methods *m = (const IControlMathPath_Methods *)p->panel.control.controlInterface->methodTable;
    // Asks the control and not the handle: 40 can be seen here before the cache is closed only if
    // the setter did not hold it back.
    EXPECT_EQ(m->getSettleAnimationDuration((IControlObj *)p->panel.control.controlInterface), 40);
    IUnknown_release(m->getDragMargins((IControlObj *)p->panel.control.controlInterface, &s, &e));
    Comp_unlock(ctx);
    EXPECT_EQ(s, 0x8000);
    EXPECT_EQ(e, 0x18000);
    UE2MathPath_destroy(p); // drops the open cache
    UE2TransitionList_destroy(l);
  });
}

// Sets known values on the controls, opens a batch on each handle, sets new values and reads them
// back. The handle has to report the new value while the control still has the old one.
TEST_F(UE2SelectorTest, AnOpenCacheHoldsHighlightStyleTypeAndInput) {
  run([&] {
    UE2MathPath *p = path();
    UE2TransitionList *l = list();
    UE2Grid *g = grid();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(g, nullptr);
    // Six children make indices 0 to 5 valid, which covers the highlights 1, 3 and 4 used below.
    fill(&p->panel, 6);
    fill(&l->panel, 6);
    // Set before a batch is open, so 1 goes to the control itself and can be told apart from the 3
    // and 4 that are held back later.
    EXPECT_EQ(number(UE2MathPath_setHighlight(p, 1)), 0);
    EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 1)), 0);

    // Opened through the generic member: the record has the type's fields.
    ASSERT_EQ(number(UE2Control_beginPropertyCache(&p->panel.control)), 0);
    ASSERT_EQ(number(UE2Panel_beginPropertyCache(&l->panel)), 0);
    ASSERT_EQ(number(UE2Grid_beginPropertyCache(g)), 0);
    EXPECT_EQ(number(UE2MathPath_setHighlight(p, 3)), 0);
    EXPECT_EQ(number(UE2MathPath_setHighlightStyle(p, 1)), 0);
    EXPECT_EQ(number(UE2MathPath_setType(p, 5)), 0);
    // The negative second value checks that the sign survives being held in the cache and read
    // back.
    EXPECT_EQ(number(UE2MathPath_setInputSettings(p, 2, -0x10000)), 0);
    EXPECT_EQ(number(UE2TransitionList_setHighlight(l, 4)), 0);
    EXPECT_EQ(number(UE2TransitionList_setInputSettings(l, 1, 0x20000)), 0);
    EXPECT_EQ(number(UE2Grid_setType(g, 3)), 0);
    EXPECT_EQ(number(UE2Grid_setHighlightStyle(g, 1)), 0);

    int32_t v = 0, a = 0, b = 0;
    EXPECT_EQ(number(UE2MathPath_getHighlight(p, &v)), 0);
    EXPECT_EQ(v, 3);
    // The path's handle has just answered 3; the control still answering 1 proves that the new
    // highlight is waiting in the batch.
    EXPECT_EQ(shownHighlight(&p->panel.control), 1);
    EXPECT_EQ(number(UE2MathPath_getHighlightStyle(p, &v)), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(number(UE2MathPath_getType(p, &v)), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(number(UE2MathPath_getInputSettings(p, &a, &b)), 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, -0x10000);
    EXPECT_EQ(number(UE2TransitionList_getHighlight(l, &v)), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(shownHighlight(&l->panel.control), 1);
    EXPECT_EQ(number(UE2TransitionList_getInputSettings(l, &a, &b)), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0x20000);
    // Values not set in the batch come from the control.
    EXPECT_EQ(number(UE2TransitionList_getHighlightStyle(l, &v)), 0);
    // The batch on this list has set a highlight and input settings but no style, so the 0 is the
    // control's own value.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(number(UE2Grid_getType(g, &v)), 0);
    EXPECT_EQ(v, 3); // as given, until the flush
    EXPECT_EQ(number(UE2Grid_getHighlightStyle(g, &v)), 0);
    EXPECT_EQ(v, 1);
    // The handles are destroyed with their batches still open; the test never closes one, so the
    // held values are not checked on the controls.
    UE2MathPath_destroy(p);
    UE2TransitionList_destroy(l);
    UE2Grid_destroy(g);
  });
}

/* ---- handlers ---- */

void onItem(uintptr_t, uintptr_t owner, uintptr_t item, uintptr_t index, void *user) {
  // The item may be null, when the container's client list has no handle for the child. The id and
  // status are read during the call, since a handle made for the event does not outlive it.
  UE2Control *h = (UE2Control *)item;
  std::string what = h == nullptr ? "null" : "id=" + S(h->controlId);
  if (h != nullptr && (UE2Control_getStatus(h) & UE2Control_MadeForEvent)) what += " made";
  // User data carries the text that starts the line, so one function can serve several rows. The
  // index arrives widened to uintptr_t, and the cast to int32_t brings back -1 for "no item" where
  // a huge number would be printed otherwise.
  note(std::string((const char *)user) + " owner=" + S(((UE2Control *)owner)->controlId) + " " + what + " " +
       S((int32_t)index));
}
// Takes the column before the row, so column 1 and row 3 are logged as "1,3". The owner is not
// logged.
void onItem2d(uintptr_t, uintptr_t, uintptr_t item, uintptr_t column, uintptr_t row, void *user) {
  UE2Control *h = (UE2Control *)item;
  note(std::string((const char *)user) + " " + (h == nullptr ? "null" : "id=" + S(h->controlId)) + " " +
       S((int32_t)column) + "," + S((int32_t)row));
}
void onRange(uintptr_t, uintptr_t, uintptr_t first, uintptr_t last, uintptr_t count, void *) {
  note("range " + S((int32_t)first) + " " + S((int32_t)last) + " " + S((int32_t)count));
}
void onScroll(uintptr_t, uintptr_t, uintptr_t code, void *) { note("scroll " + S((int32_t)code)); }
void onScroll2d(uintptr_t, uintptr_t, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, void *) {
  note("scroll2d " + S((int32_t)a) + " " + S((int32_t)b) + " " + S((int32_t)c) + " " + S((int32_t)d) + " " +
       S((int32_t)e));
}
// Shared shape of a value handler: the new value comes first and the phase second, both narrowed
// back to 32 bits.
void onValue(uintptr_t, uintptr_t, uintptr_t value, uintptr_t phase, void *) {
  note("value " + S((int32_t)value) + " " + S((int32_t)phase));
}

// Builds on UE2Test directly and so keeps the recording manager, whose log shows each register and
// deregister call.
class UE2SelectorHandlersTest : public UE2Test {
protected:
  // Makes a container handle with control id 40, the type given by id and the event object given
  // by events. That event object decides which event methods a test may call on the handle.
  UE2Control *container(InterfaceID id, UE2Control_NewEventObjectFn events) {
    UE2Panel *p = nullptr;
    run([&] {
      EXPECT_EQ(number(UE2Panel_createInternal(app, nullptr, 40, 0, 0, id, sizeof(UE2Panel),
                                               UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric, events, &p)),
                0);
    });
    // Throws away the lines logged during creation, so a test's first take() begins with its own
    // calls.
    take();
    return &p->control;
  }
  // Valid for the path and the grid, whose event objects are of the selector kind; the slider's is
  // another kind and is called through its table by position.
  const IControlEvent_SelectorMethods *events(UE2Control *h) {
    return (const IControlEvent_SelectorMethods *)h->eventObject->base.methodTable;
  }
};

// Goes through three stages: register a handler for each row, fire each event with distinct
// arguments, then remove one handler and check that its neighbour still works.
TEST_F(UE2SelectorHandlersTest, MasksAndArgumentsOfEachRow) {
  UE2Control *path = container(UE2Control_MathPathID, IControlSelectorEventClass_new);
  UE2Control *grid = container(UE2Control_GridID, IControlSelector2dEventClass_new);
  UE2Control *slider = container(UE2Control_SliderID, IControlSliderBaseEventClass_new);
  UE2Control *child = make(0x1060009, 55);
  run([&] {
    UE2MathPath *p = (UE2MathPath *)path;
    UE2Grid *g = (UE2Grid *)grid;
    EXPECT_EQ(number(UE2MathPath_setOnSelectHandler(p, onItem, (void *)"select")), 0);
    EXPECT_EQ(number(UE2MathPath_setOnHighlightedHandler(p, onItem, (void *)"highlighted")), 0);
    EXPECT_EQ(number(UE2MathPath_setOnVisibleRangeChangeHandler(p, onRange, nullptr)), 0);
    EXPECT_EQ(number(UE2MathPath_setOnScrollHandler(p, onScroll, nullptr)), 0);
    EXPECT_EQ(number(UE2Grid_setOnSelect2dHandler(g, onItem2d, (void *)"select2d")), 0);
    EXPECT_EQ(number(UE2Grid_setOnHighlighted2dHandler(g, onItem2d, (void *)"highlighted2d")), 0);
    EXPECT_EQ(number(UE2Grid_setOnScroll2dHandler(g, onScroll2d, nullptr)), 0);
    EXPECT_EQ(number(UE2Grid_setOnScrollHandler(g, onScroll, nullptr)), 0);
    EXPECT_EQ(number(UE2Slider_setOnValueChangedHandler((UE2Slider *)slider, onValue, nullptr)), 0);
  });
  // Each row has one bit. The path's four rows take bits 10 to 13 (1024 to 8192), the grid's 2-D
  // rows bits 14 to 16, and the slider's value row bit 18 (262144). The grid's scroll row gives
  // 8192 again, the same bit as the path's.
  EXPECT_EQ(take(), (Lines{"register 0 1024", "register 0 2048", "register 0 4096", "register 0 8192",
                           "register 0 16384", "register 0 32768", "register 0 65536", "register 0 8192",
                           "register 0 262144"}));
  run([&] {
    IUnknownBaseClass *c = child->controlInterface;
    // The path's client list lacks the child: the item handle is null.
    events(path)->onSelect(path->eventObject, c, 2);
    // A change to no item: null child and index -1, both of which must reach the handler as they
    // are.
    events(path)->onChanged(path->eventObject, nullptr, -1);
    // The first index is larger than the last on purpose of the check: the three numbers must
    // arrive in the order given, without being sorted.
    events(path)->onVisibleRangeChange(path->eventObject, 5, 1, 7);
    events(path)->onScroll(path->eventObject, 2);
    // The grid's 2-D rows sit in records of their own.
    events(grid)->onSelect2d(grid->eventObject, c, 1, 3);
    events(grid)->onChanged2d(grid->eventObject, c, 0, 4);
    events(grid)->onScroll(grid->eventObject, 0);
    events(grid)->onScroll2d(grid->eventObject, 2, -1, 3, 4, -5);
    ((IControlEvent_ValueFn)((void **)slider->eventObject->base.methodTable)[15])(slider->eventObject, 30, 8);
  });
  // Child 55 shows up as null throughout, because it was never added to either container. Only
  // onItem writes the owner, hence "owner=40" in the first two lines alone.
  EXPECT_EQ(take(), (Lines{"select owner=40 null 2", "highlighted owner=40 null -1", "range 5 1 7", "scroll 2",
                           "select2d null 1,3", "highlighted2d null 0,4", "scroll 0", "scroll2d 2 -1 3 4 -5",
                           "value 30 8"}));
  run([&] {
    // A null handler deregisters its row and no call arrives.
    EXPECT_EQ(number(UE2MathPath_setOnScrollHandler((UE2MathPath *)path, nullptr, nullptr)), 0);
    events(path)->onScroll(path->eventObject, 0);
    // Fired after the scroll event to show that removing one handler leaves the other rows of the
    // same control registered.
    events(path)->onVisibleRangeChange(path->eventObject, 0, 0, 1);
  });
  // Only the scroll bit, 8192, is deregistered, and no "scroll 0" line follows it.
  EXPECT_EQ(take(), (Lines{"deregister 0 8192", "range 0 0 1"}));
  run([&] {
    UE2Control_destroy(path);
    UE2Control_destroy(grid);
    UE2Control_destroy(slider);
    UE2Control_destroy(child);
  });
}

// A handle made for an existing object keeps no child list: each call gets
// a handle of its own for the child, gone after the call (the sanitizer
// finds one left behind).
TEST_F(UE2SelectorTest, AHandleWithoutChildListGetsATemporaryItem) {
  // Declared outside run() because both handles must stay alive after the first step ends, until
  // the queued handler call has been made.
  std::vector<UE2TransitionList *> held;
  run([&] {
    UE2TransitionList *owner = list();
    ASSERT_NE(owner, nullptr);
    fill(&owner->panel, 3);
    // A second handle on the same control object; the handler is registered on this one, so the
    // event is delivered through a handle without a child list.
    UE2TransitionList *bare = UE2TransitionList_fromInterface(app, owner->panel.control.controlInterface);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(number(UE2TransitionList_setOnHighlightedHandler(bare, onItem, (void *)"highlighted")), 0);
    // Index 2 is the last of the three children, and changing the highlight is what raises the
    // event.
    EXPECT_EQ(number(UE2TransitionList_setHighlight(bare, 2)), 0);
    // The call runs after this step, while the handle still lives.
    held = {owner, bare};
  });
  // The owner's id is 23 although the handler sits on the second handle, as both stand for one
  // control. The item is one of the labels from fill, with id 3, and "made" shows that its handle
  // was created for this call.
  EXPECT_EQ(take(), (Lines{"highlighted owner=23 id=3 made 2"}));
  run([&] {
    // The second handle goes first, while the handle that created the control still exists.
    UE2TransitionList_destroy(held[1]);
    UE2TransitionList_destroy(held[0]);
  });
}

} // namespace
