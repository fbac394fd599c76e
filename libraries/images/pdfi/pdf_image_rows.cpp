/*
 * Converts rows of unpacked one-byte image samples into 16-bit 5-6-5 or 32-bit colour pixels plus
 * a row of alpha bytes. The converters share one signature per pixel size, so a caller picks a
 * function pointer once and calls it row after row; parameters a converter doesn't need are left
 * unnamed or cast to void. Small inline helpers do the arithmetic for a single sample or pixel,
 * and the 32-bit half reuses them through templates. No state is kept between calls, except that
 * PDFI_palette16_565 needs a table that PDFI_paletteTable_565 has filled beforehand.
 */
#include "libraries/images/pdfi/pdf_image_rows.h"

namespace {

// Components must already lie in 0..255, since nothing is masked and a larger value would spill
// into the neighbouring field. The low bits are dropped: (255, 128, 0) gives 31, 32, 0 and so
// 0xFC00.
inline uint16_t rgb565(int r, int g, int b) { return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); }

// Callers pass sums and products that may fall on either side of the byte range, such as 255 - 200
// - 100 = -45, which becomes 0.
inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// offset + sample × scale, rounded and clamped.
inline int decodeOne(int s, const float *pair) {
  // Adding 0.5 makes the later truncation round to nearest. With the pair {0, 17}, sample 15 gives
  // 255.5 and is held at 255.
  float v = pair[0] + (float)s * pair[1] + 0.5f;
  // The range is tested while the value is still a float, because converting a float that doesn't
  // fit an int is undefined.
  return v <= 0 ? 0 : v >= 255 ? 255 : (int)v;
}

// Only the scale is used; pair[0] is ignored, so this suits pairs whose offset is 0 and whose
// scale is whole. For 4-bit samples the scale is 17 and sample 5 becomes 85.
inline int scaleOne(int s, const float *pair) { return clamp255(s * (int)pair[1]); }

// Black is added to each ink before the subtraction, so heavy ink saturates at 0: c = 200 with k =
// 100 gives red 0, not a wrapped value.
inline uint16_t cmyk(int c, int m, int y, int k) {
  return rgb565(clamp255(255 - c - k), clamp255(255 - m - k), clamp255(255 - y - k));
}

// All n components of one pixel inside their colour-key ranges.
inline bool keyed(const uint8_t *s, const int32_t *key, int n) {
  // Both bounds are inclusive, and one component outside its range is enough to keep the pixel.
  // The test is on raw samples, before any decoding.
  for (int c = 0; c < n; c++)
    if (s[c] < key[2 * c] || s[c] > key[2 * c + 1]) return false;
  return true;
}

} // namespace

void PDFI_gray_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *, uint16_t,
                   const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++) out[x] = rgb565(s[x], s[x], s[x]), a[x] = 255;
}

void PDFI_rgb_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *, uint16_t,
                  const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++, s += 3) out[x] = rgb565(s[0], s[1], s[2]), a[x] = 255;
}

void PDFI_cmyk_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *, uint16_t,
                   const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++, s += 4) out[x] = cmyk(s[0], s[1], s[2], s[3]), a[x] = 255;
}

// One scale serves all three channels, so the result stays neutral grey before the 5-6-5 packing.
void PDFI_gray_S_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                     uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++) {
    int v = scaleOne(s[x], d);
    out[x] = rgb565(v, v, v), a[x] = 255;
  }
}

void PDFI_rgb_S_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                    uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++, s += 3)
    out[x] = rgb565(scaleOne(s[0], d), scaleOne(s[1], d + 2), scaleOne(s[2], d + 4)), a[x] = 255;
}

// The decode pairs lie two floats apart, hence d, d + 2, d + 4 and d + 6 for the four inks.
// Scaling comes before the inks are combined with black.
void PDFI_cmyk_S_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                     uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++, s += 4)
    out[x] = cmyk(scaleOne(s[0], d), scaleOne(s[1], d + 2), scaleOne(s[2], d + 4), scaleOne(s[3], d + 6)),
    a[x] = 255;
}

// Handles fractional or negative scales and non-zero offsets that the whole-number converters
// can't express.
void PDFI_gray_D_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                     uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++) {
    int v = decodeOne(s[x], d);
    out[x] = rgb565(v, v, v), a[x] = 255;
  }
}

