// The framework's display configuration and its facade and view wrappers.
#include "libraries/simple/common_dispman_api.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"

// Chooses which display manager implementation an application uses and forwards calls to it. A
// configuration holds the create function; the facade and the views it makes carry a table of
// function pointers, and each wrapper calls the matching slot. A null object or an empty slot
// turns the call into a no-op with a fixed result, so an implementation may fill in just part of
// the table. Callers therefore can't tell a slot that returned 0 from one that isn't there.
void CommonDispman_FnTable_enableUnidisp(SimpleApp_DisplayConfig *config) {
  config->appInitialise = config->appFinalise = nullptr;
  config->create = CommonDispman_Unidisp_create;
}

// Changes only the function pointers it names and leaves the rest of the configuration alone, so
// it can be applied to one that is already filled in.
void CommonDispman_FnTable_enableShared(SimpleApp_DisplayConfig *config) {
  config->appInitialise = config->appFinalise = nullptr;
  config->create = CommonDispman_Shared_create;
}

// Clears the whole configuration first, so settings made earlier are lost. Call it before filling
// in other fields.
void SimpleApp_DisplayConfig_enableUnidisp(SimpleApp_DisplayConfig *config) {
  memset(config, 0, sizeof *config);
  CommonDispman_FnTable_enableUnidisp(config);
}

// Like its counterpart above, it starts from a zeroed configuration and then selects the shared
// implementation.
void SimpleApp_DisplayConfig_enableShared(SimpleApp_DisplayConfig *config) {
  memset(config, 0, sizeof *config);
  CommonDispman_FnTable_enableShared(config);
}

// Falls back to 0x808080ff when the property isn't set.
uint32_t SimpleApp_getBackgroundColour(Kelda_Context *ctx) {
  return Pal_Properties_getInt(ctx, ctx->properties, "FV_bgColour", 0x808080ffu);
}

// Creates the facade through the configured function and passes its result on. Returns 19 when the
// configuration, its create function or the output pointer is missing.
int CommonDispman_create(const SimpleApp_DisplayConfig *config,
                         const CommonDispman_SharedConfig *shared, Kelda_Context *ctx,
                         Kelda_Screen *screen, uint32_t colour, CommonDispman **facade) {
  // Cleared ahead of the checks, so a caller that ignores the error finds null and not an old
  // pointer.
  if (facade != nullptr) *facade = nullptr;
  if (config == nullptr || config->create == nullptr || facade == nullptr) return 19;
  return config->create(ctx, shared, screen, colour, facade);
}

// True when the object exists and its table has the slot. The object argument is evaluated more
// than once, so it must be free of side effects.
#define SLOT(f, slot) ((f) != nullptr && (f)->ops.slot != nullptr)

// Without a destroy slot nothing is freed.
void CommonDispman_destroy(CommonDispman *f) {
  if (SLOT(f, destroy)) f->ops.destroy(f);
}
// A result of 0 can also mean that no update took place because the slot is empty.
int CommonDispman_fullUpdate(CommonDispman *f) { return SLOT(f, fullUpdate) ? f->ops.fullUpdate(f) : 0; }
int CommonDispman_setVisible(CommonDispman *f, int flag) {
  return SLOT(f, setVisible) ? f->ops.setVisible(f, flag) : 0;
}
// A facade without this slot reports itself as not visible.
int CommonDispman_getVisible(CommonDispman *f) { return SLOT(f, getVisible) ? f->ops.getVisible(f) : 0; }
int CommonDispman_setDrawRotation(CommonDispman *f, int rotation) {
  return SLOT(f, setDrawRotation) ? f->ops.setDrawRotation(f, rotation) : 0;
}
int CommonDispman_createDocView(CommonDispman *f, Edr *doc, UnidispDocView **view) {
  // The view is cleared first because a missing slot returns 0 as well. The caller has to test the
  // view, not just the result.
  if (view != nullptr) *view = nullptr;
  return SLOT(f, createDocView) ? f->ops.createDocView(f, doc, view) : 0;
}
int CommonDispman_findDocAtScreenPoint(CommonDispman *f, int x, int y, Edr **doc, Point *docPoint) {
  return SLOT(f, findDocAtScreenPoint) ? f->ops.findDocAtScreenPoint(f, x, y, doc, docPoint) : 0;
}
int CommonDispman_findObjectAtScreenPoint(CommonDispman *f, Edr_Object **obj, Edr **doc,
                                          Point *docPoint, BoundingBox *box,
                                          Wasp_Transform *transform, int32_t *textOffset,
                                          int *after, int x, int y, uint32_t flags) {
  // Without the slot only the object output is cleared. The document, point, box and other outputs
  // keep what the caller had in them, so they mean nothing unless an object was found.
  if (!SLOT(f, findObjectAtScreenPoint)) {
    if (obj != nullptr) *obj = nullptr;
    return 0;
  }
  // The slot takes one more argument than this wrapper offers, between the document point and the
  // box, and gets null for it.
  return f->ops.findObjectAtScreenPoint(f, obj, doc, docPoint, nullptr, box, transform, textOffset,
                                        after, x, y, flags);
}
// Start and stop look up their slots separately, so an implementation has to provide both for the
// pair to balance.
void CommonDispman_startAtomicUpdate(CommonDispman *f) {
  if (SLOT(f, startAtomicUpdate)) f->ops.startAtomicUpdate(f);
}
void CommonDispman_stopAtomicUpdate(CommonDispman *f) {
  if (SLOT(f, stopAtomicUpdate)) f->ops.stopAtomicUpdate(f);
}

