// The pan and zoom control: moves and zooms the current document view in
// phases, clips diagonal moves, drives the opaque cache, defers the end
// step to a high-quality update, and reports which edges are in view.
#include "libraries/simple/simple_view_internal.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/thread/pal_thread.h"

using namespace simple_view;

namespace {

// Does nothing unless the handle has both its context and its core, so it can be called from steps
// that may run on an incomplete handle.
void yieldCore(SimpleLib *lib) {
  if (lib != nullptr && lib->ctx != nullptr && lib->core != nullptr) Pal_Thread_yield(lib->ctx);
}
void yieldHost(SimpleLib *lib) {
  if (lib != nullptr && lib->ctx != nullptr && lib->core != nullptr) Pal_Thread_yieldToHostEnvironment(lib->ctx);
}

// The states are 2 for no open gesture, 0 for its first step and 1 for later ones. A gesture thus
// runs 2, 0, 1, 1 until SimpleControl_completeOperations puts it back to 2.
void operationState(int *state) { *state = *state == 2 ? 0 : 1; }

// Handler 2 with {1, value}, after one yield of the core thread.
void panZoomHandler(SimpleLib *lib, intptr_t value) {
  yieldCore(lib);
  // The leading 1 says that the yield has been done, so SimpleControl_panLimitsReachedPanZoom does
  // not yield a second time for the same step.
  intptr_t record[2] = {1, value};
  Handler_call(lib, Handler_ZoomPan, record);
}

bool tessalin(SimpleDocument *doc) { return AppSimple_flowModeOf(doc) == 0x10002; }

// 1: the move may go to the normal pan; 0: the view's limit-aware pan.
int clipPanAll(SimpleLib *lib, SimpleDocument *doc, int *dx, int *dy) {
  // During a resize the move is passed on unclipped.
  if (lib->resizeInProgress) return 1;
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr) {
    cs->clipPan(doc, dx, dy);
    return 1;
  }
  // Outside cache mode 2 no clipping is done here and the deltas are left as they are; the caller
  // picks the limit-aware pan from the 0.
  if (CommonDispman_opaqueCacheGetMode(lib->dispman) != 2) return 0;
  // Only diagonal moves are cut here. A purely horizontal or vertical one goes on unchanged.
  if (*dx == 0 || *dy == 0) return 1;
  BoundingBox F = focusRect(lib), B;
  AppSimple_getPageBoundingBox(doc, &B);
  if (*dx > 0) {
    // The move is cut where the page's edge would pass the focus rectangle's. With the focus from
    // 0 to 100 and the page from -10 to 190, a move of 30 would put the left edge at 20, so it
    // becomes 10.
    if (B.x1 >= F.x1 && B.x0 + *dx > F.x0) {
      *dx = F.x0 - B.x0;
      // If the page's edge was already past the limit the remainder is negative; it becomes 0, so
      // that clipping stops a move but never reverses it.
      if (*dx < 0) *dx = 0;
    }
  } else {
    // The mirror case: with the focus from 0 to 100 and the page from -90 to 110, a move of -30 is
    // cut to -10.
    if (B.x0 <= F.x0 && B.x1 + *dx < F.x1) {
      *dx = F.x1 - B.x1;
      if (*dx > 0) *dx = 0;
    }
  }
  // The vertical part is cut on its own, so a diagonal move can go on along one axis when the
  // other is at its limit.
  if (*dy > 0) {
    if (B.y1 >= F.y1 && B.y0 + *dy > F.y0) {
      *dy = F.y0 - B.y0;
      if (*dy < 0) *dy = 0;
    }
  } else {
    if (B.y0 <= F.y0 && B.y1 + *dy < F.y1) {
      *dy = F.y1 - B.y1;
      if (*dy > 0) *dy = 0;
    }
  }
  return 1;
}

// Ends a scroll with a pan of zero distance and type 3. It is a separate function so that it can
// be queued.
void endScroll(Quarel_Context *, void *arg) {
  auto *doc = (SimpleDocument *)arg;
  viewPan(viewOf(doc), 0, 0, 0, 3, 0);
}

// Applies the zoom the view already has once more, with step 12 in place of the 11 used while
// zooming, so the level does not change.
void endViewZoom(Quarel_Context *, void *arg) {
  auto *doc = (SimpleDocument *)arg;
  AppSimple_setZoom(doc, CommonDocView_getZoom(viewOf(doc)), 12, 0, 0, 0, 1);
}

