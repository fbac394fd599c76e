// The device screen: its state, buffer, callbacks and updates.
#include "libraries/display/targscreen.h"

#include "libraries/core/core_slot.h"
#include "libraries/display/display_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// The device screen's test seams on one engine: a test's host services.
const char SeamsKey = 0;
// Holds one engine's replacement functions. The header comes first, so a pointer to it and a
// pointer to the whole record are the same address. Either function pointer may be null, and each
// is tested separately before use.
struct Seams {
  Kelda_Seams header;
  TargScreen_GetConfigurationFn getConfiguration;
  TargScreen_HostUpdateFn update;
};

// The address of SeamsKey identifies the record. The result is null on an engine where no test has
// installed one, so callers check it before reading a function pointer.
const Seams *seamsOf(Kelda_Context *engine) { return (const Seams *)Kelda_Seams_find(engine, &SeamsKey); }

// Asks the test's function when one is installed on this engine, otherwise the host. Callers fill
// c with defaults first, so a field the callee does not write keeps the caller's value.
void getConfiguration(const TargScreen_Info *info, AlienScreenConfiguration *c) {
  const Seams *seams = seamsOf(info->engine);
  if (seams != nullptr && seams->getConfiguration != nullptr) seams->getConfiguration(info->host, c);
  else AlienScreen_getConfiguration(info->host, c);
}

// The drawing format of a host format; 0 for none.
int drawingFormat(int hostFormat) {
  switch (hostFormat) {
  case QuarelScreenFormat_g8: return Pixel_Format_g8;
  case QuarelScreenFormat_r5g5b5x1: return Pixel_Format_r5g5b5x1;
  case QuarelScreenFormat_b5g6r5: return Pixel_Format_b5g6r5;
  case QuarelScreenFormat_r8g8b8x8: return Pixel_Format_r8g8b8x8;
  case QuarelScreenFormat_b4g4r4x4: return Pixel_Format_b4g4r4x4;
  // A result of 0 makes TargScreen_initialiseCommon fail with the unsupported-format error before
  // any buffer is allocated.
  default: return 0;
  }
}

// Any other value means no alignment: no padding is added to the allocation, and alignedStart
// returns the raw pointer unchanged.
bool realAlignment(int a) { return a == 4 || a == 8 || a == 16 || a == 32; }

// Rounds up to the next multiple of alignment, which works because the accepted values are powers
// of two. With alignment 16, address 0x1005 becomes (0x1005 + 15) & ~15 = 0x1010. The result can
// lie up to alignment - 1 bytes past raw, so an allocation needs that much padding.
uint8_t *alignedStart(void *raw, int alignment) {
  if (!realAlignment(alignment)) return (uint8_t *)raw;
  uintptr_t p = (uintptr_t)raw;
  return (uint8_t *)((p + (uintptr_t)alignment - 1) & ~(uintptr_t)(alignment - 1));
}

// Gives the rotation in quarter turns, 0 to 3. An odd value means the screen's width and height
// are exchanged relative to the buffer.
int bufferRotation(const Kelda_Screen *s) {
  return (int)(s->flags >> Kelda_Screen_RotationShift) & 3;
}

TargScreen_Info *infoOf(Kelda_Screen *screen) { return (TargScreen_Info *)screen->provider; }

// The screen's width and height from a box, exchanged for odd rotations.
void sizeFromBox(Kelda_Screen *screen, const BoundingBox *b) {
  // A box 100 wide and 40 high gives a 100 by 40 screen at rotation 0 or 2, and a 40 by 100 screen
  // at rotation 1 or 3.
  int w = b->x1 - b->x0, h = b->y1 - b->y0;
  if (bufferRotation(screen) & 1) {
    screen->width = h;
    screen->height = w;
  } else {
    screen->width = w;
    screen->height = h;
  }
}

