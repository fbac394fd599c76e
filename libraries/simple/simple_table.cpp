// The library's function table for the file-viewer control: the control
// calls the library through it, or through a test's fake stored in the
// engine context in its place.
#include <stddef.h>

#include "libraries/simple/simple_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/simple/simple_slot.h"
#include "libraries/strings/codepages/uconv.h"

// Adapts the library's entries to the signatures the control expects and hands out the table that
// lists them. An entry whose signature already fits goes into Table directly. The others go
// through small wrappers that turn an unused result into a 0, refuse a null handle, or convert
// argument words, names, boxes and view-state records on the way in or out. The wrappers keep no
// state and Table is constant, so the one thing that varies is the pointer in the engine context's
// Simple_Slot. SimpleLib_functionsFor reads that pointer at each call, so a caller that keeps an
// earlier answer does not notice a later change.
static_assert(sizeof(SimpleLib_DocViewHost) == sizeof(CommonDispman_SharedConfig) &&
                  offsetof(SimpleLib_DocViewHost, displayClient) == offsetof(CommonDispman_SharedConfig, manager) &&
                  offsetof(SimpleLib_DocViewHost, lockingBase) == offsetof(CommonDispman_SharedConfig, lock),
              "the embedder's record is the facade's shared configuration");

namespace {

// Returns from the function that uses it, so it belongs before anything that would need undoing,
// such as an allocation or a lock, and only in functions whose result is an error code.
#define HANDLE(h) \
  if ((h) == nullptr) return Error_MissingArgument

// As in the other wrappers that end in a plain 0, the result says only that the handle was not
// null. Nothing about what the library did with the call comes back this way.
int setEventHandler(SimpleLib *h, SimpleLib_EventFn fn, void *userData, const int *heldBack) {
  HANDLE(h);
  SimpleLib_setEventHandler(h, fn, userData, heldBack);
  return 0;
}
void displayConfigEnableShared(void *record) {
  SimpleApp_DisplayConfig_enableShared((SimpleApp_DisplayConfig *)record);
}
int closeDocument(SimpleLib *h, void *view) {
  HANDLE(h);
  SimpleLib_closeDocument(h, view);
  return 0;
}
// The target arrives untyped and is read as an 8-bit name, while the export below takes 16-bit
// text. The cast hides a mix-up of the two from the compiler.
int saveDocumentEntry(SimpleLib *h, const void *target) {
  return SimpleLib_saveDocument(h, (const char *)target, 0, 0);
}
// The control names the export's target in 16 bits.
int exportDocumentEntry(SimpleLib *h, const uint16_t *target) {
  // A null handle goes on to the library before any conversion, so the error for it is the
  // library's own and no name is allocated.
  if (h == nullptr) return SimpleLib_exportDocument(h, nullptr);
  char *name = nullptr;
  // A null target is not an error here: name stays null, err stays 0 and the library is still
  // called, with a null name. A failed conversion skips the call and its error is returned.
  int err = target != nullptr ? Uconv_fromUnicode(target, &name, Uconv_Encoding_Utf8, nullptr) : 0;
  if (err == 0) err = SimpleLib_exportDocument(h, name);
  // Reached on success and failure alike. The converted name lives only until the export call has
  // returned.
  Pal_Mem_free(name);
  return err;
}
// Both take the 8-bit file name as the argument word.
int sendDocumentEntry(SimpleLib *h, intptr_t name) { return SimpleLib_sendDocument(h, name, 0); }
int exportAndSendDocumentEntry(SimpleLib *h, intptr_t name) {
  return SimpleLib_exportAndSendDocument(h, (const char *)name, 0);
}
// The arguments come as whole words and are narrowed here: byteOption keeps its low eight bits, so
// 0x101 arrives as 1, and count is cut to an int.
int printDocument(SimpleLib *h, intptr_t pages, intptr_t count, intptr_t options, intptr_t name, intptr_t byteOption,
                  intptr_t value1, intptr_t value2) {
  return SimpleLib_printDocument(h, (const int32_t *)pages, (int)count, options, (const char *)name,
                                 (uint8_t)byteOption, value1, value2);
}
int stopTransaction(SimpleLib *h, void *view) {
  HANDLE(h);
  SimpleLib_stopTransaction(h, view);
  return 0;
}
int cancelTransaction(SimpleLib *h, void *view) {
  HANDLE(h);
  SimpleLib_cancelTransaction(h, view);
  return 0;
}
// The control's view-state record and the view-state feature's hold the
// same name and values in different orders: the control's values are flow
// mode, zoom, page, x and y scroll, reflow width. The record passes to the
// library on success.
int setSingleViewState(SimpleLib *h, int index, SimpleLib_ViewState *state) {
  HANDLE(h);
  if (state == nullptr) return Error_BadArgument;
  // The new record takes over the name pointer, not a copy of the text, so until one shell is
  // freed two records point at the same name. The frees below depend on which of them ends up as
  // its owner.
  auto *s = (SimpleViewState *)Pal_Mem_calloc(1, sizeof(SimpleViewState));
  if (s == nullptr) return Error_OutOfMemory;
  *s = {state->name, state->values[0], state->values[1], state->values[2],
        state->values[3], state->values[4], state->values[5]};
  int err;
  {
    // This calls the AppSimple_ function directly, so it takes the entry lock itself. The inner
    // block releases the lock before either record is freed.
    SimpleLib_EntryLock guard(h);
    err = AppSimple_setSingleViewState(h, index, s);
  }
  if (err != 0) {
    // On failure only the new shell goes. The caller's record and the name in it are untouched and
    // still belong to the caller, so the name must not be freed here.
    Pal_Mem_free(s);
    return err;
  }
  // On success only the caller's shell is freed, because its name now lives on in the record the
  // library took. The caller must not use state again.
  Pal_Mem_free(state);
  return 0;
}
int getSingleViewState(SimpleLib *h, int, SimpleLib_ViewState **state) {
  // Cleared before the handle is checked, so the caller finds null after every failure, a null
  // handle included.
  if (state != nullptr) *state = nullptr;
  HANDLE(h);
  if (state == nullptr) return Error_BadArgument;
  void *record = nullptr;
  SimpleLib_getSingleViewState(h, &record);
  auto *s = (SimpleViewState *)record;
  // No document, or one without its view yet (a document read again after
  // a save, say): nothing to capture.
  if (s == nullptr) return Error_NotFound;
  auto *out = (SimpleLib_ViewState *)Pal_Mem_calloc(1, sizeof(SimpleLib_ViewState));
  if (out == nullptr) {
    // The conversion has not happened yet, so the captured record still owns its name. It goes
    // through the view-state feature's own release function and not through a plain free of the
    // shell.
    AppSimple_freeViewState(h, s);
    return Error_OutOfMemory;
  }
  *out = {s->url, {s->flowMode, s->zoom, s->page, s->scrollX, s->scrollY, s->reflowWidth}};
  // Only the shell is freed: its url pointer has just moved into out, which the caller now owns.
  Pal_Mem_free(s);
  *state = out;
  return 0;
}
int positionChanged(SimpleLib *h, intptr_t word) {
  HANDLE(h);
  SimpleLib_positionChanged(h, word);
  return 0;
}
// Unlike the wrappers that end in 0, this one and resizeEnd pass the library's own result back.
int resizeStart(SimpleLib *h, Kelda_Screen *screen, int a, int b, int c) {
  HANDLE(h);
  return SimpleLib_handlerCallResizeStart(h, screen, a, b, c);
}
int resizeEnd(SimpleLib *h, Kelda_Screen *screen, int a, int b, int c) {
  HANDLE(h);
  return SimpleLib_handlerCallResizeEnd(h, screen, a, b, c);
}
// The library's entry takes the time as a pointer-sized word. The step through uintptr_t widens it
// without a sign, and the result is a number in a pointer's type, not an address to read from.
int panEvent(SimpleLib *h, uint32_t time, int32_t dx, int32_t dy, int kind) {
  HANDLE(h);
  SimpleLib_panEvent(h, (void *)(uintptr_t)time, dx, dy, kind);
  return 0;
}
// The zoom travels as a pointer-typed number, like the time in panEvent.
int zoomEvent(SimpleLib *h, uint32_t zoom, int32_t x, int32_t y, int kind) {
  HANDLE(h);
  SimpleLib_zoomEvent(h, (void *)(uintptr_t)zoom, x, y, kind);
  return 0;
}
// The result is the zoom itself, so there is no room for an error code, and a null handle is left
// to the library.
uint32_t getCurrentZoom(SimpleLib *h) { return (uint32_t)SimpleLib_getCurrentZoom(h); }
int getZoomLimits(SimpleLib *h, uint32_t *minimum, uint32_t *maximum) {
  // Called before the handle is judged, so what the two outputs hold for a null handle is up to
  // the library. The casts only change how the caller's unsigned words are seen; the library
  // writes straight into them.
  SimpleLib_getZoomLimits(h, (int32_t *)minimum, (int32_t *)maximum);
  return h != nullptr ? 0 : Error_MissingArgument;
}
// The result is a status and not the zoom, which getCurrentZoom returns. The same holds for getPan
// and getSelectionRegion: a 0 carries no value.
int getZoom(SimpleLib *h, int kind) {
  HANDLE(h);
  SimpleLib_getZoom(h, kind);
  return 0;
}
int getPan(SimpleLib *h, int kind) {
  HANDLE(h);
  SimpleLib_getPan(h, kind);
  return 0;
}
int setPan(SimpleLib *h, int32_t x, int32_t y) {
  HANDLE(h);
  SimpleLib_setPan(h, x, y);
  return 0;
}
int getSelectionRegion(SimpleLib *h) {
  HANDLE(h);
  SimpleLib_getSelectionRegion(h);
  return 0;
}
int panToAnchorDestination(SimpleLib *h, const char *name) {
  HANDLE(h);
  SimpleLib_panToAnchorDestination(h, name);
  return 0;
}
int flowModeSetEvent(SimpleLib *h, int mode) {
  HANDLE(h);
  SimpleLib_flowModeSetEvent(h, mode);
  return 0;
}
int flowModeSetTextSizeEvent(SimpleLib *h, int32_t size) {
  HANDLE(h);
  SimpleLib_flowModeSetTextSizeEvent(h, size);
  return 0;
}
int panToSelection(SimpleLib *h, int kind, int mode) {
  HANDLE(h);
  SimpleLib_panToSelection(h, kind, mode);
  return 0;
}
// A null box is passed on as null and not as the zeroed area, so that the library can tell "no
// box" from an empty box at the origin.
int updateToShowDocumentArea(SimpleLib *h, int page, const SimpleLib_Box *box, int a, int b) {
  BoundingBox area = {};
  if (box != nullptr) area = {box->x0, box->y0, box->x1, box->y1};
  return SimpleLib_updateToShowDocumentArea(h, page, box != nullptr ? &area : nullptr, a, b);
}
// There is no handle check in this and the other one-line forwards: whatever the library answers
// for a null handle is the result.
int tableSetColumnSize(SimpleLib *h, const void *size) { return SimpleLib_tableSetColumnSize(h, (const int32_t *)size); }
int tableSetRowSize(SimpleLib *h, const void *size) { return SimpleLib_tableSetRowSize(h, (const int32_t *)size); }
int pasteClip(SimpleLib *h, void *clip, int mode, int32_t x, int32_t y, intptr_t *out) {
  return SimpleLib_pasteClip(h, clip, mode, x, y, out);
}
int copyClip(SimpleLib *h, void *clip, int mode) { return SimpleLib_copyClip(h, clip, mode); }
// The point lives on this function's stack, so its address is good only during the call.
int setInsertionPoint(SimpleLib *h, int32_t x, int32_t y) {
  Point p = {x, y};
  return SimpleLib_setInsertionPoint(h, &p, 0);
}
// The order changes on the way: type comes first here and last in the library's entry, so (1, 20,
// 30) is passed on as (20, 30, 1). All are integers, so the compiler would not notice a swap.
int setSelectionPoint(SimpleLib *h, int type, int32_t x, int32_t y) {
  HANDLE(h);
  SimpleLib_setSelectionPoint(h, x, y, type);
  return 0;
}
int getObjectAtPosition(SimpleLib *h, int32_t, int32_t, intptr_t, int, uint32_t *flags, intptr_t *outWord, Edr **doc,
                        Edr_Object **object) {
  HANDLE(h);
  if (flags != nullptr) *flags = 0;
  if (outWord != nullptr) *outWord = 0;
  if (doc != nullptr) *doc = nullptr;
  if (object != nullptr) *object = nullptr;
  return 0;
}
int handleKeyEvent(SimpleLib *h, int kind, intptr_t repeat, int *handled) {
  HANDLE(h);
  SimpleLib_handleKeyEvent(h, kind, (int)repeat, handled);
  return 0;
}
// The library's release entry is not given the handled pointer, so a release is reported as not
// handled, whatever the library did with it.
int handleKeyRelease(SimpleLib *h, int kind, int *handled) {
  HANDLE(h);
  SimpleLib_handleKeyRelease(h, kind);
  if (handled != nullptr) *handled = 0;
  return 0;
}
int getScreenOffset(SimpleLib *h, int32_t *x, int32_t *y) {
  HANDLE(h);
  // Starts at the origin, so the outputs are defined even if the library leaves the point alone.
  // Either output may be null when the caller wants one coordinate only.
  Point p = {0, 0};
  SimpleLib_getScreenOffset(h, &p);
  if (x != nullptr) *x = p.x;
  if (y != nullptr) *y = p.y;
  return 0;
}
int setFocusableRectangle(SimpleLib *h, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return SimpleLib_setFocusableRectangle(h, x0, y0, x1, y1);
}

// Designated initialisers must follow the order in which the structure declares its members. A
// member left out still compiles but holds null, so a new entry needs its line here before the
// control may call it.
const SimpleLib_Functions Table = {
    .create = SimpleLib_create,
    .destroy = SimpleLib_destroy,
    .setEventHandler = setEventHandler,
    .featureTuningCreateDefaults = SimpleApp_FeatureTuning_createDefaults,
    .displayConfigEnableShared = displayConfigEnableShared,
    .loadDocumentFromFilename = SimpleLib_loadDocumentFromFilename,
    .closeDocument = closeDocument,
    .saveDocument = saveDocumentEntry,
    .exportDocument = exportDocumentEntry,
    .sendDocument = sendDocumentEntry,
    .exportAndSendDocument = exportAndSendDocumentEntry,
    .printDocument = printDocument,
    .searchForPrinters = SimpleLib_searchForPrinters,
    .startTransaction = SimpleLib_startTransaction,
    .stopTransaction = stopTransaction,
    .cancelTransaction = cancelTransaction,
    .getDocFlag = SimpleLib_getDocFlag,
    .setDocFlag = SimpleLib_setDocFlag,
    .getDocFileType = SimpleLib_getDocFileType,
    .setSingleViewState = setSingleViewState,
    .getSingleViewState = getSingleViewState,
    .positionChanged = positionChanged,
    .handlerCallResizeStart = resizeStart,
    .handlerCallResizeEnd = resizeEnd,
    .changeScreen = SimpleLib_changeScreen,
    .panEvent = panEvent,
    .zoomEvent = zoomEvent,
    .getCurrentZoom = getCurrentZoom,
    .getZoomLimits = getZoomLimits,
    .getZoom = getZoom,
    .getPan = getPan,
    .setPan = setPan,
    .getCurrentPage = SimpleLib_getCurrentPage,
    .setCurrentPage = SimpleLib_setCurrentPage,
    .setCurrentPageFromSource = SimpleLib_setCurrentPageFromSource,
    .getSelectionRegion = getSelectionRegion,
    .panToAnchorDestination = panToAnchorDestination,
    .flowModeGetEvent = SimpleLib_flowModeGetEvent,
    .flowModeSetEvent = flowModeSetEvent,
    .flowModeSetTextSizeEvent = flowModeSetTextSizeEvent,
    .setFocusableRectangle = setFocusableRectangle,
    .enforceFocusableRectangle = SimpleLib_enforceFocusableRectangle,
    .panToSelection = panToSelection,
    .updateToShowDocumentArea = updateToShowDocumentArea,
    .undoOperation = SimpleLib_undoOperation,
    .redoOperation = SimpleLib_redoOperation,
    .getNumberOfUndoOperations = SimpleLib_getNumberOfUndoOperations,
    .getNumberOfRedoOperations = SimpleLib_getNumberOfRedoOperations,
    .addPage = SimpleLib_addPage,
    .deletePage = SimpleLib_deletePage,
    .duplicatePage = SimpleLib_duplicatePage,
    .movePage = SimpleLib_movePage,
    .editPage = SimpleLib_editPage,
    .tableMergeSelectedCells = SimpleLib_tableMergeSelectedCells,
    .tableUnmergeSelectedCells = SimpleLib_tableUnmergeSelectedCells,
    .tableGetColumnSize = SimpleLib_tableGetColumnSize,
    .tableGetRowSize = SimpleLib_tableGetRowSize,
    .tableSetColumnSize = tableSetColumnSize,
    .tableSetRowSize = tableSetRowSize,
    .tableInsertRowColumn = SimpleLib_tableInsertRowColumn,
    .tableDeleteRowColumn = SimpleLib_tableDeleteRowColumn,
    .getSelectionCellFormat = SimpleLib_getSelectionCellFormat,
    .setSelectionCellFormat = SimpleLib_setSelectionCellFormat,
    .getSelectionStyle = SimpleLib_getSelectionStyle,
    .setSelectionStyle = SimpleLib_setSelectionStyle,
    .getSelectionText = SimpleLib_getSelectionText,
    .setSelectionText = SimpleLib_setSelectionText,
    .moveSelection = SimpleLib_moveSelection,
    .insertImageFromFilename = SimpleLib_insertImageFromFilename,
    .pasteClip = pasteClip,
    .copyClip = copyClip,
    .setClipText = SimpleLib_setClipText,
    .removeDraggedSelection = SimpleLib_removeDraggedSelection,
    .setInsertionPoint = setInsertionPoint,
    .setSelectionPoint = setSelectionPoint,
    .cancelSelection = SimpleLib_cancelSelection,
    .getObjectAtPosition = getObjectAtPosition,
    .handleKeyEvent = handleKeyEvent,
    .handleKeyRelease = handleKeyRelease,
    .getDocument = SimpleLib_getDocument,
    .getScreenOffset = getScreenOffset,
};

} // namespace

// Gives the library's own functions regardless of any replacement, since it has no engine context
// to look in.
const SimpleLib_Functions *SimpleLib_functions(void) { return &Table; }

// Does not return null: without an engine, or with an empty slot, the answer is the built-in
// table.
const SimpleLib_Functions *SimpleLib_functionsFor(Kelda_Context *engine) {
  if (engine == nullptr || Simple_slot(engine)->simpleLib == nullptr) return &Table;
  return Simple_slot(engine)->simpleLib;
}

// Stores the pointer and not a copy, so the functions record must outlive its use through this
// engine. Passing null brings the built-in table back.
void SimpleLib_setTestFunctions(Kelda_Context *engine, const SimpleLib_Functions *functions) {
  if (engine != nullptr) Simple_slot(engine)->simpleLib = functions;
}
