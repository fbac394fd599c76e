/*
 * Draws textures through the gpu layer, reads the screen back and compares it with colours worked
 * out here from the source pixels. A texture is created inside an update bracket or a frame, drawn
 * inside a frame, and the shot is taken after that frame has ended. expand565 supplies the
 * expected 8-bit colour, drawRegion puts texels on the screen one to one, and expectPixel compares
 * the two. Other tests look at host state and at the layer's own records instead: blending, locks,
 * the draw count and the camera. They share the fixture's state, width and height, while the
 * premultiply arithmetic is tested without a layer.
 */
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "libraries/gpu/gpu_slot.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"

namespace {

// The 8-bit expansion of the fields of a b5g6r5 pixel.
void expand565(uint16_t v, int rgb[3]) {
  // The top bits of each field are repeated in its low bits, so a full field becomes 255 and not
  // 248 or 252. For example r5 = 31 gives 248 | 7 = 255, g6 = 32 gives 128 | 2 = 130 and b5 = 9
  // gives 72 | 2 = 74.
  int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
  rgb[0] = (r5 << 3) | (r5 >> 2);
  rgb[1] = (g6 << 2) | (g6 >> 4);
  rgb[2] = (b5 << 3) | (b5 >> 2);
}

// A difference of 1 per channel is accepted, since the host may round differently from the integer
// arithmetic here. The alpha byte of the shot is not compared.
void expectPixel(const uint8_t *p, int r, int g, int b, const char *what) {
  EXPECT_NEAR(p[0], r, 1) << what;
  EXPECT_NEAR(p[1], g, 1) << what;
  EXPECT_NEAR(p[2], b, 1) << what;
}

// Draws region (x, y, w, h) of the texture 1:1 at the screen's bottom left.
void drawRegion(Gpu_Texture *texture, float x, float y, float w, float h) {
  // Callers have a frame open around this call. A failed assertion below returns from this helper
  // only, so the calling test carries on to its pixel checks.
  Gpu_VertexBuffer *vb = Gpu_createVertexBufferForTexture(texture, x, y, w, h);
  ASSERT_NE(vb, nullptr);
  Gpu_Model model = {};
  // The model starts zeroed, and an all-zero transform would collapse the quad to a point;
  // identity keeps one texel to one pixel.
  MatrixF_setIdentityMatrix((MatrixF *)&model.transform);
  model.texture = texture;
  model.vertexBuffer = vb;
  // The low byte is alpha and has to be 255: a lower value turns blending on, which the opaque
  // edge test expects to be off.
  model.colour = 0xFFFFFFFF;
  model.primitiveType = AlienPrimitiveType_TriangleStrip;
  Gpu_setEntireModel(&model);
  Gpu_drawModel(model.primitiveType);
  // Unbinds the quad and the texture before the vertex buffer is destroyed, and leaves nothing of
  // this local model bound for the next draw.
  Gpu_setEntireModel(nullptr);
  Gpu_destroyVertexBuffer(vb);
}

using GpuDrawTest = GpuTest;

// Full, half and no opacity: the texture holds premultiplied colour, and
// drawn over black it shows exactly that.
TEST_F(GpuDrawTest, AlphaBitmapDrawsPremultiplied) {
  std::vector<uint16_t> colour(16 * 16, (uint16_t)(31 << 11 | 32 << 5 | 9));
  std::vector<uint8_t> alpha(16 * 16);
  // Columns 0 to 4 are opaque, 5 to 10 have alpha 128 and 11 to 15 are transparent.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) alpha[y * 16 + x] = x < 5 ? 255 : x < 11 ? 128 : 0;
  Gpu_beginTextureUpdate();
  Gpu_Texture *texture =
      Gpu_createTexture(colour.data(), alpha.data(), 16, 16, 16, 16, 16, 16, nullptr);
  Gpu_endTextureUpdate();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->pixelKind, Gpu_PixelKind_premultipliedRgba);
  EXPECT_EQ(texture->header.size, 16 * 16 * 4);

