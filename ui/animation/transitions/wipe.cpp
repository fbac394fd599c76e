// The wipe transition: the incoming picture revealed through a growing (or,
// reversed, shrinking) rectangle, circle, arrow, diagonal band or star,
// repeated in n × n cells. Circles and stars are drawn into a stencil plane
// and the pictures composited through it; the other shapes copy rectangles
// and screen-textured triangles of the two pictures directly.
#include <math.h>
#include <string.h>

#include "libraries/pixelcores/fx_2d.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/transform.h"
#include "ui/animation/transitions/ripple.h"
#include "ui/animation/transitions/transition_common.h"
#include "ui/animation/transitions/wipe.h"

namespace {

// The order matches the direction bits: 0x100 << k selects entry k, so L is 0x100 and B is 0x800.
// The diagonal shape uses the same four slots for corners instead.
enum { L = 0, R = 1, T = 2, B = 3 };

// One moving edge in 16.16 cell coordinates. `current` is worked out afresh from `start` for each
// frame, so progress may jump forwards or backwards. bound1 is the resting place of a forward wipe
// and bound2 its far end; a reversed wipe starts at bound2.
struct Edge {
  int32_t current, start, bound1, bound2, phase, direction;
};

// The state of one running wipe, which owns its FX context, buffers, ripple and stencil block
// until destroy. After a successful create there is either a ripple with its buffer or a stencil
// block, not both.
struct Wipe {
  uint32_t parameter;
  int finished;
  FXCore *fx;
  FXBuffer *out;
  FXBuffer *in;
  FXBuffer *rippleBuffer;
  // circle and star
  int32_t speed, centreX, centreY, radius, minRadius, maxRadius, startRadius;
  // The tip ratio is 16.16 and the rotations are degrees in 16.16.
  int32_t points, tipRatio, finalRotation, rotation;
  // rectangle, triangle, diagonal
  Edge edges[4];
  // The distance covered over the whole run, negative when reversed; multiplying it by the
  // progress gives the travel so far.
  int32_t vx, vy;
  int intersect;
  int32_t shapeCellW, shapeCellH; // triangle: cell size used by the shape
  uint8_t *stencil;
  int32_t stencilSize;
  uint32_t steps, step;
  int32_t n;
  int32_t cw, ch; // 16.16
  FX_Ripple *ripple;
  int32_t inWidth, inHeight, outWidth, outHeight;
  FluxGpuFrame *gpu; // set while a frame is drawn on a GPU screen
};

inline int32_t pix(int64_t v) { return (int32_t)((v + 0x8000) >> 16); }
// The product is formed in 64 bits, since two 16.16 values would overflow 32.
inline int32_t mul(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 16); }
bool empty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

int shapeOf(uint32_t p) { return (p & Wipe_ShapeMask) >> 4; }

// Also used by create on a half-built wipe, so members after the failing step are still null from
// the zeroed allocation.
void destroy(void *data, Kelda_Context *) {
  Wipe *w = (Wipe *)data;
  if (w == nullptr) return;
  FXCore_FXBuffer_destroy(w->rippleBuffer);
  FXCore_FXBuffer_destroy(w->in);
  FXCore_FXBuffer_destroy(w->out);
  FXCore_finalise(w->fx);
  FX_Ripple_finalise(w->ripple);
  Pal_Mem_free(w->stencil);
  Pal_Mem_free(w);
}

// One direction sweeps the full cell, while an opposite pair meets in the middle. In a cell 100
// wide with both sides set, left runs 0 to 50 and right 100 to 50. Reversed, left starts at 50
// with vx -50 and returns to 0, and right goes from 50 to 100, because applyRect subtracts the
// same travel on that side.
void setupRect(Wipe *w) {
  uint32_t p = w->parameter;
  bool rev = p & Wipe_Reversed, bothH = (p & 0x300) == 0x300, bothV = (p & 0xC00) == 0xC00;
  int32_t cw = w->cw, ch = w->ch;
  int32_t hx = bothH ? cw >> 1 : cw, rx = bothH ? cw >> 1 : 0;
  int32_t hy = bothV ? ch >> 1 : ch, by = bothV ? ch >> 1 : 0;
  w->edges[L] = {0, rev ? hx : 0, 0, hx, 0, 1};
  w->edges[R] = {0, rev ? rx : cw, cw, rx, 0, 1};
  w->edges[T] = {0, rev ? hy : 0, 0, hy, 0, 1};
  w->edges[B] = {0, rev ? by : ch, ch, by, 0, 1};
  for (Edge &e : w->edges) e.current = e.start;
  w->vx = rev ? -hx : hx;
  w->vy = rev ? -hy : hy;
  // Needs a horizontal and a vertical direction together. The parameter's bit is compared with the
  // reversal, so a forward wipe intersects when the bit is clear and a reversed one when it is
  // set.
  w->intersect = (p & 0x300) && (p & 0xC00) && (!!(p & Wipe_Intersect) == rev);
}

// A 45 degree line has to travel cw + ch from one corner to pass the opposite one: 160 in a cell
// of 100 by 60. Opposite corners that are both set cover 80 each. The limits of the two bottom
// corners are negative, which applyDiag matches by subtracting the travel there.
void setupDiag(Wipe *w) {
  uint32_t p = w->parameter;
  bool rev = p & Wipe_Reversed;
  int32_t d = w->cw + w->ch;
  int32_t dl = (p & 0x300) == 0x300 ? d / 2 : d, dt = (p & 0xC00) == 0xC00 ? d / 2 : d;
  int32_t lim[4] = {dl, -dl, dt, -dt};
  for (int i = 0; i < 4; i++) {
    w->edges[i] = {0, rev ? lim[i] : 0, 0, lim[i], 0, 1};
    w->edges[i].current = w->edges[i].start;
  }
  // One speed serves the four corners. The smaller limit is taken, and applyDiag clamps each
  // corner to its own range.
  int32_t v = dl < dt ? dl : dt;
  w->vx = rev ? -v : v;
  // Must be cleared before create tests the bit, so that this shape gets a stencil block and no
  // ripple.
  w->parameter &= ~(uint32_t)Wipe_Ripple;
}

