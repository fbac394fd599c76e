// Fixed-point 3D maths: 16.16 matrices, vectors, quaternions and the flip
// animation. Every sum that may overflow is formed on unsigned words, which
// wrap; right shifts of signed values are arithmetic.
#include "libraries/gpu/gpu_maths.h"

#include "libraries/rasteriser/fixed_point.h"

namespace {

// Builds, combines and inverts 4 x 4 matrices stored row by row, together with the vector and
// quaternion maths they need. Vectors are rows multiplied from the left, so translation sits in
// m[12] to m[14] and a product a * b applies a first. Matrix_Orthonormalize works on rows taken
// out as vectors, and Matrix3D_interpolateRotationMatrix goes through quaternions and back.
// FlipOp_updateMatrix sits on top: it turns animation steps into matrices with the setters and
// multiplies them in order. The functions keep no state of their own; dirty flags and stored step
// matrices live in the caller's FlipOp.
const int32_t One = 0x10000;

// Wrapping 64-bit arithmetic.
inline int64_t add64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
inline int64_t sub64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
inline int64_t mul64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
// The product of two 16.16 values shifted back to 16.16, kept in 64 bits.
inline int64_t mulShift(int64_t a, int64_t b) { return mul64(a, b) >> 16; }
// Keeps the low 32 bits, so a result too large for 16.16 wraps instead of saturating: 32768.0, raw
// 0x80000000, comes out as -32768.0.
inline int32_t low32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
inline int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
// A quotient of 64-bit values, with the one trapping case wrapped.
inline int64_t div64(int64_t n, int64_t d) { return Wasp_div64(n, d); }

inline int32_t at(const Matrix *m, int row, int column) { return m->m[4 * row + column]; }

} // namespace

/* ---- matrices ------------------------------------------------------------------------ */

Matrix *Matrix_setIdentityMatrix(Matrix *m) {
  if (m == nullptr) return nullptr;
  // The indices divisible by 5 (0, 5, 10 and 15) are the diagonal.
  for (int i = 0; i < 16; i++) m->m[i] = (i % 5 == 0) ? One : 0;
  return m;
}

void Matrix_copyMatrix(const Matrix *src, Matrix *dst) {
  if (src == nullptr || dst == nullptr) return;
  *dst = *src;
}

void Matrix_setPositionMatrix(Matrix *m, const Vector *position) {
  if (m == nullptr || position == nullptr) return;
  Matrix_setIdentityMatrix(m);
  m->m[12] = position->x;
  m->m[13] = position->y;
  m->m[14] = position->z;
}

// Adds to the translation row directly, so for a matrix without projection the offset applies
// after the rotation and scale already in m.
void Matrix_addPositionMatrix(Matrix *m, const Vector *position) {
  if (m == nullptr || position == nullptr) return;
  m->m[12] = add32(m->m[12], position->x);
  m->m[13] = add32(m->m[13], position->y);
  m->m[14] = add32(m->m[14], position->z);
}

void Matrix_setScaleMatrix(Matrix *m, const Vector *scale) {
  if (m == nullptr || scale == nullptr) return;
  Matrix_setIdentityMatrix(m);
  m->m[0] = scale->x;
  m->m[5] = scale->y;
  m->m[10] = scale->z;
}

// out must be neither a nor b: entries are written while later ones still read the inputs.
void Matrix_multiplyMatrix(const Matrix *a, const Matrix *b, Matrix *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      int32_t sum = 0;
      for (int k = 0; k < 4; k++) sum = add32(sum, fix16_mul(at(a, i, k), at(b, k, j)));
      out->m[4 * i + j] = sum;
    }
}

// Same product with 64-bit entries, so large values survive: 300.0 * 200.0 is 60000.0, past the
// 16.16 limit of just under 32768. As above, each product is shifted before it is added.
void Matrix_multiplyMatrix64(const Matrix *a, const Matrix *b, Matrix64 *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      int64_t sum = 0;
      for (int k = 0; k < 4; k++) sum = add64(sum, mulShift(at(a, i, k), at(b, k, j)));
      out->m[4 * i + j] = sum;
    }
}

