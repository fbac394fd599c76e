// The pool of tile blocks; see tiling_blocks.h.
#include "libraries/render/tiling/tiling_blocks.h"

#include <limits.h>
#include <stddef.h>

#include "libraries/display/context.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_item.h"
#include "libraries/render/tiling/tiling_tile.h"

/* ---- pool ----------------------------------------------------------------------------- */

int Tiling_Blocks_create(Tiling_Context *context, int32_t width, int32_t height, int32_t count,
                         Tiling_Blocks **out) {
  *out = nullptr;
  // The zeroed record matters: count and materialised start at 0, which the clean-up below and the
  // pixel accounting both build on.
  Tiling_Blocks *pool = (Tiling_Blocks *)Pal_Mem_calloc(1, sizeof(Tiling_Blocks));
  if (!pool)
    return 1;
  pool->context = context;
  pool->width = width;
  pool->height = height;
  pool->blocks = (Tiling_Block **)Pal_Mem_calloc((size_t)count, sizeof(Tiling_Block *));
  if (!pool->blocks) {
    // No block exists yet, so the record alone is freed.
    Pal_Mem_free(pool);
    return 1;
  }
  for (int32_t i = 0; i < count; i++) {
    int err = Tiling_Block_create(pool, &pool->blocks[i]);
    if (err) {
      Tiling_Blocks_destroy(pool);
      return err;
    }
    // count grows only once a block is complete, so destroying a half-built pool visits just the
    // finished ones. If block 3 of 8 fails, count is 3 and blocks 0 to 2 are destroyed.
    pool->count = i + 1;
  }
  // No shortage has been met yet, so every block may get pixels.
  pool->limit = pool->prefetchLimit = pool->count;
  *out = pool;
  return 0;
}

void Tiling_Blocks_destroy(Tiling_Blocks *pool) {
  if (!pool)
    return;
  // The blocks go before the pool, because freeing a block's pixels still lowers the pool's
  // materialised count.
  for (int32_t i = 0; i < pool->count; i++)
    Tiling_Block_destroy(pool->blocks[i]);
  Pal_Mem_free(pool->blocks);
  Pal_Mem_free(pool);
}

void Tiling_Blocks_getDims(const Tiling_Blocks *pool, int32_t *width, int32_t *height) {
  *width = pool->width;
  *height = pool->height;
}
int32_t Tiling_Blocks_getNumBlocks(const Tiling_Blocks *pool) { return pool->count; }
Kelda_Context *Tiling_Blocks_getKelda(const Tiling_Blocks *pool) {
  return Tiling_Context_getKelda(pool->context);
}
int32_t Tiling_Blocks_getNumUnusedBlocks(const Tiling_Blocks *pool) {
  int32_t n = 0;
  for (int32_t i = 0; i < pool->count; i++)
    n += Tiling_Block_isUnused(pool->blocks[i]);
  return n;
}

void Tiling_Blocks_updateStereoRightDataFromLeft(Tiling_Blocks *pool) {
  for (int32_t i = 0; i < pool->count; i++)
    Tiling_Block_updateStereoRightDataFromLeft(pool->blocks[i]);
}

// Asks each block for its offer and keeps the best. The order of the offer constants makes a free
// slot in a block already in use win over opening an unused block, and both win over evicting
// tiles.
int Tiling_Blocks_find(Tiling_Blocks *pool, Tiling_Item *item, int32_t score, int32_t width,
                       int32_t height, Tiling_Block **block, int32_t *slot, int32_t *count) {
  *block = nullptr;
  *slot = -1;
  *count = 0;
  // Starting at the asked score means an offer must be strictly higher to count. Among equal
  // offers the first block keeps its place.
  int32_t best = score;
  for (int32_t i = 0; i < pool->count; i++) {
    int32_t findScore, s, c;
    if (!Tiling_Block_find(pool->blocks[i], item, score, width, height, &findScore, &s, &c))
      continue;
    if (findScore > best) {
      best = findScore;
      *block = pool->blocks[i];
      *slot = s;
      *count = c;
      // Nothing ranks above a free slot matching neither side, so the search can stop.
      if (findScore >= Tiling_Find_FreeSlotOther)
        break;
    }
  }
  return *block != nullptr;
}

/* ---- block ------------------------------------------------------------------------------ */

static void resetLayout(Tiling_Block *block) {
  // The resting layout is one slot as large as the whole block.
  block->slotWidth = block->pool->width;
  block->slotHeight = block->pool->height;
  block->slotCount = 1;
  block->vertical = 0;
}

