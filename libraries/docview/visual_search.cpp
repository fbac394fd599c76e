#include "libraries/docview/visual_search.h"

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_object.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_fold.h"

namespace {

// A matched place: the index of a unit in the document's unit sequence.
struct Hit {
  int32_t start, end; // first and last unit
  int32_t page;
  BoundingBox box;
};

struct Session {
  Edr *doc;
  int status;
  int found;
  int32_t startPage, startX, startY;
  int direction;
  Hit current;
  const char *locale;
  // The worker.
  Pal_Thread_Mutex mutex;
  Worker *job;
  int runDirection;
  void *user;
  Layout_SearchResultFn result;
  Layout_SearchClaimFn claim;
  Layout_SearchReleaseFn release;
  Pal_Thread *worker;
  int orphaned; // cancelled from the worker's own callback: the worker frees it
};

// One laid-out unit of text.
struct Unit {
  uint16_t folded, mark;
  int32_t page;
  Edr_Layout_StaticObject *object;
  Edr_Obj paragraph;
  int32_t x, y; // the unit's top-left corner
  int32_t x1;   // its right edge
};

struct Units {
  Unit *items;
  int32_t count, capacity;
  int err;
};

Session *sessionOf(Edr *doc) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  return vd == nullptr ? nullptr : (Session *)vd->searchSession;
}

int32_t advanceOf(const Layout_TextPart *t, int32_t count) {
  int32_t w = 0;
  if (t->attrs != nullptr && count > 0) Layout_TextAttrs_measure(t->attrs, t->text, count, &w);
  return w;
}

// The document's units in reading order, folded.
int collectUnits(Edr *doc, Edr_VisualData *vd, int matchCase, const char *locale, Units *u) {
  int32_t pageNumber = 0;
  for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next, pageNumber++) {
    for (Layout_Container *c = p->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        if (o->kind != LayoutObject_Text || (o->flags1 & Layout_Flag1_Hidden) || o->source == nullptr)
          continue;
        if (Edr_Obj_isExcludedFromSearch(doc, o->source)) continue;
        Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
        if (t->text == nullptr || t->length <= 0) continue;
        if (u->count + t->length > u->capacity) {
          int32_t capacity = (u->capacity + t->length) * 2;
          Unit *items = (Unit *)Pal_Mem_realloc(u->items, sizeof(Unit) * (size_t)capacity);
          if (items == nullptr) return Error_OutOfMemory;
          u->items = items;
          u->capacity = capacity;
        }
        for (int32_t i = 0; i < t->length; i++) {
          Unit &n = u->items[u->count++];
          n.mark = 0;
          n.folded = Ustring_convertForComparison(t->text[i], &n.mark, matchCase, locale);
          n.page = pageNumber;
          n.object = o;
          n.paragraph = Edr_getParentObject(o->source);
          n.x = o->box.x0 + o->dx + advanceOf(t, i);
          n.x1 = o->box.x0 + o->dx + advanceOf(t, i + 1);
          n.y = o->box.y1 + o->dy;
        }
      }
    }
  }
  return 0;
}

// The length in units of a match of the folded pattern at unit i, or 0. A
// match stays within one page and one paragraph.
int32_t matchAt(const Units *u, int32_t i, const uint16_t *pattern, int32_t length) {
  int32_t k = 0, j = i;
  while (k < length) {
    if (j >= u->count) return 0;
    const Unit &n = u->items[j];
    if (j > i && (n.page != u->items[i].page || n.paragraph != u->items[i].paragraph)) return 0;
    if (n.folded != pattern[k]) return 0;
    k++;
    if (n.mark != 0) {
      if (k >= length || pattern[k] != n.mark) return 0;
      k++;
    }
    j++;
  }
  return j - i;
}

// Index of the first unit at or after the start point.
int32_t startIndex(const Units *u, const Session *s) {
  for (int32_t i = 0; i < u->count; i++) {
    const Unit &n = u->items[i];
    if (n.page > s->startPage) return i;
    if (n.page == s->startPage && n.x >= s->startX && n.y <= s->startY) return i;
  }
  return u->count;
}