void Matrix_multiplyVector(const Vector *v, const Matrix *m, Vector *out) {
  if (v == nullptr || m == nullptr || out == nullptr) return;
  // Results are gathered here first, so out may be the same vector as v.
  int32_t r[4];
  for (int j = 0; j < 4; j++) {
    int64_t sum = mul64(v->x, at(m, 0, j));
    sum = add64(sum, mul64(v->y, at(m, 1, j)));
    sum = add64(sum, mul64(v->z, at(m, 2, j)));
    sum = add64(sum, mul64(v->w, at(m, 3, j)));
    // A product of two 16.16 values carries 32 fraction bits; one shift after the sum brings back
    // 16 and rounds down.
    r[j] = low32(sum >> 16);
  }
  out->x = r[0];
  out->y = r[1];
  out->z = r[2];
  out->w = r[3];
}

// Applies a matrix such as Matrix_multiplyMatrix64 fills in and leaves the components in 64 bits.
// The pointers must not be null.
void Matrix_multiplyVector64(const Vector *v, const Matrix64 *m, Vector64 *out) {
  int64_t r[4];
  for (int j = 0; j < 4; j++) {
    int64_t sum = mul64(v->x, m->m[j]);
    sum = add64(sum, mul64(v->y, m->m[4 + j]));
    sum = add64(sum, mul64(v->z, m->m[8 + j]));
    sum = add64(sum, mul64(v->w, m->m[12 + j]));
    r[j] = sum >> 16;
  }
  out->x = r[0];
  out->y = r[1];
  out->z = r[2];
  out->w = r[3];
}

