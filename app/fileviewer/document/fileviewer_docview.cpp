// The document view: the file-viewer control that shows the open document
// (see fileviewer_document.h). The control draws no pages itself: its view
// moves and scales a page grid among its children, built here on the first
// page change that reports pages and filled by a page selector populator
// that keeps a window of live pages around the current one. The scrollbar
// sits in the control's panel beside the grid, which keeps it in step with
// its scrolling.
#include <string.h>

#include "app/fileviewer/document/fileviewer_document.h"
#include "app/blades/widgets/page_selector_populator.h"
#include "app/fileviewer/pages/scrollbar.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/component/comp_lock.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Accepts a null view, so the argument checks below can still build their error for one; that
// error then carries a null client.
UE2ClientContext *clientOf(DocumentView *view) {
  return view != nullptr && view->application != nullptr ? view->application->client : nullptr;
}

UE2Error *invalid(DocumentView *view, const char *text) {
  return UE2Error_create(clientOf(view), 4, UE2Error_BadArgument, text, nullptr);
}

// This is the context handed to Comp_lock and Comp_unlock around calls on the control interfaces.
// It is null when the view, its application or its client is missing.
Kelda_Context *engineOf(DocumentView *view) {
  UE2ClientContext *client = clientOf(view);
  return client != nullptr ? client->engine : nullptr;
}

Scrollbar *scrollbarOf(DocumentView *view) { return (Scrollbar *)view->scrollbar; }

// Null before buildGrid has made a grid and after destroyGrid. Callers use that to tell whether a
// setting can go to a grid now or has to wait in the view for buildGrid.
IControlBaseClass *gridObject(DocumentView *view) {
  return view->pageGrid != nullptr ? (IControlBaseClass *)UE2Grid_getInterface((UE2Grid *)view->pageGrid) : nullptr;
}

PageSelectorPopulator *populatorOf(DocumentView *view) { return (PageSelectorPopulator *)view->populator; }

// The panel of page i (from 0) while the populator keeps it live, else
// null.
UE2Control *pagePanel(DocumentView *view, int i) {
  PageSelectorPopulator *p = populatorOf(view);
  UE2Control *item = nullptr;
  // The bound is the populator's own count, not view->pageCount. The two can differ while a page
  // at the end has no size yet, so a page that exists in the document may still give null here.
  if (p == nullptr || i < 0 || i >= p->count) return nullptr;
  // An error is reported and not returned. Since item starts as null, callers handle a page
  // without a panel by skipping it or by giving a "no box" answer.
  UE2Error_report(PageSelectorPopulator_getPage(p, i, &item));
  return item;
}

// The page control of a page panel (its first control) with a reference
// the caller drops.
UE2Error *getPageFromPanel(DocumentView *view, UE2Control *panel, UE2Page **page) {
  UE2Control *first = nullptr;
  *page = nullptr;
  UE2Error *e = UE2Panel_getControlByIndex((UE2Panel *)panel, 0, &first);
  if (e != nullptr) return e;
  int32_t id = 0;
  // The cast to UE2Page below rests on this check: the first control must carry the ID the
  // populator gives its page controls. An ID that cannot be read counts as a mismatch. In both
  // cases the reference is dropped and *page stays null.
  if (first == nullptr || UE2Control_getID(first, &id) != nullptr || id != PageSelectorPopulator_PageControlId) {
    UE2Control_destroy(first);
    return UE2Error_create(clientOf(view), 4, UE2Error_BadArgument, "Page not in the panel", nullptr);
  }
  *page = (UE2Page *)first;
  return nullptr;
}

// Stands between the populator and the view's user. The populator's data is the view itself, and
// the callback and its data are read from the view at call time, so a callback replaced later is
// the one that runs.
void pspPageOnLoadingCallback(PageSelectorPopulator *, int32_t page, int32_t state, void *data) {
  DocumentView *view = (DocumentView *)data;
  if (view != nullptr && view->loadingCallback != nullptr) view->loadingCallback(view, page, state, view->loadingData);
}

