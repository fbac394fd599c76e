// The UI gallery's "layout" screen: three test panels side by side, laid
// out by a Box manager (left), a Constrained manager (middle) and a Border
// manager (right), their children drawn as coloured boxes straight into
// the screen's buffer (light panels on a dark ground, children in z order
// with their alpha).
//
// A tap (pointer up) moves every child to its panel's bottom-left corner,
// fades it out, scrolls the Box by half a step and starts an animate-in on
// each panel: the children fly back into place one after another on the
// Conductor, and each frame is painted. A resize or rotation gives the
// panels their new sizes, tells the Constrained and Border managers the
// relative scale and lays everything out again.
//
// "Gallery: layout tap" is written for each tap, "Gallery: layout done
// <panel>" when a panel's animate-in has ended. A redraw answers the event
// script's "wait idle" once no animate-in runs; with KELDA_GALLERY_TAPS=n,
// every answer after the first idle one is busy until n taps have come, so
// that a redraw the engine takes ahead of a queued tap cannot end a wait
// meant for the tap's animation.
//
// The screen brings up the Conductor and the layout-manager context when
// the runtime has none, and takes them down with its panels when the
// component manager goes (the screen files a small component there).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/model/tests/layout_test_container.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"
#include "ui/model/ui_model_slot.h"

void Gallery_drawLayout(FileViewer_Runtime *rt);

