// The file-viewer control: touches, pan and zoom gestures, and the calls
// that zoom, pan, change page and set flow mode.
#include <math.h>
#include <stdlib.h>

#include "libraries/platform/time/pal_clock.h"
#include "ui/controls/document/fileviewer_internal.h"

// Turns pointer events into pan and zoom events for the document library, and carries out direct
// requests to zoom, pan, change page or set flow mode. Events enter through processUIEvent, which
// sends keys and text to their own handlers and pointers to a routine that first updates the touch
// table and then acts on the chosen gesture mode. A drag is in progress while lastX and lastY are
// not both -1. A zoom gesture must pass through startZoom before doZoom has any effect, because it
// supplies the base and the limits.
#define C(x) ((UIControl_Control *)(x))

// The longer axis sets the duration, at 1000 per 400 pixels: dx = 200, dy = -600 gives 600 * 1000
// / 400 = 1500. The 64-bit arithmetic keeps the product from overflowing, and the result is capped
// at the int32 maximum.
static int32_t durationFromDistance(int32_t dx, int32_t dy) {
  int64_t ax = llabs((long long)dx), ay = llabs((long long)dy);
  int64_t m = ax > ay ? ax : ay;
  int64_t d = m * 1000 / 400;
  return d > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)d;
}

// Callback that setZoom hands to the manager; it tells the library that the zoom has ended.
static void completeZoom(void *user, UIControl_DocViewItem *, int) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)user;
  LIBCALL(c, zoomEvent, 0, 0, 0, SimpleLib_Kind_End);
}

// The gesture centre must be set before this call, since the Start event carries it. If the
// library cannot report its zoom or limits, the preset values stand. The limits outlive the
// gesture: the search code reads them when it shows a result.
static void startZoom(UIControl_FvSimple *c) {
  const SimpleLib_Functions *lib = FvSimple_lib(c);
  c->startZoom = lib->getCurrentZoom != nullptr && c->lib != nullptr
                     ? lib->getCurrentZoom(c->lib)
                     : 0x10000;
  uint32_t mn = 0x10000, mx = 0x80000;
  if (lib->getZoomLimits != nullptr && c->lib != nullptr) lib->getZoomLimits(c->lib, &mn, &mx);
  c->minZoom = mn, c->maxZoom = mx;
  if (c->manager != nullptr) UIControl_DocViewItemManager_setCacheZooming(c->manager, 1);
  LIBCALL(c, zoomEvent, c->startZoom, c->gestureCentreX, c->gestureCentreY, SimpleLib_Kind_Start);
}

static void doZoom(UIControl_FvSimple *c, int32_t delta) {
  // Each step builds on the previous one; the first uses the starting zoom. Both are 0 outside a
  // gesture, and then nothing happens.
  uint32_t base = c->currentZoom != 0 ? c->currentZoom : c->startZoom;
  if (base == 0) return;
  // Growing multiplies and shrinking divides by the same factor, so equal and opposite moves
  // cancel apart from rounding. With sensitivity 0.01, a delta of 50 takes 65536 to 98304, and -50
  // takes it to 43690.
  float f = 1.0f + (float)abs(delta) * c->sensitivity;
  // In float first: the product may pass 2^32, the sensitivity may be huge.
  float v = delta > 0 ? (float)base * f : (float)base / f;
  uint32_t zoom;
  // The comparisons are negated so that NaN or infinity also lands on a limit; converting such a
  // value to an integer would be undefined.
  if (delta > 0)
    zoom = !(v < (float)c->maxZoom) ? c->maxZoom : (uint32_t)v;
  else
    zoom = !(v >= (float)c->minZoom) ? c->minZoom : (uint32_t)v;
  // Checked again as integers because a large limit can change when turned into a float: a minimum
  // of 16777217 rounds to 16777216, which would pass the test above and still be too low.
  if (delta > 0 && zoom >= c->maxZoom) zoom = c->maxZoom;
  if (delta <= 0 && zoom < c->minZoom) zoom = c->minZoom;
  LIBCALL(c, zoomEvent, zoom, c->gestureCentreX, c->gestureCentreY, SimpleLib_Kind_Step);
  c->currentZoom = zoom;
}

