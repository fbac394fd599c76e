// The framework's records and the operations its modules call on each
// other: the handle, the document slots and their load records, the
// numbered handler lists and the engine event queue, the feature-tuning
// and feature-access records, the simple screen, and the operations of
// the view (zoom, pan, pages ...) that its event handling reaches.
#pragma once

#include <stdint.h>

#include "libraries/simple/simple_lib.h"
#include "libraries/simple/simple_tuning.h"

struct Event;
struct Edr_Object;
struct DocTracker;
struct Pal_Thread_Mutex;
struct Shutdown_Entry;

typedef struct SimpleDocument SimpleDocument;
typedef struct SimpleScreen SimpleScreen;
typedef struct Simple_EventQ Simple_EventQ;
typedef struct Handler_Node Handler_Node;

/* ---- handler lists ------------------------------------------------------------- */

enum {
  Handler_PanLimits = 0,
  Handler_Margins = 1,
  Handler_ZoomPan = 2,
  Handler_BeforePage = 3,
  Handler_PageChanged = 4,
  Handler_PageSizes = 5,
  Handler_HqRenderComplete = 6,
  Handler_ResizeStart = 7,
  Handler_ResizeEnd = 8,
  Handler_LoadEnd = 9,
  Handler_PointerToFocus = 10,
  Handler_RefreshThumbnail = 12,
  Handler_Info9 = 13,
  Handler_Info34 = 14,
  Handler_LoadStarted = 15,
  Handler_FirstLayout = 16,
  Handler_DocFlags = 17,
  Handler_Transaction = 18,
  Handler_Send = 19,
  Handler_Shutdown = 20,
  Handler_PrintProgress = 21
};

typedef void (*Handler_Fn)(SimpleLib *lib, void *data);

// 1 when added, 0 out of memory.
int Handler_initialise(SimpleLib *lib);
int Handler_add(SimpleLib *lib, int number, Handler_Fn fn);
int Handler_addPriority(SimpleLib *lib, int number, Handler_Fn fn);
// Calls every node of that number in list order; 1 when one ran. A
// function may remove itself or others while it runs.
int Handler_call(SimpleLib *lib, int number, void *data);
int Handler_isSet(SimpleLib *lib, Handler_Fn fn);
void Handler_remove(SimpleLib *lib, Handler_Fn fn);
void Handler_finalise(SimpleLib *lib);

/* ---- the engine event queue ------------------------------------------------------- */

typedef int (*Simple_EventQ_ProcessFn)(SimpleLib *lib, struct Event *event);

int Simple_EventQ_create(SimpleLib *lib, Simple_EventQ_ProcessFn fn);
int Simple_EventQ_enqueue(SimpleLib *lib, struct Event *event);
void Simple_EventQ_destroy(SimpleLib *lib);
// The queue's capacity and count, for tests (0 without a queue).
int Simple_EventQ_capacity(SimpleLib *lib);
int Simple_EventQ_count(SimpleLib *lib);

/* ---- feature access --------------------------------------------------------------- */

typedef struct FeatureAccess {
  void *slot[7]; // 1 flow mode, 3 view state, 4 search, 5 continuous scrolling, 6 inertial scrolling
} FeatureAccess;

enum {
  FeatureAccess_FlowMode = 1,
  FeatureAccess_ViewState = 3,
  FeatureAccess_Search = 4,
  FeatureAccess_ContScroll = 5,
  FeatureAccess_Inertial = 6
};

int FeatureAccess_initialise(SimpleLib *lib);
void FeatureAccess_finalise(SimpleLib *lib);
void *FeatureAccess_get(SimpleLib *lib, int slot);

/* ---- the simple screen -------------------------------------------------------------- */

struct SimpleScreen {
  struct Kelda_Screen *screen;
  int ownsUpdates;
  int drawRotation;
};

