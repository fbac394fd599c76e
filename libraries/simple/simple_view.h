// The view of the framework: everything that moves a document on screen.
//
// Three frames meet here. Device coordinates are pixels with y down from
// the top edge (margins, centre points, pointer positions). View
// coordinates are pixels with y up from the bottom edge of the screen
// (page boxes, pan limits, screen limits; a box is left, bottom, right,
// top). Document coordinates are the document view's own. Conversions
// between the frames are made only by
// AppSimple_convertDeviceAndInternalScreenCoords and
// AppSimple_convertCoordsFromDocOrientationToPhysical.
//
// The pieces: zoom limits and fits (simple_zoom.cpp); screen geometry,
// pan events and pan-to-page placement (simple_pan.cpp); pages and page
// edits (simple_pages.cpp); the pan and zoom control that moves the view
// and reports the edges reached (simple_control.cpp); keys and the zoom
// centre (simple_keys.cpp); the optional features: inertial scrolling
// (simple_inertial.cpp), continuous scrolling (simple_contscroll.cpp),
// flow mode and view state (simple_flowmode.cpp); thumbnails
// (simple_thumbnail.cpp); preferences, render buffers and hit testing
// (simple_prefs.cpp). Zooms are 16.16; phases of pan and zoom events are
// 0x10003 start, 0x10004 continue, 0x10005 release, 0x10006 end.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct SimpleLib;
struct SimpleDocument;
struct SimpleScreen;
struct Url;
struct Edr;
struct Edr_Object;
struct Kelda_Context;
struct Quarel_Context;
struct Wasp_Bitmap;
struct AppEvent;
struct UnidispDocView;

/* ---- zoom and fit ------------------------------------------------------------------------ */

void AppSimple_setZoom(struct SimpleDocument *doc, int32_t zoom, int type, int x, int y, int mode,
                       int keepUpdates);
// Recomputes the limits, reports limit changes; *change 1 with *suggested
// when proposed must change (either may be null). Cannot fail.
void AppSimple_checkZoom(struct SimpleLib *lib, struct SimpleDocument *doc, int force, int32_t proposed,
                         int32_t current, int32_t *suggested, int *change);
// The width, height and page fits of the current page; the page fit of a
// sheet taller than the screen is at least 50 %, or its width fit.
int AppSimple_calcFitZoom(struct SimpleLib *lib, struct SimpleDocument *doc, int screenKind,
                          int32_t *widthFit, int32_t *heightFit, int32_t *pageFit);