// Queues an end step as a high-quality update; runs it at once when that fails.
void queueEnd(SimpleLib *lib, SimpleDocument *doc, OsHooks_CustomFn step, int kind) {
  // The document is passed as a plain pointer and the step may run later. Without a core the error
  // is set by hand, so the step runs at once below and no gesture is left open.
  int err = lib->core != nullptr ? OsHooks_queueHqUpdateEventCompLock(lib->core, step, doc, nullptr, kind) : 1;
  if (err != 0) {
    viewIgnoreOom(err);
    step(lib->core, doc);
  }
}

void scrollByPixels(SimpleDocument *doc, int dx, int dy, intptr_t value, int panType) {
  SimpleLib *lib = libOf(doc);
  // Worked out before clipping, so the closing pan message is sent whenever the opening one was,
  // even if clipping leaves nothing of the move.
  bool moves = dx != 0 || dy != 0, animated = panType == 9 || panType == 10;
  if (moves && !animated) AppSimple_sendPanInfo(lib, 0x10003);
  // Holds back the display until the cache and the view have both moved, so that the two are not
  // shown out of step.
  CommonDispman_startAtomicUpdate(lib->dispman);
  bool cache = CommonDispman_opaqueCacheEnabled(lib->dispman) != 0;
  if (cache && panType == 2 && !tessalin(doc)) CommonDispman_opaqueCacheSetMode(lib->dispman, 2, 0);
  // Only the clipped distances matter here; unlike SimpleControl_pan, the result is not used to
  // choose another kind of pan.
  clipPanAll(lib, doc, &dx, &dy);
  // Asked again instead of taken from the switch above, because the mode may have been 2 already
  // or the switch may not have been made.
  bool mode2 = CommonDispman_opaqueCacheGetMode(lib->dispman) == 2;
  if (mode2) cachePanAll(lib, dx, dy);
  viewPan(viewOf(doc), dx, dy, value, panType, mode2);
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr) cs->pan(doc, dx, dy, value, panType, mode2);
  // Type 3 ends the scroll, so the cache goes back to mode 1 after the last pan.
  if (cache && panType == 3) CommonDispman_opaqueCacheSetMode(lib->dispman, 1, 0);
  if (moves) {
    if (!animated) AppSimple_sendPanInfo(lib, 0x10006);
    AppSimple_updateScrollIndicator(doc);
  }
  CommonDispman_stopAtomicUpdate(lib->dispman);
}

} // namespace

// All three are tried even if one fails. The result follows the error convention, 0 for success,
// because SimpleContext_initialise uses it as its error.
int SimpleControl_registerHandlers(SimpleLib *lib) {
  int ok = Handler_add(lib, Handler_ZoomPan, SimpleControl_panLimitsReachedPanZoom);
  ok &= Handler_add(lib, Handler_PageSizes, SimpleControl_panLimitsReachedLayout);
  ok &= Handler_add(lib, 11, SimpleControl_panLimitsReachedFocus);
  return ok ? 0 : 1;
}

