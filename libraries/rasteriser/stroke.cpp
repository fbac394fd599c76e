/*
 * Turns a path into the outline of its stroke, or into the bounding box of that stroke.
 * Wasp_Path_stroke and Wasp_Path_getStrokeBox fill a StrokeState through setUp and walk the path
 * with the same handler table; the choice of join and cap functions and the Sink decide which
 * result comes out. Each straight piece becomes a quad of four corners whose two long sides are
 * emitted at once, and joins and caps then add the edges between quads. The first quad of a
 * subpath is kept until the subpath closes or ends, because only then is it known whether it needs
 * a join or a cap. Curves are flattened into such pieces, and dashing happens beforehand, on a
 * temporary path.
 */
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/stroke.h"

#include <limits.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/rasteriser/dash.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"

typedef __int128 Wide;

// 2^30 / cos(45 degrees / 2^k), truncated.
static const int32_t scale_tab_fix[32] = {
    1518500249, 1162209775, 1094777669, 1078937201, 1075036752, 1074065312, 1073822680,
    1073762037, 1073746877, 1073743087, 1073742139, 1073741902, 1073741843, 1073741828,
    1073741825, 1073741824, 1073741824, 1073741824, 1073741824, 1073741824, 1073741824,
    1073741824, 1073741824, 1073741824, 1073741824, 1073741824, 1073741824, 1073741824,
    1073741824, 1073741824, 1073741824, 1073741824};

// Quad corners.
enum { PminusN = 0, PplusN = 1, QminusN = 2, QplusN = 3 };

