// The pan-zoom document client over a page's reflow view.
#include "libraries/docview/edr_pz_client.h"

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/region/brush.h"
#include "libraries/display/region/region.h"
#include "libraries/docview/doc_view.h"
#include "libraries/docview/hit_test.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/dump/edr_dump.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/renderer.h"

namespace {

// Shows one page's reflow content in a view, zoomed and scrolled vertically. Document callbacks
// queue document boxes in a region list under a mutex and post updateExecute, which turns them
// into client boxes and reports them as changed. render then gives the page's reflow view the
// current scale and scroll offset and draws blocks, backgrounds and decorations. handleUIEvent
// goes the other way, from pixels to document units, for the hit tester. render, pan and
// handleUIEvent hold a document reference while they use the page, and the callbacks are
// deregistered before a document is let go.
enum { InfoUpdateStarted = 5, InfoUpdateFinished = 6 };

struct Pz {
  // Must stay first: the base is initialised with its own address alone, yet query, destroy and
  // the getters at the end cast the object pointer to Pz.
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
  IUnidispOpaqueData opaqueData;
  Kelda_Context *ctx;
  Locking_Callback *post;
  BoundingBox box; // the extent, display coordinates
  // Zoom in 16.16, so 0x10000 is 1; it serves both axes.
  int32_t scale;
  // Pixels, growing as the view moves down the content: subtracted when document boxes become
  // client boxes, added when pointer rows become document rows.
  int32_t scrollOffset;
  // Pixels, with lastY already including the scroll offset; the base for the relative pointer
  // events of kind 36.
  int32_t lastX, lastY;
  Edr_Hittest *hitTester;
  DispKit_Brush *background;
  Pal_Thread_Mutex mutex; // guards doc, section, page, regions and pendingFinish
  int mutexReady;
  Edr *doc;
  int section, page;
  DispKit_RegionList *regions; // document boxes (or the maximal box) owed a repaint
  int pendingFinish; // event 6 is owed after it
  // Kept for the caller and handed back as it is; destroy does not free it.
  void *opaque;
};

// For places that have no caller to return an error to: running out of memory is signalled, other
// errors are dropped.
void swallow(int err) { Error_signalOomIfOom(err); }

UnidispClient *manager(Pz *c) { return c->refMan.manager; }

void sendInfo(Pz *c, int kind) {
  swallow(Edr_Event_dispatchInfoNoWeak(c->ctx, kind, c->doc, 0));
}

// The shown document with a new reference for the caller, or null.
Edr *heldDoc(Pz *c) {
  // The reference is taken inside the mutex because replaceEdr swaps the pointer under it and
  // drops the old reference afterwards; between a bare read and the count the document could
  // vanish.
  Pal_Thread_doMutexLock(&c->mutex);
  Edr *doc = c->doc;
  if (doc != nullptr) Edr_createReference(doc);
  Pal_Thread_doMutexUnlock(&c->mutex);
  return doc;
}

// Whether ref names the shown page.
bool showsPage(Pz *c, const Edr_Display_FrameRef *ref) {
  // All three fields are compared under one lock, so a concurrent changePage cannot pair the old
  // section with the new page. The answer may be out of date once the lock is released.
  Pal_Thread_doMutexLock(&c->mutex);
  bool mine = ref->doc == c->doc && ref->section == c->section && ref->page == c->page;
  Pal_Thread_doMutexUnlock(&c->mutex);
  return mine;
}

// The shown page with a reference on its document, released by releasePage.
int safeGetPage(Pz *c, Edr **doc, Edr_Layout_Page **page) {
  *doc = nullptr;
  *page = nullptr;
  // Document, section and page are copied as one consistent set, and the layout call is made after
  // unlocking so that the mutex is not held across it.
  Pal_Thread_doMutexLock(&c->mutex);
  Edr *d = c->doc;
  int section = c->section, number = c->page;
  if (d != nullptr) Edr_createReference(d);
  Pal_Thread_doMutexUnlock(&c->mutex);
  if (d == nullptr) return Error_MissingArgument;
  // On failure the reference is given back here and both results stay null, so a caller that gets
  // an error has nothing to release.
  int err = Edr_Layout_getPage(page, d, section, number, 0);
  if (err != 0) {
    Edr_destroy(d);
    return err;
  }
  *doc = d;
  return 0;
}

// Accepts null for either. The page goes first, while the document it belongs to is still
// referenced.
void releasePage(Edr *doc, Edr_Layout_Page *page) {
  if (page != nullptr) Edr_Layout_releasePage(page, 0);
  if (doc != nullptr) Edr_destroy(doc);
}

// Null when the page has no base container or no reflow view; render and pan then leave out their
// reflow work.
PartialLayout *reflowView(Edr_Layout_Page *page) {
  Layout_Container *base = Edr_Layout_getPageBase(page);
  return base != nullptr ? base->reflow : nullptr;
}

/* ---- updates ------------------------------------------------------------------------------ */

// A document box of the shown page as a box of the client (display
// coordinates relative to the client, the scroll taken off).
BoundingBox clientBox(Pz *c, const BoundingBox *docBox) {
  // The maximal box already means everything and must not go through the scaling arithmetic.
  if (BoundingBox_isMax(docBox)) return *docBox;
  int resolution = UnidispManager_getResolution(manager(c));
  Wasp_Transform t = {c->scale, 0, 0, c->scale, 0, 0};
  BoundingBox out = {0, 0, 0, 0};
  // Negating y swaps the two edges, so the box stays ordered. With a scroll offset of 100, an
  // upward range of -300 to -200 becomes rows 100 to 200.
  Coord_docBoxToScreenBox(docBox, &t, 0, 0, resolution, &out, 0);
  // Document y grows upwards from the top of the reflowed content.
  return BoundingBox{out.x0, -out.y1 - c->scrollOffset, out.x1, -out.y0 - c->scrollOffset};
}

// Posted by the two repaint callbacks. It drains the whole list, so one run can serve several
// postings, and a later run that finds the list empty just commits.
void updateExecute(void *key, void *) {
  Pz *c = (Pz *)key;
  bool finish = false;
  for (;;) {
    BoundingBox box;
    // Locked for one pop at a time and released before contentChange, so callbacks can go on
    // adding boxes meanwhile.
    Pal_Thread_doMutexLock(&c->mutex);
    int got = DispKit_RegionList_pop(c->regions, &box);
    // Tested on the turn that finds the list empty too. The flag is cleared here but the event
    // waits until after the commit, so listeners hear of the end once the changes have been handed
    // over.
    if (c->pendingFinish) {
      c->pendingFinish = 0;
      finish = true;
    }
    Pal_Thread_doMutexUnlock(&c->mutex);
    if (!got) break;
    BoundingBox area = clientBox(c, &box);
    UnidispClient_contentChange(&c->base, &area, nullptr);
  }
  UnidispManager_commitUpdates(manager(c));
  if (finish) sendInfo(c, InfoUpdateFinished);
}

// A flags word of 1 marks the start of an update: event 5 goes out at once, and event 6 follows
// either from updateExecute through pendingFinish or from the end of this function when nothing
// was queued.
int documentUpdateFn(void *owner, void *, void *kindWord, void *pageRef, void *, void *,
                     void *flags) {
  Pz *c = (Pz *)owner;
  int started = flags != nullptr && *(intptr_t *)flags == 1;
  if (started) sendInfo(c, InfoUpdateStarted);
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)pageRef;
  intptr_t kind = (intptr_t)kindWord;
  Pal_Thread_doMutexLock(&c->mutex);
  // Concerned are updates of exactly the shown page, and updates naming another document while
  // this client stands at section 0, page 0.
  int concerns = ref != nullptr &&
                 ((ref->doc == c->doc && ref->section == c->section && ref->page == c->page) ||
                  (ref->doc != c->doc && c->section == 0 && c->page == 0));
  Pal_Thread_doMutexUnlock(&c->mutex);
  if (concerns && (kind == 0 || kind == 1)) {
    int err = Locking_Callback_post(c->post, c, c, updateExecute, nullptr, nullptr);
    if (err == 0) {
      Pal_Thread_doMutexLock(&c->mutex);
      // The maximal box is queued because the changed part of the page is not worked out here. The
      // finish flag is set under the same lock, so updateExecute sees box and flag together.
      err = DispKit_RegionList_add(c->regions, BoundingBox_getMax());
      if (err == 0 && started) c->pendingFinish = 1;
      Pal_Thread_doMutexUnlock(&c->mutex);
      if (err == 0) return 0;
    }
    swallow(err);
  }
  // Reached when the update does not concern this page, is of another kind, or could not be posted
  // or queued. No run of updateExecute will report its end, so that is done here.
  if (started) sendInfo(c, InfoUpdateFinished);
  return 0;
}

