// Shared by the display and compositing tests: an in-memory host screen,
// a rectangle client whose colour and transparency can change, and a
// painter that draws the expected picture directly.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/region/brush.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

// The host side of a display: one b5g6r5 buffer (and optionally an alpha
// and a right-eye buffer), the rectangles it was told about, lock counts.
struct TestHost {
  int width = 0, height = 0;
  std::vector<uint16_t> colour;
  std::vector<uint8_t> alpha;
  std::vector<uint16_t> right;
  bool useAlpha = false, useRight = false, failLock = false;
  int locks = 0, unlocks = 0;
  std::vector<BoundingBox> reported; // x, y, x + w, y + h in buffer memory

  TestHost(int w, int h) : width(w), height(h), colour((size_t)w * h, 0x1234) {
    alpha.assign((size_t)((w + 3) & ~3) * h, 0);
    right.assign((size_t)w * h, 0);
  }
  static void *lock(void *user) {
    TestHost *t = (TestHost *)user;
    if (t->failLock)
      return nullptr;
    t->locks++;
    return t->colour.data();
  }
  static void unlock(void *user, UnidispDisplay *) { ((TestHost *)user)->unlocks++; }
  static void update(void *user, int x, int y, int w, int h) {
    ((TestHost *)user)->reported.push_back(BoundingBox{x, y, x + w, y + h});
  }
  static void *alphaBuffer(void *user) {
    TestHost *t = (TestHost *)user;
    return t->useAlpha ? t->alpha.data() : nullptr;
  }
  static void *rightBuffer(void *user) {
    TestHost *t = (TestHost *)user;
    return t->useRight ? t->right.data() : nullptr;
  }
  bool insideReported(int x, int y) const {
    for (const BoundingBox &b : reported)
      if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
        return true;
    return false;
  }
};

// A rectangle of one colour: a plane fill when opaque, a blend otherwise.
// It counts its renders and the pixels it was asked to paint.
struct TestRect {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  IUnidispChangeMan changeMan;
  DispKit_Brush *brush;
  uint32_t colour; // red in the low byte
  int transparent;
  int renders = 0;
  int64_t painted = 0;
  int lastHadChange = 0;
  std::vector<BoundingBox> clips; // every clip rendered, when logging
  bool logClips = false;

  void setBrush() const {
    if (transparent)
      DispKit_Brush_setPlainBlend(brush, colour, 0x90);
    else
      DispKit_Brush_setPlaneFill(brush, colour);
  }
};

TestRect *TestRect_create(Kelda_Context *ctx, uint32_t colour, int transparent);
void TestRect_destroy(TestRect *r);
// Paints r's colour into box of bitmap as its render would.
void TestRect_paint(TestRect *r, Wasp_Bitmap *bitmap, const BoundingBox *box);

// Writes the display's pixels (as shown, after rotation) to an RGB file
// beside the test when DISPLAY_TEST_DUMP names a folder.
void TestDump(const char *name, const Wasp_Bitmap *bitmap);
