// Tone curves, the greyscale effect and the b5g6r5 filter stages.
#include "libraries/pixelcores/tonemap.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp_error.h"

// Builds 256-entry tone curves, applies them to g8 and b5g6r5 bitmaps, and turns b5g6r5 pixels
// grey by weighted sums. The checked entry points validate their arguments and then hand over to
// unchecked row loops, which reduce per-pixel work to table lookups or word arithmetic. Each pixel
// or word is read before its place is written, so a bitmap can be its own destination. The
// greyscale effect keeps its tables between calls and rebuilds them only after its weights change.
// This helper and the next widen a channel by repeating its top bits: 31 becomes 1023 >> 2 = 255.
static inline uint32_t expand5(uint32_t v) { return (v * 33) >> 2; }
static inline uint32_t expand6(uint32_t v) { return (v * 65) >> 4; }

/* ---- tone curves ------------------------------------------------------------------------- */

static const Tonemap_Specifier defaults = {0, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000};

void Tonemap_resetSpecifier(Tonemap_Specifier *spec) {
  if (spec != nullptr) *spec = defaults;
}

// Keeps bias and gain strictly between 0 and 1, because the shaping step divides by both.
static double clampUnit(double v) { return v < 0.0001 ? 0.0001 : v > 0.99999 ? 0.99999 : v; }
static int clampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : (int)v; }
// The 32-bit product (wrapping as the stored words do) shifted arithmetically.
static int32_t scaled(int32_t word, uint32_t factor) {
  // The product is formed unsigned since signed overflow is undefined. The result fits 16 signed
  // bits, which bounds the later 64-bit arithmetic; 0x10000 times 255 gives 255.
  return (int32_t)((uint32_t)word * factor) >> 16;
}

void Tonemap_build(const Tonemap_Specifier *spec, uint8_t *curve) {
  if (spec == nullptr || curve == nullptr) return;
  // Dividing by 131072 maps the neutral 0x10000 to 0.5, where both shaping formulas leave a level
  // as it is.
  double bias = clampUnit(spec->bias / 131072.0), gain = clampUnit(spec->gain / 131072.0);
  // The exponent is the reciprocal of the gamma word; a zero word counts as neutral instead of
  // dividing by zero.
  double gamma = spec->gamma != 0 ? 65536.0 / spec->gamma : 1.0;
  int64_t br = scaled(spec->brightness, 255), ct = scaled(spec->contrast, 255),
          md = scaled(spec->midpoint, 127);
  // Two neutral words OR to 0x10000, and the floating-point shaping is then skipped.
  bool shaped = ((uint32_t)spec->gain | (uint32_t)spec->bias) != 0x10000;
  for (int i = 0; i < 256; i++) {
    int64_t h = i;
    if (gamma != 1.0) {
      // A negative gamma sends dark levels towards infinity; beyond a
      // million the curve value is saturated either way, and the integer
      // arithmetic below stays in range.
      double v = Pal_ceil(Pal_pow(i / 255.0, gamma) * 255.0);
      // Infinity fails the comparison and takes the cap, so it is never converted to an integer.
      h = v < 1e6 ? (int64_t)v : 1000000;
    }
    // Contrast scales the distance from 128 and brightness shifts the result. With neutral words
    // entry 192 gives 255 - 128 + 64 * 255 / 256 = 190.
    int64_t m = br - 128 + (h - 128) * ct / 256;
    // Two straight segments meet at the midpoint: the lower takes m from 0..127 to 0..md, the
    // upper from 127..255 to md..255. The entry i picks the segment, not the gamma-adjusted h.
    int64_t l = i < 128 ? (md != 0 ? md * m / 127 : 0) : md + (255 - md) * (m - 127) / 128;
    l = clampByte(l);
    if (shaped) {
      double t = l / 255.0;
      // Bias bends the whole range while leaving 0 and 1 fixed.
      t = t / (1.0 + (1.0 / bias - 2.0) * (1.0 - t));
      double u = (1.0 / gain - 2.0) * (1.0 - 2.0 * t);
      // Gain bends the two halves in opposite ways around 0.5. At neutral gain u is 0 and both
      // branches return t.
      t = t < 0.5 ? t / (u + 1.0) : (u - t) / (u - 1.0);
      double v = t * 255.0;
      // NaN and out-of-range values are sorted out before the cast, since converting them to an
      // integer is undefined.
      l = v != v ? 0 : v >= 256.0 ? 255 : v <= -1.0 ? 0 : clampByte((int64_t)v);
    }
    curve[i] = (uint8_t)l;
  }
  // Reversal must come before mirroring: a mirrored curve is symmetric, so reversing it afterwards
  // would change nothing.
  if (spec->flags & 1)
    for (int k = 0; k < 128; k++) {
      uint8_t t = curve[k];
      curve[k] = curve[255 - k];
      curve[255 - k] = t;
    }
  if (spec->flags & 2)
    for (int k = 0; k < 128; k++) curve[255 - k] = curve[k];
}

