/*
 * Defers work on a document (frame changes, image loads, widget calls) in a first-in first-out
 * queue until Edr_UpdateQ_walk carries it out or drops it. Producers claim the objects an entry
 * needs before linking it, and whoever takes the entry off releases them. The mutex guards only
 * the list and its flags, so the work itself runs unlocked and may append more. Freezing stops new
 * entries and cancelling only marks queued ones; both leave the disposal to a walk. Images may
 * also load at once without being queued.
 */
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/edr/events/edr_updateq_internal.h"

#include "libraries/core/version.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/images/image.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

enum { Kind_Frame = 0, Kind_Image = 1, Kind_Widget = 2 };

// One record serves all three kinds, and kind decides which fields count. Entries come from
// calloc, so fields not yet filled are null and the cleanup can test them.
struct Edr_UpdateQ_Entry {
  int kind;
  Edr_UpdateQ_Entry *next;
  // Cleared by Edr_UpdateQ_cancel for frames and images; widget entries run regardless of it.
  int active;
  // frame change
  Edr_FrameLoadFn load;
  // A plain pointer without a reference of its own: it is the document whose queue holds the
  // entry.
  Edr *frameDoc; // D
  Edr_Obj frame; // claimed, in D
  Edr *target;   // T, a strong reference
  Edr_Obj targetObj; // claimed, in T (may be null)
  Url *url;
  Kelda_AgentLoadData *loadData;
  // image load and widget change
  Edr_Obj obj; // claimed
  Edr_WidgetFn widget;
  intptr_t words[3];
};

namespace {

typedef Edr_UpdateQ_Entry Entry;

// Head and tail are both null when the queue is empty. Once accepting is 0, an append disposes of
// its entry instead of linking it.
struct Queue {
  Entry *head;
  Entry *tail;
  Pal_Thread_Mutex mutex;
  int accepting;
};

Queue *queueOf(Edr *doc) { return doc == nullptr ? nullptr : (Queue *)doc->updateQueue; }

} // namespace

// Releases what a frame entry holds but not the entry itself. The object in the target goes before
// the target's reference, because that may be the last one keeping the target alive.
void Edr_UpdateQ_destroyFrameChange(Edr_UpdateQ_Entry *e) {
  Edr_Object_releaseReference(e->frameDoc, e->frame);
  if (e->targetObj != nullptr) Edr_Object_releaseReference(e->target, e->targetObj);
  Edr_destroy(e->target);
  Kelda_AgentLoadData_destroy(&e->loadData);
  Url_destroy(e->url);
  e->url = nullptr;
}

namespace {

void dispose(Edr *doc, Entry *e) {
  switch (e->kind) {
  case Kind_Frame:
    Edr_UpdateQ_destroyFrameChange(e);
    break;
  default:
    Edr_Object_releaseReference(doc, e->obj);
    break;
  }
  Pal_Mem_free(e);
}

} // namespace

// Appends e; mode 0 tells the manager and runs the pending pass, 1 only
// tells it, 2 neither. A frozen queue disposes of e.
void Edr_UpdateQ_append(Edr *doc, Edr_UpdateQ_Entry *e, int mode) {
  // The document must have its queue here. The accepting flag is read in the same locked stretch
  // that links the entry, so none can slip in after a freeze.
  Queue *q = queueOf(doc);
  Pal_Thread_doMutexLock(&q->mutex);
  bool linked = q->accepting != 0;
  if (linked) {
    e->next = nullptr;
    if (q->tail == nullptr)
      q->head = e;
    else
      q->tail->next = e;
    q->tail = e;
  }
  // From here on another thread's walk may take and free the entry, so neither this function nor
  // its caller may touch a linked entry again.
  Pal_Thread_doMutexUnlock(&q->mutex);
  if (!linked) {
    dispose(doc, e);
    return;
  }
  if (mode == 0 || mode == 1) Error_signalOomIfOom(Edr_notifyDocManager(doc));
  if (mode == 0) Edr_doPendingLayout(doc);
}