namespace {

// Where the stroker's output goes: an outline path, or a box. Path
// operations keep the first error and do nothing after it.
struct Sink {
  // Null when a box is being built; segment and returnToFirst test it to tell the two modes apart.
  Wasp_Path *path;
  BoundingBox *box;
  int error;
};

void sinkGap(Sink *o, Point p) {
  if (o->error == 0) o->error = Wasp_Path_gapTo(o->path, p.x, p.y);
}
void sinkLine(Sink *o, Point p) {
  if (o->error == 0) o->error = Wasp_Path_lineTo(o->path, p.x, p.y);
}

Point add(Point a, Point b) { return {Wasp_wrapAdd(a.x, b.x), Wasp_wrapAdd(a.y, b.y)}; }
Point sub(Point a, Point b) { return {Wasp_wrapSub(a.x, b.x), Wasp_wrapSub(a.y, b.y)}; }
// (a + b) / 2 per coordinate, truncating.
Point mid(Point a, Point b) {
  // The sum is taken in 64 bits so that two large coordinates cannot overflow. Division rounds
  // toward zero, so −3 gives −1, where the shift in quarterArc would give −2.
  return {(int32_t)(((int64_t)a.x + b.x) / 2), (int32_t)(((int64_t)a.y + b.y) / 2)};
}

// Just one corner is computed by rotation and projection; the others are mirrored or shifted from
// it, so the long sides stay exactly parallel. With P (0, 0), Q (100, 0) and pn at (0, −8),
// PminusN is (0, 8), QplusN (100, −8) and QminusN (100, 8). An odd width loses a unit: 15 gives 7
// on each side.
void quadOf(Point P, Point Q, const Wasp_Stroke *record, Point quad[4]) {
  Point r, pn;
  Point_rotate(&r, P, Q, 0);
  Point_project(&pn, P, r, record->width / 2);
  quad[PplusN] = pn;
  quad[PminusN] = sub(add(P, P), pn);
  quad[QplusN] = add(Q, sub(pn, P));
  quad[QminusN] = sub(add(Q, P), pn);
}

void boxAdd(Sink *o, Point p) { BoundingBox_update(o->box, p); }

// Takes the whole square around the circle, a simple bound that may be larger than the part of the
// circle actually drawn.
void boxSquare(Sink *o, Point z, int32_t width) {
  int32_t h = width / 2;
  BoundingBox b = {Wasp_wrapSub(z.x, h), Wasp_wrapSub(z.y, h), Wasp_wrapAdd(z.x, h),
                   Wasp_wrapAdd(z.y, h)};
  BoundingBox_join(o->box, &b);
}

// The + n side is Q − P shifted, so this is the segment's direction without needing P and Q
// themselves.
Point direction(const Point q[4]) { return sub(q[QplusN], q[PplusN]); }

int topSide(const Point a[4], const Point b[4]) {
  Point da = direction(a), db = direction(b);
  return Wasp_isTopSide(da.x, da.y, db.x, db.y);
}

/* ---- joins ----------------------------------------------------------------------------- */

typedef void (*JoinFn)(const Point A[4], const Point B[4], const Wasp_Stroke *record, Sink *o);
// end is 0 for the cap at P and 1 for the cap at Q.
typedef void (*CapFn)(const Point q[4], const Wasp_Stroke *record, int end, Sink *o);

// Side edges run P to Q on the + n side and Q to P on the − n side. Joins follow suit, from A to B
// on + n and from B to A on − n, so the separately emitted edges chain up into one outline with a
// consistent direction. Swapping a pair here would break that.
void Wasp_Stroke_bevelJoin(const Point A[4], const Point B[4], const Wasp_Stroke *, Sink *o) {
  sinkGap(o, B[PminusN]);
  sinkLine(o, A[QminusN]);
  sinkGap(o, A[QplusN]);
  sinkLine(o, B[PplusN]);
}

// X is where the − n sides meet, and X2 is its mirror through the joint, so their distance is the
// full mitre length, compared with mitreLimit as a length and not as a ratio. With width 16, joint
// (100, 0), A along +x and B along +y, X is (92, 8) and X2 (108, −8), about 22.6 apart.
void Wasp_Stroke_mitreJoin(const Point A[4], const Point B[4], const Wasp_Stroke *record,
                           Sink *o) {
  Point X;
  Point_intersect(&X, A[PminusN], A[QminusN], B[QminusN], B[PminusN]);
  Point X2 = sub(add(A[QplusN], A[QminusN]), X);
  if ((int64_t)Wasp_Length(X.x, X.y, X2.x, X2.y) > record->mitreLimit) {
    Wasp_Stroke_bevelJoin(A, B, record, o);
    return;
  }
  // The sharp corner goes on the outer side of the turn, X on − n or X2 on + n; the inner side
  // gets a plain edge as in a bevel.
  if (topSide(A, B)) {
    sinkGap(o, B[PminusN]);
    sinkLine(o, X);
    sinkLine(o, A[QminusN]);
    sinkGap(o, A[QplusN]);
    sinkLine(o, B[PplusN]);
  } else {
    sinkGap(o, A[QplusN]);
    sinkLine(o, X2);
    sinkLine(o, B[PplusN]);
    sinkGap(o, B[PminusN]);
    sinkLine(o, A[QminusN]);
  }
}

void arcAbout(Sink *o, Point z, int32_t r, Point from, Point to) {
  if (o->error) return;
  // The arc is given by the box of its circle. r must be the same width / 2 that quadOf used, or
  // the circle would miss the quad corners.
  BoundingBox box = {Wasp_wrapSub(z.x, r), Wasp_wrapSub(z.y, r), Wasp_wrapAdd(z.x, r),
                     Wasp_wrapAdd(z.y, r)};
  o->error = Wasp_Path_arcTo(o->path, &box, from.x, from.y, to.x, to.y);
}

// The midpoint of A's two Q corners is the joint itself. An arc is drawn on the outer side alone,
// and the line after it makes the edge end exactly on the quad's corner.
void Wasp_Stroke_roundJoin(const Point A[4], const Point B[4], const Wasp_Stroke *record,
                           Sink *o) {
  Point z = mid(A[QplusN], A[QminusN]);
  int32_t r = record->width / 2;
  if (topSide(A, B)) {
    sinkGap(o, A[QplusN]);
    sinkLine(o, B[PplusN]);
    sinkGap(o, B[PminusN]);
    arcAbout(o, z, r, B[PminusN], A[QminusN]);
    sinkLine(o, A[QminusN]);
  } else {
    sinkGap(o, B[PminusN]);
    sinkLine(o, A[QminusN]);
    sinkGap(o, A[QplusN]);
    arcAbout(o, z, r, A[QplusN], B[PplusN]);
    sinkLine(o, B[PplusN]);
  }
}

// Nothing to add: a bevel runs between quad corners that Wasp_StrokeBox_stroke has already put in
// the box.
void Wasp_StrokeBox_bevelJoin(const Point *, const Point *, const Wasp_Stroke *, Sink *) {}

void Wasp_StrokeBox_mitreJoin(const Point A[4], const Point B[4], const Wasp_Stroke *record,
                              Sink *o) {
  Point X, X2;
  // Both intersections are computed here, one for each side. Past the limit nothing is added,
  // since the join is then a bevel.
  Point_intersect(&X, A[PminusN], A[QminusN], B[QminusN], B[PminusN]);
  Point_intersect(&X2, A[PplusN], A[QplusN], B[QplusN], B[PplusN]);
  if ((int64_t)Wasp_Length(X.x, X.y, X2.x, X2.y) <= record->mitreLimit)
    boxAdd(o, topSide(A, B) ? X : X2);
}

void Wasp_StrokeBox_roundJoin(const Point A[4], const Point *, const Wasp_Stroke *record,
                              Sink *o) {
  boxSquare(o, mid(A[QplusN], A[QminusN]), record->width);
}

/* ---- caps ------------------------------------------------------------------------------ */

struct CapCorners {
  Point e1, e2;        // where the cap starts and ends
  Point plus, minus;   // the + n and - n corners
};

// A cap continues the outline's direction: at Q it leads from the + n side over to the − n side,
// at P from − n back to + n.
CapCorners cornersOf(const Point q[4], int end) {
  if (end) return {q[QplusN], q[QminusN], q[QplusN], q[QminusN]};
  return {q[PminusN], q[PplusN], q[PplusN], q[PminusN]};
}

void Wasp_Stroke_buttCap(const Point q[4], const Wasp_Stroke *, int end, Sink *o) {
  CapCorners c = cornersOf(q, end);
  sinkGap(o, c.e1);
  sinkLine(o, c.e2);
}

void squarePoints(const CapCorners &c, int end, Point *m1, Point *m2) {
  Point v;
  // Turning the − n corner about the + n corner lands a full width beyond the end, and halving
  // gives half a width. From plus (100, −8) and minus (100, 8), v is (116, −8), m1 (108, −8) and
  // m2 (108, 8). The turn is reversed at the start, or the cap would point into the segment.
  Point_rotate(&v, c.plus, c.minus, end ? 0 : 1);
  *m1 = mid(c.plus, v);
  *m2 = sub(add(c.minus, *m1), c.plus);
}

void Wasp_Stroke_squareCap(const Point q[4], const Wasp_Stroke *, int end, Sink *o) {
  CapCorners c = cornersOf(q, end);
  Point m1, m2;
  squarePoints(c, end, &m1, &m2);
  sinkGap(o, c.e1);
  // m1 belongs to the + n corner and m2 to the − n corner, so their order follows which corner e1
  // is. The triangle cap orders w and w2 the same way.
  if (end) {
    sinkLine(o, m1);
    sinkLine(o, m2);
  } else {
    sinkLine(o, m2);
    sinkLine(o, m1);
  }
  sinkLine(o, c.e2);
}

void trianglePoints(const CapCorners &c, const Wasp_Stroke *record, int end, Point *w, Point *w2,
                    Point *r) {
  Point m = mid(c.plus, c.minus), turned;
  // The base is measured from the centre line, not from the quad's corners, so it can be wider
  // than the stroke, as in an arrowhead. w2 mirrors w through m, and r is the tip.
  Point_project(w, m, c.plus, record->triangleHalfBase);
  *w2 = sub(add(m, m), *w);
  Point_rotate(&turned, m, *w2, end ? 0 : 1);
  Point_project(r, m, turned, record->triangleLength);
}

void Wasp_Stroke_triangleCap(const Point q[4], const Wasp_Stroke *record, int end, Sink *o) {
  CapCorners c = cornersOf(q, end);
  Point w, w2, r;
  trianglePoints(c, record, end, &w, &w2, &r);
  sinkGap(o, c.e1);
  if (end) {
    sinkLine(o, w);
    sinkLine(o, r);
    sinkLine(o, w2);
  } else {
    sinkLine(o, w2);
    sinkLine(o, r);
    sinkLine(o, w);
  }
  sinkLine(o, c.e2);
}

// Lines from the current point s to e along the arc about z, a quarter
// turn, halving until the chord lies within 64 units of the arc.
void quarterArc(Sink *o, Point z, Point s, Point e) {
  // End points still to be reached, nearest on top. depth counts the halvings, so the piece up to
  // p spans 90 degrees / 2^depth. Depth stops at 10 and there are at most depth + 1 entries, so 11
  // of the 12 slots can be in use.
  struct Target {
    Point p;
    int depth;
  } stack[12];
  int n = 0;
  stack[n++] = {e, 0};
  while (n > 0 && o->error == 0) {
    Target &t = stack[n - 1];
    Point m = {(int32_t)(((int64_t)s.x + t.p.x) >> 1), (int32_t)(((int64_t)s.y + t.p.y) >> 1)};
    // The chord's midpoint lies inside the circle by the cosine of half the angle, and scaling by
    // its inverse puts it back on the arc without a square root. About (0, 0) from (1024, 0) to
    // (0, 1024), m is (512, 512) and m2 (724, 724). off is then 424, so the arc is halved.
    int64_t k = scale_tab_fix[t.depth];
    Point m2 = {Wasp_wrap64((int64_t)z.x + (int64_t)(((Wide)((int64_t)m.x - z.x) * k) >> 30)),
                Wasp_wrap64((int64_t)z.y + (int64_t)(((Wide)((int64_t)m.y - z.y) * k) >> 30))};
    // Sums the two axis distances, which is at least the true distance, so the test errs toward
    // splitting.
    int64_t off = (m2.x > m.x ? (int64_t)m2.x - m.x : (int64_t)m.x - m2.x) +
                  (m2.y > m.y ? (int64_t)m2.y - m.y : (int64_t)m.y - m2.y);
    if (t.depth >= 10 || off < 64) {
      sinkLine(o, t.p);
      s = t.p;
      n--;
    } else {
      // The remaining half, from m2 on, spans half the angle as well.
      t.depth++;
      // m2 goes on top of the farther target, so the nearer half is drawn first and the points
      // come out in order along the arc.
      stack[n] = {m2, t.depth};
      n++;
    }
  }
}

// r is the outermost point of the cap, and splitting there gives quarterArc the quarter turns its
// scale table is built for.
void Wasp_Stroke_roundCap(const Point q[4], const Wasp_Stroke *, int end, Sink *o) {
  CapCorners c = cornersOf(q, end);
  Point m = mid(c.e1, c.e2), r;
  Point_rotate(&r, m, c.e2, 0);
  sinkGap(o, c.e1);
  quarterArc(o, m, c.e1, r);
  quarterArc(o, m, r, c.e2);
}

// The two corners a butt cap joins are in the box already.
void Wasp_StrokeBox_buttCap(const Point *, const Wasp_Stroke *, int, Sink *) {}

void Wasp_StrokeBox_squareCap(const Point q[4], const Wasp_Stroke *, int end, Sink *o) {
  Point m1, m2;
  squarePoints(cornersOf(q, end), end, &m1, &m2);
  boxAdd(o, m1);
  boxAdd(o, m2);
}

void Wasp_StrokeBox_triangleCap(const Point q[4], const Wasp_Stroke *record, int end, Sink *o) {
  CapCorners c = cornersOf(q, end);
  Point w, w2, r;
  trianglePoints(c, record, end, &w, &w2, &r);
  // The outline's corner is w2, the mirror of w; the projected corner can
  // land a few units inside it, so the box takes both.
  boxAdd(o, w2);
  Point_project(&w2, w, c.minus, Wasp_wrapAdd(record->triangleHalfBase, record->triangleHalfBase));
  boxAdd(o, w);
  boxAdd(o, w2);
  boxAdd(o, r);
}

void Wasp_StrokeBox_roundCap(const Point q[4], const Wasp_Stroke *record, int end, Sink *o) {
  CapCorners c = cornersOf(q, end);
  boxSquare(o, mid(c.e1, c.e2), record->width);
}

/* ---- the walk -------------------------------------------------------------------------- */

struct StrokeState {
  const Wasp_Stroke *record;
  Sink out;
  // Applied to each point before its quad is built, so width, mitreLimit and the triangle sizes
  // are in transformed units and do not scale with it.
  Wasp_Transform t;
  JoinFn join, bevel;
  CapFn startCap, endCap;
  // The subpath's first quad, kept for the closing join or the delayed start cap.
  Point first[4];
  Point last[4];
  int state; // 0 nothing stroked in this subpath, 1 a gap ended the last piece, 2 a piece is open
  int curve; // the first join of a flattened curve is still to come
  const BoundingBox *clip;
  Point pen; // the transformed current point while a curve is flattened
};

Point mapped(const StrokeState *s, const int32_t *p) {
  Point q;
  return *Wasp_Transform_transformPoint(&q, {p[0], p[1]}, &s->t);
}

// In state 0 the outline starts a new subpath with a move; later pieces follow after a gap. Either
// way quad receives the corners that the joins and caps need.
void segment(StrokeState *s, Point P, Point Q, Point quad[4]) {
  if (s->out.path) {
    if (s->out.error == 0)
      s->out.error = Wasp_Stroke_stroke(P.x, P.y, Q.x, Q.y, s->out.path, s->record, quad,
                                        s->state == 0);
  } else {
    Wasp_StrokeBox_stroke(P.x, P.y, Q.x, Q.y, s->out.box, s->record, quad);
  }
}

// Strokes one segment; join chooses the join used in state 2.
void strokeLine(StrokeState *s, Point P, Point Q, JoinFn join) {
  Point quad[4];
  segment(s, P, Q, quad);
  // The first piece gets neither cap nor join yet, because a later close would join it to the last
  // piece. After a gap the piece cannot be joined, so its start cap is drawn at once.
  if (s->state == 0) {
    for (int i = 0; i < 4; i++) s->first[i] = quad[i];
  } else if (s->state == 1) {
    s->startCap(quad, s->record, 0, &s->out);
  } else {
    join(s->last, quad, s->record, &s->out);
  }
  s->state = 2;
  for (int i = 0; i < 4; i++) s->last[i] = quad[i];
}

int Wasp_Stroke_line(const int32_t *points, void *context, const int32_t *current,
                     const int32_t *) {
  StrokeState *s = (StrokeState *)context;
  if (current == NULL) return 0;
  strokeLine(s, mapped(s, current), mapped(s, points), s->join);
  return s->out.error;
}

// A piece of a flattened curve: the first join is the chosen one, the
// joins between pieces are bevels.
void Wasp_Stroke_lineClipped(StrokeState *s, Point P, Point Q) {
  JoinFn join = s->bevel;
  if (s->state == 2 && s->curve) {
    join = s->join;
    s->curve = 0;
  }
  strokeLine(s, P, Q, join);
}

// The points come from an already transformed curve, so they must not go through mapped again. pen
// supplies each piece's start, as the path's own current point stays at the curve's beginning.
int Wasp_Stroke_bezierLine(const int32_t *point, void *context, const int32_t *, const int32_t *) {
  StrokeState *s = (StrokeState *)context;
  Point q = {point[0], point[1]};
  Wasp_Stroke_lineClipped(s, s->pen, q);
  s->pen = q;
  return s->out.error;
}

// 1 when every point of the curve lies strictly beyond one side of the clip.
int beyondClip(const BoundingBox *clip, const int32_t *curve, int points) {
  int left = 1, right = 1, below = 1, above = 1;
  for (int i = 0; i < points; i++) {
    // Skips the tag stored between the first point and the rest: points 0 to 3 sit at words 0, 3,
    // 5 and 7.
    int word = i == 0 ? 0 : 1 + 2 * i;
    int32_t x = curve[word], y = curve[word + 1];
    left &= x < clip->x0;
    right &= x > clip->x1;
    below &= y > clip->y1;
    above &= y < clip->y0;
  }
  // A curve stays within the hull of its control points, so if they all lie past one side, the
  // curve does too. Points exactly on the edge count as inside.
  return left || right || below || above;
}

int strokeCurve(StrokeState *s, const int32_t *points, int cubic) {
  int32_t curve[9];
  // points − 3 reaches back over this element's tag to the previous point in the path data, which
  // must therefore directly precede the curve.
  if (cubic) Wasp_Bezier_transform(curve, points - 3, &s->t);
  else Wasp_Quadratic_transform(curve, points - 3, &s->t);
  s->curve = 1;
  int n = cubic ? 4 : 3;
  Point start = {curve[0], curve[1]}, end = {curve[2 * n - 1], curve[2 * n]};
  // One straight piece stands in for the curve, saving the flattening while keeping the subpath
  // connected for later joins and caps. When a box is wanted the curve is flattened in full.
  if (s->out.path && s->clip && beyondClip(s->clip, curve, n)) {
    Wasp_Stroke_lineClipped(s, start, end);
    return s->out.error;
  }
  s->pen = start;
  int error = cubic ? Wasp_Bezier_split(curve, Wasp_Stroke_bezierLine, s)
                    : Wasp_Quadratic_split(curve, Wasp_Stroke_bezierLine, s);
  return error ? error : s->out.error;
}

int Wasp_Stroke_quadratic(const int32_t *points, void *context, const int32_t *current,
                          const int32_t *) {
  if (current == NULL) return 0;
  return strokeCurve((StrokeState *)context, points, 0);
}

int Wasp_Stroke_bezier(const int32_t *points, void *context, const int32_t *current,
                       const int32_t *) {
  if (current == NULL) return 0;
  return strokeCurve((StrokeState *)context, points, 1);
}

// Caps the open piece and leaves the subpath running. Repeated gaps add no further caps, since
// state is then no longer 2.
int Wasp_Stroke_gap(const int32_t *, void *context, const int32_t *, const int32_t *) {
  StrokeState *s = (StrokeState *)context;
  if (s->state == 2) {
    s->endCap(s->last, s->record, 1, &s->out);
    s->state = 1;
  }
  return s->out.error;
}

// The first quad's + n corner is where the outline subpath was started, so the output ends up back
// at its own beginning.
void returnToFirst(StrokeState *s) {
  if (s->out.path) sinkGap(&s->out, s->first[PplusN]);
}

int Wasp_Stroke_close(const int32_t *, void *context, const int32_t *current,
                      const int32_t *start) {
  StrokeState *s = (StrokeState *)context;
  if (s->state == 0) return 0;
  // The closing edge is added just when the path has not already returned to its start; otherwise
  // it would be a segment of no length. The comparison uses the path's untransformed coordinates.
  if (current && start && (current[0] != start[0] || current[1] != start[1]))
    strokeLine(s, mapped(s, current), mapped(s, start), s->join);
  s->join(s->last, s->first, s->record, &s->out);
  s->state = 0;
  returnToFirst(s);
  return s->out.error;
}

int Wasp_Stroke_open(const int32_t *, void *context, const int32_t *, const int32_t *) {
  StrokeState *s = (StrokeState *)context;
  if (s->state == 0) return 0;
  // This is the start cap that strokeLine put off for the first piece. The end cap is needed in
  // state 2 alone, because a gap has already capped the last piece.
  s->startCap(s->first, s->record, 0, &s->out);
  if (s->state == 2) s->endCap(s->last, s->record, 1, &s->out);
  s->state = 0;
  returnToFirst(s);
  return s->out.error;
}

int Wasp_Stroke_move(const int32_t *, void *context, const int32_t *current,
                     const int32_t *start) {
  StrokeState *s = (StrokeState *)context;
  // A move ends the previous subpath, if there was one, as open. After a close state is 0, so no
  // caps are added.
  int error = start ? Wasp_Stroke_open(NULL, context, current, start) : 0;
  s->state = 0;
  return error;
}

// Indexed by element tag. Entry 0 runs at the end of the path and gives a last open subpath its
// caps.
const Wasp_Path_ElementFn stroke_funcs[16] = {
    Wasp_Stroke_open,                // 0 end with a subpath open
    Wasp_Stroke_gap,                 // 1
    Wasp_Path_processElementsBadTag, // 2
    Wasp_Path_processElementsBadTag, // 3
    Wasp_Stroke_close,               // 4
    Wasp_Stroke_line,                // 5
    Wasp_Stroke_quadratic,           // 6
    Wasp_Stroke_bezier,              // 7
    Wasp_Path_processElementsBadTag, // 8
    Wasp_Stroke_move,                // 9
    Wasp_Path_processElementsBadTag, // 10
    Wasp_Path_processElementsBadTag, // 11
    Wasp_Path_processElementsBadTag, // 12
    Wasp_Path_processElementsBadTag, // 13
    Wasp_Path_processElementsBadTag, // 14
    Wasp_Path_processElementsBadTag, // 15
};

// flags holds the join in bits 1–2, the start cap in bits 3–4 and the end cap in bits 5–6: 42
// gives 1 for each, so round throughout. Join value 3 has no table entry and is refused, while all
// four cap values are valid. box picks the table row, 0 for outlines and 1 for boxes.
int setUp(StrokeState *s, const Wasp_Stroke *record, const Wasp_Transform *t, int box) {
  static const JoinFn joins[2][3] = {
      {Wasp_Stroke_mitreJoin, Wasp_Stroke_roundJoin, Wasp_Stroke_bevelJoin},
      {Wasp_StrokeBox_mitreJoin, Wasp_StrokeBox_roundJoin, Wasp_StrokeBox_bevelJoin}};
  static const CapFn caps[2][4] = {
      {Wasp_Stroke_buttCap, Wasp_Stroke_roundCap, Wasp_Stroke_squareCap, Wasp_Stroke_triangleCap},
      {Wasp_StrokeBox_buttCap, Wasp_StrokeBox_roundCap, Wasp_StrokeBox_squareCap,
       Wasp_StrokeBox_triangleCap}};
  unsigned join = (record->flags >> 1) & 3;
  if (join == 3) return Error_Wasp_BadJoin;
  s->record = record;
  s->t = *t;
  s->join = joins[box][join];
  s->bevel = joins[box][Wasp_Stroke_Join_Bevel];
  s->startCap = caps[box][(record->flags >> 3) & 3];
  s->endCap = caps[box][(record->flags >> 5) & 3];
  return 0;
}

} // namespace

