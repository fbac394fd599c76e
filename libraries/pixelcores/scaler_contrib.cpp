// Contribution tables for the interpolating scalers, and their cached form.
#include <string.h>

#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/pixel_convert.h"

namespace {

inline uint32_t hi32(uint64_t x) { return (uint32_t)(x >> 32); }

// Floor and ceiling of n / p for p > 0.
inline int64_t floorDiv(int64_t n, int64_t p) { return n >= 0 ? n / p : -((-n + p - 1) / p); }
inline int64_t ceilDiv(int64_t n, int64_t p) { return -floorDiv(-n, p); }

// 2b × x_j, the centre of output j in units of 1/(2b) source pixel.
inline int64_t centre(int32_t a, int32_t b, int64_t j) { return (2 * j + 1) * a - b; }

// Pixels of shrinking output j: the first is where the previous output's
// consumer leaves it (0 for output 0), the last the largest pixel a position
// within the kernel lands on.
void downRange(int32_t a, int32_t b, int64_t j, int64_t *first, int64_t *last) {
  // For a = 4 and b = 2, output 0 has C = 2 and takes pixels 0-2; output 1 starts at ceil(2 / 4) =
  // 1, and its hiPos of 4 is cut to 3.
  int64_t twoB = 2 * (int64_t)b, C = centre(a, b, j);
  *first = j == 0 ? 0 : ceilDiv(centre(a, b, j - 1), twoB);
  int64_t hiPos = ceilDiv(C + 2 * (int64_t)a, twoB) - 1; // largest i with D_i < 2a
  *last = hiPos > a - 1 ? a - 1 : hiPos;
}

} // namespace

bool Scaler_contribValid(int32_t a, int32_t b, int32_t c, int32_t d) {
  return a >= 1 && b >= 1 && d >= 1 && c >= 0 && (int64_t)c + d <= b;
}

// Computes 32 × (1 - 3t² + 2t³), where t = e × k is a 0.32 fraction, in 8.24 with a half added for
// rounding. The weight is 32 at t = 0 and 16 at t = 1/2.
uint32_t Scaler_filter_up16(uint32_t e, uint32_t k) {
  uint32_t t = e * k;
  uint32_t s = hi32((uint64_t)t * t), q = hi32((uint64_t)s * t);
  return (0x20800000u - s / 8 - s / 4 + q / 4) >> 24;
}

// The same curve times m, a 0.32 fraction, with the rounding error carried in *residue to the next
// weight. Two values of 10.375 give 10, leaving 0.375, then 11, leaving -0.25; a negative
// remainder is held modulo 2^32, and the added half brings the sum back to zero or above.
uint32_t Scaler_filter_down16(uint32_t e, uint32_t k, uint32_t *residue, uint32_t m) {
  uint32_t t = e * k;
  uint32_t s = hi32((uint64_t)t * t), q = hi32((uint64_t)s * t);
  uint32_t V = 0x20000000u - s / 8 - s / 4 + q / 4;
  uint32_t v = hi32((uint64_t)V * m);
  uint32_t w = (*residue + v + 0x800000u) >> 24;
  *residue = *residue + v - (w << 24);
  return w;
}

uint32_t Scaler_Inter_filter_up16(uint32_t e, uint32_t k) { return Scaler_filter_up16(e, k); }
uint32_t Scaler_Inter_filter_down16(uint32_t e, uint32_t k, uint32_t *residue, uint32_t m) {
  return Scaler_filter_down16(e, k, residue, m);
}

