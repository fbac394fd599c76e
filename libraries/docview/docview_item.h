// Document-view items: what a page control gives a document view that runs
// inside it. An embedder supplies a DocViewItemManager (a record whose first
// word is its object, then its operations); the manager makes one
// DocViewItem per document view, which owns the display client that draws
// the view and takes the view's pan limits, page changes, animated pans,
// margins and high-quality suspension. The functions below dispatch through
// the records; a missing operation does nothing (and answers 0 or null).
// Boxes are display coordinates (y down).
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct UnidispClient;
typedef struct DocViewItem DocViewItem;
typedef struct DocViewItemManager DocViewItemManager;

struct DocViewItem {
  void *object;
  void (*changePage)(void *object, int section, int page, int arg);
  struct UnidispClient *(*getUnidispClient)(void *object);
  void (*updateExtentFromClient)(void *object);
  void (*setPanLimits)(void *object, const BoundingBox *box);
  void (*getPagePanLimits)(void *object, BoundingBox *box);
  void (*animatePan)(void *object, int dx, int dy, intptr_t arg, int kind);
  void (*animateZoom)(void *object, int32_t zoom, intptr_t arg);
  void (*adjustMargins)(void *object, int rotation, int *m1, int *m2, int *m3, int *m4);
  void (*setMargins)(void *object, const void *margins, intptr_t arg);
  Point (*getViewPanOffset)(void *object, intptr_t a, intptr_t b);
  void (*hqSuspend)(void *object, int on);
  // Ends a running animated pan at once where it was going, as its own
  // end would: the page at its end, the client placed there, the pan's end
  // told.
  void (*finishPan)(void *object);
};

struct DocViewItemManager {
  void *object;
  void (*destroy)(void *object);
  // Makes the item of one view and stores it in *itemSlot (the view's item
  // field). 0 or an error.
  int (*createItem)(void *object, struct Edr *doc, int redrawMode, int flags, DocViewItem **itemSlot);
  void (*destroyItem)(void *object, DocViewItem *item);
  void (*getClipContentBox)(void *object, BoundingBox *box);
  void (*getCellAtPosition)(void *object, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                            intptr_t e);
  void (*motionTrackingEnable)(void *object, int flag);
  void (*getMinPageSize)(void *object, int n, int *width, int *height);
  void (*pageSizesChanged)(void *object);
};

int DocViewItemManager_createItem(DocViewItemManager *m, struct Edr *doc, int redrawMode, int flags,
                                  DocViewItem **itemSlot);
void DocViewItemManager_destroyItem(DocViewItemManager *m, DocViewItem *item);
void DocViewItemManager_getClipContentBox(DocViewItemManager *m, BoundingBox *box);
void DocViewItemManager_getCellAtPosition(DocViewItemManager *m, intptr_t a, intptr_t b, intptr_t c,
                                          intptr_t d, intptr_t e);
void DocViewItemManager_motionTrackingEnable(DocViewItemManager *m, int flag);
// Pixels; 0 and 0 without the operation.
void DocViewItemManager_getMinPageSize(DocViewItemManager *m, int n, int *width, int *height);
void DocViewItemManager_pageSizesChanged(DocViewItemManager *m);

void DocViewItem_changePage(DocViewItem *item, int section, int page, int arg);
struct UnidispClient *DocViewItem_getUnidispClient(DocViewItem *item);
void DocViewItem_updateExtentFromClient(DocViewItem *item);
void DocViewItem_setPanLimits(DocViewItem *item, const BoundingBox *box);
void DocViewItem_getPagePanLimits(DocViewItem *item, BoundingBox *box);
void DocViewItem_animatePan(DocViewItem *item, int dx, int dy, intptr_t arg, int kind);
void DocViewItem_adjustMargins(DocViewItem *item, int rotation, int *m1, int *m2, int *m3, int *m4);
void DocViewItem_setMargins(DocViewItem *item, const void *margins, intptr_t arg);
Point DocViewItem_getViewPanOffset(DocViewItem *item, intptr_t a, intptr_t b);
void DocViewItem_hqSuspend(DocViewItem *item, int on);
void DocViewItem_finishPan(DocViewItem *item);
