// The renderer core. See renderer.h for the contract.
#include "libraries/render/renderer.h"

#include "libraries/render/static_object.h"
#include "libraries/render/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include <string.h>

#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/rasteriser/colour_filter.h"
#include "libraries/render/render_slot.h"

namespace {

// Objects up to this size are copied onto the stack by the stereo loop.
constexpr size_t StereoStackBytes = 256;
// Counts visible objects only: Renderer_renderDisplayList tests before drawing the 128th, the
// 256th and so on, while hidden and culled ones do not advance the count.
constexpr int ShutdownEvery = 128;

int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// The object's box is relative to its position (dx, dy). Boxes that merely touch the area do not
// count as visible, nor does a box without width or height.
int isVisible(const Edr_Layout_StaticObject *o, const BoundingBox *area) {
  BoundingBox b = {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
  BoundingBox_intersect(&b, area);
  return !isEmpty(&b);
}

int isHidden(const Edr_Layout_StaticObject *o) { return (o->flags1 & Layout_Flag1_Hidden) != 0; }

void report(const Edr_Layout_StaticObject *o, Renderer_Info *info) {
  if (info != nullptr && (o->flags2 & Layout_Flag2_Blink)) info->flags |= Renderer_Info_Reported;
}

int testShutdown(Kelda_Context *ctx, const Renderer_Options *options) {
  return Renderer_testShutdown(ctx, options);
}

// The walk's handling of one object's result: 51 ends it, 1 is recorded.
int settle(int err) {
  // Any other error is dropped here, so an object that fails, say with 4869, is left out and the
  // walk goes on to the next one.
  if (err == Error_Renderer_Shutdown) return err;
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return 0;
}

// The visible area of a draw: the target's area in document units within
// clip; 0 when it is empty.
int visibleArea(const Renderer_Target *target, const Wasp_Transform *transform,
                const BoundingBox *clip, BoundingBox *area) {
  Renderer_convertBoxToDoc(target, transform, area);
  if (clip != nullptr) BoundingBox_intersect(area, clip);
  return !isEmpty(area);
}

int32_t clampDepth(int32_t d) { return d < -40 ? -40 : d > 40 ? 40 : d; }

} // namespace

/* ---- engine start and end ------------------------------------------------------------ */

int Renderer_initialiseCore(Kelda_Context *ctx) {
  Renderer_Core *core = (Renderer_Core *)Pal_Mem_calloc(1, sizeof(Renderer_Core));
  if (core == nullptr) return Error_OutOfMemory;
  // The effects below hold addresses inside this same record, so it must stay where it was
  // allocated; a copied record would still point into the old one.
  Wasp_makeGammaTable(1.0, 64, 32, core->gamma);
  core->greyLevel = 192;
  core->effects[0] = {Wasp_Effect_Grey, nullptr, nullptr};
  core->effects[1] = {Wasp_Effect_Gamma, core->gamma, nullptr};
  core->effects[2] = {Wasp_Effect_Gamma, core->gamma, &core->effects[0]};
  core->effects[3] = {Wasp_Effect_Grey, &core->greyLevel, nullptr};
  // The slot is set last, once the record is complete. It is overwritten without a look at its old
  // value, so a running core has to be finalised first.
  Render_slot(ctx)->renderer = core;
  return 0;
}

int Edr_Renderer_initialise(Kelda_Context *ctx) { return Renderer_initialiseCore(ctx); }

// Chains handed out by Renderer_getFillEffects point into this record and end with it. Clearing
// the slot makes a repeated call do nothing.
void Edr_Renderer_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || Render_slot(ctx)->renderer == nullptr) return;
  Pal_Mem_free(Render_slot(ctx)->renderer);
  Render_slot(ctx)->renderer = nullptr;
}

/* ---- records ----------------------------------------------------------------------------- */

