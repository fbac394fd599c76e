// Grid handles: the grid's own members and its cache flush.
#include "ui/ue2/panels/ue2_grid.h"

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

namespace {

// Calls check the handle, then under the component lock either use the handle's open property
// cache or go to the grid object's method table. cachedSet, cachedGet and cachedGet2 make that
// choice with one dirty bit per value or pair, while direct goes to the grid at once and passes
// its error on. UE2Grid_endPropertyCache ends a batch: the shared control flush runs first, then
// one grid update takes the cached values and dirty bits, then the cache is destroyed. A value set
// during a batch therefore does not reach the grid until that flush.
bool isGrid(UE2Control *h) {
  return valid(h) && h->controlInterface->interfaceId == IControlGridClass_ID &&
         h->controlInterface->methodCount >= IControlGrid_SlotCount;
}
// Use only after isGrid has passed: the cast rests on the interface ID and slot count tested
// there, and h is not tested for null here.
const IControlGrid_Methods *gridSlots(UE2Control *h) {
  return (const IControlGrid_Methods *)h->controlInterface->methodTable;
}
IControlObj *gridObject(UE2Control *h) { return (IControlObj *)h->controlInterface; }
// The cast to the grid's longer record holds because UE2Panel_beginPropertyCache picks the size by
// interface ID and gives a grid sizeof(UE2GridCache).
UE2GridCache *gridCache(UE2Control *h) { return (UE2GridCache *)h->propertyCache; }

// A cached setter: into the open cache, else through the interface, whose
// operation reports nothing.
template <typename Store, typename Call>
UE2Error *cachedSet(UE2Grid *g, uint32_t bit, Store store, Call call) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  Locked lock(h);
  // The pointer is read with the lock held, and the flush also destroys the cache under the lock,
  // so the cache cannot go away between this test and the store.
  if (UE2GridCache *c = gridCache(h)) {
    store(c);
    // Or-ing keeps the bits of values set earlier in the batch. Setting one value twice leaves one
    // bit and the later value, so the flush passes just that one.
    c->container.common.dirtyFlags |= bit;
  } else {
    call(gridSlots(h), gridObject(h));
  }
  return nullptr;
}

// A one-value getter: 0 stored first, then the pending value while its
// bit is set, else the grid's.
template <typename Load, typename Call>
UE2Error *cachedGet(UE2Grid *g, int32_t *out, uint32_t bit, Load load, Call call) {
  UE2Control *h = UE2Control_from(g);
  if (out != nullptr) *out = 0;
  // The handle is judged before the out, so a call with both wrong gets the invalid-handle error.
  if (!isGrid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  // An open cache alone does not decide the source, as a field whose bit is clear was not set in
  // this batch. After setRowCount(4) in a new batch, getRowCount reads 4 from the cache while
  // getColumnCount still asks the grid.
  UE2GridCache *c = gridCache(h);
  *out = c != nullptr && (c->container.common.dirtyFlags & bit) ? load(c) : call(gridSlots(h), gridObject(h));
  return nullptr;
}

// A two-value getter: both outs required, nothing stored on failure.
template <typename Load, typename Call>
UE2Error *cachedGet2(UE2Grid *g, int32_t *a, int32_t *b, uint32_t bit, Load load, Call call) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  if (a == nullptr || b == nullptr) return bad(h);
  Locked lock(h);
  UE2GridCache *c = gridCache(h);
  // One bit covers both values, so the pair comes whole from one source and a pending half is not
  // mixed with one of the grid's.
  if (c != nullptr && (c->container.common.dirtyFlags & bit)) load(c, a, b);
  else call(gridSlots(h), gridObject(h), a, b);
  return nullptr;
}

// An uncached member; call returns the interface's error or null.
template <typename Call>
UE2Error *direct(UE2Grid *g, Call call) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  IErrorClass *e = nullptr;
  {
    // The lock covers the interface call alone; it is released before wrap turns the error into a
    // handle error.
    Locked lock(h);
    e = call(gridSlots(h), gridObject(h));
  }
  return wrap(h, e);
}

using M = const IControlGrid_Methods *;
using O = IControlObj *;

// The interface objects an attached slider may have.
bool isSliderObject(IUnknownBaseClass *o) {
  // The slot count is tested along with the ID, so an object whose method table is shorter than
  // the slider base's is refused whatever ID it carries.
  return o != nullptr && o->methodCount >= IControlSliderBase_SlotCount &&
         (o->interfaceId == IControlSliderClass_ID || o->interfaceId == IControlScrollbarClass_ID ||
          o->interfaceId == IControlSliderBaseClass_ID);
}

} // namespace

/* ---- the cache ---- */

