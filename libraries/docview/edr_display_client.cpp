// The document display client: record, interfaces, updates and rendering.
#include "libraries/docview/edr_display_client.h"

#include "libraries/display/display.h"
#include "libraries/display/region/brush.h"
#include "libraries/display/region/region.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_display.h"
#include "libraries/edr/edr_event.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/render/display_cont.h"
#include "libraries/render/renderer.h"
#include "libraries/render/tiling/tiling_item.h"

namespace {

enum { InfoUpdateStarted = 5, InfoUpdateFinished = 6, InfoPageChanged = 8 };
enum { ErrNoDocument = 0x600, ErrNotRendered = 19 };

struct ClientEdr {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  IUnidispExtent extent;
  IUnidispChangeable changeable;
  IUnidispScaling scaling;
  IUnidispEvent event;
  IUnidispDocument document;
  IUnidispDeferredUpdate deferred;
  IUnidispOpaqueData opaqueData;
  IUnidispHitTestDisable hitTestDisable;
  Kelda_Context *engine;
  Locking_Callback *lock;
  int embedded;
  int renderMode;
  int stereo;
  int hqSuspended;
  int cacheZooming;
  int hitTestDisabled;
  int synchronous;
  void *onDemandConfig;
  DispKit_Brush *brush;
  Unidisp_WaspContext *dc;
  Renderer_Options options;
  BoundingBox docBox;
  int64_t requiredWidth, requiredHeight;
  Tiling_Item *view;
  void *eventHandler;
  void *eventHandlerData;
  int flowMode, flowParameter;
  // Guarded by pageMutex.
  Pal_Thread_Mutex pageMutex;
  Edr *doc;
  int32_t section, page;
  DispKit_RegionList *dirty;
  int firstUpdate;
  int busy;
  uint32_t notify;
  // Guarded by infoMutex.
  Pal_Thread_Mutex infoMutex;
  int resolution;
  int rotation;
  Wasp_Transform transform;
  void *opaque;
  int mutexes; // how many of the two mutexes exist
  // The placeholder client: draws nothing, keeps page, size and position.
  int dummy;
  int updatePending; // guarded by pageMutex
};

void swallow(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

void sendEvent(Kelda_Context *engine, int kind, Edr *doc) {
  swallow(Edr_Event_dispatchInfoNoWeak(engine, kind, doc, 0));
}

UnidispClient *manager(ClientEdr *c) { return IUnidispRefMan_getManager(&c->refMan); }

/* ---- the viewed page ------------------------------------------------------------------ */

int claimViewedPage(ClientEdr *c, Edr **doc, Edr_Layout_Page **page) {
  *doc = nullptr;
  *page = nullptr;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *d = c->doc;
  int32_t section = c->section, number = c->page;
  if (d == nullptr) {
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    return ErrNoDocument;
  }
  Edr_createReference(d);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  int err = Edr_Layout_getPage(page, d, section, number, Edr_Layout_Lock_Read);
  if (err == 0) {
    Edr_createReference(d);
    *doc = d;
  } else {
    *page = nullptr;
  }
  Edr_destroy(d);
  return err;
}

void safeReleasePage(Edr_Layout_Page *page, Edr *doc) {
  if (page != nullptr)
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  if (doc != nullptr)
    Edr_destroy(doc);
}

uint32_t pageColour(const Layout_Container *base) {
  if (base == nullptr || base->background.a == 0)
    return 0xFFFFFF;
  return (uint32_t)base->background.r | (uint32_t)base->background.g << 8 |
         (uint32_t)base->background.b << 16;
}

uint32_t getBackgroundColour(ClientEdr *c) {
  Edr *doc;
  Edr_Layout_Page *page;
  if (claimViewedPage(c, &doc, &page) != 0)
    return 0xFFFFFF;
  uint32_t colour = pageColour(Edr_Layout_getPageBase(page));
  safeReleasePage(page, doc);
  return colour;
}

void getDocBox(ClientEdr *c, BoundingBox *box) {
  *box = BoundingBox{0, 0, 0, 0};
  Edr *doc;
  Edr_Layout_Page *page;
  if (claimViewedPage(c, &doc, &page) != 0)
    return;
  const BoundingBox *extent = Edr_Layout_docExtent(Edr_Layout_getPageBase(page));
  if (extent != nullptr)
    *box = *extent;
  safeReleasePage(page, doc);
}

/* ---- display information --------------------------------------------------------------- */

void updateDisplayInfo(ClientEdr *c) {
  UnidispClient *m = manager(c);
  int resolution = UnidispManager_getResolution(m);
  int rotation = UnidispManager_getRotation(m);
  Pal_Thread_doMutexLock(&c->infoMutex);
  c->resolution = resolution;
  c->rotation = rotation;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
}

void updateScrSize(ClientEdr *c) {
  Pal_Thread_doMutexLock(&c->infoMutex);
  int64_t scale = c->transform.a;
  int64_t resolution = c->resolution;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  int64_t w = ((int64_t)c->docBox.x1 - c->docBox.x0) * scale >> 16;
  int64_t h = ((int64_t)c->docBox.y1 - c->docBox.y0) * scale >> 16;
  if (w < 0 || h < 0)
    w = h = 0;
  c->requiredWidth = w * resolution;
  c->requiredHeight = h * resolution;
}

/* ---- drawing ------------------------------------------------------------------------------ */

// Draws the page into clip (y down) of screen with the client's top-left
// corner at origin, through transform (document to client, unrotated).
int hqUpdateArea(ClientEdr *c, Edr_Layout_Page *page, Wasp_Screen *screen, const Point *origin,
                 const Wasp_Transform *transform, const BoundingBox *clip, int quality) {
  if (quality == 0)
    return Error_Renderer_CostLimit;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  const BoundingBox *box = Edr_Layout_docExtent(base);
  // The page's top-left corner lands on the client's top-left corner.
  Wasp_Transform t = *transform;
  if (box != nullptr) {
    t.tx -= (int32_t)((int64_t)box->x0 * t.a >> 16);
    t.ty -= (int32_t)((int64_t)box->y1 * t.d >> 16);
  }
  const Wasp_Transform *rot = Wasp_Rotate_getRotTxFromScreen(screen);
  if (rot != nullptr)
    Wasp_Transform_update(&t, rot);
  // Height 0: the origin is the client's top-left corner, where the page's
  // top-left corner lands.
  Unidisp_WaspContext dc = {};
  Unidisp_WaspContext_getDc(nullptr, &dc, screen, origin, clip, 0);
  dc.clip = &dc.clipBox;
  Renderer_Options options = c->options;
  if (quality == 2) {
    Renderer_Target probe = {dc.screen, dc.clip, dc.originX, dc.originY};
    uint32_t cost = 0;
    int err = DisplayCont_getCost(c->engine, base, &t, &probe, &options, &cost);
    if (err != 0)
      return err;
    if (cost > options.costLimit)
      return Error_Renderer_CostLimit;
  }
  int32_t h = screen->colour.height;
  BoundingBox up = {clip->x0, h - clip->y1, clip->x1, h - clip->y0};
  int err = Wasp_Screen_clearRgbRect(screen, pageColour(base), 255, &up);
  if (err != 0 && err != 265)
    return err;
  Renderer_Target target = {dc.screen, dc.clip, dc.originX, dc.originY};
  return DisplayCont_draw(c->engine, base, &t, &target, &options);
}

void copyTransform(ClientEdr *c, Wasp_Transform *t) {
  Pal_Thread_doMutexLock(&c->infoMutex);
  *t = c->transform;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
}

void paintColour(ClientEdr *c, Wasp_Screen *screen, const BoundingBox *box, uint32_t colour) {
  if (box->x0 >= box->x1 || box->y0 >= box->y1)
    return;
  DispKit_Brush_setPlaneFill(c->brush, colour);
  swallow(DispKit_Brush_paint(c->brush, Wasp_Screen_getAsBitmap(screen), box));
}

// Direct render: the page at the client's quality, the page colour where
// it was not drawn.
int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *, const BoundingBox *clip, const UnidispChange *, int) {
  ClientEdr *c = (ClientEdr *)object;
  int quality = dc != nullptr && Unidisp_WaspContext_getSuppressFuzzyRedraw(dc) ? 1 : c->renderMode;
  Edr *doc;
  Edr_Layout_Page *page;
  int err = claimViewedPage(c, &doc, &page);
  if (err != 0) {
    swallow(err);
    paintColour(c, screen, clip, 0xFFFFFF);
    return 0;
  }
  Wasp_Transform t;
  copyTransform(c, &t);
  err = hqUpdateArea(c, page, screen, origin, &t, clip, quality);
  if (err != 0) {
    swallow(err);
    paintColour(c, screen, clip, pageColour(Edr_Layout_getPageBase(page)));
  }
  safeReleasePage(page, doc);
  return 0;
}

// Tiled render: the ready tiles, the page colour elsewhere.
int renderTiling(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin,
                 const BoundingBox *area, const BoundingBox *clip, const UnidispChange *, int) {
  ClientEdr *c = (ClientEdr *)object;
  swallow(Tiling_Item_setRotation(c->view, Wasp_Screen_getRotation(screen)));
  if (c->synchronous) {
    Edr *doc;
    Edr_Layout_Page *page;
    if (claimViewedPage(c, &doc, &page) == 0) {
      Wasp_Transform t;
      copyTransform(c, &t);
      swallow(hqUpdateArea(c, page, screen, origin, &t, clip, 1));
      safeReleasePage(page, doc);
    } else {
      paintColour(c, screen, clip, 0xFFFFFF);
    }
    return 0;
  }
  uint32_t colour = getBackgroundColour(c);
  BoundingBox ready;
  Wasp_Bitmap *thumbnail = nullptr;
  Tiling_Item_claim(c->view, &ready, &thumbnail, nullptr);
  if (ready.x0 < ready.x1 && ready.y0 < ready.y1) {
    ready.x0 += area->x0;
    ready.x1 += area->x0;
    ready.y0 += area->y0;
    ready.y1 += area->y0;
  }
  BoundingBox inter = ready;
  int any = inter.x0 < inter.x1 && inter.y0 < inter.y1;
  if (any) {
    inter.x0 = inter.x0 > clip->x0 ? inter.x0 : clip->x0;
    inter.y0 = inter.y0 > clip->y0 ? inter.y0 : clip->y0;
    inter.x1 = inter.x1 < clip->x1 ? inter.x1 : clip->x1;
    inter.y1 = inter.y1 < clip->y1 ? inter.y1 : clip->y1;
    any = inter.x0 < inter.x1 && inter.y0 < inter.y1;
  }
  if (!any) {
    paintColour(c, screen, clip, colour);
  } else {
    BoundingBox bands[4] = {{clip->x0, clip->y0, clip->x1, inter.y0},
                            {clip->x0, inter.y0, inter.x0, inter.y1},
                            {inter.x1, inter.y0, clip->x1, inter.y1},
                            {clip->x0, inter.y1, clip->x1, clip->y1}};
    for (const BoundingBox &b : bands)
      paintColour(c, screen, &b, colour);
  }
  Point at = {area->x0, area->y0};
  (void)origin;
  swallow(Tiling_Item_render(c->view, screen, &at, clip, nullptr));
  Tiling_Item_release(c->view);
  return 0;
}

// The tiling thread's callback: the page into a tile.
int tilingRenderHandler(void *userData, Tiling_Item *, Wasp_Screen *screen, const Point *origin,
                        const BoundingBox *clip) {
  ClientEdr *c = (ClientEdr *)userData;
  Wasp_Transform t;
  Pal_Thread_doMutexLock(&c->infoMutex);
  t = c->transform;
  int resolution = c->resolution;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  Wasp_Screen_setResolution(screen, resolution);
  Edr *doc;
  Edr_Layout_Page *page;
  int err = claimViewedPage(c, &doc, &page);
  if (err != 0)
    return err == 0x1001 ? ErrNotRendered : err;
  err = hqUpdateArea(c, page, screen, origin, &t, clip, 1);
  safeReleasePage(page, doc);
  return err;
}

/* ---- updates ---------------------------------------------------------------------------- */

int updateArea(ClientEdr *c, const BoundingBox *area) {
  int err = 0;
  if (c->view != nullptr) {
    updateDisplayInfo(c);
    BoundingBox all = {0, 0, (int32_t)(c->requiredWidth >> 16) + 1,
                       (int32_t)(c->requiredHeight >> 16) + 1};
    err = Tiling_Item_contentChange(c->view, area == BoundingBox_getMax() ? &all : area);
  } else {
    UnidispClient_contentChange(&c->base, area, nullptr);
  }
  swallow(err);
  return err == 1 ? 0 : err;
}

int resizeOrUpdateAll(ClientEdr *c, int updateAll) {
  BoundingBox box;
  getDocBox(c, &box);
  if (box.x0 != c->docBox.x0 || box.y0 != c->docBox.y0 || box.x1 != c->docBox.x1 ||
      box.y1 != c->docBox.y1) {
    c->docBox = box;
    updateScrSize(c);
    swallow(UnidispClient_resize(&c->base));
  }
  return updateAll ? updateArea(c, BoundingBox_getMax()) : 0;
}

void updateExecute(void *key, void *) {
  ClientEdr *c = (ClientEdr *)key;
  if (c->dummy) {
    for (;;) {
      Pal_Thread_doMutexLock(&c->pageMutex);
      int pending = c->updatePending;
      c->updatePending = 0;
      Pal_Thread_doMutexUnlock(&c->pageMutex);
      if (!pending)
        return;
      resizeOrUpdateAll(c, 0);
    }
  }
  int first = 0;
  for (;;) {
    BoundingBox area;
    Pal_Thread_doMutexLock(&c->pageMutex);
    int popped = DispKit_RegionList_pop(c->dirty, &area);
    if (c->view == nullptr && c->firstUpdate) {
      first = 1;
      c->firstUpdate = 0;
    }
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    if (!popped)
      break;
    const BoundingBox *max = BoundingBox_getMax();
    if (area.x0 <= max->x0 && area.y0 <= max->y0 && area.x1 >= max->x1 && area.y1 >= max->y1) {
      resizeOrUpdateAll(c, 1);
    } else {
      // Document area (y up) to client pixels (y down).
      Wasp_Transform t;
      copyTransform(c, &t);
      int64_t r = c->resolution;
      auto px = [&](int64_t v, int32_t s) { return (int32_t)((v * s >> 16) * r >> 16); };
      BoundingBox client = {px((int64_t)area.x0 - c->docBox.x0, t.a),
                            px((int64_t)c->docBox.y1 - area.y1, t.d),
                            px((int64_t)area.x1 - c->docBox.x0, t.a) + 1,
                            px((int64_t)c->docBox.y1 - area.y0, t.d) + 1};
      updateArea(c, &client);
    }
  }
  UnidispManager_commitUpdates(manager(c));
  if (first)
    sendEvent(c->engine, InfoUpdateFinished, c->doc);
}

void post(ClientEdr *c, Locking_ExecuteFn fn, int *failed) {
  int err = Locking_Callback_post(c->lock, c, nullptr, fn, nullptr, nullptr);
  swallow(err);
  if (failed)
    *failed = err != 0;
}

int documentUpdateFn(void *owner, void *, void *kindWord, void *pageRef, void *, void *,
                     void *marker) {
  ClientEdr *c = (ClientEdr *)owner;
  if (c->cacheZooming)
    return 0;
  int first = marker != nullptr && *(intptr_t *)marker == 1;
  intptr_t kind = (intptr_t)kindWord;
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)pageRef;
  if (c->dummy) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    int accepted = ref != nullptr && (kind == 0 || kind == 1) &&
                   ((ref->doc == c->doc && ref->section == c->section && ref->page == c->page) ||
                    (ref->doc != c->doc && c->section == 0 && c->page == 0));
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    if (!accepted)
      return 0;
    if (first) {
      sendEvent(c->engine, InfoUpdateStarted, c->doc);
      sendEvent(c->engine, InfoUpdateFinished, c->doc);
    }
    Pal_Thread_doMutexLock(&c->pageMutex);
    c->updatePending = 1;
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    post(c, updateExecute, nullptr);
    return 0;
  }
  if (c->view == nullptr && first)
    sendEvent(c->engine, InfoUpdateStarted, ref != nullptr ? ref->doc : nullptr);
  int tookFirst = 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  int mine = ref != nullptr && (kind == 0 || kind == 1) &&
             ((ref->doc == c->doc && ref->section == c->section && ref->page == c->page) ||
              (ref->doc != c->doc && c->section == 0 && c->page == 0));
  if (mine && DispKit_RegionList_add(c->dirty, BoundingBox_getMax()) == 0) {
    if (first) {
      if (c->view == nullptr) {
        c->firstUpdate = 1;
        tookFirst = 1;
      } else if (c->busy == 0) {
        sendEvent(c->engine, InfoUpdateStarted, c->doc);
        c->busy = 1;
      }
    }
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    int failed = 0;
    post(c, updateExecute, &failed);
    if (failed && c->view != nullptr) {
      Pal_Thread_doMutexLock(&c->pageMutex);
      if (c->busy == 1) {
        sendEvent(c->engine, InfoUpdateFinished, c->doc);
        c->busy = 0;
      }
      Pal_Thread_doMutexUnlock(&c->pageMutex);
    }
  } else {
    Pal_Thread_doMutexUnlock(&c->pageMutex);
  }
  if (c->view == nullptr && first && !tookFirst)
    sendEvent(c->engine, InfoUpdateFinished, ref != nullptr ? ref->doc : nullptr);
  return 0;
}

