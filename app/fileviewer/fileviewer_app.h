// The file viewer's controller record and its start-up: the product entry
// the host asks for, the product's step in the host's bring-up (dialog
// images, layout size and theme package from the screen, the resource
// paths), the UE2 client's new-application, close and clean-up functions,
// and the splash screen's choices of picture and layout.
//
// The record is context item 7 of the core context, the UE2 client's
// application data and the UE2 application's user data.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/blades_host.h"
#include "app/explorer/explorer_host.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_types.h"

struct UE2ClientContext;
struct UE2Application;
struct UE2Control;
struct UE2Animation;
struct UE2Error;
struct UE2Panel;
struct UE2Label;
struct UE2FileViewer;
struct DocumentView;
struct UE2FileViewerDialog;
struct UE2InputRequest;
struct UE2FileviewerTouchscreen;
struct BladeManager;
struct UE2Image;
struct LiveScrap;

// One selection handle: its type (0 rotation, 1 start, 2 end, 3 and 4 the
// other corners), its panel and picture, its running animation, the
// selection-state bit that marks it dragged and the point kind it sets.
typedef struct SelectionHandle {
  int32_t type;
  struct UE2Panel *panel;
  struct UE2Image *image;
  struct UE2Animation *animation;
  int32_t dragMask;
  int32_t pointIndex;
} SelectionHandle;

// One {function, user data} pair through which the application reaches the
// host; the user data is the record.
typedef struct UE2FileViewerApp_HostCallback {
  void *function;
  void *userData;
} UE2FileViewerApp_HostCallback;

enum {
  UE2FileViewerApp_PlatformInitialise = 0,
  UE2FileViewerApp_PlatformFinalise,
  UE2FileViewerApp_Shutdown,
  UE2FileViewerApp_StringRequest,
  UE2FileViewerApp_ClipboardRequest,
  UE2FileViewerApp_ImageRequest,
  UE2FileViewerApp_TextEntryCancel,
  UE2FileViewerApp_SplashScreenDone,
  UE2FileViewerApp_MessageEdit,
  UE2FileViewerApp_HostCallbackCount
};

// A view-restore record: the document's path (owned; null for none), 1 once
// a close has opened it again, the screen mode to restore and the control's
// saved view state (owned, or null).
struct UE2FileViewer_SingleViewState;
typedef struct UE2FileViewerApp_RestoreRecord {
  char *path;
  int reopened;
  int screenMode;
  struct UE2FileViewer_SingleViewState *viewState;
  int columns; // the page grid's column count with the view state, 0 unknown
} UE2FileViewerApp_RestoreRecord;

// The explorer host of the record at app: the blades host, the explorer's
// record and the fields the explorer reads (pointers into the record) and
// the file viewer's calls the explorer makes. A record made by value gets it
// as it is made; a record copied afterwards must be given it again.
struct UE2FileViewerApp;
ExplorerHost UE2FileViewerApp_explorerHostFor(struct UE2FileViewerApp *app);

// What closing the document does (closeAction; the property
// "Quarel_saveActionOnShutdown" gives the one a shut-down uses): ask whether
// to save an edited document, save it without asking, close at once (nothing
// to save), or keep it open.
enum {
  UE2FileViewerApp_Close_Ask = 0,
  UE2FileViewerApp_Close_SaveSilently = 1,
  UE2FileViewerApp_Close_Now = 2,
  UE2FileViewerApp_Close_KeepOpen = 3
};