// The cap functions over a plain path: the cap outline for one end of a
// segment, added to path, which should already start at the cap's first
// corner. 0 or the path's error.
static int capInto(CapFn fn, const Point q[4], const Wasp_Stroke *record, int end, Wasp_Path *path) {
  if (path == nullptr || q == nullptr || record == nullptr) return Error_Wasp_BadTag;
  Sink sink = {path, nullptr, 0};
  fn(q, record, end, &sink);
  return sink.error;
}
// The name is overloaded: passed as a CapFn it selects the Sink version, so this is not a call to
// itself.
int Wasp_Stroke_buttCap(const Point q[4], const Wasp_Stroke *record, int end, Wasp_Path *path) {
  return capInto(Wasp_Stroke_buttCap, q, record, end, path);
}
int Wasp_Stroke_roundCap(const Point q[4], const Wasp_Stroke *record, int end, Wasp_Path *path) {
  return capInto(Wasp_Stroke_roundCap, q, record, end, path);
}
int Wasp_Stroke_squareCap(const Point q[4], const Wasp_Stroke *record, int end, Wasp_Path *path) {
  return capInto(Wasp_Stroke_squareCap, q, record, end, path);
}
int Wasp_Stroke_triangleCap(const Point q[4], const Wasp_Stroke *record, int end, Wasp_Path *path) {
  return capInto(Wasp_Stroke_triangleCap, q, record, end, path);
}