// Writes d bytes, each the weight out of 32 of the first pixel in its source pair, and returns the
// first pair's index. Enlarging 2 pixels to 4 gives weights 32, 27, 5 and 0.
int32_t Wasp_Scaler_make_contrib_up(uint8_t *buffer, int32_t a, int32_t b, int32_t c,
                                    int32_t d, int32_t *sourceCount) {
  *sourceCount = 0;
  if (!Scaler_contribValid(a, b, c, d) || a > b) return 0;
  if (a == 1) {
    memset(buffer, 32, (size_t)d);
    *sourceCount = 2;
    return 0;
  }
  int64_t twoB = 2 * (int64_t)b;
  uint32_t k = (0x80000000u / (uint32_t)twoB) * 2;
  // Pair and weight of output j.
  auto at = [&](int64_t j, int64_t *pair) -> uint32_t {
    int64_t N = centre(a, b, j), i = floorDiv(N, twoB);
    if (i < 0) {
      *pair = 0;
      return 32;
    }
    // The last pixel is expressed as weight 0 on pair a - 2, so no pair reaches past the row.
    if (i >= a - 1) {
      *pair = a - 2;
      return 0;
    }
    *pair = i;
    return Scaler_filter_up16((uint32_t)(N - twoB * i), k);
  };
  int64_t pair = 0, first = 0;
  uint32_t w = at(c, &pair);
  first = pair;
  int32_t steps = 0;
  for (int32_t n = 0; n < d; n++) {
    int64_t nextPair = pair;
    uint32_t nextW = n + 1 < d ? at((int64_t)c + n + 1, &nextPair) : 0;
    uint8_t byte = (uint8_t)w;
    // With a <= b the centre moves at most one source pixel per output, so the pair advances by 0
    // or 1.
    if (n + 1 < d && nextPair == pair + 1) {
      byte |= Scaler_Contrib_Step;
      steps++;
    }
    buffer[n] = byte;
    pair = nextPair;
    w = nextW;
  }
  *sourceCount = 2 + steps;
  return (int32_t)first;
}

// Returns 0 for bad parameters, for a < b and on overflow; Wasp_Scaler_make_contrib_down then
// returns null.
size_t Scaler_contribDownSize(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (!Scaler_contribValid(a, b, c, d) || a < b) return 0;
  size_t total = 0;
  for (int64_t j = c; j < (int64_t)c + d; j++) {
    int64_t first, last;
    downRange(a, b, j, &first, &last);
    size_t n = (size_t)(last - first + 1);
    if (total > SIZE_MAX - n) return 0;
    total += n;
  }
  return total;
}

// Builds one run of weights per output, in a table the caller frees. Shrinking 4 pixels to 2,
// output 0 weighs pixels -1 to 2 as 3, 13, 14 and 2; pixel -1 lands on pixel 1, so the run is 13,
// 17, 2.
uint8_t *Wasp_Scaler_make_contrib_down(int32_t a, int32_t b, int32_t c, int32_t d,
                                       int32_t *firstSource, int32_t *sourceCount) {
  *firstSource = 0;
  *sourceCount = 0;
  size_t size = Scaler_contribDownSize(a, b, c, d);
  if (size == 0) return nullptr;
  uint8_t *table = (uint8_t *)Pal_Mem_malloc(size);
  if (table == nullptr) return nullptr;
  int64_t twoA = 2 * (int64_t)a, twoB = 2 * (int64_t)b;
  uint32_t k = (0x80000000u / (uint32_t)twoA) * 2;
  uint32_t m = (uint32_t)((uint64_t)twoB * k);
  size_t at = 0;
  int64_t lastPixel = 0;
  for (int64_t j = c; j < (int64_t)c + d; j++) {
    int64_t first, last;
    downRange(a, b, j, &first, &last);
    if (j == c) *firstSource = (int32_t)first;
    lastPixel = last;
    uint8_t *out = table + at;
    int32_t n = (int32_t)(last - first + 1);
    memset(out, 0, (size_t)n);
    int64_t C = centre(a, b, j);
    int64_t lo = floorDiv(C - twoA, twoB) + 1, hi = ceilDiv(C + twoA, twoB) - 1;
    uint32_t residue = 0;
    for (int64_t i = lo; i <= hi; i++) {
      int64_t D = twoB * i - C, mag = D < 0 ? -D : D;
      if (mag >= twoA) continue;
      uint32_t w = Scaler_filter_down16((uint32_t)mag, k, &residue, m);
      // Overhang on the left mirrors about pixel 0; on the right it piles onto the last pixel.
      int64_t p = i < 0 ? -i : i;
      if (p > a - 1) p = a - 1;
      if (p < first) continue; // cannot happen for a sound window; never write outside
      uint32_t sum = out[p - first] + w;
      out[p - first] = (uint8_t)(sum > 63 ? 63 : sum);
    }
    // Normalise to 32 through the largest weight (the last among equals).
    for (;;) {
      // The largest is found afresh on each pass: 12, 12, 10 becomes 12, 11, 10 and then 11, 11,
      // 10.
      int32_t sum = 0, big = 0;
      for (int32_t x = 0; x < n; x++) {
        sum += out[x];
        if (out[x] >= out[big]) big = x;
      }
      if (sum == 32) break;
      out[big] = (uint8_t)(out[big] + (sum < 32 ? 1 : -1));
    }
    // Flags go in after normalising, which sums the raw bytes. Pixels left of the centre are those
    // before the next output's window, which starts at ceil(C / 2b).
    for (int32_t x = 0; x < n; x++)
      if (twoB * (first + x) < C) out[x] |= Scaler_Contrib_Next;
    out[n - 1] |= Scaler_Contrib_Step;
    at += (size_t)n;
  }
  *sourceCount = (int32_t)(lastPixel - *firstSource + 1);
  return table;
}

