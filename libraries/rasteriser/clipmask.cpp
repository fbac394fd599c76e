// Clip masks: creation from paths, the figure shape, the row walker that
// drives the plotters, packing and box-filter reduction.
#include "libraries/rasteriser/clipmask.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// A row is a chain of 16-bit codes: bit 15 marks the last, bits 13 and 14 hold the class, the low
// 13 bits the pixel count. Verbatim codes are followed by one coverage byte per pixel, padded to
// an even length. So 0xC005 is a last verbatim code of 5 pixels, with 6 bytes after it.
enum : uint32_t {
  CodeLast = 0x8000,
  ClassShift = 13,
  ClassOn = 0,
  ClassOff = 1,
  ClassVerbatim = 2,
  ClassRepeat = 3,
  CountMask = 0x1FFF,
  MaxRun = 0x1FFF,
  // Pixels of each verbatim code but the last of a long row: even, so that
  // every following code starts at an even offset without padding.
  LongChunk = 8190
};

// Codes are read and written bytewise, low byte first, so neither alignment nor the machine's byte
// order matters.
inline uint32_t readCode(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline void writeCode(uint8_t *p, uint32_t code) {
  p[0] = (uint8_t)code;
  p[1] = (uint8_t)(code >> 8);
}

// Pixels a code covers.
inline int32_t codePixels(uint32_t code) {
  uint32_t cls = (code >> ClassShift) & 3;
  // A repeat code splits its low 13 bits: five for the count less one, eight for the coverage
  // value. 0x6380 means 4 pixels of 0x80, and one code covers at most 32 pixels.
  if (cls == ClassRepeat) return (int32_t)((code >> 8) & 31) + 1;
  return (int32_t)(code & CountMask);
}

// Verbatim codes a row of n pixels takes.
inline size_t verbatimCodes(size_t n) {
  // 8191 pixels still fit one code, as the last code of a row may be odd; 8192 take two, of 8190
  // and 2 pixels.
  return n <= MaxRun ? 1 : (n + LongChunk - 1) / LongChunk;
}
// Bytes of an encoded verbatim row of n pixels (codes, bytes, padding).
inline size_t verbatimRowBytes(size_t n) { return 2 * verbatimCodes(n) + ((n + 1) & ~(size_t)1); }

// Encodes the n coverage bytes found at slot + 2 × verbatimCodes(n) as the
// row's verbatim codes starting at slot; only the last code is marked.
void encodeVerbatimRow(uint8_t *slot, size_t n) {
  size_t codes = verbatimCodes(n);
  if (codes == 1) {
    // With one code the bytes already lie at slot + 2, so nothing has to move.
    writeCode(slot, CodeLast | (ClassVerbatim << ClassShift) | (uint32_t)n);
    if (n & 1) slot[2 + n] = 0;
    return;
  }
  // Chunk j moves from 2·codes + j·LongChunk to j·(LongChunk + 2) + 2, never
  // to the right, so moving in order keeps every unread byte intact.
  size_t done = 0;
  for (size_t j = 0; j < codes; j++) {
    size_t len = j + 1 < codes ? (size_t)LongChunk : n - done;
    uint8_t *to = slot + j * (LongChunk + 2);
    // The bytes must move before the code is written, and the source offset counts from the
    // unsplit row. For 8192 pixels, chunk 0 moves from slot + 4 to slot + 2, and chunk 1 is
    // already in place at slot + 8194.
    memmove(to + 2, slot + 2 * codes + done, len);
    writeCode(to, (j + 1 < codes ? 0u : (uint32_t)CodeLast) | (ClassVerbatim << ClassShift) | (uint32_t)len);
    if (j + 1 == codes && (len & 1)) to[2 + len] = 0;
    done += len;
  }
}

// Decodes one row into n bytes of coverage (the rest of out untouched),
// reading no further than end.
void decodeRow(const uint8_t *p, const uint8_t *end, uint8_t *out, int32_t n) {
  int32_t x = 0;
  while (x < n && p + 2 <= end) {
    uint32_t code = readCode(p);
    p += 2;
    int32_t count = codePixels(code);
    // A code may reach beyond the row's width, so the pixels written are cut to what is left of n.
    int32_t m = count < n - x ? count : n - x;
    switch ((code >> ClassShift) & 3) {
    case ClassOn:
      memset(out + x, 255, (size_t)m);
      break;
    // Off pixels are not written, so the caller must hand in a zeroed row, as Wasp_ClipMask_scale
    // does.
    case ClassOff:
      break;
    case ClassVerbatim: {
      int32_t avail = (int32_t)(end - p);
      memcpy(out + x, p, (size_t)(m < avail ? m : avail > 0 ? avail : 0));
      // The step uses the full padded count, not the clipped m, to land on the next code. If that
      // passes end, the loop condition stops the row.
      p += (count + 1) & ~1;
      break;
    }
    default:
      memset(out + x, (int)(code & 0xFF), (size_t)m);
      break;
    }
    x += m;
    if (code & CodeLast) break;
  }
}

// out(z) of the box filter: J·z scaled back to a byte, saturated.
inline uint8_t filterOut(int64_t j, int64_t z) {
  int64_t v = j * z;
  // 1 << 31 would shift down to 256, one more than a byte holds.
  if (v >= ((int64_t)1 << 31)) return 255;
  return v <= 0 ? 0 : (uint8_t)(v >> 23);
}

// One pass of the reduction over count inputs read at in[i·step], writing
// at most limit outputs at in[k·step] (in place: an output never overtakes
// its input). Outputs not reached are cleared. u, v, w as in the filter.
void filterPass(uint8_t *base, ptrdiff_t step, int32_t count, int32_t limit, int64_t u,
                int64_t v, int64_t w) {
  // One output pixel is w units wide and full coverage sums to 255 * w. The factor carries a small
  // gain, so that sum always saturates to 255 despite the rounding of the division. With w = 160,
  // j is 56064, and an even coverage of 128 comes out as 136.
  int64_t j = (70000 / w + 1) * 128;
  // m is the distance, as a negative number, from the current input's start to the end of the
  // output being filled; k is the weighted sum so far. v shifts the start by the fraction of the
  // scaled position.
  int64_t k = 0, m = v - w;
  int32_t written = 0;
  for (int32_t i = 0; i < count; i++) {
    int64_t n = base[(ptrdiff_t)i * step];
    int64_t l = m + u;
    // While l is negative the whole input falls inside the current output and adds its full width
    // u.
    if (l < 0) {
      k += u * n;
    } else {
      // This input crosses the output's end: -m units of it finish this output and the other l
      // units start the next. With u = 32, w = 64 and v = 0, each output is the mean of two
      // inputs, before the gain. As u never exceeds w, one input finishes at most one output.
      if (written < limit) base[(ptrdiff_t)written++ * step] = filterOut(j, k - n * m);
      k = n * l;
      l -= w;
    }
    m = l;
  }
  // m equal to -w means the last output ended exactly on a boundary; anything above leaves a
  // partly filled one to write.
  if (m > -w && written < limit) base[(ptrdiff_t)written++ * step] = filterOut(j, k);
  for (; written < limit; written++) base[(ptrdiff_t)written * step] = 0;
}

int fits16(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

} // namespace

/* ---- creation -------------------------------------------------------------------------------- */

int Wasp_ClipMask_createFromPath(Wasp_ClipMask **mask, const Wasp_Figure *source,
                                 Wasp_Screen *screen, int flags, const BoundingBox *limit) {
  *mask = nullptr;
  // The level is raised in a copy, so the caller's figure keeps its own.
  Wasp_Figure f = *source;
  f.shapeKind = Wasp_FigureShape_Path;
  if (f.shape.path.level <= 2) f.shape.path.level = 3;
  const int level = f.shape.path.level;
  if (level != 3) return Error_BadArgument;
  const int effect = flags & 6;
  const int outlined =
      effect == Wasp_ClipMask_OutlineUpLeft || effect == Wasp_ClipMask_OutlineDownRight;
  // The mask's box: the shape's box within limit. An outline needs the row
  // and column beyond every side of it, so that many more are scan-converted.
  BoundingBox keep;
  BoundingBox_setMax(&keep);
  if (limit) keep = *limit;
  // An empty limit has to be refused before the growth below, which would turn edges 5 and 5 into
  // 4 and 6.
  if (keep.x0 >= keep.x1 || keep.y0 >= keep.y1) return Error_Wasp_PathUnusable;
  BoundingBox box = keep;
  if (outlined) {
    // Growth saturates, so unbounded edges stay at the limits instead of wrapping round.
    auto grow = [](int32_t v, int d) {
      int64_t g = (int64_t)v + d;
      return g < INT32_MIN ? INT32_MIN : g > INT32_MAX ? INT32_MAX : (int32_t)g;
    };
    box = {grow(box.x0, -1), grow(box.y0, -1), grow(box.x1, 1), grow(box.y1, 1)};
  }
  Wasp_FigurePrepared prepared = {};
  int err = Wasp_Path_prepare(&f, screen, 0, 0, &prepared, &box, nullptr);
  if (err) return err;
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return Error_Wasp_PathUnusable;
  // Level 3 means eight buffer rows per pixel row: 100 pixel rows need 800.
  const int64_t rows = ((int64_t)box.y1 - box.y0) << level;
  if (rows > Wasp_EdgeBuffer_MaxRows) return Error_Wasp_PathUnusable;
  // The buffer's values are relative to the shape's left edge, which lies
  // skip pixels left of box; row 0 is box's bottom. Only box's columns are
  // read, which bounds what is sorted however far the shape reaches.
  const int64_t skip = (int64_t)(intptr_t)prepared.shape[4];
  const int64_t right = skip + ((int64_t)box.x1 - box.x0);
  Wasp_EdgeBuffer work = {};
  work.count = (int32_t)rows;
  if (skip >= 0 && right <= INT32_MAX) work.x0 = (int32_t)skip, work.x1 = (int32_t)right;
  err = Wasp_Path_scanConvert(prepared.shape, &work);
  if (err) return err;
  // For the conversion x0 and x1 were columns counted from the shape's left edge; from here on
  // they are the box's own. The edge values are still relative to the shape, which is why column
  // adds skip.
  work.x0 = box.x0;
  work.x1 = box.x1;
  work.y = (int32_t)((int64_t)box.y0 * 256);
  // This drops the extra outline margin again wherever it lies outside limit.
  BoundingBox_intersect(&keep, &box);
  const int64_t w = (int64_t)keep.x1 - keep.x0, h = (int64_t)keep.y1 - keep.y0;
  // The record stores size and position in 16 bits, so values that don't fit are refused before
  // the casts below.
  if (!fits16(w, 1, 0xFFFF) || !fits16(h, 1, 0xFFFF) || !fits16(keep.x0, INT16_MIN, INT16_MAX) ||
      !fits16(keep.y0, INT16_MIN, INT16_MAX))
    return Error_Wasp_PathUnusable;
  const Wasp_EdgeBuffer *edges = &work;
  Wasp_EdgeBuffer *outline = nullptr;
  if (outlined) {
    // The outline is what remains of the shape after taking away a copy moved by one step on both
    // axes. Only the difference is kept; this function owns it and destroys it on each later exit.
    Wasp_EdgeBuffer *moved = Wasp_EdgeBuffer_copy(&work);
    if (!moved) return Error_OutOfMemory;
    if (effect == Wasp_ClipMask_OutlineUpLeft)
      Wasp_EdgeBuffer_offset(moved, -1, 1);
    else
      Wasp_EdgeBuffer_offset(moved, 1, -1);
    err = Wasp_EdgeBuffer_minus(&work, moved, &outline, level);
    Wasp_EdgeBuffer_destroy(moved);
    if (err) return err;
    edges = outline;
  }
  const size_t W = (size_t)w, H = (size_t)h;
  // Column and row of keep inside the buffer. With skip 5, box.x0 = -1 and keep.x0 = 0, reading
  // starts at column 6.
  const int32_t column = (int32_t)(skip + keep.x0 - box.x0);
  const size_t firstRow = (size_t)((int64_t)keep.y0 - box.y0);
  const size_t rowBytes = verbatimRowBytes(W);
  const size_t header = sizeof(Wasp_ClipMask);
  // Record, row table and rows share one allocation; the Packed flag tells Wasp_ClipMask_destroy
  // to free just that block.
  size_t total = header + H * 4 + H * rowBytes;
  Wasp_ClipMask *m = (Wasp_ClipMask *)Pal_Mem_malloc(total);
  if (!m) {
    Wasp_EdgeBuffer_destroy(outline);
    return Error_OutOfMemory;
  }
  m->width = (uint16_t)W;
  m->height = (uint16_t)H;
  m->x = (int16_t)keep.x0;
  m->y = (int16_t)keep.y0;
  m->flags = ((uint32_t)screen->colour.resolution & Wasp_ClipMask_ResolutionMask) |
             Wasp_ClipMask_Packed;
  m->rowTable = (int32_t *)((uint8_t *)m + header);
  m->rowTableBytes = (uint32_t)(4 * H);
  m->data = (uint8_t *)m + header + 4 * H;
  m->dataBytes = (uint32_t)(H * rowBytes);
  const uint8_t *tuning = screen->context && Rasteriser_slot(screen->context)->edgeTuning
                              ? Rasteriser_slot(screen->context)->edgeTuning
                              : Wasp_EdgeTuning_identity();
  Wasp_CoverageFn coverage = Wasp_Coverage_get(level, edges->rule);
  uint8_t *out = m->data;
  const size_t codes = verbatimCodes(W);
  for (size_t k = 0; k < H; k++) { // bottom row first
    // Coverage is written past the room for the codes, where encodeVerbatimRow expects it, so no
    // second row buffer is needed.
    uint8_t *raw = out + 2 * codes;
    // The 8 is the number of buffer rows per pixel at level 3 and has to change if another level
    // is let in.
    coverage(raw, edges->rows + (firstRow + k) * 8, column, (int32_t)W);
    // Tuning has to run while the bytes are contiguous; encoding may put codes between them.
    Wasp_EdgeTuning_apply(tuning, raw, W);
    encodeVerbatimRow(out, W);
    // Rows are produced from the bottom but the table lists the top row first, hence the reversed
    // index.
    m->rowTable[H - 1 - k] = (int32_t)(out - m->data);
    out += rowBytes;
  }
  Wasp_EdgeBuffer_destroy(outline);
  *mask = m;
  return 0;
}

/* ---- drawing ----------------------------------------------------------------------------------- */

int Wasp_ClipMask_prepare(const Wasp_Figure *figure, Wasp_Screen *screen, int32_t originX,
                          int32_t originY, Wasp_FigurePrepared *prepared, BoundingBox *clip,
                          BoundingBox *shapeBox) {
  const Wasp_ClipMask *mask = figure->shape.clipMask.mask;
  int64_t unit = figure->shape.clipMask.unit;
  if (!mask || unit <= 0) return Error_BadArgument;
  int64_t resolution = screen->colour.resolution;
  // The mask is a fixed pixel image, so it can be drawn only at the resolution stored in its
  // flags.
  if ((uint32_t)resolution != (mask->flags & Wasp_ClipMask_ResolutionMask))
    return Error_Wasp_ClipMaskResolution;
  // The position is converted to pixels, with half a unit added for rounding. x = 5 at resolution
  // 300 and unit 1000 gives (1500 + 500) / 1000 = 2.
  int64_t ox = ((int64_t)figure->shape.clipMask.x * resolution + unit / 2) / unit;
  int64_t oy = ((int64_t)figure->shape.clipMask.y * resolution + unit / 2) / unit;
  auto c = [](int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
  };
  int64_t x0 = (int64_t)originX + mask->x + ox, y0 = (int64_t)originY + mask->y + oy;
  BoundingBox m = {c(x0), c(y0), c(x0 + mask->width), c(y0 + mask->height)};
  BoundingBox_intersect(clip, &m);
  if (shapeBox) *shapeBox = m;
  // shape[0] counts mask rows cut off at the y1 side, where the row table begins, and shape[1] the
  // columns cut off on the left. With m.y1 = 50 and clip->y1 = 40, drawing starts at table entry
  // 10. Wasp_ClipMask_display reads these slots by position.
  prepared->shape[0] = (uintptr_t)(intptr_t)((int64_t)m.y1 - clip->y1);
  prepared->shape[1] = (uintptr_t)(intptr_t)((int64_t)clip->x0 - m.x0);
  prepared->shape[2] = 0;
  prepared->shape[3] = (uintptr_t)mask;
  return 0;
}

int Wasp_ClipMask_display(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter, void *row,
                          ptrdiff_t rowStride, uintptr_t colour, ptrdiff_t colourStride,
                          uintptr_t alpha, ptrdiff_t alphaStride, const uint8_t *, void *alphaRow,
                          ptrdiff_t alphaRowStride, uint8_t *) {
  const Wasp_ClipMask *mask = (const Wasp_ClipMask *)prepared->shape[3];
  if (!mask->data) return 0;
  // rowsDone makes a later band go on in the table where the previous one stopped.
  int64_t first = (int64_t)prepared->rowsDone + (intptr_t)prepared->shape[0];
  Wasp_ClipMask_plot(row, rowStride, mask->rowTable + first, mask->data,
                     (int32_t)(intptr_t)prepared->shape[1], prepared->width, prepared->bandRows,
                     colour, colourStride, alpha, alphaStride, plotter, alphaRow, alphaRowStride);
  return 0;
}

void Wasp_ClipMask_plot(void *dst, ptrdiff_t dstStride, const int32_t *rowEntry,
                        const uint8_t *data, int32_t skip, int32_t width, int32_t rows,
                        uintptr_t colour, ptrdiff_t colourStride, uintptr_t alpha,
                        ptrdiff_t alphaStride, const Wasp_Plotter *plotter, void *dstAlpha,
                        ptrdiff_t dstAlphaStride) {
  Wasp_PlotterSpans spans;
  // setup gets the addresses of colour and alpha and must run before the loop, which copies both
  // for each row.
  plotter->setup(&spans, &colour, &alpha);
  for (int32_t r = 0; r < rows; r++, rowEntry++) {
    int32_t offset = *rowEntry;
    // A negative offset marks an empty row: nothing is drawn, but the pointers below still
    // advance.
    if (offset >= 0) {
      void *cursor[2] = {dst, dstAlpha};
      Wasp_PlotWord cw = colour, aw = alpha;
      const uint8_t *p = data + offset;
      int32_t s = skip, n = width;
      uint32_t code;
      int32_t count;
      // Pass over whole codes that lie in the skip.
      for (;;) {
        code = readCode(p);
        p += 2;
        count = codePixels(code);
        // Stops at the code holding the first visible pixel, with s pixels of it still to skip.
        // With a skip of 10 and codes of 8 and 5 pixels, s is 2 and r0 becomes 3.
        if (s < count) break;
        s -= count;
        if (((code >> ClassShift) & 3) == ClassVerbatim) p += (count + 1) & ~1;
        // The row ended inside the skip; a count of 0 prevents any drawing.
        if (code & CodeLast) {
          count = 0;
          break;
        }
      }
      if (count > 0) {
        const uint8_t *cov = p + s;
        int32_t r0 = count - s;
        for (;;) {
          int32_t m = r0 < n ? r0 : n;
          switch ((code >> ClassShift) & 3) {
          case ClassOn:
            spans.on_run(cursor, &cw, &aw, m);
            break;
          case ClassOff:
            spans.off_run(cursor, &cw, &aw, m);
            break;
          case ClassVerbatim:
            // edge_run takes its bytes through cov, which may start partway into the code, while p
            // steps over the whole padded run on its own.
            spans.edge_run(cursor, &cw, &aw, m, &cov);
            p += (count + 1) & ~1;
            break;
          default:
            for (int32_t i = 0; i < m; i++) spans.edge_pixel(cursor, &cw, &aw, (int)(code & 0xFF));
            break;
          }
          n -= m;
          // A row whose last code comes before width is reached leaves the remaining pixels
          // undrawn.
          if (n <= 0 || (code & CodeLast)) break;
          code = readCode(p);
          p += 2;
          count = codePixels(code);
          cov = p;
          r0 = count;
        }
      }
    }
    dst = (uint8_t *)dst + dstStride;
    if (dstAlpha) dstAlpha = (uint8_t *)dstAlpha + dstAlphaStride;
    colour += (uintptr_t)colourStride;
    alpha += (uintptr_t)alphaStride;
  }
}

int Wasp_ClipMask_checkPoint(Wasp_FigurePrepared *prepared, int32_t, int32_t, int *hit) {
  *hit = 0;
  const Wasp_ClipMask *mask = (const Wasp_ClipMask *)prepared->shape[3];
  if (mask && (mask->flags & Wasp_ClipMask_NoHitTest)) return Error_Wasp_ClipMaskNoHitTest;
  return 0;
}

/* ---- records ------------------------------------------------------------------------------------ */

size_t Wasp_ClipMask_packedSize(const Wasp_ClipMask *mask) {
  // Wasp_ClipMask_pack fills exactly this many bytes, so its block must be at least this large.
  return sizeof(Wasp_ClipMask) + mask->rowTableBytes + mask->dataBytes;
}

void Wasp_ClipMask_pack(void *block, const Wasp_ClipMask *mask) {
  Wasp_ClipMask *m = (Wasp_ClipMask *)block;
  uint8_t *table = (uint8_t *)block + sizeof(Wasp_ClipMask);
  uint8_t *data = table + mask->rowTableBytes;
  // The source may itself be packed in place: move the parts, table first.
  Wasp_ClipMask copy = *mask;
  if (copy.rowTableBytes) memmove(table, copy.rowTable, copy.rowTableBytes);
  if (copy.dataBytes) memmove(data, copy.data, copy.dataBytes);
  *m = copy;
  // Only the two pointers need changing; row entries are offsets from data and stay valid after
  // the move.
  m->rowTable = (int32_t *)table;
  m->data = copy.dataBytes ? data : nullptr;
  m->flags |= Wasp_ClipMask_Packed;
}

void Wasp_ClipMask_setResolution(Wasp_ClipMask *mask, int32_t resolution) {
  // Only the label changes, not the pixels; resolution bits outside the mask are dropped so that
  // they can't disturb the other flags.
  mask->flags = (mask->flags & ~Wasp_ClipMask_ResolutionMask) |
                ((uint32_t)resolution & Wasp_ClipMask_ResolutionMask);
}

void Wasp_ClipMask_destroy(Wasp_ClipMask *mask) {
  if (!mask) return;
  // A packed mask's table and data lie inside its own block, so freeing them separately would
  // corrupt the heap.
  if (!(mask->flags & Wasp_ClipMask_Packed)) {
    Pal_Mem_free(mask->rowTable);
    Pal_Mem_free(mask->data);
  }
  Pal_Mem_free(mask);
}

/* ---- scaling ------------------------------------------------------------------------------------- */

int Wasp_ClipMask_scale(Wasp_ClipMask **result, size_t *resultSize, size_t limit,
                        const Wasp_ClipMask *mask, int32_t sx, int32_t sy) {
  // Factors stop at 1.0 because filterPass works in place and can't produce more than one output
  // per input.
  if (sx < 0 || sx > 0x10000 || sy < 0 || sy > 0x10000) return Error_BadArgument;
  const int64_t W = mask->width, H = mask->height, X = mask->x, Y = mask->y;
  int64_t A = 0, O = 0, u = 0, v = 0, w = 0, g = 0, hh = 0, l = 0;
  if (W > 0 && H > 0) { // an empty mask scales to an empty mask
    // One output pixel is 16 * W units, and u is the width of one source pixel in them. With W =
    // 4, sx = 0x8000 and X = 3, u = 32, w = 64 and v = 32. A is then 223 / 64 = 3, as the span 1.5
    // to 3.5 touches three pixels.
    u = ((int64_t)sx * W) >> 12;
    v = (W * (((int64_t)sx * X) & 0xFFFF)) >> 12;
    w = 16 * W;
    A = (W * u + w + v - 1) / w;
    g = ((int64_t)sy * H) >> 12;
    hh = (H * (((int64_t)sy * Y) & 0xFFFF)) / 4096;
    l = 16 * H;
    O = (H * g + l + hh - 1) / l;
    if (A > 0xFFFF) A = 0xFFFF; // a factor of 1.0 with an offset can round one up
    if (O > 0xFFFF) O = 0xFFFF;
  }
  // The buffer first holds the decoded source and then the result, so each slot and the slot count
  // must fit the larger of the two.
  const int64_t wide = A > W ? A : W, tall = O > H ? O : H;
  const int64_t P = (wide + 1) & ~(int64_t)1;
  const int64_t codes = A > 0 ? (int64_t)verbatimCodes((size_t)A) : 1;
  const int64_t S = P + 2 * codes;
  // Rounding up to a multiple of 4 keeps the row table, which follows the data here, aligned for
  // its 32-bit entries.
  const int64_t D = A > 0 && O > 0 ? (tall * S + 3) & ~(int64_t)3 : 0;
  const int64_t T = 4 * O;
  const int64_t header = (int64_t)sizeof(Wasp_ClipMask);
  const int64_t total = header + D + T;
  if ((uint64_t)total > (uint64_t)limit) return Error_Wasp_ClipMaskTooLarge;
  Wasp_ClipMask *r = *result;
  // A large enough block from an earlier call is reused. The new one is allocated before the old
  // is freed, so the caller still has its block if memory runs out.
  if (!r || *resultSize < (size_t)total) {
    Wasp_ClipMask *n = (Wasp_ClipMask *)Pal_Mem_malloc((size_t)total);
    if (!n) return Error_OutOfMemory;
    Pal_Mem_free(r);
    r = n;
    *result = n;
    *resultSize = (size_t)total;
  }
  uint8_t *data = (uint8_t *)r + header;
  // Clearing is required, since decodeRow skips off pixels, empty rows are never written and a
  // reused block holds old data.
  memset(data, 0, (size_t)(D + T));
  r->width = (uint16_t)(D ? A : 0);
  r->height = (uint16_t)(D ? O : 0);
  // The shift rounds down, which matches the fraction that went into v and hh.
  r->x = (int16_t)(((int64_t)sx * X) >> 16);
  r->y = (int16_t)(((int64_t)sy * Y) >> 16);
  r->flags = mask->flags | Wasp_ClipMask_Packed;
  r->data = D ? data : nullptr;
  r->dataBytes = (uint32_t)D;
  r->rowTable = (int32_t *)(data + D);
  r->rowTableBytes = (uint32_t)(D ? T : 0);
  if (!D) return 0;
  // Slot i holds pixel row i from the bottom: its bytes at slot + 2·codes.
  const ptrdiff_t raw = (ptrdiff_t)(2 * codes);
  const uint8_t *srcEnd = mask->data ? mask->data + mask->dataBytes : nullptr;
  for (int64_t i = 0; i < H; i++) {
    int32_t off = (int64_t)i * 4 < (int64_t)mask->rowTableBytes ? mask->rowTable[i]
                                                                  : Wasp_ClipMask_EmptyRow;
    // Rows without usable data stay zero, which means no coverage.
    if (off < 0 || !mask->data || (uint32_t)off >= mask->dataBytes) continue;
    decodeRow(mask->data + off, srcEnd, data + (H - 1 - i) * S + raw, (int32_t)W);
  }
  // Rows are reduced first, over all H source rows, so the column pass has just A columns to
  // visit; its step S leads from one slot to the same column in the next.
  for (int64_t i = 0; i < H; i++) filterPass(data + i * S + raw, 1, (int32_t)W, (int32_t)A, u, v, w);
  for (int64_t c = 0; c < A; c++) filterPass(data + raw + c, (ptrdiff_t)S, (int32_t)H, (int32_t)O, g, hh, l);
  for (int64_t i = 0; i < O; i++) {
    // Encoding has to wait for both passes, because it mixes codes into the bytes the filter
    // reads.
    encodeVerbatimRow(data + i * S, (size_t)A);
    r->rowTable[O - 1 - i] = (int32_t)(i * S);
  }
  return 0;
}
