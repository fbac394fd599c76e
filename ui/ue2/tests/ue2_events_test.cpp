// Handlers, key filters and drag partners: the masks each setter
// registers, handlers reaching the application on the UE2 event thread,
// key-filter lists, and the two sides of a drag pair.
#include <gtest/gtest.h>

#include "libraries/strings/containers/collection.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2EventsTest : public UE2Test {};

void onKey(uintptr_t, uintptr_t control, uintptr_t key, uintptr_t released, uintptr_t, void *user) {
  note("key " + S((int32_t)key) + (released ? " up" : " down") + " user=" + S((intptr_t)user) +
       " id=" + S(((UE2Control *)control)->controlId));
}
void onMouse(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t pointer, void *) {
  note("mouse " + S((int32_t)kind) + " x=" + S(((ControlEvent_Pointer *)pointer)->words[0]));
}
void onDrag(uintptr_t, uintptr_t, uintptr_t state, void *) { note("drag " + S((int32_t)state)); }
void onDragOver(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t source, void *) {
  note("dragOver " + S((int32_t)kind) + " from " + S(((UE2Control *)source)->controlId));
}
void onFocus(uintptr_t, uintptr_t, uintptr_t, void *) {}

IControlEvent_BaseMethods *eventSlots(UE2Control *h) {
  return (IControlEvent_BaseMethods *)h->eventObject->base.methodTable;
}

TEST_F(UE2EventsTest, EachSetterRegistersItsMask) {
  UE2Control *h = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_setOnMouseHandler(h, onMouse, nullptr, 0x4 | 0x8)), 0);
    EXPECT_EQ(number(UE2Control_setOnMouseHandler(h, onMouse, nullptr, 0x40)), 0);
    EXPECT_EQ(number(UE2Control_setOnDragHandler(h, onDrag, nullptr, 0xF)), 0);
    EXPECT_EQ(number(UE2Control_setOnDragOverHandler(h, onDragOver, nullptr, 0x7)), 0);
    EXPECT_EQ(number(UE2Control_setOnFocusHandler(h, onFocus, nullptr)), 0);
    EXPECT_EQ(number(UE2Control_setOnGestureHandler(h, nullptr, nullptr)), 0);
    EXPECT_EQ(number(UE2Control_setOnRolloverHandler(h, nullptr, nullptr)), 0);
    EXPECT_EQ(number(UE2Control_setOnRolloutHandler(h, nullptr, nullptr)), 0);
    IControlEventClass *ev = h->eventObject;
    EXPECT_EQ(number(UE2Control_setOnKeyHandler(h, nullptr, nullptr)), 0);
    EXPECT_EQ(h->eventObject, ev); // kept
    EXPECT_EQ(ev->control, h);
    EXPECT_EQ(ev->application, app);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"register 20 0", "register 128 0", "register 4653056 0", "register 3670016 0",
                           "register 6144 0", "deregister 8192 0", "deregister 16384 0", "deregister 32768 0",
                           "deregister 3 0", "deregister 8388607 0"}));
  EXPECT_EQ(UE2Control_mouseMask(0x1FF), 0x7FCu);
  EXPECT_EQ(UE2Control_mouseMask(0x200), 0u);
}

// Kinds that select no event store the handler and call nothing: such a
// call once removed every other handler of the control.
TEST_F(UE2EventsTest, AnEmptyMaskRegistersNothing) {
  UE2Control *h = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_setOnKeyHandler(h, onKey, nullptr)), 0);
    EXPECT_EQ(number(UE2Control_setOnMouseHandler(h, onMouse, nullptr, 0)), 0);
    EXPECT_EQ(number(UE2Control_setOnDragHandler(h, nullptr, nullptr, 0x10)), 0);
    EXPECT_EQ(h->eventObject->records[ControlEvent_Mouse].handler, (UE2Event_Fn)onMouse);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"register 3 0", "deregister 8388607 0"}));
}

// Handlers run on the UE2 event thread with the application, the handle,
// the event's values and their user data; a replaced handler takes the
// later calls.
TEST_F(UE2EventsTest, HandlersReachTheApplication) {
  UE2Control *h = make(0x1060001, 5), *source = make(0x1060001, 9);
  run([&] {
    EXPECT_EQ(number(UE2Control_setOnKeyHandler(h, onKey, (void *)3)), 0);
    EXPECT_EQ(number(UE2Control_setOnMouseHandler(h, onMouse, nullptr, 0x4)), 0);
    EXPECT_EQ(number(UE2Control_setOnDragOverHandler(h, onDragOver, nullptr, 0x1)), 0);
    // h takes source as a control that may be dragged over it.
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(h, source)), 0);
    ControlEvent_Pointer p = {{11, 0, 0, 0, 0, 0, 0}};
    eventSlots(h)->onKey(h->eventObject, 0xFFFF04, 0, 0);
    eventSlots(h)->onMouse(h->eventObject, 4, &p);
    eventSlots(h)->onDragOver(h->eventObject, 1, source->controlInterface);
  });
  drain();
  Lines l = take();
  Lines heard(l.end() - 3, l.end());
  EXPECT_EQ(heard, (Lines{"key 16776964 down user=3 id=5", "mouse 4 x=11", "dragOver 1 from 9"}));
  run([&] {
    UE2Control_destroy(source);
    UE2Control_destroy(h);
  });
}

