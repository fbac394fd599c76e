#include "libraries/images/image_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

int Image_claim(Image_Handle *image, int bitmapFormat, int alphaFormat, Image_ClaimRange *range,
                const void *colourTransform, int claimFlags, const void *transform, Wasp_Bitmap **bitmap,
                Wasp_Bitmap **alpha, int *status, Image_Claim **claim) {
  (void)bitmapFormat;
  (void)alphaFormat;
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  if (status != nullptr) *status = -1;
  if (claim != nullptr) *claim = nullptr;
  if (image == nullptr || claim == nullptr) return Error_MissingArgument;
  // Colour-transformed and scaled claims are not offered in this build.
  if (colourTransform != nullptr || transform != nullptr) return Error_BadArgument;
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
  if (i->flags & (Image_Flag_DropUnclaimed | Image_Flag_FixedSubsample)) {
    lo = 0;
    hi = 0xFFFFFFFFu;
  }
  if (status != nullptr) *status = 0;
  bool wantBitmap = bitmap != nullptr;
  bool wantAlpha = alpha != nullptr && (i->status & Image_Status_Alpha);

  int err = 0;
  Image_Bitmaps *basic = nullptr;
  if (wantBitmap || wantAlpha) {
    basic = Image_BitmapsList_findBasic(i);
    if (basic == nullptr) err = Error_OutOfMemory;
  }
  c->basic = basic;
  if (err == 0 && basic != nullptr && i->state == Image_State_Idle) {
    auto outside = [&](uint32_t level) { return level < lo || level > hi; };
    bool decode = (wantBitmap && (basic->bitmap == nullptr || outside((uint32_t)basic->level))) ||
                  (wantAlpha && (basic->alpha == nullptr || outside((uint32_t)basic->level)));
    if (decode && (claimFlags & Image_Claim_NeverDecode)) err = Image_Error_WouldDecode;
    if (decode && err == 0) {
      int kind = 0, oom = 0;
      int maxLevel = hi > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)hi;
      err = Image_Internal_processFile(i->ctx, i, &kind, (int)(lo > 0x7FFFFFFFu ? 0x7FFFFFFF : lo), maxLevel,
                                       basic, 0, 0, &oom);
      if (oom) Error_setIgnoreErrOom();
      i->state = i->nextState;
      if (err != 0 || i->state == Image_State_Failed || oom) Image_Bitmaps_cleanupBitmaps(basic);
      wantAlpha = alpha != nullptr && (i->status & Image_Status_Alpha);
    }
  }
  if (err != 0) {
    Image_release(image, c);
    return err;
  }
  if (basic != nullptr) {
    if (wantBitmap) *bitmap = basic->bitmap;
    if (wantAlpha) *alpha = basic->alpha;
    if (range != nullptr && basic->bitmap != nullptr) range->level = (uint32_t)basic->level;
  }
  if (status != nullptr) *status = i->state == Image_State_Failed ? i->failureKind : 0;
  *claim = c;
  return 0;
}

void Image_release(Image_Handle *image, Image_Claim *claim) {
  (void)image;
  if (claim == nullptr) return;
  Image_Bitmaps_lose(claim->basic);
  Pal_Thread_doMutexUnlock(&claim->imdec->decodeLock);
  Pal_Mem_free(claim);
}
