// Zoom limits and their reports, the fit zooms, fitting the page, zoom
// events with merging of queued ones, the opaque-cache fast path, reflow
// per zoom and the application's flow-mode requests.
#include <math.h>

#include "libraries/simple/simple_view_internal.h"
#include "libraries/core/app_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

using namespace simple_view;

// Fits and limits are computed in floating point and enter 16.16 through here. The result is
// truncated, not rounded: the default lower limit of 65536 * 0.05 = 3276.8 becomes 3276.
int32_t AppSimple_zoomFromFloat(double value) {
  if (!(value >= 1.0)) return 1; // also NaN
  if (value >= 2147483647.0) return 0x7FFFFFFF;
  return (int32_t)value;
}

namespace {

// Two zooms count as equal when they round to the same multiple of 8 units, which hides the
// rounding noise of computed fits. 65536 and 65539 both give 8192, while 65540 gives 8193, so
// values only one unit apart can still differ. The sum is 64-bit because adding 4 to 0x7FFFFFFF
// would overflow.
bool sameZoom(int32_t a, int32_t b) { return ((int64_t)a + 4) >> 3 == ((int64_t)b + 4) >> 3; }

int screenKindOp(SimpleLib *) { return 0; } // the first feature slot stays empty

// Fits and placements both measure through this function, so the zoom and the position chosen for
// a page agree on the same area. The centre may be passed as null when only the size is needed.
void availableArea(SimpleLib *lib, int *w, int *h, Point *c) {
  if (screenKindOp(lib) == 0x10002)
    AppSimple_getScrInfo(lib, w, h, c, 1);
  else
    AppSimple_getFocusScrInfo(lib, w, h, c, 1);
}

bool isImageType(int type) { return type == 4 || type == 10 || type == 16 || type == 17 || type == 18 || type == 25; }

// *haveText separates a document without URL text from one whose text gives type 0.
// AppSimple_isDocReflowable answers yes in the first case and goes by the type in the second. Both
// text copies are freed here.
uint32_t typeOfUrlText(SimpleDocument *doc, bool *haveText) {
  *haveText = false;
  Url *url = SimpleDocument_getUrl(doc);
  char *text = url != nullptr ? Url_toUtf8String(url, 4) : nullptr;
  if (text == nullptr) return 0;
  *haveText = true;
  uint16_t *wide = ustrdupchar(text);
  uint32_t type = wide != nullptr ? File_getTypeFromFileExtension(wide, nullptr) : 0;
  Pal_Mem_free(wide);
  Pal_Mem_free(text);
  return type;
}

// Takes a snapshot of the class bits under the document's read lock. A null document gives 0,
// which callers see as no bits set.
uint32_t classBits(Edr *edr) {
  if (edr == nullptr) return 0;
  Edr_readLockDocument(edr);
  uint32_t bits = edr->classBits;
  Edr_readUnlockDocument(edr);
  return bits;
}

} // namespace

/* ---- fits and limits ----------------------------------------------------------------------- */

namespace {

bool isSheet(Edr *edr) {
  if (edr == nullptr) return false;
  Edr_readLockDocument(edr);
  int32_t type = edr->docType;
  Edr_readUnlockDocument(edr);
  return type == 303 || type == 310;
}

// The smallest page fit of a sheet taller than the screen, as a sheet of
// a screenful opens: the whole of a tall one is a sliver whose cells cannot
// be read.
constexpr int32_t SheetFitFloor = 0x8000;

// The fits of the current page; with sheetFit, a sheet taller than the
// screen has a page fit of at least SheetFitFloor, or of its width when
// that is smaller: its first rows across the screen. The zoom floor keeps
// the whole page's fit, to which the sheet can still be zoomed out.
int calcFits(SimpleLib *lib, SimpleDocument *doc, int screenKind, bool sheetFit, int32_t *widthFit,
             int32_t *heightFit, int32_t *pageFit, const float *areaSize = nullptr) {
  UnidispDocView *view = viewOf(doc);
  // Returning 0 here and at the check of the shown document leaves the outputs unwritten. Callers
  // therefore zero their variables first, and AppSimple_checkZoom reads a page fit of 0 as no fit
  // known.
  if (lib == nullptr || view == nullptr) return 0;
  Edr *shown = nullptr;
  int32_t page = AppSimple_viewPage(doc, &shown);
  if (shown != doc->doc || doc->doc == nullptr || page < 0) return 0;
  int32_t section = 0, inSection = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, page);
  float W = 0, H = 0, w = 0, h = 0;
  if (err == 0) err = CommonDispman_getMinPageSizeInInches(lib->dispman, screenKind, &W, &H);
  // This call takes the height before the width, the reverse of the call above. Swapping them
  // would exchange the width and height fits.
  if (err == 0) err = Edr_Layout_getDocumentSize(doc->doc, section, inSection, &h, &w);
  if (err != 0) return err;
  // AppSimple_fitSheetAsOpened passes the size of the cells here, in inches, to get the fit they
  // would have as a page of their own.
  if (areaSize != nullptr) w = areaSize[0], h = areaSize[1];
  int pw = 0, ph = 0;
  AppSimple_getDocInfo(doc, &pw, &ph, nullptr);
  int aw = 0, ah = 0;
  availableArea(lib, &aw, &ah, nullptr);
  int r = SimpleScreen_resolution(lib->screen);
  if (r > 0) {
    // Takes the part of the screen that is not available off the size in inches. With a 1000 pixel
    // wide screen, 900 pixels available and a resolution of 200, the width shrinks by 100 / 200 =
    // 0.5 inch.
    W -= (float)(SimpleScreen_width(lib->screen) - aw) / (float)r;
    H -= (float)(SimpleScreen_height(lib->screen) - ah) / (float)r;
  }
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  int32_t wf, hf, pf;
  // A picture already smaller than the area on both axes stays at 100 % instead of being enlarged,
  // unless the tuning asks for it. margins[4] is 1 while fitPageFromKeypress runs, so a fit asked
  // for by key does enlarge it.
  if (t != nullptr && !t->fitSmallImages && lib->margins[4] == 0 && pw < aw && ph < ah && isImageType(doc->fileType)) {
    wf = hf = pf = 0x10000;
  } else if (!(w > 0.0f) || !(h > 0.0f)) {
    // A page without width or height has no fit.
    wf = hf = pf = 0x10000;
  } else {
    // A zoom is the available inches divided by the page's inches: 4 inches for a page 8 inches
    // wide gives 0x8000, or 50 %. The page fit is the smaller of the two, so that both sides fit.
    wf = AppSimple_zoomFromFloat(65536.0f * W / w);
    hf = AppSimple_zoomFromFloat(65536.0f * H / h);
    pf = wf < hf ? wf : hf;
    // hf below wf means the sheet is taller in proportion than the area. With wf 0xC000 and hf
    // 0x2000 the page fit rises from 0x2000 to 0x8000; with wf 0x6000 it rises only to 0x6000, so
    // the full width still shows.
    if (sheetFit && hf < wf && isSheet(doc->doc)) {
      int32_t across = wf < SheetFitFloor ? wf : SheetFitFloor;
      if (pf < across) pf = across;
    }
  }
  if (widthFit != nullptr) *widthFit = wf;
  if (heightFit != nullptr) *heightFit = hf;
  if (pageFit != nullptr) *pageFit = pf;
  return 0;
}

} // namespace

