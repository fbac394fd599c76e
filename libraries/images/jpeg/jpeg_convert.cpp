/*
 * Turns rows of interleaved JPEG samples into 16-bit pixels, with one converter per colour space
 * picked by Jpeg_getRowConverter. YCbCr pixels take a packed path: one multiply and two lookups in
 * kYcc give three biased lanes in a word, which yccPacked saturates and squeezes into 565. The
 * YCCK converters use the kLib tables instead. Both table sets are built at compile time, so the
 * converters share no mutable state. Jpeg_widenRow565 is a separate second step that expands
 * finished 565 pixels in place.
 */
#include "libraries/images/jpeg/jpeg_convert.h"

#include <stddef.h>
#include <string.h>

namespace {

inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Each channel must already lie within 0 to 255, or its bits spill into the neighbouring fields.
// Low bits are cut off, not rounded.
inline uint16_t pack(int r, int g, int b) {
  return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The chroma contributions, in whole steps (red, blue) and in quarter
// steps (green). The green part of Cr is kept a multiple of 4 so that the
// packed tables can carry it as whole steps.
constexpr int redOf(int cr) { return (int)(1.402 * (cr - 128) + 0.5); }
constexpr int blueOf(int cb) { return (int)(1.772 * (cb - 128) + 0.5); }
constexpr int greenQuarterOfCb(int cb) {
  double v = -0.34414 * 4 * (cb - 128);
  return (int)(v < 0 ? v - 0.5 : v + 0.5);
}
constexpr int greenQuarterOfCr(int cr) {
  double v = -0.71414 * (cr - 128);
  return 4 * (int)(v < 0 ? v - 0.5 : v + 0.5);
}

// kBias is bit 9 of a lane and keeps the lane sums positive, so no lane borrows from the next.
// kGuards is bit 8 of the three lanes (bits 8, 19 and 30).
enum : uint32_t { kBias = 512, kGuards = 0x40080100u };

// A lane value placed at its lane (signed parts are fine: the word is the
// exact sum of the lanes' values times their weights).
constexpr uint32_t lanes(int blue, int red, int green) {
  return (uint32_t)blue + ((uint32_t)red << 11) + ((uint32_t)green << 22);
}

struct YccTables {
  uint32_t cr[256]{}, cb[256]{};
  constexpr YccTables() {
    for (int i = 0; i < 256; i++) {
      // The 4 and the 2 are half a step of a 5-bit and a 6-bit channel, so the later cut-off
      // rounds. Each lane gets its bias once over both tables: red and green here, blue in cb.
      cr[i] = lanes(4, (int)kBias + redOf(i) + 4, (int)kBias + 2 + greenQuarterOfCr(i) / 4);
      cb[i] = lanes((int)kBias + blueOf(i), 0, (greenQuarterOfCb(i) + 1) >> 2);
    }
  }
};
constexpr YccTables kYcc{};

// An in-range lane holds 512 to 767, with bit 8 clear. With bit 8 set, bit 9 tells overflow from a
// negative value: 512 + 200 + 178 + 4 = 894 (0x37E) becomes 255, while 512 - 174 = 338 (0x152)
// becomes 0.
inline uint32_t saturateLane(uint32_t word, int shift) {
  uint32_t lane = (word >> shift) & 0x3FF;
  if ((lane & 0x100) == 0) return word;
  uint32_t value = (lane & 0x200) ? 0xFF : 0x00;
  return (word & ~((uint32_t)0xFF << shift)) | (value << shift);
}

inline uint16_t yccPacked(int y, int cb, int cr) {
  uint32_t word = (uint32_t)y * lanes(1, 1, 1) + kYcc.cr[cr] + kYcc.cb[cb];
  if (word & kGuards) {
    word = saturateLane(word, 0);
    word = saturateLane(word, 11);
    word = saturateLane(word, 22);
  }
  // Keeps the top 5, 6 and 5 bits of the lanes; green lands 16 bits too high and is folded down.
  // For y, cb and cr of 128 the lanes hold 132, 130 and 132, which gives 0x8410.
  uint32_t v = (word >> 3) & 0x07E0F81Fu;
  return (uint16_t)(v | v >> 16);
}

void grey(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++) out[x] = pack(s[x], s[x], s[x]);
}

void rgb(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++, s += 3) out[x] = pack(s[0], s[1], s[2]);
}

void bgr(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++, s += 3) out[x] = pack(s[2], s[1], s[0]);
}

void cmyk(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++, s += 4)
    out[x] = pack(clamp255(s[0] + s[3] - 255), clamp255(s[1] + s[3] - 255), clamp255(s[2] + s[3] - 255));
}

void cmykPlain(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++, s += 4)
    out[x] = pack(clamp255(255 - s[3] - s[0]), clamp255(255 - s[3] - s[1]), clamp255(255 - s[3] - s[2]));
}

// The library's own YCbCr-to-RGB steps (fixed point, 16 fraction bits).
struct LibraryTables {
  int crR[256]{}, cbB[256]{}, crG[256]{}, cbG[256]{};
  constexpr LibraryTables() {
    const int64_t one = 1 << 16, half = 1 << 15;
    for (int i = 0; i < 256; i++) {
      int64_t x = i - 128;
      crR[i] = (int)((int64_t)(1.40200 * one + 0.5) * x + half) >> 16;
      cbB[i] = (int)((int64_t)(1.77200 * one + 0.5) * x + half) >> 16;
      crG[i] = (int)(-(int64_t)(0.71414 * one + 0.5) * x);
      // The rounding half is in cbG alone, because crG and cbG are added before their single
      // shift.
      cbG[i] = (int)(-(int64_t)(0.34414 * one + 0.5) * x + half);
    }
  }
};
constexpr LibraryTables kLib{};