  Gpu_beginRendering();
  Gpu_clearScreen(0x000000FF);
  MatrixF scale;
  // The 16 x 16 quad becomes 64 x 48 pixels, so the alpha bands meet at x = 20 and x = 44. The
  // samples at 8, 32 and 56 fall in texels 2, 8 and 14, well away from those borders.
  VectorF s = {4, 3, 1, 1};
  MatrixF_setScaleMatrix(&scale, &s);
  Gpu_VertexBuffer *vb = Gpu_createVertexBufferForTexture(texture, 0, 0, 16, 16);
  Gpu_setTexture(texture);
  Gpu_setVertexBuffer(vb);
  Gpu_setModelTransformF(&scale);
  Gpu_setColour(0xFFFFFFFF);
  Gpu_drawModel(AlienPrimitiveType_TriangleStrip);
  EXPECT_TRUE(glIsEnabled(GL_BLEND)); // a kind-3 texture always blends
  Gpu_setEntireModel(nullptr);
  Gpu_destroyVertexBuffer(vb);
  Gpu_endRendering();

  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "premultiplied");
  int base[3];
  expand565(colour[0], base);
  struct {
    int x, alpha;
  } bands[] = {{8, 255}, {32, 128}, {56, 0}};
  for (const auto &band : bands) {
    // Adding the top bit of alpha stretches 0..255 to 0..256, so that alpha 255 keeps a colour
    // exactly after the shift by 8. With alpha 128 the factor is 129, and green 130 becomes 130 *
    // 129 >> 8 = 65.
    int m = band.alpha + (band.alpha >> 7);
    expectPixel(at(shot, band.x, 24), (base[0] * m) >> 8, (base[1] * m) >> 8, (base[2] * m) >> 8,
                "band");
  }
  Gpu_beginTextureUpdate();
  Gpu_destroyTexture(texture);
  Gpu_endTextureUpdate();
}

TEST(GpuPremultiply, ColourWords) {
  // Alpha is the low byte and passes through unchanged. Here it is 128, so the factor is 129: 0x80
  // becomes 0x40, 0x40 becomes 0x20 and 0x20 becomes 0x10.
  EXPECT_EQ(Gpu_preMultiplyRGBA(0x80402080), 0x40201080u);
  EXPECT_EQ(Gpu_preMultiplyRGBA(0x112233FF), 0x112233FFu);
  EXPECT_EQ(Gpu_preMultiplyRGBA(0xFFFFFF00), 0x00000000u);
  // alpha 128, blue 64, green 32, red 16 in, red in the top byte out.
  EXPECT_EQ(Gpu_preMultiplyABGR(0x80402010), 0x08102080u);
  uint16_t c = 0xFFFF;
  uint8_t a[3] = {255, 128, 0};
  uint32_t out[3];
  uint16_t cs[3] = {c, c, c};
  Gpu_premultiplyUpload(cs, a, out, 3, 1, 3, 3, 3);
  // Read as bytes, the result is checked in memory order whatever the byte order of the machine:
  // four bytes a pixel with alpha last, at 3, 7 and 11.
  const uint8_t *bytes = (const uint8_t *)out;
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[3], 255);
  EXPECT_EQ(bytes[4], (255 * 129) >> 8);
  EXPECT_EQ(bytes[7], 128);
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(bytes[11], 0);
}

// Makes the screen as large as the 128 x 64 texture, so one draw shows the whole allocation,
// padding included. The sizes are set before the base SetUp so that it already sees them.
class GpuEdgeTest : public GpuTest {
 protected:
  void SetUp() override {
    width = 128;
    height = 64;
    GpuTest::SetUp();
  }
};

