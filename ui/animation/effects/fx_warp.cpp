// Warp grids.
#include "ui/animation/effects/fx_warp.h"

#include "libraries/pixelcores/fx_2d.h"
#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Builds and edits a grid of control points and draws a source picture through it as textured
// triangles, so moving a point bends the picture. Creation allocates the points and lays them out
// through FX_Warp_reset; the editing functions then change positions only, leaving texture
// coordinates as the reset set them. FX_Warp_warp reads both to draw. Implode and explode act
// around the stored selection circle, which the overlay functions can show. The source is
// borrowed, so it must outlive any reset or drawing that uses the grid.
FX_Warp *FX_Warp_create(FXCore *context, int32_t width, int32_t height, int32_t columns, int32_t rows,
                        int32_t radius, FXBuffer *source) {
  if (columns < 1 || rows < 1 || columns > 256 || rows > 256) return nullptr;
  FX_Warp *g = (FX_Warp *)Pal_Mem_calloc(1, sizeof *g);
  if (g == nullptr) return nullptr;
  g->points = (FX_WarpPoint *)Pal_Mem_calloc((size_t)columns * (size_t)rows, sizeof *g->points);
  if (g->points == nullptr) {
    Pal_Mem_free(g);
    return nullptr;
  }
  g->source = source;
  g->columns = columns;
  g->rows = rows;
  g->width = width;
  g->height = height;
  g->circleX = width / 2;
  g->circleY = height / 2;
  g->circleRadius = radius;
  FX_Warp_reset(context, g);
  return g;
}

void FX_Warp_reset(FXCore *, FX_Warp *g) {
  // Without a source there is no size to spread the texture coordinates over, so the points stay
  // as they are; in a new grid that means all zero.
  if (g == nullptr || g->source == nullptr) return;
  // Clearing the lowest bit rounds odd sizes down to even, so a source 101 wide is mapped as 100.
  int32_t d = g->source->width & ~1, e = g->source->height & ~1;
  int32_t a = g->width, b = g->height;
  // The last column lands on the full width because the divisor is the number of gaps: 100 pixels
  // over 5 columns gives steps of 25.0. A single column has no gap, hence the guard against
  // dividing by zero. The 64-bit shift keeps sizes of 32768 and above from overflowing.
  int32_t du = g->columns > 1 ? (int32_t)(((int64_t)d << 16) / (g->columns - 1)) : 0;
  int32_t dv = g->rows > 1 ? (int32_t)(((int64_t)e << 16) / (g->rows - 1)) : 0;
  // Scale from source to drawn area. With a source 100 wide drawn 200 wide, fx is 2.0, so a point
  // at u = 25 is placed at x = 50.
  double fx = d != 0 && a != 0 ? 1.0 / ((double)d / a) : 0.0, fy = e != 0 && b != 0 ? 1.0 / ((double)e / b) : 0.0;
  int32_t v = g->originY << 16;
  for (int32_t i = 0; i < g->rows; i++, v += dv) {
    int32_t u = g->originX << 16;
    for (int32_t j = 0; j < g->columns; j++, u += du) {
      FX_WarpPoint *p = &g->points[i * g->columns + j];
      p->u = u;
      p->v = v;
      p->x = (int32_t)(u * fx);
      p->y = (int32_t)(v * fy);
    }
  }
}

// Only the position changes; the point keeps its u and v, and that mismatch is what deforms the
// picture. In 16.16 form an int32_t holds whole pixels from -32768 to 32767, so the point must lie
// in that range.
void FX_Warp_setGridPoint(FX_Warp *g, int32_t index, const Point *point) {
  if (g == nullptr || point == nullptr || index < 0 || index >= g->columns * g->rows) return;
  g->points[index].x = point->x * 65536;
  g->points[index].y = point->y * 65536;
}

