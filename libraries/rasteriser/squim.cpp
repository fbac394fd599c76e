// Run-length images.
#include "libraries/rasteriser/squim.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Byte offsets of the header words. Rows is where the row table begins, four bytes a row, so the
// codes start at 20 + 4 * height, an even offset as they require.
enum { Width = 0, Height = 4, Format = 8, Size = 12, Flags = 16, Rows = 20 };

inline int32_t word(const uint8_t *b, size_t at) {
  int32_t v;
  memcpy(&v, b + at, 4);
  return v;
}
inline void setWord(uint8_t *b, size_t at, int32_t v) { memcpy(b + at, &v, 4); }
inline const uint8_t *bytes(const Wasp_Squim *s) { return (const uint8_t *)s; }
inline uint8_t *bytes(Wasp_Squim *s) { return (uint8_t *)s; }

// The growing block under construction.
struct Writer {
  uint8_t *block;
  size_t size, used;
  // Sticky: once set, need() refuses and the write calls do nothing, so a whole code can be
  // written without a check after each byte.
  bool failed;
  // Room for n more bytes, doubling from 4; false when out of memory.
  bool need(size_t n) {
    if (failed) return false;
    if (used + n <= size) return true;
    size_t grown = size ? size : 4;
    while (grown < used + n) {
      // Refusing to double beyond 2^30 keeps the size from overflowing and ends the loop on huge
      // requests.
      if (grown > ((size_t)1 << 30)) {
        failed = true;
        return false;
      }
      grown *= 2;
    }
    // A failed realloc leaves the old block allocated, so block keeps pointing at it and the
    // creator can still free it.
    uint8_t *b = (uint8_t *)Pal_Mem_realloc(block, grown);
    if (b == nullptr) {
      failed = true;
      return false;
    }
    block = b, size = grown;
    return true;
  }
  void byte(uint8_t v) {
    if (need(1)) block[used++] = v;
  }
  void half(uint16_t v) {
    if (need(2)) block[used] = (uint8_t)v, block[used + 1] = (uint8_t)(v >> 8), used += 2;
  }
  // Works on the parity of the offset in the whole block. That equals the parity within a code
  // because every code starts at an even offset.
  void pad() {
    if (used & 1) byte(0);
  }
};

// Kinds are not class numbers: Identical becomes class 1 when q is 0 and class 3 otherwise.
enum RunKind { Identical, Class0, Class2, Class4 };

// Writes pixels [x0, x1) of a row as codes of the run's class.
void writeRun(Writer &w, RunKind kind, const uint16_t *c, const uint8_t *a, int32_t x0,
              int32_t x1, uint32_t q, uint16_t colour) {
  // A run longer than its class can count is split over several codes: 300 identical opaque pixels
  // become codes of 256 and 44.
  while (x0 < x1 && !w.failed) {
    int32_t left = x1 - x0, n;
    switch (kind) {
    case Identical:
      if (q == 0) {
        // The count less one has 13 bits above the class, so 8192 pixels give (8191 << 3) | 1 =
        // 65529, which still fits 16 bits.
        n = left < 8192 ? left : 8192;
        w.half((uint16_t)(((n - 1) << 3) | 1));
      } else {
        n = left < 256 ? left : 256;
        w.byte((uint8_t)(q | 3)), w.byte((uint8_t)(n - 1)), w.half(colour);
      }
      break;
    case Class2:
      n = left < 256 ? left : 256;
      // q cannot be 0 here: transparent pixels compare as equal in colour, so they form an
      // Identical run instead.
      w.byte((uint8_t)(q | 2)), w.byte((uint8_t)(n - 1));
      for (int32_t i = 0; i < n; i++) w.half(c[x0 + i]);
      break;
    default: // classes 0 and 4
      n = left < 32 ? left : 32;
      w.byte((uint8_t)(((n - 1) << 3) | (kind == Class4 ? 4 : 0)));
      for (int32_t i = 0; i < n; i++) w.byte(a[x0 + i]);
      w.pad();
      if (kind == Class4) {
        w.half(colour);
      } else {
        for (int32_t i = 0; i < n; i++) w.half(c[x0 + i]);
      }
      break;
    }
    x0 += n;
  }
}

// Pixels a code covers; 0 for the end code and unknown classes.
int32_t codePixels(const uint8_t *p) {
  switch (p[0] & 7) {
  case 0:
  case 4: return (p[0] >> 3) + 1;
  // Ten transparent pixels are stored as (9 << 3) | 1 = 73, and 73 >> 3 is 9, plus 1 gives 10
  // again.
  case 1: return ((p[0] | p[1] << 8) >> 3) + 1;
  case 2:
  case 3: return p[1] + 1;
  default: return 0;
  }
}

