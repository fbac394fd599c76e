// Image fills: a picture tiled, placed or stretched as a nine-patch into
// the figure a node has set up, through the complex fills. Nodes that show
// one picture through one linear transform share a handle of the tree's
// handle cache and so its prepared fill caches. The decoded bitmaps are
// claimed from the image layer only while a fill is being prepared.
#include "libraries/display/tree/disptree_internal.h"

#include "libraries/images/async_image.h"
#include "libraries/images/image.h"
#include "libraries/images/complex_fill.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/colour_filter.h"

namespace {

// One draw's claim, shared by its colour and alpha fills.
struct ClaimRecord {
  Image_Handle *image;
  AsyncImage *async; // pixels from its current claim, which the caller holds
  Image_Claim *claim;
  int first, second;
  int expect, got; // the level the fill's transform is set for, and the one handed out
  Wasp_Bitmap *colour, *alpha;
  int count;
  int rightEye;
  int32_t resolution;            // the tree's, at which the fill's transform is expressed
  Wasp_Bitmap colourAt, alphaAt; // the claimed bitmaps restated at that resolution
};

// The fill's transform maps the claimed pixels into the tree's units
// whatever resolution the picture has of its own (the fill transform
// already holds it). A bitmap carrying another resolution would be scaled
// by it a second time (a decoded file's 72 or 96 against a tree's 0x10000
// units per inch blows one pixel up over the whole shape): the fills get
// the same pixels restated at the tree's resolution.
Wasp_Bitmap *atTreeResolution(Wasp_Bitmap *b, int32_t resolution, Wasp_Bitmap *copy) {
  if (!b || b->resolution == 0 || b->resolution == resolution)
    return b;
  *copy = *b;
  copy->ownsPixels = 0;
  copy->resolution = resolution;
  return copy;
}

void releaseAll(ClaimRecord *r) {
  if (r->claim && !r->async)
    Image_release(r->image, r->claim);
  r->claim = nullptr;
  r->colour = r->alpha = nullptr;
  r->count = 0;
}

int claimFill(void *data, Wasp_Bitmap **source, int isAlpha) {
  ClaimRecord *r = (ClaimRecord *)data;
  *source = nullptr;
  if (r->count == 0 && r->async) {
    int delivered = 0;
    int err = AsyncImage_getBitmaps(r->async, &delivered, &r->colour, &r->alpha);
    if (err || !delivered)
      r->colour = r->alpha = nullptr;
    r->got = 0;
    r->colour = atTreeResolution(r->colour, r->resolution, &r->colourAt);
    r->alpha = atTreeResolution(r->alpha, r->resolution, &r->alphaAt);
  } else if (r->count == 0) {
    Image_ClaimRange range = {(uint32_t)r->first, (uint32_t)r->second, 0};
    int status = 0;
    int err = Image_claim(r->image, Pixel_bestFormat(Pixel_Format_b5g6r5), Pixel_bestFormat(Pixel_Format_g8), &range,
                          nullptr, r->rightEye ? Image_Claim_RightEye : 0, nullptr, &r->colour, &r->alpha, &status,
                          &r->claim);
    if (err) {
      r->claim = nullptr;
      r->colour = r->alpha = nullptr;
      return err;
    }
    // The fill's transform was set for one level.
    r->got = (int)range.level;
    if (r->got != r->expect) {
      releaseAll(r);
      return DispTree_Error_NotDecoded;
    }
    r->colour = atTreeResolution(r->colour, r->resolution, &r->colourAt);
    r->alpha = atTreeResolution(r->alpha, r->resolution, &r->alphaAt);
  }
  if (isAlpha) {
    if (r->alpha)
      r->count++;
    else if (r->count == 0)
      releaseAll(r);
    *source = r->alpha;
    return 0;
  }
  if (!r->colour) {
    if (r->count == 0)
      releaseAll(r);
    return DispTree_Error_NotDecoded;
  }
  r->count++;
  *source = r->colour;
  return 0;
}

void releaseFill(void *data, Wasp_Bitmap *, int) {
  ClaimRecord *r = (ClaimRecord *)data;
  if (r->count > 0 && --r->count == 0)
    releaseAll(r);
}

void clearFigure(Wasp_Figure *figure) {
  figure->colourKind = Wasp_FigureSource_Constant;
  figure->colour.constant.format = Pixel_Format_r8g8b8x8;
  figure->colour.constant.value = 0;
  figure->alphaKind = Wasp_FigureSource_Constant;
  figure->alpha.constant.format = Pixel_Format_g8;
  figure->alpha.constant.value = 0;
  figure->plotter = nullptr;
}

} // namespace

