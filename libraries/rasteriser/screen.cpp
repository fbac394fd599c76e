// Screens: creation, re-pointing, work buffers, clearing, block copies and
// span plotting.
#include "libraries/rasteriser/screen.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/wasp_error.h"

// Builds screen records over pixel memory, points them at other memory, and fills, moves and plots
// pixels in them. The creators funnel into createCommon and the alter calls into alterCommon; both
// lay out the two planes with setPlane, and callers holding a padded or rotated bitmap overwrite
// stride and rotation afterwards. Pixel access goes through Wasp_Screen_colourPixels and
// Wasp_Screen_alphaPixels, which resolve indirect screens at the moment of the call. Boxes are
// y-up, so the clear and copy routines clip first and then turn the box's top edge into a memory
// row. The drawing itself is left to a plotter, whose setup must run before its on_run.
static void setPlane(Wasp_Bitmap *plane, int32_t width, int32_t height, int format,
                     int32_t resolution, void *pixels) {
  plane->width = width;
  plane->height = height;
  plane->format = format;
  plane->resolution = resolution;
  plane->pixels = (uint8_t *)pixels;
  // The stride assumes rows without extra padding. A caller whose rows are padded has to store its
  // own stride after this call, or rows after the first are addressed wrongly.
  plane->stride = (int32_t)Wasp_Bitmap_naturalStride(width, format);
  // Ownership starts at 0, so a screen destroyed halfway through creation leaves the caller's
  // pixels alone.
  plane->ownsPixels = 0;
  plane->rotation = 0;
}