int32_t FX_Warp_findGridPoint(const FX_Warp *g, int32_t x, int32_t y) {
  if (g == nullptr) return -1;
  int32_t best = -1;
  int64_t bestD = 0;
  for (int32_t i = 0; i < g->columns * g->rows; i++) {
    // Distances compare whole pixels, fractions dropped, and stay squared in 64 bits, so no root
    // is needed.
    int64_t dx = (int64_t)(g->points[i].x >> 16) - x, dy = (int64_t)(g->points[i].y >> 16) - y;
    int64_t d = dx * dx + dy * dy;
    if (best < 0 || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

int32_t FX_Warp_countPoints(const FX_Warp *g) { return g ? g->columns * g->rows : 0; }

void FX_Warp_warp(FXCore *context, FX_Warp *g, FXBuffer *target, int32_t x, int32_t y, const BoundingBox *clip,
                  const Wasp_Screen *screen) {
  if (g == nullptr || target == nullptr || g->rows < 2 || g->columns < 2) return;
  // Without a clip the whole target is drawn into. A given clip is first turned into the target's
  // orientation when there is a screen, then cut to the target.
  BoundingBox bounds = {0, 0, target->width, target->height}, box = bounds;
  if (clip != nullptr) {
    if (screen != nullptr)
      Wasp_Rotate_rotateBoxInScreen(clip, &box, screen, 1);
    else
      box = *clip;
    BoundingBox_intersect(&box, &bounds);
  }
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
  // Drops the fractions, adds the drawing offset and only then rotates, because the offset is in
  // display coordinates.
  auto vertex = [&](int32_t px, int32_t py, int32_t u, int32_t v) {
    FXCore3D_ScreenVertex s = {x + (px >> 16), y + (py >> 16), 0, u >> 16, v >> 16, {0, 0, 0, 0xFF}};
    if (screen != nullptr) Wasp_Rotate_rotatePointInScreen(s.x, s.y, &s.x, &s.y, screen, 1);
    return s;
  };
  for (int32_t i = 0; i + 1 < g->rows; i++)
    for (int32_t j = 0; j + 1 < g->columns; j++) {
      // Corners run round the cell: top left, top right, bottom right, bottom left. Each corner
      // and its successor therefore form one edge, and the order must stay so for the four
      // triangles to tile the cell.
      const FX_WarpPoint *c[4] = {&g->points[i * g->columns + j], &g->points[i * g->columns + j + 1],
                                  &g->points[(i + 1) * g->columns + j + 1], &g->points[(i + 1) * g->columns + j]};
      int64_t sx = 0, sy = 0, su = 0, sv = 0;
      for (const FX_WarpPoint *p : c) sx += p->x, sy += p->y, su += p->u, sv += p->v;
      // Shifting by 18 divides the sum of four corners by 4 and drops the 16 fraction bits at
      // once: corners at x = 0, 10, 10 and 0 pixels give 5. The sums are 64-bit because four 16.16
      // values can exceed 32 bits.
      FXCore3D_ScreenVertex centre = {x + (int32_t)(sx >> 18), y + (int32_t)(sy >> 18), 0, (int32_t)(su >> 18),
                                      (int32_t)(sv >> 18), {0, 0, 0, 0xFF}};
      if (screen != nullptr) Wasp_Rotate_rotatePointInScreen(centre.x, centre.y, &centre.x, &centre.y, screen, 1);
      for (int k = 0; k < 4; k++) {
        // The modulo closes the ring, pairing the bottom left corner with the top left one.
        const FX_WarpPoint *p = c[k], *q = c[(k + 1) % 4];
        FXCore3D_ScreenVertex t[3] = {vertex(p->x, p->y, p->u, p->v), vertex(q->x, q->y, q->u, q->v), centre};
        FXCore3D_drawTriangleType(context, target, t, 0xFF000000u, g->source, 34, &box);
      }
    }
}

void FX_Warp_destroy(FX_Warp *g) {
  if (g == nullptr) return;
  Pal_Mem_free(g->points);
  Pal_Mem_free(g);
}

void FX_Warp_setSelectionCirclePos(FX_Warp *g, int32_t x, int32_t y) {
  if (g) g->circleX = x, g->circleY = y;
}
void FX_Warp_getSelectionCirclePos(const FX_Warp *g, int32_t *x, int32_t *y) {
  // Either output may be null to skip it; a null grid reads as a circle at (0, 0).
  if (x) *x = g ? g->circleX : 0;
  if (y) *y = g ? g->circleY : 0;
}
void FX_Warp_setSelectionCircleRadius(FX_Warp *g, int32_t radius) {
  if (g) g->circleRadius = radius;
}
int32_t FX_Warp_getSelectionCircleRadius(const FX_Warp *g) { return g ? g->circleRadius : 0; }
void FX_Warp_setSelectionCircleState(FX_Warp *g, int32_t state) {
  if (g) g->circleState = state;
}
int32_t FX_Warp_getSelectionCircleState(const FX_Warp *g) { return g ? g->circleState : 0; }

namespace {

int32_t sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Moves every point within r of (cx, cy): k(d) in 16.16 per unit sign.
template <typename Step> void moveInside(FX_Warp *g, int32_t cx, int32_t cy, int32_t r, Step step) {
  if (g == nullptr || r <= 0) return;
  int64_t r2 = (int64_t)r * r;
  for (int32_t i = 0; i < g->columns * g->rows; i++) {
    FX_WarpPoint *p = &g->points[i];
    // The vector points from the grid point towards the centre in whole pixels, so adding its sign
    // moves a point inwards and subtracting it moves it outwards.
    int64_t dx = (((int64_t)cx << 16) - p->x) >> 16, dy = (((int64_t)cy << 16) - p->y) >> 16;
    int64_t d2 = dx * dx + dy * dy;
    // Points exactly on the rim are left out, so the fraction passed to step is at least 0 and
    // below 1.
    if (d2 >= r2) continue;
    step(p, dx, dy, Pal_sqrt((double)d2) / r);
  }
}

} // namespace

void FX_Warp_implodePoints(FX_Warp *g) {
  if (g == nullptr) return;
  moveInside(g, g->circleX, g->circleY, g->circleRadius, [](FX_WarpPoint *p, int64_t dx, int64_t dy, double f) {
    // The step grows with distance: halfway out, k is 0.5 × 65536 × 0.75 = 24576, or 0.375 pixel.
    // Both axes get the same step whatever the direction, and an axis already level with the
    // centre gets none.
    int32_t k = (int32_t)(f * 65536 * 0.75);
    p->x += sign(dx) * k;
    p->y += sign(dy) * k;
  });
}

void FX_Warp_explodePoints(FX_Warp *g) {
  if (g == nullptr) return;
  moveInside(g, g->circleX, g->circleY, g->circleRadius, [](FX_WarpPoint *p, int64_t dx, int64_t dy, double f) {
    // The reverse weighting: a quarter of the way out, k is 0.75 × 65536 × 0.75 = 36864, or 0.5625
    // pixel. A point at the centre itself stays put, since both signs are 0.
    int32_t k = (int32_t)((1 - f) * 65536 * 0.75);
    p->x -= sign(dx) * k;
    p->y -= sign(dy) * k;
  });
}

void FX_Warp_moveGridPoints(FX_Warp *g, const Point *centre, int32_t radius, int32_t mx, int32_t my) {
  if (g == nullptr || centre == nullptr) return;
  moveInside(g, centre->x, centre->y, radius, [&](FX_WarpPoint *p, int64_t, int64_t, double f) {
    // The shift ignores the direction to the centre, so a point at the centre moves furthest. With
    // mx = 8 and a point halfway out, k is 24576 and the move is 196608, or 3 pixels.
    double k = (1 - f) * 65536 * 0.75;
    p->x += (int32_t)(mx * k);
    p->y += (int32_t)(my * k);
  });
}

void FX_Warp_drawLines(FXCore *context, const FX_Warp *g, FXBuffer *target, uint32_t colour) {
  if (g == nullptr || target == nullptr) return;
  BoundingBox bounds = {0, 0, target->width, target->height};
  auto at = [&](int32_t i, int32_t j) { return &g->points[i * g->columns + j]; };
  auto line = [&](const FX_WarpPoint *a, const FX_WarpPoint *b) {
    FXCore2D_drawLine(context, target, a->x >> 16, a->y >> 16, b->x >> 16, b->y >> 16, colour, &bounds);
  };
  for (int32_t i = 0; i < g->rows; i++)
    for (int32_t j = 0; j < g->columns; j++) {
      // Each point draws only to its right and downwards, so no edge is drawn twice; the guards
      // stop at the last column and row.
      if (j + 1 < g->columns) line(at(i, j), at(i, j + 1));
      if (i + 1 < g->rows) line(at(i, j), at(i + 1, j));
      if (i + 1 < g->rows && j + 1 < g->columns) {
        line(at(i, j), at(i + 1, j + 1));
        line(at(i, j + 1), at(i + 1, j));
      }
    }
}

void FX_Warp_drawPoints(FXCore *context, const FX_Warp *g, FXBuffer *target, uint32_t colour, int32_t x, int32_t y,
                        const BoundingBox *clip) {
  if (g == nullptr || target == nullptr) return;
  BoundingBox box = {0, 0, target->width, target->height};
  if (clip != nullptr) BoundingBox_intersect(&box, clip);
  for (int32_t i = 0; i < g->columns * g->rows; i++) {
    // The offset lets the squares follow a picture drawn away from the target's origin.
    // FX_Warp_drawLines has no such offset.
    int32_t px = (g->points[i].x >> 16) + x, py = (g->points[i].y >> 16) + y;
    FXCore2D_drawRect(context, target, px - 2, py - 2, px + 3, py + 3, colour, 1, &box);
  }
}

void FX_Warp_drawSelectionCircle(FXCore *context, const FX_Warp *g, FXBuffer *target) {
  if (g == nullptr || target == nullptr) return;
  BoundingBox bounds = {0, 0, target->width, target->height};
  int32_t cx = g->circleX, cy = g->circleY, r = g->circleRadius;
  switch (g->circleState) {
  case 0:
    FXCore2D_drawCircle(context, target, cx, cy, r, 0xFF00FF00u, 0, &bounds);
    return;
  case 1:
    FXCore2D_drawCircle(context, target, cx, cy, r, 0xFF0000FFu, 0, &bounds);
    FXCore2D_drawCircle(context, target, cx, cy, r / 2, 0xFF0000FFu, 0, &bounds);
    return;
  case 2:
  case 3: {
    uint32_t colour = g->circleState == 2 ? 0xFFFF0000u : 0xFF00FFFFu;
    // Where the arrow's tip sits on its diagonal shaft, which runs from 10 to 30. At 30 the barbs
    // run back to 20 and the arrow points outwards; at 10 they run out to 20 and it points
    // inwards.
    int32_t t = g->circleState == 2 ? 30 : 10;
    FXCore2D_drawCircle(context, target, cx, cy, r, colour, 0, &bounds);
    // One arrow per diagonal, made by flipping signs. Their size is fixed in pixels and does not
    // follow the radius.
    const int32_t dirs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (const auto &d : dirs) {
      int32_t sx = d[0], sy = d[1];
      FXCore2D_drawLine(context, target, cx + 10 * sx, cy + 10 * sy, cx + 30 * sx, cy + 30 * sy, colour, &bounds);
      FXCore2D_drawLine(context, target, cx + t * sx, cy + t * sy, cx + 20 * sx, cy + t * sy, colour, &bounds);
      FXCore2D_drawLine(context, target, cx + t * sx, cy + t * sy, cx + t * sx, cy + 20 * sy, colour, &bounds);
    }
    return;
  }
  default:
    return;
  }
}