// Returns 1 when b turns clockwise from a, with y up, and 0 for the other way or for parallel
// directions.
int Wasp_isTopSide(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  auto code = [](int64_t x, int64_t y) {
    // Numbers the eight octants 0 to 7 counterclockwise: (2, 1) gives 0, (1, 2) gives 1 and (2,
    // −1) gives 7.
    int c = x > 0 ? 0 : 3;
    if (y <= 0) c ^= 7;
    if ((x < 0 ? -x : x) <= (y < 0 ? -y : y)) c ^= 1;
    return c;
  };
  // An octant difference of 1 to 3 is surely counterclockwise and 5 to 7 surely clockwise. 0 and 4
  // may be either, so the cross product decides; comparing its two products instead of subtracting
  // them avoids overflow.
  int d = (code(bx, by) - code(ax, ay)) & 7;
  if (d >= 1 && d <= 3) return 0;
  if (d >= 5) return 1;
  return (int64_t)bx * ay > (int64_t)by * ax;
}

// Emits just the two long sides; the short ends stay open for joins or caps. The corners are
// computed before any path call, so quad is filled even if adding to the path fails.
int Wasp_Stroke_stroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Wasp_Path *out,
                       const Wasp_Stroke *record, Point quad[4], int move) {
  quadOf({x0, y0}, {x1, y1}, record, quad);
  int error = move ? Wasp_Path_moveTo(out, quad[PplusN].x, quad[PplusN].y)
                   : Wasp_Path_gapTo(out, quad[PplusN].x, quad[PplusN].y);
  if (error == 0) error = Wasp_Path_lineTo(out, quad[QplusN].x, quad[QplusN].y);
  if (error == 0) error = Wasp_Path_gapTo(out, quad[QminusN].x, quad[QminusN].y);
  if (error == 0) error = Wasp_Path_lineTo(out, quad[PminusN].x, quad[PminusN].y);
  return error;
}

