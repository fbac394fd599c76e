// The UI gallery's "shapes" screen: controls made by the control core,
// laid out by layout managers and drawn with the full shape: four
// backgrounds made from pictures the gallery draws itself (a gradient
// stretched, a checker tiled, stripes fitted to cover, a frame as a
// nine-patch), a thick border, a gradient fill, a border panel (header,
// side bar, centre) and a constrained panel (a child at half the width
// against the right edge). A tap (pointer up) moves the orange box and
// fades it to alpha 96 through the animation engine, the box's animatee
// being the control's own.
//
// An image control shows a picture decoded in the background: until the
// picture is asked for it shows its placeholder (a grey card with a dark
// cross), and the same tap asks for the picture (a sunset of bands), which
// replaces the placeholder once decoded. Both are BMP files the screen
// writes into a folder of its own under /tmp, removed when it goes.
//
// Lines: "Gallery: shapes ready", "Gallery: shapes animations started",
// "Gallery: shapes animation ended <n>" (the number still running),
// "Gallery: shapes picture shown <status> <error>" (the picture's status
// bits in hex once it arrived or failed). A redraw reports the gallery busy to
// "wait idle" while the animations run and while the picture is decoding.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/url.h"
#include "libraries/images/async_image.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/controls/base/animation_element.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/panels/panel.h"
#include "ui/model/layout/layout_properties.h"

void GalleryShapes_draw(FileViewer_Runtime *rt);

namespace {

struct Mover {
  IUnknownBaseClass base;
  IAnimationElementClass *facet;
  IAnimationElement_ControlData data;
};

struct State {
  FileViewer_Runtime *rt = nullptr;
  bool ready = false, started = false, answeredIdle = false;
  int running = 0;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  std::vector<UIControl_Control *> controls; // parents before children
  UIControl_Control *orange = nullptr;
  UIControl_Control *photo = nullptr; // the image control
  bool pictureAsked = false, pictureShown = false;
  Mover *mover = nullptr;
  IUIEventHandlerClass *tapSink = nullptr;
  IAnimationEventClass *endSink = nullptr;
  IUnknownBaseClass *animations[2] = {};
  Conductor_UpdateInterface redraw = {};
} state;

void say(const char *line) { AlienDebug_output(line); }

/* ---- the display's host side ---- */

void *hostLock(void *) { return state.pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

void present() {
  UnidispManager_commitUpdates(state.root);
  GalleryScreen_present565(state.rt, state.pixels.data(), state.width, state.height, GalleryScreen_Scale);
}

/* ---- pictures the gallery draws ---- */

// A bitmap of w × h pixels colour(x, y) = 0xAARRGGBB.
template <typename F> UIControl_Bitmap *picture(int w, int h, F colour) {
  std::vector<uint8_t> bgra((size_t)w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y);
      uint8_t *p = &bgra[((size_t)y * w + x) * 4];
      p[0] = (uint8_t)c;
      p[1] = (uint8_t)(c >> 8);
      p[2] = (uint8_t)(c >> 16);
      p[3] = (uint8_t)(c >> 24);
    }
  UIControl_Bitmap *b = nullptr;
  if (UIControl_Bitmap_create(state.uc, &b) != 0)
    return nullptr;
  UIControl_Bitmap_init(b, state.rt->ctx);
  UIControl_Bitmap_setPixels(b, w, h, bgra.data());
  return b;
}

// The screen's own folder for the image control's files ("" until made).
std::string folder;

// "file://root<folder>/<name>": the host path as it stands, in a private
// Url (the engine's own, which may name host paths).
Url *fileUrl(const char *name) {
  std::string text = "file://root" + folder + "/" + name;
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  return Url_createPrivate(wide.data());
}

// Writes a w × h 24-bit BMP of colour(x, y) = 0xRRGGBB into the folder.
template <typename F> bool writeBmp(const char *name, int w, int h, F colour) {
  int row = (w * 3 + 3) & ~3;
  uint32_t size = 54 + (uint32_t)row * h;
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) header[at + i] = (uint8_t)(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  header[26] = 1;
  header[28] = 24;
  FILE *f = fopen((folder + "/" + name).c_str(), "wb");
  if (f == nullptr)
    return false;
  fwrite(header, 1, sizeof header, f);
  std::vector<uint8_t> line((size_t)row);
  for (int y = h - 1; y >= 0; y--) { // bottom row first
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y);
      line[(size_t)x * 3] = (uint8_t)c;
      line[(size_t)x * 3 + 1] = (uint8_t)(c >> 8);
      line[(size_t)x * 3 + 2] = (uint8_t)(c >> 16);
    }
    fwrite(line.data(), 1, line.size(), f);
  }
  return fclose(f) == 0;
}

