/*
 * Creates the handles through which callers use pictures and ties each to a decode instance that
 * several handles may share. A creation from a URL, file or stream wraps it in an Image_Source;
 * Image_Internal_create then finds a matching instance or makes one, links the handle and queues
 * new work. Code holding a handle reaches the instance through Image_Handle_getImdec, which can
 * take locks on the way. The system mutex is taken before decodeLock or handlesMutex; relayMutex
 * guards the progress relays. Image_destroy unlinks the handle and leaves the instance to
 * Image_Imdec_destroy.
 */
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/streams/file_stream.h"
#include "libraries/images/image_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

/* ---- handles ---------------------------------------------------------------------------------- */

int Image_Handle_create(Kelda_Context *ctx, Image_Handle **handle, int dispRes, int threadSafe) {
  *handle = nullptr;
  // The zeroed record has a null imdec and null callbacks, so a new handle belongs to no instance
  // until Image_Imdec_newHandle links it.
  Image_Handle *h = (Image_Handle *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  h->ctx = ctx;
  h->dispRes = dispRes;
  h->threadSafe = threadSafe;
  // The mutex exists only when threadSafe is set. getImdec, setImdec and destroy test the same
  // field before touching it, so it must not change once the handle is made.
  if (threadSafe) {
    int err = Pal_Thread_mutexInit(ctx, &h->mutex);
    if (err != 0) {
      Pal_Mem_free(h);
      return err;
    }
  }
  *handle = h;
  return 0;
}

// Frees the handle record alone. A handle still in an instance's list must go through detach
// first, or the list would keep a freed entry.
void Image_Handle_destroy(Image_Handle *handle) {
  if (handle == nullptr) return;
  if (handle->threadSafe) Pal_Thread_doMutexDestroy(&handle->mutex);
  Pal_Mem_free(handle);
}

// Returns the handle's instance, or null. Value 1 in lockBits takes the system mutex, value 2 the
// instance's decodeLock, and the caller has to release them. With 1 the mutex stays held even when
// the result is null, so Image_isShared unlocks it on both outcomes; with 2 a null result means
// that no decodeLock was taken.
Image_Imdec *Image_Handle_getImdec(Image_Handle *handle, int lockBits) {
  Image_System *s = Image_getSystem(handle->ctx);
  if ((lockBits & 1) && s != nullptr) Pal_Thread_doMutexLock(&s->mutex);
  if (handle->threadSafe) Pal_Thread_doMutexLock(&handle->mutex);
  Image_Imdec *imdec = handle->imdec;
  if (handle->threadSafe) Pal_Thread_doMutexUnlock(&handle->mutex);
  if ((lockBits & 2) && imdec != nullptr) Pal_Thread_doMutexLock(&imdec->decodeLock);
  return imdec;
}

int Image_Handle_getId(Image_Handle *handle) {
  Image_Imdec *imdec = Image_Handle_getImdec(handle, 0);
  return imdec == nullptr ? 0 : imdec->id;
}

void Image_Handle_setImdec(Image_Handle *handle, Image_Imdec *imdec) {
  if (handle->threadSafe) Pal_Thread_doMutexLock(&handle->mutex);
  handle->imdec = imdec;
  if (handle->threadSafe) Pal_Thread_doMutexUnlock(&handle->mutex);
}

/* ---- sources ---------------------------------------------------------------------------------- */

namespace {

// A URL or an open file. A source that is not local opens its URL when the
// instance is made: the open's error waits for the first stream, and the
// file tells the workers when it has opened or failed (isReady).
struct UrlSource {
  // Must stay the first member: the source callbacks receive an Image_Source pointer and cast it
  // back to UrlSource.
  Image_Source ops;
  int local;
  Url *url;
  File *file;
  int openedFile; // made from an open file, which the first stream takes
  // Set by urlPrepare. Nothing clears it, so each later urlGetEStream returns the same error.
  int deferredError;
  Image_ProgressFn progress;
  void *progressData;
  Kelda_Context *ctx;
  uint32_t relay; // the progress relay's id, 0 without one
};

int urlCacheCompare(Kelda_Context *, Image_Source *self, Image_Source *other);

// The cacheCompare pointer doubles as a type tag, tested before the cast. An open file whose URL
// is unknown has a null url and is not shared.
int urlCacheable(Kelda_Context *, Image_Source *self) {
  return self->cacheCompare == urlCacheCompare && ((UrlSource *)self)->url != nullptr;
}

int urlCacheCompare(Kelda_Context *, Image_Source *self, Image_Source *other) {
  if (self == nullptr || other == nullptr || self->cacheCompare != urlCacheCompare ||
      other->cacheCompare != urlCacheCompare)
    return 0;
  const Url *a = ((UrlSource *)self)->url, *b = ((UrlSource *)other)->url;
  // Two sources without a URL do not count as equal, so they cannot end up on one instance.
  if (a == nullptr || b == nullptr) return 0;
  return Url_cmpEquivalent(a, b) ? 1 : 0;
}

// Url_SchemeMcf is not counted as remote, yet makeUrlSource does not call it local either. Such a
// source is opened early by urlPrepare through openRemote, while a later pass reopens it with
// File_open.
bool schemeIsRemote(const Url *url) {
  int s = Url_getScheme(url);
  return s == Url_SchemeHttp || s == Url_SchemeHttps || s == Url_SchemeFtp;
}

// The url needs no null test: this slot is filled only by makeUrlSource, which makes no source
// without a URL.
int urlIsRemote(Kelda_Context *, Image_Source *self) { return schemeIsRemote(((UrlSource *)self)->url) ? 1 : 0; }

} // namespace

// What the file layer's progress of one source's open becomes: the
// source's progress callback with (bytes received since the last report,
// growth of the expected total, 0 on the first report and 1 later, 0).
struct Image_ProgressRelay {
  Image_ProgressRelay *next;
  uint32_t id;
  Image_ProgressFn progress;
  void *data;
  // The highest counts reported so far; relayProgress turns the next report into a difference
  // against them.
  uint64_t received, total;
  int reports;
};

namespace {

// Puts the source's progress callback into the system's list and keeps the entry's id in u->relay.
// Without a callback, or with a relay already present, it does nothing, so a source has at most
// one entry.
int addRelay(Kelda_Context *ctx, UrlSource *u) {
  if (u->progress == nullptr || u->relay != 0) return 0;
  Image_System *s = Image_getSystem(ctx);
  Image_ProgressRelay *r = (Image_ProgressRelay *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  r->progress = u->progress;
  r->data = u->progressData;
  Pal_Thread_doMutexLock(&s->relayMutex);
  // Id 0 stands for no relay, so the counter skips it on overflow: after 0xFFFFFFFF the increment
  // gives 0 and the relay gets 1.
  if (++s->nextRelay == 0) s->nextRelay = 1;
  r->id = s->nextRelay;
  r->next = s->relays;
  s->relays = r;
  Pal_Thread_doMutexUnlock(&s->relayMutex);
  u->relay = r->id;
  return 0;
}

void removeRelay(Kelda_Context *ctx, UrlSource *u) {
  Image_System *s = Image_getSystem(ctx);
  if (u->relay == 0 || s == nullptr) return;
  Pal_Thread_doMutexLock(&s->relayMutex);
  // The walk keeps the address of the link, not the node, so that removing the first relay updates
  // s->relays by the same assignment as removing a later one.
  for (Image_ProgressRelay **link = &s->relays; *link != nullptr; link = &(*link)->next)
    if ((*link)->id == u->relay) {
      Image_ProgressRelay *r = *link;
      *link = r->next;
      Pal_Mem_free(r);
      break;
    }
  Pal_Thread_doMutexUnlock(&s->relayMutex);
  u->relay = 0;
}

// The file layer's progress callback (on whichever thread fetches): data is
// a relay id. A relay whose source is gone is not found.
void relayProgress(void *data, uint64_t received, uint64_t total) {
  Kelda_Context *ctx = Pal_Thread_context(Pal_Thread_self(nullptr));
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return;
  // The pointer argument carries the id itself, not an address. A report arriving after
  // removeRelay therefore ends in a lookup that finds nothing, not in a read of freed memory.
  const uint32_t id = (uint32_t)(uintptr_t)data;
  Image_ProgressFn progress = nullptr;
  void *progressData = nullptr;
  uint64_t more = 0, grown = 0;
  int phase = 0;
  Pal_Thread_doMutexLock(&s->relayMutex);
  for (Image_ProgressRelay *r = s->relays; r != nullptr; r = r->next) {
    if (r->id != id) continue;
    // The stored counts only grow, so a source opened again does not report the same bytes twice.
    // Reports of 1000, 1500 and then, after a reopening, 200 bytes reach the callback as 1000, 500
    // and 0, and further growth is counted from 1500.
    more = received > r->received ? received - r->received : 0;
    grown = total > r->total ? total - r->total : 0;
    if (received > r->received) r->received = received;
    if (total > r->total) r->total = total;
    phase = r->reports++ == 0 ? 0 : 1;
    progress = r->progress;
    progressData = r->data;
    break;
  }
  Pal_Thread_doMutexUnlock(&s->relayMutex);
  // The callback was copied out under the lock and is called after its release, because it may
  // create or destroy a URL image, and addRelay and removeRelay take the same mutex.
  if (progress == nullptr) return;
  // The counts are 64-bit but the callback takes ints: a step above 0x7FFFFFFF is passed as
  // 0x7FFFFFFF and cannot turn negative.
  const int a = more > 0x7FFFFFFF ? 0x7FFFFFFF : (int)more, b = grown > 0x7FFFFFFF ? 0x7FFFFFFF : (int)grown;
  // The answer (894: a download limit was reached) has nowhere to go here.
  Error_signalOomIfOom(progress(ctx, progressData, a, b, phase, 0));
}

// Serves both the early open and each reopening of a remote URL. Progress is asked for only when a
// relay exists, since id 0 would match no entry.
int openRemote(Kelda_Context *ctx, UrlSource *u, File **file) {
  return File_openCached(u->url, File_Mode_Read, file, nullptr, ctx, u->relay != 0 ? relayProgress : nullptr,
                         (void *)(uintptr_t)u->relay, 0);
}

// The file's open or failure: a worker (or the queue thread) may now take
// the instance. Keeps listening.
int urlNonBlock(void *data, uint32_t, void *) {
  UrlSource *u = (UrlSource *)data;
  Image_System *s = Image_getSystem(u->ctx);
  if (s != nullptr) {
    // The semaphore is signalled only when there are workers to wait on it; the queue is woken in
    // either case.
    if (s->workerCount > 0) Pal_Thread_semaphoreSignal(&s->jobSem);
    Image_AsyncQueue_wake(s->queue);
  }
  return 1;
}

// Returns 0 even when the open fails, so that the instance can still be made. The order matters:
// the callback fields are filled before addRelay reads them, and the relay is in the list before
// the open, so that reports made during the open find it.
int urlPrepare(Kelda_Context *ctx, Image_Source *self, Image_ProgressFn progress, void *progressData) {
  UrlSource *u = (UrlSource *)self;
  u->ctx = ctx;
  u->progress = progress;
  u->progressData = progressData;
  if (u->local) return 0;
  int err = addRelay(ctx, u);
  if (err == 0) err = openRemote(ctx, u, &u->file);
  if (err == 0) {
    // The mask 0x11 is the one urlIsReady tests, so the wake-up matches the states that make the
    // source ready. If the callback cannot be set, the file is closed and cleared; urlIsReady then
    // answers 1 and the first stream request gets the stored error.
    err = File_NonBlock_setCallback(u->file, urlNonBlock, u, 0x11);
    if (err != 0) {
      Error_signalOomIfOom(File_close(u->file));
      u->file = nullptr;
    }
  }
  u->deferredError = err;
  return 0;
}

// Ready to read once the file opened or failed (a source without an open
// file is always ready).
int urlIsReady(Kelda_Context *, Image_Source *self) {
  UrlSource *u = (UrlSource *)self;
  return u->file == nullptr ? 1 : (File_NonBlock_status(u->file) & 0x11) != 0;
}

// A stream over the source's file: an open file is handed to the stream
// (only once), a URL is opened anew for every pass. The stream buffers the
// file so that a pass can seek back to its start.
int urlGetEStream(Kelda_Context *ctx, Image_Source *self, EStream **stream) {
  *stream = nullptr;
  UrlSource *u = (UrlSource *)self;
  if (u->deferredError != 0) return u->deferredError;
  File *file = nullptr;
  if (u->file != nullptr) {
    file = u->file;
    u->file = nullptr; // the stream closes it from here on
  } else if (u->openedFile) {
    return Image_Error_NoData; // an open file is read by one stream only
  } else {
    if (u->url == nullptr) return Image_Error_NoData;
    int err = schemeIsRemote(u->url) ? openRemote(ctx, u, &file) : File_open(u->url, File_Mode_Read, &file, nullptr, ctx);
    if (err != 0) return err;
  }
  int err = EStream_createFromFs(file, stream, 1, 1);
  // The stream owns the file only when its creation succeeded; otherwise the file has to be closed
  // here.
  if (err != 0) Error_signalOomIfOom(File_close(file));
  return err;
}

// u->file is still set only when no stream took the file. It is closed before u is freed because
// its non-block callback has u as its data. A stored open error is passed on here too, so that
// running out of memory is signalled even if no stream was ever asked for.
void urlDestroy(Kelda_Context *ctx, Image_Source *self) {
  UrlSource *u = (UrlSource *)self;
  if (u->file != nullptr) Error_signalOomIfOom(File_close(u->file));
  removeRelay(ctx, u);
  Url_destroy(u->url);
  Error_signalOomIfOom(u->deferredError);
  Pal_Mem_free(u);
}

// A stream handed over once.
struct StreamSource {
  Image_Source ops;
  EStream *stream;
};

int streamGet(Kelda_Context *, Image_Source *self, EStream **stream) {
  StreamSource *s = (StreamSource *)self;
  *stream = s->stream;
  // Cleared because the stream now belongs to the caller; streamDestroy must not destroy it a
  // second time. A further call gives a null stream with result 0.
  s->stream = nullptr;
  return 0;
}

void streamDestroy(Kelda_Context *, Image_Source *self) {
  EStream_destroy(((StreamSource *)self)->stream);
  Pal_Mem_free(self);
}

// Used where a creation gives up before Image_Imdec_create has received the option. Without a
// callback or without data no call is made.
void callOptionGone(Image_OptionFn option, void *data) {
  if (option != nullptr && data != nullptr) Error_signalOomIfOom(option(data, 0, nullptr, nullptr));
}

} // namespace

/* ---- creation --------------------------------------------------------------------------------- */

namespace {

// The common end of the URL, file and stream creations. It takes over source: without a system, or
// when an existing instance serves the request, the source is destroyed; otherwise
// Image_Imdec_create receives it. A null source is allowed and is not shared.
int Image_Internal_create(Kelda_Context *ctx, Image_Source *source, Image_ProgressFn progress,
                          void *progressData, Image_OptionFn option, void *optionData, int defaultWidth,
                          int defaultHeight, uint32_t flags, int priority, Image_Handle **image) {
  *image = nullptr;
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) {
    if (source != nullptr) source->destroy(ctx, source);
    callOptionGone(option, optionData);
    return Error_MissingArgument;
  }
  // Only the low 16 bits belong to the caller. Image_Internal_getFlags merges flags and status
  // into one word, and status bits such as 0x400000 (alpha) lie above them, so a stray high bit
  // would read as status.
  flags &= 0xFFFF;
  if (s->flags & Image_SystemFlag_FixedSubsample) flags |= Image_Flag_FixedSubsample;
  // Async and a system without workers both imply Synchronous, which also gives the handle below
  // no mutex. Async itself stays set, and the pre-decode at the end tests it to leave such an
  // instance alone.
  if ((s->flags & Image_Start_NoWorkers) || (flags & Image_Flag_Async)) flags |= Image_Flag_Synchronous;
  // Held from the search until the handle is linked. Otherwise two requests for one URL could both
  // miss and make two instances, or the instance found could lose its last handle and be destroyed
  // before the new one joins it.
  Pal_Thread_doMutexLock(&s->mutex);
  Image_Imdec *imdec = nullptr;
  bool shared = false;
  if (source != nullptr && !(flags & Image_Flag_NoShare) && source->cacheCompare != nullptr &&
      (source->cacheable == nullptr || source->cacheable(ctx, source))) {
    for (Image_Imdec *i = s->first; i != nullptr; i = i->next) {
      if (i->source == nullptr || i->source->cacheCompare != source->cacheCompare) continue;
      if (!source->cacheCompare(ctx, source, i->source)) continue;
      // Decoders consult the option callback while recognising and decoding, so a request with
      // another callback or other data may lead to another picture and needs its own instance.
      if (i->option != option || i->optionData != optionData) continue;
      uint32_t mask = 0xFFFF;
      // An instance with 0x80 or 0x100 serves a request without them.
      if (!(flags & Image_Flag_Priority)) mask &= ~(uint32_t)Image_Flag_Priority;
      if (!(flags & Image_Flag_DropUnclaimed)) mask &= ~(uint32_t)Image_Flag_DropUnclaimed;
      // For a request without Image_Flag_Priority the mask hides that bit in the instance, so an
      // instance with or without it matches. For a request with the bit the mask keeps it, and an
      // instance lacking it is passed over. Other flags must agree exactly.
      if ((i->flags & mask) != (flags & 0xFFFF)) continue;
      imdec = i;
      shared = true;
      break;
    }
  }
  if (shared) {
    // The instance found has its own source. The progress callback, default size and priority of
    // this request go unused as well, since only Image_Imdec_create takes them.
    source->destroy(ctx, source);
  } else {
    int err = Image_Imdec_create(ctx, source, progress, progressData, option, optionData, defaultWidth,
                                 defaultHeight, flags, priority, &imdec);
    if (err != 0) {
      Pal_Thread_doMutexUnlock(&s->mutex);
      return err;
    }
  }
  Image_Handle *h = nullptr;
  int err = Image_Handle_create(ctx, &h, 0, (flags & Image_Flag_Synchronous) ? 0 : 1);
  if (err != 0) {
    Image_Imdec_destroy(ctx, imdec); // releases the mutex; frees only an instance nobody holds
    return err;
  }
  Image_Imdec_newHandle(imdec, h);
  // Queued once, by the request that made the instance, and only after its handle is linked.
  if (!shared) Image_Internal_queued(imdec);
  Pal_Thread_doMutexUnlock(&s->mutex);
  *image = h;

  // The pre-decode of a new synchronous instance; its outcome never fails
  // the creation.
  if (!shared && (flags & Image_Flag_Synchronous) && !(flags & Image_Flag_Async) && s->partialImageDecode != 1) {
    uint32_t info = 0;
    bool go = true;
    // The setting decides how far this goes: 1 has skipped the block, 2 first reads the size and
    // goes on only when that succeeds without bit 0x20000 in the flags, and other values go
    // straight on.
    if (s->partialImageDecode == 2) {
      Image_Info record;
      go = Image_getInfo(h, &record, nullptr, &info) == 0 && !(info & 0x20000);
    }
    if (go && (flags & (Image_Flag_DropWhenDecoded | Image_Flag_FixedSubsample | Image_Flag_DropUnclaimed))) {
      int r;
      if (flags & Image_Flag_InfoOnly) {
        Image_Info record;
        r = Image_getInfo(h, &record, nullptr, nullptr);
      } else {
        Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
        Image_Claim *claim = nullptr;
        // The claim is made only to run the decode, so it is released at once and its bitmaps are
        // not looked at.
        r = Image_claim(h, s->colourFormat, s->alphaFormat, nullptr, nullptr, 0, nullptr, &bitmap, &alpha,
                        nullptr, &claim);
        if (r == 0) Image_release(h, claim);
      }
      Error_signalOomIfOom(r);
    }
  }
  return 0;
}

int makeUrlSource(Kelda_Context *ctx, const Url *url, UrlSource **out) {
  *out = nullptr;
  // Here the result is 0 while *out stays null, so callers must test the pointer as well as the
  // error before they take the address of ops.
  if (url == nullptr || Url_getSegmentsPresent(url) == 0) return 0; // no source: the image is failed
  UrlSource *u = (UrlSource *)Pal_Mem_calloc(1, sizeof *u);
  if (u == nullptr) return Error_OutOfMemory;
  // The source works on its own copy, because a header may be added to it below and the caller's
  // URL is const.
  u->url = Url_copy(url);
  if (u->url == nullptr) {
    Pal_Mem_free(u);
    return Error_OutOfMemory;
  }
  // With both proxy limits set, the server is told the largest size wanted.
  Image_System *s = Image_getSystem(ctx);
  if (s != nullptr && s->proxyMaxWidth != 0 && s->proxyMaxHeight != 0) {
    char header[80];
    // Limits of 240 and 320 give "fw:240,fh:320". The fixed text is 26 characters, two ints take
    // at most 11 each and the terminator one, 49 in all, so the buffer holds any pair.
    usnprintfchar(header, sizeof header, "X-Quarel-Params: fw:%d,fh:%d\r\n", s->proxyMaxWidth, s->proxyMaxHeight);
    int err = Url_addHeaders(u->url, header);
    if (err != 0) {
      Url_destroy(u->url);
      Pal_Mem_free(u);
      return err;
    }
  }
  // A local source is not opened before a pass wants its stream: urlPrepare returns early, and
  // urlIsReady answers 1 because there is no file. An HTTP source gets 0 here and is opened while
  // the instance is being made.
  u->local = !schemeIsRemote(url) && Url_getScheme(url) != Url_SchemeMcf;
  u->ops.reopenable = u->local;
  u->ops.cacheable = urlCacheable;
  u->ops.cacheCompare = urlCacheCompare;
  u->ops.isRemote = urlIsRemote;
  u->ops.prepare = urlPrepare;
  u->ops.getEStream = urlGetEStream;
  u->ops.isReady = urlIsReady;
  u->ops.destroy = urlDestroy;
  *out = u;
  return 0;
}

} // namespace

int Image_create(Kelda_Context *ctx, const Url *url, Image_ProgressFn progress, void *progressData,
                 Image_OptionFn option, void *optionData, int defaultWidth, int defaultHeight, uint32_t flags,
                 Image_Handle **image) {
  if (image == nullptr) return Error_MissingArgument;
  *image = nullptr;
  UrlSource *u = nullptr;
  int err = makeUrlSource(ctx, url, &u);
  if (err != 0) return err;
  return Image_Internal_create(ctx, u == nullptr ? nullptr : &u->ops, progress, progressData, option, optionData,
                               defaultWidth, defaultHeight, flags, 1, image);
}

// Unlike Image_create it takes no progress callback and sets Image_Flag_Priority, so the search
// accepts only an instance that has the flag too. The priority value is not compared: a shared
// instance keeps the one it was made with.
int Image_createWithThreadPriority(Kelda_Context *ctx, const Url *url, Image_OptionFn option, void *optionData,
                                   int defaultWidth, int defaultHeight, uint32_t flags, int priority,
                                   Image_Handle **image) {
  if (image == nullptr) return Error_MissingArgument;
  *image = nullptr;
  UrlSource *u = nullptr;
  int err = makeUrlSource(ctx, url, &u);
  if (err != 0) return err;
  return Image_Internal_create(ctx, u == nullptr ? nullptr : &u->ops, nullptr, nullptr, option, optionData,
                               defaultWidth, defaultHeight, flags | Image_Flag_Priority, priority, image);
}

// Takes ownership of file whatever the result: the early returns close it, and later the source
// holds it. The caller must not close it after this call.
int Image_createFromFile(Kelda_Context *ctx, File *file, Image_OptionFn option, void *optionData,
                         int defaultWidth, int defaultHeight, uint32_t flags, Image_Handle **image) {
  if (image != nullptr) *image = nullptr;
  if (file == nullptr || image == nullptr) {
    if (file != nullptr) Error_signalOomIfOom(File_close(file));
    callOptionGone(option, optionData);
    return Error_MissingArgument;
  }
  UrlSource *u = (UrlSource *)Pal_Mem_calloc(1, sizeof *u);
  const Url *url = nullptr;
  int err = u == nullptr ? Error_OutOfMemory : 0;
  // A file that cannot name its URL still works; it just gets an instance of its own. One that can
  // may join an existing instance of that URL, in which case urlDestroy closes the file unread.
  if (err == 0 && File_getUrl(file, &url) == 0 && url != nullptr) {
    u->url = Url_copy(url);
    if (u->url == nullptr) err = Error_OutOfMemory;
  }
  if (err != 0) {
    Pal_Mem_free(u);
    Error_signalOomIfOom(File_close(file));
    callOptionGone(option, optionData);
    return err;
  }
  u->file = file;
  // The prepare, isReady, isRemote and reopenable slots keep the zero from calloc. The file is
  // open already, and after its one stream a second pass gets Image_Error_NoData.
  u->openedFile = 1;
  u->ops.cacheable = urlCacheable;
  u->ops.cacheCompare = urlCacheCompare;
  u->ops.getEStream = urlGetEStream;
  u->ops.destroy = urlDestroy;
  return Image_Internal_create(ctx, &u->ops, nullptr, nullptr, option, optionData, defaultWidth, defaultHeight,
                               flags, 1, image);
}

int Image_createFromEStream(Kelda_Context *ctx, EStream *stream, Image_OptionFn option, void *optionData,
                            int defaultWidth, int defaultHeight, uint32_t flags, Image_Handle **image) {
  if (image == nullptr) return Error_MissingArgument;
  *image = nullptr;
  StreamSource *s = (StreamSource *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) {
    // The stream has been handed over to this call, so it must not outlive the failure.
    EStream_destroy(stream);
    return Error_OutOfMemory;
  }
  s->stream = stream;
  // With no cacheCompare slot the source is left out of the search, so each stream gets an
  // instance of its own.
  s->ops.getEStream = streamGet;
  s->ops.destroy = streamDestroy;
  return Image_Internal_create(ctx, &s->ops, nullptr, nullptr, option, optionData, defaultWidth, defaultHeight,
                               flags, 1, image);
}

int Image_createFromWaspBitmap(Kelda_Context *ctx, Wasp_Bitmap *bitmap, Wasp_Bitmap *alpha,
                               Image_OptionFn option, void *optionData, Image_Handle **image) {
  if (image == nullptr) return Error_MissingArgument;
  *image = nullptr;
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr || bitmap == nullptr) return Error_MissingArgument;
  Pal_Thread_doMutexLock(&s->mutex);
  Image_Imdec *imdec = nullptr;
  // There is no source to decode from; the bitmap's own size goes in as the default size.
  int err = Image_Imdec_create(ctx, nullptr, nullptr, nullptr, option, optionData, bitmap->width, bitmap->height,
                               0x301, 1, &imdec);
  if (err != 0) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return err;
  }
  // A bitmap image is decoded already.
  imdec->state = imdec->nextState = Image_State_Idle;
  imdec->failureKind = Image_Failure_None;
  Pal_Thread_doMutexLock(&imdec->decodeLock);
  Image_Bitmaps *entry = Image_BitmapsList_findBasic(imdec);
  Image_Handle *h = nullptr;
  err = entry == nullptr ? Error_OutOfMemory : Image_Handle_create(ctx, &h, bitmap->resolution, 0);
  if (err != 0) {
    Image_Imdec_releaseBitmaps(ctx, imdec, &entry, 1);
    Pal_Thread_doMutexUnlock(&imdec->decodeLock);
    // decodeLock is released first because this call may free the instance that contains it. The
    // system mutex is not unlocked here, since Image_Imdec_destroy releases it.
    Image_Imdec_destroy(ctx, imdec);
    return err;
  }
  imdec->resolution = bitmap->resolution;
  // The size was passed in as a default above but is the real one, so it is marked final and as
  // coming from the picture. Kind 1 keeps the animated flag off, which Image_Internal_getFlags
  // sets for 2 only.
  imdec->dimensionsFinal = imdec->dimensionsFromData = 1;
  imdec->animKind = 1;
  if (alpha != nullptr)
    imdec->status |= Image_Status_Alpha;
  else
    imdec->status &= ~(uint32_t)Image_Status_Alpha;
  imdec->alphaReported = alpha != nullptr;
  Image_Bitmaps_setBitmaps(entry, bitmap, alpha);
  Image_Bitmaps_lose(entry);
  Image_Imdec_newHandle(imdec, h);
  Pal_Thread_doMutexUnlock(&imdec->decodeLock);
  Pal_Thread_doMutexUnlock(&s->mutex);
  *image = h;
  return 0;
}