int Tiling_Block_create(Tiling_Blocks *pool, Tiling_Block **out) {
  *out = nullptr;
  Tiling_Block *block = (Tiling_Block *)Pal_Mem_calloc(1, sizeof(Tiling_Block));
  if (!block)
    return 1;
  block->pool = pool;
  resetLayout(block);
  *out = block;
  return 0;
}

// Frees the pixels of a block no tile uses.
static void dematerialise(Tiling_Block *block) {
  // left alone tells whether a block has pixels, and materialised counts by it, so the two must
  // change together.
  if (!block->left)
    return;
  Wasp_Bitmap_destroy(block->left);
  Wasp_Bitmap_destroy(block->right);
  block->left = block->right = nullptr;
  block->pool->materialised--;
}

int Tiling_Block_materialise(Tiling_Block *block) {
  // With the GPU the pixels live in a texture instead. A block that already has its bitmaps is
  // left alone, so calling this again costs nothing and does not count the block twice.
  if (Gpu_isEnabled() || block->left)
    return 0;
  Tiling_Blocks *pool = block->pool;
  // The bitmaps have the full block size even when the block is divided into slots, so a later
  // layout can reuse them.
  int err = Wasp_Bitmap_create(&block->left, pool->width, pool->height, Pixel_Format_b5g6r5, 1);
  if (!err && UnidispContext_getStereoUseRoot(Tiling_Context_getKelda(pool->context)))
    err = Wasp_Bitmap_create(&block->right, pool->width, pool->height, Pixel_Format_b5g6r5, 1);
  // When the right eye fails the left one goes too, so no block is left with half of a stereo
  // pair.
  if (err) {
    Wasp_Bitmap_destroy(block->left);
    block->left = nullptr;
    block->right = nullptr;
    // With 5 blocks held out of 12, both limits become 5. Tiling_Block_find then stops offering
    // blocks without pixels, and new tiles must compete for the blocks that have them.
    pool->limit = pool->prefetchLimit = pool->materialised;
    return err;
  }
  pool->materialised++;
  return 0;
}

int32_t Tiling_Blocks_blockBytes(const Tiling_Blocks *pool) {
  // A b5g6r5 pixel takes 2 bytes: a 256 × 256 block is 131072 bytes, or 262144 with both eyes. The
  // product is made in 64 bits and then capped to fit the result.
  int64_t bytes = (int64_t)pool->width * pool->height * 2;
  if (UnidispContext_getStereoUseRoot(Tiling_Context_getKelda(pool->context)))
    bytes *= 2;
  return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)bytes;
}

// A tile that may go when memory runs short: off screen, in its item's grid
// (not an old zoom level), not being re-rendered, its item not zooming.
static int sheddable(Tiling_Tile *tile) {
  // The grid lookup tells current tiles from old ones: a tile left from another zoom level is not
  // the one found at its own column and row.
  Tiling_Item *item = tile->item;
  return item->zoomState == 0 && Tiling_Tile_getScore(tile) >= 0 &&
         !Tiling_Tile_refreshing(tile) && Tiling_Item_getTile(item, tile->column, tile->row) == tile;
}

// Cells of a grid a window of size extent can meet at once: one more than
// it spans each way, as far as the grid goes.
static int64_t cellsMet(int32_t window, int32_t tile, int32_t cells) {
  if (window <= 0 || tile <= 0)
    return 0;
  // The extra cell is for a window that does not start on a tile edge. A window of 1000 over tiles
  // of 256 gives 4 + 1 = 5, or 3 when the grid has only 3 cells. The sum is made in 64 bits so
  // that a large window cannot overflow it.
  int64_t n = ((int64_t)window + tile - 1) / tile + 1;
  return n < cells ? n : cells;
}

// The blocks every item's window needs for its visible tiles (at most the
// pool).
static int32_t screenNeed(const Tiling_Blocks *pool) {
  // Each visible tile counts as a whole block, even where narrow tiles could share one, so the
  // figure leans high. Counting ends once the pool's size is reached.
  int64_t need = 0;
  for (DblList_Node *n = pool->context->items.first; n && need < pool->count; n = n->next) {
    // The list links sit inside the item, so the item's address is found by stepping back from the
    // node.
    const Tiling_Item *item = (const Tiling_Item *)((const char *)n - offsetof(Tiling_Item, contextLinks));
    const BoundingBox *w = &item->windowRel;
    if (!Tiling_areaValid(w))
      continue;
    need += cellsMet(w->x1 - w->x0, item->tileWidth, item->columns) *
            cellsMet(w->y1 - w->y0, item->tileHeight, item->rows);
  }
  return need < pool->count ? (int32_t)need : pool->count;
}

