// The application framework's handle: the one object through which a
// document control drives the document-viewing logic. A handle owns the
// framework's context (engine start-up for a stand-alone application, the
// screen, the display facade), its document slots (each a document shown
// in one document view, loaded in the background while the previous one
// stays shown), the numbered handler lists, the queue that brings engine
// events to the core thread, and the application's event function, which
// receives every happening as a SimpleLib_Event.
//
// Every SimpleLib_* function takes the handle first and answers 0 success,
// 1 out of memory, 8 bad argument, 16 no handle; the framework's own codes
// are below. A "view" argument is the view key of a document slot; a null
// view means the current slot. The functions run on the core thread, each
// inside the component lock.
#pragma once

#include <stdint.h>

#include "libraries/simple/common_dispman_api.h"
#include "libraries/simple/simple_api.h"
#include "libraries/platform/error.h"

struct Kelda_Context;
struct Quarel_Context;
struct Kelda_Screen;
struct Url;
struct Edr;


enum {
  SimpleLib_Err_NoDocument = Error_Edr + 0,           // 1536: no document in the slot
  SimpleLib_Err_NothingToUndo = 19,                   // nothing to undo or redo
  SimpleLib_Err_NoSuchView = Error_SimpleLib + 2,     // 23554
  SimpleLib_Err_TooManyDocuments = Error_SimpleLib + 3, // [too large] 23555
  SimpleLib_Err_DownloadLimit = 894
};

// The configuration record (SimpleLib_Config), the feature-tuning record,
// the event types and the embedder's document-view record are shared with
// the file-viewer control (libraries/simple/simple_api.h). Configuration
// words the record leaves untyped: word 0 non-zero keeps the start-up
// screen block at load end; word 11 a hook called with the engine context
// once the property handlers exist; word 12 keeps "LowMemoryAnimations"
// off; word 19 a hook whose result ends the post-initialisation.
static_assert(sizeof(SimpleLib_Config) == 25 * sizeof(intptr_t), "25 words");

// An application event: code 0-29 (SimpleLib_EventType), a zero word and
// twelve payload words (texts travel as pointers, valid during the call
// only). The event function receives it as its fourteen words.
typedef struct SimpleLib_Event {
  intptr_t code;
  intptr_t zero;
  intptr_t payload[12]; // words 2-13
} SimpleLib_Event;

static_assert(sizeof(SimpleLib_Event) == 14 * sizeof(intptr_t), "14 words");

/* ---- creation ------------------------------------------------------------------- */

// 0, 1 or the first failing step's code (*lib set on success only). screen
// may be null: the framework then picks the engine's screen itself.
int SimpleLib_create(struct Quarel_Context *core, const SimpleLib_Config *config,
                     struct Kelda_Screen *screen, SimpleLib **lib);
// Null and a cleared pointer are accepted; clears *lib.
void SimpleLib_destroy(SimpleLib **lib);
// The exclusion list (codes ending with 30) stays the caller's.
void SimpleLib_setEventHandler(SimpleLib *lib, SimpleLib_EventFn fn, void *userData,
                               const int *exclusionList);
// Sends a record through the exclusion filter; 8 without handle, function or record.
int SimpleLib_sendCallback(SimpleLib *lib, const SimpleLib_Event *event);
CommonDispman *SimpleLib_getCommonDispman(SimpleLib *lib);

/* ---- loading and documents -------------------------------------------------- */

// The load flags. The cache rules go on the request's Url in the order 5,
// 2, 4, 3, a later one replacing an earlier; rules 4 and 3 also keep a URL of
// the shown document from jumping to its anchor instead of loading.
enum {
  SimpleLib_Load_CacheRule5 = 0x1,
  SimpleLib_Load_CacheRule4 = 0x2,
  SimpleLib_Load_CacheRule3 = 0x4,
  SimpleLib_Load_NewSlot = 0x8,      // open in a new document slot (a new view)
  SimpleLib_Load_NotCurrent = 0x10,  // with NewSlot: leave the current slot current
  SimpleLib_Load_HistoryReload = 0x20 // cache rule 2: a reload from the history
};