// Adds another handle to the source's instance, so nothing is decoded again. The system mutex
// keeps the instance alive between the lookup and the link. The display resolution is carried
// over, the callbacks are not. A source without an instance gives a handle without one and result
// 0.
int Image_createFromImage(Image_Handle *source, Image_Handle **image) {
  if (image == nullptr) return Error_MissingArgument;
  *image = nullptr;
  if (source == nullptr) return Error_MissingArgument;
  Image_System *s = Image_getSystem(source->ctx);
  Image_Imdec *imdec = Image_Handle_getImdec(source, 1);
  Image_Handle *h = nullptr;
  int err = Image_Handle_create(source->ctx, &h, source->dispRes, source->threadSafe);
  if (err == 0) {
    if (imdec != nullptr)
      Image_Imdec_newHandle(imdec, h);
  }
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  *image = h;
  return err;
}

int Image_isShared(Image_Handle *image) {
  if (image == nullptr) return 0;
  Image_System *s = Image_getSystem(image->ctx);
  Image_Imdec *imdec = Image_Handle_getImdec(image, 1);
  int shared = 0;
  if (imdec != nullptr) {
    Pal_Thread_doMutexLock(&imdec->handlesMutex);
    // Stops at the first handle that is not image, so the length of the list does not matter.
    for (Image_Handle *h = imdec->handles; h != nullptr && !shared; h = h->next) shared = h != image;
    Pal_Thread_doMutexUnlock(&imdec->handlesMutex);
  }
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  return shared;
}

