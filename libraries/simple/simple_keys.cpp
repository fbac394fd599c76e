// Keys: key pans and page pans, zoom steps, page navigation, fits,
// rotation and full screen; pans and zooms are queued as control events
// split into steps. The zoom centre follows "Quarel_zoomAboutPoint".
#include <stdlib.h>

#include "libraries/simple/simple_view_internal.h"
#include "libraries/core/key_handler.h"
#include "libraries/core/quarel_api.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/pal_mem.h"

using namespace simple_view;

// Callers divide a pan or a zoom by this result, so the lower bound of 1 also keeps them from
// dividing by zero: 0 or -3 gives 1, and 40 gives 16. The upper bound caps how many control events
// one key event can queue.
int AppSimple_clampIterations(int32_t n) { return n < 1 ? 1 : n > 16 ? 16 : n; }

namespace {

// The four arrow codes and the four page codes must each stay consecutive, with up first and right
// last, because arrowKey and pageKey test a range and not the single codes.
enum {
  KeyUp = 0x10003,
  KeyDown = 0x10004,
  KeyLeft = 0x10005,
  KeyRight = 0x10006,
  KeyZoomIn = 0x10007,
  KeyRotate = 0x10008,
  KeyZoomOut = 0x10009,
  KeyPrevious = 0x1000A,
  KeyNext = 0x1000B,
  KeyFitPage = 0x1000C,
  KeyFirst = 0x1000D,
  KeyLast = 0x1000E,
  KeyReserved = 0x1000F,
  KeyFitWidth = 0x10011,
  KeyFitHeight = 0x10012,
  KeyPageUp = 0x10013,
  KeyPageDown = 0x10014,
  KeyPageLeft = 0x10015,
  KeyPageRight = 0x10016,
  KeyCloseEmbedded = 0x10019,
  KeyFullScreen = 0x100002
};

bool arrowKey(int key) { return key >= KeyUp && key <= KeyRight; }
bool pageKey(int key) { return key >= KeyPageUp && key <= KeyPageRight; }
bool panKey(int key) { return arrowKey(key) || pageKey(key); }

// An arrow key and the page key of the same direction share a number, since either can carry the
// view over a page's edge. A key without a direction gives 0.
int directionOf(int key) {
  switch (key) {
  case KeyUp: case KeyPageUp: return 1;
  case KeyDown: case KeyPageDown: return 2;
  case KeyLeft: case KeyPageLeft: return 3;
  case KeyRight: case KeyPageRight: return 4;
  default: return 0;
  }
}

// The page key to turn to instead of a page pan: in a column of pages
// whose current page the view shows whole, page down and page up turn to
// the next and the previous page (a screen's pan, a tenth short of the
// screen, would fall short of the next page by that and the pages' gap,
// and a press in every page's time would end a page behind). 0 where the
// key pans by a screen.
int pageTurnOf(SimpleLib *lib, SimpleDocument *doc, int key, int repeat) {
  if ((key != KeyPageUp && key != KeyPageDown) || repeat != 0 || doc == nullptr) return 0;
  if (ContScroll_ops(lib) == nullptr || AppSimple_flowModeOf(doc) != 0x10000) return 0;
  int pageHeight = 0, shownHeight = 0;
  AppSimple_getDocInfo(doc, nullptr, &pageHeight, nullptr);
  AppSimple_getFocusScrInfo(lib, nullptr, &shownHeight, nullptr, 1);
  // A height still at 0 means there is nothing to compare, and the key then pans. A page exactly
  // as high as the view turns: 1000 in 1000 turns, 1001 in 1000 pans.
  if (pageHeight <= 0 || shownHeight <= 0 || pageHeight > shownHeight) return 0;
  return key == KeyPageDown ? KeyNext : KeyPrevious;
}

// A failure to queue goes to viewIgnoreOom and not back to the caller, so the key handling carries
// on as if the step had been queued.
void queueControl(SimpleLib *lib, int code, intptr_t a, intptr_t b, intptr_t c) {
  if (lib->core == nullptr) return;
  viewIgnoreOom(OsHooks_queueControlEvent(lib->core, code, a, b, c));
}

void askForRepeats(SimpleLib *lib, int key, int generate) {
  if (generate && lib->ctx != nullptr && lib->core != nullptr) KeyHandler_generateSoftEvents(lib->ctx, key, 0);
}

void keyPan(SimpleLib *lib, SimpleDocument *doc, int key, int repeat, int generate) {
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  if (t == nullptr) return;
  // A new press drops the pan steps (code 16) still waiting from an earlier one, so the view does
  // not first finish the old movement. A repeat keeps them and adds its own steps behind.
  if (repeat == 0 && lib->core != nullptr) OsHooks_clearControlEvents(lib->core, 16, 0);
  bool tess = AppSimple_flowModeOf(doc) == 0x10002;
  int n = AppSimple_clampIterations(tess ? t->tessalinPanIterations : t->panIterations);
  if (doc != nullptr) doc->panOpState = doc->panOpState == 2 ? 0 : 1;
  int up = repeat == 0 ? t->panUpAmount : t->panUpRepeatAmount;
  int down = repeat == 0 ? t->panDownAmount : t->panDownRepeatAmount;
  int left = repeat == 0 ? t->panLeftAmount : t->panLeftRepeatAmount;
  int right = repeat == 0 ? t->panRightAmount : t->panRightRepeatAmount;
  int r = SimpleScreen_rotation(lib->screen);
  // Both lists run up, left, down, right, so that one place further on is a quarter turn. Changing
  // the order would break the lookup by rotation below.
  static const int arrows[4] = {KeyUp, KeyLeft, KeyDown, KeyRight};
  static const int pages[4] = {KeyPageUp, KeyPageLeft, KeyPageDown, KeyPageRight};
  const int *circle = arrowKey(key) ? arrows : pages;
  int i = 0;
  while (i < 4 && circle[i] != key) i++;
  // Picks the tuning amount for the direction the key has on the rotated screen. With r = 1,
  // KeyRight is at index 3, and (3 + 1) & 3 = 0 gives KeyUp, so py takes the "up" amount; the
  // switch on r then moves it to X, and the pan stays horizontal.
  int mapped = circle[(i + r) & 3];
  int px = 0, py = 0;
  // A held page key does not pan again, except page up and page down when the property is 1. The
  // refused repeat still passes through the rest of the method with a pan of 0.
  bool pageAllowed = repeat == 0 || ((key == KeyPageUp || key == KeyPageDown) && viewProp(lib, "Quarel_keyPageUpDownRepeat", 0) == 1);
  if (pageKey(key) && !pageAllowed) {
    px = py = 0;
  } else {
    int W = SimpleScreen_width(lib->screen), H = SimpleScreen_height(lib->screen);
    int ml = 0, mr = 0, mt = 0, mb = 0;
    if (pageKey(key)) AppSimple_getScrMargins(lib, &ml, &mr, &mt, &mb, 1);
    // A page pan is nine tenths of the screen less the margins, so some of the old view stays
    // visible. With H = 1000 and margins of 20 and 20 it is 1000 - 100 - 40 = 860.
    int vertical = H - H / 10 - (mt + mb), horizontal = W - W / 10 - (ml + mr);
    switch (mapped) {
    case KeyUp: py = up; break;
    case KeyDown: py = down; break;
    case KeyLeft: px = left; break;
    case KeyRight: px = right; break;
    case KeyPageUp: py = -vertical; break;
    case KeyPageDown: py = vertical; break;
    case KeyPageLeft: px = horizontal; break;
    case KeyPageRight: px = -horizontal; break;
    default: break;
    }
  }
  int X = px, Y = py;
  switch (r) {
  case 1: X = py; Y = -px; break;
  case 2: X = -px; Y = -py; break;
  case 3: X = -py; Y = px; break;
  default: break;
  }
  if (tess && arrowKey(key)) {
    auto scale = [&](int v) {
      // The zoom counts in units of 1/65536, so 0x10000 leaves the amount as it is and 0x20000
      // doubles it. The product needs 64 bits: 20000 * 0x20000 is already more than an int holds.
      int64_t s = ((int64_t)v * lib->zoomStep) / 65536;
      int64_t mag = s < 0 ? -s : s;
      int sign = s > 0 ? 1 : -1; // zero counts as negative
      if (mag < t->panVertMin) mag = t->panVertMin;
      if (mag > t->panVertMax) mag = t->panVertMax;
      return (int)(sign * mag);
    };
    X = scale(X);
    Y = scale(Y);
  }
  if (n <= 1) {
    queueControl(lib, 16, X, -Y, 0);
  } else {
    // The division drops the remainder, and the last step makes up for it so that the steps add up
    // to the whole pan. X = 103 with n = 4 gives 25, 25, 25 and then 28. X = 3 gives steps of 0,
    // which are skipped, and a last step of 3.
    int sx = X / n, sy = Y / n;
    for (int k = 0; k < n - 1; k++)
      if (sx != 0 || sy != 0) queueControl(lib, 16, sx, -sy, 0);
    int lx = X - (n - 1) * sx, ly = Y - (n - 1) * sy;
    if (lx != 0 || ly != 0) queueControl(lib, 16, lx, -ly, 0);
  }
  askForRepeats(lib, key, generate);
}

} // namespace

