// The file-viewer control interface class (see ctrl_fileviewer.h).
#include "ui/interfaces/ctrl_fileviewer.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/controls/document/fileviewer.h"

namespace {

// The slot functions take the base object type because IFvObj in the header is an alias of the
// same type, so they fit the table's pointer types without a cast. A mismatch in any other
// parameter fails to compile in IControlFileViewer_fill.
typedef IControlBaseClass B;

// The implementation of a live object, with the component lock asserted;
// null (nothing to call) for a null object or a missing implementation.
UIControl_FvSimple *fv(B *o) {
  // The null test comes before GetControlImpl, so a null object and an object with no
  // implementation leave by the same return.
  UIControl_Control *c = o != nullptr ? GetControlImpl(o) : nullptr;
  if (c == nullptr) return nullptr;
  // The lock is asserted only once there is an implementation to call. A call that ends in the
  // missing-object error, or in a plain return from a value or void slot, therefore asserts
  // nothing.
  Comp_mutexHeldAssert(o->base.context, 1);
  // The downcast relies on createFileViewer being the factory this class registers. An
  // implementation of another type attached to the object would be misread here.
  return (UIControl_FvSimple *)c;
}
// Tolerates a null object because the error helpers below also run when there is no object. The
// error is then created with a null context.
Kelda_Context *ctxOf(B *o) { return o != nullptr ? o->base.context : nullptr; }
// Code 0 becomes a null pointer, which is how the slots report success, so a caller tests the
// pointer and not a number. Every other code is wrapped in a new error object.
IErrorClass *error(B *o, int code) { return code != 0 ? IError_createError(ctxOf(o), code) : nullptr; }
// A null object and an object without an implementation get the same bad-argument error, so the
// caller cannot tell the two apart from the code.
IErrorClass *missing(B *o) { return IError_createError(ctxOf(o), Error_BadArgument); }

// Form R: out of memory only marks itself as ignorable. The caller makes the
// call first and passes its out-value afterwards: the order in which one
// call's arguments are evaluated is unspecified, so `value(get(&v), v)` may
// read v before get fills it.
int32_t value(int code, int32_t v) {
  // Only this one code has a side effect; other failures are dropped. The value is returned in
  // every case, so on failure the caller sees whatever the variable held before or during the
  // call.
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  return v;
}

// The clip's item, or null.
void *itemOf(IClipClass *clip) { return IClipClass_getObject(clip); }

// Form E. The macro declares c itself, and the call expression passed in names it, so a function
// can use the macro once and must not have its own c. The call appears once in the expansion and
// so runs once. The last statement has no semicolon, since the user of the macro supplies it.
#define FORM_E(call)                                                                                            \
  UIControl_FvSimple *c = fv(o);                                                                                \
  if (c == nullptr) return missing(o);                                                                          \
  return error(o, call)
// Form S. Null is returned whatever the call did, so it tells the caller only that an
// implementation was there, not that the operation took effect. The only error that can come back
// is the missing-object one.
#define FORM_S(call)                                                                                            \
  UIControl_FvSimple *c = fv(o);                                                                                \
  if (c == nullptr) return missing(o);                                                                          \
  call;                                                                                                         \
  return nullptr
// Form V. The expansion ends in an open if statement, so it has to be the last thing in its
// function: an else written after it would bind to the macro's if. Without an implementation the
// call is silently skipped.
#define FORM_V(call)                                                                                            \
  UIControl_FvSimple *c = fv(o);                                                                                \
  if (c != nullptr) call

/* ---- own slots ---- */

IErrorClass *openDocument(B *o, const char *name) { FORM_E(UIControl_FvSimple_loadDocument(c, name)); }
// Closing reports success even if the implementation could not close, unlike opening and saving,
// which pass the code on.
IErrorClass *closeDocument(B *o) { FORM_S(UIControl_FvSimple_closeDocument(c)); }
IErrorClass *saveDocument(B *o, const char *name) { FORM_E(UIControl_FvSimple_saveDocument(c, name)); }
// The control names the export's target in 16 bits: the 8-bit name is
// converted, never reinterpreted.
IErrorClass *exportDocument(B *o, const char *name) {
  // Written out instead of using FORM_E because the converted name must be freed between the call
  // and the return.
  UIControl_FvSimple *c = fv(o);
  if (c == nullptr) return missing(o);
  uint16_t *wide = nullptr;
  // A null name skips the conversion and leaves both wide and the error at 0, so the export still
  // runs and receives a null target.
  int err = name != nullptr ? Uconv_toUnicode(name, &wide, Uconv_Encoding_Utf8, ctxOf(o)) : 0;
  // Runs only if the conversion succeeded. Its result then replaces the conversion's 0, so one
  // variable carries whichever failure came first.
  if (err == 0) err = UIControl_FvSimple_exportDocument(c, wide);
  // Reached on both the success and the failure path. The converted name lives only until this
  // point, so it can be used during the export call but not after it.
  Pal_Mem_free(wide);
  return error(o, err);
}
// The implementation takes the name as an integer holding the address. Unlike in exportDocument
// the text is not converted, so the 8-bit string arrives as the caller gave it.
IErrorClass *sendDocument(B *o, const char *name) { FORM_E(UIControl_FvSimple_sendDocument(c, (intptr_t)name)); }
IErrorClass *exportAndSendDocument(B *o, const char *name) {
  FORM_E(UIControl_FvSimple_exportAndSendDocument(c, (intptr_t)name));
}
// The page list and the printer name both cross as integers holding addresses. The compiler
// therefore cannot notice if the two are swapped, and the order of the arguments has to be kept by
// hand.
IErrorClass *printDocument(B *o, const int32_t *pages, int32_t count, int32_t copies, const char *printer,
                           uint8_t colour, int32_t emulation, int32_t quality) {
  FORM_E(UIControl_FvSimple_printDocument(c, (intptr_t)pages, count, copies, (intptr_t)printer, colour, emulation,
                                          quality));
}
// The unnamed argument is there only because the slot's signature has it; its value has no effect.
IErrorClass *searchForPrinters(B *o, int32_t) { FORM_E(UIControl_FvSimple_searchForPrinters(c)); }
IErrorClass *setDocumentZoom(B *o, uint32_t zoom, int32_t x, int32_t y, int32_t phase, int32_t profile,
                             int32_t duration) {
  FORM_S(UIControl_FvSimple_setZoom(c, zoom, x, y, phase, profile, duration));
}
IErrorClass *requestDocumentZoom(B *o) { FORM_S(UIControl_FvSimple_requestZoomEnd(c)); }
// The implementation's return value is explicitly discarded, so a position that was not applied as
// asked still yields null here.
IErrorClass *setDocumentPosition(B *o, int32_t x, int32_t y) { FORM_S((void)UIControl_FvSimple_setPan(c, x, y)); }
IErrorClass *getCurrentPagePosition(B *o, int32_t *x, int32_t *y, int32_t *w, int32_t *h) {
  FORM_E(UIControl_FvSimple_getCurrentPagePosition(c, x, y, w, h));
}
IErrorClass *requestDocumentPosition(B *o) { FORM_S(UIControl_FvSimple_requestPanEnd(c)); }
IErrorClass *setFlowMode(B *o, int32_t mode) { FORM_S(UIControl_FvSimple_setFlowMode(c, mode)); }
IErrorClass *requestFlowMode(B *o) { FORM_S((void)UIControl_FvSimple_requestFlowMode(c)); }
IErrorClass *getPageDimensions(B *o, int32_t page, int32_t scaling, int32_t *w, int32_t *h) {
  FORM_E(UIControl_FvSimple_getPageDimensions(c, page, scaling, w, h));
}
IErrorClass *setDocumentPage(B *o, int32_t page) { FORM_E(UIControl_FvSimple_setPage(c, page)); }
IErrorClass *setDocumentPageFromSource(B *o, int32_t source, int32_t page) {
  FORM_E(UIControl_FvSimple_setPageFromSource(c, source, page));
}
IErrorClass *setFlowModeTextSize(B *o, int32_t size) { FORM_S(UIControl_FvSimple_setFlowModeTextSize(c, size)); }
IErrorClass *panDocumentPosition(B *o, int32_t position, int32_t kind) {
  FORM_S(UIControl_FvSimple_panDocumentPosition(c, position, kind));
}
IErrorClass *panDocumentBy(B *o, int32_t dx, int32_t dy, int32_t kind) {
  FORM_S(UIControl_FvSimple_panDocumentBy(c, dx, dy, kind));
}
IErrorClass *panToAnchor(B *o, const char *anchor) { FORM_S(UIControl_FvSimple_panToAnchor(c, anchor)); }
// This slot and setSelectionPoint return nothing, so a missing implementation goes unnoticed by
// the caller, while the selection slots that follow report it as an error.
void requestSelectionRegion(B *o) { FORM_V(UIControl_FvSimple_requestSelectionRegion(c)); }
void setSelectionPoint(B *o, int32_t kind, int32_t x, int32_t y) {
  FORM_V(UIControl_FvSimple_setSelectionPoint(c, kind, x, y));
}
IErrorClass *setSelectionPosition(B *o, int32_t x, int32_t y) {
  FORM_E(UIControl_FvSimple_setSelectionPosition(c, x, y));
}
IErrorClass *setSelectionDimensions(B *o, int32_t w, int32_t h) {
  FORM_E(UIControl_FvSimple_setSelectionDimensions(c, w, h));
}
IErrorClass *setSelectionBounds(B *o, int32_t x, int32_t y, int32_t w, int32_t h) {
  FORM_E(UIControl_FvSimple_setSelectionBounds(c, x, y, w, h));
}
IErrorClass *cancelSelection(B *o) { FORM_E(UIControl_FvSimple_cancelSelection(c)); }
// Only the clip's item is handed over, and it is borrowed: the clip object goes on owning it. A
// null clip does not stop the call here; the implementation is called with a null item.
IErrorClass *copyClip(B *o, IClipClass *clip, int32_t flags) {
  FORM_E(UIControl_FvSimple_copyClip(c, itemOf(clip), flags));
}
IErrorClass *setClipText(B *o, IClipClass *clip, const char *text) {
  FORM_E(UIControl_FvSimple_setClipText(c, itemOf(clip), text));
}
IErrorClass *pasteClip(B *o, IClipClass *clip, int32_t mode, int32_t x, int32_t y, intptr_t *result) {
  FORM_E(UIControl_FvSimple_pasteClip(c, itemOf(clip), mode, x, y, result));
}
IErrorClass *insertImage(B *o, const char *name) { FORM_E(UIControl_FvSimple_insertImage(c, name)); }
// The implementation does not use the clip.
IErrorClass *removeDraggedSelection(B *o, IClipClass *) { FORM_E(UIControl_FvSimple_removeDraggedSelection(c)); }
IErrorClass *searchStart(B *o, const char *text, int32_t option, int32_t a, int32_t b) {
  FORM_E(UIControl_FvSimple_searchStart(c, text, option, a, b));
}
IErrorClass *searchStartList(B *o, const char *text, int32_t option, int32_t a, int32_t b, int32_t list,
                             int32_t before, int32_t after) {
  FORM_E(UIControl_FvSimple_searchStartList(c, text, option, a, b, list, before, after));
}
// The stepping, cancelling and snapping calls of a search return nothing, whereas searchStart and
// searchStartList report errors. A caller learns of a failed search only from the starting call or
// from events.
void searchForward(B *o) { FORM_V(UIControl_FvSimple_searchForward(c)); }
void searchBackward(B *o) { FORM_V(UIControl_FvSimple_searchBackward(c)); }
// The number the caller passes is dropped and the implementation is called without one, so
// searchGotoPage(o, 3) and searchGotoPage(o, 7) do the same thing.
void searchGotoPage(B *o, int32_t) { FORM_V(UIControl_FvSimple_searchGotoPage(c)); }
void searchCancel(B *o) { FORM_V(UIControl_FvSimple_searchCancel(c)); }
void searchSnapToResultId(B *o, int32_t id) { FORM_V(UIControl_FvSimple_searchSnapToResultId(c, id)); }
void panToSelection(B *o, int32_t flag) { FORM_V((void)UIControl_FvSimple_panToSelection(c, flag)); }
IErrorClass *setAutoGesture(B *o, int32_t mode) { FORM_E(UIControl_FvSimple_setAutoGesture(c, mode)); }
// There is no room for an error in the result: 1 is the answer without an implementation, and 0 is
// the answer if the implementation fails before writing the mode. Neither can be told from a real
// mode of the same value.
int32_t getAutoGesture(B *o) {
  UIControl_FvSimple *c = fv(o);
  if (c == nullptr) return 1;
  int32_t mode = 0;
  const int rc = UIControl_FvSimple_getAutoGesture(c, &mode);
  return value(rc, mode);
}
int32_t getTouchCount(B *o) {
  UIControl_FvSimple *c = fv(o);
  if (c == nullptr) return 1;
  // Starting at 0 keeps the result defined when the call fails without writing it.
  int32_t count = 0;
  const int rc = UIControl_FvSimple_getTouchCount(c, &count);
  return value(rc, count);
}
IErrorClass *setZoomCentre(B *o, int32_t x, int32_t y) { FORM_E(UIControl_FvSimple_setZoomCentre(c, x, y)); }
uint32_t getDocumentItemTypeAtPosition(B *o, int32_t x, int32_t y, int32_t distance) {
  UIControl_FvSimple *c = fv(o);
  if (c == nullptr) return 1;
  uint32_t kind = 0;
  const int rc = UIControl_FvSimple_getDocObjectAtPosition(c, x, y, distance, &kind);
  // The casts to signed and back only let the value pass through the shared helper and keep all 32
  // bits: a kind of 0x80000000 is negative inside value and comes out as 0x80000000 again.
  return (uint32_t)value(rc, (int32_t)kind);
}
IErrorClass *setInsertionPoint(B *o, int32_t x, int32_t y) { FORM_E(UIControl_FvSimple_setInsertionPoint(c, x, y)); }
IErrorClass *setSelectionStyle(B *o, const char *style) { FORM_E(UIControl_FvSimple_setSelectionStyle(c, style)); }
IErrorClass *getSelectionStyle(B *o, char **style) { FORM_E(UIControl_FvSimple_getSelectionStyle(c, style)); }
IErrorClass *setSelectionText(B *o, const char *text) { FORM_E(UIControl_FvSimple_setSelectionText(c, text)); }
IErrorClass *getSelectionText(B *o, char **text) { FORM_E(UIControl_FvSimple_getSelectionText(c, text)); }
// Does not go through fv, so it neither looks for an implementation nor asserts the lock. An
// object whose implementation is missing still gets the not-available error; only a null object
// gets the bad-argument one.
IErrorClass *notAvailable(B *o) {
  return o == nullptr ? missing(o) : IError_createError(ctxOf(o), IControlFileViewer_NotAvailable);
}
IErrorClass *setSelectionCellFormat(B *o, const char *format) {
  FORM_E(UIControl_FvSimple_setSelectionCellFormat(c, format));
}
IErrorClass *getSelectionCellFormat(B *o, char **format) {
  FORM_E(UIControl_FvSimple_getSelectionCellFormat(c, format));
}
IErrorClass *tableDeleteRowColumn(B *o, int32_t kind) { FORM_E(UIControl_FvSimple_tableDeleteRowColumn(c, kind)); }
IErrorClass *tableInsertRowColumn(B *o, int32_t kind) { FORM_E(UIControl_FvSimple_tableInsertRowColumn(c, kind)); }
// The implementation reads the size through its address.
IErrorClass *tableSetRowSize(B *o, int32_t size) { FORM_E(UIControl_FvSimple_tableSetRowSize(c, &size)); }
IErrorClass *tableGetRowSize(B *o, int32_t *size) { FORM_E(UIControl_FvSimple_tableGetRowSize(c, size)); }
// As with the row size, the address passed is that of this function's own parameter, so it is
// valid only until the call returns.
IErrorClass *tableSetColumnSize(B *o, int32_t size) { FORM_E(UIControl_FvSimple_tableSetColumnSize(c, &size)); }
IErrorClass *tableGetColumnSize(B *o, int32_t *size) { FORM_E(UIControl_FvSimple_tableGetColumnSize(c, size)); }
IErrorClass *tableMergeSelectedCells(B *o) { FORM_E(UIControl_FvSimple_tableMergeSelectedCells(c)); }
IErrorClass *tableUnmergeSelectedCells(B *o) { FORM_E(UIControl_FvSimple_tableUnmergeSelectedCells(c)); }
IErrorClass *editPage(B *o, int32_t kind) { FORM_E(UIControl_FvSimple_editPage(c, kind)); }
IErrorClass *movePage(B *o, int32_t from, int32_t to) { FORM_E(UIControl_FvSimple_movePage(c, from, to)); }
IErrorClass *duplicatePage(B *o, int32_t page, int32_t at) { FORM_E(UIControl_FvSimple_duplicatePage(c, page, at)); }
IErrorClass *deletePage(B *o, int32_t page) { FORM_E(UIControl_FvSimple_deletePage(c, page)); }
IErrorClass *addPage(B *o, int32_t at) { FORM_E(UIControl_FvSimple_addPage(c, at)); }
IErrorClass *undoOperation(B *o) { FORM_E(UIControl_FvSimple_undoOperation(c)); }
IErrorClass *getNumberOfUndoOperations(B *o, int32_t *count) {
  FORM_E(UIControl_FvSimple_getNumberOfUndoOperations(c, count));
}
IErrorClass *redoOperation(B *o) { FORM_E(UIControl_FvSimple_redoOperation(c)); }
IErrorClass *getNumberOfRedoOperations(B *o, int32_t *count) {
  FORM_E(UIControl_FvSimple_getNumberOfRedoOperations(c, count));
}
IErrorClass *setFocusableRectangle(B *o, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  FORM_E(UIControl_FvSimple_setFocusableRectangle(c, x0, y0, x1, y1));
}
IErrorClass *setReservedRectangle(B *o, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  FORM_E(UIControl_FvSimple_setReservedRectangle(c, x0, y0, x1, y1));
}
IErrorClass *enforceFocusableRectangle(B *o, int32_t on) {
  FORM_E(UIControl_FvSimple_enforceFocusableRectangle(c, on));
}
IErrorClass *setDocAttribute(B *o, int32_t attribute, int32_t v) {
  FORM_E(UIControl_FvSimple_setDocAttribute(c, attribute, v));
}
IErrorClass *getDocAttribute(B *o, int32_t attribute, int32_t *v) {
  FORM_E(UIControl_FvSimple_getDocAttribute(c, attribute, v));
}
IErrorClass *getDocFileType(B *o, int32_t *type) { FORM_E(UIControl_FvSimple_getDocFileType(c, type)); }
IErrorClass *insertAutoshapeAtPosition(B *o, const char *kind, const char *argument, int32_t x, int32_t y) {
  FORM_E(UIControl_FvSimple_insertAutoshapeAtPosition(c, kind, argument, x, y));
}
// The name comes back as a text pointer stored in the caller's integer, which is why the address
// is cast to char **. This needs intptr_t to be as wide as a pointer.
IErrorClass *getSingleViewState(B *o, int32_t index, intptr_t *name, int32_t *v1, int32_t *v2, int32_t *v3,
                                int32_t *v4, int32_t *v5, int32_t *v6) {
  FORM_E(UIControl_FvSimple_getSingleViewState(c, index, (char **)name, v1, v2, v3, v4, v5, v6));
}
// Takes the name in the same integer form that getSingleViewState gives it, so a state that was
// read can be passed back without a cast by the caller.
IErrorClass *setSingleViewState(B *o, int32_t index, intptr_t name, int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                                int32_t v5, int32_t v6) {
  FORM_E(UIControl_FvSimple_setSingleViewState(c, index, (const char *)name, v1, v2, v3, v4, v5, v6));
}
// Without an implementation the function returns before touching the outputs, so they keep what
// they held. A caller should set them beforehand if it needs to notice that case.
void getActiveArea(B *o, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1) {
  UIControl_FvSimple *c = fv(o);
  if (c == nullptr) return;
  // The implementation fills one array while the slot has four separate outputs. The zeros matter
  // because the result code is ignored: a call that fails without writing gives the empty area 0,
  // 0, 0, 0.
  int32_t area[4] = {0, 0, 0, 0};
  (void)UIControl_FvSimple_getActiveArea(c, area);
  // Each output is optional by itself. An area of {10, 20, 300, 400} with a null y0 still sets x0
  // to 10, x1 to 300 and y1 to 400.
  if (x0 != nullptr) *x0 = area[0];
  if (y0 != nullptr) *y0 = area[1];
  if (x1 != nullptr) *x1 = area[2];
  if (y1 != nullptr) *y1 = area[3];
}
IErrorClass *getPageTransition(B *o, int32_t section, char **text) {
  FORM_E(UIControl_FvSimple_getPageTransition(c, section, text));
}
// No count of open transactions is kept at this level. Starting, stopping and cancelling go
// straight to the implementation, which decides what an unpaired call means.
IErrorClass *startTransaction(B *o) { FORM_E(UIControl_FvSimple_startTransaction(c)); }
IErrorClass *stopTransaction(B *o) { FORM_E(UIControl_FvSimple_stopTransaction(c)); }
IErrorClass *cancelTransaction(B *o) { FORM_E(UIControl_FvSimple_cancelTransaction(c)); }

// The factory given to the base class through the class information. It makes the opposite cast to
// the one in fv, and the two must name the same implementation type.
int createFileViewer(UIControlContext *context, UIControl_Control **out) {
  UIControl_FvSimple *c = nullptr;
  // The out-value is stored whatever the code is. Since c starts as null, a creation that fails
  // without setting it hands back null and not an undefined pointer.
  int code = UIControl_FvSimple_create(context, &c);
  *out = (UIControl_Control *)c;
  return code;
}

// Passes its arguments unchanged to the panel's loader. IControlFileViewer_fill puts it over the
// entry that the panel's template left in the loadUiModel slot.
IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlPanelClass_loadUiModel(o, m, n, t);
}

} // namespace

