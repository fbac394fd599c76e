// The document view: the file-viewer control that shows the open document
// (see fileviewer_document.h). The page grid, its populator and scrollbar
// are not built here yet: the view keeps one column and no separation, and
// the pages a page change reports stand for the grid's cells.
#include <string.h>

#include <initializer_list>

#include "app/fileviewer/fileviewer_document.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/ue2_fileviewer.h"

namespace {

// Accepts a null view, so that an error can still be created when the view itself is the bad
// parameter.
UE2ClientContext *clientOf(DocumentView *view) {
  return view != nullptr && view->application != nullptr ? view->application->client : nullptr;
}

UE2Error *invalid(DocumentView *view, const char *text) {
  return UE2Error_create(clientOf(view), 4, 0x10000003, text, nullptr);
}

// Holds the 64-bit quotient in the unsigned 32 bits of a 16.16 zoom.
uint32_t clamp(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)v; }

} // namespace

// Makes the view and the control it owns. *out is null until everything has succeeded, so a caller
// never sees a half-built view; a finished one is released with DocumentView_destroy.
UE2Error *DocumentView_create(UE2Application *application, DocumentView **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (application == nullptr || out == nullptr)
    return UE2Error_create(client, 4, 0x10000003, "DocumentView_create invalid params", nullptr);
  DocumentView *view = (DocumentView *)Pal_Mem_calloc(1, sizeof *view);
  if (view == nullptr) return UE2Error_createOutOfMemory(client);
  view->application = application;
  // The zeroed record is right for the other fields (no pages, no separation, scrolling not
  // continuous), but the column count must be at least 1 because the fit zoom divides by it.
  view->columns = 1;
  UE2Error *e = UE2FileViewer_create(application, nullptr, 3, 0, 0, &view->fileViewer);
  if (e != nullptr) {
    Pal_Mem_free(view);
    return e;
  }
  *out = view;
  return nullptr;
}

void DocumentView_destroy(DocumentView *view) {
  if (view == nullptr) return;
  // The control goes first, as the view holds the pointer to it.
  UE2FileViewer_destroy(view->fileViewer);
  Pal_Mem_free(view);
}

// Forgets the pages and returns to one column. The document in the control is not closed, and the
// scrolling mode, colour, focus rectangle and callback are kept.
void DocumentView_clear(DocumentView *view) {
  if (view == nullptr) return;
  view->columns = 1;
  view->currentPage = 0;
  view->pageCount = 0;
}

// Opening does not set the page count. Until DocumentView_onPageChange reports one, the view keeps
// the page state it had.
UE2Error *DocumentView_openDocument(DocumentView *view, const char *url) {
  if (view == nullptr) return invalid(view, "DocumentView_openDocument invalid params");
  return UE2FileViewer_openDocument(view->fileViewer, url);
}

UE2Error *DocumentView_closeDocument(DocumentView *view) {
  if (view == nullptr) return invalid(view, "DocumentView_closeDocument invalid params");
  return UE2FileViewer_closeDocument(view->fileViewer);
}

// The view keeps ownership: the caller must not destroy the control, nor use it after
// DocumentView_destroy.
UE2FileViewer *DocumentView_getFileViewerControl(DocumentView *view) {
  return view != nullptr ? view->fileViewer : nullptr;
}

// The mode is read when a focus rectangle is set, so a change affects the next rectangle and not
// the one already stored.
UE2Error *DocumentView_setContinuousScrolling(DocumentView *view, int on) {
  if (view == nullptr) return invalid(view, "DocumentView_setContinuousScrolling invalid params");
  view->continuousScrolling = on;
  return nullptr;
}

UE2Error *DocumentView_getContinuousScrolling(DocumentView *view, int *on) {
  if (view == nullptr || on == nullptr) return invalid(view, "DocumentView_getContinuousScrolling invalid params");
  *on = view->continuousScrolling;
  return nullptr;
}

UE2Error *DocumentView_setBackgroundColour(DocumentView *view, uint32_t colour) {
  if (view == nullptr) return invalid(view, "DocumentView_setBackgroundColour invalid params");
  view->backgroundColour = colour;
  return nullptr;
}

// The control receives the rectangle as given, while the view's own copy starts 20 lower unless
// scrolling is continuous: a top of 0 is stored as 20. If the control refuses the rectangle, the
// old copy is kept.
UE2Error *DocumentView_setFocusableRectangle(DocumentView *view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (view == nullptr) return invalid(view, "DocumentView_setFocusableRectangle invalid params");
  UE2Error *e = UE2FileViewer_setFocusableRectangle(view->fileViewer, x0, y0, x1, y1);
  if (e != nullptr) return e;
  if (!view->continuousScrolling) y0 += 20;
  view->focusX0 = x0;
  view->focusY0 = y0;
  view->focusX1 = x1;
  view->focusY1 = y1;
  return nullptr;
}

UE2Error *DocumentView_setDimensions(DocumentView *view, int32_t width, int32_t height) {
  if (view == nullptr) return invalid(view, "DocumentView_setDimensions invalid params");
  return UE2FileViewer_setDimensions(view->fileViewer, width, height);
}

UE2Error *DocumentView_setVisible(DocumentView *view, int visible) {
  if (view == nullptr) return invalid(view, "DocumentView_setVisible invalid params");
  return UE2FileViewer_setVisible(view->fileViewer, visible);
}