int DispTree_Fill_getSharedHandle(DispTree_Cache *cache, uintptr_t source, const Wasp_Transform *transform,
                                  const uintptr_t *extra, DispTree_CacheHandle **handle) {
  uintptr_t key[4] = {(uintptr_t)(intptr_t)transform->a, (uintptr_t)(intptr_t)transform->b,
                      (uintptr_t)(intptr_t)transform->c, (uintptr_t)(intptr_t)transform->d};
  if (*handle && DispTree_Cache_compareHandle(*handle, source, key, extra))
    return 0;
  if (*handle)
    DispTree_Cache_releaseHandle(cache, *handle);
  *handle = DispTree_Cache_addHandle(cache, source, key, extra);
  return *handle ? 0 : Error_OutOfMemory;
}

namespace {

// Draws the figure filled with a plain image (claimed at the levels) or
// with the bitmaps of an asynchronous image's current claim (level 0).
int renderPicture(Kelda_Context *engine, Wasp_Figure *figure, const Wasp_Transform *transform, int opacity,
                  uint32_t imageFlags, Image_Handle *image, AsyncImage *async, uintptr_t source, int hasAlpha,
                  DispTree_Target *target, int32_t treeResolution, int first, int second, DispTree_Cache *cache,
                  DispTree_CacheHandle **handle, const DispTree_NinePatch *patch) {
  int err = 0;
  uintptr_t extra[6] = {};
  if (patch) {
    extra[0] = (uintptr_t)(intptr_t)patch->left;
    extra[1] = (uintptr_t)(intptr_t)patch->right;
    extra[2] = (uintptr_t)(intptr_t)patch->top;
    extra[3] = (uintptr_t)(intptr_t)patch->bottom;
    extra[4] = (uintptr_t)(intptr_t)patch->width;
    extra[5] = (uintptr_t)(intptr_t)patch->height;
  }
  if (DispTree_Fill_getSharedHandle(cache, source, transform, patch ? extra : nullptr, handle))
    return Error_OutOfMemory;
  // The fill maps the decoded bitmap's pixels, each 2^level image pixels,
  // so the level is fixed before drawing: the coarsest the caller allows,
  // or, when the image hands out another, that one in a second pass.
  int lo = first < 0 ? 0 : first > 3 ? 3 : first, hi = second < lo ? lo : second > 3 ? 3 : second;
  if (patch && (imageFlags & DispTree_ImageFlag_NinePatch))
    lo = hi = 0; // the nine-patch maps area units, not image pixels
  int expect = hi;
  const Wasp_Transform *given = transform;
  for (int pass = 0; pass < 2; pass++) {
  Wasp_Transform levelled = *given;
  levelled.a *= 1 << expect;
  levelled.b *= 1 << expect;
  levelled.c *= 1 << expect;
  levelled.d *= 1 << expect;
  transform = &levelled;
  int slot = Wasp_Screen_getStereoId(target->screen) == 0x40 ? 2 : 0;
  void **caches = DispTree_Cache_getHandleData(*handle);
  ClaimRecord record = {image, async, nullptr, lo, hi, expect, -1, nullptr, nullptr, 0, slot == 2, treeResolution, {}, {}};
  // Margins in the complex fill's order: start and end columns, end and
  // start rows.
  int32_t margins[4] = {};
  ComplexFill_TiledDesc colourTiled = {}, alphaTiled = {};
  ComplexFill_9PatchDesc colourPatch = {}, alphaPatch = {};
  if (patch && (imageFlags & DispTree_ImageFlag_NinePatch)) {
    margins[0] = patch->left;
    margins[1] = patch->right;
    margins[2] = patch->bottom;
    margins[3] = patch->top;
    ComplexFill_9PatchDesc *both[2] = {&colourPatch, &alphaPatch};
    for (ComplexFill_9PatchDesc *d : both) {
      d->claim = claimFill;
      d->release = releaseFill;
      d->userData = &record;
      d->nominalResolution = treeResolution;
      d->transform = transform;
      d->owner = engine;
      d->clip = target->clip;
      d->margins = margins;
      d->targetWidth = patch->width;
      d->targetHeight = patch->height;
    }
    colourPatch.handle = (ComplexFill_CacheHandle *)caches[slot];
    alphaPatch.handle = (ComplexFill_CacheHandle *)caches[slot + 1];
    figure->colourKind = Wasp_FigureSource_Provider;
    figure->colour.provider = {ComplexFill_Bitmap9Patch_create, ComplexFill_Bitmap9Patch_destroy, &colourPatch};
    if (hasAlpha) {
      figure->alphaKind = Wasp_FigureSource_Provider;
      figure->alpha.provider = {ComplexFill_Alpha9Patch_create, ComplexFill_Alpha9Patch_destroy, &alphaPatch};
    }
  } else {
    ComplexFill_TiledDesc *both[2] = {&colourTiled, &alphaTiled};
    for (ComplexFill_TiledDesc *d : both) {
      d->claim = claimFill;
      d->release = releaseFill;
      d->userData = &record;
      d->nominalResolution = treeResolution;
      d->transform = transform;
      d->owner = engine;
      d->tileMode = 0;
      // A tree whose units are not the screen's pixels (the controls' trees
      // count 0x10000 units per inch) reaches the screen at its resolution
      // over the tree's.
      d->useResolution = target->screen->colour.resolution != treeResolution;
      d->flags = (imageFlags & DispTree_ImageFlag_Scaling) ? 1 : 4;
      d->clip = target->clip;
    }
    colourTiled.handle = (ComplexFill_CacheHandle *)caches[slot];
    alphaTiled.handle = (ComplexFill_CacheHandle *)caches[slot + 1];
    figure->colourKind = Wasp_FigureSource_Provider;
    figure->colour.provider = {ComplexFill_BitmapTiled_create, ComplexFill_BitmapTiled_destroy, &colourTiled};
    if (hasAlpha) {
      figure->alphaKind = Wasp_FigureSource_Provider;
      figure->alpha.provider = {ComplexFill_AlphaTiled_create, ComplexFill_AlphaTiled_destroy, &alphaTiled};
    }
  }
  if (!hasAlpha) {
    figure->alphaKind = Wasp_FigureSource_Constant;
    figure->alpha.constant.format = Pixel_Format_g8;
    figure->alpha.constant.value = (uint32_t)(opacity > 255 ? 255 : opacity);
  }
  figure->plotter = nullptr;
  Unidisp_WaspContext dc = {};
  dc.screen = target->screen;
  dc.clip = target->clip;
  dc.originX = target->originX;
  dc.originY = target->originY;
  // A picture's own alpha is scaled by the opacity through an alpha tint.
  int16_t tint[2];
  Wasp_Effect tintLink;
  err = Wasp_Figure_display(figure, nullptr, hasAlpha ? Wasp_Effect_opacityTint(opacity, tint, &tintLink) : nullptr,
                            &dc);
  // Whatever the fills kept goes back into the shared handle.
  int nine = patch && (imageFlags & DispTree_ImageFlag_NinePatch);
  caches[slot] = nine ? (void *)colourPatch.handle : (void *)colourTiled.handle;
  if (hasAlpha)
    caches[slot + 1] = nine ? (void *)alphaPatch.handle : (void *)alphaTiled.handle;
  releaseAll(&record);
  clearFigure(figure);
  if (pass == 0 && err == DispTree_Error_NotDecoded && record.got >= 0 && record.got != expect) {
    lo = hi = expect = record.got;
    continue;
  }
  break;
  }
  return err;
}

} // namespace

