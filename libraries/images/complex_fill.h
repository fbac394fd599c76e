// Complex fills: colour and alpha sources too costly to compute while
// plotting (a bitmap tiled or placed through a transform, a nine-patch),
// rendered over exactly the area a figure is about to plot and kept in the
// engine's image cache, so that a redraw or a scroll renders nothing.
//
// A kind's create and destroy have the figure provider's signatures: the
// figure passes the description record as the provider's data. Every
// description carries a cache handle that its owner keeps between draws and
// invalidates when the source changes or the fill is dropped. create leaves
// one image-cache reference on the handle for the bitmap it returns whenever
// the handle holds one; destroy drops it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/images/image_cache.h"
#include "libraries/rasteriser/tile.h"
#include "libraries/rasteriser/transform.h"

struct BoundingBox;
struct Wasp_Bitmap;
struct Wasp_Screen;

enum {
  ComplexFill_Kind_TiledBitmap = 0,
  ComplexFill_Kind_TiledAlpha = 1,
  ComplexFill_Kind_LinearBitmap = 2,
  ComplexFill_Kind_LinearAlpha = 3,
  ComplexFill_Kind_PatchBitmap = 4,
  ComplexFill_Kind_PatchAlpha = 5
};

enum : uint32_t {
  ComplexFill_State_Cached = 1, // the entry is in the image cache
  ComplexFill_State_Direct = 2  // the bitmap is a view of the source's own pixels
};

// Create stops caching after this many consecutive misses.
enum { ComplexFill_MaxMisses = 4 };

struct ComplexFill_CacheHandle {
  ImageCache_Entry entry; // first: the cache hands this back to the evict callback
  Kelda_Context *owner;
  Wasp_Bitmap *bitmap; // null once evicted or when never cached
  int32_t kind;
  uint32_t state;
  Wasp_Transform key; // linear part and whole-pixel translation in force when made
  int32_t left, bottom, width, height; // the area covered, relative to the origin
  int32_t tileMode, smooth; // tiled kinds
  int32_t misses;
  Wasp_NinePatch patch; // nine-patch kinds: the fitted record drawn
  int32_t shiftX, shiftY; // gradient kinds: the translation in screen pixels when made
};

// Lends the source (its colour plane, or for isAlpha its g8 alpha plane; for
// isAlpha a null bitmap with 0 means no alpha plane). 0 or an error.
typedef int (*ComplexFill_ClaimFn)(void *userData, Wasp_Bitmap **source, int isAlpha);
typedef void (*ComplexFill_ReleaseFn)(void *userData, Wasp_Bitmap *source, int isAlpha);

struct ComplexFill_TiledDesc {
  ComplexFill_CacheHandle *handle; // null at first; kept between draws
  ComplexFill_ClaimFn claim;
  ComplexFill_ReleaseFn release; // may be null
  void *userData;
  int32_t nominalResolution; // of the transform (0x10000 usually); <= 0: no scaling
  const Wasp_Transform *transform; // source pixels to figure; null: identity
  Kelda_Context *owner;
  int32_t useResolution;
  int32_t tileMode; // 0 repeat, else mirrored repeat
  int32_t noDirect; // forbid views of the source and plain offset copies
  int32_t flags;    // bit 0 smoothing when not a unit axis-aligned map; bit 2 the scaler
  const BoundingBox *clip;
  Wasp_Bitmap *heldSource; // out: a source kept claimed while a view of it is in use
  int32_t heldIsAlpha;
};

struct ComplexFill_9PatchDesc {
  ComplexFill_CacheHandle *handle;
  ComplexFill_ClaimFn claim;
  ComplexFill_ReleaseFn release;
  void *userData;
  int32_t nominalResolution; // positive enables resolution scaling
  const Wasp_Transform *transform;
  Kelda_Context *owner;
  const BoundingBox *clip;
  Wasp_Bitmap *heldSource; // always null: nine-patch bitmaps are copies
  int32_t heldIsAlpha;
  const int32_t *margins; // start columns, end columns, end rows, start rows
  int32_t targetWidth, targetHeight;
};

/* ---- the service --------------------------------------------------------------------- */

// Starts the image cache and marks the service started. 0 or the error,
// everything undone.
int ComplexFill_initialise(Kelda_Context *ctx);
// Nothing when the service never started.
void ComplexFill_finalise(Kelda_Context *ctx);

/* ---- kinds (the figure's provider get and release) ------------------------------------- */

int ComplexFill_BitmapTiled_create(void *desc, int *format, Wasp_Bitmap **out,
                                   BoundingBox *area, BoundingBox *extent, int32_t originX,
                                   int32_t originY, Wasp_Screen *screen, int32_t screenResolution);
int ComplexFill_AlphaTiled_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                  BoundingBox *extent, int32_t originX, int32_t originY,
                                  Wasp_Screen *screen, int32_t screenResolution);
void ComplexFill_BitmapTiled_destroy(void *desc, Wasp_Bitmap *bitmap);
void ComplexFill_AlphaTiled_destroy(void *desc, Wasp_Bitmap *bitmap);
int ComplexFill_Bitmap9Patch_create(void *desc, int *format, Wasp_Bitmap **out,
                                    BoundingBox *area, BoundingBox *extent, int32_t originX,
                                    int32_t originY, Wasp_Screen *screen,
                                    int32_t screenResolution);
int ComplexFill_Alpha9Patch_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                   BoundingBox *extent, int32_t originX, int32_t originY,
                                   Wasp_Screen *screen, int32_t screenResolution);
void ComplexFill_Bitmap9Patch_destroy(void *desc, Wasp_Bitmap *bitmap);
void ComplexFill_Alpha9Patch_destroy(void *desc, Wasp_Bitmap *bitmap);

/* ---- the cache handle ------------------------------------------------------------------- */

// Offers handle to owner's image cache under kind with size bytes, holding
// one reference for the caller; a refusal drops the handle's bitmap (the
// caller keeps it). The cache's result (1 cached, 0 not); 0 for null.
int ComplexFill_encache(Kelda_Context *owner, int32_t kind, ComplexFill_CacheHandle *handle,
                        size_t size);
void ComplexFill_clearImageCacheEntry(ComplexFill_CacheHandle *handle);
// Takes the handle out of its cache (evicting its bitmap) and frees it;
// null ignored. The caller then clears its description's handle.
void ComplexFill_CacheHandle_invalidate(ComplexFill_CacheHandle *handle);
