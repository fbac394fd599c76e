// The effect classes made by the element factory, with their defaults and
// UI-model definitions, and the UE2 effect and Flux transition handles
// over them.
#include "ui/animation/tests/ue2_animation_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "libraries/files/file_fss.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/animation/ue2_flux_animation.h"

namespace {

// Writes a few model definitions to a temporary directory, loads them as the system model and
// checks the effect classes against them, first directly and then through the UE2 handles. Most
// class values are read by position in the method table, and parameters() turns an object into a
// list of numbers that can be compared with a table row. Class tests run under the component lock
// through locked(), handle tests through run() alone. Many checks count references, so the order
// of releases matters.
const char Model[] = "#metadata {\n name: system;\n}\n"
                     "blur.soft {\n radius: 9;\n effect-style: box;\n}\n"
                     "colourise.green {\n colour: 0x00FF00;\n}\n"
                     "shadow.deep {\n color: 0x202020;\n radius: 7;\n glow-radius: 3;\n glow-threshold: 99;\n"
                     " effect-style: sharpen;\n offset: 6,-5;\n}\n"
                     "reflection.any {\n width: 50;\n fade: 9;\n}\n"
                     "flux.slow {\n duration: 900;\n repeats: 4;\n width: 11;\n colour: 0x80FF00;\n darkening: 12;\n"
                     " offset: 3,4;\n}\n";

class Effects : public UE2AnimationTest {
protected:
  void SetUp() override {
    UE2AnimationTest::SetUp();
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/effects-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the loader opens it.
    std::ofstream(dir + "/system.model") << Model;
    run([&] {
      // The file system comes up first because the model is loaded from a file. A failed ASSERT
      // leaves only this lambda, not SetUp.
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      ASSERT_EQ(UiModelMan_initialise(ctx), 0);
      ASSERT_EQ(UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, dir.c_str()), 0);
      ElementFactory_model = UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan);
    });
  }
  void TearDown() override {
    run([&] {
      // Cleared before the manager that gave out the model is finalised, so the factory is not
      // left with a dangling pointer. The directory is removed last, after the model manager and
      // the file system are down.
      ElementFactory_model = nullptr;
      UiModelMan_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    });
    std::filesystem::remove_all(dir);
    UE2AnimationTest::TearDown();
  }
  // Runs fn with the component lock held.
  void locked(const std::function<void()> &fn) {
    // fn is a function of its own, so a failed ASSERT inside it returns here and the unlock still
    // runs.
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  static int32_t slotValue(IUnknownBaseClass *e, int slot) { return ((IEffect_GetFn)((void **)e->methodTable)[slot])(e); }
  std::string dir;
};

// What each class holds, read through its getters.
std::vector<int32_t> parameters(IUnknownBaseClass *e) {
  // Reads a getter by its slot number. In Shadow and Tonemap each single value has its getter on
  // an even slot from 4 and its setter on the odd slot after it, which the setter test relies on
  // too.
  auto get = [&](int slot) { return ((IEffect_GetFn)((void **)e->methodTable)[slot])(e); };
  std::vector<int32_t> v;
  int32_t a = 0, b = 0, c = 0;
  switch (e->interfaceId) {
  case IEffectBlendClass_ID: return {get(4)};
  case IEffectBlurClass_ID: return {get(4), get(6)};
  case IEffectColouriseClass_ID: return {get(4)};
  case IEffectGreyClass_ID: IEffectGreyClass_getWeights(e, &a, &b, &c); return {a, b, c};
  case IEffectReflectionClass_ID: IEffectReflectionClass_getFade(e, &a, &b); return {get(4), a, b};
  case IEffectShadowClass_ID:
    IEffectShadowClass_getOffset(e, &a, &b);
    // The order is colour, radius, glow radius, glow threshold, style, then the offset pair; the
    // expected rows depend on it.
    return {get(4), get(6), get(8), get(10), get(12), a, b};
  case IEffectTonemapClass_ID:
    // Seven getters on slots 4, 6 and so on up to 16; with the last setter on 17 they account for
    // the 18 slots the table expects.
    for (int s = 4; s <= 16; s += 2) v.push_back(get(s));
    return v;
  case IEffectTonemapRgbClass_ID: {
    // The outputs start non-null, so the zeros expected later prove that the getter wrote null for
    // curves that are not set.
    IUnknownBaseClass *r = e, *g = e, *bl = e;
    IEffectTonemapRgbClass_get(e, &r, &g, &bl);
    return {r != nullptr, g != nullptr, bl != nullptr};
  }
  case IEffectFluxClass_ID: {
    IEffectFlux_Methods *m = (IEffectFlux_Methods *)e->methodTable;
    m->getInnerShadow(e, &a, &b);
    return {m->getDuration(e), m->getMinFrameInterval(e), m->getRepeats(e), m->getOuterShadow(e),
            m->getReverseColour(e), m->getDarkeningFactor(e), m->getFlags(e), a, b};
  }
  default: return {};
  }
}

