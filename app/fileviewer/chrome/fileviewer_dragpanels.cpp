// The viewer's drag panels: the sheet tabs under the top bar and the slide
// strip that slides down at the right (see fileviewer_chrome.h).
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/pages/page_selector.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/simple/simple_lib.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

struct RedrawHold {
  UE2Application *application;
  bool held;
  explicit RedrawHold(UE2Application *a) : application(a), held(false) {
    UE2Error *e = UE2Application_suspendRedraw(a);
    held = e == nullptr;
    UE2Error_report(e);
  }
  ~RedrawHold() {
    if (held) UE2Error_report(UE2Application_resumeRedraw(application));
  }
};

void slidesAnimEnded(uintptr_t, uintptr_t animation, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || (status != 2 && status != 3)) return;
  if ((uintptr_t)app->slidesPanelAnimation != animation) return;
  UE2Animation_destroy(app->slidesPanelAnimation);
  app->slidesPanelAnimation = nullptr;
  UE2Error *e = DragPanel_setVisible(app->slidesDragPanel, app->slidesPanelShown);
  if (e == nullptr) updateFVSizeCallback(app->application, app->bladeTopEdge);
  UE2Error_report(e);
}

// The panel the slide strip is made in.
UE2Panel *slidesParent(UE2FileViewerApp *app) {
  return app->slidesPanel != nullptr ? app->slidesPanel : (UE2Panel *)app->blades.mainWindow;
}

// Takes the slide strip down: its panel leaves the window first, which
// would otherwise keep drawing the emptied strip over the next document.
void destroySlidesStrip(UE2FileViewerApp *app) {
  if (app->slidesDragPanel == nullptr) return;
  UE2Panel *panel = DragPanel_getPanel(app->slidesDragPanel);
  UE2Panel *parent = slidesParent(app);
  if (panel != nullptr && parent != nullptr) UE2Error_report(UE2Panel_removeControl(parent, &panel->control));
  DragPanel_destroy(app->slidesDragPanel);
  app->slidesDragPanel = nullptr;
}

// Puts the slide strip in its panel, stacked behind the top bar when the
// bar shares it: the strip slides in from above the screen and would
// otherwise pass over the bar's options.
UE2Error *addSlidesStrip(UE2FileViewerApp *app, UE2Panel *parent) {
  UE2Error *e = DragPanel_addToPanel(parent, app->slidesDragPanel);
  UE2Panel *strip = DragPanel_getPanel(app->slidesDragPanel);
  UE2Control *bar = app->topBarPanel != nullptr ? &app->topBarPanel->control : nullptr;
  UE2ControlCollection *all = nullptr;
  if (e == nullptr && bar != nullptr && strip != nullptr) e = UE2Panel_getControls(parent, &all);
  if (e == nullptr && all != nullptr && UE2ControlCollection_contains(all, bar))
    e = UE2Control_positionBelow(&strip->control, bar);
  UE2ControlCollection_destroy(all);
  return e;
}

// The 0-based first page of each worksheet of the document shown (a tall
// one is laid out as several pages), in an array of count the caller frees,
// or null when the engine cannot say.
int32_t *readSheetStarts(UE2FileViewerApp *app, int count, int32_t *sheets) {
  *sheets = 0;
  Kelda_Context *engine = app->engineContext;
  SimpleLib *lib = engine != nullptr && engine->core != nullptr
                       ? (SimpleLib *)OsHooks_lookupContextItem(engine->core, OsHooks_ContextItem_SimpleApp)
                       : nullptr;
  int32_t *starts = count > 0 ? (int32_t *)Pal_Mem_malloc((size_t)count * sizeof(int32_t)) : nullptr;
  int32_t n = 0;
  if (lib == nullptr || starts == nullptr || SimpleLib_getSheetStarts(lib, starts, count, &n) != 0 || n <= 0 ||
      n > count) {
    Pal_Mem_free(starts);
    return nullptr;
  }
  *sheets = n;
  return starts;
}

// The 1-based worksheet holding the 1-based page current.
int sheetOfPage(const int32_t *starts, int32_t sheets, int current) {
  int sheet = 1;
  for (int32_t i = 1; i < sheets; i++)
    if (starts[i] <= current - 1) sheet = i + 1;
  return sheet;
}

