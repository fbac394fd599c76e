// The UI gallery's "selectors" screen: the selectors and the slider driven
// through their UE2 handles. An application of the runtime's client makes
// the controls through the control manager (filed with the runtime's
// component manager, over a display manager drawing a 5-6-5 picture of the
// host's screen) and puts them into a window of the screen's size:
//   a grid (20,20, 200×300) of one column of 40 numbered labels, 40 px
//     rows, with a scrollbar slider attached beside it (224,20, 16×300;
//     child 0 the track, child 1 the thumb);
//   a math path (270,20, 360×220) of seven numbered cells, path type 2,
//     display range (-2, 2): five cells shown;
//   a transition list (670,20 landscape, 300,460 portrait; 300×200) of four
//     pages with "Previous" and "Next" buttons below it;
//   a slider (270,400, 400×40, 0 to 100, step 5, value 25) with a track and
//     a thumb button (control ID 1) between two profile points at its
//     middle line;
//   a list of six items (20,360) and a canvas (700,360 or 300,720), which
//     have no typed handles and are made through the control manager.
// The settle animations take no time, so a screenshot after "wait idle"
// shows where each selector came to rest; KELDA_GALLERY_SELECTORS_SETTLE
// gives the math path and the list that many milliseconds instead, and
// KELDA_GALLERY_SELECTORS_WRAP=0 stops the transition list wrapping.
//
// Every handler writes a trace line ("Gallery: selectors " and):
//   ready range=R thumb=T      built; the grid's vertical scroll range and
//                              the scrollbar thumb's height at the start
//   grid select|highlighted I, grid select2d|highlighted2d C,R,
//   grid range F L N, grid scroll S, grid scroll2d S A B C D
//   path select|highlighted I, path range F L N, path scroll S
//   page I (the list's highlight), pages scroll S, pages range F L N
//   button previous|next        the buttons, which nudge the list
//   value v=V phase=P           the slider
//   list I CODE                 the list's selection
// Keys go to the slider (the cursor keys in the controls' numbering).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ui_event_kelda.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_slider.h"
#include "ui/ue2/animation/ue2_transitionlist.h"
#include "tests/gallery_screen.h"

void GallerySelectors_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GallerySelectorsID = 0x7E570010;
const char *const Name = "selectors";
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

struct Scene : GalleryScreen_UE2 {
  UE2Grid *grid = nullptr;
  UE2Slider *scrollbar = nullptr, *slider = nullptr;
  UE2MathPath *path = nullptr;
  UE2TransitionList *pages = nullptr;
  std::vector<UE2Control *> handles;         // every other handle made
  std::vector<IControlBaseClass *> objects;  // the list, its items and the canvas
  std::vector<IUnknownBaseClass *> clients;  // the list's client object
};
Scene *scene = nullptr;

