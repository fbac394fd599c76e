// 3D maths of the GPU layer, the scene graph and the effects.
//
// Two families share one layout. Matrix is 16 signed 16.16 values, row-major
// (element 4 * row + column), used with row vectors: a point p maps as
// p * M, so the translation sits in elements 12, 13 and 14. MatrixF holds the
// same 16 values as floats and is the host's AlienGpuTransform3d bit for bit,
// so it is handed to the host unchanged. Angles are in degrees (16.16 for the
// fixed family). Products use 64-bit intermediates; sums said to be kept in
// 32 bits wrap. Everything works on caller storage and nothing allocates.
// Null pointers make an operation do nothing unless its comment says it
// expects valid pointers; outputs must not overlap inputs.
#pragma once

#include <stdint.h>

struct Matrix {
  int32_t m[16];
};
struct Matrix64 {
  int64_t m[16];
};
struct Vector {
  int32_t x, y, z, w;
};
struct Vector64 {
  int64_t x, y, z, w;
};
struct Quaternion {
  int32_t x, y, z, w;
};

struct MatrixF {
  float m[16];
};
struct VectorF {
  float x, y, z, w;
};

// A flip animation: up to ten steps applied to a point in list order; a step
// of kind 0 ends the list. Translations take a 16.16 distance; rotations take
// a fraction of a full turn in the value's low 16 bits.
enum FlipOp_Kind {
  FlipOp_End = 0,
  FlipOp_TranslateX = 1,
  FlipOp_TranslateY = 2,
  FlipOp_TranslateZ = 3,
  FlipOp_RotateX = 4,
  FlipOp_RotateY = 5,
  FlipOp_RotateZ = 6
};
enum { FlipOp_MaxSteps = 10 };
struct FlipOp_Step {
  int32_t kind;
  int32_t value;
  int32_t dirty;
  Matrix matrix;
};
struct FlipOp {
  FlipOp_Step steps[FlipOp_MaxSteps];
  Matrix *output;
};

/* ---- fixed-point matrices ------------------------------------------------------- */

Matrix *Matrix_setIdentityMatrix(Matrix *m);
void Matrix_copyMatrix(const Matrix *src, Matrix *dst);
void Matrix_setPositionMatrix(Matrix *m, const Vector *position);
void Matrix_addPositionMatrix(Matrix *m, const Vector *position);
void Matrix_setScaleMatrix(Matrix *m, const Vector *scale);
// out = a * b, each element a 32-bit sum of fix16_mul products.
void Matrix_multiplyMatrix(const Matrix *a, const Matrix *b, Matrix *out);
// out = a * b with whole 64-bit sums.
void Matrix_multiplyMatrix64(const Matrix *a, const Matrix *b, Matrix64 *out);
// out = v * m for all four components (row vector).
void Matrix_multiplyVector(const Vector *v, const Matrix *m, Vector *out);
// Expects valid pointers.
void Matrix_multiplyVector64(const Vector *v, const Matrix64 *m, Vector64 *out);
// The following expect valid pointers.
int32_t Matrix_getDeterminant(const Matrix *m);
// 1, or 0 for a singular matrix (out untouched).
int Matrix_invertMatrix(const Matrix *m, Matrix *out);
// The point (x, y) on the plane z = 0 that m projects onto (sx, sy); 1, or 0
// with nothing written.
int Matrix_inverseProjection(const Matrix *m, int32_t sx, int32_t sy, int32_t *outX,
                             int32_t *outY);
// Nothing when a range is empty.
void Matrix_setOrthoProjection(Matrix *m, int32_t left, int32_t right, int32_t bottom,
                               int32_t top, int32_t nearZ, int32_t farZ);
void Matrix_setFrustum(Matrix *m, int32_t left, int32_t right, int32_t bottom, int32_t top,
                       int32_t nearZ, int32_t farZ);
// Rotation by a 16.16 angle in degrees about a unit axis or a main axis.
void Matrix_setRotationMatrix(Matrix *m, const Vector *axis, int32_t angle);
void Matrix_setXRotationMatrix(Matrix *m, int32_t angle);
void Matrix_setYRotationMatrix(Matrix *m, int32_t angle);
void Matrix_setZRotationMatrix(Matrix *m, int32_t angle);
// Rows 0 to 2 made orthonormal: row 0 normalised, row 1 made perpendicular
// to it and normalised, row 2 their cross product.
void Matrix_Orthonormalize(Matrix *m);
// Rotation interpolated through quaternions, translation row linearly.
// Expects valid pointers.
void Matrix3D_interpolateRotationMatrix(const Matrix *a, const Matrix *b, int32_t t, Matrix *out);
// 16.16 sine of a 16.16 angle in degrees, from the whole-degree table with
// linear interpolation.
int32_t sinDegreesInterp(int32_t angle);
int32_t cosDegreesInterp(int32_t angle);

