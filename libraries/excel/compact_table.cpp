// The compact-table object of a laid-out sheet: its background fills,
// border bands and rulers, drawn as one path per colour beneath the text
// (the sheet's layout is in sheet_cells.cpp), and the text extraction
// walk over the sheet's cells.
#include "libraries/excel/compact_table.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/excel/excel_seams.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"

/* ---- records ---- */

void Layout_CompactTable_Background_destroy(void *background) {
  auto *b = (Layout_CompactTable_Background *)background;
  if (b == nullptr) return;
  Pal_Mem_free(b->fills);
  Pal_Mem_free(b);
}

void Layout_CompactTable_Borders_destroy(void *borders) {
  auto *b = (Layout_CompactTable_Borders *)borders;
  if (b == nullptr) return;
  Pal_Mem_free(b->horizontal);
  Pal_Mem_free(b->vertical);
  Pal_Mem_free(b->sloped);
  Pal_Mem_free(b->runs);
  Layout_SheetCells_releaseShared(b->shared);
  Pal_Mem_free(b);
}

int CompactTable_Borders_forEachVertical(const Layout_CompactTable_Borders *b, int64_t low, int64_t high, int64_t step,
                                         int (*fn)(const Layout_CompactTable_VerticalSegment *segment, void *data),
                                         void *data) {
  if (b == nullptr || fn == nullptr) return 0;
  int err = 0;
  if (b->runCount <= 0 || b->runs == nullptr || b->lefts == nullptr) {
    // Each segment one line's: where they lie in the order of their x,
    // those within low to high found by halving.
    int32_t from = 0, to = b->verticalCount;
    if (b->verticalAscending) {
      int32_t a = 0, z = to;
      while (a < z) {
        int32_t mid = a + (z - a) / 2;
        if (b->vertical[mid].x < low)
          a = mid + 1;
        else
          z = mid;
      }
      from = a;
      for (to = from; to < b->verticalCount && b->vertical[to].x <= high;) to++;
    }
    for (int32_t i = from; i < to && err == 0; i++) err = fn(&b->vertical[i], data);
    return err;
  }
  // The lines' x grows with their column (before mirroring): the range of
  // lines within low to high found by halving the column edges.
  int64_t lowX = low, highX = high;
  if (b->mirror != 0) {
    lowX = high == INT64_MAX ? INT64_MIN : b->mirror - high;
    highX = low == INT64_MIN ? INT64_MAX : b->mirror - low;
  }
  int32_t lastLine = b->runs[b->runCount - 1].last;
  auto firstFrom = [&](int64_t x) {
    int32_t a = 0, z = lastLine + 1;
    while (a < z) {
      int32_t mid = a + (z - a) / 2;
      if (b->originX + b->lefts[mid] < x)
        a = mid + 1;
      else
        z = mid;
    }
    return a;
  };
  int32_t firstLine = lowX == INT64_MIN ? 0 : firstFrom(lowX);
  int32_t endLine = highX == INT64_MAX ? lastLine + 1 : firstFrom(highX + 1);
  for (int32_t k = 0; k < b->runCount && err == 0; k++) {
    const Layout_CompactTable_VerticalRun &run = b->runs[k];
    if (run.last < firstLine) continue;
    if (run.first >= endLine) break;
    int32_t c0 = run.first > firstLine ? run.first : firstLine, c1 = run.last < endLine - 1 ? run.last : endLine - 1;
    int64_t given = INT64_MIN;
    for (int32_t c = c0; c <= c1 && err == 0; c++) {
      int64_t x = b->originX + b->lefts[c];
      if (step > 0 && c > c0 && c < c1 && x - given < step) continue;
      given = x;
      int32_t at = (int32_t)(b->mirror != 0 ? b->mirror - x : x);
      for (int32_t i = run.from; i < run.to && err == 0; i++) {
        Layout_CompactTable_VerticalSegment g = b->vertical[i];
        g.x = at;
        err = fn(&g, data);
      }
    }
  }
  return err;
}

void Layout_CompactTable_Rulers_destroy(void *rulers) {
  auto *r = (Layout_CompactTable_Rulers *)rulers;
  if (r != nullptr && r->shared != nullptr) Layout_SheetCells_releaseShared(r->shared);
  Pal_Mem_free(r);
}

Layout_CompactTable_Rulers *Layout_CompactTable_Rulers_create(int32_t columns, int32_t rows) {
  if (columns < 0 || rows < 0 || columns > 0x100000 || rows > 0x1000000) return nullptr;
  size_t bytes = sizeof(Layout_CompactTable_Rulers) + ((size_t)columns + (size_t)rows) * sizeof(int32_t);
  auto *r = (Layout_CompactTable_Rulers *)Pal_Mem_calloc(1, bytes);
  if (r == nullptr) return nullptr;
  r->columns = columns;
  r->rows = rows;
  r->columnEnds = (int32_t *)(r + 1);
  r->rowEnds = r->columnEnds + columns;
  return r;
}


/* ---- drawing ---- */

int CompactTable_Test_slowLines(Kelda_Context *ctx, int slow) {
  Excel_Seams *seams = Excel_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  seams->slowLines = slow;
  return 0;
}

uint64_t CompactTable_verticalVisits(Kelda_Context *ctx) {
  Excel_Seams *seams = Excel_makeSeams(ctx);
  return seams != nullptr ? seams->verticalVisits : 0;
}

int32_t CompactTable_getLineHalfWidth(int32_t width, int32_t style) {
  switch (style) {
  case CompactTable_Line_None: return 0;
  case CompactTable_Line_Medium: case CompactTable_Line_MediumDashed: case CompactTable_Line_MediumDashDot:
  case CompactTable_Line_MediumDashDotDot: case CompactTable_Line_SlantedDashDot: return width / 2;
  case CompactTable_Line_Thick: return width;
  case CompactTable_Line_Hair: case CompactTable_Line_Grid: return width / 8;
  default: return width / 4;
  }
}