// 1 when the zoom or the position changed.
int AppSimple_fitPage(struct SimpleLib *lib, struct SimpleDocument *doc, int fitKind, int alignMode);
// The opening fit of a sheet whose first page shows nothing readable at
// its page fit (under 50 %): its cells at the smallest fit at which they
// read (50 %) on the first page that holds any, their top left at the
// screen's. 1 when it placed the sheet so, 0 when the sheet opens
// at its page fit (the first page holds cells and its fit is readable) or
// the document is no sheet.
int AppSimple_fitSheetAsOpened(struct SimpleLib *lib, struct SimpleDocument *doc);
// The fit a document is given while it loads (the default page fit).
void AppSimple_fitAsOpened(struct SimpleLib *lib, struct SimpleDocument *doc);
int AppSimple_adjustZoom(struct SimpleLib *lib, struct SimpleDocument *doc, int32_t zoom);
void AppSimple_refreshZoomLimits(struct SimpleLib *lib, struct SimpleDocument *doc);
int AppSimple_checkIfFittedToPage(struct SimpleLib *lib, struct SimpleDocument *doc, int32_t *flags);
void AppSimple_fitPageFromKeypress(struct SimpleDocument *doc, int fitKind, int alignMode);
int getPageFitOnPageChange(struct SimpleLib *lib);
void AppSimple_handleZoomEvent(struct SimpleLib *lib, int32_t zoom, int x, int y, int phase);
int SimpleApp_combineZoomEvent(struct AppEvent *queued, void *record);
void AppSimple_sendZoomInfoForDoc(struct SimpleLib *lib, struct SimpleDocument *doc, int force, int reason);
void AppSimple_sendZoomInfo(struct SimpleLib *lib, int force, int reason);
int32_t AppSimple_getZoomForDoc(struct SimpleDocument *doc);
int32_t AppSimple_getZoom(struct SimpleLib *lib, void *view);
void AppSimple_getZoomLimits(struct SimpleLib *lib, void *view, int32_t *minimum, int32_t *maximum);
// The reflow layout width (16.16 inches) for a zoom; 0 for a zoom or
// resolution of 0. 64-bit, rounded.
int32_t layoutWidthForZoom(struct SimpleScreen *screen, int32_t zoom);
int AppSimple_doReflowPerZoom(struct SimpleLib *lib);
void AppSimple_getReflowAnchor(struct SimpleLib *lib, int x, int y);
void AppSimple_setHqUpdatePolicy(struct SimpleDocument *doc);
void AppSimple_setHqUpdatePolicyConditional(struct SimpleDocument *doc, int remote);
int AppSimple_isDocReflowable(struct SimpleDocument *doc);
int AppSimple_isDocTessalinReflowable(struct SimpleDocument *doc);
void AppSimple_flowModeGetEvent(struct SimpleLib *lib);
void AppSimple_flowModeSetEvent(struct SimpleLib *lib, int32_t mode);
void AppSimple_flowModeSetTextSizeEvent(struct SimpleLib *lib, int32_t size);
// A float zoom factor as 16.16, clamped to [1, 0x7FFFFFFF] before the
// conversion (no undefined conversion of a huge, negative or NaN value).
int32_t AppSimple_zoomFromFloat(double value);

/* ---- screen geometry and pans ------------------------------------------------------------- */

void AppSimple_getScrMargins(struct SimpleLib *lib, int *left, int *right, int *top, int *bottom, int adjust);
void AppSimple_getScrLimits(struct SimpleLib *lib, int *left, int *right, int *top, int *bottom, int adjust);
// The visible area less margins and its centre (device pixels); returns
// the screen height.
int AppSimple_getScrInfo(struct SimpleLib *lib, int *width, int *height, Point *centre, int adjust);
int AppSimple_getFocusScrInfo(struct SimpleLib *lib, int *width, int *height, Point *centre, int adjust);
void AppSimple_getDocInfo(struct SimpleDocument *doc, int *width, int *height, Point *centre);
void AppSimple_getPageBoundingBox(struct SimpleDocument *doc, BoundingBox *box);
void AppSimple_getDocumentBoundingBox(struct SimpleDocument *doc, BoundingBox *box);
void AppSimple_getScreenOffset(struct SimpleDocument *doc, Point *offset);
void AppSimple_getPanLimits(struct SimpleLib *lib, int *left, int *right, int *bottom, int *top);
void AppSimple_setPanLimitsForDoc(struct SimpleDocument *doc);
void AppSimple_setPanLimits(struct SimpleLib *lib);
void AppSimple_adjustPanLimits(struct SimpleLib *lib, const BoundingBox *limits);
void AppSimple_handlePanEvent(struct SimpleLib *lib, intptr_t source, int dx, int dy, int phase);
int SimpleApp_combinePanEvent(struct AppEvent *queued, void *record);
void AppSimple_panEx(struct SimpleLib *lib, int dx, int dy, int phase, void *operations);
void AppSimple_sendPanInfo(struct SimpleLib *lib, int reason);
// The twelve words of information event 0x10015 (64-bit arithmetic).
void AppSimple_panInfo(struct SimpleLib *lib, struct SimpleDocument *doc, int reason, intptr_t words[12]);
void AppSimple_setPanInfo(struct SimpleLib *lib, int x, int y);
void AppSimple_panPageByPixels(struct SimpleLib *lib, int dx, int dy, int duration, intptr_t value);
void AppSimple_updateScrollIndicator(struct SimpleDocument *doc);
int AppSimple_scrollToBox(struct SimpleLib *lib, struct SimpleDocument *doc, const BoundingBox *box, int mode,
                          int always, intptr_t value);
