// The display and the root display client: where a tree of display clients
// meets the host's screen.
//
// UnidispDisplay wraps the host's screen buffer. Each lock asks the host for
// its buffers and re-points the colour (b5g6r5), alpha (g8) and right-eye
// bitmaps and the screen at them when they changed; update collects dirty
// boxes (merged by a region list) and commitUpdates reports them to the host,
// unrotated, one rectangle per call of the update callback.
//
// UnidispClientDisplay is the client at the top of every tree. It owns one
// compositing manager, made through a constructor client, keeps the display
// area (y down, in the display's rotated orientation), its resolution and
// rotation, and a pending area still to be rendered. Renders lock the display
// only for their span; commits report the dirty regions to the host, except
// inside atomic-update brackets. It answers "unidisp.man-client" (passed to
// the manager), "unidisp.man-main", "unidisp.man-display" and
// "unidisp.observable"; "unidisp.man-cache" is its manager's answer.
//
// Neither object takes the display-manager lock: callers hold it.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/thread/pal_thread.h"

struct Wasp_Bitmap;
struct Wasp_Screen;
struct DispKit_RegionList;

typedef void *UnidispDisplay_LockFn(void *user);
typedef void UnidispDisplay_UnlockFn(void *user, UnidispDisplay *display);
typedef void UnidispDisplay_UpdateFn(void *user, int x, int y, int width, int height);
typedef void *UnidispDisplay_BufferFn(void *user);

struct UnidispDisplay {
  Wasp_Bitmap *colour;
  Wasp_Bitmap *alpha;
  Wasp_Bitmap *rightEye;
  Wasp_Screen *screen;
  int width, height;
  int resolution;
  void *lastColour, *lastAlpha, *lastRightEye;
  UnidispDisplay_LockFn *lock;
  UnidispDisplay_UnlockFn *unlock;
  UnidispDisplay_UpdateFn *update;
  UnidispDisplay_BufferFn *alphaBuffer;    // may be null
  UnidispDisplay_BufferFn *rightEyeBuffer; // may be null
  void *user;
  Pal_Thread_Mutex mutex; // guards dirty
  DispKit_RegionList *dirty;
  int locked;
  int stereoAtDisplay;
  Kelda_Context *engine;
};

/* ---- display ------------------------------------------------------------------------ */

// Buffers handed out by the host are width × height pixels, rows of width × 2
// bytes (colour) or width bytes (alpha) taken up to a multiple of 4. 0, or 1
// when memory runs out (*display null).
int UnidispDisplay_create(Kelda_Context *engine, int width, int height, int resolution,
                          UnidispDisplay_LockFn *lock, UnidispDisplay_UnlockFn *unlock,
                          UnidispDisplay_UpdateFn *update, UnidispDisplay_BufferFn *alphaBuffer,
                          UnidispDisplay_BufferFn *rightEyeBuffer, void *user, int stereoAtDisplay,
                          UnidispDisplay **display);
// Null allowed. Frees nothing the host handed out.
void UnidispDisplay_destroy(UnidispDisplay *display);
// 1 when the host buffer is mapped and the screen points at it. A failure
// after the host's lock succeeded unlocks the host again.
int UnidispDisplay_lock(UnidispDisplay *display);
void UnidispDisplay_unlock(UnidispDisplay *display);
int UnidispDisplay_isUsable(const UnidispDisplay *display);
// Adds a dirty box (rotated, y down).
void UnidispDisplay_update(UnidispDisplay *display, const BoundingBox *box);
// Reports every dirty region to the host and empties the list: 1 when there
// were some, 0 otherwise.
int UnidispDisplay_commitUpdates(UnidispDisplay *display);
// 1 when drawn areas wait for the next commit to reach the host.
int UnidispDisplay_hasUpdates(UnidispDisplay *display);
Wasp_Bitmap *UnidispDisplay_getBitmap(UnidispDisplay *display);
Wasp_Screen *UnidispDisplay_getScreen(UnidispDisplay *display);
int UnidispDisplay_getRotation(const UnidispDisplay *display);
void UnidispDisplay_rotate(UnidispDisplay *display, int rotation);
void UnidispDisplay_rotatePoint(UnidispDisplay *display, int x, int y, int *xOut, int *yOut);

/* ---- root display client ------------------------------------------------------------ */

struct UnidispClientDisplay {
  UnidispClient base;
  IUnidispManDisplay manDisplay;
  IUnidispManMain manMain;
  IUnidispManClient manClient;
  IUnidispManageable manageable;
  IUnidispObservable observable;
  Kelda_Context *engine;
  Observe_Subject observers;
  UnidispClient *manager;
  UnidispDisplay *display;
  BoundingBox pending;
  Unidisp_WaspContext *dc;
  int atomicDepth;
  BoundingBox area;
  int resolution;
  int rotation;
  int renderingEnabled;
};

// The message observers get after a display was attached.
extern const char UnidispClientDisplay_resizeMessage[];

// The constructor client must offer "unidisp.create-man"; it is not kept.
// 0, 1 when memory runs out, or the manager's creation error (*client null).
int UnidispClientDisplay_create(Kelda_Context *engine, UnidispClient *constructor,
                                UnidispClient **client);
// 1 when what the root client (made by UnidispClientDisplay_create) has been
// asked to show may not have reached the host yet: an area waits to be
// drawn, an atomic update is open, or drawn areas wait for their commit;
// also 1 without a display. 0 when the host has had all of it.
int UnidispClientDisplay_behind(UnidispClient *root);

/* ---- convenience calls on a client offering "unidisp.man-main" / "man-display" ------- */

int UnidispManager_getResolution(UnidispClient *root);
void UnidispManager_getScreenSizeOrientation(UnidispClient *root, int *width, int *height,
                                             int *rotation);
int UnidispManager_getRotation(UnidispClient *root);
void UnidispManager_getScreenSizeRotated(UnidispClient *root, int *width, int *height);
void UnidispManager_rotatePoint(UnidispClient *root, int x, int y, int *xOut, int *yOut);
void UnidispManager_getDisplayArea(UnidispClient *root, BoundingBox *box);
UnidispDisplay *UnidispManager_getDisplay(UnidispClient *root);
int UnidispManager_findAt(UnidispClient *root, int x, int y, UnidispHitData **hits);
void UnidispManager_updateDisplayArea(UnidispClient *root, const BoundingBox *box);
void UnidispManager_doPendingUpdates(UnidispClient *root);
void UnidispManager_commitUpdates(UnidispClient *root);
void UnidispManager_startAtomicUpdate(UnidispClient *root);
void UnidispManager_stopAtomicUpdate(UnidispClient *root);
void UnidispManager_enableRendering(UnidispClient *root, int flag);
int UnidispManager_displayAttach(UnidispClient *root, UnidispDisplay *display);
int UnidispManager_displayRotate(UnidispClient *root, int rotation);
// path is a URL text ("file://localhost/…"); the picture is written as BMP.
int UnidispManager_saveScreenshot(UnidispClient *root, const char *path);
