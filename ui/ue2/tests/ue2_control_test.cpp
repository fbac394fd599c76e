// Control handles: creation and its failures, the handle check of every
// call, references and destruction, identity, wrapping through the
// client's feature table, parents, names, and destruction while handlers
// are queued or running.
#include <gtest/gtest.h>

#include "libraries/strings/containers/collection.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2ControlTest : public UE2Test {};

TEST_F(UE2ControlTest, CreationAsksTheApplicationAndFillsTheHandle) {
  UE2Control *h = nullptr;
  run([&] {
    EXPECT_EQ(number(UE2Control_createInternal(app, "look", 12, 30, 40, 0x1060005, sizeof(UE2Control),
                                               UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric,
                                               IControlCheckBoxEventClass_new, &h)),
              0);
  });
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(take(), (Lines{"createControl " + S(0x1060005) + " 12 look 30,40"}));
  EXPECT_EQ(h->clientContext, client);
  EXPECT_EQ(h->application, app);
  EXPECT_EQ(h->refCount, 1);
  EXPECT_EQ(h->controlId, 12);
  EXPECT_EQ(h->newEventObject, IControlCheckBoxEventClass_new);
  EXPECT_EQ(h->parent, nullptr);
  EXPECT_EQ(h->eventObject, nullptr);
  EXPECT_EQ(h->propertyCache, nullptr);
  EXPECT_EQ(h->controlInterface->refCount, 1);
  run([&] {
    int32_t id = 0;
    EXPECT_EQ(number(UE2Control_getID(h, &id)), 0);
    EXPECT_EQ(id, 12);
    UE2Control_destroy(h);
  });
}

TEST_F(UE2ControlTest, CreationFailuresLeaveTheOutAlone) {
  UE2Control *sentinel = (UE2Control *)0x1234, *h = sentinel;
  run([&] {
    // Nothing made: the application's error, the out untouched.
    EXPECT_EQ(number(UE2Control_createInternal(app, nullptr, 1, 0, 0, NotMade, sizeof(UE2Control), nullptr,
                                               UE2Control_destroyGeneric, nullptr, &h)),
              UE2Error_CreateFailed);
    EXPECT_EQ(h, sentinel);
    EXPECT_EQ(number(UE2Control_createInternal(nullptr, nullptr, 1, 0, 0, 0x1060001, sizeof(UE2Control), nullptr,
                                               UE2Control_destroyGeneric, nullptr, &h)),
              UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_createInternal(app, nullptr, 1, 0, 0, 0x1060001, sizeof(UE2Control), nullptr,
                                               UE2Control_destroyGeneric, nullptr, nullptr)),
              UE2Error_BadArgument);
    EXPECT_EQ(h, sentinel);
  });
}