// The file-viewer control holds the grid as one of its panel's children.
UE2Error *viewerChild(DocumentView *view, UE2Control *child, int add) {
  // A nonzero add inserts the child, zero removes it. The call goes through the control's own
  // method table, under the lock; the error it gives back is turned into a UE2Error after the lock
  // is released.
  IControlBaseClass *f = (IControlBaseClass *)UE2FileViewer_getInterface(view->fileViewer);
  IUnknownBaseClass *c = UE2Control_getInterface(child);
  if (f == nullptr || c == nullptr) return invalid(view, "DocumentView invalid params");
  const IControlPanel_Methods *m = (const IControlPanel_Methods *)f->base.methodTable;
  Kelda_Context *ctx = engineOf(view);
  Comp_lock(ctx);
  IErrorClass *e = add ? m->addControl(f, c) : m->removeControl(f, c);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(clientOf(view), e);
}

// The first page fitted to the control's width: the box the populator
// fits its pages into.
void firstPageBox(DocumentView *view, int32_t W, int32_t *pw, int32_t *ph) {
  // A temporary page control does the measuring: it is tied to the viewer's document, set to page
  // index 0, fitted and measured, then destroyed. Each step runs only if the one before it
  // succeeded. On failure the error is reported and the caller goes on with the values it put in
  // pw and ph, which are zeros in buildGrid.
  UE2Page *page = nullptr;
  UE2Error *e = UE2Page_create(view->application, nullptr, 0, 0, 0, &page);
  if (e == nullptr) e = UE2Page_setDocument(page, (UE2Control *)view->fileViewer);
  if (e == nullptr) e = UE2Page_setPage(page, 0);
  if (e == nullptr) e = UE2Page_fitTo(page, W, 4000);
  if (e == nullptr) e = UE2Page_getDimensions(page, pw, ph);
  UE2Error_report(e);
  UE2Page_destroy(page);
}

UE2Error *buildGrid(DocumentView *view, int page) {
  UE2Grid *grid = nullptr;
  UE2Error *e = UE2Grid_create(view->application, nullptr, 4, 0, 0, &grid);
  if (e != nullptr) return e;
  // Stored before the steps that can still fail, so that destroyGrid finds the grid and takes it
  // down. It also means that after a later failure onPageChange sees a grid and does not build a
  // second one; DocumentView_clear makes room for a new attempt.
  view->pageGrid = grid;
  e = UE2Grid_setBackgroundProperties(grid, 1, view->backgroundColour, 2, 255, 0);
  if (e == nullptr) e = viewerChild(view, (UE2Control *)grid, 1);
  int32_t W = 0, H = 0, pw = 0, ph = 0;
  // The grid takes the viewer's present size. W is needed first, because firstPageBox fits the
  // page to it.
  if (e == nullptr) e = UE2FileViewer_getDimensions(view->fileViewer, &W, &H);
  if (e != nullptr) return e;
  firstPageBox(view, W, &pw, &ph);
  IControlBaseClass *g = gridObject(view);
  Kelda_Context *ctx = engineOf(view);
  // The layout settings go in as one group under a single lock, before the populator is created on
  // the grid. The column count and separation are the same fields that getFitZoom calculates with,
  // so both must describe the same layout.
  Comp_lock(ctx);
  IControlGridClass_setType(g, 3);
  IControlGridClass_setColumnCount(g, view->columns);
  IControlGridClass_setRowCount(g, -2);
  IControlGridClass_setCellSize(g, -1, -1);
  IControlGridClass_setCellSeparation(g, 0, view->cellSeparation);
  IControlGridClass_setCellSizeUnits(g, 1);
  Comp_unlock(ctx);
  PageSelectorPopulator *populator = nullptr;
  // The mode, 5 or 6, is fixed here from continuousScrolling. A change of that flag afterwards
  // does not reach this populator, only the next one built.
  e = PageSelectorPopulator_create(view->application, view->fileViewer, (UE2Panel *)grid, "DocumentView",
                                   view->continuousScrolling ? 5 : 6, pw, ph, page, &populator);
  if (e != nullptr) return e;
  view->populator = populator;
  // Covers a callback that was set before there was a populator. One set later goes through
  // DocumentView_setOnLoadingCallback, which finds the populator in the view.
  if (view->loadingCallback != nullptr)
    e = PageSelectorPopulator_setOnLoadingCallback(populator, pspPageOnLoadingCallback, view);
  if (e == nullptr) e = UE2Grid_setDimensions(grid, W, H);
  // The slider first becomes a child of the viewer, beside the grid, and is then attached to the
  // grid. It still belongs to the scrollbar, which outlives this grid.
  if (e == nullptr && view->scrollbar != nullptr) {
    UE2Slider *slider = Scrollbar_getSliderControl(scrollbarOf(view));
    e = viewerChild(view, (UE2Control *)slider, 1);
    if (e == nullptr) e = UE2Grid_attachSlider(grid, slider);
  }
  // Applies a focusable rectangle that was set before the grid existed. In a new view the fields
  // are all zero, so focusY0 < focusY1 fails and no area is set. In continuous mode a focusY0 of
  // 120 also scrolls the grid to -120, which puts the first page 120 below the top.
  if (e == nullptr && view->focusY0 < view->focusY1) {
    Comp_lock(ctx);
    IControlGridClass_setActiveArea(g, view->focusX0, view->focusY0, view->focusX1, view->focusY1);
    Comp_unlock(ctx);
    // The column of pages starts at the top of the focusable rectangle,
    // below the top bar, where the engine puts the pages to come; a grid
    // starts at the top of the view, under the bar.
    if (view->continuousScrolling && view->focusY0 > 0) e = UE2Grid_setScrollDetails(grid, 0, -view->focusY0);
  }
  return e;
}

