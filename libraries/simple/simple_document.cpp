// Document slots and the pending-load machine.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dispatcher/dispatcher.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/os_hooks.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/docview/visual_search.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/url.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// The pair lives on this stack frame and b is sometimes a string the caller frees straight after,
// so a receiver must take what it needs before the event returns.
void docInfo(SimpleLib *lib, int code, intptr_t a, intptr_t b) {
  intptr_t data[2] = {a, b};
  OsHooks_sendInfoEvent(lib->core, code, data);
}

// Only an out-of-memory result is noted; any other error passed here is dropped without a trace,
// so use it where the caller can carry on regardless.
void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The root handle is given back while its document still exists, then the document goes. Both of
// the caller's variables end null, so a second call does nothing.
void releaseEdr(Edr **doc, Edr_Obj *root) {
  if (*doc != nullptr) {
    if (*root != nullptr) Edr_Obj_releaseHandle(*doc, *root);
    Kelda_documentDestroy(*doc);
  }
  *doc = nullptr;
  *root = nullptr;
}

// Resets what belongs to one shown document. It leaves the load state, the queue and the URLs
// alone, because swapDocuments calls it in the middle of a load.
void setupDefaultValues(SimpleDocument *doc) {
  doc->viewState = 0;
  doc->interaction = 0;
  doc->panOpState = doc->zoomOpState = 2;
  doc->progress = -1;
  doc->networkStage = -1;
  doc->panLimitValue = doc->panLimitFlag = 0;
  doc->pagesKnown = 0;
  doc->zoomLimitState = 0x10002;
  doc->minZoom = doc->maxZoom = 0;
  doc->initialZoom = 0;
  doc->fileType = 0;
  doc->contentValue = 0;
  doc->docMode = 0x10002;
  // A negative page means none is known yet; the continuous-scrolling checks return early while
  // currentPage is below 0.
  doc->currentPage = doc->pageCount = -1;
  doc->pageAdjustment = 0;
  doc->load->flags &= ~(uint32_t)SimpleDoc_ResetMask;
}

// Gives the slot a fresh blank document. doc->doc is set only after every step has worked, so
// after a failure it stays null and SimpleDocument_checkEdr tries again at the next load.
int setupEmptyDocument(SimpleDocument *doc) {
  SimpleLib *lib = doc->owner;
  setupDefaultValues(doc);
  doc->progress = doc->networkStage = -1;
  // These pointers are dropped, not released, so the slot must hold no document here: create
  // starts from zeroed memory, close runs destroyEdr first, and checkEdr calls only when doc->doc
  // is null.
  doc->doc = nullptr;
  doc->root = nullptr;
  doc->contentValue = 0;
  doc->load->flags &= ~(uint32_t)(SimpleDoc_Loading | SimpleDoc_Redirected);
  SimpleDocument_setDefaultFlagPanToPage(doc);
  Edr *edr = nullptr;
  Edr_Obj root = nullptr;
  int err = Kelda_documentCreate(lib->ctx, &edr, &root);
  // A call that reports success but leaves either result null is treated as out of memory, so
  // later steps can rely on both.
  if (err == 0 && (edr == nullptr || root == nullptr)) err = Error_OutOfMemory;
  if (err == 0 && lib->config.autoDisplay == 0) err = Edr_disableAutoDisplay(edr);
  if (err == 0) err = DocTracker_setMainEdr(lib->tracker, doc->viewKey, edr);
  if (err != 0) {
    releaseEdr(&edr, &root);
    return err;
  }
  doc->doc = edr;
  doc->root = root;
  return 0;
}

// Drops the load that has not replaced the shown document yet and leaves the slot idle. Without a
// pending document it returns at once and leaves state and flags untouched.
void cancelNewDoc(SimpleDocument *doc) {
  SimpleDocument_Load *l = doc->load;
  if (l->pendingDoc == nullptr) return;
  // The tracker lets go of the pending entry before the document behind it is destroyed.
  DocTracker_cancelPending(doc->owner->tracker, doc->viewKey);
  releaseEdr(&l->pendingDoc, &l->pendingRoot);
  Url_destroy(l->pendingUrl);
  l->pendingUrl = nullptr;
  l->state = SimpleLoad_Idle;
  l->flags &= ~(uint32_t)SimpleDoc_Busy;
}

// The continuous-scrolling mode hears its view closed and reopened.
void contScrollClose(SimpleDocument *doc) {
  ContScroll_Ops *cs = ContScroll_ops(doc->owner);
  if (cs != nullptr && cs->closeDoc != nullptr) cs->closeDoc(doc);
}
void contScrollReopen(SimpleDocument *doc) {
  ContScroll_Ops *cs = ContScroll_ops(doc->owner);
  if (cs != nullptr && cs->reopenDoc != nullptr) cs->reopenDoc(doc);
}