void tilingNotifyExecute(void *key, void *) {
  ClientEdr *c = (ClientEdr *)key;
  Pal_Thread_doMutexLock(&c->pageMutex);
  c->notify = 0;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  BoundingBox area;
  int whole = 0;
  Tiling_Item_getPendingArea(c->view, &area, &whole);
  if (area.x0 < area.x1 && area.y0 < area.y1) {
    UnidispClient_contentChange(&c->base, &area, nullptr);
    UnidispManager_commitUpdates(manager(c));
  }
  Pal_Thread_doMutexLock(&c->pageMutex);
  if (c->busy == 2) {
    sendEvent(c->engine, InfoUpdateFinished, c->doc);
    c->busy = 0;
  }
  Pal_Thread_doMutexUnlock(&c->pageMutex);
}

void tilingNotifyHandler(void *userData, Tiling_Item *, uint32_t oldState, uint32_t newState) {
  ClientEdr *c = (ClientEdr *)userData;
  uint32_t added = newState & ~oldState;
  if (added & (Tiling_ItemState_VisibleSettled | Tiling_ItemState_GroupRefreshDone)) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    if (c->busy == 1)
      c->busy = 2;
    c->notify |= 1;
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    post(c, tilingNotifyExecute, nullptr);
  } else if (added == 0x80000) {
    post(c, tilingNotifyExecute, nullptr);
  }
}