// The one creation routine every creator goes through.
static int createCommon(Kelda_Context *ctx, Wasp_Screen **out, int32_t width, int32_t height,
                        int format, int32_t resolution, void *pixels, uint32_t flags,
                        int alphaFormat, void *alphaPixels) {
  *out = nullptr;
  // Arguments are checked before anything is allocated, so a refusal has nothing to undo. The size
  // is checked against the colour format; the alpha format is held to 0 to 9 here, with 0 meaning
  // no alpha plane.
  if (Wasp_Bitmap_checkSize(width, height, format, nullptr, nullptr) != 0 ||
      alphaFormat < 0 || alphaFormat > 9)
    return Error_BadArgument;
  // The zeroed record matters: eyes, work buffers and their sizes start as null and 0, which is
  // what Wasp_Screen_destroy and Wasp_Screen_resizeBuffer expect of a screen that has not been
  // used yet.
  Wasp_Screen *s = (Wasp_Screen *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  setPlane(&s->colour, width, height, format, resolution, pixels);
  s->flags = flags;
  setPlane(&s->alpha, width, height, alphaFormat, resolution, alphaPixels);
  s->context = ctx;
  int err = Wasp_Figure_create(&s->figure);
  if (err == 0) err = Wasp_Path_create(&s->path, resolution);
  if (err != 0) {
    // The pixels are not freed here, because neither plane is marked as owned yet. They stay with
    // the caller, which *out being null also tells it.
    Wasp_Screen_destroy(s);
    return err;
  }
  *out = s;
  return 0;
}

int Wasp_Screen_createEx(Kelda_Context *ctx, Wasp_Screen **out, int32_t width, int32_t height,
                         int format, int32_t resolution, void *pixels, uint32_t flags) {
  return createCommon(ctx, out, width, height, format, resolution, pixels, flags, 0, nullptr);
}

int Wasp_Screen_create(Kelda_Context *ctx, Wasp_Screen **out, int32_t width, int32_t height,
                       int format, int32_t resolution, void *pixels) {
  return createCommon(ctx, out, width, height, format, resolution, pixels, 0, 0, nullptr);
}

int Wasp_Screen_createAlpha(Kelda_Context *ctx, Wasp_Screen **out, int32_t width,
                            int32_t height, int format, int32_t resolution, void *pixels,
                            int alphaFormat, void *alphaPixels) {
  return createCommon(ctx, out, width, height, format, resolution, pixels, 0, alphaFormat,
                      alphaPixels);
}

int Wasp_Screen_createBitmap(Kelda_Context *ctx, Wasp_Screen **out, const Wasp_Bitmap *bitmap) {
  int err = createCommon(ctx, out, bitmap->width, bitmap->height, bitmap->format,
                         bitmap->resolution, bitmap->pixels, 0, 0, nullptr);
  // On failure *out is null, so the plane fields below may be touched only after this test.
  if (err != 0) return err;
  (*out)->colour.stride = bitmap->stride;
  (*out)->colour.rotation = bitmap->rotation;
  (*out)->alpha.rotation = bitmap->rotation;
  return 0;
}

int Wasp_Screen_createBitmapAlpha(Kelda_Context *ctx, Wasp_Screen **out,
                                  const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alphaBitmap) {
  // The alpha plane takes its width and height from the colour bitmap; the size in alphaBitmap is
  // not consulted, so both bitmaps must have the same dimensions.
  int err = createCommon(ctx, out, bitmap->width, bitmap->height, bitmap->format,
                         bitmap->resolution, bitmap->pixels, 0, alphaBitmap->format,
                         alphaBitmap->pixels);
  if (err != 0) return err;
  (*out)->colour.stride = bitmap->stride;
  (*out)->colour.rotation = bitmap->rotation;
  (*out)->alpha.stride = alphaBitmap->stride;
  (*out)->alpha.rotation = alphaBitmap->rotation;
  return 0;
}

int Wasp_Screen_createEmpty(Kelda_Context *ctx, Wasp_Screen **out) {
  // Creation stores the address without reading through it. The screen has to be pointed at real
  // memory, for instance with Wasp_Screen_alter, before its pixels are used.
  return createCommon(ctx, out, 1, 1, Pixel_Format_r8g8b8x8, 1, (void *)(uintptr_t)4, 0, 0,
                      nullptr);
}

int Wasp_Screen_createAlphaAllocate(Kelda_Context *ctx, Wasp_Screen **out, int32_t width,
                                    int32_t height, int format, int32_t resolution,
                                    int alphaFormat) {
  *out = nullptr;
  size_t colourBytes, alphaBytes;
  // The same checks also deliver the byte size of each plane, which the allocations below need.
  if (Wasp_Bitmap_checkSize(width, height, format, nullptr, &colourBytes) != 0 ||
      Wasp_Bitmap_checkSize(width, height, alphaFormat, nullptr, &alphaBytes) != 0)
    return Error_BadArgument;
  // 32 bytes of slack after each plane.
  void *colour = Pal_Mem_malloc(colourBytes + 32);
  void *alpha = Pal_Mem_malloc(alphaBytes + 32);
  // One allocation may have succeeded while the other failed, so both pointers are handed back.
  if (colour == nullptr || alpha == nullptr) {
    Pal_Mem_free(colour);
    Pal_Mem_free(alpha);
    return Error_OutOfMemory;
  }
  // Ownership is set only once this has succeeded. If it fails, createCommon has destroyed its
  // record without touching the planes, so freeing them below happens exactly once.
  int err = createCommon(ctx, out, width, height, format, resolution, colour, 0, alphaFormat,
                         alpha);
  if (err != 0) {
    Pal_Mem_free(colour);
    Pal_Mem_free(alpha);
    return err;
  }
  (*out)->colour.ownsPixels = 1;
  (*out)->alpha.ownsPixels = 1;
  return 0;
}

void Wasp_Screen_destroy(Wasp_Screen *screen) {
  if (screen == nullptr) return;
  // An eye pointer may refer to the screen itself, which would recurse without end. A null eye
  // returns at once from the nested call.
  if (screen->left != screen) Wasp_Screen_destroy(screen->left);
  // When both eyes are the same screen it was destroyed by the line above, and a second call would
  // free it twice.
  if (screen->right != screen && screen->right != screen->left) Wasp_Screen_destroy(screen->right);
  for (int i = 0; i < Wasp_Screen_BufferCount; i++) Pal_Mem_free(screen->buffers[i]);
  // Eyes that merely view this memory have an owns-pixels word of 0, so the planes are freed here
  // by their one owner.
  if (screen->colour.ownsPixels) Pal_Mem_free(screen->colour.pixels);
  if (screen->alpha.ownsPixels) Pal_Mem_free(screen->alpha.pixels);
  Wasp_Path_destroy(screen->path);
  Wasp_Figure_destroy(screen->figure);
  Pal_Mem_free(screen);
}

// Rewrites both planes and the flags in place, keeping the figure, path, work buffers and context.
// There is no size check and no way to report failure. setPlane resets ownership without freeing,
// which is why this suits only screens over caller memory.
static void alterCommon(Wasp_Screen *s, int32_t width, int32_t height, int format,
                        int32_t resolution, void *pixels, uint32_t flags, int alphaFormat,
                        void *alphaPixels) {
  setPlane(&s->colour, width, height, format, resolution, pixels);
  s->flags = flags;
  setPlane(&s->alpha, width, height, alphaFormat, resolution, alphaPixels);
  // The scratch path was created with the screen's resolution and has to follow it when the planes
  // change.
  if (s->path != nullptr) s->path->resolution = resolution;
}

void Wasp_Screen_alter(Kelda_Context *, Wasp_Screen *screen, int32_t width, int32_t height,
                       int format, int32_t resolution, void *pixels, uint32_t flags) {
  alterCommon(screen, width, height, format, resolution, pixels, flags, 0, nullptr);
}

void Wasp_Screen_alterBitmap(Kelda_Context *, Wasp_Screen *screen, const Wasp_Bitmap *bitmap) {
  alterCommon(screen, bitmap->width, bitmap->height, bitmap->format, bitmap->resolution,
              bitmap->pixels, 0, 0, nullptr);
  // This must come after alterCommon, which has just written the natural stride and rotation 0.
  screen->colour.stride = bitmap->stride;
  screen->colour.rotation = bitmap->rotation;
}

void Wasp_Screen_alterBitmapAlpha(Kelda_Context *, Wasp_Screen *screen,
                                  const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alphaBitmap) {
  alterCommon(screen, bitmap->width, bitmap->height, bitmap->format, bitmap->resolution,
              bitmap->pixels, 0, alphaBitmap->format, alphaBitmap->pixels);
  screen->colour.stride = bitmap->stride;
  screen->colour.rotation = bitmap->rotation;
  screen->alpha.stride = alphaBitmap->stride;
  screen->alpha.rotation = alphaBitmap->rotation;
}

/* ---- work buffers ------------------------------------------------------------------- */

void Wasp_Screen_resizeBuffer(Wasp_Screen *screen, int index, size_t need, void **buffer,
                              size_t *size) {
  size_t current = screen->bufferSizes[index];
  // A block that is already big enough is delivered as it is, and buffers do not shrink here. With
  // need 0 on an unused buffer this delivers null and size 0, which looks the same as a failure.
  if (current >= need) {
    *buffer = screen->buffers[index];
    *size = current;
    return;
  }
  size_t grown = current;
  if (grown == 0) grown = 1024;
  else grown = current * 2; // current < need, so no wrap here
  // Doubling keeps the number of reallocations low. For need 5000 on an empty buffer the size goes
  // 1024, 2048, 4096, 8192.
  while (grown < need) {
    if (grown > SIZE_MAX / 2) { // doubling would wrap: no size can be reached
      *buffer = nullptr;
      *size = 0;
      return;
    }
    grown *= 2;
  }
  // The block may move, so an address delivered earlier for this index must not be used after a
  // call that grows it.
  void *block = Pal_Mem_realloc(screen->buffers[index], grown);
  // The record still holds the old block and its size, so nothing leaks and a smaller request can
  // still succeed.
  if (block == nullptr) {
    *buffer = nullptr;
    *size = 0;
    return;
  }
  screen->buffers[index] = block;
  screen->bufferSizes[index] = grown;
  *buffer = block;
  *size = grown;
}

void Wasp_Screen_releaseBuffer(Wasp_Screen *screen, int index) {
  Pal_Mem_free(screen->buffers[index]);
  // Clearing both fields lets the next resize start afresh at 1024 and keeps destroy from freeing
  // the block again.
  screen->buffers[index] = nullptr;
  screen->bufferSizes[index] = 0;
}

void Wasp_Screen_releaseEdgeBuffer(Wasp_Screen *screen) { Wasp_Screen_releaseBuffer(screen, 0); }

/* ---- clearing ------------------------------------------------------------------------ */

uint8_t *Wasp_Screen_colourPixels(const Wasp_Screen *screen) {
  // The cell is read on each call, so whoever owns the buffer can swap it by changing the cell. Do
  // not keep the result across such a swap.
  if (screen->flags & Wasp_Screen_Indirect) return *(uint8_t *const *)screen->colour.pixels;
  return screen->colour.pixels;
}

uint8_t *Wasp_Screen_alphaPixels(const Wasp_Screen *screen) {
  // A screen without alpha has a null word here even when it is indirect, and that must not be
  // followed as a cell address.
  if ((screen->flags & Wasp_Screen_Indirect) && screen->alpha.pixels != nullptr)
    return *(uint8_t *const *)screen->alpha.pixels;
  return screen->alpha.pixels;
}

void Wasp_clearScreen(void *pixels, const Wasp_Plotter *plotter, const void *colour,
                      int32_t width, const uint8_t *alpha, int32_t rows, ptrdiff_t stride) {
  Wasp_PlotterSpans spans;
  Wasp_PlotWord c = (Wasp_PlotWord)colour, a = (Wasp_PlotWord)alpha;
  // Setup receives the addresses of both words and fills spans, so it has to run once before the
  // first on_run.
  plotter->setup(&spans, &c, &a);
  uint8_t *row = (uint8_t *)pixels;
  for (int32_t r = 0; r < rows; r++, row += stride) {
    void *cursor = row;
    // Each row gets new copies of the cursor and both words, so whatever on_run changes through
    // these pointers does not carry over into the next row.
    Wasp_PlotWord cc = c, ac = a;
    spans.on_run(&cursor, &cc, &ac, width);
  }
}

int Wasp_Screen_clearRect(Wasp_Screen *screen, int colourFormat, uint32_t colour, uint32_t alpha,
                          const BoundingBox *box) {
  uint8_t *pixels = Wasp_Screen_colourPixels(screen);
  // A plane of format 0 is no alpha plane, whatever its pixel word holds.
  uint8_t *alphaPixels = screen->alpha.format != 0 ? Wasp_Screen_alphaPixels(screen) : nullptr;
  BoundingBox area = {0, 0, screen->colour.width, screen->colour.height};
  if (box != nullptr) {
    BoundingBox clipped = *box;
    BoundingBox_intersect(&clipped, &area);
    // A box that lies wholly outside is a success with nothing drawn, reported before a plotter is
    // even looked up.
    if (clipped.x0 >= clipped.x1 || clipped.y0 >= clipped.y1) return 0;
    area = clipped;
  }
  const Wasp_Plotter *plotter = Wasp_getPlotter(screen->colour.format, colourFormat, 1, 0, 0, 0);
  if (plotter == nullptr) return Error_Wasp_NoPlotter;
  // With an alpha plane the colour is written at full coverage and alpha goes into that plane.
  // Without one, alpha becomes the coverage: 128 blends the colour at 128 instead of storing 128
  // anywhere.
  uint8_t coverage = alphaPixels != nullptr ? 255 : (uint8_t)alpha;
  const Wasp_Bitmap *c = &screen->colour;
  int32_t width = area.x1 - area.x0, rows = area.y1 - area.y0;
  // Whole rows with no padding between them are one run.
  if (width == c->width && (size_t)c->stride == (size_t)width * Pixel_getSize(c->format)) {
    width *= rows; // at most 32767 × 32767
    rows = 1;
  }
  // The top edge y1 is exclusive, so the first memory row is height − y1. With height 320 and y
  // from 10 to 30, plotting starts at memory row 290 and covers 20 rows.
  Wasp_clearScreen(pixels + (ptrdiff_t)(c->height - area.y1) * c->stride +
                       (ptrdiff_t)area.x0 * Pixel_getSize(c->format),
                   plotter, &colour, width, &coverage, rows, c->stride);
  if (alphaPixels == nullptr) return 0;
  const Wasp_Bitmap *a = &screen->alpha;
  plotter = Wasp_getPlotter(a->format, Pixel_Format_g8, 1, 0, 0, 0);
  // The colour plane has already been filled by now, so this error leaves the screen half cleared.
  if (plotter == nullptr) return Error_Wasp_NoPlotter;
  uint8_t value = (uint8_t)alpha, opaque = 255;
  // Width and rows are taken from the area again, because the local variables may have been merged
  // into a single run for the colour plane.
  Wasp_clearScreen(alphaPixels + (ptrdiff_t)(a->height - area.y1) * a->stride +
                       (ptrdiff_t)area.x0 * Pixel_getSize(a->format),
                   plotter, &value, area.x1 - area.x0, &opaque, area.y1 - area.y0, a->stride);
  return 0;
}

int Wasp_Screen_clearRgbRect(Wasp_Screen *screen, uint32_t colour, uint32_t alpha,
                             const BoundingBox *box) {
  return Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, colour, alpha, box);
}