// Takes the shown document and any pending one out of the slot, but keeps the view object and the
// load record, so the slot can be filled again.
void destroyEdr(SimpleDocument *doc) {
  // The view and the scrolling mode are closed first, while the document they show still exists.
  CommonDocView_close(doc->load->view);
  contScrollClose(doc);
  if (doc->doc != nullptr) {
    ignoreOom(Edr_cancelSave(doc->doc));
    // The search data hangs on the document, so it has to go before releaseEdr clears the pointer.
    Edr_Layout_searchDestroy(doc->doc);
    releaseEdr(&doc->doc, &doc->root);
  }
  doc->progress = doc->networkStage = -1;
  cancelNewDoc(doc);
}

// Answers the held confirmation: 1 lets the translation go on.
void signalTranslationThread(SimpleDocument *doc, int goOn) {
  SimpleDocument_Load *l = doc->load;
  if (l->heldConfirm == nullptr) return;
  SimpleLib *lib = doc->owner;
  // The render buffer is made ready before the answer is given. If it can't be had, that is only
  // noted and the answer still goes out, so the translation is not left without one.
  if (Cde_extendedRenderBufferInUse(lib->ctx)) {
    // Allocated at the first need and kept on the library object, so later confirmations reuse it.
    if (lib->extendedRenderBuffer == nullptr) lib->extendedRenderBuffer = Pal_Mem_malloc(102400);
    if (lib->extendedRenderBuffer == nullptr) Error_setIgnoreErrOom();
  } else if (lib->ctx->reserveMem == nullptr) {
    ignoreOom(AppSimple_createRenderBuffer(lib));
  }
  auto *confirm = (ConfirmEvent *)l->heldConfirm->payload;
  // The answer is written through a pointer carried in the event's payload, so this must come
  // before the event is destroyed.
  if (confirm != nullptr && confirm->answer != nullptr) *confirm->answer = goOn;
  Event_destroyEvent(l->heldConfirm);
  l->heldConfirm = nullptr;
}

// State and busy flag change together. In this machine idle is the one state set with busy 0;
// stopping, pending, swapping and cancelling all count as busy.
void setBusy(SimpleDocument *doc, int state, int busy) {
  doc->load->state = state;
  if (busy)
    doc->load->flags |= SimpleDoc_Busy;
  else
    doc->load->flags &= ~(uint32_t)SimpleDoc_Busy;
}

