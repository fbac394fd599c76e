// Continuous scrolling: a document shown as one column of pages. The
// feature's table of operations sits in feature slot 5 while the mode is
// on; each open document carries one record. The page under the screen
// centre becomes the current page, pans are kept inside the column, and
// paging into placeholder pages holds screen updates until they are laid
// out.
#include "libraries/simple/simple_view_internal.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/pal_mem.h"

using namespace simple_view;

ContScroll_Ops *ContScroll_ops(SimpleLib *lib) { return (ContScroll_Ops *)FeatureAccess_get(lib, FeatureAccess_ContScroll); }

namespace {

void statusEvent(SimpleLib *lib, int status) {
  intptr_t data[1] = {status};
  viewSendInfo(lib, 0x1003C, data);
}

void updateZoomedWidest(ContScroll_Record *r) {
  SimpleLib *lib = libOf(r->doc);
  float res = (float)SimpleScreen_resolution(lib != nullptr ? lib->screen : nullptr);
  r->zoomedPageWidth = (int32_t)((float)r->zoom * r->pageWidth / 65536.0f * res);
}

void updateWidest(ContScroll_Record *r) {
  SimpleDocument *doc = r->doc;
  int count = 0;
  if (doc == nullptr || doc->doc == nullptr || AppSimple_getPageCount(doc, &count) != 0) return;
  int current = doc->currentPage < 0 ? 0 : doc->currentPage;
  float width = 0.0f;
  for (int p = current - 3; p <= current + 3; p++) {
    if (p < 0 || p >= count) continue;
    int32_t section = 0, inSection = 0;
    float w = 0, h = 0;
    int err = Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, p);
    if (err == 0) err = Edr_Layout_getDocumentSize(doc->doc, section, inSection, &h, &w);
    if (err != 0) {
      viewIgnoreOom(err);
      return;
    }
    width = w;
  }
  r->pageWidth = width;
  updateZoomedWidest(r);
}

// Makes the page at the screen centre the current page. Not while an
// animated pan runs: the animation takes the page to places it reckoned
// from the page it began on, so a page changed under it (with the pan that
// keeps the view where it is) would be undone by its next step, and the
// page changed again at each check, the view running a page further each
// time (a page laid out during the pan checks again). Its end checks.
void checkLimits(SimpleDocument *doc) {
  ContScroll_Record *r = doc != nullptr ? doc->contScroll : nullptr;
  SimpleLib *lib = libOf(doc);
  if (r == nullptr || viewOf(doc) == nullptr || lib == nullptr || doc->currentPage < 0 || r->busy ||
      r->panAnimating)
    return;
  BoundingBox box;
  AppSimple_getPageBoundingBox(doc, &box);
  if (SimpleDocument_checkFlags(doc, SimpleDoc_Loading) && emptyBox(box)) return;
  int count = 0;
  if (AppSimple_getPageCount(doc, &count) != 0 || count < 2) return;
  int W = SimpleScreen_width(lib->screen), H = SimpleScreen_height(lib->screen);
  int32_t page = -1, x = 0, y = 0;  // the page grid writes 32-bit words
  CommonDispman_getPageAtPosition(lib->dispman, W / 2, H / 2, (intptr_t)&page, (intptr_t)&x, (intptr_t)&y);
  if (page >= count) CommonDispman_getPageAtPosition(lib->dispman, 0, H / 2, (intptr_t)&page, (intptr_t)&x, (intptr_t)&y);
  if (page < 0 || page >= count || page == doc->currentPage) return;
  CommonDispman_motionTrackingEnable(lib->dispman, 0);
  int32_t section = 0, inSection = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, (int32_t)page);
  if (err == 0) err = CommonDocView_changePageViewed(viewOf(doc), doc->doc, section, inSection, page, 1);
  viewIgnoreOom(err);
  viewPan(viewOf(doc), (int)(x - box.x0), (int)((H - box.y1) - y), 0, 4, 0);
  CommonDispman_motionTrackingEnable(lib->dispman, 1);
  r->busy = 1;
  Cde_setPage(doc->doc, (int)page);
  AppSimple_pageChange(lib, doc, (int)page);
  BoundingBox nb, F = r->focus;
  AppSimple_getPageBoundingBox(doc, &nb);
  if (nb.x0 > F.x1 || nb.x1 < F.x0 || nb.y0 > F.y1 || nb.y1 < F.y0) {
    int dx = 0, dy = 0;
    AppSimple_calcPanToPage(lib, doc, 1, &dx, &dy);
    AppSimple_panEx(lib, dx, -dy, 0x10003, nullptr);
    AppSimple_panEx(lib, 0, 0, 0x10006, nullptr);
  }
  r->busy = 0;
}

