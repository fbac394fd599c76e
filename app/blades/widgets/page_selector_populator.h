// Page selector populators: fill a grid or a math path with one item per
// page of the document a file-viewer control shows. An item is a hidden
// panel "page-panel" holding the page control (control ID 12345), a page
// number or title label and, for kind 4, a drop shadow; its control data is
// the page index it shows.
//
// Only items near what the container shows are alive: the container's
// visible-range reports (grids and math paths) or the current page (the
// document view's kind 5) decide which item slots hold a live item; the
// others are empty places in the container. The container's children
// correspond one to one with the item slots.
//
// Kinds: 0 grid with a highlight label (keeps 3 items beyond each edge of
// the visible range), 1 as 0 with draggable items and title labels, 2 math
// path carousel, 3 math path preview (cached item panels, label only with
// more than one page), 4 as 3 with a drop shadow, all three keeping 8
// beyond each edge; 5 the document view's grid (a window of 21 live pages
// around the current page), 6 as 5 with exactly one item. Kinds above 6
// act as 0 without the highlight label and keep no extra items.
//
// Operations return null or a UE2Error; a null populator or a null
// required argument gives an error whose text names the operation.
#pragma once

#include <stdint.h>

typedef struct UE2Error UE2Error;
typedef struct UE2Control UE2Control;
typedef struct UE2Panel UE2Panel;
typedef struct UE2Label UE2Label;
typedef struct UE2FileViewer UE2FileViewer;
typedef struct UE2ClientContext UE2ClientContext;
struct UE2Application;
typedef struct PageSelectorPopulator PageSelectorPopulator;

enum {
  // The page control's ID in an item panel.
  PageSelectorPopulator_PageControlId = 12345,
  // The most item slots a populator keeps (the most children a container
  // takes); a larger page count is held at this.
  PageSelectorPopulator_MaxPages = 65535,
  // The document view's window of live pages around the current page.
  PageSelectorPopulator_Window = 21
};

// Called after each visible-range change with what the container reported;
// its result is the handler's result.
typedef UE2Error *(*PageSelectorPopulator_RangeHandler)(struct UE2Application *application,
                                                        PageSelectorPopulator *populator, int32_t first,
                                                        int32_t last, int32_t total, void *userData);
// Called as notify(populator, 0, userData) after each visible-range change.
typedef void (*PageSelectorPopulator_NotifyHandler)(PageSelectorPopulator *populator, int32_t event, void *userData);
// Called when an item's page reports loading progress.
typedef void (*PageSelectorPopulator_LoadingHandler)(PageSelectorPopulator *populator, int32_t page, int32_t state,
                                                     void *userData);
// The UE2 control handlers installed on every item panel.
typedef void (*PageSelectorPopulator_ControlHandler)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);

// How items are made and laid out: createSelectorPage and
// setDisplayPageAndSize by default. create makes a hidden item (highlighted:
// whether it shows the highlighted page); lay shows page in it, sized when
// resize is set, and stores page as its control data; pageSize gives the
// unscaled layout size of page (counted from 0) for the document view's
// grid cells.
typedef struct PageSelectorPopulator_ItemFunctions {
  UE2Error *(*create)(PageSelectorPopulator *populator, int highlighted, UE2Control **item);
  UE2Error *(*lay)(PageSelectorPopulator *populator, UE2Control *item, int32_t page, int resize);
  UE2Error *(*pageSize)(PageSelectorPopulator *populator, int32_t page, int32_t *width, int32_t *height);
} PageSelectorPopulator_ItemFunctions;

struct PageSelectorPopulator {
  UE2ClientContext *clientContext;
  struct UE2Application *application;
  UE2FileViewer *fileViewer;
  UE2Panel *container; // the grid or math path filled (not owned)
  int32_t type;
  const char *ownerName; // stored only
  int32_t screenMode;
  int32_t itemWidth, itemHeight;
  int32_t initialChildCount;
  int32_t count;    // page items
  int32_t capacity; // slots in items
  int32_t highlighted;
  int32_t previousHighlighted; // -1 when none
  int32_t liveFirst, liveEnd;  // slots holding live items
  int32_t rangeFirst, rangeEnd; // last visible range or window handled
  int32_t doneFirst, doneEnd;   // live range at the last page-count update; -1 after a shrink
  UE2Control **items;           // capacity slots, null where no item is live
  char *labelStyle;             // owned, or null
  UE2Label *highlightLabel;     // kinds 0 and 1
  UE2Control *draggingControl, *dragOverControl;
  PageSelectorPopulator_RangeHandler rangeHandler;
  void *rangeData;
  PageSelectorPopulator_ControlHandler dragOverHandler;
  void *dragOverData;
  PageSelectorPopulator_NotifyHandler notifyHandler;
  void *notifyData;
  PageSelectorPopulator_LoadingHandler loadingHandler;
  void *loadingData;
  PageSelectorPopulator_ControlHandler gestureHandler;
  void *gestureData;
  const PageSelectorPopulator_ItemFunctions *itemFunctions;
};

// The functions the populator uses unless told otherwise.
extern const PageSelectorPopulator_ItemFunctions PageSelectorPopulator_realItems;