static int checkPair(const Wasp_Bitmap *s, const Wasp_Bitmap *d) {
  if (s == nullptr || d == nullptr) return Error_MissingArgument;
  // Equal sizes let the row loops take their bounds from the source alone.
  if (s->width != d->width || s->height != d->height || s->format != d->format)
    return Error_BadArgument;
  return 0;
}

void Tonemap_g8(const uint8_t *curve, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  for (int32_t r = 0; r < source->height; r++) {
    const uint8_t *s = Wasp_Bitmap_pixelAt(source, 0, r);
    uint8_t *d = Wasp_Bitmap_pixelAt(destination, 0, r);
    for (int32_t c = 0; c < source->width; c++) d[c] = curve[s[c]];
  }
}

// Eight levels a word: the even and the odd bytes each in 16-bit lanes,
// where a level times k plus the rounding half stays below 2^16, so that
// one multiply of the word scales four lanes without a carry between them.
void Tonemap_g8Scale(uint32_t k, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  const uint64_t lanes = 0x00FF00FF00FF00FFull, half = 0x0080008000800080ull;
  for (int32_t r = 0; r < source->height; r++) {
    const uint8_t *s = Wasp_Bitmap_pixelAt(source, 0, r);
    uint8_t *d = Wasp_Bitmap_pixelAt(destination, 0, r);
    int32_t c = 0;
    // Only whole words inside the width are touched, so row padding is neither read nor written
    // here.
    for (; c + 8 <= source->width; c += 8) {
      uint64_t w;
      // memcpy allows rows at any alignment.
      memcpy(&w, s + c, 8);
      // The largest lane is 255 * 256 + 128 = 65408. The shift brings each result down to its own
      // byte, and the mask drops the bits that came from the lane above. Level 200 with k 128
      // gives 25728 >> 8 = 100.
      uint64_t even = ((w & lanes) * k + half) >> 8 & lanes;
      // Odd bytes were moved down for the multiply, and their results already lie in the high byte
      // of each lane, where they belong; masking replaces the shift.
      uint64_t odd = ((w >> 8 & lanes) * k + half) & ~lanes;
      w = even | odd;
      memcpy(d + c, &w, 8);
    }
    // The last one to seven pixels, with the same rounding as the word loop.
    for (; c < source->width; c++) d[c] = (uint8_t)((128 + s[c] * k) >> 8);
  }
}

void Tonemap_b5g6r5(const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                    const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  // The 8-bit curves are folded into tables for the 32 or 64 values a channel can have, so each
  // pixel costs three lookups.
  uint8_t r5[32], g6[64], b5[32];
  for (uint32_t v = 0; v < 32; v++) {
    r5[v] = red[expand5(v)] >> 3;
    b5[v] = blue[expand5(v)] >> 3;
  }
  for (uint32_t v = 0; v < 64; v++) g6[v] = green[expand6(v)] >> 2;
  for (int32_t r = 0; r < source->height; r++) {
    const uint16_t *s = (const uint16_t *)Wasp_Bitmap_pixelAt(source, 0, r);
    uint16_t *d = (uint16_t *)Wasp_Bitmap_pixelAt(destination, 0, r);
    for (int32_t c = 0; c < source->width; c++) {
      uint32_t p = s[c];
      d[c] = (uint16_t)(r5[p >> 11] << 11 | g6[(p >> 5) & 63] << 5 | b5[p & 31]);
    }
  }
}

int Tonemap_bitmap(const uint8_t *curve, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  if (curve == nullptr) return Error_MissingArgument;
  int err = checkPair(source, destination);
  if (err != 0) return err;
  if (source->format == Pixel_Format_g8) Tonemap_g8(curve, source, destination);
  else if (source->format == Pixel_Format_b5g6r5) Tonemap_b5g6r5(curve, curve, curve, source, destination);
  else return Error_Wasp_UnsupportedFormat;
  return 0;
}

int Tonemap_bitmapRgb(const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                      const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  if (red == nullptr || green == nullptr || blue == nullptr) return Error_MissingArgument;
  int err = checkPair(source, destination);
  if (err != 0) return err;
  if (source->format != Pixel_Format_b5g6r5) return Error_Wasp_UnsupportedFormat;
  Tonemap_b5g6r5(red, green, blue, source, destination);
  return 0;
}

/* ---- greyscale effect ----------------------------------------------------------------------- */