int AppSimple_calcFitZoom(SimpleLib *lib, SimpleDocument *doc, int screenKind, int32_t *widthFit,
                          int32_t *heightFit, int32_t *pageFit) {
  return calcFits(lib, doc, screenKind, true, widthFit, heightFit, pageFit);
}

// *change tells whether the view has to leave its current zoom, so a proposal within the limits
// sets it too when it differs from current. *suggested is written only together with a change;
// callers preset it, and may pass the same variable as proposed and suggested because proposed is
// a copy.
void AppSimple_checkZoom(SimpleLib *lib, SimpleDocument *doc, int force, int32_t proposed, int32_t current,
                         int32_t *suggested, int *change) {
  if (change != nullptr) *change = 0;
  if (lib == nullptr || doc == nullptr) return;
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  int32_t minZ = AppSimple_zoomFromFloat(65536.0 * (t != nullptr ? t->zoomLimitMin : 0.05));
  int32_t maxZ = AppSimple_zoomFromFloat(65536.0 * (t != nullptr ? t->zoomLimitMax : 8.0));
  int32_t lo = 0, hi = 0x7FFFFFFF;
  CommonDocView_getZoomLimits(viewOf(doc), &lo, &hi);
  // The range starts as the overlap of the view's own limits and the tuning's, which default to 5
  // % and 800 %. The flow mode then adjusts the lower end.
  if (hi > maxZ) hi = maxZ;
  if (lo < minZ) lo = minZ;
  FlowMode_Feature *flow = flowFeature(lib);
  int32_t mode = flow != nullptr ? flow->get(doc, nullptr) : 0x10000;
  // Modes 0x10001 and 0x10002 replace the view's lower limit with a floor of their own, two thirds
  // (0xAAAA) and 100 %, unless the tuning's minimum is higher. The page fit plays no part in them.
  if (flow != nullptr && mode == 0x10001) {
    lo = minZ > 0xAAAA ? minZ : 0xAAAA;
  } else if (flow != nullptr && mode == 0x10002) {
    lo = minZ > 0x10000 ? minZ : 0x10000;
  } else if (mode == 0x10000) {
    int32_t pageFit = 0;
    int err = calcFits(lib, doc, 1, false, nullptr, nullptr, &pageFit);
    if (err == 0 && pageFit != 0) {
      // The page fit can move the floor both ways. A floor of 3276 rises to a page fit of 0x8000,
      // so the page cannot shrink below the size at which it shows whole. With fitZoomAsFloor, a
      // page fit of 2048 lowers that same floor, so a very large page can still be seen whole,
      // even below the tuning's minimum.
      bool smallOk = t != nullptr && (t->fitSmallImages || pageFit < 0x10000);
      if (hi > pageFit && smallOk && t->afterSmartScrolling[2] && lo < pageFit) lo = pageFit;
      if (t != nullptr && t->fitZoomAsFloor && lo > pageFit) lo = pageFit;
    } else if (err != 0) {
      viewIgnoreOom(err);
      // When the fits cannot be computed, the floor is 100 %.
      lo = 0x10000;
    }
  }
  int state;
  // Proposals within rounding of the floor are snapped to it. With a floor of 65536 and a proposal
  // of 65539, a view already at 65536 would otherwise be told to change for a difference nobody
  // can see. A proposal below the floor is left alone here and clamped further down.
  if (lo < proposed && !sameZoom(lo, proposed)) {
    state = proposed >= hi ? 0x10001 : 0x10002;
  } else if (lo < proposed) {
    proposed = lo;
    state = 0x10000;
  } else {
    state = 0x10000;
  }
  // The limit state is reported when it changes. Force repeats the report only at a limit, not for
  // 0x10002, the state between the limits.
  if (state != doc->zoomLimitState || (force == 1 && state != 0x10002)) {
    doc->zoomLimitState = state;
    intptr_t data[2] = {(intptr_t)SimpleDocument_toQuarelView(doc), state};
    viewSendInfo(lib, 0x1000D, data);
  }
  // The new limits must be stored before the report, which reads them from the document. The
  // report is forced because the zoom itself may be unchanged, and AppSimple_sendZoomInfoForDoc
  // would then drop it.
  if (lo != doc->minZoom || hi != doc->maxZoom) {
    doc->minZoom = lo;
    doc->maxZoom = hi;
    AppSimple_sendZoomInfoForDoc(lib, doc, 1, 0x10006);
  }
  // Nothing changes when the view already has the proposed zoom, or when it sits at a limit and
  // the proposal pushes further out. At a floor of 0x10000, a proposal of 0x8000 is ignored, but
  // one of 0x18000 is a change.
  bool none = (current == proposed && current >= lo) || (current == lo && proposed <= current) ||
              (current == hi && proposed >= current);
  if (!none) {
    if (change != nullptr) *change = 1;
    int32_t s = proposed < hi ? proposed : hi;
    // The floor is applied last, so it wins if the limits ever cross.
    if (s < lo) s = lo;
    if (suggested != nullptr) *suggested = s;
  }
}

