// The document search on behalf of the application. The layout's search
// service does the searching on its worker and reports each step through
// searchPostResult, which only copies the report and queues it for the core
// thread; there it becomes a search information event (0x11000, or 0x11001
// for result lists) and a found result is brought into view. The screen of
// the document stays still from a successful step until its report has
// been handled. The QuarelSearch_* entries may be called from any thread:
// they queue the matching operation for the core thread.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/docview/visual_search.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// The handle's result-list state.
struct ListState {
  // The before and after values set how much surrounding text is fetched with a result. The
  // reported count grows with each accepted result until it reaches the maximum.
  int32_t before, after, maximum, reported;
};

typedef SimpleSearch_Feature SearchFeature;

// A step's report, copied from the search worker.
struct SearchResult {
  // The view's key is carried instead of a document pointer, so the core thread looks the document
  // up again and notices if it has gone in the meantime.
  uint32_t viewKey;
  int direction;
  Layout_SearchResultInfo info;
};

// The first word of an event record. Found, None and Error also make sendAlienEvent ask for a new
// thumbnail of the page; the other values do not.
enum {
  Status_Found = 0x10000,
  Status_None = 0x10001,
  Status_End = 0x10002,
  Status_Error = 0x10003,
  Status_Searching = 0x10004,
  Status_Current = 0x10005,
  Status_Cancelled = 0x10006
};

void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Besides giving access to the counts, a non-null result marks list mode, which selects event
// 0x11001 over 0x11000.
ListState *listState(SimpleLib *lib) { return lib != nullptr ? (ListState *)lib->search : nullptr; }

// Direction 0 is forward, 1 is back, and the rest share the word used for showing the current
// result or for no direction.
intptr_t directionWord(int direction) {
  return direction == 0 ? 0x10000 : direction == 1 ? 0x10001 : 0x10002;
}

// Turns an internal error into the cause word of the event. Codes without a case of their own, 0
// among them, become 0x10007.
intptr_t causeOf(int code) {
  switch (code) {
  case Error_OutOfMemory: return 0x10002;
  case 0x1001: return 0x10003;
  case Layout_Search_Error_NoText: return 0x10001;
  case Layout_Search_Error_NoSearch: return 0x10004;
  case Layout_Search_Error_FlowMode: return 0x10006;
  case -1: return 0x10005;
  default: return 0x10007;
  }
}

// The document of the slot's view, when it shows the slot's own document.
Edr *shownDoc(SimpleDocument *doc) {
  if (doc == nullptr || doc->doc == nullptr) return nullptr;
  Edr *shown = nullptr;
  AppSimple_viewPage(doc, &shown);
  return shown;
}

// The flag on the document makes repeated blocks count once, so two steps in a row need one
// release. Releasing an unblocked document leaves the block count alone but still lets a pending
// update through.
void blockScreenUpdates(SimpleDocument *doc, int on) {
  SimpleLib *lib = doc != nullptr ? doc->owner : nullptr;
  if (lib == nullptr) return;
  if (on) {
    if (!doc->updatesBlocked) {
      SimpleScreen_blockUpdates(lib->screen, 1);
      doc->updatesBlocked = 1;
    }
    return;
  }
  if (doc->updatesBlocked) SimpleScreen_blockUpdates(lib->screen, 0);
  doc->updatesBlocked = 0;
  SimpleScreen_update(lib->screen, 1);
}

void sendAlienEvent(SimpleLib *lib, SimpleDocument *doc, const intptr_t record[7]) {
  OsHooks_sendInfoEvent(lib->core, listState(lib) != nullptr ? 0x11001 : 0x11000, (void *)record);
  intptr_t status = record[0];
  // The event has already gone out; the rest is the thumbnail refresh, which progress, end,
  // current and cancelled reports skip.
  if (status != Status_Found && status != Status_None && status != Status_Error) return;
  Edr *shown = shownDoc(doc);
  int page = AppSimple_viewPage(doc, nullptr);
  int32_t count = 0;
  // A document with fewer than two pages gets no thumbnail refresh, nor does one whose page or
  // page count cannot be read.
  if (shown == nullptr || page < 0 || Edr_Layout_countPages(shown, &count) != 0 || count < 2) return;
  int32_t section = 0, inSection = 0;
  if (Edr_Layout_getSectionAndPage(&section, &inSection, shown, page) == 0)
    ignoreOom(Edr_Layout_thumbnailUpdateRequired(shown, section, inSection, 1));
}

