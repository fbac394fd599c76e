// The document display client: record, interfaces, updates and rendering.
#include "libraries/docview/edr_display_client.h"

#include <stddef.h>

#include "libraries/display/context.h"
#include "libraries/display/display.h"
#include "libraries/display/outline_layer.h"
#include "libraries/display/snapshot.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/gpu/gpu.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/display/region/brush.h"
#include "libraries/display/region/queue.h"
#include "libraries/display/region/region.h"
#include "libraries/display/creche_layer.h"
#include "libraries/docview/edr_doc_area_handler.h"
#include "libraries/docview/edr_views.h"
#include "libraries/docview/hit_test.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/dump/edr_dump.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/docview/doc_view.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"
#include "libraries/docview/edr_thumbnailer.h"
#include "libraries/render/tiling/tiling_container.h"
#include "libraries/render/tiling/tiling_item.h"

namespace {

// Event codes handed to the document's event dispatch. Started and finished belong together: a
// path that sends InfoUpdateStarted owes an InfoUpdateFinished, which busy, firstUpdate and
// busyEventPending keep track of.
enum {
  InfoThumbnail = 4,
  InfoUpdateStarted = 5,
  InfoUpdateFinished = 6,
  InfoPageChanged = 8,
  InfoHqIdle = 49
};
enum { PlaceholderBackground = 4 };
// A band the high-quality worker rendered: its pixels and where its
// top-left pixel lies in the client.
struct BandRecord {
  Wasp_Bitmap *bitmap;
  int32_t x0, y0;
};
// One rendered band on its way from the worker to the display. box is in client pixels.
// change.data points at band inside the same record, and render recognises the band by that
// address, so the record must stay where it is until the blocking post has returned.
struct HqItem {
  BoundingBox box;
  UnidispChange change;
  BandRecord band;
};
enum { ErrNoDocument = 0x600, ErrNotRendered = 19 };

// One client works in one of three modes, fixed at creation: tiled (view set), direct (hq, band
// and finalItem set) or placeholder (dummy set, neither of the others). Much of the code picks its
// path by testing those fields. base lies at offset 0, so its address is also the record's. Where
// locks nest, hqMutex is the outer one and pageMutex or infoMutex the inner one; keep that order.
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
  IUnidispGpu gpu;
  Kelda_Context *engine;
  Locking_Callback *lock;
  int embedded;
  // Quality of the draw made inside the render call: 0 draws no page and goes straight to a
  // placeholder, 1 draws in full and queues nothing for the worker, 2 draws only while the
  // estimated cost stays within the limit.
  int renderMode;
  int stereo;
  int hqSuspended;
  // While set, layout and movie updates are dropped; setCacheZooming makes up for them with a full
  // refresh when it is cleared.
  int cacheZooming;
  int hitTestDisabled;
  int synchronous;
  // Here just its being null or not matters; it decides which background stands under missing
  // tiles.
  void *onDemandConfig;
  DispKit_Brush *brush;
  Unidisp_WaspContext *dc;
  Renderer_Options options;
  // The page extent last seen, in document units with y up. x0 and y1 are the page's top-left
  // corner, from which client positions are measured.
  BoundingBox docBox;
  // Client size in pixels as 16.16 numbers, derived from docBox, the scale and the resolution by
  // updateScrSize.
  int64_t requiredWidth, requiredHeight;
  Tiling_Item *view;
  void *eventHandler;
  void *eventHandlerData;
  int flowMode, flowParameter;
  // GPU screens: the synchronous snapshot of the client, or the page-colour
  // quad of the tiled background, built for a client of modelWidth ×
  // modelHeight.
  Gpu_Model pageModel;
  int pageModelValid;
  int32_t modelWidth, modelHeight;
  // GPU screens: the tiled placeholder background (texture and tiled vertex
  // buffer shared by name between clients) and the image size it tiles.
  Gpu_Model placeholderModel;
  int32_t placeholderWidth, placeholderHeight;
  // Guarded by pageMutex.
  Pal_Thread_Mutex pageMutex;
  Edr *doc;
  int32_t section, page;
  // Areas still to be redrawn, in document units with y up. The box of BoundingBox_getMax stands
  // for the whole page.
  DispKit_RegionList *dirty;
  // Direct mode: an update has been announced as started, and the next updateExecute takes over
  // the duty of announcing its end.
  int firstUpdate;
  int rescan;
  // Tiled mode: 0 no update announced, 1 started and waiting for the tiles, 2 the tiles settled or
  // failed and the finished event is due at the next tilingNotifyExecute.
  int busy;
  // Reasons waiting to be told to the event handler: bit 0 for reason 1, bit 1 for reason 2.
  uint32_t notify;
  // Guarded by infoMutex.
  Pal_Thread_Mutex infoMutex;
  int resolution;
  int rotation;
  Wasp_Transform transform;
  void *opaque;
  int hqInterrupted;    // the scale changed: the worker drops its area
  int busyEventPending; // event 6 is owed when the HQ queue drains
  int hqBusy;           // the worker is processing an area
  // Guarded by hqMutex (direct mode).
  Pal_Thread_Mutex hqMutex;
  int closing;
  Wasp_Bitmap *band;
  Wasp_Bitmap *scratch1, *scratch2; // work bitmaps of the scaled copies
  DispKit_RegionQueue *hq;
  Locking_Queue_Item *finalItem; // reserved for the last step of destroy
  DocAreaHandler *areaHandler;
  Edr_Hittest *hitTester;
  uint32_t handlerCalls; // bit 0 reason 1 given, bit 1 reason 2 given
  UnidispEdrViews *views;
  HqItem *currentBand; // the band being handed to the manager, on the worker's post
  int refreshPending;
  int panCarry; // the odd pixel of the last pan in the interleaved stereo modes
  int renderOnDemand;
  int loadingState; // of the viewed section; 4: the section is not there
  int noContent;    // the section is missing and no thumbnail stands in
  Point lastPointer;
  int mutexes; // the mutexes exist
  // The placeholder client: draws nothing, keeps page, size and position.
  int dummy;
  int updatePending; // guarded by pageMutex
};

// For errors that must not stop the caller. Running out of memory (1) is recorded as an ignored
// failure; other codes are dropped without a trace, so return the error instead where someone can
// act on it.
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
  // Document, section and page are read under one lock, so a page change on another thread cannot
  // pair the new page with the old document. The reference taken before unlocking keeps the
  // document alive while the page is fetched without the mutex.
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *d = c->doc;
  int32_t section = c->section, number = c->page;
  if (d == nullptr) {
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    return ErrNoDocument;
  }
  Edr_createReference(d);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  // On success the caller holds a read lock on the page and its own document reference, and gives
  // both back through safeReleasePage. On failure both outputs are null and nothing is held.
  int err = Edr_Layout_getPage(page, d, section, number, Edr_Layout_Lock_Read);
  if (err == 0) {
    // The caller's reference, separate from the working one, which is dropped below on success and
    // failure alike.
    Edr_createReference(d);
    *doc = d;
  } else {
    *page = nullptr;
  }
  Edr_destroy(d);
  return err;
}

// Undoes claimViewedPage. The page goes first, while the document it belongs to is still
// referenced; nulls are accepted for both.
void safeReleasePage(Edr_Layout_Page *page, Edr *doc) {
  if (page != nullptr)
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  if (doc != nullptr)
    Edr_destroy(doc);
}

// Packs the colour as 0xBBGGRR: red 0x12, green 0x34, blue 0x56 give 0x563412. A missing container
// or a fully transparent background counts as white; any other alpha is ignored.
uint32_t pageColour(const Layout_Container *base) {
  if (base == nullptr || base->background.a == 0)
    return 0xFFFFFF;
  return (uint32_t)base->background.r | (uint32_t)base->background.g << 8 |
         (uint32_t)base->background.b << 16;
}

// Claims and releases the page itself, so it must not be wrapped in another claim without need.
// White stands in when no page can be had.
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
  // Without a page the box stays empty, and updateScrSize then gives the client a size of 0 by 0.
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
  // The manager is asked before the lock is taken, so infoMutex is never held across those calls.
  // The copies are what the worker and the tile drawing read from their own threads.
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
  // The document size is scaled first and multiplied by the resolution after that. A page 0x80000
  // wide (8.0) at scale 0x10000 (1.0) and resolution 96 gives 0x3000000, which is 768 pixels in
  // 16.16. The 64-bit products leave room for large zooms, and an inverted box makes both sides 0.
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
// Quality 0 and an over-limit quality 2 give 4871 (not drawn); a drawing
// that runs out of memory is tried again in ever thinner strips.
int hqDraw(ClientEdr *c, Edr_Layout_Page *page, Wasp_Screen *screen, const Point *origin,
           const Wasp_Transform *transform, const BoundingBox *clip, int quality) {
  Layout_Container *base = Edr_Layout_getPageBase(page);
  const BoundingBox *box = Edr_Layout_docExtent(base);
  // The page's top-left corner lands on the client's top-left corner.
  Wasp_Transform t = *transform;
  if (box != nullptr) {
    // The document's y runs up, so the top-left corner is x0, y1. With x0 = 0x20000 and a scale of
    // 0x8000 the x move shrinks by 0x10000, which puts the page's left edge at 0.
    t.tx -= (int32_t)((int64_t)box->x0 * t.a >> 16);
    t.ty -= (int32_t)((int64_t)box->y1 * t.d >> 16);
  }
  // Added after the corner move, because the turn applies to the page as already placed in the
  // client.
  const Wasp_Transform *rot = Wasp_Rotate_getDisplayTurnTx(screen);
  if (rot != nullptr)
    Wasp_Transform_update(&t, rot);
  // Height 0: the origin is the client's top-left corner, where the page's
  // top-left corner lands.
  Unidisp_WaspContext dc = {};
  Unidisp_WaspContext_getDc(nullptr, &dc, screen, origin, clip, 0);
  dc.clip = &dc.clipBox;
  Renderer_Options options = c->options;
  // The cost is estimated before anything is cleared, so a page over the limit leaves the screen
  // untouched and the caller can paint a placeholder there.
  if (quality == 2) {
    Renderer_Target probe = {dc.screen, dc.clip, dc.originX, dc.originY};
    uint32_t cost = 0;
    int err = DisplayCont_getCost(c->engine, base, &t, &probe, &options, &cost);
    if (err != 0)
      return err;
    if (cost > options.costLimit)
      return Error_Renderer_CostLimit;
  }
  int err = Wasp_Screen_clearRgbRect(screen, pageColour(base), 255, &dc.clipBox);
  if (err != 0 && err != 265)
    return err;
  Renderer_Target target = {dc.screen, dc.clip, dc.originX, dc.originY};
  err = DisplayCont_draw(c->engine, base, &t, &target, &options);
  // Success and errors other than running out of memory end here; just error 1 goes on to the
  // strips.
  if (err != 1)
    return err;
  // Strips along x for a screen turned a quarter, along y otherwise.
  int alongX = Wasp_Screen_getRotation(screen) == 1 || Wasp_Screen_getRotation(screen) == -1;
  int32_t start = alongX ? clip->x0 : clip->y0, end = alongX ? clip->x1 : clip->y1;
  int32_t size = end - start;
  while (start < end) {
    BoundingBox strip = *clip;
    // The first strip is the whole clip again. Each failure for lack of memory halves the size,
    // rounding up, and the smaller size is kept for the strips that follow: 100 rows become 50,
    // then 25, and if 25 works the rest is done in steps of 25. A strip of 1 that still fails ends
    // the drawing with the error, leaving the earlier strips drawn.
    int32_t stop = size > end - start ? end : start + size;
    if (alongX) {
      strip.x0 = start;
      strip.x1 = stop;
    } else {
      strip.y0 = start;
      strip.y1 = stop;
    }
    dc.clipBox = strip;
    Renderer_Target part = {dc.screen, &dc.clipBox, dc.originX, dc.originY};
    err = DisplayCont_draw(c->engine, base, &t, &part, &options);
    if (err == 0) {
      start = stop;
    } else if (err == 1 && size > 1) {
      size = (size + 1) / 2;
    } else {
      return err;
    }
  }
  return 0;
}

