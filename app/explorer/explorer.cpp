/*
 * Runs the visual explorer as a full-window layer in the file viewer's main window and passes a
 * chosen document on to the application. The explorer's record is made once and lives until it is
 * finalised, while its controls are built by show and taken down by hide each time. The
 * explorerShown flag ties the two together: show does nothing while it is set, and hide does
 * nothing while it is clear. Failures are dropped here rather than passed to the caller, so the
 * entry points that return a status for setup and animation give 0 either way.
 */
#include "app/explorer/explorer.h"

#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/fileviewer_document.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/ue2_members.h"
#include "ui/ue2/ue2_panel.h"

namespace {

// The explorer's look: home lists the volumes and the shortcuts, entries
// show their type's icon.
const uint32_t kOptions = 0x400D7;

// A document (or template) was chosen: the application opens it.
void chosen(VisualExplorer *explorer, UE2Control *, int32_t, VisualExplorerEntryInfo *info, void *context) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)context;
  if (app == nullptr || info == nullptr) return;
  char *url = nullptr;
  UE2Error *e = VisualExplorer_getFileToLoad(explorer, info, &url);
  // Loading starts only when a URL was obtained. The URL is released here afterwards, whatever the
  // outcome.
  if (e == nullptr && url != nullptr) e = UE2FileViewerApp_animateAndLoad(app, url);
  UE2Error_destroy(e);
  UE2Mem_free(url);
}

void hide(UE2FileViewerApp *app) {
  VisualExplorer *x = app->visualExplorer;
  if (x == nullptr || !app->explorerShown) return;
  // Cleared first, so a second hide, such as finalise after destroy, finds nothing to do.
  app->explorerShown = 0;
  UE2Control *root = VisualExplorer_control(x, 0);
  // The root leaves the window before VisualExplorer_destroy, so the window does not keep a
  // control whose explorer view is gone.
  if (root != nullptr && app->mainWindow != nullptr)
    UE2Error_destroy(UE2Window_removeControl((UE2Window *)app->mainWindow, root));
  VisualExplorer_destroy(x);
}

UE2Error *show(UE2FileViewerApp *app) {
  VisualExplorer *x = app->visualExplorer;
  if (x == nullptr || app->explorerShown || app->mainWindow == nullptr) return nullptr;
  UE2Error *e = VisualExplorer_create(x, "explorer-standard.rsc", 1000, kOptions);
  UE2Control *root = e == nullptr ? VisualExplorer_control(x, 0) : nullptr;
  // A missing root without an error is turned into one, which keeps the steps below from running
  // on a null control.
  if (e == nullptr && root == nullptr) e = UE2Error_createErrorNum(app->client, 0x10000003);
  if (e == nullptr) e = UE2Control_setDimensions(root, app->screenWidth, app->screenHeight);
  if (e == nullptr) e = UE2Window_addControl((UE2Window *)app->mainWindow, root);
  if (e == nullptr) {
    // Set as soon as the window holds the root: if a later step fails, the hide at the end sees
    // the flag and takes the view down again.
    app->explorerShown = 1;
    e = VisualExplorer_setSelectHandler(x, chosen, 0, app);
  }
  if (e == nullptr) e = VisualExplorer_resize(x, UE2Panel_fromControl(root, 0));
  if (e == nullptr) e = VisualExplorer_cd(x, 0, "file://last/", nullptr);
  if (e != nullptr) hide(app);
  return e;
}

} // namespace

int UE2FileViewerExplorer_initialise(UE2FileViewerApp *app) {
  if (app == nullptr || app->visualExplorer != nullptr) return 0;
  // The placeholder thumbnails of documents without one are pictures of
  // the theme package.
  UE2Error *e = VisualExplorer_initialise(app->application, app->uiModelDirectory, &app->visualExplorer);
  // With a document waiting to open, only the record is made; a later animate call with a nonzero
  // direction can show it.
  if (e == nullptr && app->pendingOpenPath == nullptr) e = show(app);
  UE2Error_destroy(e);
  return 0;
}

void UE2FileViewerExplorer_destroy(UE2FileViewerApp *app) {
  if (app != nullptr) hide(app);
}

void UE2FileViewerExplorer_finalise(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // Must come before the finalise call, because hide still works through the record.
  hide(app);
  VisualExplorer_finalise(&app->visualExplorer);
}

int UE2FileViewerExplorer_animate(UE2FileViewerApp *app, int direction, void (*)(void *), void *) {
  if (app == nullptr) return 0;
  if (direction)
    UE2Error_destroy(show(app));
  else
    hide(app);
  return 0;
}

int UE2FileViewerExplorer_busy(UE2FileViewerApp *app) {
  VisualExplorer *x = app != nullptr ? app->visualExplorer : nullptr;
  if (x == nullptr || !app->explorerShown) return 0;
  // A pending selection is an index, so 0 counts as busy and only a negative value means none.
  return x->ui.cdAnimation != nullptr || x->ui.selectAnimation != nullptr || x->pendingSelection >= 0;
}
