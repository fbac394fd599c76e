// The blade manager: the stack of blades that rise from the bottom edge of
// the screen. It adds a blade's panel to its parent panel, slides it up to
// its resting place, keeps later blades on top of earlier ones, slides
// blades down and out when they are hidden and tells the application where
// the top edge of the stack is (the top-changed callback), so that the
// document area can shrink above it.
//
// One manager exists per file-viewer application; the application record
// holds it (bladeManager) and the blades and popups find it there. The
// base line is the record's screenHeight: the y at which a fully hidden
// blade's top sits. All movement is vertical; blades sit at x = 0.
//
// Slides run on the animation engine: a blade entering from below takes
// slideTime (400 ms) with profile 25 (the back curve, ease out), a blade
// moving between two on-screen places half of it with profile 4, a blade
// leaving at most half of it with profile 5; shorter distances are scaled.
//
// A tap on the document (through the touch handler) dismisses the top
// blade: its click hook is asked first, then its dismiss callback runs.
#pragma once

#include <stdint.h>

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Panel;
struct UE2Error;
struct BladesHost;

typedef struct BladeManager BladeManager;

// The application re-lays its document area above newTop.
typedef void (*BladeManager_TopChangedCallback)(struct UE2Application *application, int32_t newTop,
                                                int32_t previousTop);
// Called when a resting blade is tapped while a callback is set.
typedef void (*BladeManager_BladeClickedCallback)(BladeManager *manager, void *data);

struct BladeManager {
  struct UE2Application *application;
  struct BladesHost *viewer; // what the blades read of the application; its screenHeight is the base line
  struct UE2Panel *parentPanel;    // blade panels are added here
  Blade **showing;                 // bottom of the stack first; the last is the top blade
  Blade **hiding;                  // sliding out
  int32_t showingCount;
  int32_t showingCapacity;
  int32_t hidingCount;
  int32_t hidingCapacity;
  int32_t slideTime;               // milliseconds, 400
  int32_t top;                     // the last top edge reported
  BladeManager_TopChangedCallback topChangedCallback;
  BladeManager_BladeClickedCallback bladeClickedCallback;
  void *bladeClickedData;
};

enum { BladeManager_SlideTime = 400 };

// A new manager over parentPanel (the application's user data must be the
// file viewer's record); registers the tap handler with the record's touch
// handler. Null or a UE2 error (*out null).
struct UE2Error *BladeManager_create(struct UE2Application *application, struct UE2Panel *parentPanel,
                                     BladeManager_TopChangedCallback callback, BladeManager **out);
// Removes the tap handler, takes every blade panel off the parent, stops
// the slides and frees the manager (the blades stay their owners'). Always
// frees, whether or not redraw could be held. Null is ignored.
void BladeManager_destroy(BladeManager *manager);
// Shows a blade, or brings a showing one to the top.
struct UE2Error *BladeManager_showBlade(BladeManager *manager, Blade *blade);
// Slides the blade, and every blade above it, out; hiddenCallback runs for
// each once it has gone. A blade already hiding: null at once.
struct UE2Error *BladeManager_hideBlade(BladeManager *manager, Blade *blade, Blade_HiddenCallback hiddenCallback);
// Removes every blade at once, without animation, calling hiddenCallback
// (blade, data) for each; the callbacks may destroy blades.
struct UE2Error *BladeManager_hideAllBlades(BladeManager *manager, Blade_HiddenCallback hiddenCallback, void *data);
// Takes a blade off whichever list holds it, without animation or callback.
struct UE2Error *BladeManager_removeBlade(BladeManager *manager, Blade *blade);
// Asks the top blade's owner to dismiss it: 1 when a dismiss callback ran.
int BladeManager_hideTopBlade(BladeManager *manager);
// After a screen resize: height is the new base line (width is unused).
struct UE2Error *BladeManager_repositionBlades(BladeManager *manager, int32_t width, int32_t height);
struct UE2Error *BladeManager_adaptToScreenMode(BladeManager *manager, int32_t screenMode);
struct UE2Error *BladeManager_setBladeClickedCallback(BladeManager *manager,
                                                      BladeManager_BladeClickedCallback callback, void *data);
int BladeManager_isShowing(BladeManager *manager, Blade *blade);
int BladeManager_isHiding(BladeManager *manager, Blade *blade);
int32_t BladeManager_getTop(BladeManager *manager);
int32_t BladeManager_getNumShowing(BladeManager *manager);
int32_t BladeManager_getNumHiding(BladeManager *manager);

// The duration of a slide over distance pixels of a blade of height
// pixels, scaled so that a full height takes slideTime; a blade lower than
// one pixel slides in slideTime.
int32_t BladeManager_scaledDuration(int32_t distance, int32_t height, int32_t slideTime);
