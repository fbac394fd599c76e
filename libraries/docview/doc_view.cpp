// The document view: its document client, rulers, pan limits, zoom steps
// and point conversions.
#include "libraries/docview/doc_view.h"
#include "libraries/edr/edr_hooks.h"

#include "libraries/display/client.h"
#include "libraries/display/default_layer.h"
#include "libraries/display/display.h"
#include "libraries/display/simple_clients.h"
#include "libraries/docview/common_dispman.h"
#include "libraries/docview/edr_flow_client.h"
#include "libraries/docview/edr_ruler.h"
#include "libraries/docview/hit_test.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/layout/page_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/docview/docview_item.h"

namespace {

const uint32_t OutlineColour = 0xff808080;
const uint32_t RulerBackground = 0xffc9c0b0, RulerLine = 0xff606040, RulerText = 0xff404040;

// For steps whose failure has no caller to go to: the error is handed to Error_signalOomIfOom and
// then dropped, and the view carries on.
void swallow(int err) { Error_signalOomIfOom(err); }

// Holds the lock for a scope, so that an early return gives it back too. It keeps its own copy of
// the lock pointer and does not look at the view again when it ends.
struct Guard {
  Locking_Base *lock;
  explicit Guard(Locking_Base *l) : lock(l) { Locking_Base_lock(lock); }
  ~Guard() { Locking_Base_unlock(lock); }
};

// True for a box with some width and height. The all-zero box fails the test, which is how a view
// with no requested pan limits is told from one with limits.
bool valid(const BoundingBox &b) { return b.x0 < b.x1 && b.y0 < b.y1; }

// Asks a client for one of its interfaces. A null client gives null, so callers test the one
// result and thereby cover a closed view, a ruler not made yet and a client without the interface.
template <typename T> T *rec(UnidispClient *c, UnidispIid iid) {
  return c != nullptr ? (T *)UnidispClient_queryInterface(c, iid) : nullptr;
}

void commit(UnidispDocView *v) { UnidispManager_commitUpdates(v->owner->manager); }

// Brings the shown rulers in line with the client's zoom and place. To be called after whatever
// moves, zooms or replaces the client, since the rulers hold copies of these values.
void positionRulers(UnidispDocView *v) {
  if (v->client == nullptr) return;
  BoundingBox e = {0, 0, 0, 0};
  UnidispClient_getExtent(v->client, &e);
  int32_t z = UnidispClient_getZoomScale(v->client);
  struct Row {
    UnidispClient *ruler;
    // The offset is measured from the ruler's own start, and a strip starts RulerWidth in from the
    // display's corner (rulerArea). With the document's top at y 100 the vertical ruler gets 100 -
    // RulerWidth.
    int shown;
    int offset;
  } rows[2] = {{v->verticalRuler, v->verticalShown, e.y0 - UnidispDocView_RulerWidth},
               {v->horizontalRuler, v->horizontalShown, e.x0 - UnidispDocView_RulerWidth}};
  for (const Row &r : rows) {
    if (!r.shown || r.ruler == nullptr) continue;
    IUnidispScaling *s = rec<IUnidispScaling>(r.ruler, iidUnidispScaling);
    if (s != nullptr) IUnidispScaling_setScale(s, z, z);
    IUnidispRuler *ru = rec<IUnidispRuler>(r.ruler, iidUnidispRuler);
    if (ru != nullptr) IUnidispRuler_setDocOffset(ru, r.offset);
  }
}

// Applies the requested limits to the client, less the strips the shown
// rulers take; the lock is held.
void updatePanLimits(UnidispDocView *v) {
  Locking_Base_assertHeld(v->lock, 1);
  if (v->client == nullptr) return;
  // Starts from the request, not from the limits last applied. Rulers may come and go many times,
  // and taking the strip off an already reduced box would shrink it further at each change.
  BoundingBox b = v->requested;
  // An item gets the request whole. The effective box is not kept in this mode; getPagePanLimits
  // asks the item instead.
  if (v->item != nullptr) {
    DocViewItem_setPanLimits(v->item, &b);
    return;
  }
  // An empty request is passed on unchanged. The vertical ruler covers the left edge and the
  // horizontal one the top: a request of {0, 0, 800, 600} with the vertical ruler alone shown
  // becomes {RulerWidth, 0, 800, 600}.
  if (valid(b)) {
    if (v->verticalShown) b.x0 += UnidispDocView_RulerWidth;
    if (v->horizontalShown) b.y0 += UnidispDocView_RulerWidth;
  }
  UnidispClient_setPanLimits(v->client, &b);
  v->effective = b;
}

// Stops the deferred updates while the view moves. The flag makes repeated calls count once, so a
// single resumeHq undoes a whole run of suspending pans.
void suspendHq(UnidispDocView *v) {
  Locking_Base_assertHeld(v->lock, 1);
  if (v->hqSuspended) return;
  if (v->item != nullptr) DocViewItem_hqSuspend(v->item, 1);
  IUnidispDeferredUpdate *d = rec<IUnidispDeferredUpdate>(v->client, iidUnidispDeferredUpdate);
  if (d != nullptr) IUnidispDeferredUpdate_suspend(d);
  v->hqSuspended = 1;
}

void resumeHq(UnidispDocView *v) {
  Locking_Base_assertHeld(v->lock, 1);
  if (!v->hqSuspended) return;
  if (v->item != nullptr) DocViewItem_hqSuspend(v->item, 0);
  IUnidispDeferredUpdate *d = rec<IUnidispDeferredUpdate>(v->client, iidUnidispDeferredUpdate);
  if (d != nullptr) IUnidispDeferredUpdate_resume(d);
  v->hqSuspended = 0;
}

// Does nothing unless the facade has useHqCacheZoom set, so setZoom can call it without asking
// first.
void setCacheZooming(UnidispDocView *v, int flag) {
  if (!v->owner->useHqCacheZoom) return;
  IUnidispDocument *d = rec<IUnidispDocument>(v->client, iidUnidispDocument);
  if (d != nullptr) IUnidispDocument_setCacheZooming(d, flag);
}

// The flow client over doc, shown nowhere yet; lock held.
int createFlowClient(UnidispDocView *v, Edr *doc) {
  // Both callers arrive with no client in the view: a new record, or one whose client was just
  // destroyed.
  Locking_Base_assertHeld(v->lock, 1);
  CommonDispman *f = v->owner;
  UnidispClient *client = nullptr;
  int err = UnidispClientEdrFlow_create(f->context, f->manager, doc,
                                        Locking_Base_getCallback(v->lock), f->redrawMode, 1, 0,
                                        &client);
  if (err != 0) return err;
  IUnidispOverlayOutline *o = rec<IUnidispOverlayOutline>(client, iidUnidispOverlayOutline);
  if (o != nullptr) {
    IUnidispOverlayOutline_setColour(o, OutlineColour);
    IUnidispOverlayOutline_enable(o, 1);
  }
  // Set on success alone, so that after a failure the view counts as closed. A new client starts
  // with its updates running, hence the flag is cleared whatever the last client's state was.
  v->client = client;
  v->hqSuspended = 0;
  return 0;
}

// Managed mode: the item manager's item for doc and its client; lock held.
int createItem(UnidispDocView *v, Edr *doc) {
  CommonDispman *f = v->owner;
  int err = DocViewItemManager_createItem(f->itemManager, doc, f->redrawMode, 0, &v->item);
  if (err != 0) return err;
  // The client belongs to the item. In this mode it is not destroyed on its own; destroyItem drops
  // both pointers together.
  v->client = DocViewItem_getUnidispClient(v->item);
  v->hqSuspended = 0;
  return 0;
}

void destroyItem(UnidispDocView *v) {
  if (v->item == nullptr) return;
  DocViewItemManager_destroyItem(v->owner->itemManager, v->item);
  v->item = nullptr;
  v->client = nullptr;
}

// Shows the client at z 0 at the top-left corner, sized to its document.
int showClient(UnidispDocView *v) {
  // The required size is 16.16 pixels and the fraction is cut off: 0x3200000 gives a width of 800.
  // Without the scaling interface the size stays 0 by 0.
  int64_t w = 0, h = 0;
  IUnidispScaling *s = rec<IUnidispScaling>(v->client, iidUnidispScaling);
  if (s != nullptr) IUnidispScaling_getRequiredSize(s, &w, &h);
  Point origin = {0, 0};
  BoundingBox area = {0, 0, (int32_t)(w >> 16), (int32_t)(h >> 16)};
  int err = UnidispClient_showWithExtent(v->client, 4, nullptr, 0, &origin, &area);
  if (err == 0) UnidispClient_Extent_move(v->client, &area);
  return err;
}

// Gives both rulers the document they measure, or null to make them let go of it before its client
// is destroyed. Rulers that were not created are passed over, so this also works on a half-made
// view.
int setRulersEdr(UnidispDocView *v, Edr *doc) {
  UnidispClient *rulers[2] = {v->horizontalRuler, v->verticalRuler};
  for (UnidispClient *r : rulers) {
    IUnidispRuler *ru = rec<IUnidispRuler>(r, iidUnidispRuler);
    if (ru != nullptr) IUnidispRuler_setDocument(ru, doc);
  }
  positionRulers(v);
  return 0;
}

void hideIfShown(UnidispClient *c) { swallow(UnidispClient_hide(c)); }

// Takes the rulers and their corner down. The shown flags decide what is hidden first, and they
// are cleared before the clients go.
void destroyRulers(UnidispDocView *v) {
  UnidispClient **all[4] = {&v->verticalRuler, &v->horizontalRuler, &v->outerCorner, &v->innerCorner};
  if (v->verticalShown) hideIfShown(v->verticalRuler);
  if (v->horizontalShown) hideIfShown(v->horizontalRuler);
  // The two corner boxes are on screen as long as at least one ruler is; rulerStateChange keeps
  // the same rule.
  if (v->verticalShown || v->horizontalShown) {
    hideIfShown(v->outerCorner);
    hideIfShown(v->innerCorner);
  }
  v->verticalShown = v->horizontalShown = 0;
  // The list holds the addresses of the fields, so that each field is null once its client is
  // destroyed.
  for (UnidispClient **c : all) {
    UnidispClient_destroy(*c);
    *c = nullptr;
  }
}

void destroyClient(UnidispDocView *v) {
  if (v->client == nullptr) return;
  hideIfShown(v->client);
  UnidispClient_destroy(v->client);
  v->client = nullptr;
}

// The strip a shown ruler takes along the display's top or left edge.
BoundingBox rulerArea(bool vertical, int32_t width, int32_t height) {
  // Both strips leave the square of RulerWidth in the top-left corner free for the corner boxes.
  // On an 800 by 600 display the vertical strip is {0, RulerWidth, RulerWidth, 600} and the
  // horizontal one {RulerWidth, 0, 800, RulerWidth}.
  return vertical ? BoundingBox{0, UnidispDocView_RulerWidth, UnidispDocView_RulerWidth, height}
                  : BoundingBox{UnidispDocView_RulerWidth, 0, width, UnidispDocView_RulerWidth};
}

// The display was attached again (a turn or a new screen): shown rulers run
// the length of its new edges, and the whole area is drawn again.
int displayResized(void *data, Observe_Subject *, void *, void *) {
  // Runs as the observer that UnidispDocView_create adds in own mode, with the view as its data.
  // The size comes from the manager's display area, not from the facade's W and H.
  UnidispDocView *v = (UnidispDocView *)data;
  BoundingBox d = {0, 0, 0, 0};
  UnidispManager_getDisplayArea(v->owner->manager, &d);
  struct Strip {
    UnidispClient *ruler;
    int shown;
    bool vertical;
  } strips[2] = {{v->verticalRuler, v->verticalShown, true},
                 {v->horizontalRuler, v->horizontalShown, false}};
  for (const Strip &s : strips) {
    if (!s.shown || s.ruler == nullptr) continue;
    BoundingBox area = rulerArea(s.vertical, d.x1 - d.x0, d.y1 - d.y0);
    Point origin = {area.x0, area.y0};
    swallow(UnidispClient_Extent_moveWithOrigin(s.ruler, &origin, &area));
  }
  UnidispManager_updateDisplayArea(v->owner->manager, &d);
  commit(v);
  return 0;
}

// Makes the two rulers and the two corner boxes without showing them; they appear when a ruler
// reports state 2 to rulerStateChange. The first error skips the remaining steps, and the caller
// tears down what exists.
int createRulers(UnidispDocView *v, Edr *doc) {
  CommonDispman *f = v->owner;
  Locking_Callback *cb = Locking_Base_getCallback(v->lock);
  int err = UnidispClientEdrRuler_create(f->context, f->manager, &v->verticalRuler, cb, 0,
                                         UnidispDocView_rulerStateChange, v, RulerBackground,
                                         RulerLine, RulerText, f->opaqueCache);
  if (err == 0)
    err = UnidispClientEdrRuler_create(f->context, f->manager, &v->horizontalRuler, cb, 1,
                                       UnidispDocView_rulerStateChange, v, RulerBackground,
                                       RulerLine, RulerText, f->opaqueCache);
  if (err == 0)
    err = UnidispClientBox_create(f->context, f->manager, 20, 20, RulerLine, f->opaqueCache,
                                  &v->outerCorner);
  if (err == 0)
    err = UnidispClientBox_create(f->context, f->manager, 19, 19, RulerBackground, f->opaqueCache,
                                  &v->innerCorner);
  if (err == 0) err = setRulersEdr(v, doc);
  return err;
}

// The box given (the object's own box when that is empty or unbounded),
// moved to page coordinates where the object is drawn.
int getDocRelativeBoxCB(Edr_Layout_StaticObject *object, Point offset, void *data) {
  // The box is both input and output: what the caller puts there is replaced by the moved box.
  BoundingBox *box = (BoundingBox *)data;
  BoundingBox b = *box;
  // An edge beyond about a quarter of the 32-bit range counts as unbounded, which covers the
  // largest boxes as well as inverted ones.
  if (b.x0 >= b.x1 || b.y0 >= b.y1 || b.x0 < -0x1FFFFFFF || b.y0 < -0x1FFFFFFF ||
      b.x1 > 0x1FFFFFFE || b.y1 > 0x1FFFFFFE)
    b = object->box;
  // Added in 64 bits and clamped, so that a far object ends at the edge of the range instead of
  // wrapping round. In inches, a left edge of 1 with an offset of 2 and an object dx of 0.5 gives
  // 3.5, or 0x38000.
  int64_t dx = (int64_t)offset.x + object->dx, dy = (int64_t)offset.y + object->dy;
  auto clamp = [](int64_t v) {
    return (int32_t)(v < -0x7FFFFFFF ? -0x7FFFFFFF : v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
  };
  *box = BoundingBox{clamp(b.x0 + dx), clamp(b.y0 + dy), clamp(b.x1 + dx), clamp(b.y1 + dy)};
  return 0;
}

} // namespace

// Builds the view in an order that its parts depend on: the client, its place on screen, the
// rulers that measure it, then the observer that resizes them. With an item manager the item
// stands in for the whole chain. The caller's pointer stays null until everything has succeeded.
int UnidispDocView_create(CommonDispman *f, Edr *doc, UnidispDocView **out) {
  if (out == nullptr) return UnidispDocView_Error_NullView;
  *out = nullptr;
  if (f == nullptr) return UnidispDocView_Error_NullView;
  // Zeroed memory matters: destroy reads the null pointers and zero flags to tell which parts a
  // failed creation got to.
  UnidispDocView *v = (UnidispDocView *)Pal_Mem_calloc(1, sizeof *v);
  if (v == nullptr) return Error_OutOfMemory;
  v->ops = UnidispDocView_Ops{
      .destroy = UnidispDocView_destroy,
      .close = UnidispDocView_close,
      .reopen = UnidispDocView_reopen,
      .setScrollPosition = UnidispDocView_setScrollPosition,
      .getScrollPosition = UnidispDocView_getScrollPosition,
      .pan = UnidispDocView_pan,
      .panWithHqOnLimit = UnidispDocView_panWithHqOnLimit,
      .getPageBoundingBox = UnidispDocView_getPageBoundingBox,
      .setZoom = UnidispDocView_setZoom,
      .getZoom = UnidispDocView_getZoom,
      .getZoomLimits = UnidispDocView_getZoomLimits,
      .setPanLimits = UnidispDocView_setPanLimits,
      .getPanLimits = UnidispDocView_getPanLimits,
      .getPagePanLimits = UnidispDocView_getPagePanLimits,
      .getScreenOffset = UnidispDocView_getScreenOffset,
      .convertPointDocToScreen = UnidispDocView_convertPointDocToScreen,
      .convertPointScreenToDoc = UnidispDocView_convertPointScreenToDoc,
      .getDocAndPage = UnidispDocView_getDocAndPage,
      .getViewDocPageAndSection = UnidispDocView_getViewDocPageAndSection,
      .changePageViewed = UnidispDocView_changePageViewed,
      .clearHqUpdates = UnidispDocView_clearHqUpdates,
      .setFlowMode = UnidispDocView_setFlowMode,
      .getFlowMode = UnidispDocView_getFlowMode,
      .setFontSize = UnidispDocView_setFontSize,
      .getFontSize = UnidispDocView_getFontSize,
      .adjustMargins = UnidispDocView_adjustMargins,
      .setMargins = UnidispDocView_setMargins,
      .getViewPanOffset = UnidispDocView_getViewPanOffset,
      .getSelection = UnidispDocView_getSelection,
      .setInsertionPoint = UnidispDocView_setInsertionPoint,
      .pasteClip = UnidispDocView_pasteClip,
      .getSelectionLimits = UnidispDocView_getSelectionLimits,
      .finishPan = UnidispDocView_finishPan,
  };
  v->owner = f;
  v->lock = f->lock;
  int err;
  {
    // The scope ends before the error path below, because UnidispDocView_destroy takes the lock
    // itself.
    Guard g(v->lock);
    if (f->itemManager != nullptr) {
      err = createItem(v, doc);
    } else {
      err = createFlowClient(v, doc);
      if (err == 0) err = showClient(v);
      if (err == 0) err = createRulers(v, doc);
      if (err == 0) {
        v->resizeObserver = Observe_Observer{displayResized, v};
        err = UnidispObservable_addObserver(f->manager, &v->resizeObserver, nullptr);
        // Remembers whether the observer really was added, so that destroy removes it just in that
        // case.
        v->observing = err == 0;
      }
    }
  }
  if (err != 0) {
    UnidispDocView_destroy(v);
    return err;
  }
  *out = v;
  return 0;
}

// Also the way back from a failed creation, so it copes with a view that has some of its parts.
// The facade must still exist, since its manager and lock are used here.
void UnidispDocView_destroy(UnidispDocView *v) {
  if (v == nullptr) return;
  {
    Guard g(v->lock);
    // Goes first, so that a change of the display cannot call displayResized on rulers that are
    // being destroyed.
    if (v->observing) UnidispObservable_removeObserver(v->owner->manager, &v->resizeObserver);
    if (v->item != nullptr) {
      destroyItem(v);
    } else {
      setRulersEdr(v, nullptr);
      destroyRulers(v);
      destroyClient(v);
    }
  }
  Pal_Mem_free(v);
}

// Drops the document but keeps the view: the record, the rulers and the requested pan limits
// remain for a reopen. Until then the null client makes the other calls do nothing or answer
// defaults.
void UnidispDocView_close(UnidispDocView *v) {
  if (v == nullptr) return;
  Guard g(v->lock);
  if (v->client == nullptr) return;
  if (v->item != nullptr) {
    destroyItem(v);
    return;
  }
  // The rulers let go of the document before the client that shows it goes away.
  swallow(setRulersEdr(v, nullptr));
  destroyClient(v);
}

int UnidispDocView_reopen(UnidispDocView *v, Edr *doc) {
  if (v == nullptr) return UnidispDocView_Error_NullView;
  Guard g(v->lock);
  // The mode is read from the facade, not from the view's item, because a closed view has no item
  // in either mode.
  if (v->owner->itemManager != nullptr) {
    destroyItem(v);
    int err = createItem(v, doc);
    // The limits asked for under the last document are still in the record and apply to the new
    // one as well.
    if (err == 0) updatePanLimits(v);
    return err;
  }
  // Does nothing after a close. If the new client cannot be made, the view is left as a closed one
  // and may be reopened again.
  destroyClient(v);
  int err = createFlowClient(v, doc);
  if (err != 0) return err;
  err = showClient(v);
  if (err == 0) {
    updatePanLimits(v);
    err = setRulersEdr(v, doc);
  }
  commit(v);
  return err;
}

// The position is in 16.16 inches with y up, while the client pans by a distance in pixels with y
// down. The target is therefore divided by the inches per pixel, y is negated, and the present
// corner is subtracted.
void UnidispDocView_setScrollPosition(UnidispDocView *v, int32_t x, int32_t y) {
  Guard g(v->lock);
  if (v->client == nullptr) return;
  BoundingBox e = {0, 0, 0, 0};
  UnidispClient_getExtent(v->client, &e);
  int32_t s = v->owner->inverseResolution;
  if (s == 0) return;
  // With 682 units to a pixel and the extent's corner at (0, 0), a position of (0, 6820) pans by
  // (0, -10): the document's top goes 10 pixels above the display's edge. The division drops
  // fractions of a pixel.
  swallow(UnidispClient_pan(v->client, x / s - e.x0, (-y) / s - e.y0));
  positionRulers(v);
}

void UnidispDocView_getScrollPosition(UnidispDocView *v, int32_t *x, int32_t *y) {
  int32_t sx = 0, sy = 0;
  {
    Guard g(v->lock);
    if (v->client != nullptr) {
      BoundingBox e = {0, 0, 0, 0};
      UnidispClient_getExtent(v->client, &e);
      int32_t s = v->owner->inverseResolution;
      // The reverse of setScrollPosition: a top edge at -10 pixels with 682 units to a pixel reads
      // as y 6820. A closed view reads as 0, 0.
      sx = s * e.x0;
      sy = s * -e.y0;
    }
  }
  if (x != nullptr) *x = sx;
  if (y != nullptr) *y = sy;
}

// Moves the view by (dx, dy) pixels; kind tells the place of this step in a gesture. A step of
// kind 2 suspends the deferred updates, kind 3 lets them run again, and other kinds leave them as
// they are.
void UnidispDocView_pan(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly) {
  Guard g(v->lock);
  if (v->client == nullptr) return;
  // Kinds 9 and 10 are animated by the item. Without an item they fall through and pan at once.
  if ((kind == 9 || kind == 10) && v->item != nullptr) {
    DocViewItem_animatePan(v->item, dx, dy, arg, kind);
    commit(v);
    return;
  }
  if (kind == 2) suspendHq(v);
  // The client has been moved already and the item just has to take over its extent; panning here
  // would move it twice.
  if (extentOnly) {
    if (v->item != nullptr) DocViewItem_updateExtentFromClient(v->item);
  } else {
    swallow(UnidispClient_pan(v->client, dx, dy));
  }
  // Resumed after the move, so that the updates start from the final place and not from the one
  // being left.
  if (kind == 3) resumeHq(v);
  positionRulers(v);
  commit(v);
}

void UnidispDocView_finishPan(UnidispDocView *v) {
  Guard g(v->lock);
  if (v->item != nullptr) DocViewItem_finishPan(v->item);
}

// Pans with the updates suspended, and lets them run again as soon as a pan no longer moves
// anything. While the view still moves they stay suspended, and a later call has to resume them.
void UnidispDocView_panWithHqOnLimit(UnidispDocView *v, int dx, int dy) {
  Guard g(v->lock);
  if (v->client == nullptr) return;
  BoundingBox before = {0, 0, 0, 0}, after = {0, 0, 0, 0};
  UnidispClient_getExtent(v->client, &before);
  suspendHq(v);
  swallow(UnidispClient_pan(v->client, dx, dy));
  positionRulers(v);
  UnidispClient_getExtent(v->client, &after);
  // The same extent before and after means the pan had no effect, as when the view already stands
  // at its limit.
  if (BoundingBox_eq(&before, &after)) resumeHq(v);
  commit(v);
}

void UnidispDocView_getPageBoundingBox(UnidispDocView *v, BoundingBox *box) {
  if (box == nullptr) return;
  *box = BoundingBox{0, 0, 0, 0};
  Guard g(v->lock);
  if (v->client != nullptr) UnidispClient_getExtent(v->client, box);
}

// Sets the scale about the point (ox, oy), with kind telling the stage of a zoom gesture. Kind 11
// suspends the updates and turns cache zooming on, 12 turns it off and resumes, 19 resumes without
// touching the cache. Kinds 20 and 21 switch the cache on or off and leave the scale alone.
void UnidispDocView_setZoom(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind,
                            int keepSuspended, int notify) {
  Guard g(v->lock);
  if (v->client == nullptr) return;
  CommonDispman *f = v->owner;
  if (kind == 20) {
    // Cache zooming is turned on just while the application is visible. Turning it off has no such
    // test, so a gesture that ends after the screen was covered still clears it.
    if (f->visible) setCacheZooming(v, 1);
    return;
  }
  if (kind == 21) {
    setCacheZooming(v, 0);
    return;
  }
  if (kind == 11) {
    suspendHq(v);
    if (f->visible) setCacheZooming(v, 1);
  }
  // The origin comes before the scale, because the change of scale is made about it.
  UnidispClient_setZoomOrig(v->client, ox, oy);
  int err = UnidispClient_setZoomScale(v->client, zoom, zoom);
  // The events go out after a successful change and with the lock still held. A failed zoom still
  // reaches the kind 12 and 19 handling below; otherwise the updates would stay suspended.
  if (err == 0) {
    positionRulers(v);
    commit(v);
    if (notify) {
      swallow(Edr_Event_dispatchInfoActual(f->context, 37, nullptr, 0));
      swallow(Edr_Event_dispatchInfoActual(f->context, 48, nullptr, 0));
    }
  }
  swallow(err);
  if (kind == 12 || kind == 19) {
    if (kind == 12) setCacheZooming(v, 0);
    if (!keepSuspended) resumeHq(v);
  }
}

int32_t UnidispDocView_getZoom(UnidispDocView *v) {
  Guard g(v->lock);
  return v->client != nullptr ? UnidispClient_getZoomScale(v->client) : 0x1000;
}

// A fixed range that does not depend on the view, so a closed one answers the same.
void UnidispDocView_getZoomLimits(UnidispDocView *, int32_t *min, int32_t *max) {
  if (min != nullptr) *min = 1;
  if (max != nullptr) *max = 0x1000000;
}

void UnidispDocView_setPanLimits(UnidispDocView *v, const BoundingBox *box) {
  Guard g(v->lock);
  if (v->client == nullptr) return;
  // A null or empty box clears the limits. The request is stored as given, before the rulers'
  // strips are taken off, because updatePanLimits works them out again from it.
  if (box != nullptr && valid(*box)) v->requested = *box;
  else v->requested = BoundingBox{0, 0, 0, 0};
  updatePanLimits(v);
}

// Answers the limits as requested, or the view's whole size when there are none. The rulers' share
// shows up in getPagePanLimits instead.
void UnidispDocView_getPanLimits(UnidispDocView *v, BoundingBox *box) {
  if (box == nullptr) return;
  *box = BoundingBox{0, 0, v->owner->W, v->owner->H};
  Guard g(v->lock);
  if (v->client != nullptr && valid(v->requested)) *box = v->requested;
}

void UnidispDocView_getPagePanLimits(UnidispDocView *v, BoundingBox *box) {
  if (box == nullptr) return;
  *box = BoundingBox{0, 0, v->owner->W, v->owner->H};
  Guard g(v->lock);
  if (v->client == nullptr) return;
  if (v->item != nullptr) DocViewItem_getPagePanLimits(v->item, box);
  else if (valid(v->effective)) *box = v->effective;
}

// The document point that lies under the screen's origin, in 16.16 inches; a closed view gives 0,
// 0.
int UnidispDocView_getScreenOffset(UnidispDocView *v, Point *point) {
  if (point == nullptr) return UnidispDocView_Error_NullView;
  *point = Point{0, 0};
  Guard g(v->lock);
  if (v->client == nullptr) return 0;
  Wasp_Transform t;
  CommonDispman_Unidisp_docTransform(v->owner, v->client, &t);
  Point zero = {0, 0};
  CommonDispman_screenToDoc(&t, &zero, point);
  return 0;
}

int UnidispDocView_convertPointDocToScreen(UnidispDocView *v, Edr *, const Point *docPoint,
                                           Point *screenPoint) {
  if (docPoint == nullptr || screenPoint == nullptr) return UnidispDocView_Error_NullView;
  Point in = *docPoint; // the output may be the input
  *screenPoint = Point{0, 0};
  Guard g(v->lock);
  if (v->client == nullptr) return 0;
  Wasp_Transform t;
  CommonDispman_Unidisp_docTransform(v->owner, v->client, &t);
  Point p;
  CommonDispman_docToScreen(&t, &in, &p);
  // Rounds to the nearest pixel, halves upwards: 1.5 becomes 2 and -1.5 becomes -1. The sum is
  // made in 64 bits, since adding the half to a value near the top of the range would overflow.
  screenPoint->x = (int32_t)(((int64_t)p.x + 0x8000) >> 16);
  screenPoint->y = (int32_t)(((int64_t)p.y + 0x8000) >> 16);
  return 0;
}

int UnidispDocView_convertPointScreenToDoc(UnidispDocView *v, Edr *, const Point *screenPoint,
                                           Point *docPoint) {
  if (docPoint == nullptr || screenPoint == nullptr) return UnidispDocView_Error_NullView;
  // Pixels become 16.16 here, so a coordinate has to fit in 16 signed bits. The shift is done
  // unsigned because the value may be negative: -3 becomes 0xFFFD0000. It is read before the
  // output is cleared, so both may be the same point.
  Point q = {(int32_t)((uint32_t)screenPoint->x << 16), (int32_t)((uint32_t)screenPoint->y << 16)};
  *docPoint = Point{0, 0};
  Guard g(v->lock);
  if (v->client == nullptr) return 0;
  Wasp_Transform t;
  CommonDispman_Unidisp_docTransform(v->owner, v->client, &t);
  CommonDispman_screenToDoc(&t, &q, docPoint);
  return 0;
}

int UnidispDocView_getDocAndPage(UnidispDocView *v, Edr **doc, int32_t *pageNumber) {
  Guard g(v->lock);
  IUnidispDocument *d = rec<IUnidispDocument>(v->client, iidUnidispDocument);
  if (d == nullptr) return 0;
  if (pageNumber != nullptr) {
    int n = *pageNumber;
    int r = IUnidispDocument_getPageNumber(d, nullptr, nullptr, &n);
    if (r != 0 && doc != nullptr) *doc = (Edr *)IUnidispDocument_getDoc(d);
    return r;
  }
  // When no page number is asked for, having a document client is enough for the answer 1.
  if (doc != nullptr) *doc = (Edr *)IUnidispDocument_getDoc(d);
  return 1;
}

int UnidispDocView_getViewDocPageAndSection(UnidispDocView *v, Edr **doc, int32_t *page,
                                            int32_t *section) {
  if (v == nullptr || v->owner == nullptr || v->owner->kind != 1 || doc == nullptr ||
      page == nullptr || section == nullptr)
    return 0;
  Guard g(v->lock);
  IUnidispDocument *d = rec<IUnidispDocument>(v->client, iidUnidispDocument);
  if (d == nullptr) return 0;
  *doc = (Edr *)IUnidispDocument_getDoc(d);
  int s = 0, p = 0;
  int r = IUnidispDocument_getPageNumber(d, &s, &p, nullptr);
  *section = s;
  *page = p;
  return r;
}

// Turns to another page. An item does the whole change itself; in own mode the rulers must be told
// the page too, and then be placed again, as the new page can have another extent.
int UnidispDocView_changePageViewed(UnidispDocView *v, Edr *doc, int32_t section, int32_t page,
                                    int32_t thumbnailPage, int arg) {
  Guard g(v->lock);
  IUnidispDocument *d = rec<IUnidispDocument>(v->client, iidUnidispDocument);
  if (d == nullptr) return 0;
  if (v->item != nullptr) {
    DocViewItem_changePage(v->item, section, page, arg);
    if (doc != nullptr) swallow(Edr_Layout_updateThumbnailsForPage(doc, thumbnailPage));
    commit(v);
    return 0;
  }
  IUnidispDocument_changePage(d, section, page, arg);
  UnidispClient *rulers[2] = {v->horizontalRuler, v->verticalRuler};
  for (UnidispClient *r : rulers) {
    IUnidispRuler *ru = rec<IUnidispRuler>(r, iidUnidispRuler);
    if (ru != nullptr) IUnidispRuler_setPage(ru, section, page);
  }
  positionRulers(v);
  if (doc != nullptr) swallow(Edr_Layout_updateThumbnailsForPage(doc, thumbnailPage));
  commit(v);
  return 0;
}

void UnidispDocView_clearHqUpdates(UnidispDocView *) {}

int UnidispDocView_setFlowMode(UnidispDocView *v, int mode, int32_t parameter) {
  if (v == nullptr) return UnidispDocView_Error_NullView;
  Guard g(v->lock);
  if (v->client == nullptr) return 0;
  // Modes other than 0 and 1 go to the client as 2, and getFlowMode folds them in the same way.
  int sent = mode == 0 || mode == 1 ? mode : 2;
  intptr_t scratch = 0;
  // The third value is the address of a slot for the client to write to; its content is not used
  // here.
  UnidispFlowEvent e = {UnidispFlow_SetMode, {sent, parameter, (intptr_t)&scratch}};
  UnidispClient_handleUIEvent(v->client, &e);
  if (mode == 0 || mode == 1) UnidispPanzoom_setFitToMode(v->client, 1);
  // A change of flow can alter the document's size, so the limits and rulers are brought up to
  // date.
  updatePanLimits(v);
  positionRulers(v);
  return 0;
}

void UnidispDocView_getFlowMode(UnidispDocView *v, int *mode, int32_t *parameter) {
  if (v == nullptr || mode == nullptr) return;
  Guard g(v->lock);
  // The client writes its answers through these addresses as intptr_t values, so the variables
  // must have that width; an int here would be overrun. A closed view reads as mode 0.
  intptr_t m = 0, p = 0, spare = 0;
  if (v->client != nullptr) {
    UnidispFlowEvent e = {UnidispFlow_GetMode, {(intptr_t)&m, (intptr_t)&p, (intptr_t)&spare}};
    UnidispClient_handleUIEvent(v->client, &e);
  }
  *mode = m == 0 || m == 1 ? (int)m : 2;
  if (parameter != nullptr) *parameter = (int32_t)p;
}

// The size is kept by the context and not by the view, so it can be set on a closed view too.
void UnidispDocView_setFontSize(UnidispDocView *v, int32_t size) {
  if (v == nullptr || v->owner == nullptr) return;
  Cde_setFontSize(v->owner->context, size);
}

int32_t UnidispDocView_getFontSize(UnidispDocView *v) {
  if (v == nullptr || v->owner == nullptr || v->owner->kind != 1) return 0;
  return Cde_getFontSize(v->owner->context);
}

void UnidispDocView_adjustMargins(UnidispDocView *v, int rotation, int *m1, int *m2, int *m3,
                                  int *m4) {
  if (v == nullptr || v->client == nullptr) return;
  if (v->item != nullptr) {
    DocViewItem_adjustMargins(v->item, rotation, m1, m2, m3, m4);
    return;
  }
  // The rulers a page laid out since it was chosen will show: the margins
  // count them now, so that a fit made before they appear holds after.
  if (!v->verticalShown && !v->horizontalShown) {
    // The lock is needed because a ruler that catches up may report to rulerStateChange, which
    // ends in updatePanLimits and its check that the lock is held.
    Guard g(v->lock);
    UnidispClient *rulers[2] = {v->horizontalRuler, v->verticalRuler};
    for (UnidispClient *r : rulers) {
      IUnidispRuler *ru = rec<IUnidispRuler>(r, iidUnidispRuler);
      if (ru != nullptr) IUnidispRuler_catchUp(ru);
    }
  }
  int *a = nullptr, *b = nullptr;
  // The rulers stay at the left and top of the screen, so which margins they use up depends on the
  // rotation. In rotation 0 the vertical one counts in m1 and the horizontal one in m3; in
  // rotation 1 these are m3 and m2.
  switch (rotation) {
  case 0: a = m1, b = m3; break;
  case 1: a = m3, b = m2; break;
  case 2: a = m2, b = m4; break;
  case 3: a = m4, b = m1; break;
  default: return;
  }
  // Added to what the caller passes in, so the margins must hold values beforehand. The flags are
  // read after the catch-up, which may have changed them.
  if (v->verticalShown && a != nullptr) *a += UnidispDocView_RulerWidth;
  if (v->horizontalShown && b != nullptr) *b += UnidispDocView_RulerWidth;
}

void UnidispDocView_setMargins(UnidispDocView *v, const void *margins, intptr_t arg) {
  if (v == nullptr || v->item == nullptr) return;
  Guard g(v->lock);
  DocViewItem_setMargins(v->item, margins, arg);
}

Point UnidispDocView_getViewPanOffset(UnidispDocView *v, intptr_t a, intptr_t b) {
  if (v == nullptr || v->item == nullptr) return Point{0, 0};
  Guard g(v->lock);
  return DocViewItem_getViewPanOffset(v->item, a, b);
}

// Whether a tap found text for a caret: nothing, or a group other than a
// drawing's (a paragraph, a cell, the body), is no place for one.
static int hitsText(Edr *doc, Edr_Object *obj) {
  if (obj == nullptr) return 0;
  return !Edr_Obj_isGroup(doc, obj) || Edr_getManagerType(obj) == Edr_Manager_Drawing;
}

// Finds what lies at (x0, y0) and selects it through the document's editing hooks; the second
// point is not used. The object found comes as a handle that belongs to this call, so each way out
// after a hit has to release it.
int UnidispDocView_getSelection(UnidispDocView *v, int x0, int y0, int x1, int y1,
                                int refuseGroups, int exact, int mode) {
  if (v == nullptr) return UnidispDocView_Error_NullView;
  CommonDispman *f = v->owner;
  // What one search at the point finds: the object (a handle), its document,
  // the point in document space and the offset in its text.
  struct Hit {
    Edr_Object *obj = nullptr;
    Edr *doc = nullptr;
    Point point = {0, 0};
    int32_t offset = 0;
    int after = 0;
  };
  auto find = [&](uint32_t flags, Hit &h) {
    BoundingBox box = {0, 0, 0, 0};
    f->ops.findObjectAtScreenPoint(f, &h.obj, &h.doc, &h.point, nullptr, &box, nullptr, &h.offset, &h.after, x0,
                                   y0, flags);
  };
  Hit hit;
  // A word, sentence or paragraph is chosen from the text nearest the
  // point, never from a paragraph's end mark drawn after a line's last
  // word (a double tap beside a line's end selects that word).
  int chooseWord = mode == Edr_Sel_Mode_Word || mode == Edr_Sel_Mode_Auto || mode == Edr_Sel_Mode_Default;
  // An exact search passes no flags and takes what is under the point; the others accept something
  // near it.
  find(exact ? 0 : chooseWord ? 0x804 | Edr_Nearest_Content : 0x804, hit);
  if (exact && mode == Edr_Sel_Mode_Caret && (hit.obj == nullptr || Edr_Obj_isGroup(hit.doc, hit.obj))) {
    // A caret goes into text, whatever was selected before: a tap beside a
    // line (beyond its end, below it, in the margin of its paragraph, cell
    // or shape) lands where it does with nothing selected, on the text of
    // that line or an empty line's mark.
    Hit nearest;
    find(0x804, nearest);
    // The first hit is given up when there is something to replace it, and its handle is released
    // before it is overwritten.
    if (nearest.obj != nullptr) {
      if (hit.obj != nullptr) Edr_Obj_releaseHandle(hit.doc, hit.obj);
      hit = nearest;
    }
  }
  if (hit.obj == nullptr) return 19;
  if (!exact && chooseWord) {
    // A word is chosen from the text under the point when there is some:
    // text there that cannot be typed into (a field's result worked out
    // from its code, an author's name or a date) is no reason to take the
    // nearest word that can, which is another word.
    Hit under;
    find(0, under);
    // Starts as editable, so that empty ground, a group, or the very object already chosen does
    // not refuse the selection.
    int editable = 1;
    if (under.obj != nullptr && under.obj != hit.obj && !Edr_Obj_isGroup(under.doc, under.obj))
      (void)Edr_Document_Edit_isObjEditable(under.doc, under.obj, &editable, nullptr); // no answer: as editable
    if (under.obj != nullptr) Edr_Obj_releaseHandle(under.doc, under.obj);
    if (!editable) {
      Edr_Obj_releaseHandle(hit.doc, hit.obj);
      return Error_Edit_NotEditable;
    }
  }
  if (mode == Edr_Sel_Mode_Caret && !hitsText(hit.doc, hit.obj)) {
    // An empty paragraph's line (in a shape, a cell) holds no text but its
    // mark: the caret goes before that mark, where typing fills it.
    Edr_Object *mark = nullptr;
    int err = Edr_Layout_getEmptyParagraphMark(hit.doc, hit.obj, &mark);
    if (err != 0) {
      Edr_Obj_releaseHandle(hit.doc, hit.obj);
      return err;
    }
    if (mark != nullptr) {
      Edr_Obj_releaseHandle(hit.doc, hit.obj);
      // The mark's handle takes the place of the one just released. Offset 0 without "after" puts
      // the caret before the mark.
      hit.obj = mark;
      hit.offset = 0;
      hit.after = 0;
    }
  }
  if (refuseGroups && Edr_Obj_isGroup(hit.doc, hit.obj)) {
    Edr_Obj_releaseHandle(hit.doc, hit.obj);
    return 0x616;
  }
  (void)x1;
  (void)y1;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(hit.doc);
  // A hit in the latter part of a character covers that character's place: offset 5 with "after"
  // set passes 5 and 6, and without it 5 and 5.
  int err = hooks != nullptr ? hooks->selSelect(hit.doc, hit.obj, hit.offset, hit.after ? hit.offset + 1 : hit.offset,
                                                &hit.point, 1, mode)
                             : (int)Edr_Hooks_Error_NoEditing;
  Edr_Obj_releaseHandle(hit.doc, hit.obj);
  return err;
}

// Gives the same point as both ends, refuses groups and does not ask for an exact hit, so a tap
// beside text still finds some.
int UnidispDocView_setInsertionPoint(UnidispDocView *v, int x, int y) {
  return UnidispDocView_getSelection(v, x, y, x, y, 1, 0, 2);
}

// Pastes the clip belonging to doc into the document this view shows; the two may differ. The clip
// itself decides whether the point matters: if so, the target is looked up under (x, y), otherwise
// it is the page in view.
int UnidispDocView_pasteClip(UnidispDocView *v, Edr *doc, int mode, int x, int y, int *result) {
  if (v == nullptr) return UnidispDocView_Error_NullView;
  if (doc == nullptr) return Error_MissingArgument;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  if (hooks == nullptr) return Edr_Hooks_Error_NoEditing;
  Edr_Sel *sel = nullptr;
  int err = hooks->selGet(doc, &sel);
  if (err != 0) return err;
  int needsPosition = hooks->selPasteRequiresPosition(sel);
  // The selection was fetched for that one question and is given back before anything else can
  // fail.
  hooks->selDestroy(doc, sel);
  Edr *target = nullptr;
  int32_t section = 0, page = 0;
  Point point = {0, 0};
  int found = 0;
  {
    // Held while the target is looked up, as contentAtScreenPoint requires, and released before
    // the paste runs.
    Guard g(v->lock);
    if (result != nullptr) *result = 0;
    if (needsPosition) {
      found = CommonDispman_Unidisp_contentAtScreenPoint(v->owner, x, y, &target, &section, &page,
                                                         &point, nullptr);
    } else {
      IUnidispDocument *d = rec<IUnidispDocument>(v->client, iidUnidispDocument);
      if (d != nullptr) {
        target = (Edr *)IUnidispDocument_getDoc(d);
        int s = 0, p = 0;
        found = IUnidispDocument_getPageNumber(d, &s, &p, nullptr);
        section = s;
        page = p;
      }
    }
  }
  // Nothing to paste into is no error: the answer is 0 and the result stays 0.
  if (!found || target == nullptr) return 0;
  int32_t index = 0;
  // The hook wants one page number counted through the document, not a section with a page in it.
  err = Edr_Layout_getDocumentPageNumber(&index, target, section, page);
  if (err != 0) return err;
  return hooks->selPasteClip(target, doc, mode, index, point.x, point.y, result);
}

int UnidispDocView_getSelectionLimits(UnidispDocView *v, int *startKind, int *endKind,
                                      Point *start, Point *end, Point *end2, BoundingBox *box,
                                      uint32_t *flags, uint32_t *capabilities) {
  if (v == nullptr || start == nullptr || end == nullptr) return UnidispDocView_Error_NullView;
  Edr *doc = nullptr;
  int32_t page = 0, section = 0;
  if (!UnidispDocView_getViewDocPageAndSection(v, &doc, &page, &section))
    return UnidispDocView_Error_NoDocument;
  int sk = 0, ek = 0;
  Point e2 = {0, 0};
  BoundingBox b = {0, 0, 0, 0};
  uint32_t caps = 0;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  if (hooks == nullptr) return Edr_Hooks_Error_NoEditing;
  int err = hooks->selGetLimits(doc, section, page, &sk, &ek, start, end, &e2, &b, flags);
  if (err == 0) err = hooks->selGetCapabilities(doc, &caps);
  if (err != 0) return err;
  if (startKind != nullptr) *startKind = sk;
  if (endKind != nullptr) *endKind = ek;
  if (capabilities != nullptr) *capabilities = caps;
  // Kind 0 means there is no such end, and its point stays unconverted. The conversions here write
  // over their own input, which convertPointDocToScreen allows by copying it first.
  if (sk != 0 && err == 0) err = UnidispDocView_convertPointDocToScreen(v, doc, start, start);
  if (ek != 0 && err == 0) {
    err = UnidispDocView_convertPointDocToScreen(v, doc, end, end);
    if (err == 0) err = UnidispDocView_convertPointDocToScreen(v, doc, &e2, &e2);
  }
  if (end2 != nullptr) *end2 = e2;
  if (box != nullptr) {
    // An empty box is answered as an inverted one with extreme edges, so that joining it to
    // another box by minimum and maximum leaves that other box as it was.
    if (b.x0 < b.x1 && b.y0 < b.y1) {
      // Document y runs up and screen y down, so the screen's top-left corner is (x0, y1). A box
      // from (1, 1) to (2, 3) inches is converted by its corners (1, 3) and (2, 1).
      Point c0 = {b.x0, b.y1}, c1 = {b.x1, b.y0};
      if (err == 0) err = UnidispDocView_convertPointDocToScreen(v, doc, &c0, &c0);
      if (err == 0) err = UnidispDocView_convertPointDocToScreen(v, doc, &c1, &c1);
      *box = BoundingBox{c0.x, c0.y, c1.x, c1.y};
    } else {
      *box = BoundingBox{0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};
    }
  }
  return err;
}

// Called by a ruler when its state changes: 0 and 1 take it off the screen, 2 puts it on. The
// caller must hold the view's lock, which updatePanLimits checks at the end.
void UnidispDocView_rulerStateChange(UnidispClient *ruler, void *data, int state) {
  UnidispDocView *v = (UnidispDocView *)data;
  CommonDispman *f = v->owner;
  bool vertical = ruler == v->verticalRuler;
  int &shown = vertical ? v->verticalShown : v->horizontalShown;
  // Taken before the flag changes, because the corner boxes have to be shown with the first ruler
  // and not again with the second.
  int anyBefore = v->verticalShown || v->horizontalShown;
  if (state == 0 || state == 1) {
    if (shown) {
      hideIfShown(ruler);
      shown = 0;
      if (!v->verticalShown && !v->horizontalShown) {
        hideIfShown(v->outerCorner);
        hideIfShown(v->innerCorner);
      }
    }
  } else if (state == 2 && !shown) {
    Point origin = {0, 0};
    BoundingBox area = rulerArea(vertical, f->W, f->H);
    origin = Point{area.x0, area.y0};
    swallow(UnidispClient_showWithExtent(ruler, 4, nullptr, vertical ? 1 : 2, &origin, &area));
    UnidispClient_Extent_move(ruler, &area);
    // Set before positionRulers, which passes over rulers that are not marked as shown.
    shown = 1;
    positionRulers(v);
    if (!anyBefore) {
      // The corner boxes go to z 3 and 4, above the rulers at 1 and 2 and the document at 0.
      swallow(UnidispClient_showAboveOrBelow(v->outerCorner, 4, nullptr, 3, 0, 0));
      swallow(UnidispClient_showAboveOrBelow(v->innerCorner, 4, nullptr, 4, 0, 0));
    }
  }
  updatePanLimits(v);
}

// Works out where a movie frame lies on its page. Without an object the reference's own box
// stands; with one, getDocRelativeBoxCB moves the box to where the object is drawn, and an object
// not found on the page leaves it as it was.
int UnidispDocView_movieFrameBox(const Edr_Display_FrameRef *ref, void *object, BoundingBox *box) {
  *box = BoundingBox{ref->box[0], ref->box[1], ref->box[2], ref->box[3]};
  if (object != nullptr) {
    Edr_Layout_Page *page = nullptr;
    int err = Edr_Layout_getPage(&page, ref->doc, ref->section, ref->page, Edr_Layout_Lock_Read);
    if (err != 0) return err;
    int found = 0;
    err = Edr_Layout_applyToPageVisualRepresentation(page, (Edr_Object *)object,
                                                     getDocRelativeBoxCB, box, &found, 0);
    // Released before the error is looked at, so that a failed walk does not leave the page
    // locked.
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    if (err != 0) return err;
  }
  // An empty result becomes the largest box, so the frame is not limited to nothing.
  if (box->x0 >= box->x1 || box->y0 >= box->y1) *box = *BoundingBox_getMax();
  return 0;
}