namespace {

// Unlinks handle from its instance and destroys the instance when it was
// the last; the system mutex is held on entry and released.
void detach(Image_Handle *handle, Image_Imdec *imdec) {
  Kelda_Context *ctx = handle->ctx;
  // Nothing to unlink, but the system mutex taken by the caller's lookup still has to be released.
  if (imdec == nullptr) {
    Pal_Thread_doMutexUnlock(&Image_getSystem(ctx)->mutex);
    return;
  }
  // The handle must be out of the list before Image_Imdec_destroy runs, which spares an instance
  // that still has handles. The lock keeps Image_Internal_imageUpdatedBox from walking the list
  // while it changes.
  Pal_Thread_doMutexLock(&imdec->handlesMutex);
  for (Image_Handle **link = &imdec->handles; *link != nullptr; link = &(*link)->next) {
    if (*link == handle) {
      *link = handle->next;
      break;
    }
  }
  handle->next = nullptr;
  Pal_Thread_doMutexUnlock(&imdec->handlesMutex);
  Image_Handle_setImdec(handle, nullptr);
  Image_Imdec_destroy(ctx, imdec);
}

} // namespace

void Image_destroy(Image_Handle *image) {
  if (image == nullptr) return;
  // The system mutex taken here by lockBits 1 is released inside detach. Without a system only the
  // handle record is freed.
  if (Image_getSystem(image->ctx) != nullptr) detach(image, Image_Handle_getImdec(image, 1));
  Image_Handle_destroy(image);
}

