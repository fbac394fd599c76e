// The tiling context and its worker thread; see tiling_context.h.
#include "libraries/render/tiling/tiling_context.h"

#include <limits.h>
#include <stddef.h>

#include "libraries/display/context.h"
#include "libraries/display/region/brush.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/tiling/tiling_blocks.h"
#include "libraries/render/tiling/tiling_container.h"
#include "libraries/render/tiling/tiling_item.h"

// Runs one worker thread that sleeps on a semaphore and, once woken, does jobs one at a time until
// none is found: a thumbnail for a container or a tile for an item. The worker holds jobLock for a
// whole job, but lock only while it chooses, begins and ends one. Code that needs both takes
// jobLock first. Reconfiguring, stereo changes and destruction take jobLock too, so they wait for
// the running job before touching the blocks and work screen. processSignal wakes the worker, and
// shutdownCurrent interrupts its job.
static Tiling_Item *itemOf(DblList_Node *n) {
  return (Tiling_Item *)((char *)n - offsetof(Tiling_Item, contextLinks));
}
static Tiling_Container *containerOf(DblList_Node *n) {
  return (Tiling_Container *)((char *)n - offsetof(Tiling_Container, contextLinks));
}

// With the root setting on, any mode other than 0 and 10 is replaced by 14: mode 3 gives 14, while
// 10 stays 10.
static int32_t currentStereoMode(Kelda_Context *kelda) {
  int32_t mode = UnidispContext_getStereoMode(kelda);
  if (UnidispContext_getStereoUseRoot(kelda) && mode != 0 && mode != 10)
    mode = 14;
  return mode;
}

static void freeBitmap(Wasp_Bitmap *b) { Wasp_Bitmap_destroy(b); }

// Drops blocks, work screen and work bitmap; items recompute their tiles.
static void dropConfig(Tiling_Context *ctx) {
  Tiling_Blocks_destroy(ctx->blocks);
  // Cleared before the items are updated, so that they find no blocks when they ask the context.
  // Both locks must be held here.
  ctx->blocks = nullptr;
  for (DblList_Node *n = ctx->items.first; n; n = n->next)
    if (Tiling_Item_updateBlockDims(itemOf(n)) == 1)
      Error_setIgnoreErrOom();
  // The screen draws into the work bitmap, so it goes first.
  Wasp_Screen_destroy(ctx->workScreen);
  ctx->workScreen = nullptr;
  freeBitmap(ctx->workBitmap);
  ctx->workBitmap = nullptr;
}

int Tiling_Context_create(Kelda_Context *kelda) {
  Tiling_Context *ctx = (Tiling_Context *)Pal_Mem_calloc(1, sizeof(Tiling_Context));
  if (!ctx)
    return 1;
  int err = Pal_Thread_mutexInit(kelda, &ctx->lock);
  if (err) {
    Pal_Mem_free(ctx);
    return err;
  }
  err = Pal_Thread_mutexInit(kelda, &ctx->jobLock);
  if (err) {
    Pal_Thread_doMutexDestroy(&ctx->lock);
    Pal_Mem_free(ctx);
    return err;
  }
  err = Pal_Thread_semaphoreInit(kelda, &ctx->wake, 0, 1);
  if (err) {
    Pal_Thread_doMutexDestroy(&ctx->jobLock);
    Pal_Thread_doMutexDestroy(&ctx->lock);
    Pal_Mem_free(ctx);
    return err;
  }
  ctx->kelda = kelda;
  ctx->jobState = 0;
  ctx->threadPriority = 1;
  ctx->stereoMode = currentStereoMode(kelda);
  DblList_initialise(&ctx->items);
  DblList_initialise(&ctx->containers);
  // From here on a failure is undone by Tiling_Context_destroy, which finds the context through
  // this slot. The earlier steps have to unwind by hand.
  Render_slot(kelda)->tiling = ctx;
  err = DispKit_Brush_create(kelda, &ctx->brush);
  if (!err)
    err = Wasp_Bitmap_createEmpty(&ctx->bmTmpIn);
  if (!err)
    err = Wasp_Bitmap_createEmpty(&ctx->bmTmpOut);
  // The thread starts after the locks, semaphore, lists, brush and temporary bitmaps, because it
  // may run at once.
  if (!err)
    err = Pal_Thread_create(kelda, &ctx->thread, 1, Tiling_processThread, ctx, "Tiling_Thread",
                            4096);
  if (err) {
    Tiling_Context_destroy(kelda);
    return err;
  }
  ctx->offscreenSupported = Gpu_isOffscreenRenderingSupported();
  return 0;
}

