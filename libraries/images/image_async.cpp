// Asynchronous images: the request an instance made with Image_Flag_Async
// carries (its information state and one decode entry per level range,
// shared by every requester of that range), and the queue thread
// "Image_AsyncQueue" that runs requested work by priority, holding decodes
// back after a delivery until the consumer acknowledges it.
#include "libraries/images/image_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

struct Image_AsyncHandle {
  Image_AsyncHandle *next;
  // One reference belongs to the creator and one to a queued job, so a handle destroyed during its
  // decode lives until the job drops its own. Changed under the instance's handles mutex.
  int refs;
  struct Image_AsyncEntry *entry;
  Image_AsyncDecodeFn callback;
  void *data;
  int state;
};

// A decode entry's bitmaps are accounted in the image cache while no
// requester holds them delivered (its record comes first, for the evict
// callback); eviction frees them and the next claim decodes again.
typedef struct Image_AsyncEntry {
  ImageCache_Entry cache;
  struct Image_AsyncEntry *next;
  Image_AsyncHandle *handles;
  uint32_t startLevel, maximumLevel;
  int id;
  // Eviction takes 1 back to 0, while 2 stays for the life of the entry, so later claims on the
  // same range fail without another decode.
  int state; // 0 not held, 1 decoded and held, 2 failed
  int error;
  // Stays -1 until a decode fails. The entry's error and kind are shared by the handles on its
  // list.
  int failureKind;
  Wasp_Bitmap *bitmap, *alpha;
} Image_AsyncEntry;

struct Image_AsyncRequest {
  // Held through a whole information or decode pass, so passes for one instance run one after the
  // other. It is taken before the instance's handles mutex, which is let go while the file is
  // processed.
  Pal_Thread_Mutex mutex;
  int infoState; // 0 not asked, 1 asked, 2 known, 3 failed
  int error;
  int failureKind;
  Image_AsyncEntry *entries;
};

typedef struct Job {
  struct Job *next;
  Image_Imdec *imdec;
  Image_AsyncJobFn execute;
  // Called by the queue thread with the queue mutex held, so it must not call back into the queue.
  Image_AsyncReadyFn isReady;
  // Optional. Runs once the job has executed, or in its place when the job is removed unexecuted.
  Image_AsyncJobFn destroy;
  void *data;
  int priority;
  int blockable;
} Job;

struct Image_AsyncQueue {
  Kelda_Context *ctx;
  Pal_Thread *thread;
  Pal_Thread_Semaphore wake, done;
  Pal_Thread_Mutex mutex;
  // first is sorted by falling priority. current is the job being executed: it is off the list but
  // not yet freed, and clear looks here to find work it can no longer unlink.
  Job *first, *current;
  // Set by a clear that waits for the running job. It tells the thread that the shutdown request
  // was meant for that job, and that done must be signalled.
  int cancel;
  // One flag for the whole queue, not a count: while it is set, blockable jobs of every instance
  // are passed over.
  int block;
};

// A queued claim goes from Idle to Requested, Waiting and, once acknowledged, Delivered. A claim
// made with Image_Async_Now skips Waiting. Release returns a handle to Idle from any state but
// Failed, which is final for that handle.
enum { Handle_Idle = 0, Handle_Requested = 1, Handle_Waiting = 2, Handle_Delivered = 3, Handle_Failed = 4 };
enum { Info_None = 0, Info_Asked = 1, Info_Known = 2, Info_Failed = 3 };