void CommonDocView_destroy(UnidispDocView *v) {
  if (SLOT(v, destroy)) v->ops.destroy(v);
}
void CommonDocView_pan(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly) {
  if (SLOT(v, pan)) v->ops.pan(v, dx, dy, arg, kind, extentOnly);
}
void CommonDocView_finishPan(UnidispDocView *v) {
  if (SLOT(v, finishPan)) v->ops.finishPan(v);
}
void CommonDocView_setZoom(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind,
                           int keepSuspended, int notify) {
  if (SLOT(v, setZoom)) v->ops.setZoom(v, zoom, ox, oy, kind, keepSuspended, notify);
}
// The fallback is 1, not 0, so a caller may divide by the result when there is no view or no slot.
int32_t CommonDocView_getZoom(UnidispDocView *v) { return SLOT(v, getZoom) ? v->ops.getZoom(v) : 1; }
void CommonDocView_setPanLimits(UnidispDocView *v, const BoundingBox *box) {
  if (SLOT(v, setPanLimits)) v->ops.setPanLimits(v, box);
}
// The box isn't written when the slot is missing. Callers should initialise it beforehand.
void CommonDocView_getPageBoundingBox(UnidispDocView *v, BoundingBox *box) {
  if (SLOT(v, getPageBoundingBox)) v->ops.getPageBoundingBox(v, box);
}
// With no slot the result is 0 and the output point stays unwritten; the input isn't copied over.
int CommonDocView_convertPointDocToScreen(UnidispDocView *v, Edr *doc, const Point *in, Point *out) {
  return SLOT(v, convertPointDocToScreen) ? v->ops.convertPointDocToScreen(v, doc, in, out) : 0;
}
int CommonDocView_convertPointScreenToDoc(UnidispDocView *v, Edr *doc, const Point *in, Point *out) {
  return SLOT(v, convertPointScreenToDoc) ? v->ops.convertPointScreenToDoc(v, doc, in, out) : 0;
}
int CommonDocView_setFlowMode(UnidispDocView *v, int mode, int32_t parameter) {
  return SLOT(v, setFlowMode) ? v->ops.setFlowMode(v, mode, parameter) : 0;
}
void CommonDocView_setFontSize(UnidispDocView *v, int32_t size) {
  if (SLOT(v, setFontSize)) v->ops.setFontSize(v, size);
}
// A size of 0 is what callers see when the view can't report one.
int32_t CommonDocView_getFontSize(UnidispDocView *v) {
  return SLOT(v, getFontSize) ? v->ops.getFontSize(v) : 0;
}

/* ---- the remaining slots ---------------------------------------------------------------- */