int Wasp_Screen_clearAlpha(Wasp_Screen *screen, int colourFormat, uint32_t colour,
                           uint32_t alpha) {
  return Wasp_Screen_clearRect(screen, colourFormat, colour, alpha, nullptr);
}

int Wasp_Screen_clearRgbA(Wasp_Screen *screen, uint32_t colour, uint32_t alpha) {
  return Wasp_Screen_clearAlpha(screen, Pixel_Format_r8g8b8x8, colour, alpha);
}

int Wasp_Screen_clear(Wasp_Screen *screen, int colourFormat, uint32_t colour) {
  // Alpha 255 gives a solid fill without an alpha plane and an opaque alpha plane where there is
  // one.
  return Wasp_Screen_clearAlpha(screen, colourFormat, colour, 255);
}

int Wasp_Screen_clearRgb(Wasp_Screen *screen, uint32_t colour) {
  return Wasp_Screen_clear(screen, Pixel_Format_r8g8b8x8, colour);
}

/* ---- block copy and plotting ----------------------------------------------------------- */

void Wasp_Screen_blockCopy(Wasp_Screen *screen, const BoundingBox *box, int32_t px, int32_t py) {
  Wasp_Bitmap *c = &screen->colour;
  // The offset is computed in 64 bits because the difference of two 32-bit coordinates can
  // overflow.
  int64_t ox = (int64_t)px - box->x0, oy = (int64_t)py - box->y0;
  // An offset larger than the screen leaves nothing to copy. Rejecting it here also guarantees
  // that the narrowing casts below fit.
  if (ox < -c->width || ox > c->width || oy < -c->height || oy > c->height) return;
  // The source clipped to the screen and to where the screen can take it.
  BoundingBox s = *box;
  BoundingBox whole = {0, 0, c->width, c->height};
  // A source column x is usable when x + ox is on the screen, that is from −ox up to width − ox.
  // On a screen 100 wide, moving columns 10 to 50 to px 80 gives ox 70, so the source ends at 30
  // and 20 columns land at 80 to 99.
  BoundingBox shifted = {(int32_t)-ox, (int32_t)-oy, (int32_t)(c->width - ox),
                         (int32_t)(c->height - oy)};
  BoundingBox_intersect(&s, &whole);
  BoundingBox_intersect(&s, &shifted);
  if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
  uint8_t *pixels = Wasp_Screen_colourPixels(screen);
  int size = Pixel_getSize(c->format);
  size_t n = (size_t)(s.x1 - s.x0) * (size_t)size;
  int32_t rows = s.y1 - s.y0;
  int32_t srcRow = c->height - s.y1;
  // This is the memory row of the moved top edge. With height 100 and y from 20 to 30 moved up by
  // 5, the source starts at row 70 and the destination at row 65.
  int32_t dstRow = c->height - (int32_t)(s.y0 + oy) - rows;
  ptrdiff_t srcCol = (ptrdiff_t)s.x0 * size, dstCol = (ptrdiff_t)(s.x0 + ox) * size;
  for (int32_t k = 0; k < rows; k++) {
    // Rows are walked away from the overlap: first row first when the destination lies earlier in
    // memory, last row first otherwise. In the other order a row would be overwritten before it
    // was read. Overlap within one row is handled by memmove.
    int32_t r = dstRow < srcRow ? k : rows - 1 - k;
    memmove(pixels + (ptrdiff_t)(dstRow + r) * c->stride + dstCol,
            pixels + (ptrdiff_t)(srcRow + r) * c->stride + srcCol, n);
  }
}

