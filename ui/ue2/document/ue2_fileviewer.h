// UE2 file-viewer handles: the application's hold on one document-viewer
// control (interface id 0x106001B, ui/interfaces/ctrl_fileviewer.h).
//
// The handle is the common control handle (ue2_control.h). Almost every
// call follows one pattern: check the handle (0x10000002 when it, its
// application, client context or interface object is missing), take the
// component lock, call one interface slot with the arguments unchanged,
// leave the lock and return the slot's error wrapped (null is success).
// The calls whose slot gives no result return null after the handle check.
// Text results are the control's new 8-bit texts, freed with UE2Mem_free.
//
// The property cache is the common one followed by the auto-gesture mode,
// whose dirty bit is UE2FileViewer_CacheAutoGesture; ending it applies the
// background and border, the common values, the special values and then
// the auto-gesture mode.
//
// Events: every document event has one bit of the high word of the event
// mask and one record of the handle's client event object (made by the
// file-viewer application's constructor on the first registration); its
// handler runs on the UE2 event thread with (application, handle, the
// event's values, user data).
//
// The file-viewer application sits above this layer: it gives its client
// event class and its clip handles' interface lookup through the table
// UE2FileViewer_AppHooks in the engine context (UE2FileViewer_setAppHooks).
// Without the table the handle makes no event object (registrations give
// the out-of-memory error) and clip handles reach the control as null.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "ui/component/event_classes.h"
#include "ui/ue2/base/ue2_control.h"

typedef struct UE2FileViewer UE2FileViewer;
typedef struct UE2FileViewerClip UE2FileViewerClip; // the file-viewer application's clip handle

struct UE2FileViewer {
  UE2Control control;
};

enum {
  UE2FileViewer_InterfaceID = 0x106001B,
  UE2FileViewer_CacheAutoGesture = 0x80, // the cache's dirty bit of the auto-gesture mode
  UE2FileViewer_EventCount = 27          // the document events, client slots 11 to 37
};

typedef struct UE2FileViewerPropertyCache {
  UE2PropertyCache common;
  int32_t autoGesture;
} UE2FileViewerPropertyCache;

// The client event object of a file viewer: the common object (its records
// serve the common events), the document events' records in client-slot
// order (record i: slot 11 + i), then the object's own 38-slot table.
typedef struct UE2FileViewerEvent {
  IControlEventClass common;
  ControlEvent_Record records[UE2FileViewer_EventCount];
  void *table[38];
} UE2FileViewerEvent;

// What the file-viewer application gives this layer.
typedef struct UE2FileViewer_AppHooks {
  UE2Control_NewEventObjectFn newEventObject;                 // a UE2FileViewerEvent, or null
  IUnknownBaseClass *(*clipGetInterface)(UE2FileViewerClip *clip); // no reference added; null for null
} UE2FileViewer_AppHooks;

// Stores (null: clears) the table in the engine context; it must outlive
// its use there.
void UE2FileViewer_setAppHooks(Kelda_Context *ctx, const UE2FileViewer_AppHooks *hooks);

/* ---- handles and documents -------------------------------------------------------------------- */

UE2Error *UE2FileViewer_create(struct UE2Application *application, const char *resourceName, int32_t controlId,
                               int32_t x, int32_t y, UE2FileViewer **out);
void UE2FileViewer_destroy(UE2FileViewer *handle);
// The handle itself when its control is a file viewer, with a reference
// added for a non-zero flag; null otherwise.
UE2FileViewer *UE2FileViewer_fromControl(UE2Control *handle, int addRef);
UE2FileViewer *UE2FileViewer_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
IUnknownBaseClass *UE2FileViewer_getInterface(UE2FileViewer *handle);
UE2Error *UE2FileViewer_getID(UE2FileViewer *handle, int32_t *out);
UE2Error *UE2FileViewer_getName(UE2FileViewer *handle, char **out);
UE2Error *UE2FileViewer_setName(UE2FileViewer *handle, const char *name);
UE2Error *UE2FileViewer_beginPropertyCache(UE2FileViewer *handle);
UE2Error *UE2FileViewer_endPropertyCache(UE2FileViewer *handle);