// Takes down what buildGrid made, in reverse: the populator goes before the grid it fills, and the
// slider and grid leave the viewer before the grid is destroyed. The slider is removed but not
// destroyed, so the next grid can use it again. Errors are reported, not returned, so that one
// failing step does not stop the rest.
void destroyGrid(DocumentView *view) {
  PageSelectorPopulator_destroy(populatorOf(view));
  view->populator = nullptr;
  if (view->pageGrid != nullptr) {
    if (view->scrollbar != nullptr)
      UE2Error_report(viewerChild(view, (UE2Control *)Scrollbar_getSliderControl(scrollbarOf(view)), 0));
    UE2Error_report(viewerChild(view, (UE2Control *)view->pageGrid, 0));
    UE2Grid_destroy((UE2Grid *)view->pageGrid);
    view->pageGrid = nullptr;
  }
}

// Holds the 64-bit quotient in the unsigned 32 bits of a 16.16 zoom.
uint32_t clamp(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)v; }

} // namespace

UE2Error *DocumentView_create(UE2Application *application, DocumentView **out) {
  // Cleared before the checks, so the caller finds null after any failure.
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (application == nullptr || out == nullptr)
    return UE2Error_create(client, 4, UE2Error_BadArgument, "DocumentView_create invalid params", nullptr);
  // The zeroed memory is part of the starting state: no grid, no populator, no loading callback
  // and an empty focusable rectangle, which the other functions test for.
  DocumentView *view = (DocumentView *)Pal_Mem_calloc(1, sizeof *view);
  if (view == nullptr) return UE2Error_createOutOfMemory(client);
  view->application = application;
  view->columns = 1;
  view->cellSeparation = 8;
  UE2Error *e = UE2FileViewer_create(application, nullptr, 3, 0, 0, &view->fileViewer);
  Scrollbar *scrollbar = nullptr;
  if (e == nullptr) e = Scrollbar_create(application, &scrollbar);
  // Creating the scrollbar is the last step that can fail, so a failure leaves just the viewer and
  // the view itself to undo.
  if (e != nullptr) {
    UE2FileViewer_destroy(view->fileViewer);
    Pal_Mem_free(view);
    return e;
  }
  view->scrollbar = scrollbar;
  *out = view;
  return nullptr;
}

