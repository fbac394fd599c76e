#include "libraries/images/image_internal.h"
#include "libraries/images/images_slot.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/rasteriser/squim.h"

int Image_Internal_getScaleQuality(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                                   int32_t targetHeight, int format) {
  // A grey plane (a picture's alpha, such as a stencil's) shrunk by taking
  // the nearest pixel drops lines thinner than the step: it is averaged.
  if (format == Pixel_Format_g8)
    return targetWidth <= sourceWidth && targetHeight <= sourceHeight &&
                   (targetWidth < sourceWidth || targetHeight < sourceHeight)
               ? 1
               : 0;
  if (format != Pixel_Format_b5g6r5) return 0;
  return targetWidth > 2 * sourceWidth || targetHeight > 2 * sourceHeight ? 2 : 1;
}

namespace {

bool sameTransform(const Image_Bitmaps *e, const Image_Transform &b) {
  if (!e->hasTransform) return false;
  const Image_Transform &a = e->transform;
  return a.width == b.width && a.height == b.height && a.reserved == b.reserved && a.x0 == b.x0 && a.y0 == b.y0 &&
         a.x1 == b.x1 && a.y1 == b.y1;
}

int32_t halve(int32_t side) { return (int32_t)(((int64_t)side + 1) / 2); }

// Levels the decoded size can be halved to while staying at least the
// target's size.
uint32_t preferredLevel(const Image_Imdec *i, const Image_Transform *t) {
  uint32_t p = 0;
  int32_t w = i->width, h = i->height;
  for (;;) {
    int32_t hw = halve(w), hh = halve(h);
    if ((hw == w && hh == h) || hw < t->width || hh < t->height) return p;
    w = hw;
    h = hh;
    p++;
  }
}

// The first level whose bitmap (and alpha, once a decoder said the picture
// has one) fit the full-decode budget: the smaller of the threshold and half
// the image cache's maximum, as what is kept ends up in the cache.
uint32_t fittingLevel(const Image_Imdec *i, int bitmapFormat, int alphaFormat) {
  Image_System *s = Image_getSystem(i->ctx);
  int64_t budget = s->cachedFullDecodeThreshold;
  if (Images_slot(i->ctx)->imageCache != nullptr) {
    size_t cacheMax = 0;
    ImageCache_getMaxSize(i->ctx, &cacheMax);
    if ((uint64_t)cacheMax / 2 < (uint64_t)budget) budget = (int64_t)(cacheMax / 2);
  }
  if (budget < 1024) return 0x7FFFFFFF;
  int32_t w = i->width, h = i->height;
  for (uint32_t level = 0; level < 32; level++) {
    int64_t size = (int64_t)h * (int64_t)Wasp_Bitmap_naturalStride(w, bitmapFormat);
    if ((i->status & Image_Status_Alpha) && i->alphaReported)
      size += (int64_t)h * (int64_t)Wasp_Bitmap_naturalStride(w, alphaFormat);
    if (size <= budget) return level;
    int32_t hw = halve(w), hh = halve(h);
    if (hw == w && hh == h) return level;
    w = hw;
    h = hh;
  }
  return 31;
}

// Decodes entry at a level in [lo, hi] in this thread, or, with a target,
// the part of the picture scaling to the target needs (a decoder that
// cannot serve a target decodes the whole picture from level lo on); the
// instance takes its next state. 0 with or without bitmaps, or the pass's
// error; *outOfMemory (may be null) says the pass ran out of memory at every
// level it tried (the condition itself is dropped).
int decodeInto(Image_Imdec *i, Image_Bitmaps *entry, uint32_t lo, uint32_t hi, const Image_Transform *target,
               int dynamic, int *outOfMemory = nullptr) {
  int kind = 0, oom = 0;
  int start = lo > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)lo;
  int maxLevel = hi > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)hi;
  int err = Image_Internal_processFile(i->ctx, i, &kind, start, maxLevel, entry, 0, target, dynamic, &oom);
  i->current = nullptr; // the entry may be the claim's own temporary one
  if (oom) Error_setIgnoreErrOom();
  if (outOfMemory != nullptr) *outOfMemory = oom;
  i->state = i->nextState;
  if (err != 0 || i->state == Image_State_Failed || oom) Image_Bitmaps_cleanupBitmaps(entry);
  return err;
}

