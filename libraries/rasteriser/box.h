// Integer boxes and points, the rectangles and positions that every drawing
// and layout layer passes around.
//
// A BoundingBox is (x0, y0, x1, y1) with y growing downwards. x1 and y1 are
// exclusive for containment and clamping; bounds gathered from points store
// the largest coordinate itself. Nothing normalises an empty box (x0 >= x1
// or y0 >= y1). Two shared read-only sentinels exist: the max box (unbounded;
// intersecting with it changes nothing) and the min-invalid box (the empty
// seed for accumulation). Edge arithmetic wraps at 32 bits. Nothing here
// allocates or fails.
#pragma once

#include <stdint.h>

struct Point {
  int32_t x, y;
};

struct BoundingBox {
  int32_t x0, y0, x1, y1;
};

struct Wasp_Transform;

/* ---- boxes ------------------------------------------------------------------------ */

// a becomes a ∩ b (edge by edge); returns a.
BoundingBox *BoundingBox_intersect(BoundingBox *a, const BoundingBox *b);
void BoundingBox_intersect2(const BoundingBox *a, const BoundingBox *b, BoundingBox *out);
void BoundingBox_intersectOnlyX(BoundingBox *a, const BoundingBox *b);
void BoundingBox_intersectOnlyY(BoundingBox *a, const BoundingBox *b);
// a grows to cover b; empty boxes are not special.
void BoundingBox_join(BoundingBox *a, const BoundingBox *b);
// Grows box to hold p (as an inclusive extreme).
void BoundingBox_update(BoundingBox *box, Point p);
int BoundingBox_isPointInside(const BoundingBox *box, Point p);
// Boxes that only touch are outside each other.
int BoundingBox_isOutside(const BoundingBox *a, const BoundingBox *b);
int BoundingBox_isBoxInside(const BoundingBox *outer, const BoundingBox *inner);
int BoundingBox_eq(const BoundingBox *a, const BoundingBox *b);
int BoundingBox_isMax(const BoundingBox *box);
void BoundingBox_setMax(BoundingBox *box);
const BoundingBox *BoundingBox_getMax(void);
const BoundingBox *BoundingBox_getMinInvalid(void);
// start nonzero: box becomes points[0]; then points 1..n-1 update it.
BoundingBox *BoundingBox_fromPoints(BoundingBox *box, const Point *points, int n, int start);
// (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void BoundingBox_toPoints(const BoundingBox *box, Point out[4]);
void BoundingBox_toCornerPoints(const BoundingBox *box, Point out[2]);
void BoundingBox_origin(const BoundingBox *box, Point *out);
// Moves the box so that its origin is p, keeping its size.
void BoundingBox_moveOrigin(BoundingBox *box, Point p);
// Clamps p into the box (x1, y1 exclusive).
void BoundingBox_clipPointToBox(const BoundingBox *box, Point *p);
// A quarter turn about the box's centre.
void BoundingBox_rotate90(BoundingBox *box);
// Each edge times the 16.16 factor f, rounded outwards for f >= 0.
void BoundingBox_scale(BoundingBox *box, int32_t f);
// Cuts from box the part of sub that crosses it completely; a box wholly
// inside sub comes out inverted.
void BoundingBox_subtract2(const BoundingBox *box, const BoundingBox *sub, BoundingBox *out);
// Bounds of the four corners mapped through t.
void BoundingBox_transform(BoundingBox *box, const Wasp_Transform *t);
// Bounds of the box mapped through the inverse of t; a singular t gives
// (0, 0, 0, 0).
void BoundingBox_transformInverse(BoundingBox *box, const Wasp_Transform *t);
// Maps a document box (through t when not null) to a screen box at origin
// (ox, oy), times the 16.16 scale; mode 0 rounds outwards, 1 inwards.
// Infinite edges stay infinite; the max box stays the max box.
void Coord_docBoxToScreenBox(const BoundingBox *doc, const Wasp_Transform *t, int32_t ox,
                             int32_t oy, int32_t scale, BoundingBox *out, int mode);

/* ---- points ------------------------------------------------------------------------ */

// q turned a quarter turn about c: flag nonzero (c.x - dy, c.y + dx), zero
// (c.x + dy, c.y - dx), with (dx, dy) = q - c.
Point *Point_rotate(Point *out, Point c, Point q, int flag);
// Where line p1-p2 meets line p3-p4; p2 for parallel or degenerate lines.
Point *Point_intersect(Point *out, Point p1, Point p2, Point p3, Point p4);
// The point of line p1-p2 at x (p1 when the line is vertical).
Point *Point_intersectX(Point *out, Point p1, Point p2, int32_t x);
// The point of line p1-p2 at y (p1 when the line is horizontal).
Point *Point_intersectY(Point *out, Point p1, Point p2, int32_t y);
// The point at distance d from p towards q (possibly beyond q); q when q = p.
Point *Point_project(Point *out, Point p, Point q, int32_t d);
