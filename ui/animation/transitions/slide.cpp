// The slide transition: cover, uncover, push and stretch in nine
// directions. Each picture has a motion on each axis (16.16 pixels) that
// places or sizes its rectangle; the incoming picture is drawn into its
// rectangle and the outgoing picture where the incoming one leaves the
// target uncovered.
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

// One coordinate of a picture in 16.16 pixels. A step of 0 marks an axis that does not move, and
// the code that advances motions leaves it alone.
struct Motion {
  int32_t start, end, current, step;
};

struct Slide {
  int32_t parameter;
  // Points into the caller's extra data. create reads the colour; later only its being null or not
  // matters.
  const uint32_t *clearColour;
  FXCore *fx;
  FXBuffer *out;
  FXBuffer *in;
  Motion inX, inY, outX, outY;
  int32_t inWidth, inHeight, outWidth, outHeight;
};

// Per direction: the sign of the motion on x and on y (0: no motion).
const int8_t kDirX[9] = {1, -1, 0, 0, 1, -1, -1, 1, 0};
// Directions 0 to 3 move along one axis, 4 to 7 along both, and 8 is the centre, where create sets
// up the motion separately.
const int8_t kDirY[9] = {0, 0, 1, -1, 1, -1, 1, -1, 0};

void set(Motion *m, int32_t start, int32_t end, int32_t step) {
  m->start = m->current = start;
  m->end = end;
  m->step = step;
}

void destroy(void *data, Kelda_Context *) {
  Slide *s = (Slide *)data;
  if (s == nullptr) return;
  FXCore_FXBuffer_destroy(s->in);
  FXCore_FXBuffer_destroy(s->out);
  FXCore_finalise(s->fx);
  Pal_Mem_free(s);
}

// Bits 0 to 3 of the parameter pick the direction, bits 4 and 5 the incoming picture's mode and
// bits 6 and 7 the outgoing one's. The step sizes are for skip; progress computes positions from
// start and end instead.
int create(void **out, uint32_t parameterWord, int steps, const void *extra, Wasp_Bitmap *inBitmap,
           Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask,
           Gpu_Texture *inTexture, Gpu_Texture *outTexture, int inWidth, int inHeight,
           int outWidth, int outHeight, Kelda_Context *ctx) {
  int32_t parameter = (int32_t)parameterWord;
  (void)parameter;
  if (out == nullptr) return 16;
  *out = nullptr;
  if (!FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight)) return 8;
  Slide *s = (Slide *)Pal_Mem_calloc(1, sizeof(Slide));
  if (s == nullptr) return 1;
  s->inWidth = inWidth, s->inHeight = inHeight, s->outWidth = outWidth, s->outHeight = outHeight;
  s->fx = FluxCommon_context();
  // Each wrapper is attempted only if the step before it succeeded, so a null s->in below covers a
  // failure of any of the three.
  if (s->fx != nullptr) s->out = FluxCommon_wrap(outBitmap, outMask, outTexture, outWidth, outHeight);
  if (s->out != nullptr) s->in = FluxCommon_wrap(inBitmap, inMask, inTexture, inWidth, inHeight);
  int dir = parameter & 0xF;
  // Direction values above 8 must be turned away here, before they index the nine-entry tables.
  if (s->in == nullptr || dir > 8) {
    destroy(s, ctx);
    return 8;
  }
  int64_t W = (int64_t)inWidth << 16, H = (int64_t)inHeight << 16;
  uint32_t n = steps > 0 ? (uint32_t)steps : 1;
  int32_t u = (int32_t)((uint64_t)W / n), v = (int32_t)((uint64_t)H / n);
  // The step must not round down to 0, because that would mark the axis as still.
  if (u == 0) u = 1;
  if (v == 0) v = 1;
  int inMode = parameter & 0x30, outMode = parameter & 0xC0;
  int sx = kDirX[dir], sy = kDirY[dir];
  Motion *ax[2] = {&s->inX, &s->inY};
  Motion *bx[2] = {&s->outX, &s->outY};
  int sign[2] = {sx, sy};
  int32_t ext[2] = {(int32_t)W, (int32_t)H}, stp[2] = {u, v};
  for (int a = 0; a < 2; a++) {
    int g = sign[a];
    int32_t E = ext[a], st = stp[a];
    if (dir == 8) {
      // From the centre each edge travels only half the extent, so the distance and the step are
      // both halved.
      if (inMode == 0x20) set(ax[a], 0, E >> 1, st >> 1 ? st >> 1 : 1);
      if (outMode == 0x80) set(bx[a], 0, E >> 1, st >> 1 ? st >> 1 : 1);
      continue;
    }
    if (g == 0) continue;
    // The incoming picture starts one full extent outside and ends at 0: with width 320 and
    // direction 0 it runs from -320 to 0.
    if (inMode == 0x10) set(ax[a], g > 0 ? -E : E, 0, g * st);
    // start is the edge that stays fixed and current the one that moves away from it, so a
    // negative direction opens from the far edge.
    if (inMode == 0x20) set(ax[a], g > 0 ? 0 : E, g > 0 ? E : 0, g * st);
    if (outMode == 0x40) set(bx[a], 0, g > 0 ? E : -E, g * st);
    // For the outgoing picture current is the edge that closes in: the low edge moving up for a
    // positive direction, the high edge moving down for a negative one.
    if (outMode == 0x80) set(bx[a], g > 0 ? 0 : E, g > 0 ? E : 0, g * st);
  }
  if (inMode == 0x20 && dir <= 3) {
    // The other axis stays open over its full extent.
    Motion *other = sx != 0 ? &s->inY : &s->inX;
    other->current = sx != 0 ? (int32_t)H : (int32_t)W;
  }
  if (extra != nullptr) {
    s->clearColour = (const uint32_t *)extra;
    // The top byte is forced to 0xFF, so the clear is opaque whatever the caller put there.
    FXCore_setRenderBufferClearColour(s->fx, (*s->clearColour & 0xFFFFFF) | 0xFF000000u);
  }
  s->parameter = parameter;
  *out = s;
  return 0;
}

