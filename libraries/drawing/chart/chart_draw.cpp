// Chart drawing primitives: rectangles, pie slices, ellipses, lines,
// markers and clips in chart coordinates (y downward) turned into path
// objects of the layout's static-object list (y upward).
#include "libraries/drawing/chart/chart_layout.h"

#include <string.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Half the extent of a marker: the shapes reach this far from the point on each side, so a full
// one is 5376 units across.
const int32_t chartMarkerSize = 2688;

// Fill and stroke attributes of a chart path object.
LayoutPathAttrs *chartPathAttrs(int stroke, int32_t width) {
  LayoutPathAttrs *a = (LayoutPathAttrs *)Pal_Mem_calloc(1, sizeof(LayoutPathAttrs));
  if (a == nullptr) return nullptr;
  if (stroke) {
    a->kind = Renderer_PathStyle_Stroke;
    a->stroke.width = width;
    a->stroke.mitreLimit = 0x10000;
    a->stroke.triangleHalfBase = 3276;
    a->stroke.triangleLength = 6553;
  } else {
    a->kind = Renderer_PathStyle_Fill;
    a->fillRule = 1;
  }
  return a;
}

// One path object at position: a stroke in line colour, or a fill in the
// colour (which wins) or gradient. Nothing to paint, or a box that does not
// fit 32-bit coordinates once placed: 0 with nothing added. The object owns
// path when ownsPath is set; path is never destroyed here.
int addPathToDisplayList(Layout_State *state, Wasp_Path *path, Point position, int stroke, int32_t width,
                         const Edr_Style_Color *fill, const Edr_Style_Gradient *gradient,
                         const Edr_Style_Color *line, int ownsPath, int *added) {
  *added = 0;
  // A stroke needs just the line colour, a fill either of the other two. This is decided before
  // anything is allocated, and *added tells the caller apart a success that drew nothing.
  if (stroke ? line == nullptr : fill == nullptr && gradient == nullptr) return 0;
  LayoutPathAttrs *attrs = chartPathAttrs(stroke, width);
  if (attrs == nullptr) return Error_OutOfMemory;
  const Edr_Style_Color *c = stroke ? line : fill;
  Layout_Colour colour = {};
  if (c != nullptr) colour = Layout_Colour{c->r, c->g, c->b, c->a};
  Edr_Layout_StaticObject *o = nullptr;
  int err = Layout_PathObject_create(state, &o, path, nullptr, nullptr, attrs,
                                     stroke || fill != nullptr ? nullptr : gradient, &colour);
  // A failed create has not taken the attributes, so they are freed here; the path is left to the
  // caller as on each other failure.
  if (err != 0) {
    LayoutPathAttrs_destroy(attrs);
    return err;
  }
  o->dx = position.x;
  o->dy = position.y;
  if (!Drawing_placedBoxFits(o)) {
    Layout_PathObject_destroy(o); // the path stays the caller's
    return 0;
  }
  // Set after the box test on purpose: until this flag is on, destroying the object leaves the
  // path alone.
  if (ownsPath) o->flags1 |= Layout_Flag1_OwnsData;
  if (state->list == nullptr || Edr_Layout_List_setZorder(state->list, Layout_ZOrder_Normal) == nullptr) {
    // The ownership is taken back before the object goes, because callers destroy the path
    // themselves when nothing was added.
    o->flags1 &= (uint8_t)~Layout_Flag1_OwnsData;
    Layout_PathObject_destroy(o);
    return state->list == nullptr ? Error_MissingArgument : Error_OutOfMemory;
  }
  Edr_Layout_storeObject(state, state->list, o, 0);
  Layout_Box_joinObject(&state->blockBox, o);
  *added = 1;
  return 0;
}

