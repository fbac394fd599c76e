// Pages: moving the view between pages, keeping the slot, the application
// and the host told of the page shown, showing an area, a selection or an
// anchor, and the application's page edits (1-based numbers).
#include <stdio.h>
#include <string.h>

#include "libraries/simple/simple_view_internal.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/url.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

using namespace simple_view;

namespace {

bool searchInProgress(SimpleLib *lib) { return FeatureAccess_get(lib, FeatureAccess_Search) != nullptr; }

int shownPage(SimpleDocument *doc, Edr **shown) { return AppSimple_viewPage(doc, shown); }

// Before something is placed on the screen (a match, the selection, an
// anchor), an animated pan still running is brought to its end and the
// page at the centre there is chosen: the box is measured, and the new pan
// clipped, where that pan leaves the view. Measured while it runs, the box
// would count from where it set out and the clip from wherever the machine
// had shown it by then, and the view would come to rest at a place that
// depends on the machine's speed.
void settlePan(SimpleDocument *doc) { CommonDocView_finishPan(viewOf(doc)); }

} // namespace

int AppSimple_viewPage(SimpleDocument *doc, Edr **shown) {
  if (shown != nullptr) *shown = nullptr;
  UnidispDocView *view = viewOf(doc);
  if (view == nullptr) return -1;
  Edr *d = nullptr;
  int32_t inSection = 0, section = 0;
  // The view answers with a section and the page within it, non-zero when
  // a page is shown.
  if (CommonDocView_getViewDocPageAndSection(view, &d, &inSection, &section) != 0 && d != nullptr) {
    int32_t page = -1;
    if (Edr_Layout_getDocumentPageNumber(&page, d, section, inSection) != 0) page = -1;
    if (shown != nullptr) *shown = d;
    return page;
  }
  if (CommonDocView_getDocAndPage(view, &d, nullptr) != 0 && shown != nullptr) *shown = d;
  return -1;
}

int AppSimple_isValidPageNumber(SimpleDocument *doc, int page) {
  if (doc == nullptr || doc->doc == nullptr || page < 0) return 0;
  int32_t count = 0;
  int err = Edr_Layout_countPages(doc->doc, &count);
  if (err != 0) {
    viewIgnoreOom(err);
    return 0;
  }
  return page < count ? 1 : 0;
}

int AppSimple_getPageCount(SimpleDocument *doc, int *count) {
  if (doc == nullptr || count == nullptr) return Error_MissingArgument;
  int32_t n = 0;
  int err = Edr_Layout_countPages(doc->doc, &n);
  *count = err == 0 ? n : doc->pageCount;
  return err;
}

int AppSimple_getSheetStarts(SimpleDocument *doc, int32_t *starts, int32_t capacity, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (doc == nullptr || doc->doc == nullptr || count == nullptr || (capacity > 0 && starts == nullptr))
    return Error_MissingArgument;
  Edr_Layout_Page *first = nullptr;
  int err = Edr_Layout_getPageContainer(&first, doc->doc, 0, Edr_Layout_Lock_Read);
  if (err == Layout_Status_NoSuchPage) return 0;
  if (err != 0) return err;
  // A worksheet's pages are the pages of its section, one after another.
  int32_t n = 0, index = 0, section = 0;
  for (const Edr_Layout_Page *p = first; p != nullptr; p = p->next, index++) {
    if (index > 0 && p->section == section) continue;
    section = p->section;
    if (n < capacity) starts[n] = index;
    n++;
  }
  Edr_Layout_releasePage(first, Edr_Layout_Lock_Read);
  *count = n;
  return 0;
}

int AppSimple_getCurrentPageNumber(SimpleDocument *doc, int *page) {
  if (doc == nullptr || page == nullptr) return Error_MissingArgument;
  *page = shownPage(doc, nullptr);
  return 0;
}