namespace {

// Tells the target that its load ended. An error gives category 3 with the formatted error text; 0
// stands for a cancelled change and gives category 5 with "Aborted". The text is made in event
// memory because the dispatcher takes it over.
void notifyFrameCancelled(Kelda_Context *ctx, Edr *target, int error) {
  Edr_DocManager_activityStarted(target);
  uint16_t *message = error != 0 ? Event_Mem_ustrdup(ctx, Error_format()) : Event_Mem_ustrdupchar(ctx, "Aborted");
  Error_signalOomIfOom(Edr_Event_dispatchErrorActual(target, ctx, error != 0 ? 3 : 5, error, message));
}

void applyFrame(Edr *doc, Entry *e, bool apply) {
  Kelda_Context *ctx = doc->context;
  if (apply && e->active) {
    Edr_Obj view = Edr_getViewFromFrame(e->frameDoc, e->frame);
    if (view != nullptr) {
      // The view is switched to the target first, and loading starts only if that worked.
      int err = Edr_Obj_changeView(ctx, e->frameDoc, view, e->target, nullptr, 0);
      if (err != 0) {
        Error_signalOomIfOom(err);
        notifyFrameCancelled(ctx, e->target, err);
      } else {
        Url *url = e->url;
        Kelda_AgentLoadData *data = e->loadData;
        // The load function takes over both values. Clearing the fields keeps the cleanup at the
        // end from destroying them a second time.
        e->url = nullptr;
        e->loadData = nullptr;
        Error_signalOomIfOom(e->load(ctx, e->target, e->targetObj, url, data, 0));
      }
      Edr_Obj_releaseHandle(e->frameDoc, view);
    }
  } else {
    notifyFrameCancelled(ctx, e->target, 0);
  }
  Edr_UpdateQ_destroyFrameChange(e);
}

// Loads the image now: the handle, its display resolution and callbacks.
int loadImage(Edr *doc, Edr_Obj obj);

} // namespace

