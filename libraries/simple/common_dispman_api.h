// The application framework's side of the display facade: the display
// configuration that chooses the facade's set-up (its own tree over the
// host screen, or the embedder's shared one), and wrappers that call the
// facade's and the document view's operation slots by name. A wrapper with
// a null facade or view, or a slot that is not there, does nothing and
// answers 0 (CommonDocView_getZoom answers 1).
#pragma once

#include <stdint.h>

#include "libraries/docview/common_dispman.h"
#include "libraries/docview/doc_view.h"

typedef int (*CommonDispman_CreateFn)(struct Kelda_Context *ctx,
                                      const CommonDispman_SharedConfig *shared,
                                      struct Kelda_Screen *screen, uint32_t colour,
                                      CommonDispman **facade);

// Nine words, cleared before an enable function fills it. The first two are
// the application's own start and stop steps, handed to the engine's start
// (null for both display set-ups); the third is the create function.
typedef struct SimpleApp_DisplayConfig {
  int (*appInitialise)(struct Kelda_Context *ctx);
  int (*appFinalise)(struct Kelda_Context *ctx);
  CommonDispman_CreateFn create;
  intptr_t rest[6];
} SimpleApp_DisplayConfig;

void CommonDispman_FnTable_enableUnidisp(SimpleApp_DisplayConfig *config);
void CommonDispman_FnTable_enableShared(SimpleApp_DisplayConfig *config);
// Clear the configuration, then enable.
void SimpleApp_DisplayConfig_enableUnidisp(SimpleApp_DisplayConfig *config);
void SimpleApp_DisplayConfig_enableShared(SimpleApp_DisplayConfig *config);

// The framework's background colour setting "FV_bgColour" (0xRRGGBBAA),
// 0x808080ff by default.
uint32_t SimpleApp_getBackgroundColour(struct Kelda_Context *ctx);

// Calls the configuration's create function; 19 without one (*facade null).
int CommonDispman_create(const SimpleApp_DisplayConfig *config,
                         const CommonDispman_SharedConfig *shared, struct Kelda_Context *ctx,
                         struct Kelda_Screen *screen, uint32_t colour, CommonDispman **facade);

void CommonDispman_destroy(CommonDispman *f);
int CommonDispman_fullUpdate(CommonDispman *f);
int CommonDispman_setVisible(CommonDispman *f, int flag);
int CommonDispman_getVisible(CommonDispman *f);
int CommonDispman_setDrawRotation(CommonDispman *f, int rotation);
int CommonDispman_createDocView(CommonDispman *f, struct Edr *doc, UnidispDocView **view);
int CommonDispman_findDocAtScreenPoint(CommonDispman *f, int x, int y, struct Edr **doc,
                                       Point *docPoint);
// The finder without its laid-out-object output.
int CommonDispman_findObjectAtScreenPoint(CommonDispman *f, struct Edr_Object **obj,
                                          struct Edr **doc, Point *docPoint, BoundingBox *box,
                                          Wasp_Transform *transform, int32_t *textOffset,
                                          int *after, int x, int y, uint32_t flags);
void CommonDispman_startAtomicUpdate(CommonDispman *f);
void CommonDispman_stopAtomicUpdate(CommonDispman *f);

void CommonDocView_destroy(UnidispDocView *v);
void CommonDocView_pan(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly);
void CommonDocView_finishPan(UnidispDocView *v);
void CommonDocView_setZoom(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind,
                           int keepSuspended, int notify);
int32_t CommonDocView_getZoom(UnidispDocView *v);
void CommonDocView_setPanLimits(UnidispDocView *v, const BoundingBox *box);
void CommonDocView_getPageBoundingBox(UnidispDocView *v, BoundingBox *box);
int CommonDocView_convertPointDocToScreen(UnidispDocView *v, struct Edr *doc, const Point *in,
                                          Point *out);
int CommonDocView_convertPointScreenToDoc(UnidispDocView *v, struct Edr *doc, const Point *in,
                                          Point *out);
int CommonDocView_setFlowMode(UnidispDocView *v, int mode, int32_t parameter);
void CommonDocView_setFontSize(UnidispDocView *v, int32_t size);
int32_t CommonDocView_getFontSize(UnidispDocView *v);

// The facade's remaining slots, by name. Defaults without the facade or
// slot: getDisplay null; getMinPageSizeInInches, changeScreen,
// isFocusedObject, opaqueCacheEnabled 0; opaqueCacheGetMode 1; the rest do
// nothing (out-parameters untouched).
struct UnidispDisplay *CommonDispman_getDisplay(CommonDispman *f);
int CommonDispman_getMinPageSizeInInches(CommonDispman *f, int page, float *width, float *height);
// value is not read by the display side.
int CommonDispman_changeScreen(CommonDispman *f, struct Kelda_Screen *screen, int value);
void CommonDispman_setHqUpdatesInterruptible(CommonDispman *f, int on);
int CommonDispman_isFocusedObject(CommonDispman *f, int x, int y, intptr_t *activation,
                                  Wasp_Transform *transform);
