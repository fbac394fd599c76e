// Grid panels (see grid.h).
#include "ui/controls/panels/grid.h"

#include "libraries/display/animatee.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/interaction/ravivur_grid.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/panels/slider.h"

// Joins a panel's children to a two-dimensional controller that holds the grid's shape, scroll
// position and highlight. Mouse input, direct or from a child, meets in doMouse and becomes pen
// calls, while arrow keys become nudges; the controller reports back through onHighlightChanged
// and onScroll. Highlight setters, nudges and callbacks end in the changeHighlighted entry, which
// compares with previousHighlight, moves the focus and fires the events. Changes of shape pass
// through keepHighlight, and onLayout carries the scroll position to an attached slider. The
// controller exists only after a successful init and until destroy, so it is tested before use.
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }
static UIControl_Panel_Grid *G(UIControl_Control *c) { return (UIControl_Panel_Grid *)c; }
// Covers both a null control and a grid without a controller, so a single test of R(c) is enough
// before G(c) is used.
static Ravivur_Selection2d *R(UIControl_Control *c) { return c ? G(c)->controller : nullptr; }
static void ignoreOom(int err) { Error_signalOomIfOom(err); }
// The controller's answer to a message (1: handled) and the report that
// the highlight moved are no error codes: the controller signals its own
// failures.
static void answered(int) {}

static const char *gridGetType(UIControl_Object *) { return "panel_grid"; }

static uint32_t fire(UIControl_Control *c, uint32_t sub, intptr_t a, intptr_t b, intptr_t d2 = 0,
                     intptr_t d3 = 0, intptr_t d4 = 0) {
  // Without a subscriber no event is built and the answer is 0, the same as for an event nobody
  // handled.
  if (!(c->eventSubMask & sub))
    return 0;
  UIControl_Event e = {5, 0, sub, {a, b, d2, d3, d4, 0, 0}};
  return UIControl_Control_fireEvent(c, &e);
}

// Answers 0 without a controller or when the counts cannot be read, so a caller must test the
// result before dividing by it.
static int realColumns(UIControl_Control *c) {
  int columns = 0, rows = 0;
  if (R(c))
    ignoreOom(Ravivur_Grid_getRealCounts(R(c), &columns, &rows, nullptr, nullptr));
  return columns;
}

/* ---- controller callbacks ----------------------------------------------------------------- */

static void onHighlightChanged(void *data) {
  UIControl_Control *c = (UIControl_Control *)data;
  // The -1 is not a highlight: the entry ignores its second argument and asks the controller for
  // the current cell.
  answered(T(c)->container.changeHighlighted(c, -1));
}

static void onScroll(void *data, int32_t a, int32_t b, int32_t d, int32_t e, int32_t f) {
  UIControl_Control *c = (UIControl_Control *)data;
  // One movement gives two events with separate subscriptions: the plain one carries only the
  // first value, the 2d one all five.
  fire(c, UIControl_Grid_Scroll, a, 0);
  fire(c, UIControl_Grid_Scroll2d, a, b, d, e, f);
}

/* ---- highlight ---------------------------------------------------------------------------- */

int UIControl_Panel_Grid_getHighlight(UIControl_Control *c, int32_t *index) {
  *index = -1;
  if (!R(c))
    return 8;
  return Ravivur_Grid_getHighlight(R(c), index);
}

int UIControl_Panel_Grid_moving(UIControl_Control *c) {
  const Ravivur_Selection2d *r = R(c);
  // A pending request counts as movement even while the state is still idle.
  return r != nullptr && (r->state != Ravivur2d_Idle || r->pending) ? 1 : 0;
}

int UIControl_Panel_Grid_getHighlight2d(UIControl_Control *c, int32_t *column, int32_t *row) {
  *column = *row = -1;
  return R(c) ? Ravivur_Grid_getHighlight2d(R(c), column, row) : 8;
}

int32_t UIControl_Panel_Grid_Internal_getPreviousHighlight(UIControl_Control *c) {
  return c ? G(c)->previousHighlight : -1;
}

// Splits an index over the real column count (nothing without columns).
static void moveAtOnce(UIControl_Control *c, int32_t index) {
  // Index 7 over 3 real columns becomes column 1, row 2. The test also keeps the division below
  // from meeting zero.
  int columns = realColumns(c);
  if (columns <= 0 || index < 0)
    return;
  answered(Ravivur_Grid_moveToXY(R(c), (int32_t)((uint32_t)index % (uint32_t)columns),
                                  (int32_t)((uint32_t)index / (uint32_t)columns)));
}

