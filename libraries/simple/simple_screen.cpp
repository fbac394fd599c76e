// The simple screen, and the resize and rotation of the handle's screen.
#include "libraries/simple/simple_internal.h"

#include "libraries/core/os_hooks.h"
#include "libraries/core/screen_db.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/display/targscreen.h"

// The wrapper is zero-filled, so the draw rotation starts at 0. It stores the screen pointer
// without taking the screen over, and callers get null when the allocation fails.
SimpleScreen *SimpleScreen_create(Kelda_Screen *screen, int ownsUpdates) {
  auto *s = (SimpleScreen *)Pal_Mem_calloc(1, sizeof(SimpleScreen));
  if (s != nullptr) {
    s->screen = screen;
    s->ownsUpdates = ownsUpdates;
  }
  return s;
}

// Frees the wrapper alone; the Kelda_Screen it points to is left as it is.
void SimpleScreen_destroy(SimpleScreen *s) { Pal_Mem_free(s); }
Kelda_Screen *SimpleScreen_screen(SimpleScreen *s) { return s != nullptr ? s->screen : nullptr; }
void SimpleScreen_setScreen(SimpleScreen *s, Kelda_Screen *screen) {
  if (s != nullptr) s->screen = screen;
}
// The rotation is a count of quarter turns and is masked to 0..3, so 5 is stored as 1 and -1 as 3.
void SimpleScreen_setDrawRotation(SimpleScreen *s, int rotation) {
  if (s != nullptr) s->drawRotation = rotation & 3;
}

// The raw sizes are the screen's own fields before any swap for rotation. A missing wrapper or
// screen gives 0, which lets the size functions below go without null checks.
static int rawWidth(SimpleScreen *s) { return s != nullptr && s->screen != nullptr ? s->screen->width : 0; }
static int rawHeight(SimpleScreen *s) { return s != nullptr && s->screen != nullptr ? s->screen->height : 0; }
// The screen's largest size (its own size when it records none).
static int rawMaxWidth(SimpleScreen *s) {
  return s != nullptr && s->screen != nullptr && s->screen->viewWidth > 0 ? (int)s->screen->viewWidth : rawWidth(s);
}
static int rawMaxHeight(SimpleScreen *s) {
  return s != nullptr && s->screen != nullptr && s->screen->viewHeight > 0 ? (int)s->screen->viewHeight : rawHeight(s);
}
// An odd number of quarter turns exchanges width and height; a half turn leaves them as they are.
// This test looks at the rotation applied when drawing, while ownOdd looks at the low bit of the
// rotation kept in the screen's flags.
static bool drawOdd(SimpleScreen *s) { return s != nullptr && (s->drawRotation & 1) != 0; }
static bool ownOdd(SimpleScreen *s) {
  return s != nullptr && s->screen != nullptr && (s->screen->flags & (1u << Kelda_Screen_InputRotationShift)) != 0;
}

// Size as drawn. A raw 600 by 800 screen with a draw rotation of 1 reports 800 by 600; with a
// rotation of 2 it stays 600 by 800.
int SimpleScreen_width(SimpleScreen *s) { return drawOdd(s) ? rawHeight(s) : rawWidth(s); }
int SimpleScreen_height(SimpleScreen *s) { return drawOdd(s) ? rawWidth(s) : rawHeight(s); }
int SimpleScreen_maxWidth(SimpleScreen *s) { return drawOdd(s) ? rawMaxHeight(s) : rawMaxWidth(s); }
int SimpleScreen_maxHeight(SimpleScreen *s) { return drawOdd(s) ? rawMaxWidth(s) : rawMaxHeight(s); }
// The natural sizes swap on the screen's own rotation and ignore the draw rotation, so they can
// differ from SimpleScreen_width and SimpleScreen_height.
int SimpleScreen_naturalWidth(SimpleScreen *s) { return ownOdd(s) ? rawHeight(s) : rawWidth(s); }
int SimpleScreen_naturalHeight(SimpleScreen *s) { return ownOdd(s) ? rawWidth(s) : rawHeight(s); }
int SimpleScreen_maxNaturalWidth(SimpleScreen *s) { return ownOdd(s) ? rawMaxHeight(s) : rawMaxWidth(s); }
int SimpleScreen_maxNaturalHeight(SimpleScreen *s) { return ownOdd(s) ? rawMaxWidth(s) : rawMaxHeight(s); }
int SimpleScreen_resolution(SimpleScreen *s) { return s != nullptr && s->screen != nullptr ? s->screen->resolution : 0; }
int SimpleScreen_rotation(SimpleScreen *s) {
  if (s == nullptr) return 0;
  // The shift may leave higher flag bits in place. The mask on the sum removes them, since the low
  // two bits of a sum depend just on the low two bits of its parts: draw 3 plus own 2 is 5, which
  // gives 1.
  int own = s->screen != nullptr ? (int)(s->screen->flags >> Kelda_Screen_InputRotationShift) : 0;
  return (s->drawRotation + own) & 3;
}
// Both sides swap on the same draw rotation, so turning the drawing does not change the answer. A
// screen that records no largest size falls back to its own size and counts as full screen, and so
// does a missing screen (0 equals 0).
int SimpleScreen_isFullScreen(SimpleScreen *s) {
  return SimpleScreen_maxWidth(s) == SimpleScreen_width(s) && SimpleScreen_maxHeight(s) == SimpleScreen_height(s);
}