// Sends an error event after letting the screen move again, so a failed step cannot leave it
// frozen. Pages are counted from 1 in the event, and 0 stands for no document or page (-1 + 1).
void reportError(SimpleLib *lib, int code, int direction) {
  if (lib == nullptr) return;
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc != nullptr) blockScreenUpdates(doc, 0);
  int page = doc != nullptr ? AppSimple_viewPage(doc, nullptr) : -1;
  intptr_t record[7] = {Status_Error, causeOf(code), directionWord(direction), page + 1, 0, 0, 0};
  OsHooks_sendInfoEvent(lib->core, listState(lib) != nullptr ? 0x11001 : 0x11000, record);
}

// The document point at the top-left corner of the visible area.
void getCurrentPosition(SimpleDocument *doc, Point *point) {
  point->x = point->y = 0;
  UnidispDocView *view = SimpleDocument_getDocView(doc);
  CommonDocView_getScreenOffset(view, point);
  SimpleLib *lib = doc->owner;
  int left = 0, right = 0, top = 0, bottom = 0;
  AppSimple_getScrMargins(lib, &left, &right, &top, &bottom, 0);
  // Without a left or top margin the view's offset is already the answer.
  if (left == 0 && top == 0) return;
  Point screen = {0, 0};
  // The margins are in screen units, so the point is converted to the screen, moved past them and
  // converted back. If either conversion fails, the plain offset stays in place.
  if (CommonDocView_convertPointDocToScreen(view, doc->doc, point, &screen) != 0) return;
  screen.x += left;
  screen.y += top;
  Edr *found = nullptr;
  Point docPoint = {0, 0};
  if (CommonDispman_findDocAtScreenPoint(lib->dispman, screen.x, screen.y, &found, &docPoint) == 0 &&
      found != nullptr)
    *point = docPoint;
}

void searchLoaded(SimpleLib *, void *) {
  // The page-by-page mode that would continue here is not built: nothing
  // to continue.
}

// The pointer must be cleared as well as freed, because its being set is what marks list mode.
void freeListState(SimpleLib *lib) {
  Pal_Mem_free(lib->search);
  lib->search = nullptr;
}

/* ---- reports from the worker ------------------------------------------------------------ */

void handleSearchingPageNum(Quarel_Context *core, void *arg) {
  auto *r = (SearchResult *)arg;
  SimpleLib *lib = SimpleContext_self(core);
  if (lib != nullptr) {
    // Pages are counted from 0 inside and from 1 in events, so page 4 is reported as 5. Progress
    // leaves the screen block in place, as the step is still running.
    intptr_t record[7] = {Status_Searching, 0x10000, 0x10002, r->info.page + 1, 0, 0, 0};
    OsHooks_sendInfoEvent(lib->core, listState(lib) != nullptr ? 0x11001 : 0x11000, record);
  }
  Pal_Mem_free(r);
}

