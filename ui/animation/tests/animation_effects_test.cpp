// The animation effects layer over a content client and a recording
// manager, with recording effect clients: the takeover of the client's
// record, alpha, the transform, caching, page-turn, 3D, warp and Flux rules,
// and neutral values removing the effect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/display_slot.h"
#include "libraries/display/effect_layer.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "ui/animation/animation_effects.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/effect_transform.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

// Wraps a test client in an animation layer, sends numbered property messages through the client's
// animatee interface, and checks which effect the layer then holds and what that effect was told.
// The layer stores a property and, depending on its value, makes, keeps or drops an effect.
// Recording effects write to one global log that a new rig clears, so the log speaks for the rig
// made last. A rig puts the effect makers in place before a property can be sent, and puts the
// defaults back after destroying the client.
struct Sent {
  uint32_t word;
  intptr_t value;
  int32_t size;
};

// An effect client that records what it is sent and answers 1.
struct RecEffect {
  UnidispClient base;
  IUnidispRefMan refMan;
  Animatee animatee;
  int kind;
  int option;
  std::vector<Sent> sent;
  EffectTransform_Matrix62 matrix;
};

// Shared by the makers, the destroy callback and the tests. current is the newest effect still
// alive, or null, and is not owned here.
struct Log {
  std::vector<std::string> made;   // "cache 2", "transform 0", ...
  std::vector<int> destroyed;      // kinds
  RecEffect *current = nullptr;
  bool failAll = false;
} logged;

void *recQuery(void *object, UnidispIid iid) {
  RecEffect *e = (RecEffect *)object;
  if (iid == iidUnidispAnimatee) return &e->animatee;
  if (iid == iidUnidispRefMan) return &e->refMan;
  return nullptr;
}

// Steps back from the embedded animatee to the record that holds it. Values are kept raw, so a
// pointer is logged as an address, but a 24-byte matrix is copied at once so that a test can read
// it without relying on the sender's buffer.
int recMessage(Animatee *a, uint32_t word, intptr_t value, int32_t size) {
  RecEffect *e = (RecEffect *)((char *)a - offsetof(RecEffect, animatee));
  e->sent.push_back({word, value, size});
  if (word == 62 && size == 24) e->matrix = *(const EffectTransform_Matrix62 *)value;
  return 1;
}

// Builds a heap record that its own destroy callback deletes, so its life is up to the layer that
// receives it. With failAll set it returns 1, leaves *out null and logs nothing.
int make(int kind, int option, UnidispClient *manager, UnidispClient **out, const char *name) {
  *out = nullptr;
  if (logged.failAll) return 1;
  RecEffect *e = new RecEffect();
  UnidispClient_initialise(&e->base, recQuery, [](void *o) {
    RecEffect *r = (RecEffect *)o;
    logged.destroyed.push_back(r->kind);
    // Cleared only when it names this effect: if a replacement was made before the old effect is
    // destroyed, current already names the new one.
    if (logged.current == r) logged.current = nullptr;
    delete r;
  });
  e->base.object = e;
  IUnidispRefMan_initialise(&e->refMan, manager);
  Animatee_initialise(&e->animatee, nullptr, recMessage, [](Animatee *) {});
  e->kind = kind;
  e->option = option;
  logged.made.push_back(std::string(name) + " " + std::to_string(option));
  logged.current = e;
  *out = &e->base;
  return 0;
}

// The number each maker passes first is the kind that destroyed records, so a cache and then a
// transform leave 1, 6 there.
const UnidispAnimation_EffectMakers Recording = {
    [](Kelda_Context *, UnidispClient *, UnidispClient *, int option, UnidispClient *m, UnidispClient **out) {
      return make(6, option, m, out, "transform");
    },
    [](Kelda_Context *, UnidispClient *, UnidispClient *, UnidispClient *m, int mode, UnidispClient **out) {
      return make(1, mode, m, out, "cache");
    },
    [](Kelda_Context *, UnidispClient *, UnidispClient *, UnidispClient *m, UnidispClient **out) {
      return make(3, 0, m, out, "3d");
    },
    [](Kelda_Context *, UnidispClient *, UnidispClient *, UnidispClient *m, UnidispClient **out) {
      return make(4, 0, m, out, "flux");
    },
    [](Kelda_Context *, UnidispClient *, UnidispClient *, UnidispClient *m, UnidispClient **out) {
      return make(5, 0, m, out, "pageturn");
    },
    [](Kelda_Context *, UnidispClient *, UnidispClient *, UnidispClient *m, UnidispClient **out) {
      return make(7, 0, m, out, "warp");
    },
};