/* ---- interface slots ------------------------------------------------------------------------- */

int hitTest(void *object, int, int, int, UnidispHitData *hits) {
  ClientEdr *c = (ClientEdr *)object;
  if (c->hitTestDisabled || c->embedded)
    return 0;
  return UnidispHitData_addClient(hits, &c->base);
}

int getCapabilities(void *) { return 1; }

void informWindowExtent(void *object, const BoundingBox *window) {
  ClientEdr *c = (ClientEdr *)object;
  updateDisplayInfo(c);
  swallow(Tiling_Item_setRotation(c->view, c->rotation));
  Tiling_Item_setWindow(c->view, window);
}

void setTilingExtent(ClientEdr *c, const BoundingBox *area, int force) {
  if (c->view == nullptr || c->synchronous)
    return;
  updateDisplayInfo(c);
  Wasp_Transform t;
  copyTransform(c, &t);
  swallow(Tiling_Item_setExtent(c->view, area, t.a, t.d, force));
}

int hide(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  UnidispManager_removeClient(manager(c), &c->base);
  BoundingBox empty = {0, 0, 0, 0};
  setTilingExtent(c, &empty, 1);
  return 0;
}

int move(void *object, const Point *origin, const BoundingBox *area) {
  ClientEdr *c = (ClientEdr *)object;
  Point at = origin != nullptr ? *origin : Point{area->x0, area->y0};
  UnidispManager_moveClient(manager(c), &c->base, &at, area);
  setTilingExtent(c, area, 1);
  return 0;
}