SimpleScreen *SimpleScreen_create(struct Kelda_Screen *screen, int ownsUpdates);
void SimpleScreen_destroy(SimpleScreen *s);
struct Kelda_Screen *SimpleScreen_screen(SimpleScreen *s);
void SimpleScreen_setScreen(SimpleScreen *s, struct Kelda_Screen *screen);
void SimpleScreen_setDrawRotation(SimpleScreen *s, int rotation);
int SimpleScreen_width(SimpleScreen *s);
int SimpleScreen_height(SimpleScreen *s);
int SimpleScreen_maxWidth(SimpleScreen *s);
int SimpleScreen_maxHeight(SimpleScreen *s);
int SimpleScreen_naturalWidth(SimpleScreen *s);
int SimpleScreen_naturalHeight(SimpleScreen *s);
int SimpleScreen_maxNaturalWidth(SimpleScreen *s);
int SimpleScreen_maxNaturalHeight(SimpleScreen *s);
int SimpleScreen_resolution(SimpleScreen *s);
int SimpleScreen_rotation(SimpleScreen *s);
int SimpleScreen_isFullScreen(SimpleScreen *s);
int SimpleScreen_clear(SimpleScreen *s, uint32_t colour);
void SimpleScreen_copyAndUpdate(SimpleScreen *s);
void SimpleScreen_update(SimpleScreen *s, int pendingOnly);
void SimpleScreen_blockUpdates(SimpleScreen *s, int block);

typedef struct SimpleApp_ResizeRecord {
  intptr_t value, rotating, resizing, unused, rotation;
} SimpleApp_ResizeRecord;

typedef struct SimpleApp_ResizeState {
  int32_t width, height, centreX, centreY;
  int32_t fitMask;
} SimpleApp_ResizeState;

int AppSimple_convertRotation(int hostRotation);
int AppSimple_convertRotationAlien(int rotation);
int AppSimple_resizeScreen(SimpleLib *lib, int width, int height, int x, int y, int rotation);
int AppSimple_rotateScreen(SimpleLib *lib, int rotation);
int AppSimple_rotateScreenClockwise(SimpleLib *lib);
int AppSimple_fullScreenToggle(SimpleLib *lib);
int AppSimple_physicalRotation(SimpleLib *lib, int rotation);
int AppSimple_setDefaultResizeHandlers(SimpleLib *lib);
// The reflow width of the screen in inches, 16.16 (0 for a resolution of 0).
int32_t SimpleScreen_widthInches1616(SimpleScreen *s);

/* ---- document slots ------------------------------------------------------------------ */

enum {
  SimpleDoc_Displayed = 0x1,
  SimpleDoc_Loading = 0x2,
  SimpleDoc_Info9 = 0x4,
  SimpleDoc_Stopped = 0x8,
  SimpleDoc_NetworkStopped = 0x10,
  SimpleDoc_FrameLoading = 0x20,
  SimpleDoc_OtherMode = 0x40,
  SimpleDoc_Redirected = 0x80,
  SimpleDoc_InfoSent = 0x100,
  SimpleDoc_Closing = 0x200,
  SimpleDoc_Busy = 0x400,
  SimpleDoc_PendingError = 0x800,
  SimpleDoc_KeptError = 0x1000,
  SimpleDoc_PanToPage = 0x2000,
  SimpleDoc_Edited = 0x4000,
  SimpleDoc_Info40 = 0x8000,
  SimpleDoc_ContScroll = 0x10000,
  SimpleDoc_ResetMask = 0x1C175
};

// Load states and inputs of the pending-load machine.
enum {
  SimpleLoad_Idle = 0,
  SimpleLoad_Stopping = 1,
  SimpleLoad_Pending = 2,
  SimpleLoad_Swapping = 3,
  SimpleLoad_Cancelling = 4
};
enum {
  SimpleLoad_Queued = 0,
  SimpleLoad_ShownEnded = 1,
  SimpleLoad_Confirm = 2,
  SimpleLoad_PendingFailed = 3,
  SimpleLoad_SwapFailed = 4,
  SimpleLoad_Destroyed = 5
};

// What the machine does for a state and an input.
typedef enum SimpleLoad_Action {
  SimpleLoad_Ignore = 0,
  SimpleLoad_StopOrStart,       // 0/0: stop a loading slot first, else start
  SimpleLoad_StartOrIdle,       // 1/1, 1/4: start the queued load, else idle
  SimpleLoad_Swap,              // 2/2
  SimpleLoad_Cancel,            // 2/3
  SimpleLoad_SwapDone,          // 3/5: answer the translation
  SimpleLoad_SwapRefused,       // 3/4
  SimpleLoad_SwapLoadEnded,     // 3/1
  SimpleLoad_CancelDone         // 4/5
} SimpleLoad_Action;

SimpleLoad_Action SimpleDocument_pendingAction(int state, int input);

