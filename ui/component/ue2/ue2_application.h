// The UE2 application API: the client handle (UE2Application) through which
// application code uses one application object, and the application event
// sink that brings the application's events to the client's handlers on the
// UE2 command thread.
//
// Every call checks the handle (null, stale or without application gives
// 0x10000002), takes the component lock around one interface call and turns
// the returned IError into a UE2Error (null is success). Handlers run on the
// UE2 command thread with the client, the handle, the event's values and the
// user data; the destroy handler runs at once during UE2Application_destroy.
// UE2Application_postMsg may be called from any thread.
#pragma once

#include <stdint.h>

#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"

struct IApplicationClass;
struct UIEvent;

typedef struct UE2Application UE2Application;
typedef struct IApplicationEventClass IApplicationEventClass;

// The events of the application event sink, in the order of its records.
enum {
  UE2AppEvent_Start,
  UE2AppEvent_Stop,
  UE2AppEvent_Foreground,
  UE2AppEvent_Background,
  UE2AppEvent_Resize,
  UE2AppEvent_Message,
  UE2AppEvent_Destroy,
  UE2AppEvent_Deactivate,
  UE2AppEvent_Activate,
  UE2AppEvent_KeyboardVisible,
  UE2AppEvent_ActiveRectangle,
  UE2AppEvent_Count
};

// One event: the queued calls run thunk (set while a handler is) with the
// record itself as their user data; the thunk calls the application's
// handler through its own type with the user data in force at that time.
typedef struct UE2AppEvent_Record {
  UE2Event_Fn thunk;
  UE2Event_Fn cleanup;
  void *self;          // the record
  UE2Event_Fn handler; // the application's handler, or null
  void *userData;
} UE2AppEvent_Record;

struct IApplicationEventClass {
  IUnknownBaseClass base;
  UE2Event_SyncData guard;
  UE2ClientContext *client;
  UE2Application *application; // the handle; null once it goes
  UE2AppEvent_Record records[UE2AppEvent_Count];
  void *table[13]; // the method table
};

// A new sink with one reference, or null.
IApplicationEventClass *IApplicationEventClass_new(Kelda_Context *ctx);
// The resize record's cleanup: unblocks and redraws the screen.
void IApplicationEventClass_onResizeDestroy(uintptr_t client, uintptr_t application, uintptr_t stage,
                                            uintptr_t width, uintptr_t height, uintptr_t left,
                                            uintptr_t top, uintptr_t rotation, void *unused);

struct UE2Application {
  UE2ClientContext *client;
  void *self; // the handle's address while live
  int32_t references;
  struct IApplicationClass *application; // one reference
  IApplicationEventClass *sink;          // or null
  void *userData;
};

// Handler types.
typedef void (*UE2Application_Handler)(UE2ClientContext *client, UE2Application *app, void *userData);
typedef void (*UE2Application_StopHandler)(UE2ClientContext *client, UE2Application *app,
                                           int32_t code, void *userData);
typedef void (*UE2Application_ResizeHandler)(UE2ClientContext *client, UE2Application *app,
                                             int32_t stage, int32_t width, int32_t height,
                                             int32_t left, int32_t top, int32_t rotation,
                                             void *userData);
typedef void (*UE2Application_KeyboardHandler)(UE2ClientContext *client, UE2Application *app,
                                               int32_t flag, int32_t shown, void *userData);
typedef void (*UE2Application_RectangleHandler)(UE2ClientContext *client, UE2Application *app,
                                                int32_t width, int32_t height, int32_t left,
                                                int32_t top, void *userData);
typedef void (*UE2Application_MsgHandler)(UE2Application *app, uintptr_t first, uintptr_t second,
                                          void *userData);
typedef void (*UE2Application_MsgCleanup)(UE2Application *app, uintptr_t first, uintptr_t second);
typedef void (*UE2Application_LoadCallback)(UE2ClientContext *client, UE2Application *app,
                                            int32_t status, void *control, void *userData);

UE2Error *UE2Application_create(UE2ClientContext *client, const char *name, int32_t id,
                                UE2Application **out);
void UE2Application_destroy(UE2Application *app);
UE2Error *UE2Application_getApplicationById(UE2ClientContext *client, int32_t id,
                                            UE2Application **out);
UE2Application *UE2Application_getCurrentApp(UE2ClientContext *client);
UE2ClientContext *UE2Application_getClientContext(UE2Application *app);
void UE2Application_setUserData(UE2Application *app, void *data);
void *UE2Application_getUserData(UE2Application *app, void **out);
// 0 while started; 1 otherwise.
int UE2Application_getState(UE2Application *app);

UE2Error *UE2Application_start(UE2Application *app, int foreground);
UE2Error *UE2Application_stop(UE2Application *app);
UE2Error *UE2Application_sendForeground(UE2Application *app);

