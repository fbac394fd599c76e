// The GPU layer, headless on the host's EGL back-end, beside the raw work:
// premultiplied conversion beside memcpy of the same bytes, texture creation
// beside a raw glTexImage2D of the same pixels, and a model draw of a
// textured quad beside the raw GLES calls.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Times three jobs of the GPU layer, premultiplying an upload, creating a texture and drawing a
// model, each paired with raw work on data of the same size. The texture and draw benchmarks first
// call gpuUp, which starts the headless platform once and remembers the outcome; the premultiply
// pair runs without it. In the GPU loops glFinish waits for the commands to complete, so finished
// work is timed rather than queued work. The raw peers sit between the same begin and end calls of
// the layer as their partners.
const int Side = 1024, TextureSide = 512, Screen = 256;

// The headless GPU and the layer, started once.
bool gpuUp() {
  // -1 means not tried, 0 failed, 1 running. It drops to 0 before the first attempt, so an early
  // return below is remembered and later calls fail at once without trying again.
  static int up = -1;
  if (up >= 0) return up == 1;
  up = 0;
  Alien_Context *ac = KeldaTest_host();
  Kelda_Context *ctx = KeldaTest_context();
  TabletPlatform_Options options = {};
  options.backend = TabletPlatform_Backend_Headless;
  options.width = Screen;
  options.height = Screen;
  if (TabletPlatform_initialise(&options) != 0 || Tablet_initialiseOpenGLES(ac) != 0) return false;
  if (ctx->properties == nullptr)
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"gpu-bench");
  // Set before Gpu_initialise, so the property is already in place while the layer starts.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_gpuRendering", 1, 0);
  if (Gpu_initialise(ctx) != 0) return false;
  up = 1;
  return true;
}

std::vector<uint16_t> colourPlane(int w, int h) {
  std::vector<uint16_t> c((size_t)w * h);
  // Multiplying by a large odd constant gives varied but repeatable pixels. The cast keeps 16 bits
  // of the shifted product: index 1 gives 20737779, stored as 28403.
  for (size_t i = 0; i < c.size(); i++) c[i] = (uint16_t)(i * 2654435761u >> 7);
  return c;
}

void BM_Premultiply(benchmark::State &st) {
  std::vector<uint16_t> colour = colourPlane(Side, Side);
  std::vector<uint8_t> alpha((size_t)Side * Side);
  for (size_t i = 0; i < alpha.size(); i++) alpha[i] = (uint8_t)(i * 7);
  std::vector<uint32_t> out((size_t)Side * Side);
  for (auto _ : st) {
    Gpu_premultiplyUpload(colour.data(), alpha.data(), out.data(), Side, Side, Side, Side, Side);
    benchmark::DoNotOptimize(out.data());
  }
  // Three bytes a pixel are read, two of colour and one of alpha. The memcpy peer moves the same
  // count, so the two rates compare directly.
  st.SetBytesProcessed((int64_t)st.iterations() * Side * Side * 3);
}
BENCHMARK(BM_Premultiply);

