// The two page-turn transitions: one drags a corner of the outgoing page
// across the screen with the page flip; the high-quality one draws the
// incoming picture and curls the outgoing page away over it with the
// page-curl renderer. Both work from bitmaps only (the software path).
#include <math.h>

#include "libraries/pixelcores/fx_blit.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/transitions/page_curl.h"
#include "ui/animation/transitions/page_flip.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

/* ---- the page turn ------------------------------------------------------------------- */

struct PageTurn {
  // Draws into the private screen below, so turnDestroy releases the flip before the screen and
  // its bitmaps.
  PageFlip *flip;
  // The turned page is drawn into this private bitmap first, and present copies it to the drawing
  // context. targetAlpha stays null unless one of the two pictures has a mask.
  Wasp_Bitmap *target;
  Wasp_Bitmap *targetAlpha;
  int32_t width, height; // 24.8
  // The dragged corner in 24.8 pixels, before keepX and keepY mirror it. turnSkip advances these
  // fields step by step; turnSetProgress neither reads nor changes them.
  int32_t x, xStep, y, yVelocity, yAcceleration;
  Wasp_Screen *screen;
  int32_t reverse, keepY, keepX;
  FXCore *fx;
  int32_t outWidth, outHeight;
};

// turnCreate also calls this on a half-built state, where calloc has left the members not reached
// yet null.
void turnDestroy(void *data, Kelda_Context *) {
  PageTurn *t = (PageTurn *)data;
  if (t == nullptr) return;
  PageFlip_destroy(t->flip);
  Wasp_Screen_destroy(t->screen);
  Wasp_Bitmap_destroy(t->target);
  Wasp_Bitmap_destroy(t->targetAlpha);
  FXCore_finalise(t->fx);
  Pal_Mem_free(t);
}

// Builds the bitmap, alpha plane, screen, flip and context in that order, with rc stopping the
// chain at the first failure. The outgoing picture is the page that turns and the incoming one
// lies beneath it. Returns 16 for a null out, 8 for unusable input, 1 when the state cannot be
// allocated, or else the code of the step that failed; *out is then null.
int turnCreate(void **out, uint32_t parameter, int steps, const void *, Wasp_Bitmap *inBitmap,
               Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask, Gpu_Texture *,
               Gpu_Texture *, int inWidth, int inHeight, int outWidth, int outHeight,
               Kelda_Context *ctx) {
  if (out == nullptr) return 16;
  *out = nullptr;
  // Two steps are the minimum because half = steps / 2 is part of a divisor further down and would
  // be zero for a single step.
  if (inBitmap == nullptr || outBitmap == nullptr || steps < 2 ||
      !FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight))
    return 8;
  PageTurn *t = (PageTurn *)Pal_Mem_calloc(1, sizeof(PageTurn));
  if (t == nullptr) return 1;
  // Bit 0 reverses the turn, while bits 1 and 2 switch off keepY and keepX: parameter 5 reverses
  // the turn and mirrors x only.
  t->reverse = parameter & 1;
  t->keepY = !(parameter & 2);
  t->keepX = !(parameter & 4);
  t->outWidth = outWidth, t->outHeight = outHeight;
  int rc = Wasp_Bitmap_createMatching(&t->target, outBitmap);
  if (rc == 0 && (inMask != nullptr || outMask != nullptr))
    rc = Wasp_Bitmap_createMatching(&t->targetAlpha, outMask != nullptr ? outMask : inMask);
  if (rc == 0)
    rc = t->targetAlpha != nullptr
             ? Wasp_Screen_createBitmapAlpha(ctx, &t->screen, t->target, t->targetAlpha)
             : Wasp_Screen_createBitmap(ctx, &t->screen, t->target);
  if (rc == 0)
    rc = PageFlip_create(&t->flip, t->screen, outBitmap, outMask, inBitmap, inMask, 0xE0F0F0,
                         t->keepX, t->keepY, t->reverse);
  if (rc == 0 && (t->fx = FluxCommon_context()) == nullptr) rc = 8;
  if (rc != 0) {
    turnDestroy(t, ctx);
    return rc;
  }
  uint32_t w = (uint32_t)inWidth, h = (uint32_t)inHeight, s = (uint32_t)steps;
  t->width = (int32_t)(w << 8);
  t->height = (int32_t)(h << 8);
  // The corner travels from +width to -width, two page widths, hence 512 = 2 * 256 in 24.8. For w
  // = 100 and 10 steps this is 5120, or 20 pixels a step.
  t->xStep = (int32_t)(w * 512 / s);
  t->x = t->width;
  // turnSkip subtracts xStep, so the negated step carries x upward from -width to +width.
  if (t->reverse) t->x = -t->width, t->xStep = -t->xStep;
  t->y = t->height;
  uint32_t half = s / 2;
  // The vertical speed falls by one acceleration unit a step until mid-turn and then grows again.
  // With h = 100 and 10 steps, half is 5, the acceleration 25600 / 30 = 853 and the velocity 4 *
  // 853 = 3412. turnSkip lowers the velocity before its first use, so the first lift is 2559,
  // about 10 pixels.
  t->yAcceleration = (int32_t)(h * 256 / (half * (half + 1)));
  t->yVelocity = t->yAcceleration * (int32_t)(half - 1);
  *out = t;
  return 0;
}