// Scales the transform's sub-box of source into the derived entry. A source
// with a transform holds only the part (its transform's sub-box) of a
// picture of its transform's size.
int scaleInto(Image_Imdec *i, const Image_Bitmaps *source, Image_Bitmaps *derived, const Image_Transform *t,
              bool wantBitmap, bool wantAlpha) {
  Image_Bitmaps_cleanupBitmaps(derived);
  int32_t w = t->x1 - t->x0, h = t->y1 - t->y0;
  if (w <= 0 || h <= 0 || t->width <= 0 || t->height <= 0) return Error_BadArgument;
  // The caller's boxes have y growing downwards; the scaler takes row-up boxes.
  BoundingBox box = {t->x0, t->height - t->y1, t->x1, t->height - t->y0};
  BoundingBox held = {0, 0, 0, 0};
  const Image_Transform &st = source->transform;
  if (source->hasTransform) held = {st.x0, st.height - st.y1, st.x1, st.height - st.y0};
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  int err = 0;
  const Wasp_Bitmap *parts[2] = {wantBitmap ? source->bitmap : nullptr, wantAlpha ? source->alpha : nullptr};
  Wasp_Bitmap **outs[2] = {&bitmap, &alpha};
  for (int k = 0; k < 2 && err == 0; k++) {
    const Wasp_Bitmap *from = parts[k];
    if (from == nullptr) continue;
    const int32_t fullWidth = source->hasTransform ? st.width : from->width;
    const int32_t fullHeight = source->hasTransform ? st.height : from->height;
    err = Wasp_Bitmap_create(outs[k], w, h, from->format, from->resolution);
    if (err == 0)
      err = Wasp_Bitmap_scaleSubarea(i->ctx, fullWidth, fullHeight, source->hasTransform ? &held : nullptr, from,
                                     t->width, t->height, &box, *outs[k],
                                     Image_Internal_getScaleQuality(fullWidth, fullHeight, t->width, t->height,
                                                                    from->format));
  }
  if (err != 0) {
    Wasp_Bitmap_destroy(bitmap);
    Wasp_Bitmap_destroy(alpha);
    return err;
  }
  Image_Bitmaps_setBitmaps(derived, bitmap, alpha);
  derived->level = source->level;
  Image_Bitmaps_setTransform(derived, t);
  derived->generation = i->generation;
  return 0;
}

// A view (no pixels of its own) of one eye's half of a side-by-side
// pair; null with 0 for an empty half.
int eyeView(const Wasp_Bitmap *pair, bool right, Wasp_Bitmap **view) {
  *view = nullptr;
  if (pair == nullptr) return 0;
  int32_t half = pair->width / 2;
  int32_t x0 = right ? half : 0, x1 = right ? pair->width : half;
  if (x1 <= x0 || pair->height <= 0) return 0;
  int err = Wasp_Bitmap_createEmpty(view);
  if (err != 0) return err;
  Wasp_Bitmap_alterFromPaddedBlock(*view, x1 - x0, pair->height, pair->format, pair->resolution,
                                   Wasp_Bitmap_pixelAt(pair, x0, 0), pair->stride);
  return 0;
}

void colTransWords(const Wasp_ColTrans *x, int32_t w[8]) {
  const int32_t v[8] = {x->mulR, x->mulG, x->mulB, x->mulA, x->offR, x->offG, x->offB, x->offA};
  for (int k = 0; k < 8; k++) w[k] = v[k];
}

bool affectsColour(const int32_t w[8]) {
  return w[0] != 0x10000 || w[1] != 0x10000 || w[2] != 0x10000 || w[4] != 0 || w[5] != 0 || w[6] != 0;
}
bool affectsAlpha(const int32_t w[8]) { return w[3] != 0x10000 || w[7] != 0; }

// A transformed copy of from (formats the transform does not serve are
// copied unchanged).
int transformed(const Wasp_Bitmap *from, const Wasp_ColTrans *x, Wasp_Bitmap **out) {
  *out = nullptr;
  int err = Wasp_Bitmap_copy(from, out);
  if (err == 0) err = Wasp_Bitmap_applyColTrans(*out, *out, x);
  if (err != 0) {
    Wasp_Bitmap_destroy(*out);
    *out = nullptr;
  }
  return err;
}

