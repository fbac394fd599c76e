// Tiled views: record, geometry, scores and the choice of the next tile;
// see tiling_item.h.
#include "libraries/render/tiling/tiling_item.h"

#include <limits.h>

#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/render/tiling/tiling_blocks.h"
#include "libraries/render/tiling/tiling_container.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_tile.h"

// Each view's data forms a chain: window relative to extent, visible area, visible index box, best
// index box, tiled index box, state bits. Each step reads the ones before it, so they are
// recomputed in that order. Setters take the context lock, refresh the chain and signal the
// worker. Changing the tile size or extent size discards the grid of tiles, while moving the
// window keeps it. For the next job, chooseSetup records the best cell, chooseGetScore lets it be
// compared, and chooseSelect checks that a block can be found for it.
static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Rounds up by negating around floorDiv, so it is right for negative values too; b must be
// positive. ceilDiv(257, 256) takes floorDiv(-257, 256) = -(512 / 256) = -2 and gives 2.
static int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }
// Index boxes include their last column and row, hence <=: boxes sharing a single cell meet. An
// invalid box meets nothing.
static int indexMeet(const BoundingBox *a, const BoundingBox *b) {
  return Tiling_indexValid(a) && Tiling_indexValid(b) && a->x0 <= b->x1 && b->x0 <= a->x1 &&
         a->y0 <= b->y1 && b->y0 <= a->y1;
}
// False when either box is invalid, so a view with nothing visible does not count as covered.
static int indexInside(const BoundingBox *outer, const BoundingBox *inner) {
  return Tiling_indexValid(outer) && Tiling_indexValid(inner) && outer->x0 <= inner->x0 &&
         inner->x1 <= outer->x1 && outer->y0 <= inner->y0 && inner->y1 <= outer->y1;
}

// A position outside the grid, a row not yet allocated and an empty cell all give null, so callers
// may probe neighbours or the "nothing chosen" position -1, -1 without checking first.
Tiling_Tile *Tiling_Grid_at(Tiling_Tile ***grid, int32_t columns, int32_t rows, int32_t column, int32_t row) {
  if (!grid || column < 0 || row < 0 || column >= columns || row >= rows || !grid[row])
    return nullptr;
  return grid[row][column];
}

// columns and rows must be the values the grid was built with, as they bound both loops. Rows that
// never received a tile are null and are skipped.
void Tiling_Grid_destroy(Tiling_Tile ***grid, int32_t columns, int32_t rows) {
  if (!grid)
    return;
  for (int32_t r = 0; r < rows; r++) {
    if (!grid[r])
      continue;
    for (int32_t c = 0; c < columns; c++)
      Tiling_Tile_destroy(grid[r][c]);
    Pal_Mem_free(grid[r]);
  }
  Pal_Mem_free(grid);
}

Tiling_Tile *Tiling_Item_getTile(Tiling_Item *item, int32_t column, int32_t row) {
  return Tiling_Grid_at(item->grid, item->columns, item->rows, column, row);
}

// Stores or, with a null tile, empties a cell; the tile that was there is not destroyed. 1 means
// that a row could not be allocated. A position outside the grid changes nothing and gives 0.
int Tiling_Item_putTile(Tiling_Item *item, int32_t column, int32_t row, Tiling_Tile *tile) {
  if (!item->grid || column < 0 || row < 0 || column >= item->columns || row >= item->rows)
    return 0;
  Tiling_Tile **cells = item->grid[row];
  if (!cells) {
    // Emptying a cell of a row that was never allocated needs no work, so no row is created for
    // it.
    if (!tile)
      return 0;
    cells = (Tiling_Tile **)Pal_Mem_calloc((size_t)item->columns, sizeof(Tiling_Tile *));
    if (!cells)
      return 1;
    item->grid[row] = cells;
  }
  // Filling an empty cell adds 1, emptying a full one takes 1 away, and replacing a tile gives 1 -
  // 1 = 0. This has to run before the cell is overwritten. updateState compares the count with the
  // grid size, and updateVisibleDerivedData uses it to end its walk early.
  item->tileCount += (tile != nullptr) - (cells[column] != nullptr);
  cells[column] = tile;
  return 0;
}

/* ---- create and destroy ------------------------------------------------------------ */

int Tiling_Item_create(Kelda_Context *kelda, void *userData, Tiling_RenderHandler render,
                       Tiling_StateHandler state, Tiling_Item **out) {
  *out = nullptr;
  Tiling_Context *ctx = Tiling_Context_get(kelda);
  if (!ctx)
    return 16;
  Tiling_Item *item = (Tiling_Item *)Pal_Mem_calloc(1, sizeof(Tiling_Item));
  if (!item)
    return 1;
  // The mutex comes before anything else is set up, so on failure there is only the record to free
  // and the context has not yet seen the item.
  int err = Pal_Thread_mutexInit(kelda, &item->mutex);
  if (err) {
    Pal_Mem_free(item);
    return err;
  }
  item->context = ctx;
  item->copyBackAllowed = Gpu_isEnabled() ? Tiling_Context_gpuDoCopyBack(ctx) : 1;
  // The zeroed memory is not enough here: as index boxes include their last cell, an all-zero one
  // would name cell 0, 0.
  Tiling_invalidate(&item->extent);
  Tiling_invalidate(&item->window);
  Tiling_invalidate(&item->windowRel);
  Tiling_invalidate(&item->visibleArea);
  Tiling_invalidate(&item->visibleIndexBox);
  Tiling_invalidate(&item->bestIndexBox);
  Tiling_invalidate(&item->tiledIndexBox);
  Tiling_invalidate(&item->readyIndexBox);
  Tiling_invalidate(&item->pendingArea);
  Tiling_invalidate(&item->copyBackArea);
  Tiling_invalidate(&item->zoom.oldIndexBox);
  Tiling_invalidate(&item->zoom.oldCopyBackArea);
  item->xWeight = item->yWeight = 16;
  item->scaleX = item->scaleY = 0x10000;
  item->thumbScoreCache = Tiling_Score_Stale;
  item->thumbScoreDivisor = 2;
  item->chosenScore = INT_MAX;
  // -1, -1 with a score of INT_MAX is how "nothing chosen" is written throughout.
  item->chosenColumn = item->chosenRow = -1;
  item->viewedIndex = -1;
  item->userData = userData;
  item->renderHandler = render;
  item->stateHandler = state;
  // The block size is read and the item listed under one hold of the lock, so a change of blocks
  // cannot fall between the two. Without blocks the tile size stays 0 and no grid is built.
  Tiling_Context_lock(ctx);
  if (ctx->blocks)
    Tiling_Blocks_getDims(ctx->blocks, &item->tileWidth, &item->tileHeight);
  // The creator's reference, given up in Tiling_Item_destroy.
  item->references = 1;
  Tiling_Context_addItem(ctx, item);
  Tiling_Context_unlock(ctx);
  *out = item;
  return 0;
}