// Colour and alpha byte counts of a screen size; 8 when out of range.
int planeBytes(int w, int h, int format, bool alpha, size_t *colour, size_t *total) {
  // The alpha size stays 0 without an alpha plane, so the total then equals the colour size.
  // Neither output is written when a size check fails.
  size_t c, a = 0;
  if (Wasp_Bitmap_checkSize(w, h, format, nullptr, &c) != 0) return Error_BadArgument;
  if (alpha && Wasp_Bitmap_checkSize(w, h, Pixel_Format_g8, nullptr, &a) != 0)
    return Error_BadArgument;
  *colour = c;
  *total = c + a;
  return 0;
}

} // namespace

// The configuration function is consulted at start-up and in TargScreen_updateDefaultsFromAlien,
// so it must be installed before the screen is created to shape it. The update function is looked
// up again for each area sent, so it takes effect at once.
int TargScreen_Test_setHost(Kelda_Context *engine, TargScreen_GetConfigurationFn getConfigurationFn,
                            TargScreen_HostUpdateFn update) {
  Seams *seams = (Seams *)Kelda_Seams_make(engine, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->getConfiguration = getConfigurationFn;
  seams->update = update;
  return 0;
}

int Screen_initialise(void) { return 0; }

// Frees the state whatever its reference count, so callers check the count first. The mutex lies
// inside info and has to be destroyed before info is freed. The stereo buffer is not freed, as
// this state does not own it.
void TargScreen_Info_destroy(TargScreen_Info *info) {
  if (info == nullptr) return;
  Pal_Mem_free(info->rawBlock);
  Pal_Mem_free(info->extraBlock);
  Pal_Thread_doMutexDestroy(&info->mutex);
  Pal_Mem_free(info);
}

// Grows the buffer but never shrinks it, so going back to an earlier, smaller size needs no
// allocation and cannot run out of memory. Screen_ioctl relies on this to undo a failed resize.
int Screen_setupBuffer(TargScreen_Info *info, Kelda_Screen *screen) {
  int result = 0;
  size_t colour, need;
  // An impossible size is refused before anything changes, leaving the buffer, alpha offset and
  // cells as they were.
  if (planeBytes(screen->width, screen->height, screen->pixelFormat, info->hasAlpha, &colour,
                 &need) != 0)
    return Error_BadArgument;
  if (need > info->capacity) {
    // Padding for alignedStart: alignment 32 adds 31 bytes. It is left out of capacity, which
    // counts bytes from the aligned start.
    size_t extra = realAlignment(info->alignment) ? (size_t)info->alignment - 1 : 0;
    // The block may move, so buffer is derived again from the new address. Drawing code sees that
    // address after the next Screen_accessLock, which copies it into the published base.
    void *raw = Pal_Mem_realloc(info->rawBlock, need + extra);
    if (raw == nullptr) {
      Error_setIgnoreErrOom();
      result = Error_OutOfMemory;
    } else {
      info->rawBlock = raw;
      info->buffer = alignedStart(raw, info->alignment);
      info->capacity = need;
    }
  }
  // The alpha plane follows the colour plane of the current size, so a
  // grown screen never draws its colour over its alpha.
  if (result == 0 && info->hasAlpha) info->alphaOffset = colour;
  // The screen receives the addresses of cells inside info, not the buffer address itself, so it
  // stays valid when the buffer moves. The cells are set even after a failed growth, because the
  // old buffer is still there.
  screen->base = &info->currentBase;
  screen->alphaBase = info->hasAlpha ? &info->currentAlphaBase : nullptr;
  screen->stereoBase = &info->currentStereoBase;
  return result;
}

int TargScreen_initialise(Kelda_Context *engine) {
  return TargScreen_initialiseCommon(engine, nullptr);
}

// Builds the state, then the buffer, then the screen record, and registers the record last. Each
// stage runs only while err is 0, so a failure falls through to the clean-up at the end. The
// zeroed allocation gives null pointers, no references and no blocked updates to start with.
int TargScreen_initialiseCommon(Kelda_Context *engine, TargScreen_UpdateHook hook) {
  TargScreen_Info *info = (TargScreen_Info *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return Error_OutOfMemory;
  info->hook = hook;
  Pal_Thread_mutexInit(engine, &info->mutex);
  Quarel_Context *core = engine->core;
  info->engine = engine;
  info->host = core != nullptr ? core->alienContext : nullptr;

  AlienScreenConfiguration c = {};
  c.alignment = BufferAlignmentDefault;
  getConfiguration(info, &c);
  // This resolution stands when the host leaves either density at 0. Otherwise the two densities
  // are averaged and scaled from a thousand inches to one: (106000 + 106000) / 2000 = 106.
  unsigned resolution = 106;
  if (c.pixelsPerThousandInchesWidth != 0 && c.pixelsPerThousandInchesHeight != 0)
    resolution = (c.pixelsPerThousandInchesWidth + c.pixelsPerThousandInchesHeight) / 2000;
  info->defaultRect = {c.xTopLeft, c.yTopLeft, c.xTopLeft + c.quarelScreenWidth,
                       c.yTopLeft + c.quarelScreenHeight};
  info->alignment = c.alignment;
  // Decided once here from the host's alpha callback. It determines whether the buffer has room
  // for an alpha plane and whether the screen gets an alpha cell.
  info->hasAlpha = core != nullptr && core->screenUpdateAlpha != nullptr;

  Pal_Properties_getInt(engine, engine->properties, "Quarel_rotatedScreens", 65537);
  bool fullScreen =
      Pal_Properties_getInt(engine, engine->properties, "Quarel_startFullscreen", 0) != 0;
  // Boxes are half-open: x1 is x0 plus the width. Full screen starts at the origin with the
  // physical size, while a window starts at the host's position and size.
  BoundingBox start = fullScreen ? BoundingBox{0, 0, c.physicalScreenWidth, c.physicalScreenHeight}
                                 : info->defaultRect;
  for (int i = 0; i < 4; i++) info->active[i] = info->saved[i] = start;

  int err = 0;
  int format = drawingFormat(c.format);
  size_t colour = 0, total = 0;
  Kelda_Screen *screen = nullptr;
  info->hostFormat = c.format;
  if (format == 0) {
    info->hostFormat = 0;
    err = Error_Wasp_UnsupportedScreenFormat;
  }
  // The buffer is sized for the physical screen even when starting in a window, so the window can
  // later grow to full screen without reallocating.
  if (err == 0)
    err = planeBytes(c.physicalScreenWidth, c.physicalScreenHeight, format, info->hasAlpha,
                     &colour, &total);
  if (err == 0) {
    // Same padding rule as in Screen_setupBuffer. The memory is zeroed, unlike bytes added by a
    // later growth.
    size_t extra = realAlignment(c.alignment) ? (size_t)c.alignment - 1 : 0;
    info->rawBlock = Pal_Mem_calloc(1, total + extra);
    if (info->rawBlock == nullptr) err = Error_OutOfMemory;
    info->buffer = alignedStart(info->rawBlock, c.alignment);
    info->capacity = total;
    info->alphaOffset = info->hasAlpha ? colour : 0;
  }
  if (err == 0) err = Kelda_Screen_initialise(engine, &screen);
  if (err == 0) {
    screen->flags |= Kelda_Screen_Flag_Indirect;
    screen->word2 = 50;
    screen->pixelFormat = format;
    screen->resolution = (int)resolution;
    screen->width = fullScreen ? c.physicalScreenWidth : c.quarelScreenWidth;
    screen->height = fullScreen ? c.physicalScreenHeight : c.quarelScreenHeight;
    screen->viewWidth = c.physicalScreenWidth;
    screen->viewHeight = c.physicalScreenHeight;
    screen->control = Screen_access;
    screen->finalise = Screen_destroy;
    screen->request = Screen_ioctl;
    screen->provider = info;
    // The alpha offset set above was for the physical size. This call moves it to the end of the
    // colour plane at the screen's actual size, and connects the base cells.
    err = Screen_setupBuffer(info, screen);
    if (err != 0) {
      Pal_Mem_free(screen); // not yet holding a reference
      screen = nullptr;
    }
  }
  if (err == 0) {
    // Counted before Screen_add, because finalising the record on failure calls Screen_destroy.
    // That takes the count from 1 to 0 and frees info, which is why that path returns at once and
    // does not reach the clean-up below.
    info->references++;
    err = Screen_add(engine, screen);
    if (err != 0) {
      Kelda_Screen_finalise(screen); // drops the reference and frees the state
      return err;
    }
    return 0;
  }
  // Reached on failures before the reference was taken, when no screen record owns info.
  if (info->references == 0) TargScreen_Info_destroy(info);
  return err;
}

void Screen_destroy(Kelda_Screen *, void *infoWord) {
  TargScreen_Info *info = (TargScreen_Info *)infoWord;
  if (info == nullptr) return;
  if (--info->references <= 0) TargScreen_Info_destroy(info);
}

// Returns with the mutex held; Screen_accessUnlock must follow. The addresses are published under
// the mutex, so they match the buffer as it is when this drawing starts.
void Screen_accessLock(Kelda_Screen *screen, void *) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  info->currentBase = info->buffer;
  info->currentAlphaBase = info->hasAlpha ? info->buffer + info->alphaOffset : nullptr;
  Kelda_Context *engine = info->engine;
  bool second;
  // Once the engine has a display, its context decides the stereo mode. Before that, the two
  // properties do.
  if (Display_slot(engine)->display != nullptr) {
    second = UnidispContext_getStereoMode(engine) == 14;
  } else {
    second = Pal_Properties_getInt(engine, engine->properties, "Quarel_stereoMode", 0) == 7 &&
             Pal_Properties_getInt(engine, engine->properties, "Quarel_enableStereo", 0) == 1;
  }
  info->currentStereoBase = second ? info->secondBuffer : nullptr;
}

void Screen_accessUnlock(Kelda_Screen *screen) {
  Pal_Thread_doMutexUnlock(&infoOf(screen)->mutex);
}

// Sends one area of the buffer to the host and clears the pending flag. Without a usable rectangle
// list the area is the whole screen. The mutex is not taken here: TargScreen_update and
// TargScreen_doUpdate hold it around the call.
void Screen_doUpdate(Kelda_Screen *screen, TargScreen_Info *info, void *request) {
  int W = Kelda_Screen_getNaturalWidth(screen), H = Kelda_Screen_getNaturalHeight(screen);
  BoundingBox area = {0, 0, W, H};
  const Kelda_Screen_AreaList *list = (const Kelda_Screen_AreaList *)request;
  // Updates held back while blocked leave only a flag, not their areas. A pending flag therefore
  // overrides the requested rectangle, and the whole screen is sent so that no earlier change is
  // lost.
  if (list != nullptr && list->reserved0 == 0 && list->rectangles != nullptr &&
      !info->updatePending) {
    int32_t a = list->rectangles[0], b = list->rectangles[1], c = list->rectangles[2],
            d = list->rectangles[3];
    // Turns the rectangle from the screen's orientation, with y going up, into buffer positions
    // with y going down. With W = 100, H = 200 and rectangle {10, 20, 30, 50}, rotation 0 gives
    // {10, 150, 30, 180}, rotation 1 {20, 10, 50, 30}, rotation 2 {70, 20, 90, 50} and rotation 3
    // {50, 170, 80, 190}.
    switch (bufferRotation(screen)) {
    case 0: area = {a, H - d, c, H - b}; break;
    case 1: area = {b, a, d, c}; break;
    case 2: area = {W - c, b, W - a, d}; break;
    default: area = {W - d, H - c, W - b, H - a}; break;
    }
    BoundingBox whole = {0, 0, W, H};
    BoundingBox_intersect(&area, &whole);
  }
  // The unsigned comparison rejects negative starts as well as starts past the edge. An empty area
  // sends nothing and leaves the update count alone, yet still clears the pending flag below.
  if ((unsigned)area.x0 < (unsigned)W && (unsigned)area.y0 < (unsigned)H && area.x1 > area.x0 &&
      area.y1 > area.y0) {
    // Rows are spaced by the natural width, not the area's, since the host gets the start of the
    // buffer and finds the area by its offsets.
    unsigned stride = (unsigned)Wasp_Bitmap_naturalStride(W, screen->pixelFormat);
    const BoundingBox &at = info->active[screen->number & 3];
    Quarel_Context *core = info->engine->core;
    unsigned aw = (unsigned)(area.x1 - area.x0), ah = (unsigned)(area.y1 - area.y0);
    // The alpha callback takes precedence over a test's update function, and it alone is also
    // given the screen's position on the display.
    if (core != nullptr && core->screenUpdateAlpha != nullptr) {
      core->screenUpdateAlpha(info->host, info->buffer, (QuarelScreenFormat)info->hostFormat,
                              (unsigned)W, (unsigned)H, stride, info->buffer + info->alphaOffset,
                              (unsigned)Wasp_Bitmap_naturalStride(W, Pixel_Format_g8),
                              (unsigned)area.x0, (unsigned)area.y0, aw, ah, at.x0, at.y0);
    } else if (const Seams *seams = seamsOf(info->engine); seams != nullptr && seams->update != nullptr) {
      seams->update(info->host, info->buffer, (QuarelScreenFormat)info->hostFormat, (unsigned)W,
                 (unsigned)H, stride, (unsigned)area.x0, (unsigned)area.y0, aw, ah);
    } else {
      AlienScreen_update(info->host, info->buffer, (QuarelScreenFormat)info->hostFormat,
                         (unsigned)W, (unsigned)H, stride, (unsigned)area.x0, (unsigned)area.y0,
                         aw, ah);
    }
    info->updateCount++;
    if (core != nullptr) Core_hostSlot(core)->lastUpdatedScreen = screen;
  }
  info->updatePending = 0;
  Pal_Thread_allowYield(info->engine);
}

// The hook comes first and can stop even a forced update by returning a non-zero value. A blocked
// update counts as success and leaves the pending flag set.
int Screen_accessUpdate(Kelda_Screen *screen, TargScreen_Info *info, void *request, int force) {
  if (info->hook != nullptr) {
    int r = info->hook(info->engine, request);
    if (r != 0) return r;
  }
  if (!force && info->updatesBlocked != 0) {
    info->updatePending = 1;
    return 0;
  }
  Screen_doUpdate(screen, info, request);
  return 0;
}

int TargScreen_updateHeld(Kelda_Screen *screen) {
  if (screen == nullptr || screen->control != Screen_access || screen->provider == nullptr) return 0;
  // Read without the screen's mutex, which a drawing holds from its lock to
  // its unlock: two flags, each whole.
  const TargScreen_Info *info = infoOf(screen);
  return info->updatesBlocked != 0 || info->updatePending != 0;
}

int Screen_access(Kelda_Screen *screen, void *infoWord, int op, void *request) {
  TargScreen_Info *info = (TargScreen_Info *)infoWord;
  switch (op) {
  case Kelda_Screen_Lock: Screen_accessLock(screen, nullptr); return 0;
  case Kelda_Screen_Unlock: Screen_accessUnlock(screen); return 0;
  // Blocks are counted, so each one needs its own unblock before updates flow again.
  case Kelda_Screen_Block: info->updatesBlocked++; return 0;
  case Kelda_Screen_Unblock:
    // Stops at 0, so a surplus unblock cannot cancel a later block. Nothing is sent here: a
    // pending update waits for the next one that gets through.
    if (info->updatesBlocked > 0) info->updatesBlocked--;
    return 0;
  case Kelda_Screen_Show: return Screen_accessUpdate(screen, info, request, 0);
  case Kelda_Screen_ForceShow: return Screen_accessUpdate(screen, info, request, 1);
  default: return 0;
  }
}

int Screen_ioctl(Kelda_Screen *screen, void *infoWord, int code, void *argument) {
  TargScreen_Info *info = (TargScreen_Info *)infoWord;
  // The mask keeps the index inside the four-entry box arrays.
  int n = screen->number & 3;
  switch (code) {
  case 2:
  case 3: {
    // Both boxes and the size are copied first, so a failed resize can be undone completely.
    BoundingBox oldActive = info->active[n], oldSaved = info->saved[n];
    int oldW = screen->width, oldH = screen->height;
    if (code == 2) {
      const int32_t *words = (const int32_t *)argument; // {ignored, x0, y0, x1, y1}
      // One box is remembered. After boxes A, B and C are set in turn, saved holds B and code 3
      // returns to B; another code 3 gives B again.
      info->saved[n] = info->active[n];
      info->active[n] = {words[1], words[2], words[3], words[4]};
    } else {
      info->active[n] = info->saved[n];
    }
    sizeFromBox(screen, &info->active[n]);
    int err = Screen_setupBuffer(info, screen);
    if (err != 0) {
      // The buffer could not hold the new size: keep drawing at the old one.
      info->active[n] = oldActive;
      info->saved[n] = oldSaved;
      screen->width = oldW;
      screen->height = oldH;
      // The old size already fits the buffer, so this call allocates nothing. It puts the cells
      // and the alpha offset back in step with the restored size, and the first error is still
      // returned.
      Screen_setupBuffer(info, screen);
    }
    return err;
  }
  case 4: return 0;
  case 9: {
    int32_t *words = (int32_t *)argument;
    TargScreen_getTopLeft(screen, &words[0], &words[1]);
    return 0;
  }
  case 10: {
    int32_t *words = (int32_t *)argument; // {rotation, result, index}
    int index = 0;
    // A search that finds nothing is not an error: the result word becomes 0, the index word the
    // screen count, and the control still returns 0.
    words[1] = TargScreen_getScreen(info->engine, words[0], &index) != nullptr;
    words[2] = index;
    return 0;
  }
  default: return Error_Wasp_UnsupportedControl;
  }
}

/* ---- queries and settings -------------------------------------------------------------- */

void TargScreen_update(Kelda_Screen *screen) {
  // Sends the whole screen, or marks it pending while updates are blocked. The update hook is not
  // consulted on this path.
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  if (info->updatesBlocked != 0) info->updatePending = 1;
  else Screen_doUpdate(screen, info, nullptr);
  Pal_Thread_doMutexUnlock(&info->mutex);
}

// Sends the whole screen even while updates are blocked, which also clears the pending flag. The
// block count stays as it is.
void TargScreen_doUpdate(Kelda_Screen *screen) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  Screen_doUpdate(screen, info, nullptr);
  Pal_Thread_doMutexUnlock(&info->mutex);
}