void Renderer_initialiseOptions(Kelda_Context *ctx, Renderer_Options *o) {
  Pal_Properties *p = ctx->properties;
  *o = Renderer_Options{};
  // Fields that no property fills, such as previewResolution, keep the zero from the reset above;
  // flags also starts from zero and only gains bits below.
  o->boxQuality = Pal_Properties_getInt(ctx, p, "RendererQualityBox", 15);
  o->imageQuality = Pal_Properties_getInt(ctx, p, "RendererQualityImage", 15);
  o->pathQuality = Pal_Properties_getInt(ctx, p, "RendererQualityPath", 15);
  o->textQuality = Pal_Properties_getInt(ctx, p, "RendererQualityText", 15);
  o->uiQuality = Pal_Properties_getInt(ctx, p, "RendererQualityUi", 5);
  o->waQuality = Pal_Properties_getInt(ctx, p, "RendererQualityWa", 10);
  // With the default of 0, Renderer_getCost stops at the first visible object that costs anything
  // at all.
  o->costLimit = Pal_Properties_getInt(ctx, p, "RendererCostLimit", 0);
  o->costPath = Pal_Properties_getInt(ctx, p, "RendererCostPath", 377);
  o->costPathStroked = Pal_Properties_getInt(ctx, p, "RendererCostPathStroked", 993);
  o->costImage = Pal_Properties_getInt(ctx, p, "RendererCostImage", 237);
  o->costImageUncached = Pal_Properties_getInt(ctx, p, "RendererCostImageUncached", 0x10000);
  o->costGlyph = Pal_Properties_getInt(ctx, p, "RendererCostGlyph", 2);
  o->costGlyphUncached = Pal_Properties_getInt(ctx, p, "RendererCostGlyphUncached", 379);
  o->costUi = Pal_Properties_getInt(ctx, p, "RendererCostUi", 1000);
  // Values other than 1 and 2 leave both flags clear, and the two are never set together here.
  uint32_t partial = Pal_Properties_getInt(ctx, p, "PartialImageDecode", 0);
  if (partial == 1) o->flags |= Renderer_Flag_PartialDecode1;
  if (partial == 2) o->flags |= Renderer_Flag_PartialDecode2;
}

// The loops only ever add bits to flags, so a record that is reused keeps earlier reports until it
// is reset here.
void Renderer_initialiseInfo(Renderer_Info *info) {
  info->subsampled = 0;
  info->flags = 0;
}

const Wasp_Effect *Renderer_getFillEffects(Kelda_Context *ctx, int kind) {
  if (ctx == nullptr || Render_slot(ctx)->renderer == nullptr || kind < 1 || kind > 4) return nullptr;
  return &Render_slot(ctx)->renderer->effects[kind - 1];
}

int Renderer_testShutdown(Kelda_Context *ctx, const Renderer_Options *options) {
  if (options->flags & Renderer_Flag_NoShutdownTest) return 0;
  return Pal_Thread_testShutdown(ctx);
}

// Integer division makes steps of five: quality 4 gives 0, 5 gives 1, 10 gives 2, 15 gives 3, and
// 20 would give 4 but is capped at 3.
int32_t Renderer_flatness(const Renderer_Options *options, uint32_t quality) {
  if (options->flags & Renderer_Flag_Coarse) return 1;
  uint32_t f = quality * 3 / 15;
  return f > 3 ? 3 : (int32_t)f;
}

void Renderer_convertBoxToDoc(const Renderer_Target *target, const Wasp_Transform *transform,
                              BoundingBox *box) {
  const Wasp_Screen *s = target->screen;
  BoundingBox b = {0, 0, s->colour.width, s->colour.height};
  if (target->clip != nullptr) BoundingBox_intersect(&b, target->clip);
  // Pixels are taken relative to the target's origin, then widened by one on each side so that
  // rounding cannot cull an object at the very edge.
  int64_t e[4] = {(int64_t)b.x0 - target->originX - 1, (int64_t)b.y0 - target->originY - 1,
                  (int64_t)b.x1 - target->originX + 1, (int64_t)b.y1 - target->originY + 1};
  int64_t res = s->colour.resolution > 0 ? s->colour.resolution : 1;
  int32_t v[4];
  for (int i = 0; i < 4; i++) {
    // The product needs 64 bits, and the result is clamped before it is narrowed. At resolution 96
    // with origin 0, a width of 800 gives 801 * 65536 / 96 = 546816.
    int64_t q = e[i] * 65536 / res;
    v[i] = q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : (int32_t)q;
  }
  *box = {v[0], v[1], v[2], v[3]};
  // Without a transform the box stays in screen units, which then serve as document units.
  if (transform != nullptr) BoundingBox_transformInverse(box, transform);
}

