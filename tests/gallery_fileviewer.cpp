// The UI gallery's "file viewer" screen: a document shown by a file-viewer
// control driven through its UE2 handle, beside a page control that shows
// one page of the same document fitted in a box. An application of the
// runtime's client makes both controls through the control manager (over
// a display manager drawing a 5-6-5 picture of the host's screen) inside a
// window; the file viewer fills the window left of the box.
//
// The document named by KELDA_GALLERY_FILE is opened when the screen is
// built. The file viewer's events are traced as "Gallery: fileviewer "
// and the event:
//   loading | progress a b c | loaded pages N | error kind | layout v
//   zoom z min max phase | pan x0 y0 x1 y1 phase | page n
//   search status kind direction page id position text | grid cells
// Keys: 'z' zooms to 150 % about the centre, 'f' searches for the word of
// KELDA_GALLERY_SEARCH, 'n' goes to the next result, 'c' copies the
// selection to a clip and pastes it back ("copy r", "paste r"), 'p' shows
// page 2 in the page control fitted in its box ("page control r shows n",
// r the result of asking for page 2: a document of one page shows page 1),
// 's' saves the window's display as a BMP at KELDA_GALLERY_SHOT. A
// one-finger drag pans the document (the control's own gesture). "ready" is
// written once the window is shown.
//
// 'm' pans the document by sixty steps of ten pixels through the handle
// (UE2FileViewer_panDocumentBy, at once), each step started when the one
// before has ended; once the screen has settled "pan cost <frames> frames
// <us> cpu-us <peak> peak" gives the frames shown since, the processor time
// taken and the engine heap's peak. "first frame <us>" gives the time from
// openDocument to the first frame shown once the document has loaded.
//
// Redraws answer the script's "wait idle" as busy until the document has
// loaded and its layout has settled, while events wait in the core's queue
// behind the redraw, and while a zoom of 'z' has not yet come back at its
// new value and the grid been laid at it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/app_event.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/screen_db.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/document/ue2_page.h"
#include "tests/gallery_screen.h"

void GalleryFileViewer_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryFileViewerID = 0x7E570015;
const char *const Name = "fileviewer";
const int BoxWidth = 200, BoxHeight = 260, BoxMargin = 10;
const int PanSteps = 60;

struct Scene : GalleryScreen_UE2 {
  UE2Control *page = nullptr;
  UE2FileViewer *fv = nullptr;
  UE2FileViewerClip *clip = nullptr;
  UE2Grid *grid = nullptr; // the page grid that shows the pages, with a cell and a page control a page
  std::vector<UE2Panel *> cells;
  std::vector<UE2Page *> pages;
  std::atomic<int> loaded{0}, failed{0};
  int quiet = 0; // redraws since the layout settled
  // The zoom 'z' asked for, until its end has come back and the grid has
  // been laid at it; 0 when none is on its way. The control answers the
  // request at once with the zoom it has before its animation runs, so only
  // the end that carries this zoom settles it.
  std::atomic<uint32_t> zoomTarget{0};
  long frames = 0, panFrames = 0;
  double openedUs = 0, panCpuUs = 0;
  bool firstFrameSaid = false, panning = false;
  std::atomic<int> panSteps{0}; // pans by the handle still to come
};
Scene *scene = nullptr;

