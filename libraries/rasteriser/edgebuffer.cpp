// Coverage from edge buffers, their display through plotters, the winding
// walkers of the hit test, and the stand-alone buffer records.
#include "libraries/rasteriser/edgebuffer.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/plotter.h"

namespace {

struct IdentityTuning {
  uint8_t entries[256];
};

constexpr IdentityTuning makeIdentityTuning() {
  IdentityTuning t = {};
  for (int i = 0; i < 256; i++) t.entries[i] = (uint8_t)i;
  return t;
}

constexpr IdentityTuning identityTuning = makeIdentityTuning();

} // namespace

const uint8_t *Wasp_EdgeTuning_identity(void) { return identityTuning.entries; }

void Wasp_EdgeTuning_apply(const uint8_t *tuning, uint8_t *c, size_t n) {
  // The address is compared, not the contents; another table with the same entries gives the same
  // bytes, only through the loop below.
  if (tuning == identityTuning.entries) return;
  // A row's coverage is mostly runs of clear and of full pixels (outside
  // and inside the shape), which a tuning that keeps 0 and 255 leaves as
  // they are: such runs pass eight pixels at a time.
  const bool keepsClear = tuning[0] == 0, keepsFull = tuning[255] == 255;
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t eight;
      memcpy(&eight, c + i, 8);
      // Both patterns have eight equal bytes, so the comparison does not depend on byte order.
      if ((keepsClear && eight == 0) || (keepsFull && eight == ~(uint64_t)0)) {
        i += 8;
        continue;
      }
    }
    // A mixed group goes through the table value by value, as does a tail of fewer than eight:
    // with n = 20 the tail is 16 to 19.
    for (size_t end = i + 8 < n ? i + 8 : n; i < end; i++) c[i] = tuning[c[i]];
  }
}

