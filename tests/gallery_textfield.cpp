// The UI gallery's "textfield" screen: two text fields made through the
// UE2 text-field API over a window of the UE2 container API, one edited
// through a modal text request and one inline with the host's keyboard.
// An application of the runtime's client makes the controls through the
// control manager (filed with the runtime's component manager, over a
// display manager drawing a 5-6-5 picture of the host's screen). Trace
// lines begin "Gallery: textfield ":
//   ready                       the window is shown
//   field id=N text="..." mode=M what a field reads back after set-up
//   editStart id=N              a field's editing-start handler ran
//   editFinish id=N text="..."  its editing-finish handler, with the text
//                               getText gives then
//   string request caption="..." the input request's string handler was
//                               asked (and answered "abc")
//   gone                        the application's destroy handler took it
//                               down
// The text fields (window the screen's size, dark grey 0x263238; inline
// text entry is switched on for the engine first):
//   id 5 at 40,40 600×70    "Tap to enter" DejaVu Sans 32, white on
//                           0x37474F, edit mode 2 (a modal text request)
//   id 6 at 40,160 600×70   empty, DejaVu Sans 32, yellow on 0x455A64,
//                           edit mode 1 (inline, keys routed to it)
//   id 7 at 40,280 200×60   a "Done" button: tapping it takes the focus,
//                           which ends inline editing.
// Text requests: the user-request broker gives blocking requests (the text
// field's modal one) to the host or to its preset answer, never to a
// registered handler; the gallery's answer "abc" is set as that preset
// when the screen is built, and its input request's string handler gives
// the same answer to the requests that do reach handlers.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/user_request.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/text/ue2_inputrequest.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"
#include "tests/gallery_screen.h"

void GalleryTextField_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryTextFieldID = 0x7E570021;
const char *const Name = "textfield";
const char *const Answer = "abc";

