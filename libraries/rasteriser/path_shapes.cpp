// Shapes built on paths (boxes, elliptical arcs), arrow-head shortening, the
// rectangle test and the debug dump.
#include <limits.h>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"

// Builds boxes and elliptical arcs as path elements, moves path ends back to make room for arrow
// heads, recognises axis-aligned rectangles and prints paths. Arcs are computed on a circle and
// squeezed back into the ellipse as cubic curves. The rectangle test and the dump each hand a
// table of handlers to the element walker, and their state travels through the context pointer.
// The arrow-head code instead scans the path's words itself and edits the coordinates in place.
typedef __int128 Wide;

int Wasp_Path_box(Wasp_Path *path, const BoundingBox *b) {
  // The corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1), and the close supplies the last side. The
  // first error skips the remaining steps, but elements already added stay in the path.
  int error = Wasp_Path_moveTo(path, b->x0, b->y0);
  if (error == 0) error = Wasp_Path_lineTo(path, b->x1, b->y0);
  if (error == 0) error = Wasp_Path_lineTo(path, b->x1, b->y1);
  if (error == 0) error = Wasp_Path_lineTo(path, b->x0, b->y1);
  if (error == 0) error = Wasp_Path_close(path);
  return error;
}

int obtuseAngle(int32_t ux, int32_t uy, int32_t vx, int32_t vy) {
  // Gives 0 only when v is turned from u by more than 0 and at most 90 degrees in the direction of
  // positive cross product. From (1,0) to (0,1) it is 0; from (1,0) to (1,0) it is 1, which lets
  // equal arc ends mean a full turn. The sum of two 32-bit products can exceed 64 bits, hence the
  // wide type.
  Wide dot = (Wide)ux * vx + (Wide)uy * vy;
  Wide cross = (Wide)ux * vy - (Wide)uy * vx;
  return dot < 0 || cross <= 0;
}

/* ---- arcs ------------------------------------------------------------------------- */

// (int) of a double, saturated to the 32-bit range.
static int32_t toInt(double v) {
  // Only a NaN differs from itself. Converting a NaN or an out-of-range double to an integer is
  // undefined, so these cases are settled before the cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return (int32_t)v;
}

struct Ellipse {
  Point c;
  double kx, ky; // stretch into the circle
};

static Point back(const Ellipse *e, double X, double Y) {
  return {Wasp_wrapAdd(e->c.x, toInt(X / e->kx)), Wasp_wrapAdd(e->c.y, toInt(Y / e->ky))};
}

static int toPoint(Wasp_Path *path, Point p) {
  // An open subpath is joined to the point by a line; after a close a new subpath has to begin
  // with a move.
  if (path->state != Wasp_PathState_Closed) return Wasp_Path_lineTo(path, p.x, p.y);
  return Wasp_Path_moveTo(path, p.x, p.y);
}

static int bezierBack(Wasp_Path *path, const Ellipse *e, double c1x, double c1y, double c2x,
                      double c2y, double x, double y) {
  Point a = back(e, c1x, c1y), b = back(e, c2x, c2y), p = back(e, x, y);
  return Wasp_Path_bezierTo(path, a.x, a.y, b.x, b.y, p.x, p.y);
}