// Proposing the current zoom to itself updates and reports the limits without applying any zoom.
// Use it when the page or the screen changed but the zoom should stay.
void AppSimple_refreshZoomLimits(SimpleLib *lib, SimpleDocument *doc) {
  UnidispDocView *view = viewOf(doc);
  if (view == nullptr) return;
  int32_t z = CommonDocView_getZoom(view);
  AppSimple_checkZoom(lib, doc, 1, z, z, nullptr, nullptr);
}

int AppSimple_checkIfFittedToPage(SimpleLib *lib, SimpleDocument *doc, int32_t *flags) {
  if (flags != nullptr) *flags = 0;
  int32_t wf = 0, hf = 0, pf = 0;
  int err = AppSimple_calcFitZoom(lib, doc, 0, &wf, &hf, &pf);
  if (err != 0 || viewOf(doc) == nullptr) return err;
  int32_t lo = 0, hi = 0x7FFFFFFF;
  CommonDocView_getZoomLimits(viewOf(doc), &lo, &hi);
  // The view cannot hold a zoom outside its own limits, so each fit is clamped to them before the
  // comparison. A view stopped at its floor by a smaller fit thus still counts as fitted.
  auto clampZ = [&](int32_t z) { return z < lo ? lo : z > hi ? hi : z; };
  wf = clampZ(wf);
  hf = clampZ(hf);
  pf = clampZ(pf);
  int32_t z = CommonDocView_getZoom(viewOf(doc));
  int32_t f = 0;
  if (z == wf) f |= 2;
  if (z == hf) f |= 4;
  // The page flag also needs a page fit no larger than both other fits. A tall sheet with fits of
  // 0xC000, 0x2000 and a raised page fit of 0x8000 does not show its whole page at 0x8000, so no
  // flag is set there.
  if (z == pf && pf <= (wf < hf ? wf : hf)) f |= 1;
  if (flags != nullptr) *flags = f;
  return 0;
}

/* ---- applying a zoom ----------------------------------------------------------------------- */

int32_t layoutWidthForZoom(SimpleScreen *screen, int32_t zoom) {
  int64_t r = SimpleScreen_resolution(screen);
  int64_t w = SimpleScreen_width(screen);
  if (zoom <= 0 || r <= 0 || w <= 0) return 0;
  // The width in inches is pixels / (zoom * resolution). For 800 pixels, a resolution of 200 and a
  // zoom of 0x18000, q is 2 and frac is 43691, giving 174763, or about 2.667 inches. At zoom
  // 0x20000 it is exactly 2 inches.
  int64_t a = w * 65536, b = (int64_t)zoom * r;
  // a / b in 16.16, rounded half up: (a × 65536 + b / 2) / b, without overflow.
  int64_t q = a / b, rem = a % b;
  int64_t frac = (rem * 65536 + b / 2) / b;
  return Pal_saturate32(q * 65536 + frac);
}