// Tells the sheet tabs which pages are the workbook's worksheets and
// answers the 1-based worksheet of the 1-based page current, or current
// itself when the engine cannot say.
int tellSheetPages(UE2FileViewerApp *app, int current, int count) {
  int32_t sheets = 0;
  int32_t *starts = readSheetStarts(app, count, &sheets);
  if (starts == nullptr) {
    UE2Error_report(DragPanel_setSheetPages(app->pagesDragPanel, nullptr, 0, count));
    return current;
  }
  int sheet = sheetOfPage(starts, sheets, current);
  UE2Error *e = DragPanel_setSheetPages(app->pagesDragPanel, starts, sheets, count);
  Pal_Mem_free(starts);
  if (e != nullptr) {
    UE2Error_report(e);
    UE2Error_report(DragPanel_setSheetPages(app->pagesDragPanel, nullptr, 0, count));
    return current;
  }
  return sheet;
}

} // namespace

void UE2FileViewerApp_counterPages(UE2FileViewerApp *app, int current, int count, int *shown, int *total) {
  *shown = current;
  *total = count;
  if (app == nullptr || app->blades.fileType != ViewerFile_Sheet || count <= 0) return;
  int32_t sheets = 0;
  int32_t *starts = readSheetStarts(app, count, &sheets);
  if (starts == nullptr) return;
  *shown = sheetOfPage(starts, sheets, current);
  *total = sheets;
  Pal_Mem_free(starts);
}

int UE2FileViewerApp_pageSelectorActive(const UE2FileViewerApp *app) {
  return app != nullptr && app->pageSelector != nullptr && UE2PageSelector_isActive(app->pageSelector) != 0;
}

UE2Error *UE2FileViewerApp_buildPagesDragPanel(UE2FileViewerApp *app) {
  if (app == nullptr || app->application == nullptr || app->topBarPanel == nullptr || app->pagesDragPanel != nullptr)
    return nullptr;
  UE2Error *e = DragPanel_create(app->application, DragPanel_Tabs, &app->pagesDragPanel);
  if (e == nullptr) e = DragPanel_setVisible(app->pagesDragPanel, 0);
  if (e == nullptr) e = DragPanel_addToPanel(app->topBarPanel, app->pagesDragPanel);
  return e;
}

void UE2FileViewerApp_destroyDragPanels(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  if (app->slidesPanelAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(app->slidesPanelAnimation));
    UE2Animation_destroy(app->slidesPanelAnimation);
    app->slidesPanelAnimation = nullptr;
  }
  DragPanel_destroy(app->pagesDragPanel);
  app->pagesDragPanel = nullptr;
  destroySlidesStrip(app);
  app->slidesPanelShown = 0;
}

UE2Error *positionDragPanelSlides(UE2FileViewerApp *app) {
  if (app == nullptr || app->slidesDragPanel == nullptr) return nullptr;
  int32_t width = 0;
  UE2Error *e = DragPanel_getWidthForOrientation(app->slidesDragPanel, app->blades.screenWidth, app->blades.screenHeight, &width);
  if (e == nullptr) e = DragPanel_setDimensions(app->slidesDragPanel, width, app->focusableHeight);
  if (e == nullptr)
    e = DragPanel_setPosition(app->slidesDragPanel, app->documentAreaX + app->documentAreaWidth - width,
                              -app->focusableHeight);
  return e;
}

UE2Error *animateDragPanelSlides(UE2FileViewerApp *app, int show, uint32_t fullDuration) {
  if (app == nullptr || app->application == nullptr) return nullptr;
  RedrawHold hold(app->application);
  UE2Panel *parent = slidesParent(app);
  int32_t hs = app->blades.screenHeight;
  UE2Error *e = nullptr;
  if (app->slidesPanel != nullptr) {
    int32_t w = 0;
    e = UE2Panel_getDimensions(app->slidesPanel, &w, &hs);
  }
  if (e == nullptr && app->slidesDragPanel == nullptr) {
    RedrawHold inner(app->application);
    e = DragPanel_create(app->application, DragPanel_Slides, &app->slidesDragPanel);
    if (e == nullptr) e = addSlidesStrip(app, parent);
    if (e == nullptr) e = positionDragPanelSlides(app);
    if (e == nullptr) e = DragPanel_setNumberOfPages(app->slidesDragPanel, app->pageCount);
    if (e == nullptr && app->currentPage >= 1 && app->currentPage <= app->pageCount)
      e = DragPanel_setCurrentPage(app->slidesDragPanel, app->currentPage);
  }
  if (e != nullptr) return e;
  int32_t target = -hs;
  if (show) {
    target = app->blades.documentAreaY;
    e = positionDragPanelSlides(app);
    if (e == nullptr) e = DragPanel_setVisible(app->slidesDragPanel, 1);
    // The document area narrows as the strip sets out, not when it lands: a
    // presentation still loading fits its slides beside the strip, where a
    // load that ended during the slide would have fitted them under it.
    if (e == nullptr) updateFVSizeCallback(app->application, app->bladeTopEdge);
    if (e == nullptr && app->topBar != nullptr) e = TopBar_setPagesSlides(app->topBar, 1);
  } else if (app->topBar != nullptr) {
    e = TopBar_setPagesSlides(app->topBar, 2);
  }
  int32_t x = 0, y = 0;
  if (e == nullptr) e = DragPanel_getPosition(app->slidesDragPanel, &x, &y);
  if (e != nullptr) return e;
  int32_t travel = target - y < 0 ? y - target : target - y;
  uint32_t ms = hs > 0 ? (uint32_t)((uint64_t)fullDuration * (uint32_t)travel / (uint32_t)hs) : 0;
  if (ms > fullDuration) ms = fullDuration;
  if (app->slidesPanelAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(app->slidesPanelAnimation));
    UE2Animation_destroy(app->slidesPanelAnimation);
    app->slidesPanelAnimation = nullptr;
  }
  e = UE2MoveAnimation_run(app->application, nullptr, ms, (UE2Control *)DragPanel_getPanel(app->slidesDragPanel), x,
                           target, 1, 4, slidesAnimEnded, app, &app->slidesPanelAnimation);
  if (e == nullptr) app->slidesPanelShown = show;
  return e;
}

