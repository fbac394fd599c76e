/*
 * Makes image objects from a URL, a file or an existing image handle, and keeps each one in step
 * with the decoder that fills it. A constructor builds the object outside the tree, sets its
 * activity state, inserts it under the write lock and, when it already has an image handle,
 * registers the decoder callbacks last. Those callbacks then store the natural size, move the
 * state through Edr_ImageUrl_status and ask for redraws. That function is where the document's
 * activity, animation and progress counts are changed, so state changes go through it. The rest
 * reads or replaces an object's source and stops running loads.
 */
#include "libraries/edr/tree/edr_image.h"

#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/platform/event/worker.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

Edr_ImageData *data(Edr_Obj obj) { return Edr_getImageUrlData(obj); }
// The activity state is the low three bits of status; the higher bits are kept by
// Edr_ImageUrl_status and must be masked off before comparing.
int state(Edr_Obj obj) { return data(obj)->status & 7; }

bool isImage(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Image; }

// A new image object (not DOM-visible) with room for text; every field 0
// but the document.
int makeImageObject(Edr *doc, Edr_Obj *out, const uint16_t *text) {
  // A null text is stored as an empty string, so an image made from a file or a handle has a
  // readable urlText too.
  size_t length = text == nullptr ? 0 : (size_t)ustrlen(text);
  int err = Edr_Object_createObject(doc, out, Edr_ObjectType_Image, sizeof(Edr_ImageData) + length * sizeof(uint16_t));
  if (err != 0) return err;
  (*out)->flags &= ~(uint32_t)Edr_Flag_Dom;
  Edr_ImageData *d = data(*out);
  // This clears only the fixed part of the structure; the text behind it is written afterwards, so
  // the order of the two matters.
  memset(d, 0, sizeof *d);
  d->document = doc;
  if (length > 0) memcpy(d->urlText, text, length * sizeof(uint16_t));
  d->urlText[length] = 0;
  return 0;
}

// The handle check and the insertion share one write lock, so ref cannot go away between them. On
// failure obj is not in the tree and still belongs to the caller, which has to discard it.
int insert(Edr *doc, Edr_Obj ref, int position, Edr_Obj obj, Edr_Obj *out) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = Edr_Obj_handleValid(doc, ref);
  if (err == 0) err = Edr_insertObjectInternal(doc, ref, position, obj, obj, 1, out);
  Edr_writeUnlockDocument(doc);
  return err;
}

// A failed constructor: back to idle so the counts stay balanced, then gone.
void discard(Edr *doc, Edr_Obj obj) {
  // Loading to Idle completes the activity and the progress step counted when the load began.
  // Destroying the object without this would leave the document counting a load that never ends.
  Edr_ImageUrl_status(obj, Edr_Image_Idle);
  Edr_destroyObject(doc, obj);
}

// Common body of the two URL constructors. No image handle is made here: the object carries the
// URL and the options, and the update queue entry at the end passes it on. With quiet the state
// stays 0 and no activity is counted.
int makeUrlImage(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const Url *url, int32_t dispRes,
                 int32_t reserved1, int32_t reserved2, int32_t width, int32_t height, uint32_t flags, bool quiet) {
  if (out != nullptr) *out = nullptr;
  if (url == nullptr) return Error_MissingArgument;
  uint16_t *text = Url_toString(url, Url_All);
  Edr_Obj obj = nullptr;
  int err = makeImageObject(doc, &obj, text);
  Pal_Mem_free(text);
  if (err != 0) return err;
  Edr_ImageData *d = data(obj);
  d->dispRes = dispRes;
  d->reserved[0] = reserved1;
  d->reserved[1] = reserved2;
  d->requestedWidth = width;
  d->requestedHeight = height;
  d->imageFlags = flags;
  d->source = Url_copy(url);
  // Nothing has been counted for the object yet, so it is destroyed directly; after the status
  // call below, failures have to go through discard.
  if (d->source == nullptr) {
    Edr_destroyObject(doc, obj);
    return Error_OutOfMemory;
  }
  // The state is set while the object is still outside the tree, where no write lock is needed for
  // it.
  if (!quiet) Edr_ImageUrl_status(obj, (flags & Edr_Image_StartIdle) ? Edr_Image_Idle : Edr_Image_Loading);
  Edr_Obj claimed = nullptr;
  err = insert(doc, ref, position, obj, &claimed);
  if (err != 0) {
    discard(doc, obj);
    return err;
  }
  // A queueing error is returned with the object already inserted, and out is still filled in.
  err = Edr_UpdateQ_image(doc, obj, 0);
  // The insertion yields a claimed handle even if the caller wants none; it is then released here
  // so that the claim does not leak.
  if (out != nullptr)
    *out = claimed;
  else
    Edr_Obj_releaseHandle(doc, claimed);
  return err;
}

} // namespace