void AppSimple_convertDeviceAndInternalScreenCoords(struct SimpleLib *lib, Point *point);
int AppSimple_convertCoordsFromDocOrientationToPhysical(struct SimpleLib *lib, struct Kelda_Screen *screen,
                                                        int *x, int *y);
void AppSimple_positionChanged(struct SimpleLib *lib, intptr_t value);
int AppSimple_enforceFocusableRectangle(struct SimpleLib *lib, int on);
void AppSimple_screenRedraw(struct SimpleLib *lib);

/* ---- pan-to-page ----------------------------------------------------------------------------- */

void AppSimple_calcPanToPage(struct SimpleLib *lib, struct SimpleDocument *doc, int type, int *dx, int *dy);
void AppSimple_adjustPage(struct SimpleLib *lib, struct SimpleDocument *doc, int type, int animate);
int AppSimple_handlePanPositionEvent(struct SimpleLib *lib, int code, intptr_t value);
void AppSimple_calcPixelsToPanPage(struct SimpleLib *lib, int code, int *dx, int *dy);
// The pan type a position code selects (0 for an unknown code).
int AppSimple_panTypeOfPositionCode(int code);
// Whether a sheet, shown page by page: its pages are runs of its rows, so a
// pan or a page key at a page's top or bottom edge goes on into the page
// before or after it, whatever the tuning says of other documents.
int AppSimple_isPagedSheet(struct SimpleDocument *doc);
// Whether a pan or a key that reaches the current page's edge may turn the
// page: where the tuning asks for it, and on a paged sheet.
int AppSimple_pansAcrossPages(struct SimpleLib *lib, struct SimpleDocument *doc);
void AppSimple_checkPanToPage(struct SimpleLib *lib, struct SimpleDocument *doc, int direction,
                              int *pageDirection, int *panType);
int AppSimple_checkPanToPageAdjustment(struct SimpleLib *lib, struct SimpleDocument *doc, int pageDirection,
                                       int *panType);
void AppSimple_adjustPageAfterLoad(struct SimpleLib *lib, struct SimpleDocument *doc, int panType, int animate);

/* ---- pages --------------------------------------------------------------------------------- */

// The 0-based page the document's view shows (-1 when none) and, in
// *shown, the document it shows (null when none).
int AppSimple_viewPage(struct SimpleDocument *doc, struct Edr **shown);
int AppSimple_gotoPage(struct SimpleLib *lib, struct SimpleDocument *doc, int page);
// Makes a page noted earlier the view's current page again, without a fit
// or a move: the caller places it. A page out of range, or the current one,
// changes nothing.
void AppSimple_placeNotedPage(struct SimpleLib *lib, struct SimpleDocument *doc, int page);
int AppSimple_pageChange(struct SimpleLib *lib, struct SimpleDocument *doc, int page);
int AppSimple_changePage(struct SimpleLib *lib, struct SimpleDocument *doc, int direction, int *page);
void AppSimple_updatePage(struct SimpleLib *lib, struct SimpleDocument *doc);
int AppSimple_gotoFirstVisiblePage(struct SimpleLib *lib, struct SimpleDocument *doc);
int AppSimple_isValidPageNumber(struct SimpleDocument *doc, int page);
int AppSimple_getPageCount(struct SimpleDocument *doc, int *count);
int AppSimple_getCurrentPageNumber(struct SimpleDocument *doc, int *page);
// The 0-based index of each worksheet's first page, in order: a tall sheet
// is laid out as several pages, which are one worksheet. *count is the
// number of worksheets (pages of other documents count one each); at most
// capacity indexes are written. 0 or an error code.
int AppSimple_getSheetStarts(struct SimpleDocument *doc, int32_t *starts, int32_t capacity, int32_t *count);
void AppSimple_setPageMargins(struct SimpleLib *lib, struct SimpleDocument *doc, int page);
int AppSimple_updateBBoxForPage(struct SimpleLib *lib, struct SimpleDocument *doc, int page, BoundingBox *box);
int AppSimple_updateToShowDocumentArea(struct SimpleDocument *doc, int page, const BoundingBox *box,
                                       int32_t minimumZoom, int32_t maximumZoom);