// A moving picture on the shown page drew a new frame: its box is repainted.
int movieFrameUpdateFn(void *owner, Edr_Display_FrameRef *ref, void *object, void *request) {
  Pz *c = (Pz *)owner;
  if (ref == nullptr) return 0;
  if (!showsPage(c, ref)) return 0;
  BoundingBox box;
  // The box comes in document coordinates, as the region list expects; clientBox applies zoom and
  // scroll later, with the values valid at that time.
  int err = UnidispDocView_movieFrameBox(ref, object, &box);
  if (err != 0) return err;
  // The box is in the list before the posting, so updateExecute finds it however soon it runs.
  Pal_Thread_doMutexLock(&c->mutex);
  err = DispKit_RegionList_add(c->regions, &box);
  Pal_Thread_doMutexUnlock(&c->mutex);
  if (err == 0) swallow(Locking_Callback_post(c->post, c, c, updateExecute, nullptr, nullptr));
  swallow(err);
  // A waiting request is answered even if the box could not be queued, and the result of that
  // answer becomes the return value.
  if (request != nullptr)
    return Edr_Display_doUpdateCallback(c->ctx, (const Edr_Display_UpdateRequest *)request,
                                        (void *)(intptr_t)1);
  return 0;
}

// A thumbnail of the shown page was made or is wanted: the application
// hears that it is ready.
int thumbnailUpdateFn(void *owner, void *reference, void *word) {
  Pz *c = (Pz *)owner;
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)reference;
  intptr_t kind = (intptr_t)word;
  if (ref == nullptr || (kind != 0 && kind != 2)) return 0;
  if (!showsPage(c, ref)) return Edr_Display_ThumbnailNotShown;
  Edr_Layout_Page *page = nullptr;
  // The page is fetched merely to prove that it can be had, and is released at once; on an error
  // no thumbnail event is sent.
  int err = Edr_Layout_getPage(&page, ref->doc, ref->section, ref->page, 0);
  if (err != 0) return err;
  Edr_Layout_releasePage(page, 0);
  swallow(Edr_Event_dispatchThumb(ref->doc, c->ctx, ref->section, ref->page, 0));
  return 0;
}