int AppSimple_pageChange(SimpleLib *lib, SimpleDocument *doc, int page) {
  if (lib == nullptr || doc == nullptr || doc->doc == nullptr) return 0;
  int32_t count = 0;
  int err = Edr_Layout_countPages(doc->doc, &count);
  if (err != 0) {
    viewIgnoreOom(err);
    count = page;
  }
  if (count == 0) page = 0;
  if (page == doc->currentPage && count == doc->pageCount) return 0;
  int previous = doc->currentPage;
  doc->currentPage = page;
  doc->pageCount = count;
  if (lib->core != nullptr && lib->core->alienContext != nullptr)
    AlienScreen_pagesChanged(lib->core->alienContext, page + 1, count);
  intptr_t record[3] = {page, previous, count};
  return Handler_call(lib, Handler_PageChanged, record) ? 0 : 0;
}

int AppSimple_gotoPage(SimpleLib *lib, SimpleDocument *doc, int page) {
  if (lib == nullptr || doc == nullptr || doc->doc == nullptr) return 0;
  if (!AppSimple_isValidPageNumber(doc, page) || page == doc->currentPage) return 0;
  intptr_t before[3] = {page, doc->currentPage, doc->pageCount};
  Handler_call(lib, Handler_BeforePage, before);
  Cde_setPage(doc->doc, page);
  int32_t section = 0, inSection = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, page);
  if (err == 0) err = CommonDocView_changePageViewed(viewOf(doc), doc->doc, section, inSection, page, 1);
  if (err != 0) return err;
  AppSimple_pageChange(lib, doc, page);
  if (lib->ctx != nullptr && lib->core != nullptr) Pal_Thread_yield(lib->ctx);
  int kind = getPageFitOnPageChange(lib);
  if (kind != 0) {
    AppSimple_fitPage(lib, doc, kind, 0);
  } else if (!doc->updatesBlocked) {
    AppSimple_adjustZoom(lib, doc, 0);
    Simple_InertialOps *in = inertial(lib);
    if (in != nullptr && !searchInProgress(lib)) in->repositionForBounds(in->state, 1);
  }
  return 0;
}

void AppSimple_placeNotedPage(SimpleLib *lib, SimpleDocument *doc, int page) {
  if (lib == nullptr || doc == nullptr || doc->doc == nullptr || doc->currentPage < 0) return;
  if (!AppSimple_isValidPageNumber(doc, page) || page == doc->currentPage) return;
  int32_t section = 0, inSection = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, page);
  if (err == 0) err = CommonDocView_changePageViewed(viewOf(doc), doc->doc, section, inSection, page, 1);
  if (err != 0) {
    viewIgnoreOom(err);
    return;
  }
  Cde_setPage(doc->doc, page);
  AppSimple_pageChange(lib, doc, page);
}

int AppSimple_changePage(SimpleLib *lib, SimpleDocument *doc, int direction, int *page) {
  Edr *shown = nullptr;
  int current = shownPage(doc, &shown);
  if (doc == nullptr || current < 0 || shown != doc->doc) return 0;
  int next = direction == 1 ? current - 1 : direction == 2 ? current + 1 : current;
  int err = AppSimple_gotoPage(lib, doc, next);
  if (err == 0 && page != nullptr) *page = next;
  return err;
}

int AppSimple_gotoFirstVisiblePage(SimpleLib *lib, SimpleDocument *doc) {
  int count = 0;
  AppSimple_getPageCount(doc, &count);
  int result = 0;
  for (int p = 0; p < count; p++) {
    result = AppSimple_gotoPage(lib, doc, p);
    if (result != 0) break;
    int shown = shownPage(doc, nullptr);
    if (shown >= 0) break;
  }
  return result;
}