static int arc(Wasp_Path *path, const BoundingBox *box, int32_t sx, int32_t sy, int32_t ex,
               int32_t ey, int clockwise) {
  Ellipse e;
  e.c = {(int32_t)(((int64_t)box->x0 + box->x1) / 2), (int32_t)(((int64_t)box->y0 + box->y1) / 2)};
  int64_t rx = ((int64_t)box->x1 - box->x0) / 2, ry = ((int64_t)box->y1 - box->y0) / 2;
  // A start or end on the centre has no direction, and a zero half-axis would be divided by below.
  // Such arcs become a straight line from start to end.
  if ((sx == e.c.x && sy == e.c.y) || (ex == e.c.x && ey == e.c.y) || rx == 0 || ry == 0) {
    int error = toPoint(path, {sx, sy});
    return error ? error : Wasp_Path_lineTo(path, ex, ey);
  }
  double R;
  // The shorter axis is stretched until both equal the longer one. With rx 200 and ry 100, R is
  // 200 and ky is 2, so an offset of (0,50) from the centre becomes (0,100).
  if (ry < rx) R = (double)rx, e.kx = 1, e.ky = (double)rx / (double)ry;
  else R = (double)ry, e.kx = (double)ry / (double)rx, e.ky = 1;
  int32_t radius = toInt(R);
  Point ms = {toInt((double)Wasp_wrapSub(sx, e.c.x) * e.kx),
              toInt((double)Wasp_wrapSub(sy, e.c.y) * e.ky)};
  Point me = {toInt((double)Wasp_wrapSub(ex, e.c.x) * e.kx),
              toInt((double)Wasp_wrapSub(ey, e.c.y) * e.ky)};
  Point S, E;
  // Start and end need not lie on the ellipse: what counts is their direction from the centre in
  // the stretched space, taken at the circle's radius.
  Point_project(&S, {0, 0}, ms, radius);
  Point_project(&E, {0, 0}, me, radius);
  Point first = back(&e, S.x, S.y), last;
  // Nothing is added when the path already ends at the arc's first point, which avoids a
  // zero-length line between joined shapes.
  if (!Wasp_Path_endPoint(path, &last) || last.x != first.x || last.y != first.y) {
    int error = toPoint(path, first);
    if (error) return error;
  }
  // Handle length, as a share of the radius, for the usual cubic approximation of a quarter
  // circle, 4/3 of (square root of 2, less 1).
  const double k = 0.55228475;
  Point cur = S;
  // Quarter circles until the end lies within a quarter turn; a full turn
  // takes three.
  for (int quarters = 0; quarters < 4; quarters++) {
    // Swapping the arguments makes the one test measure the remaining turn in either direction.
    // For 200 degrees it asks for a quarter at 200 and at 110 and stops at 20, which the final
    // curve covers.
    int more = clockwise ? obtuseAngle(E.x, E.y, cur.x, cur.y) : obtuseAngle(cur.x, cur.y, E.x, E.y);
    if (!more) break;
    double cx = cur.x, cy = cur.y;
    int error;
    if (!clockwise) {
      // The next point is the current one turned by 90 degrees. Each handle follows the tangent at
      // its own end, so consecutive quarters join smoothly.
      double nx = -cy, ny = cx;
      error = bezierBack(path, &e, cx + k * -cy, cy + k * cx, nx + k * ny, ny + k * -nx, nx, ny);
      cur = {Wasp_wrapNeg(cur.y), cur.x};
    } else {
      double nx = cy, ny = -cx;
      error = bezierBack(path, &e, cx + k * cy, cy + k * -cx, nx + k * -ny, ny + k * nx, nx, ny);
      cur = {cur.y, Wasp_wrapNeg(cur.x)};
    }
    if (error) return error;
  }
  double cx = cur.x, cy = cur.y, Ex = E.x, Ey = E.y, q1, q2, cross;
  if (!clockwise) {
    q1 = cx * cx + cy * cy;
    q2 = q1 + cx * Ex + cy * Ey;
    cross = cx * Ey - cy * Ex;
  } else {
    // The two ends change places for the clockwise case, so that the cross product keeps the same
    // sign and one formula for k2 serves both.
    q1 = Ex * Ex + Ey * Ey;
    q2 = q1 + Ex * cx + Ey * cy;
    cross = Ex * cy - Ey * cx;
  }
  // Handle length for the remaining angle. For a full quarter on a unit circle q1, q2 and cross
  // are all 1, which gives the same 0.5523 as k. A zero cross product gives 0, putting the handles
  // on the end points.
  double k2 = cross != 0 ? 4 * (Pal_sqrt(2 * q1 * q2) - q2) / (3 * cross) : 0;
  if (!clockwise)
    return bezierBack(path, &e, cx + k2 * -cy, cy + k2 * cx, Ex + k2 * Ey, Ey + k2 * -Ex, Ex, Ey);
  return bezierBack(path, &e, cx + k2 * cy, cy + k2 * -cx, Ex + k2 * -Ey, Ey + k2 * Ex, Ex, Ey);
}

int Wasp_Path_arcTo(Wasp_Path *path, const BoundingBox *box, int32_t sx, int32_t sy, int32_t ex,
                    int32_t ey) {
  return arc(path, box, sx, sy, ex, ey, 0);
}

