// The UI gallery's "document" screen: a document opened through the
// dispatcher (as the test viewer's glue opens one) and shown in a page
// control with a view's rulers, inside a file-viewer control, all drawn by
// a display manager into a 5-6-5 picture of the host's screen.
//
// The file named by KELDA_GALLERY_DOCUMENT (in the engine's file
// directory) is loaded; its first page is shown at (20, 20) below and
// right of the rulers, which are shown once the page is laid out. A touch
// that goes up where it went down looks for a link within 5 pixels and
// traces "Gallery: document link <url> kind <k>" (or "... no link <x> <y>
// kind <k>"), k the kind bits of the object there; a touch
// that moves drags the page, and the rulers follow ("... drag <x> <y>",
// the page's position). "Gallery: document page <w> <h>" gives the page's
// size in pixels once it is laid out, "... load <code>" the load's outcome.
//
// Redraws answer the script's "wait idle" as busy until the page is laid
// out and drawn. With KELDA_GALLERY_DRAG_COST set, a drag also reports the
// frames presented and the processor time taken from its touch down until
// the screen has settled after it ("Gallery: drag cost <frames> frames <us>
// cpu-us <engine heap peak> peak").
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/dispatcher/dispatcher.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/controls/document/page.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"
#include "tests/gallery_screen.h"

void GalleryDocument_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryDocumentID = 0x7E570010;
const int PageX = 20, PageY = 20;

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  Locking_Base *lock = nullptr;
  UIControlContext *uc = nullptr;
  UIControl_Panel *top = nullptr;
  UIControl_FvSimple *fv = nullptr;
  UIControl_DocView_Rulers *rulers = nullptr;
  UIControl_Page *page = nullptr;
  Edr *doc = nullptr;
  Edr_Obj docRoot = nullptr;
  bool handlersOn = false;
  std::atomic<int> loadDone{0};
  std::atomic<long> loadCode{0};
  bool sized = false, loadSaid = false;
  int draws = 0; // redraws since the page was sized
  bool down = false, moved = false;
  int downX = 0, downY = 0, lastX = 0, lastY = 0;
  IUIEventHandlerClass *pointerSink = nullptr, *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  long frames = 0;         // pictures presented
  long dragFrames = 0;     // frames when the touch went down
  double dragCpuMs = 0;    // the process's processor time then
  bool dragEnded = false;  // its cost is reported once the screen settles
};
Scene *scene = nullptr;

void say(const char *line) { AlienDebug_output(line); }

/* ---- the display's host side ---- */

