// The UI gallery's "overlays" screen: a document in the file viewer's
// document view (its file-viewer control and page grid) that fills the
// window, with what the file viewer draws over documents,
// styled by the file viewer's own UI model and theme (read from the packed
// tablet package, so KELDA_DIRECTORY_RO names the packed resources): the
// title lozenge at the top left, the page lozenge at the top right, the
// document view's scrollbar shown along the right edge and a row of page
// dots at the
// bottom, one per page with the current one lit (a dark strip of a cell
// more than the dots at each end, 20-pixel cells, 28 high, its bottom 24
// above the window's, centred). The document is
// KELDA_GALLERY_FILE (a name in KELDA_DIRECTORY); the overlays are made
// once it has loaded, the lozenges shown for a minute.
//
// Trace lines begin "Gallery: overlays ":
//   ready                the window is shown and the document asked for
//   loaded pages N       the document opened with N pages
//   overlays made        the lozenges, scrollbar and dots are up
// Redraws answer the script's "wait idle" as busy until the overlays are
// made and their fade-ins are over.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "app/explorer/docinfo/page_indicator.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "tests/gallery_screen.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

void GalleryOverlays_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryOverlaysID = 0x7E570031;
const char *const Name = "overlays";
const uint32_t ShowMs = 60000;
const int DotsHeight = 28, DotsBottom = 24, DotCell = 20;

struct Scene : GalleryScreen_UE2 {
  DocumentView *view = nullptr;
  UE2FileViewer *fv = nullptr;
  UE2FileViewerLozenge *title = nullptr, *page = nullptr;
  PageIndicator *dots = nullptr;
  std::atomic<int> loaded{0};
  int pages = 0, current = 0, made = 0, quiet = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

// The lozenges' places, as the file viewer puts its own: the page number at
// the right edge less the margin, the title from the margin on.
UE2Error *placePage(UE2Application *, UE2FileViewerLozenge **, int32_t width, int32_t, int32_t, UE2Panel *panel,
                    int32_t percent, int32_t margin, int32_t offset, void *) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(panel, &w, &h);
  int32_t lw = width * percent / 100;
  if (e == nullptr) e = UE2Panel_setDimensions(panel, lw, h);
  return e != nullptr ? e : UE2Panel_setPosition(panel, width - lw - margin, offset);
}
UE2Error *placeTitle(UE2Application *, UE2FileViewerLozenge **, int32_t width, int32_t, int32_t, UE2Panel *panel,
                     int32_t percent, int32_t margin, int32_t offset, void *) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(panel, &w, &h);
  int32_t lw = width * percent / 100 - 3 * margin;
  if (e == nullptr) e = UE2Panel_setDimensions(panel, lw, h);
  return e != nullptr ? e : UE2Panel_setPosition(panel, margin, offset);
}

void showPage() {
  char text[32];
  snprintf(text, sizeof text, "%d/%d", scene->current + 1, scene->pages);
  ok(UE2FileViewerLozenge_show(scene->app, &scene->page, nullptr, nullptr, text, ShowMs), "show page");
  if (scene->dots != nullptr) ok(PageIndicator_updateCurrentPage(scene->dots, scene->current), "dots");
}

// Makes the overlays once the document is in. Called with the lock held.
void makeOverlays() {
  int W = scene->width, H = scene->height;
  UE2Panel *window = &scene->window->panel;
  if (!ok(UE2FileViewerLozenge_create(scene->app, window, UE2FileViewerLozenge_Title, placeTitle, nullptr,
                                      &scene->title),
          "title lozenge") ||
      !ok(UE2FileViewerLozenge_create(scene->app, window, UE2FileViewerLozenge_Page, placePage, nullptr, &scene->page),
          "page lozenge"))
    return;
  ok(UE2FileViewerLozenge_setWidth(scene->app, &scene->title, 80), "title width");
  ok(UE2FileViewerLozenge_setWidth(scene->app, &scene->page, 20), "page width");
  char *name = UE2FileViewer_documentTitle(getenv("KELDA_GALLERY_FILE"));
  ok(UE2FileViewerLozenge_show(scene->app, &scene->title, nullptr, nullptr, name != nullptr ? name : "", ShowMs),
     "show title");
  Pal_Mem_free(name);
  ok(DocumentView_showScrollbar(scene->view), "show scrollbar");
  if (ok(PageIndicator_create(scene->app, scene->current, scene->pages, PageIndicator_Portrait, &scene->dots),
         "dots")) {
    int count = scene->pages < PageIndicator_MaxDots ? scene->pages : PageIndicator_MaxDots;
    int width = (count + 2) * DotCell;
    ok(UE2Panel_setBackgroundProperties(scene->dots->panel, 1, 0x202124, 2, 255, 0), "dots colour");
    ok(PageIndicator_setDimensions(scene->dots, width, DotsHeight), "dots size");
    ok(PageIndicator_setPosition(scene->dots, (W - width) / 2, H - DotsBottom - DotsHeight), "dots place");
    ok(PageIndicator_addToPanel(scene->dots, window), "add dots");
  }
  showPage();
  scene->made = 1;
  say("overlays made");
}