// Bytes of a code, padding included.
size_t codeBytes(const uint8_t *p) {
  int32_t n = codePixels(p);
  switch (p[0] & 7) {
  // The class byte and n alphas are rounded up to an even length before the colours: n = 2 gives 4
  // + 4 = 8 bytes, n = 3 gives 4 + 6 = 10.
  case 0: return (size_t)((1 + n + 1) & ~1) + 2 * (size_t)n;
  case 4: return (size_t)((1 + n + 1) & ~1) + 2;
  case 1: return 2;
  case 2: return 2 + 2 * (size_t)n;
  case 3: return 4;
  default: return 2;
  }
}

} // namespace

Wasp_Squim *Wasp_Squim_create(const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha) {
  if (colour == nullptr || alpha == nullptr || colour->pixels == nullptr ||
      alpha->pixels == nullptr || alpha->format != Pixel_Format_g8 ||
      (colour->format != Pixel_Format_b5g6r5 && colour->format != Pixel_Format_b5g6r5_alt) ||
      colour->width != alpha->width || colour->height != alpha->height || colour->width < 0 ||
      colour->height < 0)
    return nullptr;
  const int32_t width = colour->width, height = colour->height;
  // Leaves 132 bytes for codes after the header and row table, whatever the height; the writer
  // grows the block from there.
  Writer w = {nullptr, ((size_t)height + 38) * 4, 0, false};
  w.block = (uint8_t *)Pal_Mem_malloc(w.size);
  if (w.block == nullptr) return nullptr;
  // The header and table are skipped now and filled in later by offset from w.block, since growing
  // may move the block.
  w.used = Rows + 4 * (size_t)height;
  for (int32_t y = 0; y < height && !w.failed; y++) {
    const uint16_t *c = (const uint16_t *)(const void *)Wasp_Bitmap_pixelAt(colour, 0, y);
    const uint8_t *a = Wasp_Bitmap_pixelAt(alpha, 0, y);
    // Dropping the low three bits makes alphas 1 to 7 count as transparent and 248 to 255 as one
    // value. col then hides the colour of transparent pixels, so that differing invisible colours
    // do not break up a run.
    auto q = [&](int32_t x) { return (uint32_t)(a[x] & 0xF8); };
    auto col = [&](int32_t x) { return q(x) == 0 ? (uint16_t)0 : c[x]; };
    size_t rowStart = w.used, lastTransparent = 0;
    bool endsTransparent = false;
    int32_t x = 0;
    while (x < width && !w.failed) {
      // A lone last pixel becomes a class 0 code of one: class byte, alpha, colour, four bytes
      // with no padding. A transparent one is left out, like other trailing transparency.
      if (x == width - 1) { // a single pixel left
        if (q(x) != 0) {
          w.byte(0), w.byte((uint8_t)(q(x) | (q(x) >> 5))), w.half(c[x]);
          endsTransparent = false;
        }
        break;
      }
      RunKind kind;
      // The first two pixels fix the kind. With opaque colours 5, 5, 7, 9, 9 the runs are 5, 5
      // (Identical), then 7, 9 (Class2, stopped by the repeated 9), then the lone last 9.
      bool sameQ = q(x) == q(x + 1), sameC = col(x) == col(x + 1);
      kind = sameQ && sameC ? Identical : sameQ ? Class2 : sameC ? Class4 : Class0;
      int32_t end = x + 2;
      while (end < width) {
        // Changing runs compare with the previous pixel, constant ones with the first. A run of
        // changing values ends as soon as a neighbour repeats.
        bool qPrev = q(end) == q(end - 1), cPrev = col(end) == col(end - 1);
        bool keeps = kind == Identical ? (q(end) == q(x) && col(end) == col(x))
                     : kind == Class2  ? (q(end) == q(x) && !cPrev)
                     : kind == Class4  ? (col(end) == col(x) && !qPrev)
                                       : (!qPrev && !cPrev);
        if (!keeps) break;
        end++;
      }
      bool transparent = kind == Identical && q(x) == 0;
      // Noted before writeRun, so a long transparent run split into several codes can be cut off
      // in one go.
      if (transparent && !endsTransparent) lastTransparent = w.used;
      endsTransparent = transparent;
      writeRun(w, kind, c, a, x, end, q(x), col(x));
      x = end;
    }
    if (endsTransparent) w.used = lastTransparent; // trailing transparency is not stored
    // No codes were kept, so the row has no end code either, just −1 in the table. The entry lies
    // inside the first allocation and can be written even after a failed growth.
    if (w.used == rowStart) {
      setWord(w.block, Rows + 4 * (size_t)y, -1);
    } else {
      w.byte(7), w.byte(0);
      if (!w.failed) setWord(w.block, Rows + 4 * (size_t)y, (int32_t)rowStart);
    }
  }
  // Offsets and the size are stored as signed 32-bit words, and a negative offset would read as an
  // empty row.
  if (w.failed || w.used > 0x7FFFFFFF) {
    Pal_Mem_free(w.block);
    return nullptr;
  }
  uint8_t *block = (uint8_t *)Pal_Mem_realloc(w.block, w.used);
  if (block == nullptr) block = w.block; // keeping the larger block is harmless
  setWord(block, Width, width);
  setWord(block, Height, height);
  setWord(block, Format, colour->format);
  setWord(block, Size, (int32_t)w.used);
  // Neither opacity flag is set, so the first Wasp_Squim_isTransparent call has to scan.
  setWord(block, Flags, 0);
  return (Wasp_Squim *)block;
}