// Screen width in inches as a 16.16 fixed-point number: 800 pixels at a resolution of 160 give 5
// inches, or 327680. Zero means the resolution is unknown, and resizeEnd then leaves the flow
// width alone.
int32_t SimpleScreen_widthInches1616(SimpleScreen *s) {
  int resolution = SimpleScreen_resolution(s);
  if (resolution <= 0) return 0;
  // The shift is done in 64 bits because a width of 32768 or more would overflow a signed 32-bit
  // value. The quotient is then capped at INT32_MAX.
  int64_t w = (int64_t)(uint32_t)SimpleScreen_width(s) << 16;
  int64_t inches = w / resolution;
  return inches > INT32_MAX ? INT32_MAX : (int32_t)inches;
}

int SimpleScreen_clear(SimpleScreen *s, uint32_t colour) {
  if (s == nullptr || s->screen == nullptr) return 0;
  int err = Kelda_Screen_lock(s->screen);
  // Running out of memory is noted and returned as 0, so a caller cannot tell it from a finished
  // clear. Other lock errors are passed on.
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    return 0;
  }
  if (err != 0) return err;
  Wasp_Screen *wasp = Kelda_Screen_createWaspScreen(s->screen);
  if (wasp != nullptr) {
    // Reverses the byte order for the clear call: 0x11223344 becomes 0x44332211.
    uint32_t reversed = (colour >> 24) | ((colour >> 8) & 0xFF00u) | ((colour << 8) & 0xFF0000u) | (colour << 24);
    Wasp_Screen_clearRgb(wasp, reversed);
    // The drawing wrapper goes before the lock is released, and the update comes after the unlock,
    // once the pixels are complete.
    Wasp_Screen_destroy(wasp);
    Kelda_Screen_unlock(s->screen);
    Kelda_Screen_update(s->screen);
    return 0;
  }
  // Without a drawing wrapper nothing was painted, so the lock is released and no update is
  // requested.
  Kelda_Screen_unlock(s->screen);
  return 0;
}

void SimpleScreen_copyAndUpdate(SimpleScreen *s) {
  if (s != nullptr && s->screen != nullptr) Kelda_Screen_update(s->screen);
}

void SimpleScreen_update(SimpleScreen *s, int pendingOnly) {
  if (s == nullptr || s->screen == nullptr) return;
  // In single-image mode the redraw goes through the display manager's hook. The return comes
  // before the ownership test, so ownsUpdates and pendingOnly play no part here.
  if (Gpu_SingleImage_isEnabled()) {
    Kelda_Context *ctx = s->screen->binding;
    SimpleLib *lib = ctx != nullptr ? SimpleContext_self(ctx->core) : nullptr;
    if (lib != nullptr && lib->dispman != nullptr && lib->dispman->ops.opaqueCacheRedraw != nullptr)
      lib->dispman->ops.opaqueCacheRedraw(lib->dispman);
    return;
  }
  if (!s->ownsUpdates) return;
  // With pendingOnly set, an update is made just when one is waiting; with 0 it is made
  // regardless.
  if (!pendingOnly || TargScreen_updatesPending(s->screen)) TargScreen_update(s->screen);
}

