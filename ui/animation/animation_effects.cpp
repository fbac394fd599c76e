// The animation effects layer.
#include "ui/animation/animation_effects.h"

#include <stddef.h>
#include <string.h>

#include "libraries/display/animation_prepare.h"
#include "libraries/display/display_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "ui/animation/animation_seams.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/transform.h"
#include "ui/animation/effect_flux.h"
#include "ui/animation/effect_pageturn.h"
#include "ui/animation/flux.h"

typedef UnidispAnimation L;

namespace {

const UnidispAnimation_EffectMakers Makers = {UnidispEffectTransform_create, UnidispEffectCache_create,
                                              UnidispEffect3D_create,        UnidispEffectFlux_create,
                                              UnidispEffectPageturn_create,  UnidispEffectWarp_create};

// The effect makers of ctx's engine: a test's, or the layer's own.
const UnidispAnimation_EffectMakers *effectsOf(Kelda_Context *ctx) {
  const UnidispAnimation_Seams *seams = UnidispAnimation_seams(ctx);
  return seams != nullptr && seams->effects != nullptr ? seams->effects : &Makers;
}

const int32_t DefaultPerspective = 0x640000; // 100.0
const int32_t DefaultPageAngle = 5461;

L *fromAnimatee(Animatee *a) { return (L *)((char *)a - offsetof(L, animatee)); }

/* ---- claims ----------------------------------------------------------------------------------- */

void *claimEffectInterface(void *object, UnidispIid iid) {
  L *l = (L *)object;
  if (l->effect != nullptr) {
    void *r = UnidispClient_queryInterface(l->effect, iid);
    if (r != nullptr) return r;
  }
  if (iid == iidUnidispManClient)
    return l->realManager != nullptr ? UnidispClient_queryInterface(l->realManager, iid) : nullptr;
  return l->inner.queryInterface(l->inner.object, iid);
}
void releaseClaim(void *) {}

IUnidispDisplayable *claimDisplayable(L *l) {
  return (IUnidispDisplayable *)IUnidispClaimable_claimInterface(&l->claimable, iidUnidispDisplayable);
}

int combine(int incoming, int layer) { return ((incoming * 129 * layer) >> 15) & 0xFF; }

/* ---- the wrapped client's interfaces ---------------------------------------------------------- */

int renderWithAlpha(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                    const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int opacity) {
  L *l = (L *)object;
  IUnidispDisplayable *d = claimDisplayable(l);
  int err = d != nullptr ? IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change,
                                                      combine(opacity, l->alphaValue))
                         : 0;
  IUnidispClaimable_release(&l->claimable);
  return err;
}

int isTransparent(void *object) {
  L *l = (L *)object;
  IUnidispDisplayable *d = claimDisplayable(l);
  // A faded client lets what lies below show through.
  int t = l->alphaValue < 255 || (d != nullptr && IUnidispDisplayable_isTransparent(d));
  IUnidispClaimable_release(&l->claimable);
  return t;
}

int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  L *l = (L *)object;
  IUnidispDisplayable *d = claimDisplayable(l);
  int r = d != nullptr ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
  IUnidispClaimable_release(&l->claimable);
  return r;
}

void informWindowExtent(void *object, const BoundingBox *extent) {
  L *l = (L *)object;
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)l->inner.queryInterface(l->inner.object, iidUnidispDisplayable);
  if (d != nullptr) IUnidispDisplayable_informWindowExtent(d, extent);
}

int getCapabilities(void *object) {
  L *l = (L *)object;
  IUnidispDisplayable *d = claimDisplayable(l);
  int r = d != nullptr ? IUnidispDisplayable_getCapabilities(d) : 0;
  IUnidispClaimable_release(&l->claimable);
  return r;
}

int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                    const BoundingBox *clip, int opacity, void *models) {
  L *l = (L *)object;
  IUnidispGpu *g = (IUnidispGpu *)l->inner.queryInterface(l->inner.object, iidUnidispGpu);
  return g != nullptr ? IUnidispGpu_addModelsToList(g, dc, screen, origin, clip, combine(opacity, l->alphaValue),
                                                    models)
                      : 0;
}

void setAlpha(void *object, int value) {
  L *l = (L *)object;
  uint8_t v = (uint8_t)value;
  if (v == l->alphaValue) return;
  int crossed = (v == 255) != (l->alphaValue == 255);
  l->alphaValue = v;
  if (l->realManager == nullptr) return;
  if (crossed) UnidispManager_updateClientTransparency(l->realManager, l->wrapped);
  UnidispManager_updateClientArea(l->realManager, l->wrapped, BoundingBox_getMax(), nullptr);
}
int getAlpha(void *object) { return ((L *)object)->alphaValue; }