// One wrapped client per test. The content stands at (20, 10) and measures 40 by 30, which gives
// the manager's extent 20, 10, 60, 40.
struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingManager man;
  PatternClient content;
  UnidispAnimation *layer = nullptr;
  explicit Rig(bool recording = true) {
    logged = Log();
    EXPECT_EQ(UnidispAnimation_Test_setEffects(ctx, recording ? &Recording : nullptr), 0);
    RecordingManager_init(&man);
    man.origin = {20, 10};
    man.extent = {20, 10, 60, 40};
    PatternClient_init(&content, 20, 10, 40, 30, 0xFF);
    IUnidispRefMan_setManager(&content.refMan, &man.base);
    EXPECT_EQ(UnidispAnimation_wrap(ctx, &content.base), 0);
    layer = (UnidispAnimation *)content.base.object;
  }
  ~Rig() {
    // The wrapped client goes while this rig's makers are still installed; the defaults return
    // after it.
    UnidispClient_destroy(&content.base);
    EXPECT_EQ(UnidispAnimation_Test_setEffects(ctx, nullptr), 0);
  }
  // Asks the client for its animatee on each call, which after wrapping is the layer's. Returns
  // the handler's answer: 1 accepted, 0 refused.
  int send(uint32_t word, intptr_t value, int32_t size = 0) {
    Animatee *a = (Animatee *)UnidispClient_queryInterface(&content.base, iidUnidispAnimatee);
    return Animatee_sendMessage(a, word, value, size);
  }
  std::vector<uint32_t> sentWords() {
    std::vector<uint32_t> w;
    if (logged.current)
      for (const Sent &s : logged.current->sent) w.push_back(s.word);
    return w;
  }
};

// Checks which interfaces the layer answers itself and which still come from the content, then the
// path from content to layer to real manager.
TEST(AnimationLayer, TakesTheClientOverInPlace) {
  {
    Rig r;
    UnidispClient *c = &r.content.base;
    EXPECT_EQ(UnidispClient_queryInterface(c, iidUnidispDisplayable), &r.layer->displayable);
    EXPECT_EQ(UnidispClient_queryInterface(c, iidUnidispAlpha), &r.layer->alpha);
    EXPECT_EQ(UnidispClient_queryInterface(c, iidUnidispChangeMan), &r.layer->changeMan);
    EXPECT_EQ(UnidispClient_queryInterface(c, iidUnidispShowing), &r.content.showing); // the inner client's
    // The content reports to the layer; the layer keeps the real manager.
    EXPECT_EQ(r.content.refMan.manager, &r.layer->ownClient);
    EXPECT_EQ(UnidispChangeMan_getManager(c), &r.man.base);
    EXPECT_EQ(UnidispClient_queryInterface(&r.layer->ownClient, iidUnidispManClient), &r.layer->manClient);
    // Without an effect the content's manager calls reach the real manager.
    UnidispManager_updateClientArea(r.content.refMan.manager, c, BoundingBox_getMax(), nullptr);
    EXPECT_EQ(r.man.count("update"), 1);
  }
  // Destroying the client destroys the inner client too (in the Rig's end).
  PatternClient p;
  PatternClient_init(&p, 0, 0, 1, 1, 0);
  EXPECT_EQ(UnidispAnimation_wrap(KeldaTest_context(), &p.base), 0);
  UnidispClient_destroy(&p.base);
  EXPECT_EQ(p.destroyed, 1);
}

// A bitmap effect put on a client the layer has taken over sits between
// the layer and the real manager: a content update climbs once to that
// manager (it went round the two layers for ever).
TEST(AnimationLayer, ABitmapEffectOverTheLayerReachesTheRealManager) {
  Rig r;
  UnidispClient *c = &r.content.base;
  ASSERT_EQ(UnidispLayerBitmapEffect_initialise(r.ctx, c), 0);
  ASSERT_EQ(UnidispChangeMan_getManager(c), &r.man.base);
  // Counted once the effect is in place, so an update caused by installing it does not matter.
  int before = r.man.count("update");
  UnidispManager_updateClientArea(r.content.refMan.manager, c, BoundingBox_getMax(), nullptr);
  EXPECT_EQ(r.man.count("update"), before + 1);
}