void SimpleScreen_blockUpdates(SimpleScreen *s, int block) {
  if (s == nullptr) return;
  // The GPU block applies whether or not this wrapper owns the screen's updates. An owner in
  // single-image mode therefore blocks both the GPU and the screen, and the matching call with
  // block set to 0 releases both.
  if (Gpu_SingleImage_isEnabled()) {
    if (block)
      Gpu_blockUpdates();
    else
      Gpu_unblockUpdates();
  }
  if (!s->ownsUpdates || s->screen == nullptr) return;
  if (block)
    Kelda_Screen_blockUpdates(s->screen);
  else
    Kelda_Screen_unblockUpdates(s->screen);
}

/* ---- rotations ---------------------------------------------------------------------------- */

int AppSimple_convertRotation(int hostRotation) {
  // Host rotations 1..4 become quarter turns 0..3, so 2 gives 1. Values outside that range give 0,
  // the unrotated screen.
  return hostRotation >= 1 && hostRotation <= 4 ? hostRotation - 1 : 0;
}
// The reverse mapping, used for reports to the host: turns 0..3 become 1..4, and other values
// become 1.
int AppSimple_convertRotationAlien(int rotation) { return rotation >= 0 && rotation <= 3 ? rotation + 1 : 1; }

/* ---- the common resize and rotation routine ---------------------------------------------- */