/* ---- controls ---- */

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

UIControl_Control *leaf() {
  UIControl_Control *c = nullptr;
  if (UIControl_Control_Internal_make(state.uc, sizeof(UIControl_Interactive), 0, 40,
                                      UIControl_Interactive_Internal_create,
                                      UIControl_Interactive_Internal_destroy, &c) != 0)
    return nullptr;
  return c;
}

// A control (a panel, a border panel or a leaf) at (x, y) of w × h placed by
// its parent's constrained manager, with a background colour.
UIControl_Control *add(UIControl_Control *parent, int kind, uint32_t colour, int x, int y, int w,
                       int h) {
  UIControl_Control *c = nullptr;
  if (kind == 0) {
    c = leaf();
  } else {
    UIControl_Panel *p = nullptr;
    if ((kind == 1 ? UIControl_Panel_create(state.uc, &p) : UIControl_Panel_Border_create(state.uc, &p)) == 0)
      c = (UIControl_Control *)p;
  }
  UIControl_Shape *s = nullptr;
  if (c == nullptr || UIControl_Control_init(c, state.uc) != 0 || UIControl_Control_getShape(c, 1, &s) != 0) {
    if (c != nullptr)
      UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  UIControl_Control_setFlags(c, UIControl_Flag_Snap, UIControl_Flag_Snap);
  UIControl_Shape_setBgColour(s, colour);
  UIControl_Control_setDimensions(c, w, h);
  UIControl_Control_addConstraint(c, LayoutKind_Left, x);
  UIControl_Control_addConstraint(c, LayoutKind_Top, y);
  if (parent != nullptr && UIControl_Container_add(parent, c) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  state.controls.push_back(c);
  return c;
}

void background(UIControl_Control *c, UIControl_Bitmap *b, int style) {
  if (c == nullptr || b == nullptr)
    return;
  UIControl_Shape *s = c->shape;
  UIControl_Shape_setBgColourFill(s, 0);
  UIControl_Shape_addBackground(s, b);
  UIControl_Shape_setBackgroundStyle(s, style);
  UIControl_Object_destroy(&b->object); // the shape keeps its own copy
}

void build() {
  UIControl_Control *top = add(nullptr, 1, 0x283040, 0, 0, state.width, state.height);
  if (top == nullptr)
    return;
  UIControl_Panel_setRoot((UIControl_Panel *)top);
  // Row 1: the four background styles, 160 × 100 each.
  UIControl_Control *stretch = add(top, 0, 0, 20, 20, 160, 100);
  UIControl_Control *tile = add(top, 0, 0, 200, 20, 160, 100);
  UIControl_Control *fit = add(top, 0, 0, 380, 20, 100, 100);
  UIControl_Control *nine = add(top, 0, 0, 500, 20, 160, 100);
  background(stretch, picture(64, 16, [](int x, int) {
               uint32_t r = (uint32_t)(255 - x * 4), b = (uint32_t)(x * 4);
               return 0xFF000000u | r << 16 | 0x20u << 8 | b;
             }), UIControl_Shape_Stretch);
  background(tile, picture(16, 16, [](int x, int y) { return ((x / 8 + y / 8) & 1) ? 0xFF202020u : 0xFFF0F0F0u; }),
             UIControl_Shape_Tile);
  const uint32_t stripes[4] = {0xFFD03030, 0xFF30B040, 0xFF3050D0, 0xFFE0C020};
  background(fit, picture(200, 100, [&](int x, int) { return stripes[x / 50]; }), UIControl_Shape_Fit);
  if (nine != nullptr) {
    const int32_t margins[4] = {8, 8, 8, 8};
    UIControl_Shape_setPatchMargins(nine->shape, margins);
    background(nine, picture(24, 24, [](int x, int y) {
                 bool edge = x < 8 || y < 8 || x >= 16 || y >= 16;
                 return edge ? 0xFF6030A0u : 0xFFF8F0FFu;
               }), UIControl_Shape_NinePatch);
  }
  // Row 2: a thick border and a gradient.
  UIControl_Control *bordered = add(top, 0, 0xF0E070, 20, 140, 160, 100);
  if (bordered != nullptr) {
    UIControl_Shape_setBorderColour(bordered->shape, 0xC02020);
    UIControl_Shape_setBorderThickness(bordered->shape, 10);
  }
  UIControl_Control *graded = add(top, 0, 0, 200, 140, 160, 100);
  Gradient_Style *g = nullptr;
  if (graded != nullptr && Gradient_Style_create(&g, 2) == 0) {
    g->kind = Gradient_Style_Linear;
    g->geometry[2] = 0x10000;
    g->stops[0] = {0, Gradient_stopColour(0x20, 0xA0, 0xF0, 255)};
    g->stops[1] = {0x10000, Gradient_stopColour(0xF0, 0x40, 0x80, 255)};
    UIControl_Shape_setBgColourFill(graded->shape, 0);
    UIControl_Shape_setFill(graded->shape, 1);
    UIControl_Shape_setGradientFill(graded->shape, g);
  }
  // Row 3: a border panel and a constrained panel.
  UIControl_Control *border = add(top, 2, 0xFFFFFF, 20, 260, 200, 140);
  if (border != nullptr) {
    UIControl_Control *header = add(border, 0, 0x30A050, 0, 0, 10, 10);
    UIControl_Control *side = add(border, 0, 0x3060C0, 0, 0, 10, 10);
    UIControl_Control *centre = add(border, 0, 0xF8F8F8, 0, 0, 10, 10);
    UIControl_Control_addConstraint(header, LayoutKind_TopRegion, 0);
    UIControl_Control_addConstraint(header, LayoutKind_MaxHeight, 30);
    UIControl_Control_addConstraint(side, LayoutKind_LeftRegion, 0);
    UIControl_Control_addConstraint(side, LayoutKind_MaxWidth, 40);
    UIControl_Control_addConstraint(centre, LayoutKind_CentreRegion, 0);
  }
  UIControl_Control *plain = add(top, 1, 0xD0D0E0, 240, 260, 200, 140);
  if (plain != nullptr) {
    UIControl_Control *half = add(plain, 0, 0x8040C0, 0, 0, 10, 60);
    UIControl_Control_removeConstraints(half, LayoutKind_Left);
    UIControl_Control_addPercentageConstraint(half, LayoutKind_Width, 50);
    UIControl_Control_addConstraint(half, LayoutKind_Right, 0);
    UIControl_Control_addConstraint(half, LayoutKind_Top, 40);
  }
  // The box that a tap moves and fades.
  state.orange = add(top, 0, 0xF08020, 500, 160, 100, 60);
  // The image control: its placeholder now, the picture once a tap asks
  // for it and it is decoded in the background.
  state.photo = add(top, 0, 0x404040, 680, 20, 160, 120);
  char made[] = "/tmp/kelda-gallery-shapes-XXXXXX";
  if (folder.empty() && mkdtemp(made) != nullptr)
    folder = made;
  if (state.photo != nullptr && !folder.empty() &&
      writeBmp("gallery-placeholder.bmp", 32, 24,
               [](int x, int y) { return (x - y * 4 / 3 == 0 || x + y * 4 / 3 == 31) ? 0x303030u : 0xB0B0B0u; }) &&
      writeBmp("gallery-picture.bmp", 160, 120, [](int, int y) {
        return y < 40 ? 0xF0A030u : y < 80 ? 0xD04060u : 0x302070u;
      })) {
    UIControl_Shape *s = state.photo->shape;
    Url *placeholder = fileUrl("gallery-placeholder.bmp");
    UIControl_Shape_setPlaceholder(s, 0, placeholder);
    Url_destroy(placeholder);
    UIControl_Shape_setBackgroundDecodeMode(s, 1);
    UIControl_Shape_setBackgroundAsyncRequest(s, 0); // nothing is decoded until the tap
    UIControl_Bitmap *b = nullptr;
    if (UIControl_Bitmap_create(state.uc, &b) == 0) {
      UIControl_Bitmap_init(b, state.rt->ctx);
      UIControl_Bitmap_setMode(b, 1);
      UIControl_Bitmap_setUrl(b, fileUrl("gallery-picture.bmp"));
      background(state.photo, b, UIControl_Shape_Stretch);
    }
  }
  for (UIControl_Control *c : state.controls)
    if (UIControl_Control_isContainer(c))
      UIControl_Panel_update((UIControl_Panel *)c);
  UIControl_Panel_show((UIControl_Panel *)top, 1);
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = state.rt->ctx;
  state.width = W;
  state.height = H;
  state.pixels.assign((size_t)W * H, 0);
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, &state, 0,
                            &state.display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &state.constructor) != 0 ||
      UnidispClientDisplay_create(ctx, state.constructor, &state.root) != 0 ||
      UnidispManager_displayAttach(state.root, state.display) != 1)
    return false;
  UIControlContext_Features features = {};
  features.dispEngInitialise = makeDispEng;
  UIControl_Layout_fillFeatures(&features);
  if (UIControlContext_initialise(ctx, state.root, &features, 0, &state.uc) != 0)
    return false;
  build();
  return !state.controls.empty();
}

