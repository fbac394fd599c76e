// A fixture for applications: the engine's threads, the method-table
// registry, the local file services over a temporary folder ("file:///x"),
// the component manager with the UI-event component and the application
// manager, and the UE2 command thread. Recording stand-ins for panels, a
// control manager and application event sinks write what reaches them into
// one log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ui_events.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace apptest {

// Points at the seen list of the running AppTest, and is null outside SetUp and TearDown. Being
// inline, it is one variable for every source file that includes this header.
inline std::vector<std::string> *log = nullptr;
// Without a log the line is dropped, so objects may still call this when no fixture is active.
inline void note(const std::string &line) {
  if (log != nullptr) log->push_back(line);
}

/* ---- a recording panel ---------------------------------------------------------------- */

struct Panel {
  // Has to stay the first member: the callbacks below get an IUnknownBaseClass pointer and cast it
  // to Panel.
  IUnknownBaseClass base;
  // The number in the log lines, so 2 gives "panel2 show".
  int name;
  IUnknownBaseClass *sink; // registered focus sink, no reference
  Kelda_Context *ctx;
  int32_t appId;           // whose model the destructor looks for
};

// Casts without a check, so o must come from makePanel.
inline std::string tag(IUnknownBaseClass *o, const char *what) {
  return "panel" + std::to_string(((Panel *)o)->name) + " " + what;
}
inline IErrorClass *panelSetVisible(IUnknownBaseClass *o, int32_t v) {
  note(tag(o, v ? "show" : "hide"));
  return nullptr;
}
// A null reference means the very front. Otherwise only "below" is logged, without saying which
// panel it was placed under.
inline IErrorClass *panelPositionBelow(IUnknownBaseClass *o, IUnknownBaseClass *ref) {
  note(tag(o, ref == nullptr ? "front" : "below"));
  return nullptr;
}
// Remembers just the latest sink, so that a test can call it as the real panel would. The mask is
// logged in decimal.
inline IErrorClass *panelRegister(IUnknownBaseClass *o, intptr_t, uint32_t mask, uint32_t, IUnknownBaseClass *sink) {
  note(tag(o, ("register " + std::to_string(mask)).c_str()));
  ((Panel *)o)->sink = sink;
  return nullptr;
}
// Forgets the sink whichever one was passed in.
inline IErrorClass *panelDeregister(IUnknownBaseClass *o, intptr_t, uint32_t mask, uint32_t, IUnknownBaseClass *) {
  note(tag(o, ("deregister " + std::to_string(mask)).c_str()));
  ((Panel *)o)->sink = nullptr;
  return nullptr;
}
// Logs the type and the first two words, so pressing 'a' reads "event 1 97 1". The answer 7 is
// there to be recognised: the tests tell it from the 1 of a key the manager took itself and the 0
// of a key nobody took.
inline int panelProcess(IUnknownBaseClass *o, const UIEvent *e) {
  note(tag(o, ("event " + std::to_string(e->type) + " " + std::to_string(e->words[0]) + " " +
               std::to_string(e->words[1])).c_str()));
  return 7;
}
inline IErrorClass *panelScreenshot(IUnknownBaseClass *o, const char *file) {
  note(tag(o, (std::string("screenshot ") + file).c_str()));
  return nullptr;
}
inline IErrorClass *panelStyles(IUnknownBaseClass *o, void *theme) {
  note(tag(o, theme != nullptr ? "styles" : "styles none"));
  return nullptr;
}
// The table is written by slot number through void pointers, so the compiler cannot check the
// signatures; each function must match its slot by hand. Code under test that calls another
// control slot needs an entry added here.
inline void fillPanel(void *table) {
  void **t = (void **)table;
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  t[IControlBase_Slot_setVisible] = (void *)panelSetVisible;
  t[IControlBase_Slot_positionBelow] = (void *)panelPositionBelow;
  t[IControlBase_Slot_registerEventHandler] = (void *)panelRegister;
  t[IControlBase_Slot_deregisterEventHandler] = (void *)panelDeregister;
  t[IControlBase_Slot_processUIEvent] = (void *)panelProcess;
  t[IControlBase_Slot_takeScreenshot] = (void *)panelScreenshot;
  t[IControlBase_Slot_updateControlStyles] = (void *)panelStyles;
}
// Runs when the last reference goes, and logs whether the application's model could still be found
// then. This lets a test prove the order of destruction from the log alone.
inline void panelDestructor(IUnknownBaseClass *o) {
  Panel *p = (Panel *)o;
  // An appId of 0 skips the lookup, and the model manager is tested before it is used because it
  // may not exist.
  bool model = p->appId != 0 && UiModel_slot(p->ctx)->uiModelMan != nullptr &&
               UiModelMan_getModel(UiModel_slot(p->ctx)->uiModelMan, p->appId, 0, 0) != nullptr;
  note(tag(o, model ? "gone with the model" : "gone"));
}
// The caller owns the one reference. The sink and appId are not set here, so they rely on the
// object's memory starting out zeroed.
inline Panel *makePanel(Kelda_Context *ctx, int name) {
  Panel *p = (Panel *)IUnknownBaseClass_new(ctx, sizeof(Panel), 0x10F7001, IControlBase_SlotCount,
                                            fillPanel, panelDestructor);
  if (p != nullptr) {
    p->name = name;
    p->ctx = ctx;
  }
  return p;
}