void AppSimple_updatePage(SimpleLib *lib, SimpleDocument *doc) {
  if (lib == nullptr || lib->ctx == nullptr || lib->dispman == nullptr || viewOf(doc) == nullptr) return;
  Edr *shown = nullptr;
  int page = shownPage(doc, &shown);
  // A view on a section that has no page while others are laid out (it
  // starts on the first section, which has none when it is hidden, and a
  // deleted sheet leaves it on the next, which may be hidden) goes to a
  // page: the first laid out until the slot has recorded one, else the
  // page at the slot's place, or the last.
  int count = 0;
  if (shown != nullptr && shown == doc->doc && page < 0 && AppSimple_getPageCount(doc, &count) == 0 &&
      count > 0) {
    int target = doc->pageCount <= 0 ? -1 : doc->currentPage < count ? doc->currentPage : count - 1;
    // No page is shown: the slot's record of one is stale.
    doc->currentPage = -1;
    viewIgnoreOom(target < 0 ? AppSimple_gotoFirstVisiblePage(lib, doc) : AppSimple_gotoPage(lib, doc, target));
    return;
  }
  if (shown != nullptr && shown == doc->doc) {
    AppSimple_pageChange(lib, doc, page);
    // Laid-out pages end a block made while paging into placeholders.
    ContScroll_Record *r = doc->contScroll;
    if (r != nullptr && r->updatesBlocked && !SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) {
      r->updatesBlocked = 0;
      SimpleScreen_blockUpdates(lib->screen, 0);
      SimpleScreen_update(lib->screen, 1);
    }
    return;
  }
  if (shown == nullptr) {
    if (SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) {
      viewIgnoreOom(AppSimple_gotoFirstVisiblePage(lib, doc));
    } else {
      int count = 0;
      int err = AppSimple_getPageCount(doc, &count);
      viewIgnoreOom(AppSimple_gotoPage(lib, doc, err == 0 ? count - 1 : 0));
    }
  }
}

void AppSimple_setPageMargins(SimpleLib *, SimpleDocument *doc, int page) {
  if (!AppSimple_isValidPageNumber(doc, page)) return;
  int32_t section = 0, inSection = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, page);
  if (err != 0) {
    viewIgnoreOom(err);
    return;
  }
  CommonDocView_setMargins(viewOf(doc), (const void *)(intptr_t)section, page);
}

int AppSimple_updateBBoxForPage(SimpleLib *lib, SimpleDocument *doc, int page, BoundingBox *box) {
  ContScroll_Ops *cs = ContScroll_ops(lib);
  if (cs != nullptr) cs->positionChanged(doc);
  int shown = shownPage(doc, nullptr);
  if (shown < 0 || shown == page) return 0;
  if (cs == nullptr) return AppSimple_gotoPage(lib, doc, page);
  for (int guard = 0; guard < 10000; guard++) {
    Point o = cs->getViewPanOffset(doc, page, shown);
    if (o.x != 0 || o.y != 0) {
      Point s = {0, 0};
      CommonDocView_getScreenOffset(viewOf(doc), &s);
      // The offset is the page's place beside the shown one, y up (a page
      // further down has a negative y); screen points grow y downwards, and
      // the screen offset is the document point at the screen's origin.
      Point in = {o.x, -o.y}, out = {0, 0};
      int err = CommonDocView_convertPointScreenToDoc(viewOf(doc), doc->doc, &in, &out);
      if (err != 0) return err;
      if (box != nullptr) {
        box->x0 += out.x - s.x;
        box->x1 += out.x - s.x;
        box->y0 += out.y - s.y;
        box->y1 += out.y - s.y;
      }
      return 0;
    }
    int neighbour = page < shown ? page + 1 : page - 1;
    if (neighbour == shown) return 0;
    int err = AppSimple_gotoPage(lib, doc, neighbour);
    shown = shownPage(doc, nullptr);
    if (err != 0 || shown < 0) return err;
  }
  return 0;
}