// Takes phases 0x10003, 0x10004 and 0x10006 and ignores the rest. Distances come in the host's
// orientation, with the vertical axis the other way round from the view's.
void SimpleControl_pan(SimpleLib *lib, SimpleDocument *doc, int dx, int dy, int phase, int unclipped) {
  if (lib == nullptr || doc == nullptr || phase < 0x10003 || phase > 0x10006 || phase == 0x10005) return;
  // An open zoom is ended first, so that pan and zoom gestures do not overlap.
  SimpleControl_completeOperations(doc, 2);
  UnidispDocView *view = viewOf(doc);
  // The end phase ignores the distances: it settles the cache and then closes the gesture through
  // completeOperations, which does nothing if no pan step came before.
  if (phase == 0x10006) {
    if (CommonDispman_opaqueCacheEnabled(lib->dispman)) {
      ContScroll_Ops *cs = ContScroll_ops(lib);
      if (cs != nullptr) cs->pan(doc, 0, 0, 0, 3, 0);
      // An update that is still pending takes the cache through mode 4 before mode 1.
      if (lib->screenUpdatePending) {
        CommonDispman_opaqueCacheSetMode(lib->dispman, 4, 0);
        CommonDispman_opaqueCacheSetMode(lib->dispman, 1, 1);
      } else {
        CommonDispman_opaqueCacheSetMode(lib->dispman, 1, 0);
      }
    }
    SimpleControl_completeOperations(doc, 1);
    SimpleDocument_setDefaultFlagPanToPage(doc);
    lib->screenUpdatePending = 0;
    return;
  }
  if (AppSimple_pansAcrossPages(lib, doc)) {
    // The vertical part decides when there is one: dx 20 with dy -5 gives direction 2, not 3.
    int direction = dy > 0 ? 1 : dy < 0 ? 2 : dx > 0 ? 3 : dx < 0 ? 4 : 0;
    int change = 0, adjustment = 0;
    if (direction != 0) AppSimple_checkPanToPage(lib, doc, direction, &change, &adjustment);
    // A page change replaces the move: the function returns without panning by dx and dy.
    if (change != 0) {
      if (SimpleDocument_checkFlags(doc, SimpleDoc_Loading) && doc->doc != nullptr && Edr_getOnDemandLoading(doc->doc))
        return; // a pending page change swallows the request
      // Queued end steps are run before the page changes, as they act on the position the view has
      // now.
      if (lib->core != nullptr) OsHooks_doHqUpdates(lib->core);
      // Updates are blocked until the adjustment is done, so the page is not shown at a position
      // it is about to leave.
      SimpleScreen_blockUpdates(lib->screen, 1);
      int err = AppSimple_checkPanToPageAdjustment(lib, doc, change, &adjustment);
      if (err == 0 && adjustment != 0) AppSimple_adjustPageAfterLoad(lib, doc, adjustment, 1);
      SimpleScreen_blockUpdates(lib->screen, 0);
      SimpleDocument_setFlags(doc, SimpleDoc_PanToPage, 0);
      viewIgnoreOom(err);
      return;
    }
  }
  // The vertical axis is turned round first and the screen's rotation applied after it. For dx 10
  // and dy 4 the start is (10, -4); rotation 1 makes it (4, 10), rotation 2 (-10, 4) and rotation
  // 3 (-4, -10).
  int X = dx, Y = -dy;
  switch (SimpleScreen_rotation(lib->screen)) {
  case 1: { int x = X; X = -Y; Y = x; break; }
  case 2: X = -X; Y = -Y; break;
  case 3: { int x = X; X = Y; Y = -x; break; }
  default: break;
  }
  // Marked even for a move of zero distance, so the end phase later has a gesture to close.
  operationState(&doc->panOpState);
  if (X != 0 || Y != 0) {
    CommonDispman_startAtomicUpdate(lib->dispman);
    if (CommonDispman_opaqueCacheEnabled(lib->dispman) && !tessalin(doc))
      CommonDispman_opaqueCacheSetMode(lib->dispman, 2, 0);
    int clipped = unclipped ? 1 : clipPanAll(lib, doc, &X, &Y);
    bool mode2 = CommonDispman_opaqueCacheGetMode(lib->dispman) == 2;
    if (mode2) cachePanAll(lib, X, Y);
    // A move clipped down to nothing is sent as type 3 instead of 2. When clipPanAll declined, the
    // view's own limit-aware pan gets the full distance.
    if (clipped)
      viewPan(view, X, Y, 0, X == 0 && Y == 0 ? 3 : 2, mode2);
    else
      viewPanWithHq(view, X, Y);
    ContScroll_Ops *cs = ContScroll_ops(lib);
    if (cs != nullptr) cs->pan(doc, X, Y, 0, 2, mode2);
    AppSimple_updateScrollIndicator(doc);
    CommonDispman_stopAtomicUpdate(lib->dispman);
  }
  panZoomHandler(lib, 0);
}

void SimpleControl_zoom(SimpleLib *lib, SimpleDocument *doc, int32_t zoom, int x, int y, int phase) {
  if (lib == nullptr || doc == nullptr) return;
  if (phase >= 0x10003 && phase <= 0x10006 && phase != 0x10005) {
    // The mirror of SimpleControl_pan: an open pan is ended before zooming, and the end phase
    // closes the zoom as well.
    SimpleControl_completeOperations(doc, 1);
    if (phase == 0x10006) {
      SimpleControl_completeOperations(doc, 2);
    } else {
      int w = 0, h = 0;
      Point c = {0, 0};
      AppSimple_getScrInfo(lib, &w, &h, &c, 0);
      int px = c.x, py = c.y;
      // A negative coordinate means that no point was given, and the centre from
      // AppSimple_getScrInfo is kept. Otherwise the point is turned into the view's orientation:
      // with rotation 1 and h 600, the point (100, 50) becomes (50, 500).
      if (x >= 0 && y >= 0) {
        switch (SimpleScreen_rotation(lib->screen)) {
        case 1: px = y; py = h - x; break;
        case 2: px = w - x; py = h - y; break;
        case 3: px = w - y; py = x; break;
        default: px = x; py = y; break;
        }
      }
      int32_t z = CommonDocView_getZoom(viewOf(doc));
      // The wished zoom is rounded to the nearest multiple of 8 before it is checked: 65541
      // becomes 65544 and 65539 becomes 65536.
      int32_t target = 0;
      int changed = 0;
      // The force argument passed here is null, read as 0.
      AppSimple_checkZoom(lib, doc, 0, (int32_t)(((int64_t)zoom + 4) & ~(int64_t)7), z, &target, &changed);
      if (changed) {
        operationState(&doc->zoomOpState);
        // The step follows only while it equals the current zoom; once the two differ it is left
        // alone.
        if (z == lib->zoomStep) lib->zoomStep = target;
        AppSimple_setZoom(doc, target, 11, px, py, 0, 1);
      }
      panZoomHandler(lib, 0);
    }
  }
  // Cleared even for a phase that was ignored above.
  lib->pageFit = 0;
}