// Shifts box by the origin's top-left corner and sorts the corners. {300, 50, 100, 250} at origin
// (1000, 2000) becomes {1100, 2050, 1300, 2250}. The sums are made in 64 bits so that large
// coordinates do not wrap before the conversion.
int convertRelativeBoxToAbsolute(const Edr_Chart_Box *box, const Edr_Chart_Box *origin, Edr_Chart_Box *out) {
  if (box == nullptr || origin == nullptr || out == nullptr) return Error_MissingArgument;
  int64_t x0 = (int64_t)box->x0 + origin->x0, y0 = (int64_t)box->y0 + origin->y0;
  int64_t x1 = x0 + ((int64_t)box->x1 - box->x0), y1 = y0 + ((int64_t)box->y1 - box->y0);
  if (x1 < x0) {
    int64_t t = x0;
    x0 = x1;
    x1 = t;
  }
  if (y1 < y0) {
    int64_t t = y0;
    y0 = y1;
    y1 = t;
  }
  *out = Edr_Chart_Box{Drawing_toInt((double)x0), Drawing_toInt((double)y0), Drawing_toInt((double)x1),
                       Drawing_toInt((double)y1)};
  return 0;
}

// sine is a fraction of 65536, so r = 2000 with 32768 gives 1000. The product needs 64 bits.
int32_t chartScale(int32_t r, int32_t sine) { return (int32_t)(((int64_t)r * sine) / 65536); }

// Takes absolute points with y downward and negates y for the path. width counts thousandths of
// 65536 units, so 30 becomes about 1966. The path is freed here unless an object took it, which
// covers a missing colour and a line that does not fit as well as errors.
int displayLineAbsolute(Layout_State *state, Point p1, Point p2, const Edr_Style_Color *colour, int32_t width) {
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_moveTo(path, p1.x, -p1.y);
  if (err == 0) err = Wasp_Path_lineTo(path, p2.x, -p2.y);
  int added = 0;
  if (err == 0)
    err = addPathToDisplayList(state, path, Point{0, 0}, 1, Drawing_toInt(width * 0.001 * 65536), nullptr, nullptr,
                               colour, 1, &added);
  if (!added) Wasp_Path_destroy(path);
  return err;
}

} // namespace

// Takes over path in each outcome: an object owns it or it is destroyed here, so callers must not
// touch it afterwards. The fill is added before the outline, which puts the outline on top. Each
// of the two is optional.
int Layout_Chart_displayPathRelative(Wasp_Path *path, Layout_State *state, const Point *position,
                                     const Edr_Style_Color *fill, const Edr_Style_Gradient *gradient,
                                     const Edr_Style_Color *line) {
  if (path == nullptr || state == nullptr || position == nullptr) {
    Wasp_Path_destroy(path);
    return Error_MissingArgument;
  }
  int filled = 0, stroked = 0, err = 0;
  if (fill != nullptr || gradient != nullptr) {
    err = addPathToDisplayList(state, path, *position, 0, 0, fill, gradient, nullptr, 1, &filled);
    if (err != 0) {
      Wasp_Path_destroy(path);
      return err;
    }
  }
  // Both objects share one path, so just one may own it: the stroke does if no fill was added. If
  // the stroke then fails, the path still belongs to the fill already in the list.
  if (line != nullptr) err = addPathToDisplayList(state, path, *position, 1, 655, nullptr, nullptr, line, !filled, &stroked);
  if (!filled && !stroked) Wasp_Path_destroy(path);
  return err;
}

// Refuses a fill together with a gradient, so callers pass a null gradient whenever they have a
// fill colour. With neither, just the outline is drawn.
int Layout_Chart_displayBoxAbsolute(Layout_State *state, const Edr_Chart_Box *box, const Edr_Style_Color *fill,
                                    const Edr_Style_Gradient *gradient, const Edr_Style_Color *line) {
  if (state == nullptr || box == nullptr) return Error_MissingArgument;
  if (fill != nullptr && gradient != nullptr) return Error_BadArgument;
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  // The path is built around a local origin and placed by its lower-left corner. {100, 200, 400,
  // 600} becomes a 300 by 400 box at (100, -600), which spans -600 to -200 upward.
  BoundingBox local = {0, 0, Drawing_toInt((double)box->x1 - box->x0), Drawing_toInt((double)box->y1 - box->y0)};
  if (err == 0) err = Wasp_Path_box(path, &local);
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  Point at = {box->x0, Drawing_toInt(-(double)box->y1)};
  return Layout_Chart_displayPathRelative(path, state, &at, fill, gradient, line);
}