typedef struct SimpleDocument_Load {
  UnidispDocView *view;
  uint32_t flags;
  struct Url *url;
  int32_t flowMode;
  int state;
  struct Edr *pendingDoc;
  struct Edr_Object *pendingRoot;
  struct Url *pendingUrl;
  int queued;
  struct Url *queuedUrl;
  int queuedLoadFlags;
  struct Event *heldConfirm;
  intptr_t historyKey;
} SimpleDocument_Load;

struct SimpleDocument {
  SimpleLib *owner;
  struct Edr *doc;
  struct Edr_Object *root;
  uint32_t viewKey;
  int viewState;
  int panOpState, zoomOpState;
  int canScrollBack, canScrollForward;
  char *linkText;
  size_t linkLength;
  int progress;
  int networkStage;
  int panLimitValue, panLimitFlag;
  int pagesKnown;
  int zoomLimitState;
  int32_t lastZoom;
  int lastZoomReason;
  int32_t minZoom, maxZoom;
  int32_t initialZoom;
  int fileType;
  intptr_t contentValue;
  int docMode;
  int currentPage, pageCount;
  int panOffset;
  SimpleDocument_Load *load;
  int pageAdjustment;
  int statusCode;
  int updatesBlocked;
  int counted; // 1 once the list counts the slot
  int interaction;                 // 1 once a pan or zoom event reached the slot
  struct ContScroll_Record *contScroll; // the continuous-scrolling record while that mode is on
};

typedef struct SimpleDocument_List {
  SimpleDocument *current;
  int maximum;
  int count;
} SimpleDocument_List;

int SimpleDocument_initialise(SimpleLib *lib);
void SimpleDocument_finalise(SimpleLib *lib);
int SimpleDocument_create(SimpleLib *lib, SimpleDocument **doc);
void SimpleDocument_destroy(SimpleLib *lib, SimpleDocument *doc);
void SimpleDocument_close(SimpleLib *lib, SimpleDocument *doc);
void SimpleDocument_setCurrent(SimpleDocument *doc);
SimpleDocument *SimpleDocument_getCurrent(SimpleLib *lib);
SimpleDocument *SimpleDocument_getCurrentFromPc(struct Quarel_Context *core);
SimpleDocument *SimpleDocument_fromQuarelView(SimpleLib *lib, void *view);
void *SimpleDocument_toQuarelView(SimpleDocument *doc);
void *SimpleDocument_checkQuarelView(SimpleLib *lib, void *view);
SimpleDocument *SimpleDocument_fromEdr(SimpleLib *lib, struct Edr *edr);
SimpleDocument *SimpleDocument_fromWeakEdr(SimpleLib *lib, struct Edr *weak);
int SimpleDocument_getEdrFlags(SimpleLib *lib, struct Edr *edr);
SimpleLib *SimpleDocument_getSimpleContext(SimpleDocument *doc);
UnidispDocView *SimpleDocument_getDocView(SimpleDocument *doc);
void SimpleDocument_setDocView(SimpleDocument *doc, UnidispDocView *view);
UnidispDocView *SimpleDocument_getDocViewAtPoint(SimpleDocument *doc, int x, int y);
int SimpleDocument_checkFlags(SimpleDocument *doc, uint32_t mask);
void SimpleDocument_setFlags(SimpleDocument *doc, uint32_t mask, int on);
void SimpleDocument_setDefaultFlagPanToPage(SimpleDocument *doc);
struct Url *SimpleDocument_getUrl(SimpleDocument *doc);
void SimpleDocument_setUrl(SimpleDocument *doc, struct Url *url);
int32_t SimpleDocument_getFlowMode(SimpleDocument *doc);
void SimpleDocument_setFlowMode(SimpleDocument *doc, int32_t mode);
intptr_t SimpleDocument_getSessionKey(SimpleDocument *doc);
int SimpleDocument_startTransaction(SimpleDocument *doc);
void SimpleDocument_stopTransaction(SimpleDocument *doc);
void SimpleDocument_cancelTransaction(SimpleDocument *doc);
int SimpleDocument_checkEdr(SimpleDocument *doc);
int SimpleDocument_startNewDocLoad(SimpleDocument *doc, struct Url *url, int loadFlags);
void SimpleDocument_handlePendingEvent(SimpleDocument *doc, int input);
void SimpleDocument_holdConfirmEvent(SimpleDocument *doc, struct Event *event);

