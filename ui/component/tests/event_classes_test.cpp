// The event classes: gated and ungated events, copies freed whether or not
// the handler ran, item handles made for an event destroyed twice, and
// every slot of every table answering.
#include "ui/component/event_classes.h"

#include <gtest/gtest.h>

#include "libraries/strings/containers/collection.h"
#include "ui/component/tests/app_fixture.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_control.h"

using namespace apptest;

namespace {

typedef std::vector<std::string> Lines;

// Counts calls of destroyHandle, not deletions: it rises even when the handle still has references
// left. SetUp sets it back to 0, so a test sees its own calls alone.
int destroyed = 0;
void destroyHandle(UE2Control *h) {
  destroyed++;
  // Deletes through UE2Panel because newHandle allocated a whole panel and handed out only its
  // control member. The cast back needs control to be the first member of UE2Panel.
  if (--h->refCount == 0) delete (UE2Panel *)h;
}

// Builds a handle with one reference, owned by the caller, and destroyHandle as the way to give it
// up. The object is stored as a plain pointer; no reference is taken on it here.
UE2Control *newHandle(void *application, IUnknownBaseClass *object) {
  // Panel-sized: the selector sinks read the child list of their handle.
  UE2Control *h = &(new UE2Panel{})->control;
  // Reads the first pointer inside the application as its client, so the client has to stay the
  // first field of UE2Application. A null application gives a handle without a client.
  h->clientContext = application != nullptr ? *(UE2ClientContext **)application : nullptr;
  h->application = (UE2Application *)application;
  h->refCount = 1;
  h->destroyFunction = destroyHandle;
  h->controlInterface = object;
  return h;
}

// SetUp installs this as the client's fromInterface feature. The note puts the moment a handle is
// made into the same list as the handlers' notes, so a test can check their order.
void *fromInterface(void *application, IUnknownBaseClass *object, InterfaceID) {
  note("made handle");
  return newHandle(application, object);
}

void focusHandler(uintptr_t, uintptr_t, uintptr_t gained, void *) { note("focus " + std::to_string(gained)); }
// Reads the last word of the copied pointer as well as the kind: kind 2 with words 1 to 7 would
// note "mouse 2 7".
void mouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t copy, void *) {
  note("mouse " + std::to_string(kind) + " " + std::to_string(((ControlEvent_Pointer *)copy)->words[6]));
}
// Notes the item's reference count as it stands while the handler runs, which shows how many
// references the queued event holds.
void selectHandler(uintptr_t, uintptr_t, uintptr_t item, uintptr_t index, void *) {
  note("select " + std::to_string(index) + " " +
       std::to_string(((UE2Control *)item)->refCount));
}
void passwordHandler(uintptr_t, uintptr_t zero, uintptr_t text, void *) {
  note("password " + std::to_string(zero) + " " + (const char *)text);
}

class EventClassTest : public AppTest {
protected:
  // The handle maker and handle operations are put on the client before an application is created
  // on it, and the application exists before newHandle reads the client out of it.
  void SetUp() override {
    AppTest::SetUp();
    destroyed = 0;
    run([&] {
      client = UE2Client_initialise();
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, nullptr, nullptr), 1);
      client->features.fromInterface = fromInterface;
      client->controlHandles = UE2Control_handleOps();
      ASSERT_EQ(UE2Application_create(client, "events", 3, &app), nullptr);
    });
    control = newHandle(app, nullptr);
  }
  void TearDown() override {
    // Deleted directly rather than through destroyHandle, so the shared handle never adds to
    // destroyed and its reference count is not consulted.
    delete (UE2Panel *)control;
    run([&] { UE2Client_finaliseAll(ctx); });
    AppTest::TearDown();
  }
  // Ties a new sink to the fixture's client, application and control handle. These are plain
  // pointers with no reference added, so the sink must not be used after TearDown has deleted the
  // handle.
  IControlEventClass *sink(IControlEventClass *s) {
    s->client = client;
    s->application = app;
    s->control = control;
    return s;
  }
  // While held, queued calls wait, which lets a test change handlers or arguments between queueing
  // and running. The guard is set up afresh on each hold(true), so a hold must be ended with
  // hold(false) before the next one.
  void hold(bool on) {
    if (on) UE2Event_SyncData_initialise(ctx, &guard);
    UE2Event_SyncData_lock(&guard, on ? 1 : 0);
  }
  // Returns once the queue is empty. Call it before take(), or notes from handlers that have yet
  // to run would be missing.
  void drain() {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
  }
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
  UE2Control *control = nullptr;
  UE2Event_SyncData guard = {};
};