namespace {

/* ---- the queue ------------------------------------------------------------------------------- */

void process(void *data) {
  // One wake-up runs jobs until none on the list can run, so several signals may fall together
  // without a job being missed. A job that is blocked or not ready stays in place and is looked at
  // again after the next signal.
  Image_AsyncQueue *q = (Image_AsyncQueue *)data;
  for (;;) {
    if (Pal_Thread_semaphoreWaitInterruptible(&q->wake) != 0) return;
    for (;;) {
      Pal_Thread_doMutexLock(&q->mutex);
      // The scan restarts at the head for each job, so one of higher priority added during the
      // last execution is taken first. With a blocked decode of priority 2 ahead of an information
      // job of priority 0, the latter runs.
      Job **link = &q->first;
      while (*link != nullptr &&
             (((*link)->blockable && q->block) || !(*link)->isReady((*link)->imdec, (*link)->data)))
        link = &(*link)->next;
      Job *job = *link;
      if (job == nullptr) {
        Pal_Thread_doMutexUnlock(&q->mutex);
        break;
      }
      *link = job->next;
      // Set under the same lock that unlinked the job, so a concurrent clear finds it either on
      // the list or here, with no gap between.
      q->current = job;
      Pal_Thread_doMutexUnlock(&q->mutex);
      // Runs without the queue mutex, since jobs call back into the queue, for example to set the
      // decode block.
      job->execute(job->imdec, job->data);
      if (job->destroy != nullptr) job->destroy(job->imdec, job->data);
      Pal_Thread_doMutexLock(&q->mutex);
      q->current = nullptr;
      bool cancelled = q->cancel != 0;
      if (cancelled) {
        // The shutdown was aimed at this job alone. Unless it is withdrawn, the next interruptible
        // wait would end the thread and leave later jobs unserved.
        q->cancel = 0;
        Pal_Thread_cancelShutdown(q->ctx);
      }
      Pal_Thread_doMutexUnlock(&q->mutex);
      Pal_Mem_free(job);
      // Comes after the job's destroy callback has run and the job is freed, so whoever waits in
      // clear may then take down what the job used.
      if (cancelled) Pal_Thread_semaphoreSignal(&q->done);
      Pal_Thread_yield(q->ctx);
    }
  }
}

Image_AsyncQueue *queueOf(Image_Imdec *i) { return Image_getSystem(i->ctx)->queue; }

} // namespace

void Image_AsyncQueue_wake(Image_AsyncQueue *q) {
  if (q != nullptr) Pal_Thread_semaphoreSignal(&q->wake);
}

int Image_AsyncQueue_add(Image_AsyncQueue *q, Image_Imdec *imdec, Image_AsyncJobFn execute, Image_AsyncReadyFn isReady,
                         Image_AsyncJobFn destroy, void *data, int priority, int blockable) {
  Job *job = (Job *)Pal_Mem_calloc(1, sizeof *job);
  if (job == nullptr) return Error_OutOfMemory;
  *job = Job{nullptr, imdec, execute, isReady, destroy, data, priority, blockable};
  Pal_Thread_doMutexLock(&q->mutex);
  // Stops at the first job of lower priority, so equal priorities keep their order of arrival.
  // Adding a 1 to 2, 1, 0 gives 2, 1, 1, 0, with the new job third.
  Job **link = &q->first;
  while (*link != nullptr && (*link)->priority >= priority) link = &(*link)->next;
  job->next = *link;
  *link = job;
  Pal_Thread_doMutexUnlock(&q->mutex);
  Pal_Thread_semaphoreSignal(&q->wake);
  return 0;
}