int Layout_Chart_displayBoxRelative(Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin,
                                    const Edr_Style_Color *fill, const Edr_Style_Gradient *gradient,
                                    const Edr_Style_Color *line) {
  if (state == nullptr || box == nullptr || origin == nullptr) return Error_MissingArgument;
  Edr_Chart_Box b;
  convertRelativeBoxToAbsolute(box, origin, &b);
  // Each edge is held to the origin box, so a column or title frame that reaches past the chart is
  // cut at the chart's border.
  if (b.x0 < origin->x0) b.x0 = origin->x0;
  if (b.x1 > origin->x1) b.x1 = origin->x1;
  if (b.y0 < origin->y0) b.y0 = origin->y0;
  if (b.y1 > origin->y1) b.y1 = origin->y1;
  return Layout_Chart_displayBoxAbsolute(state, &b, fill, gradient, line);
}

namespace {

// One closed face through count points of the upward local frame, placed
// at the absolute box's lower-left corner.
int chartFace(Layout_State *state, const Edr_Chart_Box *b, const int32_t (*pts)[2], int count,
              const Edr_Style_Color *fill, const Edr_Style_Gradient *gradient, const Edr_Style_Color *line) {
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  // The loop stops at the first failure, and the close below runs just when each point went in.
  for (int i = 0; err == 0 && i < count; i++)
    err = i == 0 ? Wasp_Path_moveTo(path, pts[i][0], pts[i][1]) : Wasp_Path_lineTo(path, pts[i][0], pts[i][1]);
  if (err == 0) err = Wasp_Path_close(path);
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  Point at = {b->x0, Drawing_toInt(-(double)b->y1)};
  return Layout_Chart_displayPathRelative(path, state, &at, fill, gradient, line);
}

// Shifts the three colour channels right and leaves alpha alone: with shift 1, 200 becomes 100;
// with shift 2, 50.
void chartHalve(Edr_Style_Color *c, int shift) {
  c->r = (uint8_t)(c->r >> shift);
  c->g = (uint8_t)(c->g >> shift);
  c->b = (uint8_t)(c->b >> shift);
}

} // namespace

