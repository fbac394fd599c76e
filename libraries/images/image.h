// Images: what the rest of the engine holds for a picture.
//
// An image is an Image_Handle on a shared decode instance (Image_Imdec).
// Handles made from equivalent sources with the same option callback, data
// and compatible flags share one instance, which is decoded once and freed
// with its last handle. The image system (one per engine context, started by
// Image_initialise) keeps the decoder registry, the list of instances and
// the settings read from the property store.
//
// A picture is drawn by claiming it: Image_claim hands out a bitmap (and
// alpha plane) at a subsample level, decoding on demand in the claiming
// thread when nothing suitable is there, and returns holding the instance's
// decode lock until Image_release. Decoders are written against
// image_decoder.h.
//
// Unless started with Image_Start_NoWorkers, two "imageJob" soft threads
// decode queued instances in the background; synchronous instances (flag
// 0x1, and every instance without workers) are decoded on demand by claims
// and size reads. Animated pictures continue on a detached worker, timed by
// a plug-in control (plugin_control.h).
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

struct Url;
struct File;
struct EStream;
struct Wasp_Bitmap;
struct Wasp_ColTrans;
struct Wasp_Squim;

typedef struct Image_Handle Image_Handle;
typedef struct Image_Imdec Image_Imdec;
typedef struct Image_Claim Image_Claim;
typedef struct Image_DecoderOps Image_DecoderOps;

// The image framework's codes (block Error_Image of error.h).
enum {
  Image_Error_TableFull = Error_Image + 0x00,      // a 16th decoder
  Image_Error_UnknownFormat = Error_Image + 0x01,  // [unsupported] no decoder recognised the data
  Image_Error_SizeChanged = Error_Image + 0x04,    // the size changed after it became final
  Image_Error_BadSize = Error_Image + 0x05,        // a side of 0, or above 65535
  Image_Error_NoBitmap = Error_Image + 0x06,       // the decoder finished without a bitmap
  Image_Error_Reduced = Error_Image + 0x0E,        // the whole bitmap while rows are reduced
  Image_Error_NoInstance = Error_Image + 0x10,     // the handle has no decode instance
  Image_Error_WouldDecode = Error_Image + 0x11,    // claim flag 1 forbids the decode needed
  Image_Error_NoData = Error_Image + 0x15,         // the source gave no data
  Image_Error_TooLarge = Error_Image + 0x16        // [too large] larger than "Quarel_Image_MaxSize"
};

// Format ids (Image_DecoderOps.formatInfo).
enum {
  Image_Format_Unknown = 1,
  Image_Format_Bmp = 2,
  Image_Format_Fax = 3,
  Image_Format_Gif = 4,
  Image_Format_Jpeg = 5,
  Image_Format_PdfSamples = 6,
  Image_Format_Png = 7,
  Image_Format_Wbmp = 9,
  Image_Format_Ico = 11
};

// Start-up flags.
enum {
  Image_Start_NoWorkers = 1,
  Image_Start_KeepSources = 2,
  Image_Start_AsyncQueue = 4 // start the queue of asynchronous images
};

// Creation flags (low 16 bits of the flags argument). Beside them the
// decoders read 0x4 (built-in decoders allowed), 0x8, 0x10 and 0x800, which
// pass through to the instance unchanged.
enum {
  Image_Flag_Synchronous = 0x1,   // decoded on demand by claims
  Image_Flag_PlayOnce = 0x20,
  Image_Flag_NoShare = 0x40,
  Image_Flag_Priority = 0x80,     // shares, and with 0x2000000 marks a low-memory animation
  Image_Flag_DropUnclaimed = 0x100,
  Image_Flag_FixedSubsample = 0x200,
  Image_Flag_InfoOnly = 0x1000,
  Image_Flag_Thumbnail = 0x2000,
  Image_Flag_Async = 0x4000,
  Image_Flag_DropWhenDecoded = 0x8000,
  Image_Flag_LowMemoryAnimation = 0x2000000
};

// Status and information flags (Image_getInfo's flags word).
enum {
  Image_Status_Stereo = 0x40000,
  Image_Status_NewFrame = 0x200000,
  Image_Status_Alpha = 0x400000,
  Image_Info_Busy = 0x800000,
  Image_Status_Detached = 0x1000000,
  Image_Status_Transparent = 0x4000000,
  Image_Status_StillCopy = 0x8000000,
  Image_Info_Complete = 0x10000000,
  Image_Info_Animated = 0x20000000,
  Image_Info_Drawable = 0x40000000
};