int pan(void *object, int dx, int dy) {
  ClientEdr *c = (ClientEdr *)object;
  UnidispManager_panClient(manager(c), &c->base, dx, dy);
  BoundingBox area;
  if (UnidispManager_getClientExtent(manager(c), &c->base, nullptr, &area) == 0)
    setTilingExtent(c, &area, 0);
  return 0;
}

void setScale(void *object, int32_t sx, int32_t) {
  ClientEdr *c = (ClientEdr *)object;
  BoundingBox empty = {0, 0, 0, 0};
  setTilingExtent(c, &empty, 1);
  Pal_Thread_doMutexLock(&c->infoMutex);
  c->transform = Wasp_Transform{sx, 0, 0, sx, 0, 0};
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  updateScrSize(c);
}

void getRequiredSize(void *object, int64_t *w, int64_t *h) {
  ClientEdr *c = (ClientEdr *)object;
  *w = c->requiredWidth;
  *h = c->requiredHeight;
}

// Shows another document (null allowed) from its first page.
int replaceEdr(void *object, void *document) {
  ClientEdr *c = (ClientEdr *)object;
  Edr *doc = (Edr *)document;
  if (c->doc != nullptr)
    Edr_Display_deregisterUpdateFns(c->doc, c, documentUpdateFn, nullptr, nullptr, nullptr);
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *old = c->doc;
  if (doc != nullptr)
    Edr_createReference(doc);
  c->doc = doc;
  c->section = 0;
  c->page = 0;
  DispKit_RegionList_empty(c->dirty);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  int err = 0;
  if (doc != nullptr) {
    err = Edr_Display_registerUpdateFns(doc, c, documentUpdateFn, nullptr, nullptr, nullptr);
    if (err == 0 && c->view == nullptr)
      Edr_Display_setPageViewed(doc, c, documentUpdateFn, nullptr, nullptr, 0, 0);
  }
  if (old != nullptr)
    Edr_destroy(old);
  if (err == 0)
    resizeOrUpdateAll(c, 1);
  return err;
}

