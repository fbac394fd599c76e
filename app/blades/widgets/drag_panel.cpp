// The drag panel: building, page count, tabs, layout and selection (see
// drag_panel.h). The touch behaviour is in drag_panel_touch.cpp.
#include "app/blades/widgets/drag_panel.h"

#include "app/blades/blades_util.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/drag_panel_internal.h"
#include "app/blades/widgets/page_selector_populator.h"
#include "libraries/layout/layout_status.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace dragpanel;

/* ---- the viewer's document ---------------------------------------------------------------------- */

namespace {

// The host is looked up at each use and not stored in the panel, so a document opened or closed
// later is picked up by the next call.
BladesHost *viewerOf(DragPanel *p) { return Blades_hostOf(p->application); }
// Null when there is no host or the host has no document open. Most callers turn that into the
// noDocument error.
UE2FileViewer *documentOf(DragPanel *p) {
  BladesHost *v = viewerOf(p);
  return v != nullptr ? v->fileViewer : nullptr;
}
UE2Error *noDocument(DragPanel *p) { return Blades_error(p->application, "DragPanel no document"); }

UE2Error *viewerMovePage(DragPanel *p, int32_t page, int32_t position) {
  UE2FileViewer *fv = documentOf(p);
  return fv != nullptr ? UE2FileViewer_movePage(fv, page, position) : noDocument(p);
}
// The page counts from 1, as DragPanel_documentPage gives it. The move is tagged with
// DragPanel_PageSource, which names this panel as its origin.
UE2Error *viewerGoToPage(DragPanel *p, int32_t page) {
  UE2FileViewer *fv = documentOf(p);
  if (fv == nullptr) return noDocument(p);
  UE2Error *e = UE2FileViewer_setDocumentPageFromSource(fv, DragPanel_PageSource, page);
  // The keys stay with the document, not with the tab that chose the page.
  if (e == nullptr) e = UE2FileViewer_setFocus(fv);
  return e;
}
UE2Error *viewerAddPage(DragPanel *p) {
  UE2FileViewer *fv = documentOf(p);
  return fv != nullptr ? UE2FileViewer_addPage(fv, -1) : noDocument(p);
}
UE2Error *viewerDuplicatePage(DragPanel *p, int32_t page, int32_t position) {
  UE2FileViewer *fv = documentOf(p);
  return fv != nullptr ? UE2FileViewer_duplicatePage(fv, page, position) : noDocument(p);
}
UE2Error *viewerCancelSelection(DragPanel *p) {
  UE2FileViewer *fv = documentOf(p);
  // Without a document there is no selection to cancel, so this counts as success, unlike the
  // calls around it.
  return fv != nullptr ? UE2FileViewer_cancelSelection(fv) : nullptr;
}
// The index counts from 0. A temporary page control is pointed at the document just to read the
// title. On success the caller frees *title with UE2Mem_free; a null title without an error means
// that there is none yet.
UE2Error *viewerPageTitle(DragPanel *p, int32_t index, char **title) {
  *title = nullptr;
  UE2FileViewer *fv = documentOf(p);
  if (fv == nullptr) return noDocument(p);
  UE2Page *page = nullptr;
  UE2Error *e = UE2Page_create(p->application, nullptr, 0, 0, 0, &page);
  if (e == nullptr) e = UE2Page_setDocument(page, (UE2Control *)fv);
  if (e == nullptr) e = UE2Page_setPage(page, index);
  if (e == nullptr) e = UE2Page_getTitle(page, 32, title);
  // Reached on success and on failure alike, so the temporary page does not outlive the call.
  UE2Page_destroy(page);
  // A page the document does not hold (not laid out yet, or gone with a
  // document that is closing) has no title yet: its tab is left as it is.
  int number = 0;
  if (e != nullptr) UE2Error_getNumber(e, &number);
  if (number == Layout_Status_NoSuchPage) {
    // The error is used up here and e cleared, so sizeTabs sees success with a null title and
    // passes over the tab.
    UE2Error_dropExpected(e);
    e = nullptr;
  }
  return e;
}
// The panel does not delete anything itself: it hands the question to the host. Without a host or
// a callback nothing happens. The two functions below work the same way.
void viewerAskDeleteSlide(DragPanel *p, int32_t page) {
  BladesHost *v = viewerOf(p);
  if (v != nullptr && v->askDeleteSlide != nullptr) v->askDeleteSlide(v, page);
}
void viewerAskDeleteSheet(DragPanel *p, int32_t page) {
  BladesHost *v = viewerOf(p);
  if (v != nullptr && v->askDeleteSheet != nullptr) v->askDeleteSheet(v, page);
}
void viewerCancelAutoHide(DragPanel *p) {
  BladesHost *v = viewerOf(p);
  if (v != nullptr && v->cancelTopBarAutoHide != nullptr) v->cancelTopBarAutoHide(v);
}

} // namespace

// The entries are positional, so they have to follow the member order of DragPanel_Document.
// DragPanel_createWith falls back on this table when the caller passes none.
const DragPanel_Document DragPanel_viewerDocument = {
    viewerMovePage,        viewerGoToPage,       viewerAddPage,        viewerDuplicatePage,
    viewerCancelSelection, viewerPageTitle,      viewerAskDeleteSlide, viewerAskDeleteSheet,
    viewerCancelAutoHide,  nullptr,
};

/* ---- helpers shared with the touch half --------------------------------------------------------------- */

