#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/edr_internal.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/time/pal_clock.h"

namespace {

enum {
  PageMutations = 20,
  WantedPages = 8, // Edr::pagesWanted
  RetryDelay = 200,
  NeverDelay = 0x1FFFFFFF,
  ChangeDelay = 1000,
  LoadingPassDelay = 10000,
  ManagerStack = 0x4800
};

// Information events of the manager.
enum {
  Info_DispmanStarted = 5,
  Info_DispmanFinished = 6,
  Info_DispmanInterrupted = 7,
  Info_PassStarted = 10,
  Info_PassEnded = 11,
  Info_PagesFinal = 12,
  Info_ToggleStarted = 13,
  Info_ToggleEnded = 14,
  Info_LoadingComplete = 15,
  Info_LoadingCompleteFailed = 16,
  Info_AnimatedContent = 21,
  Info_FirstAnimation = 22,
  Info_LastAnimation = 23,
  Info_RefreshLayout = 24,
  Info_ToggleLayout = 25,
  Info_ToggleLayout2 = 26,
  Info_TimerExpired = 27,
  Info_PassFailed = 34
};

// Without layout (no hooks) nothing is laid out and no page changes.
int noWalk(Edr *, const struct Layout_RestartRequest *) { return 0; }
int noMutation(Edr *, const Layout_Mutation *) { return 1; }
void noRelease(Edr *) {}
int notLaidOut(Edr *) { return 0; }
int noPrune(Edr *, int32_t) { return 0; }

const Edr_DocManager_LayoutFns noLayout = {
    .walk = noWalk,
    .applyMutation = noMutation,
    .releaseMutation = noRelease,
    .isLaidOut = notLaidOut,
    .pruneSections = noPrune,
    .settle = nullptr,
};
// The manager's test seams on one engine: a test's own layout functions, or
// null for the engine's.
const char SeamsKey = 0;
struct Seams {
  Kelda_Seams header;
  const Edr_DocManager_LayoutFns *layout;
};

const Edr_DocManager_LayoutFns *layoutOf(Edr *doc) {
  const Seams *seams = (const Seams *)Kelda_Seams_find(doc->context, &SeamsKey);
  if (seams != nullptr && seams->layout != nullptr) return seams->layout;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  return hooks != nullptr && hooks->layout != nullptr ? hooks->layout : &noLayout;
}

Event_Context *events(Edr *doc) { return doc->context == nullptr ? nullptr : doc->context->events; }

void dispatchInfoEvent(Edr *doc, int kind) {
  Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, kind, doc, 0));
}

// Due: loaded, nothing pending, no pass running (or only one past the
// pages the load shows first), no display drawing.
bool completionDue(Edr *doc) {
  return doc->loadingState == 1 && !doc->layoutPending && (!doc->passInProgress || doc->passShownFirst) &&
         !doc->displayBusy;
}

// Sends the completion event once per load: the rule is tested again under
// the mutex, and the state moves to 2 with the event queued.
void dispatchLoadingCompleteEvent(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  bool ended = false;
  if (completionDue(doc)) {
    int kind = doc->loadFailed || doc->managerStopped ? Info_LoadingCompleteFailed : Info_LoadingComplete;
    Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, kind, doc, 0));
    __atomic_store_n(&doc->loadingState, 2, __ATOMIC_SEQ_CST);
    ended = kind == Info_LoadingComplete;
  }
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (ended && layoutOf(doc)->settle != nullptr) layoutOf(doc)->settle(doc);
}

} // namespace

void Edr_updateTimer(Kelda_Context *ctx, void *info) {
  Edr *doc = (Edr *)((Event_TimerInfo *)info)->data;
  int err = Edr_Event_dispatchInfoActual(ctx, Info_TimerExpired, doc, 0);
  if (err != 0) {
    // The pass this timer was to start never heard of it: it is tried again
    // later, or (when no timer can be had either) no longer counts as due.
    Pal_Thread_doMutexLock(&doc->managerMutex);
    if (!doc->managerStopped && doc->layoutPending) Error_signalOomIfOom(Edr_rescheduleLayout(doc, 1));
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
  }
  Error_signalOomIfOom(err);
}

namespace {

void editedNoticeTimer(Kelda_Context *, void *info) {
  Edr *doc = (Edr *)((Event_TimerInfo *)info)->data;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->editedTimer = 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (Edr_DocManager_editedNoticeDue(doc)) Error_signalOomIfOom(Edr_DocManager_sendEditedNotice(doc));
}

} // namespace

int Edr_DocManager_editedNoticeDue(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int due = doc->editedNoticeOwed;
  doc->editedNoticeOwed = 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return due;
}

int Edr_DocManager_sendEditedNotice(Edr *doc) {
  Edr_readLockDocument(doc);
  const int edited = doc->edited;
  Edr_readUnlockDocument(doc);
  int err = Edr_Event_dispatchInfoActual(doc->context, edited ? Edr_Info_Edited : Edr_Info_NotEdited, doc, 0);
  if (err == 0) return 0;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->editedNoticeOwed = 1;
  Event_Context *ec = events(doc);
  if (!doc->managerStopped && doc->editedTimer == 0 && ec != nullptr)
    // Without a timer the notice waits for the next change of the flag.
    (void)Event_registerTimerFunctionRetId(doc->context, ec, RetryDelay, 0, editedNoticeTimer, doc, &doc->editedTimer);
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return err;
}

namespace {

void removeLayoutTimer(Edr *doc) {
  if (doc->layoutTimer != 0) Event_deregisterTimerById(events(doc), &doc->layoutTimer);
  doc->layoutTimer = 0;
}

} // namespace