void *getDoc(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  return doc;
}

void changePage(void *object, int section, int number, int) {
  ClientEdr *c = (ClientEdr *)object;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  if (doc != nullptr)
    Edr_createReference(doc);
  c->section = section;
  c->page = number;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (c->view == nullptr && !c->dummy && doc != nullptr)
    Edr_Display_setPageViewed(doc, c, documentUpdateFn, nullptr, nullptr, section, number);
  if (c->view != nullptr && !c->synchronous) {
    BoundingBox area;
    if (UnidispManager_getClientExtent(manager(c), &c->base, nullptr, &area) == 0)
      setTilingExtent(c, &area, 1);
  }
  resizeOrUpdateAll(c, c->dummy ? 0 : 1);
  if (doc != nullptr) {
    if (!c->dummy)
      swallow(Edr_Event_dispatchInfoActual(c->engine, InfoPageChanged, doc, 0));
    Edr_destroy(doc);
  }
}

int getPageNumber(void *object, int *section, int *number, int *position) {
  ClientEdr *c = (ClientEdr *)object;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  int32_t s = c->section, p = c->page;
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (section)
    *section = s;
  if (number)
    *number = p;
  int ok = 1;
  if (position != nullptr) {
    int32_t index = 0;
    ok = 0;
    if (doc != nullptr) {
      Edr_readLockDocument(doc);
      int err = Edr_Layout_getDocumentPageNumber(&index, doc, s, p);
      Edr_readUnlockDocument(doc);
      swallow(err);
      if (err == 0) {
        *position = index;
        ok = 1;
      }
    }
  }
  if (doc != nullptr)
    Edr_destroy(doc);
  return ok;
}