// The creator's option callback: (data, key, out value, out type). The type
// is the value's size in bytes (4 for a 32-bit value, sizeof(void *) for a
// pointer); 0 means present without a value, -1 absent; a null value asks
// for the type only. Key 5: display resolution; key 40: background colour;
// key 0 with no outputs: the image is gone.
typedef int (*Image_OptionFn)(void *data, int key, void *value, int *type);
// Progress of opening a remote source: (ctx, data, a, b, c, d); 894 at
// creation makes the image start idle.
typedef int (*Image_ProgressFn)(Kelda_Context *ctx, void *data, int a, int b, int c, int d);
typedef void (*Image_ChangedFn)(void *user, int x, int y, int width, int height);
typedef void (*Image_ResizeFn)(void *user, int width, int height, int resolution);
// Asynchronous images: (data, image, error, failure kind).
typedef void (*Image_AsyncInfoFn)(void *data, Image_Handle *image, int error, int failureKind);

typedef struct Image_Info {
  int32_t width;  // presented width (halved for a side-by-side stereo pair)
  int32_t height;
  int32_t resolution; // dots per inch
  int32_t dimensionsFinal;
  int32_t dimensionsFromData;
  uint8_t orientation;
} Image_Info;

/* ---- the image system ------------------------------------------------------------------------ */

// Starts the image system, or counts one more start. 0, 1, 8 for flag 4,
// or a lock's error (nothing is left behind).
int Image_initialise(Kelda_Context *ctx, const uint16_t *string, int flags, int pixelFormat);
// Reads the settings from the property store again.
void Image_config(Kelda_Context *ctx);
// Drops one start; the last frees the system and its decoders.
void Image_finalise(Kelda_Context *ctx);
void Image_finaliseThreads(Kelda_Context *ctx);
void Image_finaliseJoin(Kelda_Context *ctx);
void Image_finaliseData(Kelda_Context *ctx);
// Adds a decoder, which the system owns from then on (also on failure).
// 0 (also when its format is already registered: the first stays), 1 for a
// null record, 0x1C00 when 15 are registered, or its initialise's error.
int Image_registerDecoder(Kelda_Context *ctx, Image_DecoderOps *decoder);

/* ---- creating and destroying ----------------------------------------------------------------- */

// Every creation clears *image first and returns 0 or an error; the
// default size (0: the system's defaults) holds until the real size is
// known.
int Image_create(Kelda_Context *ctx, const struct Url *url, Image_ProgressFn progress, void *progressData,
                 Image_OptionFn option, void *optionData, int defaultWidth, int defaultHeight, uint32_t flags,
                 Image_Handle **image);
int Image_createWithThreadPriority(Kelda_Context *ctx, const struct Url *url, Image_OptionFn option,
                                   void *optionData, int defaultWidth, int defaultHeight, uint32_t flags,
                                   int priority, Image_Handle **image);
// Takes file over (closed on failure); 16 for a null file.
int Image_createFromFile(Kelda_Context *ctx, struct File *file, Image_OptionFn option, void *optionData,
                         int defaultWidth, int defaultHeight, uint32_t flags, Image_Handle **image);
// Takes stream over (destroyed on failure); never shared.
int Image_createFromEStream(Kelda_Context *ctx, struct EStream *stream, Image_OptionFn option,
                            void *optionData, int defaultWidth, int defaultHeight, uint32_t flags,
                            Image_Handle **image);
// Takes both bitmaps over on success; on failure they stay the caller's.
int Image_createFromWaspBitmap(Kelda_Context *ctx, struct Wasp_Bitmap *bitmap, struct Wasp_Bitmap *alpha,
                               Image_OptionFn option, void *optionData, Image_Handle **image);
// A second handle on the same instance.
int Image_createFromImage(Image_Handle *source, Image_Handle **image);
// 1 when another handle shares the image's instance, else 0 (null too).
int Image_isShared(Image_Handle *image);
// Null allowed; the last handle frees the instance.
void Image_destroy(Image_Handle *image);
// Separates the handle from its instance (the last handle frees it).
void Image_halt(Image_Handle *image);

/* ---- reading ---------------------------------------------------------------------------------- */