// Frees the record with the last reference, so a caller must not touch the item afterwards unless
// it holds another one.
void Tiling_Item_Internal_unref(Tiling_Item *item) {
  if (--item->references > 0)
    return;
  Pal_Thread_doMutexDestroy(&item->mutex);
  Pal_Mem_free(item);
}

void Tiling_Item_destroy(Tiling_Item *item) {
  if (!item)
    return;
  // Kept in a local because the last unlock follows the unref, which may already have freed the
  // item.
  Tiling_Context *ctx = item->context;
  Tiling_Context_lock(ctx);
  // A running job is told to give up and the item leaves the list under the same lock, so the
  // worker cannot pick it again. The lock is then released, as waiting for a render handler while
  // holding it would block every other user of the context.
  if (item->jobInProgress) {
    Tiling_Context_shutdownCurrent(ctx);
    item->jobInProgress = 0;
  }
  Tiling_Context_removeItem(ctx, item);
  Tiling_Context_unlock(ctx);
  // Waits for a render handler call in progress.
  Pal_Thread_doMutexLock(&item->mutex);
  // Set under the item's mutex, so it cannot change in the middle of a handler call made under
  // that mutex.
  item->destroyed = 1;
  Pal_Thread_doMutexUnlock(&item->mutex);
  Tiling_Context_lock(ctx);
  // With the handlers and user data cleared, the teardown below cannot call back into the owner.
  item->userData = nullptr;
  item->renderHandler = nullptr;
  item->stateHandler = nullptr;
  // A tile size of 0 makes updateTileDerivedData free the grid without building a new one.
  item->tileWidth = item->tileHeight = 0;
  if (Tiling_Item_Internal_updateTileDerivedData(item, 0) == 1)
    Error_setIgnoreErrOom();
  Tiling_Item_Internal_zoomDataDestroy(item);
  if (item->viewedContainer)
    Tiling_Container_removeViewer(item->viewedContainer, item->viewedIndex, item->viewedOnDemand,
                                  item);
  item->viewedContainer = nullptr;
  Tiling_Item_Internal_unref(item);
  Tiling_Context_unlock(ctx);
}

/* ---- derived data ---------------------------------------------------------------------- */

void Tiling_Item_Internal_updateWindowRel(Tiling_Item *item) {
  if (!Tiling_areaValid(&item->extent) || !Tiling_areaValid(&item->window)) {
    Tiling_invalidate(&item->windowRel);
    return;
  }
  // The window is moved as a whole, keeping its size, so that far-off positions still fit 32 bits.
  // With a window at 2000000000, an extent at -500000000 and w = 100, x0 would be 2500000000; it
  // becomes 1073741823 and x1 1073741923.
  const int64_t limit = (1 << 30) - 1, low = -(int64_t)(1 << 30);
  int64_t w = (int64_t)item->window.x1 - item->window.x0;
  int64_t h = (int64_t)item->window.y1 - item->window.y0;
  int64_t x0 = (int64_t)item->window.x0 - item->extent.x0, x1 = x0 + w;
  int64_t y0 = (int64_t)item->window.y0 - item->extent.y0, y1 = y0 + h;
  if (x0 > limit) {
    x0 = limit;
    x1 = limit + w;
  } else if (x1 < low) {
    x1 = low;
    x0 = low - w;
  }
  if (y0 > limit) {
    y0 = limit;
    y1 = limit + h;
  } else if (y1 < low) {
    y1 = low;
    y0 = low - h;
  }
  item->windowRel = {Pal_saturate32(x0), Pal_saturate32(y0), Pal_saturate32(x1), Pal_saturate32(y1)};
}

// Uses the stored columns and rows to free the grid, so it must run before they change. Zeroing
// them afterwards makes later lookups answer null.
void Tiling_Item_Internal_destroyGrid(Tiling_Item *item) {
  Tiling_Grid_destroy(item->grid, item->columns, item->rows);
  item->grid = nullptr;
  item->columns = item->rows = 0;
  item->tileCount = 0;
}