void updateThumbnail(void *) {}
void setReflowOn(void *object, int flag) {
  ClientEdr *c = (ClientEdr *)object;
  c->flowMode = flag ? 1 : 0;
  c->flowParameter = flag ? 0x30000 : 0;
}
int getReflowOn(void *object) { return ((ClientEdr *)object)->flowMode == 1; }
void setCacheZooming(void *object, int flag) {
  ClientEdr *c = (ClientEdr *)object;
  int on = flag != 0;
  if (c->dummy || on == c->cacheZooming)
    return;
  c->cacheZooming = on;
  if (c->view != nullptr && on)
    swallow(Tiling_Item_setZoomState(c->view, 1));
  if (!on) {
    resizeOrUpdateAll(c, 1);
    if (c->view != nullptr)
      swallow(Tiling_Item_setZoomState(c->view, 2));
  }
}
void setOnDemandConfig(void *object, void *config) {
  ((ClientEdr *)object)->onDemandConfig = config;
}
void setSynchronous(void *object, int flag) {
  ClientEdr *c = (ClientEdr *)object;
  int on = flag != 0;
  if (on == c->synchronous)
    return;
  if (on) {
    BoundingBox empty = {0, 0, 0, 0};
    setTilingExtent(c, &empty, 0);
    c->synchronous = 1;
  } else {
    c->synchronous = 0;
    BoundingBox area;
    if (UnidispManager_getClientExtent(manager(c), &c->base, nullptr, &area) == 0)
      setTilingExtent(c, &area, 0);
  }
}
void setEventHandler(void *object, void *fn, void *data) {
  ClientEdr *c = (ClientEdr *)object;
  c->eventHandler = fn;
  c->eventHandlerData = data;
}

void suspendHq(void *object) { ((ClientEdr *)object)->hqSuspended = 1; }
void resumeHq(void *object) { ((ClientEdr *)object)->hqSuspended = 0; }
void store(void *object, void *data) { ((ClientEdr *)object)->opaque = data; }
void *retrieve(void *object) { return ((ClientEdr *)object)->opaque; }
void setHitTestDisable(void *object, int flag) { ((ClientEdr *)object)->hitTestDisabled = flag; }

