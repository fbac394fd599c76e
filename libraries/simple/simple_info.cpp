// Document information: what the view does for each information event the
// document model sends about a slot's document (first display, page sizes,
// load end, progress, titles, edited state), and the information codes the
// core broadcasts for the application.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/os_hooks.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/url.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

// Callers pass arrays on their own stack and free the texts those point to straight after the
// call, so nothing reachable through data outlives it.
void infoOut(SimpleLib *lib, int code, const intptr_t *data) { OsHooks_sendInfoEvent(lib->core, code, (void *)data); }

// Looks the id up row by row: 1 gives 0x10007, and an id without a row gives 0x1000D. Id 0 has a
// row of its own, which handleDocLoadEnd relies on when the slot has no document and its encoding
// stays 0.
int encodingCode(int32_t id) {
  static const int32_t map[][2] = {{0, 0x10000},  {37, 0x10001}, {38, 0x10002}, {34, 0x10003}, {35, 0x10004},
                                   {36, 0x10005}, {33, 0x10006}, {1, 0x10007},  {10, 0x10008}, {26, 0x10009},
                                   {7, 0x1000A},  {19, 0x1000B}, {21, 0x1000C}};
  for (const auto &row : map)
    if (row[0] == id) return row[1];
  return 0x1000D;
}

// The fallback also serves a context that has no property store at all.
uint32_t prop(SimpleLib *lib, const char *key, uint32_t fallback) {
  return lib->ctx->properties != nullptr ? Pal_Properties_getInt(lib->ctx, lib->ctx->properties, key, fallback)
                                          : fallback;
}

// viewState decides how the zoom follows new page sizes. State 0 still gets the opening fit, state
// 1 (set with an initial zoom) only has its zoom adjusted, and only without continuous scrolling.
// In any other state, such as the 2 set when loading completes, the zoom is left alone.
void handlePageSizeUpdate(SimpleLib *lib, SimpleDocument *doc) {
  if (doc->viewState == 0) {
    AppSimple_fitAsOpened(lib, doc);
  } else if (doc->viewState == 1 && FeatureAccess_get(lib, FeatureAccess_ContScroll) == nullptr) {
    AppSimple_adjustZoom(lib, doc, 0);
  }
}

// Once per document, at its first page: continuous scrolling for paged
// documents, not for pictures.
void chooseContinuousScrolling(SimpleLib *lib, SimpleDocument *doc) {
  if (doc->doc != nullptr) {
    int32_t type = 0;
    Edr_getMime(doc->doc, nullptr, &type);
    // Types 0 and 57 do not replace a fileType the slot already has, so the picture test below
    // then runs on the earlier value.
    if (type != 0 && type != 57) doc->fileType = type;
  }
  static const int pictures[] = {4, 10, 16, 17, 18, 25, 33, 37, 48};
  int on = 1;
  for (int t : pictures)
    if (doc->fileType == t) on = 0;
  ContScroll_enableContinuousScrollingMode(lib, on);
  auto *flow = (FlowMode_Feature *)FeatureAccess_get(lib, FeatureAccess_FlowMode);
  if (flow != nullptr) flow->adjust(doc);
  // Set for pictures too: the flag records that the choice was made, not that the mode is on. Case
  // 1 of SimpleApp_handleInformation tests it to avoid choosing again.
  doc->load->flags |= SimpleDoc_ContScroll;
}

void handleFlowModeComplete(SimpleLib *lib, SimpleDocument *doc) {
  // The new page sizes, the zoom and the place are applied inside one atomic update, so they take
  // effect together. Every path must reach the matching stop below.
  CommonDispman_startAtomicUpdate(lib->dispman);
  CommonDispman_pageSizesChanged(lib->dispman);
  CommonDocView_setZoom(SimpleDocument_getDocView(doc), 0, 0, 0, 21, 0, 1);
  if (ContScroll_ops(lib) != nullptr) ContScroll_ops(lib)->zoom(doc, 0, 21);
  auto *flow = (FlowMode_Feature *)FeatureAccess_get(lib, FeatureAccess_FlowMode);
  if (flow != nullptr) flow->result(doc, 1);
  AppSimple_adjustPage(lib, doc, SimpleDocument_checkFlags(doc, SimpleDoc_Loading) && doc->viewState == 0 ? 15 : 24, 1);
  CommonDispman_stopAtomicUpdate(lib->dispman);
  // Held-back screen updates are released only after the atomic update has ended, when zoom and
  // place are final. Both marks are cleared first, so the release happens once.
  if (lib->updatesBlocked || lib->screenUpdatePending) {
    lib->updatesBlocked = 0;
    lib->screenUpdatePending = 0;
    SimpleScreen_blockUpdates(lib->screen, 0);
    SimpleScreen_update(lib->screen, 1);
  }
}