TEST_F(Effects, EachClassHasItsDefaultsAndReadsItsDefinition) {
  struct Row {
    InterfaceID id;
    const char *name;
    int slots;
    // The part of a definition's name after the dot. It is looked up together with the class, so
    // blur.soft gives nothing to Blend or Grey, which keep their defaults under the same name.
    const char *style;
    std::vector<int32_t> defaults, styled;
  };
  // Blur goes from radius 5 to 9 and its style from 1 to 2 for box. Flux takes duration 900,
  // repeats 4, width 11 as outer shadow, the colour as reverse colour, darkening 12 and the offset
  // 3,4 as inner shadow; frame interval and flags are not in the model and keep their defaults.
  // The three grey weights add up to 65536.
  const Row rows[] = {
      {IEffectBlendClass_ID, "Blend", 6, "soft", {0x8000}, {0x8000}},
      {IEffectBlurClass_ID, "Blur", 8, "soft", {5, 1}, {9, 2}},
      {IEffectColouriseClass_ID, "Colourise", 6, "green", {0xFF0000}, {0x00FF00}},
      {IEffectGreyClass_ID, "Grey", 6, "soft", {19595, 38470, 7471}, {19595, 38470, 7471}},
      {IEffectReflectionClass_ID, "Reflection", 8, "any", {20, 128, 0}, {20, 128, 0}}, // the model is ignored
      {IEffectShadowClass_ID, "Shadow", 16, "deep", {0xFF, 5, 0, 255, 1, 0, -4}, {0x202020, 7, 3, 99, 0, 6, -5}},
      {IEffectTonemapRgbClass_ID, "Tonemap RGB", 6, nullptr, {0, 0, 0}, {0, 0, 0}},
      {IEffectTonemapClass_ID, "Tonemap", 18, nullptr, {0, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000},
       {0, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000}},
      {IEffectFluxClass_ID, "Flux", 27, "slow", {500, 0x7FFFFFFE, 0, 0, 0, 0, 0, 0, 0},
       {900, 0x7FFFFFFE, 4, 11, 0x80FF00, 12, 0, 3, 4}},
  };
  locked([&] {
    // No context and an id that names no effect class both give null rather than an object.
    EXPECT_EQ(IEffectClass_create(nullptr, IEffectBlendClass_ID, nullptr, nullptr), nullptr);
    EXPECT_EQ(IEffectClass_create(ctx, 0x1000009, nullptr, nullptr), nullptr);
    for (const Row &r : rows) {
      IUnknownBaseClass *plain = IEffectClass_create(ctx, r.id, nullptr, nullptr);
      IUnknownBaseClass *styled = IEffectClass_create(ctx, r.id, ElementFactory_model, r.style);
      ASSERT_NE(plain, nullptr) << r.name;
      ASSERT_NE(styled, nullptr) << r.name;
      EXPECT_EQ(plain->methodCount, r.slots) << r.name;
      char *name = ((IEffect_Methods *)plain->methodTable)->getName(plain);
      EXPECT_STREQ(name, r.name);
      Pal_Mem_free(name);
      EXPECT_EQ(parameters(plain), r.defaults) << r.name;
      EXPECT_EQ(parameters(styled), r.styled) << r.name << " " << (r.style ? r.style : "");
      // Id 0 and the class's own answer with a reference; others do not.
      EXPECT_EQ(IUnknown_queryInterface(plain, 0), plain);
      EXPECT_EQ(IUnknown_queryInterface(plain, r.id), plain);
      // Flipping the lowest bit makes an id that is neither 0 nor the class's own.
      EXPECT_EQ(IUnknown_queryInterface(plain, r.id ^ 1), nullptr);
      // One reference from creation plus one from each of the two answered queries; the refused
      // query adds none. That is why three releases follow.
      EXPECT_EQ(plain->refCount, 3);
      IUnknown_release(plain);
      IUnknown_release(plain);
      IUnknown_release(plain);
      IUnknown_release(styled);
    }
    // The flux type word and easing start at 0x3004 and 0.
    IUnknownBaseClass *flux = IEffectClass_create(ctx, IEffectFluxClass_ID, nullptr, nullptr);
    // All three start at -1, so a form and curve of 0 must have been written by the getter.
    int32_t form = -1, curve = -1, type = -1;
    ((IEffectFlux_Methods *)flux->methodTable)->getType(flux, &form, &curve, &type);
    EXPECT_EQ(form, 0);
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(type, 0x3004);
    IUnknown_release(flux);
  });
}