/* ---- loops --------------------------------------------------------------------------------- */

int Renderer_renderDisplayList(Kelda_Context *ctx, Edr_Layout_StaticObject *first,
                               const BoundingBox *clip, const Wasp_Transform *transform,
                               Renderer_Target *target, Renderer_Options *options,
                               Renderer_Info *info) {
  int err = testShutdown(ctx, options);
  if (err != 0) return err;
  if (first == nullptr) return 0;
  BoundingBox area;
  if (!visibleArea(target, transform, clip, &area)) return 0;
  int countdown = ShutdownEvery;
  for (Edr_Layout_StaticObject *o = first; o != nullptr; o = o->next) {
    if (isHidden(o)) continue;
    // Comes before the culling, so an object outside the area is still reported; a hidden one is
    // not.
    report(o, info);
    if (!isVisible(o, &area)) continue;
    if (--countdown == 0) {
      countdown = ShutdownEvery;
      err = testShutdown(ctx, options);
    }
    // err is non-zero here only when the shut-down test just failed; the object is then not drawn,
    // and settle decides whether the walk ends.
    if (err == 0) err = o->kind->draw(ctx, o, &area, transform, target, options, info);
    err = settle(err);
    if (err != 0) return err;
  }
  return 0;
}

// A non-zero kindByte overrides the rules by kind. The eye offset e changes the result only when
// it is 0 or when kindByte is 255; the caller multiplies by it afterwards.
int32_t Renderer_getStereoDepth(const Edr_Layout_StaticObject *o, int32_t e, int decorations) {
  if (e == 0) return 0;
  int32_t d = 0;
  uint8_t c = o->kindByte;
  if (c != 0 && c != 255) {
    // 3 is the neutral value: 1 gives -10, 3 gives 0, 11 gives 40, and larger ones are clamped to
    // 40.
    d = 5 * (int32_t)c - 15;
  } else if (c == 255) {
    // A positive offset is itself the depth; a negative one is negated and divided by 100, so -250
    // gives 2.
    d = e > 0 ? e : -(e / 100);
  } else if (o->kind == LayoutObject_Text) {
    // The text part lies directly behind the header, so this cast holds only after the kind check
    // above.
    const Layout_TextPart *t = (const Layout_TextPart *)(o + 1);
    if (t->attrs != nullptr) {
      uint32_t style = t->attrs->decoration, level = t->attrs->level;
      if (style & 1) d += 6;
      if (style & 4) d -= 5;
      if (style & 2) d -= 5;
      uint32_t cls = (level >> 8) & 15;
      if (cls == 1) d += 8;
      if (cls == 2) d += 18;
      uint32_t n = level & 15;
      // Levels 1 to 8 lower the depth by 4 to 18; 0 and 9 to 15 leave it alone. Decoration bit 1
      // with class 2 and level 1 gives 6 + 18 - 4 = 20.
      if (n >= 1 && n <= 8) d -= (int32_t)(2 * n + 2);
    }
  } else if (o->kind == LayoutObject_Image || o->kind == LayoutObject_ImageUrl ||
             o->kind == LayoutObject_CompactPath) {
    d = -15;
  } else if (o->kind == LayoutObject_Path) {
    d = decorations ? -15 : 0;
  }
  // Applied to fixed depths too, but before the clamp: kindByte 20 gives 85, and a nudge of -5
  // still ends at 40.
  int nudge = (o->flags1 >> 3) & 3;
  if (nudge == 2) d += 5;
  if (nudge == 3) d -= 5;
  return clampDepth(d);
}

