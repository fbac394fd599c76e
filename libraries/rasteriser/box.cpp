/*
 * Clips, joins, scales and maps integer rectangles, and finds points on lines and where lines
 * meet. The mapping functions reduce a box to corner points, transform those and gather a new box
 * through BoundingBox_fromPoints, which also puts mirrored corners back in order. The two constant
 * boxes are the only shared data and are never written, so no call depends on an earlier one. Most
 * edge sums go through the Wasp_wrap helpers, because plain signed overflow is undefined in C++.
 */
#include "libraries/rasteriser/box.h"

#include <limits.h>

#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/transform.h"

// Each edge also counts on its own: Coord_docBoxToScreenBox keeps a single INT_MIN or INT_MAX edge
// unbounded while the others are finite.
static const BoundingBox maxBox = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
static const BoundingBox minInvalidBox = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};

static int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
static int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }

BoundingBox *BoundingBox_intersect(BoundingBox *a, const BoundingBox *b) {
  a->x0 = imax(a->x0, b->x0);
  a->y0 = imax(a->y0, b->y0);
  a->x1 = imin(a->x1, b->x1);
  a->y1 = imin(a->y1, b->y1);
  return a;
}

void BoundingBox_intersect2(const BoundingBox *a, const BoundingBox *b, BoundingBox *out) {
  // Working on a copy lets out be the same box as a or b.
  BoundingBox r = *a;
  *out = *BoundingBox_intersect(&r, b);
}

void BoundingBox_intersectOnlyX(BoundingBox *a, const BoundingBox *b) {
  a->x0 = imax(a->x0, b->x0);
  a->x1 = imin(a->x1, b->x1);
}

void BoundingBox_intersectOnlyY(BoundingBox *a, const BoundingBox *b) {
  a->y0 = imax(a->y0, b->y0);
  a->y1 = imin(a->y1, b->y1);
}

void BoundingBox_join(BoundingBox *a, const BoundingBox *b) {
  a->x0 = imin(a->x0, b->x0);
  a->y0 = imin(a->y0, b->y0);
  a->x1 = imax(a->x1, b->x1);
  a->y1 = imax(a->y1, b->y1);
}

void BoundingBox_update(BoundingBox *box, Point p) {
  // The tests are independent, not else-if: starting from the min-invalid box, one point has to
  // set both the low and the high edge.
  if (p.x < box->x0) box->x0 = p.x;
  if (p.x > box->x1) box->x1 = p.x;
  if (p.y < box->y0) box->y0 = p.y;
  if (p.y > box->y1) box->y1 = p.y;
}

int BoundingBox_isPointInside(const BoundingBox *box, Point p) {
  // The unsigned difference folds both bounds into one test. For edges 10 and 20, x = 9 wraps to
  // 0xFFFFFFFF and x = 20 gives 10; neither is below the width 10, so both are outside.
  return (uint32_t)p.x - (uint32_t)box->x0 < (uint32_t)box->x1 - (uint32_t)box->x0 &&
         (uint32_t)p.y - (uint32_t)box->y0 < (uint32_t)box->y1 - (uint32_t)box->y0;
}

int BoundingBox_isOutside(const BoundingBox *a, const BoundingBox *b) {
  return a->x0 >= b->x1 || a->x1 <= b->x0 || a->y1 <= b->y0 || a->y0 >= b->y1;
}

int BoundingBox_isBoxInside(const BoundingBox *outer, const BoundingBox *inner) {
  return inner->x0 >= outer->x0 && inner->y0 >= outer->y0 && inner->x1 <= outer->x1 &&
         inner->y1 <= outer->y1;
}

int BoundingBox_eq(const BoundingBox *a, const BoundingBox *b) {
  return a->x0 == b->x0 && a->y0 == b->y0 && a->x1 == b->x1 && a->y1 == b->y1;
}

