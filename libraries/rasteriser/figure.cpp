// Drawing figures: the area, the shape's preparation, the sources, the
// plotter and the bands; hit tests and visible boxes.
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/figure.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"

namespace {

// Boxes are half-open, so equal edges already mean no pixels, and inverted edges count as empty
// too.
int isEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

// The box of a bitmap source placed at (x, y) from the origin.
BoundingBox sourceBox(const Wasp_FigureSource &s, int32_t originX, int32_t originY) {
  // The sum is made in 64 bits and clamped only at the end. An origin near INT32_MAX plus a
  // positive offset therefore stops at INT32_MAX instead of wrapping to the far side.
  int64_t x = (int64_t)originX + s.bitmap.x, y = (int64_t)originY + s.bitmap.y;
  auto c = [](int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
  };
  // The far edges are worked out from the unclamped corner, so a box that starts five below
  // INT32_MIN with width 10 still ends at INT32_MIN + 5.
  return {c(x), c(y), c(x + s.bitmap.bitmap->width), c(y + s.bitmap.bitmap->height)};
}

// The box shape's samples: the sub-pixel columns [sx0, sx1) and sub-rows
// [sy0, sy1) inside it (1/N pixel, N = 2^level), found as the scan
// converter finds a path's (each edge at its position rounded to the
// nearest sample line), and its pixel box (clipped into *clip). 0, or
// Error_BadArgument for a level outside 0-3 or a transform that turns.
int prepareBox(const Wasp_Figure *figure, const Wasp_Screen *screen, int32_t originX, int32_t originY,
               Wasp_FigurePrepared *prepared, BoundingBox *clip, BoundingBox *shapeBox) {
  const auto &s = figure->shape.box;
  // A copy, because the scale and the origin are worked into it below and the figure's own
  // transform must stay as it is for the next drawing.
  Wasp_Transform t = s.transform ? *s.transform : *Wasp_Transform_getId();
  if (s.level < 0 || s.level > 3 || t.b != 0 || t.c != 0) return Error_BadArgument;
  if (s.resolution <= 0 || screen->colour.resolution <= 0) return Error_Wasp_PathUnusable;
  // The same mapping to 1/256 pixel as a path's.
  uint64_t factor = ((uint64_t)(uint32_t)screen->colour.resolution << 24) / (uint64_t)(uint32_t)s.resolution;
  // Equal resolutions give a factor of 1 << 24. A screen resolution 128 times the shape's reaches
  // 2^31 and is refused, as is a ratio so small that the division gives 0.
  if (factor == 0 || factor > INT32_MAX) return Error_Wasp_PathUnusable;
  Wasp_Transform_scale(&t, (int32_t)factor);
  // The origin is in pixels, so it is added after the scaling, at 256 units a pixel. Adding it
  // earlier would scale it as well.
  t.tx = Pal_saturate32((int64_t)t.tx + (int64_t)originX * 256);
  t.ty = Pal_saturate32((int64_t)t.ty + (int64_t)originY * 256);
  Point corner[2] = {{s.x0, s.y0}, {s.x1, s.y1}}, d[2];
  Wasp_Transform_transformPoints(corner, 2, d, &t);
  // The distance between sample lines is 1 << shift units of 1/256 pixel, and h is half of it for
  // rounding. Level 2 gives shift 6, h 32 and n 4.
  const int shift = 8 - s.level;
  const int64_t h = (int64_t)1 << (shift - 1), n = (int64_t)1 << s.level;
  // The transform may mirror an axis and swap the corners, so the edges are put in order before
  // they are rounded.
  int64_t x0 = d[0].x < d[1].x ? d[0].x : d[1].x, x1 = d[0].x < d[1].x ? d[1].x : d[0].x;
  int64_t y0 = d[0].y < d[1].y ? d[0].y : d[1].y, y1 = d[0].y < d[1].y ? d[1].y : d[0].y;
  // At level 2, edges at 100 and 700 become (100 + 32) >> 6 = 2 and (700 + 32) >> 6 = 11, so
  // sample columns 2 to 10 are inside.
  int64_t sx0 = (x0 + h) >> shift, sx1 = (x1 + h) >> shift, sy0 = (y0 + h) >> shift, sy1 = (y1 + h) >> shift;
  // A rectangle that falls between sample lines keeps this empty box. The intersection then
  // empties the clip, and the drawing stops before any band is made. Otherwise the low edge rounds
  // down and the high edge up to whole pixels: samples [2, 11) at level 2 give pixels [0, 3).
  BoundingBox box = {0, 0, 0, 0};
  if (sx0 < sx1 && sy0 < sy1)
    box = {Pal_saturate32(sx0 >> s.level), Pal_saturate32(sy0 >> s.level), Pal_saturate32((sx1 + n - 1) >> s.level),
           Pal_saturate32((sy1 + n - 1) >> s.level)};
  BoundingBox_intersect(clip, &box);
  // The caller gets the shape's whole pixel box here, not the part left after clipping.
  if (shapeBox) *shapeBox = box;
  prepared->shape[0] = (uintptr_t)sx0;
  prepared->shape[1] = (uintptr_t)sx1;
  prepared->shape[2] = (uintptr_t)sy0;
  prepared->shape[3] = (uintptr_t)sy1;
  // The left and bottom edges are stored after clipping, because Wasp_Box_display starts its rows
  // and columns from the area that is really drawn.
  prepared->shape[4] = (uintptr_t)(intptr_t)clip->x0;
  // The level fits in the two low bits because it was checked to be 0 to 3. A bottom edge of 10 at
  // level 2 is stored as 42, and 42 >> 2 and 42 & 3 give both back.
  prepared->shape[5] = (uintptr_t)(intptr_t)clip->y1 << 2 | (uintptr_t)s.level;
  return 0;
}

} // namespace