int AppSimple_updateToShowDocumentArea(SimpleDocument *doc, int page, const BoundingBox *box, int32_t minimumZoom,
                                       int32_t maximumZoom) {
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr || box == nullptr) return Error_MissingArgument;
  settlePan(doc);
  SimpleScreen_blockUpdates(lib->screen, 1);
  BoundingBox copy = *box;
  int err = AppSimple_updateBBoxForPage(lib, doc, page, &copy);
  if (err == 0) {
    int32_t z = CommonDocView_getZoom(viewOf(doc)), target = z;
    bool low = z < minimumZoom, high = z > maximumZoom;
    if ((low || high) && AppSimple_flowModeOf(doc) == 0x10000) {
      target = low ? minimumZoom : maximumZoom;
      int change = 0;
      AppSimple_checkZoom(lib, doc, 0, target, z, &target, &change);
      if (change) {
        lib->zoomStep = target;
        Point c = {0, 0};
        AppSimple_getScrInfo(lib, nullptr, nullptr, &c, 1);
        AppSimple_setZoom(doc, target, 12, c.x, c.y, 0, 1);
        AppSimple_sendZoomInfoForDoc(lib, doc, 0, 0x10006);
      }
    }
    SimpleApp_FeatureTuning *t = viewTuning(lib);
    err = AppSimple_scrollToBox(lib, doc, &copy, 1, t != nullptr && t->alwaysCentreSearchResult == 1, 10);
    viewSendInfo(lib, 0x10037, nullptr);
  }
  SimpleScreen_blockUpdates(lib->screen, 0);
  SimpleScreen_update(lib->screen, 1);
  return err;
}

void AppSimple_panToSelection(SimpleLib *lib, intptr_t value, int mode) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  settlePan(doc);
  int start = 0, end = 0;
  Point a = {0, 0}, b = {0, 0}, third = {0, 0};
  BoundingBox sel = {0, 0, 0, 0};
  uint32_t v = 0, caps = 0;
  if (CommonDocView_getSelectionLimits(viewOf(doc), &start, &end, &a, &b, &third, &sel, &v, &caps) == 0) return;
  int page = shownPage(doc, nullptr);
  if (page < 0) return;
  BoundingBox box = end != 0 ? BoundingBox{a.x, a.y, b.x, b.y} : BoundingBox{a.x, a.y, a.x, a.y};
  if (mode == 0) box.x1 = box.x0;
  if (mode == 2) box.x0 = box.x1;
  int err = AppSimple_updateBBoxForPage(lib, doc, page, &box);
  SimpleApp_FeatureTuning *t = viewTuning(lib);
  if (err == 0) err = AppSimple_scrollToBox(lib, doc, &box, 1, t != nullptr && t->alwaysCentreSearchResult == 1, value);
  viewIgnoreOom(err);
}

/* ---- anchors ------------------------------------------------------------------------------------ */

namespace {

// A copy of the slot's URL whose fragment names the 1-based page shown:
// "page-" followed by the number. Null without memory or a URL.
Url *historyUrlForPage(SimpleDocument *doc, int page) {
  Url *url = SimpleDocument_getUrl(doc);
  if (url == nullptr) return nullptr;
  Url *copy = Url_copy(url);
  if (copy == nullptr) return nullptr;
  char text[sizeof "page-" + 20];
  snprintf(text, sizeof text, "%s%lld", "page-", (long long)page + 1);
  uint16_t *wide = ustrdupchar(text);
  int ok = wide != nullptr && Url_alterSegment(copy, 0x10, wide); // 1 on success
  Pal_Mem_free(wide);
  if (!ok) {
    Url_destroy(copy);
    return nullptr;
  }
  return copy;
}

} // namespace

// The text of the history entry made before an anchor leaves the page
// shown (the address the history is given).
char *AppSimple_anchorHistoryText(SimpleDocument *doc, int page) {
  Url *u = historyUrlForPage(doc, page);
  char *text = u != nullptr ? Url_toUtf8String(u, 31) : nullptr;
  Url_destroy(u);
  return text;
}