void eventHandler(SimpleLib *lib, void *) {
  if (lib == nullptr || lib->updatesBlocked || lib->screenUpdatePending) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr || doc->contScroll == nullptr) return;
  updateWidest(doc->contScroll);
  checkLimits(doc);
}

void releaseBlock(SimpleLib *lib, ContScroll_Record *r) {
  if (r == nullptr || !r->updatesBlocked) return;
  r->updatesBlocked = 0;
  SimpleScreen_blockUpdates(lib->screen, 0);
  SimpleScreen_update(lib->screen, 1);
}

void docLoadedHandler(SimpleLib *lib, void *) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  eventHandler(lib, nullptr);
  releaseBlock(lib, doc->contScroll);
}

void prePageChangeHandler(SimpleLib *lib, void *data) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  ContScroll_Record *r = doc != nullptr ? doc->contScroll : nullptr;
  if (r == nullptr || doc->currentPage < 0 || r->busy || FeatureAccess_get(lib, FeatureAccess_Search) != nullptr) return;
  int target = data != nullptr ? (int)((intptr_t *)data)[0] : doc->currentPage;
  // A block held for a document whose load has ended goes with the next
  // page change: no load-end event will come to release it.
  if (!SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) releaseBlock(lib, r);
  if (doc->doc != nullptr && Edr_getOnDemandLoading(doc->doc)) {
    for (int p = target; p < target + 7; p++) {
      if (!AppSimple_isValidPageNumber(doc, p) || !Edr_getPlaceHolderState(doc->doc, p)) continue;
      if (!r->updatesBlocked) {
        SimpleScreen_blockUpdates(lib->screen, 1);
        r->updatesBlocked = 1;
      }
      break;
    }
  }
  BoundingBox B, F = r->focus;
  AppSimple_getPageBoundingBox(doc, &B);
  int dy = B.y1 - B.y0 > F.y1 - F.y0 ? F.y1 - B.y1 : 0;
  int dx = B.x1 - B.x0 > F.x1 - F.x0 ? F.x0 - B.x0 : 0;
  if (dx != 0 || dy != 0) {
    viewPan(viewOf(doc), dx, dy, 0, 4, 0);
    ContScroll_pan(doc, dx, dy, 0, 4, 0);
  }
}

void removeHandlers(SimpleLib *lib) {
  Handler_remove(lib, eventHandler);
  Handler_remove(lib, docLoadedHandler);
  Handler_remove(lib, prePageChangeHandler);
}

int destroyRecord(void *, uint32_t, int owner, void *info) {
  if (owner == 0) ContScroll_destroyDoc((SimpleDocument *)info);
  return 0;
}

const ContScroll_Ops Table = {ContScroll_getDocView, ContScroll_pan,         ContScroll_positionChanged,
                              ContScroll_zoom,       ContScroll_closeDoc,    ContScroll_destroyDoc,
                              ContScroll_createDoc,  ContScroll_reopenDoc,   ContScroll_setFlowMode,
                              ContScroll_setFontSize, ContScroll_setPanLimits, ContScroll_clipPan,
                              ContScroll_resizeScreen, ContScroll_getClipContentBox, ContScroll_getViewPanOffset};