// Starts the queued load: a new document, pending in the tracker, whose
// translation starts at once.
int loadQueuedUrl(SimpleDocument *doc) {
  SimpleLib *lib = doc->owner;
  SimpleDocument_Load *l = doc->load;
  // Set before anything else so that SimpleDocument_getUrl, if asked by a load-started handler,
  // answers with the pending URL and not that of the document still shown.
  setBusy(doc, SimpleLoad_Pending, 1);
  if (!l->queued || l->queuedUrl == nullptr) return 0;
  // The queue is emptied before the first call that can fail. From here the local url owns the
  // address until it is handed to pendingUrl.
  l->queued = 0;
  Url *url = l->queuedUrl;
  l->queuedUrl = nullptr;
  Edr *edr = nullptr;
  Edr_Obj root = nullptr;
  Url *copy = nullptr;
  bool pending = false;
  int err = Kelda_documentCreate(lib->ctx, &edr, &root);
  if (err == 0 && (edr == nullptr || root == nullptr)) err = Error_OutOfMemory;
  if (err == 0 && lib->config.autoDisplay == 0) err = Edr_disableAutoDisplay(edr);
  if (err == 0) err = DocTracker_setPending(lib->tracker, doc->viewKey, edr);
  if (err == 0) {
    pending = true;
    // Two URLs are needed: the slot keeps the original as pendingUrl, and the copy is given away
    // to the dispatcher.
    copy = Url_copy(url);
    if (copy == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    // The slot's pending fields are filled before the handlers run and the translation starts, so
    // events raised by either find the new document.
    l->pendingDoc = edr;
    l->pendingRoot = root;
    l->pendingUrl = url;
    url = nullptr;
    l->flags |= SimpleDoc_Loading;
    l->flags &= ~(uint32_t)SimpleDoc_Redirected;
    doc->contentValue = 0;
    doc->progress = doc->networkStage = -1;
    if (Files_slot(lib->ctx)->fsNetwork != nullptr) ignoreOom(Fs_HttpFss_reenableLoading(lib->ctx));
    Handler_call(lib, Handler_LoadStarted, nullptr);
    err = Dispatcher_translateDocument(lib->ctx, edr, root, copy, nullptr, l->queuedLoadFlags);
    // Cleared before err is looked at: the copy belongs to the dispatcher whether or not the
    // translation started, and the cleanup below must not destroy it again.
    copy = nullptr;
  }
  if (err != 0) {
    // Once the slot's pointers are cleared, the local edr is the one left to release, so the
    // document is destroyed once. If url had moved to pendingUrl it is null by now, and the later
    // Url_destroy has nothing to free.
    if (l->pendingDoc == edr) {
      l->pendingDoc = nullptr;
      l->pendingRoot = nullptr;
      Url_destroy(l->pendingUrl);
      l->pendingUrl = nullptr;
    }
    // Only a document the tracker accepted is cancelled there; a failure before setPending leaves
    // nothing to undo.
    if (pending) DocTracker_cancelPending(lib->tracker, doc->viewKey);
    releaseEdr(&edr, &root);
    Url_destroy(url);
    Url_destroy(copy);
    l->flags &= ~(uint32_t)SimpleDoc_Loading;
    SimpleLib_sendLoadFailed(lib, SimpleDocument_toQuarelView(doc), err);
    setBusy(doc, SimpleLoad_Idle, 0);
    l->queued = 0;
  }
  return err;
}

// The pending document replaces the shown one; the translation thread
// waits until the old document is gone.
void swapDocuments(SimpleDocument *doc) {
  SimpleLib *lib = doc->owner;
  SimpleDocument_Load *l = doc->load;
  if (l->pendingDoc == nullptr) return;
  // The old document's page, zoom and progress values go before the view is opened on the new one,
  // so none of them carry over.
  setupDefaultValues(doc);
  CommonDispman_setVisible(lib->dispman, 0);
  CommonDocView_close(l->view);
  contScrollClose(doc);
  // The view moves to the new document before the tracker does. If it can't, the nested event
  // finds the state still at swapping, which selects SwapRefused: back to pending, with the held
  // confirmation answered 0.
  if (CommonDocView_reopen(l->view, l->pendingDoc) != 0) {
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_SwapFailed);
    return;
  }
  contScrollReopen(doc);
  if (DocTracker_replaceWithPending(lib->tracker, doc->viewKey) != 0) {
    // The tracker refused after the view had moved, so the view is put back on the old document,
    // which has not been released yet.
    ignoreOom(CommonDocView_reopen(l->view, doc->doc));
    contScrollReopen(doc);
    SimpleDocument_handlePendingEvent(doc, SimpleLoad_SwapFailed);
    return;
  }
  // From here the swap can't be undone. The view and the tracker have both left the old document,
  // so it can be destroyed.
  if (doc->doc != nullptr) Edr_Layout_searchDestroy(doc->doc);
  releaseEdr(&doc->doc, &doc->root);
  doc->doc = l->pendingDoc;
  doc->root = l->pendingRoot;
  // The document now belongs to doc->doc. Leaving the pending pointers set would let cancelNewDoc
  // destroy the document on screen.
  l->pendingDoc = nullptr;
  l->pendingRoot = nullptr;
  // Guards the case where both fields hold the same pointer, which must survive as the shown URL.
  if (l->url != l->pendingUrl) Url_destroy(l->url);
  l->url = l->pendingUrl;
  l->pendingUrl = nullptr;
  Pal_Mem_free(doc->linkText);
  doc->linkText = nullptr;
  doc->linkLength = 0;
  // If there is no URL, or its text can't be made, fileType keeps the 0 set by setupDefaultValues.
  if (uint16_t *text = l->url != nullptr ? Url_toString(l->url, 4) : nullptr) {
    doc->fileType = (int)File_getTypeFromFileExtension(text, nullptr);
    Pal_Mem_free(text);
  }
  // Whole-number division: a property of 12550 gives 125, and anything from 0 to 99 gives 0, the
  // same as when the property is absent.
  doc->initialZoom = (int32_t)(Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "FV_InitialZoom", 0) / 100);
  char *text8 = l->url != nullptr ? Url_toUtf8String(l->url, 31) : nullptr;
  // A missing text is noted as a memory shortage but does not stop the event, so receivers must
  // accept a null name.
  if (l->url != nullptr && text8 == nullptr) Error_setIgnoreErrOom();
  docInfo(lib, 0x1000C, (intptr_t)SimpleDocument_toQuarelView(doc), (intptr_t)text8);
  Pal_Mem_free(text8);
  ignoreOom(CommonDispman_fullUpdate(lib->dispman));
}

} // namespace

/* ---- the machine --------------------------------------------------------------------------- */

SimpleLoad_Action SimpleDocument_pendingAction(int state, int input) {
  // Rows are the present state, columns the input. A plain load on an idle slot goes from row 0 to
  // row 2 on "queued", to row 3 on "confirm", and back to row 0 on "destroyed". "Queued" acts only
  // in row 0; in other rows the URL just waits until a later action looks at l->queued.
  static const uint8_t table[5][6] = {
      // inputs:  0 queued            1 shown ended              2 confirm          3 pending failed      4 swap failed/stopped        5 destroyed
      /* 0 */ {SimpleLoad_StopOrStart, 0, 0, 0, 0, 0},
      /* 1 */ {0, SimpleLoad_StartOrIdle, 0, 0, SimpleLoad_StartOrIdle, 0},
      /* 2 */ {0, 0, SimpleLoad_Swap, SimpleLoad_Cancel, 0, 0},
      /* 3 */ {0, SimpleLoad_SwapLoadEnded, 0, 0, SimpleLoad_SwapRefused, SimpleLoad_SwapDone},
      /* 4 */ {0, 0, 0, 0, 0, SimpleLoad_CancelDone},
  };
  // The bounds match the table's five rows and six columns and must grow with it.
  if (state < 0 || state > 4 || input < 0 || input > 5) return SimpleLoad_Ignore;
  return (SimpleLoad_Action)table[state][input];
}

