// Tiled views: drawing, content changes, thumbnails viewed and the job steps
// of the tiling thread; see tiling_item.h.
#include "libraries/render/tiling/tiling_item.h"

#include <limits.h>

#include "libraries/display/context.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/render/tiling/tiling_blocks.h"
#include "libraries/render/tiling/tiling_container.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_tile.h"


/* ---- the view's side ------------------------------------------------------------------- */

void Tiling_Item_claim(Tiling_Item *item, BoundingBox *area, Wasp_Bitmap **thumbnail,
                       Gpu_Model **gpuData) {
  // The lock is taken here and stays held on return, because the thumbnail, the GPU data and the
  // tiles behind the area may only be used until Tiling_Item_release unlocks. Each call therefore
  // needs exactly one matching release.
  Tiling_Context_lock(item->context);
  const Tiling_ZoomData *z = &item->zoom;
  // While zooming, the drawable area comes from the edges of the scaled old grid instead of the
  // ready box. The edge arrays hold one more entry than there are cells, so the edge at index x1 +
  // 1 exists and gives the exclusive end of the last old column; rows work the same way.
  if (item->zoomState != 0) {
    if (Tiling_indexValid(&z->oldIndexBox) && z->columnEdges && z->rowEdges)
      *area = {z->columnEdges[z->oldIndexBox.x0], z->rowEdges[z->oldIndexBox.y0],
               z->columnEdges[z->oldIndexBox.x1 + 1], z->rowEdges[z->oldIndexBox.y1 + 1]};
    else
      Tiling_invalidate(area);
  } else {
    Tiling_Item_Internal_convertIndexBoxToArea(item, &item->readyIndexBox, area);
  }
  // A valid copy-back area restricts what may be reported, and Tiling_Item_render applies the same
  // limit when it draws outside a zoom, so the area claimed and the area painted agree.
  if (Tiling_areaValid(&item->copyBackArea) && Tiling_areaValid(area))
    BoundingBox_intersect(area, &item->copyBackArea);
  // Any empty result is turned into the one standard invalid box, so that the caller never gets a
  // half-clipped one with leftover coordinates.
  if (!Tiling_areaValid(area))
    Tiling_invalidate(area);
  if (thumbnail)
    *thumbnail = item->viewedContainer
                     ? Tiling_Container_getThumbnail(item->viewedContainer, item->viewedIndex)
                     : nullptr;
  if (gpuData)
    *gpuData = Gpu_isActive() && item->viewedContainer
                   ? Tiling_Container_getThumbnailGpuData(item->viewedContainer, item->viewedIndex)
                   : nullptr;
}

void Tiling_Item_release(Tiling_Item *item) { Tiling_Context_unlock(item->context); }

// Returns with the context lock held, even when the bitmap comes back null, so
// Tiling_Item_releaseThumbnail must follow in both cases.
void Tiling_Item_claimThumbnail(Tiling_Item *item, Wasp_Bitmap **bitmap) {
  *bitmap = nullptr;
  Tiling_Context_lock(item->context);
  if (item->viewedContainer)
    *bitmap = Tiling_Container_getThumbnail(item->viewedContainer, item->viewedIndex);
}

void Tiling_Item_releaseThumbnail(Tiling_Item *item) { Tiling_Context_unlock(item->context); }

// With a list the model is only queued and no GPU state is touched; without one it is drawn at
// once, which needs the camera and the model set up first.
void Tiling_Item_Internal_drawModel(Gpu_Model *model, DblList *modelList) {
  if (modelList) {
    Gpu_appendModelToList(model, modelList);
    return;
  }
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(model);
  Gpu_drawModel(model->primitiveType);
}

