// The screen component ("Screen", 0x1070004): the UI layer's one interface
// over the engine's host screens: sizes, resolution, rotation, the buffer
// and its alpha and stereo planes, buffer locking, updates, blocking and the
// resize-and-rotate of the whole display.
//
// Rotations follow QuarelRotation: 1 = 0°, 2 = 90°, 3 = 180°, 4 = 270°, 0
// no change. The UI measures y upwards from the bottom of the screen, as
// the host screen's update rectangles do.
// Every method expects the component lock.
#pragma once

#include <stdint.h>

#include "ui/component/component_mgr.h"

struct Kelda_Screen;
struct IErrorClass;

typedef struct IScreenClass IScreenClass;

struct IScreen_EventHandler {
  int32_t eventId;
  IUnknownBaseClass *handler; // one reference
};

struct IScreenClass {
  IUnknownBaseClass base;
  char *name;
  IComponentMgrClass *componentManager; // one reference once initialised
  struct Kelda_Screen *screen;
  IScreen_EventHandler *eventHandler;
};

// The screen's slots after the five of every component.
struct IScreen_Methods {
  IComponent_Methods component;
  struct IErrorClass *(*registerEventHandler)(IScreenClass *s, int32_t eventId,
                                              IUnknownBaseClass *handler);
  int (*deregisterEventHandler)(IScreenClass *s, int32_t eventId);
  void (*getDimensions)(IScreenClass *s, int *width, int *height);
  void (*getInputDimensions)(IScreenClass *s, int *width, int *height);
  void (*getResolution)(IScreenClass *s, int *dpi);
  void (*getTopLeft)(IScreenClass *s, int *x, int *y);
  void (*getDrawRotation)(IScreenClass *s, int *rotation);
  void (*getInputRotation)(IScreenClass *s, int *rotation);
  void *(*lock)(IScreenClass *s);
  void (*unlock)(IScreenClass *s);
  void (*update)(IScreenClass *s, int x, int y, int width, int height);
  void (*blockUpdates)(IScreenClass *s);
  void (*unblockUpdates)(IScreenClass *s);
  void *(*alpha)(IScreenClass *s);
  void *(*stereo)(IScreenClass *s);
  void (*redraw)(IScreenClass *s);
  struct IErrorClass *(*resize)(IScreenClass *s, int width, int height, int x, int y, int rotation);
};

// Requests sent through Kelda_Screen_ioctl.
enum {
  Screen_Request_Switch = 2,  // {reserved, left, top, right, bottom}
  Screen_Request_Undo = 3,    // the same record: back to the kept rectangle
  Screen_Request_Confirm = 4, // the same record
  Screen_Request_TopLeft = 9, // {x, y}
  Screen_Request_Rotate = 10  // {rotation index, found, screen number}
};

// Makes the component over the engine's screen 0. 0; 8 for a null context
// or out; 1 when memory runs out (*out null).
int Screen_create(Kelda_Context *ctx, IScreenClass **out);

// Calls through the table; a null component writes nothing.
struct IErrorClass *IScreen_registerEventHandler(IScreenClass *s, int32_t eventId,
                                                 IUnknownBaseClass *handler);
int IScreen_deregisterEventHandler(IScreenClass *s, int32_t eventId);
void IScreen_getDimensions(IScreenClass *s, int *width, int *height);
void IScreen_getInputDimensions(IScreenClass *s, int *width, int *height);
void IScreen_getResolution(IScreenClass *s, int *dpi);
void IScreen_getTopLeft(IScreenClass *s, int *x, int *y);
void IScreen_getDrawRotation(IScreenClass *s, int *rotation);
void IScreen_getInputRotation(IScreenClass *s, int *rotation);
void *IScreen_lock(IScreenClass *s);
void IScreen_unlock(IScreenClass *s);
// Shows the area of width by height whose bottom-left corner is (x, y),
// with y measured upwards from the bottom of the screen, as the host
// screen's update rectangles are; the screen maps it onto its rows.
void IScreen_update(IScreenClass *s, int x, int y, int width, int height);
void IScreen_blockUpdates(IScreenClass *s);
void IScreen_unblockUpdates(IScreenClass *s);
void *IScreen_alpha(IScreenClass *s);
void *IScreen_stereo(IScreenClass *s);
void IScreen_redraw(IScreenClass *s);
// Resizes every screen to width by height at (x, y) when both are non-zero,
// and rotates this one when rotation is 1 to 4; all or nothing. Null or an
// error (8 for a null component).
struct IErrorClass *IScreen_resize(IScreenClass *s, int width, int height, int x, int y,
                                   int rotation);
