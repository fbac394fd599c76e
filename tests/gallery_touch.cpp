// The UI gallery's "touch" screen: five test panels driven by the touch
// controllers. Top row: a grid of twelve boxes in 100-pixel cells (3
// columns, 4 rows, free scrolling, the highlighted cell drawn yellow), a
// math path (a ring of six boxes seen edge-on) and a carousel of eight
// boxes (a 3-D math path, drawn by a simple perspective of the corners of
// each box). Bottom row: a transition list of four pages the size of its
// panel, and a pad for gestures, where a stroke is drawn and recognised.
//
// A test-only routing stands in for the control manager: a touch going
// down picks the panel under it and every move and the touch up of that
// stroke go to the panel's controller in panel coordinates, timed by the
// Conductor's clock; a stroke on the pad goes to a gesture manager.
//
// Trace lines: "Gallery: touch down <panel>"; "Gallery: touch release grid
// <x> <y>" when the finger leaves the grid and "Gallery: touch rest grid
// <highlighted index> <x> <y>" when it comes to rest, x and y its scroll
// offset from the start of the scroll range at rest (negative: pulled into
// the elastic margin before it); "Gallery: touch rest <panel>
// <highlight>" when a one-dimensional controller comes to rest;
// "Gallery: touch gesture <id> <score>" (or "none") at the end of a stroke
// on the pad. The panels are "grid", "path", "carousel", "list" and "pad".
//
// A redraw answers the event script's "wait idle" once no controller
// moves (a held drag counts as at rest once it is shown). With
// KELDA_GALLERY_TOUCH_EDGES=n0,n1,... the k-th "wait idle" (k from 0) is
// answered idle only once nk touches have gone down or up in all, so that
// a redraw the engine takes ahead of a queued touch cannot end a wait meant
// for that touch's motion.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/conductor.h"
#include "ui/animation/interaction/ravivur_grid.h"
#include "ui/animation/interaction/ravivur_mathpath.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/gesture_manager.h"
#include "ui/model/tests/layout_test_container.h"
#include "ui/model/ui_model_slot.h"

