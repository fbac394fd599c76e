// Effect lists.
#include "libraries/display/effect_list.h"

#include <string.h>

#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Bytes read from a caller's block for each kind, indexed by kind number and counting the leading
// kind word. Tone specifiers take 28 bytes each, so one curve is 4 + 28 = 32 and three are 4 + 84
// = 88, which is also the size of an item's stored block.
const int32_t KindBytes[7] = {8, 12, 12, 8, 16, 32, 88};

// A negative number or one above 6 yields 4, so only the kind word of an unknown block is copied.
int32_t kindBytes(int32_t kind) { return kind >= 0 && kind < 7 ? KindBytes[kind] : 4; }

// The caller's block is untyped, so memcpy reads the kind without assuming alignment.
int32_t blockKind(const void *block) {
  int32_t kind;
  memcpy(&kind, block, sizeof kind);
  return kind;
}

// The blend with the unaltered bitmap: exact 16.16 tables of the two
// sources' weights, rebuilt when the weight changes.
struct ListBlend {
  int32_t weight;
  // 64 entries cover a six-bit green level; five-bit red and blue need only the first 32.
  int32_t first[64];
  int32_t second[64];
};

void setBlend(ListBlend *b, int32_t weight) {
  b->weight = weight;
  for (int32_t i = 0; i < 64; i++) {
    // The pair adds up to exactly i << 16, so the split loses nothing to rounding. With weight
    // 0x4000 and i = 31, first is 1523712 and second 507904, together 2031616 = 31 << 16. The
    // products are formed in 64 bits before narrowing.
    b->first[i] = (int32_t)(((int64_t)i << 16) - (int64_t)i * weight);
    b->second[i] = (int32_t)((int64_t)i * weight);
  }
}

// Tint tables: each colour byte sets its channel's brightness level to
// byte × 2.0 / 255 (128 ≈ 1.0, neutral).
void buildTint(uint8_t *tables, uint32_t colour) {
  Tonemap_Specifier spec;
  Tonemap_resetSpecifier(&spec);
  for (int ch = 0; ch < 3; ch++) {
    uint32_t byte = (colour >> (8 * ch)) & 0xFF;
    // Byte 255 gives 131072 (2.0) and byte 128 gives 65793, just above 1.0. The largest product,
    // 255 × 131072, fits in 32 unsigned bits.
    spec.brightness = (int32_t)(byte * 131072u / 255u);
    Tonemap_build(&spec, tables + 256 * ch);
  }
}

void buildCurves(uint8_t *tables, const EffectList_ToneCurves *b) {
  for (int i = 0; i < 3; i++) Tonemap_build(&b->spec[i], tables + 256 * i);
}

// State carried from item to item during one application; source is the index of the bitmap the
// next effect reads.
struct Cursor {
  Kelda_Context *context;
  Wasp_Bitmap **bitmaps;
  int source;
};

struct AllocateArg {
  Kelda_Context *context;
};

} // namespace

