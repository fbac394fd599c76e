/*
 * Builds the thumbnail carousel when the selector is shown and tears it down on a pick, a
 * dismissing key, a hide, a resize or a failed show. These all end in dismissSelector, which puts
 * the document back and calls the owner's handler if one is set. The kind's own steps go through
 * function pointers filled in by UE2PageSelector_create and run in the order create, setup, reset,
 * destroy. A non-null panel means the carousel is built, while active means the document's flow
 * mode may have to be put back.
 */
#include "app/fileviewer/pages/page_selector.h"

#include "app/explorer/explorer/crossed_arcs.h"
#include "app/fileviewer/pages/mathpath_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"

namespace {

/* ---- the carousel's functions ---- */

UE2Error *createCarousel(UE2PageSelector *s) {
  // The item size chosen here is also what showSelector later hands to the populator, so it must
  // be known before the populator is made.
  CrossedArcs_getBestDimensions(s->width, s->height, &s->itemWidth, &s->itemHeight);
  UE2MathPath *panel = nullptr;
  MathpathPath *path = nullptr;
  UE2Error *e = UE2MathPath_create(s->application, "pageSelectorGrid", 0, 0, 0, &panel);
  if (e == nullptr) e = UE2MathPath_setType(panel, 0x4000000A);
  if (e == nullptr) e = CrossedArcs_create(s->application, s->width, s->height, s->itemWidth, s->itemHeight, &path);
  if (e == nullptr) e = MathpathPath_setupPanel(path, panel);
  // The children's property 26 is left alone: set to 128 it keeps the
  // picture a thumbnail had when it was placed, before its page is drawn.
  if (e != nullptr) {
    // Panel and path were still only in locals, so s->panel stays null and dismissSelector skips
    // its panel steps after this failure.
    MathpathPath_destroy(path);
    UE2MathPath_destroy(panel);
    return e;
  }
  s->path = path;
  s->panel = panel;
  return nullptr;
}

void destroyCarousel(UE2PageSelector *s) {
  MathpathPath_destroy(s->path);
  s->path = nullptr;
  UE2MathPath_destroy(s->panel);
  s->panel = nullptr;
}

int32_t getPosCarousel(UE2PageSelector *s) {
  int32_t index = 0;
  UE2Error *e = UE2MathPath_getHighlight(s->panel, &index);
  // A highlight that can't be read counts as the first page; the error is reported and not
  // returned.
  if (e != nullptr) index = 0;
  UE2Error_report(e);
  return index;
}

void setPosCarousel(UE2PageSelector *s, int32_t index) { UE2Error_report(UE2MathPath_setHighlight(s->panel, index)); }

UE2Error *setupCarousel(UE2PageSelector *s) {
  UE2Error *e = UE2MathPath_update(s->panel);
  if (e != nullptr) return e;
  setPosCarousel(s, s->currentPage);
  return UE2MathPath_setOnSelectHandler(s->panel, UE2PageSelector_showPageCarousel, s);
}

void resetCarousel(UE2PageSelector *) {}

/* ---- showing and dismissing ---- */

void dismissSelector(UE2PageSelector *s) {
  // Redraw is resumed at the end only if this call succeeded, which keeps the two calls paired.
  UE2Error *e = UE2Application_suspendRedraw(s->application);
  bool suspended = e == nullptr;
  UE2Error_report(e);
  if (s->panel != nullptr) UE2Error_report(UE2MathPath_setVisible(s->panel, 0));
  s->animation = nullptr;
  s->propertyFunction = nullptr;
  // Without a show there is no mode to restore. Mode 1 is skipped as well, because showSelector
  // changes the document's mode only when it is something else.
  if (s->active) {
    s->active = 0;
    if (s->flowMode != 1) UE2Error_report(s->document->setFlowMode(s->fileViewer, s->flowMode));
  }
  if (s->panel != nullptr) {
    s->reset(s);
    // The populator was made on this panel, so it goes while the panel still exists; the panel
    // then leaves the window before it is destroyed.
    PageSelectorPopulator_destroy(s->populator);
    s->populator = nullptr;
    UE2Error_report(UE2Window_removeControl(s->window, (UE2Control *)s->panel));
    s->destroy(s);
    s->panel = nullptr;
  }
  // These last steps don't depend on a carousel being up: hiding an idle selector also makes the
  // document visible and calls the handler.
  UE2Error_report(s->document->setVisible(s->fileViewer, 1));
  if (s->onDismissed != nullptr) s->onDismissed(s, s->userData);
  if (suspended) UE2Error_report(UE2Application_resumeRedraw(s->application));
}

// Each step runs only while e is null, so the first failure skips the rest and is what the caller
// gets back.
UE2Error *showSelector(UE2PageSelector *s, int32_t flowMode) {
  if (s->panel != nullptr) return nullptr;
  s->flowMode = flowMode;
  UE2Error *e = nullptr;
  if (flowMode != 1) e = s->document->setFlowMode(s->fileViewer, 1);
  if (e == nullptr) e = s->document->setVisible(s->fileViewer, 0);
  if (e == nullptr) e = s->create(s);
  if (e == nullptr) e = UE2MathPath_setOnKeyHandler(s->panel, UE2PageSelector_keyHandler, s);
  // The panel stays invisible until its items, layout and highlight are in place.
  if (e == nullptr) e = UE2MathPath_setVisible(s->panel, 0);
  if (e == nullptr) e = UE2MathPath_setPosition(s->panel, s->x, s->y);
  if (e == nullptr) e = UE2MathPath_setDimensions(s->panel, s->width, s->height);
  if (e == nullptr) e = UE2MathPath_setBackgroundProperties(s->panel, 1, 0, 2, 255, 0);
  if (e == nullptr) e = UE2Window_addControl(s->window, (UE2Control *)s->panel);
  if (e == nullptr)
    e = PageSelectorPopulator_create(s->application, s->fileViewer, (UE2Panel *)s->panel, "PageSelector", s->type,
                                     s->itemWidth, s->itemHeight, s->currentPage, &s->populator);
  // Swapped in before the page count is passed on below, so that update already works with the
  // replacement functions.
  if (e == nullptr && s->itemFunctions != nullptr) s->populator->itemFunctions = s->itemFunctions;
  if (e == nullptr) e = PageSelectorPopulator_updatePageCount(s->populator, s->pageCount);
  if (e == nullptr) e = s->setup(s);
  if (e == nullptr) e = UE2MathPath_setVisible(s->panel, 1);
  if (e == nullptr) e = UE2MathPath_setFocus(s->panel);
  // Set even after a failure, because dismissSelector restores the flow mode only while active is
  // set. A failed show therefore also reaches the owner's dismissed handler.
  s->active = 1;
  if (e != nullptr) dismissSelector(s);
  return e;
}

UE2Error *invalid(UE2PageSelector *s, const char *text) {
  return UE2Error_create(s != nullptr ? s->clientContext : nullptr, 0, UE2Error_BadArgument, text, nullptr);
}

} // namespace

