// The display-manager application host: the record that turns a started
// engine core into a running application with a screen display, the UI
// components and a product. DispmanApp_start installs the product's handler
// table and starts the soft thread "dispManAppThread", which brings the
// engine services up in a fixed order of named steps, builds the screen
// display chain, creates and registers the components, starts the UE2
// client (which creates the product's application) and runs the core loop
// until the shutdown event. A failed step and the shutdown event both run
// the one shutdown sequence, which skips what was never made.
//
// This header also holds the host-event handlers that turn the host's key
// and pointer events for the screen rotation and hand them to the input
// translator, and the conversions they use.
#pragma once

#include <stdint.h>

#include "libraries/core/os_hooks.h"

struct IComponentMgrClass;
struct IApplicationMgrClass;
struct IUIEventComponentClass;
struct IScreenClass;
struct IUnknownBaseClass;
struct UE2ClientContext;
struct UnidispDisplay;
struct UnidispClient;
struct Url;
struct IControlMgrClass;
struct IDataProviderMgrClass;
struct Locking_Base;
struct DispmanInput;

// The start-up configuration: twenty function words, any of which may be
// null except controlManagerCreate. Each word keeps its own signature.
typedef struct DispmanApp_Config {
  int (*fontInitialisePre)(Kelda_Context *engine);
  int (*fontInitialisePost)(Kelda_Context *engine, const struct Url *fontsUrl);
  void (*fontFinalise)(Kelda_Context *engine);
  // The host's fonts: armed, read when the first font is opened.
  int (*hostFontsLoad)(Kelda_Context *engine);
  // The key-press handler is handed as the data, the release function as
  // the key handler's own release callback.
  int (*keyHandlerInitialise)(Kelda_Context *engine, void *press, void (*release)(Quarel_Context *core, int key));
  void (*keyHandlerFinalise)(Kelda_Context *engine);
  struct DispmanInput *(*inputCreate)(struct IUIEventComponentClass *uiEvents);
  void (*inputDestroy)(struct DispmanInput *input);
  int (*userRequestStart)(Quarel_Context *core);
  void (*userRequestStop)(Quarel_Context *core);
  int (*afterRendering)(Kelda_Context *engine);
  int (*beforeClient)(struct DispmanApp *app);
  void (*shutdownHook)(struct DispmanApp *app);
  int (*controlManagerCreate)(Kelda_Context *engine, struct UnidispClient *client, int flag,
                              struct IControlMgrClass **out);
  int (*dataProviderManagerCreate)(Kelda_Context *engine, struct IDataProviderMgrClass **out);
  int (*layoutManagersStart)(Kelda_Context *engine);
  void (*layoutManagersStop)(Kelda_Context *engine);
  int (*spreadsheetStart)(Kelda_Context *engine);
  void (*spreadsheetStop)(Kelda_Context *engine);
  void (*ue2Features)(struct UE2ClientContext *client, void *appData);
} DispmanApp_Config;

typedef int (*DispmanApp_ProductStep)(Kelda_Context *engine);
typedef int (*DispmanApp_NewAppFn)(struct UE2ClientContext *client);
// The UE2 client's finalise hook.
typedef void (*DispmanApp_CloseAppFn)(struct UE2ClientContext *client);
typedef void (*DispmanApp_CleanupFn)(void *appData);

// The conductor's update interface: before and after every cycle.
typedef struct DispmanApp_ConductorUpdate {
  void (*before)(struct DispmanApp *app);
  void (*after)(struct DispmanApp *app);
  struct DispmanApp *app;
} DispmanApp_ConductorUpdate;

typedef struct DispmanApp {
  Kelda_Context *engine;
  OsHooks_Handlers handlers;
  struct Locking_Base *componentLock;
  struct UnidispClient *displayClient;
  struct UnidispDisplay *display;
  struct UnidispClient *background;
  struct IComponentMgrClass *componentManager;
  struct IApplicationMgrClass *applicationManager;
  struct IControlMgrClass *controlManager;
  struct IDataProviderMgrClass *dataProviderManager;
  struct IUnknownBaseClass *animationEngine;
  struct IUnknownBaseClass *urlEngine;
  struct IUnknownBaseClass *newsfeedEngine;
  struct IUIEventComponentClass *uiEvents;
  struct DispmanInput *input;
  struct IScreenClass *screen;
  struct IUnknownBaseClass *system;
  struct IUnknownBaseClass *documentManager;
  DispmanApp_ConductorUpdate conductorUpdate;
  OsHooks_ProductEntry productIdentity;
  struct UE2ClientContext *client;
  DispmanApp_CleanupFn productCleanup;
  void *productData;
  DispmanApp_ProductStep productStep;
  DispmanApp_NewAppFn newApp;
  DispmanApp_CloseAppFn closeApp;
  DispmanApp_Config config;
  intptr_t imageOption;
  int cursorKeysRotate;
} DispmanApp;

/* ---- pure conversions ------------------------------------------------------------ */