// The eye bitmap of a tile for a screen: the right eye only for a right-eye
// screen that is not side by side.
Wasp_Bitmap *Tiling_Item_Internal_eyeBitmap(Tiling_Tile *tile, const Wasp_Screen *screen,
                                            BoundingBox *slot) {
  // The result can be null when the tile has no bitmap for the chosen eye, so callers test it
  // before drawing.
  Wasp_Bitmap *left = nullptr, *right = nullptr;
  Tiling_Tile_getBitmap(tile, &left, &right, slot);
  bool rightEye = (Wasp_Screen_getFlags(screen) & Wasp_Screen_StereoMask) != 10 &&
                  Wasp_Screen_getStereoId(screen) == 64;
  return rightEye ? right : left;
}

// Takes no lock itself and relies on the one Tiling_Item_claim holds. Each visible cell is drawn
// from its tile's model on a GPU screen or copied from its tile's bitmap otherwise; a cell without
// a tile, texture or bitmap is skipped and leaves the screen as it was.
int Tiling_Item_render(Tiling_Item *item, Wasp_Screen *screen, const Point *origin,
                       const BoundingBox *area, DblList *modelList) {
  if (item->tileWidth <= 0 || item->tileHeight <= 0 || !Tiling_areaValid(&item->extent))
    return 0;
  bool gpu = Wasp_Screen_getUsingGpu(screen);
  // The GPU clip is shared state: it is saved here, narrowed to the area, and put back on both
  // later ways out. A new return added between them must restore it too.
  BoundingBox savedClip;
  if (gpu) {
    Gpu_getBoundingBox(&savedClip);
    BoundingBox clip;
    Wasp_Rotate_displayBoxToScreenUp(area, &clip, screen);
    Gpu_setBoundingBox(&clip);
  }
  if (item->zoomState != 0) {
    Tiling_Item_Internal_renderZoomed(item, screen, origin, area, modelList);
    if (gpu)
      Gpu_setBoundingBox(&savedClip);
    return 0;
  }
  // Converts the area from screen to relative coordinates. With origin (-100, 0), a screen area
  // starting at x 0 starts at relative x 100. Clipping to the extent then drops whatever lies
  // outside the item.
  BoundingBox rel = {area->x0 - origin->x, area->y0 - origin->y, area->x1 - origin->x,
                     area->y1 - origin->y};
  BoundingBox all = {0, 0, item->extentWidth, item->extentHeight};
  BoundingBox_intersect(&rel, &all);
  if (Tiling_areaValid(&item->copyBackArea))
    BoundingBox_intersect(&rel, &item->copyBackArea);
  BoundingBox cells;
  Tiling_Item_Internal_convertAreaToIndexBox(item, &rel, &cells);
  // Only cells inside the ready box are drawn, so both boxes must be valid before they are
  // intersected. If either is not, the cells are invalidated and the loop below runs zero times.
  if (Tiling_indexValid(&cells) && Tiling_indexValid(&item->readyIndexBox))
    BoundingBox_intersect(&cells, &item->readyIndexBox);
  else
    Tiling_invalidate(&cells);
  int32_t W = Wasp_Screen_getRotWidth(screen), H = Wasp_Screen_getRotHeight(screen);
  int32_t ox = origin->x, oy = origin->y;
  for (int32_t r = cells.y0; Tiling_indexValid(&cells) && r <= cells.y1; r++)
    for (int32_t c = cells.x0; c <= cells.x1; c++) {
      Tiling_Tile *tile = Tiling_Item_getTile(item, c, r);
      if (!tile)
        continue;
      BoundingBox e, v;
      Tiling_Item_calculateTileExtent(item, c, r, &e);
      BoundingBox_intersect2(&e, &rel, &v);
      if (!Tiling_areaValid(&v))
        continue;
      if (gpu) {
        Gpu_Model *model;
        BoundingBox T, V;
        Tiling_Tile_getModel(tile, &model, &T);
        if (!model->texture)
          continue;
        // The GPU path places the whole cell e, not the visible part v. The transform counts y
        // upwards, so vertical positions are subtracted from the screen height: with H 600, oy 0
        // and e.y1 256, ty is 344.
        int32_t ew = e.x1 - e.x0, eh = e.y1 - e.y0, tx, ty;
        // V picks the part of the tile's texture area T that the cell occupies, which matters when
        // a cell is smaller than its slot. For rotations 1 and -1 width and height swap: a cell
        // 256 wide and 100 high takes a part 100 wide and 256 high. The corner of T it is measured
        // from changes with the rotation.
        switch (Wasp_Screen_getRotation(screen)) {
        case 1:
          tx = oy + e.y0, ty = ox + e.x0;
          V = {T.x0, T.y1 - ew, T.x0 + eh, T.y1};
          break;
        case 2:
          tx = W - ox - e.x1, ty = oy + e.y0;
          V = {T.x1 - ew, T.y1 - eh, T.x1, T.y1};
          break;
        case -1:
          tx = W - oy - e.y1, ty = H - ox - e.x1;
          V = {T.x1 - eh, T.y0, T.x1, T.y0 + ew};
          break;
        default:
          tx = ox + e.x0, ty = H - oy - e.y1;
          V = {T.x0, T.y0, T.x0 + ew, T.y0 + eh};
          break;
        }
        // The transform is in 16.16 fixed point: 0x10000 is 1.0, so this is a pure translation
        // without scaling.
        Wasp_Transform t = {0x10000, 0, 0, 0x10000, tx * 0x10000, ty * 0x10000};
        Tiling_Tile_setupVertexBuffer(tile, &V, 0, 0);
        if (!model->vertexBuffer)
          continue;
        Gpu_setup2DModel(model, 255, &t);
        Tiling_Item_Internal_drawModel(model, modelList);
        continue;
      }
      BoundingBox S, R;
      Wasp_Bitmap *bm = Tiling_Item_Internal_eyeBitmap(tile, screen, &S);
      if (!bm)
        continue;
      // The bitmap must carry the item's rotation before the slot box is rotated through it, since
      // that step and the copy below both work in the rotated coordinates.
      Wasp_Bitmap_setRotation(bm, item->rotation);
      Wasp_Rotate_rotateBox(&S, &R, bm, 1);
      // The destination is the visible part moved to the screen, and the source start skips what
      // was clipped off the cell. If the cell begins at x 256 and is visible from 300, copying
      // starts 44 pixels into the slot.
      BoundingBox dst = {v.x0 + ox, v.y0 + oy, v.x1 + ox, v.y1 + oy};
      Wasp_Bitmap_copyAreaStereo(Wasp_Screen_getFlags(screen), Wasp_Screen_getAsBitmap(screen),
                                 nullptr, &dst, nullptr, bm, nullptr, R.x0 + v.x0 - e.x0,
                                 R.y0 + v.y0 - e.y0, Tiling_Context_getBrush(item->context));
    }
  if (gpu)
    Gpu_setBoundingBox(&savedClip);
  return 0;
}

