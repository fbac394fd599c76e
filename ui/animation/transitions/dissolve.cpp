// The dissolve transition: the incoming picture fades in over the outgoing
// one, optionally under water ripples.
#include "libraries/pixelcores/convolve.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/animation/transitions/ripple.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

// Owns the FX core, the three buffers and the ripple, which destroy releases. The level is the one
// record of progress: it stays within 0 to 0xFF0000, and draw derives the alpha from its upper
// half.
struct Dissolve {
  FXCore *fx;
  FXBuffer *out;
  FXBuffer *in;
  uint32_t level; // alpha × 65536
  uint32_t step;
  int32_t alpha;
  FXBuffer *rippleBuffer;
  FX_Ripple *ripple;
  int32_t outWidth, outHeight;
  Wasp_Bitmap *inBitmap, *outBitmap; // borrowed; null on the GPU path
  int32_t tablesAlpha;               // the alpha the mixing tables hold, -1 for none
  int32_t tables[128];
};

// Mixes the two opaque pictures into the drawing buffer at the alpha with
// exact per-channel weights; false when the buffer or the pictures do not
// allow it (the FX blit then mixes them).
bool mixExactly(Dissolve *d, FXBuffer *drawing) {
  // The mix covers whole pictures without scaling or clipping, so the sizes must agree and the
  // clip must take in the entire buffer.
  if (d->inBitmap == nullptr || d->outBitmap == nullptr || drawing->width != d->outWidth ||
      drawing->height != d->outHeight || d->inBitmap->width != d->outWidth ||
      d->inBitmap->height != d->outHeight || d->inBitmap->format != Pixel_Format_b5g6r5 ||
      d->outBitmap->format != Pixel_Format_b5g6r5 || drawing->clip.x0 > 0 || drawing->clip.y0 > 0 ||
      drawing->clip.x1 < drawing->width || drawing->clip.y1 < drawing->height)
    return false;
  Wasp_Bitmap *dst = Fx_Util_bitmapFromFxBuf(drawing);
  if (dst == nullptr) return false;
  if (d->tablesAlpha != d->alpha) {
    // Weight of the incoming picture, rounded: alpha / 255 in 16.16.
    int64_t x = ((int64_t)d->alpha * 0x10000 + 127) / 255;
    // The half is added to the outgoing table alone, so a pair of entries rounds once. At alpha
    // 128 the weight is 32897, and for the channel value 31 the entries 1044577 and 1019807 add up
    // to 31.5 in 16.16.
    for (int32_t i = 0; i < 64; i++) {
      d->tables[i] = (int32_t)(((int64_t)i << 16) - i * x + 0x8000);
      d->tables[64 + i] = (int32_t)(i * x);
    }
    d->tablesAlpha = d->alpha;
  }
  Blend_Tables t = {d->tables, d->tables + 64};
  Blend_b5g6r5(&t, d->outBitmap, d->inBitmap, dst);
  Wasp_Bitmap_destroy(dst);
  return true;
}

// Also called by create on a half-built object, whose unset members are still null from calloc.
// The ripple goes before the buffer it was made on, and the FX core goes last.
void destroy(void *data, Kelda_Context *) {
  Dissolve *d = (Dissolve *)data;
  if (d == nullptr) return;
  FX_Ripple_finalise(d->ripple);
  FXCore_FXBuffer_destroy(d->rippleBuffer);
  FXCore_FXBuffer_destroy(d->in);
  FXCore_FXBuffer_destroy(d->out);
  FXCore_finalise(d->fx);
  Pal_Mem_free(d);
}