// A zoom is applied in two calls: type 11 sets it and may repeat while the zoom goes on, and type
// 12 settles it. Callers that also move the page pan between the two. keepUpdates leaves the
// blocking of screen updates to the caller.
void AppSimple_setZoom(SimpleDocument *doc, int32_t zoom, int type, int x, int y, int mode, int keepUpdates) {
  SimpleLib *lib = libOf(doc);
  UnidispDocView *view = viewOf(doc);
  if (lib == nullptr || view == nullptr) return;
  // When updates are already blocked, this call neither blocks nor releases them, so it cannot
  // lift a block that a pending reflow still needs.
  bool keep = keepUpdates || lib->updatesBlocked;
  if (!keep) SimpleScreen_blockUpdates(lib->screen, 1);
  CommonDispman_startAtomicUpdate(lib->dispman);
  int viewMode = 0;
  int32_t flowWidth = 0;
  CommonDocView_getFlowMode(view, &viewMode, &flowWidth);
  // In view mode 1 the text is laid out to a width that depends on the zoom. A reflow is due when
  // the width for the new zoom differs from the one the view has now.
  bool reflowDue = zoom != 0 && viewMode == 1 && layoutWidthForZoom(lib->screen, zoom) != flowWidth;
  Simple_InertialOps *in = inertial(lib);
  int effective = type, inertialFlag = 0, endArg = 1;
  // A settling call keeps type 12 without inertial scrolling or in mode 1. It becomes 19 when a
  // reflow will replace the layout anyway. Otherwise the inertial feature is left to bring the
  // view back inside its bounds once the zoom is applied.
  if (type == 12) {
    if (lib->features == nullptr || mode == 1 || in == nullptr) {
      effective = 12;
    } else if (reflowDue) {
      effective = 19;
    } else {
      inertialFlag = 1;
      if (mode != 2 && lib->zoomState[0] == 0) {
        lib->zoomState[2] = 1;
        endArg = 0;
      }
    }
  }
  bool cache = CommonDispman_opaqueCacheEnabled(lib->dispman) != 0;
  if (cache) {
    bool usable = lib->useHqCacheZoom && AppSimple_flowModeOf(doc) != 0x10002;
    if (type == 11) {
      int wanted = usable ? 3 : 0;
      // The cache mode is switched only on the first type 11 call of a series. zoomState[1]
      // therefore keeps the zoom at which the cached picture was taken over, and later calls scale
      // against it; setting it on each call would lose that base.
      if (CommonDispman_opaqueCacheGetMode(lib->dispman) != wanted) {
        CommonDispman_opaqueCacheSetMode(lib->dispman, wanted, 0);
        if (usable) {
          lib->zoomState[0] = 1;
          lib->zoomState[1] = CommonDocView_getZoom(view);
        }
      }
    } else if (mode == 1 || mode == 2) {
      CommonDispman_opaqueCacheSetMode(lib->dispman, 4, 0);
    }
  }
  CommonDocView_setZoom(view, zoom, x, y, effective, inertialFlag, 1);
  ContScroll_Ops *cs = ContScroll_ops(lib);
  // The continuous scrolling feature hears of the zoom after the view has taken it, and with the
  // effective type, not the one passed in.
  if (cs != nullptr) cs->zoom(doc, zoom, effective);
  if (lib->zoomState[0]) {
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
    // While zooming, the cached picture is scaled about the zoom point by the view's zoom over the
    // starting zoom: from 0x10000 to 0x18000 gives 1.5. Other types send the identity transform,
    // which has to happen before zoomState[0] is cleared below.
    if (type == 11 && lib->zoomState[1] > 0) {
      int64_t s = ((int64_t)CommonDocView_getZoom(view) * 65536) / lib->zoomState[1];
      t.a = t.d = Pal_saturate32(s);
      t.tx = x;
      t.ty = y;
    }
    CommonDispman_opaqueCacheSetTransform(lib->dispman, &t, type == 11);
  }
  if (cache && type == 12 && mode != 1) {
    CommonDispman_opaqueCacheSetMode(lib->dispman, 1, endArg);
    lib->zoomState[0] = 0;
  } else if (type != 12) {
    AppSimple_updateScrollIndicator(doc);
  }
  if (inertialFlag && in != nullptr) in->scrollToInsideBounds(in->state);
  if (reflowDue) {
    // During the zoom only the object under the zoom point is noted; the costly reflow waits for
    // another type of call. If it cannot be started then, reflowPerZoom records that it is still
    // owed.
    if (type == 11) {
      AppSimple_getReflowAnchor(lib, x, y);
    } else if (!AppSimple_doReflowPerZoom(lib)) {
      lib->reflowPerZoom = 1;
    }
  }
  CommonDispman_stopAtomicUpdate(lib->dispman);
  if (!keep) {
    // With a reflow due, the screen stays blocked and updatesBlocked is set, so the old layout is
    // not shown at the new zoom. Later calls see the flag and leave the block in place.
    if (reflowDue) {
      lib->updatesBlocked = 1;
    } else {
      SimpleScreen_blockUpdates(lib->screen, 0);
      SimpleScreen_update(lib->screen, 1);
    }
  }
}

// Lays the current document out again to the width its zoom calls for. Returns 1 when the view
// accepted the new width, and 0 when there was nothing to do or it failed.
int AppSimple_doReflowPerZoom(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  UnidispDocView *view = viewOf(doc);
  if (view == nullptr) return 0;
  int mode = 0;
  int32_t width = 0;
  CommonDocView_getFlowMode(view, &mode, &width);
  int32_t zoom = CommonDocView_getZoom(view);
  if (mode != 1 || zoom == 0) return 0;
  bool blocked = false;
  // Updates are held back only when AppSimple_getReflowAnchor noted an object, so that the view
  // need not be drawn before it is placed at it again. If the reflow fails, only a block made here
  // is undone.
  if (!lib->screenUpdatePending && lib->reflowObject != nullptr && lib->reflowWeak != nullptr) {
    SimpleScreen_blockUpdates(lib->screen, 1);
    lib->screenUpdatePending = 1;
    blocked = true;
  }
  int err = CommonDocView_setFlowMode(view, 1, layoutWidthForZoom(lib->screen, zoom));
  if (err == 0) return 1;
  viewIgnoreOom(err);
  if (blocked) {
    SimpleScreen_blockUpdates(lib->screen, 0);
    lib->screenUpdatePending = 0;
  }
  return 0;
}

void AppSimple_getReflowAnchor(SimpleLib *lib, int x, int y) {
  // The first anchor noted is kept until it is used. Otherwise each step of a zoom would pick a
  // new object and the text would drift.
  if (lib == nullptr || lib->reflowObject != nullptr || lib->dispman == nullptr) return;
  Edr_Object *obj = nullptr;
  Edr *doc = nullptr;
  Point p = {0, 0};
  int32_t offset = 0;
  int after = 0;
  // The point arrives with y down, and this call takes y up from the bottom, hence the flip.
  int err = CommonDispman_findObjectAtScreenPoint(lib->dispman, &obj, &doc, &p, nullptr, nullptr, &offset, &after, x,
                                                  SimpleScreen_height(lib->screen) - y, 514);
  if (err != 0 || obj == nullptr) {
    viewIgnoreOom(err);
    return;
  }
  Edr_WeakRef weak = nullptr;
  Edr_WeakRef_create(&weak, doc);
  // The object handle belongs to this function until it is stored in lib, so it must be released
  // against its document when no weak reference can be made. After that, lib holds both.
  if (weak == nullptr) {
    Edr_Obj_releaseHandle(doc, obj);
    Error_setIgnoreErrOom();
    return;
  }
  lib->reflowObject = obj;
  lib->reflowWeak = weak;
  lib->reflowX = offset;
  lib->reflowY = after;
}

int AppSimple_adjustZoom(SimpleLib *lib, SimpleDocument *doc, int32_t zoom) {
  UnidispDocView *view = viewOf(doc);
  if (lib == nullptr || view == nullptr) return 0;
  int32_t current = CommonDocView_getZoom(view), suggested = current;
  int change = 0;
  // A zoom of 0 means the current one: it is only brought back inside the limits, for example
  // after they have moved.
  AppSimple_checkZoom(lib, doc, 0, zoom != 0 ? zoom : current, current, &suggested, &change);
  if (change == 1) {
    lib->zoomStep = suggested;
    Point c = {0, 0};
    AppSimple_getScrInfo(lib, nullptr, nullptr, &c, 1);
    AppSimple_setZoom(doc, suggested, 11, c.x, c.y, 0, 1);
    AppSimple_setZoom(doc, suggested, 12, c.x, c.y, 0, 1);
  }
  AppSimple_sendZoomInfo(lib, 0, 0x10006);
  return change;
}

