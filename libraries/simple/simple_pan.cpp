// Screen geometry, pan events, pan information and the placement of a page
// by pan type (see simple_view.h for the frames).
#include <string.h>

#include "libraries/simple/simple_view_internal.h"
#include "libraries/core/app_event.h"
#include "libraries/core/screen_db.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/display/targscreen.h"

using namespace simple_view;

/* ---- screen area ---------------------------------------------------------------------------- */

void AppSimple_getScrMargins(SimpleLib *lib, int *left, int *right, int *top, int *bottom, int adjust) {
  // The four locals start at zero, and their addresses go to the Handler_Margins handler, so a
  // handler that writes nothing, or a null lib, yields zero margins.
  int l = 0, r = 0, t = 0, b = 0;
  if (lib != nullptr) {
    int rotation = SimpleScreen_rotation(lib->screen);
    intptr_t record[5] = {rotation, (intptr_t)&l, (intptr_t)&r, (intptr_t)&t, (intptr_t)&b};
    Handler_call(lib, Handler_Margins, record);
    UnidispDocView *view = viewOf(SimpleDocument_getCurrent(lib));
    // The view's adjustment comes after the handler, so it works on the margins the application
    // has already set.
    if (adjust && view != nullptr) CommonDocView_adjustMargins(view, rotation, &l, &r, &t, &b);
  }
  if (left != nullptr) *left = l;
  if (right != nullptr) *right = r;
  if (top != nullptr) *top = t;
  if (bottom != nullptr) *bottom = b;
}

// Turns margins into edge positions with y counted up from the foot of the screen, so top is
// larger than bottom. An 800 by 600 screen with margins left 10, right 20, top 30 and bottom 40
// gives left 10, right 780, top 570 and bottom 40.
void AppSimple_getScrLimits(SimpleLib *lib, int *left, int *right, int *top, int *bottom, int adjust) {
  int l, r, t, b;
  AppSimple_getScrMargins(lib, &l, &r, &t, &b, adjust);
  int w = lib != nullptr ? SimpleScreen_width(lib->screen) : 0;
  int h = lib != nullptr ? SimpleScreen_height(lib->screen) : 0;
  if (left != nullptr) *left = l;
  if (right != nullptr) *right = w - r;
  if (top != nullptr) *top = h - t;
  if (bottom != nullptr) *bottom = b;
}

// Gives the area left inside the margins, but returns the height of the full screen. The centre is
// counted downwards from the top, unlike the edges of AppSimple_getScrLimits: for a height of 600
// with top 30 and bottom 40, h is 530 and centre y is 30 + 265 = 295.
int AppSimple_getScrInfo(SimpleLib *lib, int *width, int *height, Point *centre, int adjust) {
  int l, r, t, b;
  AppSimple_getScrMargins(lib, &l, &r, &t, &b, adjust);
  int sw = lib != nullptr ? SimpleScreen_width(lib->screen) : 0;
  int sh = lib != nullptr ? SimpleScreen_height(lib->screen) : 0;
  int w = sw - l - r, h = sh - t - b;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (centre != nullptr) {
    centre->x = l + w / 2;
    centre->y = t + h / 2;
  }
  return sh;
}

// Takes the size from the focus rectangle less the margins, while the return value is still the
// height of the whole screen.
int AppSimple_getFocusScrInfo(SimpleLib *lib, int *width, int *height, Point *centre, int adjust) {
  int l, r, t, b;
  AppSimple_getScrMargins(lib, &l, &r, &t, &b, adjust);
  BoundingBox f = {0, 0, 0, 0};
  if (lib != nullptr) f = focusRect(lib);
  int w = (f.x1 - f.x0) - l - r, h = (f.y1 - f.y0) - t - b;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (centre != nullptr) {
    centre->x = l + w / 2;
    centre->y = t + h / 2;
  }
  return lib != nullptr ? SimpleScreen_height(lib->screen) : 0;
}

