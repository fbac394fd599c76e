// Tiling items: one tiled view of a document area.
//
// The view gives an item its extent (the area's display rectangle at some
// scale), its window (the visible display rectangle) and a rotation, and a
// render handler that draws any rectangle of the area into a screen. The item
// lays a grid of block-sized tiles over the extent, keeps as many rendered
// tiles as the block pool allows and tells the tiling thread which one to
// render next: visible tiles first, then stale ones, then tiles spreading out
// from the window, each scored by its weighted distance (lower is more
// urgent). The view learns of progress through the state handler and the
// pending area, and draws ready tiles between Tiling_Item_claim and
// Tiling_Item_release. While the view zooms the old tiles are drawn scaled;
// when it ends, new tiles are filled from the old ones (copy-back) before
// they are re-rendered.
//
// Coordinates: the extent and the window are display rectangles (y down,
// x1 and y1 exclusive); everything else is relative to the extent's top-left
// corner. Index boxes hold columns and rows with x1 and y1 inclusive.
// Public functions take the context lock themselves; the job steps and the
// functions marked "lock held" are called with it held.
#pragma once

#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"
#include "libraries/strings/containers/intrusive_lists.h"

struct DblList;
struct Gpu_Model;
struct Kelda_Context;
struct Tiling_Block;
struct Tiling_Container;
struct Tiling_Context;
struct Tiling_Tile;
struct Wasp_Bitmap;
struct Wasp_Screen;

enum Tiling_ItemState {
  Tiling_ItemState_Refreshing = 0x1,
  Tiling_ItemState_VisibleReady = 0x2,
  Tiling_ItemState_OutOfBlocks = 0x4,
  Tiling_ItemState_VisibleSettled = 0x8,
  Tiling_ItemState_AllReady = 0x10,
  Tiling_ItemState_AllSettled = 0x20,
  Tiling_ItemState_RenderFailed = 0x40,
  Tiling_ItemState_HasReadyArea = 0x100,
  Tiling_ItemState_WasSettled = 0x200,
  Tiling_ItemState_GroupRefresh = 0x1000,
  Tiling_ItemState_GroupRefreshDone = 0x2000,
  Tiling_ItemState_ThumbnailMask = 0x1F0000
};

// Tile scores: lower is more urgent.
enum {
  Tiling_Score_Visible = -3,
  Tiling_Score_CopiedBack = -4,
  Tiling_Score_OldZoom = -5,
  Tiling_Score_NoWindow = 0x7FFFFFFE,
  Tiling_Score_DistanceCap = 0x3FFFFFFF
};

// Draws the item's relative point (x, y) at (x + origin x, y + origin y) of
// the screen, restricted to clip (screen coordinates). 0 or 51 succeed.
typedef int (*Tiling_RenderHandler)(void *userData, struct Tiling_Item *item,
                                    Wasp_Screen *screen, const Point *origin,
                                    const BoundingBox *clip);
// Told of every change of the state word, with the context lock held: it
// may only note the change and post work elsewhere.
typedef void (*Tiling_StateHandler)(void *userData, struct Tiling_Item *item, uint32_t oldState,
                                    uint32_t newState);

struct Tiling_ZoomData {
  int32_t oldExtentWidth, oldExtentHeight;
  int32_t oldColumns, oldRows;
  BoundingBox oldIndexBox;
  BoundingBox oldCopyBackArea;
  int32_t oldOffsetX, oldOffsetY;
  Tiling_Tile ***oldGrid; // oldRows rows as the grid keeps them; null when there is no old grid
  int32_t oldScaleX, oldScaleY;
  int32_t scaledOldWidth, scaledOldHeight;
  int32_t *columnEdges; // oldColumns + 1
  int32_t *rowEdges;    // oldRows + 1
  int copyBackRunning;
  int32_t *counters; // one per old cell of oldIndexBox, row by row
};

struct Tiling_Item {
  DblList_Node contextLinks;
  DblList_Node viewerLinks;
  int references;
  Tiling_Context *context;
  int copyBackAllowed;
  void *userData;
  Tiling_RenderHandler renderHandler;
  Tiling_StateHandler stateHandler;
  int32_t rotation;
  int32_t tileWidth, tileHeight;
  BoundingBox extent;
  int32_t extentWidth, extentHeight;
  BoundingBox window;
  int32_t thumbScoreOffset;
  int32_t thumbScoreDivisor;
  BoundingBox windowRel;
  int32_t xWeight, yWeight;
  int32_t columns, rows;
  int32_t offsetX, offsetY;
  // rows entries, each null or the row's columns tiles: a row's array is
  // made when a tile first goes in it, so that a grid over a large extent
  // costs what its tiles and rows do, not its cells.
  Tiling_Tile ***grid;
  int32_t tileCount; // the tiles in grid
  BoundingBox visibleArea;
  BoundingBox visibleIndexBox;
  BoundingBox bestIndexBox;
  BoundingBox tiledIndexBox;
  BoundingBox readyIndexBox;
  int32_t chosenScore, chosenColumn, chosenRow;
  int jobInProgress;
  uint32_t state;
  BoundingBox pendingArea;
  BoundingBox copyBackArea;
  int32_t zoomState;
  int32_t scaleX, scaleY;
  Tiling_ZoomData zoom;
  Tiling_Container *viewedContainer;
  int32_t viewedIndex;
  int viewedOnDemand;
  int32_t thumbScoreCache;
  int thumbnailChanged;
  Pal_Thread_Mutex mutex;
  int destroyed;
};

