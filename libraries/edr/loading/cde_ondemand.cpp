#include "libraries/edr/loading/cde_ondemand.h"

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_sectiontext.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/thread/pal_thread.h"


namespace {

enum { ShutDown = 51 };

// The record when doc loads on demand, else null.
CdeOnDemand *active(Edr *doc) {
  if (doc == nullptr || doc->onDemand == nullptr || !Edr_getOnDemandLoading(doc)) return nullptr;
  return (CdeOnDemand *)doc->onDemand;
}

void restart(CdeOnDemand *od) {
  Error_signalOomIfOom(Cde_loadDoc(od->context, od->doc, nullptr, nullptr, 0));
}

// Loads (want 1) or clears (want 0) one page; a page loaded without
// layOut waits for the caller's layout pass.
int load(CdeOnDemand *od, int page, int want, bool layOut = true) {
  Edr *doc = od->doc;
  int placeholder = Edr_getPlaceHolderState(doc, page);
  if ((want && !placeholder) || (!want && placeholder)) return 0;
  DocumentAgent *agent = (DocumentAgent *)Edr_getMatchedAgent(doc);
  int err = 0;
  if (want) {
    err = ReserveMem_requireBegin(od->context, 3);
    if (err == 0) {
      err = agent != nullptr && agent->translatePage != nullptr ? agent->translatePage(doc, page) : 0;
      ReserveMem_requireEnd(od->context);
      if (err == 0) err = Edr_setPlaceHolderState(doc, page, 0);
      if (err == 0 && layOut) err = Edr_DocManager_layoutOnDemand(doc);
      if (err == 0) return 0;
    } else {
      ReserveMem_requireEnd(od->context);
    }
  }
  int e = Edr_setPlaceHolderState(doc, page, 1);
  if (e == Error_OutOfMemory) Error_signalOomIfOom(e);
  e = Edr_DocManager_layoutOnDemand(doc);
  if (e == Error_OutOfMemory) Error_signalOomIfOom(e);
  if (agent != nullptr && agent->clearPage != nullptr) agent->clearPage(doc, page);
  return err;
}

void clearIgnoringOom(CdeOnDemand *od, int page) {
  int e = load(od, page, 0);
  if (e == Error_OutOfMemory) Error_signalOomIfOom(e);
}

// Under the mutex.
bool interruptionDue(CdeOnDemand *od) {
  if (od->requests != nullptr) od->reload = 1;
  return od->reload != 0;
}

struct Processor {
  CdeOnDemand *od;
  int pages;
  int first;
  int last;
  int result;
  bool stop;
  int batchFirst; // pages [batchFirst, od->nextPage) wait for one layout pass
  int batched;
  bool finding; // the agent has pages left to find
  bool gaveBack; // the first pass gave pages back: the window is kept after it
};

// Pages the first pass loads behind a reported load before one layout
// pass lays them all out: a pass (and the page events it sends) per page
// costs more than the pages themselves.
enum { BatchPages = 32 };

// Pages the first pass asks the agent to find in one go once the load is
// reported: a request waits for no more than these.
enum { FindPages = 128 };

// Records r; true when the processor must end.
void outcome(Processor *p, int r) {
  CdeOnDemand *od = p->od;
  if (r == 0) return;
  if (r == Error_OutOfMemory) {
    Pal_Thread_doMutexLock(&od->mutex);
    if (od->mode == Cde_OnDemand_FirstPass) {
      od->reload = 1;
      od->mode = Cde_OnDemand_Window;
    }
    Pal_Thread_doMutexUnlock(&od->mutex);
  }
  if (p->result == 0)
    p->result = r;
  else if (r == Error_OutOfMemory)
    Error_signalOomIfOom(r);
  if (r == ShutDown) p->stop = true;
}

bool outsideWindow(Processor *p, int page) { return page < p->first || page > p->last; }

// The first pass of an agent that can read a page again gives back the
// pages in [from, end) outside the window before their batch is laid out:
// each stays a placeholder of its own size, its content goes, and memory
// then follows the pages near the selected one rather than the page count.
// Returns the agent when it gave pages back, else null.
DocumentAgent *giveBack(Processor *p, int from, int end) {
  Edr *doc = p->od->doc;
  DocumentAgent *agent = (DocumentAgent *)Edr_getMatchedAgent(doc);
  if (agent == nullptr || !agent->givesPagesBack || agent->clearPage == nullptr) return nullptr;
  int given = 0;
  for (int page = from; page < end; page++) {
    if (!outsideWindow(p, page) || Edr_getOnDemandLoadingState(doc, page) != Cde_Page_Loading) continue;
    int e = Edr_setPlaceHolderState(doc, page, 1);
    if (e != 0) {
      Error_signalOomIfOom(e);
      continue;
    }
    Edr_setOnDemandLoadingState(doc, page, Cde_Page_NotWanted);
    given++;
  }
  if (given == 0) return nullptr;
  p->gaveBack = true;
  return agent;
}

// Lays out the pages the first pass loaded without a pass of their own;
// entered without the mutex. When the pass fails the pages go back to
// placeholders, to be loaded again.
void flush(Processor *p) {
  if (p->batched == 0) return;
  CdeOnDemand *od = p->od;
  Edr *doc = od->doc;
  Pal_Thread_doMutexLock(&od->mutex);
  int end = od->nextPage;
  Cde_onDemandWindow(od->selectedPage, od->before, od->after, p->pages, &p->first, &p->last);
  Pal_Thread_doMutexUnlock(&od->mutex);
  p->batched = 0;
  DocumentAgent *gaveBack = giveBack(p, p->batchFirst, end);
  int r = Edr_DocManager_layoutOnDemand(doc);
  for (int page = p->batchFirst; page < end; page++) {
    if (gaveBack != nullptr && Edr_getOnDemandLoadingState(doc, page) == Cde_Page_NotWanted &&
        Edr_getPlaceHolderState(doc, page))
      gaveBack->clearPage(doc, page);
    if (Edr_getOnDemandLoadingState(doc, page) != Cde_Page_Loading) continue;
    if (r == 0) {
      Edr_setOnDemandLoadingState(doc, page, Cde_Page_Loaded);
      continue;
    }
    Edr_setOnDemandLoadingState(doc, page, Cde_Page_Wanted);
    clearIgnoringOom(p->od, page);
  }
  outcome(p, r);
}

// Asks the agent for pages until the document holds wanted (or its pages
// are all found); entered without the mutex. p->pages follows.
void findPages(Processor *p, int wanted) {
  CdeOnDemand *od = p->od;
  Edr *doc = od->doc;
  DocumentAgent *agent = (DocumentAgent *)Edr_getMatchedAgent(doc);
  int more = 0, r = 0;
  if (agent != nullptr && agent->findPages != nullptr) {
    r = ReserveMem_requireBegin(od->context, 3);
    if (r == 0) r = agent->findPages(doc, wanted, &more);
    ReserveMem_requireEnd(od->context);
  }
  p->finding = r == 0 && more != 0;
  p->pages = Edr_getSectionCount(doc);
  outcome(p, r);
}

// Serves the first queued request, for page; entered without the mutex.
void serve(Processor *p, int page, int mode) {
  CdeOnDemand *od = p->od;
  if (mode == Cde_OnDemand_Window)
    for (int i = 0; i < p->pages; i++)
      if (i != page && outsideWindow(p, i)) clearIgnoringOom(od, i);
  int r = load(od, page, 1);
  bool askReload = false;
  if (mode == Cde_OnDemand_Window && r != 0) {
    if (r == Error_OutOfMemory) Error_signalOomIfOom(r);
    int cleared = 0;
    for (int i = 0; i < p->pages; i++)
      if (i != page && outsideWindow(p, i) && !Edr_getPlaceHolderState(od->doc, i)) {
        clearIgnoringOom(od, i);
        cleared++;
      }
    if (cleared > 0) {
      r = load(od, page, 1);
      askReload = true;
    } else {
      r = 0;
    }
  }
  bool notified = false;
  Pal_Thread_doMutexLock(&od->mutex);
  CdeOnDemandRequest *q = od->requests;
  if (q != nullptr && q->page == page) {
    if (od->shuttingDown) {
      od->requests = q->next;
      Pal_Mem_free(q);
    } else {
      q->notify(q->userData, q, page);
      q->done = 1;
      notified = true;
    }
  }
  if (askReload) od->reload = 1;
  Pal_Thread_doMutexUnlock(&od->mutex);
  if (notified) {
    int w = Pal_Thread_semaphoreWaitInterruptible(&od->requestDone);
    if (w == Error_OutOfMemory) Error_signalOomIfOom(w);
  }
  outcome(p, r);
}

// Walks the window order from position k; 0 at the end or an
// interruption (*interrupted), else the failing load's result with *failed
// at its position.
int walk(Processor *p, int k, int *failed, bool *interrupted) {
  CdeOnDemand *od = p->od;
  Edr *doc = od->doc;
  *interrupted = false;
  for (; k < 2 * p->pages; k++) {
    int u = Cde_onDemandOrderPage(od->selectedPage, p->first, p->last, k);
    if (u >= 0) {
      if (Edr_getOnDemandLoadingState(doc, u) == Cde_Page_Wanted) Edr_setOnDemandLoadingState(doc, u, Cde_Page_Loading);
      int r = load(od, u, 1);
      if (Edr_getOnDemandLoadingState(doc, u) == Cde_Page_Loading) {
        if (r != 0) {
          Edr_setOnDemandLoadingState(doc, u, Cde_Page_Wanted);
          *failed = k;
          return r;
        }
        Edr_setOnDemandLoadingState(doc, u, Cde_Page_Loaded);
      } else if (r != 0) {
        *failed = k;
        return r;
      }
    }
    Pal_Thread_doMutexLock(&od->mutex);
    bool due = interruptionDue(od);
    Pal_Thread_doMutexUnlock(&od->mutex);
    if (due) {
      *interrupted = true;
      return 0;
    }
  }
  return 0;
}

void windowPass(Processor *p, int mode) {
  CdeOnDemand *od = p->od;
  Edr *doc = od->doc;
  if (od->statesSet == 0) {
    od->statesSet = 1;
    for (int i = 0; i < p->pages; i++)
      if (Edr_getOnDemandLoadingState(doc, i) == Cde_Page_Parked) Edr_setOnDemandLoadingState(doc, i, 0);
  }
  for (int i = 0; i < p->pages; i++) {
    if (outsideWindow(p, i)) {
      if (mode == Cde_OnDemand_Window) {
        clearIgnoringOom(od, i);
        Edr_setOnDemandLoadingState(doc, i, Cde_Page_NotWanted);
      }
    } else if (Edr_getOnDemandLoadingState(doc, i) != Cde_Page_Loaded) {
      Edr_setOnDemandLoadingState(doc, i, Cde_Page_Wanted);
    }
  }
  int failed = 0;
  bool interrupted = false;
  int r = walk(p, 0, &failed, &interrupted);
  if (r == 0) return;
  if (mode != Cde_OnDemand_Window) {
    outcome(p, r);
    return;
  }
  if (r == Error_OutOfMemory) Error_signalOomIfOom(r);
  int cleared = 0;
  for (int k = failed + 1; k < 2 * p->pages; k++) {
    int u = Cde_onDemandOrderPage(od->selectedPage, p->first, p->last, k);
    if (u < 0) continue;
    Edr_setOnDemandLoadingState(doc, u, Cde_Page_Wanted);
    if (!Edr_getPlaceHolderState(doc, u)) {
      clearIgnoringOom(od, u);
      cleared++;
    }
  }
  if (cleared == 0) return;
  r = walk(p, failed, &failed, &interrupted);
  if (r != 0) outcome(p, r);
}

int stopProcessor(Processor *p) {
  CdeOnDemand *od = p->od;
  if (od->statesSet == 1) {
    for (int i = 0; i < p->pages; i++)
      if (Edr_getOnDemandLoadingState(od->doc, i) != Cde_Page_Loaded)
        Edr_setOnDemandLoadingState(od->doc, i, Cde_Page_Parked);
    od->statesSet = 0;
  }
  int result = p->result;
  if (result == Error_OutOfMemory) {
    Error_signalOomIfOom(result);
    result = 0;
  }
  return result;
}

} // namespace

