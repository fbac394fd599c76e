// Pixel converters, colour transforms and the dither word table.
#include "libraries/rasteriser/pixel_convert.h"

#include <string.h>

#include "libraries/rasteriser/bitmap.h"

namespace {

// Stores through memcpy: destination rows need not be aligned.
inline void put16(void *d, int32_t i, uint32_t v) {
  // The value is narrowed first: copying two bytes straight from the 32-bit value would pick the
  // wrong half on a big-endian machine.
  uint16_t w = (uint16_t)v;
  memcpy((uint8_t *)d + (size_t)i * 2, &w, 2);
}
inline void put32(void *d, int32_t i, uint32_t v) { memcpy((uint8_t *)d + (size_t)i * 4, &v, 4); }

inline uint32_t pack_b5g6r5(uint32_t r, uint32_t g, uint32_t b) {
  // Red takes the top five bits, green six and blue the lowest five; the low bits of each channel
  // are dropped. Red 255, green 128, blue 64 gives 0xFC08.
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}
inline uint32_t pack_r5g5b5x1(uint32_t r, uint32_t g, uint32_t b) {
  // Here red is lowest and blue highest, the reverse of the 565 packing, and bit 15 stays 0. Red
  // 255, green 128, blue 64 gives 0x221F.
  return ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3);
}
inline uint32_t pack_b4g4r4x4(uint32_t r, uint32_t g, uint32_t b) {
  // Green's upper four bits are already in place at bits 4 to 7, so a mask is enough. Red 255,
  // green 128, blue 64 gives 0xF84.
  return ((r >> 4) << 8) | (g & 0xF0) | (b >> 4);
}
inline uint32_t pack_r8g8b8x8(uint32_t r, uint32_t g, uint32_t b) {
  return (b << 16) | (g << 8) | r;
}

// A function type, so that a packing can be a template argument and each row loop calls it
// directly rather than through a pointer for every pixel.
typedef uint32_t PackFn(uint32_t, uint32_t, uint32_t);

// One row loop per packing, source pixel size and channel order.
template <PackFn P, int Size, bool Wide, bool Bgr>
void rowColour(const uint8_t *s, int32_t width, void *d) {
  for (int32_t i = 0; i < width; i++, s += Size) {
    // Only bytes 0 to 2 are read, so with four-byte pixels the last byte has no effect on the
    // colour. Bgr merely swaps which end red and blue come from.
    uint32_t r = Bgr ? s[2] : s[0], b = Bgr ? s[0] : s[2];
    uint32_t v = P(r, s[1], b);
    if (Wide)
      put32(d, i, v);
    else
      put16(d, i, v);
  }
}

template <PackFn P, bool Wide, bool Bgr>
void rowAlpha(const uint8_t *s, int32_t width, void *d, uint8_t *a) {
  // Colour and alpha go to separate planes in two passes over the row. The colour is stored as it
  // is, not multiplied by alpha.
  rowColour<P, 4, Wide, Bgr>(s, width, d);
  for (int32_t i = 0; i < width; i++) a[i] = s[(size_t)i * 4 + 3];
}

// Source and destination share the same byte layout, so the row is copied whole. The fourth byte
// is carried over too, whereas pack_r8g8b8x8 would leave it 0.
void rowRgbxCopy(const uint8_t *s, int32_t width, void *d) { memcpy(d, s, (size_t)width * 4); }

