/*
 * Builds, combines, inverts and applies affine maps in integer arithmetic, with floating point
 * used only to turn an angle into a sine, cosine or tangent. Composition and forward mapping of
 * 16.16 terms go through r1 and r2, so the special cases round exactly as the general one does.
 * Rotations and skews build a small matrix and hand it to Wasp_Transform_update, which
 * Wasp_Transform_multiply also uses. Points can be mapped back through a Wasp_Transform_inverse
 * result or directly by Wasp_Transform_transformPointInverse, which keeps full precision until one
 * final division.
 */
#include "libraries/rasteriser/transform.h"

#include <limits.h>

#include "libraries/platform/runtime/pal_int128.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"

static const Wasp_Transform identity = {0x10000, 0, 0, 0x10000, 0, 0};

typedef __int128 Wide;

// round16 of one product and of a sum of two.
static int32_t r1(int32_t a, int32_t b) { return Wasp_round16((Wide)a * b); }
// Rounds once, after adding. With a = c = 0x4000 (0.25) and b = d = 1 the sum is 0x8000 and the
// result 1, while two r1 calls would each give 0.
static int32_t r2(int32_t a, int32_t b, int32_t c, int32_t d) {
  // Each product fits in 64 bits; only their sum may not.
  int64_t sum;
  // Only extreme factors get here: four of INT32_MIN make 2^62 + 2^62 = 2^63, one past the int64_t
  // maximum.
  if (__builtin_add_overflow((int64_t)a * b, (int64_t)c * d, &sum) ||
      __builtin_add_overflow(sum, (int64_t)0x8000, &sum))
    return Wasp_round16((Wide)a * b + (Wide)c * d);
  return Wasp_wrap64(sum >> 16);
}

int Wasp_Transform_setId(Wasp_Transform *t) {
  *t = identity;
  return 0;
}

const Wasp_Transform *Wasp_Transform_getId(void) { return &identity; }

int Wasp_Transform_isId(const Wasp_Transform *t) {
  return t->a == 0x10000 && t->d == 0x10000 && t->b == 0 && t->c == 0 && t->tx == 0 && t->ty == 0;
}

int Wasp_Transform_dup(const Wasp_Transform *t, Wasp_Transform **copy) {
  Wasp_Transform *c = (Wasp_Transform *)Pal_Mem_malloc(sizeof *c);
  if (c == NULL) return 1;
  *c = *t;
  *copy = c;
  return 0;
}

void Wasp_Transform_translate(Wasp_Transform *t, int32_t dx, int32_t dy) {
  t->tx = Wasp_wrapAdd(t->tx, dx);
  t->ty = Wasp_wrapAdd(t->ty, dy);
}

// The scale is applied after t, so the translation grows too: tx = 10 with s = 0x20000 becomes 20.
void Wasp_Transform_scale(Wasp_Transform *t, int32_t s) {
  t->a = r1(s, t->a);
  t->b = r1(s, t->b);
  t->c = r1(s, t->c);
  t->d = r1(s, t->d);
  t->tx = r1(s, t->tx);
  t->ty = r1(s, t->ty);
}

void Wasp_Transform_scaleX(Wasp_Transform *t, int32_t s) {
  t->a = r1(s, t->a);
  t->c = r1(s, t->c);
  t->tx = r1(s, t->tx);
}

void Wasp_Transform_scaleY(Wasp_Transform *t, int32_t s) {
  t->b = r1(s, t->b);
  t->d = r1(s, t->d);
  t->ty = r1(s, t->ty);
}

void Wasp_Transform_update(Wasp_Transform *p, const Wasp_Transform *qp) {
  // Copied first because q may be p itself, whose fields are overwritten below.
  const Wasp_Transform q = *qp;
  // Without cross terms x' depends on q.a alone and y' on q.d alone, so each field can be updated
  // in place. The results equal those of the general case, since r2 with a zero product is r1.
  if (q.b == 0 && q.c == 0) {
    if (q.a == 0x10000 && q.d == 0x10000) {
      Wasp_Transform_translate(p, q.tx, q.ty);
      return;
    }
    p->a = r1(q.a, p->a);
    p->c = r1(q.a, p->c);
    p->tx = Wasp_wrapAdd(q.tx, r1(q.a, p->tx));
    p->b = r1(q.d, p->b);
    p->d = r1(q.d, p->d);
    p->ty = Wasp_wrapAdd(q.ty, r1(q.d, p->ty));
    return;
  }
  // Each new field mixes two old ones (b needs the old a, a the old b), so the old values must
  // survive the first assignment.
  const Wasp_Transform o = *p;
  p->a = r2(q.a, o.a, q.c, o.b);
  p->b = r2(q.b, o.a, q.d, o.b);
  p->c = r2(q.a, o.c, q.c, o.d);
  p->d = r2(q.b, o.c, q.d, o.d);
  p->tx = Wasp_wrapAdd(q.tx, r2(q.a, o.tx, q.c, o.ty));
  p->ty = Wasp_wrapAdd(q.ty, r2(q.b, o.tx, q.d, o.ty));
}

