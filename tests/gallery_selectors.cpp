// The UI gallery's "selectors" screen: a window built through the control
// manager with the selector panels and the canvas as interface objects: a
// one-column grid of 40 numbered buttons with a scrollbar beside it, a math
// path of seven coloured cells, a transition list of four pages with
// previous and next buttons, a list of six items with multiple selection, a
// slider with a thumb, and a canvas with a filled rectangle, a stroked path
// and a gradient. Settle animations take no time here, so a screenshot
// after "wait idle" shows where each selector came to rest.
//
// Reactions, drawn as colours: a selected list item turns green, the
// transition list shows the page of its highlight. Trace lines ("Gallery:
// selectors " and): "ready", "list <index> <code>", "page <index>", "value
// id=30 v=<value> reason=<reason>", "path <index>", "grid <index>".
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/fileviewer/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/event_classes.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/interfaces/elements.h"
#include "tests/gallery_screen.h"

void GallerySelectors_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GallerySelectorsID = 0x7E570010;
const int32_t One = 0x10000;

enum : uint32_t {
  WindowColour = 0x263238,
  CellColour = 0x455A64,
  ButtonColour = 0x1565C0,
  ItemColour = 0x546E7A,
  SelectedColour = 0x2E7D32,
  TrackColour = 0x37474F,
  ThumbColour = 0xFFB300,
  CanvasColour = 0xECEFF1
};
const uint32_t PathColours[7] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x1E88E5, 0x5E35B1, 0xD81B60};
const uint32_t PageColours[4] = {0x00897B, 0x8E24AA, 0xF4511E, 0x3949AB};

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  IControlBaseClass *window = nullptr, *grid = nullptr, *scrollbar = nullptr, *path = nullptr, *pages = nullptr,
                    *previous = nullptr, *next = nullptr, *list = nullptr, *slider = nullptr, *canvas = nullptr;
  std::vector<IControlBaseClass *> owned; // every other control made
  std::vector<IUnknownBaseClass *> clients;
  IUIEventHandlerClass *pointerSink = nullptr, *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  IComponentRegistrationEventClass *registrations = nullptr;
  GalleryScreen_Stroke stroke;
};
Scene *scene = nullptr;

void say(const char *line) { AlienDebug_output(line); }
void trace(const std::string &s) { say(("Gallery: selectors " + s + "\n").c_str()); }

/* ---- the display's host side ---- */

void *hostLock(void *) { return scene->pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

void present() {
  UnidispManager_commitUpdates(scene->root);
  GalleryScreen_present565(scene->rt, scene->pixels.data(), scene->width, scene->height, GalleryScreen_Shift);
}

/* ---- the controls' appearance ---- */

void colour(IControlBaseClass *c, uint32_t rgb) {
  IBackgroundClass *bg = IBackgroundClass_new(scene->ctx);
  if (bg == nullptr) return;
  bg->colour = rgb;
  IUnknown_release(IControlBase_methods(c)->setBackground(c, bg));
  IUnknown_release(bg);
}


/* ---- client event objects ---- */

uintptr_t onListSelection(IControlEventClass *, int32_t code, IUnknownBaseClass *child, int32_t index) {
  trace("list " + std::to_string(index) + " " + std::to_string(code));
  if (child != nullptr && (code == 1 || code == 2)) colour((IControlBaseClass *)child, code == 1 ? SelectedColour : ItemColour);
  return 0;
}
uintptr_t onPageChanged(IControlEventClass *, IUnknownBaseClass *, int32_t index) {
  trace("page " + std::to_string(index));
  return 0;
}
uintptr_t onPathChanged(IControlEventClass *, IUnknownBaseClass *, int32_t index) {
  trace("path " + std::to_string(index));
  return 0;
}
uintptr_t onGridChanged(IControlEventClass *, IUnknownBaseClass *, int32_t index) {
  trace("grid " + std::to_string(index));
  return 0;
}
uintptr_t onValue(IControlEventClass *, int32_t value, uintptr_t reason) {
  trace("value id=30 v=" + std::to_string(value) + " reason=" + std::to_string(reason));
  return 0;
}
uintptr_t onPrevious(IControlEventClass *) {
  ((const IControlTransitionList_Methods *)scene->pages->base.methodTable)->nudgeHighlight(scene->pages, -1);
  return 0;
}
uintptr_t onNext(IControlEventClass *) {
  ((const IControlTransitionList_Methods *)scene->pages->base.methodTable)->nudgeHighlight(scene->pages, 1);
  return 0;
}

typedef void *Slot;
void fillWith(void *t, int slot, Slot fn) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)t);
  ((Slot *)t)[slot] = fn;
}
void fillList(void *t) { fillWith(t, 19, (Slot)onListSelection); }
void fillPage(void *t) { fillWith(t, 16, (Slot)onPageChanged); }
void fillPath(void *t) { fillWith(t, 16, (Slot)onPathChanged); }
void fillGrid(void *t) { fillWith(t, 16, (Slot)onGridChanged); }
void fillValue(void *t) { fillWith(t, 15, (Slot)onValue); }
void fillPrevious(void *t) { fillWith(t, 11, (Slot)onPrevious); }
void fillNext(void *t) { fillWith(t, 11, (Slot)onNext); }