void SimpleControl_panByPixels(SimpleLib *lib, SimpleDocument *doc, int dx, int dy, intptr_t value, int finish,
                               int panType) {
  if (lib == nullptr || doc == nullptr || viewOf(doc) == nullptr) return;
  // The animated types carry their value through and return at once, so finish has no effect for
  // them.
  if (panType == 9 || panType == 10) {
    scrollByPixels(doc, dx, dy, value, panType);
    return;
  }
  if (dx != 0 || dy != 0) {
    scrollByPixels(doc, dx, dy, 0, 2);
    panZoomHandler(lib, 0);
  }
  // 1 ends the scroll at once and 2 queues the end step; with any other value the scroll stays
  // open for the next call.
  if (finish == 1) {
    scrollByPixels(doc, 0, 0, 0, 3);
  } else if (finish == 2) {
    queueEnd(lib, doc, endScroll, 1);
    yieldHost(lib);
  }
}

// Sets an absolute position without clipping it here. Continuous scrolling, when present, keeps
// its own state and has to be told.
void SimpleControl_panToPoint(SimpleLib *lib, SimpleDocument *doc, int32_t x, int32_t y) {
  if (lib == nullptr || doc == nullptr) return;
  CommonDocView_setScrollPosition(viewOf(doc), x, y);
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr) cs->positionChanged(doc);
  panZoomHandler(lib, 0);
  AppSimple_updateScrollIndicator(doc);
}

void SimpleControl_panToPixel(SimpleLib *lib, SimpleDocument *doc, int px, int py) {
  if (lib == nullptr) return;
  // The resolution is the divisor below, so zero or less ends the call.
  int64_t r = SimpleScreen_resolution(lib->screen);
  if (r <= 0) return;
  // 64-bit: positions beyond 32,767 pixels keep their value.
  int64_t x = (r / 2 - (int64_t)px * 65536) / r;
  // Half the divisor is added for rounding: at a resolution of 96, pixel 48 gives (48 + 3145728) /
  // 96, which is 32768. The horizontal value has the opposite sign.
  int64_t y = (r / 2 + (int64_t)py * 65536) / r;
  SimpleControl_panToPoint(lib, doc, Pal_saturate32(x), Pal_saturate32(y));
}

// Either output may be null. Without a document both boxes are zero; with continuous scrolling the
// limits are the focus rectangle, otherwise the page's pan limits.
void SimpleControl_getClipAllInfo(SimpleLib *lib, SimpleDocument *doc, BoundingBox *limits, BoundingBox *box) {
  BoundingBox l = {0, 0, 0, 0}, b = {0, 0, 0, 0};
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr && doc != nullptr) {
    l = focusRect(lib);
    cs->getClipContentBox(doc, &b);
  } else if (doc != nullptr) {
    pagePanLimits(lib, viewOf(doc), &l);
    AppSimple_getPageBoundingBox(doc, &b);
  }
  if (limits != nullptr) *limits = l;
  if (box != nullptr) *box = b;
}

// Kind 1 closes a pan and kind 2 a zoom. The state is set before the end step is queued, so
// repeated calls do not queue a second one.
void SimpleControl_completeOperations(SimpleDocument *doc, int kind) {
  if (doc == nullptr || (kind != 1 && kind != 2)) return;
  int *state = kind == 1 ? &doc->panOpState : &doc->zoomOpState;
  if (*state == 2) return;
  *state = 2;
  SimpleLib *lib = libOf(doc);
  queueEnd(lib, doc, kind == 1 ? endScroll : endViewZoom, kind);
  panZoomHandler(lib, 1);
  yieldHost(lib);
}