void Tiling_Context_destroy(Kelda_Context *kelda) {
  Tiling_Context *ctx = kelda ? Render_slot(kelda)->tiling : nullptr;
  if (!ctx)
    return;
  Pal_Thread_doMutexLock(&ctx->lock);
  Pal_Thread_doMutexUnlock(&ctx->lock);
  // Waits for a running job to end, since the worker keeps jobLock from choosing a job to
  // finishing it. The blocks and work screen can then be dropped.
  Pal_Thread_doMutexLock(&ctx->jobLock);
  Pal_Thread_doMutexLock(&ctx->lock);
  dropConfig(ctx);
  Pal_Thread_doMutexUnlock(&ctx->lock);
  Pal_Thread_doMutexUnlock(&ctx->jobLock);
  // Both locks are released by now, as the worker may need them before it gets back to its wait,
  // where the shutdown makes it return. The thread is null when create failed early.
  if (ctx->thread) {
    if (Pal_Thread_shutdown(ctx->thread) == 1)
      Error_setIgnoreErrOom();
    if (Pal_Thread_join(ctx->thread) == 1)
      Error_setIgnoreErrOom();
    ctx->thread = nullptr;
  }
  DispKit_Brush_destroy(ctx->brush);
  freeBitmap(ctx->bmTmpIn);
  freeBitmap(ctx->bmTmpOut);
  Pal_Thread_semaphoreDestroy(&ctx->wake);
  Pal_Thread_doMutexDestroy(&ctx->jobLock);
  // The locks go after the join, when the worker can no longer take them.
  Pal_Thread_doMutexDestroy(&ctx->lock);
  Pal_Mem_free(ctx);
  Render_slot(kelda)->tiling = nullptr;
}

// Replaces the block pool and work surface, or leaves none. Three values of -1 ask for sizes
// worked out from the screen; otherwise the arguments are used as given. Without a context it does
// nothing and returns 0.
int Tiling_Context_setConfig(Kelda_Context *kelda, int32_t tileWidth, int32_t tileHeight,
                             int32_t numBlocks, int32_t screenWidth, int32_t screenHeight) {
  Tiling_Context *ctx = kelda ? Render_slot(kelda)->tiling : nullptr;
  if (!ctx)
    return 0;
  int32_t width = tileWidth, height = tileHeight, count = numBlocks;
  if (tileWidth == -1 && tileHeight == -1 && numBlocks == -1) {
    count = (int32_t)Pal_Properties_getInt(kelda, kelda->properties, "Quarel_tilingNumTiles", 36);
    int32_t shortSide = screenWidth < screenHeight ? screenWidth : screenHeight;
    int32_t longSide = screenWidth < screenHeight ? screenHeight : screenWidth;
    // The larger of half the short side and a third of the long side: a 1080 x 1920 screen
    // compares 540 with 640 and gets tiles of 640.
    int32_t side = shortSide / 2 > longSide / 3 ? shortSide / 2 : longSide / 3;
    width = height = side;
    if (Gpu_isEnabled() && side > 0)
      Gpu_getValidTextureSize(&width, &height);
    if (side <= 0)
      count = 0;
    // Blocks may use two thirds of the GPU budget at 2 bytes a pixel. With the default 0x1400000
    // and tiles of 640 x 640 that is 13981013 / 819200, so 36 blocks become 17. The 64-bit
    // arithmetic keeps the products from overflowing.
    if (Gpu_isEnabled() && count > 0) {
      uint32_t budget = Pal_Properties_getInt(kelda, kelda->properties, "Quarel_gpuMemorySize",
                                              0x1400000);
      int64_t perBlock = (int64_t)width * height * 2;
      int64_t cap = perBlock > 0 ? ((int64_t)budget * 2 / 3) / perBlock : 0;
      if (count > cap)
        count = (int32_t)cap;
    }
  }
  // jobLock comes first, as in the worker; the opposite order could deadlock. It also ensures that
  // no job is drawing on the work screen that may be replaced.
  Pal_Thread_doMutexLock(&ctx->jobLock);
  Pal_Thread_doMutexLock(&ctx->lock);
  int err = 0;
  // The pool is kept only when size and count are all unchanged.
  if (ctx->blocks && ctx->blocks->width == width && ctx->blocks->height == height &&
      ctx->blocks->count == count)
    goto done;
  if (ctx->blocks || ctx->workBitmap || ctx->workScreen)
    dropConfig(ctx);
  // A size or count of zero or less turns tiling off: the old pool is already dropped and 0 is
  // returned.
  if (width <= 0 || height <= 0 || count <= 0)
    goto done;
  err = Tiling_Blocks_create(ctx, width, height, count, &ctx->blocks);
  if (!err)
    err = Wasp_Bitmap_create(&ctx->workBitmap, width, height, Pixel_Format_b5g6r5, 1);
  if (!err)
    err = Wasp_Screen_createEmpty(kelda, &ctx->workScreen);
  // The screen is created empty and gets its bitmap and stereo mode here.
  if (!err) {
    Wasp_Screen_alterBitmap(kelda, ctx->workScreen, ctx->workBitmap);
    err = Wasp_Screen_setStereo(ctx->workScreen, (uint32_t)ctx->stereoMode);
  }
  for (DblList_Node *n = ctx->items.first; n && !err; n = n->next)
    err = Tiling_Item_updateBlockDims(itemOf(n));
  // A partial setup is dropped whole, so the context has either a complete configuration or none.
  if (err) {
    dropConfig(ctx);
    goto done;
  }
  // Items have new tiles to fill, so the worker is woken.
  Pal_Thread_semaphoreSignal(&ctx->wake);
done:
  Pal_Thread_doMutexUnlock(&ctx->lock);
  Pal_Thread_doMutexUnlock(&ctx->jobLock);
  return err;
}

