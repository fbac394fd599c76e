// The file viewer's document-view item manager and its items: a page
// control and rulers per view, the page grid kept in step with the current
// view, and animated pans and zooms of the view's page control.
#include <stdlib.h>

#include "libraries/display/client.h"
#include "libraries/layout/page_list.h"
#include "libraries/edr/edr.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/display/animatee.h"
#include "ui/animation/animation.h"
#include "ui/animation/animator.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/document/fileviewer_internal.h"

// Unchecked cast, right only for types whose record begins with a UIControl_Control.
#define C(x) ((UIControl_Control *)(x))

// Passes on running out of memory and lets other errors go, for steps after which the work
// continues anyway.
static void dropOom(int err) { Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0); }

// Takes the first child of the file viewer that is a container. The items' page controls are
// children of the same viewer, so none that answers as a container may come before the grid. The
// grid is looked up anew on each call and may be null.
UIControl_Control *UIControl_DocViewItemManager_getGrid(UIControl_DocViewItemManager *m) {
  if (m == nullptr || m->control == nullptr) return nullptr;
  UIControl_Control *fv = C(m->control);
  int n = UIControl_Container_getCount(fv);
  for (int i = 0; i < n; i++) {
    UIControl_Control *child = UIControl_Container_get(fv, i);
    if (child != nullptr && UIControl_Control_isContainer(child)) return child;
  }
  return nullptr;
}

// A missing grid counts as empty, so the loops over cells need no check of their own.
static int cellCount(UIControl_Control *grid) {
  return grid != nullptr ? UIControl_Container_getCount(grid) : 0;
}

static UIControl_Control *cellAt(UIControl_Control *grid, int i) {
  return grid != nullptr ? UIControl_Container_get(grid, i) : nullptr;
}

// The page control of a cell: the cell's first child.
static UIControl_Page *cellPage(UIControl_Control *cell) {
  // Null means a cell that is not filled yet; the loops below skip such cells.
  if (cell == nullptr || !UIControl_Control_isContainer(cell) || UIControl_Container_getCount(cell) == 0)
    return nullptr;
  return (UIControl_Page *)UIControl_Container_get(cell, 0);
}

// Kinds 0x10002 to 0x1000D become 4, 8 and so on up to 48. Other kinds, 0x10001 among them, give
// profile 0.
int UIControl_DocViewItem_easingProfile(int kind) {
  return kind >= 0x10002 && kind <= 0x1000D ? 4 * (kind - 0x10001) : 0;
}

/* ---- page moves ---------------------------------------------------------------------------------- */

// The cache of the manager that shows the grid, when the grid's own drawing
// looks the same wherever its cells are scrolled (no shape, or a plain
// colour without border, image or gradient): a scroll of the grid then moves
// the pixels already drawn instead of drawing every cell again.
static IUnidispManCache *gridScrollCache(UIControl_Control *grid) {
  // Null here means that the grid is drawn again in the ordinary way, so each doubt below may
  // simply answer null.
  if (grid->client == nullptr || grid->client->placement == nullptr) return nullptr;
  UIControl_Shape *s = grid->shape;
  if (s != nullptr && (UIControl_Shape_getBackground(s) != nullptr ||
                       UIControl_Shape_getGradientFill(s) != nullptr ||
                       (!UIControl_Shape_getBorderNull(s) && UIControl_Shape_getBorderThickness(s) > 0)))
    return nullptr;
  UnidispClient *manager = UnidispChangeMan_getManager(grid->client);
  IUnidispManCache *cache =
      manager != nullptr ? (IUnidispManCache *)UnidispClient_queryInterface(manager, iidUnidispManCache)
                         : nullptr;
  // An interface without an object behind it counts as no cache.
  return cache != nullptr && cache->object != nullptr ? cache : nullptr;
}

// Scrolls the grid so that the cell at index shows at (sx, sy) less the
// view's offset: every cell moves by the same step.
static int scrollGrid(UIControl_Control *grid, UIControl_Control *cell, int32_t x, int32_t y,
                      int32_t sx, int32_t sy) {
  IUnidispManCache *cache = gridScrollCache(grid);
  BoundingBox before = {0, 0, 0, 0}, after = {0, 0, 0, 0};
  // The pixels are moved by the difference between the cell's extents before and after, so without
  // a first extent the cache is not used.
  if (cache != nullptr &&
      (cell == nullptr || cell->client == nullptr || !UnidispClient_getExtent(cell->client, &before)))
    cache = nullptr;
  // From here on endScroll must follow, which is why the errors of the two steps between are only
  // dropped and do not return early.
  if (cache != nullptr) IUnidispManCache_beginScroll(cache, grid->client);
  // The page's position is subtracted from the cell's scroll position: a cell at 800 with the page
  // at -50 scrolls the grid to 850.
  int err = UIControl_Panel_Grid_setScrollDetails(grid, sx - x, sy - y);
  dropOom(err);
  // The update lays the cells out at the new scroll position; the extent read after it would
  // otherwise still be the old one.
  dropOom(UIControl_Panel_update((UIControl_Panel *)grid));
  if (cache != nullptr) {
    // The step the cells took, as the display places them; none known, no copy.
    int moved = UnidispClient_getExtent(cell->client, &after);
    IUnidispManCache_endScroll(cache, grid->client, moved ? after.x0 - before.x0 : 0,
                               moved ? after.y0 - before.y0 : 0);
  }
  return 0;
}

