// Rotating scaler: two separable passes over cached contribution tables,
// turning and mirroring the source on the way.
#include <string.h>

#include "libraries/pixelcores/scaler_walk.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

using namespace ScalerWalk;

// The matrix offsets are 0 because no first pass dithers; that is left to the second. The steps
// are free in size and sign, which is how a turned or mirrored source is read without a separate
// rotation.
template <int I, int O, bool Stretch>
void first(const uint8_t *src, uint8_t *inter, const Scaler_Contrib *t, int32_t count,
           ptrdiff_t srcAlong, ptrdiff_t interAlong, int32_t lines, ptrdiff_t srcAcross,
           ptrdiff_t interAcross) {
  walk<I, O, Stretch>(src, srcAlong, srcAcross, inter, interAlong, interAcross, t->table, count,
                      lines, 0, 0);
}

// One size serves both sides, since g8 goes to g8 and b5g6r5 goes to another two-byte format. Each
// line is a destination row.
template <int I, int O, bool Stretch>
void secondX(const uint8_t *inter, uint8_t *dst, const Scaler_Contrib *t, int32_t dstWidth,
             int32_t dstHeight, ptrdiff_t interRow, ptrdiff_t dstStride, int32_t xOffset,
             int32_t yOffset) {
  const ptrdiff_t size = I == InG8 ? 1 : 2;
  walk<I, O, Stretch>(inter, size, interRow, dst, size, dstStride, t->table, dstWidth, dstHeight,
                      xOffset, yOffset);
}

// The line step is one pixel on both sides, so walk hands over to walkAcross whenever dstWidth is
// above 1 and works neighbouring columns side by side.
template <int I, int O, bool Stretch>
void secondY(const uint8_t *inter, uint8_t *dst, const Scaler_Contrib *t, int32_t dstHeight,
             ptrdiff_t interRow, ptrdiff_t dstStride, int32_t dstWidth, int32_t xOffset,
             int32_t yOffset) {
  const ptrdiff_t size = I == InG8 ? 1 : 2;
  // Lines are destination columns: the matrix is read transposed, at row
  // xOffset + column and column yOffset + row, so windows still join.
  walk<I, O, Stretch>(inter, interRow, size, dst, dstStride, size, t->table, dstHeight, dstWidth,
                      yOffset, xOffset);
}

} // namespace

// g8 rounds to nearest in both directions, adding 16 before the division by 32.
void Scaler_g8_ScaleUp(const uint8_t *s, uint8_t *d, const Scaler_Contrib *t, int32_t n,
                       ptrdiff_t sa, ptrdiff_t da, int32_t l, ptrdiff_t sx, ptrdiff_t dx) {
  first<InG8, OutG8, true>(s, d, t, n, sa, da, l, sx, dx);
}
void Scaler_g8_ScaleDown(const uint8_t *s, uint8_t *d, const Scaler_Contrib *t, int32_t n,
                         ptrdiff_t sa, ptrdiff_t da, int32_t l, ptrdiff_t sx, ptrdiff_t dx) {
  first<InG8, OutG8, false>(s, d, t, n, sa, da, l, sx, dx);
}
// Stretching b5g6r5 rounds each field: a weighted sum of 112 gives (112 + 16) >> 5 = 4.
void Scaler_b5g6r5_ScaleUp(const uint8_t *s, uint8_t *d, const Scaler_Contrib *t, int32_t n,
                           ptrdiff_t sa, ptrdiff_t da, int32_t l, ptrdiff_t sx, ptrdiff_t dx) {
  first<In565, Out565Round, true>(s, d, t, n, sa, da, l, sx, dx);
}
// Shrinking b5g6r5 truncates instead: the same sum of 112 gives 112 >> 5 = 3.
void Scaler_b5g6r5_ScaleDown(const uint8_t *s, uint8_t *d, const Scaler_Contrib *t, int32_t n,
                             ptrdiff_t sa, ptrdiff_t da, int32_t l, ptrdiff_t sx, ptrdiff_t dx) {
  first<In565, Out565Trunc, false>(s, d, t, n, sa, da, l, sx, dx);
}

// The parameter order must match Scaler_XDCore, as these functions are stored in core sets.
#define KELDA_SCALER_XD(name, I, O, S)                                                          \
  void name(const uint8_t *s, uint8_t *d, const Scaler_Contrib *t, int32_t w, int32_t h,       \
            ptrdiff_t ir, ptrdiff_t ds, int32_t xo, int32_t yo) {                               \
    secondX<I, O, S>(s, d, t, w, h, ir, ds, xo, yo);                                            \
  }