void Gallery_drawTouch(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryTouchID = 0x7E570004;
const int Margin = 12;
const uint32_t Ground = 0x303030, PanelColour = 0xE8E8E8, PadColour = 0xD0E0D0,
               HighlightColour = 0xFFE040, InkColour = 0x202020;
const uint32_t GridColours[12] = {0xC03030, 0x30A030, 0x3040C0, 0x9040B0, 0x20A0A0, 0xE08020,
                                  0x804020, 0x607080, 0xC04080, 0x408040, 0x2060A0, 0xA06060};
const uint32_t PathColours[6] = {0xC03030, 0x30A030, 0x3040C0, 0xD0A020, 0x9040B0, 0x20A0A0};
const uint32_t CarouselColours[8] = {0xC03030, 0xE08020, 0xD0A020, 0x30A030,
                                     0x20A0A0, 0x3040C0, 0x9040B0, 0xC04080};
const uint32_t PageColours[4] = {0x4060C0, 0xC06040, 0x40A060, 0x8050A0};

enum { GridPanel, PathPanel, CarouselPanel, ListPanel, PadPanel, PanelCount };
const char *const Names[PanelCount] = {"grid", "path", "carousel", "list", "pad"};

struct Touch {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  bool ownConductor = false, ownLayoutContext = false;
  std::unique_ptr<TestContainer> panels[PanelCount];
  LayoutPair origin[PanelCount] = {};
  Ravivur_Selection2d *grid = nullptr;
  Ravivur_Selection *path = nullptr, *carousel = nullptr, *list = nullptr;
  Animatee *faces[4] = {};
  GestureManager *gestures = nullptr;
  std::vector<LayoutPair> stroke; // the pad's last stroke, in pad coordinates
  int active = -1;                // the panel that has the finger
  IUIEventHandlerClass *sink = nullptr, *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  Conductor_UpdateInterface update = {};
  bool gridRested = false;
  int edges = 0; // touches gone down or up
  std::vector<int> expectedEdges;
  int idleAnswers = 0;
  long lastIdleTicket = 0;
};
Touch *touch = nullptr;

void say(const char *line) { AlienDebug_output(line); }

/* ---- painting ---- */

struct Target {
  uint8_t *base;
  size_t stride;
  int format, bytes, W, H;
  int clip[4]; // x0, y0, x1, y1
};

void fill(const Target &t, int x0, int y0, int w, int h, uint32_t colour, int alpha = 255) {
  int xa = std::max(x0, t.clip[0]), xb = std::min(x0 + w, t.clip[2]);
  int ya = std::max(y0, t.clip[1]), yb = std::min(y0 + h, t.clip[3]);
  if (xa >= xb || ya >= yb || alpha <= 0) return;
  uint8_t pixel[4];
  GalleryPaint_put(pixel, t.format, colour);
  for (int y = ya; y < yb; y++) {
    uint8_t *p = t.base + (size_t)y * t.stride + (size_t)xa * t.bytes;
    for (int x = xa; x < xb; x++, p += t.bytes) {
      if (alpha >= 255)
        memcpy(p, pixel, (size_t)t.bytes);
      else
        GalleryPaint_put(p, t.format, GalleryPaint_blend(colour, GalleryPaint_get(p, t.format), alpha));
    }
  }
}

void clipTo(Target &t, int i) {
  TestContainer *p = touch->panels[i].get();
  LayoutPair o = touch->origin[i];
  t.clip[0] = std::max(o.x, 0);
  t.clip[1] = std::max(o.y, 0);
  t.clip[2] = std::min(o.x + p->dim.x, t.W);
  t.clip[3] = std::min(o.y + p->dim.y, t.H);
}

std::vector<TestNode *> byZ(TestContainer *p) {
  std::vector<TestNode *> order;
  for (TestNode *n : p->children)
    if (n != nullptr && n->visible) order.push_back(n);
  std::stable_sort(order.begin(), order.end(), [](TestNode *a, TestNode *b) { return a->z < b->z; });
  return order;
}

// Grid, path and list children: their translation, scaled size and alpha;
// a highlight level blends the box toward yellow.
void paintFlat(const Target &t, int i, bool showHighlight) {
  TestContainer *p = touch->panels[i].get();
  LayoutPair o = touch->origin[i];
  for (TestNode *n : byZ(p)) {
    int w = (int)(((int64_t)n->dim.x * n->scale.x) >> 16), h = (int)(((int64_t)n->dim.y * n->scale.y) >> 16);
    uint32_t colour = n->colour;
    if (showHighlight && n->highlight > 0)
      colour = GalleryPaint_blend(HighlightColour, colour, std::min(n->highlight, 256) * 255 / 256);
    fill(t, o.x + n->pos.x, o.y + n->pos.y, w, h, colour, n->alpha);
  }
}

// The carousel: each box's corners through its matrix and the panel's,
// seen from a point in front of the ring; the box drawn over the corners'
// extent, far boxes first.
void paintCarousel(const Target &t) {
  TestContainer *p = touch->panels[CarouselPanel].get();
  LayoutPair o = touch->origin[CarouselPanel];
  struct Shape {
    int64_t z;
    int x0, y0, x1, y1;
    uint32_t colour;
  };
  std::vector<Shape> shapes;
  int64_t radius = 1;
  for (TestNode *n : p->children) {
    int64_t r = n->matrix.m[14] < 0 ? -(int64_t)n->matrix.m[14] : n->matrix.m[14];
    radius = std::max(radius, r);
  }
  for (TestNode *n : p->children) {
    if (!n->visible) continue;
    Matrix m;
    Matrix_multiplyMatrix(&n->matrix, &p->matrix, &m);
    // The box, dim in size, centred in its bounds around the matrix's
    // origin; the bounds are wider, which leaves gaps on the ring.
    int32_t hw = n->dim.x << 15, hh = n->dim.y << 15;
    Vector corners[4] = {{-hw, -hh, 0, 0x10000}, {hw, -hh, 0, 0x10000}, {-hw, hh, 0, 0x10000}, {hw, hh, 0, 0x10000}};
    Shape s = {0, 1 << 30, 1 << 30, -(1 << 30), -(1 << 30), n->colour};
    for (Vector &c : corners) {
      Vector v;
      Matrix_multiplyVector(&c, &m, &v);
      // The eye three radii in front of the ring's centre, the nearest
      // box drawn at its own size.
      int64_t depth = 3 * radius + v.z;
      if (depth < radius / 4) depth = radius / 4;
      int x = (int)((int64_t)v.x * 2 * radius / depth >> 16) + p->dim.x / 2;
      int y = (int)((int64_t)v.y * 2 * radius / depth >> 16) + p->dim.y / 2;
      s.x0 = std::min(s.x0, x);
      s.x1 = std::max(s.x1, x);
      s.y0 = std::min(s.y0, y);
      s.y1 = std::max(s.y1, y);
      s.z += v.z;
    }
    shapes.push_back(s);
  }
  std::stable_sort(shapes.begin(), shapes.end(), [](const Shape &a, const Shape &b) { return a.z > b.z; });
  for (const Shape &s : shapes) fill(t, o.x + s.x0, o.y + s.y0, s.x1 - s.x0, s.y1 - s.y0, s.colour);
}

// Paints the ground and the panels into the screen. Called with the
// component lock held.
void paint() {
  if (touch == nullptr || touch->rt == nullptr) return;
  IScreenClass *s = touch->rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s != nullptr ? s->screen : nullptr;
  if (base != nullptr && ks != nullptr) {
    Target t;
    t.base = base;
    t.format = ks->pixelFormat;
    t.bytes = t.format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    t.W = Kelda_Screen_getNaturalWidth(ks);
    t.H = Kelda_Screen_getNaturalHeight(ks);
    t.stride = Wasp_Bitmap_naturalStride(t.W, t.format);
    t.clip[0] = t.clip[1] = 0;
    t.clip[2] = t.W;
    t.clip[3] = t.H;
    fill(t, 0, 0, t.W, t.H, Ground);
    for (int i = 0; i < PanelCount; i++) {
      clipTo(t, i);
      LayoutPair o = touch->origin[i];
      TestContainer *p = touch->panels[i].get();
      fill(t, o.x, o.y, p->dim.x, p->dim.y, i == PadPanel ? PadColour : PanelColour);
      if (i == CarouselPanel)
        paintCarousel(t);
      else if (i == PadPanel)
        for (LayoutPair q : touch->stroke) fill(t, o.x + q.x - 3, o.y + q.y - 3, 7, 7, InkColour);
      else
        paintFlat(t, i, i == GridPanel);
    }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
}

void traceGridRest();

void afterFrame(void *) {
  if (touch != nullptr && touch->gridRested && touch->grid != nullptr) traceGridRest();
  paint();
}

/* ---- panels and controllers ---- */

// The panels' places and sizes for a W × H screen: three panels in the top
// row, the list and the pad (two panels wide) below.
void placeAll(int W, int H, LayoutPair origin[PanelCount], LayoutPair size[PanelCount]) {
  int pw = (W - 4 * Margin) / 3, ph = (H - 3 * Margin) / 2;
  for (int i = 0; i < 3; i++) {
    origin[i] = {Margin + i * (pw + Margin), Margin};
    size[i] = {pw, ph};
  }
  origin[ListPanel] = {Margin, 2 * Margin + ph};
  size[ListPanel] = {pw, ph};
  origin[PadPanel] = {2 * Margin + pw, 2 * Margin + ph};
  size[PadPanel] = {2 * pw + Margin, ph};
}

void traceRest(int panel, int32_t highlight) {
  char line[96];
  usnprintfchar(line, sizeof line, "Gallery: touch rest %s %d\n", Names[panel], highlight);
  say(line);
}

void pathState(void *data, int32_t event) {
  if (touch == nullptr || event != Ravivur_EventMotionEnded) return;
  int panel = (int)(intptr_t)data;
  Ravivur_Selection *c = panel == PathPanel ? touch->path : panel == CarouselPanel ? touch->carousel : touch->list;
  if (c != nullptr) traceRest(panel, Ravivur_Selection_getHighlight(c));
}

// The grid reports its rest from inside the frame that still places it:
// the trace waits for the frame's end.
void gridState(void *, int32_t event, int32_t, int32_t, int32_t, int32_t) {
  if (touch != nullptr && event == 2) touch->gridRested = true;
}

void traceGridRest() {
  touch->gridRested = false;
  int32_t index = -1, x = 0, y = 0;
  Ravivur_Grid_getHighlight(touch->grid, &index);
  Ravivur_Selection2d_getDragPos(touch->grid, nullptr, &x, nullptr, &y);
  char line[96];
  usnprintfchar(line, sizeof line, "Gallery: touch rest grid %d %d %d\n", index, x, y);
  say(line);
}

// A box of the given size; its 3-D bounds are boundsWidth wide (0: the
// box's width).
TestNode *child(TestContainer *p, LayoutPair size, uint32_t colour, int32_t boundsWidth = 0) {
  TestNode *n = p->add(touch->ctx, "c", size);
  n->colour = colour;
  n->bounds.min = {0, 0, 0, 0x10000};
  n->bounds.max = {(boundsWidth > 0 ? boundsWidth : size.x) << 16, size.y << 16, 0, 0x10000};
  return n;
}

bool buildPanels(int W, int H) {
  Kelda_Context *ctx = touch->ctx;
  LayoutPair size[PanelCount];
  placeAll(W, H, touch->origin, size);
  for (int i = 0; i < PanelCount; i++)
    touch->panels[i] = std::make_unique<TestContainer>(ctx, size[i].x, size[i].y, nullptr);
  for (uint32_t colour : GridColours) child(touch->panels[GridPanel].get(), {80, 80}, colour);
  for (uint32_t colour : PathColours) child(touch->panels[PathPanel].get(), {60, 60}, colour);
  for (uint32_t colour : CarouselColours) child(touch->panels[CarouselPanel].get(), {70, 90}, colour, 110);
  for (uint32_t colour : PageColours) child(touch->panels[ListPanel].get(), size[ListPanel], colour);

  // Keep-in-view scrolling (type 2): the content springs back into view.
  touch->grid = Ravivur_Grid_create(ctx, touch->panels[GridPanel]->container(), 2, 4, 3, 0, 0, 100, 100,
                                    0, 300, nullptr, gridState, nullptr, &touch->faces[0]);
  touch->path = Ravivur_MathPath_create(ctx, touch->panels[PathPanel]->container(), 400, 0, 2, nullptr,
                                        pathState, (void *)(intptr_t)PathPanel, &touch->faces[1]);
  touch->carousel =
      Ravivur_MathPath_create(ctx, touch->panels[CarouselPanel]->container(), 400, 0, 6, nullptr,
                              pathState, (void *)(intptr_t)CarouselPanel, &touch->faces[2]);
  touch->list = Ravivur_TransitionList_create(ctx, touch->panels[ListPanel]->container(), 300, 0,
                                              nullptr, pathState, (void *)(intptr_t)ListPanel,
                                              &touch->faces[3]);
  if (touch->grid == nullptr || touch->path == nullptr || touch->carousel == nullptr ||
      touch->list == nullptr || GestureManager_create(&touch->gestures) != 0)
    return false;
  Ravivur_Grid_setDragMargins(touch->grid, 60, 60, 60, 60); // the elastic margins
  Ravivur_MathPath_setDepthProperties(touch->path, 0x8000, 0x8000);
  Animation *animations[4] = {&touch->grid->animator.animation, &touch->path->animator.animation,
                              &touch->carousel->animator.animation, &touch->list->animator.animation};
  for (Animation *a : animations)
    if (Animation_start(a) != 0) return false;
  for (int i = 0; i < PanelCount; i++) touch->panels[i]->layout();
  return true;
}

// Gives the panels the places for a W × H screen and lays them out again.
void place(int W, int H) {
  LayoutPair size[PanelCount];
  placeAll(W, H, touch->origin, size);
  for (int i = 0; i < PanelCount; i++) {
    TestContainer *p = touch->panels[i].get();
    if (p->dim.x == size[i].x && p->dim.y == size[i].y) continue;
    p->dim = size[i];
    if (i == ListPanel)
      for (TestNode *page : p->children) {
        page->dim = size[i];
        page->bounds.max = {size[i].x << 16, size[i].y << 16, 0, 0x10000};
      }
    if (i == GridPanel && touch->grid != nullptr) Ravivur_Grid_onChange(touch->grid, 1);
    p->layout();
  }
}

// Whether a controller still has motion to show: a finger holding a drag
// still counts once its frame has shown the drag.
bool moving() {
  if (Ravivur_Selection2d *g = touch->grid) {
    if (g->state == Ravivur2d_Dragging) {
      LayoutPair drag = {0, 0};
      LayoutManagerGrid_methods(g->manager)->getDragPos(g->manager, g->container, &drag, nullptr, 0);
      if (drag.x != g->dragX || drag.y != g->dragY) return true;
    } else if (g->state != Ravivur2d_Idle) {
      return true;
    }
  }
  for (Ravivur_Selection *c : {touch->path, touch->carousel, touch->list})
    if (c != nullptr && c->state != Ravivur_Idle &&
        (c->state != Ravivur_Dragging || c->displayPos != c->animatedPos))
      return true;
  return false;
}

/* ---- routing ---- */

int panelAt(int x, int y) {
  for (int i = 0; i < PanelCount; i++) {
    LayoutPair o = touch->origin[i], d = touch->panels[i]->dim;
    if (x >= o.x && y >= o.y && x < o.x + d.x && y < o.y + d.y) return i;
  }
  return -1;
}

Ravivur_Selection *selectionOf(int panel) {
  return panel == PathPanel ? touch->path : panel == CarouselPanel ? touch->carousel
                                        : panel == ListPanel       ? touch->list
                                                                   : nullptr;
}

void gesture(int kind, int x, int y) {
  GestureManager_PenEvent e = {kind, x, y};
  GestureManager_Answer answer = {};
  int filled = GestureManager_checkForGesture(touch->gestures, nullptr, &e, &answer);
  if (kind != GestureManager_PenUp) return;
  char line[96];
  if (filled)
    usnprintfchar(line, sizeof line, "Gallery: touch gesture %d %d\n", answer.id, answer.score);
  else
    usnprintfchar(line, sizeof line, "Gallery: touch gesture none\n");
  say(line);
}

void route(int x, int y, int phase) {
  if (phase == 0) {
    touch->active = panelAt(x, y);
    if (touch->active < 0) return;
    char line[64];
    usnprintfchar(line, sizeof line, "Gallery: touch down %s\n", Names[touch->active]);
    say(line);
  }
  int panel = touch->active;
  if (panel < 0) return;
  int lx = x - touch->origin[panel].x, ly = y - touch->origin[panel].y;
  int32_t now = (int32_t)Conductor_getTime(touch->ctx);
  if (panel == PadPanel) {
    if (phase == 0) touch->stroke.clear();
    if (phase != 2) touch->stroke.push_back({lx, ly});
    gesture(phase == 0 ? GestureManager_PenDown : phase == 1 ? GestureManager_PenMove : GestureManager_PenUp, lx, ly);
  } else if (panel == GridPanel) {
    if (phase != 2) {
      Ravivur_Selection2d_penDown(touch->grid, lx, ly, 1, now);
    } else {
      int32_t dx = 0, dy = 0;
      Ravivur_Selection2d_getDragPos(touch->grid, nullptr, &dx, nullptr, &dy);
      char line[96];
      usnprintfchar(line, sizeof line, "Gallery: touch release grid %d %d\n", dx, dy);
      say(line);
      Ravivur_Selection2d_penUp(touch->grid, now);
    }
  } else if (Ravivur_Selection *c = selectionOf(panel)) {
    if (phase != 2)
      Ravivur_Selection_penDown(c, lx, ly, 1, now);
    else
      Ravivur_Selection_penUp(c, now);
  }
  touch->edges += phase != 1;
  if (phase == 2) touch->active = -1;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = 0;
  if (touch != nullptr && touch->previousPointer != nullptr && touch->previousPointer != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)touch->previousPointer->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr) consumed = m->processUIEvent(touch->previousPointer, e);
  }
  if (touch != nullptr && touch->rt != nullptr) {
    // The controllers' frames paint what they move; the pad has none.
    bool pad = touch->active == PadPanel;
    route(e->words[0], e->words[1], e->words[2]);
    if (pad || touch->active == PadPanel) paint();
  }
  return consumed != 0 ? consumed : 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (touch == nullptr) return;
  Kelda_Context *ctx = touch->ctx;
  Conductor_deregisterUpdateInterface(ctx, &touch->update);
  touch->rt = nullptr; // nothing is painted from here on
  Animation *animations[4] = {touch->grid != nullptr ? &touch->grid->animator.animation : nullptr,
                              touch->path != nullptr ? &touch->path->animator.animation : nullptr,
                              touch->carousel != nullptr ? &touch->carousel->animator.animation : nullptr,
                              touch->list != nullptr ? &touch->list->animator.animation : nullptr};
  for (int i = 0; i < 4; i++) {
    if (animations[i] == nullptr) continue;
    Animation_stop(animations[i]);
    Animation_destroy(animations[i]);
    Animatee_destroy(touch->faces[i]);
  }
  touch->grid = nullptr;
  touch->path = touch->carousel = touch->list = nullptr;
  GestureManager_destroy(touch->gestures);
  for (auto &p : touch->panels) p.reset();
  if (touch->ownConductor) Conductor_finalise(ctx);
  if (touch->ownLayoutContext) LayoutManager_finalise(ctx);
  if (touch->sink != nullptr) IUnknownBaseClass_release(&touch->sink->sink.base);
  delete touch;
  touch = nullptr;
}

