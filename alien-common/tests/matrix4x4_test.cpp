/*
 * Checks the matrix functions and the vertex size sum against values worked out by hand or by a
 * plain loop, with no GL context needed.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "alien-common/gles.h"
#include "alien-common/matrix4x4.h"

namespace {

// Small whole numbers are exact in a float, so the results can be compared byte by byte. Using r
// as the first and then the second source catches a product that overwrites its input.
TEST(Matrix4x4, MultiplyIntoEitherSource) {
  Matrix4x4 a, b;
  for (int i = 0; i < 16; i++) {
    a.m[i / 4][i % 4] = (float)(i + 1);
    b.m[i / 4][i % 4] = (float)(16 - i);
  }
  Matrix4x4 expected;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a.m[i][k] * b.m[k][j];
      expected.m[i][j] = s;
    }
  Matrix4x4 r = a;
  Matrix4x4_multiply(&r, &r, &b);
  EXPECT_EQ(memcmp(&r, &expected, sizeof r), 0);
  r = b;
  Matrix4x4_multiply(&r, &a, &r);
  EXPECT_EQ(memcmp(&r, &expected, sizeof r), 0);
  EXPECT_EQ(expected.m[0][0], 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4);
}

TEST(Matrix4x4, Orthographic) {
  Matrix4x4 r;
  Matrix4x4_loadIdentity(&r);
  // Starting from the identity, r becomes the projection itself: 2/200 = 0.01, 2/100 = 0.02 and
  // -2/2 = -1.
  Matrix4x4_ortho(&r, 0, 200, 0, 100, -1, 1);
  EXPECT_FLOAT_EQ(r.m[0][0], 0.01f);
  EXPECT_FLOAT_EQ(r.m[1][1], 0.02f);
  EXPECT_FLOAT_EQ(r.m[2][2], -1.0f);
  EXPECT_FLOAT_EQ(r.m[3][0], -1.0f);
  EXPECT_FLOAT_EQ(r.m[3][1], -1.0f);
  EXPECT_FLOAT_EQ(r.m[3][2], 0.0f);
  EXPECT_FLOAT_EQ(r.m[3][3], 1.0f);

  // A degenerate box leaves the matrix as it was.
  Matrix4x4 before = r;
  // One call each for zero width, height and depth.
  Matrix4x4_ortho(&r, 5, 5, 0, 1, 0, 1);
  Matrix4x4_ortho(&r, 0, 1, 3, 3, 0, 1);
  Matrix4x4_ortho(&r, 0, 1, 0, 1, 2, 2);
  EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
}

TEST(Matrix4x4, FixedPoint) {
  AlienGpuTransform3d fixed;
  for (int i = 0; i < 16; i++) {
    // Negative words show that the sign survives; -8 * 32768 / 65536 is -4.0.
    int32_t word = (i - 8) * 32768;  // -4.0 ... 3.5 in steps of 0.5
    memcpy(&fixed.m[i], &word, sizeof word);
  }
  Matrix4x4 r;
  Matrix4x4_loadFixedPoint(&r, &fixed);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(r.m[i / 4][i % 4], (i - 8) * 0.5f) << i;
}

// The last row sets all five parts: 12 + 4 + 4 + 8 + 12 = 40.
TEST(Gles, VertexSizes) {
  struct {
    unsigned format;
    int size;
  } table[] = {
      {AlienVertexFormat_Custom, 0},
      {AlienVertexFormat_XYZ | AlienVertexFormat_TexUV, 20},
      {AlienVertexFormat_XYZ | AlienVertexFormat_W | AlienVertexFormat_DiffuseCol |
           AlienVertexFormat_TexUV,
       28},
      {AlienVertexFormat_XYZ | AlienVertexFormat_Normal, 24},
      {31, 40},
  };
  for (const auto &row : table)
    EXPECT_EQ(Gles_getSingleVertexSize((AlienVertexFormat)row.format), row.size) << row.format;
}

}  // namespace
