// The file-viewer control ("fileviewer-simple"): a panel that hosts one
// document and drives it through the simple application library
// (libraries/simple/simple_api.h): loading, saving, edits with undo,
// search, zoom and pan, touch gestures, key and text input. Its children are the views' page
// controls and rulers, made by its document-view item manager, and the
// page grid (the first child that is a container) that the manager keeps
// in step with the current view's pan and zoom.
//
// Every call that changes the document runs inside an update bracket:
// memory reserves 0 and 1 for the calling thread and an atomic update of
// the current document, one bracket per call.
//
// Locks: the control calls the library under the component lock, and the
// library holds none of its own locks while it sends events; the control's
// event handler takes the component lock (recursive) around each control
// event it fires. Library events become control events of class 0x101 whose
// data words are pointer-sized; search results use sub bit 0x8000.
//
// Results: 0 success, 1 out of memory, 8 bad argument, 16 null control, 24
// busy (a save or export is running).
#pragma once

#include <stdint.h>

#include "libraries/core/screen_db.h"
#include "libraries/docview/docview_item.h"
#include "ui/controls/document/page.h"
#include "ui/controls/panels/panel.h"
#include "libraries/simple/simple_api.h"

struct CdeSearch;
struct UIControl_DocViewItemManager;
struct Animation;

enum {
  UIControl_FvSimple_GestureOff = 0x10000,
  UIControl_FvSimple_GesturePan = 0x10001,
  UIControl_FvSimple_GestureZoom = 0x10002,
  UIControl_FvSimple_GesturePinch = 0x10003
};

enum { UIControl_FvSimple_EventClass = 0x101, UIControl_FvSimple_SearchSub = 0x8000 };

typedef struct UIControl_FvSimple_Touch {
  int32_t id, x, y;
} UIControl_FvSimple_Touch;

typedef struct UIControl_FvSimple {
  UIControl_Panel panel;
  Kelda_Screen screen;   // the control as a screen for the library; no pixels
  uint32_t status;       // bit 0: a save or export is running
  SimpleLib *lib;
  struct UIControl_DocViewItemManager *manager;
  int32_t autoGesture;
  int32_t lastX, lastY;
  uint32_t startZoom, currentZoom;
  float sensitivity;
  uint32_t minZoom, maxZoom;
  int32_t gestureCentreX, gestureCentreY;
  int32_t depth;
  int32_t zoomCentreX, zoomCentreY;
  uint32_t lastZoom;
  int32_t lastZoomX, lastZoomY;
  UIControl_FvSimple_Touch touches[10];
  int32_t touchCount;
  int32_t lastPinch;
  int editable;
  int selectionIsCaret;
  int panToSelectionPending;
  int compositionStarted;
  int composing;
  int32_t panToSelectionMode;
  const char *editableTypes[4];
  struct CdeSearch *search;
  int32_t directionCounter;
  int32_t gestureMode;
  int inUpdate;
  SimpleLib_DocViewHost host; // handed to the library at creation
} UIControl_FvSimple;

/* ---- lifecycle and document operations ------------------------------------------------------ */

int UIControl_FvSimple_create(UIControlContext *context, UIControl_FvSimple **out);
int UIControl_FvSimple_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_FvSimple_Internal_destroy(UIControl_Object *object);
int UIControl_FvSimple_unidispCreate(UIControl_Control *control);
int UIControl_FvSimple_Internal_processUIEvent(UIControl_Control *control,
                                               const UIControl_UIEvent *event, int phase);
int UIControl_FvSimple_loadDocument(UIControl_FvSimple *c, const char *name);
void UIControl_FvSimple_closeDocument(UIControl_FvSimple *c);
int UIControl_FvSimple_saveDocument(UIControl_FvSimple *c, const void *target);
int UIControl_FvSimple_exportDocument(UIControl_FvSimple *c, const uint16_t *target);
int UIControl_FvSimple_sendDocument(UIControl_FvSimple *c, intptr_t arg);
int UIControl_FvSimple_exportAndSendDocument(UIControl_FvSimple *c, intptr_t arg);
int UIControl_FvSimple_printDocument(UIControl_FvSimple *c, intptr_t a, intptr_t b, intptr_t d,
                                     intptr_t e, intptr_t f, intptr_t g, intptr_t h);