// Preparing succeeds with or without the engine, but the client is wrapped only once the engine
// has installed its hook in the display slot.
TEST(AnimationLayer, PrepareReachesTheLayerThroughTheEngineHook) {
  Kelda_Context *ctx = KeldaTest_context();
  PatternClient p;
  PatternClient_init(&p, 0, 0, 1, 1, 0);
  ASSERT_EQ(Display_slot(ctx)->animationHooks, nullptr);
  EXPECT_EQ(UnidispAnimation_prepareForAnimation(ctx, &p.base), 0);
  EXPECT_EQ(p.base.object, &p); // no layer without the animation engine
  ASSERT_EQ(UnidispAnimation_initialise(ctx), 0);
  EXPECT_EQ(UnidispAnimation_prepareForAnimation(ctx, &p.base), 0);
  EXPECT_NE(p.base.object, &p);
  // The engine goes before the wrapped client, so the layer has to outlive the hook that made it.
  UnidispAnimation_finalise(ctx);
  EXPECT_EQ(Display_slot(ctx)->animationHooks, nullptr);
  EXPECT_EQ(Animation_slot(ctx)->flux, nullptr);
  UnidispClient_destroy(&p.base);
}

// The alpha starts at 255, so sending 255 causes no update. A real change causes one update and
// one transparency notice.
TEST(AnimationLayer, AlphaRepaintsOnlyOnChangeAndScalesRendering) {
  Rig r;
  EXPECT_EQ(r.send(9, 255), 1);
  EXPECT_EQ(r.man.count("update"), 0);
  EXPECT_EQ(r.send(9, 0x180), 1); // the low 8 bits: 128
  EXPECT_EQ(r.man.count("update"), 1);
  EXPECT_EQ(r.man.count("transparency"), 1);
  EXPECT_EQ(r.send(9, 128), 1);
  EXPECT_EQ(r.man.count("update"), 1);
  int32_t a = 0;
  EXPECT_EQ(r.send(9 | Animatee_Get, (intptr_t)&a, 4), 1);
  EXPECT_EQ(a, 128);
  EXPECT_EQ(r.send(9 | Animatee_Get, (intptr_t)&a, 1), 0);
  EXPECT_EQ(r.send(9, 1, 4), 0);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.content.base, iidUnidispDisplayable);
  Point o = {0, 0};
  BoundingBox b = {0, 0, 1, 1};
  IUnidispDisplayable_render(d, nullptr, nullptr, &o, &b, &b, nullptr, 255);
  // The layer's alpha scales the caller's opacity. For alpha 128, 255 * 129 * 128 is 4210560,
  // which shifted right by 15 gives 128; an opacity of 100 gives 50.
  EXPECT_EQ(r.content.lastOpacity, (255 * 129 * 128) >> 15);
  IUnidispDisplayable_render(d, nullptr, nullptr, &o, &b, &b, nullptr, 100);
  EXPECT_EQ(r.content.lastOpacity, (100 * 129 * 128) >> 15);
  EXPECT_EQ(IUnidispDisplayable_isTransparent(d), 1); // faded
}

// Translations are 16.16 and round down to whole pixels before the layer decides whether an effect
// is needed. The steps share one layer, so a move that made an effect is set back to 0 before the
// next property.
TEST(AnimationLayer, TransformBelowOnePixelMakesNoEffect) {
  Rig r;
  struct Step {
    uint32_t property;
    int32_t value;
    bool effect;
    int32_t tx, ty;
  } steps[] = {
      {16, 0x8000, false, 0, 0},   // half a pixel right: rounds down to 0
      {16, -0x8000, true, -1, 0},  // half a pixel left counts as -1
      {16, 0, false, 0, 0},
      {15, 0, false, 0, 0},        // no rotation
      {12, 0x10000, false, 0, 0},  // unit scale
      {17, 0x30000, true, 0, 3},   // three pixels
      {17, 0, false, 0, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << s.property << " " << s.value);
    EXPECT_EQ(r.send(s.property, s.value), 1);
    EXPECT_EQ(r.layer->effect != nullptr, s.effect);
    if (s.effect) {
      EXPECT_EQ(r.layer->kind, UnidispAnimation_Transform);
      EXPECT_EQ(logged.current->matrix.tx, s.tx);
      EXPECT_EQ(logged.current->matrix.ty, s.ty);
    }
  }
  // Seven steps make two effects, one for -0x8000 and one for the three pixels.
  EXPECT_EQ(logged.made, (std::vector<std::string>{"transform 0", "transform 0"}));
  int32_t v = 0;
  EXPECT_EQ(r.send(12 | Animatee_Get, (intptr_t)&v, 4), 1);
  EXPECT_EQ(v, 0x10000);
}