void Image_AsyncQueue_clear(Image_AsyncQueue *q, Image_Imdec *imdec, Image_AsyncJobFn execute, void *data, int wait) {
  if (q == nullptr) return;
  // A null execute or data matches anything, so passing null for both selects all jobs of the
  // instance.
  auto matches = [&](const Job *j) {
    return j->imdec == imdec && (execute == nullptr || j->execute == execute) && (data == nullptr || j->data == data);
  };
  Pal_Thread_doMutexLock(&q->mutex);
  // Matches are collected first and destroyed after the unlock. Their destroy callback may take
  // the handles mutex, and claims add jobs while holding that one, so calling it under the queue
  // mutex could deadlock.
  Job *removed = nullptr;
  for (Job **link = &q->first; *link != nullptr;) {
    Job *j = *link;
    if (matches(j)) {
      *link = j->next;
      j->next = removed;
      removed = j;
    } else {
      link = &j->next;
    }
  }
  // The queue thread must not wait for its own current job, as it would never get to signal done.
  bool waitCurrent = wait && q->current != nullptr && matches(q->current) && Pal_Thread_self(q->ctx) != q->thread;
  if (waitCurrent) {
    q->cancel = 1;
    Pal_Thread_shutdown(q->thread);
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
  while (removed != nullptr) {
    Job *j = removed;
    removed = j->next;
    if (j->destroy != nullptr) j->destroy(j->imdec, j->data);
    Pal_Mem_free(j);
  }
  // The running job needs the request and handles mutexes to finish, so a caller that asks to wait
  // must hold neither.
  if (waitCurrent) Pal_Thread_semaphoreWait(&q->done);
}

void Image_AsyncQueue_setBlockDecode(Image_AsyncQueue *q, int on) {
  if (q == nullptr) return;
  Pal_Thread_doMutexLock(&q->mutex);
  // Only lifting the block needs a signal: decodes passed over while it was set have used up
  // theirs and would otherwise stay on the list until some other wake-up.
  bool wake = q->block != on && !on;
  q->block = on;
  Pal_Thread_doMutexUnlock(&q->mutex);
  if (wake) Pal_Thread_semaphoreSignal(&q->wake);
}

namespace {

/* ---- jobs ------------------------------------------------------------------------------------- */

int jobReady(Image_Imdec *i, void *) {
  // Not ready only when there is a source, no stream has been opened yet, and the source's own
  // test answers 0. A source without a test counts as ready. The decode lock keeps source and
  // stream steady meanwhile.
  Pal_Thread_doMutexLock(&i->decodeLock);
  Image_Source *src = i->source;
  bool ready = !(src != nullptr && i->stream == nullptr && src->isReady != nullptr && src->isReady(i->ctx, src) == 0);
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  return ready ? 1 : 0;
}

// Handles mutex held.
void tellInfo(Image_Imdec *i) {
  Image_AsyncRequest *r = i->request;
  // The callbacks run with the handles mutex held, on whichever thread settled the information.
  for (Image_Handle *h = i->handles; h != nullptr; h = h->next)
    if (h->info != nullptr) h->info(h->infoData, h, r->error, r->failureKind);
}

// Handles mutex held: the outcome of a pass for the information state.
void settleInfo(Image_Imdec *i, int err, int kind) {
  Image_AsyncRequest *r = i->request;
  // The first outcome stands: a decode that fails after the information became known does not turn
  // it into a failure, and requesters are not told twice.
  if (r->infoState >= Info_Known) return;
  if (err != 0) {
    r->infoState = Info_Failed;
    r->error = err;
    r->failureKind = kind <= 0 ? Image_Failure_NoData : kind;
  } else {
    r->infoState = Info_Known;
  }
  tellInfo(i);
}

void infoJob(Image_Imdec *i, void *) {
  Image_AsyncRequest *r = i->request;
  Pal_Thread_doMutexLock(&r->mutex);
  Pal_Thread_doMutexLock(&i->handlesMutex);
  // A decode that ran earlier may have settled the information already, in which case the queued
  // job has nothing left to do.
  if (r->infoState == Info_Asked) {
    // Let go for the length of the pass so that other threads can still query or release handles.
    // The request mutex stays held and keeps a second pass out.
    Pal_Thread_doMutexUnlock(&i->handlesMutex);
    int kind = 0;
    int err = Image_Internal_processFile(i->ctx, i, &kind, 0, 0x7FFFFFFF, nullptr, 1, nullptr, 0, nullptr);
    Pal_Thread_doMutexLock(&i->handlesMutex);
    if (err == 0 && i->nextState == Image_State_Failed) err = i->error != 0 ? i->error : Image_Error_NoData;
    if (err == 0) {
      r->infoState = Info_Known;
      tellInfo(i);
    } else {
      settleInfo(i, err, i->failureKind);
    }
  }
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  Pal_Thread_doMutexUnlock(&r->mutex);
}

void notify(Image_AsyncHandle *h) {
  if (h->callback != nullptr) h->callback(h->data, h, h->entry->error, h->entry->failureKind);
}

/* ---- decode entries in the image cache ----------------------------------------------------------- */

// The image cache's evict callback (CacheMan_lock held): the bitmaps go and
// the entry is to be decoded again.
void evictEntry(Kelda_Context *, ImageCache_Entry *cacheEntry) {
  // The cast relies on cache being the first member of the entry.
  Image_AsyncEntry *e = (Image_AsyncEntry *)cacheEntry;
  Wasp_Bitmap_destroy(e->bitmap);
  Wasp_Bitmap_destroy(e->alpha);
  e->bitmap = e->alpha = nullptr;
  if (e->state == 1) e->state = 0;
}

uint64_t entrySize(const Image_AsyncEntry *e) {
  uint64_t size = 0;
  const Wasp_Bitmap *parts[2] = {e->bitmap, e->alpha};
  // Height times natural stride, summed over colour and alpha: 100 rows of 400 bytes count as
  // 40000. The product is taken in 64 bits so that large images do not wrap.
  for (const Wasp_Bitmap *b : parts)
    if (b != nullptr) size += (uint64_t)b->height * Wasp_Bitmap_naturalStride(b->width, b->format);
  return size;
}

bool holds(const Image_AsyncHandle *h) { return h->state == Handle_Waiting || h->state == Handle_Delivered; }

// After a change of its requesters' states (handles mutex held): a decoded
// entry that nobody holds goes into the image cache, one that is held comes
// out of it. An entry too large for the cache is evicted at once.
void settleEntry(Kelda_Context *ctx, Image_AsyncEntry *e) {
  bool held = false;
  for (const Image_AsyncHandle *h = e->handles; h != nullptr && !held; h = h->next) held = holds(h);
  CacheMan_lock(ctx);
  if (held || e->state != 1) {
    ImageCache_decacheLocked(ctx, &e->cache);
  } else {
    uint64_t size = entrySize(e);
    // The cast test catches sizes that do not fit size_t, which can happen where it has 32 bits.
    // Such an entry, one of size 0, and one the cache does not take are all freed here, and a
    // later claim decodes again.
    if (size == 0 || (size_t)size != size || ImageCache_encacheLocked(ctx, &e->cache, (size_t)size) == 0) {
      ImageCache_decacheLocked(ctx, &e->cache);
      evictEntry(ctx, &e->cache);
    }
  }
  CacheMan_unlock(ctx);
}

// Takes an entry's bitmaps for a requester (handles mutex held): true when
// it is decoded and, from now on, out of the cache's reach.
bool takeEntry(Kelda_Context *ctx, Image_AsyncEntry *e) {
  // The test and the removal share one hold of the cache lock, so no eviction can fall between
  // them. The caller must put its handle in a holding state before it lets the handles mutex go,
  // or the next settleEntry could hand the bitmaps back to the cache.
  CacheMan_lock(ctx);
  bool decoded = e->state == 1;
  if (decoded) ImageCache_decacheLocked(ctx, &e->cache);
  CacheMan_unlock(ctx);
  return decoded;
}

// Frees an entry (handles mutex held), out of the cache first.
void freeEntry(Kelda_Context *ctx, Image_AsyncEntry *e) {
  // Must come first: an entry still listed in the cache could be evicted after its memory is gone.
  ImageCache_decache(ctx, &e->cache);
  Wasp_Bitmap_destroy(e->bitmap);
  Wasp_Bitmap_destroy(e->alpha);
  Pal_Mem_free(e);
}

// Runs a decode for handle (queued or not).
void decode(Image_Imdec *i, Image_AsyncHandle *h, bool queued) {
  Image_AsyncRequest *r = i->request;
  Pal_Thread_doMutexLock(&r->mutex);
  Pal_Thread_doMutexLock(&i->handlesMutex);
  Image_AsyncEntry *e = h->entry;
  // The handle was released between the request and this run, so nothing is decoded for it.
  if (h->state != Handle_Requested) {
  } else if (e->state == 2) {
    h->state = Handle_Failed;
    if (queued) notify(h);
  } else if (takeEntry(i->ctx, e)) {
    // Another requester of the same range has already had it decoded. A queued delivery waits for
    // its acknowledgement, while a direct caller gets the bitmaps on return.
    h->state = queued ? Handle_Waiting : Handle_Delivered;
    if (queued) {
      // Set before the callback, so that decodes are already held back while the consumer handles
      // this one.
      Image_AsyncQueue_setBlockDecode(queueOf(i), 1);
      notify(h);
    }
  } else {
    Pal_Thread_doMutexUnlock(&i->handlesMutex);
    Image_Bitmaps record = {};
    int kind = 0;
    // Levels are unsigned here but passed as int, so larger values are capped: 0xFFFFFFFF becomes
    // 0x7FFFFFFF instead of turning negative.
    int err = Image_Internal_processFile(i->ctx, i, &kind, (int)(e->startLevel > 0x7FFFFFFF ? 0x7FFFFFFF : e->startLevel),
                                         (int)(e->maximumLevel > 0x7FFFFFFF ? 0x7FFFFFFF : e->maximumLevel), &record, 0, nullptr,
                                         0, nullptr);
    i->current = nullptr;
    // A pass can return 0 and still leave the instance in the failed state, or yield no bitmap.
    // Both become errors here, with a failure kind of at least 2 in the first case and exactly 2
    // in the second.
    if (err == 0 && i->nextState == Image_State_Failed) {
      err = i->error != 0 ? i->error : Image_Error_NoData;
      kind = i->failureKind < 2 ? 2 : i->failureKind;
    } else if (err == 0 && record.bitmap == nullptr) {
      err = Image_Error_NoBitmap;
      kind = 2;
    }
    Pal_Thread_doMutexLock(&i->handlesMutex);
    // A decode settles the information too, so requesters waiting for it hear of it even if no
    // information job has run.
    settleInfo(i, err, kind);
    if (err == 0) {
      e->bitmap = record.bitmap;
      e->alpha = record.alpha;
      e->state = 1;
      // The entry owns the bitmaps now. Without this the cleanup below would free them under it.
      record.bitmap = record.alpha = nullptr;
      // The handle may have been released while the mutex was open. The bitmaps are kept on the
      // entry all the same, but nobody is notified and the queue is not blocked.
      if (h->state == Handle_Requested) {
        h->state = queued ? Handle_Waiting : Handle_Delivered;
        if (queued) {
          Image_AsyncQueue_setBlockDecode(queueOf(i), 1);
          notify(h);
        }
      }
    } else if (h->state == Handle_Requested) {
      h->state = Handle_Failed;
      if (e->state != 2 && err != Error_Shutdown) { // an interrupted decode may be asked again
        e->state = 2;
        e->error = err;
        e->failureKind = kind;
      }
      if (queued) notify(h);
    }
    Image_Bitmaps_cleanupBitmaps(&record);
    settleEntry(i->ctx, e); // released meanwhile: nobody holds it
  }
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  Pal_Thread_doMutexUnlock(&r->mutex);
}

void decodeJob(Image_Imdec *i, void *data) { decode(i, (Image_AsyncHandle *)data, true); }

void freeHandle(Image_Imdec *i, Image_AsyncHandle *h);

void dropJobReference(Image_Imdec *i, void *data) {
  // The destroy callback of a decode job, reached whether the job ran or was cleared. freeHandle
  // takes the handles mutex itself, so it is called only after the unlock.
  Image_AsyncHandle *h = (Image_AsyncHandle *)data;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  bool last = --h->refs == 0;
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  if (last) freeHandle(i, h);
}

// Unlinks and frees a handle nobody refers to; an entry left without
// handles goes with its bitmaps.
void freeHandle(Image_Imdec *i, Image_AsyncHandle *h) {
  Image_AsyncRequest *r = i->request;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  Image_AsyncEntry *e = h->entry;
  for (Image_AsyncHandle **link = &e->handles; *link != nullptr; link = &(*link)->next) {
    if (*link == h) {
      *link = h->next;
      break;
    }
  }
  if (e->handles == nullptr) {
    for (Image_AsyncEntry **link = &r->entries; *link != nullptr; link = &(*link)->next) {
      if (*link == e) {
        *link = e->next;
        break;
      }
    }
    freeEntry(i->ctx, e);
  } else {
    // Other handles remain, and the one that left may have been the last to hold the bitmaps.
    settleEntry(i->ctx, e);
  }
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  Pal_Mem_free(h);
}

Image_Imdec *asyncInstance(Image_Handle *image) {
  Image_Imdec *i = image == nullptr ? nullptr : Image_Handle_getImdec(image, 0);
  return i != nullptr && i->request != nullptr ? i : nullptr;
}

} // namespace

/* ---- queue life ----------------------------------------------------------------------------------- */

int Image_AsyncQueue_create(Kelda_Context *ctx, Image_AsyncQueue **out) {
  *out = nullptr;
  Image_AsyncQueue *q = (Image_AsyncQueue *)Pal_Mem_calloc(1, sizeof *q);
  if (q == nullptr) return Error_OutOfMemory;
  q->ctx = ctx;
  int err = Pal_Thread_mutexInit(ctx, &q->mutex);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &q->wake, 0, 1);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &q->done, 0, 1);
  // Started last, because the thread uses the mutex and the wake semaphore at once.
  if (err == 0) err = Pal_Thread_create(ctx, &q->thread, 1, process, q, "Image_AsyncQueue", 4096);
  if (err != 0) {
    q->thread = nullptr;
    Image_AsyncQueue_destroy(q);
    return err;
  }
  *out = q;
  return 0;
}