void trace(const std::string &s) { GalleryScreen_say(Name, s); }
std::string N(int64_t v) { return std::to_string(v); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

int envNumber(const char *name, int fallback) {
  const char *v = getenv(name);
  return v != nullptr && *v != '\0' ? atoi(v) : fallback;
}

// After a handler changed something: the picture to the host.
void shown() {
  if (scene != nullptr) GalleryScreen_shown(scene);
}

/* ---- the slider's range ---- */

void setSlider(UE2Slider *s, int32_t min, int32_t max, int32_t step) {
  ok(UE2Slider_setMin(s, min), "setMin");
  ok(UE2Slider_setMax(s, max), "setMax");
  ok(UE2Slider_setStep(s, step), "setStep");
}

/* ---- handlers (UE2 event thread) ---- */

std::string itemName(uintptr_t item) {
  int32_t id = 0;
  if (item == 0 || UE2Control_getID((UE2Control *)item, &id) != nullptr) return "none";
  return "id=" + N(id);
}
void onGridSelect(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *) { trace("grid select " + N((int32_t)index)); }
void onGridHighlighted(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *) {
  trace("grid highlighted " + N((int32_t)index));
}
void onGridSelect2d(uintptr_t, uintptr_t, uintptr_t item, uintptr_t column, uintptr_t row, void *) {
  trace("grid select2d " + N((int32_t)column) + "," + N((int32_t)row) + " " + itemName(item));
}
void onGridHighlighted2d(uintptr_t, uintptr_t, uintptr_t item, uintptr_t column, uintptr_t row, void *) {
  trace("grid highlighted2d " + N((int32_t)column) + "," + N((int32_t)row) + " " + itemName(item));
}
void onRange(uintptr_t, uintptr_t, uintptr_t first, uintptr_t last, uintptr_t count, void *what) {
  trace(std::string((const char *)what) + " range " + N((int32_t)first) + " " + N((int32_t)last) + " " +
        N((int32_t)count));
}
void onScroll(uintptr_t, uintptr_t, uintptr_t code, void *what) {
  trace(std::string((const char *)what) + " scroll " + N((int32_t)code));
  shown();
}
void onGridScroll2d(uintptr_t, uintptr_t, uintptr_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                    void *) {
  trace("grid scroll2d " + N((int32_t)code) + " " + N((int32_t)a) + " " + N((int32_t)b) + " " + N((int32_t)c) + " " +
        N((int32_t)d));
}
void onPathSelect(uintptr_t, uintptr_t, uintptr_t item, uintptr_t index, void *) {
  trace("path select " + N((int32_t)index) + " " + itemName(item));
}
void onPathHighlighted(uintptr_t, uintptr_t, uintptr_t item, uintptr_t index, void *) {
  trace("path highlighted " + N((int32_t)index) + " " + itemName(item));
}
void onPage(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *) {
  trace("page " + N((int32_t)index));
  shown();
}
void onPrevious(uintptr_t, uintptr_t, void *) {
  trace("button previous");
  if (scene != nullptr) ok(UE2TransitionList_nudgeHighlight(scene->pages, -1), "nudgeHighlight");
  shown();
}
void onNext(uintptr_t, uintptr_t, void *) {
  trace("button next");
  if (scene != nullptr) ok(UE2TransitionList_nudgeHighlight(scene->pages, 1), "nudgeHighlight");
  shown();
}
void onValue(uintptr_t, uintptr_t, uintptr_t value, uintptr_t phase, void *) {
  trace("value v=" + N((int32_t)value) + " phase=" + N((int32_t)phase));
  shown();
}

// The application goes with the client: its handles go first.
void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_applicationGone(scene, destroyScene);
}

/* ---- the list and the canvas, through the control manager ---- */

void colourObject(IControlBaseClass *c, uint32_t rgb) {
  IBackgroundClass *bg = IBackgroundClass_new(scene->ctx);
  if (bg == nullptr) return;
  bg->colour = rgb;
  IUnknown_release(IControlBase_methods(c)->setBackground(c, bg));
  IUnknown_release(bg);
}

uintptr_t onListSelection(IControlEventClass *, int32_t code, IUnknownBaseClass *child, int32_t index) {
  trace("list " + N(index) + " " + N(code));
  if (child != nullptr && (code == 1 || code == 2))
    colourObject((IControlBaseClass *)child, code == 1 ? SelectedColour : ItemColour);
  return 0;
}
void fillList(void *t) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)t);
  ((void **)t)[19] = (void *)onListSelection;
}

IControlBaseClass *makeObject(InterfaceID id, IControlBaseClass *parent, int x, int y, int w, int h, uint32_t rgb) {
  IControlBaseClass *c = (IControlBaseClass *)IControlMgrClass_createControl(
      &scene->manager->base, (CtrlRunTimeContext *)nullptr, id, 0, nullptr, x, y);
  if (c == nullptr) return nullptr;
  IUnknown_release(IControlBase_methods(c)->setDimensions(c, w, h));
  colourObject(c, rgb);
  if (parent != nullptr)
    IUnknown_release(((const IControlPanel_Methods *)parent->base.methodTable)->addControl(parent, &c->base));
  scene->objects.push_back(c);
  return c;
}

