// The UI gallery's "ue2anim" screen: the UE2 animation and effect API on a
// window of controls. An application of the runtime's client makes every
// control through the control manager (over a display manager drawing a
// 5-6-5 picture of the host's screen), as the "ue2" screen does: a
// backdrop, a column of buttons on the left, and what they play with:
//   Move      a move animation of the blue button to the right
//   Fade      a property animation fading the amber label to alpha 64
//   Morph     a morph from the grey panel to the indigo one under it: the
//             red button moves into the indigo panel keeping its place on
//             screen, and the emptied grey panel is hidden when it ends
//   Dissolve  a Flux dissolve from panel A (green) to panel B (purple)
//   Flip      a Flux flip back from B to A
//   Wipe      a wipe from A to B through the wipe kind's own functions
//   Shadow    a shadow effect (the "gallery" style) on the first picture
//   Grey      a grey effect on the second picture
//   Link      a propagator repeating the slider's alpha to the teal label,
//             then the slider's alpha set to 96
// Animations and transitions run on the Conductor's clock; every frame is
// copied to the host. Handlers run on the UE2 event thread and write trace
// lines ("Gallery: ue2anim " and the line): "ready", "<name> started",
// "<name> ended <event>" (2 finished, 3 stopped), "<name> applied",
// "<name> failed 0x<n>" and "gone". A redraw reports the screen busy to
// the script's "wait idle" from a tap on a button until what it started
// has ended.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/display/animatee.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "tests/gallery_screen.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/animation/ue2_flux_animation.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/base/ue2_property_propagator.h"

void GalleryUE2Anim_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryUE2AnimID = 0x7E570010;
const char *const Name = "ue2anim";

enum : uint32_t {
  WindowColour = 0x263238,
  TriggerColour = 0x546E7A,
  MoverColour = 0x1565C0,
  FadeColour = 0xFFB300,
  MorphFrom = 0x455A64,
  MorphTo = 0x283593,
  TravellerColour = 0xE53935,
  PanelA = 0x2E7D32,
  PanelB = 0x6A1B9A,
  PictureColour = 0xFF7043,
  SliderColour = 0x8D6E63,
  LinkedColour = 0x00897B
};

// The buttons on the left, top to bottom, with their control ids.
const char *const Triggers[] = {"move", "fade", "morph", "dissolve", "flip", "wipe", "shadow", "grey", "link"};
const int TriggerCount = (int)(sizeof Triggers / sizeof Triggers[0]);
const int TriggerX = 20, TriggerY = 20, TriggerW = 160, TriggerH = 48, TriggerStep = 60, TriggerId = 101;

struct Scene : GalleryScreen_UE2 {
  UE2Panel *backdrop = nullptr, *morphFrom = nullptr, *morphTo = nullptr, *panelA = nullptr, *panelB = nullptr;
  UE2Control *triggers[TriggerCount] = {};
  UE2Control *mover = nullptr, *faded = nullptr, *traveller = nullptr, *picture = nullptr, *greyed = nullptr,
             *linked = nullptr;
  UE2Slider *slider = nullptr;
  // What the buttons made, kept until the scene goes.
  UE2Animation *animations[6] = {};
  UE2EffectShadow *shadow = nullptr;
  UE2EffectGrey *grey = nullptr;
  UE2PropertyFunctionPropagator *propagator = nullptr;
  Conductor_UpdateInterface redraw = {};
  bool redrawing = false;
};
Scene *scene = nullptr;

// Taps on a button whose handler has not yet run, and animations started
// and not yet ended: the screen is busy while either is above 0.
std::atomic<int> pending{0}, running{0};

void say(const std::string &line) { GalleryScreen_say(Name, line); }

// Reports a failed call by name; true when it succeeded.
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

// Called with the component lock held.
void present() {
  if (scene != nullptr) GalleryScreen_present(scene);
}

// After each Conductor frame, with the component lock held.
void afterFrame(void *) { present(); }

void shown() {
  if (scene != nullptr) GalleryScreen_shown(scene);
}

void colour(UE2Control *h, uint32_t rgb) {
  ok(UE2Control_setBackgroundProperties(h, 1, (int)rgb, 2, 255, 0), "background");
}

/* ---- what the buttons play (UE2 event thread) ---- */

// The end of an animation: user data is its name.
void onEnded(uintptr_t, uintptr_t, uintptr_t event, void *name) {
  say(std::string((const char *)name) + " ended " + std::to_string((int)event));
  shown();
  running--;
}