int BoundingBox_isMax(const BoundingBox *box) { return BoundingBox_eq(box, &maxBox); }
void BoundingBox_setMax(BoundingBox *box) { *box = maxBox; }
const BoundingBox *BoundingBox_getMax(void) { return &maxBox; }
const BoundingBox *BoundingBox_getMinInvalid(void) { return &minInvalidBox; }

BoundingBox *BoundingBox_fromPoints(BoundingBox *box, const Point *points, int n, int start) {
  // Without points the box stays as it was, even when start is set, so the caller must have filled
  // it before.
  if (n <= 0) return box;
  if (start) *box = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < n; i++) BoundingBox_update(box, points[i]);
  return box;
}

void BoundingBox_toPoints(const BoundingBox *box, Point out[4]) {
  out[0] = {box->x0, box->y0};
  out[1] = {box->x0, box->y1};
  out[2] = {box->x1, box->y1};
  out[3] = {box->x1, box->y0};
}

void BoundingBox_toCornerPoints(const BoundingBox *box, Point out[2]) {
  out[0] = {box->x0, box->y0};
  out[1] = {box->x1, box->y1};
}

void BoundingBox_origin(const BoundingBox *box, Point *out) { *out = {box->x0, box->y0}; }

void BoundingBox_moveOrigin(BoundingBox *box, Point p) {
  // The far edges come first, because they need the old x0 and y0, which the last two lines
  // overwrite.
  box->x1 = Wasp_wrapSub(Wasp_wrapAdd(box->x1, p.x), box->x0);
  box->y1 = Wasp_wrapSub(Wasp_wrapAdd(box->y1, p.y), box->y0);
  box->x0 = p.x;
  box->y0 = p.y;
}

void BoundingBox_clipPointToBox(const BoundingBox *box, Point *p) {
  // For edges 0 and 10, x = 10 becomes 9, the last column inside.
  if (p->x < box->x0) p->x = box->x0;
  else if (p->x >= box->x1) p->x = Wasp_wrapSub(box->x1, 1);
  if (p->y < box->y0) p->y = box->y0;
  else if (p->y >= box->y1) p->y = Wasp_wrapSub(box->y1, 1);
}

void BoundingBox_rotate90(BoundingBox *box) {
  // e is half of width minus height. The box (0, 0, 10, 4) gives e = 3 and becomes (3, -3, 7, 7),
  // 4 wide and 10 high. An odd difference is truncated towards zero.
  int32_t e = Wasp_wrapSub(Wasp_wrapSub(Wasp_wrapAdd(box->y0, box->x1), box->y1), box->x0) / 2;
  box->x0 = Wasp_wrapAdd(box->x0, e);
  box->x1 = Wasp_wrapSub(box->x1, e);
  box->y0 = Wasp_wrapSub(box->y0, e);
  box->y1 = Wasp_wrapAdd(box->y1, e);
}

static int32_t scaleEdge(int32_t v, int32_t f, int maximum) {
  // The division below truncates towards zero, so only one sign needs a bias per edge kind. With f
  // = 0x8000, v = 3 gives 1 as a minimum and 2 as a maximum; v = -3 gives -2 and -1.
  int64_t t = (int64_t)f * v;
  if (maximum) t += v > 0 ? 65535 : 0;
  else t -= v < 0 ? 65535 : 0;
  return Wasp_wrap64(t / 65536);
}

void BoundingBox_scale(BoundingBox *box, int32_t f) {
  box->x0 = scaleEdge(box->x0, f, 0);
  box->y0 = scaleEdge(box->y0, f, 0);
  box->x1 = scaleEdge(box->x1, f, 1);
  box->y1 = scaleEdge(box->y1, f, 1);
}

