// The UI gallery's "docinfo" screen: the document information view of
// KELDA_GALLERY_FILE (a name in KELDA_DIRECTORY) on a tablet, styled by the
// file viewer's own UI model and theme (the packed tablet package, so
// KELDA_DIRECTORY_RO names the packed resources): the breadcrumb, the
// preview with the location and the metadata, the page strip filling as the
// document loads behind, and the action bar. KELDA_GALLERY_FACE picks what
// shows once the pages are in: "preview" (the default), "calendar" (the
// calendar face) or "back" (the calendar turned to its back).
//
// Trace lines begin "Gallery: docinfo ":
//   ready                the window and the view are up, the document asked for
//   loaded pages N       the document opened with N pages
//   shown FACE           the face asked for is on show
// Redraws answer the script's "wait idle" as busy until then and a while
// after, so that the animations have ended.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryDocInfo_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryDocInfoID = 0x7E570041;
const char *const Name = "docinfo";

struct Scene : GalleryScreen_UE2 {
  DocumentView *document = nullptr;
  UE2FileViewer *fv = nullptr;
  DocumentInfoView *view = nullptr;
  UE2FileViewerApp record{};
  VisualExplorerMetaData meta{};
  std::atomic<int> loaded{0};
  int pages = 0, stage = 0, quiet = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

char *copyOf(const char *s) {
  char *c = (char *)Pal_Mem_malloc(strlen(s) + 1);
  if (c != nullptr) strcpy(c, s);
  return c;
}

const char *face() {
  const char *f = getenv("KELDA_GALLERY_FACE");
  return f != nullptr && *f != 0 ? f : "preview";
}

/* ---- handlers (UE2 event thread) ---- */

// The strip hears of the pages once the load is over, as the file viewer
// tells it (thumbnails made while the document loads hold its layout up).
void onPageChange(uintptr_t, uintptr_t, uintptr_t current, uintptr_t count, void *) {
  if (scene == nullptr || scene->document == nullptr) return;
  ok(DocumentView_onPageChange(scene->document, (int)current, (int)count), "page change");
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
  ok(DocumentView_onPageChange(scene->document, 1, pages), "pages");
  if (scene->view != nullptr) ok(DocumentInfoView_updateNumberOfPages(scene->view, pages, 1), "all pages");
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
  DocumentInfoView_destroy(scene->view);
  scene->view = nullptr;
  if (scene->fv != nullptr && window != nullptr) ok(UE2Panel_removeControl(window, &scene->fv->control), "remove");
  DocumentView_destroy(scene->document);
  scene->document = nullptr;
  scene->fv = nullptr;
  Pal_Mem_free(scene->record.explorer.selectedName);
  Pal_Mem_free(scene->record.explorer.selectedUrl);
  Pal_Mem_free(scene->record.explorer.selectedFolder);
  scene->record.explorer.selectedName = scene->record.explorer.selectedUrl = scene->record.explorer.selectedFolder = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) || !GalleryScreen_openDocuments(scene)) return false;
  if (!GalleryScreen_openApplication(scene, "docinfo gallery", 0x5A, onDestroy)) return false;
  ok(UE2Application_setResourcePath(scene->app, "res://resource/carbon-blue-tablet.mcf/"), "resource path");
  ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
  ok(UE2Application_loadTheme(scene->app, "fileviewer.theme"), "theme");
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x26292C, 2, 255, 0), "window colour");
  // The document loads behind the view, hidden, as the file viewer's does.
  if (!ok(DocumentView_create(scene->app, &scene->document), "document view")) return false;
  scene->fv = DocumentView_getFileViewerControl(scene->document);
  ok(DocumentView_setDimensions(scene->document, W, H), "view size");
  ok(UE2Panel_addControl(&scene->window->panel, &scene->fv->control), "addControl");
  ok(UE2FileViewer_setOnDocumentLoadedHandler(scene->fv, onLoaded, nullptr), "loaded handler");
  ok(UE2FileViewer_setOnPageChangeHandler(scene->fv, onPageChange, nullptr), "page handler");
  // The application record the view works on: a tablet with the document
  // chosen in a folder of the device.
  UE2FileViewerApp *r = &scene->record;
  r->engineContext = scene->ctx;
  r->client = scene->app->client;
  r->application = scene->app;
  r->blades.mainWindow = (UE2Control *)&scene->window->panel;
  r->blades.layoutSize = 600;
  r->blades.screenWidth = W;
  r->blades.screenHeight = H;
  r->blades.fileViewer = scene->fv;
  r->documentView = scene->document;
  r->explorer.explorerMetaData = &scene->meta;
  scene->meta.fileId = -1;
  const char *file = getenv("KELDA_GALLERY_FILE");
  std::string name = file != nullptr ? file : "document.pdf";
  r->explorer.selectedName = copyOf(name.c_str());
  r->explorer.selectedFolder = copyOf("file://localhost/Documents/Reports");
  r->explorer.selectedUrl = copyOf(("file://localhost/Documents/Reports/" + name).c_str());
  r->explorer.selectedSize = 1012345;
  UE2Application_setUserData(scene->app, r);
  if (!ok(DocumentInfoView_create(scene->app, 0, &scene->view), "create view")) return false;
  ok(DocumentInfoView_loadFileInfo(scene->view), "load file info");
  ok(DocumentInfoView_updateMetaDataTime(scene->view, DocumentInfoView_ItemEdited, 1747051200u), "edited");
  ok(DocumentInfoView_updateMetaDataTime(scene->view, DocumentInfoView_ItemViewed, 1749729600u), "viewed");
  ok(DocumentInfoView_show(scene->view), "show");
  ok(UE2Window_show(scene->window), "show window");
  if (file != nullptr) ok(UE2FileViewer_openDocument(scene->fv, file), "open");
  say("ready");
  return true;
}

// Once the pages are in: the face asked for, laid out at once (the mode
// takes effect at a size change; the back face is where a flip ends).
void showFace() {
  std::string f = face();
  if (f == "calendar" || f == "back") {
    ok(DocumentInfoView_setMode(scene->view, DocumentInfoView_ModeCalendar), "mode");
    ok(DocumentInfoView_resize(scene->view, scene->width, scene->height - 1), "resize");
    ok(DocumentInfoView_resize(scene->view, scene->width, scene->height), "resize back");
    if (f == "back" && scene->view->calendar != nullptr) {
      scene->view->calendar->flipped = 1;
      ok(DocumentInfoView_Calendar_setType(scene->view->calendar, scene->view->calendar->type), "back face");
    }
  }
  say("shown " + f);
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

} // namespace

void GalleryDocInfo_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryDocInfoID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr)) {
    if (scene->loaded.load() && scene->stage == 0 && scene->view != nullptr && scene->quiet++ >= 30) {
      scene->stage = 1;
      scene->quiet = 0;
      showFace();
    }
    if (scene->stage == 1 && scene->quiet++ >= 60) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