// Callback and data are replaced together, so the callback is never paired with the data of an
// earlier one.
UE2Error *DocumentView_setOnLoadingCallback(DocumentView *view, DocumentView_LoadingCallback callback, void *data) {
  if (view == nullptr) return invalid(view, "DocumentView_setOnLoadingCallback invalid params");
  view->loadingCallback = callback;
  view->loadingData = data;
  return nullptr;
}

UE2Error *DocumentView_getCurrentZoom(DocumentView *view, uint32_t *zoom) {
  if (zoom != nullptr) *zoom = 0x10000;
  return invalid(view, "DocumentView_getCurrentZoom invalid params");
}

// Works out zooms in 16.16, where 0x10000 is 1.0. The area is in whole units and the page size in
// 16.16, hence the shift by 32: an area 1000 wide and a page of 500.0 (500 << 16) give 0x20000, a
// zoom of 2. A page dimension of 0 leaves its zoom at 1.0 and avoids dividing by zero.
void DocumentView_fitZooms(uint32_t areaWidth, uint32_t areaHeight, int columns, int separation, uint32_t pageWidth,
                           uint32_t pageHeight, uint32_t *fitWidth, uint32_t *fitPage) {
  uint32_t width = 0x10000, height = 0x10000;
  if (columns > 0 && pageWidth != 0) {
    uint64_t gaps = (uint64_t)(uint32_t)separation * (uint32_t)(columns - 1);
    // Three columns with a separation of 20 in a width of 1000 have gaps of 40 and cells of 320.
    // Gaps that use up the whole width give a cell of 0, since the unsigned subtraction would
    // otherwise wrap to a huge value.
    uint64_t cell = gaps < areaWidth ? ((uint64_t)areaWidth - gaps) / (uint32_t)columns : 0;
    width = clamp((cell << 32) / pageWidth);
  }
  if (pageHeight != 0) height = clamp(((uint64_t)areaHeight << 32) / pageHeight);
  if (fitWidth != nullptr) *fitWidth = width;
  // The smaller zoom lets the page fit in both directions. Either output may be null if it is not
  // wanted.
  if (fitPage != nullptr) *fitPage = width < height ? width : height;
}

// Fits the current page into the control's active area. With no pages it succeeds without writing
// the outputs, and an error leaves them unwritten too, so the caller should set them beforehand.
UE2Error *DocumentView_getFitZoom(DocumentView *view, uint32_t *fitWidth, uint32_t *fitPage) {
  if (view == nullptr) return invalid(view, "DocumentView_getFitZoom invalid params");
  if (view->pageCount == 0) return nullptr;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, pw = 0, ph = 0;
  UE2Error *e = UE2FileViewer_getActiveArea(view->fileViewer, &x0, &y0, &x1, &y1);
  if (e == nullptr) e = UE2FileViewer_getPageDimensions(view->fileViewer, view->currentPage, 2, &pw, &ph);
  if (e != nullptr) return e;
  // The area comes as two corners, so its size is their difference.
  DocumentView_fitZooms((uint32_t)(x1 - x0), (uint32_t)(y1 - y0), view->columns, view->cellSeparation, (uint32_t)pw,
                        (uint32_t)ph, fitWidth, fitPage);
  return nullptr;
}

// Counts below 1 are refused, which keeps the division in DocumentView_fitZooms meaningful.
UE2Error *DocumentView_setColumnCount(DocumentView *view, int count) {
  if (view == nullptr || count < 1) return invalid(view, "DocumentView_setColumnCount invalid params");
  view->columns = count;
  return nullptr;
}

// The one place where the view learns its page and page count; the zoom and bounds queries depend
// on both. The values are stored unchecked, so the caller must pass a page that belongs to the
// count.
UE2Error *DocumentView_onPageChange(DocumentView *view, int page, int pageCount) {
  if (view == nullptr) return invalid(view, "DocumentView_onPageChange invalid params");
  view->currentPage = page;
  view->pageCount = pageCount;
  return nullptr;
}

// Pages count from 1, so the 0 written here means no page.
UE2Error *DocumentView_getPageAtPosition(DocumentView *view, int32_t, int32_t, int *page) {
  if (page != nullptr) *page = 0;
  if (view == nullptr) return invalid(view, "DocumentView_getPageAtPosition invalid params");
  return nullptr;
}

// Valid pages run from 1 to the page count: with 5 pages, 0 and 6 are errors. With no pages the
// call succeeds and leaves the outputs as they were.
UE2Error *DocumentView_getBoundsOfPage(DocumentView *view, int page, int32_t *x0, int32_t *y0, int32_t *x1,
                                       int32_t *y1) {
  if (view == nullptr) return invalid(view, "DocumentView_getBoundsOfPage invalid params");
  if (view->pageCount == 0) return nullptr;
  if (page < 1 || page > view->pageCount)
    return UE2Error_create(clientOf(view), 4, 0x10000003, "Page does not exist", nullptr);
  // Without page cells no page has a place yet.
  int32_t none = (int32_t)0x80000000u;
  // The lowest 32-bit value marks a bound as having no place, which a caller can tell from a real
  // 0. Outputs passed as null are skipped.
  for (int32_t *o : {x0, y0, x1, y1})
    if (o != nullptr) *o = none;
  return nullptr;
}