// Reports the size and middle of the page box. Without a view, or with an empty box, the results
// are all zero, so a caller can test the size before using the centre.
void AppSimple_getDocInfo(SimpleDocument *doc, int *width, int *height, Point *centre) {
  BoundingBox b = {0, 0, 0, 0};
  if (viewOf(doc) != nullptr) AppSimple_getPageBoundingBox(doc, &b);
  int w = 0, h = 0;
  Point c = {0, 0};
  if (viewOf(doc) != nullptr && !emptyBox(b)) {
    w = b.x1 - b.x0;
    h = b.y1 - b.y0;
    c = {b.x0 + w / 2, b.y0 + h / 2};
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (centre != nullptr) *centre = c;
}

void AppSimple_getPageBoundingBox(SimpleDocument *doc, BoundingBox *box) {
  if (box == nullptr) return;
  *box = {0, 0, 0, 0};
  UnidispDocView *view = viewOf(doc);
  if (view == nullptr) return;
  // In this flow mode the box is built from the scroll position instead of being asked of pageBox.
  // With h = 600, p1 = 200 and p2 = 50 it runs from -150 to 650, so its height is h + p1. With no
  // page shown it is just the area inside the margins.
  if (AppSimple_flowModeOf(doc) == 0x10002) {
    int w = 0, h = 0;
    AppSimple_getScrInfo(libOf(doc), &w, &h, nullptr, 0);
    if (AppSimple_viewPage(doc, nullptr) >= 0) {
      int32_t p1 = 0, p2 = 0;
      CommonDocView_getScrollPosition(view, &p1, &p2);
      *box = {0, p2 - p1, w, p2 + h};
    } else {
      *box = {0, 0, w, h};
    }
    return;
  }
  pageBox(libOf(doc), view, box);
}

void AppSimple_getDocumentBoundingBox(SimpleDocument *doc, BoundingBox *box) {
  if (box == nullptr) return;
  ContScroll_Ops *cs = ContScroll_ops(libOf(doc));
  // The continuous-scroll box is used only when this document has its own scroll record; otherwise
  // the box of the shown page stands in for the document.
  if (cs != nullptr && doc != nullptr && doc->contScroll != nullptr) {
    *box = {0, 0, 0, 0};
    cs->getClipContentBox(doc, box);
    return;
  }
  AppSimple_getPageBoundingBox(doc, box);
}

void AppSimple_getScreenOffset(SimpleDocument *doc, Point *offset) {
  if (offset == nullptr) return;
  *offset = {0, 0};
  int err = CommonDocView_getScreenOffset(viewOf(doc), offset);
  // The offset is cleared again on failure, so a partly written point never reaches the caller.
  if (err != 0) {
    viewIgnoreOom(err);
    *offset = {0, 0};
  }
}

/* ---- pan limits ---------------------------------------------------------------------------- */

namespace {

// Shrinks the focus rectangle by the pan border on all four sides; without tuning the inset is
// zero. A border of 10 turns 0..800 into 10..790.
BoundingBox insetFocus(SimpleLib *lib) {
  BoundingBox f = focusRect(lib);
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  int inset = t != nullptr ? t->panBorderWidth : 0;
  return {f.x0 + inset, f.y0 + inset, f.x1 - inset, f.y1 - inset};
}

} // namespace

// The outputs are ordered left, right, bottom, top, whereas AppSimple_getScrLimits has top before
// bottom; swapping them at a call compiles without complaint. With no current view all four are
// zero.
void AppSimple_getPanLimits(SimpleLib *lib, int *left, int *right, int *bottom, int *top) {
  int l = 0, r = 0, b = 0, t = 0;
  UnidispDocView *view = lib != nullptr ? viewOf(SimpleDocument_getCurrent(lib)) : nullptr;
  if (view != nullptr) {
    BoundingBox f = insetFocus(lib);
    l = f.x0;
    r = f.x1;
    b = f.y0;
    t = f.y1;
    // The view's adjustments in the order given (left, right, top, bottom):
    // left += first, right += third, top -= second + fourth.
    int m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    CommonDocView_adjustMargins(view, SimpleScreen_rotation(lib->screen), &m1, &m2, &m3, &m4);
    l += m1;
    r += m3;
    t -= m2 + m4;
  }
  if (left != nullptr) *left = l;
  if (right != nullptr) *right = r;
  if (bottom != nullptr) *bottom = b;
  if (top != nullptr) *top = t;
}

// The limits pass through three hands in order: the handler may rewrite the box through the
// pointer in the record, the view then receives the result, and continuous scrolling sets its own
// limits last.
void AppSimple_setPanLimitsForDoc(SimpleDocument *doc) {
  SimpleLib *lib = libOf(doc);
  UnidispDocView *view = viewOf(doc);
  if (lib == nullptr || view == nullptr) return;
  BoundingBox limits = insetFocus(lib);
  intptr_t record[1] = {(intptr_t)&limits};
  Handler_call(lib, Handler_PanLimits, record);
  setPanLimits(lib, view, &limits);
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr) cs->setPanLimits(doc);
}

void AppSimple_setPanLimits(SimpleLib *lib) {
  if (lib != nullptr) AppSimple_setPanLimitsForDoc(SimpleDocument_getCurrent(lib));
}

void AppSimple_adjustPanLimits(SimpleLib *lib, const BoundingBox *limits) {
  UnidispDocView *view = lib != nullptr ? viewOf(SimpleDocument_getCurrent(lib)) : nullptr;
  if (view == nullptr || limits == nullptr) return;
  // The handler gets a copy, because it may write through the pointer while the caller's box is
  // const.
  BoundingBox copy = *limits;
  intptr_t record[1] = {(intptr_t)&copy};
  Handler_call(lib, Handler_PanLimits, record);
  setPanLimits(lib, view, &copy);
}

/* ---- pan events ---------------------------------------------------------------------------- */

