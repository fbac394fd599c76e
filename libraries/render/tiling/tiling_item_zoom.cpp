// Tiled views while zooming: the old grid drawn scaled, and the copy-back of
// old tiles into the new grid when the zoom ends; see tiling_item.h.
#include "libraries/render/tiling/tiling_item.h"

#include <limits.h>

#include "libraries/display/context.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/render/tiling/tiling_blocks.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_tile.h"

// Keeps a tiled view drawable while its scale changes, then moves the old picture into the new
// grid. Entering a zoom moves the item's grid into item->zoom with its scale, offsets and ready
// box, and drawing stretches those old cells between scaled edges. In state 2 the process call
// picks a missing new cell and the copy-back call fills it by rendering the old cells into it. A
// counter per old cell tells how many new cells still need it, and its tile goes at zero. The edge
// tables hold for one item scale and must be recomputed when that changes.
static Tiling_Tile *oldCell(Tiling_Item *item, int32_t i, int32_t j) {
  const Tiling_ZoomData *z = &item->zoom;
  return Tiling_Grid_at(z->oldGrid, z->oldColumns, z->oldRows, i, j);
}

// Destroys the old cell's tile, if any.
static void dropOldCell(Tiling_Item *item, int32_t i, int32_t j) {
  // The cell is cleared along with the tile, because later draws and the final grid destruction
  // still walk this grid.
  Tiling_ZoomData *z = &item->zoom;
  if (!oldCell(item, i, j))
    return;
  Tiling_Tile_destroy(z->oldGrid[j][i]);
  z->oldGrid[j][i] = nullptr;
}

// The counter of old cell (i, j) of the old index box.
static int32_t *oldCounter(Tiling_ZoomData *z, int32_t i, int32_t j) {
  // Counters cover only the index box, row by row, and both box ends are inclusive. With a box
  // from (2, 1) to (5, 3) a row has 4 counters, so cell (3, 2) is at 1 * 4 + 1 = 5. The cell must
  // lie inside the box.
  const BoundingBox &b = z->oldIndexBox;
  return &z->counters[(size_t)(j - b.y0) * (size_t)(b.x1 - b.x0 + 1) + (size_t)(i - b.x0)];
}

// Frees the old grid with its tiles, the edge tables and the counters, and leaves the structure
// ready for another zoom.
void Tiling_Item_Internal_zoomDataDestroy(Tiling_Item *item) {
  Tiling_ZoomData *z = &item->zoom;
  Tiling_Grid_destroy(z->oldGrid, z->oldColumns, z->oldRows);
  Pal_Mem_free(z->columnEdges);
  Pal_Mem_free(z->rowEdges);
  Pal_Mem_free(z->counters);
  *z = Tiling_ZoomData{};
  // The reset leaves the boxes zeroed, and as index boxes include their far end, a zeroed one
  // would name cell (0, 0). They are therefore marked invalid explicitly.
  Tiling_invalidate(&z->oldIndexBox);
  Tiling_invalidate(&z->oldCopyBackArea);
}

// Scales a position from the old scale to the new one and clamps it to 0..limit. The product is
// formed in 64 bits so that large positions don't overflow. Position 256 at scale 150 from 100
// gives 384, or 300 when the limit is 300. An old scale of zero leaves the position unscaled.
static int32_t scaleEdge(int64_t position, int32_t scale, int32_t oldScale, int32_t limit) {
  int64_t edge = oldScale ? position * scale / oldScale : position;
  return (int32_t)(edge < 0 ? 0 : edge > limit ? limit : edge);
}