// Looks up one action and carries it out. The actions can raise further events before they return,
// as swapDocuments does on failure, so each case sets its new state before the call that may do
// so.
void SimpleDocument_handlePendingEvent(SimpleDocument *doc, int input) {
  if (doc == nullptr) return;
  SimpleDocument_Load *l = doc->load;
  switch (SimpleDocument_pendingAction(l->state, input)) {
  case SimpleLoad_Ignore:
    break;
  case SimpleLoad_StopOrStart:
    // A document still loading must end first. The URL stays queued, and the "shown ended" input
    // then starts it through StartOrIdle.
    if (l->flags & SimpleDoc_Loading) {
      setBusy(doc, SimpleLoad_Stopping, 1);
      AppSimple_stopDoc(doc->owner, SimpleDocument_toQuarelView(doc));
    } else {
      loadQueuedUrl(doc);
    }
    break;
  case SimpleLoad_StartOrIdle:
    if (l->queued)
      loadQueuedUrl(doc);
    else
      setBusy(doc, SimpleLoad_Idle, 0);
    break;
  case SimpleLoad_Swap:
    setBusy(doc, SimpleLoad_Swapping, 1);
    swapDocuments(doc);
    break;
  case SimpleLoad_Cancel:
    setBusy(doc, SimpleLoad_Cancelling, 1);
    cancelNewDoc(doc);
    break;
  case SimpleLoad_SwapDone:
    // The old document is gone. If a newer URL was queued during the swap, the document just
    // swapped in is told to stop and the slot waits for its end; otherwise its translation is let
    // go on.
    if (l->queued) {
      setBusy(doc, SimpleLoad_Stopping, 1);
      l->flags |= SimpleDoc_Stopped;
      signalTranslationThread(doc, 0);
    } else {
      setBusy(doc, SimpleLoad_Idle, 0);
      signalTranslationThread(doc, 1);
    }
    break;
  case SimpleLoad_SwapRefused:
    // The old document stays on screen. The refused one remains pending, its translation told to
    // stop, until "pending failed" arrives and cancels it.
    setBusy(doc, SimpleLoad_Pending, 1);
    l->flags |= SimpleDoc_Stopped;
    signalTranslationThread(doc, 0);
    break;
  case SimpleLoad_SwapLoadEnded:
    setBusy(doc, SimpleLoad_Idle, 0);
    signalTranslationThread(doc, 0);
    break;
  case SimpleLoad_CancelDone:
    // A URL queued during the cancel is started now; only without one do the idle state and a
    // cleared loading flag follow.
    if (l->queued) {
      loadQueuedUrl(doc);
    } else {
      setBusy(doc, SimpleLoad_Idle, 0);
      l->flags &= ~(uint32_t)SimpleDoc_Loading;
    }
    break;
  }
}

// Takes over url on every path, errors included. A result of 0 means the URL was queued: a failure
// to start it is reported by the load-failed event, not by this return value.
int SimpleDocument_startNewDocLoad(SimpleDocument *doc, Url *url, int loadFlags) {
  if (doc == nullptr) {
    Url_destroy(url);
    return Error_MissingArgument;
  }
  int err = SimpleDocument_checkEdr(doc);
  if (err != 0) {
    Url_destroy(url);
    return err;
  }
  SimpleDocument_Load *l = doc->load;
  // One URL waits at most, and a newer one replaces it. The test keeps the same pointer, queued
  // twice, from being destroyed.
  if (l->queuedUrl != url) Url_destroy(l->queuedUrl);
  l->queuedUrl = url;
  l->queued = 1;
  l->queuedLoadFlags = loadFlags;
  SimpleDocument_handlePendingEvent(doc, SimpleLoad_Queued);
  return 0;
}

// The event is copied because the answer comes later, usually once the old document has been
// destroyed. If the copy fails, a confirmation already held stays as it was.
void SimpleDocument_holdConfirmEvent(SimpleDocument *doc, Event *event) {
  if (doc == nullptr || event == nullptr) return;
  Event *copy = nullptr;
  if (Event_copyEvent(event, &copy) != 0) {
    Error_setIgnoreErrOom();
    return;
  }
  // A newer confirmation replaces an older one, which is answered "stop".
  if (doc->load->heldConfirm != nullptr) signalTranslationThread(doc, 0);
  doc->load->heldConfirm = copy;
}

/* ---- slots --------------------------------------------------------------------------------- */