void AppSimple_panToSelection(struct SimpleLib *lib, intptr_t value, int mode);
int AppSimple_panToAnchorDestination(struct SimpleLib *lib, struct SimpleDocument *doc, struct Edr *edr,
                                     const uint16_t *name, struct Url *url, int addHistory);
// The 8-bit text of the history entry an anchor jump from a page makes
// (the URL with fragment "page-" and the 1-based page); the caller frees it.
char *AppSimple_anchorHistoryText(struct SimpleDocument *doc, int page);
int AppSimple_addPage(struct SimpleLib *lib, int position);
int AppSimple_deletePage(struct SimpleLib *lib, int page);
int AppSimple_duplicatePage(struct SimpleLib *lib, int page, int position);
int AppSimple_movePage(struct SimpleLib *lib, int page, int position);

/* ---- pan and zoom control ------------------------------------------------------------------ */

int SimpleControl_registerHandlers(struct SimpleLib *lib);
void SimpleControl_pan(struct SimpleLib *lib, struct SimpleDocument *doc, int dx, int dy, int phase, int unclipped);
void SimpleControl_zoom(struct SimpleLib *lib, struct SimpleDocument *doc, int32_t zoom, int x, int y, int phase);
void SimpleControl_panByPixels(struct SimpleLib *lib, struct SimpleDocument *doc, int dx, int dy, intptr_t value,
                               int finish, int panType);
void SimpleControl_panToPoint(struct SimpleLib *lib, struct SimpleDocument *doc, int32_t x, int32_t y);
void SimpleControl_panToPixel(struct SimpleLib *lib, struct SimpleDocument *doc, int px, int py);
void SimpleControl_getClipAllInfo(struct SimpleLib *lib, struct SimpleDocument *doc, BoundingBox *limits,
                                  BoundingBox *box);
void SimpleControl_completeOperations(struct SimpleDocument *doc, int kind);
void SimpleControl_panLimitsReached(struct SimpleLib *lib);
void SimpleControl_panLimitsReachedPanZoom(struct SimpleLib *lib, void *record);
void SimpleControl_panLimitsReachedLayout(struct SimpleLib *lib, void *record);
void SimpleControl_panLimitsReachedFocus(struct SimpleLib *lib, void *record);
// The four edge codes (top, bottom, left, right conditions) of a rotation.
void SimpleControl_edgeCodes(int rotation, int codes[4]);

/* ---- keys and the zoom centre ----------------------------------------------------------------- */

void AppSimple_handleKeyEvent(struct SimpleLib *lib, int key, int repeat, int *handled, int generateRepeats);
void AppSimple_handleZoomKey(struct SimpleLib *lib, int key, int repeat, int x, int y, int generateRepeats);
void AppSimple_handleKeyRelease(struct SimpleLib *lib, int key, int *handled);
// Iteration counts from the tuning record, held to 1-16.
int AppSimple_clampIterations(int32_t n);

typedef struct SimpleZoomInfo {
  int32_t x, y;
  int32_t config;
  int32_t useInitialZoom;
} SimpleZoomInfo;

void SimpleZoomInfo_init(struct SimpleLib *lib);
void SimpleZoomInfo_finalise(struct SimpleLib *lib);
void SimpleZoomInfo_setPoint(struct SimpleLib *lib, int x, int y);
void SimpleZoomInfo_getPoint(struct SimpleLib *lib, int *x, int *y);
void SimpleZoomInfo_resetPoint(struct SimpleLib *lib);
int32_t SimpleZoomInfo_getZoomConfig(struct SimpleLib *lib);
int SimpleZoomInfo_getUseInitialZoom(struct SimpleLib *lib);
void SimpleZoomInfo_setUseInitialZoom(struct SimpleLib *lib, int flag);

