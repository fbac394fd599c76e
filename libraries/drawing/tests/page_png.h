// Draws a laid-out page through the renderer into a PNG file, for the
// developer to look at: nothing happens unless $KELDA_VIEW_PNG names a
// folder.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/display_cont.h"
#include "libraries/render/renderer.h"

// Draws page 0 through the renderer at 48 dpi into $KELDA_VIEW_PNG/name.png.
inline void drawPage(Kelda_Context *ctx, Edr *doc, const char *name) {
  const char *dir = getenv("KELDA_VIEW_PNG");
  if (dir == nullptr) return;
  Edr_Layout_Page *page = nullptr;
  ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
  BoundingBox pb = page->root->box;
  const int dpi = getenv("KELDA_VIEW_DPI") != nullptr ? atoi(getenv("KELDA_VIEW_DPI")) : 48;
  int w = (int)(((int64_t)pb.x1 - pb.x0) * dpi / 65536), h = (int)(((int64_t)pb.y1 - pb.y0) * dpi / 65536);
  bool wasp = ctx->edgeTuning == nullptr, core = ctx->renderer == nullptr;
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
  FILE *f = fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint16_t v = pixels[(size_t)y * w + x];
      row[x * 3] = (uint8_t)((v >> 11) << 3);
      row[x * 3 + 1] = (uint8_t)(((v >> 5) & 63) << 2);
      row[x * 3 + 2] = (uint8_t)((v & 31) << 3);
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  fclose(f);
}