void Cde_onDemandWindow(int selected, int before, int after, int pages, int *first, int *last) {
  *first = selected - before < 0 ? 0 : selected - before;
  *last = selected + after;
  if (*last > pages - 1) *last = pages - 1;
}

int Cde_onDemandOrderPage(int selected, int first, int last, int k) {
  int page = k % 2 == 0 ? selected - k / 2 : selected + 1 + (k - 1) / 2;
  return page < first || page > last ? -1 : page;
}

int Cde_onDemandCreate(Edr *doc) {
  CdeOnDemand *od = (CdeOnDemand *)Pal_Mem_calloc(1, sizeof(CdeOnDemand));
  if (od == nullptr) return Error_OutOfMemory;
  Kelda_Context *ctx = doc->context;
  od->doc = doc;
  od->context = ctx;
  int err = Pal_Thread_mutexInit(ctx, &od->mutex);
  if (err != 0) {
    Pal_Mem_free(od);
    return err;
  }
  err = Pal_Thread_semaphoreInit(ctx, &od->requestDone, 0, 1);
  if (err != 0) {
    Pal_Thread_doMutexDestroy(&od->mutex);
    Pal_Mem_free(od);
    return err;
  }
  Cde *cde = ctx != nullptr ? Edr_slot(ctx)->cde : nullptr;
  if (cde != nullptr) {
    od->before = cde->onDemandBefore;
    od->after = cde->onDemandAfter;
  }
  od->reload = 1;
  Edr_setCdeOnDemandData(doc, od);
  return 0;
}