// Works out where each arrow's base starts and ends. In a cell 100 wide a single left arrow moves
// its base from -50 to 100, an opposite pair stops at 50, and with four arrows the base stops at
// 0. With arrows along one axis the shape cell spans the whole picture on the other axis, so the
// arrows repeat along their own direction only.
void setupTriangle(Wipe *w) {
  uint32_t p = w->parameter;
  bool rev = p & Wipe_Reversed;
  int32_t cw = w->cw, ch = w->ch;
  int32_t hl = cw, hr = 0, ht = ch, hb = 0;
  int32_t ww = cw, hh = ch;
  int32_t fullW = (int32_t)((int64_t)w->inWidth << 16), fullH = (int32_t)((int64_t)w->inHeight << 16);
  uint32_t f = p & 0xF00;
  if (f == 0xF00) {
    hl = 0, hr = cw, ht = 0, hb = ch;
  } else if (f == 0x300) {
    hl = cw / 2, hr = cw / 2, ht = 0, hb = 0, hh = fullH;
  } else if (f == 0xC00) {
    hl = 0, hr = 0, ht = ch / 2, hb = ch / 2, ww = fullW;
  } else if (f == 0x100 || f == 0x200) {
    hh = fullH;
  } else if (f == 0x400 || f == 0x800) {
    ww = fullW;
  }
  // The base starts half a cell outside, since the tip is half a cell ahead of it and so just
  // touches the cell's edge at progress 0.
  int32_t b1[4] = {-(cw / 2), cw + cw / 2, -(ch / 2), ch + ch / 2};
  int32_t b2[4] = {hl, hr, ht, hb};
  for (int i = 0; i < 4; i++) {
    w->edges[i] = {0, rev ? b2[i] : b1[i], b1[i], b2[i], 0, 1};
    w->edges[i].current = w->edges[i].start;
  }
  w->shapeCellW = ww;
  w->shapeCellH = hh;
  // The distance from bound1 to bound2 for the left arrow; the right arrow's is equal by symmetry,
  // so one value serves both: 150, 100 or 50 in the cases above.
  w->vx = hl + cw / 2;
  w->vy = ht + ch / 2;
  if (rev) w->vx = -w->vx, w->vy = -w->vy;
  w->parameter &= ~(uint32_t)Wipe_Ripple;
}

// A single side bit puts the centre on that edge; none or both keep it in the middle. The final
// radius is the diagonal of ex by ey, so a cell of 300 by 400 opened from a corner needs 500, and
// one with four bits set needs 250.
void setupRound(Wipe *w, int star) {
  uint32_t p = w->parameter;
  int32_t cw = w->cw, ch = w->ch;
  int32_t cx = cw >> 1, ex = cw;
  if ((p & 0x300) == 0x300)
    ex = cw >> 1;
  else if (p & 0x200)
    cx = cw;
  else if (p & 0x100)
    cx = 0;
  int32_t cy = ch >> 1, ey = ch;
  if ((p & 0xC00) == 0xC00)
    ey = ch >> 1;
  else if (p & 0x800)
    cy = ch;
  else if (p & 0x400)
    cy = 0;
  w->centreX = cx;
  w->centreY = cy;
  int64_t px = ((int64_t)ex + 0x8000) >> 16, py = ((int64_t)ey + 0x8000) >> 16;
  int32_t maxR = (int32_t)sqrt((double)(px * px + py * py));
  w->maxRadius = (int32_t)((int64_t)maxR << 16);
  w->minRadius = 0;
  if (p & Wipe_Reversed) {
    w->startRadius = w->radius = w->maxRadius;
    w->speed = -w->maxRadius;
  } else {
    w->startRadius = w->radius = 0;
    w->speed = w->maxRadius;
  }
  if (star) {
    int32_t pts = (p >> Wipe_StarPointsShift) & 0xF;
    // Counts up to 2 cannot form a star and become 5. The largest count is 15, which fits the
    // 16-entry point arrays of the drawing functions.
    w->points = pts <= 2 ? 5 : pts;
    // Tip radius over valley radius in quarters: a field of 0 gives 1.0, 4 gives 2.0 and 15 gives
    // 4.75.
    w->tipRatio = (int32_t)((((p >> Wipe_StarTipShift) & 0xF) + 4) << 14);
    // 0x1680000 is 360 degrees in 16.16 and the field counts eighths of a turn, so 2 gives 90
    // degrees and 15 gives 675.
    w->finalRotation = (int32_t)(((p >> Wipe_StarTurnsShift) & 0xF) * (int64_t)0x1680000 / 8);
    w->rotation = 0;
    w->parameter &= ~(uint32_t)Wipe_Ripple;
  }
}

// Returns 0 with the wipe in `out`, 16 when `out` is null, 1 when the wipe itself cannot be
// allocated, and 8 for bad sizes, an unknown shape or a failed buffer. The direction bits are not
// checked here; checkParameters does that as a separate call. On success the caller owns the wipe
// and ends it with destroy.
int create(void **out, uint32_t parameterWord, int steps, const void *, Wasp_Bitmap *inBitmap,
           Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask,
           Gpu_Texture *inTexture, Gpu_Texture *outTexture, int inWidth, int inHeight,
           int outWidth, int outHeight, Kelda_Context *ctx) {
  int32_t parameter = (int32_t)parameterWord;
  (void)parameter;
  if (out == nullptr) return 16;
  *out = nullptr;
  if (!FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight)) return 8;
  // Zeroed memory matters: destroy may run after a failure at a later step and reads the members
  // not yet set.
  Wipe *w = (Wipe *)Pal_Mem_calloc(1, sizeof(Wipe));
  if (w == nullptr) return 1;
  w->inWidth = inWidth, w->inHeight = inHeight, w->outWidth = outWidth, w->outHeight = outHeight;
  w->fx = FluxCommon_context();
  // Each step runs only if the one before it worked, so testing `in` below covers the context and
  // both pictures.
  if (w->fx != nullptr) w->out = FluxCommon_wrap(outBitmap, outMask, outTexture, outWidth, outHeight);
  if (w->out != nullptr) w->in = FluxCommon_wrap(inBitmap, inMask, inTexture, inWidth, inHeight);
  int shape = shapeOf((uint32_t)parameter);
  if (w->in == nullptr || shape > 4) {
    destroy(w, ctx);
    return 8;
  }
  w->parameter = (uint32_t)parameter;
  w->n = (parameter & Wipe_CellsMask) + 1;
  // Kept as 16.16 so that a third of 100 pixels stays 33.33; the rounding happens after
  // multiplying by the cell number, and errors do not add up across the picture.
  w->cw = (int32_t)(((int64_t)inWidth << 16) / w->n);
  w->ch = (int32_t)(((int64_t)inHeight << 16) / w->n);
  if (w->cw < 1) w->cw = 1;
  if (w->ch < 1) w->ch = 1;
  FXCore_setStencilClearValue(w->fx, 0);
  // At least one step, because advance divides by this count.
  w->steps = steps > 0 ? (uint32_t)steps : 1;
  w->step = 0;
  switch (shape) {
    case 0: setupRect(w); break;
    case 1: setupRound(w, 0); break;
    case 2: setupTriangle(w); break;
    case 3: setupDiag(w); break;
    default: setupRound(w, 1); break;
  }
  // Reads the stored parameter and not the local copy, since the set-up functions for arrows,
  // diagonals and stars have cleared the ripple bit there.
  if (w->parameter & Wipe_Ripple) {
    unsigned planes = (inMask != nullptr || outMask != nullptr) ? 13 : 9;
    if (!FXCore_FXBuffer_create(&w->rippleBuffer, inWidth, inHeight, 0, planes) ||
        (w->ripple = FX_Ripple_init(w->fx, w->rippleBuffer, 1)) == nullptr) {
      destroy(w, ctx);
      return 8;
    }
  } else {
    // Room for the target in either orientation: a screen turned by a
    // quarter exchanges the target's sides.
    int32_t side = outWidth > outHeight ? outWidth : outHeight;
    // Rows are padded to a multiple of 4, as in frame. A 320 by 240 picture reserves 320 * 320 =
    // 102400 bytes, enough for either orientation.
    int64_t stride = ((int64_t)side + 3) & ~3LL;
    int64_t bytes = stride * side;
    // The size is stored in an int32_t, so a larger block is refused before it is allocated.
    if (bytes > 0x7FFFFFFF || (w->stencil = (uint8_t *)Pal_Mem_malloc((size_t)bytes)) == nullptr) {
      destroy(w, ctx);
      return 8;
    }
    w->stencilSize = (int32_t)bytes;
  }
  if (w->rippleBuffer != nullptr) FXCore_FXBuffer_clear(w->fx, w->rippleBuffer, FXBUFFER_STENCIL);
  *out = w;
  return 0;
}