// Uses the first two occupied slots of the touch table. A missing touch counts as (0, 0), so the
// result means something only with two fingers down. Null outputs are skipped.
static void distanceBetweenPoints(UIControl_FvSimple *c, int32_t *distance, int32_t *cx,
                                  int32_t *cy) {
  int32_t p[2][2] = {{0, 0}, {0, 0}};
  int n = 0;
  for (int i = 0; i < 10 && n < 2; i++)
    if (c->touches[i].id != 0) p[n][0] = c->touches[i].x, p[n][1] = c->touches[i].y, n++;
  // Doubles keep the differences and their squares from overflowing.
  double dx = (double)p[0][0] - p[1][0], dy = (double)p[0][1] - p[1][1];
  if (distance != nullptr) *distance = (int32_t)sqrt(dx * dx + dy * dy);
  // The midpoint, written without adding the two coordinates: 100 and 300 give 100 - (-200) / 2 =
  // 200.
  if (cx != nullptr) *cx = p[0][0] - (p[0][0] - p[1][0]) / 2;
  if (cy != nullptr) *cy = p[0][1] - (p[0][1] - p[1][1]) / 2;
}

// Keeps the table of fingers that are down; id 0 marks a free slot. Types 5 and 6 only move a
// touch that is already known.
static void touchBookkeeping(UIControl_FvSimple *c, int type, int32_t id, int32_t x, int32_t y) {
  int held = -1, free = -1;
  for (int i = 0; i < 10; i++) {
    if (c->touches[i].id == id && id != 0 && held < 0) held = i;
    if (c->touches[i].id == 0 && free < 0) free = i;
  }
  switch (type) {
  case 0:
    // A second press with an id already held updates its position and is not counted again.
    if (held < 0) {
      c->touchCount++;
      if (free >= 0) c->touches[free] = UIControl_FvSimple_Touch{id, x, y};
    } else {
      c->touches[held].x = x, c->touches[held].y = y;
    }
    break;
  case 1:
    if (held >= 0) {
      c->touches[held] = UIControl_FvSimple_Touch{0, 0, 0};
      c->touchCount--;
    }
    break;
  case 5:
  case 6:
    if (held >= 0) c->touches[held].x = x, c->touches[held].y = y;
    break;
  default: break;
  }
}