// Whether the slot's view shows its document but none of its laid-out pages.
bool viewsNoPage(SimpleDocument *doc) {
  // Starts as null so that a view on no document answers false. A negative page alone is not
  // enough: the document reported must also be the slot's own.
  Edr *shown = nullptr;
  return AppSimple_viewPage(doc, &shown) < 0 && shown != nullptr && shown == doc->doc;
}

// Takes the place of the opening fit when the slot carries a zoom to start with. The zoom is used
// once and then zeroed, so the next layout update goes through handlePageSizeUpdate instead.
void applyInitialZoom(SimpleLib *lib, SimpleDocument *doc) {
  AppSimple_setZoom(doc, doc->initialZoom, 12, 0, 0, 2, 0);
  AppSimple_sendZoomInfo(lib, 0, 0x10006);
  doc->initialZoom = 0;
  SimpleControl_completeOperations(doc, 2);
  // State 1 keeps later page-size updates from fitting the page over this zoom, and a pageFit of 0
  // keeps handleDocLoadEnd from repeating a fit.
  doc->viewState = 1;
  lib->pageFit = 0;
}

void handleDocLoadingCompleted(SimpleLib *lib, SimpleDocument *doc) {
  // Must come before the state changes: a slot still in state 0 gets its opening fit here, and
  // state 2 would suppress it.
  handlePageSizeUpdate(lib, doc);
  if (doc->viewState != 1) doc->viewState = 2;
  AppSimple_setHqUpdatePolicyConditional(doc, 0);
}

void handleDocLoadEnd(SimpleLib *lib, SimpleDocument *doc, int trackerFlags) {
  // The Loading flag is cleared just below, so a second end event for the same load stops here, as
  // does one for a slot being closed.
  if (SimpleDocument_checkFlags(doc, SimpleDoc_Closing) || !SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) return;
  SimpleDocument_Load *l = doc->load;
  l->flags &= ~(uint32_t)SimpleDoc_Loading;
  bool send = true;
  if (l->flags & SimpleDoc_Busy) {
    // The ended document may be the pending one rather than the one on view. Its end matters to
    // the pending-load machine only if an error was noted, while the end of the shown document is
    // always passed on.
    if (trackerFlags & DocTracker_Pending) {
      if (l->flags & SimpleDoc_PendingError) SimpleDocument_handlePendingEvent(doc, SimpleLoad_PendingFailed);
    } else {
      SimpleDocument_handlePendingEvent(doc, SimpleLoad_ShownEnded);
      // Busy is read again because the machine has just run: if the slot is still busy, the
      // application is not told of this end.
      send = !(l->flags & SimpleDoc_Busy);
    }
  }
  // A frame load goes back to state 0 to get a fresh fit, unless an initial zoom has put the view
  // in state 1.
  if ((l->flags & SimpleDoc_FrameLoading) && doc->viewState != 1) {
    doc->viewState = 0;
    handlePageSizeUpdate(lib, doc);
  }
  if (lib->config.keepStartupUpdates == 0 && prop(lib, "FV_blockScreenUpdatesOnStartup", 0) != 0) {
    SimpleScreen_blockUpdates(lib->screen, 0);
    SimpleScreen_update(lib->screen, 1);
    Pal_Thread_yieldToHostEnvironment(lib->ctx);
  }
  Pal_Mem_free(lib->extendedRenderBuffer);
  // Cleared so that the next load end does not free the same buffer again.
  lib->extendedRenderBuffer = nullptr;
  AppSimple_freeRenderBuffer(lib);
  int result;
  // A pending error outranks a stop: 0x10000 for an error, 0x10001 for a stop, 0x10002 for
  // neither. This runs even when nothing is sent, so the flags behind the reported result do not
  // carry over to the next load.
  if (l->flags & SimpleDoc_PendingError) {
    l->flags &= ~(uint32_t)SimpleDoc_PendingError;
    result = 0x10000;
  } else if (l->flags & (SimpleDoc_NetworkStopped | SimpleDoc_Stopped)) {
    l->flags &= ~(uint32_t)(SimpleDoc_NetworkStopped | SimpleDoc_Stopped);
    result = 0x10001;
  } else {
    result = 0x10002;
  }
  void *view = SimpleDocument_toQuarelView(doc);
  if (send) {
    char *url = nullptr;
    AppSimple_getFileUrl(doc, &url);
    int32_t encoding = 0;
    if (doc->doc != nullptr) Edr_getEncoding(doc->doc, &encoding);
    // The kept error is reported by one load end and then forgotten. When nothing is sent, it
    // stays for a later one.
    intptr_t flags = (l->flags & SimpleDoc_KeptError) ? 1 : 0;
    l->flags &= ~(uint32_t)SimpleDoc_KeptError;
    // The seventh value says whether the document is on view, but a failed load forces it to 0: a
    // displayed slot gives 1 with result 0x10002 and 0 with 0x10000.
    intptr_t d[10] = {(intptr_t)view,
                      (intptr_t)url,
                      result,
                      0,
                      0,
                      (l->flags & SimpleDoc_Redirected) != 0,
                      (l->flags & SimpleDoc_Displayed) != 0 && result != 0x10000,
                      doc->contentValue,
                      encodingCode(encoding),
                      flags};
    infoOut(lib, 0x10003, d);
    Pal_Mem_free(url);
    AppSimple_sendFileInfoEvent(lib, view);
  }
  // A one-time request: it is zeroed after use so that a later load end does not move the page
  // again.
  if (doc->pageAdjustment != 0) {
    AppSimple_adjustPage(lib, doc, doc->pageAdjustment, 1);
    doc->pageAdjustment = 0;
  }
  // The opening fit again, now that the whole document is there.
  if (FeatureAccess_get(lib, FeatureAccess_ContScroll) == nullptr && lib->pageFit != 0 &&
      !(lib->pageFit == 1 && AppSimple_fitSheetAsOpened(lib, doc)))
    AppSimple_fitPage(lib, doc, lib->pageFit, 0);
  AppSimple_updateCachedInformation(lib);
  intptr_t key[1] = {(intptr_t)view};
  Handler_call(lib, Handler_LoadEnd, key);
  if (Files_slot(lib->ctx)->fsNetwork != nullptr && Fs_HttpFss_reenableLoading(lib->ctx) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
}

} // namespace