// Moves the item's viewer registration from one container entry to another under the context lock.
// The old registration is removed with the old index and on-demand flag, so that must happen
// before the fields are overwritten. A null container just ends the viewing.
int Tiling_Item_setContainerAndIndexViewed(Tiling_Item *item, Tiling_Container *container,
                                           int32_t index, int onDemand) {
  Tiling_Context_lock(item->context);
  int err = 0;
  // The on-demand flags are compared as truth values, since the stored one is reduced to 0 or 1
  // while the caller may pass any non-zero number.
  if (container == item->viewedContainer && index == item->viewedIndex &&
      !onDemand == !item->viewedOnDemand) {
    Tiling_Context_unlock(item->context);
    return 0;
  }
  if (item->viewedContainer)
    Tiling_Container_removeViewer(item->viewedContainer, item->viewedIndex, item->viewedOnDemand,
                                  item);
  item->viewedContainer = container;
  item->viewedIndex = index;
  item->viewedOnDemand = onDemand != 0;
  // The cached score belonged to the previous thumbnail, so it is marked stale.
  item->thumbScoreCache = Tiling_Score_Stale;
  if (container) {
    err = Tiling_Container_addViewer(container, index, onDemand, item);
    // Clearing the container also means that a later call with the same arguments is not taken for
    // a repeat and tries to register again.
    if (err)
      item->viewedContainer = nullptr; // not registered: nothing to remove later
    else
      Tiling_Item_Internal_signalThreadIfRequired(item);
  }
  Tiling_Context_unlock(item->context);
  return err;
}

