// The UI gallery's "breadcrumb" screen: the explorer's breadcrumb bar as a
// tablet shows it, styled by the file viewer's own UI model and pictures
// (read from the packed tablet package, so KELDA_DIRECTORY_RO names the
// packed resources). At the top, a folder eleven levels deep whose crumbs
// are wider than the bar, so the strip is slid to show its end, with the
// sort-by tray open at the right, sorting by size upwards. Below it, a
// document in a shallow folder: its last crumb styled by the document's
// type, the sort-by hidden. Both bars slide in from above as the explorer
// shows them.
//
// Trace lines begin "Gallery: breadcrumb ":
//   ready                    both bars are built and their show started
//   crumbs N M               the crumbs of the two bars
//   strip X                  where the long bar's strip came to rest (< 0)
//   sort-by S X W            the long bar's tray: state, left edge, width
// Redraws answer the script's "wait idle" as busy until the slides are over.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/sort_by.h"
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

void GalleryBreadcrumb_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryBreadcrumbID = 0x7E570041;
const char *const Name = "breadcrumb";
const char *const LongFolder = "file://localhost/home/user/Documents/Projects/2024/Quarterly reports/"
                               "Final drafts/Board meeting/Appendices/Figures and tables/Scanned originals";
const char *const ShortFolder = "file://localhost/home/user/Budgets";
const int SecondBarTop = 90;

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  BreadCrumb *folder = nullptr, *document = nullptr;
  int frames = 0, reported = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void onClick(BreadCrumb *, int32_t index, const char *url, void *) {
  say("click " + std::to_string(index) + " " + (url != nullptr ? url : ""));
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  BreadCrumb_destroy(scene->folder);
  scene->folder = nullptr;
  BreadCrumb_destroy(scene->document);
  scene->document = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "breadcrumb gallery", 0x59, onDestroy)) return false;
    // The file viewer's own model and theme, from the packed tablet package.
    ok(UE2Application_setResourcePath(scene->app, "res://resource/carbon-blue-tablet.mcf/"), "resource path");
    ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
    ok(UE2Application_loadTheme(scene->app, "fileviewer.theme"), "theme");
    // The bar reads the screen, the layout and the dashboard from the file
    // viewer's record, the application's user data.
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    scene->record.explorer.explorerDashboard = 1;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x26292C, 2, 255, 0), "window colour");
  UE2Panel *window = &scene->window->panel;

  // As the explorer makes it: without a place, then told the folder.
  if (!ok(BreadCrumb_create(scene->app, BreadCrumb_Folder, 1, 0, nullptr, nullptr, &scene->folder), "folder bar"))
    return false;
  ok(BreadCrumb_setPath(scene->folder, 2, LongFolder, nullptr), "folder path");
  ok(BreadCrumb_setClickHandler(scene->folder, onClick, scene), "click handler");
  ok(BreadCrumb_addToPanel(scene->folder, window), "add folder bar");
  ok(BreadCrumb_animate(scene->folder, BreadCrumb_Show), "show folder bar");
  // Sorting by size, largest last: the size option tapped twice would give
  // this; here the tray is made to show it.
  SortBy *tray = scene->folder->sortBy;
  if (tray != nullptr) {
    SortByOption &size = tray->options[3];
    size.up = 1;
    ok(UE2Control_setVisible((UE2Control *)size.upImage, 1), "size up");
    ok(UE2Control_setVisible((UE2Control *)size.downImage, 0), "size down");
    if (tray->options[tray->activeIndex].active) {
      ok(UE2Panel_removeControl(tray->options[tray->activeIndex].panel, (UE2Control *)tray->activeMarker), "marker");
      tray->options[tray->activeIndex].active = 0;
    }
    ok(UE2Panel_addControl(size.panel, (UE2Control *)tray->activeMarker), "marker to size");
    size.active = 1;
    tray->activeIndex = 3;
  }

  if (!ok(BreadCrumb_create(scene->app, BreadCrumb_Folder, 1, 0, nullptr, nullptr, &scene->document),
          "document bar"))
    return false;
  ok(BreadCrumb_setFileType(scene->document, 0x200000), "file type");
  ok(BreadCrumb_setPath(scene->document, 2, ShortFolder, "Budget 2024.xlsx"), "document path");
  ok(BreadCrumb_addToPanel(scene->document, window), "add document bar");
  ok(BreadCrumb_setPosition(scene->document, scene->document->paddingX, SecondBarTop), "place document bar");
  ok(BreadCrumb_animate(scene->document, BreadCrumb_Show), "show document bar");
  ok(UE2Window_show(scene->window), "show");
  say("ready");
  say("crumbs " + std::to_string(scene->folder->levels) + " " + std::to_string(scene->document->levels));
  return true;
}

// The long bar's resting places, once its slides are over.
void report() {
  BreadCrumb *b = scene->folder;
  int32_t sx = 0, sy = 0;
  ok(UE2Control_getPosition((UE2Control *)b->strip, &sx, &sy), "strip position");
  say("strip " + std::to_string(sx));
  if (b->sortBy != nullptr) {
    int32_t cx = 0, cy = 0, w = 0, h = 0;
    ok(UE2Control_getPosition((UE2Control *)b->sortBy->container, &cx, &cy), "tray position");
    ok(SortBy_getDimensions(b->sortBy, &w, &h), "tray size");
    say("sort-by " + std::to_string(b->sortBy->state) + " " + std::to_string(cx) + " " + std::to_string(w));
  }
  scene->reported = 1;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

bool settled() {
  for (BreadCrumb *b : {scene->folder, scene->document}) {
    if (b == nullptr) continue;
    if (b->showHide != nullptr || b->stripSlide != nullptr || b->lastCrumbSlide != nullptr || b->shrink != nullptr)
      return false;
    if (b->sortBy != nullptr && b->sortBy->move != nullptr) return false;
  }
  return true;
}

} // namespace

// Draws the screen: sets it up on the first call and copies the picture to
// the host; idle once the bars have come to rest and a few frames shown.
void GalleryBreadcrumb_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryBreadcrumbID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->app != nullptr) {
    if (settled()) {
      if (!scene->reported) report();
      if (scene->frames++ >= 10) busy = false;
    }
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