void SimpleControl_edgeCodes(int rotation, int codes[4]) {
  // Each row gives the same four edges as seen on a rotated screen: with rotation 1, the edge
  // otherwise reported as 0x10001 is reported as 0x10008. Any other rotation uses the first row.
  static const int table[4][4] = {{0x10001, 0x10002, 0x10004, 0x10008},
                                  {0x10008, 0x10004, 0x10001, 0x10002},
                                  {0x10002, 0x10001, 0x10008, 0x10004},
                                  {0x10004, 0x10008, 0x10002, 0x10001}};
  const int *row = table[rotation >= 1 && rotation <= 3 ? rotation : 0];
  for (int i = 0; i < 4; i++) codes[i] = row[i];
}

void SimpleControl_panLimitsReached(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || doc->doc == nullptr) return;
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  int codes[4];
  SimpleControl_edgeCodes(SimpleScreen_rotation(lib->screen), codes);
  int code;
  if (SimpleDocument_getFlowMode(doc) == 0x10002) {
    AppSimple_updateCachedInformation(lib);
    // In this flow mode there is no sideways travel to measure, so both side edges count as
    // reached and only the two scroll flags decide the rest.
    code = codes[2] | codes[3];
    if (!doc->canScrollBack) code |= codes[0];
    if (!doc->canScrollForward) code |= codes[1];
  } else {
    UnidispDocView *view = viewOf(doc);
    BoundingBox L = {0, 0, 0, 0}, B;
    panLimits(lib, view, &L);
    // Empty limits are worked out anew and read once more, but only under this tuning setting.
    if (t != nullptr && t->afterSmartScrolling[2] && (L.x0 >= L.x1 || L.y0 >= L.y1)) {
      AppSimple_setPanLimitsForDoc(doc);
      panLimits(lib, view, &L);
    }
    AppSimple_getPageBoundingBox(doc, &B);
    // An empty page has nothing to scroll to, so all four edges count as reached.
    if (emptyBox(B)) {
      code = 0x1000F;
    } else {
      code = 0x10000;
      // With limits from 0 to 100, a page from -50 to 100 sets codes[0] but not codes[1]. A page
      // that fits the limits exactly sets both.
      if (B.y1 <= L.y1 && (B.y0 <= L.y0 || SimpleDocument_getFlowMode(doc) != 0x10000)) code |= codes[0];
      if (B.y0 >= L.y0 && B.y1 >= L.y1) code |= codes[1];
      if (B.x0 >= L.x0 && B.x1 >= L.x1) code |= codes[2];
      if (B.x0 <= L.x0 && B.x1 <= L.x1) code |= codes[3];
    }
  }
  // 0x10000 turns reports off and 0x10001, also used without tuning, reports changes only; 0x10002
  // reports an unchanged code too when the document's flag is set.
  int reporting = t != nullptr ? t->panLimitsReporting : 0x10001;
  bool report = reporting != 0x10000 &&
                (code != doc->panLimitValue || (reporting == 0x10002 && doc->panLimitFlag));
  if (report) {
    intptr_t data[3] = {(intptr_t)SimpleDocument_toQuarelView(doc), code, 0};
    viewSendInfo(lib, 0x10016, data);
  }
  // Kept even when nothing was sent, so the next comparison is with the latest state and not with
  // the last report.
  doc->panLimitValue = code;
  doc->panLimitFlag = 0;
}

void SimpleControl_panLimitsReachedPanZoom(SimpleLib *lib, void *data) {
  auto *record = (intptr_t *)data;
  // A record that starts with 0 comes from a caller that has not yielded yet. It is marked, so
  // that a later handler given the same record does not yield again.
  if (record != nullptr && record[0] == 0) {
    yieldCore(lib);
    record[0] = 1;
  }
  SimpleControl_panLimitsReached(lib);
}

void SimpleControl_panLimitsReachedLayout(SimpleLib *lib, void *) { SimpleControl_panLimitsReached(lib); }

void SimpleControl_panLimitsReachedFocus(SimpleLib *lib, void *data) {
  auto *record = (intptr_t *)data;
  // A record that starts with 0 is ignored, and so is a focus value equal to the last one, so the
  // edges are worked out only when the focus really changes.
  if (lib == nullptr || record == nullptr || record[0] == 0) return;
  if ((int)record[1] == lib->panLimitFocus) return;
  lib->panLimitFocus = (int)record[1];
  SimpleControl_panLimitsReached(lib);
}