// Runs on the core thread and owns the report, which it frees on each way out. It sends one event,
// a result or an error, and then releases the screen that doSearch blocked.
void showResult(Quarel_Context *core, void *arg) {
  auto *r = (SearchResult *)arg;
  SimpleLib *lib = SimpleContext_self(core);
  if (lib == nullptr) {
    Pal_Mem_free(r);
    return;
  }
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, (void *)(uintptr_t)r->viewKey);
  Edr *shown = doc != nullptr ? shownDoc(doc) : nullptr;
  // The document was closed, or shows something else, since the report was queued. The error
  // report releases the current document's screen.
  if (doc == nullptr || shown == nullptr) {
    reportError(lib, 0x1001, r->direction);
    Pal_Mem_free(r);
    return;
  }
  ListState *list = listState(lib);
  int page = AppSimple_viewPage(doc, nullptr);
  // Status, cause, direction, page, result id, the number that comes with the text, and the text.
  // It starts as an error, so a kind without a case below is reported as one.
  intptr_t record[7] = {Status_Error, 0x10000, directionWord(r->direction), page + 1, 0, 0, 0};
  int failure = 0;
  switch (r->info.kind) {
  case Layout_Search_Nothing: record[0] = Status_None; break;
  case Layout_Search_Beginning:
  case Layout_Search_End: record[0] = Status_End; break;
  case Layout_Search_NoText: record[1] = 0x10002; break;
  case Layout_Search_Cancelled: record[0] = Status_Cancelled; break;
  case Layout_Search_Found: {
    record[0] = Status_Found;
    record[3] = r->info.page + 1;
    // In list mode, forward and back steps collect results without moving the view. Showing the
    // current result (direction 2) still scrolls to it.
    bool counted = list != nullptr && r->direction != 2;
    if (!counted) {
      int err = AppSimple_updateToShowDocumentArea(doc, r->info.page, &r->info.box, r->info.zoomSmallest,
                                                   r->info.zoomLargest);
      // A result that cannot be brought into view is reported as an error, not as found.
      if (err != 0) {
        record[0] = Status_Error;
        failure = err;
      } else if (r->direction == 2) {
        record[0] = Status_Current;
      }
    } else if (list->reported < list->maximum) {
      list->reported++;
    } else {
      record[0] = Status_Error;
      record[1] = 0x10005;
    }
    break;
  }
  default: break;
  }
  char *text = nullptr;
  if (failure == 0 && record[0] == Status_Found && list != nullptr && r->info.id >= 0 && r->direction != 2) {
    // Ids start at 0, so after one reported result id 0 is accepted and id 1 is refused.
    int err = r->info.id < list->reported ? 0 : Error_BadArgument;
    uint16_t *wide = nullptr;
    int32_t value = 0;
    if (err == 0) err = Edr_Layout_searchGetText(shown, r->info.id, list->before, list->after, &wide, &value);
    if (err == 0 && wide != nullptr) err = Uconv_fromUnicode(wide, &text, Uconv_Encoding_Utf8, lib->ctx);
    // The wide text is freed whether or not the conversion worked. The converted copy is kept
    // until the event has been sent.
    Pal_Mem_free(wide);
    if (err == 0) {
      record[4] = r->info.id;
      record[5] = value;
      // The record points at the text without owning it. The text is freed once the event call
      // returns, so the pointer is good just for the length of that call.
      record[6] = (intptr_t)text;
    } else {
      failure = err;
    }
  }
  // A failure replaces the result event, so the application does not get both.
  if (failure != 0)
    reportError(lib, failure, r->direction);
  else
    sendAlienEvent(lib, doc, record);
  Pal_Mem_free(text);
  Pal_Mem_free(r);
  // The release comes after the event and the scroll, which keeps the screen still until the
  // result is in place.
  blockScreenUpdates(doc, 0);
}

void reportOomEvent(Quarel_Context *core, void *arg) { AppSimple_reportOutOfMemory(core, arg); }

// The queue's clean-up for events with a plain heap argument. The handlers free their argument
// themselves, so this serves events whose handler does not run.
void freeQueued(OsHooks_CoreEvent *record) {
  if (record != nullptr) Pal_Mem_free((void *)record->data[1]);
}

// On the search worker: copy and queue.
void postResult(void *user, int direction, const Layout_SearchResultInfo *info) {
  auto *doc = (SimpleDocument *)user;
  if (info == nullptr || doc == nullptr || doc->owner == nullptr) return;
  Quarel_Context *core = doc->owner->core;
  // The info is copied because the event is handled later, on another thread, after this call has
  // returned.
  auto *r = (SearchResult *)Pal_Mem_malloc(sizeof(SearchResult));
  if (r == nullptr) {
    Error_setIgnoreErrOom();
    // With no memory for the report, an event without an argument is queued instead, so the
    // application still hears that the step failed.
    ignoreOom(OsHooks_queueCustomEventCompLock(core, reportOomEvent, nullptr, nullptr));
    return;
  }
  r->viewKey = doc->viewKey;
  r->direction = direction;
  r->info = *info;
  // Progress goes to the light handler that just sends an event; the other kinds go through
  // showResult, which also releases the screen.
  int err = OsHooks_queueCustomEventCompLock(core, info->kind == Layout_Search_Progress ? handleSearchingPageNum
                                                                                        : showResult,
                                             r, freeQueued);
  if (err != 0) {
    ignoreOom(err);
    // An event that was not queued leaves the report with this function, so it is freed here.
    Pal_Mem_free(r);
  }
}

