// The control manager over a real display manager: its component slots and
// sinks, the factories, the thresholds read live from the property store,
// and pointer routing over controls on the screen (wobbles, drags by
// distance and by time, captures and drops, eleven pointers, secondary
// touches, a disabled middle control, hover, a handler that destroys its
// control), and what filing it gives the component layer.
#include <stdint.h>

#include <functional>
#include <map>
#include <vector>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ui_events.h"
#include "ui/controls/base/interactive.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/elements.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

struct Seen {
  UIControl_Control *control;
  int32_t kind, type;
  int phase;
  intptr_t pointer, x, y, time;
};

std::vector<Seen> seen;
// Per control: whether it handles an event (default: no).
std::map<UIControl_Control *, std::function<int(const UIControl_UIEvent *, int)>> answers;

int recordEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  seen.push_back({c, e->kind, e->type, phase, e->data[0], e->data[1], e->data[2], e->data[3]});
  auto a = answers.find(c);
  return a != answers.end() ? a->second(e, phase) : 0;
}

class ControlManagerTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ownStore = ctx->properties == nullptr;
    if (ownStore) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"ctrlmgrtest");
    ownCallbacks = ctx->propertyCallbacks == nullptr;
    if (ownCallbacks) ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    ownLayout = UiModel_slot(ctx)->layoutManagers == nullptr;
    if (ownLayout) ASSERT_EQ(LayoutManager_initialise(ctx), 0);
    openScreen(200, 200);
    // The manager brings its own control context over the same display.
    UIControlContext_finalise(uc);
    uc = nullptr;
    ASSERT_EQ(ControlManager_create(ctx, root, 0, &m), 0);
    uc = m->uiControlContext;
    seen.clear();
    answers.clear();
  }
  void TearDown() override {
    for (size_t i = made.size(); i-- > 0;) release(made[i]);
    made.clear();
    answers.clear();
    Comp_lock(ctx);
    IUnknown_release(m);
    Comp_unlock(ctx);
    uc = nullptr;
    if (ownLayout) LayoutManager_finalise(ctx);
    if (ownCallbacks) Pal_Properties_finaliseCbHandlers(ctx);
    if (ownStore) {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
    }
    ControlsTest::TearDown();
  }
  // A recording leaf under parent (null: a root panel is made first).
  UIControl_Control *child(UIControl_Control *parent, uint32_t colour, int x, int y, int w, int h) {
    UIControl_Control *c = leaf(colour, x, y, w, h);
    c->object.vtable->control.processUIEvent = recordEvent;
    EXPECT_EQ(UIControl_Container_add(parent, c), 0);
    made.push_back(c);
    return c;
  }
  UIControl_Control *subPanel(UIControl_Control *parent, uint32_t colour, int x, int y, int w, int h) {
    UIControl_Control *p = (UIControl_Control *)panel(colour, x, y, w, h);
    p->object.vtable->control.processUIEvent = recordEvent;
    EXPECT_EQ(UIControl_Container_add(parent, p), 0);
    made.push_back(p);
    return p;
  }
  UIControl_Control *top() {
    UIControl_Control *p = (UIControl_Control *)rootPanel(0x202020, 200, 200);
    p->object.vtable->control.processUIEvent = recordEvent;
    made.push_back(p);
    return p;
  }
  int route(int type, int x, int y, uint32_t time, int pointer = 1) {
    UIControl_UIEvent e = {2, type, {pointer, x, y, (intptr_t)time}};
    Comp_lock(ctx);
    int r = ControlManager_routePointerEvent(m, &e);
    Comp_unlock(ctx);
    return r;
  }
  std::vector<Seen> of(UIControl_Control *c, int kind = 2) {
    std::vector<Seen> out;
    for (const Seen &s : seen)
      if (s.control == c && s.kind == kind) out.push_back(s);
    return out;
  }

  IControlMgrClass *m = nullptr;
  std::vector<UIControl_Control *> made;
  bool ownStore = false, ownCallbacks = false, ownLayout = false;
};