// Rereads the stereo mode and refreshes the items' tiles when it has changed, or in any case with
// force. jobLock keeps the mode of the work screen from changing in the middle of a drawing.
int Tiling_Context_updateStereoSettings(Kelda_Context *kelda, int force) {
  Tiling_Context *ctx = kelda ? Render_slot(kelda)->tiling : nullptr;
  if (!ctx)
    return 0;
  Pal_Thread_doMutexLock(&ctx->jobLock);
  Pal_Thread_doMutexLock(&ctx->lock);
  int32_t mode = currentStereoMode(kelda);
  int result = 0;
  bool changed = mode != ctx->stereoMode;
  if (changed) {
    ctx->stereoMode = mode;
    if (ctx->workScreen)
      result = Wasp_Screen_setStereo(ctx->workScreen, (uint32_t)mode);
    // Done before the items are refreshed, so they meet blocks already adapted to mode 14.
    if (mode == 14 && ctx->blocks)
      Tiling_Blocks_updateStereoRightDataFromLeft(ctx->blocks);
  }
  if (changed || force) {
    for (DblList_Node *n = ctx->items.first; n; n = n->next) {
      result = Tiling_Item_refreshTiles(itemOf(n));
      if (result)
        break;
    }
  }
  Pal_Thread_doMutexUnlock(&ctx->lock);
  Pal_Thread_doMutexUnlock(&ctx->jobLock);
  return result;
}

void Tiling_Context_lock(Tiling_Context *ctx) { Pal_Thread_doMutexLock(&ctx->lock); }
void Tiling_Context_unlock(Tiling_Context *ctx) { Pal_Thread_doMutexUnlock(&ctx->lock); }
Tiling_Context *Tiling_Context_get(Kelda_Context *kelda) { return kelda ? Render_slot(kelda)->tiling : nullptr; }
Kelda_Context *Tiling_Context_getKelda(Tiling_Context *ctx) { return ctx->kelda; }
Tiling_Blocks *Tiling_Context_getBlocks(Tiling_Context *ctx) { return ctx->blocks; }
DispKit_Brush *Tiling_Context_getBrush(Tiling_Context *ctx) { return ctx->brush; }
Wasp_Bitmap *Tiling_Context_getBmTmpIn(Tiling_Context *ctx) { return ctx->bmTmpIn; }
Wasp_Bitmap *Tiling_Context_getBmTmpOut(Tiling_Context *ctx) { return ctx->bmTmpOut; }
// Null is accepted and counts as unsupported.
int Tiling_Context_gpuDoCopyBack(Tiling_Context *ctx) { return ctx ? ctx->offscreenSupported : 0; }

void Tiling_Context_addItem(Tiling_Context *ctx, Tiling_Item *item) {
  DblList_insertTail(&ctx->items, &item->contextLinks);
}
void Tiling_Context_removeItem(Tiling_Context *ctx, Tiling_Item *item) {
  DblList_remove(&ctx->items, &item->contextLinks);
}
void Tiling_Context_addContainer(Tiling_Context *ctx, Tiling_Container *container) {
  DblList_insertTail(&ctx->containers, &container->contextLinks);
}
void Tiling_Context_removeContainer(Tiling_Context *ctx, Tiling_Container *container) {
  DblList_remove(&ctx->containers, &container->contextLinks);
}