TEST_F(Effects, SettersStoreUncheckedAndNullObjectsAreRefused) {
  locked([&] {
    IUnknownBaseClass *shadow = IEffectClass_create(ctx, IEffectShadowClass_ID, nullptr, nullptr);
    IUnknownBaseClass *grey = IEffectClass_create(ctx, IEffectGreyClass_ID, nullptr, nullptr);
    IUnknownBaseClass *tone = IEffectClass_create(ctx, IEffectTonemapClass_ID, nullptr, nullptr);
    void **s = (void **)shadow->methodTable;
    // Slots 5, 7, 9, 11 and 13 get -82, -84, -86, -88 and -90: each field has its own value, so a
    // setter that hit another field would show. Negative radii come back as given, since nothing
    // is clamped.
    for (int slot = 5; slot <= 13; slot += 2) EXPECT_EQ(((IEffect_SetFn)s[slot])(shadow, -77 - slot), nullptr);
    EXPECT_EQ(IEffectShadowClass_setOffset(shadow, -1, 9999), nullptr);
    EXPECT_EQ(parameters(shadow), (std::vector<int32_t>{-82, -84, -86, -88, -90, -1, 9999}));
    EXPECT_EQ(IEffectGreyClass_setWeights(grey, 1, 2, 3), nullptr);
    EXPECT_EQ(parameters(grey), (std::vector<int32_t>{1, 2, 3}));
    void **t = (void **)tone->methodTable;
    // Each setter stores its own slot number, so the getter on slot 4 has to give 5, the one on
    // slot 6 gives 7, and so on.
    for (int slot = 5; slot <= 17; slot += 2) EXPECT_EQ(((IEffect_SetFn)t[slot])(tone, slot), nullptr);
    EXPECT_EQ(parameters(tone), (std::vector<int32_t>{5, 7, 9, 11, 13, 15, 17}));
    // A null object: setters give error 8, single getters 0, others write nothing.
    auto code = [](IErrorClass *e) {
      // Turns an error into its number, with 0 for none, and gives back the reference that came
      // with it.
      int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
      IUnknown_release(e);
      return n;
    };
    // The table is borrowed from the shadow object above, as a null object has none to call
    // through.
    EXPECT_EQ(code(((IEffect_SetFn)s[7])(nullptr, 1)), 8);
    EXPECT_EQ(((IEffect_GetFn)s[6])(nullptr), 0);
    EXPECT_EQ(code(IEffectGreyClass_setWeights(nullptr, 1, 2, 3)), 8);
    int32_t a = 5, b = 6, c = 7;
    IEffectGreyClass_getWeights(nullptr, &a, &b, &c);
    EXPECT_EQ(a + b + c, 18);
    EXPECT_EQ(code(IEffectBlendClass_setLevel(nullptr, 1)), 8);
    EXPECT_EQ(IEffectBlendClass_getLevel(nullptr), 0);
    for (IUnknownBaseClass *e : {shadow, grey, tone}) IUnknown_release(e);
  });
}

