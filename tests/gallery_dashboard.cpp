// The UI gallery's "dashboard" screen: the home screen as a tablet shows
// it, styled by the file viewer's own UI model and pictures (read from the
// packed tablet package, so KELDA_DIRECTORY_RO names the packed
// resources), with printing configured so that the carousel has its print
// page. Run it at 1024 × 768 (or in portrait, 768 × 1024) for the stacked
// form and at 1024 × 600 for the side-by-side one. The dashboard grows in
// as the application would show it.
//
// Trace lines begin "Gallery: dashboard ":
//   ready W H                  the dashboard is built for a W × H screen
//   services X Y W H S         the services panel's place, size and scale
//   mydocs X Y W H             the my-documents section's place and size
//   categories I...            the carousel's category ids, in order
//   news N                     the news strip shows N items
//   shown                      the grow animation is over
// Redraws answer the script's "wait idle" as busy until it has shown.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/dashboard/dashboard_news.h"
#include "app/explorer/dashboard/newsfeed_engine.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryDashboard_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryDashboardID = 0x7E570043;
const char *const Name = "dashboard";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  Dashboard *dashboard = nullptr;
  int frames = 0, shown = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void onChoice(Dashboard *, int32_t item, void *) { say("chose " + std::to_string(item)); }

void onShown(Dashboard *, int32_t, int32_t, void *) { scene->shown = 1; }

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  scene->record.dashboard = nullptr;
  Dashboard_destroy(scene->dashboard);
  scene->dashboard = nullptr;
  UE2FileViewerNewsfeed_destroy(scene->record.newsfeed);
  scene->record.newsfeed = nullptr;
  GalleryScreen_closeScene(scene);
}

std::string box(void *c) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  ok(UE2Control_getPosition((UE2Control *)c, &x, &y), "position");
  ok(UE2Control_getDimensions((UE2Control *)c, &w, &h), "size");
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

// Files the news-feed engine when the runtime has none.
void fileNewsEngine(FileViewer_Runtime *rt) {
  IUnknownBaseClass *have = ComponentManager_getComponent(rt->manager, INewsfeedEngine_ID);
  if (have == nullptr) {
    IUnknownBaseClass *engine = nullptr;
    if (NewsfeedEngine_create(rt->ctx, &engine) == 0) {
      IUnknown_release(ComponentManager_registerComponent(rt->manager, engine));
      IUnknown_release(engine);
    }
  }
  IUnknown_release(have);
}

// A few news entries, as the feed would deliver them (no pictures: the
// gallery has no network), newest last so that each moves the others on.
void deliverNews(UE2FileViewerNewsfeed *reader) {
  const struct {
    const char *title, *id;
    int64_t updated;
  } items[] = {
      {"Spreadsheets open faster", "urn:news:1", 1700000000},
      {"New templates for presentations", "urn:news:2", 1700100000},
      {"Print straight from the dashboard", "urn:news:3", 1700200000},
      {"Cloud folders now list shared files", "urn:news:4", 1700300000},
      {"Getting started guide updated", "urn:news:5", 1700400000},
  };
  for (const auto &n : items)
    onNewsfeedEntryData((uintptr_t)reader->application, 0, (uintptr_t)n.title, (uintptr_t)n.id, (uintptr_t)n.updated,
                        (uintptr_t) "https://news.kelda.invalid/story", (uintptr_t) "text/html", 0, (uintptr_t) "",
                        reader);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "dashboard gallery", 0x5B, onDestroy)) return false;
    ok(UE2Application_setResourcePath(scene->app, "res://resource/carbon-blue-tablet.mcf/"), "resource path");
    ok(UE2Application_setResourceLocale(scene->app, "en-gb"), "locale");
    ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
    ok(UE2Application_loadTheme(scene->app, "fileviewer.theme"), "theme");
    // The tiles read the layout and the screen from the file viewer's
    // record, the application's user data.
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    scene->record.explorer.explorerDashboard = 1;
    UE2Application_setUserData(scene->app, &scene->record);
    ok(UE2FileViewerNewsfeed_create(scene->app, &scene->record.newsfeed), "news reader");
    // The gallery delivers its own news: the feed is never fetched.
    if (scene->record.newsfeed != nullptr) scene->record.newsfeed->asked = 1;
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  Kelda_Context *ctx = scene->ctx;
  if (ctx->properties != nullptr)
    Pal_Properties_setInt(ctx, ctx->properties, "QuarelConfig_printingSupported", 1, 0);
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  UE2Panel *window = &scene->window->panel;
  scene->record.blades.mainWindow = (UE2Control *)window;
  if (!ok(Dashboard_create(scene->app, 1, Dashboard_Cloud, onChoice, nullptr, &scene->dashboard), "dashboard"))
    return false;
  scene->record.dashboard = scene->dashboard;
  ok(Dashboard_addToPanel(window, scene->dashboard), "add dashboard");
  if (scene->record.newsfeed != nullptr && scene->record.newsfeed->entries == nullptr)
    deliverNews(scene->record.newsfeed);
  else
    ok(DashboardNews_update(Dashboard_getNews(scene->dashboard)), "news");
  ok(Dashboard_animate(scene->dashboard, Dashboard_Show, onShown, scene), "show");
  ok(UE2Window_show(scene->window), "window");
  Dashboard *d = scene->dashboard;
  int32_t sx = 0, sy = 0;
  ok(UE2Panel_getScale(d->servicesPanel, &sx, &sy), "scale");
  say("ready " + std::to_string(W) + " " + std::to_string(H));
  say("services " + box(d->servicesPanel) + " " + std::to_string(sx));
  say("mydocs " + box(d->myDocs->panel));
  say("news " + std::to_string(d->news != nullptr ? d->news->itemCount : 0));
  std::string ids = "categories";
  for (Dashboard_ServiceCategory *c = d->firstCategory; c != nullptr; c = c->next) ids += " " + std::to_string(c->id);
  say(ids);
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
// the host; idle once the dashboard has grown in and a few frames shown.
void GalleryDashboard_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryDashboardID, tearDown)) say("set-up failed");
    fileNewsEngine(rt);
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->app != nullptr && scene->shown) {
    if (scene->shown == 1) {
      say("shown");
      scene->shown = 2;
    }
    // The news strip settles too: revealed and every item faded in.
    DashboardNews *news = scene->dashboard != nullptr ? scene->dashboard->news : nullptr;
    bool settled = news == nullptr || news->reveal == nullptr;
    for (DashboardNews_Item *i = news != nullptr ? news->items : nullptr; i != nullptr; i = i->next)
      settled = settled && i->fade == nullptr;
    if (!settled) scene->frames = 0;
    else if (scene->frames++ >= 10) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
