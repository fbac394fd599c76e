// Bitmap format conversion and in-place subsampling.
#include "libraries/rasteriser/bitmap_convert.h"

#include <string.h>

#include "libraries/rasteriser/bitmap.h"

namespace {
// Reads through memcpy, so p needs no 2-byte alignment; the bytes are taken in the machine's own
// order. Widening to 32 bits lets callers shift and add without signed arithmetic.
inline uint32_t get16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
// Keeps the low 16 bits of v; callers must have packed their channels into that range.
inline void put16(uint8_t *p, uint32_t v) {
  uint16_t w = (uint16_t)v;
  memcpy(p, &w, 2);
}
} // namespace

// Low bits are cut, not rounded: (255, 128, 64) gives 31, 32 and 8, packed as 0xFC08. The fourth
// source byte is ignored. The unnamed parameter is there to fit RowFn, and the 0 returned means no
// transparent pixel.
int Wasp_Bitmap_convertRow_r8g8b8x8_b5g6r5(const uint8_t *s, uint8_t *d, uint8_t *, int32_t n) {
  for (int32_t i = 0; i < n; i++, s += 4, d += 2)
    put16(d, ((uint32_t)(s[0] >> 3) << 11) | ((uint32_t)(s[1] >> 2) << 5) | (s[2] >> 3));
  return 0;
}

// Channels are shifted up with zero low bits, so 0xFFFF becomes (248, 252, 248). Converting back
// with the opposite row routine restores the same 16-bit value.
int Wasp_Bitmap_convertRow_b5g6r5_r8g8b8x8(const uint8_t *s, uint8_t *d, uint8_t *, int32_t n) {
  for (int32_t i = 0; i < n; i++, s += 2, d += 4) {
    uint32_t p = get16(s);
    d[0] = (uint8_t)((p >> 11) << 3);
    d[1] = (uint8_t)(((p >> 5) & 63) << 2);
    d[2] = (uint8_t)((p & 31) << 3);
    d[3] = 0;
  }
  return 0;
}

int Wasp_Bitmap_convertRow_b5g6r5_b4g4r4x4(const uint8_t *s, uint8_t *d, uint8_t *, int32_t n) {
  for (int32_t i = 0; i < n; i++, s += 2, d += 2) {
    uint32_t p = get16(s);
    // Keeps the top four bits of each channel and leaves bits 12 to 15 zero: 0xFFFF becomes
    // 0x0FFF.
    put16(d, (((p >> 11) >> 1) << 8) | ((((p >> 5) & 63) >> 2) << 4) | ((p & 31) >> 1));
  }
  return 0;
}

// Transparent pixels still get their colour written; transparency is reported through the alpha
// row, where 0 is transparent and 255 opaque, and through the return value. The alpha row may be
// null.
int Wasp_Bitmap_convertRow_b5g5r5a1_b5g6r5(const uint8_t *s, uint8_t *d, uint8_t *a, int32_t n) {
  int transparent = 0;
  for (int32_t i = 0; i < n; i++, s += 2, d += 2) {
    uint32_t p = get16(s);
    uint32_t g5 = (p >> 5) & 31;
    // Green grows from 5 to 6 bits by doubling, and the extra low bit is set only for 31. So 16
    // becomes 32, while full green becomes 63 and not 62.
    put16(d, (p & 31) | (g5 << 6) | (g5 == 31 ? 0x20 : 0) | (((p >> 10) & 31) << 11));
    if (p & 0x8000) transparent = 1;
    if (a) a[i] = (p & 0x8000) ? 0 : 255;
  }
  return transparent;
}

void Wasp_Bitmap_convert_b5g6r5_to_g8(const uint8_t *source, uint8_t *destination,
                                      ptrdiff_t sourceStride, ptrdiff_t destinationStride,
                                      int32_t width, int32_t rows, uint32_t wR, uint32_t wG,
                                      uint32_t wB) {
  for (int32_t y = 0; y < rows; y++, source += sourceStride, destination += destinationStride)
    for (int32_t x = 0; x < width; x++) {
      uint32_t p = get16(source + (size_t)x * 2);
      // Multiplying green by 32 and shifting by 6 halves it, which puts the 6-bit channel on the
      // 5-bit scale of the others. With the weights used by Wasp_Bitmap_convertFormat, which add
      // up to 65536, white gives (607445 + 1211805 + 231601) >> 13 = 250. Larger weights could
      // exceed the byte.
      destination[x] =
          (uint8_t)(((p >> 11) * wR + ((((p >> 5) & 63) * 32 * wG) >> 6) + (p & 31) * wB) >> 13);
    }
}