void Wasp_Transform_multiply(Wasp_Transform *r, const Wasp_Transform *p, const Wasp_Transform *q) {
  // Taken before r is written, because r may be q and the next line would then replace it with p.
  Wasp_Transform saved = *q;
  if (r != p) *r = *p;
  Wasp_Transform_update(r, &saved);
}

int64_t Wasp_Transform_determinant(const Wasp_Transform *t) {
  // |a*d| and |b*c| are at most 2^62, so the difference fits.
  return (int64_t)t->a * t->d - (int64_t)t->b * t->c;
}

void Wasp_Transform_inverse(Wasp_Transform *r, const Wasp_Transform *t) {
  int64_t det = Wasp_Transform_determinant(t);
  if (det == 0) {
    *r = {0, 0, 0, 0, 0, 0};
    return;
  }
  // The determinant has 32 fractional bits, so 2^48 / det is 1/det in 16.16. For a scale by 2, det
  // is 2^34 and inv 0x4000 (0.25); times d = 0x20000 that gives 0x8000, or 0.5.
  int32_t inv = Wasp_wrap64(((int64_t)1 << 48) / det);
  if (t->b == 0 && t->c == 0) {
    if (t->a == 0x10000 && t->d == 0x10000) {
      *r = {0x10000, 0, 0, 0x10000, Wasp_wrapNeg(t->tx), Wasp_wrapNeg(t->ty)};
      return;
    }
    r->a = r1(inv, t->d);
    // Reads t->a after r->a has been written, which is why r and t must be different records.
    r->d = r1(inv, t->a);
    r->b = r->c = 0;
    // Uses the inverse matrix just stored, rounding included, so it has to follow the two
    // assignments to r->a and r->d.
    r->tx = Wasp_wrapNeg(r1(t->tx, r->a));
    r->ty = Wasp_wrapNeg(r1(t->ty, r->d));
    return;
  }
  r->a = r1(inv, t->d);
  // Widened before negation, as -INT32_MIN does not fit in 32 bits.
  r->b = Wasp_round16((Wide)inv * -(int64_t)t->b);
  r->c = Wasp_round16((Wide)inv * -(int64_t)t->c);
  r->d = r1(inv, t->a);
  r->tx = Wasp_wrapNeg(r2(r->c, t->ty, t->tx, r->a));
  r->ty = Wasp_wrapNeg(r2(r->d, t->ty, t->tx, r->b));
}

// (int) of a double, saturated where the value leaves the 32-bit range.
static int32_t toInt(double v) {
  // Only NaN differs from itself. It and out-of-range values must be caught before the cast, whose
  // result would be undefined for them.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return (int32_t)v;
}

static double degreesToRadians(int32_t angle) {
  return ((angle * 6.283185307179586) / 360) / 65536.0;
}

static void appendRotation(Wasp_Transform *t, double theta) {
  // The cast drops the fraction, so the tiny residue that cos leaves at 90 degrees becomes 0 and a
  // quarter turn has exact terms.
  int32_t k = toInt(Pal_cos(theta) * 65536), s = toInt(Pal_sin(theta) * 65536);
  Wasp_Transform rot = {k, s, Wasp_wrapNeg(s), k, 0, 0};
  Wasp_Transform_update(t, &rot);
}

void Wasp_Transform_rotate(Wasp_Transform *t, int32_t angle) {
  if (angle == 0) return;
  appendRotation(t, degreesToRadians(angle));
}

void Wasp_Transform_rotateRadians(Wasp_Transform *t, int32_t angle) {
  if (angle == 0) return;
  appendRotation(t, angle / 65536.0);
}

void Wasp_Transform_skewX(Wasp_Transform *t, int32_t angle) {
  if (angle == 0) return;
  // The tangent goes in c, which adds a share of y to x'. Near 90 degrees it grows huge and toInt
  // saturates it.
  Wasp_Transform skew = {0x10000, 0, toInt(Pal_tan(degreesToRadians(angle)) * 65536), 0x10000,
                         0, 0};
  Wasp_Transform_update(t, &skew);
}

