// Animated pictures: a ring of frame bitmaps the decoder fills ahead of the
// clock, the list of published frames in display order (its first frame is
// the current one), the clock's alarm that moves to the next frame, and the
// public calls that start, stop, pause and restart an animation.
//
// Frames move free -> held by the decoder (newFrame) -> shown (publishFrame)
// -> expired by the alarm or a flush -> free once no claim holds them. All
// of it is guarded by the instance's decode lock; a decoder running on
// demand in a claiming thread already holds it.
#include "libraries/images/image_internal.h"
#include "libraries/images/plugin_control.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

bool onDemand(const Image_Imdec *i) { return i->state == Image_State_Idle; }
void lockAnim(Image_Imdec *i) {
  if (!onDemand(i)) Pal_Thread_doMutexLock(&i->decodeLock);
}
void unlockAnim(Image_Imdec *i) {
  if (!onDemand(i)) Pal_Thread_doMutexUnlock(&i->decodeLock);
}
bool detached(const Image_Imdec *i) { return (i->status & Image_Status_Detached) != 0; }

// Puts a frame nobody holds or shows back on the free list and wakes
// whoever waits for one.
void maybeFree(Image_Imdec *i, Image_Frame *f) {
  if (f->refs > 0 || f->published) return;
  f->time = 0;
  f->next = i->freeFrames;
  i->freeFrames = f;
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

void freeFrames(Image_Imdec *i) {
  for (int k = 0; k < i->frameCount; k++) {
    Wasp_Bitmap_destroy(i->frames[k].bitmap);
    Wasp_Bitmap_destroy(i->frames[k].alpha);
  }
  Pal_Mem_free(i->frames);
  i->frames = nullptr;
  i->frameCount = 0;
  i->shown = i->freeFrames = nullptr;
}

// Channel 0's alarm: the last due frame becomes current, the ones before it
// go, and the alarm is re-armed for the next one.
void animAlarm(Kelda_Context *ctx, void *data) {
  (void)ctx;
  Image_Imdec *i = (Image_Imdec *)data;
  Pal_Thread_doMutexLock(&i->decodeLock);
  bool changed = false;
  if (i->control != nullptr) {
    uint32_t now = 0;
    PluginControl_read(i->control, &now);
    Image_Frame *due = nullptr;
    for (Image_Frame *f = i->shown; f != nullptr && f->time <= now; f = f->next) due = f;
    if (due != nullptr) {
      i->lastLoop = due->loop;
      changed = due != i->shown;
      expireUpTo(i, due);
      if (due->next != nullptr) PluginControl_setAlarmInAlarm(i->control, 0, due->next->time);
    } else if (i->shown != nullptr) {
      PluginControl_setAlarmInAlarm(i->control, 0, i->shown->time);
    }
  } else {
    changed = true;
  }
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  if (changed) Image_Internal_imageUpdated(i);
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

int Image_Decoder_initAnimation(Image_DecodeData *dd, int wantAlpha, int colourFormat, int alphaFormat,
                                int frames) {
  Image_Imdec *i = dd->imdec;
  PluginControl *control = nullptr;
  int err = PluginControl_create(i->ctx, &control);
  if (err != 0) return err;
  PluginControl_setStreamAlarmHandler(control, 0, animAlarm, i);
  PluginControl_setStreamStateChangeHandler(control, 0, animStateChange, i);
  lockAnim(i);
  if (!i->stopRequested) err = PluginControl_start(control);
  if (err != 0) {
    unlockAnim(i);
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
      unlockAnim(i);
      return Image_Error_SizeChanged;
    }
  }
  freeFrames(i);
  int n = frames < 2 ? 2 : frames;
  i->frames = (Image_Frame *)Pal_Mem_calloc((size_t)n, sizeof(Image_Frame));
  if (i->frames == nullptr) err = Error_OutOfMemory;
  bool sems = false;
  if (err == 0) {
    i->frameCount = n;
    if (i->flags & Image_Flag_LowMemoryAnimation) i->lowMemoryWantAlpha = wantAlpha;
    Pal_Thread_semaphoreDestroy(&i->freeSem);
    Pal_Thread_semaphoreDestroy(&i->expireSem);
    err = Pal_Thread_semaphoreInit(i->ctx, &i->freeSem, (unsigned)n, 0x7FFFFFFF);
    if (err == 0) err = Pal_Thread_semaphoreInit(i->ctx, &i->expireSem, 1, 0x7FFFFFFF);
    sems = err == 0;
  }
  for (int k = 0; err == 0 && k < n; k++) {
    Image_Frame *f = &i->frames[k];
    f->next = k + 1 < n ? &i->frames[k + 1] : nullptr;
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
    unlockAnim(i);
    return err;
  }
  i->freeFrames = &i->frames[0];
  i->shown = nullptr;
  unlockAnim(i);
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
  lockAnim(i);
  Image_Frame *f = i->freeFrames;
  if (f == nullptr) {
    unlockAnim(i);
    return Image_Anim_NothingToDo;
  }
  i->freeFrames = f->next;
  f->next = nullptr;
  f->refs++;
  *frame = f;
  if (bitmap != nullptr) *bitmap = f->bitmap;
  if (alpha != nullptr) *alpha = f->alpha;
  unlockAnim(i);
  return 0;
}

int Image_Decoder_publishFrame(Image_DecodeData *dd, Image_Frame *frame, uint32_t timeMs, int loop) {
  Image_Imdec *i = dd->imdec;
  if (frame == nullptr) return Error_MissingArgument;
  lockAnim(i);
  frame->time = timeMs;
  frame->loop = loop;
  frame->published = 1;
  Image_Frame **link = &i->shown;
  while (*link != nullptr && (*link)->time <= timeMs) link = &(*link)->next;
  frame->next = *link;
  *link = frame;
  if (loop != 0) i->status |= Image_Status_NewFrame;
  int shownCount = 0;
  for (Image_Frame *f = i->shown; f != nullptr; f = f->next) shownCount++;
  PluginControl *control = i->control;
  unlockAnim(i);
  int err = PluginControl_setAlarm(control, 0, timeMs);
  int buffering = 0;
  PluginControl_isBuffering(control, &buffering);
  if (err == 0 && buffering && shownCount >= i->frameCount) PluginControl_stopBuffering(control);
  return err;
}

void Image_Decoder_doneFrame(Image_DecodeData *dd, Image_Frame *frame) {
  if (frame == nullptr) return;
  Image_Imdec *i = dd->imdec;
  lockAnim(i);
  if (frame->refs > 0) frame->refs--;
  maybeFree(i, frame);
  unlockAnim(i);
}

int Image_Decoder_expireFrame(Image_DecodeData *dd, Image_Frame *frame) {
  Image_Imdec *i = dd->imdec;
  if (frame == nullptr) return 0;
  lockAnim(i);
  if (!frame->published) {
    unlockAnim(i);
    return 0;
  }
  frame->waiter = 1;
  unlockAnim(i);
  if (detached(i)) return Image_Anim_NothingToDo;
  return Pal_Thread_semaphoreWaitInterruptible(&i->expireSem);
}

void Image_Decoder_flushFrames(Image_DecodeData *dd) {
  Image_Imdec *i = dd->imdec;
  lockAnim(i);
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
  unlockAnim(i);
}

int Image_Internal_animClaim(Image_Imdec *i, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  Image_Frame *f = i->shown;
  if (f == nullptr) return 0;
  f->refs++;
  *bitmap = f->bitmap;
  if (alpha != nullptr) *alpha = f->alpha;
  return 0;
}

void Image_Internal_animRelease(Image_Imdec *i, Wasp_Bitmap *bitmap) {
  if (bitmap == nullptr) return;
  for (int k = 0; k < i->frameCount; k++) {
    Image_Frame *f = &i->frames[k];
    if (f->bitmap != bitmap) continue;
    if (f->refs > 0) f->refs--;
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
}

int Image_Internal_animLoopNumber(Image_Imdec *i) { return i->lastLoop; }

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