void Wasp_Screen_plot(void *row, ptrdiff_t rowStride, int32_t width, int32_t rows,
                      uintptr_t a, ptrdiff_t aStep, uintptr_t b, ptrdiff_t bStep,
                      const Wasp_Plotter *plotter, void *alphaRow, ptrdiff_t alphaStride) {
  Wasp_PlotterSpans spans;
  plotter->setup(&spans, &a, &b);
  for (int32_t r = 0; r < rows; r++) {
    // The plotter gets both row addresses as a pair, colour first and alpha second, rebuilt for
    // each row.
    void *cursor[2] = {row, alphaRow};
    spans.on_run(cursor, &a, &b, width);
    // Steps may be negative: the conversion to unsigned wraps, so adding the converted −4 takes 4
    // away.
    a += (uintptr_t)aStep;
    b += (uintptr_t)bStep;
    row = (uint8_t *)row + rowStride;
    alphaRow = (uint8_t *)alphaRow + alphaStride;
  }
}

int Wasp_Screen_display(Wasp_FigurePrepared *band, const Wasp_Plotter *plotter, void *row,
                        ptrdiff_t rowStride, uintptr_t a, ptrdiff_t aStep, uintptr_t b,
                        ptrdiff_t bStep, const uint8_t *, void *alphaRow,
                        ptrdiff_t alphaStride) {
  // The size comes from the band, so row, a, b and alphaRow must already point at the band's first
  // row.
  Wasp_Screen_plot(row, rowStride, band->width, band->bandRows, a, aStep, b, bStep, plotter,
                   alphaRow, alphaStride);
  return 0;
}

