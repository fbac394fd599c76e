// Nearest-neighbour scaler.
#include <string.h>

#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Exact walk of idx(j) = ceil((2j(a − 1) − (b − 1)) / (2(b − 1))): idx and
// rem = idx × den − num, 0 ≤ rem < den.
struct NearestWalk {
  // With b below 2 these defaults stay, and as whole and part are 0, next() then keeps idx at 0.
  int64_t idx = 0, rem = 0, den = 1, whole = 0, part = 0;
  NearestWalk(int32_t a, int32_t b, int64_t j) {
    if (b < 2) return; // every output takes pixel 0
    den = 2 * (int64_t)(b - 1);
    int64_t step = 2 * (int64_t)(a - 1), num = j * step - (b - 1);
    // Division truncates towards zero, so the ceiling needs den − 1 added for a positive num and
    // nothing for a negative one. With a = 3, b = 5, den is 8 and j = 0 gives num = −4, idx = 0,
    // rem = 4.
    idx = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    rem = idx * den - num;
    whole = step / den;
    part = step % den;
  }
  void next() {
    idx += whole;
    rem -= part;
    // part is below den, so one correction restores rem's range. For a = 3, b = 5 (whole 0, part
    // 4) rem runs 4, 0, 4, 0, 4 and idx 0, 0, 1, 1, 2.
    if (rem < 0) {
      rem += den;
      idx++;
    }
  }
};

template <typename T>
void row(int32_t a, int32_t b, const uint8_t *s, uint8_t *d, int32_t xOffset, int32_t count) {
  // The walk can start at any output directly, so windows of one row join exactly; d[0] receives
  // output xOffset.
  NearestWalk w(a, b, xOffset);
  for (int32_t x = 0; x < count; x++, w.next())
    memcpy(d + (size_t)x * sizeof(T), s + (size_t)w.idx * sizeof(T), sizeof(T));
}

// d[i] = s[index[i]] for n pixels of T.
template <typename T> void gather(const uint8_t *s, uint8_t *d, const int32_t *index, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    T v;
    // Copying through v with memcpy asks no alignment of s or d.
    memcpy(&v, s + (ptrdiff_t)index[i] * (ptrdiff_t)sizeof(T), sizeof(T));
    memcpy(d + (size_t)i * sizeof(T), &v, sizeof(T));
  }
}

} // namespace

void vscaler_scale_row_8bpp(int32_t a, int32_t b, const uint8_t *s, uint8_t *d, int32_t xOffset,
                            int32_t count) {
  row<uint8_t>(a, b, s, d, xOffset, count);
}
void vscaler_scale_row_16bpp(int32_t a, int32_t b, const uint8_t *s, uint8_t *d, int32_t xOffset,
                             int32_t count) {
  row<uint16_t>(a, b, s, d, xOffset, count);
}
void vscaler_scale_row_32bpp(int32_t a, int32_t b, const uint8_t *s, uint8_t *d, int32_t xOffset,
                             int32_t count) {
  row<uint32_t>(a, b, s, d, xOffset, count);
}

int vsimple_scale_bitmap(const Wasp_Bitmap *source, int32_t scaledWidth, int32_t scaledHeight,
                         Wasp_Bitmap *destination, int32_t yOffset, int32_t xOffset) {
  if (source == nullptr) return 8;
  // With the region equal to the whole image, the region's origin is 0 and the indices need no
  // shift.
  Scaler_Region whole = {0, 0, source->width, source->height};
  return vsimple_scale_region(source->pixels, &whole, source->width, source->height,
                              source->stride, source->format, scaledWidth, scaledHeight,
                              destination, yOffset, xOffset);
}

int vsimple_scale_region(const uint8_t *srcPixels, const Scaler_Region *region, int32_t srcWidth,
                         int32_t srcHeight, ptrdiff_t srcStride, int srcFormat,
                         int32_t scaledWidth, int32_t scaledHeight, Wasp_Bitmap *destination,
                         int32_t yOffset, int32_t xOffset) {
  if (srcPixels == nullptr || destination == nullptr) return 8;
  int f = srcFormat;
  if (f != destination->format || (f != 1 && f != 3 && f != 5 && f != 8))
    return Error_Wasp_ScalerFormats;
  // The sums are taken in 64 bits so that a large offset cannot wrap round and pass.
  if (scaledWidth < 1 || scaledHeight < 1 || xOffset < 0 || yOffset < 0 ||
      (int64_t)xOffset + destination->width > scaledWidth ||
      (int64_t)yOffset + destination->height > scaledHeight || srcWidth < 1 || srcHeight < 1)
    return 8;
  // The indices only grow: the window's first and last must lie in the region.
  int64_t x0 = NearestWalk(srcWidth, scaledWidth, xOffset).idx,
          x1 = NearestWalk(srcWidth, scaledWidth, (int64_t)xOffset + destination->width - 1).idx,
          y0 = NearestWalk(srcHeight, scaledHeight, yOffset).idx,
          y1 = NearestWalk(srcHeight, scaledHeight, (int64_t)yOffset + destination->height - 1).idx;
  if (x0 < region->x || y0 < region->y || x1 >= (int64_t)region->x + region->width ||
      y1 >= (int64_t)region->y + region->height)
    return 8;
  const int size = Pixel_getSize(f);
  // Columns in chunks: the source column of each output is worked out once
  // per chunk (the row functions' walk) and every row gathers through it.
  enum { Chunk = 512 };
  int32_t index[Chunk];
  // c is made once and runs on from chunk to chunk, while the row walk w starts again at yOffset
  // for each chunk.
  NearestWalk c(srcWidth, scaledWidth, xOffset);
  for (int32_t x0 = 0; x0 < destination->width; x0 += Chunk) {
    // A width of 1200 is done as 512, 512 and 176 columns.
    int32_t n = destination->width - x0 < Chunk ? destination->width - x0 : (int32_t)Chunk;
    // Indices are relative to the region's first column; the check above bounds them, so the cast
    // to int32 loses nothing.
    for (int32_t i = 0; i < n; i++, c.next()) index[i] = (int32_t)(c.idx - region->x);
    size_t chunkBytes = (size_t)n * (size_t)size;
    NearestWalk w(srcHeight, scaledHeight, yOffset);
    // No source row is negative here, so −1 makes the first row of each chunk gather and never
    // look for a row above it.
    int64_t previous = -1;
    for (int32_t y = 0; y < destination->height; y++, w.next()) {
      uint8_t *d = Wasp_Bitmap_pixelAt(destination, x0, y);
      // Outputs that share a source row copy the finished row above instead of gathering again.
      if (w.idx == previous) {
        memcpy(d, Wasp_Bitmap_pixelAt(destination, x0, y - 1), chunkBytes);
      } else {
        const uint8_t *srow = srcPixels + (ptrdiff_t)(w.idx - region->y) * srcStride;
        if (size == 1) gather<uint8_t>(srow, d, index, n);
        else if (size == 2) gather<uint16_t>(srow, d, index, n);
        else gather<uint32_t>(srow, d, index, n);
      }
      previous = w.idx;
    }
  }
  return 0;
}
