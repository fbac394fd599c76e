// File-viewer handles: the registrations of the document events and the
// common events under the file viewer's names (see ue2_fileviewer.h).
#include "ui/ue2/ue2_control_internal.h"
#include "ui/ue2/ue2_fileviewer.h"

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

#define ON(name, bit)                                                                                           \
  UE2Error *UE2FileViewer_setOn##name##Handler(UE2FileViewer *h, UE2FileViewer_##name##Handler f, void *u) {     \
    return UE2FileViewer_setEventHandler(h, bit, (UE2Event_Fn)f, u);                                            \
  }
ON(DocumentLoading, 0x1)
ON(DocumentLoaded, 0x2)
ON(DocumentProgress, 0x4)
ON(DocumentClosed, 0x8)
ON(Error, 0x10)
ON(Zoom, 0x20)
ON(FlowMode, 0x40)
ON(DocumentScroll, 0x80)
ON(Pan, 0x100)
ON(PanLimits, 0x200)
ON(DocumentInfo, 0x400)
ON(FocusInfo, 0x1000)
ON(PageChange, 0x2000)
ON(RefreshThumbnail, 0x4000)
ON(Search, 0x8000)
ON(DocPosChanged, 0x10000)
ON(HqRenderComplete, 0x20000)
ON(SelectionRegion, 0x40000)
ON(DocAttributesChanged, 0x80000)
ON(EditResult, 0x100000)
ON(DocumentLayout, 0x200000)
ON(TransactionChanged, 0x400000)
ON(Send, 0x800000)
ON(Print, 0x1000000)
ON(PrintProgress, 0x2000000)
ON(PrinterFound, 0x4000000)
ON(SearchForPrinters, 0x8000000)
#undef ON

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
