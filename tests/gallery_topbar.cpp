// The UI gallery's "topbar" screen: the document's top bar on a tablet
// (1024 × 600) over a page-grey window, as the viewer builds it for an open
// word-processing document with something to undo: the wide option row
// with the file name, and the insert popup turned to its page of shapes
// under the insert option. The pictures, captions and sizes are the viewer's
// own theme ("fileviewer.model" and its string table), read from the
// resource path KELDA_GALLERY_TOPBAR_RESOURCES ("/topbar" under the
// engine's folder by default).
//
// Trace lines begin "Gallery: topbar ":
//   ready                      the scene is built and shown
//   bar W H                    the bar's size
//   option ID X Y W H          where an option of the bar is drawn
//   shapes page N              the insert popup turned to its page N
//   popup X Y W H              where the shapes popup is
//   action ID                  the bar handed an action over
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/blades/popups/transition_popup.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryTopBar_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryTopBarID = 0x7E570051;
const char *const Name = "topbar";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  UE2Panel *strip = nullptr;
  TopBar *bar = nullptr;
  int frames = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void onNotify(TopBar *, void *) {}
void onAction(TopBar *, int id, void *) { say("action " + std::to_string(id)); }

void destroyScene() {
  TopBar_destroy(scene->bar);
  scene->bar = nullptr;
  UE2Panel_destroy(scene->strip);
  scene->strip = nullptr;
  GalleryScreen_closeScene(scene);
}

void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

std::string box(UE2Control *c) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  ok(UE2Control_getRenderBounds(c, &x, &y, &w, &h), "bounds");
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "topbar gallery", 0x5A, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_TOPBAR_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/topbar"), "resource path");
    ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
    // The bar reads the layout from the file viewer's record, the
    // application's user data.
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    scene->record.blades.iconBorder = 4;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x3A3F48, 2, 255, 0), "window colour");
  UE2Panel *window = &scene->window->panel;
  scene->record.blades.mainWindow = (UE2Control *)window;
  if (!ok(UE2Panel_create(scene->app, nullptr, 0, 0, 0, &scene->strip), "strip")) return false;
  ok(UE2Panel_setDimensions(scene->strip, W, 0), "strip size");
  ok(UE2Panel_addControl(window, (UE2Control *)scene->strip), "add strip");
  if (!ok(TopBar_create(scene->app, window, scene->strip, scene->rt->ctx, 0, 0, W, 0, onNotify, onAction, nullptr,
                        &scene->bar),
          "bar"))
    return false;
  TopBar *bar = scene->bar;
  ok(TopBar_setFileType(bar, 8), "file type");
  ok(TopBar_setFilename(bar, "Report.docx"), "file name");
  ok(TopBar_enableUndo(bar, 1, 0), "undo");
  ok(TopBar_enableCutPaste(bar, 1), "cut/paste");
  ok(TopBar_updateForCapabilities(bar, 0x1800), "capabilities");
  int32_t bw = 0, bh = 0;
  ok(TopBar_getDimensions(bar, &bw, &bh), "bar size");
  say("bar " + std::to_string(bw) + " " + std::to_string(bh));
  ok(UE2Panel_setDimensions(scene->strip, W, bh), "strip size");
  OptionGrid *grid = bar->panels[bar->currentPanel].grid;
  for (int id : {101, 103, 123, 111}) {
    UE2Control *c = nullptr;
    if (ok(OptionGrid_getOptionControl(grid, id, &c), "option")) say("option " + std::to_string(id) + " " + box(c));
  }
  // The insert popup, turned to its shapes.
  TopBar_handleSelection(bar, 123);
  TopBar_handleSelection(bar, 98);
  TransitionPopup *p = (TransitionPopup *)bar->popups[TopBar_PopupInsertMedia];
  if (p != nullptr) say("shapes page " + std::to_string(p->pageIndex));
  ok(UE2Window_show(scene->window), "show");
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
// the host; idle once the popup has settled and a few frames have been
// shown.
void GalleryTopBar_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryTopBarID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr)) {
    scene->frames++;
    if (scene->frames == 40 && scene->bar != nullptr) {
      TransitionPopup *p = (TransitionPopup *)scene->bar->popups[TopBar_PopupInsertMedia];
      if (p != nullptr) say("popup " + box((UE2Control *)p->optionPopup.container.base.popupPanel));
      say("ready");
    }
    if (scene->frames >= 50) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