// Starts one step and returns once it is under way; the outcome arrives through searchPostResult.
// The view must be showing the slot's own document, otherwise 19 is returned.
int doSearch(SimpleDocument *doc, int direction) {
  Edr *shown = shownDoc(doc);
  if (shown == nullptr || shown != doc->doc) return 19;
  // With no search running, it is resumed from the top-left corner of the visible area, so the
  // step follows what the reader sees.
  if (!Edr_Layout_searchInProgress(shown)) {
    Point at = {0, 0};
    getCurrentPosition(doc, &at);
    int err = Edr_Layout_searchResume(shown, AppSimple_viewPage(doc, nullptr), at.x, at.y);
    if (err != 0) return err;
  }
  int err = Edr_Layout_search(shown, direction, doc, searchPostResult, nullptr, nullptr);
  // Blocked after the step was accepted, since a refused step sends no report that would release
  // the screen.
  if (err == 0) blockScreenUpdates(doc, 1);
  return err;
}

// Without a document the request is dropped in silence; a refused step is reported with its
// direction.
void step(SimpleLib *lib, int direction) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  int err = doSearch(doc, direction);
  if (err != 0) reportError(lib, err, direction);
}

/* ---- queued entries ---------------------------------------------------------------------------- */

void freeStart(SimpleSearch_Start *s) {
  if (s == nullptr) return;
  Pal_Mem_free(s->text);
  Pal_Mem_free(s);
}

// The start record passes to AppSimple_searchStart, which frees it. It is freed here when the
// handle has gone.
void qevStart(Quarel_Context *core, void *arg) {
  SimpleLib *lib = SimpleContext_self(core);
  if (lib == nullptr) {
    freeStart((SimpleSearch_Start *)arg);
    return;
  }
  AppSimple_searchStart(lib, (SimpleSearch_Start *)arg);
}
// Like freeQueued, but the record also owns its text, so freeing the argument alone would leak it.
void destroyStart(OsHooks_CoreEvent *record) {
  if (record != nullptr) freeStart((SimpleSearch_Start *)record->data[1]);
}
// These handlers do not test the handle because the operations they call accept null.
void qevForward(Quarel_Context *core, void *) { AppSimple_searchForward(SimpleContext_self(core)); }
void qevBack(Quarel_Context *core, void *) { AppSimple_searchBack(SimpleContext_self(core)); }
void qevSnap(Quarel_Context *core, void *) { AppSimple_searchSnapToResult(SimpleContext_self(core)); }
void qevCancel(Quarel_Context *core, void *) { AppSimple_searchCancel(SimpleContext_self(core)); }
void qevGotoPage(Quarel_Context *core, void *arg) {
  SimpleLib *lib = SimpleContext_self(core);
  if (lib != nullptr && arg != nullptr) AppSimple_searchGotoPage(lib, *(int32_t *)arg);
  Pal_Mem_free(arg);
}
void qevSnapId(Quarel_Context *core, void *arg) {
  SimpleLib *lib = SimpleContext_self(core);
  if (lib != nullptr) {
    // Without a number there is no result to show. Code 0 has no case in causeOf, so the event
    // carries cause 0x10007.
    if (arg == nullptr)
      reportError(lib, 0, 2);
    else
      AppSimple_searchSnapToResultId(lib, *(int32_t *)arg);
  }
  Pal_Mem_free(arg);
}

// The result says whether the operation was queued, not whether it worked; that comes later as an
// event.
int queueStep(Quarel_Context *core, OsHooks_CustomFn fn) {
  if (core == nullptr) return 0;
  int err = OsHooks_queueCustomEventCompLock(core, fn, nullptr, nullptr);
  ignoreOom(err);
  return err == 0;
}