// The types of the question the application is asked before a load: a
// load, a load into a new view, a reload.
enum {
  SimpleLib_Transition_Load = 0x10000,
  SimpleLib_Transition_NewView = 0x10002,
  SimpleLib_Transition_Reload = 0x10005
};

// Takes url over (null: reload the slot's own URL). flags are the load
// flags above; ask non-zero asks the application first.
int SimpleLib_loadDocument(SimpleLib *lib, void *view, struct Url *url, int flags, int ask);
int SimpleLib_loadDocumentFromFilename(SimpleLib *lib, void *view, const char *name, int flags,
                                       int ask);
void SimpleLib_closeDocument(SimpleLib *lib, void *view);
void SimpleLib_stopDocEvent(SimpleLib *lib, void *view);
struct Edr *SimpleLib_getDocument(SimpleLib *lib);
int SimpleLib_viewSelect(SimpleLib *lib, void *view);
int SimpleLib_getDocFileType(SimpleLib *lib, void *view, int *type);
int SimpleLib_getDocFlag(SimpleLib *lib, void *view, int type, int *value);
int SimpleLib_setDocFlag(SimpleLib *lib, void *view, int type, int on);
int SimpleLib_startTransaction(SimpleLib *lib, void *view);
void SimpleLib_stopTransaction(SimpleLib *lib, void *view);
void SimpleLib_cancelTransaction(SimpleLib *lib, void *view);
int SimpleLib_getNumberOfUndoOperations(SimpleLib *lib, int *count);
int SimpleLib_getNumberOfRedoOperations(SimpleLib *lib, int *count);
int SimpleLib_undoOperation(SimpleLib *lib);
int SimpleLib_redoOperation(SimpleLib *lib);
void *SimpleLib_getFileInfo(SimpleLib *lib, void *view);
// The history session of the view's slot: 0 without a document or while
// the engine runs without its history.
intptr_t SimpleLib_getHistorySessionKey(SimpleLib *lib, void *view);
// One step forward or back in the view's session: the slot reloads the
// entry it comes to (queued on the core thread). The new position, -1 for
// a view without a session, 0 without a handle.
int SimpleLib_goForward(SimpleLib *lib, void *view);
int SimpleLib_goBack(SimpleLib *lib, void *view);
// fn(code, data) hears every move of the view's session: 1 first of
// several, 2 in between, 3 last of several, 4 the only entry. 1 when
// registered, 0 when the view has no session (or there is no handle).
typedef void (*SimpleLib_SessionEventFn)(int navigationCode, void *data);
int SimpleLib_registerForSessionHistoryEvents(SimpleLib *lib, SimpleLib_SessionEventFn fn, void *data, void *view);

/* ---- screen ------------------------------------------------------------------------ */

int SimpleLib_getScreenResolution(SimpleLib *lib);
int SimpleLib_changeScreen(SimpleLib *lib, struct Kelda_Screen *screen, int value);
int SimpleLib_handlerCallResizeStart(SimpleLib *lib, void *window, int width, int height, int value);
int SimpleLib_handlerCallResizeEnd(SimpleLib *lib, void *window, int width, int height, int value);
int SimpleLib_getScrInfo(SimpleLib *lib, int *a, int *b, int *c);
void SimpleLib_getScreenOffset(SimpleLib *lib, Point *offset);
void SimpleLib_getPageBoundingBox(SimpleLib *lib, BoundingBox *box);

/* ---- view: zoom, fit, pan, pages ---------------------------------------------- */