// Owner and functions must match those in deregisterFns, which is called before the document's
// reference is dropped.
int registerFns(Pz *c, Edr *doc) {
  return Edr_Display_registerUpdateFns(doc, c, documentUpdateFn, movieFrameUpdateFn,
                                       thumbnailUpdateFn, nullptr);
}

void deregisterFns(Pz *c, Edr *doc) {
  Edr_Display_deregisterUpdateFns(doc, c, documentUpdateFn, movieFrameUpdateFn,
                                  thumbnailUpdateFn, nullptr);
}

/* ---- drawing ------------------------------------------------------------------------------ */

struct DrawState {
  Kelda_Context *ctx;
  // Zoom followed by the display's turn. The callbacks copy or read it but never change it, since
  // later blocks start from it too.
  Wasp_Transform transform;
  Renderer_Target target;
  Renderer_Options options;
};

int renderBlock(const TabularContent *content, void *data) {
  DrawState *s = (DrawState *)data;
  // Entries of another kind or without a container are skipped with 0, which is no error.
  if (content->kind != 0 || content->container == nullptr) return 0;
  // Partition space (y up, 0 at its top) to the view's (0 at the top of
  // the visible area), then the zoom.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, content->horizontalOffset, -content->y};
  // Order matters: the block is first shifted in document units, then zoomed and turned. The other
  // way round the shift would be taken as already scaled.
  Wasp_Transform_update(&t, &s->transform);
  return DisplayCont_draw(s->ctx, content->container, &t, &s->target, &s->options);
}

// A block background: boxes relative to the top of the visible area.
int renderBackground(Edr_Layout_StaticObject *list, void *data) {
  DrawState *s = (DrawState *)data;
  return Renderer_renderDisplayList(s->ctx, list, BoundingBox_getMax(), &s->transform, &s->target,
                                    &s->options, nullptr);
}