// Page navigation; other events are not handled here yet.
int handleUIEvent(void *object, void *eventWords) {
  ClientEdr *c = (ClientEdr *)object;
  const int32_t *e = (const int32_t *)eventWords;
  uint32_t kind = (uint32_t)e[0];
  // The event's words are 32 bits wide and cannot carry the addresses of
  // result words: the flow mode is read through getReflowOn instead.
  if (kind == 0x10701)
    return 1;
  if (kind < 0x10020 || kind > 0x10024)
    return 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  int32_t s = c->section, p = c->page;
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (doc == nullptr)
    return 0;
  Edr_readLockDocument(doc);
  int32_t current = 0, count = 0, target = 0;
  int err = 0;
  switch (kind) {
  case 0x10020:
  case 0x10021:
    err = Edr_Layout_getDocumentPageNumber(&current, doc, s, p);
    target = current + (kind == 0x10020 ? -1 : 1);
    break;
  case 0x10022:
    target = 0;
    break;
  case 0x10023:
    err = Edr_Layout_countPages(doc, &count);
    target = count - 1;
    break;
  default:
    target = e[1] - 1;
    break;
  }
  int32_t ns = 0, np = 0;
  if (err == 0)
    err = target < 0 ? 0x1001 : Edr_Layout_getSectionAndPage(&ns, &np, doc, target);
  Edr_readUnlockDocument(doc);
  Edr_destroy(doc);
  swallow(err);
  if (err == 0)
    changePage(c, ns, np, 1);
  return 0;
}

void *queryInterface(void *object, UnidispIid iid) {
  ClientEdr *c = (ClientEdr *)object;
  if (iid == iidUnidispRefMan) return &c->refMan;
  if (iid == iidUnidispChangeMan) return &c->changeMan;
  if (iid == iidUnidispDisplayable) return &c->displayable;
  if (iid == iidUnidispShowing) return &c->showing;
  if (iid == iidUnidispExtent) return &c->extent;
  if (iid == iidUnidispChangeable) return &c->changeable;
  if (iid == iidUnidispScaling) return &c->scaling;
  if (iid == iidUnidispEvent) return &c->event;
  if (iid == iidUnidispDocument) return &c->document;
  if (iid == iidUnidispDeferredUpdate) return &c->deferred;
  if (iid == iidUnidispOpaqueData) return &c->opaqueData;
  if (iid == iidUnidispHitTestDisable) return c->dummy ? nullptr : &c->hitTestDisable;
  return nullptr;
}

void destroy(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  if (c == nullptr)
    return;
  if (c->mutexes) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    if (c->view != nullptr && c->busy != 0) {
      sendEvent(c->engine, InfoUpdateFinished, c->doc);
      c->busy = 0;
    }
    Pal_Thread_doMutexUnlock(&c->pageMutex);
  }
  if (c->doc != nullptr)
    Edr_Display_deregisterUpdateFns(c->doc, c, documentUpdateFn, nullptr, nullptr, nullptr);
  Tiling_Item_destroy(c->view);
  if (c->lock != nullptr)
    Locking_Callback_clear(c->lock, c);
  DispKit_RegionList_destroy(c->dirty);
  Unidisp_WaspContext_destroy(c->dc);
  DispKit_Brush_destroy(c->brush);
  if (c->doc != nullptr)
    Edr_destroy(c->doc);
  if (c->mutexes) {
    Pal_Thread_doMutexDestroy(&c->pageMutex);
    Pal_Thread_doMutexDestroy(&c->infoMutex);
  }
  Pal_Mem_free(c);
}

} // namespace

// Draws nothing: the placeholder client.
static int renderNothing(void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *, const BoundingBox *,
                         const BoundingBox *, const UnidispChange *, int) {
  return 0;
}

