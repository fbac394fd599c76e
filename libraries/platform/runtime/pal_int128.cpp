/*
 * Computes on the halves by packing them into one 128-bit compiler integer and splitting the
 * result again. Sums and left shifts ignore the sign, because two's complement makes the bits the
 * same; multiplication, right shift and signed division handle it themselves. Signed division
 * takes magnitudes through the unsigned one.
 */
#include "libraries/platform/runtime/pal_int128.h"

namespace {

typedef unsigned __int128 u128;

inline u128 fromU(UInt128 x) { return ((u128)x.high << 64) | x.low; }
inline u128 fromI(Int128 x) { return ((u128)(uint64_t)x.high << 64) | x.low; }
inline UInt128 toU(u128 v) { return UInt128{(uint64_t)(v >> 64), (uint64_t)v}; }
inline Int128 toI(u128 v) { return Int128{(int64_t)(uint64_t)(v >> 64), (uint64_t)v}; }

} // namespace

Int128 Int128_constant(int64_t high, uint64_t low) { return Int128{high, low}; }
UInt128 UInt128_constant(uint64_t high, uint64_t low) { return UInt128{high, low}; }

int64_t Int128_toInt64(Int128 x) { return (int64_t)x.low; }
uint64_t UInt128_toUInt64(UInt128 x) { return x.low; }

Int128 Int128_mul_64x64(int64_t a, int64_t b) {
  // Unsigned product of the two's-complement patterns, then one correction
  // of the high half for each negative operand.
  u128 p = (u128)(uint64_t)a * (uint64_t)b;
  uint64_t high = (uint64_t)(p >> 64);
  // A negative a was read as a + 2^64, which adds b * 2^64 to the product: -1 * 2 gives high 1,
  // and 1 - 2 = -1.
  if (a < 0) high -= (uint64_t)b;
  if (b < 0) high -= (uint64_t)a;
  return Int128{(int64_t)high, (uint64_t)p};
}

Int128 Int128_add(Int128 x, Int128 y) { return toI(fromI(x) + fromI(y)); }

// Shifting the built-in type by 128 or more is undefined, hence the test.
Int128 Int128_shiftLeft(Int128 x, unsigned n) { return n > 127 ? Int128{0, 0} : toI(fromI(x) << n); }

UInt128 UInt128_shiftLeft(UInt128 x, unsigned n) {
  return n > 127 ? UInt128{0, 0} : toU(fromU(x) << n);
}

Int128 Int128_shiftRight(Int128 x, unsigned n) {
  if (n > 127) n = 127;
  // The compiler's right shift of a signed 128-bit value is arithmetic.
  __int128 v = (__int128)fromI(x);
  return toI((u128)(v >> n));
}

UInt128 UInt128_shiftRight(UInt128 x, unsigned n) {
  return n > 127 ? UInt128{0, 0} : toU(fromU(x) >> n);
}

int Int128_eq(Int128 x, Int128 y) { return x.high == y.high && x.low == y.low; }
int Int128_ne(Int128 x, Int128 y) { return !Int128_eq(x, y); }
int UInt128_eq(UInt128 x, UInt128 y) { return x.high == y.high && x.low == y.low; }
int UInt128_ne(UInt128 x, UInt128 y) { return !UInt128_eq(x, y); }

UInt128 UInt128_div(UInt128 x, UInt128 y) {
  u128 d = fromU(y);
  if (d == 0) return UInt128{0, 0};
  return toU(fromU(x) / d);
}

UInt128 UInt128_div_64(UInt128 x, uint64_t d) { return UInt128_div(x, UInt128{0, d}); }

Int128 Int128_div_64(Int128 x, int64_t d) {
  bool xNeg = x.high < 0;
  bool dNeg = d < 0;
  // Negating in unsigned arithmetic also gives -2^127 its magnitude 2^127. For -7 / 2: 7 / 2 = 3,
  // then negated to -3.
  u128 mx = xNeg ? (u128)0 - fromI(x) : fromI(x);
  uint64_t md = dNeg ? 0 - (uint64_t)d : (uint64_t)d;
  UInt128 q = UInt128_div_64(toU(mx), md);
  u128 v = fromU(q);
  if (xNeg != dNeg) v = (u128)0 - v;
  return toI(v);
}