// The size a page of pageWidth x pageHeight takes in an item box: fitted
// into it, except that a page more than twice as tall as wide takes half
// the box's height by its height, and one more than twice as wide as tall
// the box's width by half of it. An empty page or box gives 0 x 0 (fitted).
void PageSelectorPopulator_fitBox(int32_t pageWidth, int32_t pageHeight, int32_t itemWidth, int32_t itemHeight,
                                  int32_t *width, int32_t *height);

// Fills container (a grid, or a math path for kinds 2 to 4) with the
// pages of fileViewer's document; no items until the page count is given.
UE2Error *PageSelectorPopulator_create(struct UE2Application *application, UE2FileViewer *fileViewer,
                                       UE2Panel *container, const char *ownerName, int32_t type, int32_t itemWidth,
                                       int32_t itemHeight, int32_t highlighted, PageSelectorPopulator **out);
// Destroys the items and the highlight label, empties the container and
// frees the populator; null is ignored.
void PageSelectorPopulator_destroy(PageSelectorPopulator *populator);

// Handler setters; items made later get the handlers then set.
UE2Error *PageSelectorPopulator_setOnGestureHandler(PageSelectorPopulator *populator,
                                                   PageSelectorPopulator_ControlHandler handler, void *userData);
UE2Error *PageSelectorPopulator_setOnLoadingCallback(PageSelectorPopulator *populator,
                                                    PageSelectorPopulator_LoadingHandler handler, void *userData);
UE2Error *PageSelectorPopulator_setNotifyHandler(PageSelectorPopulator *populator,
                                                PageSelectorPopulator_NotifyHandler handler, void *userData);
UE2Error *PageSelectorPopulator_setOnDragOverHandler(PageSelectorPopulator *populator,
                                                    PageSelectorPopulator_ControlHandler handler, void *userData);
UE2Error *PageSelectorPopulator_setOnVisibleRangeChangeHandler(PageSelectorPopulator *populator,
                                                              PageSelectorPopulator_RangeHandler handler,
                                                              void *userData);
UE2Error *PageSelectorPopulator_setDragOverControl(PageSelectorPopulator *populator, UE2Control *control);
UE2Error *PageSelectorPopulator_draggingControl(PageSelectorPopulator *populator, UE2Control *control);

// The item at index, 0 <= index < count (the slot may be empty: null).
UE2Error *PageSelectorPopulator_getPage(PageSelectorPopulator *populator, int32_t index, UE2Control **item);
// The index of the first item equal to item; *index is left alone when
// none is (callers preset -1), and the result is then an error.
UE2Error *PageSelectorPopulator_getIndexFromPage(PageSelectorPopulator *populator, UE2Control *item, int32_t *index);
// 1 when an item equals control, else 0 (also for null arguments).
int PageSelectorPopulator_contains(PageSelectorPopulator *populator, UE2Control *control);
UE2Error *PageSelectorPopulator_getPageSelectorType(PageSelectorPopulator *populator, int32_t *type);
// Moves item slot from to slot to, the slots between shifting by one; the
// container's children are not moved.
UE2Error *PageSelectorPopulator_movePage(PageSelectorPopulator *populator, int32_t from, int32_t to);
// Morphs the container into panel; once that runs the items go and count
// is 0.
UE2Error *PageSelectorPopulator_transferControlsToPanel(PageSelectorPopulator *populator, UE2Panel *panel);
// Lets every live item accept drags from control.
UE2Error *PageSelectorPopulator_makeControlDroppable(PageSelectorPopulator *populator, UE2Control *control);
// Labels take the UI-model style (copied) from now on; live items re-laid.
UE2Error *PageSelectorPopulator_updatePageNumberLabel(PageSelectorPopulator *populator, const char *style);
UE2Error *PageSelectorPopulator_setItemSize(PageSelectorPopulator *populator, int32_t width, int32_t height);
// Moves the highlight to highlighted and re-lays the live items of
// [first, last].
UE2Error *PageSelectorPopulator_updatePages(PageSelectorPopulator *populator, int32_t first, int32_t last,
                                          int32_t highlighted);
// Mode 3 greys the container (and the highlight label) out; others do not.
UE2Error *PageSelectorPopulator_adaptToScreenMode(PageSelectorPopulator *populator, int32_t mode);

// Kind 5: moves the window of live pages to surround page; 0.
UE2Error *PageSelectorPopulator_updateCurrentPage(PageSelectorPopulator *populator, int32_t page);
// Grows or shrinks the item slots (and the container's children) to pages
// (1 for kind 6), at most PageSelectorPopulator_MaxPages.
UE2Error *PageSelectorPopulator_updatePageCount(PageSelectorPopulator *populator, int32_t pages);
// The visible range (first, last, total) of the container: items far
// outside go, missing ones inside are made; the handler's result.
UE2Error *PageSelectorPopulator_onVisibleRangeChange(struct UE2Application *application, int32_t first, int32_t last,
                                                     int32_t total, PageSelectorPopulator *populator);
// The container event handlers that run it (application, container,
// first, last, total, populator).
void PageSelectorPopulator_onVisibleRangeChangeGrid(uintptr_t application, uintptr_t container, uintptr_t first,
                                                    uintptr_t last, uintptr_t total, void *populator);
void PageSelectorPopulator_onVisibleRangeChangeMathpath(uintptr_t application, uintptr_t container, uintptr_t first,
                                                        uintptr_t last, uintptr_t total, void *populator);