// Recomputes the old extent's size at the item's current scale and the scaled edge of each old
// column and row.
void Tiling_Item_Internal_zoomDataUpdateScaledData(Tiling_Item *item) {
  Tiling_ZoomData *z = &item->zoom;
  z->scaledOldWidth = z->oldScaleX ? (int32_t)((int64_t)item->scaleX * z->oldExtentWidth / z->oldScaleX) : 0;
  z->scaledOldHeight = z->oldScaleY ? (int32_t)((int64_t)item->scaleY * z->oldExtentHeight / z->oldScaleY) : 0;
  const BoundingBox *ob = &z->oldIndexBox, *cb = &z->oldCopyBackArea;
  if (!Tiling_indexValid(ob) || !z->columnEdges || !z->rowEdges)
    return;
  bool clip = Tiling_areaValid(cb);
  // Runs one past the last column, since entry i + 1 is the right edge of cell i. Neighbours share
  // that one rounded value, so they meet without gap or overlap.
  for (int32_t i = ob->x0; i <= ob->x1 + 1; i++) {
    // The position is relative to the old extent. Column 2 with 256 wide tiles and an old offset
    // of 100 starts at 412, which at scale 150 from 100 becomes 618.
    int64_t p = (int64_t)i * item->tileWidth - z->oldOffsetX;
    // Clipping happens before scaling, in old pixels. Cells wholly outside the copy-back area
    // collapse to zero width on its border.
    if (clip)
      p = p < cb->x0 ? cb->x0 : p > cb->x1 ? cb->x1 : p;
    z->columnEdges[i] = scaleEdge(p, item->scaleX, z->oldScaleX, z->scaledOldWidth);
  }
  for (int32_t j = ob->y0; j <= ob->y1 + 1; j++) {
    int64_t p = (int64_t)j * item->tileHeight - z->oldOffsetY;
    if (clip)
      p = p < cb->y0 ? cb->y0 : p > cb->y1 ? cb->y1 : p;
    z->rowEdges[j] = scaleEdge(p, item->scaleY, z->oldScaleY, z->scaledOldHeight);
  }
}

// The old cells whose scaled spans meet a relative area.
static void oldCellsUnder(const Tiling_Item *item, const BoundingBox *area, BoundingBox *out) {
  // Returns an inclusive box of cell indices, or an invalid box when nothing meets the area. Spans
  // that only touch the area's border don't count. The edge tables must be up to date.
  const Tiling_ZoomData *z = &item->zoom;
  *out = z->oldIndexBox;
  if (!z->oldGrid || !Tiling_indexValid(out))
    return;
  BoundingBox b;
  // The searches below rely on an invalid box starting above any index, so that the first match
  // sets the lower end.
  Tiling_invalidate(&b);
  for (int32_t i = out->x0; i <= out->x1; i++)
    if (z->columnEdges[i] < area->x1 && area->x0 < z->columnEdges[i + 1]) {
      if (b.x0 > i) b.x0 = i;
      b.x1 = i;
    }
  for (int32_t j = out->y0; j <= out->y1; j++)
    if (z->rowEdges[j] < area->y1 && area->y0 < z->rowEdges[j + 1]) {
      if (b.y0 > j) b.y0 = j;
      b.y1 = j;
    }
  // A match in columns but not in rows leaves a half-filled box, which is reset as a whole.
  if (!Tiling_indexValid(&b))
    Tiling_invalidate(&b);
  *out = b;
}