int Image_getId(Image_Handle *image);
// 1 when both handles share an instance.
int Image_compare(Image_Handle *a, Image_Handle *b);
// Reads the size first when it is not known; any output may be null.
int Image_getInfo(Image_Handle *image, Image_Info *info, int *loop, uint32_t *flags);
int Image_getInfoClaimed(Image_Handle *image, Image_Claim *claim, Image_Info *info, int *loop, uint32_t *flags);
int Image_getLastFatalError(Image_Handle *image);
int Image_getDecodeSuccess(Image_Handle *image);
// A new copy of the URL of a URL or file source, or null.
struct Url *Image_getUrl(Image_Handle *image);
// Asks the registered decoders about the first 12 bytes of an open file
// (given back unconsumed): the best score and, for a decoder with a format
// id, its file type. Fewer than 12 bytes give score 0.
int Image_recogniseFile(Kelda_Context *ctx, struct File *file, int *score, int *fileType);
// The file type id of a format id.
int Image_getMimeType(int format);
int Image_getFormat(Image_Handle *image);
void Image_setDispRes(Image_Handle *image, int resolution);
int Image_getDispRes(Image_Handle *image, int *resolution);
// Sets the callbacks and, for an image whose instance is not waiting for a
// worker, reports the current size and the whole image at once.
void Image_setCallBackFunctions(Image_Handle *image, Image_ChangedFn changed, Image_ResizeFn resize, void *user);
// Condition 1: until the size is final or cannot be read. Without a
// condition it returns at once.
int Image_wait(Image_Handle *image, int conditions);
// After the size is known: a new reader of the kept source (only when the
// system was started with Image_Start_KeepSources; else null), the format id
// and whether the image has an option callback. Outputs may be null.
int Image_getSource(Image_Handle *image, struct EStream **stream, int *format, int *hasOption);
// Stop the decode behind a handle. A detached animation has its clock
// stopped and stays. Otherwise a queued instance (and with Image_stop also
// a running or animated one) leaves the handle on a still copy of what was
// decoded so far (a failed one when nothing was), while the worker is
// interrupted. Other instances are left as they are. 0, or the copy's
// error (the handle then stays where it was).
int Image_stop(Image_Handle *image);
int Image_stopPending(Image_Handle *image);
// Moves the instance to the head of the workers' queue.
void Image_prioritise(Image_Handle *image);
// Pause and resume the workers' taking of remote sources (counted); a
// wake-up missed meanwhile is given back on the last resume.
void Image_suspendWorkers(Kelda_Context *ctx);
void Image_resumeWorkers(Kelda_Context *ctx);
// The instances queued for a worker or in a worker's decode pass (a pass
// ends once its change callbacks have run). Animations going on on the
// detached worker and pictures decoded on demand are not counted. 0 when
// the image system is not started.
int Image_pendingDecodes(Kelda_Context *ctx);

/* ---- animation -------------------------------------------------------------------------------- */

// Start (from the beginning or from a pause), restart from the first frame,
// stop (rewinds) and pause the animation clock of an animated image;
// nothing for other images. Start and restart return the clock's error.
int Image_startAnimation(Image_Handle *image);
int Image_restartAnimation(Image_Handle *image);
int Image_stopAnimation(Image_Handle *image);
int Image_pauseAnimation(Image_Handle *image);

/* ---- one-call loading ------------------------------------------------------------------------ */

// Decodes the picture at url at once and hands out copies of its bitmap
// and alpha plane (either output may be null; an absent plane stays null),
// owned by the caller. The image's last fatal error, or 1; on failure both
// outputs are null.
int Image_loadBitmapUrl(Kelda_Context *ctx, const struct Url *url, struct Wasp_Bitmap **bitmap,
                        struct Wasp_Bitmap **alpha);
// The size of the picture at url, read only when a decoder is certain of
// its format (score 100); *found 1 with both sides. 0 with found 0 for
// anything else that reads, or the first error met.
int Image_getInfoFromUrl(Kelda_Context *ctx, const struct Url *url, int32_t *width, int32_t *height, int *found);
// The same from a URL text.
int Image_loadBitmap(Kelda_Context *ctx, const uint16_t *url, struct Wasp_Bitmap **bitmap,
                     struct Wasp_Bitmap **alpha);

/* ---- claims ----------------------------------------------------------------------------------- */

// Subsample levels a claim accepts, and the level handed out.
typedef struct Image_ClaimRange {
  uint32_t lowest;
  uint32_t highest;
  uint32_t level;
} Image_ClaimRange;

enum { Image_Claim_NeverDecode = 1, Image_Claim_SharedScaled = 2, Image_Claim_RightEye = 4 };

// The target of a scaled claim: the whole target size and the part of it
// wanted (x1, y1 exclusive). Two transforms are equal when all seven words
// are.
typedef struct Image_Transform {
  int32_t width, height;
  int32_t reserved; // 0
  int32_t x0, y0, x1, y1;
} Image_Transform;

