// Effect lists (the colour tint).
#include "libraries/display/effect_list.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

struct EffectList_Item {
  EffectList_ColourTint tint;
  uint8_t tables[3][256]; // red, green, blue
};

struct EffectList {
  uint32_t flags; // bit 2: may run in place
  int32_t capacity;
  int32_t count;
  EffectList_Item *items;
};

namespace {

void buildTables(EffectList_Item *item) {
  uint32_t c = item->tint.colour;
  for (int ch = 0; ch < 3; ch++) {
    uint32_t k = (c >> (8 * ch)) & 0xFF;
    for (uint32_t i = 0; i < 256; i++) item->tables[ch][i] = (uint8_t)((i * k + 127) / 255);
  }
}

void tint565(const EffectList_Item *item, const Wasp_Bitmap *src, Wasp_Bitmap *dst) {
  for (int32_t y = 0; y < src->height; y++) {
    const uint16_t *s = (const uint16_t *)(const void *)Wasp_Bitmap_pixelAt(src, 0, y);
    uint16_t *d = (uint16_t *)(void *)Wasp_Bitmap_pixelAt(dst, 0, y);
    for (int32_t x = 0; x < src->width; x++) {
      uint32_t p = s[x];
      uint32_t r = ((p >> 11) << 3) | (p >> 13), g = ((p >> 3) & 0xFC) | ((p >> 9) & 3),
               b = ((p << 3) & 0xF8) | ((p >> 2) & 7);
      r = item->tables[0][r], g = item->tables[1][g], b = item->tables[2][b];
      d[x] = (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
  }
}

void tint8888(const EffectList_Item *item, const Wasp_Bitmap *src, Wasp_Bitmap *dst) {
  for (int32_t y = 0; y < src->height; y++) {
    const uint8_t *s = Wasp_Bitmap_pixelAt(src, 0, y);
    uint8_t *d = Wasp_Bitmap_pixelAt(dst, 0, y);
    for (int32_t x = 0; x < src->width; x++, s += 4, d += 4) {
      d[0] = item->tables[0][s[0]];
      d[1] = item->tables[1][s[1]];
      d[2] = item->tables[2][s[2]];
      d[3] = s[3];
    }
  }
}

} // namespace

EffectList *EffectList_create(void) {
  EffectList *list = (EffectList *)Pal_Mem_calloc(1, sizeof *list);
  if (list) list->flags = 4;
  return list;
}

void EffectList_destroy(EffectList *list) {
  if (list == nullptr) return;
  Pal_Mem_free(list->items);
  Pal_Mem_free(list);
}

int EffectList_add(EffectList *list, const void *block, int32_t *index) {
  if (index) *index = -1;
  if (list == nullptr || block == nullptr) return Error_MissingArgument;
  EffectList_ColourTint tint;
  memcpy(&tint, block, sizeof tint);
  if (tint.kind != EffectList_Kind_ColourTint) return Error_BadArgument;
  if (list->count == list->capacity) {
    if (list->capacity > 0x10000) return Error_OutOfMemory;
    int32_t capacity = list->capacity ? list->capacity * 2 : 2;
    EffectList_Item *grown = (EffectList_Item *)Pal_Mem_realloc(list->items, sizeof *grown * (size_t)capacity);
    if (grown == nullptr) return Error_OutOfMemory;
    list->items = grown;
    list->capacity = capacity;
  }
  EffectList_Item *item = &list->items[list->count];
  item->tint = tint;
  buildTables(item);
  if (index) *index = list->count;
  list->count++;
  return 0;
}

int EffectList_apply(Kelda_Context *, EffectList *list, Wasp_Bitmap **bitmaps, int count) {
  if (list == nullptr || bitmaps == nullptr || count <= 0) return Error_MissingArgument;
  if (count != 2 || bitmaps[0] == nullptr || bitmaps[1] == nullptr) return Error_BadArgument;
  Wasp_Bitmap *src = bitmaps[0], *dst = bitmaps[1];
  if (src->format != dst->format || src->width != dst->width || src->height != dst->height) return Error_BadArgument;
  if (src->format != Pixel_Format_b5g6r5 && src->format != Pixel_Format_r8g8b8x8) return Error_BadArgument;
  for (int32_t i = 0; i < list->count; i++) {
    const Wasp_Bitmap *from = i == 0 ? src : dst;
    if (src->format == Pixel_Format_b5g6r5) tint565(&list->items[i], from, dst);
    else tint8888(&list->items[i], from, dst);
  }
  if (list->count == 0 && src != dst) {
    for (int32_t y = 0; y < src->height; y++)
      memcpy(Wasp_Bitmap_pixelAt(dst, 0, y), Wasp_Bitmap_pixelAt(src, 0, y),
             (size_t)src->width * (size_t)Pixel_getSize(src->format));
  }
  return 0;
}

int EffectList_getInfo(const EffectList *list) { return list && (list->flags & 4) ? 1 : 0; }