struct Grey_Effect {
  uint32_t flags; // bit 0: rebuild the tables before use
  uint32_t red, green, blue;
  // Each entry is a channel's share of the grey level in 16.16, on a scale of 0 to 63, so three
  // entries can simply be added.
  uint32_t redTable[32];
  uint32_t greenTable[64];
  uint32_t blueTable[32];
  uint16_t pixelTable[64];
  // Set together with the tables; it selects the core that matches how the blue table was built.
  bool clamped;
};

int Grey_create(Grey_Effect **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  Grey_Effect *e = (Grey_Effect *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->red = 19595;
  e->green = 38470;
  e->blue = 7471;
  // Marks the zeroed tables as not yet built, so the first Grey_bitmap fills them.
  e->flags = 1;
  *out = e;
  return 0;
}

void Grey_set(Grey_Effect *effect, uint32_t red, uint32_t green, uint32_t blue) {
  // Unchanged weights return early and keep the tables already built.
  if (effect == nullptr || (effect->red == red && effect->green == green && effect->blue == blue))
    return;
  effect->red = red;
  effect->green = green;
  effect->blue = blue;
  effect->flags |= 1;
}

static void Grey_prepare_b5g6r5(Grey_Effect *e) {
  e->clamped = e->red + e->green + e->blue > 0x10000u; // unsigned sum, as stored
  // 0x400000 is 64 levels in 16.16, one more than the top level 63.
  uint32_t k = e->clamped ? 0x400000u : 0;
  for (uint32_t i = 0; i < 32; i++) {
    // Five-bit channels are stretched from 0..31 to 0..63 to match green. The 64-bit product keeps
    // large weights from wrapping before the division.
    e->redTable[i] = (uint32_t)((uint64_t)i * 63 * e->red / 31);
    e->blueTable[i] = (uint32_t)((uint64_t)i * 63 * e->blue / 31) - k;
  }
  for (uint32_t i = 0; i < 64; i++) {
    e->greenTable[i] = i * e->green;
    // Packs a six-bit level as grey: green takes all six bits, red and blue the top five. Level 63
    // gives 0xFFFF.
    e->pixelTable[i] = (uint16_t)((i >> 1) | (i << 5) | ((i & 0x3E) << 10));
  }
}

// The weighted sum of a b5g6r5 pixel's channels, grey level in bits 16-21.
static inline uint32_t greySum(const Grey_Effect *e, uint32_t p) {
  return e->redTable[p >> 11] + e->greenTable[(p >> 5) & 63] + e->blueTable[p & 31];
}

void Grey_b5g6r5(Grey_Effect *effect, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  for (int32_t r = 0; r < source->height; r++) {
    const uint16_t *s = (const uint16_t *)Wasp_Bitmap_pixelAt(source, 0, r);
    uint16_t *d = (uint16_t *)Wasp_Bitmap_pixelAt(destination, 0, r);
    for (int32_t c = 0; c < source->width; c++) d[c] = effect->pixelTable[(greySum(effect, s[c]) >> 16) & 63];
  }
}

void Grey_b5g6r5_clamped(Grey_Effect *effect, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  for (int32_t r = 0; r < source->height; r++) {
    const uint16_t *s = (const uint16_t *)Wasp_Bitmap_pixelAt(source, 0, r);
    uint16_t *d = (uint16_t *)Wasp_Bitmap_pixelAt(destination, 0, r);
    for (int32_t c = 0; c < source->width; c++) {
      // The blue table is biased down by 64 levels: a sum still at or above
      // 0 has reached white.
      int32_t level = (int32_t)greySum(effect, s[c]);
      // A negative sum shifts down to -64..-1 for levels 0..63, and adding 64 restores the index.
      // With green weighted 1.0, full green sums to -65536, which is -1 and so index 63.
      d[c] = level >= 0 ? effect->pixelTable[63] : effect->pixelTable[(64 + (level >> 16)) & 63];
    }
  }
}

int Grey_bitmap(Grey_Effect *effect, const Wasp_Bitmap *source, Wasp_Bitmap *destination) {
  if (effect == nullptr) return Error_MissingArgument;
  int err = checkPair(source, destination);
  if (err != 0) return err;
  if (source->format != Pixel_Format_b5g6r5) return Error_Wasp_UnsupportedFormat;
  // Must run before the core is chosen below, because rebuilding the tables also decides clamped.
  if (effect->flags & 1) {
    Grey_prepare_b5g6r5(effect);
    effect->flags &= ~1u;
  }
  (effect->clamped ? Grey_b5g6r5_clamped : Grey_b5g6r5)(effect, source, destination);
  return 0;
}

// The tables are part of the structure, so a single free releases everything.
void Grey_destroy(Grey_Effect *effect) { Pal_Mem_free(effect); }
