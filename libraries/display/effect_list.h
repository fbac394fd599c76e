// Effect lists: an ordered, growable list of bitmap fill effects (blend with
// the unaltered bitmap, solid fill, colour tint, convolution, greyscale, tone
// curve, per-channel tone curves) applied in one pass to a rendered bitmap,
// as the display's bitmap-effect layer uses them.
//
// Work is split in three phases so that costly objects are made once and
// reused across frames: allocation makes each item's effect object or
// table, building brings an allocated object up to date with changed
// parameters, and application runs every effect over the bitmaps.
#pragma once

#include <stdint.h>

#include "libraries/pixelcores/tonemap.h"

struct Kelda_Context;
struct Wasp_Bitmap;

enum EffectList_Kind {
  EffectList_Kind_Blend = 0,
  EffectList_Kind_SolidFill = 1,
  EffectList_Kind_ColourTint = 2,
  EffectList_Kind_Convolution = 3,
  EffectList_Kind_Greyscale = 4,
  EffectList_Kind_ToneCurve = 5,
  EffectList_Kind_ToneCurves = 6
};

// Parameter blocks: sequences of 32-bit words, the kind first. Only the
// kind's length is read from a caller's block (8, 12, 12, 8, 16, 32, 88
// bytes for kinds 0 to 6; 4 for any other kind).
struct EffectList_Blend {
  int32_t kind;
  int32_t weight; // 16.16
};
struct EffectList_SolidFill {
  int32_t kind;
  int32_t format; // a Pixel_Format number
  uint32_t colour;
};
// Colour tint: format carried (controls pass 8), colour red in the lowest
// byte; each byte sets its channel's level, 128 neutral, 255 double.
struct EffectList_ColourTint {
  int32_t kind;
  int32_t format;
  uint32_t colour;
};
struct EffectList_Convolution {
  int32_t kind;
  int32_t kernel; // standard kernel 0..3
};
struct EffectList_Greyscale {
  int32_t kind;
  uint32_t red, green, blue; // 16.16 weights
};
struct EffectList_ToneCurve {
  int32_t kind;
  Tonemap_Specifier spec;
};
struct EffectList_ToneCurves {
  int32_t kind;
  Tonemap_Specifier spec[3]; // red, green, blue
};

enum { EffectList_BlockBytes = 88 };

// An item as stored (by value) in the list.
struct EffectList_Item {
  uint32_t flags; // bit 0 allocated, bit 1 built
  int32_t block[EffectList_BlockBytes / 4];
  void *object;
};

struct EffectList {
  uint32_t flags; // bit 0 all allocated, bit 1 all built, bit 2 may run in place
  int32_t capacity;
  int32_t count;
  EffectList_Item *items;
};

// An empty list (flags 4), or null when memory runs out.
EffectList *EffectList_create(void);
// Disposes, frees the item array and the list; null is allowed.
void EffectList_destroy(EffectList *list);
// Appends a copy of the block; *index (optional) -1 first, then the new
// item's index. 16 for a null list or block, 1 when the list cannot grow
// (unchanged). A blend item makes the list unable to run in place for good.
int EffectList_add(EffectList *list, const void *block, int32_t *index);
// Replaces an item's parameters (rebuilt on the next application). 16 for a
// null list or block or a negative index; 8 for an index not below the
// count or a block of another kind.
int EffectList_set(EffectList *list, int32_t index, const void *block);
// A new list with the same capacity, count, in-place answer and blocks,
// every item unallocated; null for null or when memory runs out.
EffectList *EffectList_copy(const EffectList *list);
// Makes every missing effect object. 16 for a null list; the first
// creation error stops (items made keep their objects).
int EffectList_allocate(Kelda_Context *context, EffectList *list);
// Brings every unbuilt item up to date. 16 for a null list.
int EffectList_build(EffectList *list);
// Allocates, builds, then applies every item in order over bitmaps[0]
// (source) into bitmaps[1] (destination; the same bitmap when the list may
// run in place). 16 for a null list or array or count <= 0, 8 for a count
// other than 2, else the first error of the three phases.
int EffectList_apply(Kelda_Context *context, EffectList *list, struct Wasp_Bitmap **bitmaps, int count);
// 1 when the list may be applied in place; 0 for null.
int EffectList_getInfo(const EffectList *list);
// Calls callback(item, argument) first to last and stops at the first
// nonzero result, which it returns. 16 for a null list or callback.
int EffectList_walk(EffectList *list, int (*callback)(EffectList_Item *item, void *argument), void *argument);
// Frees every item's effect object; never fails.
void EffectList_dispose(EffectList *list);

// The per-item work walked over the list.
int EffectList_allocateCb(EffectList_Item *item, void *context);
int EffectList_buildCb(EffectList_Item *item, void *unused);
int EffectList_applyCb(EffectList_Item *item, void *cursor);
int EffectList_disposeCb(EffectList_Item *item, void *unused);