UE2Error *UE2FileViewer_openDocument(UE2FileViewer *handle, const char *fileName);
UE2Error *UE2FileViewer_closeDocument(UE2FileViewer *handle);
UE2Error *UE2FileViewer_saveDocument(UE2FileViewer *handle, const char *fileName);
UE2Error *UE2FileViewer_exportDocument(UE2FileViewer *handle, const char *fileName);
UE2Error *UE2FileViewer_sendDocument(UE2FileViewer *handle, const char *fileName);
UE2Error *UE2FileViewer_exportAndSendDocument(UE2FileViewer *handle, const char *fileName);
UE2Error *UE2FileViewer_printDocument(UE2FileViewer *handle, const int32_t *pages, int32_t pageCount,
                                      int32_t copies, const char *printer, uint8_t colour, int32_t emulation,
                                      int32_t quality);
UE2Error *UE2FileViewer_searchForPrinters(UE2FileViewer *handle, int32_t ignored);
UE2Error *UE2FileViewer_getDocFileType(UE2FileViewer *handle, int32_t *type);
UE2Error *UE2FileViewer_getDocAttribute(UE2FileViewer *handle, int32_t attribute, int32_t *value);
UE2Error *UE2FileViewer_setDocAttribute(UE2FileViewer *handle, int32_t attribute, int32_t value);
UE2Error *UE2FileViewer_undoOperation(UE2FileViewer *handle);
UE2Error *UE2FileViewer_redoOperation(UE2FileViewer *handle);
UE2Error *UE2FileViewer_getNumberOfUndoOperations(UE2FileViewer *handle, int32_t *count);
UE2Error *UE2FileViewer_getNumberOfRedoOperations(UE2FileViewer *handle, int32_t *count);
UE2Error *UE2FileViewer_addPage(UE2FileViewer *handle, int32_t position);
UE2Error *UE2FileViewer_deletePage(UE2FileViewer *handle, int32_t page);
UE2Error *UE2FileViewer_duplicatePage(UE2FileViewer *handle, int32_t page, int32_t position);
UE2Error *UE2FileViewer_movePage(UE2FileViewer *handle, int32_t page, int32_t position);
// section: 0-based.
UE2Error *UE2FileViewer_getPageTransition(UE2FileViewer *handle, int32_t section, char **text);
UE2Error *UE2FileViewer_setDocumentPage(UE2FileViewer *handle, int32_t page);
UE2Error *UE2FileViewer_setDocumentPageFromSource(UE2FileViewer *handle, int32_t source, int32_t page);
UE2Error *UE2FileViewer_startTransaction(UE2FileViewer *handle);
UE2Error *UE2FileViewer_stopTransaction(UE2FileViewer *handle);
UE2Error *UE2FileViewer_cancelTransaction(UE2FileViewer *handle);
// Kinds 0x10003 to 0x10005 reach the control; others give null.
UE2Error *UE2FileViewer_editPage(UE2FileViewer *handle, int32_t kind);

/* ---- the view --------------------------------------------------------------------------------- */

UE2Error *UE2FileViewer_setDocumentZoom(UE2FileViewer *handle, uint32_t zoom, int32_t x, int32_t y, int32_t phase,
                                        int32_t profile, int32_t duration);
UE2Error *UE2FileViewer_requestDocumentZoom(UE2FileViewer *handle);
UE2Error *UE2FileViewer_setZoomCentre(UE2FileViewer *handle, int32_t x, int32_t y);
UE2Error *UE2FileViewer_setDocumentPosition(UE2FileViewer *handle, int32_t x, int32_t y);
UE2Error *UE2FileViewer_requestDocumentPosition(UE2FileViewer *handle);
UE2Error *UE2FileViewer_getCurrentPagePosition(UE2FileViewer *handle, int32_t *x, int32_t *y, int32_t *width,
                                               int32_t *height);
UE2Error *UE2FileViewer_panDocumentPosition(UE2FileViewer *handle, int32_t position, int32_t kind);
UE2Error *UE2FileViewer_panDocumentBy(UE2FileViewer *handle, int32_t dx, int32_t dy, int32_t kind);
UE2Error *UE2FileViewer_panToAnchor(UE2FileViewer *handle, const char *anchor);
UE2Error *UE2FileViewer_setFlowMode(UE2FileViewer *handle, int32_t mode);
UE2Error *UE2FileViewer_requestFlowMode(UE2FileViewer *handle);
UE2Error *UE2FileViewer_setFlowModeTextSize(UE2FileViewer *handle, int32_t size);
UE2Error *UE2FileViewer_getPageDimensions(UE2FileViewer *handle, int32_t page, int32_t scaling, int32_t *width,
                                          int32_t *height);
