// 128-bit integers made of two 64-bit halves, passed by value: products of
// two 64-bit fixed-point values and their rescaling.
//
// Int128 is two's complement: value = high * 2^64 + low. Shift counts are
// 0 to 127; larger counts give 0 (or the sign for an arithmetic right shift).
#pragma once

#include <stdint.h>

struct Int128 {
  int64_t high;
  uint64_t low;
};

struct UInt128 {
  uint64_t high;
  uint64_t low;
};

Int128 Int128_constant(int64_t high, uint64_t low);
UInt128 UInt128_constant(uint64_t high, uint64_t low);

// The low half.
int64_t Int128_toInt64(Int128 x);
uint64_t UInt128_toUInt64(UInt128 x);

// Exact signed product.
Int128 Int128_mul_64x64(int64_t a, int64_t b);
// x + y modulo 2^128.
Int128 Int128_add(Int128 x, Int128 y);

Int128 Int128_shiftLeft(Int128 x, unsigned n);
UInt128 UInt128_shiftLeft(UInt128 x, unsigned n);
// Arithmetic: vacated bits take the sign.
Int128 Int128_shiftRight(Int128 x, unsigned n);
// Logical.
UInt128 UInt128_shiftRight(UInt128 x, unsigned n);

// 1 or 0.
int Int128_eq(Int128 x, Int128 y);
int Int128_ne(Int128 x, Int128 y);
int UInt128_eq(UInt128 x, UInt128 y);
int UInt128_ne(UInt128 x, UInt128 y);

// floor(x / y); a divisor of 0 gives 0.
UInt128 UInt128_div(UInt128 x, UInt128 y);
UInt128 UInt128_div_64(UInt128 x, uint64_t d);
// x / d truncated towards zero; a divisor of 0 gives 0.
Int128 Int128_div_64(Int128 x, int64_t d);