int SimpleDocument_initialise(SimpleLib *lib) {
  auto *list = (SimpleDocument_List *)Pal_Mem_calloc(1, sizeof(SimpleDocument_List));
  if (list == nullptr) return Error_OutOfMemory;
  int32_t maximum = (int32_t)Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "Quarel_maxDocuments", 1);
  // At least one slot is allowed, so a property of 0 or -5 counts as 1.
  list->maximum = maximum < 1 ? 1 : maximum;
  // Attached before the first slot is made, since SimpleDocument_create refuses to work without a
  // list. If that create fails, the list stays here for SimpleDocument_finalise to free.
  lib->documents = list;
  SimpleDocument *first = nullptr;
  int err = SimpleDocument_create(lib, &first);
  if (err != 0) return err;
  SimpleDocument_setCurrent(first);
  return 0;
}

// Builds a slot without making it current; that is left to the caller. On any failure *out stays
// null.
int SimpleDocument_create(SimpleLib *lib, SimpleDocument **out) {
  *out = nullptr;
  if (lib == nullptr || lib->documents == nullptr || lib->tracker == nullptr) return Error_MissingArgument;
  auto *doc = (SimpleDocument *)Pal_Mem_calloc(1, sizeof(SimpleDocument));
  auto *load = (SimpleDocument_Load *)Pal_Mem_calloc(1, sizeof(SimpleDocument_Load));
  if (doc == nullptr || load == nullptr) {
    Pal_Mem_free(doc);
    Pal_Mem_free(load);
    return Error_OutOfMemory;
  }
  doc->load = load;
  doc->owner = lib;
  int err = DocTracker_add(lib->tracker, doc, 0, &doc->viewKey);
  if (err != 0) {
    Pal_Mem_free(load);
    Pal_Mem_free(doc);
    return err;
  }
  SimpleDocument_List *list = lib->documents;
  // Checked after the tracker has given out a key, because the refusal event carries it. With a
  // maximum of 1 and one slot open, a second create ends here.
  if (list->count >= list->maximum) {
    docInfo(lib, 0x1C001, (intptr_t)doc->viewKey, 0x10000);
    SimpleDocument_destroy(lib, doc);
    return SimpleLib_Err_TooManyDocuments;
  }
  load->historyKey = 0;
  load->flowMode = 0x10000;
  err = setupEmptyDocument(doc);
  // The order matters: the view needs the blank document, and the pan limits and the scrolling
  // record, which reads the view's zoom, need the view.
  if (err == 0) err = CommonDocView_create(lib->dispman, doc->doc, &load->view);
  if (err == 0) AppSimple_setPanLimitsForDoc(doc);
  if (err == 0 && ContScroll_ops(lib) != nullptr) ContScroll_ops(lib)->createDoc(doc, doc->doc);
  if (err == 0 && FeatureAccess_get(lib, FeatureAccess_FlowMode) != nullptr) {
    lib->config.flowMode = (int32_t)Pal_Properties_getInt(lib->ctx, lib->ctx->properties, "Quarel_flowMode",
                                                          (uint32_t)lib->config.flowMode);
    load->flowMode = (int32_t)lib->config.flowMode;
  }
  // With the engine's history on, the slot walks a session of its own.
  if (err == 0 && DataProviders_slot(lib->ctx)->history != nullptr) {
    load->historyKey = History_Session_create(lib->ctx);
    // Key 0 stands for "no session", so a create that returns it has failed.
    if (load->historyKey == 0) err = Error_OutOfMemory;
  }
  if (err != 0) {
    SimpleDocument_destroy(lib, doc);
    return err;
  }
  // Set only when nothing can fail any more. A slot destroyed before this point is neither taken
  // off the count nor announced as closed.
  doc->counted = 1;
  list->count++;
  if (list->maximum >= 2) docInfo(lib, 0x1C000, (intptr_t)doc->viewKey, 0);
  *out = doc;
  return 0;
}

void SimpleDocument_destroy(SimpleLib *lib, SimpleDocument *doc) {
  if (lib == nullptr || doc == nullptr) return;
  // The tracker entry goes first, so lookups no longer find a slot that is being taken apart.
  // viewKey itself stays readable for the closing event below.
  DocTracker_remove(lib->tracker, doc->viewKey);
  SimpleDocument_Load *l = doc->load;
  // Done before the view and document close, because a hold on screen updates is released along
  // with the record.
  ContScroll_destroyDoc(doc);
  destroyEdr(doc);
  // A translation still waiting for its answer is told to stop, so it is not left waiting on a
  // slot that no longer exists.
  if (l->heldConfirm != nullptr) signalTranslationThread(doc, 0);
  Url_destroy(l->queuedUrl);
  l->queuedUrl = nullptr;
  if (l->historyKey != 0) History_Session_destroy(lib->ctx, (int)l->historyKey);
  l->historyKey = 0;
  CommonDocView_destroy(l->view);
  l->view = nullptr;
  Url_destroy(l->url);
  l->url = nullptr;
  Pal_Mem_free(doc->linkText);
  SimpleDocument_List *list = lib->documents;
  // No successor is chosen here; SimpleDocument_close does that.
  if (list != nullptr && list->current == doc) list->current = nullptr;
  // Only a slot the list counted is uncounted and announced.
  if (doc->counted && list != nullptr) {
    list->count--;
    if (list->maximum >= 2) docInfo(lib, 0x1C002, (intptr_t)doc->viewKey, 0);
  }
  Pal_Mem_free(l);
  Pal_Mem_free(doc);
}

