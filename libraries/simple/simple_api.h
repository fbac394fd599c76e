// The simple application library as a document control reaches it: the
// records and event types the two exchange, and the table of the library's
// functions the control calls. The library's own table is the one used;
// the engine context's table (Simple_Slot::simpleLib) is a test seam
// only: tests store a recording fake there. A table slot left empty
// answers 16 at the control.
//
// Locks: the library holds none of its own locks while it sends events
// (it calls the event handler with only what its caller holds), and the
// control calls the library under the component lock. A library that kept
// one of its own locks across an event would deadlock against a control
// that takes the component lock in its event handler.
//
// Event records are arrays of pointer-sized words; word 0 is the event
// type (SimpleLib_EventType). Coordinates handed to the library count y
// upward from the bottom of the screen record.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;
struct Quarel_Context;
struct Kelda_Screen;
struct Edr;
struct Edr_Object;
struct DocViewItemManager;
struct UnidispClient;
struct Locking_Base;

typedef struct SimpleLib SimpleLib; // the library's handle, opaque here

// Event types (word 0 of an event record).
enum SimpleLib_EventType {
  SimpleLib_Event_Loading = 0,         // w2: loading state
  SimpleLib_Event_Loaded = 1,          // w2
  SimpleLib_Event_Progress = 2,        // w2..w4
  SimpleLib_Event_Closed = 3,
  SimpleLib_Event_Error = 4,           // w2: error class 0..5, w3: 1 fatal, w4: the engine's code (0: none)
  SimpleLib_Event_Zoom = 5,            // w3 zoom, w4 minimum, w5 maximum, w6
  SimpleLib_Event_FlowMode = 6,        // w2: 0x10000, 0x10001, 0x10002
  SimpleLib_Event_Scroll = 7,          // w2
  SimpleLib_Event_Pan = 8,             // w9..w13
  SimpleLib_Event_PanLimits = 9,       // w2
  SimpleLib_Event_DocInfo = 10,        // w3, w4, w5 (MIME type text)
  SimpleLib_Event_FocusInfo = 13,      // w2..w4, w5: record of two words or null
  SimpleLib_Event_PageChange = 14,     // w2: 0-based page, w3
  SimpleLib_Event_Thumbnail = 15,      // w2: 0-based page
  SimpleLib_Event_PositionChanged = 17,
  SimpleLib_Event_HqComplete = 18,
  SimpleLib_Event_SelectionRegion = 20, // w2: flags (bit 0 caret), w3..w13
  SimpleLib_Event_DocAttributes = 21,  // w2
  SimpleLib_Event_EditResult = 22,     // w2: 2, 3, 4 end a save or export
  SimpleLib_Event_Layout = 23,         // w2
  SimpleLib_Event_Send = 24,           // w2, w3
  SimpleLib_Event_Print = 25,          // w2, w3
  SimpleLib_Event_PrintProgress = 26,  // w2, w3
  SimpleLib_Event_Transaction = 27,    // w2, w3
  SimpleLib_Event_PrinterFound = 28,   // w2..w5, w6: text
  SimpleLib_Event_PrinterSearch = 29,  // w2
  SimpleLib_Event_ListEnd = 30         // ends a list of held-back types
};

// Receives every event record whose type is not held back; the words stay
// the library's.
typedef void (*SimpleLib_EventFn)(void *userData, const intptr_t *event);

// Pan and zoom event kinds, also the kinds of the report requests.
enum {
  SimpleLib_Kind_Start = 0x10003,
  SimpleLib_Kind_Step = 0x10004,
  SimpleLib_Kind_Release = 0x10005,
  SimpleLib_Kind_End = 0x10006
};