int UIControl_Panel_Grid_setHighlight(UIControl_Control *c, int32_t index) {
  if (!R(c))
    return 8;
  // A displayed grid hands the new highlight to the controller as a request; one that is not
  // displayed is put on the cell at once.
  if (c->flags & UIControl_Flag_Displayed)
    answered(Ravivur_Grid_setHighlight(R(c), index));
  else
    moveAtOnce(c, index);
  // The controller may already have reported this change through its callback. The second call
  // then finds previousHighlight equal and does nothing, so the events are not doubled; the result
  // in that case is 0.
  return T(c)->container.changeHighlighted(c, index);
}

int UIControl_Panel_Grid_setHighlight2d(UIControl_Control *c, int32_t column, int32_t row) {
  if (!R(c))
    return 8;
  if (c->flags & UIControl_Flag_Displayed)
    answered(Ravivur_Grid_setHighlight2d(R(c), column, row));
  else
    answered(Ravivur_Grid_moveToXY(R(c), column, row));
  return T(c)->container.changeHighlighted(c, -1);
}

int UIControl_Panel_Grid_nudgeHighlight(UIControl_Control *c, int32_t steps) {
  if (!R(c))
    return 8;
  answered(Ravivur_Grid_nudgeHighlight(R(c), steps));
  return T(c)->container.changeHighlighted(c, -1);
}

int UIControl_Panel_Grid_nudgeHighlight2d(UIControl_Control *c, int32_t columns, int32_t rows) {
  if (!R(c))
    return 8;
  answered(Ravivur_Grid_nudgeHighlight2d(R(c), columns, rows));
  return T(c)->container.changeHighlighted(c, -1);
}

int UIControl_Panel_Grid_Internal_changeHighlighted(UIControl_Control *c, int) {
  UIControl_Panel_Grid *g = G(c);
  UIControl_Panel *p = &g->panel;
  int32_t index = -1;
  UIControl_Panel_Grid_getHighlight(c, &index);
  // Compares the controller's current cell with the last one reported. Answers 0 for no change and
  // 1 once a change has been announced.
  if (index == g->previousHighlight)
    return 0;
  // Stored before the focus moves and the events fire, so a handler that comes back here with the
  // same highlight stops at the test above.
  g->previousHighlight = index;
  int count = UIControl_Container_getCount(c);
  // A highlight on a cell without a child leaves focusedChild alone, but the events below still
  // report it.
  if (index >= 0 && index < count) {
    UIControl_Control *child = UIControl_Container_get(c, index);
    if (child != p->focusedChild) {
      // Read before the old child loses the focus, so the decision does not depend on what that
      // call does to the grid's flags.
      int hadFocus = (c->flags & UIControl_Flag_Focus) != 0;
      // The highlight moves even where the focus cannot follow it.
      if (hadFocus && p->focusedChild)
        ignoreOom(UIControl_Control_setFocus(p->focusedChild, 0, 1));
      if (child && UIControl_Control_isFocusable(child, 0)) {
        // Recorded even when the grid has no focus; the child is given the focus only if the grid
        // had it.
        p->focusedChild = child;
        if (hadFocus)
          ignoreOom(UIControl_Control_setFocus(child, 1, 1));
      } else {
        p->focusedChild = nullptr;
      }
    }
  }
  int32_t column = -1, row = -1;
  UIControl_Panel_Grid_getHighlight2d(c, &column, &row);
  fire(c, UIControl_Grid_Highlight2d, column, row);
  fire(c, UIControl_Grid_Highlight, index, 0);
  return 1;
}

int UIControl_Panel_Grid_Internal_select(UIControl_Control *c, int) {
  int32_t index = -1, column = -1, row = -1;
  UIControl_Panel_Grid_getHighlight(c, &index);
  UIControl_Panel_Grid_getHighlight2d(c, &column, &row);
  int r = 0;
  if (c->eventSubMask & UIControl_Grid_Select2d)
    r = (int)fire(c, UIControl_Grid_Select2d, column, row);
  // With both kinds subscribed both events fire, and the answer is that of the plain one, which
  // comes last.
  if (c->eventSubMask & UIControl_Grid_Select)
    r = (int)fire(c, UIControl_Grid_Select, index, 0);
  return r;
}

/* ---- shape of the grid -------------------------------------------------------------------- */

enum { Change_Type, Change_CellSize, Change_Columns, Change_Rows };