int Wasp_Screen_checkPoint(Wasp_Screen *, int32_t, int32_t, int *inside) {
  *inside = 1;
  return 0;
}

/* ---- accessors ---------------------------------------------------------------------- */

void Wasp_Screen_setResolution(Wasp_Screen *screen, int32_t resolution) {
  // The eyes keep plane records of their own, so a change has to be written to them as well. An
  // eye that is the screen itself is merely written twice.
  Wasp_Screen *eyes[3] = {screen, screen->left, screen->right};
  for (Wasp_Screen *s : eyes)
    if (s != nullptr) {
      s->colour.resolution = resolution;
      s->alpha.resolution = resolution;
    }
}

void Wasp_Screen_setRotation(Wasp_Screen *screen, int32_t rotation) {
  // Stereo set-up calls this with the screen's own rotation to pass it on to newly built eyes.
  Wasp_Screen *eyes[3] = {screen, screen->left, screen->right};
  for (Wasp_Screen *s : eyes)
    if (s != nullptr) {
      s->colour.rotation = rotation;
      s->alpha.rotation = rotation;
    }
}

int32_t Wasp_Screen_getRotation(const Wasp_Screen *screen) { return screen->colour.rotation; }
int32_t Wasp_Screen_getRotWidth(const Wasp_Screen *screen) {
  return Wasp_Bitmap_getRotWidth(&screen->colour);
}
int32_t Wasp_Screen_getRotHeight(const Wasp_Screen *screen) {
  return Wasp_Bitmap_getRotHeight(&screen->colour);
}
void Wasp_Screen_setUsingGpu(Wasp_Screen *screen, int32_t flag) { screen->usingGpu = flag; }
int32_t Wasp_Screen_getUsingGpu(const Wasp_Screen *screen) { return screen->usingGpu; }
// This is a pointer into the screen, not a copy: changes show in the screen and it dies with it.
// On an indirect screen its pixel word is still the cell's address.
Wasp_Bitmap *Wasp_Screen_getAsBitmap(Wasp_Screen *screen) { return &screen->colour; }
const Wasp_Bitmap *Wasp_Screen_getAsBitmapConst(const Wasp_Screen *screen) {
  return &screen->colour;
}

Wasp_Bitmap *Wasp_Screen_getAsAlphaBitmap(Wasp_Screen *screen) {
  if (screen == nullptr || screen->alpha.pixels == nullptr || screen->alpha.format == 0)
    return nullptr;
  return &screen->alpha;
}

const Wasp_Bitmap *Wasp_Screen_getAsAlphaBitmapConst(const Wasp_Screen *screen) {
  // The cast is for sharing the test; the called function only reads the screen.
  return Wasp_Screen_getAsAlphaBitmap((Wasp_Screen *)screen);
}