// With managerMutex held: arms the one-shot timer for a pass of kind. The
// pages queued are no longer only pages given back (queuePageLayouts marks
// its own again): the run ends with a pass.
int Edr_rescheduleLayout(Edr *doc, int kind) {
  doc->pageMutationsGivenBack = 0;
  uint32_t delay = kind == 1 ? (uint32_t)RetryDelay : doc->layoutDelay;
  removeLayoutTimer(doc);
  Event_Context *ec = events(doc);
  int err = 0;
  if (ec != nullptr)
    err = Event_registerTimerFunctionRetId(doc->context, ec, (int)delay, 0, Edr_updateTimer, doc, &doc->layoutTimer);
  if (err != 0) {
    doc->requestKind = 0;
    doc->layoutPending = 0;
    return err;
  }
  doc->requestKind = kind;
  doc->layoutPending = 1;
  if (doc->layoutTimerPauses > 0) (void)Event_pauseTimerById(ec, doc->layoutTimer); // just made: it is there
  return 0;
}

namespace {

// With managerMutex held.
void calculateNextLayoutDelay(Edr *doc) {
  if (doc->loadingState != 0) {
    doc->layoutDelay = 1;
  } else if (!doc->displayBusy && !doc->passInProgress) {
    uint32_t d = 6u * (Pal_ms_clock() - doc->passStartTime);
    if (doc->pageOnDemand)
      doc->layoutDelay = NeverDelay;
    else
      doc->layoutDelay = d < (uint32_t)ChangeDelay ? (uint32_t)ChangeDelay : d > 60000u ? 60000u : d;
  }
}

bool needsLayout(Edr *doc) { return Edr_requiresDisplayList(doc) || Edr_hasUnattachedObjects(doc); }

// Starts the worker unless one runs; 0, 51 or the pool's error.
int startDocMan(Edr *doc) {
  if (!doc->dying && needsLayout(doc)) {
    Pal_Thread_doMutexLock(&doc->managerMutex);
    while (doc->managerInitialised && doc->stopRequested) {
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      int err = Pal_Thread_semaphoreWaitInterruptible(&doc->stopHandoff);
      if (err != 0) return err;
      Pal_Thread_doMutexLock(&doc->managerMutex);
      if (!doc->stopRequested) Pal_Thread_semaphoreSignal(&doc->stopHandoff);
    }
    if (doc->managerWorker != nullptr || doc->managerStopped) {
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      return 0;
    }
    Worker *job = nullptr;
    int err = Worker_createInternal(doc->context, &job, 1, Edr_manager, doc, nullptr, ManagerStack, "Edr_manager");
    doc->managerWorker = job;
    // A pass that is due but has no worker to run it is tried again later
    // (or, when no timer can be had either, no longer counts as due).
    if (err != 0 && doc->layoutPending) Error_signalOomIfOom(Edr_rescheduleLayout(doc, 1));
    if (err != 0 && doc->managerInitialised) Pal_Thread_semaphoreSignal(&doc->passDone);
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    return err;
  }
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->runNow = 0;
  doc->layoutPending = 0;
  doc->requestKind = 0;
  if (doc->dying) doc->loadFailed = 1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (doc->dying) dispatchLoadingCompleteEvent(doc);
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->managerInitialised) Pal_Thread_semaphoreSignal(&doc->passDone);
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return 0;
}

// The purge the pass makes room with, kept until the pass's outcome is known.
struct Collected {
  Edr_Obj objects;
  void *strings;
};

int collect(Edr *doc, Collected *c) {
  c->objects = nullptr;
  c->strings = nullptr;
  int err = Edr_getPurgeableObjects(doc, &c->objects);
  if (err == 0) {
    int32_t type = 0;
    Edr_getDocType(doc, &type);
    if (type == 303 || type == 310) err = Edr_getRemovableStrings(doc, &c->strings);
  }
  if (err == 0) err = Edr_detectChangedSections(doc);
  return err;
}

void destroyRemovableObjects(Edr *doc, Collected *c) {
  Edr_destroyObjectList(doc, c->objects);
  c->objects = nullptr;
  Edr_destroyRemovableStrings(&c->strings);
}

void restoreRemovableObjects(Edr *doc, Collected *c) {
  Edr_restorePurgeableObjects(doc, c->objects);
  c->objects = nullptr;
  Edr_restoreRemovableStrings(doc, c->strings);
  c->strings = nullptr;
}

// One full pass; its result.
int fullPass(Edr *doc) {
  Edr_readLockDocument(doc);
  int err = 0;
  if (Edr_requiresDisplayList(doc))
    err = layoutOf(doc)->walk(doc, nullptr);
  else if (layoutOf(doc)->isLaidOut(doc))
    err = layoutOf(doc)->pruneSections(doc, 0);
  Edr_readUnlockDocument(doc);
  return err;
}

int queuePageLayouts(Edr *doc, const int32_t (*pages)[2], int32_t count);

