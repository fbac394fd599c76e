// The drag panel: the strip of pages of an open document. In slides mode
// (presentations) a vertical list of slide thumbnails filled by the page
// populator, with an arrow at each end that fades in while more slides lie
// beyond it; in tabs mode (spreadsheets) a row of sheet tabs, the current
// one drawn active with a delete button, and in editing a last "add" tab
// that appends a sheet. A tap selects a page and moves the document there.
// Pages are reordered by dragging; a press held on a slide without moving
// offers delete and duplicate; a clip held over a page for 300 ms switches
// to that page; a full-size dismiss button closes the popup (or calls the
// clicked callback) when the strip is tapped.
//
// Pages are 1-based at the interface and 0-based inside. The document work
// goes through a table of operations (the real file-viewer calls unless a
// caller gives its own). Results are UE2Error handles, null on success.
#pragma once

#include <stdint.h>

#include "ui/ue2/animation/ue2_animation.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Grid;
struct UE2Image;
struct UE2Button;
struct UE2Label;
struct UE2Error;
struct OptionPopup;
struct PageSelectorPopulator;
struct PageSelectorPopulator_ItemFunctions;

typedef struct DragPanel DragPanel;

enum { DragPanel_Slides = 0, DragPanel_Tabs = 1 };
// The popup's options and the hover that switches pages.
enum { DragPanel_DeleteOption = 80, DragPanel_DuplicateOption = 81, DragPanel_HoverMs = 300, DragPanel_FadeMs = 250,
       DragPanel_MorphMs = 250, DragPanel_PageSource = 65537 };

// What the panel asks of the document and the application (1-based pages).
typedef struct DragPanel_Document {
  struct UE2Error *(*movePage)(DragPanel *panel, int32_t page, int32_t position);
  struct UE2Error *(*goToPage)(DragPanel *panel, int32_t page);
  struct UE2Error *(*addPage)(DragPanel *panel);
  struct UE2Error *(*duplicatePage)(DragPanel *panel, int32_t page, int32_t position);
  struct UE2Error *(*cancelSelection)(DragPanel *panel);
  // The sheet's title (at most 32 characters, a new string or null).
  struct UE2Error *(*pageTitle)(DragPanel *panel, int32_t index, char **title);
  void (*askDeleteSlide)(DragPanel *panel, int32_t page);
  void (*askDeleteSheet)(DragPanel *panel, int32_t page);
  void (*cancelTopBarAutoHide)(DragPanel *panel);
  // The slide thumbnails' item functions, or null for the real ones.
  const struct PageSelectorPopulator_ItemFunctions *slideItems;
} DragPanel_Document;
extern const DragPanel_Document DragPanel_viewerDocument;

typedef struct DragPanelTab {
  struct UE2Panel *panel;
  struct UE2Label *label; // null for the add tab in editing
  int isAddTab;
} DragPanelTab;

typedef void (*DragPanel_ClickedCallback)(DragPanel *panel, void *userData);

struct DragPanel {
  struct UE2Application *application;
  struct UE2Panel *mainPanel;
  struct UE2Button *dismissButton;
  struct UE2Grid *grid;
  struct UE2Control *draggedControl; // one reference, or null
  struct UE2Image *upArrowImage;
  struct UE2Panel *upArrowPanel;
  struct UE2Image *downArrowImage;
  struct UE2Panel *downArrowPanel;
  struct UE2Button *deleteButton;
  int addingNewPage;
  int reorderingEnabled;
  struct UE2Image *slidesImage;
  DragPanelTab *tabs;
  struct PageSelectorPopulator *populator;
  int32_t count;
  int32_t capacity;
  int32_t margins[4];
  int32_t tileHeight;
  int32_t dragIndex, dragStartX, dragStartY, dragThreshold, moved, currentIndex, dragStartIndex, pendingIndex;
  int32_t slidesHeight;
  int32_t tabsWidth;
  int32_t cellHeight;
  int32_t width, portrait;
  int32_t tabIndent, tabGap, tabTop;
  int32_t tabWidth, tabHeight; // the "tabs-active" panel's size
  UE2Animation *morph;
  UE2Animation *upFade, *downFade;
  int32_t upAlpha, downAlpha;
  int32_t mode;
  struct OptionPopup *popup;
  DragPanel_ClickedCallback clickedCallback;
  void *clickedUserData;
  UE2Animation *delay;
  const DragPanel_Document *document;
  // Tabs mode: the 0-based first page of each worksheet (sheetCount of
  // them) and the document's page count, or null while each page is a tab.
  int32_t *sheetStarts;
  int32_t sheetCount, documentPages;
};

