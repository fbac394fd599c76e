// The gallery's "animation" screen: five coloured boxes drawn by the
// gallery over the framework's grey, each an animation element whose
// animatee holds its position, size, scale and alpha. A tap (pointer up)
// starts, through the animation engine component, a move (red box), a zoom
// to 200 % about its top left (green), a fade to alpha 64 (blue), a
// sequence of a move and a fade to 128 (yellow) and a repeat, twice, of a
// sequence of two moves (magenta). The screen is painted again after every
// Conductor frame that changed a box. A redraw reports the gallery busy to
// the event script's "wait idle" while any of them runs, and, once it has
// answered idle, until a tap has started them.
//
// Lines: "Gallery: animations started", "Gallery: animation ended <n>"
// (the number still running).
#include <stdint.h>
#include <string.h>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/controls/base/animation_element.h"

void GalleryAnimation_draw(FileViewer_Runtime *rt);

namespace {

const uint32_t Background = 0x808080;
const int BoxCount = 5;

struct Box {
  Animatee animatee; // first: the record animations talk to
  int32_t x, y, w, h, scaleX, scaleY, alpha;
  uint32_t colour; // 0xRRGGBB
  IUnknownBaseClass *element;
};

struct BoxElement {
  IUnknownBaseClass base;
  IAnimationElementClass *facet;
  Box *box;
};

struct State {
  FileViewer_Runtime *rt = nullptr;
  bool ready = false;
  bool started = false;
  bool answeredIdle = false;
  bool dirty = false;
  int running = 0;
  Box boxes[BoxCount] = {};
  IUIEventHandlerClass *tapSink = nullptr;
  IAnimationEventClass *endSink = nullptr;
  IUnknownBaseClass *animations[BoxCount] = {};
  Conductor_UpdateInterface redraw = {};
} state;

void say(const char *line) { AlienDebug_output(line); }

/* ---- boxes ----------------------------------------------------------------------------------- */

int32_t *field(Box *b, uint32_t property) {
  switch (property) {
  case Animatee_X: return &b->x;
  case Animatee_Y: return &b->y;
  case Animatee_Width: return &b->w;
  case Animatee_Height: return &b->h;
  case Animatee_ScaleX: return &b->scaleX;
  case Animatee_ScaleY: return &b->scaleY;
  case Animatee_Alpha: return &b->alpha;
  default: return nullptr;
  }
}

int boxMessage(Animatee *a, uint32_t message, intptr_t value, int32_t size) {
  Box *b = (Box *)a;
  uint32_t property = message & Animatee_PropertyMask;
  if (property == Animatee_Commit) return 1;
  int32_t *f = field(b, property);
  if (f == nullptr) return 0;
  if ((message & Animatee_Get) != 0) {
    if (size != 4 || value == 0) return 0;
    *(int32_t *)value = *f;
    return 1;
  }
  if (size != 0) return 0;
  *f = (int32_t)value;
  state.dirty = true;
  return 1;
}

void boxDestroy(Animatee *) {} // the boxes live as long as the process

Animatee *boxAnimatee(IUnknownBaseClass *facet, const char *) {
  BoxElement *e = (BoxElement *)((IAnimationElementClass *)facet)->owner;
  return &e->box->animatee;
}

IUnknownBaseClass *queryBox(IUnknownBaseClass *o, InterfaceID id) {
  BoxElement *e = (BoxElement *)o;
  IUnknownBaseClass *answer = id == IAnimationElementClass_ID ? &e->facet->base
                              : id == InterfaceID_Any          ? o
                                                               : nullptr;
  if (answer != nullptr) IUnknownBaseClass_addRef(o);
  return answer;
}

void fillBox(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IUnknown_Methods *)table)->queryInterface = queryBox;
}

void destroyBoxElement(IUnknownBaseClass *o) {
  BoxElement *e = (BoxElement *)o;
  if (e->facet != nullptr) IUnknownBaseClass_release(&e->facet->base);
}

IUnknownBaseClass *makeElement(Kelda_Context *ctx, Box *box) {
  BoxElement *e = (BoxElement *)IUnknownBaseClass_new(ctx, sizeof(BoxElement), 0x1060200, 3,
                                                      fillBox, destroyBoxElement);
  if (e == nullptr) return nullptr;
  e->box = box;
  e->facet = IAnimationElementClass_create(ctx, &e->base, nullptr);
  if (e->facet == nullptr) {
    IUnknownBaseClass_release(&e->base);
    return nullptr;
  }
  e->facet->methods.createAnimatee = boxAnimatee;
  return &e->base;
}

