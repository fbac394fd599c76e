// Helpers for the tiling tests: a synthetic numbered grid page, a tiling
// context without a worker (its locks do nothing off the soft threads) for
// tests that step the item and block logic directly, and screens to
// compose into.
#pragma once

#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/region/brush.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/tiling/tiling_blocks.h"
#include "libraries/render/tiling/tiling_container.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/render/tiling/tiling_item.h"
#include "libraries/render/tiling/tiling_tile.h"

// The page: 40-pixel numbered cells (a colour from the cell's number) with
// dark grid lines, at a 16.16 scale.
inline uint16_t TilingTest_pagePixel(int32_t x, int32_t y, int32_t scale = 0x10000) {
  int64_t dx = (int64_t)x * 0x10000 / scale, dy = (int64_t)y * 0x10000 / scale;
  if (dx % 40 == 0 || dy % 40 == 0)
    return 0x0841;
  uint32_t n = (uint32_t)(dx / 40) * 37 + (uint32_t)(dy / 40) * 101 + 5;
  return (uint16_t)(((n * 2654435761u) >> 8) | 0x2104);
}

// Writes the page into a b5g6r5 bitmap so that relative point (x, y) lands
// at (x + origin x, y + origin y), within clip.
inline void TilingTest_drawPage(Wasp_Bitmap *b, const Point *origin, const BoundingBox *clip,
                                int32_t scale = 0x10000) {
  BoundingBox c = {0, 0, b->width, b->height};
  if (clip)
    BoundingBox_intersect(&c, clip);
  for (int32_t y = c.y0; y < c.y1; y++)
    for (int32_t x = c.x0; x < c.x1; x++)
      *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) =
          TilingTest_pagePixel(x - origin->x, y - origin->y, scale);
}

// A screen over memory the test owns, cleared to a colour no page has.
struct TilingTest_Screen {
  enum : uint16_t { Blank = 0xF81F };
  std::vector<uint16_t> pixels;
  Wasp_Screen *screen = nullptr;
  TilingTest_Screen(Kelda_Context *ctx, int32_t w, int32_t h) : pixels((size_t)w * h, Blank) {
    EXPECT_EQ(Wasp_Screen_create(ctx, &screen, w, h, Pixel_Format_b5g6r5, 1, pixels.data()), 0);
  }
  ~TilingTest_Screen() { Wasp_Screen_destroy(screen); }
  void clear() { std::fill(pixels.begin(), pixels.end(), (uint16_t)Blank); }
  uint16_t at(int32_t x, int32_t y) const { return pixels[(size_t)y * screen->colour.width + x]; }
  // Writes the screen for a reader to look at; the file's path.
  std::string writePng(const char *name) const {
    int32_t w = screen->colour.width, h = screen->colour.height;
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
      uint16_t p = pixels[i];
      rgba[i * 4] = (unsigned char)(((p >> 11) & 31) * 255 / 31);
      rgba[i * 4 + 1] = (unsigned char)(((p >> 5) & 63) * 255 / 63);
      rgba[i * 4 + 2] = (unsigned char)((p & 31) * 255 / 31);
      rgba[i * 4 + 3] = 255;
    }
    std::string path = ::testing::TempDir() + "tiling-" + name + "-" + std::to_string(getpid()) + ".png";
    TabletPlatform_writePng(path.c_str(), rgba.data(), w, h, w * 4, 0);
    return path;
  }
  int blanks() const {
    int n = 0;
    for (uint16_t p : pixels)
      n += p == Blank;
    return n;
  }
  // Pixels that differ from the page seen through a window at (wx, wy) of
  // an extent at (ex, ey).
  int mismatches(int32_t wx, int32_t wy, int32_t ex, int32_t ey, int32_t scale = 0x10000) const {
    int n = 0;
    for (int32_t y = 0; y < screen->colour.height; y++)
      for (int32_t x = 0; x < screen->colour.width; x++)
        n += at(x, y) != TilingTest_pagePixel(x + wx - ex, y + wy - ey, scale);
    return n;
  }
};

// A tiling context record with a block pool and no worker, installed in the
// engine context for the test's lifetime.
class TilingDirect : public ::testing::Test {
public:
  Tiling_Context *ctx() { return &context; }
  Kelda_Context *kelda = nullptr;
  Tiling_Context context = {};
  Tiling_Context *saved = nullptr;

  void SetUp() override {
    kelda = KeldaTest_context();
    saved = Render_slot(kelda)->tiling;
    context.kelda = kelda;
    DblList_initialise(&context.items);
    DblList_initialise(&context.containers);
    context.threadPriority = 1;
    ASSERT_EQ(DispKit_Brush_create(kelda, &context.brush), 0);
    ASSERT_EQ(Wasp_Bitmap_createEmpty(&context.bmTmpIn), 0);
    ASSERT_EQ(Wasp_Bitmap_createEmpty(&context.bmTmpOut), 0);
    Render_slot(kelda)->tiling = &context;
  }
  void TearDown() override {
    Tiling_Blocks_destroy(context.blocks);
    Wasp_Screen_destroy(context.workScreen);
    Wasp_Bitmap_destroy(context.workBitmap);
    DispKit_Brush_destroy(context.brush);
    Wasp_Bitmap_destroy(context.bmTmpIn);
    Wasp_Bitmap_destroy(context.bmTmpOut);
    Render_slot(kelda)->tiling = saved;
  }
  void makeBlocks(int32_t w, int32_t h, int32_t count) {
    ASSERT_EQ(Tiling_Blocks_create(&context, w, h, count, &context.blocks), 0);
  }
  // Blocks with the work bitmap and screen jobs render into.
  void configure(int32_t side, int32_t count) {
    makeBlocks(side, side, count);
    ASSERT_EQ(Wasp_Bitmap_create(&context.workBitmap, side, side, Pixel_Format_b5g6r5, 1), 0);
    ASSERT_EQ(Wasp_Screen_createEmpty(kelda, &context.workScreen), 0);
    Wasp_Screen_alterBitmap(kelda, context.workScreen, context.workBitmap);
  }
public:
  // One job of the thread for a cell, run in place: 0 when the item's
  // handler succeeded.
  int job(Tiling_Item *item, int32_t column, int32_t row) {
    BoundingBox area;
    Tiling_Item_asyncBegin(item, column, row, context.workScreen, &area);
    int err = Tiling_Item_asyncProcess(item, &area, context.workScreen);
    Tiling_Item_asyncEnd(&item, column, row, &area, context.workScreen, err != 0 && err != 51);
    return err;
  }
  // The thread's choice for one item: 1 with the cell.
  int chooseOne(Tiling_Item *item, int urgent, int32_t *column, int32_t *row) {
    Tiling_Item_chooseSetup(item, urgent);
    if (Tiling_Item_chooseGetScore(item) == INT_MAX)
      return 0;
    return Tiling_Item_chooseSelect(item, column, row);
  }

protected:
};
