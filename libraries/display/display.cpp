// The display: the host's screen buffer, re-pointed on each lock, and the
// dirty regions drawn since the last commit.
#include "libraries/display/display.h"

#include "libraries/display/context.h"
#include "libraries/display/region/region.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Gives the rasteriser a screen over pixels the host owns, and tells the host which parts of it
// were drawn. A lock fetches the host's buffers, re-points the bitmaps and the screen if a buffer
// pointer differs from the remembered one, and marks the display usable until the unlock. Boxes
// that were drawn collect in one region list under the mutex until a commit passes them to the
// host's update callback and empties the list. The host's lock and the mutex are independent, so
// boxes can be added, queried and committed while the display is not locked.
enum { DirtyCapacity = 20, DirtyCombineLimit = 160000 };

int UnidispDisplay_create(Kelda_Context *engine, int width, int height, int resolution,
                          UnidispDisplay_LockFn *lock, UnidispDisplay_UnlockFn *unlock,
                          UnidispDisplay_UpdateFn *update, UnidispDisplay_BufferFn *alphaBuffer,
                          UnidispDisplay_BufferFn *rightEyeBuffer, void *user, int stereoAtDisplay,
                          UnidispDisplay **display) {
  *display = nullptr;
  // Zeroed memory leaves every handle null until it is made, so the later failure paths can hand a
  // half-built display to destroy.
  UnidispDisplay *d = (UnidispDisplay *)Pal_Mem_calloc(1, sizeof(UnidispDisplay));
  if (!d)
    return 1;
  d->width = width;
  d->height = height;
  d->resolution = resolution;
  d->stereoAtDisplay = stereoAtDisplay;
  d->engine = engine;
  int err = Pal_Thread_mutexInit(engine, &d->mutex);
  if (err) {
    // Freed directly, because destroy would also destroy the mutex, which does not exist at this
    // point.
    Pal_Mem_free(d);
    return err;
  }
  if ((err = Wasp_Bitmap_createEmpty(&d->rightEye)) || (err = Wasp_Bitmap_createEmpty(&d->alpha)) ||
      (err = Wasp_Bitmap_createEmpty(&d->colour)) ||
      (err = Wasp_Screen_createEmpty(engine, &d->screen))) {
    UnidispDisplay_destroy(d);
    return err;
  }
  d->dirty = DispKit_RegionList_create(DirtyCapacity, DispKit_RegionList_Combine);
  if (!d->dirty) {
    UnidispDisplay_destroy(d);
    return 1;
  }
  DispKit_RegionList_setCombineLimit(d->dirty, DirtyCombineLimit);
  d->lock = lock;
  d->unlock = unlock;
  d->update = update;
  d->alphaBuffer = alphaBuffer;
  d->rightEyeBuffer = rightEyeBuffer;
  d->user = user;
  *display = d;
  return 0;
}

void UnidispDisplay_destroy(UnidispDisplay *display) {
  if (!display)
    return;
  DispKit_RegionList_destroy(display->dirty);
  Wasp_Screen_destroy(display->screen);
  Wasp_Bitmap_destroy(display->rightEye);
  Wasp_Bitmap_destroy(display->alpha);
  Wasp_Bitmap_destroy(display->colour);
  Pal_Thread_doMutexDestroy(&display->mutex);
  Pal_Mem_free(display);
}

// Rounds a row up to a multiple of 4 bytes: 5 pixels take 10 bytes, 10 + 3 = 13, and clearing the
// two low bits gives 12. The sum is made in 64 bits so that doubling a large width cannot overflow
// before the mask.
static int32_t colourStride(int width) { return (int32_t)(((int64_t)width * 2 + 3) & ~3); }
// One byte a pixel: width 5 gives 8, and width 8 stays 8.
static int32_t alphaStride(int width) { return (int32_t)(((int64_t)width + 3) & ~3); }

static void pointColour(UnidispDisplay *d, Wasp_Bitmap *bitmap, void *pixels) {
  Wasp_Bitmap_alterFromPaddedBlock(bitmap, d->width, d->height, Pixel_Format_b5g6r5,
                                   d->resolution, pixels, colourStride(d->width));
}

static int stereoAtRoot(UnidispDisplay *d) {
  return UnidispContext_getStereoUseRoot(d->engine) || d->stereoAtDisplay;
}

// Undoes a lock whose host side succeeded: nobody else would unlock it.
static int failLocked(UnidispDisplay *d) {
  UnidispDisplay_unlock(d);
  return 0;
}