int queueNumber(Quarel_Context *core, OsHooks_CustomFn fn, int32_t value) {
  if (core == nullptr) return 0;
  // The number travels on the heap because the event outlives this call. The handler frees it,
  // freeQueued covers an event that is not handled, and the branch below covers a failed queueing.
  auto *n = (int32_t *)Pal_Mem_malloc(sizeof(int32_t));
  if (n == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  *n = value;
  int err = OsHooks_queueCustomEventCompLock(core, fn, n, freeQueued);
  if (err != 0) {
    ignoreOom(err);
    Pal_Mem_free(n);
  }
  return err == 0;
}

// Copies the text into a record that can cross to the core thread, so the caller may reuse its
// string on return. The last three parameters come as maximum, before, after, while the record
// stores before, after, maximum.
int queueStart(Quarel_Context *core, const char *text, int matchCase, int32_t p1, int32_t p2, int list,
               int32_t maximum, int32_t before, int32_t after) {
  if (core == nullptr || text == nullptr) return 0;
  auto *s = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
  if (s == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  int err = Uconv_toUnicode(text, &s->text, Uconv_Encoding_Utf8, core->keldaContext);
  // An empty text is refused here as well as a failed conversion, so no search is started and no
  // event follows.
  if (err != 0 || s->text == nullptr || s->text[0] == 0) {
    ignoreOom(err);
    freeStart(s);
    return 0;
  }
  *s = {s->text, matchCase, p1, p2, list, before, after, maximum};
  // From here the queue owns the record if the call succeeds; otherwise it is freed below.
  err = OsHooks_queueCustomEventCompLock(core, qevStart, s, destroyStart);
  if (err != 0) {
    ignoreOom(err);
    freeStart(s);
  }
  return err == 0;
}

} // namespace

// Gives the file-local postResult a name that can be used outside the unnamed namespace; doSearch
// hands this one to the layout.
void searchPostResult(void *user, int direction, const Layout_SearchResultInfo *info) {
  postResult(user, direction, info);
}

// Converts a whole number to 16.16 fixed point with limits: 3 becomes 196608, and 32768 would give
// 2147483648, one too many, so it becomes INT32_MAX. The product is formed in 64 bits so that the
// limits can be tested.
int32_t AppSimple_searchParameter(int32_t value) {
  int64_t v = (int64_t)value * 65536;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// A plain search: the list flag and its three numbers are 0, so no list state is made.
int QuarelSearch_start(Quarel_Context *core, const char *text, int matchCase, int32_t p1, int32_t p2) {
  return queueStart(core, text, matchCase, p1, p2, 0, 0, 0, 0);
}
int QuarelSearch_startList(Quarel_Context *core, const char *text, int matchCase, int32_t p1, int32_t p2,
                           int32_t maximum, int32_t before, int32_t after) {
  return queueStart(core, text, matchCase, p1, p2, 1, maximum, before, after);
}
int QuarelSearch_forward(Quarel_Context *core) { return queueStep(core, qevForward); }
int QuarelSearch_back(Quarel_Context *core) { return queueStep(core, qevBack); }
int QuarelSearch_snapToResult(Quarel_Context *core) { return queueStep(core, qevSnap); }
int QuarelSearch_cancel(Quarel_Context *core) { return queueStep(core, qevCancel); }
int QuarelSearch_fromPage(Quarel_Context *core, int32_t page) { return queueNumber(core, qevGotoPage, page); }
int QuarelSearch_snapToResultId(Quarel_Context *core, int32_t result) {
  return queueNumber(core, qevSnapId, result);
}

// Takes ownership of the start record and frees it on both ways out. It prepares the search
// feature on first use, resets the list state and starts the layout's search at the visible
// position.
void AppSimple_searchStart(SimpleLib *lib, SimpleSearch_Start *start) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || start == nullptr) {
    freeStart(start);
    return;
  }
  int err = 0;
  Edr *shown = shownDoc(doc);
  if (shown == nullptr) err = 0x1001;
  auto *feature = (SearchFeature *)FeatureAccess_get(lib, FeatureAccess_Search);
  // An existing feature means a search may still be running for the document, so it is stopped
  // before the new one begins.
  if (err == 0 && feature != nullptr) {
    Edr_Layout_searchStop(shown);
  } else if (err == 0 && lib->features != nullptr) {
    feature = (SearchFeature *)Pal_Mem_calloc(1, sizeof(SearchFeature));
    // The feature is put in its slot after the load handler has been added. If either part fails,
    // both are undone and the start is reported as out of memory.
    if (feature == nullptr || !Handler_add(lib, Handler_LoadEnd, searchLoaded)) {
      Handler_remove(lib, searchLoaded);
      Pal_Mem_free(feature);
      err = Error_OutOfMemory;
    } else {
      feature->docClose = AppSimple_searchDocClose;
      feature->finalise = AppSimple_searchFinalise;
      lib->features->slot[FeatureAccess_Search] = feature;
    }
  }
  // A start lets the screen move again, whatever step blocked it.
  if (doc->updatesBlocked) blockScreenUpdates(doc, 0);
  int32_t pages = 0;
  // The pages are counted before the old list state is dropped, so a document that cannot be
  // counted keeps its list.
  if (err == 0) err = Edr_Layout_countPages(shown, &pages);
  if (err == 0) {
    // Each start begins a new list or none. A plain search after a list search must clear the
    // state, or its events would still go out as list events.
    freeListState(lib);
    if (start->list) {
      auto *list = (ListState *)Pal_Mem_calloc(1, sizeof(ListState));
      if (list == nullptr) {
        err = Error_OutOfMemory;
      } else {
        *list = {start->before, start->after, start->maximum, 0};
        lib->search = list;
      }
    }
  }
  if (err == 0 && shown == doc->doc) {
    Point at = {0, 0};
    getCurrentPosition(doc, &at);
    err = Edr_Layout_searchInit(lib->ctx);
    // Takes the document out of view state 2, which resizeEnd reads as a page the user has not
    // zoomed and would fit again.
    doc->viewState = 1;
    // The list option follows the stored state, so the layout and the event numbers agree on the
    // mode.
    uint32_t options = (start->matchCase > 0 ? Layout_Search_MatchCase : 0) | (lib->search != nullptr ? Layout_Search_List : 0);
    if (err == 0)
      err = Edr_Layout_searchStart(shown, start->text, AppSimple_viewPage(doc, nullptr), at.x, at.y,
                                   AppSimple_searchParameter(start->parameter1),
                                   AppSimple_searchParameter(start->parameter2), options);
  }
  if (err != 0) reportError(lib, err, 2);
  freeStart(start);
}

