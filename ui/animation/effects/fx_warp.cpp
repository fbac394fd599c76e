// Warp grids.
#include "ui/animation/effects/fx_warp.h"

#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"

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
  if (g == nullptr || g->source == nullptr) return;
  int32_t d = g->source->width & ~1, e = g->source->height & ~1;
  int32_t a = g->width, b = g->height;
  int32_t du = g->columns > 1 ? (int32_t)(((int64_t)d << 16) / (g->columns - 1)) : 0;
  int32_t dv = g->rows > 1 ? (int32_t)(((int64_t)e << 16) / (g->rows - 1)) : 0;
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
  BoundingBox bounds = {0, 0, target->width, target->height}, box = bounds;
  if (clip != nullptr) {
    if (screen != nullptr)
      Wasp_Rotate_rotateBoxInScreen(clip, &box, screen, 1);
    else
      box = *clip;
    BoundingBox_intersect(&box, &bounds);
  }
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
  auto vertex = [&](int32_t px, int32_t py, int32_t u, int32_t v) {
    FXCore3D_ScreenVertex s = {x + (px >> 16), y + (py >> 16), 0, u >> 16, v >> 16, {0, 0, 0, 0xFF}};
    if (screen != nullptr) Wasp_Rotate_rotatePointInScreen(s.x, s.y, &s.x, &s.y, screen, 1);
    return s;
  };
  for (int32_t i = 0; i + 1 < g->rows; i++)
    for (int32_t j = 0; j + 1 < g->columns; j++) {
      const FX_WarpPoint *c[4] = {&g->points[i * g->columns + j], &g->points[i * g->columns + j + 1],
                                  &g->points[(i + 1) * g->columns + j + 1], &g->points[(i + 1) * g->columns + j]};
      int64_t sx = 0, sy = 0, su = 0, sv = 0;
      for (const FX_WarpPoint *p : c) sx += p->x, sy += p->y, su += p->u, sv += p->v;
      FXCore3D_ScreenVertex centre = {x + (int32_t)(sx >> 18), y + (int32_t)(sy >> 18), 0, (int32_t)(su >> 18),
                                      (int32_t)(sv >> 18), {0, 0, 0, 0xFF}};
      if (screen != nullptr) Wasp_Rotate_rotatePointInScreen(centre.x, centre.y, &centre.x, &centre.y, screen, 1);
      for (int k = 0; k < 4; k++) {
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