// The page's decorations (focus, selection and search highlights), placed
// as the reflowed content: the scroll offset moves them up.
int renderDecorations(Pz *c, Layout_Container *base, DrawState *s) {
  // The lock covers the drawing as well, because the list is walked there; the unlock below is
  // reached for an empty list and after a drawing error too.
  Edr_Layout_StaticObject *first = Edr_Layout_lockDecorations(base);
  int err = 0;
  if (first != nullptr) {
    // The scroll offset in document units, y up: the content moves up.
    int resolution = UnidispManager_getResolution(manager(c));
    // Pixels per inch times 16.16 zoom, the divisor that turns pixels into 1/65536 inch. At 96 per
    // inch and scale 1, an offset of 48 gives 48 * 65536 / 96 = 32768, half an inch. A divisor of
    // 0 or less gives no shift.
    int64_t per = (int64_t)resolution * c->scale;
    int64_t up = per > 0 ? ((int64_t)c->scrollOffset << 32) / per : 0;
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, (int32_t)up};
    Wasp_Transform_update(&t, &s->transform);
    err = Renderer_renderDisplayList(s->ctx, first, BoundingBox_getMax(), &t, &s->target,
                                     &s->options, nullptr);
  }
  Edr_Layout_unlockDecorations(base);
  return err;
}

int render(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *, const BoundingBox *clip, const UnidispChange *, int) {
  Pz *c = (Pz *)object;
  // Painted before the page is fetched, so the clip area is covered even when there is no page and
  // render returns an error.
  swallow(DispKit_Brush_paint(c->background, Wasp_Screen_getAsBitmap(screen), clip));
  Edr *doc = nullptr;
  Edr_Layout_Page *page = nullptr;
  int err = safeGetPage(c, &doc, &page);
  if (err != 0) return err;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  // An alpha of 0 means the page sets no colour and the brush keeps its fill. Red goes into the
  // low byte: r 0x12, g 0x34, b 0x56 become 0x563412.
  if (base != nullptr && base->background.a != 0)
    DispKit_Brush_setPlaneFill(c->background, (uint32_t)base->background.r |
                                                  (uint32_t)base->background.g << 8 |
                                                  (uint32_t)base->background.b << 16);
  PartialLayout *view = reflowView(page);
  if (view != nullptr) {
    int resolution = UnidispManager_getResolution(manager(c));
    DrawState s = {};
    s.ctx = c->ctx;
    // The screen applies its resolution; the transform carries the zoom.
    s.transform = Wasp_Transform{c->scale, 0, 0, c->scale, 0, 0};
    // Applied after the zoom, so blocks, backgrounds and decorations turn together with the
    // display.
    const Wasp_Transform *rot = Wasp_Rotate_getDisplayTurnTx(screen);
    if (rot != nullptr) Wasp_Transform_update(&s.transform, rot);
    // Height 0: the origin is the client's top-left corner.
    Unidisp_WaspContext dc = {};
    Unidisp_WaspContext_getDc(nullptr, &dc, screen, origin, clip, 0);
    dc.clip = &dc.clipBox;
    // The target points into dc for its clip, so dc has to live until the drawing below is done.
    s.target = Renderer_Target{dc.screen, dc.clip, dc.originX, dc.originY};
    Renderer_initialiseOptions(c->ctx, &s.options);
    s.options.boxQuality = s.options.imageQuality = s.options.pathQuality =
        s.options.textQuality = 15;
    int w = c->box.x1 - c->box.x0, h = c->box.y1 - c->box.y0;
    // Scale: screen pixels per document unit (1/65536 inch) in 16.16, which
    // is the resolution itself; the pan is the scroll offset (y down).
    PartialLayout_setPlacement(view, resolution, w, h, c->scale, c->scrollOffset);
    err = PartialLayout_renderArea(view, renderBlock, renderBackground, &s, &s);
    // Decorations come last so that they lie over the content, and are left out when the content
    // failed.
    if (err == 0 && base != nullptr) err = renderDecorations(c, base, &s);
  }
  releasePage(doc, page);
  return err;
}

/* ---- records --------------------------------------------------------------------------- */

int getExtent(void *object, BoundingBox *area) {
  if (area != nullptr) *area = ((Pz *)object)->box;
  return 0;
}

int move(void *object, const Point *, const BoundingBox *area) {
  Pz *c = (Pz *)object;
  // The box supplies both position and size; the separate point argument is ignored and the origin
  // is taken from the box's top left.
  c->box = *area;
  Point o = {area->x0, area->y0};
  UnidispManager_moveClient(manager(c), &c->base, &o, area);
  return 0;
}

