// The touch handler of the document: turns finger input on the file-viewer
// control into viewer actions. It tracks up to ten touches, offers each tap
// first to the click callbacks other parts of the application register,
// opens links after a short delay, places the selection point, runs the
// zoom indicator of press-and-hold zooming, the caret magnifier, the
// two-finger gestures on a selected shape, and switches the page grid
// between one, two and three columns as the user zooms out and in.
//
// Every call arrives on the UE2 event thread; errors come back as UE2
// errors the caller owns.
#pragma once

#include <stdint.h>

struct UE2FileViewer;
struct UE2FileViewerApp;
struct UE2Error;
struct UE2Panel;
struct UE2Image;
struct UE2Label;
struct UE2Animation;
struct Kelda_Context;
struct ControlEvent_Pointer;

// A click callback: answers non-zero when it consumed the tap at (x, y).
typedef int (*UE2FileviewerTouchscreen_ClickFn)(void *application, int32_t x, int32_t y, void *userData);

typedef struct UE2FileviewerTouchscreen_ClickNode {
  UE2FileviewerTouchscreen_ClickFn function;
  int always;
  void *userData;
  struct UE2FileviewerTouchscreen_ClickNode *next;
} UE2FileviewerTouchscreen_ClickNode;

// One finger: its pointer id (0 = free), the item flags under its press,
// where it pressed, where it is now, and whether it pressed on the
// selection.
typedef struct UE2FileviewerTouchscreen_Touch {
  int32_t pointerId;
  uint32_t itemFlags;
  int32_t pressX, pressY;
  int32_t lastX, lastY;
  int32_t onSelection;
} UE2FileviewerTouchscreen_Touch;

enum {
  UE2FileviewerTouchscreen_MaxTouches = 10,
  UE2FileviewerTouchscreen_LinkDelay = 500
};

// The gesture states.
enum {
  UE2FileviewerTouchscreen_Idle = 0,
  UE2FileviewerTouchscreen_OnSelection = 1,
  UE2FileviewerTouchscreen_Magnifier = 2,
  UE2FileviewerTouchscreen_ZoomIndicator = 3,
  UE2FileviewerTouchscreen_TwoFinger = 4,
  UE2FileviewerTouchscreen_ShapeScale = 5,
  UE2FileviewerTouchscreen_ShapeRotate = 6
};

// The mouse kinds the control delivers.
enum {
  UE2FileviewerTouchscreen_Tap = 1,
  UE2FileviewerTouchscreen_DoubleTap = 2,
  UE2FileviewerTouchscreen_Press = 4,
  UE2FileviewerTouchscreen_Release = 8,
  UE2FileviewerTouchscreen_Hold = 32,
  UE2FileviewerTouchscreen_DragStart = 64,
  UE2FileviewerTouchscreen_Drag = 128,
  UE2FileviewerTouchscreen_DragEnd = 256,
  UE2FileviewerTouchscreen_IdleMask = 367,
  UE2FileviewerTouchscreen_DragMask = 495
};

// The levels of one column count: computed flag, fit-width zoom, fit-page
// zoom, the zoom below which one more column shows, and the zoom above
// which one fewer does.
typedef struct UE2FileviewerTouchscreen_ColumnLevel {
  int32_t computed;
  uint32_t fitWidth, fitPage;
  uint32_t widen, narrow;
} UE2FileviewerTouchscreen_ColumnLevel;

typedef struct UE2FileviewerTouchscreen {
  int32_t state;
  struct UE2FileViewer *fileViewer;
  struct Kelda_Context *engineContext;
  struct UE2FileViewerApp *app;
  UE2FileviewerTouchscreen_ClickNode *clickCallbacks;
  struct UE2Panel *indicatorPanel;
  struct UE2Image *upImage, *barImage, *downImage;
  int32_t barHeight, upHeight;
  int32_t holdBaseY, holdStartY;
  int32_t barCentre;
  uint32_t zoomMinimum, zoomCurrent, zoomMaximum;
  int32_t multiColumnEnabled;
  int32_t maximumColumns;
  int32_t columns;
  UE2FileviewerTouchscreen_ColumnLevel columnLevels[3];
  uint32_t magnifierZoom;
  int32_t magnifierX, magnifierY;
  int32_t caretOffset;
  int32_t panMarginX, panMarginY;
  UE2FileviewerTouchscreen_Touch touches[UE2FileviewerTouchscreen_MaxTouches];
  UE2FileviewerTouchscreen_Touch *firstTouch, *secondTouch;
  int32_t pinchDistance;
  int32_t shapeBox[4];
  char *pendingLink;
  struct UE2Animation *linkDelay;
  int32_t linkIsAnchor;
  // The finger whose press the document never saw (it went to a dialog that
  // its press closed): its release and tap are not the document's.
  int32_t strayPointer;
} UE2FileviewerTouchscreen;