// Feature tuning: ten double-precision amounts and limits, then 32-bit
// values, each overridable by the property named in the comment.
typedef struct SimpleApp_FeatureTuning {
  double zoomInAmount;              // "FV_zoomInAmount"
  double zoomOutAmount;             // "FV_zoomOutAmount"
  double zoomInRepeatAmount;        // "FV_zoomInRepeatAmount"
  double zoomOutRepeatAmount;       // "FV_zoomOutRepeatAmount"
  double tessalinInAmount;          // "FV_tessalinInAmount"
  double tessalinOutAmount;         // "FV_tessalinOutAmount"
  double tessalinInRepeatAmount;    // "FV_tessalinInRepeatAmount"
  double tessalinOutRepeatAmount;   // "FV_tessalinOutRepeatAmount"
  double zoomLimitMin;              // "FV_ZoomLimitMin"
  double zoomLimitMax;              // "FV_ZoomLimitMax"
  int32_t panUpAmount;              // "FV_panUpAmount"
  int32_t panDownAmount;            // "FV_panDownAmount"
  int32_t panLeftAmount;            // "FV_panLeftAmount"
  int32_t panRightAmount;           // "FV_panRightAmount"
  int32_t panUpRepeatAmount;        // "FV_panUpRepeatAmount"
  int32_t panDownRepeatAmount;      // "FV_panDownRepeatAmount"
  int32_t panLeftRepeatAmount;      // "FV_panLeftRepeatAmount"
  int32_t panRightRepeatAmount;     // "FV_panRightRepeatAmount"
  int32_t panToPageEnable;          // "FV_panToPageEnable"
  int32_t panToPageLeftRight;       // "FV_panToPageLeftRight"
  int32_t panBorderWidth;           // "FV_panBorderWidth"
  int32_t panIterations;            // "FV_panIterations"
  int32_t zoomIterations;           // "FV_zoomIterations"
  int32_t tessalinPanIterations;    // "FV_tessalinPanIterations"
  int32_t tessalinIterations;       // "FV_tessalinIterations"
  int32_t panVertMin;               // "FV_panVertMin"
  int32_t panVertMax;               // "FV_panVertMax"
  int32_t alwaysCentreSearchResult; // "FV_alwaysCentreSearchResult"
  int32_t panLimitsReporting;       // "FV_panLimitsReporting"
  int32_t flowModeKeepZoom;         // "Quarel_flowModeKeepZoom"
  int32_t fitSmallImages;           // "FitSmallImages"
  int32_t fitZoomAsFloor;           // no property
  int32_t panFocusObjsOnscreen;     // "FV_panFocusObjsOnscreen"
  int32_t enableSmartScrolling;     // "Quarel_enableSmartScrolling"
  int32_t afterSmartScrolling[4];   // no properties; the third (fit zoom as minimum) is 1
} SimpleApp_FeatureTuning;

// The embedder's document views: the item manager the library makes its
// views' items with, the embedder's display client and the locking object
// the library holds while it calls the manager.
typedef struct SimpleLib_DocViewHost {
  struct DocViewItemManager *itemManager;
  struct UnidispClient *displayClient;
  struct Locking_Base *lockingBase;
} SimpleLib_DocViewHost;

// The configuration record handed to create (copied by the library; the
// feature tuning passes to the library on success).
typedef struct SimpleLib_Config {
  intptr_t keepStartupUpdates;    // non-zero: no screen-update block at the end of loading
  intptr_t flowMode;              // initial flow mode; also picks the thumbnail size
  intptr_t scrollIndicator;       // the scroll-indicator option
  intptr_t flowModeTextSize;      // 16.16
  intptr_t smartScrolling;
  intptr_t flowPanInfo; // non-zero: pans in flow mode are reported to the scroll indicator
  intptr_t translateFileSize;
  SimpleApp_FeatureTuning *featureTuning;
  intptr_t hqInterruptions;
  intptr_t word9, word10;
  void (*propertiesReady)(struct Kelda_Context *engine); // called once the property handlers exist; may be null
  intptr_t lowMemoryAnimationsOff;                       // non-zero keeps "LowMemoryAnimations" off
  intptr_t thumbnailsMax;
  intptr_t imageCacheBytes;       // -1 leaves the default
  intptr_t cacheMaxSize;
  intptr_t renderBuffers;
  intptr_t autoDisplay;
  intptr_t word18;
  int (*postInitialise)(struct Kelda_Context *engine); // called at the end of post-initialisation; may be null
  int (*registerFileSystems)(struct Kelda_Context *engine, int flag);
  void (*displayConfig)(void *displayConfigRecord);
  SimpleLib_DocViewHost *docViewHost;
  intptr_t word23;
  intptr_t scriptSetting;         // 2 leaves the script property untouched
} SimpleLib_Config;