int handlesAll(const UIControl_UIEvent *, int) { return 1; }

TEST_F(ControlManagerTest, ComponentSlotsAndDefaults) {
  IUnknownBaseClass *self = &m->base;
  EXPECT_EQ(m->base.methodCount, 15);
  EXPECT_EQ(m->base.interfaceId, 0x106001Au);
  char *name = IComponent_getName(self);
  EXPECT_STREQ(name, "Control Manager");
  Pal_Mem_free(name);
  EXPECT_EQ(IComponent_getID(self), 0x106001Au);
  for (InterfaceID id : {0u, 0x1020002u, 0x106001Au}) {
    EXPECT_EQ(IUnknown_queryInterface(self, id), self);
    IUnknown_release(self);
  }
  IUnknownBaseClass *sink = IUnknown_queryInterface(self, IUIEventHandlerClass_ID);
  EXPECT_EQ(sink, &m->uiEventSink->sink.base);
  IUnknown_release(sink);
  EXPECT_EQ(IUnknown_queryInterface(self, 0x1060011), nullptr);
  EXPECT_EQ(m->base.refCount, 1);
  EXPECT_EQ(m->wanderThreshold, 5);
  EXPECT_EQ(m->clickDragTimeThreshold, 500u);
  for (const ControlManager_PointerSlot &s : m->slots) {
    EXPECT_EQ(s.state, ControlManager_Idle);
    EXPECT_EQ(s.captured, nullptr);
  }
  EXPECT_EQ(ControlManager_createCommon(ctx, nullptr, nullptr, 0, &m), 8);
}

TEST_F(ControlManagerTest, ElementFactoryMakesEveryKnownIdAndNothingElse) {
  Comp_lock(ctx);
  // The cursor component (0x1030000) is made but handed out as null: the
  // platform has no pointer cursor.
  for (InterfaceID id : {0x1020009u, 0x1070000u, 0x1070001u, 0x1070002u, 0x1070003u, 0x1070005u, 0x1070006u}) {
    IUnknownBaseClass *e = IControlMgrClass_create(&m->base, id, nullptr);
    ASSERT_NE(e, nullptr) << std::hex << id;
    EXPECT_EQ(e->interfaceId, id) << std::hex << id;
    IUnknown_release(e);
  }
  // The control collection has its own constructor; neither factory knows it.
  for (InterfaceID id : {0x1060006u, 0x12345u})
    EXPECT_EQ(IControlMgrClass_create(&m->base, id, nullptr), nullptr);
  EXPECT_EQ(ControlManager_controlCreate(ctx, 0x1060006, 7), nullptr);
  EXPECT_EQ(IControlMgrClass_createControl(&m->base, (CtrlRunTimeContext *)nullptr, 0x12345, 1, nullptr, 0, 0), nullptr);
  EXPECT_EQ(IControlMgrClass_create(nullptr, 0x1070003, nullptr), nullptr);
  Comp_unlock(ctx);
}