// A 100 x 50 image in a 128 x 64 texture repeats its last column and row.
TEST_F(GpuEdgeTest, EdgeReplicationOfAnOpaqueImage) {
  std::vector<uint16_t> pixels(100 * 50);
  // Green changes with each row and blue with each column, by more than the tolerance of 1, so a
  // repeat of the wrong row or column shows. Green runs from 10 to 59 and stays inside its six
  // bits.
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++)
      pixels[y * 100 + x] = (uint16_t)((x * 31 / 99) << 11 | (y + 10) << 5 | (x + y) % 32);
  Wasp_Bitmap *bitmap = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&bitmap, 100, 50, Pixel_Format_b5g6r5, 96,
                                              pixels.data(), 200),
            0);
  Gpu_beginTextureUpdate();
  Gpu_Texture *texture = Gpu_createTextureFromWaspBitmap(bitmap, nullptr, "edges");
  Gpu_endTextureUpdate();
  // The bitmap is gone before anything is drawn, so the texture has to hold the contents by itself
  // from here on.
  Wasp_Bitmap_destroy(bitmap);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->pixelKind, Gpu_PixelKind_b5g6r5);
  EXPECT_EQ(texture->allocatedWidth, 128);
  EXPECT_EQ(texture->allocatedHeight, 64);
  EXPECT_EQ(texture->widthInUse, 100);
  // The size counts the allocation and not the part in use: 128 * 64 pixels of 2 bytes.
  EXPECT_EQ(texture->header.size, 16384);

  Gpu_beginRendering();
  Gpu_clearScreen(0x000000FF);
  // Draws past the 100 x 50 image on purpose, to bring column 100 and row 50 of the padding onto
  // the screen.
  drawRegion(texture, 0, 0, 128, 64);
  EXPECT_FALSE(glIsEnabled(GL_BLEND)); // opaque colour, kind-2 texture
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "edges");
  int rgb[3];
  for (int y = 0; y < 50; y++) {
    expand565(pixels[y * 100 + 99], rgb);
    expectPixel(at(shot, 99, y), rgb[0], rgb[1], rgb[2], "column 99");
    expectPixel(at(shot, 100, y), rgb[0], rgb[1], rgb[2], "column 100");
  }
  for (int x = 0; x < 100; x++) {
    expand565(pixels[49 * 100 + x], rgb);
    expectPixel(at(shot, x, 50), rgb[0], rgb[1], rgb[2], "row 50");
  }
  expand565(pixels[49 * 100 + 99], rgb);
  expectPixel(at(shot, 100, 50), rgb[0], rgb[1], rgb[2], "corner");
  // The named texture is found again with a reference added.
  EXPECT_EQ(Gpu_findTexture("edges"), texture);
  EXPECT_EQ(texture->header.referenceCount, 2);
  // One release for each reference: the one from creation and the one Gpu_findTexture added.
  Gpu_destroyTexture(texture);
  Gpu_destroyTexture(texture);
}

