/*
 * Does integer and 16.16 fixed-point arithmetic: products, square roots, vector lengths and
 * scaling, whole-degree trigonometry and a base-two logarithm. Sine and tangent fold the angle
 * into 0 to 90 degrees and read a table; the arctangent searches the tangent table backwards, and
 * getTriangleAngle builds on it. Vector lengths share one 64-bit root. No state is kept between
 * calls, so their order is free.
 */
#include "libraries/rasteriser/fixed_point.h"

#include "libraries/platform/runtime/pal_maths.h"

// Sines times 32768: entry 30 is 16384, a half. sinDegrees doubles them to reach 16.16.
const uint16_t sineList[91] = {
    0,     572,   1144,  1715,  2286,  2856,  3425,  3993,  4560,  5126,  5690,  6252,  6813,
    7371,  7927,  8481,  9032,  9580,  10126, 10668, 11207, 11743, 12275, 12803, 13328, 13848,
    14365, 14876, 15384, 15886, 16384, 16877, 17364, 17847, 18324, 18795, 19261, 19720, 20174,
    20622, 21063, 21498, 21926, 22348, 22763, 23170, 23571, 23965, 24351, 24730, 25102, 25466,
    25822, 26170, 26510, 26842, 27166, 27482, 27789, 28088, 28378, 28660, 28932, 29197, 29452,
    29698, 29935, 30163, 30382, 30592, 30792, 30983, 31164, 31336, 31499, 31651, 31795, 31928,
    32052, 32166, 32270, 32365, 32449, 32524, 32588, 32643, 32688, 32723, 32748, 32763, 32768};

// Tangents times 1024, so entry 45 is 1024. The last entry is a cap, as 90 degrees has no finite
// tangent.
const uint16_t tanList[91] = {
    0,    18,   36,   54,   72,   90,   108,  126,  144,  162,   181,   199,   218,   236,
    255,  274,  294,  313,  333,  353,  373,  393,  414,  435,   456,   477,   499,   522,
    544,  568,  591,  615,  640,  665,  691,  717,  744,  772,   800,   829,   859,   890,
    922,  955,  989,  1024, 1060, 1098, 1137, 1178, 1220, 1265,  1311,  1359,  1409,  1462,
    1518, 1577, 1639, 1704, 1774, 1847, 1926, 2010, 2100, 2196,  2300,  2412,  2534,  2668,
    2813, 2974, 3152, 3349, 3571, 3822, 4107, 4435, 4818, 5268,  5807,  6465,  7286,  8340,
    9743, 11704, 14644, 19539, 29324, 58665, 65535};

int32_t fix16_mul(int32_t a, int32_t b) { return Wasp_wrap64(((int64_t)a * b) >> 16); }

uint32_t ufix16_mul(uint32_t a, uint32_t b) { return (uint32_t)(((uint64_t)a * b) >> 16); }

// Takes two bits of v a step; j holds twice the root so far, so 10 ends with j = 6 and returns 3.
uint32_t integerSqrt(uint32_t v) {
  uint64_t r = 0, j = 0;
  for (int i = 0; i < 16; i++) {
    j <<= 1;
    r = (r << 2) + (v >> 30);
    v <<= 2;
    if (r >= j + 1) {
      r -= j + 1;
      j += 2;
    }
  }
  return (uint32_t)(j >> 1);
}

// floor(sqrt(value)): the double root, corrected to the exact floor (the
// double is within one of it over the whole 64-bit range).
static uint32_t sqrt64(uint64_t value) {
  double d = Pal_sqrt((double)value);
  // Values near 2^64 round up as doubles and give a root of 2^32, which must be capped to fit.
  uint64_t r = d >= 4294967295.0 ? 4294967295u : (uint64_t)d;
  while (r * r > value) r--;
  while (r < 4294967295u && (r + 1) * (r + 1) <= value) r++;
  return (uint32_t)r;
}

uint32_t Wasp_sqrt64(uint32_t low, uint32_t high) { return sqrt64(((uint64_t)high << 32) | low); }

uint32_t Wasp_VecLength(int32_t x, int32_t y) {
  uint64_t xx = (uint64_t)((int64_t)x * x), yy = (uint64_t)((int64_t)y * y);
  return sqrt64(xx + yy);
}