// Any parameter word passes: the create functions mask out the bits they use and ignore the rest.
int acceptAll(uint32_t, const void *, Kelda_Context *) { return 1; }
int noProperties(void *, const void *, Kelda_Context *) { return 0; }

// Draws the turned page (the module's own screen) onto the drawing context.
void present(PageTurn *t, Unidisp_WaspContext *dc) {
  FXBuffer *target = FluxCommon_target(dc, t->outWidth, t->outHeight);
  // The wrapper is made anew for each frame and released below; the screen it wraps stays with the
  // turn.
  FXBuffer *page = target != nullptr ? Fx_Util_fxBufFromScreen(t->screen) : nullptr;
  if (page != nullptr) {
    FXCore_enableRenderBuffer(t->fx, 1);
    FluxCommon_blendSetUp(t->fx, target, page, nullptr);
    BoundingBox from, to;
    FluxCommon_bounds(page, &from);
    FluxCommon_bounds(target, &to);
    // Source and destination are both full bounds, so the page is scaled when the target has
    // another size.
    FXCore_FXBuffer_stretchBlt(t->fx, page, target, &from, &to, 255, 0);
  }
  FXCore_FXBuffer_destroy(page);
  FluxCommon_endFrame(t->fx, target);
}

// Places the corner directly from the 16.16 progress, without the step state. For a 100 by 80 page
// at p = 0x8000, e is 100, so x is 0; p * p - p is -0x4000, so d is -20 and y is 60. That is the
// highest lift, a quarter of the page height.
void turnSetProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  PageTurn *t = (PageTurn *)data;
  if (t == nullptr) return;
  int32_t b = t->width >> 8, c = t->height >> 8;
  int64_t d = 0, e;
  // Progress outside 0 to 0x10000 is pinned to the nearer end of the travel, where d stays 0 and
  // the corner lies on the page's bottom line.
  if (p < 0) {
    e = 0;
  } else if (p > 0x10000) {
    e = 2 * (int64_t)b;
  } else {
    e = ((int64_t)p * 2 * b) >> 16;
    d = ((int64_t)c * (fix16_mul(p, p) - p)) >> 16;
  }
  int64_t f = t->reverse ? e - b : b - e;
  // Mirroring is a reflection within the page: b - f for x, and c - (c + d) = -d for y.
  PageFlip_setPos(t->flip, (int32_t)(t->keepX ? f : b - f), (int32_t)(t->keepY ? c + d : -d));
  PageFlip_draw(t->flip);
  if (drawing != nullptr) present(t, (Unidisp_WaspContext *)drawing);
}