// The grid goes first, because it is a child of the viewer and has the scrollbar's slider
// attached. Destroying the scrollbar or the viewer before it would leave destroyGrid working on
// controls that are gone.
void DocumentView_destroy(DocumentView *view) {
  if (view == nullptr) return;
  destroyGrid(view);
  Scrollbar_destroy(scrollbarOf(view));
  UE2FileViewer_destroy(view->fileViewer);
  Pal_Mem_free(view);
}

// Drops what belongs to one document: the grid with its populator, the column count and the page
// numbers. The viewer, scrollbar, colour, scrolling mode, focusable rectangle and loading callback
// stay for the next document. It does not close the document.
void DocumentView_clear(DocumentView *view) {
  if (view == nullptr) return;
  destroyGrid(view);
  view->columns = 1;
  view->currentPage = 0;
  view->pageCount = 0;
}

// Starts the opening only. No grid is made here; that happens when DocumentView_onPageChange is
// called with a page count other than zero.
UE2Error *DocumentView_openDocument(DocumentView *view, const char *url) {
  if (view == nullptr) return invalid(view, "DocumentView_openDocument invalid params");
  return UE2FileViewer_openDocument(view->fileViewer, url);
}

// Leaves the grid and the page numbers as they are; DocumentView_clear removes those.
UE2Error *DocumentView_closeDocument(DocumentView *view) {
  if (view == nullptr) return invalid(view, "DocumentView_closeDocument invalid params");
  return UE2FileViewer_closeDocument(view->fileViewer);
}

// The view keeps ownership: the control is destroyed by DocumentView_destroy, so the caller must
// not destroy it or use it after that.
UE2FileViewer *DocumentView_getFileViewerControl(DocumentView *view) {
  return view != nullptr ? view->fileViewer : nullptr;
}

// The flag is just stored. It is read when the grid is built, for the populator's mode and the
// starting scroll, and by setFocusableRectangle, for its top edge. Set it before both, since
// neither is redone here.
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

// Read when the next grid is built; a grid that already exists keeps its colour.
UE2Error *DocumentView_setBackgroundColour(DocumentView *view, uint32_t colour) {
  if (view == nullptr) return invalid(view, "DocumentView_setBackgroundColour invalid params");
  view->backgroundColour = colour;
  return nullptr;
}

UE2Error *DocumentView_setFocusableRectangle(DocumentView *view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (view == nullptr) return invalid(view, "DocumentView_setFocusableRectangle invalid params");
  // The viewer gets the rectangle as the caller gave it. The shift below applies to the scrollbar,
  // the stored fields and the grid.
  UE2Error *e = UE2FileViewer_setFocusableRectangle(view->fileViewer, x0, y0, x1, y1);
  if (e != nullptr) return e;
  // Without continuous scrolling the top edge moves down by 20: for y0 = 100 the viewer has 100,
  // while the scrollbar and the grid get 120.
  if (!view->continuousScrolling) y0 += 20;
  if (view->scrollbar != nullptr) {
    e = Scrollbar_fitTo(scrollbarOf(view), x0, y0, x1, y1);
    if (e != nullptr) return e;
  }
  // Stored once the viewer and the scrollbar have both accepted the rectangle, so after an error
  // buildGrid still works from the previous one.
  view->focusX0 = x0;
  view->focusY0 = y0;
  view->focusX1 = x1;
  view->focusY1 = y1;
  // An existing grid takes the new area at once, but its scroll position is left alone; the
  // starting offset is set in buildGrid alone. With no grid the stored fields wait for it.
  if (IControlBaseClass *g = gridObject(view)) {
    Comp_lock(engineOf(view));
    IControlGridClass_setActiveArea(g, x0, y0, x1, y1);
    Comp_unlock(engineOf(view));
  }
  return nullptr;
}

UE2Error *DocumentView_setDimensions(DocumentView *view, int32_t width, int32_t height) {
  if (view == nullptr) return invalid(view, "DocumentView_setDimensions invalid params");
  // A failure on the grid is reported and the viewer is still resized; the viewer's own error is
  // the one returned.
  if (view->pageGrid != nullptr) UE2Error_report(UE2Grid_setDimensions((UE2Grid *)view->pageGrid, width, height));
  UE2Error *e = UE2FileViewer_setDimensions(view->fileViewer, width, height);
  if (e != nullptr || view->scrollbar == nullptr) return e;
  // Fits the scrollbar to the whole view and so replaces the box it had from
  // setFocusableRectangle. A caller that wants the bar inside that rectangle has to set it again
  // after a resize.
  return Scrollbar_fitTo(scrollbarOf(view), 0, 0, width, height);
}