// Returns 1 for a usable combination. x and y count the direction bits on each axis, so 0x500
// gives 1 and 1, and 0xF00 gives 2 and 2.
int checkParameters(uint32_t p, const void *, Kelda_Context *) {
  if ((p & 0xF00) == 0) return 0;
  int x = !!(p & 0x100) + !!(p & 0x200), y = !!(p & 0x400) + !!(p & 0x800);
  bool ripple = p & Wipe_Ripple;
  // Circles and stars take one edge, one corner or all four bits. Three bits or an opposite pair
  // alone, such as 0x300, are refused.
  bool round = x + y != 3 && !(x == 2 && y == 0) && !(x == 0 && y == 2);
  switch (shapeOf(p)) {
    case 0: return 1;
    case 1: return round;
    // Arrows may come from one side, an opposite pair or all four sides, but not from two adjacent
    // ones.
    case 2: return !ripple && x + y != 3 && !(x == 1 && y == 1);
    case 3: return !ripple && x + y != 3;
    case 4: return round && !ripple;
    default: return 0;
  }
}

int setProperties(void *, const void *, Kelda_Context *) { return 0; }

// The blending of the directly drawn shapes.
void shapeBlendSetUp(Wipe *w, FXBuffer *drawing) {
  // Goes further than FluxCommon_blendSetUp: opaque pictures on a drawing with its own alpha plane
  // are handled too. On a GPU frame the drawing has no alpha plane, so at most the blend state
  // changes.
  bool alpha = w->in->alphaBuffer != nullptr || w->out->alphaBuffer != nullptr;
  if (alpha) {
    w->fx->flags |= FXCORE_BLEND;
    if (drawing->alphaBuffer != nullptr) {
      FXCore_FXBuffer_clear(w->fx, drawing, FXBUFFER_ALPHA);
      w->fx->srcBlend = FXBlend_Src_One;
      w->fx->dstBlend = FXBlend_Dst_Zero;
    } else {
      w->fx->srcBlend = FXBlend_Src_SrcAlpha;
      w->fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
    }
  } else if (drawing->alphaBuffer != nullptr) {
    // These pictures bring no alpha to write, so the plane is cleared with the clear value at 255.
    // That value stays in the context, which is why frame sets it again before clearing the
    // stencil.
    FXCore_setStencilClearValue(w->fx, 255);
    FXCore_FXBuffer_clear(w->fx, drawing, FXBUFFER_ALPHA);
  }
}

// Both edges are multiplied first and rounded afterwards, so neighbours share them: three cells
// over 100 pixels give 0 to 33, 33 to 67 and 67 to 100.
void cellBox(const Wipe *w, int32_t i, int32_t j, int32_t cw, int32_t ch, BoundingBox *box) {
  *box = {pix((int64_t)j * cw), pix((int64_t)i * ch), pix((int64_t)(j + 1) * cw),
          pix((int64_t)(i + 1) * ch)};
  BoundingBox pic = {0, 0, w->outWidth, w->outHeight};
  BoundingBox_intersect(box, &pic);
}

void copyBox(Wipe *w, const FXBuffer *picture, FXBuffer *drawing, int64_t ox, int64_t oy,
             int32_t x0, int32_t y0, int32_t x1, int32_t y1, const BoundingBox *clip) {
  // The cell's origin is added before rounding for the same reason. One box serves as source and
  // destination, so the picture stays in place and is merely uncovered.
  BoundingBox b = {pix(ox + x0), pix(oy + y0), pix(ox + x1), pix(oy + y1)};
  if (clip != nullptr) BoundingBox_intersect(&b, clip);
  if (empty(b)) return;
  // This test, repeated in triangle, is what lets one set of shape code serve both paths;
  // `drawing` is not used on the GPU side.
  if (w->gpu != nullptr)
    FluxGpu_stretch(w->gpu, (FXBuffer *)picture, &b, &b, 255, nullptr);
  else
    FXCore_FXBuffer_stretchBlt(w->fx, picture, drawing, &b, &b, 255, 0);
}

void triangle(Wipe *w, const FXBuffer *picture, FXBuffer *drawing, int64_t ox, int64_t oy,
              const int32_t (*pts)[2], const BoundingBox *clip) {
  if (w->gpu != nullptr) {
    int32_t q[3][2];
    for (int k = 0; k < 3; k++) q[k][0] = pix(ox + pts[k][0]), q[k][1] = pix(oy + pts[k][1]);
    FluxGpu_triangle(w->gpu, (FXBuffer *)picture, q, clip);
    return;
  }
  FXCore3D_ScreenVertex v[3];
  memset(v, 0, sizeof v);
  for (int k = 0; k < 3; k++) {
    // Texture and screen coordinates are equal, so the triangle shows the part of the picture that
    // lies under it.
    v[k].x = v[k].u = pix(ox + pts[k][0]);
    v[k].y = v[k].v = pix(oy + pts[k][1]);
    v[k].z = 0x10000;
    memset(v[k].colour, 0xFF, 4);
  }
  FXCore3D_drawTriangleType(w->fx, drawing, v, 0xFFFFFFFF, picture, 66, clip);
}

/* ---- rectangle ------------------------------------------------------------------- */