// Finds how many pixels before the extent's start the first tile begins, so that few tiles cover
// the range r0 to r1. The result lies in 0 to tile - 1. A range starting at or before the extent's
// start needs no shift.
static int32_t centreOffset(int32_t r0, int32_t r1, int32_t extentSize, int32_t tile) {
  if (r0 <= 0)
    return 0;
  int64_t off;
  // Puts a tile boundary on the middle of the range, or a tile's middle there when an odd number
  // of tiles is needed. With tile 256, 300 to 700 has middle 500 and offset 256 - 244 = 12:
  // boundaries 244, 500, 756, two tiles. For 300 to 500 the offset is 112 + 128 = 240, and the
  // single tile 272 to 528 covers it.
  if (r1 < extentSize) {
    int64_t mid = ((int64_t)r0 + r1) / 2;
    off = tile - (mid % tile);
    if (ceilDiv((int64_t)r1 - r0, tile) % 2 == 1)
      off += tile / 2;
  } else {
    // The range reaches the extent's end, so the last tile is made to end exactly there: size 1000
    // with tile 256 gives 256 - 232 = 24, and 1000 + 24 is four full tiles.
    off = tile - (extentSize % tile);
  }
  // Brings an offset of a whole tile back to 0, and one pushed past a tile by the odd case back
  // into range.
  return (int32_t)(off % tile);
}

// Discards all tiles and lays out an empty grid for the present extent and tile size. With centre
// set, windowRel must already be up to date. On 1 the grid is null with no columns or rows, and
// the other methods then treat the item as having no tiles.
int Tiling_Item_Internal_updateTileDerivedData(Tiling_Item *item, int centre) {
  // The job's cell is about to disappear, so its result would have nowhere to go.
  if (item->jobInProgress) {
    Tiling_Context_shutdownCurrent(item->context);
    item->jobInProgress = 0;
  }
  // Clears every bit, RenderFailed included, so a rebuilt item is considered for rendering again.
  item->state = 0;
  Tiling_invalidate(&item->readyIndexBox);
  Tiling_invalidate(&item->pendingArea);
  Tiling_invalidate(&item->copyBackArea);
  item->offsetX = item->offsetY = 0;
  int32_t tw = item->tileWidth, th = item->tileHeight;
  const BoundingBox *w = &item->windowRel;
  if (centre && tw > 0 && th > 0 && Tiling_areaValid(w) && w->x1 > 0 &&
      w->x0 < item->extentWidth && w->y1 > 0 && w->y0 < item->extentHeight) {
    item->offsetX = centreOffset(w->x0, w->x1, item->extentWidth, tw);
    item->offsetY = centreOffset(w->y0, w->y1, item->extentHeight, th);
  }
  Tiling_Item_Internal_destroyGrid(item);
  Tiling_invalidate(&item->visibleIndexBox);
  Tiling_invalidate(&item->tiledIndexBox);
  if (tw > 0 && th > 0 && Tiling_areaValid(&item->extent)) {
    // The offset counts as extra size because the first tile starts that far before the extent:
    // width 1000, offset 100 and tile 256 give ceil(1100 / 256) = 5 columns.
    int64_t rows = ceilDiv((int64_t)item->extentHeight + item->offsetY, th);
    int64_t columns = ceilDiv((int64_t)item->extentWidth + item->offsetX, tw);
    if (rows > 0 && columns > 0) {
      // Limits the whole grid, not just this allocation: with 8-byte pointers, to 268435455 cells.
      // Only the table of rows is allocated here; putTile adds a row with its first tile.
      if (rows * columns > INT_MAX / (int64_t)sizeof(void *))
        return 1;
      item->grid = (Tiling_Tile ***)Pal_Mem_calloc((size_t)rows, sizeof(Tiling_Tile **));
      if (!item->grid)
        return 1;
      item->columns = (int32_t)columns;
      item->rows = (int32_t)rows;
    }
  }
  return 0;
}

// Gives a cell's pixels relative to the extent's corner, clipped to the extent, so edge tiles can
// be smaller. With tile 256, offset 100 and width 1000, column 0 is 0 to 156 and column 4 is 924
// to 1000.
void Tiling_Item_calculateTileExtent(const Tiling_Item *item, int32_t column, int32_t row,
                                     BoundingBox *area) {
  int64_t tw = item->tileWidth, th = item->tileHeight;
  int64_t x0 = column * tw - item->offsetX, y0 = row * th - item->offsetY;
  int64_t x1 = x0 + tw, y1 = y0 + th;
  if (x0 < 0)
    x0 = 0;
  if (y0 < 0)
    y0 = 0;
  if (x1 > item->extentWidth)
    x1 = item->extentWidth;
  if (y1 > item->extentHeight)
    y1 = item->extentHeight;
  *area = {Pal_saturate32(x0), Pal_saturate32(y0), Pal_saturate32(x1), Pal_saturate32(y1)};
}

// Turns an area, whose end is exclusive, into a box of cells, whose end is inclusive; hence the
// rounding up and the - 1. With tile 256 and no offset, 0 to 256 is column 0 alone and 0 to 257 is
// columns 0 to 1. The result is not limited to the grid.
void Tiling_Item_Internal_convertAreaToIndexBox(const Tiling_Item *item, const BoundingBox *area,
                                                BoundingBox *out) {
  int32_t tw = item->tileWidth, th = item->tileHeight;
  if (tw <= 0 || th <= 0 || !Tiling_areaValid(&item->extent) || !Tiling_areaValid(area)) {
    Tiling_invalidate(out);
    return;
  }
  *out = {Pal_saturate32(floorDiv((int64_t)area->x0 + item->offsetX, tw)),
          Pal_saturate32(floorDiv((int64_t)area->y0 + item->offsetY, th)),
          Pal_saturate32(ceilDiv((int64_t)area->x1 + item->offsetX, tw) - 1),
          Pal_saturate32(ceilDiv((int64_t)area->y1 + item->offsetY, th) - 1)};
}