// A 1500 x 1000 image with alpha goes into a 2048 x 1024 texture through
// 1024-pixel tiles: the tile seam and the repeated edges hold.
TEST_F(GpuDrawTest, LargeAlphaImageUploadsInTiles) {
  const int W = 1500, H = 1000;
  std::vector<uint16_t> colour((size_t)W * H);
  std::vector<uint8_t> alpha((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Red and blue both jump from 31 to 0 between columns 1023 and 1024, where the tiles meet,
      // so a shift by one pixel there stands out. Alpha stays at 128 or more, so premultiplying
      // leaves enough colour to compare.
      colour[(size_t)y * W + x] = (uint16_t)((x / 8 % 32) << 11 | (y / 4 % 64) << 5 | x % 32);
      alpha[(size_t)y * W + x] = (uint8_t)(128 + (x + y) % 128);
    }
  Gpu_beginTextureUpdate();
  Gpu_Texture *texture =
      Gpu_createTexture(colour.data(), alpha.data(), W, H, W, H, W, H, nullptr);
  Gpu_endTextureUpdate();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->allocatedWidth, 2048);
  EXPECT_EQ(texture->allocatedHeight, 1024);
  EXPECT_EQ(texture->pixelKind, Gpu_PixelKind_premultipliedRgba);

  auto expected = [&](int x, int y, int rgb[3]) {
    expand565(colour[(size_t)y * W + x], rgb);
    // The same factor as in the upload. The screen is cleared to black first, so blending adds
    // nothing and the premultiplied colour itself is what shows.
    int a = alpha[(size_t)y * W + x], m = a + (a >> 7);
    for (int i = 0; i < 3; i++) rgb[i] = (rgb[i] * m) >> 8;
  };
  // The first region spans the seam at column 1024; the second reaches the image's right and
  // bottom edges 40 pixels in, at column 1500 and row 1000.
  struct Region {
    int x, y;
  } regions[] = {{1000, 500}, {1460, 960}};
  for (const Region &r : regions) {
    Gpu_beginRendering();
    Gpu_clearScreen(0x000000FF);
    drawRegion(texture, (float)r.x, (float)r.y, (float)width, (float)height);
    Gpu_endRendering();
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, r.x == 1000 ? "tile-seam" : "tile-edge");
    int rgb[3];
    for (int dy = 0; dy < height; dy++)
      for (int dx = 0; dx < width; dx++) {
        int sx = r.x + dx, sy = r.y + dy;
        if (sx > W || sy > H) continue; // beyond the repeated edge nothing is defined
        // The first column and row past the image are compared with the last real ones: sx = 1500
        // takes its colour from column 1499.
        expected(sx < W ? sx : W - 1, sy < H ? sy : H - 1, rgb);
        const uint8_t *p = at(shot, dx, dy);
        ASSERT_NEAR(p[0], rgb[0], 1) << sx << "," << sy;
        ASSERT_NEAR(p[1], rgb[1], 1) << sx << "," << sy;
        ASSERT_NEAR(p[2], rgb[2], 1) << sx << "," << sy;
      }
  }
  Gpu_beginTextureUpdate();
  Gpu_destroyTexture(texture);
  Gpu_endTextureUpdate();
}

TEST_F(GpuDrawTest, EvictedTextureIsRecreatedInPlace) {
  std::vector<uint16_t> colour(32 * 32, 0x07E0);
  Wasp_Bitmap *bitmap = nullptr;
  ASSERT_EQ(Wasp_Bitmap_createFromPaddedBlock(&bitmap, 32, 32, Pixel_Format_b5g6r5, 96,
                                              colour.data(), 64),
            0);
  Gpu_beginTextureUpdate();
  Gpu_Texture *texture = Gpu_createTextureFromWaspBitmap(bitmap, nullptr, nullptr);
  ASSERT_NE(texture, nullptr);
  // The test's reference does not prevent eviction, as a lock would. The host image and the place
  // in the cache go, while the record stays valid for its holder.
  EXPECT_EQ(Gpu_Cache_evictLast(&state->cache, 0), 1);
  EXPECT_FALSE(Gpu_isCachedTexture(texture));
  EXPECT_EQ(texture->hostImage, 0u);
  EXPECT_EQ(state->cache.inUse, 0u);
  // Updating an evicted texture makes a new host image in the same record and encaches it again,
  // so the holder's pointer stays good.
  Gpu_updateTexture(texture, bitmap, nullptr, 0, 0);
  EXPECT_TRUE(Gpu_isCachedTexture(texture));
  EXPECT_NE(texture->hostImage, 0u);
  EXPECT_EQ(state->cache.inUse, (uint32_t)texture->header.size);
  Gpu_endTextureUpdate();

  Gpu_beginRendering();
  Gpu_clearScreen(0x000000FF);
  drawRegion(texture, 0, 0, 32, 32);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  expectPixel(at(shot, 10, 40), 0, 255, 0, "re-created contents");
  Wasp_Bitmap_destroy(bitmap);
  Gpu_beginTextureUpdate();
  Gpu_destroyTexture(texture);
  Gpu_endTextureUpdate();
}