// Accepts a parameter only if at least one picture moves and neither mode field has both its bits
// set. The centre direction works with resizing of exactly one picture: 0x28 and 0x88 pass, 0x18
// and 0xA8 do not.
int checkParameters(uint32_t parameter, const void *, Kelda_Context *) {
  int dir = parameter & 0xF, inMode = parameter & 0x30, outMode = parameter & 0xC0;
  if (dir > 8 || inMode == 0x30 || outMode == 0xC0 || (inMode == 0 && outMode == 0)) return 0;
  if (dir == 8) return (inMode == 0x20 && outMode == 0) || (outMode == 0x80 && inMode == 0);
  return 1;
}

int setProperties(void *, const void *, Kelda_Context *) { return 0; }

// Rounds 16.16 to the nearest pixel, halves upward: 0x18000 gives 2 and -0x8000 gives 0. The sum
// is 64-bit so that adding the half cannot overflow.
inline int32_t px(int32_t v) { return (int32_t)(((int64_t)v + 0x8000) >> 16); }

// Gives the stretch between the fixed edge and the moving one in rising order, whichever way it
// moves: start 320 and current 200 give 200 to 320.
void span(const Motion *m, int32_t full, int32_t *lo, int32_t *hi) {
  int32_t a = px(m->start), b = px(m->current);
  if (m->step == 0 && m->start == m->end) {
    // An axis that does not move stays open over the full extent.
    a = 0, b = full;
  }
  *lo = a < b ? a : b;
  *hi = a < b ? b : a;
}

