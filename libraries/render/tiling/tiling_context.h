// The tiling context: the engine-wide owner of the tile cache.
//
// One Tiling_Context hangs off the engine context. It owns the pool of
// equal pixel blocks tiles are drawn into (tiling_blocks.h), the lists of
// tiled views (Tiling_Item, tiling_item.h) and thumbnail containers
// (Tiling_Container, tiling_container.h), a block-sized work bitmap and
// screen every tile is first rendered into, and the soft thread
// "Tiling_Thread", which repeatedly picks the most urgent job among all items
// and containers, renders it outside the context lock and files the result.
//
// Locks, outermost first: the job lock (held by the worker for one whole
// job, and by reconfiguration, stereo refresh and destruction), then, with
// the GPU on, the GPU texture-update batch, then the context lock (guards
// every item, container, tile and block). Calls from other threads take only
// the context lock.
#pragma once

#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/intrusive_lists.h"

struct DispKit_Brush;
struct Kelda_Context;
struct Tiling_Blocks;
struct Wasp_Bitmap;
struct Wasp_Screen;

// Job state bits.
enum { Tiling_Job_Running = 1, Tiling_Job_Stopping = 2 };

struct Tiling_Context {
  Kelda_Context *kelda;
  Pal_Thread *thread;
  uint32_t threadPriority; // starts at 1, only raised
  Pal_Thread_Semaphore wake; // count 0, maximum 1
  Pal_Thread_Mutex lock;
  Tiling_Blocks *blocks; // null until configured, or when there are no blocks
  DblList items;         // Tiling_Item, creation order
  DblList containers;    // Tiling_Container, creation order
  uint32_t jobState;
  DispKit_Brush *brush;
  Wasp_Bitmap *bmTmpIn;
  Wasp_Bitmap *bmTmpOut;
  int32_t stereoMode;
  Pal_Thread_Mutex jobLock;
  Wasp_Bitmap *workBitmap; // block-sized, b5g6r5, owns its pixels
  Wasp_Screen *workScreen; // over workBitmap, with the context's stereo mode
  int offscreenSupported;
  int registered; // with the memory manager
  int lockDepth; // the context lock is held (memory is then not shed)
};

// The cost the memory manager is quoted for off-screen tiles: below a
// decoded picture's, as a tile is drawn again from what the document holds.
enum { Tiling_EvictionCost = 50 };

/* ---- create and destroy ------------------------------------------------------------ */

// Creates the context in the engine's tiling slot and starts the worker.
// 0, 1 when memory runs out, or a lock's error; nothing is left on failure.
int Tiling_Context_create(Kelda_Context *kelda);
// Waits for the job in progress, stops the worker and frees everything.
// Items and containers must be destroyed first. Nothing without a context.
void Tiling_Context_destroy(Kelda_Context *kelda);

/* ---- configuration ------------------------------------------------------------------- */

// Sets the block size and count. With all three -1 they are derived from
// the screen size and the settings "Quarel_tilingNumTiles" [36] and, with
// the GPU on, "Quarel_gpuMemorySize" [20 MiB] (blocks take at most two
// thirds of it). The pool is kept when size and count are all unchanged.
// 0, or the first error (the context is then left without blocks).
int Tiling_Context_setConfig(Kelda_Context *kelda, int32_t tileWidth, int32_t tileHeight,
                             int32_t numBlocks, int32_t screenWidth, int32_t screenHeight);
// Re-reads the display's stereo mode; when it changed, or with force, every
// item's tiles are marked for refresh. The last refresh's result or 0.
int Tiling_Context_updateStereoSettings(Kelda_Context *kelda, int force);

/* ---- locking and accessors --------------------------------------------------------- */

void Tiling_Context_lock(Tiling_Context *ctx);
void Tiling_Context_unlock(Tiling_Context *ctx);
// Marks code that needs the context lock held; checks nothing.
static inline void Tiling_Context_heldAssert(Tiling_Context *) {}
Tiling_Context *Tiling_Context_get(Kelda_Context *kelda);
Kelda_Context *Tiling_Context_getKelda(Tiling_Context *ctx);
Tiling_Blocks *Tiling_Context_getBlocks(Tiling_Context *ctx);
DispKit_Brush *Tiling_Context_getBrush(Tiling_Context *ctx);
Wasp_Bitmap *Tiling_Context_getBmTmpIn(Tiling_Context *ctx);
Wasp_Bitmap *Tiling_Context_getBmTmpOut(Tiling_Context *ctx);
// Whether copy-back may render into textures (0 for a null context).
int Tiling_Context_gpuDoCopyBack(Tiling_Context *ctx);

/* ---- membership and signalling (context lock held) ------------------------------------ */

struct Tiling_Item;
struct Tiling_Container;
void Tiling_Context_addItem(Tiling_Context *ctx, Tiling_Item *item);
void Tiling_Context_removeItem(Tiling_Context *ctx, Tiling_Item *item);
void Tiling_Context_addContainer(Tiling_Context *ctx, Tiling_Container *container);
void Tiling_Context_removeContainer(Tiling_Context *ctx, Tiling_Container *container);
// Raises the worker's priority to priority when higher, then wakes it.
void Tiling_Context_processSignal(Tiling_Context *ctx, uint32_t priority);
// Asks a running job to give up early (its result is dropped by its owner).
void Tiling_Context_shutdownCurrent(Tiling_Context *ctx);

// The memory manager's evict callback (data: the context): sheds
// off-screen tiles unless the context lock is held. See cacheman.h.
int Tiling_Context_cacheManEvict(void *data, int *bytes, int limit);

// The worker's entry.
void Tiling_processThread(void *ctx);