typedef struct UE2FileViewerApp {
  // What the blades read of the application; first, as the blades reach it
  // through the UE2 application's user data.
  BladesHost blades;
  // What the explorer screen, the dashboard and the information view reach
  // of the application; right after the blades host, as they find it from
  // the UE2 application's user data too.
  ExplorerHost explorerHost = UE2FileViewerApp_explorerHostFor(this);
  Kelda_Context *engineContext;
  intptr_t shutdownArgument;
  int shutdownOnEdit;
  struct UE2ClientContext *client;
  struct UE2Application *application;
  char *helpDocumentPath;
  char *gettingStartedPath;
  char *presenterGuidePath;
  char *printRoomGuidePath;
  char *templatesPath;
  char *splashPortraitPath;
  char *splashLandscapePath;
  char *uiModelDirectory;
  // The splash block.
  struct UE2Control *splashPanel;
  struct UE2Control *splashImage;
  struct UE2Control *splashVersionLabel;
  struct UE2Control *splashNoticeLabel;
  struct UE2Animation *splashHoldAnimation;
  int splashImageWidth, splashImageHeight;
  int splashRedrawSuspended;
  UE2FileViewerApp_HostCallback hostCallbacks[UE2FileViewerApp_HostCallbackCount];
  int screenRotation;
  int closeAction; // UE2FileViewerApp_Close_*
  int shutdownCloseAction;
  int inlineTextEntry;
  // The document block: the document view and its control, the content
  // panel that holds them, and the open document.
  struct UE2Panel *contentPanel;
  struct DocumentView *documentView;
  char *documentPath;
  char *displayName;
  char *pendingOpenPath;
  // The document the host was started on was refused before its load
  // could start (its name is no address): its error sheet stands in for
  // the home screen.
  int startRefused;
  int onDemandRendering;
  int presentingShow;
  int activeWidth, activeHeight;
  int currentPage, pageCount;
  // The page count this open wrote into the document's index entry (set
  // with indexed), brought up to date as the pages settle after the load,
  // a moment after they change (pagesDelay running).
  int indexedPages, indexed;
  struct UE2Animation *pagesDelay;
  // The load flags of the open this controller started.
  int openStarted, loadPending, infoPending, firstPageShown;
  int documentEdited, documentEditable, documentDisplayed, documentFailed;
  int memoryWarningShown;
  int loadErrorCode;     // the last error reported while the document loaded (0: none)
  int loadEngineError;   // the engine's code of that error (0: none known)
  int documentProtected; // the document asked for a password as it loaded
  uint32_t minimumZoom, currentZoom;
  // The busy indicator.
  struct UE2Image *busyImage;
  struct UE2Animation *busyAnimation;
  uint32_t busyReasons;
  // The loaded document's entry in the index, written once the load has been
  // reported (its first page drawn as its picture): pending, the delay that
  // writes it, and whether it takes the picture and the counts.
  int indexPending, indexThumbnail, indexCounts;
  struct UE2Animation *indexDelay;
  int busyPositionFixed, busyX, busyY;
  // The three dialog slots.
  struct UE2FileViewerDialog *questionDialog, *warningDialog, *messageDialog;
  // The password asked for the load under way, and the one it opened.
  char *enteredPassword, *documentPassword;
  int closing;
  // Prompts: the engine's input requests, the pending question, the text
  // entry's callback (in the blades host), the page and file a delete question is about.
  struct UE2InputRequest *inputRequest;
  intptr_t pendingRequest;
  int pageToDelete;
  char *deletePath;
  int notEditableWarningShown;
  // Chrome: the top bar's panels and slides, the document area the chrome leaves.
  struct UE2Panel *topBarPanel, *dropDownPanel, *slidesPanel, *selectionPanel;
  struct UE2Animation *topBarAnimation, *autoHideDelay, *slidesPanelAnimation;
  int topBarShown, topBarAutoHide, slidesPanelShown, restoreSlidesPanel, hasMenuButton;
  int documentAreaX, documentAreaWidth, documentAreaHeight;
  int focusableWidth, focusableHeight, reservedTopHeight, bladeTopEdge;
  uint32_t panHideThreshold;
  // The last pan position the control reported and the travel since the gesture began.
  int32_t lastPanX, lastPanY, panTravelX, panTravelY;
  // panToSelectionAfterMove: a resize left the pan to the selection to the end of the control's next move.
  int panToSelectionAfterMove;
  int followSelection, flowMode, infoViewEnabled, zoomIndicatorAnimation;
  // Lozenges: the title (type 0) and page-number (type 1) lozenges.
  struct UE2FileViewerLozenge *titleLozenge, *pageLozenge;
  // Platform start-up: the style tables were made by the product.
  int platformCssMade;
  // The explorer screen's own record.
  ExplorerState explorer;
  // The page selector: the carousel of page thumbnails over the document area.
  struct UE2PageSelector *pageSelector;
  // Selection: the handles over the document, the drag tail and scrap handle, the selection picture, the live scrap.
  SelectionHandle handles[5];
  int32_t draggedHandle, startX, startY, endX, endY, selectionBox[4], panX, panY, caretWidth, caretHeight;
  int32_t selectionZoom, handlesEnabled, selectionCapabilities, selectionState;
  int32_t dragAnchorX, dragAnchorY, dragTailLength, scrapRotation, scrapDropOffsetX, scrapDropOffsetY, scrapDragActive;
  struct UE2Animation *dragHandleAnimation, *textEntryDelay;
  struct UE2Panel *scrapPanel, *scrapTailPanel;
  struct UE2Image *dragTail, *scrapImage;
  struct LiveScrap *liveScrap;
  int keyboardVisible;
  // Editing blades: the option blades, the deeper blades they open, the popups, the grid kind and drop shadow for them.
  struct OptionBlade *insertionBlade, *selectionBlade, *spreadsheetSelectionBlade, *autoshapesSelectionBlade;
  struct OptionBlade *currentSelectionBlade, *spreadsheetFormatBlade, *rowColBlade, *autoshapesBlade;
  struct OptionBlade *linePropertiesBlade, *arrangeBlade, *addBlade;
  struct AlignBlade *alignBlade;
  struct CellDimensionsBlade *cellDimensionsBlade;
  struct FormattingBlade *formattingBlade;
  struct SpreadsheetTextFormatBlade *spreadsheetTextFormatBlade;
  struct Blade *currentFormatBlade;
  struct ScrapbookBlade *scrapbookBlade;
  struct CellFormatBlade *cellFormatBlade;
  struct ColourPickerBlade *colourPickerBlade;
  int colourPickerKind;
  struct OpacitySliderBlade *opacitySliderBlade;
  struct LineTypeBlade *lineTypeBlade;
  struct LineCappingBlade *lineCappingBlade;
  struct LineThicknessBlade *lineThicknessBlade;
  struct OptionPopup *optionPopup;
  struct ContextPopup *contextPopup;
  int bladeStyle;
  void *dropShadow;
  // The top bar: the option bar inside the top-bar panel.
  struct TopBar *topBar;
  // The document information view: the open document's times from the index, and whether it opens as a slideshow.
  uint32_t docSendTime, docPrintTime, docPresentTime, docAccessTime, docViewingTime;
  int slideshowOnOpen;
  // Drag panels: the sheet tabs under the top bar and the slide strip at the side.
  struct DragPanel *pagesDragPanel, *slidesDragPanel;
  // Search and unsaved edits: the search block, the edits copy being reopened and the view-restore records.
  int searchFound, searchRunning;
  int32_t searchDirection;
  char *searchString, *replaceString;
  struct UE2Animation *searchDelay;
  struct OptionBlade *searchBlade;
  struct ReplaceDialogPopup *replaceDialog;
  int restoringEdits;
  char *restoreSourceUrl, *restoreTemporaryUrl;
  UE2FileViewerApp_RestoreRecord lastDocumentRestore, helpRestore, *currentRestore;
  // Saving: a template document, the save-as target chosen, a PDF export under way, the pending save's outcome.
  int isTemplate, exportingPdf, saveStatusCount, saveSucceeded;
  char *saveAsTarget;
  void (*saveSuccessCallback)(struct UE2FileViewerApp *app);
  void (*saveFailureCallback)(struct UE2FileViewerApp *app);
  // The documentation host of the web addresses: null for the build's
  // (UE2FileViewerApp_documentationHost); "" gives no address.
  const char *documentationHost;
  // The chooser a save-as starts (UE2FileViewer_SaveAsChooser): a test's
  // recording one, or null for the explorer's save-as.
  struct UE2Error *(*saveAsChooser)(struct UE2FileViewerApp *app, const char *proposedName,
                                    void (*result)(const char *folder, const char *name, void *argument), void *argument);
  // Platform changes, screen modes and printing: the resize origin, the active rectangle's place, the mode, the print job and its state.
  int screenOriginX, screenOriginY, activeX, activeY, screenMode;
  struct UE2FileViewerPrint *printing;
  char *printBuffer;
  int printPagesStale, printPageCount;
  // Slideshow, dashboard and help: the running show and when it began, the dashboard and the services item it hands on, the ways back to it.
  struct UE2FileViewerSlideshow *slideshow;
  uint32_t presentTime;
  struct Dashboard *dashboard;
  struct UE2FileViewerLozenge *dashboardLozenge;
  int32_t dashboardServicesItem;
  int returnToDashboard, helpFromDashboard;
  // The news reader, made when the dashboard is enabled; it feeds the dashboard's news strip.
  struct UE2FileViewerNewsfeed *newsfeed;
} UE2FileViewerApp;
static_assert(offsetof(UE2FileViewerApp, blades) == 0, "the blades find their host at the record's start");
static_assert(offsetof(UE2FileViewerApp, explorerHost) == offsetof(ExplorerHostRecord, explorer),
              "the explorer finds its host right after the blades host");