// Applies one change of shape and keeps the highlight on the same index, not on the same column
// and row. With 4 real columns, column 1 of row 2 is index 9; after a change to 3 real columns
// that index is column 0 of row 3.
static int keepHighlight(UIControl_Control *c, int what, int32_t a, int32_t b) {
  if (!R(c))
    return 8;
  int columns = 0, rows = 0, realC = 0, realR = 0;
  ignoreOom(Ravivur_Grid_getColumnCount(R(c), &columns));
  ignoreOom(Ravivur_Grid_getRowCount(R(c), &rows));
  // The counts and the highlight must be read before the setter runs: the index has to be worked
  // out with the old column count, while moveAtOnce splits it with the new one.
  ignoreOom(Ravivur_Grid_getRealCounts(R(c), &realC, &realR, nullptr, nullptr));
  int32_t column = 0, row = 0;
  Ravivur_Grid_getHighlight2d(R(c), &column, &row);
  // Worked out in 64 bits, since row times columns can exceed 32; an index that does not fit is
  // dropped before the move.
  int64_t index = (int64_t)column + (int64_t)row * realC;
  int err = 0;
  switch (what) {
  case Change_Type:
    err = Ravivur_Grid_setType(R(c), a);
    break;
  case Change_CellSize:
    err = Ravivur_Grid_setStep(R(c), a, b);
    break;
  case Change_Columns:
    err = Ravivur_Grid_setColumnCount(R(c), a);
    break;
  default:
    err = Ravivur_Grid_setRowCount(R(c), a);
    break;
  }
  ignoreOom(err);
  // Type and cell size move the highlight whatever the setter answered. A new column or row count
  // does so only if it was accepted and differs from the old one.
  int move = what == Change_Type || what == Change_CellSize ||
             (err == 0 && ((what == Change_Columns && a != columns) || (what == Change_Rows && a != rows)));
  if (move && index >= 0 && index <= INT32_MAX)
    moveAtOnce(c, (int32_t)index);
  // Running out of memory was already signalled above, so the caller sees 0; other errors are
  // passed on.
  return err == 1 ? 0 : err;
}

int UIControl_Panel_Grid_setType(UIControl_Control *c, int type) { return keepHighlight(c, Change_Type, type, 0); }
int UIControl_Panel_Grid_setCellSize(UIControl_Control *c, int32_t w, int32_t h) {
  return keepHighlight(c, Change_CellSize, w, h);
}
int UIControl_Panel_Grid_setColumnCount(UIControl_Control *c, int n) { return keepHighlight(c, Change_Columns, n, 0); }
int UIControl_Panel_Grid_setRowCount(UIControl_Control *c, int n) { return keepHighlight(c, Change_Rows, n, 0); }

// Turns a memory failure into success for the getters, which have already put 0 in their results.
// Other codes pass unchanged.
static int ignored(int err) {
  if (err == 1) {
    Error_setIgnoreErrOom();
    return 0;
  }
  return err;
}
int UIControl_Panel_Grid_getType(UIControl_Control *c, int *out) {
  *out = 0;
  return R(c) ? ignored(Ravivur_Grid_getType(R(c), out)) : 8;
}
int UIControl_Panel_Grid_getColumnCount(UIControl_Control *c, int *out) {
  *out = 0;
  return R(c) ? ignored(Ravivur_Grid_getColumnCount(R(c), out)) : 8;
}
int UIControl_Panel_Grid_getRowCount(UIControl_Control *c, int *out) {
  *out = 0;
  return R(c) ? ignored(Ravivur_Grid_getRowCount(R(c), out)) : 8;
}
int UIControl_Panel_Grid_getCellSize(UIControl_Control *c, int32_t *w, int32_t *h) {
  *w = *h = 0;
  return R(c) ? ignored(Ravivur_Grid_getStep(R(c), w, h)) : 8;
}
int UIControl_Panel_Grid_Internal_getRealColumnCount(UIControl_Control *c, int *out) {
  int rows = 0;
  *out = 0;
  return R(c) ? ignored(Ravivur_Grid_getRealCounts(R(c), out, &rows, nullptr, nullptr)) : 8;
}
int UIControl_Panel_Grid_Internal_getRealRowCount(UIControl_Control *c, int *out) {
  int columns = 0;
  *out = 0;
  return R(c) ? ignored(Ravivur_Grid_getRealCounts(R(c), &columns, out, nullptr, nullptr)) : 8;
}

// Cell sizes in inches (16.16) to pixels at the context's resolution:
// size × zoom × dots per inch in one product, rounded to the nearest pixel.
static int32_t inchesToPixels(int32_t inches, int32_t zoom, int64_t dpi) {
  // The shift by 32 takes off the two 16-bit fractions of size and zoom, so dpi is a whole number.
  // Half an inch at zoom 1 and 160 dpi is 32768 × 65536 × 160, which gives 80. The product can
  // pass 64 bits, hence the wider type; the added 1 << 31 is the half pixel for rounding.
  __int128 v = (__int128)inches * zoom * dpi + ((__int128)1 << 31);
  v >>= 32;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}