UnidispDisplay *CommonDispman_getDisplay(CommonDispman *f) { return SLOT(f, getDisplay) ? f->ops.getDisplay(f) : nullptr; }
// Width and height are left as they were if the slot is missing, which the result of 0 doesn't
// reveal.
int CommonDispman_getMinPageSizeInInches(CommonDispman *f, int page, float *width, float *height) {
  return SLOT(f, getMinPageSizeInInches) ? f->ops.getMinPageSizeInInches(f, page, width, height) : 0;
}
// The last parameter is accepted but ignored; the slot receives just the facade and the screen.
int CommonDispman_changeScreen(CommonDispman *f, Kelda_Screen *screen, int) {
  return SLOT(f, changeScreen) ? f->ops.changeScreen(f, screen) : 0;
}
void CommonDispman_setHqUpdatesInterruptible(CommonDispman *f, int on) {
  if (SLOT(f, setHqUpdatesInterruptible)) f->ops.setHqUpdatesInterruptible(f, on);
}
int CommonDispman_isFocusedObject(CommonDispman *f, int x, int y, intptr_t *activation, Wasp_Transform *t) {
  return SLOT(f, isFocusedObject) ? f->ops.isFocusedObject(f, x, y, activation, t) : 0;
}
void CommonDispman_setFocus(CommonDispman *f, Edr *doc, int x, int y, uint32_t flags, int strength) {
  if (SLOT(f, setFocus)) f->ops.setFocus(f, doc, x, y, flags, strength);
}
// The filter and its data pointer are handed on untouched. Without the slot the filter is never
// called, so the caller can't count on it to release the data.
void CommonDispman_setFocusWithCallback(CommonDispman *f, Edr *doc, int x, int y, uint32_t flags, int strength,
                                        CommonDispman_FocusFilter filter, void *data) {
  if (SLOT(f, setFocusWithCallback)) f->ops.setFocusWithCallback(f, doc, x, y, flags, strength, filter, data);
}
void CommonDispman_getFocusRectangle(CommonDispman *f, BoundingBox *box) {
  if (SLOT(f, getFocusRectangle)) f->ops.getFocusRectangle(f, box);
}
void CommonDispman_setFocusRectangle(CommonDispman *f, const BoundingBox *box) {
  if (SLOT(f, setFocusRectangle)) f->ops.setFocusRectangle(f, box);
}
// The manager, lock and shared flag all stay unwritten without the slot, so set them to null and 0
// before calling.
void CommonDispman_getUnidispManager(CommonDispman *f, UnidispClient **manager, Locking_Base **lock, int *shared) {
  if (SLOT(f, getUnidispManager)) f->ops.getUnidispManager(f, manager, lock, shared);
}
int CommonDispman_opaqueCacheEnabled(CommonDispman *f) {
  return SLOT(f, opaqueCacheEnabled) ? f->ops.opaqueCacheEnabled(f) : 0;
}
void CommonDispman_opaqueCacheSetMode(CommonDispman *f, int mode, int value) {
  if (SLOT(f, opaqueCacheSetMode)) f->ops.opaqueCacheSetMode(f, mode, value);
}
// The fallback mode is 1, whereas the enabled query falls back to 0. Check that query first, as
// the mode alone doesn't show that a cache exists.
int CommonDispman_opaqueCacheGetMode(CommonDispman *f) {
  return SLOT(f, opaqueCacheGetMode) ? f->ops.opaqueCacheGetMode(f) : 1;
}
void CommonDispman_opaqueCachePanAll(CommonDispman *f, int dx, int dy) {
  if (SLOT(f, opaqueCachePanAll)) f->ops.opaqueCachePanAll(f, dx, dy);
}
void CommonDispman_opaqueCacheSetTransform(CommonDispman *f, const Wasp_Transform *t, int commit) {
  if (SLOT(f, opaqueCacheSetTransform)) f->ops.opaqueCacheSetTransform(f, t, commit);
}
void CommonDispman_opaqueCacheRedraw(CommonDispman *f) {
  if (SLOT(f, opaqueCacheRedraw)) f->ops.opaqueCacheRedraw(f);
}
void CommonDispman_getClipContentBox(CommonDispman *f, BoundingBox *box) {
  if (SLOT(f, getClipContentBox)) f->ops.getClipContentBox(f, box);
}
// All position and page values travel as pointer-sized integers and are forwarded without being
// read here.
void CommonDispman_getPageAtPosition(CommonDispman *f, intptr_t x, intptr_t y, intptr_t page, intptr_t xInPage,
                                     intptr_t yInPage) {
  if (SLOT(f, getPageAtPosition)) f->ops.getPageAtPosition(f, x, y, page, xInPage, yInPage);
}
void CommonDispman_motionTrackingEnable(CommonDispman *f, int on) {
  if (SLOT(f, motionTrackingEnable)) f->ops.motionTrackingEnable(f, on);
}
void CommonDispman_pageSizesChanged(CommonDispman *f) {
  if (SLOT(f, pageSizesChanged)) f->ops.pageSizesChanged(f);
}

