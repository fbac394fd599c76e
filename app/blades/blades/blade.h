// Blades: full-width panels that slide up from the bottom edge of the
// screen and rest there, each holding one group of editing controls.
//
// Blade is the base record every blade kind embeds at its head (a derived
// kind is passed around as a Blade pointer). The base builds the blade's
// panels (the blade panel, which the blade manager moves; a background
// panel with the background picture; a content panel for the kind's
// controls; a click blocker above them) and keeps the screen size, the
// blade height and the hooks through which the blade manager and the owner
// drive the derived kind. A blade never moves itself: the blade manager
// (blade_manager.h) places and animates it.
//
// A derived kind: allocates its record zeroed, calls Blade_baseInitialise
// with its panel name and hooks, adds its controls to contentPanel, runs its
// resize hook once; its resize hook calls Blade_baseResize first; its
// destroy hook calls Blade_baseDestroy (which always detaches the blade
// from the manager) and frees the record. Owners destroy any blade through
// Blade_destroy.
//
// Results are UE2Error handles, null on success; bad arguments give a
// client error whose text is the function's name followed by
// " invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Animation;
struct UE2Error;

typedef struct Blade Blade;

// Called once a hiding blade has gone (blade, the data given with it).
typedef void (*Blade_HiddenCallback)(Blade *blade, void *data);
// Called when the user dismisses the blade (blade, ownerData).
typedef void (*Blade_DismissCallback)(Blade *blade, void *ownerData);
// The derived kind's re-layout for a screen of width × height.
typedef struct UE2Error *(*Blade_ResizeHook)(Blade *blade, int32_t width, int32_t height);
// Called just before the blade slides in.
typedef struct UE2Error *(*Blade_ShowHook)(Blade *blade);
// The derived kind's destroy.
typedef void (*Blade_DestroyHook)(Blade *blade);
// Offered a tap on the document while the blade is the top blade; nonzero
// when handled, with the value to answer in *result.
typedef int (*Blade_ClickHook)(Blade *blade, int32_t x, int32_t y, int *result);

struct Blade {
  struct UE2Application *application;
  struct UE2Control *window;  // the application's main window, given by the creator
  const char *name;           // descriptive, not owned
  int32_t screenHeight;
  int32_t screenWidth;        // the blade's width
  int32_t portrait;           // screenWidth < screenHeight at the last base resize
  Blade_HiddenCallback hiddenCallback; // set by the manager when the blade starts hiding
  void *ownerData;
  struct UE2Animation *animation;      // the running slide; owned by the manager
  Blade_DismissCallback dismissCallback;
  Blade_ResizeHook resizeHook;
  Blade_ShowHook showHook;
  Blade_DestroyHook destroyHook;
  Blade_ClickHook clickHook;
  struct UE2Panel *panel;           // the panel the manager moves and adds to its parent
  struct UE2Panel *backgroundPanel; // child of panel, holds backgroundImage
  struct UE2Panel *contentPanel;    // child of panel, the kind's controls
  struct UE2Panel *clickBlocker;    // child of panel, above the others; takes taps while moving
  struct UE2Image *backgroundImage;
  int32_t height;                   // how far the blade rises above the bottom edge
  int32_t insetX;
  int32_t insetY;
};

// The background picture's height and the extra height below the resting
// line that the blade panel keeps.
enum { Blade_BackgroundHeight = 354, Blade_OvershootHeight = 64 };

// Fills the base of a zeroed record and builds its controls from the
// UI-model panel name (IDs 3, 4, 5; "blade.blockClicks" ID 6;
// "blade-background"; insets from "blade.dummyPadding"). Null, or the first
// UE2 error (the kind's destroy cleans up). A null application or blade does
// nothing and returns null.
struct UE2Error *Blade_baseInitialise(struct UE2Application *application, const char *name, const char *panelName,
                                      struct UE2Control *window, Blade_DismissCallback dismissCallback, Blade *blade,
                                      void *ownerData, Blade_ShowHook showHook, Blade_ResizeHook resizeHook,
                                      Blade_DestroyHook destroyHook, Blade_ClickHook clickHook);
// Lays the base controls out for the stored screenWidth and height.
struct UE2Error *Blade_baseResize(Blade *blade);
// Stores the screen size and runs the resize hook; null without a blade or
// a hook.
struct UE2Error *Blade_resize(Blade *blade, int32_t width, int32_t height);
// Destroys any blade through its destroy hook; null is ignored.
void Blade_destroy(Blade *blade);
// The base part of every destroy hook: detaches the blade from the
// application's blade manager, stops its animation and destroys the base
// controls. The record stays the kind's. Null is ignored.
void Blade_baseDestroy(Blade *blade);
// 1 while a slide runs, else 0 (0 for null).
int Blade_isAnimating(Blade *blade);
struct UE2Error *Blade_getDimensions(Blade *blade, int32_t *width, int32_t *height);
struct UE2Error *Blade_updateBladeSize(Blade *blade, int32_t height);
// Mode 3 greys the blade out; any other mode restores it.
struct UE2Error *Blade_adaptToScreenMode(Blade *blade, int32_t screenMode);
// Places the blade panel at (0, *y); with *y 0 at its resting place
// (screenHeight - height), written back on success.
struct UE2Error *Blade_reposition(Blade *blade, int32_t *y);

// The application's blade manager, through the file viewer's record (the
// application's user data); null when there is none.
struct BladeManager *Blade_managerOf(struct UE2Application *application);
