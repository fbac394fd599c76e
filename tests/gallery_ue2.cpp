// The UI gallery's "ue2" screen: the controls window driven through UE2
// handles. An application of the runtime's client makes every control
// through the control manager (filed with the runtime's component manager,
// over a display manager drawing a 5-6-5 picture of the host's screen);
// the window is made as the file viewer makes its own (control ID 2, the
// screen's size, a key handler taking three keys, no border, no
// background, the application's main window, shown), and holds the first
// screen: a colour backdrop panel with a bordered panel holding the key
// target, a panel holding the drag source, a panel at 50 % and one at
// alpha 128, buttons, a label, a check box and radio buttons, all typed
// handles. The panels, buttons and label take their places, sizes,
// colours, border, scale, alpha and texts from the application's UI model
// "ue2.model", read from the resource path KELDA_GALLERY_UE2_RESOURCES
// names ("/ue2" under the engine's folder when unset); the check box and
// radio buttons are made in code. "Next" (720,440 200×64) puts the second
// screen (a panel with a label and "Back", 40,440 200×64) into the window
// in place of the first; "Back" puts the first back.
// Handlers run on the UE2 event thread, write a trace line ("Gallery: ue2 "
// and the line) and change the controls through their handles:
//   select id=7            the button (turns green)
//   checkstate id=12 v=N   the check box (amber 0, grey 2, green 1)
//   checkstate id=14|15 v=N the radio buttons "One" and "Two" (320,140 and
//                          520,140, 180×52); with KELDA_GALLERY_STATE_IMAGES
//                          a URL prefix, the toggles show the images
//                          checked.png, unchecked.png, indeterminate.png
//                          there
//   key id=5 0xK down|up   the key target, filtered to one key (its frame
//                          turns white while the key is down)
//   drag start id=9        the drag source (turns purple), a child of the
//                          dock panel (id 24); the dock hears it as
//   drag child id=9 kind=N its child's drag (1 start, 4 end)
//   rollover / rollout id=N the button, under a hovering pointer
//   batch id=3 x=X y=Y     a tap on the label moves and resizes it through
//                          one property cache
//   select id=23, hide id=22  the hide button hides the faint panel, whose
//                          hide handler answers
//   window key 0xK down|up the window, for the three keys it takes (the
//                          host's backspace and tab among them)
//   screen 2, screen 1     "Next" and "Back" switched the window's screen
// The host gives downs, moves and ups; as the controls screen does, an up
// within the wander threshold of its down is followed by a click. Keys go
// to the key target; 's' saves the display as a BMP ("shot"). "ready" is
// written once the window is shown, "gone" when the application's destroy
// handler took the scene down.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/model/ui_event_kelda.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/text/ue2_checkbox.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/text/ue2_radiobutton.h"
#include "tests/gallery_screen.h"

void GalleryUE2_draw(FileViewer_Runtime *rt);
bool GalleryUE2_busy();