namespace {

// Running total of a pan while queued events are folded into it. The phase here only steers the
// folding; AppSimple_handlePanEvent passes on the phase it was called with.
struct PanRecord {
  int dx, dy, phase;
};

// These two phases close a pan. They are kept out of the merging so that the end of a gesture is
// not lost among its movements.
bool ends(intptr_t phase) { return phase == 0x10005 || phase == 0x10006; }

} // namespace

// Queue callback that folds waiting pan movements into the one being handled. It returns 1 for an
// event that has been absorbed and 0 for one to be left alone. If (5,0) is being handled and
// (3,1), (2,2) and an end are queued, the record becomes (10,3) and the end gets 0.
int SimpleApp_combinePanEvent(AppEvent *queued, void *data) {
  auto *record = (PanRecord *)data;
  if (queued == nullptr || record == nullptr || ends(record->phase) || queued->kind != 1) return 0;
  if (queued->e.code == AppEvent_Pan) {
    if (!ends(queued->e.data[2])) {
      record->dx += (int)queued->e.data[0];
      record->dy += (int)queued->e.data[1];
      return 1;
    }
    // The first queued end is left in place and moves the record to 0x10004. Later movements are
    // still added, and later ends return 1, so several short gestures collapse into one pan with a
    // single end.
    if (record->phase == 0x10003) {
      record->phase = 0x10004;
      return 0;
    }
    return 1;
  }
  // A queued zoom acts as a barrier: the record takes an ending phase, so the test at the top
  // rejects events visited afterwards. Adding a pan from beyond the zoom would apply it at the
  // wrong scale.
  if (queued->e.code == AppEvent_Zoom) record->phase = 0x10006;
  return 0;
}

void AppSimple_handlePanEvent(SimpleLib *lib, intptr_t source, int dx, int dy, int phase) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc != nullptr) doc->interaction = 1;
  // Only a movement absorbs queued events; an ending phase goes through with its own dx and dy.
  if (!ends(phase)) {
    PanRecord record = {dx, dy, 0x10003};
    AppEvent_Queue *q = OsHooks_getEventQueue(lib->core);
    if (q != nullptr) AppEvent_removeCustom(q, &record, SimpleApp_combinePanEvent);
    dx = record.dx;
    dy = record.dy;
  }
  // When inertial scrolling is present it takes over the pan completely, including its source and
  // original phase, and AppSimple_panEx is not reached from here.
  Simple_InertialOps *in = inertial(lib);
  if (in != nullptr) {
    in->pan(in->state, dx, dy, (uint32_t)source, phase);
    return;
  }
  // Without inertia there is nothing to carry the movement on, so both ending phases are delivered
  // as 0x10006.
  AppSimple_panEx(lib, dx, dy, phase == 0x10005 ? 0x10006 : phase, nullptr);
}

// Pans the current document, then reports the position, in that order so the report is made after
// the pan call. The operations pointer is only tested for null and never followed.
void AppSimple_panEx(SimpleLib *lib, int dx, int dy, int phase, void *operations) {
  if (lib == nullptr) return;
  SimpleControl_pan(lib, SimpleDocument_getCurrent(lib), dx, dy, phase, operations != nullptr);
  AppSimple_sendPanInfo(lib, phase);
}

namespace {

// Pixels to resolution units: (r/2 + pixels × 65536) / r, truncated.
intptr_t toUnits(int64_t pixels, int r) { return r > 0 ? (intptr_t)((r / 2 + pixels * 65536) / r) : 0; }
// Units to pixels: (units × r + 0x8000) / 65536, truncated toward zero.
intptr_t toPixels(int64_t units, int r) { return (intptr_t)((units * r + 0x8000) / 65536); }

} // namespace

// Fills twelve words, so the caller's array must hold at least that many; with a null lib they are
// all zero. Words 1 to 6 are in resolution units and 7 to 10 in pixels. At resolution 96, a page
// 800 pixels wide becomes 546133 units, and toPixels brings that back to 800.
void AppSimple_panInfo(SimpleLib *lib, SimpleDocument *doc, int reason, intptr_t words[12]) {
  memset(words, 0, 12 * sizeof(intptr_t));
  if (lib == nullptr) return;
  int r = SimpleScreen_resolution(lib->screen);
  int32_t sx = 0, sy = 0;
  UnidispDocView *view = viewOf(doc);
  if (view != nullptr) CommonDocView_getScrollPosition(view, &sx, &sy);
  int pw = 0, ph = 0;
  AppSimple_getDocInfo(doc, &pw, &ph, nullptr);
  words[0] = (intptr_t)SimpleDocument_toQuarelView(doc);
  words[1] = sx;
  words[2] = sy;
  words[3] = toUnits(pw, r);
  words[4] = toUnits(ph, r);
  words[5] = toUnits(SimpleScreen_width(lib->screen), r);
  words[6] = toUnits(SimpleScreen_height(lib->screen), r);
  // The horizontal position is reported with its sign reversed, the vertical one is not.
  words[7] = (intptr_t)((0x8000 - (int64_t)sx * r) / 65536);
  // panOffset is added in pixels after the conversion; AppSimple_setPanInfo subtracts it again, so
  // a reported y can be handed back unchanged.
  words[8] = (intptr_t)(((int64_t)sy * r + 0x8000) / 65536) + (doc != nullptr ? doc->panOffset : 0);
  words[9] = toPixels(words[3], r);
  words[10] = toPixels(words[4], r);
  words[11] = reason;
}

