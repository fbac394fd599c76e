// The Flux display client.
#include "ui/animation/effect_flux.h"

#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

// Draws a transition frame by frame at the progress last received by message. A progress message
// that leaves 0 fixes the size from the layered client's extent and asks the manager for a
// repaint; the render that follows makes the flux instance if there is none, then sets its
// progress. A change of size or screen rotation destroys the instance, so the next render makes a
// new one from the settings of that moment. The mutex guards progress, size and instance, which
// messages, moves and renders share.
typedef UnidispEffectFlux F;

namespace {

// The animatee lies inside the client record, so taking away its offset gives the record; an
// animatee held anywhere else would give a wild pointer.
F *fromAnimatee(Animatee *a) { return (F *)((char *)a - offsetof(F, animatee)); }
UnidispClient *manager(F *f) { return f->refMan.manager; }

void repaintAll(F *f) {
  if (manager(f) != nullptr)
    UnidispManager_updateClientArea(manager(f), f->layered, BoundingBox_getMax(), nullptr);
}

void shutDown(F *f) {
  // Callers do not check for an instance first: a size set before the first render arrives here
  // with a null one.
  EffectFluxSettings_fluxDestroy(f->ctx, &f->settings, f->instance);
  f->instance = nullptr;
}

// One side of a box, measured in 64 bits. A box inverted on that side, or
// one wider than any offscreen can be (the maximal box the manager uses for
// "everywhere" among them), gives no fixed size: 0.
int32_t sideOf(int32_t low, int32_t high) {
  // From 10 to 110 gives 100, from 110 to 10 gives -100 and so 0. From INT32_MIN to INT32_MAX
  // gives 4294967295, which would overflow in 32 bits and here becomes 0.
  int64_t side = (int64_t)high - low;
  return side > 0 && side <= INT32_MAX ? (int32_t)side : 0;
}

// Caller holds the mutex.
void setSizeLocked(F *f, int32_t width, int32_t height) {
  // A move that keeps the size keeps the instance too, so shifting the control during a transition
  // does not start the captures again.
  if (width == f->width && height == f->height) return;
  f->width = width;
  f->height = height;
  shutDown(f);
}

IUnidispDisplayable *contentDisplayable(F *f) {
  return (IUnidispDisplayable *)UnidispClient_queryInterface(f->content, iidUnidispDisplayable);
}

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change,
           int opacity) {
  F *f = (F *)object;
  // A render that comes in while another is under way goes straight to the content and does not
  // touch the mutex, which the outer render holds.
  if (f->rendering || f->width == 0 || f->height == 0 || screen == nullptr) {
    // Without a size there is no transition to draw, nor to wait for.
    if (!f->rendering && screen != nullptr) f->drawn = 1;
    IUnidispDisplayable *d = contentDisplayable(f);
    return d != nullptr ? IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, opacity)
                        : 0;
  }
  Pal_Thread_doMutexLock(&f->mutex);
  f->rendering = 1;
  int rotation = Wasp_Screen_getRotation(screen);
  if (f->instance != nullptr && rotation != f->rotation) shutDown(f);
  if (f->instance == nullptr) {
    f->rotation = rotation;
    // The size, rotation and opacity of this moment go into the instance; later frames change its
    // progress but do not pass the opacity again.
    int err = EffectFluxSettings_fluxCreate(f->ctx, &f->settings, f->width, f->height, screen, dc,
                                            f->content, opacity, &f->instance);
    if (err != 0) {
      // Leaves the instance null after a failure, so the next render tries again.
      shutDown(f);
      f->drawn = 1; // nothing to wait for
      f->rendering = 0;
      Pal_Thread_doMutexUnlock(&f->mutex);
      return err;
    }
  }
  // The frame is placed at the corner of the area, not at origin, and the drawing context is set
  // up anew per frame because screen and clip can differ.
  Point corner = {area->x0, area->y0};
  Unidisp_WaspContext_getDc(nullptr, f->drawing, screen, &corner, clip, f->height);
  Flux_setProgress(f->instance, f->ctx, f->progress, f->drawing);
  f->drawn = 1;
  f->rendering = 0;
  Pal_Thread_doMutexUnlock(&f->mutex);
  return 0;
}

int isTransparent(void *object) {
  F *f = (F *)object;
  const EffectFluxSettings *s = &f->settings;
  if (s->incomingMask || s->outgoingMask || s->incomingTexture || s->outgoingTexture) return 1;
  // The low 16 bits alone decide: a type of 0x12001 gives 0x2001, which lies in the range and
  // counts as transparent.
  uint32_t code = s->type & 0xFFFF;
  if (code == 1 || (code >= 0x1000 && code <= 0x2FFF)) return 1;
  return (s->flags & 1) != 0;
}

// Any point counts as a hit on the layered client; the coordinates are not looked at.
int hitTest(void *object, int, int, int, UnidispHitData *hits) {
  return hits != nullptr ? UnidispHitData_addClient(hits, ((F *)object)->layered) : 0;
}

int getCapabilities(void *object) { return EffectFluxSettings_gpuSupported(&((F *)object)->settings) ? 1 : 0; }

// create hands the address of refMan.manager to the manager client as its object, so that is what
// arrives here.
F *fromManClient(void *object) { return (F *)((char *)object - offsetof(F, refMan.manager)); }

