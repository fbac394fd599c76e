/*
 * Checks the functions that lay out textured vertices for quads, tiled areas and circles, then
 * draws one tiled area on a live GPU. The layout tests need no GPU: they pass in a texture record
 * made by hand and compare positions and texture coordinates with worked values. Texture
 * coordinates are texels divided by the allocated size, and positions run upwards, so the bottom
 * edge of a shape takes the larger v. Arrays returned by the tiled and circle builders belong to
 * the caller, who frees them with Pal_Mem_free; a refused request returns null. The drawing test
 * follows a vertex buffer from creation to the pixels read back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// A texture record as the builders see it: a host image of 256 x 128.
Gpu_Texture fakeTexture() {
  // Only the image handle and the allocated size are set. A record left all zero is refused by
  // Gpu_quadVertices.
  Gpu_Texture t = {};
  t.hostImage = 1;
  t.allocatedWidth = 256;
  t.allocatedHeight = 128;
  return t;
}

struct Expected {
  float x, y, u, v;
};

void expectVertex(const Gpu_TexturedVertex &got, const Expected &e, int index) {
  EXPECT_NEAR(got.x, e.x, 1e-4) << "vertex " << index;
  EXPECT_NEAR(got.y, e.y, 1e-4) << "vertex " << index;
  EXPECT_EQ(got.z, 0.0f) << "vertex " << index;
  EXPECT_NEAR(got.u, e.u, 1e-6) << "vertex " << index;
  EXPECT_NEAR(got.v, e.v, 1e-6) << "vertex " << index;
}

TEST(GpuBuilders, MirroredQuad) {
  Gpu_Texture t = fakeTexture();
  Gpu_TexturedVertex v[4];
  // The negative width mirrors the picture: x still runs from 5 to 105 while the texels run from
  // 120 back to 20.
  ASSERT_EQ(Gpu_quadVertices(&t, 20, 10, -100, 50, 5, 6, v), 1);
  Expected e[4] = {{5, 6, 120 / 256.f, 60 / 128.f},
                   {105, 6, 20 / 256.f, 60 / 128.f},
                   {5, 56, 120 / 256.f, 10 / 128.f},
                   {105, 56, 20 / 256.f, 10 / 128.f}};
  for (int i = 0; i < 4; i++) expectVertex(v[i], e[i], i);
  Gpu_Texture none = {};
  EXPECT_EQ(Gpu_quadVertices(&none, 0, 0, 1, 1, 0, 0, v), 0);
  EXPECT_EQ(Gpu_quadVertices(nullptr, 0, 0, 1, 1, 0, 0, v), 0);
}

TEST(GpuBuilders, TiledGrids) {
  Gpu_Texture t = fakeTexture();
  float uL = 0, uR = 100 / 256.f, vT = 0, vB = 100 / 128.f;
  int count = 0;
  // 250 x 100: three columns, the last half a tile.
  Gpu_TexturedVertex *v = Gpu_tiledVertices(&t, 0, 0, 100, 100, 250, 100, &count);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(count, 12);
  // Each column has four vertices of its own, because at a join the same x needs two values of u:
  // x = 100 ends one tile at uR and starts the next at uL. The last column is 50 wide, so its u
  // stops halfway.
  Expected wide[12] = {{0, 0, uL, vB},     {0, 100, uL, vT},    {100, 0, uR, vB},
                       {100, 100, uR, vT}, {100, 0, uL, vB},    {100, 100, uL, vT},
                       {200, 0, uR, vB},   {200, 100, uR, vT},  {200, 0, uL, vB},
                       {200, 100, uL, vT}, {250, 0, (uL + uR) / 2, vB},
                       {250, 100, (uL + uR) / 2, vT}};
  for (int i = 0; i < 12; i++) expectVertex(v[i], wide[i], i);
  Pal_Mem_free(v);

  // 100 x 250: three rows joined by two degenerate vertices after each of
  // the first two; the last row shows the bottom half of the tile.
  v = Gpu_tiledVertices(&t, 0, 0, 100, 100, 100, 250, &count);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(count, 16);
  // The joining vertices repeat the end of one row, (100, 100), and the start of the next, (0,
  // 100). The triangles they form have no area, so their texture coordinates do not matter.
  expectVertex(v[4], {100, 100, 0, 0}, 4);
  expectVertex(v[5], {0, 100, 0, 0}, 5);
  expectVertex(v[10], {100, 200, 0, 0}, 10);
  expectVertex(v[11], {0, 200, 0, 0}, 11);
  expectVertex(v[12], {0, 200, uL, vB}, 12);
  expectVertex(v[13], {0, 250, uL, (vT + vB) / 2}, 13);
  expectVertex(v[15], {100, 250, uR, (vT + vB) / 2}, 15);
  Pal_Mem_free(v);

  // A tile of no width or height could never fill the area, so it is refused and the count is set
  // to 0.
  EXPECT_EQ(Gpu_tiledVertices(&t, 0, 0, 0, 100, 100, 100, &count), nullptr);
  EXPECT_EQ(Gpu_tiledVertices(&t, 0, 0, 100, 0, 100, 100, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(GpuBuilders, DiscAndOuterDisc) {
  Gpu_Texture t = fakeTexture();
  const float H = 100, W = 200, cx = 100, cy = 50, r = 40;
  int count = 0;
  // Four segments put the points a quarter turn apart. A last argument of 0 asks for the disc
  // itself, while the width W, used further down, asks for the area around it.
  Gpu_TexturedVertex *v = Gpu_circleVertices(&t, H, cx, cy, r, 4, 0, 0.0f, &count);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(count, 7);
  // Centre, top, right, right, bottom, left, top (top-down points, drawn
  // with y turned upwards).
  float pts[7][2] = {{cx, cy},     {cx, cy - r}, {cx + r, cy}, {cx + r, cy},
                     {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
  for (int i = 0; i < 7; i++)
    expectVertex(v[i], {pts[i][0], H - pts[i][1], pts[i][0] / 256.f, pts[i][1] / 128.f}, i);
  Pal_Mem_free(v);
  // Flipped texture coordinates for an inverted texture.
  v = Gpu_circleVertices(&t, H, cx, cy, r, 4, 1, 0.0f, &count);
  ASSERT_NE(v, nullptr);
  // The v coordinate is now measured from the other edge: the top point, at 10 from the top, gives
  // 90 / 128 instead of 10 / 128.
  EXPECT_NEAR(v[1].v, (H - (cy - r)) / 128.f, 1e-6);
  Pal_Mem_free(v);

  v = Gpu_circleVertices(&t, H, cx, cy, r, 4, 0, W, &count);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(count, 24);
  // The first triangle joins the screen's top right corner to the top and right points of the
  // circle.
  expectVertex(v[0], {W, H, W / 256.f, 0}, 0);                    // top right corner
  expectVertex(v[1], {cx, H - (cy - r), cx / 256.f, (cy - r) / 128.f}, 1); // top point
  expectVertex(v[2], {cx + r, H - cy, (cx + r) / 256.f, cy / 128.f}, 2);   // right point
  // The closing triangles reach the arc's extremes.
  expectVertex(v[14], {cx, H - (cy - r), cx / 256.f, (cy - r) / 128.f}, 14);
  expectVertex(v[23], {cx - r, H - cy, (cx - r) / 256.f, cy / 128.f}, 23);
  Pal_Mem_free(v);

  // With no segments there is no angle to step by, so both shapes are refused.
  EXPECT_EQ(Gpu_circleVertices(&t, H, cx, cy, r, 0, 0, 0.0f, &count), nullptr);
  EXPECT_EQ(Gpu_circleVertices(&t, H, cx, cy, r, 0, 0, W, &count), nullptr);
}

using GpuBuilderDrawTest = GpuTest;

// Builders hand their vertices to the host: a tiled area of a texture drawn
// through the cache's vertex buffer shows the tile repeated.
TEST_F(GpuBuilderDrawTest, TiledAreaDraws) {
  // The left half of the tile is red and the right half blue, so each repeat shows up as a colour
  // change.
  std::vector<uint16_t> colour(16 * 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) colour[y * 16 + x] = x < 8 ? 0xF800 : 0x001F;
  Gpu_beginRendering();
  Gpu_clearScreen(0x000000FF);
  Gpu_Texture *texture =
      Gpu_createTexture(colour.data(), nullptr, 16, 16, 16, 16, 0, 0, nullptr);
  ASSERT_NE(texture, nullptr);
  Gpu_VertexBuffer *vb =
      Gpu_createVertexBufferForTextureTiled(texture, 0, 0, 16, 16, 64, 48, "tiles");
  ASSERT_NE(vb, nullptr);
  // Four columns by three rows with four vertices each make 48, and the two row joins add two
  // each, 52 in all.
  EXPECT_EQ(vb->vertexCount, 4 * 4 * 3 + 2 * 2);
  EXPECT_EQ(Gpu_findVertexBuffer("tiles"), vb);
  // Gives back the reference taken by the lookup above. The buffer is still drawn with below and
  // destroyed once more at the end, so each successful find needs a destroy of its own.
  Gpu_destroyVertexBuffer(vb);
  Gpu_setTexture(texture);
  Gpu_setVertexBuffer(vb);
  Gpu_setColour(0xFFFFFFFF);
  Gpu_drawModel(AlienPrimitiveType_TriangleStrip);
  // Deselects the model before its buffer and texture are destroyed.
  Gpu_setEntireModel(nullptr);
  Gpu_destroyVertexBuffer(vb);
  Gpu_destroyTexture(texture);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "tiled");
  for (int tile = 0; tile < 4; tile++) {
    // Columns 3 and 12 of each tile lie well away from the colour edge at 8, so blending at the
    // edge could not affect them.
    const uint8_t *red = at(shot, tile * 16 + 3, 20), *blue = at(shot, tile * 16 + 12, 20);
    EXPECT_EQ(red[0], 255) << tile;
    EXPECT_EQ(red[2], 0) << tile;
    EXPECT_EQ(blue[0], 0) << tile;
    EXPECT_EQ(blue[2], 255) << tile;
  }
}

} // namespace