UE2Error *UE2Application_getID(UE2Application *app, int32_t *id);
UE2Error *UE2Application_getName(UE2Application *app, char **name);
// window: a control handle whose first words are the client context, then
// whatever its family keeps; its interface is given by the feature table.
UE2Error *UE2Application_setMainWindow(UE2Application *app, void *window);
// Sets the main panel from an interface object directly.
UE2Error *UE2Application_setMainPanelInterface(UE2Application *app, IUnknownBaseClass *panel);
void *UE2Application_getMainWindow(UE2Application *app);
UE2Error *UE2Application_resumeRedraw(UE2Application *app);
UE2Error *UE2Application_suspendRedraw(UE2Application *app);
UE2Error *UE2Application_loadModel(UE2Application *app, const char *file);
UE2Error *UE2Application_loadTheme(UE2Application *app, const char *file);
UE2Error *UE2Application_setResourcePath(UE2Application *app, const char *path);
UE2Error *UE2Application_setResourceLocale(UE2Application *app, const char *locale);
UE2Error *UE2Application_getResourceString(UE2Application *app, int32_t id, char **out);
UE2Error *UE2Application_getModelInt(UE2Application *app, const char *control,
                                     const char *property, int32_t *out);
// The integer property of a UI-model control as a plain value: 0 where the
// model has none or the call fails (the error is destroyed here).
int32_t UE2Application_modelInt(UE2Application *app, const char *control, const char *property);
UE2Error *UE2Application_getModelString(UE2Application *app, const char *control,
                                        const char *property, char **out);
UE2Error *UE2Application_getResourceDefinition(UE2Application *app, const char *name,
                                               int32_t index, char **out);
UE2Error *UE2Application_getResourceControl(UE2Application *app, const char *name, int32_t index,
                                            void **out);
UE2Error *UE2Application_load(UE2Application *app, const char *url,
                              UE2Application_LoadCallback callback, void *userData);
UE2Error *UE2Application_createNewControl(UE2Application *app, InterfaceID id, const char *name,
                                          int32_t argument, int32_t x, int32_t y,
                                          IUnknownBaseClass **out);
UE2Error *UE2Application_getDimensions(UE2Application *app, int32_t *width, int32_t *height);
UE2Error *UE2Application_getRotation(UE2Application *app, int32_t *rotation);
UE2Error *UE2Application_getScreenMode(UE2Application *app, int32_t *mode);
UE2Error *UE2Application_setScreenMode(UE2Application *app, int32_t mode);
UE2Error *UE2Application_getStereoDepth(UE2Application *app, int32_t *depth);
UE2Error *UE2Application_setStereoDepth(UE2Application *app, int32_t depth);

UE2Error *UE2Application_resizeScreen(UE2Application *app, int32_t width, int32_t height,
                                      int32_t left, int32_t top, int32_t rotation);
UE2Error *UE2Application_setRequestedOrientation(UE2Application *app, int32_t orientation);
UE2Error *UE2Application_setFullScreen(UE2Application *app, int32_t flag);
void UE2Application_requestKeypress(UE2Application *app, int32_t key);
void UE2Application_takeScreenshot(UE2Application *app, const char *file);
void UE2Application_cancelDrag(UE2Application *app);

UE2Error *UE2Application_setOnStartHandler(UE2Application *app, UE2Application_Handler h, void *data);
UE2Error *UE2Application_setOnStopHandler(UE2Application *app, UE2Application_StopHandler h, void *data);
UE2Error *UE2Application_setOnForegroundHandler(UE2Application *app, UE2Application_Handler h, void *data);
UE2Error *UE2Application_setOnBackgroundHandler(UE2Application *app, UE2Application_Handler h, void *data);
UE2Error *UE2Application_setOnResizeHandler(UE2Application *app, UE2Application_ResizeHandler h, void *data);
UE2Error *UE2Application_setOnMsgHandler(UE2Application *app, UE2Application_MsgHandler h, void *data);
UE2Error *UE2Application_setOnDestroyHandler(UE2Application *app, UE2Application_Handler h, void *data);
UE2Error *UE2Application_setOnDeactivateHandler(UE2Application *app, UE2Application_Handler h, void *data);
UE2Error *UE2Application_setOnActivateHandler(UE2Application *app, UE2Application_Handler h, void *data);
UE2Error *UE2Application_setOnKeyboardVisibleHandler(UE2Application *app, UE2Application_KeyboardHandler h, void *data);
UE2Error *UE2Application_setOnActiveRectangleHandler(UE2Application *app, UE2Application_RectangleHandler h, void *data);

// Hands two words to the application's message handler on the UE2 command
// thread; cleanup(app, first, second) runs afterwards, or at once when the
// message cannot be delivered.
UE2Error *UE2Application_postMsg(UE2Application *app, uintptr_t first, uintptr_t second,
                                 UE2Application_MsgCleanup cleanup);

// Stops every application of the client and destroys each handle as often
// as it is referenced; used by the client's finalisation.
void UE2Application_finaliseAll(UE2ClientContext *client);