static void scaleInchesToPixels(void *data, const LayoutPair *in, int32_t zoom, LayoutPair *out) {
  // The pointer carries the resolution itself, not an address. It is the value at the time
  // setCellSizeUnits was called, so a later change of the context's resolution needs another call.
  int64_t r = (int64_t)(intptr_t)data;
  out->x = inchesToPixels(in->x, zoom, r);
  out->y = inchesToPixels(in->y, zoom, r);
}

int UIControl_Panel_Grid_setCellSizeUnits(UIControl_Control *c, int units) {
  if (!R(c))
    return 8;
  // Any value other than 1 takes the converter out.
  if (units == 1)
    return Ravivur_Grid_setUnitConverter(R(c), scaleInchesToPixels, (void *)(intptr_t)c->context->resolution);
  return Ravivur_Grid_setUnitConverter(R(c), nullptr, nullptr);
}
// The layout grows its table of sizes to the index: an index far beyond the
// children (more than 128 past them, or past 1 << 20) is refused.
int UIControl_Panel_Grid_setCellSizeByIndex(UIControl_Control *c, int index, int32_t w, int32_t h) {
  if (!R(c))
    return 8;
  int64_t limit = (int64_t)UIControl_Container_getCount(c) + 128;
  // With 10 children index 138 is accepted and 139 refused.
  if (index < 0 || index > limit || index > (1 << 20))
    return 8;
  return Ravivur_Grid_setCellSizeByIndex(R(c), index, w, h);
}
int UIControl_Panel_Grid_getCellSeparation(UIControl_Control *c, int32_t *x, int32_t *y) {
  return R(c) ? Ravivur_Grid_getCellSeparation(R(c), x, y) : 8;
}
int UIControl_Panel_Grid_setCellSeparation(UIControl_Control *c, int32_t x, int32_t y) {
  return R(c) ? Ravivur_Grid_setCellSeparation(R(c), x, y) : 8;
}
int UIControl_Panel_Grid_getZoomFactor(UIControl_Control *c, int32_t *out) {
  return R(c) ? Ravivur_Grid_getZoomFactor(R(c), out) : 8;
}
int UIControl_Panel_Grid_setZoomFactor(UIControl_Control *c, int32_t zoom) {
  return R(c) ? Ravivur_Grid_setZoomFactor(R(c), zoom) : 8;
}
int UIControl_Panel_Grid_getCellAtPosition(UIControl_Control *c, int32_t x, int32_t y, int *index,
                                           int32_t *outX, int32_t *outY) {
  return R(c) ? Ravivur_Grid_getCellAtPosition(R(c), x, y, index, outX, outY) : 8;
}
int UIControl_Panel_Grid_getScrollForCell(UIControl_Control *c, int index, int32_t *x, int32_t *y) {
  return R(c) ? Ravivur_Grid_getScrollForCell(R(c), index, x, y) : 8;
}
int UIControl_Panel_Grid_getDragMargins(UIControl_Control *c, int32_t *a, int32_t *b, int32_t *cc,
                                        int32_t *d) {
  return R(c) ? Ravivur_Grid_getDragMargins(R(c), a, b, cc, d) : 8;
}
int UIControl_Panel_Grid_setDragMargins(UIControl_Control *c, int32_t a, int32_t b, int32_t cc,
                                        int32_t d) {
  return R(c) ? Ravivur_Grid_setDragMargins(R(c), a, b, cc, d) : 8;
}
void UIControl_Panel_Grid_getInertiaConfig(UIControl_Control *c, int32_t *v, int32_t *d) {
  *v = *d = 0;
  if (R(c))
    Ravivur_Grid_getInertiaConfig(R(c), v, d);
}
void UIControl_Panel_Grid_setInertiaConfig(UIControl_Control *c, int32_t v, int32_t d) {
  if (R(c))
    Ravivur_Grid_setInertiaConfig(R(c), v, d);
}
int UIControl_Panel_Grid_getScrollDetails(UIControl_Control *c, int32_t *rangeX, int32_t *x,
                                          int32_t *rangeY, int32_t *y) {
  *rangeX = *x = *rangeY = *y = 0;
  return R(c) ? Ravivur_Grid_getDragPos(R(c), rangeX, x, rangeY, y) : 8;
}
int UIControl_Panel_Grid_setScrollDetails(UIControl_Control *c, int32_t x, int32_t y) {
  return R(c) ? Ravivur_Grid_setDragPos(R(c), x, y) : 8;
}

int32_t UIControl_Panel_Grid_getHighlightStyle(UIControl_Control *c) { return c ? c->highlightStyle : 0; }

