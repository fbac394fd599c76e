/*
 * Forwards floating-point functions to the C library and does integer work by bit manipulation.
 * The logarithms and powers of two share smear, which fills in the bits below the highest one;
 * countbits then turns that run into a position. The trailing-zero count uses a table built at
 * compile time.
 */
#include "libraries/platform/runtime/pal_maths.h"

#include <math.h>
#include <string.h>

double Pal_fabs(double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  bits &= ~(1ull << 63);
  memcpy(&x, &bits, sizeof x);
  return x;
}

double Pal_sin(double x) { return sin(x); }
double Pal_cos(double x) { return cos(x); }
double Pal_tan(double x) { return tan(x); }
double Pal_asin(double x) { return asin(x); }
double Pal_acos(double x) { return acos(x); }
double Pal_atan(double x) { return atan(x); }
double Pal_atan2(double y, double x) { return atan2(y, x); }
double Pal_exp(double x) { return exp(x); }
double Pal_log(double x) { return log(x); }
double Pal_log10(double x) { return log10(x); }
double Pal_pow(double base, double power) { return pow(base, power); }

double Pal_sqrt(double x) {
  double r = __builtin_sqrt(x);
  // The processor's answer unless it is NaN, where the library reports the
  // domain error its own way.
  if (r != r) return sqrt(x);
  return r;
}

double Pal_floor(double x) { return floor(x); }
double Pal_ceil(double x) { return ceil(x); }
double Pal_fmod(double x, double y) { return fmod(x, y); }
double Pal_modf(double x, double *whole) { return modf(x, whole); }

// Lowering a negative dividend by b - 1 makes truncation round down: -7 / 4 becomes -10 / 4 = -2.
int divDown(int a, int b) { return a < 0 ? (a - b + 1) / b : a / b; }

int modDown(int a, int b) { return a - b * divDown(a, b); }

int FixedMath_divRounded(int a, int b) {
  // Widened before negation so that INT_MIN has a magnitude.
  uint64_t A = a < 0 ? (uint64_t)(-(int64_t)a) : (uint64_t)a;
  uint64_t B = b < 0 ? (uint64_t)(-(int64_t)b) : (uint64_t)b;
  if (B == 0) return 0;
  // For 1 / 3: (65536 + 1) / 3 = 21845.
  uint32_t q = (uint32_t)((A * 65536u + B / 2) / B);
  if ((a < 0) != (b < 0)) q = 0u - q;
  return (int)q;
}

unsigned countbits(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  // The multiplication sums the four byte counts into the top byte.
  return (x * 0x01010101u) >> 24;
}

namespace {

constexpr uint32_t deBruijn = 0x0FB9AC52u;

struct CtzTable {
  unsigned char at[32];
};

constexpr CtzTable buildCtz() {
  CtzTable t{};
  // Each power of two puts a different five-bit value at the top; 2^31 lands on index 0.
  for (unsigned k = 0; k < 32; k++) t.at[(uint32_t)((1u << k) * deBruijn) >> 27] = (unsigned char)k;
  return t;
}

constexpr CtzTable ctzTable = buildCtz();

// All bits below the highest set bit set as well.
inline uint32_t smear(uint32_t x) {
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 3;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
  return x;
}

} // namespace

unsigned ctz(uint32_t x) {
  uint32_t lowest = x & (0u - x);
  // Zero also lands on index 0, which holds 31, so 1 is added to give 32.
  return ctzTable.at[(uint32_t)(lowest * deBruijn) >> 27] + (x == 0);
}

unsigned floorlog2(uint32_t x) {
  uint32_t s = smear(x);
  return countbits(s) - (s != 0);
}

unsigned ceillog2(uint32_t x) {
  // Not a power of two exactly when clearing the lowest set bit leaves some.
  return floorlog2(x) + ((x & (x - 1)) != 0);
}

uint32_t power2le(uint32_t x) {
  uint32_t s = smear(x);
  // For 10: 15 - 7 = 8.
  return s - (s >> 1) + (x == 0);
}

uint32_t power2gt(uint32_t x) { return smear(x) + 1; }

uint16_t rev_s(uint16_t x) { return (uint16_t)((x >> 8) | (x << 8)); }

uint32_t rev_l(uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

void rev_s_block(uint16_t *units, size_t n) {
  if (n == 0) return;
  // Needs n of at least 1; swapping one unit puts the pairs on a four-byte boundary.
  if (((uintptr_t)units & 3) != 0) {
    *units = rev_s(*units);
    units++;
    n--;
  }
  for (; n >= 2; n -= 2, units += 2) {
    uint32_t w;
    memcpy(&w, units, sizeof w);
    // Swaps within each half, keeping unit order: 0x11223344 becomes 0x22114433.
    w = ((w >> 8) & 0x00FF00FFu) | ((w << 8) & 0xFF00FF00u);
    memcpy(units, &w, sizeof w);
  }
  if (n == 1) *units = rev_s(*units);
}

void rev_l_block(uint32_t *words, size_t n) {
  for (size_t i = 0; i < n; i++) words[i] = rev_l(words[i]);
}