// Claims the decoded bitmap (and alpha plane) in the given formats; the
// outputs may be null. *status: the failure kind of a failed image, else 0.
// With a transform (its sub-box inside its size, else 8) the result is the
// transform's sub-box of the image scaled to its size, made from a decode
// that fits the full-decode budget, or, when none at a level fine enough
// fits, from a decode outside the kept bitmaps of only the part scaled
// (decoders that write in stripes; others decode the whole picture at the
// first level that fits).
// With a colour transform (not the identity) the channels it affects are
// handed out transformed, from a kept entry remade only when the picture,
// level or transform changed; a colour transform together with a target
// transform is refused (8). On success the instance's decode lock is held
// until Image_release.
int Image_claim(Image_Handle *image, int bitmapFormat, int alphaFormat, Image_ClaimRange *range,
                const struct Wasp_ColTrans *colourTransform, int claimFlags, const Image_Transform *transform,
                struct Wasp_Bitmap **bitmap, struct Wasp_Bitmap **alpha, int *status, Image_Claim **claim);
// As Image_claim, handing out a run-length copy (b5g6r5 colour, g8 alpha;
// other formats give 8) of the picture that would be claimed, owned by the
// claim: remade on every such claim, kept in the image cache after release
// like the bitmaps. A picture without an alpha plane gives no squim (and
// the claim succeeds). 16 for a null squim output.
int Image_claimSquim(Image_Handle *image, int bitmapFormat, int alphaFormat, Image_ClaimRange *range,
                     const struct Wasp_ColTrans *colourTransform, int claimFlags, const Image_Transform *transform,
                     struct Wasp_Squim **squim, int *status, Image_Claim **claim);
void Image_release(Image_Handle *image, Image_Claim *claim);
// Add or drop one user of the claim's decoded (unscaled) bitmaps, keeping
// them from eviction beyond the release; the add first accounts bitmaps that
// are outside the image cache with their present size. Claims without such
// bitmaps: nothing.
void Image_addCacheReference(Image_Claim *claim);
void Image_removeCacheReference(Image_Claim *claim);

/* ---- asynchronous images ---------------------------------------------------------------------- */

// Images made with Image_Flag_Async are not decoded by the workers: their
// users ask for the information and for decodes at level ranges, either at
// once in the calling thread or on the queue thread of a system started
// with Image_Start_AsyncQueue. Requesters of the same levels share one
// decode. Modes: 0 only report, 1 work now in this thread, 2 queue it.
typedef struct Image_AsyncHandle Image_AsyncHandle;
typedef void (*Image_AsyncDecodeFn)(void *data, Image_AsyncHandle *handle, int error, int failureKind);

enum { Image_Async_Report = 0, Image_Async_Now = 1, Image_Async_Queue = 2 };
// Information states: 0 not asked, 1 asked, 2 known, 3 failed.
// Decode handle states: 0 idle, 1 requested, 2 delivered (waiting for an
// acknowledgement, which holds further queued decodes back), 3 delivered,
// 4 failed.

// Stores the info callback (clearing the changed and resize callbacks);
// called at once when the information is known or failed.
void Image_asyncInfoSetCallback(Image_Handle *image, Image_AsyncInfoFn callback, void *data);
int Image_asyncInfoRequest(Image_Handle *image, int mode, int *state, int *failureKind, int32_t *width,
                           int32_t *height, uint8_t *orientation, uint32_t *flags);
// A requester of the levels [startLevel, maximumLevel]; the formats are
// the system's. 0 or 1.
int Image_asyncDecodeCreate(Image_Handle *image, int colourFormat, int alphaFormat, uint32_t startLevel,
                            uint32_t maximumLevel, Image_AsyncDecodeFn callback, void *data,
                            Image_AsyncHandle **handle);
// The handle's state, and the bitmaps (owned by the request) once delivered.
int Image_asyncDecodeClaim(Image_Handle *image, Image_AsyncHandle *handle, int mode, int *state, int *failureKind,
                           struct Wasp_Bitmap **bitmap, struct Wasp_Bitmap **alpha);
void Image_asyncDecodeAcknowl(Image_Handle *image, Image_AsyncHandle *handle);
void Image_asyncDecodeRelease(Image_Handle *image, Image_AsyncHandle *handle);
void Image_asyncDecodeDestroy(Image_Handle *image, Image_AsyncHandle *handle);
int Image_asyncDecodeGetId(Image_Handle *image, Image_AsyncHandle *handle);
int Image_asyncDecodeCompareSettings(Image_Handle *image, Image_AsyncHandle *handle, int colourFormat,
                                     int alphaFormat, uint32_t startLevel, uint32_t maximumLevel);

/* ---- detached decoding ------------------------------------------------------------------------ */

// Pause and resume background decoding; counted; nothing without a system.
void Image_suspendDetached(Kelda_Context *ctx);
void Image_resumeDetached(Kelda_Context *ctx);
// Pauses in force (0 without a system).
int Image_detachedSuspensions(Kelda_Context *ctx);