void ycck(const uint8_t *s, uint16_t *out, int32_t width, int32_t first, int32_t end) {
  if (end > width) end = width;
  if (first < 0) first = 0;
  for (int32_t x = first; x < end; x++) {
    const uint8_t *p = s + (size_t)x * 4;
    int y = p[0], cb = p[1], cr = p[2], k = p[3];
    // The inverted-ink sum (255 - (y + crR)) + k - 255 with its constants cancelled: k 255, y 55
    // and neutral chroma give 200.
    int r = clamp255(k - y - kLib.crR[cr]);
    int g = clamp255(k - y - ((kLib.cbG[cb] + kLib.crG[cr]) >> 16));
    int b = clamp255(k - y - kLib.cbB[cb]);
    out[x] = pack(r, g, b);
  }
}

void ycckPlain(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++, s += 4) {
    int y = s[0], cb = s[1], cr = s[2], k = s[3];
    out[x] = pack(clamp255(y - k + kLib.crR[cr]), clamp255(y - k + ((kLib.cbG[cb] + kLib.crG[cr]) >> 16)),
                  clamp255(y - k + kLib.cbB[cb]));
  }
}

void ycc(const uint8_t *s, uint16_t *out, int32_t width, int32_t first, int32_t end) {
  if (end > width) end = width;
  if (first < 0) first = 0;
  // Rounds the start down to a multiple of four: first 6 starts at pixel 4, so up to three pixels
  // before first are written too.
  first &= ~3;
  for (int32_t x = first; x < end; x++) {
    const uint8_t *p = s + (size_t)x * 3;
    out[x] = yccPacked(p[0], p[1], p[2]);
  }
}

void ycrcb(const uint8_t *s, uint16_t *out, int32_t width, int32_t, int32_t) {
  for (int32_t x = 0; x < width; x++, s += 3) out[x] = yccPacked(s[0], s[2], s[1]);
}

} // namespace

uint16_t Jpeg_yccToRgb565(int y, int cb, int cr) { return yccPacked(y & 0xFF, cb & 0xFF, cr & 0xFF); }

// Agrees with the packed form for inputs of 0 to 255. It does not mask its arguments, whereas
// Jpeg_yccToRgb565 wraps them to 8 bits.
uint16_t Jpeg_yccToRgb565Portable(int y, int cb, int cr) {
  int r = clamp255(y + redOf(cr) + 4);
  int b = clamp255(y + blueOf(cb) + 4);
  int g = clamp255(y + ((greenQuarterOfCb(cb) + greenQuarterOfCr(cr) + 1) >> 2) + 2);
  return pack(r, g, b);
}

// A space added here needs its sample count in Jpeg_componentsOf as well, since the converters
// step by that count.
Jpeg_RowConverter Jpeg_getRowConverter(int space) {
  switch (space) {
  case Jpeg_Space_Grey: return grey;
  case Jpeg_Space_Rgb: return rgb;
  case Jpeg_Space_YCbCr: return ycc;
  case Jpeg_Space_Cmyk: return cmyk;
  case Jpeg_Space_Ycck: return ycck;
  case Jpeg_Space_Bgr: return bgr;
  case Jpeg_Space_YCrCb: return ycrcb;
  case Jpeg_Space_YcckPlain: return ycckPlain;
  case Jpeg_Space_CmykPlain: return cmykPlain;
  default: return nullptr;
  }
}

int Jpeg_componentsOf(int space) {
  switch (space) {
  case Jpeg_Space_Grey: return 1;
  case Jpeg_Space_Rgb:
  case Jpeg_Space_YCbCr:
  case Jpeg_Space_Bgr:
  case Jpeg_Space_YCrCb: return 3;
  case Jpeg_Space_Cmyk:
  case Jpeg_Space_Ycck:
  case Jpeg_Space_YcckPlain:
  case Jpeg_Space_CmykPlain: return 4;
  default: return 0;
  }
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the widened words are stored little-endian");

void Jpeg_widenRow565(uint8_t *row, int32_t width) {
  // Blocks of pixels from the row's end down, each copied out before its
  // wider result is stored: a result never reaches the pixels of the blocks
  // still below it, and the fixed-length loop over a block vectorises.
  enum { Block = 64 };
  // Zeroed because the loop below runs over the full block even when fewer pixels were copied in;
  // the surplus results are not stored.
  uint16_t in[Block] = {};
  uint32_t out[Block];
  for (int32_t end = width; end > 0;) {
    int32_t n = end < Block ? end : Block;
    int32_t start = end - n;
    // With width 100 the first block is pixels 36 to 99, stored at bytes 144 to 399, while the
    // pixels still to read end at byte 71.
    memcpy(in, row + (size_t)start * 2, (size_t)n * 2);
    for (int32_t i = 0; i < Block; i++) {
      uint32_t p = in[i];
      out[i] = (p >> 11) << 3 | ((p >> 5) & 0x3F) << 10 | (p & 0x1F) << 19;
    }
    memcpy(row + (size_t)start * 4, out, (size_t)n * 4);
    end = start;
  }
}