UE2Error *DocumentView_showScrollbar(DocumentView *view) {
  if (view == nullptr) return invalid(view, "DocumentView_showScrollbar invalid params");
  return Scrollbar_show(scrollbarOf(view));
}

UE2Error *DocumentView_hideScrollbar(DocumentView *view) {
  if (view == nullptr) return invalid(view, "DocumentView_hideScrollbar invalid params");
  return Scrollbar_hide(scrollbarOf(view));
}

UE2Error *DocumentView_setVisible(DocumentView *view, int visible) {
  if (view == nullptr) return invalid(view, "DocumentView_setVisible invalid params");
  return UE2FileViewer_setVisible(view->fileViewer, visible);
}

UE2Error *DocumentView_setOnLoadingCallback(DocumentView *view, DocumentView_LoadingCallback callback, void *data) {
  if (view == nullptr) return invalid(view, "DocumentView_setOnLoadingCallback invalid params");
  view->loadingCallback = callback;
  view->loadingData = data;
  // With a populator in place the change takes effect now; otherwise buildGrid installs it. The
  // populator is given the view as its data, not the caller's pointer, because
  // pspPageOnLoadingCallback looks both up in the view. A null callback clears both.
  if (PageSelectorPopulator *p = populatorOf(view))
    return PageSelectorPopulator_setOnLoadingCallback(p, callback != nullptr ? pspPageOnLoadingCallback : nullptr,
                                                      callback != nullptr ? view : nullptr);
  return nullptr;
}

UE2Error *DocumentView_getCurrentZoom(DocumentView *view, uint32_t *zoom) {
  // 0x10000 is 1.0 in 16.16. It is written before the checks, so a caller that ignores the error
  // for a missing grid still has a usable zoom.
  if (zoom != nullptr) *zoom = 0x10000;
  IControlBaseClass *g = view != nullptr ? gridObject(view) : nullptr;
  if (g == nullptr || zoom == nullptr) return invalid(view, "DocumentView_getCurrentZoom invalid params");
  int32_t z = 0x10000;
  Comp_lock(engineOf(view));
  IControlGridClass_getZoomFactor(g, &z);
  Comp_unlock(engineOf(view));
  *zoom = (uint32_t)z;
  return nullptr;
}

// Areas are in whole units and page sizes in 16.16, so dividing an area shifted left by 32 by a
// page size gives a 16.16 zoom. A cell 800 wide and a page width of 400 << 16 give 0x20000, which
// is 2.0.
void DocumentView_fitZooms(uint32_t areaWidth, uint32_t areaHeight, int columns, int separation, uint32_t pageWidth,
                           uint32_t pageHeight, uint32_t *fitWidth, uint32_t *fitPage) {
  // A page side of zero, or a column count below one, skips its division and leaves that zoom at
  // 1.0.
  uint32_t width = 0x10000, height = 0x10000;
  if (columns > 0 && pageWidth != 0) {
    uint64_t gaps = (uint64_t)(uint32_t)separation * (uint32_t)(columns - 1);
    // Two columns with a separation of 8 in an area of 808 leave (808 - 8) / 2 = 400 for each
    // cell. When the gaps take up the whole area the cell is 0 and so is the zoom; the test keeps
    // the unsigned subtraction from wrapping round to a huge width.
    uint64_t cell = gaps < areaWidth ? ((uint64_t)areaWidth - gaps) / (uint32_t)columns : 0;
    // The cell fits in 32 bits, so the shift cannot overflow 64. The quotient can exceed 32 bits
    // when the page size is tiny, and clamp then holds it at the maximum.
    width = clamp((cell << 32) / pageWidth);
  }
  if (pageHeight != 0) height = clamp(((uint64_t)areaHeight << 32) / pageHeight);
  if (fitWidth != nullptr) *fitWidth = width;
  // The smaller zoom lets both sides fit: 0x20000 for the width and 0x18000 for the height give
  // 0x18000.
  if (fitPage != nullptr) *fitPage = width < height ? width : height;
}