namespace {

const InterfaceID GalleryUE2ID = 0x7E57000E;
const char *const Name = "ue2";

enum : uint32_t {
  WindowColour = 0x263238,
  ButtonColour = 0x1565C0,
  SelectedColour = 0x2E7D32,
  LabelColour = 0x37474F,
  Indeterminate = 0xFFB300,
  Unchecked = 0x9E9E9E,
  Checked = 0x2E7D32,
  KeyColour = 0x00838F,
  KeyDown = 0xFFFFFF,
  DragColour = 0x6A1B9A,
  Dragging = 0xAB47BC,
  FrameColour = 0x455A64,
  FrameBorder = 0xFFD54F,
  HalfColour = 0x00897B,
  FaintColour = 0xE53935,
  HiderColour = 0x5E35B1
};

// The key target takes this key only.
const int32_t FilteredKey = 0xFFFF04;

struct Scene : GalleryScreen_UE2 {
  UE2Panel *backdrop = nullptr, *framed = nullptr, *half = nullptr, *faint = nullptr;
  UE2Panel *dock = nullptr, *second = nullptr;
  UE2Control *button = nullptr, *label = nullptr, *check = nullptr, *keyed = nullptr, *dragged = nullptr,
             *hider = nullptr, *radios[2] = {}, *next = nullptr, *back = nullptr, *title = nullptr;
  int batches = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

// Reports a failed call by name; true when it succeeded.
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

// Called with the component lock held.
void present() {
  if (scene != nullptr) GalleryScreen_present(scene);
}

void colour(UE2Control *h, uint32_t rgb) {
  ok(UE2Control_setBackgroundProperties(h, 1, (int)rgb, 2, 255, 0), "background");
}

int32_t idOf(uintptr_t control) {
  int32_t id = 0;
  ok(UE2Control_getID((UE2Control *)control, &id), "getID");
  return id;
}

// After a handler changed something: the picture to the host.
void shown() {
  if (scene != nullptr) GalleryScreen_shown(scene);
}

/* ---- handlers (UE2 event thread) ---- */

void onSelect(uintptr_t, uintptr_t control, void *) {
  say("select id=" + std::to_string(idOf(control)));
  colour((UE2Control *)control, SelectedColour);
  shown();
}

// The hide button hides the faint panel.
void onHideSelect(uintptr_t, uintptr_t control, void *) {
  say("select id=" + std::to_string(idOf(control)));
  if (scene != nullptr && scene->faint != nullptr) ok(UE2Panel_setVisible(scene->faint, 0), "setVisible");
  shown();
}

void onHidden(uintptr_t, uintptr_t control, void *) { say("hide id=" + std::to_string(idOf(control))); }

void onWindowKey(uintptr_t, uintptr_t, uintptr_t key, uintptr_t released, uintptr_t, void *) {
  char line[64];
  snprintf(line, sizeof line, "window key 0x%X %s", (unsigned)key, released ? "up" : "down");
  say(line);
}

void onCheckState(uintptr_t, uintptr_t control, uintptr_t state, void *) {
  int32_t v = (int32_t)state;
  say("checkstate id=" + std::to_string(idOf(control)) + " v=" + std::to_string(v));
  colour((UE2Control *)control, v == 1 ? Checked : v == 2 ? Unchecked : Indeterminate);
  shown();
}

// A radio button's state: traced only (its image shows the state).
void onRadioState(uintptr_t, uintptr_t control, uintptr_t state, void *) {
  say("checkstate id=" + std::to_string(idOf(control)) + " v=" + std::to_string((int32_t)state));
  shown();
}

void onKey(uintptr_t, uintptr_t control, uintptr_t key, uintptr_t released, uintptr_t, void *) {
  char line[64];
  snprintf(line, sizeof line, "key id=%d 0x%X %s", idOf(control), (unsigned)key, released ? "up" : "down");
  say(line);
  ok(UE2Control_setBorderProperties((UE2Control *)control, 1, (int)KeyDown, 2, 255, 3, released ? 0 : 6, 0),
     "border");
  shown();
}

void onDrag(uintptr_t, uintptr_t control, uintptr_t state, void *) {
  const char *what = state == 1 ? "start" : state == 2 ? "move" : state == 4 ? "end" : "cancel";
  if (state == 2) return; // moves are many
  say(std::string("drag ") + what + " id=" + std::to_string(idOf(control)));
  colour((UE2Control *)control, state == 1 ? Dragging : DragColour);
  shown();
}

void onDragChild(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t child, uintptr_t, void *) {
  if (kind == 2) return; // moves are many
  say("drag child id=" + std::to_string(idOf(child)) + " kind=" + std::to_string((int)kind));
}

// The window holds one screen at a time: the one going is taken out, the
// one coming put in, as the application changes its screens.
void switchTo(UE2Panel *coming, UE2Panel *going, const char *line) {
  if (scene == nullptr || scene->window == nullptr) return;
  ok(UE2Window_removeControl(scene->window, (UE2Control *)going), "removeControl");
  ok(UE2Window_addControl(scene->window, (UE2Control *)coming), "addControl");
  say(line);
  shown();
}
void onNext(uintptr_t, uintptr_t, void *) {
  if (scene != nullptr) switchTo(scene->second, scene->backdrop, "screen 2");
}
void onBack(uintptr_t, uintptr_t, void *) {
  if (scene != nullptr) switchTo(scene->backdrop, scene->second, "screen 1");
}

void onRollover(uintptr_t, uintptr_t control, uintptr_t, void *) {
  say("rollover id=" + std::to_string(idOf(control)));
}
void onRollout(uintptr_t, uintptr_t control, uintptr_t, void *) {
  say("rollout id=" + std::to_string(idOf(control)));
}

// A tap on the label moves and resizes it through one property cache.
void onLabelMouse(uintptr_t, uintptr_t control, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr) return;
  UE2Control *h = (UE2Control *)control;
  int n = ++scene->batches;
  int32_t x = 320 + 40 * n, y = 40 + 10 * n;
  ok(UE2Label_beginPropertyCache((UE2Label *)h), "beginPropertyCache");
  ok(UE2Control_setPosition(h, x, y), "setPosition");
  ok(UE2Control_setDimensions(h, 300, 54), "setDimensions");
  ok(UE2Control_setAlpha(h, 255), "setAlpha");
  ok(UE2Control_setBackgroundProperties(h, 1, (int)0x5D4037, 0), "background");
  ok(UE2Label_endPropertyCache((UE2Label *)h), "endPropertyCache");
  say("batch id=" + std::to_string(idOf(control)) + " x=" + std::to_string(x) + " y=" + std::to_string(y));
  shown();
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
  case IControlCheckBoxClass_ID: made = UE2CheckBox_create(app, nullptr, controlId, x, y, (UE2CheckBox **)&c); break;
  case IControlRadioButtonClass_ID:
    made = UE2RadioButton_create(app, nullptr, controlId, x, y, (UE2RadioButton **)&c);
    break;
  default: made = UE2Button_create(app, nullptr, controlId, x, y, (UE2Button **)&c); break;
  }
  if (!ok(made, "create")) return nullptr;
  ok(UE2Control_setDimensions(c, w, h), "setDimensions");
  colour(c, rgb);
  if (text != nullptr) {
    switch (id) {
    case IControlLabelClass_ID: ok(UE2Label_setText((UE2Label *)c, text), "setText"); break;
    case IControlCheckBoxClass_ID: ok(UE2CheckBox_setText((UE2CheckBox *)c, text), "setText"); break;
    case IControlRadioButtonClass_ID: ok(UE2RadioButton_setText((UE2RadioButton *)c, text), "setText"); break;
    default: ok(UE2Button_setText((UE2Button *)c, text), "setText"); break;
    }
  }
  ok(into != nullptr ? UE2Panel_addControl(into, c) : UE2Window_addControl(scene->window, c), "addControl");
  return c;
}