// Uses the same facade slot as CommonDispman_createDocView and gives the same result, so either
// name may be called.
int CommonDocView_create(CommonDispman *f, Edr *doc, UnidispDocView **view) {
  if (view != nullptr) *view = nullptr;
  return SLOT(f, createDocView) ? f->ops.createDocView(f, doc, view) : 0;
}
// Closing and destroying are separate slots, and this wrapper doesn't fall back to destroy when
// close is missing.
void CommonDocView_close(UnidispDocView *v) {
  if (SLOT(v, close)) v->ops.close(v);
}
// A result of 0 doesn't prove that the document was attached, since a view without the slot
// returns it too.
int CommonDocView_reopen(UnidispDocView *v, Edr *doc) { return SLOT(v, reopen) ? v->ops.reopen(v, doc) : 0; }
void CommonDocView_setScrollPosition(UnidispDocView *v, int32_t x, int32_t y) {
  if (SLOT(v, setScrollPosition)) v->ops.setScrollPosition(v, x, y);
}
// Neither coordinate is written without the slot, so start from known values.
void CommonDocView_getScrollPosition(UnidispDocView *v, int32_t *x, int32_t *y) {
  if (SLOT(v, getScrollPosition)) v->ops.getScrollPosition(v, x, y);
}
void CommonDocView_panWithHqOnLimit(UnidispDocView *v, int dx, int dy) {
  if (SLOT(v, panWithHqOnLimit)) v->ops.panWithHqOnLimit(v, dx, dy);
}
// The limits have no fallback here, unlike the zoom itself, and keep the caller's values when the
// slot is missing.
void CommonDocView_getZoomLimits(UnidispDocView *v, int32_t *minimum, int32_t *maximum) {
  if (SLOT(v, getZoomLimits)) v->ops.getZoomLimits(v, minimum, maximum);
}
void CommonDocView_getPanLimits(UnidispDocView *v, BoundingBox *box) {
  if (SLOT(v, getPanLimits)) v->ops.getPanLimits(v, box);
}
void CommonDocView_getPagePanLimits(UnidispDocView *v, BoundingBox *box) {
  if (SLOT(v, getPagePanLimits)) v->ops.getPagePanLimits(v, box);
}
// The offset is meaningful only if the slot ran, so initialise it before the call.
int CommonDocView_getScreenOffset(UnidispDocView *v, Point *offset) {
  return SLOT(v, getScreenOffset) ? v->ops.getScreenOffset(v, offset) : 0;
}
int CommonDocView_getSelection(UnidispDocView *v, int x0, int y0, int x1, int y1, int objectFlag, int selectionFlag,
                               int mode) {
  return SLOT(v, getSelection) ? v->ops.getSelection(v, x0, y0, x1, y1, objectFlag, selectionFlag, mode) : 0;
}
int CommonDocView_setInsertionPoint(UnidispDocView *v, int x, int y) {
  return SLOT(v, setInsertionPoint) ? v->ops.setInsertionPoint(v, x, y) : 0;
}
// The result output isn't cleared here, so it still holds its earlier value if the view can't
// paste.
int CommonDocView_pasteClip(UnidispDocView *v, Edr *doc, int clip, int x, int y, int *result) {
  return SLOT(v, pasteClip) ? v->ops.pasteClip(v, doc, clip, x, y, result) : 0;
}
// Document and page aren't reset either, unlike the view output of the create wrappers.
int CommonDocView_getDocAndPage(UnidispDocView *v, Edr **doc, int32_t *page) {
  return SLOT(v, getDocAndPage) ? v->ops.getDocAndPage(v, doc, page) : 0;
}
int CommonDocView_getViewDocPageAndSection(UnidispDocView *v, Edr **doc, int32_t *page, int32_t *section) {
  return SLOT(v, getViewDocPageAndSection) ? v->ops.getViewDocPageAndSection(v, doc, page, section) : 0;
}
// None of the eight outputs is touched without the slot. A caller that reuses its variables would
// see the previous selection.
int CommonDocView_getSelectionLimits(UnidispDocView *v, int *start, int *end, Point *startPoint, Point *endPoint,
                                     Point *third, BoundingBox *box, uint32_t *value, uint32_t *capabilities) {
  return SLOT(v, getSelectionLimits)
             ? v->ops.getSelectionLimits(v, start, end, startPoint, endPoint, third, box, value, capabilities)
             : 0;
}
int CommonDocView_changePageViewed(UnidispDocView *v, Edr *doc, int32_t section, int32_t page, int32_t value,
                                   int flag) {
  return SLOT(v, changePageViewed) ? v->ops.changePageViewed(v, doc, section, page, value, flag) : 0;
}
void CommonDocView_clearHqUpdates(UnidispDocView *v) {
  if (SLOT(v, clearHqUpdates)) v->ops.clearHqUpdates(v);
}
// Mode and width keep their earlier contents when the slot is missing, and with no result to test
// the caller can't notice.
void CommonDocView_getFlowMode(UnidispDocView *v, int *mode, int32_t *width) {
  if (SLOT(v, getFlowMode)) v->ops.getFlowMode(v, mode, width);
}
// The four margins are passed by pointer, so the slot can change them in place; without it they
// come back as they went in.
void CommonDocView_adjustMargins(UnidispDocView *v, int kind, int *a, int *b, int *c, int *d) {
  if (SLOT(v, adjustMargins)) v->ops.adjustMargins(v, kind, a, b, c, d);
}
void CommonDocView_setMargins(UnidispDocView *v, const void *section, intptr_t page) {
  if (SLOT(v, setMargins)) v->ops.setMargins(v, section, page);
}
// Returned by value, so there is always a defined point: (0, 0) stands for no offset when the view
// or the slot is missing.
Point CommonDocView_getViewPanOffset(UnidispDocView *v, intptr_t x, intptr_t y) {
  if (SLOT(v, getViewPanOffset)) return v->ops.getViewPanOffset(v, x, y);
  Point p = {0, 0};
  return p;
}
