// Draws a laid-out page through the renderer: into a PNG file for the
// developer to look at ($KELDA_VIEW_PNG names the folder), or against a
// loose golden image kept beside the tests.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"

// Page 0 drawn at dpi into rgb (3 bytes a pixel, rows from the top).
inline void renderPage(Kelda_Context *ctx, Edr *doc, int dpi, std::vector<uint8_t> &rgb, int &w, int &h) {
  w = h = 0;
  Edr_Layout_Page *page = nullptr;
  ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
  BoundingBox pb = page->root->box;
  w = (int)(((int64_t)pb.x1 - pb.x0) * dpi / 65536);
  h = (int)(((int64_t)pb.y1 - pb.y0) * dpi / 65536);
  bool wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr, core = Render_slot(ctx)->renderer == nullptr;
  if (wasp) {
    ASSERT_EQ(Wasp_initialise(ctx), 0);
  }
  if (core) {
    ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
  }
  std::vector<uint16_t> pixels((size_t)w * h, 0xFFFF);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, w, h, Pixel_Format_b5g6r5, dpi, pixels.data()), 0);
  Renderer_Target target = {screen, nullptr, 0, 0};
  Renderer_Options o = {};
  o.flags = Renderer_Flag_NoShutdownTest;
  o.boxQuality = o.imageQuality = o.pathQuality = o.textQuality = 15;
  o.uiQuality = 5;
  o.waQuality = 10;
  Wasp_Transform view;
  Wasp_Transform_setId(&view);
  Wasp_Transform_translate(&view, -pb.x0, -pb.y0);
  EXPECT_EQ(DisplayCont_draw(ctx, page->root, &view, &target, &o), 0);
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  Wasp_Screen_destroy(screen);
  if (core) Edr_Renderer_finalise(ctx);
  if (wasp) Wasp_finalise(ctx);
  rgb.resize((size_t)w * h * 3);
  for (size_t i = 0; i < (size_t)w * h; i++) {
    uint16_t v = pixels[i];
    rgb[i * 3] = (uint8_t)((v >> 11) << 3);
    rgb[i * 3 + 1] = (uint8_t)(((v >> 5) & 63) << 2);
    rgb[i * 3 + 2] = (uint8_t)((v & 31) << 3);
  }
}

inline void writePng(const std::string &path, const std::vector<uint8_t> &rgb, int w, int h) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (int y = 0; y < h; y++) png_write_row(p, rgb.data() + (size_t)y * w * 3);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  fclose(f);
}

// An 8-bit RGB PNG into rgb; false when the file is missing or another kind.
inline bool readPng(const std::string &path, std::vector<uint8_t> &rgb, int &w, int &h) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  w = (int)image.width;
  h = (int)image.height;
  rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// Draws page 0 through the renderer at 48 dpi into $KELDA_VIEW_PNG/name.png.
inline void drawPage(Kelda_Context *ctx, Edr *doc, const char *name) {
  const char *dir = getenv("KELDA_VIEW_PNG");
  if (dir == nullptr) return;
  const int dpi = getenv("KELDA_VIEW_DPI") != nullptr ? atoi(getenv("KELDA_VIEW_DPI")) : 48;
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  renderPage(ctx, doc, dpi, rgb, w, h);
  writePng(std::string(dir) + "/" + name + ".png", rgb, w, h);
}

// Page 0 at 48 dpi against the golden image name.png of the test data:
// a pixel differs when a channel is more than 48 apart, and at most 2% of
// the pixels may. With $KELDA_UPDATE_GOLDEN set the golden is written.
inline void expectLikeGolden(Kelda_Context *ctx, Edr *doc, const char *name) {
  std::vector<uint8_t> rgb, golden;
  int w = 0, h = 0, gw = 0, gh = 0;
  renderPage(ctx, doc, 48, rgb, w, h);
  std::string path = std::string(KELDA_TEST_DATA_DIR) + "/" + name + ".png";
  if (getenv("KELDA_UPDATE_GOLDEN") != nullptr) writePng(path, rgb, w, h);
  ASSERT_TRUE(readPng(path, golden, gw, gh)) << path;
  ASSERT_EQ(gw * 10000 + gh, w * 10000 + h) << "size of " << name;
  size_t differ = 0;
  for (size_t i = 0; i < (size_t)w * h; i++)
    for (int c = 0; c < 3; c++)
      if (abs((int)rgb[i * 3 + c] - (int)golden[i * 3 + c]) > 48) {
        differ++;
        break;
      }
  EXPECT_LE(differ * 50, (size_t)w * h) << differ << " of " << (size_t)w * h << " pixels differ from " << name;
}