void Tiling_Item_notifyUpdateThumbnailState(Tiling_Item *item, uint32_t thumbState) {
  uint32_t old = item->state;
  // Replaces just the thumbnail bits of the state word and keeps the tile bits. The handler runs
  // only if the word changed and the new thumbnail state has bit 0x80000; other changes are stored
  // without a call. The thread is signalled in either case.
  uint32_t s = (old & ~(uint32_t)Tiling_ItemState_ThumbnailMask) |
               (thumbState & Tiling_ItemState_ThumbnailMask);
  item->state = s;
  if (s != old && (thumbState & 0x80000)) {
    item->thumbnailChanged = 1;
    if (item->stateHandler)
      item->stateHandler(item->userData, item, old, s);
  }
  Tiling_Item_Internal_signalThreadIfRequired(item);
}

void Tiling_Item_getPendingArea(Tiling_Item *item, BoundingBox *area, int *thumbnailChanged) {
  Tiling_Context_lock(item->context);
  // Both outputs are optional, yet both values are reset below whatever was asked for. A caller
  // that passes null for one of them loses what had gathered there.
  if (area)
    *area = item->pendingArea;
  if (thumbnailChanged)
    *thumbnailChanged = item->thumbnailChanged;
  Tiling_invalidate(&item->pendingArea);
  item->thumbnailChanged = 0;
  Tiling_Context_unlock(item->context);
}

int Tiling_Item_contentChange(Tiling_Item *item, const BoundingBox *area) {
  Tiling_Context_lock(item->context);
  // Without a usable grid, or in any zoom state but 0, the change is not recorded on the tiles and
  // the call still returns 0.
  if (item->tileWidth > 0 && item->tileHeight > 0 && item->grid &&
      Tiling_areaValid(&item->extent) && item->zoomState == 0) {
    // New content lifts the failure mark that Tiling_Item_asyncEnd sets after a failed render.
    item->state &= ~(uint32_t)Tiling_ItemState_RenderFailed;
    BoundingBox a = *area, all = {0, 0, item->extentWidth, item->extentHeight}, cells;
    BoundingBox_intersect(&a, &all);
    Tiling_Item_Internal_convertAreaToIndexBox(item, &a, &cells);
    if (Tiling_indexValid(&cells)) {
      BoundingBox grid = {0, 0, item->columns - 1, item->rows - 1};
      BoundingBox_intersect(&cells, &grid);
    }
    if (Tiling_indexValid(&cells)) {
      for (int32_t r = cells.y0; r <= cells.y1; r++)
        for (int32_t c = cells.x0; c <= cells.x1; c++) {
          Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
          if (!t)
            continue;
          // Each tile is charged only with its own share of the change. With 256-wide tiles and no
          // offset, a change from x 250 to 260 marks 250 to 256 in the first column and 256 to 260
          // in the second. Cells without a tile need no mark.
          BoundingBox e, part;
          Tiling_Item_calculateTileExtent(item, c, r, &e);
          BoundingBox_intersect2(&e, &a, &part);
          if (Tiling_areaValid(&part))
            Tiling_Tile_addToNeedsRefreshArea(t, &part);
        }
      Tiling_Item_Internal_updateState(item, 0);
      Tiling_Item_Internal_signalThreadIfRequired(item);
    }
  }
  Tiling_Context_unlock(item->context);
  return 0;
}