// Replays a move of the item's page control on the grid: it brings the right page into the cell,
// resizes the cells if the scale or size changed, and scrolls. The item's page acts as the model
// that pans and zooms work on, and the grid follows it.
static void onPageMove(void *user, int32_t x, int32_t y, int32_t width, int32_t height) {
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)user;
  // The rulers follow even when motion tracking is off or there is no grid.
  UIControl_DocView_Rulers_setOffset(item->rulers, x, y);
  UIControl_DocViewItemManager *m = item->manager;
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  if (!m->motionTracking || grid == nullptr) return;
  UIControl_Panel *gp = (UIControl_Panel *)grid;
  // Suspended until the last line of the function, so the code between must not return early.
  UIControl_Panel_suspendVisibleRangeChangeCallback(gp);
  int32_t p = 0;
  int err = UIControl_Page_getPage(item->page, &p);
  if (err == 0) {
    // A grid with a single cell shows whichever page is current in cell 0; otherwise the cell's
    // index is the page number.
    int index = cellCount(grid) == 1 ? 0 : p;
    UIControl_Control *cell = cellAt(grid, index);
    UIControl_Page *cp = cellPage(cell);
    int changed = 0;
    if (cp != nullptr) {
      int32_t shown = -1;
      // The cell's page is set only when it shows another one, and a negative page number is never
      // passed on.
      if (UIControl_Page_getPage(cp, &shown) == 0 && shown != p && p >= 0) {
        err = UIControl_Page_setPage(cp, p);
        changed = 1;
      }
    }
    // Resizing goes through the whole grid, so a plain pan, with the same scale, size and page,
    // skips it.
    if (err == 0 && (item->scaleChanged || width != item->gridWidth ||
                     height != item->gridHeight || changed)) {
      if (cp != nullptr) {
        int32_t nw = 0, nh = 0;
        if (UIControl_Page_getNaturalDimensions(cp, 1, &nw, &nh) == 0)
          dropOom(UIControl_Panel_Grid_setCellSizeByIndex(grid, index, nw, nh));
      }
      int n = cellCount(grid);
      // The filled cells all take the item's scale, not only the current one. The page is scaled
      // first, because its cell then copies the resulting width and height.
      for (int i = 0; i < n; i++) {
        UIControl_Control *ci = cellAt(grid, i);
        UIControl_Page *pi = cellPage(ci);
        if (pi == nullptr) continue;
        UIControl_Control_setScale(C(pi), item->scaleX, item->scaleY);
        dropOom(UIControl_Control_setDimensions(ci, C(pi)->width, C(pi)->height));
      }
      // Remembers what the grid has been laid out for, so that the next move at this size only
      // scrolls.
      item->scaleChanged = 0;
      item->gridWidth = width, item->gridHeight = height;
      dropOom(UIControl_Panel_Grid_setZoomFactor(grid, item->scaleX));
      dropOom(UIControl_Panel_update(gp));
    }
    // The grid scrolls to the page even before its cell is filled (a page
    // far from the pages filled so far, after a jump): the view shows the
    // page it was asked for at once, and the page at the screen's centre
    // is the page just made current.
    if (err == 0 && index >= 0 && index < cellCount(grid)) {
      int32_t sx = 0, sy = 0;
      err = UIControl_Panel_Grid_getScrollForCell(grid, index, &sx, &sy);
      // Pages counted since the grid was last laid out have no row yet.
      if (err == Error_BadArgument) {
        dropOom(UIControl_Panel_update(gp));
        err = UIControl_Panel_Grid_getScrollForCell(grid, index, &sx, &sy);
      }
      if (err == 0) err = scrollGrid(grid, cell, x, y, sx, sy);
    }
  }
  dropOom(err);
  dropOom(UIControl_Panel_resumeVisibleRangeChangeCallback(gp));
}

// Only the rulers change at once. The grid takes the new scale at the next onPageMove, which sees
// scaleChanged.
static void onPageScale(void *user, int32_t sx, int32_t sy) {
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)user;
  UIControl_DocView_Rulers_setScale(item->rulers, sx, sy);
  item->scaleX = sx, item->scaleY = sy;
  item->scaleChanged = 1;
}

// Second half of itemSetPanLimits, which only hands its limits to the rulers. They come here
// through the callback set in mgrCreateItem, are kept for itemGetPagePanLimits and are passed to
// the page's client.
static void updatePageLimits(void *user, const int32_t limits[4]) {
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)user;
  for (int i = 0; i < 4; i++) item->pagePanLimits[i] = limits[i];
  UnidispClient *k = UIControl_Page_getUnidispClient(item->page);
  if (k != nullptr) {
    BoundingBox b = {limits[0], limits[1], limits[2], limits[3]};
    dropOom(UnidispClient_setPanLimits(k, &b));
  }
}

// Callback for a page inside a grid cell, where user is the cell and not an item. The cell is kept
// as large as its page.
static void onGridPageMove(void *user, int32_t, int32_t, int32_t width, int32_t height) {
  UIControl_Control *cell = (UIControl_Control *)user;
  dropOom(UIControl_Control_setDimensions(cell, width, height));
}

/* ---- animations ---------------------------------------------------------------------------------- */

static UIControl_FvSimple *itemControl(UIControl_DocViewItem *item) {
  return item->manager != nullptr ? item->manager->control : nullptr;
}

// Ends a pan where it stands. With report 0 the viewer is not told of an end, which animatePan
// uses when a new pan takes over, so that the two look like one.
static void stopPan(UIControl_DocViewItem *item, int report) {
  if (item->panAnimation == nullptr) return;
  Animation *a = item->panAnimation;
  // The slot is emptied and the callback removed before the stop, so the stop cannot come back
  // through animatePanCallback and report the end a second time.
  item->panAnimation = nullptr;
  Animation_deregisterCallback(a);
  Animation_stop(a);
  Animation_destroy(a);
  // The animation moved the page control; its client is now brought to the same place.
  UIControl_Page_placeClientAtControl(item->page);
  if (report) UIControl_FvSimple_requestPanEnd(itemControl(item));
  UIControl_FvSimple_positionChanged(itemControl(item), 0);
}

// Works as stopPan does, and also takes the cells' pages out of cache zooming, which animateZoom
// had turned on.
static void stopZoom(UIControl_DocViewItem *item, int report) {
  if (item->zoomAnimation == nullptr) return;
  Animation *a = item->zoomAnimation;
  item->zoomAnimation = nullptr;
  Animation_deregisterCallback(a);
  Animation_stop(a);
  Animation_destroy(a);
  if (report) UIControl_FvSimple_requestZoomEnd(itemControl(item));
  UIControl_DocViewItemManager_setCacheZooming(item->manager, 0);
}

static void animatePanCallback(Animation *, void *user, int event) {
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)user;
  // Event 2 is the only one acted on, as the end of the animation. The animation is not destroyed
  // within its own callback but stays in its slot.
  if (event != 2) return;
  UIControl_Page_placeClientAtControl(item->page);
  UIControl_FvSimple_requestPanEnd(itemControl(item));
  UIControl_FvSimple_positionChanged(itemControl(item), 0);
}