// Sets the state without checking the transition. State 0 discards the old grid; any other state
// captures the current grid unless one is already held, so going from 1 to 2 keeps the grid taken
// at the start. Returns 1 when the edge tables can't be allocated.
int Tiling_Item_Internal_setZoomState(Tiling_Item *item, int32_t state) {
  item->zoomState = state;
  Tiling_ZoomData *z = &item->zoom;
  if (state == 0) {
    Tiling_Item_Internal_zoomDataDestroy(item);
    return 0;
  }
  if (z->oldGrid)
    return 0;
  int err = 0;
  // The running job is shut down before the grid changes owner and some of its tiles are
  // destroyed.
  if (item->jobInProgress) {
    Tiling_Context_shutdownCurrent(item->context);
    item->jobInProgress = 0;
  }
  z->oldExtentWidth = item->extentWidth;
  z->oldExtentHeight = item->extentHeight;
  z->oldOffsetX = item->offsetX;
  z->oldOffsetY = item->offsetY;
  z->oldScaleX = item->scaleX;
  z->oldScaleY = item->scaleY;
  z->oldIndexBox = item->readyIndexBox;
  // An area kept by an earlier copy-back limits what the old tiles can show, so it is carried
  // along as the clip for their edges.
  z->oldCopyBackArea = item->copyBackArea;
  if (Tiling_indexValid(&z->oldIndexBox) && item->grid) {
    z->oldGrid = item->grid;
    z->oldColumns = item->columns;
    z->oldRows = item->rows;
    // Ownership has moved to the zoom data. Were the pointer left in place, the grid destruction
    // below would free the tiles just saved.
    item->grid = nullptr;
    item->columns = item->rows = 0;
    item->tileCount = 0;
    z->columnEdges = (int32_t *)Pal_Mem_calloc((size_t)z->oldColumns + 1, sizeof(int32_t));
    z->rowEdges = (int32_t *)Pal_Mem_calloc((size_t)z->oldRows + 1, sizeof(int32_t));
    // On failure the captured tiles are given up too. The state stays set, and zoomed drawing
    // finds no old grid and draws nothing.
    if (!z->columnEdges || !z->rowEdges) {
      Tiling_Item_Internal_zoomDataDestroy(item);
      err = 1;
    } else {
      // Only tiles inside the ready box are kept, rescored as old-zoom tiles. The others are
      // destroyed here, which releases their block slots. A row pointer may be null and is
      // skipped.
      for (int32_t j = 0; j < z->oldRows; j++)
        for (int32_t i = 0; z->oldGrid[j] && i < z->oldColumns; i++) {
          Tiling_Tile *t = z->oldGrid[j][i];
          if (!t)
            continue;
          if (i >= z->oldIndexBox.x0 && i <= z->oldIndexBox.x1 && j >= z->oldIndexBox.y0 &&
              j <= z->oldIndexBox.y1)
            t->score = Tiling_Score_OldZoom;
          else
            dropOldCell(item, i, j);
        }
    }
  }
  Tiling_Item_Internal_destroyGrid(item);
  // Bits 1 to 5 of the state go together with the index boxes below, as both described the grid
  // that has just been taken away.
  item->state &= ~(uint32_t)0x3E;
  Tiling_invalidate(&item->bestIndexBox);
  Tiling_invalidate(&item->visibleIndexBox);
  Tiling_invalidate(&item->tiledIndexBox);
  Tiling_invalidate(&item->readyIndexBox);
  Tiling_invalidate(&item->copyBackArea);
  // The item still has the scale just recorded, so the first edges come out unscaled.
  Tiling_Item_Internal_zoomDataUpdateScaledData(item);
  return err;
}

int Tiling_Item_setZoomState(Tiling_Item *item, int32_t zoomState) {
  Tiling_Context_lock(item->context);
  int err = 0;
  // State 2 is accepted only from state 1; the other states are accepted whenever they differ from
  // the current one. A request to go from 0 straight to 2 is ignored and returns 0.
  if ((zoomState == 2 && item->zoomState == 1) || (zoomState != 2 && zoomState != item->zoomState)) {
    err = Tiling_Item_Internal_setZoomState(item, zoomState);
    if (zoomState == 0) {
      if (err == 1)
        Error_setIgnoreErrOom();
      // Leaving the zoom discards the old tiles, so the item's own grid has to be rebuilt at the
      // current scale. The result of the rebuild is what the caller gets.
      err = Tiling_Item_Internal_rebuildAll(item, 1);
    }
  }
  Tiling_Item_Internal_signalThreadIfRequired(item);
  Tiling_Context_unlock(item->context);
  return err;
}

