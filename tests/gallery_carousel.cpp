// The UI gallery's "carousel" screen: the page selector over a document. A
// file-viewer control fills the window and opens the document named by
// KELDA_GALLERY_FILE; once it has loaded, a page selector (the carousel
// kind) is shown over the whole window with the document's page count, its
// thumbnails laid along crossed arcs and the first page highlighted.
//
// Trace lines are "Gallery: carousel " and: ready | loaded pages N |
// shown r (r the show's error number, 0 for none) | live a b (the visible
// range the populator handled) | items n (live thumbnails after that) |
// dismissed page p (the page picked, from 1) | shown again r.
// Keys: 'n' highlights the next thumbnail, 'k' picks the highlighted one
// (as a tap does), 'c' shows the selector again, 'r' resizes it to the
// window's size less 40 pixels each way. A tap on a thumbnail picks it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "app/fileviewer/pages/page_selector.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/app_event.h"
#include "libraries/core/os_hooks.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryCarousel_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryCarouselID = 0x7E570030;
const char *const Name = "carousel";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewer *fv = nullptr;
  UE2PageSelector *selector = nullptr;
  std::atomic<int> loaded{0}, failed{0}, pages{0};
  int quiet = 0; // redraws since the last change
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }
std::string num(intptr_t v) { return std::to_string((long long)v); }

int errorNumber(UE2Error *e) {
  int n = 0;
  if (e != nullptr) UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

// The document the file viewer shows, or null. Called with the lock held.
Edr *documentOf() {
  IUnknownBaseClass *o = scene->fv != nullptr ? scene->fv->control.controlInterface : nullptr;
  UIControl_FvSimple *c = o != nullptr ? (UIControl_FvSimple *)GetControlImpl((IControlBaseClass *)o) : nullptr;
  return c != nullptr ? UIControl_DocViewItemManager_getDocument(c->manager) : nullptr;
}

UE2Error *onRange(UE2Application *, PageSelectorPopulator *p, int32_t first, int32_t last, int32_t, void *) {
  int live = 0;
  for (int32_t i = 0; i < p->count; i++) live += p->items[i] != nullptr;
  say("live " + num(first) + " " + num(last));
  say("items " + num(live));
  if (scene != nullptr) scene->quiet = 0;
  return nullptr;
}

// Shows the selector with the document's pages, the first highlighted.
// Called with the lock held.
void showSelector(const char *what) {
  UE2Error *e = UE2PageSelector_show(scene->selector, 1);
  int n = errorNumber(e);
  if (scene->selector->populator != nullptr)
    PageSelectorPopulator_setOnVisibleRangeChangeHandler(scene->selector->populator, onRange, nullptr);
  say(std::string(what) + " " + num(n));
  scene->quiet = 0;
}

void onDismissed(UE2PageSelector *s, void *) {
  say("dismissed page " + num(s->currentPage + 1));
  if (scene != nullptr) scene->quiet = 0;
}

void onLoaded(uintptr_t, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr) return;
  int32_t count = 0;
  Comp_lock(scene->ctx);
  if (Edr *doc = documentOf()) Edr_Layout_countPages(doc, &count);
  say("loaded pages " + num(count));
  scene->pages = count;
  ok(UE2PageSelector_setPage(scene->selector, 1, count), "page count");
  showSelector("shown");
  scene->loaded = 1;
  Comp_unlock(scene->ctx);
}
void onError(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *) {
  say("error " + num((intptr_t)kind));
  if (scene != nullptr) scene->failed = 1;
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  UE2PageSelector_destroy(scene->selector);
  scene->selector = nullptr;
  UE2FileViewer_destroy(scene->fv);
  scene->fv = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) || !GalleryScreen_openDocuments(scene)) return false;
  if (!GalleryScreen_openApplication(scene, "carousel gallery", 0x57, onDestroy) ||
      !GalleryScreen_openWindow(scene, 1))
    return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  if (!ok(UE2FileViewer_create(scene->app, nullptr, 2, 0, 0, &scene->fv), "file viewer")) return false;
  ok(UE2FileViewer_setDimensions(scene->fv, W, H), "file viewer size");
  ok(UE2Window_addControl(scene->window, (UE2Control *)scene->fv), "file viewer in window");
  ok(UE2FileViewer_setOnDocumentLoadedHandler(scene->fv, onLoaded, nullptr), "loaded handler");
  ok(UE2FileViewer_setOnErrorHandler(scene->fv, onError, nullptr), "error handler");
  if (!ok(UE2PageSelector_create(scene->app->client, scene->app, scene->window, scene->fv, 2, onDismissed, nullptr,
                                 &scene->selector),
          "selector"))
    return false;
  ok(UE2PageSelector_setPosition(scene->selector, 0, 0), "selector place");
  ok(UE2PageSelector_setDimensions(scene->selector, W, H), "selector size");
  ok(UE2Window_show(scene->window), "window shown");
  say("ready");
  const char *file = getenv("KELDA_GALLERY_FILE");
  if (file != nullptr) ok(UE2FileViewer_openDocument(scene->fv, file), "open");
  return true;
}

/* ---- input ---- */

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  scene->quiet = 0;
  return GalleryScreen_pointer(scene, sink, e);
}

int onKeyEvent(IUIEventHandlerClass *, const UIEvent *e) {
  if (scene == nullptr || scene->selector == nullptr || e->words[1] == 0) return 0;
  UE2PageSelector *s = scene->selector;
  scene->quiet = 0;
  switch (e->words[0]) {
  case 'n':
    if (s->panel != nullptr) {
      s->setPosition(s, s->getPosition(s) + 1);
      ok(UE2MathPath_update(s->panel), "carousel update");
    }
    break;
  case 'k':
    if (s->panel != nullptr)
      UE2PageSelector_showPageCarousel((uintptr_t)scene->app, (uintptr_t)s->panel, 0, (uintptr_t)s->getPosition(s), s);
    break;
  case 'c': showSelector("shown again"); break;
  case 'r':
    say("resized " + num(errorNumber(UE2PageSelector_setDimensions(s, scene->width - 40, scene->height - 40))));
    break;
  default: return 0;
  }
  return 1;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  GalleryScreen_dropSinks(scene);
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

} // namespace

void GalleryCarousel_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryCarouselID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, onPointer, onKeyEvent)) {
    bool settled = (scene->loaded.load() && !GalleryScreen_layoutRunning(documentOf())) || scene->failed.load() || getenv("KELDA_GALLERY_FILE") == nullptr;
    if (settled && !GalleryScreen_eventsQueued(scene->ctx) && scene->quiet++ >= 20) busy = false;
  }
  Comp_unlock(ctx);
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