// Draws either the three walls behind a plot or the visible faces of a solid. The depth goes half
// as far right and a third as far up: 600 shifts the back by 300 and 200. Darkening works on the
// plain fill; a gradient is passed to each face unchanged.
int Layout_Chart_displayBox3dRelative(Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin,
                                      int32_t depth, int walls, const Edr_Style_Color *fill,
                                      const Edr_Style_Gradient *gradient, const Edr_Style_Color *line, int outer,
                                      int bar) {
  if (state == nullptr || box == nullptr || origin == nullptr) return Error_MissingArgument;
  if (fill != nullptr && gradient != nullptr) return Error_BadArgument;
  Edr_Chart_Box b;
  convertRelativeBoxToAbsolute(box, origin, &b);
  int32_t W = Drawing_toInt((double)b.x1 - b.x0), H = Drawing_toInt((double)b.y1 - b.y0);
  int32_t dx = depth / 2, dy = depth / 3;
  // Shading alters this copy, so the caller's colour survives for its next box. shade stays null
  // without a fill, which lets the gradient or a bare outline through.
  Edr_Style_Color copy = fill != nullptr ? *fill : Edr_Style_Color{};
  const Edr_Style_Color *shade = fill != nullptr ? &copy : nullptr;
  int err = 0;
  if (walls) {
    const int32_t left[4][2] = {{0, 0}, {0, H}, {dx, H + dy}, {dx, dy}};
    chartFace(state, &b, left, 4, fill, gradient, line);
    // The left and back walls keep the given colour, and just the floor takes the halved one.
    chartHalve(&copy, 1);
    const int32_t floor[4][2] = {{0, 0}, {dx, dy}, {dx + W, dy}, {W, 0}};
    chartFace(state, &b, floor, 4, shade, gradient, line);
    const int32_t back[4][2] = {{dx, dy}, {dx, dy + H}, {dx + W, dy + H}, {dx + W, dy}};
    return chartFace(state, &b, back, 4, fill, gradient, line);
  }
  const int32_t front[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  err = chartFace(state, &b, front, 4, shade, gradient, line);
  // The top face is the end of a column but a long side of a bar, so a covered segment loses it
  // just in a column.
  if (outer || bar) {
    chartHalve(&copy, 1);
    const int32_t top[4][2] = {{0, H}, {dx, H + dy}, {dx + W, H + dy}, {W, H}};
    err = chartFace(state, &b, top, 4, shade, gradient, line);
  }
  // The condition amounts to outer || !bar: the right face is the end of a bar but a side of a
  // column. Halving adds up, so it gets a quarter of the brightness after a top face and half
  // without one.
  if (!(!outer && bar)) {
    chartHalve(&copy, 1);
    const int32_t right[4][2] = {{W + dx, H + dy}, {W + dx, dy}, {W, 0}, {W, H}};
    err = chartFace(state, &b, right, 4, shade, gradient, line);
  }
  return err;
}

// Draws the front triangle, the base if it can be seen, then the side triangle. negative turns the
// tip round: columns point down instead of up, bars left instead of right.
int Layout_Chart_displayPyramid3dRelative(Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin,
                                          int32_t depth, const Edr_Style_Color *fill,
                                          const Edr_Style_Gradient *gradient, const Edr_Style_Color *line,
                                          int negative, int bar) {
  if (state == nullptr || box == nullptr || origin == nullptr) return Error_MissingArgument;
  if (fill != nullptr && gradient != nullptr) return Error_BadArgument;
  Edr_Chart_Box b;
  convertRelativeBoxToAbsolute(box, origin, &b);
  int32_t W = Drawing_toInt((double)b.x1 - b.x0), H = Drawing_toInt((double)b.y1 - b.y0);
  int32_t dx = depth / 2, dy = depth / 3;
  Edr_Style_Color copy = fill != nullptr ? *fill : Edr_Style_Color{};
  const Edr_Style_Color *shade = fill != nullptr ? &copy : nullptr;
  int32_t front[3][2], side[3][2];
  if (!bar && !negative) {
    const int32_t f[3][2] = {{0, 0}, {W, 0}, {W / 2, H}}, s[3][2] = {{W, 0}, {W + dx, dy}, {W / 2, H}};
    memcpy(front, f, sizeof f), memcpy(side, s, sizeof s);
  } else if (!bar) {
    const int32_t f[3][2] = {{0, H}, {W, H}, {W / 2, 0}}, s[3][2] = {{W, H}, {W / 2, 0}, {W + dx, H + dy}};
    memcpy(front, f, sizeof f), memcpy(side, s, sizeof s);
  } else if (!negative) {
    const int32_t f[3][2] = {{0, 0}, {0, H}, {W, H / 2}}, s[3][2] = {{0, H}, {dx, H + dy}, {W, H / 2}};
    memcpy(front, f, sizeof f), memcpy(side, s, sizeof s);
  } else {
    const int32_t f[3][2] = {{W, 0}, {W, H}, {0, H / 2}}, s[3][2] = {{W, H}, {W + dx, H + dy}, {0, H / 2}};
    memcpy(front, f, sizeof f), memcpy(side, s, sizeof s);
  }
  chartFace(state, &b, front, 3, shade, gradient, line);
  // A tip that points down or left shows the base, on top for a column and on the right for a bar.
  // It is halved, and the side then gets an eighth: 200 goes to 100 and 25. Without a base the
  // side gets a quarter, 50.
  if (negative) {
    chartHalve(&copy, 1);
    const int32_t column[4][2] = {{0, H}, {dx, H + dy}, {dx + W, H + dy}, {W, H}};
    const int32_t across[4][2] = {{W, 0}, {W, H}, {W + dx, H + dy}, {W + dx, dy}};
    chartFace(state, &b, bar ? across : column, 4, shade, gradient, line);
    chartHalve(&copy, 2);
  } else {
    chartHalve(&copy, 2);
  }
  return chartFace(state, &b, side, 3, shade, gradient, line);
}

// Both points are relative to the origin's top-left corner. Unlike boxes, lines are not cut to the
// origin box; in the series passes the clip does that.
int Layout_Chart_displayLineRelative(Layout_State *state, const Point *p1, const Point *p2, const Edr_Chart_Box *origin,
                                     const Edr_Style_Color *colour, int32_t width) {
  if (state == nullptr || p1 == nullptr || p2 == nullptr || origin == nullptr || colour == nullptr)
    return Error_MissingArgument;
  Point a = {Drawing_toInt((double)p1->x + origin->x0), Drawing_toInt((double)p1->y + origin->y0)};
  Point b = {Drawing_toInt((double)p2->x + origin->x0), Drawing_toInt((double)p2->y + origin->y0)};
  return displayLineAbsolute(state, a, b, colour, width);
}

// Angles are whole degrees, clockwise from the top. The path goes to the centre, along the arc and
// back by closing. From 0 to 90, the start point is the top of the ellipse and the end point its
// right side.
int Layout_Chart_displayPieSliceRelative(Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin,
                                         int32_t start, int32_t end, const Edr_Style_Color *fill,
                                         const Edr_Style_Gradient *gradient, const Edr_Style_Color *line) {
  if (state == nullptr || box == nullptr || origin == nullptr) return Error_MissingArgument;
  // Slices too thin for a whole degree draw nothing. 0 and 360 differ here although their points
  // coincide, so a single slice for the whole pie goes on.
  if (start == end) return 0;
  if (box->x0 == box->x1 || box->y0 == box->y1) return Error_BadArgument;
  Edr_Chart_Box b;
  convertRelativeBoxToAbsolute(box, origin, &b);
  // Negating y swaps the roles of the edges: -y1 is the lower one in upward coordinates.
  BoundingBox layoutBox = {b.x0, -b.y1, b.x1, -b.y0};
  int32_t cx = (int32_t)(((int64_t)layoutBox.x0 + layoutBox.x1) / 2);
  int32_t cy = (int32_t)(((int64_t)layoutBox.y0 + layoutBox.y1) / 2);
  int32_t rx = cx - layoutBox.x0, ry = cy - layoutBox.y0;
  int32_t ax = cx + chartScale(rx, sinDegrees(start)), ay = cy + chartScale(ry, sinDegrees(start + 90));
  int32_t bx = cx + chartScale(rx, sinDegrees(end)), by = cy + chartScale(ry, sinDegrees(end + 90));
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_moveTo(path, cx, cy);
  if (err == 0) err = Wasp_Path_arcTo(path, &layoutBox, bx, by, ax, ay);
  if (err == 0) err = Wasp_Path_close(path);
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  // The path already holds absolute coordinates, so it is placed without a shift.
  Point at = {0, 0};
  return Layout_Chart_displayPathRelative(path, state, &at, fill, gradient, line);
}

// Draws a whole ellipse without an outline. fill is not const because a fully transparent colour
// is made opaque in the caller's own structure; pass a copy if the original matters.
int Layout_Chart_displayCircleRelative(Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin,
                                       Edr_Style_Color *fill, const Edr_Style_Gradient *gradient) {
  if (state == nullptr || box == nullptr || origin == nullptr) return Error_MissingArgument;
  if (box->x0 == box->x1 || box->y0 == box->y1) return Error_BadArgument;
  Edr_Chart_Box b;
  convertRelativeBoxToAbsolute(box, origin, &b);
  BoundingBox layoutBox = {b.x0, -b.y1, b.x1, -b.y0};
  int32_t cx = (int32_t)(((int64_t)layoutBox.x0 + layoutBox.x1) / 2);
  int32_t cy = (int32_t)(((int64_t)layoutBox.y0 + layoutBox.y1) / 2);
  int32_t rx = cx - layoutBox.x0;
  if (fill != nullptr && fill->a == 0) fill->a = 255;
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_moveTo(path, cx, cy);
  // The same point is given as start and end, which stands for the full turn.
  if (err == 0) err = Wasp_Path_arcTo(path, &layoutBox, cx + rx, cy, cx + rx, cy);
  if (err == 0) err = Wasp_Path_close(path);
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  Point at = {0, 0};
  return Layout_Chart_displayPathRelative(path, state, &at, fill, gradient, nullptr);
}

int Layout_Chart_displayMarkerRelative(Layout_State *state, int32_t kind, const Point *point,
                                       const Edr_Chart_Box *origin, const Edr_Style_Color *colour, int32_t series) {
  if (state == nullptr || point == nullptr || origin == nullptr || colour == nullptr) return Error_MissingArgument;
  static const int32_t automatic[9] = {256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304};
  if (kind == 4096) {
    // Automatic markers cycle through the nine kinds by series index: series 1 and series 10 both
    // get 512. A negative index gives a negative remainder and takes 256.
    int32_t r = series % 9;
    kind = r < 0 ? 256 : automatic[r];
  }
  const int32_t s = chartMarkerSize;
  int32_t px = Drawing_toInt((double)point->x + origin->x0), py = Drawing_toInt((double)point->y + origin->y0);
  Point at = {px, Drawing_toInt(-(double)py)};
  // The stroked kinds use chart coordinates with y downward around (px, py). The filled shapes
  // further down use an upward local frame placed at the point instead.
  auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) {
    return displayLineAbsolute(state, Point{px + x0, py + y0}, Point{px + x1, py + y1}, colour, width);
  };
  int err = 0;
  // Kinds made of bare strokes are finished and returned inside the switch; the rest fall through
  // to the path below.
  switch (kind) {
  case 1024:
    err = line(-s, -s, s, s, 7);
    return err != 0 ? err : line(-s, s, s, -s, 7);
  case 1280:
    err = line(-s, -s, s, s, 7);
    if (err == 0) err = line(0, -s, 0, s, 7);
    return err != 0 ? err : line(-s, s, s, -s, 7);
  case 1792:
    err = line(0, -s, 0, s, 7);
    return err != 0 ? err : line(-s, 0, s, 0, 7);
  case 2048:
    return line(0, 0, s, 0, 30);
  case 2304:
    return line(-s, 0, s, 0, 30);
  default:
    break;
  }
  Wasp_Path *path = nullptr;
  err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) {
    if (kind == 512) {
      BoundingBox b = {-s, -s, s, s};
      err = Wasp_Path_box(path, &b);
    } else if (kind == 768) {
      // In the upward frame the two points at -s are the base and (0, s) is the tip, so the
      // triangle points up.
      err = Wasp_Path_moveTo(path, s, -s);
      if (err == 0) err = Wasp_Path_lineTo(path, -s, -s);
      if (err == 0) err = Wasp_Path_lineTo(path, 0, s);
      if (err == 0) err = Wasp_Path_close(path);
    } else if (kind == 1536) {
      BoundingBox b = {-s, -s, s, s};
      err = Wasp_Path_moveTo(path, 0, 0);
      if (err == 0) err = Wasp_Path_arcTo(path, &b, -s, -s, -s, -s);
      if (err == 0) err = Wasp_Path_close(path);
    } else { // the diamond, also for kinds not known
      err = Wasp_Path_moveTo(path, s, 0);
      if (err == 0) err = Wasp_Path_lineTo(path, 0, -s);
      if (err == 0) err = Wasp_Path_lineTo(path, -s, 0);
      if (err == 0) err = Wasp_Path_lineTo(path, 0, s);
      if (err == 0) err = Wasp_Path_close(path);
    }
  }
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  // Fill and outline share the marker's colour.
  return Layout_Chart_displayPathRelative(path, state, &at, colour, nullptr, colour);
}

