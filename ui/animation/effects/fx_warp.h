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
