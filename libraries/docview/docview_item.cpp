// Dispatchers of the document-view item records.
#include "libraries/docview/docview_item.h"

// Expands to a single statement, so it can stand unbraced after an if. The record expression is
// evaluated up to four times, so pass a plain variable and not a call. __VA_OPT__ drops the comma
// when there are no further arguments: CALL(m, pageSizesChanged) becomes
// (m)->pageSizesChanged((m)->object).
#define CALL(record, slot, ...)                                                                    \
  do {                                                                                             \
    if ((record) != nullptr && (record)->slot != nullptr) (record)->slot((record)->object __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

int DocViewItemManager_createItem(DocViewItemManager *m, Edr *doc, int redrawMode, int flags,
                                  DocViewItem **itemSlot) {
  // *itemSlot is left as it was when 8 is returned, so the caller must have set it beforehand if
  // it reads the slot after a failure.
  if (m == nullptr || m->createItem == nullptr || itemSlot == nullptr) return 8;
  return m->createItem(m->object, doc, redrawMode, flags, itemSlot);
}
void DocViewItemManager_destroyItem(DocViewItemManager *m, DocViewItem *item) {
  CALL(m, destroyItem, item);
}
// Without the operation the box keeps what the caller put there, so set it before the call.
// DocViewItem_getPagePanLimits behaves the same way.
void DocViewItemManager_getClipContentBox(DocViewItemManager *m, BoundingBox *box) {
  CALL(m, getClipContentBox, box);
}
void DocViewItemManager_getCellAtPosition(DocViewItemManager *m, intptr_t a, intptr_t b, intptr_t c,
                                          intptr_t d, intptr_t e) {
  CALL(m, getCellAtPosition, a, b, c, d, e);
}
void DocViewItemManager_motionTrackingEnable(DocViewItemManager *m, int flag) {
  CALL(m, motionTrackingEnable, flag);
}
void DocViewItemManager_getMinPageSize(DocViewItemManager *m, int n, int *width, int *height) {
  // Zeroed before the dispatch, so a missing operation reads as a size of 0 by 0. The pointers
  // then go on as given, and an implementation can receive null for either.
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  CALL(m, getMinPageSize, n, width, height);
}
void DocViewItemManager_pageSizesChanged(DocViewItemManager *m) { CALL(m, pageSizesChanged); }

void DocViewItem_changePage(DocViewItem *item, int section, int page, int arg) {
  CALL(item, changePage, section, page, arg);
}
UnidispClient *DocViewItem_getUnidispClient(DocViewItem *item) {
  return item != nullptr && item->getUnidispClient != nullptr ? item->getUnidispClient(item->object)
                                                              : nullptr;
}
void DocViewItem_updateExtentFromClient(DocViewItem *item) { CALL(item, updateExtentFromClient); }
void DocViewItem_setPanLimits(DocViewItem *item, const BoundingBox *box) {
  CALL(item, setPanLimits, box);
}
void DocViewItem_getPagePanLimits(DocViewItem *item, BoundingBox *box) {
  CALL(item, getPagePanLimits, box);
}
void DocViewItem_animatePan(DocViewItem *item, int dx, int dy, intptr_t arg, int kind) {
  CALL(item, animatePan, dx, dy, arg, kind);
}
void DocViewItem_adjustMargins(DocViewItem *item, int rotation, int *m1, int *m2, int *m3, int *m4) {
  CALL(item, adjustMargins, rotation, m1, m2, m3, m4);
}
void DocViewItem_setMargins(DocViewItem *item, const void *margins, intptr_t arg) {
  CALL(item, setMargins, margins, arg);
}
Point DocViewItem_getViewPanOffset(DocViewItem *item, intptr_t a, intptr_t b) {
  // Written out because CALL discards the result; without an item or the operation the offset is
  // 0, 0.
  if (item == nullptr || item->getViewPanOffset == nullptr) return Point{0, 0};
  return item->getViewPanOffset(item->object, a, b);
}
void DocViewItem_hqSuspend(DocViewItem *item, int on) { CALL(item, hqSuspend, on); }
void DocViewItem_finishPan(DocViewItem *item) { CALL(item, finishPan); }