// Covers whole cells and does not clip to the extent, so with an offset of 100 column 0 begins at
// -100.
void Tiling_Item_Internal_convertIndexBoxToArea(const Tiling_Item *item, const BoundingBox *box,
                                                BoundingBox *out) {
  int64_t tw = item->tileWidth, th = item->tileHeight;
  if (!Tiling_indexValid(box) || tw <= 0 || th <= 0) {
    Tiling_invalidate(out);
    return;
  }
  *out = {Pal_saturate32(box->x0 * tw - item->offsetX), Pal_saturate32(box->y0 * th - item->offsetY),
          Pal_saturate32((box->x1 + 1) * tw - item->offsetX), Pal_saturate32((box->y1 + 1) * th - item->offsetY)};
}

void Tiling_Item_Internal_updateVisibleDerivedData(Tiling_Item *item) {
  item->thumbScoreCache = Tiling_Score_Stale;
  BoundingBox all = {0, 0, item->extentWidth, item->extentHeight};
  BoundingBox_intersect2(&all, &item->windowRel, &item->visibleArea);
  if (!Tiling_areaValid(&item->visibleArea))
    Tiling_invalidate(&item->visibleArea);
  Tiling_Item_Internal_convertAreaToIndexBox(item, &item->visibleArea, &item->visibleIndexBox);
  // The walk stops once tileCount tiles have been met, which spares the rest of a large, sparsely
  // filled grid.
  for (int32_t r = 0, seen = 0; item->grid && r < item->rows && seen < item->tileCount; r++)
    for (int32_t c = 0; item->grid[r] && c < item->columns; c++) {
      Tiling_Tile *t = item->grid[r][c];
      if (!t)
        continue;
      seen++;
      // Scores below Visible are kept: they are marks rather than distances, as axisScore gives
      // nothing lower than Visible.
      if (t->score >= Tiling_Score_Visible)
        t->score = Tiling_Score_Stale;
    }
}

void Tiling_Item_Internal_updateBestIndexBox(Tiling_Item *item) {
  // With something visible, that is the best box. Otherwise the cells nearest the window are
  // taken, so that drawing ahead starts at the edge that would come into view first. A window
  // wholly below the extent, for example, gets the last row of the columns it spans.
  if (Tiling_indexValid(&item->visibleIndexBox)) {
    item->bestIndexBox = item->visibleIndexBox;
    return;
  }
  int32_t tw = item->tileWidth, th = item->tileHeight;
  const BoundingBox *w = &item->windowRel;
  if (tw <= 0 || th <= 0 || !Tiling_areaValid(w) || item->columns <= 0 || item->rows <= 0) {
    Tiling_invalidate(&item->bestIndexBox);
    return;
  }
  BoundingBox b;
  if (w->x1 < 1) {
    b.x0 = b.x1 = 0;
  } else if (w->x0 < item->extentWidth) {
    // The value is never negative here, so plain division already rounds down.
    b.x0 = (int32_t)(((int64_t)(w->x0 > 0 ? w->x0 : 0) + item->offsetX) / tw);
    b.x1 = (int32_t)ceilDiv((int64_t)(w->x1 < item->extentWidth ? w->x1 : item->extentWidth) +
                                item->offsetX, tw) - 1;
  } else {
    b.x0 = b.x1 = item->columns - 1;
  }
  if (w->y1 < 1) {
    b.y0 = b.y1 = 0;
  } else if (w->y0 < item->extentHeight) {
    b.y0 = (int32_t)(((int64_t)(w->y0 > 0 ? w->y0 : 0) + item->offsetY) / th);
    b.y1 = (int32_t)ceilDiv((int64_t)(w->y1 < item->extentHeight ? w->y1 : item->extentHeight) +
                                item->offsetY, th) - 1;
  } else {
    b.y0 = b.y1 = item->rows - 1;
  }
  item->bestIndexBox = b;
}

// Weighted distance by which the tiled box falls short of (negative: -3)
// or passes the visible area in a direction: 0 right, 1 left, 2 down, 3 up.
static int32_t extendDiff(const Tiling_Item *item, int dir) {
  const BoundingBox *t = &item->tiledIndexBox, *v = &item->visibleArea;
  int64_t tw = item->tileWidth, th = item->tileHeight, d;
  switch (dir) {
  // Compares the tiled box's edge with the visible edge in pixels, then applies the weight. With
  // tile 256, no offset, t->x1 = 1 and weight 16, a visible edge at 400 gives (512 - 400) * 16 =
  // 1792, while one at 600 falls short.
  case 0: d = item->xWeight * ((t->x1 + 1) * tw - item->offsetX - v->x1); break;
  case 1: d = item->xWeight * ((int64_t)v->x0 + item->offsetX - t->x0 * tw); break;
  case 2: d = item->yWeight * ((t->y1 + 1) * th - item->offsetY - v->y1); break;
  default: d = item->yWeight * ((int64_t)v->y0 + item->offsetY - t->y0 * th); break;
  }
  // All shortfalls get the same value, so sides that still leave visible pixels uncovered come
  // before any other, however small the gap.
  if (d < 0)
    return -3;
  // INT_MAX is reserved for a closed direction, so a real distance stops one below it.
  return d >= INT_MAX ? INT_MAX - 1 : (int32_t)d;
}