static void setHighlightStyleEntry(UIControl_Control *c, int32_t style, void *data) {
  // Kept on the grid as well, because setUpChild reads it for children added later; the loop
  // covers those already present.
  c->highlightStyle = style;
  c->highlightData = data;
  int n = UIControl_Container_getCount(c);
  for (int i = 0; i < n; i++)
    UIControl_Control_setHighlightStyle(UIControl_Container_get(c, i), c->highlightStyle, c->highlightData);
}
void UIControl_Panel_Grid_setHighlightStyle(UIControl_Control *c, int32_t style) {
  if (c)
    T(c)->control.setHighlightStyle(c, style, nullptr);
}

uint32_t UIControl_Panel_Grid_getFocusMode(UIControl_Control *c) {
  return c ? UIControl_Panel_getFocusMode((UIControl_Panel *)c) : 0;
}
int UIControl_Panel_Grid_setFocusMode(UIControl_Control *c, uint32_t mode) {
  if (!c)
    return 8;
  // Only the bits 0x70 choose the wrap: 0x20 gives 1, 0x40 gives 2, and other combinations, such
  // as 0x60, give 0. A failure to set it is signalled but does not stop the panel from taking the
  // mode.
  int wrap = (mode & 0x70) == 0x20 ? 1 : (mode & 0x70) == 0x40 ? 2 : 0;
  if (R(c))
    ignoreOom(Ravivur_Grid_setWrapType(R(c), wrap));
  return UIControl_Panel_setFocusMode((UIControl_Panel *)c, mode);
}

void UIControl_Panel_Grid_attachSlider(UIControl_Control *c, UIControl_Control *slider) {
  // Only the pointer is kept, and destroy does not release the slider. As onLayout uses it on each
  // call, it must be detached with null before the slider goes away.
  if (c)
    G(c)->slider = slider;
}
void UIControl_Panel_Grid_setActiveArea(UIControl_Control *c, int32_t, int32_t y0, int32_t, int32_t y1) {
  if (!c)
    return;
  // Only the vertical limits count. A top that is not above the bottom means no active area, and
  // onLayout then uses the full height.
  G(c)->activeTop = y0;
  G(c)->activeBottom = y1;
}

/* ---- children ----------------------------------------------------------------------------- */

static int setUpChild(UIControl_Control *c, UIControl_Control *child) {
  if (!child)
    return 0;
  UIControl_Control_setHighlightStyle(child, c->highlightStyle, c->highlightData);
  // Looks for the target the grid already has on the child and sets it again with the same
  // handler. The mask 0x3807B4 holds just the types that onEventhandler tests for the mouse
  // (0x7B4) and for drags over a child (0x380000). A child without such a target gets none here.
  for (UIControl_EventsTargetItem *e = child->eventTargets; e; e = e->next) {
    if (e->user == c && !e->unlinked) {
      UIControl_EventTarget t = {c, 5, 0x3807B4, 0, e->handler};
      return UIControl_Control_setEventTarget(child, &t, 1);
    }
  }
  return 0;
}

static int gridAdd(UIControl_Control *c, UIControl_Control *child) {
  // The panel's add must run first, since setUpChild only works on an event target already present
  // on the child.
  int err = UIControl_Panel_Internal_add(c, child);
  return err ? err : setUpChild(c, child);
}
static int gridInsert(UIControl_Control *c, int index, UIControl_Control *child) {
  int err = UIControl_Panel_Internal_insertByIndex(c, index, child);
  return err ? err : setUpChild(c, child);
}
int UIControl_Panel_Grid_Internal_replace(UIControl_Control *c, int index, UIControl_Control *child) {
  int ok = UIControl_Panel_Internal_replace(c, index, child);
  // The panel answers with a done flag and setUpChild with an error code, so success is nonzero
  // from the first and 0 from the second.
  return ok && setUpChild(c, child) == 0 ? 1 : 0;
}
// Yes only while doMouse has marked a child's drag as pending.
static int allowDragChildStart(UIControl_Control *c, int) { return G(c)->childDragPending == 1; }
static int suggestProperties(UIControl_Control *, UIControl_Control *child) {
  int err = UIControl_Control_addPercentageConstraint(child, 20, 100);
  return err ? err : UIControl_Control_addPercentageConstraint(child, 21, 100);
}
static void gridOnChange(UIControl_Control *c, int change) {
  if (R(c))
    Ravivur_Grid_onChange(R(c), change);
}
static int gridUpdateChild(UIControl_Control *c, UIControl_Control *child) {
  int32_t index = -1;
  // Read before the panel updates the child; afterwards the controller is sent to the same index
  // again.
  UIControl_Panel_Grid_getHighlight(c, &index);
  int err = UIControl_Panel_Internal_updateChild(c, child);
  if (R(c) && index >= 0)
    answered(Ravivur_Grid_setHighlight(R(c), index));
  return err;
}