// Keeps a started animation in slot; false (and the failure said) when it
// could not be made or started.
bool started(int slot, UE2Error *e, UE2Animation *a, const char *name) {
  if (!ok(e, name)) {
    UE2Animation_destroy(a);
    return false;
  }
  UE2Animation_destroy(scene->animations[slot]);
  scene->animations[slot] = a;
  say(std::string(name) + " started");
  return true;
}

void playMove() {
  UE2Animation *a = nullptr;
  running++;
  UE2Error *e = UE2MoveAnimation_run(scene->app, "gallery", 600, scene->mover, 480, 20, 1, 0, onEnded,
                                     (void *)"move", &a);
  if (!started(0, e, a, "move")) running--;
}

void playFade() {
  UE2Animation *a = nullptr;
  UE2Error *e = UE2PropertyAnimation_create(scene->app, "gallery", &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, 600);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 1, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, scene->faded);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, Animatee_Alpha, 255, 64);
  running++;
  if (e == nullptr) e = UE2PropertyAnimation_start(a, onEnded, (void *)"fade");
  if (!started(1, e, a, "fade")) running--;
}

// The morph's end: the initial panel, empty now, goes.
void onMorphEnded(uintptr_t application, uintptr_t handle, uintptr_t event, void *name) {
  ok(UE2Panel_setVisible(scene->morphFrom, 0), "hide the initial panel");
  onEnded(application, handle, event, name);
}

void playMorph() {
  UE2Animation *a = nullptr;
  running++;
  UE2Error *e = UE2MorphAnimation_run(scene->app, "gallery", 600, 0, (UE2Control *)scene->morphFrom,
                                      (UE2Control *)scene->morphTo, 1, 0, onMorphEnded, (void *)"morph", &a);
  if (!started(2, e, a, "morph")) running--;
}

// A Flux transition of the kind create makes, from one panel to the other.
void playFlux(int slot, UE2Error *(*create)(void *, const char *, UE2Animation **), UE2Panel *from, UE2Panel *to,
              const char *name) {
  UE2Animation *a = nullptr;
  UE2Error *e = create(scene->app, "gallery", &a);
  if (e == nullptr) e = UE2FluxAnimation_setDuration(a, 600);
  if (e == nullptr) e = UE2FluxAnimation_setOutgoing(a, (UE2Control *)from);
  if (e == nullptr) e = UE2FluxAnimation_setIncoming(a, (UE2Control *)to);
  running++;
  if (e == nullptr) e = UE2FluxAnimation_start(a, onEnded, (void *)name);
  if (!started(slot, e, a, name)) running--;
}

// The wipe, through its own kind's functions.
void playWipe() {
  UE2Animation *a = nullptr;
  UE2Error *e = UE2WipeAnimation_create(scene->app, "gallery", &a);
  if (e == nullptr) e = UE2WipeAnimation_setDuration(a, 600);
  if (e == nullptr) e = UE2WipeAnimation_setOutgoing(a, (UE2Control *)scene->panelA);
  if (e == nullptr) e = UE2WipeAnimation_setIncoming(a, (UE2Control *)scene->panelB);
  running++;
  if (e == nullptr) e = UE2WipeAnimation_start(a, onEnded, (void *)"wipe");
  if (!started(5, e, a, "wipe")) running--;
}

void applyShadow() {
  if (scene->shadow == nullptr && !ok(UE2EffectShadow_create(scene->app, "gallery", &scene->shadow), "shadow"))
    return;
  if (ok(UE2Control_applyEffect(scene->picture, scene->shadow), "shadow")) say("shadow applied");
}

void applyGrey() {
  if (scene->grey == nullptr && !ok(UE2EffectGrey_create(scene->app, nullptr, &scene->grey), "grey")) return;
  if (ok(UE2Control_applyEffect(scene->greyed, scene->grey), "grey")) say("grey applied");
}

// The slider's alpha drives the label's: every set of it is repeated to
// the label.
void link() {
  if (scene->propagator == nullptr) {
    if (!ok(UE2PropertyFunctionPropagator_create(scene->app, &scene->propagator), "link")) return;
    if (!ok(UE2PropertyFunctionPropagator_setMappedProperty(scene->propagator, Animatee_Alpha), "link") ||
        !ok(UE2PropertyFunctionPropagator_setMappedControl(scene->propagator, (UE2Control *)scene->slider),
            "link") ||
        !ok(UE2PropertyFunctionPropagator_attach(scene->propagator, scene->linked), "link"))
      return;
  }
  if (ok(UE2Slider_setAlpha(scene->slider, 96), "link")) say("link applied");
}