void listen(IControlBaseClass *control, InterfaceID id, IUnknown_FillFn fill, uint32_t high) {
  IUnknownBaseClass *c = IUnknownBaseClass_new(scene->ctx, sizeof(IUnknownBaseClass), id, 22, fill, nullptr);
  if (c == nullptr) return;
  IUnknown_release(IControlBase_methods(control)->registerEventHandler(control, 0, 0, high, c));
  scene->clients.push_back(c);
}

/* ---- building ---- */

IControlBaseClass *make(InterfaceID id, IControlBaseClass *parent, int x, int y, int w, int h, uint32_t rgb,
                        const char *text = nullptr, int32_t controlId = 0, bool keep = true) {
  IControlBaseClass *c = (IControlBaseClass *)IControlMgrClass_createControl(
      &scene->manager->base, (CtrlRunTimeContext *)nullptr, id, controlId, nullptr, x, y);
  if (c == nullptr) return nullptr;
  IUnknown_release(IControlBase_methods(c)->setDimensions(c, w, h));
  colour(c, rgb);
  if (text != nullptr) IUnknown_release(((const IControlButton_Methods *)c->base.methodTable)->setText(c, text));
  if (parent != nullptr)
    IUnknown_release(((const IControlPanel_Methods *)parent->base.methodTable)->addControl(parent, &c->base));
  if (keep) scene->owned.push_back(c);
  return c;
}

void drawCanvas(IControlBaseClass *canvas) {
  ICtx2D *c = (ICtx2D *)((const IControlCanvas_Methods *)canvas->base.methodTable)->getContext2D(canvas);
  if (c == nullptr) return;
  const IControlCanvasContext2D_Methods *m = (const IControlCanvasContext2D_Methods *)c->base.methodTable;
  IStyle *style = IControlCanvasStyleClass_create(scene->ctx, nullptr);
  const IControlCanvasStyle_Methods *s = style != nullptr ? (const IControlCanvasStyle_Methods *)style->base.methodTable : nullptr;
  if (s != nullptr) {
    // A red rectangle, top left.
    IUnknown_release(s->createFromColour(style, 0xE53935));
    IUnknown_release(m->setFillStyle(c, style));
    IUnknown_release(m->fillRect(c, 20 * One, 20 * One, 120 * One, 80 * One));
    // A blue zigzag, 6 px wide.
    IUnknown_release(s->createFromColour(style, 0x1E88E5));
    IUnknown_release(m->setStrokeStyle(c, style));
    IUnknown_release(m->setLineWidth(c, 6 * One));
    IUnknown_release(m->beginPath(c));
    IUnknown_release(m->moveTo(c, 20 * One, 150 * One));
    IUnknown_release(m->lineTo(c, 90 * One, 120 * One));
    IUnknown_release(m->lineTo(c, 160 * One, 180 * One));
    IUnknown_release(m->lineTo(c, 260 * One, 130 * One));
    IUnknown_release(m->stroke(c));
    // A green-to-yellow gradient band at the bottom.
    IUnknown_release(s->createLinearGradient(style, 20 * One, 0, 280 * One, 0));
    IUnknown_release(s->addColourStop(style, 0, 0x43A047FF));
    IUnknown_release(s->addColourStop(style, One, 0xFDD835FF));
    IUnknown_release(m->setFillStyle(c, style));
    IUnknown_release(m->fillRect(c, 20 * One, 210 * One, 260 * One, 70 * One));
    IUnknown_release(&style->base);
  }
  IUnknown_release(&c->base);
}

