// The 2D canvas context.
#include "libraries/gpu/canvas/canvas2d.h"

#include <string.h>

#include "libraries/gpu/canvas/canvas.h"
#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/colour_filter.h"

namespace {

// 1.0 in 16.16 fixed point.
const int32_t One = 0x10000;
const int CompositeSourceOver = 3;
const int MaxDrawnStops = Gradient_MaxStops;

// Command words are wide enough to carry a style pointer; numeric arguments use only the low 32
// bits.
int32_t word32(const Canvas2D_Command *c, int i) { return (int32_t)c->word[i]; }

/* ---- styles ------------------------------------------------------------------------- */

void retainStyle(const Canvas2D_FillStrokeStyle &s) {
  // Gradient and pattern values are pointers that each state holds a reference to. A colour is
  // stored in the value itself and needs no counting.
  if (s.type == Canvas2D_Style_Gradient) CanvasGradient_addRef((CanvasGradient *)s.value);
  else if (s.type == Canvas2D_Style_Pattern) CanvasPattern_addRef((CanvasPattern *)s.value);
}

void releaseStyle(const Canvas2D_FillStrokeStyle &s) {
  if (s.type == Canvas2D_Style_Gradient) CanvasGradient_destroy((CanvasGradient *)s.value);
  else if (s.type == Canvas2D_Style_Pattern) CanvasPattern_destroy((CanvasPattern *)s.value);
}

void setStyle(Canvas2D_FillStrokeStyle *slot, intptr_t type, intptr_t value) {
  Canvas2D_FillStrokeStyle s = {type, value};
  // The new style is retained before the old one is released. If both are the same gradient and
  // the slot holds its last reference, the other order would free it and then store the dead
  // pointer.
  retainStyle(s);
  releaseStyle(*slot);
  *slot = s;
}

void destroyState(Canvas2D_State *s) {
  // Gives back what this state owns: one reference for each style and its own clip buffer. It must
  // run once for each live state, or the counts drift.
  releaseStyle(s->fillStyle);
  releaseStyle(s->strokeStyle);
  Wasp_EdgeBuffer_destroy(s->clip);
  s->clip = nullptr;
}

void defaultState(Canvas2D_State *s) {
  memset(s, 0, sizeof *s);
  s->lineWidth = 1;
  s->lineJoin = 2;
  s->lineCap = 0;
  s->mitreLimit = 1;
  // Opaque black, with alpha in the top byte. Colour styles own nothing, so overwriting them later
  // releases nothing.
  s->fillStyle = {Canvas2D_Style_Colour, (intptr_t)0xFF000000u};
  s->strokeStyle = {Canvas2D_Style_Colour, (intptr_t)0xFF000000u};
  s->globalAlpha = 255;
  s->compositeOperator = CompositeSourceOver;
  // The memset leaves an all-zero matrix, which would collapse every point onto the origin, so the
  // identity has to be set explicitly.
  Wasp_Transform_setId(&s->userTransform);
}

/* ---- geometry ----------------------------------------------------------------------- */

Point mapPoint(const Canvas2D *c, int32_t x, int32_t y) {
  Point out;
  // Points are mapped when they are added to the path, so a later change of the user transform
  // does not move the segments already there. The compound transform is applied only when the path
  // is drawn or clipped.
  Wasp_Transform_transformPoint(&out, Point{x, y}, &c->current->userTransform);
  return out;
}

void recomputeCompound(Canvas2D *c) {
  // Must be called after any change to the screen or base transform, because drawing, clipping and
  // clearing read only the product.
  Wasp_Transform_multiply(&c->compoundTransform, &c->screenTransform, &c->baseTransform);
}

// Null once the target has been detached, which is why Canvas2D_cmd turns the painting commands
// away before they get here.
Wasp_Screen *targetScreen(const Canvas2D *c) { return Canvas_getScreen(c->target); }

// The far corner of a rectangle whose command words hold any 32-bit value,
// saturated rather than wrapped.
int32_t farEdge(int32_t at, int32_t extent) { return Pal_saturate32((int64_t)at + extent); }

int rectPath(Canvas2D *c, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t x1 = farEdge(x, w), y1 = farEdge(y, h);
  // All four corners are mapped separately, so a rotated or skewed user transform gives the right
  // quadrilateral and not just an upright box.
  Point p[4] = {mapPoint(c, x, y), mapPoint(c, x1, y), mapPoint(c, x1, y1), mapPoint(c, x, y1)};
  int err = Wasp_Path_moveTo(c->path, p[0].x, p[0].y);
  // i runs to 4 and i & 3 wraps to 0, so the fourth line returns to the first corner and closes
  // the outline.
  for (int i = 1; i < 5 && !err; i++) err = Wasp_Path_lineTo(c->path, p[i & 3].x, p[i & 3].y);
  return err;
}

Wasp_Figure pathFigure(const Canvas2D *c, Wasp_Path *path, const Wasp_Transform *transform) {
  Wasp_Figure f = {};
  f.shapeKind = Wasp_FigureShape_Path;
  f.shape.path.path = path;
  f.shape.path.level = c->quality;
  // Only the pointer is stored, so the transform must stay alive and unchanged until the figure
  // has been used.
  f.shape.path.transform = transform;
  return f;
}

uint32_t alphaByte(uint32_t a, uint32_t g) {
  if (a == 0) return 0;
  if (a == 255) return g;
  // Scales g by a / 255 without a division. Adding a >> 7 raises a by one from 128 upwards so that
  // the shift by 8 fits, and 128 rounds. For a = 128 and g = 128 this is (129 * 128 + 128) >> 8 =
  // 65. The early returns keep 0 and 255 exact.
  return ((a + (a >> 7)) * g + 128) >> 8;
}

Wasp_Stroke strokeSettings(const Canvas2D_State *s) {
  Wasp_Stroke r = {};
  // The masks keep each value within two bits, so an odd number in a command cannot spill into
  // neighbouring flags. The same cap serves both ends of the line.
  uint32_t join = (uint32_t)s->lineJoin & 3, cap = (uint32_t)s->lineCap & 3;
  r.flags = 1u | WASP_STROKE_FLAGS(join, cap, cap);
  r.width = s->lineWidth;
  r.mitreLimit = s->mitreLimit;
  return r;
}

void setConstantColour(Wasp_Figure *f, uint32_t rgb, uint32_t alpha) {
  f->colourKind = Wasp_FigureSource_Constant;
  f->colour.constant.format = Pixel_Format_r8g8b8x8;
  // The top byte of a style colour is its alpha. It is stripped here because alpha travels as a
  // separate source, already combined with the global alpha by the caller.
  f->colour.constant.value = rgb & 0xFFFFFF;
  f->alphaKind = Wasp_FigureSource_Constant;
  f->alpha.constant.format = Pixel_Format_g8;
  f->alpha.constant.value = alpha;
}

/* ---- filling ------------------------------------------------------------------------ */

// Everything a gradient fill made, released in one place.
struct GradientFill {
  Wasp_Bitmap *ramp = nullptr;
  // The provider descriptors point at this transform and ramp, and the alpha chain is built on
  // tint and tintLink. The struct therefore has to stay in place until the figure has been
  // displayed.
  Wasp_Transform transform = {};
  ComplexFill_LinearDesc colour = {};
  ComplexFill_LinearDesc alpha = {};
  int16_t tint[2] = {0, 0};
  Wasp_Effect tintLink = {};
};

void releaseGradient(GradientFill *fill) {
  // Also runs after plain colour fills, where the handles and the ramp are still null from the
  // initialisers. The handles go before the ramp that their descriptors point at.
  ComplexFill_CacheHandle_invalidate(fill->colour.handle);
  ComplexFill_CacheHandle_invalidate(fill->alpha.handle);
  Wasp_Bitmap_destroy(fill->ramp);
}

int32_t linearAngle(int32_t dx, int32_t dy) {
  // Angles are 16.16 radians, and directions along an axis skip atan2: 0x3243F is pi and 0x1921F
  // is half of it. Two equal end points give dx = dy = 0 and angle 0.
  if (dy == 0) return dx >= 0 ? 0 : 0x3243F;
  if (dx == 0) return dy > 0 ? 0x1921F : -0x1921F;
  return (int32_t)(Pal_atan2((double)dy, (double)dx) * 65536.0);
}

// Sets up the figure's colour and alpha from a gradient style.
int setGradient(Canvas2D *c, const CanvasGradient *g, Wasp_Figure *f, Wasp_Screen *destination, GradientFill *fill,
                const Wasp_Effect **alphaChain) {
  Gradient_StopList ramp = {};
  int32_t all = g->count;
  // Stops beyond the limit are left out of the ramp and also of the single colour and single alpha
  // tests below.
  ramp.count = all < MaxDrawnStops ? all : MaxDrawnStops;
  // The minima start at the top of their range and the maxima at the bottom, so the first stop
  // sets both. They end up equal exactly when all the drawn stops agree.
  uint32_t minColour = 0xFFFFFF, maxColour = 0, minAlpha = 255, maxAlpha = 0;
  for (int i = 0; i < ramp.count; i++) {
    int32_t o = g->stops[i].offset;
    o = o < 0 ? 0 : o > One ? One : o;
    uint32_t word = g->stops[i].colour;
    // Turns a 16.16 offset into a ramp position from 0 to 255: 0x10000 gives 255 and 0x8000 gives
    // 127. The clamp above keeps the product well inside 32 bits.
    ramp.stops[i] = {(o * 255) >> 16, word};
    uint32_t rgb = word & 0xFFFFFF, a = word >> 24;
    if (rgb < minColour) minColour = rgb;
    if (rgb > maxColour) maxColour = rgb;
    if (a < minAlpha) minAlpha = a;
    if (a > maxAlpha) maxAlpha = a;
  }
  // Without stops the minima and maxima keep their starting values, so the count is tested as well
  // and the figure falls through to the providers.
  int singleColour = ramp.count > 0 && minColour == maxColour;
  int singleAlpha = ramp.count > 0 && minAlpha == maxAlpha;

  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  int32_t shape;
  if (g->type == CanvasGradient_Linear) {
    int32_t dx = g->geometry[2] - g->geometry[0], dy = g->geometry[3] - g->geometry[1];
    uint32_t len = integerSqrt((uint32_t)dx * (uint32_t)dx + (uint32_t)dy * (uint32_t)dy);
    // Scale first, then rotate about the origin, then move to the start point. Translating any
    // earlier would let the rotation swing the start point away from geometry[0] and geometry[1].
    t.a = t.d = (int32_t)(4 * len);
    Wasp_Transform_rotateRadians(&t, linearAngle(dx, dy));
    Wasp_Transform_translate(&t, g->geometry[0], g->geometry[1]);
    shape = Gradient_Shape_LinearFill;
  } else {
    int32_t r1 = g->geometry[5];
    // Built from the second circle alone. With its centre at (100, 80) and radius 10, the scale is
    // 80 and the translation is (80, 60).
    t.a = t.d = 8 * r1;
    Wasp_Transform_translate(&t, g->geometry[3] - 2 * r1, g->geometry[4] - 2 * r1);
    shape = Gradient_Shape_CircularFill;
  }
  int err = Gradient_makeBitmap(&fill->ramp, &ramp, 1);
  if (err) return err;
  if (fill->ramp) Gradient_fillBitmap(fill->ramp, &ramp, 1);
  // The user transform is read at fill time, whereas path points took it when they were added.
  // Changing it between building a path and filling it therefore moves the gradient but not the
  // shape.
  Wasp_Transform_multiply(&fill->transform, &t, &c->current->userTransform);
  Wasp_Transform_update(&fill->transform, &c->compoundTransform);

  uint8_t G = c->current->globalAlpha;
  int32_t res = destination->colour.resolution;
  // Colour and alpha are decided separately. A ramp from opaque red to opaque blue uses the
  // provider for colour and a constant for alpha; one red fading out does the reverse.
  if (singleColour) {
    f->colourKind = Wasp_FigureSource_Constant;
    f->colour.constant.format = Pixel_Format_r8g8b8x8;
    f->colour.constant.value = minColour;
  } else {
    fill->colour = {nullptr, fill->ramp, &fill->transform, c->context, res, 1, shape};
    f->colourKind = Wasp_FigureSource_Provider;
    f->colour.provider = {ComplexFill_LinearBitmap_create, ComplexFill_LinearBitmap_destroy, &fill->colour};
  }
  if (singleAlpha) {
    f->alphaKind = Wasp_FigureSource_Constant;
    f->alpha.constant.format = Pixel_Format_g8;
    // A constant alpha can absorb the global alpha right here. A varying one cannot, so the other
    // branch passes the global alpha on as a tint in the alpha chain.
    f->alpha.constant.value = alphaByte(minAlpha, G);
  } else {
    fill->alpha = {nullptr, fill->ramp, &fill->transform, c->context, res, 1, shape};
    f->alphaKind = Wasp_FigureSource_Provider;
    f->alpha.provider = {ComplexFill_LinearAlpha_create, ComplexFill_LinearAlpha_destroy, &fill->alpha};
    *alphaChain = Wasp_Effect_opacityTint(G, fill->tint, &fill->tintLink);
  }
  return 0;
}

// Fills path with style: straight onto the target for source-over,
// otherwise through the offscreen surface and the compositor.
int drawPath(Canvas2D *c, Wasp_Path *path, const Canvas2D_FillStrokeStyle &style) {
  Canvas2D_State *s = c->current;
  Wasp_Screen *target = targetScreen(c);
  Wasp_Screen *destination = target;
  // Other operators need the shape alone on a transparent surface before it is combined with the
  // target. The offscreen surface is shared by all such draws, so the last one's pixels must be
  // cleared first.
  if (s->compositeOperator != CompositeSourceOver) {
    destination = Canvas_getScreen(c->offscreen);
    int err = Wasp_Screen_clearRgbA(destination, 0, 0);
    if (err) return err;
  }
  Wasp_Figure shape = pathFigure(c, path, &c->compoundTransform);
  Wasp_EdgeBuffer *edges = nullptr;
  int err = Wasp_EdgeBuffer_createFromPath(&edges, &shape, destination, nullptr);
  if (err) return err;
  // Both early exits for an empty result come before anything is displayed or composited, so an
  // operator other than source-over leaves the target untouched too.
  if (s->clip) {
    Wasp_EdgeBuffer *clipped = nullptr;
    err = Wasp_EdgeBuffer_intersect(edges, s->clip, &clipped, c->quality);
    // The intersection is a buffer of its own, so the unclipped edges are released whether or not
    // it succeeded.
    Wasp_EdgeBuffer_destroy(edges);
    edges = clipped;
    if (err) return err;
    if (edges == nullptr) return 0; // nothing of the shape lies inside the clip
  } else if (s->clipEmpty) {
    // A null clip alone means that drawing is unrestricted. clipEmpty marks the opposite case,
    // where clips have been intersected down to nothing and every fill is dropped.
    Wasp_EdgeBuffer_destroy(edges);
    return 0;
  }
  Wasp_Figure f = {};
  f.shapeKind = Wasp_FigureShape_EdgeBuffer;
  f.shape.edgeBuffer.edges = edges;
  f.shape.edgeBuffer.level = c->quality;
  GradientFill gradient;
  const Wasp_Effect *alphaChain = nullptr;
  int draw = 1;
  if (style.type == Canvas2D_Style_Colour) {
    uint32_t colour = (uint32_t)style.value;
    setConstantColour(&f, colour, alphaByte(colour >> 24, s->globalAlpha));
  } else if (style.type == Canvas2D_Style_Gradient && style.value) {
    // On an error the code still runs down to the common release below, since a ramp may already
    // have been made.
    err = setGradient(c, (const CanvasGradient *)style.value, &f, destination, &gradient, &alphaChain);
  } else {
    draw = 0; // a pattern sets up no effect: nothing is drawn
  }
  if (!err && draw) {
    Unidisp_WaspContext dc = {};
    dc.screen = destination;
    err = Wasp_Figure_display(&f, nullptr, alphaChain, &dc);
    // The whole offscreen surface is combined with the target, not just the area of the shape, so
    // transparent pixels around the shape take part in the operator as well.
    if (!err && destination != target) err = Composite_composite(s->compositeOperator, destination, target);
  }
  // Must come after the display call, which reads the gradient through the pointers stored in the
  // figure.
  releaseGradient(&gradient);
  Wasp_EdgeBuffer_destroy(edges);
  return err;
}

int strokePath(Canvas2D *c) {
  Canvas2D_State *s = c->current;
  Wasp_Stroke settings = strokeSettings(s);
  // A stroked path figure can go straight to the screen only if nothing from drawPath is needed:
  // no clip intersection, no gradient and no compositing. Anything else is turned into an outline
  // and filled there.
  if (s->strokeStyle.type == Canvas2D_Style_Colour && s->compositeOperator == CompositeSourceOver && !s->clip &&
      !s->clipEmpty) {
    Wasp_Figure f = pathFigure(c, c->path, &c->compoundTransform);
    f.shape.path.stroked = 1;
    f.shape.path.stroke = settings;
    uint32_t colour = (uint32_t)s->strokeStyle.value;
    setConstantColour(&f, colour, alphaByte(colour >> 24, s->globalAlpha));
    Unidisp_WaspContext dc = {};
    dc.screen = targetScreen(c);
    return Wasp_Figure_display(&f, nullptr, nullptr, &dc);
  }
  // The outline is stroked at device precision, then filled back through
  // the compound transform.
  Wasp_Path *outline = nullptr;
  if (Wasp_Path_create(&outline, targetScreen(c)->colour.resolution)) return Error_OutOfMemory;
  const Wasp_Transform &t = c->compoundTransform;
  uint32_t big = 0;
  const int32_t terms[4] = {t.a, t.b, t.c, t.d};
  for (int32_t v : terms) {
    // Negating as unsigned is defined for every value, including INT32_MIN, which gives
    // 0x80000000.
    uint32_t m = v < 0 ? (uint32_t)0 - (uint32_t)v : (uint32_t)v;
    if (m > big) big = m;
  }
  unsigned h = ceillog2(big);
  // The outline is built S times larger, which leaves eight extra bits for its curves and joins.
  // With h at 16, S is 1 << 24, or 256.0 in 16.16.
  int32_t S = h + 8 < 32 ? (int32_t)((uint32_t)1 << (h + 8)) : 0;
  // The widths must grow with the path: at S = 256.0 a width of 20 becomes 5120. The two triangle
  // fields are still zero from strokeSettings.
  settings.width = fix16_mul(settings.width, S);
  settings.mitreLimit = fix16_mul(settings.mitreLimit, S);
  settings.triangleHalfBase = fix16_mul(settings.triangleHalfBase, S);
  settings.triangleLength = fix16_mul(settings.triangleLength, S);
  const Wasp_Transform scale = {S, 0, 0, S, 0, 0};
  int err = Wasp_Path_stroke(c->context, c->path, outline, &scale, &settings, S, nullptr);
  if (!err) {
    // drawPath reads the compound transform from the context, so it is swapped for the length of
    // that call and put back even when the call fails.
    Wasp_Transform saved = c->compoundTransform;
    Wasp_Transform undo;
    Wasp_Transform_setId(&undo);
    // The two factors together undo S. With h at 16 the first is 1.0 and the second 256 / 65536,
    // giving 1/256 against the 256.0 used for the outline.
    Wasp_Transform_scale(&undo, h > 0 && h < 32 ? (int32_t)((uint32_t)1 << (32 - h)) : 0);
    Wasp_Transform_scale(&undo, 256);
    Wasp_Transform_multiply(&c->compoundTransform, &undo, &saved);
    // The outline is filled like any other shape, so clips, gradients and composite operators
    // apply to strokes through the same code as to fills.
    err = drawPath(c, outline, s->strokeStyle);
    c->compoundTransform = saved;
  }
  Wasp_Path_destroy(outline);
  return err;
}

/* ---- commands ----------------------------------------------------------------------- */

int clipPath(Canvas2D *c) {
  Canvas2D_State *s = c->current;
  // The clip is stored as edges made with the transforms in force now. Later transform commands do
  // not move it.
  Wasp_Figure shape = pathFigure(c, c->path, &c->compoundTransform);
  Wasp_EdgeBuffer *edges = nullptr;
  int err = Wasp_EdgeBuffer_createFromPath(&edges, &shape, targetScreen(c), nullptr);
  if (err) return err;
  // An empty clip can only stay empty, because further clips only shrink the region. Drawing comes
  // back when a restore returns to a state saved before it.
  if (s->clipEmpty) {
    Wasp_EdgeBuffer_destroy(edges);
    return 0;
  }
  if (s->clip) {
    Wasp_EdgeBuffer *both = nullptr;
    err = Wasp_EdgeBuffer_intersect(s->clip, edges, &both, c->quality);
    Wasp_EdgeBuffer_destroy(edges);
    // Returning here leaves the previous clip in place, since it is destroyed only once its
    // replacement exists.
    if (err) return err;
    Wasp_EdgeBuffer_destroy(s->clip);
    edges = both;
    // Regions that share no row leave nothing to draw in.
    s->clipEmpty = edges == nullptr;
  }
  s->clip = edges;
  return 0;
}

int arc(Canvas2D *c, const Canvas2D_Command *cmd) {
  Point centre = mapPoint(c, word32(cmd, 1), word32(cmd, 2));
  // The radius is 16.16: a word of 0xA0000 under an identity transform gives R = 10 and a box
  // reaching 10 units either side of the centre.
  float R = ((float)word32(cmd, 3) / 65536.0f) * ((float)c->current->userTransform.a / 65536.0f);
  int32_t m = (int32_t)R;
  BoundingBox box = {centre.x - m, centre.y - m, centre.x + m, centre.y + m};
  double s = word32(cmd, 4) / 65536.0, e = word32(cmd, 5) / 65536.0;
  // Sine drives x and cosine drives y, so angle 0 lies at (centre.x, centre.y + R) and a quarter
  // of pi times two at (centre.x + R, centre.y).
  Point start = {centre.x + (int32_t)(R * Pal_sin(s)), centre.y + (int32_t)(R * Pal_cos(s))};
  Point end = {centre.x + (int32_t)(R * Pal_sin(e)), centre.y + (int32_t)(R * Pal_cos(e))};
  // arcTo is given no direction, so word 6 takes effect by exchanging the two ends.
  if (word32(cmd, 6) == 0) {
    Point t = start;
    start = end;
    end = t;
  }
  return Wasp_Path_arcTo(c->path, &box, start.x, start.y, end.x, end.y);
}

int clearRect(Canvas2D *c, const Canvas2D_Command *cmd) {
  // Pixels are cleared only while no clip is set. The current path is emptied in either case,
  // except when the clear itself fails.
  if (!c->current->clip && !c->current->clipEmpty) {
    int32_t x = word32(cmd, 1), y = word32(cmd, 2);
    BoundingBox box = {x, y, farEdge(x, word32(cmd, 3)), farEdge(y, word32(cmd, 4))};
    // The box passes through the same two transforms as a path, in the same order: user first,
    // then compound.
    BoundingBox_transform(&box, &c->current->userTransform);
    BoundingBox_transform(&box, &c->compoundTransform);
    // Cleared pixels become transparent black.
    int err = Wasp_Screen_clearRgbRect(targetScreen(c), 0, 0, &box);
    if (err) return err;
  }
  Wasp_Path_clear(c->path);
  return 0;
}

int save(Canvas2D *c) {
  // Kept as an index because realloc may move the stack and leave current pointing into freed
  // memory. The stack starts with room for one state, so the first save already grows it to two.
  int32_t index = (int32_t)(c->current - c->stack);
  if (index + 1 >= c->stackCapacity) {
    if (c->stackCapacity > INT32_MAX / 2) return Error_OutOfMemory;
    int32_t capacity = c->stackCapacity * 2;
    Canvas2D_State *grown = (Canvas2D_State *)Pal_Mem_realloc(c->stack, sizeof *grown * (size_t)capacity);
    // A failed realloc leaves the old stack, current and the capacity as they were, so the context
    // stays usable.
    if (grown == nullptr) return Error_OutOfMemory;
    c->stack = grown;
    c->stackCapacity = capacity;
    c->current = grown + index;
  }
  Canvas2D_State *next = c->current + 1;
  *next = *c->current;
  // The assignment copied the style pointers without counting them. Each state releases its own
  // styles, so each needs its own references.
  retainStyle(next->fillStyle);
  retainStyle(next->strokeStyle);
  if (c->current->clip) {
    // Every state owns its clip outright, because clipPath and destroyState destroy it. Sharing
    // one buffer between two states would free it twice.
    next->clip = Wasp_EdgeBuffer_copy(c->current->clip);
    if (next->clip == nullptr) {
      releaseStyle(next->fillStyle);
      releaseStyle(next->strokeStyle);
      return Error_OutOfMemory;
    }
  }
  // Moved only after everything has succeeded. On the failure path above the half-filled slot
  // stays beyond current, where neither restore nor destroy looks.
  c->current = next;
  return 0;
}

int restore(Canvas2D *c) {
  // The bottom state is never popped, so a surplus restore does nothing and succeeds.
  if (c->current == c->stack) return 0;
  // The path, the quality and the screen transform live in the context rather than the state, so a
  // restore leaves them as they are.
  destroyState(c->current);
  c->current--;
  return 0;
}

void keepTranslation(Wasp_Transform *t, void (*change)(Wasp_Transform *, int32_t), int32_t v) {
  // Appending a rotation or scale would also alter the translation. Putting it back makes the
  // change act about the user origin: after a move to (100, 50), a rotation still leaves the
  // origin at (100, 50).
  int32_t tx = t->tx, ty = t->ty;
  change(t, v);
  t->tx = tx;
  t->ty = ty;
}

// The commands that touch the target's pixels.
bool paints(int32_t number) {
  switch (number) {
  case Canvas2D_ClearRect:
  case Canvas2D_FillRect:
  case Canvas2D_StrokeRect:
  // Clipping writes no pixels, but clipPath builds its edges against the target's screen and so
  // needs a target too.
  case Canvas2D_Clip:
  case Canvas2D_DrawImage:
  case Canvas2D_Fill:
  case Canvas2D_Stroke:
    return true;
  default:
    return false;
  }
}

int run(Canvas2D *c, const Canvas2D_Command *cmd) {
  Canvas2D_State *s = c->current;
  Wasp_Path *path = c->path;
  switch (word32(cmd, 0)) {
  case Canvas2D_SetLineWidth: s->lineWidth = word32(cmd, 1); return 0;
  case Canvas2D_SetLineJoin: s->lineJoin = word32(cmd, 1); return 0;
  case Canvas2D_SetLineCap: s->lineCap = word32(cmd, 1); return 0;
  case Canvas2D_SetMitreLimit: s->mitreLimit = word32(cmd, 1); return 0;
  case Canvas2D_SetFillStyle: setStyle(&s->fillStyle, cmd->word[1], cmd->word[2]); return 0;
  case Canvas2D_SetStrokeStyle: setStyle(&s->strokeStyle, cmd->word[1], cmd->word[2]); return 0;
  // Only the low byte is kept, so 255 is opaque and 256 wraps to 0.
  case Canvas2D_SetGlobalAlpha: s->globalAlpha = (uint8_t)cmd->word[1]; return 0;
  case Canvas2D_SetGlobalCompOp: s->compositeOperator = word32(cmd, 1); return 0;
  case Canvas2D_BeginPath: Wasp_Path_clear(path); return 0;
  case Canvas2D_ClosePath: return Wasp_Path_close(path);
  case Canvas2D_MoveTo: {
    Point p = mapPoint(c, word32(cmd, 1), word32(cmd, 2));
    return Wasp_Path_moveTo(path, p.x, p.y);
  }
  case Canvas2D_LineTo: {
    Point p = mapPoint(c, word32(cmd, 1), word32(cmd, 2));
    int err = Wasp_Path_lineTo(path, p.x, p.y);
    // A line with no open subpath starts one at its own end point instead of failing.
    return err == Error_Wasp_NoOpenSubpath ? Wasp_Path_moveTo(path, p.x, p.y) : err;
  }
  case Canvas2D_Rect: return rectPath(c, word32(cmd, 1), word32(cmd, 2), word32(cmd, 3), word32(cmd, 4));
  case Canvas2D_Quadratic: {
    Point cp = mapPoint(c, word32(cmd, 1), word32(cmd, 2)), p = mapPoint(c, word32(cmd, 3), word32(cmd, 4));
    return Wasp_Path_quadraticTo(path, cp.x, cp.y, p.x, p.y);
  }
  case Canvas2D_Bezier: {
    Point c1 = mapPoint(c, word32(cmd, 1), word32(cmd, 2)), c2 = mapPoint(c, word32(cmd, 3), word32(cmd, 4));
    Point p = mapPoint(c, word32(cmd, 5), word32(cmd, 6));
    return Wasp_Path_bezierTo(path, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
  }
  case Canvas2D_Arc: return arc(c, cmd);
  case Canvas2D_ClearRect: return clearRect(c, cmd);
  case Canvas2D_FillRect:
  case Canvas2D_StrokeRect: {
    // The rectangle commands borrow the context's path, so whatever was being built is lost. It is
    // emptied again afterwards, on errors too, so that the rectangle does not leak into the next
    // fill.
    Wasp_Path_clear(path);
    int err = rectPath(c, word32(cmd, 1), word32(cmd, 2), word32(cmd, 3), word32(cmd, 4));
    if (!err) err = word32(cmd, 0) == Canvas2D_FillRect ? drawPath(c, path, s->fillStyle) : strokePath(c);
    Wasp_Path_clear(path);
    return err;
  }
  case Canvas2D_Clip: return clipPath(c);
  case Canvas2D_DrawImage: return 0;
  case Canvas2D_Fill: return drawPath(c, path, s->fillStyle);
  case Canvas2D_Stroke: return strokePath(c);
  case Canvas2D_Rotate: keepTranslation(&s->userTransform, Wasp_Transform_rotateRadians, word32(cmd, 1)); return 0;
  case Canvas2D_Scale:
    keepTranslation(&s->userTransform, Wasp_Transform_scaleX, word32(cmd, 1));
    keepTranslation(&s->userTransform, Wasp_Transform_scaleY, word32(cmd, 2));
    return 0;
  case Canvas2D_Translate: Wasp_Transform_translate(&s->userTransform, word32(cmd, 1), word32(cmd, 2)); return 0;
  case Canvas2D_Reset: Wasp_Transform_setId(&s->userTransform); return 0;
  case Canvas2D_Save: return save(c);
  case Canvas2D_Restore: return restore(c);
  case Canvas2D_SetQuality:
    // The unsigned cast makes negative numbers large, so anything outside 0 to 3 is ignored and
    // the old quality stays.
    if ((uint32_t)word32(cmd, 1) < 4) c->quality = word32(cmd, 1);
    return 0;
  // The screen commands break rather than return, so that they all reach recomputeCompound.
  // Returning here would leave drawing on the old matrix.
  case Canvas2D_ScreenRotate: Wasp_Transform_rotateRadians(&c->screenTransform, word32(cmd, 1)); break;
  case Canvas2D_ScreenScale:
    Wasp_Transform_scaleX(&c->screenTransform, word32(cmd, 1));
    Wasp_Transform_scaleY(&c->screenTransform, word32(cmd, 2));
    break;
  case Canvas2D_ScreenTranslate: Wasp_Transform_translate(&c->screenTransform, word32(cmd, 1), word32(cmd, 2)); break;
  case Canvas2D_ScreenReset: Wasp_Transform_setId(&c->screenTransform); break;
  default: return 0;
  }
  recomputeCompound(c);
  return 0;
}

} // namespace

int Canvas2D_create(Kelda_Context *context, Canvas *target, const Wasp_Transform *base, Canvas2D **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  Wasp_Screen *screen = Canvas_getScreen(target);
  // Covers a null target as well, since Canvas_getScreen returns null for it.
  if (screen == nullptr) return Error_MissingArgument;
  Canvas2D *c = (Canvas2D *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->context = context;
  c->target = target;
  c->quality = 3;
  // The offscreen surface matches the target's size, format and resolution, as compositing
  // combines the two whole surfaces.
  int err = Canvas_create(context, screen->colour.width, screen->colour.height, screen->colour.format,
                          screen->colour.resolution, &c->offscreen);
  if (err) {
    Pal_Mem_free(c);
    return err;
  }
  Wasp_Transform_setId(&c->screenTransform);
  if (base) {
    c->baseTransform = *base;
  } else {
    Wasp_Transform_setId(&c->baseTransform);
    // 0xFFFF0000 is -1.0 in 16.16, so y is flipped and then moved down by the height: with a
    // height of 200, y = 0 goes to 200 and y = 200 to 0. Translating first would flip the offset
    // too.
    Wasp_Transform_scaleY(&c->baseTransform, (int32_t)0xFFFF0000);
    Wasp_Transform_translate(&c->baseTransform, 0, target->height);
  }
  recomputeCompound(c);
  c->stack = (Canvas2D_State *)Pal_Mem_malloc(sizeof *c->stack);
  if (c->stack == nullptr) {
    Canvas2D_destroy(c);
    return Error_OutOfMemory;
  }
  c->stackCapacity = 1;
  c->current = c->stack;
  // The state must be filled in before the next step can fail, because Canvas2D_destroy releases
  // the styles and clip of every state up to current.
  defaultState(c->current);
  err = Wasp_Path_create(&c->path, screen->colour.resolution);
  if (err) {
    Canvas2D_destroy(c);
    return err;
  }
  *out = c;
  return 0;
}

void Canvas2D_destroy(Canvas2D *context) {
  if (context == nullptr) return;
  Wasp_Path_destroy(context->path);
  if (context->stack) {
    // Runs from the current state down to the bottom one. Slots above current were already
    // released by restore or never completed, and touching them would drop references twice. The
    // target is not destroyed here, as the context only borrows it.
    for (Canvas2D_State *s = context->current; s >= context->stack; s--) destroyState(s);
    Pal_Mem_free(context->stack);
  }
  Canvas_destroy(context->offscreen);
  Pal_Mem_free(context);
}

int Canvas2D_cmd(Canvas2D *context, const Canvas2D_Command *command) {
  if (context == nullptr || command == nullptr) return Error_MissingArgument;
  int32_t number = word32(command, 0);
  // The cast turns negative numbers into large ones, so one comparison drops every number out of
  // range. Unknown commands count as success.
  if ((uint32_t)number > Canvas2D_ScreenReset) return 0;
  // After a detach the commands that set state or build the path still work; only those needing
  // the target fail.
  if (context->target == nullptr && paints(number)) return Error_MissingArgument;
  return run(context, command);
}

void Canvas2D_detach(Canvas2D *context) {
  // To be called before the target is destroyed if the context outlives it, as the context keeps a
  // plain pointer.
  if (context) context->target = nullptr;
}

int Canvas2D_cmds(Canvas2D *context, const Canvas2D_Command *commands, int count) {
  for (int i = 0; i < count; i++) {
    int err = Canvas2D_cmd(context, &commands[i]);
    // Stops at the first failure. The commands before it stay applied, and the caller is not told
    // how many ran.
    if (err) return err;
  }
  return 0;
}

int Canvas2D_get(const Canvas2D *context, Canvas2D_Command *query) {
  if (context == nullptr || query == nullptr) return Error_MissingArgument;
  const Canvas2D_State *s = context->current;
  // Word 0 names the setting by the command that sets it, and the answer goes where that command
  // carries its arguments, so the filled query can be sent back as a command.
  switch (word32(query, 0)) {
  case Canvas2D_SetLineWidth: query->word[1] = s->lineWidth; return 0;
  case Canvas2D_SetLineJoin: query->word[1] = s->lineJoin; return 0;
  case Canvas2D_SetLineCap: query->word[1] = s->lineCap; return 0;
  case Canvas2D_SetMitreLimit: query->word[1] = s->mitreLimit; return 0;
  case Canvas2D_SetFillStyle:
    query->word[1] = s->fillStyle.type;
    // No reference is added for the caller, so a gradient or pattern read here must be retained if
    // it is to outlive the state's hold on it.
    query->word[2] = s->fillStyle.value;
    return 0;
  case Canvas2D_SetStrokeStyle:
    query->word[1] = s->strokeStyle.type;
    query->word[2] = s->strokeStyle.value;
    return 0;
  case Canvas2D_SetGlobalAlpha: query->word[1] = s->globalAlpha; return 0;
  case Canvas2D_SetGlobalCompOp: query->word[1] = s->compositeOperator; return 0;
  case Canvas2D_SetQuality: query->word[1] = context->quality; return 0;
  // Unlike Canvas2D_cmd, which ignores numbers it does not know, a query for anything without a
  // stored setting is an error.
  default: return Error_BadArgument;
  }
}