// The page drawn into both eyes of a stereo screen, at depth -d for the
// right eye and +d for the left one, then recombined over clip.
int hqStereoUpdateArea(ClientEdr *c, Edr_Layout_Page *page, Wasp_Screen *screen,
                       const Point *origin, const Wasp_Transform *transform,
                       const BoundingBox *clip) {
  // Both eyes use the same transform and area and differ in depth and in their flag. Unlike
  // hqUpdateArea, this path takes neither the shared render buffer nor the memory reserve, and an
  // area that runs out of memory is not split into strips.
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  Wasp_Screen_getStereo(screen, &mode, &left, &right);
  int32_t depth = UnidispContext_getStereoDepth(c->engine);
  Renderer_Options options = c->options;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  const BoundingBox *box = Edr_Layout_docExtent(base);
  Wasp_Transform t = *transform;
  if (box != nullptr) {
    t.tx -= (int32_t)((int64_t)box->x0 * t.a >> 16);
    t.ty -= (int32_t)((int64_t)box->y1 * t.d >> 16);
  }
  const Wasp_Transform *rot = Wasp_Rotate_getDisplayTurnTx(screen);
  if (rot != nullptr)
    Wasp_Transform_update(&t, rot);
  // The stereo transform comes last, after the page corner and the display turn, since it
  // describes the eye's part of the finished screen.
  Wasp_Transform stereo;
  Wasp_Screen_getStereoTransform(screen, &stereo);
  Wasp_Transform_update(&t, &stereo);
  Point o;
  BoundingBox area;
  Wasp_Screen_updateStereoOriginArea(mode, origin, &o, clip, &area);
  int stereoMode = UnidispContext_getStereoMode(c->engine);
  if (stereoMode == 3 || stereoMode == 6)
    options.flags |= 0x10;
  else
    options.flags &= ~0x10u;
  struct Eye {
    Wasp_Screen *screen;
    int32_t depth;
    uint32_t flag;
  } eyes[2] = {{right, -depth, 0x20}, {left, depth, 0x40}};
  for (const Eye &e : eyes) {
    // An eye without a screen is skipped, and the other one is still drawn and recombined.
    if (e.screen == nullptr)
      continue;
    Unidisp_WaspContext dc = {};
    Unidisp_WaspContext_getDc(nullptr, &dc, e.screen, &o, &area, 0);
    dc.clip = &dc.clipBox;
    Renderer_Options eyeOptions = options;
    // Both eye bits are cleared before one is set, so a draw carries exactly one of 0x20 and 0x40
    // whatever the client's options held.
    eyeOptions.flags = (options.flags & ~0x60u) | e.flag;
    int32_t h = e.screen->colour.height;
    // The clear takes a box with y up, while area has y down. On a screen 100 high, rows 10 to 30
    // become 70 to 90.
    BoundingBox up = {area.x0, h - area.y1, area.x1, h - area.y0};
    int err = Wasp_Screen_clearRgbRect(e.screen, pageColour(base), 255, &up);
    if (err != 0 && err != 265)
      return err;
    Renderer_Target target = {dc.screen, dc.clip, dc.originX, dc.originY};
    err = DisplayCont_drawStereo(c->engine, base, &t, &target, &eyeOptions, e.depth);
    // A failed eye returns before the recombination, so a half-drawn pair is not merged into the
    // screen.
    if (err != 0)
      return err;
  }
  Wasp_Screen_stereoRecombine(screen, clip);
  return 0;
}

// Stereo drawing: allowed for this client and on for the display.
int stereoOn(ClientEdr *c) { return c->stereo && UnidispContext_isStereoEnabled(c->engine); }

// hqDraw between claiming the shared render buffers (when the engine uses
// them) and the memory reserve; 1 when the buffers cannot be had.
int hqUpdateArea(ClientEdr *c, Edr_Layout_Page *page, Wasp_Screen *screen, const Point *origin,
                 const Wasp_Transform *transform, const BoundingBox *clip, int quality) {
  // Quality 0 is answered before the buffer or the reserve is touched, with the same code as a
  // page that costs too much.
  if (quality == 0)
    return Error_Renderer_CostLimit;
  // Remembers whether the buffer was taken, because the question asked above could have another
  // answer by the time of the release. The reserve is opened inside the claim and closed before
  // it, and a refused reserve still reaches the release below.
  int claimed = 0;
  if (Cde_extendedRenderBufferInUse(c->engine)) {
    if (!Edr_Layout_claimRenderBuffer(c->engine, 0))
      return 1;
    claimed = 1;
  }
  int err = ReserveMem_requireBegin(c->engine, 1);
  if (err == 0) {
    err = hqDraw(c, page, screen, origin, transform, clip, quality);
    ReserveMem_requireEnd(c->engine);
  }
  if (claimed)
    Edr_Layout_freeRenderBuffer(c->engine);
  return err;
}

// The scale can be replaced by setScale while another thread draws; a copy made under the lock
// keeps one drawing at one scale.
void copyTransform(ClientEdr *c, Wasp_Transform *t) {
  Pal_Thread_doMutexLock(&c->infoMutex);
  *t = c->transform;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
}

// box is in display coordinates with y down, colour is 0xBBGGRR. An empty box is ignored, which
// lets callers pass the leftovers of an intersection without testing them. Failures are swallowed.
void paintColour(ClientEdr *c, Wasp_Screen *screen, const BoundingBox *box, uint32_t colour,
                 uint32_t stereo = 0) {
  if (box->x0 >= box->x1 || box->y0 >= box->y1)
    return;
  if (stereo != 0) {
    // Combined stereo: the same fill in both eyes' halves.
    Wasp_Bitmap_fillAreaStereo(stereo, Wasp_Screen_getAsBitmap(screen), nullptr, box, colour, 255,
                               c->brush);
    return;
  }
  DispKit_Brush_setPlaneFill(c->brush, colour);
  swallow(DispKit_Brush_paint(c->brush, Wasp_Screen_getAsBitmap(screen), box));
  // Off-screen snapshots carry an alpha plane: the colour is opaque there.
  if (Wasp_Screen_getAsAlphaBitmap(screen) != nullptr) {
    BoundingBox u;
    // The clear of the alpha plane wants the box turned with the screen and with y up.
    Wasp_Rotate_displayBoxToScreenUp(box, &u, screen);
    swallow(Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, colour & 0xFFFFFF, 255, &u));
  }
}

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero:
// floorDiv(-1, 10) is -1, not 0. Callers get a rounded-up quotient as -floorDiv(-a, b), for
// instance 3 for 25 and 10.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

// Finds a band of 2-byte pixels, rows padded to 4 bytes, that fits the buffer. The longer side is
// halved until it does: 100 x 50 with 4000 bytes needs 10000, then 5000 at 50 x 50, then 2600 at
// 25 x 50. For a quarter turn the sides are swapped while computing, since the rows then run along
// the client's height, and swapped back at the end. 19 and a band of 0 x 0 mean an empty area or a
// buffer too small for one pixel.
int UnidispClientEdr_bandSize(int32_t width, int32_t height, int rotation, uint32_t bufferBytes,
                              int32_t *bandWidth, int32_t *bandHeight) {
  *bandWidth = *bandHeight = 0;
  if (width <= 0 || height <= 0)
    return 19;
  int odd = rotation == 1 || rotation == -1;
  int64_t w = odd ? height : width, h = odd ? width : height;
  auto need = [&] { return h * ((2 * w + 3) & ~(int64_t)3); };
  while (need() > (int64_t)bufferBytes) {
    if (w == 1 && h == 1)
      return 19;
    // The second condition keeps a side of 1 from being halved to 0, which would make the size
    // look as if it fitted.
    if ((h <= w && w > 1) || h == 1)
      w /= 2;
    else
      h /= 2;
  }
  *bandWidth = (int32_t)(odd ? h : w);
  *bandHeight = (int32_t)(odd ? w : h);
  return 0;
}

// The tile size is returned in 16.16 pixels so that fractions survive: 64 pixels at n / m = 1 / 2
// give 0x200000, which is 32.0. An empty image gives 19 and sizes of 0.
int UnidispClientEdr_placeholderTile(int32_t width, int32_t height, int32_t n, int32_t m,
                                     int64_t *tileWidth, int64_t *tileHeight) {
  *tileWidth = *tileHeight = 0;
  if (width <= 0 || height <= 0)
    return 19;
  int64_t w = (int64_t)width << 16, h = (int64_t)height << 16;
  // A numerator without a denominator is no scaling.
  if (n != 0 && m != 0) {
    w = (int64_t)width * 65536 * n / m;
    h = (int64_t)height * 65536 * n / m;
    // A scaled tile is at least one pixel each way. Callers divide by these sizes and loop over
    // the tiles, so a size of 0 must not come out.
    if (w < 0x10000)
      w = 0x10000;
    if (h < 0x10000)
      h = 0x10000;
  }
  *tileWidth = w;
  *tileHeight = h;
  return 0;
}

// Doubles or halves n until it lies within about a factor of two of m, so the background pattern
// keeps nearly its natural size at any zoom. With m = 3, 16 goes to 8 and then 4; with m = 8, 1
// goes to 2 and then 4. A zero or negative n is left alone and has no scaling to fit.
void UnidispClientEdr_fitZoom(int32_t *n, int32_t m) {
  int32_t v = *n;
  if (v <= 0)
    return;
  if (m < v / 2) {
    while (v / 2 > m && v > 1)
      v /= 2;
  } else if ((int64_t)2 * v < m) {
    while ((int64_t)2 * v < m)
      v *= 2;
  }
  *n = v;
}

namespace {

// The background placeholder image tiled over box (y down) from the
// area's top-left corner, scaled by n / m when n is not 0. 19 when there is
// no placeholder image or it is empty.
int renderPlaceholderBackground(ClientEdr *c, Wasp_Screen *screen, const BoundingBox *area,
                                const BoundingBox *box, int32_t n, int32_t m, uint32_t stereo = 0) {
  // The image already turned for this screen is tried first. The plain image is the fallback and
  // goes through the scaling copy even at its natural size.
  Wasp_Bitmap *image = ImagePlaceholder_retrieveRot(c->engine, PlaceholderBackground, screen);
  int scaled = n != 0;
  if (image == nullptr) {
    image = ImagePlaceholder_retrieve(c->engine, PlaceholderBackground);
    scaled = 1;
  }
  if (image == nullptr)
    return 19;
  int64_t tw, th;
  if (UnidispClientEdr_placeholderTile(Wasp_Bitmap_getRotWidth(image),
                                       Wasp_Bitmap_getRotHeight(image), n, m, &tw, &th) != 0)
    return 19;
  Wasp_Bitmap *target = Wasp_Screen_getAsBitmap(screen);
  // Columns and rows of the tile grid that touch the box, the end ones exclusive. The grid starts
  // at the area's corner and not at the box's, so neighbouring boxes painted separately join up. A
  // box from 25 to 70 with 32-pixel tiles starting at 0 needs columns 0, 1 and 2.
  int64_t c0 = floorDiv(((int64_t)box->x0 - area->x0) << 16, tw);
  int64_t c1 = -floorDiv(-(((int64_t)box->x1 - area->x0) << 16), tw);
  int64_t r0 = floorDiv(((int64_t)box->y0 - area->y0) << 16, th);
  int64_t r1 = -floorDiv(-(((int64_t)box->y1 - area->y0) << 16), th);
  for (int64_t r = r0; r < r1; r++) {
    for (int64_t k = c0; k < c1; k++) {
      // Each edge comes from the whole multiple of the tile size, not from adding rounded widths,
      // so errors do not pile up and neighbours share their edge: tiles of 10.5 pixels have edges
      // at 0, 10, 21 and 31.
      BoundingBox tile = {(int32_t)(area->x0 + k * tw / 65536), (int32_t)(area->y0 + r * th / 65536),
                          (int32_t)(area->x0 + (k + 1) * tw / 65536),
                          (int32_t)(area->y0 + (r + 1) * th / 65536)};
      if (scaled)
        Wasp_Bitmap_copyAreaScaledStereo(c->engine, stereo, 0, target, nullptr, &tile, box, image,
                                         nullptr, nullptr, -1, 1, c->scratch1, c->scratch2);
      else
        Wasp_Bitmap_copyAreaStereo(stereo, target, nullptr, &tile, box, image, nullptr, 0, 0,
                                   c->brush);
    }
  }
  return 0;
}

// Background of a tiled client over box: the placeholder image (without an
// on-demand configuration), else the thumbnail scaled to the area, else the
// page colour.
// n / m is the view's zoom, read before the view was claimed.
void renderTilingBackground(ClientEdr *c, Wasp_Screen *screen, const BoundingBox *area,
                            const BoundingBox *box, Wasp_Bitmap *thumbnail, uint32_t colour,
                            int32_t n, int32_t m, uint32_t stereo) {
  if (box->x0 >= box->x1 || box->y0 >= box->y1)
    return;
  // A placeholder that could not be painted falls through to the thumbnail and then to the plain
  // colour. n is this function's own copy, so fitting it changes nothing for the caller, who may
  // call again for the next band.
  if (c->onDemandConfig == nullptr) {
    UnidispClientEdr_fitZoom(&n, m);
    int err = renderPlaceholderBackground(c, screen, area, box, n, m, stereo);
    if (err == 0)
      return;
    swallow(err);
  }
  if (thumbnail != nullptr) {
    Wasp_Bitmap_copyAreaScaledStereo(c->engine, stereo, 0, Wasp_Screen_getAsBitmap(screen), nullptr,
                                     area, box, thumbnail, nullptr, nullptr, -1, 1, c->scratch1,
                                     c->scratch2);
    return;
  }
  paintColour(c, screen, box, colour, stereo);
}

// box is in client pixels. 0 is returned even when the push failed; the failure is swallowed here
// and is not handed to the enumeration that uses this as its callback.
int queueHQUpdate(void *data, const BoundingBox *box) {
  ClientEdr *c = (ClientEdr *)data;
  int err = DispKit_RegionQueue_push(c->hq, box);
  swallow(err);
  return 0;
}

// Whether the band being handed over covers clip (display coordinates, the
// client's area at area). Drawing a draft there instead would queue the
// area for the worker again, and the worker would never run dry.
bool bandCovers(const HqItem *item, const BoundingBox *area, const BoundingBox *clip) {
  // The band's box is relative to the client, the clip is not, so the area's corner is added. A
  // band of 0, 0, 50, 50 in a client at 100, 20 covers clips within 100 to 150 across and 20 to 70
  // down.
  const BoundingBox &b = item->box;
  return clip->x0 >= b.x0 + area->x0 && clip->y0 >= b.y0 + area->y0 && clip->x1 <= b.x1 + area->x0 &&
         clip->y1 <= b.y1 + area->y0;
}

// Direct render: a band from the worker as it stands; otherwise the page
// at the client's quality, a placeholder where it was not drawn, and the
// area queued for the high-quality pass unless the page was drawn in full.
int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int) {
  ClientEdr *c = (ClientEdr *)object;
  // A band of the worker arrives as the change record that was posted,
  // through a container layer as the band itself, or, when the container
  // redraws the band's area around what lies over it, with no change.
  HqItem *item = c->currentBand;
  if (item != nullptr && (change != nullptr ? change->data == &item->change || change->data == &item->band
                                            : bandCovers(item, area, clip))) {
    // The bitmap fill is anchored where the band's first pixel lies on the display, so a clip
    // smaller than the band still shows the right part of it. Returning here also keeps the area
    // from being queued again.
    const BandRecord *band = &item->band;
    DispKit_Brush_setBitmapFill(c->brush, band->bitmap, band->x0 + area->x0,
                                band->y0 + area->y0);
    swallow(DispKit_Brush_paint(c->brush, Wasp_Screen_getAsBitmap(screen), clip));
    return 0;
  }
  // A context that suppresses fuzzy redraws gets the full-quality draw at once, whatever the
  // client's mode.
  int quality = dc != nullptr && Unidisp_WaspContext_getSuppressFuzzyRedraw(dc) ? 1 : c->renderMode;
  Edr *doc;
  Edr_Layout_Page *page;
  int err = claimViewedPage(c, &doc, &page);
  // Without a page the clip turns white, and the area is still offered to the worker below.
  if (err != 0) {
    swallow(err);
    paintColour(c, screen, clip, 0xFFFFFF);
  } else {
    Wasp_Transform t;
    copyTransform(c, &t);
    err = stereoOn(c) ? hqStereoUpdateArea(c, page, screen, origin, &t, clip)
                      : hqUpdateArea(c, page, screen, origin, &t, clip, quality);
    if (err != 0) {
      swallow(err);
      // The page must stay claimed until this is over, because the last resort, the page colour,
      // is read from it.
      int bg = renderPlaceholderBackground(c, screen, area, clip, 0, 0);
      if (bg != 0) {
        swallow(bg);
        paintColour(c, screen, clip, pageColour(Edr_Layout_getPageBase(page)));
      }
    }
    safeReleasePage(page, doc);
    if (err == 0)
      return 0;
  }
  if (c->renderMode != 1 && c->hq != nullptr) {
    // The worker takes the rotation and resolution from the record, so they are refreshed before
    // the area is queued. The queue holds client pixels, hence the subtraction of the area's
    // corner.
    updateDisplayInfo(c);
    BoundingBox local = {clip->x0 - area->x0, clip->y0 - area->y0, clip->x1 - area->x0,
                         clip->y1 - area->y0};
    queueHQUpdate(c, &local);
  }
  return 0;
}