double clockUs(clockid_t id) {
  struct timespec t;
  clock_gettime(id, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

std::string num(intptr_t v) { return std::to_string((long long)v); }

// Counts the frame shown. Called with the component lock held.
void present() {
  if (scene == nullptr || scene->root == nullptr) return;
  scene->frames++;
  GalleryScreen_present(scene);
}

// The document the file viewer shows, or null. Called with the lock held.
Edr *documentOf() {
  IUnknownBaseClass *o = scene->fv != nullptr ? scene->fv->control.controlInterface : nullptr;
  UIControl_FvSimple *c = o != nullptr ? (UIControl_FvSimple *)GetControlImpl((IControlBaseClass *)o) : nullptr;
  return c != nullptr ? UIControl_DocViewItemManager_getDocument(c->manager) : nullptr;
}

/* ---- handlers (UE2 event thread) ---- */

void fillGrid();
void relayGrid(uint32_t zoom, uint32_t mn, uint32_t mx);

void onLoading(uintptr_t, uintptr_t, uintptr_t, void *) { say("loading"); }
void onProgress(uintptr_t, uintptr_t, uintptr_t a, uintptr_t b, uintptr_t c, void *) {
  say("progress " + num((intptr_t)a) + " " + num((intptr_t)b) + " " + num((intptr_t)c));
}
void onLoaded(uintptr_t, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr) return;
  int32_t pages = 0;
  Comp_lock(scene->ctx);
  if (Edr *doc = documentOf()) Edr_Layout_countPages(doc, &pages);
  Comp_unlock(scene->ctx);
  say("loaded pages " + num(pages));
  fillGrid();
  scene->loaded = 1;
}
void onError(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t error, void *) {
  say("error " + num((intptr_t)kind) + (error != 0 ? " with error" : ""));
  if (scene != nullptr) scene->failed = 1;
}
void onZoom(uintptr_t, uintptr_t, uintptr_t z, uintptr_t mn, uintptr_t mx, uintptr_t phase, void *) {
  say("zoom " + num((intptr_t)z) + " " + num((intptr_t)mn) + " " + num((intptr_t)mx) + " " + num((intptr_t)phase));
  if (scene != nullptr && phase == 0x10006) relayGrid((uint32_t)z, (uint32_t)mn, (uint32_t)mx);
}
void onPan(uintptr_t, uintptr_t, uintptr_t rect, uintptr_t phase, void *) {
  const int32_t *r = (const int32_t *)rect;
  say("pan " + num(r[0]) + " " + num(r[1]) + " " + num(r[2]) + " " + num(r[3]) + " " + num((intptr_t)phase));
  // The end of one step of 'm' starts the next; after the last the cost is
  // reported once the screen has settled.
  if (scene == nullptr || phase != 0x10006 || scene->panSteps.load() <= 0) return;
  Comp_lock(scene->ctx);
  if (--scene->panSteps <= 0 || scene->fv == nullptr ||
      !ok(UE2FileViewer_panDocumentBy(scene->fv, 0, -10, 0x10000), "pan by")) {
    scene->panSteps = 0;
    scene->panning = true;
  }
  scene->quiet = 0;
  Comp_unlock(scene->ctx);
}
void onPage(uintptr_t, uintptr_t, uintptr_t page, uintptr_t, void *) {
  say("page " + num((intptr_t)page));
  if (scene != nullptr) fillGrid();
}
void onLayout(uintptr_t, uintptr_t, uintptr_t v, void *) { say("layout " + num((intptr_t)v)); }
void onSearch(uintptr_t, uintptr_t, uintptr_t status, uintptr_t kind, uintptr_t dir, uintptr_t page, uintptr_t id,
              uintptr_t position, uintptr_t text, void *) {
  say("search " + num((intptr_t)status) + " " + num((intptr_t)kind) + " " + num((intptr_t)dir) + " " +
      num((intptr_t)page) + " " + num((intptr_t)id) + " " + num((intptr_t)position) + " " +
      (text != 0 ? (const char *)text : "-"));
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

/* ---- building ---- */

void addToWindow(IUnknownBaseClass *child) {
  IControlBaseClass *w = (IControlBaseClass *)UE2Window_getInterface(scene->window);
  IUnknown_release(((const IControlPanel_Methods *)w->base.methodTable)->addControl(w, child));
}

void destroyGrid() {
  for (UE2Page *&p : scene->pages) UE2Page_destroy(p);
  for (UE2Panel *&c : scene->cells) UE2Panel_destroy(c);
  scene->pages.clear();
  scene->cells.clear();
  UE2Grid_destroy(scene->grid);
  scene->grid = nullptr;
}

void destroyScene() {
  destroyGrid();
  UE2FileViewerClip_destroy(scene->clip);
  scene->clip = nullptr;
  UE2FileViewer_destroy(scene->fv);
  scene->fv = nullptr;
  UE2Control_destroy(scene->page);
  scene->page = nullptr;
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) || !GalleryScreen_openDocuments(scene)) return false;
  if (!GalleryScreen_openApplication(scene, "file viewer gallery", 0x56, onDestroy) ||
      !GalleryScreen_openWindow(scene, 1))
    return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  int viewWidth = W - BoxWidth - 2 * BoxMargin;
  if (!ok(UE2FileViewer_create(scene->app, nullptr, 2, 0, 0, &scene->fv), "file viewer")) return false;
  ok(UE2FileViewer_setDimensions(scene->fv, viewWidth, H), "file viewer size");
  ok(UE2FileViewer_setBackgroundProperties(scene->fv, 1, 0x9E9E9E, 2, 255, 0), "file viewer colour");
  addToWindow(scene->fv->control.controlInterface);
  if (!ok(UE2Control_createInternal(scene->app, nullptr, 3, viewWidth + BoxMargin, BoxMargin, IControlPageClass_ID,
                                    sizeof(UE2Control), UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric,
                                    IControlPageEventClass_new, &scene->page),
          "page control"))
    return false;
  ok(UE2Control_setDimensions(scene->page, BoxWidth, BoxHeight), "page size");
  ok(UE2Control_setBackgroundProperties(scene->page, 1, 0xECEFF1, 2, 255, 0), "page colour");
  addToWindow(UE2Control_getInterface(scene->page));
  ok(UE2FileViewerClip_create(scene->app, nullptr, &scene->clip), "clip");
  UE2FileViewer *fv = scene->fv;
  ok(UE2FileViewer_setOnDocumentLoadingHandler(fv, onLoading, nullptr), "loading handler");
  ok(UE2FileViewer_setOnDocumentProgressHandler(fv, onProgress, nullptr), "progress handler");
  ok(UE2FileViewer_setOnDocumentLoadedHandler(fv, onLoaded, nullptr), "loaded handler");
  ok(UE2FileViewer_setOnErrorHandler(fv, onError, nullptr), "error handler");
  ok(UE2FileViewer_setOnZoomHandler(fv, onZoom, nullptr), "zoom handler");
  ok(UE2FileViewer_setOnPanHandler(fv, onPan, nullptr), "pan handler");
  ok(UE2FileViewer_setOnPageChangeHandler(fv, onPage, nullptr), "page handler");
  ok(UE2FileViewer_setOnDocumentLayoutHandler(fv, onLayout, nullptr), "layout handler");
  ok(UE2FileViewer_setOnSearchHandler(fv, onSearch, nullptr), "search handler");
  ok(UE2FileViewer_setAutoGesture(fv, 0x10001), "auto gesture");
  IControlBaseClass *w = (IControlBaseClass *)UE2Window_getInterface(scene->window);
  IUnknown_release(((const IControlPanel_Methods *)w->base.methodTable)->show(w));
  say("ready");
  const char *file = getenv("KELDA_GALLERY_FILE");
  scene->openedUs = clockUs(CLOCK_MONOTONIC);
  if (file != nullptr) ok(UE2FileViewer_openDocument(fv, file), "open");
  return true;
}

