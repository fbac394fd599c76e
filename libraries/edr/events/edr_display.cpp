/*
 * Keeps two kinds of display listener: function sets linked on each document, under its display
 * mutex, and callbacks addressed by handle in a registry reached through the context. Producers
 * call the update functions, which find the document in the first word of their reference and walk
 * its sets; runKind does the walk where a set's answer can end it. A new document gets the
 * registry's default set if there is one, and finDocument frees whatever sets remain. The registry
 * has to be initialised after the context's cde exists and before defaults or callbacks are set.
 */
#include "libraries/edr/events/edr_display.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"

// One entry of the registry's callback list. Its address doubles as the handle, so a handle is
// unique while the entry is registered.
typedef struct Edr_Display_CbNode {
  Edr_Display_UpdateCallback callback;
  void *userData;
  void *handle; // the node's own address
  struct Edr_Display_CbNode *next;
} Edr_Display_CbNode;

// Reached through the context's cde. The mutex guards the callback list.
struct Edr_Display_Registry {
  Edr_Display defaults; // owner and three functions
  Edr_Display_CbNode *callbacks;
  Pal_Thread_Mutex mutex;
};

namespace {

// Compares the owner and three functions but not the loading-state function; deregistering checks
// that one separately, while setPageViewed leaves it out.
bool sameSet(const Edr_Display *d, void *owner, Edr_Display_DocumentUpdateFn du, Edr_Display_MovieFrameFn mf,
             Edr_Display_ThumbnailFn th) {
  return d->owner == owner && d->documentUpdate == du && d->movieFrame == mf && d->thumbnail == th;
}

enum Kind { DocumentUpdate, MovieFrame, Thumbnail };

// Arguments packed by position so that one loop serves the three kinds: a document update uses all
// six with the page reference third, a movie frame the first three, a thumbnail the first two.
typedef struct Args {
  void *w[6];
} Args;

// Runs the callbacks of one kind; see the header.
int runKind(Edr *doc, Kind kind, const Args &a) {
  Kelda_Context *ctx = doc->context;
  // The context's previous setting is saved and put back after the walk, so a caller that had
  // already disabled the reserve keeps it disabled.
  int reserve = ReserveMem_getDisable(ctx);
  ReserveMem_setDisable(ctx, 1);
  int result = Edr_Display_Error_NoFunction;
  Pal_Thread_doMutexLock(&doc->displayMutex);
  // Sets without the wanted function are skipped and leave the result alone, so 0x8C00 survives
  // only when no set has it. Answers 0, 0, 5 end the walk at the third set with 5; answers 0, 0
  // give 0.
  for (Edr_Display *d = (Edr_Display *)doc->displaySets; d != nullptr; d = d->next) {
    int r;
    if (kind == DocumentUpdate) {
      if (d->documentUpdate == nullptr) continue;
      r = d->documentUpdate(d->owner, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5]);
    } else if (kind == MovieFrame) {
      if (d->movieFrame == nullptr) continue;
      r = d->movieFrame(d->owner, (Edr_Display_FrameRef *)a.w[0], a.w[1], a.w[2]);
    } else {
      if (d->thumbnail == nullptr) continue;
      r = d->thumbnail(d->owner, a.w[0], a.w[1]);
    }
    // A display that does not show the page leaves it to the others.
    if (r == Edr_Display_ThumbnailNotShown && kind == Thumbnail) {
      // Stored only while nothing else has answered. Thumbnail answers 4114 then 0 give 0, 0 then
      // 4114 also give 0, and 4114 from every set gives 4114.
      if (result == Edr_Display_Error_NoFunction) result = r;
      continue;
    }
    result = r;
    if (r != 0) break;
  }
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  ReserveMem_setDisable(ctx, reserve);
  return result;
}

// Null without a context, without its cde or before initialisation; callers treat these alike.
Edr_Display_Registry *registry(Kelda_Context *ctx) {
  return (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) ? nullptr : Edr_slot(ctx)->cde->display;
}

} // namespace

