/*
 * Loads one picture in steps on top of an image handle: its information, then an embedded
 * thumbnail if there is one, then the full decode. A claim picks what is wanted, queues decodes
 * and marks the outstanding ones in waited; the arrival callbacks read those marks to choose the
 * status bits. Progress and failures from both sides meet in updateStatus, which keeps the first
 * error and tells the owner's callback under the mutex. The information has to be known before a
 * claim is accepted, and getBitmaps looks only at the decode that the last claim mode selects.
 */
#include "libraries/images/async_image.h"

#include "libraries/files/url.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

// Owns both image handles, both decode handles and the placeholders set on it. The object starts
// zeroed, so a null handle means not made yet and a zero waited means nothing is outstanding.
struct AsyncImage {
  Kelda_Context *ctx;
  Image_Handle *image;
  Image_Handle *thumb;
  int dispRes;
  // Kept as a bare pointer and read again whenever a thumbnail or placeholder image is made, so
  // the int behind it must outlive this object and its copies.
  void *resolutionData;
  uint32_t flags;
  uint32_t config;
  Image_AsyncHandle *full, *thumbHandle;
  // The levels that the full handle was made for; a claim with other levels replaces the handle.
  uint32_t fullStart, fullMax;
  // Set once a decode was delivered while its Remember bit was on; the next read may then take the
  // picture at once instead of queueing it.
  int fullBefore, thumbBefore;
  int claimMode;
  int waited; // 1 thumbnail for claim mode 1, 2 thumbnail as a preview, 4 full picture
  // Set by the first accepted claim, so a thumbnail that failed to open is not tried again.
  int thumbTried;
  Image_Handle *placeholders[5];
  // Held while the status, the errors and the callback pair change, since arrivals and the owner
  // both touch them.
  Pal_Thread_Mutex mutex;
  uint32_t status;
  int error;
  // Which of the five placeholders suits the first error; 0 as long as there is none.
  int placeholderIndex;
  int thumbError;
  AsyncImage_Callback callback;
  void *callbackData;
};