void Cde_onDemandShutdownCallbacks(Edr *doc) {
  if (doc == nullptr || doc->onDemand == nullptr) return;
  CdeOnDemand *od = (CdeOnDemand *)doc->onDemand;
  Pal_Thread_doMutexLock(&od->mutex);
  od->shuttingDown = 1;
  Pal_Thread_doMutexUnlock(&od->mutex);
}

void Cde_onDemandDestroy(Edr *doc) {
  if (doc == nullptr || doc->onDemand == nullptr) return;
  CdeOnDemand *od = (CdeOnDemand *)doc->onDemand;
  while (od->requests != nullptr) {
    CdeOnDemandRequest *next = od->requests->next;
    Pal_Mem_free(od->requests);
    od->requests = next;
  }
  Pal_Thread_semaphoreDestroy(&od->requestDone);
  Pal_Thread_doMutexDestroy(&od->mutex);
  Pal_Mem_free(od);
  Edr_setCdeOnDemandData(doc, nullptr);
}

void Edr_setCdeOnDemandData(Edr *doc, CdeOnDemand *data) { doc->onDemand = data; }
CdeOnDemand *Edr_getCdeOnDemandData(Edr *doc) { return doc == nullptr ? nullptr : (CdeOnDemand *)doc->onDemand; }