// The cursor-key rotation flag of a "Quarel_cursorKeysRotate" value: 1 for
// 0, else 0.
int DispmanApp_cursorKeysRotateFlag(uint32_t property);
// An engine arrow key turned for the input rotation (1 0°, 2 90°, 3 180°,
// 4 270°) when rotate is set; every other key, and every key without
// rotate, is unchanged.
int DispmanApp_rotateKey(int key, int rotation, int rotate);
// Screen coordinates into the unrotated display's frame for input rotation
// r, input dimensions w × h and the display context's stereo mode.
void DispmanApp_convertPoint(int r, int w, int h, int stereoMode, int *x, int *y);
// The button the input translator gets: 1, 2, 3 and touch points from
// 0x8000 stay, anything else becomes 1.
int DispmanApp_pointerButton(int button);
// The bytes each of the two window-sized memory reserves gets for a screen
// of width × height, capped at DispmanApp_ReserveCap.
enum { DispmanApp_ReserveCap = 4 * 1024 * 1024 };
int64_t DispmanApp_reserveSize(int width, int height);
// The rotation code the display client turns by for a resize rotation.
int DispmanApp_displayRotation(int rotation);

/* ---- the record and start-up --------------------------------------------------------- */

// 1 when the start-up thread was started, 0 on failure (nothing kept).
int DispmanApp_start(Quarel_Context *core, OsHooks_ProductEntry identity, DispmanApp_ProductStep step,
                     DispmanApp_NewAppFn newApp, DispmanApp_CloseAppFn closeApp,
                     DispmanApp_CleanupFn cleanup, void *appData, const OsHooks_Handlers *table,
                     const DispmanApp_Config *config, const intptr_t *imageOption);
// The body of "dispManAppThread".
void DispmanApp_thread(void *record);
// Writes the default image option (1).
void DispmanApp_getDefaultConfig(intptr_t *word);
// The product application data and the UE2 client of the core's record, or
// null.
void *DispmanApp_getClientAppData(Quarel_Context *core);
struct UE2ClientContext *DispmanApp_getClientCtx(Quarel_Context *core);
// Stores an 8-bit directory as "Quarel_uiModelDirectory" unless it has a
// value, calling hook first; 0, or 1 out of memory.
int DispmanApp_setUiModel(Kelda_Context *engine, const char *directory, int (*hook)(Kelda_Context *engine));
// Writes the six handlers DispmanApp_start installs into table; the table.
OsHooks_Handlers *DispmanApp_setMeroHandlers(OsHooks_Handlers *table);
// Completes the table with the input handlers, fills the configuration and
// starts the host: DispmanApp_start's result, or 0 when the working table
// cannot be made.
int DispmanApp_initialiseCombined(Quarel_Context *core, OsHooks_ProductEntry identity,
                                  DispmanApp_ProductStep step, DispmanApp_NewAppFn newApp,
                                  DispmanApp_CloseAppFn closeApp, DispmanApp_CleanupFn cleanup,
                                  void *appData, const OsHooks_Handlers *partial,
                                  const intptr_t *imageOption);
// The file-system registration callback of the foundation.
int fsRegister(Kelda_Context *engine, int flag);

/* ---- handlers of the table ------------------------------------------------------------ */

// The key code to use for the screen's current input rotation.
int convertKey(Quarel_Context *core, int key);
// Turns screen coordinates into the unrotated display's frame.
void convertMouse(Quarel_Context *core, int *x, int *y);

int keyPressEventFn(Quarel_Context *core, intptr_t key, intptr_t extra, intptr_t, intptr_t, intptr_t);
int keyReleaseEventFn(Quarel_Context *core, intptr_t key, intptr_t, intptr_t, intptr_t, intptr_t);
int pointerDownEventFn(Quarel_Context *core, intptr_t time, intptr_t button, intptr_t x, intptr_t y, intptr_t);
int pointerMoveEventFn(Quarel_Context *core, intptr_t time, intptr_t button, intptr_t x, intptr_t y, intptr_t);
int pointerUpEventFn(Quarel_Context *core, intptr_t time, intptr_t button, intptr_t x, intptr_t y, intptr_t);
int composingTextFn(Quarel_Context *core, intptr_t text, intptr_t, intptr_t, intptr_t, intptr_t);
int committedTextFn(Quarel_Context *core, intptr_t text, intptr_t, intptr_t, intptr_t, intptr_t);
int keyboardVisibleFn(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t, intptr_t, intptr_t);
int activateFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int deactivateFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int activeRectFn(Quarel_Context *core, intptr_t width, intptr_t height, intptr_t x, intptr_t y, intptr_t);

// The six handlers DispmanApp_start installs whatever the table holds.
// Hidden and exposed queue their work for the core thread; resize replaces
// the display (keeping the old one when the screen or the new display
// refuses) and reports the phases 1 and 2, or 1 and 4, to the applications
// and screen-changed to the host; redraw repaints; out of memory reports it.
int hiddenEventFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int exposedEventFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int screenResizeFn(Quarel_Context *core, intptr_t width, intptr_t height, intptr_t x, intptr_t y, intptr_t rotation);
int screenRedrawFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
int outOfMemoryFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

// The record of the core context, or null.
DispmanApp *DispmanApp_get(Quarel_Context *core);
// 1 when the host may not yet have been shown all the application has drawn
// or asked to draw: the display has an area still to draw, an atomic update
// open or drawn areas not yet committed, or a device screen holds an update
// back; also 1 before the display exists. 0 when a redraw would show the
// host the frame it already has.
int DispmanApp_screenBehind(Quarel_Context *core);