// Returns 16 for a null out, 1 when memory is exhausted, and 8 for bad sizes or when a buffer or
// the ripple cannot be made. After a failure with a valid out, *out is null and nothing is left
// for the caller to free.
int create(void **out, uint32_t parameterWord, int steps, const void *, Wasp_Bitmap *inBitmap,
           Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask,
           Gpu_Texture *inTexture, Gpu_Texture *outTexture, int inWidth, int inHeight,
           int outWidth, int outHeight, Kelda_Context *ctx) {
  int32_t parameter = (int32_t)parameterWord;
  (void)parameter;
  if (out == nullptr) return 16;
  *out = nullptr;
  if (!FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight)) return 8;
  Dissolve *d = (Dissolve *)Pal_Mem_calloc(1, sizeof(Dissolve));
  if (d == nullptr) return 1;
  d->outWidth = outWidth;
  d->outHeight = outHeight;
  d->tablesAlpha = -1;
  // The bitmaps are kept only without textures and masks; otherwise they stay null and mixExactly
  // declines.
  if (inTexture == nullptr && outTexture == nullptr && inMask == nullptr && outMask == nullptr)
    d->inBitmap = inBitmap, d->outBitmap = outBitmap;
  d->fx = FluxCommon_context();
  // Each step runs only if the one before succeeded, so the single test of d->in below catches all
  // three failures.
  if (d->fx != nullptr) d->out = FluxCommon_wrap(outBitmap, outMask, outTexture, outWidth, outHeight);
  if (d->out != nullptr) d->in = FluxCommon_wrap(inBitmap, inMask, inTexture, inWidth, inHeight);
  if (d->in == nullptr) {
    destroy(d, ctx);
    return 8;
  }
  // The step is at least one whole alpha unit. Ten steps give 1671168, or 25.5 units a frame; 500
  // steps would give 33423, which is raised to 65536 and finishes in 255 frames.
  uint32_t s = steps > 0 ? 0xFF0000u / (uint32_t)steps : 0xFF0000u;
  d->step = s < 0x10000 ? 0x10000 : s;
  if (parameter & 1) {
    unsigned planes = (inMask != nullptr || outMask != nullptr) ? 5 : 1;
    if (!FXCore_FXBuffer_create(&d->rippleBuffer, outWidth, outHeight, 0, planes) ||
        (d->ripple = FX_Ripple_init(d->fx, d->rippleBuffer, 1)) == nullptr) {
      destroy(d, ctx);
      return 8;
    }
    for (int i = 0; i < 250; i++) FX_Ripple_addPoint(d->ripple, -1, -1, 5, 500);
  }
  *out = d;
  return 0;
}

// Accepts 0 for the plain fade and 1 for the fade with ripples.
int checkParameters(uint32_t parameter, const void *, Kelda_Context *) {
  return parameter < 2;
}

int setProperties(void *, const void *, Kelda_Context *) { return 0; }

// The GPU frame: the outgoing picture, then the incoming one over it at the
// alpha (no ripple).
void drawGpu(Dissolve *d, FluxGpuFrame *g) {
  BoundingBox outBox, inBox;
  FluxCommon_bounds(d->out, &outBox);
  FluxCommon_bounds(d->in, &inBox);
  if (d->alpha < 255) FluxGpu_stretch(g, d->out, &outBox, &outBox, 255, nullptr);
  FluxGpu_stretch(g, d->in, &inBox, &outBox, d->alpha, nullptr);
  FluxGpu_end(g);
}