// Vertical only, within what the reflow view allows.
int pan(void *object, int, int dy) {
  Pz *c = (Pz *)object;
  Edr *doc = nullptr;
  Edr_Layout_Page *page = nullptr;
  int err = safeGetPage(c, &doc, &page);
  if (err != 0) return err;
  PartialLayout *view = reflowView(page);
  if (view != nullptr) {
    // A positive dy moves the content down, which means less scroll, hence the sign. restrictPan
    // shortens d in place, and 0 means there is no room left that way.
    int32_t dx = 0, d = -dy, bottom = 0, top = 0;
    PartialLayout_restrictPan(view, &dx, &d, &bottom, &top);
    if (d != 0) {
      // Offset and box move in opposite directions by the same amount: dy = -50, if allowed in
      // full, takes an offset of 100 to 150 and a box of 0 to 320 to -50 to 270. The height does
      // not change.
      c->scrollOffset += d;
      c->box.y0 -= d;
      c->box.y1 -= d;
      UnidispClient_contentChange(&c->base, BoundingBox_getMax(), nullptr);
    }
  }
  releasePage(doc, page);
  return 0;
}

// The vertical factor is ignored, and no repaint is requested here.
void setScale(void *object, int32_t sx, int32_t) { ((Pz *)object)->scale = sx; }

// Reports the present extent in 16.16, so 240 pixels become 15728640; the content's own size plays
// no part.
void getRequiredSize(void *object, int64_t *w, int64_t *h) {
  Pz *c = (Pz *)object;
  if (w != nullptr) *w = (int64_t)(c->box.x1 - c->box.x0) << 16;
  if (h != nullptr) *h = (int64_t)(c->box.y1 - c->box.y0) << 16;
}

int handleUIEvent(void *object, void *event) {
  Pz *c = (Pz *)object;
  const int32_t *words = (const int32_t *)event;
  if (words[0] == UnidispFlow_SetMode) {
    // The reflow view shows every mode as reflow: the document engine is
    // told mode 2 with the given parameter.
    const UnidispFlowEvent *e = (const UnidispFlowEvent *)event;
    Edr *doc = heldDoc(c);
    int err = 0;
    if (doc != nullptr) {
      err = Cde_setFlowMode(c->ctx, doc, 2, (int32_t)e->words[1]);
      swallow(err);
      Edr_destroy(doc);
    }
    // The third word is the address for the outcome, skipped when 0. It receives 2 if the engine
    // refused and 0 otherwise, also when there is no document.
    if (e->words[2] != 0) *(intptr_t *)e->words[2] = err != 0 ? 2 : 0;
    return 1;
  }
  if (words[0] == UnidispFlow_GetMode) return 1;
  if (words[0] == 0x10600 || words[0] == 0x10601) {
    // Debugging aids: the document, or its tree, printed.
    Edr *doc = heldDoc(c);
    if (doc != nullptr) {
      if (words[0] == 0x10600) Edr_dump(doc, 1);
      else Edr_dumpTree(doc, 1, 1, 1, 0);
      Edr_destroy(doc);
    }
  }
  int resolution = UnidispManager_getResolution(manager(c));
  // Pixels per inch in 16.16; the conversions below divide by it. Zero or less would make them
  // meaningless, so the event is reported as unhandled.
  int64_t a = (int64_t)c->scale * resolution;
  if (a <= 0) return 0;
  // The coordinates are rewritten in a copy; the caller's event stays as it was.
  Edr_UIEvent copy = {words[0], words[1], words[2], words[3]};
  int32_t u = words[3] + c->scrollOffset + c->box.y0 - c->box.y1;
  int32_t x = words[2];
  // Kind 36 is relative to the last pointer position; it continues as kind 35 and so passes the
  // range test that follows.
  if (copy.kind == 36) {
    x += c->lastX;
    u += c->lastY;
    copy.kind = 35;
  }
  // Just these kinds have their last two words converted and remembered; for others the words are
  // passed on untouched. At 96 per inch and scale 1, x = 96 becomes 65536, one inch.
  if (copy.kind >= 32 && copy.kind <= 35) {
    c->lastX = x;
    c->lastY = u;
    copy.x = (int32_t)((int64_t)x * 65536 * 65536 / a);
    copy.y = (int32_t)(-(int64_t)u * 65536 * 65536 / a);
  }
  int64_t w = c->box.x1 - c->box.x0, h = c->box.y1 - c->box.y0;
  BoundingBox visible = {0, (int32_t)(-(int64_t)c->scrollOffset * 65536 * 65536 / a),
                         (int32_t)(w * 65536 * 65536 / a),
                         (int32_t)(-((int64_t)c->scrollOffset - h) * 65536 * 65536 / a)};
  // The edges differ by the height, so they are reversed when it is negative; the hit tester gets
  // an ordered box either way.
  if (visible.y0 > visible.y1) {
    int32_t t = visible.y0;
    visible.y0 = visible.y1;
    visible.y1 = t;
  }
  Edr *doc = nullptr;
  Edr_Layout_Page *page = nullptr;
  int err = safeGetPage(c, &doc, &page);
  if (err != 0) {
    swallow(err);
    return 0;
  }
  int result = c->hitTester != nullptr
                   ? Edr_Hittest_handleUIEvent(c->hitTester, page, &copy, &visible)
                   : 0;
  releasePage(doc, page);
  return result;
}