/* ---- inertial scrolling (feature slot 6) ------------------------------------------------------ */

typedef struct Simple_InertialState Simple_InertialState;
typedef struct Simple_InertialOps {
  Simple_InertialState *state;
  void (*pan)(Simple_InertialState *state, int dx, int dy, uint32_t time, int kind);
  void (*scrollToInsideBounds)(Simple_InertialState *state);
  void (*repositionForBounds)(Simple_InertialState *state, int force);
  void (*destroy)(struct SimpleLib *lib);
} Simple_InertialOps;

int Quarel_Feature_inertialScrolling(struct SimpleLib *lib);
void Simple_InertialScrolling_pan(Simple_InertialState *state, int dx, int dy, uint32_t time, int kind);
void Simple_InertialScrolling_scrollToInsideBounds(Simple_InertialState *state);
void Simple_InertialScrolling_repositionForBounds(Simple_InertialState *state, int force);
// While nothing is laid out (an empty content box), moves the view down by
// the bounds' distance from the top of the screen, where the content to
// come starts, so that it starts at the top of the bounds.
void Simple_InertialScrolling_placeComingContent(Simple_InertialState *state);
void Simple_InertialScrolling_handleScroll(struct Quarel_Context *core, void *unused);
void Simple_InertialScrolling_destroy(struct SimpleLib *lib);
// Test support: the clock the state reads (Pal_ms_clock when null), one
// frame run at once, whether an axis moves, and a frame-posting hook that
// replaces the display side's locking object (1 when posted).
void Simple_InertialScrolling_setClock(Simple_InertialState *state, uint32_t (*clock)(void *), void *data);
void Simple_InertialScrolling_setPoster(Simple_InertialState *state, int (*post)(void *data, struct SimpleLib *lib),
                                        void *data);
// The work a frame posts: looks the state up again through the handle
// under the component lock, then runs the frame.
void Simple_InertialScrolling_postedFrame(void *key, void *lib);
void Simple_InertialScrolling_frame(Simple_InertialState *state);
int Simple_InertialScrolling_moving(const Simple_InertialState *state);
// The release velocity of an axis (0 x, 1 y), pixels per millisecond.
float Simple_InertialScrolling_velocity(const Simple_InertialState *state, int axis);

/* ---- continuous scrolling (feature slot 5) -------------------------------------------------- */

typedef struct ContScroll_Record {
  int busy;
  struct SimpleDocument *doc;
  BoundingBox focus;
  int32_t zoom;
  float pageWidth;
  int32_t zoomedPageWidth;
  int32_t redrawMode;
  int updatesBlocked;
  // An animated pan runs (from its start until the view hears its end or
  // another move): the page at the screen centre is chosen once it ends.
  int panAnimating;
} ContScroll_Record;

typedef struct ContScroll_Ops {
  struct UnidispDocView *(*getDocView)(struct SimpleDocument *doc, int flag);
  void (*pan)(struct SimpleDocument *doc, int dx, int dy, intptr_t extra, int kind, int flag);
  void (*positionChanged)(struct SimpleDocument *doc);
  void (*zoom)(struct SimpleDocument *doc, int32_t zoom, int reason);
  void (*closeDoc)(struct SimpleDocument *doc);
  void (*destroyDoc)(struct SimpleDocument *doc);
  void (*createDoc)(struct SimpleDocument *doc, struct Edr *edr);
  void (*reopenDoc)(struct SimpleDocument *doc);
  void (*setFlowMode)(struct SimpleDocument *doc, int mode, int32_t width);
  void (*setFontSize)(struct SimpleDocument *doc, int32_t size);
  void (*setPanLimits)(struct SimpleDocument *doc);
  void (*clipPan)(struct SimpleDocument *doc, int *dx, int *dy);
  void (*resizeScreen)(struct SimpleLib *lib);
  void (*getClipContentBox)(struct SimpleDocument *doc, BoundingBox *box);
  Point (*getViewPanOffset)(struct SimpleDocument *doc, intptr_t a, intptr_t b);
} ContScroll_Ops;