// The strip just outside the tiled box in a direction, as an index box;
// invalid when it lies outside the grid.
static void stripOf(const Tiling_Item *item, int dir, BoundingBox *s) {
  const BoundingBox *t = &item->tiledIndexBox;
  switch (dir) {
  case 0: *s = {t->x1 + 1, t->y0, t->x1 + 1, t->y1}; break;
  case 1: *s = {t->x0 - 1, t->y0, t->x0 - 1, t->y1}; break;
  case 2: *s = {t->x0, t->y1 + 1, t->x1, t->y1 + 1}; break;
  default: *s = {t->x0, t->y0 - 1, t->x1, t->y0 - 1}; break;
  }
  if (s->x0 < 0 || s->y0 < 0 || s->x1 >= item->columns || s->y1 >= item->rows)
    Tiling_invalidate(s);
}

// Ties go to the lower number, that is right, left, down, up; -1 means that all four directions
// are closed.
static int lowestDirection(const int32_t diff[4]) {
  int best = -1;
  for (int d = 0; d < 4; d++)
    if (diff[d] != INT_MAX && (best < 0 || diff[d] < diff[best]))
      best = d;
  return best;
}

// Finds a rectangle of cells that all hold tiles, inside or around the best box. It keeps what is
// left of the previous rectangle, or starts from the first tile in the best box, then grows strip
// by strip, nearest side first.
void Tiling_Item_Internal_updateTiledIndexBox(Tiling_Item *item) {
  BoundingBox *t = &item->tiledIndexBox;
  if (!Tiling_indexValid(&item->bestIndexBox) || !item->grid) {
    Tiling_invalidate(t);
    return;
  }
  if (Tiling_indexValid(t))
    BoundingBox_intersect(t, &item->bestIndexBox);
  // Once the rectangle has lost touch with the visible cells, what was ready before says nothing
  // about what is shown now.
  if (!indexMeet(t, &item->visibleIndexBox))
    item->state &= ~(uint32_t)(Tiling_ItemState_HasReadyArea | Tiling_ItemState_WasSettled);
  if (!Tiling_indexValid(t)) {
    Tiling_invalidate(t);
    const BoundingBox *b = &item->bestIndexBox;
    for (int32_t r = b->y0; r <= b->y1 && !Tiling_indexValid(t); r++)
      for (int32_t c = b->x0; c <= b->x1; c++)
        if (Tiling_Item_getTile(item, c, r)) {
          *t = {c, r, c, r};
          break;
        }
    if (!Tiling_indexValid(t))
      return;
  }
  int32_t diff[4];
  for (int d = 0; d < 4; d++)
    diff[d] = extendDiff(item, d);
  for (;;) {
    int d = lowestDirection(diff);
    if (d < 0)
      break;
    BoundingBox s;
    stripOf(item, d, &s);
    bool full = Tiling_indexValid(&s);
    for (int32_t r = s.y0; full && r <= s.y1; r++)
      for (int32_t c = s.x0; c <= s.x1; c++)
        if (!Tiling_Item_getTile(item, c, r)) {
          full = false;
          break;
        }
    if (!full) {
      // The direction can stay closed for good: growth in other directions only lengthens this
      // strip, so the missing cell remains in it. Every pass either closes a direction or grows
      // the box inside the grid, so the loop ends.
      diff[d] = INT_MAX;
      continue;
    }
    BoundingBox_join(t, &s);
    // Growing one way moves that edge alone, so the other three distances still hold.
    diff[d] = extendDiff(item, d);
  }
}

// Rebuilds the state bits from the tiled and visible boxes, then the ready, pending and copy-back
// areas that depend on them. The state is stored directly, without calling the state handler.
void Tiling_Item_Internal_updateState(Tiling_Item *item, int outOfBlocks) {
  uint32_t s = item->state & ~(uint32_t)0x3E;
  bool visibleReady = indexInside(&item->tiledIndexBox, &item->visibleIndexBox);
  if (visibleReady)
    s |= Tiling_ItemState_VisibleReady;
  if (outOfBlocks)
    s |= Tiling_ItemState_OutOfBlocks;
  // Settled means that waiting longer brings nothing: either the tiles are there or no block is to
  // be had for them.
  if (s & (Tiling_ItemState_VisibleReady | Tiling_ItemState_OutOfBlocks))
    s |= Tiling_ItemState_VisibleSettled;
  if (visibleReady) {
    // Multiplied in 64 bits, and compared with tileCount to avoid walking the grid.
    bool all = (int64_t)item->tileCount == (int64_t)item->columns * item->rows;
    if (all)
      s |= Tiling_ItemState_AllReady;
  }
  if (s & (Tiling_ItemState_AllReady | Tiling_ItemState_OutOfBlocks))
    s |= Tiling_ItemState_AllSettled;
  if (visibleReady)
    s |= Tiling_ItemState_HasReadyArea;
  if (s & Tiling_ItemState_VisibleSettled)
    s |= Tiling_ItemState_WasSettled;
  // A group refresh is done when no visible tile is still refreshing; with nothing visible it is
  // done at once.
  if ((s & Tiling_ItemState_GroupRefresh) && !(s & Tiling_ItemState_GroupRefreshDone)) {
    bool refreshing = false;
    const BoundingBox *v = &item->visibleIndexBox;
    if (Tiling_indexValid(v))
      for (int32_t r = v->y0; r <= v->y1 && !refreshing; r++)
        for (int32_t c = v->x0; c <= v->x1; c++) {
          Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
          if (t && Tiling_Tile_refreshing(t)) {
            refreshing = true;
            break;
          }
        }
    if (!refreshing)
      s |= Tiling_ItemState_GroupRefreshDone;
  }
  item->state = s;
  if (s & Tiling_ItemState_HasReadyArea)
    item->readyIndexBox = item->tiledIndexBox;
  else
    Tiling_invalidate(&item->readyIndexBox);
  BoundingBox ready;
  Tiling_Item_Internal_convertIndexBoxToArea(item, &item->readyIndexBox, &ready);
  // Pending pixels must lie within ready tiles, so the area shrinks along with them.
  if (Tiling_areaValid(&item->pendingArea)) {
    BoundingBox_intersect(&item->pendingArea, &ready);
    if (!Tiling_areaValid(&item->pendingArea))
      Tiling_invalidate(&item->pendingArea);
  }
  if (Tiling_areaValid(&item->copyBackArea)) {
    BoundingBox idx;
    Tiling_Item_Internal_convertAreaToIndexBox(item, &item->copyBackArea, &idx);
    for (int32_t r = idx.y0; Tiling_indexValid(&idx) && r <= idx.y1; r++)
      for (int32_t c = idx.x0; c <= idx.x1; c++) {
        Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
        // One tile still marked CopiedBack keeps the copy-back area alive and leaves the pending
        // area as it is.
        if (t && t->score == Tiling_Score_CopiedBack)
          return;
      }
    // The last copied-back tile has been replaced, so the whole ready area becomes pending in one
    // step.
    Tiling_invalidate(&item->copyBackArea);
    item->pendingArea = ready;
  }
}

