// Applications (IApplicationClass, 0x1010001) and the application manager
// (IApplicationMgrClass, "Application Manager", 0x1010002).
//
// An application is the engine-side half of one user-interface application:
// its main panel, its started state, its resources (resource path, locale,
// strings and resource definitions), its UI model and theme, and the event
// sinks (interface 0x1010000) it reports its life cycle and screen events
// to. The manager owns every application in a stacking order whose top is
// the foreground application, routes key and text events to the foreground
// one, fans screen notifications out to all, and fronts the screen
// settings. Every method expects the component lock.
#pragma once

#include <stdint.h>

#include "ui/component/component_mgr.h"
#include "ui/component/control_calls.h"

struct IErrorClass;
struct IEnumeratorClass;
struct IScreenClass;
struct IUIEventHandlerClass;
struct IComponentRegistrationEventClass;
struct PanelEventClass;
struct Resource;
struct UIEvent;

enum {
  IApplicationEventClass_ID = 0x1010000,
  IApplicationClass_ID = 0x1010001,
  IApplicationMgrClass_ID = 0x1010002
};

// The application's events: bits of a registration mask.
enum {
  ApplicationEvent_Started = 0x1,
  ApplicationEvent_Stopped = 0x2,
  ApplicationEvent_Foreground = 0x4,
  ApplicationEvent_Background = 0x8,
  ApplicationEvent_Resize = 0x10,
  ApplicationEvent_Message = 0x20,
  ApplicationEvent_Destroy = 0x40,
  ApplicationEvent_Deactivate = 0x80,
  ApplicationEvent_Activate = 0x100,
  ApplicationEvent_KeyboardVisible = 0x200,
  ApplicationEvent_ActiveRectangle = 0x400,
  ApplicationEvent_All = 0x7FF,
  ApplicationEvent_Remove = 0x8000, // with other bits: remove those; 0x87FF: remove the sink
  ApplicationEvent_RemoveAll = 0x87FF
};

// Errors of the application.
enum {
  Application_Err_NotRegistered = 13, // the sink to remove is not registered
  Application_Err_NotSuspended = 0x8E06
};

typedef struct IApplicationClass IApplicationClass;
typedef struct IApplicationMgrClass IApplicationMgrClass;

/* ---- the application event sink's table ------------------------------------------ */

// Slots 3 to 12 of an application event sink (0x1010000). A sink may leave
// any of them null.
struct IApplicationEvent_Methods {
  IUnknown_Methods unknown;
  void (*onStarted)(IUnknownBaseClass *sink);
  void (*onStopped)(IUnknownBaseClass *sink, int32_t code);
  void (*onDestroy)(IUnknownBaseClass *sink);
  void (*onForeground)(IUnknownBaseClass *sink, IApplicationClass *previous);
  void (*onBackground)(IUnknownBaseClass *sink, IApplicationClass *next);
  void (*onResize)(IUnknownBaseClass *sink, int32_t stage, int32_t width, int32_t height,
                   int32_t left, int32_t top, int32_t rotation);
  void (*onDeactivate)(IUnknownBaseClass *sink);
  void (*onActivate)(IUnknownBaseClass *sink);
  void (*onKeyboardVisible)(IUnknownBaseClass *sink, int32_t flag, int32_t shown);
  void (*onActiveRectangle)(IUnknownBaseClass *sink, int32_t width, int32_t height, int32_t left,
                            int32_t top);
};
enum { IApplicationEvent_SlotCount = 13 };

/* ---- the application --------------------------------------------------------------- */

typedef struct IApplication_Handler {
  uint32_t mask;
  IUnknownBaseClass *sink; // one reference
} IApplication_Handler;

struct IApplicationClass {
  IUnknownBaseClass base;
  IApplicationMgrClass *manager;          // one reference
  IUnknownBaseClass *mainPanel;           // one reference, or null
  char *name;                             // owned
  struct Collection *handlers;            // IApplication_Handler records, owned
  int32_t started;
  struct PanelEventClass *panelSink;      // registered with the main panel, or null
  IUnknownBaseClass *controlManager;      // one reference, or null
  IUnknownBaseClass *dataProviderManager; // one reference once fetched, or null
  CtrlRunTimeContext *runTimeContext;     // the id and the resource path (owned)
  struct Resource *resources;             // made on first use
  int32_t redrawSuspensions;
};