int SimpleLib_fitPage(SimpleLib *lib, int index, int flag);
int SimpleLib_calcFitZoom(SimpleLib *lib, int32_t *a, int32_t *b, int32_t *c);
void SimpleLib_setZoom(SimpleLib *lib, int32_t zoom, int x, int y, int flags);
void SimpleLib_getZoomLimits(SimpleLib *lib, int32_t *minimum, int32_t *maximum);
int32_t SimpleLib_getCurrentZoom(SimpleLib *lib);
void SimpleLib_getZoom(SimpleLib *lib, int reason);
int32_t SimpleLib_getZoomCentreSetting(SimpleLib *lib);
void SimpleLib_resetZoomPoint(SimpleLib *lib);
void SimpleLib_panEvent(SimpleLib *lib, void *view, intptr_t a, intptr_t b, intptr_t c);
void SimpleLib_zoomEvent(SimpleLib *lib, void *view, intptr_t a, intptr_t b, intptr_t c);
void SimpleLib_panPositionEvent(SimpleLib *lib, int x, int y);
void SimpleLib_setPan(SimpleLib *lib, int x, int y);
void SimpleLib_getPan(SimpleLib *lib, int reason);
void SimpleLib_panPageByPixels(SimpleLib *lib, intptr_t a, intptr_t b);
void SimpleLib_calcPixelsToPanPage(SimpleLib *lib, intptr_t a, intptr_t b);
void SimpleLib_setPanLimits(SimpleLib *lib);
void SimpleLib_adjustPanLimits(SimpleLib *lib, const BoundingBox *limits);
void SimpleLib_panToSelection(SimpleLib *lib, int a, int b);
void SimpleLib_panToAnchorDestination(SimpleLib *lib, const char *anchor);
int SimpleLib_setCurrentPage(SimpleLib *lib, void *view, int page);
int SimpleLib_setCurrentPageFromSource(SimpleLib *lib, void *view, int source, int page);
int SimpleLib_getCurrentPage(SimpleLib *lib, void *view, int *page);
int SimpleLib_getPageCount(SimpleLib *lib, void *view, int *count);
// AppSimple_getSheetStarts for the current document.
int SimpleLib_getSheetStarts(SimpleLib *lib, int32_t *starts, int32_t capacity, int32_t *count);
int SimpleLib_addPage(SimpleLib *lib, intptr_t page);
int SimpleLib_deletePage(SimpleLib *lib, intptr_t page);
int SimpleLib_duplicatePage(SimpleLib *lib, intptr_t a, intptr_t b);
int SimpleLib_movePage(SimpleLib *lib, intptr_t a, intptr_t b);
int SimpleLib_editPage(SimpleLib *lib, int kind);
int SimpleLib_updateToShowDocumentArea(SimpleLib *lib, int page, const BoundingBox *area, int a, int b);
int SimpleLib_flowModeGetEvent(SimpleLib *lib);
void SimpleLib_flowModeSetEvent(SimpleLib *lib, int mode);
void SimpleLib_flowModeSetTextSizeEvent(SimpleLib *lib, int32_t size);
void SimpleLib_setSingleViewState(SimpleLib *lib, int kind, void *record);
void SimpleLib_getSingleViewState(SimpleLib *lib, void **record);
void SimpleLib_positionChanged(SimpleLib *lib, intptr_t value);

/* ---- keys, pointer, focus ---------------------------------------------------------- */

void SimpleLib_handleKeyEvent(SimpleLib *lib, int key, int value, int *out);
void SimpleLib_handleKeyRelease(SimpleLib *lib, int key);
int SimpleLib_enforceFocusableRectangle(SimpleLib *lib, int on);
int SimpleLib_setFocusableRectangle(SimpleLib *lib, int x0, int y0, int x1, int y1);
void *SimpleLib_setPointerToFocus(SimpleLib *lib);
int SimpleLib_registerPointerCallbacks(SimpleLib *lib);
void *SimpleLib_unregisterPointerCallbacks(SimpleLib *lib);
int SimpleLib_stopStartImageAnimations(SimpleLib *lib, int start);

/* ---- selection, clipboard, tables, search ---------------------------------------- */

