// The decode workers: two "imageJob" soft threads that take queued
// instances one at a time and run the decode pass on them. The first
// animation handed over turns one of them into the detached worker, which
// serves every animation one frame step at a time from then on. Also the
// stopping of an image's decode and the switching of a handle to another
// instance.
#include "libraries/images/image_internal.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/images/plugin_control.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// The caller holds the system mutex and the instance's decodeLock. Suspending the workers holds
// back only Remote instances; Local ones are still taken. An instance whose source is not ready
// stays queued.
bool takeable(Kelda_Context *ctx, Image_System *s, Image_Imdec *i) {
  if (!(i->state == Image_State_Local || (i->state == Image_State_Remote && s->workerSuspensions == 0)))
    return false;
  Image_Source *src = i->source;
  return src == nullptr || src->isReady == nullptr || src->isReady(ctx, src) != 0;
}

int detachedWorker(Kelda_Context *ctx);

// One count of jobSem stands for one thing to do: an instance to decode or the detached role to
// take up. Locks are taken in the order system mutex, then decodeLock.
void imageJob(void *data) {
  Kelda_Context *ctx = (Kelda_Context *)data;
  Image_System *s = Image_getSystem(ctx);
  int self = -1;
  for (;;) {
    if (s->shuttingDown) return;
    int err = Pal_Thread_semaphoreWaitInterruptible(&s->jobSem);
    if (err != 0) {
      Error_signalOomIfOom(err);
      return;
    }
    Pal_Thread_doMutexLock(&s->mutex);
    if (self < 0) {
      Pal_Thread *me = Pal_Thread_self(ctx);
      self = 0;
      for (int k = 0; k < s->workerCount; k++)
        if (s->workers[k] == me) self = k;
    }
    if (s->shuttingDown) {
      Pal_Thread_doMutexUnlock(&s->mutex);
      return;
    }
    // detachedWorker is -1 while no animation has been handed over, -2 while the role is open, and
    // then the index of the worker that took it. Whichever worker wakes first takes it, even on a
    // signal meant for an instance; the signal sent with the role then remains for the other
    // worker.
    if (s->detachedWorker == -2) {
      s->detachedWorker = self;
      Pal_Thread_doMutexUnlock(&s->mutex);
      detachedWorker(ctx);
      return;
    }
    Image_Imdec *i = s->first;
    for (; i != nullptr; i = i->next) {
      Pal_Thread_doMutexLock(&i->decodeLock);
      // Leaves the loop with the decodeLock still held, so the state cannot change between the
      // test and the switch to Decoding.
      if (takeable(ctx, s, i)) break;
      Pal_Thread_doMutexUnlock(&i->decodeLock);
    }
    if (i == nullptr) {
      // This wake-up is used up although a Remote instance may be waiting behind the suspension.
      // Counting it lets Image_resumeWorkers give it back.
      if (s->workerSuspensions > 0) s->deferredWakeups++;
      Pal_Thread_doMutexUnlock(&s->mutex);
      continue;
    }
    i->state = Image_State_Decoding;
    i->workerIndex = self;
    Pal_Thread_doMutexUnlock(&i->decodeLock);
    Pal_Thread_doMutexUnlock(&s->mutex);

    Pal_Thread_doMutexLock(&i->decodeLock);
    Image_Bitmaps *entry = Image_BitmapsList_findBasic(i);
    Pal_Thread_doMutexUnlock(&i->decodeLock);
    int kind = Image_Failure_Decode;
    if (entry == nullptr) {
      i->nextState = Image_State_Failed;
      i->error = Error_OutOfMemory;
    } else {
      (void)Image_Internal_processFile(ctx, i, &kind, 0, 0x7FFFFFFF, entry, 0, nullptr, 0, nullptr);
    }
    Pal_Thread_doMutexLock(&s->mutex);
    Pal_Thread_doMutexLock(&i->decodeLock);
    // Finishing still counts as pending in Image_pendingDecodes. The final state and the done
    // signal come only after the update call, which is made with neither lock held.
    i->state = Image_State_Finishing;
    i->current = nullptr;
    i->failureKind = kind;
    Pal_Thread_doMutexUnlock(&i->decodeLock);
    Pal_Thread_doMutexUnlock(&s->mutex);
    Image_Internal_imageUpdated(i);
    if (entry != nullptr) {
      Pal_Thread_doMutexLock(&i->decodeLock);
      Image_Bitmaps_lose(entry);
      Pal_Thread_doMutexUnlock(&i->decodeLock);
    }
    // Image_Internal_detach sets the state, clears workerIndex and signals done itself, so the
    // other branch must not run as well.
    if (i->nextState == Image_State_Detached) {
      Image_Internal_detach(i);
    } else {
      Pal_Thread_doMutexLock(&s->mutex);
      Pal_Thread_doMutexLock(&i->decodeLock);
      i->workerIndex = -1;
      i->state = i->nextState;
      Pal_Thread_doMutexUnlock(&i->decodeLock);
      Pal_Thread_semaphoreSignal(&i->done);
      Pal_Thread_doMutexUnlock(&s->mutex);
    }
    // A stop or a destruction interrupted the pass: the worker stays.
    if (Pal_Thread_testShutdown(ctx)) Pal_Thread_cancelShutdown(ctx);
  }
}