// Turns the four motions into pixel boxes, N for the incoming picture and O for the outgoing one.
// Both drawing paths use it, which keeps their frames alike. A box may be empty or lie partly
// outside the target.
void rectangles(const Slide *s, int32_t tw, int32_t th, BoundingBox *N, BoundingBox *O) {
  int dir = s->parameter & 0xF, inMode = s->parameter & 0x30, outMode = s->parameter & 0xC0;
  int32_t x = px(s->inX.current), y = px(s->inY.current);
  if (inMode != 0x20) {
    *N = {x, y, x + s->inWidth, y + s->inHeight};
  } else if (dir == 8) {
    // The motion holds half the open size: with width 320 and x = 40 the box spans 120 to 200.
    int32_t cx = s->inWidth >> 1, cy = s->inHeight >> 1;
    *N = {cx - x, cy - y, cx + x, cy + y};
  } else {
    span(&s->inX, s->inWidth, &N->x0, &N->x1);
    span(&s->inY, s->inHeight, &N->y0, &N->y1);
  }
  x = px(s->outX.current), y = px(s->outY.current);
  if (outMode != 0x80) {
    *O = {x, y, x + s->outWidth, y + s->outHeight};
  } else if (dir == 8) {
    *O = {x, y, tw - x, th - y};
  } else {
    // A shrinking picture keeps the side its edge moves towards. A still axis has step 0 and
    // current 0, so it falls into the other case and spans the whole target.
    O->x0 = s->outX.step < 0 ? 0 : x;
    O->x1 = s->outX.step < 0 ? x : tw;
    O->y0 = s->outY.step < 0 ? 0 : y;
    O->y1 = s->outY.step < 0 ? y : th;
  }
}

bool empty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

// The GPU frame: the same rectangles and bands as the software frame, each
// picture stretched into its rectangle.
void renderGpu(Slide *s, FluxGpuFrame *g) {
  int32_t tw = g->width, th = g->height;
  BoundingBox N, O, inBox, outBox;
  rectangles(s, tw, th, &N, &O);
  FluxCommon_bounds(s->in, &inBox);
  FluxCommon_bounds(s->out, &outBox);
  // The incoming picture goes first, since in the uncovering modes the outgoing one is drawn over
  // it.
  if (!empty(N)) FluxGpu_stretch(g, s->in, &inBox, &N, 255, nullptr);
  bool overlap = !empty(N) && !empty(O) && N.x0 < O.x1 && O.x0 < N.x1 && N.y0 < O.y1 &&
                 O.y0 < N.y1;
  if ((s->parameter & 0x30) == 0 || !overlap) {
    if (!empty(O)) FluxGpu_stretch(g, s->out, &outBox, &O, 255, nullptr);
  } else {
    // The bands above, left of, right of and below N do not overlap and together cover the target
    // outside N, so the outgoing picture never paints over the incoming one.
    BoundingBox bands[4] = {{0, 0, tw, N.y0},
                            {0, N.y0, N.x0, N.y1},
                            {N.x1, N.y0, tw, N.y1},
                            {0, N.y1, tw, th}};
    for (BoundingBox &b : bands) {
      BoundingBox k;
      BoundingBox_intersect2(&b, &O, &k);
      // k is both source and destination, so this part of the outgoing picture is drawn in place
      // and unscaled.
      if (!empty(k)) FluxGpu_stretch(g, s->out, &k, &k, 255, nullptr);
    }
  }
  FluxGpu_end(g);
}