int QuarelFileviewer_enableContinuousScrollingMode(struct Quarel_Context *core, int on);
void enableContinuousScrolling(struct Quarel_Context *core, void *on);
void ContScroll_enableContinuousScrollingMode(struct SimpleLib *lib, int on);
struct UnidispDocView *ContScroll_getDocView(struct SimpleDocument *doc, int flag);
void ContScroll_pan(struct SimpleDocument *doc, int dx, int dy, intptr_t extra, int kind, int flag);
void ContScroll_positionChanged(struct SimpleDocument *doc);
void ContScroll_zoom(struct SimpleDocument *doc, int32_t zoom, int reason);
void ContScroll_closeDoc(struct SimpleDocument *doc);
void ContScroll_destroyDoc(struct SimpleDocument *doc);
void ContScroll_createDoc(struct SimpleDocument *doc, struct Edr *edr);
void ContScroll_reopenDoc(struct SimpleDocument *doc);
void ContScroll_setFlowMode(struct SimpleDocument *doc, int mode, int32_t width);
void ContScroll_setFontSize(struct SimpleDocument *doc, int32_t size);
void ContScroll_setPanLimits(struct SimpleDocument *doc);
void ContScroll_clipPan(struct SimpleDocument *doc, int *dx, int *dy);
void ContScroll_resizeScreen(struct SimpleLib *lib);
void ContScroll_getClipContentBox(struct SimpleDocument *doc, BoundingBox *box);
Point ContScroll_getViewPanOffset(struct SimpleDocument *doc, intptr_t a, intptr_t b);
// The feature's table when it is on, else null.
ContScroll_Ops *ContScroll_ops(struct SimpleLib *lib);

/* ---- flow mode (slot 1) and view state (slot 3) ------------------------------------------------ */

typedef struct FlowMode_Feature {
  int pending;
  int32_t target;
  int report;
  int (*set)(struct SimpleDocument *doc, int32_t mode, int32_t width);
  int32_t (*get)(struct SimpleDocument *doc, int32_t *width);
  int (*setTextSize)(struct SimpleDocument *doc, uint32_t size);
  void (*result)(struct SimpleDocument *doc, int ok);
  void (*adjust)(struct SimpleDocument *doc);
} FlowMode_Feature;

typedef struct SimpleViewState {
  char *url;
  int32_t flowMode;
  int32_t zoom;
  int32_t page;
  int32_t scrollX, scrollY;
  int32_t reflowWidth;
} SimpleViewState;

typedef struct ViewState_Feature {
  SimpleViewState *pending;
  int steps;
  int active;
  int (*get)(struct SimpleDocument *doc, SimpleViewState **state);
  void (*set)(struct SimpleDocument *doc);
  void (*result)(struct SimpleDocument *doc, int ok);
} ViewState_Feature;

int Quarel_Feature_flowMode(struct SimpleLib *lib);
int Quarel_Feature_state(struct SimpleLib *lib);
int32_t FlowMode_get(struct SimpleDocument *doc, int32_t *width);
int FlowMode_set(struct SimpleDocument *doc, int32_t mode, int32_t width);
int FlowMode_setTextSize(struct SimpleDocument *doc, uint32_t size);
void FlowMode_result(struct SimpleDocument *doc, int ok);
void FlowMode_adjust(struct SimpleDocument *doc);
void reportFlowModeStatus(struct SimpleDocument *doc, int status);
void AppSimple_freeViewState(struct SimpleLib *lib, SimpleViewState *state);
// The reflow width a switch uses: the screen's (width 0) divided by the
// zoom step when the zoom is kept (16.16 inches).
int32_t AppSimple_flowReflowWidth(struct SimpleLib *lib, int32_t width);
// The flow-mode feature's mode of a document (0x10000 without the feature).
int32_t AppSimple_flowModeOf(struct SimpleDocument *doc);

/* ---- thumbnails ------------------------------------------------------------------------------- */

enum { AppSimple_ThumbnailMaxSide = 2048 };

