// The image framework's records, shared by its files only: the image
// system, handles, sources, decode instances and their bitmaps entries.
#pragma once

#include <stdint.h>

#include "libraries/images/image.h"
#include "libraries/images/image_decoder.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/thread/pal_thread.h"

struct EStream;
struct EStream_Tee;
struct Wasp_Bitmap;

enum { Image_DecoderSlots = 15 };
enum { Image_SystemFlag_FixedSubsample = 0x40000000 };
// "Quarel_Image_MaxSize" 0 reads as this (a value set keeps its meaning).
enum { Image_DefaultMaxSize = 32 * 1024 * 1024 };

struct Image_System {
  Pal_Thread_Mutex mutex; // decoder table, instance list, creation and destruction
  Image_Imdec *first;
  Image_Imdec *last;
  int nextId;
  int refs;
  uint32_t flags;
  int colourFormat;
  int alphaFormat;
  int workerCount;
  Image_DecoderOps *decoders[Image_DecoderSlots];
  uint16_t *string;
  Pal_Thread_Mutex detachedMutex;
  int detachedSuspensions;
  // Decode workers ("imageJob" soft threads).
  Pal_Thread *workers[2];
  Pal_Thread_Semaphore jobSem;   // one signal per queued instance
  int workerSuspensions;
  int deferredWakeups;           // signals consumed while suspended
  int detachedWorker;            // -1 none, -2 wanted, else that worker's index
  Pal_Thread_Semaphore detachedWake;
  Image_Imdec *firstDetached;
  Pal_Thread_Mutex wantMutex;
  int wantCount;                 // threads waiting for the detached lock
  int shuttingDown;
  // Settings.
  int defaultWidth, defaultHeight;
  int lowMemoryAnimations;
  int subsampleThreshold;
  int maxAnimLoops;
  int maxImageSize;
  int proxyMaxWidth, proxyMaxHeight;
  int cachedFullDecodeThreshold;
  int partialImageDecode;
  struct Image_AsyncQueue *queue; // start-up flag 4
  // Progress relays of remote sources, looked up by id: the file layer keeps
  // a relay's data after the source is gone, so it gets an id, not a pointer.
  Pal_Thread_Mutex relayMutex;
  struct Image_ProgressRelay *relays;
  uint32_t nextRelay;
};

// Where an instance gets its bytes.
typedef struct Image_Source Image_Source;
struct Image_Source {
  int (*cacheable)(Kelda_Context *ctx, Image_Source *self);
  int (*cacheCompare)(Kelda_Context *ctx, Image_Source *self, Image_Source *other);
  int (*isRemote)(Kelda_Context *ctx, Image_Source *self);
  int (*prepare)(Kelda_Context *ctx, Image_Source *self, Image_ProgressFn progress, void *progressData);
  int (*getEStream)(Kelda_Context *ctx, Image_Source *self, struct EStream **stream);
  int (*isReady)(Kelda_Context *ctx, Image_Source *self);
  void (*destroy)(Kelda_Context *ctx, Image_Source *self);
  int reopenable; // a local source that can be opened again
};

struct Image_Handle {
  Pal_Thread_Mutex mutex; // only when threadSafe
  Image_Imdec *imdec;
  Image_Handle *next;
  Image_ChangedFn changed;
  Image_ResizeFn resize;
  Image_AsyncInfoFn info; // asynchronous images: told when the information is known
  void *infoData;
  void *user;
  int dispRes;
  Kelda_Context *ctx;
  int threadSafe;
};

// A bitmap (and alpha plane) an instance produced, at a subsample level.
typedef struct Image_Bitmaps {
  // Listed entries are accounted in the image cache while no claim uses them
  // (cache.references counts the users); eviction frees the entry.
  ImageCache_Entry cache;
  struct Image_Bitmaps *next; // in the instance's list
  struct Image_Imdec *owner;  // listed entries: the instance
  struct Wasp_Bitmap *bitmap;
  struct Wasp_Bitmap *alpha;
  int32_t width, height, resolution;
  int32_t bitmapFormat, alphaFormat;
  int32_t level;
  int32_t generation;
  uint32_t flags; // 0x1 claimed shared, 0x2 listed
  int scaled;      // 1 made for a transform (below), 2 colour-transformed
  // With hasTransform: a scaled entry's target, or, for a decode that served
  // a target, the reduced picture's size and the part of it held.
  int hasTransform;
  Image_Transform transform;
  int hasColTrans;
  int32_t colTrans[8]; // the colour transform it was made with
} Image_Bitmaps;

