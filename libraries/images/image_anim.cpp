// Animated pictures: a ring of frame bitmaps the decoder fills ahead of the
// clock, the list of published frames in display order (its first frame is
// the current one), the clock's alarm that moves to the next frame, and the
// public calls that start, stop, pause and restart an animation.
//
// Frames move free -> held by the decoder (newFrame) -> shown (publishFrame)
// -> expired by the alarm or a flush -> free once no claim holds them. All
// of it is guarded by the instance's decode lock; a decoder running on
// demand in a claiming thread already holds it.
//
// A low-memory animation (creation flag 0x2000000, a decoder with
// frameAlarm) shows its first frame from the ring; once that frame has had
// its time the ring is dropped (single-frame mode): the alarm asks the
// decoder to move on, and each claim has the decoder render the current
// frame, whose bitmaps go again when the claim is released.
#include "libraries/images/image_internal.h"
#include "libraries/images/plugin_control.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Frames touched only by a thread that already holds the decode lock: a
// decode on demand, or a low-memory animation rendering in a claim.
bool onDemand(const Image_Imdec *i) { return i->state == Image_State_Idle || i->singleFrame; }
bool detached(const Image_Imdec *i) { return (i->status & Image_Status_Detached) != 0; }

// Puts a frame nobody holds or shows back on the free list and wakes
// whoever waits for one.
void maybeFree(Image_Imdec *i, Image_Frame *f) {
  if (f->refs > 0 || f->published) return;
  f->time = 0;
  f->next = i->freeFrames;
  i->freeFrames = f;
  if (i->singleFrame) return; // nobody waits: frames are made on demand
  if (detached(i))
    Image_Internal_wakeupDetached(i->ctx);
  else
    Pal_Thread_semaphoreSignal(&i->freeSem);
}

void wakeWaiter(Image_Imdec *i, Image_Frame *f) {
  if (!f->waiter) return;
  f->waiter = 0;
  if (detached(i))
    Image_Internal_wakeupDetached(i->ctx);
  else
    Pal_Thread_semaphoreSignal(&i->expireSem);
}

// Expires the shown frames before keep (every one for null).
void expireUpTo(Image_Imdec *i, Image_Frame *keep) {
  while (i->shown != nullptr && i->shown != keep) {
    Image_Frame *f = i->shown;
    i->shown = f->next;
    f->next = nullptr;
    f->published = 0;
    wakeWaiter(i, f);
    maybeFree(i, f);
  }
}

void dropBitmaps(Image_Frame *f) {
  Wasp_Bitmap_destroy(f->bitmap);
  Wasp_Bitmap_destroy(f->alpha);
  f->bitmap = f->alpha = nullptr;
}

void freeFrames(Image_Imdec *i) {
  if (i->frames != nullptr)
    for (int k = 0; k < i->frameCapacity; k++) dropBitmaps(&i->frames[k]);
  Pal_Mem_free(i->frames);
  i->frames = nullptr;
  i->frameCount = i->frameCapacity = 0;
  i->shown = i->freeFrames = nullptr;
}

// The ring goes: every frame loses its bitmaps and its place, and frames are
// made again when a claim has the decoder render one.
void enterSingleFrame(Image_Imdec *i) {
  for (int k = 0; k < i->frameCapacity; k++) {
    Image_Frame *f = &i->frames[k];
    dropBitmaps(f);
    f->refs = f->published = f->waiter = 0;
    f->next = nullptr;
    f->time = 0;
  }
  i->frameCount = 0;
  i->shown = i->freeFrames = nullptr;
  i->singleFrame = 1;
  i->singleFramePending = 0;
}

// Asks a low-memory animation's decoder for the next alarm (advance 0: when
// the frame after the current one is due; 1: move on to it). The clock is
// re-armed, or the animation has ended. Decode lock held.
void askDecoder(Image_Imdec *i, Image_DecoderOps *d, int advance) {
  uint32_t time = 0;
  int loop = i->lastLoop;
  // Played once: nothing moves on past the first frame of a second pass.
  bool once = advance && (i->flags & Image_Flag_PlayOnce) && i->lastLoop != 0;
  int more = i->kept != nullptr && !once ? d->frameAlarm(i->kept, i->contextWord, advance, &time, &loop) : 0;
  if (advance) i->lastLoop = loop;
  if (more)
    PluginControl_setAlarmInAlarm(i->control, 0, time);
  else
    i->state = Image_State_AnimEnded;
}

