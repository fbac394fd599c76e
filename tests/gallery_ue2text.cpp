// The UI gallery's "text" screen: labels whose text, font, colour and
// alignment are set through UE2 handles and elements, over a window of
// the UE2 container API. An application of the runtime's client makes the
// controls through the control manager (filed with the runtime's component
// manager, over a display manager drawing a 5-6-5 picture of the host's
// screen). Trace lines begin "Gallery: text ":
//   ready                 the window is shown
//   label id=N ...        what a label reads back after it was set up
//   batch id=5 ...        a tap on the last label changed eight of its
//                         properties in one property cache
//   gone                  the application's destroy handler took it down
// The labels (window 1024 × 768 or the screen's size, dark grey 0x263238):
//   id 2 at 40,30 700×80    "Kelda text"  DejaVu Sans 48 bold, white, left
//   id 3 at 40,130 700×80   "Red words"   DejaVu Sans 40, red, centred
//   id 4 at 40,230 700×80   "Right side"  DejaVu Sans 36, green, right
//   id 5 at 40,350 300×60   "Tap me"      DejaVu Sans 32, grey, on 0x37474F;
//                           after the tap: at 40,450 700×90, "Batched"
//                           DejaVu Sans 44, yellow, centred, on blue
//                           0x1565C0 with a white border.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryUE2Text_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryUE2TextID = 0x7E570013;
const char *const Name = "text";

struct Scene : GalleryScreen_UE2 {
  UE2Label *labels[4] = {};
  bool batched = false;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void shown() {
  if (scene != nullptr) GalleryScreen_shown(scene);
}

// What a label reads back: its text, its font's name, size and weight, its
// text colour and alignment.
void report(UE2Label *label) {
  int32_t id = 0, weight = 0, alignment = 0;
  uint16_t size = 0;
  uint32_t colour = 0;
  char *text = nullptr, *name = nullptr;
  UE2Font *font = nullptr;
  UE2TextParams *params = nullptr;
  ok(UE2Label_getID(label, &id), "getID");
  ok(UE2Label_getText(label, &text), "getText");
  if (ok(UE2Label_getFont(label, &font), "getFont")) {
    ok(UE2Font_getName(font, &name), "getName");
    ok(UE2Font_getSize(font, &size), "getSize");
    ok(UE2Font_getWeight(font, &weight), "getWeight");
  }
  if (ok(UE2Label_getTextParams(label, &params), "getTextParams")) {
    ok(UE2TextParams_getColour(params, &colour), "getColour");
    ok(UE2TextParams_getAlignment(params, &alignment), "getAlignment");
  }
  char line[256];
  snprintf(line, sizeof line, "label id=%d text=%s font=%s size=%u weight=%d colour=0x%06X alignment=%d", id,
           text != nullptr ? text : "null", name != nullptr ? name : "null", (unsigned)size, weight,
           (unsigned)colour, alignment);
  say(line);
  Pal_Mem_free(text);
  Pal_Mem_free(name);
  UE2Font_destroy(font);
  UE2TextParams_destroy(params);
}

// A tap on the last label: eight of its properties in one batch.
void onTap(uintptr_t, uintptr_t control, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr || scene->batched) return;
  scene->batched = true;
  UE2Label *h = (UE2Label *)control;
  ok(UE2Label_beginPropertyCache(h), "beginPropertyCache");
  ok(UE2Label_setText(h, "Batched"), "setText");
  ok(UE2Label_setFontProperties(h, 1, "DejaVu Sans", 2, 44, 4, 6, 0), "setFontProperties");
  ok(UE2Label_setTextProperties(h, 1, 0xFFFF00, 3, 5, 0), "setTextProperties");
  ok(UE2Label_setPosition(h, 40, 450), "setPosition");
  ok(UE2Label_setDimensions(h, 700, 90), "setDimensions");
  ok(UE2Label_setBackgroundProperties(h, 1, 0x1565C0, 2, 255, 0), "setBackgroundProperties");
  ok(UE2Label_setBorderProperties(h, 1, 0xFFFFFF, 2, 255, 3, 4, 0), "setBorderProperties");
  ok(UE2Label_setAlpha(h, 255), "setAlpha");
  ok(UE2Label_endPropertyCache(h), "endPropertyCache");
  int32_t x = 0, y = 0;
  ok(UE2Label_getPosition(h, &x, &y), "getPosition");
  say("batch id=5 x=" + std::to_string(x) + " y=" + std::to_string(y));
  report(h);
  shown();
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_applicationGone(scene, destroyScene);
}