void applyRect(Wipe *w, FXBuffer *drawing, int32_t p) {
  shapeBlendSetUp(w, drawing);
  uint32_t par = w->parameter;
  bool rev = par & Wipe_Reversed;
  int32_t cw = w->cw, ch = w->ch;
  // Travel is taken from the start position and not from the last frame, so frames can be asked
  // for in any order.
  int32_t dx = mul(w->vx, p), dy = mul(w->vy, p);
  Edge *e = w->edges;
  e[L].current = e[L].start + dx;
  e[R].current = e[R].start - dx;
  e[T].current = e[T].start + dy;
  e[B].current = e[B].start - dy;
  int32_t xL = e[L].current, xR = e[R].current, yT = e[T].current, yB = e[B].current;
  int32_t hx = e[L].bound2, rx = e[R].bound2, hy = e[T].bound2, by = e[B].bound2;
  // Boxes in cell coordinates (16.16): x0, y0, x1, y1.
  BoundingBox IN[4], OUT[4];
  BoundingBox none = {0, 0, 0, 0};
  for (int k = 0; k < 4; k++) IN[k] = OUT[k] = none;
  // Splits a side's range at the edge into an incoming and an outgoing box. With left only, width
  // 100 and progress 0.25, incoming is 0 to 25 and outgoing 25 to 100. Reversed, the edge stands
  // at 75 and the pictures change places, so incoming is 75 to 100.
  if (par & 0x100) {
    BoundingBox a = {0, 0, xL, ch}, b = {xL, 0, hx, ch};
    IN[L] = rev ? b : a, OUT[L] = rev ? a : b;
  }
  if (par & 0x200) {
    BoundingBox a = {xR, 0, cw, ch}, b = {rx, 0, xR, ch};
    IN[R] = rev ? b : a, OUT[R] = rev ? a : b;
  }
  if (par & 0x400) {
    BoundingBox a = {0, 0, cw, yT}, b = {0, yT, cw, hy};
    IN[T] = rev ? b : a, OUT[T] = rev ? a : b;
  }
  if (par & 0x800) {
    BoundingBox a = {0, yB, cw, ch}, b = {0, by, cw, yB};
    IN[B] = rev ? b : a, OUT[B] = rev ? a : b;
  }
  BoundingBox inSlots[4], outSlots[4] = {OUT[T], OUT[B], OUT[L], OUT[R]};
  // Pairs top or bottom with left or right, which leaves the corner rectangles where both boxes
  // overlap.
  if (w->intersect) {
    BoundingBox_intersect2(&IN[T], &IN[L], &inSlots[0]);
    BoundingBox_intersect2(&IN[T], &IN[R], &inSlots[1]);
    BoundingBox_intersect2(&IN[B], &IN[L], &inSlots[2]);
    BoundingBox_intersect2(&IN[B], &IN[R], &inSlots[3]);
  } else {
    inSlots[0] = IN[T];
    inSlots[1] = IN[B];
    // Side boxes are used when neither top nor bottom has an incoming box to draw in this frame.
    bool sides = empty(IN[T]) && empty(IN[B]);
    inSlots[2] = sides ? IN[L] : none;
    inSlots[3] = sides ? IN[R] : none;
  }
  for (int32_t j = 0; j < w->n; j++)
    for (int32_t i = 0; i < w->n; i++) {
      int64_t ox = (int64_t)j * cw, oy = (int64_t)i * ch;
      // The order matters where boxes overlap: within a slot the outgoing box follows the incoming
      // one, and later slots go over earlier ones.
      for (int k = 0; k < 4; k++) {
        const BoundingBox &a = inSlots[k], &b = outSlots[k];
        if (!empty(a)) copyBox(w, w->in, drawing, ox, oy, a.x0, a.y0, a.x1, a.y1, nullptr);
        if (!empty(b)) copyBox(w, w->out, drawing, ox, oy, b.x0, b.y0, b.x1, b.y1, nullptr);
      }
    }
  if (w->ripple != nullptr) {
    // Points lie 24 pixels apart along the edge, and their start moves back with the wipe so that
    // they slide. After 30 pixels of travel the series runs -30, -6, 18, 42, and the first point
    // added is at 18.
    int32_t px = -abs(mul(w->vx, p) >> 16), py = -abs(mul(w->vy, p) >> 16);
    for (int k = 0; k < 4; k++) {
      if (!(par & (0x100u << k))) continue;
      bool vertical = k == L || k == R;
      e[k].phase = vertical ? py : px;
      for (int32_t c = 0; c < w->n; c++) {
        int64_t off = vertical ? (int64_t)c * cw : (int64_t)c * ch;
        int32_t line = pix(off + e[k].current);
        int32_t limit = vertical ? drawing->height : drawing->width;
        for (int32_t s = e[k].phase; s < limit; s += 24) {
          if (s < 0) continue;
          if (vertical)
            FX_Ripple_addPoint(w->ripple, line, s, 5, 500);
          else
            FX_Ripple_addPoint(w->ripple, s, line, 5, 500);
        }
      }
    }
  }
}

/* ---- diagonal -------------------------------------------------------------------- */

