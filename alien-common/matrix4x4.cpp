/*
 * Builds and combines float matrices whose translation sits in the last row, so their memory order
 * is the column-by-column order OpenGL loads.
 */
#include "alien-common/matrix4x4.h"

#include <stdint.h>
#include <string.h>

void Matrix4x4_loadIdentity(Matrix4x4 *result) {
  memset(result, 0, sizeof *result);
  for (int i = 0; i < 4; i++) result->m[i][i] = 1.0f;
}

void Matrix4x4_multiply(Matrix4x4 *result, Matrix4x4 *srcA, Matrix4x4 *srcB) {
  // The product is built aside, since writing into result would spoil a source that shares its
  // memory.
  Matrix4x4 tmp;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += srcA->m[i][k] * srcB->m[k][j];
      tmp.m[i][j] = sum;
    }
  }
  *result = tmp;
}

void Matrix4x4_ortho(Matrix4x4 *result, float left, float right, float bottom, float top,
                     float nearZ, float farZ) {
  float dx = right - left, dy = top - bottom, dz = farZ - nearZ;
  if (dx == 0.0f || dy == 0.0f || dz == 0.0f) return;
  Matrix4x4 o;
  Matrix4x4_loadIdentity(&o);
  // Maps the box to -1..1: with left 0 and right 200, x = 200 gives 200 * 0.01 - 1 = 1.
  o.m[0][0] = 2.0f / dx;
  o.m[1][1] = 2.0f / dy;
  o.m[2][2] = -2.0f / dz;
  o.m[3][0] = -(right + left) / dx;
  o.m[3][1] = -(top + bottom) / dy;
  o.m[3][2] = -(farZ + nearZ) / dz;
  Matrix4x4_multiply(result, &o, result);
}

void Matrix4x4_loadFixedPoint(Matrix4x4 *result, AlienGpuTransform3d *fixed) {
  for (int i = 0; i < 16; i++) {
    int32_t word;
    // The slot's bits are an integer, so they are copied, not converted; 98304 becomes 1.5.
    memcpy(&word, &fixed->m[i], sizeof word);
    result->m[i / 4][i % 4] = (float)word / 65536.0f;
  }
}
