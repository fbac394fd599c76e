// The UI gallery's "selection" screen: the file viewer's selection
// furniture over a plain page, styled by the file viewer's own UI model
// (read from the packed tablet package, so KELDA_DIRECTORY_RO names the
// packed resources). The page is a white panel with grey bars for lines of
// text; the selection is handed to the furniture as the document control
// would report it. KELDA_GALLERY_SELECTION picks the report:
//   range (default)  a text range from (300, 200) to (520, 236) that can be
//                    dragged out: a handle standing above its start, one
//                    hanging below its end, the drag tail from the anchor
//                    (410, 250) down to the scrap handle
//   box              a rotatable box from (300, 300) to (560, 460): four
//                    corner handles and the rotation handle above the top
//                    edge's middle
// Trace lines begin "Gallery: selection ":
//   ready            the scene is built and the report handed over
//   state S          the selection state the report left
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GallerySelection_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GallerySelectionID = 0x7E570041;
const char *const Name = "selection";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  UE2Panel *content = nullptr, *page = nullptr;
  int frames = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  UE2FileViewerApp_destroySelection(&scene->record);
  UE2Panel_destroy(scene->page);
  scene->page = nullptr;
  if (scene->content != nullptr && scene->window != nullptr)
    ok(UE2Panel_removeControl(&scene->window->panel, (UE2Control *)scene->content), "remove");
  UE2Panel_destroy(scene->content);
  scene->content = nullptr;
  GalleryScreen_closeScene(scene);
}

UE2Error *bar(UE2Panel *parent, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  UE2Panel *p = nullptr;
  UE2Error *e = UE2Panel_create(scene->app, nullptr, 0, x, y, &p);
  if (e == nullptr) e = UE2Panel_setDimensions(p, w, h);
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(p, 1, colour, 2, 255, 0);
  if (e == nullptr) e = UE2Panel_addControl(parent, (UE2Control *)p);
  UE2Panel_destroy(p);
  return e;
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (!GalleryScreen_openApplication(scene, "selection gallery", 0x59, onDestroy)) return false;
  ok(UE2Application_setResourcePath(scene->app, "res://resource/carbon-blue-tablet.mcf/"), "resource path");
  ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
  ok(UE2Application_loadTheme(scene->app, "fileviewer.theme"), "theme");
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x3C3F41, 2, 255, 0), "window colour");
  UE2Panel *window = &scene->window->panel;

  // The content panel the furniture goes into, and the page under it.
  if (!ok(UE2Panel_create(scene->app, nullptr, 26, 0, 0, &scene->content), "content")) return false;
  ok(UE2Panel_setDimensions(scene->content, W, H), "content size");
  ok(UE2Panel_setBackgroundProperties(scene->content, 1, 0x3C3F41, 2, 255, 0), "content colour");
  ok(UE2Panel_addControl(window, (UE2Control *)scene->content), "add content");
  if (!ok(UE2Panel_create(scene->app, nullptr, 0, 240, 40, &scene->page), "page")) return false;
  ok(UE2Panel_setDimensions(scene->page, 540, 700), "page size");
  ok(UE2Panel_setBackgroundProperties(scene->page, 1, 0xFFFFFF, 2, 255, 0), "page colour");
  ok(UE2Panel_addControl(scene->content, (UE2Control *)scene->page), "add page");
  for (int line = 0; line < 8; line++) ok(bar(scene->page, 40, 140 + 20 * line, 440, 10, 0x9E9E9E), "line");

  UE2FileViewerApp *r = &scene->record;
  r->application = scene->app;
  r->client = nullptr;
  r->blades.mainWindow = (UE2Control *)scene->window;
  r->contentPanel = scene->content;
  r->blades.screenWidth = W, r->blades.screenHeight = H;
  r->blades.layoutSize = 600;
  UE2Application_setUserData(scene->app, r);
  if (!ok(UE2FileViewerApp_createSelection(r), "create selection")) return false;
  const char *kind = getenv("KELDA_GALLERY_SELECTION");
  if (kind != nullptr && strcmp(kind, "box") == 0) {
    ok(bar(scene->page, 60, 260, 260, 160, 0x7FB3E8), "shape");
    ok(UE2FileViewerApp_updateSelection(r, 0x1, 0x10 | 0x20 | 0x2000, 300, 300, 560, 460, 430, 460, 300, 300, 560,
                                        460),
       "box");
  } else {
    ok(UE2FileViewerApp_updateSelection(r, 0x1, 0x02 | 0x04, 300, 200, 520, 236, 410, 250, 300, 190, 520, 236),
       "range");
  }
  ok(UE2Window_show(scene->window), "show");
  say("state " + std::to_string(r->selectionState));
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
// the host; idle once the handles' flights have had time to end.
void GallerySelection_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GallerySelectionID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->frames++ >= 10) {
    busy = false;
    for (const SelectionHandle &h : scene->record.handles)
      if (h.animation != nullptr) busy = true;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