// A typed handle made under a style of the application's model (which
// gives its place, size, look and text), put into the container (the
// window when null).
UE2Control *styled(InterfaceID id, int32_t controlId, const char *style, UE2Panel *into = nullptr) {
  UE2Control *c = nullptr;
  UE2Application *app = scene->app;
  UE2Error *made = nullptr;
  switch (id) {
  case IControlPanelClass_ID: made = UE2Panel_create(app, style, controlId, 0, 0, (UE2Panel **)&c); break;
  case IControlLabelClass_ID: made = UE2Label_create(app, style, controlId, 0, 0, (UE2Label **)&c); break;
  default: made = UE2Button_create(app, style, controlId, 0, 0, (UE2Button **)&c); break;
  }
  if (!ok(made, "create")) return nullptr;
  ok(into != nullptr ? UE2Panel_addControl(into, c) : UE2Window_addControl(scene->window, c), "addControl");
  return c;
}

// With KELDA_GALLERY_STATE_IMAGES giving a URL prefix ("file:///" names the
// engine's folder), the toggles show the images there named
// checked.png, unchecked.png and (check box) indeterminate.png.
void stateImages(UE2Control *c, bool radio) {
  const char *prefix = getenv("KELDA_GALLERY_STATE_IMAGES");
  if (prefix == nullptr) return;
  const char *names[] = {"checked", "unchecked", "indeterminate"};
  for (int state = 1; state <= (radio ? 2 : 3); state++) {
    std::string path = std::string(prefix) + names[state - 1] + ".png";
    ok(radio ? UE2RadioButton_setImagePath((UE2RadioButton *)c, state, path.c_str())
             : UE2CheckBox_setImagePath((UE2CheckBox *)c, state, path.c_str()),
       "setImagePath");
  }
}