// Reports the current and the captured scales under the context lock. Outside a zoom the results
// are zero, and null outputs are skipped.
void Tiling_Item_getZoomStateData(Tiling_Item *item, int32_t *scaleX, int32_t *scaleY,
                                  int32_t *oldScaleX, int32_t *oldScaleY) {
  Tiling_Context_lock(item->context);
  bool z = item->zoomState != 0;
  if (scaleX) *scaleX = z ? item->scaleX : 0;
  if (scaleY) *scaleY = z ? item->scaleY : 0;
  if (oldScaleX) *oldScaleX = z ? item->zoom.oldScaleX : 0;
  if (oldScaleY) *oldScaleY = z ? item->zoom.oldScaleY : 0;
  Tiling_Context_unlock(item->context);
}

// Draws the old cells that meet the area, stretched to the current scale. With the GPU it queues
// one model per tile on modelList, otherwise it copies scaled pixels into the screen.
int Tiling_Item_Internal_renderZoomed(Tiling_Item *item, Wasp_Screen *screen, const Point *origin,
                                      const BoundingBox *area, DblList *modelList) {
  Tiling_ZoomData *z = &item->zoom;
  if (!z->oldGrid)
    return 0;
  int32_t ox = origin->x, oy = origin->y;
  // From here on coordinates are relative to the view's origin, as the edge tables are, and are
  // limited to the scaled old extent.
  BoundingBox rel = {area->x0 - ox, area->y0 - oy, area->x1 - ox, area->y1 - oy};
  BoundingBox all = {0, 0, z->scaledOldWidth, z->scaledOldHeight}, cells;
  BoundingBox_intersect(&rel, &all);
  if (!Tiling_areaValid(&rel))
    return 0;
  oldCellsUnder(item, &rel, &cells);
  bool gpu = Wasp_Screen_getUsingGpu(screen);
  int32_t W = Wasp_Screen_getRotWidth(screen), H = Wasp_Screen_getRotHeight(screen);
  int32_t tw = item->tileWidth, th = item->tileHeight;
  Tiling_Context *ctx = item->context;
  for (int32_t j = cells.y0; Tiling_indexValid(&cells) && j <= cells.y1; j++)
    for (int32_t i = cells.x0; i <= cells.x1; i++) {
      Tiling_Tile *tile = oldCell(item, i, j);
      if (!tile)
        continue;
      // S is the cell in old, unscaled pixels and D the same cell at the current scale. Border
      // cells may hang over the old extent, so S is clamped to it.
      BoundingBox S = {i * tw - z->oldOffsetX, j * th - z->oldOffsetY, (i + 1) * tw - z->oldOffsetX,
                       (j + 1) * th - z->oldOffsetY};
      // The unclamped corner is kept, because the position inside the tile's bitmap is measured
      // from it.
      int32_t sx0 = S.x0, sy0 = S.y0;
      if (S.x0 < 0) S.x0 = 0;
      if (S.y0 < 0) S.y0 = 0;
      if (S.x1 > z->oldExtentWidth) S.x1 = z->oldExtentWidth;
      if (S.y1 > z->oldExtentHeight) S.y1 = z->oldExtentHeight;
      int32_t sw = S.x1 - S.x0, sh = S.y1 - S.y0;
      BoundingBox D = {z->columnEdges[i], z->rowEdges[j], z->columnEdges[i + 1], z->rowEdges[j + 1]};
      if (sw <= 0 || sh <= 0 || !Tiling_areaValid(&D))
        continue;
      if (gpu) {
        Gpu_Model *model;
        BoundingBox T, V;
        Tiling_Tile_getModel(tile, &model, &T);
        if (!model->texture)
          continue;
        int32_t tx, ty;
        // Translates the cell's position into the rotated screen's axes and picks the matching
        // corner of the texture slot. Without rotation y counts from the far edge: height 800,
        // origin 10 and a bottom at 256 give 800 - 10 - 256 = 534. Quarter turns swap sw and sh in
        // V.
        switch (Wasp_Screen_getRotation(screen)) {
        case 1: tx = oy + D.y0, ty = ox + D.x0; V = {T.x0, T.y1 - sw, T.x0 + sh, T.y1}; break;
        case 2: tx = W - ox - D.x1, ty = oy + D.y0; V = {T.x1 - sw, T.y1 - sh, T.x1, T.y1}; break;
        case -1: tx = W - oy - D.y1, ty = H - ox - D.x1; V = {T.x1 - sh, T.y0, T.x1, T.y0 + sw}; break;
        default: tx = ox + D.x0, ty = H - oy - D.y1; V = {T.x0, T.y0, T.x0 + sw, T.y0 + sh}; break;
        }
        // The matrix is 16.16 fixed point. A cell 256 pixels wide drawn 384 wide gets 98304, which
        // is 1.5. The offsets are multiplied, not shifted, as they can be negative.
        Wasp_Transform t = {(int32_t)(((int64_t)(D.x1 - D.x0) << 16) / sw), 0, 0,
                            (int32_t)(((int64_t)(D.y1 - D.y0) << 16) / sh), tx * 0x10000,
                            ty * 0x10000};
        Tiling_Tile_setupVertexBuffer(tile, &V, 0, 0);
        if (!model->vertexBuffer)
          continue;
        Gpu_setup2DModel(model, 255, &t);
        Tiling_Item_Internal_drawModel(model, modelList);
        continue;
      }
      // The edges in D were clipped to this area before scaling, so the source must be clipped the
      // same way to keep the stretch factor right.
      if (Tiling_areaValid(&z->oldCopyBackArea))
        BoundingBox_intersect(&S, &z->oldCopyBackArea);
      if (!Tiling_areaValid(&S))
        continue;
      BoundingBox slot, R;
      Wasp_Bitmap *bm = Tiling_Item_Internal_eyeBitmap(tile, screen, &slot);
      if (!bm)
        continue;
      Wasp_Bitmap_setRotation(bm, item->rotation);
      Wasp_Rotate_rotateBox(&slot, &R, bm, 1);
      // Moves S from extent to bitmap coordinates. If the cell began at -40 and was clamped to 0,
      // with the slot at 512, the source starts at 0 + 512 + 40 = 552.
      BoundingBox src = {S.x0 + R.x0 - sx0, S.y0 + R.y0 - sy0, S.x1 + R.x0 - sx0, S.y1 + R.y0 - sy0};
      BoundingBox dst = {D.x0 + ox, D.y0 + oy, D.x1 + ox, D.y1 + oy};
      uint32_t flags = Wasp_Screen_getFlags(screen);
      Wasp_Bitmap_copyAreaScaledStereo(Tiling_Context_getKelda(ctx), flags, flags,
                                       Wasp_Screen_getAsBitmap(screen), nullptr, &dst, area, bm,
                                       nullptr, &src, -1, 0, Tiling_Context_getBmTmpIn(ctx),
                                       Tiling_Context_getBmTmpOut(ctx));
    }
  return 0;
}