void destroyScene() {
  for (size_t i = scene->owned.size(); i-- > 0;) IUnknown_release(scene->owned[i]);
  scene->owned.clear();
  IUnknown_release(scene->window);
  scene->window = nullptr;
  for (IUnknownBaseClass *c : scene->clients) IUnknown_release(c);
  scene->clients.clear();
  if (scene->manager != nullptr) {
    ComponentManager_unregisterComponent(scene->rt->manager, &scene->manager->base);
    IUnknown_release(scene->manager);
    scene->manager = nullptr;
  }
  if (scene->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
    UnidispClient_destroy(scene->root);
  }
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->display = nullptr;
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  scene->width = W;
  scene->height = H;
  scene->pixels.assign((size_t)W * H, 0);
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, scene, 0,
                            &scene->display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &scene->constructor) != 0 ||
      UnidispClientDisplay_create(ctx, scene->constructor, &scene->root) != 0 ||
      UnidispManager_displayAttach(scene->root, scene->display) != 1)
    return false;
  if (ControlManager_create(ctx, scene->root, 0, &scene->manager) != 0) return false;
  IErrorClass *e = ComponentManager_registerComponent(scene->rt->manager, &scene->manager->base);
  if (e != nullptr) {
    IUnknown_release(e);
    return false;
  }
  scene->window = make(IControlWindowClass_ID, nullptr, 0, 0, W, H, WindowColour, nullptr, 0, false);
  if (scene->window == nullptr) return false;
  IControlBaseClass *win = scene->window;
  // Landscape: pages and canvas on the right; portrait: below the slider.
  bool portrait = W < H;
  int pagesX = portrait ? 300 : 670, pagesY = portrait ? 460 : 20;
  int canvasX = portrait ? 300 : 700, canvasY = portrait ? 720 : 360;

  // The grid: one column of 40 numbered cells, a scrollbar beside it.
  scene->grid = make(IControlGridClass_ID, win, 20, 20, 200, 300, WindowColour);
  scene->scrollbar = make(IControlScrollbarClass_ID, win, 224, 20, 16, 300, TrackColour);
  if (scene->grid == nullptr || scene->scrollbar == nullptr) return false;
  const IControlGrid_Methods *g = (const IControlGrid_Methods *)scene->grid->base.methodTable;
  g->setColumnCount(scene->grid, 1);
  g->setRowCount(scene->grid, 40);
  g->setCellSize(scene->grid, 200, 40);
  for (int i = 0; i < 40; i++) {
    std::string text = std::to_string(i + 1);
    make(IControlButtonClass_ID, scene->grid, 0, 0, 196, 36, i % 2 ? CellColour : TrackColour, text.c_str());
  }
  // Child 0 is the track, child 1 the thumb.
  make(IControlPanelClass_ID, scene->scrollbar, 0, 0, 16, 300, TrackColour);
  make(IControlButtonClass_ID, scene->scrollbar, 0, 0, 16, 40, ThumbColour, nullptr, 1);
  IUnknown_release(g->attachSlider(scene->grid, &scene->scrollbar->base));
  listen(scene->grid, IControlSelector2dEventClass_ID, fillGrid, 0x800);

  // The math path: seven coloured cells.
  scene->path = make(IControlMathPathClass_ID, win, 270, 20, 360, 220, WindowColour);
  if (scene->path == nullptr) return false;
  const IControlMathPath_Methods *mp = (const IControlMathPath_Methods *)scene->path->base.methodTable;
  IUnknown_release(mp->setSettleAnimationDuration(scene->path, 0));
  for (int i = 0; i < 7; i++) make(IControlPanelClass_ID, scene->path, 0, 0, 60, 60, PathColours[i]);
  listen(scene->path, IControlSelectorEventClass_ID, fillPath, 0x800);

  // The transition list: four pages, previous and next below.
  scene->pages = make(IControlTransitionListClass_ID, win, pagesX, pagesY, 300, 200, WindowColour);
  if (scene->pages == nullptr) return false;
  const IControlTransitionList_Methods *tl = (const IControlTransitionList_Methods *)scene->pages->base.methodTable;
  IUnknown_release(tl->setSettleAnimationDuration(scene->pages, 0));
  for (int i = 0; i < 4; i++) make(IControlPanelClass_ID, scene->pages, 0, 0, 300, 200, PageColours[i]);
  listen(scene->pages, IControlSelectorEventClass_ID, fillPage, 0x800);
  scene->previous = make(IControlButtonClass_ID, win, pagesX, pagesY + 205, 140, 50, ButtonColour, "Previous");
  scene->next = make(IControlButtonClass_ID, win, pagesX + 160, pagesY + 205, 140, 50, ButtonColour, "Next");
  if (scene->previous == nullptr || scene->next == nullptr) return false;
  listen(scene->previous, 0x1050001, fillPrevious, 0x1);
  listen(scene->next, 0x1050001, fillNext, 0x1);

  // The list: six items, several may be selected.
  scene->list = make(IControlListClass_ID, win, 20, 360, 220, 300, WindowColour);
  if (scene->list == nullptr) return false;
  const IControlList_Methods *l = (const IControlList_Methods *)scene->list->base.methodTable;
  IUnknown_release(l->setSelectionMode(scene->list, 1));
  for (int i = 0; i < 6; i++) make(IControlPanelClass_ID, scene->list, 0, 0, 216, 46, ItemColour);
  IUnknown_release(l->panel.update(scene->list));
  listen(scene->list, 0x10F0010, fillList, 0x20000);

  // The slider: a horizontal track with a thumb.
  scene->slider = make(IControlSliderClass_ID, win, 270, 400, 400, 40, TrackColour);
  if (scene->slider == nullptr) return false;
  const IControlSliderBase_Methods *sb = (const IControlSliderBase_Methods *)scene->slider->base.methodTable;
  IUnknown_release(sb->setMax(scene->slider, 100));
  make(IControlPanelClass_ID, scene->slider, 0, 0, 400, 40, TrackColour);
  make(IControlButtonClass_ID, scene->slider, 0, 0, 40, 40, ThumbColour, nullptr, 1);
  IUnknown_release(sb->addPoint(scene->slider, 0, One / 2));
  IUnknown_release(sb->addPoint(scene->slider, One, One / 2));
  listen(scene->slider, IControlSliderBaseEventClass_ID, fillValue, 0x40000);

  // The canvas.
  scene->canvas = make(IControlCanvasClass_ID, win, canvasX, canvasY, 300, 300, CanvasColour);
  if (scene->canvas == nullptr) return false;
  drawCanvas(scene->canvas);

  IUnknown_release(((const IControlPanel_Methods *)win->base.methodTable)->show(win));
  // Set once shown, so the thumb is placed where the value puts it.
  IUnknown_release(sb->setValue(scene->slider, 25));
  trace("ready");
  return true;
}