// Drops a model's texture and vertex buffer.
void dropModel(Gpu_Model *m) {
  Gpu_destroyTexture(m->texture);
  Gpu_destroyVertexBuffer(m->vertexBuffer);
  m->texture = nullptr;
  m->vertexBuffer = nullptr;
}

// The page model is made again at the next draw.
void invalidateGpuModel(ClientEdr *c) {
  dropModel(&c->pageModel);
  c->pageModelValid = 0;
}

// A model given in display pixels from the area's bottom-left corner (y up),
// by way of within, placed on the screen as it is turned; opaque.
void placeAreaModel(Wasp_Screen *screen, const BoundingBox *area, const BoundingBox *clip,
                    Gpu_Model *m, const Wasp_Transform *within) {
  Unidisp_gpuSetupModel(screen, area, clip, 255, m, within);
}

// The model appended to the drawing context's list, or drawn at once within
// the clip.
void drawGpuModel(Gpu_Model *m, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                  const BoundingBox *clip) {
  // With a list the model is left for whoever draws that list, and neither clip nor camera is set
  // here. Without one it is drawn now, with the clip turned into the screen's own y-up
  // coordinates.
  DblList *list = dc != nullptr ? Wasp_Context_getModelList(dc) : nullptr;
  if (list != nullptr) {
    Gpu_appendModelToList(m, list);
    return;
  }
  BoundingBox device;
  Wasp_Rotate_displayBoxToScreenUp(clip, &device, screen);
  Gpu_setBoundingBox(&device);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(m);
  Gpu_drawModel(m->primitiveType);
}

// The tiled background on a GPU screen: a quad of the client's area in the
// page colour (0xBBGGRR), under the tiles. 0, or 1 when the quad cannot be
// made.
int drawColourQuad(ClientEdr *c, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                   const BoundingBox *area, const BoundingBox *clip, uint32_t colour) {
  Gpu_Model *m = &c->pageModel;
  // pageModel also serves as the snapshot of synchronous mode. A texture left from there has its
  // own vertex buffer, so both are dropped before the untextured quad is built.
  if (m->texture != nullptr)
    invalidateGpuModel(c);
  BoundingBox box;
  Wasp_Rotate_displayBoxToScreenUp(area, &box, screen);
  int32_t w = box.x1 - box.x0, ht = box.y1 - box.y0;
  // Just the size is built into the vertices; the position goes into the transform below. Panning
  // therefore reuses the buffer, and a new one is made when the turned size changes or the GPU
  // cache has dropped the old one.
  if (m->vertexBuffer == nullptr || w != c->modelWidth || ht != c->modelHeight ||
      !Gpu_isCachedVertexBuffer(m->vertexBuffer)) {
    Gpu_destroyVertexBuffer(m->vertexBuffer);
    const float W = (float)w, H = (float)ht;
    const float v[4][3] = {{0, 0, 0}, {W, 0, 0}, {0, H, 0}, {W, H, 0}};
    m->vertexBuffer = Gpu_createVertexBuffer(AlienVertexFormat_XYZ, 4, (int)sizeof v, v, nullptr);
    c->modelWidth = w;
    c->modelHeight = ht;
    if (m->vertexBuffer == nullptr)
      return 1;
  }
  // The page colour 0xBBGGRR is reordered to 0xRRGGBBAA with full opacity: 0x563412 becomes
  // 0x123456FF.
  m->colour = Gpu_preMultiplyRGBA((colour & 0xff) << 24 | ((colour >> 8) & 0xff) << 16 |
                                  ((colour >> 16) & 0xff) << 8 | 0xff);
  MatrixF_setIdentityMatrix((MatrixF *)&m->transform);
  m->transform.m[12] = (float)box.x0;
  m->transform.m[13] = (float)box.y0; // y up from the screen's bottom edge
  m->primitiveType = AlienPrimitiveType_TriangleStrip;
  drawGpuModel(m, dc, screen, clip);
  return 0;
}

// The placeholder background on a GPU screen: the image as a texture, tiled
// over a square twice the larger screen side, scaled by the view's zoom
// (n : m, brought within a factor of two) with its tiles starting at the
// area's corner, turned with the screen. 0, or 19 without a placeholder
// image or GPU resources (the caller then uses the page colour).
int drawPlaceholderModel(ClientEdr *c, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                         const BoundingBox *area, const BoundingBox *clip, int32_t n, int32_t m) {
  Gpu_Model *pm = &c->placeholderModel;
  // The GPU cache can evict the texture between two draws, so it is tested each time and made
  // again when gone.
  if (pm->texture == nullptr || !Gpu_isCachedTexture(pm->texture)) {
    Gpu_destroyTexture(pm->texture);
    pm->texture = nullptr;
    Wasp_Bitmap *image = ImagePlaceholder_retrieveRot(c->engine, PlaceholderBackground, screen);
    if (image == nullptr)
      image = ImagePlaceholder_retrieve(c->engine, PlaceholderBackground);
    if (image == nullptr)
      return 19;
    pm->texture = Gpu_createTextureFromWaspBitmap(image, nullptr,
                                                  "documentBackgroundPlaceholderTex");
    if (pm->texture == nullptr)
      return 19;
    // Kept in the record because later draws that find the texture still cached do not fetch the
    // image again, yet need its size for the tiles.
    c->placeholderWidth = Wasp_Bitmap_getRotWidth(image);
    c->placeholderHeight = Wasp_Bitmap_getRotHeight(image);
    // The vertex buffer was laid out for the previous texture and image size, so it goes with
    // them.
    Gpu_destroyVertexBuffer(pm->vertexBuffer);
    pm->vertexBuffer = nullptr;
  }
  if (pm->vertexBuffer == nullptr || !Gpu_isCachedVertexBuffer(pm->vertexBuffer)) {
    Gpu_destroyVertexBuffer(pm->vertexBuffer);
    // The buffer is looked up by name first, which lets clients share one. Its square is twice the
    // larger screen side, so it still reaches across the screen after being shifted off the edge
    // by part of a tile.
    pm->vertexBuffer = Gpu_findVertexBuffer("documentBackgroundPlaceholderVB");
    if (pm->vertexBuffer == nullptr) {
      int32_t w = screen->colour.width, h = screen->colour.height;
      float side = 2.0f * (float)(w > h ? w : h);
      pm->vertexBuffer = Gpu_createVertexBufferForTextureTiled(
          pm->texture, 0, 0, (float)c->placeholderWidth, (float)c->placeholderHeight, side, side,
          "documentBackgroundPlaceholderVB");
    }
    if (pm->vertexBuffer == nullptr)
      return 19;
  }
  double scale = n != 0 && m != 0 ? (double)n / m : 1.0;
  double tileW = scale * c->placeholderWidth, tileH = scale * c->placeholderHeight;
  // In the display (y up from the area's bottom-left corner): whole tiles
  // towards the screen keep the pattern's phase and let one buffer serve
  // any pan.
  int32_t displayHeight = Wasp_Screen_getRotHeight(screen);
  double x = area->x0, y = (double)displayHeight - area->y1, dx = 0, dy = 0;
  // Skips the whole tiles that lie left of the screen. With 64-pixel tiles and x = -150, dx is
  // 128, so the model starts at -22 with the pattern in the same phase. An area starting on the
  // screen needs no shift.
  if (tileW > 0 && x < 0) dx = tileW * (double)(int64_t)(-x / tileW);
  if (tileH > 0 && y < 0) dy = tileH * (double)(int64_t)(-y / tileH);
  // Then placed and turned as every model of the area is: the whole pixels
  // of that move shift the corner the model starts from, and only the
  // fraction left goes in the placement's 16.16 move (an area reaching
  // further than 32,767 pixels off the screen would not fit there).
  double ix = (double)(int64_t)dx, iy = (double)(int64_t)dy;
  // iy counts upwards while the box has y down, so moving up subtracts it.
  BoundingBox from = {area->x0 + (int32_t)ix, area->y0 - (int32_t)iy, area->x1 + (int32_t)ix, area->y1 - (int32_t)iy};
  // The diagonal holds the zoom in 16.16 and the last two entries the leftover fraction: a dx of
  // 100.5 puts 100 into the box above and 32768 here.
  Wasp_Transform place = {(int32_t)(scale * 65536.0), 0, 0, (int32_t)(scale * 65536.0),
                          (int32_t)((dx - ix) * 65536.0), (int32_t)((dy - iy) * 65536.0)};
  placeAreaModel(screen, &from, clip, pm, &place);
  pm->colour = 0xFFFFFFFFu;
  pm->primitiveType = AlienPrimitiveType_TriangleStrip;
  drawGpuModel(pm, dc, screen, clip);
  return 0;
}

// The background from the claimed thumbnail's GPU model, the thumbnail
// stretched over the area. 0, or 19 without a texture or vertex buffer.
int drawThumbnailModel(Unidisp_WaspContext *dc, Wasp_Screen *screen, const BoundingBox *area,
                       const BoundingBox *clip, Gpu_Model *m, const Wasp_Bitmap *thumbnail) {
  int32_t bw = thumbnail->width, bh = thumbnail->height;
  // Any missing part gives 19, on which the caller falls back to the page colour. The size test
  // also guards the divisions below.
  if (m->texture == nullptr || m->vertexBuffer == nullptr || bw <= 0 || bh <= 0)
    return 19;
  int64_t aw = area->x1 - area->x0, ah = area->y1 - area->y0;
  // 16.16 factors from thumbnail pixels to area pixels, each axis on its own: a thumbnail 256 wide
  // in an area of 512 gets 0x20000. The proportions are those of the area, not of the thumbnail.
  Wasp_Transform stretch = {(int32_t)((aw << 16) / bw), 0, 0, (int32_t)((ah << 16) / bh), 0, 0};
  placeAreaModel(screen, area, clip, m, &stretch);
  m->primitiveType = AlienPrimitiveType_TriangleStrip;
  drawGpuModel(m, dc, screen, clip);
  return 0;
}