const UE2PageSelector_DocumentFunctions UE2PageSelector_fileViewerFunctions = {
    UE2FileViewer_setFlowMode, UE2FileViewer_setVisible, UE2FileViewer_setDocumentPageFromSource,
    UE2FileViewer_panDocumentPosition};

UE2Error *UE2PageSelector_create(UE2ClientContext *clientContext, UE2Application *application, UE2Window *window,
                                 UE2FileViewer *fileViewer, int32_t type, UE2PageSelector_DismissedHandler onDismissed,
                                 void *userData, UE2PageSelector **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || window == nullptr || fileViewer == nullptr || out == nullptr)
    return UE2Error_create(clientContext, 0, UE2Error_BadArgument, "UE2PageSelector_create invalid params", nullptr);
  // Only the carousels have a way to show themselves.
  if (type < 2 || type > 4) return UE2Error_createErrorNum(clientContext, UE2Error_BadArgument);
  // Zeroed memory supplies the null panel and populator and the cleared active flag that the other
  // functions test.
  UE2PageSelector *s = (UE2PageSelector *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return UE2Error_createOutOfMemory(clientContext);
  s->clientContext = clientContext;
  s->application = application;
  s->window = window;
  s->fileViewer = fileViewer;
  s->type = type;
  s->flowMode = 1;
  s->onDismissed = onDismissed;
  s->userData = userData;
  s->create = createCarousel;
  s->destroy = destroyCarousel;
  s->setup = setupCarousel;
  s->reset = resetCarousel;
  s->getPosition = getPosCarousel;
  s->setPosition = setPosCarousel;
  s->document = &UE2PageSelector_fileViewerFunctions;
  *out = s;
  return nullptr;
}

