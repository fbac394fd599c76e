// Morph and warp animations. A morph hands its whole transition to the
// container it animates (messages 95 to start and 96 to stop), which calls
// the request's callback when the transition ends. A warp deforms its
// element's mesh from a start mesh to an end mesh of the same grid through
// the warp animator.
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/effects/warp_animator.h"
#include "ui/component/ierror.h"
#include "ui/model/ui_model.h"

namespace {

// Holds what the request to the container needs beyond the shared record, which stays first
// because the code casts between the two.
struct MorphAnimation {
  IProfiledAnimation profiled;
  int32_t delay;
  void *initialControl; // not owned
};

// The meshes are read at start, so the caller must keep them at least until then; running is owned
// and is destroyed when the run ends.
struct WarpAnimation {
  IProfiledAnimation profiled;
  const int32_t *startMesh; // not owned
  const int32_t *endMesh;   // not owned
  Animator *running;        // the run's animator, or null
};

Kelda_Context *contextOf(IAnimationClass *a) { return a != nullptr ? a->base.context : nullptr; }
IErrorClass *error(IAnimationClass *a, int code) { return IError_createError(contextOf(a), code); }
IErrorClass *noMemory(IAnimationClass *a) { return IError_createNoMemError(contextOf(a)); }
int32_t profileOf(IAnimationClass *a) {
  IProfiledAnimation *p = (IProfiledAnimation *)a;
  return p->form | p->curve;
}

void fillCommon(IAnimation_Methods *t, IErrorClass *(*start)(IAnimationClass *),
                IErrorClass *(*stop)(IAnimationClass *)) {
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = IAnimationClass_queryInterface;
  t->getName = IAnimationClass_getName;
  t->setDuration = IAnimationClass_setDuration;
  t->getDuration = IAnimationClass_getDuration;
  t->setMinFrameInterval = IAnimationClass_setMinFrameInterval;
  t->getMinFrameInterval = IAnimationClass_getMinFrameInterval;
  t->addElement = IAnimationClass_addElement;
  t->start = start;
  t->stop = stop;
  t->registerForEvents = IAnimationClass_registerForEvents;
}

// slots must match what fill writes: twelve common, two for the profile and the kind's own, so 12
// + 2 + 3 = 17 for a morph and 12 + 2 + 2 = 16 for a warp.
IAnimationClass *make(Kelda_Context *ctx, size_t size, InterfaceID id, int slots,
                      IUnknown_FillFn fill, IUnknown_DestructorFn destructor, const char *name) {
  IAnimationClass *a =
      (IAnimationClass *)IUnknownBaseClass_new(ctx, size, id, slots, fill, destructor);
  if (a == nullptr) return nullptr;
  IAnimationClass_constructor(a);
  a->name = Ustring_strdup(name);
  if (a->name == nullptr) {
    // A release rather than a free, so that the kind's destructor takes down what the constructor
    // set up.
    IUnknownBaseClass_release(&a->base);
    return nullptr;
  }
  return a;
}

/* ---- morph ------------------------------------------------------------------------------------ */

// The container calls this once when the transition ends (or was stopped).
void morphDone(void *user, intptr_t, intptr_t) {
  IAnimationClass *a = (IAnimationClass *)user;
  // Reported before the release, which may drop the last reference and free a.
  IAnimationClass_report(a, Animation_Finished);
  IUnknownBaseClass_release(&a->base);
}

IErrorClass *morphStart(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  MorphAnimation *m = (MorphAnimation *)a;
  if (a->animatee == nullptr || m->initialControl == nullptr) return error(a, Error_BadArgument);
  // Taken before the message goes out: should the container call morphDone from inside it, there
  // is already a reference to release.
  IUnknownBaseClass_addRef(&a->base);
  // Lives on the stack, so the receiver has to copy what it needs past the send. The last word, a,
  // comes back to morphDone as its user value.
  IMorphAnimation_Request request = {m->initialControl, profileOf(a), (int32_t)a->duration,
                                     m->delay, morphDone, a};
  if (Animatee_sendMessage(a->animatee, IMorphAnimation_StartMessage, (intptr_t)&request,
                           (int32_t)sizeof request) == 0) {
    // An answer of 0 is taken to mean that no callback will come, so the reference is given back
    // here; the caller sees it as out of memory.
    IUnknownBaseClass_release(&a->base);
    return noMemory(a);
  }
  return nullptr;
}

IErrorClass *morphStop(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  // The reference taken in morphStart is left alone; the container's callback gives it up.
  if (a->animatee != nullptr) Animatee_sendMessage(a->animatee, IMorphAnimation_StopMessage, 0, 0);
  return nullptr;
}

void morphDestructor(IUnknownBaseClass *object) {
  IAnimationClass *a = (IAnimationClass *)object;
  IUnknown_release(a->element);
  a->element = nullptr;
  IAnimationClass_destructor(a);
}

void fillMorph(void *table) {
  IMorphAnimation_Methods *t = (IMorphAnimation_Methods *)table;
  fillCommon(&t->profiled.common, morphStart, morphStop);
  t->profiled.setType = IProfiledAnimationClass_setType;
  t->profiled.getType = IProfiledAnimationClass_getType;
  t->setInitialControl = IMorphAnimationClass_setInitialControl;
  t->setDelay = IMorphAnimationClass_setDelay;
  t->getDelay = IMorphAnimationClass_getDelay;
}

/* ---- warp ------------------------------------------------------------------------------------- */

void warpEnded(Animation *animation, void *user, int event) {
  WarpAnimation *w = (WarpAnimation *)user;
  IAnimationClass *a = (IAnimationClass *)w;
  bool ends = event == Animation_Finished || event == Animation_Stopped;
  if (ends) {
    Animation_deregisterCallback(animation);
    // An ending may come from an earlier animator after a restart; the comparison keeps it from
    // destroying the newer run.
    if (w->running != nullptr && &w->running->animation == animation) {
      w->running = nullptr;
      Animation_destroy(animation);
    }
  }
  // The report needs a, so the run's reference goes last.
  IAnimationClass_report(a, event);
  if (ends) IUnknownBaseClass_release(&a->base);
}

IErrorClass *warpStop(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  WarpAnimation *w = (WarpAnimation *)a;
  if (w->running == nullptr) return nullptr;
  // The stop can end in warpEnded, which drops the run's reference; without this one a could be
  // gone before the error is made.
  IUnknownBaseClass_addRef(&a->base);
  int code = Animation_stop(&w->running->animation);
  IErrorClass *e = code != 0 ? error(a, code) : nullptr; // made while the reference holds a
  IUnknownBaseClass_release(&a->base);
  return e;
}

IErrorClass *warpStart(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  WarpAnimation *w = (WarpAnimation *)a;
  // A restart ends the old run first; an error object from the stop is released, not returned.
  IUnknown_release(warpStop(a));
  // The first two words of both meshes must agree: 4, 4 against 4, 5 is refused before an animator
  // is made.
  if (a->animatee == nullptr || w->startMesh == nullptr || w->endMesh == nullptr ||
      w->startMesh[0] != w->endMesh[0] || w->startMesh[1] != w->endMesh[1])
    return error(a, Error_BadArgument);
  Animation_WarpSettings settings = {profileOf(a), w->startMesh, w->endMesh};
  Animator *run = Animation_Warp_create(contextOf(a), a->duration, a->minFrameInterval, &settings,
                                        a->animatee);
  if (run == nullptr) return noMemory(a);
  // The callback and running are set before the start, so an event raised during it is handled
  // like a later one.
  Animation_registerCallback(&run->animation, warpEnded, w);
  w->running = run;
  int err = Animation_start(&run->animation);
  if (err != 0) {
    // The run's reference has not been taken yet, so the unwinding gives none back.
    Animation_deregisterCallback(&run->animation);
    w->running = nullptr;
    Animation_destroy(&run->animation);
    return error(a, err);
  }
  // Held for the run and released in warpEnded, so the caller may let go of the animation
  // meanwhile.
  IUnknownBaseClass_addRef(&a->base);
  return nullptr;
}

void warpDestructor(IUnknownBaseClass *object) {
  WarpAnimation *w = (WarpAnimation *)object;
  if (w->running != nullptr) {
    // Deregistering first keeps warpEnded from being called with a record that is being destroyed.
    Animation_deregisterCallback(&w->running->animation);
    Animation_destroy(&w->running->animation);
    w->running = nullptr;
  }
  IAnimationClass *a = (IAnimationClass *)w;
  IUnknown_release(a->element);
  a->element = nullptr;
  IAnimationClass_destructor(a);
}

void fillWarp(void *table) {
  IWarpAnimation_Methods *t = (IWarpAnimation_Methods *)table;
  fillCommon(&t->profiled.common, warpStart, warpStop);
  t->profiled.setType = IProfiledAnimationClass_setType;
  t->profiled.getType = IProfiledAnimationClass_getType;
  t->setStartMesh = IWarpAnimationClass_setStartMesh;
  t->setEndMesh = IWarpAnimationClass_setEndMesh;
}

} // namespace