void applyDiag(Wipe *w, FXBuffer *drawing, int32_t p) {
  // Here the four direction bits mean corners: top-left, bottom-right, top-right and bottom-left,
  // in bit order. For each one a triangle of the front picture grows from the corner and a band of
  // the back picture fills the rest up to the limit line. Reversed, front is the outgoing picture
  // and the triangle shrinks.
  shapeBlendSetUp(w, drawing);
  uint32_t par = w->parameter;
  bool rev = par & Wipe_Reversed;
  int32_t cw = w->cw, ch = w->ch, dv = mul(w->vx, p);
  const FXBuffer *front = rev ? w->out : w->in, *back = rev ? w->in : w->out;
  int32_t pts[4][5][2];
  bool set[4];
  BoundingBox clips[4];
  int32_t hw = cw >> 1, hh = ch >> 1;
  for (int k = 0; k < 4; k++) {
    set[k] = par & (0x100u << k);
    if (!set[k]) continue;
    Edge &e = w->edges[k];
    int32_t s = (k == 0 || k == 2) ? e.start + dv : e.start - dv;
    // The range is ordered first because the bottom corners have negative limits; a limit of -160
    // gives -160 to 0.
    int32_t lo = e.bound2 < 0 ? e.bound2 : 0, hi = e.bound2 < 0 ? 0 : e.bound2;
    s = s < lo ? lo : s > hi ? hi : s;
    e.current = s;
    int32_t lim = e.bound2;
    switch (k) {
      case 0: { // top-left
        // The five points are the corner, the two ends of the moving line and the two ends of the
        // limit line. In a 100 by 60 cell with s at 40 the front triangle is (0,0), (40,0),
        // (0,40), and the limit line runs from (160,0) to (0,160).
        int32_t q[5][2] = {{0, 0}, {s, 0}, {0, s}, {lim, 0}, {0, lim}};
        memcpy(pts[k], q, sizeof q);
        // A neighbouring corner that is also set takes the other half of the cell: top-right
        // (0x400) halves the width and bottom-left (0x800) the height. The cases below follow the
        // same pattern.
        clips[k] = {0, 0, (par & 0x400) ? hw : cw, (par & 0x800) ? hh : ch};
        break;
      }
      case 1: { // bottom-right; s and the limit are negative
        int32_t q[5][2] = {{cw, ch}, {cw + s, ch}, {cw, ch + s}, {cw + lim, ch}, {cw, ch + lim}};
        memcpy(pts[k], q, sizeof q);
        clips[k] = {(par & 0x800) ? hw : 0, (par & 0x400) ? hh : 0, cw, ch};
        break;
      }
      case 2: { // top-right
        int32_t q[5][2] = {{cw, 0}, {cw - s, 0}, {cw, s}, {cw - lim, 0}, {cw, lim}};
        memcpy(pts[k], q, sizeof q);
        clips[k] = {(par & 0x100) ? hw : 0, 0, cw, (par & 0x200) ? hh : ch};
        break;
      }
      default: { // bottom-left; s and the limit are negative
        int32_t q[5][2] = {{0, ch}, {-s, ch}, {0, ch + s}, {-lim, ch}, {0, ch + lim}};
        memcpy(pts[k], q, sizeof q);
        clips[k] = {0, (par & 0x100) ? hh : 0, (par & 0x200) ? hw : cw, ch};
        break;
      }
    }
  }
  for (int32_t i = 0; i < w->n; i++)
    for (int32_t j = 0; j < w->n; j++) {
      int64_t ox = (int64_t)j * cw, oy = (int64_t)i * ch;
      for (int k = 0; k < 4; k++) {
        if (!set[k]) continue;
        BoundingBox clip = {pix(ox + clips[k].x0), pix(oy + clips[k].y0), pix(ox + clips[k].x1),
                            pix(oy + clips[k].y1)};
        BoundingBox pic = {0, 0, w->outWidth, w->outHeight};
        // The limit line reaches well outside the cell, so without this clip the triangles would
        // paint over neighbouring cells.
        BoundingBox_intersect(&clip, &pic);
        if (empty(clip)) continue;
        int32_t(*q)[2] = pts[k];
        int32_t corner[3][2] = {{q[0][0], q[0][1]}, {q[1][0], q[1][1]}, {q[2][0], q[2][1]}};
        // The band between the two lines has four corners and is drawn as two triangles that share
        // one diagonal.
        int32_t band1[3][2] = {{q[1][0], q[1][1]}, {q[2][0], q[2][1]}, {q[3][0], q[3][1]}};
        int32_t band2[3][2] = {{q[2][0], q[2][1]}, {q[3][0], q[3][1]}, {q[4][0], q[4][1]}};
        triangle(w, front, drawing, ox, oy, corner, &clip);
        triangle(w, back, drawing, ox, oy, band1, &clip);
        triangle(w, back, drawing, ox, oy, band2, &clip);
      }
    }
}

/* ---- triangle (arrows) ------------------------------------------------------------ */