void setManager(void *object, UnidispClient *manager) {
  L *l = (L *)object;
  l->realManager = manager;
  if (l->effect != nullptr) {
    IUnidispRefMan *r = (IUnidispRefMan *)UnidispClient_queryInterface(l->effect, iidUnidispRefMan);
    if (r != nullptr) IUnidispRefMan_setManager(r, manager);
  }
}
UnidispClient *getManager(void *object) { return ((L *)object)->realManager; }

void *ownClientQuery(void *object, UnidispIid iid) {
  L *l = (L *)object;
  if (iid == iidUnidispManClient) return &l->manClient;
  return l->realManager != nullptr ? UnidispClient_queryInterface(l->realManager, iid) : nullptr;
}

void *wrappedQuery(void *object, UnidispIid iid) {
  L *l = (L *)object;
  if (iid == iidUnidispDisplayable) return &l->displayable;
  if (iid == iidUnidispGpu) return &l->gpu;
  if (iid == iidUnidispAnimatee) return &l->animatee;
  if (iid == iidUnidispAlpha) return &l->alpha;
  if (iid == iidUnidispChangeMan) return &l->changeMan;
  return l->inner.queryInterface(l->inner.object, iid);
}

void destroyEffect(L *l) {
  UnidispClient_destroy(l->effect);
  l->effect = nullptr;
  l->kind = UnidispAnimation_None;
}

void wrappedDestroy(void *object) {
  L *l = (L *)object;
  Pal_Mem_free(l->steps);
  l->steps = nullptr;
  destroyEffect(l);
  if (l->inner.destroy != nullptr) l->inner.destroy(l->inner.object);
  EffectFluxSettings_finalise(&l->flux);
  Pal_Mem_free(l);
}

/* ---- effects ------------------------------------------------------------------------------------ */

void transparencyChanged(L *l) {
  if (l->realManager != nullptr) UnidispManager_updateClientTransparency(l->realManager, l->wrapped);
}

