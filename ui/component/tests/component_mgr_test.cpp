#include "ui/component/component_mgr.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_slot.h"
#include "ui/component/control_calls.h"
#include "ui/component/enumerator.h"
#include "ui/component/ierror.h"
#include "ui/component/tests/registry_fixture.h"
#include "ui/component/ui_events.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

// A component of a test class: its id, how often initialise ran, and an
// optional error from initialise.
struct Fake {
  IUnknownBaseClass base;
  InterfaceID id;
  int initialised;
  int failCode;
};

std::vector<std::string> *heard;

char *fakeName(IUnknownBaseClass *) { return nullptr; }
InterfaceID fakeId(IUnknownBaseClass *o) { return ((Fake *)o)->id; }
IErrorClass *fakeInit(IUnknownBaseClass *o, IComponentMgrClass *) {
  Fake *f = (Fake *)o;
  f->initialised++;
  return f->failCode != 0 ? IError_createError(o->context, f->failCode) : nullptr;
}
void fillFake(void *table) {
  IComponent_Methods *t = (IComponent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getName = fakeName;
  t->getID = fakeId;
  t->initialise = fakeInit;
  t->save = IComponent_nothing;
  t->restore = IComponent_nothing;
}

void onRegister(IComponentRegistrationEventClass *sink, IUnknownBaseClass *c, int flag) {
  heard->push_back(std::to_string((int)(intptr_t)sink->sink.owner) + ":" +
                   std::to_string(((Fake *)c)->id & 0xFF) + (flag ? "+" : "-"));
}

// A client's own panel object, which takes UI events and screenshots in
// the extension slots of its table, and the control manager's hooks.
int panelEvent(IUnknownBaseClass *, const UIEvent *e) {
  heard->push_back("slot event " + std::to_string(e->words[0]));
  return 7;
}
IErrorClass *panelShot(IUnknownBaseClass *, const char *file) {
  heard->push_back(std::string("slot shot ") + file);
  return nullptr;
}
void fillPanel(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((void **)table)[IControlBase_Slot_processUIEvent] = (void *)panelEvent;
  ((void **)table)[IControlBase_Slot_takeScreenshot] = (void *)panelShot;
}
int hookEvent(IUnknownBaseClass *, const UIEvent *e) {
  heard->push_back("hook event " + std::to_string(e->words[0]));
  return 9;
}
void hookShot(IUnknownBaseClass *, const char *file) { heard->push_back(std::string("hook shot ") + file); }
const ComponentManager_ControlHooks Hooks = {.processUIEvent = hookEvent, .takeScreenshot = hookShot};

class ComponentMgr : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    heard = &log;
    ASSERT_EQ(ComponentManager_create(ctx, 0, &m), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(UiModel_slot(ctx)->layoutManagers, nullptr); // the layout managers' kind tables
    Comp_lock(ctx);
  }
  void TearDown() override {
    Comp_unlock(ctx);
    ComponentManager_destroy(ctx, m);
    EXPECT_EQ(Component_slot(ctx)->compLock, nullptr);
    EXPECT_EQ(UiModel_slot(ctx)->uiModelMan, nullptr);
    EXPECT_EQ(UiModel_slot(ctx)->layoutManagers, nullptr);
    RegistryTest::TearDown();
  }
  Fake *fake(InterfaceID id, int failCode = 0) {
    Fake *f = (Fake *)IUnknownBaseClass_new(ctx, sizeof(Fake), 0x10F0100, 8, fillFake, nullptr);
    f->id = id;
    f->failCode = failCode;
    return f;
  }
  IComponentRegistrationEventClass *sink(int owner) {
    IComponentRegistrationEventClass *s =
        IComponentRegistrationEventClass_create(ctx, 0x10F0200, (IUnknownBaseClass *)(intptr_t)owner);
    ((IComponentRegistration_Methods *)s->sink.base.methodTable)->onComponentRegister = onRegister;
    return s;
  }
  static int number(IErrorClass *e) {
    int n = IErrorClass_getNumber(e);
    IUnknown_release(e);
    return n;
  }
  IComponentMgrClass *m = nullptr;
  std::vector<std::string> log;
};