int Wasp_Path_clockwiseArcTo(Wasp_Path *path, const BoundingBox *box, int32_t sx, int32_t sy,
                             int32_t ex, int32_t ey) {
  return arc(path, box, sx, sy, ex, ey, 1);
}

/* ---- stroke corners --------------------------------------------------------------------- */

void Wasp_Path_getStrokeFromPoints(Point p0, Point p1, const Wasp_Stroke *record, Point out[4]) {
  Point q, m;
  Point_rotate(&q, p0, p1, 0);
  Point_project(&m, p0, q, record->width / 2);
  int32_t nx = Wasp_wrapSub(m.x, p0.x), ny = Wasp_wrapSub(m.y, p0.y);
  // Corners come in pairs, 0 and 1 at p0, 2 and 3 at p1, with even ones on the same side. Walking
  // round the outline therefore needs the order 0, 1, 3, 2.
  out[0] = {Wasp_wrapSub(p0.x, nx), Wasp_wrapSub(p0.y, ny)};
  out[1] = {Wasp_wrapAdd(p0.x, nx), Wasp_wrapAdd(p0.y, ny)};
  out[2] = {Wasp_wrapSub(p1.x, nx), Wasp_wrapSub(p1.y, ny)};
  out[3] = {Wasp_wrapAdd(p1.x, nx), Wasp_wrapAdd(p1.y, ny)};
}

/* ---- arrow heads ------------------------------------------------------------------------- */

// Moves the anchor a by the given length towards its neighbour n; for a
// segment not longer than that, puts n a short way on in the same direction.
static void shorten(int32_t *a, int32_t *n, int32_t length) {
  int64_t dx = (int64_t)n[0] - a[0], dy = (int64_t)n[1] - a[1];
  int64_t len = (int64_t)Pal_sqrt((double)dx * (double)dx + (double)dy * (double)dy);
  // Coinciding points give no direction, so both are left as they are.
  if (len <= 0) return;
  int64_t ox = (int64_t)((Wide)dx * length / len), oy = (int64_t)((Wide)dy * length / len);
  a[0] = Wasp_wrap64(a[0] + ox);
  a[1] = Wasp_wrap64(a[1] + oy);
  if (length >= len) {
    while ((ox < 0 ? -ox : ox) + (oy < 0 ? -oy : oy) > 1000) ox /= 2, oy /= 2;
    // The anchor has reached or passed its neighbour, so the neighbour is put ahead of it to keep
    // the direction. With a at (0,0), n at (300,400) and length 1000, a goes to (600,800), the
    // offset is halved to (300,400) and n becomes (900,1200).
    n[0] = Wasp_wrap64(a[0] + ox);
    n[1] = Wasp_wrap64(a[1] + oy);
  }
}

int Wasp_Path_moveArrowHeads(Wasp_Path *path, int32_t a, int32_t b) {
  if (path == NULL || (a == 0 && b == 0) || a < 0 || b < 0) return 0;
  if (path->state == Wasp_PathState_Compressed) return Error_Wasp_BadTag;
  // These point into the path's own words. The whole path is scanned before either end is moved,
  // so an error return leaves it unchanged.
  int32_t *startAnchor = NULL, *startNeighbour = NULL, *endAnchor = NULL, *endNeighbour = NULL;
  int drawn = 0;
  for (int32_t *e = path->data; e < path->end;) {
    int32_t tag = *e;
    size_t words;
    switch (tag) {
    case Wasp_PathTag_Gap:
    case Wasp_PathTag_Move:
      words = 3;
      if (!drawn) startAnchor = e + 1;
      endAnchor = e + 1;
      break;
    case Wasp_PathTag_Line:
      words = 3;
      if (!drawn) startNeighbour = e + 1;
      // The old end must be saved as neighbour before the anchor moves on to this line's end
      // point.
      endNeighbour = endAnchor;
      endAnchor = e + 1;
      drawn = 1;
      break;
    case Wasp_PathTag_Bezier:
      words = 7;
      // A curve leaves its start towards the first control point and reaches its end from the
      // second, so these set the direction of the shift.
      if (!drawn) startNeighbour = e + 1;
      endNeighbour = e + 3;
      endAnchor = e + 5;
      drawn = 1;
      break;
    case Wasp_PathTag_Close:
      words = 1;
      // A closed subpath has no free ends, so whatever was collected up to here is forgotten.
      startAnchor = startNeighbour = endAnchor = endNeighbour = NULL;
      drawn = 0;
      break;
    default:
      return Error_Wasp_BadTag;
    }
    if ((size_t)(path->end - e) < words) return Error_Wasp_BadTag;
    e += words;
  }
  if (a > 0 && startAnchor && startNeighbour) shorten(startAnchor, startNeighbour, a);
  // On a path of one line, this call sees the start already moved. From (0,0) to (300,0) with 100
  // at both ends, the start becomes (100,0) and then the end (200,0).
  if (b > 0 && endAnchor && endNeighbour) shorten(endAnchor, endNeighbour, b);
  return 0;
}