UE2Error *filters(UE2Control *h, ...) {
  va_list list;
  va_start(list, h);
  UE2Error *e = UE2Control_setKeyFiltersInternal(h, &list);
  va_end(list);
  return e;
}

TEST_F(UE2EventsTest, KeyFilterLists) {
  UE2Control *h = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_setKeyFilters(h, 1, 0x41, 4)), 0);
    EXPECT_EQ(number(UE2Control_setKeyFilters(h, 0, 2, 0x30, 0x39, 4)), 0);
    EXPECT_EQ(number(filters(h, 3, 7, 4)), UE2Error_BadArgument);
    EXPECT_FALSE(Comp_heldByCaller(ctx)); // the lock was left
    rec(h)->failingHigh = 1ull << (72 - 32);
    EXPECT_EQ(number(UE2Control_setKeyFilters(h, 1, 0x41, 1, 0x42, 4)), 0x77); // the walk stops
    EXPECT_EQ(h->eventObject->base.refCount, 1);
    UE2Control_destroy(h);
  });
  Lines l = take();
  EXPECT_EQ(Lines(l.begin(), l.begin() + 4),
            (Lines{"addKeyFilter 1 65 0", "addKeyFilter 0 0 0", "addKeyFilter 2 48 57", "addKeyFilter 1 65 0"}));
  EXPECT_EQ(l.size(), 5u); // and the destroy's deregistration
}

TEST_F(UE2EventsTest, DragPairsChangeTogetherAndGoWithEitherSide) {
  UE2Control *a = make(), *b = make(), *c = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(a, b)), 0);
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(c, b)), 0);
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(a, nullptr)), UE2Error_BadArgument);
    EXPECT_TRUE(Collection_contains(a->dragTargets, b));
    EXPECT_TRUE(Collection_contains(b->dragSources, a));
    // A refused candidate leaves neither list changed.
    rec(c)->failingHigh = 1ull << (69 - 32);
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(c, a)), 0x77);
    EXPECT_FALSE(Collection_contains(c->dragTargets, a));
    EXPECT_EQ(a->dragSources == nullptr ? 0 : Collection_getCount(a->dragSources), 0);
    // b goes: it leaves a's and c's target lists.
    UE2Control_destroy(b);
    EXPECT_EQ(Collection_getCount(a->dragTargets), 0);
    EXPECT_EQ(Collection_getCount(c->dragTargets), 0);
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(a, c)), 0);
    EXPECT_EQ(number(UE2Control_removeDragOverCandidate(a, c)), 0);
    EXPECT_FALSE(Collection_contains(c->dragSources, a));
    EXPECT_EQ(number(UE2Control_addDragOverCandidate(a, c)), 0);
    UE2Control_destroy(a); // a source going leaves c's source list
    EXPECT_EQ(Collection_getCount(c->dragSources), 0);
    UE2Control_destroy(c);
  });
}

// Key filters live with the handler record in the control: without a
// registered handler the control refuses them (8), wrapped.
TEST_F(UE2EventsTest, KeyFiltersWithoutAHandlerAreRefusedByTheControl) {
  UE2Control *h = make();
  run([&] {
    // The interactive class of the interface layer, on the recording
    // object: its own addKeyFilter finds no handler record.
    const_cast<IControlInteractive_Methods *>((const IControlInteractive_Methods *)h->controlInterface->methodTable)
        ->addKeyFilter = IControlInteractiveClass_addKeyFilter;
    UE2Error *e = UE2Control_setKeyFilters(h, 1, 0x41, 4);
    ASSERT_NE(e, nullptr);
    int kind = -1;
    UE2Error_getType(e, &kind);
    EXPECT_EQ(kind, UE2Error_Kind_Interface);
    EXPECT_EQ(number(e), 8);
    ((IControlInteractive_Methods *)h->controlInterface->methodTable)->addKeyFilter = recAddKeyFilter;
    UE2Control_destroy(h);
  });
}

} // namespace
