// Test clients for the display effects: a content client that paints
// rectangles relative to its origin (and records what it was asked), and a
// manager that records what its clients tell it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

struct Kelda_Context;

// A manager that records the calls of its clients and answers extents from
// what they were placed or moved at.
struct RecordingManager {
  UnidispClient base;
  IUnidispManClient manClient;
  std::vector<std::string> calls; // "update", "transparency", "move", "add", "pan", "remove"
  bool hasExtent = true;
  Point origin{0, 0};
  BoundingBox extent{0, 0, 0, 0};
  Point movedOrigin{0, 0};
  BoundingBox movedExtent{0, 0, 0, 0};
  int count(const char *what) const;
};
void RecordingManager_init(RecordingManager *m);

// One rectangle relative to the client's origin; colour red in the low
// byte, alpha 255 opaque.
struct PatternRect {
  BoundingBox box;
  uint32_t colour;
  uint32_t alpha;
};

struct PatternClient {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  IUnidispExtent extent;
  IUnidispGpu gpu;
  bool answersGpu = false;
  bool drawsOnGpu = false; // draws its rectangles itself on GPU screens
  bool answersShowing = true;
  std::vector<PatternRect> rects;
  int transparent = 0;
  int renders = 0;
  int failRender = 0; // the error the next renders return
  int lastOpacity = -1;
  Point lastOrigin{0, 0};
  int hits = 0;
  Point lastHit{0, 0};
  Point origin{0, 0};
  BoundingBox area{0, 0, 0, 0};
  std::vector<BoundingBox> moves; // every extent it was moved to
  int destroyed = 0;
};
// A client with one opaque rectangle of w x h in colour, shown at its
// origin (x, y) with area (x, y, x + w, y + h).
void PatternClient_init(PatternClient *c, int x, int y, int w, int h, uint32_t colour);

// Pixel (x, y) of a b5g6r5 or r8g8b8x8 screen as shown (rotated display
// coordinates, y down), as 0xRRGGBB.
uint32_t TestScreen_pixel(Wasp_Screen *screen, int x, int y);
// A screen of w x h (stored) in the format, cleared to colour (0xRRGGBB).
Wasp_Screen *TestScreen_create(Kelda_Context *ctx, int w, int h, int format, int rotation,
                               uint32_t colour);
// Writes the screen as shown to $EFFECTS_TEST_DUMP/<name>.ppm when set.
void TestScreen_dump(Wasp_Screen *screen, const char *name);