typedef int RowFn(const uint8_t *, uint8_t *, uint8_t *, int32_t);

int Wasp_Bitmap_convertFormat(const Wasp_Bitmap *source, int format, Wasp_Bitmap **out,
                              Wasp_Bitmap **alphaOut) {
  // Cleared before any return, so callers can test *alphaOut after a failure. *out is written only
  // on success.
  if (alphaOut) *alphaOut = nullptr;
  if (source == nullptr || out == nullptr) return 8;
  int sf = source->format;
  if (sf == format) return Wasp_Bitmap_copy(source, out);
  // Formats 3 and 5 are read with the same bit layout here.
  bool is565 = sf == 3 || sf == 5;
  RowFn *row = nullptr;
  bool withAlpha = false;
  if (is565 && format == Pixel_Format_g8) {
    Wasp_Bitmap *g = nullptr;
    int err = Wasp_Bitmap_create(&g, source->width, source->height, format, source->resolution);
    if (err) return err;
    Wasp_Bitmap_convert_b5g6r5_to_g8(source->pixels, g->pixels, source->stride, g->stride,
                                     source->width, source->height, 19595, 38470, 7471);
    *out = g;
    return 0;
  }
  if (is565 && (format == 3 || format == 5)) return Wasp_Bitmap_copy(source, out);
  if (is565 && format == Pixel_Format_b4g4r4x4) row = Wasp_Bitmap_convertRow_b5g6r5_b4g4r4x4;
  else if (is565 && format == Pixel_Format_r8g8b8x8) row = Wasp_Bitmap_convertRow_b5g6r5_r8g8b8x8;
  else if (sf == Pixel_Format_r8g8b8x8 && format == Pixel_Format_b5g6r5)
    row = Wasp_Bitmap_convertRow_r8g8b8x8_b5g6r5;
  else if (sf == Pixel_Format_b5g5r5a1 && format == Pixel_Format_b5g6r5) {
    row = Wasp_Bitmap_convertRow_b5g5r5a1_b5g6r5;
    // Alpha is gathered only when the caller has somewhere to put it; otherwise the row routine
    // gets a null alpha row.
    withAlpha = alphaOut != nullptr;
  }
  // Decided before anything is allocated, so there is nothing to release.
  if (row == nullptr) return Error_Wasp_FormatPair;
  Wasp_Bitmap *d = nullptr, *a = nullptr;
  int err = Wasp_Bitmap_create(&d, source->width, source->height, format, source->resolution);
  if (err) return err;
  if (withAlpha) {
    err = Wasp_Bitmap_create(&a, source->width, source->height, Pixel_Format_g8,
                             source->resolution);
    if (err) {
      Wasp_Bitmap_destroy(d);
      return err;
    }
  }
  int transparent = 0;
  // Row addresses are computed from each bitmap's own stride, so a source with a negative stride
  // is converted in its row order. One transparent pixel in any row sets the flag for the whole
  // bitmap.
  for (int32_t y = 0; y < source->height; y++)
    transparent |= row(source->pixels + (ptrdiff_t)y * source->stride,
                       d->pixels + (ptrdiff_t)y * d->stride,
                       a ? a->pixels + (ptrdiff_t)y * a->stride : nullptr, source->width);
  // Whether alpha is needed is known only after the last row, so the bitmap is made up front and
  // dropped when the source proves opaque.
  if (a && !transparent) {
    Wasp_Bitmap_destroy(a);
    a = nullptr;
  }
  if (alphaOut) *alphaOut = a;
  *out = d;
  return 0;
}

/* ---- in-place subsampling -------------------------------------------------------- */