// The data layer writes a picture column from a bitmap element (a
// snapshot's): the manager's hooks lead it to the element's bitmap.
TEST_F(ControlManagerTest, TheDataLayerReachesABitmapElementsBitmap) {
  Comp_lock(ctx);
  EXPECT_EQ(DataProviders_slot(ctx)->dataProviderControls, ControlManager_dataProviderHooks());
  IPBitmapClass *b = IPBitmapClass_create(ctx, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(IPBitmapClass_getBitmap(b), nullptr);
  EXPECT_EQ(ControlManager_bitmapControl(b), IPBitmapClass_getBitmap(b));
  EXPECT_EQ(ControlManager_bitmapControl(nullptr), nullptr);
  // Any other element holds no bitmap.
  IUnknownBaseClass *border = IControlMgrClass_create(&m->base, 0x1070002, nullptr);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(ControlManager_bitmapControl(border), nullptr);
  IUnknown_release(border);
  IUnknown_release(b);
  Comp_unlock(ctx);
}

TEST_F(ControlManagerTest, ThresholdsFollowThePropertyStore) {
  UIControl_Control *t = top();
  UIControl_Control *c = child(t, 0xFF0000, 20, 20, 100, 100);
  answers[c] = handlesAll;
  // A move of 8 is a wobble once the threshold is 10.
  Pal_Properties_setInt(ctx, ctx->properties, "QuarelInt_wanderThreshold", 10, 0);
  EXPECT_EQ(m->wanderThreshold, 10);
  route(0, 50, 50, 1000);
  seen.clear();
  EXPECT_EQ(route(4, 58, 50, 1010), 0);
  EXPECT_TRUE(of(c).empty());
  Pal_Properties_setInt(ctx, ctx->properties, "QuarelInt_wanderThreshold", 5, 0);
  EXPECT_EQ(route(4, 58, 50, 1020), 1);
  ASSERT_EQ(of(c).size(), 2u);
  EXPECT_EQ(of(c)[0].type, ControlManager_DragStart);
  route(1, 58, 50, 1030);
  Pal_Properties_setInt(ctx, ctx->properties, "QuarelInt_clickDragTimeThreshold", 2000, 0);
  EXPECT_EQ(m->clickDragTimeThreshold, 2000u);
}

// One table over a button-sized control on a panel: each row a stroke and
// what the control receives.
TEST_F(ControlManagerTest, PressesBecomeDragsPastEitherThreshold) {
  UIControl_Control *t = top();
  UIControl_Control *c = child(t, 0xFF0000, 20, 20, 100, 100);
  // The control takes what reaches it directly or bubbling.
  answers[c] = [](const UIControl_UIEvent *, int phase) { return phase != 1 ? 1 : 0; };
  struct Step { int type, x, y; uint32_t time; };
  struct Row {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::pair<int, std::pair<int, int>>> received; // type, position, direct deliveries
  };
  const Row rows[] = {
      {"wobble of 3 within 200 ms", {{0, 50, 50, 0}, {4, 53, 50, 200}, {1, 53, 51, 250}},
       {{0, {50, 50}}, {1, {50, 50}}}},
      {"move of 10", {{0, 50, 50, 0}, {4, 60, 50, 100}}, {{0, {50, 50}}, {6, {50, 50}}, {5, {60, 50}}}},
      {"hold past 500 ms then 1 px", {{0, 50, 50, 0}, {4, 51, 50, 600}},
       {{0, {50, 50}}, {6, {50, 50}}, {5, {51, 50}}}},
      // The difference wraps in 32 bits to INT32_MIN, whose magnitude does too.
      {"far move", {{0, 50, 50, 0}, {4, INT32_MIN + 50, 50, 10}},
       {{0, {50, 50}}, {6, {50, 50}}, {5, {INT32_MIN + 50, 50}}}},
      {"500 ms exactly stays a press", {{0, 50, 50, 0}, {4, 51, 50, 500}, {1, 51, 50, 510}},
       {{0, {50, 50}}, {1, {50, 50}}}},
  };
  for (const Row &row : rows) {
    seen.clear();
    for (const Step &s : row.steps) route(s.type, s.x, s.y, s.time);
    std::vector<Seen> got;
    for (const Seen &s : of(c))
      if (s.phase != 1) got.push_back(s); // the bubble or direct delivery, once per event
    ASSERT_EQ(got.size(), row.received.size()) << row.name;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].type, row.received[i].first) << row.name << " " << i;
      EXPECT_EQ(got[i].x, row.received[i].second.first) << row.name << " " << i;
      EXPECT_EQ(got[i].y, row.received[i].second.second) << row.name << " " << i;
    }
    // The drag start carries the press time.
    for (const Seen &s : got)
      if (s.type == 6) EXPECT_EQ(s.time, 0) << row.name;
    route(1, 50, 50, 2000); // end whatever the row left going
  }
}