void BoundingBox_subtract2(const BoundingBox *box, const BoundingBox *sub, BoundingBox *out) {
  *out = *box;
  // Rows can be cut only where sub spans the full width of box; otherwise the rest would not be a
  // rectangle. With rows 0 to 10 and sub covering -5 to 4, rows 4 to 10 remain. A sub strictly
  // between the two edges changes nothing.
  if (box->x0 >= sub->x0 && box->x1 <= sub->x1) {
    if (sub->y0 <= box->y0 && box->y0 <= sub->y1) out->y0 = sub->y1;
    if (sub->y0 <= out->y1 && out->y1 <= sub->y1) out->y1 = sub->y0;
  }
  // This tests out, not box, so it sees the rows left by the first cut.
  if (out->y0 >= sub->y0 && out->y1 <= sub->y1) {
    if (sub->x0 <= out->x0 && out->x0 <= sub->x1) out->x0 = sub->x1;
    if (sub->x0 <= out->x1 && out->x1 <= sub->x1) out->x1 = sub->x0;
  }
}

void BoundingBox_transform(BoundingBox *box, const Wasp_Transform *t) {
  // All four corners are needed: under a rotation or skew any of them can become an extreme.
  Point p[4];
  BoundingBox_toPoints(box, p);
  Wasp_Transform_transformPoints(p, 4, p, t);
  BoundingBox_fromPoints(box, p, 4, 1);
}

void BoundingBox_transformInverse(BoundingBox *box, const Wasp_Transform *t) {
  // A pure scale or quarter turn keeps edges parallel to the axes, so two opposite corners give
  // the bounds and no inverse matrix is needed.
  if ((t->b == 0 && t->c == 0 && t->a != 0 && t->d != 0) ||
      (t->a == 0 && t->d == 0 && t->b != 0 && t->c != 0)) {
    Point p[2];
    BoundingBox_toCornerPoints(box, p);
    Wasp_Transform_transformPointInverse(&p[0], p[0], t);
    Wasp_Transform_transformPointInverse(&p[1], p[1], t);
    BoundingBox_fromPoints(box, p, 2, 1);
    return;
  }
  Wasp_Transform inv;
  Wasp_Transform_inverse(&inv, t);
  BoundingBox_transform(box, &inv);
}

void Coord_docBoxToScreenBox(const BoundingBox *doc, const Wasp_Transform *t, int32_t ox,
                             int32_t oy, int32_t scale, BoundingBox *out, int mode) {
  if (BoundingBox_isMax(doc)) {
    *out = maxBox;
    return;
  }
  // The far corner is made inclusive before mapping; the 1 added to x1 and y1 further down makes
  // it exclusive again.
  Point p[2] = {{doc->x0, doc->y0}, {Wasp_wrapSub(doc->x1, 1), Wasp_wrapSub(doc->y1, 1)}};
  BoundingBox b;
  if (t) Wasp_Transform_transformPoints(p, 2, p, t);
  BoundingBox_fromPoints(&b, p, 2, 1);
  // The shift rounds down, so r turns the low edges to rounding up and pulls the high ones in. At
  // scale 0x8000 with origin 0, document edges 1 and 6 give 0 and 3 in mode 0, but 1 and 2 in mode
  // 1.
  int64_t r = mode == 1 ? 65535 : 0;
  BoundingBox o;
  o.x0 = Wasp_wrapAdd(ox, Wasp_wrap64(((int64_t)scale * b.x0 + r) >> 16));
  o.x1 = Wasp_wrapAdd(Wasp_wrapAdd(ox, Wasp_wrap64(((int64_t)scale * b.x1 - r) >> 16)), 1);
  o.y0 = Wasp_wrapAdd(oy, Wasp_wrap64(((int64_t)scale * b.y0 + r) >> 16));
  o.y1 = Wasp_wrapAdd(Wasp_wrapAdd(oy, Wasp_wrap64(((int64_t)scale * b.y1 - r) >> 16)), 1);
  // The arithmetic above has moved the unbounded edges too, so they are put back last.
  if (doc->x0 == INT_MIN) o.x0 = INT_MIN;
  if (doc->x1 == INT_MAX) o.x1 = INT_MAX;
  if (doc->y0 == INT_MIN) o.y0 = INT_MIN;
  if (doc->y1 == INT_MAX) o.y1 = INT_MAX;
  *out = o;
}

/* ---- points ------------------------------------------------------------------------ */