// With two or more slots this one is removed. The last one is emptied and kept with a blank
// document, so the library still has a slot to load into.
void SimpleDocument_close(SimpleLib *lib, SimpleDocument *doc) {
  if (lib == nullptr || doc == nullptr) return;
  Url_destroy(doc->load->url);
  doc->load->url = nullptr;
  SimpleDocument_List *list = lib->documents;
  if (list->count >= 2) {
    // Must be read before the destroy, which clears list->current and frees doc.
    bool wasCurrent = list->current == doc;
    SimpleDocument_destroy(lib, doc);
    // SimpleDocument_setCurrent moves each slot it selects to the tracker's front, so the front
    // entry is the one used most recently.
    if (wasCurrent) SimpleDocument_setCurrent((SimpleDocument *)DocTracker_getFrontDocInfo(lib->tracker));
    return;
  }
  ignoreOom(DocTracker_deleting(lib->tracker, doc->viewKey));
  doc->load->flags |= SimpleDoc_Closing;
  destroyEdr(doc);
  ignoreOom(setupEmptyDocument(doc));
  ignoreOom(CommonDocView_reopen(doc->load->view, doc->doc));
  contScrollReopen(doc);
  ignoreOom(CommonDispman_fullUpdate(lib->dispman));
}

namespace {
int destroyTracked(void *user, uint32_t, int owner, void *infoRecord) {
  // Slots are registered with owner 0 in SimpleDocument_create; for other owners the info pointer
  // must not be taken for a slot.
  if (owner == 0 && infoRecord != nullptr) {
    SimpleDocument_destroy((SimpleLib *)user, (SimpleDocument *)infoRecord);
  }
  return 0;
}
int findPending(void *user, uint32_t, int owner, void *infoRecord) {
  auto *found = (SimpleDocument **)user;
  auto *doc = (SimpleDocument *)infoRecord;
  if (owner == 0 && doc != nullptr && *found == nullptr && doc->load->state == SimpleLoad_Pending) *found = doc;
  return 0;
}
} // namespace

void SimpleDocument_finalise(SimpleLib *lib) {
  if (lib == nullptr || lib->documents == nullptr) return;
  if (lib->tracker != nullptr) {
    SimpleDocument *pending = nullptr;
    DocTracker_iterateDocs(lib->tracker, findPending, &pending);
    // The search yields the first pending slot only. Pending loads in other slots are cancelled by
    // destroyEdr as each slot is destroyed.
    if (pending != nullptr) cancelNewDoc(pending);
    DocTracker_removeAllDocs(lib->tracker, destroyTracked, lib);
  }
  // Freed last, since destroying a slot still lowers the list's count and reads its maximum.
  Pal_Mem_free(lib->documents);
  lib->documents = nullptr;
}

void SimpleDocument_setCurrent(SimpleDocument *doc) {
  if (doc == nullptr) return;
  SimpleLib *lib = doc->owner;
  // Selecting the current slot again sends no event and leaves the tracker's order alone.
  if (lib->documents->current == doc) return;
  lib->documents->current = doc;
  DocTracker_moveToFront(lib->tracker, doc->viewKey);
  if (lib->documents->maximum >= 2) docInfo(lib, 0x1C003, (intptr_t)doc->viewKey, 0);
}

SimpleDocument *SimpleDocument_getCurrent(SimpleLib *lib) {
  return lib != nullptr && lib->documents != nullptr ? lib->documents->current : nullptr;
}
SimpleDocument *SimpleDocument_getCurrentFromPc(Quarel_Context *core) {
  return SimpleDocument_getCurrent(SimpleContext_self(core));
}

// A view handle is the slot's tracker key cast to a pointer, so it must never be dereferenced.
// Null means the current slot, and a slot of another library object is refused.
SimpleDocument *SimpleDocument_fromQuarelView(SimpleLib *lib, void *view) {
  if (lib == nullptr) return nullptr;
  if (view == nullptr) return SimpleDocument_getCurrent(lib);
  if (lib->tracker == nullptr) return nullptr;
  auto *doc = (SimpleDocument *)DocTracker_getDocInfo(lib->tracker, 0, (uint32_t)(uintptr_t)view);
  return doc != nullptr && doc->owner == lib ? doc : nullptr;
}
namespace {
struct SessionSearch {
  SimpleLib *lib;
  intptr_t key;
  SimpleDocument *found;
};
int matchSession(void *user, uint32_t, int owner, void *infoRecord) {
  auto *s = (SessionSearch *)user;
  auto *doc = (SimpleDocument *)infoRecord;
  // Keeps the first match; later slots can't replace it.
  if (owner == 0 && doc != nullptr && s->found == nullptr && doc->owner == s->lib && doc->load->historyKey == s->key)
    s->found = doc;
  return 0;
}
} // namespace

