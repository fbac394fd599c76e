// The gallery screens' component and event sinks (see gallery_screen.h).
#include "tests/gallery_screen.h"

#include <stdio.h>
#include <string.h>

#include "app/fileviewer/document/fileviewer_events.h"
#include "libraries/core/app_event.h"
#include "libraries/core/os_hooks.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/uicontrol_object.h"
#include "ui/interfaces/control_manager.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

char *componentName(IUnknownBaseClass *) { return nullptr; }
InterfaceID componentID(IUnknownBaseClass *self) { return self->interfaceId; }

// The display's host side: it draws into the screen's picture.
void *hostLock(void *user) { return ((GalleryScreen_UE2 *)user)->pixels.data(); }
// The picture is plain memory owned by the scene, so there is nothing to unlock or flush here;
// GalleryScreen_present does the copying to the host.
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// The base methods go in first, then the component's own entries. Saving and restoring do nothing,
// as a gallery screen keeps no state between runs.
void fillComponent(void *table) {
  IComponent_Methods *t = (IComponent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getName = componentName;
  t->getID = componentID;
  t->initialise = IComponent_initialiseNothing;
  t->save = IComponent_nothing;
  t->restore = IComponent_nothing;
}

} // namespace

// The result is a borrowed pointer: the reference made here is given back before returning, so
// callers must not release it.
IUnknownBaseClass *GalleryScreen_registerComponent(FileViewer_Runtime *rt, InterfaceID id,
                                                   IUnknown_DestructorFn tearDown) {
  IUnknownBaseClass *component =
      IUnknownBaseClass_new(rt->ctx, sizeof(IUnknownBaseClass), id, 8, fillComponent, tearDown);
  if (component == nullptr) return nullptr;
  IUnknown_release(ComponentManager_registerComponent(rt->manager, component));
  IUnknown_release(component); // the component manager holds it now
  return component;
}

// Unlike the component, the sink comes back with a reference that the caller owns;
// GalleryScreen_dropSinks gives it back.
IUIEventHandlerClass *GalleryScreen_sink(FileViewer_Runtime *rt, int type, IUIEventHandler_ProcessFn fn) {
  IUIEventHandlerClass *sink = IUIEventHandlerClass_create(rt->ctx, 0, &rt->uiEvents->base);
  IUIEventHandler_setProcess(sink, fn);
  if (sink != nullptr) IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, type, sink));
  return sink;
}