int Edr_Primitive_imageUrl(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const Url *url, int32_t dispRes,
                           int32_t reserved1, int32_t reserved2, int32_t requestedWidth, int32_t requestedHeight,
                           uint32_t imageFlags) {
  return makeUrlImage(doc, ref, position, out, url, dispRes, reserved1, reserved2, requestedWidth, requestedHeight,
                      imageFlags, false);
}

int Edr_Primitive_imageUrlQuiet(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const Url *url, int32_t dispRes,
                                uint32_t imageFlags) {
  return makeUrlImage(doc, ref, position, out, url, dispRes, 0, 0, 0, 0, imageFlags, true);
}

int Edr_Primitive_imageFile(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, File *file, int32_t dispRes,
                            Edr_ImageOptionFn callback, void *callbackData, int32_t requestedWidth,
                            int32_t requestedHeight, uint32_t imageFlags) {
  if (out != nullptr) *out = nullptr;
  Edr_Obj obj = nullptr;
  int err = makeImageObject(doc, &obj, nullptr);
  // The file and the callback were handed over with the call, so this early exit closes the one
  // and still gives the other its call with key 0 and null pointers.
  if (err != 0) {
    (void)File_close(file); // a read file: the failure to tell is err
    if (callback != nullptr) callback(callbackData, 0, nullptr, nullptr);
    return err;
  }
  Edr_ImageData *d = data(obj);
  d->dispRes = dispRes;
  d->requestedWidth = requestedWidth;
  d->requestedHeight = requestedHeight;
  d->imageFlags = imageFlags;
  Edr_ImageUrl_status(obj, (imageFlags & Edr_Image_StartIdle) ? Edr_Image_Idle : Edr_Image_Loading);
  // The file is handed on here; whatever the result, this function does not close it afterwards.
  err = Image_createFromFile(doc->context, file, callback, callbackData, requestedWidth, requestedHeight, imageFlags,
                             &d->image);
  if (err == 0) {
    Image_setDispRes(d->image, dispRes);
    err = insert(doc, ref, position, obj, out);
  }
  if (err != 0) {
    discard(doc, obj);
    return err;
  }
  // The callbacks receive obj as a bare pointer. They are registered only once the insertion has
  // succeeded, because a failed one destroys obj and a later callback would use freed memory.
  Image_setCallBackFunctions(d->image, Edr_ImageUrl_update, Edr_ImageUrl_resize, obj);
  return 0;
}

int Edr_Primitive_imageHandle(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Image_Handle *image) {
  if (out != nullptr) *out = nullptr;
  uint32_t flags = 0;
  // The handle is taken over from the start, so the exits before it is stored in an object destroy
  // it here.
  int err = Image_getInfo(image, nullptr, nullptr, &flags);
  if (err != 0) {
    Image_destroy(image);
    return err;
  }
  Edr_Obj obj = nullptr;
  err = makeImageObject(doc, &obj, nullptr);
  if (err != 0) {
    Image_destroy(image);
    return err;
  }
  // From here the image goes with the object, which is why the failure path below calls discard
  // and not Image_destroy.
  data(obj)->image = image;
  Edr_ImageUrl_status(obj, (flags & Edr_Image_StartIdle) ? Edr_Image_Idle : Edr_Image_Loading);
  err = insert(doc, ref, position, obj, out);
  if (err != 0) {
    discard(doc, obj);
    return err;
  }
  Image_setCallBackFunctions(image, Edr_ImageUrl_update, Edr_ImageUrl_resize, obj);
  return 0;
}

