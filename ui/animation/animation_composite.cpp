// Composite animations (sequence, parallel, repeat) and the delay.
//
// A composite hears of an element's end through an event sink of its own
// that it registers on the element for the element's run; it holds one
// reference on itself per running element (a parallel run: one for the
// whole run). An element that starts without running anything counts as
// finished at once. A repeat whose element ended at the Conductor time at
// which it started restarts it at the next frame, so that an element that
// ends at once advances one run per frame instead of looping within one.
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/strings/text/ustring.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/animator.h"
#include "ui/animation/conductor.h"
#include "ui/component/ierror.h"

namespace {

const uint32_t UntilStopped = 0x7FFFFFFF;
const uint32_t LongestDuration = 0x7FFFFFFE;

struct SeqAnimation {
  IAnimationClass common;
  IUnknownBaseClass *items[2]; // one reference each
  int32_t count;
  int32_t current; // the running item; count when idle
  IAnimationEventClass *sink;
};

struct ParAnimation {
  IAnimationClass common;
  IUnknownBaseClass *items[2];
  int32_t count;
  int32_t outstanding; // items not yet ended in this run
  IAnimationEventClass *sinks[2];
};

struct RepeatAnimation {
  IAnimationClass common;
  IUnknownBaseClass *element; // one reference
  uint32_t count;             // 0: until stopped
  uint32_t remaining;
  IAnimationEventClass *sink;
  uint32_t startedAt;     // Conductor time of the element's last start
  int32_t deferred;       // 1 while a restart waits for the next frame
  int32_t deferredFrames; // frames the waiting restart has seen
};

struct DelayAnimation {
  IAnimationClass common;
  Animation_Interpolate *running;
};

Kelda_Context *contextOf(IAnimationClass *a) { return a != nullptr ? a->base.context : nullptr; }
IErrorClass *badArgument(IAnimationClass *a) { return IError_createError(contextOf(a), Error_BadArgument); }

void unregister(IUnknownBaseClass *element, IAnimationEventClass *sink) {
  IUnknown_release(IAnimation_registerForEvents(element, &sink->base, 0));
}

// Registers sink on element and starts it; a reference on the composite
// for the element's run (taken first: an element may end inside its start).
IErrorClass *startElement(IAnimationClass *composite, IUnknownBaseClass *element,
                          IAnimationEventClass *sink) {
  IErrorClass *e = IAnimation_registerForEvents(element, &sink->base, 1);
  if (e != nullptr) return e;
  IUnknownBaseClass_addRef(&composite->base);
  e = IAnimation_start(element);
  if (e != nullptr) {
    unregister(element, sink);
    IUnknownBaseClass_release(&composite->base);
  }
  return e;
}

// An element that started without running anything has finished.
void finishIfIdle(IUnknownBaseClass *element, IAnimationEventClass *sink) {
  if (((IAnimationClass *)element)->ranNothing) IAnimationEvent_onAnimationStep(&sink->base, Animation_Finished);
}

uint32_t clampSum(uint64_t sum) { return sum > LongestDuration ? LongestDuration : (uint32_t)sum; }

IErrorClass *refuseDuration(IAnimationClass *a, uint32_t) { return badArgument(a); }
IErrorClass *refuseElement(IAnimationClass *a, IUnknownBaseClass *) { return badArgument(a); }

void fillComposite(IAnimation_Methods *t, uint32_t (*getDuration)(IAnimationClass *),
                   IErrorClass *(*start)(IAnimationClass *), IErrorClass *(*stop)(IAnimationClass *)) {
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = IAnimationClass_queryInterface;
  t->getName = IAnimationClass_getName;
  t->setDuration = refuseDuration;
  t->getDuration = getDuration;
  t->addElement = refuseElement;
  t->start = start;
  t->stop = stop;
  t->registerForEvents = IAnimationClass_registerForEvents;
}

IAnimationClass *makeComposite(Kelda_Context *ctx, size_t size, InterfaceID id, int slots,
                               IUnknown_FillFn fill, IUnknown_DestructorFn destructor,
                               const char *name) {
  IAnimationClass *a = (IAnimationClass *)IUnknownBaseClass_new(ctx, size, id, slots, fill, destructor);
  if (a == nullptr) return nullptr;
  IAnimationClass_constructor(a);
  a->name = Ustring_strdup(name);
  if (a->name == nullptr) {
    IUnknownBaseClass_release(&a->base);
    return nullptr;
  }
  return a;
}

/* ---- sequence --------------------------------------------------------------------------------- */

void seqStep(IAnimationEventClass *sink, int event) {
  SeqAnimation *s = (SeqAnimation *)sink->classData;
  IAnimationClass *a = &s->common;
  if (event != Animation_Finished && event != Animation_Stopped) {
    IAnimationClass_report(a, event);
    return;
  }
  if (s->current >= s->count) return;
  unregister(s->items[s->current], sink);
  s->current++;
  if (event == Animation_Finished && s->current < s->count) {
    IUnknownBaseClass *next = s->items[s->current];
    IErrorClass *e = startElement(a, next, sink);
    if (e != nullptr) {
      s->current = s->count;
      IAnimationClass_report(a, Animation_Finished);
      IUnknown_release(e);
    } else {
      finishIfIdle(next, sink);
    }
  } else {
    s->current = s->count;
    IAnimationClass_report(a, event);
  }
  IUnknownBaseClass_release(&a->base); // the ended item's reference
}

IErrorClass *seqStop(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  SeqAnimation *s = (SeqAnimation *)a;
  IUnknownBaseClass_addRef(&a->base);
  for (int32_t i = 0; i < s->count; i++) IUnknown_release(IAnimation_stop(s->items[i]));
  s->current = s->count;
  IUnknownBaseClass_release(&a->base);
  return nullptr;
}

IErrorClass *seqStart(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  SeqAnimation *s = (SeqAnimation *)a;
  seqStop(a);
  s->current = 0;
  IErrorClass *e = startElement(a, s->items[0], s->sink);
  if (e != nullptr) {
    s->current = s->count;
    return e;
  }
  finishIfIdle(s->items[0], s->sink);
  return nullptr;
}

uint32_t seqDuration(IAnimationClass *a) {
  if (a == nullptr) return 0;
  SeqAnimation *s = (SeqAnimation *)a;
  uint64_t sum = 0;
  for (int32_t i = 0; i < s->count; i++) {
    uint32_t d = IAnimation_getDuration(s->items[i]);
    if (d == UntilStopped) return UntilStopped;
    sum += d;
  }
  return clampSum(sum);
}

void seqDestructor(IUnknownBaseClass *object) {
  SeqAnimation *s = (SeqAnimation *)object;
  for (int32_t i = 0; i < 2; i++) IUnknown_release(s->items[i]);
  if (s->sink != nullptr) IUnknownBaseClass_release(&s->sink->base);
  IAnimationClass_destructor(&s->common);
}

void fillSeq(void *table) { fillComposite((IAnimation_Methods *)table, seqDuration, seqStart, seqStop); }

/* ---- parallel --------------------------------------------------------------------------------- */

void parStep(IAnimationEventClass *sink, int event) {
  ParAnimation *p = (ParAnimation *)sink->classData;
  IAnimationClass *a = &p->common;
  if (event != Animation_Finished && event != Animation_Stopped) {
    IAnimationClass_report(a, event);
    return;
  }
  if (p->outstanding <= 0) return;
  if (--p->outstanding > 0) return;
  for (int32_t i = 0; i < p->count; i++) unregister(p->items[i], p->sinks[i]);
  IAnimationClass_report(a, event);
  IUnknownBaseClass_release(&a->base); // the run's reference
}

IErrorClass *parStop(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  ParAnimation *p = (ParAnimation *)a;
  IUnknownBaseClass_addRef(&a->base);
  for (int32_t i = 0; i < p->count; i++) IUnknown_release(IAnimation_stop(p->items[i]));
  IUnknownBaseClass_release(&a->base);
  return nullptr;
}

IErrorClass *parStart(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  ParAnimation *p = (ParAnimation *)a;
  parStop(a);
  p->outstanding = p->count;
  IUnknownBaseClass_addRef(&a->base); // the run's reference
  for (int32_t i = 0; i < p->count; i++) {
    IErrorClass *e = IAnimation_registerForEvents(p->items[i], &p->sinks[i]->base, 1);
    if (e == nullptr) {
      e = IAnimation_start(p->items[i]);
      if (e != nullptr) unregister(p->items[i], p->sinks[i]);
    }
    if (e != nullptr) {
      // Silence the items already running before stopping them.
      for (int32_t j = i - 1; j >= 0; j--) unregister(p->items[j], p->sinks[j]);
      for (int32_t j = i - 1; j >= 0; j--) IUnknown_release(IAnimation_stop(p->items[j]));
      p->outstanding = p->count;
      IUnknownBaseClass_release(&a->base);
      return e;
    }
  }
  IUnknownBaseClass_addRef(&a->base);
  for (int32_t i = 0; i < p->count; i++) finishIfIdle(p->items[i], p->sinks[i]);
  IUnknownBaseClass_release(&a->base);
  return nullptr;
}

uint32_t parDuration(IAnimationClass *a) {
  if (a == nullptr) return 0;
  ParAnimation *p = (ParAnimation *)a;
  uint32_t longest = 0;
  for (int32_t i = 0; i < p->count; i++) {
    uint32_t d = IAnimation_getDuration(p->items[i]);
    if (d > longest) longest = d;
  }
  return longest;
}

void parDestructor(IUnknownBaseClass *object) {
  ParAnimation *p = (ParAnimation *)object;
  for (int32_t i = 0; i < 2; i++) {
    IUnknown_release(p->items[i]);
    if (p->sinks[i] != nullptr) IUnknownBaseClass_release(&p->sinks[i]->base);
  }
  IAnimationClass_destructor(&p->common);
}

void fillPar(void *table) { fillComposite((IAnimation_Methods *)table, parDuration, parStart, parStop); }

/* ---- repeat ------------------------------------------------------------------------------------ */

IErrorClass *startRepetition(RepeatAnimation *r) {
  r->startedAt = Conductor_getTime(contextOf(&r->common));
  IErrorClass *e = startElement(&r->common, r->element, r->sink);
  if (e == nullptr) finishIfIdle(r->element, r->sink);
  return e;
}

// A failed restart ends the repeat as if its last run had been the last.
void restartOrFinish(RepeatAnimation *r) {
  IErrorClass *e = startRepetition(r);
  if (e == nullptr) return;
  r->remaining = 0;
  IAnimationClass_report(&r->common, Animation_Finished);
  IUnknown_release(e);
}

// The deferred restart: its first run is in the frame that deferred it (or
// the next one), its second a frame later.
int32_t deferredRestart(void *data, uint32_t, uint32_t) {
  RepeatAnimation *r = (RepeatAnimation *)data;
  if (r->deferredFrames++ == 0) return Conductor_NextFrame;
  r->deferred = 0;
  restartOrFinish(r);
  IUnknownBaseClass_release(&r->common.base); // kept across the wait
  return Conductor_Remove;
}

void deferredShutdown(void *data) {
  RepeatAnimation *r = (RepeatAnimation *)data;
  r->deferred = 0;
  r->remaining = 0;
  IAnimationClass_report(&r->common, Animation_Stopped);
  IUnknownBaseClass_release(&r->common.base);
}

void repeatStep(IAnimationEventClass *sink, int event) {
  RepeatAnimation *r = (RepeatAnimation *)sink->classData;
  IAnimationClass *a = &r->common;
  if (event != Animation_Finished && event != Animation_Stopped) {
    IAnimationClass_report(a, event);
    return;
  }
  unregister(r->element, sink);
  if (r->count != 0 && r->remaining > 0) r->remaining--;
  if (event == Animation_Finished && r->remaining > 0) {
    if (Conductor_getTime(contextOf(a)) == r->startedAt) {
      r->deferredFrames = 0;
      if (Conductor_register(contextOf(a), deferredRestart, deferredShutdown, r) == 0) {
        r->deferred = 1;
        return; // the run's reference waits with the restart
      }
      r->remaining = 0;
      IAnimationClass_report(a, Animation_Finished);
    } else {
      restartOrFinish(r);
    }
  } else {
    r->remaining = 0;
    IAnimationClass_report(a, event);
  }
  IUnknownBaseClass_release(&a->base);
}

IErrorClass *repeatStop(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  RepeatAnimation *r = (RepeatAnimation *)a;
  IUnknownBaseClass_addRef(&a->base);
  r->remaining = 0;
  IUnknown_release(IAnimation_stop(r->element));
  if (r->deferred && Conductor_deregister(contextOf(a), deferredRestart, r) == 1) {
    r->deferred = 0;
    IAnimationClass_report(a, Animation_Stopped);
    IUnknownBaseClass_release(&a->base);
  }
  IUnknownBaseClass_release(&a->base);
  return nullptr;
}

IErrorClass *repeatStart(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  RepeatAnimation *r = (RepeatAnimation *)a;
  repeatStop(a);
  r->remaining = r->count != 0 ? r->count : 1;
  IErrorClass *e = startRepetition(r);
  if (e != nullptr) r->remaining = 0;
  return e;
}

uint32_t repeatDuration(IAnimationClass *a) {
  if (a == nullptr) return 0;
  RepeatAnimation *r = (RepeatAnimation *)a;
  if (r->count == 0) return UntilStopped;
  uint32_t d = IAnimation_getDuration(r->element);
  if (d == UntilStopped) return UntilStopped;
  return clampSum((uint64_t)d * r->count);
}

void repeatDestructor(IUnknownBaseClass *object) {
  RepeatAnimation *r = (RepeatAnimation *)object;
  IUnknown_release(r->element);
  if (r->sink != nullptr) IUnknownBaseClass_release(&r->sink->base);
  IAnimationClass_destructor(&r->common);
}

void fillRepeat(void *table) {
  fillComposite((IAnimation_Methods *)table, repeatDuration, repeatStart, repeatStop);
}

/* ---- delay ------------------------------------------------------------------------------------- */

void delayEnded(Animation *animation, void *user, int event) {
  DelayAnimation *d = (DelayAnimation *)user;
  bool ends = event == Animation_Finished || event == Animation_Stopped;
  if (ends) {
    // An animator stopped inside the frame that ran it ends by itself
    // later; it has nothing more to say to this animation.
    Animation_deregisterCallback(animation);
    if (d->running == (Animation_Interpolate *)animation) {
      d->running = nullptr;
      Animation_destroy(animation);
    }
  }
  IAnimationClass_report(&d->common, event);
  if (ends) IUnknownBaseClass_release(&d->common.base);
}

IErrorClass *delayStop(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  DelayAnimation *d = (DelayAnimation *)a;
  if (d->running == nullptr) return nullptr;
  IUnknownBaseClass_addRef(&a->base);
  int code = Animation_stop(&d->running->animator.animation);
  IErrorClass *e = code != 0 ? IError_createError(contextOf(a), code) : nullptr; // made while the reference holds a
  IUnknownBaseClass_release(&a->base);
  return e;
}

IErrorClass *delayStart(IAnimationClass *a) {
  if (a == nullptr) return badArgument(a);
  DelayAnimation *d = (DelayAnimation *)a;
  delayStop(a);
  Animation_Interpolate *run =
      Animation_Interpolate_create(contextOf(a), a->duration, a->minFrameInterval, 0, nullptr, nullptr);
  if (run == nullptr) return IError_createNoMemError(contextOf(a));
  Animation *animation = &run->animator.animation;
  Animation_registerCallback(animation, delayEnded, d);
  d->running = run;
  int err = Animation_start(animation);
  if (err != 0) {
    Animation_deregisterCallback(animation);
    d->running = nullptr;
    Animation_destroy(animation);
    return IError_createError(contextOf(a), err);
  }
  IUnknownBaseClass_addRef(&a->base);
  return nullptr;
}

void delayDestructor(IUnknownBaseClass *object) {
  DelayAnimation *d = (DelayAnimation *)object;
  if (d->running != nullptr) {
    Animation_deregisterCallback(&d->running->animator.animation);
    Animation_destroy(&d->running->animator.animation);
  }
  IAnimationClass_destructor(&d->common);
}

void fillDelay(void *table) {
  IAnimation_Methods *t = (IAnimation_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = IAnimationClass_queryInterface;
  t->getName = IAnimationClass_getName;
  t->setDuration = IAnimationClass_setDuration;
  t->getDuration = IAnimationClass_getDuration;
  t->setMinFrameInterval = IAnimationClass_setMinFrameInterval;
  t->getMinFrameInterval = IAnimationClass_getMinFrameInterval;
  t->addElement = refuseElement;
  t->start = delayStart;
  t->stop = delayStop;
  t->registerForEvents = IAnimationClass_registerForEvents;
}

} // namespace

IAnimationClass *ISeqAnimationClass_create(Kelda_Context *ctx, IUnknownBaseClass *first,
                                           IUnknownBaseClass *second) {
  if (first == nullptr || second == nullptr) return nullptr;
  IAnimationClass *a = makeComposite(ctx, sizeof(SeqAnimation), ISeqAnimationClass_ID, 12, fillSeq,
                                     seqDestructor, "seq");
  if (a == nullptr) return nullptr;
  SeqAnimation *s = (SeqAnimation *)a;
  s->count = s->current = 2;
  s->sink = IAnimationEventClass_newWith(ctx, seqStep, s);
  if (s->sink == nullptr) {
    IUnknownBaseClass_release(&a->base);
    return nullptr;
  }
  IUnknown_addRef(first);
  IUnknown_addRef(second);
  s->items[0] = first;
  s->items[1] = second;
  return a;
}

IAnimationClass *IParAnimationClass_create(Kelda_Context *ctx, IUnknownBaseClass *first,
                                           IUnknownBaseClass *second) {
  if (first == nullptr || second == nullptr) return nullptr;
  IAnimationClass *a = makeComposite(ctx, sizeof(ParAnimation), IParAnimationClass_ID, 12, fillPar,
                                     parDestructor, "par");
  if (a == nullptr) return nullptr;
  ParAnimation *p = (ParAnimation *)a;
  p->count = 2;
  for (int i = 0; i < 2; i++) {
    p->sinks[i] = IAnimationEventClass_newWith(ctx, parStep, p);
    if (p->sinks[i] == nullptr) {
      IUnknownBaseClass_release(&a->base);
      return nullptr;
    }
  }
  IUnknown_addRef(first);
  IUnknown_addRef(second);
  p->items[0] = first;
  p->items[1] = second;
  return a;
}

IAnimationClass *IRepeatAnimationClass_create(Kelda_Context *ctx, IUnknownBaseClass *animation,
                                              uint32_t count) {
  if (animation == nullptr) return nullptr;
  IAnimationClass *a = makeComposite(ctx, sizeof(RepeatAnimation), IRepeatAnimationClass_ID, 12,
                                     fillRepeat, repeatDestructor, "repeat");
  if (a == nullptr) return nullptr;
  RepeatAnimation *r = (RepeatAnimation *)a;
  r->sink = IAnimationEventClass_newWith(ctx, repeatStep, r);
  if (r->sink == nullptr) {
    IUnknownBaseClass_release(&a->base);
    return nullptr;
  }
  IUnknown_addRef(animation);
  r->element = animation;
  r->count = count;
  return a;
}

IAnimationClass *IDelayAnimationClass_create(Kelda_Context *ctx, uint32_t ms) {
  IAnimationClass *a = makeComposite(ctx, sizeof(DelayAnimation), IDelayAnimationClass_ID, 12,
                                     fillDelay, delayDestructor, "delay");
  if (a != nullptr) a->duration = ms;
  return a;
}