/* ---- rectangle test ------------------------------------------------------------------ */

struct RectTest {
  BoundingBox box;
  Point move;
  // Corners seen, the move included; 5 means that the outline is back at its start. Move (0,0),
  // lines to (4,0), (4,3) and (0,3), then close count 1, 2, 3, 4, 5.
  int n;
  int verticalFirst;
  int closed;
};

static int rectMove(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  RectTest *r = (RectTest *)context;
  if (r->n > 0 || r->closed) return Error_NotFound;
  r->move = {points[0], points[1]};
  BoundingBox_update(&r->box, r->move);
  r->n = 1;
  return 0;
}

static int rectLine(const int32_t *points, void *context, const int32_t *current,
                    const int32_t *) {
  RectTest *r = (RectTest *)context;
  if (r->closed || current == NULL) return Error_NotFound;
  Point p = {points[0], points[1]}, q = {current[0], current[1]};
  int ok;
  switch (r->n) {
  case 1:
    // The first side fixes the direction that the later ones must alternate with. A zero-length
    // side counts as horizontal, since y is compared first.
    if (p.y == q.y) ok = 1;
    else if (p.x == q.x) ok = r->verticalFirst = 1;
    else ok = 0;
    break;
  case 2:
    ok = r->verticalFirst ? p.y == q.y : p.x == q.x;
    break;
  case 3:
    // The third side must also end level with the starting point, otherwise the fourth could not
    // be parallel to an axis.
    ok = r->verticalFirst ? p.x == q.x && p.y == r->move.y : p.y == q.y && p.x == r->move.x;
    break;
  case 4:
    ok = p.x == r->move.x && p.y == r->move.y;
    break;
  default:
    ok = 0;
  }
  if (!ok) return Error_NotFound;
  BoundingBox_update(&r->box, p);
  r->n++;
  return 0;
}

static int rectClose(const int32_t *, void *context, const int32_t *, const int32_t *) {
  RectTest *r = (RectTest *)context;
  if (r->closed) return Error_NotFound;
  r->closed = 1;
  // Closing stands in for the fourth side. With fewer corners the count stays below 5 and the
  // final check turns the path down.
  if (r->n == 4) r->n = 5;
  return 0;
}

static int rectInvalid(const int32_t *, void *, const int32_t *, const int32_t *) {
  return Error_NotFound;
}

static const Wasp_Path_ElementFn funcs_testRect[16] = {
    NULL,        // 0
    rectInvalid, // 1 gap
    NULL, NULL,  // 2, 3
    rectClose,   // 4 close
    rectLine,    // 5 line
    rectInvalid, // 6 quadratic
    rectInvalid, // 7 cubic
    NULL,        // 8
    rectMove,    // 9 move
    NULL, NULL, NULL, NULL, NULL, NULL};

int Wasp_Path_testRect(void *, const Wasp_Path *path, BoundingBox *box) {
  RectTest r = {*BoundingBox_getMinInvalid(), {0, 0}, 0, 0, 0};
  int result = Wasp_Path_processElements(path, funcs_testRect, &r);
  if (result == Error_OutOfMemory) Error_setIgnoreErrOom();
  // An outline drawn back to its start passes without a close. Rectangles of no width or height
  // are refused, and box is written only on success. Errors from the walk also end as 0, so a
  // caller cannot tell them from a plain mismatch.
  if (result == 0 && r.n == 5 && r.box.x0 < r.box.x1 && r.box.y0 < r.box.y1) {
    *box = r.box;
    return 1;
  }
  return 0;
}