// Called with the component lock held. False when something is missing.
bool setUp(FileViewer_Runtime *rt, int W, int H) {
  Kelda_Context *ctx = rt->ctx;
  touch = new Touch;
  touch->rt = rt;
  touch->ctx = ctx;
  if (const char *edges = getenv("KELDA_GALLERY_TOUCH_EDGES"))
    for (const char *p = edges; *p != '\0';) {
      char *end = nullptr;
      long v = strtol(p, &end, 10);
      if (end == p) break;
      touch->expectedEdges.push_back((int)v);
      p = *end == ',' ? end + 1 : end;
    }
  if (UiModel_slot(ctx)->layoutManagers == nullptr) {
    if (LayoutManager_initialise(ctx) != 0) return false;
    touch->ownLayoutContext = true;
  }
  if (Animation_slot(ctx)->conductor == nullptr) {
    if (Conductor_initialise(ctx) != 0) return false;
    touch->ownConductor = true;
  }
  touch->component = GalleryScreen_registerComponent(rt, GalleryTouchID, tearDown);
  if (touch->component == nullptr) return false;
  touch->update = {nullptr, afterFrame, nullptr};
  Conductor_registerUpdateInterface(ctx, &touch->update);
  if (!buildPanels(W, H)) return false;

  touch->previousPointer = rt->uiEvents->pointerHandler;
  touch->sink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
  return true;
}

} // namespace

// Draws the touch screen: sets it up on the first call, gives the panels
// the screen's size, paints, and answers a "wait idle" once nothing moves.
void Gallery_drawTouch(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  int W = ks != nullptr ? Kelda_Screen_getNaturalWidth(ks) : 0;
  int H = ks != nullptr ? Kelda_Screen_getNaturalHeight(ks) : 0;
  if (touch == nullptr && ks != nullptr && !setUp(rt, W, H)) say("Gallery: touch set-up failed\n");
  bool busy = false;
  if (touch != nullptr && touch->rt != nullptr && touch->grid != nullptr) {
    place(W, H);
    paint();
    if (ticket != 0) {
      size_t k = (size_t)touch->idleAnswers;
      busy = moving() || (k < touch->expectedEdges.size() && touch->edges < touch->expectedEdges[k]);
      if (!busy && ticket != touch->lastIdleTicket) {
        touch->lastIdleTicket = ticket;
        touch->idleAnswers++;
      }
    }
  }
  Comp_unlock(ctx);
  if (ticket != 0) {
    if (busy)
      TabletPlatform_reportBusy(ticket);
    else
      TabletPlatform_reportIdle(ticket);
  }
}