// Every word the check needs: a handle missing one gives UE2Error_InvalidHandle, and
// a missing out-parameter UE2Error_BadArgument without touching the interface.
TEST_F(UE2ControlTest, TheHandleCheckNamesEachMissingWord) {
  UE2Control *h = make();
  run([&] {
    UE2Control copy = *h;
    UE2Control noApp = copy, noClient = copy, noInterface = copy;
    noApp.application = nullptr;
    noClient.clientContext = nullptr;
    noInterface.controlInterface = nullptr;
    for (UE2Control *bad : {(UE2Control *)nullptr, &noApp, &noClient, &noInterface}) {
      int32_t x = 5, y = 6;
      EXPECT_EQ(number(UE2Control_setPosition(bad, 1, 2)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2Control_getPosition(bad, &x, &y)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2Control_setProperty(bad, 3, 1)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2Control_beginPropertyCache(bad)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2Control_setOnFocusHandler(bad, nullptr, nullptr)), UE2Error_InvalidHandle);
      EXPECT_EQ(x, 5);
    }
    int32_t x = 5, y = 6;
    EXPECT_EQ(number(UE2Control_getPosition(h, nullptr, &y)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getID(h, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getName(h, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_setName(h, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_hitTest(h, 1, 2, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getParent(h, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(x, 5);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), Lines{});
}

TEST_F(UE2ControlTest, ReferencesStatusAndIdentity) {
  UE2Control *a = make(), *b = make();
  run([&] {
    UE2Control_addRef(a);
    EXPECT_EQ(UE2Control_getRefCount(a), 2);
    UE2Control_destroy(a); // only drops the count
    EXPECT_EQ(UE2Control_getRefCount(a), 1);
    EXPECT_EQ(a->controlInterface->refCount, 1);
    EXPECT_EQ(UE2Control_getRefCount(nullptr), 0);
    UE2Control_addRef(nullptr);
    UE2Control_destroy(nullptr);

    UE2Control_setStatus(a, 0x5);
    UE2Control_setStatus(a, 0x8);
    EXPECT_EQ(UE2Control_getStatus(a), 0xDu);
    UE2Control_clearStatus(a, 0x4);
    EXPECT_EQ(UE2Control_getStatus(a), 0x9u);
    UE2Control_clearStatus(a, 0);
    EXPECT_EQ(UE2Control_getStatus(a), 0u);
    EXPECT_EQ(UE2Control_getStatus(nullptr), 0u);

    EXPECT_EQ(UE2Control_from(a), a);
    EXPECT_EQ(UE2Control_getInterface(a), a->controlInterface);
    EXPECT_EQ(UE2Control_getInterface(nullptr), nullptr);
    EXPECT_FALSE(UE2Control_equals(a, b));
    UE2ClientContext *c = nullptr;
    UE2Application *ap = nullptr;
    UE2Control_getClientContext(a, &c);
    UE2Control_getApplication(a, &ap);
    EXPECT_EQ(c, client);
    EXPECT_EQ(ap, app);
    UE2Control_getApplication(nullptr, &ap);
    EXPECT_EQ(ap, nullptr);

    Collection *list = Collection_create(ctx);
    Collection_add(list, a);
    Collection_add(list, b);
    EXPECT_EQ(UE2Control_findCtrlInCollection(list, b->controlInterface), b);
    Rec *stranger = makeRec(ctx, 0x1060001, 0);
    EXPECT_EQ(UE2Control_findCtrlInCollection(list, &stranger->base.base), nullptr);
    EXPECT_EQ(UE2Control_findCtrlInCollection(nullptr, b->controlInterface), nullptr);
    IUnknown_release(stranger);
    Collection_destroy(list);
    UE2Control_destroy(a);
    UE2Control_destroy(b);
  });
}

// fromInterface asks the object for its id and the feature table for a
// handle: the core dispatcher makes the typed handles, nothing else.
TEST_F(UE2ControlTest, WrappingGoesThroughTheFeatureTable) {
  run([&] {
    Rec *panel = makeRec(ctx, UE2Control_PanelID, 31);
    Rec *window = makeRec(ctx, UE2Control_WindowID, 32);
    Rec *button = makeRec(ctx, 0x1060001, 33);
    UE2Control *p1 = UE2Control_fromInterface(app, &panel->base.base);
    UE2Control *p2 = UE2Control_fromInterface(app, &panel->base.base);
    UE2Control *w = UE2Control_fromInterface(app, &window->base.base);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(p1, p2);
    EXPECT_TRUE(UE2Control_equals(p1, p2)); // two handles, one object
    EXPECT_EQ(panel->base.base.refCount, 3);
    EXPECT_EQ(p1->controlId, 31);
    UE2Control *b = UE2Control_fromInterface(app, &button->base.base);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->controlId, 33);
    EXPECT_EQ(b->newEventObject, IControlButtonEventClass_new);
    UE2Control_destroy(b);
    Rec *other = makeRec(ctx, 0x1060002, 34); // a canvas: not a type of this table
    EXPECT_EQ(UE2Control_fromInterface(app, &other->base.base), nullptr);
    IUnknown_release(other);
    EXPECT_EQ(UE2Control_fromInterface(nullptr, &panel->base.base), nullptr);
    EXPECT_EQ(UE2Control_fromInterface(app, nullptr), nullptr);
    EXPECT_EQ(UE2Control_fromInterfaceCore(app, &button->base.base, 0x1060002), nullptr);
    UE2Control_destroy(p1);
    UE2Control_destroy(p2);
    UE2Control_destroy(w);
    EXPECT_EQ(panel->base.base.refCount, 1);
    IUnknown_release(panel);
    IUnknown_release(window);
    IUnknown_release(button);
  });
}

TEST_F(UE2ControlTest, TheParentIsTheStoredHandleOrAWrappedObject) {
  UE2Control *h = make(), *top = make();
  run([&] {
    UE2Control *out = (UE2Control *)0x1;
    // A top-level control: success and no parent.
    EXPECT_EQ(number(UE2Control_getParent(top, &out)), 0);
    EXPECT_EQ(out, nullptr);
    // The interface's parent, wrapped in a new handle.
    Rec *panel = makeRec(ctx, UE2Control_PanelID, 40);
    rec(h)->parent = &panel->base.base;
    EXPECT_EQ(number(UE2Control_getParent(h, &out)), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->controlInterface, &panel->base.base);
    EXPECT_EQ(out->refCount, 1);
    // A stored parent handle comes back with one more reference.
    h->parent = out;
    UE2Control *again = nullptr;
    EXPECT_EQ(number(UE2Control_getParent(h, &again)), 0);
    EXPECT_EQ(again, out);
    EXPECT_EQ(out->refCount, 2);
    UE2Control_destroy(again);
    h->parent = nullptr;
    UE2Control_destroy(out);
    UE2Control_destroy(h);
    UE2Control_destroy(top);
  });
}

TEST_F(UE2ControlTest, NamesAndHitTests) {
  UE2Control *h = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_setName(h, "first")), 0);
    char *name = nullptr;
    EXPECT_EQ(number(UE2Control_getName(h, &name)), 0);
    EXPECT_STREQ(name, "rec");
    UE2Mem_free(name);
    rec(h)->failing = 1 << 7;
    name = (char *)0x1;
    EXPECT_EQ(number(UE2Control_getName(h, &name)), UE2Error_NoMemory);
    EXPECT_EQ(name, nullptr);
    int32_t hit = 0;
    EXPECT_EQ(number(UE2Control_hitTest(h, 3, 4, &hit)), 0);
    EXPECT_EQ(hit, 7);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), Lines{"setName first"});
}

int focusCalls = 0;
void onFocus(uintptr_t, uintptr_t, uintptr_t, void *) { focusCalls++; }

IControlEvent_BaseMethods *eventSlots(IControlEventClass *ev) { return (IControlEvent_BaseMethods *)ev->base.methodTable; }

// A call queued before the destroy is skipped; its clean-up still runs
// (the pointer copy of a mouse call; a leak would show under the leak
// checker). The event object goes with its last queued call.
TEST_F(UE2ControlTest, ACallQueuedBeforeTheDestroyNeverRuns) {
  UE2Control *h = make();
  focusCalls = 0;
  bool ran = false;
  run(
      [&] {
        EXPECT_EQ(number(UE2Control_setOnFocusHandler(h, onFocus, nullptr)), 0);
        EXPECT_EQ(number(UE2Control_setOnMouseHandler(h, (UE2Control_MouseHandler)nullptr, nullptr, 0)), 0);
        IControlEventClass *ev = h->eventObject;
        ev->records[ControlEvent_Mouse].handler = (UE2Event_Fn)onFocus; // any handler: it must not run
        ControlEvent_Pointer p = {{1, 2, 3, 4, 5, 6, 7}};
        eventSlots(ev)->onFocus(ev, 1);
        eventSlots(ev)->onMouse(ev, 4, &p);
        UE2Control_destroy(h);
        ran = true;
      },
      4); // above the event thread: nothing runs before the destroy
  EXPECT_TRUE(ran);
  drain();
  EXPECT_EQ(focusCalls, 0);
  Lines l = take();
  EXPECT_EQ(l.back(), "deregister " + S(UE2Control_AllEvents) + " 0");
}

// A last destroy made by a thread that holds the component lock while a
// handler waits for that lock ends: the end of the destruction follows on
// the event thread.
Pal_Thread_Semaphore inHandler;
Kelda_Context *lockContext = nullptr;
int handlerDone = 0;
void lockingHandler(uintptr_t, uintptr_t, uintptr_t, void *) {
  Pal_Thread_semaphoreSignal(&inHandler);
  Comp_lock(lockContext); // waits for the destroying thread
  Comp_unlock(lockContext);
  handlerDone++;
}

TEST_F(UE2ControlTest, ADestroyUnderTheComponentLockWhileAHandlerRunsEnds) {
  UE2Control *h = make();
  lockContext = ctx;
  handlerDone = 0;
  bool destroyed = false;
  ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &inHandler, 0, 1), 0);
  run([&] {
    EXPECT_EQ(number(UE2Control_setOnFocusHandler(h, lockingHandler, nullptr)), 0);
    IControlEventClass *ev = h->eventObject;
    IUnknown_addRef(&ev->base); // watched until the end
    Comp_lock(ctx); // as an animation callback
    eventSlots(ev)->onFocus(ev, 1);
    Pal_Thread_semaphoreWait(&inHandler); // the handler runs and waits for the lock
    UE2Control_destroy(h);
    destroyed = true;
    EXPECT_EQ(ev->control, nullptr);
    EXPECT_EQ(ev->guard.destroyed, 1);
    EXPECT_EQ(ev->base.refCount, 3); // the handle's until the event thread ends it, and the running call's
    Comp_unlock(ctx);
    UE2Event_queueWaitEmpty(ctx);
    EXPECT_EQ(ev->base.refCount, 1);
    IUnknown_release(&ev->base);
  });
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(handlerDone, 1);
  Pal_Thread_semaphoreDestroy(&inHandler);
}