/* ---- input -------------------------------------------------------------------------------- */

static int doMouse(UIControl_Control *c, uint32_t type, uint32_t sub, int32_t x, int32_t y,
                   int32_t time, UIControl_Control *child) {
  UIControl_Panel_Grid *g = G(c);
  int32_t gx = 0, gy = 0;
  UIControl_Control_Internal_getTransformedCoord(c, x, y, &gx, &gy);
  // While a child's drag is pending the controller gets no mouse input. The release, 0x10, ends
  // that state but is not passed on either, as the pen was already cancelled when the drag began.
  if (g->childDragPending) {
    if (type == 0x10 && sub == 0)
      g->childDragPending = 0;
    return 0;
  }
  if (sub != 0 || !R(c))
    return 0;
  int r = 0;
  switch (type) {
  case 0x4:
  case 0x100:
  case 0x80:
    answered(Ravivur_Selection2d_penDown(R(c), gx, gy, 1, time));
    r = 1;
    break;
  case 0x10:
    answered(Ravivur_Selection2d_penUp(R(c), time));
    r = 1;
    break;
  case 0x20: {
    int32_t column = -1, row = -1;
    // Selects only when the point lies on a cell; elsewhere the answer stays 0, unhandled.
    if (Ravivur_Grid_hitTest2d(R(c), gx, gy, &column, &row) && column >= 0 && row >= 0)
      r = T(c)->container.select(c, -1);
    break;
  }
  case 0x200:
    r = 1;
    break;
  case 0x400:
    // A draggable child takes the gesture over: the controller's pen is cancelled so that the grid
    // does not scroll along with it. A null child means that the event came to the grid itself.
    if (child && UIControl_Interactive_isDraggable(child)) {
      g->childDragPending = 1;
      answered(Ravivur_Selection2d_penCancel(R(c)));
    }
    return 0;
  default:
    return 0;
  }
  int type0 = 0;
  UIControl_Panel_Grid_getType(c, &type0);
  // The highlight may have moved with the pen, so it is checked again here unless the grid's type
  // has 0x4000 set.
  if ((type == 0x4 || type == 0x10) && !(type0 & 0x4000))
    answered(T(c)->container.changeHighlighted(c, -1));
  return r;
}

int UIControl_Panel_Grid_Internal_processAction(UIControl_Control *c, const UIControl_Action *a, int phase) {
  // Phase 1 carries nothing out: it answers 1 for a disabled grid and 0 for an enabled one.
  if (phase == 1)
    return (c->flags & UIControl_Flag_Enabled) ? 0 : 1;
  if (a->code == 256)
    return doMouse(c, a->type, a->sub, (int32_t)a->data[1], (int32_t)a->data[2], (int32_t)a->data[3], nullptr);
  if (a->code == 512 && a->event && a->event->kind == UIControl_UIEvent_Key && a->event->type == 0) {
    switch (a->event->data[0]) {
    case 0xFFFF01:
      return UIControl_Panel_Grid_nudgeHighlight2d(c, 0, -1);
    case 0xFFFF02:
      return UIControl_Panel_Grid_nudgeHighlight2d(c, 0, 1);
    case 0xFFFF03:
      return UIControl_Panel_Grid_nudgeHighlight2d(c, -1, 0);
    case 0xFFFF04:
      return UIControl_Panel_Grid_nudgeHighlight2d(c, 1, 0);
    case 0xFFFF05:
      // Without a subscriber for either select event the key is left unhandled.
      if (a->event->data[1] == 0 && (c->eventSubMask & (UIControl_Grid_Select | UIControl_Grid_Select2d)))
        return T(c)->container.select(c, -1);
      return 0;
    default:
      return 0;
    }
  }
  return 0;
}

int UIControl_Panel_Grid_Internal_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  UIControl_Action a;
  UIControl_Panel_Internal_mapUIEvent(c, e, &a);
  int r = UIControl_Panel_Grid_Internal_processAction(c, &a, phase);
  // Called whatever the grid answered, so the panel also sees events the grid has handled; joining
  // the two calls with || would skip it.
  int p = UIControl_Panel_Internal_processUIEvent(c, e, phase);
  return (r || p) ? 1 : 0;
}