namespace {

// Bits of waited. Wait_Thumb and Wait_Preview concern the same thumbnail decode and differ in
// whether its arrival counts as the picture asked for.
enum { Wait_Thumb = 1, Wait_Preview = 2, Wait_Full = 4 };

// Answers the display resolution (key 5) from the resolution data, an int.
int resolutionOption(void *data, int key, void *value, int *type) {
  // Missing data is answered like an unknown key: type -1, value left untouched, and still a
  // return of 0.
  if (key != 5 || data == nullptr) {
    if (type != nullptr) *type = -1;
    return 0;
  }
  if (type != nullptr) *type = 4;
  if (value != nullptr) *(int32_t *)value = *(const int32_t *)data;
  return 0;
}

// Adds bits (and a first error) to the status, telling the callback of a
// change.
void updateStatus(AsyncImage *a, uint32_t bits, int error, int placeholder, int thumbError) {
  Pal_Thread_doMutexLock(&a->mutex);
  // Only the first error is kept, together with its placeholder, so a later failure can't change
  // the picture shown for it. Thumbnail errors are held apart and never pick a placeholder.
  if (error != 0 && a->error == 0) {
    a->error = error;
    a->placeholderIndex = placeholder;
  }
  if (thumbError != 0 && a->thumbError == 0) a->thumbError = thumbError;
  uint32_t status = a->status | bits;
  // The callback hears of new bits only: status 0x3 with bits 0x2 stays silent, while bits 0x20
  // give 0x23 and a call. It runs with the mutex held, so the status it receives is the current
  // one.
  if (status != a->status) {
    a->status = status;
    if (a->callback != nullptr) a->callback(a->callbackData, a, status, a->error);
  }
  Pal_Thread_doMutexUnlock(&a->mutex);
}

// Takes bits away without telling the callback, unlike updateStatus.
void clearStatus(AsyncImage *a, uint32_t bits) {
  Pal_Thread_doMutexLock(&a->mutex);
  a->status &= ~bits;
  Pal_Thread_doMutexUnlock(&a->mutex);
}

// InfoAsked is set here as well because a copy can learn the information without having asked for
// it. On failure the kind becomes the placeholder index.
void infoArrived(void *data, Image_Handle *, int error, int kind) {
  AsyncImage *a = (AsyncImage *)data;
  if (error == 0)
    updateStatus(a, AsyncImage_InfoAsked | AsyncImage_InfoKnown, 0, 0, 0);
  else
    updateStatus(a, AsyncImage_InfoAsked | AsyncImage_Error, error, kind, 0);
}

// An awaited thumbnail gives 0x284, which is Arrived, ThumbReady and Ready together; a mere
// preview gives ThumbReady alone, as the full picture is still to come. A failure here leaves the
// main error unset.
void thumbArrived(void *data, Image_AsyncHandle *, int error, int) {
  AsyncImage *a = (AsyncImage *)data;
  if (error != 0)
    updateStatus(a, AsyncImage_ThumbError, 0, 0, error);
  else
    updateStatus(a, (a->waited & Wait_Thumb) ? 0x284 : AsyncImage_ThumbReady, 0, 0, 0);
}

// Same scheme as for the thumbnail: 0x304 is Arrived, FullReady and Ready.
void fullArrived(void *data, Image_AsyncHandle *, int error, int kind) {
  AsyncImage *a = (AsyncImage *)data;
  if (error != 0)
    updateStatus(a, AsyncImage_Error, error, kind, 0);
  else
    updateStatus(a, (a->waited & Wait_Full) ? 0x304 : AsyncImage_FullReady, 0, 0, 0);
}

bool delivered(int state) { return state == 2 || state == 3; }

// True when the thumbnail can be taken without queueing: either the configuration always wants
// that, or it was delivered before and is remembered.
bool thumbRemembered(const AsyncImage *a) {
  return (a->config & AsyncImage_Config_ThumbAtOnce) ||
         ((a->config & AsyncImage_Config_RememberThumb) && a->thumbBefore);
}

// Handles a thumbnail found during a claim rather than through the callback. With nothing
// outstanding, only a thumbnail claim becomes Ready; a preview claim leaves the status alone.
void thumbDelivered(AsyncImage *a) {
  if (a->waited != 0)
    updateStatus(a, (a->waited & Wait_Thumb) ? 0x284 : AsyncImage_ThumbReady, 0, 0, 0);
  else if (a->claimMode == AsyncImage_Claim_Thumb)
    updateStatus(a, AsyncImage_Ready, 0, 0, 0);
  if (a->config & AsyncImage_Config_RememberThumb) a->thumbBefore = 1;
}

// Takes the thumbnail if it is there, else queues it. It returns 0 even on failure, because a
// broken thumbnail must not fail the claim; the error goes to the status instead.
int readThumb(AsyncImage *a, int *got) {
  *got = 0;
  bool now = a->waited == 0 && (a->config & AsyncImage_Config_Queue) && thumbRemembered(a);
  int state = 0, kind = 0;
  int err = Image_asyncDecodeClaim(a->thumb, a->thumbHandle, now ? Image_Async_Now : Image_Async_Report, &state, &kind,
                                   nullptr, nullptr);
  if (err != 0) {
    updateStatus(a, AsyncImage_ThumbError, 0, 0, err);
    return 0;
  }
  if (delivered(state)) {
    thumbDelivered(a);
    *got = 1;
  } else if (state == 0 && a->waited == 0 && (a->config & AsyncImage_Config_Queue)) {
    updateStatus(a, AsyncImage_Pending, 0, 0, 0);
    // Marked before the queueing call, because thumbArrived reads this bit to decide between Ready
    // and a plain preview.
    a->waited |= a->claimMode == AsyncImage_Claim_Thumb ? Wait_Thumb : Wait_Preview;
    err = Image_asyncDecodeClaim(a->thumb, a->thumbHandle, Image_Async_Queue, &state, &kind, nullptr, nullptr);
    if (err != 0) {
      updateStatus(a, AsyncImage_ThumbError, 0, 0, err);
    } else if (delivered(state)) {
      thumbDelivered(a);
      *got = 1;
    }
  }
  return 0;
}

void fullDelivered(AsyncImage *a) {
  if (a->waited != 0)
    updateStatus(a, (a->waited & Wait_Full) ? 0x304 : AsyncImage_FullReady, 0, 0, 0);
  else if (a->claimMode == AsyncImage_Claim_Full)
    updateStatus(a, AsyncImage_Ready, 0, 0, 0);
  if (a->config & AsyncImage_Config_RememberFull) a->fullBefore = 1;
}

// Looks for the full picture first and queues it only when it isn't delivered. Decode failures are
// put in the status and not returned, so the caller sees 0 with got still 0.
int readFull(AsyncImage *a, int *got) {
  *got = 0;
  bool now = !(a->waited & Wait_Full) && (a->config & AsyncImage_Config_Queue) &&
             (a->config & AsyncImage_Config_RememberFull) && a->fullBefore;
  int state = 0, kind = 0;
  int err = Image_asyncDecodeClaim(a->image, a->full, now ? Image_Async_Now : Image_Async_Report, &state, &kind,
                                   nullptr, nullptr);
  if (err != 0) {
    updateStatus(a, AsyncImage_Error, err, kind, 0);
    return 0;
  }
  if (delivered(state)) {
    fullDelivered(a);
    *got = 1;
    return 0;
  }
  // Nothing is queued while a thumbnail claim or an earlier full decode is outstanding, or without
  // the Queue bit. A waiting preview alone does not hold the full decode back.
  if ((a->waited & (Wait_Thumb | Wait_Full)) || !(a->config & AsyncImage_Config_Queue)) return 0;
  updateStatus(a, AsyncImage_Pending, 0, 0, 0);
  // The preview is queued ahead of the full decode so that it can be shown first. With config 0x1
  // and a thumbnail, waited goes from 0 to 2 here and to 6 below; the thumbnail then reports 0x80
  // and the full picture 0x304.
  if (a->waited == 0 && a->thumbHandle != nullptr && !thumbRemembered(a)) {
    a->waited |= Wait_Preview;
    err = Image_asyncDecodeClaim(a->thumb, a->thumbHandle, Image_Async_Queue, &state, &kind, nullptr, nullptr);
    if (err != 0) {
      updateStatus(a, AsyncImage_ThumbError, 0, 0, err);
    } else if (delivered(state)) {
      updateStatus(a, AsyncImage_ThumbReady, 0, 0, 0);
      if (a->config & AsyncImage_Config_RememberThumb) a->thumbBefore = 1;
    }
  }
  a->waited |= Wait_Full;
  err = Image_asyncDecodeClaim(a->image, a->full, Image_Async_Queue, &state, &kind, nullptr, nullptr);
  if (err != 0) {
    updateStatus(a, AsyncImage_Error, err, kind, 0);
  } else if (delivered(state)) {
    fullDelivered(a);
    *got = 1;
  }
  return 0;
}

// With thumbnailOnly the full decode and its wait bit stay as they are. Otherwise both decodes are
// let go and 0x3E0 clears Pending, PlaceholderShown, ThumbReady, FullReady and Arrived; the
// information, Ready and error bits remain. The handles themselves survive for a later claim.
void releaseBitmaps(AsyncImage *a, bool thumbnailOnly) {
  if (a->thumbHandle != nullptr) Image_asyncDecodeRelease(a->thumb, a->thumbHandle);
  if (thumbnailOnly) {
    a->waited &= ~Wait_Preview;
    return;
  }
  if (a->full != nullptr) Image_asyncDecodeRelease(a->image, a->full);
  clearStatus(a, 0x3E0);
  a->waited = 0;
}

} // namespace