TEST(AnimationLayer, CombinedTransformAppliesTheStepsInOrder) {
  Rig r;
  r.send(10, 0x20000);          // origin offset x 2
  r.send(12, 0x20000);          // scale 2: the offset becomes 4
  r.send(15, 90 << 16);         // quarter turn: (4, 0) -> (0, 4)
  r.send(16, 0x10000);          // then 1 right
  ASSERT_NE(logged.current, nullptr);
  const EffectTransform_Matrix62 &m = logged.current->matrix;
  // A scale of 2 turned by 90 degrees: a is 2 * cos 90 = 0, b is 2 * sin 90 = 2 (0x20000), and c
  // is -b. The tolerance allows for rounding in the lowest bits.
  EXPECT_NEAR(m.a, 0, 2);
  EXPECT_NEAR(m.b, 0x20000, 2);
  EXPECT_NEAR(m.c, -0x20000, 2);
  EXPECT_EQ(m.tx, 1);
  EXPECT_EQ(m.ty, 4);
  // The matrix property is appended last, its translation in 16.16.
  UnidispAnimation_Matrix62 mat = {0x10000, 0, 0, 0x10000, 0x50000, -0x18000};
  EXPECT_EQ(r.send(62, (intptr_t)&mat, 24), 1);
  // The matrix moves by 5 and -1.5 pixels: 1 + 5 is 6, and 4 - 1.5 is 2.5, which rounds down to 2.
  EXPECT_EQ(logged.current->matrix.tx, 6);
  EXPECT_EQ(logged.current->matrix.ty, 2);
  UnidispAnimation_Matrix62 got = {};
  EXPECT_EQ(r.send(62 | Animatee_Get, (intptr_t)&got, 24), 1);
  EXPECT_EQ(got.tx, 0x50000);
  EXPECT_EQ(r.send(62, (intptr_t)&mat, 16), 0);
}

// The mode picks the kind of effect. If the kind stays the same, the effect is kept and told the
// new mode by message 83; if it changes, the old effect is destroyed.
TEST(AnimationLayer, CachingModes) {
  Rig r;
  struct Step {
    int mode;
    int kind;
    const char *made; // newly made, or ""
    bool sent83;
  } steps[] = {
      {2, UnidispAnimation_Cache, "cache 2", false},
      {6, UnidispAnimation_Cache, "", true},
      {1, UnidispAnimation_Transform, "transform 0", false},
      {0x11, UnidispAnimation_Transform, "", true},
      {0, UnidispAnimation_None, "", false},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.mode);
    size_t made = logged.made.size();
    EXPECT_EQ(r.send(83, s.mode), 1);
    EXPECT_EQ(r.layer->kind, s.kind);
    if (*s.made) {
      ASSERT_EQ(logged.made.size(), made + 1);
      EXPECT_EQ(logged.made.back(), s.made);
    } else {
      EXPECT_EQ(logged.made.size(), made);
    }
    if (s.sent83) {
      ASSERT_FALSE(logged.current->sent.empty());
      EXPECT_EQ(logged.current->sent.back().word, 83u);
      EXPECT_EQ(logged.current->sent.back().value, s.mode);
    }
  }
  // The cache went when mode 1 needed a transform, and the transform when mode 0 needed nothing.
  // Modes 6 and 0x11 destroyed nothing.
  EXPECT_EQ(logged.destroyed, (std::vector<int>{1, 6}));
  int32_t v = -1;
  EXPECT_EQ(r.send(83 | Animatee_Get, (intptr_t)&v, 4), 1);
  EXPECT_EQ(v, 0);
  // A transform with bit 4 of the caching mode draws the content's own GPU
  // models.
  r.send(83, 0x10);
  // This five-pixel move calls for a transform, and the mode set before it supplies the option 1.
  r.send(17, 0x50000);
  EXPECT_EQ(logged.made.back(), "transform 1");
}