namespace {

// The smallest fit at which a sheet's cells can still be read (10-point
// digits some 7 pixels high): a page whose fit is smaller opens at it, at
// its cells' top left.
constexpr int32_t SheetReadableFit = SheetFitFloor;

// Room left of and above a sheet's cells placed at the screen's top left.
constexpr int32_t SheetOpeningInset = 0x4000; // a quarter of an inch

} // namespace

int AppSimple_isPagedSheet(SimpleDocument *doc) {
  return doc != nullptr && isSheet(doc->doc) && AppSimple_flowModeOf(doc) == 0x10000;
}

int AppSimple_fitSheetAsOpened(SimpleLib *lib, SimpleDocument *doc) {
  UnidispDocView *view = viewOf(doc);
  if (lib == nullptr || lib->screen == nullptr || lib->dispman == nullptr || view == nullptr || doc->doc == nullptr ||
      !isSheet(doc->doc) || AppSimple_flowModeOf(doc) != 0x10000)
    return 0;
  Edr *shown = nullptr;
  int32_t page = AppSimple_viewPage(doc, &shown);
  if (shown != doc->doc || page < 0) return 0;
  int32_t section = 0, inSection = 0, count = 0;
  if (Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, page) != 0 || AppSimple_getPageCount(doc, &count) != 0)
    return 0;
  // The first page of the sheet whose rows hold something: the sheet's
  // pages are those that do, and the first that does not is the sheet's
  // first page alone.
  BoundingBox used = {0, 0, 0, 0}, pageArea = {0, 0, 0, 0};
  int found = 0;
  // The pages of a worksheet follow each other, so the current page minus its index within the
  // section is the worksheet's first page.
  const int32_t first = page - inSection;
  int32_t at = first;
  for (; at < count && !found; at++) {
    int32_t s = 0, n = 0;
    if (Edr_Layout_getSectionAndPage(&s, &n, doc->doc, at) != 0 || s != section) break;
    if (Edr_Layout_getSheetUsedBox(doc->doc, s, n, &used, &found) != 0) return 0;
    if (found && Edr_Layout_getPageBox(doc->doc, s, n, &pageArea) != 0) return 0;
  }
  // The loop leaves at one past the page that holds cells. With first 3 and cells on page 4 it
  // ends at 5, and this step returns to 4.
  at--;
  int32_t wf = 0, hf = 0, pf = 0;
  if (calcFits(lib, doc, 0, true, &wf, &hf, &pf) != 0) return 0;
  int32_t target = SheetFitFloor;
  if (!found) {
    // Nothing laid out holds cells yet (the pages that do may still come):
    // a first page too large to read opens readable at its top left.
    if (page != first || pf >= SheetReadableFit || Edr_Layout_getPageBox(doc->doc, section, 0, &pageArea) != 0)
      return 0;
    at = first;
    // An empty box at the page's top left corner stands in for the cells. y1 is the top because y
    // runs upward in these boxes.
    used = {pageArea.x0, pageArea.y1, pageArea.x0, pageArea.y1};
  } else {
    // The sheet's first page holds cells that its fit shows readably; or
    // the view is on another page than the one the sheet opens at.
    if ((at == first && page == first && pf >= SheetReadableFit) || (page != first && page != at)) return 0;
    // The cells' own fit, as a page of them alone would have it.
    float size[2] = {(float)(((int64_t)used.x1 - used.x0 + SheetOpeningInset) / 65536.0),
                     (float)(((int64_t)used.y1 - used.y0 + SheetOpeningInset) / 65536.0)};
    if (calcFits(lib, doc, 0, true, nullptr, nullptr, &target, size) != 0) return 0;
    if (target > SheetFitFloor || target < SheetReadableFit) target = SheetFitFloor;
  }
  int32_t current = CommonDocView_getZoom(view);
  int change = 0;
  AppSimple_checkZoom(lib, doc, 0, target, current, &target, &change);
  CommonDispman_startAtomicUpdate(lib->dispman);
  // The page is changed before the zoom and the pan, because the distance to move is measured on
  // the page shown. The atomic update around it all keeps the steps from being seen one by one.
  if (at != page) viewIgnoreOom(AppSimple_gotoPage(lib, doc, at));
  if (change == 1) {
    lib->zoomStep = target;
    AppSimple_setZoom(doc, target, 11, 0, 0, 0, 1);
  }
  // The cells' top left, a little room kept before it within the page, at
  // the top left of the area the document is shown in.
  int64_t x0 = (int64_t)used.x0 - SheetOpeningInset, y1 = (int64_t)used.y1 + SheetOpeningInset;
  // The room before the cells is cut back where it would reach past the page's edge.
  if (x0 < pageArea.x0) x0 = pageArea.x0;
  if (y1 > pageArea.y1) y1 = pageArea.y1;
  BoundingBox shownPage = {0, 0, 0, 0};
  pageBox(lib, view, &shownPage);
  int64_t across = (int64_t)pageArea.x1 - pageArea.x0, down = (int64_t)pageArea.y1 - pageArea.y0;
  if (across > 0 && down > 0) {
    int Aw = 0, Ah = 0;
    Point c = {0, 0};
    availableArea(lib, &Aw, &Ah, &c);
    // The pixels per document unit come from the page as now shown, so they match the zoom the
    // view really took. If 8 inches show as 400 pixels, cells starting 1 inch in lie 50 pixels
    // right of the page's left edge.
    double sx = (double)((int64_t)shownPage.x1 - shownPage.x0) / (double)across;
    double sy = (double)((int64_t)shownPage.y1 - shownPage.y0) / (double)down;
    double left = shownPage.x0 + (double)(x0 - pageArea.x0) * sx;
    double top = shownPage.y1 - (double)((int64_t)pageArea.y1 - y1) * sy;
    int dx = (int)Pal_saturate32((int64_t)((c.x - Aw / 2) - left));
    int dy = (int)Pal_saturate32((int64_t)(Ah - top));
    // A page the area holds whole that way stays where the view's bounds
    // put it (centred), or each fit would move it there and back.
    if ((int64_t)shownPage.x1 - shownPage.x0 <= Aw) dx = 0;
    if ((int64_t)shownPage.y1 - shownPage.y0 <= Ah) dy = 0;
    if (dx != 0 || dy != 0) SimpleControl_panByPixels(lib, doc, dx, dy, 0, 1, 0);
  }
  if (change == 1) AppSimple_setZoom(doc, target, 12, 0, 0, 0, 1);
  Simple_InertialOps *in = inertial(lib);
  if (in != nullptr) in->repositionForBounds(in->state, 0);
  CommonDispman_stopAtomicUpdate(lib->dispman);
  AppSimple_sendZoomInfo(lib, 0, 0x10006);
  return 1;
}

