// Curve flattening and tight path bounds.
#include <limits.h>

#include "libraries/platform/error.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"

// Flattens quadratic and cubic curves into line end points and works out path bounds from them. A
// path is walked with one shared BoundsWalk: the first walk gathers the points that lie on the
// path, and a second flattens just those curves with a control point outside that box, feeding the
// resulting points back into it. The second walk depends on the first being complete, because a
// curve is skipped on the strength of its ends being in the box already. The splitters halve
// curves with an explicit stack and hand points to a sink in order from start to end.
static Point pointAt(const int32_t *curve, int word) { return {curve[word], curve[word + 1]}; }

void Wasp_Bezier_getBoundingBox(const int32_t *c, BoundingBox *box) {
  Point p[4] = {pointAt(c, 0), pointAt(c, 3), pointAt(c, 5), pointAt(c, 7)};
  BoundingBox_fromPoints(box, p, 4, 1);
}

void Wasp_Quadratic_getBoundingBox(const int32_t *c, BoundingBox *box) {
  Point p[3] = {pointAt(c, 0), pointAt(c, 3), pointAt(c, 5)};
  BoundingBox_fromPoints(box, p, 3, 1);
}

static void transformCurve(int32_t *out, const int32_t *c, int points, const Wasp_Transform *t) {
  for (int i = 0; i < points; i++) {
    // A curve record has the start in words 0 and 1, then one word that is not a coordinate, then
    // the other points, so points 0 to 3 sit at words 0, 3, 5 and 7. Word 2 of out stays
    // unwritten; the splitters read coordinates only.
    int word = i == 0 ? 0 : 1 + 2 * i;
    Point p;
    Wasp_Transform_transformPoint(&p, pointAt(c, word), t);
    out[word] = p.x;
    out[word + 1] = p.y;
  }
}

void Wasp_Bezier_transform(int32_t *out, const int32_t *c, const Wasp_Transform *t) {
  transformCurve(out, c, 4, t);
}

void Wasp_Quadratic_transform(int32_t *out, const int32_t *c, const Wasp_Transform *t) {
  transformCurve(out, c, 3, t);
}

/* ---- quadratic ------------------------------------------------------------------- */

// Deeper than the 12 halves the tolerance test allows; only deviations that
// stay above 32768 go past 12, and with exact midpoints each level divides
// the deviation by four, so a full 32-bit curve is flat well before this.
enum { QuadStackMax = 16 };

static int64_t avg(int64_t a, int64_t b) { return (a + b) >> 1; }
static int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

int Wasp_Quadratic_splitExt(const int32_t *curve, Wasp_Path_ElementFn sink, void *context,
                            const BoundingBox *) {
  struct Half {
    int64_t qx, qy, ex, ey;
  } stack[QuadStackMax];
  // Counts second halves still waiting, not the level of the current piece, so it falls again each
  // time one is taken up.
  int depth = 0;
  int64_t p0x = curve[0], p0y = curve[1], qx = curve[3], qy = curve[4], ex = curve[5],
          ey = curve[6];
  int32_t last[2] = {curve[0], curve[1]};
  for (;;) {
    int64_t m01x = avg(p0x, qx), m01y = avg(p0y, qy);
    int64_t m12x = avg(qx, ex), m12y = avg(qy, ey);
    int64_t midx = avg(m01x, m12x), midy = avg(m01y, m12y);
    // The control point is as far from the curve's middle as that middle is from the middle of the
    // chord. From (0,0) by (0,256) to (256,256) the difference is (-64,64) with squares summing to
    // 8192, so the curve splits; each half then gives 512 and is flat, and the sink gets (64,192)
    // and (256,256).
    int64_t dx = qx - midx, dy = qy - midy;
    int split;
    // Large deviations are settled before anything is squared, which keeps the products in the
    // next test well inside 64 bits.
    if (abs64(dx) > 32768 || abs64(dy) > 32768) split = 1;
    else split = depth < 12 && dx * dx + dy * dy > 4095;
    if (split && depth < QuadStackMax) {
      // The second half waits while the first is worked on, so points leave in curve order. Its
      // start is not stored, being the point where the first half ends.
      stack[depth++] = {m12x, m12y, ex, ey};
      qx = m01x, qy = m01y, ex = midx, ey = midy;
      continue;
    }
    int32_t e[2] = {(int32_t)ex, (int32_t)ey};
    // A piece that ends on the last point sent adds nothing, so a curve whose points all coincide
    // never calls the sink.
    if (e[0] != last[0] || e[1] != last[1]) {
      int error = sink(e, context, NULL, NULL);
      if (error) return error;
      last[0] = e[0], last[1] = e[1];
    }
    if (depth == 0) return 0;
    p0x = ex, p0y = ey;
    const Half &h = stack[--depth];
    qx = h.qx, qy = h.qy, ex = h.ex, ey = h.ey;
  }
}

int Wasp_Quadratic_split(const int32_t *curve, Wasp_Path_ElementFn sink, void *context) {
  return Wasp_Quadratic_splitExt(curve, sink, context, NULL);
}

/* ---- cubic ------------------------------------------------------------------------ */

