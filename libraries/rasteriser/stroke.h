// The stroker: turns a path into the outline of its stroke, a path whose
// filled area (non-zero rule, gap elements adding no edge) is the stroke with
// its joins and caps; and the stroke's bounding box without the outline.
//
// Each segment becomes a band (its quad: P - n, P + n, Q - n, Q + n, n the
// half-width normal); joins and caps fill between and at the ends of bands;
// the pen's jumps are gaps, and every piece ends back at its first point.
// Points are mapped through a transform first, so the width is uniform in
// that transform's space. A stroke record naming a dash pattern dashes the
// path first. State lives on the caller's stack.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"

struct Wasp_Path;

enum {
  Wasp_Stroke_Join_Mitre = 0,
  Wasp_Stroke_Join_Round = 1,
  Wasp_Stroke_Join_Bevel = 2
};

enum {
  Wasp_Stroke_Cap_Butt = 0,
  Wasp_Stroke_Cap_Round = 1,
  Wasp_Stroke_Cap_Square = 2,
  Wasp_Stroke_Cap_Triangle = 3
};

// Flags: bit 0 minimum width of one device pixel (applied by the caller);
// bits 1-2 join; bits 3-4 start cap; bits 5-6 end cap.
#define WASP_STROKE_FLAGS(join, startCap, endCap) \
  ((uint32_t)(((join) << 1) | ((startCap) << 3) | ((endCap) << 5)))

struct Wasp_Stroke {
  uint32_t flags;
  int32_t width;
  int32_t mitreLimit;       // largest distance between a mitre's tip and its mirror
  int32_t triangleHalfBase; // triangle cap: half its base
  int32_t triangleLength;   // triangle cap: centre to apex
  const int32_t *dashPattern; // null for a solid stroke (see dash.h)
};

// Appends the outline of path's stroke to out. transform maps every input
// point; dashScale (16.16) scales the dash pattern; clip (null for none), in
// the transformed space, lets curves wholly beyond one side be stroked as
// their chord. 0, Error_Wasp_BadJoin (nothing written), Error_Wasp_BadTag,
// or Error_OutOfMemory (out then holds a partial outline to discard).
int Wasp_Path_stroke(void *context, const Wasp_Path *path, Wasp_Path *out,
                     const Wasp_Transform *transform, const Wasp_Stroke *record, int32_t dashScale,
                     const BoundingBox *clip);
// The box (transformed space, extremes inclusive) the outline would cover;
// 0, Error_Wasp_BadJoin or Error_Wasp_BadTag. The dash pattern is ignored.
int Wasp_Path_getStrokeBox(void *context, const Wasp_Path *path, BoundingBox *box,
                           const Wasp_Transform *transform, const Wasp_Stroke *record);
// 1 when turning from direction a to direction b puts the outside of the
// turn on the - n side (for non-parallel vectors: ax*by - ay*bx < 0).
int Wasp_isTopSide(int32_t ax, int32_t ay, int32_t bx, int32_t by);
// Computes the quad of segment (x0, y0) -> (x1, y1) into quad[4] and appends
// its two sides, starting with a move (move = 1) or a gap.
int Wasp_Stroke_stroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Wasp_Path *out,
                       const Wasp_Stroke *record, Point quad[4], int move);
// Computes the quad and grows box by its corners.
void Wasp_StrokeBox_stroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1, BoundingBox *box,
                           const Wasp_Stroke *record, Point quad[4]);
// The corners of segment p0-p1 widened to the record's width: p0 - n,
// p0 + n, p1 - n, p1 + n.
void Wasp_Path_getStrokeFromPoints(Point p0, Point p1, const Wasp_Stroke *record, Point out[4]);
// Cap outlines for one end (end 0 the start, 1 the end) of a segment whose
// stroked corners are q, added to path: a path that already starts at the
// cap's first corner (the - n corner at the start, the + n one at the end).
// 0 or the path's error.
int Wasp_Stroke_buttCap(const Point q[4], const Wasp_Stroke *record, int end, struct Wasp_Path *path);
int Wasp_Stroke_roundCap(const Point q[4], const Wasp_Stroke *record, int end, struct Wasp_Path *path);
int Wasp_Stroke_squareCap(const Point q[4], const Wasp_Stroke *record, int end, struct Wasp_Path *path);
int Wasp_Stroke_triangleCap(const Point q[4], const Wasp_Stroke *record, int end, struct Wasp_Path *path);