int UIControl_FvSimple_searchForPrinters(UIControl_FvSimple *c);
int UIControl_FvSimple_startTransaction(UIControl_FvSimple *c);
int UIControl_FvSimple_stopTransaction(UIControl_FvSimple *c);
int UIControl_FvSimple_cancelTransaction(UIControl_FvSimple *c);
int UIControl_FvSimple_getDocAttribute(UIControl_FvSimple *c, int attribute, int *value);
int UIControl_FvSimple_setDocAttribute(UIControl_FvSimple *c, int attribute, int value);
int UIControl_FvSimple_getDocFileType(UIControl_FvSimple *c, int *type);
int UIControl_FvSimple_setSingleViewState(UIControl_FvSimple *c, int index, const char *name,
                                          int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                                          int32_t v5, int32_t v6);
int UIControl_FvSimple_getSingleViewState(UIControl_FvSimple *c, int index, char **name,
                                          int32_t *v1, int32_t *v2, int32_t *v3, int32_t *v4,
                                          int32_t *v5, int32_t *v6);
void UIControl_FvSimple_positionChanged(UIControl_FvSimple *c, intptr_t word);
int UIControl_FvSimple_getActiveArea(UIControl_FvSimple *c, int32_t area[4]);
// units 0: pixels (extent × resolution >> 16), 2: extent × resolution,
// else the extent.
int UIControl_FvSimple_getPageDimensions(UIControl_FvSimple *c, int page, int units,
                                         int32_t *width, int32_t *height);
int UIControl_FvSimple_getPageTransition(UIControl_FvSimple *c, int section, char **text);
void UIControl_FvSimple_searchGotoPage(UIControl_FvSimple *c);

/* ---- gestures, zoom and pan -------------------------------------------------------------------- */

int UIControl_FvSimple_getAutoGesture(UIControl_FvSimple *c, int32_t *mode);
int UIControl_FvSimple_setAutoGesture(UIControl_FvSimple *c, int32_t mode);
int UIControl_FvSimple_getTouchCount(UIControl_FvSimple *c, int32_t *count);
int UIControl_FvSimple_setZoomCentre(UIControl_FvSimple *c, int32_t x, int32_t y);
void UIControl_FvSimple_setZoom(UIControl_FvSimple *c, uint32_t zoom, int32_t x, int32_t y,
                                int request, int kind, int32_t duration);
void UIControl_FvSimple_panDocumentBy(UIControl_FvSimple *c, int32_t dx, int32_t dy, int kind);
void UIControl_FvSimple_panDocumentPosition(UIControl_FvSimple *c, int code, int kind);
int UIControl_FvSimple_setPan(UIControl_FvSimple *c, int32_t x, int32_t y);
void UIControl_FvSimple_requestZoomStart(UIControl_FvSimple *c);
void UIControl_FvSimple_requestZoomEnd(UIControl_FvSimple *c);
void UIControl_FvSimple_requestPanStart(UIControl_FvSimple *c);
void UIControl_FvSimple_requestPanEnd(UIControl_FvSimple *c);
int UIControl_FvSimple_getCurrentPagePosition(UIControl_FvSimple *c, int32_t *x, int32_t *y,
                                              int32_t *width, int32_t *height);
int UIControl_FvSimple_setPage(UIControl_FvSimple *c, int page);
int UIControl_FvSimple_setPageFromSource(UIControl_FvSimple *c, int source, int page);
void UIControl_FvSimple_panToAnchor(UIControl_FvSimple *c, const char *name);
int UIControl_FvSimple_requestFlowMode(UIControl_FvSimple *c);
void UIControl_FvSimple_setFlowMode(UIControl_FvSimple *c, int mode);
void UIControl_FvSimple_setFlowModeTextSize(UIControl_FvSimple *c, int32_t size);
int UIControl_FvSimple_setFocusableRectangle(UIControl_FvSimple *c, int32_t x0, int32_t y0,
                                             int32_t x1, int32_t y1);
int UIControl_FvSimple_enforceFocusableRectangle(UIControl_FvSimple *c, int on);
int UIControl_FvSimple_setReservedRectangle(UIControl_FvSimple *c, int32_t x0, int32_t y0,
                                            int32_t x1, int32_t y1);

/* ---- selection, editing, tables and search ----------------------------------------------------- */