void render(Slide *s, Unidisp_WaspContext *dc) {
  FluxGpuFrame g;
  // When a GPU frame can be begun it replaces the software path entirely; renderGpu also ends it.
  if (FluxGpu_begin(&g, dc, s->outWidth, s->outHeight)) {
    renderGpu(s, &g);
    return;
  }
  FXBuffer *target = FluxCommon_target(dc, s->outWidth, s->outHeight);
  if (target == nullptr) return;
  FXCore_enableRenderBuffer(s->fx, 1);
  FXCore_enableStencilBuffer(s->fx, 0);
  bool alpha = s->in->alphaBuffer != nullptr || s->out->alphaBuffer != nullptr;
  // The target is cleared to the caller's colour only when neither picture has alpha; otherwise
  // blending is set up from the two pictures.
  if (!alpha && s->clearColour != nullptr)
    FXCore_FXBuffer_clear(s->fx, target, FXBUFFER_COLOUR);
  else
    FluxCommon_blendSetUp(s->fx, target, s->in, s->out);
  int32_t tw = target->width, th = target->height;
  BoundingBox N, O, inBox, outBox;
  rectangles(s, tw, th, &N, &O);
  FluxCommon_bounds(s->in, &inBox);
  FluxCommon_bounds(s->out, &outBox);
  if (!empty(N)) FXCore_FXBuffer_stretchBlt(s->fx, s->in, target, &inBox, &N, 255, 0);
  bool overlap = !empty(N) && !empty(O) && N.x0 < O.x1 && O.x0 < N.x1 && N.y0 < O.y1 &&
                 O.y0 < N.y1;
  if ((s->parameter & 0x30) == 0) {
    // Uncover: the outgoing picture moves or shrinks away over the incoming.
    if (!empty(O)) FXCore_FXBuffer_stretchBlt(s->fx, s->out, target, &outBox, &O, 255, 0);
  } else if (!overlap) {
    if (!empty(O)) FXCore_FXBuffer_stretchBlt(s->fx, s->out, target, &outBox, &O, 255, 0);
  } else {
    BoundingBox bands[4] = {{0, 0, tw, N.y0},
                            {0, N.y0, N.x0, N.y1},
                            {N.x1, N.y0, tw, N.y1},
                            {0, N.y1, tw, th}};
    for (BoundingBox &b : bands) {
      BoundingBox k;
      BoundingBox_intersect2(&b, &O, &k);
      if (!empty(k)) FXCore_FXBuffer_stretchBlt(s->fx, s->out, target, &k, &k, 255, 0);
    }
  }
  FluxCommon_endFrame(s->fx, target);
}

// The product needs 64 bits. From -320 to 0 pixels at p = 0x8000 it gives -160 pixels.
int32_t lerp(const Motion &m, int32_t p) {
  return (int32_t)(m.start + (((int64_t)m.end - m.start) * p >> 16));
}

int progress(void *data, int32_t p, Unidisp_WaspContext *dc) {
  Slide *s = (Slide *)data;
  if (s == nullptr) return 0;
  Motion *all[4] = {&s->inX, &s->inY, &s->outX, &s->outY};
  for (Motion *m : all)
    if (m->step != 0) m->current = lerp(*m, p);
  if (dc != nullptr) render(s, dc);
  return p < 0x10000;
}

// Moves each axis by one step without drawing, and returns 1 while at least one of them is still
// strictly between its ends.
int skip(void *data, Kelda_Context *) {
  Slide *s = (Slide *)data;
  if (s == nullptr) return 0;
  int moving = 0;
  Motion *all[4] = {&s->inX, &s->inY, &s->outX, &s->outY};
  for (Motion *m : all) {
    if (m->step == 0) continue;
    int64_t c = (int64_t)m->current + m->step;
    int32_t lo = m->start < m->end ? m->start : m->end, hi = m->start < m->end ? m->end : m->start;
    // Steps are rounded down, so they need not land on the end: 100 pixels in 3 steps is 2184533 a
    // step, which leaves 1 unit after three, and the next step is held at the end by this clamp.
    if (c < lo) c = lo;
    if (c > hi) c = hi;
    m->current = (int32_t)c;
    if (c > lo && c < hi) moving = 1;
  }
  return moving;
}

// Draws after moving, so the call that returns 0 has shown the final position.
int advance(void *data, Kelda_Context *ctx, void *drawing) {
  Unidisp_WaspContext *dc = (Unidisp_WaspContext *)drawing;
  Slide *s = (Slide *)data;
  if (s == nullptr) return 0;
  int r = skip(data, ctx);
  if (dc != nullptr) render(s, dc);
  return r;
}

// Later calls to skip continue from the position set here, since both work on the same current
// values.
void setProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  progress(data, p, (Unidisp_WaspContext *)drawing);
}

} // namespace

const FluxModule FluxTransition_slideOps = {create,  destroy, checkParameters,
                                                   setProperties, advance, skip, setProgress};