namespace {

const uint32_t Ground = 0x303030, PanelColour = 0xE8E8E8;
const InterfaceID GalleryLayoutID = 0x7E570001;
const int Margin = 12;
const int32_t Duration = 400, Stagger = 120;

struct Panels {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  bool ownConductor = false, ownLayoutContext = false;
  std::unique_ptr<TestContainer> box, constrained, border;
  LayoutPair origin[3] = {};
  IUIEventHandlerClass *sink = nullptr;
  IUIEventHandlerClass *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  Conductor_UpdateInterface update = {};
  int taps = 0, expectedTaps = 0;
  bool answeredIdle = false;
};
Panels *panels = nullptr;

void say(const char *line) { AlienDebug_output(line); }

TestContainer *panelAt(int i) {
  return i == 0 ? panels->box.get() : i == 1 ? panels->constrained.get() : panels->border.get();
}

/* ---- painting ---- */

struct Target {
  uint8_t *base;
  size_t stride;
  int format, bytes, W, H;
};

// Fills a rectangle clipped to the screen: opaque colours are copied, the
// others blended with what is there.
void fill(const Target &t, int x0, int y0, int w, int h, uint32_t colour, int alpha) {
  int xa = std::max(x0, 0), xb = std::min(x0 + w, t.W);
  int ya = std::max(y0, 0), yb = std::min(y0 + h, t.H);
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

// Paints the ground, the panels and their children (clipped to their
// panel, in z order) into the screen. Called with the component lock held.
void paint() {
  if (panels == nullptr || panels->rt == nullptr) return;
  IScreenClass *s = panels->rt->screen;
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
    fill(t, 0, 0, t.W, t.H, Ground, 255);
    for (int i = 0; i < 3; i++) {
      TestContainer *p = panelAt(i);
      LayoutPair o = panels->origin[i];
      fill(t, o.x, o.y, p->dim.x, p->dim.y, PanelColour, 255);
      std::vector<TestNode *> order(p->children.begin(), p->children.end());
      std::stable_sort(order.begin(), order.end(), [](TestNode *a, TestNode *b) { return a->z < b->z; });
      for (TestNode *n : order) {
        int x0 = std::max(n->pos.x, 0), y0 = std::max(n->pos.y, 0);
        int x1 = std::min(n->pos.x + n->dim.x, p->dim.x), y1 = std::min(n->pos.y + n->dim.y, p->dim.y);
        if (x1 > x0 && y1 > y0) fill(t, o.x + x0, o.y + y0, x1 - x0, y1 - y0, n->colour, n->alpha);
      }
    }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
}

// After every Conductor frame: show what the frame laid out.
void afterFrame(void *) { paint(); }

/* ---- panels ---- */

TestNode *child(TestContainer *p, LayoutPair size, uint32_t colour, int alpha, int z) {
  TestNode *n = p->add(panels->ctx, "c", size);
  n->colour = colour;
  n->alpha = alpha;
  n->z = z;
  return n;
}

void constrain(TestNode *n, int32_t kind, LayoutValue v) {
  LayoutProperty *p = nullptr;
  if (LayoutProperties_createValueConstraint(kind, &v, &p) == 0) LayoutProperties_addProperty(n->props, p);
}

void region(TestNode *n, int32_t kind) {
  LayoutProperty *p = nullptr;
  if (LayoutProperties_createTypeConstraint(kind, &p) == 0) LayoutProperties_addProperty(n->props, p);
}

void buildPanels() {
  Kelda_Context *ctx = panels->ctx;
  LayoutManager *lm = nullptr;
  panels->box = std::make_unique<TestContainer>(ctx, 0, 0, nullptr);
  const uint32_t colours[5] = {0xC03030, 0x30A030, 0x3040C0, 0xD0A020, 0x9040B0};
  for (int i = 0; i < 5; i++) child(panels->box.get(), {48, 40 + 20 * (i % 3)}, colours[i], 255, i);
  if (LayoutManager_createLayoutManagerBox(ctx, &lm) == 0) panels->box->install(lm);

  panels->constrained = std::make_unique<TestContainer>(ctx, 0, 0, nullptr);
  TestContainer *c = panels->constrained.get();
  TestNode *a = child(c, {10, 10}, 0x2080C0, 255, 0);
  constrain(a, LayoutKind_Left, LayoutValue_number(10));
  constrain(a, LayoutKind_Top, LayoutValue_number(10));
  constrain(a, LayoutKind_Width, LayoutValue_percentage(50));
  constrain(a, LayoutKind_Height, LayoutValue_percentage(30));
  TestNode *b = child(c, {10, 10}, 0xC04080, 255, 1);
  constrain(b, LayoutKind_Width, LayoutValue_percentage(40));
  constrain(b, LayoutKind_Height, LayoutValue_percentage(25));
  constrain(b, LayoutKind_Right, LayoutValue_number(-10));
  constrain(b, LayoutKind_Bottom, LayoutValue_number(-10));
  TestNode *m = child(c, {60, 60}, 0x40C040, 200, 5);
  constrain(m, LayoutKind_HCentre, LayoutValue_percentage(50));
  constrain(m, LayoutKind_VCentre, LayoutValue_percentage(50));
  if (LayoutManager_createLayoutManagerConstrained(ctx, &lm) == 0) c->install(lm);

  panels->border = std::make_unique<TestContainer>(ctx, 0, 0, nullptr);
  TestContainer *r = panels->border.get();
  TestNode *top = child(r, {1, 1}, 0xC03030, 255, 0);
  region(top, LayoutKind_TopRegion);
  constrain(top, LayoutKind_Height, LayoutValue_percentage(15));
  TestNode *bottom = child(r, {1, 1}, 0x3040C0, 255, 0);
  region(bottom, LayoutKind_BottomRegion);
  constrain(bottom, LayoutKind_MaxHeight, LayoutValue_number(30));
  TestNode *left = child(r, {1, 1}, 0x30A030, 255, 0);
  region(left, LayoutKind_LeftRegion);
  constrain(left, LayoutKind_Width, LayoutValue_percentage(20));
  TestNode *right = child(r, {1, 1}, 0xD0A020, 255, 0);
  region(right, LayoutKind_RightRegion);
  constrain(right, LayoutKind_Width, LayoutValue_percentage(25));
  TestNode *centre = child(r, {1, 1}, 0x707070, 255, 0);
  region(centre, LayoutKind_CentreRegion);
  if (LayoutManager_createLayoutManagerBorder(ctx, &lm) == 0) r->install(lm);
}

// Gives the panels their places for a screen W × H; a panel whose size
// changed tells its manager the relative scale.
void place(int W, int H) {
  int pw = (W - 4 * Margin) / 3, ph = H - 2 * Margin;
  if (pw < 1 || ph < 1) return;
  for (int i = 0; i < 3; i++) {
    TestContainer *p = panelAt(i);
    panels->origin[i] = {Margin + i * (pw + Margin), Margin};
    if (p->dim.x != pw || p->dim.y != ph) {
      LayoutManager *lm = p->manager;
      if (lm != nullptr && lm->methods->setRelativeScale != nullptr)
        lm->methods->setRelativeScale(lm, LayoutManager_relativeScale(p->dim.x, pw),
                                      LayoutManager_relativeScale(p->dim.y, ph));
      p->dim = {pw, ph};
    }
    p->layout();
  }
}

/* ---- taps ---- */

void animationDone(void *data) {
  int i = (int)(intptr_t)data;
  const char *names[3] = {"box", "constrained", "border"};
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: layout done %s\n", names[i]);
  say(line);
}

bool animating() {
  for (int i = 0; i < 3; i++) {
    TestContainer *p = panelAt(i);
    if (p->manager == nullptr) continue;
    const LayoutAnimateInData *d = p->manager->methods == &UiModel_slot(panels->ctx)->layoutManagers->box
                                       ? &((LayoutManagerBox *)p->manager)->animateIn
                                       : &((LayoutManagerConstrained *)p->manager)->animateIn;
    if (d->active) return true;
  }
  return false;
}

void tap() {
  say("Gallery: layout tap\n");
  panels->taps++;
  for (int i = 0; i < 3; i++) {
    TestContainer *p = panelAt(i);
    LayoutManager *lm = p->manager;
    if (lm == nullptr) continue;
    for (TestNode *n : p->children) {
      n->pos = {0, p->dim.y - n->dim.y};
      n->alpha = 0;
    }
    if (i == 0) {
      int32_t pos = 0;
      lm->methods->getDisplayPos(lm, &pos);
      lm->methods->setDisplayPos(lm, pos + 128);
    }
    int rc = lm->methods->animateIn(lm, p->container(), 0, 0, Duration, Stagger, (void *)(intptr_t)i,
                                    animationDone);
    if (rc != 0) {
      say("Gallery: layout animate-in failed\n");
      p->layout();
    }
  }
  paint();
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  // The glue's own sink still hears of every pointer event.
  int consumed = 0;
  if (panels != nullptr && panels->previousPointer != nullptr && panels->previousPointer != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)panels->previousPointer->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr) consumed = m->processUIEvent(panels->previousPointer, e);
  }
  if (panels != nullptr && e->words[2] == 2) tap();
  return consumed != 0 ? consumed : 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (panels == nullptr) return;
  Kelda_Context *ctx = panels->ctx;
  Conductor_deregisterUpdateInterface(ctx, &panels->update);
  panels->rt = nullptr; // nothing is painted from here on
  panels->box.reset();
  panels->constrained.reset();
  panels->border.reset();
  if (panels->ownConductor) Conductor_finalise(ctx);
  if (panels->ownLayoutContext) LayoutManager_finalise(ctx);
  if (panels->sink != nullptr) IUnknownBaseClass_release(&panels->sink->sink.base);
  delete panels;
  panels = nullptr;
}