// Moves the corner one step and hands it to the flip without drawing. Returns 1 while the turn
// goes on and 0 once the corner has been put at its far end.
int turnSkip(void *data, Kelda_Context *) {
  PageTurn *t = (PageTurn *)data;
  if (t == nullptr) return 0;
  int32_t farEnd = t->reverse ? t->width : -t->width;
  // Computed in 64 bits so that a step past the far end cannot overflow before it is compared.
  int64_t x = (int64_t)t->x - t->xStep;
  bool passed = t->reverse ? x > farEnd : x < farEnd;
  int result = 1;
  if (!passed) {
    t->x = (int32_t)x;
    bool startSide = t->reverse ? x < 0 : x > 0;
    // On the starting side the velocity is lowered before it is used, and on the other side raised
    // after it is used, so the descent repeats the lifts in opposite order. x = 0 already counts
    // as the second half.
    if (startSide) {
      t->yVelocity -= t->yAcceleration;
      t->y -= t->yVelocity;
    } else {
      t->y += t->yVelocity;
      t->yVelocity += t->yAcceleration;
    }
    // Being back at the bottom line ends the turn whatever distance x has left, so x is put at the
    // far end together with y.
    if (t->y >= t->height) {
      t->y = t->height;
      t->x = farEnd;
      result = 0;
    }
  } else {
    t->x = farEnd;
    t->y = t->height;
    result = 0;
  }
  // The stored position stays unmirrored; mirroring is applied only to the copy passed on, and the
  // shift turns 24.8 into whole pixels.
  int32_t px = t->keepX ? t->x : t->width - t->x, py = t->keepY ? t->y : t->height - t->y;
  PageFlip_setPos(t->flip, px >> 8, py >> 8);
  return result;
}

// Steps first and draws afterwards, so the call that returns 0 has also drawn the final position.
int turnAdvance(void *data, Kelda_Context *ctx, void *drawing) {
  PageTurn *t = (PageTurn *)data;
  if (t == nullptr) return 0;
  int r = turnSkip(data, ctx);
  PageFlip_draw(t->flip);
  if (drawing != nullptr) present(t, (Unidisp_WaspContext *)drawing);
  return r;
}

/* ---- the high-quality page turn -------------------------------------------------------- */

struct PageTurnHQ {
  Fx_Pageturn *renderer;
  // Borrowed: hqDestroy does not free these bitmaps and hqDraw reads them for each frame, so they
  // must outlive the transition.
  Wasp_Bitmap *outBitmap, *outMask, *inBitmap, *inMask;
  int32_t inWidth, inHeight;
  int32_t steps, step;
  int32_t reverse;
  int32_t options[5]; // shadow x, shadow y, curl width, back colour, fade
  FXCore *fx;
  // A wrapper over the incoming bitmap and mask, owned here and reused for each frame.
  FXBuffer *in;
};

void hqDestroy(void *data, Kelda_Context *) {
  PageTurnHQ *t = (PageTurnHQ *)data;
  if (t == nullptr) return;
  Fx_Pageturn_destroy(t->renderer);
  FXCore_FXBuffer_destroy(t->in);
  FXCore_finalise(t->fx);
  Pal_Mem_free(t);
}