// The move that turns a press into a drag reaches the controls under it
// when none takes the drag's start: a drag made of that one move (its moves
// merged on the way) still moves what follows drags by their moves. A
// control that takes the move holds the drag from then on.
TEST_F(ControlManagerTest, TheMoveThatStartsADragIsDeliveredWhenNoControlTakesTheStart) {
  UIControl_Control *t = top();
  UIControl_Control *c = child(t, 0xFF0000, 20, 20, 100, 100);
  const struct {
    const char *name;
    bool takesMoves;
    std::vector<std::pair<int, int>> received; // type and phase, past the capture phase
  } rows[] = {
      {"nothing taken", false, {{0, 2}, {6, 2}, {5, 2}, {7, 2}, {1, 2}}},
      {"moves taken", true, {{0, 2}, {6, 2}, {5, 2}, {7, 0}, {1, 0}}},
  };
  for (const auto &row : rows) {
    answers[c] = [&row](const UIControl_UIEvent *e, int phase) {
      return row.takesMoves && phase != 1 && e->type == ControlManager_DragMove ? 1 : 0;
    };
    seen.clear();
    route(0, 50, 50, 0);
    EXPECT_EQ(route(4, 50, 100, 10), row.takesMoves ? 1 : 0) << row.name;
    EXPECT_EQ(m->slots[0].captured, row.takesMoves ? c : nullptr) << row.name;
    route(1, 50, 100, 20);
    std::vector<std::pair<int, int>> got;
    for (const Seen &s : of(c))
      if (s.phase != 1) got.push_back({s.type, s.phase});
    EXPECT_EQ(got, row.received) << row.name;
    // The drag's move carries the move's own position.
    for (const Seen &s : of(c))
      if (s.type == ControlManager_DragMove) EXPECT_EQ(s.y, 100) << row.name;
  }
}

TEST_F(ControlManagerTest, ACapturedDragEndsWithDropEndAndUp) {
  UIControl_Control *t = top();
  UIControl_Control *a = child(t, 0xFF0000, 10, 10, 60, 60);
  UIControl_Control *b = child(t, 0x00FF00, 120, 10, 60, 60);
  // a takes its drags only.
  answers[a] = [](const UIControl_UIEvent *e, int) { return e->type >= 5 && e->type <= 7 ? 1 : 0; };
  route(0, 30, 30, 0);
  route(4, 45, 30, 50);
  EXPECT_EQ(m->slots[0].captured, a);
  seen.clear();
  // Outside a's bounds, over b: still a's, directly.
  EXPECT_EQ(route(4, 150, 30, 80), 1);
  ASSERT_FALSE(of(a).empty());
  EXPECT_EQ(of(a).back().type, 5);
  EXPECT_EQ(of(a).back().phase, 0);
  EXPECT_TRUE(of(b).empty());
  seen.clear();
  route(1, 150, 30, 90);
  std::vector<Seen> drop = of(b, 16);
  ASSERT_FALSE(drop.empty());
  EXPECT_EQ(drop.back().type, 2);
  std::vector<Seen> ends = of(a);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].type, 7);
  EXPECT_EQ(ends[1].type, 1);
  EXPECT_EQ(m->slots[0].captured, nullptr);
  EXPECT_EQ(m->slots[0].state, ControlManager_Idle);
  // Cancelling a drag ends every capture.
  route(0, 30, 30, 200);
  route(4, 45, 30, 250);
  ASSERT_EQ(m->slots[0].captured, a);
  Comp_lock(ctx);
  IControlMgrClass_cancelDrag(m);
  Comp_unlock(ctx);
  EXPECT_EQ(m->slots[0].captured, nullptr);
}