// Wakes the worker and raises its priority if asked for more than it has. The priority starts at 1
// and is not lowered here: signals of 1, 2 and 1 leave it at 2.
void Tiling_Context_processSignal(Tiling_Context *ctx, uint32_t priority) {
  if (priority > ctx->threadPriority) {
    ctx->threadPriority = priority;
    if (ctx->thread)
      Pal_Thread_setPriority(ctx->thread, priority);
  }
  Pal_Thread_semaphoreSignal(&ctx->wake);
}

void Tiling_Context_shutdownCurrent(Tiling_Context *ctx) {
  // Acts on an uninterrupted job only. A second call sees the Stopping bit as well and returns, so
  // one job gets one shutdown. Needs the context lock, under which jobState changes.
  if (ctx->jobState != Tiling_Job_Running)
    return;
  ctx->jobState = Tiling_Job_Running | Tiling_Job_Stopping;
  if (ctx->thread && Pal_Thread_shutdown(ctx->thread) == 1)
    Error_setIgnoreErrOom();
}

/* ---- the worker ------------------------------------------------------------------------ */

static void beginBatch() {
  if (Gpu_isEnabled())
    Gpu_beginTextureUpdate();
}
static void endBatch() {
  if (Gpu_isEnabled())
    Gpu_endTextureUpdate();
}

// Fills new cells of zoomed items from their old tiles, the copy that frees
// most old tiles first, until no item has a candidate.
static void copyBackPhase(Tiling_Context *ctx) {
  // All items are asked again after each copy, since a copy changes what remains to be done. A
  // score of -1 means no candidate; equal scores go to the earlier item.
  for (;;) {
    Tiling_Item *best = nullptr;
    int32_t bestScore = -1, bestColumn = -1, bestRow = -1;
    for (DblList_Node *n = ctx->items.first; n; n = n->next) {
      int32_t score, column, row;
      Tiling_Item_zoomStateProcess(itemOf(n), &score, &column, &row);
      if (score > bestScore) {
        bestScore = score;
        best = itemOf(n);
        bestColumn = column;
        bestRow = row;
      }
    }
    if (bestScore == -1 || !best)
      return;
    if (Tiling_Item_zoomStateCopyback(best, bestColumn, bestRow, ctx->workScreen) == 1)
      Error_setIgnoreErrOom();
  }
}

// Describes one job. A non-null container means a thumbnail job and index applies; otherwise item,
// column and row name a tile.
struct Tiling_Choice {
  Tiling_Container *container;
  int32_t index;
  Tiling_Item *item;
  int32_t column, row;
};

// Picks the most urgent job, where a lower score is more urgent. The best thumbnail and the best
// tile are found separately and then compared. Needs the context lock.
static bool choose(Tiling_Context *ctx, int urgent, Tiling_Choice *choice) {
  Tiling_Container *bestContainer = nullptr;
  int32_t containerScore = INT_MAX, containerIndex = -1;
  for (DblList_Node *n = ctx->containers.first; n; n = n->next) {
    int32_t index, score;
    if (Tiling_Container_chooseSelect(containerOf(n), urgent, &index, &score) &&
        (!bestContainer || score < containerScore)) {
      bestContainer = containerOf(n);
      containerScore = score;
      containerIndex = index;
    }
  }
  // Prepares the items for this pass before any score is asked for.
  for (DblList_Node *n = ctx->items.first; n; n = n->next)
    Tiling_Item_chooseSetup(itemOf(n), urgent);
  Tiling_Item *bestItem = nullptr;
  int32_t itemScore = INT_MAX, column = -1, row = -1;
  // The lowest item may turn out to have no tile to offer; the search then repeats with fresh
  // scores. It relies on a refusing item to report another score next time, and ends when all
  // report INT_MAX.
  for (;;) {
    Tiling_Item *lowest = nullptr;
    int32_t lowestScore = INT_MAX;
    for (DblList_Node *n = ctx->items.first; n; n = n->next) {
      int32_t s = Tiling_Item_chooseGetScore(itemOf(n));
      if (s < lowestScore) {
        lowestScore = s;
        lowest = itemOf(n);
      }
    }
    if (!lowest)
      break;
    if (Tiling_Item_chooseSelect(lowest, &column, &row)) {
      bestItem = lowest;
      itemScore = lowestScore;
      break;
    }
  }
  // A tie goes to the tile: 5 against 5 picks the item, 4 against 5 the container. On-demand
  // thumbnails waiting for the handler score INT_MIN and so win over ordinary tiles.
  if (bestContainer && (!bestItem || containerScore < itemScore)) {
    choice->container = bestContainer;
    choice->index = containerIndex;
    return true;
  }
  if (bestItem) {
    choice->item = bestItem;
    choice->column = column;
    choice->row = row;
    return true;
  }
  return false;
}

