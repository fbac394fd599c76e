#include <gtest/gtest.h>
#include <string.h>

#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/gpu/gpu_fxbuffer.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

const int32_t One = 0x10000;

using FxGpuTest = GpuTest;

// An FX buffer's texture is made once, kept while cached and not stale,
// and rebuilt after either.
TEST_F(FxGpuTest, BufferTextureFollowsTheBuffer) {
  FXBuffer *b = nullptr;
  ASSERT_EQ(FXCore_FXBuffer_create(&b, 20, 10, 0, FXBUFFER_COLOUR | FXBUFFER_ALPHA), 1);
  memset(b->pixels, 0xFF, 20 * 10 * 2);
  memset(b->alphaBuffer, 0x80, 20 * 10);
  Gpu_beginTextureUpdate();
  FXCore_FXBuffer_updateGpuTexture(b);
  Gpu_Texture *first = b->gpuTexture;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pixelKind, Gpu_PixelKind_premultipliedRgba);
  FXCore_FXBuffer_updateGpuTexture(b);
  EXPECT_EQ(b->gpuTexture, first); // cached and not stale: nothing new
  b->flags |= FXBUFFER_GPU_TEXTURE_STALE;
  FXCore_FXBuffer_updateGpuTexture(b);
  EXPECT_NE(b->gpuTexture, nullptr);
  EXPECT_EQ(b->flags & FXBUFFER_GPU_TEXTURE_STALE, 0u);
  Gpu_endTextureUpdate();

  // A buffer standing for a texture holds one reference of its own.
  FXBuffer *view = nullptr;
  ASSERT_EQ(FXCore_FXBuffer_createFromGpuTexture(&view, b->gpuTexture, 20, 10, 0), 1);
  EXPECT_EQ(b->gpuTexture->header.referenceCount, 2);
  EXPECT_EQ(view->flags, (uint32_t)FXBUFFER_GPU_TEXTURE);
  Gpu_beginTextureUpdate();
  FXCore_FXBuffer_destroy(view);
  FXCore_FXBuffer_destroy(b);
  Gpu_endTextureUpdate();
  EXPECT_EQ(state->cache.inUse, 0u);
}

// Drawn into a GPU screen twice without changes the object's vertex buffer
// is built once; evicted, it is built again.
TEST_F(FxGpuTest, ObjectVertexBufferIsBuiltOnce) {
  FXCore *core = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  FXBuffer *screenBuffer = nullptr;
  ASSERT_EQ(FXCore_FXBuffer_create(&screenBuffer, width, height, 0, FXBUFFER_COLOUR), 1);
  screenBuffer->flags |= FXBUFFER_GPU_SCREEN;
  Vector c[4] = {{0, 30 * One, 0, One}, {40 * One, 30 * One, 0, One}, {40 * One, 0, 0, One},
                 {0, 0, 0, One}};
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  FXCore3D_Object *o = nullptr;
  ASSERT_EQ(FXCore3D_createQuad(&o, c, nullptr, colours, nullptr, 2, FXCORE3D_STYLE_FLAT), 1);
  Camera cam = {};
  Matrix_setIdentityMatrix(&cam.view);
  Matrix_setIdentityMatrix(&cam.projection);
  Matrix_setIdentityMatrix(&cam.viewport);
  FXCore_setCullMode(core, 0);

  Gpu_beginRendering();
  Gpu_clearScreen(0x000000FF);
  FXCore3D_drawObj(core, screenBuffer, o, &cam, nullptr, &screenBuffer->clip);
  Gpu_VertexBuffer *built = o->vertexBuffer;
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->vertexCount, 18 * 3);
  EXPECT_EQ(built->vertexFormat, AlienVertexFormat_XYZ | AlienVertexFormat_DiffuseCol);
  uint32_t hostBuffer = built->hostBuffer;
  FXCore3D_drawObj(core, screenBuffer, o, &cam, nullptr, &screenBuffer->clip);
  EXPECT_EQ(o->vertexBuffer, built);
  EXPECT_EQ(built->hostBuffer, hostBuffer);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "fx-object");
  // Object y grows upwards on the GPU: the quad covers the bottom 30 rows.
  EXPECT_EQ(at(shot, 10, height - 5)[0], 255);
  EXPECT_EQ(at(shot, 10, height - 5)[1], 0);
  EXPECT_EQ(at(shot, 50, height - 5)[0], 0);

  // Evicted: rebuilt on the next draw.
  Gpu_beginRendering();
  while (Gpu_Cache_evictLast(&state->cache, 0)) {
  }
  EXPECT_FALSE(Gpu_isCachedVertexBuffer(o->vertexBuffer));
  FXCore3D_drawObj(core, screenBuffer, o, &cam, nullptr, &screenBuffer->clip);
  EXPECT_TRUE(Gpu_isCachedVertexBuffer(o->vertexBuffer));
  FXCore3D_destroyObj(o);
  Gpu_endRendering();
  FXCore_FXBuffer_destroy(screenBuffer);
  FXCore_finalise(core);
}

} // namespace