namespace {

inline int32_t xOf(uint32_t v) { return (int32_t)(v & Wasp_Intercept_XMask); }
inline int32_t stepOf(uint32_t v) { return (v & 0x80000000u) ? -1 : 1; }

// Calls span(start, end) for each span of the row in sub-pixel units, never
// reading past the row's count (an unbalanced row ends at its last value).
template <bool NonZero, typename F> void forEachSpan(const uint32_t *row, F span) {
  uint32_t n = row[0];
  const uint32_t *v = row + 1;
  if (NonZero) {
    // A span opens when the winding leaves 0 and closes when it returns there. Crossings at 10
    // (+1), 20 (+1), 30 (−1) and 40 (−1) give the one span 10 to 40, where even-odd gives 10 to 20
    // and 30 to 40.
    int32_t winding = 0, start = 0;
    for (uint32_t i = 0; i < n; i++) {
      int32_t before = winding;
      winding += stepOf(v[i]);
      if (before == 0 && winding != 0) start = xOf(v[i]);
      else if (before != 0 && winding == 0) span(start, xOf(v[i]));
    }
    if (winding != 0 && n > 0) span(start, xOf(v[n - 1]));
  } else {
    // Pairs only: a last crossing without a partner opens no span, and the directions are not
    // looked at.
    for (uint32_t i = 0; i + 1 < n; i += 2) span(xOf(v[i]), xOf(v[i + 1]));
  }
}

// Adds each pixel's sample count of the row's spans (inside the window of
// width pixels from pixel xOffset) through add(p, samples) and full(p, n)
// for runs of whole pixels.
template <bool NonZero, typename Add, typename Full>
void walkRow(const uint32_t *row, int32_t xOffset, int32_t width, int level, Add add,
             Full full) {
  const int64_t N = 1 << level;
  // The window in sub-pixels, held in 64 bits so that the products cannot overflow. Clipping to it
  // first keeps the pixel indices handed out between 0 and width - 1.
  const int64_t lo = (int64_t)xOffset * N, hi = ((int64_t)xOffset + width) * N;
  forEachSpan<NonZero>(row, [&](int64_t s, int64_t e) {
    if (s < lo) s = lo;
    if (e > hi) e = hi;
    if (s >= e) return;
    // With N = 4 and xOffset 0 the span 3 to 14 gives 1 sample to pixel 0, 4 each to pixels 1 and
    // 2, and 2 to pixel 3: 11 in all, its length.
    int64_t ps = (s >> level), pe = (e >> level);
    int32_t p0 = (int32_t)(ps - xOffset);
    if (ps == pe) {
      add(p0, (int32_t)(e - s));
      return;
    }
    add(p0, (int32_t)(N - (s & (N - 1))));
    if (pe - ps > 1) full(p0 + 1, (int32_t)(pe - ps - 1));
    // A span that ends on a pixel boundary has nothing in pixel pe. The test also matters at the
    // window's right edge, where pe - xOffset equals width and a write would land one past the
    // row.
    if ((e & (N - 1)) != 0) add((int32_t)(pe - xOffset), (int32_t)(e & (N - 1)));
  });
}

template <bool NonZero>
void setAlpha(uint8_t *c, const uint32_t *row, int32_t xOffset, int32_t width, int level) {
  if (width <= 0) return;
  memset(c, 0, (size_t)width);
  const uint8_t N = (uint8_t)(1 << level);
  walkRow<NonZero>(
      row, xOffset, width, level, [&](int32_t p, int32_t d) { c[p] = (uint8_t)(c[p] + d); },
      [&](int32_t p, int32_t n) { memset(c + p, N, (size_t)n); });
  // Sample counts to coverage: (d << (8 − 2a)) − 1 for a touched pixel.
  const int shift = 8 - 2 * level;
  for (int32_t p = 0; p < width; p++) {
    // Subtracting 1 in the first sub-row alone makes a full pixel come to exactly 255. At level 2
    // this gives (4 << 4) - 1 = 63, and three full rows added at 64 each bring it to 255.
    uint32_t d = c[p] > N ? N : c[p];
    c[p] = d != 0 ? (uint8_t)((d << shift) - 1) : 0;
  }
}

template <bool NonZero>
void addAlpha(uint8_t *c, const uint32_t *row, int32_t xOffset, int32_t width, int level) {
  if (width <= 0) return;
  const int shift = 8 - 2 * level;
  auto addTo = [&](int32_t p, uint32_t v) {
    uint32_t s = c[p] + v;
    c[p] = (uint8_t)(s > 255 ? 255 : s);
  };
  walkRow<NonZero>(
      row, xOffset, width, level, [&](int32_t p, int32_t d) { addTo(p, (uint32_t)d << shift); },
      [&](int32_t p, int32_t n) {
        uint32_t v = (uint32_t)(1 << level) << shift;
        for (int32_t i = 0; i < n; i++) addTo(p + i, v);
      });
}

// The coverage of one pixel row: the first sub-row's sample counts and the
// other sub-rows' are gathered as difference arrays (a run of whole pixels
// costs two writes), then summed in one pass. The result equals setAlpha of
// the first sub-row followed by addAlpha of each other one.
template <bool NonZero, int Level>
void calc(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width) {
  constexpr int32_t N = 1 << Level, Shift = 8 - 2 * Level, Chunk = 512;
  // One element more than the chunk, because a run that ends at the last pixel writes its closing
  // difference at index w. Walks are clipped to the chunk, so each chunk starts from sums of 0
  // with nothing carried over from the one before.
  int16_t first[Chunk + 1], rest[Chunk + 1];
  for (int32_t at = 0; at < width; at += Chunk) {
    const int32_t w = width - at < Chunk ? width - at : Chunk;
    memset(first, 0, sizeof(int16_t) * (size_t)(w + 1));
    memset(rest, 0, sizeof(int16_t) * (size_t)(w + 1));
    for (int32_t k = 0; k < N; k++) {
      // The first sub-row is kept apart because the 1 is taken off only where that row touches the
      // pixel.
      int16_t *d = k ? rest : first;
      walkRow<NonZero>(
          group[k], xOffset + at, w, Level,
          [d](int32_t p, int32_t v) {
            d[p] = (int16_t)(d[p] + v);
            d[p + 1] = (int16_t)(d[p + 1] - v);
          },
          [d](int32_t p, int32_t n) {
            d[p] = (int16_t)(d[p] + N);
            d[p + n] = (int16_t)(d[p + n] - N);
          });
    }
    int32_t r0 = 0, r1 = 0;
    uint8_t *out = c + at;
    uint8_t last = 0;
    for (int32_t p = 0; p < w; p++) {
      // Stretches without a change (inside or outside a shape) repeat the
      // last value, eight pixels at a time.
      while (p + 8 <= w) {
        // Sixteen bytes are eight differences. All zero in both arrays means that neither sum
        // changes, so last still holds for these pixels.
        uint64_t a[2], b[2];
        memcpy(a, first + p, 16);
        memcpy(b, rest + p, 16);
        if ((a[0] | a[1] | b[0] | b[1]) != 0) break;
        memset(out + p, last, 8);
        p += 8;
      }
      if (p >= w) break;
      r0 += first[p];
      r1 += rest[p];
      int32_t d0 = r0 > N ? N : r0;
      // At level 2 a pixel with 2 of 4 samples in the first sub-row and 6 in the others gives (8
      // << 4) - 1 = 127; with all 16 it gives 255.
      int32_t v = ((d0 + r1) << Shift) - (r0 != 0 ? 1 : 0);
      last = (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
      out[p] = last;
    }
  }
}

} // namespace

void setAlphaNZ(uint8_t *c, const uint32_t *row, int32_t x, int32_t w, int level) {
  setAlpha<true>(c, row, x, w, level);
}
void setAlphaEO(uint8_t *c, const uint32_t *row, int32_t x, int32_t w, int level) {
  setAlpha<false>(c, row, x, w, level);
}
void addAlphaNZ(uint8_t *c, const uint32_t *row, int32_t x, int32_t w, int level) {
  addAlpha<true>(c, row, x, w, level);
}
void addAlphaEO(uint8_t *c, const uint32_t *row, int32_t x, int32_t w, int level) {
  addAlpha<false>(c, row, x, w, level);
}

void Wasp_Coverage_calcNZ1(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<true, 0>(c, g, x, w); }
void Wasp_Coverage_calcNZ2(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<true, 1>(c, g, x, w); }
void Wasp_Coverage_calcNZ4(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<true, 2>(c, g, x, w); }
void Wasp_Coverage_calcNZ8(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<true, 3>(c, g, x, w); }
void Wasp_Coverage_calcEO1(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<false, 0>(c, g, x, w); }
void Wasp_Coverage_calcEO2(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<false, 1>(c, g, x, w); }
void Wasp_Coverage_calcEO4(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<false, 2>(c, g, x, w); }
void Wasp_Coverage_calcEO8(uint8_t *c, uint32_t *const *g, int32_t x, int32_t w) { calc<false, 3>(c, g, x, w); }

Wasp_CoverageFn Wasp_Coverage_get(int level, int rule) {
  static const Wasp_CoverageFn nz[4] = {Wasp_Coverage_calcNZ1, Wasp_Coverage_calcNZ2,
                                        Wasp_Coverage_calcNZ4, Wasp_Coverage_calcNZ8};
  static const Wasp_CoverageFn eo[4] = {Wasp_Coverage_calcEO1, Wasp_Coverage_calcEO2,
                                        Wasp_Coverage_calcEO4, Wasp_Coverage_calcEO8};
  if (level < 0 || level > 3) return nullptr;
  return rule == 1 ? eo[level] : nz[level];
}

int Wasp_EdgeBuffer_display(void *dst, ptrdiff_t dstStride, uintptr_t src, ptrdiff_t srcStride,
                            uintptr_t mask, ptrdiff_t maskStride, int32_t xOffset, int32_t width,
                            int32_t height, const Wasp_EdgeBuffer *edgeBuffer, int rule,
                            int level, const Wasp_Plotter *plotter, const uint8_t *tuning,
                            void *aux, ptrdiff_t auxStride, uint8_t *coverageRow) {
  Wasp_CoverageFn coverage = Wasp_Coverage_get(level, rule);
  if (coverage == nullptr) return Error_BadArgument;
  Wasp_PlotterSpans spans;
  // Setup gets the addresses of src and mask and may change them, so it has to come before the
  // rows read or step them.
  plotter->setup(&spans, &src, &mask);
  uint32_t *const *group = edgeBuffer->lastRowGroup;
  const int32_t N = 1 << level;
  // Moving back N row pointers gives the pixel row above. The height must not exceed the buffer's
  // pixel rows, or coverage would read pointers from before the front of the block.
  for (int32_t r = 0; r < height; r++, group -= N) {
    coverage(coverageRow, group, xOffset, width);
    // A negative width would turn into a huge size_t.
    if (width > 0) Wasp_EdgeTuning_apply(tuning, coverageRow, (size_t)width);
    // The run gets copies of the positions, so however far it moves them the next row still starts
    // from dst, aux, src and mask.
    void *cursor[2] = {dst, aux};
    Wasp_PlotWord s = src, m = mask;
    const uint8_t *cov = coverageRow;
    spans.edge_run(cursor, &s, &m, width, &cov);
    dst = (uint8_t *)dst + dstStride;
    aux = (uint8_t *)aux + auxStride;
    // A negative stride becomes a large unsigned value, and the addition wraps round to the lower
    // address.
    src += (uintptr_t)srcStride;
    mask += (uintptr_t)maskStride;
  }
  return 0;
}

/* ---- records ------------------------------------------------------------------------------ */

Wasp_EdgeBuffer *Wasp_EdgeBuffer_copy(const Wasp_EdgeBuffer *e) {
  Wasp_EdgeBuffer *c = (Wasp_EdgeBuffer *)Pal_Mem_malloc(sizeof *c);
  if (c == nullptr) return nullptr;
  *c = *e;
  c->rows = (uint32_t **)Pal_Mem_malloc(e->size);
  if (c->rows == nullptr) {
    Pal_Mem_free(c);
    return nullptr;
  }
  memcpy(c->rows, e->rows, e->size);
  // Rebase every pointer into the block by its offset in the old block.
  const uint8_t *oldBase = (const uint8_t *)e->rows;
  uint8_t *newBase = (uint8_t *)c->rows;
  for (int32_t i = 0; i < e->count; i++)
    c->rows[i] = (uint32_t *)(newBase + ((const uint8_t *)e->rows[i] - oldBase));
  c->data = (uint32_t *)(c->rows + e->count);
  // Carried over as a row index, so the level need not be known here.
  c->lastRowGroup = c->rows + (e->lastRowGroup - e->rows);
  return c;
}

void Wasp_EdgeBuffer_offset(Wasp_EdgeBuffer *e, int32_t dx, int32_t dy) {
  e->x0 += dx;
  e->x1 += dx;
  // y is in 1/256 pixel while dx and dy are whole pixels. The intercepts count from x0 and need no
  // change.
  e->y += dy * 256;
}

void Wasp_EdgeBuffer_getBox(const Wasp_EdgeBuffer *e, int level, BoundingBox *box) {
  box->x0 = e->x0;
  box->y0 = e->y >> 8;
  box->x1 = e->x1;
  box->y1 = (e->y >> 8) + (e->count >> level);
}

void Wasp_EdgeBuffer_destroy(Wasp_EdgeBuffer *e) {
  if (e == nullptr) return;
  Pal_Mem_free(e->rows);
  Pal_Mem_free(e);
}

/* ---- winding walkers ------------------------------------------------------------------------ */

namespace {

constexpr int32_t Far = 0x7FFFFFFF;

// Steps sub-row k (bit b) by advance; with Sum, the covered stretch is added.
template <bool NonZero, bool Sum>
void step(uint8_t b, int32_t advance, Wasp_WalkCursor *cur, int32_t *distance, uint8_t *flags,
          int64_t *sum) {
  // distance is the way to the pending crossing, whose winding the cursor already holds. With
  // crossings at 10 (+1) and 20 (−1) an advance of 15 uses up 10, turns inside, reads 20 and
  // leaves a distance of 5. Equality enters the loop, so a span holds its start but not its end,
  // and crossings at the same x, 0 apart, are taken in one go.
  while (advance >= *distance) {
    int32_t old = *distance;
    if (Sum && !(*flags & b)) *sum += old;
    if (cur->left <= 0) {
      *distance = Far;
      *flags |= b;
    } else {
      // A set bit means outside. Even-odd turns the bit over; non-zero asks for the winding after
      // the crossing just reached, so this has to be read before the next value is added.
      bool inside = NonZero ? cur->winding != 0 : (*flags & b) != 0;
      if (inside) *flags &= (uint8_t)~b;
      else *flags |= b;
      uint32_t v = *cur->next++;
      cur->left--;
      if (NonZero) cur->winding += stepOf(v);
      *distance = xOf(v) - cur->x;
      cur->x = xOf(v);
    }
    advance -= old;
  }
  if (Sum && !(*flags & b)) *sum += advance;
  *distance -= advance;
}

template <bool NonZero, int N>
void first(uint32_t *const *group, Wasp_WalkCursor *cursor, int32_t *distance) {
  for (int k = 0; k < N; k++) {
    const uint32_t *row = group[k];
    // One crossing alone encloses nothing. The flags are not touched here, so the caller must
    // start with the bit of each sub-row set, as outside.
    if (row[0] < 2) {
      distance[k] = Far;
      cursor[k].left = 0;
      continue;
    }
    cursor[k].left = (int32_t)row[0] - 1;
    cursor[k].next = row + 2;
    cursor[k].x = xOf(row[1]);
    cursor[k].winding = stepOf(row[1]);
    distance[k] = cursor[k].x;
  }
}

template <bool NonZero, int N>
void check(int32_t advance, Wasp_WalkCursor *cursor, int32_t *distance, uint8_t *flags) {
  for (int k = 0; k < N; k++)
    step<NonZero, false>((uint8_t)(1 << k), advance, &cursor[k], &distance[k], flags, nullptr);
}

template <bool NonZero, int N>
void edge(int32_t advance, Wasp_WalkCursor *cursor, int32_t *distance, uint8_t *flags,
          int32_t *out) {
  int64_t sum = 0;
  for (int k = 0; k < N; k++)
    step<NonZero, true>((uint8_t)(1 << k), advance, &cursor[k], &distance[k], flags, &sum);
  // Scales the samples so that one fully covered pixel is 256: with N = 4 an advance of 4 inside
  // all rows sums to 16, and 16 << 4 is 256.
  constexpr int shift = N == 1 ? 8 : N == 2 ? 6 : N == 4 ? 4 : 2;
  *out = (int32_t)(sum << shift);
}

template <bool NonZero, int N> void setup(Wasp_Walker *w) {
  w->first = first<NonZero, N>;
  w->check = check<NonZero, N>;
  w->edge = edge<NonZero, N>;
}

} // namespace

void SetupNonZero1(Wasp_Walker *w) { setup<true, 1>(w); }
void SetupNonZero2(Wasp_Walker *w) { setup<true, 2>(w); }
void SetupNonZero4(Wasp_Walker *w) { setup<true, 4>(w); }
void SetupNonZero8(Wasp_Walker *w) { setup<true, 8>(w); }
void SetupEvenOdd1(Wasp_Walker *w) { setup<false, 1>(w); }
void SetupEvenOdd2(Wasp_Walker *w) { setup<false, 2>(w); }
void SetupEvenOdd4(Wasp_Walker *w) { setup<false, 4>(w); }
void SetupEvenOdd8(Wasp_Walker *w) { setup<false, 8>(w); }

void Wasp_EdgeBuffer_hit(int32_t x, const Wasp_EdgeBuffer *e, int rule, int *result) {
  Wasp_Walker w;
  if (rule == 0) SetupNonZero1(&w);
  else SetupEvenOdd1(&w);
  Wasp_WalkCursor cursor = {};
  int32_t distance = Far;
  uint8_t flags = 1;
  w.first(e->lastRowGroup, &cursor, &distance);
  if (x <= 0) {
    *result = 0;
    return;
  }
  // Crossings at 10 and 20 make x from 10 to 19 a hit; at 20 the bit is set again.
  w.check(x, &cursor, &distance, &flags);
  *result = flags == 0;
}