int TargScreen_updatesPending(Kelda_Screen *screen) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  int pending = info->updatePending;
  Pal_Thread_doMutexUnlock(&info->mutex);
  return pending;
}

uint32_t TargScreen_updateCount(Kelda_Screen *screen) { return infoOf(screen)->updateCount; }

// The pointer goes stale when Screen_setupBuffer grows and moves the buffer, so it should not be
// kept across a resize.
uint8_t *TargScreen_getAlienBase(Kelda_Screen *screen) { return infoOf(screen)->buffer; }

void TargScreen_getTopLeft(Kelda_Screen *screen, int32_t *x, int32_t *y) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  *x = info->active[screen->number & 3].x0;
  *y = info->active[screen->number & 3].y0;
  Pal_Thread_doMutexUnlock(&info->mutex);
}

void TargScreen_getDefaultTopLeft(Kelda_Screen *screen, int32_t *x, int32_t *y) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  *x = info->defaultRect.x0;
  *y = info->defaultRect.y0;
  Pal_Thread_doMutexUnlock(&info->mutex);
}

void TargScreen_getDefaultSize(Kelda_Screen *screen, int32_t *w, int32_t *h) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  *w = info->defaultRect.x1 - info->defaultRect.x0;
  *h = info->defaultRect.y1 - info->defaultRect.y0;
  Pal_Thread_doMutexUnlock(&info->mutex);
}