// Ends an animation that finished (err 0) or failed.
void endAnimation(Kelda_Context *ctx, Image_Imdec *i, int err) {
  // Called by the detached worker with detachedMutex held, after the instance has been taken off
  // the list.
  if (err != 0) PluginControl_deactivate(i->control);
  // The decoder gives its frames back through the frame services, which
  // take the decode lock themselves.
  Image_Internal_freeKept(i);
  Pal_Thread_doMutexLock(&i->decodeLock);
  if (err != 0) {
    i->state = Image_State_Failed;
    i->failureKind = Image_Failure_Decode;
    i->error = err;
    CacheMan_lock(ctx);
    for (Image_Bitmaps *e = i->bitmaps; e != nullptr; e = e->next) {
      // Nothing left to account: out of the cache (the entry stays listed).
      ImageCache_decacheLocked(ctx, &e->cache);
      Image_Bitmaps_cleanupBitmaps(e);
    }
    CacheMan_unlock(ctx);
  } else {
    i->state = Image_State_Idle;
    i->failureKind = Image_Failure_None;
  }
  // Image_Internal_removeDetached tests this bit before it searches the list, so it must go once
  // the instance is unlinked.
  i->status &= ~(uint32_t)Image_Status_Detached;
  Image_Internal_closeFile(i, 0);
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  Image_Internal_imageUpdated(i);
  (void)ctx;
}

