// Shared by the renderer tests: a b5g6r5 screen at 96 dpi with its target
// and default options, document units per pixel, a font set-up over the
// installed Liberation Sans, and golden-image comparison.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/renderer.h"

constexpr int32_t kDpi = 96;

// Document units (1/65536 inch) of n pixels at 96 dpi.
inline int32_t px(int32_t n) { return (int32_t)((int64_t)n * 65536 / kDpi); }

Renderer_Options RenderTest_defaultOptions();

// A screen of w × h b5g6r5 pixels cleared to white, and its target.
struct RenderScreen {
  Kelda_Context *ctx = KeldaTest_context();
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> pixels;
  Renderer_Target target = {};
  Renderer_Options options = RenderTest_defaultOptions();
  int w, h;
  bool startedWasp = false, startedCore = false;

  RenderScreen(int width, int height);
  ~RenderScreen();
  void clear(uint16_t colour = 0xFFFF);
  // The pixel at column x of row y counted from the bottom (screens are y-up).
  uint16_t at(int x, int y) const;
  int countNot(uint16_t colour) const;
  std::string writePng(const std::string &name) const;
  // Compares with libraries/render/tests/golden/<name>.png; with
  // KELDA_UPDATE_GOLDEN set, writes the golden instead.
  void expectGolden(const std::string &name) const;
};

// Sets the screen's figure to the outline of box b (document units) under
// view, as a box's own outline is filled (level 3, non-zero), runs draw on
// it, then clears the figure and frees the outline.
void RenderTest_withBoxOutline(RenderScreen &screen, const BoundingBox &b, const Wasp_Transform &view,
                               const std::function<void(Wasp_Figure *)> &draw);

// Liberation Sans installed as the only font of the engine; skips the test
// when the font is not installed.
struct RenderFonts {
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;
  struct Url *url = nullptr, *engineUrl = nullptr;
  struct Pal_Properties *savedProperties = nullptr;
  struct Font_Context *savedFonts = nullptr;
  bool ownProperties = false, ready = false;
  Font_Handle *font = nullptr;
  Layout_TextAttrs attrs = {};

  // 0 and a font open at size points, or 1 when fonts are missing.
  int start(int32_t size);
  ~RenderFonts();
};

// Colour words (red, green, blue, opacity bytes from the lowest).
inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return r | g << 8 | b << 16 | a << 24;
}
inline uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
  return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
