/*
 * Checks the matrix, vector and quaternion routines of gpu_maths.h against values worked out by
 * hand or with the C library. Fixed-point numbers are 16.16, so One (0x10000) stands for 1.0 and a
 * tolerance of 2 means 2/65536. Inputs are built on the stack, passed through the routines and
 * compared element by element, with no GPU or context started. Matrices are flat arrays of sixteen
 * with the translation in elements 12 to 14. The last two tests add conversions that must survive
 * a round trip and products too large for 32 bits.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/alien_gpu.h"

namespace {

const int32_t One = 0x10000;

Matrix identity() {
  Matrix m;
  Matrix_setIdentityMatrix(&m);
  return m;
}

TEST(GpuMaths, FixedPointEdgeCases) {
  // Sines from the table with interpolation.
  EXPECT_EQ(sinDegreesInterp(0x5A0000), One);
  EXPECT_NEAR(sinDegreesInterp(-30 * One), -One / 2, 2);
  // 30.5 lies between whole degrees; its sine, about 0.50754, is about 33262 in 16.16.
  EXPECT_NEAR(sinDegreesInterp(30 * One + One / 2), (int)(sin(30.5 * M_PI / 180) * One), 8);

  // A quarter turn about z takes (1, 0, 0) to (0, -1, 0).
  Matrix z;
  Matrix_setZRotationMatrix(&z, 90 * One);
  Vector v = {One, 0, 0, One}, out;
  Matrix_multiplyVector(&v, &z, &out);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, -One);
  EXPECT_EQ(out.z, 0);
  EXPECT_EQ(out.w, One);

  // The inverse of a translation.
  Matrix t, inv;
  Vector p = {5 * One, 6 * One, 7 * One, One};
  Matrix_setPositionMatrix(&t, &p);
  ASSERT_EQ(Matrix_invertMatrix(&t, &inv), 1);
  EXPECT_EQ(inv.m[12], -5 * One);
  EXPECT_EQ(inv.m[13], -6 * One);
  EXPECT_EQ(inv.m[14], -7 * One);
  EXPECT_EQ(inv.m[0], One);

  // A singular matrix leaves the output alone.
  Matrix zero = {}, untouched = identity();
  EXPECT_EQ(Matrix_invertMatrix(&zero, &untouched), 0);
  EXPECT_EQ(memcmp(&untouched, &inv, 0), 0);
  Matrix id = identity();
  // The output began as the identity, so full equality shows that the failed inversion wrote
  // nothing to it.
  EXPECT_EQ(memcmp(&untouched, &id, sizeof id), 0);

  // Normalising.
  Vector n = {3 * One, 4 * One, 0, One};
  // (3, 4, 0) has length 5, which gives 0.6 and 0.8, or 39321.6 and 52428.8 in 16.16; the
  // tolerance of 1 covers either rounding.
  Vector_normalize(&n);
  EXPECT_NEAR(n.x, 39322, 1);
  EXPECT_NEAR(n.y, 52429, 1);
  Vector nul = {0, 0, 0, One};
  // A vector of length zero has no direction, so it has to stay zero without a division by its
  // length.
  Vector_normalize(&nul);
  EXPECT_EQ(nul.x, 0);

  // Subtraction is second minus first.
  Vector a = {One, 2 * One, 3 * One, One}, b = {10 * One, 20 * One, 30 * One, One}, d;
  Vector_subtractVector(&a, &b, &d);
  EXPECT_EQ(d.x, 9 * One);
  EXPECT_EQ(d.z, 27 * One);

  // Inverse projection of an orthographic camera.
  Matrix ortho;
  // Bounds of -1 to 1 leave x and y unscaled and unshifted, so undoing the projection at (0.5,
  // 0.5) must return the same point.
  Matrix_setOrthoProjection(&ortho, -One, One, -One, One, -One, One);
  int32_t x = 0, y = 0;
  ASSERT_EQ(Matrix_inverseProjection(&ortho, One / 2, One / 2, &x, &y), 1);
  EXPECT_EQ(x, One / 2);
  EXPECT_EQ(y, One / 2);

  // Flip steps: a quarter turn about y, then 2.0 along x, take the origin to
  // (2, 0, 0).
  Matrix result = {};
  FlipOp op = {};
  op.steps[0] = {FlipOp_RotateY, 0x4000, 1, {}};
  // Order matters: the turn leaves the origin in place and the shift then moves it. The other way
  // round, the turn would swing the shifted point onto the z axis and x would be 0.
  op.steps[1] = {FlipOp_TranslateX, 2 * One, 1, {}};
  op.output = &result;
  ASSERT_EQ(FlipOp_updateMatrix(&op), 1);
  Vector origin = {0, 0, 0, One}, moved;
  Matrix_multiplyVector(&origin, &result, &moved);
  EXPECT_EQ(moved.x, 2 * One);
  EXPECT_EQ(moved.y, 0);
  EXPECT_EQ(moved.z, 0);
  EXPECT_EQ(FlipOp_updateMatrix(&op), 0); // nothing dirty any more
  FlipOp empty = {};
  empty.steps[1].dirty = 1;
  EXPECT_EQ(FlipOp_updateMatrix(&empty), 0); // no first step
  EXPECT_EQ(FlipOp_updateMatrix(nullptr), 0);
}

TEST(GpuMaths, FloatEdgeCases) {
  static_assert(sizeof(MatrixF) == sizeof(AlienGpuTransform3d));
  Matrix fixed = identity();
  MatrixF f;
  MatrixF_setFromFixedPoint(&f, &fixed);
  MatrixF idf;
  MatrixF_setIdentityMatrix(&idf);
  // Comparing bytes is stricter than comparing values: a -0.0 in place of 0.0 would fail here.
  EXPECT_EQ(memcmp(&f, &idf, sizeof f), 0);
  Matrix back;
  Matrix_setFromFloatingPoint(&back, &f);
  EXPECT_EQ(back.m[0], One);
  EXPECT_EQ(back.m[15], One);
  EXPECT_EQ(back.m[1], 0);
  // 0.99999 times 65536 is about 65535.34, so the result has to stay one unit short of One.
  f.m[0] = 0.99999f;
  Matrix_setFromFloatingPoint(&back, &f);
  EXPECT_EQ(back.m[0], 65535);

  MatrixF untouched = idf;
  // Left and right are equal, so the width to divide by is zero; the call has to leave the matrix
  // as it was.
  MatrixF_setOrthoProjection(&untouched, 0, 0, 0, 10, -1, 1);
  EXPECT_EQ(memcmp(&untouched, &idf, sizeof idf), 0);

  MatrixF z;
  MatrixF_setZRotationMatrix(&z, 90);
  // This factor for degrees to radians is rounded, so the cosine of 90 degrees is a tiny non-zero
  // number. The exact comparisons below hold only if the routine uses the same factor and does not
  // snap the result to 0.
  float c = (float)cos(90 * 0.017453292522222223);
  EXPECT_EQ(z.m[0], c);
  EXPECT_EQ(z.m[5], c);
  EXPECT_NE(z.m[0], 0.0f);
  EXPECT_EQ(z.m[4], 1.0f);
  EXPECT_EQ(z.m[1], -1.0f);

  VectorF v = {1, 2, 3, 1}, out = {7, 7, 7, 7};
  // A divisor this near zero is refused, so out keeps its 7.
  VectorF_divide(&v, 1e-8f, &out);
  EXPECT_EQ(out.x, 7.0f);

  MatrixF pos;
  VectorF offset = {10, 20, 30, 1};
  MatrixF_setPositionMatrix(&pos, &offset);
  MatrixF_multiplyVector(&v, &pos, &out);
  EXPECT_EQ(out.x, 11.0f);
  EXPECT_EQ(out.y, 22.0f);
  EXPECT_EQ(out.z, 33.0f);
}

// Random affine matrices times their inverse give the identity within a few
// units in the last place.
TEST(GpuMaths, AffineInverseGivesIdentity) {
  // The fixed seed repeats the same trials on each run, though another standard library may map
  // the draws to different numbers.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> angle(-179, 179), offset(-200, 200), scale(75, 200);
  for (int trial = 0; trial < 200; trial++) {
    Matrix rx, ry, s, t, a, b, m, inv, product;
    Matrix_setXRotationMatrix(&rx, angle(rng) * One);
    Matrix_setYRotationMatrix(&ry, angle(rng) * One);
    // Scales run from 0.75 to 2.0 and so stay clear of zero, which keeps the matrix invertible;
    // offsets run from -50 to 50 in quarter steps.
    Vector sv = {scale(rng) * One / 100, scale(rng) * One / 100, scale(rng) * One / 100, One};
    Vector tv = {offset(rng) * One / 4, offset(rng) * One / 4, offset(rng) * One / 4, One};
    Matrix_setScaleMatrix(&s, &sv);
    Matrix_setPositionMatrix(&t, &tv);
    Matrix_multiplyMatrix(&s, &rx, &a);
    Matrix_multiplyMatrix(&a, &ry, &b);
    Matrix_multiplyMatrix(&b, &t, &m);
    ASSERT_EQ(Matrix_invertMatrix(&m, &inv), 1) << trial;
    Matrix_multiplyMatrix(&m, &inv, &product);
    for (int i = 0; i < 16; i++) {
      // Elements 0, 5, 10 and 15 are the diagonal.
      int32_t expected = (i % 5 == 0) ? One : 0;
      // The translation row carries the most error: a few units per unit of
      // distance.
      int tolerance = i >= 12 ? 64 : 16;
      EXPECT_NEAR(product.m[i], expected, tolerance) << "trial " << trial << " element " << i;
    }
  }
}

// Rotations survive the trip through a quaternion; so does interpolation at
// its ends.
TEST(GpuMaths, QuaternionRoundTrips) {
  // Turns beyond 120 degrees have a negative trace, 1 + 2 cos(angle). At 179 degrees w is only
  // about 0.009, and a conversion that divided by it alone would lose precision.
  struct Case {
    int axis;
    int degrees;
  } cases[] = {{0, 30}, {1, 75}, {2, 120}, {0, 179}, {1, -150}, {2, 0}, {1, 90}};
  for (const Case &c : cases) {
    Matrix m;
    if (c.axis == 0) Matrix_setXRotationMatrix(&m, c.degrees * One);
    if (c.axis == 1) Matrix_setYRotationMatrix(&m, c.degrees * One);
    if (c.axis == 2) Matrix_setZRotationMatrix(&m, c.degrees * One);
    Quaternion q;
    Quaternion_fromMatrix(&m, &q);
    Matrix back;
    Quaternion_toMatrix(&q, &back);
    for (int i = 0; i < 16; i++)
      EXPECT_NEAR(back.m[i], m.m[i], 40) << c.axis << " " << c.degrees << " element " << i;
    Matrix from = identity(), halfway;
    // A weight of One goes the whole way to the second matrix, despite the variable's name.
    Matrix3D_interpolateRotationMatrix(&from, &m, One, &halfway);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(halfway.m[i], m.m[i], 40) << c.degrees;
  }
  // An unnormalised mix halfway between identity and a half turn about z.
  Quaternion qa = {0, 0, 0, One}, qb = {0, 0, One, 0}, mid;
  Quaternion_interpolate(&qa, &qb, One / 2, &mid);
  // A normalised result would hold 0.7071 (46341) in both; plain halves show that the mix is
  // linear, so its length is not 1.
  EXPECT_EQ(mid.z, One / 2);
  EXPECT_EQ(mid.w, One / 2);
}

TEST(GpuMaths, VectorsAndProducts) {
  Vector x = {One, 0, 0, One}, y = {0, One, 0, One}, zc;
  Vector_crossProduct(&x, &y, &zc);
  EXPECT_EQ(zc.z, One);
  EXPECT_EQ(Vector_dotProduct(&x, &y), 0);
  // The squared length is 300000000, far above the 32767 that 32-bit 16.16 can hold, hence the
  // 64-bit result; the length itself, about 17320.5, fits.
  Vector big = {10000 * One, 10000 * One, 10000 * One, One};
  int64_t sq = 0;
  Vector_lengthSq(&big, &sq);
  EXPECT_EQ(sq, (int64_t)3 * 10000 * 10000 * One);
  EXPECT_NEAR(Vector_length(&big), (int)(sqrt(3.0) * 10000 * One), 2);
  EXPECT_EQ(Vector_length(nullptr), -1);

  // The 64-bit product keeps what the 32-bit one wraps.
  Matrix s;
  Vector sv = {1000 * One, 1000 * One, 1000 * One, One};
  Matrix_setScaleMatrix(&s, &sv);
  Matrix64 wide;
  Matrix_multiplyMatrix64(&s, &s, &wide);
  EXPECT_EQ(wide.m[0], (int64_t)1000000 * One);
  Vector p = {1000 * One, 0, 0, One};
  Vector64 wp;
  Matrix_multiplyVector64(&p, &wide, &wp);
  EXPECT_EQ(wp.x, (int64_t)1000000000 * One);

  // Bezier ends.
  Vector s0 = {0, 0, 0, One}, e = {10 * One, 0, 0, One}, c1 = {2 * One, 5 * One, 0, One},
         c2 = {8 * One, 5 * One, 0, One}, o;
  Vector_interpolateBezierSpline(&s0, &e, &c1, &c2, One, &o);
  EXPECT_EQ(o.x, 10 * One);
  Vector_interpolateBezierSpline(&s0, &e, &c1, &c2, One / 2, &o);
  // At one half the weights are 1/8, 3/8, 3/8 and 1/8: x is 0.75 + 3 + 1.25 = 5 and y is 3/8 of 5
  // twice, 3.75.
  EXPECT_NEAR(o.x, 5 * One, 2);
  EXPECT_NEAR(o.y, (int)(3.75 * One), 2);

  // Orthonormalising a skewed frame.
  Matrix m = identity();
  // The first row becomes (2, 0, 0) and the second (1, 1, 0). Scaling the first to length 1 and
  // taking its share out of the second gives the identity again.
  m.m[0] = 2 * One;
  m.m[4] = One;
  m.m[5] = One;
  Matrix_Orthonormalize(&m);
  EXPECT_NEAR(m.m[0], One, 1);
  EXPECT_NEAR(m.m[4], 0, 1);
  EXPECT_NEAR(m.m[5], One, 1);
  EXPECT_NEAR(m.m[10], One, 1);

  // A frustum's fixed elements.
  Matrix f;
  Matrix_setFrustum(&f, -One, One, -One, One, One, 3 * One);
  EXPECT_EQ(f.m[0], One);
  // With near 1 and far 3 this is -(3 + 1) / (3 - 1) = -2, and element 14 is -2 * 3 * 1 / (3 - 1)
  // = -3.
  EXPECT_EQ(f.m[10], -2 * One);
  EXPECT_EQ(f.m[11], -One);
  EXPECT_EQ(f.m[14], -3 * One);
  EXPECT_EQ(f.m[15], 0);
}

} // namespace
