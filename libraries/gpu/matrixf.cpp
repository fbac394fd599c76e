// Floating-point 3D maths: the float twin of the fixed-point matrices, in the
// same layout, handed to the host's GPU service as they are.
#include "libraries/gpu/gpu_maths.h"

#include "libraries/platform/runtime/pal_maths.h"

namespace {

// Does matrix and vector maths in float, with vectors as rows and translation in m[12] to m[14].
// MatrixF_setFromFixedPoint and Matrix_setFromFloatingPoint convert between this form and the
// 16.16 one. The rotation setters share the two degree-based helpers, and isSmall takes the place
// of a zero test before divisions by a range or a length. MatrixF_Orthonormalize is built from the
// VectorF functions further down. No state is held between calls.
const double DegreesToRadians = 0.017453292522222223;
const double Small = 1.1920928955078125e-7;

bool isSmall(float v) { return Pal_fabs((double)v) < Small; }

float cosDegrees(float degrees) { return (float)Pal_cos((double)degrees * DegreesToRadians); }
float sinDegreesF(float degrees) { return (float)Pal_sin((double)degrees * DegreesToRadians); }

} // namespace

MatrixF *MatrixF_setIdentityMatrix(MatrixF *m) {
  if (m == nullptr) return nullptr;
  for (int i = 0; i < 16; i++) m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  return m;
}

void MatrixF_copyMatrix(const MatrixF *src, MatrixF *dst) {
  if (src == nullptr || dst == nullptr) return;
  *dst = *src;
}

void MatrixF_setFromFixedPoint(MatrixF *m, const Matrix *fixed) {
  if (m == nullptr || fixed == nullptr) return;
  // The integer and its division by 2^16 are exact in double; only the cast to float can round,
  // for values with more than 24 significant bits.
  for (int i = 0; i < 16; i++) m->m[i] = (float)((double)fixed->m[i] / 65536.0);
}

Matrix *Matrix_setFromFloatingPoint(Matrix *fixed, const MatrixF *m) {
  if (fixed == nullptr || m == nullptr) return fixed;
  for (int i = 0; i < 16; i++) {
    // 1.5 becomes 98304, and the final cast cuts finer fractions towards zero. The first test is
    // negated so that NaN, which fails every ordered comparison, lands in it and becomes 0.
    // 40000.0 gives 2621440000 and ends as INT32_MAX.
    double v = (double)m->m[i] * 65536.0;
    // Out-of-range values (and NaN) saturate rather than trap.
    if (!(v > -2147483648.0))
      fixed->m[i] = v != v ? 0 : INT32_MIN;
    else if (v >= 2147483647.0)
      fixed->m[i] = INT32_MAX;
    else
      fixed->m[i] = (int32_t)v;
  }
  return fixed;
}

void MatrixF_setPositionMatrix(MatrixF *m, const VectorF *position) {
  if (m == nullptr || position == nullptr) return;
  MatrixF_setIdentityMatrix(m);
  m->m[12] = position->x;
  m->m[13] = position->y;
  m->m[14] = position->z;
}

// Hands m back even when nothing was added, so a null m comes back as null.
MatrixF *MatrixF_addPositionMatrix(MatrixF *m, const VectorF *position) {
  if (m == nullptr || position == nullptr) return m;
  m->m[12] += position->x;
  m->m[13] += position->y;
  m->m[14] += position->z;
  return m;
}

void MatrixF_setScaleMatrix(MatrixF *m, const VectorF *scale) {
  if (m == nullptr || scale == nullptr) return;
  MatrixF_setIdentityMatrix(m);
  m->m[0] = scale->x;
  m->m[5] = scale->y;
  m->m[10] = scale->z;
}

// out must not be a or b, as its entries are written while both are still being read.
void MatrixF_multiplyMatrix(const MatrixF *a, const MatrixF *b, MatrixF *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += a->m[4 * i + k] * b->m[4 * k + j];
      out->m[4 * i + j] = sum;
    }
}

// Treats v as a point: v->w is not read and counts as 1, and out->w is not written. out must not
// be v, because out->x is stored before v->x is used for the other two.
void MatrixF_multiplyVector(const VectorF *v, const MatrixF *m, VectorF *out) {
  if (v == nullptr || m == nullptr || out == nullptr) return;
  const float *e = m->m;
  out->x = v->x * e[0] + v->y * e[4] + v->z * e[8] + e[12];
  out->y = v->x * e[1] + v->y * e[5] + v->z * e[9] + e[13];
  out->z = v->x * e[2] + v->y * e[6] + v->z * e[10] + e[14];
}

// A range narrower than Small leaves m unchanged. Swapped bounds flip an axis: b = 256 and t = 0
// give m[5] = -1/128 and m[13] = 1, so y = 0 goes to 1 and y = 256 to -1.
void MatrixF_setOrthoProjection(MatrixF *m, float l, float r, float b, float t, float n, float f) {
  if (isSmall(r - l) || isSmall(t - b) || isSmall(f - n)) return;
  for (int i = 0; i < 16; i++) m->m[i] = 0.0f;
  m->m[0] = 2.0f / (r - l);
  m->m[5] = 2.0f / (t - b);
  m->m[10] = -2.0f / (f - n);
  m->m[12] = -(r + l) / (r - l);
  m->m[13] = -(t + b) / (t - b);
  m->m[14] = -(f + n) / (f - n);
  m->m[15] = 1.0f;
}

// The signs match Matrix_setXRotationMatrix, so a positive angle turns y towards -z for row
// vectors.
void MatrixF_setXRotationMatrix(MatrixF *m, float degrees) {
  if (m == nullptr) return;
  float c = cosDegrees(degrees), s = sinDegreesF(degrees);
  MatrixF_setIdentityMatrix(m);
  m->m[5] = c;
  m->m[6] = -s;
  m->m[9] = s;
  m->m[10] = c;
}