/* ---- input ---- */

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  int consumed = GalleryScreen_routePointer(scene->manager, sink, scene->previousPointer, &scene->stroke, e,
                                            [] { trace("drag start"); });
  if (scene->manager == nullptr) return consumed;
  present();
  return consumed != 0 ? consumed : 1;
}

/* ---- the component that takes the screen down ---- */

// The control manager holds the component manager, which holds it: the
// scene goes when the runtime takes the UI-event component down, before
// the component manager itself.
void onRegister(IComponentRegistrationEventClass *, IUnknownBaseClass *component, int registered) {
  if (scene == nullptr || registered || IComponent_getID(component) != IUIEventComponentClass_ID) return;
  if (scene->pointerSink != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(scene->rt->uiEvents, 0, scene->pointerSink));
    IUnknownBaseClass_release(&scene->pointerSink->sink.base);
    scene->pointerSink = nullptr;
  }
  destroyScene();
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  if (scene->pointerSink != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(scene->rt->uiEvents, 0, scene->pointerSink));
    IUnknownBaseClass_release(&scene->pointerSink->sink.base);
  }
  destroyScene();
  if (scene->registrations != nullptr) {
    IUnknown_release(ComponentManager_registerForEvents(scene->rt->manager, &scene->registrations->sink.base, 0));
    IUnknownBaseClass_release(&scene->registrations->sink.base);
  }
  delete scene;
  scene = nullptr;
}

bool setUp(FileViewer_Runtime *rt) {
  scene = new Scene;
  scene->rt = rt;
  scene->ctx = rt->ctx;
  scene->component = GalleryScreen_registerComponent(rt, GallerySelectorsID, tearDown);
  if (scene->component == nullptr) return false;
  scene->registrations = IComponentRegistrationEventClass_create(rt->ctx, GallerySelectorsID, scene->component);
  if (scene->registrations == nullptr) return false;
  ((IComponentRegistration_Methods *)scene->registrations->sink.base.methodTable)->onComponentRegister = onRegister;
  IUnknown_release(ComponentManager_registerForEvents(rt->manager, &scene->registrations->sink.base, 1));
  return true;
}

} // namespace

// Draws the selectors screen: sets it up on the first call, rebuilds it for
// a new screen size, and copies the picture to the host.
void GallerySelectors_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt)) say("Gallery: selectors set-up failed\n");
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (scene != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (scene->manager == nullptr || W != scene->width || H != scene->height) {
      if (scene->pointerSink != nullptr) {
        IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, 0, scene->pointerSink));
        IUnknownBaseClass_release(&scene->pointerSink->sink.base);
        scene->pointerSink = nullptr;
      }
      if (scene->manager != nullptr) destroyScene();
      if (!buildScene(W, H)) say("Gallery: selectors scene failed\n");
      // The screen's sink comes after the manager's and passes events on.
      scene->previousPointer = rt->uiEvents->pointerHandler;
      scene->pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
    }
    if (scene->manager != nullptr) present();
  }
  Comp_unlock(ctx);
}