SimpleDocument *SimpleDocument_fromSessionKey(SimpleLib *lib, intptr_t key) {
  // Key 0 is refused because slots without a history session hold 0 and would all match.
  if (lib == nullptr || lib->tracker == nullptr || key == 0) return nullptr;
  SessionSearch s = {lib, key, nullptr};
  DocTracker_iterateDocs(lib->tracker, matchSession, &s);
  return s.found;
}

void *SimpleDocument_toQuarelView(SimpleDocument *doc) {
  return doc != nullptr ? (void *)(uintptr_t)doc->viewKey : nullptr;
}
// Turns null into the current slot's handle and an unknown handle into null.
void *SimpleDocument_checkQuarelView(SimpleLib *lib, void *view) {
  return SimpleDocument_toQuarelView(SimpleDocument_fromQuarelView(lib, view));
}
SimpleDocument *SimpleDocument_fromEdr(SimpleLib *lib, Edr *edr) {
  if (lib == nullptr || lib->tracker == nullptr || edr == nullptr) return nullptr;
  auto *doc = (SimpleDocument *)DocTracker_getDocInfoFromEdr(lib->tracker, 0, edr);
  return doc != nullptr && doc->owner == lib ? doc : nullptr;
}
SimpleDocument *SimpleDocument_fromWeakEdr(SimpleLib *lib, Edr *weak) {
  if (lib == nullptr || lib->tracker == nullptr || weak == nullptr) return nullptr;
  auto *doc = (SimpleDocument *)DocTracker_getDocInfoFromWeakEdr(lib->tracker, 0, weak);
  return doc != nullptr && doc->owner == lib ? doc : nullptr;
}
int SimpleDocument_getEdrFlags(SimpleLib *lib, Edr *edr) {
  return lib != nullptr && lib->tracker != nullptr && edr != nullptr ? DocTracker_getEdrFlags(lib->tracker, 0, edr) : 0;
}
SimpleLib *SimpleDocument_getSimpleContext(SimpleDocument *doc) { return doc != nullptr ? doc->owner : nullptr; }
UnidispDocView *SimpleDocument_getDocView(SimpleDocument *doc) { return doc != nullptr ? doc->load->view : nullptr; }
// Only the pointer is replaced: the previous view is not destroyed here, while the new one will be
// by SimpleDocument_destroy.
void SimpleDocument_setDocView(SimpleDocument *doc, UnidispDocView *view) {
  if (doc != nullptr) doc->load->view = view;
}
UnidispDocView *SimpleDocument_getDocViewAtPoint(SimpleDocument *doc, int x, int y) {
  // Without the scrolling mode the slot's single view is the answer for any point. With it,
  // ContScroll_getDocView gives a view for index 0 and null for index 1, so the loop ends on its
  // second turn.
  ContScroll_Ops *cs = doc != nullptr ? ContScroll_ops(doc->owner) : nullptr;
  if (cs == nullptr || cs->getDocView == nullptr) return SimpleDocument_getDocView(doc);
  // The views of the column by index: the first whose page holds the point,
  // else the nearest (horizontal gap plus vertical gap; the first of equals).
  UnidispDocView *nearest = nullptr;
  int64_t best = 0;
  for (int i = 0; i < 4096; i++) {
    UnidispDocView *v = cs->getDocView(doc, i);
    if (v == nullptr) break;
    BoundingBox b = {0, 0, 0, 0};
    CommonDocView_getPageBoundingBox(v, &b);
    // The gap is 0 inside the box, edges included. For a box from 10 to 20, x = 5 and x = 25 both
    // give 5. The 64-bit type keeps far-apart coordinates from overflowing.
    int64_t dx = x < b.x0 ? (int64_t)b.x0 - x : x > b.x1 ? (int64_t)x - b.x1 : 0;
    int64_t dy = y < b.y0 ? (int64_t)b.y0 - y : y > b.y1 ? (int64_t)y - b.y1 : 0;
    if (dx == 0 && dy == 0) return v;
    if (nearest == nullptr || dx + dy < best) {
      nearest = v;
      best = dx + dy;
    }
  }
  return nearest != nullptr ? nearest : SimpleDocument_getDocView(doc);
}

int SimpleDocument_checkFlags(SimpleDocument *doc, uint32_t mask) {
  // Every bit of the mask must be set; one of several is not enough.
  return doc != nullptr && (doc->load->flags & mask) == mask;
}

void SimpleDocument_setFlags(SimpleDocument *doc, uint32_t mask, int on) {
  if (doc == nullptr) return;
  uint32_t before = doc->load->flags;
  doc->load->flags = on ? before | mask : before & ~mask;
  // A call that changes no bit ends here, so handlers hear real changes only, and by then they
  // read the new flags.
  if (doc->load->flags == before) return;
  Handler_call(doc->owner, Handler_DocFlags, nullptr);
  if ((mask & SimpleDoc_Edited) && doc->doc != nullptr) ignoreOom(Edr_setEditedFlag(doc->doc, on));
}