TEST_F(EventClassTest, GatedEventsWaitForAStartedApplication) {
  IControlEventClass *button = nullptr, *selector = nullptr;
  run([&] {
    button = sink(IControlButtonEventClass_new(ctx));
    selector = sink(IControlSelectorEventClass_new(ctx));
    // The handlers differ in their number of parameters but the records hold one function type,
    // hence the cast. Each handler's parameter list must match what its event passes, as the
    // compiler can no longer check it.
    button->records[ControlEvent_Focus].handler = (UE2Event_Fn)focusHandler;
    selector->records[ControlEvent_Own3].handler = (UE2Event_Fn)selectHandler;
    IControlEvent_BaseMethods *b = (IControlEvent_BaseMethods *)button->base.methodTable;
    IControlEvent_SelectorMethods *sel = (IControlEvent_SelectorMethods *)selector->base.methodTable;
    b->onFocus(button, 1); // not started: dropped
    Panel *item = makePanel(ctx, 9);
    sel->onSelect(selector, &item->base, 4); // ungated
    IUnknown_release(item);
    UE2Error_destroy(UE2Application_start(app, 0));
    b->onFocus(button, 0);
    // The application is still started at this point, so closing by itself is what keeps "focus 1"
    // out of the expected lines.
    client->closing = 1; // finalising: gated events go again
    b->onFocus(button, 1);
    client->closing = 0;
  });
  drain();
  // The item handle was made for the event: queued with two references,
  // destroyed twice by the cleanup.
  Lines got;
  // rfind with position 0 matches only at the start of the line, so this drops the notes that
  // begin with "panel" and keeps the others in order.
  for (const std::string &line : take())
    if (line.rfind("panel", 0) != 0) got.push_back(line);
  // The handle is noted before the selection because it is made when the event is raised. "select
  // 4 2" is index 4 with two references on the item; of the three focus events only the one with
  // value 0 arrives.
  EXPECT_EQ(got, (Lines{"made handle", "select 4 2", "focus 0"}));
  // One handle, two calls: the count goes from 2 to 1, then to 0, and the second call deletes it.
  EXPECT_EQ(destroyed, 2);
  run([&] {
    IUnknown_release(button);
    IUnknown_release(selector);
  });
}

TEST_F(EventClassTest, CopiesAreFreedWhetherOrNotTheHandlerRuns) {
  IControlEventClass *label = nullptr, *input = nullptr;
  run([&] {
    UE2Error_destroy(UE2Application_start(app, 0));
    label = sink(IControlLabelEventClass_new(ctx));
    input = sink(IControlInputRequestEventClass_new(ctx));
    label->records[ControlEvent_Mouse].handler = (UE2Event_Fn)mouseHandler;
    input->records[ControlEvent_Own3].handler = (UE2Event_Fn)passwordHandler;
    IControlEvent_BaseMethods *l = (IControlEvent_BaseMethods *)label->base.methodTable;
    IControlEvent_InputRequestMethods *in = (IControlEvent_InputRequestMethods *)input->base.methodTable;
    ControlEvent_Pointer pointer = {{1, 2, 3, 4, 5, 6, 7}};
    // Without the hold, the mouse calls could run before their handler is cleared below.
    hold(true);
    l->onMouse(label, 2, &pointer);
    l->onMouse(label, 4, &pointer);
    char secret[] = "secret";
    in->onPassword(input, 0, secret);
    // The expected "secret" with a small s shows that the handler did not read this array, which
    // is also gone by the time drain() runs.
    secret[0] = 'X'; // the sink keeps its own copy
    // Cleared before the calls run: the first two run no handler, but their
    // copies still go.
    label->records[ControlEvent_Mouse].handler = nullptr;
    hold(false);
  });
  drain();
  // No mouse line appears although the handler was set when both events were raised: the record is
  // looked up when the call runs, not when it is queued.
  EXPECT_EQ(take(), (Lines{"password 0 secret"}));
  run([&] {
    IUnknown_release(label);
    IUnknown_release(input);
  });
}

TEST_F(EventClassTest, EverySlotOfEveryTableAnswers) {
  run([&] {
    // Matched by position with slots below; the order of the two lists must stay the same.
    IControlEventClass *(*const constructors[])(Kelda_Context *) = {
        IControlButtonEventClass_new,       IControlCheckBoxEventClass_new, IControlImageEventClass_new,
        IControlLabelEventClass_new,        IControlPanelEventClass_new,    IControlSelectorEventClass_new,
        IControlSelector2dEventClass_new,   IControlRadioButtonEventClass_new,
        IControlSliderBaseEventClass_new,   IControlTextFieldEventClass_new,
        IControlInputRequestEventClass_new, IControlPageEventClass_new,     IUrlRequestEventClass_new};
    // The loop takes its bound from this list, so a constructor added above without a count here
    // would not be tested.
    const int slots[] = {12, 12, 12, 11, 15, 19, 22, 12, 16, 13, 7, 12, 4};
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) {
      IControlEventClass *s = constructors[i](ctx);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->base.methodCount, slots[i]);
      for (int k = 0; k < slots[i]; k++) EXPECT_NE(s->table[k], nullptr) << i << " slot " << k;
      // Slot 0 answers 0 and the class's id.
      IUnknownBaseClass *same = IUnknown_queryInterface(s, s->base.interfaceId);
      // A successful query returns the same object with one more reference, which the next line
      // gives back. The failed query after it adds none.
      EXPECT_EQ(same, &s->base);
      IUnknown_release(same);
      EXPECT_EQ(IUnknown_queryInterface(s, 0x7777), nullptr);
      // Without a control handle nothing is queued, whatever is called.
      if (s->base.interfaceId == IControlCheckBoxEventClass_ID) {
        // These objects did not go through sink(), so they have no client, application or control,
        // and both drag slots answer 0.
        IControlEvent_BaseMethods *b = (IControlEvent_BaseMethods *)s->base.methodTable;
        EXPECT_EQ(b->onDrag(s, 1), 0u);
        EXPECT_EQ(b->onDragOver(s, 1, nullptr), 0u);
      }
      IUnknown_release(s);
    }
  });
}

} // namespace