int32_t Wasp_Squim_getWidth(const Wasp_Squim *s) { return s ? word(bytes(s), Width) : 0; }
int32_t Wasp_Squim_getHeight(const Wasp_Squim *s) { return s ? word(bytes(s), Height) : 0; }
int32_t Wasp_Squim_getSize(const Wasp_Squim *s) { return s ? word(bytes(s), Size) : 0; }

Wasp_Squim *Wasp_Squim_copy(const Wasp_Squim *image) {
  if (image == nullptr) return nullptr;
  size_t n = (size_t)word(bytes(image), Size);
  uint8_t *copy = (uint8_t *)Pal_Mem_malloc(n);
  if (copy == nullptr) return nullptr;
  // Row offsets are relative to the block, so a plain byte copy stays valid; cached opacity flags
  // come along too.
  memcpy(copy, image, n);
  return (Wasp_Squim *)copy;
}

void Wasp_Squim_destroy(Wasp_Squim *image) { Pal_Mem_free(image); }

int Wasp_Squim_isTransparent(Wasp_Squim *image) {
  if (image == nullptr) return 1;
  uint8_t *b = bytes(image);
  int32_t flags = word(b, Flags);
  if (flags & Wasp_Squim_Opaque) return 0;
  if (flags & Wasp_Squim_NotOpaque) return 1;
  const int32_t width = word(b, Width), height = word(b, Height);
  int answer = 0;
  for (int32_t y = 0; y < height && !answer; y++) {
    int32_t offset = word(b, Rows + 4 * (size_t)y);
    if (offset < 0) {
      answer = 1;
      break;
    }
    const uint8_t *p = b + offset;
    int32_t pixels = 0;
    for (;;) {
      int cls = p[0] & 7;
      if (cls == 7) {
        // Trailing transparent pixels are not stored, so they show up here as a count short of the
        // width.
        if (pixels != width) answer = 1;
        break;
      }
      if (cls == 1 || cls == 5 || cls == 6 || ((cls == 2 || cls == 3) && (p[0] & 0xF8) != 0xF8) ||
          ((cls == 0 || cls == 4) && p[1] != 255)) {
        answer = 1;
        break;
      }
      pixels += codePixels(p);
      p += codeBytes(p);
    }
  }
  // Stores the answer in the image itself, which is why the parameter is not const; later calls
  // return from the flag tests at the top.
  setWord(b, Flags, flags | (answer ? Wasp_Squim_NotOpaque : Wasp_Squim_Opaque));
  return answer;
}