// This order follows Scaler_YDCore: the output count h comes first and the line count w only after
// the two strides. Both are int32_t, so a mix-up of w with an offset would still compile.
#define KELDA_SCALER_YD(name, I, O, S)                                                          \
  void name(const uint8_t *s, uint8_t *d, const Scaler_Contrib *t, int32_t h, ptrdiff_t ir,    \
            ptrdiff_t ds, int32_t w, int32_t xo, int32_t yo) {                                  \
    secondY<I, O, S>(s, d, t, h, ir, ds, w, xo, yo);                                            \
  }
// The b4g4r4x4 cores read In565: the intermediate stays b5g6r5 and the reduction to four bits
// happens once, in the dithered second pass.
KELDA_SCALER_XD(Scaler_g8_ScaleUpXD, InG8, OutG8, true)
KELDA_SCALER_XD(Scaler_g8_ScaleDownXD, InG8, OutG8, false)
KELDA_SCALER_XD(Scaler_b5g6r5_ScaleUpXD, In565, Out565Dither, true)
KELDA_SCALER_XD(Scaler_b5g6r5_ScaleDownXD, In565, Out565Dither, false)
KELDA_SCALER_XD(Scaler_b4g4r4x4_ScaleUpXD, In565, Out444Dither, true)
KELDA_SCALER_XD(Scaler_b4g4r4x4_ScaleDownXD, In565, Out444Dither, false)
KELDA_SCALER_YD(Scaler_g8_ScaleUpYD, InG8, OutG8, true)
KELDA_SCALER_YD(Scaler_g8_ScaleDownYD, InG8, OutG8, false)
KELDA_SCALER_YD(Scaler_b5g6r5_ScaleUpYD, In565, Out565Dither, true)
KELDA_SCALER_YD(Scaler_b5g6r5_ScaleDownYD, In565, Out565Dither, false)
KELDA_SCALER_YD(Scaler_b4g4r4x4_ScaleUpYD, In565, Out444Dither, true)
KELDA_SCALER_YD(Scaler_b4g4r4x4_ScaleDownYD, In565, Out444Dither, false)
#undef KELDA_SCALER_XD
#undef KELDA_SCALER_YD

const Scaler_Cores Scaler_Cores_g8_Interpolated = {
    .pixelShift = 0,
    .buildUp = Scaler_Pre_Interpolated,
    .releaseUp = Scaler_Post_Interpolated,
    .buildDown = Scaler_Pre_Interpolated,
    .releaseDown = Scaler_Post_Interpolated,
    .scaleUp = Scaler_g8_ScaleUp,
    .scaleUpXD = Scaler_g8_ScaleUpXD,
    .scaleUpYD = Scaler_g8_ScaleUpYD,
    .scaleDown = Scaler_g8_ScaleDown,
    .scaleDownXD = Scaler_g8_ScaleDownXD,
    .scaleDownYD = Scaler_g8_ScaleDownYD,
};

// The three sets name the same build and release functions, and a table depends on lengths and not
// on pixel format, so a cache handle can move between sets and keep its tables.
const Scaler_Cores Scaler_Cores_b5g6r5_Interpolated = {
    .pixelShift = 1,
    .buildUp = Scaler_Pre_Interpolated,
    .releaseUp = Scaler_Post_Interpolated,
    .buildDown = Scaler_Pre_Interpolated,
    .releaseDown = Scaler_Post_Interpolated,
    .scaleUp = Scaler_b5g6r5_ScaleUp,
    .scaleUpXD = Scaler_b5g6r5_ScaleUpXD,
    .scaleUpYD = Scaler_b5g6r5_ScaleUpYD,
    .scaleDown = Scaler_b5g6r5_ScaleDown,
    .scaleDownXD = Scaler_b5g6r5_ScaleDownXD,
    .scaleDownYD = Scaler_b5g6r5_ScaleDownYD,
};

