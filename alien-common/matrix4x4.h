// 4x4 float matrices for hosts that build their transforms themselves.
// A Matrix4x4 is 4 rows of 4 floats; m[i][j] is row i, column j.
#pragma once

#include "libraries/platform/alien_gpu.h"

typedef struct Matrix4x4 {
  float m[4][4];
} Matrix4x4;

// Zeroes and puts ones on the diagonal.
void Matrix4x4_loadIdentity(Matrix4x4 *result);
// result = srcA x srcB; result may be either source.
void Matrix4x4_multiply(Matrix4x4 *result, Matrix4x4 *srcA, Matrix4x4 *srcB);
// result = O x result, with O the orthographic projection of the box; a box
// of zero width, height or depth leaves result unchanged.
void Matrix4x4_ortho(Matrix4x4 *result, float left, float right, float bottom, float top,
                     float nearZ, float farZ);
// Each element of a 16.16 fixed-point matrix (stored in the 16 words of
// fixed) divided by 65536, in storage order.
void Matrix4x4_loadFixedPoint(Matrix4x4 *result, AlienGpuTransform3d *fixed);