void AppSimple_sendPanInfo(SimpleLib *lib, int reason) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr) return;
  // The words live in this stack frame, so the pointer passed on is valid only until this method
  // returns.
  intptr_t words[12];
  AppSimple_panInfo(lib, doc, reason, words);
  viewSendInfo(lib, 0x10015, words);
}

void AppSimple_setPanInfo(SimpleLib *lib, int x, int y) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  SimpleControl_panToPixel(lib, doc, x, y - (doc != nullptr ? doc->panOffset : 0));
}

void AppSimple_panPageByPixels(SimpleLib *lib, int dx, int dy, int duration, intptr_t value) {
  if (lib == nullptr) return;
  SimpleControl_panByPixels(lib, SimpleDocument_getCurrent(lib), dx, dy, duration, 2, (int)value);
}

// Sends a report only when the configuration asks for it and the document is in flow mode 0x10002,
// the mode whose page box is worked out from the scroll position.
void AppSimple_updateScrollIndicator(SimpleDocument *doc) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr || lib->config.flowPanInfo == 0) return;
  if (AppSimple_flowModeOf(doc) == 0x10002) AppSimple_sendPanInfo(lib, 0x10006);
}

// Converts two corners of a document box to the screen and pans by the distance they lack. Mode 1
// centres the box, mode 2 centres it only along an axis where it does not fit in view, and mode 3
// puts its upper left corner at the margins. Another mode does nothing and returns 0.
int AppSimple_scrollToBox(SimpleLib *lib, SimpleDocument *doc, const BoundingBox *box, int mode, int always,
                          intptr_t value) {
  if (lib == nullptr || doc == nullptr || box == nullptr) return 0;
  int left = 0, top = 0;
  AppSimple_getScrMargins(lib, &left, nullptr, &top, nullptr, 0);
  int w = 0, h = 0;
  Point c = {0, 0};
  AppSimple_getFocusScrInfo(lib, &w, &h, &c, 0);
  UnidispDocView *view = viewOf(doc);
  Point in0 = {box->x0, box->y0}, in1 = {box->x1, box->y1}, p0 = {0, 0}, p1 = {0, 0};
  int err = CommonDocView_convertPointDocToScreen(view, doc->doc, &in0, &p0);
  if (err == 0) err = CommonDocView_convertPointDocToScreen(view, doc->doc, &in1, &p1);
  if (err != 0) return err;
  p0.y = flipY(lib, p0.y);
  p1.y = flipY(lib, p1.y);
  int sh = SimpleScreen_height(lib->screen);
  // From here y counts downwards, in the same frame as top and c. The box's y1 is its upper edge
  // in the document, so y1 is normally smaller than y0 on the screen.
  int x0 = p0.x, y0 = sh - 1 - p0.y, x1 = p1.x, y1 = sh - 1 - p1.y;
  int dx = 0, dy = 0;
  if (mode == 1 || mode == 2) {
    bool inside0 = left < x0 && x0 < left + w && top < y0 && y0 < top + h;
    bool inside1 = left < x1 && x1 < left + w && top < y1 && y1 < top + h;
    // Both corners must lie strictly inside the area for the pan to be skipped; a corner exactly
    // on the edge still causes one. A nonzero always centres regardless.
    if (always == 0 && inside0 && inside1) return 0;
    int target = (x0 + x1) / 2;
    // Outside flow mode 0x10000 the target is held back so that centring does not pull the view
    // past the page's side. With w = 400 and a page from 0 to 1000, a target of 100 becomes 202
    // and one of 900 becomes 798.
    if (AppSimple_flowModeOf(doc) != 0x10000) {
      BoundingBox page;
      AppSimple_getPageBoundingBox(doc, &page);
      int half = w / 2;
      if (page.x0 + 1 >= target - half)
        target = page.x0 + half + 2;
      else if (target + half >= page.x1 - 1)
        target = page.x1 - half - 2;
    }
    // Positive dx moves the content right and positive dy moves it up, hence the opposite order of
    // subtraction. A box centred on row 500 with the view centre at 300 gives dy = 200.
    dx = c.x - target;
    dy = (y0 + y1) / 2 - c.y;
    // An axis along which the box is already in view is left still, so a box that is off to one
    // side causes no vertical jump.
    if (mode == 2) {
      if (left < x0 && x1 < left + w) dx = 0;
      if (top < y1 && y0 < top + h) dy = 0;
    }
  } else if (mode == 3) {
    // The left edge goes to the left margin and the upper edge, y1, to the top margin; a box
    // larger than the area therefore shows its beginning.
    dx = left - x0;
    dy = y1 - top;
  } else {
    return 0;
  }
  SimpleControl_panByPixels(lib, doc, dx, dy, 1000, 1, (int)value);
  return 0;
}

