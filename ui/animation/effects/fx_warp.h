// Warp grids: a grid of points, each with a position in the drawn area and
// a texture coordinate in a source picture, drawn as textured triangles
// (four per cell, meeting at the cell's centre), so that moving the points
// deforms the picture. Positions and texture coordinates are 16.16 pixels.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct FXBuffer;
struct FXCore;
struct Wasp_Screen;

struct FX_WarpPoint {
  int32_t x, y;  // position
  int32_t spare0;
  int32_t u, v;  // texture coordinate
  int32_t spare1[3];
};

struct FX_Warp {
  int32_t originX, originY; // of the source, 0
  FX_WarpPoint *points;     // columns × rows, row by row
  FXBuffer *source;         // not owned
  int32_t columns, rows;
  int32_t width, height;    // of the drawn area, pixels
  int32_t circleX, circleY, circleRadius, circleState;
};

// A grid reset to the regular one, or null when memory is exhausted or the
// counts are not 1 to 256 each.
FX_Warp *FX_Warp_create(FXCore *context, int32_t width, int32_t height, int32_t columns, int32_t rows,
                        int32_t radius, FXBuffer *source);
void FX_Warp_reset(FXCore *context, FX_Warp *grid);
// Point index at the whole pixel point (x, y); out-of-range indices ignored.
void FX_Warp_setGridPoint(FX_Warp *grid, int32_t index, const Point *point);
// The point nearest (x, y) (the first on a tie); -1 for an empty grid.
int32_t FX_Warp_findGridPoint(const FX_Warp *grid, int32_t x, int32_t y);
int32_t FX_Warp_countPoints(const FX_Warp *grid);
// Draws the source through the grid with its top-left at (x, y) (display
// coordinates of screen when one is given, else the target's), clipped.
// Nothing with fewer than two rows or columns.
void FX_Warp_warp(FXCore *context, FX_Warp *grid, FXBuffer *target, int32_t x, int32_t y, const BoundingBox *clip,
                  const Wasp_Screen *screen);
void FX_Warp_destroy(FX_Warp *grid);

// Editing. The selection circle (centre and radius in pixels, state 0 to 3).
void FX_Warp_setSelectionCirclePos(FX_Warp *grid, int32_t x, int32_t y);
void FX_Warp_getSelectionCirclePos(const FX_Warp *grid, int32_t *x, int32_t *y);
void FX_Warp_setSelectionCircleRadius(FX_Warp *grid, int32_t radius);
int32_t FX_Warp_getSelectionCircleRadius(const FX_Warp *grid);
void FX_Warp_setSelectionCircleState(FX_Warp *grid, int32_t state);
int32_t FX_Warp_getSelectionCircleState(const FX_Warp *grid);
// Points inside the selection circle move towards its centre (implode) or
// away from it (explode), by up to 0.75 pixel, most near the centre for
// explode and near the rim for implode.
void FX_Warp_implodePoints(FX_Warp *grid);
void FX_Warp_explodePoints(FX_Warp *grid);
// Points within radius of centre move by (mx, my) × 0.75 × (1 − d ÷ radius).
void FX_Warp_moveGridPoints(FX_Warp *grid, const Point *centre, int32_t radius, int32_t mx, int32_t my);
// Overlays: the grid's lines, its points as small squares, the selection
// circle (with arrows for the explode and implode states).
void FX_Warp_drawLines(FXCore *context, const FX_Warp *grid, FXBuffer *target, uint32_t colour);
void FX_Warp_drawPoints(FXCore *context, const FX_Warp *grid, FXBuffer *target, uint32_t colour, int32_t x,
                        int32_t y, const BoundingBox *clip);
void FX_Warp_drawSelectionCircle(FXCore *context, const FX_Warp *grid, FXBuffer *target);