// The record's explorer host (null for null), as the explorer's calls take it.
static inline ExplorerHost *UE2FileViewerApp_explorerHost(UE2FileViewerApp *app) {
  return app != nullptr ? &app->explorerHost : nullptr;
}
// The record that holds an explorer host (null for null).
static inline UE2FileViewerApp *UE2FileViewerApp_ofExplorerHost(ExplorerHost *host) {
  return host != nullptr ? (UE2FileViewerApp *)((char *)host - offsetof(UE2FileViewerApp, explorerHost)) : nullptr;
}

// Asks the host to close its text entry, when it gave a function for it.
static inline void UE2FileViewerApp_cancelHostTextEntry(UE2FileViewerApp *app) {
  const UE2FileViewerApp_HostCallback *cancel = app != nullptr ? &app->hostCallbacks[UE2FileViewerApp_TextEntryCancel] : nullptr;
  if (cancel != nullptr && cancel->function != nullptr) ((void (*)(void *))cancel->function)(cancel->userData);
}

/* ---- entry --------------------------------------------------------------------------- */

// Fills the record's blades host with the file viewer's calls the blades
// make (greying controls out, the touch handler's tap listeners).
void UE2FileViewerApp_fillBladesHost(UE2FileViewerApp *app);
// Fills the record's explorer host (UE2FileViewerApp_explorerHostFor), for a
// record allocated rather than made by value, or copied.
void UE2FileViewerApp_fillExplorerHost(UE2FileViewerApp *app);