int Edr_Display_registerUpdateFns(Edr *doc, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                                  Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail,
                                  Edr_Display_LoadingStateFn loadingState) {
  if (doc == nullptr) return 0;
  Edr_Display *set = (Edr_Display *)Pal_Mem_calloc(1, sizeof(Edr_Display));
  if (set == nullptr) return Error_OutOfMemory;
  set->owner = owner;
  set->documentUpdate = documentUpdate;
  set->movieFrame = movieFrame;
  set->thumbnail = thumbnail;
  set->loadingState = loadingState;
  Pal_Thread_doMutexLock(&doc->displayMutex);
  Edr_Display **link = (Edr_Display **)&doc->displaySets;
  while (*link != nullptr) link = &(*link)->next;
  *link = set;
  // True only if the list was empty before the append. It is worked out under the mutex, but the
  // manager is notified after the mutex is released.
  bool first = doc->displaySets == set;
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  if (first) Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

// Unlinks at most one set, so a set registered twice must be deregistered twice. The memory is
// freed after the mutex is released, when no walk can still reach it.
void Edr_Display_deregisterUpdateFns(Edr *doc, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                                     Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail,
                                     Edr_Display_LoadingStateFn loadingState) {
  if (doc == nullptr) return;
  Edr_Display *found = nullptr;
  Pal_Thread_doMutexLock(&doc->displayMutex);
  for (Edr_Display **link = (Edr_Display **)&doc->displaySets; *link != nullptr; link = &(*link)->next) {
    Edr_Display *d = *link;
    if (sameSet(d, owner, documentUpdate, movieFrame, thumbnail) && d->loadingState == loadingState) {
      *link = d->next;
      found = d;
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  Pal_Mem_free(found);
}

// Stops at the first match: of two sets that differ only in the loading-state function, the one
// registered earlier records the page.
void Edr_Display_setPageViewed(Edr *doc, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                               Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail,
                               int32_t section, int32_t page) {
  if (doc == nullptr) return;
  Pal_Thread_doMutexLock(&doc->displayMutex);
  for (Edr_Display *d = (Edr_Display *)doc->displaySets; d != nullptr; d = d->next) {
    if (sameSet(d, owner, documentUpdate, movieFrame, thumbnail)) {
      d->viewedSection = section;
      d->viewedPage = page;
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
}

int Edr_Display_isPageViewed(Edr *doc, int32_t section, int32_t page) {
  if (doc == nullptr) return 0;
  int viewed = 0;
  Pal_Thread_doMutexLock(&doc->displayMutex);
  // The loop condition tests viewed as well, so a match is not overwritten by the next set.
  for (Edr_Display *d = (Edr_Display *)doc->displaySets; d != nullptr && !viewed; d = d->next)
    viewed = d->viewedSection == section && d->viewedPage == page;
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  return viewed;
}

int Edr_Display_documentUpdate(void *w1, void *w2, void *pageRef, void *w4, void *w5, void *w6) {
  // Both the reference and the document in its first word are checked, because runKind uses the
  // document at once.
  if (pageRef == nullptr || *(Edr **)pageRef == nullptr) return Error_MissingArgument;
  return runKind(*(Edr **)pageRef, DocumentUpdate, Args{{w1, w2, pageRef, w4, w5, w6}});
}

int Edr_Display_movieFrameUpdate(Edr_Display_FrameRef *frame, void *w1, void *w2) {
  if (frame == nullptr || frame->doc == nullptr) return Error_MissingArgument;
  return runKind(frame->doc, MovieFrame, Args{{frame, w1, w2, nullptr, nullptr, nullptr}});
}

int Edr_Display_thumbnailUpdate(void *ref, void *word) {
  if (ref == nullptr || *(Edr **)ref == nullptr) return Error_MissingArgument;
  return runKind(*(Edr **)ref, Thumbnail, Args{{ref, word, nullptr, nullptr, nullptr, nullptr}});
}

// Walks the sets itself instead of using runKind, because here an answer must not stop the later
// sets from being told.
void Edr_Display_onDemandLoadingStateUpdate(void *ref, void *state) {
  if (ref == nullptr || *(Edr **)ref == nullptr) return;
  Edr *doc = *(Edr **)ref;
  Kelda_Context *ctx = doc->context;
  int reserve = ReserveMem_getDisable(ctx);
  ReserveMem_setDisable(ctx, 1);
  Pal_Thread_doMutexLock(&doc->displayMutex);
  for (Edr_Display *d = (Edr_Display *)doc->displaySets; d != nullptr; d = d->next)
    if (d->loadingState != nullptr) (void)d->loadingState(d->owner, ref, state);
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  ReserveMem_setDisable(ctx, reserve);
}

namespace {
// An owner alone does not count as a default; at least one of the three functions must be set.
bool hasDefault(const Edr_Display_Registry *r) {
  return r != nullptr && (r->defaults.documentUpdate != nullptr || r->defaults.movieFrame != nullptr ||
                          r->defaults.thumbnail != nullptr);
}
} // namespace

// The default set is registered without a loading-state function, and finDocument has to pass the
// same null to match it.
int Edr_Display_initDocument(Edr *doc) {
  Edr_Display_Registry *r = registry(doc->context);
  if (!hasDefault(r)) return 0;
  return Edr_Display_registerUpdateFns(doc, r->defaults.owner, r->defaults.documentUpdate, r->defaults.movieFrame,
                                       r->defaults.thumbnail, nullptr);
}

void Edr_Display_finDocument(Edr *doc) {
  Edr_Display_Registry *r = registry(doc->context);
  if (hasDefault(r))
    Edr_Display_deregisterUpdateFns(doc, r->defaults.owner, r->defaults.documentUpdate, r->defaults.movieFrame,
                                    r->defaults.thumbnail, nullptr);
  // Sets a client forgot to remove go with the document.
  Pal_Thread_doMutexLock(&doc->displayMutex);
  // The whole list is detached under the mutex and freed outside it. This also catches a default
  // set registered before setDefault changed the defaults, which the call above no longer matches.
  Edr_Display *d = (Edr_Display *)doc->displaySets;
  doc->displaySets = nullptr;
  Pal_Thread_doMutexUnlock(&doc->displayMutex);
  while (d != nullptr) {
    Edr_Display *next = d->next;
    Pal_Mem_free(d);
    d = next;
  }
}

/* ---- registry ------------------------------------------------------------------------------ */

int Edr_Display_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) return Error_MissingArgument;
  Edr_Display_Registry *r = (Edr_Display_Registry *)Pal_Mem_calloc(1, sizeof(Edr_Display_Registry));
  if (r == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &r->mutex);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  // Published last, so a failed allocation or mutex leaves the context without a registry and not
  // with a half-built one.
  Edr_slot(ctx)->cde->display = r;
  return 0;
}

void Edr_Display_finalise(Kelda_Context *ctx) {
  Edr_Display_Registry *r = registry(ctx);
  if (r == nullptr) return;
  // Cleared before anything is freed, so later lookups through the context find no registry.
  Edr_slot(ctx)->cde->display = nullptr;
  for (Edr_Display_CbNode *n = r->callbacks; n != nullptr;) {
    Edr_Display_CbNode *next = n->next;
    Pal_Mem_free(n);
    n = next;
  }
  Pal_Thread_doMutexDestroy(&r->mutex);
  Pal_Mem_free(r);
}

// Affects documents initialised from now on; sets already registered on documents stay as they
// are. Without a registry the call has no effect.
void Edr_Display_setDefault(Kelda_Context *ctx, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                            Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail) {
  Edr_Display_Registry *r = registry(ctx);
  if (r == nullptr) return;
  r->defaults.owner = owner;
  r->defaults.documentUpdate = documentUpdate;
  r->defaults.movieFrame = movieFrame;
  r->defaults.thumbnail = thumbnail;
}

void *Edr_Display_registerCallback(Kelda_Context *ctx, Edr_Display_UpdateCallback callback, void *userData) {
  Edr_Display_Registry *r = registry(ctx);
  if (r == nullptr) return nullptr;
  Edr_Display_CbNode *n = (Edr_Display_CbNode *)Pal_Mem_calloc(1, sizeof(Edr_Display_CbNode));
  if (n == nullptr) return nullptr;
  n->callback = callback;
  n->userData = userData;
  n->handle = n;
  Pal_Thread_doMutexLock(&r->mutex);
  // New entries go to the front. Order does not matter, since lookup is by handle.
  n->next = r->callbacks;
  r->callbacks = n;
  Pal_Thread_doMutexUnlock(&r->mutex);
  return n->handle;
}

// A null handle counts as already removed, so the result of a failed registration can be passed
// here. The entry is unlinked under the mutex and freed after it.
int Edr_Display_deregisterCallback(Kelda_Context *ctx, void *handle) {
  if (handle == nullptr) return 0;
  Edr_Display_Registry *r = registry(ctx);
  if (r == nullptr) return Edr_Display_Error_NotFound;
  Edr_Display_CbNode *found = nullptr;
  Pal_Thread_doMutexLock(&r->mutex);
  for (Edr_Display_CbNode **link = &r->callbacks; *link != nullptr; link = &(*link)->next) {
    if ((*link)->handle == handle) {
      found = *link;
      *link = found->next;
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&r->mutex);
  if (found == nullptr) return Edr_Display_Error_NotFound;
  Pal_Mem_free(found);
  return 0;
}

int Edr_Display_doUpdateCallback(Kelda_Context *ctx, const Edr_Display_UpdateRequest *request, void *word) {
  if (ctx == nullptr || request == nullptr) return Error_MissingArgument;
  Edr_Display_Registry *r = registry(ctx);
  if (r == nullptr) return Edr_Display_Error_NotFound;
  int result = Edr_Display_Error_NotFound;
  Pal_Thread_doMutexLock(&r->mutex);
  // At most one callback runs, the one whose handle matches. It runs with the registry mutex held,
  // so another thread cannot deregister and free the entry during the call.
  for (Edr_Display_CbNode *n = r->callbacks; n != nullptr; n = n->next) {
    if (n->handle == request->handle) {
      result = n->callback(ctx, request->userData != nullptr ? request->userData : n->userData, word);
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&r->mutex);
  return result;
}