void creationFailed(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

int sendMessage(L *l, uint32_t word, intptr_t value, int32_t size) {
  if (l->effect == nullptr) return 0;
  Animatee *a = (Animatee *)UnidispClient_queryInterface(l->effect, iidUnidispAnimatee);
  return a != nullptr ? Animatee_sendMessage(a, word, value, size) : 0;
}

// Destroys a present effect of another kind and makes one of this kind;
// 1 when it was newly made. The manager hears of a transparency change
// after a creation, or after a removal followed by a failed creation.
template <typename Make> int ensure(L *l, int kind, Make make) {
  if (l->kind == kind && l->effect != nullptr) return 0;
  int removed = l->effect != nullptr;
  destroyEffect(l);
  UnidispClient *effect = nullptr;
  int err = make(&effect);
  if (err == 0 && effect != nullptr) {
    l->effect = effect;
    l->kind = kind;
    transparencyChanged(l);
    return 1;
  }
  creationFailed(err);
  if (removed) transparencyChanged(l);
  return 0;
}

void ensureTransformPresent(L *l, int option) {
  ensure(l, UnidispAnimation_Transform, [&](UnidispClient **e) {
    return effectsOf(l->ctx)->transform(l->ctx, l->wrapped, &l->inner, option, l->realManager, e);
  });
}

void ensureAbsentOrCache(L *l) {
  int mode = l->cachingMode;
  int changed = 0;
  switch (l->kind) {
  case UnidispAnimation_Cache:
    if (mode != 0 && (mode & 1) == 0) {
      if (mode != l->appliedCachingMode) {
        l->appliedCachingMode = (uint8_t)mode;
        sendMessage(l, UnidispAnimation_Caching, mode, 0);
      }
      return;
    }
    destroyEffect(l);
    l->appliedCachingMode = 0;
    changed = 1;
    break;
  case UnidispAnimation_Transform:
    if (mode & 1) {
      if (mode != l->appliedCachingMode) {
        l->appliedCachingMode = (uint8_t)mode;
        sendMessage(l, UnidispAnimation_Caching, mode, 0);
      }
      return;
    }
    destroyEffect(l);
    l->appliedCachingMode = 0;
    changed = 1;
    break;
  case UnidispAnimation_None:
    break;
  default:
    if (l->effect == nullptr) return;
    destroyEffect(l);
    changed = 1;
    break;
  }
  // Rebuild for the mode.
  if (mode == 0) {
    if (changed) transparencyChanged(l);
    return;
  }
  if (mode & 1) {
    if (changed) transparencyChanged(l); // ensure reports its own creation
    ensureTransformPresent(l, (mode >> 4) & 1);
    l->appliedCachingMode = (uint8_t)mode;
    return;
  }
  UnidispClient *effect = nullptr;
  int err = effectsOf(l->ctx)->cache(l->ctx, l->wrapped, &l->inner, l->realManager, mode, &effect);
  if (err == 0 && effect != nullptr) {
    l->effect = effect;
    l->kind = UnidispAnimation_Cache;
    l->appliedCachingMode = (uint8_t)mode;
    changed = 1;
  } else {
    creationFailed(err);
  }
  if (changed) transparencyChanged(l);
}

/* ---- transforms --------------------------------------------------------------------------------- */

void makeCombinedTransform(L *l) {
  const int32_t *p = l->transformParams;
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  Wasp_Transform_translate(&t, p[0], p[1]);
  Wasp_Transform_scale(&t, p[2]);
  Wasp_Transform_scaleX(&t, p[3]);
  Wasp_Transform_scaleY(&t, p[4]);
  Wasp_Transform_rotate(&t, p[5]);
  Wasp_Transform_translate(&t, p[6], p[7]);
  Wasp_Transform m = {l->matrix.a, l->matrix.b, l->matrix.c, l->matrix.d, l->matrix.tx, l->matrix.ty};
  Wasp_Transform_update(&t, &m);
  l->combined = {t.a, t.b, t.c, t.d, t.tx >> 16, t.ty >> 16};
  l->identity = t.a == 0x10000 && t.d == 0x10000 && t.b == 0 && t.c == 0 && l->combined.tx == 0 &&
                l->combined.ty == 0;
}

int transformRule(L *l) {
  makeCombinedTransform(l);
  if (l->identity && (l->cachingMode & 1) == 0) {
    ensureAbsentOrCache(l);
    return 1;
  }
  ensureTransformPresent(l, (l->cachingMode >> 4) & 1);
  return sendMessage(l, EffectTransform_Matrix, (intptr_t)&l->combined, (int32_t)sizeof l->combined);
}

/* ---- page turn ---------------------------------------------------------------------------------- */

int pageturnRule(L *l, uint32_t property) {
  if (l->pageturn[0] == 0) {
    ensureAbsentOrCache(l);
    return 1;
  }
  if (l->kind == UnidispAnimation_Pageturn && l->effect != nullptr)
    return sendMessage(l, property, l->pageturn[property - UnidispAnimation_PageturnFirst], 0);
  if (!ensure(l, UnidispAnimation_Pageturn, [&](UnidispClient **e) {
        return effectsOf(l->ctx)->pageturn(l->ctx, l->wrapped, &l->inner, l->realManager, e);
      }))
    return 0;
  static const uint32_t Order[] = {19, 18, 20, 21, 22, 23, 24};
  int result = 1;
  for (uint32_t p : Order) {
    result = sendMessage(l, p, l->pageturn[p - UnidispAnimation_PageturnFirst], 0);
    if (!result) break;
  }
  return result;
}

/* ---- 3D ----------------------------------------------------------------------------------------- */

void sendMatrixIfChanged(L *l) {
  if (FlipOp_updateMatrix(&l->steps->op))
    sendMessage(l, UnidispAnimation_Matrix3D, (intptr_t)l->matrix3D.m, (int32_t)sizeof l->matrix3D.m);
}

int flipMessage(L *l, uint32_t word, uint32_t property, intptr_t value) {
  if (l->steps == nullptr) {
    l->steps = (UnidispAnimation_Steps *)Pal_Mem_calloc(1, sizeof *l->steps);
    if (l->steps == nullptr) {
      Error_setIgnoreErrOom();
      return 0;
    }
    l->steps->perspective = DefaultPerspective;
    l->steps->op.output = &l->matrix3D;
  }
  UnidispAnimation_Steps *s = l->steps;
  if (property == UnidispAnimation_Perspective) {
    s->perspective = (int32_t)value;
    s->send25 = 1;
  } else if (property == UnidispAnimation_Mode3D) {
    s->mode = (uint8_t)value;
    s->send26 = 1;
  } else if (property == UnidispAnimation_Alignment3D) {
    s->alignment = (int32_t)value;
    s->send27 = 1;
  } else if (property < UnidispAnimation_StepValue) {
    s->op.steps[property - UnidispAnimation_StepKind].kind = (int32_t)value;
    s->op.steps[property - UnidispAnimation_StepKind].dirty = 1;
  } else {
    s->op.steps[property - UnidispAnimation_StepValue].value = (int32_t)value;
    s->op.steps[property - UnidispAnimation_StepValue].dirty = 1;
  }
  if (s->op.steps[0].kind == 0) {
    ensureAbsentOrCache(l);
    return 1;
  }
  if (ensure(l, UnidispAnimation_3D, [&](UnidispClient **e) {
        return effectsOf(l->ctx)->threeD(l->ctx, l->wrapped, &l->inner, l->realManager, e);
      }))
    s->send25 = s->send26 = s->send27 = 1;
  if (l->kind != UnidispAnimation_3D) return 1;
  if ((word & Animatee_Batch) == 0) sendMatrixIfChanged(l);
  if (s->send25) sendMessage(l, UnidispAnimation_Perspective, s->perspective, 0);
  if (s->send27) sendMessage(l, UnidispAnimation_Alignment3D, s->alignment, 0);
  if (s->send26) sendMessage(l, UnidispAnimation_Mode3D, s->mode, 0);
  s->send25 = s->send26 = s->send27 = 0;
  return 1;
}

/* ---- the animatee ------------------------------------------------------------------------------- */

int getWord(intptr_t value, int32_t size, int32_t word) {
  if (size != 4 || value == 0) return 0;
  *(int32_t *)value = word;
  return 1;
}

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  L *l = fromAnimatee(animatee);
  if (EffectFluxSettings_updateSettings(&l->flux, word, value, size)) return 1;
  uint32_t property = word & Animatee_PropertyMask;
  int get = (word & Animatee_Get) != 0;
  const UnidispAnimation_Steps *s = l->steps;

  if (property == UnidispAnimation_Alpha) {
    if (get) return getWord(value, size, l->alphaValue);
    if (size != 0) return 0;
    IUnidispAlpha *a = (IUnidispAlpha *)UnidispClient_queryInterface(l->wrapped, iidUnidispAlpha);
    if (a != nullptr) IUnidispAlpha_setAlpha(a, (int)(value & 0xFF));
    return 1;
  }
  if (property >= UnidispAnimation_OriginX && property <= UnidispAnimation_TranslateY) {
    int32_t *p = &l->transformParams[property - UnidispAnimation_OriginX];
    if (get) return getWord(value, size, *p);
    if (size != 0) return 0;
    *p = (int32_t)value;
    return transformRule(l);
  }
  if (property == UnidispAnimation_Matrix) {
    if (size != (int32_t)sizeof l->matrix || value == 0) return 0;
    if (get) {
      memcpy((void *)value, &l->matrix, sizeof l->matrix);
      return 1;
    }
    memcpy(&l->matrix, (const void *)value, sizeof l->matrix);
    return transformRule(l);
  }
  if (property >= UnidispAnimation_PageturnFirst && property <= UnidispAnimation_PageturnLast) {
    int32_t *p = &l->pageturn[property - UnidispAnimation_PageturnFirst];
    if (get) return getWord(value, size, *p);
    if (size != 0) return 0;
    *p = (int32_t)value;
    return pageturnRule(l, property);
  }
  if (property == UnidispAnimation_Perspective)
    return get ? getWord(value, size, s != nullptr ? s->perspective : DefaultPerspective)
               : size == 0 ? flipMessage(l, word, property, value) : 0;
  if (property == UnidispAnimation_Mode3D) {
    if (get) {
      if (size != 1 || value == 0) return 0;
      *(uint8_t *)value = s != nullptr ? s->mode : 0;
      return 1;
    }
    return size == 0 ? flipMessage(l, word, property, value & 0xFF) : 0;
  }
  if (property == UnidispAnimation_Alignment3D)
    return get ? getWord(value, size, s != nullptr ? s->alignment : 0)
               : size == 0 ? flipMessage(l, word, property, value) : 0;
  if (property >= UnidispAnimation_StepKind && property < UnidispAnimation_StepValue + 10) {
    if (get) {
      const FlipOp_Step *st = s != nullptr ? &s->op.steps[property < UnidispAnimation_StepValue
                                                               ? property - UnidispAnimation_StepKind
                                                               : property - UnidispAnimation_StepValue]
                                           : nullptr;
      int32_t v = st == nullptr ? 0 : property < UnidispAnimation_StepValue ? st->kind : st->value;
      return getWord(value, size, v);
    }
    return size == 0 ? flipMessage(l, word, property, value) : 0;
  }
  if (property == UnidispAnimation_Commit) {
    if (l->kind == UnidispAnimation_3D && l->steps != nullptr && (word & Animatee_Batch) == 0)
      sendMatrixIfChanged(l);
    return 1;
  }
  if (property == UnidispAnimation_WarpMesh) {
    if (get) return 0;
    if (value != 0) {
      ensure(l, UnidispAnimation_Warp, [&](UnidispClient **e) {
        return effectsOf(l->ctx)->warp(l->ctx, l->wrapped, &l->inner, l->realManager, e);
      });
      return l->kind == UnidispAnimation_Warp ? sendMessage(l, word, value, size) : 0;
    }
    if (l->kind == UnidispAnimation_Warp) {
      destroyEffect(l);
      transparencyChanged(l);
    }
    return 1;
  }
  if (property == EffectFlux_Progress) {
    if (get) {
      if (l->kind == UnidispAnimation_Flux) return sendMessage(l, word, value, size);
      return getWord(value, size, 0);
    }
    if (size != 0) return 0;
    if (value == 0) {
      ensureAbsentOrCache(l);
      return 1;
    }
    if (ensure(l, UnidispAnimation_Flux, [&](UnidispClient **e) {
          return effectsOf(l->ctx)->flux(l->ctx, l->wrapped, &l->inner, l->realManager, e);
        }))
      EffectFluxSettings_sendSettings(&l->flux,
                                      (Animatee *)UnidispClient_queryInterface(l->effect, iidUnidispAnimatee));
    return l->kind == UnidispAnimation_Flux ? sendMessage(l, EffectFlux_Progress, value, 0) : 0;
  }
  if (property == EffectFlux_FrameDrawn) {
    // Only a transition display under way has a frame to wait for.
    return get && l->kind == UnidispAnimation_Flux ? sendMessage(l, word, value, size) : 0;
  }
  if (property == UnidispAnimation_Caching) {
    if (get) return getWord(value, size, l->cachingMode);
    if (size != 0) return 0;
    l->cachingMode = (uint8_t)value;
    ensureAbsentOrCache(l);
    return 1;
  }
  return 0;
}

