// Tiles: one rendered cell of a tiled view's grid.
//
// A tile knows its item and cell, occupies one slot of a block, carries its
// score and two areas relative to the item's extent: the part that needs
// re-rendering after content changes, and the part the job in progress
// re-renders. With the GPU it also carries the model its texture is drawn
// through. Tiles are touched only under the tiling context lock.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu.h"
#include "libraries/rasteriser/box.h"

struct Tiling_Block;
struct Tiling_Item;
struct Wasp_Bitmap;

// A score that is recomputed when next read.
enum { Tiling_Score_Stale = (int32_t)0x80000001 };

struct Tiling_Tile {
  Tiling_Item *item;
  int32_t column, row;
  int32_t score;
  Tiling_Block *block;
  int32_t slot;
  BoundingBox needsRefresh; // invalid when the content is current
  BoundingBox refreshing;   // invalid when no job re-renders it
  Gpu_Model model;
  int invertedBuffer;
};

// Occupies the slot for the cell's extent size (rotated by the item's
// rotation). 0, or 1 when memory runs out (the slot is then not taken).
int Tiling_Tile_create(Tiling_Item *item, int32_t column, int32_t row, Tiling_Block *block,
                       int32_t slot, int32_t score, Tiling_Tile **out);
// Frees the slot and the vertex buffer; null accepted.
void Tiling_Tile_destroy(Tiling_Tile *tile);
Tiling_Item *Tiling_Tile_getItem(const Tiling_Tile *tile);
void Tiling_Tile_getPosition(const Tiling_Tile *tile, int32_t *column, int32_t *row);
void Tiling_Tile_setScore(Tiling_Tile *tile, int32_t score);
// A stale score is recomputed from the item and kept.
int32_t Tiling_Tile_getScore(Tiling_Tile *tile);
int Tiling_Tile_needsRefresh(const Tiling_Tile *tile);
int Tiling_Tile_refreshing(const Tiling_Tile *tile);
void Tiling_Tile_getRefreshingArea(const Tiling_Tile *tile, BoundingBox *area);
void Tiling_Tile_clearRefreshing(Tiling_Tile *tile);
void Tiling_Tile_addToNeedsRefreshArea(Tiling_Tile *tile, const BoundingBox *area);
// Moves the needs-refresh area into the refreshing area; nothing when the
// tile needs no refresh.
void Tiling_Tile_convertToRefreshing(Tiling_Tile *tile);
void Tiling_Tile_getBitmap(Tiling_Tile *tile, Wasp_Bitmap **left, Wasp_Bitmap **right,
                           BoundingBox *rect);
void Tiling_Tile_getModel(Tiling_Tile *tile, Gpu_Model **model, BoundingBox *rect);
void Tiling_Tile_setupVertexBuffer(Tiling_Tile *tile, const BoundingBox *rect, int32_t offsetX,
                                   int32_t offsetY);
void Tiling_Tile_updateTexture(Tiling_Tile *tile, const Wasp_Bitmap *source,
                               const BoundingBox *rect);