int DispTree_Fill_renderImage(Kelda_Context *engine, Wasp_Figure *figure, const Wasp_Transform *transform,
                              int opacity, uint32_t imageFlags, Image_Handle *image, DispTree_Target *target,
                              int32_t treeResolution, int first, int second, DispTree_Cache *cache,
                              DispTree_CacheHandle **handle, const DispTree_NinePatch *patch, int *transparent) {
  if (transparent)
    *transparent = 0;
  if (!engine || !figure || !transform || !image || !target || !target->screen || !cache || !handle)
    return Error_MissingArgument;
  if (opacity <= 0)
    return 0;
  uint32_t flags = 0;
  int err = Image_getInfo(image, nullptr, nullptr, &flags);
  if (err)
    return err;
  int hasAlpha = (flags & Image_Status_Alpha) != 0;
  if (transparent)
    *transparent = hasAlpha;
  return renderPicture(engine, figure, transform, opacity, imageFlags, image, nullptr,
                       (uintptr_t)(intptr_t)Image_getId(image), hasAlpha, target, treeResolution, first, second,
                       cache, handle, patch);
}

int DispTree_Fill_renderAsyncImage(Kelda_Context *engine, Wasp_Figure *figure, const Wasp_Transform *transform,
                                   int opacity, uint32_t imageFlags, AsyncImage *image, uintptr_t source,
                                   int hasAlpha, DispTree_Target *target, int32_t treeResolution,
                                   DispTree_Cache *cache, DispTree_CacheHandle **handle) {
  if (!engine || !figure || !transform || !image || !target || !target->screen || !cache || !handle)
    return Error_MissingArgument;
  if (opacity <= 0)
    return 0;
  return renderPicture(engine, figure, transform, opacity, imageFlags & ~(uint32_t)DispTree_ImageFlag_NinePatch,
                       nullptr, image, source, hasAlpha, target, treeResolution, 0, 0, cache, handle, nullptr);
}

void DispTree_NinePatch_fit(int32_t *left, int32_t *right, int32_t area) {
  int64_t excess = (int64_t)*left + *right - area;
  if (excess <= 0)
    return;
  int32_t half = (int32_t)(excess / 2);
  *left -= half;
  *right -= (int32_t)(excess - half);
  if (*left < 0) {
    *right += *left;
    *left = 0;
  }
  if (*right < 0) {
    *left += *right;
    *right = 0;
  }
}