namespace {

// The argument of screen request 2. The second corner is the first plus the size, so x 10 with
// width 300 gives x1 310.
typedef struct ScreenArea {
  intptr_t reserved;
  int32_t x0, y0, x1, y1;
} ScreenArea;

// Sends one request without an argument to the first upTo screens, or to the whole list when upTo
// is negative. Errors do not stop the loop; running out of memory is noted and the rest are
// dropped.
void allScreens(Kelda_Context *ctx, int request, int upTo) {
  int n = Kelda_Screen_getCount(ctx);
  for (int i = 0; i < n && (upTo < 0 || i < upTo); i++) {
    int err = Kelda_Screen_ioctl(Kelda_Screen_get(ctx, i), request, nullptr);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
}

// Pans by the difference between the present centre and the recorded one, with the vertical sign
// reversed. An old centre of (400, 300) and a new one of (300, 400) give dx -100 and dy -100. The
// result says whether a pan was requested, so that resizeEnd yields just in that case.
int keepCentre(SimpleLib *lib, SimpleDocument *doc, int32_t oldX, int32_t oldY) {
  Point c = {0, 0};
  AppSimple_getScrInfo(lib, nullptr, nullptr, &c, 1);
  int dx = c.x - oldX, dy = oldY - c.y;
  if (dx == 0 && dy == 0) return 0;
  SimpleControl_panByPixels(lib, doc, dx, dy, 0, 1, 0);
  return 1;
}

// Shared by resizing, rotating and the full-screen toggle. It measures the old screen, blocks
// updates, runs the start handlers, changes the screens, runs the end handlers and then reports to
// the host. A zero width or height means no resize, and without a current document nothing
// happens.
int doRotateResize(SimpleLib *lib, int width, int height, int x, int y, int rotating, int rotation) {
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr) return 0;
  Kelda_Context *ctx = lib->ctx;
  Kelda_Screen *screen = SimpleScreen_screen(lib->screen);
  int w = 0, h = 0;
  int32_t ox = 0, oy = 0;
  // The old size and position must be read before any screen changes; the pan further down
  // compares the new rectangle with them.
  AppSimple_getScrInfo(lib, &w, &h, nullptr, 1);
  TargScreen_getTopLeft(screen, &ox, &oy);
  int resizing = width != 0 && height != 0;
  if (!resizing) {
    x = ox;
    y = oy;
  }
  // When the turn changes by an odd amount, the old size is swapped to match the new orientation:
  // going from 0 to 1 turns 600 by 800 into 800 by 600. From 0 to 2 the exclusive-or is 2, its low
  // bit is clear and nothing is swapped.
  if (rotating && ((rotation ^ SimpleScreen_rotation(lib->screen)) & 1)) {
    int32_t t = w;
    w = h;
    h = t;
  }
  lib->resizeInProgress = rotating || resizing;
  // Blocked before the handlers and the change so that half-finished states are not shown. The
  // release near the end balances it, on the failing paths too.
  SimpleScreen_blockUpdates(lib->screen, 1);
  SimpleApp_ResizeRecord record = {0, rotating, resizing, 0, rotation};
  // The start handlers run while the old screen is still in place, since resizeStart measures it.
  // The same record goes to the end handlers.
  Handler_call(lib, Handler_ResizeStart, &record);
  int result = 0, changed = 0;
  Kelda_Screen *readBack = screen;
  bool areaSet = true;
  if (resizing) {
    ScreenArea area = {0, x, y, x + width, y + height};
    int n = Kelda_Screen_getCount(ctx);
    for (int i = 0; i < n; i++) {
      Kelda_Screen *one = Kelda_Screen_get(ctx, i);
      int err = Kelda_Screen_ioctl(one, 2, &area);
      // A screen that answers NoRequest is passed over and does not fail the resize.
      if (err != 0 && err != Kelda_Screen_Error_NoRequest) {
        // Request 3 goes to the screens before the failing one, which had already been given the
        // area: a failure at index 2 sends it to screens 0 and 1. The position reported later is
        // read from the screen that failed.
        allScreens(ctx, 3, i);
        result = err;
        readBack = one;
        areaSet = false;
        break;
      }
    }
  }
  if (areaSet) {
    result = CommonDispman_changeScreen(lib->dispman, screen, 0);
    if (result != 0) {
      if (resizing) allScreens(ctx, 3, -1);
    } else {
      SimpleScreen_setScreen(lib->screen, screen);
      // The wrapper takes the new rotation after the display manager has accepted it. On an error
      // it keeps the old one, so its sizes go on matching what is drawn.
      int err = CommonDispman_setDrawRotation(lib->dispman, rotation);
      if (err == 0)
        SimpleScreen_setDrawRotation(lib->screen, rotation);
      else if (err == Error_OutOfMemory)
        Error_setIgnoreErrOom();
      // Pan limits depend on the screen's size and orientation, so they are set again once both
      // have changed.
      AppSimple_setPanLimitsForDoc(doc);
      if (resizing) allScreens(ctx, 4, -1);
      changed = 1;
    }
  }
  // Nothing changed, so the requested position is replaced by the one the screen really has before
  // it goes into the report.
  if (!changed) {
    int32_t rx = x, ry = y;
    TargScreen_getTopLeft(readBack, &rx, &ry);
    x = rx;
    y = ry;
  }
  // Runs after a failure as well, because resizeEnd is what releases the state that resizeStart
  // stored.
  Handler_call(lib, Handler_ResizeEnd, &record);
  // With the property at 0 the content is panned by the distance the screen's edges moved on the
  // display, instead of being zoomed.
  if (resizing && Pal_Properties_getInt(ctx, ctx->properties, "FV_zoomAfterResize", 1) == 0) {
    int W = SimpleScreen_width(lib->screen), H = SimpleScreen_height(lib->screen);
    int dx = 0, dy = 0;
    // The rotation decides which display edges bound the drawn page. Unrotated, a left edge moving
    // from 100 to 60 gives dx 40. At a half turn the far edges count: with both origins at 0, a
    // width growing from 200 to 300 gives dx 100.
    switch (SimpleScreen_rotation(lib->screen)) {
    case 0: dx = ox - x; dy = y - oy; break;
    case 1: dx = oy - y; dy = ox + h - x - H; break;
    case 2: dx = x + W - ox - w; dy = oy + h - y - H; break;
    default: dx = y + W - oy - w; dy = x - ox; break;
    }
    if (dx != 0 || dy != 0) {
      UnidispDocView *view = SimpleDocument_getDocView(doc);
      // The limits are set to null for this pan and the document's own limits are put back after
      // the yield; with them in force the pan could be cut short.
      CommonDocView_setPanLimits(view, nullptr);
      SimpleControl_panByPixels(lib, doc, dx, dy, 0, 1, 0);
      Pal_Thread_yield(ctx);
      AppSimple_setPanLimitsForDoc(doc);
    }
  }
  // Cleared before the event is sent, so a receiver that looks at the flag finds the resize
  // finished.
  lib->resizeInProgress = 0;
  // The report holds the position, the natural size, the rotation in host numbering (1..4) and
  // whether the change took place.
  intptr_t info[6] = {x, y, SimpleScreen_naturalWidth(lib->screen), SimpleScreen_naturalHeight(lib->screen),
                      AppSimple_convertRotationAlien(SimpleScreen_rotation(lib->screen)), changed};
  OsHooks_sendInfoEvent(lib->core, 0x10005, info);
  SimpleScreen_blockUpdates(lib->screen, 0);
  SimpleScreen_update(lib->screen, 1);
  return result;
}

} // namespace