void endRun(Edr *doc, bool retry) {
  // A refused edited notice that had no timer to send it again goes now
  // (before the pass is said to be done, after which the document may go).
  if (Edr_DocManager_editedNoticeDue(doc)) Error_signalOomIfOom(Edr_DocManager_sendEditedNotice(doc));
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (Pal_Thread_testShutdown(doc->context) != 0) {
    if (doc->atomicDepth == 0)
      retry = true;
    else
      doc->interruptedDuringAtomic = 1;
  } else {
    doc->interruptedDuringAtomic = 0;
  }
  if (!doc->managerStopped) {
    if (doc->requestKind != 0)
      Error_signalOomIfOom(Edr_rescheduleLayout(doc, doc->requestKind));
    else if (retry)
      Error_signalOomIfOom(Edr_rescheduleLayout(doc, 1));
  }
  // A page wanted during the run is laid out again now, unless another pass
  // is due (its run ends here again).
  if (doc->pagesWantedCount > 0 && !doc->managerStopped && !doc->layoutPending) {
    queuePageLayouts(doc, doc->pagesWanted, doc->pagesWantedCount);
    doc->pagesWantedCount = 0;
  }
  if (doc->managerWorker != nullptr) {
    Worker_detach(doc->managerWorker);
    doc->managerWorker = nullptr;
  }
  doc->stopRequested = 0;
  doc->interruptiblePass = 0;
  if (doc->managerInitialised) {
    Pal_Thread_semaphoreSignal(&doc->stopHandoff);
    Pal_Thread_semaphoreSignal(&doc->passDone);
  }
  Edr_DocManager_NotifyFn fn = doc->notifyFn;
  int32_t width = doc->notifyWidth, height = doc->notifyHeight;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (fn == nullptr) return;
  float w = 0, h = 0;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  if (hooks != nullptr && hooks->layoutGetDocumentSize(doc, 0, 0, &h, &w) == 0 && (int32_t)w == width &&
      (int32_t)h == height)
    return;
  Edr_readLockDocument(doc);
  fn(doc);
  Edr_readUnlockDocument(doc);
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->notifyFn == fn) doc->notifyFn = nullptr;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

} // namespace

namespace {

// A batch that only asks pages given back for again is laid out from each
// section's last page back: a page's layout makes the pages between it and
// its start again too, and those then need none of their own.
void orderGivenBack(Layout_Mutation *pages, int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (!pages[i].givenBack) return;
  for (int32_t i = 1; i < n; i++)
    for (int32_t k = i; k > 0; k--) {
      const Layout_Mutation &a = pages[k - 1], &b = pages[k];
      if (a.section < b.section || (a.section == b.section && a.page >= b.page)) break;
      const Layout_Mutation t = pages[k];
      pages[k] = pages[k - 1];
      pages[k - 1] = t;
    }
}

} // namespace

