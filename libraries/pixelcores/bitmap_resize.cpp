/*
 * Builds a second bitmap of the rectangle's size, copies or fills it pixel by pixel, then destroys
 * the old one and hands the new one back through the same pointer, so other pointers to the old
 * bitmap become stale.
 */
#include "libraries/pixelcores/bitmap_resize.h"


int Wasp_Bitmap_resize(Kelda_Context *, Wasp_Bitmap **bitmap, const BoundingBox *rect,
                       uint32_t colour) {
  Wasp_Bitmap *old = *bitmap;
  // Subtracting in 64 bits keeps far-apart corners from overflowing before the range test.
  int64_t w = (int64_t)rect->x1 - rect->x0, h = (int64_t)rect->y1 - rect->y0;
  if (w <= 0 || h <= 0 || w > Wasp_Bitmap_MaxSide || h > Wasp_Bitmap_MaxSide) return 8;
  Wasp_Bitmap *n = nullptr;
  int err = Wasp_Bitmap_create(&n, (int32_t)w, (int32_t)h, old->format, old->resolution);
  if (err != 0) return err;
  int size = Pixel_getSize(old->format);
  for (int32_t y = 0; y < (int32_t)h; y++) {
    uint8_t *dst = Wasp_Bitmap_pixelAt(n, 0, Wasp_Bitmap_rowUpToMemoryRow(n->height, y));
    int32_t oy = rect->y0 + y;
    for (int32_t x = 0; x < (int32_t)w; x++) {
      int32_t ox = rect->x0 + x;
      uint8_t *d = dst + (size_t)x * size;
      if (ox >= 0 && oy >= 0 && ox < old->width && oy < old->height) {
        const uint8_t *s =
            Wasp_Bitmap_pixelAt(old, ox, Wasp_Bitmap_rowUpToMemoryRow(old->height, oy));
        for (int i = 0; i < size; i++) d[i] = s[i];
      } else {
        for (int i = 0; i < size; i++) d[i] = size == 4 ? (uint8_t)(colour >> (8 * i)) : 0;
      }
    }
  }
  Wasp_Bitmap_destroy(old);
  *bitmap = n;
  return 0;
}