TEST_F(Effects, ToneCurvesPerChannelHoldTheirCurves) {
  locked([&] {
    IUnknownBaseClass *rgb = IEffectClass_create(ctx, IEffectTonemapRgbClass_ID, nullptr, nullptr);
    IUnknownBaseClass *red = IEffectClass_create(ctx, IEffectTonemapClass_ID, nullptr, nullptr);
    IUnknownBaseClass *blue = IEffectClass_create(ctx, IEffectTonemapClass_ID, nullptr, nullptr);
    EXPECT_EQ(IEffectTonemapRgbClass_set(rgb, red, nullptr, blue), nullptr);
    EXPECT_EQ(red->refCount, 2);
    IUnknown_release(red); // the application lets its curve go: the effect's stays usable
    // g starts as red to show that an unset channel is overwritten with null.
    IUnknownBaseClass *r = nullptr, *g = red, *b = nullptr;
    IEffectTonemapRgbClass_get(rgb, &r, &g, &b);
    EXPECT_EQ(r, red);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(IEffectTonemapRgbClass_set(rgb, blue, nullptr, blue), nullptr); // red replaced, blue kept
    // One reference is the test's, one is for the red channel and one for the blue. So the get
    // above handed out none, and setting blue over itself left its channel with a single
    // reference.
    EXPECT_EQ(blue->refCount, 3);
    IUnknown_release(rgb); // drops both of blue's
    EXPECT_EQ(blue->refCount, 1);
    IUnknown_release(blue);
  });
}

TEST_F(Effects, FluxHoldsOneSinkAndNeedsBothControls) {
  locked([&] {
    IUnknownBaseClass *flux = IEffectClass_create(ctx, IEffectFluxClass_ID, nullptr, nullptr);
    IEffectFlux_Methods *m = (IEffectFlux_Methods *)flux->methodTable;
    IAnimationEventClass *sink = IAnimationEventClass_new(ctx), *other = IAnimationEventClass_new(ctx);
    auto code = [](IErrorClass *e) {
      int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
      IUnknown_release(e);
      return n;
    };
    EXPECT_EQ(code(m->registerForEvents(flux, nullptr, 1)), 8);
    EXPECT_EQ(code(m->registerForEvents(flux, &sink->base, 1)), 0);
    EXPECT_EQ(code(m->registerForEvents(flux, &other->base, 1)), 8); // one at a time
    EXPECT_EQ(code(m->registerForEvents(flux, &other->base, 0)), 8); // not the one held
    // The test's reference and the effect's; the refused calls in between changed nothing.
    EXPECT_EQ(sink->base.refCount, 2);
    EXPECT_EQ(code(m->registerForEvents(flux, &sink->base, 0)), 0);
    EXPECT_EQ(sink->base.refCount, 1);
    EXPECT_EQ(code(m->start(flux)), 8); // neither control set
    EXPECT_EQ(code(m->stop(nullptr)), 0);
    EXPECT_EQ(code(m->setType(flux, 2, 0x10, 0x7005)), 0);
    int32_t form = 0, curve = 0, type = 0;
    // An output may be left out: curve is skipped while the other two are filled.
    EXPECT_EQ(code(m->getType(flux, &form, nullptr, &type)), 0);
    EXPECT_EQ(form, 2);
    EXPECT_EQ(type, 0x7005);
    EXPECT_EQ(code(m->getType(nullptr, &form, &curve, &type)), 8);
    IUnknownBaseClass_release(&sink->base);
    IUnknownBaseClass_release(&other->base);
    IUnknown_release(flux);
  });
}

/* ---- UE2 effect handles ------------------------------------------------------------------------ */

