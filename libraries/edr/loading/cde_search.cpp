/*
 * Runs text searches over a referenced document by handing the work to the engine reached through
 * the hooks of the search's context. Setup clears the previous search, takes a document reference,
 * picks the flags and starts the engine; each search step then passes the search object as user
 * data for its callbacks. Results come back through a translation into the caller's codes. While
 * pages still load on demand, the engine also gets a claim and release pair that blocks on the
 * page processor.
 */
#include "libraries/edr/loading/cde_search.h"

#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_search_result.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Values other than 1 and 2 fall back to 0, so -1 and 7 both mean 0. Requests to the engine and
// results from it go through the same mapping.
int mapDirection(int direction) { return direction == 1 || direction == 2 ? direction : 0; }

// The document view's search, through the engine's hooks; null without them.
const Edr_Hooks *viewOf(const CdeSearch *search) { return Edr_hooksOf(search->context); }

void postResult(void *user, int direction, const Layout_SearchResultInfo *info) {
  CdeSearch *s = (CdeSearch *)user;
  if (s->resultFn == nullptr || info == nullptr) return;
  s->resultFn(s->userData, s, CdeSearch_codeForStatus(info->kind), 0, info->id, mapDirection(direction));
}

// Runs with the on-demand mutex held, so it only signals. The wake-up means the request was
// served, not that the page loaded without error.
void pageLoaded(void *userData, CdeOnDemandRequest *, int) {
  Pal_Thread_semaphoreSignal(&((CdeSearch *)userData)->pageReady);
}

int claimPage(void *user, int32_t page, void **token) {
  CdeSearch *s = (CdeSearch *)user;
  CdeOnDemandRequest *request = nullptr;
  int pending = 0;
  // With nothing pending the request is null and the engine goes on at once, as when the processor
  // finishes between setup and this claim.
  int err = Cde_requestPageBegin(s->doc, pageLoaded, s, page, &request, &pending);
  *token = request;
  // The token is stored before the wait, so the request can still be released when the wait
  // returns an error.
  if (err == 0 && pending) return Pal_Thread_semaphoreWaitInterruptible(&s->pageReady);
  return err;
}

// After notifying, the page processor waits until this ends the request; a claim kept open holds
// up all its other loading.
void releasePage(void *user, void *token) {
  CdeSearch *s = (CdeSearch *)user;
  Cde_requestPageEnd(s->doc, (CdeOnDemandRequest *)token);
}

} // namespace

int CdeSearch_codeForStatus(int status) {
  switch (status) {
  case Layout_Search_Found:
  case Layout_Search_NoText:
    return 0;
  case Layout_Search_Beginning:
    return 2;
  case Layout_Search_End:
    return 3;
  case Layout_Search_Progress:
    return 5;
  case Layout_Search_Cancelled:
    return 6;
  case Layout_Search_NextPage:
    return 7;
  default:
    return 1;
  }
}