int doEnable(SimpleLib *lib, int on) {
  if (lib == nullptr || lib->features == nullptr) return 0;
  FeatureAccess *f = lib->features;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (on) {
    if (f->slot[FeatureAccess_ContScroll] != nullptr) return 1;
    if (doc != nullptr && AppSimple_flowModeOf(doc) == 0x10002) return 0;
    // The column is laid out by an embedder's item manager; a display of
    // the framework's own has none, and the mode would take every
    // vertical pan away there.
    if (lib->dispman == nullptr || lib->dispman->itemManager == nullptr) return 0;
    auto *table = (ContScroll_Ops *)Pal_Mem_malloc(sizeof(ContScroll_Ops));
    if (table == nullptr) return 0;
    int ok = Handler_add(lib, Handler_PageChanged, eventHandler) && Handler_add(lib, Handler_LoadEnd, docLoadedHandler) &&
             Handler_add(lib, Handler_PageSizes, eventHandler) && Handler_add(lib, Handler_FirstLayout, eventHandler) &&
             Handler_add(lib, Handler_BeforePage, prePageChangeHandler);
    if (!ok) {
      removeHandlers(lib);
      Pal_Mem_free(table);
      return 0;
    }
    *table = Table;
    f->slot[FeatureAccess_ContScroll] = table;
    if (doc == nullptr) return 1;
    if (doc->doc != nullptr) Cde_setPageOnDemandParams(doc->doc, 3, 3);
    ContScroll_createDoc(doc, doc->doc);
    return doc->contScroll != nullptr ? 1 : 0;
  }
  if (f->slot[FeatureAccess_ContScroll] == nullptr) return 1;
  removeHandlers(lib);
  // Every slot's record goes, not only the current one's.
  if (lib->tracker != nullptr) DocTracker_iterateDocs(lib->tracker, destroyRecord, nullptr);
  ContScroll_destroyDoc(doc);
  Pal_Mem_free(f->slot[FeatureAccess_ContScroll]);
  f->slot[FeatureAccess_ContScroll] = nullptr;
  if (doc != nullptr) {
    uint32_t d = viewProp(lib, "FV_pageFitDefault", 1);
    AppSimple_fitPage(lib, doc, d == 0 ? 4 : d == 1 ? 2 : 1, 0);
    AppSimple_setPanLimitsForDoc(doc);
    if (doc->doc != nullptr) Cde_setPageOnDemandParams(doc->doc, 3, 3);
  }
  return 1;
}

} // namespace

int QuarelFileviewer_enableContinuousScrollingMode(Quarel_Context *core, int on) {
  int err = OsHooks_queueCustomEventCompLock(core, enableContinuousScrolling, (void *)(intptr_t)on, nullptr);
  if (err != 0) {
    viewIgnoreOom(err);
    return 0;
  }
  return 1;
}

void enableContinuousScrolling(Quarel_Context *core, void *on) {
  SimpleLib *lib = SimpleContext_self(core);
  if (lib != nullptr) ContScroll_enableContinuousScrollingMode(lib, (intptr_t)on == 1);
}

void ContScroll_enableContinuousScrollingMode(SimpleLib *lib, int on) {
  if (lib == nullptr) return;
  statusEvent(lib, doEnable(lib, on != 0));
}

UnidispDocView *ContScroll_getDocView(SimpleDocument *doc, int flag) { return flag != 0 ? nullptr : viewOf(doc); }

void ContScroll_pan(SimpleDocument *doc, int dx, int dy, intptr_t, int kind, int flag) {
  ContScroll_Record *r = doc != nullptr ? doc->contScroll : nullptr;
  if (r == nullptr) return;
  // The view has started the animation by now (kinds 9 and 10); the end of
  // a move (3) or another move ends it, not the view's own shift (4).
  bool moves = dx != 0 || dy != 0;
  if ((moves && kind != 4) || kind == 3) r->panAnimating = moves && (kind == 9 || kind == 10);
  if (moves && !(flag != 0 && r->redrawMode == 0x10004)) checkLimits(doc);
  if (kind == 3) checkLimits(doc);
}

// Said as a pan ends (an animation's too) and as the view is moved.
void ContScroll_positionChanged(SimpleDocument *doc) {
  if (doc != nullptr && doc->contScroll != nullptr) doc->contScroll->panAnimating = 0;
  checkLimits(doc);
}

void ContScroll_zoom(SimpleDocument *doc, int32_t zoom, int reason) {
  ContScroll_Record *r = doc != nullptr ? doc->contScroll : nullptr;
  if (r == nullptr || reason == 20 || reason == 21 || zoom == r->zoom) return;
  r->zoom = zoom;
  checkLimits(doc);
  updateZoomedWidest(r);
}