// Synchronous on a GPU screen: the client drawn once into a texture and
// shown from it until its size changes or it is evicted.
int renderSynchronousGpu(ClientEdr *c, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                         const Point *origin, const BoundingBox *area, const BoundingBox *clip,
                         int opacity) {
  int32_t w = area->x1 - area->x0, h = area->y1 - area->y0;
  // The snapshot has the client's size built in, so a change of size drops it before it can be
  // shown stretched.
  if (c->pageModel.texture != nullptr && (w != c->modelWidth || h != c->modelHeight))
    invalidateGpuModel(c);
  // The valid mark must not outlive the texture, or the page would not be drawn into the new one.
  if (c->pageModel.texture == nullptr)
    c->pageModelValid = 0;
  c->modelWidth = w;
  c->modelHeight = h;
  int err = Unidisp_gpuRenderModel(c->engine, &c->pageModel, &c->pageModelValid,
                                   &c->displayable, dc, screen, origin, area, clip, opacity);
  if (err != 0)
    return err;
  // A draw that reports success but leaves no texture counts as a failure.
  return c->pageModel.texture == nullptr ? 1 : 0;
}

// Tiled render: the ready tiles, a background where there are none. On a
// side-by-side stereo display whose screen does not take the two eyes
// itself, the background is drawn once into both halves and no tiles are
// drawn; the screen then splits what was drawn back into its eyes.
int renderTiling(void *object, Unidisp_WaspContext *drawing, Wasp_Screen *screen, const Point *origin,
                 const BoundingBox *area, const BoundingBox *clip, const UnidispChange *, int opacity) {
  // The ways out come in this order: grey for a section that is not there, the synchronous client
  // drawn directly, and then the normal case of a background under the claimed tiles.
  ClientEdr *c = (ClientEdr *)object;
  int gpuOn = Gpu_isEnabled();
  int gpu = Wasp_Screen_getUsingGpu(screen);
  swallow(Tiling_Item_setRotation(c->view, Wasp_Screen_getRotation(screen)));
  // Set when the display works side by side but this screen does not. Its value goes to the
  // painting functions, which then fill both halves, and Wasp_Screen_stereoDecombine is told
  // afterwards.
  uint32_t combine =
      UnidispContext_getStereoMode(c->engine) == UnidispContext_SideBySide &&
              (Wasp_Screen_getFlags(screen) & Wasp_Screen_StereoMask) != UnidispContext_SideBySide
          ? (uint32_t)UnidispContext_SideBySide
          : 0;
  BoundingBox clipUp;
  Wasp_Rotate_displayBoxToScreenUp(clip, &clipUp, screen);
  if (c->noContent) {
    paintColour(c, screen, clip, 0xC0C0C0, combine);
    Wasp_Screen_stereoDecombine(screen, &clipUp);
    return 0;
  }
  if (c->synchronous && gpu)
    return renderSynchronousGpu(c, drawing, screen, origin, area, clip, opacity);
  // Synchronous without a GPU: the page is drawn straight into the clip at full quality, with no
  // tiles and no background. A failed draw is swallowed.
  if (c->synchronous) {
    Edr *doc;
    Edr_Layout_Page *page;
    if (claimViewedPage(c, &doc, &page) == 0) {
      Wasp_Transform t;
      copyTransform(c, &t);
      swallow(c->stereo && Wasp_Screen_isStereo(screen)
                  ? hqStereoUpdateArea(c, page, screen, origin, &t, clip)
                  : hqUpdateArea(c, page, screen, origin, &t, clip, 1));
      safeReleasePage(page, doc);
    } else {
      paintColour(c, screen, clip, 0xFFFFFF);
    }
    return 0;
  }
  // Read before the tiles are claimed as well, because it claims and releases the viewed page.
  uint32_t colour = getBackgroundColour(c);
  // The claim holds the tiling context's lock: read the zoom before it.
  int32_t n = 0, m = 0;
  Tiling_Item_getZoomStateData(c->view, &n, nullptr, &m, nullptr);
  BoundingBox ready;
  Wasp_Bitmap *thumbnail = nullptr;
  Gpu_Model *thumbnailModel = nullptr;
  // From here to Tiling_Item_release the thumbnail and its model are borrowed from the tiling
  // side. Nothing in between may return early, or the claim would stay.
  Tiling_Item_claim(c->view, &ready, &thumbnail, gpu ? &thumbnailModel : nullptr);
  // With the ready box empty, the background below covers the whole clip.
  if ((gpuOn && !gpu) || combine != 0) {
    ready = BoundingBox{0, 0, 0, 0}; // no tiles shown
  } else if (ready.x0 < ready.x1 && ready.y0 < ready.y1) {
    // The ready box comes in client pixels and is moved to display coordinates, where the clip is.
    ready.x0 += area->x0;
    ready.x1 += area->x0;
    ready.y0 += area->y0;
    ready.y1 += area->y0;
  }
  // Off-screen snapshots carry an alpha plane: it takes the opacity.
  if (Wasp_Screen_getAsAlphaBitmap(screen) != nullptr)
    swallow(Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, 0, (uint32_t)opacity, &clipUp));
  // The part of the ready tiles that lies inside the clip; any tells whether something is left of
  // it.
  BoundingBox inter = ready;
  int any = inter.x0 < inter.x1 && inter.y0 < inter.y1;
  if (any) {
    inter.x0 = inter.x0 > clip->x0 ? inter.x0 : clip->x0;
    inter.y0 = inter.y0 > clip->y0 ? inter.y0 : clip->y0;
    inter.x1 = inter.x1 < clip->x1 ? inter.x1 : clip->x1;
    inter.y1 = inter.y1 < clip->y1 ? inter.y1 : clip->y1;
    any = inter.x0 < inter.x1 && inter.y0 < inter.y1;
  }
  int covered = ready.x0 <= clip->x0 && ready.y0 <= clip->y0 && ready.x1 >= clip->x1 &&
                ready.y1 >= clip->y1 && any;
  if (covered && combine == 0) {
    // The ready tiles cover the clip: no background under them.
  } else if (gpu) {
    // One background under the tiles: the placeholder pattern without an
    // on-demand configuration, else (or failing that) the thumbnail, else
    // the page colour.
    int done = 0;
    // Each step is tried just when the one before did not draw, so one background model is added
    // at most. The zoom is fitted in copies.
    if (c->onDemandConfig == nullptr) {
      int32_t zn = n, zm = m;
      UnidispClientEdr_fitZoom(&zn, zm);
      done = drawPlaceholderModel(c, drawing, screen, area, clip, zn, zm) == 0;
    }
    if (!done && thumbnailModel != nullptr && thumbnail != nullptr)
      done = drawThumbnailModel(drawing, screen, area, clip, thumbnailModel, thumbnail) == 0;
    if (!done && drawColourQuad(c, drawing, screen, area, clip, colour) != 0)
      Error_setIgnoreErrOom();
  } else if (!any) {
    renderTilingBackground(c, screen, area, clip, thumbnail, colour, n, m, combine);
  } else {
    // The clip without the ready part, as a band above, one left, one right and one below. For a
    // clip of 0 to 100 both ways and tiles at 20 to 60 across and 30 to 80 down, these are rows 0
    // to 30, columns 0 to 20 and 60 to 100 of rows 30 to 80, and rows 80 to 100. Empty bands are
    // ignored by the painter.
    BoundingBox bands[4] = {{clip->x0, clip->y0, clip->x1, inter.y0},
                            {clip->x0, inter.y0, inter.x0, inter.y1},
                            {inter.x1, inter.y0, clip->x1, inter.y1},
                            {clip->x0, inter.y1, clip->x1, clip->y1}};
    for (const BoundingBox &b : bands)
      renderTilingBackground(c, screen, area, &b, thumbnail, colour, n, m, combine);
  }
  Point at = {area->x0, area->y0};
  (void)origin;
  // Drawn after the background, so the tiles lie over it. When both halves are painted at once the
  // tiles are left out.
  if (combine == 0)
    swallow(Tiling_Item_render(c->view, screen, &at, clip,
                               drawing != nullptr ? Wasp_Context_getModelList(drawing) : nullptr));
  Tiling_Item_release(c->view);
  Wasp_Screen_stereoDecombine(screen, &clipUp);
  return 0;
}

// The tiling thread's callback: the page into a tile.
int tilingRenderHandler(void *userData, Tiling_Item *, Wasp_Screen *screen, const Point *origin,
                        const BoundingBox *clip) {
  ClientEdr *c = (ClientEdr *)userData;
  Wasp_Transform t;
  // Scale and resolution are taken in one locked step, so a tile is not drawn with values from two
  // different moments.
  Pal_Thread_doMutexLock(&c->infoMutex);
  t = c->transform;
  int resolution = c->resolution;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  Wasp_Screen_setResolution(screen, resolution);
  Edr *doc;
  Edr_Layout_Page *page;
  int err = claimViewedPage(c, &doc, &page);
  // 0x1001, which the page navigation below also uses for a page before the first, is reported to
  // the tiling side as not rendered; other errors pass unchanged.
  if (err != 0)
    return err == 0x1001 ? ErrNotRendered : err;
  if (c->renderOnDemand && Edr_Layout_Page_isPlaceHolder(page))
    err = ErrNotRendered;
  else
    err = stereoOn(c) ? hqStereoUpdateArea(c, page, screen, origin, &t, clip)
                      : hqUpdateArea(c, page, screen, origin, &t, clip, 1);
  safeReleasePage(page, doc);
  return err;
}

/* ---- updates ---------------------------------------------------------------------------- */