// Called with the component lock held. False when something is missing.
bool setUp(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  panels = new Panels;
  panels->rt = rt;
  panels->ctx = ctx;
  const char *taps = getenv("KELDA_GALLERY_TAPS");
  panels->expectedTaps = taps != nullptr ? atoi(taps) : 0;
  if (UiModel_slot(ctx)->layoutManagers == nullptr) {
    if (LayoutManager_initialise(ctx) != 0) return false;
    panels->ownLayoutContext = true;
  }
  if (Animation_slot(ctx)->conductor == nullptr) {
    if (Conductor_initialise(ctx) != 0) return false;
    panels->ownConductor = true;
  }
  panels->update = {nullptr, afterFrame, nullptr};
  Conductor_registerUpdateInterface(ctx, &panels->update);
  buildPanels();

  panels->previousPointer = rt->uiEvents->pointerHandler;
  panels->sink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);

  panels->component = GalleryScreen_registerComponent(rt, GalleryLayoutID, tearDown);
  if (panels->component == nullptr) return false;
  return true;
}

} // namespace

// Draws the layout screen: sets it up on the first call, gives the panels
// the screen's size, paints, and answers a "wait idle" once no animate-in
// runs.
void Gallery_drawLayout(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (panels == nullptr && !setUp(rt)) say("Gallery: layout set-up failed\n");
  if (panels != nullptr && panels->rt != nullptr) {
    Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
    if (ks != nullptr) place(Kelda_Screen_getNaturalWidth(ks), Kelda_Screen_getNaturalHeight(ks));
    paint();
  }
  bool busy = false;
  if (panels != nullptr && panels->rt != nullptr && ticket != 0) {
    busy = animating() || (panels->answeredIdle && panels->taps < panels->expectedTaps);
    if (!busy) panels->answeredIdle = true;
  }
  Comp_unlock(ctx);
  if (ticket != 0) {
    if (busy)
      TabletPlatform_reportBusy(ticket);
    else
      TabletPlatform_reportIdle(ticket);
  }
}