// Fills the whole table in two layers, inherited slots first and then the document slots. The
// memory must hold a full IControlFileViewer_Methods, 189 pointers. Because the table is shared
// and refilled on each construction, the entries written must not depend on the object being
// built.
void IControlFileViewer_fill(void *table) {
  IControlFileViewer_Methods *t = (IControlFileViewer_Methods *)table;
  // The template has to run before the assignments below, which replace some entries of the panel
  // part; run afterwards, it could put the panel's own handlers back. This class's query function
  // goes in with it.
  IControlPanel_fillTemplate(&t->panel, IControlFileViewerClass_queryInterface);
  t->panel.interactive.common.registerEventHandler = IControlFileViewerClass_registerEventHandler;
  t->panel.interactive.common.deregisterEventHandler = IControlFileViewerClass_deregisterEventHandler;
  t->panel.interactive.common.loadUiModel = loadSlot;
  // From here on there is one assignment for each slot from 103 to 188, 86 in all. Assignment is
  // by name, so the order of these lines is free, but a slot added to the structure must also be
  // added here, since nothing checks that every slot was set.
  t->openDocument = openDocument;
  t->closeDocument = closeDocument;
  t->saveDocument = saveDocument;
  t->exportDocument = exportDocument;
  t->sendDocument = sendDocument;
  t->exportAndSendDocument = exportAndSendDocument;
  t->printDocument = printDocument;
  t->searchForPrinters = searchForPrinters;
  t->setDocumentZoom = setDocumentZoom;
  t->requestDocumentZoom = requestDocumentZoom;
  t->setDocumentPosition = setDocumentPosition;
  t->getCurrentPagePosition = getCurrentPagePosition;
  t->requestDocumentPosition = requestDocumentPosition;
  t->setFlowMode = setFlowMode;
  t->requestFlowMode = requestFlowMode;
  t->getPageDimensions = getPageDimensions;
  t->setDocumentPage = setDocumentPage;
  t->setDocumentPageFromSource = setDocumentPageFromSource;
  t->setFlowModeTextSize = setFlowModeTextSize;
  t->panDocumentPosition = panDocumentPosition;
  t->panDocumentBy = panDocumentBy;
  t->panToAnchor = panToAnchor;
  t->requestSelectionRegion = requestSelectionRegion;
  t->setSelectionPoint = setSelectionPoint;
  t->setSelectionPosition = setSelectionPosition;
  t->setSelectionDimensions = setSelectionDimensions;
  t->setSelectionBounds = setSelectionBounds;
  t->cancelSelection = cancelSelection;
  t->copyClip = copyClip;
  t->setClipText = setClipText;
  t->pasteClip = pasteClip;
  t->insertImage = insertImage;
  t->removeDraggedSelection = removeDraggedSelection;
  t->searchStart = searchStart;
  t->searchStartList = searchStartList;
  t->searchForward = searchForward;
  t->searchBackward = searchBackward;
  t->searchGotoPage = searchGotoPage;
  t->searchCancel = searchCancel;
  t->searchSnapToResultId = searchSnapToResultId;
  t->panToSelection = panToSelection;
  t->setAutoGesture = setAutoGesture;
  t->getAutoGesture = getAutoGesture;
  t->getTouchCount = getTouchCount;
  t->setZoomCentre = setZoomCentre;
  t->getDocumentItemTypeAtPosition = getDocumentItemTypeAtPosition;
  t->setInsertionPoint = setInsertionPoint;
  t->setSelectionStyle = setSelectionStyle;
  t->getSelectionStyle = getSelectionStyle;
  t->setSelectionText = setSelectionText;
  t->getSelectionText = getSelectionText;
  // These two slots stay in the table so that the later ones keep their numbers,
  // getSelectionCellFormat at 157 for example. Both share the function that reports the operation
  // as not available.
  t->getSelectionDescriptor = notAvailable;
  t->getSelectionInsertionIndex = notAvailable;
  t->setSelectionCellFormat = setSelectionCellFormat;
  t->getSelectionCellFormat = getSelectionCellFormat;
  t->tableDeleteRowColumn = tableDeleteRowColumn;
  t->tableInsertRowColumn = tableInsertRowColumn;
  t->tableSetRowSize = tableSetRowSize;
  t->tableGetRowSize = tableGetRowSize;
  t->tableSetColumnSize = tableSetColumnSize;
  t->tableGetColumnSize = tableGetColumnSize;
  t->tableMergeSelectedCells = tableMergeSelectedCells;
  t->tableUnmergeSelectedCells = tableUnmergeSelectedCells;
  t->editPage = editPage;
  t->movePage = movePage;
  t->duplicatePage = duplicatePage;
  t->deletePage = deletePage;
  t->addPage = addPage;
  t->undoOperation = undoOperation;
  t->getNumberOfUndoOperations = getNumberOfUndoOperations;
  t->redoOperation = redoOperation;
  t->getNumberOfRedoOperations = getNumberOfRedoOperations;
  t->setFocusableRectangle = setFocusableRectangle;
  t->setReservedRectangle = setReservedRectangle;
  t->enforceFocusableRectangle = enforceFocusableRectangle;
  t->setDocAttribute = setDocAttribute;
  t->getDocAttribute = getDocAttribute;
  t->getDocFileType = getDocFileType;
  t->insertAutoshapeAtPosition = insertAutoshapeAtPosition;
  t->getSingleViewState = getSingleViewState;
  t->setSingleViewState = setSingleViewState;
  t->getActiveArea = getActiveArea;
  t->getPageTransition = getPageTransition;
  t->startTransaction = startTransaction;
  t->stopTransaction = stopTransaction;
  t->cancelTransaction = cancelTransaction;
}