// Applies a fit (1 page, 2 width, 4 height, other values keep the zoom) and then places the page
// in the available area. The order matters: limits are checked first, type 11 sets the zoom, the
// page is measured at its new size and panned, and type 12 settles it.
int AppSimple_fitPage(SimpleLib *lib, SimpleDocument *doc, int fitKind, int alignMode) {
  UnidispDocView *view = viewOf(doc);
  if (lib == nullptr || lib->screen == nullptr || lib->dispman == nullptr || view == nullptr) return 0;
  int32_t current = CommonDocView_getZoom(view), target = current;
  bool flowing = false;
  if (AppSimple_flowModeOf(doc) != 0x10000) {
    SimpleApp_FeatureTuning *t = viewTuning(lib);
    // A reflowed document goes to 100 %. It keeps its zoom only when the tuning says so, the last
    // zoom applied was at least 100 % and the fit does not come from a key.
    target = t != nullptr && t->flowModeKeepZoom == 1 && lib->zoomStep >= 0x10000 && lib->margins[4] == 0 ? current
                                                                                                             : 0x10000;
    flowing = true;
  } else {
    int32_t wf = 0, hf = 0, pf = 0;
    int err = AppSimple_calcFitZoom(lib, doc, 0, &wf, &hf, &pf);
    if (err != 0) {
      viewIgnoreOom(err);
      return 0;
    }
    target = fitKind == 1 ? pf : fitKind == 2 ? wf : fitKind == 4 ? hf : current;
  }
  int change = 0;
  AppSimple_checkZoom(lib, doc, 0, target, current, &target, &change);
  int Aw = 0, Ah = 0;
  Point c = {0, 0};
  availableArea(lib, &Aw, &Ah, &c);
  CommonDispman_startAtomicUpdate(lib->dispman);
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (change == 1) {
    lib->zoomStep = target;
    // The zoom is made about the centre of the area where the centre should stay in place,
    // otherwise about the top left corner.
    bool centre = alignMode == 2 || (lib->margins[4] != 0 && cs != nullptr);
    AppSimple_setZoom(doc, target, 11, centre ? c.x : 0, centre ? c.y : 0, 0, 1);
  }
  int pW = 0, pH = 0;
  Point pc = {0, 0};
  AppSimple_getDocInfo(doc, &pW, &pH, &pc);
  BoundingBox box = {0, 0, 0, 0};
  pageBox(lib, view, &box);
  int b = box.y0, top = box.y1;
  int cyUp = SimpleScreen_height(lib->screen) - c.y;
  int dx = flowing ? 0 : c.x - pc.x, dy = 0;
  // A page much wider than the area can be left where it is horizontally. The integer division
  // makes the threshold a whole multiple of the width: for 600 by 800, 1600 / 600 is 2, so it
  // applies to pages over 1200 pixels.
  if (Aw > 0 && (int64_t)Aw * ((2 * (int64_t)Ah) / Aw) < pW && viewProp(lib, "FV_leftAlignLargeDocs", 0) != 0) dx = 0;
  if (cs != nullptr) {
    dx = dy = 0; // the continuous column places itself
  } else if ((alignMode == 1 || alignMode == 2) && fitKind == 2) {
    // After a width fit the reader's place on the page is kept unless the zoom changed or the
    // screen was resized. Then only gaps are closed.
    if (lib->fitAfterResize || change) {
      if (flowing) {
        if (Ah < pH && b > 0) dy = -b;
      } else if (top < Ah) {
        // There is a gap above the page: a page at least as tall as the area is moved to its top,
        // and a shorter one is centred.
        dy = Ah <= pH ? Ah - top : cyUp - pc.y;
      } else if (top > Ah && b > 0) {
        if (pH < Ah) {
          dy = cyUp - pc.y;
        } else {
          dy = Ah - top;
          // The page is scrolled so far that a gap shows under it. It moves down, but no further
          // than its bottom edge reaching the screen's: with Ah 800, top 900 and b 50, the move of
          // -100 is held to -50.
          if (dy < -b) dy = -b;
        }
      }
    }
  } else {
    // For the other fits, a page taller than the area, or a reflowed one, starts at its top, and a
    // smaller page is centred vertically.
    dy = flowing || Ah < pH ? Ah - top : cyUp - pc.y;
  }
  bool moved = dx != 0 || dy != 0;
  if (moved) {
    SimpleControl_panByPixels(lib, doc, dx, dy, 0, 1, 0);
    if (lib->ctx != nullptr && lib->core != nullptr) Pal_Thread_yield(lib->ctx);
  }
  if (change == 1) {
    lib->zoomStep = target;
    AppSimple_setZoom(doc, target, 12, 0, 0, 0, 1);
  }
  Simple_InertialOps *in = inertial(lib);
  if (in != nullptr) in->repositionForBounds(in->state, 0);
  CommonDispman_stopAtomicUpdate(lib->dispman);
  if (moved) Handler_call(lib, Handler_PointerToFocus, nullptr);
  AppSimple_sendZoomInfo(lib, 0, 0x10006);
  return moved || change ? 1 : 0;
}