enum {
  Image_State_Local = 1,
  Image_State_Remote = 2,
  Image_State_Decoding = 3,
  Image_State_Finishing = 4,
  Image_State_Idle = 5,
  Image_State_Failed = 6,
  Image_State_Detached = 7,
  Image_State_LowMemoryAnim = 8,
  Image_State_AnimEnded = 9
};

enum {
  Image_Failure_None = -1,
  Image_Failure_NoSource = 0,
  Image_Failure_Decode = 1,
  Image_Failure_NoData = 2,
  Image_Failure_Format = 3
};

struct Image_Imdec {
  Image_Imdec *next, *prev;
  int workerIndex;
  int id;
  Kelda_Context *ctx;
  Image_OptionFn option;
  void *optionData;
  uint32_t flags;
  int sizeGiven;
  int priority;
  Pal_Thread_Semaphore done;
  Pal_Thread_Mutex handlesMutex;
  Image_Handle *handles;
  Pal_Thread_Mutex decodeLock;
  Image_Source *source;
  struct EStream *stream;
  struct EStream_Tee *tee;
  int animKind; // 0 nothing yet, 1 still, 2 animated
  int dimensionsFinal;
  int dimensionsFromData;
  int32_t width, height, resolution;
  int32_t presentedWidth, presentedHeight;
  int presentedFromHeader;
  int persistentStream;
  uint8_t orientation;
  int state;
  int nextState;
  int failureKind;
  int decoderIndex;
  uint32_t status;
  int error;
  Image_Bitmaps *bitmaps; // the list, newest first
  Image_Bitmaps *current; // the entry a running decode writes into
  int32_t generation;
  void *instanceWord;
  void *contextWord;
  // Detached decoding and animation.
  Image_Imdec *nextDetached;
  int updatePosted;
  int stopRequested;
  Image_DecodeData *kept; // the decode data the detached worker continues with
  struct Image_AsyncRequest *request; // creation flag 0x4000
  struct PluginControl *control;
  int frameCount;    // frames in use (low-memory mode: slots rendered into since the last release)
  int frameCapacity; // slots of the frame array
  int lowMemoryWantAlpha;
  int lastLoop;
  struct Image_Frame *frames;
  struct Image_Frame *shown; // published, by display time; the first is current
  struct Image_Frame *freeFrames;
  uint32_t command[2];
  Pal_Thread_Semaphore freeSem, expireSem;
  // Low-memory animations: after the first frame, frames are rendered by
  // the decoder when claimed (single-frame mode) and timed by its
  // frameAlarm; pending switches the mode on at the next alarm.
  int singleFrame, singleFramePending;
  struct Image_Squims *squims; // run-length copies, newest first
  // 1 once a decoder said the picture has an alpha plane (status 0x400000
  // only says it may have one).
  int alphaReported;
};

// One frame of an animation's ring.
typedef struct Image_Frame {
  int published;
  int waiter;
  int refs;
  uint32_t time;
  struct Image_Frame *next;
  int loop;
  struct Wasp_Bitmap *bitmap;
  struct Wasp_Bitmap *alpha;
} Image_Frame;

// A run-length copy (Wasp_Squim) of an instance's picture: of the basic
// entry, the scaled one or the colour-transformed one (scaled as in
// Image_Bitmaps). Always listed; accounted in the image cache like the
// bitmaps entries.
typedef struct Image_Squims {
  ImageCache_Entry cache;
  struct Image_Squims *next;
  struct Image_Imdec *owner;
  struct Wasp_Squim *squim;
  int32_t level;
  int32_t generation;
  uint32_t flags; // 0x1 claimed shared
  int scaled;
} Image_Squims;

struct Image_Claim {
  Image_Imdec *imdec;
  Image_Bitmaps *basic;
  Image_Bitmaps *derived; // a scaled entry: private, or listed (flag 0x2)
  Image_Squims *basicSquim, *derivedSquim;
  struct Wasp_Bitmap *stereoBitmap, *stereoAlpha; // views of one eye, owning no pixels
  struct Wasp_Bitmap *frame;                      // the animation frame held, or null
};