void *hostLock(void *) { return scene->pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// The process's processor time so far, in ms.
double cpuMs() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void present() {
  scene->frames++;
  UnidispManager_commitUpdates(scene->root);
  GalleryScreen_present565(scene->rt, scene->pixels.data(), scene->width, scene->height, GalleryScreen_Shift);
}

/* ---- the document ---- */

void loadEvent(Kelda_Context *, Event *e, void *, int *) {
  if (scene == nullptr) return;
  if (e->type == Event_Type_Error) {
    auto *p = (Edr_ErrorEvent *)e->payload;
    if (p->weak != scene->doc || scene->loadCode.load() != 0) return;
    scene->loadCode = (long)p->value;
  } else if (e->type == Event_Type_Information) {
    auto *p = (Edr_InfoEvent *)e->payload;
    if (p->weak != scene->doc || (p->kind != 15 && p->kind != 16)) return;
    if (p->kind == 16 && scene->loadCode.load() == 0) scene->loadCode = -1;
    scene->loadDone = 1;
  }
}

int openDocument(const char *name) {
  Kelda_Context *ctx = scene->ctx;
  int err = 0;
  for (int type : {Event_Type_Information, Event_Type_Error})
    if (err == 0) err = Kelda_registerEventHandler(ctx, type, loadEvent, nullptr);
  scene->handlersOn = true;
  if (err == 0) err = Kelda_documentCreate(ctx, &scene->doc, &scene->docRoot);
  if (err != 0) return err;
  std::string text = "file://localhost/";
  for (const unsigned char *p = (const unsigned char *)name; *p != 0; p++) {
    if (isalnum(*p) || strchr("-._~/", *p) != nullptr) {
      text += (char)*p;
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", *p);
      text += escaped;
    }
  }
  Url *url = Url_createFromUtf8(text.c_str());
  if (url == nullptr) return Error_OutOfMemory;
  return Dispatcher_translateDocument(ctx, scene->doc, scene->docRoot, url, nullptr, 0);
}

/* ---- the scene ---- */

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

uint32_t onPageEvent(void *, UIControl_Control *, const UIControl_Event *e) {
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: document page event %u\n", e->sub);
  say(line);
  return 0;
}

// The page control of the document's first page and the view's rulers,
// inside the file-viewer control.
bool build() {
  UIControlContext *uc = scene->uc;
  int W = scene->width, H = scene->height;
  if (UIControl_Panel_create(uc, &scene->top) != 0) return false;
  UIControl_Control *top = (UIControl_Control *)scene->top;
  UIControl_Shape *s = nullptr;
  if (UIControl_Control_init(top, uc) != 0 || UIControl_Control_getShape(top, 1, &s) != 0)
    return false;
  UIControl_Shape_setBgColour(s, 0x606060);
  UIControl_Control_setDimensions(top, W, H);
  UIControl_Panel_setRoot(scene->top);
  if (UIControl_FvSimple_create(uc, &scene->fv) != 0) return false;
  UIControl_Control *fv = (UIControl_Control *)scene->fv;
  // Without the application library the control has no library handle
  // (its initialisation reports 16) but hosts its views all the same.
  int err = UIControl_Control_init(fv, uc);
  if (err != 0 && err != 16) return false;
  // With the library present its display covers the viewer (a curtain at
  // Z 100) until a document of its own is laid out; the gallery's document
  // is not the library's, so its page and rulers stand above that.
  const int32_t AboveLibrary = 200;
  // The viewer clips its pages to its own box, which its shape gives.
  if (UIControl_Control_getShape(fv, 1, &s) != 0) return false;
  UIControl_Shape_setBgColour(s, 0x808080);
  UIControl_Control_setDimensions(fv, W, H);
  if (UIControl_Container_add(top, fv) != 0) return false;
  UIControl_Control_setVisible(fv, 1);
  if (UIControl_DocView_Rulers_create(fv, &scene->rulers) != 0) return false;
  for (UIControl_Control *c : {(UIControl_Control *)scene->rulers->horizontal,
                               (UIControl_Control *)scene->rulers->vertical,
                               (UIControl_Control *)scene->rulers->corner})
    UIControl_Control_setZ(c, AboveLibrary + UIControl_Control_getZ(c));
  if (UIControl_Page_create(uc, &scene->page) != 0) return false;
  UIControl_Control *page = (UIControl_Control *)scene->page;
  UIControl_Page_setEdr(scene->page, scene->doc, (void *)(intptr_t)1);
  if (UIControl_Control_init(page, uc) != 0) return false;
  UIControl_Page_setSynchronous(scene->page, 1);
  UIControl_Control_setZ(page, AboveLibrary);
  if (UIControl_Container_add(fv, page) != 0) return false;
  UIControl_Control_setVisible(page, 1);
  UIControl_Control_setPosition(page, PageX, PageY);
  UIControl_EventTarget t = {nullptr, 0x401, 0, 3, onPageEvent};
  UIControl_Control_setEventTarget(page, &t, 1);
  UIControl_DocView_Rulers_setEdr(scene->rulers, scene->doc);
  UIControl_DocView_Rulers_setOffset(scene->rulers, PageX, PageY);
  UIControl_Panel_show(scene->top, 1);
  return true;
}

void destroyScene() {
  if (scene->page != nullptr) {
    UIControl_Container_remove((UIControl_Control *)scene->fv, (UIControl_Control *)scene->page);
    UIControl_Object_destroy(&((UIControl_Control *)scene->page)->object);
  }
  scene->page = nullptr;
  UIControl_DocView_Rulers_destroy(scene->rulers);
  scene->rulers = nullptr;
  if (scene->fv != nullptr) {
    UIControl_Container_remove((UIControl_Control *)scene->top, (UIControl_Control *)scene->fv);
    UIControl_Object_destroy(&((UIControl_Control *)scene->fv)->object);
  }
  scene->fv = nullptr;
  if (scene->top != nullptr) UIControl_Object_destroy(&((UIControl_Control *)scene->top)->object);
  scene->top = nullptr;
  UIControlContext_finalise(scene->uc);
  scene->uc = nullptr;
  if (scene->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
    UnidispClient_destroy(scene->root);
  }
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->display = nullptr;
  scene->sized = false;
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  scene->width = W;
  scene->height = H;
  scene->pixels.assign((size_t)W * H, 0);
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                            scene, 0, &scene->display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &scene->constructor) != 0 ||
      UnidispClientDisplay_create(ctx, scene->constructor, &scene->root) != 0 ||
      UnidispManager_displayAttach(scene->root, scene->display) != 1)
    return false;
  UIControlContext_Features features = {};
  features.dispEngInitialise = makeDispEng;
  if (UIControlContext_initialise(ctx, scene->root, &features, 0, &scene->uc) != 0) return false;
  UIControlContext_setLockingBase(scene->uc, scene->lock);
  return build();
}