namespace {

// Sums the n × m block at p (rows by stride) and returns its rounded mean.
template <bool Is565>
uint32_t blockMean(const uint8_t *p, ptrdiff_t stride, int32_t rows, int32_t cols) {
  // subSample limits blocks to 32768 × 32768, so the count is at most 2^30 and fits.
  uint32_t n = (uint32_t)(rows * cols);
  if (Is565) {
    uint64_t r = 0, g = 0, b = 0;
    for (int32_t y = 0; y < rows; y++, p += stride)
      for (int32_t x = 0; x < cols; x++) {
        uint32_t v = get16(p + (size_t)x * 2);
        // Channels are summed at their places in the pixel, without shifting down. Large blocks
        // need far more than 32 bits for red, hence the 64-bit sums.
        r += v & 0xF800, g += v & 0x07E0, b += v & 0x1F;
      }
    // Half the count is added in units of one red step, 2048, so the division rounds to nearest;
    // the mask then drops the fraction. Reds 1 and 2 give (6144 + 2048) / 2 = 4096, which is 2.
    r = ((r + (uint64_t)(n / 2) * 2048) / n) & 0xF800;
    g = ((g + (uint64_t)(n / 2) * 32) / n) & 0x07E0;
    b = (b + n / 2) / n;
    return (uint32_t)(r | g | b);
  }
  uint64_t s = 0;
  for (int32_t y = 0; y < rows; y++, p += stride)
    for (int32_t x = 0; x < cols; x++) s += p[x];
  return (uint32_t)((s + n / 2) / n);
}

// Working in place is sound because of the order: a block is averaged before its result is stored,
// and output column j never lies right of the block's left edge. Blocks still to be read are
// therefore untouched. A width of 5 with shift 1 has blocks at 0, 2 and 4, the last one column
// wide, and fills columns 0 to 2.
template <bool Is565>
void subSample(int shift, uint8_t *pixels, ptrdiff_t stride, int32_t width, int32_t height) {
  // Shifts outside 1 to 15 and empty sizes leave the pixels unchanged.
  if (shift < 1 || shift > 15 || width < 1 || height < 1) return;
  const int32_t N = 1 << shift, size = Is565 ? 2 : 1;
  for (int32_t top = 0, i = 0; top < height; top += N, i++) {
    int32_t rows = height - top < N ? height - top : N;
    uint8_t *block = pixels + (ptrdiff_t)top * stride;
    // i × N equals top, so the output row is the first row of the blocks being read.
    uint8_t *outRow = pixels + (ptrdiff_t)i * N * stride;
    for (int32_t left = 0, j = 0; left < width; left += N, j++) {
      int32_t cols = width - left < N ? width - left : N;
      uint32_t v = blockMean<Is565>(block + (size_t)left * size, stride, rows, cols);
      if (Is565)
        put16(outRow + (size_t)j * 2, v);
      else
        outRow[j] = (uint8_t)v;
    }
  }
}

} // namespace

void Wasp_Bitmap_SubSampleInPlace_565_ByFactor(int shift, uint8_t *pixels, ptrdiff_t stride,
                                               int32_t width, int32_t height) {
  subSample<true>(shift, pixels, stride, width, height);
}
void Wasp_Bitmap_SubSampleInPlace_565_By2(uint8_t *p, ptrdiff_t s, int32_t w, int32_t h) {
  subSample<true>(1, p, s, w, h);
}
void Wasp_Bitmap_SubSampleInPlace_565_By4(uint8_t *p, ptrdiff_t s, int32_t w, int32_t h) {
  subSample<true>(2, p, s, w, h);
}
void Wasp_Bitmap_SubSampleInPlace_565_By8(uint8_t *p, ptrdiff_t s, int32_t w, int32_t h) {
  subSample<true>(3, p, s, w, h);
}
void Wasp_Bitmap_SubSampleInPlace_8_ByFactor(int shift, uint8_t *pixels, ptrdiff_t stride,
                                             int32_t width, int32_t height) {
  subSample<false>(shift, pixels, stride, width, height);
}
void Wasp_Bitmap_SubSampleInPlace_8_By2(uint8_t *p, ptrdiff_t s, int32_t w, int32_t h) {
  subSample<false>(1, p, s, w, h);
}
void Wasp_Bitmap_SubSampleInPlace_8_By4(uint8_t *p, ptrdiff_t s, int32_t w, int32_t h) {
  subSample<false>(2, p, s, w, h);
}
void Wasp_Bitmap_SubSampleInPlace_8_By8(uint8_t *p, ptrdiff_t s, int32_t w, int32_t h) {
  subSample<false>(3, p, s, w, h);
}

// The index is the shift itself: entry 3 does the same as the ByFactor function with shift 3.
// Entry 0 is null and must not be called.
Wasp_SubSampleFn *const Wasp_Bitmap_subSample565[4] = {
    nullptr, Wasp_Bitmap_SubSampleInPlace_565_By2, Wasp_Bitmap_SubSampleInPlace_565_By4,
    Wasp_Bitmap_SubSampleInPlace_565_By8};
Wasp_SubSampleFn *const Wasp_Bitmap_subSample8[4] = {
    nullptr, Wasp_Bitmap_SubSampleInPlace_8_By2, Wasp_Bitmap_SubSampleInPlace_8_By4,
    Wasp_Bitmap_SubSampleInPlace_8_By8};