// Works out the wanted zoom from the current one, lets AppSimple_checkZoom settle what is allowed,
// and queues the way there as control events of code 19. The zoom itself is not changed here; x
// and y are handed on with each step as the centre.
void AppSimple_handleZoomKey(SimpleLib *lib, int key, int repeat, int x, int y, int generate) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || viewOf(doc) == nullptr) return;
  int32_t z = CommonDocView_getZoom(viewOf(doc));
  bool tess = AppSimple_flowModeOf(doc) == 0x10002;
  if (tess && repeat != 0) {
    // In this flow mode a held key starts again from the zoom the view has now: the steps not yet
    // carried out are dropped, and zoomStep, which may hold their end value, is set back to match.
    if (lib->core != nullptr) OsHooks_clearControlEvents(lib->core, 19, 0);
    lib->zoomStep = z;
  }
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  if (t == nullptr) return;
  double target = z;
  if (key == KeyZoomIn)
    target = z * (tess ? (repeat ? t->tessalinInRepeatAmount : t->tessalinInAmount)
                       : (repeat ? t->zoomInRepeatAmount : t->zoomInAmount));
  else if (key == KeyZoomOut) {
    double d = tess ? (repeat ? t->tessalinOutRepeatAmount : t->tessalinOutAmount)
                    : (repeat ? t->zoomOutRepeatAmount : t->zoomOutAmount);
    // An amount of 0 or less leaves the zoom unchanged and avoids a division by zero.
    target = d > 0 ? z / d : z;
  }
  // Clamped before the conversion, then rounded to a multiple of 8.
  int32_t proposed = AppSimple_zoomFromFloat(target);
  // Adding 4 before the low three bits are cleared rounds to the nearest multiple: 65539 becomes
  // 65536, and 65541 becomes 65544.
  proposed = (int32_t)(((int64_t)proposed + 4) & ~(int64_t)7);
  if (proposed > 0x7FFFFFF8) proposed = 0x7FFFFFF8;
  int32_t next = z;
  int changed = 0;
  AppSimple_checkZoom(lib, doc, 1, proposed, z, &next, &changed);
  if (changed) {
    // zoomStep takes the end value at once, before the queued steps have run. keyPan scales its
    // arrow pans by it.
    lib->zoomStep = next;
    doc->zoomOpState = doc->zoomOpState == 2 ? 0 : 1;
    int n = AppSimple_clampIterations(tess ? t->tessalinIterations : t->zoomIterations);
    int64_t step = ((int64_t)next - z) / n;
    // A change smaller than the number of steps would give steps that go nowhere, so it is made in
    // one event. Otherwise the last event carries next itself: from 65536 to 81920 in 3 steps of
    // 5461 gives 70997, 76458 and 81920, not 81919.
    if (step == 0) {
      queueControl(lib, 19, x, y, next);
    } else {
      for (int i = 1; i <= n; i++) queueControl(lib, 19, x, y, i == n ? next : (intptr_t)(z + i * step));
    }
  }
  askForRepeats(lib, key, generate);
}

