// Helpers of the GPU and window tests: reading a PNG back and drawing a
// textured quad through the GPU service.
#pragma once

#include <dlfcn.h>
#include <glob.h>
#include <png.h>
#include <stdio.h>

#include <vector>

#include "libraries/platform/alien_gpu.h"

// Keeps Mesa's software driver loaded for the life of the test program, so
// that what it leaks at exit is reported against its own name (and matched
// by the suppressions file) rather than against an unloaded, unknown module.
inline void TestGpu_keepDriverLoaded(void) {
  static bool done = false;
  if (done) return;
  done = true;
  glob_t found;
  if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &found) != 0) return;
  for (size_t i = 0; i < found.gl_pathc; i++)
    dlopen(found.gl_pathv[i], RTLD_LAZY | RTLD_NODELETE);
  globfree(&found);
}

struct TestImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb; // rows top to bottom
  const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// Reads an 8-bit RGB PNG; false when it cannot.
inline bool TestImage_read(const char *path, TestImage *image) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGB;
  image->width = (int)png.width;
  image->height = (int)png.height;
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  bool ok = png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

// A 2x2 texture, rows bottom to top: red, green / blue, white.
inline unsigned TestGpu_makeQuadTexture(Alien_Context *ac) {
  static unsigned char pixels[] = {255, 0,   0,   255, 0,   255, 0,   255,
                                   0,   0,   255, 255, 255, 255, 255, 255};
  return AlienGpu_createImage(ac, QuarelScreenFormat_r8g8b8x8, 2, 2, pixels);
}

// Draws the texture over the whole screen (width x height) as a strip.
inline void TestGpu_drawQuad(Alien_Context *ac, unsigned texture, float width, float height) {
  float vertices[] = {0,     0,      0, 0, 0, width, 0,      0, 1, 0,
                      0,     height, 0, 0, 1, width, height, 0, 1, 1};
  AlienVertexFormat format = (AlienVertexFormat)(AlienVertexFormat_XYZ | AlienVertexFormat_TexUV);
  unsigned vb = AlienGpu_createVertexBuffer(ac, format, 4, sizeof vertices, vertices);
  AlienGpu_setModelColour(ac, 0xFFFFFFFF);
  AlienGpu_setModelTexture(ac, texture);
  AlienGpu_setModelVertexBuffer(ac, vb, format, 4);
  AlienGpu_drawModel(ac, AlienPrimitiveType_TriangleStrip);
  AlienGpu_setModelVertexBuffer(ac, 0, format, 0);
  AlienGpu_setModelTexture(ac, 0);
  AlienGpu_destroyVertexBuffer(ac, vb);
}

// The four corners of a screenshot (away from the filtered seams) match the
// quad's texture.
inline void TestGpu_expectQuadrants(const TestImage &image) {
  int w = image.width, h = image.height;
  struct {
    int x, y;
    unsigned char r, g, b;
  } expected[] = {
      {w / 8, h / 8, 0, 0, 255},             // top left: blue
      {7 * w / 8, h / 8, 255, 255, 255},     // top right: white
      {w / 8, 7 * h / 8, 255, 0, 0},         // bottom left: red
      {7 * w / 8, 7 * h / 8, 0, 255, 0},     // bottom right: green
  };
  for (const auto &e : expected) {
    const unsigned char *p = image.at(e.x, e.y);
    EXPECT_NEAR(p[0], e.r, 2) << e.x << "," << e.y;
    EXPECT_NEAR(p[1], e.g, 2) << e.x << "," << e.y;
    EXPECT_NEAR(p[2], e.b, 2) << e.x << "," << e.y;
  }
}