static void animateZoomCallback(Animation *, void *user, int event) {
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)user;
  if (event != 2) return;
  // The caller's callback runs first, while the pages are still in cache zooming and before the
  // viewer is asked to end the zoom.
  if (item->zoomCallback != nullptr) item->zoomCallback(item->zoomUser, item, event);
  UIControl_DocViewItemManager_setCacheZooming(item->manager, 0);
  UIControl_FvSimple_requestZoomEnd(itemControl(item));
}

// Prepares an animation of two neighbouring properties and leaves it in the slot without starting
// it, so that the caller can announce it first. Pans use properties 0 and 1, zooms 4 and 5.
static int runAnimation(UIControl_DocViewItem *item, int32_t duration, int kind, int property,
                        int32_t from0, int32_t to0, int32_t from1, int32_t to1,
                        Animation **slot, Animation_EventFn callback) {
  Kelda_Context *engine = item->context->engine;
  // The animatee is fetched once and kept with the item; mgrDestroyItem gives it back.
  if (item->animatee == nullptr) {
    int err = UIControl_Control_Animation_getAnimatee(item->page, &item->animatee);
    if (err != 0) return err;
  }
  // Done before each animation, since the page may have been moved or scaled by other means since
  // the last one.
  dropOom(UIControl_Control_Animation_resetAnimatee(item->page));
  int profile = UIControl_DocViewItem_easingProfile(kind);
  // The order of the tracks matters: itemFinishPan reads the end of x from the first and the end
  // of y from the second.
  Animation_TrackDescription tracks[2] = {{property, from0, to0, profile, nullptr, nullptr},
                                          {property + 1, from1, to1, profile, nullptr, nullptr}};
  Animation_Interpolate *a = Animation_Interpolate_create(
      engine, (uint32_t)(duration > 0 ? duration : 0), 0x7FFFFFFE, 2, tracks, item->animatee);
  // Returns 0 with the slot still empty. Callers must therefore look at the slot, not only at the
  // error, before they start anything.
  if (a == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  *slot = &a->animator.animation;
  Animation_registerCallback(*slot, callback, item);
  return 0;
}

// Starts a pan by (dx, dy) from where the page stands now. One animation runs at a time, so a zoom
// is stopped too, and its end is reported.
static int animatePan(UIControl_DocViewItem *item, int32_t dx, int32_t dy, int32_t duration,
                      int kind) {
  // Read before stopPan empties the slot. When one pan replaces another, no second start is
  // requested.
  int wasRunning = item->panAnimation != nullptr;
  stopPan(item, 0);
  stopZoom(item, 1);
  // Read after the old pan has stopped, so the new one carries on from there: a page at -100 moved
  // by -50 gets a track from -100 to -150.
  int32_t x = C(item->page)->x, y = C(item->page)->y;
  int err = runAnimation(item, duration, kind, 0, x, x + dx, y, y + dy, &item->panAnimation,
                         animatePanCallback);
  if (err == 0 && item->panAnimation != nullptr) {
    if (!wasRunning) UIControl_FvSimple_requestPanStart(itemControl(item));
    err = Animation_start(item->panAnimation);
  }
  // Without memory the move is skipped and counts as success; other errors go to the caller.
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    err = 0;
  }
  return err;
}

// The counterpart of animatePan, with absolute scales instead of steps: it silently replaces a
// zoom and stops a pan with a report.
static int animateZoom(UIControl_DocViewItem *item, int32_t tx, int32_t ty, int32_t duration,
                       int kind, UIControl_DocViewItem_ZoomFn callback, void *user) {
  int wasRunning = item->zoomAnimation != nullptr;
  stopZoom(item, 0);
  stopPan(item, 1);
  // Set only after the old zoom has stopped. A zoom that is stopped early does not call its own
  // callback, because stopZoom has removed the link to it.
  item->zoomCallback = callback, item->zoomUser = user;
  int32_t sx = 0x10000, sy = 0x10000;
  UIControl_Control_getScale(C(item->page), &sx, &sy);
  int err = runAnimation(item, duration, kind, 4, sx, tx, sy, ty, &item->zoomAnimation,
                         animateZoomCallback);
  if (err == 0 && item->zoomAnimation != nullptr) {
    // Turned on before the start, so that the first step already finds the pages in cache zooming.
    UIControl_DocViewItemManager_setCacheZooming(item->manager, 1);
    if (!wasRunning) UIControl_FvSimple_requestZoomStart(itemControl(item));
    err = Animation_start(item->zoomAnimation);
  }
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    err = 0;
  }
  return err;
}

/* ---- item table ---------------------------------------------------------------------------------- */

#define ITEM(o) ((UIControl_DocViewItem *)(o))

// The move is replayed by hand at the unchanged position, because the grid has to scroll to the
// new page even though the page control itself has not moved.
static void itemChangePage(void *o, int section, int page, int word) {
  UIControl_DocViewItem *item = ITEM(o);
  item->section = section, item->pageIndex = page;
  UIControl_Page_setSectionAndPage(item->page, section, page, word);
  UIControl_Control *c = C(item->page);
  onPageMove(item, c->x, c->y, c->width, c->height);
  UIControl_DocView_Rulers_setPage(item->rulers, section, page);
}

static UnidispClient *itemGetClient(void *o) { return UIControl_Page_getUnidispClient(ITEM(o)->page); }

// Copies from client to control, the opposite way to placeClientAtControl, for when the view has
// moved the client. The fields are written directly, and onPageMove is then called to bring rulers
// and grid along.
static void itemUpdateExtent(void *o) {
  UIControl_DocViewItem *item = ITEM(o);
  UnidispClient *k = UIControl_Page_getUnidispClient(item->page);
  BoundingBox b = {0, 0, 0, 0};
  if (k == nullptr || !UnidispClient_getExtent(k, &b)) return; // not placed
  UIControl_Control *c = C(item->page);
  c->x = b.x0, c->y = b.y0, c->width = b.x1 - b.x0, c->height = b.y1 - b.y0;
  onPageMove(item, c->x, c->y, c->width, c->height);
}