// Edges x0, y0, x1, y1 in the control's pixels.
UE2Error *UE2FileViewer_setReservedRectangle(UE2FileViewer *handle, int32_t x0, int32_t y0, int32_t x1,
                                             int32_t y1);
UE2Error *UE2FileViewer_setFocusableRectangle(UE2FileViewer *handle, int32_t x0, int32_t y0, int32_t x1,
                                              int32_t y1);
UE2Error *UE2FileViewer_enforceFocusableRectangle(UE2FileViewer *handle, int32_t on);
UE2Error *UE2FileViewer_panToSelection(UE2FileViewer *handle, int32_t flag);
// Edges x0, y0, x1, y1; the outs are left untouched for an invalid handle.
UE2Error *UE2FileViewer_getActiveArea(UE2FileViewer *handle, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1);
UE2Error *UE2FileViewer_getTouchCount(UE2FileViewer *handle, int32_t *count);
UE2Error *UE2FileViewer_setAutoGesture(UE2FileViewer *handle, int32_t mode);
UE2Error *UE2FileViewer_getAutoGesture(UE2FileViewer *handle, int32_t *mode);

// A single view's state: its name (8-bit, the record's) and six values.
typedef struct UE2FileViewer_SingleViewState {
  char *name;
  int32_t values[6];
} UE2FileViewer_SingleViewState;
UE2Error *UE2FileViewer_setSingleViewState(UE2FileViewer *handle, int32_t index,
                                           const UE2FileViewer_SingleViewState *state);
// *out: a new zeroed record the caller frees (the name first) with
// UE2Mem_free, whatever the result; null when it cannot be made.
UE2Error *UE2FileViewer_getSingleViewState(UE2FileViewer *handle, int32_t index,
                                           UE2FileViewer_SingleViewState **out);

/* ---- selection, editing and search ------------------------------------------------------------- */

UE2Error *UE2FileViewer_setSelectionBounds(UE2FileViewer *handle, int32_t x, int32_t y, int32_t width,
                                           int32_t height);
UE2Error *UE2FileViewer_setSelectionDimensions(UE2FileViewer *handle, int32_t width, int32_t height);
UE2Error *UE2FileViewer_setSelectionPosition(UE2FileViewer *handle, int32_t x, int32_t y);
UE2Error *UE2FileViewer_cancelSelection(UE2FileViewer *handle);
UE2Error *UE2FileViewer_getSelectionText(UE2FileViewer *handle, char **text);
UE2Error *UE2FileViewer_setSelectionText(UE2FileViewer *handle, const char *text);
// In and out: the text names the properties wanted.
UE2Error *UE2FileViewer_getSelectionStyle(UE2FileViewer *handle, char **style);
UE2Error *UE2FileViewer_setSelectionStyle(UE2FileViewer *handle, const char *style);
UE2Error *UE2FileViewer_getSelectionCellFormat(UE2FileViewer *handle, char **format);
UE2Error *UE2FileViewer_setSelectionCellFormat(UE2FileViewer *handle, const char *format);
UE2Error *UE2FileViewer_setInsertionPoint(UE2FileViewer *handle, int32_t x, int32_t y);
UE2Error *UE2FileViewer_insertImage(UE2FileViewer *handle, const char *fileName);
UE2Error *UE2FileViewer_insertAutoshapeAtPosition(UE2FileViewer *handle, const char *kind, const char *argument,
                                                  int32_t x, int32_t y);
UE2Error *UE2FileViewer_tableMergeSelectedCells(UE2FileViewer *handle);
UE2Error *UE2FileViewer_tableUnmergeSelectedCells(UE2FileViewer *handle);
UE2Error *UE2FileViewer_tableGetColumnSize(UE2FileViewer *handle, int32_t *size);
UE2Error *UE2FileViewer_tableSetColumnSize(UE2FileViewer *handle, int32_t size);
UE2Error *UE2FileViewer_tableGetRowSize(UE2FileViewer *handle, int32_t *size);
UE2Error *UE2FileViewer_tableSetRowSize(UE2FileViewer *handle, int32_t size);
// Kinds 0x10003 to 0x10006 (insert) and 0x10003, 0x10004 (delete) reach
// the control; others give null.
UE2Error *UE2FileViewer_tableInsertRowColumn(UE2FileViewer *handle, int32_t kind);
UE2Error *UE2FileViewer_tableDeleteRowColumn(UE2FileViewer *handle, int32_t kind);
UE2Error *UE2FileViewer_searchStart(UE2FileViewer *handle, const char *text, int32_t option, int32_t a,
                                    int32_t b);
