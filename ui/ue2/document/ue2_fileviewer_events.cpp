// File-viewer handles: the registrations of the document events and the
// common events under the file viewer's names (see ue2_fileviewer.h).
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/document/ue2_fileviewer.h"

using namespace ue2control;

namespace {

UE2Control *H(UE2FileViewer *f) { return f != nullptr ? &f->control : nullptr; }

// The record index of a high-word bit: its bit number, less one above the
// unused bit 11; -1 for anything but one bit of the 27.
int recordOf(uint32_t bit) {
  if (bit == 0 || (bit & (bit - 1)) != 0 || bit == 0x800 || bit > 0x8000000) return -1;
  int n = 0;
  while ((bit >> n) != 1) n++;
  return n < 11 ? n : n - 1;
}

} // namespace

UE2Error *UE2FileViewer_setEventHandler(UE2FileViewer *f, uint32_t bit, UE2Event_Fn handler, void *userData) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  int record = recordOf(bit);
  if (record < 0) return bad(h);
  if (UE2Error *e = UE2Control_makeEventObject(h)) return e;
  UE2FileViewerEvent *ev = (UE2FileViewerEvent *)h->eventObject;
  Kelda_Context *ctx = engine(h);
  // Kept alive for the call; the handler lock comes before the component
  // lock, so the two sections do not nest.
  Comp_lock(ctx);
  IUnknown_addRef(&ev->common.base);
  Comp_unlock(ctx);
  UE2Event_SyncData_lock(&ev->common.guard, 1);
  ev->records[record].handler = handler;
  ev->records[record].userData = userData;
  UE2Event_SyncData_lock(&ev->common.guard, 0);
  IErrorClass *e;
  Comp_lock(ctx);
  e = handler != nullptr ? slots(h)->registerEventHandler(object(h), 0, 0, bit, &ev->common.base)
                         : slots(h)->deregisterEventHandler(object(h), 0, 0, bit, &ev->common.base);
  IUnknown_release(&ev->common.base);
  Comp_unlock(ctx);
  return wrap(h, e);
}

UE2Error *UE2FileViewer_setOnDocumentLoadingHandler(UE2FileViewer *h, UE2FileViewer_DocumentLoadingHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x1, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocumentLoadedHandler(UE2FileViewer *h, UE2FileViewer_DocumentLoadedHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x2, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocumentProgressHandler(UE2FileViewer *h, UE2FileViewer_DocumentProgressHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x4, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocumentClosedHandler(UE2FileViewer *h, UE2FileViewer_DocumentClosedHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x8, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnErrorHandler(UE2FileViewer *h, UE2FileViewer_ErrorHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x10, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnZoomHandler(UE2FileViewer *h, UE2FileViewer_ZoomHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x20, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnFlowModeHandler(UE2FileViewer *h, UE2FileViewer_FlowModeHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x40, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocumentScrollHandler(UE2FileViewer *h, UE2FileViewer_DocumentScrollHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x80, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnPanHandler(UE2FileViewer *h, UE2FileViewer_PanHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x100, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnPanLimitsHandler(UE2FileViewer *h, UE2FileViewer_PanLimitsHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x200, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocumentInfoHandler(UE2FileViewer *h, UE2FileViewer_DocumentInfoHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x400, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnFocusInfoHandler(UE2FileViewer *h, UE2FileViewer_FocusInfoHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x1000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnPageChangeHandler(UE2FileViewer *h, UE2FileViewer_PageChangeHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x2000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnRefreshThumbnailHandler(UE2FileViewer *h, UE2FileViewer_RefreshThumbnailHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x4000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnSearchHandler(UE2FileViewer *h, UE2FileViewer_SearchHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x8000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocPosChangedHandler(UE2FileViewer *h, UE2FileViewer_DocPosChangedHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x10000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnHqRenderCompleteHandler(UE2FileViewer *h, UE2FileViewer_HqRenderCompleteHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x20000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnSelectionRegionHandler(UE2FileViewer *h, UE2FileViewer_SelectionRegionHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x40000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocAttributesChangedHandler(UE2FileViewer *h, UE2FileViewer_DocAttributesChangedHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x80000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnEditResultHandler(UE2FileViewer *h, UE2FileViewer_EditResultHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x100000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnDocumentLayoutHandler(UE2FileViewer *h, UE2FileViewer_DocumentLayoutHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x200000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnTransactionChangedHandler(UE2FileViewer *h, UE2FileViewer_TransactionChangedHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x400000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnSendHandler(UE2FileViewer *h, UE2FileViewer_SendHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x800000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnPrintHandler(UE2FileViewer *h, UE2FileViewer_PrintHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x1000000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnPrintProgressHandler(UE2FileViewer *h, UE2FileViewer_PrintProgressHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x2000000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnPrinterFoundHandler(UE2FileViewer *h, UE2FileViewer_PrinterFoundHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x4000000, (UE2Event_Fn)f, u);
}
UE2Error *UE2FileViewer_setOnSearchForPrintersHandler(UE2FileViewer *h, UE2FileViewer_SearchForPrintersHandler f, void *u) {
  return UE2FileViewer_setEventHandler(h, 0x8000000, (UE2Event_Fn)f, u);
}

UE2Error *UE2FileViewer_setOnFocusHandler(UE2FileViewer *h, UE2Control_FocusHandler f, void *u) {
  return UE2Control_setOnFocusHandler(H(h), f, u);
}
UE2Error *UE2FileViewer_setOnMouseHandler(UE2FileViewer *h, UE2Control_MouseHandler f, void *u, uint32_t kinds) {
  return UE2Control_setOnMouseHandler(H(h), f, u, kinds);
}
UE2Error *UE2FileViewer_setOnGestureHandler(UE2FileViewer *h, UE2Control_GestureHandler f, void *u) {
  return UE2Control_setOnGestureHandler(H(h), f, u);
}
UE2Error *UE2FileViewer_setOnKeyHandler(UE2FileViewer *h, UE2Control_KeyHandler f, void *u) {
  return UE2Control_setOnKeyHandler(H(h), f, u);
}
UE2Error *UE2FileViewer_setOnRolloverHandler(UE2FileViewer *h, UE2Control_RolloverHandler f, void *u) {
  return UE2Control_setOnRolloverHandler(H(h), f, u);
}
UE2Error *UE2FileViewer_setOnRolloutHandler(UE2FileViewer *h, UE2Control_RolloutHandler f, void *u) {
  return UE2Control_setOnRolloutHandler(H(h), f, u);
}
UE2Error *UE2FileViewer_setOnDragHandler(UE2FileViewer *h, UE2Control_DragHandler f, void *u, uint32_t kinds) {
  return UE2Control_setOnDragHandler(H(h), f, u, kinds);
}
UE2Error *UE2FileViewer_setOnDragOverHandler(UE2FileViewer *h, UE2Control_DragOverHandler f, void *u,
                                             uint32_t kinds) {
  return UE2Control_setOnDragOverHandler(H(h), f, u, kinds);
}