/* ---- building ---- */

struct LabelSpec {
  int32_t id;
  int x, y, w, h;
  const char *text;
  uint16_t size;
  int32_t weight;
  uint32_t colour, background;
  int32_t alignment;
};

// A label with its font and text parameters set through elements.
UE2Label *makeLabel(const LabelSpec &s) {
  UE2Label *label = nullptr;
  if (!ok(UE2Label_create(scene->app, nullptr, s.id, s.x, s.y, &label), "create")) return nullptr;
  ok(UE2Label_setDimensions(label, s.w, s.h), "setDimensions");
  ok(UE2Label_setBackgroundProperties(label, 1, (int)s.background, 2, 255, 0), "background");
  ok(UE2Label_setText(label, s.text), "setText");
  UE2Font *font = nullptr;
  if (ok(UE2Font_create(scene->app, nullptr, &font), "font")) {
    ok(UE2Font_setName(font, "DejaVu Sans"), "setName");
    ok(UE2Font_setSize(font, s.size), "setSize");
    ok(UE2Font_setWeight(font, s.weight), "setWeight");
    ok(UE2Label_setFont(label, font), "setFont");
    UE2Font_destroy(font);
  }
  UE2TextParams *params = nullptr;
  if (ok(UE2Label_getTextParams(label, &params), "getTextParams")) {
    ok(UE2TextParams_setColour(params, s.colour), "setColour");
    ok(UE2TextParams_setAlignment(params, s.alignment), "setAlignment");
    ok(UE2Label_setTextParams(label, params), "setTextParams");
    UE2TextParams_destroy(params);
  }
  ok(UE2Window_addControl(scene->window, &label->control), "addControl");
  return label;
}

void destroyScene() {
  for (UE2Label *&l : scene->labels) {
    UE2Label_destroy(l);
    l = nullptr;
  }
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) ||
      !GalleryScreen_openApplication(scene, "text gallery", 0x56, onDestroy) || !GalleryScreen_openWindow(scene, 1))
    return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  static const LabelSpec specs[] = {
      {2, 40, 30, 700, 80, "Kelda text", 48, 6, 0xFFFFFF, 0x263238, 4},
      {3, 40, 130, 700, 80, "Red words", 40, 3, 0xFF0000, 0x263238, 5},
      {4, 40, 230, 700, 80, "Right side", 36, 3, 0x00FF00, 0x263238, 6},
      {5, 40, 350, 300, 60, "Tap me", 32, 3, 0xB0BEC5, 0x37474F, 5},
  };
  for (int i = 0; i < 4; i++) {
    scene->labels[i] = makeLabel(specs[i]);
    if (scene->labels[i] == nullptr) return false;
  }
  ok(UE2Label_setOnMouseHandler(scene->labels[3], onTap, nullptr, 0x8), "mouse handler"); // ups
  ok(UE2Window_show(scene->window), "show");
  for (UE2Label *l : scene->labels) report(l);
  say("ready");
  return true;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  return GalleryScreen_pointer(scene, sink, e);
}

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
// the host.
void GalleryUE2Text_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryUE2TextID, tearDown)) say("set-up failed");
  }
  if (scene != nullptr) GalleryScreen_show(scene, buildScene, onPointer, nullptr);
  Comp_unlock(ctx);
}
