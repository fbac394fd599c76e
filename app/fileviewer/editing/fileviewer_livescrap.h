// A live scrap: a clip being dragged on screen by the user. While it moves
// the document's caret follows it and the document scrolls near the edges;
// released over the document the clip is pasted there, otherwise the
// dragged control flies home and its owner is told through onDrop.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"
#include "ui/component/event_classes.h"

struct UE2Error;
struct UE2Control;
struct UE2Animation;
struct UE2FileViewerClip;

typedef void (*LiveScrap_DropFn)(struct UE2Control *control, void *userData);
typedef struct UE2Error *(*LiveScrap_DestroyFn)(void *app);

typedef struct LiveScrap {
  struct UE2Control *control;         // the control being dragged (not owned)
  struct UE2Animation *homeAnimation; // the fly home, or null
  struct UE2FileViewerClip *clip;
  int ownsClip;
  int fromScrapbook;
  LiveScrap_DropFn onDrop;
  LiveScrap_DropFn onError;
  void *userData;
  LiveScrap_DestroyFn onDestroy;
  int32_t homeX, homeY;
  int16_t homeRotation;
  int32_t lastX, lastY;
  ControlEvent_Pointer event;
  int overScrapbook;
  int dropped;
  UE2FileViewerApp *app; // the application the control belongs to
} LiveScrap;

// Mouse kinds a live scrap takes: release, press-and-hold, drag, drag end.
enum { LiveScrap_Release = 8, LiveScrap_Hold = 32, LiveScrap_Drag = 128, LiveScrap_DragEnd = 256 };

struct UE2Error *LiveScrap_createControl(struct UE2Control *control, LiveScrap_DropFn onDrop, LiveScrap_DropFn onError,
                                         void *userData, LiveScrap_DestroyFn onDestroy, int32_t homeX, int32_t homeY,
                                         int16_t homeRotation, struct UE2FileViewerClip *clip, int ownsClip,
                                         int fromScrapbook, LiveScrap **scrap);
// Ends a live scrap: without force nothing happens while it flies home;
// with notify its onDestroy runs. Null is ignored.
void LiveScrap_destroyControl(LiveScrap *scrap, int notify, int force);
// Hands the clip to the caller; the scrap then pastes and destroys nothing.
void LiveScrap_transferClip(LiveScrap *scrap, struct UE2FileViewerClip **clip);
struct UE2Control *LiveScrap_getControl(LiveScrap *scrap);
// Re-places the application's scrap panel after the screen turned
// (rotation 1 or 2).
struct UE2Error *LiveScrap_resize(void *application, LiveScrap *scrap, int32_t width, int32_t height,
                                  int32_t rotation);
void LiveScrap_removeFromWindow(void *app);
// Fills the blades' host record of the application with the scrapbook blade's
// calls: the clip's text, picture and destroy, starting, ending and emptying
// the live scrap, taking it off the window, and cancelling the selection.
void LiveScrap_fillBladesHost(UE2FileViewerApp *app);

// The scrap's mouse handler (kinds 8, 32, 128 and 256).
void LiveScrap_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *scrap);

// The scroll code for a pointer at (x, y) over the application's document
// area: a band a quarter of the area wide along each edge scrolls that way,
// the centre, the lines between bands and outside stop (0).
int32_t LiveScrap_scrollCode(const UE2FileViewerApp *app, int32_t x, int32_t y);
// Keeps a drop point 25 pixels inside a page's right and bottom edges when
// it lies within 24 of them.
void LiveScrap_keepInsidePage(int32_t right, int32_t bottom, int32_t *x, int32_t *y);