void UE2PageSelector_destroy(UE2PageSelector *s) {
  if (s == nullptr) return;
  // Runs before the free because the dismissal, including the owner's handler, still uses s.
  dismissSelector(s);
  Pal_Mem_free(s);
}

// Only stores the place; a carousel already up stays where it is until it is built again.
UE2Error *UE2PageSelector_setPosition(UE2PageSelector *s, int32_t x, int32_t y) {
  if (s == nullptr) return invalid(s, "UE2PageSelector_setPosition invalid params");
  s->x = x;
  s->y = y;
  return nullptr;
}

UE2Error *UE2PageSelector_setDimensions(UE2PageSelector *s, int32_t width, int32_t height) {
  if (s == nullptr) return invalid(s, "UE2PageSelector_setDimensions invalid params");
  s->width = width;
  s->height = height;
  if (!s->active) return nullptr;
  // Built again at the new size, the highlighted page kept and the owner
  // not told of the dismissal in between.
  int32_t position = s->panel != nullptr ? s->getPosition(s) : s->currentPage;
  UE2PageSelector_DismissedHandler told = s->onDismissed;
  s->onDismissed = nullptr;
  dismissSelector(s);
  // Put back before the rebuild, so a show that fails is still announced to the owner.
  s->onDismissed = told;
  // flowMode still holds the mode given at the last show, and the dismissal has just returned the
  // document to it.
  UE2Error *e = showSelector(s, s->flowMode);
  if (e != nullptr || s->panel == nullptr) return e;
  // showSelector highlighted currentPage, which may not be the page the user had moved to. The
  // panel is hidden again while the highlight goes to the saved position.
  UE2Error_report(UE2MathPath_setVisible(s->panel, 0));
  s->setPosition(s, position);
  return UE2MathPath_setVisible(s->panel, 1);
}

UE2Error *UE2PageSelector_setPage(UE2PageSelector *s, int32_t page, int32_t pages) {
  if (s == nullptr) return invalid(s, "UE2PageSelector_setPage invalid params");
  // Pages count from 1 outside and from 0 here: page 5 is stored as 4. A carousel that is up gets
  // the new count, but its highlight isn't moved.
  s->currentPage = page - 1;
  s->pageCount = pages;
  if (s->populator != nullptr) return PageSelectorPopulator_updatePageCount(s->populator, pages);
  return nullptr;
}

int32_t UE2PageSelector_isActive(UE2PageSelector *s) { return s != nullptr ? s->active : 0; }

UE2Error *UE2PageSelector_show(UE2PageSelector *s, int32_t flowMode) {
  if (s == nullptr) return invalid(s, "UE2PageSelector_show invalid params");
  return showSelector(s, flowMode);
}

UE2Error *UE2PageSelector_hide(UE2PageSelector *s) {
  if (s == nullptr) return invalid(s, "UE2PageSelector_hide invalid params");
  dismissSelector(s);
  return nullptr;
}

void UE2PageSelector_keyHandler(uintptr_t, uintptr_t, uintptr_t key, uintptr_t released, uintptr_t, void *data) {
  UE2PageSelector *s = (UE2PageSelector *)data;
  if (s == nullptr || released != 0) return;
  // Both ends of the range count, so four consecutive codes dismiss, besides 32 and 0xFFFF0D.
  // Other keys leave the carousel up.
  if (key == 32 || (key >= 0xFFFF05 && key <= 0xFFFF08) || key == 0xFFFF0D) dismissSelector(s);
}

void UE2PageSelector_showPageCarousel(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *data) {
  UE2PageSelector *s = (UE2PageSelector *)data;
  if (s == nullptr) return;
  // Item 4 is stored as currentPage 4, which the next show highlights, and goes to the document as
  // page 5.
  s->currentPage = (int32_t)index;
  UE2Error_report(s->document->setDocumentPageFromSource(s->fileViewer, 0x10002, (int32_t)index + 1));
  UE2Error_report(s->document->panDocumentPosition(s->fileViewer, 0x10003, 0x10000));
  if (s->panel != nullptr) {
    // The panel is disabled and its animation paused before the dismissal starts to take it apart.
    UE2Error_report(UE2MathPath_setEnabled(s->panel, 0));
    UE2Error_report(UE2MathPath_pauseAnimation(s->panel));
  }
  dismissSelector(s);
}