void AppSimple_fitAsOpened(SimpleLib *lib, SimpleDocument *doc) {
  if (lib == nullptr || doc == nullptr) return;
  uint32_t fitDefault = prop(lib, "FV_pageFitDefault", 0);
  // Kind 1 needs both the property at 0 and flow mode 0x10000. Property 1 gives kind 2 with a last
  // argument of 0, and property 3 gives kind 2 with 1.
  int kind = fitDefault != 0 || SimpleDocument_getFlowMode(doc) != 0x10000 ? 2 : 1;
  // For kind 1 the sheet fit is tried first, and the page fit runs only if it declines.
  if (kind == 1 && AppSimple_fitSheetAsOpened(lib, doc)) return;
  AppSimple_fitPage(lib, doc, kind, fitDefault == 2 || fitDefault == 3);
}

// Finds the slot an event belongs to, drops the kinds that a pending or dying document must not
// cause, then acts by kind. The order matters, as the cases assume a slot and an event that passed
// the filter.
void SimpleApp_handleInformation(Kelda_Context *, Event *event, SimpleLib *lib) {
  auto *p = (const Edr_InfoEvent *)event->payload;
  if (p == nullptr || lib == nullptr) return;
  int kind = p->kind;
  SimpleDocument *doc = nullptr;
  // These two kinds carry a document id in value, so the slot is found through the tracker. The
  // reference obtained is needed for the lookup only and is dropped right after it.
  if (kind == 30 || kind == 31) {
    Edr *weak = lib->tracker != nullptr ? DocTracker_getEdrRefFromEdrId(lib->tracker, (uint32_t)p->value) : nullptr;
    doc = SimpleDocument_fromWeakEdr(lib, weak);
    Edr_WeakRef_destroy(weak);
  } else {
    doc = AppSimple_getSimpleDocFromEvent(lib, p->weak, p->doc);
  }
  if (doc == nullptr) return;
  int flags = p->weak != nullptr ? SimpleDocument_getEdrFlags(lib, p->weak) : 0;
  if (flags & DocTracker_Pending) {
    // A pending document shares the slot with the one on view. Layout kinds such as 6 or 12 are
    // stopped here, since their cases would otherwise act on the shown document's view.
    if (kind != 0 && kind != 13 && kind != 14 && kind != 17 && kind != 30 && kind != 38 && kind != 50) return;
  } else if (flags & DocTracker_Deleting) {
    // Kind 3 has to pass, because it finishes a close. Kind 17 does not, so a document being
    // deleted cannot report a load end.
    if (kind != 3 && kind != 13 && kind != 14 && kind != 37 && kind != 50) return;
  }
  // False for a slot without a document, even when the event names none either.
  bool shown = p->doc == doc->doc && doc->doc != nullptr;
  intptr_t view = (intptr_t)SimpleDocument_toQuarelView(doc);
  switch (kind) {
  case 0: {
    char *url = nullptr;
    AppSimple_getFileUrl(doc, &url);
    intptr_t d[2] = {view, (intptr_t)url};
    infoOut(lib, 0x10027, d);
    Pal_Mem_free(url);
    // handleDocLoadEnd ignores an end event unless this flag is set.
    doc->load->flags |= SimpleDoc_Loading;
    break;
  }
  case 1:
    AppSimple_updatePage(lib, doc);
    if (!SimpleDocument_checkFlags(doc, SimpleDoc_ContScroll)) chooseContinuousScrolling(lib, doc);
    AppSimple_continueViewState(lib, doc);
    break;
  case 2:
    AppSimple_updatePage(lib, doc);
    break;
  case 3:
    if (lib->tracker != nullptr && DocTracker_deleted(lib->tracker, doc->viewKey, p->weak)) {
      if (SimpleDocument_checkFlags(doc, SimpleDoc_Closing)) {
        // Cleared before the event goes out, so that code reacting to it finds the slot no longer
        // closing.
        doc->load->flags &= ~(uint32_t)SimpleDoc_Closing;
        infoOut(lib, 0x10039, &view);
      }
      // The pending-load machine may be waiting for this: the destroyed input completes a swap in
      // state 3 or a cancel in state 4.
      if (SimpleDocument_checkFlags(doc, SimpleDoc_Busy)) SimpleDocument_handlePendingEvent(doc, SimpleLoad_Destroyed);
    }
    break;
  case 6:
    // An update that left the view on its document but on no page (it
    // starts on the first section, which lays out none when it is hidden)
    // is not the first layout: while loading, the zoom and the place wait
    // for an update that shows a page.
    if (shown && !(SimpleDocument_checkFlags(doc, SimpleDoc_Loading) && viewsNoPage(doc))) {
      if (SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) {
        if (doc->initialZoom != 0)
          applyInitialZoom(lib, doc);
        else
          handlePageSizeUpdate(lib, doc);
      }
      if (!SimpleDocument_checkFlags(doc, SimpleDoc_Displayed)) {
        // Through the flag setter, so that the application hears that the
        // document is now shown.
        SimpleDocument_setFlags(doc, SimpleDoc_Displayed, 1);
        intptr_t d[2] = {view, doc->pageCount};
        infoOut(lib, 0x10010, d);
        handleFlowModeComplete(lib, doc);
      }
      // Runs for every update that gets this far, not just the first one, so a handler must cope
      // with being called again.
      Handler_call(lib, Handler_FirstLayout, nullptr);
    }
    CommonDispman_setVisible(lib->dispman, 1);
    break;
  case 9:
    if (shown) {
      doc->load->flags |= SimpleDoc_Info9;
      Handler_call(lib, Handler_Info9, nullptr);
    }
    break;
  case 12:
    if (shown) {
      // Once loading is over, the property decides whether new page sizes touch the zoom; it
      // counts as on when not set.
      if (SimpleDocument_checkFlags(doc, SimpleDoc_Loading) || prop(lib, "FV_zoomAfterResize", 1) != 0)
        handlePageSizeUpdate(lib, doc);
      infoOut(lib, 0x1002D, &view);
      Handler_call(lib, Handler_PageSizes, nullptr);
      // The pages laid out anew (after an edit, say) carry the selection to
      // a new place: the application hears where it went.
      AppSimple_getSelectionRegion(lib);
    }
    AppSimple_updatePage(lib, doc);
    AppSimple_continueViewState(lib, doc);
    break;
  case 13:
    infoOut(lib, 0x1002B, &view);
    break;
  case 14:
    infoOut(lib, 0x1002C, &view);
    break;
  case 15:
  case 16:
    if (shown) handleDocLoadingCompleted(lib, doc);
    AppSimple_updatePage(lib, doc);
    break;
  case 17:
    // The tracker flags go along so that the end of a pending document can be told from that of
    // the shown one.
    handleDocLoadEnd(lib, doc, flags);
    break;
  case 22:
    infoOut(lib, 0x1000E, &view);
    break;
  case 30: {
    int32_t a = 0, b = 0;
    int percent = AppSimple_getFileProgress(lib, doc, &a, &b);
    // Only changes are sent: 40, 40, 55 gives two events. Outside loading a new value is stored
    // but not sent.
    if (percent != doc->progress) {
      doc->progress = percent;
      if (SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) {
        intptr_t d[4] = {view, percent, a, b};
        infoOut(lib, 0x1000F, d);
      }
    }
    break;
  }
  case 31:
    infoOut(lib, 0x10014, &view);
    break;
  case 34:
    infoOut(lib, 0x1001B, &view);
    Handler_call(lib, Handler_Info34, nullptr);
    break;
  case 35:
    OsHooks_AlienEvent_information(lib->core->alienContext, 0x10038, &view);
    break;
  case 36:
    if (!SimpleDocument_checkFlags(doc, SimpleDoc_InfoSent)) {
      infoOut(lib, 0x10002, &view);
      doc->load->flags |= SimpleDoc_InfoSent;
    }
    break;
  case 38:
    AppSimple_sendFileInfoEvent(lib, (void *)view);
    break;
  case 39: {
    intptr_t d[2] = {view, 0};
    infoOut(lib, 0x1000B, d);
    break;
  }
  case 40:
    // The document can now be edited: the application is told through the
    // flags handler, as for the edited flag.
    SimpleDocument_setFlags(doc, SimpleDoc_Info40, 1);
    break;
  case 41:
  case 42:
    SimpleDocument_setFlags(doc, SimpleDoc_Edited, kind == 41);
    break;
  case 43:
  case 44:
  case 45: {
    // Kinds 43, 44 and 45 give modes 0x10000, 0x10001 and 0x10002. An event for a document not on
    // view leaves the mode as it is, and only kind 45 then leaves a mark. The event below is sent
    // either way.
    if (shown)
      doc->docMode = 0x10000 + (kind - 43);
    else if (kind == 45)
      doc->load->flags |= SimpleDoc_OtherMode;
    intptr_t d[3] = {view, doc->docMode, (doc->load->flags & SimpleDoc_OtherMode) != 0};
    infoOut(lib, 0x10022, d);
    break;
  }
  case 49:
    Handler_call(lib, Handler_HqRenderComplete, nullptr);
    break;
  case 50: {
    // Both counts stay 0 when the slot has no document, which can happen because kind 50 also
    // passes for pending and deleting ones.
    int undo = 0, redo = 0;
    if (doc->doc != nullptr) {
      AppSimple_getNumberOfUndoOperations(lib, &undo);
      AppSimple_getNumberOfRedoOperations(lib, &redo);
    }
    intptr_t d[3] = {view, undo, redo};
    Handler_call(lib, Handler_Transaction, d);
    break;
  }
  default:
    break;
  }
}