uint32_t UIControl_Panel_Grid_Internal_onEventhandler(UIControl_Control *c, UIControl_Control *source,
                                                      const UIControl_Event *e) {
  // The grid's own events are turned away; this path is for those of its children.
  if (!c || !e || source == c || !(c->flags & UIControl_Flag_Enabled))
    return 0;
  UIControl_Panel_Grid *g = G(c);
  uint32_t type = e->type;
  // The child is passed along so that doMouse can tell whether it may be dragged.
  if (e->sub == 0 && (type == 0x4 || type == 0x10 || type == 0x20 || type == 0x80 || type == 0x100 ||
                      type == 0x200 || type == 0x400))
    return (uint32_t)doMouse(c, type, 0, (int32_t)e->data[1], (int32_t)e->data[2], (int32_t)e->data[3], source);
  if (e->sub == 0 && (type == 0x10000 || type == 0x20000 || type == 0x40000)) {
    int index = UIControl_Container_indexOf(c, source);
    int r = UIControl_Panel_Internal_doDragChild(&g->panel, index, e->data[0], e->data[1], type, e->sub);
    if (r == 0)
      return 0;
    int32_t dx = 0, dy = 0;
    if (type != 0x40000) {
      int32_t gx0, gy0, gx1, gy1, cx0, cy0, cx1, cy1;
      UIControl_Control_getRenderBounds(c, &gx0, &gy0, &gx1, &gy1);
      UIControl_Control_getRenderBounds(source, &cx0, &cy0, &cx1, &cy1);
      int left = cx0 < gx0, right = cx1 > gx1, up = cy0 < gy0, down = cy1 > gy1;
      // The shift is the distance by which the child sticks out on one side. In a grid from 0 to
      // 300, a child from -20 to 80 gives 20 and one from 250 to 330 gives -30. A child that
      // sticks out on both sides gives 0, since neither direction would bring it in.
      dx = left && !right ? gx0 - cx0 : right && !left ? -(cx1 - gx1) : 0;
      dy = up && !down ? gy0 - cy0 : down && !up ? -(cy1 - gy1) : 0;
      if (dx != 0 || dy != 0) {
        // Scrolling is done with an imaginary pen set down at the middle of the grid and then
        // moved by the shift: from 150 to 170 in the example of 20. The first call gives the
        // controller a starting point to measure the movement from.
        if (!g->autoScroll) {
          g->autoScroll = 1;
          g->autoX = (gx0 + gx1) / 2;
          g->autoY = (gy0 + gy1) / 2;
          answered(Ravivur_Selection2d_penDown(R(c), g->autoX, g->autoY, 0, 0));
        }
        g->autoX += dx;
        g->autoY += dy;
        answered(Ravivur_Selection2d_penDown(R(c), g->autoX, g->autoY, 0, 0));
      }
    }
    // Reached when the child is back inside, and also at 0x40000, where the shifts stay 0.
    // Cancelling lifts the imaginary pen, so it does not stay down after the drag.
    if ((dx == 0 && dy == 0) && g->autoScroll) {
      g->autoScroll = 0;
      answered(Ravivur_Selection2d_penCancel(R(c)));
    }
    return (uint32_t)r;
  }
  if (e->sub == 0 && (type == 0x80000 || type == 0x100000 || type == 0x200000)) {
    int32_t gx = 0, gy = 0, column = -1, row = -1;
    UIControl_Control_Internal_getTransformedCoord(c, (int32_t)e->data[0], (int32_t)e->data[1], &gx, &gy);
    int index = -1;
    int columns = realColumns(c);
    // Column 2 of row 1 with 4 real columns is index 6. Without a controller or away from the
    // cells the index stays -1, and the panel is still told.
    if (R(c) && Ravivur_Grid_getColRowAtPoint(R(c), gx, gy, &column, &row) && column >= 0 && row >= 0)
      index = column + row * columns;
    return (uint32_t)UIControl_Panel_Internal_doDragOverChild(&g->panel, index, e->data[0], e->data[1], type, e->sub);
  }
  return UIControl_Panel_Internal_onEventhandler(c, source, e);
}