// The worker: turns until no run-now request is left.
void Edr_manager(void *data) {
  Edr *doc = (Edr *)data;
  for (;;) {
    Pal_Thread_doMutexLock(&doc->managerMutex);
    int kind = doc->requestKind;
    if (doc->managerStopped) {
      doc->runNow = doc->layoutPending = doc->requestKind = 0;
      doc->loadFailed = 1;
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      dispatchLoadingCompleteEvent(doc);
      endRun(doc, false);
      return;
    }
    if (!doc->layoutPending) {
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      endRun(doc, false);
      return;
    }
    doc->layoutPending = doc->requestKind = doc->runNow = 0;
    doc->passInProgress = 1;
    doc->passShownFirst = 0;
    int32_t n = doc->pageMutationCount;
    bool forced = n > PageMutations;
    if (forced) n = PageMutations;
    Layout_Mutation pages[PageMutations];
    for (int32_t i = 0; i < PageMutations; i++) {
      if (i < n)
        pages[i] = Layout_Mutation{doc->pageMutations[i][0], doc->pageMutations[i][1], 0,
                                   (int32_t)((doc->pageMutationsGivenBack >> i) & 1),
                                   (int32_t)(((doc->pageMutationsGivenBack >> i) & 1) == 0)};
      doc->pageMutations[i][0] = doc->pageMutations[i][1] = -1;
    }
    doc->pageMutationCount = 0;
    doc->pageMutationsGivenBack = 0;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    orderGivenBack(pages, n);

    bool retry = false;
    bool skipToEnd = false;
    if (n > 0) {
      int r = forced ? 3 : 2;
      bool edited = false, editsLaidOut = true;
      for (int32_t i = 0; i < n; i++) {
        if ((r & 1) == 0) {
          dispatchInfoEvent(doc, Info_PassStarted);
          int applied = layoutOf(doc)->applyMutation(doc, &pages[i]);
          r |= applied & 7;
          edited = edited || !pages[i].givenBack;
          if (!pages[i].givenBack && (applied & 8) == 0) editsLaidOut = false;
          dispatchInfoEvent(doc, Info_PassEnded);
          dispatchInfoEvent(doc, Info_PagesFinal);
        }
        layoutOf(doc)->releaseMutation(doc);
      }
      if ((r & 1) == 0) {
        Pal_Thread_doMutexLock(&doc->managerMutex);
        doc->passInProgress = 0;
        Pal_Thread_doMutexUnlock(&doc->managerMutex);
        skipToEnd = true;
        // An edited page laid out alone is followed by a pass over its
        // section, unless its layout went on until it met the one before
        // and every change lay on the pages it laid out; pages only made
        // again as they were need none (it would lay out every page, and
        // the far ones would give theirs back again).
        retry = r != 2 && edited && !editsLaidOut;
        // With no pass to follow, an open search's hits are drawn again on
        // the pages made anew here, as a pass's end draws them.
        const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
        if (!retry && r != 2 && hooks != nullptr && hooks->searchInProgress != nullptr &&
            hooks->searchRestoreHighlight != nullptr && hooks->searchInProgress(doc))
          hooks->searchRestoreHighlight(doc);
      }
    } else if (forced) {
      // Only reachable with n > 0; kept for clarity.
    }

    if (!skipToEnd) {
      if (kind == 1) {
        Pal_Thread_doMutexLock(&doc->managerMutex);
        if (doc->stopRequested) {
          Worker_shutdown(doc->managerWorker);
          doc->passInProgress = 0;
          Pal_Thread_doMutexUnlock(&doc->managerMutex);
          endRun(doc, false);
          return;
        }
        doc->interruptiblePass = 1;
        Pal_Thread_doMutexUnlock(&doc->managerMutex);
      }
      Edr_UpdateQ_apply(doc);
      Collected c;
      int err = collect(doc, &c);
      if (err != 0) {
        restoreRemovableObjects(doc, &c);
        Pal_Thread_doMutexLock(&doc->managerMutex);
        doc->passInProgress = 0;
        Pal_Thread_doMutexUnlock(&doc->managerMutex);
        endRun(doc, false);
        return;
      }
      Pal_Thread_doMutexLock(&doc->managerMutex);
      bool toggle = doc->toggleState == 1;
      if (toggle) doc->toggleState = 2;
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      if (toggle) dispatchInfoEvent(doc, Info_ToggleStarted);

      dispatchInfoEvent(doc, Info_PassStarted);
      Pal_Thread_doMutexLock(&doc->managerMutex);
      doc->layoutDelay = doc->activityCount != 0 ? LoadingPassDelay : 1;
      doc->passStartTime = Pal_ms_clock();
      Pal_Thread_doMutexUnlock(&doc->managerMutex);

      Pal_Thread *self = Pal_Thread_self(doc->context);
      unsigned priority = Pal_Thread_getPriority(self);
      err = fullPass(doc);
      // A pass that went on behind its load's report gave way to every
      // other job; the next runs as before.
      if (Pal_Thread_getPriority(self) < priority) Pal_Thread_setPriority(self, priority);
      if (err == 0) {
        destroyRemovableObjects(doc, &c);
        dispatchInfoEvent(doc, Info_PassEnded);
        // The pass made the pages anew: an open search's hits are drawn on
        // them again.
        const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
        bool searching = hooks != nullptr && hooks->searchInProgress != nullptr && hooks->searchInProgress(doc);
        if (searching && hooks->searchRestoreHighlight != nullptr) hooks->searchRestoreHighlight(doc);
        // Once loaded, the pass laid every page out again (a page shown
        // that had given its layout back is followed by one): the far pages
        // give theirs back again, unless a search's hits are drawn on them.
        if (!searching && __atomic_load_n(&doc->loadingState, __ATOMIC_SEQ_CST) == 2 &&
            layoutOf(doc)->settle != nullptr)
          layoutOf(doc)->settle(doc);
      } else {
        restoreRemovableObjects(doc, &c);
        dispatchInfoEvent(doc, Info_PassEnded);
        if (err != 51) dispatchInfoEvent(doc, Info_PassFailed);
        Pal_Thread_doMutexLock(&doc->managerMutex);
        if (doc->deferredError == 0) doc->deferredError = err;
        // Memory refused while the document still loads: its pages could
        // not be laid out, so the load fails with that cause, as a reader's
        // refused allocation would, rather than ending as loaded over
        // pages that never came.
        bool loadFails = err == Error_OutOfMemory && doc->loadingState != 2 && !doc->loadFailed;
        if (loadFails) doc->loadFailed = 1;
        // Memory refused once the document has loaded (a pass after an
        // edit): the pages it could not make keep their last layout, and
        // the refusal is said now, not first at the next save.
        bool sayNow = err == Error_OutOfMemory && doc->loadingState == 2;
        Pal_Thread_doMutexUnlock(&doc->managerMutex);
        if (loadFails) Error_signalOomIfOom(Edr_Event_dispatchErrorActual(doc, doc->context, 3, err, nullptr));
        if (sayNow) Error_setIgnoreErrOom();
      }

      Pal_Thread_doMutexLock(&doc->managerMutex);
      int final1 = 0, final2 = 0;
      if (!doc->layoutPending) {
        if (doc->toggleState == 2) {
          doc->toggleState = 0;
          final1 = Info_PagesFinal;
          final2 = Info_ToggleEnded;
        } else {
          final1 = Info_PagesFinal;
        }
      }
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      if (final1 != 0) dispatchInfoEvent(doc, final1);
      if (final2 != 0) dispatchInfoEvent(doc, final2);

      Pal_Thread_doMutexLock(&doc->managerMutex);
      doc->passInProgress = 0;
      calculateNextLayoutDelay(doc);
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
      dispatchLoadingCompleteEvent(doc);
    }

    Pal_Thread_doMutexLock(&doc->managerMutex);
    bool again = doc->runNow != 0;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    if (!again || Pal_Thread_testShutdown(doc->context) != 0) {
      endRun(doc, retry);
      return;
    }
  }
}

namespace {

void refreshLayout(Edr *doc, bool toggle) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->managerStopped) {
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    return;
  }
  doc->layoutPending = 1;
  doc->requestKind = 2;
  doc->pageMutationsGivenBack = 0;
  if (toggle && doc->toggleState == 0) doc->toggleState = 1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  Error_signalOomIfOom(startDocMan(doc));
}

} // namespace

void Edr_processEvent(Kelda_Context *ctx, Event *event, void *data, int *release) {
  (void)ctx;
  (void)release;
  if (event->type != Event_Type_Information || event->payload == nullptr) return;
  Edr *doc = (Edr *)data;
  const Edr_InfoEvent *info = (const Edr_InfoEvent *)event->payload;
  switch (info->kind) {
  case Info_RefreshLayout:
    refreshLayout(doc, false);
    return;
  case Info_ToggleLayout:
  case Info_ToggleLayout2:
    refreshLayout(doc, true);
    return;
  default:
    break;
  }
  if (info->doc != doc) return;
  switch (info->kind) {
  case Info_DispmanStarted:
    Pal_Thread_doMutexLock(&doc->managerMutex);
    doc->displayBusy = 1;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    break;
  case Info_DispmanFinished: {
    Pal_Thread_doMutexLock(&doc->managerMutex);
    if (doc->displayBusy) {
      doc->displayBusy = 0;
      calculateNextLayoutDelay(doc);
    }
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    dispatchLoadingCompleteEvent(doc);
    break;
  }
  case Info_DispmanInterrupted:
    Pal_Thread_doMutexLock(&doc->managerMutex);
    doc->displayBusy = 0;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    break;
  case Info_LoadingComplete:
    // Animations start here once the animation code exists.
    break;
  case Info_AnimatedContent:
    Edr_DocManager_setAnimatedContent(doc, (int32_t)info->value);
    break;
  case Info_TimerExpired:
    Error_signalOomIfOom(startDocMan(doc));
    break;
  default:
    break;
  }
}

