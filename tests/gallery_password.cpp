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

#include "app/fileviewer/fileviewer_events.h"
#include "app/fileviewer/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/edr/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/controls/fileviewer.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/ue2_control.h"
#include "ui/ue2/ue2_fileviewer.h"
#include "ui/ue2/ue2_inputrequest.h"
#include "ui/ue2/ue2_label.h"
#include "ui/ue2/ue2_members.h"
#include "ui/ue2/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryPassword_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryPasswordID = 0x7E570022;
const int StatusHeight = 100;

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  Locking_Base *lock = nullptr; // the documents' work runs under the component lock
  UE2Application *app = nullptr;
  UE2Control *window = nullptr;
  UE2FileViewer *fv = nullptr;
  UE2InputRequest *question = nullptr;
  UE2Label *status = nullptr;
  IUnknownBaseClass *component = nullptr;
  std::atomic<int> loaded{0}, failed{0}, asked{0};
  bool gone = false;
  int quiet = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { AlienDebug_output(("Gallery: password " + line + "\n").c_str()); }

bool ok(UE2Error *e, const char *what) {
  if (e == nullptr) return true;
  int n = 0;
  UE2Error_getNumber(e, &n);
  char line[96];
  snprintf(line, sizeof line, "%s failed 0x%X", what, (unsigned)n);
  say(line);
  UE2Error_destroy(e);
  return false;
}

void *hostLock(void *) { return scene->pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// Called with the component lock held.
void present() {
  if (scene == nullptr || scene->root == nullptr) return;
  UnidispManager_commitUpdates(scene->root);
  GalleryScreen_present565(scene->rt, scene->pixels.data(), scene->width, scene->height, GalleryScreen_Shift);
}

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

// Whether the document's layout is still running. Called with the lock held.
bool laying() {
  Edr *doc = documentOf();
  if (doc == nullptr) return false;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  bool pending = doc->passInProgress || doc->layoutPending;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  return pending;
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
  if (scene == nullptr) return;
  Comp_lock(scene->ctx);
  destroyScene();
  scene->app = nullptr;
  scene->gone = true;
  Comp_unlock(scene->ctx);
}

/* ---- building ---- */

void destroyScene() {
  UE2Label_destroy(scene->status);
  scene->status = nullptr;
  UE2InputRequest_destroy(scene->question);
  scene->question = nullptr;
  UE2FileViewer_destroy(scene->fv);
  scene->fv = nullptr;
  UE2Control_destroy(scene->window);
  scene->window = nullptr;
  if (scene->manager != nullptr) ComponentManager_unregisterComponent(scene->rt->manager, &scene->manager->base);
}

void destroyDisplay() {
  IUnknown_release(scene->manager);
  scene->manager = nullptr;
  if (scene->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
    UnidispClient_destroy(scene->root);
  }
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->display = nullptr;
  Locking_Base_destroy(scene->lock);
  scene->lock = nullptr;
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
  if (Locking_Comp_create(ctx, &scene->lock) != 0) return false;
  UIControlContext_setLockingBase(scene->manager->uiControlContext, scene->lock);
  IErrorClass *e = ComponentManager_registerComponent(scene->rt->manager, &scene->manager->base);
  if (e != nullptr) {
    IUnknown_release(e);
    return false;
  }
  FileViewer_installUe2Hooks(ctx);
  if (!ok(UE2Application_create(scene->rt->client, "password gallery", 0x58, &scene->app), "application"))
    return false;
  ok(UE2Application_setOnDestroyHandler(scene->app, onDestroy, nullptr), "destroy handler");
  ok(UE2Application_start(scene->app, 0), "start");
  // The answer comes from the application: its input request takes the
  // engine's password questions.
  if (!ok(UE2InputRequest_create(scene->app, &scene->question), "input request")) return false;
  ok(UE2InputRequest_setPasswordHandler(scene->question, onPassword, nullptr), "password handler");
  if (!ok(UE2Window_create(scene->app, nullptr, 1, 0, 0, (UE2Window **)&scene->window), "window")) return false;
  ok(UE2Control_setDimensions(scene->window, W, H), "window size");
  ok(UE2Control_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  if (!ok(UE2FileViewer_create(scene->app, nullptr, 2, 0, 0, &scene->fv), "file viewer")) return false;
  ok(UE2FileViewer_setDimensions(scene->fv, W, H), "file viewer size");
  ok(UE2FileViewer_setBackgroundProperties(scene->fv, 1, 0x9E9E9E, 2, 255, 0), "file viewer colour");
  ok(UE2Panel_addControl((UE2Panel *)scene->window, &scene->fv->control), "addControl");
  if (ok(UE2Label_create(scene->app, nullptr, 3, 20, 10, &scene->status), "label")) {
    ok(UE2Label_setDimensions(scene->status, W - 40, StatusHeight - 20), "label size");
    ok(UE2Label_setBackgroundProperties(scene->status, 1, 0x263238, 2, 255, 0), "label colour");
    ok(UE2Label_setFontProperties(scene->status, 1, "DejaVu Sans", 2, 36, 0), "label font");
    ok(UE2Label_setTextProperties(scene->status, 1, 0xFFFFFF, 3, 4, 0), "label text");
    ok(UE2Label_setText(scene->status, "Opening a protected document"), "setText");
    ok(UE2Panel_addControl((UE2Panel *)scene->window, &scene->status->control), "addControl");
  }
  ok(UE2FileViewer_setOnDocumentLoadedHandler(scene->fv, onLoaded, nullptr), "loaded handler");
  ok(UE2FileViewer_setOnErrorHandler(scene->fv, onError, nullptr), "error handler");
  ok(UE2Window_show((UE2Window *)scene->window), "show");
  const char *file = getenv("KELDA_GALLERY_FILE");
  if (file != nullptr) ok(UE2FileViewer_openDocument(scene->fv, file), "open");
  say("ready");
  return true;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  destroyDisplay();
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
    scene->rt = rt;
    scene->ctx = ctx;
    scene->component = GalleryScreen_registerComponent(rt, GalleryPasswordID, tearDown);
    if (scene->component == nullptr) say("set-up failed");
  }
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (scene != nullptr && ks != nullptr && rt->client != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (!scene->gone && scene->manager == nullptr && !buildScene(W, H)) say("scene failed");
    if (scene->manager != nullptr) present();
    bool settled = (scene->loaded.load() && !laying()) || scene->failed.load() ||
                   getenv("KELDA_GALLERY_FILE") == nullptr;
    if (settled && scene->quiet++ >= 20) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