TEST_F(Effects, UE2EffectHandlesGetAndSetTheirParameters) {
  run([&] {
    UE2EffectBlend *blend = nullptr;
    UE2EffectGrey *grey = nullptr;
    UE2EffectShadow *shadow = nullptr;
    EXPECT_EQ(number(UE2EffectBlend_create(nullptr, nullptr, &blend)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2EffectBlend_create(&app, nullptr, nullptr)), UE2Error_BadArgument);
    ASSERT_EQ(number(UE2EffectBlend_create(&app, nullptr, &blend)), 0);
    ASSERT_EQ(number(UE2EffectGrey_create(&app, nullptr, &grey)), 0);
    ASSERT_EQ(number(UE2EffectShadow_create(&app, "deep", &shadow)), 0);
    EXPECT_EQ(blend->interface->refCount, 1); // the handle's only
    int32_t v = -1;
    EXPECT_EQ(number(UE2EffectBlend_getLevel(blend, &v)), 0);
    EXPECT_EQ(v, 0x8000);
    EXPECT_EQ(number(UE2EffectBlend_setLevel(blend, 0x4000)), 0);
    EXPECT_EQ(number(UE2EffectBlend_getLevel(blend, &v)), 0);
    EXPECT_EQ(v, 0x4000);
    EXPECT_EQ(number(UE2EffectShadow_getRadius(shadow, &v)), 0);
    EXPECT_EQ(v, 7); // from the model
    struct {
      UE2Error *(*set)(UE2EffectShadow *, int32_t);
      UE2Error *(*get)(UE2EffectShadow *, int32_t *);
      // What the getter leaves in the output on a null handle. Colour and style use 0 here,
      // although a new shadow object starts with 0xFF and 1.
      int32_t fallback;
    } pairs[] = {{UE2EffectShadow_setColour, UE2EffectShadow_getColour, 0},
                 {UE2EffectShadow_setRadius, UE2EffectShadow_getRadius, 5},
                 {UE2EffectShadow_setGlowRadius, UE2EffectShadow_getGlowRadius, 0},
                 {UE2EffectShadow_setGlowThreshold, UE2EffectShadow_getGlowThreshold, 255},
                 {UE2EffectShadow_setStyle, UE2EffectShadow_getStyle, 0}};
    // The values run from 41 to 45, a different one per pair, so a getter that read another
    // parameter would not match.
    int32_t n = 40;
    for (auto &p : pairs) {
      EXPECT_EQ(number(p.set(shadow, ++n)), 0);
      EXPECT_EQ(number(p.get(shadow, &v)), 0);
      EXPECT_EQ(v, n);
      // A null handle: UE2Error_InvalidHandle, and the default left in the out.
      EXPECT_EQ(number(p.get(nullptr, &v)), UE2Error_InvalidHandle);
      EXPECT_EQ(v, p.fallback);
      EXPECT_EQ(number(p.get(shadow, nullptr)), UE2Error_BadArgument);
      EXPECT_EQ(number(p.set(nullptr, 1)), UE2Error_InvalidHandle);
    }
    int32_t x = 0, y = 0;
    EXPECT_EQ(number(UE2EffectShadow_setOffset(shadow, -3, 8)), 0);
    EXPECT_EQ(number(UE2EffectShadow_getOffset(shadow, &x, &y)), 0);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(number(UE2EffectShadow_getOffset(shadow, &x, nullptr)), UE2Error_BadArgument);
    int32_t r = 1, g = 2, b = 3;
    // One missing output fails the whole call: r and b keep 1 and 3, which the sum of 4 checks.
    EXPECT_EQ(number(UE2EffectGrey_getWeights(grey, &r, nullptr, &b)), UE2Error_BadArgument);
    EXPECT_EQ(r + b, 4); // nothing written
    EXPECT_EQ(number(UE2EffectGrey_setWeights(grey, 10, 20, 30)), 0);
    EXPECT_EQ(number(UE2EffectGrey_getWeights(grey, &r, &g, &b)), 0);
    EXPECT_EQ(r + g + b, 60);
    // A handle without owner is refused.
    UE2Effect orphan = *blend;
    // The copy shares blend's interface without a reference of its own, so it stays on the stack
    // and is not passed to destroy.
    orphan.owner = nullptr;
    EXPECT_EQ(number(UE2EffectBlend_setLevel(&orphan, 1)), UE2Error_InvalidHandle);
    EXPECT_EQ(UE2Effect_getInterface(shadow), shadow->interface);
    EXPECT_EQ(UE2Effect_getInterface(nullptr), nullptr);
    UE2EffectBlend_destroy(blend);
    UE2EffectGrey_destroy(grey);
    UE2EffectShadow_destroy(shadow);
    UE2EffectShadow_destroy(nullptr);
    // Without a control manager nothing is made and the out stays.
    UE2ClientContext *bare = UE2Client_initialise();
    UE2Handle other{bare};
    // A recognisable non-null address that is only compared and not followed; it shows that a
    // failed create leaves the output alone.
    UE2EffectBlend *untouched = (UE2EffectBlend *)&other;
    EXPECT_EQ(number(UE2EffectBlend_create(&other, nullptr, &untouched)), UE2Error_NoComponent);
    EXPECT_EQ(untouched, (UE2EffectBlend *)&other);
  });
}