TEST_F(ComponentMgr, RegistrationTable) {
  Fake *a = fake(0x10F0001), *b = fake(0x10F0002), *twin = fake(0x10F0001);
  Fake *failing = fake(0x10F0003, 19), *stranger = fake(0x10F0004);
  IComponentRegistrationEventClass *s1 = sink(1), *s2 = sink(2);
  EXPECT_EQ(ComponentManager_registerForEvents(m, &s1->sink.base, 1), nullptr);
  EXPECT_EQ(ComponentManager_registerForEvents(m, &s2->sink.base, 1), nullptr);
  EXPECT_EQ(ComponentManager_registerForEvents(m, &s1->sink.base, 1), nullptr); // held once
  EXPECT_EQ(Collection_getCount(m->sinks), 2);

  EXPECT_EQ(ComponentManager_registerComponent(m, &a->base), nullptr);
  EXPECT_EQ(a->base.refCount, 2);
  // Duplicate id: refused with 6, initialise ran once, nothing changes.
  EXPECT_EQ(number(ComponentManager_registerComponent(m, &a->base)), 6);
  EXPECT_EQ(number(ComponentManager_registerComponent(m, &twin->base)), 6);
  EXPECT_EQ(a->initialised, 1);
  EXPECT_EQ(twin->initialised, 0);
  // A failing initialise is returned as it is and files nothing.
  EXPECT_EQ(number(ComponentManager_registerComponent(m, &failing->base)), 19);
  EXPECT_EQ(failing->base.refCount, 1);
  EXPECT_EQ(ComponentManager_getComponent(m, 0x10F0003), nullptr);
  EXPECT_EQ(ComponentManager_registerComponent(m, &b->base), nullptr);

  // Found with one more reference; unknown ids give null.
  IUnknownBaseClass *got = ComponentManager_getComponent(m, 0x10F0001);
  EXPECT_EQ(got, &a->base);
  EXPECT_EQ(a->base.refCount, 3);
  IUnknown_release(got);
  EXPECT_EQ(ComponentManager_getComponent(m, 0x10F0009), nullptr);

  // Enumeration takes a snapshot with a reference on every component.
  IEnumeratorClass *e = nullptr;
  ASSERT_EQ(ComponentManager_enumerateComponents(m, &e), nullptr);
  EXPECT_EQ(a->base.refCount, 3);
  EXPECT_EQ(b->base.refCount, 3);
  int seen = 0;
  while (IEnumeratorClass_moveNext(e)) {
    IUnknownBaseClass *c = (IUnknownBaseClass *)IEnumeratorClass_getCurrent(e);
    EXPECT_TRUE(c == &a->base || c == &b->base);
    IUnknown_release(c);
    seen++;
  }
  EXPECT_EQ(seen, 2);
  IUnknown_release(e);
  EXPECT_EQ(a->base.refCount, 2);

  // Unregistration, also of a stranger, is told to every sink in order.
  ComponentManager_unregisterComponent(m, &stranger->base);
  EXPECT_EQ(stranger->base.refCount, 1);
  ComponentManager_unregisterComponent(m, &a->base);
  EXPECT_EQ(a->base.refCount, 1);
  EXPECT_EQ(ComponentManager_registerForEvents(m, &s2->sink.base, 0), nullptr);
  ComponentManager_registerForEvents(m, &s2->sink.base, 0); // not there: nothing
  ComponentManager_unregisterComponent(m, &b->base);
  EXPECT_EQ(log, (std::vector<std::string>{"1:1+", "2:1+", "1:2+", "2:2+", "1:4-", "2:4-", "1:1-",
                                           "2:1-", "1:2-"}));
  EXPECT_EQ(number(ComponentManager_enumerateComponents(m, nullptr)), 8);
  ComponentManager_registerForEvents(m, &s1->sink.base, 0);
  for (Fake *f : {a, b, twin, failing, stranger}) IUnknown_release(f);
  IUnknownBaseClass_release(&s1->sink.base);
  IUnknownBaseClass_release(&s2->sink.base);
}

// The load goes to the context's model manager: a folder that is not there
// is its error, a missing name is 8.
TEST_F(ComponentMgr, LoadUiModelGoesToTheModelManager) {
  IErrorClass *missing = ComponentManager_loadUiModel(m, "no-such-model-folder", nullptr);
  EXPECT_NE(missing, nullptr);
  EXPECT_NE(number(missing), 0);
  EXPECT_EQ(number(ComponentManager_loadUiModel(m, nullptr, nullptr)), 8);
  EXPECT_EQ(ComponentManager_getUiModel(m), UiModel_slot(ctx)->uiModelMan);
  EXPECT_EQ(ComponentManager_getUiModel(nullptr), nullptr);
}

// Without the control manager's hooks only an object with the extension
// slots takes UI events and screenshots; with them every object goes to
// the hooks, which answer for it.
TEST_F(ComponentMgr, ControlCallsTakeTheControlManagersHooksOrTheExtensionSlots) {
  IUnknownBaseClass *panel =
      IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F0300, IControlBase_SlotCount, fillPanel, nullptr);
  Fake *plain = fake(0x10F0005);
  struct Case {
    bool hooked;
    IUnknownBaseClass *object;
    int answer;
    std::vector<std::string> heard;
  } cases[] = {
      {false, panel, 7, {"slot event 5", "slot shot a.png"}},
      {false, &plain->base, 0, {}},
      {false, nullptr, 0, {}},
      {true, panel, 9, {"hook event 5", "hook shot a.png"}},
      {true, &plain->base, 9, {"hook event 5", "hook shot a.png"}},
  };
  UIEvent event = {};
  event.words[0] = 5;
  for (const Case &c : cases) {
    log.clear();
    m->controlHooks = c.hooked ? &Hooks : nullptr;
    EXPECT_EQ(ComponentManager_processUIEvent(m, c.object, &event), c.answer) << c.hooked;
    ComponentManager_takeScreenshot(m, c.object, "a.png");
    EXPECT_EQ(log, c.heard) << c.hooked;
  }
  m->controlHooks = &Hooks;
  log.clear();
  EXPECT_EQ(ComponentManager_processUIEvent(nullptr, panel, &event), 7); // no manager: no hooks
  EXPECT_EQ(log, std::vector<std::string>{"slot event 5"});
  m->controlHooks = nullptr;
  IUnknown_release(panel);
  IUnknown_release(plain);
}