/* ---- fit from a key press ------------------------------------------------------------------- */

namespace {

struct FitRequest {
  int kind, align;
};

void fitPageFromKeypress(Quarel_Context *core, void *arg) {
  auto *req = (FitRequest *)arg;
  int kind = req->kind, align = req->align;
  // The request is owned by the queued event, and copying it first lets every return below leave
  // nothing behind. The fit goes to the document that is current when the event runs.
  Pal_Mem_free(req);
  SimpleLib *lib = SimpleContext_self(core);
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  CommonDocView_clearHqUpdates(viewOf(doc));
  // margins[4] marks a fit asked for by key during this one call. It makes calcFits enlarge small
  // pictures and AppSimple_fitPage reset a reflowed zoom, so it must be cleared straight after.
  lib->margins[4] = 1;
  AppSimple_fitPage(lib, doc, kind, align);
  lib->margins[4] = 0;
  CommonDispman_fullUpdate(lib->dispman);
  // With the property set, the kind chosen by key is remembered, and getPageFitOnPageChange
  // returns it for later pages. Otherwise any remembered kind is dropped.
  lib->pageFit = viewProp(lib, "FV_applyFitOnPageChange", 0) != 0 ? kind : 0;
  intptr_t record[2] = {0, 0};
  Handler_call(lib, Handler_ZoomPan, record);
}

void destroyFitPageEvent(OsHooks_CoreEvent *) {}

} // namespace

void AppSimple_fitPageFromKeypress(SimpleDocument *doc, int fitKind, int alignMode) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr) return;
  auto *req = (FitRequest *)Pal_Mem_malloc(sizeof(FitRequest));
  if (req == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  req->kind = fitKind;
  req->align = alignMode;
  int err = lib->core != nullptr ? OsHooks_queueCustomEventCompLock(lib->core, fitPageFromKeypress, req, destroyFitPageEvent)
                                 : 1;
  if (err != 0) {
    // An event that was not queued never runs its handler, so the request is freed here.
    Pal_Mem_free(req);
    viewIgnoreOom(err);
  }
}

int getPageFitOnPageChange(SimpleLib *lib) {
  if (lib == nullptr || ContScroll_ops(lib) != nullptr) return 0;
  if (lib->pageFit != 0) return lib->pageFit;
  if (viewProp(lib, "FV_applyFitOnPageChange", 0) == 0) return 0;
  uint32_t d = viewProp(lib, "FV_pageFitDefault", 1);
  // Translates the property's values into fit kinds: 0 is height, 1 is width and anything else is
  // the page. An unset property counts as 1, so the width is fitted.
  return d == 0 ? 4 : d == 1 ? 2 : 1;
}

/* ---- zoom events ------------------------------------------------------------------------------ */

namespace {
struct ZoomRecord {
  int x, y;
  int32_t zoom;
  int phase;
};
} // namespace

// Folds queued zooms into the one being handled, so a slow redraw does not fall behind the
// fingers. The latest values win. The first queued end stays in the queue, to close the gesture,
// and further ones are merged away. A queued pan sets the phase to 0x10006, which stops the
// merging, so zooms after a pan keep their order.
int SimpleApp_combineZoomEvent(AppEvent *queued, void *data) {
  auto *record = (ZoomRecord *)data;
  if (queued == nullptr || record == nullptr || queued->kind != 1 || record->phase == 0x10006) return 0;
  if (queued->e.code == AppEvent_Zoom) {
    if (queued->e.data[3] == 0x10006) {
      if (record->phase == 0x10003) {
        record->phase = 0x10004;
        return 0;
      }
      return 1;
    }
    record->x = (int)queued->e.data[0];
    record->y = (int)queued->e.data[1];
    record->zoom = (int32_t)queued->e.data[2];
    return 1;
  }
  if (queued->e.code == AppEvent_Pan) record->phase = 0x10006;
  return 0;
}

void AppSimple_handleZoomEvent(SimpleLib *lib, int32_t zoom, int x, int y, int phase) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  // A release is handled as an end. Ends are not merged with queued events, so their own values
  // are applied.
  if (phase == 0x10005) phase = 0x10006;
  if (phase != 0x10006) {
    if (doc != nullptr) doc->interaction = 1;
    if (AppSimple_flowModeOf(doc) != 0x10002) {
      ZoomRecord record = {x, y, zoom, 0x10003};
      AppEvent_Queue *q = OsHooks_getEventQueue(lib->core);
      if (q != nullptr) AppEvent_removeCustom(q, &record, SimpleApp_combineZoomEvent);
      x = record.x;
      y = record.y;
      zoom = record.zoom;
    }
  }
  SimpleControl_zoom(lib, doc, zoom, x, y, phase);
  AppSimple_sendZoomInfo(lib, 0, phase);
}

void AppSimple_sendZoomInfoForDoc(SimpleLib *lib, SimpleDocument *doc, int force, int reason) {
  UnidispDocView *view = viewOf(doc);
  if (lib == nullptr || view == nullptr) return;
  int32_t z = CommonDocView_getZoom(view);
  // A repeat with the same zoom and reason is dropped. The limits are not compared, which is why a
  // change of limits has to be sent with force 1.
  if (force != 1 && z == doc->lastZoom && reason == doc->lastZoomReason) return;
  intptr_t data[5] = {(intptr_t)SimpleDocument_toQuarelView(doc), z, doc->minZoom, doc->maxZoom, reason};
  viewSendInfo(lib, 0x10006, data);
  doc->lastZoom = z;
  doc->lastZoomReason = reason;
}

void AppSimple_sendZoomInfo(SimpleLib *lib, int force, int reason) {
  if (lib != nullptr) AppSimple_sendZoomInfoForDoc(lib, SimpleDocument_getCurrent(lib), force, reason);
}