void Image_AsyncQueue_destroy(Image_AsyncQueue *q) {
  if (q == nullptr) return;
  if (q->thread != nullptr) {
    // With the thread joined, the rest of the list can be walked without the lock. The jobs'
    // destroy callbacks use their instances, so those must still exist.
    Pal_Thread_shutdown(q->thread);
    Error_signalOomIfOom(Pal_Thread_join(q->thread));
  }
  for (Job *j = q->first, *next; j != nullptr; j = next) {
    next = j->next;
    if (j->destroy != nullptr) j->destroy(j->imdec, j->data);
    Pal_Mem_free(j);
  }
  Pal_Thread_semaphoreDestroy(&q->done);
  Pal_Thread_semaphoreDestroy(&q->wake);
  Pal_Thread_doMutexDestroy(&q->mutex);
  Pal_Mem_free(q);
}

int Image_AsyncRequest_create(Image_Imdec *imdec, Image_AsyncRequest **out) {
  *out = nullptr;
  Image_AsyncRequest *r = (Image_AsyncRequest *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(imdec->ctx, &r->mutex);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  r->failureKind = -1;
  *out = r;
  return 0;
}

void Image_AsyncRequest_destroy(Image_Imdec *imdec, Image_AsyncRequest *r) {
  if (r == nullptr) return;
  // Waits for a running job as well, so afterwards no job uses the request. The instance must
  // still point to it during this call, since a dropped job reference can end in freeHandle, which
  // edits the entry list.
  Image_AsyncQueue_clear(queueOf(imdec), imdec, nullptr, nullptr, true);
  for (Image_AsyncEntry *e = r->entries, *next; e != nullptr; e = next) {
    next = e->next;
    for (Image_AsyncHandle *h = e->handles, *hn; h != nullptr; h = hn) {
      hn = h->next;
      Pal_Mem_free(h); // requesters that outlive their image lose their handles
    }
    freeEntry(imdec->ctx, e);
  }
  Pal_Thread_doMutexDestroy(&r->mutex);
  Pal_Mem_free(r);
}

/* ---- requests ---------------------------------------------------------------------------------- */

void Image_asyncInfoSetCallback(Image_Handle *image, Image_AsyncInfoFn callback, void *data) {
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr) return;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  image->info = callback;
  image->infoData = data;
  // The information callback replaces the changed and resize callbacks on this handle.
  image->changed = nullptr;
  image->resize = nullptr;
  Image_AsyncRequest *r = i->request;
  // If the outcome is already settled the callback is made at once, as tellInfo will not run
  // again. Registration and test share one lock hold, so an outcome is neither missed nor reported
  // twice.
  if (callback != nullptr && r->infoState >= Info_Known) callback(data, image, r->error, r->failureKind);
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
}