// The progress, property 18, decides whether the effect exists. A new effect gets all seven
// page-turn values, including those set earlier; after that it gets just the one that changes.
TEST(AnimationLayer, PageTurnSendsAllValuesAngleFirstAndGoesAtZero) {
  Rig r;
  EXPECT_EQ(r.send(20, 7), 1); // stored; no effect while the progress is 0
  EXPECT_EQ(r.layer->effect, nullptr);
  EXPECT_EQ(r.send(18, 0x4000), 1);
  ASSERT_EQ(r.layer->kind, UnidispAnimation_Pageturn);
  EXPECT_EQ(r.sentWords(), (std::vector<uint32_t>{19, 18, 20, 21, 22, 23, 24}));
  // The angle was not set in this test, so this is the layer's starting value.
  EXPECT_EQ(logged.current->sent[0].value, 5461);
  EXPECT_EQ(logged.current->sent[2].value, 7);
  EXPECT_EQ(r.man.count("transparency"), 1);
  EXPECT_EQ(r.send(19, 100), 1);
  EXPECT_EQ(r.sentWords().size(), 8u); // only the property just set
  EXPECT_EQ(r.send(18, 0), 1);
  EXPECT_EQ(r.layer->effect, nullptr);
  EXPECT_EQ(r.man.count("transparency"), 2);
}

// A batched property changes the stored steps without sending the matrix, so several changes cost
// one send at the commit, message 86. The matrix itself travels as message 84.
TEST(AnimationLayer, ThreeDBatchSendsTheMatrixOnceAtCommit) {
  Rig r;
  int32_t v = 0;
  EXPECT_EQ(r.send(25 | Animatee_Get, (intptr_t)&v, 4), 1);
  EXPECT_EQ(v, 0x640000);
  uint8_t mode = 9;
  EXPECT_EQ(r.send(26 | Animatee_Get, (intptr_t)&mode, 1), 1);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(r.send(26 | Animatee_Get, (intptr_t)&v, 4), 0); // a byte
  EXPECT_EQ(r.send(27, 4), 1);            // stored; step 0 has no kind: no effect
  EXPECT_EQ(r.layer->effect, nullptr);
  EXPECT_EQ(r.send(27 | Animatee_Get, (intptr_t)&v, 4), 1);
  EXPECT_EQ(v, 4); // the stored value is written

  EXPECT_EQ(r.send(28 | Animatee_Batch, 5), 1); // rotate about y
  ASSERT_EQ(r.layer->kind, UnidispAnimation_3D);
  EXPECT_EQ(r.sentWords(), (std::vector<uint32_t>{25, 27, 26})); // no matrix inside a batch
  EXPECT_EQ(r.send(38 | Animatee_Batch, 30 << 16), 1);
  EXPECT_EQ(r.sentWords().size(), 3u);
  EXPECT_EQ(r.send(86, 0), 1);
  EXPECT_EQ(r.sentWords(), (std::vector<uint32_t>{25, 27, 26, 84}));
  EXPECT_EQ(logged.current->sent.back().size, 64);
  EXPECT_EQ(r.send(86, 0), 1); // nothing changed since
  EXPECT_EQ(r.sentWords().size(), 4u);
  EXPECT_EQ(r.send(38, 45 << 16), 1); // outside a batch: at once
  EXPECT_EQ(r.sentWords().back(), 84u);
  EXPECT_EQ(r.send(28, 0), 1); // step 0 without a kind: the effect goes
  EXPECT_EQ(r.layer->effect, nullptr);
}

TEST(AnimationLayer, WarpOnAndOff) {
  Rig r;
  int mesh = 0;
  EXPECT_EQ(r.send(61, (intptr_t)&mesh, 4), 1);
  ASSERT_EQ(r.layer->kind, UnidispAnimation_Warp);
  ASSERT_EQ(logged.current->sent.size(), 1u);
  EXPECT_EQ(logged.current->sent[0].value, (intptr_t)&mesh);
  EXPECT_EQ(logged.current->sent[0].size, 4);
  // A null mesh is the neutral value: the effect goes, and reading the property is then refused.
  EXPECT_EQ(r.send(61, 0), 1);
  EXPECT_EQ(r.layer->effect, nullptr);
  EXPECT_EQ(r.send(61 | Animatee_Get, (intptr_t)&mesh, 4), 0);
  // A later caching mode rebuilds the cache.
  EXPECT_EQ(r.send(83, 2), 1);
  EXPECT_EQ(r.layer->kind, UnidispAnimation_Cache);
}

