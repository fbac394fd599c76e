// The UI gallery's "password" screen: a protected document opened in a
// file-viewer control while an input request of the same application
// answers the engine's question for its password. The input request's
// password handler makes it the engine's handler of document passwords;
// the engine's question arrives as a password event on the UE2 event
// thread, and the handler answers it with KELDA_GALLERY_PASSWORD; it gives
// up (answers with no password) when there is no such variable or when the
// question comes again after a wrong answer. The document
// is KELDA_GALLERY_FILE (a name in KELDA_DIRECTORY), opened once the window
// is shown; the file viewer fills the window under a label (white DejaVu
// Sans 36 on 0x263238, 20,10 and 80 high) that says how far it got:
// "Opening a protected document", "Password asked and answered", "Opened
// with the password: N pages" or "Not opened".
//
// Trace lines begin "Gallery: password ":
//   ready                 the window is shown and the document asked for
//   asked default=D       the engine asked (D: its default password or -)
//   answered              the handler gave its answer
//   loaded pages N        the document opened with N pages
//   error K               the document failed (K: the error kind)
// Redraws answer the script's "wait idle" as busy until the document has
// loaded and its layout has settled, or failed.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/control_manager.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_inputrequest.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryPassword_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryPasswordID = 0x7E570022;
const char *const Name = "password";
const int StatusHeight = 100;

struct Scene : GalleryScreen_UE2 {
  UE2FileViewer *fv = nullptr;
  UE2InputRequest *question = nullptr;
  UE2Label *status = nullptr;
  std::atomic<int> loaded{0}, failed{0}, asked{0};
  int quiet = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

// Shows the state of the question above the document.
void show(const char *text) {
  if (scene != nullptr && scene->status != nullptr) ok(UE2Label_setText(scene->status, text), "setText");
}

// The document the file viewer shows, or null. Called with the lock held.
Edr *documentOf() {
  IUnknownBaseClass *o = scene->fv != nullptr ? scene->fv->control.controlInterface : nullptr;
  UIControl_FvSimple *c = o != nullptr ? (UIControl_FvSimple *)GetControlImpl((IControlBaseClass *)o) : nullptr;
  return c != nullptr ? UIControl_DocViewItemManager_getDocument(c->manager) : nullptr;
}

/* ---- handlers (UE2 event thread) ---- */

// The engine's question for the document's password.
void onPassword(uintptr_t handle, uintptr_t reserved, uintptr_t defaultPassword, void *) {
  say(std::string("asked default=") + (defaultPassword != 0 ? (const char *)defaultPassword : "-"));
  // A second question means the first answer was wrong: it is given up.
  const char *answer = scene != nullptr && scene->asked++ == 0 ? getenv("KELDA_GALLERY_PASSWORD") : nullptr;
  ok(UE2InputRequest_setPasswordValue((UE2InputRequest *)handle, (intptr_t)reserved, answer), "setPasswordValue");
  say("answered");
  show("Password asked and answered");
}

void onLoaded(uintptr_t, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr) return;
  int32_t pages = 0;
  Comp_lock(scene->ctx);
  if (Edr *doc = documentOf()) Edr_Layout_countPages(doc, &pages);
  Comp_unlock(scene->ctx);
  say("loaded pages " + std::to_string(pages));
  show(("Opened with the password: " + std::to_string(pages) + " pages").c_str());
  scene->loaded = 1;
}

void onError(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *) {
  say("error " + std::to_string((long long)kind));
  show("Not opened");
  if (scene != nullptr) scene->failed = 1;
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

/* ---- building ---- */

void destroyScene() {
  UE2Label_destroy(scene->status);
  scene->status = nullptr;
  UE2InputRequest_destroy(scene->question);
  scene->question = nullptr;
  UE2FileViewer_destroy(scene->fv);
  scene->fv = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) || !GalleryScreen_openDocuments(scene)) return false;
  if (!GalleryScreen_openApplication(scene, "password gallery", 0x58, onDestroy)) return false;
  // The answer comes from the application: its input request takes the
  // engine's password questions.
  if (!ok(UE2InputRequest_create(scene->app, &scene->question), "input request")) return false;
  ok(UE2InputRequest_setPasswordHandler(scene->question, onPassword, nullptr), "password handler");
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  if (!ok(UE2FileViewer_create(scene->app, nullptr, 2, 0, 0, &scene->fv), "file viewer")) return false;
  ok(UE2FileViewer_setDimensions(scene->fv, W, H), "file viewer size");
  ok(UE2FileViewer_setBackgroundProperties(scene->fv, 1, 0x9E9E9E, 2, 255, 0), "file viewer colour");
  ok(UE2Panel_addControl(&scene->window->panel, &scene->fv->control), "addControl");
  if (ok(UE2Label_create(scene->app, nullptr, 3, 20, 10, &scene->status), "label")) {
    ok(UE2Label_setDimensions(scene->status, W - 40, StatusHeight - 20), "label size");
    ok(UE2Label_setBackgroundProperties(scene->status, 1, 0x263238, 2, 255, 0), "label colour");
    ok(UE2Label_setFontProperties(scene->status, 1, "DejaVu Sans", 2, 36, 0), "label font");
    ok(UE2Label_setTextProperties(scene->status, 1, 0xFFFFFF, 3, 4, 0), "label text");
    ok(UE2Label_setText(scene->status, "Opening a protected document"), "setText");
    ok(UE2Panel_addControl(&scene->window->panel, &scene->status->control), "addControl");
  }
  ok(UE2FileViewer_setOnDocumentLoadedHandler(scene->fv, onLoaded, nullptr), "loaded handler");
  ok(UE2FileViewer_setOnErrorHandler(scene->fv, onError, nullptr), "error handler");
  ok(UE2Window_show(scene->window), "show");
  const char *file = getenv("KELDA_GALLERY_FILE");
  if (file != nullptr) ok(UE2FileViewer_openDocument(scene->fv, file), "open");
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
// the host; busy until the document has loaded or failed.
void GalleryPassword_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryPasswordID, tearDown)) say("set-up failed");
  }
  // The screen takes no input of its own: no sinks.
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr)) {
    bool settled = (scene->loaded.load() && !GalleryScreen_layoutRunning(documentOf())) || scene->failed.load() ||
                   getenv("KELDA_GALLERY_FILE") == nullptr;
    if (settled && scene->quiet++ >= 20) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
