// Brushes: a reusable paint source that fills a box of a bitmap with a
// colour (opaque or blended), copies a box from another bitmap, or moves
// pixels within the bitmap. Boxes are given in the bitmap's rotated,
// on-screen coordinates (y down); the brush hides the rotation.
#pragma once

#include <stdint.h>

struct BoundingBox;
struct Kelda_Context;
struct Wasp_Bitmap;
struct Wasp_Screen;

enum { DispKit_Brush_BlockCopy = 0, DispKit_Brush_Colour = 1, DispKit_Brush_Bitmap = 2 };

struct DispKit_Brush {
  Kelda_Context *engine;
  int mode;
  Wasp_Screen *screen; // re-pointed at the target on each paint
  Wasp_Bitmap *view;   // a view onto the painted box; owns no pixels
  const Wasp_Bitmap *source;
  uint32_t colour; // r8g8b8x8, red in the low byte
  uint32_t alpha;
  int32_t x, y;
};

int DispKit_Brush_create(Kelda_Context *engine, DispKit_Brush **brush);
void DispKit_Brush_destroy(DispKit_Brush *brush);
void DispKit_Brush_setPlaneFill(DispKit_Brush *brush, uint32_t colour);
void DispKit_Brush_setPlainBlend(DispKit_Brush *brush, uint32_t colour, uint32_t alpha);
// Source pixel (0, 0) lands at (x, y) of the target; the source is not owned.
void DispKit_Brush_setBitmapFill(DispKit_Brush *brush, const Wasp_Bitmap *source, int32_t x,
                                 int32_t y);
// Paint moves pixels by (dx, dy) within the target.
void DispKit_Brush_setBlockCopy(DispKit_Brush *brush, int32_t dx, int32_t dy);
int DispKit_Brush_paint(DispKit_Brush *brush, Wasp_Bitmap *target, const BoundingBox *box);