int CdeSearch_create(Kelda_Context *ctx, CdeSearch_ResultFn resultFn, void *userData, CdeSearch **search) {
  *search = nullptr;
  // Zeroed memory leaves doc null, which the other functions read as no search being set up.
  CdeSearch *s = (CdeSearch *)Pal_Mem_calloc(1, sizeof(CdeSearch));
  if (s == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_semaphoreInit(ctx, &s->pageReady, 0, 1);
  if (err != 0) {
    Pal_Mem_free(s);
    return err;
  }
  s->context = ctx;
  s->resultFn = resultFn;
  s->userData = userData;
  *search = s;
  return 0;
}

void CdeSearch_destroy(CdeSearch *search) {
  if (search == nullptr) return;
  // The search is stopped before the semaphore goes, since page claims signal and wait on it.
  CdeSearch_clear(search);
  Pal_Thread_semaphoreDestroy(&search->pageReady);
  Pal_Mem_free(search);
}

void CdeSearch_cancel(CdeSearch *search) {
  if (search != nullptr && search->doc != nullptr && viewOf(search) != nullptr) viewOf(search)->searchStop(search->doc);
}

void CdeSearch_clear(CdeSearch *search) {
  if (search == nullptr) return;
  // Stopping needs the document, so it comes before the reference is given up. Context, callback
  // and semaphore stay, ready for another setup.
  CdeSearch_cancel(search);
  Edr_destroy(search->doc);
  search->doc = nullptr;
  search->listMode = 0;
  search->listParameter = 0;
  search->contextBefore = search->contextAfter = 0;
  search->claimsPages = 0;
}

int CdeSearch_setup(CdeSearch *search, Edr *doc, const uint16_t *text, int option, int32_t x, int32_t y,
                    int listMode, int32_t listParameter, int32_t contextBefore, int32_t contextAfter,
                    int32_t page, const int32_t point[2]) {
  if (search == nullptr || doc == nullptr) return Error_MissingArgument;
  CdeSearch_clear(search);
  Edr_createReference(doc);
  search->doc = doc;
  search->listMode = listMode;
  search->listParameter = listParameter;
  search->contextBefore = contextBefore;
  search->contextAfter = contextAfter;
  search->claimsPages = 0;
  const Edr_Hooks *view = viewOf(search);
  // Missing hooks become an error here, so the code after the check can use view without testing
  // it.
  int err = view != nullptr ? view->searchInit(search->context) : Layout_Search_Error_NoSearch;
  if (err != 0) {
    CdeSearch_clear(search);
    return err;
  }
  uint32_t flags = (option != 0 ? CdeSearch_Option : 0) | (listMode != 0 ? CdeSearch_List : 0);
  int32_t pages = 0;
  err = view->layoutCountPages(doc, &pages);
  if (err != 0) return err;
  // Mode 1 is the finished mode. In window mode pages can be cleared again, so claims are still
  // needed there.
  if (pages > 1 && Edr_Internal_getOnDemandLoading(doc) && Cde_getOnDemandMode(doc) != 1) {
    search->claimsPages = 1;
    // The value 12 shares no bits with the other two flags: list mode with claims gives 2 | 12 =
    // 14.
    flags |= CdeSearch_ClaimPages;
  }
  // The engine takes the point as its start and no target text sizes.
  (void)x;
  (void)y;
  err = view->searchStart(doc, text, page, point == nullptr ? 0 : point[0], point == nullptr ? 0 : point[1], 0, 0,
                          flags);
  if (err != 0) CdeSearch_clear(search);
  return err;
}

int CdeSearch_search(CdeSearch *search, int direction) {
  if (search == nullptr || search->doc == nullptr || viewOf(search) == nullptr) return 0;
  bool claim = search->claimsPages != 0;
  return viewOf(search)->search(search->doc, mapDirection(direction), search, postResult,
                                claim ? claimPage : nullptr, claim ? releasePage : nullptr);
}

int CdeSearch_setCurrentListResult(CdeSearch *search, int32_t n) {
  if (search == nullptr || search->doc == nullptr || viewOf(search) == nullptr) return 0;
  return viewOf(search)->searchSetCurrentListResult(search->doc, n);
}

int CdeSearch_getResultInfo(CdeSearch *search, int32_t n, int32_t *page, int32_t box[4], int32_t *smallest,
                            int32_t *largest) {
  if (page != nullptr) *page = 0;
  if (box != nullptr) box[0] = box[1] = box[2] = box[3] = 0;
  if (smallest != nullptr) *smallest = 0;
  if (largest != nullptr) *largest = 0;
  if (search == nullptr || search->doc == nullptr || viewOf(search) == nullptr) return Layout_Search_Error_NoSearch;
  // The engine fills a local copy, so a failed lookup leaves the caller's outputs at zero.
  Layout_SearchResultInfo info = {};
  int err = viewOf(search)->searchGetResultInfo(search->doc, n, &info);
  if (err != 0) return err;
  if (page != nullptr) *page = info.page;
  if (box != nullptr) {
    box[0] = info.box.x0;
    box[1] = info.box.y0;
    box[2] = info.box.x1;
    box[3] = info.box.y1;
  }
  if (smallest != nullptr) *smallest = info.zoomSmallest;
  if (largest != nullptr) *largest = info.zoomLargest;
  return 0;
}

int CdeSearch_getResultText(CdeSearch *search, int32_t n, uint16_t **text, int32_t *length) {
  // Unlike the result info, text and length are left untouched on this return.
  if (search == nullptr || search->doc == nullptr || viewOf(search) == nullptr) return Layout_Search_Error_NoSearch;
  return viewOf(search)->searchGetText(search->doc, n, search->contextBefore, search->contextAfter, text, length);
}
