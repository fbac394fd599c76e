// The selection furniture drawn over the document: the handles at a
// range's ends or a box's corners (and the rotation handle above a box),
// the caret's touch zone, the drag tail with the scrap handle under a
// selection that can be dragged out, and the translucent selection picture
// that follows resizing and rotation. The document control owns the
// selection; every selection report it sends goes through
// UE2FileViewerApp_updateSelection, and dragged handles send selection
// points back to it. All state lives in the application record.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2Error;
struct UE2Control;

// Selection-state bits (selectionState).
enum {
  Selection_Shown = 0x1,
  Selection_Caret = 0x2,
  Selection_Bit2 = 0x4,
  Selection_Swapped = 0x8,
  Selection_HandlesWanted = 0x10,
  Selection_Dragging = 0x1E0, // handles 1-4 dragged: 0x20, 0x40, 0x80, 0x100
  Selection_TouchRequest = 0x200,
  Selection_Marked = 0x10000
};

// Capability bits read here.
enum {
  SelectionCap_Handles = 0x62,
  SelectionCap_Text = 0x02,
  SelectionCap_Draggable = 0x14,
  SelectionCap_Shape = 0x10,
  SelectionCap_Box = 0x20,
  SelectionCap_Rotate = 0x2000
};

enum { Selection_NoHandle = 5, Selection_DragTailLength = 60 };

// Builds the panels, handles, drag tail and scrap handle; on failure
// destroys what it built and returns the first error.
struct UE2Error *UE2FileViewerApp_createSelection(UE2FileViewerApp *app);
// Takes the furniture down (null allowed); ends a live scrap.
void UE2FileViewerApp_destroySelection(UE2FileViewerApp *app);
// One selection report: flags (0x1 a selection, 0x2 a caret, 0x4, 0x10000),
// capability bits, start, end, drag anchor and bounding box in screen
// pixels.
struct UE2Error *UE2FileViewerApp_updateSelection(UE2FileViewerApp *app, int32_t flags, int32_t capabilities,
                                                  int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                                                  int32_t anchorX, int32_t anchorY, int32_t left, int32_t top,
                                                  int32_t right, int32_t bottom);
struct UE2Error *UE2FileViewerApp_setSelectionHandles(UE2FileViewerApp *app, int show);
void UE2FileViewerApp_setSelectionPan(UE2FileViewerApp *app, int32_t x, int32_t y);
void UE2FileViewerApp_setSelectionZoom(UE2FileViewerApp *app, int32_t zoom);
// hit = 1 inside the start-to-end rectangle of a shown range or box.
struct UE2Error *UE2FileViewerApp_hitSelection(UE2FileViewerApp *app, int32_t x, int32_t y, int *hit);
// near = 1 within half the caret panel's size around a shown caret.
struct UE2Error *UE2FileViewerApp_nearCaretPosition(UE2FileViewerApp *app, int32_t x, int32_t y, int *near);
struct UE2Error *UE2FileViewerApp_enableSelectionDrag(UE2FileViewerApp *app, int enable);
struct UE2Error *UE2FileViewerApp_hideSelectionHandles(UE2FileViewerApp *app);
struct UE2Error *UE2FileViewerApp_hideSelectionDragHandle(UE2FileViewerApp *app);
struct UE2Error *UE2FileViewerApp_ensureBlades(UE2FileViewerApp *app);
// The box spanned by the handle pair in use (3 and 4 while one of them is
// dragged, else 1 and 2).
struct UE2Error *UE2FileViewerApp_getSelectionBoundingBox(UE2FileViewerApp *app, int32_t *left, int32_t *top,
                                                          int32_t *right, int32_t *bottom);
struct UE2Error *UE2FileViewerApp_positionSelection(UE2FileViewerApp *app);
void UE2FileViewerApp_setSelection(UE2FileViewerApp *app, int32_t x, int32_t y);
void UE2FileViewerApp_cancelSelection(UE2FileViewerApp *app);

// The selection-region handler of the document control: reads the current
// report from the document view and brings the furniture, the zoom centre
// and the host's text entry in step with it.
// The end of the short delay before the text entry opens on a new caret
// (kind 2 finished: the entry opens; 3 stopped).
void animationDelayCallback(uintptr_t animation, uintptr_t, uintptr_t kind, void *app);
void selRegionCallback(uintptr_t application, uintptr_t control, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                       uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                       void *app);

/* ---- drag handle, selection picture and rotation ---- */

struct UE2Error *layoutDragHandle(UE2FileViewerApp *app, int animate);
struct UE2Error *getScrapPanelPosition(UE2FileViewerApp *app, int32_t *x, int32_t *y);
struct UE2Error *createXYAnimation(UE2FileViewerApp *app, struct UE2Control *control, struct UE2Animation **animation,
                                   int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
void scrapPanelAnimCallback(uintptr_t animation, uintptr_t, uintptr_t event, void *app);
// The selection picture: mode 1 anchors it at the box's top-left, mode 2
// at its centre.
struct UE2Error *UE2FileViewerApp_createScrapClip(UE2FileViewerApp *app, int mode);
struct UE2Error *UE2FileViewerApp_positionScrapClip(UE2FileViewerApp *app, int mode);
void UE2FileViewerApp_destroyScrapClip(UE2FileViewerApp *app);
struct UE2Error *setScrapImage(UE2FileViewerApp *app, struct UE2Image *image);
void scrapDragHandler(uintptr_t application, uintptr_t control, uintptr_t kind, void *app);
void onDropLiveScrapCallback(struct UE2Control *control, void *app);
struct UE2Error *onDestroyLiveScrapCallback(void *app);
void rotateHandler(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *app);
// The angle (0-359, clockwise from up, screen y downwards) of a pointer at
// (dx, dy) from the rotation centre, stored in scrapRotation and set on the
// picture.
struct UE2Error *UE2FileViewerApp_rotateScrapClip(UE2FileViewerApp *app, int32_t dx, int32_t dy);
// Adds scrapRotation to the selection's "shape-rotation".
struct UE2Error *UE2FileViewerApp_rotateSelection(UE2FileViewerApp *app);

// The sums behind the two above: the pointer's angle, and the declaration
// for a current "shape-rotation" value (null or "none" count as 0) turned
// by an angle, both normalised to [0, 360).
int32_t Selection_pointerAngle(int32_t dx, int32_t dy);
void Selection_rotationDeclaration(const char *current, int32_t turn, char out[256]);