void SimpleDocument_setDefaultFlagPanToPage(SimpleDocument *doc) {
  SimpleLib *lib = doc->owner;
  SimpleApp_FeatureTuning *t = lib->config.featureTuning;
  // Either tuning switch is enough, and a paged sheet turns the flag on even without tuning.
  int on = (t != nullptr && (t->panToPageEnable != 0 || t->panToPageLeftRight != 0)) || AppSimple_isPagedSheet(doc);
  if (on)
    doc->load->flags |= SimpleDoc_PanToPage;
  else
    doc->load->flags &= ~(uint32_t)SimpleDoc_PanToPage;
}

// The slot keeps ownership of the result. Only the pending state answers with the new URL; during
// a swap the field for the shown document is used.
Url *SimpleDocument_getUrl(SimpleDocument *doc) {
  if (doc == nullptr) return nullptr;
  return doc->load->state == SimpleLoad_Pending ? doc->load->pendingUrl : doc->load->url;
}

void SimpleDocument_setUrl(SimpleDocument *doc, Url *url) {
  if (doc == nullptr) return;
  // Picks the field by the same test as SimpleDocument_getUrl, so what is set here is what that
  // call returns. The slot takes over url.
  Url **slot = doc->load->state == SimpleLoad_Pending ? &doc->load->pendingUrl : &doc->load->url;
  if (*slot != url) Url_destroy(*slot);
  *slot = url;
}

int32_t SimpleDocument_getFlowMode(SimpleDocument *doc) { return doc != nullptr ? doc->load->flowMode : 0x10000; }
void SimpleDocument_setFlowMode(SimpleDocument *doc, int32_t mode) {
  if (doc != nullptr) doc->load->flowMode = mode;
}
intptr_t SimpleDocument_getSessionKey(SimpleDocument *doc) { return doc != nullptr ? doc->load->historyKey : 0; }

int SimpleDocument_startTransaction(SimpleDocument *doc) {
  return doc != nullptr && doc->doc != nullptr ? Edr_ChangeSet_startTransaction(doc->doc) : Error_BadArgument;
}
void SimpleDocument_stopTransaction(SimpleDocument *doc) {
  if (doc != nullptr && doc->doc != nullptr) Edr_ChangeSet_stopTransaction(doc->doc);
}
void SimpleDocument_cancelTransaction(SimpleDocument *doc) {
  if (doc != nullptr && doc->doc != nullptr) Edr_ChangeSet_cancelTransaction(doc->doc);
}

// Makes a blank document only where the slot has none; one that exists is left untouched.
int SimpleDocument_checkEdr(SimpleDocument *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  return doc->doc != nullptr ? 0 : setupEmptyDocument(doc);
}

/* ---- undo and redo ------------------------------------------------------------------------- */

static Edr *currentEdr(SimpleLib *lib) {
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  return doc != nullptr ? doc->doc : nullptr;
}

// The current version counts the change sets applied. With 5 recorded and version 3 current, there
// are 3 to undo and 5 - 3 = 2 to redo.
int AppSimple_getNumberOfUndoOperations(SimpleLib *lib, int *count) {
  Edr *edr = currentEdr(lib);
  if (edr == nullptr) return SimpleLib_Err_NoDocument;
  *count = Edr_ChangeSet_getCurrentVersion(edr);
  return 0;
}
int AppSimple_getNumberOfRedoOperations(SimpleLib *lib, int *count) {
  Edr *edr = currentEdr(lib);
  if (edr == nullptr) return SimpleLib_Err_NoDocument;
  *count = Edr_ChangeSet_getNumberOfChangeSets(edr) - Edr_ChangeSet_getCurrentVersion(edr);
  return 0;
}
int AppSimple_undoOperation(SimpleLib *lib) {
  Edr *edr = currentEdr(lib);
  if (edr == nullptr) return SimpleLib_Err_NoDocument;
  int version = Edr_ChangeSet_getCurrentVersion(edr);
  // Version 0 is the state before the first change set, so there is nothing below it to step to.
  if (version <= 0) return SimpleLib_Err_NothingToUndo;
  return Edr_ChangeSet_switchToVersion(edr, version - 1);
}
int AppSimple_redoOperation(SimpleLib *lib) {
  Edr *edr = currentEdr(lib);
  if (edr == nullptr) return SimpleLib_Err_NoDocument;
  int version = Edr_ChangeSet_getCurrentVersion(edr);
  // At the newest version redo answers with the same code as undo does at version 0, so a caller
  // has to know which of the two it asked for.
  if (version >= Edr_ChangeSet_getNumberOfChangeSets(edr)) return SimpleLib_Err_NothingToUndo;
  return Edr_ChangeSet_switchToVersion(edr, version + 1);
}