void AppSimple_searchForward(SimpleLib *lib) { step(lib, 0); }
void AppSimple_searchBack(SimpleLib *lib) { step(lib, 1); }
void AppSimple_searchSnapToResult(SimpleLib *lib) { step(lib, 2); }

void AppSimple_searchSnapToResultId(SimpleLib *lib, int32_t result) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  Edr *shown = shownDoc(doc);
  Layout_SearchResultInfo info;
  memset(&info, 0, sizeof info);
  // Makes the chosen result the current one, then uses a direction 2 step to show it, so it
  // reaches the application through showResult like other results.
  int err = shown == nullptr ? 0x1001 : Edr_Layout_searchSetCurrentListResult(shown, result);
  // The fetched details are not used afterwards; the call serves to refuse an id the layout has no
  // result for.
  if (err == 0) err = Edr_Layout_searchGetResultInfo(shown, result, &info);
  if (err == 0) err = doSearch(doc, 2);
  if (err != 0) reportError(lib, err, 2);
}

void AppSimple_searchGotoPage(SimpleLib *lib, int32_t page) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  Edr *shown = shownDoc(doc);
  // The application counts pages from 1 and the layout from 0, so page 1 is passed as 0.
  int err = shown == nullptr ? 0x1001 : Edr_Layout_searchGotoPage(shown, page - 1);
  if (err != 0) reportError(lib, err, 2);
}

void AppSimple_searchCancel(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr) return;
  // Stopping comes first, with the list state dropped afterwards, so later events use the plain
  // number again.
  AppSimple_searchDocClose(doc);
  freeListState(lib);
}

void AppSimple_searchDocClose(SimpleDocument *doc) {
  if (doc == nullptr) return;
  // The screen is released before the early return below, so closing a document in the middle of a
  // step does not leave updates blocked.
  blockScreenUpdates(doc, 0);
  Edr *shown = shownDoc(doc);
  // When the view shows no document, the slot's own one is used, so its search is still stopped.
  Edr *edr = shown != nullptr ? shown : doc->doc;
  if (edr == nullptr) return;
  Edr_Layout_searchStop(edr);
  int page = AppSimple_viewPage(doc, nullptr);
  int32_t section = 0, inSection = 0;
  if (page >= 0 && Edr_Layout_getSectionAndPage(&section, &inSection, edr, page) == 0)
    ignoreOom(Edr_Layout_thumbnailUpdateRequired(edr, section, inSection, 1));
}

void AppSimple_searchFinalise(SimpleLib *lib) {
  if (lib == nullptr) return;
  freeListState(lib);
  // The load handler is taken off with the feature, so it is not called for a handle that is being
  // closed down.
  Handler_remove(lib, searchLoaded);
}

// Gives 0 when there is no current document or the view shows none.
int AppSimple_searchInProgress(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  Edr *shown = doc != nullptr ? shownDoc(doc) : nullptr;
  return shown != nullptr ? Edr_Layout_searchInProgress(shown) : 0;
}

int AppSimple_waitingForTranslation(SimpleLib *) { return 0; }

// Also reached from the worker through reportOomEvent, which is queued without an argument. A
// handle that has gone is harmless, as reportError returns on null.
void AppSimple_reportOutOfMemory(Quarel_Context *core, void *) {
  reportError(SimpleContext_self(core), Error_OutOfMemory, 2);
}