static void pointer(UIControl_FvSimple *c, const UIControl_UIEvent *e) {
  // The control's own origin on screen (a panel's extent is that of its
  // children, so it cannot place the pointer).
  int32_t ax = 0, ay = 0;
  UIControl_Control_Internal_getTransformedCoord(C(c), 0, 0, &ax, &ay);
  int32_t x = (int32_t)e->data[1] - ax, y = (int32_t)e->data[2] - ay;
  int32_t id = (int32_t)e->data[0];
  uint32_t time = (uint32_t)e->data[3];
  // Done before the switch, so the touch counts and positions tested below already include this
  // event.
  touchBookkeeping(c, e->type, id, x, y);
  int32_t mode = c->autoGesture;
  switch (e->type) {
  // A press sends the library a pan End whatever the gesture mode.
  case 0: LIBCALL(c, panEvent, time, 0, 0, SimpleLib_Kind_End); break;
  // The drag begins: this point becomes the anchor from which the following moves are measured.
  case 6:
    c->lastX = x, c->lastY = y;
    c->gestureMode = 2;
    c->directionCounter = 0;
    if (mode == UIControl_FvSimple_GesturePan && c->touchCount == 1) {
      LIBCALL(c, panEvent, time, 0, 0, SimpleLib_Kind_Start);
    } else if (mode == UIControl_FvSimple_GestureZoom) {
      // A centre set by setZoomCentre wins over the pointer position; -1 means none is set.
      c->gestureCentreX = c->zoomCentreX != -1 ? c->zoomCentreX : x;
      c->gestureCentreY = c->zoomCentreY != -1 ? c->zoomCentreY : y;
      startZoom(c);
    } else if (mode == UIControl_FvSimple_GesturePinch) {
      if (c->touchCount == 2)
        distanceBetweenPoints(c, &c->lastPinch, &c->gestureCentreX, &c->gestureCentreY);
      startZoom(c);
    }
    break;
  case 5: {
    // Moves outside the control are skipped and the anchor stays, so the next move inside covers
    // the whole distance at once.
    if (x < 0 || x > C(c)->width || y < 0 || y > C(c)->height) break;
    // No drag has begun, or it was cancelled by switching gestures off.
    if (c->lastX == -1 && c->lastY == -1) break;
    int moved = 1;
    if (mode == UIControl_FvSimple_GesturePan && c->touchCount == 1) {
      LIBCALL(c, panEvent, time, x - c->lastX, y - c->lastY, SimpleLib_Kind_Step);
    } else if (mode == UIControl_FvSimple_GesturePinch && c->touchCount == 2) {
      int32_t d = 0;
      distanceBetweenPoints(c, &d, nullptr, nullptr);
      // The change in finger distance drives the zoom: going from 100 to 130 apart gives +30 and
      // zooms in.
      doZoom(c, d - c->lastPinch);
      c->lastPinch = d;
    } else if (mode == UIControl_FvSimple_GestureZoom) {
      // Moving up gives a positive dy and zooms in. A mostly sideways move counts as no zoom: with
      // dx = 30 and dy = 10, 10 * 1.5 is below 30, so dy becomes 0.
      int32_t dx = c->lastX - x, dy = c->lastY - y;
      if (fabs((double)dx) * 1.5 < fabs((double)dy)) dx = 0;
      else if (fabs((double)dy) * 1.5 < fabs((double)dx)) dy = 0;
      doZoom(c, dy);
    } else {
      moved = 0;
    }
    // The anchor advances only when the move was used by a gesture.
    if (moved) c->lastX = x, c->lastY = y;
    break;
  }
  case 7:
    if (c->lastX == -1 && c->lastY == -1) break;
    if (mode == UIControl_FvSimple_GesturePan) {
      LIBCALL(c, panEvent, time, 0, 0, SimpleLib_Kind_Release);
    } else if (mode == UIControl_FvSimple_GestureZoom || mode == UIControl_FvSimple_GesturePinch) {
      // Zeroing both zoom values makes doZoom do nothing until the next startZoom.
      c->lastPinch = 0, c->currentZoom = 0, c->startZoom = 0;
    }
    c->lastX = c->lastY = -1;
    break;
  default: break;
  }
}

int UIControl_FvSimple_Internal_processUIEvent(UIControl_Control *control,
                                               const UIControl_UIEvent *event, int phase) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)control;
  // In this phase a disabled control claims the event by returning 1, and the panel never sees it.
  if (phase == 1) {
    if (!UIControl_Control_getEnabled(control)) return 1;
    return UIControl_Panel_Internal_processUIEvent(control, event, phase);
  }
  // Handlers reached from here may destroy the control.
  UIControl_Object_addRef(&control->object);
  int result = 0;
  if (event->kind == UIControl_UIEvent_Key) {
    result = FvSimple_processKey(c, event);
    // A key the document handled stops here. Text and pointer events go on to the panel in any
    // case.
    if (result != 1) result = UIControl_Panel_Internal_processUIEvent(control, event, phase);
  } else if (event->kind == UIControl_UIEvent_Text) {
    FvSimple_processText(c, event);
    result = UIControl_Panel_Internal_processUIEvent(control, event, phase);
  } else {
    if (event->kind == UIControl_UIEvent_Pointer) pointer(c, event);
    result = UIControl_Panel_Internal_processUIEvent(control, event, phase);
  }
  UIControl_Object_destroy(&control->object);
  return result;
}

/* ---- public calls ---------------------------------------------------------------------------- */

int UIControl_FvSimple_getAutoGesture(UIControl_FvSimple *c, int32_t *mode) {
  if (c == nullptr) return 16;
  if (mode != nullptr) *mode = c->autoGesture;
  return 0;
}