UE2Error *UE2FileViewerApp_showDragPanelsForType(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  UE2Error *e = nullptr;
  if (app->pagesDragPanel != nullptr) {
    e = DragPanel_cacheImage(app->pagesDragPanel, 0);
    if (e == nullptr) e = DragPanel_setVisible(app->pagesDragPanel, app->blades.fileType == ViewerFile_Sheet);
  }
  if (e == nullptr && app->slidesDragPanel != nullptr) {
    e = DragPanel_cacheImage(app->slidesDragPanel, 0);
    if (e == nullptr)
      e = DragPanel_setVisible(app->slidesDragPanel,
                               app->slidesPanelShown && app->blades.fileType == ViewerFile_Slides);
  }
  if (e == nullptr) e = positionControls(app, 0);
  return e;
}

void UE2FileViewerApp_dragPanelsOnPageChange(UE2FileViewerApp *app, int current, int count) {
  if (app == nullptr) return;
  if (app->blades.fileType == ViewerFile_Sheet && app->pagesDragPanel != nullptr) {
    // The tabs count worksheets from here on.
    current = tellSheetPages(app, current, count);
    count = app->pagesDragPanel->sheetStarts != nullptr ? app->pagesDragPanel->sheetCount : count;
    DragPanel *tabs = app->pagesDragPanel;
    int32_t tabsBefore = tabs->count, currentBefore = tabs->currentIndex, widthBefore = tabs->tabsWidth;
    UE2Error *e = DragPanel_setNumberOfPages(tabs, count);
    int page = DragPanel_isAddingNewPage(tabs) ? count : current;
    if (e == nullptr && page >= 1 && page <= count) e = DragPanel_setCurrentPage(tabs, page);
    // A page that leaves the tabs as they were (a sheet's further pages
    // found while it loads, a move within a sheet) moves no control.
    bool tabsChanged =
        tabs->count != tabsBefore || tabs->currentIndex != currentBefore || tabs->tabsWidth != widthBefore;
    if (e == nullptr && tabsChanged) e = positionControls(app, 0);
    UE2Error_report(e);
  }
  if (app->blades.fileType == ViewerFile_Slides && app->slidesDragPanel != nullptr) {
    UE2Error *e = DragPanel_setNumberOfPages(app->slidesDragPanel, count);
    if (e == nullptr && current >= 1 && current <= count) e = DragPanel_setCurrentPage(app->slidesDragPanel, current);
    UE2Error_report(e);
  }
}

void UE2FileViewerApp_resetDragPanels(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // The slide strip belongs to the document it showed: made again on its
  // next showing.
  if (app->slidesPanelAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(app->slidesPanelAnimation));
    UE2Animation_destroy(app->slidesPanelAnimation);
    app->slidesPanelAnimation = nullptr;
  }
  destroySlidesStrip(app);
  app->slidesPanelShown = 0;
  if (app->pagesDragPanel != nullptr) {
    UE2Error_report(DragPanel_removeAllPages(app->pagesDragPanel));
    UE2Error_report(DragPanel_setVisible(app->pagesDragPanel, 0));
  }
  UE2Error_report(positionControls(app, 0));
}