void Wasp_StrokeBox_stroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1, BoundingBox *box,
                           const Wasp_Stroke *record, Point quad[4]) {
  quadOf({x0, y0}, {x1, y1}, record, quad);
  for (int i = 0; i < 4; i++) BoundingBox_update(box, quad[i]);
}

namespace {

// Removes from a dashed path (moves and lines, points already transformed)
// every dash whose points all lie beyond one side of clip: clip reaches as
// far as the stroke does, so such a dash draws nothing there. A path with
// other elements is left as it is.
void dropDashesBeyond(Wasp_Path *path, const BoundingBox *clip) {
  if (path->state == Wasp_PathState_Compressed || clip->x0 > clip->x1 || clip->y0 > clip->y1) return;
  // Checks the whole path before anything is moved, so a path that does not suit is left
  // untouched.
  for (const int32_t *w = path->data; w < path->end; w += 3)
    if ((*w != Wasp_PathTag_Move && *w != Wasp_PathTag_Line) || path->end - w < 3) return;
  int32_t *write = path->data, *last = nullptr;
  uint32_t count = 0;
  for (int32_t *w = path->data; w < path->end;) {
    int32_t *piece = w;
    uint32_t elements = 0;
    int left = 1, right = 1, below = 1, above = 1;
    do {
      int32_t x = w[1], y = w[2];
      left &= x < clip->x0;
      right &= x > clip->x1;
      above &= y < clip->y0;
      below &= y > clip->y1;
      w += 3;
      elements++;
    } while (w < path->end && *w != Wasp_PathTag_Move);
    // A dash that crosses a corner region without all its points past the same side is kept.
    if (left || right || above || below) continue;
    size_t words = (size_t)(w - piece);
    // Kept dashes slide down over dropped ones within the same array. Source and target may
    // overlap, so memmove is required.
    if (write != piece) memmove(write, piece, words * sizeof(int32_t));
    last = write + words - 3;
    write += words;
    count += elements;
  }
  path->end = write;
  path->count = count;
  // The data has shifted, so a remembered position could now be wrong. The count and state are
  // likewise rebuilt from the elements that were kept.
  path->lastMove = nullptr;
  path->state = last == nullptr              ? Wasp_PathState_Closed
                : *last == Wasp_PathTag_Move ? Wasp_PathState_Moved
                                             : Wasp_PathState_Line;
}

} // namespace