// Makes the object from the item's current parameters. On an error the allocated bit stays clear,
// so disposal passes the item by and a later allocation tries it again.
int EffectList_allocateCb(EffectList_Item *item, void *argument) {
  if (item->flags & 1) return 0;
  Kelda_Context *context = ((AllocateArg *)argument)->context;
  const int32_t *w = item->block;
  void *object = nullptr;
  int err = 0;
  switch (w[0]) {
  case EffectList_Kind_Blend: {
    ListBlend *b = (ListBlend *)Pal_Mem_malloc(sizeof *b);
    if (b == nullptr) return Error_OutOfMemory;
    setBlend(b, w[1]);
    object = b;
    break;
  }
  case EffectList_Kind_SolidFill: {
    Wasp_Screen *s = nullptr;
    // The screen starts without a bitmap; applyCb points it at the destination each time it fills.
    err = Wasp_Screen_createEmpty(context, &s);
    object = s;
    break;
  }
  case EffectList_Kind_ColourTint: {
    uint8_t *t = (uint8_t *)Pal_Mem_malloc(768);
    if (t == nullptr) return Error_OutOfMemory;
    // Word 1 is the format, which the tables don't depend on; the colour is word 2.
    buildTint(t, (uint32_t)w[2]);
    object = t;
    break;
  }
  case EffectList_Kind_Convolution: {
    Convolve *c = nullptr;
    err = Convolve_createStandard(w[1], &c);
    object = c;
    break;
  }
  case EffectList_Kind_Greyscale: {
    Grey_Effect *g = nullptr;
    err = Grey_create(&g);
    if (!err) Grey_set(g, (uint32_t)w[1], (uint32_t)w[2], (uint32_t)w[3]);
    object = g;
    break;
  }
  case EffectList_Kind_ToneCurve: {
    uint8_t *t = (uint8_t *)Pal_Mem_malloc(256);
    if (t == nullptr) return Error_OutOfMemory;
    Tonemap_build(&((const EffectList_ToneCurve *)(const void *)w)->spec, t);
    object = t;
    break;
  }
  case EffectList_Kind_ToneCurves: {
    uint8_t *t = (uint8_t *)Pal_Mem_malloc(768);
    if (t == nullptr) return Error_OutOfMemory;
    buildCurves(t, (const EffectList_ToneCurves *)(const void *)w);
    object = t;
    break;
  }
  default:
    break;
  }
  if (err) return err;
  item->object = object;
  // Both bits are set because the object was just made from the current block, so buildCb has
  // nothing left to do for it.
  item->flags |= 3;
  return 0;
}

// Refreshes the existing object in place instead of replacing it. The object must already exist,
// since it is written without a null check. Solid fill falls to the default: its format and colour
// are read from the block when it is applied.
int EffectList_buildCb(EffectList_Item *item, void *) {
  if (item->flags & 2) return 0;
  const int32_t *w = item->block;
  switch (w[0]) {
  case EffectList_Kind_Blend:
    setBlend((ListBlend *)item->object, w[1]);
    break;
  case EffectList_Kind_ColourTint:
    buildTint((uint8_t *)item->object, (uint32_t)w[2]);
    break;
  case EffectList_Kind_Convolution: {
    int err = Convolve_setStandard((Convolve *)item->object, w[1]);
    if (err) return err;
    break;
  }
  case EffectList_Kind_Greyscale:
    Grey_set((Grey_Effect *)item->object, (uint32_t)w[1], (uint32_t)w[2], (uint32_t)w[3]);
    break;
  case EffectList_Kind_ToneCurve:
    Tonemap_build(&((const EffectList_ToneCurve *)(const void *)w)->spec, (uint8_t *)item->object);
    break;
  case EffectList_Kind_ToneCurves:
    buildCurves((uint8_t *)item->object, (const EffectList_ToneCurves *)(const void *)w);
    break;
  default:
    break;
  }
  item->flags |= 2;
  return 0;
}