// Keeps one table per slot and rebuilds it unless a, b, c and d all match. A rebuild frees the old
// table, so pointers to it from an earlier call die; bad parameters return 8 and leave the slot as
// it was.
int Scaler_Pre_Interpolated(Scaler_Contrib **slot, int32_t a, int32_t b, int32_t c, int32_t d,
                            int32_t *firstSource, int32_t *sourceCount) {
  *firstSource = 0;
  *sourceCount = 0;
  if (!Scaler_contribValid(a, b, c, d)) return 8;
  Scaler_Contrib *r = *slot;
  if (r && r->table && r->a == a && r->b == b && r->c == c && r->d == d) {
    *firstSource = r->firstSource;
    *sourceCount = r->sourceCount;
    return 0;
  }
  if (r == nullptr) {
    r = (Scaler_Contrib *)Pal_Mem_calloc(1, sizeof *r);
    if (r == nullptr) return 1;
    *slot = r;
  }
  Pal_Mem_free(r->table);
  r->table = nullptr;
  int32_t first = 0, count = 0;
  // Equal sizes go to the up table, whose centres then fall exactly on source pixels, giving a
  // plain copy.
  if (a > b) {
    r->table = Wasp_Scaler_make_contrib_down(a, b, c, d, &first, &count);
  } else {
    r->table = (uint8_t *)Pal_Mem_malloc((size_t)d);
    if (r->table) first = Wasp_Scaler_make_contrib_up(r->table, a, b, c, d, &count);
  }
  // The record goes too, so the slot does not keep old parameters without a table.
  if (r->table == nullptr) {
    Pal_Mem_free(r);
    *slot = nullptr;
    return 1;
  }
  r->a = a, r->b = b, r->c = c, r->d = d;
  r->firstSource = first, r->sourceCount = count;
  *firstSource = first;
  *sourceCount = count;
  return 0;
}

// Null is allowed. The caller's slot is not cleared, so it must be reset before
// Scaler_Pre_Interpolated sees it again.
void Scaler_Post_Interpolated(Scaler_Contrib *record) {
  if (record == nullptr) return;
  Pal_Mem_free(record->table);
  Pal_Mem_free(record);
}

const uint32_t *Scaler_b5g6r5_getDitherTable(void) { return Wasp_DitherTable_b5g6r5; }
const uint32_t *Wasp_getDitherTable_b5g6r5(void) { return Wasp_DitherTable_b5g6r5; }

// The 4-4-4 dither words, filled at start-up (before any scaling thread
// runs) from the generated matrix, which is a constant and so complete
// then; never written afterwards.
static uint32_t dither444[1024];

static int fillDither444(void) {
  for (int i = 0; i < 1024; i++) {
    uint32_t v = Wasp_DitherMatrix[i >> 5][i & 31];
    // Three copies at bits 0, 11 and 22 let one addition dither three colour fields.
    dither444[i] = v | (v << 11) | (v << 22);
  }
  return 1;
}

static const int dither444Filled = fillDither444();

const uint32_t *Scaler_b4g4r4x4_getDitherTable(void) { return dither444; }
