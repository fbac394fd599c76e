#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

struct Target {
  FXCore *core = nullptr;
  FXBuffer *b = nullptr;
  BoundingBox clip;
  explicit Target(unsigned planes = FXBUFFER_COLOUR, int32_t w = 32, int32_t h = 24) {
    FXCore_initialise(&core);
    FXCore_FXBuffer_create(&b, w, h, 0, planes);
    memset(b->pixels, 0, (size_t)w * h * 2);
    if (b->stencilBuffer) memset(b->stencilBuffer, 0, (size_t)w * h);
    if (b->alphaBuffer) memset(b->alphaBuffer, 0, (size_t)w * h);
    if (b->zBuffer)
      for (int i = 0; i < w * h; i++) b->zBuffer[i] = 0x0FFFFFFF;
    clip = {0, 0, w, h};
  }
  ~Target() {
    FXBuffer *x = b;
    FXCore_FXBuffer_destroy(x);
    FXCore_finalise(core);
  }
  uint16_t at(int x, int y) const { return b->pixels[y * b->width + x]; }
  void tri(FXCore3D_ScreenVertex a, FXCore3D_ScreenVertex c, FXCore3D_ScreenVertex d,
           uint32_t colour, int style = FXCore3D_Style_Flat) {
    FXCore3D_ScreenVertex v[3] = {a, c, d};
    FXCore3D_drawTriangleType(core, b, v, colour, nullptr, style, &clip);
  }
};

FXCore3D_ScreenVertex V(int x, int y, int32_t z = 0, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0,
                        uint8_t a = 255) {
  FXCore3D_ScreenVertex v = {x, y, z, 0, 0, {r, g, b, a}};
  return v;
}

const uint32_t Red = 0xFF0000FF;

TEST(FxTriangle, CoverageConventions) {
  Target t;
  t.tri(V(0, 0), V(10, 0), V(0, 10), Red);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) {
      bool in = y < 10 && x < 10 - y;
      EXPECT_EQ(t.at(x, y), in ? 0xF800 : 0) << x << "," << y;
    }
  // All corners on one row: nothing.
  Target flat;
  flat.tri(V(0, 5), V(10, 5), V(20, 5), Red);
  for (int i = 0; i < 32 * 24; i++) EXPECT_EQ(flat.b->pixels[i], 0);
  // Corners bottom-first give the same pixels.
  Target a, b;
  a.tri(V(3, 2), V(25, 9), V(8, 20), Red);
  b.tri(V(8, 20), V(25, 9), V(3, 2), Red);
  EXPECT_EQ(memcmp(a.b->pixels, b.b->pixels, 32 * 24 * 2), 0);
  // A top above the clip starts at the clip with the edges advanced.
  Target c, full;
  c.clip.y0 = 5;
  c.tri(V(3, 0), V(25, 9), V(8, 20), Red);
  full.tri(V(3, 0), V(25, 9), V(8, 20), Red);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) EXPECT_EQ(c.at(x, y), y < 5 ? 0 : full.at(x, y)) << x << "," << y;
}

TEST(FxTriangle, EdgeFlagsFollowTheirEdges) {
  FXCore3D_ScreenVertex v[3] = {V(8, 20), V(25, 9), V(3, 2)};
  FX_TriSetup s;
  ASSERT_EQ(FX_Tri_setup(v, 1 | 8, &s), 1); // edge 0→1: (8,20)–(25,9)
  EXPECT_EQ(s.p[0].y, 2);
  EXPECT_EQ(s.p[1].y, 9);
  EXPECT_EQ(s.p[2].y, 20);
  // That edge now joins corners 1 and 2: bit 1; bit 3 passes through.
  EXPECT_EQ(s.edgeFlags, 2u | 8u);
}