int Image_asyncInfoRequest(Image_Handle *image, int mode, int *state, int *failureKind, int32_t *width,
                           int32_t *height, uint8_t *orientation, uint32_t *flags) {
  if (state != nullptr) *state = 0;
  if (failureKind != nullptr) *failureKind = -1;
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (orientation != nullptr) *orientation = 0;
  if (flags != nullptr) *flags = 0;
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr) return Error_MissingArgument;
  Image_AsyncRequest *r = i->request;
  int err = 0;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  if (r->infoState == Info_None && mode == Image_Async_Now) {
    // infoJob acts only on the asked state, so this is set first. The handles mutex is released
    // because infoJob takes the request mutex before it.
    r->infoState = Info_Asked;
    Pal_Thread_doMutexUnlock(&i->handlesMutex);
    infoJob(i, nullptr);
    Pal_Thread_doMutexLock(&i->handlesMutex);
  } else if (r->infoState == Info_None && mode == Image_Async_Queue) {
    Image_AsyncQueue *q = queueOf(i);
    // Priority 0 puts it behind decodes, but it is not blockable and so still runs while they wait
    // for an acknowledgement.
    err = q == nullptr ? Error_BadArgument : Image_AsyncQueue_add(q, i, infoJob, jobReady, nullptr, nullptr, 0, 0);
    // Set after adding but under the handles mutex, which infoJob needs before it reads the state,
    // so even a job that starts at once sees it.
    if (err == 0) r->infoState = Info_Asked;
  }
  if (state != nullptr) *state = r->infoState;
  // When queueing itself failed and no kind is recorded, 2 is reported in place of -1.
  if (failureKind != nullptr) *failureKind = err != 0 && r->failureKind == -1 ? 2 : r->failureKind;
  if (r->infoState == Info_Known) {
    if (width != nullptr) *width = i->presentedWidth;
    if (height != nullptr) *height = i->presentedHeight;
    if (orientation != nullptr) *orientation = i->orientation;
    if (flags != nullptr) *flags = i->status;
  }
  int result = err != 0 ? err : r->error;
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  return result;
}