// Holds detachedMutex for a whole pass over the list and gives it up early when another thread
// wants it. An interrupted wait or a shutdown result returns, which ends the thread, as imageJob
// returns right after.
int detachedWorker(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  bool repeat = false;
  for (;;) {
    if (!repeat) {
      int err = Pal_Thread_semaphoreWaitInterruptible(&s->detachedWake);
      if (err != 0) return err;
    }
    repeat = false;
    Pal_Thread_doMutexLock(&s->detachedMutex);
    // Giving way here loses no work: the thread that wanted the lock signals detachedWake when it
    // releases it, and that starts a new pass.
    if (s->firstDetached == nullptr || s->wantCount > 0 || s->detachedSuspensions > 0) {
      Pal_Thread_doMutexUnlock(&s->detachedMutex);
      continue;
    }
    Image_Imdec **link = &s->firstDetached;
    while (*link != nullptr && s->wantCount == 0 && s->detachedSuspensions == 0) {
      Image_Imdec *i = *link;
      // A play-once animation past its first loop is passed over but stays on the list.
      if ((i->flags & Image_Flag_PlayOnce) && Image_Internal_animLoopNumber(i) != 0) {
        link = &i->nextDetached;
        continue;
      }
      Image_DecoderOps *d = Image_Internal_decoderOf(i);
      Image_DecodeParams params = {Image_Internal_getFlags(i), s->colourFormat, s->alphaFormat, i->option,
                                   i->optionData};
      uint32_t command[2];
      // The command is copied and reset in one go under the control lock, so one that arrives
      // during the step below is kept for the next pass.
      PluginControl_lock(i->control);
      command[0] = i->command[0];
      command[1] = i->command[1];
      Image_Internal_initAnimCommand(i->command);
      PluginControl_unlock(i->control);
      int r = 0;
      bool step = true;
      if ((command[0] & 0xD) && d->animCtrl != nullptr) {
        Pal_Thread_doMutexLock(&i->decodeLock);
        i->updatePosted = 0;
        i->status |= Image_Status_NewFrame;
        Pal_Thread_doMutexUnlock(&i->decodeLock);
        // A command goes to the decoder before any frame work. Only a result of 0 lets the normal
        // convert step follow; any other result is treated as the result of this step.
        r = d->animCtrl(ctx, i->contextWord, i->kept, (int)command[0]);
        step = r == 0;
      }
      if (step) r = d->convert(ctx, i->contextWord, i->instanceWord, i->stream, i->kept, &params);
      if (step) Image_Internal_fillUnwritten(i->kept);
      if (r == Image_Anim_FrameReady) {
        Pal_Thread_doMutexLock(&i->decodeLock);
        i->status |= Image_Status_NewFrame;
        // Posts one update at a time: while updatePosted is set, further frames only set the
        // NewFrame bit. The command branch above clears it, so the first frame after a command is
        // announced again.
        bool post = !i->updatePosted;
        i->updatePosted = 1;
        Pal_Thread_doMutexUnlock(&i->decodeLock);
        if (post) Image_Internal_imageUpdated(i);
      }
      if (r == Error_Shutdown) {
        Pal_Thread_doMutexUnlock(&s->detachedMutex);
        return r;
      }
      // These three results keep the animation listed. Any other, 0 for a normal end or an error,
      // unlinks it, and link stays put because it already leads to the successor: with A, B, C and
      // B ending, A's nextDetached now holds C.
      if (r == Image_Anim_FrameReady || r == Image_Anim_NothingToDo || r == Image_Anim_MoreToDo) {
        repeat = r == Image_Anim_MoreToDo;
        link = &i->nextDetached;
        continue;
      }
      *link = i->nextDetached;
      i->nextDetached = nullptr;
      endAnimation(ctx, i, r);
      Error_signalOomIfOom(r);
    }
    Pal_Thread_doMutexUnlock(&s->detachedMutex);
  }
}