// Channel 0's alarm: the last due frame becomes current, the ones before it
// go, and the alarm is re-armed for the next one.
void animAlarm(Kelda_Context *ctx, void *data) {
  (void)ctx;
  Image_Imdec *i = (Image_Imdec *)data;
  Pal_Thread_doMutexLock(&i->decodeLock);
  bool changed = false;
  Image_DecoderOps *d = Image_Internal_decoderOf(i);
  bool lowMemory = Image_Internal_lowMemoryAnim(i) && (i->status & Image_Status_Detached) &&
                   i->state != Image_State_AnimEnded;
  if (i->control != nullptr && lowMemory && (i->singleFrame || i->singleFramePending)) {
    if (!i->singleFrame) enterSingleFrame(i);
    askDecoder(i, d, 1);
    changed = true;
  } else if (i->control != nullptr) {
    uint32_t now = 0;
    PluginControl_read(i->control, &now);
    Image_Frame *due = nullptr;
    for (Image_Frame *f = i->shown; f != nullptr && f->time <= now; f = f->next) due = f;
    if (due != nullptr) {
      i->lastLoop = due->loop;
      changed = due != i->shown;
      expireUpTo(i, due);
      if (due->next != nullptr) {
        PluginControl_setAlarmInAlarm(i->control, 0, due->next->time);
      } else if (lowMemory) {
        // The last frame of the ring: from its end on the decoder renders.
        i->singleFramePending = 1;
        askDecoder(i, d, 0);
      }
    } else if (i->shown != nullptr) {
      PluginControl_setAlarmInAlarm(i->control, 0, i->shown->time);
    }
  } else {
    changed = true;
  }
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  if (changed) Image_Internal_imageUpdated(i);
}

// A stopped low-memory animation goes back to its first frame, due again
// at clock 0 once the clock restarts; the alarm, which the stop cleared, is
// armed for the frame after it. (Ring animations rewind on the detached
// worker, which low-memory ones never reach.)
void rewindLowMemory(Image_Imdec *i) {
  Pal_Thread_doMutexLock(&i->decodeLock);
  Image_DecoderOps *d = Image_Internal_decoderOf(i);
  bool lowMemory = Image_Internal_lowMemoryAnim(i) && (i->status & Image_Status_Detached) && i->kept != nullptr &&
                   (i->state == Image_State_LowMemoryAnim || i->state == Image_State_AnimEnded);
  uint32_t time = 0;
  bool arm = false;
  if (lowMemory && d->animCtrl != nullptr &&
      d->animCtrl(i->ctx, i->contextWord, i->kept, Image_AnimCommand_Changed | Image_AnimCommand_Rewind) == 0) {
    i->state = Image_State_LowMemoryAnim;
    i->lastLoop = 0;
    arm = d->frameAlarm(i->kept, i->contextWord, 0, &time, nullptr) != 0;
  }
  PluginControl *control = i->control;
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  if (arm) Error_signalOomIfOom(PluginControl_setAlarm(control, 0, time));
  if (lowMemory) Image_Internal_imageUpdated(i);
}

void animStateChange(PluginControl *control, void *data, const PluginControl_Change *change) {
  Image_Imdec *i = (Image_Imdec *)data;
  if (change->oldState == change->newState) return;
  PluginControl_lock(control);
  uint32_t *c = i->command;
  if (change->newState == PluginControl_Playing) {
    c[0] |= Image_AnimCommand_Changed | Image_AnimCommand_Playing;
  } else if (change->newState == PluginControl_Stopped) {
    if (change->oldState == PluginControl_Playing) {
      c[0] |= Image_AnimCommand_Changed;
      c[0] &= ~(uint32_t)Image_AnimCommand_Playing;
    }
    c[0] |= Image_AnimCommand_Rewind;
    c[1] = 0;
  } else if (change->oldState == PluginControl_Playing && change->newState == PluginControl_Paused) {
    c[0] |= Image_AnimCommand_Changed;
    c[0] &= ~(uint32_t)Image_AnimCommand_Playing;
  }
  PluginControl_unlock(control);
  if (change->newState == PluginControl_Stopped) rewindLowMemory(i);
  Image_Internal_wakeupDetached(i->ctx);
}

int makeBitmaps(Image_DecodeData *dd, Image_Frame *f, bool alpha) {
  int err = Wasp_Bitmap_create(&f->bitmap, dd->destWidth, dd->destHeight, dd->colourFormat, dd->resolution);
  if (err == 0 && alpha)
    err = Wasp_Bitmap_create(&f->alpha, dd->destWidth, dd->destHeight, dd->alphaFormat, dd->resolution);
  return err;
}