// The scaling quality for a source and target size in format: 2 (high) when
// enlarging more than twice in either direction, else 1; 0 for formats
// other than b5g6r5.
int Image_Internal_getScaleQuality(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                                   int32_t targetHeight, int format);

Image_System *Image_getSystem(Kelda_Context *ctx);

/* ---- handles ---- */
int Image_Handle_create(Kelda_Context *ctx, Image_Handle **handle, int dispRes, int threadSafe);
// The id of the handle's instance; 0 without one.
int Image_Handle_getId(Image_Handle *handle);
// Call the handle's resize or changed callback when it has one.
void Image_Internal_callResizeFn(Image_Handle *handle, int width, int height, int resolution);
void Image_Internal_callChangedFn(Image_Handle *handle, int x, int y, int width, int height);
void Image_Handle_destroy(Image_Handle *handle);
// Lock bits: 1 the system mutex, 2 the instance's decode lock; held for the
// caller.
Image_Imdec *Image_Handle_getImdec(Image_Handle *handle, int lockBits);
void Image_Handle_setImdec(Image_Handle *handle, Image_Imdec *imdec);
uint32_t Image_Internal_getFlags(Image_Imdec *imdec);
void Image_Internal_callResizeCallbacks(Image_Imdec *imdec, int width, int height, int resolution);
void Image_Internal_callChangedCallbacks(Image_Imdec *imdec, int x, int y, int width, int height);
void Image_Internal_imageUpdatedBox(Image_Imdec *imdec, const int32_t box[4]);
void Image_Internal_imageUpdated(Image_Imdec *imdec);

/* ---- instances ---- */
// System mutex held.
int Image_Imdec_create(Kelda_Context *ctx, Image_Source *source, Image_ProgressFn progress, void *progressData,
                       Image_OptionFn option, void *optionData, int defaultWidth, int defaultHeight,
                       uint32_t flags, int priority, Image_Imdec **out);
void Image_Imdec_newHandle(Image_Imdec *imdec, Image_Handle *handle);
// Entered with the system mutex held; always releases it.
void Image_Imdec_destroy(Kelda_Context *ctx, Image_Imdec *imdec);

/* ---- bitmaps entries ---- */
// A fresh entry: the cache header cleared with evict as its callback, and
// no bitmaps, geometry, level, transforms, generation or flags.
void Image_Bitmaps_initialise(Image_Bitmaps *entry, ImageCache_EvictFn evict);
// 1 when each bitmap present still has the entry's size, resolution and
// its format.
int Image_Bitmaps_check(const Image_Bitmaps *entry);
typedef struct Image_BitmapsGeometry {
  int32_t width, height, resolution;
  int32_t bitmapFormat, alphaFormat;
} Image_BitmapsGeometry;
// Gives the entry the geometry: bitmaps that no longer fit it are freed,
// a wanted one that is missing is made, one not wanted is freed. 0, or 1
// (both freed).
int Image_Bitmaps_populate(Image_Bitmaps *entry, int wantBitmap, int wantAlpha, const Image_BitmapsGeometry *geometry);
// Record the colour transform (null or identity: none) or the transform
// (null: none) the entry was made with. 0.
int Image_Bitmaps_setCxt(Image_Bitmaps *entry, const struct Wasp_ColTrans *colourTransform);
int Image_Bitmaps_setTransform(Image_Bitmaps *entry, const Image_Transform *transform);
// An instance's list of entries: emptied by setup; find gives the entry of
// the key (created when asked and missing) with one reference more, null
// when there is none or memory ran out; iterate calls fn on each entry
// from the newest, reading the next link first, and stops at (returns) the
// first non-zero result.
typedef struct Image_BitmapsKey {
  int colourTransformed, scaled;
} Image_BitmapsKey;
void Image_BitmapsList_setup(Image_Imdec *list);
Image_Bitmaps *Image_BitmapsList_find(Kelda_Context *ctx, Image_Imdec *list, const Image_BitmapsKey *key, int create);
int Image_BitmapsList_iterate(Image_Imdec *list, int (*fn)(Image_Bitmaps *entry, void *data), void *data);
// Give back the entries (null ones skipped) a claim or decode held, each as
// Image_Bitmaps_lose and Image_Squims_lose describe.
void Image_Imdec_releaseBitmaps(Kelda_Context *ctx, Image_Imdec *imdec, Image_Bitmaps **records, int count);
void Image_Imdec_releaseSquims(Kelda_Context *ctx, Image_Imdec *imdec, struct Image_Squims **records, int count);
// The basic (unscaled) entry, or the listed scaled one, found or created,
// with one reference more; null when out of memory.
Image_Bitmaps *Image_BitmapsList_findBasic(Image_Imdec *imdec);
Image_Bitmaps *Image_BitmapsList_findScaled(Image_Imdec *imdec);
Image_Bitmaps *Image_BitmapsList_findColTrans(Image_Imdec *imdec);
void Image_Bitmaps_cleanupBitmaps(Image_Bitmaps *entry);
void Image_Bitmaps_setBitmaps(Image_Bitmaps *entry, struct Wasp_Bitmap *bitmap, struct Wasp_Bitmap *alpha);
// Bytes of the entry's bitmaps (64 bits).
uint64_t Image_Bitmaps_getSize(const Image_Bitmaps *entry);
// Drops a user. A private entry is freed; a listed one without users goes
// back into the image cache as most recently used when its instance is idle
// (or finishing into idle), was not created with Image_Flag_DropUnclaimed and
// the entry was not handed out shared; otherwise it stays outside the cache.
void Image_Bitmaps_lose(Image_Bitmaps *entry);
// The basic entry with one user more when it exists; never creates one.
Image_Bitmaps *Image_BitmapsList_lookupBasic(Image_Imdec *imdec);
void Image_BitmapsList_closedown(Image_Imdec *imdec);
int Image_BitmapsList_hasBitmaps(Image_Imdec *imdec);

