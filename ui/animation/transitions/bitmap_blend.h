// Cross-fades of two b5g6r5 bitmaps into a third by a weight, through
// look-up tables rebuilt only when the weight changes.
//
// The level is a 16.16 weight of the second bitmap: 0 copies the first,
// 1.0 the second, values above 1.0 push past the second (clamped per
// channel). Tables are kept for the weight as last prepared; the two sources
// are exchanged when that is cheaper than a rebuild.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_Bitmap;

enum { Blend_Err_BadFormat = 264 };

struct Blend {
  int32_t format; // 0 none, 5 b5g6r5
  uint32_t flags; // 1 tables stale, 2 sources swapped
  int32_t level;
  int32_t weight; // the second source's weight in the tables
  int32_t *tables;
  size_t tableBytes;
  const int32_t *first;
  const int32_t *second;
  int fast;
};

// 16 for a null out, 1 when memory is exhausted, else 0.
int Blend_create(Blend **out);
void Blend_set(Blend *blend, int32_t level);
// destination = first × (1 − level) + second × level. 16 for a null bitmap,
// 8 unless all three share width, height and format, 264 for a format other
// than b5g6r5, 1 when the tables cannot be made.
int Blend_bitmap(Blend *blend, const Wasp_Bitmap *first, const Wasp_Bitmap *second,
                 Wasp_Bitmap *destination);
void Blend_destroy(Blend *blend);