void Wasp_Transform_skewY(Wasp_Transform *t, int32_t angle) {
  if (angle == 0) return;
  Wasp_Transform skew = {0x10000, toInt(Pal_tan(degreesToRadians(angle)) * 65536), 0, 0x10000,
                         0, 0};
  Wasp_Transform_update(t, &skew);
}

Point *Wasp_Transform_transformPoint(Point *out, Point p, const Wasp_Transform *t) {
  *out = {Wasp_wrapAdd(t->tx, r2(t->a, p.x, t->c, p.y)),
          Wasp_wrapAdd(t->ty, r2(t->b, p.x, t->d, p.y))};
  return out;
}

void Wasp_Transform_transformPoints(const Point *src, int n, Point *dst, const Wasp_Transform *t) {
  const Wasp_Transform m = *t;
  for (int i = 0; i < n; i++) {
    // Copied out because dst may be src, and both coordinates of the result need the old x and y.
    Point p = src[i];
    dst[i] = {Wasp_wrapAdd(m.tx, r2(m.a, p.x, m.c, p.y)),
              Wasp_wrapAdd(m.ty, r2(m.b, p.x, m.d, p.y))};
  }
}

// 64-bit wrapping products and sums, and the truncating quotient kept to 32 bits.
static int64_t mul64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
static int64_t sub64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
static int32_t quot32(int64_t n, int64_t d) { return Wasp_wrap64(Wasp_div64(n, d)); }

Point *Wasp_Transform_transformPointInverse(Point *out, Point p, const Wasp_Transform *t) {
  // Removes the translation first, leaving only the 2×2 matrix to solve.
  int64_t dx = Wasp_wrapSub(p.x, t->tx), dy = Wasp_wrapSub(p.y, t->ty);
  if (t->b == 0 && t->c == 0) {
    // Shifting by 16 cancels the 16 fractional bits of the divisor. With a = 0x20000, tx = 10 and
    // p.x = 30, dx is 20 and the result (20 << 16) / 0x20000 = 10.
    if (t->a == 0 || t->d == 0) *out = {0, 0};
    else *out = {quot32(dx << 16, t->a), quot32(dy << 16, t->d)};
    return out;
  }
  // Axes swapped, as in a quarter turn: x' came from y alone and y' from x alone, so x is solved
  // from dy and y from dx.
  if (t->a == 0 && t->d == 0) {
    *out = {quot32(dy << 16, t->b), quot32(dx << 16, t->c)};
    return out;
  }
  int64_t det = sub64(mul64(t->d, t->a), mul64(t->c, t->b));
  if (det == 0) {
    *out = {0, 0};
    return out;
  }
  // Cramer's rule. The numerators have 16 fractional bits and det has 32, so a further shift by 16
  // makes the quotients whole units.
  int64_t nx = Wasp_shl64(sub64(mul64(t->d, dx), mul64(t->c, dy)), 16);
  int64_t ny = Wasp_shl64(sub64(mul64(t->a, dy), mul64(t->b, dx)), 16);
  *out = {quot32(nx, det), quot32(ny, det)};
  return out;
}

static int32_t round32(Wide v) { return Wasp_wrap64((int64_t)((v + ((Wide)1 << 31)) >> 32)); }

Point *Wasp_Transform_transformPointBig(Point *out, Point p, const Wasp_TransformBig *big) {
  *out = {Wasp_wrapAdd(big->tx, round32((Wide)big->a * p.x + (Wide)big->c * p.y)),
          Wasp_wrapAdd(big->ty, round32((Wide)big->b * p.x + (Wide)big->d * p.y))};
  return out;
}

// A 32.32 by 16.16 product has 48 fractional bits; shifting by 16 returns to 32. No half is added
// first, unlike in r2.
static int64_t bigTerm(int64_t u, int32_t qu, int64_t v, int32_t qv) {
  Int128 sum = Int128_add(Int128_mul_64x64(u, qu), Int128_mul_64x64(v, qv));
  return Int128_toInt64(Int128_shiftRight(sum, 16));
}

void Wasp_Transform_updateBigBig(Wasp_TransformBig *big, const Wasp_Transform *q) {
  const Wasp_TransformBig o = *big;
  big->a = bigTerm(o.a, q->a, o.b, q->c);
  big->b = bigTerm(o.a, q->b, o.b, q->d);
  big->c = bigTerm(o.c, q->a, o.d, q->c);
  big->d = bigTerm(o.c, q->b, o.d, q->d);
  // The translation is in whole units even in the big form, so it follows the same formula as in
  // Wasp_Transform_update.
  big->tx = Wasp_wrapAdd(q->tx, r2(q->a, o.tx, q->c, o.ty));
  big->ty = Wasp_wrapAdd(q->ty, r2(q->b, o.tx, q->d, o.ty));
}
