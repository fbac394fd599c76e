/*
 * Sends a document to another address after a delay. Setting a redirection cancels the previous
 * one and arms a one-shot timer; the timer starts a worker, and the worker performs the
 * transition. All steps share the record in doc->redirection, which must be initialised first and
 * which owns the target until the worker takes it.
 */
#include "libraries/edr/edr_redirection.h"

#include "libraries/edr/cde_event.h"
#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_domref.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

void doRedirectionWorker(void *data) {
  Edr *doc = (Edr *)data;
  Edr_Redirection *r = doc->redirection;
  Edr_DomRef ref;
  int err = Edr_Dom_getFrameRef(doc, &ref);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  Url *source = nullptr;
  if (Edr_getSourceUrl(doc, &source) == 0 && source != nullptr && r->target != nullptr) {
    Url *target = r->target;
    // Detached before the transition, so a later cancel finds null and does not destroy a target
    // already handed on.
    r->target = nullptr;
    err = CDE_transition(doc->context, doc, target, &ref, Cde_Transition_Redirection, nullptr);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Url_destroy(source);
  Edr_destroyDomRef(&ref);
}

void timerHandler(Kelda_Context *ctx, void *info) {
  Edr *doc = (Edr *)((Event_TimerInfo *)info)->data;
  Edr_Redirection *r = doc->redirection;
  // The timer has fired, so a later cancel must not deregister its id.
  r->timerId = 0; // one shot
  // The worker never clears job, so it stays set until cancel joins it; one arming starts at most
  // one worker.
  if (r->job != nullptr) return;
  int err = Worker_createInternal(ctx, &r->job, 1, doRedirectionWorker, doc, nullptr, 4096, "doRedirectionWorker");
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

} // namespace

int Edr_Redirection_initialise(Edr *doc) {
  doc->redirection = (Edr_Redirection *)Pal_Mem_calloc(1, sizeof(Edr_Redirection));
  return doc->redirection == nullptr ? Error_OutOfMemory : 0;
}

void Edr_Redirection_cancel(Edr *doc) {
  Edr_Redirection *r = doc == nullptr ? nullptr : doc->redirection;
  if (r == nullptr) return;
  Kelda_Context *ctx = doc->context;
  if (r->timerId != 0 && ctx != nullptr) Event_deregisterTimerById(ctx->events, &r->timerId);
  r->timerId = 0;
  // The worker reads the record and its target, so it must be joined before either is freed.
  if (r->job != nullptr) {
    Worker_shutdown(r->job);
    Worker_join(r->job);
    r->job = nullptr;
  }
  Url_destroy(r->target);
  r->target = nullptr;
}

void Edr_Redirection_finalise(Edr *doc) {
  if (doc == nullptr || doc->redirection == nullptr) return;
  Edr_Redirection_cancel(doc);
  Pal_Mem_free(doc->redirection);
  doc->redirection = nullptr;
}

int Edr_Redirection_setTimed(Edr *doc, int delay, Url *target) {
  if (doc == nullptr || doc->redirection == nullptr) {
    // The target belongs to this function from the call on: it is destroyed on failure too, so the
    // caller must not free it.
    Url_destroy(target);
    return Error_MissingArgument;
  }
  Edr_Redirection_cancel(doc);
  Edr_Redirection *r = doc->redirection;
  r->target = target;
  // Zero and negative delays become 1: -5 gives 1, 250 stays 250.
  r->delay = delay <= 0 ? 1 : delay;
  Kelda_Context *ctx = doc->context;
  int err = ctx == nullptr || ctx->events == nullptr
                ? Error_MissingArgument
                : Event_registerTimerFunctionRetId(ctx, ctx->events, r->delay, 0, timerHandler, doc, &r->timerId);
  if (err != 0) {
    Url_destroy(r->target);
    r->target = nullptr;
  }
  return err;
}