// Differs from the b5g6r5 set in the second-pass cores alone. pixelShift 1 holds for the
// destination too, as both formats take two bytes.
const Scaler_Cores Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated = {
    .pixelShift = 1,
    .buildUp = Scaler_Pre_Interpolated,
    .releaseUp = Scaler_Post_Interpolated,
    .buildDown = Scaler_Pre_Interpolated,
    .releaseDown = Scaler_Post_Interpolated,
    .scaleUp = Scaler_b5g6r5_ScaleUp,
    .scaleUpXD = Scaler_b4g4r4x4_ScaleUpXD,
    .scaleUpYD = Scaler_b4g4r4x4_ScaleUpYD,
    .scaleDown = Scaler_b5g6r5_ScaleDown,
    .scaleDownXD = Scaler_b4g4r4x4_ScaleDownXD,
    .scaleDownYD = Scaler_b4g4r4x4_ScaleDownYD,
};

uint32_t Scaler_Flags_combine(uint32_t a, uint32_t b) {
  // Bits above the two turn bits are cut from the sum, which gives the modulo 4. For 7 and 6 the
  // mirrors cancel (4 ^ 4 = 0) and the turns give 3 + 2 = 5, so 1.
  return ((a ^ b) & Scaler_Flags_Mirror) | ((a + b) & Scaler_Flags_Turns);
}

void Scaler_CacheHandle_invalidate(Scaler_CacheHandle **cache) {
  if (cache == nullptr || *cache == nullptr) return;
  Scaler_CacheHandle *h = *cache;
  // Each table goes back through the release function stored beside it, before the handle that
  // holds both pointers is freed.
  if (h->a && h->releaseA) h->releaseA(h->a);
  if (h->b && h->releaseB) h->releaseB(h->b);
  Pal_Mem_free(h);
  *cache = nullptr;
}

int Scaler_initialise(void **state) {
  if (state == nullptr) return 8;
  // The first call creates the counter at 0 and the increment below makes it 1. If the allocation
  // fails, *state stays null.
  if (*state == nullptr) {
    int32_t *count = (int32_t *)Pal_Mem_calloc(1, sizeof(int32_t));
    if (count == nullptr) return 1;
    *state = count;
  }
  (*(int32_t *)*state)++;
  return 0;
}

void Scaler_finalise(void **state) {
  if (state == nullptr || *state == nullptr) return;
  int32_t *count = (int32_t *)*state;
  // After the last release *state is null, so a further finalise returns at the check above.
  if (--*count <= 0) {
    Pal_Mem_free(count);
    *state = nullptr;
  }
}

namespace {

// Brings a slot to the table for (a, b, c, d), releasing a record that
// another core set's release function owns first.
int fillSlot(Scaler_ReleaseFn *slotRelease, Scaler_Contrib **slot, Scaler_BuildFn build,
             Scaler_ReleaseFn release, int32_t a, int32_t b, int32_t c, int32_t d,
             int32_t *firstSource, int32_t *sourceCount) {
  // A record made under the same release function is left in place, so that build can compare its
  // keys and reuse it.
  if (*slot && *slotRelease != release) {
    if (*slotRelease) (*slotRelease)(*slot);
    *slot = nullptr;
  }
  *slotRelease = release;
  // The release function is stored before this call, so whatever build leaves in the slot can be
  // freed by releaseSlots even after an error.
  return build(slot, a, b, c, d, firstSource, sourceCount);
}

// Empties the handle but does not free it, as it may be the one on Scaler_scale's stack. The nulls
// keep a table from being released twice.
void releaseSlots(Scaler_CacheHandle *h) {
  if (h->a && h->releaseA) h->releaseA(h->a);
  if (h->b && h->releaseB) h->releaseB(h->b);
  h->a = h->b = nullptr;
}

// Byte offset of the source pixel that table coordinates (p, q) name.
struct Orient {
  int32_t turns;
  bool mirror;
  int64_t W, H;
  ptrdiff_t stride, size;
  // p runs along the destination's x and q along its y, both in unscaled source pixels. With turns
  // = 1, W = 4, H = 3, the point (0, 0) names column 0, row 2, and (1, 0) names column 0, row 1: a
  // step right in the destination is a step back by one source row.
  ptrdiff_t at(int64_t p, int64_t q) const {
    int64_t c, r;
    switch (turns) {
    case 1: c = q, r = H - 1 - p; break;
    case 2: c = W - 1 - p, r = H - 1 - q; break;
    case 3: c = W - 1 - q, r = p; break;
    default: c = p, r = q; break;
    }
    // The mirror flips the source column after the turn is resolved, so it is always across the
    // source's width, whatever the turn.
    if (mirror) c = W - 1 - c;
    return (ptrdiff_t)(r * stride + c * size);
  }
};

bool windowValid(int32_t scaled, int32_t offset, int32_t length) {
  return scaled >= 1 && offset >= 0 && (int64_t)offset + length <= scaled;
}

} // namespace