UE2Error *UE2Grid_endPropertyCache(UE2Grid *g) {
  // The two kinds of failure end differently. An error from the shared flush leaves the cache and
  // its values in place, so the batch can go on; an error from the grid's update or from a setter
  // after it still destroys the cache, and values not yet applied are lost.
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  // Ending without a batch is a success, not an error.
  if (h->propertyCache == nullptr) return nullptr;
  Locked lock(h);
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  UE2GridCache *c = gridCache(h);
  UE2PanelCache *p = &c->container;
  UE2PropertyCache *k = &p->common;
  // Every value by its name: the grid's operation takes the column count
  // first and applies the row count first.
  IErrorClass *e = gridSlots(h)->updateGrid(
      gridObject(h), k->propertyValues, k->dirtyProperties, k->originX, k->originY, k->visible, k->enabled, k->data,
      p->caching, p->clipping, p->passThroughWindowExtent, p->mode3d, p->zBuffer, p->focusMode,
      /*columns=*/c->columnCount, /*rows=*/c->rowCount, c->cellWidth, c->cellHeight, c->pendingType, c->highlight,
      c->highlightColumn, c->highlightRow, c->highlightStyle, c->inertiaMaxSpeed, c->inertiaDeceleration,
      k->dirtyFlags);
  const IControlPanel_Methods *panel = &gridSlots(h)->panel;
  // The update has no parameter for the accelerator key, focus index or drag support, so each goes
  // through its own setter when its bit is set. The first error stops the chain: if
  // setAcceleratorKey fails, the focus index and drag support are not sent.
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = panel->interactive.common.setAcceleratorKey(gridObject(h), k->acceleratorKey);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = panel->interactive.common.setFocusIndex(gridObject(h), k->focusIndex);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_DragSupport))
    e = panel->interactive.setDragSupport(gridObject(h), k->dragSupport);
  // Reached on success and failure alike. c, p and k point into this cache, so nothing below may
  // use them.
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, e);
}

/* ---- cached members ---- */

UE2Error *UE2Grid_setColumnCount(UE2Grid *g, int32_t count) {
  return cachedSet(g, UE2GridCache_ColumnCount, [&](UE2GridCache *c) { c->columnCount = count; },
                   [&](M m, O o) { m->setColumnCount(o, count); });
}
UE2Error *UE2Grid_getColumnCount(UE2Grid *g, int32_t *out) {
  return cachedGet(g, out, UE2GridCache_ColumnCount, [](UE2GridCache *c) { return c->columnCount; },
                   [](M m, O o) { return m->getColumnCount(o); });
}
UE2Error *UE2Grid_setRowCount(UE2Grid *g, int32_t count) {
  return cachedSet(g, UE2GridCache_RowCount, [&](UE2GridCache *c) { c->rowCount = count; },
                   [&](M m, O o) { m->setRowCount(o, count); });
}
UE2Error *UE2Grid_getRowCount(UE2Grid *g, int32_t *out) {
  return cachedGet(g, out, UE2GridCache_RowCount, [](UE2GridCache *c) { return c->rowCount; },
                   [](M m, O o) { return m->getRowCount(o); });
}
UE2Error *UE2Grid_setCellSize(UE2Grid *g, int32_t width, int32_t height) {
  // Width and height share one bit, so a batch holds both or neither.
  return cachedSet(g, UE2GridCache_CellSize, [&](UE2GridCache *c) { c->cellWidth = width, c->cellHeight = height; },
                   [&](M m, O o) { m->setCellSize(o, width, height); });
}
UE2Error *UE2Grid_getCellSize(UE2Grid *g, int32_t *width, int32_t *height) {
  return cachedGet2(
      g, width, height, UE2GridCache_CellSize,
      [](UE2GridCache *c, int32_t *a, int32_t *b) { *a = c->cellWidth, *b = c->cellHeight; },
      [](M m, O o, int32_t *a, int32_t *b) { m->getCellSize(o, a, b); });
}
UE2Error *UE2Grid_setHighlight2d(UE2Grid *g, int32_t column, int32_t row) {
  // The column and row have cache fields apart from the plain highlight's, so one batch can carry
  // both forms, and the flush passes both to the grid's update.
  return cachedSet(
      g, UE2GridCache_Highlight2d, [&](UE2GridCache *c) { c->highlightColumn = column, c->highlightRow = row; },
      [&](M m, O o) { m->setHighlight2d(o, column, row); });
}
UE2Error *UE2Grid_getHighlight2d(UE2Grid *g, int32_t *column, int32_t *row) {
  return cachedGet2(
      g, column, row, UE2GridCache_Highlight2d,
      [](UE2GridCache *c, int32_t *a, int32_t *b) { *a = c->highlightColumn, *b = c->highlightRow; },
      [](M m, O o, int32_t *a, int32_t *b) { m->getHighlight2d(o, a, b); });
}
UE2Error *UE2Grid_setInertiaConfig(UE2Grid *g, int32_t maxSpeed, int32_t deceleration) {
  // The values are not converted or checked here: a top speed of 1.5 pixels per ms has to arrive
  // as 0x18000, and a negative one goes on as it is.
  return cachedSet(
      g, UE2GridCache_Inertia,
      [&](UE2GridCache *c) { c->inertiaMaxSpeed = maxSpeed, c->inertiaDeceleration = deceleration; },
      [&](M m, O o) { m->setInertiaConfig(o, maxSpeed, deceleration); });
}
UE2Error *UE2Grid_getInertiaConfig(UE2Grid *g, int32_t *maxSpeed, int32_t *deceleration) {
  return cachedGet2(
      g, maxSpeed, deceleration, UE2GridCache_Inertia,
      [](UE2GridCache *c, int32_t *a, int32_t *b) { *a = c->inertiaMaxSpeed, *b = c->inertiaDeceleration; },
      [](M m, O o, int32_t *a, int32_t *b) { m->getInertiaConfig(o, a, b); });
}