// The highlight of units start..end: one box per run piece, outlined as one
// path, on the page's first container.
int highlight(Edr *doc, Edr_VisualData *vd, const Units *u, Hit *hit) {
  Edr_Layout_Page *page = vd->pages;
  for (int32_t i = 0; page != nullptr && i < hit->page; i++) page = page->next;
  if (page == nullptr || page->root == nullptr) return 0;
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err != 0) return err;
  BoundingBox first = {0, 0, 0, 0};
  for (int32_t i = hit->start; i <= hit->end && err == 0;) {
    const Unit &a = u->items[i];
    int32_t j = i;
    while (j + 1 <= hit->end && u->items[j + 1].object == a.object) j++;
    const Edr_Layout_StaticObject *o = a.object;
    BoundingBox b = {a.x, o->box.y0 + o->dy, u->items[j].x1 > a.x ? u->items[j].x1 : o->box.x1 + o->dx,
                     o->box.y1 + o->dy};
    if (i == hit->start) first = b;
    err = Wasp_Path_box(path, &b);
    i = j + 1;
  }
  hit->box = first;
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  Edr_Visual_Colour f = vd->searchFill, bc = vd->searchBorder;
  const uint8_t fill[4] = {f.r, f.g, f.b, f.a}, border[4] = {bc.r, bc.g, bc.b, bc.a};
  Edr_Display_FrameRef *none = nullptr;
  return Layout_updateDecorations(Edr_getContext(doc), none, page->root, Point{0, 0}, path, nullptr,
                                  vd->searchBorderWidth, border, 1, fill, 2);
}

void removeHighlights(Edr_VisualData *vd) {
  for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next)
    if (p->root != nullptr) Layout_removeFocus(p->root, 0);
}

void notify(Edr *doc, Session *s, void *user, Layout_SearchResultFn fn, int kind, const Hit *hit) {
  if (fn == nullptr) return;
  Layout_SearchResultInfo info = {};
  info.kind = kind;
  if (kind == Layout_Search_Found && hit != nullptr) {
    info.box = hit->box;
    info.page = hit->page;
    info.zoomLargest = 0x7FFFFFFF;
  }
  // The callback runs without the locks: it may call back into the document.
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  int direction = s->direction;
  fn(user, direction, &info); // the session may be gone after this
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
}