IAnimationClass *IMorphAnimationClass_create(Kelda_Context *ctx, UiModel *model,
                                             const char *definition) {
  IAnimationClass *a = make(ctx, sizeof(MorphAnimation), IMorphAnimationClass_ID, 17, fillMorph,
                            morphDestructor, "morph");
  if (a == nullptr) return nullptr;
  a->minFrameInterval = 0;
  // Without a model the defaults stand. A failed enumeration does not fail the creation: running
  // out of memory is recorded, other codes are dropped, and a is returned either way.
  int err = model != nullptr ? UiModel_enumerateProperties(model, AnimationModel_TypeMorph,
                                                           definition, 0,
                                                           IProfiledAnimationClass_handleModelProperty,
                                                           a, nullptr)
                             : 0;
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  IUnknown_release(IAnimationClass_initProperties(a));
  return a;
}

IAnimationClass *IWarpAnimationClass_create(Kelda_Context *ctx) {
  IAnimationClass *a = make(ctx, sizeof(WarpAnimation), IWarpAnimationClass_ID, 16, fillWarp,
                            warpDestructor, "warp");
  if (a != nullptr) IUnknown_release(IAnimationClass_initProperties(a));
  return a;
}

IErrorClass *IMorphAnimationClass_setInitialControl(IAnimationClass *a, void *control) {
  // The control can be set once; a second call fails even after the transition has ended, because
  // nothing here clears it.
  if (a == nullptr || control == nullptr || ((MorphAnimation *)a)->initialControl != nullptr)
    return error(a, Error_BadArgument);
  ((MorphAnimation *)a)->initialControl = control;
  return nullptr;
}

// The delay is not checked; it goes to the container unchanged with the next start.
IErrorClass *IMorphAnimationClass_setDelay(IAnimationClass *a, int32_t ms) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ((MorphAnimation *)a)->delay = ms;
  return nullptr;
}

int32_t IMorphAnimationClass_getDelay(IAnimationClass *a) {
  return a != nullptr ? ((MorphAnimation *)a)->delay : 0;
}

// Null is accepted here and refused by warpStart. A mesh set during a run is used from the next
// start.
IErrorClass *IWarpAnimationClass_setStartMesh(IAnimationClass *a, const int32_t *mesh) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ((WarpAnimation *)a)->startMesh = mesh;
  return nullptr;
}

IErrorClass *IWarpAnimationClass_setEndMesh(IAnimationClass *a, const int32_t *mesh) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ((WarpAnimation *)a)->endMesh = mesh;
  return nullptr;
}