int replaceEdr(void *object, void *document) {
  Pz *c = (Pz *)object;
  // Done before taking the mutex, which the callbacks themselves lock.
  if (c->doc != nullptr)
    deregisterFns(c, c->doc);
  Edr *doc = (Edr *)document;
  Pal_Thread_doMutexLock(&c->mutex);
  Edr *old = c->doc;
  // The new reference is taken before the old one is dropped, so replacing a document by itself
  // does not free it.
  if (doc != nullptr) Edr_createReference(doc);
  c->doc = doc;
  // Zoom and scroll start afresh, but section and page keep their values until changePage is
  // called.
  c->scale = 0x10000;
  c->scrollOffset = 0;
  Pal_Thread_doMutexUnlock(&c->mutex);
  // The hit tester is moved to the new document before the old one loses its reference.
  if (c->hitTester != nullptr) Edr_Hittest_changeDoc(c->hitTester, doc);
  if (old != nullptr) Edr_destroy(old);
  int err = 0;
  if (doc != nullptr) {
    err = registerFns(c, doc);
    if (err == 0) UnidispClient_contentChange(&c->base, BoundingBox_getMax(), nullptr);
  }
  return err;
}

// Returns the pointer without a new reference, unlike heldDoc.
void *getDoc(void *object) { return ((Pz *)object)->doc; }

// Section and page change under one lock, as the callbacks compare them as a pair. The scroll
// offset is kept.
void changePage(void *object, int section, int page, int) {
  Pz *c = (Pz *)object;
  Pal_Thread_doMutexLock(&c->mutex);
  c->section = section;
  c->page = page;
  Pal_Thread_doMutexUnlock(&c->mutex);
  UnidispClient_contentChange(&c->base, BoundingBox_getMax(), nullptr);
}

int getPageNumber(void *object, int *section, int *page, int *pageNumber) {
  Pz *c = (Pz *)object;
  Pal_Thread_doMutexLock(&c->mutex);
  int s = c->section, p = c->page;
  Edr *doc = c->doc;
  Pal_Thread_doMutexUnlock(&c->mutex);
  // Written even if the page number turns out to be unavailable. The result is 1 for success and 0
  // for failure, not an error code.
  if (section != nullptr) *section = s;
  if (page != nullptr) *page = p;
  if (pageNumber == nullptr) return 1;
  if (doc == nullptr) return 0;
  int32_t index = 0;
  Edr_readLockDocument(doc);
  int err = Edr_Layout_getDocumentPageNumber(&index, doc, s, p);
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    swallow(err);
    return 0;
  }
  *pageNumber = index;
  return 1;
}

// Fillers for the entries of the document interface that need no action in this client.
void nothing(void *) {}
void nothingFlag(void *, int) {}
int reflowOn(void *) { return 1; }
void nothingConfig(void *, void *) {}
void nothingHandler(void *, void *, void *) {}

void opaqueStore(void *object, void *data) { ((Pz *)object)->opaque = data; }
void *opaqueRetrieve(void *object) { return ((Pz *)object)->opaque; }