// An update that started ends now, a step of its drawing refused (no room
// to queue the drawing, or the step that shows what the tiles drew):
// nothing would end it later, and the document would stay busy for good.
// What was left to draw stays pending (in the dirty list, or in the tiles)
// and reaches the screen with the next update.
void endRefusedUpdate(ClientEdr *c) {
  Pal_Thread_doMutexLock(&c->pageMutex);
  // The tiled client counts the update in busy, the others in firstUpdate. The old value is read
  // before it is cleared, so the finished event goes out once and just when an update was open.
  int owed = c->view != nullptr ? c->busy != 0 : c->firstUpdate;
  if (c->view != nullptr)
    c->busy = 0;
  else
    c->firstUpdate = 0;
  if (owed)
    sendEvent(c->engine, InfoUpdateFinished, c->doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
}

// area is in client pixels. A tiled client passes it to its tiles and draws later; a direct client
// in mode 1 or in stereo is redrawn by the display; any other direct client has the visible parts
// queued for the worker.
int updateArea(ClientEdr *c, const BoundingBox *area) {
  int err = 0;
  // The snapshot shows the old content, so it is dropped and drawn again at the next render.
  if (c->synchronous)
    invalidateGpuModel(c);
  if (c->view != nullptr) {
    updateDisplayInfo(c);
    // The size is 16.16, so the shift cuts off a fraction; adding 1 covers the last partial pixel,
    // as in 768.5 becoming 769.
    BoundingBox all = {0, 0, (int32_t)(c->requiredWidth >> 16) + 1,
                       (int32_t)(c->requiredHeight >> 16) + 1};
    // The whole client is recognised by the address of the maximum box, not by its coordinates.
    // Pass BoundingBox_getMax() itself and not a copy of it.
    err = Tiling_Item_contentChange(c->view, area == BoundingBox_getMax() ? &all : area);
  } else if (c->renderMode == 1 || c->hq == nullptr || stereoOn(c)) {
    UnidispClient_contentChange(&c->base, area, nullptr);
  } else {
    // Each visible part goes to the high-quality worker.
    updateDisplayInfo(c);
    err = UnidispManager_enumerateClientSubareas(manager(c), &c->base, area, queueHQUpdate, c);
  }
  swallow(err);
  // Lack of memory is already recorded and counts as success for the caller; other errors are
  // returned.
  return err == 1 ? 0 : err;
}

// Follows a change in the page's extent and, when asked, redraws everything. docBox is stored
// first because updateScrSize computes from it, and the required size must be right before the
// resize makes the display ask for it. With updateAll 0 an unchanged extent does nothing.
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

// Document area (y up) to client pixels (y down).
BoundingBox docToClient(ClientEdr *c, const BoundingBox *area) {
  Wasp_Transform t;
  copyTransform(c, &t);
  int64_t r = c->resolution;
  // Scale and resolution are applied in turn and the fraction is cut off: 0x18000 (1.5) at scale
  // 1.0 and resolution 96 gives pixel 144. The far edges get 1 more so that a partly covered pixel
  // is redrawn too. The top edge comes from y1, as the document's y runs up.
  auto px = [&](int64_t v, int32_t s) { return (int32_t)((v * s >> 16) * r >> 16); };
  return BoundingBox{px((int64_t)area->x0 - c->docBox.x0, t.a),
                     px((int64_t)c->docBox.y1 - area->y1, t.d),
                     px((int64_t)area->x1 - c->docBox.x0, t.a) + 1,
                     px((int64_t)c->docBox.y1 - area->y0, t.d) + 1};
}

// Posted by the update callbacks and run through the lock's queue. Several posts may find their
// work done by the first one; they then see an empty list and just commit.
void updateExecute(void *key, void *) {
  ClientEdr *c = (ClientEdr *)key;
  if (c->dummy) {
    for (;;) {
      // The flag is taken and cleared under the lock, and the loop looks again after resizing, so
      // an update that arrives meanwhile is not lost.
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
    // Taken even when the list turns out empty, so the finished event still follows if another run
    // has already drawn the areas.
    if (c->view == nullptr && c->firstUpdate) {
      first = 1;
      c->firstUpdate = 0;
    }
    int rescan = c->rescan;
    c->rescan = 0;
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    if (!popped)
      break;
    // New layout may have brought or removed embedded views, so the page is scanned for them
    // before it is drawn.
    if (rescan && c->views != nullptr) {
      Edr *doc;
      Edr_Layout_Page *page;
      int err = claimViewedPage(c, &doc, &page);
      if (err == 0) {
        Wasp_Transform t;
        copyTransform(c, &t);
        UnidispEdrViews_scanContainer(c->views, page->root, t.a, t.d);
        safeReleasePage(page, doc);
      } else {
        swallow(err);
      }
    }
    const BoundingBox *max = BoundingBox_getMax();
    // The popped box is a copy, so the whole page is recognised by its coordinates here.
    // resizeOrUpdateAll then passes on the address that updateArea tests for.
    if (area.x0 <= max->x0 && area.y0 <= max->y0 && area.x1 >= max->x1 && area.y1 >= max->y1) {
      resizeOrUpdateAll(c, 1);
    } else {
      BoundingBox client = docToClient(c, &area);
      updateArea(c, &client);
    }
  }
  UnidispManager_commitUpdates(manager(c));
  if (!first)
    return;
  // Direct mode: the update is finished once the worker has drained the
  // queue.
  int send = 0;
  Pal_Thread_doMutexLock(&c->infoMutex);
  // Tested under infoMutex, where the worker also pops an area and sets hqBusy. There is thus no
  // moment at which the queue looks empty while an area just taken goes unnoticed. If work
  // remains, the worker sends the event when it runs dry.
  if (c->hq != nullptr && (!DispKit_RegionQueue_isEmpty(c->hq) || c->hqBusy))
    c->busyEventPending = 1;
  else
    send = 1;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  if (send)
    sendEvent(c->engine, InfoUpdateFinished, c->doc);
}

/* ---- the high-quality worker ------------------------------------------------------------ */

void hqUpdateExecute(void *key, void *data) {
  // Runs through the lock while the worker waits in the blocking post, so item on the worker's
  // stack is still there. A band of a closing client or of an earlier scale is dropped.
  ClientEdr *c = (ClientEdr *)key;
  HqItem *item = (HqItem *)data;
  Pal_Thread_doMutexLock(&c->hqMutex);
  int skip = c->closing;
  Pal_Thread_doMutexUnlock(&c->hqMutex);
  Pal_Thread_doMutexLock(&c->infoMutex);
  skip |= c->hqInterrupted;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  if (skip)
    return;
  // Inside a container layer the change must name the client's content.
  auto *creche = (IUnidispCreche *)UnidispClient_queryInterface(&c->base, iidUnidispCreche);
  if (creche != nullptr) {
    // The interface pointer lies inside the layer record, so subtracting its offset yields the
    // record itself.
    UnidispLayerCreche *layer =
        (UnidispLayerCreche *)((char *)creche - offsetof(UnidispLayerCreche, creche));
    item->change.client = &layer->content;
  }
  // Set just for the length of this call. A render that happens inside it can match the band; one
  // at another time finds null and draws the page.
  c->currentBand = item;
  UnidispClient_contentChange(&c->base, &item->box, &item->change);
  c->currentBand = nullptr;
}

void commitUpdatesExecute(void *key, void *) {
  ClientEdr *c = (ClientEdr *)key;
  // Checked again here because the client may have begun closing, or changed scale, since the
  // worker posted this.
  Pal_Thread_doMutexLock(&c->hqMutex);
  int skip = c->closing;
  Pal_Thread_doMutexUnlock(&c->hqMutex);
  Pal_Thread_doMutexLock(&c->infoMutex);
  skip |= c->hqInterrupted;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  if (!skip)
    UnidispManager_commitUpdates(manager(c));
}

// Renders one queued area in bands that fit buffer; HQ mutex held on entry
// and on return. 1 when the client is closing.
int hqRenderArea(ClientEdr *c, const BoundingBox *area, void *buffer, uint32_t size) {
  // One consistent set of values for the whole area. If the scale changes later, hqInterrupted
  // makes the remaining bands stop.
  Pal_Thread_doMutexLock(&c->infoMutex);
  int rotation = c->rotation;
  Wasp_Transform t = c->transform;
  int resolution = c->resolution;
  int interrupted = c->hqInterrupted;
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  // An interruption returns 0: the area is abandoned, but the worker goes on with the next one.
  if (c->closing || interrupted)
    return c->closing;
  int32_t W = area->x1 - area->x0, H = area->y1 - area->y0;
  if (W <= 0 || H <= 0)
    return 0;
  int32_t bw = 0, bh = 0;
  if (UnidispClientEdr_bandSize(W, H, rotation, size, &bw, &bh) != 0)
    return 0; // not even one pixel fits: the area is given up
  Wasp_Bitmap_setRotation(c->band, rotation);
  int odd = rotation == 1 || rotation == -1;
  for (int32_t y = area->y0; y < area->y1; y += bh) {
    for (int32_t x = area->x0; x < area->x1; x += bw) {
      // The last band of a row or column is cut to the area's edge, since the steps need not
      // divide it evenly.
      BoundingBox B = {x, y, x + bw < area->x1 ? x + bw : area->x1,
                       y + bh < area->y1 ? y + bh : area->y1};
      int32_t w = B.x1 - B.x0, h = B.y1 - B.y0;
      // The same memory is laid out anew for each band, as edge bands can be smaller. On a quarter
      // turn width and height change places in the bitmap.
      Wasp_Bitmap_alterFromBlock(c->band, odd ? h : w, odd ? w : h, 5, resolution, buffer);
      Wasp_Screen *screen = nullptr;
      if (Wasp_Screen_createBitmap(c->engine, &screen, c->band) != 0) {
        Error_setIgnoreErrOom();
        return 0;
      }
      Pal_Thread_doMutexLock(&c->infoMutex);
      interrupted = c->hqInterrupted;
      Pal_Thread_doMutexUnlock(&c->infoMutex);
      // Looked at again after the bitmap screen has been made, to save drawing a band that would
      // be thrown away.
      if (c->closing || interrupted) {
        Wasp_Screen_destroy(screen);
        return c->closing;
      }
      // Moves the client so that pixel B.x0, B.y0 lands on the band's first pixel. A band at 200,
      // 100 has the origin -200, -100.
      Point origin = {-B.x0, -B.y0};
      BoundingBox clip = {0, 0, w, h};
      Edr *doc;
      Edr_Layout_Page *page;
      int err = claimViewedPage(c, &doc, &page);
      if (err != 0) {
        swallow(err);
        Wasp_Screen_destroy(screen);
        return 0;
      }
      err = hqUpdateArea(c, page, screen, &origin, &t, &clip, 1);
      Wasp_Screen_destroy(screen);
      safeReleasePage(page, doc);
      if (err != 0) {
        swallow(err);
        return 0;
      }
      HqItem item = {B, {&c->base, nullptr, 0}, {c->band, B.x0, B.y0}};
      item.change.data = &item.band;
      // hqUpdateExecute takes hqMutex on the other side of the post. Waiting for it with the mutex
      // held would stop both threads for good.
      Pal_Thread_doMutexUnlock(&c->hqMutex);
      // Waits until the band has been shown, because the next one is drawn into the same buffer
      // and item leaves scope.
      Locking_Callback_postBlock(c->lock, c, &item, hqUpdateExecute, nullptr, nullptr);
      Pal_Thread_doMutexLock(&c->hqMutex);
      // While hqMutex was free the client may have begun closing or changed its scale, so both are
      // read again before the next band.
      Pal_Thread_doMutexLock(&c->infoMutex);
      interrupted = c->hqInterrupted;
      Pal_Thread_doMutexUnlock(&c->infoMutex);
      if (c->closing || interrupted)
        return c->closing;
    }
  }
  return 0;
}

// The HQ queue's worker: renders queued areas in bands until the queue is
// empty, suspended or shut down.
void updateQueueCallback(void *data) {
  ClientEdr *c = (ClientEdr *)data;
  Pal_Thread_doMutexLock(&c->hqMutex);
  if (c->closing) {
    Pal_Thread_doMutexUnlock(&c->hqMutex);
    return;
  }
  for (;;) {
    BoundingBox area;
    Pal_Thread_doMutexLock(&c->infoMutex);
    // Popping and marking the worker busy are one locked step. Clearing the interruption belongs
    // there too: setScale empties the queue when it interrupts, so an area found afterwards was
    // queued for the new scale.
    int err = DispKit_RegionQueue_pop(c->hq, &area);
    if (err == 0) {
      c->hqInterrupted = 0;
      c->hqBusy = 1;
    }
    Pal_Thread_doMutexUnlock(&c->infoMutex);
    if (err != 0)
      break;
    // Not held while the shared buffer is claimed, so setting closing does not have to wait for
    // the claim.
    Pal_Thread_doMutexUnlock(&c->hqMutex);
    void *buffer = nullptr;
    uint32_t size = 0;
    UnidispContext_claimClientBuffer(c->engine, &buffer, &size);
    Pal_Thread_doMutexLock(&c->hqMutex);
    int shared = size != 0;
    if (!shared) {
      // No shared buffer: one of the area's own size.
      int64_t w = (int64_t)area.x1 - area.x0, h = (int64_t)area.y1 - area.y0;
      // The size formula of UnidispClientEdr_bandSize, so an unturned area fits in a single band.
      // On a quarter turn the padding falls on the other side, and the area may be split all the
      // same: 2 x 3 gets 12 bytes but needs 16.
      int64_t bytes = w > 0 && h > 0 ? h * ((2 * w + 3) & ~(int64_t)3) : 0;
      if (bytes > 0 && bytes <= 0x7FFFFFFF)
        buffer = Pal_Mem_malloc((size_t)bytes);
      if (buffer == nullptr)
        Error_setIgnoreErrOom();
      else
        size = (uint32_t)bytes;
    }
    if (buffer != nullptr)
      hqRenderArea(c, &area, buffer, size);
    // Released before the blocking post for the same reason as in hqRenderArea: the posted step
    // takes it.
    Pal_Thread_doMutexUnlock(&c->hqMutex);
    if (shared)
      UnidispContext_releaseClientBuffer(c->engine);
    else
      Pal_Mem_free(buffer);
    Locking_Callback_postBlock(c->lock, c, nullptr, commitUpdatesExecute, nullptr, nullptr);
    Pal_Thread_doMutexLock(&c->hqMutex);
    // A closing client gets no further events from here.
    if (c->closing) {
      Pal_Thread_doMutexUnlock(&c->hqMutex);
      return;
    }
  }
  int send = 0;
  Pal_Thread_doMutexLock(&c->infoMutex);
  c->hqBusy = 0;
  // Sends the finished event that updateExecute left owing, and clears the debt under the lock so
  // that setScale cannot pay it a second time.
  if (c->busyEventPending && DispKit_RegionQueue_isEmpty(c->hq)) {
    c->busyEventPending = 0;
    send = 1;
  }
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  // Keeps the document alive for the two events, even if the client changes documents in the
  // meantime.
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (send)
    sendEvent(c->engine, InfoUpdateFinished, doc);
  sendEvent(c->engine, InfoHqIdle, doc);
  if (doc != nullptr)
    Edr_destroy(doc);
  Pal_Thread_doMutexUnlock(&c->hqMutex);
}

// Posts with the client as key, the key by which destroy clears calls still waiting. failed is
// optional and tells a caller that has an update open that the step which would end it is not
// coming.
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
  // The marker holds 1 on the notice that opens an update; only that one leads to started and
  // finished events.
  int first = marker != nullptr && *(intptr_t *)marker == 1;
  intptr_t kind = (intptr_t)kindWord;
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)pageRef;
  if (c->dummy) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    // Accepts the viewed page of the same document, or any page of another document while this
    // client stands at 0, 0.
    int accepted = ref != nullptr && (kind == 0 || kind == 1) &&
                   ((ref->doc == c->doc && ref->section == c->section && ref->page == c->page) ||
                    (ref->doc != c->doc && c->section == 0 && c->page == 0));
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    if (!accepted)
      return 0;
    // Nothing is drawn by this client, so the update is reported as over at once.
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
  // A direct client announces the start before it knows whether the page is its own. tookFirst
  // records whether updateExecute will send the end; otherwise it is sent at the bottom of this
  // function.
  if (c->view == nullptr && first)
    sendEvent(c->engine, InfoUpdateStarted, ref != nullptr ? ref->doc : nullptr);
  int tookFirst = 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  int mine = ref != nullptr && (kind == 0 || kind == 1) &&
             ((ref->doc == c->doc && ref->section == c->section && ref->page == c->page) ||
              (ref->doc != c->doc && c->section == 0 && c->page == 0));
  // The whole page is marked, since the notice names no smaller area. Work and flags are set
  // before the post, so the posted step finds them.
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
    c->rescan = 1;
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    int failed = 0;
    post(c, updateExecute, &failed);
    // Without the posted step an announced update would never end, so it is ended here.
    if (failed && (c->view != nullptr || tookFirst))
      endRefusedUpdate(c);
  } else {
    Pal_Thread_doMutexUnlock(&c->pageMutex);
  }
  // Balances the early start for a page that is not viewed here or whose area could not be
  // recorded.
  if (c->view == nullptr && first && !tookFirst)
    sendEvent(c->engine, InfoUpdateFinished, ref != nullptr ? ref->doc : nullptr);
  return 0;
}

typedef void (*EventHandlerFn)(void *data, UnidispClient *client, int reason);