/* ---- animations ---- */

IUnknownBaseClass *queryMover(IUnknownBaseClass *o, InterfaceID id) {
  Mover *m = (Mover *)o;
  IUnknownBaseClass *answer = id == IAnimationElementClass_ID ? &m->facet->base : id == InterfaceID_Any ? o : nullptr;
  if (answer != nullptr)
    IUnknownBaseClass_addRef(o);
  return answer;
}
void fillMover(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IUnknown_Methods *)table)->queryInterface = queryMover;
}
void destroyMover(IUnknownBaseClass *o) {
  Mover *m = (Mover *)o;
  if (m->facet != nullptr)
    IUnknownBaseClass_release(&m->facet->base);
}

void ended(IAnimationEventClass *, int event) {
  if (event != 2 && event != 3)
    return;
  state.running--;
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: shapes animation ended %d\n", state.running);
  say(line);
}

IAnimationClass *simple(IAnimationEngineClass *engine, InterfaceID type, uint32_t ms) {
  IUnknownBaseClass *a = nullptr;
  IUnknown_release(IAnimationEngineClass_createAnimation(engine, type, nullptr, &a));
  IAnimationClass *anim = (IAnimationClass *)a;
  if (anim == nullptr)
    return nullptr;
  IUnknown_release(IAnimation_setDuration(&anim->base, ms));
  IUnknown_release(IAnimation_addElement(&anim->base, &state.mover->base));
  return anim;
}