int UIControl_FvSimple_undoOperation(UIControl_FvSimple *c);
int UIControl_FvSimple_redoOperation(UIControl_FvSimple *c);
int UIControl_FvSimple_getNumberOfUndoOperations(UIControl_FvSimple *c, int *count);
int UIControl_FvSimple_getNumberOfRedoOperations(UIControl_FvSimple *c, int *count);
int UIControl_FvSimple_addPage(UIControl_FvSimple *c, intptr_t word);
int UIControl_FvSimple_deletePage(UIControl_FvSimple *c, intptr_t word);
int UIControl_FvSimple_duplicatePage(UIControl_FvSimple *c, intptr_t a, intptr_t b);
int UIControl_FvSimple_movePage(UIControl_FvSimple *c, intptr_t a, intptr_t b);
int UIControl_FvSimple_editPage(UIControl_FvSimple *c, int kind);
int UIControl_FvSimple_tableMergeSelectedCells(UIControl_FvSimple *c);
int UIControl_FvSimple_tableUnmergeSelectedCells(UIControl_FvSimple *c);
int UIControl_FvSimple_tableGetColumnSize(UIControl_FvSimple *c, int32_t *size);
int UIControl_FvSimple_tableGetRowSize(UIControl_FvSimple *c, int32_t *size);
int UIControl_FvSimple_tableSetColumnSize(UIControl_FvSimple *c, const void *size);
int UIControl_FvSimple_tableSetRowSize(UIControl_FvSimple *c, const void *size);
int UIControl_FvSimple_tableInsertRowColumn(UIControl_FvSimple *c, int kind);
int UIControl_FvSimple_tableDeleteRowColumn(UIControl_FvSimple *c, int kind);
int UIControl_FvSimple_getSelectionCellFormat(UIControl_FvSimple *c, char **format);
int UIControl_FvSimple_setSelectionCellFormat(UIControl_FvSimple *c, const char *format);
int UIControl_FvSimple_getSelectionStyle(UIControl_FvSimple *c, char **style);
int UIControl_FvSimple_setSelectionStyle(UIControl_FvSimple *c, const char *style);
int UIControl_FvSimple_getSelectionText(UIControl_FvSimple *c, char **text);
int UIControl_FvSimple_setSelectionText(UIControl_FvSimple *c, const char *text);
int UIControl_FvSimple_insertImage(UIControl_FvSimple *c, const char *name);
int UIControl_FvSimple_insertAutoshapeAtPosition(UIControl_FvSimple *c, const char *name,
                                                 const void *data, int32_t x, int32_t y);
int UIControl_FvSimple_pasteClip(UIControl_FvSimple *c, void *clip, int mode, int32_t x,
                                 int32_t y, intptr_t *out);
int UIControl_FvSimple_copyClip(UIControl_FvSimple *c, void *clip, int mode);
int UIControl_FvSimple_setClipText(UIControl_FvSimple *c, void *clip, const char *text);
int UIControl_FvSimple_removeDraggedSelection(UIControl_FvSimple *c);
int UIControl_FvSimple_setInsertionPoint(UIControl_FvSimple *c, int32_t x, int32_t y);
void UIControl_FvSimple_setSelectionPoint(UIControl_FvSimple *c, int type, int32_t x, int32_t y);
int UIControl_FvSimple_cancelSelection(UIControl_FvSimple *c);
int UIControl_FvSimple_setSelectionBounds(UIControl_FvSimple *c, int32_t x, int32_t y,
                                          int32_t width, int32_t height);
int UIControl_FvSimple_setSelectionDimensions(UIControl_FvSimple *c, int32_t width,
                                              int32_t height);
int UIControl_FvSimple_setSelectionPosition(UIControl_FvSimple *c, int32_t x, int32_t y);
void UIControl_FvSimple_requestSelectionRegion(UIControl_FvSimple *c);
int UIControl_FvSimple_getDocObjectAtPosition(UIControl_FvSimple *c, int32_t x, int32_t y,
                                              intptr_t word, uint32_t *kind);
int UIControl_FvSimple_searchStart(UIControl_FvSimple *c, const char *text, int option,
                                   int32_t a, int32_t b);
int UIControl_FvSimple_searchStartList(UIControl_FvSimple *c, const char *text, int option,
                                       int32_t a, int32_t b, int32_t listParameter,
                                       int32_t before, int32_t after);
void UIControl_FvSimple_searchForward(UIControl_FvSimple *c);
void UIControl_FvSimple_searchBackward(UIControl_FvSimple *c);
void UIControl_FvSimple_searchSnapToResultId(UIControl_FvSimple *c, int32_t id);
void UIControl_FvSimple_searchCancel(UIControl_FvSimple *c);
int UIControl_FvSimple_panToSelection(UIControl_FvSimple *c, int kind);

/* ---- the document-view item manager -------------------------------------------------------------- */