int Tiling_Item_refreshTiles(Tiling_Item *item) {
  if (!item->grid)
    return 0;
  // A row whose array was never made holds no tiles, so the null test in the inner loop must come
  // before the row is indexed. Each existing tile is marked over its whole extent.
  for (int32_t r = 0; r < item->rows; r++)
    for (int32_t c = 0; item->grid[r] && c < item->columns; c++) {
      Tiling_Tile *t = item->grid[r][c];
      if (!t)
        continue;
      BoundingBox e;
      Tiling_Item_calculateTileExtent(item, c, r, &e);
      Tiling_Tile_addToNeedsRefreshArea(t, &e);
    }
  Tiling_Item_Internal_signalThreadIfRequired(item);
  return 0;
}

void Tiling_Item_setAsyncSuspended(Tiling_Item *, int) {}

/* ---- job steps --------------------------------------------------------------------------- */

void Tiling_Item_asyncBegin(Tiling_Item *item, int32_t column, int32_t row,
                            Wasp_Screen *workScreen, BoundingBox *area) {
  // Prepares a job under the lock: decides which relative area to render, marks the job as running
  // and takes a reference. A cell without a tile gets its full extent here, but the tile itself is
  // only created in Tiling_Item_asyncEnd, once there is something to put in it.
  Tiling_Tile *tile = Tiling_Item_getTile(item, column, row);
  if (tile) {
    item->state |= Tiling_ItemState_Refreshing;
    if (!Tiling_Tile_refreshing(tile)) {
      Tiling_Tile_convertToRefreshing(tile);
      // Negative scores belong to visible, copied-back and old-zoom tiles. When the first of them
      // starts refreshing, the tiles of all visible cells are converted with it and form one
      // group. Both group bits (0x3000) are cleared first, so a finished earlier group does not
      // count for this one.
      if (Tiling_Tile_getScore(tile) < 0) {
        item->state = (item->state & ~(uint32_t)0x3000) | Tiling_ItemState_GroupRefresh;
        const BoundingBox *v = &item->visibleIndexBox;
        for (int32_t r = v->y0; Tiling_indexValid(v) && r <= v->y1; r++)
          for (int32_t c = v->x0; c <= v->x1; c++) {
            Tiling_Tile *t = Tiling_Item_getTile(item, c, r);
            if (t)
              Tiling_Tile_convertToRefreshing(t);
          }
      }
    }
    Tiling_Tile_getRefreshingArea(tile, area);
    // An empty refreshing area means no particular part was marked, so the whole cell is rendered.
    if (!Tiling_areaValid(area))
      Tiling_Item_calculateTileExtent(item, column, row, area);
  } else {
    Tiling_Item_calculateTileExtent(item, column, row, area);
  }
  item->jobInProgress = 1;
  // This reference keeps the item alive while the render runs outside the context lock;
  // Tiling_Item_asyncEnd gives it back, so every begin needs an end.
  item->references++;
  if (workScreen)
    Wasp_Screen_setRotation(workScreen, item->rotation);
}

int Tiling_Item_asyncProcess(Tiling_Item *item, const BoundingBox *area, Wasp_Screen *workScreen) {
  // The mutex is held across the handler calls, so another thread that takes it waits for a
  // running render to finish. The destroyed flag is tested only after it is taken. If the handler
  // is not called, the result is 0.
  Pal_Thread_doMutexLock(&item->mutex);
  int err = 0;
  if (!item->destroyed && item->renderHandler && workScreen) {
    // Shifts the item so that the area's top-left lands on (0, 0) of the work screen. For an area
    // from (512, 256) to (768, 512) the origin is (-512, -256) and the clip is 256 by 256.
    Point origin = {-area->x0, -area->y0};
    BoundingBox clip = {0, 0, area->x1 - area->x0, area->y1 - area->y0};
    uint32_t mode;
    Wasp_Screen *left, *right;
    Wasp_Screen_getStereo(workScreen, &mode, &left, &right);
    // A stereo work screen is rendered once per eye with the same origin and clip; the right eye
    // is drawn only if the left returned 0.
    if ((mode & Wasp_Screen_StereoMask) == 14 && left && right) {
      err = item->renderHandler(item->userData, item, left, &origin, &clip);
      if (err == 0)
        err = item->renderHandler(item->userData, item, right, &origin, &clip);
    } else {
      err = item->renderHandler(item->userData, item, workScreen, &origin, &clip);
    }
  }
  Pal_Thread_doMutexUnlock(&item->mutex);
  return err;
}

