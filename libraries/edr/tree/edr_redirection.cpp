/*
 * Arms one timed redirection per document and carries it out in two hops. The timer handler runs
 * first and starts a worker; the worker resolves the frame that shows the document and hands the
 * target to CDE_transition. Timer id, job and target live in one record under its mutex, and
 * whoever sets a field to null under that mutex owns what was in it. Edr_Redirection_initialise
 * has to run before the other calls, and arming again cancels first.
 */
#include "libraries/edr/tree/edr_redirection.h"

#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Without a frame reference or a source URL the target stays in the record, and a later cancel
// frees it.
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
  if (Edr_getSourceUrl(doc, &source) == 0 && source != nullptr) {
    // Taking the target out under the mutex settles a race with a cancel: the side that finds it
    // non-null owns it, so it is neither navigated to after being freed nor freed twice.
    Pal_Thread_doMutexLock(&r->mutex);
    Url *target = r->target;
    r->target = nullptr;
    Pal_Thread_doMutexUnlock(&r->mutex);
    if (target != nullptr) {
      err = CDE_transition(doc->context, doc, target, &ref, Cde_Transition_Redirection, nullptr);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
  }
  Url_destroy(source);
  Edr_destroyDomRef(&ref);
}

void timerHandler(Kelda_Context *ctx, void *info) {
  Edr *doc = (Edr *)((Event_TimerInfo *)info)->data;
  Edr_Redirection *r = doc->redirection;
  Pal_Thread_doMutexLock(&r->mutex);
  // A cancel took the timer first: nothing to start.
  if (r->timerId != 0 && r->job == nullptr) {
    int err = Worker_createInternal(ctx, &r->job, 1, doRedirectionWorker, doc, nullptr, 4096, "doRedirectionWorker");
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  r->timerId = 0; // one shot
  Pal_Thread_doMutexUnlock(&r->mutex);
}

} // namespace

int Edr_Redirection_initialise(Edr *doc) {
  Edr_Redirection *r = (Edr_Redirection *)Pal_Mem_calloc(1, sizeof(Edr_Redirection));
  if (r == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(doc->context, &r->mutex);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  doc->redirection = r;
  return 0;
}

// Can be called with nothing armed: id, job and target are then 0 or null and the steps fall
// through.
void Edr_Redirection_cancel(Edr *doc) {
  Edr_Redirection *r = doc == nullptr ? nullptr : doc->redirection;
  if (r == nullptr) return;
  Kelda_Context *ctx = doc->context;
  // Taking the id marks the redirection cancelled for a handler about to
  // run; removing the timer waits for a call already running. The timer is
  // removed outside the mutex, which that call takes.
  Pal_Thread_doMutexLock(&r->mutex);
  int id = r->timerId;
  r->timerId = 0;
  Pal_Thread_doMutexUnlock(&r->mutex);
  if (id != 0 && ctx != nullptr) Event_deregisterTimerById(ctx->events, &id);
  // The job is looked up only after the timer is gone, because a handler that was already running
  // may have created it in the meantime.
  Pal_Thread_doMutexLock(&r->mutex);
  Worker *job = r->job;
  r->job = nullptr;
  Url *target = r->target;
  r->target = nullptr;
  Pal_Thread_doMutexUnlock(&r->mutex);
  if (job != nullptr) {
    // Joined outside the mutex, since the job locks it to fetch the target and would otherwise
    // wait for this thread forever.
    Worker_shutdown(job);
    Worker_join(job);
  }
  Url_destroy(target);
}

void Edr_Redirection_finalise(Edr *doc) {
  if (doc == nullptr || doc->redirection == nullptr) return;
  Edr_Redirection_cancel(doc);
  Pal_Thread_doMutexDestroy(&doc->redirection->mutex);
  Pal_Mem_free(doc->redirection);
  doc->redirection = nullptr;
}

int Edr_Redirection_setTimed(Edr *doc, int delay, Url *target) {
  if (doc == nullptr || doc->redirection == nullptr) {
    Url_destroy(target);
    return Error_MissingArgument;
  }
  // Clears the previous timer, job and target, so the assignments below overwrite nothing that is
  // still owned.
  Edr_Redirection_cancel(doc);
  Edr_Redirection *r = doc->redirection;
  Kelda_Context *ctx = doc->context;
  Pal_Thread_doMutexLock(&r->mutex);
  r->target = target;
  r->delay = delay <= 0 ? 1 : delay;
  // The handler cannot run before the mutex is released, so the id is in
  // place when it looks.
  int err = ctx == nullptr || ctx->events == nullptr
                ? Error_MissingArgument
                : Event_registerTimerFunctionRetId(ctx, ctx->events, r->delay, 0, timerHandler, doc, &r->timerId);
  if (err != 0) {
    Url_destroy(r->target);
    r->target = nullptr;
  }
  Pal_Thread_doMutexUnlock(&r->mutex);
  return err;
}
