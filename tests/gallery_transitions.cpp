// The gallery's "transitions" screen: a stage that shows one of two
// pictures drawn by the gallery (a blue sky with a sun, a red and orange
// field with a dark square), and a column of buttons to its right, one per
// transition module and direction. A tap on a button plays that transition
// from the picture shown to the other one, through the Flux transition
// registry, 60 frames over 900 ms paced by the Conductor; a tap anywhere
// else plays the last one again (back again). The stage is drawn into a
// b5g6r5 screen of its own turned as the host screen is turned, so that
// `rotate` in the event script plays the turned path, and is copied onto
// the host screen after every frame. A redraw reports the gallery busy to
// "wait idle" while a transition plays.
//
// Lines: "Gallery: transition <name> started", "Gallery: transition <name>
// ended", "Gallery: transition <name> refused <code>".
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
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/conductor.h"
#include "ui/animation/flux.h"
#include "ui/animation/transitions/wipe.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "tests/gallery_paint.h"

void GalleryTransitions_draw(FileViewer_Runtime *rt);

namespace {

const uint32_t Background = 0x404850;
const int StageX = 40, StageY = 40, PicW = 400, PicH = 300, Side = 400;
const int ButtonX = 480, ButtonY = 40, ButtonW = 70, ButtonH = 28, ButtonGap = 6, ButtonColumns = 2;
const uint32_t DurationMs = 900;

struct Button {
  const char *name;
  int module;
  uint32_t parameter;
  uint32_t colour;
};

const Button Buttons[] = {
    {"dissolve", FluxModule_Dissolve, 0, 0x9090A0},
    {"dissolve-ripple", FluxModule_Dissolve, 1, 0x7080C0},
    {"wipe-left", FluxModule_Wipe, Wipe_Rectangle | Wipe_Left, 0xC04040},
    {"wipe-boxes", FluxModule_Wipe, Wipe_Rectangle | 0xF00 | 2, 0xD06040},
    {"wipe-circle", FluxModule_Wipe, Wipe_Circle | 0xF00, 0xE08030},
    {"wipe-circle-ripple", FluxModule_Wipe, Wipe_Circle | 0xF00 | Wipe_Ripple, 0xE0A030},
    {"wipe-arrow", FluxModule_Wipe, Wipe_Triangle | Wipe_Left, 0xC0C040},
    {"wipe-diagonal", FluxModule_Wipe, Wipe_Diagonal | Wipe_Left, 0x90C040},
    {"wipe-star", FluxModule_Wipe, Wipe_Star | 0xF00 | 0x02300000, 0x50C050},
    {"flip", FluxModule_Flip, 0, 0x40C090},
    {"flip-door", FluxModule_Flip, 0x40, 0x40C0C0},
    {"flip-cube", FluxModule_Flip, 0x80 | 0x10, 0x4090C0},
    {"blinds", FluxModule_Flip, 0x07, 0x4060C0},
    {"slide-push", FluxModule_Slide, 0x50, 0x6040C0},
    {"slide-cover", FluxModule_Slide, 0x12, 0x8040C0},
    {"slide-uncover", FluxModule_Slide, 0x43, 0xA040C0},
    {"stretch", FluxModule_Slide, 0x28, 0xC040C0},
    {"page-turn", FluxModule_PageTurn, 0, 0xC040A0},
    {"page-curl", FluxModule_PageTurnHQ, 30, 0xC04070},
    {"fly", FluxModule_Fly, 0x600, 0xA0A0A0},
};
const int ButtonCount = (int)(sizeof Buttons / sizeof Buttons[0]);

struct State {
  FileViewer_Runtime *rt = nullptr;
  bool ready = false;
  bool ownsFlux = false;
  bool answeredIdle = false;
  int shown = 0; // picture on the stage
  int last = -1; // button played last
  bool playing = false;
  FluxInstance *instance = nullptr;
  uint32_t startTime = 0;
  int32_t progress = 0;
  uint16_t pictures[2][PicW * PicH];
  Wasp_Bitmap *bitmaps[2] = {};
  uint16_t stagePixels[Side * Side];
  Wasp_Screen *stage = nullptr;
  Unidisp_WaspContext *dc = nullptr;
  IUIEventHandlerClass *tapSink = nullptr;
  int32_t settings[5] = {6, 6, 24, (int32_t)0xA0F0E8E0u, 0x800};
} state;

void say(const char *line) { AlienDebug_output(line); }

uint16_t to565(uint32_t rgb) {
  return (uint16_t)(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}
uint32_t from565(uint16_t v) {
  uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// A sky with a sun and a band of hills; a red and orange field with a dark
// square. Each reads clearly at any crop.
void drawPictures() {
  for (int y = 0; y < PicH; y++)
    for (int x = 0; x < PicW; x++) {
      int dx = x - 290, dy = y - 90;
      uint32_t sky = (uint32_t)(40 + y / 3) << 16 | (uint32_t)(110 + y / 3) << 8 | 230;
      if (dx * dx + dy * dy < 45 * 45) sky = 0xF8E040;
      if (y > 220 + (x % 80 < 40 ? x % 40 : 40 - x % 40) / 2) sky = 0x307030;
      state.pictures[0][y * PicW + x] = to565(sky);
      uint32_t field = ((x / 50 + y / 50) & 1) ? 0xE06020 : 0xC02818;
      if (x >= 60 && x < 180 && y >= 150 && y < 260) field = 0x301810;
      state.pictures[1][y * PicW + x] = to565(field);
    }
}

int32_t rotationOf(Kelda_Screen *ks) {
  switch ((ks->flags >> Kelda_Screen_RotationShift) & 3) {
  case 1: return 1;
  case 2: return 2;
  case 3: return -1;
  default: return 0;
  }
}

// The stage screen's drawing context with the transition's window at the
// stage's top left, for the stage's rotation.
void placeWindow(int32_t rotation) {
  Wasp_Screen_setRotation(state.stage, rotation);
  bool odd = rotation == 1 || rotation == -1;
  int32_t w = odd ? PicH : PicW, h = odd ? PicW : PicH; // the window in memory
  switch (rotation) {
  case 1: state.dc->originX = h, state.dc->originY = Side - w; break;
  case 2: state.dc->originX = Side, state.dc->originY = Side; break;
  case -1: state.dc->originX = 0, state.dc->originY = Side; break;
  default: state.dc->originX = 0, state.dc->originY = Side - h; break;
  }
}

// The shown picture, still, on the stage.
void showStill() {
  for (int i = 0; i < Side * Side; i++) state.stagePixels[i] = to565(Background);
  bool odd = Wasp_Screen_getRotation(state.stage) == 1 || Wasp_Screen_getRotation(state.stage) == -1;
  for (int y = 0; y < (odd ? PicW : PicH); y++)
    for (int x = 0; x < (odd ? PicH : PicW); x++)
      state.stagePixels[y * Side + x] =
          odd ? state.pictures[state.shown][x * PicW + y] : state.pictures[state.shown][y * PicW + x];
}

void buttonBox(int i, int *x0, int *y0) {
  *x0 = ButtonX + (i % ButtonColumns) * (ButtonW + ButtonGap);
  *y0 = ButtonY + (i / ButtonColumns) * (ButtonH + ButtonGap);
}

// Paints the background, the stage and the buttons; with the component lock.
void paint() {
  IScreenClass *s = state.rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s->screen;
  if (base != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    int format = ks->pixelFormat;
    int bytes = format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    size_t stride = Wasp_Bitmap_naturalStride(W, format);
    auto put = [&](int x, int y, uint32_t rgb) {
      if (x >= 0 && y >= 0 && x < W && y < H)
        GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format, rgb);
    };
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) put(x, y, Background);
    for (int y = 0; y < Side; y++)
      for (int x = 0; x < Side; x++) put(StageX + x, StageY + y, from565(state.stagePixels[y * Side + x]));
    for (int i = 0; i < ButtonCount; i++) {
      int x0, y0;
      buttonBox(i, &x0, &y0);
      uint32_t c = i == state.last && state.playing ? 0xFFFFFF : Buttons[i].colour;
      for (int y = 0; y < ButtonH; y++)
        for (int x = 0; x < ButtonW; x++) {
          bool edge = x < 2 || y < 2 || x >= ButtonW - 2 || y >= ButtonH - 2;
          put(x0 + x, y0 + y, edge ? 0x202020 : c);
        }
    }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
}

void finish(const char *how) {
  char line[96];
  usnprintfchar(line, sizeof line, "Gallery: transition %s %s\n", Buttons[state.last].name, how);
  say(line);
  Flux_destroy(state.instance, state.rt->ctx);
  state.instance = nullptr;
  state.playing = false;
}

// One frame of the playing transition; with the component lock held.
int32_t step(void *, uint32_t, uint32_t now) {
  if (!state.playing || state.rt == nullptr) return Conductor_Remove;
  uint32_t elapsed = now - state.startTime;
  int32_t p = elapsed >= DurationMs ? 0x10000 : (int32_t)(((uint64_t)elapsed << 16) / DurationMs);
  state.progress = p;
  Flux_setProgress(state.instance, state.rt->ctx, p, state.dc);
  if (p >= 0x10000) {
    state.shown ^= 1;
    showStill();
    finish("ended");
  }
  paint();
  return state.playing ? Conductor_NextFrame : Conductor_Remove;
}

void play(int button) {
  if (state.playing) return;
  Kelda_Context *ctx = state.rt->ctx;
  state.last = button;
  placeWindow(rotationOf(state.rt->screen->screen));
  showStill();
  const Button &b = Buttons[button];
  int incoming = state.shown ^ 1;
  int rc = Flux_create(&state.instance, b.module, b.parameter, 60,
                       b.module == FluxModule_PageTurnHQ ? (const void *)state.settings : nullptr,
                       state.bitmaps[incoming], nullptr, state.bitmaps[state.shown], nullptr, ctx);
  char line[96];
  if (rc != 0) {
    usnprintfchar(line, sizeof line, "Gallery: transition %s refused %d\n", b.name, rc);
    say(line);
    return;
  }
  usnprintfchar(line, sizeof line, "Gallery: transition %s started\n", b.name);
  say(line);
  state.playing = true;
  state.startTime = Conductor_getTime(ctx);
  Conductor_register(ctx, step, nullptr, &state);
}

int onTap(IUIEventHandlerClass *, const UIEvent *e) {
  if (e->words[2] != 2 || state.rt == nullptr) return 1;
  int x = e->words[0], y = e->words[1], hit = -1;
  for (int i = 0; i < ButtonCount; i++) {
    int x0, y0;
    buttonBox(i, &x0, &y0);
    if (x >= x0 && x < x0 + ButtonW && y >= y0 && y < y0 + ButtonH) hit = i;
  }
  if (hit < 0) hit = state.last;
  if (hit < 0) return 1;
  Comp_lock(state.rt->ctx);
  play(hit);
  Comp_unlock(state.rt->ctx);
  return 1;
}

int32_t keeper(void *, uint32_t, uint32_t) { return Conductor_Forever; }
void cleanUp(void *) {
  Kelda_Context *ctx = state.rt->ctx;
  if (state.instance != nullptr) Flux_destroy(state.instance, ctx);
  state.instance = nullptr;
  state.playing = false;
  if (state.ownsFlux) Flux_finalise(ctx);
  if (state.tapSink != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(state.rt->uiEvents, 0, state.tapSink));
    IUnknownBaseClass_release(&state.tapSink->sink.base);
    state.tapSink = nullptr;
  }
  Unidisp_WaspContext_destroy(state.dc);
  state.dc = nullptr;
  Wasp_Screen_destroy(state.stage);
  state.stage = nullptr;
  for (Wasp_Bitmap *&b : state.bitmaps) {
    Wasp_Bitmap_destroy(b);
    b = nullptr;
  }
  state.rt = nullptr;
}

void setUp(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  state.rt = rt;
  drawPictures();
  for (int i = 0; i < 2; i++)
    Wasp_Bitmap_createFromPaddedBlock(&state.bitmaps[i], PicW, PicH, Pixel_Format_b5g6r5, 96,
                                      state.pictures[i], PicW * 2);
  Wasp_Screen_create(ctx, &state.stage, Side, Side, Pixel_Format_b5g6r5, 96, state.stagePixels);
  state.dc = Unidisp_WaspContext_create();
  if (state.dc != nullptr) {
    state.dc->screen = state.stage;
    state.dc->clip = nullptr;
  }
  if (Animation_slot(ctx)->flux == nullptr) {
    state.ownsFlux = Flux_initialise(ctx) == 0;
    Flux_registerAllModules(ctx);
  }
  placeWindow(0);
  showStill();
  state.tapSink = IUIEventHandlerClass_create(ctx, 0, &rt->uiEvents->base);
  IUIEventHandler_setProcess(state.tapSink, onTap);
  if (state.tapSink != nullptr)
    IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, UIEvent_Pointer, state.tapSink));
  Conductor_register(ctx, keeper, cleanUp, nullptr);
  state.ready = state.stage != nullptr && state.dc != nullptr && state.bitmaps[1] != nullptr;
}

} // namespace

void GalleryTransitions_draw(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Comp_lock(rt->ctx);
  if (!state.ready && state.rt == nullptr) setUp(rt);
  if (state.rt != nullptr && state.ready) {
    if (!state.playing) {
      placeWindow(rotationOf(rt->screen->screen));
      showStill();
    }
    paint();
  }
  bool busy = state.playing;
  Comp_unlock(rt->ctx);
  if (ticket == 0) return;
  if (busy)
    TabletPlatform_reportBusy(ticket);
  else
    TabletPlatform_reportIdle(ticket);
}