// Rotation 0 keeps the present rotation. Other values count as a rotation request, and those
// outside 1..4 turn the screen to 0.
int AppSimple_resizeScreen(SimpleLib *lib, int width, int height, int x, int y, int rotation) {
  if (lib == nullptr) return 0;
  int rotating = rotation != 0;
  int turns = rotating ? AppSimple_convertRotation(rotation) : SimpleScreen_rotation(lib->screen);
  return doRotateResize(lib, width, height, x, y, rotating, turns);
}

int AppSimple_rotateScreen(SimpleLib *lib, int rotation) {
  if (lib == nullptr) return 0;
  int turns = AppSimple_convertRotation(rotation);
  if (turns == SimpleScreen_rotation(lib->screen)) return 0;
  // Zero sizes tell the shared routine to leave the screen area alone.
  return doRotateResize(lib, 0, 0, 0, 0, 1, turns);
}

int AppSimple_rotateScreenClockwise(SimpleLib *lib) {
  if (lib == nullptr) return 0;
  int current = SimpleScreen_rotation(lib->screen);
  // Bits 0, 1 and 2 permit turns 1, 2 and 3; turn 0 needs no bit. The default has bit 0 set and
  // bits 1 and 2 clear, so the screen goes from 0 to 1, and from 1 past 2 and 3 back to 0.
  uint32_t allowed = Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "Quarel_rotatedScreens", 0x10001);
  for (int i = 0; i < 4; i++) {
    int candidate = (current + 1 + i) & 3;
    if (candidate == 0 || (allowed & (1u << (candidate - 1))) != 0) {
      // The fourth candidate is the present rotation itself, so reaching it means there is nowhere
      // else to turn.
      if (i > 2) return 0;
      return doRotateResize(lib, 0, 0, 0, 0, 1, candidate);
    }
  }
  return 0;
}

int AppSimple_fullScreenToggle(SimpleLib *lib) {
  if (lib == nullptr) return 0;
  Kelda_Screen *screen = SimpleScreen_screen(lib->screen);
  int32_t w = 0, h = 0, x = 0, y = 0;
  if (SimpleScreen_isFullScreen(lib->screen)) {
    TargScreen_getDefaultSize(screen, &w, &h);
    TargScreen_getDefaultTopLeft(screen, &x, &y);
  } else {
    // Going to full screen uses the largest size in the natural orientation and leaves the
    // position at (0, 0). Leaving it restores the default size and position.
    w = SimpleScreen_maxNaturalWidth(lib->screen);
    h = SimpleScreen_maxNaturalHeight(lib->screen);
  }
  return doRotateResize(lib, w, h, x, y, 0, SimpleScreen_rotation(lib->screen));
}