// Brings the colour-transformed entry up to date with source and x for the
// channels asked; the channels x leaves alone come from source.
int colourTransform_(Image_Imdec *i, const Image_Bitmaps *source, Image_Bitmaps *entry, const Wasp_ColTrans *x,
                    const int32_t w[8], bool wantBitmap, bool wantAlpha, Image_Bitmaps *out) {
  bool colour = wantBitmap && affectsColour(w) && source->bitmap != nullptr;
  bool alpha = wantAlpha && affectsAlpha(w) && source->alpha != nullptr;
  bool current = i->animKind != 2 && entry->hasColTrans && entry->generation >= i->generation &&
                 entry->level == source->level;
  for (int k = 0; k < 8 && current; k++) current = entry->colTrans[k] == w[k];
  if (current && colour && (entry->bitmap == nullptr || entry->width != source->bitmap->width)) current = false;
  if (current && alpha && entry->alpha == nullptr) current = false;
  if (!current) {
    Image_Bitmaps_cleanupBitmaps(entry);
    Wasp_Bitmap *b = nullptr, *a = nullptr;
    int err = colour ? transformed(source->bitmap, x, &b) : 0;
    if (err == 0 && alpha) err = transformed(source->alpha, x, &a);
    if (err != 0) {
      Wasp_Bitmap_destroy(b);
      return err;
    }
    Image_Bitmaps_setBitmaps(entry, b, a);
    entry->level = source->level;
    entry->generation = i->generation;
    Image_Bitmaps_setCxt(entry, x);
  }
  *out = *source;
  if (colour) out->bitmap = entry->bitmap;
  if (alpha) out->alpha = entry->alpha;
  return 0;
}

} // namespace