void PDFI_rgb_D_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                    uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++, s += 3)
    out[x] = rgb565(decodeOne(s[0], d), decodeOne(s[1], d + 2), decodeOne(s[2], d + 4)), a[x] = 255;
}

void PDFI_cmyk_D_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                     uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++, s += 4)
    out[x] = cmyk(decodeOne(s[0], d), decodeOne(s[1], d + 2), decodeOne(s[2], d + 4), decodeOne(s[3], d + 6)),
    a[x] = 255;
}

// Works in two passes: the whole row is decoded as if opaque, then pixels whose raw sample is in
// the key range are overwritten. The second pass must come last, or decoding would paint over the
// transparent pixels. A null key leaves the decoded row as it is.
void PDFI_gray_CD_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *key,
                      uint16_t fill, const uint8_t *p, int32_t n) {
  PDFI_gray_D_565(s, out, a, w, d, key, fill, p, n);
  for (int32_t x = 0; key != nullptr && x < w; x++)
    if (keyed(s + x, key, 1)) out[x] = PDFI_TransparentColour, a[x] = 0;
}

void PDFI_rgb_CD_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *key,
                     uint16_t fill, const uint8_t *p, int32_t n) {
  PDFI_rgb_D_565(s, out, a, w, d, key, fill, p, n);
  // The null test sits in the loop condition, so without a key the loop ends before keyed can read
  // through the pointer.
  for (int32_t x = 0; key != nullptr && x < w; x++)
    if (keyed(s + 3 * x, key, 3)) out[x] = PDFI_TransparentColour, a[x] = 0;
}

void PDFI_cmyk_CD_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *key,
                      uint16_t fill, const uint8_t *p, int32_t n) {
  PDFI_cmyk_D_565(s, out, a, w, d, key, fill, p, n);
  for (int32_t x = 0; key != nullptr && x < w; x++)
    if (keyed(s + 4 * x, key, 4)) out[x] = PDFI_TransparentColour, a[x] = 0;
}

void PDFI_gray_DI_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                      uint16_t, const uint8_t *, int32_t) {
  // The pair is truncated to integers once per row, so it should hold whole numbers. With {255,
  // -17}, sample 3 gives 255 - 51 = 204.
  int offset = (int)d[0], scale = (int)d[1];
  for (int32_t x = 0; x < w; x++) {
    int v = clamp255(offset + s[x] * scale);
    out[x] = rgb565(v, v, v), a[x] = 255;
  }
}

// The decode pair is not read; the result is fixed for {255, -255}, where a sample of 1 or more
// already decodes to 0 or below.
void PDFI_gray_MI_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *,
                      uint16_t, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++) out[x] = s[x] == 0 ? 0xFFFF : 0x0000, a[x] = 255;
}

void PDFI_palettefn_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *key,
                        uint16_t, const uint8_t *palette, int32_t entries) {
  for (int32_t x = 0; x < w; x++) {
    // The key is tested before the palette is looked at, so a keyed index is transparent even when
    // the palette is missing.
    if (key != nullptr && keyed(s + x, key, 1)) {
      out[x] = PDFI_TransparentColour, a[x] = 0;
      continue;
    }
    // Without a usable palette the pixel is opaque black; this also keeps entries - 1 below from
    // becoming negative.
    if (entries <= 0 || palette == nullptr) {
      out[x] = 0, a[x] = 255;
      continue;
    }
    // With 2 entries, sample 7 is held at index 1 and reads palette bytes 3 to 5.
    int32_t i = s[x] < entries ? s[x] : entries - 1;
    const uint8_t *e = palette + 3 * i;
    out[x] = rgb565(e[0], e[1], e[2]), a[x] = 255;
  }
}

// Fills all 256 slots, repeating the last entry beyond the palette's end, so that a lookup by a
// byte sample needs no range check.
void PDFI_paletteTable_565(const uint8_t *palette, int32_t entries, uint16_t table[256]) {
  for (int32_t i = 0; i < 256; i++) {
    if (entries <= 0 || palette == nullptr) {
      table[i] = 0;
      continue;
    }
    const uint8_t *e = palette + 3 * (i < entries ? i : entries - 1);
    table[i] = rgb565(e[0], e[1], e[2]);
  }
}