/* ---- coordinates and rotation ---------------------------------------------------------------- */

void AppSimple_convertDeviceAndInternalScreenCoords(SimpleLib *lib, Point *p) {
  if (lib == nullptr || lib->screen == nullptr || p == nullptr) return;
  int w = 0, h = 0;
  AppSimple_getScrInfo(lib, &w, &h, nullptr, 0);
  // Rotations 1 and 3 exchange the axes, so x is saved before it is overwritten. For rotation 3
  // with w = 800 and h = 600, the point (100, 50) becomes (750, 500).
  switch (SimpleScreen_rotation(lib->screen)) {
  case 0: p->y = h - p->y; break;
  case 1: {
    int32_t x = p->x;
    p->x = p->y;
    p->y = x;
    break;
  }
  case 2: p->x = w - p->x; break;
  case 3: {
    int32_t x = p->x;
    p->x = w - p->y;
    p->y = h - x;
    break;
  }
  default: break;
  }
}

// Turns the point by the input rotation held in two bits of the screen's flags, then adds that
// screen's top left corner. The result is 0 even when nothing was converted, so it can't be used
// to detect failure. For rotation 3 with W = 800, (100, 50) becomes (50, 700) before the corner is
// added.
int AppSimple_convertCoordsFromDocOrientationToPhysical(SimpleLib *lib, Kelda_Screen *screen, int *x, int *y) {
  if (lib == nullptr || screen == nullptr || x == nullptr || y == nullptr) return 0;
  int rotation = (int)(screen->flags >> Kelda_Screen_InputRotationShift) & 3;
  Kelda_Screen *s = TargScreen_getScreenAll(lib->ctx, rotation, nullptr);
  if (s == nullptr) return 0;
  int W = s->width, H = s->height;
  int32_t ox = 0, oy = 0;
  TargScreen_getTopLeft(s, &ox, &oy);
  int px = *x, py = *y;
  switch (rotation) {
  case 2: *x = W - px; *y = H - py; break;
  case 3: *x = py; *y = W - px; break;
  case 1: *x = H - py; *y = px; break;
  default: break;
  }
  *x += ox;
  *y += oy;
  return 0;
}

/* ---- small operations ------------------------------------------------------------------------- */

void AppSimple_positionChanged(SimpleLib *lib, intptr_t) {
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr) cs->positionChanged(SimpleDocument_getCurrent(lib));
}

// Has an effect only with inertial scrolling. Turning it on scrolls the content inside the bounds;
// turning it off repositions it for them.
int AppSimple_enforceFocusableRectangle(SimpleLib *lib, int on) {
  Simple_InertialOps *in = inertial(lib);
  if (in == nullptr) return 0;
  lib->zoomState[2] = 1;
  if (on)
    in->scrollToInsideBounds(in->state);
  else
    in->repositionForBounds(in->state, 1);
  return 0;
}

void AppSimple_screenRedraw(SimpleLib *lib) {
  if (lib != nullptr && lib->screen != nullptr) SimpleScreen_update(lib->screen, 0);
}

/* ---- pan-to-page ------------------------------------------------------------------------------- */