void Tiling_Item_Internal_shrinkTiledIndexBox(BoundingBox *t, int32_t column, int32_t row) {
  if (!Tiling_indexValid(t) || column < t->x0 || column > t->x1 || row < t->y0 || row > t->y1)
    return;
  // Counts the cells that would remain on each side of the evicted one, in 64 bits so that the
  // products cannot overflow. With columns 0 to 9, rows 0 to 3 and cell (2, 1) lost, left is 8,
  // right 28, top 10 and bottom 20, so x0 becomes 3 and 7 by 4 cells stay. A box of just the lost
  // cell has 0 on every side and becomes invalid.
  int64_t w = (int64_t)t->x1 - t->x0 + 1, h = (int64_t)t->y1 - t->y0 + 1;
  int64_t left = (column - t->x0) * h, right = (t->x1 - column) * h;
  int64_t top = (row - t->y0) * w, bottom = (t->y1 - row) * w;
  if (bottom > top && bottom > left && bottom > right)
    t->y0 = row + 1;
  else if (top > left && top > right)
    t->y1 = row - 1;
  else if (right > left)
    t->x0 = column + 1;
  else if (left > 0)
    t->x1 = column - 1;
  else
    Tiling_invalidate(t);
  if (!Tiling_indexValid(t))
    Tiling_invalidate(t);
}

void Tiling_Item_Internal_asyncUpdateAndNotify(Tiling_Item *item, int type, int32_t column,
                                               int32_t row, const BoundingBox *area) {
  // The ready box and state are copied before the switch, because the updates change them and both
  // the newly ready area and the handler call are worked out from the difference.
  BoundingBox oldReady = item->readyIndexBox;
  uint32_t oldState = item->state;
  BoundingBox *t = &item->tiledIndexBox;
  // Type 0 follows a new tile, 1 an evicted one, 2 a tile rendered again, and any other value
  // reports that no block was to be had. On eviction the tiled box must first be shrunk off the
  // empty cell and is then updated from there.
  switch (type) {
  case 0:
    Tiling_Item_Internal_updateTiledIndexBox(item);
    Tiling_Item_Internal_updateState(item, 0);
    break;
  case 1:
    Tiling_Item_Internal_shrinkTiledIndexBox(t, column, row);
    Tiling_Item_Internal_updateTiledIndexBox(item);
    Tiling_Item_Internal_updateState(item, 0);
    break;
  case 2:
    Tiling_Item_Internal_updateState(item, 0);
    break;
  default:
    Tiling_Item_Internal_updateState(item, 1);
    break;
  }
  BoundingBox ready, add;
  Tiling_Item_Internal_convertIndexBoxToArea(item, &item->readyIndexBox, &ready);
  // A tile rendered again leaves the ready box as it may have been, so the difference would miss
  // it; the rendered area itself is reported, cut to what is ready. Other types report what became
  // ready since entry.
  if (type == 2) {
    if (area)
      BoundingBox_intersect2(area, &ready, &add);
    else
      Tiling_invalidate(&add);
  } else {
    BoundingBox old;
    Tiling_Item_Internal_convertIndexBoxToArea(item, &oldReady, &old);
    BoundingBox_subtract2(&ready, &old, &add);
  }
  if (Tiling_areaValid(&add)) {
    // The pending area is one box around all changes until the view reads it, so it can cover
    // unchanged parts: x 0 to 256 joined with 512 to 768 gives 0 to 768.
    if (Tiling_areaValid(&item->pendingArea))
      BoundingBox_join(&item->pendingArea, &add);
    else
      item->pendingArea = add;
  }
  if (item->state != oldState && item->stateHandler)
    item->stateHandler(item->userData, item, oldState, item->state);
}