void onTrigger(uintptr_t, uintptr_t, void *which) {
  if (scene != nullptr && !scene->gone) {
    switch ((int)(intptr_t)which) {
    case 0: playMove(); break;
    case 1: playFade(); break;
    case 2: playMorph(); break;
    case 3: playFlux(3, UE2DissolveAnimation_create, scene->panelA, scene->panelB, "dissolve"); break;
    case 4: playFlux(4, UE2FlipAnimation_create, scene->panelB, scene->panelA, "flip"); break;
    case 5: playWipe(); break;
    case 6: applyShadow(); break;
    case 7: applyGrey(); break;
    default: link(); break;
    }
    shown();
  }
  pending--;
}

// The application goes with the client: its handles go first.
void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_applicationGone(scene, destroyScene);
}

/* ---- building ---- */

// A typed handle of the control id names, sized, coloured, labelled and
// put into the container (the window when null).
UE2Control *make(InterfaceID id, int32_t controlId, int x, int y, int w, int h, uint32_t rgb, const char *text,
                 UE2Panel *into = nullptr) {
  UE2Control *c = nullptr;
  UE2Application *app = scene->app;
  UE2Error *made = nullptr;
  switch (id) {
  case IControlPanelClass_ID: made = UE2Panel_create(app, nullptr, controlId, x, y, (UE2Panel **)&c); break;
  case IControlLabelClass_ID: made = UE2Label_create(app, nullptr, controlId, x, y, (UE2Label **)&c); break;
  case IControlSliderClass_ID: made = UE2Slider_create(app, nullptr, controlId, x, y, (UE2Slider **)&c); break;
  default: made = UE2Button_create(app, nullptr, controlId, x, y, (UE2Button **)&c); break;
  }
  if (!ok(made, "create")) return nullptr;
  ok(UE2Control_setDimensions(c, w, h), "setDimensions");
  colour(c, rgb);
  IControlBaseClass *o = (IControlBaseClass *)UE2Control_getInterface(c);
  if (text != nullptr) {
    if (id == IControlLabelClass_ID)
      IUnknown_release(((const IControlLabel_Methods *)o->base.methodTable)->setText(o, text));
    else
      IUnknown_release(((const IControlButton_Methods *)o->base.methodTable)->setText(o, text));
  }
  ok(into != nullptr ? UE2Panel_addControl(into, c) : UE2Window_addControl(scene->window, c), "addControl");
  return c;
}

// The handles, and the manager's filing: called when the application goes
// (before the client) or with the screen.
void destroyScene() {
  for (UE2Animation *&a : scene->animations) {
    UE2Animation_destroy(a);
    a = nullptr;
  }
  UE2EffectShadow_destroy(scene->shadow);
  UE2EffectGrey_destroy(scene->grey);
  UE2PropertyFunctionPropagator_destroy(scene->propagator);
  scene->shadow = nullptr;
  scene->grey = nullptr;
  scene->propagator = nullptr;
  std::vector<UE2Control **> all;
  for (UE2Control *&t : scene->triggers) all.push_back(&t);
  for (UE2Control **h : {&scene->mover, &scene->faded, &scene->traveller, &scene->picture, &scene->greyed,
                         &scene->linked, (UE2Control **)&scene->slider, (UE2Control **)&scene->panelA,
                         (UE2Control **)&scene->panelB, (UE2Control **)&scene->morphFrom,
                         (UE2Control **)&scene->morphTo, (UE2Control **)&scene->backdrop,
                         (UE2Control **)&scene->window})
    all.push_back(h);
  for (UE2Control **h : all) {
    UE2Control_destroy(*h);
    *h = nullptr;
  }
  GalleryScreen_closeScene(scene);
}

