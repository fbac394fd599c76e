// Flux transitions on real controls: the effect sends its settings to the
// outgoing control's effects layer, animates the progress on the
// Conductor's clock and, at the end, shows the incoming control and hides
// the outgoing one; the UE2 kinds report the end on the command thread. The
// clock waits for the transition display's first frame, however slow.
#include "ui/animation/tests/ue2_animation_fixture.h"

#include <functional>
#include <vector>

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/effect_flux.h"
#include "ui/animation/flux.h"
#include "ui/animation/tests/effect_fixture.h"
#include "ui/controls/base/interactive.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/ue2/animation/ue2_flux_animation.h"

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

// Or the real transition display standing in for that layer.
UnidispClient *transitionDisplay;
void *displayQuery(void *, UnidispIid iid) { return UnidispClient_queryInterface(transitionDisplay, iid); }

// A Flux module that records the progress of every frame it draws.
std::vector<int32_t> drawnAt;
int fCreate(void **data, uint32_t, int, const void *, Wasp_Bitmap *a, Wasp_Bitmap *, Wasp_Bitmap *, Wasp_Bitmap *,
            Gpu_Texture *, Gpu_Texture *, int, int, int, int, Kelda_Context *) {
  *data = a;
  return 0;
}
void fDestroy(void *, Kelda_Context *) {}
int fCheck(uint32_t, const void *, Kelda_Context *) { return 1; }
int fProps(void *, const void *, Kelda_Context *) { return 0; }
int fAdvance(void *, Kelda_Context *, void *) { return 0; }
int fSkip(void *, Kelda_Context *) { return 0; }
void fProgress(void *, Kelda_Context *, int32_t progress, void *) { drawnAt.push_back(progress); }

// An incoming side that is slow to draw: each draw calls slowly first.
std::function<void()> slowly;
int (*patternRender)(void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *, const BoundingBox *,
                     const BoundingBox *, const UnidispChange *, int);
int slowRender(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
               const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int opacity) {
  slowly();
  return patternRender(object, dc, screen, origin, area, clip, change, opacity);
}