static int createClient(Kelda_Context *engine, UnidispClient *mgr, Edr *document, int embedded,
                 Locking_Callback *lock, int renderMode, int stereo, int dummy,
                 UnidispClient **client) {
  *client = nullptr;
  ClientEdr *c = (ClientEdr *)Pal_Mem_calloc(1, sizeof(ClientEdr));
  if (c == nullptr)
    return 1;
  UnidispClient_initialise(&c->base, queryInterface, destroy);
  IUnidispRefMan_initialise(&c->refMan, mgr);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  c->engine = engine;
  c->lock = lock;
  c->embedded = embedded;
  c->renderMode = renderMode;
  c->stereo = stereo;
  c->dummy = dummy;
  int tiled = !dummy && engine->tiling != nullptr;
  IUnidispDisplayable_defaultInit(&c->displayable, c,
                                  dummy ? renderNothing : tiled ? renderTiling : render, 0);
  if (tiled)
    c->displayable.informWindowExtent = informWindowExtent;
  c->displayable.hitTest = hitTest;
  c->displayable.getCapabilities = getCapabilities;
  IUnidispShowing_defaultInit(&c->showing, &c->base);
  if (tiled)
    c->showing.hide = hide;
  if (tiled) {
    c->extent = IUnidispExtent{c, move, pan};
  } else {
    IUnidispExtent_defaultInit(&c->extent, &c->base);
  }
  if (embedded)
    IUnidispChangeable_nullInit(&c->changeable, &c->base);
  else
    IUnidispChangeable_defaultInit(&c->changeable, &c->base);
  c->scaling = IUnidispScaling{c, setScale, getRequiredSize};
  c->event = IUnidispEvent{c, handleUIEvent};
  c->document = IUnidispDocument{c,           replaceEdr,     getDoc,         changePage,
                                 getPageNumber, updateThumbnail, setReflowOn,  getReflowOn,
                                 setCacheZooming, setOnDemandConfig, setSynchronous,
                                 setEventHandler};
  c->deferred = IUnidispDeferredUpdate{c, suspendHq, resumeHq};
  c->opaqueData = IUnidispOpaqueData{c, store, retrieve};
  c->hitTestDisable = IUnidispHitTestDisable{c, setHitTestDisable};
  c->transform = Wasp_Transform{0x10000, 0, 0, 0x10000, 0, 0};
  Renderer_initialiseOptions(engine, &c->options);
  c->options.boxQuality = c->options.imageQuality = c->options.pathQuality =
      c->options.textQuality = 15;
  if (Pal_Thread_mutexInit(engine, &c->pageMutex) != 0) {
    Pal_Mem_free(c);
    return 1;
  }
  if (Pal_Thread_mutexInit(engine, &c->infoMutex) != 0) {
    Pal_Thread_doMutexDestroy(&c->pageMutex);
    Pal_Mem_free(c);
    return 1;
  }
  c->mutexes = 1;
  int err = 0;
  if (tiled)
    err = Tiling_Item_create(engine, c, tilingRenderHandler, tilingNotifyHandler, &c->view);
  if (err == 0 && document != nullptr) {
    Edr_createReference(document);
    c->doc = document;
  }
  if (err == 0 && (DispKit_Brush_create(engine, &c->brush) != 0 ||
                   (c->dc = Unidisp_WaspContext_create()) == nullptr ||
                   (c->dirty = DispKit_RegionList_create(100, 1)) == nullptr))
    err = 1;
  updateDisplayInfo(c);
  if (err == 0 && document != nullptr)
    err = Edr_Display_registerUpdateFns(document, c, documentUpdateFn, nullptr, nullptr, nullptr);
  if (err != 0) {
    UnidispClient_destroy(&c->base);
    return err;
  }
  if (!tiled && !dummy && document != nullptr)
    Edr_Display_setPageViewed(document, c, documentUpdateFn, nullptr, nullptr, 0, 0);
  resizeOrUpdateAll(c, 0);
  *client = &c->base;
  return 0;
}

int UnidispClientEdr_create(Kelda_Context *engine, UnidispClient *manager, Edr *document,
                            int embedded, Locking_Callback *lock, int renderMode, int stereo,
                            UnidispClient **client) {
  return createClient(engine, manager, document, embedded, lock, renderMode, stereo, 0, client);
}

int UnidispClientEdr_createDummy(Kelda_Context *engine, UnidispClient *manager, Edr *document,
                                 int embedded, Locking_Callback *lock, int renderMode, int stereo,
                                 UnidispClient **client) {
  *client = nullptr;
  if (document == nullptr)
    return 8;
  return createClient(engine, manager, document, embedded, lock, renderMode, stereo, 1, client);
}

int UnidispClientEdr_isTiled(UnidispClient *client) {
  // Layers installed later take over the base record; the document record
  // still names the client.
  IUnidispDocument *d = (IUnidispDocument *)UnidispClient_queryInterface(client, iidUnidispDocument);
  return d != nullptr && d->replaceEdr == replaceEdr && ((ClientEdr *)d->object)->view != nullptr;
}