/* ---- dump ------------------------------------------------------------------------------ */

static void Wasp_dumpCoor(int stream, const char *label, const int32_t *p, const char *separator) {
  // Coordinates are 16.16 fixed point, so 98304 prints as 1.5.
  ufprintfchar(stream, "%s(%f,%f)%s", label, p[0] / 65536.0, p[1] / 65536.0, separator);
}

static const int32_t origin[2] = {0, 0};
static const int32_t *orOrigin(const int32_t *p) { return p ? p : origin; }

static int Wasp_dumpOpen(const int32_t *, void *context, const int32_t *current,
                         const int32_t *start) {
  int stream = *(int *)context;
  Wasp_dumpCoor(stream, "open:start=", orOrigin(current), ",");
  Wasp_dumpCoor(stream, "end=", orOrigin(start), ". ");
  return 0;
}

static int Wasp_dumpMove(const int32_t *points, void *context, const int32_t *current,
                         const int32_t *start) {
  // A start point here means that the previous subpath was never closed, so its open end is
  // reported before the move.
  if (start) Wasp_dumpOpen(NULL, context, current, start);
  Wasp_dumpCoor(*(int *)context, "move to ", points, ". ");
  return 0;
}

static int Wasp_dumpLine(const int32_t *points, void *context, const int32_t *current,
                         const int32_t *) {
  int stream = *(int *)context;
  Wasp_dumpCoor(stream, "line:start=", orOrigin(current), ",");
  Wasp_dumpCoor(stream, "end=", points, ". ");
  return 0;
}

static int Wasp_dumpGap(const int32_t *points, void *context, const int32_t *current,
                        const int32_t *) {
  int stream = *(int *)context;
  Wasp_dumpCoor(stream, "gap:start=", orOrigin(current), ",");
  Wasp_dumpCoor(stream, "end=", points, ". ");
  return 0;
}

static int Wasp_dumpQuadratic(const int32_t *points, void *context, const int32_t *,
                              const int32_t *) {
  int stream = *(int *)context;
  // The start is read from the preceding element's last two words, three words before this
  // element's first point.
  Wasp_dumpCoor(stream, "bezier:start=", points - 3, ",");
  Wasp_dumpCoor(stream, "ctrl=", points, ",");
  Wasp_dumpCoor(stream, "end=", points + 2, ". ");
  return 0;
}

static int Wasp_dumpBezier(const int32_t *points, void *context, const int32_t *,
                           const int32_t *) {
  int stream = *(int *)context;
  Wasp_dumpCoor(stream, "bezier:start=", points - 3, ",");
  Wasp_dumpCoor(stream, "ctrl1=", points, ",");
  Wasp_dumpCoor(stream, "ctrl2=", points + 2, ",");
  Wasp_dumpCoor(stream, "end=", points + 4, ". ");
  return 0;
}

static int Wasp_dumpClose(const int32_t *, void *context, const int32_t *current,
                          const int32_t *start) {
  int stream = *(int *)context;
  Wasp_dumpCoor(stream, "close:start=", orOrigin(current), ",");
  Wasp_dumpCoor(stream, "end=", orOrigin(start), ". ");
  return 0;
}

static const Wasp_Path_ElementFn funcs_dump[16] = {
    Wasp_dumpOpen,                   // 0 end with a subpath open
    Wasp_dumpGap,                    // 1
    Wasp_Path_processElementsBadTag, // 2
    Wasp_Path_processElementsBadTag, // 3
    Wasp_dumpClose,                  // 4
    Wasp_dumpLine,                   // 5
    Wasp_dumpQuadratic,              // 6
    Wasp_dumpBezier,                 // 7
    Wasp_Path_processElementsBadTag, // 8
    Wasp_dumpMove,                   // 9
    Wasp_Path_processElementsBadTag, // 10
    Wasp_Path_processElementsBadTag, // 11
    Wasp_Path_processElementsBadTag, // 12
    Wasp_Path_processElementsBadTag, // 13
    Wasp_Path_processElementsBadTag, // 14
    Wasp_Path_processElementsBadTag, // 15
};

int Wasp_Path_dump(int stream, const Wasp_Path *path) {
  ufprintfchar(stream, " (%d elements)", (int)path->count);
  return Wasp_Path_processElements(path, funcs_dump, &stream);
}