// The viewed page's position in the page list.
int pagePosition(ClientEdr *c, int32_t *index) {
  *index = 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  int32_t section = c->section, page = c->page;
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (doc == nullptr)
    return ErrNoDocument;
  // Page positions come from the layout, so the document is read-locked while it is asked; the
  // reference keeps it alive once pageMutex is released.
  Edr_readLockDocument(doc);
  int err = Edr_Layout_getDocumentPageNumber(index, doc, section, page);
  Edr_readUnlockDocument(doc);
  Edr_destroy(doc);
  return err;
}

void readLoadingState(ClientEdr *c) {
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  int32_t section = c->section;
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (doc == nullptr) {
    // No document counts as state 0, so a client without one is not painted as a missing section.
    c->loadingState = 0;
    return;
  }
  c->loadingState = Edr_getOnDemandLoadingState(doc, section);
  Edr_destroy(doc);
}

// With an on-demand configuration the tiled view stands on the document
// thumbnailer's thumbnail of its page while its tiles are not ready.
void updateTilingContainerAndIndexViewed(ClientEdr *c) {
  if (c->view == nullptr || c->onDemandConfig == nullptr)
    return;
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *doc = c->doc;
  int noPage = c->section == 0 && c->page == 0;
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  EdrThumbnailer *t = doc != nullptr ? EdrThumbnailer_fromEdr(doc) : nullptr;
  Tiling_Container *container = t != nullptr ? EdrThumbnailer_getTilingContainer(t) : nullptr;
  int32_t index = 0;
  int err = container != nullptr ? pagePosition(c, &index) : 0;
  if (container != nullptr && err != 0) {
    // A document whose first page has no position yet may still use thumbnail 0. For any other
    // page the position would be wrong, so the container is left out.
    if (noPage)
      index = 0;
    else
      container = nullptr;
  }
  swallow(Tiling_Item_setContainerAndIndexViewed(c->view, container, container ? index : 0,
                                                 c->onDemandConfig != nullptr));
  if (doc != nullptr)
    Edr_destroy(doc);
}

void tilingNotifyExecute(void *key, void *) {
  ClientEdr *c = (ClientEdr *)key;
  Pal_Thread_doMutexLock(&c->pageMutex);
  // The reasons are taken and cleared in one step, so one that is added later leads to a later
  // call.
  uint32_t notify = c->notify;
  c->notify = 0;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  BoundingBox area;
  int whole = 0;
  Tiling_Item_getPendingArea(c->view, &area, &whole);
  if (whole)
    area = *BoundingBox_getMax();
  // A missing section with nothing to stand in for it is painted grey.
  readLoadingState(c);
  int noContent = 0;
  if (c->loadingState == 4) {
    EdrThumbnailer *t = c->doc != nullptr ? EdrThumbnailer_fromEdr(c->doc) : nullptr;
    Tiling_Container *container = t != nullptr ? EdrThumbnailer_getTilingContainer(t) : nullptr;
    int32_t index = 0;
    // Grey is used when no thumbnail can stand in: no on-demand configuration, no container, a
    // page without a position, or a thumbnail that failed.
    noContent = c->onDemandConfig == nullptr || container == nullptr ||
                pagePosition(c, &index) != 0 ||
                Tiling_Container_getThumbnailFailed(container, index);
  }
  // The whole client is repainted when the grey comes as well as when it goes.
  if (noContent != c->noContent) {
    c->noContent = noContent;
    area = *BoundingBox_getMax();
  }
  if (area.x0 < area.x1 && area.y0 < area.y1) {
    UnidispClient_contentChange(&c->base, &area, nullptr);
    UnidispManager_commitUpdates(manager(c));
  }
  Pal_Thread_doMutexLock(&c->pageMutex);
  // Comes after the commit, so the finished event follows the display of the last tiles. With grey
  // shown, an update still at 1 ends too.
  if (c->busy == 2 || (c->busy == 1 && c->noContent)) {
    sendEvent(c->engine, InfoUpdateFinished, c->doc);
    c->busy = 0;
  }
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  // At most one reason until the next reset, reason 2 first.
  EventHandlerFn handler = (EventHandlerFn)c->eventHandler;
  if ((notify & 2) && (c->handlerCalls & 3) == 0) {
    if (handler != nullptr)
      handler(c->eventHandlerData, &c->base, 2);
    // Recorded even if no handler is installed; one installed later hears of it after the next
    // reset.
    c->handlerCalls |= 2;
  }
  if ((notify & 1) && (c->handlerCalls & 3) == 0) {
    if (handler != nullptr)
      handler(c->eventHandlerData, &c->base, 1);
    c->handlerCalls |= 1;
  }
}

// After a page change or a new document: the handler may hear again; a
// document whose first page is not laid out is reported with reason 2.
int eventHandlerReset(ClientEdr *c) {
  if (c->view == nullptr)
    return 0;
  // Both the reasons already given and those still waiting belong to the earlier page, so both are
  // cleared.
  c->handlerCalls = 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  c->notify = 0;
  Edr *doc = c->doc;
  if (doc != nullptr)
    Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  int err = 0;
  if (c->eventHandler != nullptr) {
    int32_t index = 0;
    int laidOut = 0;
    if (doc != nullptr) {
      Edr_readLockDocument(doc);
      laidOut = Edr_Layout_getDocumentPageNumber(&index, doc, 0, 0) == 0;
      Edr_readUnlockDocument(doc);
    }
    // A missing document counts as not laid out. The reason is posted and not delivered here, so
    // the handler is not called from within the page change.
    if (!laidOut) {
      Pal_Thread_doMutexLock(&c->pageMutex);
      c->notify |= 2;
      Pal_Thread_doMutexUnlock(&c->pageMutex);
      err = Locking_Callback_post(c->lock, c, nullptr, tilingNotifyExecute, nullptr, nullptr);
      swallow(err);
      err = err == 1 ? 0 : err;
    }
  }
  if (doc != nullptr)
    Edr_destroy(doc);
  return err;
}

int movieFrameUpdateFn(void *owner, Edr_Display_FrameRef *ref, void *object, void *record) {
  ClientEdr *c = (ClientEdr *)owner;
  if (c->cacheZooming || ref == nullptr)
    return 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  int mine = ref->section == c->section && ref->page == c->page;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (!mine)
    return 0;
  BoundingBox box;
  // The frame's box goes into the dirty list as it is and is converted by updateExecute, so a
  // playing movie repaints just its own part of the page.
  int err = UnidispDocView_movieFrameBox(ref, object, &box);
  if (err != 0)
    return err;
  Pal_Thread_doMutexLock(&c->pageMutex);
  swallow(DispKit_RegionList_add(c->dirty, &box));
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  swallow(Locking_Callback_post(c->lock, c, nullptr, updateExecute, nullptr, nullptr));
  if (record != nullptr)
    return Edr_Display_doUpdateCallback(c->engine, (const Edr_Display_UpdateRequest *)record,
                                        (void *)(intptr_t)1);
  return 0;
}

int onDemandLoadingStateUpdateFn(void *owner, void *reference, void *) {
  ClientEdr *c = (ClientEdr *)owner;
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)reference;
  if (ref == nullptr)
    return 0;
  Pal_Thread_doMutexLock(&c->pageMutex);
  int mine = ref->doc == c->doc && ref->section == c->section && ref->page == c->page;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  // Posted so that tilingNotifyExecute reads the section's loading state afresh and switches the
  // grey on or off.
  if (mine)
    swallow(Locking_Callback_post(c->lock, c, nullptr, tilingNotifyExecute, nullptr, nullptr));
  return 0;
}

/* ---- thumbnails ---------------------------------------------------------------------------- */

enum { ThumbnailMaxSide = 256, ThumbnailMaxAspect = 4 << 16 };

int generateThumbnail(ClientEdr *c, Edr *doc, int32_t section, int32_t number) {
  int32_t index = 0;
  Edr_readLockDocument(doc);
  int err = Edr_Layout_getDocumentPageNumber(&index, doc, section, number);
  Edr_readUnlockDocument(doc);
  if (err != 0)
    return err;
  // 256 pixels unless the engine's settings name a positive size of their own.
  int32_t side = ThumbnailMaxSide;
  if (Edr_slot(c->engine)->cde != nullptr && Edr_slot(c->engine)->cde->thumbMaxSize > 0)
    side = Edr_slot(c->engine)->cde->thumbMaxSize;
  Wasp_Bitmap *bitmap = nullptr;
  err = Edr_Layout_generateThumbnailForPage(doc, index, &bitmap, side, side, 0, nullptr,
                                            ThumbnailMaxAspect);
  if (err == 0 && bitmap == nullptr)
    err = 19;
  // The bitmap goes in by address, and whatever the variable holds afterwards is destroyed, on
  // success and on failure. A generator that reports success without a bitmap is turned into error
  // 19 above.
  if (err == 0)
    err = Edr_Visual_setPageThumbnail(doc, section, number, 0, &bitmap);
  Wasp_Bitmap_destroy(bitmap);
  return err;
}

// The area handler's worker: a queued thumbnail.
void generateThumbnailCB(void *data, const DocArea *area) {
  ClientEdr *c = (ClientEdr *)data;
  Edr *doc = (Edr *)area->words[0];
  swallow(generateThumbnail(c, doc, (int32_t)area->words[1], (int32_t)area->words[2]));
  // Both events are sent whether or not the thumbnail could be made. The second one names this
  // client's current document, which need not be the one the thumbnail belongs to.
  swallow(Edr_Event_dispatchInfoActual(c->engine, InfoThumbnail, nullptr, 0));
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *mine = c->doc;
  if (mine != nullptr)
    Edr_createReference(mine);
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  swallow(Edr_Event_dispatchInfoActual(c->engine, InfoPageChanged, mine, 0));
  if (mine != nullptr)
    Edr_destroy(mine);
}

// Takes the page's thumbnail of that kind (0 the page thumbnail, 1 the
// second) and frees it.
int removeThumbnail(Edr *doc, int32_t section, int32_t number, int kind) {
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, doc, section, number, Edr_Layout_Lock_WriteVisual);
  if (err != 0)
    return err;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  Wasp_Bitmap *bitmap = nullptr;
  if (base != nullptr) {
    // The pointer is detached under the write lock and the bitmap destroyed after its release, so
    // readers of the page find either the bitmap or null.
    Wasp_Bitmap **slot = kind == 0 ? &base->thumbnail : &base->thumbnailScaled;
    bitmap = *slot;
    *slot = nullptr;
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_WriteVisual);
  Wasp_Bitmap_destroy(bitmap);
  return 0;
}

int thumbnailUpdateFn(void *owner, void *reference, void *word) {
  ClientEdr *c = (ClientEdr *)owner;
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)reference;
  if (ref == nullptr || !Edr_Layout_thumbnailsEnabled(ref->doc))
    return 0;
  // 0 queues the thumbnail for the area handler's worker, 2 makes it within this call, 3 removes
  // it. Other words are ignored.
  switch ((intptr_t)word) {
  case 0: {
    if (c->areaHandler == nullptr)
      return 0;
    DocArea area = {};
    area.words[0] = (intptr_t)ref->doc;
    area.words[1] = ref->section;
    area.words[2] = ref->page;
    return DocAreaHandler_push(c->areaHandler, &area);
  }
  case 2:
    return generateThumbnail(c, ref->doc, ref->section, ref->page);
  case 3:
    return removeThumbnail(ref->doc, ref->section, ref->page, 0);
  default:
    return 0;
  }
}

void tilingNotifyHandler(void *userData, Tiling_Item *, uint32_t oldState, uint32_t newState) {
  ClientEdr *c = (ClientEdr *)userData;
  // Just the bits that are newly set count: going from 5 to 7 leaves 2. A state that merely
  // persists does not end an update twice.
  uint32_t added = newState & ~oldState;
  uint32_t settled = added & (Tiling_ItemState_VisibleSettled | Tiling_ItemState_GroupRefreshDone);
  // A drawing that failed (its page not there, memory refused) ends the
  // update as settling does: the item draws nothing more until its window,
  // its extent or the content changes, so an update waiting on it would
  // never end.
  if (settled || (added & Tiling_ItemState_RenderFailed)) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    // An update goes from 1 to 2 here, and the posted step sends the finished event after it has
    // shown the area.
    if (c->busy == 1)
      c->busy = 2;
    // A failure ends the update but is not reported to the event handler as reason 1.
    if (settled)
      c->notify |= 1;
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    int failed = 0;
    post(c, tilingNotifyExecute, &failed);
    if (failed)
      endRefusedUpdate(c);
  } else if (added == 0x80000) {
    post(c, tilingNotifyExecute, nullptr);
  }
}

// The placeholder client follows layout updates only.
int registerFns(ClientEdr *c, Edr *doc) {
  if (c->dummy)
    return Edr_Display_registerUpdateFns(doc, c, documentUpdateFn, nullptr, nullptr, nullptr);
  return Edr_Display_registerUpdateFns(doc, c, documentUpdateFn, movieFrameUpdateFn,
                                       thumbnailUpdateFn,
                                       c->view ? onDemandLoadingStateUpdateFn : nullptr);
}