static void itemSetPanLimits(void *o, const BoundingBox *b) {
  if (b == nullptr) return;
  int32_t limits[4] = {b->x0, b->y0, b->x1, b->y1};
  UIControl_DocView_Rulers_adjustPanLimits(ITEM(o)->rulers, limits);
}

static void itemGetPagePanLimits(void *o, BoundingBox *b) {
  if (b == nullptr) return;
  const int32_t *l = ITEM(o)->pagePanLimits;
  *b = BoundingBox{l[0], l[1], l[2], l[3]};
}

static void itemAnimatePan(void *o, int dx, int dy, intptr_t duration, int type) {
  UIControl_DocViewItem *item = ITEM(o);
  // The view measures the move from its client's extent, which follows the
  // page control only once a running pan animation has ended: a move asked
  // for meanwhile is counted from that extent, not from wherever the running
  // animation has taken the page so far (else the two moves add up).
  UnidispClient *k = UIControl_Page_getUnidispClient(item->page);
  BoundingBox b = {0, 0, 0, 0};
  // With the client at 0, the page already taken to -30 and a move of -100 asked for, dx becomes
  // -70. Counted from -30, the pan ends at -100, as asked.
  if (item->panAnimation != nullptr && k != nullptr && UnidispClient_getExtent(k, &b) != 0) {
    dx += b.x0 - C(item->page)->x;
    dy += b.y0 - C(item->page)->y;
  }
  // Type 10 runs with easing profile 4, other types with profile 0.
  animatePan(item, dx, dy, (int32_t)duration, type == 10 ? 0x10002 : 0x10001);
}

// The page goes where the running pan was taking it (the end of its x and
// y tracks), and the pan ends there as its own end would.
static void itemFinishPan(void *o) {
  UIControl_DocViewItem *item = ITEM(o);
  Animation *a = item->panAnimation;
  // A finished pan has already reported its end through animatePanCallback, so there is nothing
  // left to do.
  if (a == nullptr || a->finished) return;
  // runAnimation made it: an interpolator whose first tracks are x and y.
  const Animation_Track *t = ((const Animation_Interpolate *)a)->tracks;
  // The ends are read now because the tracks go with the animation when it is destroyed.
  int32_t x = t[0].end, y = t[1].end;
  item->panAnimation = nullptr;
  Animation_deregisterCallback(a);
  Animation_stop(a);
  Animation_destroy(a);
  // The order matters: first the control is moved, then the animatee takes over its values, and
  // then the client is placed where the control is.
  dropOom(UIControl_Control_setPosition(C(item->page), x, y));
  dropOom(UIControl_Control_Animation_resetAnimatee(item->page));
  UIControl_Page_placeClientAtControl(item->page);
  UIControl_FvSimple_requestPanEnd(itemControl(item));
  UIControl_FvSimple_positionChanged(itemControl(item), 0);
}

// Both axes get the same scale, with easing profile 0 and no callback for the caller.
static void itemAnimateZoom(void *o, int32_t zoom, intptr_t duration) {
  animateZoom(ITEM(o), zoom, zoom, (int32_t)duration, 0x10001, nullptr, nullptr);
}

static void itemAdjustMargins(void *o, int rotation, int *m1, int *m2, int *m3, int *m4) {
  UIControl_DocView_Rulers_adjustMargins(ITEM(o)->rulers, rotation, m1, m2, m3, m4);
}

// The margins passed in are not read; the rulers are given the current section and page once more.
static void itemSetMargins(void *o, const void *, intptr_t) {
  UIControl_DocViewItem *item = ITEM(o);
  UIControl_DocView_Rulers_setPage(item->rulers, item->section, item->pageIndex);
}

// The distance between two pages as the difference of their scroll positions: with a at 800 and b
// at 1200 down the grid, y is -400. Pages more than 6 apart, a missing grid or an error give (0,
// 0).
static Point itemGetViewPanOffset(void *o, intptr_t a, intptr_t b) {
  UIControl_DocViewItem *item = ITEM(o);
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(item->manager);
  if (grid == nullptr || llabs((long long)(a - b)) > 6) return Point{0, 0};
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  int err = UIControl_Panel_Grid_getScrollForCell(grid, (int)a, &ax, &ay);
  if (err == 0) err = UIControl_Panel_Grid_getScrollForCell(grid, (int)b, &bx, &by);
  if (err != 0) {
    dropOom(err);
    return Point{0, 0};
  }
  return Point{ax - bx, by - ay};
}

// The state belongs to the manager, so a call on any item counts for the whole grid. Only cells
// filled at this moment are told; setting the same state again changes nothing.
static void itemHqSuspend(void *o, int suspend) {
  UIControl_DocViewItem *item = ITEM(o);
  UIControl_DocViewItemManager *m = item->manager;
  suspend = suspend != 0;
  if (suspend == m->hqSuspended) return;
  m->hqSuspended = suspend;
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int n = cellCount(grid);
  for (int i = 0; i < n; i++) {
    UIControl_Page *p = cellPage(cellAt(grid, i));
    if (p != nullptr) UIControl_Page_hqSuspend(p, suspend);
  }
}

/* ---- manager table ------------------------------------------------------------------------------- */

#define MGR(o) ((UIControl_DocViewItemManager *)(o))

// Takes an item apart and also copes with a half-built one, since mgrCreateItem uses it after an
// error. The cast needs the record to be the first member of the item.
static void mgrDestroyItem(void *o, DocViewItem *record) {
  UIControl_DocViewItemManager *m = MGR(o);
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)record;
  if (item == nullptr) return;
  // Walks the links rather than the items, so that removing the first one needs no special case.
  for (UIControl_DocViewItem **p = &m->items; *p != nullptr; p = &(*p)->next)
    if (*p == item) {
      *p = item->next;
      break;
    }
  // Removes callbacks that still carry this item as their user, before its memory goes.
  if (item->context != nullptr && item->context->lockingBase != nullptr)
    Locking_Callback_clear(Locking_Base_getCallback(item->context->lockingBase), item);
  // The animations go first, because stopping them still uses the page and the viewer. No end is
  // reported.
  stopPan(item, 0);
  stopZoom(item, 0);
  Animatee_destroy(item->animatee);
  item->animatee = nullptr;
  if (item->page != nullptr) {
    // The callbacks are cleared before the page is taken out and destroyed, so that no move
    // reaches an item that is half gone.
    Error_signalOomIfOom(UIControl_Page_setMotionCallbacks(item->page, nullptr, nullptr, nullptr));
    UIControl_Container_remove(C(m->control), C(item->page));
    UIControl_Object_destroy(&C(item->page)->object);
  }
  UIControl_DocView_Rulers_destroy(item->rulers);
  Pal_Mem_free(item);
}