typedef __int128 Wide;

static Wide dist2(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  Wide dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// dot^2 < D * (B - 4096), after the scaling of large values, with the
// products taken modulo 2^64 and compared as signed values.
static int farFromChord(Wide dot, Wide D, Wide B) {
  // Tests whether the control point is more than 64 units from the chord line. With a chord from
  // (0,0) to (200,0) and a control at (100,70), D is 40000, B 14900 and dot 20000: 400000000 is
  // less than 432160000, so it is far. At (100,60) the right side drops to 380160000 and it is
  // near.
  Wide b = B - 4096;
  if (D >= ((Wide)1 << 48)) dot >>= 32, D >>= 32, b >>= 32;
  else if (D >= ((Wide)1 << 32)) dot >>= 16, D >>= 16, b >>= 16;
  int64_t lhs = (int64_t)((uint64_t)dot * (uint64_t)dot);
  int64_t rhs = (int64_t)((uint64_t)D * (uint64_t)b);
  return lhs < rhs;
}

static int controlSplits(Wide D, Wide A, Wide B, int second) {
  if (second && (A <= 4096 || B <= 4096)) return 0;
  // A control point further from either end than the chord is long forces a split, which also
  // covers loops whose ends meet. The dot product passed on below comes from the law of cosines,
  // so no coordinates are needed.
  if (D < A || D < B) return 1;
  if (A > 4096 && B > 4096) return farFromChord((B + D - A) >> 1, D, B);
  return 0;
}

int Wasp_Bezier_splitExt(const int32_t *curve, Wasp_Path_ElementFn sink, void *context,
                         const BoundingBox *skipBox) {
  struct Seg {
    int64_t x[4], y[4];
    // Halvings left for this piece. Starting at 8 it allows at most 256 pieces, and since one
    // second half at most waits per level, the eight stack slots are enough.
    int budget;
  } stack[8], s;
  int depth = 0;
  BoundingBox bounds;
  Wasp_Bezier_getBoundingBox(curve, &bounds);
  const int32_t ox = bounds.x0, oy = bounds.y0;
  static const int word[4] = {0, 3, 5, 7};
  for (int i = 0; i < 4; i++) {
    // Offsets from the box corner are taken modulo 2^32, so they are never negative even when a
    // curve spans the whole coordinate range. The 16 extra low bits hold the fractions that
    // repeated halving produces.
    s.x[i] = (int64_t)((uint32_t)curve[word[i]] - (uint32_t)ox) << 16;
    s.y[i] = (int64_t)((uint32_t)curve[word[i] + 1] - (uint32_t)oy) << 16;
  }
  s.budget = 8;
  for (;;) {
    int64_t px[4], py[4];
    for (int i = 0; i < 4; i++) px[i] = s.x[i] >> 16, py[i] = s.y[i] >> 16;
    int flat = s.budget == 0;
    if (!flat && skipBox) {
      Point c1 = {Wasp_wrapAdd(ox, (int32_t)px[1]), Wasp_wrapAdd(oy, (int32_t)py[1])};
      Point c2 = {Wasp_wrapAdd(ox, (int32_t)px[2]), Wasp_wrapAdd(oy, (int32_t)py[2])};
      // With both control points in the box, the piece cannot leave the box once its ends are in,
      // so the chord end alone is sent. The path bounds pass the very box their sink enlarges, so
      // later pieces are tested against the grown box.
      flat = c1.x >= skipBox->x0 && c1.x <= skipBox->x1 && c1.y >= skipBox->y0 &&
             c1.y <= skipBox->y1 && c2.x >= skipBox->x0 && c2.x <= skipBox->x1 &&
             c2.y >= skipBox->y0 && c2.y <= skipBox->y1;
    }
    if (!flat) {
      Wide D = dist2(px[3], py[3], px[0], py[0]);
      flat = !controlSplits(D, dist2(px[3], py[3], px[1], py[1]),
                            dist2(px[1], py[1], px[0], py[0]), 0) &&
             !controlSplits(D, dist2(px[3], py[3], px[2], py[2]),
                            dist2(px[2], py[2], px[0], py[0]), 1);
    }
    if (!flat) {
      Seg first, second;
      int64_t x01 = avg(s.x[0], s.x[1]), y01 = avg(s.y[0], s.y[1]);
      int64_t x12 = avg(s.x[1], s.x[2]), y12 = avg(s.y[1], s.y[2]);
      int64_t x23 = avg(s.x[2], s.x[3]), y23 = avg(s.y[2], s.y[3]);
      int64_t x012 = avg(x01, x12), y012 = avg(y01, y12);
      int64_t x123 = avg(x12, x23), y123 = avg(y12, y23);
      int64_t mx = avg(x012, x123), my = avg(y012, y123);
      second = {{mx, x123, x23, s.x[3]}, {my, y123, y23, s.y[3]}, s.budget - 1};
      first = {{s.x[0], x01, x012, mx}, {s.y[0], y01, y012, my}, s.budget - 1};
      stack[depth++] = second;
      s = first;
      continue;
    }
    if (px[3] != px[0] || py[3] != py[0]) {
      // Adding the corner back with wrapping undoes the modular offset: corner -2000000000 and
      // offset 4000000000, which is -294967296 as 32 bits, give 2000000000.
      int32_t e[2] = {Wasp_wrapAdd(ox, (int32_t)px[3]), Wasp_wrapAdd(oy, (int32_t)py[3])};
      int error = sink(e, context, NULL, NULL);
      if (error) return error;
    }
    if (depth == 0) return 0;
    s = stack[--depth];
  }
}

int Wasp_Bezier_split(const int32_t *curve, Wasp_Path_ElementFn sink, void *context) {
  return Wasp_Bezier_splitExt(curve, sink, context, NULL);
}

/* ---- path bounds ---------------------------------------------------------------------- */

struct BoundsWalk {
  BoundingBox box;
  const Wasp_Transform *t; // null for raw bounds
  // A flag rather than a count: either curve handler sets it to 1, and bounds() uses it to decide
  // on a second walk.
  int curves;
};

static Point mapped(const BoundsWalk *w, const int32_t *p) {
  Point q = {p[0], p[1]};
  if (w->t) Wasp_Transform_transformPoint(&q, q, w->t);
  return q;
}

static int pass1Point(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  BoundsWalk *w = (BoundsWalk *)context;
  BoundingBox_update(&w->box, mapped(w, points));
  return 0;
}

static int pass1Quadratic(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  BoundsWalk *w = (BoundsWalk *)context;
  BoundingBox_update(&w->box, mapped(w, points + 2));
  w->curves = 1;
  return 0;
}

static int pass1Bezier(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  BoundsWalk *w = (BoundsWalk *)context;
  BoundingBox_update(&w->box, mapped(w, points + 4));
  w->curves = 1;
  return 0;
}

static int boundsSink(const int32_t *point, void *context, const int32_t *, const int32_t *) {
  BoundingBox_update(&((BoundsWalk *)context)->box, {point[0], point[1]});
  return 0;
}

// The curve record of the element whose first point is at points, mapped
// through the walk's transform when there is one.
static const int32_t *curveOf(const BoundsWalk *w, const int32_t *points, int32_t *scratch,
                              int cubic) {
  // The two words before an element's tag are the end point of the element before it, so stepping
  // back three words gives a full curve record without copying.
  const int32_t *curve = points - 3;
  if (w->t == NULL) return curve;
  if (cubic) Wasp_Bezier_transform(scratch, curve, w->t);
  else Wasp_Quadratic_transform(scratch, curve, w->t);
  return scratch;
}

static int pass2Quadratic(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  BoundsWalk *w = (BoundsWalk *)context;
  int32_t scratch[9];
  const int32_t *c = curveOf(w, points, scratch, 0);
  // A quadratic lies within the triangle of its three points. Both ends are in the box already, so
  // a control point inside means that the curve cannot enlarge it.
  if (BoundingBox_isPointInside(&w->box, pointAt(c, 3))) return 0;
  return Wasp_Quadratic_splitExt(c, boundsSink, w, NULL);
}

static int pass2Bezier(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  BoundsWalk *w = (BoundsWalk *)context;
  int32_t scratch[9];
  const int32_t *c = curveOf(w, points, scratch, 1);
  if (BoundingBox_isPointInside(&w->box, pointAt(c, 3)) &&
      BoundingBox_isPointInside(&w->box, pointAt(c, 5)))
    return 0;
  return Wasp_Bezier_splitExt(c, boundsSink, w, &w->box);
}

// Slots by element tag: 0 end, 1 gap, 4 close, 5 line, 6 quadratic, 7 cubic, 9 move.
static const Wasp_Path_ElementFn funcs_pass1[16] = {
    NULL,           // 0
    pass1Point,     // 1 gap
    NULL, NULL,     // 2, 3
    NULL,           // 4 close
    pass1Point,     // 5 line
    pass1Quadratic, // 6
    pass1Bezier,    // 7
    NULL,           // 8
    pass1Point,     // 9 move
    NULL, NULL, NULL, NULL, NULL, NULL};

static const Wasp_Path_ElementFn funcs_pass2[16] = {
    NULL, NULL, NULL, NULL, NULL, NULL,
    pass2Quadratic, // 6
    pass2Bezier,    // 7
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL};

static int bounds(const Wasp_Path *path, const Wasp_Transform *t, BoundingBox *box) {
  BoundsWalk w = {*BoundingBox_getMinInvalid(), t, 0};
  int error = Wasp_Path_processElements(path, funcs_pass1, &w);
  // Paths without curves are finished after one walk. The box is stored even on an error, and then
  // holds what was gathered so far.
  if (error == 0 && w.curves) error = Wasp_Path_processElements(path, funcs_pass2, &w);
  *box = w.box;
  return error;
}

void Wasp_Path_getRawBoundingBox(void *, const Wasp_Path *path, BoundingBox *box) {
  bounds(path, NULL, box);
}

int Wasp_Path_getBoundingBox(void *, const Wasp_Path *path, const Wasp_Transform *t,
                             BoundingBox *box) {
  return bounds(path, t, box);
}