int Tiling_Blocks_shed(Tiling_Blocks *pool, int *bytes) {
  // Without bitmaps there is nothing here to give back.
  if (Gpu_isEnabled())
    return 0;
  int any = 0;
  // Blocks whose pixels no tile uses go first.
  for (int32_t i = 0; i < pool->count && *bytes > 0; i++) {
    Tiling_Block *b = pool->blocks[i];
    // These blocks cost no tile to free, so they go before anything that would have to be rendered
    // again.
    if (b->users == 0 && b->left) {
      dematerialise(b);
      *bytes -= Tiling_Blocks_blockBytes(pool);
      any = 1;
    }
  }
  // Then the tiles farthest from the window, a block's pixels freed once
  // its last tile went.
  while (*bytes > 0) {
    Tiling_Block *worst = nullptr;
    // A start of -1 lets a tile of score 0 be chosen. The highest score is the one farthest from
    // the window.
    int32_t worstSlot = -1, worstScore = -1;
    for (int32_t i = 0; i < pool->count; i++) {
      Tiling_Block *b = pool->blocks[i];
      for (int32_t s = 0; s < b->slotCount && b->users > 0; s++) {
        Tiling_Tile *t = b->slots[s];
        if (t && sheddable(t) && t->score > worstScore) {
          worst = b;
          worstSlot = s;
          worstScore = t->score;
        }
      }
    }
    if (!worst)
      break;
    Tiling_Tile *tile = worst->slots[worstSlot];
    // The item is fetched first, as the tile must not be read once it is destroyed.
    Tiling_Item *item = tile->item;
    // The view's handler may lock and post; nothing it hears of is changed
    // by an off-screen tile going, so it is not told.
    Tiling_StateHandler handler = item->stateHandler;
    item->stateHandler = nullptr;
    // The loop relies on this call emptying the slot; a tile left in place would be chosen again
    // on the next round.
    Tiling_Item_Internal_asyncDestroyTiles(worst, worstSlot, 1);
    item->stateHandler = handler;
    any = 1;
    // Memory comes back only with a block's last tile. In a block of three tiles the first two
    // removals leave *bytes unchanged.
    if (worst->users == 0) {
      dematerialise(worst);
      *bytes -= Tiling_Blocks_blockBytes(pool);
    }
  }
  if (any) {
    // The tiles left, but never fewer blocks than the windows can show at
    // once: a view that scrolls still finds room for its whole screen.
    int32_t need = screenNeed(pool);
    pool->prefetchLimit = pool->materialised;
    // With 5 blocks still held and 8 needed by the windows, prefetchLimit is 5 and limit is 8:
    // visible tiles may have three more blocks made, tiles ahead of the window none.
    pool->limit = pool->materialised > need ? pool->materialised : need;
  }
  return any;
}

void Tiling_Block_destroy(Tiling_Block *block) {
  if (!block)
    return;
  // This updates the pool's count, so the pool must still exist.
  dematerialise(block);
  if (block->texture) {
    // A texture may still be locked when its block goes with tiles in it, so the lock is given up
    // before the texture is destroyed.
    if (Gpu_isLockedTexture(block->texture))
      Gpu_unlockTexture(block->texture);
    Gpu_destroyTexture(block->texture);
  }
  Pal_Mem_free(block);
}

// Whether pixels for one more off-screen tile would leave the heap, once
// the host gives it no more, with less than the headroom the document's
// own work needs: a tile ahead of the window is made only from memory
// nothing else is about to want.
static int prefetchWouldCrowd(const Tiling_Blocks *pool) {
  // For a 256 × 256 block with one eye this asks about 131072 + 4194304 = 4325376 bytes.
  return Pal_Mem_isShort((size_t)Tiling_Blocks_blockBytes(pool) + Tiling_PrefetchHeadroom);
}

int Tiling_Block_isUnused(const Tiling_Block *block) { return block->users == 0; }