CdeOnDemand *Cde_onDemandAssertShuttingDownTrue(Edr *doc) { return Edr_getCdeOnDemandData(doc); }

int Cde_getSelectedPage(Edr *doc) {
  CdeOnDemand *od = active(doc);
  if (od == nullptr) return 0;
  Pal_Thread_doMutexLock(&od->mutex);
  int page = od->selectedPage;
  Pal_Thread_doMutexUnlock(&od->mutex);
  return page;
}

int Cde_onDemandClaimLoadReport(Edr *doc) {
  CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
  if (od == nullptr) return 1;
  Pal_Thread_doMutexLock(&od->mutex);
  int claimed = od->loadReported ? 0 : 1;
  od->loadReported = 1;
  Pal_Thread_doMutexUnlock(&od->mutex);
  return claimed;
}

int Cde_onDemandLoadReported(Edr *doc) {
  CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
  return od != nullptr && od->loadReported;
}

int Cde_getOnDemandMode(Edr *doc) {
  CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
  if (od == nullptr) return 0;
  Pal_Thread_doMutexLock(&od->mutex);
  int mode = od->mode;
  Pal_Thread_doMutexUnlock(&od->mutex);
  return mode;
}

void Cde_setPageOnDemandDefaultParams(Kelda_Context *ctx, int before, int after) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) return;
  Edr_slot(ctx)->cde->onDemandBefore = before;
  Edr_slot(ctx)->cde->onDemandAfter = after;
}

