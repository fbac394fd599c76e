/*
 * Moves a container's children from their captured geometry to the places a layout pass gives
 * them. Starting records the children and registers a frame function, which runs the container's
 * layout once per frame. That pass must call the pre step, then the blend for its children, then
 * the post step, since they share the elapsed time and child counts in the animation data. The
 * post step decides when the animation ends; the done callback then runs once.
 */
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/ui_hooks.h"
#include "ui/model/layout/layout_helpers.h"

namespace {

// The Conductor and the easing of the animation profiles, reached through
// the hooks the animation library fills as it starts.
uint32_t now(Kelda_Context *ctx) {
  const Kelda_ConductorHooks *h = ctx != nullptr ? ctx->conductorHooks : nullptr;
  return h != nullptr && h->getTime != nullptr ? h->getTime(ctx) : 0;
}

int32_t ease(Kelda_Context *ctx, int32_t progress, int32_t profile) {
  const Kelda_ConductorHooks *h = ctx != nullptr ? ctx->conductorHooks : nullptr;
  return h != nullptr && h->applyProfile != nullptr ? h->applyProfile(progress, profile) : progress;
}

// Without the hooks no frame would drive the animation, so the start fails here instead of leaving
// children at their captured places.
int registerFrame(Kelda_Context *ctx, Conductor_StepFn step, Conductor_ShutdownFn shutdown, void *data) {
  const Kelda_ConductorHooks *h = ctx != nullptr ? ctx->conductorHooks : nullptr;
  return h != nullptr ? h->registerConductee(ctx, step, shutdown, data) : Error_BadArgument;
}

void deregisterFrame(Kelda_Context *ctx, Conductor_StepFn step, void *data) {
  const Kelda_ConductorHooks *h = ctx != nullptr ? ctx->conductorHooks : nullptr;
  if (h != nullptr) h->deregisterConductee(ctx, step, data);
}

void destroyChildRecord(LayoutManagerData *data) { Pal_Mem_free(data); }

LayoutAnimateInChild *childRecord(LayoutElement *e) {
  // The destroy pointer doubles as a type tag: manager data of another kind is not read as an
  // animation record. The cast relies on base being the record's first member.
  LayoutManagerData *d = e->methods->getManagerData(e);
  if (d == nullptr || d->destroy != destroyChildRecord) return nullptr;
  return (LayoutAnimateInChild *)d;
}

// Calls the done callback once.
void finishCallback(LayoutAnimateInData *data) {
  LayoutManager_DoneFn done = data->done;
  // Cleared before the call, so a callback that ends the animation again finds nothing left to
  // call.
  data->done = nullptr;
  if (done != nullptr) done(data->userData);
}

int32_t animateInFrame(void *p, uint32_t, uint32_t) {
  LayoutAnimateInData *data = (LayoutAnimateInData *)p;
  LayoutContainer *c = data->container;
  // While this is set, finish and destroy leave the registration alone; the return value below
  // removes the conductee instead.
  data->inConductee = 1;
  if (c->methods->getNumElements(c) > 0) {
    int rc = c->methods->layout(c);
    if (rc != 0) {
      if (rc == Error_OutOfMemory) Error_setIgnoreErrOom();
      data->active = 0;
    }
  } else {
    data->active = 0;
  }
  data->inConductee = 0;
  // Frames are paced by the Conductor rather than run back to back.
  if (data->active) return Conductor_NextFrame;
  finishCallback(data);
  return Conductor_Remove;
}

void animateInShutdown(void *p) {
  LayoutAnimateInData *data = (LayoutAnimateInData *)p;
  data->active = 0;
  finishCallback(data);
}

void finish(LayoutAnimateInData *data) {
  data->active = 0;
  if (data->inConductee) return; // the conductee ends itself when the pass returns
  deregisterFrame(data->context, animateInFrame, data);
  finishCallback(data);
}

// (c × 0x10000 + 0x8000 + (v − c) × e) >> 16
int32_t blend16(int32_t c, int32_t v, int32_t e) {
  // Half is added to round: from 0 to 100 at 0x8000 gives 3309568 >> 16 = 50, and e = 0x10000
  // gives v exactly.
  return (int32_t)(((int64_t)c * 0x10000 + 0x8000 + ((int64_t)v - c) * e) >> 16);
}

// (c × 256 + 0x80 + (v − c) × e8) >> 8
int32_t blend8(int32_t c, int32_t v, int32_t e8) {
  return (int32_t)(((int64_t)c * 256 + 0x80 + ((int64_t)v - c) * e8) >> 8);
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool overlaps(const LayoutPair &pos, const LayoutPair &size, int32_t W, int32_t H) {
  // Edges that only touch do not overlap: a child at x = W, or one whose right edge is at 0, is
  // off the panel.
  return (int64_t)pos.x < W && (int64_t)pos.x + size.x > 0 && (int64_t)pos.y < H &&
         (int64_t)pos.y + size.y > 0;
}

// Captures one child's geometry into a new record it holds as its manager
// data; *rc becomes 1 when memory runs out (the walk stops).
int capture(LayoutElement *e, void *data) {
  if (e == nullptr) return 1;
  LayoutAnimateInChild *r = (LayoutAnimateInChild *)Pal_Mem_calloc(1, sizeof(LayoutAnimateInChild));
  if (r == nullptr) {
    *(int *)data = Error_OutOfMemory;
    return 0;
  }
  r->base.destroy = destroyChildRecord;
  const LayoutElement_Methods *m = e->methods;
  m->getDimension(e, &r->dimension);
  m->getTranslation(e, &r->translation);
  m->getScale(e, &r->scale);
  m->getRotation(e, &r->rotation);
  m->getHighlight(e, &r->highlight);
  r->z = m->getZ(e);
  r->alpha = m->getAlpha(e);
  m->setManagerData(e, &r->base);
  return 1;
}

} // namespace

void LayoutManager_Helper_clearAnimateInData(LayoutAnimateInData *data) {
  if (data == nullptr) return;
  *data = LayoutAnimateInData{};
}

int LayoutManager_Helper_animateIn(Kelda_Context *ctx, LayoutContainer *c,
                                   LayoutAnimateInData *data, int32_t profile, int32_t reserved,
                                   int32_t duration, int32_t stagger, void *userData,
                                   LayoutManager_DoneFn done) {
  if (data == nullptr || c == nullptr) return Error_MissingArgument;
  // Ends the running animation before the fields change, because deregistering and the old done
  // callback use the old context and user data.
  if (data->active) LayoutManager_Helper_destroy(data);
  if (duration < 0) duration = 0;
  if (stagger < 0 || duration == 0) stagger = 0;
  data->context = ctx;
  data->container = c;
  data->profile = profile;
  data->reserved = reserved;
  data->duration = duration;
  data->stagger = stagger;
  data->userData = userData;
  data->done = done;
  data->inConductee = 0;
  data->abandon = 0;
  data->startTime = now(ctx);

  int captured = 0;
  int rc = c->methods->foreach(c, capture, &captured);
  if (rc == 0) rc = captured;
  if (rc == 0) rc = registerFrame(ctx, animateInFrame, animateInShutdown, data);
  // The done callback is dropped uncalled; the caller learns of the failure from the result.
  if (rc != 0) {
    data->active = 0;
    data->done = nullptr;
    return rc;
  }
  data->active = 1;
  return 0;
}

// Only sets a mark: the next pass jumps to the end in the pre step and finishes in the post step.
void LayoutManager_Helper_abandonAnimateIn(LayoutAnimateInData *data) {
  if (data != nullptr) data->abandon = 1;
}

void LayoutManager_Helper_preAnimate(Kelda_Context *ctx, LayoutAnimateInData *data) {
  if (data == nullptr || !data->active) return;
  data->stepCount = -1;
  // Unsigned subtraction survives a wrap of the clock; a start that lies ahead of now counts as 0
  // elapsed.
  data->elapsed = now(ctx != nullptr ? ctx : data->context) - data->startTime;
  if ((int32_t)data->elapsed < 0) data->elapsed = 0;
  if (data->abandon) {
    data->profile = 0;
    data->elapsed = (uint32_t)data->duration;
  }
  if (data->stagger > 0) {
    // With a stagger of 100 and 250 ms elapsed the step is 2, so children 0, 1 and 2 may have
    // started.
    uint32_t steps = data->elapsed / (uint32_t)data->stagger;
    data->stepCount = steps > INT32_MAX ? INT32_MAX : (int32_t)steps;
  }
  data->blended = 0;
  data->started = 0;
  if (data->stagger == 0) {
    if (data->duration == 0 || data->abandon) {
      data->progress = 0x10000;
    } else {
      // Capped at the duration, so linear stays within 0 to 0x10000: 150 of 300 ms gives 0x8000.
      uint32_t t = data->elapsed < (uint32_t)data->duration ? data->elapsed : (uint32_t)data->duration;
      int32_t linear = (int32_t)(((int64_t)t << 16) / data->duration);
      data->progress = ease(data->context, linear, data->profile & ~LayoutAnimateIn_SkipOffPanel);
    }
  }
}

void LayoutManager_Helper_animate(LayoutAnimateInData *data, LayoutElement *e, LayoutPair *size,
                                  LayoutPair *position, LayoutPair *scale, LayoutPair *rotation,
                                  int32_t *highlight, int32_t *z, int32_t *alpha) {
  if (data == nullptr || !data->active || e == nullptr) return;
  LayoutAnimateInChild *r = childRecord(e);
  if (r == nullptr) return;

  // started counts the moving children met earlier in this pass, so it is this child's place in
  // the stagger order.
  if (data->stagger > 0 && data->started <= data->stepCount && r->state == 0) {
    r->state = 1;
    if (data->profile & LayoutAnimateIn_SkipOffPanel) {
      LayoutPair cs = {0, 0};
      LayoutContainer *c = data->container;
      c->methods->element.getDimension(LayoutContainer_element(c), &cs);
      LayoutPair newPos = position != nullptr ? *position : r->translation;
      LayoutPair newSize = size != nullptr ? *size : r->dimension;
      // Skipped only when both the old and the new place are off the panel; such a child takes no
      // stagger slot.
      if (!overlaps(newPos, newSize, cs.x, cs.y) && !overlaps(r->translation, r->dimension, cs.x, cs.y))
        r->state = 2;
    }
  }

  int32_t ep;
  if (data->abandon) {
    ep = 0x10000; // a stopped animate-in places every child at once
  } else if (data->stagger == 0) {
    ep = data->progress;
  } else {
    // With stagger 100, duration 200 and 250 ms elapsed, child 0 has t = 250 and is in place,
    // child 1 has 150 (0xC000 before easing), child 2 has 50 (0x4000) and child 3 has −50, which
    // gives 0.
    int64_t t = (int64_t)data->elapsed - (int64_t)data->started * data->stagger;
    if (r->state == 2 || (t > 0 && t >= data->duration))
      ep = 0x10000; // a skipped child is in place at once
    else if (t <= 0)
      ep = 0;
    else
      ep = ease(data->context, (int32_t)((t << 16) / data->duration),
                         data->profile & ~LayoutAnimateIn_SkipOffPanel);
  }
  int32_t e8 = ep >> 8;

  if (size != nullptr) {
    size->x = blend16(r->dimension.x, size->x, ep);
    size->y = blend16(r->dimension.y, size->y, ep);
  }
  if (position != nullptr) {
    position->x = blend16(r->translation.x, position->x, ep);
    position->y = blend16(r->translation.y, position->y, ep);
  }
  // A property the layout does not supply is blended towards a default (scale 0x10000, highlight
  // 0, z 0, alpha 255) and set on the element here; a missing size, position or rotation is left
  // alone.
  LayoutPair s;
  LayoutPair *sp = scale;
  if (sp == nullptr) {
    s.x = 0x10000;
    s.y = 0x10000;
    sp = &s;
  }
  sp->x = blend8(r->scale.x, sp->x, e8);
  sp->y = blend8(r->scale.y, sp->y, e8);
  if (sp->x < 0) sp->x = 0;
  if (sp->y < 0) sp->y = 0;
  if (scale == nullptr) e->methods->setScale(e, &s);
  if (rotation != nullptr) {
    rotation->x = blend8(r->rotation.x, rotation->x, e8);
    rotation->y = blend8(r->rotation.y, rotation->y, e8);
  }
  int32_t level = clamp(blend16(r->highlight, highlight != nullptr ? *highlight : 0, ep), 0, 256);
  if (highlight != nullptr)
    *highlight = level;
  else
    e->methods->setHighlight(e, level);
  int32_t zz = blend8(r->z, z != nullptr ? *z : 0, e8);
  if (z != nullptr)
    *z = zz;
  else
    e->methods->setZ(e, zz);
  int32_t a = clamp(blend16(r->alpha, alpha != nullptr ? *alpha : 255, ep), 0, 255);
  if (alpha != nullptr)
    *alpha = a;
  else
    e->methods->setAlpha(e, a);

  data->blended++;
  // Raised after use, since t above needs the count before this child.
  if (r->state == 1) data->started++;
}

void LayoutManager_Helper_postAnimate(LayoutAnimateInData *data) {
  if (data == nullptr || !data->active) return;
  int64_t n = data->stagger > 0 ? data->started : data->blended;
  // Three started children with stagger 100 and duration 200 need 100 × 2 + 200 = 400 ms. With
  // none, the animation ends at once.
  int64_t needed = n == 0 ? 0 : (int64_t)data->stagger * (n - 1) + data->duration;
  if (data->abandon || (int64_t)data->elapsed >= needed) finish(data);
}

void LayoutManager_Helper_destroy(LayoutAnimateInData *data) {
  if (data == nullptr || !data->active) return;
  data->active = 0;
  // Within a frame the conductee sees active at 0 and removes itself.
  if (!data->inConductee) deregisterFrame(data->context, animateInFrame, data);
  finishCallback(data);
}
