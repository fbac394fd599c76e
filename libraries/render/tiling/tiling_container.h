// Tiling containers: one thumbnail per item of a numbered set (the pages of
// a document), rendered in the background by the tiling thread through the
// owner's render handler. Tiled views register as viewers of one thumbnail
// and draw it wherever their own tiles are not ready. Thumbnails nobody views
// wait in the image cache, where memory pressure may evict them; viewed ones
// are held out of it. A thumbnail whose page must be loaded on demand is
// reported pending by the handler and waits for Tiling_Container_
// thumbnailOnDemandNotifyLoaded, or is cancelled when its last on-demand
// viewer leaves. Records are guarded by the tiling context lock.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/intrusive_lists.h"

struct Kelda_Context;
struct Tiling_Context;
struct Tiling_Item;
struct Wasp_Bitmap;

enum Tiling_ThumbState {
  Tiling_ThumbState_Begun = 0x10000,
  Tiling_ThumbState_Done = 0x20000,
  Tiling_ThumbState_Attempted = 0x40000,
  Tiling_ThumbState_Available = 0x80000,
  Tiling_ThumbState_Failed = 0x100000
};

// On-demand states of a thumbnail.
enum { Tiling_OnDemand_Idle = 0, Tiling_OnDemand_Waiting = 1, Tiling_OnDemand_Cancel = 2,
       Tiling_OnDemand_Arrived = 3 };

struct Tiling_Container;

// With cancel set: drop any page request for index and draw nothing.
// Otherwise hand over a new thumbnail bitmap, or set pending when the page
// is not there yet (onDemand: it must be requested), or fail. Only bitmap and
// pending are used.
typedef int (*Tiling_ThumbnailHandler)(void *userData, Tiling_Container *container,
                                       int32_t index, int onDemand, int cancel,
                                       Wasp_Bitmap **bitmap, int *pending);

struct Tiling_Thumbnail {
  // The cache entry comes first: the evict callback finds the record from it.
  ImageCache_Entry entry;
  Wasp_Bitmap *bitmap;
  Gpu_Model model;
  DblList viewers; // Tiling_Item viewer links
  int32_t onDemandViewers;
  uint32_t state;
  int32_t onDemandState;
  int held;
};

struct Tiling_Container {
  DblList_Node contextLinks;
  int references;
  Tiling_Context *context;
  void *userData;
  Tiling_ThumbnailHandler renderHandler;
  int32_t capacity;
  int32_t count;
  Tiling_Thumbnail **records;
  int jobInProgress;
  Pal_Thread_Mutex mutex;
  int destroyed;
};

/* ---- owner's side (take the context lock themselves) ------------------------------- */

int Tiling_Container_create(Kelda_Context *kelda, void *userData, Tiling_ThumbnailHandler handler,
                            Tiling_Container **out);
// Null accepted; no handler runs once this returns.
void Tiling_Container_destroy(Tiling_Container *container);
// 0, or 1 when the records cannot grow.
int Tiling_Container_setNumThumbnailItems(Tiling_Container *container, int32_t count);
// With discard the thumbnail is dropped; without, it stays shown until a new
// one replaces it. 0.
int Tiling_Container_contentChange(Tiling_Container *container, int32_t index, int discard);
int Tiling_Container_retryIfFailed(Tiling_Container *container, int32_t index);
void Tiling_Container_thumbnailOnDemandNotifyLoaded(Tiling_Container *container, int32_t index);
int Tiling_Container_getThumbnailFailed(Tiling_Container *container, int32_t index);

/* ---- items' side (context lock held) ------------------------------------------------ */

Wasp_Bitmap *Tiling_Container_getThumbnail(Tiling_Container *container, int32_t index);
Gpu_Model *Tiling_Container_getThumbnailGpuData(Tiling_Container *container, int32_t index);
int Tiling_Container_addViewer(Tiling_Container *container, int32_t index, int onDemand,
                               Tiling_Item *item);
void Tiling_Container_removeViewer(Tiling_Container *container, int32_t index, int onDemand,
                                   Tiling_Item *item);

/* ---- job steps (tiling thread) ------------------------------------------------------ */

// 1 with the most urgent thumbnail and its score, else 0.
int Tiling_Container_chooseSelect(Tiling_Container *container, int urgent, int32_t *index,
                                  int32_t *score);
void Tiling_Container_asyncBegin(Tiling_Container *container, int32_t index, int *onDemand,
                                 int *cancel);
int Tiling_Container_asyncProcess(Tiling_Container *container, int32_t index, int onDemand,
                                  int cancel, Wasp_Bitmap **bitmap, int *pending);
// May free the container (last reference): *container is cleared then.
void Tiling_Container_asyncEnd(Tiling_Container **container, int32_t index, Wasp_Bitmap *bitmap,
                               int pending);