int Edr_UpdateQ_create(Edr *doc) {
  Queue *q = (Queue *)Pal_Mem_calloc(1, sizeof(Queue));
  if (q == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(doc->context, &q->mutex);
  if (err != 0) {
    Pal_Mem_free(q);
    return err;
  }
  // The queue is attached to the document only once its mutex works, so a failed creation leaves
  // nothing behind.
  q->accepting = 1;
  doc->updateQueue = q;
  return 0;
}

// The walk with apply 0 releases what the queued entries hold without doing their work. No other
// thread may still use the queue, since its mutex and memory go next.
void Edr_UpdateQ_destroy(Edr *doc) {
  Queue *q = queueOf(doc);
  if (q == nullptr) return;
  Edr_UpdateQ_walk(doc, 0);
  Pal_Thread_doMutexDestroy(&q->mutex);
  Pal_Mem_free(q);
  doc->updateQueue = nullptr;
}

// Entries already queued stay and can still be applied.
void Edr_UpdateQ_freeze(Edr *doc) {
  Queue *q = queueOf(doc);
  if (q == nullptr) return;
  Pal_Thread_doMutexLock(&q->mutex);
  q->accepting = 0;
  Pal_Thread_doMutexUnlock(&q->mutex);
}

// Flag 1 covers frame changes, flag 2 image loads, and 3 both. Marked entries stay linked; the
// next walk sets such an image to idle or sends the target its cancel notice.
void Edr_UpdateQ_cancel(Edr *doc, int flags) {
  Queue *q = queueOf(doc);
  if (q == nullptr) return;
  Pal_Thread_doMutexLock(&q->mutex);
  for (Entry *e = q->head; e != nullptr; e = e->next) {
    if ((e->kind == Kind_Frame && (flags & 1)) || (e->kind == Kind_Image && (flags & 2))) e->active = 0;
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
}

void Edr_UpdateQ_apply(Edr *doc) { Edr_UpdateQ_walk(doc, 1); }

void Edr_UpdateQ_walk(Edr *doc, int apply) {
  Queue *q = queueOf(doc);
  if (q == nullptr) return;
  Pal_Thread_doMutexLock(&q->mutex);
  // Remembering the tail bounds the walk. If A and B are queued and A's work appends C, the walk
  // ends after B and C waits for the next one; otherwise work that queues itself again could keep
  // the loop going forever.
  Entry *last = q->tail;
  Pal_Thread_doMutexUnlock(&q->mutex);
  bool applying = apply != 0;
  for (bool done = last == nullptr; !done;) {
    Pal_Thread_allowYield(doc->context);
    Pal_Thread_doMutexLock(&q->mutex);
    Entry *e = q->head;
    if (e != nullptr) {
      q->head = e->next;
      if (q->head == nullptr) q->tail = nullptr;
    }
    // The entry now belongs to this walk alone. Its work runs without the mutex, which lets it
    // append to the same queue.
    Pal_Thread_doMutexUnlock(&q->mutex);
    // Another walk may have emptied the queue in the meantime.
    if (e == nullptr) break;
    done = e == last;
    // Tested before each entry, as the document can start dying midway. From then on the remaining
    // entries are only cancelled.
    if (doc->dying) applying = false;
    switch (e->kind) {
    case Kind_Image:
      if (applying && e->active) {
        Error_signalOomIfOom(Edr_UpdateQ_doImage(doc, e->obj, 0));
      } else {
        Edr_writeLockDocumentNonInterruptible(doc);
        Edr_ImageUrl_status(e->obj, Edr_Image_Idle);
        Edr_writeUnlockDocument(doc);
      }
      Edr_Object_releaseReference(doc, e->obj);
      break;
    case Kind_Frame:
      applyFrame(doc, e, applying);
      break;
    case Kind_Widget:
      if (applying) Error_signalOomIfOom(e->widget(e->obj, e->words[0], e->words[1], e->words[2]));
      Edr_Object_releaseReference(doc, e->obj);
      break;
    }
    // The references were released in the branches above, so only the record's own memory is left.
    Pal_Mem_free(e);
  }
}

namespace {

// The caller must not hold the document's lock: the image is created without it, and the write
// lock is taken here to store the result.
int loadImage(Edr *doc, Edr_Obj obj) {
  Edr_ImageData *d = Edr_getImageUrlData(obj);
  Image_Handle *image = nullptr;
  int err = Image_create(doc->context, d->source, Edr_progressCallback, (void *)(uintptr_t)doc->id, nullptr,
                         nullptr, d->requestedWidth, d->requestedHeight, d->imageFlags, &image);
  Edr_writeLockDocumentNonInterruptible(doc);
  if (err != 0) {
    d->image = nullptr;
    Edr_ImageUrl_status(obj, Edr_Image_Idle);
    Edr_writeUnlockDocument(doc);
    return err;
  }
  d->image = image;
  Image_setDispRes(image, d->dispRes);
  // The low three bits of status hold the loading state. An image that is idle by now keeps that
  // state instead of being marked as loading.
  if ((d->status & 7) != Edr_Image_Idle) Edr_ImageUrl_status(obj, Edr_Image_Loading);
  Edr_writeUnlockDocument(doc);
  Image_setCallBackFunctions(image, Edr_ImageUrl_update, Edr_ImageUrl_resize, obj);
  Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

} // namespace

int Edr_UpdateQ_image(Edr *doc, Edr_Obj obj, int lockHeld) { return Edr_UpdateQ_doImage(doc, obj, lockHeld); }

// A deferred image is only marked and not loaded. Otherwise the image loads now when the caller
// holds no lock, unless flow mode turns it down; the remaining cases are queued. lockHeld says
// that the caller already has the document's write lock, which rules out loading here because
// loadImage takes that lock itself.
int Edr_UpdateQ_doImage(Edr *doc, Edr_Obj obj, int lockHeld) {
  Edr_ImageData *d = Edr_getImageUrlData(obj);
  if (d->imageFlags & Edr_Image_Deferred) {
    if ((d->status & 7) != Edr_Image_Idle) {
      if (!lockHeld) Edr_writeLockDocumentNonInterruptible(doc);
      Edr_ImageUrl_status(obj, Edr_Image_None);
      if (!lockHeld) Edr_writeUnlockDocument(doc);
    }
    return 0;
  }
  if (!lockHeld) {
    Cde *cde = doc->context == nullptr ? nullptr : Edr_slot(doc->context)->cde;
    // In flow mode, small images that have no handle yet are put off. Both sizes must be known and
    // within the limits: with limits of 50 by 50, a 40 by 30 image is queued and a 40 by 60 one
    // loads. During a walk such an image goes back behind the remembered tail, so it is not tried
    // again in the same walk.
    bool reject = cde != nullptr && cde->flowMode != 0 && d->image == nullptr && d->requestedWidth != 0 &&
                  d->requestedHeight != 0 && d->requestedWidth <= cde->reflowRejectWidth &&
                  d->requestedHeight <= cde->reflowRejectHeight;
    if (!reject) return loadImage(doc, obj);
  }
  // Queue it for the manager.
  if (!lockHeld) Edr_writeLockDocumentNonInterruptible(doc);
  if ((d->status & 7) != Edr_Image_Idle) Edr_ImageUrl_status(obj, Edr_Image_None);
  // Claimed while the lock is held, so the object cannot go away before the entry refers to it.
  int err = Edr_Object_claimReference(doc, obj);
  if (!lockHeld) Edr_writeUnlockDocument(doc);
  if (err != 0) return err;
  Queue *q = queueOf(doc);
  Pal_Thread_doMutexLock(&q->mutex);
  // An early test that saves the allocation and lets the caller learn of the freeze; the append
  // tests again when it links.
  bool frozen = q->accepting == 0;
  Pal_Thread_doMutexUnlock(&q->mutex);
  Entry *e = frozen ? nullptr : (Entry *)Pal_Mem_calloc(1, sizeof(Entry));
  if (e == nullptr) {
    if (lockHeld)
      Edr_Object_releaseReference(doc, obj);
    else {
      Edr_readLockDocument(doc);
      Edr_Object_releaseReference(doc, obj);
      Edr_readUnlockDocument(doc);
    }
    return frozen ? (int)Edr_Error_QueueFrozen : (int)Error_OutOfMemory;
  }
  e->kind = Kind_Image;
  e->obj = obj;
  e->active = 1;
  // With the lock held, the manager is told but no layout pass runs. An image put off by flow mode
  // waits silently for a later walk.
  Edr_UpdateQ_append(doc, e, lockHeld ? 1 : 2);
  return 0;
}

// Takes over url and loadData on every path, including the failing ones, so the caller must not
// destroy them afterwards.
int Edr_UpdateQ_frameChange(Edr *doc, Edr_Obj frame, Edr *target, Edr_Obj targetObj, Url *url,
                            Kelda_AgentLoadData *loadData, Edr_FrameLoadFn load) {
  // A frame may not show a URL its document, or an ancestor, came from.
  Edr_createReference(doc);
  // Each turn owns one reference to d and drops it before moving to the parent; the reference
  // taken above pays for the first turn. If A holds frame document B and a frame in B asks for A's
  // address, B does not match but its parent A does, and the change is refused.
  for (Edr *d = doc; d != nullptr;) {
    Url *source = nullptr;
    bool same = Edr_getSourceUrl(d, &source) == 0 && source != nullptr && url != nullptr &&
                Url_cmpEquivalent(source, url);
    Url_destroy(source);
    Edr *parent = nullptr;
    if (!same) Edr_getParent(d, &parent);
    Edr_destroy(d);
    if (same) {
      Kelda_AgentLoadData_destroy(&loadData);
      Url_destroy(url);
      return Edr_Error_FrameRecursion;
    }
    d = parent;
  }
  Entry *e = (Entry *)Pal_Mem_calloc(1, sizeof(Entry));
  if (e == nullptr) {
    Kelda_AgentLoadData_destroy(&loadData);
    Url_destroy(url);
    return Error_OutOfMemory;
  }
  e->kind = Kind_Frame;
  e->load = load;
  e->frameDoc = doc;
  e->url = url;
  e->loadData = loadData;
  Edr_createReference(target);
  e->target = target;
  int err = 0;
  if (targetObj != nullptr) {
    Edr_readLockDocument(target);
    err = Edr_Object_claimReference(target, targetObj);
    Edr_readUnlockDocument(target);
    // Stored only after the claim succeeded, so the cleanup releases just what was really claimed.
    if (err == 0) e->targetObj = targetObj;
  }
  if (err == 0) {
    Edr_readLockDocument(doc);
    err = Edr_Object_claimReference(doc, frame);
    Edr_readUnlockDocument(doc);
    if (err == 0) e->frame = frame;
  }
  if (err != 0) {
    // Edr_UpdateQ_destroyFrameChange cannot serve here, as it releases the frame unconditionally
    // and the frame is not claimed on this path.
    if (e->targetObj != nullptr) Edr_Object_releaseReference(target, e->targetObj);
    Edr_destroy(target);
    Kelda_AgentLoadData_destroy(&e->loadData);
    Url_destroy(e->url);
    Pal_Mem_free(e);
    return err;
  }
  e->active = 1;
  Edr_UpdateQ_append(doc, e, 0);
  return 0;
}

// Puts off the call fn(obj, a, b, c) until the next applying walk. The object is claimed for that
// time, while the three words are kept as given, so anything they refer to must stay valid until
// then.
int Edr_UpdateQ_widgetModified(Edr *doc, Edr_WidgetFn fn, Edr_Obj obj, intptr_t a, intptr_t b, intptr_t c) {
  Queue *q = queueOf(doc);
  // A document without its queue (not yet made, or already gone) takes no
  // entries, as a frozen one.
  if (q == nullptr) return 0;
  Pal_Thread_doMutexLock(&q->mutex);
  bool frozen = q->accepting == 0;
  Pal_Thread_doMutexUnlock(&q->mutex);
  // The call is dropped and still reported as success, unlike a queued image, which gets an error
  // from a frozen queue.
  if (frozen) return 0;
  Entry *e = (Entry *)Pal_Mem_calloc(1, sizeof(Entry));
  if (e == nullptr) return Error_OutOfMemory;
  Edr_readLockDocument(doc);
  int err = Edr_Object_claimReference(doc, obj);
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(e);
    return err;
  }
  e->kind = Kind_Widget;
  e->widget = fn;
  e->obj = obj;
  e->words[0] = a;
  e->words[1] = b;
  e->words[2] = c;
  Edr_UpdateQ_append(doc, e, 1);
  return 0;
}