// Once laid out: the page control takes the page's size and the rulers show.
void sizePage() {
  if (scene->sized || scene->page == nullptr || !scene->loadDone.load()) return;
  int32_t w = 0, h = 0;
  if (UIControl_Page_getNaturalDimensions(scene->page, 1, &w, &h) != 0 || w <= 0 || h <= 0) return;
  int res = scene->uc->resolution;
  int pw = (int)(((int64_t)w * res) >> 16), ph = (int)(((int64_t)h * res) >> 16);
  UIControl_Page_setSectionAndPage(scene->page, 0, 0, 0);
  UIControl_Control_setDimensions((UIControl_Control *)scene->page, pw, ph);
  UIControl_DocView_Rulers_setPage(scene->rulers, 0, 0);
  // The ruler client shows rulers for tables only; the gallery shows them
  // for every page.
  UIControl_DocView_Rulers_onModeChange(scene->rulers, 1, 2);
  UIControl_DocView_Rulers_onModeChange(scene->rulers, 0, 2);
  scene->sized = true;
  char line[96];
  usnprintfchar(line, sizeof line, "Gallery: document page %d %d\n", pw, ph);
  say(line);
}

/* ---- touches ---- */

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = 0;
  if (scene != nullptr && scene->previousPointer != nullptr && scene->previousPointer != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)scene->previousPointer->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr) consumed = m->processUIEvent(scene->previousPointer, e);
  }
  if (scene == nullptr || scene->page == nullptr) return consumed;
  int x = e->words[0], y = e->words[1], phase = e->words[2];
  UIControl_Control *page = (UIControl_Control *)scene->page;
  char line[300];
  if (phase == 0) {
    scene->down = true, scene->moved = false;
    scene->downX = scene->lastX = x, scene->downY = scene->lastY = y;
    scene->dragFrames = scene->frames;
    scene->dragCpuMs = cpuMs();
  } else if (scene->down && phase == 1) {
    if (abs(x - scene->downX) > 4 || abs(y - scene->downY) > 4) scene->moved = true;
    if (scene->moved) {
      int32_t px = 0, py = 0;
      UIControl_Control_getPosition(page, &px, &py);
      px += x - scene->lastX, py += y - scene->lastY;
      UIControl_Control_setPosition(page, px, py);
      UIControl_DocView_Rulers_setOffset(scene->rulers, px, py);
      scene->lastX = x, scene->lastY = y;
    }
  } else if (scene->down) {
    scene->down = false;
    int32_t px = 0, py = 0;
    UIControl_Control_getPosition(page, &px, &py);
    if (scene->moved) {
      usnprintfchar(line, sizeof line, "Gallery: document drag %d %d\n", px, py);
      scene->dragEnded = true;
    } else {
      char *url = nullptr;
      uint32_t kind = 0;
      UIControl_Page_getLinkUrlAtPosition(scene->page, x - px, y - py, 5, &url);
      UIControl_Page_getDocObjectAtPosition(scene->page, x - px, y - py, 5, &kind);
      if (url != nullptr)
        usnprintfchar(line, sizeof line, "Gallery: document link %s kind %x\n", url, kind);
      else
        usnprintfchar(line, sizeof line, "Gallery: document no link %d %d kind %x\n", x - px, y - py, kind);
      Pal_Mem_free(url);
    }
    say(line);
  }
  present();
  return 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  Locking_Base_destroy(scene->lock);
  if (scene->doc != nullptr) {
    Edr_Obj_releaseHandle(scene->doc, scene->docRoot);
    Kelda_documentDestroy(scene->doc);
  }
  if (scene->handlersOn)
    for (int type : {Event_Type_Information, Event_Type_Error})
      Kelda_deregisterEventHandler(scene->ctx, type, loadEvent, nullptr);
  if (scene->pointerSink != nullptr) IUnknownBaseClass_release(&scene->pointerSink->sink.base);
  delete scene;
  scene = nullptr;
}