/* ---- Flux transition handles -------------------------------------------------------------------- */

TEST_F(Effects, TransitionKindsFixTheirTypeWords) {
  // Pairs each create function with the type word its handle must report. That word replaces the
  // 0x3004 a bare flux object starts with.
  struct Kind {
    UE2Error *(*create)(void *, const char *, UE2Animation **);
    int32_t type;
  } kinds[] = {{UE2DissolveAnimation_create, 1},    {UE2FlipAnimation_create, 0x1000},
               {UE2BlindsAnimation_create, 0x2000}, {UE2WipeAnimation_create, 0x3000},
               {UE2CoverAnimation_create, 0x4000},  {UE2DisplaceAnimation_create, 0x5000}};
  run([&] {
    for (const Kind &k : kinds) {
      UE2Animation *h = nullptr;
      EXPECT_EQ(number(k.create(&app, nullptr, nullptr)), UE2Error_BadArgument);
      ASSERT_EQ(number(k.create(&app, nullptr, &h)), 0);
      int32_t form = -1, curve = -1, type = -1;
      EXPECT_EQ(number(UE2FluxAnimation_getType(h, &form, &curve, &type)), 0);
      EXPECT_EQ(type, k.type);
      EXPECT_EQ(form + curve, 0);
      EXPECT_NE(h->sink, nullptr);
      EXPECT_NE(h->destroy, nullptr);
      UE2Animation_destroy(h);
    }
    UE2Animation *blinds = nullptr, *flip = nullptr, *dissolve = nullptr, *cover = nullptr, *wipe = nullptr;
    ASSERT_EQ(number(UE2BlindsAnimation_create(&app, nullptr, &blinds)), 0);
    int32_t form = 0, curve = 0, type = 0;
    EXPECT_EQ(number(UE2BlindsAnimation_setType(blinds, 1, 4, 0x2001)), 0);
    // Blinds accept 0x2001 but refuse this word, and the refused call stores nothing: form 1 and
    // the first word are still there afterwards.
    EXPECT_EQ(number(UE2BlindsAnimation_setType(blinds, 2, 8, 0x2002)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2BlindsAnimation_getType(blinds, &form, &curve, &type)), 0);
    EXPECT_EQ(type, 0x2001);
    EXPECT_EQ(form, 1);
    EXPECT_EQ(number(UE2BlindsAnimation_setNumBlinds(blinds, 12)), 0);
    int32_t count = 0;
    EXPECT_EQ(number(UE2BlindsAnimation_getNumBlinds(blinds, &count)), 0);
    EXPECT_EQ(count, 12);
    ASSERT_EQ(number(UE2FlipAnimation_create(&app, nullptr, &flip)), 0);
    EXPECT_EQ(number(UE2FlipAnimation_addReflections(flip)), 0);
    EXPECT_EQ(number(UE2FlipAnimation_addBounceBack(flip)), 0);
    int32_t flags = 0;
    EXPECT_EQ(number(UE2FluxAnimation_getFlags(flip, &flags)), 0);
    // Bits 2 and 4, one from each add call; the second call keeps the first one's bit.
    EXPECT_EQ(flags, 6);
    ASSERT_EQ(number(UE2DissolveAnimation_create(&app, "slow", &dissolve)), 0);
    // Dissolve has no type word to pass, and its word is still 1 after the form and curve change.
    EXPECT_EQ(number(UE2DissolveAnimation_setType(dissolve, 2, 12)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_getType(dissolve, &form, &curve)), 0);
    EXPECT_EQ(form, 2);
    EXPECT_EQ(curve, 12);
    EXPECT_EQ(number(UE2FluxAnimation_getType(dissolve, nullptr, nullptr, &type)), 0);
    EXPECT_EQ(type, 1);
    int32_t ms = 0;
    EXPECT_EQ(number(UE2DissolveAnimation_getDuration(dissolve, &ms)), 0);
    EXPECT_EQ(ms, 900); // from the "slow" definition
    EXPECT_EQ(number(UE2DissolveAnimation_addRipples(dissolve)), 0);
    EXPECT_EQ(number(UE2DissolveAnimation_addRipples(dissolve)), 0);
    EXPECT_EQ(number(UE2FluxAnimation_getFlags(dissolve, &flags)), 0);
    EXPECT_EQ(flags, 1);
    ASSERT_EQ(number(UE2CoverAnimation_create(&app, nullptr, &cover)), 0);
    EXPECT_EQ(number(UE2CoverAnimation_setType(cover, 0, 0, 0x4003)), 0);
    EXPECT_EQ(number(UE2CoverAnimation_getType(cover, nullptr, nullptr, &type)), 0);
    EXPECT_EQ(type, 0x4003);
    ASSERT_EQ(number(UE2WipeAnimation_create(&app, nullptr, &wipe)), 0);
    // With 4 already set, adding ripples twice gives 4 | 1 = 5; a sum would have given 6.
    EXPECT_EQ(number(UE2FluxAnimation_setFlags(wipe, 4)), 0);
    EXPECT_EQ(number(UE2WipeAnimation_addRipples(wipe)), 0);
    EXPECT_EQ(number(UE2WipeAnimation_addRipples(wipe)), 0);
    EXPECT_EQ(number(UE2FluxAnimation_getFlags(wipe, &flags)), 0);
    EXPECT_EQ(flags, 5);
    // The reverse colour packs its alpha into the top byte.
    EXPECT_EQ(number(UE2FluxAnimation_setReverseColour(wipe, 0x7700FF80, 128)), 0);
    int32_t colour = 0;
    uint8_t alpha = 0;
    EXPECT_EQ(number(UE2FluxAnimation_getReverseColour(wipe, &colour, &alpha)), 0);
    // The 0x77 on top of the colour passed in is dropped and the alpha of 128 takes its place.
    EXPECT_EQ(colour, 0x00FF80);
    EXPECT_EQ(alpha, 128);
    // The colour output may be null here, whereas the inner shadow below needs both of its
    // outputs.
    EXPECT_EQ(number(UE2FluxAnimation_getReverseColour(wipe, nullptr, &alpha)), 0);
    int32_t a = 0, b = 0;
    EXPECT_EQ(number(UE2FluxAnimation_setInnerShadow(wipe, 3, 4)), 0);
    EXPECT_EQ(number(UE2FluxAnimation_getInnerShadow(wipe, &a, &b)), 0);
    EXPECT_EQ(a * 10 + b, 34);
    EXPECT_EQ(number(UE2FluxAnimation_getInnerShadow(wipe, &a, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2FluxAnimation_getDuration(nullptr, &ms)), UE2Error_InvalidHandle);
    // ms held 900 from the dissolve handle; the call on a null handle resets it to 0.
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(number(UE2FluxAnimation_stop(nullptr)), 0);
    EXPECT_EQ(number(UE2WipeAnimation_setIncoming(wipe, nullptr)), 0); // nothing to hold
    // A second holder keeps the sink and the effect across one destroy.
    wipe->refCount++;
    IUnknownBaseClass *effect = wipe->interface;
    // With the count raised, this destroy gives up only one holder, so wipe can still be read
    // afterwards. The loop below has to destroy wipe once more to drop the last one, which is why
    // it stays in the list.
    UE2Animation_destroy(wipe);
    EXPECT_EQ(wipe->interface, effect);
    EXPECT_EQ(effect->refCount, 1);
    EXPECT_EQ(wipe->sink->base.refCount, 1);
    for (UE2Animation *h : {blinds, flip, dissolve, cover, wipe}) UE2Animation_destroy(h);
  });
}

} // namespace