void applyTriangle(Wipe *w, FXBuffer *drawing, int32_t p) {
  // For each set direction this draws an arrow of the front picture, made of a head and the strip
  // behind it, then fills the flanks and the area ahead with the back picture.
  shapeBlendSetUp(w, drawing);
  uint32_t par = w->parameter;
  bool rev = par & Wipe_Reversed;
  const FXBuffer *front = rev ? w->out : w->in, *back = rev ? w->in : w->out;
  int32_t cw = w->cw, ch = w->ch;
  int32_t sw = w->shapeCellW, sh = w->shapeCellH;
  int32_t nx = (int32_t)(((int64_t)w->inWidth << 16) / sw), ny = (int32_t)(((int64_t)w->inHeight << 16) / sh);
  if (nx < 1) nx = 1;
  if (ny < 1) ny = 1;
  // Rounds the count up so the picture is covered to its edge. With 100 pixels in three cells, 3 *
  // 2184533 is 6553599, one short of 6553600, so a fourth cell is added; its clip rounds to
  // nothing and it is skipped below.
  if ((int64_t)nx * sw < ((int64_t)w->inWidth << 16)) nx++;
  if ((int64_t)ny * sh < ((int64_t)w->inHeight << 16)) ny++;
  bool bothH = (par & 0x300) == 0x300, bothV = (par & 0xC00) == 0xC00;
  BoundingBox pic = {0, 0, w->outWidth, w->outHeight};
  for (int k = 0; k < 4; k++) {
    if (!(par & (0x100u << k))) continue;
    Edge &e = w->edges[k];
    bool horizontal = k == L || k == R;
    int32_t v = horizontal ? w->vx : w->vy;
    int32_t pos = (k == L || k == T) ? e.start + mul(v, p) : e.start - mul(v, p);
    int32_t lo = e.bound1 < e.bound2 ? e.bound1 : e.bound2, hi = e.bound1 < e.bound2 ? e.bound2 : e.bound1;
    pos = pos < lo ? lo : pos > hi ? hi : pos;
    e.current = pos;
    // Work in the arrow's own frame: a = along the arrow, b = across it.
    // Cell extents along (A) and across (C).
    int32_t A = horizontal ? cw : ch, C = horizontal ? sh : sw;
    (void)C;
    int32_t head = A >> 1;
    int dir = (k == L || k == T) ? 1 : -1;
    // The tip leads the base by half a cell, to the right or down for L and T and the other way
    // for R and B.
    int32_t apex = pos + dir * head;
    bool half = horizontal ? bothH : bothV;
    for (int32_t i = 0; i < ny; i++)
      for (int32_t j = 0; j < nx; j++) {
        int64_t X = (int64_t)j * sw, Y = (int64_t)i * sh;
        int32_t cellW = sw, cellH = sh;
        // The arrow's part of the cell, in cell coordinates.
        BoundingBox part = {0, 0, cellW, cellH};
        // Opposite arrows each keep to their own half of the cell, or the second would paint over
        // the first.
        if (half) {
          if (k == L) part.x1 = cw >> 1;
          if (k == R) part.x0 = cw >> 1;
          if (k == T) part.y1 = ch >> 1;
          if (k == B) part.y0 = ch >> 1;
        }
        BoundingBox clip = {pix(X + part.x0), pix(Y + part.y0), pix(X + part.x1), pix(Y + part.y1)};
        BoundingBox_intersect(&clip, &pic);
        if (empty(clip)) continue;
        // Map (along, across) to cell (x, y).
        auto P = [&](int32_t along, int32_t across, int32_t *o) {
          // Lets the geometry below be written once: along is x for left and right arrows and y
          // for top and bottom ones.
          if (horizontal)
            o[0] = along, o[1] = across;
          else
            o[0] = across, o[1] = along;
        };
        int32_t span = horizontal ? cellH : cellW;
        int32_t mid = span >> 1, lo0 = 0, hi0 = span;
        // The cell side the arrow is heading for; nearEdge is the side it comes from.
        int32_t far = dir > 0 ? (horizontal ? cellW : cellH) : 0;
        int32_t nearEdge = dir > 0 ? 0 : (horizontal ? cellW : cellH);
        int32_t t[3][2];
        // head
        P(pos, lo0, t[0]), P(apex, mid, t[1]), P(pos, hi0, t[2]);
        triangle(w, front, drawing, X, Y, t, &clip);
        // behind
        {
          int32_t a[2], b[2];
          P(nearEdge, lo0, a), P(pos, hi0, b);
          // Sorts the corners, because for right and bottom arrows the base lies before the near
          // edge. At the start the left arrow's base is at -50, so the box is -50 to 0 and the
          // clip removes it.
          copyBox(w, front, drawing, X, Y, a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1],
                  a[0] < b[0] ? b[0] : a[0], a[1] < b[1] ? b[1] : a[1], &clip);
        }
        // flanks and ahead
        bool crossLo = horizontal ? (par & 0x400) : (par & 0x100);
        // Low and high are the two halves across the arrow. A half whose own side also sends an
        // arrow must leave room for it and goes through `replaced`.
        bool crossHi = horizontal ? (par & 0x800) : (par & 0x200);
        auto rect = [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) {
          int32_t u[2], v2[2];
          P(a0, b0, u), P(a1, b1, v2);
          copyBox(w, back, drawing, X, Y, u[0] < v2[0] ? u[0] : v2[0], u[1] < v2[1] ? u[1] : v2[1],
                  u[0] < v2[0] ? v2[0] : u[0], u[1] < v2[1] ? v2[1] : u[1], &clip);
        };
        // Fills what remains between this arrow and the cell's centre when a crossing arrow shares
        // the half. In a 100 by 100 cell with four arrows at progress 0.5, left has its base at
        // -25 and tip at 25, and its flank crosses x = 0 at y = 25. The two triangles are then
        // (0,0), (0,25), (50,50) and (25,50), (0,25), (50,50).
        auto replaced = [&](int32_t baseAcross) {
          int32_t second = horizontal ? (k == L ? w->edges[L].bound2 : w->edges[R].bound2)
                                      : (k == T ? w->edges[T].bound2 : w->edges[B].bound2);
          Point a = {pos, baseAcross}, b = {apex, mid}, I;
          Point_intersectX(&I, a, b, second);
          int32_t q1[3][2], q2[3][2], Kp[2];
          P(head, mid, Kp);
          P(second, baseAcross, q1[0]), P(I.x, I.y, q1[1]), q1[2][0] = Kp[0], q1[2][1] = Kp[1];
          P(apex, mid, q2[0]), P(I.x, I.y, q2[1]), q2[2][0] = Kp[0], q2[2][1] = Kp[1];
          triangle(w, back, drawing, X, Y, q1, &clip);
          triangle(w, back, drawing, X, Y, q2, &clip);
        };
        if (crossLo) {
          replaced(lo0);
        } else {
          // No crossing arrow: one triangle fills the corner beside the head, and a rectangle
          // covers half the width ahead of the tip. The other half comes from the matching branch
          // below.
          P(pos, lo0, t[0]), P(apex, lo0, t[1]), P(apex, mid, t[2]);
          triangle(w, back, drawing, X, Y, t, &clip);
          rect(apex, mid, far, hi0);
        }
        if (crossHi) {
          replaced(hi0);
        } else {
          P(pos, hi0, t[0]), P(apex, hi0, t[1]), P(apex, mid, t[2]);
          triangle(w, back, drawing, X, Y, t, &clip);
          rect(apex, lo0, far, mid);
        }
      }
  }
}

/* ---- circle and star --------------------------------------------------------------- */

void rippleCircle(Wipe *w, int32_t cx, int32_t cy, int32_t r) {
  // Walks one eighth of the circle with integer midpoint steps and mirrors the position into the
  // other seven. Points are added at x = 0, 24, 48 and so on until x reaches y, so a radius of 100
  // yields three positions and 24 calls.
  int32_t x = 0, y = r, d = 1 - r, q = 3 - 2 * r;
  for (;;) {
    bool dec = d >= 0;
    if (dec) y--;
    if (x % 24 == 0) {
      int32_t pts[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                           {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}};
      for (auto &pt : pts) FX_Ripple_addPoint(w->ripple, pt[0], pt[1], 5, 500);
    }
    if (d < 0)
      d += 2 * x + 3;
    else
      d += q;
    q += dec ? 4 : 2;
    bool last = x >= y;
    x++;
    if (last) break;
  }
}

// Fills one tip and one valley for each star point around the centre; both arrays need room for
// w->points entries. The wipe's radius is the valley radius, and the tips lie further out by
// tipRatio.
void starPoints(const Wipe *w, int32_t cx, int32_t cy, Point *tips, Point *valleys) {
  int32_t Rr = w->radius, Tt = (int32_t)(((int64_t)Rr * w->tipRatio) >> 16);
  // The angle between tips in 16.16 degrees, 72 for a star with five points.
  int32_t s = (int32_t)(0x1680000u / (uint32_t)w->points);
  for (int32_t k = 0; k < w->points; k++) {
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
    Wasp_Transform_rotate(&t, k * s - w->rotation);
    Point tp;
    Wasp_Transform_transformPoint(&tp, Point{0, -Tt}, &t);
    // Turns back by half a step from tip k, so valleys k and k + 1 lie on either side of it. The
    // triangles in the drawing functions rely on this order.
    Wasp_Transform_rotate(&t, -(s / 2));
    Point vp;
    Wasp_Transform_transformPoint(&vp, Point{0, -Rr}, &t);
    tips[k] = {cx + pix(tp.x), cy + pix(tp.y)};
    valleys[k] = {cx + pix(vp.x), cy + pix(vp.y)};
  }
}