UE2Error *DocumentView_getFitZoom(DocumentView *view, uint32_t *fitWidth, uint32_t *fitPage) {
  if (view == nullptr) return invalid(view, "DocumentView_getFitZoom invalid params");
  // No grid is not an error here, unlike in getCurrentZoom, and neither output is written. The
  // caller has to give them starting values.
  if (view->pageGrid == nullptr) return nullptr;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, pw = 0, ph = 0;
  UE2Error *e = UE2FileViewer_getActiveArea(view->fileViewer, &x0, &y0, &x1, &y1);
  if (e == nullptr) e = UE2FileViewer_getPageDimensions(view->fileViewer, view->currentPage, 2, &pw, &ph);
  if (e != nullptr) return e;
  DocumentView_fitZooms((uint32_t)(x1 - x0), (uint32_t)(y1 - y0), view->columns, view->cellSeparation, (uint32_t)pw,
                        (uint32_t)ph, fitWidth, fitPage);
  return nullptr;
}

// A count below 1 is refused. The new count is kept even with no grid, for buildGrid and for
// getFitZoom, until DocumentView_clear puts it back to 1.
UE2Error *DocumentView_setColumnCount(DocumentView *view, int count) {
  if (view == nullptr || count < 1) return invalid(view, "DocumentView_setColumnCount invalid params");
  view->columns = count;
  if (IControlBaseClass *g = gridObject(view)) {
    Comp_lock(engineOf(view));
    IControlGridClass_setColumnCount(g, count);
    Comp_unlock(engineOf(view));
  }
  return nullptr;
}

// Drives the page display: the first call with a page count other than zero builds the grid around
// the given page, and each call then passes the count and the page on to the populator, if there
// is one.
UE2Error *DocumentView_onPageChange(DocumentView *view, int page, int pageCount) {
  if (view == nullptr) return invalid(view, "DocumentView_onPageChange invalid params");
  view->currentPage = page;
  UE2Error *e = nullptr;
  if (view->pageGrid == nullptr && pageCount != 0) e = buildGrid(view, page);
  if (e == nullptr && view->populator != nullptr) {
    // A page not laid out yet has no size: it and the pages after it wait
    // for the next page change or the end of the load.
    UE2Error_report(PageSelectorPopulator_updatePageCount(populatorOf(view), pageCount));
    // Comes after the count update, because the new current page may lie beyond the old count.
    e = PageSelectorPopulator_updateCurrentPage(populatorOf(view), page);
  }
  // Stored whatever the result above. getBoundsOfPage checks page numbers against this count,
  // while pagePanel goes by the populator's.
  view->pageCount = pageCount;
  return e;
}

void DocumentView_relayPages(DocumentView *view) {
  PageSelectorPopulator *p = view != nullptr ? populatorOf(view) : nullptr;
  if (p == nullptr) return;
  // The live pages take the grid's zoom.
  UE2Error_report(PageSelectorPopulator_setItemSize(p, p->itemWidth, p->itemHeight));
  // A populator implies a grid: buildGrid stores the grid first, and destroyGrid clears the
  // populator first. So pageGrid needs no check of its own here.
  UE2Error_report(UE2Panel_update((UE2Panel *)view->pageGrid));
}