void startAll() {
  IAnimationEngineClass *engine = (IAnimationEngineClass *)state.rt->animationEngine;
  if (engine == nullptr || state.mover == nullptr)
    return;
  IAnimationClass *move = simple(engine, IMoveAnimationClass_ID, 600);
  if (move != nullptr)
    IUnknown_release(IMoveAnimationClass_addPosition(move, 560, 300));
  IAnimationClass *fade = simple(engine, IFadeAnimationClass_ID, 600);
  if (fade != nullptr)
    IUnknown_release(IFadeAnimationClass_setAlpha(fade, 96));
  state.animations[0] = (IUnknownBaseClass *)move;
  state.animations[1] = (IUnknownBaseClass *)fade;
  for (IUnknownBaseClass *a : state.animations) {
    if (a == nullptr)
      continue;
    IUnknown_release(IAnimation_registerForEvents(a, &state.endSink->base, 1));
    IErrorClass *err = IAnimation_start(a);
    if (err == nullptr)
      state.running++;
    IUnknown_release(err);
  }
  say("Gallery: shapes animations started\n");
}

int onTap(IUIEventHandlerClass *, const UIEvent *e) {
  if (e->words[2] != 2 || state.started || state.rt == nullptr)
    return 1;
  state.started = true;
  Comp_lock(state.rt->ctx);
  startAll();
  if (state.photo != nullptr) {
    state.pictureAsked = true;
    UIControl_Control_setBackgroundAsyncRequest(state.photo, 0xF);
  }
  Comp_unlock(state.rt->ctx);
  return 1;
}