// Builds an item step by step, each step running only if those before succeeded, and stores it in
// slot only at the end. After an error the slot stays null.
static int mgrCreateItem(void *o, Edr *doc, int display, int, DocViewItem **slot) {
  UIControl_DocViewItemManager *m = MGR(o);
  *slot = nullptr;
  // Zeroed memory matters here: members not reached before an error are null, and mgrDestroyItem
  // skips the page in that case.
  UIControl_DocViewItem *item = (UIControl_DocViewItem *)Pal_Mem_calloc(1, sizeof *item);
  if (item == nullptr) return Error_OutOfMemory;
  item->record = DocViewItem{item,          itemChangePage,    itemGetClient,
                             itemUpdateExtent, itemSetPanLimits, itemGetPagePanLimits,
                             itemAnimatePan, itemAnimateZoom,  itemAdjustMargins,
                             itemSetMargins, itemGetViewPanOffset, itemHqSuspend, itemFinishPan};
  item->manager = m;
  UIControl_Control *fv = C(m->control);
  item->context = fv->context;
  item->document = doc;
  item->scaleX = item->scaleY = 0x10000;
  // Set from the start, so that the first tracked move sizes the cells.
  item->scaleChanged = 1;
  int err = UIControl_DocView_Rulers_create(fv, &item->rulers);
  if (err == 0) {
    err = UIControl_Page_create(fv->context, &item->page);
    if (err == 0) {
      UIControl_Page_setDummyMode(item->page);
      UIControl_Page_setEdr(item->page, doc, (void *)(intptr_t)display);
      err = UIControl_Control_init(C(item->page), fv->context);
      // The page is destroyed here and its pointer cleared, because mgrDestroyItem would otherwise
      // try to remove it from a viewer it was never added to. The failed add below is handled the
      // same way.
      if (err != 0) {
        UIControl_Object_destroy(&C(item->page)->object);
        item->page = nullptr;
      }
    }
  }
  if (err == 0) {
    UIControl_Control_setZ(C(item->page), 0);
    err = UIControl_Container_add(fv, C(item->page));
    if (err != 0) {
      UIControl_Object_destroy(&C(item->page)->object);
      item->page = nullptr;
    }
  }
  if (err == 0) {
    UIControl_DocView_Rulers_setPageLimitsCallback(item->rulers, updatePageLimits, item);
    Error_signalOomIfOom(UIControl_Page_setMotionCallbacks(item->page, onPageMove, onPageScale, item));
    err = UIControl_DocView_Rulers_setEdr(item->rulers, doc);
  }
  // Linked in even after an error, so that mgrDestroyItem can undo everything in one way. The
  // newest item comes first, and the zoom, pan and document functions below work on that one.
  item->next = m->items;
  m->items = item;
  if (err != 0) {
    mgrDestroyItem(m, &item->record);
    return err;
  }
  *slot = &item->record;
  return 0;
}

// Items the library has not destroyed go with their manager, so that no page
// keeps calling back into an item or a manager that is gone.
static void mgrDestroy(void *o) {
  UIControl_DocViewItemManager *m = MGR(o);
  while (m->items != nullptr) mgrDestroyItem(o, (DocViewItem *)m->items);
  Pal_Mem_free(o);
}

// Without a grid, or when the scroll details cannot be read, the box stays the invalid one.
static void mgrGetClipContentBox(void *o, BoundingBox *box) {
  if (box == nullptr) return;
  *box = *BoundingBox_getMinInvalid();
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(MGR(o));
  if (grid == nullptr) return;
  // A grid without cells has no size to report yet, so the box is made so large that it hardly
  // limits anything.
  if (cellCount(grid) == 0) {
    *box = BoundingBox{-0x40000000, -0x40000000, 0x3FFFFFFF, 0x3FFFFFFF};
    return;
  }
  // gw and gh are how far the grid can scroll, gx and gy how far it has. A grid 400 wide with gw
  // 600 and gx 50 gives -50 to 949, the last pixel included.
  int32_t gw = 0, gx = 0, gh = 0, gy = 0;
  int err = UIControl_Panel_Grid_getScrollDetails(grid, &gw, &gx, &gh, &gy);
  if (err != 0) {
    dropOom(err);
    return;
  }
  // Display space grows downwards: the content starts where the scroll
  // position puts its first cell, on both axes alike.
  *box = BoundingBox{-gx, -gy, grid->width + gw - gx - 1, grid->height + gh - gy - 1};
}

// index, a and b are pointers passed as integers. Without a grid, index receives -1 and the other
// two are left as they were.
static void mgrGetCellAtPosition(void *o, intptr_t x, intptr_t y, intptr_t index, intptr_t a,
                                 intptr_t b) {
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(MGR(o));
  int *out = (int *)index;
  if (grid == nullptr) {
    if (out != nullptr) *out = -1;
    return;
  }
  UIControl_Panel_Grid_getCellAtPosition(grid, (int32_t)x, (int32_t)y, out, (int32_t *)a,
                                         (int32_t *)b);
}

// While this is off, onPageMove moves only the rulers and leaves the grid where it is.
static void mgrMotionTracking(void *o, int on) { MGR(o)->motionTracking = on; }