/* ---- getters ---------------------------------------------------------------------------------- */

uint32_t Image_Internal_getFlags(Image_Imdec *i) {
  uint32_t f = i->flags | i->status;
  bool animated = i->animKind == 2;
  if (i->state != Image_State_Idle) f |= Image_Info_Busy;
  // A failed picture counts as complete. Idle counts for a still only; an animation has to reach
  // AnimEnded or fail. Finishing counts when the picture is neither animated nor detached, because
  // a detached one goes on being converted by its worker.
  bool complete = i->state == Image_State_Failed || i->state == Image_State_AnimEnded ||
                  (i->state == Image_State_Idle && !animated) ||
                  (i->state == Image_State_Finishing && !(i->status & Image_Status_Detached) && !animated);
  if (complete) f |= Image_Info_Complete;
  if (animated) f |= Image_Info_Animated;
  // An idle instance needs bitmaps in hand to be drawable; in any other state, failed included,
  // the bit is set without looking.
  if (i->state != Image_State_Idle || Image_BitmapsList_hasBitmaps(i)) f |= Image_Info_Drawable;
  return f;
}

namespace {
void fillInfo(Image_Imdec *i, Image_Info *info) {
  // Callers see half the width of a stereo picture: a presented width of 800 is reported as 400.
  info->width = (i->status & Image_Status_Stereo) ? i->presentedWidth / 2 : i->presentedWidth;
  info->height = i->presentedHeight;
  info->resolution = i->resolution;
  info->dimensionsFinal = i->dimensionsFinal;
  info->dimensionsFromData = i->dimensionsFromData;
  info->orientation = i->orientation;
}
} // namespace