// The still instance that takes over a stopped handle; null with *err set.
Image_Imdec *stillCopy(Kelda_Context *ctx, Image_Imdec *old, int *err) {
  // The caller holds the system mutex and both of old's locks, so old cannot change while it is
  // copied. The result is already in the instance list but has no handle yet; switchImdec attaches
  // it.
  Image_System *s = Image_getSystem(ctx);
  *err = 0;
  Image_Imdec *n = (Image_Imdec *)Pal_Mem_calloc(1, sizeof *n);
  if (n == nullptr) {
    *err = Error_OutOfMemory;
    return nullptr;
  }
  // A queued instance has no picture to copy, so its still starts as Failed.
  bool queued = old->state == Image_State_Local || old->state == Image_State_Remote;
  n->state = queued ? Image_State_Failed : Image_State_Idle;
  n->id = s->nextId++;
  n->ctx = old->ctx;
  n->sizeGiven = old->sizeGiven;
  n->dimensionsFromData = old->dimensionsFromData;
  n->width = old->width;
  n->height = old->height;
  n->resolution = old->resolution;
  n->presentedWidth = old->presentedWidth;
  n->presentedHeight = old->presentedHeight;
  n->presentedFromHeader = old->presentedFromHeader;
  n->priority = old->priority;
  n->nextState = old->nextState;
  n->error = old->error;
  n->dimensionsFinal = 1;
  n->updatePosted = 1;
  n->flags = 0x301;
  // The stop code tests for animKind 2 to recognise an animation; with 1 the copy is handled as a
  // still.
  n->animKind = 1;
  n->workerIndex = -1;
  n->failureKind = 0;
  n->decoderIndex = -1;
  n->status = old->status | 0x8200000;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  if (!queued) {
    Wasp_Bitmap *from = nullptr, *fromAlpha = nullptr;
    // The picture comes from the first source that applies: the claimed frame of an animation, the
    // bitmap of the pass in progress, or the basic entry. It is copied so that the still does not
    // depend on old, which switchImdec goes on to destroy.
    bool anim = old->animKind == 2;
    Image_Bitmaps *held = nullptr; // a user of the basic entry while copying (no eviction)
    if (anim)
      Image_Internal_animClaim(old, &from, &fromAlpha);
    else if (old->current != nullptr) {
      from = old->current->bitmap;
      fromAlpha = old->current->alpha;
    } else if ((held = Image_BitmapsList_lookupBasic(old)) != nullptr) {
      from = held->bitmap;
      fromAlpha = held->alpha;
    }
    if (from != nullptr) *err = Wasp_Bitmap_copy(from, &bitmap);
    if (*err == 0 && fromAlpha != nullptr) *err = Wasp_Bitmap_copy(fromAlpha, &alpha);
    if (anim && from != nullptr) Image_Internal_animRelease(old, from);
    Image_Bitmaps_lose(held);
  }
  Image_Bitmaps *entry = nullptr;
  if (*err == 0 && bitmap != nullptr) {
    // Made without the decodeLock, which does not exist yet; no other thread can reach n before it
    // is listed.
    entry = Image_BitmapsList_findBasic(n);
    if (entry == nullptr) *err = Error_OutOfMemory;
  }
  if (*err != 0) {
    // Until setBitmaps has run, the copies belong to no entry and have to be destroyed here. The
    // later failure path leaves them to Image_BitmapsList_closedown.
    Wasp_Bitmap_destroy(bitmap);
    Wasp_Bitmap_destroy(alpha);
    Image_BitmapsList_closedown(n);
    Pal_Mem_free(n);
    return nullptr;
  }
  if (entry != nullptr) {
    Image_Bitmaps_setBitmaps(entry, bitmap, alpha);
    Image_Bitmaps_lose(entry);
  } else {
    n->state = Image_State_Failed;
  }
  // The status was copied from old, so the alpha bit has to go when the still has no alpha bitmap
  // of its own.
  if (bitmap == nullptr || alpha == nullptr) n->status &= ~(uint32_t)Image_Status_Alpha;
  *err = Pal_Thread_mutexInit(ctx, &n->handlesMutex);
  if (*err == 0) {
    *err = Pal_Thread_mutexInit(ctx, &n->decodeLock);
    if (*err != 0) Pal_Thread_doMutexDestroy(&n->handlesMutex);
  }
  if (*err == 0) {
    *err = Pal_Thread_semaphoreInit(ctx, &n->done, 0, 1);
    if (*err != 0) {
      Pal_Thread_doMutexDestroy(&n->decodeLock);
      Pal_Thread_doMutexDestroy(&n->handlesMutex);
    }
  }
  if (*err != 0) {
    Image_BitmapsList_closedown(n);
    Pal_Mem_free(n);
    return nullptr;
  }
  // Linked in last, after everything that can fail, so no error path has to take n out of the list
  // again.
  n->prev = s->last;
  if (s->last != nullptr)
    s->last->next = n;
  else
    s->first = n;
  s->last = n;
  return n;
}

