// The file viewer's document road: the file types and their colours, the
// document view (the file-viewer control in the content panel), opening and
// loading documents and the control's events, the busy indicator, the
// application's dialogs and closing a document.
//
// The controller's functions run on the UE2 event thread (the handlers of
// the control's events, animation completions and dialog answers); the
// host's load request (UE2FileViewerApp_loadDocumentEvent) runs on the core
// thread. Every UE2 call takes the component lock itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2FileViewer;
struct UE2Application;
struct UE2Panel;
struct UE2Control;
struct UE2Page;
struct UE2Error;
struct Url;

/* ---- file types, colours and web addresses ------------------------------------------------- */

enum {
  UE2FileViewerApp_FileType_Unknown = 0,
  UE2FileViewerApp_FileType_Text = 1,
  UE2FileViewerApp_FileType_Bmp = 2,
  UE2FileViewerApp_FileType_Wbmp = 3,
  UE2FileViewerApp_FileType_Gif = 4,
  UE2FileViewerApp_FileType_Png = 5,
  UE2FileViewerApp_FileType_Jpeg = 6,
  UE2FileViewerApp_FileType_Wmf = 7,
  UE2FileViewerApp_FileType_Word = 8,
  UE2FileViewerApp_FileType_Spreadsheet = 9,
  UE2FileViewerApp_FileType_Presentation = 10,
  UE2FileViewerApp_FileType_Pdf = 11,
  UE2FileViewerApp_FileType_Hwp = 12,
  UE2FileViewerApp_FileType_Html = 13
};

// The type of an extension (with its "."), compared exactly and with case;
// 0 for null or an unknown one.
int UE2FileViewerApp_fileTypeFromExtension(const char *extension);
// The type of a MIME type; 0 for null or an unknown one.
int UE2FileViewerApp_fileTypeFromMime(const char *mimeType);
// The type of a path's extension (the text from its last "."); 0 without.
int UE2FileViewerApp_fileTypeFromPath(const char *path);
// The colour (0xRRGGBB) of the type of a name's extension.
uint32_t UE2FileViewerApp_fileColourFromName(const char *name);
// The build's documentation host of the web addresses (a record's own
// documentationHost, when set, is used instead).
extern const char *const UE2FileViewerApp_documentationHost;
// 1 in an edition build: the dashboard, the information screen and the
// explorer then follow their configuration keys (0, the default: always on).
extern int UE2FileViewerApp_editionBuild;
// When not 0, the longest the splash, a lozenge that goes by itself and the
// top bar that hides by itself stay on the screen before they go (0, the
// default: the times each is shown for). A test product that opens many
// documents in turn sets it short, so that each screen settles soon after
// its page.
extern uint32_t UE2FileViewerApp_chromeHoldMs;
// The time shown for, held to UE2FileViewerApp_chromeHoldMs when that is set.
uint32_t UE2FileViewerApp_chromeHold(uint32_t ms);
// When not 0, the longest the scrollbar waits after scrolling stops before
// it fades (0, the default: its own wait). A test product whose runs wait
// for each screen to settle, the scrollbar gone, sets it short.
extern uint32_t UE2FileViewerApp_scrollbarHoldMs;
// The engine property naming the news feed's endpoint ("http://host:port/path"):
// the feed's address is the endpoint followed by "/<locale>/<version>/TabletOS/
// <Tablet|Phone>". Unset or empty, the documentation host's feed folder serves.
extern const char UE2FileViewerApp_NewsfeedEndpointKey[];
// The user guide, news feed and support addresses, written into buffer
// (truncated to size; a news address that does not fit is an error). Null,
// or an error: no version string, no host.
struct UE2Error *UE2FileViewerApp_getHelpUrl(UE2FileViewerApp *app, char *buffer, size_t size);
struct UE2Error *UE2FileViewerApp_getNewsfeedUrl(UE2FileViewerApp *app, char *buffer, size_t size);
struct UE2Error *UE2FileViewerApp_getSupportUrl(UE2FileViewerApp *app, char *buffer, size_t size);
// The short version number of the build ("1.2" style), a new string, or null.
char *UE2FileViewer_getVersionNumberString(void);

/* ---- the document view ---------------------------------------------------------------------- */

typedef void (*DocumentView_LoadingCallback)(struct DocumentView *view, int page, int value, void *data);