namespace {

// The box of a page panel: position and size.
UE2Error *panelBox(UE2Control *panel, int32_t *x, int32_t *y, int32_t *w, int32_t *h) {
  UE2Error *e = UE2Control_getPosition(panel, x, y);
  if (e == nullptr) e = UE2Control_getDimensions(panel, w, h);
  return e;
}

// The live page panel under (x, y) with its position: its page index (from
// 0), or -1 when none holds the point. An error of a position or size
// query is returned.
UE2Error *cellAt(DocumentView *view, int32_t x, int32_t y, int *index, int32_t *cx, int32_t *cy) {
  *index = -1;
  PageSelectorPopulator *p = populatorOf(view);
  for (int i = 0; p != nullptr && i < p->count; i++) {
    UE2Control *panel = pagePanel(view, i);
    if (panel == nullptr) continue;
    int32_t px = 0, py = 0, w = 0, h = 0;
    UE2Error *e = panelBox(panel, &px, &py, &w, &h);
    if (e != nullptr) return e;
    // The right and bottom edges are outside: a panel at 0 with width 100 holds x from 0 to 99,
    // and 100 belongs to the gap or the next panel. *cx and *cy are written on a hit only, so
    // callers must check *index before using them.
    if (px <= x && x < px + w && py <= y && y < py + h) {
      *index = i;
      *cx = px;
      *cy = py;
      return nullptr;
    }
  }
  return nullptr;
}

} // namespace

// The result counts from 1, so index 4 gives page 5, and 0 means that no live page is under the
// point. A miss is not an error.
UE2Error *DocumentView_getPageAtPosition(DocumentView *view, int32_t x, int32_t y, int *page) {
  if (page != nullptr) *page = 0;
  if (view == nullptr || page == nullptr) return invalid(view, "DocumentView_getPageAtPosition invalid params");
  int index = -1;
  int32_t cx = 0, cy = 0;
  UE2Error *e = cellAt(view, x, y, &index, &cx, &cy);
  if (e == nullptr && index >= 0) *page = index + 1;
  return e;
}

UE2Error *DocumentView_getBoundsOfPage(DocumentView *view, int page, int32_t *x0, int32_t *y0, int32_t *x1,
                                       int32_t *y1) {
  if (view == nullptr) return invalid(view, "DocumentView_getBoundsOfPage invalid params");
  // Without a grid the call succeeds and leaves the outputs as they were.
  if (view->pageGrid == nullptr) return nullptr;
  if (page < 1 || page > view->pageCount)
    return UE2Error_create(clientOf(view), 4, UE2Error_BadArgument, "Page does not exist", nullptr);
  // Marks a page that exists but has no live panel: all four outputs get this lowest 32-bit value,
  // so callers must test for it before doing arithmetic with the bounds.
  int32_t none = (int32_t)0x80000000u;
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error *e = nullptr;
  UE2Control *panel = pagePanel(view, page - 1);
  if (panel == nullptr) {
    x = y = w = h = none;
  } else {
    e = panelBox(panel, &x, &y, &w, &h);
    if (e != nullptr) return e;
    // From here w and h hold the right and bottom edges: x = 10 and w = 200 give 210.
    w += x;
    h += y;
  }
  if (x0 != nullptr) *x0 = x;
  if (y0 != nullptr) *y0 = y;
  if (x1 != nullptr) *x1 = w;
  if (y1 != nullptr) *y1 = h;
  return nullptr;
}

UE2Error *DocumentView_getLinkUrlAtPosition(DocumentView *view, int32_t x, int32_t y, int32_t value, char **url) {
  if (url != nullptr) *url = nullptr;
  if (view == nullptr || url == nullptr) return invalid(view, "DocumentView_getLinkUrlAtPosition invalid params");
  int index = -1;
  int32_t cx = 0, cy = 0;
  UE2Error *e = cellAt(view, x, y, &index, &cx, &cy);
  // A point outside the live pages returns success with *url still null, so a null error alone
  // does not mean a link was found.
  if (e != nullptr || index < 0) return e;
  UE2Page *page = nullptr;
  e = getPageFromPanel(view, pagePanel(view, index), &page);
  // The page is asked in coordinates relative to its panel: the point (150, 320) on a panel at
  // (50, 300) becomes (100, 20).
  if (e == nullptr) e = UE2Page_getLinkUrlAtPosition(page, x - cx, y - cy, value, url);
  UE2Page_destroy(page);
  return e;
}