// Sums one signed product per column permutation, with one entry from each row. m must not be
// null. For the identity only {0, 1, 2, 3} gives a non-zero term, so the result is One.
int32_t Matrix_getDeterminant(const Matrix *m) {
  // Every permutation of the columns with its sign, by Heap's enumeration
  // order written out.
  static const uint8_t perms[24][4] = {
      {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
      {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
      {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
      {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
  int64_t sum = 0;
  for (const auto &p : perms) {
    // An odd number of inversions makes the term negative: {1, 0, 2, 3} has one and is subtracted,
    // {1, 2, 0, 3} has two and is added.
    int inversions = 0;
    for (int i = 0; i < 4; i++)
      for (int j = i + 1; j < 4; j++)
        if (p[i] > p[j]) inversions++;
    // Multiplying in pairs with a shift each time holds the scale at 16.16; the raw product of
    // four entries would carry 64 fraction bits.
    int64_t first = mulShift(at(m, 0, p[0]), at(m, 1, p[1]));
    int64_t second = mulShift(at(m, 2, p[2]), at(m, 3, p[3]));
    int64_t term = mulShift(first, second);
    sum = (inversions & 1) ? sub64(sum, term) : add64(sum, term);
  }
  return low32(sum);
}

// a * b - c * d of 16.16 values, each product shifted back to 16.16.
static int64_t pairDiff(int32_t a, int32_t b, int32_t c, int32_t d) {
  return sub64(mulShift(a, b), mulShift(c, d));
}

// The 3 x 3 minor of m without the given row and column.
static int64_t minor3(const Matrix *m, int row, int column) {
  // r and c list the rows and columns that stay, in rising order; leaving out row 1 gives r = {0,
  // 2, 3}.
  int r[3], c[3];
  for (int i = 0, k = 0; i < 4; i++)
    if (i != row) r[k++] = i;
  for (int i = 0, k = 0; i < 4; i++)
    if (i != column) c[k++] = i;
  auto e = [&](int i, int j) { return (int64_t)at(m, r[i], c[j]); };
  auto triple = [&](int64_t a, int64_t b, int64_t cc) { return mulShift(mulShift(a, b), cc); };
  // Rule of Sarrus: three diagonals in one direction are added, the three in the other subtracted.
  int64_t sum = triple(e(0, 0), e(1, 1), e(2, 2));
  sum = add64(sum, triple(e(0, 1), e(1, 2), e(2, 0)));
  sum = add64(sum, triple(e(0, 2), e(1, 0), e(2, 1)));
  sum = sub64(sum, triple(e(0, 2), e(1, 1), e(2, 0)));
  sum = sub64(sum, triple(e(0, 0), e(1, 2), e(2, 1)));
  sum = sub64(sum, triple(e(0, 1), e(1, 0), e(2, 2)));
  return sum;
}

// Divides the adjugate by the determinant. Returns 0 and leaves out untouched when the determinant
// comes out as zero in 16.16. The result is built in r, so out may be m itself.
int Matrix_invertMatrix(const Matrix *m, Matrix *out) {
  int32_t det = Matrix_getDeterminant(m);
  if (det == 0) return 0;
  // The 16.16 reciprocal is 2^32 / det: for 2.0, raw 0x20000, it is 0x8000, or 0.5. It stays in 64
  // bits because a raw det of 1 gives 2^32.
  int64_t invDet = div64((int64_t)1 << 32, det);
  const int32_t *a = m->m;
  Matrix r;
  // With a last column of 0, 0, 0, 1 the 3 x 3 part can be inverted alone from 2 x 2 minors and
  // the translation worked out afterwards. The test is exact; a matrix from Matrix_setFrustum
  // takes the general branch.
  if (a[3] == 0 && a[7] == 0 && a[11] == 0 && a[15] == One) {
    auto scaled = [&](int64_t v) { return low32(mulShift(v, invDet)); };
    r.m[0] = scaled(pairDiff(a[5], a[10], a[6], a[9]));
    r.m[1] = scaled(-pairDiff(a[1], a[10], a[2], a[9]));
    r.m[2] = scaled(pairDiff(a[1], a[6], a[2], a[5]));
    r.m[4] = scaled(-pairDiff(a[4], a[10], a[6], a[8]));
    r.m[5] = scaled(pairDiff(a[0], a[10], a[2], a[8]));
    r.m[6] = scaled(-pairDiff(a[0], a[6], a[2], a[4]));
    r.m[8] = scaled(pairDiff(a[4], a[9], a[5], a[8]));
    r.m[9] = scaled(-pairDiff(a[0], a[9], a[1], a[8]));
    r.m[10] = scaled(pairDiff(a[0], a[5], a[1], a[4]));
    for (int j = 0; j < 3; j++) {
      // The new translation is the old one run through the inverted 3 x 3 part and negated, so
      // r.m[0] to r.m[10] must be filled first. Scale 2.0 on x with a shift of 3.0 gives 0.5 and
      // -1.5, which takes 3.0 back to 0.
      int32_t s = add32(add32(fix16_mul(a[12], r.m[j]), fix16_mul(a[13], r.m[4 + j])),
                        fix16_mul(a[14], r.m[8 + j]));
      r.m[12 + j] = sub32(0, s);
    }
    r.m[3] = r.m[7] = r.m[11] = 0;
    r.m[15] = One;
  } else {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) {
        // Adjugate: the cofactor of the transposed position.
        int64_t cofactor = minor3(m, j, i);
        if ((i + j) & 1) cofactor = sub64(0, cofactor);
        r.m[4 * i + j] = low32(mulShift(cofactor, invDet));
      }
  }
  *out = r;
  return 1;
}

// Finds the point on the plane z = 0 that m projects to (sx, sy). Multiplying out the division by
// w turns x' / w' = sx and y' / w' = sy into A x + B y + E = 0 and C x + D y + F = 0, solved by
// Cramer's rule. Returns 0 with the outputs untouched when det is zero or the answer does not fit
// 16.16.
int Matrix_inverseProjection(const Matrix *m, int32_t sx, int32_t sy, int32_t *outX,
                             int32_t *outY) {
  const int32_t *a = m->m;
  int64_t A = sub64(a[0], mulShift(sx, a[3]));
  int64_t B = sub64(a[4], mulShift(sx, a[7]));
  int64_t C = sub64(a[1], mulShift(sy, a[3]));
  int64_t D = sub64(a[5], mulShift(sy, a[7]));
  int64_t E = sub64(a[12], mulShift(sx, a[15]));
  int64_t F = sub64(a[13], mulShift(sy, a[15]));
  // The determinant is shifted down to 16 fraction bits while the numerators below keep 32, so the
  // quotients come out in 16.16.
  int64_t det = sub64(mul64(A, D), mul64(C, B)) >> 16;
  if (det == 0) return 0;
  // With the identity plus a shift of 5.0 on x, and sx = 7.0, E is -2.0, D is 1.0 and B is 0, so x
  // is 2.0.
  int64_t x = div64(sub64(mul64(B, F), mul64(D, E)), det);
  int64_t y = div64(sub64(mul64(C, E), mul64(A, F)), det);
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
  *outX = (int32_t)x;
  *outY = (int32_t)y;
  return 1;
}

// Maps l..r, b..t and -n..-f onto -1..1. The three ranges are divisors, so an empty one returns
// early and leaves m as it was.
void Matrix_setOrthoProjection(Matrix *m, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n,
                               int32_t f) {
  if (r == l || t == b || f == n) return;
  int64_t w = sub64(r, l), h = sub64(t, b), d = sub64(f, n);
  Matrix_setIdentityMatrix(m);
  // 2.0 with 16 extra fraction bits, so that dividing by a 16.16 width gives 16.16. For l = 0 and
  // r = 512.0, m[0] is 2^33 / 2^25 = 256, or 1/256, and m[12] is -1.0, which sends 0 to -1 and 512
  // to 1.
  const int64_t two = (int64_t)1 << 33;
  m->m[0] = low32(div64(two, w));
  m->m[5] = low32(div64(two, h));
  m->m[10] = low32(-div64(two, d));
  m->m[12] = low32(-div64(add64(r, l) * 65536, w));
  m->m[13] = low32(-div64(add64(t, b) * 65536, h));
  m->m[14] = low32(-div64(add64(f, n) * 65536, d));
}

// m[11] = -1 with m[15] = 0 makes w' equal to -z, so a later division by w' gives the perspective.
// After it, z = -n lands on -1 and z = -f on 1.
void Matrix_setFrustum(Matrix *m, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n,
                       int32_t f) {
  if (r == l || t == b || f == n) return;
  int64_t w = sub64(r, l), h = sub64(t, b), d = sub64(f, n);
  int64_t twoN = mul64(2, n);
  for (int i = 0; i < 16; i++) m->m[i] = 0;
  m->m[0] = low32(div64(twoN * 65536, w));
  m->m[5] = low32(div64(twoN * 65536, h));
  m->m[8] = low32(div64(add64(r, l) * 65536, w));
  m->m[9] = low32(div64(add64(t, b) * 65536, h));
  m->m[10] = low32(-div64(add64(f, n) * 65536, d));
  m->m[11] = -One;
  // f * twoN already carries 32 fraction bits, so unlike the sums above it needs no factor of
  // 65536.
  m->m[14] = low32(-div64(mul64(f, twoN), d));
}

// Blends linearly between the sines of two neighbouring whole degrees. 30.5, raw 0x1E8000, gives i
// = 30 and f = 0x8000, so half of sin 30 and half of sin 31.
int32_t sinDegreesInterp(int32_t angle) {
  // sin(-a) = -sin(a). The mask clears the sign bit, so the inner call takes the non-negative path
  // and the recursion is one level deep even for INT32_MIN.
  if (angle < 0) return Wasp_wrapNeg(sinDegreesInterp(Wasp_wrapNeg(angle) & 0x7FFFFFFF));
  int32_t i = angle >> 16, f = angle & 0xFFFF;
  return add32(fix16_mul(sinDegrees(i), One - f), fix16_mul(sinDegrees(i + 1), f));
}

// cos(a) = sin(90 - a), with 0x5A0000 as 90.0; angles above 90 go through the negative branch of
// the sine.
int32_t cosDegreesInterp(int32_t angle) { return sinDegreesInterp(sub32(0x5A0000, angle)); }

// For row vectors a positive angle turns y towards -z.
void Matrix_setXRotationMatrix(Matrix *m, int32_t angle) {
  if (m == nullptr) return;
  int32_t c = cosDegreesInterp(angle), s = sinDegreesInterp(angle);
  Matrix_setIdentityMatrix(m);
  m->m[5] = c;
  m->m[6] = -s;
  m->m[9] = s;
  m->m[10] = c;
}

void Matrix_setYRotationMatrix(Matrix *m, int32_t angle) {
  if (m == nullptr) return;
  int32_t c = cosDegreesInterp(angle), s = sinDegreesInterp(angle);
  Matrix_setIdentityMatrix(m);
  m->m[0] = c;
  m->m[2] = s;
  m->m[8] = -s;
  m->m[10] = c;
}

// A positive angle turns x towards -y: at 90.0 the row (1, 0, 0) becomes (0, -1, 0).
// Matrix_setRotationMatrix uses the same signs.
void Matrix_setZRotationMatrix(Matrix *m, int32_t angle) {
  if (m == nullptr) return;
  int32_t c = cosDegreesInterp(angle), s = sinDegreesInterp(angle);
  Matrix_setIdentityMatrix(m);
  m->m[0] = c;
  m->m[1] = -s;
  m->m[4] = s;
  m->m[5] = c;
}

// Rodrigues' formula for a free axis, with t = 1 - cos. The axis is used as it comes, so it must
// have length 1.0 for the result to be a pure rotation.
void Matrix_setRotationMatrix(Matrix *m, const Vector *axis, int32_t angle) {
  if (m == nullptr || axis == nullptr) return;
  // Products truncate towards zero here.
  auto mul = [](int64_t a, int64_t b) { return mul64(a, b) / 65536; };
  int64_t c = cosDegreesInterp(angle), s = sinDegreesInterp(angle), t = One - c;
  int64_t x = axis->x, y = axis->y, z = axis->z;
  // The rounding differs from mulShift for negative products: raw -1 / 65536 is 0, whereas -1 >>
  // 16 is -1.
  int64_t xy = mul(x, y), xz = mul(x, z), yz = mul(y, z);
  int64_t xx = mul(x, x), yy = mul(y, y), zz = mul(z, z);
  int32_t *e = m->m;
  e[0] = low32(c + mul(t, xx));
  e[1] = low32(mul(t, xy) - mul(s, z));
  e[2] = low32(mul(t, xz) + mul(s, y));
  e[4] = low32(mul(t, xy) + mul(s, z));
  e[5] = low32(c + mul(t, yy));
  e[6] = low32(mul(t, yz) - mul(s, x));
  e[8] = low32(mul(t, xz) - mul(s, y));
  e[9] = low32(mul(t, yz) + mul(s, x));
  e[10] = low32(c + mul(t, zz));
  e[3] = e[7] = e[11] = e[12] = e[13] = e[14] = 0;
  e[15] = One;
}

static void rowToVector(const Matrix *m, int row, Vector *v) {
  v->x = m->m[4 * row];
  v->y = m->m[4 * row + 1];
  v->z = m->m[4 * row + 2];
  v->w = One;
}

// Leaves the fourth column alone, so those entries survive Matrix_Orthonormalize.
static void vectorToRow(const Vector *v, Matrix *m, int row) {
  m->m[4 * row] = v->x;
  m->m[4 * row + 1] = v->y;
  m->m[4 * row + 2] = v->z;
}

// Gram-Schmidt on the upper 3 x 3 part: row 0 keeps its direction, row 1 loses its share along row
// 0, and row 2 becomes their cross product. The old row 2 is not read, so a mirrored matrix comes
// back unmirrored. The translation stays.
void Matrix_Orthonormalize(Matrix *m) {
  if (m == nullptr) return;
  Vector r0, r1, r2, projected;
  rowToVector(m, 0, &r0);
  rowToVector(m, 1, &r1);
  Vector_normalize(&r0);
  Vector_scale(&r0, Vector_dotProduct(&r1, &r0), &projected);
  // The first argument is taken from the second, so this is r1 - projected.
  Vector_subtractVector(&projected, &r1, &r1);
  Vector_normalize(&r1);
  Vector_crossProduct(&r0, &r1, &r2);
  vectorToRow(&r0, m, 0);
  vectorToRow(&r1, m, 1);
  vectorToRow(&r2, m, 2);
}

// Blends the rotations as quaternions and the bottom rows linearly. out must be a third matrix:
// Quaternion_toMatrix clears its bottom row before those of a and b are read.
void Matrix3D_interpolateRotationMatrix(const Matrix *a, const Matrix *b, int32_t t, Matrix *out) {
  Quaternion qa, qb, q;
  Quaternion_fromMatrix(a, &qa);
  Quaternion_fromMatrix(b, &qb);
  Quaternion_interpolate(&qa, &qb, t, &q);
  Quaternion_toMatrix(&q, out);
  Vector ta = {a->m[12], a->m[13], a->m[14], a->m[15]};
  Vector tb = {b->m[12], b->m[13], b->m[14], b->m[15]};
  Vector tr;
  Vector_interpolate(&ta, &tb, t, &tr);
  out->m[12] = tr.x;
  out->m[13] = tr.y;
  out->m[14] = tr.z;
  out->m[15] = tr.w;
}

/* ---- vectors ------------------------------------------------------------------------------ */

void Vector_set(Vector *v, int32_t x, int32_t y, int32_t z) {
  if (v == nullptr) return;
  v->x = x;
  v->y = y;
  v->z = z;
  // A w of 1.0 makes the vector a point, so Matrix_multiplyVector applies the translation row to
  // it.
  v->w = One;
}

void Vector_addVector(const Vector *a, const Vector *b, Vector *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  out->x = add32(a->x, b->x);
  out->y = add32(a->y, b->y);
  out->z = add32(a->z, b->z);
}

// Computes b - a, not a - b: with a.x = 1.0 and b.x = 5.0, out->x is 4.0. out->w is left alone.
void Vector_subtractVector(const Vector *a, const Vector *b, Vector *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  out->x = sub32(b->x, a->x);
  out->y = sub32(b->y, a->y);
  out->z = sub32(b->z, a->z);
}

void Vector_scale(const Vector *v, int32_t s, Vector *out) {
  if (v == nullptr || out == nullptr) return;
  out->x = fix16_mul(v->x, s);
  out->y = fix16_mul(v->y, s);
  out->z = fix16_mul(v->z, s);
}

// The factor 65536 keeps the quotient in 16.16: 3.0 / 2.0 is 3 * 2^32 / 2^17 = 0x18000, or 1.5. A
// zero divisor leaves out as it was.
void Vector_divide(const Vector *v, int32_t d, Vector *out) {
  if (v == nullptr || out == nullptr || d == 0) return;
  out->x = low32(div64((int64_t)v->x * 65536, d));
  out->y = low32(div64((int64_t)v->y * 65536, d));
  out->z = low32(div64((int64_t)v->z * 65536, d));
}

int32_t Vector_dotProduct(const Vector *a, const Vector *b) {
  if (a == nullptr || b == nullptr) return 0;
  int64_t sum = add64(add64(mul64(a->x, b->x), mul64(a->y, b->y)), mul64(a->z, b->z));
  return low32(sum >> 16);
}

void Vector_crossProduct(const Vector *a, const Vector *b, Vector *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  // Locals hold the result until the inputs have been read, so out may be a or b.
  int32_t x = low32(sub64(mul64(a->y, b->z), mul64(a->z, b->y)) >> 16);
  int32_t y = low32(sub64(mul64(a->z, b->x), mul64(a->x, b->z)) >> 16);
  int32_t z = low32(sub64(mul64(a->x, b->y), mul64(a->y, b->x)) >> 16);
  out->x = x;
  out->y = y;
  out->z = z;
}

// x^2 + y^2 + z^2 of the raw values, exact (below 2^64).
static uint64_t sumSquares(const Vector *v) {
  // A square is at most 2^62, so three of them can pass the signed limit of 2^63; hence the
  // unsigned sum.
  return (uint64_t)((int64_t)v->x * v->x) + (uint64_t)((int64_t)v->y * v->y) +
         (uint64_t)((int64_t)v->z * v->z);
}

void Vector_lengthSq(const Vector *v, int64_t *out) {
  if (v == nullptr || out == nullptr) return;
  *out = (int64_t)(sumSquares(v) >> 16);
}

// The root halves the sum's 32 fraction bits to 16, which is 16.16 again: (3.0, 4.0, 0) sums to 25
// * 2^32 and gives 5 * 2^16. A null vector yields raw -1.
int32_t Vector_length(const Vector *v) {
  if (v == nullptr) return -1;
  uint64_t s = sumSquares(v);
  return (int32_t)Wasp_sqrt64((uint32_t)s, (uint32_t)(s >> 32));
}

void Vector_normalize(Vector *v) {
  if (v == nullptr) return;
  int32_t length = Vector_length(v);
  // A zero vector has no direction and stays as it is.
  if (length == 0) return;
  Vector_divide(v, length, v);
}

// t runs from 0 for a to One for b and is not clamped. w is blended too, which
// Matrix3D_interpolateRotationMatrix uses for m[15].
void Vector_interpolate(const Vector *a, const Vector *b, int32_t t, Vector *out) {
  int32_t u = sub32(One, t);
  out->x = add32(fix16_mul(a->x, u), fix16_mul(b->x, t));
  out->y = add32(fix16_mul(a->y, u), fix16_mul(b->y, t));
  out->z = add32(fix16_mul(a->z, u), fix16_mul(b->z, t));
  out->w = add32(fix16_mul(a->w, u), fix16_mul(b->w, t));
}

// Both end points come before the control points in the argument list.
void Vector_interpolateBezierSpline(const Vector *start, const Vector *end, const Vector *control1,
                                    const Vector *control2, int32_t t, Vector *out) {
  int32_t u = sub32(One, t);
  // Bernstein weights u^3, 3u^2t, 3ut^2 and t^3. At t = 0.5 they are 0x2000, 0x6000, 0x6000 and
  // 0x2000, which add up to One.
  int32_t b0 = fix16_mul(u, fix16_mul(u, u));
  int32_t b1 = (int32_t)((uint32_t)fix16_mul(u, fix16_mul(u, t)) * 3u);
  int32_t b2 = (int32_t)((uint32_t)fix16_mul(u, fix16_mul(t, t)) * 3u);
  int32_t b3 = fix16_mul(t, fix16_mul(t, t));
  auto blend = [&](int32_t s, int32_t c1, int32_t c2, int32_t e) {
    return add32(add32(fix16_mul(s, b0), fix16_mul(c1, b1)),
                 add32(fix16_mul(c2, b2), fix16_mul(e, b3)));
  };
  out->x = blend(start->x, control1->x, control2->x, end->x);
  out->y = blend(start->y, control1->y, control2->y, end->y);
  out->z = blend(start->z, control1->z, control2->z, end->z);
  out->w = One;
}

/* ---- quaternions ------------------------------------------------------------------------------ */

void Quaternion_toMatrix(const Quaternion *q, Matrix *m) {
  int32_t x = q->x, y = q->y, z = q->z, w = q->w;
  int32_t x2 = (int32_t)((uint32_t)x * 2u), y2 = (int32_t)((uint32_t)y * 2u),
          z2 = (int32_t)((uint32_t)z * 2u);
  int32_t xx = fix16_mul(x, x2), yy = fix16_mul(y, y2), zz = fix16_mul(z, z2);
  int32_t xy = fix16_mul(x, y2), xz = fix16_mul(x, z2), yz = fix16_mul(y, z2);
  int32_t wx = fix16_mul(w, x2), wy = fix16_mul(w, y2), wz = fix16_mul(w, z2);
  int32_t *e = m->m;
  e[0] = sub32(sub32(One, yy), zz);
  e[1] = add32(xy, wz);
  e[2] = sub32(xz, wy);
  e[4] = sub32(xy, wz);
  e[5] = sub32(sub32(One, xx), zz);
  e[6] = add32(yz, wx);
  e[8] = add32(xz, wy);
  e[9] = sub32(yz, wx);
  e[10] = sub32(sub32(One, xx), yy);
  e[3] = e[7] = e[11] = e[12] = e[13] = e[14] = 0;
  e[15] = One;
}

// The 16.16 square root of a non-negative 16.16 value.
static int32_t sqrtFixed(int64_t v) {
  if (v <= 0) return 0;
  // The extra 16 bits make the root land in 16.16: 4.0 becomes 2^34, whose root 2^17 is 2.0.
  uint64_t wide = (uint64_t)v << 16;
  return (int32_t)Wasp_sqrt64((uint32_t)wide, (uint32_t)(wide >> 32));
}

void Quaternion_fromMatrix(const Matrix *m, Quaternion *q) {
  int64_t trace = (int64_t)at(m, 0, 0) + at(m, 1, 1) + at(m, 2, 2);
  if (trace > 0) {
    // For a rotation, the trace plus 1 is 4w^2, so s is 2w. r is 1 / (2s) and turns differences
    // such as 4wx into x. The identity gives s = 2.0, w = 1.0 and zeros for the rest.
    int32_t s = sqrtFixed(trace + One);
    q->w = s >> 1;
    int32_t r = s != 0 ? low32(div64((int64_t)1 << 31, s)) : 0;
    q->x = fix16_mul(sub32(at(m, 1, 2), at(m, 2, 1)), r);
    q->y = fix16_mul(sub32(at(m, 2, 0), at(m, 0, 2)), r);
    q->z = fix16_mul(sub32(at(m, 0, 1), at(m, 1, 0)), r);
    return;
  }
  static const int next[3] = {1, 2, 0};
  // Here w may be close to zero, so the largest diagonal entry picks the component to solve first,
  // which keeps the divisor s large. A half turn about x has the diagonal 1, -1, -1: i is 0, s is
  // 2.0 and x is 1.0.
  int i = 0;
  if (at(m, 0, 0) < at(m, 1, 1)) i = 1;
  if (at(m, 2, 2) > at(m, i, i)) i = 2;
  // i, j and k stay in cyclic order, which the sign of w depends on.
  int j = next[i], k = next[j];
  int32_t s = sqrtFixed((int64_t)at(m, i, i) - at(m, j, j) - at(m, k, k) + One);
  int32_t r = s != 0 ? low32(div64((int64_t)1 << 31, s)) : 0;
  int32_t comps[3];
  comps[i] = s >> 1;
  q->w = fix16_mul(sub32(at(m, j, k), at(m, k, j)), r);
  comps[j] = fix16_mul(add32(at(m, i, j), at(m, j, i)), r);
  comps[k] = fix16_mul(add32(at(m, i, k), at(m, k, i)), r);
  q->x = comps[0];
  q->y = comps[1];
  q->z = comps[2];
}

void Quaternion_interpolate(const Quaternion *qa, const Quaternion *qb, int32_t t,
                            Quaternion *out) {
  int32_t dot = add32(add32(fix16_mul(qa->x, qb->x), fix16_mul(qa->y, qb->y)),
                      add32(fix16_mul(qa->z, qb->z), fix16_mul(qa->w, qb->w)));
  Quaternion b = *qb;
  // q and -q are the same rotation. Negating b when the dot product is negative makes the blend
  // take the shorter way round; the copy keeps the caller's qb intact.
  if (dot < 0) {
    b.x = Wasp_wrapNeg(b.x);
    b.y = Wasp_wrapNeg(b.y);
    b.z = Wasp_wrapNeg(b.z);
    b.w = Wasp_wrapNeg(b.w);
  }
  int32_t u = sub32(One, t);
  out->x = add32(fix16_mul(u, qa->x), fix16_mul(t, b.x));
  out->y = add32(fix16_mul(u, qa->y), fix16_mul(t, b.y));
  out->z = add32(fix16_mul(u, qa->z), fix16_mul(t, b.z));
  out->w = add32(fix16_mul(u, qa->w), fix16_mul(t, b.w));
}

/* ---- flip animation ---------------------------------------------------------------------------- */

static void rebuildStep(FlipOp_Step *step) {
  // value counts turns in 16.16. The mask drops whole turns and the factor 360 gives 16.16
  // degrees: 0.25, raw 0x4000, becomes 0x5A0000, or 90.0, and -0.25 becomes 270.0.
  int32_t turn = (int32_t)((uint32_t)(step->value & 0xFFFF) * 360u);
  switch (step->kind) {
    case FlipOp_TranslateX:
    case FlipOp_TranslateY:
    case FlipOp_TranslateZ:
      Matrix_setIdentityMatrix(&step->matrix);
      // Relies on the X, Y and Z kinds having consecutive values, so that they land on entries 12,
      // 13 and 14.
      step->matrix.m[12 + step->kind - FlipOp_TranslateX] = step->value;
      break;
    case FlipOp_RotateX:
      Matrix_setXRotationMatrix(&step->matrix, turn);
      break;
    case FlipOp_RotateY:
      Matrix_setYRotationMatrix(&step->matrix, turn);
      break;
    case FlipOp_RotateZ:
      Matrix_setZRotationMatrix(&step->matrix, turn);
      break;
    // Another kind becomes the identity and so has no effect on the product.
    default:
      Matrix_setIdentityMatrix(&step->matrix);
      break;
  }
  step->dirty = 0;
}

// Returns 1 when a new product was formed, and writes output only then. One dirty step redoes the
// whole product, but clean steps reuse their stored matrix.
int FlipOp_updateMatrix(FlipOp *op) {
  if (op == nullptr) return 0;
  int dirty = 0;
  for (const FlipOp_Step &step : op->steps)
    if (step.dirty) dirty = 1;
  // With no first step there is no product to give.
  if (!dirty || op->steps[0].kind == FlipOp_End) return 0;
  // Matrix_multiplyMatrix cannot write over its inputs, so the running product swaps between two
  // buffers: step 0 fills buffer 0, step 1 writes buffer 1, step 2 buffer 0 again.
  Matrix buffers[2];
  int current = 0;
  for (int i = 0; i < FlipOp_MaxSteps && op->steps[i].kind != FlipOp_End; i++) {
    FlipOp_Step *step = &op->steps[i];
    if (step->dirty) rebuildStep(step);
    if (i == 0) {
      buffers[0] = step->matrix;
    } else {
      // The running product is on the left, so earlier steps act on a vector before later ones.
      Matrix_multiplyMatrix(&buffers[current], &step->matrix, &buffers[1 - current]);
      current = 1 - current;
    }
  }
  if (op->output != nullptr) *op->output = buffers[current];
  return 1;
}