int AppSimple_panToAnchorDestination(SimpleLib *lib, SimpleDocument *doc, Edr *edr, const uint16_t *name, Url *url,
                                     int addHistory) {
  if (lib == nullptr || doc == nullptr || edr == nullptr || name == nullptr) return 0;
  settlePan(doc);
  int32_t box[4] = {0, 0, 0, 0};
  int32_t page = -1;
  int err = Cde_getAnchorBboxAndPage(edr, name, box, &page);
  if (err != 0) {
    viewIgnoreOom(err);
    return err;
  }
  int current = shownPage(doc, nullptr);
  bool changed = false;
  if (AppSimple_isValidPageNumber(doc, page) && page != current) {
    if (addHistory && lib->ctx != nullptr && lib->dispman != nullptr && current >= 0) {
      Url *entry = historyUrlForPage(doc, current);
      if (entry != nullptr) History_cloneEntry(lib->ctx, entry, (int)SimpleDocument_getSessionKey(doc));
      Url_destroy(entry);
    }
    err = AppSimple_gotoPage(lib, doc, page);
    if (err != 0) return err;
    changed = true;
  }
  BoundingBox b = {box[0], box[1], box[2], box[3]};
  bool scrolled = false;
  if (!emptyBox(b)) {
    err = AppSimple_scrollToBox(lib, doc, &b, 3, 1, 10);
    if (err == 0) {
      viewSendInfo(lib, 0x10037, nullptr);
      scrolled = true;
    }
  }
  if (!scrolled && changed) viewSendInfo(lib, 0x10037, nullptr);
  if ((scrolled || (changed && err == 0)) && url != nullptr) {
    char *text = Url_toUtf8String(url, 31);
    if (text != nullptr) {
      intptr_t data[1] = {(intptr_t)text};
      viewSendInfo(lib, 0x1001C, data);
      Pal_Mem_free(text);
    } else {
      Error_setIgnoreErrOom();
    }
    // The history keeps its own copy of the address reached.
    if (addHistory) History_cloneEntry(lib->ctx, url, (int)SimpleDocument_getSessionKey(doc));
  }
  return err;
}

/* ---- page edits (1-based) ------------------------------------------------------------------------ */

namespace {
Edr *editDoc(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  return doc != nullptr ? doc->doc : nullptr;
}

// The section (sheet or slide) of the 1-based page: a section that lays
// out no page (a hidden sheet) has no page number, so the page's place in
// the page list says which section it is. With end set, the page after
// the last is the place after the last page's section. 0 or the page
// list's error.
int sectionOfPage(Edr *edr, int page, bool end, int32_t *section) {
  int32_t inSection = 0;
  int err = Edr_Layout_getSectionAndPage(section, &inSection, edr, page - 1);
  if (err == 0 || !end || page < 2) return err;
  err = Edr_Layout_getSectionAndPage(section, &inSection, edr, page - 2);
  if (err == 0) (*section)++;
  return err;
}
} // namespace

int AppSimple_addPage(SimpleLib *lib, int position) {
  Edr *edr = editDoc(lib);
  if (edr == nullptr) return 19;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  int count = 0;
  if (position == 0) AppSimple_getPageCount(doc, &count);
  return Edr_Document_Edit_addSection(edr, position == 0 ? count : position - 1);
}

int AppSimple_deletePage(SimpleLib *lib, int page) {
  Edr *edr = editDoc(lib);
  if (edr == nullptr) return 19;
  if (page == 0) return Error_BadArgument;
  int32_t section = 0;
  int err = sectionOfPage(edr, page, false, &section);
  return err != 0 ? err : Edr_Document_Edit_deleteSection(edr, section);
}

int AppSimple_duplicatePage(SimpleLib *lib, int page, int position) {
  Edr *edr = editDoc(lib);
  if (edr == nullptr) return 19;
  if (page == 0 || position == 0) return Error_BadArgument;
  int32_t from = 0, to = 0;
  int err = sectionOfPage(edr, page, false, &from);
  if (err == 0) err = sectionOfPage(edr, position, true, &to);
  return err != 0 ? err : Edr_Document_Edit_duplicateSection(edr, from, to);
}

int AppSimple_movePage(SimpleLib *lib, int page, int position) {
  Edr *edr = editDoc(lib);
  if (edr == nullptr) return 19;
  if (page == 0 || position == 0) return Error_BadArgument;
  int32_t from = 0, to = 0;
  int err = sectionOfPage(edr, page, false, &from);
  if (err == 0) err = sectionOfPage(edr, position, true, &to);
  return err != 0 ? err : Edr_Document_Edit_moveSection(edr, from, to);
}