/* ---- construction ------------------------------------------------------------------------- */

IUnknownBaseClass *IControlFileViewerClass_new(Kelda_Context *ctx) {
  // The entries are positional, so their order must follow the structure. The slot count and the
  // table size describe the same table, and the header's static_assert keeps them in step: with
  // 8-byte pointers, 189 slots are 1512 bytes.
  IControlBase_ClassInfo info = {IControlFileViewerClass_ID,
                                 IControlFileViewer_SlotCount,
                                 sizeof(IControlFileViewer_Methods),
                                 sizeof(IControlFileViewerClass),
                                 IControlFileViewer_fill,
                                 11,
                                 IControlPanelClass_destructor,
                                 IControlFileViewerClass_initialise,
                                 createFileViewer};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  if (o == nullptr) return nullptr;
  // Construction has two stages. If the second one fails the object already exists, so it is given
  // up through release, and the caller gets null with nothing left to clean up.
  if (!IControlBaseClass_baseConstructor(o)) {
    IUnknownBaseClass_release(&o->base);
    return nullptr;
  }
  return &o->base;
}

// The null check is made here because the error must then be created without a context. With an
// object present, the panel's initialise does all the work and its result is returned as it is.
IErrorClass *IControlFileViewerClass_initialise(B *self, const char *name, intptr_t argument, UiModel *model) {
  if (self == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return IControlPanelClass_initialise(self, name, argument, model);
}

// Names the two classes this object answers for at this level and leaves the matching to the base
// class. The count passed must agree with the array, so adding an id means changing both.
IUnknownBaseClass *IControlFileViewerClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlFileViewerClass_ID, IControlPanelClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}