// Resamples in two passes: it picks the order of the dimensions, brings both tables up to date,
// runs the first pass from the oriented source into a packed intermediate, then the second pass
// from there into dst. Failures after the handle is set up leave through done.
int Scaler_scale(const Scaler_Request *rq, Scaler_CacheHandle **cache) {
  if (rq == nullptr || rq->cores == nullptr || rq->src == nullptr || rq->dst == nullptr ||
      rq->srcWidth < 0 || rq->srcHeight < 0 || rq->dstWidth < 0 || rq->dstHeight < 0)
    return 8;
  // An empty window or source succeeds before the scaled size is looked at and before a handle is
  // made.
  if (rq->dstWidth == 0 || rq->dstHeight == 0 || rq->srcWidth == 0 || rq->srcHeight == 0)
    return 0;
  if (!windowValid(rq->scaledWidth, rq->xOffset, rq->dstWidth) ||
      !windowValid(rq->scaledHeight, rq->yOffset, rq->dstHeight))
    return 8;
  const Scaler_Cores *cores = rq->cores;
  const ptrdiff_t size = (ptrdiff_t)1 << (cores->pixelShift & 1);

  // Without a cache the tables live in temp for this call; h == &temp is how the cleanup tells the
  // two cases apart.
  Scaler_CacheHandle temp = {}, *h = &temp;
  if (cache != nullptr) {
    if (*cache == nullptr) {
      *cache = (Scaler_CacheHandle *)Pal_Mem_calloc(1, sizeof(Scaler_CacheHandle));
      if (*cache == nullptr) return 1;
    }
    h = *cache;
  }

  // Starting at 1 makes each early goto below report out of memory, a size overflow included.
  int err = 1;
  uint8_t *copy = nullptr, *inter = nullptr;
  const uint8_t *src = rq->src;
  int32_t W = rq->srcWidth, H = rq->srcHeight;
  ptrdiff_t stride = rq->srcStride;
  if (W == 1 || H == 1) {
    // A single column or row is doubled so every pair has two pixels.
    int32_t W2 = W < 2 ? 2 : W, H2 = H < 2 ? 2 : H;
    size_t bytes;
    if (__builtin_mul_overflow((size_t)W2 * (size_t)size, (size_t)H2, &bytes)) goto done;
    copy = (uint8_t *)Pal_Mem_malloc(bytes);
    if (copy == nullptr) goto done;
    // Rows and columns past the end repeat the last one. The copy is packed, so its stride is W2 ×
    // size and not the source's.
    for (int32_t r = 0; r < H2; r++)
      for (int32_t c = 0; c < W2; c++)
        memcpy(copy + ((size_t)r * W2 + c) * size,
               rq->src + (ptrdiff_t)(r < H ? r : H - 1) * stride + (c < W ? c : W - 1) * size,
               (size_t)size);
    // From here on the doubled sizes count as the source: a one-pixel side scaled to 1 is treated
    // as shrinking from 2.
    src = copy, W = W2, H = H2, stride = W2 * size;
  }
  {
    uint32_t flags = rq->flags & (Scaler_Flags_Turns | Scaler_Flags_Mirror);
    int32_t turns = (int32_t)(flags & Scaler_Flags_Turns);
    // X and Y are the source lengths that lie along the destination's x and y; an odd number of
    // turns swaps them.
    int32_t X = turns & 1 ? H : W, Y = turns & 1 ? W : H;
    // Equal lengths count as stretching.
    bool xUp = (uint32_t)rq->scaledWidth >= (uint32_t)X;
    bool yUp = (uint32_t)rq->scaledHeight >= (uint32_t)Y;
    // Which table goes first: the dimension that shrinks alone, else y.
    bool firstIsY = xUp || (!yUp && (turns & 1));
    // For 100 × 50 to 40 × 80 without a turn, x shrinks and y stretches, so x goes first and the
    // intermediate is at most 40 wide. When both shrink, an odd turn puts y first, so the first
    // pass runs along the source's rows in either case.
    bool firstUp = firstIsY ? yUp : xUp;
    bool secondUp = firstIsY ? xUp : yUp;
    int32_t xFirst = 0, xCount = 0, yFirst = 0, yCount = 0;
    // These pointers send each table's results to the variables of its own dimension, so the code
    // below can use the x and y names whatever the order.
    int32_t *firstS = firstIsY ? &yFirst : &xFirst, *firstC = firstIsY ? &yCount : &xCount;
    int32_t *secondS = firstIsY ? &xFirst : &yFirst, *secondC = firstIsY ? &xCount : &yCount;
    // The four keys of a table: source length, scaled length, window offset and window length.
    int32_t fa = firstIsY ? Y : X, fb = firstIsY ? rq->scaledHeight : rq->scaledWidth,
            fc = firstIsY ? rq->yOffset : rq->xOffset, fd = firstIsY ? rq->dstHeight : rq->dstWidth;
    int32_t sa = firstIsY ? X : Y, sb = firstIsY ? rq->scaledWidth : rq->scaledHeight,
            sc = firstIsY ? rq->xOffset : rq->yOffset, sd = firstIsY ? rq->dstWidth : rq->dstHeight;
    // Both tables come before any pixel work, because the second table's source range decides
    // which lines the first pass must produce. Slots belong to passes and not to axes, so a
    // request that changes the order rebuilds them.
    err = fillSlot(&h->releaseA, &h->a, firstUp ? cores->buildUp : cores->buildDown,
                   firstUp ? cores->releaseUp : cores->releaseDown, fa, fb, fc, fd, firstS, firstC);
    if (err == 0)
      err = fillSlot(&h->releaseB, &h->b, secondUp ? cores->buildUp : cores->buildDown,
                     secondUp ? cores->releaseUp : cores->releaseDown, sa, sb, sc, sd, secondS,
                     secondC);
    if (err) goto done;

    // The intermediate: rows of the second pass's source pixels.
    int32_t interWidth = firstIsY ? xCount : rq->dstWidth;
    // Just one dimension is resampled so far: with y first there are dstHeight rows of xCount
    // source columns, with x first yCount rows of dstWidth outputs.
    int32_t interRows = firstIsY ? rq->dstHeight : yCount;
    size_t bytes;
    // The builds left err at 0, so it is set again for the two allocation exits below.
    err = 1;
    if (__builtin_mul_overflow((size_t)interWidth * (size_t)size, (size_t)interRows, &bytes))
      goto done;
    // Asking for at least one byte lets a null result mean failure and nothing else.
    inter = (uint8_t *)Pal_Mem_malloc(bytes ? bytes : 1);
    if (inter == nullptr) goto done;
    const ptrdiff_t interRow = (ptrdiff_t)interWidth * size;

    Orient o = {turns, (flags & Scaler_Flags_Mirror) != 0, W, H, stride, size};
    // The first pass starts at the first pixel either table needs, so the intermediate begins at
    // the second table's first source pixel and needs no offset in the second pass.
    const uint8_t *start = src + o.at(xFirst, yFirst);
    // The mapping is linear, so the distance between two neighbours holds for the whole image.
    // With turns = 1 and no mirror, dp is −stride and dq is size.
    ptrdiff_t dp = o.at(1, 0) - o.at(0, 0), dq = o.at(0, 1) - o.at(0, 0);
    Scaler_FirstCore firstCore = firstUp ? cores->scaleUp : cores->scaleDown;
    if (firstIsY) {
      // Down each of the xCount columns p into one intermediate column.
      firstCore(start, inter, h->a, rq->dstHeight, dq, interRow, xCount, dp, size);
      (secondUp ? cores->scaleUpXD : cores->scaleDownXD)(inter, rq->dst, h->b, rq->dstWidth,
                                                         rq->dstHeight, interRow, rq->dstStride,
                                                         rq->xOffset, rq->yOffset);
    } else {
      // Along each of the yCount rows q into one intermediate row.
      firstCore(start, inter, h->a, rq->dstWidth, dp, size, yCount, dq, interRow);
      (secondUp ? cores->scaleUpYD : cores->scaleDownYD)(inter, rq->dst, h->b, rq->dstHeight,
                                                         interRow, rq->dstStride, rq->dstWidth,
                                                         rq->xOffset, rq->yOffset);
    }
    err = 0;
  }
done:
  // On success a caller's tables stay in the handle for the next call.
  if (err || h == &temp) releaseSlots(h);
  // After an error the caller's handle goes as well, and *cache becomes null so that the next call
  // makes a new one.
  if (err && h != &temp) {
    Pal_Mem_free(h);
    *cache = nullptr;
  }
  Pal_Mem_free(inter);
  Pal_Mem_free(copy);
  return err;
}