struct IApplication_Methods {
  IUnknown_Methods unknown;
  char *(*getName)(IApplicationClass *a);
  int32_t (*getID)(IApplicationClass *a);
  struct IErrorClass *(*setMainPanel)(IApplicationClass *a, IUnknownBaseClass *panel);
  IUnknownBaseClass *(*getMainPanel)(IApplicationClass *a);
  struct IErrorClass *(*start)(IApplicationClass *a);
  struct IErrorClass *(*stop)(IApplicationClass *a);
  void (*destroy)(IApplicationClass *a);
  int32_t (*getStarted)(IApplicationClass *a);
  struct IErrorClass *(*registerEventHandler)(IApplicationClass *a, uint32_t mask,
                                              IUnknownBaseClass *sink);
  IUnknownBaseClass *(*createControl)(IApplicationClass *a, InterfaceID id, int32_t argument,
                                      const char *resourceName, int32_t x, int32_t y);
  struct IErrorClass *(*createDataProvider)(IApplicationClass *a, const char *specifier,
                                            IUnknownBaseClass **out);
  struct IErrorClass *(*setResourcePath)(IApplicationClass *a, const char *path);
  struct IErrorClass *(*setResourceLocale)(IApplicationClass *a, const char *locale);
  struct IErrorClass *(*getResourceString)(IApplicationClass *a, int32_t id, char **out);
  struct IErrorClass *(*getModelInt)(IApplicationClass *a, const char *control,
                                     const char *property, int32_t *out);
  char *(*getModelString)(IApplicationClass *a, const char *control, const char *property);
  struct IErrorClass *(*getResourceControl)(IApplicationClass *a, const char *name,
                                            int32_t index, IUnknownBaseClass **out);
  char *(*getResourceDefinition)(IApplicationClass *a, const char *name, int32_t index);
  struct IErrorClass *(*loadModel)(IApplicationClass *a, const char *file);
  struct IErrorClass *(*loadTheme)(IApplicationClass *a, const char *file);
  struct IErrorClass *(*load)(IApplicationClass *a, const char *url, IUnknownBaseClass **out);
  struct IErrorClass *(*suspendRedraw)(IApplicationClass *a);
  struct IErrorClass *(*resumeRedraw)(IApplicationClass *a);
  struct IErrorClass *(*getScreen)(IApplicationClass *a, struct IScreenClass **out);
  struct IErrorClass *(*getDimensions)(IApplicationClass *a, int32_t *width, int32_t *height);
  struct IErrorClass *(*getRotation)(IApplicationClass *a, int32_t *rotation);
  struct IErrorClass *(*setScreenMode)(IApplicationClass *a, int32_t mode);
  int32_t (*getScreenMode)(IApplicationClass *a);
  struct IErrorClass *(*setStereoDepth)(IApplicationClass *a, int32_t depth);
  int32_t (*getStereoDepth)(IApplicationClass *a);
};
enum { IApplication_SlotCount = 33 };

// A new application of manager named name with id, holding references to
// the manager and (when given) the control manager; null for a null
// context, manager or name, or when memory fails.
IApplicationClass *IApplicationClass_create(Kelda_Context *ctx, IApplicationMgrClass *manager,
                                            IUnknownBaseClass *controlManager, const char *name,
                                            int32_t id);
// The bare object; null when memory fails.
IApplicationClass *IApplicationClass_new(Kelda_Context *ctx);
// The panel sink's focus callback: a gained focus raises the application.
void IApplicationClass_onFocusChanged(void *application, void *value, int gained);

// Calls through the table; a null application gives null, 0 or error 8.
IApplication_Methods *IApplication_methods(IApplicationClass *a);

// Used by the manager; 8 for a null application, else 0.
int IApplication_sendActiveRectangleEvent(IApplicationClass *a, int32_t width, int32_t height,
                                          int32_t left, int32_t top);
int IApplication_sendKeyboardVisibleEvent(IApplicationClass *a, int32_t flag, int32_t shown);
int IApplication_sendActivateEvent(IApplicationClass *a);
int IApplication_sendDeactivateEvent(IApplicationClass *a);
int IApplication_sendResizeEvent(IApplicationClass *a, int32_t stage, int32_t width, int32_t height,
                                 int32_t left, int32_t top, int32_t rotation);
int IApplication_sendBackgroundEvent(IApplicationClass *a, IApplicationClass *next);
// Brings the main panel to the front, then fires foreground.
int IApplication_sendForegroundEvent(IApplicationClass *a, IApplicationClass *previous);
int IApplication_moveMainPanelToForeground(IApplicationClass *a);
// The main panel's result for the event; 0 without one.
int IApplication_processUIEvent(IApplicationClass *a, const struct UIEvent *event);

// base, a slash unless base is empty or ends in one, then file; file alone
// when it holds "://" or base is null. A new string, or null.
char *IApplication_getResourcedUpPath(const char *base, const char *file);

/* ---- the manager ------------------------------------------------------------------- */

struct Url;
// Loads the content at url into a new control tree through the control
// manager: 0 and the root (one reference) in *out, or a code. Whoever
// brings the control layer up gives it to the manager.
typedef int (*Application_ContentLoadFn)(IUnknownBaseClass *controlManager, IUnknownBaseClass *parent,
                                         const struct Url *url, IUnknownBaseClass **out);