int Tiling_Item_Internal_asyncDestroyTiles(Tiling_Block *block, int32_t firstSlot,
                                           int32_t count) {
  int any = 0;
  for (int32_t s = firstSlot; s < firstSlot + count && s < Tiling_Block_MaxSlots; s++) {
    Tiling_Tile *tile = Tiling_Block_getUserTile(block, s);
    if (!tile)
      continue;
    // The slots may hold tiles of other items, so the grid and state to update are the owner's,
    // and its state handler may run. Owner and cell are read before the tile is destroyed, as it
    // cannot be read afterwards.
    Tiling_Item *owner = tile->item;
    int32_t c = tile->column, r = tile->row;
    // The cell is emptied only if it still holds this very tile; otherwise another tile in that
    // cell would be lost from the grid.
    bool inGrid = Tiling_Item_getTile(owner, c, r) == tile;
    Tiling_Tile_destroy(tile);
    any = 1;
    if (inGrid) {
      Tiling_Item_putTile(owner, c, r, nullptr); // its row is there: no failure
      Tiling_Item_Internal_asyncUpdateAndNotify(owner, 1, c, r, nullptr);
    }
  }
  return any;
}

void Tiling_Item_asyncEnd(Tiling_Item **itemRef, int32_t column, int32_t row,
                          const BoundingBox *area, Wasp_Screen *workScreen, int failed) {
  Tiling_Item *item = *itemRef;
  Tiling_Context *ctx = item->context;
  // If the job mark was cleared in the meantime, the result is dropped, but the path through end
  // still gives back the reference taken in Tiling_Item_asyncBegin.
  if (!item->jobInProgress)
    goto end;
  if (failed) {
    Tiling_Item_Internal_setState(item, item->state | Tiling_ItemState_RenderFailed);
    goto end;
  }
  {
    // The inner block ends before the label, which lets the earlier gotos skip these initialised
    // locals; C++ does not allow a jump into the scope of such variables.
    BoundingBox e;
    Tiling_Item_calculateTileExtent(item, column, row, &e);
    Tiling_Tile *tile = Tiling_Item_getTile(item, column, row);
    bool isNew = tile == nullptr;
    if (isNew) {
      // The lock was free during the render, so the grid may have been rebuilt smaller and the
      // cell may no longer exist.
      if (column < 0 || row < 0 || column >= item->columns || row >= item->rows)
        goto end;
      int32_t score = Tiling_Item_calculateTileScore(item, column, row), w, h, slot, count;
      // Slots are filled in unrotated orientation, so the cell's size is rotated before a slot is
      // looked for.
      Wasp_Rotate_rotateDims(item->rotation, e.x1 - e.x0, e.y1 - e.y0, &w, &h);
      Tiling_Block *block;
      if (!ctx->blocks || !Tiling_Blocks_find(ctx->blocks, item, score, w, h, &block, &slot, &count))
        goto end;
      // The slots found may still be in use, so their tiles are evicted before the new one is
      // created there.
      Tiling_Item_Internal_asyncDestroyTiles(block, slot, count);
      if (Tiling_Tile_create(item, column, row, block, slot, score, &tile)) {
        Error_setIgnoreErrOom();
        goto end;
      }
      if (Tiling_Item_putTile(item, column, row, tile)) {
        // The grid did not take the tile, so nothing else would refer to it and it is destroyed
        // here.
        Tiling_Tile_destroy(tile);
        Error_setIgnoreErrOom();
        goto end;
      }
    }
    int32_t aw = area->x1 - area->x0, ah = area->y1 - area->y0;
    Wasp_Bitmap *work = Wasp_Screen_getAsBitmap(workScreen);
    if (Gpu_isEnabled()) {
      Gpu_Model *model;
      BoundingBox T, Q, rect;
      Tiling_Tile_getModel(tile, &model, &T);
      Wasp_Rotate_rotateBox(&T, &Q, work, 1);
      // The rendered area may be only part of the cell, so it is placed at its offset within the
      // rotated slot and then turned back to texture coordinates. For a cell starting at x 256 and
      // an area from 300 to 340, q starts 44 in and is 40 wide.
      BoundingBox q = {Q.x0 + area->x0 - e.x0, Q.y0 + area->y0 - e.y0, 0, 0};
      q.x1 = q.x0 + aw;
      q.y1 = q.y0 + ah;
      Wasp_Rotate_unrotateBox(&q, &rect, work, 1);
      Tiling_Tile_updateTexture(tile, work, &rect);
    } else {
      Wasp_Bitmap *left, *right;
      BoundingBox S, R;
      Tiling_Tile_getBitmap(tile, &left, &right, &S);
      if (left) {
        Wasp_Bitmap_setRotation(left, item->rotation);
        if (right)
          Wasp_Bitmap_setRotation(right, item->rotation);
        Wasp_Rotate_rotateBox(&S, &R, left, 1);
        const Wasp_Bitmap *src = work, *srcRight = nullptr;
        uint32_t mode;
        Wasp_Screen *le, *re;
        Wasp_Screen_getStereo(workScreen, &mode, &le, &re);
        if ((mode & Wasp_Screen_StereoMask) == 14 && le && re) {
          src = Wasp_Screen_getAsBitmap(le);
          srcRight = Wasp_Screen_getAsBitmap(re);
        }
        BoundingBox dst = {R.x0 + area->x0 - e.x0, R.y0 + area->y0 - e.y0, 0, 0};
        dst.x1 = dst.x0 + aw;
        dst.y1 = dst.y0 + ah;
        // The source starts at (0, 0) because Tiling_Item_asyncProcess rendered the area's
        // top-left there.
        Wasp_Bitmap_copyAreaStereo(Wasp_Screen_getFlags(workScreen), left, srcRight ? right : nullptr,
                                   &dst, nullptr, src, srcRight, 0, 0, ctx->brush);
      }
    }
    if (isNew) {
      Tiling_Item_Internal_asyncUpdateAndNotify(item, 0, column, row, nullptr);
    } else {
      Tiling_Tile_clearRefreshing(tile);
      // The cell now holds a real render instead of a copy of old tiles, so the special
      // copied-back score no longer applies.
      if (tile->score == Tiling_Score_CopiedBack)
        tile->score = Tiling_Score_Stale;
      Tiling_Item_Internal_asyncUpdateAndNotify(item, 2, column, row, area);
    }
  }
end:
  item->jobInProgress = 0;
  // With one reference left, the unref below frees the item, so the caller's pointer is cleared
  // first. The job mark is also written before it, as the item may not be touched afterwards.
  if (item->references == 1)
    *itemRef = nullptr;
  Tiling_Item_Internal_unref(item);
}

void Tiling_Item_asyncEnsureStateVisibleOrOutOfBlocks(Tiling_Item *item) {
  // Type 3 makes the state report missing blocks, so a view waiting for its visible tiles is told
  // that they are not coming for now. The cell is passed as -1 because this type does not use it.
  if (item->zoomState == 0 && !(item->state & Tiling_ItemState_VisibleReady))
    Tiling_Item_Internal_asyncUpdateAndNotify(item, 3, -1, -1, nullptr);
}
