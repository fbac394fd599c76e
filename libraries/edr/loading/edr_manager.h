// The document manager: a small state machine per document that decides
// when the document is laid out and when its load is complete.
//
// Changes never lay the document out themselves: they call
// Edr_notifyDocManager, which arms a one-shot layout timer. When it fires,
// information event 27 reaches the manager's event handler, which starts a
// job "Edr_manager" on the worker pool; the job applies the update queue,
// purges unattached objects nobody holds, and lays the document out under
// the read lock (or re-lays out single pages after an edit). Progress is
// reported as information events 10-14, 34; loading completes with exactly
// one event 15 (or 16 after a failure or a stop) per load.
//
// The manager also keeps the document's list of further jobs, stopped when
// the document goes.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Layout_RestartRequest;
struct Layout_Mutation;

// Called by Edr_create once managerMutex exists; 0 or an error (1 when out
// of memory), with nothing left made.
int Edr_initialiseDocManager(Edr *doc);
// Stops the manager: no later request or event is acted on. A second call
// does nothing.
void Edr_finaliseDocManager(Edr *doc);
// Sends the edited notice of the document's present edited flag (event 41
// or 42). One that is refused is owed: sent again from a one-shot timer a
// little later, as often as it is refused, or, when no timer can be had
// either, at the end of the next layout pass or the next change of the
// flag. 0 or the dispatch's error.
int Edr_DocManager_sendEditedNotice(Edr *doc);
// 1 when an edited notice is owed (and takes it on), else 0.
int Edr_DocManager_editedNoticeDue(Edr *doc);
// The document changed; 0 or the error of arming the timer. Callers hold
// the document write lock or no lock.
int Edr_notifyDocManager(Edr *doc);
// Runs the pending pass now instead of waiting for the timer.
void Edr_doPendingLayout(Edr *doc);
// Runs the pending pass and waits for it: the wait's error (51), else the
// pass's error, else 0.
int Edr_DocManager_layoutOnDemand(Edr *doc);
// Asks for one laid-out page (section, page) to be laid out again from its
// recorded start, soon, when the manager is idle: 1 when the request was
// queued, 0 when it was not (a pass is pending or running, the queue is
// full, the manager stopped); the caller asks again later then. Callers
// may hold the document and visual-data locks.
int Edr_DocManager_requestPageLayout(Edr *doc, int32_t section, int32_t page);
// Lays the page (section, page) out again now, in the caller's thread, as a
// queued request would (from its start or that of a page a few before it).
// The caller holds neither of the document's locks. 0, or 1 when the layout
// failed or could not begin.
int Edr_DocManager_layOutPageNow(Edr *doc, int32_t section, int32_t page);
// As Edr_DocManager_layOutPageNow, the same layout going on to lastPage of
// the section (when later than page): the pages between cost one walk.
int Edr_DocManager_layOutPagesNow(Edr *doc, int32_t section, int32_t page, int32_t lastPage);

// 1 while the document manager has work of the document before it: a
// layout pass due (not one left for a request of a document laid out on
// demand) or running (a background pass over later pages included), a
// page asked to be laid out again, or the display drawing the document; 0
// when it has none (or has stopped, or the load failed). Whether the load
// itself has ended is the loader's to say. Takes the manager's mutex.
int Edr_DocManager_working(Edr *doc);

// Nest around the use of a laid-out page so the layout timer does not fire
// meanwhile; 0.
int Edr_pauseLayoutTimer(Edr *doc);
void Edr_resumeLayoutTimer(Edr *doc);
// The pauses in force.
int32_t Edr_layoutTimerPauses(Edr *doc);

// Bracket a user edit: the page holding the selection is re-laid out alone
// at the next pass (with the "IncrementalLayout" setting).
void Edr_beginAtomicUpdate(Edr *doc);
void Edr_endAtomicUpdate(Edr *doc);