namespace {

// Measurements shared by the pan types, in pixels with y up: y1 is the page's top edge and Tp lies
// above Bp. An amount is always window edge minus page edge, so a positive one moves the page
// right or up.
struct Geometry {
  int x0, y0, x1, y1; // page box
  int pageW, pageH;
  int availW, availH;
  int Lp, Rp, Tp, Bp; // target window
  // Middle of the target window (E) and middle of the page box (P).
  int Ex, Ey, Px, Py;
  // Border the page may overhang at its top or foot; zero in flow mode 0x10000 or without tuning.
  int c;
};

Geometry geometry(SimpleLib *lib, SimpleDocument *doc, int type) {
  Geometry g = {};
  BoundingBox b;
  // These types work on the whole document's box, the rest on the shown page. Types 24 to 29
  // otherwise share their arithmetic with 1 to 6.
  if (type >= 24 && type <= 33)
    AppSimple_getDocumentBoundingBox(doc, &b);
  else
    AppSimple_getPageBoundingBox(doc, &b);
  g.x0 = b.x0, g.y0 = b.y0, g.x1 = b.x1, g.y1 = b.y1;
  g.pageW = g.x1 - g.x0;
  g.pageH = g.y1 - g.y0;
  int L, R, T, B;
  AppSimple_getScrLimits(lib, &L, &R, &T, &B, 1);
  g.availW = R - L;
  g.availH = T - B;
  int p1, p2, p3, p4;
  // Pan limits are distances from the left and bottom screen limits, so both horizontal ones are
  // added to L and both vertical ones to B. With L = 10 and limits 0 to 780, the window runs from
  // 10 to 790.
  AppSimple_getPanLimits(lib, &p1, &p2, &p3, &p4);
  g.Lp = L + p1;
  g.Rp = L + p2;
  // The target window's top is the pan limits' top (y up), its foot their
  // bottom.
  g.Tp = B + p4;
  g.Bp = B + p3;
  g.Ex = (g.Lp + g.Rp) / 2;
  g.Ey = (g.Tp + g.Bp) / 2;
  g.Px = (g.x0 + g.x1) / 2;
  g.Py = (g.y0 + g.y1) / 2;
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  g.c = AppSimple_flowModeOf(doc) != 0x10000 && t != nullptr ? t->panBorderWidth : 0;
  return g;
}

int minInt(int a, int b) { return a < b ? a : b; }

// Closes a gap on one side without opening one on the other, which is why the smaller distance is
// used. With the window at 0..600, a page at 100..900 moves by -100 to 0..800, and a short one at
// 100..650 moves by -50 to 50..600. A page that covers the window, or lies within it, gives 0.
int verticalFill(const Geometry &g) {
  if (g.Tp < g.y1 && g.Bp < g.y0) return -minInt(g.y1 - g.Tp, g.y0 - g.Bp);
  if (g.y1 < g.Tp && g.y0 < g.Bp) return minInt(g.Bp - g.y0, g.Tp - g.y1);
  return 0;
}

// The same rule sideways: a page at -900..500 in a window 0..800 moves by min(900, 300) = 300 and
// ends at -600..800.
int horizontalFill(const Geometry &g) {
  if (g.Rp < g.x1 && g.Lp < g.x0) return -minInt(g.x0 - g.Lp, g.x1 - g.Rp);
  if (g.x1 < g.Rp && g.x0 < g.Lp) return minInt(g.Lp - g.x0, g.Rp - g.x1);
  return 0;
}

void panTypeAmounts(const Geometry &g, int type, int *dx, int *dy) {
  // Each value is the move that brings one page edge onto the matching window edge.
  int top = g.Tp - g.y1, bottom = g.Bp - g.y0, left = g.Lp - g.x0, right = g.Rp - g.x1;
  int X = 0, Y = 0;
  // Used on arriving at the previous page: a page that fits is aligned at its top, a taller one
  // shows its foot, so reading backwards continues where the page ends. The border c leaves the
  // foot slightly below the window.
  auto y7 = [&] { return g.pageH < g.availH ? top : bottom - g.c; };
  // Moves down by at most one screenful. With availH = 600 and Bp = 0, a foot at 1000 gives -600
  // and one at 200 gives -200. The minInt cases below limit movement the other way in the same
  // manner.
  auto y9 = [&] { return g.availH < g.y0 - g.Bp ? -g.availH : bottom; };
  auto x11 = [&] { return g.availW < g.x1 - g.Rp ? -g.availW : right; };
  // Counterpart of y7 for the next page: a page that fits is aligned at its foot, a taller one
  // starts from its top.
  auto y15 = [&] { return g.pageH < g.availH ? bottom : top + g.c; };
  switch (type) {
  case 1: case 24: Y = verticalFill(g); X = horizontalFill(g); break;
  // The page's top is shown, centred sideways if it is narrower than the window and aligned left
  // if not.
  case 2: case 25: Y = top; X = g.pageW < g.Rp - g.Lp ? g.Ex - g.Px : left; break;
  case 3: case 26: Y = top; X = right; break;
  case 4: case 27: Y = bottom; X = left; break;
  case 5: case 28: Y = bottom; X = right; break;
  case 6: case 29: Y = g.Ey - g.Py; X = g.Ex - g.Px; break;
  case 7: Y = y7(); break;
  case 8: Y = y7(); X = horizontalFill(g); break;
  case 9: Y = y9(); break;
  case 10: Y = y9(); X = minInt(g.availW, left); break;
  case 11: Y = y9(); X = x11(); break;
  case 12: X = g.pageW < g.availW ? left : right; break;
  case 13: Y = verticalFill(g); X = g.pageW < g.availW ? left : right; break;
  case 14: X = x11(); break;
  case 15: Y = y15(); break;
  case 16: Y = y15(); X = horizontalFill(g); break;
  case 17: Y = minInt(g.availH, top); break;
  case 18: Y = minInt(g.availH, top); X = minInt(g.availW, left); break;
  case 19: Y = minInt(g.availH, top); X = x11(); break;
  case 20: X = g.pageW < g.availW ? right : left; break;
  case 21: Y = verticalFill(g); X = g.pageW < g.availW ? right : left; break;
  case 22: X = minInt(g.availW, left); break;
  // Each axis is recentred only if the window's middle has left the page along it, so a page still
  // under the middle stays put.
  case 23:
    if (g.Ey < g.y0 || g.Ey > g.y1) Y = g.Ey - g.Py;
    if (g.Ex < g.x0 || g.Ex > g.x1) X = g.Ex - g.Px;
    break;
  // Types 30 to 33 move only when the document is at least as large as the room available; a
  // smaller one is not dragged to an edge.
  case 30: Y = g.availH <= g.pageH ? bottom - g.c : 0; break;
  case 31: X = g.availW <= g.pageW ? right : 0; break;
  case 32: Y = g.availH <= g.pageH ? top + g.c : 0; break;
  case 33: X = g.availW <= g.pageW ? left : 0; break;
  case 34:
    Y = verticalFill(g);
    // A narrow page is centred: with availW = 800, pageW = 600, Lp = 0 and the page at x0 = 50, X
    // is -50 + 100 = 50 and the page ends at x0 = 100.
    X = g.pageW < g.availW ? left + (g.availW - g.pageW) / 2 : horizontalFill(g);
    break;
  default: break;
  }
  *dx = X;
  *dy = Y;
}

} // namespace