UE2Error *UE2FileViewer_searchStartList(UE2FileViewer *handle, const char *text, int32_t option, int32_t a,
                                        int32_t b, int32_t list, int32_t before, int32_t after);
UE2Error *UE2FileViewer_setSelectionPoint(UE2FileViewer *handle, int32_t kind, int32_t x, int32_t y);
UE2Error *UE2FileViewer_requestSelectionRegion(UE2FileViewer *handle);
UE2Error *UE2FileViewer_getDocumentItemTypeAtPosition(UE2FileViewer *handle, int32_t x, int32_t y,
                                                      int32_t distance, uint32_t *kind);
UE2Error *UE2FileViewer_copyClip(UE2FileViewer *handle, UE2FileViewerClip *clip, int32_t cut);
UE2Error *UE2FileViewer_setClipText(UE2FileViewer *handle, UE2FileViewerClip *clip, const char *text);
UE2Error *UE2FileViewer_pasteClip(UE2FileViewer *handle, UE2FileViewerClip *clip, int32_t mode, int32_t x,
                                  int32_t y, intptr_t *result);
UE2Error *UE2FileViewer_removeDraggedSelection(UE2FileViewer *handle, UE2FileViewerClip *clip);
UE2Error *UE2FileViewer_searchForward(UE2FileViewer *handle);
UE2Error *UE2FileViewer_searchBackward(UE2FileViewer *handle);
UE2Error *UE2FileViewer_searchGotoPage(UE2FileViewer *handle, int32_t ignored);
UE2Error *UE2FileViewer_searchSnapToResultId(UE2FileViewer *handle, int32_t id);
UE2Error *UE2FileViewer_searchCancel(UE2FileViewer *handle);

/* ---- errors
 * ----------------------------------------------------------------------------------
 */

// The kinds of error the error handler reports, in the control's own
// numbering (the engine's own code comes in the UE2Error beside the kind).
enum UE2FileViewer_Error {
  UE2FileViewer_Error_AgentMatchFailed = 0x10003,
  UE2FileViewer_Error_TranslationFailed = 0x10004,
  UE2FileViewer_Error_PasswordProtected = 0x10005,
  UE2FileViewer_Error_NotRecognised = 0x10006,
  UE2FileViewer_Error_Internal = 0x10007,
  UE2FileViewer_Error_OutOfMemory = 0x10008
};

/* ---- event handlers ----------------------------------------------------------------------------- */

// (application, handle, values…, user data); texts are copies valid during
// the call.
typedef UE2Event_Handler3 UE2FileViewer_DocumentLoadingHandler;  // text
typedef UE2Event_Handler3 UE2FileViewer_DocumentLoadedHandler;   // text
typedef UE2Event_Handler5 UE2FileViewer_DocumentProgressHandler; // three values
typedef UE2Event_Handler2 UE2FileViewer_DocumentClosedHandler;
typedef UE2Event_Handler4 UE2FileViewer_ErrorHandler;            // UE2FileViewer_Error kind, UE2Error *
typedef UE2Event_Handler6 UE2FileViewer_ZoomHandler;             // zoom, lowest, highest, phase
typedef UE2Event_Handler3 UE2FileViewer_FlowModeHandler;         // mode
typedef UE2Event_Handler3 UE2FileViewer_DocumentScrollHandler;   // value
typedef UE2Event_Handler4 UE2FileViewer_PanHandler;              // const int32_t rectangle[4], phase
typedef UE2Event_Handler3 UE2FileViewer_PanLimitsHandler;        // value
typedef UE2Event_Handler5 UE2FileViewer_DocumentInfoHandler;     // three texts
typedef UE2Event_Handler7 UE2FileViewer_FocusInfoHandler;        // value, text, value, data, length
typedef UE2Event_Handler4 UE2FileViewer_PageChangeHandler;       // page (from 1), value
typedef UE2Event_Handler3 UE2FileViewer_RefreshThumbnailHandler; // page (from 1)
typedef UE2Event_Handler9 UE2FileViewer_SearchHandler;           // six values, text
typedef UE2Event_Handler2 UE2FileViewer_DocPosChangedHandler;
typedef UE2Event_Handler2 UE2FileViewer_HqRenderCompleteHandler;
typedef UE2Event_Handler14 UE2FileViewer_SelectionRegionHandler; // twelve values
typedef UE2Event_Handler3 UE2FileViewer_DocAttributesChangedHandler; // value
typedef UE2Event_Handler3 UE2FileViewer_EditResultHandler;       // value
typedef UE2Event_Handler3 UE2FileViewer_DocumentLayoutHandler;   // value
typedef UE2Event_Handler4 UE2FileViewer_TransactionChangedHandler; // two values
typedef UE2Event_Handler4 UE2FileViewer_SendHandler;             // value, text
typedef UE2Event_Handler4 UE2FileViewer_PrintHandler;            // value, text
typedef UE2Event_Handler4 UE2FileViewer_PrintProgressHandler;    // two values
typedef UE2Event_Handler7 UE2FileViewer_PrinterFoundHandler;     // three texts, emulation, colour
typedef UE2Event_Handler3 UE2FileViewer_SearchForPrintersHandler; // value