typedef struct UIControl_DocViewItem UIControl_DocViewItem;

typedef struct UIControl_DocViewItemManager {
  DocViewItemManager record; // what the document view calls
  UIControl_FvSimple *control;
  UIControl_DocViewItem *items; // newest (current) first
  int32_t focusable[4];
  int hqSuspended;
  int motionTracking;
} UIControl_DocViewItemManager;

typedef void (*UIControl_DocViewItem_ZoomFn)(void *user, UIControl_DocViewItem *item, int event);

struct UIControl_DocViewItem {
  DocViewItem record;
  UIControl_DocViewItemManager *manager;
  UIControlContext *context;
  UIControl_Page *page;
  struct Animatee *animatee;
  struct Animation *panAnimation, *zoomAnimation;
  UIControl_DocViewItem_ZoomFn zoomCallback;
  void *zoomUser;
  UIControl_DocView_Rulers *rulers;
  int32_t pagePanLimits[4];
  struct Edr *document;
  int32_t section, pageIndex;
  int32_t scaleX, scaleY;
  int32_t gridWidth, gridHeight;
  int scaleChanged;
  UIControl_DocViewItem *next;
};

// Null when memory is exhausted.
UIControl_DocViewItemManager *UIControl_DocViewItemManager_create(UIControl_FvSimple *control);
// Null accepted.
void DocViewItemManager_destroy(DocViewItemManager *manager);
struct Edr *UIControl_DocViewItemManager_getDocument(UIControl_DocViewItemManager *m);
void UIControl_DocViewItemManager_setFocusableRectangle(UIControl_DocViewItemManager *m,
                                                        int32_t x0, int32_t y0, int32_t x1,
                                                        int32_t y1);
int UIControl_DocView_ItemManager_getActiveArea(UIControl_DocViewItemManager *m, int32_t area[4]);
void UIControl_DocViewItemManager_setCacheZooming(UIControl_DocViewItemManager *m, int on);
void UIControl_DocViewItemManager_setReservedRectangle(UIControl_DocViewItemManager *m,
                                                       int32_t x0, int32_t y0, int32_t x1,
                                                       int32_t y1);
int UIControl_DocViewItemManager_zoom(UIControl_DocViewItemManager *m, uint32_t scale, int32_t x,
                                      int32_t y, int32_t duration, int kind,
                                      UIControl_DocViewItem_ZoomFn callback, void *user);
int UIControl_DocViewItemManager_panBy(UIControl_DocViewItemManager *m, int32_t dx, int32_t dy,
                                       int32_t duration, int kind);
int UIControl_DocViewItemManager_panTo(UIControl_DocViewItemManager *m, int32_t x, int32_t y,
                                       int32_t duration, int kind);
// 1 while a pan or zoom animation of one of the manager's items has not
// reached its end; 0 otherwise and for null. Called with the component
// lock held.
int UIControl_DocViewItemManager_moving(const UIControl_DocViewItemManager *m);
int UIControl_DocViewItemManager_panToSelection(UIControl_DocViewItemManager *m, int force,
                                                int kind);
void UIControl_DocViewItemManager_calcPixelsToPosition(UIControl_DocViewItemManager *m, int code,
                                                       int32_t *dx, int32_t *dy);
int UIControl_DocViewItemManager_getPagePosition(UIControl_DocViewItemManager *m, int page,
                                                 int32_t *x, int32_t *y, int32_t *width,
                                                 int32_t *height);
int UIControl_DocViewItemManager_insertAutoshapeAtPosition(UIControl_DocViewItemManager *m,
                                                           const char *name, const void *data,
                                                           int32_t x, int32_t y);
int UIControl_DocViewItemManager_setSelectionBounds(UIControl_DocViewItemManager *m, int32_t x,
                                                    int32_t y, int32_t width, int32_t height);
int UIControl_DocViewItemManager_setSelectionPosition(UIControl_DocViewItemManager *m, int32_t x,
                                                      int32_t y);
int UIControl_DocViewItemManager_setSelectionDimensions(UIControl_DocViewItemManager *m,
                                                        int32_t width, int32_t height);
// The grid: the file viewer's first child that is a container, or null.
UIControl_Control *UIControl_DocViewItemManager_getGrid(UIControl_DocViewItemManager *m);
// The animation kind's easing profile: 4 × (kind − 0x10001) for 0x10002 to
// 0x1000D, else 0.
int UIControl_DocViewItem_easingProfile(int kind);
