// Shared by the control interface tests: two small control classes made
// with the shared constructor (an interactive label class and a plain
// panel class), a recording animatee filter, a recording client event
// object, and the image rig's screen and control context.
#pragma once

#include <string>
#include <vector>

#include "libraries/display/animatee.h"
#include "libraries/platform/error.h"
#include "libraries/strings/containers/collection.h"
#include "ui/animation/animatee_filter.h"
#include "ui/component/event_classes.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/tests/image_rig.h"
#include "ui/controls/text/label.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/model/ctrl_runtime.h"

namespace ctrltest {

// Turns an error object into its number, with null, meaning success, as 0. It gives up the
// caller's reference, so e must not be used afterwards; wrapping a call in number() is enough to
// avoid a leak.
inline int number(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

// ctrl_events_test.cpp uses the next number, 0x1060079, for its own class, so a new id here has to
// avoid it.
enum { LabelId = 0x1060077, PanelId = 0x1060078 };

// The result is stored even when creation fails. l starts as null, so out does not receive an
// uninitialised pointer.
inline int makeLabel(UIControlContext *uc, UIControl_Control **out) {
  UIControl_Label *l = nullptr;
  int e = UIControl_Label_create(uc, &l);
  *out = (UIControl_Control *)l;
  return e;
}
inline int makePanel(UIControlContext *uc, UIControl_Control **out) {
  UIControl_Panel *p = nullptr;
  int e = UIControl_Panel_create(uc, &p);
  *out = (UIControl_Control *)p;
  return e;
}

// The ids the class answers to beside those of its base. The count passed must match the array.
inline IUnknownBaseClass *labelQuery(IUnknownBaseClass *o, InterfaceID id) {
  static const InterfaceID ids[] = {LabelId, IControlInteractiveClass_ID};
  return IControlBaseClass_queryClass(o, id, ids, 2);
}
// The template fills every slot first; queryInterface is replaced afterwards, or the copy would
// undo it.
inline void labelFill(void *table) {
  IControlInteractive_Methods *m = (IControlInteractive_Methods *)table;
  *m = IControlInteractive_Template;
  m->common.unknown.queryInterface = labelQuery;
}
// The interactive part lets go of what it holds first, while the object still exists; destroyAll
// then takes down the rest.
inline void labelDestructor(IUnknownBaseClass *o) {
  IControlInteractiveClass_finalise((IControlBaseClass *)o);
  IControlBaseClass_destroyAll(o);
}
// The interactive initialiser returns a number, which is wrapped into an error object on the
// control's context. The name and the integer argument are ignored.
inline IErrorClass *labelInitialise(IControlBaseClass *o, const char *, intptr_t, UiModel *model) {
  return IError_createError(o->base.context, IControlInteractiveClass_initialise(o, model));
}
// The slot count and both sizes must describe the types that labelFill and the label functions
// cast to, here the interactive ones.
inline const IControlBase_ClassInfo LabelClass = {
    LabelId,         IControlInteractive_SlotCount, sizeof(IControlInteractive_Methods),
    sizeof(IControlInteractiveClass), labelFill,     16, labelDestructor, labelInitialise, makeLabel};

inline IUnknownBaseClass *panelQuery(IUnknownBaseClass *o, InterfaceID id) {
  static const InterfaceID ids[] = {PanelId};
  return IControlBaseClass_queryClass(o, id, ids, 1);
}
// Writes the base method table, not the interactive one, so PanelClass has to give the base sizes
// and slot count.
inline void panelFill(void *table) {
  IControlBase_Methods *m = (IControlBase_Methods *)table;
  *m = IControlBase_Template;
  m->unknown.queryInterface = panelQuery;
}
// Has no destructor or initialiser of its own; make() skips the class's initialise step when the
// pointer is null.
inline const IControlBase_ClassInfo PanelClass = {
    PanelId, IControlBase_SlotCountCommon, sizeof(IControlBase_Methods), sizeof(IControlBaseClass), panelFill, 0,
    nullptr, nullptr, makePanel};

// A filter that logs every message it passes on.
struct Recorder {
  // Must stay the first member: message() turns the Animatee pointer it is given back into a
  // Recorder.
  AnimateeFilter filter;
  std::vector<uint32_t> *log;
  static int message(Animatee *a, uint32_t m, intptr_t value, int32_t size) {
    Recorder *r = (Recorder *)a;
    // Reads are passed on but not logged, so the log lists just the writes.
    if ((m & Animatee_Get) == 0) r->log->push_back(m);
    return r->filter.output != nullptr ? Animatee_sendMessage(r->filter.output, m, value, size) : 0;
  }
  // Nothing to free: a Recorder belongs to whoever declared it.
  static void destroy(Animatee *) {}
  // Hands out the same object with one more reference instead of a copy, so messages through the
  // clone land in the same log.
  static int clone(AnimateeFilter *f, Animatee **out) {
    Animatee_claimReference(&f->animatee);
    *out = &f->animatee;
    return 0;
  }
  Recorder(Kelda_Context *ctx, std::vector<uint32_t> *l) : log(l) {
    // Clearing comes first, since it would otherwise wipe the animatee set up below and the clone
    // function.
    filter = {};
    Animatee_initialise(&filter.animatee, ctx, message, destroy);
    filter.clone = clone;
  }
};

// A client event object that writes what it is told as lines.
struct Client {
  // Must stay the first member, because clientLines casts the event object back to its Client.
  IControlEventClass object;
  // The object's methodTable points into this member, so a Client must not be copied or moved once
  // makeClient has run.
  IControlEvent_BaseMethods table;
  std::vector<std::string> *lines;
};
inline std::vector<std::string> *&clientLines(IControlEventClass *s) { return ((Client *)s)->lines; }
inline void makeClient(Client *c, Kelda_Context *ctx, std::vector<std::string> *lines) {
  *c = {};
  c->lines = lines;
  c->object.base.methodTable = &c->table.unknown;
  c->object.base.methodCount = 11;
  // The one reference is the test's own; a registered handler adds to it, and dropClient checks
  // that it is 1 again.
  c->object.base.refCount = 1;
  c->object.base.interfaceId = 0x10F0001;
  c->object.base.context = ctx;
  EXPECT_EQ(Pal_Thread_mutexInit(ctx, &c->object.base.mutex), 0);
  c->table.unknown = {IUnknownBaseClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release};
  // These functions are stored as plain pointers and cannot capture, so they reach the log through
  // the object they are given.
  c->table.onFocus = [](IControlEventClass *s, int32_t g) -> uintptr_t {
    clientLines(s)->push_back("focus " + std::to_string(g));
    return 0;
  };
  c->table.onMouse = [](IControlEventClass *s, int32_t k, const ControlEvent_Pointer *p) -> uintptr_t {
    clientLines(s)->push_back("mouse " + std::to_string(k) + " " + std::to_string(p->words[0]) + "," +
                              std::to_string(p->words[1]));
    return 0;
  };
  c->table.onKey = [](IControlEventClass *s, int32_t k, int32_t up, uintptr_t) -> uintptr_t {
    clientLines(s)->push_back("key " + std::to_string(k) + " " + std::to_string(up));
    return 0;
  };
  c->table.onDrag = [](IControlEventClass *s, int32_t st) -> uintptr_t {
    clientLines(s)->push_back("drag " + std::to_string(st));
    return 0;
  };
  c->table.onDragOver = [](IControlEventClass *s, int32_t k, IUnknownBaseClass *) -> uintptr_t {
    clientLines(s)->push_back("dragover " + std::to_string(k));
    return 0;
  };
}
// A count of 1 shows that nothing still holds the client. The storage is the caller's, so only the
// mutex is destroyed.
inline void dropClient(Client *c) {
  EXPECT_EQ(c->object.base.refCount, 1);
  Pal_Thread_doMutexDestroy(&c->object.base.mutex);
}

} // namespace ctrltest

class CtrlTest : public ImageControlsTest {
protected:
  // A control of the class, initialised under a run-time context, placed
  // and shown in a root panel of the screen.
  IControlBaseClass *make(const IControlBase_ClassInfo &info, int x = 10, int y = 10, int w = 40, int h = 30) {
    IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return nullptr;
    // runtime, like the root panel used below, comes from openAll, which has to run before the
    // first make().
    IControlBase_setRunTimeContext(o, runtime);
    EXPECT_EQ(IControlBaseClass_initialise(o, uc, nullptr), nullptr);
    // The class's own initialiser runs after the base one and gets no name and no model. An error
    // it returns is released without being checked.
    if (o->data.initialise != nullptr) IUnknown_release(o->data.initialise(o, nullptr, 0, nullptr));
    if (rootPanelImpl != nullptr) EXPECT_EQ(UIControl_Container_add((UIControl_Control *)rootPanelImpl, o->data.implementation), 0);
    EXPECT_EQ(ctrltest::number(IControlBase_methods(o)->setDimensions(o, w, h)), 0);
    EXPECT_EQ(ctrltest::number(IControlBase_methods(o)->setPosition(o, x, y)), 0);
    // The caller owns one reference and releases it before closeAll.
    return o;
  }
  // The order matters: the run-time context and the root panel are set up on the screen opened
  // first, and make() needs both.
  void openAll() {
    openScreen();
    ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, 0, &runtime), 0);
    rootPanelImpl = rootPanel(0x000000, 160, 120);
  }
  void closeAll() {
    if (rootPanelImpl != nullptr) release(rootPanelImpl);
    // Cleared so that make() and a second closeAll see that there is no panel any more.
    rootPanelImpl = nullptr;
    CtrlRunTimeContext_finalise(runtime);
    runtime = nullptr;
  }
  CtrlRunTimeContext *runtime = nullptr;
  UIControl_Panel *rootPanelImpl = nullptr;
};