// Everything that can run out of memory (URL copy, new image, spare object) is made before the
// write lock is taken. The exchange itself then has no failure exit, and an error leaves the
// object with its old picture.
int Edr_Obj_setImageUrlAttrs(Edr *doc, Edr_Obj parent, Edr_Obj *image, const Url *url, int32_t dispRes,
                             int32_t requestedWidth, int32_t requestedHeight) {
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, parent);
  Edr_Obj obj = *image;
  if (err == 0 && obj != nullptr) {
    err = Edr_Obj_handleValid(doc, obj);
    if (err == 0 && !isImage(obj)) err = 0x606;
  }
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  // Without an object to change this becomes a plain insertion as last child. Bit 0 of the flags
  // is clear, so the new object starts in the Loading state.
  if (obj == nullptr)
    return Edr_Primitive_imageUrl(doc, parent, Edr_InsertPosition_LastChild, image, url, dispRes, 0, 0,
                                  requestedWidth, requestedHeight, 540);
  Url *copy = Url_copy(url);
  if (copy == nullptr) return Error_OutOfMemory;
  Edr_readLockDocument(doc);
  Edr_ImageData *d = data(obj);
  // A zero keeps what the object has: asking for 0 by 50 on a picture of natural size 200 by 100
  // requests 200 by 50. A zero dispRes keeps the present one.
  if (requestedWidth == 0) requestedWidth = d->naturalWidth;
  if (requestedHeight == 0) requestedHeight = d->naturalHeight;
  if (dispRes == 0) dispRes = d->dispRes;
  uint32_t flags = d->imageFlags;
  Image_Handle *old = d->image;
  Edr_readUnlockDocument(doc);
  Image_Handle *fresh = nullptr;
  // The progress callback gets the document's id instead of a pointer, so that it can find out for
  // itself whether the document still exists.
  err = Image_create(doc->context, copy, Edr_progressCallback, (void *)(uintptr_t)doc->id, nullptr, nullptr,
                     requestedWidth, requestedHeight, flags, &fresh);
  Edr_Obj spare = nullptr;
  if (err == 0) {
    Image_setDispRes(fresh, dispRes);
    err = makeImageObject(doc, &spare, nullptr);
  }
  if (err != 0) {
    Url_destroy(copy);
    Image_destroy(fresh);
    return err;
  }
  // The old image still has obj as its callback argument. Left connected, a late callback from it
  // would report its size or end of loading as if it came from the new image.
  if (old != nullptr) Image_setCallBackFunctions(old, nullptr, nullptr, nullptr);
  Edr_writeLockDocumentNonInterruptible(doc);
  // An unfinished load or a running animation of the old image is counted off first; resetting
  // status below without this would leave it open in the document's counts.
  Edr_ImageUrl_status(obj, Edr_Image_Idle);
  // The spare takes the old image and URL and goes at the next purge.
  Edr_ImageData *s = data(spare);
  // The copy takes in every field before urlText, including the document, the image handle and the
  // source URL. Both objects share these pointers until obj's are overwritten below, all under the
  // one write lock.
  memcpy(s, d, offsetof(Edr_ImageData, urlText));
  // The old activity has already been ended on obj, so the spare must not carry a state that could
  // be ended a second time.
  s->status = 0;
  Edr_moveToUnattached(doc, spare, spare);
  d->requestedWidth = requestedWidth;
  d->requestedHeight = requestedHeight;
  d->image = fresh;
  d->source = copy;
  d->status = 0;
  d->dispRes = dispRes;
  // Starting from 0, this counts the new load as a fresh activity and progress step.
  Edr_ImageUrl_status(obj, Edr_Image_Loading);
  Edr_Object_markChanged(obj);
  Edr_writeUnlockDocument(doc);
  Image_setCallBackFunctions(fresh, Edr_ImageUrl_update, Edr_ImageUrl_resize, obj);
  // The exchange is complete by now, so a failed notification is only signalled and the call still
  // succeeds.
  Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