// Shows the page of cell i at the grid's zoom: the page control scaled by
// it and sized to the page's pixels at that scale, its cell the same size.
// The grid measures its cells in the pages' own units. Called with the
// lock held.
void layCell(size_t i) {
  if (scene->grid == nullptr || i >= scene->pages.size()) return;
  IControlBaseClass *g = (IControlBaseClass *)UE2Grid_getInterface(scene->grid);
  int32_t zoom = 0x10000, pw = 0, ph = 0;
  ((const IControlGrid_Methods *)g->base.methodTable)->getZoomFactor(g, &zoom);
  ok(UE2FileViewer_getPageDimensions(scene->fv, (int32_t)i + 1, 0, &pw, &ph), "page pixels");
  pw = (int32_t)(((int64_t)pw * zoom + 0x8000) >> 16);
  ph = (int32_t)(((int64_t)ph * zoom + 0x8000) >> 16);
  ok(UE2Page_setProperty(scene->pages[i], 0x40000004, zoom), "page scale");
  ok(UE2Page_setProperty(scene->pages[i], 5, zoom), "page scale");
  ok(UE2Page_setDimensions(scene->pages[i], pw, ph), "page size");
  ok(UE2Panel_setDimensions(scene->cells[i], pw, ph), "cell size");
}

// Once a zoom has ended at `zoom` (between its limits mn and mx) the pages
// follow the grid's new zoom; the zoom 'z' asked for has settled once its
// own end has come back. Takes the lock.
void relayGrid(uint32_t zoom, uint32_t mn, uint32_t mx) {
  Comp_lock(scene->ctx);
  for (size_t i = 0; scene->grid != nullptr && i < scene->pages.size(); i++) layCell(i);
  if (scene->grid != nullptr) ok(UE2Panel_update((UE2Panel *)scene->grid), "grid update");
  uint32_t want = scene->zoomTarget.load();
  if (want != 0 && mn <= mx) want = want < mn ? mn : want > mx ? mx : want;
  if (want != 0 && zoom == want) scene->zoomTarget = 0;
  scene->quiet = 0;
  Comp_unlock(scene->ctx);
}

