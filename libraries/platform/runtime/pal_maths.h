// Maths functions and integer helpers of the engine.
//
// Floating-point maths goes through the Pal_ functions on doubles, which map
// to the platform's maths library. The integer helpers have exactly defined
// rounding: floor division, a rounded 16.16 fixed-point division, bit counts
// and powers of two, and byte-order reversal for big-endian data.
#pragma once

#include <stddef.h>
#include <stdint.h>

/* ---- floating point ---------------------------------------------------------- */

double Pal_fabs(double x); // clears the sign bit, also of -0 and NaN
double Pal_sin(double x);
double Pal_cos(double x);
double Pal_tan(double x);
double Pal_asin(double x);
double Pal_acos(double x);
double Pal_atan(double x);
double Pal_atan2(double y, double x);
double Pal_exp(double x);
double Pal_log(double x);
double Pal_log10(double x);
double Pal_pow(double base, double power);
double Pal_sqrt(double x);
double Pal_floor(double x);
double Pal_ceil(double x);
double Pal_fmod(double x, double y);
double Pal_modf(double x, double *whole);

/* ---- integer division ---------------------------------------------------------- */

// Quotient rounded towards minus infinity; b > 0.
int divDown(int a, int b);
// a - b * divDown(a, b), in 0 .. b - 1; b > 0.
int modDown(int a, int b);
// a / b in 16.16 fixed point, rounded half up in magnitude: with A = |a| and
// B = |b|, (A * 65536 + B / 2) / B, negated when exactly one of a and b is
// negative. b must not be 0; a quotient that does not fit wraps.
int FixedMath_divRounded(int a, int b);

// v narrowed to 32 bits, saturating at INT32_MIN and INT32_MAX.
inline int32_t Pal_saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// v narrowed to 32 bits, saturating at -INT32_MAX and INT32_MAX, so that the
// result can always be negated.
inline int32_t Pal_saturate32Symmetric(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : (int32_t)v;
}

/* ---- bits --------------------------------------------------------------------- */

unsigned countbits(uint32_t x);
// Trailing zero bits; 32 for 0.
unsigned ctz(uint32_t x);
// Index of the highest set bit; 0 for 0 and 1.
unsigned floorlog2(uint32_t x);
// floorlog2(x), plus 1 when x is not a power of two; 0 for 0 and 1.
unsigned ceillog2(uint32_t x);
// Largest power of two not above x; 1 for 0.
uint32_t power2le(uint32_t x);
// Smallest power of two above x; 1 for 0; 0 when x >= 2^31.
uint32_t power2gt(uint32_t x);

/* ---- byte order ------------------------------------------------------------------ */

uint16_t rev_s(uint16_t x);
uint32_t rev_l(uint32_t x);
// Reverse the bytes of each of n units (words) in place; n == 0 does nothing.
void rev_s_block(uint16_t *units, size_t n);
void rev_l_block(uint32_t *words, size_t n);
