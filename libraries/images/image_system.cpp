/*
 * Sets up and tears down the one Image_System kept in the context's images slot, and holds its
 * settings and decoder table. The first Image_initialise builds the locks, the image cache, up to
 * two workers and an optional async queue; further calls just count a reference. Teardown runs in
 * three stages, threads, join and data, in that order, because the data stage destroys the locks
 * the workers use. Decoders are added under the system mutex, and the detached-animation
 * suspensions are counted under the detached lock.
 */
#include "libraries/images/image_internal.h"

#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustring.h"

Image_System *Image_getSystem(Kelda_Context *ctx) { return ctx == nullptr ? nullptr : Images_slot(ctx)->images; }

namespace {

int readInt(Kelda_Context *ctx, const char *key, uint32_t fallback) {
  return (int)Pal_Properties_getInt(ctx, ctx->properties, key, fallback);
}

void destroyLocks(Image_System *s) {
  Pal_Thread_semaphoreDestroy(&s->detachedWake);
  Pal_Thread_semaphoreDestroy(&s->jobSem);
  Pal_Thread_doMutexDestroy(&s->relayMutex);
  Pal_Thread_doMutexDestroy(&s->wantMutex);
  Pal_Thread_doMutexDestroy(&s->detachedMutex);
  Pal_Thread_doMutexDestroy(&s->mutex);
}

void freeSystem(Image_System *s) {
  Pal_Mem_free(s->string);
  Pal_Mem_free(s);
}

} // namespace

// Looks the system up through the slot, so it does nothing until Image_initialise has stored it
// there. DynamicSubsampling decides the FixedSubsample bit outright, overriding whatever the start
// flags passed for it.
void Image_config(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  s->defaultWidth = readInt(ctx, "DefaultImageWidth", 30);
  s->defaultHeight = readInt(ctx, "DefaultImageHeight", 30);
  s->lowMemoryAnimations = readInt(ctx, "LowMemoryAnimations", 0) == 1;
  s->subsampleThreshold = readInt(ctx, "subsample.threshold", 320);
  if (readInt(ctx, "DynamicSubsampling", 0) == 0)
    s->flags |= Image_SystemFlag_FixedSubsample;
  else
    s->flags &= ~(uint32_t)Image_SystemFlag_FixedSubsample;
  s->maxAnimLoops = readInt(ctx, "Quarel_maxAnimLoops", 0);
  // 0 would allow any size a few header bytes ask for: it reads as a
  // bound; an explicit value keeps its meaning.
  int maxSize = readInt(ctx, "Quarel_Image_MaxSize", 0);
  s->maxImageSize = maxSize <= 0 ? Image_DefaultMaxSize : maxSize;
  s->proxyMaxWidth = readInt(ctx, "ImageProxyMaxWidth", 0);
  s->proxyMaxHeight = readInt(ctx, "ImageProxyMaxHeight", 0);
  s->cachedFullDecodeThreshold = readInt(ctx, "Quarel_useCachedFullDecodeThreshold", 0x280000);
  s->partialImageDecode = readInt(ctx, "PartialImageDecode", 0);
}

int Image_initialise(Kelda_Context *ctx, const uint16_t *string, int flags, int pixelFormat) {
  if (ctx == nullptr) return Error_MissingArgument;
  // A repeated start only adds a reference: its string, flags and pixelFormat are ignored. Each
  // such call needs its own Image_finalise.
  if (Images_slot(ctx)->images != nullptr) {
    Images_slot(ctx)->images->refs++;
    return 0;
  }
  Image_System *s = (Image_System *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->flags = (uint32_t)flags;
  s->refs = 1;
  s->workerCount = 0;
  s->detachedWorker = -1;
  static const uint16_t empty[1] = {0};
  s->string = ustrdup(string != nullptr ? string : empty);
  if (s->string == nullptr) {
    freeSystem(s);
    return Error_OutOfMemory;
  }
  s->colourFormat = Pixel_bestFormat(pixelFormat);
  s->alphaFormat = Pixel_Format_g8;
  int err = Pal_Thread_mutexInit(ctx, &s->mutex);
  if (err != 0) {
    freeSystem(s);
    return err;
  }
  err = Pal_Thread_mutexInit(ctx, &s->detachedMutex);
  if (err == 0) err = Pal_Thread_mutexInit(ctx, &s->wantMutex);
  if (err == 0) err = Pal_Thread_mutexInit(ctx, &s->relayMutex);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &s->jobSem, 0, 0x7FFFFFFF);
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &s->detachedWake, 0, 0x7FFFFFFF);
  // Decoded bitmaps no claim uses are accounted in the image cache.
  if (err == 0) err = ImageCache_initialise(ctx);
  if (err != 0) {
    destroyLocks(s);
    freeSystem(s);
    return err;
  }
  // Stored before the settings are read and the workers start, since Image_config and imageJob
  // both find the system through the slot. From here on a failure is undone by Image_finalise
  // instead of by hand.
  Images_slot(ctx)->images = s;
  Image_config(ctx);
  if (!(flags & Image_Start_NoWorkers)) {
    for (int k = 0; k < 2 && err == 0; k++) {
      err = Image_Internal_startWorker(ctx, k);
      if (err == 0) s->workerCount = k + 1;
    }
  }
  if (err == 0 && (flags & Image_Start_AsyncQueue)) err = Image_AsyncQueue_create(ctx, &s->queue);
  if (err != 0) {
    // With refs at 0, Image_finaliseThreads skips its decrement and all three teardown stages run,
    // even if only one worker was started.
    s->refs = 0;
    Image_finalise(ctx);
    return err;
  }
  return 0;
}