// The registration of one document event: handler and user data go into
// record (mask bit index, 0 to 27 but 11) of the event object, which is
// registered for the high-word bit (or deregistered for a null handler).
UE2Error *UE2FileViewer_setEventHandler(UE2FileViewer *handle, uint32_t highBit, UE2Event_Fn handler,
                                        void *userData);

UE2Error *UE2FileViewer_setOnDocumentLoadingHandler(UE2FileViewer *h, UE2FileViewer_DocumentLoadingHandler f, void *u);
UE2Error *UE2FileViewer_setOnDocumentLoadedHandler(UE2FileViewer *h, UE2FileViewer_DocumentLoadedHandler f, void *u);
UE2Error *UE2FileViewer_setOnDocumentProgressHandler(UE2FileViewer *h, UE2FileViewer_DocumentProgressHandler f,
                                                     void *u);
UE2Error *UE2FileViewer_setOnDocumentClosedHandler(UE2FileViewer *h, UE2FileViewer_DocumentClosedHandler f, void *u);
UE2Error *UE2FileViewer_setOnErrorHandler(UE2FileViewer *h, UE2FileViewer_ErrorHandler f, void *u);
UE2Error *UE2FileViewer_setOnZoomHandler(UE2FileViewer *h, UE2FileViewer_ZoomHandler f, void *u);
UE2Error *UE2FileViewer_setOnFlowModeHandler(UE2FileViewer *h, UE2FileViewer_FlowModeHandler f, void *u);
UE2Error *UE2FileViewer_setOnDocumentScrollHandler(UE2FileViewer *h, UE2FileViewer_DocumentScrollHandler f, void *u);
UE2Error *UE2FileViewer_setOnPanHandler(UE2FileViewer *h, UE2FileViewer_PanHandler f, void *u);
UE2Error *UE2FileViewer_setOnPanLimitsHandler(UE2FileViewer *h, UE2FileViewer_PanLimitsHandler f, void *u);
UE2Error *UE2FileViewer_setOnDocumentInfoHandler(UE2FileViewer *h, UE2FileViewer_DocumentInfoHandler f, void *u);
UE2Error *UE2FileViewer_setOnFocusInfoHandler(UE2FileViewer *h, UE2FileViewer_FocusInfoHandler f, void *u);
UE2Error *UE2FileViewer_setOnPageChangeHandler(UE2FileViewer *h, UE2FileViewer_PageChangeHandler f, void *u);
UE2Error *UE2FileViewer_setOnRefreshThumbnailHandler(UE2FileViewer *h, UE2FileViewer_RefreshThumbnailHandler f,
                                                     void *u);
UE2Error *UE2FileViewer_setOnSearchHandler(UE2FileViewer *h, UE2FileViewer_SearchHandler f, void *u);
UE2Error *UE2FileViewer_setOnDocPosChangedHandler(UE2FileViewer *h, UE2FileViewer_DocPosChangedHandler f, void *u);
UE2Error *UE2FileViewer_setOnHqRenderCompleteHandler(UE2FileViewer *h, UE2FileViewer_HqRenderCompleteHandler f,
                                                     void *u);
UE2Error *UE2FileViewer_setOnSelectionRegionHandler(UE2FileViewer *h, UE2FileViewer_SelectionRegionHandler f,
                                                    void *u);
UE2Error *UE2FileViewer_setOnDocAttributesChangedHandler(UE2FileViewer *h,
                                                         UE2FileViewer_DocAttributesChangedHandler f, void *u);