void DisplayList_CompactTable_calculateHorizontalBorderPoints(const Layout_CompactTable_HorizontalSegment *g,
                                                              Point p[4]) {
  int32_t h = CompactTable_getLineHalfWidth(g->width, g->flags >> 4);
  p[0] = {g->x0, g->y - h}, p[1] = {g->x1, g->y - h}, p[2] = {g->x1, g->y + h}, p[3] = {g->x0, g->y + h};
  switch (g->flags & 3) {
  case 0: p[0].x += h, p[3].x -= h; break;
  case 1: p[0].x -= h, p[3].x += h; break;
  default: break;
  }
  switch (g->flags & 12) {
  case 0: p[2].x -= h, p[1].x += h; break;
  case 4: p[2].x += h, p[1].x -= h; break;
  default: break;
  }
}

void DisplayList_CompactTable_calculateVerticalBorderPoints(const Layout_CompactTable_VerticalSegment *g,
                                                            Point p[4]) {
  int32_t h = CompactTable_getLineHalfWidth(g->width, g->flags >> 4);
  p[0] = {g->x - h, g->yTop}, p[1] = {g->x - h, g->yBottom}, p[2] = {g->x + h, g->yBottom},
  p[3] = {g->x + h, g->yTop};
  switch (g->flags & 3) {
  case 0: p[1].y += h, p[0].y -= h; break;
  case 1: p[1].y -= h, p[0].y += h; break;
  default: break;
  }
  switch (g->flags & 12) {
  case 0: p[3].y -= h, p[2].y += h; break;
  case 4: p[3].y += h, p[2].y -= h; break;
  default: break;
  }
}

void DisplayList_CompactTable_calculateSlopedBorderPoints(const Layout_CompactTable_SlopedSegment *g, Point p[4]) {
  int32_t h = CompactTable_getLineHalfWidth(g->width, g->style);
  // The segment turned a quarter turn about its start, cut to length h.
  int64_t dx = (int64_t)g->x1 - g->x0, dy = (int64_t)g->y1 - g->y0;
  int64_t nx = -dy, ny = dx;
  int64_t length = 0;
  {
    // Integer square root of the squared length.
    uint64_t v = (uint64_t)(nx * nx + ny * ny), r = 0, bit = (uint64_t)1 << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
      if (v >= r + bit) {
        v -= r + bit;
        r = (r >> 1) + bit;
      } else {
        r >>= 1;
      }
      bit >>= 2;
    }
    length = (int64_t)r;
  }
  int32_t ox = length > 0 ? (int32_t)(nx * h / length) : 0, oy = length > 0 ? (int32_t)(ny * h / length) : 0;
  p[0] = {g->x0 + ox, g->y0 + oy}, p[1] = {g->x1 + ox, g->y1 + oy};
  p[2] = {g->x1 - ox, g->y1 - oy}, p[3] = {g->x0 - ox, g->y0 - oy};
}

namespace {
// The entry of the colour, made (first in the list) when there is none; 0,
// 1 out of memory, or the path's error.
int sharedPathOf(SharedPath **list, const uint8_t colour[4], SharedPath **entry) {
  SharedPath *e = *list;
  while (e != nullptr && memcmp(e->colour, colour, 4) != 0) e = e->next;
  if (e == nullptr) {
    e = (SharedPath *)Pal_Mem_calloc(1, sizeof(SharedPath));
    if (e == nullptr) return 1;
    int err = Wasp_Path_create(&e->path, 0x10000);
    if (err != 0) {
      Pal_Mem_free(e);
      return err;
    }
    memcpy(e->colour, colour, 4);
    e->next = *list;
    *list = e;
  }
  *entry = e;
  return 0;
}
} // namespace

int SharedPath_addTetragon(SharedPath **list, const uint8_t colour[4], const Point p[4]) {
  SharedPath *e = nullptr;
  int made = sharedPathOf(list, colour, &e);
  if (made != 0) return made;
  // Every outline goes round the same way, so that where two of a colour
  // overlap (lines that cross) the non-zero fill covers both, where
  // opposite turns would cancel and leave the crossing empty.
  int64_t twiceArea = 0;
  for (int i = 0; i < 4; i++)
    twiceArea += (int64_t)p[i].x * p[(i + 1) & 3].y - (int64_t)p[(i + 1) & 3].x * p[i].y;
  const int order[2][4] = {{0, 1, 2, 3}, {0, 3, 2, 1}};
  const int *o = order[twiceArea < 0];
  int err = Wasp_Path_moveTo(e->path, p[o[0]].x, p[o[0]].y);
  for (int i = 1; i < 4 && err == 0; i++) err = Wasp_Path_lineTo(e->path, p[o[i]].x, p[o[i]].y);
  if (err == 0) err = Wasp_Path_close(e->path);
  return err;
}

void SharedPath_destroyList(SharedPath *list) {
  while (list != nullptr) {
    SharedPath *next = list->next;
    Wasp_Path_destroy(list->path);
    Pal_Mem_free(list);
    list = next;
  }
}

namespace {
// Fills one entry's path (nothing for an empty one).
int drawSharedPath(const Renderer_Options *options, SharedPath *e, const Wasp_Transform *transform,
                   const Wasp_Effect *effects, Wasp_Figure *figure, Renderer_Target *target) {
  if (Wasp_Path_isEmpty(e->path)) return 0;
  Wasp_Path_complete(e->path);
  figure->shapeKind = Wasp_FigureShape_Path;
  figure->shape.path = {};
  figure->shape.path.path = e->path;
  figure->shape.path.level = Renderer_flatness(options, options->pathQuality);
  figure->shape.path.transform = transform;
  figure->shape.path.fillRule = 0;
  uint32_t rgb = e->colour[0] | (uint32_t)e->colour[1] << 8 | (uint32_t)e->colour[2] << 16;
  Renderer_setSolid(figure, rgb, e->colour[3]);
  int err = Renderer_displayFigure(figure, effects, target);
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return err;
}
} // namespace