bool setUp(FileViewer_Runtime *rt) {
  scene = new Scene;
  scene->rt = rt;
  scene->ctx = rt->ctx;
  scene->previousPointer = rt->uiEvents->pointerHandler;
  scene->pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
  scene->component = GalleryScreen_registerComponent(rt, GalleryDocumentID, tearDown);
  if (scene->component == nullptr) return false;
  if (Locking_Comp_create(scene->ctx, &scene->lock) != 0) return false;
  const char *name = getenv("KELDA_GALLERY_DOCUMENT");
  int err = name != nullptr ? openDocument(name) : 8;
  if (err != 0) {
    scene->loadCode = err;
    scene->loadDone = 1;
  }
  return true;
}

} // namespace

void GalleryDocument_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt)) say("Gallery: document set-up failed\n");
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (scene != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (scene->uc == nullptr || W != scene->width || H != scene->height) {
      if (scene->uc != nullptr) destroyScene();
      if (!buildScene(W, H)) say("Gallery: document scene failed\n");
    }
    if (scene->loadDone.load() && !scene->loadSaid) {
      char line[64];
      usnprintfchar(line, sizeof line, "Gallery: document load %ld\n", scene->loadCode.load());
      say(line);
      scene->loadSaid = true;
    }
    bool pending = !scene->loadDone.load();
    if (!pending && scene->doc != nullptr && scene->loadCode.load() == 0) {
      Edr_DocManager_layoutOnDemand(scene->doc);
      Pal_Thread_doMutexLock(&scene->doc->managerMutex);
      pending = scene->doc->passInProgress || scene->doc->layoutPending;
      Pal_Thread_doMutexUnlock(&scene->doc->managerMutex);
      if (!pending) sizePage();
      pending = pending || !scene->sized;
    }
    if (scene->uc != nullptr) present();
    if (scene->sized && scene->draws == 39 && getenv("KELDA_GALLERY_DEBUG")) {
      UIControl_Control *pc = (UIControl_Control *)scene->page;
      BoundingBox b = {0, 0, 0, 0};
      int e = UnidispClient_getExtent(pc->client, &b);
      char line[200];
      usnprintfchar(line, sizeof line, "Gallery: document debug pos %d %d size %d %d ext %d %d %d %d err %d disp %d vis %d\n", pc->x, pc->y, pc->width, pc->height, b.x0, b.y0, b.x1, b.y1, e, UIControl_Control_isDisplayed(pc), UIControl_Control_getVisible(pc));
      say(line);
    }
    // A few frames after sizing, for what the page's client posts.
    if (!pending && scene->draws++ >= 40) busy = false;
    if (scene->loadCode.load() != 0) busy = false;
    if (!busy && scene->dragEnded && getenv("KELDA_GALLERY_DRAG_COST") != nullptr) {
      char cost[96];
      usnprintfchar(cost, sizeof cost, "Gallery: drag cost %ld frames %ld cpu-us %ld peak\n",
                    scene->frames - scene->dragFrames, (long)((cpuMs() - scene->dragCpuMs) * 1000),
                    (long)Heap_getPeakAlloc());
      say(cost);
    }
    if (!busy) scene->dragEnded = false;
  }
  Comp_unlock(ctx);
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