void PDFI_palette16_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *key,
                        uint16_t, const uint8_t *table, int32_t) {
  // The table travels as a byte pointer only to fit the shared signature. It must be storage
  // aligned for uint16_t and hold 256 values, as any sample value may index it.
  const uint16_t *t = (const uint16_t *)(const void *)table;
  // The key is checked once for the row, which leaves the common loop a bare table lookup.
  if (key == nullptr) {
    for (int32_t x = 0; x < w; x++) out[x] = t[s[x]], a[x] = 255;
    return;
  }
  for (int32_t x = 0; x < w; x++) {
    if (keyed(s + x, key, 1))
      out[x] = PDFI_TransparentColour, a[x] = 0;
    else
      out[x] = t[s[x]], a[x] = 255;
  }
}

void PDFI_mask_565(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *,
                   uint16_t fill, const uint8_t *, int32_t) {
  // The one sample value that leaves the page unpainted. Any other value paints, so samples are
  // expected to be 0 or 1.
  uint8_t clear = d != nullptr && d[0] != 0 ? 0 : 1;
  for (int32_t x = 0; x < w; x++) {
    if (s[x] == clear)
      out[x] = PDFI_TransparentColour, a[x] = 0;
    else
      out[x] = fill, a[x] = 255;
  }
}

// Unpainted pixels carry 0xFFFF here rather than PDFI_TransparentColour; the alpha byte is what
// tells them from a white fill.
void PDFI_imagemask1_16bit(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *,
                           uint16_t fill, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++) {
    if (s[x] != 0)
      out[x] = 0xFFFF, a[x] = 0;
    else
      out[x] = fill, a[x] = 255;
  }
}

void PDFI_imagemask0_16bit(const uint8_t *s, uint16_t *out, uint8_t *a, int32_t w, const float *, const int32_t *,
                           uint16_t fill, const uint8_t *, int32_t) {
  for (int32_t x = 0; x < w; x++) {
    if (s[x] == 0)
      out[x] = 0xFFFF, a[x] = 0;
    else
      out[x] = fill, a[x] = 255;
  }
}

// ---- 32-bit pixels ----

namespace {

// The top byte stays 0 and nothing is masked, so components must be in 0..255. (255, 128, 0) gives
// 0x000080FF.
inline uint32_t rgb888(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16; }

inline uint32_t cmyk888(int c, int m, int y, int k) {
  return rgb888(clamp255(255 - c - k), clamp255(255 - m - k), clamp255(255 - y - k));
}

// One pixel of n components as 32 bits, by the way its samples are read.
struct Plain {
  static int level(int s, const float *) { return s; }
};
// These readers share one static signature, so pixel can take the way of reading as a template
// argument and the choice is made at compile time, not per sample.
struct Scaled {
  static int level(int s, const float *pair) { return scaleOne(s, pair); }
};
struct Decoded {
  static int level(int s, const float *pair) { return decodeOne(s, pair); }
};

// N is the number of components; anything other than 1 or 3 is read as four inks.
template <class Read, int N> inline uint32_t pixel(const uint8_t *s, const float *d) {
  if (N == 1) {
    int v = Read::level(s[0], d);
    // Multiplying by 0x010101 copies the level into the three low bytes: 0x80 becomes 0x00808080.
    // The level must not exceed 255, or it would carry into the next byte.
    return (uint32_t)v * 0x010101u;
  }
  if (N == 3) return rgb888(Read::level(s[0], d), Read::level(s[1], d + 2), Read::level(s[2], d + 4));
  return cmyk888(Read::level(s[0], d), Read::level(s[1], d + 2), Read::level(s[2], d + 4), Read::level(s[3], d + 6));
}

template <class Read, int N> void convert(const uint8_t *s, uint32_t *out, uint8_t *a, int32_t w, const float *d) {
  // The alpha row is optional here, and testing for it once keeps the test out of the pixel loops.
  if (a == nullptr) {
    for (int32_t x = 0; x < w; x++, s += N) out[x] = pixel<Read, N>(s, d);
    return;
  }
  for (int32_t x = 0; x < w; x++, s += N) out[x] = pixel<Read, N>(s, d), a[x] = 255;
}

// Unlike the 16-bit keyed converters this decides each pixel in one pass. It writes alpha without
// a null test, so the row must be supplied.
template <int N> void convertKeyed(const uint8_t *s, uint32_t *out, uint8_t *a, int32_t w, const float *d,
                                   const int32_t *key) {
  for (int32_t x = 0; x < w; x++, s += N) {
    if (key != nullptr && keyed(s, key, N))
      out[x] = PDFI_TransparentColour32, a[x] = 0;
    else
      out[x] = pixel<Decoded, N>(s, d), a[x] = 255;
  }
}

} // namespace