int Image_getInfo(Image_Handle *image, Image_Info *info, int *loop, uint32_t *flags) {
  if (image == nullptr) return Error_MissingArgument;
  Image_Imdec *i = Image_Handle_getImdec(image, 2);
  // Success without writing anything: a caller that reads the outputs must preset them.
  if (i == nullptr) return 0;
  int err = 0;
  if (info != nullptr) {
    int state = 0, kind = 0;
    // Done before the loop number and the flags are read, so that these show the instance as this
    // step leaves it. When it fails, none of the outputs is written.
    err = Image_Internal_getDimensions(i, &state, &kind);
    if (err == 0) fillInfo(i, info);
  }
  if (err == 0) {
    if (loop != nullptr) *loop = Image_Internal_animLoopNumber(i);
    if (flags != nullptr) *flags = Image_Internal_getFlags(i);
  }
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  return err;
}

int Image_getInfoClaimed(Image_Handle *image, Image_Claim *claim, Image_Info *info, int *loop, uint32_t *flags) {
  (void)image;
  // Works from the claim's instance. It takes no lock and does not ask for the dimensions, so it
  // reports the size as it stands at this moment.
  if (claim == nullptr || claim->imdec == nullptr) return Error_MissingArgument;
  Image_Imdec *i = claim->imdec;
  if (info != nullptr) fillInfo(i, info);
  if (loop != nullptr) *loop = Image_Internal_animLoopNumber(i);
  if (flags != nullptr) *flags = Image_Internal_getFlags(i);
  return 0;
}