void TargScreen_setDefaultTopLeft(Kelda_Screen *screen, int32_t x, int32_t y) {
  int32_t w, h;
  // Read before the mutex is taken below, because this getter takes the same mutex itself. Keeping
  // the size, a default box of {10, 20, 110, 70} moved to 0, 0 becomes {0, 0, 100, 50}. The active
  // boxes do not change.
  TargScreen_getDefaultSize(screen, &w, &h);
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  info->defaultRect = {x, y, x + w, y + h};
  Pal_Thread_doMutexUnlock(&info->mutex);
}

void TargScreen_setDefaultSize(Kelda_Screen *screen, int32_t w, int32_t h) {
  TargScreen_Info *info = infoOf(screen);
  Pal_Thread_doMutexLock(&info->mutex);
  // The top-left corner stays and the far corner moves. The screen itself is not resized; that
  // goes through Screen_ioctl.
  info->defaultRect.x1 = info->defaultRect.x0 + w;
  info->defaultRect.y1 = info->defaultRect.y0 + h;
  Pal_Thread_doMutexUnlock(&info->mutex);
}

void TargScreen_updateDefaultsFromAlien(Kelda_Context *, Kelda_Screen *screen) {
  TargScreen_Info *info = infoOf(screen);
  AlienScreenConfiguration c = {};
  c.alignment = BufferAlignmentDefault;
  // The current position is offered as the default, so it survives if the configuration function
  // leaves those fields alone.
  c.xTopLeft = info->defaultRect.x0;
  c.yTopLeft = info->defaultRect.y0;
  getConfiguration(info, &c);
  info->defaultRect = {c.xTopLeft, c.yTopLeft, c.xTopLeft + c.quarelScreenWidth,
                       c.yTopLeft + c.quarelScreenHeight};
}