// Gives the 32-bit converters one parameter list with every parameter named; that is why the
// bodies cast the ones they don't use to void.
#define PDFI_ROW32(name)                                                                                       \
  void PDFI_##name(const uint8_t *s, uint32_t *out, uint8_t *a, int32_t w, const float *d, const int32_t *key, \
                   uint32_t fill, const uint8_t *palette, int32_t entries)

PDFI_ROW32(gray_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Plain, 1>(s, out, a, w, d); }
PDFI_ROW32(rgb_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Plain, 3>(s, out, a, w, d); }
PDFI_ROW32(cmyk_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Plain, 4>(s, out, a, w, d); }
PDFI_ROW32(gray_S_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Scaled, 1>(s, out, a, w, d); }
PDFI_ROW32(rgb_S_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Scaled, 3>(s, out, a, w, d); }
PDFI_ROW32(cmyk_S_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Scaled, 4>(s, out, a, w, d); }
PDFI_ROW32(gray_D_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Decoded, 1>(s, out, a, w, d); }
PDFI_ROW32(rgb_D_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Decoded, 3>(s, out, a, w, d); }
PDFI_ROW32(cmyk_D_888) { (void)key, (void)fill, (void)palette, (void)entries, convert<Decoded, 4>(s, out, a, w, d); }
PDFI_ROW32(gray_CD_888) { (void)fill, (void)palette, (void)entries, convertKeyed<1>(s, out, a, w, d, key); }
PDFI_ROW32(rgb_CD_888) { (void)fill, (void)palette, (void)entries, convertKeyed<3>(s, out, a, w, d, key); }
PDFI_ROW32(cmyk_CD_888) { (void)fill, (void)palette, (void)entries, convertKeyed<4>(s, out, a, w, d, key); }

PDFI_ROW32(palettefn_888) {
  (void)d, (void)fill;
  for (int32_t x = 0; x < w; x++) {
    uint32_t v;
    // Colour and alpha are settled first and stored together at the end, so a null alpha row needs
    // a single test whichever branch was taken.
    uint8_t alpha = 255;
    if (key != nullptr && keyed(s + x, key, 1)) {
      v = PDFI_TransparentColour32, alpha = 0;
    } else if (entries <= 0 || palette == nullptr) {
      v = 0;
    } else {
      int32_t i = s[x] < entries ? s[x] : entries - 1;
      const uint8_t *e = palette + 3 * i;
      v = rgb888(e[0], e[1], e[2]);
    }
    out[x] = v;
    if (a != nullptr) a[x] = alpha;
  }
}

PDFI_ROW32(mask_888) {
  (void)key, (void)palette, (void)entries;
  // Same choice as in PDFI_mask_565; fill is already a 32-bit pixel and is stored unchanged.
  uint8_t clear = d != nullptr && d[0] != 0 ? 0 : 1;
  for (int32_t x = 0; x < w; x++) {
    if (s[x] == clear)
      out[x] = PDFI_TransparentColour32, a[x] = 0;
    else
      out[x] = fill, a[x] = 255;
  }
}

// Skipped pixels take PDFI_Unpainted32, a different value from the PDFI_TransparentColour32 used
// by the mask and keyed converters.
PDFI_ROW32(imagemask1_32bit) {
  (void)d, (void)key, (void)palette, (void)entries;
  for (int32_t x = 0; x < w; x++) {
    if (s[x] != 0)
      out[x] = PDFI_Unpainted32, a[x] = 0;
    else
      out[x] = fill, a[x] = 255;
  }
}

PDFI_ROW32(imagemask0_32bit) {
  (void)d, (void)key, (void)palette, (void)entries;
  for (int32_t x = 0; x < w; x++) {
    if (s[x] == 0)
      out[x] = PDFI_Unpainted32, a[x] = 0;
    else
      out[x] = fill, a[x] = 255;
  }
}