void Tiling_Item_Internal_setState(Tiling_Item *item, uint32_t state) {
  uint32_t old = item->state;
  item->state = state;
  // Called after the new state is stored and only for a real change; the handler gets both values.
  if (old != state && item->stateHandler)
    item->stateHandler(item->userData, item, old, state);
}

// Refreshes the chain without touching the grid, for changes that leave tile positions within the
// extent alone.
static void updateAll(Tiling_Item *item) {
  Tiling_Item_Internal_updateWindowRel(item);
  Tiling_Item_Internal_updateVisibleDerivedData(item);
  Tiling_Item_Internal_updateBestIndexBox(item);
  Tiling_Item_Internal_updateTiledIndexBox(item);
  Tiling_Item_Internal_updateState(item, 0);
}

// Refreshes the chain and replaces the grid. windowRel comes first because centring reads it.
// After an error the later steps still run, so that the tiled box and state match the missing
// grid.
int Tiling_Item_Internal_rebuildAll(Tiling_Item *item, int centre) {
  Tiling_Item_Internal_updateWindowRel(item);
  int err = Tiling_Item_Internal_updateTileDerivedData(item, centre);
  Tiling_Item_Internal_updateVisibleDerivedData(item);
  Tiling_Item_Internal_updateBestIndexBox(item);
  Tiling_Item_Internal_updateTiledIndexBox(item);
  Tiling_Item_Internal_updateState(item, 0);
  return err;
}

/* ---- geometry ---------------------------------------------------------------------------- */

int Tiling_Item_setExtent(Tiling_Item *item, const BoundingBox *extent, int32_t scaleX,
                          int32_t scaleY, int force) {
  Tiling_Context_lock(item->context);
  if (!force && BoundingBox_eq(extent, &item->extent) && scaleX == item->scaleX &&
      scaleY == item->scaleY) {
    Tiling_Context_unlock(item->context);
    return 0;
  }
  int32_t oldW = item->extentWidth, oldH = item->extentHeight;
  item->extent = *extent;
  int64_t w = (int64_t)extent->x1 - extent->x0, h = (int64_t)extent->y1 - extent->y0;
  // An empty or reversed extent counts as size 0.
  item->extentWidth = w > 0 ? Pal_saturate32(w) : 0;
  item->extentHeight = h > 0 ? Pal_saturate32(h) : 0;
  item->scaleX = scaleX;
  item->scaleY = scaleY;
  // New geometry gives an item whose rendering failed another try, since chooseSetup passes over
  // it while this bit is set.
  item->state &= ~(uint32_t)Tiling_ItemState_RenderFailed;
  int err = 0;
  if (item->zoomState != 0) {
    Tiling_Item_Internal_zoomDataUpdateScaledData(item);
  } else if (!force && item->extentWidth == oldW && item->extentHeight == oldH) {
    updateAll(item);
  } else {
    err = Tiling_Item_Internal_rebuildAll(item, 0);
  }
  Tiling_Item_Internal_signalThreadIfRequired(item);
  Tiling_Context_unlock(item->context);
  return err;
}

void Tiling_Item_setWindow(Tiling_Item *item, const BoundingBox *window) {
  Tiling_Context_lock(item->context);
  if (!BoundingBox_eq(window, &item->window)) {
    item->window = *window;
    int64_t w = (int64_t)window->x1 - window->x0, h = (int64_t)window->y1 - window->y0;
    item->xWeight = item->yWeight = 16;
    // In a window taller than wide, vertical distance weighs less, so tiles above and below are
    // drawn ahead sooner. 1080 by 1920 gives 17280 / 1920 = 9 against 16 across; 600 by 1600 would
    // give 6 and is raised to 8.
    if (w > 0 && h > 0 && w < h) {
      int64_t y = ceilDiv(16 * w, h);
      item->yWeight = (int32_t)(y < 8 ? 8 : y);
    }
    // The larger weighted window side; getThumbnailScore subtracts it, so thumbnails less than
    // about one window away rank as near.
    int64_t a = 16 * (w > 0 ? w : 0), b = (h > 0 ? h : 0) * item->yWeight;
    item->thumbScoreOffset = Pal_saturate32(a > b ? a : b);
    item->state &= ~(uint32_t)Tiling_ItemState_RenderFailed;
    if (item->zoomState == 0)
      updateAll(item);
  }
  Tiling_Item_Internal_signalThreadIfRequired(item);
  Tiling_Context_unlock(item->context);
}