// The interfaces are members of the client itself, so a returned pointer lasts as long as the
// client; an unsupported interface gives null.
void *query(void *object, UnidispIid iid) {
  Pz *c = (Pz *)object;
  if (iid == iidUnidispRefMan) return &c->refMan;
  if (iid == iidUnidispChangeMan) return &c->changeMan;
  if (iid == iidUnidispDisplayable) return &c->displayable;
  if (iid == iidUnidispShowing) return &c->showing;
  if (iid == iidUnidispExtent) return &c->extent;
  if (iid == iidUnidispChangeable) return &c->changeable;
  if (iid == iidUnidispScaling) return &c->scaling;
  if (iid == iidUnidispEvent) return &c->event;
  if (iid == iidUnidispDocument) return &c->document;
  if (iid == iidUnidispOpaqueData) return &c->opaqueData;
  return nullptr;
}

// Also clears up after a create that stopped half way, when members not yet made are still null
// from the zeroed allocation.
void destroy(void *object) {
  Pz *c = (Pz *)object;
  if (c->doc != nullptr) {
    deregisterFns(c, c->doc);
    Edr_destroy(c->doc);
  }
  // Drops postings keyed by this client, so updateExecute cannot run on freed memory.
  if (c->post != nullptr) Locking_Callback_clear(c->post, c);
  DispKit_RegionList_destroy(c->regions);
  Edr_Hittest_destroy(c->hitTester);
  DispKit_Brush_destroy(c->background);
  if (c->mutexReady) Pal_Thread_doMutexDestroy(&c->mutex);
  Pal_Mem_free(c);
}

} // namespace

int UnidispClientEdrPz_create(Kelda_Context *ctx, UnidispClient *mgr, Edr *doc, int,
                              Locking_Callback *post, UnidispClient **out) {
  *out = nullptr;
  Pz *c = (Pz *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  UnidispClient_initialise(&c->base, query, destroy);
  IUnidispRefMan_initialise(&c->refMan, mgr);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  IUnidispDisplayable_defaultInit(&c->displayable, c, render, 0);
  IUnidispShowing_defaultInit(&c->showing, &c->base);
  // Replaces the default so that the extent reported is box, which move and pan maintain.
  c->showing.getExtent = getExtent;
  c->showing.object = c;
  IUnidispChangeable_defaultInit(&c->changeable, &c->base);
  c->extent = IUnidispExtent{c, move, pan};
  c->scaling = IUnidispScaling{c, setScale, getRequiredSize};
  c->event = IUnidispEvent{c, handleUIEvent};
  c->document = IUnidispDocument{c,          replaceEdr,  getDoc,       changePage,
                                 getPageNumber, nothing,   nothingFlag,  reflowOn,
                                 nothingFlag, nothingConfig, nothingFlag, nothingHandler};
  c->opaqueData = IUnidispOpaqueData{c, opaqueStore, opaqueRetrieve};
  c->ctx = ctx;
  c->post = post;
  c->box = BoundingBox{0, 0, 240, 320};
  c->scale = 0x10000;
  // Until the mutex exists a plain free is enough; after this, failures go through destroy.
  int err = Pal_Thread_mutexInit(ctx, &c->mutex);
  if (err != 0) {
    Pal_Mem_free(c);
    return err;
  }
  c->mutexReady = 1;
  err = DispKit_Brush_create(ctx, &c->background);
  if (err == 0) {
    DispKit_Brush_setPlaneFill(c->background, 0xFFFFFF);
    int resolution = mgr != nullptr ? UnidispManager_getResolution(mgr) : 96;
    err = Edr_Hittest_create(ctx, doc, resolution, &c->hitTester);
  }
  if (err == 0) {
    c->regions = DispKit_RegionList_create(100, 1);
    if (c->regions == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0 && doc != nullptr) {
    // Counted before it is stored, because destroy gives up a reference whenever doc is set.
    Edr_createReference(doc);
    c->doc = doc;
    // A refusal does not stop the creation; the client goes on with whatever layout the document
    // has.
    swallow(Cde_setFlowMode(ctx, doc, 2, 0xA0000));
    err = registerFns(c, doc);
  }
  if (err != 0) {
    destroy(c);
    return err;
  }
  *out = &c->base;
  return 0;
}

int32_t UnidispClientEdrPz_getScrollOffset(UnidispClient *client) {
  return client != nullptr ? ((Pz *)client->object)->scrollOffset : 0;
}

void UnidispClientEdrPz_getLastPointer(UnidispClient *client, int32_t *x, int32_t *y) {
  Pz *c = client != nullptr ? (Pz *)client->object : nullptr;
  if (x != nullptr) *x = c != nullptr ? c->lastX : 0;
  if (y != nullptr) *y = c != nullptr ? c->lastY : 0;
}