// Builds the handler on the control; every argument is required. On
// success *handler holds it; on failure nothing is kept.
struct UE2Error *UE2FileviewerTouchscreen_initialise(struct UE2FileViewer *fileViewer,
                                                     struct Kelda_Context *engineContext,
                                                     struct UE2FileViewerApp *app,
                                                     UE2FileviewerTouchscreen **handler);
// Takes the handler down and clears *handler; null or an empty handle is
// accepted.
void UE2FileviewerTouchscreen_finalise(UE2FileviewerTouchscreen **handler);

// Adds a click callback at the head of the list (the last added is asked
// first). With always set it is still called after another callback has
// consumed the tap. Handler, function and data are required.
struct UE2Error *UE2FileviewerTouchscreen_addOnClick(UE2FileviewerTouchscreen *handler,
                                                     UE2FileviewerTouchscreen_ClickFn function, int always,
                                                     void *data);
// Unlinks and frees the first callback with that function and data;
// missing arguments or no match do nothing.
void UE2FileviewerTouchscreen_removeOnClick(UE2FileviewerTouchscreen *handler,
                                            UE2FileviewerTouchscreen_ClickFn function, void *data);

// Back to the idle state.
void UE2FileviewerTouchscreen_resetState(UE2FileviewerTouchscreen *handler);
// One column again; several may be used later when enabled.
void UE2FileviewerTouchscreen_resetZoomLimits(UE2FileviewerTouchscreen *handler, int enabled);
// After a page change: the column limit from the page count; a count
// above it comes down to it.
void UE2FileviewerTouchscreen_updateMultiCol(UE2FileviewerTouchscreen *handler);
// The zoom limits the control reported (16.16); -1 for the minimum or the
// maximum keeps the stored one. Greys the zoom indicator's arrows at the
// ends.
void UE2FileviewerTouchscreen_setZoomLevels(UE2FileviewerTouchscreen *handler, int32_t minimum, int32_t current,
                                            int32_t maximum);

// The mouse and roll-out handlers registered on the control: (application,
// control, kind, pointer record, handler) and (application, control,
// pointer record, handler).
void UE2FileviewerTouchscreen_mouseHandler(uintptr_t application, uintptr_t control, uintptr_t kind,
                                           uintptr_t pointer, void *handler);
void UE2FileviewerTouchscreen_rollOutHandler(uintptr_t application, uintptr_t control, uintptr_t pointer,
                                             void *handler);

// One step of the column rule at the grid's zoom: the current count's
// thresholds are computed from its fit zooms the first time (the fit zooms
// are read only then); below two thirds of the fit-width zoom one more
// column shows (up to the maximum), above five sixths of the fit-width
// zoom of one column fewer one fewer does. Stores and returns the count.
int UE2FileviewerTouchscreen_nextColumns(UE2FileviewerTouchscreen *handler, uint32_t zoom, uint32_t fitWidth,
                                         uint32_t fitPage);

// Shows the pages in count columns (2 or 3) at once, as a view left that
// way comes back: the maximum grows to the count if need be, and the
// column rule and the page changes move the count on from there. Without
// multi-column, or with another count, nothing changes.
void UE2FileviewerTouchscreen_setColumns(UE2FileviewerTouchscreen *handler, int count);

// The distance between the first and second touch's last positions, 0
// when either is missing.
uint32_t UE2FileviewerTouchscreen_fingerDistance(const UE2FileviewerTouchscreen *handler);

// Where a link tapped in the document goes: the system's launcher for
// http, https and mailto addresses, the viewer's own load for file
// addresses, nowhere for any other scheme.
enum {
  UE2FileviewerTouchscreen_LinkRefused = 0,
  UE2FileviewerTouchscreen_LinkLauncher = 1,
  UE2FileviewerTouchscreen_LinkLoad = 2
};
int UE2FileviewerTouchscreen_linkRoad(const char *link);

// The pending link's completion: an anchor is panned to, another link
// takes its road (above). Called by the link delay; status is the
// animation's completion status.
void UE2FileviewerTouchscreen_linkSelectionDelayCb(UE2FileviewerTouchscreen *handler);