int run(Edr *doc, int backward, void *user, Layout_SearchResultFn fn) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  if (vd->searchText == nullptr || vd->searchTextLength == 0) {
    s->direction = backward;
    notify(doc, s, user, fn, Layout_Search_NoText, nullptr);
    return Layout_Search_Error_NoText;
  }
  s->direction = backward;
  Units u = {nullptr, 0, 0, 0};
  int err = collectUnits(doc, vd, (vd->searchFlags & Layout_Search_MatchCase) != 0, s->locale, &u);
  if (err != 0) {
    Pal_Mem_free(u.items);
    return err;
  }
  if (s->found) removeHighlights(vd);
  // The range of first units, by status: from and to unit indexes.
  int32_t sp = startIndex(&u, s);
  int32_t cur = s->found ? s->current.start : -1;
  int32_t from = 0, to = u.count, endBefore = -1;
  int st = s->status;
  if (!backward) {
    from = st == 0 ? sp : (st == 1 || st == 3) && cur >= 0 ? cur + 1 : st == 2 ? 0 : sp;
    to = st == 2 || st == 3 ? sp : u.count;
  } else {
    if (st == 0 || st == 3) from = 0;
    else from = sp;
    if (st == 0 || st == 2) to = st == 0 ? sp : u.count;
    else {
      to = u.count;
      endBefore = s->found ? s->current.end : -1; // the match must end before the current one
    }
    if (st == 3 && cur >= 0) to = cur;
  }
  Hit hit = {-1, -1, 0, {0, 0, 0, 0}};
  for (int32_t i = from; i < to && i < u.count; i++) {
    int32_t n = matchAt(&u, i, vd->searchText, vd->searchTextLength);
    if (n == 0) continue;
    if (endBefore >= 0 && i + n - 1 >= endBefore) continue;
    hit = Hit{i, i + n - 1, u.items[i].page, {0, 0, 0, 0}};
    if (!backward) break; // a backward run keeps the last hit of its range
  }
  int found = hit.start >= 0;
  if (!backward)
    s->status = (st == 2 || st == 3) ? (found ? 3 : 0) : (found ? 1 : 2);
  else
    s->status = (st == 1 || st == 2) ? (found ? 1 : 0) : (found ? 3 : 2);
  s->found = found;
  if (found) {
    s->current = hit;
    int h = highlight(doc, vd, &u, &s->current);
    if (h == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Pal_Mem_free(u.items);
  int kind = found ? Layout_Search_Found
             : s->status == 0 ? Layout_Search_Nothing
             : backward ? Layout_Search_Beginning : Layout_Search_End;
  notify(doc, s, user, fn, kind, found ? &s->current : nullptr);
  return 0;
}

int flowModeOf(Edr *doc) {
  Kelda_Context *ctx = Edr_getContext(doc);
  return ctx == nullptr || ctx->cde == nullptr ? 0 : ctx->cde->flowMode;
}

int startSession(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Layout_searchCancel(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Session *s = (Session *)Pal_Mem_calloc(1, sizeof(Session));
  if (s == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(Edr_getContext(doc), &s->mutex);
  if (err != 0) {
    Pal_Mem_free(s);
    return err;
  }
  s->doc = doc;
  s->locale = Pal_getLocale();
  s->startPage = page;
  s->startX = x;
  s->startY = y;
  vd->searchSession = s;
  vd->searchActive = 1;
  return 0;
}

} // namespace

int Layout_searchStart(Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
                       int32_t smallest, int32_t largest, uint32_t flags) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return Layout_Search_Error_NoSearch;
  if (text == nullptr || text[0] == 0) return Layout_Search_Error_NoText;
  if (flowModeOf(doc) == 2) return Layout_Search_Error_FlowMode;
  uint16_t *folded = Ustring_convertStringForComparison(text, (flags & Layout_Search_MatchCase) != 0,
                                                        Pal_getLocale());
  if (folded == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(vd->searchText);
  vd->searchText = folded;
  vd->searchTextLength = (int32_t)ustrlen(folded);
  vd->searchFlags = flags;
  vd->smallestTextTarget = smallest;
  vd->largestTextTarget = largest;
  return startSession(doc, page, x, y);
}

int Layout_searchForward(Edr *doc, void *user, Layout_SearchResultFn fn) { return run(doc, 0, user, fn); }
int Layout_searchBack(Edr *doc, void *user, Layout_SearchResultFn fn) { return run(doc, 1, user, fn); }

int Layout_searchStatus(Edr *doc) {
  Session *s = sessionOf(doc);
  return s == nullptr ? -1 : s->status;
}

void Layout_searchCancel(Edr *doc) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return;
  removeHighlights(vd);
  vd->searchSession = nullptr;
  vd->searchActive = 0;
  // A running worker is stopped and joined, unless this is its own
  // callback: then the worker frees the session when it ends.
  Pal_Thread_doMutexLock(&s->mutex);
  if (s->job != nullptr && s->worker == Pal_Thread_self(Edr_getContext(doc))) {
    s->orphaned = 1;
    Pal_Thread_doMutexUnlock(&s->mutex);
    return;
  }
  Worker *job = s->job;
  s->job = nullptr;
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (job != nullptr) {
    if (Worker_shutdown(job) == Error_OutOfMemory) Error_setIgnoreErrOom();
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
    Worker_join(job);
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
  }
  Pal_Thread_doMutexDestroy(&s->mutex);
  Pal_Mem_free(s);
}

void Layout_searchFreeSession(void *session) {
  Session *s = (Session *)session;
  if (s == nullptr) return;
  Pal_Thread_doMutexDestroy(&s->mutex);
  Pal_Mem_free(s);
}

void Layout_searchDestroy(Edr *doc) {
  Layout_searchCancel(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return;
  Pal_Mem_free(vd->searchText);
  vd->searchText = nullptr;
  vd->searchTextLength = 0;
}

/* ---- the table and the document calls --------------------------------------------------------- */

namespace {

struct Locked {
  Edr *doc;
  explicit Locked(Edr *d) : doc(d) {
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
  }
  ~Locked() {
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
  }
};

int opStart(Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y, int32_t smallest,
            int32_t largest, uint32_t flags) {
  Locked l(doc);
  return Layout_searchStart(doc, text, page, x, y, smallest, largest, flags);
}

void opDestroy(Edr *doc) {
  Locked l(doc);
  Layout_searchDestroy(doc);
}

void searchWorker(void *data) {
  Session *s = (Session *)data;
  Edr *doc = s->doc;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  int err = 0;
  if (s->runDirection == 0)
    err = Layout_searchForward(doc, s->user, s->result);
  else if (s->runDirection == 1)
    err = Layout_searchBack(doc, s->user, s->result);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  // Detach only while the session still holds this job; a canceller that
  // took it joins it instead.
  Pal_Thread_doMutexLock(&s->mutex);
  if (s->job != nullptr && s->worker == Pal_Thread_self(Edr_getContext(doc))) {
    Worker_detach(s->job);
    s->job = nullptr;
  }
  int orphaned = s->orphaned;
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (orphaned) Layout_searchFreeSession(s);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
}

void workerStart(void *data) {
  Session *s = (Session *)data;
  Pal_Thread_doMutexLock(&s->mutex);
  s->worker = Pal_Thread_self(Edr_getContext(s->doc));
  Pal_Thread_doMutexUnlock(&s->mutex);
  searchWorker(data);
}

int opExecute(Edr *doc, int direction, void *user, Layout_SearchResultFn result,
              Layout_SearchClaimFn claim, Layout_SearchReleaseFn release) {
  Locked l(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return 0;
  Pal_Thread_doMutexLock(&s->mutex);
  Worker *job = s->job;
  if (job != nullptr && direction == 2) {
    Pal_Thread_doMutexUnlock(&s->mutex);
    return 0;
  }
  s->job = nullptr;
  int own = s->worker == Pal_Thread_self(Edr_getContext(doc));
  Pal_Thread_doMutexUnlock(&s->mutex);
  if (job != nullptr) {
    if (own) {
      Worker_detach(job); // asked from the worker's own callback: it is ending anyway
    } else {
      if (Worker_shutdown(job) == Error_OutOfMemory) Error_setIgnoreErrOom();
      Edr_readUnlockVisualData(doc);
      Edr_readUnlockDocument(doc);
      Worker_join(job);
      Edr_readLockDocument(doc);
      Edr_readLockVisualData(doc);
      if ((s = sessionOf(doc)) == nullptr) return 0;
    }
  }
  s->runDirection = direction;
  s->user = user;
  s->result = result;
  s->claim = claim;
  s->release = release;
  Pal_Thread_doMutexLock(&s->mutex);
  s->worker = nullptr;
  int err = Worker_createInternal(Edr_getContext(doc), &s->job, 1, workerStart, s, nullptr, 4096,
                                  "doSearchWorker");
  Pal_Thread_doMutexUnlock(&s->mutex);
  return err;
}

void opStop(Edr *doc) {
  Locked l(doc);
  Layout_searchCancel(doc);
}

int opResume(Edr *doc, int32_t page, int32_t x, int32_t y) {
  Locked l(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr || vd->searchText == nullptr || vd->searchTextLength == 0)
    return Layout_Search_Error_NoSearch;
  if (flowModeOf(doc) == 2) return Layout_Search_Error_FlowMode;
  return startSession(doc, page, x, y);
}

int opInProgress(Edr *doc) {
  Locked l(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  return vd == nullptr ? 0 : vd->searchActive;
}

int opGotoPage(Edr *doc, int32_t page) {
  int32_t n = 0;
  int err = Edr_Layout_countPages(doc, &n);
  if (err != 0 || page < 0 || page >= n) return err;
  Locked l(doc);
  return sessionOf(doc) == nullptr ? Layout_Search_Error_NoSearch : 0;
}

void opRestoreHighlight(Edr *) {}

int opGetResultInfo(Edr *doc, int32_t id, Layout_SearchResultInfo *info) {
  Locked l(doc);
  Session *s = sessionOf(doc);
  if (s == nullptr) return Layout_Search_Error_NoSearch;
  if (!s->found || id != 0) return Layout_Search_Error_NoResult;
  *info = Layout_SearchResultInfo{0, Layout_Search_Found, s->current.box, s->current.page, 0, 0x7FFFFFFF};
  return 0;
}

int opSetCurrentListResult(Edr *doc, int32_t) {
  Locked l(doc);
  return sessionOf(doc) == nullptr ? Layout_Search_Error_NoSearch : Layout_Search_Error_NoResult;
}

int opGetText(Edr *doc, int32_t, int32_t, int32_t, uint16_t **text, int32_t *offset) {
  Locked l(doc);
  *text = nullptr;
  *offset = 0;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (sessionOf(doc) == nullptr || vd->searchText == nullptr) return Layout_Search_Error_NoSearch;
  *text = ustrdup(vd->searchText);
  return *text == nullptr ? Error_OutOfMemory : 0;
}

void opSplSetCurrentPage(Edr *, int32_t) {}

int opSetStopPosition(Edr *doc, int32_t, int32_t, int32_t) {
  Locked l(doc);
  return 0;
}

const Layout_SearchApi searchApi = {
    .start = opStart,
    .destroy = opDestroy,
    .execute = opExecute,
    .stop = opStop,
    .resume = opResume,
    .inProgress = opInProgress,
    .gotoPage = opGotoPage,
    .restoreHighlight = opRestoreHighlight,
    .getResultInfo = opGetResultInfo,
    .setCurrentListResult = opSetCurrentListResult,
    .getText = opGetText,
    .splSetCurrentPage = opSplSetCurrentPage,
    .setStopPosition = opSetStopPosition,
};

const Layout_SearchApi *apiOf(Edr *doc) {
  Kelda_Context *ctx = doc == nullptr ? nullptr : Edr_getContext(doc);
  return ctx == nullptr ? nullptr : (const Layout_SearchApi *)ctx->searchApi;
}

} // namespace

int Edr_Layout_searchInit(Kelda_Context *ctx) {
  // The table is the same for every engine: the slot points at it.
  if (ctx != nullptr && ctx->searchApi == nullptr) ctx->searchApi = &searchApi;
  return 0;
}

int Edr_Layout_searchStart(Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
                           int32_t smallest, int32_t largest, uint32_t flags) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? 0 : a->start(doc, text, page, x, y, smallest, largest, flags);
}
void Edr_Layout_searchDestroy(Edr *doc) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->destroy(doc);
}
int Edr_Layout_search(Edr *doc, int direction, void *user, Layout_SearchResultFn result,
                      Layout_SearchClaimFn claim, Layout_SearchReleaseFn release) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->execute(doc, direction, user, result, claim, release);
}
void Edr_Layout_searchStop(Edr *doc) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->stop(doc);
}
int Edr_Layout_searchResume(Edr *doc, int32_t page, int32_t x, int32_t y) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->resume(doc, page, x, y);
}
int Edr_Layout_searchInProgress(Edr *doc) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? 0 : a->inProgress(doc);
}
int Edr_Layout_searchGotoPage(Edr *doc, int32_t page) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->gotoPage(doc, page);
}
void Edr_Layout_searchRestoreHighlight(Edr *doc) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->restoreHighlight(doc);
}
int Edr_Layout_searchGetResultInfo(Edr *doc, int32_t id, Layout_SearchResultInfo *info) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->getResultInfo(doc, id, info);
}
int Edr_Layout_searchSetCurrentListResult(Edr *doc, int32_t id) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->setCurrentListResult(doc, id);
}
int Edr_Layout_searchGetText(Edr *doc, int32_t id, int32_t before, int32_t after, uint16_t **text,
                             int32_t *offset) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? Layout_Search_Error_NoSearch : a->getText(doc, id, before, after, text, offset);
}
void Edr_Layout_splSearchSetCurrentPage(Edr *doc, int32_t page) {
  if (const Layout_SearchApi *a = apiOf(doc)) a->splSetCurrentPage(doc, page);
}
int Edr_Layout_searchSetStopPosition(Edr *doc, int32_t page, int32_t x, int32_t y) {
  const Layout_SearchApi *a = apiOf(doc);
  return a == nullptr ? 0 : a->setStopPosition(doc, page, x, y);
}