// Writes circles or stars with the context's current stencil settings. frame must have turned the
// colour buffer off and cleared the stencil first, and compositeRound then turns the result into a
// picture.
void drawRoundShapes(Wipe *w, FXBuffer *drawing, int32_t p) {
  int64_t cur = (int64_t)w->startRadius + mul(w->speed, p);
  if (cur < w->minRadius) cur = w->minRadius;
  if (cur > w->maxRadius) cur = w->maxRadius;
  w->radius = (int32_t)cur;
  int32_t rpx = pix(cur);
  bool star = shapeOf(w->parameter) == 4;
  if (star) {
    int32_t rot = mul(w->finalRotation, p);
    // The largest rotation is 675 degrees, less than two turns, so one subtraction brings it into
    // range.
    if (rot > 0x1680000) rot -= 0x1680000;
    w->rotation = rot;
  }
  Point tips[16], valleys[16];
  for (int32_t i = 0; i < w->n; i++)
    for (int32_t j = 0; j < w->n; j++) {
      BoundingBox box;
      cellBox(w, i, j, w->cw, w->ch, &box);
      int32_t cx = pix((int64_t)j * w->cw + w->centreX), cy = pix((int64_t)i * w->ch + w->centreY);
      if (!star) {
        FXCore2D_drawCircle(w->fx, drawing, cx, cy, rpx, 0xFFFFFFFF, 1, &box);
        if (w->ripple != nullptr) rippleCircle(w, cx, cy, rpx);
        continue;
      }
      starPoints(w, cx, cy, tips, valleys);
      int32_t n = w->points;
      // First the spikes, each a tip with the valleys on both sides of it, then the body as a fan
      // from valley 0. Five points give five spikes and three body triangles.
      for (int32_t k = 0; k < n; k++) {
        Point a = tips[k], b = valleys[k], c = valleys[(k + 1) % n];
        FXCore2D_drawTriangle(w->fx, drawing, a.x, a.y, b.x, b.y, c.x, c.y, 0xFFFFFFFF, 1, &box);
      }
      for (int32_t m = 0; m + 2 < n; m++) {
        Point a = valleys[1 + m], b = valleys[2 + m], c = valleys[0];
        FXCore2D_drawTriangle(w->fx, drawing, a.x, a.y, b.x, b.y, c.x, c.y, 0xFFFFFFFF, 1, &box);
      }
    }
}

// Shows the outgoing picture where the stencil is 0 and the incoming one where it is 255. Reversal
// needs no case here, because frame has already exchanged the two values when the shapes were
// drawn.
void compositeRound(Wipe *w, FXBuffer *drawing) {
  FXCore *fx = w->fx;
  bool alpha = w->in->alphaBuffer != nullptr || w->out->alphaBuffer != nullptr;
  if (alpha) {
    fx->flags |= FXCORE_BLEND;
    if (drawing->alphaBuffer != nullptr) {
      FXCore_FXBuffer_clear(fx, drawing, FXBUFFER_ALPHA);
      fx->srcBlend = FXBlend_Src_One;
      fx->dstBlend = FXBlend_Dst_Zero;
    } else {
      fx->srcBlend = FXBlend_Src_SrcAlpha;
      fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
    }
  } else if (drawing->alphaBuffer != nullptr) {
    FXCore_setStencilClearValue(fx, 255);
    FXCore_FXBuffer_clear(fx, drawing, FXBUFFER_ALPHA);
  }
  FXCore_enableRenderBuffer(fx, 1);
  FXCore_enableStencilBuffer(fx, 1);
  BoundingBox outBox, inBox;
  FluxCommon_bounds(w->out, &outBox);
  FluxCommon_bounds(w->in, &inBox);
  FXCore_setStencilReferenceValue(fx, 0);
  // The value written equals the value tested, so the first copy leaves the plane as the second
  // one needs it.
  FXCore_setStencilWriteValue(fx, 0);
  FXCore_FXBuffer_stretchBlt(fx, w->out, drawing, &outBox, &outBox, 255, 0);
  FXCore_setStencilReferenceValue(fx, 255);
  FXCore_setStencilWriteValue(fx, 255);
  FXCore_FXBuffer_stretchBlt(fx, w->in, drawing, &inBox, &outBox, 255, 0);
}

// The circles and stars on the GPU: the picture outside the shapes whole,
// then the other picture inside each cell's shape, limited to the cell.
void drawRoundGpu(Wipe *w, int32_t p) {
  // There is no stencil on this path: the outside picture is laid down whole and the shapes go
  // over it. A reversed wipe has the incoming picture outside and the outgoing one in the
  // shrinking shape.
  bool rev = w->parameter & Wipe_Reversed;
  FXBuffer *outside = rev ? w->in : w->out, *inside = rev ? w->out : w->in;
  BoundingBox outBox, from;
  FluxCommon_bounds(w->out, &outBox);
  FluxCommon_bounds(outside, &from);
  FluxGpu_stretch(w->gpu, outside, &from, &outBox, 255, nullptr);
  // Radius and rotation follow the same formulas and limits as in drawRoundShapes; a change to one
  // must be made in the other, or GPU and software frames will differ.
  int64_t cur = (int64_t)w->startRadius + mul(w->speed, p);
  if (cur < w->minRadius) cur = w->minRadius;
  if (cur > w->maxRadius) cur = w->maxRadius;
  w->radius = (int32_t)cur;
  int32_t rpx = pix(cur);
  bool star = shapeOf(w->parameter) == 4;
  if (star) {
    int32_t rot = mul(w->finalRotation, p);
    if (rot > 0x1680000) rot -= 0x1680000;
    w->rotation = rot;
  }
  Point tips[16], valleys[16];
  for (int32_t i = 0; i < w->n; i++)
    for (int32_t j = 0; j < w->n; j++) {
      BoundingBox box;
      cellBox(w, i, j, w->cw, w->ch, &box);
      int32_t cx = pix((int64_t)j * w->cw + w->centreX), cy = pix((int64_t)i * w->ch + w->centreY);
      if (!star) {
        FluxGpu_disc(w->gpu, inside, cx, cy, rpx, &box);
        continue;
      }
      starPoints(w, cx, cy, tips, valleys);
      int32_t n = w->points;
      auto tri = [&](Point a, Point b, Point c) {
        int32_t q[3][2] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
        FluxGpu_triangle(w->gpu, inside, q, &box);
      };
      for (int32_t k = 0; k < n; k++) tri(tips[k], valleys[k], valleys[(k + 1) % n]);
      for (int32_t m = 0; m + 2 < n; m++) tri(valleys[1 + m], valleys[2 + m], valleys[0]);
    }
}