/* ---- a recording control manager --------------------------------------------------------- */

inline IErrorClass *cmSuspend(IUnknownBaseClass *) {
  note("suspendRedraw");
  return nullptr;
}
inline IErrorClass *cmResume(IUnknownBaseClass *) {
  note("resumeRedraw");
  return nullptr;
}
inline void cmCancelDrag(IUnknownBaseClass *) { note("cancelDrag"); }
// The object is created with the number 0x10F7003, but this answer is what lets it pass for the
// control manager.
inline InterfaceID cmGetID(IUnknownBaseClass *) { return IControlMgr_ID; }
// Writes one table through two views: the component entries by field name and the control
// manager's own by slot number.
inline void fillControlManager(void *table) {
  void **t = (void **)table;
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  IComponent_Methods *c = (IComponent_Methods *)table;
  c->getID = cmGetID;
  c->initialise = IComponent_initialiseNothing;
  c->save = IComponent_nothing;
  c->restore = IComponent_nothing;
  t[IControlMgr_Slot_suspendRedraw] = (void *)cmSuspend;
  t[IControlMgr_Slot_resumeRedraw] = (void *)cmResume;
  t[IControlMgr_Slot_cancelDrag] = (void *)cmCancelDrag;
}

/* ---- a recording application event sink ---------------------------------------------------- */