// Works out the best this block can offer and changes nothing; the caller evicts and claims.
// Higher offers are better, while a lower tile score is more urgent, so a tile's own score serves
// directly as the offer for its place.
int Tiling_Block_find(Tiling_Block *block, Tiling_Item *, int32_t score, int32_t width,
                      int32_t height, int32_t *findScore, int32_t *slot, int32_t *count) {
  int32_t offer = INT_MIN, s = -1, c = 0;
  if (block->users == 0) {
    // A block without pixels is offered only while more may be made.
    const Tiling_Blocks *pool = block->pool;
    // A negative score marks a visible tile, which is held to limit alone. Any other tile is held
    // to prefetchLimit and must also leave the headroom free.
    if (!Gpu_isEnabled() && !block->left &&
        (pool->materialised >= (score < 0 ? pool->limit : pool->prefetchLimit) ||
         (score >= 0 && prefetchWouldCrowd(pool)))) {
      *findScore = INT_MIN;
      *slot = -1;
      *count = 0;
      return 0;
    }
    // The tile's size is not looked at here, because claiming an unused block lays it out afresh.
    offer = Tiling_Find_UnusedBlock;
    s = 0;
    c = 1;
  } else if (block->slotWidth >= width && block->slotHeight >= height) {
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < block->slotCount; i++)
      if (!block->slots[i]) {
        freeSlot = i;
        break;
      }
    if (freeSlot >= 0) {
      s = freeSlot;
      c = 1;
      // Matching either side is enough, and such a slot ranks one step below a slot matching
      // neither.
      offer = (block->slotWidth == width || block->slotHeight == height)
                  ? Tiling_Find_FreeSlotMatch
                  : Tiling_Find_FreeSlotOther;
    } else {
      // No slot is empty here, so each has a tile to score. The least urgent one is offered:
      // scores 3, 40 and 12 offer slot 1 at 40. Equal scores keep the earlier slot.
      for (int32_t i = 0; i < block->slotCount; i++) {
        int32_t t = Tiling_Tile_getScore(block->slots[i]);
        if (s < 0 || t > offer) {
          offer = t;
          s = i;
        }
      }
      c = 1;
    }
  } else {
    // The slots are too small: the whole block, at its best tile's score.
    int32_t lowest = INT_MAX;
    for (int32_t i = 0; i < block->slotCount; i++)
      if (block->slots[i]) {
        int32_t t = Tiling_Tile_getScore(block->slots[i]);
        if (t < lowest)
          lowest = t;
      }
    // Every tile in the block would have to go, so even the most urgent must matter less than the
    // new one. With tiles at 5 and 30, a request at 10 is refused and one at 2 is offered the
    // block at 5.
    if (lowest > score) {
      offer = lowest;
      s = 0;
      // The count covers all slots, including empty ones.
      c = block->slotCount;
    }
  }
  // Equal scores are refused as well, so two tiles of the same urgency cannot keep evicting each
  // other.
  if (s < 0 || offer <= score) {
    *findScore = INT_MIN;
    *slot = -1;
    *count = 0;
    return 0;
  }
  *findScore = offer;
  *slot = s;
  *count = c;
  return 1;
}

void Tiling_Block_claim(Tiling_Block *block, int32_t slot, void *, Tiling_Tile *tile,
                        int32_t width, int32_t height) {
  // Only an unused block may change its layout; tiles already in it depend on the slot size. Later
  // claims take the slots as they are.
  if (block->users == 0) {
    int32_t bw = block->pool->width, bh = block->pool->height;
    resetLayout(block);
    if (width > 0 && height > 0 && (width < bw || height < bh)) {
      // Divides along the direction that yields more slots and keeps the other side whole. In a
      // 256 × 256 block a 100 × 60 tile gives 2 across against 4 down, so it becomes 4 slots of
      // 256 × 60.
      if (bw / width < bh / height) {
        block->vertical = 1;
        block->slotHeight = height;
        block->slotCount = bh / height;
      } else {
        block->slotWidth = width;
        block->slotCount = bw / width;
      }
      // slots has a fixed length: tiles 8 high would make 32 slots in a block of 256, and 16 are
      // used.
      if (block->slotCount > Tiling_Block_MaxSlots)
        block->slotCount = Tiling_Block_MaxSlots;
    }
  }
  // An occupied slot is not overwritten, so the old tile must be released before its place is
  // claimed.
  if (slot < 0 || slot >= block->slotCount || block->slots[slot])
    return;
  block->slots[slot] = tile;
  // users equals the number of filled slots; the layout, the eviction and the unlocking all depend
  // on that.
  block->users++;
}

void Tiling_Block_release(Tiling_Block *block, int32_t slot) {
  // An empty slot is passed over, so releasing twice cannot push users below zero.
  if (slot < 0 || slot >= Tiling_Block_MaxSlots || !block->slots[slot])
    return;
  block->slots[slot] = nullptr;
  // After the last tile the layout returns to one slot and the texture is unlocked. The bitmaps
  // and the texture stay with the block for the next tile.
  if (--block->users == 0) {
    resetLayout(block);
    if (block->texture && Gpu_isLockedTexture(block->texture))
      Gpu_unlockTexture(block->texture);
  }
}