int Image_asyncDecodeCreate(Image_Handle *image, int colourFormat, int alphaFormat, uint32_t startLevel,
                            uint32_t maximumLevel, Image_AsyncDecodeFn callback, void *data,
                            Image_AsyncHandle **handle) {
  (void)colourFormat;
  (void)alphaFormat;
  if (handle == nullptr) return Error_MissingArgument;
  *handle = nullptr;
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr) return Error_MissingArgument;
  Image_AsyncHandle *h = (Image_AsyncHandle *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  h->refs = 1;
  h->callback = callback;
  h->data = data;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  Image_AsyncRequest *r = i->request;
  // Ranges are shared only when both ends are equal: 0 to 5 and 0 to 6 get separate entries and
  // are decoded separately.
  Image_AsyncEntry *e = r->entries;
  while (e != nullptr && !(e->startLevel == startLevel && e->maximumLevel == maximumLevel)) e = e->next;
  if (e == nullptr) {
    e = (Image_AsyncEntry *)Pal_Mem_calloc(1, sizeof *e);
    if (e == nullptr) {
      Pal_Thread_doMutexUnlock(&i->handlesMutex);
      Pal_Mem_free(h);
      return Error_OutOfMemory;
    }
    ImageCache_clearEntry(&e->cache, evictEntry);
    e->startLevel = startLevel;
    e->maximumLevel = maximumLevel;
    e->id = Image_getSystem(i->ctx)->nextId++;
    e->failureKind = -1;
    Image_AsyncEntry **link = &r->entries;
    while (*link != nullptr) link = &(*link)->next;
    *link = e;
  }
  Image_AsyncHandle **link = &e->handles;
  while (*link != nullptr) link = &(*link)->next;
  *link = h;
  h->entry = e;
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  *handle = h;
  return 0;
}