namespace dragpanel {

// Accepts a null panel, so parameter checks can use it before p is known to be valid.
UE2Error *error(DragPanel *p, const char *text) { return Blades_error(p != nullptr ? p->application : nullptr, text); }

// Decides whether the strip ends in an add tab: DragPanel_setNumberOfPages makes one only when
// this is 0. No host counts as not viewer-only.
int viewerOnly(DragPanel *p) {
  BladesHost *v = viewerOf(p);
  return v != nullptr && v->viewerOnly;
}

// In tabs mode count includes the add tab, which is kept last: three sheets and the add tab give
// count 4. Looking at the last entry is therefore enough.
int hasAddTab(DragPanel *p) {
  return p->mode == DragPanel_Tabs && p->count > 0 && p->tabs[p->count - 1].isAddTab;
}

void *pressEffect(DragPanel *p) {
  BladesHost *v = viewerOf(p);
  return v != nullptr ? v->pressEffect : nullptr;
}

UE2Error *updateGridDimensions(DragPanel *p) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &w, &h);
  if (e != nullptr) return e;
  // The grid is as wide as its tabs but no wider than the panel: tabs of 300 in a panel of 480
  // give 300, tabs of 600 give 480. tabsWidth is the sum from the last sizeTabs, so that function
  // calls this again once it has a new sum.
  if (p->tabsWidth < w) w = p->tabsWidth;
  e = UE2Grid_setColumnCount(p->grid, p->count);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->grid), w, h);
  if (e == nullptr) e = UE2Grid_update(p->grid);
  return e;
}

// Makes the entry at index, counted from 0, the current one. In tabs mode the old tab shrinks to
// its inactive form and the new one takes the active form, including the delete button. With
// moveDocument the document goes to the page as well; otherwise the grid's highlight is moved.
UE2Error *selectIndex(DragPanel *p, int32_t index, int moveDocument) {
  UE2Error *e = nullptr;
  if (p->mode == DragPanel_Tabs) {
    // The add tab and indices out of range are ignored without an error, so callers need not
    // filter them.
    if (index < 0 || index >= p->count || p->tabs[index].isAddTab) return nullptr;
    if (index != p->currentIndex) {
      // The hold lasts to the end of this block and so spans both restyled tabs and the grid
      // update.
      Blades_RedrawHold hold(p->application);
      // After sheets were removed currentIndex may no longer name a sheet, so it is checked before
      // the old tab is touched.
      if (p->currentIndex >= 0 && p->currentIndex < p->count && !p->tabs[p->currentIndex].isAddTab) {
        DragPanelTab *old = &p->tabs[p->currentIndex];
        e = setTabBackground(p, old->panel, "panel.dragPanel.tabs-inactive");
        char *title = nullptr;
        // sizeTab writes the title it is given into the label, and null would blank it, so the
        // present text is read back and passed in.
        if (e == nullptr && old->label != nullptr) e = UE2Label_getText(old->label, &title);
        int32_t w = 0;
        if (e == nullptr) e = sizeTab(p, title, old, 0, &w);
        UE2Mem_free(title);
        if (e == nullptr) e = UE2Panel_positionBelow(old->panel, nullptr);
      }
      DragPanelTab *now = &p->tabs[index];
      if (e == nullptr) e = setTabBackground(p, now->panel, "panel.dragPanel.tabs-active");
      char *title = nullptr;
      if (e == nullptr && now->label != nullptr) e = UE2Label_getText(now->label, &title);
      int32_t w = 0;
      if (e == nullptr) e = sizeTab(p, title, now, 1, &w);
      UE2Mem_free(title);
      if (e == nullptr) e = UE2Grid_update(p->grid);
      // Leaving here keeps currentIndex at the old tab, so the same selection can be tried again.
      if (e != nullptr) return e;
    }
  } else if (index != p->currentIndex && p->populator != nullptr) {
    // With the populator flushed only currentIndex changes. createPopulator hands that index to
    // the next populator, so the selection survives.
    e = PageSelectorPopulator_updatePages(p->populator, index, index, index);
    if (e != nullptr) return e;
  }
  p->currentIndex = index;
  // Tabs count from 1 for the mapping. With sheets starting at pages 0, 3 and 5, index 1 is tab 2
  // and the document goes to page 4.
  if (moveDocument) return p->document->goToPage(p, DragPanel_documentPage(p, index + 1));
  return UE2Grid_setHighlight(p->grid, index);
}

// The style is applied by building a throw-away panel from it and passing that panel's background
// on. Both temporary handles are destroyed on every path, whether or not a step failed.
UE2Error *setTabBackground(DragPanel *p, UE2Panel *tab, const char *style) {
  // The background of a panel made from the style.
  UE2Panel *model = nullptr;
  UE2Background *background = nullptr;
  UE2Error *e = UE2Panel_create(p->application, style, 0, 0, 0, &model);
  if (e == nullptr) e = UE2Control_getBackground(UE2Control_from(model), &background);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(tab), background);
  UE2Background_destroy(background);
  UE2Panel_destroy(model);
  return e;
}

// Puts the delete button on tab when more than two entries exist.
UE2Error *updateTabDeleteButton(DragPanel *p, DragPanelTab *tab) {
  // One button serves the whole strip and moves from tab to tab. It is null in slides mode.
  if (p->deleteButton == nullptr) return nullptr;
  UE2Control *parent = nullptr;
  UE2Error *e = UE2Control_getParent(UE2Control_from(p->deleteButton), &parent);
  if (e != nullptr) return e;
  bool here = parent != nullptr && UE2Control_equals(parent, UE2Control_from(tab->panel));
  // The button comes off when it sits on another tab, and also when too few entries are left.
  // count includes the add tab: one sheet plus the add tab is 2 and shows no button, two sheets
  // plus the add tab are 3 and do.
  if (parent != nullptr && (!here || p->count <= 2)) {
    UE2Panel *old = UE2Panel_fromControl(parent, 0);
    if (old != nullptr) e = UE2Panel_removeControl(old, UE2Control_from(p->deleteButton));
  }
  if (e == nullptr && !here && p->count > 2) e = UE2Panel_addControl(tab->panel, UE2Control_from(p->deleteButton));
  UE2Control_destroy(parent);
  return e;
}