int SimpleLib_moveSelection(SimpleLib *lib, int startStep, int endStep, int report);
void SimpleLib_getSelectionRegion(SimpleLib *lib);
int SimpleLib_cancelSelection(SimpleLib *lib);
int SimpleLib_setSelectionDimensions(SimpleLib *lib, int a, int b);
int SimpleLib_setSelectionPosition(SimpleLib *lib, int a, int b);
void SimpleLib_setSelectionPoint(SimpleLib *lib, int x, int y, int end);
int SimpleLib_getSelectionCellFormat(SimpleLib *lib, char **text);
int SimpleLib_setSelectionCellFormat(SimpleLib *lib, const char *text);
int SimpleLib_getSelectionText(SimpleLib *lib, char **text);
int SimpleLib_setSelectionText(SimpleLib *lib, const char *text);
int SimpleLib_getSelectionStyle(SimpleLib *lib, char **text);
int SimpleLib_setSelectionStyle(SimpleLib *lib, const char *declarations);
int SimpleLib_copyClip(SimpleLib *lib, void *clip, intptr_t a);
// Pastes the clip's snippet: at the selection, or, for content placed by
// position (shapes), at the screen point (x, y), y counted upward from the
// screen's bottom. *pasted (may be null) is non-zero when something was.
int SimpleLib_pasteClip(SimpleLib *lib, void *clip, intptr_t mode, int32_t x, int32_t y, intptr_t *pasted);
int SimpleLib_setClipText(SimpleLib *lib, void *clip, const char *text);
int SimpleLib_removeDraggedSelection(SimpleLib *lib);
int SimpleLib_setInsertionPoint(SimpleLib *lib, const Point *point, int value);
int SimpleLib_getObjectAtPosition(SimpleLib *lib, int x, int y, int distance, int flags,
                                  void **object, void **document, BoundingBox *box, int *kind);
int SimpleLib_insertImage(SimpleLib *lib, struct Url *image);
int SimpleLib_insertImageFromFilename(SimpleLib *lib, const char *name);
int SimpleLib_tableMergeSelectedCells(SimpleLib *lib);
int SimpleLib_tableUnmergeSelectedCells(SimpleLib *lib);
int SimpleLib_tableGetColumnSize(SimpleLib *lib, int32_t *size);
int SimpleLib_tableGetRowSize(SimpleLib *lib, int32_t *size);
int SimpleLib_tableSetColumnSize(SimpleLib *lib, const int32_t *size);
int SimpleLib_tableSetRowSize(SimpleLib *lib, const int32_t *size);
int SimpleLib_tableInsertRowColumn(SimpleLib *lib, int kind);
int SimpleLib_tableDeleteRowColumn(SimpleLib *lib, int kind);
int SimpleLib_searchStart(SimpleLib *lib, void *search);
void SimpleLib_searchForward(SimpleLib *lib);
void SimpleLib_searchBack(SimpleLib *lib);
void SimpleLib_searchCancel(SimpleLib *lib);
void SimpleLib_searchGotoPage(SimpleLib *lib, int page);
void SimpleLib_searchSnapToResultId(SimpleLib *lib, int id);
void SimpleLib_snapToResult(SimpleLib *lib);

/* ---- save, export, send, print ---------------------------------------------------- */

int SimpleLib_saveDocument(SimpleLib *lib, const char *name, intptr_t a, intptr_t b);
int SimpleLib_exportDocument(SimpleLib *lib, const char *name);
// After a copy of the current document was saved elsewhere (which points
// the document at the copy): points it back at name, its own file.
int SimpleLib_setDocumentSource(SimpleLib *lib, const char *name);
int SimpleLib_sendDocument(SimpleLib *lib, intptr_t a, intptr_t b);
int SimpleLib_exportAndSendDocument(SimpleLib *lib, const char *name, intptr_t a);
int SimpleLib_searchForPrinters(SimpleLib *lib);
int SimpleLib_printDocument(SimpleLib *lib, const int32_t *pages, int count, intptr_t options,
                            const char *name, uint8_t byteOption, intptr_t value1,
                            intptr_t value2);
