/*
 * Mixes two bitmaps of one size and format into a third through weight tables that the Blend owns.
 * Blend_set only records the weight and marks the tables stale; the next Blend_bitmap rebuilds
 * them and picks the pixel loop. Weights from 0 to just under 1.0 take the packed tables of the
 * fast loop, and the rest take exact 16.16 products.
 */
#include "ui/animation/transitions/bitmap_blend.h"

#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

int Blend_create(Blend **out) {
  if (out == nullptr) return 16;
  *out = nullptr;
  Blend *b = (Blend *)Pal_Mem_calloc(1, sizeof(Blend));
  if (b == nullptr) return 1;
  b->flags = 1;
  b->level = 0x10000;
  b->weight = 0x10000;
  *out = b;
  return 0;
}

void Blend_set(Blend *blend, int32_t level) {
  if (blend == nullptr || level == blend->level) return;
  blend->level = level;
  if ((uint32_t)blend->weight >= 0x10000) {
    blend->weight = level;
    blend->flags = 1;
  } else {
    // Storing the complement and exchanging the sources gives the same mix: level 0x4000 becomes
    // weight 0xC000 on the first bitmap.
    blend->weight = 0x10000 - level;
    blend->flags = 3;
  }
}

static int ensure(Blend *b, size_t bytes) {
  if (b->tableBytes >= bytes) return 0;
  Pal_Mem_free(b->tables);
  // Cleared before the allocation, so that after a failure the next call allocates again instead
  // of trusting a freed block.
  b->tableBytes = 0;
  b->tables = (int32_t *)Pal_Mem_malloc(bytes);
  if (b->tables == nullptr) return 1;
  b->tableBytes = bytes;
  return 0;
}

static int prepare(Blend *b) {
  int32_t x = b->weight;
  if ((uint32_t)x >= 0x10000) {
    if (ensure(b, 512)) return 1;
    int32_t *one = b->tables, *two = b->tables + 64;
    for (int32_t i = 0; i < 64; i++) {
      one[i] = (int32_t)(((int64_t)i << 16) - (int64_t)i * x);
      two[i] = (int32_t)((int64_t)i * x);
    }
    b->first = one;
    b->second = two;
    b->fast = 0;
    return 0;
  }
  if (ensure(b, 4096)) return 1;
  // k runs from 0 to 30 and is paired with 32 − k, so weight 0x8000 gives 15 and 17.
  int32_t k = (int32_t)(((int64_t)x * 31) >> 16);
  uint32_t *forK = (uint32_t *)b->tables, *forRest = (uint32_t *)b->tables + 512;
  for (int pass = 0; pass < 2; pass++) {
    uint32_t m = pass == 0 ? (uint32_t)k : (uint32_t)(32 - k);
    uint32_t *t = pass == 0 ? forK : forRest;
    for (uint32_t a = 0; a < 256; a++) {
      // The products share one word: green from bit 0, blue from bit 11, red from bit 22. The
      // weights add up to 32, so green reaches at most 63 × 32 = 2016 and stays below blue.
      t[a] = (m * (a & 0xE0) >> 5) + m * (a & 0x1F) * 2048;
      t[a + 256] = m * (a & 7) * 8 + ((m * (a & 0xF8)) << 19) + 0x2004008;
    }
  }
  // The first source is looked up with weight 32 − k, the second with k.
  b->first = (const int32_t *)forRest;
  b->second = (const int32_t *)forK;
  b->fast = 1;
  return 0;
}

int Blend_bitmap(Blend *blend, const Wasp_Bitmap *first, const Wasp_Bitmap *second,
                 Wasp_Bitmap *destination) {
  if (blend == nullptr || first == nullptr || second == nullptr || destination == nullptr)
    return 16;
  if (first->width != second->width || first->width != destination->width ||
      first->height != second->height || first->height != destination->height ||
      first->format != second->format || first->format != destination->format)
    return 8;
  if (first->format != Pixel_Format_b5g6r5) return Blend_Err_BadFormat;
  if (blend->format != Pixel_Format_b5g6r5 || (blend->flags & 1)) {
    int rc = prepare(blend);
    if (rc != 0) return rc;
  }
  // Cleared only after prepare succeeds, so a failed build is tried again on the next call.
  blend->flags &= ~1u;
  blend->format = Pixel_Format_b5g6r5;
  Blend_Tables t = {blend->first, blend->second};
  const Wasp_Bitmap *a = first, *b = second;
  if (blend->flags & 2) a = second, b = first;
  if (blend->fast)
    Blend_b5g6r5_fast(&t, a, b, destination);
  else
    Blend_b5g6r5(&t, a, b, destination);
  return 0;
}

void Blend_destroy(Blend *blend) {
  if (blend == nullptr) return;
  Pal_Mem_free(blend->tables);
  Pal_Mem_free(blend);
}
