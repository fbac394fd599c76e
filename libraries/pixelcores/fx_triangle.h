// FX triangles: the set-up every triangle passes through (corner order, edge
// flags, edge slopes and attribute gradients in 16.16) and the flat and
// Gouraud walkers.
//
// Walking conventions shared by the walkers: edges start at the top corner's
// x × 65536 (no half-pixel offset), rows from the top row to the bottom
// row excluded, pixels from xl >> 16 up to but excluding xr >> 16, within the
// clip (x1, y1 exclusive). Attributes start each span at the left edge's
// values. Depth: smaller is nearer; a pixel passes when its depth is
// strictly less than the stored one, which it then replaces.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct FXBuffer;
struct FXCore;

struct FXCore3D_ScreenVertex {
  int32_t x, y; // whole pixels
  int32_t z;    // 16.16
  int32_t u, v; // whole texels
  uint8_t colour[4]; // r, g, b, a
};

// Render styles a triangle can be drawn in.
enum {
  FXCore3D_Style_Flat = 2,
  FXCore3D_Style_Gouraud = 4,
  FXCore3D_Style_FlatLit = 10,
  FXCore3D_Style_Textured = 34,
  FXCore3D_Style_ScreenTextured = 66
};

// Attributes interpolated across a triangle.
enum { FX_TriAttr_Z = 0, FX_TriAttr_R, FX_TriAttr_G, FX_TriAttr_B, FX_TriAttr_A, FX_TriAttr_U,
       FX_TriAttr_V, FX_TriAttr_Count };

struct FX_TriSetup {
  FXCore3D_ScreenVertex p[3]; // sorted: top, middle, bottom
  unsigned edgeFlags;         // bit 0 edge 0→1, bit 1 edge 1→2, bit 2 edge 2→0
  int64_t rows[2];            // rows of the upper part, rows of the whole triangle
  int64_t edgeSlopes[3];      // P0→P1, P0→P2, P1→P2 (16.16 x per row)
  int32_t middleWidth;
  // Per row along the left edge (upper and lower part) and per pixel to the
  // right, in running units: depth with 32 fractional bits, others 16.16.
  // 64-bit, so that steep slopes and far corners do not wrap.
  int64_t leftSlopes[2][FX_TriAttr_Count];
  int64_t gradients[FX_TriAttr_Count];
};

// Sorts the corners (and their edge flags) and computes the slopes and
// gradients; 0 when all three corners lie on one row (nothing to draw).
int FX_Tri_setup(const FXCore3D_ScreenVertex triangle[3], unsigned edgeFlags, FX_TriSetup *out);

// What a walker draws into.
struct FX_TriTarget {
  FXBuffer *buffer;
  BoundingBox clip; // limited to the buffer
  const FXCore *core;
  uint32_t colour; // 0xAABBGGRR (flat walkers; its alpha for the alpha walkers)
};

void FX_Tri_drawCol(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawColAlpha(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawColAlphaBlended(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawColStencilBuf(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawColZBuf(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawGour(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawGourAlpha(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawGourAlphaBlended(const FX_TriSetup *s, const FX_TriTarget *t);
void FX_Tri_drawGourZBuf(const FX_TriSetup *s, const FX_TriTarget *t);

// Draws one triangle in a render style, choosing the walker from the
// style, the colour's alpha and the core's state; textured styles without a
// texture are drawn as flat colour. Null buffer, triangle or clip draws
// nothing.
void FXCore3D_drawTriangleType(const FXCore *core, FXBuffer *buffer,
                               const FXCore3D_ScreenVertex triangle[3], uint32_t colour,
                               const FXBuffer *texture, int style, const BoundingBox *clip);
// The same with the face's edge flags (bit 0 edge 0→1, bit 1 edge 1→2, bit
// 2 edge 2→0): flagged edges of textured triangles are anti-aliased.
void FXCore3D_drawTriangleFlags(const FXCore *core, FXBuffer *buffer,
                                const FXCore3D_ScreenVertex triangle[3], uint32_t colour,
                                const FXBuffer *texture, int style, const BoundingBox *clip,
                                unsigned edgeFlags);
