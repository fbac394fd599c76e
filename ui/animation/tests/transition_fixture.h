// Two test pictures, a screen and a drawing context for running transition
// modules in process at exact progress, and a PNG dump of the screen
// ($KELDA_VIEW_PNG/<name>.png when that is set).
#pragma once

#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/transitions/transition_common.h"

// The pictures every transition test uses; the golden script draws the same.
inline uint16_t incomingPixel(int x, int y) {
  // Blue is always 31 here and always 0 in the outgoing picture, so no pixel can match both. Red
  // changes with each column and green with each row, so a picture drawn one pixel off shows up.
  return (uint16_t)(((x * 7) & 31) << 11 | ((y * 5) & 63) << 5 | 31);
}
inline uint16_t outgoingPixel(int x, int y) {
  // The axes are exchanged against the incoming picture: red falls by 1 per row and repeats after
  // 32 rows, green rises by 3 per column and repeats after 64 columns.
  return (uint16_t)((31 - (y & 31)) << 11 | ((x * 3) & 63) << 5);
}

// Owns the pixel buffers and the objects made over them. Pass it by reference: the destructor
// destroys raw pointers that a copy would share.
struct TransitionRig {
  int w, h;          // pictures
  int W, H;          // screen
  int ox = 0, oy = 0; // destination origin (y up)
  int rowPixels;      // colour pixels from one screen row to the next
  int alphaStride;    // bytes from one alpha row to the next
  std::vector<uint16_t> inPixels, outPixels, screenPixels;
  std::vector<uint8_t> inMaskBytes, outMaskBytes, screenAlpha;
  Wasp_Bitmap *in = nullptr, *out = nullptr, *inMask = nullptr, *outMask = nullptr;
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext *dc = nullptr;

  // A screen size of 0 takes the picture's size on that axis.
  TransitionRig(int pw, int ph, int sw = 0, int sh = 0, bool masks = false, bool screenAlphaPlane = false)
      : w(pw), h(ph), W(sw ? sw : pw), H(sh ? sh : ph) {
    // The stride is in bytes and a 5-6-5 pixel takes two. It can be more than W pixels, so screen
    // rows are indexed with rowPixels, never W.
    rowPixels = (int)(Wasp_Bitmap_naturalStride(W, Pixel_Format_b5g6r5) / 2);
    alphaStride = (int)Wasp_Bitmap_naturalStride(W, Pixel_Format_g8);
    inPixels.resize((size_t)w * h);
    outPixels.resize((size_t)w * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        inPixels[(size_t)y * w + x] = incomingPixel(x, y);
        outPixels[(size_t)y * w + x] = outgoingPixel(x, y);
      }
    // The picture rows are packed, w * 2 bytes each, unlike the screen's. EXPECT is used because
    // gtest's fatal assertions cannot stand in a constructor.
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&in, w, h, Pixel_Format_b5g6r5, 96, inPixels.data(), w * 2), 0);
    EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&out, w, h, Pixel_Format_b5g6r5, 96, outPixels.data(), w * 2), 0);
    if (masks) {
      inMaskBytes.assign((size_t)w * h, 255);
      outMaskBytes.assign((size_t)w * h, 255);
      EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&inMask, w, h, Pixel_Format_g8, 96, inMaskBytes.data(), w), 0);
      EXPECT_EQ(Wasp_Bitmap_createFromPaddedBlock(&outMask, w, h, Pixel_Format_g8, 96, outMaskBytes.data(), w), 0);
    }
    // The fill has blue 20, so an untouched pixel matches neither picture and census counts it as
    // other.
    screenPixels.assign((size_t)rowPixels * H, 0x1234);
    if (screenAlphaPlane) {
      screenAlpha.assign((size_t)alphaStride * H, 0);
      EXPECT_EQ(Wasp_Screen_createAlpha(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, 96,
                                        screenPixels.data(), Pixel_Format_g8, screenAlpha.data()), 0);
    } else {
      EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, 96,
                                   screenPixels.data()), 0);
    }
    dc = Unidisp_WaspContext_create();
    dc->screen = screen;
    dc->clip = nullptr;
  }
  // The context goes first because it points at the screen. Without masks the loop also passes
  // null pointers to Wasp_Bitmap_destroy.
  ~TransitionRig() {
    Unidisp_WaspContext_destroy(dc);
    Wasp_Screen_destroy(screen);
    for (Wasp_Bitmap *b : {in, out, inMask, outMask}) Wasp_Bitmap_destroy(b);
  }
  // Fills in place: the screen draws straight into this vector's storage, so it must not be
  // resized.
  void clearScreen(uint16_t v = 0x1234) { std::fill(screenPixels.begin(), screenPixels.end(), v); }
  // Screen pixel at memory column x, memory row y.
  uint16_t at(int x, int y) const { return screenPixels[(size_t)y * rowPixels + x]; }
  // Valid only for a rig built with screenAlphaPlane; otherwise the vector is empty.
  uint8_t alphaAt(int x, int y) const { return screenAlpha[(size_t)y * alphaStride + x]; }

  // Returns null when the module sets no data, with the result code in rc if asked for. The caller
  // hands the data back to destroy with the same id.
  void *create(int id, int32_t parameter, int32_t steps = 60, void *extra = nullptr, int *rc = nullptr) {
    void *data = nullptr;
    // The two nulls after the masks are the places for GPU textures; this rig supplies bitmaps.
    int r = FluxTransition_ops(id)->create(&data, (uint32_t)parameter, steps, extra, in, inMask, out, outMask,
                                           nullptr, nullptr, w, h, w, h, KeldaTest_context());
    if (rc != nullptr) *rc = r;
    return data;
  }
  void destroy(int id, void *data) { FluxTransition_ops(id)->destroy(data, KeldaTest_context()); }
  // Progress runs from 0 to 0x10000, so 0x8000 is half way.
  void setProgress(int id, void *data, int32_t p) {
    FluxTransition_ops(id)->setProgress(data, KeldaTest_context(), p, dc);
  }
  int advance(int id, void *data) { return FluxTransition_ops(id)->advance(data, KeldaTest_context(), dc); }
  int skip(int id, void *data) { return FluxTransition_ops(id)->skip(data, KeldaTest_context()); }
  // One frame of a fresh module at progress p.
  void frame(int id, int32_t parameter, int32_t p) {
    // A new module each time keeps state from earlier frames out. The screen is not cleared, so
    // pixels the module leaves alone keep their old content.
    void *data = create(id, parameter);
    ASSERT_NE(data, nullptr) << "parameter " << std::hex << parameter;
    setProgress(id, data, p);
    destroy(id, data);
  }
  // Counts screen pixels (inside the picture box at the origin) equal to
  // the incoming, the outgoing picture, or neither.
  void census(int *inCount, int *outCount, int *other) const {
    *inCount = *outCount = *other = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint16_t v = at(x, y);
        if (v == incomingPixel(x, y))
          ++*inCount;
        else if (v == outgoingPixel(x, y))
          ++*outCount;
        else
          ++*other;
      }
  }
  void png(const std::string &name) const {
    const char *dir = getenv("KELDA_VIEW_PNG");
    if (dir == nullptr) return;
    FILE *f = fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb");
    if (f == nullptr) return;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_init_io(p, f);
    png_set_IHDR(p, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<uint8_t> row((size_t)W * 3);
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        uint16_t v = at(x, y);
        // The low bits stay zero, so full red 31 becomes 248 rather than 255 and white comes out
        // slightly grey.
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
};