void Tiling_processThread(void *data) {
  Tiling_Context *ctx = (Tiling_Context *)data;
  for (;;) {
    // A shutdown requested by destroy ends this wait with an error, which is how the thread
    // finishes.
    int err = Pal_Thread_semaphoreWaitInterruptible(&ctx->wake);
    if (err) {
      if (err == 1)
        Error_setIgnoreErrOom();
      return;
    }
    // One signal may stand for many jobs, so the worker goes on until nothing is found.
    for (;;) {
      // Held to the end of the job, also while the context lock is released, so that the work
      // screen stays in place.
      Pal_Thread_doMutexLock(&ctx->jobLock);
      beginBatch();
      Pal_Thread_doMutexLock(&ctx->lock);
      // Copying from old tiles comes before choosing, as cells filled that way may not need a
      // rendering.
      copyBackPhase(ctx);
      Tiling_Choice choice = {nullptr, -1, nullptr, -1, -1};
      int pass = 0;
      bool found = choose(ctx, 1, &choice);
      // The second pass takes in work the urgent one left out, such as a stale thumbnail that
      // still has a bitmap to show.
      if (!found) {
        pass = 1;
        found = choose(ctx, 0, &choice);
      }
      // Reached only when no urgent job was found, whether or not the second pass finds one.
      if (pass == 1)
        for (DblList_Node *n = ctx->items.first; n; n = n->next)
          Tiling_Item_asyncEnsureStateVisibleOrOutOfBlocks(itemOf(n));
      if (!found) {
        Pal_Thread_doMutexUnlock(&ctx->lock);
        endBatch();
        Pal_Thread_doMutexUnlock(&ctx->jobLock);
        break;
      }
      int onDemand = 0, cancel = 0;
      BoundingBox area;
      if (choice.container)
        Tiling_Container_asyncBegin(choice.container, choice.index, &onDemand, &cancel);
      else
        Tiling_Item_asyncBegin(choice.item, choice.column, choice.row, ctx->workScreen, &area);
      // Set before the lock is released, so that a thread calling shutdownCurrent sees the job as
      // soon as it can get the lock.
      ctx->jobState = Tiling_Job_Running;
      // Drawing happens without the context lock, so other threads can use items and containers
      // meanwhile.
      Pal_Thread_doMutexUnlock(&ctx->lock);
      endBatch();

      Wasp_Bitmap *bitmap = nullptr;
      int pending = 0, failed = 0;
      if (choice.container) {
        // Only out of memory is recorded here. Other failures reach asyncEnd as a null bitmap
        // without pending.
        if (Tiling_Container_asyncProcess(choice.container, choice.index, onDemand, cancel,
                                          &bitmap, &pending) == 1)
          Error_setIgnoreErrOom();
      } else {
        err = Tiling_Item_asyncProcess(choice.item, &area, ctx->workScreen);
        if (err == 1)
          Error_setIgnoreErrOom();
        // Result 51 is not counted as a failure of the tile.
        failed = err != 0 && err != 51;
      }

      // A new batch, because finishing a job may create textures.
      beginBatch();
      Pal_Thread_doMutexLock(&ctx->lock);
      // The shutdown was meant for this job alone. Left in place, it could end the next wait and
      // with it the thread.
      if (ctx->jobState & Tiling_Job_Stopping)
        Pal_Thread_cancelShutdown(ctx->kelda);
      ctx->jobState = 0;
      // Passed by address: the job may hold the last reference, and the pointer is cleared when
      // the container is freed.
      if (choice.container)
        Tiling_Container_asyncEnd(&choice.container, choice.index, bitmap, pending);
      else
        Tiling_Item_asyncEnd(&choice.item, choice.column, choice.row, &area, ctx->workScreen,
                             failed);
      Pal_Thread_doMutexUnlock(&ctx->lock);
      endBatch();
      Pal_Thread_doMutexUnlock(&ctx->jobLock);
      // With both locks free, this gives a thread waiting for jobLock a chance to take it before
      // the next job.
      Pal_Thread_yield(ctx->kelda);
    }
  }
}
