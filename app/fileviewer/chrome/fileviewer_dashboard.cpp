// The dashboard's road through the application (see fileviewer_help.h):
// showing it, what its tiles open once it has slid away, and the
// breadcrumb's clicks, whose home end leads back to it.
#include <string.h>
#include <strings.h>

#include "app/blades/widgets/background_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace fvdash {

// The app may itself be the missing argument, as when showDashboard gets null, so the error is
// then created with a null client instead of reading through app.
UE2Error *invalid(UE2FileViewerApp *app, const char *text) {
  return UE2Error_create(app != nullptr ? app->client : nullptr, 4, UE2Error_BadArgument, text, nullptr);
}

// *slot becomes a copy of text: 0, or 1 without memory (the old value kept).
int setCopy(char **slot, const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)Pal_Mem_malloc(n);
  if (copy == nullptr) return 1;
  memcpy(copy, text, n);
  Pal_Mem_free(*slot);
  *slot = copy;
  return 0;
}

int sameFolder(const char *a, const char *b) { return a != nullptr && strcasecmp(a, b) == 0; }

// The explorer comes in once the folder is shown.
void showExplorer(void *, int, ExplorerHost *host) {
  UE2Error_report(UE2FileViewerExplorer_animate(host, 1, nullptr, nullptr));
}

// The first number is the kind of animation that ended, which each completion checks against
// Dashboard_Hide. The last pointer is the app handed to slideOff.
typedef void (*Completion)(Dashboard *, int32_t, int32_t, void *);

// Slides the dashboard away with completion.
void slideOff(UE2FileViewerApp *app, Completion completion) {
  // Without a dashboard nothing slides and the completion is not called from here, so the tile's
  // action does not happen.
  if (app->dashboard != nullptr) UE2Error_report(Dashboard_animate(app->dashboard, Dashboard_Hide, completion, app));
}

// The common part of every slide-off completion: 1 when the dashboard slid
// off (kind 1) and is gone now.
int slidOff(UE2FileViewerApp *app, Dashboard *dashboard, int32_t kind) {
  if (app == nullptr || kind != Dashboard_Hide || dashboard == nullptr) return 0;
  // The dashboard leaves the main window's panel before it is destroyed further down, so that the
  // panel is not left holding a dead child. With no main window there is no panel to take it from.
  UE2Error *e = app->blades.mainWindow != nullptr ? Dashboard_removeFromPanel((UE2Panel *)app->blades.mainWindow, dashboard) : nullptr;
  // The services item is read while the dashboard still exists and is kept in the app, because
  // showDashboard passes it to the next Dashboard_create.
  int32_t item = app->dashboardServicesItem;
  if (e == nullptr) e = Dashboard_getServicesItem(dashboard, &item);
  // After a failure the error is dropped and the dashboard is left undestroyed, with
  // app->dashboard still pointing to it.
  if (e != nullptr) {
    UE2Error_destroy(e);
    return 0;
  }
  app->dashboardServicesItem = item;
  Dashboard_destroy(dashboard);
  // The pointer is cleared just when it names the dashboard destroyed here. A null pointer is what
  // makes showDashboard create a new one.
  if (app->dashboard == dashboard) app->dashboard = nullptr;
  return 1;
}

// It also serves as the completion of the showing animation, where slidOff returns at once because
// the kind is not Dashboard_Hide. The result is ignored, so the tile handlers that call this test
// the kind again themselves and go on even if the removal failed.
void dashboardAnimated(Dashboard *dashboard, int32_t kind, int32_t, void *data) {
  slidOff((UE2FileViewerApp *)data, dashboard, kind);
}

void foldersTile(Dashboard *dashboard, int32_t kind, int32_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  dashboardAnimated(dashboard, kind, event, data);
  if (app == nullptr || kind != Dashboard_Hide) return;
  const char *folder = UE2FileViewerApp_dashboardFolder(app->explorer.explorerFolderUrl);
  // The new URL is stored before the folder change starts. Without memory the old URL stays and no
  // folder is opened.
  if (setCopy(&app->explorer.explorerFolderUrl, folder)) return;
  UE2Error_report(
      UE2FileViewerExplorer_changeCwd(UE2FileViewerApp_explorerHost(app), 2, 0, folder, showExplorer, app));
}

void timelineTile(Dashboard *dashboard, int32_t kind, int32_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  dashboardAnimated(dashboard, kind, event, data);
  if (app == nullptr || kind != Dashboard_Hide) return;
  // The folder URL is passed as it stands, unlike in foldersTile, which first replaces it. The
  // explorer is brought in by showExplorer.
  UE2Error_report(UE2FileViewerExplorer_changeCwd(UE2FileViewerApp_explorerHost(app), 11, 0,
                                                   app->explorer.explorerFolderUrl, showExplorer, app));
}