/* ---- squim entries ---- */
// The squim entry of the key (scaled: 0 basic, 1 scaled, 2 colour-
// transformed), found or created, with one reference more; null when out of
// memory (the entry is allocated before the list is searched).
Image_Squims *Image_SquimsList_find(Image_Imdec *imdec, int scaled);
// Drops a claim's reference; a squim without users goes back into the image
// cache when the instance is idle, was not made with
// Image_Flag_DropUnclaimed and the entry was not handed out shared.
void Image_Squims_lose(Image_Squims *entry);
uint64_t Image_Squims_getSize(const Image_Squims *entry);
// Destroys the entry's squim; null accepted.
void Image_Squims_cleanupSquim(Image_Squims *entry);
void Image_SquimsList_closedown(Image_Imdec *imdec);
int Image_SquimsList_hasSquim(Image_Imdec *imdec);

/* ---- the decode pass ---- */
// Runs one pass on an idle instance (owned by the caller). The outcome is
// left in the instance (next state, error, failure kind). 0, or 51 on a
// shutdown request; *outOfMemory (may be null) reports a pass that ran out
// of memory and stayed idle.
// With a target (null: none) the decoder scales while it decodes (see
// Image_DecodeData.target); the record then gets the reduced transform.
// After convert: fills the rows of a bitmap getBitmap left unfilled that
// the decoder did not report written.
void Image_Internal_fillUnwritten(Image_DecodeData *dd);
int Image_Internal_processFile(Kelda_Context *ctx, Image_Imdec *imdec, int *failureKind, int startLevel,
                               int maximumLevel, Image_Bitmaps *bitmaps, int sizeOnly,
                               const Image_Transform *target, int dynamic, int *outOfMemory);
int Image_Internal_getDimensions(Image_Imdec *imdec, int *state, int *failureKind);
int Image_Internal_getFormat(Image_Imdec *imdec);
// With Image_Start_KeepSources: a tee over the open stream, which becomes a
// reader of it. 0 or the tee's error (both then cleared).
int Image_Internal_duplicateFileHandle(Image_Imdec *imdec);
void Image_Internal_closeFile(Image_Imdec *imdec, int all);
// The next state and failure kind of a pass.
void Image_Internal_nextState(Image_Imdec *imdec, int error, int category, int sizeOnly, int wasIdle,
                              int *nextState, int *failureKind);