// There are no range checks here: firstRow and rows must stay inside the row table, and the
// destination must already be clipped.
void Wasp_Squim_plot(uint8_t *destination, ptrdiff_t destinationStride, int32_t firstRow,
                     const Wasp_Squim *image, int32_t skip, int32_t width, int32_t rows,
                     const Wasp_SquimPlotter *plotter, uint32_t alpha, uint8_t *destinationAlpha,
                     ptrdiff_t destinationAlphaStride) {
  Wasp_SquimPlotterSpans spans;
  plotter->setup(&spans);
  const uint8_t *b = bytes(image);
  // The destination steps sit in the loop header so that the continue for an empty row still moves
  // on a line.
  for (int32_t r = 0; r < rows; r++, destination += destinationStride,
               destinationAlpha = destinationAlpha ? destinationAlpha + destinationAlphaStride
                                                   : nullptr) {
    int32_t offset = word(b, Rows + 4 * (size_t)(firstRow + r));
    if (offset < 0) continue;
    void *cursor[2] = {destination, destinationAlpha};
    int32_t s = skip, n = width;
    for (const uint8_t *p = b + offset;; p += codeBytes(p)) {
      int cls = p[0] & 7;
      // Stops at the end code; classes 5 and 6 have no known length, so the row cannot be walked
      // past them.
      if (cls != 0 && cls != 1 && cls != 2 && cls != 3 && cls != 4) break;
      int32_t k = codePixels(p);
      // s goes negative once a code reaches past the skipped pixels. With skip 10 and codes of 8
      // and 6 pixels, s is 2, then −4: first = 2 and count = 4, less if width runs out.
      s -= k;
      if (s >= 0 || n <= 0) continue;
      int32_t first = k + s, count = -s < n ? -s : n;
      n -= count;
      s = 0;
      // Holds an address for classes 0 and 2, where colours are read from the code, and the colour
      // value itself for classes 3 and 4.
      Wasp_PlotWord colourWord = 0, alphaWord = alpha;
      uint32_t q = p[0] & 0xF8;
      switch (cls) {
      case 0: {
        int32_t m = codePixels(p);
        const uint8_t *alphas = p + 1 + first;
        colourWord = (Wasp_PlotWord)(p + ((1 + m + 1) & ~1) + 2 * first);
        spans.verbatim(cursor, &colourWord, &alphaWord, count, &alphas);
        break;
      }
      // Transparent pixels still need a call: nothing in this loop moves the cursor, so the span
      // function has to.
      case 1: spans.off(cursor, &colourWord, &alphaWord, count); break;
      case 2:
        colourWord = (Wasp_PlotWord)(p + 2 + 2 * first);
        // Repeating the top bits widens q to the full range: 0xF8 becomes 255, 0x80 becomes 132.
        spans.alphaVerbatim(cursor, &colourWord, alpha, count, q | (q >> 5));
        break;
      case 3:
        colourWord = (Wasp_PlotWord)(p[2] | p[3] << 8);
        spans.repeatedColour(cursor, &colourWord, alpha, count, q | (q >> 5));
        break;
      default: { // 4
        int32_t m = codePixels(p);
        const uint8_t *alphas = p + 1 + first, *c = p + ((1 + m + 1) & ~1);
        colourWord = (Wasp_PlotWord)(c[0] | c[1] << 8);
        spans.colourRun(cursor, &colourWord, &alphaWord, count, &alphas);
        break;
      }
      }
    }
  }
}

int Wasp_Squim_display(const Wasp_Squim *image, const Unidisp_WaspContext *context,
                       uint32_t alpha) {
  if (image == nullptr || context == nullptr || context->screen == nullptr) return 16;
  Wasp_Screen *screen = context->screen;
  const Wasp_Bitmap *colour = &screen->colour;
  const int32_t w = Wasp_Squim_getWidth(image), h = Wasp_Squim_getHeight(image);
  BoundingBox box = {0, 0, colour->width, colour->height};
  if (context->clip != nullptr) BoundingBox_intersect(&box, context->clip);
  BoundingBox own = {context->originX, context->originY, context->originX + w,
                     context->originY + h};
  BoundingBox_intersect(&box, &own);
  // Nothing visible counts as success, and it is decided before the formats are looked at.
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return 0;
  const bool plane = screen->alpha.pixels != nullptr && screen->alpha.format != 0;
  const Wasp_SquimPlotter *plotter = Wasp_getSquimPlotter(
      colour->format, plane ? screen->alpha.format : 0, word(bytes(image), Format), 1);
  if (plotter == nullptr) return Error_Wasp_NoPlotter;
  // The box's top row, through the current pixel addresses (indirect screens).
  int32_t memoryRow = colour->height - box.y1;
  // Boxes have y up while memory runs from the top row down: on a screen 100 high, a box with y1 =
  // 30 starts at memory row 70.
  uint8_t *d = Wasp_Screen_colourPixels(screen) + (ptrdiff_t)memoryRow * colour->stride +
               (ptrdiff_t)box.x0 * Pixel_getSize(colour->format);
  uint8_t *da = plane ? Wasp_Screen_alphaPixels(screen) +
                            (ptrdiff_t)memoryRow * screen->alpha.stride + box.x0
                      : nullptr;
  // Rows clipped off the top are skipped in the row table: origin y 90 and height 20 on a screen
  // 100 high give firstRow 10. An origin x of −5 likewise gives skip 5.
  Wasp_Squim_plot(d, colour->stride, context->originY + h - box.y1, image,
                  box.x0 - context->originX, box.x1 - box.x0, box.y1 - box.y0, plotter, alpha,
                  da, plane ? screen->alpha.stride : 0);
  return 0;
}
