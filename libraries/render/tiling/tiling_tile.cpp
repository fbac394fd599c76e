// Tiles of a tiled view; see tiling_tile.h.
#include "libraries/render/tiling/tiling_tile.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/render/tiling/tiling_blocks.h"
#include "libraries/render/tiling/tiling_item.h"

// Ties one cell of an item's grid to one slot of a block and tracks what must be redrawn there.
// Creation claims the slot and destruction releases it, while pixels and textures stay with the
// block and are fetched through it. Changed areas collect in needsRefresh and move to refreshing
// when a job takes them on. For GPU drawing, the model's texture has to be fetched before the
// vertex buffer is set up, as the buffer is built from it.
int Tiling_Tile_create(Tiling_Item *item, int32_t column, int32_t row, Tiling_Block *block,
                       int32_t slot, int32_t score, Tiling_Tile **out) {
  *out = nullptr;
  // A block without users gets its storage before anything else is allocated, so a failure here
  // leaves nothing to undo.
  if (block->users == 0 && Tiling_Block_materialise(block))
    return 1;
  Tiling_Tile *tile = (Tiling_Tile *)Pal_Mem_calloc(1, sizeof(Tiling_Tile));
  if (!tile)
    return 1;
  tile->item = item;
  tile->column = column;
  tile->row = row;
  tile->score = score;
  tile->block = block;
  tile->slot = slot;
  // The zeroed allocation isn't relied on for the areas; a new tile starts with nothing to
  // refresh.
  Tiling_invalidate(&tile->needsRefresh);
  Tiling_invalidate(&tile->refreshing);
  BoundingBox e;
  Tiling_Item_calculateTileExtent(item, column, row, &e);
  int32_t w, h;
  Wasp_Rotate_rotateDims(item->rotation, e.x1 - e.x0, e.y1 - e.y0, &w, &h);
  // The slot is claimed last, after the steps that can fail.
  Tiling_Block_claim(block, slot, nullptr, tile, w, h);
  *out = tile;
  return 0;
}

// The grid cell pointing to the tile isn't touched, so the caller has to clear it.
void Tiling_Tile_destroy(Tiling_Tile *tile) {
  if (!tile)
    return;
  if (tile->block)
    Tiling_Block_release(tile->block, tile->slot);
  if (tile->model.vertexBuffer)
    Gpu_destroyVertexBuffer(tile->model.vertexBuffer);
  Pal_Mem_free(tile);
}

Tiling_Item *Tiling_Tile_getItem(const Tiling_Tile *tile) { return tile->item; }
void Tiling_Tile_getPosition(const Tiling_Tile *tile, int32_t *column, int32_t *row) {
  *column = tile->column;
  *row = tile->row;
}
void Tiling_Tile_setScore(Tiling_Tile *tile, int32_t score) { tile->score = score; }

// A stale score is computed at most once per change, since the result replaces the marker.
int32_t Tiling_Tile_getScore(Tiling_Tile *tile) {
  if (tile->score == Tiling_Score_Stale)
    tile->score = Tiling_Item_calculateTileScore(tile->item, tile->column, tile->row);
  return tile->score;
}

int Tiling_Tile_needsRefresh(const Tiling_Tile *tile) { return Tiling_areaValid(&tile->needsRefresh); }
int Tiling_Tile_refreshing(const Tiling_Tile *tile) { return Tiling_areaValid(&tile->refreshing); }
void Tiling_Tile_getRefreshingArea(const Tiling_Tile *tile, BoundingBox *area) {
  *area = tile->refreshing;
}
void Tiling_Tile_clearRefreshing(Tiling_Tile *tile) { Tiling_invalidate(&tile->refreshing); }

void Tiling_Tile_addToNeedsRefreshArea(Tiling_Tile *tile, const BoundingBox *area) {
  BoundingBox_join(&tile->needsRefresh, area);
}

void Tiling_Tile_convertToRefreshing(Tiling_Tile *tile) {
  if (!Tiling_areaValid(&tile->needsRefresh))
    return;
  // Joining keeps an area that is already being refreshed, and clearing needsRefresh lets later
  // changes collect separately.
  BoundingBox_join(&tile->refreshing, &tile->needsRefresh);
  Tiling_invalidate(&tile->needsRefresh);
}

void Tiling_Tile_getBitmap(Tiling_Tile *tile, Wasp_Bitmap **left, Wasp_Bitmap **right,
                           BoundingBox *rect) {
  Tiling_Block_getBitmap(tile->block, tile->slot, left, right, rect);
}

void Tiling_Tile_getModel(Tiling_Tile *tile, Gpu_Model **model, BoundingBox *rect) {
  Gpu_Texture *texture = nullptr;
  Tiling_Block_getTexture(tile->block, tile->slot, &texture, rect);
  // The texture is read again from the block on each call, so the model follows a texture that was
  // created or replaced since.
  tile->model.texture = texture;
  *model = &tile->model;
}

void Tiling_Tile_setupVertexBuffer(Tiling_Tile *tile, const BoundingBox *rect, int32_t offsetX,
                                   int32_t offsetY) {
  // A cached buffer is kept even if the rectangle or offsets differ. A caller that needs new
  // values must drop it first.
  if (tile->model.vertexBuffer && Gpu_isCachedVertexBuffer(tile->model.vertexBuffer))
    return;
  const Gpu_Texture *texture = tile->model.texture;
  if (!texture)
    return;
  int32_t x = rect->x0, y = rect->y0, w = rect->x1 - rect->x0, h = rect->y1 - rect->y0;
  if (Gpu_isTextureInverted(texture)) {
    int tw = 0, th = 0;
    Gpu_getTextureSize(texture, &tw, &th);
    // Remembers that the buffer was built for an inverted texture, which the texture update
    // checks.
    tile->invertedBuffer = 1;
    y = th - h;
    h = -h;
  } else {
    tile->invertedBuffer = 0;
  }
  if (tile->model.vertexBuffer)
    Gpu_destroyVertexBuffer(tile->model.vertexBuffer);
  tile->model.vertexBuffer = Gpu_createVertexBufferForTextureOffset(
      texture, (float)x, (float)y, (float)w, (float)h, (float)offsetX, (float)offsetY);
  tile->model.primitiveType = AlienPrimitiveType_TriangleStrip;
}

void Tiling_Tile_updateTexture(Tiling_Tile *tile, const Wasp_Bitmap *source,
                               const BoundingBox *rect) {
  // A buffer built for an inverted texture is dropped before new pixels arrive, so the next setup
  // builds one for the texture's state at that time.
  if (tile->invertedBuffer) {
    Gpu_destroyVertexBuffer(tile->model.vertexBuffer);
    tile->model.vertexBuffer = nullptr;
    tile->invertedBuffer = 0;
  }
  Tiling_Block_updateTexture(tile->block, tile->slot, source, rect);
}