// Drops counters of the old cells under a new cell's extent; old tiles no
// new cell needs any more are destroyed.
static void releaseOldCells(Tiling_Item *item, const BoundingBox *e) {
  Tiling_ZoomData *z = &item->zoom;
  BoundingBox cells;
  oldCellsUnder(item, e, &cells);
  // The counters exist only while a copy-back runs.
  if (!z->counters)
    return;
  for (int32_t j = cells.y0; Tiling_indexValid(&cells) && j <= cells.y1; j++)
    for (int32_t i = cells.x0; i <= cells.x1; i++) {
      int32_t *n = oldCounter(z, i, j);
      // A cell needed by two new cells goes from 2 to 1 and then to 0, and only the second step
      // destroys its tile. Cells already at zero are left alone.
      if (*n > 0 && --*n == 0)
        dropOldCell(item, i, j);
    }
}

// Ends the copy-back and the zoom. With keepArea the copied tiles stay in the new grid and the
// area stays valid; without it they are destroyed and the area is invalidated.
static void zoomDataProcessEnd(Tiling_Item *item, int keepArea) {
  Tiling_ZoomData *z = &item->zoom;
  BoundingBox idx;
  // The index box must be taken before the area may be invalidated, since it tells which new cells
  // to visit.
  Tiling_Item_Internal_convertAreaToIndexBox(item, &item->copyBackArea, &idx);
  z->copyBackRunning = 0;
  Pal_Mem_free(z->counters);
  z->counters = nullptr;
  if (!keepArea)
    Tiling_invalidate(&item->copyBackArea);
  bool kept = Tiling_areaValid(&item->copyBackArea);
  for (int32_t r = idx.y0; Tiling_indexValid(&idx) && r <= idx.y1; r++)
    for (int32_t c = idx.x0; c <= idx.x1; c++) {
      Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
      if (!t)
        continue;
      if (kept) {
        t->score = Tiling_Score_CopiedBack;
      } else {
        Tiling_Tile_destroy(t);
        Tiling_Item_putTile(item, c, r, nullptr); // its row is there: no failure
      }
    }
  // State 0 frees whatever is left of the old grid and its edge tables.
  if (Tiling_Item_Internal_setZoomState(item, 0) == 1)
    Error_setIgnoreErrOom();
  if (kept) {
    Tiling_Item_Internal_updateTiledIndexBox(item);
    Tiling_Item_Internal_updateState(item, 0);
  }
}