void draw(Dissolve *d, int32_t v, Unidisp_WaspContext *dc) {
  if (dc == nullptr) return;
  uint32_t a = d->level >> 16;
  d->alpha = a > 255 ? 255 : (int32_t)a;
  FluxGpuFrame g;
  if (FluxGpu_begin(&g, dc, d->outWidth, d->outHeight)) {
    drawGpu(d, &g);
    return;
  }
  FXBuffer *target = FluxCommon_target(dc, d->outWidth, d->outHeight);
  if (target == nullptr) return;
  // With ripples the mix goes into their own buffer, and FX_Ripple_apply carries it to the target
  // at the end.
  FXBuffer *drawing = d->ripple != nullptr ? d->rippleBuffer : target;
  FXCore_enableRenderBuffer(d->fx, 1);
  FXCore_enableStencilBuffer(d->fx, 0);
  BoundingBox box;
  FluxCommon_bounds(d->out, &box);
  BoundingBox inBox;
  FluxCommon_bounds(d->in, &inBox);
  if (d->in->alphaBuffer != nullptr || d->out->alphaBuffer != nullptr) {
    d->fx->flags |= FXCORE_BLEND;
    d->fx->srcBlend = FXBlend_Src_SrcAlpha;
    d->fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
    // Both blits below blend with what the buffer holds, so one with an alpha plane is emptied
    // first, or the previous frame would show through.
    if (drawing->alphaBuffer != nullptr) {
      FXCore_setRenderBufferClearColour(d->fx, 0);
      FXCore_FXBuffer_clear(d->fx, drawing, FXBUFFER_COLOUR | FXBUFFER_ALPHA);
    }
    FXCore_FXBuffer_stretchBlt(d->fx, d->out, drawing, &box, &box, 255 - d->alpha, 0);
    FXCore_FXBuffer_stretchBlt(d->fx, d->in, drawing, &inBox, &box, d->alpha, 0);
  } else if (d->alpha < 255 && mixExactly(d, drawing)) {
    // mixed
  } else if (d->alpha < 255) {
    // For opaque pictures the outgoing one goes down at full strength and the incoming one is
    // blended over it.
    FXCore_FXBuffer_stretchBlt(d->fx, d->out, drawing, &box, &box, 255, 0);
    FXCore_FXBuffer_stretchBlt(d->fx, d->in, drawing, &inBox, &box, d->alpha, 0);
  } else {
    // The last frame: the incoming picture alone.
    FXCore_FXBuffer_stretchBlt(d->fx, d->in, drawing, &inBox, &box, 255, 0);
  }
  if (d->ripple != nullptr) FX_Ripple_apply(d->fx, d->ripple, target, 2, v, 1, 1);
  FluxCommon_endFrame(d->fx, target);
}

int progress(void *data, int32_t p, Unidisp_WaspContext *dc) {
  Dissolve *d = (Dissolve *)data;
  if (d == nullptr) return 0;
  // The product peaks at 0x10000 × 255 = 0xFF0000, so it fits 32 bits. Halfway, 0x8000 gives alpha
  // 127.
  d->level = p < 0 ? 0 : p <= 0x10000 ? (uint32_t)p * 255 : 0xFF0000;
  draw(d, p, dc);
  return p != 0x10000;
}

// Moves the level on by one step, holding it at 0xFF0000, and returns 0 once the end is reached.
// The sum is taken in 64 bits, so it cannot wrap before the clamp.
int stepLevel(Dissolve *d) {
  uint64_t next = (uint64_t)d->level + d->step;
  d->level = next > 0xFF0000 ? 0xFF0000 : (uint32_t)next;
  return next < 0xFF0000;
}

int advance(void *data, Kelda_Context *, void *drawing) {
  Unidisp_WaspContext *dc = (Unidisp_WaspContext *)drawing;
  Dissolve *d = (Dissolve *)data;
  if (d == nullptr) return 0;
  int more = stepLevel(d);
  // Dividing by 255 turns the level back into the 16.16 progress that progress passes: 0xFF0000
  // becomes 0x10000.
  draw(d, (int32_t)(d->level / 255), dc);
  return more;
}

// Moves the level as advance does but draws no frame. A ripple is still applied, on its own
// buffer, with the progress from before the step.
int skip(void *data, Kelda_Context *) {
  Dissolve *d = (Dissolve *)data;
  if (d == nullptr) return 0;
  if (d->ripple != nullptr)
    FX_Ripple_apply(d->fx, d->ripple, d->rippleBuffer, 2, (int32_t)(d->level / 255), 1, 0);
  return stepLevel(d);
}

// Overwrites the shared level, so a later advance carries on from this position.
void setProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  progress(data, p, (Unidisp_WaspContext *)drawing);
}

} // namespace

const FluxModule FluxTransition_dissolveOps = {create,  destroy, checkParameters,
                                                      setProperties, advance, skip,
                                                      setProgress};
