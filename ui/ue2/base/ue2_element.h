// UE2 element handles: the client records through which applications hold
// elements (backgrounds, bitmaps, borders, fonts, text parameters, meshes),
// and the element caches in which a handle keeps pending values while it
// takes part in a control's property cache.
//
// Every kind uses the same handle record and life cycle: made by the
// control manager's element factory or wrapped around an existing element
// (count 1, one reference on the element), destroyed when the count drops
// to 0 (the element is released under the component lock, the cache
// freed). Once a handle has an element cache it keeps it: its cached
// setters then only record values there, its getters answer pending values
// first, and the element itself changes no more through that handle.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

struct UE2Application;
typedef struct UE2Error UE2Error;

typedef struct UE2ElementHandle {
  UE2ClientContext *clientContext;
  struct UE2Application *application;
  intptr_t refCount;                   // 1 when made
  IUnknownBaseClass *elementInterface; // one reference
  void *elementCache;                  // the kind's cache, or null
} UE2ElementHandle;

// Element caches; each begins with its dirty bits.
typedef struct UE2BitmapCache {
  uint32_t dirtyFlags; // 0x1 path, 0x200 share source, 0x400 orientation
  int32_t shareSource;
  int32_t orientation;
  int32_t pictureOrientation; // never written: 0
  char *path;                 // owned, or null
} UE2BitmapCache;

typedef struct UE2BorderCache {
  uint32_t dirtyFlags; // 0x1 colour, 0x2 alpha, 0x4 thickness
  uint8_t alpha;
  uint32_t colour;
  int32_t thickness;
} UE2BorderCache;

typedef struct UE2MeshCache {
  uint32_t dirtyFlags; // 0x1 vertices, 0x2 triangles, 0x4 render style, 0x8 filtering,
                       // 0x10 texture path, 0x20 texture source
  int32_t numVertices;
  int32_t numTriangles;
  int32_t renderStyle;
  int32_t filtering;
  char *texturePath; // owned, or null
  int32_t textureSource;
} UE2MeshCache;

typedef struct UE2BackgroundCache {
  uint32_t dirtyFlags; // 0x1 image path, 0x2 image style, 0x4 image alpha, 0x8 colour,
                       // 0x10 colour alpha, 0x20 tile sizes, 0x40 tile width,
                       // 0x80 tile height, 0x100 auto-resize, 0x200 share source,
                       // 0x400 orientation, 0x800-0x4000 patch margins
  int32_t imageStyle;
  UE2BitmapCache *imageCache; // always there, owned
  uint8_t imageAlpha;
  uint32_t colour;
  uint8_t colourAlpha;
  int32_t tileWidth, tileHeight;
  int32_t autoResize;
  int32_t shareSource;
  int32_t orientation;
  int32_t imageOrientation; // never written: 0
  int32_t patchLeft, patchRight, patchBottom, patchTop;
} UE2BackgroundCache;

typedef struct UE2TextParamsCache {
  uint32_t dirtyFlags; // 0x1 colour, 0x2 alpha, 0x4 alignment, 0x8 truncation
  uint32_t colour;
  uint8_t alpha;
  int32_t alignment;
  int32_t truncation;
} UE2TextParamsCache;

typedef struct UE2FontCache {
  uint32_t fontDirtyFlags; // 0x1 size, 0x2 name, 0x4 style, 0x8 weight, 0x10 mode
  uint16_t fontSize;
  char *fontName; // owned, or null
  int32_t fontStyle;
  int32_t fontWeight;
  int32_t fontMode;
} UE2FontCache;

/* ---- the shared steps (used by every kind) --------------------------------------------------- */

typedef void (*UE2Element_DestroyCacheFn)(void *cache);

// The engine context of a handle's client, or null.
Kelda_Context *UE2Element_engine(UE2ElementHandle *handle);
// 1 when the handle, its application, client and element are all there.
int UE2Element_valid(UE2ElementHandle *handle);
// 0x10000002, made in the handle's client when it has one.
UE2Error *UE2Element_invalid(UE2ElementHandle *handle);
// The factory step of every kind's create: 0x10000003 for a missing
// application, client or out (no client), 0x10000005 without a control
// manager, 0x10000006 when nothing was made; the out-of-memory error when
// the handle cannot be made. *out is cleared first and stays null on
// failure.
UE2Error *UE2Element_create(struct UE2Application *application, InterfaceID id, void *data,
                            UE2ElementHandle **out);
// A new handle with its own reference on object; null when an argument is
// missing or memory runs out.
UE2ElementHandle *UE2Element_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
// Drops one reference; at 0 releases the element under the component lock,
// destroys the cache and frees the handle. Null does nothing.
void UE2Element_destroy(UE2ElementHandle *handle, UE2Element_DestroyCacheFn destroyCache);
// A zeroed cache of size bytes into *slot, or the client's out-of-memory
// error with the slot null.
UE2Error *UE2Element_createCache(struct UE2Application *application, size_t size, void **slot);
// A copy of text (null for null) through the engine's allocator; *failed
// is set when the copy could not be made.
char *UE2Element_copyText(const char *text, int *failed);