void GalleryScreen_present565(FileViewer_Runtime *rt, const uint16_t *pixels, int width, int height,
                              GalleryScreen_Widen widen) {
  IScreenClass *s = rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s != nullptr ? s->screen : nullptr;
  // The picture must match the screen exactly, because both are walked with the same width and
  // height. After a resize nothing is copied until a picture of the new size arrives, but the
  // unlock and update below still run.
  if (base != nullptr && ks != nullptr && Kelda_Screen_getNaturalWidth(ks) == width &&
      Kelda_Screen_getNaturalHeight(ks) == height) {
    int format = ks->pixelFormat;
    // Screen rows are stepped by the bitmap's stride, while the source rows are packed at width
    // pixels each.
    size_t stride = Wasp_Bitmap_naturalStride(width, format);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        uint16_t v = pixels[(size_t)y * width + x];
        uint8_t *p = base + (size_t)y * stride;
        // The other format is 5-6-5 like the source, so its two bytes are copied unchanged and
        // widen has no effect.
        if (format != Pixel_Format_r8g8b8x8) {
          memcpy(p + (size_t)x * 2, &v, 2);
          continue;
        }
        unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        uint32_t rgb;
        // The three ways differ in rounding: red 16 of 31 becomes 131 when scaled, 132 with
        // repeated bits and 128 when shifted. Full red, 31, gives 255, 255 and 248, so only
        // shifting leaves white slightly grey.
        if (widen == GalleryScreen_Scale)
          rgb = (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | b * 255 / 31;
        else if (widen == GalleryScreen_Repeat)
          rgb = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        else
          rgb = r << 19 | g << 10 | b << 3;
        GalleryPaint_put(p + (size_t)x * 4, format, rgb);
      }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
}

// The earlier handler sees the event first; this then adds what the gallery needs on top: one
// dragStarted call per stroke and a click when the pointer comes up near where it went down. The
// stroke must persist between calls, since the down event fills it and later phases read it.
int GalleryScreen_routePointer(IControlMgrClass *manager, IUIEventHandlerClass *sink, IUIEventHandlerClass *previous,
                               GalleryScreen_Stroke *stroke, const UIEvent *e, void (*dragStarted)()) {
  int consumed = 0;
  // Comparing with sink keeps the handler from calling itself without end.
  if (previous != nullptr && previous != sink) {
    const IUIEventHandler_Methods *m = (const IUIEventHandler_Methods *)previous->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr) consumed = m->processUIEvent(previous, e);
  }
  if (manager == nullptr) return consumed;
  int x = e->words[0], y = e->words[1], phase = e->words[2];
  if (phase == 0) {
    stroke->downX = x;
    stroke->downY = y;
    stroke->downTime = e->time;
  } else if (phase == 1) {
    ControlManager_PointerSlot *s = &manager->slots[0];
    // The slot's down time must equal this stroke's, so a drag left over from an earlier stroke is
    // not reported.
    if (s->state == ControlManager_Dragging && s->down.data[3] == (intptr_t)stroke->downTime) {
      if (dragStarted != nullptr) dragStarted();
      stroke->downTime = ~0u; // once per stroke, and no click at its end
    }
  } else if (phase == 2) {
    // The threshold is inclusive and tested on each axis apart. With a threshold of 10 and a press
    // at 100,100, a release at 110,95 clicks and one at 111,100 does not.
    int32_t w = manager->wanderThreshold;
    if (x - stroke->downX <= w && stroke->downX - x <= w && y - stroke->downY <= w && stroke->downY - y <= w &&
        stroke->downTime != ~0u) {
      // The click is a copy of the release event placed at the press position, so it reaches the
      // control first touched even if the pointer wandered off it.
      UIEvent click = *e;
      click.words[0] = stroke->downX;
      click.words[1] = stroke->downY;
      click.words[2] = 0x100 + ControlManager_Click;
      consumed |= IControlMgrClass_processUIEvent(manager->uiEventSink, &click);
    }
  }
  return consumed;
}

void GalleryScreen_say(const char *screen, const std::string &line) {
  AlienDebug_output((std::string("Gallery: ") + screen + " " + line + "\n").c_str());
}

// Takes over the error: it is logged and destroyed here, so the caller must not use it afterwards
// and needs only the returned bool.
bool GalleryScreen_ok(const char *screen, UE2Error *e, const char *what) {
  if (e == nullptr) return true;
  int n = 0;
  UE2Error_getNumber(e, &n);
  char line[96];
  snprintf(line, sizeof line, "%s failed 0x%X", what, (unsigned)n);
  GalleryScreen_say(screen, line);
  UE2Error_destroy(e);
  return false;
}

bool GalleryScreen_begin(GalleryScreen_UE2 *s, FileViewer_Runtime *rt, const char *name, InterfaceID id,
                         IUnknown_DestructorFn tearDown) {
  s->rt = rt;
  s->ctx = rt->ctx;
  s->name = name;
  s->component = GalleryScreen_registerComponent(rt, id, tearDown);
  return s->component != nullptr;
}

