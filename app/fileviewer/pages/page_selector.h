// The page selector: lets the user jump to a page by picking its
// thumbnail. While shown it hides the document control and puts a carousel
// of page thumbnails (a populator's items on a math path laid out along
// crossed arcs) in the main window, the current page highlighted; a pick
// shows that page and dismisses the selector, as do the space, back,
// arrow and enter keys. The document is shown in the normal page flow mode
// while the selector is up and its own mode comes back on dismissal.
//
// Kinds 2, 3 and 4 are carousels (the kind is the populator's kind); others
// are refused.
#pragma once

#include <stdint.h>

#include "app/blades/widgets/page_selector_populator.h"

typedef struct UE2Window UE2Window;
typedef struct UE2MathPath UE2MathPath;
typedef struct UE2PageSelector UE2PageSelector;
struct MathpathPath;

typedef void (*UE2PageSelector_DismissedHandler)(UE2PageSelector *selector, void *userData);

// What the selector asks of the document control; the UE2FileViewer
// functions of these names by default.
typedef struct UE2PageSelector_DocumentFunctions {
  UE2Error *(*setFlowMode)(UE2FileViewer *fileViewer, int32_t mode);
  UE2Error *(*setVisible)(UE2FileViewer *fileViewer, int32_t visible);
  UE2Error *(*setDocumentPageFromSource)(UE2FileViewer *fileViewer, int32_t source, int32_t page);
  UE2Error *(*panDocumentPosition)(UE2FileViewer *fileViewer, int32_t position, int32_t kind);
} UE2PageSelector_DocumentFunctions;

extern const UE2PageSelector_DocumentFunctions UE2PageSelector_fileViewerFunctions;

struct UE2PageSelector {
  UE2ClientContext *clientContext;
  struct UE2Application *application;
  UE2Window *window;
  UE2FileViewer *fileViewer;
  int32_t type;
  int32_t currentPage; // from 0
  int32_t pageCount;
  int32_t x, y, width, height;
  int32_t itemWidth, itemHeight; // the thumbnail box the layout chose
  UE2MathPath *panel;            // the carousel while shown
  PageSelectorPopulator *populator;
  // The kind's functions.
  UE2Error *(*create)(UE2PageSelector *selector);
  void (*destroy)(UE2PageSelector *selector);
  UE2Error *(*setup)(UE2PageSelector *selector);
  void (*reset)(UE2PageSelector *selector);
  int32_t (*getPosition)(UE2PageSelector *selector);
  void (*setPosition)(UE2PageSelector *selector, int32_t index);
  int32_t active;   // 1 from a show until the next dismissal
  int32_t flowMode; // the document's mode at the last show (1: normal page mode)
  struct MathpathPath *path;
  void *animation;        // not used by the carousels
  void *propertyFunction; // not used by the carousels
  UE2PageSelector_DismissedHandler onDismissed;
  void *userData;
  const UE2PageSelector_DocumentFunctions *document;
  // The populator's item functions; null for its own.
  const PageSelectorPopulator_ItemFunctions *itemFunctions;
};

// Makes a selector of that kind for the document control in window
// (*selector cleared first). Kinds other than 2 to 4 give 0x10000003.
UE2Error *UE2PageSelector_create(UE2ClientContext *clientContext, struct UE2Application *application,
                                 UE2Window *window, UE2FileViewer *fileViewer, int32_t type,
                                 UE2PageSelector_DismissedHandler onDismissed, void *userData,
                                 UE2PageSelector **selector);
// Dismisses and frees; null is ignored.
void UE2PageSelector_destroy(UE2PageSelector *selector);
// Where the carousel goes; 0.
UE2Error *UE2PageSelector_setPosition(UE2PageSelector *selector, int32_t x, int32_t y);
// Its size; a shown selector is built again at the new size with the same
// page highlighted, its owner not told of the dismissal in between.
UE2Error *UE2PageSelector_setDimensions(UE2PageSelector *selector, int32_t width, int32_t height);
// The current page (from 1) and the page count.
UE2Error *UE2PageSelector_setPage(UE2PageSelector *selector, int32_t page, int32_t pages);
int32_t UE2PageSelector_isActive(UE2PageSelector *selector);
// Shows the carousel; flowMode is the document's flow mode now. Nothing
// while it is shown.
UE2Error *UE2PageSelector_show(UE2PageSelector *selector, int32_t flowMode);
UE2Error *UE2PageSelector_hide(UE2PageSelector *selector);

// The application's dismissal callback (data: its record): the document
// takes the focus back.
void pageSelectorDismissed(UE2PageSelector *selector, void *data);

// The carousel's handlers: a key (key, released or repeated, extra) and a
// pick (item handle, index).
void UE2PageSelector_keyHandler(uintptr_t application, uintptr_t control, uintptr_t key, uintptr_t released,
                                uintptr_t extra, void *selector);
void UE2PageSelector_showPageCarousel(uintptr_t application, uintptr_t mathPath, uintptr_t item, uintptr_t index,
                                      void *selector);