/* ---- painting -------------------------------------------------------------------------------- */

// Paints the background and the boxes; called with the component lock.
void paint() {
  IScreenClass *s = state.rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s->screen;
  if (base != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    int format = ks->pixelFormat;
    int bytes = format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    size_t stride = Wasp_Bitmap_naturalStride(W, format);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format, Background);
    for (const Box &b : state.boxes) {
      int64_t w = ((int64_t)b.w * b.scaleX) >> 16, h = ((int64_t)b.h * b.scaleY) >> 16;
      int x0 = b.x < 0 ? 0 : b.x, y0 = b.y < 0 ? 0 : b.y;
      int64_t x1 = b.x + w > W ? W : b.x + w, y1 = b.y + h > H ? H : b.y + h;
      uint32_t c = GalleryPaint_blend(b.colour, Background, b.alpha < 0 ? 0 : b.alpha > 255 ? 255 : b.alpha);
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format, c);
    }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
  state.dirty = false;
}

// After each Conductor frame, with the component lock held.
void afterFrame(void *) {
  if (state.dirty && state.rt != nullptr) paint();
}

/* ---- animations ------------------------------------------------------------------------------ */

void ended(IAnimationEventClass *, int event) {
  if (event != 2 && event != 3) return;
  state.running--;
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: animation ended %d\n", state.running);
  say(line);
}

IAnimationClass *made(IErrorClass *e, IUnknownBaseClass *a) {
  IUnknown_release(e);
  return (IAnimationClass *)a;
}

IAnimationClass *simple(IAnimationEngineClass *engine, InterfaceID type, Box *box, uint32_t ms) {
  IUnknownBaseClass *a = nullptr;
  IAnimationClass *anim = made(IAnimationEngineClass_createAnimation(engine, type, nullptr, &a), a);
  if (anim == nullptr) return nullptr;
  IUnknown_release(IAnimation_setDuration(&anim->base, ms));
  IUnknown_release(IAnimation_addElement(&anim->base, box->element));
  return anim;
}

IAnimationClass *move(IAnimationEngineClass *engine, Box *box, int32_t x, int32_t y, uint32_t ms) {
  IAnimationClass *m = simple(engine, IMoveAnimationClass_ID, box, ms);
  if (m != nullptr) IUnknown_release(IMoveAnimationClass_addPosition(m, x, y));
  return m;
}

IAnimationClass *fade(IAnimationEngineClass *engine, Box *box, int32_t alpha, uint32_t ms) {
  IAnimationClass *f = simple(engine, IFadeAnimationClass_ID, box, ms);
  if (f != nullptr) IUnknown_release(IFadeAnimationClass_setAlpha(f, alpha));
  return f;
}

IAnimationClass *sequence(IAnimationEngineClass *engine, IAnimationClass *a, IAnimationClass *b) {
  IUnknownBaseClass *s = nullptr;
  IErrorClass *e = nullptr;
  if (a != nullptr && b != nullptr) e = IAnimationEngineClass_composeSequential(engine, &a->base, &b->base, &s);
  IUnknown_release(a);
  IUnknown_release(b);
  return made(e, s);
}

// Starts the five animations; with the component lock held.
void startAll() {
  IAnimationEngineClass *engine = (IAnimationEngineClass *)state.rt->animationEngine;
  Box *b = state.boxes;
  IAnimationClass *zoom = simple(engine, IZoomAnimationClass_ID, &b[1], 600);
  if (zoom != nullptr) {
    IUnknown_release(IZoomAnimationClass_setPercent(zoom, 200));
    IUnknown_release(IZoomAnimationClass_setAnchor(zoom, 5));
  }
  IUnknownBaseClass *repeat = nullptr;
  IAnimationClass *twice = sequence(engine, move(engine, &b[4], 800, 300, 300), move(engine, &b[4], 600, 500, 300));
  IErrorClass *e = twice != nullptr ? IAnimationEngineClass_createRepeat(engine, &twice->base, 2, &repeat) : nullptr;
  IUnknown_release(twice);
  state.animations[0] = (IUnknownBaseClass *)move(engine, &b[0], 400, 40, 600);
  state.animations[1] = (IUnknownBaseClass *)zoom;
  state.animations[2] = (IUnknownBaseClass *)fade(engine, &b[2], 64, 600);
  state.animations[3] = (IUnknownBaseClass *)sequence(engine, move(engine, &b[3], 800, 40, 400), fade(engine, &b[3], 128, 400));
  state.animations[4] = (IUnknownBaseClass *)made(e, repeat);
  for (IUnknownBaseClass *a : state.animations) {
    if (a == nullptr) continue;
    IUnknown_release(IAnimation_registerForEvents(a, &state.endSink->base, 1));
    IErrorClass *err = IAnimation_start(a);
    if (err == nullptr) state.running++;
    IUnknown_release(err);
  }
  say("Gallery: animations started\n");
}