// The file viewer draws no pages of its own: its view is a placeholder
// whose moves and scale the control hands on to a page grid among its
// children. As an application does, the grid is built on the first page
// change that finds pages, and a cell is added for every page laid out
// since: one column of cells, each holding a page control that shows its
// page fitted to the viewer's width. Takes the lock.
void fillGrid() {
  Comp_lock(scene->ctx);
  if (scene->fv == nullptr) {
    Comp_unlock(scene->ctx);
    return;
  }
  int32_t count = 0;
  if (Edr *doc = documentOf()) Edr_Layout_countPages(doc, &count);
  UE2Application *app = scene->app;
  int32_t W = 0, H = 0;
  if (count > 0 && scene->grid == nullptr) {
    ok(UE2FileViewer_getDimensions(scene->fv, &W, &H), "viewer size");
    if (ok(UE2Grid_create(app, nullptr, 4, 0, 0, &scene->grid), "grid")) {
      ok(UE2Grid_setBackgroundProperties(scene->grid, 1, 0x9E9E9E, 2, 255, 0), "grid colour");
      IControlBaseClass *g = (IControlBaseClass *)UE2Grid_getInterface(scene->grid);
      const IControlGrid_Methods *gm = (const IControlGrid_Methods *)g->base.methodTable;
      gm->setType(g, 3);
      gm->setColumnCount(g, 1);
      gm->setRowCount(g, -2);
      gm->setCellSize(g, -1, -1);
      gm->setCellSeparation(g, 0, 8);
      gm->setCellSizeUnits(g, 1);
      ok(UE2Grid_setDimensions(scene->grid, W, H), "grid size");
      IControlBaseClass *f = (IControlBaseClass *)scene->fv->control.controlInterface;
      IUnknown_release(((const IControlPanel_Methods *)f->base.methodTable)->addControl(f, &g->base));
    }
  }
  ok(UE2FileViewer_getDimensions(scene->fv, &W, &H), "viewer size");
  IControlBaseClass *g = scene->grid != nullptr ? (IControlBaseClass *)UE2Grid_getInterface(scene->grid) : nullptr;
  const IControlGrid_Methods *gm = g != nullptr ? (const IControlGrid_Methods *)g->base.methodTable : nullptr;
  int32_t had = (int32_t)scene->cells.size();
  for (int32_t i = had; scene->grid != nullptr && i < count; i++) {
    UE2Panel *cell = nullptr;
    UE2Page *page = nullptr;
    if (!ok(UE2Panel_create(app, nullptr, 100 + i, 0, 0, &cell), "cell")) break;
    if (!ok(UE2Page_create(app, nullptr, 1000 + i, 0, 0, &page), "page")) {
      UE2Panel_destroy(cell);
      break;
    }
    scene->cells.push_back(cell);
    scene->pages.push_back(page);
    ok(UE2Page_setDocument(page, &scene->fv->control), "page document");
    ok(UE2Page_setPage(page, i), "page number");
    int32_t nw = 0, nh = 0;
    ok(UE2FileViewer_getPageDimensions(scene->fv, i + 1, 1, &nw, &nh), "page extent");
    IUnknown_release(gm->setCellSizeByIndex(g, i, nw, nh));
    layCell(i);
    ok(UE2Panel_addControl(cell, (UE2Control *)page), "cell page");
    ok(UE2Panel_addControl((UE2Panel *)scene->grid, (UE2Control *)cell), "grid cell");
  }
  if (scene->grid != nullptr && (int32_t)scene->cells.size() != had) {
    ok(UE2Panel_update((UE2Panel *)scene->grid), "grid update");
    say("grid " + num((intptr_t)scene->cells.size()));
  }
  Comp_unlock(scene->ctx);
}

// The host's screen has turned (or changed its size): a new display of the
// new shape under the same manager, and the window, the file viewer, its
// grid and the page control's box placed again. Called with the lock held.
void turn(int W, int H) {
  if (!GalleryScreen_resizeDisplay(scene, W, H)) {
    say("turn failed");
    return;
  }
  int viewWidth = W - BoxWidth - 2 * BoxMargin;
  ok(UE2Window_setDimensions(scene->window, W, H), "window size");
  ok(UE2FileViewer_setDimensions(scene->fv, viewWidth, H), "file viewer size");
  if (scene->grid != nullptr) ok(UE2Grid_setDimensions(scene->grid, viewWidth, H), "grid size");
  ok(UE2Control_setPosition(scene->page, viewWidth + BoxMargin, BoxMargin), "page place");
  say("turned " + num(W) + " " + num(H));
}

/* ---- input ---- */

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  int consumed = GalleryScreen_pointer(scene, sink, e);
  if (scene->manager != nullptr) {
    scene->quiet = 0;
    scene->frames++;
  }
  return consumed;
}