static void mgrGetMinPageSize(void *o, int several, int *width, int *height) {
  UIControl_DocViewItemManager *m = MGR(o);
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int w, h;
  if (grid == nullptr) {
    w = C(m->control)->width, h = C(m->control)->height;
  } else {
    w = grid->width, h = grid->height;
    if (several) {
      int n = cellCount(grid);
      // At most three pages share the width, and an empty grid is treated as if it had three. A
      // width of 320 with five cells and a gap of 10 gives (320 - 20) / 3 = 100. The height is not
      // divided.
      if (n == 0 || n > 3) n = 3;
      if (n != 1) {
        int32_t sx = 0, sy = 0;
        UIControl_Panel_Grid_getCellSeparation(grid, &sx, &sy);
        w = (int)((uint32_t)(w - (n - 1) * sx) / (uint32_t)n);
      }
    }
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

// Two passes: filled cells take the size of their page control, then the grid gets the laid-out
// size of each cell's page from the document, filled or not.
static void mgrPageSizesChanged(void *o) {
  UIControl_DocViewItemManager *m = MGR(o);
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int n = cellCount(grid);
  for (int i = 0; i < n; i++) {
    UIControl_Control *cell = cellAt(grid, i);
    UIControl_Page *p = cellPage(cell);
    if (p == nullptr) continue;
    // From here on the cell follows its page's size by itself through onGridPageMove. The cell is
    // the callback's user, so it must live as long as the callback is set.
    Error_signalOomIfOom(UIControl_Page_setMotionCallbacks(p, onGridPageMove, nullptr, cell));
    dropOom(UIControl_Control_setDimensions(cell, C(p)->width, C(p)->height));
  }
  Edr *doc = UIControl_DocViewItemManager_getDocument(m);
  for (int i = 0; i < n && doc != nullptr; i++) {
    int32_t section = 0, pageNumber = 0, w = 0, h = 0;
    Edr_Layout_Page *page = nullptr;
    // A page that cannot be had leaves the size at 0 by 0, and the loop goes on with the next
    // cell.
    if (Edr_Layout_getSectionAndPage(&section, &pageNumber, doc, i) == 0 &&
        Edr_Layout_getPage(&page, doc, section, pageNumber, Edr_Layout_Lock_Read) == 0) {
      // The extent is read between getting and releasing the page, while the read lock is held.
      const BoundingBox *b = Edr_Layout_docExtent(page->root);
      if (b != nullptr) w = b->x1 - b->x0, h = b->y1 - b->y0;
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    }
    dropOom(UIControl_Panel_Grid_setCellSizeByIndex(grid, i, w, h));
  }
  // A single update after the loop lays out all the new sizes together.
  if (grid != nullptr) dropOom(UIControl_Panel_update((UIControl_Panel *)grid));
}

/* ---- manager functions --------------------------------------------------------------------------- */

UIControl_DocViewItemManager *UIControl_DocViewItemManager_create(UIControl_FvSimple *control) {
  // Returns null without memory. The record's function table is how the document library reaches
  // the functions above, and its object is the manager itself.
  UIControl_DocViewItemManager *m =
      (UIControl_DocViewItemManager *)Pal_Mem_calloc(1, sizeof(UIControl_DocViewItemManager));
  if (m == nullptr) return nullptr;
  m->record = DocViewItemManager{m,
                                 mgrDestroy,
                                 mgrCreateItem,
                                 mgrDestroyItem,
                                 mgrGetClipContentBox,
                                 mgrGetCellAtPosition,
                                 mgrMotionTracking,
                                 mgrGetMinPageSize,
                                 mgrPageSizesChanged};
  m->control = control;
  // The focusable rectangle is kept as x0, y0, x1, y1 and starts as the whole control.
  m->focusable[0] = m->focusable[1] = 0;
  m->focusable[2] = C(control)->width, m->focusable[3] = C(control)->height;
  m->motionTracking = 1;
  return m;
}

// Goes through the record's own function, which destroys the items still left and then frees the
// manager.
void DocViewItemManager_destroy(DocViewItemManager *manager) {
  if (manager != nullptr && manager->destroy != nullptr) manager->destroy(manager->object);
}

// Null until there is an item; with several, the newest one's document is given.
Edr *UIControl_DocViewItemManager_getDocument(UIControl_DocViewItemManager *m) {
  return m != nullptr && m->items != nullptr ? m->items->document : nullptr;
}

void UIControl_DocViewItemManager_setFocusableRectangle(UIControl_DocViewItemManager *m,
                                                        int32_t x0, int32_t y0, int32_t x1,
                                                        int32_t y1) {
  if (m == nullptr) return;
  m->focusable[0] = x0, m->focusable[1] = y0, m->focusable[2] = x1, m->focusable[3] = y1;
}

int UIControl_DocView_ItemManager_getActiveArea(UIControl_DocViewItemManager *m, int32_t area[4]) {
  if (m == nullptr || area == nullptr) return 16;
  // The focusable rectangle is copied first and the copy then narrowed by the newest item's
  // rulers, which take the two x values before the two y values. The stored rectangle stays as it
  // was.
  for (int i = 0; i < 4; i++) area[i] = m->focusable[i];
  if (m->items != nullptr)
    UIControl_DocView_Rulers_adjustMargins(m->items->rulers, 0, &area[0], &area[2], &area[1],
                                           &area[3]);
  return 0;
}

// Called with 1 by animateZoom before it starts and with 0 when the zoom ends or is stopped. Cells
// not filled at that moment are not told.
void UIControl_DocViewItemManager_setCacheZooming(UIControl_DocViewItemManager *m, int on) {
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int n = cellCount(grid);
  for (int i = 0; i < n; i++) {
    UIControl_Page *p = cellPage(cellAt(grid, i));
    if (p != nullptr) dropOom(UIControl_Page_setCacheZooming(p, on));
  }
}

void UIControl_DocViewItemManager_setReservedRectangle(UIControl_DocViewItemManager *m,
                                                       int32_t x0, int32_t y0, int32_t x1,
                                                       int32_t y1) {
  if (m == nullptr) return;
  int32_t ox = 0, oy = 0;
  for (UIControl_DocViewItem *item = m->items; item != nullptr; item = item->next) {
    // A strip along the top moves the rulers' origin down to its lower edge; otherwise one along
    // the left moves it to its right edge. (0, 0, 800, 40) gives the origin (0, 40), and a
    // rectangle touching neither gives (0, 0).
    if (y0 == 0) oy = y1;
    else if (x0 == 0) ox = x1;
    UIControl_DocView_Rulers_setOrigin(item->rulers, ox, oy);
  }
}

int UIControl_DocViewItemManager_zoom(UIControl_DocViewItemManager *m, uint32_t scale, int32_t x,
                                      int32_t y, int32_t duration, int kind,
                                      UIControl_DocViewItem_ZoomFn callback, void *user) {
  if (m == nullptr || m->items == nullptr) return 0;
  UIControl_DocViewItem *item = m->items;
  // The fixed point must be set before the zoom starts. If memory runs out here the zoom still
  // goes ahead; other errors end it.
  int err = UIControl_Page_setZoomOrig(item->page, x, y);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  else if (err != 0) return err;
  return animateZoom(item, (int32_t)scale, (int32_t)scale, duration, kind, callback, user);
}

int UIControl_DocViewItemManager_panBy(UIControl_DocViewItemManager *m, int32_t dx, int32_t dy,
                                       int32_t duration, int kind) {
  if (m == nullptr || m->items == nullptr) return 0;
  return animatePan(m->items, dx, dy, duration, kind);
}

int UIControl_DocViewItemManager_panTo(UIControl_DocViewItemManager *m, int32_t x, int32_t y,
                                       int32_t duration, int kind) {
  if (m == nullptr || m->items == nullptr) return 0;
  // The target is turned into a step from the page's present position. animatePan starts its
  // tracks from the same position, so the page ends at (x, y) even if another pan was under way.
  UIControl_Control *p = C(m->items->page);
  return animatePan(m->items, x - p->x, y - p->y, duration, kind);
}

int UIControl_DocViewItemManager_moving(const UIControl_DocViewItemManager *m) {
  if (m == nullptr) return 0;
  // A finished animation stays in its slot until the next one replaces it.
  for (const UIControl_DocViewItem *item = m->items; item != nullptr; item = item->next) {
    const Animation *pan = item->panAnimation, *zoom = item->zoomAnimation;
    if ((pan != nullptr && !pan->finished) || (zoom != nullptr && !zoom->finished)) return 1;
  }
  return 0;
}

// Finds the first filled cell with a selection and pans so that the selection comes into the
// focusable rectangle. Later cells are not looked at, and without a selection nothing moves.
int UIControl_DocViewItemManager_panToSelection(UIControl_DocViewItemManager *m, int force,
                                                int kind) {
  if (m == nullptr) return 0;
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int n = cellCount(grid);
  for (int i = 0; i < n; i++) {
    UIControl_Control *cell = cellAt(grid, i);
    UIControl_Page *p = cellPage(cell);
    if (p == nullptr) continue;
    int32_t k[10];
    // 0x7FFFFFFF marks a limit as not set, so a page that leaves any of entries 6 to 9 alone
    // counts as having no selection.
    for (int j = 0; j < 10; j++) k[j] = 0x7FFFFFFF;
    int err = UIControl_Page_getSelectionLimits(p, nullptr, nullptr, nullptr, nullptr, k);
    if (err != 0) {
      if (err == Error_OutOfMemory) {
        Error_setIgnoreErrOom();
        return 0;
      }
      return err;
    }
    if (k[6] == 0x7FFFFFFF || k[7] == 0x7FFFFFFF || k[8] == 0x7FFFFFFF || k[9] == 0x7FFFFFFF)
      continue;
    // The limits are relative to the page; adding the cell's position makes them comparable with
    // the focusable rectangle.
    int32_t X0 = k[6] + cell->x, Y0 = k[7] + cell->y, X1 = k[8] + cell->x, Y1 = k[9] + cell->y;
    const int32_t *f = m->focusable;
    int inX = f[0] <= X0 && X1 <= f[2], inY = f[1] <= Y0 && Y1 <= f[3];
    // An axis that already fits is left alone; on the other the two centres are brought together.
    // With a focus range of 0 to 400 and a selection from 500 to 540, dx is 200 - 520 = -320.
    int32_t dx = inX ? 0 : (f[0] + f[2]) / 2 - (X0 + X1) / 2;
    int32_t dy = inY ? 0 : (f[1] + f[3]) / 2 - (Y0 + Y1) / 2;
    // With force set, a selection that already fits still starts a pan, by (0, 0).
    if (inX && inY && !force) return 0;
    return UIControl_DocViewItemManager_panBy(m, dx, dy, 1000, kind);
  }
  return 0;
}

void UIControl_DocViewItemManager_calcPixelsToPosition(UIControl_DocViewItemManager *m, int code,
                                                       int32_t *outX, int32_t *outY) {
  // Cleared first, so each early return below means no move.
  if (outX != nullptr) *outX = 0;
  if (outY != nullptr) *outY = 0;
  if (m == nullptr || m->items == nullptr) return;
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  if (grid == nullptr) return;
  int32_t gw = 0, gx = 0, gh = 0, gy = 0;
  if (UIControl_Panel_Grid_getScrollDetails(grid, &gw, &gx, &gh, &gy) != 0) return;
  const int32_t *f = m->focusable;
  int32_t x0 = f[0], y0 = f[1];
  uint32_t W = (uint32_t)(f[2] - f[0]), H = (uint32_t)(f[3] - f[1]);
  UIControl_Control *pc = C(m->items->page);
  int32_t px = pc->x, py = pc->y, pw = pc->width, ph = pc->height;
  // Corners and sides of either family, relative to its first code.
  int page = code >= 0x10003 && code <= 0x1000B;
  // The first family of codes aligns the current page, the second the whole scrolled content. Both
  // share one order: 0x10006 is page code 3, the bottom right, and 0x10014 is document code 0, the
  // top left.
  int doc = code >= 0x10014 && code <= 0x1001C;
  if (!page && !doc) return;
  int rel = page ? code - 0x10003 : code - 0x10014; // 0 TL 1 TR 2 BL 3 BR 4 C 5 B 6 R 7 T 8 L
  int corner = rel <= 3, side = rel == 6 || rel == 8;
  // When the page is no wider than the area there is nothing to align sideways: the left and right
  // sides give no move, and corners turn into plain top or bottom.
  if ((corner || side) && (uint32_t)(pw + gx) <= (uint32_t)(x0 + (int32_t)W)) {
    if (side) return;
    rel = rel <= 1 ? 7 : 5;
  }
  // The same for height, but only with at most one cell, since further cells add to the height
  // that can be scrolled.
  if ((rel == 7 || rel == 5) && cellCount(grid) <= 1 &&
      (uint32_t)(ph + gy) < (uint32_t)(y0 + (int32_t)H))
    return;
  int32_t dx = 0, dy = 0;
  if (page) {
    // Brings the page's far edges to those of the area. With the area ending at 400 and a page at
    // -100 that is 600 wide, right is 400 - 500 = -100.
    int32_t right = x0 + (int32_t)W - (px + pw), bottom = y0 + (int32_t)H - (py + ph);
    switch (rel) {
    case 0: dx = x0 - px, dy = y0 - py; break;
    case 1: dx = right, dy = y0 - py; break;
    case 2: dx = x0 - px, dy = bottom; break;
    case 3: dx = right, dy = bottom; break;
    case 4:
      dx = (int32_t)(W >> 1) - (int32_t)((uint32_t)pw >> 1) - px;
      dy = (int32_t)(H >> 1) - (int32_t)((uint32_t)ph >> 1) - py;
      break;
    case 5: dy = bottom; break;
    case 6: dx = right; break;
    case 7: dy = y0 - py; break;
    case 8: dx = x0 - px; break;
    }
  } else {
    switch (rel) {
    // Moves are opposite in sign to scrolling: going back to the start takes gx, going to the end
    // takes gx - gw. With gx 50 and gw 600 these are 50 and -550.
    case 0: dx = gx, dy = gy; break;
    case 1: dx = gx - gw, dy = gy; break;
    case 2: dx = gx, dy = gy - gh; break;
    case 3: dx = gx - gw, dy = gy - gh; break;
    case 4:
      dx = (int32_t)((uint32_t)((int32_t)W + gx) >> 1) - (int32_t)((uint32_t)((int32_t)W + gw) >> 1);
      dy = (int32_t)((uint32_t)((int32_t)H + gy) >> 1) - (int32_t)((uint32_t)((int32_t)H + gh) >> 1);
      break;
    case 5: dy = gy - abs(gh); break;
    case 6: dx = gx - gw; break;
    case 7: dy = gy; break;
    case 8: dx = gx; break;
    }
  }
  if (outX != nullptr) *outX = dx;
  if (outY != nullptr) *outY = dy;
}

// Works only for a page that an item is currently showing; another page, or no document, gives 8.
// The position is that of the item's page control, not of a grid cell.
int UIControl_DocViewItemManager_getPagePosition(UIControl_DocViewItemManager *m, int page,
                                                 int32_t *x, int32_t *y, int32_t *width,
                                                 int32_t *height) {
  Edr *doc = UIControl_DocViewItemManager_getDocument(m);
  if (doc == nullptr) return 8;
  int32_t section = 0, pageNumber = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &pageNumber, doc, page);
  if (err != 0) return err;
  for (UIControl_DocViewItem *item = m->items; item != nullptr; item = item->next) {
    if (item->section != section || item->pageIndex != pageNumber) continue;
    UIControl_Control *c = C(item->page);
    if (x != nullptr) *x = c->x;
    if (y != nullptr) *y = c->y;
    if (width != nullptr) *width = c->width;
    if (height != nullptr) *height = c->height;
    return 0;
  }
  return 8;
}

// The cell containing (x, y) strictly inside, its page control and the
// point relative to the cell.
static UIControl_Page *pageAtPoint(UIControl_DocViewItemManager *m, int32_t *x, int32_t *y) {
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int n = cellCount(grid);
  for (int i = 0; i < n; i++) {
    UIControl_Control *cell = cellAt(grid, i);
    if (cell == nullptr) continue;
    // The edges do not count on any side: a cell starting at x = 100 is first hit at 101, and a
    // point in the gap between cells finds nothing.
    if (cell->x < *x && *x < cell->x + cell->width && cell->y < *y && *y < cell->y + cell->height) {
      UIControl_Page *p = cellPage(cell);
      // An unfilled cell ends the search. x and y are changed only when a page is returned.
      if (p == nullptr) return nullptr;
      *x -= cell->x, *y -= cell->y;
      return p;
    }
  }
  return nullptr;
}

int UIControl_DocViewItemManager_insertAutoshapeAtPosition(UIControl_DocViewItemManager *m,
                                                           const char *name, const void *data,
                                                           int32_t x, int32_t y) {
  // pageAtPoint rewrites x and y in place, so the page receives the point relative to its cell.
  // With no page there, the answer is 0 and nothing is inserted.
  UIControl_Page *p = pageAtPoint(m, &x, &y);
  return p != nullptr ? UIControl_Page_insertAutoshapeAtPosition(p, name, data, x, y) : 0;
}

int UIControl_DocViewItemManager_setSelectionBounds(UIControl_DocViewItemManager *m, int32_t x,
                                                    int32_t y, int32_t width, int32_t height) {
  // Only the position is made relative to the cell; width and height are passed on as they are.
  UIControl_Page *p = pageAtPoint(m, &x, &y);
  return p != nullptr ? UIControl_Page_setSelectionBounds(p, x, y, width, height) : 0;
}

int UIControl_DocViewItemManager_setSelectionPosition(UIControl_DocViewItemManager *m, int32_t x,
                                                      int32_t y) {
  UIControl_Page *p = pageAtPoint(m, &x, &y);
  return p != nullptr ? UIControl_Page_setSelectionPosition(p, x, y) : 0;
}

// There is no point to go by here, so the pages are asked in turn, and the first that reports a
// non-zero value in caps gets the new size. An error from one page ends the search.
int UIControl_DocViewItemManager_setSelectionDimensions(UIControl_DocViewItemManager *m,
                                                        int32_t width, int32_t height) {
  UIControl_Control *grid = UIControl_DocViewItemManager_getGrid(m);
  int n = cellCount(grid);
  for (int i = 0; i < n; i++) {
    UIControl_Page *p = cellPage(cellAt(grid, i));
    if (p == nullptr) continue;
    int32_t caps = 0;
    int err = UIControl_Page_getSelectionLimits(p, &caps, nullptr, nullptr, nullptr, nullptr);
    if (err != 0) return err;
    if (caps != 0) return UIControl_Page_setSelectionDimensions(p, width, height);
  }
  return 0;
}