// Turns a window given as displayed into the destination's physical layout, then scales. It works
// on a copy, and reads from g throughout because the swaps below overwrite fields of r.
int Scaler_scaleLogical(const Scaler_Request *request, Scaler_CacheHandle **cache,
                        uint32_t extraFlags) {
  if (request == nullptr) return 8;
  const Scaler_Request &g = *request;
  Scaler_Request r = g;
  uint32_t turns = g.flags & Scaler_Flags_Turns;
  // Offsets and sizes are recomputed with int64 so hostile values cannot wrap;
  // anything outside int32 is refused by Scaler_scale's window check.
  auto clamp = [](int64_t v) -> int32_t {
    return v < -0x7FFFFFFF ? -0x7FFFFFFF : v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v;
  };
  if (turns & 1) {
    r.scaledWidth = g.scaledHeight, r.scaledHeight = g.scaledWidth;
    r.dstWidth = g.dstHeight, r.dstHeight = g.dstWidth;
  }
  // Two turns count both offsets from the opposite edge: scaled width 100, offset 10 and window
  // width 30 give 100 − 10 − 30 = 60.
  if (turns == 2) {
    r.xOffset = clamp((int64_t)g.scaledWidth - g.xOffset - g.dstWidth);
    r.yOffset = clamp((int64_t)g.scaledHeight - g.yOffset - g.dstHeight);
  } else if (turns == 3) {
    // For a 30 × 20 window at (10, 5) of a 100 × 50 image, three turns give x = 5 and y = 100 − 10
    // − 30 = 60.
    r.xOffset = g.yOffset;
    r.yOffset = clamp((int64_t)g.scaledWidth - g.xOffset - g.dstWidth);
  } else if (turns == 1) {
    // The same window under one turn gives x = 50 − 5 − 20 = 25 and y = 10.
    r.xOffset = clamp((int64_t)g.scaledHeight - g.yOffset - g.dstHeight);
    r.yOffset = g.xOffset;
  }
  // extraFlags joins after the offsets are worked out: it changes how the source is read, not
  // where the window lies in the destination.
  r.flags = Scaler_Flags_combine(g.flags, extraFlags);
  return Scaler_scale(&r, cache);
}