// Moves handle from old to n (or to no instance); the system mutex is held
// and released.
void switchImdec(Image_Handle *handle, Image_Imdec *old, Image_Imdec *n) {
  Kelda_Context *ctx = handle->ctx;
  Pal_Thread_doMutexLock(&old->handlesMutex);
  // Unlinks just this handle; others sharing old keep their place in its list.
  for (Image_Handle **link = &old->handles; *link != nullptr; link = &(*link)->next) {
    if (*link == handle) {
      *link = handle->next;
      break;
    }
  }
  handle->next = nullptr;
  Pal_Thread_doMutexUnlock(&old->handlesMutex);
  Pal_Thread_doMutexLock(&old->decodeLock);
  int wasFinal = old->dimensionsFinal;
  Pal_Thread_doMutexUnlock(&old->decodeLock);
  if (n != nullptr) {
    n->handles = handle;
    Image_Handle_setImdec(handle, n);
    Pal_Thread_doMutexLock(&n->handlesMutex);
    // If old's dimensions were not final, the holder may not know the size yet, so resize is
    // called before changed. A stereo picture reports half its width, 640 becoming 320. Both
    // callbacks run with the system mutex and n's handlesMutex held.
    if (!wasFinal) {
      int w = (n->status & Image_Status_Stereo) ? n->presentedWidth / 2 : n->presentedWidth;
      if (handle->resize != nullptr) handle->resize(handle->user, w, n->presentedHeight, n->resolution);
    }
    if (handle->changed != nullptr) handle->changed(handle->user, 0, 0, n->presentedWidth, n->presentedHeight);
    Pal_Thread_doMutexUnlock(&n->handlesMutex);
  } else {
    Image_Handle_setImdec(handle, nullptr);
  }
  // Has to be the last step: the callers do not unlock the system mutex after switchImdec, as its
  // release comes with destroying old.
  Image_Imdec_destroy(ctx, old);
}

int stopCommon(Image_Handle *image, bool pendingOnly) {
  if (image == nullptr) return Error_MissingArgument;
  Image_System *s = Image_getSystem(image->ctx);
  if (s == nullptr) return 0;
  // Returns with the system mutex locked, also when there is no instance, so each early return
  // below has to unlock it.
  Image_Imdec *i = Image_Handle_getImdec(image, 1);
  if (i == nullptr) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return 0;
  }
  Pal_Thread_doMutexLock(&i->handlesMutex);
  Pal_Thread_doMutexLock(&i->decodeLock);
  // A running animation is not replaced by a still: it is asked to stop through its control and
  // the handle keeps its instance. The control is called after both instance locks are released,
  // and this applies to Image_stopPending too.
  if (i->animKind == 2 && i->state == Image_State_Detached) {
    i->stopRequested = 1;
    PluginControl *control = i->control;
    Pal_Thread_doMutexUnlock(&i->decodeLock);
    Pal_Thread_doMutexUnlock(&i->handlesMutex);
    PluginControl_stop(control);
    Pal_Thread_doMutexUnlock(&s->mutex);
    return 0;
  }
  int st = i->state;
  bool move = st == Image_State_Local || st == Image_State_Remote;
  // A full stop also moves the handle off a decode in progress and off an animation that is about
  // to be detached or still has frames pending. With pendingOnly just the two queued states
  // qualify, so a decode already begun runs on.
  if (!pendingOnly)
    move = move || st == Image_State_Decoding || st == Image_State_Detached || st == Image_State_LowMemoryAnim ||
           (st == Image_State_Finishing && (i->status & Image_Status_Detached)) ||
           ((st == Image_State_Finishing || st == Image_State_Idle) && i->animKind == 2 &&
            Image_Internal_pendingFrames(i));
  if (!move) {
    Pal_Thread_doMutexUnlock(&i->decodeLock);
    Pal_Thread_doMutexUnlock(&i->handlesMutex);
    Pal_Thread_doMutexUnlock(&s->mutex);
    return 0;
  }
  int err = 0;
  Image_Imdec *n = stillCopy(image->ctx, i, &err);
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  Pal_Thread_doMutexUnlock(&i->handlesMutex);
  // Without a still the handle stays on its old instance and the decode goes on.
  if (n == nullptr) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return err;
  }
  switchImdec(image, i, n);
  return 0;
}

} // namespace