// The back-pointer of the event object is cleared under the component
// lock: a control delivering an event under the lock while a destroy waits
// for it still finds its handle, and the call it queues is then skipped.
TEST_F(UE2ControlTest, TheBackPointerGoesUnderTheComponentLock) {
  UE2Control *h = make();
  focusCalls = 0;
  Pal_Thread_Semaphore go;
  ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &go, 0, 1), 0);
  IControlEventClass *ev = nullptr;
  void *seen = nullptr;
  run([&] {
    EXPECT_EQ(number(UE2Control_setOnFocusHandler(h, onFocus, nullptr)), 0);
    ev = h->eventObject;
    IUnknown_addRef(&ev->base);
  });
  start(
      [&] {
        Pal_Thread_semaphoreWait(&go);
        UE2Control_destroy(h); // waits for the lock
      },
      4);
  start([&] {
    Comp_lock(ctx); // as a control delivering an event
    Pal_Thread_semaphoreSignal(&go); // the destroy runs until it waits
    seen = ev->control;
    eventSlots(ev)->onFocus(ev, 1);
    Comp_unlock(ctx);
  });
  enter();
  drain();
  EXPECT_EQ(seen, (void *)h);
  EXPECT_EQ(focusCalls, 0);
  EXPECT_EQ(ev->control, nullptr);
  run([&] { IUnknown_release(&ev->base); });
  Pal_Thread_semaphoreDestroy(&go);
}

} // namespace