/* ---- events ------------------------------------------------------------------------------- */

IErrorClass *IControlFileViewerClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *client) {
  // The caller's class argument is ignored and this class's own event class is used instead. The
  // callback registered here is the one that turns raw events into calls on the client's event
  // table.
  return IControlBaseClass_registerEventHandlerCommon(self, IControlFileViewer_EventClass, maskLow, maskHigh, client,
                                                      IControlFileViewerClass_onEventhandler);
}

// Uses the same fixed event class as the registration, since a different one would not describe
// the same handler. The callback is not needed to remove it.
IErrorClass *IControlFileViewerClass_deregisterEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(self, IControlFileViewer_EventClass, maskLow, maskHigh,
                                                        client);
}

// Called with one registration's record for an event of the control. It answers with its own fixed
// 1 or 0; what the client's functions return is ignored.
uint32_t IControlFileViewerClass_onEventhandler(void *recordData, UIControl_Control *source,
                                                const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr) return 0;
  B *o = r->control;
  // The order matters: the object is tested before its method table is used. A disabled control
  // delivers nothing at all, so document events such as loading or errors are dropped along with
  // input.
  if (o == nullptr || !IControlBase_methods(o)->getEnabled(o) || r->handler == nullptr) return 0;
  // A nonzero type marks an event that is not one of the document events, so the panel's delivery
  // handles it with the same record.
  if (event->type != 0) return IControlPanelClass_onEventhandler(recordData, source, event);
  IFvClient *c = r->handler;
  // Nothing here checks the client's table, so a registered client must really have the 38-slot
  // document event layout.
  const IControlFileViewerEvent_Methods *m = (const IControlFileViewerEvent_Methods *)c->methodTable;
  const intptr_t *d = event->data;
  // Each case is a single bit compared as a whole value, so an event carries exactly one. A value
  // with two bits set, such as 0x3, matches no case and goes to the panel. The sender must fill as
  // many data entries as the case reads, up to twelve for the selection region.
  switch (event->sub) {
  case 0x1: m->onDocumentLoading(c, d[0]); return 1;
  case 0x2: m->onDocumentLoaded(c, d[0]); return 1;
  case 0x4: m->onDocumentProgress(c, d[0], d[1], d[2]); return 1;
  case 0x8: m->onDocumentClosed(c); return 1;
  // The error object carries the engine's code of the failure, or out of
  // memory when only that cause is known.
  case 0x10: m->onError(c, d[0], IError_createError(o->base.context, d[2] != 0 ? (int)d[2] : (int)d[1])); return 1;
  case 0x20: m->onZoom(c, d[0], d[1], d[2], d[3]); return 1;
  case 0x40: m->onFlowMode(c, d[0]); return 1;
  case 0x80: m->onDocumentScroll(c, d[0]); return 1;
  // The event's values are pointer-sized while the client expects four 32-bit numbers in a row, so
  // they are narrowed into a local array first. The fifth value, the phase, is passed separately.
  case 0x100: {
    int32_t rectangle[4] = {(int32_t)d[0], (int32_t)d[1], (int32_t)d[2], (int32_t)d[3]};
    m->onPan(c, rectangle, d[4]);
    return 1;
  }
  case 0x200: m->onPanLimits(c, d[0]); return 1;
  case 0x400: m->onDocumentInfo(c, d[0], d[1], d[2]); return 1;
  // Swallowed here: no client function is called, and unlike an unknown value it does not reach
  // the panel either.
  case 0x800: return 0;
  case 0x1000: m->onFocusInfo(c, d[0], d[1], d[2], d[3], d[4]); return 1;
  case 0x2000: m->onPageChange(c, d[0], d[1]); return 1;
  case 0x4000: m->onRefreshThumbnail(c, d[0]); return 1;
  case 0x8000: m->onSearch(c, d[0], d[1], d[2], d[3], d[4], d[5], d[6]); return 1;
  case 0x10000: m->onDocPosChanged(c); return 1;
  case 0x20000: m->onHqRenderComplete(c); return 1;
  // The client is called, yet the answer is 0, as it is for the attribute change below. The other
  // delivered document events answer 1.
  case 0x40000:
    m->onSelectionRegion(c, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return 0;
  // Repeated values are filtered for each registration. Starting from 0, the sequence 0, 5, 5, 7,
  // 5 reaches the client as 5, 7, 5: the first 0 equals the starting value and the second 5 equals
  // the last one delivered.
  case 0x80000: {
    if (d[0] != r->lastDocAttributes) {
      // Stored before the client is called, so an event with the same value that arrives during
      // the call is already filtered out, and the record is not touched again once the client has
      // run.
      r->lastDocAttributes = d[0];
      m->onDocAttributesChanged(c, d[0]);
    }
    return 0;
  }
  case 0x100000: m->onEditResult(c, d[0]); return 1;
  case 0x200000: m->onDocumentLayout(c, d[0]); return 1;
  case 0x400000: m->onTransactionChanged(c, d[0], d[1]); return 1;
  case 0x800000: m->onSend(c, d[0], d[1]); return 1;
  case 0x1000000: m->onPrint(c, d[0], d[1]); return 1;
  case 0x2000000: m->onPrintProgress(c, d[0], d[1]); return 1;
  // The colour flag is cut to its low byte, so only values from 0 to 255 arrive intact.
  case 0x4000000: m->onPrinterFound(c, d[0], d[1], d[2], d[3], (uint8_t)d[4]); return 1;
  case 0x8000000: m->onSearchForPrinters(c, d[0]); return 1;
  // A document-type event with an unknown bit is offered to the panel, whose answer becomes the
  // result.
  default: return IControlPanelClass_onEventhandler(recordData, source, event);
  }
}