// The product's initialisation function, which the host hands to
// QuarelApp_start: initialiseUE2FileViewerApp.
Quarel_ProductEntry Quarel_EntryPoint_dispmanUe2FileViewer(void);
// 1 when the host started (or the start-up document's load result), 0 on
// failure (nothing kept).
int initialiseUE2FileViewerApp(Quarel_Context *core, void *startRecord);
// The product's bring-up step; 0 always.
int romfilesAndUIModelInit(Kelda_Context *engine);
// The UE2 client's functions: 0 or the UE2 error number of the failure;
// the close-application hook; the record's clean-up (null allowed).
int UE2FileViewerEntry_newApp(struct UE2ClientContext *client);
struct UE2ClientContext *UE2FileViewerEntry_closeApp(struct UE2ClientContext *client);
void UE2FileViewerEntry_cleanup(void *record);
// The change callback of "Quarel_saveActionOnShutdown" and
// "Quarel_inlineTextEntry": 0 for those keys, 1 without a record, else
// non-zero.
int properties_Callback(Kelda_Context *engine, void *record, const char *key, int type);

// The 71 dialog pictures compiled into the program, registered as ROM files
// under "/kelda_dir/dialogs-resources/" (the divider, then the qvga and the
// vga set); 0.
int Dialogs_RomFiles_register(Kelda_Context *engine);