// A view-state record: the name (8-bit, owned by the record) and six values.
typedef struct SimpleLib_ViewState {
  char *name;
  int32_t values[6];
} SimpleLib_ViewState;

// A box on a page, document units.
typedef struct SimpleLib_Box {
  int32_t x0, y0, x1, y1;
} SimpleLib_Box;

// The library's functions. Results are error codes (0 success, 16 no
// library) unless said otherwise; view arguments are null for the current
// view. Strings handed out are the caller's (free with Pal_Mem_free).
typedef struct SimpleLib_Functions {
  int (*create)(struct Quarel_Context *core, const SimpleLib_Config *config,
                struct Kelda_Screen *screen, SimpleLib **out);
  void (*destroy)(SimpleLib **handle);
  int (*setEventHandler)(SimpleLib *h, SimpleLib_EventFn fn, void *userData,
                         const int *heldBack);
  // Copy of the given defaults (the built-in ones when null); null when
  // memory is exhausted. Freed with Pal_Mem_free.
  SimpleApp_FeatureTuning *(*featureTuningCreateDefaults)(const SimpleApp_FeatureTuning *defaults);
  // Fills a display-configuration record for the embedder's shared display.
  void (*displayConfigEnableShared)(void *displayConfigRecord);

  int (*loadDocumentFromFilename)(SimpleLib *h, void *view, const char *name, int a, int b);
  int (*closeDocument)(SimpleLib *h, void *view);
  int (*saveDocument)(SimpleLib *h, const void *target);
  int (*exportDocument)(SimpleLib *h, const uint16_t *target);
  int (*sendDocument)(SimpleLib *h, intptr_t arg);
  int (*exportAndSendDocument)(SimpleLib *h, intptr_t arg);
  int (*printDocument)(SimpleLib *h, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                       intptr_t f, intptr_t g);
  int (*searchForPrinters)(SimpleLib *h);
  int (*startTransaction)(SimpleLib *h, void *view);
  int (*stopTransaction)(SimpleLib *h, void *view);
  int (*cancelTransaction)(SimpleLib *h, void *view);
  int (*getDocFlag)(SimpleLib *h, void *view, int attribute, int *value);
  int (*setDocFlag)(SimpleLib *h, void *view, int attribute, int value);
  int (*getDocFileType)(SimpleLib *h, void *view, int *type);
  // Takes the record on success.
  int (*setSingleViewState)(SimpleLib *h, int index, SimpleLib_ViewState *state);
  // The record is the caller's (free the name, then the record).
  int (*getSingleViewState)(SimpleLib *h, int index, SimpleLib_ViewState **state);
  int (*positionChanged)(SimpleLib *h, intptr_t word);
  int (*handlerCallResizeStart)(SimpleLib *h, struct Kelda_Screen *screen, int a, int b, int c);
  int (*handlerCallResizeEnd)(SimpleLib *h, struct Kelda_Screen *screen, int a, int b, int c);
  int (*changeScreen)(SimpleLib *h, struct Kelda_Screen *screen, int flag);

  int (*panEvent)(SimpleLib *h, uint32_t time, int32_t dx, int32_t dy, int kind);
  int (*zoomEvent)(SimpleLib *h, uint32_t zoom, int32_t x, int32_t y, int kind);
  uint32_t (*getCurrentZoom)(SimpleLib *h);
  int (*getZoomLimits)(SimpleLib *h, uint32_t *minimum, uint32_t *maximum);
  int (*getZoom)(SimpleLib *h, int kind);
  int (*getPan)(SimpleLib *h, int kind);
  int (*setPan)(SimpleLib *h, int32_t x, int32_t y);
  int (*getCurrentPage)(SimpleLib *h, void *view, int *page);
  int (*setCurrentPage)(SimpleLib *h, void *view, int page);
  int (*setCurrentPageFromSource)(SimpleLib *h, void *view, int source, int page);
  int (*getSelectionRegion)(SimpleLib *h);
  int (*panToAnchorDestination)(SimpleLib *h, const char *name);
  int (*flowModeGetEvent)(SimpleLib *h);
  int (*flowModeSetEvent)(SimpleLib *h, int mode);
  int (*flowModeSetTextSizeEvent)(SimpleLib *h, int32_t size);
  int (*setFocusableRectangle)(SimpleLib *h, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  int (*enforceFocusableRectangle)(SimpleLib *h, int on);
  int (*panToSelection)(SimpleLib *h, int kind, int mode);
  int (*updateToShowDocumentArea)(SimpleLib *h, int page, const SimpleLib_Box *box, int a, int b);

  int (*undoOperation)(SimpleLib *h);
  int (*redoOperation)(SimpleLib *h);
  int (*getNumberOfUndoOperations)(SimpleLib *h, int *count);
  int (*getNumberOfRedoOperations)(SimpleLib *h, int *count);
  int (*addPage)(SimpleLib *h, intptr_t word);
  int (*deletePage)(SimpleLib *h, intptr_t word);
  int (*duplicatePage)(SimpleLib *h, intptr_t a, intptr_t b);
  int (*movePage)(SimpleLib *h, intptr_t a, intptr_t b);
  int (*editPage)(SimpleLib *h, int kind);
  int (*tableMergeSelectedCells)(SimpleLib *h);
  int (*tableUnmergeSelectedCells)(SimpleLib *h);
  int (*tableGetColumnSize)(SimpleLib *h, int32_t *size);
  int (*tableGetRowSize)(SimpleLib *h, int32_t *size);
  int (*tableSetColumnSize)(SimpleLib *h, const void *size);
  int (*tableSetRowSize)(SimpleLib *h, const void *size);
  int (*tableInsertRowColumn)(SimpleLib *h, int kind);
  int (*tableDeleteRowColumn)(SimpleLib *h, int kind);
  int (*getSelectionCellFormat)(SimpleLib *h, char **format);
  int (*setSelectionCellFormat)(SimpleLib *h, const char *format);
  int (*getSelectionStyle)(SimpleLib *h, char **style);
  int (*setSelectionStyle)(SimpleLib *h, const char *style);
  int (*getSelectionText)(SimpleLib *h, char **text);
  int (*setSelectionText)(SimpleLib *h, const char *text);
  int (*moveSelection)(SimpleLib *h, int startStep, int endStep, int report);
  int (*insertImageFromFilename)(SimpleLib *h, const char *name);
  int (*pasteClip)(SimpleLib *h, void *clip, int mode, int32_t x, int32_t y, intptr_t *out);
  int (*copyClip)(SimpleLib *h, void *clip, int mode);
  int (*setClipText)(SimpleLib *h, void *clip, const char *text);
  int (*removeDraggedSelection)(SimpleLib *h);
  int (*setInsertionPoint)(SimpleLib *h, int32_t x, int32_t y);
  int (*setSelectionPoint)(SimpleLib *h, int type, int32_t x, int32_t y);
  int (*cancelSelection)(SimpleLib *h);
  // Flags bits 0-4 describe the object; the object handle is claimed.
  int (*getObjectAtPosition)(SimpleLib *h, int32_t x, int32_t y, intptr_t word, int searchFlags,
                             uint32_t *flags, intptr_t *outWord, struct Edr **doc,
                             struct Edr_Object **object);
  int (*handleKeyEvent)(SimpleLib *h, int kind, intptr_t repeat, int *handled);
  int (*handleKeyRelease)(SimpleLib *h, int kind, int *handled);
  struct Edr *(*getDocument)(SimpleLib *h);
  int (*getScreenOffset)(SimpleLib *h, int32_t *x, int32_t *y);
} SimpleLib_Functions;

// The library's own table (the real functions). Never null.
const SimpleLib_Functions *SimpleLib_functions(void);
// The table a document control calls: the one a test stored in the engine
// context, else the library's own. Never null.
const SimpleLib_Functions *SimpleLib_functionsFor(struct Kelda_Context *engine);
// Test seam: stores a table for the control's calls (null restores the
// library's own); the table must outlive its use.
void SimpleLib_setTestFunctions(struct Kelda_Context *engine, const SimpleLib_Functions *functions);