int Tiling_Item_setRotation(Tiling_Item *item, int32_t rotation) {
  Tiling_Context_lock(item->context);
  int err = 0;
  if (rotation != item->rotation) {
    item->rotation = rotation;
    // -1 matches no real tile size, so updateBlockDims rebuilds even when the turned block has the
    // same dimensions, as with a half turn or square blocks. The old tiles were drawn for the old
    // rotation.
    item->tileWidth = item->tileHeight = -1;
    err = Tiling_Item_updateBlockDims(item);
    Tiling_Item_Internal_signalThreadIfRequired(item);
  }
  Tiling_Context_unlock(item->context);
  return err;
}

int32_t Tiling_Item_getRotation(Tiling_Item *item) { return item->rotation; }

// Needs the context lock held, as setRotation does. Without blocks the size becomes 0 and the item
// loses its grid.
int Tiling_Item_updateBlockDims(Tiling_Item *item) {
  int32_t bw = 0, bh = 0, tw, th;
  if (item->context->blocks)
    Tiling_Blocks_getDims(item->context->blocks, &bw, &bh);
  Wasp_Rotate_rotateDims(item->rotation, bw, bh, &tw, &th);
  if (tw == item->tileWidth && th == item->tileHeight)
    return 0;
  item->tileWidth = tw;
  item->tileHeight = th;
  if (item->zoomState == 0)
    return Tiling_Item_Internal_rebuildAll(item, 0);
  // Zooming is left for the rebuild and entered again afterwards, so that its data is made for the
  // new tile size. The rebuild's error takes precedence over the zoom's.
  int32_t saved = item->zoomState;
  if (Tiling_Item_Internal_setZoomState(item, 0) == 1)
    Error_setIgnoreErrOom();
  int err = Tiling_Item_Internal_rebuildAll(item, 0);
  int zerr = Tiling_Item_Internal_setZoomState(item, saved);
  return err ? err : zerr;
}

/* ---- scores ------------------------------------------------------------------------------ */

static int32_t axisScore(int32_t w0, int32_t w1, int32_t e0, int32_t e1, int32_t weight) {
  // Ends are exclusive, so ranges that merely touch do not overlap; they get gap 0 and so score 0,
  // the nearest off-screen score. Window 0 to 1000 and tile 1256 to 1512 with weight 16 give 256 *
  // 16 = 4096.
  if (w0 < e1 && e0 < w1)
    return Tiling_Score_Visible;
  int64_t gap = e0 >= w1 ? (int64_t)e0 - w1 : (int64_t)w0 - e1;
  if (gap > 0x3FFFFFE)
    return Tiling_Score_DistanceCap;
  int64_t v = gap * weight;
  return v > Tiling_Score_DistanceCap ? Tiling_Score_DistanceCap : (int32_t)v;
}

int32_t Tiling_Item_calculateTileScore(const Tiling_Item *item, int32_t column, int32_t row) {
  const BoundingBox *w = &item->windowRel;
  if (!Tiling_areaValid(w))
    return Tiling_Score_NoWindow;
  BoundingBox e;
  Tiling_Item_calculateTileExtent(item, column, row, &e);
  int32_t x = axisScore(w->x0, w->x1, e.x0, e.x1, item->xWeight);
  int32_t y = axisScore(w->y0, w->y1, e.y0, e.y1, item->yWeight);
  // Visible is below every distance, so the larger value is Visible only when both axes overlap.
  // Off screen, the farther axis decides: overlapping columns with a vertical gap of 100 at weight
  // 9 score 900.
  return x > y ? x : y;
}

int32_t Tiling_Item_getThumbnailScore(Tiling_Item *item) {
  // INT_MAX stands for "no thumbnail wanted", which getPriority relies on.
  if (!item->viewedContainer || (item->state & 0x80000))
    return INT_MAX;
  if (item->thumbScoreCache == Tiling_Score_Stale) {
    const BoundingBox *w = &item->windowRel, *e = &item->extent;
    if (!Tiling_areaValid(w) || !Tiling_areaValid(e)) {
      item->thumbScoreCache = INT_MAX;
    } else {
      int32_t dx = axisScore(w->x0, w->x1, e->x0, e->x1, item->xWeight);
      int32_t dy = axisScore(w->y0, w->y1, e->y0, e->y1, item->yWeight);
      // Visible is negative; overlapping counts as distance 0 here.
      if (dx < 0)
        dx = 0;
      if (dy < 0)
        dy = 0;
      // With the divisor 2 set at creation and an offset of 17280, distance 20000 gives 2720 / 2 =
      // 1360, and distance 0 gives -8640, which the next step makes -8634.
      int64_t s = ((int64_t)(dx > dy ? dx : dy) - item->thumbScoreOffset) / item->thumbScoreDivisor;
      if (s <= 0)
        s += 6;
      item->thumbScoreCache = Pal_saturate32(s);
    }
  }
  return item->thumbScoreCache;
}

// Tells whether the worker may have something to do for this item: 1 if so, -1 if not.
int Tiling_Item_getPriority(Tiling_Item *item) {
  if (Tiling_Item_getThumbnailScore(item) != INT_MAX)
    return 1;
  if (item->zoomState == 2)
    return 1;
  if (item->zoomState == 0 && item->grid && Tiling_areaValid(&item->windowRel))
    return 1;
  return -1;
}

void Tiling_Item_Internal_signalThreadIfRequired(Tiling_Item *item) {
  int p = Tiling_Item_getPriority(item);
  // -1 must not reach the cast: it would become the highest possible priority, and the worker's
  // priority is never lowered again.
  if (p != -1)
    Tiling_Context_processSignal(item->context, (uint32_t)p);
}