// Finds the first screen whose two-bit rotation field at shift equals rotation. With masked set,
// the property limits which screens after the first may be returned.
static Kelda_Screen *findScreen(Kelda_Context *engine, int rotation, int *index, int shift,
                                bool masked) {
  uint32_t allowed = masked ? Pal_Properties_getInt(engine, engine->properties,
                                                    "Quarel_rotatedScreens", 65537)
                            : 0xFFFFFFFFu;
  int count = Kelda_Screen_getCount(engine);
  for (int i = 0; i < count; i++) {
    Kelda_Screen *s = Kelda_Screen_get(engine, i);
    if (s == nullptr || (int)((s->flags >> shift) & 3) != rotation) continue;
    // Screen 0 is always allowed, and screen i needs bit i - 1. The default 65537 has bits 0 and
    // 16 set, which admits screens 1 and 17. Testing against 32 first keeps the shift within the
    // word, so screens past index 32 are never returned, even unmasked.
    if (i >= 1 && (i - 1 >= 32 || !((allowed >> (i - 1)) & 1))) continue;
    *index = i;
    return s;
  }
  *index = count;
  return nullptr;
}

Kelda_Screen *TargScreen_getScreen(Kelda_Context *engine, int rotation, int *index) {
  return findScreen(engine, rotation, index, Kelda_Screen_RotationShift, true);
}