// The low nine bits of the parameter are the curl angle in degrees and bit 9 plays the turn
// backwards: 0x25A is 90 degrees reversed. Error codes follow turnCreate.
int hqCreate(void **out, uint32_t parameter, int steps, const void *extra, Wasp_Bitmap *inBitmap,
             Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask, Gpu_Texture *,
             Gpu_Texture *, int inWidth, int inHeight, int outWidth, int outHeight,
             Kelda_Context *ctx) {
  if (out == nullptr) return 16;
  *out = nullptr;
  if (inBitmap == nullptr || outBitmap == nullptr || steps < 2 ||
      !FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight) ||
      outBitmap->format != Pixel_Format_b5g6r5)
    return 8;
  PageTurnHQ *t = (PageTurnHQ *)Pal_Mem_calloc(1, sizeof(PageTurnHQ));
  if (t == nullptr) return 1;
  t->steps = steps;
  t->reverse = (parameter >> 9) & 1;
  t->outBitmap = outBitmap, t->outMask = outMask, t->inBitmap = inBitmap, t->inMask = inMask;
  t->inWidth = inWidth, t->inHeight = inHeight;
  // Without extra data the five options stay zero from calloc.
  if (extra != nullptr)
    for (int i = 0; i < 5; i++) t->options[i] = ((const int32_t *)extra)[i];
  // The squares are summed in 64 bits before the root. A 320 by 240 page gives 400, so the
  // renderer is created with 400 / 8 = 50.
  uint32_t diag = integerSqrt((uint32_t)((int64_t)inWidth * inWidth + (int64_t)inHeight * inHeight));
  float angle = (float)((parameter & 0x1FF) / 180.0 * M_PI);
  int rc = Fx_Pageturn_create((int32_t)(diag / 8), angle, (uint32_t)t->options[3], t->options[2],
                              t->options[0], t->options[1], t->options[4], &t->renderer);
  if (rc == 0) {
    t->fx = FluxCommon_context();
    t->in = t->fx != nullptr ? FluxCommon_wrap(inBitmap, inMask, nullptr, inWidth, inHeight) : nullptr;
    if (t->in == nullptr) rc = 8;
  }
  if (rc != 0) {
    hqDestroy(t, ctx);
    return rc;
  }
  *out = t;
  return 0;
}

// Replaces all five options at once, so properties must point to five integers. A null pointer
// leaves the current ones in force.
int hqSetProperties(void *data, const void *properties, Kelda_Context *) {
  PageTurnHQ *t = (PageTurnHQ *)data;
  if (t == nullptr || properties == nullptr) return 0;
  for (int i = 0; i < 5; i++) t->options[i] = ((const int32_t *)properties)[i];
  Fx_Pageturn_setOptions(t->renderer, (uint32_t)t->options[3], t->options[2], t->options[0],
                         t->options[1], t->options[4]);
  return 0;
}