// Drops what is remembered about the current slot's link and scrolling; without a current slot it
// does nothing.
void AppSimple_updateCachedInformation(SimpleLib *lib) {
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr) return;
  Pal_Mem_free(doc->linkText);
  doc->linkText = nullptr;
  doc->linkLength = 0;
  // 2 is neither yes nor no, but SimpleApp_getScrollState reports any non-zero value as 1, so both
  // directions count as possible after a reset.
  doc->canScrollBack = doc->canScrollForward = 2;
}

// Either output may be null. Without a current slot the result is null and the outputs are left
// untouched.
SimpleDocument *SimpleApp_getScrollState(Quarel_Context *core, int *back, int *forward) {
  SimpleDocument *doc = SimpleDocument_getCurrentFromPc(core);
  if (doc == nullptr) return nullptr;
  if (back != nullptr) *back = doc->canScrollBack != 0;
  if (forward != nullptr) *forward = doc->canScrollForward != 0;
  return doc;
}

// Returns 1 when the buffer is missing or too small and puts the needed length in length: a link
// of 20 bytes with a length of 8 gives 1 and 20. Returns 0 after a copy, but also without a
// current slot or a length pointer, when nothing is written.
int SimpleApp_getCurrentLink(Quarel_Context *core, char *buffer, size_t *length) {
  SimpleDocument *doc = SimpleDocument_getCurrentFromPc(core);
  if (doc == nullptr || length == nullptr) return 0;
  // No link counts as length 0, so with a buffer the caller gets an empty text and not a failure.
  size_t need = doc->linkText != nullptr ? doc->linkLength : 0;
  if (buffer == nullptr || *length < need) {
    *length = need;
    return 1;
  }
  if (need > 0) memcpy(buffer, doc->linkText, need);
  buffer[need] = 0;
  *length = need;
  return 0;
}
