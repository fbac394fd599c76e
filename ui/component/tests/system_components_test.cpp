// The system components and the client runtime over one component manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/screen_db.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/layout/layout_slot.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/error.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/render/render_slot.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/component_slot.h"
#include "ui/component/cursor.h"
#include "ui/component/document_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/panel_event.h"
#include "ui/component/screen.h"
#include "ui/component/system.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ui_events.h"

namespace {

// Takes over the error it is given: the number has to be read before the destroy, and the caller
// must not touch e afterwards. That lets a test pass a call's result straight in.
int number(UE2Error *e) {
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

// The engine's calls return a null error for success, which counts as 0 here. Otherwise the number
// is read first, because the release gives up the reference that the caller received.
int engineNumber(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

/* ---- a fake host screen ------------------------------------------------------------ */

struct FakeScreen {
  // One entry per recorded call, in order, so a test can compare a whole sequence of requests at
  // once.
  std::vector<std::string> log;
  // At 0 it matches none of the requests these tests provoke, so every one of them is accepted.
  int failRequest = 0; // this request fails with 77
  int index;
};

// Stands in for the screen's control entry. Only a show with an area list is recorded; any other
// operation is accepted with 0 and leaves no trace in the log.
int fakeControl(Kelda_Screen *s, void *provider, int op, void *arg) {
  FakeScreen *f = (FakeScreen *)provider;
  if (op == Kelda_Screen_Show && arg != nullptr) {
    // Only the first rectangle is read. Its four numbers are two corners, not an origin and a
    // size: x0, y0, x1, y1.
    const int32_t *r = ((Kelda_Screen_AreaList *)arg)->rectangles;
    f->log.push_back("show " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                     std::to_string(r[2]) + "," + std::to_string(r[3]));
  }
  (void)s;
  return 0;
}

// Stands in for the screen's request entry. The request is logged before it can fail, so a refused
// request still shows in the log.
int fakeRequest(Kelda_Screen *, void *provider, int request, void *arg) {
  FakeScreen *f = (FakeScreen *)provider;
  f->log.push_back("req " + std::to_string(request));
  if (request == f->failRequest) return 77;
  if (request == Screen_Request_Rotate) {
    // For a rotation arg is an array of at least two 32-bit numbers, and the second one is the
    // answer given back to the caller.
    int32_t *w = (int32_t *)arg;
    w[1] = 0; // the same screen stays in use
  }
  return 0;
}

// Gives each test three fake screens and an empty component manager. The fakes are members, so
// they outlive the screens' use of them as providers.
class SystemComponents : public EngineThreads {
protected:
  // The order matters: the base's set-up comes first, then the method tables and the screen
  // database that the later steps build on. TearDown undoes these in reverse.
  void SetUp() override {
    EngineThreads::SetUp();
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    ASSERT_EQ(ScreenDB_initialise(ctx), 0);
    for (int i = 0; i < 3; i++) {
      fakes[i].index = i;
      Kelda_Screen *s = nullptr;
      ASSERT_EQ(Kelda_Screen_initialise(ctx, &s), 0);
      s->width = 200;
      // The heights are 100, 101 and 102, so a height read back tells which screen it came from.
      s->height = 100 + i;
      s->control = fakeControl;
      s->request = fakeRequest;
      // Both callbacks get this pointer back as their provider argument, which is how a call on
      // screen i ends up in the log of fakes[i].
      s->provider = &fakes[i];
      ASSERT_EQ(Screen_add(ctx, s), 0);
    }
    ASSERT_EQ(ComponentManager_create(ctx, 0, &manager), 0);
  }
  void TearDown() override {
    ComponentManager_destroy(ctx, manager);
    ScreenDB_finalise(ctx);
    VTableManager_finalise(ctx);
    EngineThreads::TearDown();
  }
  FakeScreen fakes[3];
  IComponentMgrClass *manager = nullptr;
};

/* ---- screen -------------------------------------------------------------------------- */

// The rectangle stays y-up: the host screen maps it onto its rows (the
// gallery's screenshots show where).
TEST_F(SystemComponents, ScreenUpdatePassesTheYUpRectangle) {
  IScreenClass *s = nullptr;
  ASSERT_EQ(Screen_create(ctx, &s), 0);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  EXPECT_EQ(w, 200);
  // A height of 100 belongs to the screen added first, so the component reports that one's size.
  EXPECT_EQ(h, 100);
  // Position and size go in, corners come out: x, y, x+w, y+h. For 10, 20, 5, 30 that is 10, 20,
  // 10+5=15 and 20+30=50.
  struct Case {
    int x, y, w, h;
    const char *shown;
  } cases[] = {{0, 0, 200, 30, "show 0,0,200,30"}, // the screen shows rows H-h to H
               {10, 20, 5, 30, "show 10,20,15,50"},
               {0, 70, 200, 30, "show 0,70,200,100"}};
  for (const Case &c : cases) {
    // Cleared for each case, because the comparison wants exactly one entry: one update is one
    // show.
    fakes[0].log.clear();
    IScreen_update(s, c.x, c.y, c.w, c.h);
    EXPECT_EQ(fakes[0].log, (std::vector<std::string>{c.shown}));
  }
  IUnknown_release(s);
}

// Request 2 is the switch, 3 undoes it and 4 confirms it. The logs of the three fakes together
// show how far a resize got and what was taken back.
TEST_F(SystemComponents, ScreenResizeIsAllOrNothingAndRotatesFourWays) {
  IScreenClass *s = nullptr;
  ASSERT_EQ(Screen_create(ctx, &s), 0);
  // The second screen refuses the switch: only the first is undone.
  fakes[1].failRequest = Screen_Request_Switch;
  // Screen 0 accepts the switch and screen 1 refuses it with 77. Screen 0 is then undone, screen 1
  // gets no undo because it did not switch, and screen 2 is not asked at all. The screen's own 77
  // comes back as the error number.
  EXPECT_EQ(engineNumber(IScreen_resize(s, 50, 40, 0, 0, 0)), 77);
  EXPECT_EQ(fakes[0].log, (std::vector<std::string>{"req 2", "req 3"}));
  EXPECT_EQ(fakes[1].log, (std::vector<std::string>{"req 2"}));
  EXPECT_TRUE(fakes[2].log.empty());
  fakes[1].failRequest = 0;
  // A failing rotation undoes a resize, and is reported also without one.
  for (FakeScreen &f : fakes) f.log.clear();
  fakes[0].failRequest = Screen_Request_Rotate;
  EXPECT_EQ(engineNumber(IScreen_resize(s, 50, 40, 0, 0, 2)), 77);
  // The rotation is tried after all the screens have switched, so even the last one, which refused
  // nothing, has a switch to undo.
  EXPECT_EQ(fakes[2].log, (std::vector<std::string>{"req 2", "req 3"}));
  EXPECT_EQ(engineNumber(IScreen_resize(s, 0, 0, 0, 0, 2)), 77);
  int r = 0;
  IScreen_getInputRotation(s, &r);
  // Still the initial 1 after two failed attempts at 2: the input rotation changes only once the
  // host has accepted the new one.
  EXPECT_EQ(r, 1);
  fakes[0].failRequest = 0;
  // Width 0 rotates without resizing: the top-left read, then the rotation.
  for (int rotation : {2, 3, 4, 1}) {
    for (FakeScreen &f : fakes) f.log.clear();
    EXPECT_EQ(IScreen_resize(s, 0, 0, 0, 0, rotation), nullptr);
    EXPECT_EQ(fakes[0].log, (std::vector<std::string>{"req 9", "req 10"}));
    // Only the first screen is asked to rotate; the others hear nothing.
    EXPECT_TRUE(fakes[1].log.empty());
    IScreen_getInputRotation(s, &r);
    EXPECT_EQ(r, rotation);
  }
  // A full resize switches and confirms every screen.
  for (FakeScreen &f : fakes) f.log.clear();
  // Rotation 0 leaves the rotation alone, so no request 9 or 10 appears beside the switch and the
  // confirmation.
  EXPECT_EQ(IScreen_resize(s, 50, 40, 0, 0, 0), nullptr);
  for (FakeScreen &f : fakes) EXPECT_EQ(f.log, (std::vector<std::string>{"req 2", "req 4"}));
  // A null screen is reported as an error with number 8.
  EXPECT_EQ(engineNumber(IScreen_resize(nullptr, 1, 1, 0, 0, 0)), 8);
  IUnknown_release(s);
}

// The reference counts show who holds a handler: a successful registration adds one reference, and
// a refused one adds none.
TEST_F(SystemComponents, ScreenKeepsOneEventHandler) {
  IScreenClass *s = nullptr;
  IUIEventComponentClass *h1 = nullptr, *h2 = nullptr;
  ASSERT_EQ(Screen_create(ctx, &s), 0);
  ASSERT_EQ(UIEventsComponent_create(ctx, &h1), 0);
  ASSERT_EQ(UIEventsComponent_create(ctx, &h2), 0);
  EXPECT_EQ(IScreen_registerEventHandler(s, 1, &h1->base), nullptr);
  // The second handler is refused, not swapped in: h1 keeps its place with a count of 2, and h2
  // stays at 1.
  EXPECT_EQ(engineNumber(IScreen_registerEventHandler(s, 1, &h2->base)), 8);
  EXPECT_EQ(h1->base.refCount, 2);
  EXPECT_EQ(h2->base.refCount, 1);
  // The handler goes although 5 is not the number it was registered with, and the screen's
  // reference goes with it.
  EXPECT_EQ(IScreen_deregisterEventHandler(s, 5), 0);
  EXPECT_EQ(h1->base.refCount, 1);
  // With no handler left, the call still answers 0 and must not release h1 a second time, since
  // the test still owns it.
  EXPECT_EQ(IScreen_deregisterEventHandler(s, 5), 0);
  IUnknown_release(h1);
  IUnknown_release(h2);
  IUnknown_release(s);
}

/* ---- UI events and sinks -------------------------------------------------------------- */

std::vector<std::string> *got;

// A sink is a plain function without room for the test's data, so it logs through the global got.
// The result 5, against sinkB's 6, tells which of the two ran.
int sinkA(IUIEventHandlerClass *, const UIEvent *e) {
  got->push_back("A" + std::to_string(e->type));
  return 5;
}
int sinkB(IUIEventHandlerClass *, const UIEvent *e) {
  got->push_back("B" + std::to_string(e->type));
  return 6;
}

TEST_F(SystemComponents, UIEventsGoToTheOneSinkOfTheirType) {
  std::vector<std::string> log;
  // Points at a local vector, so it has to be set before the first event and is good only until
  // this test returns.
  got = &log;
  IUIEventComponentClass *c = nullptr;
  ASSERT_EQ(UIEventsComponent_create(ctx, &c), 0);
  IUIEventHandlerClass *a = IUIEventHandlerClass_create(ctx, IScreenClass_ID, &c->base);
  IUIEventHandlerClass *b = IUIEventHandlerClass_create(ctx, IScreenClass_ID, &c->base);
  IUIEventHandler_setProcess(a, sinkA);
  IUIEventHandler_setProcess(b, sinkB);
  // A sink's references are its owner's; it answers its owner's id.
  EXPECT_EQ(IUnknown_queryInterface(a, IScreenClass_ID), &a->sink.base);
  // The query on the sink raised the component's count from 1 to 2, and the release through a
  // below brings it back to 1.
  EXPECT_EQ(c->base.refCount, 2);
  IUnknown_release(a);
  for (int type : {1, 2, 8, 32, 63}) EXPECT_EQ(IUIEventComponent_registerForEvents(c, type, a), nullptr);
  EXPECT_EQ(IUIEventComponent_registerForEvents(c, 2, b), nullptr); // replaces a
  EXPECT_EQ(IUIEventComponent_registerForEvents(c, 5, b), nullptr); // changes nothing
  EXPECT_EQ(engineNumber(IUIEventComponent_registerForEvents(c, 1, nullptr)), 8);
  // Type 1 goes to a (5), type 2 to b (6) and type 32 to a (5). Types 8 and 63 give 0 and log
  // nothing although a was registered for them, and type 4 had no registration.
  const int results[] = {5, 6, 0, 5, 0, 0};
  const int types[] = {1, 2, 8, 32, 63, 4};
  for (int i = 0; i < 6; i++) {
    UIEvent e = {types[i], {}, nullptr, 0};
    EXPECT_EQ(IUIEventComponent_processUIEvent(c, &e), results[i]) << types[i];
  }
  EXPECT_EQ(log, (std::vector<std::string>{"A1", "B2", "A32"}));
  // Type 0 removes a from every type it handles.
  EXPECT_EQ(IUIEventComponent_registerForEvents(c, 0, a), nullptr);
  EXPECT_EQ(c->keyHandler, nullptr);
  EXPECT_EQ(c->textHandler, nullptr);
  EXPECT_EQ(c->handler8, nullptr);
  // b took type 2 over from a, so removing a leaves this place as it is.
  EXPECT_EQ(c->pointerHandler, b);
  // sendEvent takes the address of the place that holds a handler; an empty place means the event
  // is not handled, which is 0.
  IUIEventHandlerClass *empty = nullptr;
  UIEvent key = {1, {}, nullptr, 0};
  EXPECT_EQ(IUIEventComponent_sendEvent(&empty, &key), 0);
  // Releasing through the sink's own base ends the sink itself. IUnknown_release on a sink would
  // drop a reference of the owner instead.
  IUnknownBaseClass_release(&a->sink.base);
  IUnknownBaseClass_release(&b->sink.base);
  // The name is allocated for the caller, who has to free it.
  char *name = IComponent_getName(c);
  EXPECT_STREQ(name, "UI_Event Component");
  Pal_Mem_free(name);
  IUnknown_release(c);
}

std::vector<std::string> *panelLog;
// Adds both user pointers, so the log proves that each arrived: 1 + 2 gives "mouse3".
void onMouse(void *r, void *v, void *) { panelLog->push_back("mouse" + std::to_string((intptr_t)r + (intptr_t)v)); }
void onFocus(void *, void *, int gained) { panelLog->push_back("focus" + std::to_string(gained)); }
void onShow(void *, void *) { panelLog->push_back("show"); }

TEST_F(SystemComponents, PanelSinkCallsAtOnceAndOnlyWhatItWasGiven) {
  std::vector<std::string> log;
  panelLog = &log;
  // Cleared first, so every callback that isn't set below is null and its event has to be ignored.
  PanelEvent_Callbacks cb = {};
  cb.mouse = onMouse;
  cb.focus = onFocus;
  cb.show = onShow;
  // The two pointers are mere markers: the callbacks turn them into numbers and do not follow
  // them.
  PanelEventClass *p = EventClass_createPanelEvent(ctx, (void *)1, (void *)2, &cb);
  ASSERT_NE(p, nullptr);
  PanelEvent_Methods *t = (PanelEvent_Methods *)p->base.methodTable;
  EXPECT_EQ(t->base.unknown.queryInterface(&p->base, 0), &p->base);
  EXPECT_EQ(t->base.unknown.queryInterface(&p->base, PanelEvent_ID), &p->base);
  // One reference from the creation and one from each of the two queries. The three releases at
  // the end of the test match them.
  EXPECT_EQ(p->base.refCount, 3);
  // Called as the controls call an event object.
  IControlEventClass *e = (IControlEventClass *)p;
  t->base.onMouse(e, 1, nullptr);
  t->base.onMouse(e, 2, nullptr); // other kinds: nothing
  t->base.onFocus(e, 1);
  t->base.onGesture(e, 3, 4); // not given: never called
  t->onShow(e);
  t->onHide(e);
  // The remaining events have no callback here: each answers 0 and adds nothing to the log.
  EXPECT_EQ(t->base.onKey(e, 0x41, 0, 0), 0u);
  EXPECT_EQ(t->base.onRollover(e, nullptr), 0u);
  EXPECT_EQ(t->base.onDrag(e, 1), 0u);
  EXPECT_EQ(t->base.onDragOver(e, 1, nullptr), 0u);
  EXPECT_EQ(t->onDragChild(e, 1, nullptr, 0), 0u);
  EXPECT_EQ(t->onDragOverChild(e, 1, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"mouse3", "focus1", "show"}));
  IUnknown_release(p);
  IUnknown_release(p);
  IUnknown_release(p);
}

TEST_F(SystemComponents, CursorIsNeverMadeButItsTableIsKnown) {
  EXPECT_EQ(ICursorClass_create(ctx), nullptr);
  // Asked twice because the first call has registered the method table; the second has to cope
  // with finding it there.
  EXPECT_EQ(ICursorClass_create(ctx), nullptr);
  EXPECT_NE(VTableManager_get(Component_slot(ctx)->methodTables, ICursorClass_ID), nullptr);
  EXPECT_EQ(ICursorClass_create(nullptr), nullptr);
  // Without a cursor the transparency reads as 255, while setting the visibility is an error.
  EXPECT_EQ(ICursorClass_getTransparency(nullptr), 255);
  EXPECT_EQ(engineNumber(ICursorClass_setVisible(nullptr, 1)), 8);
}

/* ---- client runtime and the system component ------------------------------------------- */

int startResult;
int startCalls;
// Start callback for a client: 0 lets the start succeed, anything else makes
// UE2Client_initialiseLocal answer 0.
int startClient(UE2ClientContext *) {
  startCalls++;
  return startResult;
}

TEST_F(SystemComponents, ClientFetchesEachCachedComponentOnceAndRunsTheSystemCalls) {
  // These are globals shared with startClient, so the test sets them itself and doesn't rely on
  // what ran before.
  startResult = 0;
  startCalls = 0;
  run([&] {
    ISystemClass *sys = nullptr;
    ASSERT_EQ(SystemClass_create(ctx, &sys), 0);
    // The tests hold the component lock around each registration and removal.
    Comp_lock(ctx);
    ASSERT_EQ(ComponentManager_registerComponent(manager, &sys->base), nullptr);
    Comp_unlock(ctx);
    UE2ClientContext *client = UE2Client_initialise();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(Collection_getCount(Component_slot(ctx)->ue2Clients), 1);
    // Here 1 means success, unlike the create and initialise calls checked against 0.
    ASSERT_EQ(UE2Client_initialiseLocal(ctx, manager, client, startClient, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(startCalls, 1);
    EXPECT_EQ(UE2Client_getKeldaContext(client), ctx);
    EXPECT_EQ(UE2Client_getComponent(client, ISystemClass_ID), &sys->base);
    // The second request is served from the client's cache and adds no reference; a caller must
    // not release what it gets here.
    EXPECT_EQ(UE2Client_getComponent(client, ISystemClass_ID), &sys->base);
    EXPECT_EQ(sys->base.refCount, 3); // ours, the manager's, the cache's
    // None of these was registered with the manager, so each lookup gives null.
    for (InterfaceID id : {IApplicationMgr_ID, IControlMgr_ID, IAnimationEngine_ID, IUrlEngine_ID,
                           INewsfeedEngine_ID, IScreenClass_ID, IUIEventComponentClass_ID})
      EXPECT_EQ(UE2Client_getComponent(client, id), nullptr) << id;

    // The calling pattern: bad arguments never reach the component.
    char *text = (char *)1;
    // The null default is the bad argument. text starts as a non-null marker, so finding it null
    // proves that the call cleared it even though it failed.
    EXPECT_EQ(number(UE2System_getStringProperty(client, "k", nullptr, &text)), UE2Error_BadArgument);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(number(UE2System_getIntegerProperty(nullptr, "k", 1, nullptr)), UE2Error_BadArgument);
    // In contrast to the two calls above, a null text is accepted here.
    EXPECT_EQ(UE2System_setClipboardText(client, nullptr), nullptr);
    // A key set to the empty text reads back empty, and is no memory failure.
    Pal_Properties *saved = ctx->properties;
    // A fresh property set takes the place of the engine's own, so the test key doesn't end up
    // there. The saved one is put back below.
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"SystemTest");
    ASSERT_NE(ctx->properties, nullptr);
    static const uint16_t empty[] = {0};
    Pal_Properties_setString(ctx, ctx->properties, "emptyKey", empty, 0);
    // Uses up any out-of-memory mark left by the set-up, so the check below sees only what reading
    // the property caused.
    Error_readIgnoreErrOom();
    EXPECT_EQ(UE2System_getStringProperty(client, "emptyKey", "fallback", &text), nullptr);
    // A key that is present but empty counts as found: the text is empty, not "fallback".
    EXPECT_STREQ(text, "");
    Pal_Mem_free(text);
    EXPECT_FALSE(Error_readIgnoreErrOom());
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
    int value = 0;
    EXPECT_EQ(UE2System_getIntegerProperty(client, "absent", 42, &value), nullptr);
    // An absent key is no error; the default is handed back through value.
    EXPECT_EQ(value, 42);
    EXPECT_EQ(UE2System_execute(client, 1, "x"), nullptr);
    UE2System_HeapStats stats = {};
    EXPECT_EQ(UE2System_getHeapStats(client, &stats), nullptr);
    EXPECT_GT(stats.used, 0u);

    // A second client whose start fails is not started; without the system
    // component a call gives UE2Error_NoComponent.
    startResult = 3;
    UE2ClientContext *other = UE2Client_initialise();
    // The failed start does not free the context: other can still be used for a call and must
    // still be finalised.
    EXPECT_EQ(UE2Client_initialiseLocal(ctx, manager, other, startClient, nullptr, nullptr, nullptr), 0);
    Comp_lock(ctx);
    ComponentManager_unregisterComponent(manager, &sys->base);
    Comp_unlock(ctx);
    // This client has not fetched the component before, so it has to ask the manager, which no
    // longer has it. The first client still holds its cached reference.
    EXPECT_EQ(number(UE2System_execute(other, 0, nullptr)), UE2Error_NoComponent);
    UE2Client_finalise(other);
    UE2Client_finalise(client); // reads its engine before it is freed
    // Both contexts have left the collection, but the collection itself stays until
    // UE2Client_finaliseAll.
    EXPECT_EQ(Collection_getCount(Component_slot(ctx)->ue2Clients), 0);
    UE2Client_finaliseAll(ctx);
    EXPECT_EQ(Component_slot(ctx)->ue2Clients, nullptr);
    // Back from 3 to 1: the removal dropped the manager's reference and finalising the client
    // dropped the cache's.
    EXPECT_EQ(sys->base.refCount, 1);
    IUnknown_release(sys);
  });
}

std::vector<std::pair<int, std::string>> tasksSeen;
void recordTask(Alien_Context *, AlienSystem_Task task, const char *parameters) {
  // A std::string can't be built from a null pointer, so null parameters get a visible text of
  // their own.
  tasksSeen.push_back({(int)task, parameters != nullptr ? parameters : "(null)"});
}

// Task 0 is the host's URL launcher; any other task reaches the host as
// 0x10000 with its parameters, and the call succeeds whatever the host
// answers.
TEST_F(SystemComponents, ExecuteHandsTheHostTheLauncherOrTaskNone) {
  run([&] {
    ISystemClass *sys = nullptr;
    ASSERT_EQ(SystemClass_create(ctx, &sys), 0);
    Comp_lock(ctx);
    ASSERT_EQ(ComponentManager_registerComponent(manager, &sys->base), nullptr);
    Comp_unlock(ctx);
    UE2ClientContext *client = UE2Client_initialise();
    ASSERT_NE(client, nullptr);
    // The start callback is optional: with none given the client still starts.
    ASSERT_EQ(UE2Client_initialiseLocal(ctx, manager, client, nullptr, nullptr, nullptr, nullptr), 1);
    Alien_Context *host = ctx->core->alienContext;
    tasksSeen.clear();
    host->taskObserver = recordTask;
    // Parameters the host will not launch: nothing leaves the process.
    EXPECT_EQ(UE2System_execute(client, 1, "not a url"), nullptr);
    EXPECT_EQ(UE2System_execute(client, 0, "no-scheme"), nullptr);
    // Neither an unknown task nor null parameters make the call fail; 7 arrives as 0x10000, just
    // as task 1 does.
    EXPECT_EQ(UE2System_execute(client, 7, nullptr), nullptr);
    // Taken away before the client and the component go, so tasksSeen holds just the three calls
    // above.
    host->taskObserver = nullptr;
    EXPECT_EQ(tasksSeen, (std::vector<std::pair<int, std::string>>{
                             {0x10000, "not a url"}, {0, "no-scheme"}, {0x10000, "(null)"}}));
    UE2Client_finalise(client);
    Comp_lock(ctx);
    ComponentManager_unregisterComponent(manager, &sys->base);
    Comp_unlock(ctx);
    UE2Client_finaliseAll(ctx);
    IUnknown_release(sys);
  });
}

// The host hears once that the last client went, and never while the
// engine shuts down.
TEST_F(SystemComponents, TheLastClientGoingIsToldOnceAndNeverAtShutDown) {
  run([&] {
    // Recording has to be on before the first client goes, or the counts below would miss events.
    KeldaTest_recordInformationEvents(1);
    // Uses EXPECT, not ASSERT, because a fatal gtest check can only return from a function without
    // a result.
    auto make = [&] {
      UE2ClientContext *c = UE2Client_initialise();
      EXPECT_NE(c, nullptr);
      EXPECT_EQ(UE2Client_initialiseLocal(ctx, manager, c, nullptr, nullptr, nullptr, nullptr), 1);
      return c;
    };
    UE2ClientContext *first = make(), *second = make();
    UE2Client_finalise(first);
    // second is still there, so the departure of first is not reported.
    EXPECT_EQ(KeldaTest_informationEventCount(UE2Client_LastClientEvent), 0);
    UE2Client_finalise(second);
    EXPECT_EQ(KeldaTest_informationEventCount(UE2Client_LastClientEvent), 1);
    // Finalising null must not be mistaken for another last client going.
    UE2Client_finalise(nullptr);
    EXPECT_EQ(KeldaTest_informationEventCount(UE2Client_LastClientEvent), 1);

    // Shut-down: the clients go without a word, one by one or all at once.
    UE2ClientContext *third = make();
    ctx->core->shuttingDown = 1;
    // third is the last client at this point, so without the flag the count would rise to 2.
    UE2Client_finalise(third);
    // The result is dropped on purpose: the collection knows this client, and finaliseAll takes it
    // down.
    make();
    UE2Client_finaliseAll(ctx);
    ctx->core->shuttingDown = 0;
    EXPECT_EQ(KeldaTest_informationEventCount(UE2Client_LastClientEvent), 1);
    EXPECT_EQ(Component_slot(ctx)->ue2Clients, nullptr);
    KeldaTest_recordInformationEvents(0);
  });
}

/* ---- document manager --------------------------------------------------------------- */

TEST_F(SystemComponents, DocumentManagerTakesDownOnlyWhatItBroughtUp) {
  run([&] {
    ASSERT_EQ(Edr_slot(ctx)->docTracker, nullptr);
    // Brought up by the test itself, so the manager must find the tracker there and must not claim
    // it.
    ASSERT_EQ(DocTracker_initialise(ctx), 0); // already up: left alone
    IDocumentMgrClass *d = nullptr;
    ASSERT_EQ(Layout_slot(ctx)->layoutHooks, nullptr);
    ASSERT_EQ(DocumentMgr_create(ctx, &d), 0);
    EXPECT_NE(Edr_slot(ctx)->cde, nullptr);
    EXPECT_NE(Render_slot(ctx)->renderer, nullptr);
    EXPECT_NE(ctx->workerPool, nullptr);
    // broughtUp holds one bit for each module the manager started itself. A clear bit means the
    // module belongs to somebody else and survives the manager's release, as the tracker does
    // below.
    EXPECT_EQ(d->broughtUp & DocumentMgr_Tracker, 0u);
    EXPECT_NE(Edr_slot(ctx)->cde->edrPlugin, nullptr); // the thumbnailer
    // The model's and layout's hooks come and go with the model: without
    // them sheets, charts and drawings lay out as nothing.
    EXPECT_NE(Layout_slot(ctx)->layoutHooks, nullptr);
    EXPECT_NE(Edr_slot(ctx)->edrHooks, nullptr);
    IUnknown_release(d);
    EXPECT_EQ(Layout_slot(ctx)->layoutHooks, nullptr);
    EXPECT_EQ(Edr_slot(ctx)->edrHooks, nullptr);
    EXPECT_EQ(Edr_slot(ctx)->cde, nullptr);
    EXPECT_EQ(Render_slot(ctx)->renderer, nullptr);
    // The worker pool was started by the manager too, so it goes with it.
    EXPECT_EQ(ctx->workerPool, nullptr);
    EXPECT_NE(Edr_slot(ctx)->docTracker, nullptr);
    // The test started the tracker and so has to take it down; the failure runs below also count
    // on finding none.
    DocTracker_finalise(ctx);
    // Any failing step leaves no module up. The worker pool is up already:
    // its own start can leave a thread record behind when a later
    // allocation fails after other tests ran, which is not this
    // component's to mend.
    ASSERT_EQ(Worker_initialise(ctx), 0);
    // One run of the allocation test: it creates and releases a manager, and on failure looks for
    // anything left standing.
    struct Run {
      static int work(void *data) {
        Kelda_Context *c = (Kelda_Context *)data;
        IDocumentMgrClass *m = nullptr;
        int err = DocumentMgr_create(c, &m);
        // The error is passed on only if the engine, the renderer and the tracker are down and m
        // is still null. Otherwise the run answers 0, claiming a success that did not happen,
        // which sets the leftover apart from an orderly failure.
        if (err != 0)
          return Edr_slot(c)->cde == nullptr && Render_slot(c)->renderer == nullptr && Edr_slot(c)->docTracker == nullptr &&
                         m == nullptr
                     ? err
                     : 0;
        IUnknown_release(m);
        return 0;
      }
    };
    Pal_Mem_Test_Report r;
    // Repeats the run with allocations made to fail; r keeps which allocation and which fault to
    // name in the message.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(Run::work, ctx, Pal_Mem_Test_AllowRecovery, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault;
    Worker_finalise(ctx);
  });
}

// The thumbnailer is registered as the document engine's plug-in when the
// engine has none, and withdrawn again only then; a plug-in the engine
// already has stays, through creation and destruction.
TEST_F(SystemComponents, DocumentManagerRegistersTheThumbnailerOnlyWhereNoneIs) {
  run([&] {
    // The engine is brought up by hand with no plug-in, which separates the two bits: the manager
    // may claim the thumbnailer but not the engine.
    ASSERT_EQ(Worker_initialise(ctx), 0);
    ASSERT_EQ(Edr_initialise(ctx), 0);
    ASSERT_EQ(Cde_initialise(ctx, nullptr, 0), 0);
    ASSERT_EQ(Edr_slot(ctx)->cde->edrPlugin, nullptr);
    IDocumentMgrClass *d = nullptr;
    ASSERT_EQ(DocumentMgr_create(ctx, &d), 0);
    EXPECT_EQ(d->broughtUp & (DocumentMgr_Engine | DocumentMgr_Thumbnailer), (uint32_t)DocumentMgr_Thumbnailer);
    void *thumbnailer = Edr_slot(ctx)->cde->edrPlugin;
    EXPECT_NE(thumbnailer, nullptr);
    IUnknown_release(d);
    // The engine outlives the manager because the test started it; only the plug-in place is
    // emptied again.
    ASSERT_NE(Edr_slot(ctx)->cde, nullptr);
    EXPECT_EQ(Edr_slot(ctx)->cde->edrPlugin, nullptr);

    struct Own {
      // Makes no plug-in. Its address alone matters, as a value that the checks below can
      // recognise.
      static int factory(Kelda_Context *, Edr *, void **plugin) {
        *plugin = nullptr;
        return 0;
      }
    };
    CDE_registerEdrPlugin(ctx, Own::factory);
    ASSERT_EQ(DocumentMgr_create(ctx, &d), 0);
    // The place was taken, so the manager registered nothing and its bit stays clear. That clear
    // bit is what keeps the release below from removing a plug-in it doesn't own.
    EXPECT_EQ(d->broughtUp & DocumentMgr_Thumbnailer, 0u);
    EXPECT_EQ(Edr_slot(ctx)->cde->edrPlugin, (void *)Own::factory);
    IUnknown_release(d);
    EXPECT_EQ(Edr_slot(ctx)->cde->edrPlugin, (void *)Own::factory);
    // The test withdraws its own factory, then takes the modules down in the reverse of the order
    // it started them.
    CDE_registerEdrPlugin(ctx, nullptr);
    Cde_finalise(ctx);
    Edr_finalise(ctx);
    Worker_finalise(ctx);
  });
}

} // namespace