// Must name the same functions as registerFns. The choice depends on dummy and view, so the
// functions have to be removed while view still has the value it had at registration.
void deregisterFns(ClientEdr *c, Edr *doc) {
  if (c->dummy)
    Edr_Display_deregisterUpdateFns(doc, c, documentUpdateFn, nullptr, nullptr, nullptr);
  else
    Edr_Display_deregisterUpdateFns(doc, c, documentUpdateFn, movieFrameUpdateFn,
                                    thumbnailUpdateFn,
                                    c->view ? onDemandLoadingStateUpdateFn : nullptr);
}

void setPageViewed(ClientEdr *c, Edr *doc, int32_t section, int32_t page) {
  Edr_Display_setPageViewed(doc, c, documentUpdateFn, movieFrameUpdateFn, thumbnailUpdateFn,
                            section, page);
}

/* ---- interface slots ------------------------------------------------------------------------- */

int hitTest(void *object, int, int, int, UnidispHitData *hits) {
  ClientEdr *c = (ClientEdr *)object;
  // An embedded client leaves the hit to what surrounds it.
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
  // Synchronous clients draw without tiles, so their extent is not passed on; setSynchronous
  // relies on this in the order of its steps.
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
  // An empty extent leaves the tiling side nothing of this client to prepare while it is hidden.
  setTilingExtent(c, &empty, 1);
  return 0;
}

int move(void *object, const Point *origin, const BoundingBox *area) {
  ClientEdr *c = (ClientEdr *)object;
  // Without an origin the client's corner is that of the area.
  Point at = origin != nullptr ? *origin : Point{area->x0, area->y0};
  UnidispManager_moveClient(manager(c), &c->base, &at, area);
  setTilingExtent(c, area, 1);
  return 0;
}

int pan(void *object, int dx, int dy) {
  ClientEdr *c = (ClientEdr *)object;
  // Scanline and column stereo interleave rows or columns: pan by even
  // steps and carry the odd pixel to the next pan.
  int mode = UnidispContext_getStereoMode(c->engine);
  int *axis = mode == 2 ? &dy : mode == 4 ? &dx : nullptr;
  if (axis != nullptr) {
    *axis += c->panCarry;
    // Two pans of 3 move by 2 and then 4, and two of -3 by -4 and then -2, so nothing is lost in
    // sum. The low bit is 0 or 1 for negative steps too, which always leaves an even step.
    c->panCarry = *axis & 1;
    *axis -= c->panCarry;
  }
  UnidispManager_panClient(manager(c), &c->base, dx, dy);
  BoundingBox area;
  if (UnidispManager_getClientExtent(manager(c), &c->base, nullptr, &area) == 0)
    setTilingExtent(c, &area, 0);
  return 0;
}

void setScale(void *object, int32_t sx, int32_t) {
  ClientEdr *c = (ClientEdr *)object;
  BoundingBox empty = {0, 0, 0, 0};
  // Emptied while the old scale still holds; the tiles get an extent again with the next move, pan
  // or page change.
  setTilingExtent(c, &empty, 1);
  int owed = 0;
  Pal_Thread_doMutexLock(&c->infoMutex);
  c->transform = Wasp_Transform{sx, 0, 0, sx, 0, 0};
  // Queued areas are in pixels of the old scale, so the queue is emptied and the worker is told to
  // drop the area it has in hand.
  c->hqInterrupted = 1;
  if (c->hq != nullptr) {
    DispKit_RegionQueue_empty(c->hq);
    // With the worker idle and the queue now empty nobody else would send the owed event. A busy
    // worker sends it itself when it finds the queue empty.
    if (c->busyEventPending && !c->hqBusy) {
      c->busyEventPending = 0;
      owed = 1;
    }
  }
  Pal_Thread_doMutexUnlock(&c->infoMutex);
  if (owed)
    sendEvent(c->engine, InfoUpdateFinished, c->doc);
  // Takes infoMutex itself, so it runs after the unlock. The width and height scales are the same;
  // the second argument is ignored.
  updateScrSize(c);
  if (c->hitTester != nullptr)
    Edr_Hittest_setScale(c->hitTester, sx);
  UnidispEdrViews_setScale(c->views, sx, sx);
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
  // The old document is told first, so its notices no longer arrive while the fields change.
  if (c->doc != nullptr)
    deregisterFns(c, c->doc);
  Pal_Thread_doMutexLock(&c->pageMutex);
  Edr *old = c->doc;
  int32_t oldSection = c->section, oldPage = c->page;
  // Taken before the old reference is dropped below, so passing the document already shown does
  // not free it in between.
  if (doc != nullptr)
    Edr_createReference(doc);
  c->doc = doc;
  c->section = 0;
  c->page = 0;
  DispKit_RegionList_empty(c->dirty);
  int err = 0;
  // An existing hit tester is pointed at the new document, null included; one is created just for
  // the first document.
  if (c->hitTester != nullptr) {
    Edr_Hittest_changeDoc(c->hitTester, doc);
  } else if (doc != nullptr) {
    err = Edr_Hittest_create(c->engine, doc, UnidispManager_getResolution(manager(c)),
                             &c->hitTester);
  }
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  UnidispEdrViews_reset(c->views, doc);
  if (err == 0 && doc != nullptr) {
    err = registerFns(c, doc);
    if (err == 0 && c->view == nullptr && !c->dummy)
      setPageViewed(c, doc, 0, 0);
  }
  if (old != nullptr) {
    // The second thumbnail of the old page goes unless another client still views that page. This
    // client no longer counts, having been deregistered above.
    if (c->view == nullptr && !c->dummy && !Edr_Display_isPageViewed(old, oldSection, oldPage))
      swallow(removeThumbnail(old, oldSection, oldPage, 1));
    Edr_destroy(old);
  }
  updateTilingContainerAndIndexViewed(c);
  readLoadingState(c);
  if (err == 0)
    resizeOrUpdateAll(c, 1);
  swallow(eventHandlerReset(c));
  return err;
}

void *getDoc(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  Pal_Thread_doMutexLock(&c->pageMutex);
  // No reference is added; a caller that keeps the pointer must take its own.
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
  int32_t oldSection = c->section, oldPage = c->page;
  // The numbers are stored unchecked. A page that does not exist shows up later, when
  // claimViewedPage fails.
  c->section = section;
  c->page = number;
  Pal_Thread_doMutexUnlock(&c->pageMutex);
  if (c->view == nullptr && !c->dummy && doc != nullptr) {
    // The new page is marked before the old one is tested, so a change to the same page keeps its
    // thumbnail.
    setPageViewed(c, doc, section, number);
    if (!Edr_Display_isPageViewed(doc, oldSection, oldPage))
      swallow(removeThumbnail(doc, oldSection, oldPage, 1));
  }
  updateTilingContainerAndIndexViewed(c);
  readLoadingState(c);
  // While high quality is suspended a client in mode 1 puts off its full redraw; just a changed
  // size is followed, and resumeHq does the rest.
  if (c->hqSuspended && c->renderMode == 1)
    c->refreshPending = 1;
  if (c->view != nullptr && !c->synchronous) {
    BoundingBox area;
    if (UnidispManager_getClientExtent(manager(c), &c->base, nullptr, &area) == 0)
      setTilingExtent(c, &area, 1);
  }
  resizeOrUpdateAll(c, c->dummy || c->refreshPending ? 0 : 1);
  if (doc != nullptr) {
    if (!c->dummy)
      swallow(Edr_Event_dispatchInfoActual(c->engine, InfoPageChanged, doc, 0));
    Edr_destroy(doc);
  }
  if (!c->dummy)
    swallow(eventHandlerReset(c));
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
  // The answer is 1 unless a position was asked for and could not be found; *position is then left
  // as it was. Section and page are filled in either way.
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
int handleUIEvent(void *object, void *eventWords);

// Sends the client its own "set flow mode" event.
void setReflowOn(void *object, int flag) {
  // The last word is the address for a result, and 0 asks for none.
  UnidispFlowEvent event = {UnidispFlow_SetMode, {flag ? 1 : 0, flag ? 0x30000 : 0, 0}};
  handleUIEvent(object, &event);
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
    // Catches up on the updates dropped while zooming, and comes before the view is told that the
    // zoom has ended.
    resizeOrUpdateAll(c, 1);
    if (c->view != nullptr)
      swallow(Tiling_Item_setZoomState(c->view, 2));
  }
}
void setOnDemandConfig(void *object, void *config) {
  ClientEdr *c = (ClientEdr *)object;
  // A change between two non-null configurations is ignored and the first one stays stored.
  if ((config != nullptr) == (c->onDemandConfig != nullptr))
    return;
  c->onDemandConfig = config;
  updateTilingContainerAndIndexViewed(c);
}
void setSynchronous(void *object, int flag) {
  ClientEdr *c = (ClientEdr *)object;
  int on = flag != 0;
  if (on == c->synchronous)
    return;
  invalidateGpuModel(c);
  if (on) {
    BoundingBox empty = {0, 0, 0, 0};
    // The extent must be emptied before the flag is set, because setTilingExtent does nothing for
    // a synchronous client. On the way back the flag is cleared first for the same reason.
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

void suspendHq(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  if (c->hqSuspended)
    return;
  if (c->hq != nullptr)
    DispKit_RegionQueue_suspend(c->hq);
  c->hqSuspended = 1;
  UnidispEdrViews_suspendHq(c->views);
}
void resumeHq(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  if (!c->hqSuspended)
    return;
  c->hqSuspended = 0;
  if (c->refreshPending) {
    // Cleared before the refresh, and the refresh is made before the queue runs again, so areas it
    // queues are picked up on resuming.
    c->refreshPending = 0;
    resizeOrUpdateAll(c, 1);
  }
  if (c->hq != nullptr)
    DispKit_RegionQueue_resume(c->hq);
  UnidispEdrViews_resumeHq(c->views);
}
void store(void *object, void *data) { ((ClientEdr *)object)->opaque = data; }
void *retrieve(void *object) { return ((ClientEdr *)object)->opaque; }
void setHitTestDisable(void *object, int flag) { ((ClientEdr *)object)->hitTestDisabled = flag; }

// The tiled client's GPU models: its render with the clip as area and clip.
int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                    const Point *origin, const BoundingBox *clip, int opacity, void *) {
  swallow(renderTiling(object, dc, screen, origin, clip, clip, nullptr, opacity));
  return 1;
}

// The document box the display shows of the client (y up).
void viewBox(ClientEdr *c, BoundingBox *view, Wasp_Transform *scaled) {
  copyTransform(c, scaled);
  // With the resolution multiplied in, the transform leads from document units to client pixels,
  // and its inverse turns pointer positions into document points.
  Wasp_Transform_scale(scaled, UnidispManager_getResolution(manager(c)));
  BoundingBox extent = {0, 0, 0, 0}, display = {0, 0, 0, 0};
  UnidispClient_getExtent(&c->base, &extent);
  // A manager that is itself a client's container lacks this interface; the display box then stays
  // 0, 0, 0, 0.
  if (UnidispClient_queryInterface(manager(c), iidUnidispManMain) != nullptr)
    UnidispManager_getDisplayArea(manager(c), &display);
  // The display's two corners, measured from the client's corner, in document units with y down.
  // Turning to y up swaps them: the lower corner p1 yields y0 and the upper one p0 yields y1.
  Point p0, p1;
  Wasp_Transform_transformPointInverse(
      &p0, Point{display.x0 - extent.x0, display.y0 - extent.y0}, scaled);
  Wasp_Transform_transformPointInverse(
      &p1, Point{display.x1 - extent.x0, display.y1 - extent.y0}, scaled);
  // Relative to the page's top-left corner.
  *view = BoundingBox{c->docBox.x0 + p0.x, c->docBox.y1 - p1.y, c->docBox.x0 + p1.x,
                      c->docBox.y1 - p0.y};
}

// Page navigation, pointer events mapped to document points, the flow
// mode; then the event goes to the hit tester.
int handleUIEvent(void *object, void *eventWords) {
  ClientEdr *c = (ClientEdr *)object;
  const int32_t *e = (const int32_t *)eventWords;
  uint32_t kind = (uint32_t)e[0];
  // Flow-mode events carry pointer-sized words (the addresses of their
  // result words).
  if (kind == UnidispFlow_GetMode) {
    const UnidispFlowEvent *f = (const UnidispFlowEvent *)eventWords;
    // Each word is the address of a result, and 0 means that it is not wanted.
    if (f->words[0] != 0)
      *(intptr_t *)f->words[0] = c->flowMode;
    if (f->words[1] != 0)
      *(intptr_t *)f->words[1] = c->flowParameter;
    if (f->words[2] != 0)
      *(intptr_t *)f->words[2] = 0;
    return 1;
  }
  if (kind == UnidispFlow_SetMode) {
    const UnidispFlowEvent *f = (const UnidispFlowEvent *)eventWords;
    c->flowMode = (int)f->words[0];
    c->flowParameter = (int)f->words[1];
    Pal_Thread_doMutexLock(&c->pageMutex);
    Edr *doc = c->doc;
    if (doc != nullptr)
      Edr_createReference(doc);
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    int err = 0;
    if (doc != nullptr) {
      // The mode is kept in the record even without a document, and the result is then 0. A
      // failure writes 2 but does not restore the earlier mode.
      err = Cde_setFlowMode(c->engine, doc, c->flowMode, c->flowParameter);
      Error_signalOomIfOom(err);
      Edr_destroy(doc);
    }
    if (f->words[2] != 0)
      *(intptr_t *)f->words[2] = err != 0 ? 2 : 0;
    return 1;
  }
  // Positions are rewritten in this copy, so the caller's event stays as it was.
  int32_t copy[5] = {e[0], e[1], e[2], e[3], e[4]};
  BoundingBox view;
  Wasp_Transform scaled;
  viewBox(c, &view, &scaled);
  if (kind == 0x24) {
    // A relative move becomes an absolute one: from 100, 50 a step of 5, -2 gives 105, 48.
    copy[0] = 0x23;
    copy[2] += c->lastPointer.x;
    copy[3] += c->lastPointer.y;
  }
  if (copy[0] >= 0x20 && copy[0] <= 0x23) {
    // Kept in client pixels, before the mapping, because the next relative move is added to it.
    c->lastPointer = Point{copy[2], copy[3]};
    Point p;
    Wasp_Transform_transformPointInverse(&p, Point{copy[2], copy[3]}, &scaled);
    copy[2] = c->docBox.x0 + p.x;
    copy[3] = c->docBox.y1 - p.y;
  }
  if (kind == 0x10600 || kind == 0x10601) {
    // Debugging aids: the document, or its tree, printed.
    Pal_Thread_doMutexLock(&c->pageMutex);
    Edr *doc = c->doc;
    if (doc != nullptr)
      Edr_createReference(doc);
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    if (doc != nullptr) {
      if (kind == 0x10600)
        Edr_dump(doc, 1);
      else
        Edr_dumpTree(doc, 1, 1, 1, 0);
      Edr_destroy(doc);
    }
  }
  if (kind >= 0x10020 && kind <= 0x10024) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    Edr *doc = c->doc;
    int32_t s = c->section, p = c->page;
    if (doc != nullptr)
      Edr_createReference(doc);
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    if (doc != nullptr) {
      Edr_readLockDocument(doc);
      int32_t current = 0, count = 0, target = 0;
      int err = 0;
      // Previous, next, first, last, or the page whose number counted from 1 is in e[1]: 3 means
      // position 2.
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
      // Going back from the first page gives -1, as does the last page of a document with none,
      // and both are refused here. The section and page for a valid position come from the layout.
      if (err == 0)
        err = target < 0 ? 0x1001 : Edr_Layout_getSectionAndPage(&ns, &np, doc, target);
      // Unlocked before changePage, which locks the document for itself.
      Edr_readUnlockDocument(doc);
      Edr_destroy(doc);
      swallow(err);
      if (err == 0)
        changePage(c, ns, np, 1);
    }
  }
  // Page navigation does not end the event; it goes on to the hit tester, with the page claimed
  // after the change.
  if (c->hitTester == nullptr)
    return 0;
  Edr *doc;
  Edr_Layout_Page *page;
  int err = claimViewedPage(c, &doc, &page);
  if (err != 0) {
    swallow(err);
    return 0;
  }
  Edr_UIEvent event = {copy[0], copy[1], copy[2], copy[3]};
  int result = Edr_Hittest_handleUIEvent(c->hitTester, page, &event, &view);
  safeReleasePage(page, doc);
  return result;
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
  // The pointers lead into this record and last as long as the client. The placeholder client
  // offers no switch for hit testing, and the GPU interface exists for tiled clients alone.
  if (iid == iidUnidispHitTestDisable) return c->dummy ? nullptr : &c->hitTestDisable;
  if (iid == iidUnidispGpu) return c->view != nullptr ? &c->gpu : nullptr;
  return nullptr;
}