/* ---- choice ------------------------------------------------------------------------------ */

static void choose(Tiling_Item *item, int32_t score, int32_t column, int32_t row) {
  item->chosenScore = score;
  item->chosenColumn = column;
  item->chosenRow = row;
}

static void chooseNextTileExpand(Tiling_Item *item, int visibleOnly) {
  // No tile exists yet in the best box, so drawing starts at its top left cell.
  if (!Tiling_indexValid(&item->tiledIndexBox)) {
    const BoundingBox *b = &item->bestIndexBox;
    if (Tiling_indexValid(b))
      choose(item, Tiling_Item_calculateTileScore(item, b->x0, b->y0), b->x0, b->y0);
    return;
  }
  int32_t diff[4];
  for (int d = 0; d < 4; d++)
    diff[d] = extendDiff(item, d);
  // Looks at the strips in the order in which updateTiledIndexBox would grow, but leaves the box
  // alone. The first cell that is empty or holds a tile in need of refresh is taken, so finished
  // tiles tend to form one solid rectangle.
  for (;;) {
    int d = lowestDirection(diff);
    if (d < 0)
      return;
    BoundingBox s;
    stripOf(item, d, &s);
    for (int32_t r = s.y0; Tiling_indexValid(&s) && r <= s.y1; r++)
      for (int32_t c = s.x0; c <= s.x1; c++) {
        Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
        if (t && !Tiling_Tile_needsRefresh(t))
          continue;
        int32_t value = t ? Tiling_Tile_getScore(t) : Tiling_Item_calculateTileScore(item, c, r);
        // A negative score means visible, so visibleOnly passes over cells that are off screen.
        if (!visibleOnly || value < 0) {
          choose(item, value, c, r);
          return;
        }
      }
    diff[d] = INT_MAX;
  }
}

// Records the best cell for the next job, or INT_MAX with -1, -1 when there is none; it must run
// before chooseGetScore and chooseSelect. The urgent pass looks at copied-back tiles, then at
// visible gaps. The other pass looks at refreshes inside the tiled box, then at any gap around it.
void Tiling_Item_chooseSetup(Tiling_Item *item, int urgent) {
  choose(item, INT_MAX, -1, -1);
  if ((item->state & Tiling_ItemState_RenderFailed) || item->zoomState != 0 || !item->grid ||
      !Tiling_areaValid(&item->windowRel))
    return;
  if (urgent) {
    if (Tiling_areaValid(&item->copyBackArea)) {
      BoundingBox idx;
      Tiling_Item_Internal_convertAreaToIndexBox(item, &item->copyBackArea, &idx);
      for (int32_t r = idx.y0; Tiling_indexValid(&idx) && r <= idx.y1; r++)
        for (int32_t c = idx.x0; c <= idx.x1; c++) {
          Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
          if (t && t->score == Tiling_Score_CopiedBack) {
            choose(item, Tiling_Score_CopiedBack, c, r);
            return;
          }
        }
    }
    chooseNextTileExpand(item, 1);
    return;
  }
  const BoundingBox *tb = &item->tiledIndexBox;
  int32_t best = INT_MAX, bc = -1, br = -1;
  for (int32_t r = tb->y0; Tiling_indexValid(tb) && r <= tb->y1; r++)
    for (int32_t c = tb->x0; c <= tb->x1; c++) {
      Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
      if (!t)
        continue;
      bool refreshing = Tiling_Tile_refreshing(t);
      if (!refreshing && !Tiling_Tile_needsRefresh(t))
        continue;
      int32_t v = Tiling_Tile_getScore(t);
      // Among visible tiles, finishing a refresh already begun (-2) comes before starting another
      // (-1); off-screen tiles follow by distance.
      if (v < 0)
        v = refreshing ? -2 : -1;
      if (bc < 0 || v < best) {
        best = v;
        bc = c;
        br = r;
      }
      // This leaves just the row, but nothing ranks below -2 and the comparison is strict, so
      // later rows cannot replace the choice.
      if (v == -2)
        break;
    }
  if (bc >= 0)
    choose(item, best, bc, br);
  else
    chooseNextTileExpand(item, 0);
}

int32_t Tiling_Item_chooseGetScore(const Tiling_Item *item) { return item->chosenScore; }

int Tiling_Item_chooseSelect(Tiling_Item *item, int32_t *column, int32_t *row) {
  if (!item->grid)
    return 0;
  int32_t c = item->chosenColumn, r = item->chosenRow;
  // A cell that already holds a tile needs no search for a block; an empty one is accepted only if
  // a block can be found at its score.
  if (!Tiling_Item_getTile(item, c, r)) {
    BoundingBox e;
    Tiling_Item_calculateTileExtent(item, c, r, &e);
    int32_t w, h, slot, count;
    // Blocks are stored unrotated, so the tile's clipped size is turned back before the search.
    Wasp_Rotate_rotateDims(item->rotation, e.x1 - e.x0, e.y1 - e.y0, &w, &h);
    Tiling_Block *block;
    Tiling_Blocks *blocks = item->context->blocks;
    if (!blocks || c < 0 || r < 0 || c >= item->columns || r >= item->rows ||
        !Tiling_Blocks_find(blocks, item, item->chosenScore, w, h, &block, &slot, &count)) {
      // The choice is withdrawn, so chooseGetScore now reports INT_MAX; column and row are left
      // unset when 0 is returned.
      choose(item, INT_MAX, -1, -1);
      return 0;
    }
  }
  *column = c;
  *row = r;
  return 1;
}