TEST_F(ControlManagerTest, TheEleventhPointerFindsNoSlot) {
  UIControl_Control *t = top();
  UIControl_Control *c = child(t, 0xFF0000, 0, 0, 200, 200);
  answers[c] = handlesAll;
  for (UIControl_Control *x : {t, c}) UIControl_Control_setFlags(x, UIControl_Flag_HighPointers, UIControl_Flag_HighPointers);
  for (int i = 0; i < 10; i++) EXPECT_EQ(route(0, 10 + i, 10, 0, 0x8000 + i), 1) << i;
  seen.clear();
  EXPECT_EQ(route(0, 100, 100, 0, 0x8000 + 10), 0);
  EXPECT_TRUE(seen.empty());
  // A pointer already down keeps its slot.
  EXPECT_EQ(route(1, 12, 10, 5, 0x8002), 1);
  EXPECT_EQ(route(0, 100, 100, 6, 0x8000 + 10), 1);
}

TEST_F(ControlManagerTest, SecondaryTouchesPassControlsWithoutTheFlag) {
  UIControl_Control *t = top();
  UIControl_Control *p = subPanel(t, 0x0000FF, 0, 0, 200, 200);
  UIControl_Control *c = child(p, 0xFF0000, 20, 20, 100, 100);
  UIControl_Control_setFlags(t, UIControl_Flag_HighPointers, UIControl_Flag_HighPointers);
  route(0, 50, 50, 0, 0x8001);
  EXPECT_TRUE(of(c).empty());
  EXPECT_TRUE(of(p).empty());
  ASSERT_EQ(of(t).size(), 2u); // capture, then bubble
  EXPECT_EQ(of(t)[0].phase, 1);
  EXPECT_EQ(of(t)[1].phase, 2);
  // The first touch point reaches every member.
  seen.clear();
  route(0, 50, 50, 10, 0x8000);
  EXPECT_EQ(of(c).size(), 2u);
  EXPECT_EQ(of(p).size(), 2u);
}

TEST_F(ControlManagerTest, ADisabledMiddleControlStopsTheDescent) {
  UIControl_Control *t = top();
  UIControl_Control *p = subPanel(t, 0x0000FF, 0, 0, 200, 200);
  UIControl_Control *c = child(p, 0xFF0000, 20, 20, 100, 100);
  UIControl_Control_setEnabled(p, 0);
  route(0, 50, 50, 0);
  EXPECT_TRUE(of(c).empty());
  // The root sees the capture phase, then bubbling starts at the disabled
  // control's parent: the root again.
  ASSERT_EQ(of(t).size(), 2u);
  EXPECT_EQ(of(t)[0].phase, 1);
  EXPECT_EQ(of(t)[1].phase, 2);
}

TEST_F(ControlManagerTest, HoverEntersAndLeavesAlongTheChain) {
  UIControl_Control *t = top();
  UIControl_Control *p = subPanel(t, 0x0000FF, 0, 0, 200, 200);
  UIControl_Control *c = child(p, 0xFF0000, 20, 20, 60, 60);
  route(0, 50, 50, 0);
  route(1, 50, 50, 10);
  std::vector<Seen> enter = of(c, 16);
  ASSERT_FALSE(enter.empty());
  EXPECT_EQ(enter[0].type, 0);
  seen.clear();
  // From the child to its parent: the leave stops below the parent, which
  // gets the enter along its chain.
  route(0, 150, 150, 20);
  std::vector<Seen> leave = of(c, 16);
  ASSERT_FALSE(leave.empty());
  EXPECT_EQ(leave[0].type, 1);
  for (const Seen &s : of(p, 16)) EXPECT_EQ(s.type, 0);
  EXPECT_FALSE(of(p, 16).empty());
  route(1, 150, 150, 30);
}