int Edr_DocManager_setLayoutFns(Kelda_Context *ctx, const Edr_DocManager_LayoutFns *fns) {
  Seams *seams = (Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->layout = fns;
  return 0;
}

int Edr_initialiseDocManager(Edr *doc) {
  doc->managerWorker = nullptr;
  doc->layoutTimer = doc->animationTimer = 0;
  doc->editedTimer = doc->editedNoticeOwed = 0;
  doc->animationTicks = 0;
  doc->animatedContent = 0;
  doc->animationCount = 0;
  doc->loadFailed = doc->managerStopped = doc->layoutPending = 0;
  doc->toggleState = doc->requestKind = doc->runNow = 0;
  doc->stopRequested = doc->interruptiblePass = doc->interruptedDuringAtomic = 0;
  doc->loadingState = 0;
  doc->layoutTimerPauses = 0;
  doc->passInProgress = 0;
  doc->passShownFirst = 0;
  doc->pageMutationCount = 0;
  doc->pageMutationsGivenBack = 0;
  doc->pagesWantedCount = 0;
  doc->atomicDepth = 0;
  doc->changedDuringAtomic = 0;
  doc->selectionPage[0] = doc->selectionPage[1] = -1;
  doc->notifyFn = nullptr;
  doc->deferredError = 0;
  doc->layoutDelay = doc->pageOnDemand ? NeverDelay : ChangeDelay;
  int err = Pal_Thread_semaphoreInit(doc->context, &doc->stopHandoff, 0, 1);
  if (err != 0) return err;
  err = Pal_Thread_semaphoreInit(doc->context, &doc->passDone, 0, 1);
  if (err != 0) {
    Pal_Thread_semaphoreDestroy(&doc->stopHandoff);
    return err;
  }
  doc->pageMutations = (int32_t(*)[2])Pal_Mem_malloc(sizeof(int32_t[2]) * PageMutations);
  if (doc->pageMutations == nullptr) {
    Pal_Thread_semaphoreDestroy(&doc->passDone);
    Pal_Thread_semaphoreDestroy(&doc->stopHandoff);
    return Error_OutOfMemory;
  }
  for (int i = 0; i < PageMutations; i++) doc->pageMutations[i][0] = doc->pageMutations[i][1] = -1;
  Event_Context *ec = events(doc);
  if (ec != nullptr) {
    err = Event_registerHandler(doc->context, ec, Event_Type_Information, Edr_processEvent, doc);
    if (err != 0) {
      Pal_Mem_free(doc->pageMutations);
      doc->pageMutations = nullptr;
      Pal_Thread_semaphoreDestroy(&doc->passDone);
      Pal_Thread_semaphoreDestroy(&doc->stopHandoff);
      return err;
    }
  }
  doc->managerInitialised = 1;
  return 0;
}

void Edr_finaliseDocManager(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->managerStopped) {
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    return;
  }
  doc->managerStopped = 1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  Event_Context *ec = events(doc);
  if (ec != nullptr) Error_signalOomIfOom(Event_deregisterHandler(ec, Event_Type_Information, Edr_processEvent, doc));

  Pal_Thread_doMutexLock(&doc->managerMutex);
  removeLayoutTimer(doc);
  if (doc->editedTimer != 0) Event_deregisterTimerById(ec, &doc->editedTimer);
  doc->editedTimer = 0;
  Worker *job = doc->managerWorker;
  doc->managerWorker = nullptr;
  if (job != nullptr) Worker_shutdown(job);
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (job != nullptr) Worker_join(job);

  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->layoutPending = doc->requestKind = doc->runNow = doc->passInProgress = doc->displayBusy = 0;
  int32_t(*mutations)[2] = doc->pageMutations;
  doc->pageMutations = nullptr;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (mutations != nullptr) {
    for (int i = 0; i < PageMutations; i++) layoutOf(doc)->releaseMutation(doc);
    Pal_Mem_free(mutations);
  }
  if (doc->managerInitialised) {
    Pal_Thread_semaphoreDestroy(&doc->passDone);
    Pal_Thread_semaphoreDestroy(&doc->stopHandoff);
    doc->managerInitialised = 0;
  }
  Error_signalOomIfOom(doc->deferredError);
  doc->deferredError = 0;
}

int Edr_notifyDocManager(Edr *doc) {
  if (doc == nullptr) return 0;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int err = 0;
  if (!doc->managerStopped && doc->managerInitialised) {
    doc->interruptedDuringAtomic = 0;
    doc->pageMutationsGivenBack = 0; // a change: the run that takes the pages queued ends with a pass
    if (doc->atomicDepth > 0)
      doc->changedDuringAtomic = 1;
    else if (!(doc->layoutPending && doc->requestKind == 2))
      err = Edr_rescheduleLayout(doc, 2);
  }
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return err;
}

