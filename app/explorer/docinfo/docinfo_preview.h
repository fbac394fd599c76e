// The preview of the document information view: the main area between
// the breadcrumb and the action bar. It holds the location panel (type
// icon, document name, location text in a one-cell grid whose height
// follows the text's lines), the metadata panel, and the page strip: a
// math-path carousel of page thumbnails filled by a page selector populator
// while the document loads, with a blank page standing in until the pages
// are revealed and a two-page panel for documents of exactly two pages.
// Tapping the current page asks the view to open the document there; when
// it opens, the thumbnails grow into the document view's pages.
//
// Operations return null or a UE2Error the caller destroys; a null preview
// gives "<operation> invalid params".
#pragma once

#include <stdint.h>

#include "app/explorer/docinfo/docinfo_metadata.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Grid;
struct UE2MathPath;
struct UE2Image;
struct UE2Label;
struct UE2TextField;
struct UE2Animation;
struct UE2FileViewer;
struct UE2Error;
struct PageSelectorPopulator;
struct PageSelectorPopulator_ItemFunctions;
typedef struct DocumentInfoView_Preview DocumentInfoView_Preview;

// Called with the preview, the 0-based page index chosen and the user data.
typedef void (*DocumentInfoView_Preview_ClickHandler)(DocumentInfoView_Preview *preview, int32_t index,
                                                      void *userData);
// A control gesture handler (application, control, gesture, value, user data).
typedef void (*DocumentInfoView_Preview_GestureHandler)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *);

enum {
  DocumentInfoView_Preview_PathPortrait = 0x40000006,
  DocumentInfoView_Preview_PathLandscape = 0x40000005,
  DocumentInfoView_Preview_LocationId = 403,
  DocumentInfoView_Preview_PopulatorType = 3,
  DocumentInfoView_Preview_RevealMs = 200
};

typedef struct DocumentInfoView_PreviewLocation {
  struct UE2Image *icon;
  struct UE2Label *title;
  struct UE2TextField *value;
} DocumentInfoView_PreviewLocation;

struct DocumentInfoView_Preview {
  struct UE2Application *application;
  struct UE2FileViewer *fileViewer; // the document control the thumbnails come from
  struct UE2Panel *panel;           // "panel.documentInfoView.preview"
  int32_t paddingWidth, paddingHeight;
  int32_t laidWidth, laidHeight; // the size last laid out
  struct UE2Animation *revealAnimation; // the reveal while it runs
  int32_t type; // 0 phone portrait, 1 phone landscape, 2 tablet portrait, 3 tablet landscape
  int32_t complete;
  int32_t itemSizeApplied;
  struct UE2Panel *location;  // "panel.documentInfoView.location"
  struct UE2Grid *valueGrid;  // one cell holding the location value
  DocumentInfoView_PreviewLocation *locationParts;
  DocumentInfoView_Metadata *metadata;
  struct UE2MathPath *strip;
  struct PageSelectorPopulator *populator; // from the first page count
  int32_t currentIndex;
  int32_t pageCount;
  int32_t visibleCount;
  int32_t itemWidth, itemHeight;
  int32_t depthScale, depthAlpha;   // last given to the strip
  int32_t rangeFirst, rangeLast;    // last given to the strip
  char *pageNumberLabelStyle;       // owned
  struct UE2Panel *blankContainer;  // a second "panel.documentInfoView.preview"
  struct UE2Panel *blankPage;       // "panel.documentInfoView.preview.blankPage"
  int32_t revealed;
  struct UE2Panel *twoPagePanel;    // "panel.default", hidden at first
  struct UE2Control *firstPage, *secondPage;
  // A complete two-page document revealed before the populator made its
  // page items: they go into the two-page panel when it makes them.
  int32_t twoPagesPending;
  DocumentInfoView_Preview_GestureHandler gestureHandler;
  void *gestureUserData;
  DocumentInfoView_Preview_ClickHandler clickHandler;
  void *clickUserData;
  // How the populator makes its page items (null: the real thumbnails).
  const struct PageSelectorPopulator_ItemFunctions *itemFunctions;
};

// Builds the preview with count metadata rows of table; *out is cleared first.
struct UE2Error *DocumentInfoView_Preview_create(struct UE2Application *application, struct UE2FileViewer *fileViewer,
                                                 const DocumentInfoView_MetadataEntry *table, int32_t count,
                                                 int32_t type, DocumentInfoView_Preview **out);
// Stops the reveal and destroys everything; null is ignored.
void DocumentInfoView_Preview_destroy(DocumentInfoView_Preview *preview);
struct UE2Error *DocumentInfoView_Preview_addToPanel(DocumentInfoView_Preview *preview, struct UE2Panel *panel);
// Stores the type; it is laid out at the next size change.
struct UE2Error *DocumentInfoView_Preview_setType(DocumentInfoView_Preview *preview, int32_t type);
struct UE2Error *DocumentInfoView_Preview_setDimensions(DocumentInfoView_Preview *preview, int32_t width,
                                                       int32_t height);