void moveClient(void *object, UnidispClient *client, const Point *origin, const BoundingBox *area) {
  F *f = fromManClient(object);
  Pal_Thread_doMutexLock(&f->mutex);
  setSizeLocked(f, sideOf(area->x0, area->x1), sideOf(area->y0, area->y1));
  // Released before the manager is called, so that a call back into this client does not find the
  // mutex held by the move.
  Pal_Thread_doMutexUnlock(&f->mutex);
  if (manager(f) != nullptr) UnidispManager_moveClient(manager(f), client, origin, area);
}

// The reported box is widened to the maximum, since a frame of the transition need not keep a
// change where the content made it.
void updateClientArea(void *object, UnidispClient *client, const BoundingBox *, const UnidispChange *change) {
  F *f = fromManClient(object);
  if (manager(f) != nullptr) UnidispManager_updateClientArea(manager(f), client, BoundingBox_getMax(), change);
}

int enumerateClientSubareas(void *, UnidispClient *, const BoundingBox *box, UnidispAreaCallback *callback,
                            void *data) {
  return callback(data, box);
}

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  F *f = fromAnimatee(animatee);
  // The settings see the message first; a word they accept goes no further.
  if (EffectFluxSettings_updateSettings(&f->settings, word, value, size)) return 1;
  if (word == ((uint32_t)EffectFlux_FrameDrawn | Animatee_Get)) {
    if (size != 4 || value == 0) return 0;
    Pal_Thread_doMutexLock(&f->mutex);
    *(int32_t *)value = f->drawn;
    Pal_Thread_doMutexUnlock(&f->mutex);
    return 1;
  }
  if (word != EffectFlux_Progress) return 0;
  Pal_Thread_doMutexLock(&f->mutex);
  int32_t old = f->progress;
  f->progress = (int32_t)value;
  // A repeated progress is accepted without a repaint. Going 0, 0x4000, 0x4000 measures and
  // repaints at the second message and does nothing at the third. A repeated 0 does not stop here,
  // so it measures again.
  if (old != 0 && old == f->progress) {
    Pal_Thread_doMutexUnlock(&f->mutex);
    return 1;
  }
  if (old == 0) {
    // The transition starts: its size is the layered client's extent now.
    Point o;
    BoundingBox e = {0, 0, 0, 0};
    if (manager(f) == nullptr || !UnidispManager_getClientExtent(manager(f), f->layered, &o, &e))
      e = {0, 0, 0, 0};
    // Without a manager or an extent the size becomes 0, and render then shows the plain content.
    setSizeLocked(f, sideOf(e.x0, e.x1), sideOf(e.y0, e.y1));
  }
  Pal_Thread_doMutexUnlock(&f->mutex);
  repaintAll(f);
  return 1;
}

void *query(void *object, UnidispIid iid) {
  F *f = (F *)object;
  if (iid == iidUnidispRefMan) return &f->refMan;
  if (iid == iidUnidispDisplayable) return &f->displayable;
  if (iid == iidUnidispManClient) return &f->manClient;
  if (iid == iidUnidispAnimatee) return &f->animatee;
  return nullptr;
}

void destroy(void *object) {
  F *f = (F *)object;
  // The instance goes before the settings are finalised, because destroying it still reads them.
  shutDown(f);
  EffectFluxSettings_finalise(&f->settings);
  Unidisp_WaspContext_destroy(f->drawing);
  Pal_Thread_doMutexDestroy(&f->mutex);
  Pal_Mem_free(f);
}

} // namespace

int UnidispEffectFlux_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                             UnidispClient *manager, UnidispClient **client) {
  if (client == nullptr) return Error_MissingArgument;
  *client = nullptr;
  // Zeroed memory is the starting state: progress 0, no size, no instance and no frame drawn.
  F *f = (F *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &f->mutex);
  if (err != 0) {
    Pal_Mem_free(f);
    return err;
  }
  f->drawing = Unidisp_WaspContext_create();
  if (f->drawing == nullptr) {
    Pal_Thread_doMutexDestroy(&f->mutex);
    Pal_Mem_free(f);
    return Error_OutOfMemory;
  }
  f->ctx = ctx;
  f->layered = layered;
  f->content = content;
  UnidispClient_initialise(&f->base, query, destroy);
  f->base.object = f;
  IUnidispRefMan_initialise(&f->refMan, manager);
  IUnidispDisplayable_defaultInit(&f->displayable, f, render, 1);
  // These replace entries that the default initialiser has just filled in, so they must follow it.
  f->displayable.isTransparent = isTransparent;
  f->displayable.hitTest = hitTest;
  f->displayable.informWindowExtent = nullptr;
  f->displayable.getCapabilities = getCapabilities;
  IUnidispManClient_indirectInit(&f->manClient, &f->refMan.manager);
  f->manClient.moveClient = moveClient;
  f->manClient.updateClientArea = updateClientArea;
  f->manClient.enumerateClientSubareas = enumerateClientSubareas;
  // The empty callback frees nothing: the animatee is part of the record and goes with it in
  // destroy.
  Animatee_initialise(&f->animatee, nullptr, message, [](Animatee *) {});
  f->animatee.refCount = 0;
  EffectFluxSettings_initialise(&f->settings);
  *client = &f->base;
  return 0;
}