// Fans around an inner point tile a rectangle: with additive blending
// every pixel of it is drawn exactly once, in every corner order.
TEST(FxTriangle, FansTileARectangleExactlyOnce) {
  const int X0 = 3, Y0 = 2, X1 = 27, Y1 = 21;
  std::vector<FXCore3D_ScreenVertex> ring = {V(X0, Y0), V(15, Y0), V(X1, Y0), V(X1, 9),
                                             V(X1, Y1), V(11, Y1), V(X0, Y1), V(X0, 14)};
  for (FXCore3D_ScreenVertex centre : {V(13, 10), V(X0, Y0), V(20, 17)}) {
    int perm[3] = {0, 1, 2};
    do {
      Target t;
      t.core->flags |= FXCORE_BLEND;
      t.core->srcBlend = FXBlend_Src_One;
      t.core->dstBlend = FXBlend_Dst_One;
      for (size_t i = 0; i < ring.size(); i++) {
        FXCore3D_ScreenVertex tri[3] = {centre, ring[i], ring[(i + 1) % ring.size()]};
        t.tri(tri[perm[0]], tri[perm[1]], tri[perm[2]], 0xFF000008); // red one step
      }
      for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) {
          int expected = (x >= X0 && x < X1 && y >= Y0 && y < Y1) ? 1 : 0;
          ASSERT_EQ(t.at(x, y) >> 11, expected)
              << x << "," << y << " centre " << centre.x << "," << centre.y << " order "
              << perm[0] << perm[1] << perm[2];
        }
    } while (std::next_permutation(perm, perm + 3));
  }
}

TEST(FxTriangle, AlphaStencilAndDepth) {
  // Flat alpha 0 draws nothing; a Gouraud triangle at object alpha 0 runs the
  // alpha walker, which leaves the pixels as they were.
  Target z0;
  z0.tri(V(0, 0), V(10, 0), V(0, 10), 0x000000FF);
  EXPECT_EQ(z0.at(1, 1), 0);

  // A half-transparent flat triangle mixes k·a + d·(255 − a).
  Target half;
  for (int i = 0; i < 32 * 24; i++) half.b->pixels[i] = 0xFFFF;
  half.tri(V(0, 0), V(10, 0), V(0, 10), 0x01000000); // black at alpha 1
  EXPECT_EQ(half.at(1, 1), (uint16_t)(30 << 11 | 62 << 5 | 30));

  // Stencil: once drawn, a second identical triangle is refused.
  Target st(FXBUFFER_COLOUR | FXBUFFER_STENCIL);
  FXCore_enableStencilBuffer(st.core, 1);
  FXCore_setStencilWriteValue(st.core, 1);
  st.tri(V(0, 0), V(10, 0), V(0, 10), Red);
  EXPECT_EQ(st.at(2, 2), 0xF800);
  EXPECT_EQ(st.b->stencilBuffer[2 * 32 + 2], 1);
  st.tri(V(0, 0), V(10, 0), V(0, 10), 0xFFFF0000);
  EXPECT_EQ(st.at(2, 2), 0xF800);

  // Depth: nearer wins, equal fails; blending ignores the z buffer.
  Target d(FXBUFFER_COLOUR | FXBUFFER_Z);
  FXCore_enableZBuffer(d.core, 1);
  d.tri(V(0, 0, 5 << 16), V(20, 0, 5 << 16), V(0, 20, 5 << 16), Red);
  EXPECT_EQ(d.b->zBuffer[3 * 32 + 3], 5 << 16);
  d.tri(V(0, 0, 5 << 16), V(20, 0, 5 << 16), V(0, 20, 5 << 16), 0xFFFF0000); // equal
  EXPECT_EQ(d.at(3, 3), 0xF800);
  d.tri(V(0, 0, 4 << 16), V(20, 0, 4 << 16), V(0, 20, 4 << 16), 0xFFFF0000); // nearer
  EXPECT_EQ(d.at(3, 3), 0x001F);
  EXPECT_EQ(d.b->zBuffer[3 * 32 + 3], 4 << 16);
  d.core->flags |= FXCORE_BLEND;
  d.tri(V(0, 0, 9 << 16), V(20, 0, 9 << 16), V(0, 20, 9 << 16), Red); // farther but blended
  EXPECT_EQ(d.at(3, 3), 0xF800);
  EXPECT_EQ(d.b->zBuffer[3 * 32 + 3], 4 << 16);

  // Sloped depth: a pixel on the far half of a tilted triangle loses.
  Target tilt(FXBUFFER_COLOUR | FXBUFFER_Z);
  FXCore_enableZBuffer(tilt.core, 1);
  tilt.tri(V(0, 0, 10 << 16), V(30, 0, 10 << 16), V(0, 20, 10 << 16), Red);
  tilt.tri(V(0, 0, 0), V(30, 0, 20 << 16), V(0, 20, 0), 0xFFFF0000);
  EXPECT_EQ(tilt.at(2, 2), 0x001F);  // depth about 1.3: nearer
  EXPECT_EQ(tilt.at(20, 2), 0xF800); // depth about 13: farther
}