/* ---- workers and detached decoding ---- */
int Image_Internal_startWorker(Kelda_Context *ctx, int index);
void Image_Internal_stopWorker(Kelda_Context *ctx, int index);
void Image_Internal_wakeupDetached(Kelda_Context *ctx);
void Image_Internal_detach(Image_Imdec *imdec);
void Image_Internal_removeDetached(Image_Imdec *imdec);
void Image_Internal_lockDetached(Image_System *s);
void Image_Internal_unlockDetached(Image_System *s);
// Signals the job semaphore for an instance waiting for a worker.
void Image_Internal_queued(Image_Imdec *imdec);
// The decoder the instance recognised; null before recognition.
Image_DecoderOps *Image_Internal_decoderOf(const Image_Imdec *imdec);
// The decoder's context and the kept decode data of a finished animation.
void Image_Internal_cleanupDecoder(Image_DecodeData *dd);
// Frees a decode data record (after Image_Internal_cleanupDecoder).
void Image_Internal_destroyDecodeData(Image_DecodeData *dd);
// After a failed full decode: frees the bitmaps of the entry the decode
// wrote into and forgets the transparency it reported.
void Image_Internal_cleanupBitmaps(Image_Imdec *imdec);
// The bitmaps a decoder writes into, in the destination geometry the
// decoder services set (with an alpha plane when withAlpha): colour filled
// with the background (white unless the option callback's key 40 says 0),
// alpha clear. 0; 0x1C16 above the maximum image size; 1 out of memory.
int Image_Internal_generateBaseBitmap(Image_DecodeData *dd, Image_Bitmaps *entry, int withAlpha);
void Image_Internal_freeKept(Image_Imdec *imdec);

/* ---- asynchronous requests ---- */
int Image_AsyncRequest_create(Image_Imdec *imdec, struct Image_AsyncRequest **out);
// Takes every job of the instance off the queue (waiting for a running one)
// and frees the request with its entries.
void Image_AsyncRequest_destroy(Image_Imdec *imdec, struct Image_AsyncRequest *request);
int Image_AsyncQueue_create(Kelda_Context *ctx, struct Image_AsyncQueue **out);
void Image_AsyncQueue_destroy(struct Image_AsyncQueue *queue);
// Lets the queue thread look at its jobs again (a source became ready).
void Image_AsyncQueue_wake(struct Image_AsyncQueue *queue);
// A job's work and clean-up, and its readiness test (non-zero: may run).
typedef void (*Image_AsyncJobFn)(Image_Imdec *imdec, void *data);
typedef int (*Image_AsyncReadyFn)(Image_Imdec *imdec, void *data);
// Queues a job after every queued one of at least its priority and wakes
// the queue thread. 0, or 1 out of memory. A blockable job waits while
// decodes are blocked.
int Image_AsyncQueue_add(struct Image_AsyncQueue *queue, Image_Imdec *imdec, Image_AsyncJobFn execute,
                         Image_AsyncReadyFn isReady, Image_AsyncJobFn destroy, void *data, int priority,
                         int blockable);
// Takes the instance's queued jobs (those of execute and data when given)
// off the queue, calling their destroy functions; with wait, a matching job
// that is running is interrupted and waited for.
void Image_AsyncQueue_clear(struct Image_AsyncQueue *queue, Image_Imdec *imdec, Image_AsyncJobFn execute, void *data,
                            int wait);
// Holds blockable jobs back (on) or lets them run again (off).
void Image_AsyncQueue_setBlockDecode(struct Image_AsyncQueue *queue, int on);

/* ---- animation ---- */
// The decode lock for the decoder's calls, taken unless the calling thread
// already holds it: a decode on demand (idle instance) or a low-memory
// animation rendering a frame for a claim.
void Image_Internal_lockForDecoder(Image_Imdec *imdec);
void Image_Internal_unlockForDecoder(Image_Imdec *imdec);
int Image_Internal_animClaim(Image_Imdec *imdec, struct Wasp_Bitmap **bitmap, struct Wasp_Bitmap **alpha);
void Image_Internal_animRelease(Image_Imdec *imdec, struct Wasp_Bitmap *bitmap);
void Image_Internal_animDestroy(Image_Imdec *imdec);
int Image_Internal_animLoopNumber(Image_Imdec *imdec);
int Image_Internal_pendingFrames(Image_Imdec *imdec);
// 1 for an instance made with Image_Flag_LowMemoryAnimation whose decoder
// produces frames on demand (has frameAlarm).
int Image_Internal_lowMemoryAnim(Image_Imdec *imdec);
void Image_Internal_initAnimCommand(uint32_t command[2]);

// Parses an "X-Image:" header: 1 with both sides (1 to 65535), else 0.
int Image_Internal_parseXImage(const char *text, int32_t *width, int32_t *height);