int Wasp_Bitmap_scaleRot(Kelda_Context *, const Wasp_Bitmap *source, int32_t scaledWidth,
                         int32_t scaledHeight, Wasp_Bitmap *destination, int32_t xOffset,
                         int32_t yOffset, uint32_t extraOrientation) {
  if (source == nullptr || destination == nullptr) return 8;
  if (source->format != destination->format ||
      (source->format != Pixel_Format_g8 && source->format != Pixel_Format_b5g6r5))
    return Error_Wasp_UnsupportedFormat;
  Scaler_Request rq = {};
  rq.src = source->pixels;
  rq.srcWidth = source->width;
  rq.srcHeight = source->height;
  rq.srcStride = source->stride;
  rq.dst = destination->pixels;
  rq.dstStride = destination->stride;
  rq.scaledWidth = scaledWidth;
  rq.scaledHeight = scaledHeight;
  rq.xOffset = xOffset;
  rq.yOffset = yOffset;
  rq.dstWidth = Wasp_Bitmap_getRotWidth(destination);
  rq.dstHeight = Wasp_Bitmap_getRotHeight(destination);
  // The flags count turns the opposite way to the rotation tag, so a tag r becomes −r modulo 4: 1
  // gives 3, 2 stays 2 and −1 gives 1.
  switch (Wasp_Bitmap_getRotation(destination)) {
  case 1: rq.flags = 3; break;
  case 2: rq.flags = 2; break;
  case -1: rq.flags = 1; break;
  default: rq.flags = 0; break;
  }
  rq.cores = source->format == Pixel_Format_g8 ? &Scaler_Cores_g8_Interpolated
                                               : &Scaler_Cores_b5g6r5_Interpolated;
  // The null cache makes Scaler_scale build and release both tables within this call. The mask
  // keeps the turn and mirror bits.
  return Scaler_scaleLogical(&rq, nullptr, extraOrientation & 7);
}