int SharedPath_drawList(Kelda_Context *ctx, const Renderer_Options *options, SharedPath *list,
                        const Wasp_Transform *transform, const Wasp_Effect *effects, Renderer_Target *target) {
  Wasp_Figure *figure = target->screen->figure;
  if (figure == nullptr) return Error_BadArgument;
  int err = 0;
  for (SharedPath *e = list; e != nullptr && err == 0; e = e->next) {
    err = Renderer_testShutdown(ctx, options);
    if (err == Error_Renderer_Shutdown) break;
    Error_signalOomIfOom(err);
    err = 0;
    err = drawSharedPath(options, e, transform, effects, figure, target);
  }
  return err;
}

namespace {

// The straight, solid, opaque, axis-aligned lines of a sheet drawn under a
// transform that keeps them axis-aligned: each is filled as its own box,
// in place of one path per colour that spans the whole sheet (whose fill
// walks every pixel of the sheet for each colour, and all its edges). Lines of a colour that continue one another are joined first,
// so that no pixel is covered twice along a line; where lines cross, the
// second one's coverage over the first gives the pixel the coverage of
// both (a + b - ab, which is that of the two rectangles together).
struct FastBand {
  uint8_t colour[4];
  int32_t horizontal, crowded;
  int32_t x0, y0, x1, y1;
};

struct FastBands {
  FastBand *band;
  int32_t count, size;
};

int isFastStyle(int style) {
  return style == CompactTable_Line_Thin || style == CompactTable_Line_Medium || style == CompactTable_Line_Thick ||
         style == CompactTable_Line_Grid;
}

// 1 (and the box) when the four corners make an axis-aligned rectangle of
// some area.
int rectangleOf(const Point p[4], BoundingBox *box) {
  int ok = (p[0].x == p[1].x && p[2].x == p[3].x && p[1].y == p[2].y && p[3].y == p[0].y) ||
           (p[0].y == p[1].y && p[2].y == p[3].y && p[1].x == p[2].x && p[3].x == p[0].x);
  if (!ok) return 0;
  *box = {p[0].x < p[2].x ? p[0].x : p[2].x, p[0].y < p[2].y ? p[0].y : p[2].y,
          p[0].x < p[2].x ? p[2].x : p[0].x, p[0].y < p[2].y ? p[2].y : p[0].y};
  return box->x0 < box->x1 && box->y0 < box->y1;
}

// 1 when taken as a fast band, 0 when it belongs on the general road, or
// -1 out of memory.
// The colour takes its place among the shared paths' colours, so that the
// colours are drawn in the order the general road draws them.
int addFast(SharedPath **list, FastBands *fast, const uint8_t colour[4], const Point p[4], int style, int horizontal) {
  BoundingBox box;
  if (fast == nullptr || (style >= 0 && !isFastStyle(style)) || colour[3] != 255 || !rectangleOf(p, &box)) return 0;
  SharedPath *entry = nullptr;
  if (sharedPathOf(list, colour, &entry) != 0) return -1;
  if (fast->count == fast->size) {
    int32_t size = fast->size > 0 ? fast->size * 2 : 256;
    if (size > 0x4000000) return -1;
    auto *grown = (FastBand *)Pal_Mem_realloc(fast->band, (size_t)size * sizeof(FastBand));
    if (grown == nullptr) return -1;
    fast->band = grown;
    fast->size = size;
  }
  FastBand &b = fast->band[fast->count++];
  memcpy(b.colour, colour, 4);
  b.horizontal = horizontal;
  b.crowded = 0;
  b.x0 = box.x0, b.y0 = box.y0, b.x1 = box.x1, b.y1 = box.y1;
  return 1;
}

int compareInt(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// By colour, direction, then the line across (its two edges) and the start
// along it.
int compareFast(const void *pa, const void *pb) {
  const FastBand *a = (const FastBand *)pa, *b = (const FastBand *)pb;
  int c = memcmp(a->colour, b->colour, 4);
  if (c == 0) c = compareInt(a->horizontal, b->horizontal);
  if (c == 0) c = a->horizontal ? compareInt(a->y0, b->y0) : compareInt(a->x0, b->x0);
  if (c == 0) c = a->horizontal ? compareInt(a->y1, b->y1) : compareInt(a->x1, b->x1);
  if (c == 0) c = a->horizontal ? compareInt(a->x0, b->x0) : compareInt(a->y0, b->y0);
  return c;
}

// Joins the bands of one colour on one line that overlap or touch; the
// number left.
int32_t joinFast(FastBand *band, int32_t count) {
  if (count <= 1) return count;
  Pal_qsort(band, (size_t)count, sizeof(FastBand), compareFast);
  int32_t out = 0;
  for (int32_t i = 1; i < count; i++) {
    FastBand &last = band[out];
    const FastBand &b = band[i];
    int sameLine = memcmp(last.colour, b.colour, 4) == 0 && last.horizontal == b.horizontal &&
                   (b.horizontal ? last.y0 == b.y0 && last.y1 == b.y1 : last.x0 == b.x0 && last.x1 == b.x1);
    if (sameLine && b.horizontal && b.x0 <= last.x1) {
      if (b.x1 > last.x1) last.x1 = b.x1;
    } else if (sameLine && !b.horizontal && b.y0 <= last.y1) {
      if (b.y1 > last.y1) last.y1 = b.y1;
    } else {
      band[++out] = b;
    }
  }
  return out + 1;
}

// By colour, direction, the stretch along, then the near edge across.
int compareAlong(const void *pa, const void *pb) {
  const FastBand *a = (const FastBand *)pa, *b = (const FastBand *)pb;
  int c = memcmp(a->colour, b->colour, 4);
  if (c == 0) c = compareInt(a->horizontal, b->horizontal);
  if (c == 0) c = a->horizontal ? compareInt(a->x0, b->x0) : compareInt(a->y0, b->y0);
  if (c == 0) c = a->horizontal ? compareInt(a->x1, b->x1) : compareInt(a->y1, b->y1);
  if (c == 0) c = a->horizontal ? compareInt(a->y0, b->y0) : compareInt(a->x0, b->x0);
  return c;
}

// Joins the bands of one colour and one stretch that overlap side by side
// (grid lines of a sheet drawn small): the one box covers both. The number
// left, sorted as joinFast leaves them.
int32_t joinAcross(FastBand *band, int32_t count) {
  if (count <= 1) return count;
  Pal_qsort(band, (size_t)count, sizeof(FastBand), compareAlong);
  int32_t out = 0;
  for (int32_t i = 1; i < count; i++) {
    FastBand &last = band[out];
    const FastBand &b = band[i];
    int sameStretch = memcmp(last.colour, b.colour, 4) == 0 && last.horizontal == b.horizontal &&
                      (b.horizontal ? last.x0 == b.x0 && last.x1 == b.x1 : last.y0 == b.y0 && last.y1 == b.y1);
    if (sameStretch && b.horizontal && b.y0 <= last.y1) {
      if (b.y1 > last.y1) last.y1 = b.y1;
    } else if (sameStretch && !b.horizontal && b.x0 <= last.x1) {
      if (b.x1 > last.x1) last.x1 = b.x1;
    } else {
      band[++out] = b;
    }
  }
  count = out + 1;
  Pal_qsort(band, (size_t)count, sizeof(FastBand), compareFast);
  return count;
}

// Marks crowded the bands that come within a device pixel of another of
// their colour running the same way beside them: drawn one after the other,
// the pixels they share would be covered twice, so those go on the general
// road, which covers them together as one shape. The bands are sorted.
void markCrowded(FastBand *band, int32_t count, int32_t pixel) {
  // Bands a pixel and a quarter apart share no pixel however their edges
  // round to the samples.
  const int64_t near = (int64_t)(pixel > 0 ? pixel : 1) * 5 / 4;
  int64_t widest = 0;
  for (int32_t i = 0; i < count; i++) {
    const FastBand &b = band[i];
    int64_t w = b.horizontal ? (int64_t)b.y1 - b.y0 : (int64_t)b.x1 - b.x0;
    if (w > widest) widest = w;
  }
  for (int32_t i = 1; i < count; i++) {
    FastBand &b = band[i];
    const int horizontal = b.horizontal;
    const int64_t across0 = horizontal ? b.y0 : b.x0;
    for (int32_t j = i - 1; j >= 0; j--) {
      FastBand &a = band[j];
      if (memcmp(a.colour, b.colour, 4) != 0 || a.horizontal != horizontal) break;
      int64_t a0 = horizontal ? a.y0 : a.x0, a1 = horizontal ? a.y1 : a.x1;
      if (across0 - a0 > widest + near) break; // sorted by the near edge: none further back comes closer
      int along = horizontal ? b.x0 < a.x1 && a.x0 < b.x1 : b.y0 < a.y1 && a.y0 < b.y1;
      if (along && across0 < a1 + near) a.crowded = b.crowded = 1;
    }
  }
}

// Marks crowded the boxes (cell fills) that come within a device pixel of
// another of their colour on any side, as markCrowded does for lines.
void markCrowdedBoxes(FastBand *band, int32_t count, int32_t pixel) {
  const int64_t near = (int64_t)(pixel > 0 ? pixel : 1) * 5 / 4;
  Pal_qsort(band, (size_t)count, sizeof(FastBand), [](const void *pa, const void *pb) {
    const FastBand *a = (const FastBand *)pa, *b = (const FastBand *)pb;
    int c = memcmp(a->colour, b->colour, 4);
    if (c == 0) c = compareInt(a->y0, b->y0);
    if (c == 0) c = compareInt(a->x0, b->x0);
    return c;
  });
  for (int32_t i = 0; i < count; i++) {
    FastBand &a = band[i];
    for (int32_t j = i + 1; j < count; j++) {
      FastBand &b = band[j];
      if (memcmp(a.colour, b.colour, 4) != 0 || b.y0 >= a.y1 + near) break;
      if (b.x0 < a.x1 + near && a.x0 < b.x1 + near) a.crowded = b.crowded = 1;
    }
  }
}

int drawBands(Kelda_Context *ctx, const Renderer_Options *options, FastBands *fast, int32_t count, SharedPath **list,
              const Wasp_Transform *transform, const Wasp_Effect *effects, Renderer_Target *target);

// Draws the lines colour by colour in the shared paths' order: each
// colour's bands as axis-aligned boxes (with the coverage the path filler
// gives them), then its path. Crowded bands go into the paths.
int drawLines(Kelda_Context *ctx, const Renderer_Options *options, FastBands *fast, int32_t pixel, SharedPath **list,
              const Wasp_Transform *transform, const Wasp_Effect *effects, Renderer_Target *target) {
  int32_t count = joinAcross(fast->band, joinFast(fast->band, fast->count));
  markCrowded(fast->band, count, pixel);
  return drawBands(ctx, options, fast, count, list, transform, effects, target);
}

// The cell fills the same way: the fills of a colour joined where they
// tile a rectangle (side by side along a row, then such rows one under the
// other), which the path's non-zero fill covers as the one box; those that
// then come near another of their colour go into the paths.
int drawFills(Kelda_Context *ctx, const Renderer_Options *options, FastBands *fast, int32_t pixel, SharedPath **list,
              const Wasp_Transform *transform, const Wasp_Effect *effects, Renderer_Target *target) {
  int32_t count = joinAcross(fast->band, joinFast(fast->band, fast->count));
  markCrowdedBoxes(fast->band, count, pixel);
  return drawBands(ctx, options, fast, count, list, transform, effects, target);
}

int drawBands(Kelda_Context *ctx, const Renderer_Options *options, FastBands *fast, int32_t count, SharedPath **list,
              const Wasp_Transform *transform, const Wasp_Effect *effects, Renderer_Target *target) {
  Wasp_Figure *figure = target->screen->figure;
  if (figure == nullptr) return Error_BadArgument;
  int err = 0;
  for (int32_t i = 0; i < count && err == 0; i++) {
    const FastBand &b = fast->band[i];
    if (!b.crowded) continue;
    const Point p[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    err = SharedPath_addTetragon(list, b.colour, p);
  }
  for (SharedPath *e = *list; e != nullptr && err == 0; e = e->next) {
    err = Renderer_testShutdown(ctx, options);
    if (err == Error_Renderer_Shutdown) break;
    Error_signalOomIfOom(err);
    err = 0;
    int set = 0;
    for (int32_t i = 0; i < count && err == 0; i++) {
      const FastBand &b = fast->band[i];
      if (b.crowded || memcmp(b.colour, e->colour, 4) != 0) continue;
      figure->shapeKind = Wasp_FigureShape_Box;
      figure->shape.box = {};
      figure->shape.box.x0 = b.x0, figure->shape.box.y0 = b.y0;
      figure->shape.box.x1 = b.x1, figure->shape.box.y1 = b.y1;
      figure->shape.box.resolution = 0x10000;
      figure->shape.box.level = Renderer_flatness(options, options->pathQuality);
      figure->shape.box.transform = transform;
      if (!set) {
        uint32_t rgb = b.colour[0] | (uint32_t)b.colour[1] << 8 | (uint32_t)b.colour[2] << 16;
        Renderer_setSolid(figure, rgb, b.colour[3]);
        set = 1;
      }
      err = Renderer_displayFigure(figure, effects, target);
    }
    figure->shapeKind = Wasp_FigureShape_Path;
    figure->shape.path = {};
    if (err == 0) err = drawSharedPath(options, e, transform, effects, figure, target);
  }
  return err;
}

int outside(const Point p[4], const Wasp_Transform *t, const BoundingBox *clip) {
  if (clip == nullptr) return 0;
  Point q[4];
  Wasp_Transform_transformPoints(p, 4, q, t);
  BoundingBox b = {q[0].x, q[0].y, q[0].x, q[0].y};
  for (int i = 1; i < 4; i++) BoundingBox_update(&b, q[i]);
  BoundingBox_intersect(&b, clip);
  return b.x0 > b.x1 || b.y0 > b.y1;
}

// The middle third of a band, the other way round.
void middleThird(const Point p[4], Point q[4]) {
  q[0] = {p[3].x - (p[3].x - p[0].x) / 3, p[3].y - (p[3].y - p[0].y) / 3};
  q[1] = {p[2].x - (p[2].x - p[1].x) / 3, p[2].y - (p[2].y - p[1].y) / 3};
  q[2] = {p[1].x + (p[2].x - p[1].x) / 3, p[1].y + (p[2].y - p[1].y) / 3};
  q[3] = {p[0].x + (p[3].x - p[0].x) / 3, p[0].y + (p[3].y - p[0].y) / 3};
}

// A band thinner than a device pixel (grid and hair lines at screen
// resolutions) is widened to one pixel about its middle, so that it shows.
void widenToPixel(Point p[4], int horizontal, int32_t pixel) {
  if (pixel <= 0) return;
  if (horizontal) {
    int32_t low = p[0].y < p[3].y ? p[0].y : p[3].y, high = p[0].y < p[3].y ? p[3].y : p[0].y;
    if (high - low >= pixel) return;
    int32_t mid = low + (high - low) / 2;
    p[0].y = p[1].y = mid - pixel / 2;
    p[2].y = p[3].y = mid - pixel / 2 + pixel;
  } else {
    int32_t low = p[0].x < p[3].x ? p[0].x : p[3].x, high = p[0].x < p[3].x ? p[3].x : p[0].x;
    if (high - low >= pixel) return;
    int32_t mid = low + (high - low) / 2;
    p[0].x = p[1].x = mid - pixel / 2;
    p[2].x = p[3].x = mid - pixel / 2 + pixel;
  }
}

int addBand(SharedPath **list, FastBands *fast, const uint8_t colour[4], const Point p[4], int style, int horizontal,
            const Wasp_Transform *t, const BoundingBox *clip) {
  if (outside(p, t, clip)) return 0;
  int taken = addFast(list, fast, colour, p, style, horizontal);
  if (taken != 0) return taken < 0 ? 1 : 0;
  int err = SharedPath_addTetragon(list, colour, p);
  if (err == 0 && style == CompactTable_Line_Double) {
    Point q[4];
    middleThird(p, q);
    err = SharedPath_addTetragon(list, colour, q);
  }
  return err;
}

int addVertical(SharedPath **list, FastBands *fast, const Layout_CompactTable_VerticalSegment *g, int32_t pixel,
                const Wasp_Transform *t, const BoundingBox *clip) {
  Point p[4];
  DisplayList_CompactTable_calculateVerticalBorderPoints(g, p);
  widenToPixel(p, 0, pixel);
  return addBand(list, fast, g->colour, p, g->flags >> 4, 0, t, clip);
}

struct VerticalDraw {
  SharedPath **list;
  FastBands *fast;
  int32_t pixel;
  const Wasp_Transform *t;
  const BoundingBox *clip;
};

int drawPiece(const Layout_CompactTable_VerticalSegment *piece, void *data) {
  const VerticalDraw *d = (const VerticalDraw *)data;
  return addVertical(d->list, d->fast, piece, d->pixel, d->t, d->clip);
}

// A vertical grid line without the stretches that spilled text runs across
// (spills in row order, top to bottom).
int addGridAroundSpills(SharedPath **list, FastBands *fast, const Layout_CompactTable_VerticalSegment *g,
                        const Layout_SheetCells_Spill *spills, int32_t count, int32_t pixel, const Wasp_Transform *t,
                        const BoundingBox *clip) {
  Point whole[4];
  DisplayList_CompactTable_calculateVerticalBorderPoints(g, whole);
  widenToPixel(whole, 0, pixel);
  if (outside(whole, t, clip)) return 0;
  VerticalDraw d = {list, fast, pixel, t, clip};
  return CompactTable_forEachVerticalPiece(g, spills, count, drawPiece, &d);
}
} // namespace

int CompactTable_forEachVerticalPiece(const Layout_CompactTable_VerticalSegment *g, const Layout_SheetCells_Spill *spills,
                                      int32_t count, CompactTable_PieceFn fn, void *data) {
  if (g == nullptr || fn == nullptr) return 0;
  if ((g->flags >> 4) != CompactTable_Line_Grid || spills == nullptr || count <= 0) return fn(g, data);
  Layout_CompactTable_VerticalSegment piece = *g;
  int32_t top = g->yTop;
  int err = 0;
  for (int32_t i = 0; i < count && err == 0; i++) {
    const Layout_SheetCells_Spill &s = spills[i];
    if (s.x0 >= g->x || s.x1 <= g->x || s.yTop <= g->yBottom || s.yBottom >= top) continue;
    if (s.yTop < top) {
      piece.yTop = top, piece.yBottom = s.yTop;
      err = fn(&piece, data);
    }
    top = s.yBottom;
  }
  if (err == 0 && top > g->yBottom) {
    piece.yTop = top, piece.yBottom = g->yBottom;
    err = fn(&piece, data);
  }
  return err;
}

int CompactTable_segmentSpills(Edr_Layout_StaticObject *o, const Layout_CompactTable_VerticalSegment *g,
                               Layout_SheetCells_Spill **spills, int32_t *count) {
  if (spills != nullptr) *spills = nullptr;
  if (count != nullptr) *count = 0;
  if (o == nullptr || g == nullptr || spills == nullptr || count == nullptr) return 0;
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  if (part->sheetCells == nullptr || (g->flags >> 4) != CompactTable_Line_Grid) return 0;
  // The segment's band, on the page.
  Point corner[4];
  DisplayList_CompactTable_calculateVerticalBorderPoints(g, corner);
  BoundingBox box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Point &p : corner) {
    if (p.x < box.x0) box.x0 = p.x;
    if (p.y < box.y0) box.y0 = p.y;
    if (p.x > box.x1) box.x1 = p.x;
    if (p.y > box.y1) box.y1 = p.y;
  }
  Wasp_Transform own = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  own.tx += o->dx;
  own.ty += o->dy;
  BoundingBox_transform(&box, &own);
  int err = Layout_SheetCells_spills(part->sheetCells, &box, spills, count);
  if (err != 0) {
    Pal_Mem_free(*spills);
    *spills = nullptr;
    *count = 0;
    return err == 1 ? 1 : 0;
  }
  for (int32_t i = 0; i < *count; i++) {
    (*spills)[i].x0 -= o->dx, (*spills)[i].x1 -= o->dx;
    (*spills)[i].yBottom -= o->dy, (*spills)[i].yTop -= o->dy;
  }
  return 0;
}

int CompactTable_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                      const Wasp_Transform *view, Renderer_Target *target, Renderer_Options *options,
                      Renderer_Info *) {
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  // A later page of a tall sheet makes its borders when first drawn.
  int made = part->borders == nullptr ? Layout_SheetCells_makeBorders(ctx, o) : 0;
  if (made != 0) return made;
  auto *background = (Layout_CompactTable_Background *)part->background;
  auto *borders = (Layout_CompactTable_Borders *)part->borders;
  const Wasp_Effect *effects = Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask);
  Wasp_Transform own = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  own.tx += o->dx;
  own.ty += o->dy;
  Wasp_Transform full = own;
  if (view != nullptr) Wasp_Transform_update(&full, view);
  // One device pixel in the object's units.
  int32_t resolution = target->screen != nullptr && target->screen->colour.resolution > 0
                           ? target->screen->colour.resolution
                           : 96;
  int64_t scale = full.a < 0 ? -(int64_t)full.a : full.a;
  if (scale == 0) scale = full.b < 0 ? -(int64_t)full.b : full.b;
  int32_t pixel = scale > 0 ? (int32_t)(((int64_t)65536 * 65536 / resolution) / scale) : 0;
  // Under a transform that keeps lines axis-aligned, the solid ones take
  // the fast road, and so do opaque rectangular cell fills.
  FastBands fastBands = {};
  Excel_Seams *seams = Excel_seams(ctx);
  FastBands *fast = full.b == 0 && full.c == 0 && (seams == nullptr || !seams->slowLines) ? &fastBands : nullptr;
  SharedPath *list = nullptr;
  int err = 0;
  for (int32_t i = 0; background != nullptr && i < background->count && err == 0; i++) {
    const Layout_CompactTable_Fill &f = background->fills[i];
    if (outside(f.corner, &own, visible)) continue;
    int taken = addFast(&list, fast, f.colour, f.corner, -1, 1);
    if (taken < 0) err = 1;
    if (taken == 0) err = SharedPath_addTetragon(&list, f.colour, f.corner);
  }
  if (err == 0)
    err = fast != nullptr && fast->count > 0 ? drawFills(ctx, options, fast, pixel, &list, &full, effects, target)
                                             : SharedPath_drawList(ctx, options, list, &full, effects, target);
  SharedPath_destroyList(list);
  list = nullptr;
  fastBands.count = 0;
  if (err != 0 || borders == nullptr) {
    Pal_Mem_free(fastBands.band);
    return err;
  }
  Point p[4];
  for (int32_t i = 0; i < borders->horizontalCount && err == 0; i++) {
    DisplayList_CompactTable_calculateHorizontalBorderPoints(&borders->horizontal[i], p);
    widenToPixel(p, 1, pixel);
    err = addBand(&list, fast, borders->horizontal[i].colour, p, borders->horizontal[i].flags >> 4, 1, &own, visible);
  }
  // Where the cells' text spills across grid lines, those stretches are
  // left out (explicit borders stay). Without them the lines are whole.
  Layout_SheetCells_Spill *spills = nullptr;
  int32_t spillCount = 0;
  if (part->sheetCells != nullptr && visible != nullptr &&
      Layout_SheetCells_spills(part->sheetCells, visible, &spills, &spillCount) != 0)
    spillCount = 0;
  for (int32_t i = 0; i < spillCount; i++) {
    spills[i].x0 -= o->dx, spills[i].x1 -= o->dx;
    spills[i].yBottom -= o->dy, spills[i].yTop -= o->dy;
  }
  // The vertical lines that may meet the visible area: where the object is
  // only moved, those within a margin of it, not every column's of the page.
  int64_t low = INT64_MIN, high = INT64_MAX;
  if (visible != nullptr && own.a == 0x10000 && own.b == 0 && own.c == 0 && own.d == 0x10000) {
    const int64_t margin = (int64_t)(pixel > 0 ? pixel : 0) + 8 * 1638;
    low = (int64_t)visible->x0 - own.tx - margin, high = (int64_t)visible->x1 - own.tx + margin;
  }
  struct {
    SharedPath **list;
    FastBands *fast;
    Excel_Seams *seams;
    const Layout_SheetCells_Spill *spills;
    int32_t spillCount, pixel;
    const Wasp_Transform *own;
    const BoundingBox *visible;
  } line = {&list, fast, seams, spills, spillCount, pixel, &own, visible};
  err = CompactTable_Borders_forEachVertical(
      borders, low, high, pixel,
      [](const Layout_CompactTable_VerticalSegment *g, void *data) {
        auto *d = (decltype(line) *)data;
        if (d->seams != nullptr) d->seams->verticalVisits++;
        if (d->spillCount > 0 && (g->flags >> 4) == CompactTable_Line_Grid)
          return addGridAroundSpills(d->list, d->fast, g, d->spills, d->spillCount, d->pixel, d->own, d->visible);
        return addVertical(d->list, d->fast, g, d->pixel, d->own, d->visible);
      },
      &line);
  Pal_Mem_free(spills);
  for (int32_t i = 0; i < borders->slopedCount && err == 0; i++) {
    DisplayList_CompactTable_calculateSlopedBorderPoints(&borders->sloped[i], p);
    err = addBand(&list, nullptr, borders->sloped[i].colour, p, borders->sloped[i].style, 0, &own, visible);
  }
  if (err == 0) err = drawLines(ctx, options, &fastBands, pixel, &list, &full, effects, target);
  Pal_Mem_free(fastBands.band);
  SharedPath_destroyList(list);
  return err;
}