bool GalleryScreen_openDisplay(GalleryScreen_UE2 *s, int width, int height) {
  Kelda_Context *ctx = s->ctx;
  s->width = width;
  s->height = height;
  // The picture is sized before the display is created, because hostLock hands out this vector's
  // storage.
  s->pixels.assign((size_t)width * height, 0);
  // The chain stops at the first failure. Attaching reports success as 1, whereas the create calls
  // report it as 0.
  if (UnidispDisplay_create(ctx, width, height, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, s, 0,
                            &s->display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &s->constructor) != 0 ||
      UnidispClientDisplay_create(ctx, s->constructor, &s->root) != 0 ||
      UnidispManager_displayAttach(s->root, s->display) != 1)
    return false;
  if (ControlManager_create(ctx, s->root, 0, &s->manager) != 0) return false;
  // Here a null result means success. GalleryScreen_closeScene undoes this registration.
  IErrorClass *e = ComponentManager_registerComponent(s->rt->manager, &s->manager->base);
  if (e != nullptr) {
    IUnknown_release(e);
    return false;
  }
  return true;
}

// Needs GalleryScreen_openDisplay to have succeeded, since the lock is given to the control
// context of the manager made there.
bool GalleryScreen_openDocuments(GalleryScreen_UE2 *s) {
  if (Locking_Comp_create(s->ctx, &s->lock) != 0) return false;
  UIControlContext_setLockingBase(s->manager->uiControlContext, s->lock);
  FileViewer_installUe2Hooks(s->ctx);
  return true;
}

bool GalleryScreen_openApplication(GalleryScreen_UE2 *s, const char *title, int32_t id,
                                   void (*onDestroy)(UE2ClientContext *, UE2Application *, void *)) {
  // An existing application is kept, because closing a scene destroys its window but not the
  // application. Only a failure to create one returns false; later failures are just logged.
  if (s->app != nullptr) return true;
  if (!GalleryScreen_ok(s->name, UE2Application_create(s->rt->client, title, id, &s->app), "application"))
    return false;
  GalleryScreen_ok(s->name, UE2Application_setOnDestroyHandler(s->app, onDestroy, nullptr), "destroy handler");
  GalleryScreen_ok(s->name, UE2Application_start(s->app, 0), "start");
  return true;
}

bool GalleryScreen_openWindow(GalleryScreen_UE2 *s, int32_t id) {
  if (!GalleryScreen_ok(s->name, UE2Window_create(s->app, nullptr, id, 0, 0, &s->window), "window")) return false;
  GalleryScreen_ok(s->name, UE2Window_setDimensions(s->window, s->width, s->height), "window size");
  return true;
}

// Called from the application's destroy handler, so app is only cleared, not destroyed. The scene
// goes first, while app is still set, and gone then stops GalleryScreen_show from building it
// again.
void GalleryScreen_dropApplication(GalleryScreen_UE2 *s, void (*destroyScene)()) {
  Comp_lock(s->ctx);
  destroyScene();
  s->app = nullptr;
  s->gone = true;
  Comp_unlock(s->ctx);
}

void GalleryScreen_applicationGone(GalleryScreen_UE2 *s, void (*destroyScene)()) {
  GalleryScreen_dropApplication(s, destroyScene);
  GalleryScreen_say(s->name, "gone");
}

bool GalleryScreen_resizeDisplay(GalleryScreen_UE2 *s, int width, int height) {
  // The old display goes before the picture is reassigned, as its lock callback returns that
  // storage. The root and the manager stay, so the controls survive the resize.
  UnidispDisplay_destroy(UnidispManager_displayDetach(s->root));
  s->display = nullptr;
  s->width = width;
  s->height = height;
  s->pixels.assign((size_t)width * height, 0);
  return UnidispDisplay_create(s->ctx, width, height, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, s, 0,
                               &s->display) == 0 &&
         UnidispManager_displayAttach(s->root, s->display) == 1;
}

// The caller destroys its own controls first. The manager is unregistered but still held, so
// GalleryScreen_show sees a non-null manager and does not rebuild until GalleryScreen_closeDisplay
// releases it.
void GalleryScreen_closeScene(GalleryScreen_UE2 *s) {
  UE2Window_destroy(s->window);
  s->window = nullptr;
  if (s->manager != nullptr) ComponentManager_unregisterComponent(s->rt->manager, &s->manager->base);
}