// Writes the title, places the label and the delete button, and makes the tab as wide as its
// content. With a label of 60, indent 8, gap 4 and side margins of 10 each, an inactive tab is 92
// wide; a button 20 wide makes the active one 112. *width stays 0 on failure.
UE2Error *sizeTab(DragPanel *p, const char *title, DragPanelTab *tab, int active, int32_t *width) {
  *width = 0;
  // An inactive tab has tabTop units at its top left out when the label is centred; the active one
  // uses the full height.
  int32_t bw = 0, bh = 0, top = p->tabTop;
  UE2Error *e = nullptr;
  if (active) {
    // The button has to be moved before it is measured, since its parent decides below whether it
    // takes up room.
    e = updateTabDeleteButton(p, tab);
    if (e == nullptr && p->deleteButton != nullptr) e = UE2Control_getDimensions(UE2Control_from(p->deleteButton), &bw, &bh);
    top = 0;
    // Without a delete button on the tab it takes no room.
    UE2Control *parent = nullptr;
    if (e == nullptr && p->deleteButton != nullptr) e = UE2Control_getParent(UE2Control_from(p->deleteButton), &parent);
    if (parent == nullptr) bw = bh = 0;
    UE2Control_destroy(parent);
  }
  int32_t pw = 0, ph = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(tab->panel), &pw, &ph);
  if (e != nullptr) return e;
  // The add tab has no label here, so it keeps the width its style gave it.
  if (tab->isAddTab && !viewerOnly(p)) {
    *width = pw;
    return nullptr;
  }
  int32_t lw = 0, lh = 0;
  if (tab->label != nullptr) {
    // Auto-size is on only while the new text is set and measured, so lw and lh are the text's own
    // size; afterwards the label keeps that size.
    e = UE2Label_setAutoSize(tab->label, 1);
    if (e == nullptr) e = UE2Label_setText(tab->label, title != nullptr ? title : "");
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(tab->label), &lw, &lh);
    if (e == nullptr) e = UE2Label_setAutoSize(tab->label, 0);
    // Centres the label in the height below top. For a tab 40 high, a label of 16 and tabTop 6, an
    // inactive label sits at 6 + 9 = 15 and an active one at 12.
    if (e == nullptr)
      e = UE2Control_setPosition(UE2Control_from(tab->label), p->tabIndent + p->margins[0],
                                 top + (int32_t)((uint32_t)(ph - lh - top) >> 1));
  }
  // The button follows the label. With the numbers above it starts at 8 + 4 + 60 + 10 = 82 and
  // ends at 102, which leaves the right margin of 10 inside the width of 112.
  if (e == nullptr && active && bw > 0)
    e = UE2Control_setPosition(UE2Control_from(p->deleteButton), p->tabIndent + p->tabGap + lw + p->margins[0],
                               (int32_t)((uint32_t)(ph - bh) >> 1));
  int32_t w = bw + lw + p->tabIndent + p->tabGap + p->margins[0] + p->margins[1];
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(tab->panel), w, ph);
  if (e == nullptr) *width = w;
  return e;
}

} // namespace dragpanel

/* ---- building ----------------------------------------------------------------------------------------- */

namespace {

// Does nothing while a populator exists, so a caller that wants a new one must destroy the old one
// and clear the pointer first. Needs mainPanel and grid, whose cell size it sets.
UE2Error *createPopulator(DragPanel *p) {
  if (p->populator != nullptr) return nullptr;
  int32_t mx = UE2Application_modelInt(p->application, "panel.dragPanel.slideMargins", "width");
  int32_t my = UE2Application_modelInt(p->application, "panel.dragPanel.slideMargins", "height");
  int32_t W = 0, H = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &W, &H);
  if (e != nullptr) return e;
  // Slides are 4:3 cells as wide as the panel: W 200 gives a height of 150, and margins of 10 and
  // 5 leave 180 × 140 for the slide. slidesHeight is counted in these cells, so it has to be
  // recomputed when W changes.
  p->cellHeight = (int32_t)((uint32_t)W * 3 / 4);
  e = UE2Grid_setCellSize(p->grid, W, p->cellHeight);
  int32_t iw = W - 2 * mx > 0 ? W - 2 * mx : 0, ih = p->cellHeight - 2 * my > 0 ? p->cellHeight - 2 * my : 0;
  if (e == nullptr)
    e = PageSelectorPopulator_create(p->application, documentOf(p), (UE2Panel *)p->grid, "DragPanel", 1, iw, ih,
                                     p->currentIndex, &p->populator);
  if (e != nullptr) return e;
  // A document with item functions of its own replaces the populator's; null leaves them as they
  // are.
  if (p->document->slideItems != nullptr) p->populator->itemFunctions = p->document->slideItems;
  // The handlers get p as their data, so the populator must be gone before p is freed.
  // DragPanel_destroy keeps to that order.
  e = PageSelectorPopulator_setOnVisibleRangeChangeHandler(p->populator, DragPanel_visibleRange, p);
  if (e == nullptr) e = PageSelectorPopulator_setOnDragOverHandler(p->populator, DragPanel_tabDragOver, p);
  if (e == nullptr)
    e = PageSelectorPopulator_setNotifyHandler(
        p->populator, [](PageSelectorPopulator *pop, int32_t event, void *data) { DragPanel_notifyCallback(pop, event, data); },
        p);
  return e;
}

// A control without a background leaves the margins unchanged, which is 0 in a new panel. The
// first two are used as left and right, the last two in the vertical sums.
UE2Error *readMargins(DragPanel *p, UE2Control *control) {
  UE2Background *background = nullptr;
  UE2Error *e = UE2Control_getBackground(control, &background);
  if (e == nullptr && background != nullptr)
    e = UE2Background_getPatchMargins(background, &p->margins[0], &p->margins[1], &p->margins[2], &p->margins[3]);
  UE2Background_destroy(background);
  return e;
}