int onTap(IUIEventHandlerClass *, const UIEvent *e) {
  if (e->words[2] != 2 || state.started || state.rt == nullptr) return 1;
  state.started = true;
  Comp_lock(state.rt->ctx);
  startAll();
  Comp_unlock(state.rt->ctx);
  return 1;
}

// When the Conductor stops (the runtime goes down): everything the screen
// made goes, on the Conductor's thread with the component lock held.
// Animations still running end through their own shutdown.
int32_t keeper(void *, uint32_t, uint32_t) { return Conductor_Forever; }
void cleanUp(void *) {
  Kelda_Context *ctx = state.rt->ctx;
  Conductor_deregisterUpdateInterface(ctx, &state.redraw);
  for (IUnknownBaseClass *&a : state.animations) {
    IUnknown_release(a);
    a = nullptr;
  }
  if (state.endSink != nullptr) IUnknownBaseClass_release(&state.endSink->base);
  state.endSink = nullptr;
  for (Box &b : state.boxes) {
    IUnknown_release(b.element);
    b.element = nullptr;
  }
  if (state.tapSink != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(state.rt->uiEvents, 0, state.tapSink));
    IUnknownBaseClass_release(&state.tapSink->sink.base);
    state.tapSink = nullptr;
  }
  state.rt = nullptr;
}

// Makes the boxes, their elements and the sinks; with the component lock.
void setUp(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  state.rt = rt;
  const struct {
    int32_t x, y;
    uint32_t colour;
  } at[BoxCount] = {{40, 40, 0xE03030}, {40, 200, 0x30C030}, {40, 420, 0x3050E0},
                    {600, 40, 0xE0E020}, {600, 300, 0xD030D0}};
  for (int i = 0; i < BoxCount; i++) {
    Box &b = state.boxes[i];
    Animatee_initialise(&b.animatee, ctx, boxMessage, boxDestroy);
    b.x = at[i].x;
    b.y = at[i].y;
    b.w = 120;
    b.h = 80;
    b.scaleX = b.scaleY = 0x10000;
    b.alpha = 255;
    b.colour = at[i].colour;
    b.element = makeElement(ctx, &b);
  }
  state.endSink = IAnimationEventClass_newWith(ctx, ended, nullptr);
  state.tapSink = IUIEventHandlerClass_create(ctx, 0, &rt->uiEvents->base);
  IUIEventHandler_setProcess(state.tapSink, onTap);
  if (state.tapSink != nullptr)
    IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, UIEvent_Pointer, state.tapSink));
  state.redraw = Conductor_UpdateInterface{nullptr, afterFrame, nullptr};
  Conductor_registerUpdateInterface(ctx, &state.redraw);
  Conductor_register(ctx, keeper, cleanUp, nullptr);
  state.ready = true;
}

} // namespace

void GalleryAnimation_draw(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Comp_lock(rt->ctx);
  if (!state.ready) setUp(rt);
  if (state.rt != nullptr) paint();
  // After the first idle answer, the screen stays busy until the tap has
  // started the animations, so a "wait idle" after the tap never answers
  // before the tap was taken.
  bool busy = state.running > 0 || (ticket != 0 && state.answeredIdle && !state.started);
  if (ticket != 0 && !busy) state.answeredIdle = true;
  Comp_unlock(rt->ctx);
  if (ticket == 0) return;
  if (busy)
    TabletPlatform_reportBusy(ticket);
  else
    TabletPlatform_reportIdle(ticket);
}