// Settings sent before an effect exists are kept by the layer. The first non-zero progress makes
// the effect, which gets the settings first and the progress last, so it is fully set up before it
// moves.
TEST(AnimationLayer, FluxProgressReplaysTheSettingsAndGoesAtZero) {
  Rig r;
  PatternClient partner;
  PatternClient_init(&partner, 0, 0, 1, 1, 0);
  EXPECT_EQ(r.send(69, 0x4001), 1);
  EXPECT_EQ(r.send(71, (intptr_t)&partner.base), 1);
  int32_t v = 5;
  EXPECT_EQ(r.send(77 | Animatee_Get, (intptr_t)&v, 4), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(r.send(77, 0x8000), 1);
  ASSERT_EQ(r.layer->kind, UnidispAnimation_Flux);
  EXPECT_EQ(r.sentWords(), (std::vector<uint32_t>{69, 70, 76, 78, 79, 80, 81, 82, 71, 72, 73, 74, 75, 77}));
  EXPECT_EQ(logged.current->sent[0].value, 0x4001);
  EXPECT_EQ(logged.current->sent.back().value, 0x8000);
  EXPECT_EQ(r.layer->flux.partner, nullptr); // handed to the effect
  // The recording effect answers 1 without writing v, so the check is on the word that reached it.
  EXPECT_EQ(r.send(77 | Animatee_Get, (intptr_t)&v, 4), 1); // asked of the effect
  EXPECT_EQ(r.sentWords().back(), 77u | Animatee_Get);
  EXPECT_EQ(r.send(77, 0), 1);
  EXPECT_EQ(r.layer->effect, nullptr);
}

// A failed creation is reported to the sender, but the property stays stored. The next property
// tries again, and the matrix then holds both moves: 5 from the failed message and 1 from the new
// one.
TEST(AnimationLayer, FailedCreationLeavesNoEffectAndRetries) {
  Rig r;
  logged.failAll = true;
  EXPECT_EQ(r.send(16, 0x50000), 0);
  EXPECT_EQ(r.layer->effect, nullptr);
  logged.failAll = false;
  EXPECT_EQ(r.send(17, 0x10000), 1); // the translation x is still stored
  ASSERT_NE(logged.current, nullptr);
  EXPECT_EQ(logged.current->matrix.tx, 5);
  EXPECT_EQ(logged.current->matrix.ty, 1);
  // Refused by the layer itself, as the recording effect would have answered 1.
  EXPECT_EQ(r.send(200, 0), 0);
}

TEST(AnimationLayer, CacheThreeDAndWarpClientsAreMadeForTheirProperties) {
  Rig r(false);
  Error_readIgnoreErrOom();
  EXPECT_EQ(r.send(83, 2), 1);
  EXPECT_EQ(r.layer->kind, UnidispAnimation_Cache);
  EXPECT_NE(r.layer->effect, nullptr);
  EXPECT_EQ(r.send(28, 4), 1);
  EXPECT_EQ(r.layer->kind, UnidispAnimation_3D);
  EXPECT_NE(r.layer->effect, nullptr);
  // A mesh too short for its header is refused by the warp client.
  int mesh = 0;
  EXPECT_EQ(r.send(61, (intptr_t)&mesh, 4), 0);
  // The refusal does not bring the 3D kind back; the layer stays on warp.
  EXPECT_EQ(r.layer->kind, UnidispAnimation_Warp);
  EXPECT_EQ(Error_readIgnoreErrOom(), 0); // the host hears of no out-of-memory
}

TEST(AnimationLayer, PageTurnPropertyMakesThePageCurlEffect) {
  Rig r(false);
  EXPECT_EQ(r.send(18, 0x4000), 1);
  EXPECT_EQ(r.layer->kind, UnidispAnimation_Pageturn);
  EXPECT_NE(r.layer->effect, nullptr);
}

// The angle is 90 degrees in 16.16. While it lives, the transform client stands between the
// content and the manager, and an angle of 0 takes it out again.
TEST(AnimationLayer, RealTransformClientMovesTheContentAndGoesAtRest) {
  Rig r(false);
  EXPECT_EQ(r.send(15, 90 << 16), 1);
  ASSERT_EQ(r.layer->kind, UnidispAnimation_Transform);
  EXPECT_EQ(r.man.count("move"), 1);
  // The content's own manager calls go through the transform client now.
  Point o;
  BoundingBox e;
  EXPECT_EQ(UnidispManager_getClientExtent(r.content.refMan.manager, &r.content.base, &o, &e), 1);
  BoundingBox own = {20, 10, 60, 40};
  EXPECT_TRUE(BoundingBox_eq(&e, &own));
  EXPECT_EQ(r.send(15, 0), 1);
  EXPECT_EQ(r.layer->effect, nullptr);
  // Destroying the transform client gave the content its own extent back.
  BoundingBox grown = {19, 9, 61, 41};
  // Either the content's own box or that box grown by one pixel on each side is accepted.
  EXPECT_TRUE(BoundingBox_eq(&r.man.movedExtent, &own) || BoundingBox_eq(&r.man.movedExtent, &grown));
}

} // namespace