void ContScroll_closeDoc(SimpleDocument *) {}
void ContScroll_reopenDoc(SimpleDocument *) {}
void ContScroll_setFontSize(SimpleDocument *, int32_t) {}

void ContScroll_destroyDoc(SimpleDocument *doc) {
  if (doc == nullptr || doc->contScroll == nullptr) return;
  SimpleLib *lib = libOf(doc);
  // A block still held goes with the record.
  if (lib != nullptr) releaseBlock(lib, doc->contScroll);
  Pal_Mem_free(doc->contScroll);
  doc->contScroll = nullptr;
}

void ContScroll_createDoc(SimpleDocument *doc, Edr *) {
  SimpleLib *lib = libOf(doc);
  if (doc == nullptr || lib == nullptr || doc->contScroll != nullptr) return;
  auto *r = (ContScroll_Record *)Pal_Mem_calloc(1, sizeof(ContScroll_Record));
  if (r == nullptr) {
    Error_setIgnoreErrOom();
    ContScroll_enableContinuousScrollingMode(lib, 0);
    return;
  }
  r->doc = doc;
  r->zoom = viewOf(doc) != nullptr ? CommonDocView_getZoom(viewOf(doc)) : 0x10000;
  r->redrawMode = (int32_t)viewProp(lib, "RendererRedrawMode", 0);
  doc->contScroll = r;
  ContScroll_setPanLimits(doc);
  updateWidest(r);
  ContScroll_resizeScreen(lib);
}

void ContScroll_setFlowMode(SimpleDocument *doc, int, int32_t) {
  if (doc == nullptr || doc->contScroll == nullptr) return;
  updateWidest(doc->contScroll);
  checkLimits(doc);
}

void ContScroll_setPanLimits(SimpleDocument *doc) {
  if (viewOf(doc) != nullptr) setPanLimits(libOf(doc), viewOf(doc), nullptr);
}

void ContScroll_clipPan(SimpleDocument *doc, int *dx, int *dy) {
  SimpleLib *lib = libOf(doc);
  ContScroll_Record *r = doc != nullptr ? doc->contScroll : nullptr;
  if (lib == nullptr || dx == nullptr || dy == nullptr || (*dx == 0 && *dy == 0)) return;
  BoundingBox F = focusRect(lib), C;
  if (r != nullptr) r->focus = F;
  clipContentBox(lib, &C);
  if (*dy != 0) {
    BoundingBox D;
    AppSimple_getDocumentBoundingBox(doc, &D);
    if (D.y1 - D.y0 <= F.y1 - F.y0) {
      *dy = 0;
    } else if (*dy < 0) {
      if (C.y1 + *dy < F.y1) *dy = F.y1 - C.y1;
    } else {
      if (C.y0 + *dy > F.y0) *dy = F.y0 - C.y0;
    }
  }
  if (*dx != 0) {
    int W = r != nullptr ? r->zoomedPageWidth : C.x1 - C.x0;
    int centre = C.x0 + (C.x1 - C.x0) / 2;
    int left = centre - W / 2, right = centre + W / 2;
    bool gapRight = right + *dx < F.x1, gapLeft = left + *dx > F.x0;
    int fw = F.x1 - F.x0;
    if (gapLeft && !gapRight && *dx > 0)
      *dx = W >= fw ? F.x0 - left : F.x1 - right;
    else if (gapRight && !gapLeft && *dx < 0)
      *dx = fw <= W ? F.x1 - right : F.x0 - left;
  }
}

void ContScroll_resizeScreen(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || doc->contScroll == nullptr) return;
  BoundingBox F = focusRect(lib);
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  int b = t != nullptr ? t->panBorderWidth : 0;
  doc->contScroll->focus = {F.x0 + b, F.y0 + b, F.x1 - b, F.y1 - b};
  eventHandler(lib, nullptr);
}

void ContScroll_getClipContentBox(SimpleDocument *doc, BoundingBox *box) {
  if (box == nullptr) return;
  *box = {0, 0, 0, 0};
  if (libOf(doc) != nullptr) clipContentBox(libOf(doc), box);
}

Point ContScroll_getViewPanOffset(SimpleDocument *doc, intptr_t a, intptr_t b) {
  checkLimits(doc);
  return CommonDocView_getViewPanOffset(viewOf(doc), a, b);
}
