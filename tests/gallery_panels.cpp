// The UI gallery's "panels" screen: nested panels of coloured controls made
// by the control core, drawn by a display manager into a 5-6-5 picture of
// the host's screen and copied into it.
//
// A test-only routing stands in for the control manager: the host's
// touches and keys become UI-event records. A touch goes down: the display
// manager's hit test names the control under it, which takes the focus and
// the press (a draggable one starts a drag); touch moves drag it, touch up
// ends the drag. Cursor keys go to the root panel, which moves the focus
// within the focused panel; "h" hides the focused control, "s" shows every
// control again and "r" restacks the focused control to the top. The
// focused control is drawn outlined.
//
// Trace lines: "Gallery: panels tap <name>", "... focus <name>", "... drag
// start|move|end <name> <x> <y>", "... key <code>", "... hide|show|raise
// <name>".
#include <stdint.h>
#include <string.h>

#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"
#include "tests/gallery_screen.h"

void Gallery_drawPanels(FileViewer_Runtime *rt);
bool Gallery_panelsBusy();

namespace {

const InterfaceID GalleryPanelsID = 0x7E570003;

struct Item {
  const char *name;
  UIControl_Control *control;
  uint32_t colour;
};

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  std::vector<Item> items; // parents before their children
  UIControl_Control *holder = nullptr; // the control that has the pointer
  int dragX = 0, dragY = 0, startX = 0, startY = 0;
  IUIEventHandlerClass *pointerSink = nullptr, *keySink = nullptr;
  IUIEventHandlerClass *previousPointer = nullptr, *previousKey = nullptr;
  IUnknownBaseClass *component = nullptr;
};
Scene *scene = nullptr;

void say(const char *line) { AlienDebug_output(line); }

const char *nameOf(UIControl_Control *c) {
  for (const Item &i : scene->items)
    if (i.control == c)
      return i.name;
  return "?";
}

void trace(const char *what, UIControl_Control *c) {
  char line[96];
  usnprintfchar(line, sizeof line, "Gallery: panels %s %s\n", what, nameOf(c));
  say(line);
}

/* ---- the display's host side: a 5-6-5 picture copied to the screen ---- */