void newDocumentTile(Dashboard *dashboard, int32_t kind, int32_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  dashboardAnimated(dashboard, kind, event, data);
  if (app == nullptr || kind != Dashboard_Hide) return;
  UE2Error_report(UE2FileViewerExplorer_showDocumentCreate(UE2FileViewerApp_explorerHost(app), 0, showExplorer));
}

void helpTile(Dashboard *dashboard, int32_t kind, int32_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  dashboardAnimated(dashboard, kind, event, data);
  if (app == nullptr || kind != Dashboard_Hide) return;
  // This flag makes UE2FileViewerApp_returnsToDashboard answer yes while the explorer has its
  // dashboard enabled.
  app->helpFromDashboard = 1;
  // The path and display name are released and cleared together, so neither is left dangling
  // before the help is shown. The selection and the slides panel's restore flag belong to the
  // document being dropped and are reset with it.
  if (app->documentPath != nullptr) {
    Pal_Mem_free(app->documentPath);
    Pal_Mem_free(app->displayName);
    app->documentPath = app->displayName = nullptr;
    UE2FileViewerApp_cancelSelection(app);
    app->restoreSlidesPanel = 0;
  }
  UE2Error_report(UE2FileViewerApp_showHelp(app));
  if (app->topBar != nullptr) {
    UE2Error_report(TopBar_setEnabled(app->topBar, 1));
    UE2Error_report(TopBar_reset(app->topBar));
  }
  UE2Error *e = app->contentPanel != nullptr ? UE2Panel_setCaching(app->contentPanel, 0) : nullptr;
  // The background was made visible by showDashboard and is hidden again here. If the caching call
  // fails this step is skipped, and that error is the one reported.
  if (e == nullptr && app->explorer.explorerBackground != nullptr) e = BackgroundPanel_setVisible(app->explorer.explorerBackground, 0);
  UE2Error_report(e);
}

void explorerAfterDashboard(Dashboard *dashboard, int32_t kind, int32_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  dashboardAnimated(dashboard, kind, event, data);
  if (app == nullptr || kind != Dashboard_Hide) return;
  UE2Error *e = UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 1, nullptr, nullptr);
  // The breadcrumb comes in after the explorer's animation has started without error, except over
  // the recent documents folder. A null folder URL is not that folder, so the breadcrumb is shown
  // for it too.
  if (e == nullptr && app->explorer.explorerBreadCrumb != nullptr && !sameFolder(app->explorer.explorerFolderUrl, "file://recentdocs/"))
    e = BreadCrumb_animate(app->explorer.explorerBreadCrumb, BreadCrumb_Show);
  UE2Error_report(e);
}

// Adapts showDashboardCB to the untyped callback that the explorer's slide-out takes in
// UE2FileViewerApp_breadCrumbClicked.
void showDashboardDone(void *data) { showDashboardCB((UE2FileViewerApp *)data); }

// A cloud folder the dashboard asked for is shown: the dashboard goes.
void cloudFolderShown(void *, int, ExplorerHost *host) {
  UE2Error_report(UE2FileViewerApp_animateDashboard(UE2FileViewerApp_ofExplorerHost(host)));
}

// The dashboard's slideshow and document opener, for the record holding the host.
UE2Error *startSlideshow(ExplorerHost *host) {
  return UE2FileViewerApp_startSlideshow(UE2FileViewerApp_ofExplorerHost(host));
}
void openDocument(ExplorerHost *host, const char *path, int presenting, void *viewState) {
  UE2FileViewerApp_openDocument(UE2FileViewerApp_ofExplorerHost(host), path, presenting, viewState);
}
UE2Error *print(ExplorerHost *host) { return UE2FileViewerApp_print(UE2FileViewerApp_ofExplorerHost(host)); }

// The entries are matched to the members of Dashboard_Services by position, so their order must
// follow that type's declaration.
const Dashboard_Services Services = {print, startSlideshow, openDocument, cloudFolderShown};

} // namespace fvdash

using namespace fvdash;

const char *UE2FileViewerApp_dashboardFolder(const char *explorerFolder) {
  if (explorerFolder != nullptr && !sameFolder(explorerFolder, "file://templates") &&
      !sameFolder(explorerFolder, "file://recentdocs"))
    return "file://last/";
  return "file://home/";
}