void Edr_doPendingLayout(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->layoutPending && !doc->runNow && !doc->managerStopped) {
    removeLayoutTimer(doc);
    doc->runNow = 1;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    Error_signalOomIfOom(startDocMan(doc));
    return;
  }
  if (doc->managerInitialised) Pal_Thread_semaphoreSignal(&doc->passDone);
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

int Edr_DocManager_layoutOnDemand(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  Error_signalOomIfOom(doc->deferredError);
  doc->deferredError = 0;
  bool initialised = doc->managerInitialised != 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (initialised) {
    Pal_Thread_semaphoreSignal(&doc->passDone);
    Pal_Thread_semaphoreWait(&doc->passDone);
  }
  Edr_doPendingLayout(doc);
  int w = 0;
  if (initialised) w = Pal_Thread_semaphoreWaitInterruptible(&doc->passDone);
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int result = w;
  if (w != 0)
    Error_signalOomIfOom(doc->deferredError);
  else
    result = doc->deferredError;
  doc->deferredError = 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return result;
}

namespace {

// With managerMutex held: queues count pages ({section, page} each) and
// arms the timer at once (1), or nothing when the manager is not idle or
// the queue is full (0). Only an idle manager takes them: a pass that is
// pending or running lays out the changed sections, and page requests
// applied in its place would stand in for that pass.
int queuePageLayouts(Edr *doc, const int32_t (*pages)[2], int32_t count) {
  if (doc->managerStopped || !doc->managerInitialised || doc->dying || doc->pageMutations == nullptr ||
      doc->layoutPending || doc->passInProgress || doc->atomicDepth != 0 || count <= 0)
    return 0;
  int32_t before = doc->pageMutationCount;
  const uint32_t had = doc->pageMutationsGivenBack;
  uint32_t added = 0;
  for (int32_t k = 0; k < count && doc->pageMutationCount < PageMutations; k++) {
    bool known = false;
    for (int32_t i = 0; i < doc->pageMutationCount; i++)
      known = known || (doc->pageMutations[i][0] == pages[k][0] && doc->pageMutations[i][1] == pages[k][1]);
    if (known) continue;
    doc->pageMutations[doc->pageMutationCount][0] = pages[k][0];
    doc->pageMutations[doc->pageMutationCount][1] = pages[k][1];
    added |= 1u << doc->pageMutationCount;
    doc->pageMutationCount++;
  }
  if (doc->pageMutationCount == before && before >= PageMutations) return 0;
  // At once, not after the delay an edit waits for.
  uint32_t delay = doc->layoutDelay;
  doc->layoutDelay = 1;
  int queued = Edr_rescheduleLayout(doc, 2) == 0;
  doc->layoutDelay = delay;
  if (queued)
    doc->pageMutationsGivenBack = had | added;
  else
    doc->pageMutationCount = before;
  return queued;
}

} // namespace

int Edr_DocManager_requestPageLayout(Edr *doc, int32_t section, int32_t page) {
  if (doc == nullptr) return 0;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  const int32_t one[1][2] = {{section, page}};
  int queued = queuePageLayouts(doc, one, 1);
  // Asked for while a pass is due or running: once the run ends (the
  // latest few, without repeats).
  if (!queued && !doc->managerStopped && (doc->layoutPending || doc->passInProgress)) {
    int32_t (*w)[2] = doc->pagesWanted;
    int32_t n = doc->pagesWantedCount, i = 0;
    while (i < n && !(w[i][0] == section && w[i][1] == page)) i++;
    if (i == n && n == WantedPages) i = 0; // the oldest goes
    if (i < n) {
      for (; i + 1 < n; i++) w[i][0] = w[i + 1][0], w[i][1] = w[i + 1][1];
      n--;
    }
    w[n][0] = section;
    w[n][1] = page;
    doc->pagesWantedCount = n + 1;
  }
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return queued;
}

int Edr_DocManager_layOutPageNow(Edr *doc, int32_t section, int32_t page) {
  return Edr_DocManager_layOutPagesNow(doc, section, page, 0);
}

int Edr_DocManager_layOutPagesNow(Edr *doc, int32_t section, int32_t page, int32_t lastPage) {
  if (doc == nullptr) return 1;
  Layout_Mutation m = {section, page, lastPage, 0, 0};
  int r = layoutOf(doc)->applyMutation(doc, &m);
  layoutOf(doc)->releaseMutation(doc);
  return (r & 1) == 0 ? 0 : 1;
}

int Edr_pauseLayoutTimer(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  // A timer that has fired already has nothing left to pause.
  if (doc->layoutPending && doc->layoutTimerPauses == 0) (void)Event_pauseTimerById(events(doc), doc->layoutTimer);
  doc->layoutTimerPauses++;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return 0;
}

void Edr_resumeLayoutTimer(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->layoutTimerPauses > 0) {
    doc->layoutTimerPauses--;
    if (doc->layoutTimerPauses == 0 && doc->layoutPending) // nor one that fired to resume
      (void)Event_resumeTimerById(events(doc), doc->layoutTimer);
  }
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

int Edr_DocManager_working(Edr *doc) {
  if (doc == nullptr || !doc->managerInitialised) return 0;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  // A document laid out page by page on demand keeps a pass pending that
  // only a request starts: that is no work before the manager.
  int working = !doc->managerStopped && !doc->loadFailed &&
                ((doc->layoutPending && !doc->pageOnDemand) || doc->passInProgress ||
                 doc->pagesWantedCount > 0 || doc->displayBusy);
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return working;
}

int32_t Edr_layoutTimerPauses(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int32_t n = doc->layoutTimerPauses;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return n;
}