// The handles, and the manager's filing: called when the application goes
// (before the client) or with the screen.
void destroyScene() {
  for (UE2Control **h : {&scene->button, &scene->label, &scene->check, &scene->radios[0], &scene->radios[1],
                         &scene->keyed, &scene->dragged, &scene->hider, &scene->next, &scene->back, &scene->title,
                         (UE2Control **)&scene->dock, (UE2Control **)&scene->second,
                         (UE2Control **)&scene->backdrop, (UE2Control **)&scene->framed,
                         (UE2Control **)&scene->half, (UE2Control **)&scene->faint,
                         (UE2Control **)&scene->window}) {
    UE2Control_destroy(*h);
    *h = nullptr;
  }
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "ue2 gallery", 0x55, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_UE2_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/ue2"), "resource path");
    ok(UE2Application_loadModel(scene->app, "ue2.model"), "model");
  }
  // The window, as the file viewer makes its own.
  if (!GalleryScreen_openWindow(scene, 2)) return false;
  UE2Window *w = scene->window;
  ok(UE2Window_setOnKeyHandler(w, onWindowKey, nullptr), "window key handler");
  ok(UE2Window_setKeyFilters(w, 1, 0xFFFF08, 1, 0xFFFF15, 1, 0xFFFF09, UE2Control_KeyFilterEnd), "window filters");
  ok(UE2Window_setBorder(w, nullptr), "window border");
  ok(UE2Window_setBackground(w, nullptr), "window background");
  ok(UE2Application_setMainWindow(scene->app, w), "main window");
  // The first screen: a colour backdrop the size of the screen holding
  // everything else.
  scene->backdrop = (UE2Panel *)styled(IControlPanelClass_ID, 1, "backdrop");
  if (scene->backdrop == nullptr) return false;
  ok(UE2Panel_setDimensions(scene->backdrop, W, H), "backdrop dimensions");
  UE2Panel *first = scene->backdrop;
  scene->button = styled(IControlButtonClass_ID, 7, "press", first);
  scene->label = styled(IControlLabelClass_ID, 3, "mover", first);
  scene->check = make(IControlCheckBoxClass_ID, 12, 40, 140, 240, 52, Indeterminate, "Option", first);
  if (scene->check != nullptr) stateImages(scene->check, false);
  for (int i = 0; i < 2; i++) {
    scene->radios[i] = make(IControlRadioButtonClass_ID, 14 + i, 320 + 200 * i, 140, 180, 52, Unchecked,
                            i == 0 ? "One" : "Two", first);
    if (scene->radios[i] == nullptr) return false;
    stateImages(scene->radios[i], true);
    ok(UE2RadioButton_setOnCheckStateChangedHandler((UE2RadioButton *)scene->radios[i], onRadioState, nullptr),
       "radio handler");
  }
  scene->framed = (UE2Panel *)styled(IControlPanelClass_ID, 20, "framed", first);
  scene->keyed = styled(IControlButtonClass_ID, 5, "keys", scene->framed);
  scene->dock = (UE2Panel *)styled(IControlPanelClass_ID, 24, "dock", first);
  scene->dragged = styled(IControlButtonClass_ID, 9, "dragme", scene->dock);
  scene->hider = styled(IControlButtonClass_ID, 23, "hider", first);
  scene->half = (UE2Panel *)styled(IControlPanelClass_ID, 21, "half", first);
  scene->faint = (UE2Panel *)styled(IControlPanelClass_ID, 22, "faint", first);
  scene->next = styled(IControlButtonClass_ID, 30, "next", first);
  // The second screen, out of the window until "Next" puts it in.
  UE2Error *made = UE2Panel_create(scene->app, "second", 40, 0, 0, &scene->second);
  if (!ok(made, "create")) return false;
  ok(UE2Panel_setDimensions(scene->second, W, H), "second dimensions");
  scene->title = styled(IControlLabelClass_ID, 41, "title", scene->second);
  scene->back = styled(IControlButtonClass_ID, 42, "back", scene->second);
  for (UE2Control *c : {scene->button, scene->label, scene->check, scene->keyed, scene->dragged, scene->hider,
                        scene->next, scene->back, scene->title, (UE2Control *)scene->dock,
                        (UE2Control *)scene->framed, (UE2Control *)scene->half, (UE2Control *)scene->faint})
    if (c == nullptr) return false;
  ok(UE2Button_setOnSelectHandler((UE2Button *)scene->button, onSelect, nullptr), "select handler");
  ok(UE2Button_setOnRolloverHandler((UE2Button *)scene->button, onRollover, nullptr), "rollover handler");
  ok(UE2Button_setOnRolloutHandler((UE2Button *)scene->button, onRollout, nullptr), "rollout handler");
  ok(UE2CheckBox_setOnCheckStateChangedHandler((UE2CheckBox *)scene->check, onCheckState, nullptr),
     "checkstate handler");
  ok(UE2Button_setOnKeyHandler((UE2Button *)scene->keyed, onKey, nullptr), "key handler");
  ok(UE2Button_setKeyFilters((UE2Button *)scene->keyed, 1, FilteredKey, UE2Control_KeyFilterEnd), "key filters");
  ok(UE2Button_setDragSupport((UE2Button *)scene->dragged, 1), "drag support");
  ok(UE2Button_setOnDragHandler((UE2Button *)scene->dragged, onDrag, nullptr, 0xF), "drag handler");
  ok(UE2Label_setOnMouseHandler((UE2Label *)scene->label, onLabelMouse, nullptr, 0x8), "mouse handler"); // ups
  ok(UE2Button_setOnSelectHandler((UE2Button *)scene->hider, onHideSelect, nullptr), "hide select handler");
  ok(UE2Panel_setOnHideHandler(scene->faint, onHidden, nullptr), "hide handler");
  ok(UE2Panel_setOnDragChildHandler(scene->dock, onDragChild, nullptr, 0xF), "drag child handler");
  ok(UE2Button_setOnSelectHandler((UE2Button *)scene->next, onNext, nullptr), "next handler");
  ok(UE2Button_setOnSelectHandler((UE2Button *)scene->back, onBack, nullptr), "back handler");
  ok(UE2Window_show(w), "show");
  ok(UE2Window_setFocus(w), "focus"); // the window hears the keys it filters
  say("ready");
  return true;
}