int Renderer_renderDisplayListStereo(Kelda_Context *ctx, Edr_Layout_StaticObject *first,
                                     const BoundingBox *clip, const Wasp_Transform *transform,
                                     Renderer_Target *target, Renderer_Options *options,
                                     Renderer_Info *info, int32_t e, int decorations) {
  int err = testShutdown(ctx, options);
  if (err != 0) return err;
  if (first == nullptr) return 0;
  alignas(16) uint8_t stack[StereoStackBytes];
  int32_t rotation = Wasp_Screen_getRotation(target->screen);
  for (Edr_Layout_StaticObject *o = first; o != nullptr; o = o->next) {
    if (isHidden(o)) continue;
    // The copy is shallow: pointers inside it still refer to the original's data, so only the
    // block itself is freed below.
    size_t size = Edr_Layout_StaticObject_getBaseSize(o);
    Edr_Layout_StaticObject *copy = (Edr_Layout_StaticObject *)stack;
    if (size > sizeof stack) {
      copy = (Edr_Layout_StaticObject *)Pal_Mem_malloc(size);
      if (copy == nullptr) {
        Error_setIgnoreErrOom();
        continue;
      }
    }
    memcpy(copy, o, size);
    // Started afresh for each object, since each has its own depth and shifts must not add up.
    Wasp_Transform shifted = transform != nullptr ? *transform : *Wasp_Transform_getId();
    // With e = 2 and depth -15, s is -30: tx falls by 30 on an unrotated screen, and ty rises by
    // 30 at rotation 1.
    int32_t s = e * Renderer_getStereoDepth(o, e, decorations);
    // The shift is along the display's x, turned with the content.
    if (rotation == 1)
      shifted.ty -= s;
    else if (rotation == 2)
      shifted.tx -= s;
    else if (rotation == -1)
      shifted.ty += s;
    else
      shifted.tx += s;
    // The shift changes the inverse mapping, so the visible area has to be worked out per object
    // rather than once as in Renderer_renderDisplayList.
    BoundingBox area;
    err = 0;
    if (visibleArea(target, &shifted, clip, &area)) {
      report(o, info);
      if (isVisible(copy, &area)) {
        err = testShutdown(ctx, options);
        // Set on the copy only; the caller's chain stays unchanged for the other eye.
        if (options->flags & Renderer_Flag_StereoEffect) copy->flags2 |= 4;
        if (err == 0) err = copy->kind->draw(ctx, copy, &area, &shifted, target, options, info);
        err = settle(err);
      }
    }
    // Freed before the error check, so that a shut-down does not leak the copy.
    if ((uint8_t *)copy != stack) Pal_Mem_free(copy);
    if (err != 0) return err;
  }
  return 0;
}

int Renderer_getCost(Kelda_Context *ctx, Edr_Layout_StaticObject *first, const BoundingBox *clip,
                     const Wasp_Transform *transform, Renderer_Target *target,
                     Renderer_Options *options, uint32_t *cost) {
  *cost = 0x10000;
  if (first == nullptr) return 0;
  BoundingBox area;
  if (!visibleArea(target, transform, clip, &area)) {
    *cost = 0;
    return 0;
  }
  uint32_t sum = 0;
  for (Edr_Layout_StaticObject *o = first; o != nullptr; o = o->next) {
    if (isHidden(o) || !isVisible(o, &area)) continue;
    uint32_t c = 0;
    int err = o->kind->cost(ctx, o, &area, transform, target, options, &c);
    // On failure the caller still gets the sum of the objects before this one.
    if (err != 0) {
      *cost = sum;
      return err;
    }
    sum += c;
    // Past the limit the sum is only a lower bound. With a limit of 1000 and objects costing 377
    // each, the third brings it to 1131 and the rest are not asked.
    if (sum > options->costLimit) break;
  }
  *cost = sum;
  return 0;
}

