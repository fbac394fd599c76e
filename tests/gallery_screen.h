// What the UI gallery's interactive screens share: the component through
// which the runtime's shutdown takes a screen's scene down, the sinks
// through which the screen receives the host's pointer and key events, and
// the scene of a screen made through the UE2 API (an in-memory display
// drawn by a control manager, the application and its window).
#pragma once

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "ui/component/iunknown.h"
#include "ui/component/ui_events.h"

// Makes a component of id whose destruction calls tearDown and registers it
// with the runtime's component manager, which holds the only reference (so
// the scene goes down with the runtime). Null when it cannot be made.
// Called with the component lock held.
IUnknownBaseClass *GalleryScreen_registerComponent(FileViewer_Runtime *rt, InterfaceID id,
                                                   IUnknown_DestructorFn tearDown);

// A sink calling fn for the UI events of type, registered with the runtime's
// UI-event component; the caller releases it. Null when it cannot be made.
IUIEventHandlerClass *GalleryScreen_sink(FileViewer_Runtime *rt, int type, IUIEventHandler_ProcessFn fn);

// How a 5-6-5 channel widens to eight bits on an RGBX screen: by shifting
// (low bits zero), by repeating its top bits, or scaled ×255/max.
enum GalleryScreen_Widen { GalleryScreen_Shift, GalleryScreen_Repeat, GalleryScreen_Scale };

// Copies a width × height scene of 5-6-5 pixels into the runtime's host
// screen (in the screen's format) and tells the host the whole screen
// changed. Copies nothing when the screen's size is not the scene's. Called
// with the component lock held.
void GalleryScreen_present565(FileViewer_Runtime *rt, const uint16_t *pixels, int width, int height,
                              GalleryScreen_Widen widen);

struct IControlMgrClass;

// Where a screen's pointer stroke went down, and when: the stroke's click is
// made at that place; a time of ~0 marks a stroke that became a drag.
struct GalleryScreen_Stroke {
  int downX = 0, downY = 0;
  uint32_t downTime = 0;
};

// Routes one pointer event for a screen whose controls a control manager
// routes itself: the event first goes to `previous` (the sink registered
// before the screen's own, when it is another), then a release within the
// manager's wander threshold of its press becomes the click the product's
// input layer would make, unless the stroke became a drag (dragStarted,
// when given, is called once when it does). Returns what the handlers
// consumed; a null manager only passes the event on.
int GalleryScreen_routePointer(IControlMgrClass *manager, IUIEventHandlerClass *sink, IUIEventHandlerClass *previous,
                               GalleryScreen_Stroke *stroke, const UIEvent *e, void (*dragStarted)());

struct UnidispDisplay;
struct UnidispClient;
struct UE2Application;
struct UE2ClientContext;
struct UE2Error;
struct UE2Window;
struct Locking_Base;

// What every UE2 screen holds: a 5-6-5 picture of the host's screen drawn
// by a display manager, the control manager the application makes its
// controls through (filed with the runtime's component manager), the
// application and its window, and the screen's component and sinks. A
// screen's own record starts with this one.
struct GalleryScreen_UE2 {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  const char *name = nullptr; // trace lines begin "Gallery: <name> "
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  UE2Application *app = nullptr;
  UE2Window *window = nullptr;
  IUIEventHandlerClass *pointerSink = nullptr, *keySink = nullptr, *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  GalleryScreen_Stroke stroke;
  bool gone = false; // the application went: nothing is built again
  Locking_Base *lock = nullptr; // a document screen's: see GalleryScreen_openDocuments
};

// Writes the trace line "Gallery: <screen> <line>".
void GalleryScreen_say(const char *screen, const std::string &line);

// Reports a failed UE2 call by name ("<what> failed 0x<n>") and destroys
// the error; true when there was none.
bool GalleryScreen_ok(const char *screen, UE2Error *e, const char *what);

// Whether the document's layout is still running (false without a
// document). Called with the component lock held.
bool GalleryScreen_layoutRunning(struct Edr *doc);