int AppSimple_getNumberOfUndoOperations(SimpleLib *lib, int *count);
int AppSimple_getNumberOfRedoOperations(SimpleLib *lib, int *count);
int AppSimple_undoOperation(SimpleLib *lib);
int AppSimple_redoOperation(SimpleLib *lib);

/* ---- the simple context ------------------------------------------------------------- */

int SimpleContext_initialise(SimpleLib *lib, struct Kelda_Screen *screen, const char *root,
                             const char *fonts, const char *resources);
int SimpleContext_postInitialise(SimpleLib *lib);
int SimpleContext_finalise(SimpleLib *lib, int finaliseEngine);
int SimpleContext_loadNewDocument(SimpleLib *lib, void *view, struct Url *url, int flags,
                                  int loadFlags);
int SimpleContext_loadDocument(SimpleLib *lib, SimpleDocument *doc, struct Url *url, int loadFlags);
void SimpleContext_closeDocument(SimpleLib *lib, void *view);
SimpleLib *SimpleContext_self(struct Quarel_Context *core);
struct Quarel_Context *SimpleContext_getQuarel(SimpleLib *lib);
void SimpleContext_freeCustomKeyHandlers(SimpleLib *lib);
int SimpleContext_infoEvent(struct Quarel_Context *core, int code, void *data, void *userData);
// Entry of the core's shutdown list while the history is on: the history
// is finalised quickly (only from the scheduler).
void forceHistoryShutdown(struct Quarel_Context *core, void *data);
// The history's reload function until the handle registers its own: loads
// the URL text into the current slot (data is the handle).
void SimpleContext_historyReloadFn(struct Kelda_Context *ctx, int key, void *data, const char *urlUtf8);
// The history's reload function of a created handle (data): queues the load
// of the URL text into the slot of the session key on the core thread.
void SimpleLib_historyReload(struct Kelda_Context *ctx, int key, void *data, const char *urlUtf8);
// The slot whose history session has the key, or null.
SimpleDocument *SimpleDocument_fromSessionKey(SimpleLib *lib, intptr_t key);

/* ---- application events, information, engine events ------------------------------ */

// Sends through the exclusion filter (nothing without an event function).
void SimpleLib_send(SimpleLib *lib, const SimpleLib_Event *event);
int SimpleLib_infoEvent(struct Quarel_Context *core, int code, void *data, void *userData);
int SimpleLib_errorEvent(struct Quarel_Context *core, int code, void *data, void *userData);
// The handler functions SimpleLib_create adds.
void SimpleLib_pageChangedHandler(SimpleLib *lib, void *data);
void SimpleLib_refreshThumbnailHandler(SimpleLib *lib, void *data);
void SimpleLib_hqRenderCompleteHandler(SimpleLib *lib, void *data);
void SimpleLib_documentFlagsHandler(SimpleLib *lib, void *data);
void SimpleLib_transactionChangedHandler(SimpleLib *lib, void *data);
void SimpleLib_sendHandler(SimpleLib *lib, void *data);
void SimpleLib_printProgressHandler(SimpleLib *lib, void *data);
void SimpleLib_movePointerToFocusHandler(SimpleLib *lib, void *data);
void SimpleLib_movePointerToFocusOnEndZoom(SimpleLib *lib, void *data);

void SimpleApp_handleInformation(struct Kelda_Context *ctx, struct Event *event, SimpleLib *lib);
void AppSimple_updateCachedInformation(SimpleLib *lib);
SimpleDocument *SimpleApp_getScrollState(struct Quarel_Context *core, int *back, int *forward);
int SimpleApp_getCurrentLink(struct Quarel_Context *core, char *buffer, size_t *length);

int AppSimple_registerEventHandlers(SimpleLib *lib, int on);
int SimpleLib_processEvent(SimpleLib *lib, struct Event *event);
SimpleDocument *AppSimple_getSimpleDocFromEvent(SimpleLib *lib, struct Edr *weak, struct Edr *doc);
// What a URL text is to a document (QuarelContentType): the main document
// when it names the document's own source, a frame when it names another
// document of the same tracker record, else (also for a null argument)
// embedded content.
int SimpleLib_identifyContentType(struct Edr *doc, const char *urlText);

// Sends host error 0x10002 for a view with cause 0x10001 when code is 1,
// else 0x10000.
void SimpleLib_sendLoadFailed(SimpleLib *lib, void *view, int code);