UE2Error *UE2FileViewer_setOnEditResultHandler(UE2FileViewer *h, UE2FileViewer_EditResultHandler f, void *u);
UE2Error *UE2FileViewer_setOnDocumentLayoutHandler(UE2FileViewer *h, UE2FileViewer_DocumentLayoutHandler f, void *u);
UE2Error *UE2FileViewer_setOnTransactionChangedHandler(UE2FileViewer *h, UE2FileViewer_TransactionChangedHandler f,
                                                       void *u);
UE2Error *UE2FileViewer_setOnSendHandler(UE2FileViewer *h, UE2FileViewer_SendHandler f, void *u);
UE2Error *UE2FileViewer_setOnPrintHandler(UE2FileViewer *h, UE2FileViewer_PrintHandler f, void *u);
UE2Error *UE2FileViewer_setOnPrintProgressHandler(UE2FileViewer *h, UE2FileViewer_PrintProgressHandler f, void *u);
UE2Error *UE2FileViewer_setOnPrinterFoundHandler(UE2FileViewer *h, UE2FileViewer_PrinterFoundHandler f, void *u);
UE2Error *UE2FileViewer_setOnSearchForPrintersHandler(UE2FileViewer *h, UE2FileViewer_SearchForPrintersHandler f,
                                                      void *u);

UE2Error *UE2FileViewer_setOnFocusHandler(UE2FileViewer *h, UE2Control_FocusHandler f, void *u);
UE2Error *UE2FileViewer_setOnMouseHandler(UE2FileViewer *h, UE2Control_MouseHandler f, void *u, uint32_t kinds);
UE2Error *UE2FileViewer_setOnGestureHandler(UE2FileViewer *h, UE2Control_GestureHandler f, void *u);
UE2Error *UE2FileViewer_setOnKeyHandler(UE2FileViewer *h, UE2Control_KeyHandler f, void *u);
UE2Error *UE2FileViewer_setOnRolloverHandler(UE2FileViewer *h, UE2Control_RolloverHandler f, void *u);
UE2Error *UE2FileViewer_setOnRolloutHandler(UE2FileViewer *h, UE2Control_RolloutHandler f, void *u);
UE2Error *UE2FileViewer_setOnDragHandler(UE2FileViewer *h, UE2Control_DragHandler f, void *u, uint32_t kinds);
UE2Error *UE2FileViewer_setOnDragOverHandler(UE2FileViewer *h, UE2Control_DragOverHandler f, void *u,
                                             uint32_t kinds);

/* ---- the common control calls under the file viewer's name -------------------------------------- */