class FluxTransitions : public UE2AnimationTest {
protected:
  void SetUp() override {
    UE2AnimationTest::SetUp();
    run([&] {
      Comp_lock(ctx);
      if (!Rasteriser_slot(ctx)->edgeTuning) ASSERT_EQ(Wasp_initialise(ctx), 0);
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
      UIControl_Control *c = nullptr;
      EXPECT_EQ(UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                                UIControl_Interactive_Internal_create,
                                                UIControl_Interactive_Internal_destroy, &c),
                0);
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
  UE2Error *startWithLayer(UE2Animation *h, IUnknownBaseClass *outgoing,
                           void *(*query)(void *, UnidispIid) = layerQuery) {
    UIControl_Control *c = impl(outgoing);
    UnidispClient fake = {nullptr, query, nullptr, nullptr};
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

// A hidden incoming control has no client extent: its size and the place
// of its origin come from where the control would put its client, the
// origin at the extent's corner (not the control's own transform origin).
TEST_F(FluxTransitions, AHiddenIncomingControlSendsItsOwnPlace) {
  IUnknownBaseClass *a = make(0, 0, 60, 40), *b = make(0, 0, 50, 30);
  UE2Control *from = handleOver(a), *to = handleOver(b);
  UE2Animation *dissolve = nullptr;
  run([&] {
    Comp_lock(ctx);
    UIControl_Control *in = impl(b);
    UIControl_Control_setVisible(in, 0);
    in->transform.tx = 220;
    in->transform.ty = 360;
    in->publishedExtent = {220, 360, 270, 390};
    Comp_unlock(ctx);
    ASSERT_EQ(number(UE2DissolveAnimation_create(&app, nullptr, &dissolve)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_setOutgoing(dissolve, from)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_setIncoming(dissolve, to)), 0);
    EXPECT_EQ(number(startWithLayer(dissolve, a)), 0);
  });
  EXPECT_EQ(last(72), 50);
  EXPECT_EQ(last(73), 30);
  EXPECT_EQ(last(74), 0);
  EXPECT_EQ(last(75), 0);
  run([&] { UE2Animation_destroy(dissolve); });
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

// A dissolve of 500 ms drawn by the real transition display (with a module
// that records the progress of each frame) whose incoming side takes a
// second to draw.
class SlowTransition : public FluxTransitions {
protected:
  void SetUp() override {
    FluxTransitions::SetUp();
    if (HasFatalFailure()) return;
    RecordingManager_init(&man);
    man.origin = {10, 10};
    man.extent = {10, 10, 50, 40};
    PatternClient_init(&content, 10, 10, 40, 30, 0xFF0000);
    PatternClient_init(&partner, 0, 0, 40, 30, 0x00FF00);
    patternRender = partner.displayable.render;
    partner.displayable.render = slowRender;
    slowly = [this] { core->clockBase += 1000; };
    drawnAt.clear();
    run([&] {
      Comp_lock(ctx);
      ASSERT_EQ(Flux_initialise(ctx), 0);
      saved = Animation_slot(ctx)->flux->modules[FluxModule_Dissolve];
      Animation_slot(ctx)->flux->modules[FluxModule_Dissolve] = {fCreate, fDestroy, fCheck, fProps, fAdvance, fSkip, fProgress};
      ASSERT_EQ(UnidispEffectFlux_create(ctx, &content.base, &content.base, &man.base, &transitionDisplay), 0);
      screen = TestScreen_create(ctx, 64, 48, Pixel_Format_b5g6r5, 0, 0);
      Comp_unlock(ctx);
    });
    IUnknownBaseClass *a = make(0, 0, 60, 40), *b = make(0, 0, 60, 40);
    UE2Control *from = handleOver(a), *to = handleOver(b);
    run([&] {
      ASSERT_EQ(number(UE2DissolveAnimation_create(&app, nullptr, &dissolve)), 0);
      EXPECT_EQ(number(UE2DissolveAnimation_setDuration(dissolve, 500)), 0);
      EXPECT_EQ(number(UE2FluxAnimation_setWaitForFirstFrame(dissolve, 1)), 0);
      EXPECT_EQ(number(UE2DissolveAnimation_setOutgoing(dissolve, from)), 0);
      EXPECT_EQ(number(UE2DissolveAnimation_setIncoming(dissolve, to)), 0);
      EXPECT_EQ(number(startWithLayer(dissolve, a, displayQuery)), 0);
      // The incoming side is the slow one.
      send(71, (intptr_t)&partner.base);
      send(72, 40);
      send(73, 30);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Animation_destroy(dissolve);
      Comp_lock(ctx);
      UnidispClient_destroy(transitionDisplay);
      transitionDisplay = nullptr;
      Wasp_Screen_destroy(screen);
      if (Animation_slot(ctx)->flux != nullptr) {
        Animation_slot(ctx)->flux->modules[FluxModule_Dissolve] = saved;
        Flux_finalise(ctx);
      }
      Comp_unlock(ctx);
    });
    FluxTransitions::TearDown();
  }
  void send(uint32_t word, intptr_t value) {
    Animatee *animatee = (Animatee *)UnidispClient_queryInterface(transitionDisplay, iidUnidispAnimatee);
    Comp_lock(ctx);
    Animatee_sendMessage(animatee, word, value, 0);
    Comp_unlock(ctx);
  }
  // Frames step ms apart until the transition ends (at most frames of
  // them), the host drawing one after each step of the clock when draw is
  // set.
  void play(int frames, bool draw, uint32_t step = 16) {
    for (int frame = 0; frame < frames && seen.empty(); frame++) {
      if (draw)
        run([&] {
          Unidisp_WaspContext dc = {};
          Point o{10, 10};
          BoundingBox area{10, 10, 50, 40};
          IUnidispDisplayable *d =
              (IUnidispDisplayable *)UnidispClient_queryInterface(transitionDisplay, iidUnidispDisplayable);
          EXPECT_EQ(IUnidispDisplayable_render(d, &dc, screen, &o, &area, &area, nullptr, 255), 0);
        });
      at(core->clockBase + step);
      drain();
    }
  }
  RecordingManager man;
  PatternClient content, partner;
  Wasp_Screen *screen = nullptr;
  FluxModule saved = {};
  UE2Animation *dissolve = nullptr;
};

// The progress waits for the slow first frame, so the frames after it
// still show the dissolve part-way, and it ends a duration later.
TEST_F(SlowTransition, ASlowFirstFrameDoesNotCutTheTransitionShort) {
  play(100, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  EXPECT_EQ(partner.renders, 1); // one capture
  ASSERT_FALSE(drawnAt.empty());
  EXPECT_LT(drawnAt.front(), 0x100); // the first frame shows the start
  int partWay = 0;
  for (int32_t p : drawnAt) partWay += p > 0x2000 && p < 0xE000;
  EXPECT_GE(partWay, 10) << "frames drawn: " << drawnAt.size();
}

// A machine so busy that the progress is updated only once a second: the
// dissolve slows down to show its middle rather than leaping to its end.
TEST_F(SlowTransition, UpdatesFarApartStillShowTheMiddle) {
  slowly = [] {};
  play(20, true, 1000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  int partWay = 0;
  for (int32_t p : drawnAt) partWay += p > 0x1000 && p < 0xF000;
  EXPECT_GE(partWay, 3) << "frames drawn: " << drawnAt.size();
}

// A transition display that is never drawn does not hold the dissolve for
// ever: its clock runs after two seconds of waiting.
TEST_F(SlowTransition, AnUndrawnTransitionStillEnds) {
  uint32_t start = core->clockBase;
  play(2000 / 16 - 2, false);
  EXPECT_TRUE(seen.empty()) << "ended after " << core->clockBase - start << " ms";
  play(500 / 16 + 10, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  EXPECT_TRUE(drawnAt.empty());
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