int AppSimple_getThumbnailFromPage(struct SimpleDocument *doc, int page, struct Wasp_Bitmap **turned,
                                   struct Wasp_Bitmap **plain);
int AppSimple_getThumbnailFromPageSection(struct SimpleDocument *doc, int pageInSection, int section,
                                          struct Wasp_Bitmap **turned, struct Wasp_Bitmap **plain);
int AppSimple_getThumbnailDimension(struct SimpleDocument *doc, int page, int *width, int *height);
int AppSimple_scaleThumbnail(struct Kelda_Context *engine, int width, int height, struct Wasp_Bitmap **bitmap);
void AppSimple_initThumbnailSize(struct SimpleLib *lib, intptr_t kind);
void AppSimple_setThumbnailMargin(struct SimpleLib *lib, int margin);
// A thumbnail side from an integer property: 0 (none) up to 2048.
int32_t AppSimple_thumbnailSide(struct SimpleLib *lib, const char *key);
// The thumbnail-ready step of engine event processing: renders, scales
// (sides from the properties, at most 2048) and sends 0x10007.
void AppSimple_processThumbnail(struct SimpleLib *lib, struct Edr *weak, int section, int pageInSection);

/* ---- preferences, render buffers, hit testing ----------------------------------------------- */

int AppSimple_initPrefs(struct SimpleLib *lib);
int AppSimple_setDocProperties(struct SimpleLib *lib, struct Url *url);
// The subsample threshold for a file type and a raw heap size (0: the
// heap grows); -1 when no rule gives one.
int AppSimple_subsampleThreshold(uint32_t fileType, uint32_t rawSize);
void AppSimple_initEncoding(struct Kelda_Context *ctx);
int AppSimple_createRenderBuffer(struct SimpleLib *lib);
void AppSimple_freeRenderBuffer(struct SimpleLib *lib);
void *AppSimple_getObjectAtPosition(struct SimpleLib *lib, int x, int y, int distance, int flags, int *found,
                                    Point *point, struct Edr **document, struct Edr_Object **object);
void AppSimple_performCustomShutdownFunctions(struct SimpleLib *lib);
void AppSimple_handlerCallResizeStart(struct SimpleLib *lib, void *window, int width, int height, intptr_t value);
void AppSimple_handlerCallResizeEnd(struct SimpleLib *lib, void *window, int width, int height, intptr_t value);
void AppSimple_startIdent(struct SimpleLib *lib, intptr_t value);

/* ---- document information and stopping ------------------------------------------------ */

// Stops the loading of a view's document (nothing once fully loaded).
void AppSimple_stopDoc(struct SimpleLib *lib, void *view);
int stopDocCallback(void *unused, struct Edr *weak);
void AppSimple_sendFileInfoEvent(struct SimpleLib *lib, void *view);
// Texts are 8-bit, the caller's, null when not available.
int AppSimple_getFileUrl(struct SimpleDocument *doc, char **text);
int AppSimple_getFileTitle(struct SimpleDocument *doc, char **text);
int AppSimple_getFileMime(struct SimpleDocument *doc, char **text);
// The overall percentage (-1 without progress); done and total of the pages.
int AppSimple_getFileProgress(struct SimpleLib *lib, struct SimpleDocument *doc, int32_t *done, int32_t *total);
int AppSimple_getFileTypeFromMime(struct SimpleDocument *doc, int *type);
void AppSimple_getSingleViewState(struct SimpleLib *lib, void **record);
// Starts restoring a view state (taking it over); 8 without the feature or
// for kind 0 or less.
int AppSimple_setSingleViewState(struct SimpleLib *lib, int kind, SimpleViewState *state);
// A layout update reached doc: a restore under way goes on as far as it can.
void AppSimple_continueViewState(struct SimpleLib *lib, struct SimpleDocument *doc);
// Asks the application about a load of the view's slot (*answer 1 accepted,
// else 0); 0, or 1 when the URL text cannot be made.
int SimpleApp_requestTransition(struct Quarel_Context *core, void *view, const struct Url *url, int type,
                                int *answer);