// wantCount announces the caller before it blocks. The detached worker reads it between animations
// and ends its pass, so the wait lasts for the step in progress rather than for the whole list.
// wantMutex guards only the counter and is never held while waiting for detachedMutex.
void Image_Internal_lockDetached(Image_System *s) {
  Pal_Thread_doMutexLock(&s->wantMutex);
  s->wantCount++;
  Pal_Thread_doMutexUnlock(&s->wantMutex);
  Pal_Thread_doMutexLock(&s->detachedMutex);
  Pal_Thread_doMutexLock(&s->wantMutex);
  s->wantCount--;
  Pal_Thread_doMutexUnlock(&s->wantMutex);
}

// The signal makes up for a pass the worker broke off or skipped because of wantCount; without it
// the animations would stand still until some other wake-up.
void Image_Internal_unlockDetached(Image_System *s) {
  if (s->workerCount > 0) Pal_Thread_semaphoreSignal(&s->detachedWake);
  Pal_Thread_doMutexUnlock(&s->detachedMutex);
}

int Image_Internal_startWorker(Kelda_Context *ctx, int index) {
  Image_System *s = Image_getSystem(ctx);
  int err = Pal_Thread_create(ctx, &s->workers[index], 1, imageJob, ctx, "imageJob", 4096);
  if (err != 0) s->workers[index] = nullptr;
  return err;
}

// Does nothing for a worker that was never started or is already stopped, because the slot is null
// in both cases. The shutdown comes before the join to break the worker out of its semaphore wait.
void Image_Internal_stopWorker(Kelda_Context *ctx, int index) {
  Image_System *s = Image_getSystem(ctx);
  if (s->workers[index] == nullptr) return;
  Pal_Thread_shutdown(s->workers[index]);
  Error_signalOomIfOom(Pal_Thread_join(s->workers[index]));
  s->workers[index] = nullptr;
}

// The state must be set before this call, as other states send no signal. Without workers none is
// sent either.
void Image_Internal_queued(Image_Imdec *imdec) {
  Image_System *s = Image_getSystem(imdec->ctx);
  if (s->workerCount > 0 && (imdec->state == Image_State_Local || imdec->state == Image_State_Remote))
    Pal_Thread_semaphoreSignal(&s->jobSem);
}

int Image_pendingDecodes(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return 0;
  int pending = 0;
  Pal_Thread_doMutexLock(&s->mutex);
  // Depends on the order of the state values: whatever lies from Local to Finishing counts as
  // unfinished work.
  for (Image_Imdec *i = s->first; i != nullptr; i = i->next)
    if (i->state >= Image_State_Local && i->state <= Image_State_Finishing) pending++;
  Pal_Thread_doMutexUnlock(&s->mutex);
  return pending;
}

// Does not wait: a decode already begun runs to its end, unlike Image_suspendDetached, which waits
// for the current step.
void Image_suspendWorkers(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  Pal_Thread_doMutexLock(&s->mutex);
  s->workerSuspensions++;
  Pal_Thread_doMutexUnlock(&s->mutex);
}

void Image_resumeWorkers(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  Pal_Thread_doMutexLock(&s->mutex);
  // Only the resume that brings the count to 0 acts. With two suspensions and three wake-ups spent
  // in vain, the first resume sends nothing and the second signals jobSem three times, so the
  // waiting Remote instances are looked at again.
  if (s->workerSuspensions > 0 && --s->workerSuspensions == 0) {
    for (; s->deferredWakeups > 0; s->deferredWakeups--) Pal_Thread_semaphoreSignal(&s->jobSem);
  }
  Pal_Thread_doMutexUnlock(&s->mutex);
}

void Image_Internal_wakeupDetached(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s != nullptr && s->workerCount > 0) Pal_Thread_semaphoreSignal(&s->detachedWake);
}