TEST_F(ControlManagerTest, AHandlerMayDestroyItsControl) {
  UIControl_Control *t = top();
  UIControl_Control *c = leaf(0xFF0000, 20, 20, 100, 100);
  c->object.vtable->control.processUIEvent = recordEvent;
  ASSERT_EQ(UIControl_Container_add(t, c), 0);
  // The press drops the control's only reference while it is delivered;
  // the routing still holds it for focus and hover.
  answers[c] = [c](const UIControl_UIEvent *e, int phase) {
    if (e->kind == 2 && e->type == 0 && phase == 2) {
      answers.erase(c);
      UIControl_Object_destroy(&c->object);
    }
    return 1;
  };
  EXPECT_EQ(route(0, 50, 50, 0), 1);
  route(1, 50, 50, 10);
  EXPECT_FALSE(of(t).empty());
}

TEST_F(ControlManagerTest, PointersAreSubscribedWhicheverRegistersFirst) {
  for (int managerFirst = 0; managerFirst < 2; managerFirst++) {
    // The component manager brings its own component lock and layout context.
    Comp_finalise(ctx);
    LayoutManager_finalise(ctx);
    IComponentMgrClass *components = nullptr;
    ASSERT_EQ(ComponentManager_create(ctx, 0, &components), 0);
    IUIEventComponentClass *events = nullptr;
    ASSERT_EQ(UIEventsComponent_create(ctx, &events), 0);
    Comp_lock(ctx);
    IUnknownBaseClass *first = managerFirst ? &m->base : &events->base;
    IUnknownBaseClass *second = managerFirst ? &events->base : &m->base;
    EXPECT_EQ(ComponentManager_registerComponent(components, first), nullptr);
    EXPECT_EQ(ComponentManager_registerComponent(components, second), nullptr);
    EXPECT_EQ(events->pointerHandler, m->uiEventSink) << managerFirst;
    ComponentManager_unregisterComponent(components, &events->base);
    EXPECT_EQ(events->pointerHandler, nullptr) << managerFirst;
    ComponentManager_unregisterComponent(components, &m->base);
    IUnknown_release(events);
    // The manager is still the fixture's.
    EXPECT_EQ(m->base.refCount, 1);
    IUnknown_release(ComponentManager_registerForEvents(components, &m->registrationSink->sink.base, 0));
    IUnknown_release(m->componentManager);
    m->componentManager = nullptr;
    Comp_unlock(ctx);
    ComponentManager_destroy(ctx, components);
    ASSERT_EQ(Comp_initialise(ctx), 0);
    ASSERT_EQ(LayoutManager_initialise(ctx), 0);
  }
}

} // namespace

// Filed with a component manager, the control manager gives the component
// layer its UI-event delivery and screenshots for the controls that layer
// holds (an application's main panel).
TEST_F(ControlManagerTest, FilingGivesTheComponentLayerTheControlCalls) {
  // The component manager brings its own component lock and layout context.
  Comp_finalise(ctx);
  LayoutManager_finalise(ctx);
  IComponentMgrClass *components = nullptr;
  ASSERT_EQ(ComponentManager_create(ctx, 0, &components), 0);
  Comp_lock(ctx);
  EXPECT_EQ(components->controlHooks, nullptr);
  EXPECT_EQ(ComponentManager_registerComponent(components, &m->base), nullptr);
  ASSERT_NE(components->controlHooks, nullptr);
  EXPECT_EQ(components->controlHooks->processUIEvent, IControlBase_processUIEvent);
  EXPECT_EQ(components->controlHooks->takeScreenshot, IControlBase_takeScreenshot);
  ComponentManager_unregisterComponent(components, &m->base);
  IUnknown_release(ComponentManager_registerForEvents(components, &m->registrationSink->sink.base, 0));
  IUnknown_release(m->componentManager);
  m->componentManager = nullptr;
  Comp_unlock(ctx);
  ComponentManager_destroy(ctx, components);
  ASSERT_EQ(Comp_initialise(ctx), 0);
  ASSERT_EQ(LayoutManager_initialise(ctx), 0);
}