int Layout_Chart_Marker_display(Layout_State *state, const Point *point, const Edr_Chart_Box *origin,
                                const Edr_Chart_Marker *marker, int32_t series) {
  // A series without a marker is normal, so this counts as success.
  if (marker == nullptr) return 0;
  return Layout_Chart_displayMarkerRelative(state, marker->kind, point, origin, marker->colour, series);
}

// A box and an origin push a clip, and a null for either pops the latest one. Calls must pair up,
// or whatever is drawn later stays clipped.
int Layout_Chart_clip(Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin) {
  if (state == nullptr) return Error_MissingArgument;
  if (state->list == nullptr) return Error_MissingArgument;
  if (box == nullptr || origin == nullptr) return Edr_Layout_List_pop(state->list);
  Edr_Chart_Box b;
  convertRelativeBoxToAbsolute(box, origin, &b);
  BoundingBox layoutBox = {b.x0, Drawing_toInt(-(double)b.y1), b.x1, Drawing_toInt(-(double)b.y0)};
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) err = Wasp_Path_box(path, &layoutBox);
  if (err == 0) {
    Edr_Layout_Clip clip = {};
    clip.path = path;
    clip.ownsPath = 1;
    err = Edr_Layout_List_push(state->list, &clip);
  }
  Wasp_Path_destroy(path);
  return err;
}