// Names the next new cell to fill and its score. All three outputs stay -1 when there is nothing
// to copy. The first call in state 2 also sets the copy-back up.
void Tiling_Item_zoomStateProcess(Tiling_Item *item, int32_t *score, int32_t *column,
                                  int32_t *row) {
  *score = *column = *row = -1;
  if (item->zoomState != 2)
    return;
  Tiling_ZoomData *z = &item->zoom;
  if (!z->copyBackRunning) {
    // The new grid and its visible box must exist before the overlap with the old picture can be
    // worked out.
    if (Tiling_Item_Internal_rebuildAll(item, 1) == 1)
      Error_setIgnoreErrOom();
    bool started = false;
    if (item->copyBackAllowed && z->oldGrid && item->grid) {
      BoundingBox visible, old, cb;
      Tiling_Item_Internal_convertIndexBoxToArea(item, &item->visibleIndexBox, &visible);
      const BoundingBox *ob = &z->oldIndexBox;
      // The outer edges of the old index box bound the old picture at the current scale, in the
      // same coordinates as the new visible area.
      old = {z->columnEdges[ob->x0], z->rowEdges[ob->y0], z->columnEdges[ob->x1 + 1],
             z->rowEdges[ob->y1 + 1]};
      BoundingBox_intersect2(&visible, &old, &cb);
      if (Tiling_areaValid(&visible) && Tiling_areaValid(&cb)) {
        // Counters for the old index box's cells alone: those outside it
        // hold no tile.
        z->counters = (int32_t *)Pal_Mem_calloc((size_t)(ob->x1 - ob->x0 + 1) * (size_t)(ob->y1 - ob->y0 + 1),
                                                sizeof(int32_t));
        if (!z->counters) {
          Error_setIgnoreErrOom();
        } else {
          item->copyBackArea = cb;
          z->copyBackRunning = 1;
          started = true;
          BoundingBox idx;
          Tiling_Item_Internal_convertAreaToIndexBox(item, &cb, &idx);
          // Each new cell in the area adds one to every old cell beneath it. The copy-back later
          // takes the same amounts off again through the same overlap test.
          for (int32_t r = idx.y0; Tiling_indexValid(&idx) && r <= idx.y1; r++)
            for (int32_t c = idx.x0; c <= idx.x1; c++) {
              if (c < 0 || r < 0 || c >= item->columns || r >= item->rows)
                continue;
              BoundingBox e, cells;
              Tiling_Item_calculateTileExtent(item, c, r, &e);
              oldCellsUnder(item, &e, &cells);
              for (int32_t j = cells.y0; Tiling_indexValid(&cells) && j <= cells.y1; j++)
                for (int32_t i = cells.x0; i <= cells.x1; i++)
                  (*oldCounter(z, i, j))++;
            }
          // Old tiles under no new cell are destroyed at once, which gives their slots back before
          // the first copy.
          for (int32_t j = ob->y0; j <= ob->y1; j++)
            for (int32_t i = ob->x0; i <= ob->x1; i++)
              if (*oldCounter(z, i, j) == 0)
                dropOldCell(item, i, j);
        }
      }
    }
    // Nothing can be copied, so the zoom ends here and the rebuilt grid takes over.
    if (!started) {
      Tiling_Item_Internal_setZoomState(item, 0);
      return;
    }
  }
  BoundingBox idx;
  Tiling_Item_Internal_convertAreaToIndexBox(item, &item->copyBackArea, &idx);
  int32_t best = -1;
  for (int32_t r = idx.y0; Tiling_indexValid(&idx) && r <= idx.y1; r++)
    for (int32_t c = idx.x0; c <= idx.x1; c++) {
      if (c < 0 || r < 0 || c >= item->columns || r >= item->rows || Tiling_Item_getTile(item, c, r))
        continue;
      BoundingBox e, cells;
      Tiling_Item_calculateTileExtent(item, c, r, &e);
      oldCellsUnder(item, &e, &cells);
      // Counts the old tiles that filling this cell would set free. Old cells with counters 1, 1,
      // 2 and 3 give 2. Preferring high values releases slots early.
      int32_t value = 0;
      for (int32_t j = cells.y0; Tiling_indexValid(&cells) && j <= cells.y1; j++)
        for (int32_t i = cells.x0; i <= cells.x1; i++)
          value += *oldCounter(z, i, j) == 1;
      // Starting from -1 lets a cell with value 0 be chosen. Of equal cells the first in row order
      // wins.
      if (value > best) {
        best = value;
        *score = value;
        *column = c;
        *row = r;
      }
    }
  // No cell of the area lacks a tile any more, so the copy-back is complete and its result is
  // kept.
  if (best < 0)
    zoomDataProcessEnd(item, 1);
}