// Builds the control tree for p->mode, which has to be set beforehand. After a failure p is left
// half built, and DragPanel_createWith destroys it.
UE2Error *build(DragPanel *p) {
  int tabs = p->mode == DragPanel_Tabs;
  UE2Error *e = UE2Panel_create(p->application, tabs ? "panel.dragPanel.main.tabs" : "panel.dragPanel.main.slides", 0,
                                0, 0, &p->mainPanel);
  if (e == nullptr && tabs) e = UE2Panel_setClipping(p->mainPanel, 0);
  int32_t imageHeight = 0;
  if (e == nullptr && !tabs) {
    e = UE2Image_create(p->application, "image.dragPanel.slides", 0, 0, 0, &p->slidesImage);
    if (e == nullptr) e = UE2Panel_addControl(p->mainPanel, UE2Control_from(p->slidesImage));
    if (e == nullptr) e = readMargins(p, UE2Control_from(p->slidesImage));
    int32_t w = 0;
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(p->slidesImage), &w, &imageHeight);
    // What remains of the image between its upper and lower margins is the part that repeats: 64
    // high with margins of 8 and 8 gives tiles of 48. DragPanel_setDimensions rounds the
    // background up to whole tiles.
    p->tileHeight = imageHeight - p->margins[2] - p->margins[3];
  }
  if (e == nullptr) e = UE2Grid_create(p->application, "grid.dragPanel", 0, 0, 0, &p->grid);
  if (e == nullptr) e = UE2Grid_setType(p->grid, 0x2002);
  if (e == nullptr && tabs) e = UE2Panel_setClipping((UE2Panel *)p->grid, 0);
  // Tabs differ in width, and sizeTab sets each panel's size. In slides mode createPopulator sets
  // one size for all cells.
  if (e == nullptr && tabs) e = UE2Grid_setCellSize(p->grid, -1, -1);
  if (e == nullptr) e = UE2Grid_setRowCount(p->grid, 1);
  if (e == nullptr) e = UE2Grid_setColumnCount(p->grid, 1);
  // Set before the first tab exists, because addPageTab reads reorderingEnabled when it gives a
  // new tab its drag support.
  if (e == nullptr) e = DragPanel_enablePanelReordering(p, 1);
  if (e == nullptr) e = UE2Grid_setOnSelectHandler(p->grid, DragPanel_gridSelect, p);
  if (e == nullptr) e = UE2Grid_setInertiaConfig(p->grid, 0x20000, 64);
  if (e == nullptr) e = UE2Panel_addControl(p->mainPanel, UE2Control_from(p->grid));
  if (e == nullptr && tabs) {
    UE2Panel *active = nullptr;
    // This tab is made only to be measured: it supplies the strip's first size and the margins
    // that sizeTab uses, and is destroyed again at once.
    e = UE2Panel_create(p->application, "panel.dragPanel.tabs-active", 0, 0, 0, &active);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(active), &p->tabWidth, &p->tabHeight);
    if (e == nullptr) e = readMargins(p, UE2Control_from(active));
    UE2Panel_destroy(active);
    p->tabGap = UE2Application_modelInt(p->application, "panel.dragPanel.tabs-margins", "x");
    p->tabTop = UE2Application_modelInt(p->application, "panel.dragPanel.tabs-margins", "y");
    p->tabIndent = UE2Application_modelInt(p->application, "panel.dragPanel.tabs-margins", "width");
    // The button starts without a parent; updateTabDeleteButton attaches it once there are enough
    // tabs.
    if (e == nullptr) e = UE2Button_create(p->application, "button.dragPanel.tabs-delete", 0, 0, 0, &p->deleteButton);
    if (e == nullptr) e = UE2Button_setOnMouseHandler(p->deleteButton, DragPanel_deleteButtonMouse, p, 76);
  }
  if (e == nullptr && !tabs) {
    e = UE2Panel_create(p->application, "panel.arrowBottom", 0, 0, 0, &p->upArrowPanel);
    // Both arrow panels start fully transparent and are part of the tree from the start, so
    // showing one is only a matter of its alpha.
    if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(p->upArrowPanel), 0);
    if (e == nullptr) e = UE2Image_create(p->application, "image.uparrow", 0, 0, 0, &p->upArrowImage);
    if (e == nullptr) e = UE2Panel_addControl(p->upArrowPanel, UE2Control_from(p->upArrowImage));
    if (e == nullptr) e = UE2Panel_addControl(p->mainPanel, UE2Control_from(p->upArrowPanel));
    if (e == nullptr) e = UE2Panel_create(p->application, "panel.arrowTop", 0, 0, 0, &p->downArrowPanel);
    if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(p->downArrowPanel), 0);
    if (e == nullptr) e = UE2Image_create(p->application, "image.downarrow", 0, 0, 0, &p->downArrowImage);
    if (e == nullptr) e = UE2Panel_addControl(p->downArrowPanel, UE2Control_from(p->downArrowImage));
    if (e == nullptr) e = UE2Panel_addControl(p->mainPanel, UE2Control_from(p->downArrowPanel));
    // Comes after the grid, which it fills.
    if (e == nullptr) e = createPopulator(p);
  }
  // Hidden at first. DragPanel_setDimensions keeps it as large as the whole panel, so once shown
  // it covers everything beneath it.
  if (e == nullptr) e = UE2Button_create(p->application, "button.dragPanel.dismiss", 0, 0, 0, &p->dismissButton);
  if (e == nullptr) e = UE2Button_setOnMouseHandler(p->dismissButton, DragPanel_dismissMouse, p, 76);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(p->dismissButton), 0);
  if (e == nullptr) e = UE2Panel_addControl(p->mainPanel, UE2Control_from(p->dismissButton));
  int32_t w = 0, h = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &w, &h);
  if (e == nullptr) e = tabs ? DragPanel_setDimensions(p, p->tabWidth, p->tabHeight)
                             : DragPanel_setDimensions(p, w, h + imageHeight);
  int32_t sw = 0, sh = 0;
  if (e == nullptr) e = UE2Application_getDimensions(p->application, &sw, &sh);
  // This is the application's width, not the panel's. The orientation functions compare later
  // screen widths with it.
  p->width = sw;
  p->portrait = sw < sh;
  return e;
}

} // namespace

UE2Error *DragPanel_create(UE2Application *application, int32_t mode, DragPanel **out) {
  return DragPanel_createWith(application, mode, nullptr, out);
}