// A frame on a GPU screen: the software frame's pieces drawn from the
// textures (no ripple).
int frameGpu(Wipe *w, int32_t p, FluxGpuFrame *g) {
  // Switches copyBox and triangle to the GPU. The frame record lives on the caller's stack, so the
  // pointer is reset to null before returning.
  w->gpu = g;
  if (w->finished || p == 0x10000) {
    w->finished = 1;
    BoundingBox inBox, all = {0, 0, g->width, g->height};
    FluxCommon_bounds(w->in, &inBox);
    FluxGpu_stretch(g, w->in, &inBox, &all, 255, nullptr);
  } else {
    // A stand-alone buffer that carries nothing but the target's size and clip. Its alpha plane is
    // null, so shapeBlendSetUp does not try to clear one.
    FXBuffer drawing = {};
    drawing.width = g->width;
    drawing.height = g->height;
    drawing.clip = {0, 0, g->width, g->height};
    switch (shapeOf(w->parameter)) {
      case 0: applyRect(w, &drawing, p); break;
      case 2: applyTriangle(w, &drawing, p); break;
      case 3: applyDiag(w, &drawing, p); break;
      default: drawRoundGpu(w, p); break;
    }
    // The software path does this in FluxCommon_endFrame, which is not called here as there is no
    // target to destroy.
    w->fx->flags &= ~(uint32_t)FXCORE_BLEND;
  }
  w->gpu = nullptr;
  FluxGpu_end(g);
  return p != 0x10000;
}

// Draws one frame at progress p, from 0 to 0x10000. The GPU is tried first, and a refusal from
// FluxGpu_begin leads to the software path. A null context or a target that cannot be made returns
// 0 without drawing.
int frame(Wipe *w, int32_t p, Unidisp_WaspContext *dc) {
  if (dc == nullptr) return 0;
  FluxGpuFrame g;
  if (FluxGpu_begin(&g, dc, w->outWidth, w->outHeight)) return frameGpu(w, p, &g);
  FXBuffer *target = FluxCommon_target(dc, w->outWidth, w->outHeight);
  if (target == nullptr) return 0;
  FXCore *fx = w->fx;
  // With a ripple the shapes go into the wipe's own buffer and reach the target at the end through
  // FX_Ripple_apply; otherwise they are drawn on the target directly.
  FXBuffer *drawing = target;
  if (w->rippleBuffer != nullptr) {
    drawing = w->rippleBuffer;
  } else {
    int32_t stride = (target->width + 3) & ~3;
    // The target wrapper is new in each frame, so it is given the block that create reserved
    // instead of a fresh allocation.
    FxCore_FxBuffer_createStencilBufferFromBlock(target, w->stencil, w->stencilSize, stride);
  }
  // The last frame shows the incoming picture whole: rounded shapes at full
  // size leave slivers of the cell corners uncovered.
  if (w->finished || p == 0x10000) {
    // This stays set, so later calls draw the whole incoming picture even if the progress goes
    // back.
    w->finished = 1;
    FXCore_enableRenderBuffer(fx, 1);
    FXCore_enableStencilBuffer(fx, 0);
    BoundingBox inBox, all;
    FluxCommon_bounds(w->in, &inBox);
    FluxCommon_bounds(target, &all);
    FXCore_FXBuffer_stretchBlt(fx, w->in, target, &inBox, &all, 255, 0);
    FluxCommon_endFrame(fx, target);
    return 0;
  }
  int shape = shapeOf(w->parameter);
  FXCore_enableRenderBuffer(fx, 1);
  FXCore_enableStencilBuffer(fx, 0);
  if (shape == 1 || shape == 4) {
    if (drawing->stencilBuffer != nullptr) {
      bool rev = w->parameter & Wipe_Reversed;
      // Colour is off while the shapes are drawn, so they mark the stencil and leave the picture
      // untouched.
      FXCore_enableRenderBuffer(fx, 0);
      FXCore_enableStencilBuffer(fx, 1);
      // Forward, the plane starts at 0 and the shapes write 255; reversed, it starts at 255 and
      // they write 0. The clear value has to be set before the clear below.
      FXCore_setStencilClearValue(fx, rev ? 255 : 0);
      FXCore_setStencilReferenceValue(fx, rev ? 255 : 0);
      FXCore_setStencilWriteValue(fx, rev ? 0 : 255);
      FXCore_FXBuffer_clear(fx, drawing, FXBUFFER_STENCIL);
      drawRoundShapes(w, drawing, p);
      compositeRound(w, drawing);
    }
  } else if (shape == 0) {
    applyRect(w, drawing, p);
  } else if (shape == 2) {
    applyTriangle(w, drawing, p);
  } else {
    applyDiag(w, drawing, p);
  }
  // The context is kept for the next frame, so it is returned to plain colour drawing.
  FXCore_enableStencilBuffer(fx, 0);
  FXCore_enableRenderBuffer(fx, 1);
  w->finished = p == 0x10000;
  if (w->ripple != nullptr) {
    // The blend state so far was chosen for the ripple buffer, so it is chosen again by whether
    // the target has an alpha plane.
    fx->flags |= FXCORE_BLEND;
    if (target->alphaBuffer != nullptr) {
      FXCore_FXBuffer_clear(fx, target, FXBUFFER_ALPHA);
      fx->srcBlend = FXBlend_Src_One;
      fx->dstBlend = FXBlend_Dst_Zero;
    } else {
      fx->srcBlend = FXBlend_Src_SrcAlpha;
      fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
    }
    FX_Ripple_apply(fx, w->ripple, target, 2, p, 1, 1);
  }
  FluxCommon_endFrame(fx, target);
  return p != 0x10000;
}

// Limits p to 0 to 1.0 in 16.16 before drawing. The step counter is not touched, so advance later
// carries on from where it was.
int progress(void *data, int32_t p, Unidisp_WaspContext *dc) {
  Wipe *w = (Wipe *)data;
  if (w == nullptr) return 0;
  if (p < 0) p = 0;
  if (p > 0x10000) p = 0x10000;
  return frame(w, p, dc);
}

int advance(void *data, Kelda_Context *, void *drawing) {
  Unidisp_WaspContext *dc = (Unidisp_WaspContext *)drawing;
  Wipe *w = (Wipe *)data;
  if (w == nullptr || w->step >= w->steps) return 0;
  // Counting before drawing makes the first frame 1/steps and the last exactly 0x10000; four steps
  // give 0x4000, 0x8000, 0xC000 and 0x10000. After that, advance returns 0 and draws nothing.
  w->step++;
  return frame(w, (int32_t)(((uint64_t)w->step << 16) / w->steps), dc);
}

// Uses up a step without drawing and returns 1 while steps remain. With four steps the fourth call
// returns 0, and advance then has nothing left to draw.
int skip(void *data, Kelda_Context *) {
  Wipe *w = (Wipe *)data;
  if (w == nullptr) return 0;
  if (w->step < w->steps) w->step++;
  return w->step < w->steps;
}

void setProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  progress(data, p, (Unidisp_WaspContext *)drawing);
}

} // namespace

// The entries are matched by position, so their order must follow the members of FluxModule. The
// extern declaration in the shared header gives this constant external linkage; without it the
// table would be private to this source.
const FluxModule FluxTransition_wipeOps = {create,  destroy, checkParameters,
                                                  setProperties, advance, skip, setProgress};