// Offers the key to the registered handlers, then to the check for a pan that leaves the page, and
// only then to the key's own action. Here handled gets 1 when a handler or this method used the
// key, otherwise 0.
void AppSimple_handleKeyEvent(SimpleLib *lib, int key, int repeat, int *handled, int generate) {
  int used = 1;
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (lib == nullptr || lib->dispman == nullptr || lib->config.featureTuning == nullptr ||
      (doc != nullptr && SimpleDocument_checkFlags(doc, SimpleDoc_Closing))) {
    if (handled != nullptr) *handled = 0;
    return;
  }
  if (repeat == 0) viewTuning(lib);
  // Handlers run in list order, and the first to return 1 keeps the key from the later ones and
  // from the built-in actions. The last argument is 0 for a press or repeat and 1 for a release.
  for (SimpleLib_KeyHandlerNode *n = lib->keyHandlers; n != nullptr; n = n->next)
    if (n->handler != nullptr && n->handler(lib->core, key, repeat, 0) == 1) {
      if (handled != nullptr) *handled = 1;
      return;
    }
  int savedError = 0, change = 0, adjustment = 0;
  bool treatAsPan = false;
  // A press starts a pan of its own, as a gesture does: a pan before it
  // that met the last page's edge (and so turned to no page) does not keep
  // this one from turning the page.
  if (repeat == 0 && doc != nullptr) SimpleDocument_setDefaultFlagPanToPage(doc);
  if (AppSimple_pansAcrossPages(lib, doc)) {
    // Updates stay blocked while the page changes and is put in place. No path may leave this
    // block before the matching call with 0, or the screen would stay blocked.
    SimpleScreen_blockUpdates(lib->screen, 1);
    AppSimple_checkPanToPage(lib, doc, directionOf(key), &change, &adjustment);
    if (change != 0) {
      if (lib->core != nullptr) OsHooks_doHqUpdates(lib->core);
      int err = AppSimple_checkPanToPageAdjustment(lib, doc, change, &adjustment);
      if (err != 0) {
        savedError = err;
      } else if (adjustment != 0) {
        AppSimple_adjustPageAfterLoad(lib, doc, adjustment, 1);
      }
    }
    SimpleScreen_blockUpdates(lib->screen, 0);
    // An adjustment means the key has already led to another place, so its own pan is skipped and
    // the page is positioned near the end of the method instead.
    treatAsPan = adjustment != 0;
  }
  if (!treatAsPan) {
    // The key itself is replaced, so from here on the press counts as a page change: it takes the
    // KeyPrevious or KeyNext case, and the later panKey tests fail.
    if (int turn = pageTurnOf(lib, doc, key, repeat)) key = turn;
    if (panKey(key)) {
      keyPan(lib, doc, key, repeat, generate);
    } else if (key == KeyZoomIn || key == KeyZoomOut) {
      int x = -1, y = -1;
      SimpleZoomInfo_getPoint(lib, &x, &y);
      AppSimple_handleZoomKey(lib, key, repeat, x, y, generate);
    } else if (repeat != 0) {
      // Other keys act once per press. Holding KeyNext does not run through the pages, and the
      // repeat is reported as not used.
      used = 0;
    } else {
      int page = -1;
      switch (key) {
      case KeyRotate: savedError = AppSimple_rotateScreenClockwise(lib); break;
      case KeyPrevious: case KeyNext: case KeyFirst: case KeyLast: {
        if (lib->core != nullptr) OsHooks_doHqUpdates(lib->core);
        // The stored zoom centre belongs to the page being left, so it goes back to -1, -1.
        SimpleZoomInfo_resetPoint(lib);
        int a = 0, b = 0;
        AppSimple_calcPanToPage(lib, doc, 1, &a, &b);
        // The first page shows from the document's top even when the page
        // shown did not fill the window: a caret kept above the on-screen
        // keyboard at the document's end leaves room below the last page,
        // and that place kept would show the first page from its middle.
        adjustment = a == 0 && b == 0 ? 1 : key == KeyFirst ? 32 : 0;
        int err = 0;
        if (key == KeyPrevious || key == KeyNext) {
          err = AppSimple_changePage(lib, doc, key == KeyPrevious ? 1 : 2, &page);
        } else if (key == KeyFirst) {
          err = AppSimple_gotoPage(lib, doc, 0);
        } else {
          int count = 0;
          // Pages count from 0, so the last of 12 is page 11. If the count cannot be read, the
          // page stays and err remains 0.
          if (doc != nullptr && AppSimple_getPageCount(doc, &count) == 0) err = AppSimple_gotoPage(lib, doc, count - 1);
        }
        viewIgnoreOom(err);
        break;
      }
      case KeyFitPage: AppSimple_fitPageFromKeypress(doc, 1, 0); break;
      case KeyFitWidth: AppSimple_fitPageFromKeypress(doc, 2, 1); break;
      case KeyFitHeight: AppSimple_fitPageFromKeypress(doc, 4, 0); break;
      case KeyReserved: break;
      case KeyCloseEmbedded:
        if (lib->core != nullptr) QuarelApp_removeEmbedded(lib->core, nullptr);
        break;
      case KeyFullScreen: savedError = AppSimple_fullScreenToggle(lib); break;
      default: used = 0; break;
      }
    }
  }
  if (used && adjustment != 0) {
    if (change != 0) {
      AppSimple_adjustPageAfterLoad(lib, doc, adjustment, 1);
      if (repeat != 0 && lib->pageFit != 0) AppSimple_fitPage(lib, doc, lib->pageFit, 1);
    } else {
      AppSimple_adjustPage(lib, doc, adjustment, panKey(key) ? 0 : 1);
    }
    // keyPan did not run for a pan key that gets here, so the repeat events it would have asked
    // for are asked for now.
    if (panKey(key)) askForRepeats(lib, key, generate);
  }
  if (used && doc != nullptr && SimpleDocument_checkFlags(doc, SimpleDoc_Displayed)) doc->viewState = 1;
  if (savedError == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (handled != nullptr) *handled = used;
}

void AppSimple_handleKeyRelease(SimpleLib *lib, int key, int *handled) {
  int used = 0;
  if (handled != nullptr) *handled = 0;
  if (lib == nullptr) return;
  for (SimpleLib_KeyHandlerNode *n = lib->keyHandlers; n != nullptr; n = n->next)
    if (n->handler != nullptr && n->handler(lib->core, key, 0, 1) == 1) {
      used = 1;
      break;
    }
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (!used && (panKey(key) || key == KeyZoomIn || key == KeyZoomOut)) {
    used = 1;
    bool zoom = key == KeyZoomIn || key == KeyZoomOut;
    bool keys = lib->ctx != nullptr && lib->core != nullptr;
    if (keys) KeyHandler_keyReleased(lib->ctx);
    SimpleControl_completeOperations(doc, zoom ? 2 : 1);
    // If the key was held, the steps still queued are dropped, so the view stops soon after the
    // release. A single press keeps its steps and finishes its movement.
    if (keys && KeyHandler_getRepeats(lib->ctx) > 0 && lib->core != nullptr)
      OsHooks_clearControlEvents(lib->core, zoom ? 19 : 16, 0);
    // The release ends a key zoom as the end phase ends a gesture's: the
    // application hears the zoom it came to.
    if (zoom) AppSimple_sendZoomInfo(lib, 0, 0x10006);
  }
  // Runs for each release with a handle, also when a registered handler took the key.
  AppSimple_updateCachedInformation(lib);
  if (handled != nullptr) *handled = used;
}

/* ---- the zoom centre ------------------------------------------------------------------------------ */

namespace {

SimpleZoomInfo *info(SimpleLib *lib) { return lib != nullptr ? (SimpleZoomInfo *)lib->zoomInfo : nullptr; }
// Both bits must be set: 0x10002 and 0x10003 pass, while the default 0x10000 does not.
bool aboutFocus(int32_t v) { return (v & 0x10002) == 0x10002; }

// Moves the zoom centre to the box handed over by the event. The data is read as three words that
// must all be non-zero, the third being the address of four 32-bit coordinates. If a conversion
// fails or the box is off the screen, the old centre stays.
void moveZoomCentreToFocus(SimpleLib *lib, void *data) {
  auto *record = (intptr_t *)data;
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (record == nullptr || record[0] == 0 || record[1] == 0 || record[2] == 0 || doc == nullptr) return;
  auto *box = (const int32_t *)record[2];
  Point in0 = {box[0], box[1]}, in1 = {box[2], box[3]}, p0 = {0, 0}, p1 = {0, 0};
  int err = CommonDocView_convertPointDocToScreen(viewOf(doc), doc->doc, &in0, &p0);
  if (err == 0) err = CommonDocView_convertPointDocToScreen(viewOf(doc), doc->doc, &in1, &p1);
  if (err != 0) {
    viewIgnoreOom(err);
    return;
  }
  p0.y = flipY(lib, p0.y);
  p1.y = flipY(lib, p1.y);
  int W = SimpleScreen_width(lib->screen), H = SimpleScreen_height(lib->screen);
  // Takes the middle of the two edges if it lies inside the screen, otherwise the first edge that
  // does. With a limit of 800, edges -300 and 200 have their middle at -50, so 200 is taken; edges
  // 700 and 1100 give 700; edges 900 and 1200 give false.
  auto pick = [](int a, int b, int limit, int *out) {
    int mid = (a + b) / 2;
    if (mid > 0 && mid < limit) *out = mid;
    else if (a >= 0 && a <= limit) *out = a;
    else if (b >= 0 && b <= limit) *out = b;
    else return false;
    return true;
  };
  int x = 0, y = 0;
  if (!pick(p0.x, p1.x, W, &x) || !pick(p0.y, p1.y, H, &y)) return;
  int px = x, py = H - y;
  AppSimple_convertCoordsFromDocOrientationToPhysical(lib, SimpleScreen_screen(lib->screen), &px, &py);
  SimpleZoomInfo_setPoint(lib, px, py);
}

int zoomPointCallback(Kelda_Context *, void *data, const char *, int) {
  auto *lib = (SimpleLib *)data;
  SimpleZoomInfo *z = info(lib);
  if (z == nullptr) return 0;
  int32_t old = z->config;
  int32_t value = (int32_t)viewProp(lib, "Quarel_zoomAboutPoint", 0x10000);
  z->config = value;
  // An unchanged value must not go further, since the lines below forget the stored centre.
  if (value == old) return 0;
  if (aboutFocus(value)) {
    // Added only on the change from a setting without focus to one with it. Going from 0x10002 to
    // 0x10003 must not register the handler a second time.
    if (!aboutFocus(old)) Handler_add(lib, 11, moveZoomCentreToFocus);
  } else {
    Handler_remove(lib, moveZoomCentreToFocus);
  }
  z->x = z->y = -1;
  return 0;
}

} // namespace

void SimpleZoomInfo_init(SimpleLib *lib) {
  if (lib == nullptr || lib->zoomInfo != nullptr) return;
  auto *z = (SimpleZoomInfo *)Pal_Mem_malloc(sizeof(SimpleZoomInfo));
  if (z == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  *z = {-1, -1, 0x10000, 0};
  lib->zoomInfo = z;
  // The record is attached to lib before this, because the callback finds it through info() and
  // does nothing without it.
  if (lib->ctx != nullptr && lib->ctx->properties != nullptr)
    viewIgnoreOom(Pal_Properties_registerCallback(lib->ctx, "Quarel_zoomAboutPoint", zoomPointCallback, lib, 1));
}

// The callback and the handler are taken away before the record is freed, since both reach it
// through lib. Clearing the pointer makes a second call do nothing and lets SimpleZoomInfo_init
// run again.
void SimpleZoomInfo_finalise(SimpleLib *lib) {
  if (lib == nullptr || lib->zoomInfo == nullptr) return;
  if (lib->ctx != nullptr && lib->ctx->properties != nullptr)
    viewIgnoreOom(Pal_Properties_unregisterCallback(lib->ctx, "Quarel_zoomAboutPoint", zoomPointCallback, lib));
  Handler_remove(lib, moveZoomCentreToFocus);
  Pal_Mem_free(lib->zoomInfo);
  lib->zoomInfo = nullptr;
}

void SimpleZoomInfo_setPoint(SimpleLib *lib, int x, int y) {
  SimpleZoomInfo *z = info(lib);
  if (z == nullptr) return;
  z->x = x;
  z->y = y;
}

// Gives -1 for both when no centre has been set or there is no record. Either pointer may be null.
void SimpleZoomInfo_getPoint(SimpleLib *lib, int *x, int *y) {
  SimpleZoomInfo *z = info(lib);
  if (x != nullptr) *x = z != nullptr ? z->x : -1;
  if (y != nullptr) *y = z != nullptr ? z->y : -1;
}

void SimpleZoomInfo_resetPoint(SimpleLib *lib) { SimpleZoomInfo_setPoint(lib, -1, -1); }
int32_t SimpleZoomInfo_getZoomConfig(SimpleLib *lib) { return info(lib) != nullptr ? info(lib)->config : 0x10000; }
int SimpleZoomInfo_getUseInitialZoom(SimpleLib *lib) { return info(lib) != nullptr ? info(lib)->useInitialZoom : 0; }
void SimpleZoomInfo_setUseInitialZoom(SimpleLib *lib, int flag) {
  if (info(lib) != nullptr) info(lib)->useInitialZoom = flag;
}