// Switching gestures off in the middle of a drag first closes the pan or zoom already under way,
// so the library gets its End event. The old mode decides which one, so autoGesture is overwritten
// last.
int UIControl_FvSimple_setAutoGesture(UIControl_FvSimple *c, int32_t mode) {
  if (c == nullptr) return 16;
  if (mode == UIControl_FvSimple_GestureOff && (c->lastX != -1 || c->lastY != -1)) {
    if (c->autoGesture == UIControl_FvSimple_GesturePan) {
      LIBCALL(c, panEvent, Pal_ms_clock(), 0, 0, SimpleLib_Kind_End);
    } else if (c->autoGesture == UIControl_FvSimple_GestureZoom ||
               c->autoGesture == UIControl_FvSimple_GesturePinch) {
      LIBCALL(c, zoomEvent, 0, c->gestureCentreX, c->gestureCentreY, SimpleLib_Kind_End);
      UIControl_DocViewItemManager_setCacheZooming(c->manager, 0);
    }
    c->lastX = c->lastY = -1;
  }
  c->autoGesture = mode;
  return 0;
}

int UIControl_FvSimple_getTouchCount(UIControl_FvSimple *c, int32_t *count) {
  if (c == nullptr) return 16;
  if (count != nullptr) *count = c->touchCount;
  return 0;
}

// A -1 in either coordinate clears the stored centre. A point beyond the control's size clears it
// too but returns 8, while values below -1 return 8 and leave the centre as it was.
int UIControl_FvSimple_setZoomCentre(UIControl_FvSimple *c, int32_t x, int32_t y) {
  if (c == nullptr || x < -1 || y < -1) return 8;
  if (x == -1 || y == -1) {
    c->zoomCentreX = c->zoomCentreY = -1;
    return 0;
  }
  if (x <= C(c)->width && y <= C(c)->height) {
    c->zoomCentreX = x, c->zoomCentreY = y;
    return 0;
  }
  c->zoomCentreX = c->zoomCentreY = -1;
  return 8;
}

void UIControl_FvSimple_setZoom(UIControl_FvSimple *c, uint32_t zoom, int32_t x, int32_t y,
                                int request, int kind, int32_t duration) {
  if (c == nullptr) return;
  // The centre is the one given, else the stored one. If a coordinate is still missing, both are
  // replaced by the middle, so an 800 by 600 control zooms about (400, 300).
  if (x == -1) x = c->zoomCentreX;
  if (y == -1) y = c->zoomCentreY;
  if (x == -1 || y == -1) x = C(c)->width / 2, y = C(c)->height / 2;
  // These two requests may arrive over and over with the same values, and an identical repeat is
  // dropped. Any other request clears the memory, so the next one always goes through.
  int repeat = request == 0x10003 || request == 0x10004;
  if (repeat && zoom == c->lastZoom && x == c->lastZoomX && y == c->lastZoomY) return;
  UIControl_DocViewItemManager_zoom(c->manager, zoom, x, y, duration, kind, completeZoom, c);
  if (repeat) c->lastZoom = zoom, c->lastZoomX = x, c->lastZoomY = y;
  else c->lastZoom = 0, c->lastZoomX = c->lastZoomY = -1;
}

void UIControl_FvSimple_panDocumentBy(UIControl_FvSimple *c, int32_t dx, int32_t dy, int kind) {
  if (c == nullptr) return;
  // Kind 0x10000 pans at once; other kinds take time in proportion to the distance.
  int32_t duration = kind == 0x10000 ? 0 : durationFromDistance(dx, dy);
  UIControl_DocViewItemManager_panBy(c->manager, dx, dy, duration, kind);
}

void UIControl_FvSimple_panDocumentPosition(UIControl_FvSimple *c, int code, int kind) {
  if (c == nullptr) return;
  int32_t dx = 0, dy = 0;
  // The manager turns the position code into a pixel distance, which is then panned as in
  // panDocumentBy.
  UIControl_DocViewItemManager_calcPixelsToPosition(c->manager, code, &dx, &dy);
  int32_t duration = kind == 0x10000 ? 0 : durationFromDistance(dx, dy);
  UIControl_DocViewItemManager_panBy(c->manager, dx, dy, duration, kind);
}

int UIControl_FvSimple_setPan(UIControl_FvSimple *c, int32_t x, int32_t y) {
  return c == nullptr ? 0 : LIBCALL(c, setPan, x, y);
}