int UIControl_Panel_Grid_Internal_onLayout(UIControl_Control *c) {
  UIControl_Panel_Grid *g = G(c);
  if (!g->slider || !R(c))
    return 0;
  int32_t rangeX, x, R_, P;
  int err = UIControl_Panel_Grid_getScrollDetails(c, &rangeX, &x, &R_, &P);
  if (err) {
    ignoreOom(err);
    return err;
  }
  // Widened to 64 bits so the sums below cannot overflow before sat brings them back to range.
  int64_t h = c->height, range = R_, pos = P;
  if (g->activeTop < g->activeBottom) {
    // The range grows by the height lying outside the active area. With height 400, range 1000 and
    // an area from 50 to 350 it becomes 1100, and a position of 200 becomes 250.
    range = h + range + g->activeTop - g->activeBottom;
    pos = g->activeTop + pos;
  }
  int64_t half = (int64_t)((uint32_t)c->height / 2);
  UIControl_Control *s = g->slider;
  auto sat = [](int64_t v) { return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  // The slider reaches half a height past both ends: height 400 and range 1000 give -200 to 1200.
  // The value is set last, once both limits are in place.
  err = UIControl_SliderBase_setMin(s, sat(-half));
  if (!err)
    err = UIControl_SliderBase_setMax(s, sat(half + range));
  if (err) {
    ignoreOom(err);
    return err;
  }
  ignoreOom(UIControl_SliderBase_setValue(s, sat(pos)));
  // The slider's child at index 1 is taken as the thumb, so at least two children are needed.
  if (UIControl_Container_getCount(s) > 1) {
    UIControl_Control *thumb = UIControl_Container_get(s, 1);
    int64_t denominator = h + range;
    // The thumb takes the share of the slider that the visible height has of the whole: 400 × 300
    // / 1400 gives 85 for a slider 300 high. A total of zero or less would spoil the division and
    // gives the full height, which is also the upper limit.
    int64_t th = denominator <= 0 ? s->height : h * s->height / denominator;
    if (th > s->height)
      th = s->height;
    ignoreOom(UIControl_Control_setDimensions(thumb, thumb->width, sat(th)));
  }
  return 0;
}

/* ---- creation ----------------------------------------------------------------------------- */

int UIControl_Panel_Grid_Internal_init(UIControl_Control *c, UIControlContext *context) {
  // Must come first, because the grid's own state is set up only on a control whose base init
  // succeeded. A later failure returns with what has been built still in place for destroy.
  int err = UIControl_Container_Internal_init(c, context);
  if (err)
    return err;
  UIControl_Panel_Grid *g = G(c);
  g->childDragPending = 0;
  g->previousHighlight = -1;
  LayoutContainer *container = UIControl_Panel_getLayoutContainer(&g->panel);
  g->controller = Ravivur_Grid_create(context->engine, container, 0, 3, 3, 0, 0, 300, 100, 0, 400,
                                      onHighlightChanged, onScroll, c, &g->controllerAnimatee);
  if (!g->controller)
    return 1;
  // A context without a running conductor (no animation engine) keeps the
  // controller still: highlights then move at once and drags do not coast.
  if (!context->engine || !Animation_slot(context->engine)->conductor)
    return 0;
  return Animation_start(&g->controller->animator.animation);
}

void UIControl_Panel_Grid_Internal_destroy(UIControl_Object *o) {
  UIControl_Panel_Grid *g = (UIControl_Panel_Grid *)o;
  if (g->controller) {
    // The animation is stopped before it is destroyed, and the field cleared before the panel's
    // own teardown. Changes announced while the panel lets its children go then find no controller
    // in gridOnChange and are ignored.
    ignoreOom(Animation_stop(&g->controller->animator.animation));
    Animation_destroy(&g->controller->animator.animation);
    g->controller = nullptr;
  }
  if (g->controllerAnimatee) {
    Animatee_destroy(g->controllerAnimatee);
    g->controllerAnimatee = nullptr;
  }
  UIControl_Panel_Internal_destroy(o);
}

void UIControl_Panel_Grid_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Panel_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  // The grid's entries are set after the panel's create, which would otherwise overwrite them.
  t->getType = gridGetType;
  t->control.init = UIControl_Panel_Grid_Internal_init;
  t->control.setHighlightStyle = setHighlightStyleEntry;
  t->control.processUIEvent = UIControl_Panel_Grid_Internal_processUIEvent;
  t->control.onEventhandler = UIControl_Panel_Grid_Internal_onEventhandler;
  t->container.add = gridAdd;
  t->container.insertByIndex = gridInsert;
  t->container.replace = UIControl_Panel_Grid_Internal_replace;
  t->container.allowDragChildStart = allowDragChildStart;
  t->container.suggestProperties = suggestProperties;
  t->container.onChange = gridOnChange;
  t->container.updateChild = gridUpdateChild;
  t->container.changeHighlighted = UIControl_Panel_Grid_Internal_changeHighlighted;
  t->container.select = UIControl_Panel_Grid_Internal_select;
  t->container.onLayout = UIControl_Panel_Grid_Internal_onLayout;
  // Also set in init; set here it holds for a control whose init has not run, for which 0 would
  // mean the first cell.
  G(c)->previousHighlight = -1;
}

int UIControl_Panel_Grid_create(UIControlContext *context, UIControl_Panel_Grid **out) {
  *out = nullptr;
  // Starts null, so *out stays null unless make hands back a control.
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Panel_Grid), UIControl_Type_GridPanel, 60,
                                            UIControl_Panel_Grid_Internal_create,
                                            UIControl_Panel_Grid_Internal_destroy, &c);
  *out = (UIControl_Panel_Grid *)c;
  return err;
}