int AsyncImage_create(Kelda_Context *ctx, const Url *url, int displayResolution, void *resolutionData,
                      uint32_t flags, AsyncImage **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  AsyncImage *a = (AsyncImage *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return Error_OutOfMemory;
  // The mutex comes first because the failure path below goes through AsyncImage_destroy, which
  // destroys it. Until it exists, the memory is simply freed.
  int err = Pal_Thread_mutexInit(ctx, &a->mutex);
  if (err != 0) {
    Pal_Mem_free(a);
    return err;
  }
  a->ctx = ctx;
  a->dispRes = displayResolution;
  a->resolutionData = resolutionData;
  a->flags = flags;
  err = Image_create(ctx, url, nullptr, nullptr, resolutionOption, resolutionData, 0, 0,
                     (flags & 1) ? 0x4044 : 0x4004, &a->image);
  if (err != 0) {
    AsyncImage_destroy(a);
    return err;
  }
  Image_setDispRes(a->image, displayResolution);
  // Set last, once the object is complete, since infoArrived uses its mutex and status.
  Image_asyncInfoSetCallback(a->image, infoArrived, a);
  *out = a;
  return 0;
}

// Copies the configuration and the remembered deliveries but leaves thumbTried at 0, so the copy
// opens a thumbnail of its own at its first claim.
int AsyncImage_copy(AsyncImage *src, AsyncImage **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (src == nullptr) return Error_MissingArgument;
  AsyncImage *a = (AsyncImage *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(src->ctx, &a->mutex);
  if (err != 0) {
    Pal_Mem_free(a);
    return err;
  }
  a->ctx = src->ctx;
  a->dispRes = src->dispRes;
  a->resolutionData = src->resolutionData;
  a->flags = src->flags;
  a->config = src->config;
  a->fullBefore = src->fullBefore;
  a->thumbBefore = src->thumbBefore;
  err = Image_createFromImage(src->image, &a->image);
  // Stops at the first failure; destroying the half-made copy then releases the placeholders
  // already made.
  for (int k = 0; k < 5 && err == 0; k++)
    if (src->placeholders[k] != nullptr) err = Image_createFromImage(src->placeholders[k], &a->placeholders[k]);
  if (err != 0) {
    AsyncImage_destroy(a);
    return err;
  }
  Pal_Thread_doMutexLock(&src->mutex);
  // 0x1F keeps the information, Ready and error bits. The bits from Pending up describe the
  // source's own decodes, which the copy doesn't have.
  a->status = src->status & 0x1F;
  a->error = src->error;
  a->placeholderIndex = src->placeholderIndex;
  a->thumbError = src->thumbError;
  Pal_Thread_doMutexUnlock(&src->mutex);
  // The copy follows the shared image's information as the source does:
  // a copy made while the information is pending learns of it too (and at
  // once when it is already known).
  Image_asyncInfoSetCallback(a->image, infoArrived, a);
  *out = a;
  return 0;
}

void AsyncImage_destroy(AsyncImage *a) {
  if (a == nullptr) return;
  for (Image_Handle *&p : a->placeholders) {
    Image_destroy(p);
    p = nullptr;
  }
  // Decode handles go before the images they were made on, since destroying them needs the image.
  if (a->thumbHandle != nullptr) Image_asyncDecodeDestroy(a->thumb, a->thumbHandle);
  if (a->full != nullptr) Image_asyncDecodeDestroy(a->image, a->full);
  // Unhooked before the image is let go: the information may still be pending, and its arrival
  // would otherwise reach freed memory.
  if (a->image != nullptr) Image_asyncInfoSetCallback(a->image, nullptr, nullptr);
  Image_destroy(a->thumb);
  Image_destroy(a->image);
  Pal_Thread_doMutexDestroy(&a->mutex);
  Pal_Mem_free(a);
}

// Asks once; further calls return at the InfoAsked bit. That bit is set before the request so that
// an answer arriving during the call finds it in place.
void AsyncImage_requestInfo(AsyncImage *a) {
  if (a == nullptr || (a->status & AsyncImage_InfoAsked)) return;
  updateStatus(a, AsyncImage_InfoAsked, 0, 0, 0);
  int state = 0, kind = 0;
  int err = Image_asyncInfoRequest(a->image, Image_Async_Queue, &state, &kind, nullptr, nullptr, nullptr, nullptr);
  if (err != 0) updateStatus(a, AsyncImage_Error, err, kind, 0);
}

// Outputs are zeroed before any check, so they are defined even when 0 is returned. The request
// below only reports and never starts loading.
int AsyncImage_getInfo(AsyncImage *a, int32_t *width, int32_t *height, int *hasThumbnail, int *hasAlpha,
                       uint8_t *orientation) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (hasThumbnail != nullptr) *hasThumbnail = 0;
  if (hasAlpha != nullptr) *hasAlpha = 0;
  if (orientation != nullptr) *orientation = 0;
  if (a == nullptr || !(a->status & AsyncImage_InfoKnown)) return 0;
  uint32_t flags = 0;
  Image_asyncInfoRequest(a->image, Image_Async_Report, nullptr, nullptr, width, height, orientation, &flags);
  if (hasThumbnail != nullptr) *hasThumbnail = (flags & 0x80000) ? 1 : 0;
  if (hasAlpha != nullptr) *hasAlpha = (flags & Image_Status_Alpha) ? 1 : 0;
  return 1;
}

// Gives zeros and no error until a claim has opened a thumbnail. A failure is returned and also
// noted as a thumbnail error, which leaves the main error alone.
int AsyncImage_getThumbInfo(AsyncImage *a, int *present, int32_t *width, int32_t *height) {
  if (present != nullptr) *present = 0;
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (a == nullptr || a->thumb == nullptr) return 0;
  int state = 0;
  int err = Image_asyncInfoRequest(a->thumb, Image_Async_Report, &state, nullptr, width, height, nullptr, nullptr);
  if (err != 0) {
    updateStatus(a, AsyncImage_ThumbError, 0, 0, err);
    return err;
  }
  if (state == 2 && present != nullptr) *present = 1;
  return 0;
}

int AsyncImage_claim(AsyncImage *a, int mode, uint32_t startLevel, uint32_t maximumLevel, int *pending, int *id) {
  // Set before the checks, so a refused claim reads as pending and without an id.
  if (pending != nullptr) *pending = 1;
  if (id != nullptr) *id = -1;
  if (a == nullptr) return Error_MissingArgument;
  if (!(a->status & AsyncImage_InfoKnown)) return Error_BadArgument;
  int err = 0, got = 0;
  bool madeThumb = false;
  if (!a->thumbTried) {
    a->thumbTried = 1;
    uint32_t flags = 0;
    Image_asyncInfoRequest(a->image, Image_Async_Report, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
    // The same flag bit that getInfo reports as hasThumbnail.
    if (flags & 0x80000) {
      Url *url = Image_getUrl(a->image);
      int e = url == nullptr ? Error_OutOfMemory
                             : Image_create(a->ctx, url, nullptr, nullptr, resolutionOption, a->resolutionData, 0, 0,
                                            (a->flags & 1) ? 0x6044 : 0x6004, &a->thumb);
      // The url from Image_getUrl belongs to the caller, so it is destroyed whether or not the
      // image could be made.
      Url_destroy(url);
      if (e == 0) {
        Image_setDispRes(a->thumb, a->dispRes);
        e = Image_asyncDecodeCreate(a->thumb, 0, 0, 0, 0, thumbArrived, a, &a->thumbHandle);
      }
      if (e != 0) {
        // Image and handle are dropped together, so a thumb left in place always has its handle.
        // The claim goes on without a thumbnail.
        Image_destroy(a->thumb);
        a->thumb = nullptr;
        a->thumbHandle = nullptr;
        updateStatus(a, AsyncImage_ThumbError, 0, 0, e);
      } else {
        madeThumb = true;
      }
    }
  }
  a->claimMode = mode;
  if (mode == AsyncImage_Claim_Thumb || mode == AsyncImage_Claim_Preview) {
    // A thumbnail queued as a preview is now the answer itself: waited 2 becomes 1, and 6 becomes
    // 5, so its arrival will report Ready.
    if (mode == AsyncImage_Claim_Thumb && (a->waited & Wait_Preview)) a->waited = (a->waited & ~Wait_Preview) | Wait_Thumb;
    if (madeThumb) err = readThumb(a, &got);
  } else if (mode == AsyncImage_Claim_Full) {
    // A handle is tied to its levels: after a claim for 0 to 3, one for 1 to 3 drops the old
    // handle and makes a new one below.
    if (a->full != nullptr && (a->fullStart != startLevel || a->fullMax != maximumLevel)) {
      Image_asyncDecodeRelease(a->image, a->full);
      Image_asyncDecodeDestroy(a->image, a->full);
      a->full = nullptr;
    }
    if (a->full == nullptr) {
      err = Image_asyncDecodeCreate(a->image, 0, 0, startLevel, maximumLevel, fullArrived, a, &a->full);
      a->fullStart = startLevel;
      a->fullMax = maximumLevel;
      if (err == 0) err = readFull(a, &got);
    } else {
      int state = 0;
      Image_asyncDecodeClaim(a->image, a->full, Image_Async_Report, &state, nullptr, nullptr, nullptr);
      got = delivered(state);
      // Its decode was released and then evicted from the image cache:
      // asked again, as a first claim would.
      if (state == 0 && !(a->waited & Wait_Full)) err = readFull(a, &got);
    }
  }
  if (pending != nullptr) *pending = got ? 0 : 1;
  Image_AsyncHandle *h = mode == AsyncImage_Claim_Full ? a->full : a->thumbHandle;
  Image_Handle *img = mode == AsyncImage_Claim_Full ? a->image : a->thumb;
  if (id != nullptr && h != nullptr) *id = Image_asyncDecodeGetId(img, h);
  // A failed claim leaves no mode behind, so getBitmaps won't look for a thumbnail on its account.
  if (err != 0) a->claimMode = AsyncImage_Claim_None;
  return err;
}

// Only reports what the claimed decode has; it never queues one. Without a handle it returns 0
// with null bitmaps and got at 0.
int AsyncImage_getBitmaps(AsyncImage *a, int *got, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  if (got != nullptr) *got = 0;
  if (bitmap != nullptr) *bitmap = nullptr;
  if (alpha != nullptr) *alpha = nullptr;
  if (a == nullptr) return Error_MissingArgument;
  bool thumb = a->claimMode == AsyncImage_Claim_Thumb || a->claimMode == AsyncImage_Claim_Preview;
  Image_AsyncHandle *h = thumb ? a->thumbHandle : a->full;
  if (h == nullptr) return 0;
  int state = 0;
  int err = Image_asyncDecodeClaim(thumb ? a->thumb : a->image, h, Image_Async_Report, &state, nullptr, bitmap, alpha);
  if (got != nullptr) *got = delivered(state) ? 1 : 0;
  return err;
}

// Bitmaps are let go only when nothing is outstanding and KeepBitmaps is off, so a queued decode
// survives a release. The claim mode is reset in either case.
void AsyncImage_release(AsyncImage *a) {
  if (a == nullptr) return;
  if (a->waited == 0 && !(a->config & AsyncImage_Config_KeepBitmaps)) releaseBitmaps(a, false);
  a->claimMode = AsyncImage_Claim_None;
}

void AsyncImage_clearDecodeFlags(AsyncImage *a, int thumbnailOnly) {
  if (a == nullptr) return;
  // The full decode is still awaited, so only the thumbnail may be dealt with here. Its bitmaps go
  // only if they can be taken at once again; otherwise they stay until a later release.
  if (thumbnailOnly && (a->waited & Wait_Full)) {
    if (thumbRemembered(a)) releaseBitmaps(a, true);
    if (a->thumbHandle != nullptr) Image_asyncDecodeAcknowl(a->thumb, a->thumbHandle);
    return;
  }
  if (!(a->config & AsyncImage_Config_KeepBitmaps)) releaseBitmaps(a, false);
  if (a->thumbHandle != nullptr) Image_asyncDecodeAcknowl(a->thumb, a->thumbHandle);
  if (!thumbnailOnly && a->full != nullptr) Image_asyncDecodeAcknowl(a->image, a->full);
}

void AsyncImage_setConfig(AsyncImage *a, uint32_t bits) {
  if (a == nullptr) return;
  // Switching the queue off ends the waiting and releases both decodes, even with KeepBitmaps set.
  // Going from 0x3 to 0x2 does this yet keeps fullBefore, as the RememberFull bit stays.
  if ((a->config & AsyncImage_Config_Queue) && !(bits & AsyncImage_Config_Queue)) releaseBitmaps(a, false);
  if (!(bits & AsyncImage_Config_RememberFull)) a->fullBefore = 0;
  if (!(bits & AsyncImage_Config_RememberThumb)) a->thumbBefore = 0;
  a->config = bits;
}

uint32_t AsyncImage_getConfig(AsyncImage *a) { return a == nullptr ? 0 : a->config; }

void AsyncImage_getStatus(AsyncImage *a, uint32_t *status, int *error) {
  if (status != nullptr) *status = 0;
  if (error != nullptr) *error = 0;
  if (a == nullptr) return;
  Pal_Thread_doMutexLock(&a->mutex);
  if (status != nullptr) *status = a->status;
  if (error != nullptr) *error = a->error;
  Pal_Thread_doMutexUnlock(&a->mutex);
}

// The callback is swapped and the status read under one lock, so a change is either in the
// returned status or reported to the new callback, never lost between the two.
void AsyncImage_setCallback(AsyncImage *a, AsyncImage_Callback callback, void *data, uint32_t *status, int *error) {
  if (a == nullptr) return;
  Pal_Thread_doMutexLock(&a->mutex);
  a->callback = callback;
  a->callbackData = data;
  if (status != nullptr) *status = a->status;
  if (error != nullptr) *error = a->error;
  Pal_Thread_doMutexUnlock(&a->mutex);
}

// The caller owns the returned url and destroys it, as AsyncImage_claim does with its own.
Url *AsyncImage_getUrl(AsyncImage *a) { return a == nullptr ? nullptr : Image_getUrl(a->image); }

Image_Handle *AsyncImage_getPlaceholder(AsyncImage *a) {
  if (a == nullptr) return nullptr;
  Pal_Thread_doMutexLock(&a->mutex);
  // Written directly rather than through updateStatus, so showing a placeholder doesn't call the
  // callback.
  if (a->status & AsyncImage_Pending) a->status |= AsyncImage_PlaceholderShown;
  int index = a->placeholderIndex;
  Pal_Thread_doMutexUnlock(&a->mutex);
  // The index can come from a decode's error kind, which may lie outside the five slots; then
  // there is no placeholder.
  if (index < 0 || index > 4) return nullptr;
  // A picture set on this object wins over the general one. It stays owned by the object and is
  // gone once its slot is set again.
  if (a->placeholders[index] != nullptr) return a->placeholders[index];
  return ImagePlaceholder_retrieveImage(a->ctx, index, a->dispRes, resolutionOption, a->resolutionData);
}

int AsyncImage_setPlaceholder(AsyncImage *a, int index, const Url *url) {
  if (a == nullptr || index < 0 || index > 4) return Error_BadArgument;
  Image_Handle *h = nullptr;
  if (url != nullptr) {
    int err = Image_create(a->ctx, url, nullptr, nullptr, resolutionOption, a->resolutionData, 0, 0, 5, &h);
    if (err != 0) return err;
    Image_setDispRes(h, a->dispRes);
  }
  // The old picture goes only after the new one was made, so a failure above leaves the slot
  // unchanged. With a null url h is still null and the slot is emptied.
  Image_destroy(a->placeholders[index]);
  a->placeholders[index] = h;
  return 0;
}