int Image_asyncDecodeClaim(Image_Handle *image, Image_AsyncHandle *h, int mode, int *state, int *failureKind,
                           Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  if (state != nullptr) *state = 0;
  if (failureKind != nullptr) *failureKind = -1;
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr || h == nullptr) return Error_MissingArgument;
  int err = 0;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  Image_AsyncEntry *e = h->entry;
  // Only an idle handle starts anything. In other states the call just reports, so it can be
  // repeated to poll a queued decode.
  if (h->state == Handle_Idle) {
    // Tried first, so bitmaps that are held elsewhere or still in the cache are delivered without
    // a new decode, whatever the mode.
    if (takeEntry(i->ctx, e)) {
      h->state = Handle_Delivered;
    } else if (e->state == 2) {
      h->state = Handle_Failed;
    } else if (mode == Image_Async_Now) {
      h->state = Handle_Requested;
      Pal_Thread_doMutexUnlock(&i->handlesMutex);
      decode(i, h, false);
      Pal_Thread_doMutexLock(&i->handlesMutex);
    } else if (mode == Image_Async_Queue) {
      Image_AsyncQueue *q = queueOf(i);
      // Thumbnails go ahead of other decodes, and both ahead of information jobs, which use 0.
      int priority = (i->flags & Image_Flag_Thumbnail) ? 2 : 1;
      // This reference is the job's, given back by dropJobReference. If the job cannot be added,
      // nobody else would do so and it is taken back below.
      h->refs++;
      err = q == nullptr ? Error_BadArgument : Image_AsyncQueue_add(q, i, decodeJob, jobReady, dropJobReference, h, priority, 1);
      if (err == 0)
        h->state = Handle_Requested;
      else
        h->refs--;
    }
  }
  if (state != nullptr) *state = h->state;
  if (failureKind != nullptr) *failureKind = err != 0 && e->failureKind == -1 ? 2 : e->failureKind;
  // The bitmaps stay the entry's property. They are handed out only to a handle that holds them,
  // since otherwise the cache could evict them while in use.
  if (e->state == 1 && (h->state == Handle_Waiting || h->state == Handle_Delivered)) {
    if (bitmap != nullptr) *bitmap = e->bitmap;
    if (alpha != nullptr) *alpha = e->alpha;
  }
  int result = err != 0 ? err : e->error;
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  return result;
}