void destroyMutexes(ClientEdr *c) {
  if (!c->mutexes)
    return;
  Pal_Thread_doMutexDestroy(&c->pageMutex);
  Pal_Thread_doMutexDestroy(&c->infoMutex);
  Pal_Thread_doMutexDestroy(&c->hqMutex);
}

// The last step of destroying a direct client, on the lock's thread
// without the lock: the worker may still be waiting for the lock, so its
// queue is joined only here.
void unlockedFinalise(void *data) {
  ClientEdr *c = (ClientEdr *)data;
  DispKit_RegionQueue_destroy(c->hq);
  destroyMutexes(c);
  Pal_Mem_free(c);
}

void destroy(void *object) {
  ClientEdr *c = (ClientEdr *)object;
  if (c == nullptr)
    return;
  invalidateGpuModel(c);
  dropModel(&c->placeholderModel);
  if (c->mutexes) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    // An update still open would leave its document busy, so it is ended while the document is
    // still held.
    if (c->view != nullptr && c->busy != 0) {
      sendEvent(c->engine, InfoUpdateFinished, c->doc);
      c->busy = 0;
    }
    Pal_Thread_doMutexUnlock(&c->pageMutex);
    Pal_Thread_doMutexLock(&c->hqMutex);
    // Set under hqMutex, where the worker looks at it between bands, and before the things the
    // worker uses are taken apart.
    c->closing = 1;
    Pal_Thread_doMutexUnlock(&c->hqMutex);
  }
  // Comes before the tiling item goes, so no notice can ask for drawing any more.
  if (c->doc != nullptr)
    deregisterFns(c, c->doc);
  Tiling_Item_destroy(c->view);
  // Removes the posted calls that carry this client as their key and would otherwise run on a
  // freed record.
  if (c->lock != nullptr)
    Locking_Callback_clear(c->lock, c);
  UnidispEdrViews_destroy(c->views);
  DocAreaHandler_destroy(c->areaHandler);
  DispKit_RegionList_destroy(c->dirty);
  // Discards the queued areas and stops the worker.
  DispKit_RegionQueue_empty(c->hq);
  Wasp_Bitmap_destroy(c->band);
  Unidisp_WaspContext_destroy(c->dc);
  Wasp_Bitmap_destroy(c->scratch1);
  Wasp_Bitmap_destroy(c->scratch2);
  DispKit_Brush_destroy(c->brush);
  Edr_Hittest_destroy(c->hitTester);
  Edr *doc = c->doc;
  if (c->mutexes) {
    Pal_Thread_doMutexLock(&c->pageMutex);
    c->doc = nullptr;
    Pal_Thread_doMutexUnlock(&c->pageMutex);
  }
  if (doc != nullptr)
    Edr_destroy(doc);
  // The worker may be blocked on the lock that this thread holds, so joining it here could wait
  // for ever. The queue item was reserved at creation, so this step does not depend on finding
  // memory now.
  if (c->hq != nullptr && c->finalItem != nullptr) {
    Locking_Queue_Item *item = c->finalItem;
    c->finalItem = nullptr;
    // On success the record belongs to unlockedFinalise and must not be touched again. On failure
    // the queue is joined here after all.
    if (Locking_Callback_post(c->lock, nullptr, c, nullptr, unlockedFinalise, item) == 0)
      return;
    Error_setIgnoreErrOom();
  }
  if (c->finalItem != nullptr)
    Locking_Queue_Item_unreserve(c->finalItem);
  DispKit_RegionQueue_destroy(c->hq);
  destroyMutexes(c);
  Pal_Mem_free(c);
}

} // namespace

int UnidispClientEdr_drawThumbnailModel(Unidisp_WaspContext *dc, Wasp_Screen *screen,
                                        const BoundingBox *area, const BoundingBox *clip,
                                        Gpu_Model *model, const Wasp_Bitmap *thumbnail) {
  if (screen == nullptr || area == nullptr || clip == nullptr || model == nullptr ||
      thumbnail == nullptr)
    return 19;
  return drawThumbnailModel(dc, screen, area, clip, model, thumbnail);
}

// Draws nothing: the placeholder client.
static int renderNothing(void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *, const BoundingBox *,
                         const BoundingBox *, const UnidispChange *, int) {
  return 0;
}

static int createClient(Kelda_Context *engine, UnidispClient *mgr, Edr *document, int embedded,
                 Locking_Callback *lock, int renderMode, int stereo, int dummy,
                 UnidispClient **client) {
  *client = nullptr;
  // Zeroed, and the rest relies on it: fields not set for a mode stay null, and destroy can run on
  // a client that was only partly built.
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
  // Decides the mode for the client's lifetime, from whether the engine has tiling at all.
  int tiled = !dummy && Render_slot(engine)->tiling != nullptr;
  IUnidispDisplayable_defaultInit(&c->displayable, c,
                                  dummy ? renderNothing : tiled ? renderTiling : render, 0);
  if (tiled)
    c->displayable.informWindowExtent = informWindowExtent;
  c->displayable.hitTest = hitTest;
  c->displayable.getCapabilities = getCapabilities;
  IUnidispShowing_defaultInit(&c->showing, &c->base);
  if (tiled)
    c->showing.hide = hide;
  // Tiled clients must pass each move on to their tiles, and stereo ones must pan in even steps;
  // the others use the default extent.
  if (tiled || stereo) {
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
  c->gpu = IUnidispGpu{c, addModelsToList};
  c->transform = Wasp_Transform{0x10000, 0, 0, 0x10000, 0, 0};
  Renderer_initialiseOptions(engine, &c->options);
  c->options.boxQuality = c->options.imageQuality = c->options.pathQuality =
      c->options.textQuality = 15;
  c->renderOnDemand =
      engine->properties != nullptr &&
      Pal_Properties_getInt(engine, engine->properties, "render.on.demand", 0) != 0;
  int direct = !tiled && !dummy;
  // Until the mutexes exist a failure is undone by hand, in each case just with what was made so
  // far.
  if (Pal_Thread_mutexInit(engine, &c->pageMutex) != 0) {
    Pal_Mem_free(c);
    return 1;
  }
  if (Pal_Thread_mutexInit(engine, &c->infoMutex) != 0) {
    Pal_Thread_doMutexDestroy(&c->pageMutex);
    Pal_Mem_free(c);
    return 1;
  }
  if (Pal_Thread_mutexInit(engine, &c->hqMutex) != 0) {
    Pal_Thread_doMutexDestroy(&c->pageMutex);
    Pal_Thread_doMutexDestroy(&c->infoMutex);
    Pal_Mem_free(c);
    return 1;
  }
  c->mutexes = 1;
  int err = 0;
  if (tiled)
    err = Tiling_Item_create(engine, c, tilingRenderHandler, tilingNotifyHandler, &c->view);
  else if (direct)
    err = Locking_Callback_reserve(lock, &c->finalItem);
  if (err != 0) {
    destroyMutexes(c);
    Pal_Mem_free(c);
    return err;
  }
  if (document != nullptr) {
    Edr_createReference(document);
    // The record owns this reference; destroy gives it back.
    c->doc = document;
    if (!dummy)
      err = Edr_Hittest_create(engine, document, UnidispManager_getResolution(mgr),
                               &c->hitTester);
  }
  // From here on the outline layer stands in front of the client's lookup.
  if (err == 0)
    err = UnidispOverlayOutline_initialise(engine, &c->base);
  if (err == 0 && (DispKit_Brush_create(engine, &c->brush) != 0 ||
                   Wasp_Bitmap_createEmpty(&c->scratch1) != 0 ||
                   Wasp_Bitmap_createEmpty(&c->scratch2) != 0 ||
                   (c->dc = Unidisp_WaspContext_create()) == nullptr))
    err = 1;
  // Just direct clients have the worker, its bitmap and its queue.
  if (err == 0 && direct) {
    err = Wasp_Bitmap_createEmpty(&c->band);
    if (err == 0)
      err = DispKit_RegionQueue_create(engine, 100, updateQueueCallback, c, &c->hq);
    if (err == 0)
      DispKit_RegionQueue_setCombineLimit(c->hq, 160000);
  }
  if (err == 0 && (c->dirty = DispKit_RegionList_create(100, 1)) == nullptr)
    err = 1;
  if (err == 0 && !dummy)
    err = DocAreaHandler_create(engine, &c->areaHandler, generateThumbnailCB, c);
  if (err == 0 && !dummy)
    err = UnidispEdrViews_create(engine, mgr, document, &c->base, lock, renderMode, stereo,
                                 &c->views);
  // Resolution and rotation must be in the record before the size is computed at the end.
  updateDisplayInfo(c);
  if (err == 0 && document != nullptr)
    err = registerFns(c, document);
  if (err != 0) {
    // From the hit tester on, failures are gathered in err and undone here in one place. The
    // client is destroyed through its base record, so the layer installed above is included.
    if (c->doc != nullptr)
      deregisterFns(c, c->doc);
    UnidispClient_destroy(&c->base);
    return err;
  }
  if (direct && document != nullptr)
    setPageViewed(c, document, 0, 0);
  readLoadingState(c);
  updateTilingContainerAndIndexViewed(c);
  // Sets the size without a redraw, as the client is not yet on the display. *client is filled in
  // after everything has succeeded.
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
  // The placeholder client follows a document's layout, so it cannot be created without one.
  if (document == nullptr)
    return 8;
  return createClient(engine, manager, document, embedded, lock, renderMode, stereo, 1, client);
}

int UnidispClientEdr_isTiled(UnidispClient *client) {
  // Layers installed later take over the base record; the document record
  // still names the client.
  IUnidispDocument *d = (IUnidispDocument *)UnidispClient_queryInterface(client, iidUnidispDocument);
  // The address of replaceEdr marks a client made here. It must be compared before the cast, since
  // another kind of client may offer the document interface with a different record behind it.
  return d != nullptr && d->replaceEdr == replaceEdr && ((ClientEdr *)d->object)->view != nullptr;
}
