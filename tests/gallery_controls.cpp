// The UI gallery's "controls" screen: a window built through the control
// manager (filed with the runtime's component manager, over a display
// manager drawing a 5-6-5 picture of the host's screen) with a button, a
// label, three check boxes and a radio pair. Pointer events reach the
// controls through the manager's own routing; after each event the screen
// copies the picture to the host.
//
// The host gives downs, moves and ups only. The product's input layer
// turns a touch that ends where it began into a click; until it exists the
// screen does the same here: an up within the wander threshold of its down
// is followed by a click.
//
// The controls take their places, sizes, colours and texts from the
// screen's UI model, "controls.model" in the folder KELDA_GALLERY_CONTROLS
// names ("file:///controls/" under the engine's folder when unset), loaded
// for a run-time context of the screen's own: the window, the button
// ("press", orange while the pointer is down on it through its
// "onMouseDown" set, blue again through "onMouseUp", its text "Pressed"
// through "onSelect"), the label ("status") and the toggles ("option" and
// "choice", whose places and texts the screen gives).
//
// Reactions, drawn as colours: the button turns green once selected and the
// label reads "Selected <n>"; a check box shows amber (indeterminate), grey
// (unchecked) or green (checked); a radio button red when checked, grey
// otherwise. Trace lines ("Gallery: controls " and): "select <n>", "check
// <index> <state>", "radio <index> <state>", "drag start", "ready".
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_screen.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/component_util.h"
#include "ui/component/event_classes.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

void GalleryControls_draw(FileViewer_Runtime *rt);
bool GalleryControls_busy();

namespace {

const InterfaceID GalleryControlsID = 0x7E57000C;

enum : uint32_t {
  WindowColour = 0x263238,
  ButtonColour = 0x1565C0,
  SelectedColour = 0x2E7D32,
  LabelColour = 0x37474F,
  Indeterminate = 0xFFB300,
  Unchecked = 0x9E9E9E,
  Checked = 0x2E7D32,
  RadioOn = 0xC62828
};

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  CtrlRunTimeContext *styles = nullptr; // the model's application
  IControlBaseClass *window = nullptr, *button = nullptr, *label = nullptr;
  IControlBaseClass *checks[3] = {}, *radios[2] = {};
  IUnknownBaseClass *buttonClient = nullptr, *checkClients[3] = {}, *radioClients[2] = {};
  IUIEventHandlerClass *pointerSink = nullptr, *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  IComponentRegistrationEventClass *registrations = nullptr;
  int selects = 0;
  GalleryScreen_Stroke stroke;
};
Scene *scene = nullptr;

void say(const char *line) { AlienDebug_output(line); }
void trace(const std::string &s) { say(("Gallery: controls " + s + "\n").c_str()); }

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

uint32_t checkColour(int32_t state) { return state == 1 ? Checked : state == 2 ? Unchecked : Indeterminate; }

/* ---- client event objects (slot 11: onSelect, onCheckStateChanged) ---- */

int indexOf(IControlEventClass *client, IUnknownBaseClass *const *clients, int n) {
  for (int i = 0; i < n; i++)
    if (clients[i] == &client->base) return i;
  return -1;
}

uintptr_t onSelect(IControlEventClass *) {
  scene->selects++;
  trace("select " + std::to_string(scene->selects));
  colour(scene->button, SelectedColour);
  std::string text = "Selected " + std::to_string(scene->selects);
  IUnknown_release(((const IControlLabel_Methods *)scene->label->base.methodTable)->setText(scene->label, text.c_str()));
  return 0;
}
uintptr_t onCheck(IControlEventClass *client, int32_t state) {
  int i = indexOf(client, scene->checkClients, 3);
  if (i < 0) return 0;
  trace("check " + std::to_string(i) + " " + std::to_string(state));
  colour(scene->checks[i], checkColour(state));
  return 0;
}
uintptr_t onRadio(IControlEventClass *client, int32_t state) {
  int i = indexOf(client, scene->radioClients, 2);
  if (i < 0) return 0;
  trace("radio " + std::to_string(i) + " " + std::to_string(state));
  colour(scene->radios[i], state == 1 ? RadioOn : Unchecked);
  return 0;
}
void fillSelect(void *t) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)t);
  ((IControlEvent_PlainFn *)t)[11] = onSelect;
}
void fillCheck(void *t) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)t);
  ((IControlEvent_StateFn *)t)[11] = onCheck;
}
void fillRadio(void *t) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)t);
  ((IControlEvent_StateFn *)t)[11] = onRadio;
}
IUnknownBaseClass *client(InterfaceID id, IUnknown_FillFn fill, IControlBaseClass *control, uint32_t high) {
  IUnknownBaseClass *c = IUnknownBaseClass_new(scene->ctx, sizeof(IUnknownBaseClass), id, 12, fill, nullptr);
  if (c != nullptr) IUnknown_release(IControlBase_methods(control)->registerEventHandler(control, 0, 0, high, c));
  return c;
}

/* ---- building ---- */

// The screen's model application.
const int32_t ModelApplication = 0x7E570C;