struct Scene : GalleryScreen_UE2 {
  UE2TextField *modal = nullptr, *inlineField = nullptr;
  UE2Button *done = nullptr;
  UE2InputRequest *request = nullptr;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

// Called with the component lock held.
void present() {
  if (scene != nullptr) GalleryScreen_present(scene);
}

void shown() {
  if (scene != nullptr) GalleryScreen_shown(scene);
}

std::string textOf(UE2TextField *f) {
  char *text = nullptr;
  if (!ok(UE2TextField_getText(f, &text), "getText")) return "";
  std::string s = text != nullptr ? text : "";
  UE2Mem_free(text);
  return s;
}

int32_t idOf(UE2TextField *f) {
  int32_t id = 0;
  ok(UE2TextField_getID(f, &id), "getID");
  return id;
}

/* ---- handlers (the UE2 event thread) ---- */

void onEditingStart(uintptr_t, uintptr_t control, void *) {
  if (scene == nullptr) return;
  say("editStart id=" + std::to_string(idOf((UE2TextField *)control)));
}

void onEditingFinish(uintptr_t, uintptr_t control, void *) {
  if (scene == nullptr) return;
  UE2TextField *f = (UE2TextField *)control;
  say("editFinish id=" + std::to_string(idOf(f)) + " text=\"" + textOf(f) + "\"");
  shown();
}

void onString(uintptr_t handle, uintptr_t reserved, uintptr_t, uintptr_t caption, uintptr_t, uintptr_t, uintptr_t,
              uintptr_t, uintptr_t, uintptr_t, void *) {
  say(std::string("string request caption=\"") + (caption != 0 ? (const char *)caption : "") + "\"");
  ok(UE2InputRequest_setStringValue((UE2InputRequest *)handle, (intptr_t)reserved, Answer), "setStringValue");
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_applicationGone(scene, destroyScene);
}

/* ---- building ---- */

struct FieldSpec {
  int32_t id;
  int x, y, w, h;
  const char *text;
  uint32_t colour, background;
  int32_t editMode;
};

UE2TextField *makeField(const FieldSpec &s) {
  UE2TextField *f = nullptr;
  if (!ok(UE2TextField_create(scene->app, nullptr, s.id, s.x, s.y, &f), "create")) return nullptr;
  // One batch: geometry, background, font, colour, text, margins and mode.
  ok(UE2TextField_beginPropertyCache(f), "beginPropertyCache");
  ok(UE2TextField_setDimensions(f, s.w, s.h), "setDimensions");
  ok(UE2TextField_setBackgroundProperties(f, 1, (int)s.background, 2, 255, 0), "background");
  ok(UE2TextField_setFontProperties(f, 1, "DejaVu Sans", 2, 32, 0), "setFontProperties");
  ok(UE2TextField_setTextProperties(f, 1, (int)s.colour, 3, 4, 0), "setTextProperties");
  ok(UE2TextField_setText(f, s.text), "setText");
  ok(UE2TextField_setMultiline(f, 0), "setMultiline");
  ok(UE2TextField_setEditMode(f, s.editMode), "setEditMode");
  ok(UE2TextField_endPropertyCache(f), "endPropertyCache");
  ok(UE2TextField_setMargins(f, 12, 12, 0, 0), "setMargins");
  ok(UE2TextField_setOnEditingStartHandler(f, onEditingStart, nullptr), "start handler");
  ok(UE2TextField_setOnEditingFinishHandler(f, onEditingFinish, nullptr), "finish handler");
  ok(UE2Window_addControl(scene->window, &f->control), "addControl");
  int32_t mode = 0;
  ok(UE2TextField_getEditMode(f, &mode), "getEditMode");
  say("field id=" + std::to_string(s.id) + " text=\"" + textOf(f) + "\" mode=" + std::to_string(mode));
  return f;
}

void destroyScene() {
  UE2TextField_destroy(scene->modal);
  UE2TextField_destroy(scene->inlineField);
  UE2Button_destroy(scene->done);
  UE2InputRequest_destroy(scene->request);
  scene->modal = scene->inlineField = nullptr;
  scene->done = nullptr;
  scene->request = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  if (!GalleryScreen_openDisplay(scene, W, H) ||
      !GalleryScreen_openApplication(scene, "text field gallery", 0x57, onDestroy))
    return false;
  // The answers to text requests (see the file's comment).
  if (ok(UE2InputRequest_create(scene->app, &scene->request), "input request"))
    ok(UE2InputRequest_setStringHandler(scene->request, onString, nullptr), "string handler");
  if (ctx->core == nullptr || CommonUserRequest_setNextString(ctx->core, Answer) != 0) say("preset failed");
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  static const FieldSpec modal = {5, 40, 40, 600, 70, "Tap to enter", 0xFFFFFF, 0x37474F, 2};
  static const FieldSpec inlineSpec = {6, 40, 160, 600, 70, "", 0xFFFF00, 0x455A64, 1};
  scene->modal = makeField(modal);
  scene->inlineField = makeField(inlineSpec);
  if (scene->modal == nullptr || scene->inlineField == nullptr) return false;
  if (!ok(UE2Button_create(scene->app, nullptr, 7, 40, 280, &scene->done), "button")) return false;
  ok(UE2Button_setDimensions(scene->done, 200, 60), "button size");
  ok(UE2Button_setText(scene->done, "Done"), "button text");
  ok(UE2Window_addControl(scene->window, &scene->done->control), "add button");
  ok(UE2Window_show(scene->window), "show");
  say("ready");
  return true;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  return GalleryScreen_pointer(scene, sink, e);
}

// The application's key routing: every key goes to the inline field.
int onKey(IUIEventHandlerClass *, const UIEvent *e) {
  if (scene == nullptr || scene->inlineField == nullptr) return 0;
  int taken = IControlBase_processUIEvent(UE2TextField_getInterface(scene->inlineField), e);
  present();
  return taken != 0 ? taken : 1;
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
void GalleryTextField_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryTextFieldID, tearDown)) say("set-up failed");
    // Inline editing is asked for before any field is made.
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_inlineTextEntry", 1, 0);
  }
  if (scene != nullptr) GalleryScreen_show(scene, buildScene, onPointer, onKey);
  Comp_unlock(ctx);
}