// Draws one complete frame from p alone: the incoming picture inside the clip box, then the
// curling outgoing page over it. It keeps no state between frames.
void hqDraw(PageTurnHQ *t, int32_t p, Unidisp_WaspContext *dc) {
  if (dc == nullptr || dc->screen == nullptr) return;
  p = p < 0 ? 0 : p > 0x10000 ? 0x10000 : p;
  // Reversing flips the progress after clamping, so 0x4000 draws the 0xC000 frame and the curl
  // runs backwards.
  if (t->reverse) p = 0x10000 - p;
  Wasp_Screen *screen = dc->screen;
  int32_t W = screen->colour.width, H = screen->colour.height;
  int32_t ox = dc->originX, oy = dc->originY, w = t->outBitmap->width, h = t->outBitmap->height;
  Point offset;
  // Memory rows count from the bottom, so an unrotated page starts at H - h - oy: H = 480, h = 240
  // and oy = 40 give 200. With rotation 1 the page extends to the left of the origin, hence ox -
  // w.
  switch (Wasp_Screen_getRotation(screen)) {
    case 1: offset = {ox - w, H - h - oy}; break;
    case 2: offset = {W - ox, H - oy}; break;
    case -1: offset = {ox, H - oy}; break;
    default: offset = {ox, H - h - oy}; break;
  }
  BoundingBox clip = {0, 0, W, H};
  if (dc->clip != nullptr) {
    // Flipping the rows also swaps the two edges: rows 10 to 50 on a 480-row screen become 430 to
    // 470, which keeps y0 below y1.
    BoundingBox k = {dc->clip->x0, H - dc->clip->y1, dc->clip->x1, H - dc->clip->y0};
    BoundingBox_intersect(&clip, &k);
  }
  // Only the page's own box is drawn (and, on a screen with alpha, cleared).
  BoundingBox page = {offset.x, offset.y, offset.x + w, offset.y + h};
  BoundingBox_intersect(&clip, &page);
  // The incoming picture beneath, in the clip box only.
  FXBuffer *all = Fx_Util_fxBufFromScreen(screen);
  if (all == nullptr) return;
  // This clip confines both the clear and the blit below.
  all->clip = clip;
  bool hasAlpha = all->alphaBuffer != nullptr;
  if (hasAlpha) {
    FXCore_setRenderBufferClearColour(t->fx, 0);
    FXCore_setStencilClearValue(t->fx, 0);
    FXCore_FXBuffer_clear(t->fx, all, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
  }
  bool masks = t->inMask != nullptr || t->outMask != nullptr;
  FXCore_enableRenderBuffer(t->fx, 1);
  if (t->in->alphaBuffer != nullptr) {
    t->fx->flags |= FXCORE_BLEND;
    // A screen with its own alpha plane was just cleared, so colour and alpha are copied as they
    // are. Without one the picture is blended over what the screen already shows.
    t->fx->srcBlend = hasAlpha ? FXBlend_Src_One : FXBlend_Src_SrcAlpha;
    t->fx->dstBlend = hasAlpha ? FXBlend_Dst_Zero : FXBlend_Dst_OneMinusSrcAlpha;
  }
  // With a mask on either picture the incoming one fades in over the first quarter: p = 0x2000
  // gives 128 and 0x3FFF gives 255. Since p is already flipped, a reversed turn fades it out at
  // the end instead.
  int alpha = masks && p <= 0x3FFF ? p >> 6 : 255;
  BoundingBox inBox;
  FluxCommon_bounds(t->in, &inBox);
  FXCore_FXBuffer_bitBlt(t->fx, t->in, all, &inBox, offset.x, offset.y, alpha);
  // The context is kept for later frames, so the blend flag must not stay set for a picture
  // without alpha.
  t->fx->flags &= ~(uint32_t)FXCORE_BLEND;
  FXCore_FXBuffer_destroy(all);
  Wasp_Bitmap *alphaPlane =
      screen->alpha.pixels != nullptr && screen->alpha.format == Pixel_Format_g8 ? &screen->alpha : nullptr;
  Fx_Pageturn_renderAlpha(t->renderer, p, t->outBitmap, t->outMask, &screen->colour, alphaPlane,
                          &offset, &clip, alphaPlane != nullptr);
}

void hqSetProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  PageTurnHQ *t = (PageTurnHQ *)data;
  if (t != nullptr) hqDraw(t, p, (Unidisp_WaspContext *)drawing);
}

int hqAdvance(void *data, Kelda_Context *, void *drawing) {
  PageTurnHQ *t = (PageTurnHQ *)data;
  if (t == nullptr) return 0;
  if (t->step < t->steps) t->step++;
  // The step is widened before the shift, since step << 16 would overflow 32 bits from 65536 on.
  // Step 3 of 12 gives 0x4000, and the last step gives exactly 0x10000.
  hqDraw(t, (int32_t)(((uint64_t)t->step << 16) / (uint32_t)t->steps), (Unidisp_WaspContext *)drawing);
  return t->step < t->steps;
}

// Only the counter moves; the next hqAdvance derives its whole frame from it, so skipped frames
// need no drawing.
int hqSkip(void *data, Kelda_Context *) {
  PageTurnHQ *t = (PageTurnHQ *)data;
  if (t == nullptr) return 0;
  if (t->step < t->steps) t->step++;
  return t->step < t->steps;
}

} // namespace

// The entries are positional: create, destroy, parameter check, properties, advance, skip, set
// progress.
const FluxModule FluxTransition_pageTurnOps = {turnCreate, turnDestroy,  acceptAll,
                                               noProperties, turnAdvance, turnSkip,
                                               turnSetProgress};
const FluxModule FluxTransition_pageTurnHQOps = {hqCreate,        hqDestroy, acceptAll,
                                                 hqSetProperties, hqAdvance, hqSkip,
                                                 hqSetProgress};