// A render target is locked while drawn into and marked inverted; going
// back to the screen unlocks it and keeps the mark.
TEST_F(GpuDrawTest, RenderTargetThenScreen) {
  Gpu_beginRendering();
  Gpu_Texture *target = Gpu_createRenderTargetTexture(20, 10);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->allocatedWidth, 32);
  EXPECT_EQ(target->allocatedHeight, 16);
  EXPECT_EQ(target->header.lockCount, 0);
  Gpu_setRenderTarget(target);
  EXPECT_EQ(target->header.lockCount, 1);
  EXPECT_EQ(Gpu_isTextureInverted(target), 1);
  // The target size is the allocated width, 32, and not the 20 that was asked for.
  EXPECT_EQ(state->targetWidth, 32);
  EXPECT_EQ(Gpu_getRenderTargetTexture(), target);
  Gpu_clearScreen(0xFF0000FF);
  Gpu_setRenderTarget(nullptr);
  EXPECT_EQ(target->header.lockCount, 0);
  EXPECT_EQ(Gpu_isTextureInverted(target), 1);
  EXPECT_EQ(state->targetWidth, width);
  EXPECT_EQ(state->targetHeight, height);
  // What was drawn into the target shows when the target is drawn.
  Gpu_clearScreen(0x000000FF);
  drawRegion(target, 0, 0, 20, 10);
  Gpu_destroyTexture(target);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  // The 20 x 10 quad lies at the bottom of the screen and rows of the shot count from the top, so
  // height - 5 falls inside it.
  expectPixel(at(shot, 5, height - 5), 255, 0, 0, "target contents");
  expectPixel(at(shot, 40, 10), 0, 0, 0, "outside");
}

// Blending is off only for an opaque colour, opaque vertices and no
// premultiplied texture.
TEST_F(GpuDrawTest, BlendingFollowsOpacity) {
  // The layout has to match the format flags below: three floats of position, then four colour
  // bytes, 16 bytes a vertex.
  struct V {
    float x, y, z;
    uint8_t rgba[4];
  };
  V opaque[3] = {{0, 0, 0, {255, 0, 0, 255}}, {10, 0, 0, {255, 0, 0, 255}},
                 {0, 10, 0, {255, 0, 0, 255}}};
  // One vertex with alpha 254 among opaque ones is enough to mark the whole buffer translucent.
  V translucent[3] = {opaque[0], opaque[1], {0, 10, 0, {255, 0, 0, 254}}};
  int format = AlienVertexFormat_XYZ | AlienVertexFormat_DiffuseCol;
  std::vector<uint16_t> colour(16 * 16, 0xFFFF);
  // Every alpha value is 255, yet the texture still becomes the premultiplied kind and blends:
  // having an alpha plane decides, not its contents.
  std::vector<uint8_t> alpha(16 * 16, 255);
  Gpu_beginRendering();
  Gpu_VertexBuffer *vbOpaque = Gpu_createVertexBuffer(format, 3, sizeof opaque, opaque, nullptr);
  Gpu_VertexBuffer *vbTranslucent =
      Gpu_createVertexBuffer(format, 3, sizeof translucent, translucent, nullptr);
  Gpu_Texture *kind2 = Gpu_createTexture(colour.data(), nullptr, 16, 16, 16, 16, 0, 0, nullptr);
  Gpu_Texture *kind3 =
      Gpu_createTexture(colour.data(), alpha.data(), 16, 16, 16, 16, 16, 16, nullptr);
  ASSERT_TRUE(vbOpaque && vbTranslucent && kind2 && kind3);
  EXPECT_EQ(vbOpaque->hasTranslucentVertices, 0);
  EXPECT_EQ(vbTranslucent->hasTranslucentVertices, 1);
  // Starting from the opaque first row, the next three each change one input, and each change
  // alone turns blending on. The last two show that a missing texture or vertex buffer counts as
  // opaque.
  struct Case {
    uint32_t colour;
    Gpu_VertexBuffer *vb;
    Gpu_Texture *texture;
    bool blend;
  } cases[] = {
      {0xFFFFFFFF, vbOpaque, kind2, false},     {0xFFFFFFFF, vbTranslucent, kind2, true},
      {0xFFFFFFFE, vbOpaque, kind2, true},      {0xFFFFFFFF, vbOpaque, kind3, true},
      {0xFFFFFFFF, vbOpaque, nullptr, false},   {0x000000FF, nullptr, nullptr, false},
  };
  for (const Case &c : cases) {
    Gpu_setTexture(c.texture);
    Gpu_setVertexBuffer(c.vb);
    Gpu_setColour(c.colour);
    Gpu_drawModel(AlienPrimitiveType_TriangleList);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << std::hex << c.colour;
  }
  // Binding nothing leaves colour 255 bound: opaque.
  Gpu_setEntireModel(nullptr);
  EXPECT_EQ(state->textures.boundColour, 255u);
  Gpu_drawModel(AlienPrimitiveType_TriangleList);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Destroying the bound vertex buffer clears the binding.
  Gpu_setVertexBuffer(vbOpaque);
  Gpu_destroyVertexBuffer(vbOpaque);
  EXPECT_EQ(state->textures.boundVertexBuffer, nullptr);
  Gpu_destroyVertexBuffer(vbTranslucent);
  Gpu_destroyTexture(kind2);
  Gpu_destroyTexture(kind3);
  Gpu_endRendering();
}