// Drops one reference; with 2 held it leaves 1 and the later stages return early too. On the last
// one it sets shuttingDown under the mutex, where imageJob tests it again after waking, and then
// interrupts the workers without waiting for them.
void Image_finaliseThreads(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  if (s->refs > 0) s->refs--;
  if (s->refs > 0) return;
  Pal_Thread_doMutexLock(&s->mutex);
  s->shuttingDown = 1;
  Pal_Thread_doMutexUnlock(&s->mutex);
  for (Pal_Thread *w : s->workers)
    if (w != nullptr) Pal_Thread_shutdown(w);
}

// Waits for the workers to end before the queue goes. It must follow Image_finaliseThreads, which
// brings refs to 0, and precede Image_finaliseData.
void Image_finaliseJoin(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr || s->refs > 0) return;
  for (int k = 0; k < 2; k++) Image_Internal_stopWorker(ctx, k);
  s->workerCount = 0;
  Image_AsyncQueue_destroy(s->queue);
  s->queue = nullptr;
}

void Image_finaliseData(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr || s->refs > 0) return;
  // Instances still listed are leaked by their holders; they are not freed.
  destroyLocks(s);
  for (Image_DecoderOps *&d : s->decoders) {
    if (d == nullptr) continue;
    if (d->finalise != nullptr) d->finalise(d);
    Pal_Mem_free(d);
    d = nullptr;
  }
  Images_slot(ctx)->images = nullptr;
  freeSystem(s);
  ImageCache_finalise(ctx);
}

void Image_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr) return;
  Image_finaliseThreads(ctx);
  Image_finaliseJoin(ctx);
  Image_finaliseData(ctx);
}

// Takes ownership of the decoder: it ends up in the table or is freed, also on success when its
// format is already present, so the caller must not use the pointer afterwards. A decoder
// reporting format 0 is not checked for duplicates.
int Image_registerDecoder(Kelda_Context *ctx, Image_DecoderOps *decoder) {
  if (decoder == nullptr) return Error_OutOfMemory;
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) {
    Pal_Mem_free(decoder);
    return Error_MissingArgument;
  }
  int format = decoder->formatInfo != nullptr ? decoder->formatInfo() : 0;
  Pal_Thread_doMutexLock(&s->mutex);
  int empty = -1;
  for (int i = 0; i < Image_DecoderSlots; i++) {
    Image_DecoderOps *d = s->decoders[i];
    if (d == nullptr) {
      // Remembers the first free slot but scans on, since a decoder of the same format may sit in
      // a later slot.
      if (empty < 0) empty = i;
      continue;
    }
    if (format != 0 && d->formatInfo != nullptr && d->formatInfo() == format) {
      Pal_Thread_doMutexUnlock(&s->mutex);
      Pal_Mem_free(decoder); // the decoder registered first stays
      return 0;
    }
  }
  int err = empty < 0 ? Image_Error_TableFull : 0;
  if (err == 0 && decoder->initialise != nullptr) err = decoder->initialise(ctx);
  if (err == 0)
    s->decoders[empty] = decoder;
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (err != 0) Pal_Mem_free(decoder);
  return err;
}

// Taking the detached lock waits for the animation step in progress, so on return none is running
// and none starts until the count is back at 0. Calls nest.
void Image_suspendDetached(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  Image_Internal_lockDetached(s);
  s->detachedSuspensions++;
  Image_Internal_unlockDetached(s);
}

void Image_resumeDetached(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  Image_Internal_lockDetached(s);
  if (s->detachedSuspensions > 0) s->detachedSuspensions--;
  Image_Internal_unlockDetached(s);
}

int Image_detachedSuspensions(Kelda_Context *ctx) {
  Image_System *s = Image_getSystem(ctx);
  return s == nullptr ? 0 : s->detachedSuspensions;
}