UE2Error *UE2FileViewer_setPosition(UE2FileViewer *h, int32_t x, int32_t y);
UE2Error *UE2FileViewer_getPosition(UE2FileViewer *h, int32_t *x, int32_t *y);
UE2Error *UE2FileViewer_setDimensions(UE2FileViewer *h, int32_t width, int32_t height);
UE2Error *UE2FileViewer_getDimensions(UE2FileViewer *h, int32_t *width, int32_t *height);
UE2Error *UE2FileViewer_setScale(UE2FileViewer *h, int32_t xPercent, int32_t yPercent);
UE2Error *UE2FileViewer_getScale(UE2FileViewer *h, int32_t *xPercent, int32_t *yPercent);
UE2Error *UE2FileViewer_setRotation(UE2FileViewer *h, int32_t rotation);
UE2Error *UE2FileViewer_getRotation(UE2FileViewer *h, int16_t *out);
UE2Error *UE2FileViewer_setAlpha(UE2FileViewer *h, int32_t alpha);
UE2Error *UE2FileViewer_getAlpha(UE2FileViewer *h, uint8_t *out);
UE2Error *UE2FileViewer_setProperty(UE2FileViewer *h, uint32_t number, int32_t value);
UE2Error *UE2FileViewer_getProperty(UE2FileViewer *h, uint32_t number, int32_t *out);
UE2Error *UE2FileViewer_setPropertyInternal(UE2FileViewer *h, uint32_t number, int32_t value);
UE2Error *UE2FileViewer_getPropertyInternal(UE2FileViewer *h, uint32_t number, int32_t *out);
UE2Error *UE2FileViewer_setPropertyMatrix3d(UE2FileViewer *h, uint32_t number, const int32_t *matrix);
UE2Error *UE2FileViewer_getPropertyMatrix3d(UE2FileViewer *h, uint32_t number, int32_t *matrix);
UE2Error *UE2FileViewer_setOrigin(UE2FileViewer *h, int32_t x, int32_t y);
UE2Error *UE2FileViewer_getOrigin(UE2FileViewer *h, int32_t *x, int32_t *y);
// (x, y, width, height).
UE2Error *UE2FileViewer_getRenderBounds(UE2FileViewer *h, int32_t *x, int32_t *y, int32_t *width, int32_t *height);
UE2Error *UE2FileViewer_setVisible(UE2FileViewer *h, int32_t visible);
UE2Error *UE2FileViewer_getVisible(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_getDisplayed(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_setEnabled(UE2FileViewer *h, int32_t enabled);
UE2Error *UE2FileViewer_getEnabled(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_setFocus(UE2FileViewer *h);
UE2Error *UE2FileViewer_getFocus(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_setFlag(UE2FileViewer *h, int32_t index, int32_t on);
UE2Error *UE2FileViewer_getFlag(UE2FileViewer *h, int32_t index, int32_t *out);
UE2Error *UE2FileViewer_setData(UE2FileViewer *h, intptr_t data);
UE2Error *UE2FileViewer_getData(UE2FileViewer *h, intptr_t *out);
UE2Error *UE2FileViewer_setAcceleratorKey(UE2FileViewer *h, int32_t key);
UE2Error *UE2FileViewer_getAcceleratorKey(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_setFocusIndex(UE2FileViewer *h, int32_t index);
UE2Error *UE2FileViewer_getFocusIndex(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_setStyle(UE2FileViewer *h, const char *name);
UE2Error *UE2FileViewer_applyStyle(UE2FileViewer *h, const char *name);
UE2Error *UE2FileViewer_positionBelow(UE2FileViewer *h, UE2Control *other);
UE2Error *UE2FileViewer_positionAbove(UE2FileViewer *h, UE2Control *other);
UE2Error *UE2FileViewer_addConstraint(UE2FileViewer *h, int32_t property, int32_t value);
UE2Error *UE2FileViewer_addPercentageConstraint(UE2FileViewer *h, int32_t property, int32_t percent);
UE2Error *UE2FileViewer_removeConstraints(UE2FileViewer *h, int32_t property);
UE2Error *UE2FileViewer_setInteractionStyle(UE2FileViewer *h, int32_t style);
UE2Error *UE2FileViewer_getInteractionStyle(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_setDragSupport(UE2FileViewer *h, int32_t support);
UE2Error *UE2FileViewer_getDragSupport(UE2FileViewer *h, int32_t *out);
UE2Error *UE2FileViewer_addDragOverCandidate(UE2FileViewer *h, UE2Control *other);
UE2Error *UE2FileViewer_removeDragOverCandidate(UE2FileViewer *h, UE2Control *other);
UE2Error *UE2FileViewer_setKeyFilters(UE2FileViewer *h, ...);
UE2Error *UE2FileViewer_setBackground(UE2FileViewer *h, UE2Background *background);
UE2Error *UE2FileViewer_getBackground(UE2FileViewer *h, UE2Background **out);
UE2Error *UE2FileViewer_setBorder(UE2FileViewer *h, UE2Border *border);
UE2Error *UE2FileViewer_getBorder(UE2FileViewer *h, UE2Border **out);
UE2Error *UE2FileViewer_setMesh(UE2FileViewer *h, UE2Mesh *mesh);
UE2Error *UE2FileViewer_getMesh(UE2FileViewer *h, UE2Mesh **out);
UE2Error *UE2FileViewer_setBackgroundProperties(UE2FileViewer *h, ...);
UE2Error *UE2FileViewer_setBorderProperties(UE2FileViewer *h, ...);
UE2Error *UE2FileViewer_applyEffect(UE2FileViewer *h, void *effect);
UE2Error *UE2FileViewer_getImageSnapshot(UE2FileViewer *h, int32_t x, int32_t y, int32_t width, int32_t height,
                                         UE2Bitmap **out);
// With an already-started argument list.
UE2Error *UE2FileViewer_setKeyFiltersVarargs(UE2FileViewer *h, va_list list);
UE2Error *UE2FileViewer_setBackgroundPropertiesVarargs(UE2FileViewer *h, va_list list);
UE2Error *UE2FileViewer_setBorderPropertiesVarargs(UE2FileViewer *h, va_list list);