/* ---- fixed-point vectors ---------------------------------------------------------- */

// (x, y, z, 1.0).
void Vector_set(Vector *v, int32_t x, int32_t y, int32_t z);
void Vector_addVector(const Vector *a, const Vector *b, Vector *out);
// out = b - a (second minus first).
void Vector_subtractVector(const Vector *a, const Vector *b, Vector *out);
void Vector_scale(const Vector *v, int32_t s, Vector *out);
// Nothing when d is 0.
void Vector_divide(const Vector *v, int32_t d, Vector *out);
int32_t Vector_dotProduct(const Vector *a, const Vector *b);
void Vector_crossProduct(const Vector *a, const Vector *b, Vector *out);
// The 16.16 squared length in 64 bits.
void Vector_lengthSq(const Vector *v, int64_t *out);
// The 16.16 length; -1 for a null vector.
int32_t Vector_length(const Vector *v);
// A zero vector stays as it is.
void Vector_normalize(Vector *v);
// Expects valid pointers; all four components.
void Vector_interpolate(const Vector *a, const Vector *b, int32_t t, Vector *out);
// The cubic Bezier point at t; w = 1.0. Expects valid pointers.
void Vector_interpolateBezierSpline(const Vector *start, const Vector *end, const Vector *control1,
                                    const Vector *control2, int32_t t, Vector *out);

/* ---- quaternions (expect valid pointers) ------------------------------------------ */

void Quaternion_fromMatrix(const Matrix *m, Quaternion *q);
void Quaternion_toMatrix(const Quaternion *q, Matrix *m);
// Linear interpolation along the shorter way; not renormalised.
void Quaternion_interpolate(const Quaternion *qa, const Quaternion *qb, int32_t t,
                            Quaternion *out);

/* ---- flip animation --------------------------------------------------------------- */

// Rebuilds dirty steps and the output product: 1 when recomputed, 0 when no
// step was dirty, the first step is the end, or op is null.
int FlipOp_updateMatrix(FlipOp *op);

/* ---- floating-point matrices -------------------------------------------------------- */

MatrixF *MatrixF_setIdentityMatrix(MatrixF *m);
void MatrixF_copyMatrix(const MatrixF *src, MatrixF *dst);
void MatrixF_setFromFixedPoint(MatrixF *m, const Matrix *fixed);
// Each float times 65536, truncated towards zero (saturated at the 32-bit
// range). Returns fixed.
Matrix *Matrix_setFromFloatingPoint(Matrix *fixed, const MatrixF *m);
void MatrixF_setPositionMatrix(MatrixF *m, const VectorF *position);
MatrixF *MatrixF_addPositionMatrix(MatrixF *m, const VectorF *position);
void MatrixF_setScaleMatrix(MatrixF *m, const VectorF *scale);
void MatrixF_multiplyMatrix(const MatrixF *a, const MatrixF *b, MatrixF *out);
// The point (x, y, z, 1) as a row vector; writes x, y, z.
void MatrixF_multiplyVector(const VectorF *v, const MatrixF *m, VectorF *out);
// Expects a valid matrix; left unchanged when a range is below 2^-23.
void MatrixF_setOrthoProjection(MatrixF *m, float left, float right, float bottom, float top,
                                float nearZ, float farZ);
void MatrixF_setRotationMatrix(MatrixF *m, const VectorF *axis, float degrees);
void MatrixF_setXRotationMatrix(MatrixF *m, float degrees);
void MatrixF_setYRotationMatrix(MatrixF *m, float degrees);
void MatrixF_setZRotationMatrix(MatrixF *m, float degrees);
void MatrixF_Orthonormalize(MatrixF *m);

/* ---- floating-point vectors ----------------------------------------------------------- */

VectorF *VectorF_set(VectorF *v, float x, float y, float z);
void VectorF_addVector(const VectorF *a, const VectorF *b, VectorF *out);
// out = b - a.
void VectorF_subtractVector(const VectorF *a, const VectorF *b, VectorF *out);
void VectorF_scale(const VectorF *v, float s, VectorF *out);
float VectorF_dotProduct(const VectorF *a, const VectorF *b);
void VectorF_crossProduct(const VectorF *a, const VectorF *b, VectorF *out);
void VectorF_lengthSq(const VectorF *v, float *out);
// -1 for a null vector.
float VectorF_length(const VectorF *v);
// Nothing when |d| is below 2^-23.
void VectorF_divide(const VectorF *v, float d, VectorF *out);
void VectorF_normalize(VectorF *v);
// Expects valid pointers; all four components.
void VectorF_interpolate(const VectorF *a, const VectorF *b, float t, VectorF *out);