// The count says how many draws reached the host: each draw once, from 0
// at the layer's start, and 0 while there is no layer.
TEST_F(GpuDrawTest, DrawCountFollowsTheDrawsOfTheLayer) {
  EXPECT_EQ(Gpu_getDrawCount(), 0u);
  Gpu_beginRendering();
  Gpu_setEntireModel(nullptr);
  // Draws with no texture or vertex buffer bound are counted too.
  for (int i = 0; i < 3; i++) Gpu_drawModel(AlienPrimitiveType_TriangleList);
  Gpu_endRendering();
  EXPECT_EQ(Gpu_getDrawCount(), 3u);
  Gpu_finalise(ctx);
  EXPECT_EQ(Gpu_getDrawCount(), 0u);
  ASSERT_EQ(Gpu_initialise(ctx), 0);
  // The fixture's pointer still refers to the layer that was finalised, so it has to be taken
  // again from the slot.
  state = Gpu_slot(ctx)->gpu;
  EXPECT_EQ(Gpu_getDrawCount(), 0u);
}

TEST_F(GpuDrawTest, CameraIsSetOnceUntilReplaced) {
  Gpu_beginRendering();
  EXPECT_EQ(state->textures.standard2dCameraSet, 0);
  Gpu_setStandard2dCameraTransform();
  EXPECT_EQ(state->textures.standard2dCameraSet, 1);
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // Elements 0 and 12 are the x scale and x offset of a column-major matrix. Together they map x =
  // 0 to -1 and x = width to 1, so one unit is one pixel.
  EXPECT_FLOAT_EQ(projection[0], 2.0f / width);
  EXPECT_FLOAT_EQ(projection[12], -1.0f);
  MatrixF other;
  MatrixF_setIdentityMatrix(&other);
  Gpu_setCameraTransformF(&other);
  EXPECT_EQ(state->textures.standard2dCameraSet, 0);
  Gpu_setStandard2dCameraTransform();
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // The identity camera would leave 1 here, so this fails if the second call skipped the set
  // because of a stale flag.
  EXPECT_FLOAT_EQ(projection[0], 2.0f / width);
  Gpu_endRendering();
}

} // namespace