struct UE2Error *DocumentInfoView_Preview_getDimensions(DocumentInfoView_Preview *preview, int32_t *width,
                                                       int32_t *height);
struct UE2Error *DocumentInfoView_Preview_setPosition(DocumentInfoView_Preview *preview, int32_t x, int32_t y);
struct UE2Error *DocumentInfoView_Preview_getPosition(DocumentInfoView_Preview *preview, int32_t *x, int32_t *y);
struct UE2Error *DocumentInfoView_Preview_setVisible(DocumentInfoView_Preview *preview, int32_t visible);
// 0 the preview panel; 1 the page strip, or the two-page panel for a
// complete two-page document; 2 the metadata panel; 3 the location panel;
// 4 the blank-page container; another index leaves *out alone.
struct UE2Error *DocumentInfoView_Preview_getControl(DocumentInfoView_Preview *preview, int32_t index,
                                                     struct UE2Control **out);
// 1 when control is the preview panel, the strip or one of its page items.
int DocumentInfoView_Preview_contains(DocumentInfoView_Preview *preview, struct UE2Control *control);
struct UE2Error *DocumentInfoView_Preview_setOnClickHandler(DocumentInfoView_Preview *preview,
                                                            DocumentInfoView_Preview_ClickHandler handler,
                                                            void *userData);
struct UE2Error *DocumentInfoView_Preview_setOnGestureHandler(DocumentInfoView_Preview *preview,
                                                              DocumentInfoView_Preview_GestureHandler handler,
                                                              void *userData);
struct UE2Error *DocumentInfoView_Preview_updateLocationTitle(DocumentInfoView_Preview *preview, const char *text);
// Item 403 is the location; every other id goes to the metadata panel.
struct UE2Error *DocumentInfoView_Preview_updateMetaData(DocumentInfoView_Preview *preview, int32_t id,
                                                         const char *text);
struct UE2Error *DocumentInfoView_Preview_updateMetaDataIcon(DocumentInfoView_Preview *preview, int32_t id,
                                                             const char *style);
struct UE2Error *DocumentInfoView_Preview_updateMetaDataTitleColour(DocumentInfoView_Preview *preview, int32_t id,
                                                                    uint32_t colour);
struct UE2Error *DocumentInfoView_Preview_removeMetaData(DocumentInfoView_Preview *preview, int32_t id);

/* ---- the page strip ---- */

// The document's page count so far and whether loading is complete: makes
// the populator on the first call, shapes the carousel and reveals the
// pages once they are worth showing.
struct UE2Error *DocumentInfoView_Preview_updateNumberOfPages(DocumentInfoView_Preview *preview, int32_t count,
                                                              int32_t complete);
// Moves the highlight to the 1-based page.
struct UE2Error *DocumentInfoView_Preview_updateCurrentPage(DocumentInfoView_Preview *preview, int32_t page);
// The page-number labels' style (copied).
struct UE2Error *DocumentInfoView_preview_updatePageNumberLabel(DocumentInfoView_Preview *preview, const char *style);
// Moves the page items into pagesPanel and joins, in parallel with
// *composite, their growth into the document view's pages over ms.
struct UE2Error *DocumentInfoView_Preview_createPagesAnimation(DocumentInfoView_Preview *preview,
                                                               struct UE2Panel *pagesPanel, uint32_t ms,
                                                               struct UE2Animation **composite);

// The carousel shape for a page count: depth values, display range and
// visible page count.
void DocumentInfoView_Preview_stripShape(int32_t count, int32_t *depthScale, int32_t *depthAlpha, int32_t *first,
                                         int32_t *last, int32_t *visible);
// The current index that keeps the middle of a visible range (first, last)
// of a strip of count pages showing visible at once; -1 when the range is
// to be ignored. The result lies in [0, count - 1].
int32_t DocumentInfoView_Preview_indexForRange(int32_t first, int32_t last, int32_t count, int32_t visible);

// Handlers the strip and its page items carry.
void onPreviewPageClickCallback(uintptr_t application, uintptr_t strip, uintptr_t item, uintptr_t index,
                                void *preview);
struct UE2Error *onPreviewVisibleRangeChangeCallback(struct UE2Application *application,
                                                     struct PageSelectorPopulator *populator, int32_t first,
                                                     int32_t last, int32_t total, void *preview);
// The reveal's end (events 2 and 3 of its chain): the carousel moves again
// with the current page highlighted.
void DocumentInfoView_Preview_revealEnded(uintptr_t application, uintptr_t animation, uintptr_t event, void *preview);
void onSpecialCasePageClickHandler(uintptr_t application, uintptr_t item, uintptr_t event, uintptr_t pointer,
                                   void *preview);

// Lays the two page items of a complete two-page document out in a panel
// of SW × SH: side by side (types 1 and 3) or one above the other (0 and
// 2), each centred in its half and shrunk to fit the half less the padding.
void DocumentInfoView_Preview_twoPageLayout(int32_t type, int32_t SW, int32_t SH, int32_t paddingWidth,
                                            int32_t paddingHeight, int32_t sizes[4], int32_t positions[4]);