void Cde_setPageOnDemandParams(Edr *doc, int before, int after) {
  CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
  if (od == nullptr) return;
  Pal_Thread_doMutexLock(&od->mutex);
  if (od->before == before && od->after == after) {
    Pal_Thread_doMutexUnlock(&od->mutex);
    return;
  }
  od->before = before;
  od->after = after;
  bool go = Edr_getOnDemandLoading(doc) && od->mode != Cde_OnDemand_Finished;
  if (go) od->reload = 1;
  Pal_Thread_doMutexUnlock(&od->mutex);
  if (go) restart(od);
}

void Cde_setPage(Edr *doc, int page) {
  CdeOnDemand *od = active(doc);
  if (od != nullptr) {
    Pal_Thread_doMutexLock(&od->mutex);
    bool changed = page != od->selectedPage;
    if (changed) {
      od->selectedPage = page;
      if (od->mode != Cde_OnDemand_Finished) od->reload = 1;
    }
    Pal_Thread_doMutexUnlock(&od->mutex);
    if (changed) restart(od);
  }
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  if (hooks != nullptr) Error_signalOomIfOom(hooks->visualUpdateThumbnailsForPage(doc, page));
}

int Cde_requestPageBegin(Edr *doc, Cde_PageNotifyFn notify, void *userData, int page,
                         CdeOnDemandRequest **request, int *pending) {
  if (request != nullptr) *request = nullptr;
  if (pending != nullptr) *pending = 0;
  CdeOnDemand *od = active(doc);
  if (od == nullptr || request == nullptr || pending == nullptr || notify == nullptr) return 0;
  if (Cde_getOnDemandMode(doc) == Cde_OnDemand_Finished) return 0;
  CdeOnDemandRequest *q = (CdeOnDemandRequest *)Pal_Mem_calloc(1, sizeof(CdeOnDemandRequest));
  if (q == nullptr) return Error_OutOfMemory;
  q->page = page;
  q->notify = notify;
  q->userData = userData;
  *pending = 1;
  Pal_Thread_doMutexLock(&od->mutex);
  CdeOnDemandRequest **link = &od->requests;
  bool wasEmpty = *link == nullptr;
  while (*link != nullptr) link = &(*link)->next;
  *link = q;
  Pal_Thread_doMutexUnlock(&od->mutex);
  *request = q;
  if (wasEmpty) restart(od);
  return 0;
}

void Cde_requestPageEnd(Edr *doc, CdeOnDemandRequest *request) {
  if (request == nullptr) return;
  CdeOnDemand *od = active(doc);
  if (od == nullptr) return;
  Pal_Thread_doMutexLock(&od->mutex);
  bool signal = false;
  for (CdeOnDemandRequest **link = &od->requests; *link != nullptr; link = &(*link)->next) {
    if (*link != request) continue;
    signal = link == &od->requests && request->done != 0;
    *link = request->next;
    Pal_Mem_free(request);
    break;
  }
  Pal_Thread_doMutexUnlock(&od->mutex);
  if (signal) Pal_Thread_semaphoreSignal(&od->requestDone);
}

