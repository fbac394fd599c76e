// Integer arithmetic of the rasteriser: 16.16 fixed point, square roots and
// vector lengths, table-driven trigonometry on whole degrees, the gradient
// line of a direction and a coarse base-2 logarithm.
//
// Every function is pure. 16.16 means a signed 32-bit value holding
// value * 65536. Where a result is said to wrap, it is the low 32 bits of the
// exact result; the Wasp_wrap* helpers below give that wrap without signed
// overflow, and the geometry modules use them for all such arithmetic.
#pragma once

#include <stdint.h>

/* ---- 32-bit wrapping arithmetic ------------------------------------------------ */

static inline int32_t Wasp_wrapAdd(int32_t a, int32_t b) {
  return (int32_t)((uint32_t)a + (uint32_t)b);
}
static inline int32_t Wasp_wrapSub(int32_t a, int32_t b) {
  return (int32_t)((uint32_t)a - (uint32_t)b);
}
static inline int32_t Wasp_wrapNeg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
// The low 32 bits of a 64-bit value.
static inline int32_t Wasp_wrap64(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
// v << n on the 64-bit pattern (no overflow trap); n in 0..63.
static inline int64_t Wasp_shl64(int64_t v, unsigned n) { return (int64_t)((uint64_t)v << n); }
// Signed 64-bit division truncating towards zero; the one trapping case,
// INT64_MIN / -1, gives the wrapped quotient INT64_MIN. d must not be 0.
static inline int64_t Wasp_div64(int64_t n, int64_t d) {
  if (d == -1) return (int64_t)(0u - (uint64_t)n);
  return n / d;
}
// (v + 0x8000) >> 16 kept to 32 bits: 16.16 rounding, ties towards plus
// infinity, of an exact sum of products.
static inline int32_t Wasp_round16(__int128 v) { return Wasp_wrap64((int64_t)((v + 0x8000) >> 16)); }

/* ---- tables ------------------------------------------------------------------ */

// round(32768 * sin(i degrees)), i = 0..90.
extern const uint16_t sineList[91];
// round(1024 * tan(i degrees)), i = 0..89; entry 90 is the saturation 65535.
extern const uint16_t tanList[91];

/* ---- multiplication and roots ---------------------------------------------------- */

// Bits 16..47 of the exact product (floor of a * b / 65536, wrapped).
int32_t fix16_mul(int32_t a, int32_t b);
uint32_t ufix16_mul(uint32_t a, uint32_t b);
// floor(sqrt(v)).
uint32_t integerSqrt(uint32_t v);
// floor(sqrt(high * 2^32 + low)).
uint32_t Wasp_sqrt64(uint32_t low, uint32_t high);
// floor(sqrt(x^2 + y^2)) from the exact squares.
uint32_t Wasp_VecLength(int32_t x, int32_t y);
// Floor length of (x1 - x0, y1 - y0), the differences wrapped to 32 bits.
uint32_t Wasp_Length(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Rescales the vector *x, *y to length L: a zero vector stays; L = 0 gives
// (0, 0); otherwise each component becomes component * L / |v| (truncated).
void Wasp_VecScale(int32_t *x, int32_t *y, int32_t L);

/* ---- degrees ---------------------------------------------------------------------- */

// 16.16 sine and tangent of whole degrees, from the tables.
int32_t sinDegrees(int32_t degrees);
int32_t tanDegrees(int32_t degrees);
// Whole degrees (-90..90) whose tabulated tangent first reaches the 16.16 t.
int32_t arctanDegrees(int32_t t);
// Whole degrees of the vector (x, y): -180..180 off the y axis, else 0, 90
// or 270.
int32_t getTriangleAngle(int32_t y, int32_t x);
// Gradient line across the unit square [0, 1.0]^2 for a direction in
// 60000ths of a degree: start (sx, sy) and end (ex, ey), 16.16. Returns ex.
int32_t FixedMath_vectorFromAngle(int32_t angle, int32_t *sx, int32_t *sy, int32_t *ex,
                                  int32_t *ey);
// 16.16 base-2 logarithm of a 16.16 value, linear between powers of two of
// the value rounded to an integer; 0 for values up to 1.0.
int32_t logTwo(int32_t a);