int Image_getId(Image_Handle *image) { return image == nullptr ? 0 : Image_Handle_getId(image); }

int Image_compare(Image_Handle *a, Image_Handle *b) {
  if (a == nullptr || b == nullptr) return 0;
  Image_Imdec *x = Image_Handle_getImdec(a, 0), *y = Image_Handle_getImdec(b, 0);
  // Two handles without an instance do not compare equal.
  return x != nullptr && x == y ? 1 : 0;
}

int Image_getLastFatalError(Image_Handle *image) {
  if (image == nullptr) return 0;
  Image_Imdec *i = Image_Handle_getImdec(image, 2);
  if (i == nullptr) return 0;
  int err = i->error;
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  return err;
}

int Image_getDecodeSuccess(Image_Handle *image) {
  if (image == nullptr) return 0;
  Image_Imdec *i = Image_Handle_getImdec(image, 0);
  // Only a nextState of Failed, or a missing instance, gives 0. An instance in any other state
  // gives 1, whether its decode has finished or not.
  return i == nullptr || i->nextState == Image_State_Failed ? 0 : 1;
}

Url *Image_getUrl(Image_Handle *image) {
  if (image == nullptr) return nullptr;
  Image_Imdec *i = Image_Handle_getImdec(image, 0);
  // The destroy pointer tells a UrlSource from other sources before the cast; an image made from a
  // stream gives null. The result is a copy, which the caller has to destroy.
  if (i == nullptr || i->source == nullptr || i->source->destroy != urlDestroy) return nullptr;
  const Url *url = ((UrlSource *)i->source)->url;
  return url == nullptr ? nullptr : Url_copy(url);
}

