// Effect lists: an ordered list of bitmap fill effects applied in one pass
// to a rendered bitmap, as the bitmap-effect layer of the display uses
// them. This first form knows one effect, the colour tint (kind 2): each
// colour channel is scaled by the tint's channel (a multiply), through one
// tone table per channel; every other kind is refused.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Wasp_Bitmap;

enum { EffectList_Kind_ColourTint = 2 };

// Parameter block of a colour tint: kind, colour format (carried), the
// colour with red in the lowest byte.
struct EffectList_ColourTint {
  int32_t kind;
  int32_t format;
  uint32_t colour;
};

struct EffectList;

// An empty list, or null when memory runs out.
EffectList *EffectList_create(void);
void EffectList_destroy(EffectList *list);
// Appends a copy of the block; *index (optional) -1 first, then the new
// item's index. 16 for a null list or block, 8 for a kind this list cannot
// apply, 1 when the list cannot grow (unchanged).
int EffectList_add(EffectList *list, const void *block, int32_t *index);
// Applies every effect to bitmaps[0], writing bitmaps[1] (the same bitmap
// when the list runs in place). 16 for null arguments or count <= 0, 8 for
// a count other than 2 or a pixel format the tint cannot read.
int EffectList_apply(Kelda_Context *context, EffectList *list, struct Wasp_Bitmap **bitmaps, int count);
// 1 when the list may be applied in place; 0 for null.
int EffectList_getInfo(const EffectList *list);
