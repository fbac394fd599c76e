// The UI runtime of the test product: the UE2 command thread, the
// component manager with the system components (UI events, screen,
// system, document manager, animation engine, data-provider manager,
// application manager) and the
// product's UE2 client, brought up on the product's thread once the engine
// has started and taken down in reverse after the core loop ends.
//
// Each step writes "Runtime: <step>" on the host's debug output as it
// comes up and "Runtime: <step> down" as it goes; a failing step writes
// "** <step> failed" and undoes those before it.
#pragma once

#include <stdint.h>

#include "libraries/core/quarel_api.h"

struct IComponentMgrClass;
struct IUIEventComponentClass;
struct IScreenClass;
struct UE2ClientContext;
struct IApplicationMgrClass;

typedef struct FileViewer_Runtime {
  Kelda_Context *ctx;
  struct IComponentMgrClass *manager;
  struct IUIEventComponentClass *uiEvents;
  struct IScreenClass *screen;
  struct IUnknownBaseClass *system;
  struct IUnknownBaseClass *documentMgr;
  struct UE2ClientContext *client;
  int stepsDone;
  struct IUnknownBaseClass *animationEngine;
  struct IApplicationMgrClass *applicationMgr;
  struct IUnknownBaseClass *dataProviderMgr;
} FileViewer_Runtime;

// Brings the runtime up. 0, or the failing step's code (nothing left up).
int FileViewer_Runtime_start(FileViewer_Runtime *rt, Kelda_Context *ctx);
// Waits for the command thread's queue to empty, then takes every step
// down in reverse. Accepts a runtime that never started.
void FileViewer_Runtime_stop(FileViewer_Runtime *rt);
// The running runtime, or null.
FileViewer_Runtime *FileViewer_Runtime_get(void);

// The product's input handlers: a key (engine key code), a pointer event
// (phase 0 down, 1 move, 2 up) and committed text, handed as UI events to
// the sinks of the UI-event component under the component lock. The
// result of the sink, or 0.
int FileViewer_Runtime_key(FileViewer_Runtime *rt, int engineKey, int pressed);
int FileViewer_Runtime_pointer(FileViewer_Runtime *rt, int phase, int id, int x, int y);
// The same with the host's time stamp of the event (milliseconds); the
// call above stamps the event with the engine's clock.
int FileViewer_Runtime_pointerAt(FileViewer_Runtime *rt, int phase, int id, int x, int y, uint32_t time);
int FileViewer_Runtime_text(FileViewer_Runtime *rt, const char *text);

// Host notifications for every application, handed to the application
// manager under the component lock: a resize (stage, width, height, left,
// top, rotation), the active rectangle (width, height,
// left, top), the on-screen keyboard (flag, shown), deactivation and
// activation. 1 when the runtime took it.
enum {
  FileViewer_Notify_Resize = 1,
  FileViewer_Notify_ActiveRectangle = 2,
  FileViewer_Notify_KeyboardVisible = 3,
  FileViewer_Notify_Deactivate = 4,
  FileViewer_Notify_Activate = 5
};
int FileViewer_Runtime_notify(FileViewer_Runtime *rt, int event, int a, int b, int c, int d, int e,
                              int f);