// A mode other than DragPanel_Tabs is taken as slides. The document table is stored by pointer, so
// a table passed in must outlive the panel.
UE2Error *DragPanel_createWith(UE2Application *application, int32_t mode, const DragPanel_Document *document,
                               DragPanel **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "DragPanel_create invalid params");
  DragPanel *p = (DragPanel *)Pal_Mem_calloc(1, sizeof *p);
  if (p != nullptr) p->tabs = (DragPanelTab *)Pal_Mem_calloc(5, sizeof *p->tabs);
  if (p == nullptr || p->tabs == nullptr) {
    // One of the two allocations may have succeeded. Nothing else exists yet, so freeing p is
    // enough.
    Pal_Mem_free(p);
    return Blades_error(application, "DragPanel_create calloc failed");
  }
  p->capacity = 5;
  p->application = application;
  p->mode = mode == DragPanel_Tabs ? DragPanel_Tabs : DragPanel_Slides;
  // Mode and document have to be in place before build, which branches on the one and calls
  // through the other.
  p->document = document != nullptr ? document : &DragPanel_viewerDocument;
  p->pendingIndex = -1;
  UE2Error *e = build(p);
  if (e != nullptr) {
    DragPanel_destroy(p);
    return e;
  }
  *out = p;
  return nullptr;
}

void DragPanel_destroy(DragPanel *p) {
  if (p == nullptr) return;
  // The mode check matters: in slides mode count is the number of slides while the tabs array has
  // only its first five empty entries, so 200 slides would run far past its end.
  for (int32_t i = 0; p->mode == DragPanel_Tabs && i < p->count; i++) {
    UE2Label_destroy(p->tabs[i].label);
    UE2Panel_destroy(p->tabs[i].panel);
  }
  Pal_Mem_free(p->tabs);
  p->tabs = nullptr;
  // With no tabs and a count of 0, anything that still looks at the panel during the steps below
  // finds it empty.
  p->count = 0;
  Pal_Mem_free(p->sheetStarts);
  p->sheetStarts = nullptr;
  UE2Animation_release(&p->morph);
  UE2Animation_release(&p->upFade);
  UE2Animation_release(&p->downFade);
  UE2Animation_release(&p->delay);
  UE2Control_destroy(p->draggedControl);
  OptionPopup_destroy(p->popup);
  // The populator works on the grid and calls back with p, so it goes before both.
  PageSelectorPopulator_destroy(p->populator);
  UE2Panel_destroy(p->mainPanel);
  UE2Button_destroy(p->dismissButton);
  UE2Image_destroy(p->downArrowImage);
  UE2Image_destroy(p->upArrowImage);
  UE2Panel_destroy(p->downArrowPanel);
  UE2Panel_destroy(p->upArrowPanel);
  UE2Image_destroy(p->slidesImage);
  UE2Button_destroy(p->deleteButton);
  UE2Grid_destroy(p->grid);
  Pal_Mem_free(p);
}

/* ---- pages ---------------------------------------------------------------------------------------- */

namespace {

// Appends one tab and takes it into p->tabs only after the grid has accepted it. Up to that point
// a failure destroys the new controls and leaves count unchanged.
UE2Error *addPageTab(DragPanel *p, int isAddTab) {
  if (p->count == p->capacity) {
    // The array doubles when full, from 5 to 10 and so on. p->tabs is replaced only on success, so
    // a failed realloc leaves the old tabs usable.
    DragPanelTab *grown = (DragPanelTab *)Pal_Mem_realloc(p->tabs, (size_t)p->capacity * 2 * sizeof *grown);
    if (grown == nullptr) return Blades_error(p->application, "addPage realloc fail");
    // realloc does not clear the added half, and unused entries are expected to be empty.
    for (int32_t i = p->capacity; i < p->capacity * 2; i++) grown[i] = DragPanelTab{};
    p->tabs = grown;
    p->capacity *= 2;
  }
  DragPanelTab tab = {nullptr, nullptr, isAddTab};
  // The first tab of an empty strip starts out active, matching a currentIndex of 0.
  const char *style = isAddTab ? "panel.dragPanel.tabs-add"
                      : p->count > 0 ? "panel.dragPanel.tabs-inactive"
                                     : "panel.dragPanel.tabs-active";
  UE2Error *e = UE2Panel_create(p->application, style, 0, 0, 0, &tab.panel);
  if (e == nullptr && (!isAddTab || viewerOnly(p))) {
    e = UE2Label_create(p->application, "label.dragPanel.tabs", 0, 0, 0, &tab.label);
    if (e == nullptr) e = UE2Panel_addControl(tab.panel, UE2Control_from(tab.label));
  }
  if (e == nullptr && !isAddTab) {
    // Only sheet tabs can be dragged or take a drag over them. The add tab answers to the mouse
    // instead, and with drag support off it cannot leave the end of the strip.
    e = UE2Control_setDragSupport(UE2Control_from(tab.panel), p->reorderingEnabled ? 5 : 0);
    if (e == nullptr) e = UE2Control_setOnDragOverHandler(UE2Control_from(tab.panel), DragPanel_tabDragOver, p, 1 | 2);
  } else if (e == nullptr) {
    e = UE2Control_setDragSupport(UE2Control_from(tab.panel), 0);
    if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(tab.panel), DragPanel_addTabMouse, p, 76);
  }
  if (e == nullptr) e = UE2Grid_addControl(p->grid, UE2Control_from(tab.panel));
  if (e != nullptr) {
    UE2Label_destroy(tab.label);
    UE2Panel_destroy(tab.panel);
    return e;
  }
  p->tabs[p->count++] = tab;
  if (!isAddTab && p->count == 2) e = updateTabDeleteButton(p, &p->tabs[0]);
  if (e == nullptr) e = updateGridDimensions(p);
  return e;
}