Tiling_Tile *Tiling_Block_getUserTile(const Tiling_Block *block, int32_t slot) {
  if (slot < 0 || slot >= Tiling_Block_MaxSlots)
    return nullptr;
  return block->slots[slot];
}

// In a vertical block of 256 × 40 slots, slot 2 spans y 80 to 120 over the full width.
void Tiling_Block_getSlotRect(const Tiling_Block *block, int32_t slot, BoundingBox *rect) {
  if (block->vertical)
    *rect = {0, slot * block->slotHeight, block->slotWidth, (slot + 1) * block->slotHeight};
  else
    *rect = {slot * block->slotWidth, 0, (slot + 1) * block->slotWidth, block->slotHeight};
}

// Hands out the bitmaps of the whole block; rect says which part belongs to the slot. The block
// keeps ownership, and any output may be null.
void Tiling_Block_getBitmap(Tiling_Block *block, int32_t slot, Wasp_Bitmap **left,
                            Wasp_Bitmap **right, BoundingBox *rect) {
  if (left)
    *left = block->left;
  if (right)
    *right = block->right;
  if (rect)
    Tiling_Block_getSlotRect(block, slot, rect);
}

void Tiling_Block_getTexture(Tiling_Block *block, int32_t slot, Gpu_Texture **texture,
                             BoundingBox *rect) {
  *texture = block->texture;
  Tiling_Block_getSlotRect(block, slot, rect);
}

void Tiling_Block_updateTexture(Tiling_Block *block, int32_t, const Wasp_Bitmap *source,
                                const BoundingBox *rect) {
  // A texture that has left the cache or has another size is dropped here and made again below.
  if (block->texture) {
    int w = 0, h = 0;
    Gpu_getTextureSize(block->texture, &w, &h);
    // Reused only when both sides match.
    if (!Gpu_isCachedTexture(block->texture) || w != source->width || h != source->height) {
      if (Gpu_isLockedTexture(block->texture))
        Gpu_unlockTexture(block->texture);
      Gpu_destroyTexture(block->texture);
      block->texture = nullptr;
    }
  }
  if (!block->texture) {
    block->texture = Gpu_createTextureFromWaspBitmap(source, nullptr, nullptr);
    // The block stays without a texture, so the next upload tries again.
    if (!block->texture)
      return;
  }
  // The lock is taken before the upload and held until the last slot is released.
  if (!Gpu_isLockedTexture(block->texture))
    Gpu_lockTexture(block->texture);
  int32_t rw = rect->x1 - rect->x0, rh = rect->y1 - rect->y0;
  // A rectangle as large as the source goes up directly, without the copy below.
  if (rw == source->width && rh == source->height) {
    Gpu_updateTexture(block->texture, source, nullptr, 0, 0);
    return;
  }
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  if (Gpu_getImageUploadBuffers(rw, rh, source->resolution, 1, &colour, &alpha) != 0 || !colour)
    return;
  // In a rotated source the wanted pixels start at another corner of the storage. With rotation 1,
  // a source 256 high and 200 rows wanted, reading starts at row 56; rotation 2 shifts both ways,
  // and -1 the columns only.
  int32_t row0 = 0, col0 = 0;
  switch (source->rotation) {
  case 1: row0 = source->height - rh; break;
  case 2: row0 = source->height - rh; col0 = source->width - rw; break;
  case -1: col0 = source->width - rw; break;
  default: break;
  }
  for (int32_t y = 0; y < rh; y++) {
    // Each row's address is looked up in both bitmaps, so their row strides may differ. A row is
    // rw × 2 bytes, at two bytes a pixel.
    const uint8_t *from = Wasp_Bitmap_pixelAt(source, col0, row0 + y);
    uint8_t *to = Wasp_Bitmap_pixelAt(colour, 0, y);
    for (int32_t x = 0; x < rw * 2; x++)
      to[x] = from[x];
  }
  // rect places the pixels in the texture only; they were read from the source's own corner, not
  // from rect's position.
  Gpu_updateTexture(block->texture, colour, nullptr, rect->x0, rect->y0);
  Gpu_releaseImageUploadBuffers(colour, alpha);
}

void Tiling_Block_updateStereoRightDataFromLeft(Tiling_Block *block) {
  // Does nothing for a block without pixels or without a right eye, so the pool can call it for
  // every block.
  if (block->right && block->left)
    Wasp_Bitmap_transfer(block->left, block->right, nullptr);
}