struct UE2Error *DragPanel_create(struct UE2Application *application, int32_t mode, DragPanel **out);
// As DragPanel_create with the document operations given (null: the viewer's).
struct UE2Error *DragPanel_createWith(struct UE2Application *application, int32_t mode,
                                      const DragPanel_Document *document, DragPanel **out);
void DragPanel_destroy(DragPanel *panel);
struct UE2Error *DragPanel_setNumberOfPages(DragPanel *panel, int32_t count);
struct UE2Error *DragPanel_removeAllPages(DragPanel *panel);
// Tabs mode: the tabs are the document's worksheets, a tall one laid out
// as several pages: starts holds the 0-based first page of each of count
// worksheets, pages the document's page count (null starts: one tab per
// page). The panel's numbers (DragPanel_setNumberOfPages,
// DragPanel_setCurrentPage) then count worksheets, and the document is
// asked for each worksheet's first page. Copies starts.
struct UE2Error *DragPanel_setSheetPages(DragPanel *panel, const int32_t *starts, int32_t count, int32_t pages);
// The document's 1-based page of the 1-based tab (past the last tab, the
// places after the last page).
int32_t DragPanel_documentPage(const DragPanel *panel, int32_t tab);
struct UE2Error *DragPanel_refresh(DragPanel *panel);
struct UE2Error *DragPanel_setCurrentPage(DragPanel *panel, int32_t page);
struct UE2Error *DragPanel_setDimensions(DragPanel *panel, int32_t width, int32_t height);
struct UE2Error *DragPanel_getDimensions(DragPanel *panel, int32_t *width, int32_t *height);
struct UE2Error *DragPanel_getPosition(DragPanel *panel, int32_t *x, int32_t *y);
struct UE2Error *DragPanel_setPosition(DragPanel *panel, int32_t x, int32_t y);
struct UE2Error *DragPanel_getVisible(DragPanel *panel, int32_t *visible);
struct UE2Error *DragPanel_setVisible(DragPanel *panel, int32_t visible);
struct UE2Error *DragPanel_addToPanel(struct UE2Panel *parent, DragPanel *panel);
struct UE2Panel *DragPanel_getPanel(DragPanel *panel);
int DragPanel_isAddingNewPage(DragPanel *panel);
struct UE2Error *DragPanel_getWidthForOrientation(DragPanel *panel, int32_t width, int32_t height, int32_t *out);
struct UE2Error *DragPanel_updateWidthForOrientation(DragPanel *panel, int32_t width, int32_t height);
struct UE2Error *DragPanel_cacheImage(DragPanel *panel, int on);
struct UE2Error *DragPanel_adaptToScreenMode(DragPanel *panel, int32_t screenMode);
struct UE2Error *DragPanel_flush(DragPanel *panel);
struct UE2Error *DragPanel_restore(DragPanel *panel);

// Reordering, the slide popup and drops of other controls.
struct UE2Error *DragPanel_enablePanelReordering(DragPanel *panel, int on);
struct UE2Error *DragPanel_makeControlDroppable(DragPanel *panel, struct UE2Control *control);
struct UE2Error *DragPanel_setClickedCallback(DragPanel *panel, DragPanel_ClickedCallback callback, void *userData);
// 1 when a visible popup was hidden.
int DragPanel_closePopups(DragPanel *panel);
struct UE2Error *DragPanel_repositionPopup(DragPanel *panel);
int DragPanel_notifyCallback(struct PageSelectorPopulator *populator, int32_t event, void *panel);

// The handlers the panel installs (application, control, values…, panel).
void DragPanel_gridDragChild(uintptr_t application, uintptr_t grid, uintptr_t kind, uintptr_t child,
                             uintptr_t index, void *panel);
void DragPanel_gridDragOverChild(uintptr_t application, uintptr_t grid, uintptr_t kind, uintptr_t child,
                                 uintptr_t index, uintptr_t dragged, void *panel);
void DragPanel_gridSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *panel);
void DragPanel_tabDragOver(uintptr_t application, uintptr_t tab, uintptr_t kind, uintptr_t dragged, void *panel);
void DragPanel_addTabMouse(uintptr_t application, uintptr_t tab, uintptr_t kind, uintptr_t pointer, void *panel);
void DragPanel_deleteButtonMouse(uintptr_t application, uintptr_t button, uintptr_t kind, uintptr_t pointer,
                                 void *panel);
void DragPanel_dismissMouse(uintptr_t application, uintptr_t button, uintptr_t kind, uintptr_t pointer, void *panel);
void DragPanel_popupSelect(struct OptionPopup *popup, int optionId, void *panel);
// The visible range of the slide list (first visible index, end).
struct UE2Error *DragPanel_visibleRange(struct UE2Application *application, struct PageSelectorPopulator *populator,
                                        int32_t first, int32_t end, int32_t total, void *panel);