// A type outside 1 to 34, a null argument or an empty box yields no movement. A new type needs
// this upper bound raised as well as a case in panTypeAmounts.
void AppSimple_calcPanToPage(SimpleLib *lib, SimpleDocument *doc, int type, int *dx, int *dy) {
  int X = 0, Y = 0;
  if (lib != nullptr && doc != nullptr && type > 0 && type <= 34) {
    Geometry g = geometry(lib, doc, type);
    if (g.x1 > g.x0 && g.y1 > g.y0) panTypeAmounts(g, type, &X, &Y);
  }
  if (dx != nullptr) *dx = X;
  if (dy != nullptr) *dy = Y;
}

void AppSimple_adjustPage(SimpleLib *lib, SimpleDocument *doc, int type, int animate) {
  int dx = 0, dy = 0;
  AppSimple_calcPanToPage(lib, doc, type, &dx, &dy);
  // No pan is started when the page is already in place, unlike AppSimple_handlePanPositionEvent,
  // which issues one even for zero amounts.
  if (dx != 0 || dy != 0) SimpleControl_panByPixels(lib, doc, dx, dy, 0, animate != 0, 0);
}

int AppSimple_panTypeOfPositionCode(int code) {
  static const int types[26] = {2, 3, 4, 5, 6, 7, 12, 15, 20, 9, 14, 17, 22,
                                10, 11, 18, 19, 25, 26, 27, 28, 29, 30, 31, 32, 33};
  // The table covers codes 0x10003 to 0x1001C in order, so entries must not be rearranged; 0x10008
  // is index 5 and gives type 7. Other codes give 0, which AppSimple_calcPanToPage treats as no
  // movement.
  int n = code - 0x10003;
  return n >= 0 && n < 26 ? types[n] : 0;
}

int AppSimple_handlePanPositionEvent(SimpleLib *lib, int code, intptr_t value) {
  if (lib == nullptr) return 0;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  int dx = 0, dy = 0;
  AppSimple_calcPanToPage(lib, doc, AppSimple_panTypeOfPositionCode(code), &dx, &dy);
  SimpleControl_panByPixels(lib, doc, dx, dy, 1000, 2, (int)value);
  return 0;
}

// Gives the amounts AppSimple_handlePanPositionEvent would pan by for the same code, without
// moving anything.
void AppSimple_calcPixelsToPanPage(SimpleLib *lib, int code, int *dx, int *dy) {
  AppSimple_calcPanToPage(lib, lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr,
                          AppSimple_panTypeOfPositionCode(code), dx, dy);
}

int AppSimple_pansAcrossPages(SimpleLib *lib, SimpleDocument *doc) {
  SimpleApp_FeatureTuning *t = lib != nullptr ? viewTuning(lib) : nullptr;
  return (t != nullptr && (t->panToPageEnable || t->panToPageLeftRight)) || AppSimple_isPagedSheet(doc);
}