int CompactTable_cost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *, const Wasp_Transform *,
                      Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  *cost = 0xFFFFFFFF;
  return 0;
}

int CompactTable_getBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  *box = BoundingBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  if (part->borders == nullptr && part->sheetCells != nullptr) {
    // Borders not made yet: the box worked out at layout.
    *box = o->box;
    return 0;
  }
  auto *background = (Layout_CompactTable_Background *)part->background;
  auto *borders = (Layout_CompactTable_Borders *)part->borders;
  auto add = [&](const Point p[4]) {
    for (int i = 0; i < 4; i++) {
      if (p[i].x < box->x0) box->x0 = p[i].x;
      if (p[i].y < box->y0) box->y0 = p[i].y;
      if (p[i].x > box->x1) box->x1 = p[i].x;
      if (p[i].y > box->y1) box->y1 = p[i].y;
    }
  };
  for (int32_t i = 0; background != nullptr && i < background->count; i++) add(background->fills[i].corner);
  Point p[4];
  for (int32_t i = 0; borders != nullptr && i < borders->horizontalCount; i++) {
    DisplayList_CompactTable_calculateHorizontalBorderPoints(&borders->horizontal[i], p);
    add(p);
  }
  if (borders != nullptr && borders->runCount > 0 && borders->lefts != nullptr) {
    // A run's segments at its first and last lines hold the rest between.
    for (int32_t k = 0; k < borders->runCount; k++)
      for (int32_t end = 0; end < 2; end++) {
        const Layout_CompactTable_VerticalRun &run = borders->runs[k];
        int64_t x = borders->originX + borders->lefts[end == 0 ? run.first : run.last];
        for (int32_t i = run.from; i < run.to; i++) {
          Layout_CompactTable_VerticalSegment g = borders->vertical[i];
          g.x = (int32_t)(borders->mirror != 0 ? borders->mirror - x : x);
          DisplayList_CompactTable_calculateVerticalBorderPoints(&g, p);
          add(p);
        }
      }
  } else {
    for (int32_t i = 0; borders != nullptr && i < borders->verticalCount; i++) {
      DisplayList_CompactTable_calculateVerticalBorderPoints(&borders->vertical[i], p);
      add(p);
    }
  }
  for (int32_t i = 0; borders != nullptr && i < borders->slopedCount; i++) {
    DisplayList_CompactTable_calculateSlopedBorderPoints(&borders->sloped[i], p);
    add(p);
  }
  return 0;
}