int UnidispDisplay_lock(UnidispDisplay *d) {
  // A null colour buffer means the host did not lock, so this exit must not call the host's
  // unlock.
  void *colour = d->lock(d->user);
  if (!colour)
    return 0;
  void *alpha = d->alphaBuffer ? d->alphaBuffer(d->user) : nullptr;
  if (d->rightEyeBuffer) {
    void *right = d->rightEyeBuffer(d->user);
    // Set before anything below can fail, so that failLocked has a locked display to undo.
    d->locked = 1;
    if (right) {
      // Only the pointers are compared: a host that returns the same two buffers skips the
      // re-pointing.
      if (colour == d->lastColour && right == d->lastRightEye)
        return 1;
      d->lastColour = colour;
      d->lastRightEye = right;
      pointColour(d, d->colour, colour);
      pointColour(d, d->rightEye, right);
      int err = Wasp_Screen_alterBitmapDualScreenStereo(d->engine, d->screen, d->colour,
                                                        d->rightEye);
      if (err == 0)
        return 1;
      // The screen is left in an unknown state: re-point it on the next lock.
      d->lastColour = d->lastRightEye = nullptr;
      Error_signalOomIfOom(err);
      return failLocked(d);
    }
  }
  d->locked = 1;
  // Forgetting the right-eye pointer makes the next lock that gets a right-eye buffer re-point
  // both eyes, since a non-null pointer cannot match it.
  d->lastRightEye = nullptr;
  if (colour != d->lastColour || alpha != d->lastAlpha) {
    d->lastColour = colour;
    d->lastAlpha = alpha;
    // Stereo goes off before the screen changes bitmaps; the last block of this method sets the
    // current mode again.
    if (stereoAtRoot(d))
      Error_signalOomIfOom(Wasp_Screen_setStereo(d->screen, 0));
    pointColour(d, d->colour, colour);
    if (alpha) {
      Wasp_Bitmap_alterFromPaddedBlock(d->alpha, d->width, d->height, Pixel_Format_g8,
                                       d->resolution, alpha, alphaStride(d->width));
      // Both planes must lie the same way round, so the alpha plane copies the colour plane's
      // rotation.
      Wasp_Bitmap_setRotation(d->alpha, Wasp_Bitmap_getRotation(d->colour));
      Wasp_Screen_alterBitmapAlpha(d->engine, d->screen, d->colour, d->alpha);
    } else {
      Wasp_Screen_alterBitmap(d->engine, d->screen, d->colour);
    }
  }
  if (stereoAtRoot(d)) {
    // Done whether or not the buffers changed, so a new stereo mode in the context takes effect at
    // the next lock.
    int err = Wasp_Screen_setStereo(d->screen, (uint32_t)UnidispContext_getStereoMode(d->engine));
    if (err) {
      // With the pointers forgotten, the next lock finds a different colour buffer and sets the
      // screen up afresh.
      d->lastColour = d->lastAlpha = nullptr;
      Error_signalOomIfOom(err);
      return failLocked(d);
    }
  }
  return 1;
}

void UnidispDisplay_unlock(UnidispDisplay *display) {
  // Cleared before the host's callback runs, so a callback that asks isUsable gets 0.
  display->locked = 0;
  display->unlock(display->user, display);
}

int UnidispDisplay_isUsable(const UnidispDisplay *display) {
  return display && display->locked;
}

void UnidispDisplay_update(UnidispDisplay *display, const BoundingBox *box) {
  Pal_Thread_doMutexLock(&display->mutex);
  Error_signalOomIfOom(DispKit_RegionList_add(display->dirty, box));
  Pal_Thread_doMutexUnlock(&display->mutex);
}

// Runs inside commitUpdates with the mutex held, so the host's callback should not come back into
// update, commitUpdates or hasUpdates. The host wants a corner and a size: an unrotated box {10,
// 20, 110, 70} arrives as x 10, y 20, width 100, height 50.
static int reportRegion(void *data, BoundingBox *region) {
  UnidispDisplay *d = (UnidispDisplay *)data;
  BoundingBox u;
  Wasp_Rotate_unrotateBoxInScreen(region, &u, d->screen, 1);
  d->update(d->user, u.x0, u.y0, u.x1 - u.x0, u.y1 - u.y0);
  return 0;
}

int UnidispDisplay_commitUpdates(UnidispDisplay *display) {
  Pal_Thread_doMutexLock(&display->mutex);
  int reported = 0;
  if (!DispKit_RegionList_isEmpty(display->dirty)) {
    Error_signalOomIfOom(DispKit_RegionList_iterate(display->dirty, reportRegion, display));
    // Emptied under the same mutex hold as the iteration: a box added by another thread waits and
    // belongs to the next commit, instead of being wiped unreported.
    DispKit_RegionList_empty(display->dirty);
    reported = 1;
  }
  Pal_Thread_doMutexUnlock(&display->mutex);
  return reported;
}

int UnidispDisplay_hasUpdates(UnidispDisplay *display) {
  Pal_Thread_doMutexLock(&display->mutex);
  // True only for the moment of the call; another thread may add or commit boxes as soon as the
  // mutex is released.
  int has = !DispKit_RegionList_isEmpty(display->dirty);
  Pal_Thread_doMutexUnlock(&display->mutex);
  return has;
}

// The bitmap and the screen remain the display's and go with it in destroy.
Wasp_Bitmap *UnidispDisplay_getBitmap(UnidispDisplay *display) { return display->colour; }
Wasp_Screen *UnidispDisplay_getScreen(UnidispDisplay *display) { return display->screen; }

int UnidispDisplay_getRotation(const UnidispDisplay *display) {
  return Wasp_Screen_getRotation(display->screen);
}

void UnidispDisplay_rotate(UnidispDisplay *display, int rotation) {
  // All the planes and the screen turn together, so the alpha or right-eye plane is already the
  // right way round when a later lock brings it into use.
  Wasp_Bitmap_setRotation(display->colour, rotation);
  Wasp_Bitmap_setRotation(display->alpha, rotation);
  Wasp_Bitmap_setRotation(display->rightEye, rotation);
  Wasp_Screen_setRotation(display->screen, rotation);
}

void UnidispDisplay_rotatePoint(UnidispDisplay *display, int x, int y, int *xOut, int *yOut) {
  int32_t ox, oy;
  Wasp_Rotate_rotatePointInScreen(x, y, &ox, &oy, display->screen, 1);
  *xOut = ox;
  *yOut = oy;
}