Point *Point_rotate(Point *out, Point c, Point q, int flag) {
  // With c = (10, 10) and q = (13, 10), a nonzero flag gives (10, 13) and zero gives (10, 7).
  int32_t dx = Wasp_wrapSub(q.x, c.x), dy = Wasp_wrapSub(q.y, c.y);
  if (flag) *out = {Wasp_wrapSub(c.x, dy), Wasp_wrapAdd(c.y, dx)};
  else *out = {Wasp_wrapAdd(c.x, dy), Wasp_wrapSub(c.y, dx)};
  return out;
}

// 64-bit products and sums that wrap instead of overflowing.
static int64_t mul64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
static int64_t add64(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }

Point *Point_intersect(Point *out, Point p1, Point p2, Point p3, Point p4) {
  int64_t x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
  int64_t den = add64(mul64(y2 - y1, x4 - x3), mul64(y4 - y3, x1 - x2));
  if (den == 0) {
    *out = p2;
    return out;
  }
  // m / den is how far the meeting point lies along p1 to p2; it may fall outside 0 to 1, as the
  // lines are unbounded. For (0,0)-(4,4) and (0,2)-(2,0), den is 16 and m is 4, a quarter of the
  // way: (1, 1). Multiplying before dividing keeps the precision.
  int64_t m = add64(add64(mul64(x3, y1 - y4), mul64(y4 - y3, x1)), mul64(x4, y3 - y1));
  int64_t qx = Wasp_div64(mul64(x1 - x2, m), den);
  int64_t qy = Wasp_div64(mul64(y2 - y1, m), den);
  *out = {Wasp_wrap64((int64_t)((uint64_t)x1 - (uint64_t)qx)),
          Wasp_wrap64(add64(y1, qy))};
  return out;
}

Point *Point_intersectX(Point *out, Point p1, Point p2, int32_t x) {
  if (p1.x == p2.x) {
    *out = p1;
    return out;
  }
  // The slope is 16.16 fixed point. From (0, 0) to (4, 2) it is 32768, so x = 2 gives an offset of
  // 1. The vertical case has to return earlier, as it would divide by zero.
  int32_t slope = Wasp_wrap64(Wasp_shl64(Wasp_wrapSub(p1.y, p2.y), 16) / Wasp_wrapSub(p1.x, p2.x));
  int64_t off = ((int64_t)Wasp_wrapSub(x, p1.x) * slope) >> 16;
  *out = {x, Wasp_wrap64(add64(p1.y, off))};
  return out;
}

Point *Point_intersectY(Point *out, Point p1, Point p2, int32_t y) {
  if (p1.y == p2.y) {
    *out = p1;
    return out;
  }
  int32_t slope = Wasp_wrap64(Wasp_shl64(Wasp_wrapSub(p1.x, p2.x), 16) / Wasp_wrapSub(p1.y, p2.y));
  int64_t off = ((int64_t)Wasp_wrapSub(y, p1.y) * slope) >> 16;
  *out = {Wasp_wrap64(add64(p1.x, off)), y};
  return out;
}

Point *Point_project(Point *out, Point p, Point q, int32_t d) {
  if (q.x == p.x && q.y == p.y) {
    *out = q;
  } else if (p.x == q.x) {
    *out = {q.x, p.y < q.y ? Wasp_wrapAdd(p.y, d) : Wasp_wrapSub(p.y, d)};
  } else if (p.y == q.y) {
    *out = {p.x < q.x ? Wasp_wrapAdd(p.x, d) : Wasp_wrapSub(p.x, d), p.y};
  } else {
    // Only slanted lines need the vector scaled; the cases above add or subtract d on one axis and
    // stay exact.
    int32_t vx = Wasp_wrapSub(q.x, p.x), vy = Wasp_wrapSub(q.y, p.y);
    Wasp_VecScale(&vx, &vy, d);
    *out = {Wasp_wrapAdd(p.x, vx), Wasp_wrapAdd(p.y, vy)};
  }
  return out;
}