namespace {

// The grid's part owns its fills, borders and rulers.
void destroyCompactTablePart(Edr_Layout_StaticObject *o) {
  Layout_CompactTablePart *c = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  Layout_CompactTable_Background_destroy(c->background);
  Layout_CompactTable_Borders_destroy(c->borders);
  Layout_CompactTable_Rulers_destroy(c->rulers);
}

const LayoutObject_Ops compactTableOps = {CompactTable_draw, CompactTable_cost, CompactTable_getBBox,
                                          (int)sizeof(Layout_CompactTablePart), destroyCompactTablePart};

} // namespace

const LayoutObject_Ops *const LayoutObject_CompactTable = &compactTableOps;

/* ---- text extraction ---- */

Layout_CompactTable_Extract *Layout_CompactTable_startExtract(Edr_Layout_StaticObject *o) {
  if (o == nullptr || (o->kind != LayoutObject_CompactTable && o->kind != LayoutObject_SheetCells) ||
      o->source == nullptr || Edr_getObjectType(o->source) != Edr_ObjectType_CompactTable)
    return nullptr;
  CompactTable **slot = Edr_getCompactTableData(o->source);
  if (slot == nullptr || *slot == nullptr) return nullptr;
  auto *c = (Layout_CompactTable_Extract *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Extract));
  if (c != nullptr) c->table = *slot;
  return c;
}