// Takes the instance's system mutex and decode lock, marks the stop
// request, and hands out the instance's control (null: nothing to do).
PluginControl *controlOf(Image_Handle *image, int stopRequested, Image_System **system) {
  *system = Image_getSystem(image == nullptr ? nullptr : image->ctx);
  if (*system == nullptr) return nullptr;
  Image_Imdec *i = Image_Handle_getImdec(image, 3);
  PluginControl *control = nullptr;
  if (i != nullptr) {
    i->stopRequested = stopRequested;
    control = i->control;
    Pal_Thread_doMutexUnlock(&i->decodeLock);
  }
  return control;
}

} // namespace

void Image_Internal_lockForDecoder(Image_Imdec *i) {
  if (!onDemand(i)) Pal_Thread_doMutexLock(&i->decodeLock);
}
void Image_Internal_unlockForDecoder(Image_Imdec *i) {
  if (!onDemand(i)) Pal_Thread_doMutexUnlock(&i->decodeLock);
}

int Image_Decoder_initAnimation(Image_DecodeData *dd, int wantAlpha, int colourFormat, int alphaFormat,
                                int frames) {
  Image_Imdec *i = dd->imdec;
  PluginControl *control = nullptr;
  int err = PluginControl_create(i->ctx, &control);
  if (err != 0) return err;
  PluginControl_setStreamAlarmHandler(control, 0, animAlarm, i);
  PluginControl_setStreamStateChangeHandler(control, 0, animStateChange, i);
  Image_Internal_lockForDecoder(i);
  if (!i->stopRequested) err = PluginControl_start(control);
  if (err != 0) {
    Image_Internal_unlockForDecoder(i);
    PluginControl_destroy(control);
    return err;
  }
  Image_Internal_initAnimCommand(i->command);
  i->animKind = 2;
  PluginControl_destroy(i->control); // a second pass starts a new clock
  i->control = control;
  dd->colourFormat = colourFormat;
  dd->alphaFormat = alphaFormat;
  i->status |= 0x4000000;
  Image_Bitmaps *entry = i->current;
  if (entry != nullptr && entry->bitmap != nullptr) {
    const Wasp_Bitmap *b = entry->bitmap, *a = entry->alpha;
    if (b->width != dd->destWidth || b->height != dd->destHeight || b->format != colourFormat ||
        (wantAlpha && a != nullptr &&
         (a->width != dd->destWidth || a->height != dd->destHeight || a->format != alphaFormat))) {
      Image_Internal_unlockForDecoder(i);
      return Image_Error_SizeChanged;
    }
  }
  freeFrames(i);
  i->singleFrame = i->singleFramePending = 0;
  // A low-memory animation fills only its first frame: the decoder renders
  // the later ones when they are claimed.
  bool lowMemory = Image_Internal_lowMemoryAnim(i) != 0;
  int n = frames < 2 ? 2 : frames;
  i->frames = (Image_Frame *)Pal_Mem_calloc((size_t)n, sizeof(Image_Frame));
  if (i->frames == nullptr) err = Error_OutOfMemory;
  bool sems = false;
  if (err == 0) {
    i->frameCapacity = n;
    i->frameCount = lowMemory ? 1 : n;
    if (i->flags & Image_Flag_LowMemoryAnimation) i->lowMemoryWantAlpha = wantAlpha;
    Pal_Thread_semaphoreDestroy(&i->freeSem);
    Pal_Thread_semaphoreDestroy(&i->expireSem);
    err = Pal_Thread_semaphoreInit(i->ctx, &i->freeSem, (unsigned)n, 0x7FFFFFFF);
    if (err == 0) err = Pal_Thread_semaphoreInit(i->ctx, &i->expireSem, 1, 0x7FFFFFFF);
    sems = err == 0;
  }
  for (int k = 0; err == 0 && k < i->frameCount; k++) {
    Image_Frame *f = &i->frames[k];
    f->next = k + 1 < i->frameCount ? &i->frames[k + 1] : nullptr;
    if (k == 0 && entry != nullptr && entry->bitmap != nullptr) {
      f->bitmap = entry->bitmap;
      f->alpha = entry->alpha;
      entry->bitmap = entry->alpha = nullptr;
      if (wantAlpha && f->alpha == nullptr)
        err = Wasp_Bitmap_create(&f->alpha, dd->destWidth, dd->destHeight, alphaFormat, dd->resolution);
      continue;
    }
    err = makeBitmaps(dd, f, wantAlpha != 0);
  }
  if (err != 0) {
    if (i->frames != nullptr) freeFrames(i);
    if (sems) {
      Pal_Thread_semaphoreDestroy(&i->freeSem);
      Pal_Thread_semaphoreDestroy(&i->expireSem);
    }
    dd->frameToggle = 0;
    Image_Internal_unlockForDecoder(i);
    return err;
  }
  i->freeFrames = &i->frames[0];
  i->shown = nullptr;
  Image_Internal_unlockForDecoder(i);
  return 0;
}