int Edr_Obj_getImageUrlAttrs(Edr *doc, void *unused, Edr_Obj obj, Url **url, uint16_t **mime, int32_t *dispRes,
                             int32_t *requestedWidth, int32_t *requestedHeight, uint32_t *imageFlags, int *loaded) {
  (void)unused;
  if (mime != nullptr) *mime = nullptr;
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, obj);
  // A null object or one of another kind returns 0 here with the outputs untouched, except mime,
  // which this function never sets to anything but null.
  if (err != 0 || obj == nullptr || !isImage(obj)) {
    Edr_readUnlockDocument(doc);
    return err;
  }
  Edr_ImageData *d = data(obj);
  if (url != nullptr) {
    *url = d->source != nullptr ? Url_copy(d->source) : Image_getUrl(d->image);
    // Only a failed copy of the object's own URL is an error. An image without a source may have
    // no URL to give, and null is then a valid answer.
    if (*url == nullptr && (d->source != nullptr)) err = Error_OutOfMemory;
  }
  if (err == 0) {
    if (dispRes != nullptr) *dispRes = d->dispRes;
    if (requestedWidth != nullptr) *requestedWidth = d->requestedWidth;
    if (requestedHeight != nullptr) *requestedHeight = d->requestedHeight;
    if (imageFlags != nullptr) *imageFlags = d->imageFlags;
    // Idle and Animating count as loaded. State 0, where a quietly made image starts, reads as not
    // loaded, just like Loading.
    if (loaded != nullptr) *loaded = state(obj) == Edr_Image_Idle || state(obj) == Edr_Image_Animating;
  } else if (url != nullptr) {
    Url_destroy(*url);
    *url = nullptr;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_getImageUrlInfo(Edr *doc, Edr_Obj obj, Image_Info *info) {
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, obj);
  // For a null object or another kind the call returns 0 and leaves info as it was.
  if (err == 0 && isImage(obj)) err = Image_getInfo(data(obj)->image, info, nullptr, nullptr);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Obj_getImageUrlNaturalSize(Edr *doc, Edr_Obj obj, int32_t *width, int32_t *height) {
  Edr_readLockDocument(doc);
  int err = Edr_Obj_handleValid(doc, obj);
  if (err == 0 && isImage(obj)) {
    // Both sizes are 0 until the decoder has reported them through Edr_ImageUrl_resize.
    if (width != nullptr) *width = data(obj)->naturalWidth;
    if (height != nullptr) *height = data(obj)->naturalHeight;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_ImageUrl_getStatus(Edr_Obj obj) { return state(obj); }

// Works on the pair of old and new state: each case undoes what the old state had counted and
// counts the new one. Targets outside the four named states, and the present state itself, do
// nothing, so repeated calls do not count twice.
void Edr_ImageUrl_status(Edr_Obj obj, int target) {
  Edr_ImageData *d = data(obj);
  int from = d->status & 7;
  if (target == from || target == 3 || target > 4 || target < 0) return;
  Edr *doc = d->document;
  Progress *progress = (Progress *)doc->progress;
  switch (target) {
  case Edr_Image_Loading: {
    // The load is added to the progress total first. If that fails the object becomes Idle and no
    // activity is started, since an Idle object would never complete it.
    int err = progress == nullptr ? 0 : Progress_incrementMax(progress, 1, 1);
    if (err != 0) {
      Error_signalOomIfOom(err);
      target = Edr_Image_Idle;
      break;
    }
    Edr_DocManager_activityStarted(doc);
    break;
  }
  case Edr_Image_Idle:
    if (from == Edr_Image_Loading) {
      // A finished load counts as a step done, while the None case takes it out of the total: from
      // 2 of 5, Idle gives 3 of 5 and None gives 2 of 4.
      if (progress != nullptr) Error_signalOomIfOom(Progress_increment(progress, 1, 1));
      Edr_DocManager_activityCompleted(doc);
    } else if (from == Edr_Image_Animating) {
      Error_signalOomIfOom(Edr_DocManager_animationCompleted(doc));
    }
    break;
  case Edr_Image_Animating:
    if (from == Edr_Image_Loading) {
      // The animation is counted before the load is completed, so the document has no moment in
      // between with neither of them running.
      Error_signalOomIfOom(Edr_DocManager_animationStarted(doc));
      if (progress != nullptr) Error_signalOomIfOom(Progress_increment(progress, 1, 1));
      Edr_DocManager_activityCompleted(doc);
    }
    break;
  case Edr_Image_None:
    // Only a load still counted is taken back; an animation ends.
    if (from == Edr_Image_Loading) {
      if (progress != nullptr) Error_signalOomIfOom(Progress_incrementMax(progress, 1, -1));
      Edr_DocManager_activityCompleted(doc);
    } else if (from == Edr_Image_Animating) {
      Error_signalOomIfOom(Edr_DocManager_animationCompleted(doc));
    }
    break;
  }
  // Only the state bits change: status 12 moved to Idle becomes 8 | 1 = 9.
  d->status = (d->status & ~7) | target;
}

namespace {

// Asks the displays to draw the object's area again (out of memory is
// ignorable).
void queueRedraw(Edr *doc, Edr_Obj obj) {
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  int err = hooks != nullptr ? hooks->visualQueueObjectUpdate(doc->context, doc, obj, nullptr, nullptr, 1, 0) : 0;
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

} // namespace

// Uses the image's flags, not the reported rectangle, to choose between ending the load, redrawing
// the whole object and announcing a frame.
void Edr_ImageUrl_update(void *user, int x, int y, int width, int height) {
  Edr_Obj obj = (Edr_Obj)user;
  Edr_ImageData *d = data(obj);
  Edr *doc = d->document;
  (void)x;
  (void)y;
  (void)width;
  (void)height;
  uint32_t flags = 0;
  int err = Image_getInfo(d->image, nullptr, nullptr, &flags);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return;
  }
  bool wasAnimating = state(obj) == Edr_Image_Animating;
  bool animated = (flags & Image_Info_Animated) != 0;
  // This comes before the completion check, so an animated image that is already complete passes
  // through Animating to Idle and its load and animation are both counted off.
  if (animated) Edr_ImageUrl_status(obj, Edr_Image_Animating);
  if (flags & Image_Info_Complete) {
    int fatal = Image_getLastFatalError(d->image);
    if (fatal != 0 && doc->context != nullptr && doc->context->events != nullptr) {
      Url *source = d->source;
      Url *own = nullptr;
      // An image without a URL of its own, such as one from a file, is reported under the
      // document's URL; own stays null unless that URL was fetched, and is destroyed below.
      if (source == nullptr && Edr_getSourceUrl(doc, &own) == 0) source = own;
      NotifyEvent notify = {};
      notify.kind = 1;
      notify.word[0] = (void *)(intptr_t)3;
      notify.word[1] = source == nullptr ? nullptr : Url_getIdentifier(source);
      notify.word[2] = source == nullptr ? nullptr : Url_toUtf8String(source, Url_All);
      Error_signalOomIfOom(Event_dispatchNotify(doc->context->events, &notify));
      Pal_Mem_free(notify.word[2]);
      Url_destroy(own);
    }
    Edr_ImageUrl_status(obj, Edr_Image_Idle);
    // A picture decoded in the background shows only once its area is
    // drawn again.
    queueRedraw(doc, obj);
    return;
  }
  if (animated && !wasAnimating) {
    queueRedraw(doc, obj);
    return;
  }
  // Partial pictures of small still images are not shown, only the finished one: 31 by 33 is 1023
  // pixels and waits, 32 by 32 is 1024 and is updated as it arrives. The 64-bit product keeps
  // large sizes from overflowing.
  if (!animated && (int64_t)d->naturalWidth * d->naturalHeight < 1024) return;
  Edr_Display_FrameRef frame = {};
  frame.doc = doc;
  Error_signalOomIfOom(Edr_Display_movieFrameUpdate(&frame, obj, nullptr));
}

void Edr_ImageUrl_resize(void *user, int width, int height, int resolution) {
  (void)resolution;
  Edr_Obj obj = (Edr_Obj)user;
  Edr_ImageData *d = data(obj);
  // A repeated report of the same size must not mark the object changed and notify the manager
  // again.
  if (d->naturalWidth == width && d->naturalHeight == height) return;
  d->naturalWidth = width;
  d->naturalHeight = height;
  Edr_Object_markChanged(obj);
  Error_signalOomIfOom(Edr_notifyDocManager(d->document));
}

int Edr_progressCallback(Kelda_Context *ctx, void *data, int a, int b, int c, int d) {
  if (ctx == nullptr || Edr_slot(ctx)->docTracker == nullptr) return 0;
  // The id leads to a weak reference and from there to a strong one, held until the feed is done.
  // A document that is gone gives 0, so a late callback from a loader does no harm.
  Edr *weak = DocTracker_getEdrRefFromEdrId(Edr_slot(ctx)->docTracker, (uint32_t)(uintptr_t)data);
  if (weak == nullptr) return 0;
  Edr *doc = nullptr;
  Edr_WeakRef_getEdr(weak, &doc);
  Edr_WeakRef_destroy(weak);
  if (doc == nullptr) return 0;
  int err = 0;
  Progress *progress = (Progress *)doc->progress;
  if (progress != nullptr) err = Progress_callback(progress, a, b, c, (uintptr_t)d);
  Edr_destroy(doc);
  return err;
}

namespace {

int gatherImage(Edr *doc, Edr_Obj obj, int *, int *, void *data) {
  if (!isImage(obj) || Edr_getImageUrlData(obj)->image == nullptr) return 0;
  return Edr_HandleArray_addItem(doc, (Edr_HandleArray *)data, obj);
}

// Collects the images under the read lock but stops them after releasing it, so the lock is not
// held while the image framework works. Detached work is suspended for the whole run and resumed
// at the end on every path.
void stopImages(void *data) {
  Edr *doc = (Edr *)data;
  Kelda_Context *ctx = doc->context;
  Image_suspendDetached(ctx);
  Edr_HandleArray images;
  Edr_HandleArray_initialise(&images);
  Edr_readLockDocument(doc);
  int err = Edr_traverse(doc, gatherImage, nullptr, &images, 0, doc->root);
  Edr_readUnlockDocument(doc);
  // A traversal that ran out of memory is signalled, and the images gathered up to then are still
  // stopped.
  Error_signalOomIfOom(err);
  // The pending pass covers all the images before the first Image_stop is called.
  for (int i = 0; i < images.count; i++) Error_signalOomIfOom(Image_stopPending(Edr_getImageUrlData(images.items[i])->image));
  for (int i = 0; i < images.count; i++) Error_signalOomIfOom(Image_stop(Edr_getImageUrlData(images.items[i])->image));
  Edr_HandleArray_finalise(doc, &images);
  Image_resumeDetached(ctx);
}

} // namespace

int Edr_stopImages(Edr *doc) {
  Kelda_Context *ctx = doc->context;
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) {
    stopImages(doc);
    return 0;
  }
  // The job needs the document after the caller may have let go of it, so a reference and a
  // pending-destroy count are taken before the job exists. Edr_Internal_destroyDocJob is handed
  // over as its clean-up.
  Edr_createReference(doc);
  Edr_Internal_countPendingDestroy(doc);
  Worker *job = nullptr;
  int err = Worker_createInternal(ctx, &job, 1, stopImages, doc, Edr_Internal_destroyDocJob, 4096,
                                  "(void(*)(void*))stopImages");
  if (err == 0) {
    Worker_detach(job);
    return 0;
  }
  // No job will run the clean-up, so it is done here; the caller's own reference keeps the
  // document alive for the direct call below.
  Edr_Internal_destroyDocJob(doc);
  Error_signalOomIfOom(err);
  stopImages(doc);
  return err;
}