// Removes the entry and its controls even when the grid reports an error, so count drops by one on
// each call. currentIndex is left to the caller.
UE2Error *removeTab(DragPanel *p, int32_t index) {
  DragPanelTab tab = p->tabs[index];
  UE2Error *e = nullptr;
  // The delete button is shared by the tabs, so it is taken off this one before the panel is
  // destroyed. Errors here are only reported, so that they do not stop the removal.
  if (p->deleteButton != nullptr) {
    UE2Control *parent = nullptr;
    UE2Error_report(UE2Control_getParent(UE2Control_from(p->deleteButton), &parent));
    if (parent != nullptr && UE2Control_equals(parent, UE2Control_from(tab.panel)))
      UE2Error_report(UE2Panel_removeControl(tab.panel, UE2Control_from(p->deleteButton)));
    UE2Control_destroy(parent);
  }
  e = UE2Grid_removeControl(p->grid, UE2Control_from(tab.panel));
  UE2Label_destroy(tab.label);
  UE2Panel_destroy(tab.panel);
  // Later entries, the add tab among them, move down one place, and the freed slot at the end is
  // cleared.
  for (int32_t i = index; i + 1 < p->count; i++) p->tabs[i] = p->tabs[i + 1];
  p->tabs[--p->count] = DragPanelTab{};
  return e;
}

// Titles and sizes of every tab; the tabs' total width; the grid and
// the panel re-laid.
UE2Error *sizeTabs(DragPanel *p) {
  // The sum is built anew on each call, so tabs removed since the last one drop out of it.
  p->tabsWidth = 0;
  UE2Error *e = nullptr;
  for (int32_t i = 0; i < p->count && e == nullptr; i++) {
    char *title = nullptr;
    if (!p->tabs[i].isAddTab) {
      // DragPanel_documentPage works from 1 and pageTitle from 0, hence the + 1 and − 1. With
      // sheets starting at pages 0, 3 and 5, the tab at index 1 asks for the title of page index
      // 3.
      e = p->document->pageTitle(p, DragPanel_documentPage(p, i + 1) - 1, &title);
      if (e == nullptr && title == nullptr) continue;
    }
    int32_t w = 0;
    if (e == nullptr) e = sizeTab(p, title, &p->tabs[i], i == p->currentIndex, &w);
    UE2Mem_free(title);
    p->tabsWidth += w;
  }
  // Has to follow the loop, as the grid's width comes from the finished tabsWidth.
  if (e == nullptr) e = updateGridDimensions(p);
  int32_t w = 0, h = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &w, &h);
  if (e == nullptr) e = DragPanel_setDimensions(p, w, h);
  return e;
}

} // namespace

// n counts slides or sheets without the add tab. In an editable workbook n 3 therefore aims at a
// count of 4, while in viewer-only or slides mode it aims at 3.
UE2Error *DragPanel_setNumberOfPages(DragPanel *p, int32_t n) {
  if (p == nullptr || n < 0) return error(p, "DragPanel_setNumberOfPages invalid params");
  int addTab = p->mode == DragPanel_Tabs && !viewerOnly(p);
  int32_t wanted = n + addTab;
  // An unchanged number returns early, without reading the titles again; DragPanel_refresh does
  // that.
  if (wanted == p->count) return nullptr;
  Blades_RedrawHold hold(p->application);
  UE2Error *e = nullptr;
  if (p->mode == DragPanel_Slides) {
    int32_t old = p->slidesHeight;
    // Set before DragPanel_setDimensions, which limits the grid to this height: 10 slides of 150
    // make 1500. The old value is kept so that a failure can put it back.
    p->slidesHeight = n * p->cellHeight;
    int32_t w = 0, h = 0;
    e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &w, &h);
    if (e == nullptr) e = DragPanel_setDimensions(p, w, h);
    if (e == nullptr && p->populator != nullptr) e = PageSelectorPopulator_updatePageCount(p->populator, n);
    // An empty document still gets one row.
    if (e == nullptr) e = UE2Grid_setRowCount(p->grid, n > 0 ? n : 1);
    if (e != nullptr) {
      p->slidesHeight = old;
      return e;
    }
    p->count = n;
    return nullptr;
  }
  if (wanted > p->count) {
    // New tabs go in at the end, so the add tab is taken out first and a new one is appended after
    // the last sheet.
    if (addTab && hasAddTab(p)) e = removeTab(p, p->count - 1);
    for (int32_t i = p->count; i < n && e == nullptr; i++) e = addPageTab(p, 0);
    if (e == nullptr && addTab) e = addPageTab(p, 1);
  } else {
    // The add tab stays. Going from 3 sheets to 2 removes index 2 only, and the add tab moves from
    // index 3 to 2. Working from the end keeps the lower indices valid during the loop.
    int32_t end = addTab && hasAddTab(p) ? p->count - 1 : p->count;
    for (int32_t i = end - 1; i >= n && e == nullptr; i--) e = removeTab(p, i);
    if (e == nullptr) e = UE2Grid_update(p->grid);
    // A current sheet at or past the new last one moves back by one (to
    // the first at least).
    if (e == nullptr && p->currentIndex >= n - 1) {
      p->currentIndex = n - 1 <= 0 ? 0 : n - 2;
      if (p->currentIndex < p->count && !p->tabs[p->currentIndex].isAddTab)
        e = setTabBackground(p, p->tabs[p->currentIndex].panel, "panel.dragPanel.tabs-active");
    }
  }
  // Both directions end here, since titles, widths and the place of the delete button depend on
  // the new set of tabs.
  if (e == nullptr) e = sizeTabs(p);
  return e;
}

// Empties the panel, add tab included, ready for another document: with count at 0, the next
// DragPanel_setNumberOfPages builds the strip from the start.
UE2Error *DragPanel_removeAllPages(DragPanel *p) {
  if (p == nullptr) return error(p, "DragPanel_removeAllDragPanel invalid params");
  UE2Error *e = nullptr;
  if (p->mode == DragPanel_Slides) {
    DragPanel_closePopups(p);
    if (p->populator != nullptr) {
      e = PageSelectorPopulator_updatePageCount(p->populator, 0);
      if (e == nullptr) e = PageSelectorPopulator_updatePages(p->populator, 0, 0, 0);
    }
  } else {
    while (p->count > 0 && e == nullptr) e = removeTab(p, p->count - 1);
    p->tabsWidth = 0;
  }
  if (e != nullptr) return e;
  p->slidesHeight = 0;
  p->currentIndex = 0;
  p->count = 0;
  // Without the sheet starts, DragPanel_documentPage returns tab numbers unchanged again.
  Pal_Mem_free(p->sheetStarts);
  p->sheetStarts = nullptr;
  p->sheetCount = p->documentPages = 0;
  return nullptr;
}