// Draws one band by counting samples instead of building edges: a pixel's count is its inside
// columns times its row's inside sub-rows. It relies on prepareBox's words and on width, bandRows
// and rowsDone being set for this band.
int Wasp_Box_display(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter, void *row,
                     ptrdiff_t rowStride, uintptr_t colour, ptrdiff_t colourStride, uintptr_t alpha,
                     ptrdiff_t alphaStride, const uint8_t *tuning, void *alphaRow,
                     ptrdiff_t alphaRowStride, uint8_t *coverage) {
  const int64_t sx0 = (int64_t)prepared->shape[0], sx1 = (int64_t)prepared->shape[1];
  const int64_t sy0 = (int64_t)prepared->shape[2], sy1 = (int64_t)prepared->shape[3];
  const int64_t left = (int64_t)(intptr_t)prepared->shape[4];
  const int level = (int)(prepared->shape[5] & 3);
  // The shift is made on the signed type so that a bottom edge above the origin of the screen
  // keeps its sign.
  const int64_t bottom = (int64_t)((intptr_t)prepared->shape[5] >> 2);
  const int64_t n = (int64_t)1 << level;
  // A pixel has n * n samples, and this shift makes a full count 256 at each level: 16 << 4 at
  // level 2, 64 << 2 at level 3.
  const int shift = 8 - 2 * level;
  const int32_t width = prepared->width;
  if (width <= 0) return 0;
  // The sample columns of each pixel: n inside, fewer at the two ends.
  auto columns = [&](int64_t px) {
    int64_t a = px * n > sx0 ? px * n : sx0, b = px * n + n < sx1 ? px * n + n : sx1;
    return b > a ? b - a : 0;
  };
  // A pixel's coverage from its samples, as the edge-buffer coverage gives
  // it: count << (8 - 2 level), less one when its top sub-row is inside.
  auto value = [&](int64_t samples, int top) {
    // At level 2 a full pixel gives 256 - 1 = 255, and eight samples give 127 with the top sub-row
    // inside or 128 without it. A pixel with no samples stays 0, since taking one off would make
    // it negative.
    int64_t v = (samples << shift) - (top && samples != 0 ? 1 : 0);
    return (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
  };
  Wasp_PlotterSpans spans = {};
  // Setup is handed the addresses of both source words as well as the spans, so it has to run
  // before the row loop copies them.
  plotter->setup(&spans, &colour, &alpha);
  const int64_t last = left + width - 1;
  // The area lies within the shape's pixel box, so only its first and last columns can be partly
  // covered. With samples [2, 11) at level 2, pixels 0, 1 and 2 hold 2, 4 and 3 columns.
  const int64_t cFirst = columns(left), cLast = columns(last);
  // Rows from the band's bottom upwards. A row's coverage is one value at
  // each end and one between: each is tuned once (the tuning maps each
  // pixel's value on its own), and a row fully inside is filled as a run
  // where the plotter paints full coverage that way.
  int64_t y = bottom - 1 - prepared->rowsDone;
  for (int32_t r = 0; r < prepared->bandRows; r++, y--) {
    // The pixel row's n sub-rows are cut to the shape in the same way as its columns, and the
    // result can be 0.
    int64_t a = y * n > sy0 ? y * n : sy0, b = y * n + n < sy1 ? y * n + n : sy1;
    int64_t rows = b > a ? b - a : 0;
    int top = sy0 <= y * n && y * n < sy1;
    const uint8_t inner = tuning[value(rows * n, top)];
    coverage[0] = tuning[value(rows * cFirst, top)];
    // The last pixel's value waits in coverage[1]. There the second single-pixel run finds it
    // right after coverage[0], or the general case moves it to its place.
    if (width > 1) coverage[1] = tuning[value(rows * cLast, top)];
    // Each row works on fresh copies, because the spans advance what they are given. The row
    // starts must stay unmoved for the strides added at the end of the loop.
    void *cursor[2] = {row, alphaRow};
    Wasp_PlotWord s = colour, m = alpha;
    const uint8_t *cov = coverage;
    // The test is on the tuned value, so a table that maps full coverage below 255 sends the row
    // through edge_run instead.
    if (width > 2 && inner == 255 && spans.full_run != nullptr) {
      spans.edge_run(cursor, &s, &m, 1, &cov);
      spans.full_run(cursor, &s, &m, width - 2);
      spans.edge_run(cursor, &s, &m, 1, &cov);
    } else {
      if (width > 1) {
        // The last value must be moved before the memset, which overwrites coverage[1] in rows
        // wider than two pixels.
        coverage[width - 1] = coverage[1];
        if (width > 2) memset(coverage + 1, inner, (size_t)(width - 2));
      }
      spans.edge_run(cursor, &s, &m, width, &cov);
    }
    row = (uint8_t *)row + rowStride;
    alphaRow = (uint8_t *)alphaRow + alphaRowStride;
    colour += (uintptr_t)colourStride;
    alpha += (uintptr_t)alphaStride;
  }
  return 0;
}

// Scan-converts just this band's sub-rows into a local edge buffer and plots them, so the edges
// held at one time depend on the band and not on the figure's height.
int Wasp_Path_display(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter, void *row,
                      ptrdiff_t rowStride, uintptr_t colour, ptrdiff_t colourStride,
                      uintptr_t alpha, ptrdiff_t alphaStride, const uint8_t *tuning,
                      void *alphaRow, ptrdiff_t alphaRowStride, uint8_t *coverage) {
  int level = (int)prepared->shape[1];
  int32_t band = prepared->bandRows;
  Wasp_EdgeBuffer e = {};
  e.count = band << level;
  // Rows from the band's bottom edge (relative to the clip's top) upwards.
  int64_t bottom = (int64_t)prepared->height - prepared->rowsDone - band;
  // Moves the band to the start of the buffer, in 1/256 pixel. With height 100, 30 rows done and a
  // band of 20, bottom is 50: the band covers rows 50 to 69 from the clip's top, and y is -12800.
  e.y = (int32_t)(-bottom * 256);
  // Only the drawn window is read.
  int64_t left = (int64_t)(intptr_t)prepared->shape[4], right = left + prepared->width;
  // The window is passed on only if it starts at zero or later and its right edge fits in 32 bits.
  if (left >= 0 && right > left && right <= INT32_MAX) e.x0 = (int32_t)left, e.x1 = (int32_t)right;
  // This fills the buffer and its rule, both of which the display call below reads, so the two
  // calls cannot change places.
  int err = Wasp_Path_scanConvert(prepared->shape, &e);
  if (err) return err;
  return Wasp_EdgeBuffer_display(row, rowStride, colour, colourStride, alpha, alphaStride,
                                 (int32_t)(intptr_t)prepared->shape[4], prepared->width, band, &e,
                                 e.rule, level, plotter, tuning, alphaRow, alphaRowStride,
                                 coverage);
}

// Plots a band from edges that already exist. Nothing is scan-converted here; the band is picked
// out by moving a pointer into the buffer's sub-rows.
int Wasp_EdgeBuffer_displayFigure(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter,
                                  void *row, ptrdiff_t rowStride, uintptr_t colour,
                                  ptrdiff_t colourStride, uintptr_t alpha, ptrdiff_t alphaStride,
                                  const uint8_t *tuning, void *alphaRow,
                                  ptrdiff_t alphaRowStride, uint8_t *coverage) {
  const Wasp_EdgeBuffer *e = (const Wasp_EdgeBuffer *)prepared->shape[0];
  int level = (int)prepared->shape[1];
  int32_t xOffset = (int32_t)(intptr_t)prepared->shape[3];
  int32_t yOffset = (int32_t)(intptr_t)prepared->shape[4];
  // A view of the buffer whose last pixel row is the band's top row.
  int32_t rowsBelow = yOffset + prepared->height - prepared->rowsDone - prepared->bandRows;
  int32_t n = 1 << level;
  // The copy lets the row pointer and counts change while the figure's buffer keeps its own for
  // the next band. The rows themselves are shared, not copied.
  Wasp_EdgeBuffer view = *e;
  // With yOffset 5, height 40 and bands of 16, the first band has rowsBelow 29 and the second 13.
  // At level 2 they start 116 and 52 sub-rows in.
  view.rows = e->rows + (int64_t)rowsBelow * n;
  view.count = prepared->bandRows << level;
  // Points at the sub-rows of the view's last pixel row: 64 sub-rows at level 2 put it at index
  // 60.
  view.lastRowGroup = view.rows + view.count - n;
  return Wasp_EdgeBuffer_display(row, rowStride, colour, colourStride, alpha, alphaStride,
                                 xOffset, prepared->width, prepared->bandRows, &view, e->rule,
                                 level, plotter, tuning, alphaRow, alphaRowStride, coverage);
}

int Wasp_Path_checkPoint(Wasp_FigurePrepared *prepared, int32_t, int32_t, int *hit) {
  // The one-pixel area was prepared: scan-convert it and read its coverage.
  *hit = 0;
  Wasp_EdgeBuffer e = {};
  int level = (int)prepared->shape[1];
  // One pixel row's worth of sub-rows is enough, because the prepared area is a single pixel.
  e.count = 1 << level;
  int64_t left = (int64_t)(intptr_t)prepared->shape[4];
  if (left >= 0 && left < INT32_MAX) e.x0 = (int32_t)left, e.x1 = (int32_t)left + 1;
  int err = Wasp_Path_scanConvert(prepared->shape, &e);
  if (err) return err;
  uint8_t c[8] = {};
  // The rule comes from the scan conversion, so the coverage function can be chosen only after it.
  Wasp_CoverageFn fn = Wasp_Coverage_get(level, e.rule);
  if (!fn) return Error_BadArgument;
  // The raw coverage is tested without edge tuning, so a pixel counts as hit as soon as its
  // coverage is not zero, however faint.
  fn(c, e.rows, (int32_t)(intptr_t)prepared->shape[4], 1);
  *hit = c[0] != 0;
  return 0;
}

int Wasp_Figure_getVisibleBBox(const Wasp_Figure *figure, int32_t originX, int32_t originY,
                               BoundingBox *box) {
  // Only bitmap sources limit the box. Constants, providers and null bitmaps leave it as it was.
  if (figure->colourKind == Wasp_FigureSource_Bitmap && figure->colour.bitmap.bitmap) {
    BoundingBox b = sourceBox(figure->colour, originX, originY);
    BoundingBox_intersect(box, &b);
  }
  if (figure->alphaKind == Wasp_FigureSource_Bitmap && figure->alpha.bitmap.bitmap) {
    BoundingBox b = sourceBox(figure->alpha, originX, originY);
    BoundingBox_intersect(box, &b);
  }
  return 0;
}

// Narrows b from the screen through the clip, sources and shape, then fetches the sources, sets up
// the effects, picks a plotter and draws bands from the bottom up. The order matters: each step
// uses the box or formats left by the one before.
int Wasp_Figure_display(Wasp_Figure *figure, const Wasp_Effect *fill, const Wasp_Effect *alphaFx,
                        Unidisp_WaspContext *context) {
  // Leaves before a provider has been asked for anything, so there is nothing to release.
  if (figure->alphaKind == Wasp_FigureSource_Constant && figure->alpha.constant.value == 0)
    return 0;
  Wasp_Screen *screen = context->screen;
  int32_t originX = context->originX, originY = context->originY;
  BoundingBox b = {0, 0, screen->colour.width, screen->colour.height};
  if (context->clip) BoundingBox_intersect(&b, context->clip);
  Wasp_Figure_getVisibleBBox(figure, originX, originY, &b);
  int result = 0;
  Wasp_FigurePrepared prepared = {};
  BoundingBox shapeBox = {};
  Wasp_Bitmap *colourBitmap = nullptr, *alphaBitmap = nullptr;
  int colourGot = 0, alphaGot = 0;
  // A loop that runs once, so that a break at its top level goes straight to the provider releases
  // at the end. Returning from inside would skip them.
  do {
    if (isEmpty(b)) break;
    // Each prepare call is given both the record to fill and b to narrow. A break in here leaves
    // only the switch, so the result is tested after it.
    switch (figure->shapeKind) {
    case Wasp_FigureShape_Path:
      result = Wasp_Path_prepare(figure, screen, originX, originY, &prepared, &b, &shapeBox);
      break;
    case Wasp_FigureShape_EdgeBuffer:
      result = Wasp_EdgeBuffer_prepare(figure, screen, originX, originY, &prepared, &b,
                                       &shapeBox);
      break;
    case Wasp_FigureShape_ClipMask:
      result = Wasp_ClipMask_prepare(figure, screen, originX, originY, &prepared, &b, &shapeBox);
      break;
    case Wasp_FigureShape_Box:
      result = prepareBox(figure, screen, originX, originY, &prepared, &b, &shapeBox);
      break;
    case Wasp_FigureShape_Screen:
      // The screen shape needs no prepared words. Its box is cut by the clip but not by the
      // sources.
      shapeBox = {0, 0, screen->colour.width, screen->colour.height};
      if (context->clip) BoundingBox_intersect(&shapeBox, context->clip);
      break;
    default: // unknown kinds
      result = Error_BadArgument;
      break;
    }
    if (result || isEmpty(b)) break;
    // Taken once the shape has narrowed b, so both are at least 1 from here on.
    prepared.width = b.x1 - b.x0;
    prepared.height = b.y1 - b.y0;
    void *coverageBlock;
    size_t coverageSize;
    // Holds one row of coverage, a byte a pixel with 8 to spare, and is used again for each row.
    // It is obtained through the screen and not freed here.
    Wasp_Screen_resizeBuffer(screen, 2, (size_t)prepared.width + 8, &coverageBlock,
                             &coverageSize);
    if (!coverageBlock) {
      result = Error_OutOfMemory;
      break;
    }
    int colourIsBitmap = figure->colourKind != Wasp_FigureSource_Constant;
    // For a provider this is only a starting value; its get call receives the address and can
    // replace it.
    int colourFormat = figure->colourKind == Wasp_FigureSource_Constant
                           ? figure->colour.constant.format
                       : figure->colourKind == Wasp_FigureSource_Bitmap
                           ? figure->colour.bitmap.bitmap->format
                           : screen->colour.format;
    int alphaIsMask = figure->alphaKind != Wasp_FigureSource_Constant;
    int alphaFormat = figure->alphaKind == Wasp_FigureSource_Constant
                          ? figure->alpha.constant.format
                      : figure->alphaKind == Wasp_FigureSource_Bitmap
                          ? figure->alpha.bitmap.bitmap->format
                          : 1;
    // This matters only when the alpha is a constant. Just the low byte is kept, so 0x1FF acts as
    // 255.
    uint8_t alphaByte = (uint8_t)figure->alpha.constant.value;
    BoundingBox colourBox = {}, alphaBox = {};
    if (figure->alphaKind == Wasp_FigureSource_Provider) {
      // Set before the call, so that release also runs when get fails; the bitmap it is passed is
      // then whatever get left, null if nothing was stored.
      alphaGot = 1;
      result = figure->alpha.provider.get(figure->alpha.provider.data, &alphaFormat,
                                          &alphaBitmap, &b, &shapeBox, originX, originY, screen,
                                          screen->colour.resolution);
      if (result) break;
      // No mask means opaque, so the source becomes a constant 255 and the rest of the drawing
      // treats it like constant alpha.
      if (!alphaBitmap) {
        alphaByte = 255;
        alphaFormat = 1;
        alphaIsMask = 0;
      }
      // Keeps the box this mask was delivered for. The colour provider is given b by pointer
      // later, and the offsets below are measured from this copy.
      alphaBox = b;
    } else if (figure->alphaKind == Wasp_FigureSource_Bitmap) {
      alphaBitmap = figure->alpha.bitmap.bitmap;
      alphaBox = sourceBox(figure->alpha, originX, originY);
    }
    if (figure->colourKind == Wasp_FigureSource_Provider) {
      colourGot = 1;
      result = figure->colour.provider.get(figure->colour.provider.data, &colourFormat,
                                           &colourBitmap, &b, &shapeBox, originX, originY,
                                           screen, screen->colour.resolution);
      if (result) break;
      // Unlike alpha, colour has no value to fall back on, so a missing bitmap ends the drawing.
      if (!colourBitmap) {
        result = Error_BadArgument;
        break;
      }
      colourBox = b;
    } else if (figure->colourKind == Wasp_FigureSource_Bitmap) {
      colourBitmap = figure->colour.bitmap.bitmap;
      colourBox = sourceBox(figure->colour, originX, originY);
    }
    const void *colour;
    ptrdiff_t colourStride = 0;
    if (colourIsBitmap) {
      // Rows are stored from the bottom up, so the rows below b are skipped first. With
      // colourBox.y1 at 50 and b.y1 at 40, drawing starts 10 rows in.
      colour = colourBitmap->pixels + (ptrdiff_t)(colourBox.y1 - b.y1) * colourBitmap->stride +
               (ptrdiff_t)(b.x0 - colourBox.x0) * Pixel_getSize(colourBitmap->format);
      colourStride = colourBitmap->stride;
    } else {
      // The stride stays 0 for a constant, so stepping by rows or bands keeps pointing at the same
      // value.
      colour = &figure->colour.constant.value;
    }
    const void *alpha;
    ptrdiff_t alphaStride = 0;
    if (alphaIsMask) {
      alpha = alphaBitmap->pixels + (ptrdiff_t)(alphaBox.y1 - b.y1) * alphaBitmap->stride +
              (ptrdiff_t)(b.x0 - alphaBox.x0) * Pixel_getSize(alphaBitmap->format);
      alphaStride = alphaBitmap->stride;
    } else {
      alpha = &alphaByte;
    }
    // The screen is stored bottom-up as well: with height 480 and b.y1 at 400, the first row drawn
    // is stored row 80.
    uint8_t *dst = Wasp_Screen_colourPixels(screen) +
                   (ptrdiff_t)(screen->colour.height - b.y1) * screen->colour.stride +
                   (ptrdiff_t)b.x0 * Pixel_getSize(screen->colour.format);
    uint8_t *dstAlpha = nullptr;
    // Format 0 stands for a screen without an alpha plane, both in the cached plotter's key and in
    // the lookup.
    int alphaPlaneFormat = screen->alpha.pixels ? screen->alpha.format : 0;
    if (alphaPlaneFormat)
      dstAlpha = Wasp_Screen_alphaPixels(screen) +
                 (ptrdiff_t)(screen->alpha.height - b.y1) * screen->alpha.stride +
                 (ptrdiff_t)b.x0 * Pixel_getSize(screen->alpha.format);
    Wasp_EffectBuffer stages = {};
    int fillStages = 0, alphaStages = 0;
    // Without effects the whole area is a single band; the setup below may choose another height.
    int32_t bandHeight = prepared.height;
    int effects = fill || alphaFx;
    if (effects) {
      // The effects may change the kind and format of either source, so this has to come before
      // the plotter is looked up by them.
      result = Wasp_Effect_setup(screen, fill, &colourIsBitmap, &colourFormat, alphaFx,
                                 &alphaIsMask, &alphaFormat, &prepared, &stages, &bandHeight,
                                 &fillStages, &alphaStages);
      if (result) break;
    }
    // Only the two screen formats are compared. A change of source kind or format is not noticed
    // here, so the plotter has to be set to null along with it.
    if (!(figure->plotter && figure->plotterScreenFormat == screen->colour.format &&
          figure->plotterAlphaFormat == alphaPlaneFormat)) {
      const Wasp_Plotter *p = Wasp_getPlotter(screen->colour.format, colourFormat, alphaFormat,
                                              colourIsBitmap, alphaIsMask, alphaPlaneFormat);
      if (!p) {
        result = Error_Wasp_NoPlotter;
        break;
      }
      figure->plotter = p;
      figure->plotterScreenFormat = screen->colour.format;
      figure->plotterAlphaFormat = alphaPlaneFormat;
    }
    const uint8_t *tuning = screen->context && Rasteriser_slot(screen->context)->edgeTuning
                                ? Rasteriser_slot(screen->context)->edgeTuning
                                : Wasp_EdgeTuning_identity();
    int32_t remaining = prepared.height;
    prepared.rowsDone = 0;
    while (remaining > 0) {
      // The last band takes what is left: height 100 with bands of 32 gives 32, 32, 32 and 4.
      int32_t band = bandHeight < remaining ? bandHeight : remaining;
      // A band of at least one row makes sure the loop moves on and ends.
      if (band <= 0) band = 1;
      prepared.bandRows = band;
      // The effects may point these copies at their own output for this band, while colour and
      // alpha keep their place in the real sources.
      const void *c = colour, *a = alpha;
      ptrdiff_t cs = colourStride, as = alphaStride;
      if (effects)
        Wasp_Effect_runBand(&stages, fillStages, alphaStages, b.x0 - originX,
                            b.y1 - prepared.rowsDone - originY, prepared.width, band, &c, &cs,
                            &a, &as);
      switch (figure->shapeKind) {
      case Wasp_FigureShape_Path:
        result = Wasp_Path_display(&prepared, figure->plotter, dst, screen->colour.stride,
                                   (uintptr_t)c, cs, (uintptr_t)a, as, tuning, dstAlpha,
                                   screen->alpha.stride, (uint8_t *)coverageBlock);
        break;
      case Wasp_FigureShape_EdgeBuffer:
        result = Wasp_EdgeBuffer_displayFigure(&prepared, figure->plotter, dst,
                                               screen->colour.stride, (uintptr_t)c, cs,
                                               (uintptr_t)a, as, tuning, dstAlpha,
                                               screen->alpha.stride, (uint8_t *)coverageBlock);
        break;
      case Wasp_FigureShape_Box:
        result = Wasp_Box_display(&prepared, figure->plotter, dst, screen->colour.stride, (uintptr_t)c, cs,
                                  (uintptr_t)a, as, tuning, dstAlpha, screen->alpha.stride,
                                  (uint8_t *)coverageBlock);
        break;
      case Wasp_FigureShape_ClipMask:
        result = Wasp_ClipMask_display(&prepared, figure->plotter, dst, screen->colour.stride,
                                       (uintptr_t)c, cs, (uintptr_t)a, as, tuning, dstAlpha,
                                       screen->alpha.stride, (uint8_t *)coverageBlock);
        break;
      default: {
        // The whole-area walk adds its steps to the cursors as the spans
        // left them (advanced over the row): hand it what remains of a row.
        ptrdiff_t w = prepared.width;
        // With width 100, 4-byte pixels and a stride of 512, 112 bytes remain after a row. A
        // constant has no row to walk over, so its step is passed unchanged.
        ptrdiff_t cskip = colourIsBitmap ? cs - w * Pixel_getSize(colourFormat) : cs;
        ptrdiff_t askip = alphaIsMask ? as - w * Pixel_getSize(alphaFormat) : as;
        result = Wasp_Screen_display(&prepared, figure->plotter, dst, screen->colour.stride,
                                     (uintptr_t)c, cskip, (uintptr_t)a, askip, tuning, dstAlpha,
                                     screen->alpha.stride);
        break;
      }
      }
      // Leaves only the band loop. Bands already drawn stay on the screen, and the error is
      // returned after the releases.
      if (result) break;
      remaining -= band;
      prepared.rowsDone += band;
      dst += (ptrdiff_t)band * screen->colour.stride;
      if (dstAlpha) dstAlpha += (ptrdiff_t)band * screen->alpha.stride;
      // Steps by the source's own stride, not by cs, which the effects may have changed for their
      // buffers.
      colour = (const uint8_t *)colour + (ptrdiff_t)band * colourStride;
      alpha = (const uint8_t *)alpha + (ptrdiff_t)band * alphaStride;
    }
  } while (0);
  // The flag decides, not the bitmap, so a provider that delivered nothing is still told that the
  // drawing is over. A null release function is allowed.
  if (colourGot && figure->colour.provider.release)
    figure->colour.provider.release(figure->colour.provider.data, colourBitmap);
  if (alphaGot && figure->alpha.provider.release)
    figure->alpha.provider.release(figure->alpha.provider.data, alphaBitmap);
  return result;
}

// Builds a one-pixel area, narrows it as a drawing would and tests what is left. Edge tuning,
// effects and the constant alpha value play no part in the answer.
int Wasp_Figure_checkPoint(Wasp_Figure *figure, int32_t originX, int32_t originY,
                           Wasp_Screen *screen, int32_t x, int32_t y, int *hit) {
  *hit = 0;
  BoundingBox area = {x, y, x + 1, y + 1};
  Wasp_FigurePrepared prepared = {};
  if (figure->shapeKind == Wasp_FigureShape_Path) {
    int err = Wasp_Path_prepare(figure, screen, originX, originY, &prepared, &area, nullptr);
    if (err) return err;
  } else if (figure->shapeKind == Wasp_FigureShape_ClipMask) {
    prepared.shape[3] = (uintptr_t)figure->shape.clipMask.mask;
    return Wasp_ClipMask_checkPoint(&prepared, 0, 0, hit); // never a hit
  } else if (figure->shapeKind != Wasp_FigureShape_Screen) {
    // Box figures leave here too, with *hit still 0.
    return 0; // edge buffers report no hit
  }
  Wasp_Figure_getVisibleBBox(figure, originX, originY, &area);
  // The area is empty when the path's box misses the pixel or the pixel lies outside a bitmap
  // source; both are a plain miss, not an error.
  if (isEmpty(area)) return 0;
  if (figure->shapeKind == Wasp_FigureShape_Screen)
    return Wasp_Screen_checkPoint(screen, originX - area.x0, originY - area.y0, hit);
  return Wasp_Path_checkPoint(&prepared, originX - area.x0, originY - area.y0, hit);
}
