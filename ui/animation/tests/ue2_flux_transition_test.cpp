// Flux transitions on real controls: the effect sends its settings to the
// outgoing control's effects layer, animates the progress on the
// Conductor's clock and, at the end, shows the incoming control and hides
// the outgoing one; the UE2 kinds report the end on the command thread.
#include "ui/animation/tests/ue2_animation_fixture.h"

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/ue2_flux_animation.h"
#include "ui/controls/interactive.h"
#include "ui/interfaces/ctrl_base.h"

namespace {

const int W = 120, H = 90;

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }
void *hostLock(void *user) { return ((std::vector<uint16_t> *)user)->data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// A control interface as the effect reads it: the header, then the data
// block whose first word is the control.
struct ControlObject {
  IUnknownBaseClass base;
  IControlBase_Data data;
};

void fillObject(void *table) { IUnknownBaseClass_fillMethods((IUnknown_Methods *)table); }

// The outgoing control's effects layer as the effect sees it: a client
// answering only its animatee.
RecordingAnimatee *layer;
void *layerQuery(void *, UnidispIid iid) { return iid == iidUnidispAnimatee ? &layer->animatee : nullptr; }

class FluxTransitions : public UE2AnimationTest {
protected:
  void SetUp() override {
    UE2AnimationTest::SetUp();
    run([&] {
      Comp_lock(ctx);
      if (!ctx->edgeTuning) ASSERT_EQ(Wasp_initialise(ctx), 0);
      ASSERT_EQ(UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                                      &pixels, 0, &display),
                0);
      ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
      ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
      ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
      UIControlContext_Features f = {};
      f.dispEngInitialise = makeDispEng;
      ASSERT_EQ(UIControlContext_initialise(ctx, root, &f, 0, &uc), 0);
      Comp_unlock(ctx);
    });
    layer = &recorded;
  }
  void TearDown() override {
    run([&] {
      Comp_lock(ctx);
      for (ControlObject *o : objects) IUnknown_release(o);
      for (UIControl_Control *c : made) UIControl_Object_destroy(&c->object);
      UIControlContext_finalise(uc);
      UnidispDisplay_destroy(UnidispManager_displayDetach(root));
      UnidispClient_destroy(root);
      UnidispClient_destroy(constructor);
      Comp_unlock(ctx);
    });
    UE2AnimationTest::TearDown();
  }
  // A shown control of w × h at (x, y) and its interface object.
  IUnknownBaseClass *make(int x, int y, int w, int h) {
    IUnknownBaseClass *result = nullptr;
    run([&] {
      Comp_lock(ctx);
      UIControl_Interactive *i = (UIControl_Interactive *)Pal_Mem_calloc(1, sizeof(UIControl_Interactive));
      UIControl_Control *c = &i->control;
      EXPECT_EQ(UIControl_Object_Internal_setVtable(&c->object, uc, 0, 40), 0);
      UIControl_Interactive_Internal_create(uc, c);
      c->object.vtable->destroy = UIControl_Interactive_Internal_destroy;
      EXPECT_EQ(UIControl_Control_init(c, uc), 0);
      UIControl_Control_setDimensions(c, w, h);
      UIControl_Control_setPosition(c, x, y);
      UIControl_Control_setVisible(c, 1);
      made.push_back(c);
      ControlObject *o = (ControlObject *)IUnknownBaseClass_new(ctx, sizeof(ControlObject), 0x1060102, 3,
                                                                fillObject, nullptr);
      o->data.implementation = c;
      objects.push_back(o);
      result = &o->base;
      Comp_unlock(ctx);
    });
    return result;
  }
  static UIControl_Control *impl(IUnknownBaseClass *o) { return ((ControlObject *)o)->data.implementation; }
  // Starts the transition with the outgoing control's client standing in
  // for its effects layer.
  UE2Error *startWithLayer(UE2Animation *h, IUnknownBaseClass *outgoing) {
    UIControl_Control *c = impl(outgoing);
    UnidispClient fake = {nullptr, layerQuery, nullptr, nullptr};
    UnidispClient *real = c->client;
    c->client = &fake;
    UE2Error *e = UE2FluxAnimation_start(h, handler, (void *)9);
    c->client = real;
    return e;
  }
  std::vector<uint32_t> words() {
    std::vector<uint32_t> w;
    for (auto &m : recorded.messages) w.push_back(m.word);
    return w;
  }
  int32_t last(uint32_t word) {
    int32_t v = -1;
    for (auto &m : recorded.messages)
      if (m.word == word) v = (int32_t)m.value;
    return v;
  }
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  std::vector<UIControl_Control *> made;
  std::vector<ControlObject *> objects;
  RecordingAnimatee recorded{ctx};
};