int Renderer_checkForVisibleObjects(Kelda_Context *, Edr_Layout_StaticObject *first,
                                    const BoundingBox *clip, const Wasp_Transform *transform,
                                    Renderer_Target *target) {
  if (first == nullptr) return 0;
  BoundingBox area;
  Renderer_convertBoxToDoc(target, transform, &area);
  // An empty clip is ignored here and the whole target area counts, whereas visibleArea would
  // treat it as nothing to draw.
  if (clip != nullptr && !isEmpty(clip)) BoundingBox_intersect(&area, clip);
  if (isEmpty(&area)) return 0;
  for (Edr_Layout_StaticObject *o = first; o != nullptr; o = o->next)
    if (!isHidden(o) && isVisible(o, &area)) return 1;
  return 0;
}

/* ---- helpers of the kind renderers ---------------------------------------------------------- */

int Renderer_createPathFromBox(Wasp_Path **path, const BoundingBox *box, int32_t resolution,
                               int32_t margin) {
  *path = nullptr;
  BoundingBox b = {box->x0 - margin, box->y0 - margin, box->x1 + margin, box->y1 + margin};
  Wasp_Path *p = nullptr;
  int err = Wasp_Path_create(&p, resolution);
  if (err != 0) return err;
  // The path reaches the caller, who then owns it, only once the box is in it; until then *path
  // stays null.
  err = Wasp_Path_box(p, &b);
  if (err != 0) {
    Wasp_Path_destroy(p);
    return err;
  }
  *path = p;
  return 0;
}

int Renderer_Image_getScaleQuality(int32_t sw, int32_t sh, int32_t dw, int32_t dh, int format,
                                   int suppress) {
  if (suppress != 0) return 0;
  // A grey plane (a picture's alpha, such as a stencil's) shrunk by taking
  // the nearest pixel drops lines thinner than the step: it is averaged.
  if (format == 1) return dw <= sw && dh <= sh && (dw < sw || dh < sh) ? 1 : 0;
  if (format != 5) return 0;
  // One axis enlarged beyond double is enough: a width of 100 drawn at 200 gives 1, at 201 gives
  // 2. The 64-bit product keeps large sizes from overflowing.
  if (2 * (int64_t)sw < dw || 2 * (int64_t)sh < dh) return 2;
  return 1;
}

void Renderer_getTileInfo(const BoundingBox *area, const BoundingBox *tile, int32_t *columns,
                          int32_t *rows, int32_t *firstX, int32_t *firstY) {
  *columns = *rows = *firstX = *firstY = 0;
  // An empty tile would also make the step zero, and the divisions below rely on a positive one.
  if (area == nullptr || tile == nullptr || isEmpty(area) || isEmpty(tile)) return;
  int64_t w = (int64_t)tile->x1 - tile->x0, h = (int64_t)tile->y1 - tile->y0;
  // The stepping loops, done in whole steps: the same edges, without a walk
  // whose length the boxes decide.
  auto ceilDiv = [](int64_t n, int64_t d) { return (n + d - 1) / d; };
  // Moves edge by whole steps to at most target and at least target - step; an edge already in
  // that range stays, so the first copy may merely touch the area. The conditions keep ceilDiv's
  // numerator positive, which its rounding needs.
  auto low = [&](int64_t edge, int64_t target, int64_t step) {
    if (edge < target - step) edge += ceilDiv(target - step - edge, step) * step;
    if (edge > target) edge -= ceilDiv(edge - target, step) * step;
    return edge;
  };
  auto high = [&](int64_t edge, int64_t target, int64_t step) {
    if (edge > target + step) edge -= ceilDiv(edge - target - step, step) * step;
    if (edge < target) edge += ceilDiv(target - edge, step) * step;
    return edge;
  };
  // For a tile from 0 to 10 and an area from 25 to 47, left becomes 20 and right 50: three
  // columns, the first at 20. Both edges move in whole steps, so the divisions below leave no
  // remainder.
  int64_t left = low(tile->x0, area->x0, w), top = low(tile->y0, area->y0, h);
  int64_t right = high(tile->x1, area->x1, w), bottom = high(tile->y1, area->y1, h);
  *columns = (int32_t)((right - left) / w);
  *rows = (int32_t)((bottom - top) / h);
  *firstX = (int32_t)left;
  *firstY = (int32_t)top;
}