// starts holds the page index, from 0, at which each sheet begins. The array is copied, so the
// caller keeps its own. A null array or a count of 0 removes the mapping.
UE2Error *DragPanel_setSheetPages(DragPanel *p, const int32_t *starts, int32_t count, int32_t pages) {
  if (p == nullptr || count < 0 || pages < 0 || (count > 0 && starts == nullptr))
    return error(p, "DragPanel_setSheetPages invalid params");
  int32_t *copy = nullptr;
  if (starts != nullptr && count > 0) {
    copy = (int32_t *)Pal_Mem_malloc((size_t)count * sizeof *copy);
    if (copy == nullptr) return error(p, "DragPanel_setSheetPages malloc failed");
    for (int32_t i = 0; i < count; i++) copy[i] = starts[i];
  }
  // The old array goes only after the copy is complete, so a failed malloc leaves the former
  // mapping in force.
  Pal_Mem_free(p->sheetStarts);
  p->sheetStarts = copy;
  p->sheetCount = copy != nullptr ? count : 0;
  p->documentPages = pages;
  return nullptr;
}

// Turns a tab number into a document page, both counted from 1. With starts 0, 3 and 5 and 8
// pages, tab 2 gives page 4, and tab 4, one past the last known sheet, gives page 9. Without a
// mapping, or for a tab below 1, the number comes back as it is.
int32_t DragPanel_documentPage(const DragPanel *p, int32_t tab) {
  if (p == nullptr || p->sheetStarts == nullptr || tab < 1) return tab;
  if (tab <= p->sheetCount) return p->sheetStarts[tab - 1] + 1;
  return p->documentPages + (tab - p->sheetCount);
}

UE2Error *DragPanel_refresh(DragPanel *p) {
  if (p == nullptr) return error(p, "DragPanel_refresh invalid params");
  if (p->mode != DragPanel_Tabs || p->count == 0) return nullptr;
  return sizeTabs(p);
}

// page counts from 1. In tabs mode the range check lets the add tab's number through, and
// selectIndex then ignores it.
UE2Error *DragPanel_setCurrentPage(DragPanel *p, int32_t page) {
  if (p == nullptr || page < 1 || page > p->count) return error(p, "DragPanel_setCurrentPage invalid params");
  DragPanel_closePopups(p);
  if (p->addingNewPage) {
    // The flag serves once: the first call after a page was added also takes the document there,
    // and later calls only move the panel's selection. It is cleared first, so a call that comes
    // back here from the page change does not move the document again.
    p->addingNewPage = 0;
    return selectIndex(p, page - 1, 1);
  }
  return selectIndex(p, page - 1, 0);
}

// Resizes the panel and everything whose size depends on it. The grid itself gets no more room
// than its content needs, in height for slides and in width for tabs.
UE2Error *DragPanel_setDimensions(DragPanel *p, int32_t W, int32_t H) {
  if (p == nullptr) return error(p, "DragPanel_setDimensions invalid params");
  int32_t oldW = 0, oldH = 0;
  // The old width is read before it is overwritten; it decides below whether the slides have to be
  // rebuilt.
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &oldW, &oldH);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->mainPanel), W, H);
  if (e == nullptr && p->dismissButton != nullptr) e = UE2Control_setDimensions(UE2Control_from(p->dismissButton), W, H);
  if (e != nullptr) return e;
  if (p->mode == DragPanel_Slides) {
    // With margins of 8 and 8, tiles of 48 and H 410, the division gives 443 / 48 = 9 tiles, so
    // the image is 16 + 432 = 448 high and covers the panel.
    int32_t m3 = p->margins[2], m4 = p->margins[3], t = p->tileHeight;
    // Whole tiles of the background cover the height; a background without
    // tiles is simply the panel's height.
    int32_t imageHeight = t > 0 ? m4 + m3 + t * ((t + H - m4 - m3 + 1) / t) : H;
    if (p->slidesImage != nullptr) e = UE2Control_setDimensions(UE2Control_from(p->slidesImage), W, imageHeight);
    struct Arrow {
      UE2Panel *panel;
      UE2Image *image;
      int bottom;
    } arrows[] = {{p->upArrowPanel, p->upArrowImage, 0}, {p->downArrowPanel, p->downArrowImage, 1}};
    for (const Arrow &a : arrows) {
      if (e != nullptr || a.panel == nullptr) continue;
      int32_t aw = 0, ah = 0, iw = 0, ih = 0;
      e = UE2Control_getDimensions(UE2Control_from(a.panel), &aw, &ah);
      if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(a.image), &iw, &ih);
      if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(a.image), (W - iw) / 2, (ah - ih) / 2);
      // The arrow panels span the width and keep their own height. The lower one is moved to the
      // bottom edge: H 400 and a height of 30 put it at 370.
      if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(a.panel), W, ah);
      if (e == nullptr && a.bottom) e = UE2Control_setPosition(UE2Control_from(a.panel), 0, H - ah);
    }
    // Slide and cell sizes follow from the width, so a new width needs a new populator, which is
    // then told the page count again. The pointer is cleared because createPopulator returns at
    // once while it is set.
    if (e == nullptr && W != oldW) {
      PageSelectorPopulator_destroy(p->populator);
      p->populator = nullptr;
      e = createPopulator(p);
      if (e == nullptr && p->populator != nullptr && p->count > 0)
        e = PageSelectorPopulator_updatePageCount(p->populator, p->count);
      p->slidesHeight = p->count * p->cellHeight;
    }
    // Must come after the arrows, which need the full H. Two slides of 150 in a panel of 400 give
    // a grid of 300.
    if (p->slidesHeight < H) H = p->slidesHeight;
  } else if (p->tabsWidth < W) {
    W = p->tabsWidth;
  }
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->grid), W, H);
  // In tabs mode updateGridDimensions does the grid update.
  if (e == nullptr && p->mode == DragPanel_Slides) e = UE2Grid_update(p->grid);
  return e;
}