// Whether events wait in the core's queue: a redraw goes in at its head, so
// the redraw that asks whether the screen is idle may come before a key or a
// touch sent ahead of it, whose work has then not begun.
bool GalleryScreen_eventsQueued(struct Kelda_Context *ctx);

// Fills in the runtime, the context and the trace name, and registers the
// screen's component (see GalleryScreen_registerComponent); false when it
// cannot be made. Called with the component lock held.
bool GalleryScreen_begin(GalleryScreen_UE2 *s, FileViewer_Runtime *rt, const char *name, InterfaceID id,
                         IUnknown_DestructorFn tearDown);

// Makes the width × height display, its default manager constructor and
// root client, and a control manager over them filed with the runtime's
// component manager. False at the first step that fails.
bool GalleryScreen_openDisplay(GalleryScreen_UE2 *s, int width, int height);

// For a screen that shows documents, after GalleryScreen_openDisplay: the
// documents' work runs under the component lock, and the file viewer's
// UE2 hooks are installed. False when the lock cannot be made.
bool GalleryScreen_openDocuments(GalleryScreen_UE2 *s);

// Makes and starts the application of the runtime's client, once: onDestroy
// is its destroy handler. False when it cannot be made.
bool GalleryScreen_openApplication(GalleryScreen_UE2 *s, const char *title, int32_t id,
                                   void (*onDestroy)(UE2ClientContext *, UE2Application *, void *));

// Makes the application's window of control id, the display's size.
bool GalleryScreen_openWindow(GalleryScreen_UE2 *s, int32_t id);

// The application's destroy handler: destroyScene takes the screen's
// handles down under the component lock, and nothing is built again.
// Writes the trace line "gone".
void GalleryScreen_applicationGone(GalleryScreen_UE2 *s, void (*destroyScene)());

// GalleryScreen_applicationGone without the trace line.
void GalleryScreen_dropApplication(GalleryScreen_UE2 *s, void (*destroyScene)());

// Puts a new width × height display under the same root client (the host's
// screen turned or changed its size). False when it cannot be made.
bool GalleryScreen_resizeDisplay(GalleryScreen_UE2 *s, int width, int height);

// Destroys the window (when the screen has not) and takes the control
// manager's filing back: the end of a screen's destroyScene.
void GalleryScreen_closeScene(GalleryScreen_UE2 *s);

// Releases the control manager and destroys the display with its clients
// (and the documents' lock): with the screen, once the application (which
// holds the manager too) is gone.
void GalleryScreen_closeDisplay(GalleryScreen_UE2 *s);

// Registers the screen's pointer sink (and its key sink when onKey is
// given), remembering the pointer handler registered before it.
void GalleryScreen_listen(GalleryScreen_UE2 *s, IUIEventHandler_ProcessFn onPointer, IUIEventHandler_ProcessFn onKey);

// A screen's draw, with the component lock held: once the host's screen and
// the runtime's client are there, builds the scene the first time (build
// gets the screen's size; the application keeps the control manager it made
// its controls with, so a new size keeps the first scene), registers the
// sinks (none when onPointer is null), and copies the picture to the host.
// False while the host's screen or the client is missing.
bool GalleryScreen_show(GalleryScreen_UE2 *s, bool (*build)(int width, int height), IUIEventHandler_ProcessFn onPointer,
                        IUIEventHandler_ProcessFn onKey);

// Takes the screen's sinks out of the runtime's UI-event component.
void GalleryScreen_dropSinks(GalleryScreen_UE2 *s);

// Commits the display's updates and copies the picture to the host. Called
// with the component lock held.
void GalleryScreen_present(GalleryScreen_UE2 *s);

// GalleryScreen_present under the component lock: after a handler changed
// something.
void GalleryScreen_shown(GalleryScreen_UE2 *s);

// A screen's pointer sink: routes the event (see GalleryScreen_routePointer)
// and shows the result; with a control manager every event is taken.
int GalleryScreen_pointer(GalleryScreen_UE2 *s, IUIEventHandlerClass *sink, const UIEvent *e);