void drawCanvas(IControlBaseClass *canvas) {
  ICtx2D *c = (ICtx2D *)((const IControlCanvas_Methods *)canvas->base.methodTable)->getContext2D(canvas);
  if (c == nullptr) return;
  const IControlCanvasContext2D_Methods *m = (const IControlCanvasContext2D_Methods *)c->base.methodTable;
  IStyle *style = IControlCanvasStyleClass_create(scene->ctx, nullptr);
  const IControlCanvasStyle_Methods *s =
      style != nullptr ? (const IControlCanvasStyle_Methods *)style->base.methodTable : nullptr;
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

/* ---- building ---- */

void colour(UE2Control *h, uint32_t rgb) {
  ok(UE2Control_setBackgroundProperties(h, 1, (int)rgb, 2, 255, 0), "background");
}

// A label, button or panel handle, sized, coloured and labelled, put into
// the container.
enum Kind { Label, Button, Panel };
UE2Control *make(Kind kind, int32_t controlId, int x, int y, int w, int h, uint32_t rgb, const char *text,
                 UE2Panel *into) {
  UE2Control *c = nullptr;
  UE2Application *app = scene->app;
  UE2Error *made = kind == Label    ? UE2Label_create(app, nullptr, controlId, x, y, (UE2Label **)&c)
                   : kind == Button ? UE2Button_create(app, nullptr, controlId, x, y, (UE2Button **)&c)
                                    : UE2Panel_create(app, nullptr, controlId, x, y, (UE2Panel **)&c);
  if (!ok(made, "create")) return nullptr;
  scene->handles.push_back(c);
  ok(UE2Control_setDimensions(c, w, h), "setDimensions");
  colour(c, rgb);
  if (text != nullptr)
    ok(kind == Label ? UE2Label_setText((UE2Label *)c, text) : UE2Button_setText((UE2Button *)c, text), "setText");
  ok(UE2Panel_addControl(into, c), "addControl");
  return c;
}

// The handles, and the manager's filing: called when the application goes
// (before the client) or with the screen.
void destroyScene() {
  for (size_t i = scene->objects.size(); i-- > 0;) IUnknown_release(scene->objects[i]);
  scene->objects.clear();
  for (IUnknownBaseClass *c : scene->clients) IUnknown_release(c);
  scene->clients.clear();
  for (size_t i = scene->handles.size(); i-- > 0;) UE2Control_destroy(scene->handles[i]);
  scene->handles.clear();
  for (UE2Control **h : {(UE2Control **)&scene->grid, (UE2Control **)&scene->scrollbar, (UE2Control **)&scene->path,
                         (UE2Control **)&scene->pages, (UE2Control **)&scene->slider}) {
    UE2Control_destroy(*h);
    *h = nullptr;
  }
  GalleryScreen_closeScene(scene);
}

bool buildGrid(UE2Panel *win) {
  UE2Grid *g = nullptr;
  if (!ok(UE2Grid_create(scene->app, nullptr, 10, 20, 20, &g), "grid")) return false;
  scene->grid = g;
  ok(UE2Grid_setDimensions(g, 200, 300), "setDimensions");
  colour((UE2Control *)g, WindowColour);
  ok(UE2Panel_addControl(win, (UE2Control *)g), "addControl");
  // Counts, cell size and clipping in one batch.
  ok(UE2Grid_beginPropertyCache(g), "beginPropertyCache");
  ok(UE2Grid_setColumnCount(g, 1), "setColumnCount");
  ok(UE2Grid_setRowCount(g, 40), "setRowCount");
  ok(UE2Grid_setCellSize(g, 200, 40), "setCellSize");
  ok(UE2Grid_setClipping(g, 1), "setClipping");
  ok(UE2Grid_endPropertyCache(g), "endPropertyCache");
  for (int i = 0; i < 40; i++) {
    std::string text = N(i + 1);
    if (make(Label, 100 + i, 0, 0, 196, 36, i % 2 ? CellColour : TrackColour, text.c_str(), &g->panel) == nullptr)
      return false;
  }
  // The scrollbar: child 0 the track, child 1 the thumb.
  UE2Slider *s = nullptr;
  if (!ok(UE2Slider_create(scene->app, nullptr, 11, 224, 20, &s), "scrollbar")) return false;
  scene->scrollbar = s;
  ok(UE2Slider_setDimensions(s, 16, 300), "setDimensions");
  ok(UE2Panel_addControl(win, (UE2Control *)s), "addControl");
  if (make(Panel, 0, 0, 0, 16, 300, TrackColour, nullptr, &s->panel) == nullptr ||
      make(Button, 1, 0, 0, 16, 40, ThumbColour, nullptr, &s->panel) == nullptr)
    return false;
  ok(UE2Grid_attachSlider(g, s), "attachSlider");
  ok(UE2Grid_setOnSelectHandler(g, onGridSelect, nullptr), "grid select handler");
  ok(UE2Grid_setOnHighlightedHandler(g, onGridHighlighted, nullptr), "grid highlighted handler");
  ok(UE2Grid_setOnSelect2dHandler(g, onGridSelect2d, nullptr), "grid select2d handler");
  ok(UE2Grid_setOnHighlighted2dHandler(g, onGridHighlighted2d, nullptr), "grid highlighted2d handler");
  ok(UE2Grid_setOnVisibleRangeChangeHandler(g, onRange, (void *)"grid"), "grid range handler");
  ok(UE2Grid_setOnScrollHandler(g, onScroll, (void *)"grid"), "grid scroll handler");
  ok(UE2Grid_setOnScroll2dHandler(g, onGridScroll2d, nullptr), "grid scroll2d handler");
  return true;
}

bool buildPath(UE2Panel *win, int settle) {
  UE2MathPath *p = nullptr;
  if (!ok(UE2MathPath_create(scene->app, nullptr, 12, 270, 20, &p), "path")) return false;
  scene->path = p;
  ok(UE2MathPath_setDimensions(p, 360, 220), "setDimensions");
  colour((UE2Control *)p, WindowColour);
  ok(UE2Panel_addControl(win, (UE2Control *)p), "addControl");
  ok(UE2MathPath_setType(p, 2), "setType");
  ok(UE2MathPath_setDisplayRange(p, -2, 2), "setDisplayRange");
  ok(UE2MathPath_setSettleAnimationDuration(p, settle), "setSettleAnimationDuration");
  for (int i = 0; i < 7; i++) {
    std::string text = N(i + 1);
    if (make(Label, 200 + i, 0, 0, 60, 60, PathColours[i], text.c_str(), &p->panel) == nullptr) return false;
  }
  ok(UE2MathPath_setOnSelectHandler(p, onPathSelect, nullptr), "path select handler");
  ok(UE2MathPath_setOnHighlightedHandler(p, onPathHighlighted, nullptr), "path highlighted handler");
  ok(UE2MathPath_setOnVisibleRangeChangeHandler(p, onRange, (void *)"path"), "path range handler");
  ok(UE2MathPath_setOnScrollHandler(p, onScroll, (void *)"path"), "path scroll handler");
  return true;
}

bool buildPages(UE2Panel *win, int x, int y, int settle) {
  UE2TransitionList *l = nullptr;
  if (!ok(UE2TransitionList_create(scene->app, nullptr, 13, x, y, &l), "pages")) return false;
  scene->pages = l;
  ok(UE2TransitionList_setDimensions(l, 300, 200), "setDimensions");
  colour((UE2Control *)l, WindowColour);
  ok(UE2Panel_addControl(win, (UE2Control *)l), "addControl");
  ok(UE2TransitionList_setSettleAnimationDuration(l, settle), "setSettleAnimationDuration");
  ok(UE2TransitionList_setWrapping(l, envNumber("KELDA_GALLERY_SELECTORS_WRAP", 1)), "setWrapping");
  for (int i = 0; i < 4; i++) {
    std::string text = "Page " + N(i + 1);
    if (make(Label, 300 + i, 0, 0, 300, 200, PageColours[i], text.c_str(), &l->panel) == nullptr) return false;
  }
  ok(UE2TransitionList_setOnHighlightedHandler(l, onPage, nullptr), "page handler");
  ok(UE2TransitionList_setOnScrollHandler(l, onScroll, (void *)"pages"), "pages scroll handler");
  ok(UE2TransitionList_setOnVisibleRangeChangeHandler(l, onRange, (void *)"pages"), "pages range handler");
  UE2Control *previous = make(Button, 14, x, y + 205, 140, 50, ButtonColour, "Previous", &scene->window->panel);
  UE2Control *next = make(Button, 15, x + 160, y + 205, 140, 50, ButtonColour, "Next", &scene->window->panel);
  if (previous == nullptr || next == nullptr) return false;
  ok(UE2Button_setOnSelectHandler((UE2Button *)previous, onPrevious, nullptr), "previous handler");
  ok(UE2Button_setOnSelectHandler((UE2Button *)next, onNext, nullptr), "next handler");
  return true;
}

bool buildSlider(UE2Panel *win) {
  UE2Slider *s = nullptr;
  if (!ok(UE2Slider_create(scene->app, nullptr, 30, 270, 400, &s), "slider")) return false;
  scene->slider = s;
  ok(UE2Slider_setDimensions(s, 400, 40), "setDimensions");
  ok(UE2Panel_addControl(win, (UE2Control *)s), "addControl");
  setSlider(s, 0, 100, 5);
  if (make(Panel, 0, 0, 0, 400, 40, TrackColour, nullptr, &s->panel) == nullptr ||
      make(Button, 1, 0, 0, 40, 40, ThumbColour, nullptr, &s->panel) == nullptr)
    return false;
  ok(UE2Slider_addPoint(s, 0, One / 2), "addPoint");
  ok(UE2Slider_addPoint(s, One, One / 2), "addPoint");
  ok(UE2Slider_setOnValueChangedHandler(s, onValue, nullptr), "value handler");
  return true;
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  if (!GalleryScreen_openDisplay(scene, W, H) ||
      !GalleryScreen_openApplication(scene, "selectors gallery", 0x56, onDestroy) || !GalleryScreen_openWindow(scene, 2))
    return false;
  UE2Window *w = scene->window;
  UE2Panel *win = &w->panel;
  ok(UE2Window_setBorder(w, nullptr), "window border");
  ok(UE2Application_setMainWindow(scene->app, w), "main window");
  if (make(Panel, 1, 0, 0, W, H, WindowColour, nullptr, win) == nullptr) return false;
  // Landscape: pages and canvas on the right; portrait: below the slider.
  bool portrait = W < H;
  int pagesX = portrait ? 300 : 670, pagesY = portrait ? 460 : 20;
  int canvasX = portrait ? 300 : 700, canvasY = portrait ? 720 : 360;
  int settle = envNumber("KELDA_GALLERY_SELECTORS_SETTLE", 0);
  if (!buildGrid(win) || !buildPath(win, settle) || !buildPages(win, pagesX, pagesY, settle) || !buildSlider(win))
    return false;

  // The list and the canvas have no typed handles: the window's object
  // takes them after the typed children.
  IControlBaseClass *wo = (IControlBaseClass *)UE2Window_getInterface(w);
  IControlBaseClass *list = makeObject(IControlListClass_ID, wo, 20, 360, 220, 300, WindowColour);
  if (list == nullptr) return false;
  const IControlList_Methods *l = (const IControlList_Methods *)list->base.methodTable;
  IUnknown_release(l->setSelectionMode(list, 1));
  for (int i = 0; i < 6; i++)
    if (makeObject(IControlPanelClass_ID, list, 0, 0, 216, 46, ItemColour) == nullptr) return false;
  IUnknown_release(l->panel.update(list));
  IUnknownBaseClass *client = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F0010, 22, fillList, nullptr);
  if (client != nullptr) {
    IUnknown_release(IControlBase_methods(list)->registerEventHandler(list, 0, 0, 0x20000, client));
    scene->clients.push_back(client);
  }
  IControlBaseClass *canvas = makeObject(IControlCanvasClass_ID, wo, canvasX, canvasY, 300, 300, CanvasColour);
  if (canvas == nullptr) return false;
  drawCanvas(canvas);

  ok(UE2Window_show(w), "show");
  // Set once shown, so that the thumb stands where the value puts it.
  ok(UE2Slider_setValue(scene->slider, 25), "setValue");
  ok(UE2Slider_setFocus(scene->slider), "focus");
  int32_t range = 0, thumb = 0, x = 0, y = 0, width = 0;
  ok(UE2Grid_update(scene->grid), "update");
  ok(UE2Grid_getScrollDetails(scene->grid, nullptr, &x, &range, &y), "getScrollDetails");
  UE2Control *thumbHandle = nullptr;
  if (ok(UE2Slider_getControlByIndex(scene->scrollbar, 1, &thumbHandle), "thumb") && thumbHandle != nullptr) {
    ok(UE2Control_getDimensions(thumbHandle, &width, &thumb), "thumb dimensions");
    UE2Control_destroy(thumbHandle);
  }
  trace("ready range=" + N(range) + " thumb=" + N(thumb));
  return true;
}

/* ---- input ---- */

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  return GalleryScreen_pointer(scene, sink, e);
}

// Keys go to the slider, the cursor keys in the controls' numbering (as
// the product's input layer hands them on).
int onKeyEvent(IUIEventHandlerClass *, const UIEvent *e) {
  if (scene == nullptr || scene->slider == nullptr) return 0;
  UIEvent key = *e;
  if (key.words[0] >= UIKey_Up && key.words[0] <= UIKey_Right) key.words[0] += (int)UIKey_CtlUp - (int)UIKey_Up;
  int taken = IControlBase_processUIEvent(UE2Slider_getInterface(scene->slider), &key);
  GalleryScreen_present(scene);
  return taken != 0 ? taken : 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  GalleryScreen_dropSinks(scene);
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

} // namespace

// Draws the screen: sets it up on the first call and copies the picture to
// the host. Built once: the application keeps the control manager it made
// its controls with, so a new screen size keeps the first scene.
void GallerySelectors_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GallerySelectorsID, tearDown)) trace("set-up failed");
  }
  GalleryScreen_show(scene, buildScene, onPointer, onKeyEvent);
  Comp_unlock(ctx);
}
