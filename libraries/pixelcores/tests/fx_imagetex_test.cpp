/*
 * Checks that an image can texture a 3D object: setup attaches a record to the object, and a draw
 * claims the image, wraps it in a buffer, points the faces at it and releases the claim. The tests
 * draw a 16 by 16 quad into a 24 by 24 buffer through a camera that maps object units to pixels,
 * then read single pixels and the record's fields. An opaque image must leave the core's blend
 * state as it was, while one with alpha switches blending on.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/images/image.h"
#include "libraries/gpu/fx_imagetex.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

const int32_t One = 0x10000;

class FxImageTex : public EngineThreads {
protected:
  // The image library is started after the base fixture and finalised before the base is torn
  // down. An ASSERT inside a run lambda returns from that lambda only, not from the function
  // around it.
  void SetUp() override {
    EngineThreads::SetUp();
    run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0); });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EngineThreads::TearDown();
  }
  // A w × h image of one b5g6r5 colour, with an alpha plane of one value
  // when alphaValue >= 0.
  Image_Handle *solid(int w, int h, uint16_t colour, int alphaValue) {
    Wasp_Bitmap *b = nullptr, *a = nullptr;
    EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, Pixel_Format_b5g6r5, 96), 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) memcpy(b->pixels + y * b->stride + x * 2, &colour, 2);
    // A value of 0 still makes a plane; only a negative one leaves a null and the image without
    // alpha.
    if (alphaValue >= 0) {
      EXPECT_EQ(Wasp_Bitmap_create(&a, w, h, Pixel_Format_g8, 96), 0);
      for (int y = 0; y < h; y++) memset(a->pixels + y * a->stride, alphaValue, (size_t)w);
    }
    Image_Handle *img = nullptr;
    EXPECT_EQ(Image_createFromWaspBitmap(ctx, b, a, nullptr, nullptr, &img), 0);
    return img;
  }
};

// Coordinates are 16.16 fixed point. With the other matrices identity, a point lands at row h - y:
// for h = 24, the quad's y range of 0 to 16 spans rows 24 up to 8. h must stay below 32768 or h *
// One overflows.
Camera pixelCamera(int h) {
  Camera cam = {};
  Matrix_setIdentityMatrix(&cam.view);
  Matrix_setIdentityMatrix(&cam.projection);
  Matrix_setIdentityMatrix(&cam.viewport);
  cam.viewport.m[5] = -One;
  cam.viewport.m[13] = h * One;
  cam.eye = {0, 0, -100 * One, One};
  return cam;
}

FXCore3D_Object *texturedQuad() {
  Vector c[4] = {{0, 16 * One, 0, One}, {16 * One, 16 * One, 0, One}, {16 * One, 0, 0, One}, {0, 0, 0, One}};
  // Texel pairs in corner order, from (0, 0) to (7, 7), which suit the 8 by 8 images made here.
  // The first corner, at y = 16, becomes the top left after the camera's flip.
  const int32_t mapping[8] = {0, 0, 7, 0, 7, 7, 0, 7};
  uint8_t colours[4][4];
  memset(colours, 255, sizeof colours);
  FXCore3D_Object *o = nullptr;
  EXPECT_EQ(FXCore3D_createQuad(&o, c, mapping, colours, nullptr, 1, FXCORE3D_STYLE_TEXTURED), 1);
  if (o != nullptr) memset(o->colour, 255, 4);
  return o;
}

TEST_F(FxImageTex, AnOpaqueImageIsClaimedPerDrawAndLeavesBlendingAlone) {
  run([this] {
    FXCore *core = nullptr;
    FXBuffer *b = nullptr;
    ASSERT_EQ(FXCore_initialise(&core), 1);
    FXCore_setCullMode(core, 1);
    ASSERT_EQ(FXCore_FXBuffer_create(&b, 24, 24, 0, FXBUFFER_COLOUR), 1);
    memset(b->pixels, 0, 24 * 24 * 2);
    Image_Handle *img = solid(8, 8, 0x07E0, -1);
    FXCore3D_Object *o = texturedQuad();
    EXPECT_EQ(FX_ImageTex_setupImageTexture(nullptr, img), Error_BadArgument);
    EXPECT_EQ(FX_ImageTex_setupImageTexture(o, nullptr), Error_BadArgument);
    // Set up twice: the first record (its handle) goes through its own hook.
    ASSERT_EQ(FX_ImageTex_setupImageTexture(o, img), 0);
    ASSERT_EQ(FX_ImageTex_setupImageTexture(o, img), 0);
    Image_destroy(img); // the texture keeps its own handle
    FX_ImageTex *tex = (FX_ImageTex *)o->textureData;
    EXPECT_EQ(tex->buffer, nullptr); // nothing decoded or wrapped yet
    int32_t src = core->srcBlend, dst = core->dstBlend;
    uint32_t flags = core->flags;
    Camera cam = pixelCamera(24);
    FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
    // Row 12, column 5 lies inside the quad; row 2, column 20 is outside and must stay black.
    EXPECT_EQ(b->pixels[12 * 24 + 5], 0x07E0);
    EXPECT_EQ(b->pixels[2 * 24 + 20], 0);
    ASSERT_NE(tex->buffer, nullptr);
    EXPECT_EQ(o->faceLists[0]->faces[1].texture, tex->buffer);
    EXPECT_EQ(tex->claim, nullptr); // released after the draw
    EXPECT_EQ(core->srcBlend, src);
    EXPECT_EQ(core->dstBlend, dst);
    EXPECT_EQ(core->flags, flags);
    // A second draw claims again and replaces the buffer.
    FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
    EXPECT_EQ(b->pixels[12 * 24 + 5], 0x07E0);

    // A failed claim leaves the faces untextured and passes the error on.
    Image_halt(tex->image);
    EXPECT_NE(FX_ImageTex_claim(o, core, tex), 0);
    EXPECT_EQ(tex->buffer, nullptr);
    // The faces must not keep a pointer to the buffer of the earlier draw, which the record has
    // dropped.
    EXPECT_EQ(o->faceLists[0]->faces[0].texture, nullptr);
    EXPECT_EQ(FX_ImageTex_claim(nullptr, core, tex), Error_BadArgument);
    EXPECT_EQ(FX_ImageTex_claim(o, core, nullptr), Error_BadArgument);
    FX_ImageTex_destroy(nullptr);
    FXCore3D_destroyObj(o); // frees the record and its handle
    FXCore_FXBuffer_destroy(b);
    FXCore_finalise(core);
  });
}

TEST_F(FxImageTex, AnImageWithAlphaBlendsOrdinarily) {
  run([this] {
    FXCore *core = nullptr;
    FXBuffer *b = nullptr;
    ASSERT_EQ(FXCore_initialise(&core), 1);
    FXCore_setCullMode(core, 1);
    ASSERT_EQ(FXCore_FXBuffer_create(&b, 24, 24, 0, FXBUFFER_COLOUR), 1);
    memset(b->pixels, 0, 24 * 24 * 2);
    Image_Handle *img = solid(8, 8, 0xFFFF, 128);
    FXCore3D_Object *o = texturedQuad();
    ASSERT_EQ(FX_ImageTex_setupImageTexture(o, img), 0);
    Image_destroy(img);
    Camera cam = pixelCamera(24);
    FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
    // Unlike the opaque case, the blend state stays changed after the draw, so a caller that needs
    // other factors has to set them again.
    EXPECT_EQ(core->srcBlend, 5);
    EXPECT_EQ(core->dstBlend, 5);
    EXPECT_NE(core->flags & FXCORE_BLEND, 0u);
    FX_ImageTex *tex = (FX_ImageTex *)o->textureData;
    ASSERT_NE(tex->buffer, nullptr);
    EXPECT_NE(tex->buffer->alphaBuffer, nullptr);
    // White at half alpha over black: a mid grey, neither black nor white.
    uint16_t p = b->pixels[12 * 24 + 5];
    // Half of 31 is about 15; the bounds accept 11 to 21, which leaves room for rounding.
    EXPECT_GT(p >> 11, 10);
    EXPECT_LT(p >> 11, 22);
    FXCore3D_destroyObj(o);
    FXCore_FXBuffer_destroy(b);
    FXCore_finalise(core);
  });
}

} // namespace