void *hostLock(void *) { return scene->pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// Copies the picture into the host's screen. Called with the component
// lock held.
void present() {
  UnidispManager_commitUpdates(scene->root);
  GalleryScreen_present565(scene->rt, scene->pixels.data(), scene->width, scene->height, GalleryScreen_Shift);
}

/* ---- the scene ---- */

int allowChildDrag(UIControl_Control *, int) { return 1; }
int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// The focused control is outlined.
uint32_t onFocus(void *, UIControl_Control *c, const UIControl_Event *e) {
  if (c->shape != nullptr && !UIControl_Control_isContainer(c)) {
    UIControl_Shape_setBorderColour(c->shape, 0x000000);
    UIControl_Shape_setBorderThickness(c->shape, e->type == UIControl_Event_FocusGained ? 4 : 0);
  }
  if (e->type == UIControl_Event_FocusGained)
    trace("focus", c);
  return 0;
}

uint32_t onDrag(void *, UIControl_Control *c, const UIControl_Event *e) {
  int x = (int)e->data[0], y = (int)e->data[1];
  char line[96];
  const char *what = e->type == UIControl_Event_DragStarted ? "start"
                     : e->type == UIControl_Event_Dragged   ? "move"
                                                            : "end";
  usnprintfchar(line, sizeof line, "Gallery: panels drag %s %s %d %d\n", what, nameOf(c), x, y);
  say(line);
  if (e->type == UIControl_Event_DragStarted) {
    scene->startX = x;
    scene->startY = y;
    UIControl_Control_getPosition(c, &scene->dragX, &scene->dragY);
  } else {
    UIControl_Control_setPosition(c, scene->dragX + x - scene->startX,
                                  scene->dragY + y - scene->startY);
  }
  return 1;
}

UIControl_Control *add(UIControl_Control *parent, const char *name, bool isPanel, uint32_t colour,
                       int x, int y, int w, int h) {
  UIControlContext *uc = scene->uc;
  UIControl_Control *c = nullptr;
  if (isPanel) {
    UIControl_Panel *p = nullptr;
    if (UIControl_Panel_create(uc, &p) != 0)
      return nullptr;
    c = (UIControl_Control *)p;
  } else {
    // A plain interactive control: the abstract level made concrete with the
    // unused type number 0.
    if (UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                        UIControl_Interactive_Internal_create,
                                        UIControl_Interactive_Internal_destroy, &c) != 0)
      return nullptr;
  }
  UIControl_Shape *s = nullptr;
  if (UIControl_Control_init(c, uc) != 0 || UIControl_Control_getShape(c, 1, &s) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  UIControl_Control_setFlags(c, UIControl_Flag_Snap, UIControl_Flag_Snap);
  UIControl_Shape_setBgColour(s, colour);
  UIControl_Control_setDimensions(c, w, h);
  UIControl_Control_setPosition(c, x, y);
  UIControl_EventTarget focus = {nullptr, 1, UIControl_Event_FocusGained | UIControl_Event_FocusLost,
                                 0, onFocus};
  UIControl_Control_setEventTarget(c, &focus, 1);
  if (isPanel)
    UIControl_Panel_setFocusMode((UIControl_Panel *)c, UIControl_FocusRule_Sequence);
  if (parent != nullptr && UIControl_Container_add(parent, c) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  scene->items.push_back(Item{name, c, colour});
  return c;
}

// Nested panels, proportional to the screen.
void build() {
  int W = scene->width, H = scene->height;
  UIControl_Control *top = add(nullptr, "root", true, 0x303030, 0, 0, W, H);
  if (top == nullptr)
    return;
  UIControl_Panel_setRoot((UIControl_Panel *)top);
  int pw = W / 2 - 24, ph = H - 48;
  UIControl_Control *left = add(top, "left", true, 0xE8E8E8, 16, 24, pw, ph);
  UIControl_Control *right = add(top, "right", true, 0xC8D8F0, W / 2 + 8, 24, pw, ph);
  add(left, "red", false, 0xC03030, 16, 16, pw / 3, ph / 4);
  add(left, "green", false, 0x30A030, 16 + pw / 4, 16 + ph / 6, pw / 3, ph / 4);
  add(left, "blue", false, 0x3040C0, pw / 5, ph / 3 + 8, pw / 3, ph / 4); // over green
  UIControl_Control *inner = add(right, "inner", true, 0xF0E0B0, 16, 16, pw - 32, ph / 2);
  add(inner, "purple", false, 0x9040B0, 12, 12, pw / 4, ph / 6);
  add(inner, "teal", false, 0x20A0A0, 24 + pw / 4, 12, pw / 4, ph / 6);
  UIControl_Control *orange = add(right, "orange", false, 0xE08020, 16, ph / 2 + 40, pw / 5, ph / 6);
  if (orange != nullptr) {
    UIControl_Interactive_setDragSupport(orange, UIControl_Drag_Self | UIControl_Drag_Horizontal);
    UIControl_EventTarget drag = {nullptr, 1,
                                  UIControl_Event_DragStarted | UIControl_Event_Dragged |
                                      UIControl_Event_DragEnded,
                                  0, onDrag};
    UIControl_Control_setEventTarget(orange, &drag, 1);
  }
  UIControl_Panel_show((UIControl_Panel *)top, 1);
}

void destroyScene() {
  for (size_t i = scene->items.size(); i-- > 0;)
    UIControl_Object_destroy(&scene->items[i].control->object);
  scene->items.clear();
  UIControlContext_finalise(scene->uc);
  scene->uc = nullptr;
  if (scene->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
    UnidispClient_destroy(scene->root);
  }
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->display = nullptr;
}

// A display of the screen's size, a control context over it and the scene.
bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  scene->width = W;
  scene->height = H;
  scene->pixels.assign((size_t)W * H, 0);
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                            scene, 0, &scene->display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &scene->constructor) != 0 ||
      UnidispClientDisplay_create(ctx, scene->constructor, &scene->root) != 0 ||
      UnidispManager_displayAttach(scene->root, scene->display) != 1)
    return false;
  UIControlContext_Features features = {};
  features.dispEngInitialise = makeDispEng;
  features.panelAllowDragChildStart = allowChildDrag;
  if (UIControlContext_initialise(ctx, scene->root, &features, 0, &scene->uc) != 0)
    return false;
  build();
  return !scene->items.empty();
}

/* ---- routing ---- */

UIControl_Control *controlAt(int x, int y, const UIControl_UIEvent *event) {
  UIControlContext *uc = scene->uc;
  uc->hitTestEvent = event;
  uc->opaqueHit = 0;
  uc->claimedClient = nullptr;
  UnidispHitData *hits = nullptr;
  UIControl_Control *found = nullptr;
  if (UnidispManager_findAt(scene->root, x, y, &hits) == 0 && UnidispHitData_getCount(hits) > 0)
    found = UIControl_Control_unidispGetControl(UnidispHitData_getClient(hits, 0));
  UnidispHitData_destroy(hits);
  uc->hitTestEvent = nullptr;
  return found;
}