void Layout_CompactTable_gotoText(Layout_CompactTable_Extract *c, int32_t cell, int32_t run) {
  if (c == nullptr) return;
  c->cell = cell;
  c->run = run;
}

int32_t Layout_CompactTable_firstCellOfRow(const Layout_CompactTable_Extract *c, int32_t row) {
  return c != nullptr ? CompactTable_firstCellIndexOfRow(c->table, row) : 0;
}

namespace {

const CompactTable_CellData *runAt(const CompactTable *t, int32_t cell, int32_t run, CompactTable_CellData *scratch) {
  if (t == nullptr || t->store == nullptr || cell < 0 || cell >= t->store->count || run < 0) return nullptr;
  const CompactTable_CellData *r = CompactTable_CellStore_read(t->store, cell, scratch);
  for (int32_t i = 0; i < run && r != nullptr; i++) r = CompactTable_CellData_nextRun(r);
  return r;
}

} // namespace

int Layout_CompactTable_extractText(Layout_CompactTable_Extract *c, const uint16_t **text, int32_t *length,
                                      int32_t *cellOut, int32_t *runOut, const uint16_t *position) {
  if (c == nullptr) return 1;
  CompactTable_CellData scratch;
  const CompactTable_CellData *r = runAt(c->table, c->cell, c->run, &scratch);
  if (r == nullptr) return 1;
  Pal_Mem_free(c->made);
  c->made = nullptr;
  const uint16_t *shown = r->text;
  if (position == nullptr && c->run == 0 && r->type == CompactTable_CellType_Number && r->text == nullptr) {
    // Made for the cursor only: the sheet's cells stay as they are.
    if (CompactTable_numberCellText(c->table, r, &c->made) != 0) return 1;
    shown = c->made;
  }
  if (position != nullptr) {
    int32_t cell = c->cell, run = c->run;
    for (;;) {
      if (r->text != nullptr && position >= r->text && position < r->text + ustrlen(r->text)) break;
      if (CompactTable_CellData_nextRun(r) != nullptr) {
        r = CompactTable_CellData_nextRun(r);
        run++;
      } else {
        cell++;
        run = 0;
        r = runAt(c->table, cell, 0, &scratch);
        if (r == nullptr) return 2;
      }
    }
    c->cell = cell, c->run = run;
  }
  if (position != nullptr) shown = r->text;
  if (text != nullptr) *text = shown;
  if (length != nullptr) *length = shown != nullptr ? ustrlen(shown) : 0;
  if (cellOut != nullptr) *cellOut = c->cell;
  if (runOut != nullptr) *runOut = c->run;
  if (CompactTable_CellData_nextRun(r) != nullptr) {
    c->run++;
  } else {
    c->cell++;
    c->run = 0;
  }
  return 0;
}