// Matches the input rotation instead of the buffer rotation and ignores the property, so a screen
// that TargScreen_getScreen would skip can be found here.
Kelda_Screen *TargScreen_getScreenAll(Kelda_Context *engine, int inputRotation, int *index) {
  return findScreen(engine, inputRotation, index, Kelda_Screen_InputRotationShift, false);
}

int Screen_updateRotation(Kelda_Screen *screen, int turns) {
  // Zero, negative and larger turns leave the screen unchanged and still return 0.
  if (turns <= 0 || turns > 3) return 0;
  uint32_t r = (screen->flags >> Kelda_Screen_RotationShift) & 3;
  uint32_t in = (screen->flags >> Kelda_Screen_InputRotationShift) & 3;
  // Adding modulo 4 wraps round: rotation 2 with 3 turns gives 5 & 3 = 1. Both rotations advance
  // by the same amount, so their difference is kept.
  r = (r + (uint32_t)turns) & 3;
  in = (in + (uint32_t)turns) & 3;
  // The four-bit mask clears both two-bit fields in one go, which relies on the input rotation
  // lying directly above the buffer rotation in flags.
  screen->flags = (screen->flags & ~(0xFu << Kelda_Screen_RotationShift)) |
                  r << Kelda_Screen_RotationShift | in << Kelda_Screen_InputRotationShift;
  return 0;
}

void Screen_getLastScreen(Kelda_Screen *screen, int *width, int *height, uint8_t **buffer) {
  *width = Kelda_Screen_getNaturalWidth(screen);
  *height = Kelda_Screen_getNaturalHeight(screen);
  *buffer = infoOf(screen)->buffer;
}

int TargScreen_setStereo(int x) { return x; }