// Phase 2 from the target up until a control handles the event.
int deliver(UIControl_Control *c, const UIControl_UIEvent *e) {
  for (; c != nullptr; c = UIControl_Control_getParentControl(c))
    if (UIControl_Control_processUIEvent(c, e, 2))
      return 1;
  return 0;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = 0;
  if (scene != nullptr && scene->previousPointer != nullptr && scene->previousPointer != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)scene->previousPointer->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr)
      consumed = m->processUIEvent(scene->previousPointer, e);
  }
  if (scene == nullptr || scene->uc == nullptr)
    return consumed;
  int x = e->words[0], y = e->words[1], phase = e->words[2];
  if (phase == 0) {
    UIControl_UIEvent press = {UIControl_UIEvent_Pointer, 0, {1, x, y, 0}};
    UIControl_Control *c = controlAt(x, y, &press);
    scene->holder = c;
    if (c != nullptr) {
      trace("tap", c);
      UIControlContext_setFocus(scene->uc, c);
      deliver(c, &press);
      if (UIControl_Interactive_isDraggable(c)) {
        UIControl_UIEvent start = {UIControl_UIEvent_Pointer, 6, {1, x, y, 0}};
        if (UIControl_Control_processUIEvent(c, &start, 0))
          UIControlContext_setDragControl(scene->uc, c);
      }
    }
  } else if (scene->holder != nullptr) {
    UIControl_UIEvent ev = {UIControl_UIEvent_Pointer, phase == 1 ? 5 : 1, {1, x, y, 0}};
    UIControl_Control_processUIEvent(scene->holder, &ev, 0);
    if (phase != 1) {
      UIControlContext_setDragControl(scene->uc, nullptr);
      scene->holder = nullptr;
    }
  }
  present();
  return 1;
}

UIControl_Control *focused() {
  UIControl_Control *f = UIControlContext_getFocus(scene->uc);
  if (f != nullptr)
    UIControl_Object_destroy(&f->object); // the scene keeps it alive
  return f;
}

int onKey(IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = 0;
  if (scene != nullptr && scene->previousKey != nullptr && scene->previousKey != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)scene->previousKey->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr)
      consumed = m->processUIEvent(scene->previousKey, e);
  }
  if (scene == nullptr || scene->uc == nullptr || e->words[1] == 0)
    return consumed;
  int32_t key = UIControl_keyFromUIKey(e->words[0]);
  UIControl_Control *f = focused();
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: panels key %d\n", key);
  say(line);
  if (key == 'h' && f != nullptr) {
    trace("hide", f);
    UIControl_Control_setVisible(f, 0);
  } else if (key == 's') {
    for (const Item &i : scene->items)
      if (!UIControl_Control_getVisible(i.control)) {
        trace("show", i.control);
        UIControl_Control_setVisible(i.control, 1);
      }
  } else if (key == 'r' && f != nullptr) {
    trace("raise", f);
    UIControl_Control_updatePosition(f, 1, nullptr);
  } else {
    UIControl_UIEvent ev = {UIControl_UIEvent_Key, 0, {key, 0, 0, 0}};
    UIControl_Control_processUIEvent(scene->items[0].control, &ev, 2);
  }
  present();
  return 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr)
    return;
  destroyScene();
  if (scene->pointerSink != nullptr)
    IUnknownBaseClass_release(&scene->pointerSink->sink.base);
  if (scene->keySink != nullptr)
    IUnknownBaseClass_release(&scene->keySink->sink.base);
  delete scene;
  scene = nullptr;
}

// Called with the component lock held.
bool setUp(FileViewer_Runtime *rt) {
  scene = new Scene;
  scene->rt = rt;
  scene->ctx = rt->ctx;
  scene->previousPointer = rt->uiEvents->pointerHandler;
  scene->previousKey = rt->uiEvents->keyHandler;
  scene->pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
  scene->keySink = GalleryScreen_sink(rt, UIEvent_Key, onKey);
  scene->component = GalleryScreen_registerComponent(rt, GalleryPanelsID, tearDown);
  if (scene->component == nullptr) return false;
  return true;
}

} // namespace

// Nothing on the screen moves by itself: busy only until its scene is built.
bool Gallery_panelsBusy() { return scene == nullptr || scene->uc == nullptr; }

// Sets the screen up on the first call, builds the scene for the screen's
// size (again after a resize) and shows it.
void Gallery_drawPanels(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt))
    say("Gallery: panels set-up failed\n");
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (scene != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (scene->uc == nullptr || W != scene->width || H != scene->height) {
      if (scene->uc != nullptr)
        destroyScene();
      if (!buildScene(W, H))
        say("Gallery: panels scene failed\n");
    }
    if (scene->uc != nullptr)
      present();
  }
  Comp_unlock(ctx);
}