void BM_PremultiplyMemcpyPeer(benchmark::State &st) {
  std::vector<uint8_t> in((size_t)Side * Side * 3), out((size_t)Side * Side * 3);
  for (auto _ : st) {
    memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed((int64_t)st.iterations() * Side * Side * 3);
}
BENCHMARK(BM_PremultiplyMemcpyPeer);

void BM_CreateTexture(benchmark::State &st) {
  if (!gpuUp()) return st.SkipWithError("no headless GPU");
  std::vector<uint16_t> colour = colourPlane(TextureSide, TextureSide);
  Wasp_Bitmap *bitmap = nullptr;
  Wasp_Bitmap_createFromPaddedBlock(&bitmap, TextureSide, TextureSide, Pixel_Format_b5g6r5, 96,
                                    colour.data(), TextureSide * 2);
  Gpu_beginTextureUpdate();
  for (auto _ : st) {
    // Creating and destroying are both timed, as in the raw peer, and no textures pile up over the
    // iterations.
    Gpu_Texture *t = Gpu_createTextureFromWaspBitmap(bitmap, nullptr, nullptr);
    glFinish();
    Gpu_destroyTexture(t);
  }
  Gpu_endTextureUpdate();
  Wasp_Bitmap_destroy(bitmap);
}
BENCHMARK(BM_CreateTexture);

void BM_CreateTextureRawPeer(benchmark::State &st) {
  if (!gpuUp()) return st.SkipWithError("no headless GPU");
  std::vector<uint16_t> colour = colourPlane(TextureSide, TextureSide);
  Gpu_beginTextureUpdate();
  for (auto _ : st) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The plane is already in 5-6-5 layout, so GL reads it as it stands. Its rows of 1024 bytes
    // fit GL's default four-byte row alignment.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, TextureSide, TextureSide, 0, GL_RGB,
                 GL_UNSIGNED_SHORT_5_6_5, colour.data());
    glFinish();
    glDeleteTextures(1, &name);
  }
  Gpu_endTextureUpdate();
}
BENCHMARK(BM_CreateTextureRawPeer);

void BM_DrawModel(benchmark::State &st) {
  if (!gpuUp()) return st.SkipWithError("no headless GPU");
  std::vector<uint16_t> colour = colourPlane(TextureSide, TextureSide);
  Gpu_beginRendering();
  Gpu_Texture *t = Gpu_createTexture(colour.data(), nullptr, TextureSide, TextureSide, TextureSide,
                                     TextureSide, 0, 0, nullptr);
  Gpu_VertexBuffer *vb = Gpu_createVertexBufferForTexture(t, 0, 0, Screen, Screen);
  Gpu_Model model = {};
  MatrixF_setIdentityMatrix((MatrixF *)&model.transform);
  model.texture = t;
  model.vertexBuffer = vb;
  model.colour = 0xFFFFFFFF;
  model.primitiveType = AlienPrimitiveType_TriangleStrip;
  for (auto _ : st) {
    // The model never changes, yet it is set on each pass so that state setting is timed, as the
    // raw peer also repeats its state calls.
    Gpu_setEntireModel(&model);
    Gpu_drawModel(model.primitiveType);
    glFinish();
  }
  // The model set last points at vb and t, so it is replaced by null before they are destroyed.
  Gpu_setEntireModel(nullptr);
  Gpu_destroyVertexBuffer(vb);
  Gpu_destroyTexture(t);
  Gpu_endRendering();
}
BENCHMARK(BM_DrawModel);

void BM_DrawModelRawPeer(benchmark::State &st) {
  if (!gpuUp()) return st.SkipWithError("no headless GPU");
  std::vector<uint16_t> colour = colourPlane(TextureSide, TextureSide);
  float s = (float)Screen, u = (float)Screen / TextureSide;
  // Four strip vertices of five floats: x, y, z, then the texture coordinates. The quad is 256
  // wide and the texture 512, so u is 0.5 and one texel covers one unit. The second coordinate
  // runs against y: it is 0.5 at y = 0 and 0 at y = 256.
  float vertices[] = {0, 0, 0, 0, u, s, 0, 0, u, u, 0, s, 0, 0, 0, s, s, 0, u, 0};
  Gpu_beginRendering();
  GLuint name = 0, buffer = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, TextureSide, TextureSide, 0, GL_RGB,
               GL_UNSIGNED_SHORT_5_6_5, colour.data());
  // GL's default minification filter needs mipmaps. With only level 0 loaded the texture would be
  // incomplete and would not be applied.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  for (auto _ : st) {
    GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(identity);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With a buffer bound, the pointer arguments are byte offsets into it, so the bind has to come
    // first. The stride of 20 is five floats, and the texture coordinates start at 12, after
    // three.
    glVertexPointer(3, GL_FLOAT, 20, (void *)0);
    glTexCoordPointer(2, GL_FLOAT, 20, (void *)12);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  glDeleteBuffers(1, &buffer);
  glDeleteTextures(1, &name);
  Gpu_endRendering();
}
BENCHMARK(BM_DrawModelRawPeer);

} // namespace