TEST_F(FluxTransitions, ADissolveSendsItsSettingsAndSwapsThePanelsAtTheEnd) {
  IUnknownBaseClass *a = make(0, 0, 60, 40), *b = make(10, 20, 50, 30);
  UE2Control *from = handleOver(a), *to = handleOver(b);
  UE2Animation *dissolve = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2DissolveAnimation_create(&app, nullptr, &dissolve)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_setDuration(dissolve, 100)), 0);
    EXPECT_EQ(number(UE2FluxAnimation_setFlags(dissolve, 1)), 0);
    EXPECT_EQ(number(UE2FluxAnimation_setRepeats(dissolve, 3)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_setOutgoing(dissolve, from)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_setIncoming(dissolve, to)), 0);
    EXPECT_EQ(impl(a)->object.refCount, 2); // held by the effect
    EXPECT_EQ(number(startWithLayer(dissolve, a)), 0);
  });
  std::vector<uint32_t> sent = words();
  ASSERT_GE(sent.size(), 8u);
  EXPECT_EQ(std::vector<uint32_t>(sent.begin(), sent.begin() + 8),
            (std::vector<uint32_t>{69, 70, 76, 71, 72, 73, 74, 75}));
  EXPECT_EQ(last(69), 1);
  EXPECT_EQ(last(70), 1);
  EXPECT_EQ(last(76), 3);
  EXPECT_EQ(last(71), (int32_t)(intptr_t)impl(b)->client);
  // An incoming control never placed has published no extent: an empty
  // box is sent, not the difference of its unset corners.
  EXPECT_EQ(last(72), 0);
  EXPECT_EQ(last(73), 0);
  at(1050);
  EXPECT_GT(last(77), 0);
  EXPECT_LT(last(77), 0x10000);
  at(1100);
  drain();
  EXPECT_EQ(last(77), 0); // the transition display is removed
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  EXPECT_EQ(seen[0].handle, (uintptr_t)dissolve);
  EXPECT_EQ(seen[0].user, (void *)9);
  run([&] {
    Comp_lock(ctx);
    EXPECT_EQ(UIControl_Control_getVisible(impl(b)), 1);
    EXPECT_EQ(UIControl_Control_getVisible(impl(a)), 0);
    EXPECT_EQ(impl(a)->object.refCount, 1); // both let go
    Comp_unlock(ctx);
    UE2Animation_destroy(dissolve);
  });
}

TEST_F(FluxTransitions, EveryFamilyStartsAndEndsWithItsEvents) {
  struct Family {
    UE2Error *(*create)(void *, const char *, UE2Animation **);
    int32_t type;
    bool stop;
  } families[] = {{UE2DissolveAnimation_create, 1, false},    {UE2FlipAnimation_create, 0x1000, true},
                  {UE2BlindsAnimation_create, 0x2000, false}, {UE2WipeAnimation_create, 0x3000, true},
                  {UE2CoverAnimation_create, 0x4000, false},  {UE2DisplaceAnimation_create, 0x5000, true}};
  IUnknownBaseClass *a = make(0, 0, 60, 40), *b = make(0, 0, 60, 40);
  UE2Control *from = handleOver(a), *to = handleOver(b);
  uint32_t t = 1000;
  for (const Family &f : families) {
    UE2Animation *h = nullptr;
    recorded.messages.clear();
    seen.clear();
    run([&] {
      ASSERT_EQ(number(f.create(&app, nullptr, &h)), 0);
      UE2FluxAnimation_setDuration(h, 100);
      UE2FluxAnimation_setOutgoing(h, from);
      UE2FluxAnimation_setIncoming(h, to);
      EXPECT_EQ(number(startWithLayer(h, a)), 0);
    });
    EXPECT_EQ(last(69), f.type);
    t += 50;
    at(t);
    if (f.stop) run([&] { EXPECT_EQ(number(UE2Animation_stop(h)), 0); });
    t += 50;
    at(t);
    drain();
    ASSERT_EQ(seen.size(), 1u) << std::hex << f.type;
    EXPECT_EQ(seen[0].event, (uintptr_t)(f.stop ? Animation_Stopped : Animation_Finished)) << std::hex << f.type;
    EXPECT_EQ(last(77), 0);
    run([&] { UE2Animation_destroy(h); });
    std::swap(a, b); // the next transition starts from the page now shown
    std::swap(from, to);
    run([&] {
      Comp_lock(ctx);
      UIControl_Control_setVisible(impl(a), 1);
      Comp_unlock(ctx);
    });
  }
}

TEST_F(FluxTransitions, AStartWithoutALayerFailsAndKeepsTheControls) {
  IUnknownBaseClass *a = make(0, 0, 60, 40), *b = make(0, 0, 60, 40);
  run([&] {
    Comp_lock(ctx);
    IUnknownBaseClass *flux = IEffectClass_create(ctx, IEffectFluxClass_ID, nullptr, nullptr);
    IEffectFlux_Methods *m = (IEffectFlux_Methods *)flux->methodTable;
    IUnknown_release(m->setOutgoing(flux, a));
    IUnknown_release(m->setIncoming(flux, a));
    EXPECT_EQ(impl(a)->object.refCount, 3);
    UIControl_Control *c = impl(a);
    UnidispClient none = {nullptr, [](void *, UnidispIid) -> void * { return nullptr; }, nullptr, nullptr};
    UnidispClient *real = c->client;
    c->client = &none;
    IErrorClass *e = m->start(flux);
    c->client = real;
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(IErrorClass_getNumber(e), 8);
    IUnknown_release(e);
    EXPECT_EQ(impl(a)->object.refCount, 3);
    // Replacing a control drops the one held before.
    IUnknown_release(m->setIncoming(flux, b));
    EXPECT_EQ(impl(a)->object.refCount, 2);
    IUnknown_release(flux); // the destructor stops and lets both go
    EXPECT_EQ(impl(a)->object.refCount, 1);
    EXPECT_EQ(impl(b)->object.refCount, 1);
    Comp_unlock(ctx);
  });
}

} // namespace