int EffectList_applyCb(EffectList_Item *item, void *argument) {
  Cursor *c = (Cursor *)argument;
  // The first effect reads bitmaps[0] and later ones read bitmaps[1], where the previous result
  // lies. With three items the passes run 0 to 1, 1 to 1, 1 to 1.
  Wasp_Bitmap *src = c->bitmaps[c->source], *dst = c->bitmaps[1];
  const int32_t *w = item->block;
  int err = 0;
  switch (w[0]) {
  case EffectList_Kind_Blend: {
    // The blend goes back to the unaltered picture however many effects ran before it, so
    // bitmaps[0] must not have been overwritten. This is why a blend item rules out running in
    // place.
    const Wasp_Bitmap *orig = c->bitmaps[0];
    if (orig->width != src->width || orig->height != src->height || orig->format != src->format ||
        dst->width != src->width || dst->height != src->height || dst->format != src->format)
      err = Error_BadArgument;
    else if (src->format != Pixel_Format_b5g6r5)
      err = Error_Wasp_UnsupportedFormat;
    else {
      ListBlend *b = (ListBlend *)item->object;
      Blend_Tables t = {b->first, b->second};
      Blend_b5g6r5(&t, orig, src, dst);
    }
    break;
  }
  case EffectList_Kind_SolidFill: {
    Wasp_Screen *s = (Wasp_Screen *)item->object;
    // The destination can differ between applications, so the kept screen is redirected before
    // every clear.
    Wasp_Screen_alterBitmap(c->context, s, dst);
    err = Wasp_Screen_clear(s, w[1], (uint32_t)w[2]);
    break;
  }
  case EffectList_Kind_ColourTint:
  case EffectList_Kind_ToneCurves: {
    const uint8_t *t = (const uint8_t *)item->object;
    err = Tonemap_bitmapRgb(t, t + 256, t + 512, src, dst);
    break;
  }
  case EffectList_Kind_Convolution:
    err = Convolve_bitmap((Convolve *)item->object, src, dst);
    break;
  case EffectList_Kind_Greyscale:
    err = Grey_bitmap((Grey_Effect *)item->object, src, dst);
    break;
  case EffectList_Kind_ToneCurve:
    err = Tonemap_bitmap((const uint8_t *)item->object, src, dst);
    break;
  default:
    break;
  }
  if (err) return err;
  // Reached only on success; an error ends the walk, and the destination may then hold the output
  // of the earlier effects.
  c->source = 1;
  return 0;
}

// The stored kind selects the matching destructor, which is one reason EffectList_set refuses to
// change it. The built bit may stay set, because allocateCb makes the object afresh and sets both
// bits again.
int EffectList_disposeCb(EffectList_Item *item, void *) {
  if (!(item->flags & 1)) return 0;
  switch (item->block[0]) {
  case EffectList_Kind_SolidFill:
    Wasp_Screen_destroy((Wasp_Screen *)item->object);
    break;
  case EffectList_Kind_Convolution:
    Convolve_destroy((Convolve *)item->object);
    break;
  case EffectList_Kind_Greyscale:
    Grey_destroy((Grey_Effect *)item->object);
    break;
  default: // the blend, tint and tone tables are plain blocks
    Pal_Mem_free(item->object);
    break;
  }
  item->object = nullptr;
  item->flags &= ~1u;
  return 0;
}

EffectList *EffectList_create(void) {
  EffectList *list = (EffectList *)Pal_Mem_calloc(1, sizeof *list);
  if (list) list->flags = 4;
  return list;
}

void EffectList_destroy(EffectList *list) {
  if (list == nullptr) return;
  // Must come before the item array is freed, as the walk reads the objects from it.
  EffectList_dispose(list);
  Pal_Mem_free(list->items);
  Pal_Mem_free(list);
}

int EffectList_add(EffectList *list, const void *block, int32_t *index) {
  if (index) *index = -1;
  if (list == nullptr || block == nullptr) return Error_MissingArgument;
  if (list->count == list->capacity) {
    if (list->capacity >= 0x100000) return Error_OutOfMemory;
    // Capacity runs 2, 4, 8 and so on, up to the limit of 0x100000 items checked above.
    int32_t capacity = list->count ? list->count * 2 : 2;
    EffectList_Item *grown =
        (EffectList_Item *)Pal_Mem_realloc(list->items, sizeof *grown * (size_t)capacity);
    if (grown == nullptr) return Error_OutOfMemory;
    list->items = grown;
    list->capacity = capacity;
  }
  EffectList_Item *item = &list->items[list->count];
  // Grown memory is not cleared, and stray flag bits would pass for an existing object. Zeroing
  // also clears the block words beyond the kind's length.
  memset(item, 0, sizeof *item);
  int32_t kind = blockKind(block);
  memcpy(item->block, block, (size_t)kindBytes(kind));
  if (kind == EffectList_Kind_Blend) list->flags &= ~4u;
  // Items already allocated keep their own bits, so the next allocation makes only the new object.
  list->flags &= ~3u;
  if (index) *index = list->count;
  list->count++;
  return 0;
}