namespace {

// A run-length copy of the colour and alpha handed out, remade on every
// claim that asks for one, in the squim entry of the key.
int makeSquim(Image_Imdec *i, Image_Claim *c, int key, const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha,
              int32_t level, Wasp_Squim **out) {
  if (colour->format != Pixel_Format_b5g6r5 || alpha->format != Pixel_Format_g8) return Error_BadArgument;
  Image_Squims *e = Image_SquimsList_find(i, key);
  if (e == nullptr) return Error_OutOfMemory;
  if (key == 0)
    c->basicSquim = e;
  else
    c->derivedSquim = e;
  Image_Squims_cleanupSquim(e);
  e->squim = Wasp_Squim_create(colour, alpha);
  if (e->squim == nullptr) return Error_OutOfMemory;
  e->level = level;
  e->generation = i->generation;
  *out = e->squim;
  return 0;
}

// The one claim routine: any of bitmap, alpha and squim may be asked.
int claimCommon(Image_Handle *image, int bitmapFormat, int alphaFormat, Image_ClaimRange *range,
                const Wasp_ColTrans *colourTransform, int claimFlags, const Image_Transform *transform,
                Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha, Wasp_Squim **squim, int *status, Image_Claim **claim) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  if (squim != nullptr) *squim = nullptr;
  if (status != nullptr) *status = -1;
  if (claim != nullptr) *claim = nullptr;
  if (image == nullptr || claim == nullptr) return Error_MissingArgument;
  int32_t words[8];
  if (colourTransform != nullptr) {
    colTransWords(colourTransform, words);
    if (!affectsColour(words) && !affectsAlpha(words)) colourTransform = nullptr; // the identity
  }
  if (colourTransform != nullptr && transform != nullptr) return Error_BadArgument;
  if (transform != nullptr &&
      (transform->width <= 0 || transform->height <= 0 || transform->x0 < 0 || transform->y0 < 0 ||
       transform->x1 > transform->width || transform->y1 > transform->height || transform->x0 >= transform->x1 ||
       transform->y0 >= transform->y1))
    return Error_BadArgument;
  uint32_t lo = range != nullptr ? range->lowest : 0, hi = range != nullptr ? range->highest : 0;
  if (range != nullptr) range->level = 0;
  Image_Claim *c = (Image_Claim *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  Image_Imdec *i = Image_Handle_getImdec(image, 2);
  if (i == nullptr) {
    Pal_Mem_free(c);
    return Image_Error_NoInstance;
  }
  c->imdec = i;
  // A side-by-side pair is claimed whole at twice the width, shifted to the
  // right half for the right eye.
  Image_Transform pairTransform;
  bool stereo = (i->status & Image_Status_Stereo) != 0;
  bool rightEye = (claimFlags & Image_Claim_RightEye) != 0;
  if (stereo && transform != nullptr) {
    pairTransform = *transform;
    pairTransform.width = transform->width * 2;
    if (rightEye) {
      pairTransform.x0 += transform->width;
      pairTransform.x1 += transform->width;
    }
    transform = &pairTransform;
  }
  if (transform != nullptr || (i->flags & (Image_Flag_DropUnclaimed | Image_Flag_FixedSubsample))) {
    lo = 0;
    hi = 0xFFFFFFFFu;
  }
  if (status != nullptr) *status = 0;
  // A squim needs the colour and the alpha; a picture without an alpha plane
  // gives no alpha and no squim.
  bool wantBitmap = bitmap != nullptr || squim != nullptr;
  bool wantAlpha = (alpha != nullptr || squim != nullptr) && (i->status & Image_Status_Alpha);
  bool idle = i->state == Image_State_Idle;
  int err = 0;
  auto outside = [&](const Image_Bitmaps *e) { return (uint32_t)e->level < lo || (uint32_t)e->level > hi; };
  auto missing = [&](const Image_Bitmaps *e) {
    return (wantBitmap && e->bitmap == nullptr) || (wantAlpha && e->alpha == nullptr);
  };

  // A scaled claim: the derived entry, current when its transform and
  // generation still hold.
  bool scaledCurrent = false;
  if (transform != nullptr && (wantBitmap || wantAlpha)) {
    c->derived = (claimFlags & Image_Claim_SharedScaled) ? Image_BitmapsList_findScaled(i)
                                                          : (Image_Bitmaps *)Pal_Mem_calloc(1, sizeof(Image_Bitmaps));
    if (c->derived == nullptr) err = Error_OutOfMemory;
    if (err == 0)
      scaledCurrent = i->animKind != 2 && sameTransform(c->derived, *transform) &&
                      c->derived->generation >= i->generation && !missing(c->derived) &&
                      (c->derived->bitmap != nullptr || c->derived->alpha != nullptr);
    // The size decides which decode fits; read it first when unknown.
    if (err == 0 && !scaledCurrent && idle && !i->dimensionsFinal) {
      int state = 0, kind = 0;
      err = Image_Internal_getDimensions(i, &state, &kind);
    }
  }

  Image_Bitmaps *source = nullptr;
  Image_Bitmaps temporary = {};
  Image_Bitmaps frameEntry = {}; // the current frame of an animation (not owned)
  if (err == 0 && i->animKind == 2 && (wantBitmap || wantAlpha)) {
    err = Image_Internal_animClaim(i, &c->frame, &frameEntry.alpha);
    frameEntry.bitmap = c->frame;
    if (transform != nullptr && c->frame != nullptr) source = &frameEntry;
    scaledCurrent = true; // nothing to decode: the frame is what there is
  }
  if (err == 0 && (wantBitmap || wantAlpha) && !scaledCurrent) {
    c->basic = Image_BitmapsList_findBasic(i);
    if (c->basic == nullptr) err = Error_OutOfMemory;
    source = c->basic;
    bool direct = false;
    if (err == 0 && transform != nullptr && i->dimensionsFinal && i->state != Image_State_Failed) {
      uint32_t p = preferredLevel(i, transform);
      uint32_t f = fittingLevel(i, bitmapFormat, alphaFormat);
      if (p >= f) {
        lo = f;
        hi = p;
      } else {
        // Even the preferred level is too big to keep: decode outside the
        // basic entry only the part the transform's sub-box is scaled from
        // (a decoder without stripes decodes the whole picture at the first
        // level that fits), and scale from that.
        bool reusable = !missing(c->basic) && (uint32_t)c->basic->level <= p;
        if (!reusable) {
          direct = true;
          lo = f;
          hi = 0xFFFFFFFFu;
          source = &temporary;
        }
      }
    }
    if (err == 0 && idle && (missing(source) || outside(source))) {
      if (claimFlags & Image_Claim_NeverDecode)
        err = Image_Error_WouldDecode;
      else {
        int oom = 0;
        err = direct ? decodeInto(i, source, lo, hi, transform, 0)
                     : decodeInto(i, source, lo, hi, nullptr, transform != nullptr, &oom);
        if (err == 0 && oom && transform != nullptr && !direct) {
          // No level that would be kept could be decoded: decode only the
          // part scaled, at any level.
          Image_Bitmaps_cleanupBitmaps(c->basic);
          source = &temporary;
          err = decodeInto(i, source, 0, 0xFFFFFFFFu, transform, 0);
        }
      }
      wantAlpha = (alpha != nullptr || squim != nullptr) && (i->status & Image_Status_Alpha);
    }
  }
  if (err == 0 && transform != nullptr && (!scaledCurrent || source == &frameEntry) && source != nullptr &&
      (source->bitmap != nullptr || source->alpha != nullptr))
    err = scaleInto(i, source, c->derived, transform, wantBitmap, wantAlpha);
  Image_Bitmaps_cleanupBitmaps(&temporary);
  if (err != 0) {
    Image_release(image, c);
    return err;
  }
  const Image_Bitmaps *out = transform != nullptr ? c->derived : (i->animKind == 2 ? &frameEntry : c->basic);
  Image_Bitmaps mixed = {};
  if (colourTransform != nullptr && out != nullptr && (out->bitmap != nullptr || out->alpha != nullptr)) {
    c->derived = Image_BitmapsList_findColTrans(i);
    err = c->derived == nullptr
              ? Error_OutOfMemory
              : colourTransform_(i, out, c->derived, colourTransform, words, wantBitmap, wantAlpha, &mixed);
    if (err != 0) {
      Image_release(image, c);
      return err;
    }
    out = &mixed;
  }
  if (out != nullptr && stereo && transform == nullptr) {
    err = eyeView(wantBitmap ? out->bitmap : nullptr, rightEye, &c->stereoBitmap);
    if (err == 0) err = eyeView(wantAlpha ? out->alpha : nullptr, rightEye, &c->stereoAlpha);
    if (err != 0) {
      Image_release(image, c);
      return err;
    }
  }
  if (out != nullptr) {
    const bool view = stereo && transform == nullptr;
    Wasp_Bitmap *colourOut = view ? c->stereoBitmap : out->bitmap;
    Wasp_Bitmap *alphaOut = view ? c->stereoAlpha : out->alpha;
    if (wantAlpha && squim != nullptr && colourOut != nullptr && alphaOut != nullptr) {
      const int key = colourTransform != nullptr ? 2 : transform != nullptr ? 1 : 0;
      err = makeSquim(i, c, key, colourOut, alphaOut, out->level, squim);
      if (err != 0) {
        Image_release(image, c);
        return err;
      }
    }
    if (bitmap != nullptr) *bitmap = colourOut;
    if (alpha != nullptr && wantAlpha) *alpha = alphaOut;
    if (range != nullptr && out->bitmap != nullptr) range->level = (uint32_t)out->level;
    if (claimFlags & Image_Claim_SharedScaled) {
      if (c->derived != nullptr) c->derived->flags |= 0x1;
      Image_Squims *handed = c->derivedSquim != nullptr ? c->derivedSquim : c->basicSquim;
      if (handed != nullptr) handed->flags |= 0x1;
    }
  }
  if (status != nullptr) *status = i->state == Image_State_Failed ? i->failureKind : 0;
  *claim = c;
  return 0;
}

} // namespace