int Wasp_Path_stroke(void *context, const Wasp_Path *path, Wasp_Path *out,
                     const Wasp_Transform *transform, const Wasp_Stroke *record, int32_t dashScale,
                     const BoundingBox *clip) {
  StrokeState s = {};
  int error = setUp(&s, record, transform, 0);
  if (error) return error;
  s.out.path = out;
  s.clip = clip;
  Wasp_Path *dashed = NULL;
  // Dashing applies the transform itself, so the walk over the dashed path must use the identity,
  // or points would be transformed twice.
  if (record->dashPattern) {
    error = Wasp_Path_create(&dashed, path->resolution);
    if (error == 0)
      error = Wasp_Path_dash(context, path, dashed, transform, record->dashPattern, dashScale);
    if (error) goto done;
    if (clip) dropDashesBeyond(dashed, clip);
    Wasp_Transform_setId(&s.t);
    path = dashed;
  }
  error = Wasp_Path_processElements(path, stroke_funcs, &s);
  if (error == 0) error = s.out.error;
done:
  // Reached on success and on dashing errors alike; dashed is still null if there was no pattern.
  Wasp_Path_destroy(dashed);
  return error;
}

// Starts from the invalid box, which stays as the result if nothing is stroked. The dash pattern
// is not consulted, so the box is that of the solid stroke.
int Wasp_Path_getStrokeBox(void *, const Wasp_Path *path, BoundingBox *box,
                           const Wasp_Transform *transform, const Wasp_Stroke *record) {
  *box = *BoundingBox_getMinInvalid();
  StrokeState s = {};
  int error = setUp(&s, record, transform, 1);
  if (error) return error;
  s.out.box = box;
  return Wasp_Path_processElements(path, stroke_funcs, &s);
}
