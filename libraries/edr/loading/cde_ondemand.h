// Page-on-demand loading of a document. An agent that translates page by
// page leaves every page as a placeholder; the translation run then becomes
// the page processor, which loads pages in a useful order on the
// document's job, answers page requests from renderers, and, when memory
// runs short, keeps only a window of pages around the selected page.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

typedef struct CdeOnDemandRequest CdeOnDemandRequest;

// Called on the processor's job with the on-demand mutex held once the page
// is loaded (or failed to load); must return at once and must not call the
// operations of this module.
typedef void (*Cde_PageNotifyFn)(void *userData, CdeOnDemandRequest *request, int page);

struct CdeOnDemandRequest {
  int done; // 1 once the requester has been notified
  int page;
  Cde_PageNotifyFn notify;
  void *userData;
  CdeOnDemandRequest *next;
};

// Modes of the processor.
enum { Cde_OnDemand_FirstPass = 0, Cde_OnDemand_Finished = 1, Cde_OnDemand_Window = 2 };
// Page states kept in the document.
enum {
  Cde_Page_NotWanted = 0,
  Cde_Page_Wanted = 1,
  Cde_Page_Loading = 2,
  Cde_Page_Loaded = 3,
  Cde_Page_Parked = 4
};

// One per document; every field after the semaphore is guarded by mutex.
typedef struct CdeOnDemand CdeOnDemand;
struct CdeOnDemand {
  Edr *doc;
  Kelda_Context *context;
  Pal_Thread_Mutex mutex;
  Pal_Thread_Semaphore requestDone;
  int mode; // Cde_OnDemand_*
  int statesSet;
  int shuttingDown;
  int nextPage;
  int selectedPage;
  int before;
  int after;
  int reload; // restart the window pass
  int loadReported; // the document's load was reported done
  CdeOnDemandRequest *requests;
};

// Creates the document's record: 0, 1 (out of memory) or the mutex or
// semaphore error.
int Cde_onDemandCreate(Edr *doc);
// Marks the record as shutting down: queued requests are then dropped
// without notification.
void Cde_onDemandShutdownCallbacks(Edr *doc);
void Cde_onDemandDestroy(Edr *doc);
// The document's page-on-demand state; no lock.
void Edr_setCdeOnDemandData(Edr *doc, CdeOnDemand *data);
CdeOnDemand *Edr_getCdeOnDemandData(Edr *doc);
CdeOnDemand *Cde_onDemandAssertShuttingDownTrue(Edr *doc);

// selectedPage; 0 when the document does not load on demand.
int Cde_getSelectedPage(Edr *doc);
// The mode; 0 without a record.
int Cde_getOnDemandMode(Edr *doc);
// Defaults of the window for documents created later.
void Cde_setPageOnDemandDefaultParams(Kelda_Context *ctx, int before, int after);
void Cde_setPageOnDemandParams(Edr *doc, int before, int after);
// Selects a page: the processor reloads its window around it.
void Cde_setPage(Edr *doc, int page);

// Asks for a page to be loaded before it is rendered. Both outputs start
// null/0. When the document does not load on demand or every page is
// loaded, gives 0 with no request: render at once. Otherwise queues a
// request, sets *pending to 1 and gives it back; notify is called once the
// page is ready, and the requester must then end the request with
// Cde_requestPageEnd (the processor waits for it). 0 or 1 (out of memory).
int Cde_requestPageBegin(Edr *doc, Cde_PageNotifyFn notify, void *userData, int page,
                         CdeOnDemandRequest **request, int *pending);
// Ends and frees a request, notified or not. Nothing for null.
void Cde_requestPageEnd(Edr *doc, CdeOnDemandRequest *request);

// Serves page requests of an on-demand document until it finishes or is
// shut down; the first error met (out of memory is reported as 0). In the
// first pass the document's load is reported done (info 9) as soon as the
// window around the selected page is loaded and no request waits: the
// other pages are then loaded behind it, on the same job. An agent with
// findPages may leave pages to find: those of the window are found before
// it is loaded, the rest behind the reported load before any other page
// is loaded.
int Cde_onDemandProcess(Edr *doc);
// Claims the report of the load's end: 1 when the caller is to send it (a
// document without a record always), 0 when it was sent already. A load
// that has been reported stays reported.
int Cde_onDemandClaimLoadReport(Edr *doc);
// 1 once the load of an on-demand document was reported done; no lock.
int Cde_onDemandLoadReported(Edr *doc);

// The window [*first, *last] around selected for a document of pages
// pages, and the page at position k of the window order (selected, +1, -1,
// +2, ...), or -1 when that position falls outside the window.
void Cde_onDemandWindow(int selected, int before, int after, int pages, int *first, int *last);
int Cde_onDemandOrderPage(int selected, int first, int last, int k);