int Image_claim(Image_Handle *image, int bitmapFormat, int alphaFormat, Image_ClaimRange *range,
                const Wasp_ColTrans *colourTransform, int claimFlags, const Image_Transform *transform,
                Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha, int *status, Image_Claim **claim) {
  return claimCommon(image, bitmapFormat, alphaFormat, range, colourTransform, claimFlags, transform, bitmap, alpha,
                     nullptr, status, claim);
}

int Image_claimSquim(Image_Handle *image, int bitmapFormat, int alphaFormat, Image_ClaimRange *range,
                     const Wasp_ColTrans *colourTransform, int claimFlags, const Image_Transform *transform,
                     Wasp_Squim **squim, int *status, Image_Claim **claim) {
  if (squim == nullptr) {
    if (status != nullptr) *status = -1;
    if (claim != nullptr) *claim = nullptr;
    return Error_MissingArgument;
  }
  return claimCommon(image, bitmapFormat, alphaFormat, range, colourTransform, claimFlags, transform, nullptr,
                     nullptr, squim, status, claim);
}

void Image_release(Image_Handle *image, Image_Claim *claim) {
  (void)image;
  if (claim == nullptr) return;
  Wasp_Bitmap_destroy(claim->stereoBitmap);
  Wasp_Bitmap_destroy(claim->stereoAlpha);
  if (claim->frame != nullptr) Image_Internal_animRelease(claim->imdec, claim->frame);
  Image_Bitmaps *bitmaps[2] = {claim->basic, claim->derived};
  Image_Squims *squims[2] = {claim->basicSquim, claim->derivedSquim};
  Image_Imdec_releaseBitmaps(claim->imdec->ctx, claim->imdec, bitmaps, 2);
  Image_Imdec_releaseSquims(claim->imdec->ctx, claim->imdec, squims, 2);
  Pal_Thread_doMutexUnlock(&claim->imdec->decodeLock);
  Pal_Mem_free(claim);
}