void UIControl_FvSimple_requestZoomStart(UIControl_FvSimple *c) {
  if (c != nullptr) LIBCALL(c, getZoom, SimpleLib_Kind_Start);
}
void UIControl_FvSimple_requestZoomEnd(UIControl_FvSimple *c) {
  if (c != nullptr) LIBCALL(c, getZoom, SimpleLib_Kind_End);
}
void UIControl_FvSimple_requestPanStart(UIControl_FvSimple *c) {
  if (c != nullptr) LIBCALL(c, getPan, SimpleLib_Kind_Start);
}
void UIControl_FvSimple_requestPanEnd(UIControl_FvSimple *c) {
  if (c != nullptr) LIBCALL(c, getPan, SimpleLib_Kind_End);
}

int UIControl_FvSimple_getCurrentPagePosition(UIControl_FvSimple *c, int32_t *x, int32_t *y,
                                              int32_t *width, int32_t *height) {
  if (c == nullptr) return 16;
  int page = 0;
  int err = LIBCALL(c, getCurrentPage, nullptr, &page);
  if (err != 0) return err;
  return UIControl_DocViewItemManager_getPagePosition(c->manager, page, x, y, width, height);
}

int UIControl_FvSimple_setPage(UIControl_FvSimple *c, int page) {
  if (c == nullptr) return 16;
  // Callers count pages from 1 and the library from 0, so page 1 is sent as 0.
  int err = LIBCALL(c, setCurrentPage, nullptr, page - 1);
  // The selection region is requested even if the page change failed; the caller still gets the
  // page change's error.
  LIBCALL0(c, getSelectionRegion);
  return err;
}

int UIControl_FvSimple_setPageFromSource(UIControl_FvSimple *c, int source, int page) {
  if (c == nullptr) return 16;
  int err = LIBCALL(c, setCurrentPageFromSource, nullptr, source, page - 1);
  LIBCALL0(c, getSelectionRegion);
  return err;
}

void UIControl_FvSimple_panToAnchor(UIControl_FvSimple *c, const char *name) {
  if (c != nullptr) LIBCALL(c, panToAnchorDestination, name);
}

int UIControl_FvSimple_requestFlowMode(UIControl_FvSimple *c) {
  return c == nullptr ? 0 : LIBCALL0(c, flowModeGetEvent);
}

void UIControl_FvSimple_setFlowMode(UIControl_FvSimple *c, int mode) {
  if (c == nullptr) return;
  // Only modes 2 and 3 have codes of their own; any other value selects 0x10000.
  int m = mode == 2 ? 0x10001 : mode == 3 ? 0x10002 : 0x10000;
  LIBCALL(c, flowModeSetEvent, m);
}

void UIControl_FvSimple_setFlowModeTextSize(UIControl_FvSimple *c, int32_t size) {
  if (c != nullptr) LIBCALL(c, flowModeSetTextSizeEvent, size);
}

int UIControl_FvSimple_setFocusableRectangle(UIControl_FvSimple *c, int32_t x0, int32_t y0,
                                             int32_t x1, int32_t y1) {
  if (c == nullptr) return 16;
  if (c->manager != nullptr)
    UIControl_DocViewItemManager_setFocusableRectangle(c->manager, x0, y0, x1, y1);
  int32_t h = C(c)->height;
  // The manager takes the rectangle as given, but the library counts y from the bottom, so the
  // edges are flipped and swapped to stay in order: with height 600, y from 100 to 200 becomes 400
  // to 500.
  return LIBCALL(c, setFocusableRectangle, x0, h - y1, x1, h - y0);
}

int UIControl_FvSimple_enforceFocusableRectangle(UIControl_FvSimple *c, int on) {
  return c == nullptr ? 16 : LIBCALL(c, enforceFocusableRectangle, on);
}

// Only the manager is told about this rectangle; without a manager the call does nothing and still
// returns 0.
int UIControl_FvSimple_setReservedRectangle(UIControl_FvSimple *c, int32_t x0, int32_t y0,
                                            int32_t x1, int32_t y1) {
  if (c == nullptr) return 16;
  if (c->manager != nullptr)
    UIControl_DocViewItemManager_setReservedRectangle(c->manager, x0, y0, x1, y1);
  return 0;
}