int AppSimple_physicalRotation(SimpleLib *lib, int rotation) {
  if (lib == nullptr || lib->ctx == nullptr) return 0;
  Kelda_Context *ctx = lib->ctx;
  // Host values 2..4 become turns 1..3, and the rest, 1 included, become 0.
  int turns = rotation >= 2 && rotation <= 4 ? rotation - 1 : 0;
  Kelda_Screen *current = SimpleScreen_screen(lib->screen);
  // Copied before the rotations are updated, because the orientation used to choose the screen at
  // the end must be the one from before the change.
  uint32_t flags = current != nullptr ? current->flags : 0;
  Kelda_Screen *taken[4] = {};
  int index = 0;
  // The screens are collected first because the additions below reorder the list that this lookup
  // reads.
  for (int r = 0; r < 4; r++) taken[r] = TargScreen_getScreenAll(ctx, r, &index);
  for (int r = 0; r < 4; r++)
    if (taken[r] != nullptr && Screen_updateRotation(taken[r], turns) == Error_OutOfMemory) Error_setIgnoreErrOom();
  // Each screen moves to the end of the list in order of its natural
  // orientation. Adding a listed screen makes its new place before it
  // leaves the old one, so a screen whose move fails stays listed.
  for (int natural = 0; natural < 4; natural++)
    for (int r = 0; r < 4; r++) {
      Kelda_Screen *s = taken[r];
      if (s == nullptr || (int)((s->flags >> Kelda_Screen_RotationShift) & 3) != natural) continue;
      if (Screen_add(ctx, s) == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
  // Looks up the screen for the orientation the handle had before the change. If there is none,
  // the handle keeps its present screen.
  Kelda_Screen *chosen = TargScreen_getScreen(ctx, (int)((flags >> Kelda_Screen_RotationShift) & 3), &index);
  if (chosen != nullptr) {
    SimpleScreen_setScreen(lib->screen, chosen);
    // Only a screen of the target screen service has defaults to refresh.
    if (chosen->provider != nullptr) TargScreen_updateDefaultsFromAlien(ctx, chosen);
  }
  return 0;
}

/* ---- the default resize handlers ----------------------------------------------------------- */

static void resizeStart(SimpleLib *lib, void *data) {
  // A state already stored is kept, so a second start before the matching end does not overwrite
  // the original measurements.
  if (lib->resize != nullptr) return;
  // Drops a refit left over from an earlier resize; resizeEnd sets a new one if it fits the page
  // again.
  lib->refitKind = 0;
  auto *state = (SimpleApp_ResizeState *)Pal_Mem_calloc(1, sizeof(SimpleApp_ResizeState));
  if (state == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr) {
    Pal_Mem_free(state);
    return;
  }
  Point centre = {0, 0};
  int sw = 0, sh = 0;
  AppSimple_getScrInfo(lib, &sw, &sh, &centre, 1);
  state->width = sw;
  state->height = sh;
  state->centreX = centre.x;
  state->centreY = centre.y;
  AppSimple_getReflowAnchor(lib, state->centreX, state->centreY);
  auto *record = (const SimpleApp_ResizeRecord *)data;
  // The same swap as in doRotateResize, so the recorded size is in the orientation the new screen
  // will have. The centre is not swapped.
  if (record != nullptr && record->rotating && ((record->rotation ^ SimpleScreen_rotation(lib->screen)) & 1)) {
    int32_t t = state->width;
    state->width = state->height;
    state->height = t;
  }
  // A failed check counts as not fitted.
  if (AppSimple_checkIfFittedToPage(lib, doc, &state->fitMask) != 0) state->fitMask = 0;
  // Stored last, so the early exits above leave no half-filled state for resizeEnd to find.
  lib->resize = state;
}

// The fit kind the resize state recorded the document fitted at (1 whole
// page, 2 width, 4 height) and its flag; 0 when it was not fitted.
static int fitKindByMask(SimpleLib *lib, SimpleDocument *doc, const SimpleApp_ResizeState *state, int *flag) {
  BoundingBox page = {};
  CommonDocView_getPageBoundingBox(SimpleDocument_getDocView(doc), &page);
  *flag = 0;
  // Whole page wins unless the handle's page fit is 2 or 4. With mask 7, page fit 4 gives height,
  // 2 gives width and other values give the whole page. With mask 1 and page fit 2 the result is
  // 0.
  if ((state->fitMask & 1) && lib->pageFit != 2 && lib->pageFit != 4) return 1;
  if (state->fitMask & 2) {
    // When both width and height matched, the page fit breaks the tie. For a width fit the flag is
    // set if the recorded screen height was no greater than the page's height.
    if ((state->fitMask & 4) && lib->pageFit == 4) return 4;
    *flag = state->height <= page.y1 - page.y0;
    return 2;
  }
  return state->fitMask & 4 ? 4 : 0;
}

// Finishes a resize according to FV_zoomAfterResize: 3 fits a fitted page again, 2 favours fitting
// the width, 0 keeps the centre, and other values restore the fit or adjust the zoom. Without a
// stored state it does nothing.
static void resizeEnd(SimpleLib *lib, void *data) {
  SimpleApp_ResizeState *state = lib->resize;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (state == nullptr || doc == nullptr) return;
  auto *record = (const SimpleApp_ResizeRecord *)data;
  void *inertial = FeatureAccess_get(lib, FeatureAccess_Inertial);
  // Holds the screen still while layout and zoom change. Both branches below release it.
  if (inertial != nullptr) SimpleScreen_blockUpdates(lib->screen, 1);
  int flow = SimpleDocument_getFlowMode(doc);
  int relaid = 0;
  if (FeatureAccess_get(lib, FeatureAccess_FlowMode) != nullptr && flow != 0x10000) {
    if (AppSimple_doReflowPerZoom(lib) == 0) {
      UnidispDocView *view = SimpleDocument_getDocView(doc);
      int mode = 0;
      int32_t width = 0;
      if (view != nullptr && view->ops.getFlowMode != nullptr) view->ops.getFlowMode(view, &mode, &width);
      int32_t wanted = SimpleScreen_widthInches1616(lib->screen);
      // Laying out again is costly, so it is done just when the width in inches is known and
      // differs from the view's. The relaid mark then keeps modes 2 and 0 from panning to a centre
      // measured in the old layout.
      if (wanted != 0 && wanted != width) {
        if (CommonDocView_setFlowMode(view, flow == 0x10001 ? 1 : 2, wanted) == Error_OutOfMemory)
          Error_setIgnoreErrOom();
        relaid = 1;
      }
    }
  }
  int value = (int)Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "FV_zoomAfterResize", 1);
  if (value == 3) {
    // A page laid out for a width re-flows by itself. A fixed page that
    // was fitted, by the fit check or as the page the user has not zoomed
    // (view state 2), is fitted to the new screen, and again once the
    // application has moved its panels (the focusable rectangle) there.
    if (flow == 0x10000) {
      int flag = 0, kind = fitKindByMask(lib, doc, state, &flag);
      // A page that matched no fit but is in view state 2 gets the default fit: width when
      // FV_pageFitDefault is nonzero, otherwise the whole page.
      if (kind == 0 && doc->viewState == 2)
        kind = Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "FV_pageFitDefault", 0) != 0 ? 2 : 1;
      if (kind != 0) {
        // The fit moves the view's centre, and with it what the view takes
        // for the current page: the page the reader was on is noted first.
        lib->refitPage = doc->currentPage;
        AppSimple_fitPage(lib, doc, kind, flag);
        // The zoom is read after the fit and kept with its kind and flag, so a later refit can
        // compare against it.
        lib->refitZoom = CommonDocView_getZoom(SimpleDocument_getDocView(doc));
        lib->refitKind = kind;
        lib->refitFlag = flag;
      }
    }
    AppSimple_setPanLimitsForDoc(doc);
    if (inertial != nullptr) SimpleScreen_blockUpdates(lib->screen, 0);
  } else {
    if (value == 2) {
      if (!relaid) {
        int newWidth = 0;
        AppSimple_getScrInfo(lib, &newWidth, nullptr, nullptr, 1);
        // After a quarter turn the recorded sizes were swapped, so the old width is in the height
        // field: 600 by 800 was stored as 800 by 600, and 600 is taken.
        int32_t keep = record != nullptr && record->rotating ? state->height : state->width;
        BoundingBox page = {};
        CommonDocView_getPageBoundingBox(SimpleDocument_getDocView(doc), &page);
        int32_t pageWidth = page.x1 - page.x0;
        keepCentre(lib, doc, state->centreX, state->centreY);
        // Fits the width if the page is narrower than the new screen or fitted within the kept
        // size. A 500-wide page on an 800 screen is fitted; a 700-wide page with a kept size of
        // 600 and a new width of 650 is left alone.
        if (pageWidth < newWidth || keep >= pageWidth) AppSimple_fitPage(lib, doc, 2, 2);
      }
    } else if (value == 0) {
      if (!relaid) keepCentre(lib, doc, state->centreX, state->centreY);
    } else if (flow == 0x10000) {
      int flag = 0, kind = fitKindByMask(lib, doc, state, &flag);
      if (kind != 0) {
        AppSimple_fitPage(lib, doc, kind, flag);
      } else {
        // The yield follows a requested pan and comes before the zoom is adjusted, as the
        // adjustment works on the panned view.
        if (keepCentre(lib, doc, state->centreX, state->centreY)) Pal_Thread_yield(lib->ctx);
        AppSimple_adjustZoom(lib, doc, 0);
      }
    }
    AppSimple_setPanLimitsForDoc(doc);
    if (inertial != nullptr) {
      // Marked before the release so that the update that follows finds the screen due for
      // redrawing.
      lib->screenUpdatePending = 1;
      SimpleScreen_blockUpdates(lib->screen, 0);
      SimpleScreen_update(lib->screen, 1);
    }
  }
  Pal_Mem_free(lib->resize);
  // Cleared so that the next resizeStart records afresh.
  lib->resize = nullptr;
}

// Returns nonzero when both handlers were added. If the first cannot be added, the second is not
// tried.
int AppSimple_setDefaultResizeHandlers(SimpleLib *lib) {
  return Handler_add(lib, Handler_ResizeStart, resizeStart) && Handler_add(lib, Handler_ResizeEnd, resizeEnd);
}