int32_t AppSimple_getZoomForDoc(SimpleDocument *doc) {
  return viewOf(doc) != nullptr ? CommonDocView_getZoom(viewOf(doc)) : 0;
}

int32_t AppSimple_getZoom(SimpleLib *lib, void *view) {
  SimpleDocument *doc = lib == nullptr ? nullptr
                        : view != nullptr ? SimpleDocument_fromQuarelView(lib, view)
                                          : SimpleDocument_getCurrent(lib);
  return AppSimple_getZoomForDoc(doc);
}

// Returns the limits last stored by AppSimple_checkZoom without computing them again. A null view
// means the current document, and no document gives 0 for both.
void AppSimple_getZoomLimits(SimpleLib *lib, void *view, int32_t *minimum, int32_t *maximum) {
  SimpleDocument *doc = lib == nullptr ? nullptr
                        : view != nullptr ? SimpleDocument_fromQuarelView(lib, view)
                                          : SimpleDocument_getCurrent(lib);
  if (minimum != nullptr) *minimum = doc != nullptr ? doc->minZoom : 0;
  if (maximum != nullptr) *maximum = doc != nullptr ? doc->maxZoom : 0;
}

/* ---- reflowability and the HQ update policy ---------------------------------------------------- */

int AppSimple_isDocReflowable(SimpleDocument *doc) {
  if (flowFeature(libOf(doc)) == nullptr) return 0;
  // With none of these class bits set, the document's class decides. Otherwise the file type taken
  // from the URL does, and a document without URL text counts as reflowable.
  if (doc != nullptr && doc->doc != nullptr && (classBits(doc->doc) & 0x7FFFFFE0u) == 0)
    return Edr_Class_test(doc->doc, 1);
  bool haveText = false;
  uint32_t type = doc != nullptr ? typeOfUrlText(doc, &haveText) : 0;
  if (!haveText) return 1;
  switch (type) {
  case 6: case 45: case 29: case 39: case 11: case 19: case 57: return 1;
  default: return 0;
  }
}

int AppSimple_isDocTessalinReflowable(SimpleDocument *doc) {
  if (flowFeature(libOf(doc)) == nullptr || doc == nullptr) return 0;
  if ((classBits(doc->doc) & 0x7FFFFFE0u) == 0) return 0;
  Url *url = SimpleDocument_getUrl(doc);
  // The text is made only to learn whether there is one. A document whose URL yields text is
  // refused.
  char *text = url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
  if (text == nullptr) return 1;
  Pal_Mem_free(text);
  return 0;
}

void AppSimple_setHqUpdatePolicy(SimpleDocument *doc) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr || SimpleDocument_getUrl(doc) == nullptr) return;
  // High-quality updates may be interrupted except for a reflowable document in flow mode 0x10002.
  bool interruptible = !(AppSimple_isDocReflowable(doc) && AppSimple_flowModeOf(doc) == 0x10002);
  CommonDispman_setHqUpdatesInterruptible(lib->dispman, interruptible);
}

void AppSimple_setHqUpdatePolicyConditional(SimpleDocument *doc, int remote) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr) return;
  Url *url = SimpleDocument_getUrl(doc);
  if (url == nullptr) {
    AppSimple_setHqUpdatePolicy(doc);
    return;
  }
  bool isRemote = File_isRemoteUrl(lib->ctx, url) != 0;
  // The policy is set only when the URL's kind matches the caller's, so a call made for remote
  // documents leaves local ones alone, and the reverse.
  if (isRemote == (remote != 0)) AppSimple_setHqUpdatePolicy(doc);
}

/* ---- the application's flow-mode requests ------------------------------------------------------- */

namespace {
void flowEvent(SimpleLib *lib, SimpleDocument *doc, intptr_t mode, intptr_t status) {
  intptr_t data[3] = {(intptr_t)SimpleDocument_toQuarelView(doc), mode, status};
  viewSendInfo(lib, 0x14000, data);
}
} // namespace

void AppSimple_flowModeGetEvent(SimpleLib *lib) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  FlowMode_Feature *flow = flowFeature(lib);
  if (flow == nullptr || doc == nullptr) {
    flowEvent(lib, doc, 0x10000, 0);
    return;
  }
  int32_t mode = flow->get(doc, nullptr);
  // Status 1 means the mode can be changed, 0x10000 that the document has a URL but cannot be
  // reflowed. Status 0 is sent above when there is no feature or no document.
  int status = SimpleDocument_getUrl(doc) != nullptr && !AppSimple_isDocReflowable(doc) ? 0x10000 : 1;
  flowEvent(lib, doc, mode, status);
}

void AppSimple_flowModeSetEvent(SimpleLib *lib, int32_t mode) {
  if (lib == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  FlowMode_Feature *flow = flowFeature(lib);
  // A mode 0x10002 the document cannot take falls back to 0x10001 first, and so still has to pass
  // the reflow test below. A refusal there reports the mode the document keeps, with status
  // 0x10000.
  if (mode == 0x10002 && !AppSimple_isDocTessalinReflowable(doc)) mode = 0x10001;
  if (mode == 0x10001 && doc != nullptr && SimpleDocument_getUrl(doc) != nullptr && !AppSimple_isDocReflowable(doc)) {
    flowEvent(lib, doc, flow != nullptr ? flow->get(doc, nullptr) : 0x10000, 0x10000);
    return;
  }
  if (flow == nullptr || doc == nullptr) {
    flowEvent(lib, doc, 0x10000, 0);
    return;
  }
  viewIgnoreOom(flow->set(doc, mode, 0));
}

void AppSimple_flowModeSetTextSizeEvent(SimpleLib *lib, int32_t size) {
  FlowMode_Feature *flow = flowFeature(lib);
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (flow == nullptr || doc == nullptr) return;
  viewIgnoreOom(flow->setTextSize(doc, (uint32_t)size));
}