// A control made under a style of the screen's model, at x, y (the style
// may place it itself), given text when not null, put into the window.
IControlBaseClass *make(InterfaceID id, const char *style, int x, int y, const char *text) {
  IControlBaseClass *c = (IControlBaseClass *)IControlMgrClass_createControl(&scene->manager->base, scene->styles,
                                                                            id, 0, style, x, y);
  if (c == nullptr) return nullptr;
  if (id == IControlLabelClass_ID && text != nullptr) {
    IUnknown_release(((const IControlLabel_Methods *)c->base.methodTable)->setText(c, text));
  } else if (text != nullptr) {
    IUnknown_release(((const IControlButton_Methods *)c->base.methodTable)->setText(c, text));
  }
  if (scene->window != nullptr)
    IUnknown_release(((const IControlPanel_Methods *)scene->window->base.methodTable)->addControl(scene->window, &c->base));
  return c;
}

// The model, loaded once for the screen's run-time context.
bool loadModel() {
  if (scene->styles != nullptr) return true;
  if (CtrlRunTimeContext_initialise(scene->ctx, ModelApplication, &scene->styles) != 0) return false;
  const char *folder = getenv("KELDA_GALLERY_CONTROLS");
  std::string url = std::string(folder != nullptr ? folder : "file:///controls/") + "controls.model";
  uint16_t *wide = Component_unicodeFromUtf8(url.c_str());
  int err = wide != nullptr ? UiModelMan_loadModel(UiModel_slot(scene->ctx)->uiModelMan, ModelApplication, wide) : 1;
  Pal_Mem_free(wide);
  if (err != 0) say("Gallery: controls model failed\n");
  return err == 0;
}

void destroyScene() {
  IControlBaseClass *all[] = {scene->button, scene->label, scene->checks[0], scene->checks[1], scene->checks[2],
                              scene->radios[0], scene->radios[1]};
  for (IControlBaseClass *c : all) IUnknown_release(c);
  IUnknown_release(scene->window);
  scene->window = scene->button = scene->label = nullptr;
  for (auto &c : scene->checks) c = nullptr;
  for (auto &c : scene->radios) c = nullptr;
  IUnknown_release(scene->buttonClient);
  scene->buttonClient = nullptr;
  for (IUnknownBaseClass *&c : scene->checkClients) {
    IUnknown_release(c);
    c = nullptr;
  }
  for (IUnknownBaseClass *&c : scene->radioClients) {
    IUnknown_release(c);
    c = nullptr;
  }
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
  // Filed with the runtime: the manager takes the pointer events.
  IErrorClass *e = ComponentManager_registerComponent(scene->rt->manager, &scene->manager->base);
  if (e != nullptr) {
    IUnknown_release(e);
    return false;
  }
  if (!loadModel()) return false;
  scene->window = make(IControlWindowClass_ID, "window", 0, 0, nullptr);
  if (scene->window == nullptr) return false;
  IUnknown_release(IControlBase_methods(scene->window)->setDimensions(scene->window, W, H));
  scene->button = make(IControlButtonClass_ID, "press", 40, 40, nullptr);
  scene->label = make(IControlLabelClass_ID, "status", 320, 40, nullptr);
  for (int i = 0; i < 3; i++) {
    std::string text = "Option " + std::to_string(i + 1);
    scene->checks[i] = make(IControlCheckBoxClass_ID, "option", 40, 140 + 70 * i, text.c_str());
  }
  for (int i = 0; i < 2; i++) {
    std::string text = i == 0 ? "Left" : "Right";
    scene->radios[i] = make(IControlRadioButtonClass_ID, "choice", 40 + 260 * i, 380, text.c_str());
  }
  for (IControlBaseClass *c : {scene->button, scene->label, scene->checks[0], scene->checks[1], scene->checks[2],
                               scene->radios[0], scene->radios[1]})
    if (c == nullptr) return false;
  scene->buttonClient = client(0x1050001, fillSelect, scene->button, 0x1);
  for (int i = 0; i < 3; i++) scene->checkClients[i] = client(0x1050003, fillCheck, scene->checks[i], 0x2);
  for (int i = 0; i < 2; i++) scene->radioClients[i] = client(0x105000D, fillRadio, scene->radios[i], 0x2);
  IUnknown_release(((const IControlPanel_Methods *)scene->window->base.methodTable)->show(scene->window));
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
  if (scene->styles != nullptr) {
    if (UiModel_slot(scene->ctx)->uiModelMan != nullptr) UiModelMan_finaliseModel(UiModel_slot(scene->ctx)->uiModelMan, ModelApplication);
    CtrlRunTimeContext_finalise(scene->styles);
  }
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
  scene->component = GalleryScreen_registerComponent(rt, GalleryControlsID, tearDown);
  if (scene->component == nullptr) return false;
  scene->registrations = IComponentRegistrationEventClass_create(rt->ctx, GalleryControlsID, scene->component);
  if (scene->registrations == nullptr) return false;
  ((IComponentRegistration_Methods *)scene->registrations->sink.base.methodTable)->onComponentRegister = onRegister;
  IUnknown_release(ComponentManager_registerForEvents(rt->manager, &scene->registrations->sink.base, 1));
  return true;
}

} // namespace

// Nothing on the screen moves by itself: busy only until its window is
// built.
bool GalleryControls_busy() { return scene == nullptr || scene->manager == nullptr; }

// Draws the controls screen: sets it up on the first call, rebuilds it for
// a new screen size, and copies the picture to the host.
void GalleryControls_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt)) say("Gallery: controls set-up failed\n");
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
      if (!buildScene(W, H)) say("Gallery: controls scene failed\n");
      // The screen's sink comes after the manager's and passes events on.
      scene->previousPointer = rt->uiEvents->pointerHandler;
      scene->pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
    }
    if (scene->manager != nullptr) present();
  }
  Comp_unlock(ctx);
}