struct IApplicationMgrClass {
  IUnknownBaseClass base;
  char *name;
  IComponentMgrClass *componentManager;   // one reference once initialised
  IUnknownBaseClass *controlManager;      // one reference, or null
  IUnknownBaseClass *dataProviderManager; // one reference, or null
  struct IScreenClass *screen;            // one reference, or null
  IApplicationClass *foreground;          // listed, or null
  struct Collection *applications;        // bottom first; one reference each
  struct IComponentRegistrationEventClass *registrationSink;
  struct IUIEventHandlerClass *uiEventSink;
  IUnknownBaseClass *stoppedSink;
  uint16_t switchKey;
  uint16_t screenshotKey;
  Application_ContentLoadFn contentLoad; // null: applications load no content
};

struct IApplicationMgr_Methods {
  IComponent_Methods component;
  struct IEnumeratorClass *(*enumerateApplications)(IApplicationMgrClass *m);
  IApplicationClass *(*getApplication)(IApplicationMgrClass *m, int32_t id);
  IApplicationClass *(*createApplication)(IApplicationMgrClass *m, const char *name, int32_t id);
  void (*removeApplication)(IApplicationMgrClass *m, IApplicationClass *a);
  IApplicationClass *(*setForeground)(IApplicationMgrClass *m, IApplicationClass *a);
  IApplicationClass *(*getForeground)(IApplicationMgrClass *m);
  void (*takeScreenshot)(IApplicationMgrClass *m, const char *file);
  void (*requestKeypress)(IApplicationMgrClass *m, int32_t key);
  void (*notifyScreenResize)(IApplicationMgrClass *m, int32_t stage, int32_t width, int32_t height,
                             int32_t left, int32_t top, int32_t rotation);
  void (*notifyDeactivate)(IApplicationMgrClass *m);
  void (*notifyActivate)(IApplicationMgrClass *m);
  void (*notifyKeyboardVisible)(IApplicationMgrClass *m, int32_t flag, int32_t shown);
  void (*notifyActiveRectangle)(IApplicationMgrClass *m, int32_t width, int32_t height,
                                int32_t left, int32_t top);
  struct IErrorClass *(*getScreen)(IApplicationMgrClass *m, struct IScreenClass **out);
  struct IErrorClass *(*getScreenDimensions)(IApplicationMgrClass *m, int32_t *width,
                                             int32_t *height);
  struct IErrorClass *(*getScreenRotation)(IApplicationMgrClass *m, int32_t *rotation);
  struct IErrorClass *(*resizeScreen)(IApplicationMgrClass *m, IApplicationClass *caller,
                                      int32_t width, int32_t height, int32_t left, int32_t top,
                                      int32_t rotation);
  struct IErrorClass *(*setScreenMode)(IApplicationMgrClass *m, IApplicationClass *caller,
                                       int32_t mode);
  int32_t (*getScreenMode)(IApplicationMgrClass *m);
  struct IErrorClass *(*setStereoDepth)(IApplicationMgrClass *m, IApplicationClass *caller,
                                        int32_t depth);
  int32_t (*getStereoDepth)(IApplicationMgrClass *m);
  struct IErrorClass *(*setFullScreen)(IApplicationMgrClass *m, int32_t flag);
  struct IErrorClass *(*setRequestedOrientation)(IApplicationMgrClass *m, int32_t orientation);
};
enum { IApplicationMgr_SlotCount = 31 };

// Host information events the manager sends.
enum {
  ApplicationMgr_FullScreenEvent = 0x10032,
  ApplicationMgr_OrientationEvent = 0x10033,
  ApplicationMgr_ScreenshotKey = 0xE001
};

// 0; 8 for a null out; 1 when the object cannot be made.
int ApplicationManager_create(Kelda_Context *ctx, IApplicationMgrClass **out);
IApplicationMgrClass *IApplicationMgrClass_new(Kelda_Context *ctx);
// The table of a manager (null for null).
IApplicationMgr_Methods *IApplicationMgr_methods(IApplicationMgrClass *m);
// The id an application named name gets when created with id 0.
int32_t ApplicationManager_idFromName(const char *name);
// The orientation the host is asked for: 0x10001 landscape for 1, 0x10002
// portrait for 2, 0x10000 default for anything else.
int32_t ApplicationManager_hostOrientation(int32_t orientation);
// The key that cycles the foreground application on key-down (0 at
// creation) and the key that takes a screenshot on key-up (0xE001).
void ApplicationManager_setKeys(IApplicationMgrClass *m, uint16_t switchKey, uint16_t screenshotKey);
// Makes the topmost started application the foreground; none when no
// listed application is started.
void ApplicationManager_raiseNextAvailableApp(IApplicationMgrClass *m);
// The UI-event sink's callback (key, pointer and text events).
int ApplicationManager_processUIEvent(struct IUIEventHandlerClass *sink, const struct UIEvent *event);