uint32_t Wasp_Length(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Wasp_VecLength(Wasp_wrapSub(x1, x0), Wasp_wrapSub(y1, y0));
}

void Wasp_VecScale(int32_t *x, int32_t *y, int32_t L) {
  if (*x == 0 && *y == 0) return;
  if (L == 0) {
    *x = *y = 0;
    return;
  }
  // Not zero, since the zero vector has already returned. (3, 4) with L = 10 has length 5 and
  // becomes (6, 8).
  int64_t n = Wasp_VecLength(*x, *y);
  *x = Wasp_wrap64(((int64_t)*x * L) / n);
  *y = Wasp_wrap64(((int64_t)*y * L) / n);
}

// Negating as unsigned also works for INT32_MIN.
static uint32_t absU(int32_t a) { return a < 0 ? 0u - (uint32_t)a : (uint32_t)a; }

int32_t sinDegrees(int32_t a) {
  int negative = a < 0;
  uint32_t b = absU(a);
  if (b >= 360) b %= 360;
  // 300 degrees becomes 60 with the sign turned.
  if (b > 269) {
    b = 360 - b;
    negative = !negative;
  } else if (b > 179) {
    b -= 180;
    negative = !negative;
  } else if (b > 90) {
    b = 180 - b;
  }
  int32_t r = 2 * (int32_t)sineList[b];
  return negative ? -r : r;
}

int32_t tanDegrees(int32_t a) {
  int negative = a < 0;
  uint32_t b = absU(a);
  if (b > 179) b %= 180;
  if (b > 90) {
    b = 180 - b;
    negative = !negative;
  }
  int32_t r = 64 * (int32_t)tanList[b];
  return negative ? -r : r;
}

int32_t arctanDegrees(int32_t t) {
  uint32_t b = absU(t);
  // Brings 16.16 down to the table's scale: 0x10000 gives 1024 and so 45 degrees. Values between
  // entries go to the higher degree.
  uint32_t key = b >= 0x400000 ? 0xFFFF : b / 64;
  int32_t i = 0;
  while (i < 90 && tanList[i] < key) i++;
  return t < 0 ? -i : i;
}

int32_t getTriangleAngle(int32_t y, int32_t x) {
  if (x != 0) {
    int64_t q = ((int64_t)y * 65536) / x;
    if (q >= -0x7FFFFFFF && q <= 0x7FFFFFFF) {
      int32_t d = arctanDegrees((int32_t)q);
      if (x >= 0) return d;
      // For y = 1, x = -1 the quotient gives -45, and adding 180 makes 135.
      return d < 0 ? d + 180 : d - 180;
    }
  }
  if (y == 0) return 0;
  return y > 0 ? 90 : 270;
}

int32_t FixedMath_vectorFromAngle(int32_t a, int32_t *sx, int32_t *sy, int32_t *ex, int32_t *ey) {
  const int32_t one = 0x10000;
  int32_t q = a / 5400000;
  // An angle unit is 1/60000 degree, rounded here to whole degrees within its quadrant.
  int32_t d = (a % 5400000 + 30000) / 60000;
  int32_t X, Y;
  if (d <= 44) {
    X = one;
    Y = tanDegrees(d);
  } else {
    X = tanDegrees(90 - d);
    Y = one;
  }
  switch (q) {
  case 1:
    *sx = one, *sy = 0, *ex = one - Y, *ey = X;
    break;
  case 2:
    *sx = one, *sy = one, *ex = one - X, *ey = one - Y;
    break;
  case 3:
    *sx = 0, *sy = one, *ex = Y, *ey = one - X;
    break;
  default:
    *sx = 0, *sy = 0, *ex = X, *ey = Y;
    break;
  }
  return *ex;
}

int32_t logTwo(int32_t a) {
  if (a <= 0x10000) return 0;
  uint32_t n = ((uint32_t)a + 0x8000u) >> 16;
  uint32_t k = floorlog2(n);
  // The fraction is linear between powers of two: 3.0 gives k = 1 plus a half, 1.5 in 16.16.
  return (int32_t)((k << 16) + (((n - (1u << k)) << 16) >> k));
}