void Image_Decoder_detach(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  Image_System *s = Image_getSystem(i->ctx);
  // Without workers nobody would serve the later steps: the picture stays
  // a still of what the first pass made.
  // The same for a picture decoded on demand in a claiming thread.
  if (s->workerCount == 0 || i->state == Image_State_Idle) return;
  // Only marks the instance. It joins the detached list later, when imageJob has finished the pass
  // and calls Image_Internal_detach.
  Pal_Thread_doMutexLock(&i->decodeLock);
  i->status |= Image_Status_Detached;
  Pal_Thread_doMutexUnlock(&i->decodeLock);
}

void Image_Internal_detach(Image_Imdec *i) {
  Image_System *s = Image_getSystem(i->ctx);
  Pal_Thread_doMutexLock(&s->mutex);
  Image_Internal_lockDetached(s);
  Pal_Thread_doMutexLock(&i->decodeLock);
  i->state = Image_State_Detached;
  i->workerIndex = -1;
  i->nextDetached = s->firstDetached;
  s->firstDetached = i;
  // Only the first animation opens the role; later ones find it open or taken. The wake-up sent by
  // unlockDetached is not lost if no worker has taken the role yet, since the semaphore keeps its
  // count.
  if (s->detachedWorker == -1) {
    s->detachedWorker = -2;
    Pal_Thread_semaphoreSignal(&s->jobSem);
  }
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  Image_Internal_unlockDetached(s);
  Pal_Thread_semaphoreSignal(&i->done);
  Pal_Thread_doMutexUnlock(&s->mutex);
}

// Once this returns, the detached worker is not stepping the instance and will not find it on the
// list, because the worker holds the same lock during its steps.
void Image_Internal_removeDetached(Image_Imdec *i) {
  Image_System *s = Image_getSystem(i->ctx);
  Image_Internal_lockDetached(s);
  if (i->status & Image_Status_Detached) {
    for (Image_Imdec **link = &s->firstDetached; *link != nullptr; link = &(*link)->nextDetached) {
      if (*link == i) {
        *link = i->nextDetached;
        break;
      }
    }
    i->nextDetached = nullptr;
  }
  Image_Internal_unlockDetached(s);
}

// The decoder's own cleanup needs the record, so it runs before the free. Clearing the pointer
// makes a second call return at once.
void Image_Internal_freeKept(Image_Imdec *i) {
  if (i->kept == nullptr) return;
  Image_Internal_cleanupDecoder(i->kept);
  Pal_Mem_free(i->kept);
  i->kept = nullptr;
}

int Image_stop(Image_Handle *image) { return stopCommon(image, false); }
int Image_stopPending(Image_Handle *image) { return stopCommon(image, true); }

// Detaches the handle from its instance without making a still. On the normal path switchImdec
// releases the system mutex; when no instance is found it is unlocked here.
void Image_halt(Image_Handle *image) {
  if (image == nullptr || image->imdec == nullptr || Image_getSystem(image->ctx) == nullptr) return;
  Image_Imdec *i = Image_Handle_getImdec(image, 1);
  if (i == nullptr) {
    Pal_Thread_doMutexUnlock(&Image_getSystem(image->ctx)->mutex);
    return;
  }
  switchImdec(image, i, nullptr);
}

void Image_prioritise(Image_Handle *image) {
  if (image == nullptr) return;
  Image_System *s = Image_getSystem(image->ctx);
  if (s == nullptr) return;
  Image_Imdec *i = Image_Handle_getImdec(image, 1);
  // Workers scan from the head of the list, so the move makes this instance the first one
  // considered: A, B, C becomes C, A, B with B as the new last. The test against first also
  // guarantees that i->prev is not null.
  if (i != nullptr && s->first != i) {
    i->prev->next = i->next;
    if (i->next != nullptr)
      i->next->prev = i->prev;
    else
      s->last = i->prev;
    i->prev = nullptr;
    i->next = s->first;
    s->first->prev = i;
    s->first = i;
  }
  Pal_Thread_doMutexUnlock(&s->mutex);
}