void Image_asyncDecodeAcknowl(Image_Handle *image, Image_AsyncHandle *h) {
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr || h == nullptr) return;
  Pal_Thread_doMutexLock(&i->handlesMutex);
  // Only a waiting handle lifts the block, so a repeated acknowledgement cannot free decodes held
  // back for another handle's delivery.
  if (h->state == Handle_Waiting) {
    Image_AsyncQueue_setBlockDecode(queueOf(i), 0);
    h->state = Handle_Delivered;
  }
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
}

void Image_asyncDecodeRelease(Image_Handle *image, Image_AsyncHandle *h) {
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr || h == nullptr) return;
  // Called before the handles mutex is taken, because the removed job's destroy callback locks it.
  // A decode already running is not waited for: it finds the handle idle at its end and leaves the
  // bitmaps to the cache.
  Image_AsyncQueue_clear(queueOf(i), i, decodeJob, h, false);
  Pal_Thread_doMutexLock(&i->handlesMutex);
  if (h->state != Handle_Failed) {
    // Released without an acknowledgement, the delivery must still lift the block, or queued
    // decodes would stay held back.
    if (h->state == Handle_Waiting) Image_AsyncQueue_setBlockDecode(queueOf(i), 0);
    h->state = Handle_Idle;
  }
  // Held by nobody now, the entry keeps its bitmaps in the image cache for
  // later claims.
  settleEntry(i->ctx, h->entry);
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
}

void Image_asyncDecodeDestroy(Image_Handle *image, Image_AsyncHandle *h) {
  Image_Imdec *i = asyncInstance(image);
  if (i == nullptr || h == nullptr) return;
  Image_asyncDecodeRelease(image, h);
  Pal_Thread_doMutexLock(&i->handlesMutex);
  // If a decode for this handle is still running, its job has the other reference and frees the
  // handle when it ends.
  bool last = --h->refs == 0;
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  if (last) freeHandle(i, h);
}

int Image_asyncDecodeGetId(Image_Handle *image, Image_AsyncHandle *h) {
  (void)image;
  // The id belongs to the entry, so handles for the same level range of one instance give the same
  // value.
  return h == nullptr ? 0 : h->entry->id;
}

int Image_asyncDecodeCompareSettings(Image_Handle *image, Image_AsyncHandle *h, int colourFormat, int alphaFormat,
                                     uint32_t startLevel, uint32_t maximumLevel) {
  (void)image;
  (void)colourFormat;
  (void)alphaFormat;
  return h != nullptr && h->entry->startLevel == startLevel && h->entry->maximumLevel == maximumLevel ? 1 : 0;
}