// Outstanding activities (the load itself, translation runs, image loads,
// frames). When the count reaches 0 the load is complete.
void Edr_DocManager_activityStarted(Edr *doc);
void Edr_DocManager_activityCompleted(Edr *doc);
// Called at destruction: settles a load still outstanding.
void Edr_DocManager_activityFinalise(Edr *doc);
// Called by the running pass, on the manager's job, once it has handed over
// the pages the load shows first and goes on only with pages after them: a
// load whose reading has ended is reported complete now (once its displays
// are drawn), and the rest of its pass gives way to every other job until
// the pass ends. Nothing outside such a pass, or once called in it.
void Edr_DocManager_shownFirstPages(Edr *doc);
void Edr_DocManager_loadingFailed(Edr *doc);
// A new translation run owes a completion event again.
void Edr_DocManager_resetState(Edr *doc);

// Running animations: the first start sends event 22, the last end 23 (not
// while the document is dying). 0 or the dispatch's result.
int Edr_DocManager_animationStarted(Edr *doc);
int Edr_DocManager_animationCompleted(Edr *doc);
void Edr_DocManager_setAnimatedContent(Edr *doc, int32_t flags);
int32_t Edr_DocManager_getAnimatedContent(Edr *doc);

// A one-shot handler called after the first run whose first page's size
// differs from width x height.
typedef void (*Edr_DocManager_NotifyFn)(Edr *doc);
void Edr_DocManager_setNotifyHandler(Edr *doc, Edr_DocManager_NotifyFn fn, int32_t width, int32_t height);

// A laid-out page whose content changed, or (givenBack 1) one that gave
// its content back and is asked for again.
typedef struct Layout_Mutation {
  int32_t section;
  int32_t page;
  int32_t lastPage; // a later page of the section the layout goes on to, else 0
  int32_t givenBack;
  int32_t edited; // the page of an edit: its layout may go on past it (Layout_Mutation_apply)
} Layout_Mutation;

// The layout functions the manager drives. By default those of the layout
// module, which the engine's hooks give (Edr_Hooks::layout); a test may put
// its own in (null restores the defaults).
typedef struct Edr_DocManager_LayoutFns {
  int (*walk)(Edr *doc, const struct Layout_RestartRequest *request);
  // 4 done, 1 not done; 4 | 8 for an edited page whose layout holds every
  // change noted in the document (no pass need follow it).
  int (*applyMutation)(Edr *doc, const struct Layout_Mutation *mutation);
  void (*releaseMutation)(Edr *doc);
  int (*isLaidOut)(Edr *doc);
  int (*pruneSections)(Edr *doc, int32_t section);
  // Once the document's load has ended (its loading-complete event sent),
  // and after each successful pass over the whole document from then on:
  // layout lets go of what it need not keep. May be null.
  void (*settle)(Edr *doc);
} Edr_DocManager_LayoutFns;
// Test seam: the documents of ctx's engine are laid out by fns (null: the
// engine's own again); other engines are untouched. 0, or Error_OutOfMemory.
int Edr_DocManager_setLayoutFns(struct Kelda_Context *ctx, const Edr_DocManager_LayoutFns *fns);

/* ---- the document's jobs ------------------------------------------------------------ */

typedef void (*Edr_ThreadFn)(void *item);
// One job of the document; the job function receives the item.
typedef struct Edr_ThreadItem {
  struct Worker *job;
  int32_t key;
  void *userData;
} Edr_ThreadItem;

int Edr_ThreadManager_init(Edr *doc);
// Starts function(item) as a job of the document. 0x60A on a closing
// document, 1, the lock's or the pool's error.
int Edr_ThreadManager_create(Edr *doc, int32_t key, int priority, Edr_ThreadFn function, void *userData,
                             Edr_ThreadFn cleanup, unsigned minimumStack);
// Takes item off the list and detaches its job; 0 or the lock's error.
int Edr_ThreadManager_detach(Edr *doc, Edr_ThreadItem *item);
// Stops and joins every job of that key; 0 or the lock's error.
int Edr_ThreadManager_destroy(Edr *doc, int32_t key);
int32_t Edr_ThreadManager_count(Edr *doc);
// Stops and joins every job.
void Edr_ThreadManager_shutdown(Edr *doc);
void Edr_ThreadManager_finalise(Edr *doc);