int Image_Decoder_newFrame(Image_DecodeData *dd, Image_Frame **frame, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  *frame = nullptr;
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  Image_Imdec *i = dd->imdec;
  int was = dd->frameToggle;
  dd->frameToggle = !was;
  if (i->state == Image_State_Detached && was == 0) return Image_Anim_MoreToDo;
  if (Pal_Thread_testShutdown(i->ctx)) return Error_Shutdown;
  if (i->frames == nullptr) return Error_MissingArgument;
  if (!detached(i)) {
    int err = Pal_Thread_semaphoreWaitInterruptible(&i->freeSem);
    if (err != 0) return err;
  }
  Image_Internal_lockForDecoder(i);
  Image_Frame *f = i->freeFrames;
  if (f == nullptr && i->singleFrame) {
    // Rendering on demand: any slot nobody holds or shows will do.
    for (int k = 0; k < i->frameCapacity && f == nullptr; k++)
      if (i->frames[k].refs == 0 && !i->frames[k].published) f = &i->frames[k];
    if (f != nullptr) {
      int k = (int)(f - i->frames);
      if (k >= i->frameCount) i->frameCount = k + 1;
      f->next = nullptr;
      i->freeFrames = f;
    }
  }
  if (f != nullptr && i->singleFrame && f->bitmap == nullptr) {
    // Its bitmaps went with the last claim.
    dropBitmaps(f);
    int err = makeBitmaps(dd, f, i->lowMemoryWantAlpha && alpha != nullptr);
    if (err != 0) {
      dropBitmaps(f);
      Image_Internal_unlockForDecoder(i);
      return err;
    }
  }
  if (f == nullptr) {
    Image_Internal_unlockForDecoder(i);
    return Image_Anim_NothingToDo;
  }
  i->freeFrames = f->next;
  f->next = nullptr;
  f->refs++;
  *frame = f;
  if (bitmap != nullptr) *bitmap = f->bitmap;
  if (alpha != nullptr) *alpha = f->alpha;
  Image_Internal_unlockForDecoder(i);
  return 0;
}

int Image_Decoder_publishFrame(Image_DecodeData *dd, Image_Frame *frame, uint32_t timeMs, int loop) {
  Image_Imdec *i = dd->imdec;
  if (frame == nullptr) return Error_MissingArgument;
  Image_Internal_lockForDecoder(i);
  frame->time = timeMs;
  frame->loop = loop;
  frame->published = 1;
  Image_Frame **link = &i->shown;
  while (*link != nullptr && (*link)->time <= timeMs) link = &(*link)->next;
  frame->next = *link;
  *link = frame;
  if (loop != 0) i->status |= Image_Status_NewFrame;
  if (i->singleFrame) return 0; // rendered for a claim: the decoder's frameAlarm keeps the time
  int shownCount = 0;
  for (Image_Frame *f = i->shown; f != nullptr; f = f->next) shownCount++;
  PluginControl *control = i->control;
  Image_Internal_unlockForDecoder(i);
  int err = PluginControl_setAlarm(control, 0, timeMs);
  int buffering = 0;
  PluginControl_isBuffering(control, &buffering);
  if (err == 0 && buffering && shownCount >= i->frameCount) PluginControl_stopBuffering(control);
  return err;
}

void Image_Decoder_doneFrame(Image_DecodeData *dd, Image_Frame *frame) {
  if (frame == nullptr) return;
  Image_Imdec *i = dd->imdec;
  Image_Internal_lockForDecoder(i);
  if (frame->refs > 0) frame->refs--;
  maybeFree(i, frame);
  Image_Internal_unlockForDecoder(i);
}

int Image_Decoder_expireFrame(Image_DecodeData *dd, Image_Frame *frame) {
  Image_Imdec *i = dd->imdec;
  if (frame == nullptr) return 0;
  Image_Internal_lockForDecoder(i);
  if (!frame->published) {
    Image_Internal_unlockForDecoder(i);
    return 0;
  }
  frame->waiter = 1;
  Image_Internal_unlockForDecoder(i);
  if (detached(i)) return Image_Anim_NothingToDo;
  return Pal_Thread_semaphoreWaitInterruptible(&i->expireSem);
}