/* ---- members that act at once ---- */

UE2Error *UE2Grid_setCellSizeUnits(UE2Grid *g, int32_t unit) {
  // The unit has no place in the cache. Set during a batch it reaches the grid now, while a cell
  // size set in the same batch waits for the flush.
  return direct(g, [&](M m, O o) -> IErrorClass * {
    m->setCellSizeUnits(o, unit);
    return nullptr;
  });
}
UE2Error *UE2Grid_setCellSizeByIndex(UE2Grid *g, int32_t index, int32_t width, int32_t height) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  // Tested after the handle, so a bad handle is reported first. An index of 0 or more goes on, and
  // its upper limit is left to the grid's own error.
  if (index < 0) return bad(h);
  return direct(g, [&](M m, O o) { return m->setCellSizeByIndex(o, index, width, height); });
}
UE2Error *UE2Grid_setCellSeparation(UE2Grid *g, int32_t horizontal, int32_t vertical) {
  return direct(g, [&](M m, O o) -> IErrorClass * {
    m->setCellSeparation(o, horizontal, vertical);
    return nullptr;
  });
}
UE2Error *UE2Grid_getCellSeparation(UE2Grid *g, int32_t *horizontal, int32_t *vertical) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  // The outs are tested here because direct knows nothing of them and would hand a null to the
  // grid.
  if (horizontal == nullptr || vertical == nullptr) return bad(h);
  return direct(g, [&](M m, O o) -> IErrorClass * {
    m->getCellSeparation(o, horizontal, vertical);
    return nullptr;
  });
}
UE2Error *UE2Grid_setZoomFactor(UE2Grid *g, int32_t zoom) {
  return direct(g, [&](M m, O o) -> IErrorClass * {
    m->setZoomFactor(o, zoom);
    return nullptr;
  });
}
UE2Error *UE2Grid_getZoomFactor(UE2Grid *g, int32_t *out) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  return direct(g, [&](M m, O o) -> IErrorClass * {
    m->getZoomFactor(o, out);
    return nullptr;
  });
}
UE2Error *UE2Grid_setScrollDetails(UE2Grid *g, int32_t x, int32_t y) {
  // This lambda returns the interface's error, so a refusal reaches the caller; the members whose
  // lambdas end in return nullptr have no error to pass on.
  return direct(g, [&](M m, O o) { return m->setScrollDetails(o, x, y); });
}
UE2Error *UE2Grid_getScrollDetails(UE2Grid *g, int32_t *horizontalRange, int32_t *x, int32_t *verticalRange,
                                   int32_t *y) {
  return direct(g, [&](M m, O o) { return m->getScrollDetails(o, horizontalRange, x, verticalRange, y); });
}
UE2Error *UE2Grid_getScrollForCell(UE2Grid *g, int32_t index, int32_t *x, int32_t *y) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  if (x == nullptr || y == nullptr) return bad(h);
  // The outs keep their values when the cell is refused.
  int32_t cx = 0, cy = 0;
  UE2Error *e = direct(g, [&](M m, O o) { return m->getScrollForCell(o, index, &cx, &cy); });
  if (e == nullptr) *x = cx, *y = cy;
  return e;
}
UE2Error *UE2Grid_setActiveArea(UE2Grid *g, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return direct(g, [&](M m, O o) -> IErrorClass * {
    m->setActiveArea(o, left, top, right, bottom);
    return nullptr;
  });
}
UE2Error *UE2Grid_attachSlider(UE2Grid *g, UE2Slider *slider) {
  UE2Control *h = UE2Control_from(g);
  if (!isGrid(h)) return invalid(h);
  // Stays null for a null slider, which goes to the grid without the slider test.
  IUnknownBaseClass *object = nullptr;
  if (slider != nullptr) {
    object = ((UE2Control *)slider)->controlInterface;
    if (!isSliderObject(object)) return bad(h);
  }
  return direct(g, [&](M m, O o) { return m->attachSlider(o, object); });
}