typedef struct DocumentView {
  struct UE2FileViewer *fileViewer;
  struct UE2Application *application;
  void *pageGrid;
  void *populator;
  void *scrollbar;
  int32_t focusX0, focusY0, focusX1, focusY1;
  uint32_t backgroundColour;
  int continuousScrolling;
  intptr_t spare;
  int currentPage;
  void *columnAnimation;
  int pageCount;
  DocumentView_LoadingCallback loadingCallback;
  void *loadingData;
  // The column count and the separation of the grid's cells.
  int columns;
  int cellSeparation;
} DocumentView;

struct UE2Error *DocumentView_create(struct UE2Application *application, DocumentView **out);
void DocumentView_destroy(DocumentView *view);
void DocumentView_clear(DocumentView *view);
struct UE2Error *DocumentView_openDocument(DocumentView *view, const char *url);
struct UE2Error *DocumentView_closeDocument(DocumentView *view);
struct UE2FileViewer *DocumentView_getFileViewerControl(DocumentView *view);
struct UE2Error *DocumentView_setContinuousScrolling(DocumentView *view, int on);
struct UE2Error *DocumentView_getContinuousScrolling(DocumentView *view, int *on);
struct UE2Error *DocumentView_setBackgroundColour(DocumentView *view, uint32_t colour);
struct UE2Error *DocumentView_setFocusableRectangle(DocumentView *view, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
struct UE2Error *DocumentView_setDimensions(DocumentView *view, int32_t width, int32_t height);
struct UE2Error *DocumentView_setVisible(DocumentView *view, int visible);
// Show the scrollbar at once, and fade it out after a wait.
struct UE2Error *DocumentView_showScrollbar(DocumentView *view);
struct UE2Error *DocumentView_hideScrollbar(DocumentView *view);
struct UE2Error *DocumentView_setOnLoadingCallback(DocumentView *view, DocumentView_LoadingCallback callback,
                                                   void *data);
struct UE2Error *DocumentView_getCurrentZoom(DocumentView *view, uint32_t *zoom);
// The 16.16 zooms that fit a page's width into one column and the whole
// page into the active area.
struct UE2Error *DocumentView_getFitZoom(DocumentView *view, uint32_t *fitWidth, uint32_t *fitPage);
// The fit zooms from the measures: active area width and height, columns,
// cell separation and the page's 16.16 width and height. A measure that
// leaves no room or no page (0 columns, an empty page) gives 0x10000; the
// results are clamped to what 16.16 holds.
void DocumentView_fitZooms(uint32_t areaWidth, uint32_t areaHeight, int columns, int separation, uint32_t pageWidth,
                           uint32_t pageHeight, uint32_t *fitWidth, uint32_t *fitPage);
struct UE2Error *DocumentView_setColumnCount(DocumentView *view, int count);
struct UE2Error *DocumentView_onPageChange(DocumentView *view, int page, int pageCount);
// The link and the item type under a point of the grid (outputs cleared
// first; nothing without a page there).
struct UE2Error *DocumentView_getLinkUrlAtPosition(DocumentView *view, int32_t x, int32_t y, int32_t value,
                                                   char **url);
struct UE2Error *DocumentView_getDocumentItemTypeAtPosition(DocumentView *view, int32_t x, int32_t y, int32_t value,
                                                            uint32_t *type);
// The selection in grid coordinates: flags, capabilities, start, end,
// anchor and box (every coordinate cleared first).
struct UE2Error *DocumentView_getSelectionRegion(DocumentView *view, int32_t *flags, int32_t *capabilities,
                                                 int32_t *startX, int32_t *startY, int32_t *endX, int32_t *endY,
                                                 int32_t *anchorX, int32_t *anchorY, int32_t *left, int32_t *top,
                                                 int32_t *right, int32_t *bottom);
// Lays the page cells out again at the grid's zoom (after a zoom ends).
void DocumentView_relayPages(DocumentView *view);
struct UE2Error *DocumentView_getPageAtPosition(DocumentView *view, int32_t x, int32_t y, int *page);
struct UE2Error *DocumentView_getBoundsOfPage(DocumentView *view, int page, int32_t *x0, int32_t *y0, int32_t *x1,
                                              int32_t *y1);

/* ---- opening and loading -------------------------------------------------------------------- */

// The engine settings an open chooses from a path.
typedef struct UE2FileViewerApp_OpenSettings {
  int fileType;
  int continuousScrolling;
  int cachedFullDecodeThreshold;
  int onDemandRendering;
} UE2FileViewerApp_OpenSettings;
void UE2FileViewerApp_openSettings(const UE2FileViewerApp *app, const char *path, UE2FileViewerApp_OpenSettings *out);
// 1 when path is the help document.
int UE2FileViewerApp_isHelpDocument(const UE2FileViewerApp *app, const char *path);

// Opens a document chosen in the application (presenting: non-zero for a
// show or printing). viewState, owned by the call (or null), is the
// document index's record of where the document was left
// (UE2FileViewerExplorer_ViewState): the view returns there once the
// document has the page it names.
void UE2FileViewerApp_openDocument(UE2FileViewerApp *app, const char *path, int presenting, void *viewState);
// Starts loading path into the view again, without the explorer or the
// chrome's reset (a closing view reopening a document asked for).
struct UE2Error *UE2FileViewerApp_openAgain(UE2FileViewerApp *app, const char *path);
// Applies the current restore record: its screen mode, and its view state
// once (the state is freed).
void restoreDocumentView(UE2FileViewerApp *app);
// Opens a document the host asked for (null: the current one again).
struct UE2Error *UE2FileViewerApp_animateAndLoad(UE2FileViewerApp *app, const char *path);
// Opens the pending open path: at once, or once the explorer on screen has
// moved off.
void UE2FileViewerApp_openPending(UE2FileViewerApp *app);
// Opens path (taken over; null: the open document again) once the current
// document's view has closed: it becomes the pending open. An error
// ("NULL document path") when there is no path to use.
struct UE2Error *UE2FileViewerApp_loadOnClose(UE2FileViewerApp *app, char *path);
// The host's load request (handler-table slot 6): 1 started, 0 failed
// (document error 0x10002 sent).
int UE2FileViewerApp_loadDocumentEvent(Quarel_Context *core, intptr_t view, intptr_t url, intptr_t flags, intptr_t,
                                       intptr_t);
// Installs the control's handlers (the record is found through the
// application).
struct UE2Error *UE2FileViewerApp_installDocumentHandlers(UE2FileViewerApp *app);
// Gives the control the focus.
void UE2FileViewerApp_focusFileviewer(struct UE2Application *application);

// The control's events as the controller handles them (exposed for tests;
// the UE2 event thread calls them).
void UE2FileViewerApp_onDocumentLoading(uintptr_t application, uintptr_t control, uintptr_t url, void *data);
void UE2FileViewerApp_onDocumentLoaded(uintptr_t application, uintptr_t control, uintptr_t url, void *data);
// Writes the loaded document's index entry now when it is still pending (the
// load has ended and the document is about to go: another opens, it closes,
// the application ends); nothing otherwise.
void UE2FileViewerApp_writeIndexEntry(UE2FileViewerApp *app);
void UE2FileViewerApp_onDocumentInfo(uintptr_t application, uintptr_t control, uintptr_t a, uintptr_t mime,
                                     uintptr_t url, void *data);
void UE2FileViewerApp_onDocumentLayout(uintptr_t application, uintptr_t control, uintptr_t state, void *data);
void UE2FileViewerApp_onError(uintptr_t application, uintptr_t control, uintptr_t code, uintptr_t error, void *data);
void UE2FileViewerApp_onPageChange(uintptr_t application, uintptr_t control, uintptr_t current, uintptr_t count,
                                   void *data);
void UE2FileViewerApp_onZoom(uintptr_t application, uintptr_t control, uintptr_t zoom, uintptr_t minimum,
                             uintptr_t maximum, uintptr_t kind, void *data);
// The control's pan handler: at the end of a move (kind 0x10006) with a
// selection shown, asks for the selection region so the handles follow.
void UE2FileViewerApp_onPan(uintptr_t application, uintptr_t control, uintptr_t rectangle, uintptr_t kind, void *);
void UE2FileViewerApp_onDocAttributesChanged(uintptr_t application, uintptr_t control, uintptr_t flags, void *data);
void UE2FileViewerApp_onDocumentClosed(uintptr_t application, uintptr_t control, void *data);

// The page text of a page change: "current/count" in a buffer that holds
// any two ints.
enum { UE2FileViewerApp_PageTextSize = 24 };
void UE2FileViewerApp_pageText(int current, int count, char out[UE2FileViewerApp_PageTextSize]);
// The title and page lozenge widths of a page text.
void UE2FileViewerApp_lozengeWidths(const char *pageText, int *titleWidth, int *pageWidth);

/* ---- closing ----------------------------------------------------------------------------- */

struct UE2FileViewerDialog;
// The close request (back key, close command, shutdown): by the close
// action, asks before losing edits (0), saves and closes (1), closes (2) or
// ignores a close already under way (3). Null or the question's error.
struct UE2Error *closeDocumentHandler(UE2FileViewerApp *app);
// Takes the view down: the document closes (or the pending document opens
// in its place); with a shutdown requested the host is told it may end.
struct UE2Error *closeView(UE2FileViewerApp *app);
struct UE2Error *UE2FileViewerApp_closeView(UE2FileViewerApp *app);
void closeViewIfNoDialogs(UE2FileViewerApp *app);
// The close paths' edit results (the control's kinds: 0 started, 1
// finished, 2 saved, 3 and 4 failed). Save then close: the "saving" notice
// and busy reason 8 while it runs; saved closes the view, failed keeps the
// document open with the save-failed message and asks again at the next
// close. Silent save: busy while it runs, then the view closes whatever the
// outcome.
void UE2FileViewerApp_saveThenCloseResult(uintptr_t application, uintptr_t control, uintptr_t kind, void *app);
void UE2FileViewerApp_silentSaveResult(uintptr_t application, uintptr_t control, uintptr_t kind, void *app);
// A failed save-then-close: the next close asks again.
void saveEditsOnDocumentClosure(UE2FileViewerApp *app);
// The failed document's dialog answer: the dialog goes, the view closes.
// Says on the debug output, in one line, that the document at path did
// not open, with the engine's reason: error's number and text (code when
// there is no error).
void UE2FileViewerApp_reportFailedOpen(const char *path, struct UE2Error *error, int code);
// The same line for a load the control reported failed: its error code
// (a UE2FileViewer_Error) with what it means, and the engine's own code
// (engineError, 0 when none is known) with its name and reason.
void UE2FileViewerApp_reportFailedOpenCode(const char *path, int code, int engineError);
void UE2FileViewerApp_errorDialogAnswered(struct UE2Application *application, struct UE2Panel *panel, void *control,
                                         int answer, void *, struct UE2FileViewerDialog **slot);
// The application's way to show a dialog: the host's text entry is
// cancelled first.
struct UE2Error *UE2FileViewerApp_message(struct UE2Application *application, struct UE2Panel *parent, int kind,
                                          int type, int stringId, const char *text,
                                          void (*answerCallback)(struct UE2Application *, struct UE2Panel *, void *,
                                                                 int, void *, struct UE2FileViewerDialog **),
                                          struct UE2FileViewerDialog **slot);

/* ---- prompts --------------------------------------------------------------------------------- */

// The delete question's text: format with its one "%s" replaced by name as
// it stands. 0 (out unusable) for a format with any other "%", without its
// "%s", or too long for size.
int UE2FileViewerApp_deleteQuestionText(const char *format, const char *name, char *out, size_t size);
void UE2FileViewerApp_showNotEditableWarning(UE2FileViewerApp *app);
void UE2FileViewerApp_showDeleteFileDialog(UE2FileViewerApp *app, const char *fileName);
void UE2FileViewerApp_showDeleteSlideDialog(UE2FileViewerApp *app, int index);
void UE2FileViewerApp_showDeleteWorksheetDialog(UE2FileViewerApp *app, int index);
// 1 when the entry was started (or, through the host, completed).
// callback(text, userData) gets the entered text (the callee owns it) or
// null.
int UE2FileViewerApp_openTextEntryDialogue(UE2FileViewerApp *app, const char *initialText, int promptStringId,
                                           int multiLine, int password, int useHost, int hostValue,
                                           void (*callback)(char *text, void *userData), void *userData);
// The input request's password handler (handle, reserved, default
// password, record).
void UE2FileViewerApp_passwordRequested(uintptr_t handle, uintptr_t reserved, uintptr_t defaultPassword, void *data);

/* ---- busy indicator ------------------------------------------------------------------------- */

enum { UE2FileViewerApp_BusyDelayMs = 500, UE2FileViewerApp_BusySpinStepMs = 250 };
void UE2FileViewerApp_showBusy(UE2FileViewerApp *app, uint32_t reasons);
void UE2FileViewerApp_hideBusy(UE2FileViewerApp *app, uint32_t reasons);
void UE2FileViewerApp_destroyBusy(UE2FileViewerApp *app);
void UE2FileViewerApp_resizeBusy(UE2FileViewerApp *app);
void UE2FileViewerApp_setBusyPosition(UE2FileViewerApp *app, int x, int y);
void UE2FileViewerApp_enableAdjustBusyPosition(UE2FileViewerApp *app, int flag);
void UE2FileViewerApp_bringBusyToFront(UE2FileViewerApp *app);
// The delay's completion (status 2 finished, 3 stopped): a finished delay
// shows the indicator.
void UE2FileViewerApp_busyDelayDone(UE2FileViewerApp *app, int status);
// 1 while the indicator is on screen.
int UE2FileViewerApp_busyVisible(const UE2FileViewerApp *app);