int Image_getMimeType(int format) {
  switch (format) {
  case Image_Format_Bmp: return 4;
  case Image_Format_Gif: return 10;
  case Image_Format_Jpeg: return 16;
  case Image_Format_Png: return 25;
  case Image_Format_Wbmp: return 37;
  default: return 57;
  }
}

int Image_getFormat(Image_Handle *image) {
  if (image == nullptr) return Image_Format_Unknown;
  Image_Imdec *i = Image_Handle_getImdec(image, 0);
  return i == nullptr ? Image_Format_Unknown : Image_Internal_getFormat(i);
}

void Image_setDispRes(Image_Handle *image, int resolution) {
  if (image != nullptr) image->dispRes = resolution;
}

int Image_getDispRes(Image_Handle *image, int *resolution) {
  if (resolution != nullptr) *resolution = 1;
  if (image == nullptr || resolution == nullptr) return Error_MissingArgument;
  // Zeroed because Image_getInfo returns 0 without filling the record when the handle has no
  // instance.
  Image_Info info = {};
  int err = Image_getInfo(image, &info, nullptr, nullptr);
  if (err != 0) return err;
  // The handle's own value wins over the picture's, and the result is at least 1. With dispRes 0 a
  // picture resolution of 96 gives 96 and one of 0 gives 1; a negative dispRes is not 0, so it is
  // chosen here and then raised to 1.
  int r = image->dispRes != 0 ? image->dispRes : info.resolution;
  *resolution = r <= 0 ? 1 : r;
  return 0;
}

/* ---- callbacks -------------------------------------------------------------------------------- */

void Image_setCallBackFunctions(Image_Handle *image, Image_ChangedFn changed, Image_ResizeFn resize, void *user) {
  if (image == nullptr) return;
  Image_System *s = Image_getSystem(image->ctx);
  Image_Imdec *i = Image_Handle_getImdec(image, s != nullptr ? 1 : 0);
  bool workers = s != nullptr && s->workerCount > 0;
  // Taken before the system mutex is let go. detach needs handlesMutex to unlink a handle, so with
  // workers the instance keeps this handle until the callbacks are stored and called.
  if (i != nullptr && workers) Pal_Thread_doMutexLock(&i->handlesMutex);
  if (s != nullptr) Pal_Thread_doMutexUnlock(&s->mutex);
  image->changed = changed;
  image->resize = resize;
  image->user = user;
  image->info = nullptr;
  // The new callbacks are told the current size at once, then that the whole picture changed, so a
  // client that registers late still learns both. A synchronous instance in a system with workers
  // gets no such first call. With workers the callbacks run while handlesMutex is held.
  if (i != nullptr && !((i->flags & Image_Flag_Synchronous) && workers)) {
    int width = (i->status & Image_Status_Stereo) ? i->width / 2 : i->width;
    if (resize != nullptr) resize(user, width, i->height, i->resolution);
    if (changed != nullptr) changed(user, 0, 0, width, i->height);
  }
  if (i != nullptr && workers) Pal_Thread_doMutexUnlock(&i->handlesMutex);
}

void Image_Internal_callResizeFn(Image_Handle *handle, int width, int height, int resolution) {
  if (handle->resize != nullptr) handle->resize(handle->user, width, height, resolution);
}

void Image_Internal_callChangedFn(Image_Handle *handle, int x, int y, int width, int height) {
  if (handle->changed != nullptr) handle->changed(handle->user, x, y, width, height);
}

// Takes no lock for the walk, so the handle list must not change while it runs.
void Image_Internal_callResizeCallbacks(Image_Imdec *imdec, int width, int height, int resolution) {
  if (imdec->status & Image_Status_Stereo) width /= 2;
  for (Image_Handle *h = imdec->handles; h != nullptr; h = h->next)
    Image_Internal_callResizeFn(h, width, height, resolution);
}

void Image_Internal_callChangedCallbacks(Image_Imdec *imdec, int x, int y, int width, int height) {
  // A box in the full stereo picture does not fit the half that callers see, so the full visible
  // width of the changed rows is reported. With a width of 800, a box from x 500 to 600 becomes x
  // 0, width 400.
  if (imdec->status & Image_Status_Stereo) {
    x = 0;
    width = imdec->width / 2;
  }
  for (Image_Handle *h = imdec->handles; h != nullptr; h = h->next) Image_Internal_callChangedFn(h, x, y, width, height);
}

void Image_Internal_imageUpdatedBox(Image_Imdec *imdec, const int32_t box[4]) {
  Pal_Thread_doMutexLock(&imdec->handlesMutex);
  // Raised before the callbacks run and under the same lock, so a callback already finds the new
  // number.
  imdec->generation++;
  // The box has exclusive ends while callbacks take sizes: {10, 20, 50, 60} is passed on as x 10,
  // y 20, width 40, height 40.
  Image_Internal_callChangedCallbacks(imdec, box[0], box[1], box[2] - box[0], box[3] - box[1]);
  Pal_Thread_doMutexUnlock(&imdec->handlesMutex);
}

void Image_Internal_imageUpdated(Image_Imdec *imdec) {
  const int32_t box[4] = {0, 0, imdec->presentedWidth, imdec->presentedHeight};
  Image_Internal_imageUpdatedBox(imdec, box);
}

