// Intersection and subtraction of regions held as edge buffers: one sweep
// over each pair of sub-scanline rows, writing even-odd span pairs.

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/edgebuffer.h"

namespace {

struct Input {
  const uint32_t *values; // null for an empty row
  int32_t n;
  int64_t shift; // added to every x
  int evenOdd;
};

Input rowOf(const Wasp_EdgeBuffer *e, int64_t index, int64_t shift) {
  // Rows above or below the buffer count as empty, which lets subtraction run over rows the second
  // buffer does not have; n = 0 keeps the null values from being read.
  if (index < 0 || index >= e->count) return {nullptr, 0, shift, e->rule == 1};
  const uint32_t *row = e->rows[index];
  return {row + 1, (int32_t)row[0], shift, e->rule == 1};
}

// Merges two rows into out (count word first); subtract: a and not b,
// otherwise a and b. Returns the words written.
size_t sweep(const Input &a, const Input &b, int subtract, uint32_t *out) {
  int32_t i = 0, j = 0, wa = 0, wb = 0, n = 0;
  int inside = 0;
  const int64_t end = INT64_MAX; // an exhausted row's next value
  auto x = [](const Input &in, int32_t k) {
    return (int64_t)(in.values[k] & (uint32_t)Wasp_Intercept_XMask) + in.shift;
  };
  auto take = [](const Input &in, int32_t k, int32_t *w) {
    if (in.evenOdd)
      *w ^= 1;
    else
      *w += (in.values[k] & (uint32_t)Wasp_Intercept_Down) ? -1 : 1;
  };
  while (i < a.n || j < b.n) {
    int64_t xa = i < a.n ? x(a, i) : end, xb = j < b.n ? x(b, j) : end;
    int64_t at = xa < xb ? xa : xb;
    // Crossings of both rows at one x are taken together, so where one span ends as the other
    // starts no empty span is written. For 10 to 50 and 30 to 70 the sweep writes 30 to 50, or 10
    // to 30 when subtracting.
    if (xa == at) take(a, i++, &wa);
    if (xb == at) take(b, j++, &wb);
    int now = subtract ? (wa != 0 && wb == 0) : (wa != 0 && wb != 0);
    if (now != inside) {
      inside = now;
      // The limits keep the position in 31 bits, clear of the direction bit.
      uint32_t v = at < 0 ? 0 : at > Wasp_Intercept_XMask ? (uint32_t)Wasp_Intercept_XMask
                                                            : (uint32_t)at;
      // Each pass takes at least one crossing and writes at most one word, so n never exceeds a.n
      // + b.n, the room the callers set aside for it.
      out[1 + n++] = inside ? v : v | (uint32_t)Wasp_Intercept_Down;
    }
  }
  out[0] = (uint32_t)n;
  return 1 + (size_t)n;
}

// A record and one block for count rows of at most bound words in all.
Wasp_EdgeBuffer *allocate(int32_t count, size_t bound) {
  Wasp_EdgeBuffer *r = (Wasp_EdgeBuffer *)Pal_Mem_malloc(sizeof *r);
  if (!r) return nullptr;
  size_t bytes = (size_t)count * sizeof(uint32_t *) + bound * 4;
  // At least one byte is asked for, so that a block of no rows is not mistaken for a failed
  // allocation.
  r->rows = (uint32_t **)Pal_Mem_malloc(bytes ? bytes : 1);
  if (!r->rows) {
    Pal_Mem_free(r);
    return nullptr;
  }
  r->size = bytes;
  r->count = count;
  r->data = (uint32_t *)(r->rows + count);
  r->rule = 1;
  return r;
}

void finish(Wasp_EdgeBuffer *r, int level) {
  int32_t n = 1 << level;
  r->lastRowGroup = r->rows + (r->count >= n ? r->count - n : 0);
}

size_t rowWords(const Input &in) { return (size_t)in.n; }

} // namespace

int Wasp_EdgeBuffer_intersect(const Wasp_EdgeBuffer *first, const Wasp_EdgeBuffer *second,
                              Wasp_EdgeBuffer **out, int level) {
  *out = nullptr;
  const int shift = 8 - level;
  // The height of a sub-row in 1/256 pixel, 64 at level 2. There, buffers at y 0 and 128 with 8
  // rows each overlap from 128 to 512: 6 rows, from row 2 of the first and row 0 of the second.
  const int64_t S = (int64_t)1 << shift;
  int64_t top = first->y > second->y ? first->y : second->y;
  int64_t b1 = first->y + (int64_t)first->count * S, b2 = second->y + (int64_t)second->count * S;
  int64_t bottom = b1 < b2 ? b1 : b2;
  if (top >= bottom) return 0;
  int32_t count = (int32_t)((bottom - top) / S);
  int64_t r1 = (top - first->y) >> shift, r2 = (top - second->y) >> shift;
  // The larger x0 becomes the origin, and the other buffer's positions move left by the
  // difference. At level 2 with x0 of 5 and 3, e is -8 and the second row shifts by -8.
  int64_t e = ((int64_t)second->x0 - first->x0) << level;
  int64_t s1 = e <= 0 ? 0 : -e, s2 = e <= 0 ? e : 0;
  size_t bound = 0;
  for (int32_t k = 0; k < count; k++)
    bound += 1 + rowWords(rowOf(first, r1 + k, 0)) + rowWords(rowOf(second, r2 + k, 0));
  Wasp_EdgeBuffer *r = allocate(count, bound);
  if (!r) return Error_OutOfMemory;
  r->y = (int32_t)top;
  r->x0 = first->x0 > second->x0 ? first->x0 : second->x0;
  r->x1 = first->x1 < second->x1 ? first->x1 : second->x1;
  uint32_t *p = r->data;
  for (int32_t k = 0; k < count; k++) {
    r->rows[k] = p;
    p += sweep(rowOf(first, r1 + k, s1), rowOf(second, r2 + k, s2), 0, p);
  }
  finish(r, level);
  *out = r;
  return 0;
}

int Wasp_EdgeBuffer_minus(const Wasp_EdgeBuffer *first, const Wasp_EdgeBuffer *second,
                          Wasp_EdgeBuffer **out, int level) {
  *out = nullptr;
  const int shift = 8 - level;
  // This may be negative: at level 2 with y of 0 and 128 it is -2, and the first two rows, having
  // no partner, keep their whole inside.
  int64_t offset = ((int64_t)first->y - second->y) >> shift;
  int64_t s2 = ((int64_t)second->x0 - first->x0) << level;
  size_t bound = 0;
  for (int32_t k = 0; k < first->count; k++)
    bound += 1 + rowWords(rowOf(first, k, 0)) + rowWords(rowOf(second, k + offset, 0));
  Wasp_EdgeBuffer *r = allocate(first->count, bound);
  if (!r) return Error_OutOfMemory;
  r->y = first->y;
  r->x0 = first->x0;
  r->x1 = first->x1;
  uint32_t *p = r->data;
  for (int32_t k = 0; k < first->count; k++) {
    r->rows[k] = p;
    p += sweep(rowOf(first, k, 0), rowOf(second, k + offset, s2), 1, p);
  }
  finish(r, level);
  *out = r;
  return 0;
}
