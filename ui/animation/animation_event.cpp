/*
 * Builds reference-counted event sinks that carry their own method table, and passes animation
 * events to slot 3 of a sink. A plain sink is laid out first and then given its mutex; the UE2
 * kind adds a handler lock and the destructor that finalises it. An event on the UE2 kind is
 * queued, with the handler, lock and user data passed by address, and is not run in place.
 */
#include "ui/animation/animation_event.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Answers with the object itself plus a reference the caller must release; another id leaves the
// count alone.
IUnknownBaseClass *queryEventSink(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != IAnimationEventClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(object);
  return object;
}

} // namespace

void IAnimationEvent_onAnimationStep(IUnknownBaseClass *sink, int event) {
  if (sink == nullptr) return;
  IAnimationEvent_Methods *m = (IAnimationEvent_Methods *)sink->methodTable;
  if (m->onAnimationStep != nullptr) m->onAnimationStep((IAnimationEventClass *)sink, event);
}

IAnimationEventClass *IAnimationEventClass_newWith(Kelda_Context *ctx, IAnimationEvent_StepFn step,
                                                   void *classData) {
  if (ctx == nullptr) return nullptr;
  // Zeroed memory leaves the handler, animation handle and destructor null, so a plain sink has no
  // destructor unless its maker sets one.
  IAnimationEventClass *s = (IAnimationEventClass *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  s->methods.unknown.queryInterface = queryEventSink;
  s->methods.unknown.addRef = IUnknownBaseClass_addRef;
  s->methods.unknown.release = IUnknownBaseClass_release;
  s->methods.onAnimationStep = step;
  s->base.methodTable = &s->methods.unknown;
  s->base.methodCount = 4;
  s->base.refCount = 1;
  s->base.interfaceId = IAnimationEventClass_ID;
  s->base.context = ctx;
  s->classData = classData;
  // Nothing but the record is owned yet, so a failed mutex needs just the free.
  if (Pal_Thread_mutexInit(ctx, &s->base.mutex) != 0) {
    Pal_Mem_free(s);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  return s;
}

IAnimationEventClass *IAnimationEventClass_new(Kelda_Context *ctx) {
  IAnimationEventClass *s = IAnimationEventClass_newWith(ctx, IAnimationEventClass_onStep, nullptr);
  if (s == nullptr) return nullptr;
  if (UE2Event_SyncData_initialise(ctx, &s->syncData) != 0) {
    Pal_Thread_doMutexDestroy(&s->base.mutex);
    Pal_Mem_free(s);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  // Set after the lock exists; the failure path above unwinds by hand, mutex before memory.
  s->base.destructor = IAnimationEventClass_destructor;
  return s;
}

void IAnimationEventClass_destructor(IUnknownBaseClass *sink) {
  if (sink == nullptr) return;
  UE2Event_SyncData_finalise(&((IAnimationEventClass *)sink)->syncData);
}

void IAnimationEventClass_onStep(IAnimationEventClass *sink, int event) {
  if (sink == nullptr || sink->animationHandle == nullptr || sink->handler == nullptr) return;
  // Not gated: queued whatever the application's state.
  UE2Event_queue3(sink->base.context, &sink->base, &sink->cleanup, &sink->handler,
                  (uintptr_t)sink->application, (uintptr_t)sink->animationHandle,
                  (uintptr_t)(intptr_t)event, &sink->syncData, &sink->userData);
}