/* ---- create and destroy ------------------------------------------------------------ */

// 0, 1 when memory runs out, or the mutex's error. The item starts with the
// block size as its tile size (0 without blocks) and no geometry.
int Tiling_Item_create(Kelda_Context *kelda, void *userData, Tiling_RenderHandler render,
                       Tiling_StateHandler state, Tiling_Item **out);
// Null accepted. No handler runs once this returns; a running job of the
// item is interrupted and its result dropped.
void Tiling_Item_destroy(Tiling_Item *item);

/* ---- geometry ---------------------------------------------------------------------- */

// force 1 when the scale, page or position changed, 0 when panning: the
// grid is rebuilt when forced or when the extent's size changed. 0 or 1.
int Tiling_Item_setExtent(Tiling_Item *item, const BoundingBox *extent, int32_t scaleX,
                          int32_t scaleY, int force);
void Tiling_Item_setWindow(Tiling_Item *item, const BoundingBox *window);
int Tiling_Item_setRotation(Tiling_Item *item, int32_t rotation);
int32_t Tiling_Item_getRotation(Tiling_Item *item);
// The tile of a cell (lock held), null outside the grid.
Tiling_Tile *Tiling_Item_getTile(Tiling_Item *item, int32_t column, int32_t row);
// The tile of cell (column, row) of a grid kept as Tiling_Item::grid is, of
// rows rows and columns columns; null outside it or where there is none.
Tiling_Tile *Tiling_Grid_at(Tiling_Tile ***grid, int32_t columns, int32_t rows, int32_t column, int32_t row);
// Destroys the tiles and arrays of such a grid (null accepted).
void Tiling_Grid_destroy(Tiling_Tile ***grid, int32_t columns, int32_t rows);
// Puts tile (null: none) in the item's cell (lock held), keeping the tile
// count: 0, or 1 when the row's array could not be made (nothing put).
int Tiling_Item_putTile(Tiling_Item *item, int32_t column, int32_t row, Tiling_Tile *tile);
// Lock held: the block size changed (or the rotation).
int Tiling_Item_updateBlockDims(Tiling_Item *item);
void Tiling_Item_calculateTileExtent(const Tiling_Item *item, int32_t column, int32_t row,
                                     BoundingBox *area);
int32_t Tiling_Item_calculateTileScore(const Tiling_Item *item, int32_t column, int32_t row);

/* ---- the thread's choice (lock held) ----------------------------------------------- */

void Tiling_Item_chooseSetup(Tiling_Item *item, int urgent);
int32_t Tiling_Item_chooseGetScore(const Tiling_Item *item);
// 1 with the chosen cell; 0 (choice cleared) when no block can be had.
int Tiling_Item_chooseSelect(Tiling_Item *item, int32_t *column, int32_t *row);
// 1 when the item has work, -1 when not.
int Tiling_Item_getPriority(Tiling_Item *item);
int32_t Tiling_Item_getThumbnailScore(Tiling_Item *item);

/* ---- drawing (view side) ----------------------------------------------------------- */

// Takes the context lock and keeps it until Tiling_Item_release. area: the
// relative area ready tiles cover; thumbnail: the viewed thumbnail or null;
// gpuData (may be null): its GPU model while the GPU is active.
void Tiling_Item_claim(Tiling_Item *item, BoundingBox *area, Wasp_Bitmap **thumbnail,
                       Gpu_Model **gpuData);
// Between claim and release: draws the ready tiles (or, while zooming, the
// old ones scaled) that meet area (screen coordinates); origin is where the
// relative (0, 0) lands. With a GPU screen and a model list the models are
// appended to the list instead of drawn. 0.
int Tiling_Item_render(Tiling_Item *item, Wasp_Screen *screen, const Point *origin,
                       const BoundingBox *area, DblList *modelList);
void Tiling_Item_release(Tiling_Item *item);
void Tiling_Item_claimThumbnail(Tiling_Item *item, Wasp_Bitmap **bitmap);
void Tiling_Item_releaseThumbnail(Tiling_Item *item);
// Makes the item show a container's thumbnail where its tiles are not ready.
int Tiling_Item_setContainerAndIndexViewed(Tiling_Item *item, Tiling_Container *container,
                                           int32_t index, int onDemand);
// Lock held: the viewed thumbnail's state changed.
void Tiling_Item_notifyUpdateThumbnailState(Tiling_Item *item, uint32_t thumbState);
// Reads and clears the area whose tiles changed and the thumbnail flag.
void Tiling_Item_getPendingArea(Tiling_Item *item, BoundingBox *area, int *thumbnailChanged);
// The content under a relative area changed. 0.
int Tiling_Item_contentChange(Tiling_Item *item, const BoundingBox *area);
// Lock held: every tile is to be rendered again. 0.
int Tiling_Item_refreshTiles(Tiling_Item *item);
void Tiling_Item_setAsyncSuspended(Tiling_Item *item, int suspended);