int Image_wait(Image_Handle *image, int conditions) {
  if (image == nullptr) return Error_MissingArgument;
  // Value 1 is the only condition handled; without it there is nothing to wait for.
  if (!(conditions & 1)) return 0;
  // A queued or running instance: wait for its worker's pass (signalled on
  // the done semaphore); then, or at once for an instance decoded on
  // demand, the size is read here, in the caller's thread.
  for (;;) {
    // The instance is looked up anew on each round, and decodeLock is released before the wait so
    // that the worker's pass can take it.
    Image_Imdec *i = Image_Handle_getImdec(image, 2);
    if (i == nullptr) return 0;
    int state = i->state;
    bool final = i->dimensionsFinal;
    Pal_Thread_doMutexUnlock(&i->decodeLock);
    // Relies on the order of the state constants: Local to Finishing are the busy ones. A final
    // size ends the wait even if the pass is still running. Without workers the loop must end too,
    // as no worker would signal the semaphore.
    bool busy = state >= Image_State_Local && state <= Image_State_Finishing;
    if (!busy || final || Image_getSystem(image->ctx)->workerCount == 0) break;
    // One signal does not prove that the size is known, so the loop checks the state again after
    // each wake-up.
    int err = Pal_Thread_semaphoreWaitInterruptible(&i->done);
    if (err != 0) return err;
  }
  Image_Info info;
  int err = Image_getInfo(image, &info, nullptr, nullptr);
  // Only a shutdown is passed on. Other failures just end the wait with 0, and running out of
  // memory is signalled on the way.
  Error_signalOomIfOom(err);
  return err == Error_Shutdown ? err : 0;
}

int Image_getSource(Image_Handle *image, EStream **stream, int *format, int *hasOption) {
  if (stream != nullptr) *stream = nullptr;
  if (format != nullptr) *format = Image_Format_Unknown;
  if (hasOption != nullptr) *hasOption = 0;
  if (image == nullptr) return Error_MissingArgument;
  int err = Image_wait(image, 1);
  if (err != 0) return err;
  Image_Imdec *i = Image_Handle_getImdec(image, 2);
  if (i == nullptr) return 0;
  EStream *reader = nullptr;
  // Without a tee err stays 0, and the caller gets a null stream along with the format and the
  // option answer. If the reader cannot be made, all three outputs keep the defaults set at the
  // top.
  if (stream != nullptr && i->tee != nullptr) err = EStream_createEStreamFromTee(i->tee, &reader);
  if (err == 0) {
    if (stream != nullptr) *stream = reader;
    if (format != nullptr) *format = Image_Internal_getFormat(i);
    if (hasOption != nullptr) *hasOption = i->option != nullptr ? 1 : 0;
  }
  Pal_Thread_doMutexUnlock(&i->decodeLock);
  return err;
}

/* ---- one-call loading ------------------------------------------------------------------------- */

int Image_loadBitmapUrl(Kelda_Context *ctx, const Url *url, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  Image_System *s = Image_getSystem(ctx);
  if (s == nullptr) return Error_MissingArgument;
  Image_Handle *h = nullptr;
  int err = Image_create(ctx, url, nullptr, nullptr, nullptr, nullptr, 0, 0,
                         Image_Flag_Synchronous | 0x4 | Image_Flag_FixedSubsample, &h);
  if (err != 0) return err;
  Wasp_Bitmap *b = nullptr, *a = nullptr;
  Image_Claim *claim = nullptr;
  err = Image_claim(h, s->colourFormat, s->alphaFormat, nullptr, nullptr, 0, nullptr, &b, alpha != nullptr ? &a : nullptr,
                    nullptr, &claim);
  if (err == 0) {
    // The copies must be made before Image_release gives the claim back; after it b is only
    // compared with null, not read.
    if (bitmap != nullptr && b != nullptr) err = Wasp_Bitmap_copy(b, bitmap);
    if (err == 0 && alpha != nullptr && a != nullptr) err = Wasp_Bitmap_copy(a, alpha);
    Image_release(h, claim);
    // A claim can succeed although the decode failed, so the instance's own error is read as well,
    // and a claim without a colour bitmap becomes Image_Error_NoBitmap. A missing alpha plane is
    // not an error.
    if (err == 0) err = Image_getLastFatalError(h);
    if (err == 0 && b == nullptr) err = Image_Error_NoBitmap;
  }
  Image_destroy(h);
  // The caller gets a complete result or none: a colour copy already made is thrown away when the
  // alpha copy fails or the decode reported an error.
  if (err != 0) {
    if (bitmap != nullptr) {
      Wasp_Bitmap_destroy(*bitmap);
      *bitmap = nullptr;
    }
    if (alpha != nullptr) {
      Wasp_Bitmap_destroy(*alpha);
      *alpha = nullptr;
    }
  }
  return err;
}

int Image_getInfoFromUrl(Kelda_Context *ctx, const Url *url, int32_t *width, int32_t *height, int *found) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (found != nullptr) *found = 0;
  if (Image_getSystem(ctx) == nullptr || url == nullptr) return Error_MissingArgument;
  File *file = nullptr;
  int err = File_open(url, 1, &file, nullptr, ctx);
  if (err != 0) return err;
  int score = 0, type = 0;
  err = Image_recogniseFile(ctx, file, &score, &type);
  // A score below 100 without an error returns 0 with found still 0, so callers must test found
  // and not just the result.
  if (err != 0 || score != 100) {
    Error_signalOomIfOom(File_close(file));
    return err;
  }
  // Only a certain recognition is worth a decode of the header.
  Image_Handle *h = nullptr;
  err = Image_createFromFile(ctx, file, nullptr, nullptr, 0, 0, Image_Flag_Synchronous | 0x4, &h);
  // The file went to Image_createFromFile, which takes it over even when it fails, so nothing from
  // here on closes it.
  if (err != 0) return err;
  Image_Info info = {};
  err = Image_getInfo(h, &info, nullptr, nullptr);
  // A size that did not come from the data would only be the default, 0 by 0 here. When found is
  // 1, both sides are non-zero.
  if (err == 0 && info.dimensionsFromData && info.width != 0 && info.height != 0) {
    if (width != nullptr) *width = info.width;
    if (height != nullptr) *height = info.height;
    if (found != nullptr) *found = 1;
  }
  Image_destroy(h);
  return err;
}

int Image_loadBitmap(Kelda_Context *ctx, const uint16_t *url, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  Url *u = Url_create(url);
  // Url_create gives no reason for a null result, so it is reported as out of memory.
  if (u == nullptr) return Error_OutOfMemory;
  int err = Image_loadBitmapUrl(ctx, u, bitmap, alpha);
  // The temporary URL can go now: the image that used it was already destroyed inside
  // Image_loadBitmapUrl.
  Url_destroy(u);
  return err;
}