UE2Error *DocumentView_getDocumentItemTypeAtPosition(DocumentView *view, int32_t x, int32_t y, int32_t value,
                                                     uint32_t *type) {
  if (type != nullptr) *type = 0;
  if (view == nullptr || type == nullptr)
    return invalid(view, "DocumentView_getDocumentItemTypeAtPosition invalid params");
  int index = -1;
  int32_t cx = 0, cy = 0;
  UE2Error *e = cellAt(view, x, y, &index, &cx, &cy);
  // As with links, a miss is a success, and the type stays 0.
  if (e != nullptr || index < 0) return e;
  UE2Page *page = nullptr;
  e = getPageFromPanel(view, pagePanel(view, index), &page);
  if (e == nullptr) e = UE2Page_getDocumentItemTypeAtPosition(page, x - cx, y - cy, value, type);
  // Drops the reference that getPageFromPanel handed over, whether or not the query succeeded.
  UE2Page_destroy(page);
  return e;
}

// Puts together one region from the live pages. The page that reports the start supplies the start
// point, left and top; the page that reports the end supplies the end point, anchor, right and
// bottom. Each of the ten coordinate outputs may be null.
UE2Error *DocumentView_getSelectionRegion(DocumentView *view, int32_t *flags, int32_t *capabilities, int32_t *startX,
                                          int32_t *startY, int32_t *endX, int32_t *endY, int32_t *anchorX,
                                          int32_t *anchorY, int32_t *left, int32_t *top, int32_t *right,
                                          int32_t *bottom) {
  if (view == nullptr || flags == nullptr || capabilities == nullptr)
    return invalid(view, "DocumentView_getSelectionRegion invalid params");
  int32_t *outs[] = {startX, startY, endX, endY, anchorX, anchorY, left, top, right, bottom};
  for (int32_t *o : outs)
    if (o != nullptr) *o = 0;
  *capabilities = 0;
  // Kept because *flags is both input and output: it is cleared next and overwritten for each page
  // visited, while the caller's 0x10000 bit is put back at the end.
  int32_t incoming = *flags;
  *flags = 0;
  if (view->pageGrid == nullptr) return nullptr;
  int hasStart = 0, hasEnd = 0;
  PageSelectorPopulator *p = populatorOf(view);
  // Stops as soon as both ends are known. For a selection from page 3 to page 5 the start comes
  // from 3, the end from 5, and page 4 adds neither.
  for (int i = 0; p != nullptr && i < p->count && !(hasStart && hasEnd); i++) {
    UE2Control *panel = pagePanel(view, i);
    if (panel == nullptr) continue;
    int32_t px = 0, py = 0, s = 0, t = 0, f = 0, a[10] = {};
    UE2Page *page = nullptr;
    UE2Error *e = UE2Control_getPosition(panel, &px, &py);
    if (e == nullptr) e = getPageFromPanel(view, panel, &page);
    if (e == nullptr)
      e = UE2Page_getSelectionLimits(page, capabilities, &s, &t, &f, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6],
                                     &a[7], &a[8], &a[9]);
    // Released before the error is looked at, so both ways out of this step drop the reference.
    UE2Page_destroy(page);
    if (e != nullptr) {
      // A page that cannot answer ends the visit as it stands.
      UE2Error_report(e);
      return nullptr;
    }
    *flags = f;
    if (s) {
      hasStart = 1;
      // The limits are relative to the page, so the panel's position is added: 30 on a panel at
      // 200 becomes 230 in the view.
      if (startX) *startX = a[0] + px;
      if (startY) *startY = a[1] + py;
      if (left) *left = a[6] + px;
      if (top) *top = a[7] + py;
    }
    if (t) {
      hasEnd = 1;
      if (endX) *endX = a[2] + px;
      if (endY) *endY = a[3] + py;
      if (anchorX) *anchorX = a[4] + px;
      if (anchorY) *anchorY = a[5] + py;
      if (right) *right = a[8] + px;
      if (bottom) *bottom = a[9] + py;
    }
  }
  // Bit 1 says that both ends were found on live pages. If one end lies on a page that is not
  // live, the bit is not added here and that end's outputs stay 0.
  if (hasStart && hasEnd) *flags |= 1;
  if (incoming & 0x10000) *flags |= 0x10000;
  return nullptr;
}