// The product's slots of the host-event table: each passes the host's
// request to the application framework (context item 1) under the
// component lock; without the framework the report slots answer 0 and the
// others do nothing.
int UE2FileViewerApp_panPositionEvent(Quarel_Context *core, intptr_t x, intptr_t y, intptr_t, intptr_t, intptr_t);
int UE2FileViewerApp_zoomEvent(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t);
int UE2FileViewerApp_getZoom(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int UE2FileViewerApp_setZoomEvent(Quarel_Context *core, intptr_t zoom, intptr_t x, intptr_t y, intptr_t, intptr_t);
int UE2FileViewerApp_panEvent(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t, intptr_t);
int UE2FileViewerApp_getPanEvent(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int UE2FileViewerApp_setPanEvent(Quarel_Context *core, intptr_t x, intptr_t y, intptr_t, intptr_t, intptr_t);
int UE2FileViewerApp_flowModeSetEvent(Quarel_Context *core, intptr_t mode, intptr_t, intptr_t, intptr_t, intptr_t);
int UE2FileViewerApp_flowModeGetEvent(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int UE2FileViewerApp_flowModeSetTextSizeEvent(Quarel_Context *core, intptr_t size, intptr_t, intptr_t, intptr_t,
                                              intptr_t);
int UE2FileViewerApp_closeDocEvent(Quarel_Context *core, intptr_t view, intptr_t, intptr_t, intptr_t, intptr_t);

// Builds the application in its window once the entry has created, loaded
// and started it: null or the first UE2 error. Finalise takes down what
// exists; null allowed.
struct UE2Error *UE2FileViewerApp_initialise(struct UE2ClientContext *client, struct UE2Application *application,
                                             UE2FileViewerApp *app);
void UE2FileViewerApp_finalise(UE2FileViewerApp *app);
// Whether the application may end now (1), and the request to end.
int UE2FileViewerApp_queryShutdown(UE2FileViewerApp *app);
void UE2FileViewerApp_requestShutdown(UE2FileViewerApp *app, intptr_t argument);

// The layout tests.
int UE2FileViewerApp_useTablet(const UE2FileViewerApp *app);
int UE2FileViewerApp_useWQVGA(const UE2FileViewerApp *app);

// The application's shutdown questions through the client: whether it may
// end now (1 without application data), and the request to end.
int UE2FileViewerEntry_queryShutdown(struct UE2ClientContext *client);
void UE2FileViewerEntry_requestShutdown(struct UE2ClientContext *client, intptr_t argument);

// Splash redraw hold: suspends or resumes the application's redraws;
// the UE2 error, or null.
struct UE2Error *UE2FileViewerApp_suspendSplashScreen(UE2FileViewerApp *app);
struct UE2Error *UE2FileViewerApp_resumeSplashScreen(UE2FileViewerApp *app);
// Removes the splash: stops its hold, releases the redraw hold and tells
// the host (splash-done) once. Nothing without a record or a splash.
void UE2FileViewerApp_destroySplashScreen(UE2FileViewerApp *app);
// How long the splash shows, in milliseconds of the animation clock.
enum { UE2FileViewerApp_SplashHoldMs = 2500 };
// Puts the splash over the main window (picture, version and notice),
// lays it out and starts its hold: 0 or the UE2 error number.
int UE2FileViewerApp_createSplashScreen(UE2FileViewerApp *app);
// Lays the splash out for a window of width × height at rotation (1 0° …
// 4 270°): 0 or the UE2 error number; nothing without a splash.
int UE2FileViewerApp_resizeSplashScreen(UE2FileViewerApp *app, int width, int height, int rotation);
// The hold's end (status 2) or stop (status 3) takes the splash down, with
// the application's redraws held so that its going draws nothing, then
// shows the first screen.
void splashHoldCallback(uintptr_t application, uintptr_t handle, uintptr_t status, void *app);
// The start's last step, where the splash ends: ends the redraw hold the
// splash's going was made under (heldRedraws: 1 when that hold was taken,
// 0 when it could not be), and so puts on the window, in one commit, what
// was built under the splash: the document's first page (or the home
// screen) with the chrome around it. Nothing draws the document before
// this step.
void UE2FileViewerApp_showFirstScreen(UE2FileViewerApp *app, int heldRedraws);

/* ---- host requests --------------------------------------------------------------------- */

// The host callback pairs, called with their user data, the record. The
// requests wait for the host and give a new copy of the accepted text, path
// or message, or null; a string request with inline text entry on and
// allowed shows the host's keyboard instead and gives null. shutdownFn asks
// the host to end the application; textEntryCancelRequestFn hides the
// inline text entry.
void shutdownFn(void *userData);
char *stringRequestFn(void *userData, const char *defaultText, const char *caption, int maxChars,
                      int multiline, int secret, int inlineAllowed, int stringType);
char *clipboardRequestFn(void *userData);
char *imageRequestFn(void *userData, int kind);
void textEntryCancelRequestFn(void *userData);
char *messageEditFn(void *userData, const char *subject, const char *message);
// The requests' answer function: an accepted answer's text copied into
// *(char **)userData.
void requestCb(QuarelUserRequest_Request *request, void *userData, void *value);

/* ---- layout size and paths --------------------------------------------------------------- */

// The layout size (240, 320, 480 or 600) from the two readings of the host
// screen configuration.
int UE2FileViewer_layoutSize(const AlienScreenConfiguration *first, const AlienScreenConfiguration *second);
// The theme package of a layout size ("carbon-blue-tablet.mcf" for 600).
const char *UE2FileViewer_themePackage(int layoutSize);
// The busy placeholder property's value for a resource path: the path
// without a leading "/" and the package's busy picture, joined by one "/".
// A new string or null.
char *UE2FileViewer_busyPlaceholder(const char *resourcePath, int layoutSize);

/* ---- splash screen ------------------------------------------------------------------------ */

// The splash picture's path for a screen of width × height: the "xga-"
// variants for 1024 × 768 and 768 × 1024, else portrait when width ≤
// height. A new string or null.
char *UE2FileViewerApp_splashPicture(const char *portrait, const char *landscape, int width, int height);

typedef struct UE2FileViewerApp_SplashLayout {
  int rotation;               // the rotation used (1 0° … 4 270°)
  int scaled;                 // the picture was resized
  int width, height;          // the picture's size
  int originX, originY;       // its origin
  int x, y;                   // its position (the window's centre)
  int degrees;                // the picture's and the labels' rotation
  int versionX, versionY;     // the version label's position
  int noticeX, noticeY;       // the notice label's position
} UE2FileViewerApp_SplashLayout;

// Lays the splash out for a window W × H at rotation R, a picture of its
// natural size IW × IH, labels l1 (version) and l2 (notice) and margins.
void UE2FileViewerApp_splashLayout(int W, int H, int R, int IW, int IH, int l1w, int l1h, int l2w, int mx, int my,
                                   UE2FileViewerApp_SplashLayout *out);
// The version label's text from the build's version text: its characters
// from the 17th up to the first "@", a space and the text between the first
// and the next "@" (or the end), at most 31 characters. Empty unless the
// text has a 17th character and an "@" after it.
void UE2FileViewerApp_splashVersion(const char *versionText, char out[32]);
