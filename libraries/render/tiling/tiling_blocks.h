// Tile blocks: the fixed pool of equal pixel blocks all tiles share.
// A block's pixels are made when a tile first takes it, and given back to
// the memory manager, with the tiles off screen, when memory runs short.
//
// A block is the storage of one tile, or of up to 16 smaller tiles in equal
// slots stacked in one direction (the narrow tiles at an extent's edges).
// Without the GPU a block holds b5g6r5 bitmaps (left eye, and a right eye
// when stereo is produced at the root); with the GPU a texture made on the
// first upload, locked while any slot is used. Finding room for a tile
// decides which tiles are evicted: free room first, then the tiles of least
// value, never a tile whose score is equal or more urgent (lower).
// Everything here runs under the tiling context lock.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Gpu_Texture;
struct Kelda_Context;
struct Tiling_Context;
struct Tiling_Item;
struct Tiling_Tile;
struct Wasp_Bitmap;

enum { Tiling_Block_MaxSlots = 16 };

// What a block offers, above any tile score (higher is better).
enum {
  Tiling_Find_FreeSlotOther = 0x7FFFFFFE, // free slot matching neither side
  Tiling_Find_FreeSlotMatch = 0x7FFFFFFD, // free slot matching one side
  Tiling_Find_UnusedBlock = 0x7FFFFFFC
};

struct Tiling_Blocks;

struct Tiling_Block {
  Tiling_Blocks *pool;
  Wasp_Bitmap *left;  // without the GPU
  Wasp_Bitmap *right; // without the GPU, stereo at the root only
  Gpu_Texture *texture;
  int32_t slotWidth, slotHeight;
  int32_t slotCount;
  int32_t vertical;
  int32_t users;
  Tiling_Tile *slots[Tiling_Block_MaxSlots];
};

struct Tiling_Blocks {
  Tiling_Context *context;
  int32_t width, height;
  int32_t count;
  Tiling_Block **blocks;
  // Without the GPU a block's pixels are made when a tile first takes it
  // and kept until memory runs short. materialised counts the blocks that
  // have them. A visible tile may make them while materialised is below
  // limit, a tile off screen below prefetchLimit: both start at count; once
  // memory ran short prefetchLimit is what was held then, and limit that or
  // what the windows need, whichever is more. A tile off screen makes none
  // either while that would leave the heap, with the host giving no more,
  // less than Tiling_PrefetchHeadroom bytes.
  int32_t materialised;
  int32_t limit;
  int32_t prefetchLimit;
};

// Bytes a tile off screen leaves free for the rest of the engine.
enum { Tiling_PrefetchHeadroom = 4 << 20 };

/* ---- pool --------------------------------------------------------------------------- */

// 0, 1 when memory runs out, or a bitmap's error; nothing is left on failure.
int Tiling_Blocks_create(Tiling_Context *context, int32_t width, int32_t height, int32_t count,
                         Tiling_Blocks **out);
void Tiling_Blocks_destroy(Tiling_Blocks *pool);
void Tiling_Blocks_getDims(const Tiling_Blocks *pool, int32_t *width, int32_t *height);
int32_t Tiling_Blocks_getNumBlocks(const Tiling_Blocks *pool);
Kelda_Context *Tiling_Blocks_getKelda(const Tiling_Blocks *pool);
int32_t Tiling_Blocks_getNumUnusedBlocks(const Tiling_Blocks *pool);
void Tiling_Blocks_updateStereoRightDataFromLeft(Tiling_Blocks *pool);
// Bytes of pixels one block holds (both eyes).
int32_t Tiling_Blocks_blockBytes(const Tiling_Blocks *pool);
// Gives back memory when the heap runs short: destroys tiles that are not
// on screen (the farthest from the window first; never a tile being
// re-rendered, nor one of a zooming item) and frees the pixels of blocks
// left unused, until *bytes <= 0 or nothing more can go. Lowers limit to
// the blocks still held (limit: no lower than the windows need). Context lock held (or not needed). Nonzero when
// anything was freed.
int Tiling_Blocks_shed(Tiling_Blocks *pool, int *bytes);
// Room for a width × height tile of the given score: 1 with the block, its
// first slot and the number of slots whose tiles must be evicted; 0 (null,
// -1, 0) when no block offers more than score.
int Tiling_Blocks_find(Tiling_Blocks *pool, Tiling_Item *item, int32_t score, int32_t width,
                       int32_t height, Tiling_Block **block, int32_t *slot, int32_t *count);

/* ---- block -------------------------------------------------------------------------- */

int Tiling_Block_create(Tiling_Blocks *pool, Tiling_Block **out);
void Tiling_Block_destroy(Tiling_Block *block);
int Tiling_Block_isUnused(const Tiling_Block *block);
// Makes the block's pixels when it has none: 0, or 1 when memory runs out
// (the pool's limit then drops to the blocks held).
int Tiling_Block_materialise(Tiling_Block *block);
// This block's offer: 1 with find score, slot and count, or 0 (INT_MIN, -1, 0).
int Tiling_Block_find(Tiling_Block *block, Tiling_Item *item, int32_t score, int32_t width,
                      int32_t height, int32_t *findScore, int32_t *slot, int32_t *count);
// Occupies a slot, laying an unused block out in slots for the tile's size.
void Tiling_Block_claim(Tiling_Block *block, int32_t slot, void *owner, Tiling_Tile *tile,
                        int32_t width, int32_t height);
void Tiling_Block_release(Tiling_Block *block, int32_t slot);
Tiling_Tile *Tiling_Block_getUserTile(const Tiling_Block *block, int32_t slot);
// The slot's rectangle in block space.
void Tiling_Block_getSlotRect(const Tiling_Block *block, int32_t slot, BoundingBox *rect);
void Tiling_Block_getBitmap(Tiling_Block *block, int32_t slot, Wasp_Bitmap **left,
                            Wasp_Bitmap **right, BoundingBox *rect);
void Tiling_Block_getTexture(Tiling_Block *block, int32_t slot, Gpu_Texture **texture,
                             BoundingBox *rect);
// Uploads source pixels into the block's texture (made or remade to the
// source's size); rect is where they go. No upload buffer: nothing happens.
void Tiling_Block_updateTexture(Tiling_Block *block, int32_t slot, const Wasp_Bitmap *source,
                                const BoundingBox *rect);
void Tiling_Block_updateStereoRightDataFromLeft(Tiling_Block *block);