int EffectList_set(EffectList *list, int32_t index, const void *block) {
  if (list == nullptr || index < 0 || block == nullptr) return Error_MissingArgument;
  if (index >= list->count) return Error_BadArgument;
  EffectList_Item *item = &list->items[index];
  int32_t kind = blockKind(block);
  if (kind != item->block[0]) return Error_BadArgument;
  item->flags &= ~2u;
  memcpy(item->block, block, (size_t)kindBytes(kind));
  // The list's bit must drop too, since EffectList_build returns at once while it is set.
  list->flags &= ~2u;
  return 0;
}

EffectList *EffectList_copy(const EffectList *list) {
  if (list == nullptr) return nullptr;
  EffectList *copy = EffectList_create();
  if (copy == nullptr) return nullptr;
  copy->flags = list->flags & 4;
  if (list->capacity > 0) {
    // Zeroed items start with no flags and no object, so the copy never shares an effect object
    // with the original and each list can be disposed on its own.
    copy->items = (EffectList_Item *)Pal_Mem_calloc((size_t)list->capacity, sizeof *copy->items);
    if (copy->items == nullptr) {
      Pal_Mem_free(copy);
      return nullptr;
    }
    for (int32_t i = 0; i < list->count; i++)
      memcpy(copy->items[i].block, list->items[i].block, sizeof copy->items[i].block);
  }
  copy->capacity = list->capacity;
  copy->count = list->count;
  return copy;
}

// The callback gets a pointer into the array itself; growing the list can move the array, so that
// pointer must not be kept across EffectList_add.
int EffectList_walk(EffectList *list, int (*callback)(EffectList_Item *, void *), void *argument) {
  if (list == nullptr || callback == nullptr) return Error_MissingArgument;
  if (list->items == nullptr) return 0;
  for (int32_t i = 0; i < list->count; i++) {
    int r = callback(&list->items[i], argument);
    if (r) return r;
  }
  return 0;
}

int EffectList_allocate(Kelda_Context *context, EffectList *list) {
  if (list == nullptr) return Error_MissingArgument;
  if (list->flags & 1) return 0;
  AllocateArg a = {context};
  int err = EffectList_walk(list, EffectList_allocateCb, &a);
  if (!err) list->flags |= 3;
  return err;
}

int EffectList_build(EffectList *list) {
  if (list == nullptr) return Error_MissingArgument;
  if (list->flags & 2) return 0;
  int err = EffectList_walk(list, EffectList_buildCb, nullptr);
  if (!err) list->flags |= 2;
  return err;
}

int EffectList_apply(Kelda_Context *context, EffectList *list, Wasp_Bitmap **bitmaps, int count) {
  if (list == nullptr || bitmaps == nullptr || count <= 0) return Error_MissingArgument;
  if (count != 2) return Error_BadArgument;
  if (bitmaps[0] == nullptr || bitmaps[1] == nullptr) return Error_MissingArgument;
  // Allocation precedes building because buildCb writes into objects that must exist. After a
  // failure here no bitmap has been touched.
  int err = EffectList_allocate(context, list);
  if (!err) err = EffectList_build(list);
  if (err) return err;
  Cursor c = {context, bitmaps, 0};
  return EffectList_walk(list, EffectList_applyCb, &c);
}

// EffectList_apply doesn't check this answer, so a caller wanting to pass one bitmap twice has to
// ask first.
int EffectList_getInfo(const EffectList *list) { return list && (list->flags & 4) ? 1 : 0; }

void EffectList_dispose(EffectList *list) {
  if (list == nullptr) return;
  EffectList_walk(list, EffectList_disposeCb, nullptr);
  list->flags &= ~1u;
}