int Cde_onDemandProcess(Edr *doc) {
  CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
  if (od == nullptr || Edr_getAgentContext(doc) == nullptr) return 0;
  Processor p = {};
  p.od = od;
  p.pages = Edr_getSectionCount(doc);
  DocumentAgent *agent = (DocumentAgent *)Edr_getMatchedAgent(doc);
  p.finding = agent != nullptr && agent->findPages != nullptr;
  while (!p.stop) {
    Pal_Thread_doMutexLock(&od->mutex);
    // The pages of the window are found before it is served.
    int windowEnd = od->selectedPage + (od->after > 0 ? od->after : 0) + 1;
    if (p.finding && p.pages < windowEnd) {
      Pal_Thread_doMutexUnlock(&od->mutex);
      findPages(&p, windowEnd);
      continue;
    }
    Cde_onDemandWindow(od->selectedPage, od->before, od->after, p.pages, &p.first, &p.last);
    int mode = od->mode;
    if (mode == Cde_OnDemand_Finished) break;
    if (p.batched > 0 && (od->requests != nullptr || od->reload || od->nextPage >= p.pages || p.batched >= BatchPages)) {
      // A request or a window is served over laid-out pages only.
      Pal_Thread_doMutexUnlock(&od->mutex);
      flush(&p);
      continue;
    }
    if (od->requests != nullptr) {
      int page = od->requests->page;
      Pal_Thread_doMutexUnlock(&od->mutex);
      serve(&p, page, mode);
      continue;
    }
    if (od->reload) {
      od->reload = 0;
      Pal_Thread_doMutexUnlock(&od->mutex);
      windowPass(&p, mode);
      continue;
    }
    if (mode == Cde_OnDemand_Window && !p.finding) break;
    if (mode == Cde_OnDemand_FirstPass && !od->loadReported) {
      // The window is in and nothing waits: the document is ready to be
      // used, and the rest of the first pass goes on behind it.
      od->loadReported = 1;
      Pal_Thread_doMutexUnlock(&od->mutex);
      Error_signalOomIfOom(Edr_Event_dispatchInfoActual(od->context, 9, doc, 0));
      continue;
    }
    if (p.finding) {
      // The rest of the pages are found before any is loaded behind the
      // load: the page count is whole soon after the first page shows.
      Pal_Thread_doMutexUnlock(&od->mutex);
      findPages(&p, p.pages + FindPages);
      continue;
    }
    if (mode == Cde_OnDemand_Window) break;
    if (od->nextPage >= p.pages) {
      // Pages given back are read again as the window comes to them.
      od->mode = p.gaveBack ? Cde_OnDemand_Window : Cde_OnDemand_Finished;
      break;
    }
    int page = od->nextPage++;
    Pal_Thread_doMutexUnlock(&od->mutex);
    if (Edr_getOnDemandLoadingState(doc, page) != Cde_Page_Loaded) {
      Edr_setOnDemandLoadingState(doc, page, Cde_Page_Wanted);
      Edr_setOnDemandLoadingState(doc, page, Cde_Page_Loading);
    }
    // Behind a reported load the pages are laid out in batches.
    bool batch = od->loadReported != 0;
    if (batch && p.batched == 0) p.batchFirst = page;
    int r = load(od, page, 1, !batch);
    if (Edr_getOnDemandLoadingState(doc, page) == Cde_Page_Loading) {
      if (r == 0) {
        if (batch)
          p.batched++;
        else
          Edr_setOnDemandLoadingState(doc, page, Cde_Page_Loaded);
        continue;
      }
      Edr_setOnDemandLoadingState(doc, page, Cde_Page_Wanted);
    }
    outcome(&p, r);
  }
  if (p.stop) flush(&p);
  if (!p.stop) {
    // Finish: entered with the mutex held.
    Edr_clearDaActive(doc);
    Pal_Thread_doMutexUnlock(&od->mutex);
  }
  return stopProcessor(&p);
}