// Fills one new cell from the old tiles. Running out of slots or memory for the tile ends the
// whole copy-back, dropping the cells copied so far, and still returns 0.
int Tiling_Item_zoomStateCopyback(Tiling_Item *item, int32_t column, int32_t row,
                                  Wasp_Screen *workScreen) {
  Tiling_Context *ctx = item->context;
  BoundingBox e, c;
  Tiling_Item_calculateTileExtent(item, column, row, &e);
  BoundingBox_intersect2(&e, &item->copyBackArea, &c);
  int32_t cw = c.x1 - c.x0, ch = c.y1 - c.y0;
  // The negative origin puts the clipped cell's corner at (0, 0) of the target. A clip from (300,
  // 200) to (512, 456) gives origin (-300, -200) and an area of 212 by 256.
  Point origin = {-c.x0, -c.y0};
  BoundingBox area = {0, 0, cw, ch};
  bool gpu = Gpu_isEnabled();
  uint32_t mode = 0;
  Wasp_Screen *le = nullptr, *re = nullptr;
  if (workScreen)
    Wasp_Screen_getStereo(workScreen, &mode, &le, &re);
  bool both = (mode & Wasp_Screen_StereoMask) == 14 && le && re;
  // Without the GPU the old tiles are rendered to the work screen first and released straight
  // after, so their slots can already serve the search for the new tile's slot below.
  if (!gpu && workScreen) {
    Wasp_Screen_setRotation(workScreen, item->rotation);
    if (both) {
      Tiling_Item_render(item, le, &origin, &area, nullptr);
      Tiling_Item_render(item, re, &origin, &area, nullptr);
    } else {
      Tiling_Item_render(item, workScreen, &origin, &area, nullptr);
    }
    releaseOldCells(item, &e);
  }
  int32_t w, h, slot, count;
  Wasp_Rotate_rotateDims(item->rotation, e.x1 - e.x0, e.y1 - e.y0, &w, &h);
  // With the GPU the slot is requested at the block dimensions instead of the cell's rotated size.
  if (gpu && ctx->blocks)
    Tiling_Blocks_getDims(ctx->blocks, &w, &h);
  Tiling_Block *block;
  Tiling_Tile *tile;
  if (!ctx->blocks || !workScreen ||
      !Tiling_Blocks_find(ctx->blocks, item, Tiling_Score_CopiedBack, w, h, &block, &slot, &count)) {
    zoomDataProcessEnd(item, 0);
    return 0;
  }
  Tiling_Item_Internal_asyncDestroyTiles(block, slot, count);
  if (Tiling_Tile_create(item, column, row, block, slot, Tiling_Score_CopiedBack, &tile)) {
    Error_setIgnoreErrOom();
    zoomDataProcessEnd(item, 0);
    return 0;
  }
  if (Tiling_Item_putTile(item, column, row, tile)) {
    // The tile never reached the grid, so ending the copy-back wouldn't find it and it must be
    // destroyed here.
    Tiling_Tile_destroy(tile);
    Error_setIgnoreErrOom();
    zoomDataProcessEnd(item, 0);
    return 0;
  }
  if (gpu) {
    Gpu_Model *model;
    BoundingBox T;
    Tiling_Tile_getModel(tile, &model, &T);
    // The model was fetched while the block had no texture, so a texture created now must be
    // stored in both places.
    if (!block->texture) {
      block->texture = Gpu_createRenderTargetTexture(ctx->blocks->width, ctx->blocks->height);
      model->texture = block->texture;
    }
    if (block->texture && !Gpu_isLockedTexture(block->texture))
      Gpu_lockTexture(block->texture);
    Wasp_Screen *screen = nullptr;
    int err = block->texture
                  ? Wasp_Screen_create(Tiling_Context_getKelda(ctx), &screen, ctx->blocks->width,
                                       ctx->blocks->height, workScreen->colour.format, 1,
                                       workScreen->colour.pixels)
                  : 1;
    if (err)
      return err;
    Gpu_setRenderTarget(block->texture);
    Wasp_Screen_setUsingGpu(screen, 1);
    Wasp_Screen_setRotation(screen, Wasp_Screen_getRotation(workScreen));
    Tiling_Item_render(item, screen, &origin, &area, nullptr);
    Wasp_Screen_destroy(screen);
    Gpu_setRenderTarget(nullptr);
    // Setting up keeps a buffer that is still cached, so the old one is removed to force a new one
    // with the clip's offsets.
    Gpu_destroyVertexBuffer(model->vertexBuffer);
    model->vertexBuffer = nullptr;
    Tiling_Tile_setupVertexBuffer(tile, &T, c.x0 - e.x0, e.y1 - c.y1);
    // The old cells were the source of the render into the texture, so they are released only now.
    releaseOldCells(item, &e);
  } else {
    Wasp_Bitmap *left, *right;
    BoundingBox S, R;
    Tiling_Tile_getBitmap(tile, &left, &right, &S);
    if (left) {
      Wasp_Bitmap_setRotation(left, item->rotation);
      if (right)
        Wasp_Bitmap_setRotation(right, item->rotation);
      Wasp_Rotate_rotateBox(&S, &R, left, 1);
      const Wasp_Bitmap *src = both ? Wasp_Screen_getAsBitmap(le) : Wasp_Screen_getAsBitmap(workScreen);
      const Wasp_Bitmap *srcRight = both ? Wasp_Screen_getAsBitmap(re) : nullptr;
      // The clipped part goes to its own place inside the slot. With the cell at 256 and the clip
      // at 300, the pixels start 44 to the right of the slot's corner.
      BoundingBox dst = {R.x0 + c.x0 - e.x0, R.y0 + c.y0 - e.y0, 0, 0};
      dst.x1 = dst.x0 + cw;
      dst.y1 = dst.y0 + ch;
      Wasp_Bitmap_copyAreaStereo(Wasp_Screen_getFlags(workScreen), left, srcRight ? right : nullptr,
                                 &dst, nullptr, src, srcRight, 0, 0, ctx->brush);
    }
  }
  Tiling_Tile_addToNeedsRefreshArea(tile, &e);
  return 0;
}