void MatrixF_setYRotationMatrix(MatrixF *m, float degrees) {
  if (m == nullptr) return;
  float c = cosDegrees(degrees), s = sinDegreesF(degrees);
  MatrixF_setIdentityMatrix(m);
  m->m[0] = c;
  m->m[2] = s;
  m->m[8] = -s;
  m->m[10] = c;
}

void MatrixF_setZRotationMatrix(MatrixF *m, float degrees) {
  if (m == nullptr) return;
  float c = cosDegrees(degrees), s = sinDegreesF(degrees);
  MatrixF_setIdentityMatrix(m);
  m->m[0] = c;
  m->m[1] = -s;
  m->m[4] = s;
  m->m[5] = c;
}

// Rodrigues' formula. The axis is not normalised here, so it must have unit length. A translation
// held in m before the call is cleared.
void MatrixF_setRotationMatrix(MatrixF *m, const VectorF *axis, float degrees) {
  if (m == nullptr || axis == nullptr) return;
  float c = cosDegrees(degrees), s = sinDegreesF(degrees), t = 1.0f - c;
  float x = axis->x, y = axis->y, z = axis->z;
  float *e = m->m;
  e[0] = c + x * x * t;
  e[1] = x * y * t - z * s;
  e[2] = x * z * t + y * s;
  e[4] = x * y * t + z * s;
  e[5] = c + y * y * t;
  e[6] = y * z * t - x * s;
  e[8] = x * z * t - y * s;
  e[9] = y * z * t + x * s;
  e[10] = c + z * z * t;
  e[3] = e[7] = e[11] = e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
}

// Row 0 sets the direction, row 1 is made perpendicular to it, and row 2 is rebuilt as their cross
// product, so the old row 2 has no influence. The fourth column and the translation are kept.
void MatrixF_Orthonormalize(MatrixF *m) {
  if (m == nullptr) return;
  VectorF r0 = {m->m[0], m->m[1], m->m[2], 1.0f};
  VectorF r1 = {m->m[4], m->m[5], m->m[6], 1.0f};
  VectorF r2, projected;
  VectorF_normalize(&r0);
  VectorF_scale(&r0, VectorF_dotProduct(&r1, &r0), &projected);
  VectorF_subtractVector(&projected, &r1, &r1);
  VectorF_normalize(&r1);
  VectorF_crossProduct(&r0, &r1, &r2);
  const VectorF *rows[3] = {&r0, &r1, &r2};
  for (int i = 0; i < 3; i++) {
    m->m[4 * i] = rows[i]->x;
    m->m[4 * i + 1] = rows[i]->y;
    m->m[4 * i + 2] = rows[i]->z;
  }
}

/* ---- vectors ------------------------------------------------------------------------------ */

VectorF *VectorF_set(VectorF *v, float x, float y, float z) {
  if (v == nullptr) return nullptr;
  v->x = x;
  v->y = y;
  v->z = z;
  v->w = 1.0f;
  return v;
}

void VectorF_addVector(const VectorF *a, const VectorF *b, VectorF *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  out->x = a->x + b->x;
  out->y = a->y + b->y;
  out->z = a->z + b->z;
}

// Gives b - a, the order MatrixF_Orthonormalize counts on when it removes the projection from row
// 1.
void VectorF_subtractVector(const VectorF *a, const VectorF *b, VectorF *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  out->x = b->x - a->x;
  out->y = b->y - a->y;
  out->z = b->z - a->z;
}

void VectorF_scale(const VectorF *v, float s, VectorF *out) {
  if (v == nullptr || out == nullptr) return;
  out->x = v->x * s;
  out->y = v->y * s;
  out->z = v->z * s;
}

float VectorF_dotProduct(const VectorF *a, const VectorF *b) {
  if (a == nullptr || b == nullptr) return 0.0f;
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

void VectorF_crossProduct(const VectorF *a, const VectorF *b, VectorF *out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  // Locals delay the writes, so out may be a or b.
  float x = a->y * b->z - a->z * b->y;
  float y = a->z * b->x - a->x * b->z;
  float z = a->x * b->y - a->y * b->x;
  out->x = x;
  out->y = y;
  out->z = z;
}

void VectorF_lengthSq(const VectorF *v, float *out) {
  if (v == nullptr || out == nullptr) return;
  *out = v->x * v->x + v->y * v->y + v->z * v->z;
}

// Null gives -1, which a true length cannot be.
float VectorF_length(const VectorF *v) {
  if (v == nullptr) return -1.0f;
  return (float)Pal_sqrt((double)(v->x * v->x + v->y * v->y + v->z * v->z));
}

// A divisor closer to zero than Small leaves out as it was.
void VectorF_divide(const VectorF *v, float d, VectorF *out) {
  if (v == nullptr || out == nullptr || isSmall(d)) return;
  out->x = v->x / d;
  out->y = v->y / d;
  out->z = v->z / d;
}

// A vector shorter than Small is left as it is, so the result is not always of unit length.
void VectorF_normalize(VectorF *v) {
  if (v == nullptr) return;
  float length = VectorF_length(v);
  if (isSmall(length)) return;
  VectorF_divide(v, length, v);
}

// t = 0 gives a and t = 1 gives b; values outside that range carry on along the line. Each
// component is computed from its own inputs alone, so out may be a or b. The pointers must not be
// null.
void VectorF_interpolate(const VectorF *a, const VectorF *b, float t, VectorF *out) {
  out->x = t * b->x + (1.0f - t) * a->x;
  out->y = t * b->y + (1.0f - t) * a->y;
  out->z = t * b->z + (1.0f - t) * a->z;
  out->w = t * b->w + (1.0f - t) * a->w;
}