void Layout_CompactTable_finishExtract(Layout_CompactTable_Extract *c) {
  if (c == nullptr) return;
  Pal_Mem_free(c->made);
  Pal_Mem_free(c);
}

int Layout_CompactTable_cellAddress(const Layout_CompactTable_Extract *c, int32_t cell, int32_t *row,
                                    int32_t *column) {
  const CompactTable_CellStore *store = c != nullptr && c->table != nullptr ? c->table->store : nullptr;
  if (store == nullptr || cell < 0 || cell >= store->count) return 0;
  *row = CompactTable_CellStore_row(store, cell);
  *column = CompactTable_CellStore_column(store, cell);
  return 1;
}

int CompactTable_appendText(const CompactTable *table, int (*text)(void *, const uint16_t *, int32_t),
                            int (*lineBreak)(void *), void *writer) {
  if (table == nullptr) return 0;
  const CompactTable_Worksheet *sheet = CompactTable_Workbook_getTableWorksheetByPtr(table->workbook, table);
  const uint16_t *name = CompactTable_Worksheet_getName(sheet);
  int err = 0;
  if (name != nullptr && name[0] != 0) err = text(writer, name, ustrlen(name));
  if (err == 0) err = lineBreak(writer);
  const CompactTable_CellStore *store = table->store;
  CompactTable_CellData scratch;
  for (int32_t i = 0; err == 0 && store != nullptr && i < store->count; i++) {
    const CompactTable_CellData *cell = CompactTable_CellStore_read(store, i, &scratch);
    if (cell->type == CompactTable_CellType_Number) {
      uint16_t *made = nullptr;
      err = CompactTable_numberCellText(table, cell, &made);
      int32_t length = made != nullptr ? ustrlen(made) : 0;
      if (err == 0 && length > 0) err = text(writer, made, length);
      Pal_Mem_free(made);
    }
    for (const CompactTable_CellData *run = cell; err == 0 && run != nullptr;
         run = CompactTable_CellData_nextRun(run)) {
      int32_t length = ustrlen(run->text);
      if (length > 0) err = text(writer, run->text, length);
    }
    if (err == 0 && (i + 1 == store->count || CompactTable_CellStore_row(store, i + 1) != cell->row))
      err = lineBreak(writer);
  }
  return err;
}
