// The UI gallery's "cellformat" screen: the cell format blade and its
// number panels as a person sees them, across a 1024-wide window without a
// document. At the top the cell format blade with currency chosen, under
// it the sub-blade with the currency, negative style and decimals spinners;
// along the bottom the format chooser, the number panel (separator ticked),
// the date panel (country key 2) and the custom panel (a typed code chosen,
// so that its edit row is enabled). Pictures are plain colours of the model
// "cellformat.model"; the strings are the application's string table.
// Both are read from the resource path KELDA_GALLERY_CELLFORMAT_RESOURCES
// ("/cellformat" under the engine's folder by default).
//
// Trace lines begin "Gallery: cellformat ":
//   ready                    the scene is built and shown
//   blade NAME y Y h H        each blade's place and height
//   panel NAME x X            each number panel's place
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/blades/blades/cell_format_blade.h"
#include "app/blades/blades/number_format.h"
#include "app/blades/controls/spinner.h"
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

void GalleryCellFormat_draw(FileViewer_Runtime *rt);

namespace {

const int Gap = 8;
const char *Name = "cellformat";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  CellFormatBlade *blade = nullptr;
  CellNumberFormat *chooser = nullptr;
  CellNumberFormatNumber *number = nullptr;
  CellNumberFormatDate *date = nullptr;
  CellNumberFormatCustom *custom = nullptr;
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
  CellNumberFormatNumber_destroy(scene->number);
  CellNumberFormatDate_destroy(scene->date);
  CellNumberFormatCustom_destroy(scene->custom);
  CellNumberFormat_destroy(scene->chooser);
  scene->number = nullptr;
  scene->date = nullptr;
  scene->custom = nullptr;
  scene->chooser = nullptr;
  CellFormatBlade_destroy(scene->blade);
  scene->blade = nullptr;
  GalleryScreen_closeScene(scene);
}

void placeBlade(Blade *b, int W, int H, int y) {
  ok(Blade_resize(b, W, H), "blade layout");
  ok(UE2Control_setPosition((UE2Control *)b->panel, 0, y), "blade place");
  ok(UE2Panel_addControl(&scene->window->panel, (UE2Control *)b->panel), "add blade");
  say(std::string("blade ") + b->name + " y " + std::to_string(y) + " h " + std::to_string(b->height));
}

// A tap on option id of a spinner, as its wheel reports one.
void choose(Spinner *s, int32_t id) {
  ok(Spinner_setSelectionById(s, id, 1), "choose");
  if (s->callback != nullptr) s->callback(s->application, s, id, Spinner_ReasonSelected, s->userData);
}

void buildBlades(int W, int H, int *y) {
  if (!ok(CellFormatBlade_create(scene->app, nullptr, nullptr, nullptr, &scene->blade), "cell format blade")) return;
  CellFormatBlade *b = scene->blade;
  ok(CellFormatBlade_setFormatDetails(b), "cell format shown");
  placeBlade(&b->base, W, H, *y);
  *y += b->base.height + Gap;
  choose(b->categorySpinner, 6);
  if (b->subBlade == nullptr) return;
  placeBlade(&b->subBlade->base, W, H, *y);
  choose(b->detailSpinners[0], 1);
  choose(b->detailSpinners[1], 3);
  *y += b->subBlade->base.height + Gap;
}

void placePanel(UE2Panel *panel, const char *name, int x, int y) {
  ok(UE2Panel_addControl(&scene->window->panel, (UE2Control *)panel), "add panel");
  ok(UE2Control_setPosition((UE2Control *)panel, x, y), "panel place");
  say(std::string("panel ") + name + " x " + std::to_string(x));
}

void buildPanels(int W, int H, int y) {
  UE2Application *app = scene->app;
  int w = (W - 5 * Gap) / 4, h = H - y - Gap, x = Gap;
  if (ok(CellNumberFormat_create(app, nullptr, nullptr, &scene->chooser), "chooser")) {
    ok(CellNumberFormat_setDimensions(scene->chooser, w, h), "chooser layout");
    placePanel(scene->chooser->panel, "chooser", x, y);
  }
  FormatManager *manager = CellNumberFormat_getFormatManager(scene->chooser);
  x += w + Gap;
  if (manager != nullptr && ok(CellNumberFormatNumber_create(app, manager, &scene->number), "number")) {
    ok(CellNumberFormatNumber_setControls(scene->number), "number shown");
    ok(CellNumberFormatNumber_setDimensions(scene->number, w, h), "number layout");
    CellNumberFormatNumber_onMouse(0, (uintptr_t)scene->number->separator.button, 8, 0, scene->number);
    placePanel(scene->number->panel, "number", x, y);
  }
  x += w + Gap;
  if (manager != nullptr && ok(CellNumberFormatDate_create(app, manager, &scene->date), "date")) {
    ok(CellNumberFormatDate_setControls(scene->date), "date shown");
    ok(CellNumberFormatDate_setDimensions(scene->date, w, h), "date layout");
    choose(scene->date->country, 2);
    placePanel(scene->date->panel, "date", x, y);
  }
  x += w + Gap;
  if (manager != nullptr && ok(CellNumberFormatCustom_create(app, manager, &scene->custom), "custom")) {
    ok(Spinner_addOption(scene->custom->codes, "0.0\" kg\"", 5), "typed code");
    ok(CellNumberFormatCustom_setDimensions(scene->custom, w, h), "custom layout");
    ok(CellNumberFormatCustom_setControls(scene->custom), "custom shown");
    choose(scene->custom->codes, 5);
    placePanel(scene->custom->panel, "custom", x, y);
  }
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "cell format gallery", 0x6E, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_CELLFORMAT_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/cellformat"), "resource path");
    ok(UE2Application_loadModel(scene->app, "cellformat.model"), "model");
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x101820, 2, 255, 0), "window colour");
  int y = Gap;
  buildBlades(W, H, &y);
  buildPanels(W, H, y);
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

// Draws the screen: it sets itself up on its first call and copies the
// picture to the host; idle once a few frames have been shown.
void GalleryCellFormat_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, 0x7E5700E6, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->frames++ >= 120) busy = false;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