// Safe to call again while a dashboard exists: creation is skipped and the same one is shown. Each
// step runs if all before it succeeded, and the first error goes back to the caller, who owns it.
UE2Error *showDashboard(UE2FileViewerApp *app) {
  if (app == nullptr || app->application == nullptr || app->blades.mainWindow == nullptr)
    return invalid(app, "showDashboard invalid params");
  UE2Error *e = nullptr;
  if (app->dashboard == nullptr) {
    e = Dashboard_create(app->application, 1, app->dashboardServicesItem, dashboardSelected, app, &app->dashboard);
    if (e == nullptr) e = Dashboard_addToPanel((UE2Panel *)app->blades.mainWindow, app->dashboard);
  }
  if (e == nullptr) e = Dashboard_setVisible(app->dashboard, 1);
  if (e == nullptr) e = Dashboard_animate(app->dashboard, Dashboard_Show, dashboardAnimated, app);
  if (e == nullptr && app->explorer.explorerBackground != nullptr) e = BackgroundPanel_setVisible(app->explorer.explorerBackground, 1);
  if (e == nullptr && app->explorer.explorerBreadCrumb != nullptr) e = BreadCrumb_animate(app->explorer.explorerBreadCrumb, BreadCrumb_Hide);
  return e;
}

void showDashboardCB(UE2FileViewerApp *app) { UE2Error_report(showDashboard(app)); }

// Having no dashboard is not an error, so cloudFolderShown can call this without checking.
// Otherwise explorerAfterDashboard brings the explorer in when the slide ends.
UE2Error *UE2FileViewerApp_animateDashboard(UE2FileViewerApp *app) {
  if (app == nullptr || app->dashboard == nullptr) return nullptr;
  return Dashboard_animate(app->dashboard, Dashboard_Hide, explorerAfterDashboard, app);
}

// The chosen action waits in the completion until the dashboard has gone. An unknown tile leaves
// the dashboard in place.
void dashboardSelected(Dashboard *, int32_t tile, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  switch (tile) {
  case 0: slideOff(app, foldersTile); break;
  case 1:
    slideOff(app, timelineTile);
    if (app->explorer.explorerBreadCrumb != nullptr)
      UE2Error_report(BreadCrumb_animate(app->explorer.explorerBreadCrumb, BreadCrumb_Hide));
    break;
  case 2: slideOff(app, newDocumentTile); break;
  case 3: slideOff(app, helpTile); break;
  default: break;
  }
}

void UE2FileViewerApp_breadCrumbClicked(BreadCrumb *crumb, int32_t level, const char *path, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  if (path == nullptr) path = "file://home/";
  // The path is recorded before the level is examined, so it is kept even when one of the later
  // returns ends the click. Without memory the click does nothing.
  if (setCopy(&app->explorer.explorerFolderUrl, path)) return;
  // A negative level is the home end. With level -1, no animation running and no info view open,
  // the breadcrumb hides, the explorer slides out and showDashboardDone then shows the dashboard.
  if (level < 0) {
    if (app->explorer.explorerAnimation != nullptr) return;
    if (app->explorer.explorerInfoView != nullptr) {
      // The flag is set before the view is closed, so that UE2FileViewerApp_returnsToDashboard
      // already sees it during the closing.
      app->returnToDashboard = 1;
      UE2Error_report(UE2FileViewerApp_closeView(app));
      return;
    }
    UE2Error *e = crumb != nullptr ? BreadCrumb_animate(crumb, BreadCrumb_Hide) : nullptr;
    if (e == nullptr) e = UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 0, showDashboardDone, app);
    UE2Error_report(e);
    return;
  }
  if (app->explorer.explorerInfoView != nullptr)
    UE2Error_report(DocumentInfoView_hideAndClose(app->explorer.explorerInfoView, nullptr, nullptr));
  else
    UE2Error_report(UE2FileViewerExplorer_changeCwd(UE2FileViewerApp_explorerHost(app), 2, 2, path, nullptr, nullptr));
}

int UE2FileViewerApp_returnsToDashboard(const UE2FileViewerApp *app) {
  // The explorer's dashboard setting overrides the rest: without it the answer is 0 even if a
  // return was asked for.
  if (app == nullptr || !app->explorer.explorerDashboard) return 0;
  return app->returnToDashboard || app->helpFromDashboard || isDashboardDoc(app, app->documentPath);
}

void UE2FileViewerApp_fillDashboardServices(UE2FileViewerApp *app) {
  // The host receives a pointer, not a copy. The table has static storage, so the pointer stays
  // valid as long as the program runs.
  if (app != nullptr) app->explorerHost.dashboardServices = &fvdash::Services;
}