/* ---- input ---- */

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  return GalleryScreen_pointer(scene, sink, e);
}

// Keys go to the key target, the cursor keys in the controls' numbering
// (as the product's input layer hands them on).
int onKeyEvent(IUIEventHandlerClass *, const UIEvent *e) {
  if (scene == nullptr || scene->keyed == nullptr) return 0;
  // 's' saves the window's display as the control layer sees it (a BMP at
  // KELDA_GALLERY_SHOT), when that is set.
  const char *shot = getenv("KELDA_GALLERY_SHOT");
  if (e->words[0] == 's' && e->words[1] != 0 && shot != nullptr) {
    IControlBase_takeScreenshot(UE2Window_getInterface(scene->window), shot);
    say("shot");
    return 1;
  }
  UIEvent key = *e;
  if (key.words[0] >= UIKey_Up && key.words[0] <= UIKey_Right) key.words[0] += (int)UIKey_CtlUp - (int)UIKey_Up;
  // The window hears every key through its filters, backspace and tab in
  // the controls' numbering (0xFFFF00 and the engine's code); the key
  // target hears them too.
  UIEvent windowKey = key;
  int engineKey = UIEventKelda_keyTranslateToKelda(key.words[0]);
  if (key.words[0] >= 0x10000 && (engineKey == 8 || engineKey == 9)) windowKey.words[0] = 0xFFFF00 + engineKey;
  IControlBase_processUIEvent(UE2Window_getInterface(scene->window), &windowKey);
  int taken = IControlBase_processUIEvent(UE2Control_getInterface(scene->keyed), &key);
  present();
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

bool setUp(FileViewer_Runtime *rt) {
  scene = new Scene;
  return GalleryScreen_begin(scene, rt, Name, GalleryUE2ID, tearDown);
}

} // namespace

// Nothing on the screen moves by itself: busy only until the window is
// built (the handlers' work on the command thread is the glue's to wait
// for).
bool GalleryUE2_busy() { return scene == nullptr || (!scene->gone && scene->window == nullptr); }

// Draws the screen: sets it up on the first call, builds it again for a new
// screen size, and copies the picture to the host.
void GalleryUE2_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt)) say("set-up failed");
  if (scene != nullptr) GalleryScreen_show(scene, buildScene, onPointer, onKeyEvent);
  Comp_unlock(ctx);
}