void Image_Decoder_flushFrames(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  Image_Internal_lockForDecoder(i);
  Image_Frame *current = i->shown;
  if (current != nullptr) {
    Image_Frame *rest = current->next;
    current->next = nullptr;
    while (rest != nullptr) {
      Image_Frame *f = rest;
      rest = f->next;
      f->next = nullptr;
      f->published = 0;
      wakeWaiter(i, f);
      maybeFree(i, f);
    }
    current->time = 0;
  }
  Image_Internal_unlockForDecoder(i);
}

int Image_Internal_animClaim(Image_Imdec *i, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  if (i->singleFrame) {
    // The decoder renders the current frame into a frame of its own; what
    // it built on goes at once.
    Image_DecoderOps *d = Image_Internal_decoderOf(i);
    Image_System *s = Image_getSystem(i->ctx);
    if (i->shown == nullptr && d != nullptr && i->kept != nullptr && s != nullptr) {
      const Image_DecodeParams params = {Image_Internal_getFlags(i), s->colourFormat, s->alphaFormat, i->option,
                                         i->optionData};
      int err = d->convert(i->ctx, i->contextWord, i->instanceWord, i->stream, i->kept, &params);
      if (i->kept != nullptr) Image_Internal_fillUnwritten(i->kept);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
    for (int k = 0; k < i->frameCapacity; k++)
      if (!i->frames[k].published && i->frames[k].refs == 0) dropBitmaps(&i->frames[k]);
    i->freeFrames = nullptr;
    if (i->shown == nullptr) i->frameCount = 0;
  }
  Image_Frame *f = i->shown;
  if (f == nullptr) return 0;
  f->refs++;
  *bitmap = f->bitmap;
  if (alpha != nullptr) *alpha = f->alpha;
  return 0;
}

void Image_Internal_animRelease(Image_Imdec *i, Wasp_Bitmap *bitmap) {
  if (bitmap == nullptr) return;
  for (int k = 0; k < i->frameCapacity; k++) {
    Image_Frame *f = &i->frames[k];
    if (f->bitmap != bitmap) continue;
    if (f->refs > 0) f->refs--;
    if (i->singleFrame && f->refs == 0) {
      // Nothing of the animation is kept between claims.
      for (int j = 0; j < i->frameCapacity; j++) {
        Image_Frame *g = &i->frames[j];
        if (g->refs > 0) continue;
        dropBitmaps(g);
        g->published = 0;
        g->next = nullptr;
      }
      i->shown = i->freeFrames = nullptr;
      i->frameCount = 0;
      return;
    }
    maybeFree(i, f);
    return;
  }
}

void Image_Internal_animDestroy(Image_Imdec *i) {
  if (i->animKind != 2) return;
  bool had = i->frames != nullptr;
  freeFrames(i);
  if (had) {
    Pal_Thread_semaphoreDestroy(&i->freeSem);
    Pal_Thread_semaphoreDestroy(&i->expireSem);
  }
  i->lastLoop = 0;
  i->singleFrame = i->singleFramePending = 0;
}

int Image_Internal_animLoopNumber(Image_Imdec *i) { return i->lastLoop; }

int Image_Internal_lowMemoryAnim(Image_Imdec *i) {
  Image_DecoderOps *d = Image_Internal_decoderOf(i);
  return (i->flags & Image_Flag_LowMemoryAnimation) && d != nullptr && d->frameAlarm != nullptr ? 1 : 0;
}

int Image_Internal_pendingFrames(Image_Imdec *i) { return i->shown != nullptr && i->shown->next != nullptr ? 1 : 0; }

void Image_Internal_initAnimCommand(uint32_t command[2]) { command[0] = command[1] = 0; }

int Image_startAnimation(Image_Handle *image) {
  Image_System *s = nullptr;
  PluginControl *control = controlOf(image, 0, &s);
  int err = control != nullptr ? PluginControl_start(control) : 0;
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  return err;
}

int Image_restartAnimation(Image_Handle *image) {
  Image_System *s = nullptr;
  PluginControl *control = controlOf(image, 0, &s);
  int err = 0;
  if (control != nullptr) {
    PluginControl_stop(control);
    err = PluginControl_start(control);
  }
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  return err;
}

int Image_stopAnimation(Image_Handle *image) {
  Image_System *s = nullptr;
  PluginControl *control = controlOf(image, 1, &s);
  if (control != nullptr) PluginControl_stop(control);
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  return 0;
}

int Image_pauseAnimation(Image_Handle *image) {
  Image_System *s = nullptr;
  PluginControl *control = controlOf(image, 1, &s);
  if (control != nullptr) PluginControl_pause(control);
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  return 0;
}