namespace {

// With incremental layout, a word-processing document remembers the page
// holding the selection, so that the edit re-lays that page out alone.
// Any failure leaves the pair at {-1, -1}.
void rememberSelectionPage(Edr *doc) {
  Kelda_Context *ctx = doc->context;
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr || Edr_slot(ctx)->cde->incrementalLayout == 0 ||
      !Edr_Class_test(doc, Edr_Class_Atomic))
    return;
  const Edr_Hooks *hooks = Edr_hooksOf(ctx);
  Edr_Sel *selection = nullptr;
  if (hooks == nullptr || hooks->selGet(doc, &selection) != 0 || selection == nullptr) return;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_Obj first = hooks->selFirstObject(doc, selection);
  int err = first != nullptr ? Edr_Object_claimReference(doc, first) : 0;
  int32_t section = -1, page = -1;
  if (first == nullptr && err == 0) err = Edr_Hooks_Error_NoSuchPage;
  if (first != nullptr && err == 0) {
    err = hooks->visualPageOfObject(doc, first, &section, &page);
    Edr_Obj_releaseHandle(doc, first);
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  hooks->selDestroy(doc, selection);
  int startKind = 0, endKind = 0;
  Point a = {}, b = {}, c = {};
  BoundingBox box = {};
  uint32_t flags = 0;
  if (err == 0)
    err = hooks->selGetLimits(doc, section, page, &startKind, &endKind, &a, &b, &c, &box, &flags);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->selectionPage[0] = section;
  doc->selectionPage[1] = startKind == 0 ? page + 1 : page;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

} // namespace

void Edr_beginAtomicUpdate(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->atomicDepth++ > 0) {
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    return;
  }
  doc->selectionPage[0] = doc->selectionPage[1] = -1;
  if (doc->managerWorker != nullptr) {
    doc->stopRequested = 1;
    if (doc->interruptiblePass) Worker_shutdown(doc->managerWorker);
  }
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  rememberSelectionPage(doc);
}

void Edr_endAtomicUpdate(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->atomicDepth <= 0 || --doc->atomicDepth > 0) {
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    return;
  }
  int err = 0;
  if (doc->changedDuringAtomic) {
    // Whatever the edit's page, the pages queued are laid out as edited,
    // and a pass follows them.
    doc->pageMutationsGivenBack = 0;
    int32_t section = doc->selectionPage[0], page = doc->selectionPage[1];
    if ((section != -1 || page != -1) && doc->pageMutations != nullptr) {
      if (doc->pageMutationCount >= PageMutations) {
        doc->pageMutationCount++;
      } else {
        bool known = false;
        for (int32_t i = 0; i < doc->pageMutationCount; i++)
          known = known || (doc->pageMutations[i][0] == section && doc->pageMutations[i][1] == page);
        if (!known) {
          doc->pageMutations[doc->pageMutationCount][0] = section;
          doc->pageMutations[doc->pageMutationCount][1] = page;
          doc->pageMutationCount++;
        }
      }
    }
    if (!doc->managerStopped && !(doc->layoutPending && doc->requestKind == 2)) err = Edr_rescheduleLayout(doc, 2);
  } else if (doc->interruptedDuringAtomic && (!doc->layoutPending || doc->requestKind == 0) &&
             !doc->managerStopped) {
    err = Edr_rescheduleLayout(doc, 1);
  }
  doc->interruptedDuringAtomic = 0;
  doc->changedDuringAtomic = 0;
  doc->selectionPage[0] = doc->selectionPage[1] = -1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  Error_signalOomIfOom(err);
}