TEST(FxTriangle, Gouraud) {
  Target same;
  same.tri(V(2, 1, 0, 40, 200, 90), V(28, 5, 0, 40, 200, 90), V(9, 22, 0, 40, 200, 90), 0xFFFFFFFF,
           FXCore3D_Style_Gouraud);
  uint16_t expected = (uint16_t)((40 >> 3) << 11 | (200 >> 2) << 5 | (90 >> 3));
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++)
      if (same.at(x, y) != 0) {
        EXPECT_EQ(same.at(x, y), expected) << x << "," << y;
      }
  EXPECT_EQ(same.at(10, 8), expected);

  // A horizontal ramp from black to red.
  Target ramp;
  ramp.tri(V(0, 0, 0, 0), V(31, 0, 0, 255), V(0, 20, 0, 0), 0xFFFFFFFF, FXCore3D_Style_Gouraud);
  EXPECT_LT(ramp.at(1, 1) >> 11, ramp.at(20, 1) >> 11);

  // Blended with corner alphas 0, 255, 255: transparent at the first corner.
  Target fade;
  for (int i = 0; i < 32 * 24; i++) fade.b->pixels[i] = 0x001F;
  fade.core->flags |= FXCORE_BLEND;
  fade.core->srcBlend = 5;
  fade.core->dstBlend = 5;
  fade.tri(V(0, 0, 0, 255, 0, 0, 0), V(31, 0, 0, 255, 0, 0, 255), V(0, 23, 0, 255, 0, 0, 255),
           0xFFFFFFFF, FXCore3D_Style_Gouraud);
  EXPECT_EQ(fade.at(0, 0), 0x001F);
  EXPECT_GT(fade.at(20, 2) >> 11, 20);

  // Depth-tested Gouraud.
  Target dz(FXBUFFER_COLOUR | FXBUFFER_Z);
  FXCore_enableZBuffer(dz.core, 1);
  dz.tri(V(0, 0, 1 << 16, 255), V(30, 0, 1 << 16, 255), V(0, 20, 1 << 16, 255), 0xFFFFFFFF,
         FXCore3D_Style_Gouraud);
  EXPECT_EQ(dz.at(3, 3), 0xF800);
  EXPECT_EQ(dz.b->zBuffer[3 * 32 + 3], 1 << 16);
}

// Corners far outside the buffer (as projected meshes give) draw the
// visible part only, quickly and without overflow.
TEST(FxTriangle, FarCornersAreClipped) {
  Target t(FXBUFFER_COLOUR | FXBUFFER_Z);
  t.tri(V(-1000000000, -1000000000), V(2000000000, -999999999), V(-1000000000, 2000000000), Red);
  EXPECT_EQ(t.at(0, 0), 0xF800);
  EXPECT_EQ(t.at(31, 23), 0xF800);
  FXCore_enableZBuffer(t.core, 1);
  t.tri(V(-2000000000, -2000000000, INT32_MIN), V(2000000000, 0, INT32_MAX),
        V(0, 2000000000, 0), 0xFFFF0000, FXCore3D_Style_Gouraud);
}

} // namespace