UE2Error *DragPanel_getDimensions(DragPanel *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr) return error(p, "DragPanel_getDimensions invalid params");
  return UE2Control_getDimensions(UE2Control_from(p->mainPanel), width, height);
}

UE2Error *DragPanel_getPosition(DragPanel *p, int32_t *x, int32_t *y) {
  if (p == nullptr || x == nullptr || y == nullptr) return error(p, "DragPanel_getPosition invalid params");
  return UE2Control_getPosition(UE2Control_from(p->mainPanel), x, y);
}

UE2Error *DragPanel_setPosition(DragPanel *p, int32_t x, int32_t y) {
  if (p == nullptr) return error(p, "DragPanel_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(p->mainPanel), x, y);
}

UE2Error *DragPanel_getVisible(DragPanel *p, int32_t *visible) {
  if (p == nullptr || visible == nullptr) return error(p, "DragPanel_getVisible invalid params");
  return UE2Control_getVisible(UE2Control_from(p->mainPanel), visible);
}

UE2Error *DragPanel_setVisible(DragPanel *p, int32_t visible) {
  if (p == nullptr) return error(p, "DragPanel_setVisible invalid params");
  return UE2Control_setVisible(UE2Control_from(p->mainPanel), visible);
}

UE2Error *DragPanel_addToPanel(UE2Panel *parent, DragPanel *p) {
  if (p == nullptr || parent == nullptr) return error(p, "DragPanel_addToPanel invalid params");
  // The parent shows the panel, but the caller still has to end p with DragPanel_destroy.
  return UE2Panel_addControl(parent, UE2Control_from(p->mainPanel));
}

// The pointer is only lent: the panel remains p's and goes with it.
UE2Panel *DragPanel_getPanel(DragPanel *p) { return p != nullptr ? p->mainPanel : nullptr; }

int DragPanel_isAddingNewPage(DragPanel *p) { return p != nullptr ? p->addingNewPage : 0; }

UE2Error *DragPanel_getWidthForOrientation(DragPanel *p, int32_t width, int32_t height, int32_t *out) {
  if (out != nullptr) *out = 0;
  if (p == nullptr || out == nullptr) return error(p, "DragPanel_getWidthForOrientation invalid params");
  // At the recorded width the recorded orientation stands, so a change of height alone does not
  // flip it: after 600 × 800, asking for 600 × 500 still gives the portrait width.
  int portrait = width == p->width ? p->portrait : width < height;
  *out = UE2Application_modelInt(
      p->application, portrait ? "panel.dragPanel.main.portrait" : "panel.dragPanel.main.landscape", "width");
  return nullptr;
}

UE2Error *DragPanel_updateWidthForOrientation(DragPanel *p, int32_t width, int32_t height) {
  if (p == nullptr) return error(p, "DragPanel_updateWidthForOrientatino invalid params");
  if (width == p->width) return nullptr;
  // Both fields are updated before DragPanel_getWidthForOrientation is called, which then finds
  // the width equal and uses the new orientation.
  p->width = width;
  p->portrait = (uint32_t)width < (uint32_t)height;
  int32_t w = 0, h = 0, newWidth = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(p->mainPanel), &w, &h);
  if (e == nullptr) e = DragPanel_getWidthForOrientation(p, width, height, &newWidth);
  // The height is kept. In slides mode a changed width makes this call rebuild the populator.
  if (e == nullptr) e = DragPanel_setDimensions(p, newWidth, h);
  return e;
}

UE2Error *DragPanel_cacheImage(DragPanel *p, int on) {
  if (p == nullptr) return error(p, "DragPanel_cacheImage invalid params");
  return UE2Panel_setCaching(p->mainPanel, on ? 14 : 0);
}

UE2Error *DragPanel_adaptToScreenMode(DragPanel *p, int32_t screenMode) {
  if (p == nullptr) return error(p, "DragPanel_adaptToScreenMode invalid params");
  // Slides leave the change to their populator; while that is flushed there is nothing to adapt.
  if (p->mode == DragPanel_Slides)
    return p->populator != nullptr ? PageSelectorPopulator_adaptToScreenMode(p->populator, screenMode) : nullptr;
  if (p->grid == nullptr) return error(p, "adaptToScreenMode invalid params");
  // Mode 3 puts the desaturate effect on the grid, and every other mode takes it off again.
  if (screenMode == 3) return Blades_addDesaturate(p->application, UE2Control_from(p->grid));
  Blades_removeDesaturate(p->application, UE2Control_from(p->grid));
  return nullptr;
}

// Drops the slides' populator but keeps count, currentIndex and slidesHeight, from which
// DragPanel_restore rebuilds the view. Tabs are not affected.
UE2Error *DragPanel_flush(DragPanel *p) {
  if (p == nullptr) return error(p, "DragPanel_flush invalid params");
  if (p->mode == DragPanel_Slides) {
    PageSelectorPopulator_destroy(p->populator);
    p->populator = nullptr;
  }
  return nullptr;
}

UE2Error *DragPanel_restore(DragPanel *p) {
  if (p == nullptr) return error(p, "DragPanel_restore invalid params");
  if (p->mode != DragPanel_Slides) return nullptr;
  UE2Error *e = createPopulator(p);
  // A new populator does not know the number of pages, so the kept count is passed on. If nothing
  // was flushed, the existing populator simply gets its count again.
  if (e == nullptr && p->populator != nullptr) e = PageSelectorPopulator_updatePageCount(p->populator, p->count);
  return e;
}