/* ---- handlers (UE2 event thread) ---- */

// The document view builds its grid from the pages reported.
void onPageChange(uintptr_t, uintptr_t, uintptr_t current, uintptr_t count, void *) {
  if (scene == nullptr || scene->view == nullptr) return;
  ok(DocumentView_onPageChange(scene->view, (int)current, (int)count), "page change");
}

// The pages follow the grid's zoom once a zoom has ended.
void onZoom(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t kind, void *) {
  if (scene != nullptr && scene->view != nullptr && kind == 0x10006) DocumentView_relayPages(scene->view);
}

void onLoaded(uintptr_t, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr) return;
  int32_t pages = 0;
  Comp_lock(scene->ctx);
  IUnknownBaseClass *o = scene->fv != nullptr ? scene->fv->control.controlInterface : nullptr;
  UIControl_FvSimple *c = o != nullptr ? (UIControl_FvSimple *)GetControlImpl((IControlBaseClass *)o) : nullptr;
  if (Edr *doc = c != nullptr ? UIControl_DocViewItemManager_getDocument(c->manager) : nullptr)
    Edr_Layout_countPages(doc, &pages);
  Comp_unlock(scene->ctx);
  scene->pages = pages;
  ok(DocumentView_onPageChange(scene->view, 1, pages), "pages");
  say("loaded pages " + std::to_string(pages));
  scene->loaded = 1;
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

/* ---- building ---- */

void destroyScene() {
  UE2Panel *window = scene->window != nullptr ? &scene->window->panel : nullptr;
  ok(UE2FileViewerLozenge_destroy(scene->app, &scene->title), "destroy");
  ok(UE2FileViewerLozenge_destroy(scene->app, &scene->page), "destroy");
  if (scene->dots != nullptr && window != nullptr)
    ok(UE2Panel_removeControl(window, (UE2Control *)scene->dots->panel), "remove");
  PageIndicator_destroy(scene->dots);
  scene->dots = nullptr;
  if (scene->fv != nullptr && window != nullptr) ok(UE2Panel_removeControl(window, &scene->fv->control), "remove");
  DocumentView_destroy(scene->view);
  scene->view = nullptr;
  scene->fv = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) || !GalleryScreen_openDocuments(scene)) return false;
  if (!GalleryScreen_openApplication(scene, "overlays gallery", 0x59, onDestroy)) return false;
  // The file viewer's own model and theme, from the packed tablet package.
  ok(UE2Application_setResourcePath(scene->app, "res://resource/carbon-blue-tablet.mcf/"), "resource path");
  ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
  ok(UE2Application_loadTheme(scene->app, "fileviewer.theme"), "theme");
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x3C3F41, 2, 255, 0), "window colour");
  // The document's surround in the view's colour, as the file viewer sets it.
  Pal_Properties_setInt(scene->ctx, scene->ctx->properties, "FV_bgColour", 0x3C3F41 * 256 + 255, 0);
  if (!ok(DocumentView_create(scene->app, &scene->view), "document view")) return false;
  scene->fv = DocumentView_getFileViewerControl(scene->view);
  ok(DocumentView_setBackgroundColour(scene->view, 0x3C3F41), "view colour");
  ok(DocumentView_setContinuousScrolling(scene->view, 1), "continuous");
  ok(DocumentView_setDimensions(scene->view, W, H), "view size");
  ok(DocumentView_setFocusableRectangle(scene->view, 0, 0, W, H), "focusable");
  ok(UE2FileViewer_setBackgroundProperties(scene->fv, 1, 0x3C3F41, 2, 255, 0), "file viewer colour");
  ok(UE2Panel_addControl(&scene->window->panel, &scene->fv->control), "addControl");
  ok(UE2FileViewer_setOnDocumentLoadedHandler(scene->fv, onLoaded, nullptr), "loaded handler");
  ok(UE2FileViewer_setOnPageChangeHandler(scene->fv, onPageChange, nullptr), "page handler");
  ok(UE2FileViewer_setOnZoomHandler(scene->fv, onZoom, nullptr), "zoom handler");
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

// Draws the screen: sets it up on the first call, makes the overlays once
// the document is in, and copies the picture to the host.
void GalleryOverlays_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryOverlaysID, tearDown)) say("set-up failed");
  }
  // The screen takes no input of its own: no sinks.
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr)) {
    if (scene->loaded.load() && !scene->made && scene->app != nullptr) makeOverlays();
    if (scene->made && scene->quiet++ >= 40) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