void Edr_DocManager_activityStarted(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->activityCount++;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

void Edr_DocManager_activityCompleted(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (doc->activityCount <= 0 || --doc->activityCount > 0) {
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    return;
  }
  if (doc->loadingState == 0) doc->loadingState = 1;
  if (doc->layoutPending && !doc->managerStopped) {
    removeLayoutTimer(doc);
    doc->runNow = 1;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
    Error_signalOomIfOom(startDocMan(doc));
    return;
  }
  bool test = doc->loadingState == 1 && !doc->passInProgress && !doc->displayBusy;
  bool failed = doc->loadFailed != 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (test && (failed || layoutOf(doc)->isLaidOut(doc))) dispatchLoadingCompleteEvent(doc);
}

void Edr_DocManager_activityFinalise(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (!doc->temporary && doc->activityCount > 0 && doc->loadingState == 0) doc->loadingState = 1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  dispatchLoadingCompleteEvent(doc);
}

void Edr_DocManager_shownFirstPages(Edr *doc) {
  if (doc == nullptr || !doc->managerInitialised) return;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  bool behind = doc->passInProgress != 0 && doc->loadingState == 1 && !doc->passShownFirst;
  if (behind) doc->passShownFirst = 1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (!behind) return;
  dispatchLoadingCompleteEvent(doc);
  // The rest of the pass waits for every other job: the first pages'
  // drawing, the report of the load and what the application does then.
  // The manager puts the priority back once the pass ends.
  Pal_Thread *self = Pal_Thread_self(doc->context);
  if (self != nullptr && Pal_Thread_getPriority(self) > 0) Pal_Thread_setPriority(self, 0);
  Pal_Thread_yield(doc->context);
}

void Edr_DocManager_loadingFailed(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->loadFailed = 1;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

void Edr_DocManager_resetState(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->loadingState = 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

int Edr_DocManager_animationStarted(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  bool first = doc->animationCount++ == 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return first ? Edr_Event_dispatchInfoActual(doc->context, Info_FirstAnimation, doc, 0) : 0;
}

int Edr_DocManager_animationCompleted(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  bool last = doc->animationCount > 0 && --doc->animationCount == 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return last && !doc->dying ? Edr_Event_dispatchInfoActual(doc->context, Info_LastAnimation, doc, 0) : 0;
}

void Edr_DocManager_setAnimatedContent(Edr *doc, int32_t flags) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->animatedContent |= flags;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

int32_t Edr_DocManager_getAnimatedContent(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int32_t flags = doc->animatedContent;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return flags;
}

void Edr_DocManager_setNotifyHandler(Edr *doc, Edr_DocManager_NotifyFn fn, int32_t width, int32_t height) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->notifyFn = fn;
  doc->notifyWidth = width;
  doc->notifyHeight = height;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

/* ---- the document's jobs ------------------------------------------------------------ */

int Edr_ThreadManager_init(Edr *doc) {
  doc->threadCount = 0;
  doc->threadCapacity = 4;
  doc->threadItems = (Edr_ThreadItem **)Pal_Mem_calloc(4, sizeof(Edr_ThreadItem *));
  return doc->threadItems == nullptr ? Error_OutOfMemory : 0;
}

int Edr_ThreadManager_create(Edr *doc, int32_t key, int priority, Edr_ThreadFn function, void *userData,
                             Edr_ThreadFn cleanup, unsigned minimumStack) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (doc->closing) {
    Edr_writeUnlockDocument(doc);
    return 0x60A;
  }
  if (doc->threadCount == doc->threadCapacity) {
    Edr_ThreadItem **grown = (Edr_ThreadItem **)Pal_Mem_realloc(
        doc->threadItems, sizeof(Edr_ThreadItem *) * (size_t)doc->threadCapacity * 2);
    if (grown == nullptr) {
      Edr_writeUnlockDocument(doc);
      return Error_OutOfMemory;
    }
    doc->threadItems = grown;
    doc->threadCapacity *= 2;
  }
  Edr_ThreadItem *item = (Edr_ThreadItem *)Pal_Mem_calloc(1, sizeof(Edr_ThreadItem));
  if (item == nullptr) {
    Edr_writeUnlockDocument(doc);
    return Error_OutOfMemory;
  }
  item->key = key;
  item->userData = userData;
  err = Worker_createInternal(doc->context, &item->job, priority, (Worker_Fn)function, item, (Worker_Fn)cleanup,
                              minimumStack, "f");
  if (err != 0) {
    Pal_Mem_free(item);
  } else {
    doc->threadItems[doc->threadCount++] = item;
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_ThreadManager_detach(Edr *doc, Edr_ThreadItem *item) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  bool found = false;
  if (!doc->closing) {
    for (int32_t i = 0; i < doc->threadCount && !found; i++) {
      if (doc->threadItems[i] != item) continue;
      found = true;
      for (int32_t j = i + 1; j < doc->threadCount; j++) doc->threadItems[j - 1] = doc->threadItems[j];
      doc->threadCount--;
    }
  }
  Edr_writeUnlockDocument(doc);
  if (found) {
    Worker_detach(item->job);
    Pal_Mem_free(item);
  }
  return 0;
}

int Edr_ThreadManager_destroy(Edr *doc, int32_t key) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (doc->closing) {
    Edr_writeUnlockDocument(doc);
    return 0;
  }
  int32_t capacity = 4, count = 0;
  Edr_ThreadItem **moved = (Edr_ThreadItem **)Pal_Mem_malloc(sizeof(Edr_ThreadItem *) * 4);
  int32_t kept = 0;
  for (int32_t i = 0; i < doc->threadCount; i++) {
    Edr_ThreadItem *item = doc->threadItems[i];
    bool take = item->key == key && moved != nullptr;
    if (take && count == capacity) {
      Edr_ThreadItem **grown = (Edr_ThreadItem **)Pal_Mem_realloc(moved, sizeof(Edr_ThreadItem *) * (size_t)capacity * 2);
      if (grown == nullptr)
        take = false;
      else {
        moved = grown;
        capacity *= 2;
      }
    }
    if (take)
      moved[count++] = item;
    else
      doc->threadItems[kept++] = item;
  }
  doc->threadCount = kept;
  Edr_writeUnlockDocument(doc);
  for (int32_t i = 0; i < count; i++) {
    Worker_shutdown(moved[i]->job);
    Worker_join(moved[i]->job);
    Pal_Mem_free(moved[i]);
  }
  Pal_Mem_free(moved);
  return 0;
}

int32_t Edr_ThreadManager_count(Edr *doc) {
  Edr_readLockDocument(doc);
  int32_t n = doc->threadCount;
  Edr_readUnlockDocument(doc);
  return n;
}

void Edr_ThreadManager_shutdown(Edr *doc) {
  Edr_writeLockDocumentNonInterruptible(doc);
  int32_t n = doc->threadCount;
  Edr_ThreadItem **items = doc->threadItems;
  Edr_ThreadItem *taken[64];
  Edr_ThreadItem **list = n <= 64 ? taken : (Edr_ThreadItem **)Pal_Mem_malloc(sizeof(Edr_ThreadItem *) * (size_t)n);
  if (list == nullptr) {
    // No room to take the list: stop the jobs under the lock, one by one.
    list = items;
  } else {
    for (int32_t i = 0; i < n; i++) list[i] = items[i];
    doc->threadCount = 0;
  }
  if (list == items) doc->threadCount = 0;
  Edr_writeUnlockDocument(doc);
  for (int32_t i = 0; i < n; i++) {
    Worker_shutdown(list[i]->job);
    Worker_join(list[i]->job);
    Pal_Mem_free(list[i]);
  }
  if (list != taken && list != items) Pal_Mem_free(list);
}

void Edr_ThreadManager_finalise(Edr *doc) {
  Pal_Mem_free(doc->threadItems);
  doc->threadItems = nullptr;
  doc->threadCapacity = 0;
}