/* ---- job steps (tiling thread) ------------------------------------------------------ */

void Tiling_Item_asyncBegin(Tiling_Item *item, int32_t column, int32_t row,
                            Wasp_Screen *workScreen, BoundingBox *area);
// Outside the context lock, under the item mutex.
int Tiling_Item_asyncProcess(Tiling_Item *item, const BoundingBox *area, Wasp_Screen *workScreen);
// May free the item (last reference): *item is cleared then.
void Tiling_Item_asyncEnd(Tiling_Item **item, int32_t column, int32_t row,
                          const BoundingBox *area, Wasp_Screen *workScreen, int failed);
void Tiling_Item_asyncEnsureStateVisibleOrOutOfBlocks(Tiling_Item *item);

/* ---- zoom ------------------------------------------------------------------------------ */

// 1 while the view zooms, 2 when it ended (accepted only from 1), 0 to drop
// the old tiles at once. 0 or 1.
int Tiling_Item_setZoomState(Tiling_Item *item, int32_t zoomState);
void Tiling_Item_getZoomStateData(Tiling_Item *item, int32_t *scaleX, int32_t *scaleY,
                                  int32_t *oldScaleX, int32_t *oldScaleY);
// Lock held: the next cell to copy back and its value, or -1, -1, -1.
void Tiling_Item_zoomStateProcess(Tiling_Item *item, int32_t *score, int32_t *column,
                                  int32_t *row);
// Lock held: fills one new cell from the old tiles. 0 or an error.
int Tiling_Item_zoomStateCopyback(Tiling_Item *item, int32_t column, int32_t row,
                                  Wasp_Screen *workScreen);

/* ---- shared between the item's files (lock held) ------------------------------------- */

void Tiling_Item_Internal_updateWindowRel(Tiling_Item *item);
int Tiling_Item_Internal_updateTileDerivedData(Tiling_Item *item, int centre);
void Tiling_Item_Internal_updateVisibleDerivedData(Tiling_Item *item);
void Tiling_Item_Internal_updateBestIndexBox(Tiling_Item *item);
void Tiling_Item_Internal_updateTiledIndexBox(Tiling_Item *item);
void Tiling_Item_Internal_updateState(Tiling_Item *item, int outOfBlocks);
void Tiling_Item_Internal_convertAreaToIndexBox(const Tiling_Item *item, const BoundingBox *area,
                                                BoundingBox *out);
void Tiling_Item_Internal_convertIndexBoxToArea(const Tiling_Item *item, const BoundingBox *box,
                                                BoundingBox *out);
void Tiling_Item_Internal_signalThreadIfRequired(Tiling_Item *item);
void Tiling_Item_Internal_setState(Tiling_Item *item, uint32_t state);
int Tiling_Item_Internal_asyncDestroyTiles(struct Tiling_Block *block, int32_t firstSlot,
                                           int32_t count);
void Tiling_Item_Internal_asyncUpdateAndNotify(Tiling_Item *item, int type, int32_t column,
                                               int32_t row, const BoundingBox *area);
void Tiling_Item_Internal_unref(Tiling_Item *item);
// After the tile of a cell was evicted: the largest part of the box beside
// the cell (bottom, top, right, left when strictly larger, in that order).
void Tiling_Item_Internal_shrinkTiledIndexBox(BoundingBox *box, int32_t column, int32_t row);
int Tiling_Item_Internal_setZoomState(Tiling_Item *item, int32_t state);
void Tiling_Item_Internal_zoomDataDestroy(Tiling_Item *item);
void Tiling_Item_Internal_zoomDataUpdateScaledData(Tiling_Item *item);
int Tiling_Item_Internal_renderZoomed(Tiling_Item *item, Wasp_Screen *screen, const Point *origin,
                                      const BoundingBox *area, DblList *modelList);
void Tiling_Item_Internal_drawModel(Gpu_Model *model, DblList *modelList);
Wasp_Bitmap *Tiling_Item_Internal_eyeBitmap(Tiling_Tile *tile, const Wasp_Screen *screen,
                                            BoundingBox *slot);
// Relative window, grid (centred when asked), visible data, best box,
// tiled box and state, in that order; the grid's error.
int Tiling_Item_Internal_rebuildAll(Tiling_Item *item, int centre);
void Tiling_Item_Internal_destroyGrid(Tiling_Item *item);
// Box helpers shared by the tiling files.
static inline int Tiling_areaValid(const BoundingBox *b) { return b->x0 < b->x1 && b->y0 < b->y1; }
static inline int Tiling_indexValid(const BoundingBox *b) {
  return b->x0 <= b->x1 && b->y0 <= b->y1;
}
static inline void Tiling_invalidate(BoundingBox *b) { *b = *BoundingBox_getMinInvalid(); }
