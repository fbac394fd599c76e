// The UI gallery's "dialogs" screen: three dialogs, two side by side in the
// top two thirds of the window and one across the bottom third. On the left a message dialog popup of three buttons
// (yes, no, cancel) over a label; in the middle the find-and-replace dialog
// with its labels and fields filled in; at the bottom the viewer's question
// dialog built from its resource file "fileviewer-dialog.rsc" (ID 1013),
// its text set. The model, strings and resource file are read from the
// resource path KELDA_GALLERY_DIALOGS_RESOURCES ("/dialogs" under the
// engine's folder by default).
//
// Trace lines begin "Gallery: dialogs ":
//   ready                    the scene is built and shown
//   message W H              the message dialog's size
//   replace W H              the replace dialog's size
//   resource W H             the resource dialog's size
//   answer N                 a button of a dialog answered N
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/blades/popups/dialog_popup.h"
#include "app/blades/popups/resource_dialog.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"
#include "tests/gallery_screen.h"

void GalleryDialogs_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryDialogsID = 0x7E570031;
const char *const Name = "dialogs";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  UE2Panel *thirds[3] = {};
  DialogPopup message = {};
  bool messageMade = false;
  UE2Label *messageText = nullptr;
  ReplaceDialogPopup *replace = nullptr;
  UE2Panel *resource = nullptr;
  int frames = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void answered(DialogPopup *, int result, void *) { say("answer " + std::to_string(result)); }
void resourceAnswered(UE2Application *, UE2Panel *, UE2Control *, int32_t id, const ResourceDialog_Event *, void *) {
  say("answer " + std::to_string(id));
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  if (scene->messageMade) DialogPopup_destroy(&scene->message);
  scene->messageMade = false;
  UE2Label_destroy(scene->messageText);
  scene->messageText = nullptr;
  ReplaceDialogPopup_destroy(scene->replace);
  scene->replace = nullptr;
  if (scene->resource != nullptr) ResourceDialog_close(scene->app, scene->resource);
  scene->resource = nullptr;
  for (UE2Panel *&p : scene->thirds) {
    UE2Panel_destroy(p);
    p = nullptr;
  }
  GalleryScreen_closeScene(scene);
}

std::string sizeOf(UE2Control *c) {
  int32_t w = 0, h = 0;
  ok(UE2Control_getDimensions(c, &w, &h), "size");
  return std::to_string(w) + " " + std::to_string(h);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "dialogs gallery", 0x5A, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_DIALOGS_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/dialogs"), "resource path");
    ok(UE2Application_loadModel(scene->app, "dialogs.model"), "model");
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x37414F, 2, 255, 0), "window colour");
  UE2Panel *window = &scene->window->panel;
  // Two halves of the top two thirds, and the bottom third across.
  const int32_t places[3][4] = {{0, 0, W / 2, 2 * H / 3}, {W / 2, 0, W / 2, 2 * H / 3}, {0, 2 * H / 3, W, H / 3}};
  for (int i = 0; i < 3; i++) {
    if (!ok(UE2Panel_create(scene->app, nullptr, 0, places[i][0], places[i][1], &scene->thirds[i]), "place"))
      return false;
    ok(UE2Panel_setDimensions(scene->thirds[i], places[i][2], places[i][3]), "place size");
    ok(UE2Panel_addControl(window, (UE2Control *)scene->thirds[i]), "add place");
  }

  // A message over three buttons: yes, no, cancel.
  if (!ok(DialogPopup_init(&scene->message, scene->app, "Message", scene->thirds[0], BasePopup_ArrowNone, nullptr, 0, 0,
                           DialogPopup_YesNoCancel, BasePopup_AnimNone, BasePopup_AnimNone, nullptr),
          "message dialog"))
    return false;
  scene->messageMade = true;
  ok(DialogPopup_setOnButtonSelectedHandler(&scene->message, answered, nullptr), "message handler");
  if (ok(UE2Label_create(scene->app, "label.message", 0, 0, 0, &scene->messageText), "message text")) {
    ok(UE2Label_setText(scene->messageText, "Keep the changes?"), "text");
    ok(UE2Label_setDimensions(scene->messageText, 360, 60), "text size");
    ok(DialogPopup_addControl(&scene->message, (UE2Control *)scene->messageText), "add text");
  }
  ok(DialogPopup_setContentDimensions(&scene->message, 360, 60), "content size");
  ok(DialogPopup_resize(&scene->message), "message layout");
  ok(DialogPopup_show(&scene->message, nullptr, nullptr), "message show");
  say("message " + sizeOf((UE2Control *)scene->message.base.popupPanel));

  // Find and replace, its search text read only until enabled.
  if (ok(ReplaceDialogPopup_create(scene->app, scene->thirds[1], nullptr, nullptr, 1, 1, &scene->replace),
         "replace dialog")) {
    ok(ReplaceDialogPopup_setOnButtonSelectedHandler(scene->replace, answered, nullptr), "replace handler");
    ok(DialogPopup_setContentDimensions(&scene->replace->dialog, 360, 10), "replace width");
    ok(ReplaceDialogPopup_resize(scene->replace), "replace layout");
    ok(ReplaceDialogPopup_setSearchString(scene->replace, "the"), "search text");
    ok(ReplaceDialogPopup_setReplaceString(scene->replace, "a"), "replace text");
    // Shown in place: its slide and the screen's dimming are the popup's.
    ok(BasePopup_setVisible(&scene->replace->dialog.base, 1), "replace show");
    say("replace " + sizeOf((UE2Control *)scene->replace->dialog.base.popupPanel));
  }

  // The viewer's question from its resource file.
  if (ok(ResourceDialog_create(scene->app, "fileviewer-dialog.rsc", 1013, scene->thirds[2], resourceAnswered, nullptr,
                               nullptr, &scene->resource),
         "resource dialog")) {
    int32_t rw = 0, rh = 0;
    ok(UE2Panel_getDimensions(scene->resource, &rw, &rh), "resource size");
    ok(UE2Panel_setPosition(scene->resource, (W - rw) / 2, (H / 3 - rh) / 2), "resource place");
    UE2Control *area = nullptr, *text = nullptr;
    ok(UE2Panel_getControl(scene->resource, 4, &area), "message area");
    if (area != nullptr) ok(UE2Panel_getControl(UE2Panel_fromControl(area, 0), 1, &text), "message field");
    if (text != nullptr) ok(UE2TextField_setText(UE2TextField_fromControl(text, 0), "Save the changes?"), "text");
    UE2Control_destroy(text);
    UE2Control_destroy(area);
    const char *labels[] = {"Save", "Don't save", "Cancel"};
    for (int32_t i = 1; i <= 3; i++) {
      UE2Control *container = nullptr, *button = nullptr;
      ok(UE2Panel_getControl(scene->resource, i, &container), "button container");
      if (container != nullptr) ok(UE2Panel_getControl(UE2Panel_fromControl(container, 0), i, &button), "button");
      if (button != nullptr) ok(UE2Button_setText(UE2Button_fromControl(button, 0), labels[i - 1]), "button text");
      UE2Control_destroy(button);
      UE2Control_destroy(container);
    }
    say("resource " + sizeOf((UE2Control *)scene->resource));
  }

  ok(UE2Window_show(scene->window), "show");
  say("ready");
  return true;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

} // namespace

// Draws the screen: sets it up on the first call and copies the picture to
// the host; idle once a few frames have been shown.
void GalleryDialogs_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryDialogsID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->frames++ >= 10) busy = false;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