int prepareHook(Kelda_Context *ctx, UnidispClient *client) { return UnidispAnimation_wrap(ctx, client); }
const UnidispAnimation_Hooks Hooks = {prepareHook};

} // namespace

int UnidispAnimation_Test_setEffects(Kelda_Context *ctx, const UnidispAnimation_EffectMakers *makers) {
  UnidispAnimation_Seams *seams = UnidispAnimation_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  seams->effects = makers;
  return 0;
}

int UnidispAnimation_wrap(Kelda_Context *ctx, UnidispClient *client) {
  if (client == nullptr) return Error_MissingArgument;
  // The content must let the layer become its manager.
  if (UnidispClient_queryInterface(client, iidUnidispChangeMan) == nullptr) return 0;
  L *l = (L *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return Error_OutOfMemory;
  l->ctx = ctx;
  l->wrapped = client;
  EffectFluxSettings_initialise(&l->flux);
  l->claimable = {l, claimEffectInterface, releaseClaim};
  l->displayable = {l, renderWithAlpha, isTransparent, hitTest, informWindowExtent, getCapabilities};
  l->gpu = {l, addModelsToList};
  Animatee_initialise(&l->animatee, ctx, message, [](Animatee *) {});
  l->alpha = {l, setAlpha, getAlpha};
  UnidispClient_initialise(&l->ownClient, ownClientQuery, [](void *) {});
  l->ownClient.object = l;
  IUnidispManClient_claimingIndirectInit(&l->manClient, &l->claimable);
  l->changeMan = {l, setManager, getManager};
  l->realManager = UnidispChangeMan_getManager(client);
  UnidispChangeMan_setManager(client, &l->ownClient);
  l->inner.object = client->object;
  l->inner.queryInterface = client->queryInterface;
  l->inner.destroy = client->destroy;
  client->object = l;
  client->queryInterface = wrappedQuery;
  client->destroy = wrappedDestroy;
  l->alphaValue = 255;
  l->transformParams[2] = l->transformParams[3] = l->transformParams[4] = 0x10000;
  l->matrix = {0x10000, 0, 0, 0x10000, 0, 0};
  l->pageturn[1] = DefaultPageAngle;
  makeCombinedTransform(l);
  return 0;
}

int UnidispAnimation_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  Display_slot(ctx)->animationHooks = &Hooks;
  int err = Flux_initialise(ctx);
  if (err == 0) err = Flux_registerAllModules(ctx);
  return err;
}

void UnidispAnimation_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr) return;
  Flux_finalise(ctx);
  Display_slot(ctx)->animationHooks = nullptr;
}
