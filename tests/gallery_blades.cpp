// The UI gallery's "blades" screen: the explorer's background panel over
// the whole window, a blade-like band with an option grid of captioned
// options (trailing separators, a spacer, a leading separator and a
// disabled option) laid out across the screen's width, and a narrow grid
// of seven uncaptioned options in two rows above it. Pictures, cells,
// separators and the background's parts are plain colours of the model
// "blades.model", read from the resource path KELDA_GALLERY_BLADES_RESOURCES
// ("/blades" under the engine's folder by default).
//
// Trace lines begin "Gallery: blades ":
//   ready                    the scene is built and shown
//   grid W H                 the captioned grid's laid-out size
//   glow bottom Y            where the background's glow ends
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/blades/widgets/background_panel.h"
#include "app/blades/widgets/option_grid.h"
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

void GalleryBlades_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryBladesID = 0x7E570023;
const char *const Name = "blades";
const int BandHeight = 130, BandTop = 300;

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  BackgroundPanel *background = nullptr;
  UE2Panel *band = nullptr;
  OptionGrid *captioned = nullptr;
  OptionGrid *block = nullptr;
  int frames = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void onSelect(OptionGrid *, int id, void *) { say("select " + std::to_string(id)); }

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  OptionGrid_destroy(scene->captioned);
  scene->captioned = nullptr;
  OptionGrid_destroy(scene->block);
  scene->block = nullptr;
  UE2Panel_destroy(scene->band);
  scene->band = nullptr;
  BackgroundPanel_destroy(scene->background);
  scene->background = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "blades gallery", 0x59, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_BLADES_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/blades"), "resource path");
    ok(UE2Application_loadModel(scene->app, "blades.model"), "model");
    // The widgets read the screen and the layout from the file viewer's
    // record, the application's user data.
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    scene->record.blades.iconBorder = 4;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x101820, 2, 255, 0), "window colour");
  UE2Panel *window = &scene->window->panel;

  if (!ok(BackgroundPanel_create(scene->app, &scene->background), "background")) return false;
  ok(BackgroundPanel_addToPanel(window, scene->background), "add background");
  int32_t gx = 0, gy = 0, gw = 0, gh = 0;
  ok(UE2Control_getPosition((UE2Control *)scene->background->glowImage, &gx, &gy), "glow position");
  ok(UE2Control_getDimensions((UE2Control *)scene->background->glowImage, &gw, &gh), "glow size");
  say("glow bottom " + std::to_string(gy + gh));

  // The band the captioned grid sits on, as a blade would hold it.
  if (!ok(UE2Panel_create(scene->app, nullptr, 0, 0, BandTop, &scene->band), "band")) return false;
  ok(UE2Panel_setDimensions(scene->band, W, BandHeight), "band size");
  ok(UE2Panel_setBackgroundProperties(scene->band, 1, 0x263238, 2, 230, 0), "band colour");
  ok(UE2Panel_addControl(window, (UE2Control *)scene->band), "add band");

  if (!ok(OptionGrid_create(scene->app, onSelect, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &scene->captioned),
          "captioned grid"))
    return false;
  const GridOptionProperties options[] = {
      {"blades-save", 0, 10, 1, 0},  {"blades-print", 0, 11, 1, 0},  {"", 0, 1, 0, 0},
      {"blades-email", 0, 12, 2, 0}, {"blades-search", 0, 13, 2, 0}, {"blades-help", 0, 14, 0, 0},
  };
  const char *captions[] = {"Save", "Print", "Email", "Search", "Help"};
  const int ids[] = {10, 11, 12, 13, 14};
  OptionGrid *g = scene->captioned;
  ok(OptionGrid_addOptions(g, options, 6), "options");
  for (int i = 0; i < 5; i++) ok(OptionGrid_updateOptionLabel(g, captions[i], ids[i]), "caption");
  ok(OptionGrid_enableOption(g, 14, 0), "disable");
  ok(OptionGrid_setDimensions(g, W, BandHeight - 10), "lay out");
  ok(OptionGrid_setPosition(g, 0, 5), "place");
  ok(OptionGrid_addToPanel(scene->band, g), "add grid");
  int gridW = 0, gridH = 0;
  ok(OptionGrid_getDimensions(g, &gridW, &gridH), "grid size");
  say("grid " + std::to_string(gridW) + " " + std::to_string(gridH));

  if (!ok(OptionGrid_create(scene->app, onSelect, nullptr, nullptr, nullptr, nullptr, 1, nullptr, &scene->block),
          "block grid"))
    return false;
  for (int id = 20; id < 27; id++) ok(OptionGrid_addOption(scene->block, "blades-shape", 0, id, 0), "shape");
  ok(OptionGrid_setRowCount(scene->block, 2), "rows");
  ok(OptionGrid_setDimensions(scene->block, 4 * 80, 2 * 80), "lay out block");
  ok(OptionGrid_setPosition(scene->block, 60, 120), "place block");
  ok(OptionGrid_addToPanel(window, scene->block), "add block");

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
void GalleryBlades_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryBladesID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->frames++ >= 10) busy = false;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