void GalleryScreen_closeDisplay(GalleryScreen_UE2 *s) {
  // The manager was created over the root and its control context was given the lock, so it is
  // released before either of them.
  IUnknown_release(s->manager);
  s->manager = nullptr;
  if (s->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(s->root));
    UnidispClient_destroy(s->root);
  }
  UnidispClient_destroy(s->constructor);
  s->root = s->constructor = nullptr;
  s->display = nullptr;
  Locking_Base_destroy(s->lock);
  s->lock = nullptr;
}

void GalleryScreen_listen(GalleryScreen_UE2 *s, IUIEventHandler_ProcessFn onPointer, IUIEventHandler_ProcessFn onKey) {
  // Read before the new sink is registered, so that it names the handler that events should be
  // passed on to.
  s->previousPointer = s->rt->uiEvents->pointerHandler;
  s->pointerSink = GalleryScreen_sink(s->rt, UIEvent_Pointer, onPointer);
  if (onKey != nullptr) s->keySink = GalleryScreen_sink(s->rt, UIEvent_Key, onKey);
}

// False means only that the screen or the client is not there yet. A failed build is logged and
// still returns true, so callers must track their content's progress themselves.
bool GalleryScreen_show(GalleryScreen_UE2 *s, bool (*build)(int width, int height), IUIEventHandler_ProcessFn onPointer,
                        IUIEventHandler_ProcessFn onKey) {
  FileViewer_Runtime *rt = s->rt;
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (ks == nullptr || rt->client == nullptr) return false;
  if (!s->gone && s->manager == nullptr) {
    if (!build(Kelda_Screen_getNaturalWidth(ks), Kelda_Screen_getNaturalHeight(ks)))
      GalleryScreen_say(s->name, "scene failed");
    if (onPointer != nullptr) GalleryScreen_listen(s, onPointer, onKey);
  }
  if (s->manager != nullptr) GalleryScreen_present(s);
  return true;
}

void GalleryScreen_dropSinks(GalleryScreen_UE2 *s) {
  for (IUIEventHandlerClass **sink : {&s->pointerSink, &s->keySink}) {
    if (*sink == nullptr) continue;
    // The registration is changed while the sink is still alive, and only then is the reference
    // released. Clearing the pointer makes a second call do nothing.
    IUnknown_release(IUIEventComponent_registerForEvents(s->rt->uiEvents, 0, *sink));
    IUnknownBaseClass_release(&(*sink)->sink.base);
    *sink = nullptr;
  }
}

void GalleryScreen_present(GalleryScreen_UE2 *s) {
  if (s->root == nullptr) return;
  // Committing draws pending changes into the picture, so it must precede the copy or the host
  // would show the previous state.
  UnidispManager_commitUpdates(s->root);
  GalleryScreen_present565(s->rt, s->pixels.data(), s->width, s->height, GalleryScreen_Shift);
}

// For callers that do not hold the component lock; those that do call GalleryScreen_present
// directly.
void GalleryScreen_shown(GalleryScreen_UE2 *s) {
  Comp_lock(s->ctx);
  GalleryScreen_present(s);
  Comp_unlock(s->ctx);
}

int GalleryScreen_pointer(GalleryScreen_UE2 *s, IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = GalleryScreen_routePointer(s->manager, sink, s->previousPointer, &s->stroke, e, nullptr);
  // Checked after routing, because handling the event may have closed the display. While the
  // manager exists, the event always counts as consumed.
  if (s->manager == nullptr) return consumed;
  GalleryScreen_present(s);
  return consumed != 0 ? consumed : 1;
}

// No document counts as not running, so a caller must check separately that loading has finished.
// Both flags are read under one lock to give a consistent answer.
bool GalleryScreen_layoutRunning(Edr *doc) {
  if (doc == nullptr) return false;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  bool pending = doc->passInProgress || doc->layoutPending;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return pending;
}

// Only a snapshot: another event may be queued as soon as this returns.
bool GalleryScreen_eventsQueued(Kelda_Context *ctx) {
  return AppEvent_noOfEvents(OsHooks_getEventQueue(ctx->core)) > 0;
}