int DispTree_NinePatch_quads(const DispTree_NinePatch *patch, int32_t imageWidth, int32_t imageHeight,
                             int32_t textureWidth, int32_t textureHeight, DispTree_Quad *quads, int capacity,
                             int *count) {
  if (!count)
    return Error_MissingArgument;
  *count = 0;
  if (!patch || imageWidth <= 0 || imageHeight <= 0 || textureWidth <= 0 || textureHeight <= 0 || patch->width <= 0 ||
      patch->height <= 0)
    return Error_MissingArgument;
  // One axis at a time: the spans of positions and of image pixels.
  struct Span {
    float p0, p1, t0, t1;
  };
  enum { MaxSpans = 4096 };
  auto axis = [](int32_t start, int32_t end, int32_t area, int32_t image, Span *spans, int *n) -> int {
    start = start < 0 ? 0 : start > image ? image : start;
    end = end < 0 ? 0 : end > image - start ? image - start : end;
    int32_t a = start, b = end;
    DispTree_NinePatch_fit(&a, &b, area);
    int32_t middle = image - start - end; // the image's middle band
    int32_t fill = area - a - b;          // the area the band covers
    *n = 0;
    if (a > 0)
      spans[(*n)++] = {0, (float)a, 0, (float)start};
    if (fill > 0) {
      if (middle < 1) {
        // The insets cover the image: its last pixel column of the start
        // inset is stretched over the middle.
        int32_t at = start > 0 ? start - 1 : 0;
        spans[(*n)++] = {(float)a, (float)(a + fill), (float)at, (float)(at + 1)};
      } else if (middle == 1 && start != 1 && end != 1) {
        spans[(*n)++] = {(float)a, (float)(a + fill), (float)start, (float)(start + 1)};
      } else {
        int64_t copies = ((int64_t)fill + middle - 1) / middle;
        if (copies > MaxSpans - 2)
          return Error_OutOfMemory;
        for (int64_t i = 0; i < copies; i++) {
          int32_t p0 = a + (int32_t)(i * middle);
          int32_t p1 = p0 + middle > a + fill ? a + fill : p0 + middle;
          spans[(*n)++] = {(float)p0, (float)p1, (float)start, (float)(start + (p1 - p0))};
        }
      }
    }
    if (b > 0)
      spans[(*n)++] = {(float)(area - b), (float)area, (float)(image - end), (float)image};
    return 0;
  };
  Span *xs = (Span *)Pal_Mem_malloc(sizeof(Span) * MaxSpans * 2);
  if (!xs)
    return Error_OutOfMemory;
  Span *ys = xs + MaxSpans;
  int nx = 0, ny = 0;
  int err = axis(patch->left, patch->right, patch->width, imageWidth, xs, &nx);
  if (err == 0)
    err = axis(patch->top, patch->bottom, patch->height, imageHeight, ys, &ny);
  if (err == 0) {
    *count = nx * ny;
    if (quads && *count > capacity)
      err = Error_OutOfMemory;
  }
  if (err == 0 && quads) {
    int k = 0;
    // Rows from the top of the area (y down in the image), positions y up.
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        DispTree_Quad &q = quads[k++];
        q.x0 = xs[i].p0;
        q.x1 = xs[i].p1;
        q.y1 = (float)patch->height - ys[j].p0;
        q.y0 = (float)patch->height - ys[j].p1;
        q.u0 = xs[i].t0 / (float)textureWidth;
        q.u1 = xs[i].t1 / (float)textureWidth;
        q.v0 = ys[j].t0 / (float)textureHeight;
        q.v1 = ys[j].t1 / (float)textureHeight;
      }
  }
  Pal_Mem_free(xs);
  return err;
}

void DispTree_setupQuad(const DispTree_Quad *quad, float *vertices) {
  // Two triangles of (x, y, z, u, v); v counts from the texture's top row,
  // as the GPU layer uploads pictures.
  const float xs[6] = {quad->x0, quad->x1, quad->x0, quad->x1, quad->x0, quad->x1};
  const float ys[6] = {quad->y0, quad->y0, quad->y1, quad->y0, quad->y1, quad->y1};
  const float us[6] = {quad->u0, quad->u1, quad->u0, quad->u1, quad->u0, quad->u1};
  // The image's top row (v0) is at the quad's top edge (y1).
  const float vs[6] = {quad->v1, quad->v1, quad->v0, quad->v1, quad->v0, quad->v0};
  for (int i = 0; i < 6; i++) {
    float *v = vertices + i * 5;
    v[0] = xs[i];
    v[1] = ys[i];
    v[2] = 0;
    v[3] = us[i];
    v[4] = vs[i];
  }
}