struct Sink {
  IUnknownBaseClass base;
  int name;
};
inline std::string sinkTag(IUnknownBaseClass *o, const std::string &what) {
  return "sink" + std::to_string(((Sink *)o)->name) + " " + what;
}
inline void sinkStarted(IUnknownBaseClass *o) { note(sinkTag(o, "started")); }
inline void sinkStopped(IUnknownBaseClass *o, int32_t code) { note(sinkTag(o, "stopped " + std::to_string(code))); }
inline void sinkDestroy(IUnknownBaseClass *o) { note(sinkTag(o, "destroy")); }
// Logs the id of the application that was in front before, with 0 for none, so "sink2 foreground
// 1" means 2 took over from 1.
inline void sinkForeground(IUnknownBaseClass *o, IApplicationClass *prev) {
  note(sinkTag(o, "foreground " + std::to_string(prev != nullptr ? IApplication_methods(prev)->getID(prev) : 0)));
}
inline void sinkBackground(IUnknownBaseClass *o, IApplicationClass *next) {
  note(sinkTag(o, "background " + std::to_string(next != nullptr ? IApplication_methods(next)->getID(next) : 0)));
}
// The values 2, 640, 480, 0, 0, 2 read "resize 2 640x480 0,0 2".
inline void sinkResize(IUnknownBaseClass *o, int32_t s, int32_t w, int32_t h, int32_t l, int32_t t, int32_t r) {
  note(sinkTag(o, "resize " + std::to_string(s) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                      std::to_string(l) + "," + std::to_string(t) + " " + std::to_string(r)));
}
inline void sinkDeactivate(IUnknownBaseClass *o) { note(sinkTag(o, "deactivate")); }
inline void sinkActivate(IUnknownBaseClass *o) { note(sinkTag(o, "activate")); }
inline void sinkKeyboard(IUnknownBaseClass *o, int32_t f, int32_t s) {
  note(sinkTag(o, "keyboard " + std::to_string(f) + " " + std::to_string(s)));
}
inline void sinkRectangle(IUnknownBaseClass *o, int32_t w, int32_t h, int32_t l, int32_t t) {
  note(sinkTag(o, "rectangle " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(l) +
                      "," + std::to_string(t)));
}
// Fills typed fields, so unlike in fillPanel a callback with the wrong signature does not compile.
inline void fillSink(void *table) {
  IApplicationEvent_Methods *t = (IApplicationEvent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->onStarted = sinkStarted;
  t->onStopped = sinkStopped;
  t->onDestroy = sinkDestroy;
  t->onForeground = sinkForeground;
  t->onBackground = sinkBackground;
  t->onResize = sinkResize;
  t->onDeactivate = sinkDeactivate;
  t->onActivate = sinkActivate;
  t->onKeyboardVisible = sinkKeyboard;
  t->onActiveRectangle = sinkRectangle;
}
// The caller owns this reference; an application that registers the sink holds one of its own.
inline Sink *makeSink(Kelda_Context *ctx, int name) {
  Sink *s = (Sink *)IUnknownBaseClass_new(ctx, sizeof(Sink), 0x10F7002, IApplicationEvent_SlotCount,
                                          fillSink, nullptr);
  if (s != nullptr) s->name = name;
  return s;
}

// Uses up the error: the number is read before the release, and e must not be used afterwards.
// Null, meaning success, gives 0.
inline int engineNumber(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

} // namespace apptest

// Brings the services up in the order they depend on each other and takes them down in reverse.
// Tests derive from it and work on components, events and manager under the component lock.
class AppTest : public EngineThreads {
protected:
  void SetUp() override {
    // Comes first because the steps below need ctx.
    EngineThreads::SetUp();
    apptest::log = &seen;
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/apps-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Set before Fs_initialise, so the file services start with the new folder in place.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    // A failed ASSERT inside the lambda leaves only the lambda; SetUp itself goes on.
    run([&] { ASSERT_EQ(UE2Event_initialise(ctx), 0); });
    ASSERT_EQ(ComponentManager_create(ctx, 0, &components), 0);
    ASSERT_EQ(UIEventsComponent_create(ctx, &events), 0);
    ASSERT_EQ(ApplicationManager_create(ctx, &manager), 0);
    // The 15 slots have to reach the highest one that fillControlManager writes.
    controlManager = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F7003, 15,
                                           apptest::fillControlManager, nullptr);
    ASSERT_NE(controlManager, nullptr);
    Comp_lock(ctx);
    // EXPECT and not ASSERT, because an early return would leave the component lock held.
    EXPECT_EQ(ComponentManager_registerComponent(components, &events->base), nullptr);
    EXPECT_EQ(ComponentManager_registerComponent(components, &manager->base), nullptr);
    EXPECT_EQ(ComponentManager_registerComponent(components, controlManager), nullptr);
    Comp_unlock(ctx);
  }
  void TearDown() override {
    Comp_lock(ctx);
    // Unregisters in the reverse order of SetUp, and only then lets go of the fixture's own
    // references, all before the component manager is destroyed.
    ComponentManager_unregisterComponent(components, controlManager);
    ComponentManager_unregisterComponent(components, &manager->base);
    ComponentManager_unregisterComponent(components, &events->base);
    IUnknown_release(controlManager);
    IUnknown_release(manager);
    IUnknown_release(events);
    Comp_unlock(ctx);
    ComponentManager_destroy(ctx, components);
    run([&] { UE2Event_finalise(ctx); });
    VTableManager_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerLegacy);
    KeldaTest_dropFolder(dir);
    // Cleared late, so objects dying during the teardown can still log, but before seen goes away
    // with the fixture.
    apptest::log = nullptr;
    EngineThreads::TearDown();
  }
  void write(const std::string &name, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  IApplicationMgr_Methods *m() { return IApplicationMgr_methods(manager); }
  static IApplication_Methods *a(IApplicationClass *app) { return IApplication_methods(app); }
  // The log since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // The swap leaves seen empty but in place, so the log pointer stays valid.
    out.swap(seen);
    return out;
  }

  std::string dir;
  std::vector<std::string> seen;
  IComponentMgrClass *components = nullptr;
  IUIEventComponentClass *events = nullptr;
  IApplicationMgrClass *manager = nullptr;
  IUnknownBaseClass *controlManager = nullptr;
};