/* ---- the handle ---------------------------------------------------------------------------- */

typedef struct SimpleLib_KeyHandlerNode {
  struct SimpleLib_KeyHandlerNode *next;
  // 1 consumes the key; released 0 for a press, 1 for a release.
  int (*handler)(struct Quarel_Context *core, int key, int repeat, int released);
} SimpleLib_KeyHandlerNode;

struct SimpleLib {
  struct Kelda_Context *ctx;
  SimpleScreen *screen;
  CommonDispman *dispman;
  uint32_t background;
  SimpleDocument_List *documents;
  intptr_t keyState;
  int32_t zoomStep;
  struct Url *linkUrl;
  intptr_t viewState[4];
  void **renderBuffers;
  void *extendedRenderBuffer;
  FeatureAccess *features;
  Handler_Node *handlers;
  int handlerWalks;   // Handler_call walks running
  int handlerRemoved; // nodes removed during a walk wait for its end
  int created;
  int tuningPending;
  SimpleLib_Config config;
  Simple_EventQ *eventQ;
  int fitAfterResize;
  // The fit (kind and flag) a resize applied, applied once more when the
  // focusable rectangle next changes: the application moves its panels to
  // the new screen only after the resize; 0 when none is due.
  int refitKind, refitFlag;
  int32_t refitZoom; // the zoom the resize's fit left, to tell a zoom made since
  // The page the reader was on when the resize's refit was noted.
  int refitPage;
  int pageFit;
  SimpleLib_KeyHandlerNode *keyHandlers;
  struct DocTracker *tracker;
  int32_t margins[5];
  SimpleApp_ResizeState *resize;
  int resizeInProgress;
  void *zoomInfo;
  void *shutdownEntry;
  int loadRequested;
  int panLimitFocus;
  void *search;
  SimpleApp_DisplayConfig displayConfig;
  void (*finaliseHook)(struct Kelda_Context *ctx);
  void (*screenHook)(struct Kelda_Context *ctx, struct Kelda_Screen *screen, void *base);
  intptr_t screenInitValue;
  int useHqCacheZoom;
  int32_t zoomState[3];
  int focusRectUsed;
  int screenUpdatePending;
  struct Edr_Object *reflowObject;
  struct Edr *reflowWeak;
  int32_t reflowX, reflowY;
  int reflowPerZoom;
  int updatesBlocked;
  struct Quarel_Context *core;
  SimpleLib_EventFn eventFn;
  void *eventUserData;
  const int *exclusion;
  int foreground;    // 1 when initialisation ran the engine's start
  int infoCallbackOn; // SimpleContext_infoEvent is registered
  int ownsUserRequests; // the broker was made by this handle
  int historyShutdownId; // the history's entry in the core's shutdown list, 0 for none
};

/* ---- the component lock ------------------------------------------------------------ */

// Every public entry holds the component lock (recursive, when the UI toolkit
// has started it) for its duration: the document control calls in under it
// already, other callers get it here.
struct SimpleLib_EntryLock {
  struct Kelda_Context *ctx;
  explicit SimpleLib_EntryLock(SimpleLib *lib);
  explicit SimpleLib_EntryLock(struct Kelda_Context *c);
  ~SimpleLib_EntryLock();
  SimpleLib_EntryLock(const SimpleLib_EntryLock &) = delete;
  SimpleLib_EntryLock &operator=(const SimpleLib_EntryLock &) = delete;
};

/* ---- questions to the user ------------------------------------------------------- */

struct Edr_RequestEvent;
struct ConfirmEvent;
// An input request of kind 0 for a document of the handle: the host is asked
// for a text (a nested event loop runs meanwhile) and the answer goes to the
// document's focused object as key events carrying it.
void SimpleApp_processInputRequest(SimpleLib *lib, const struct Edr_RequestEvent *request);
// A confirmation of kind 4: the host is asked for the document's password;
// with one, the sender's answer word becomes 1 and its result slot takes an
// engine-heap copy, else the answer word stays 0.
void SimpleApp_processPasswordQuestion(SimpleLib *lib, struct ConfirmEvent *confirm);

/* ---- the view's operations (zoom, pan, pages, preferences ...) --------------------- */

// See simple_view.h: the forms built so far of the operations the events
// and the API forward to.
#include "libraries/simple/simple_view.h"
#include "libraries/simple/simple_services.h"
