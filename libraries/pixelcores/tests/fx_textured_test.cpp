/*
 * Checks textured triangle drawing at two levels: by the pixels it leaves in a small buffer, and
 * by which core the chooser picks for a given state. The pixel tests build a scene with a core, a
 * target and a texture, set flags and blend factors on the core, then draw, usually a rectangle
 * split into two triangles. Texel positions are mostly laid one to one on pixels, so expected
 * colours can be read straight from the texture. One test also writes pictures to the temporary
 * directory for viewing.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "libraries/pixelcores/fx_textured.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// Owns the core, the target b and the texture; the destructor frees both buffers before the core.
// The clip covers the whole target unless a test changes it.
struct Scene {
  FXCore *core = nullptr;
  FXBuffer *b = nullptr, *tex = nullptr;
  BoundingBox clip;
  Scene(unsigned planes, int tw, int th, bool texAlpha = false, int w = 32, int h = 24) {
    FXCore_initialise(&core);
    FXCore_FXBuffer_create(&b, w, h, 0, planes);
    FXCore_FXBuffer_create(&tex, tw, th, 0, FXBUFFER_COLOUR | (texAlpha ? FXBUFFER_ALPHA : 0));
    // A black target matters to the blend tests, whose expected values assume that the old pixel
    // contributes nothing.
    for (int i = 0; i < w * h; i++) b->pixels[i] = 0;
    if (b->alphaBuffer) memset(b->alphaBuffer, 0, (size_t)w * h);
    // 0x0841 is one step of red, two of green and one of blue, so the factor 1 to 31 gives greys
    // without a carry between channels. No texel is 0, which keeps drawn pixels apart from the
    // cleared target.
    for (int i = 0; i < tw * th; i++) tex->pixels[i] = (uint16_t)(0x0841 * (i % 31 + 1));
    if (texAlpha) memset(tex->alphaBuffer, 255, (size_t)tw * th);
    clip = {0, 0, w, h};
  }
  ~Scene() {
    FXCore_FXBuffer_destroy(b);
    FXCore_FXBuffer_destroy(tex);
    FXCore_finalise(core);
  }
  uint16_t at(int x, int y) const { return b->pixels[y * b->width + x]; }
  uint16_t texel(int x, int y) const { return tex->pixels[y * tex->width + x]; }
  // A rectangle x0..x1 × y0..y1 as two triangles, texture corners (u, v).
  void quad(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, uint32_t colour,
            int style = FXCore3D_Style_Textured) {
    FXCore3D_ScreenVertex a = {x0, y0, 0, u0, v0, {}}, bb = {x1, y0, 0, u1, v0, {}},
                          c = {x1, y1, 0, u1, v1, {}}, d = {x0, y1, 0, u0, v1, {}};
    // Both triangles share the diagonal from a to c. The right and bottom edges are exclusive, so
    // a quad from 0 to 8 fills pixels 0 to 7.
    FXCore3D_ScreenVertex t1[3] = {a, bb, c}, t2[3] = {a, c, d};
    FXCore3D_drawTriangleType(core, b, t1, colour, tex, style, &clip);
    FXCore3D_drawTriangleType(core, b, t2, colour, tex, style, &clip);
  }
};

TEST(FxTextured, OneToOneAndClamping) {
  Scene s(FXBUFFER_COLOUR, 8, 8);
  s.quad(0, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(s.at(x, y), s.texel(x, y)) << x << "," << y;
  // Positions past the right edge repeat the last column; left of 0 column 0.
  Scene c(FXBUFFER_COLOUR, 4, 4);
  c.quad(0, 0, 16, 4, -4, 0, 12, 4, 0xFFFFFFFF);
  for (int x = 0; x < 16; x++) {
    // Here u is x - 4: x = 2 gives -2 and is held at column 0, x = 6 gives column 2, and x = 9
    // gives 5, which is held at column 3.
    int expectedColumn = x < 4 ? 0 : x < 8 ? x - 4 : 3;
    EXPECT_EQ(c.at(x, 1), c.texel(expectedColumn, 1)) << x;
  }
}

TEST(FxTextured, ScreenTexturedCopiesTheSamePosition) {
  Scene s(FXBUFFER_COLOUR, 32, 24);
  s.quad(3, 2, 29, 20, 3, 2, 29, 20, 0xFFFFFFFF, FXCore3D_Style_ScreenTextured);
  for (int y = 2; y < 20; y++)
    for (int x = 3; x < 29; x++) ASSERT_EQ(s.at(x, y), s.texel(x, y)) << x << "," << y;
  // Without a texture it is flat colour; alpha 0 draws nothing.
  Scene f(FXBUFFER_COLOUR, 4, 4);
  FXCore3D_ScreenVertex t[3] = {{0, 0, 0, 0, 0, {}}, {10, 0, 0, 10, 0, {}}, {0, 10, 0, 0, 10, {}}};
  // The colour has alpha in the top byte and red in the lowest, so 0xFF0000FF is opaque red,
  // 0xF800 in the buffer.
  FXCore3D_drawTriangleType(f.core, f.b, t, 0xFF0000FF, nullptr, FXCore3D_Style_ScreenTextured, &f.clip);
  EXPECT_EQ(f.at(1, 1), 0xF800);
  FXCore3D_drawTriangleType(f.core, f.b, t, 0x00FFFFFF, f.tex, FXCore3D_Style_Textured, &f.clip);
  // The red of the call before is still there, which is how the second triangle is seen to have
  // drawn nothing. The two draws must stay in this order.
  EXPECT_EQ(f.at(1, 1), 0xF800);
}

TEST(FxTextured, AlphaAndBlendCores) {
  const uint16_t white = 0xFFFF;
  {
    // No blending, a = 128: halfway (w = 16).
    Scene s(FXBUFFER_COLOUR, 8, 8);
    for (int i = 0; i < 64; i++) s.tex->pixels[i] = white;
    s.quad(0, 0, 8, 8, 0, 0, 8, 8, 0x80FFFFFF);
    // White over black at 16 of 32: 31 * 16 >> 5 = 15 and 63 * 16 >> 5 = 31.
    EXPECT_EQ(s.at(2, 2), (uint16_t)(15 << 11 | 31 << 5 | 15));
  }
  {
    // (5,5) without alpha planes at a = 255: w = 31, 1/32 of the old stays.
    Scene s(FXBUFFER_COLOUR, 8, 8);
    for (int i = 0; i < 64; i++) s.tex->pixels[i] = white;
    s.core->flags |= FXCORE_BLEND;
    s.core->srcBlend = 5;
    s.core->dstBlend = 5;
    s.quad(0, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF);
    // 31 * 31 >> 5 = 30, one step short of full red although the colour is opaque.
    EXPECT_EQ(s.at(2, 2) >> 11, 30);
  }
  {
    // With a destination alpha plane: w = 32 and alpha 255.
    Scene s(FXBUFFER_COLOUR | FXBUFFER_ALPHA, 8, 8);
    for (int i = 0; i < 64; i++) s.tex->pixels[i] = white;
    s.core->flags |= FXCORE_BLEND;
    s.core->srcBlend = 5;
    s.core->dstBlend = 5;
    s.quad(0, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(s.at(2, 2), white);
    // The plane was cleared to 0 by the scene, so 255 must come from the drawing. 32 is the width
    // of the target, not of the texture.
    EXPECT_EQ(s.b->alphaBuffer[2 * 32 + 2], 255);
  }
  {
    // Texture alpha at a = 255: alpha 0 leaves the pixel, 255 copies it.
    Scene s(FXBUFFER_COLOUR, 8, 8, true);
    for (int i = 0; i < 32 * 24; i++) s.b->pixels[i] = 0x1234;
    // Columns 0 to 3 of the texture are transparent and 4 to 7 opaque; the checks below take one
    // pixel from each half.
    for (int i = 0; i < 64; i++) s.tex->alphaBuffer[i] = (i % 8) < 4 ? 0 : 255;
    s.core->flags |= FXCORE_BLEND;
    s.core->srcBlend = 5;
    s.core->dstBlend = 5;
    s.quad(0, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(s.at(1, 3), 0x1234);
    EXPECT_EQ(s.at(6, 3), s.texel(6, 3));
  }
}

TEST(FxTextured, DepthAndFiltering) {
  Scene s(FXBUFFER_COLOUR | FXBUFFER_Z, 8, 8);
  // The scene does not fill the depth plane. This far value lets the quad at depth 0 pass and
  // makes its depth write visible.
  for (int i = 0; i < 32 * 24; i++) s.b->zBuffer[i] = 0x0FFFFFFF;
  FXCore_enableZBuffer(s.core, 1);
  s.quad(0, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(s.at(3, 3), s.texel(3, 3));
  EXPECT_EQ(s.b->zBuffer[3 * 32 + 3], 0);
  // Bilinear at whole texel positions (fraction 0) gives the texels unmixed
  // horizontally.
  Scene f(FXBUFFER_COLOUR, 8, 8);
  f.core->flags |= FXCORE_FILTER;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) f.tex->pixels[y * 8 + x] = (uint16_t)(x * 4 << 11);
  f.quad(0, 0, 8, 1, 0, 0, 8, 1, 0xFFFFFFFF);
  // Column 7 is left out: it is the last texel and has no right-hand neighbour to mix with.
  for (int x = 0; x < 7; x++) EXPECT_EQ(f.at(x, 0), f.texel(x, 0)) << x;
}

TEST(FxTextured, CoreChoice) {
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  // One row for each choice: the core state, then the object alpha and whether texture and target
  // have alpha planes. The rows also fix precedence. Depth wins over stencil when both are on, and
  // filtering does not change the core at alpha 128 without blending. With blending, the factor
  // pairs (5, 5) and (1, 0) have special cores, while (2, 3) and (6, 7) fall to the general ones.
  struct Case {
    uint32_t flags;
    int src, dst, alpha, texAlpha, dstAlpha;
    FX_TexCore expected;
  } cases[] = {
      {FXCORE_RENDER_BUFFER, 1, 0, 255, 0, 0, FX_Tri_coreTexStandard},
      {FXCORE_FILTER, 1, 0, 255, 0, 0, FX_Tri_coreTexFiltered},
      {FXCORE_ZBUFFER | FXCORE_STENCIL, 1, 0, 255, 0, 0, FX_Tri_coreTexZBuf},
      {FXCORE_STENCIL, 1, 0, 255, 0, 0, FX_Tri_coreTexStencil},
      {FXCORE_FILTER, 1, 0, 128, 0, 0, FX_Tri_coreTexAlpha},
      {FXCORE_ZBUFFER, 1, 0, 128, 0, 0, FX_Tri_coreTexAlphaZBuf},
      {FXCORE_STENCIL, 1, 0, 128, 0, 0, FX_Tri_coreTexAlphaStencil},
      {FXCORE_BLEND | FXCORE_ZBUFFER, 5, 5, 255, 1, 1, FX_Tri_coreTexAlphaBlendZBuf},
      {FXCORE_BLEND | FXCORE_FILTER, 5, 5, 255, 1, 1, FX_Tri_coreTexAlphaBlendFilteredStandard},
      {FXCORE_BLEND | FXCORE_FILTER, 1, 0, 255, 1, 1,
       FX_Tri_coreTexAlphaBlendFilteredAlphaOverwrite},
      {FXCORE_BLEND | FXCORE_FILTER, 2, 3, 255, 1, 1, FX_Tri_coreTexAlphaBlendFilteredGeneral},
      {FXCORE_BLEND, 5, 5, 255, 0, 0, FX_Tri_coreTexAlphaBlendStandard},
      {FXCORE_BLEND, 5, 5, 255, 0, 1, FX_Tri_coreTexAlphaBlendStandardDstAlpha},
      {FXCORE_BLEND, 5, 5, 255, 1, 0, FX_Tri_coreTexAlphaBlendStandardSrcAlpha},
      {FXCORE_BLEND, 5, 5, 255, 1, 1, FX_Tri_coreTexAlphaBlendStandardSrcDstAlpha},
      {FXCORE_BLEND, 1, 0, 255, 1, 1, FX_Tri_coreTexAlphaBlendAlphaOverwrite},
      {FXCORE_BLEND | FXCORE_STENCIL, 6, 7, 255, 1, 1, FX_Tri_coreTexAlphaBlendGeneral},
  };
  // Counted from 0 so that a failure message can point at its row of the table.
  int row = 0;
  for (const Case &c : cases) {
    // The flags are replaced as a whole, so nothing carries over from the row before.
    core->flags = c.flags;
    core->srcBlend = c.src;
    core->dstBlend = c.dst;
    int filtered = 0;
    // The 0 before the last argument is the edge flags; with no outline edge, no anti-aliased core
    // may be chosen.
    EXPECT_EQ(FX_Tri_chooseTexCore(core, c.alpha, c.texAlpha, c.dstAlpha, 0, &filtered), c.expected)
        << "row " << row;
    row++;
  }
  FXCore_finalise(core);
}

} // namespace

#include <unistd.h>

#include <string>

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/tests/raster_png.h"

namespace {

// A checker picture on a turned quad, bilinear and plain, written as a PNG
// for a reader to look at.
TEST(FxTextured, TurnedQuadWrittenForReview) {
  for (bool filter : {false, true}) {
    Scene s(FXBUFFER_COLOUR, 16, 16, false, 96, 96);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        s.tex->pixels[y * 16 + x] = ((x / 4 + y / 4) & 1) ? 0xFFE0 : 0x001F;
    for (int i = 0; i < 96 * 96; i++) s.b->pixels[i] = 0x2104;
    if (filter) s.core->flags |= FXCORE_FILTER;
    // The corners form a diamond around (48, 48). Each side is about 62 pixels long for 16 texels,
    // enough magnification for the filtered and plain pictures to look different.
    FXCore3D_ScreenVertex a = {48, 4, 0, 0, 0, {}}, b = {92, 48, 0, 16, 0, {}},
                          c = {48, 92, 0, 16, 16, {}}, d = {4, 48, 0, 0, 16, {}};
    FXCore3D_ScreenVertex t1[3] = {a, b, c}, t2[3] = {a, c, d};
    FXCore3D_drawTriangleType(s.core, s.b, t1, 0xFFFFFFFF, s.tex, FXCore3D_Style_Textured, &s.clip);
    FXCore3D_drawTriangleType(s.core, s.b, t2, 0xFFFFFFFF, s.tex, FXCore3D_Style_Textured, &s.clip);
    EXPECT_EQ(s.at(2, 2), 0x2104);      // outside the diamond
    EXPECT_NE(s.at(48, 48), 0x2104);    // its centre
    Wasp_Bitmap *bitmap = Fx_Util_bitmapFromFxBuf(s.b);
    // Stops here on a failed conversion, since the PNG writer below needs the bitmap.
    ASSERT_NE(bitmap, nullptr);
    // The process id keeps runs that share a temporary directory from overwriting each other's
    // pictures.
    std::string path = ::testing::TempDir() + "fx-textured-" + (filter ? "bilinear-" : "") +
                       std::to_string(getpid()) + ".png";
    EXPECT_EQ(rasterWritePng(bitmap, path), 0);
    // The bitmap is separate from the scene, whose destructor does not free it.
    Wasp_Bitmap_destroy(bitmap);
  }
}

} // namespace

namespace {

// A steep outline edge at x = 10.25 covers pixel 10 by a quarter.
TEST(FxTextured, AntiAliasedEdgeCoverage) {
  for (bool flagged : {false, true}) {
    Scene s(FXBUFFER_COLOUR, 32, 32);
    for (int i = 0; i < 32 * 32; i++) s.tex->pixels[i] = 0xFFFF;
    // The edge from (10, 0) to (11, 4) moves right by a quarter pixel per row, which puts it at
    // 10.25 on row 1. The texture is as large as the target because this style reads it at the
    // screen position.
    FXCore3D_ScreenVertex t[3] = {{0, 0, 0, 0, 0, {}}, {10, 0, 0, 10, 0, {}}, {11, 4, 0, 11, 4, {}}};
    // Bit n of the flags marks the edge that starts at corner n, so 2 marks the edge from corner 1
    // to corner 2.
    FXCore3D_drawTriangleFlags(s.core, s.b, t, 0xFFFFFFFF, s.tex, FXCore3D_Style_ScreenTextured,
                               &s.clip, flagged ? 2u : 0u); // edge 1→2 is the outline
    if (flagged) {
      // A quarter of 32 is 8, and white over black gives 31 * 8 >> 5 = 7. Without the flag the
      // same pixel stays undrawn.
      EXPECT_EQ(s.at(10, 1) >> 11, (31 * 8) >> 5); // w = 8 of 32
    } else {
      EXPECT_EQ(s.at(10, 1), 0);
    }
    EXPECT_EQ(s.at(9, 1), 0xFFFF);
    EXPECT_EQ(s.at(11, 1), 0);
  }
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  int filtered = 0;
  // Any one edge bit is enough to ask for anti-aliasing; here it is bit 2.
  EXPECT_EQ(FX_Tri_chooseTexCore(core, 255, 0, 0, 4, &filtered), FX_Tri_coreTexStandardAA);
  core->flags |= FXCORE_BLEND;
  core->srcBlend = 5;
  core->dstBlend = 5;
  EXPECT_EQ(FX_Tri_chooseTexCore(core, 255, 1, 0, 1, &filtered),
            FX_Tri_coreTexAlphaBlendStandardSrcAlphaAA);
  // With alpha in both texture and target the ordinary core is returned even though an edge is
  // flagged.
  EXPECT_EQ(FX_Tri_chooseTexCore(core, 255, 1, 1, 1, &filtered),
            FX_Tri_coreTexAlphaBlendStandardSrcDstAlpha);
  FXCore_finalise(core);
}

} // namespace