void CommonDispman_setFocus(CommonDispman *f, struct Edr *doc, int x, int y, uint32_t flags,
                            int strength);
void CommonDispman_setFocusWithCallback(CommonDispman *f, struct Edr *doc, int x, int y,
                                        uint32_t flags, int strength,
                                        CommonDispman_FocusFilter filter, void *data);
void CommonDispman_getFocusRectangle(CommonDispman *f, BoundingBox *box);
void CommonDispman_setFocusRectangle(CommonDispman *f, const BoundingBox *box);
void CommonDispman_getUnidispManager(CommonDispman *f, struct UnidispClient **manager,
                                     struct Locking_Base **lock, int *shared);
int CommonDispman_opaqueCacheEnabled(CommonDispman *f);
void CommonDispman_opaqueCacheSetMode(CommonDispman *f, int mode, int value);
int CommonDispman_opaqueCacheGetMode(CommonDispman *f);
void CommonDispman_opaqueCachePanAll(CommonDispman *f, int dx, int dy);
void CommonDispman_opaqueCacheSetTransform(CommonDispman *f, const Wasp_Transform *t, int commit);
void CommonDispman_opaqueCacheRedraw(CommonDispman *f);
void CommonDispman_getClipContentBox(CommonDispman *f, BoundingBox *box);
void CommonDispman_getPageAtPosition(CommonDispman *f, intptr_t x, intptr_t y, intptr_t page,
                                     intptr_t xInPage, intptr_t yInPage);
void CommonDispman_motionTrackingEnable(CommonDispman *f, int on);
void CommonDispman_pageSizesChanged(CommonDispman *f);

// The document view's remaining slots. Defaults: create 0 and no view;
// reopen, getScreenOffset, getSelection, setInsertionPoint, pasteClip,
// getDocAndPage, getViewDocPageAndSection, getSelectionLimits,
// changePageViewed 0; getViewPanOffset (0, 0); the rest do nothing.
int CommonDocView_create(CommonDispman *f, struct Edr *doc, UnidispDocView **view);
void CommonDocView_close(UnidispDocView *v);
int CommonDocView_reopen(UnidispDocView *v, struct Edr *doc);
void CommonDocView_setScrollPosition(UnidispDocView *v, int32_t x, int32_t y);
void CommonDocView_getScrollPosition(UnidispDocView *v, int32_t *x, int32_t *y);
void CommonDocView_panWithHqOnLimit(UnidispDocView *v, int dx, int dy);
void CommonDocView_getZoomLimits(UnidispDocView *v, int32_t *minimum, int32_t *maximum);
void CommonDocView_getPanLimits(UnidispDocView *v, BoundingBox *box);
void CommonDocView_getPagePanLimits(UnidispDocView *v, BoundingBox *box);
int CommonDocView_getScreenOffset(UnidispDocView *v, Point *offset);
int CommonDocView_getSelection(UnidispDocView *v, int x0, int y0, int x1, int y1, int objectFlag,
                               int selectionFlag, int mode);
int CommonDocView_setInsertionPoint(UnidispDocView *v, int x, int y);
int CommonDocView_pasteClip(UnidispDocView *v, struct Edr *doc, int clip, int x, int y, int *result);
int CommonDocView_getDocAndPage(UnidispDocView *v, struct Edr **doc, int32_t *page);
int CommonDocView_getViewDocPageAndSection(UnidispDocView *v, struct Edr **doc, int32_t *page,
                                           int32_t *section);
int CommonDocView_getSelectionLimits(UnidispDocView *v, int *start, int *end, Point *startPoint,
                                     Point *endPoint, Point *third, BoundingBox *box, uint32_t *value,
                                     uint32_t *capabilities);
// Makes (section, page within the section) the viewed page; value is the
// page's number in the document, for its thumbnails.
int CommonDocView_changePageViewed(UnidispDocView *v, struct Edr *doc, int32_t section, int32_t page,
                                   int32_t value, int flag);
void CommonDocView_clearHqUpdates(UnidispDocView *v);
void CommonDocView_getFlowMode(UnidispDocView *v, int *mode, int32_t *width);
void CommonDocView_adjustMargins(UnidispDocView *v, int kind, int *a, int *b, int *c, int *d);
void CommonDocView_setMargins(UnidispDocView *v, const void *section, intptr_t page);
Point CommonDocView_getViewPanOffset(UnidispDocView *v, intptr_t x, intptr_t y);