void showPage() {
  IControlBaseClass *p = (IControlBaseClass *)UE2Control_getInterface(scene->page);
  const IControlPage_Methods *m = (const IControlPage_Methods *)p->base.methodTable;
  IErrorClass *e = m->setDocument(p, scene->fv->control.controlInterface);
  int code = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  if (code == 0) {
    e = m->setPage(p, 1); // the document's second page, counted from 0
    code = e != nullptr ? IErrorClass_getNumber(e) : 0;
    IUnknown_release(e);
    // A document of one page shows that page instead.
    if (code != 0) IUnknown_release(m->setPage(p, 0));
    IUnknown_release(m->fitTo(p, BoxWidth, BoxHeight));
  }
  int32_t shown = -1;
  IUnknown_release(m->getPage(p, &shown));
  say("page control " + num(code) + " shows " + num(shown));
}

int onKeyEvent(IUIEventHandlerClass *, const UIEvent *e) {
  if (scene == nullptr || scene->fv == nullptr || e->words[1] == 0) return 0;
  UE2FileViewer *fv = scene->fv;
  scene->quiet = 0;
  switch (e->words[0]) {
  case 'z':
    scene->zoomTarget = 0x18000;
    if (!ok(UE2FileViewer_setDocumentZoom(fv, 0x18000, -1, -1, 0x10006, 0, 0), "zoom")) scene->zoomTarget = 0;
    ok(UE2FileViewer_requestDocumentZoom(fv), "zoom request");
    break;
  case 'f': {
    const char *word = getenv("KELDA_GALLERY_SEARCH");
    ok(UE2FileViewer_searchStart(fv, word != nullptr ? word : "the", 0, 8, 24), "search");
    break;
  }
  case 'n': ok(UE2FileViewer_searchForward(fv), "next"); break;
  case 'c': {
    ok(UE2FileViewer_setSelectionBounds(fv, 20, 20, 200, 30), "select");
    UE2Error *copied = UE2FileViewer_copyClip(fv, scene->clip, 0);
    int n = 0;
    if (copied != nullptr) UE2Error_getNumber(copied, &n);
    UE2Error_destroy(copied);
    say("copy " + num(n));
    intptr_t result = 0;
    UE2Error *pasted = UE2FileViewer_pasteClip(fv, scene->clip, 0, 40, 40, &result);
    n = 0;
    if (pasted != nullptr) UE2Error_getNumber(pasted, &n);
    UE2Error_destroy(pasted);
    say("paste " + num(n));
    break;
  }
  case 'p': showPage(); break;
  case 'm':
    // One step at a time: each pan is the control's own animation, which a
    // next pan started before it has run would replace.
    scene->panFrames = scene->frames;
    scene->panCpuUs = clockUs(CLOCK_PROCESS_CPUTIME_ID);
    scene->panSteps = PanSteps;
    if (!ok(UE2FileViewer_panDocumentBy(fv, 0, -10, 0x10000), "pan by")) scene->panSteps = 0;
    break;
  case 's': {
    const char *shot = getenv("KELDA_GALLERY_SHOT");
    if (shot != nullptr) IControlBase_takeScreenshot(UE2Window_getInterface(scene->window), shot);
    say("shot");
    break;
  }
  default: return 0;
  }
  present();
  return 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  GalleryScreen_dropSinks(scene);
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

} // namespace

void GalleryFileViewer_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryFileViewerID, tearDown)) say("set-up failed");
  }
  // A built scene follows the host's screen when it turns.
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (ks != nullptr && rt->client != nullptr && scene->manager != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (W != scene->width || H != scene->height) turn(W, H);
  }
  if (GalleryScreen_show(scene, buildScene, onPointer, onKeyEvent)) {
    if (scene->manager != nullptr) scene->frames++; // the frame shown
    bool settled = (scene->loaded.load() && !GalleryScreen_layoutRunning(documentOf())) || scene->failed.load() || getenv("KELDA_GALLERY_FILE") == nullptr;
    if (settled && !GalleryScreen_eventsQueued(scene->ctx) && scene->panSteps.load() <= 0 && (scene->zoomTarget.load() == 0 || scene->failed.load()) && scene->quiet++ >= 20) busy = false;
    if (scene->loaded.load() && !scene->firstFrameSaid && scene->manager != nullptr) {
      scene->firstFrameSaid = true;
      say("first frame " + num((intptr_t)(clockUs(CLOCK_MONOTONIC) - scene->openedUs)));
    }
    if (!busy && scene->panning) {
      scene->panning = false;
      say("pan cost " + num(scene->frames - scene->panFrames) + " frames " +
          num((intptr_t)(clockUs(CLOCK_PROCESS_CPUTIME_ID) - scene->panCpuUs)) + " cpu-us " +
          num((intptr_t)Heap_getPeakAlloc()) + " peak");
    }
  }
  Comp_unlock(ctx);
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