// Whether the image control's picture has arrived (or failed): the
// placeholder is then gone.
bool pictureSettled() {
  if (state.photo == nullptr || state.photo->shape == nullptr)
    return true;
  uint32_t status = state.photo->shape->lastAsyncStatus;
  return (status & (AsyncImage_FullReady | AsyncImage_Error)) != 0;
}

void afterFrame(void *) {
  if (state.uc == nullptr || state.rt == nullptr)
    return;
  present();
  if (state.pictureAsked && !state.pictureShown && pictureSettled()) {
    state.pictureShown = true;
    uint32_t status = 0;
    int error = 0;
    AsyncImage_getStatus(UIControl_Bitmap_getAsyncImage(state.photo->shape->background), &status, &error);
    char line[80];
    usnprintfchar(line, sizeof line, "Gallery: shapes picture shown %x %d\n", (unsigned)status, error);
    say(line);
  }
}

int32_t keeper(void *, uint32_t, uint32_t) { return Conductor_Forever; }

// When the Conductor stops: everything the screen made goes.
void cleanUp(void *) {
  Kelda_Context *ctx = state.rt->ctx;
  Conductor_deregisterUpdateInterface(ctx, &state.redraw);
  for (IUnknownBaseClass *&a : state.animations) {
    IUnknown_release(a);
    a = nullptr;
  }
  if (state.endSink != nullptr)
    IUnknownBaseClass_release(&state.endSink->base);
  state.endSink = nullptr;
  if (state.mover != nullptr)
    IUnknownBaseClass_release(&state.mover->base);
  state.mover = nullptr;
  if (state.tapSink != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(state.rt->uiEvents, 0, state.tapSink));
    IUnknownBaseClass_release(&state.tapSink->sink.base);
    state.tapSink = nullptr;
  }
  for (size_t i = state.controls.size(); i-- > 0;)
    UIControl_Object_destroy(&state.controls[i]->object);
  state.controls.clear();
  state.photo = nullptr;
  UIControlContext_finalise(state.uc);
  state.uc = nullptr;
  if (state.root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(state.root));
    UnidispClient_destroy(state.root);
  }
  UnidispClient_destroy(state.constructor);
  state.root = state.constructor = nullptr;
  state.rt = nullptr;
  if (!folder.empty()) {
    for (const char *name : {"gallery-placeholder.bmp", "gallery-picture.bmp"})
      unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    folder.clear();
  }
}

void setUp(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  state.rt = rt;
  state.ready = true;
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (ks == nullptr || !buildScene(Kelda_Screen_getNaturalWidth(ks), Kelda_Screen_getNaturalHeight(ks))) {
    say("Gallery: shapes scene failed\n");
    return;
  }
  Mover *m = (Mover *)IUnknownBaseClass_new(ctx, sizeof(Mover), 0x1060201, 3, fillMover, destroyMover);
  if (m != nullptr) {
    m->data.control = state.orange;
    m->facet = IAnimationElementClass_create(ctx, &m->base, &m->data);
    if (m->facet == nullptr) {
      IUnknownBaseClass_release(&m->base);
      m = nullptr;
    }
  }
  state.mover = m;
  state.endSink = IAnimationEventClass_newWith(ctx, ended, nullptr);
  state.tapSink = IUIEventHandlerClass_create(ctx, 0, &rt->uiEvents->base);
  IUIEventHandler_setProcess(state.tapSink, onTap);
  if (state.tapSink != nullptr)
    IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, UIEvent_Pointer, state.tapSink));
  state.redraw = Conductor_UpdateInterface{nullptr, afterFrame, nullptr};
  Conductor_registerUpdateInterface(ctx, &state.redraw);
  Conductor_register(ctx, keeper, cleanUp, nullptr);
  say("Gallery: shapes ready\n");
}

} // namespace

void GalleryShapes_draw(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Comp_lock(rt->ctx);
  if (!state.ready)
    setUp(rt);
  if (state.uc != nullptr)
    present();
  bool busy = state.running > 0 || (ticket != 0 && state.answeredIdle && !state.started) ||
              (state.pictureAsked && !state.pictureShown);
  if (ticket != 0 && !busy)
    state.answeredIdle = true;
  Comp_unlock(rt->ctx);
  if (ticket == 0)
    return;
  if (busy)
    TabletPlatform_reportBusy(ticket);
  else
    TabletPlatform_reportIdle(ticket);
}