// Creation loads the system model from the folder the configuration names
// and says so on the debug output; a damaged folder is told and creation
// goes on with an empty system model. Without the key nothing is loaded.
TEST_F(RegistryTest, CreationLoadsTheConfiguredSystemModelAndTellsTheOutcome) {
  char pattern[] = "/tmp/component-model-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::filesystem::create_directories(dir + "/good");
  std::filesystem::create_directories(dir + "/bad");
  const std::string meta = "#metadata {\n name: test;\n}\n";
  std::ofstream(dir + "/good/a.model") << meta << "button {\n alpha: 7;\n}\nlabel {\n alpha: 8;\n}\n";
  std::ofstream(dir + "/bad/a.model") << meta << "button {\n alpha 7;\n}\n";
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
  Pal_Properties *store = Pal_Properties_initialise(ctx, (const uint16_t *)u"ComponentMgrTest");
  ASSERT_NE(store, nullptr);
  ctx->properties = store;
  struct Case {
    const char *folder; // null: the key is unset
    const char *said;   // the debug output's line, or null for none
    int definitions;
  } cases[] = {
      {"good", "UiModelMan_loadSystem: 3 definitions from /good\n", 3},
      {"bad", "** UiModelMan_loadSystem failed (36610) for /bad\n", 0},
      {"missing", "** UiModelMan_loadSystem failed", 0},
      {nullptr, nullptr, 0},
  };
  for (const Case &c : cases) {
    if (c.folder != nullptr) {
      std::string path = dir + "/" + c.folder;
      std::vector<uint16_t> text(path.begin(), path.end());
      text.push_back(0);
      Pal_Properties_setString(ctx, store, "Quarel_uiModelDirectory", text.data(), 0);
    } else {
      Pal_Properties_setString(ctx, store, "Quarel_uiModelDirectory", nullptr, 0);
    }
    testing::internal::CaptureStdout();
    IComponentMgrClass *m = nullptr;
    int err = ComponentManager_create(ctx, 0, &m);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(err, 0) << c.folder;
    int definitions = 0;
    UiControlList *list = UiModel_getModelControls(UiModelMan_getSystemModel(ComponentManager_getUiModel(m)));
    for (UiModel_Control *d = UiControlList_getFirst(list); d != nullptr; d = UiControlList_getNext(list, d))
      definitions++;
    EXPECT_EQ(definitions, c.definitions) << c.folder;
    // The line names the folder it read.
    std::string said = c.said != nullptr ? c.said : "";
    if (said.find(" /") != std::string::npos) said.insert(said.find(" /") + 1, dir);
    if (c.said != nullptr)
      EXPECT_NE(out.find(said), std::string::npos) << c.folder << ": " << out;
    else
      EXPECT_EQ(out.find("UiModelMan"), std::string::npos) << out;
    ComponentManager_destroy(ctx, m);
  }
  ctx->properties = nullptr;
  Pal_Properties_finalise(ctx, store);
  Fs_finalise(ctx, Fs_Systems_registerLegacy);
  std::filesystem::remove_all(dir);
}

TEST_F(RegistryTest, ComponentManagerCreateRefusesBadArgumentsAndUndoesEveryFailure) {
  IComponentMgrClass *m = (IComponentMgrClass *)1;
  EXPECT_EQ(ComponentManager_create(nullptr, 0, &m), 8);
  EXPECT_EQ(ComponentManager_create(ctx, 0, nullptr), 8);
  EXPECT_EQ(ComponentManager_create(ctx, 1, &m), 8);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(Component_slot(ctx)->compLock, nullptr);
  struct Run {
    static int work(void *data) {
      Kelda_Context *c = (Kelda_Context *)data;
      IComponentMgrClass *mgr = nullptr;
      int err = ComponentManager_create(c, 0, &mgr);
      if (err != 0) {
        if (mgr != nullptr || Component_slot(c)->compLock != nullptr || UiModel_slot(c)->uiModelMan != nullptr ||
            UiModel_slot(c)->layoutManagers != nullptr)
          return 0;
        return err;
      }
      ComponentManager_destroy(c, mgr);
      return 0;
    }
  };
  // A first run makes the shared method tables, which the registry keeps.
  ASSERT_EQ(Run::work(ctx), 0);
  // The lock's own bookkeeping may meet a failure and carry on: a run may
  // then succeed, but never leak.
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(Run::work, ctx, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

} // namespace