void destroyDisplay() {
  if (scene->redrawing) Conductor_deregisterUpdateInterface(scene->ctx, &scene->redraw);
  scene->redrawing = false;
  GalleryScreen_closeDisplay(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  scene->redraw = Conductor_UpdateInterface{nullptr, afterFrame, nullptr};
  scene->redrawing = Conductor_registerUpdateInterface(scene->ctx, &scene->redraw) == 0;
  if (!GalleryScreen_openApplication(scene, "ue2anim gallery", 0x56, onDestroy) || !GalleryScreen_openWindow(scene, 2))
    return false;
  UE2Window *w = scene->window;
  ok(UE2Window_setBorder(w, nullptr), "window border");
  ok(UE2Window_setBackground(w, nullptr), "window background");
  ok(UE2Application_setMainWindow(scene->app, w), "main window");
  scene->backdrop = (UE2Panel *)make(IControlPanelClass_ID, 1, 0, 0, W, H, WindowColour, nullptr);
  for (int i = 0; i < TriggerCount; i++) {
    scene->triggers[i] = make(IControlButtonClass_ID, TriggerId + i, TriggerX, TriggerY + TriggerStep * i, TriggerW,
                              TriggerH, TriggerColour, Triggers[i]);
    if (scene->triggers[i] == nullptr) return false;
    ok(UE2Button_setOnSelectHandler((UE2Button *)scene->triggers[i], onTrigger, (void *)(intptr_t)i),
       "select handler");
  }
  scene->mover = make(IControlButtonClass_ID, 20, 220, 20, 200, 60, MoverColour, "Moves");
  scene->faded = make(IControlLabelClass_ID, 21, 220, 110, 300, 60, FadeColour, "Fades");
  // The final panel lies under the initial one and reaches past it.
  scene->morphTo = (UE2Panel *)make(IControlPanelClass_ID, 32, 220, 200, 440, 120, MorphTo, nullptr);
  scene->morphFrom = (UE2Panel *)make(IControlPanelClass_ID, 30, 220, 200, 200, 120, MorphFrom, nullptr);
  scene->traveller = make(IControlButtonClass_ID, 31, 20, 20, 100, 50, TravellerColour, "Morph", scene->morphFrom);
  scene->panelA = (UE2Panel *)make(IControlPanelClass_ID, 40, 220, 360, 300, 200, PanelA, nullptr);
  scene->panelB = (UE2Panel *)make(IControlPanelClass_ID, 41, 220, 360, 300, 200, PanelB, nullptr);
  make(IControlLabelClass_ID, 42, 20, 20, 120, 40, 0x1B5E20, "A", scene->panelA);
  make(IControlLabelClass_ID, 43, 160, 140, 120, 40, 0x4A148C, "B", scene->panelB);
  scene->picture = make(IControlPanelClass_ID, 50, 720, 360, 160, 100, PictureColour, nullptr);
  scene->greyed = make(IControlPanelClass_ID, 51, 720, 560, 160, 100, PictureColour, nullptr);
  scene->slider = (UE2Slider *)make(IControlSliderClass_ID, 60, 720, 20, 260, 40, SliderColour, nullptr);
  scene->linked = make(IControlLabelClass_ID, 61, 720, 100, 260, 60, LinkedColour, "Linked");
  for (UE2Control *c : {scene->mover, scene->faded, scene->traveller, scene->picture, scene->greyed, scene->linked,
                        (UE2Control *)scene->slider, (UE2Control *)scene->morphFrom, (UE2Control *)scene->morphTo,
                        (UE2Control *)scene->panelA, (UE2Control *)scene->panelB, (UE2Control *)scene->backdrop})
    if (c == nullptr) return false;
  ok(UE2Panel_setVisible(scene->panelB, 0), "hide B");
  ok(UE2Window_show(w), "show");
  say("ready");
  return true;
}

/* ---- input ---- */

bool onTriggerAt(int x, int y) {
  if (x < TriggerX || x >= TriggerX + TriggerW || y < TriggerY) return false;
  int i = (y - TriggerY) / TriggerStep;
  return i < TriggerCount && (y - TriggerY) % TriggerStep < TriggerH;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  // A release on a button: its handler is due.
  if (e->words[2] == 2 && scene->manager != nullptr && onTriggerAt(e->words[0], e->words[1])) pending++;
  return GalleryScreen_pointer(scene, sink, e);
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  GalleryScreen_dropSinks(scene);
  destroyScene();
  destroyDisplay();
  delete scene;
  scene = nullptr;
}

bool setUp(FileViewer_Runtime *rt) {
  scene = new Scene;
  return GalleryScreen_begin(scene, rt, Name, GalleryUE2AnimID, tearDown);
}

} // namespace

// Draws the screen: sets it up on the first call and copies the picture to
// the host; answers the script's "wait idle" busy while a tap's work runs.
void GalleryUE2Anim_draw(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt)) say("set-up failed");
  if (scene != nullptr) GalleryScreen_show(scene, buildScene, onPointer, nullptr);
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (pending > 0 || running > 0)
    TabletPlatform_reportBusy(ticket);
  else
    TabletPlatform_reportIdle(ticket);
}