// Decides whether a pan in the given direction has come to the edge of the page and should turn
// it. Both outputs are cleared first, so each early return means that the page stays.
void AppSimple_checkPanToPage(SimpleLib *lib, SimpleDocument *doc, int direction, int *pageDirection,
                              int *panType) {
  if (pageDirection != nullptr) *pageDirection = 0;
  if (panType != nullptr) *panType = 0;
  if (lib == nullptr || doc == nullptr || !SimpleDocument_checkFlags(doc, SimpleDoc_PanToPage)) return;
  int count = 0;
  if (AppSimple_getPageCount(doc, &count) != 0 || count <= 1) return;
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  if (t == nullptr) return;
  int r = SimpleScreen_rotation(lib->screen);
  bool vertical = direction == 1 || direction == 2, horizontal = direction == 3 || direction == 4;
  // A sheet's pages follow one another down its rows.
  bool down = t->panToPageEnable || AppSimple_isPagedSheet(doc);
  // A quarter turn exchanges the axes, so at odd rotations the setting for vertical paging governs
  // horizontal directions and the other way round.
  bool qualifies = (r & 1) == 0 ? (down && vertical) || (t->panToPageLeftRight && horizontal)
                                 : (down && horizontal) || (t->panToPageLeftRight && vertical);
  if (!qualifies) return;
  int L, R, T, B;
  AppSimple_getScrLimits(lib, &L, &R, &T, &B, 0);
  BoundingBox p;
  AppSimple_getPageBoundingBox(doc, &p);
  int b = t->panBorderWidth;
  // Widening the window by the border makes a page that overhangs by just that much count as being
  // at its edge. Types 7 and 15 leave tall pages in that position.
  if (AppSimple_flowModeOf(doc) != 0x10000 && b > 0) {
    L -= b;
    R += b;
    T += b;
    B -= b;
  }
  // An edge counts as reached when the page's edge is at or inside the window's and the page still
  // extends to the opposite one. With a window 0..600, a page at -900..600 is at its top but not
  // at its bottom.
  bool top = B >= p.y0 && T >= p.y1, bottom = p.y0 >= B && p.y1 >= T;
  bool left = p.x0 >= L && p.x1 >= R, right = L >= p.x0 && R >= p.x1;
  // Per rotation and direction: the edge, the page direction and the pan type.
  struct Rule {
    char edge; // t b l r
    int page, type;
  };
  static const Rule rules[4][4] = {
      {{'t', 1, 7}, {'b', 2, 15}, {'l', 1, 12}, {'r', 2, 20}},
      {{'l', 1, 12}, {'r', 2, 20}, {'b', 2, 15}, {'t', 1, 7}},
      {{'b', 2, 15}, {'t', 1, 7}, {'r', 2, 20}, {'l', 1, 12}},
      {{'r', 2, 20}, {'l', 1, 12}, {'t', 1, 7}, {'b', 2, 15}},
  };
  if (direction < 1 || direction > 4) return;
  // The row is the rotation and the column the direction. At rotation 0, direction 2 looks at the
  // bottom edge, asks for the next page (2) and places it with type 15; at rotation 1, direction 1
  // looks at the left edge instead.
  const Rule &rule = rules[r & 3][direction - 1];
  bool reached = rule.edge == 't' ? top : rule.edge == 'b' ? bottom : rule.edge == 'l' ? left : right;
  if (!reached) return;
  if (pageDirection != nullptr) *pageDirection = rule.page;
  if (panType != nullptr) *panType = rule.type;
}

int AppSimple_checkPanToPageAdjustment(SimpleLib *lib, SimpleDocument *doc, int pageDirection, int *panType) {
  int page = -1;
  int err = AppSimple_changePage(lib, doc, pageDirection, &page);
  // AppSimple_changePage can return 0 without moving. From the last of five pages, direction 2
  // hands back page 5, which is not valid, so the pan type is cleared here and no placement
  // follows.
  if (err != 0 || !AppSimple_isValidPageNumber(doc, page)) {
    if (panType != nullptr) *panType = 0;
    return err;
  }
  int dx = 0, dy = 0;
  // Type 1 is used as a probe: a nonzero amount means the new page leaves a gap that can be
  // closed. The edge type is then raised to its neighbour, which also fills the other axis; 7
  // becomes 8, for example, which adds horizontalFill.
  AppSimple_calcPanToPage(lib, doc, 1, &dx, &dy);
  if (panType != nullptr && (dx != 0 || dy != 0)) {
    switch (*panType) {
    case 7: *panType = 8; break;
    case 12: *panType = 13; break;
    case 15: *panType = 16; break;
    case 20: *panType = 21; break;
    default: break;
    }
  }
  return err;
}

void AppSimple_adjustPageAfterLoad(SimpleLib *lib, SimpleDocument *doc, int panType, int animate) {
  if (lib == nullptr || doc == nullptr) return;
  // For a document loaded on demand the file type is derived from the URL text. Both strings
  // belong to this method and are freed here; if either can't be made, type stays 0 and the page
  // is adjusted at once.
  if (doc->doc != nullptr && Edr_getOnDemandLoading(doc->doc)) {
    Url *url = SimpleDocument_getUrl(doc);
    char *text = url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
    uint32_t type = 0;
    if (text != nullptr) {
      uint16_t *wide = ustrdupchar(text);
      if (wide != nullptr) type = File_getTypeFromFileExtension(wide, nullptr);
      Pal_Mem_free(wide);
      Pal_Mem_free(text);
    }
    if (type == 29) {
      // For this file type the pan type is stored on the document and nothing moves now. The
      // animate choice is not stored with it.
      doc->pageAdjustment = panType;
      return;
    }
  }
  // A configured page fit takes the place of the requested pan type, as it takes the place of the
  // zoom adjustment in AppSimple_gotoPage.
  int kind = getPageFitOnPageChange(lib);
  if (kind != 0)
    AppSimple_fitPage(lib, doc, kind, 0);
  else
    AppSimple_adjustPage(lib, doc, panType, animate);
}