template <PackFn P, int32_t Format>
void value(uint32_t c, Wasp_Pixel_ConvValue *out) {
  out->format = Format;
  // The colour word holds red in its lowest byte, then green, then blue; the top byte is ignored.
  // 0x004080FF is red 255, green 128, blue 64.
  out->value = P(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

// Each of these records ties a format to its packing, for a single colour and for rows of
// three-byte pixels. Format and packing have to be changed together, as nothing checks that they
// agree.
const Wasp_Pixel_ConvRgb conv_rgb_b4g4r4x4 = {Pixel_Format_b4g4r4x4,
                                              value<pack_b4g4r4x4, Pixel_Format_b4g4r4x4>,
                                              rowColour<pack_b4g4r4x4, 3, false, false>};
const Wasp_Pixel_ConvRgb conv_rgb_b5g6r5 = {Pixel_Format_b5g6r5,
                                            value<pack_b5g6r5, Pixel_Format_b5g6r5>,
                                            rowColour<pack_b5g6r5, 3, false, false>};
const Wasp_Pixel_ConvRgb conv_rgb_r5g5b5x1 = {Pixel_Format_r5g5b5x1,
                                              value<pack_r5g5b5x1, Pixel_Format_r5g5b5x1>,
                                              rowColour<pack_r5g5b5x1, 3, false, false>};
const Wasp_Pixel_ConvRgb conv_rgb_r8g8b8x8 = {Pixel_Format_r8g8b8x8,
                                              value<pack_r8g8b8x8, Pixel_Format_r8g8b8x8>,
                                              rowColour<pack_r8g8b8x8, 3, true, false>};

const Wasp_Pixel_ConvRgbx conv_rgbx_b4g4r4x4 = {rowColour<pack_b4g4r4x4, 4, false, false>};
const Wasp_Pixel_ConvRgbx conv_rgbx_b5g6r5 = {rowColour<pack_b5g6r5, 4, false, false>};
const Wasp_Pixel_ConvRgbx conv_rgbx_r5g5b5x1 = {rowColour<pack_r5g5b5x1, 4, false, false>};
const Wasp_Pixel_ConvRgbx conv_rgbx_r8g8b8x8 = {rowRgbxCopy};

const Wasp_Pixel_ConvRgba conv_rgba_b4g4r4x4_g8 = {rowAlpha<pack_b4g4r4x4, false, false>};
const Wasp_Pixel_ConvRgba conv_rgba_b5g6r5_g8 = {rowAlpha<pack_b5g6r5, false, false>};
const Wasp_Pixel_ConvRgba conv_rgba_r5g5b5x1_g8 = {rowAlpha<pack_r5g5b5x1, false, false>};
const Wasp_Pixel_ConvRgba conv_rgba_r8g8b8x8_g8 = {rowAlpha<pack_r8g8b8x8, true, false>};
// Blue-first sources have this one converter, and its channel swap happens inside the row
// function.
const Wasp_Pixel_ConvRgba conv_bgra_b5g6r5_g8 = {rowAlpha<pack_b5g6r5, false, true>};

const Wasp_Pixel_ConvRgb *Wasp_Pixel_getConvRgb(Kelda_Context *, int format) {
  switch (format) {
  // Formats 3 and 5 share the 565 converter. An unsupported format gives null, which the block
  // functions accept and treat as nothing to do.
  case 2: return &conv_rgb_b4g4r4x4;
  case 3:
  case 5: return &conv_rgb_b5g6r5;
  case 4: return &conv_rgb_r5g5b5x1;
  case 8: return &conv_rgb_r8g8b8x8;
  default: return nullptr;
  }
}

const Wasp_Pixel_ConvRgbx *Wasp_Pixel_getConvRgbx(Kelda_Context *, int format) {
  switch (format) {
  case 2: return &conv_rgbx_b4g4r4x4;
  case 3:
  case 5: return &conv_rgbx_b5g6r5;
  case 4: return &conv_rgbx_r5g5b5x1;
  case 8: return &conv_rgbx_r8g8b8x8;
  default: return nullptr;
  }
}

const Wasp_Pixel_ConvRgba *Wasp_Pixel_getConvRgba(Kelda_Context *, int format,
                                                  int alphaFormat) {
  // Alpha can be written only as a plane of one byte per pixel, so other alpha formats are refused
  // before the colour format is looked at.
  if (alphaFormat != Pixel_Format_g8) return nullptr;
  switch (format) {
  case 2: return &conv_rgba_b4g4r4x4_g8;
  case 3:
  case 5: return &conv_rgba_b5g6r5_g8;
  case 4: return &conv_rgba_r5g5b5x1_g8;
  case 8: return &conv_rgba_r8g8b8x8_g8;
  default: return nullptr;
  }
}

const Wasp_Pixel_ConvRgba *Wasp_Pixel_getConvBgra(Kelda_Context *, int format,
                                                  int alphaFormat) {
  if (alphaFormat == Pixel_Format_g8 && (format == 3 || format == 5))
    return &conv_bgra_b5g6r5_g8;
  return nullptr;
}

void Wasp_Pixel_convertBlockRgb(const Wasp_Pixel_ConvRgb *conv, const uint8_t *source,
                                ptrdiff_t sourceStride, int32_t width, int32_t rows,
                                void *destination, ptrdiff_t destinationStride) {
  // A missing converter or an empty width leaves the destination untouched, and so does a row
  // count of zero or less, because the loop never starts. No status is returned, so callers that
  // need to know must check the converter themselves.
  if (conv == nullptr || width < 1) return;
  uint8_t *d = (uint8_t *)destination;
  // Strides are in bytes and signed, so a negative one walks a bitmap stored bottom row first,
  // provided that the pointer starts at the row to be read or written first.
  for (int32_t y = 0; y < rows; y++, source += sourceStride, d += destinationStride)
    conv->row(source, width, d);
}

void Wasp_Pixel_convertBlockRgbx(const Wasp_Pixel_ConvRgbx *conv, const uint8_t *source,
                                 ptrdiff_t sourceStride, int32_t width, int32_t rows,
                                 void *destination, ptrdiff_t destinationStride) {
  if (conv == nullptr || width < 1) return;
  uint8_t *d = (uint8_t *)destination;
  for (int32_t y = 0; y < rows; y++, source += sourceStride, d += destinationStride)
    conv->row(source, width, d);
}

void Wasp_Pixel_convertBlockRgba(const Wasp_Pixel_ConvRgba *conv, const uint8_t *source,
                                 ptrdiff_t sourceStride, int32_t width, int32_t rows,
                                 void *destination, ptrdiff_t destinationStride,
                                 uint8_t *alpha, ptrdiff_t alphaStride) {
  if (conv == nullptr || width < 1) return;
  uint8_t *d = (uint8_t *)destination;
  for (int32_t y = 0; y < rows;
       y++, source += sourceStride, d += destinationStride, alpha += alphaStride)
    conv->row(source, width, d, alpha);
}

void Wasp_Pixel_convertBlockBgra(const Wasp_Pixel_ConvRgba *conv, const uint8_t *source,
                                 ptrdiff_t sourceStride, int32_t width, int32_t rows,
                                 void *destination, ptrdiff_t destinationStride,
                                 uint8_t *alpha, ptrdiff_t alphaStride) {
  // The channel order is part of the converter, not of this function: passing one from getConvRgba
  // would read the source as red first.
  Wasp_Pixel_convertBlockRgba(conv, source, sourceStride, width, rows, destination,
                              destinationStride, alpha, alphaStride);
}

void Wasp_Pixel_convertValueRgb(const Wasp_Pixel_ConvRgb *conv, uint32_t colour,
                                Wasp_Pixel_ConvValue *out) {
  // The converter must not be null here, unlike in the block functions, since its format is read
  // straight away.
  out->format = conv->format;
  conv->value(colour, out);
}

// Widens five bits to eight by repeating the top bits at the bottom, so that the ends of the range
// map exactly: 0 stays 0, 16 becomes 132 and 31 becomes 255. A plain shift would stop at 248.
#define LUT5(i) (uint8_t)(((i) << 3) | ((i) >> 2))
#define LUT6(i) (uint8_t)(((i) << 2) | ((i) >> 4))
#define ROW8(f, i) f(i), f(i + 1), f(i + 2), f(i + 3), f(i + 4), f(i + 5), f(i + 6), f(i + 7)
const uint8_t pixblock_565_888_lut5[32] = {ROW8(LUT5, 0), ROW8(LUT5, 8), ROW8(LUT5, 16),
                                           ROW8(LUT5, 24)};
const uint8_t pixblock_565_888_lut6[64] = {ROW8(LUT6, 0),  ROW8(LUT6, 8),  ROW8(LUT6, 16),
                                           ROW8(LUT6, 24), ROW8(LUT6, 32), ROW8(LUT6, 40),
                                           ROW8(LUT6, 48), ROW8(LUT6, 56)};

void Wasp_Pixel_convertBlock_b5g6r5_r8g8b8(const uint8_t *source, uint8_t *destination,
                                           ptrdiff_t sourceStride, int32_t width,
                                           int32_t rows, ptrdiff_t destinationStride) {
  // Rows advance by byte strides while pixels go from two bytes to three. Note the parameter
  // order: both strides surround width and rows, unlike in the other block functions.
  for (int32_t y = 0; y < rows; y++, source += sourceStride, destination += destinationStride) {
    uint8_t *d = destination;
    for (int32_t x = 0; x < width; x++, d += 3) {
      uint16_t p;
      memcpy(&p, source + (size_t)x * 2, 2);
      // The pixel 0xFC08 splits into 31, 32 and 8, which the tables turn into 255, 130 and 66.
      d[0] = pixblock_565_888_lut5[p >> 11];
      d[1] = pixblock_565_888_lut6[(p >> 5) & 63];
      d[2] = pixblock_565_888_lut5[p & 31];
    }
  }
}

/* ---- colour transform ---------------------------------------------------------- */

namespace {

// One channel table: b = offset + i × (mul >> 8), c = b + (b >> shift), cut to
// 0 … max. Computed in 64 bits so hostile multipliers cannot wrap.
void channel(uint8_t *t, int n, int32_t offset, int32_t mul, int shift, int64_t top, int max) {
  for (int i = 0; i < n; i++) {
    int64_t b = (int64_t)offset + (int64_t)i * (int64_t)(mul >> 8);
    // Adding b >> shift stretches the range so that full scale comes out whole. With 256 entries,
    // offset 0 and mul 65536, entry 255 has b 65280 and c 65535, which gives 255; with mul 32768
    // it gives 127. Negative results become 0 and those above top become max.
    int64_t c = b + (b >> shift);
    t[i] = c < 0 ? 0 : c > top ? (uint8_t)max : (uint8_t)(c >> 8);
  }
}

// Destination must hold the source's width and height and share its format.
bool fits(const Wasp_Bitmap *d, const Wasp_Bitmap *s, int format) {
  // Null is ruled out before any field is read. The destination may be larger than the source.
  return d && s && s->format == format && d->format == format && d->width >= s->width &&
         d->height >= s->height;
}

} // namespace

void Wasp_ColTrans_table8(const Wasp_ColTrans *ct, uint8_t table[256]) {
  channel(table, 256, ct->offA, ct->mulA, 8, 65535, 255);
  // Entry 0 is forced back to 0, so a positive offset cannot make fully transparent pixels
  // visible.
  table[0] = 0;
}

void Wasp_ColTrans_table565(const Wasp_ColTrans *ct, uint8_t table[128]) {
  // Red fills entries 0 to 31, green 32 to 95 and blue 96 to 127; Wasp_ColTrans_565 relies on this
  // layout. Offsets are on the eight-bit scale, so they are shifted down to match five or six
  // bits: 2048 becomes 256, one step of red.
  channel(table, 32, ct->offR >> 3, ct->mulR, 5, 8191, 31);
  channel(table + 32, 64, ct->offG >> 2, ct->mulG, 6, 16383, 63);
  channel(table + 96, 32, ct->offB >> 3, ct->mulB, 5, 8191, 31);
}

void Wasp_ColTrans_8(const uint8_t *table, const uint8_t *source, uint8_t *destination,
                     int32_t width, int32_t rows, ptrdiff_t sourceStride,
                     ptrdiff_t destinationStride) {
  // Each byte is read before its place is written, so source and destination may be the same
  // buffer if the strides are equal.
  for (int32_t y = 0; y < rows; y++, source += sourceStride, destination += destinationStride)
    for (int32_t x = 0; x < width; x++) destination[x] = table[source[x]];
}

void Wasp_ColTrans_565(const uint8_t *t, const uint8_t *source, uint8_t *destination,
                       int32_t width, int32_t rows, ptrdiff_t sourceStride,
                       ptrdiff_t destinationStride) {
  for (int32_t y = 0; y < rows; y++, source += sourceStride, destination += destinationStride)
    for (int32_t x = 0; x < width; x++) {
      uint16_t p;
      memcpy(&p, source + (size_t)x * 2, 2);
      // The tables already limit their results to 31 and 63, so the shifted channels cannot run
      // into each other.
      uint16_t q = (uint16_t)((t[p >> 11] << 11) | (t[32 + ((p >> 5) & 63)] << 5) |
                              t[96 + (p & 31)]);
      memcpy(destination + (size_t)x * 2, &q, 2);
    }
}

int Wasp_ColTrans_apply8(Wasp_Bitmap *destination, const Wasp_Bitmap *source,
                         const Wasp_ColTrans *ct) {
  if (!fits(destination, source, Pixel_Format_g8) || ct == nullptr) return 8;
  uint8_t table[256];
  Wasp_ColTrans_table8(ct, table);
  // The source's size sets the area, so any extra columns or rows of a larger destination keep
  // their contents.
  Wasp_ColTrans_8(table, source->pixels, destination->pixels, source->width, source->height,
                  source->stride, destination->stride);
  return 0;
}

int Wasp_ColTrans_apply565(Wasp_Bitmap *destination, const Wasp_Bitmap *source,
                           const Wasp_ColTrans *ct) {
  if (!fits(destination, source, Pixel_Format_b5g6r5) || ct == nullptr) return 8;
  uint8_t table[128];
  Wasp_ColTrans_table565(ct, table);
  Wasp_ColTrans_565(table, source->pixels, destination->pixels, source->width,
                    source->height, source->stride, destination->stride);
  return 0;
}

int Wasp_Bitmap_applyColTrans(Wasp_Bitmap *destination, const Wasp_Bitmap *source,
                              const Wasp_ColTrans *ct) {
  if (destination == nullptr) return 8;
  if (destination->format == Pixel_Format_g8) return Wasp_ColTrans_apply8(destination, source, ct);
  if (destination->format == Pixel_Format_b5g6r5)
    return Wasp_ColTrans_apply565(destination, source, ct);
  // Other destination formats are left as they are and still report success, so a result of 0 does
  // not prove that pixels were changed.
  return 0;
}

/* ---- dither ---------------------------------------------------------------------- */

const uint32_t *Wasp_Table_getDither_b5g6r5(void) { return Wasp_DitherTable_b5g6r5; }
