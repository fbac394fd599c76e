// The grid panel interface class (see ctrl_selector.h).
#include "libraries/platform/error.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/panels/grid.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

typedef IControlBaseClass B;

UIControl_Control *gridOf(B *o) { return o != nullptr ? GetControlImpl(o) : nullptr; }
IErrorClass *error(B *o, int code) {
  return code != 0 ? IError_createError(o != nullptr ? o->base.context : nullptr, code) : nullptr;
}
IErrorClass *bad(B *o) { return error(o, Error_BadArgument); }
void locked(B *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}
void dropOom(int code) { Error_signalOomIfOom(code); }
// The grid's highlight members answer 1 when the highlight moved: no error.
void moved(int) {}
const IControlGrid_Methods *G(B *o) { return (const IControlGrid_Methods *)o->base.methodTable; }

IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) { return IControlGridClass_loadUiModel(o, m, n, t); }

void fill(void *table) {
  IControlGrid_Methods *t = (IControlGrid_Methods *)table;
  IControlPanel_fillTemplate(&t->panel, IControlGridClass_queryInterface);
  t->panel.interactive.common.registerEventHandler = IControlGridClass_registerEventHandler;
  t->panel.interactive.common.deregisterEventHandler = IControlGridClass_deregisterEventHandler;
  t->panel.interactive.common.loadUiModel = loadSlot;
  t->panel.setFocusMode = IControlGridClass_setFocusMode;
  t->panel.getFocusMode = IControlGridClass_getFocusMode;
  t->setHighlight = IControlGridClass_setHighlight;
  t->getHighlight = IControlGridClass_getHighlight;
  t->nudgeHighlight = IControlGridClass_nudgeHighlight;
  t->getHighlightStyle = IControlGridClass_getHighlightStyle;
  t->setHighlightStyle = IControlGridClass_setHighlightStyle;
  t->setHighlight2d = IControlGridClass_setHighlight2d;
  t->getHighlight2d = IControlGridClass_getHighlight2d;
  t->nudgeHighlight2d = IControlGridClass_nudgeHighlight2d;
  t->setInertiaConfig = IControlGridClass_setInertiaConfig;
  t->getInertiaConfig = IControlGridClass_getInertiaConfig;
  t->setColumnCount = IControlGridClass_setColumnCount;
  t->getColumnCount = IControlGridClass_getColumnCount;
  t->setRowCount = IControlGridClass_setRowCount;
  t->getRowCount = IControlGridClass_getRowCount;
  t->setType = IControlGridClass_setType;
  t->getType = IControlGridClass_getType;
  t->setCellSize = IControlGridClass_setCellSize;
  t->getCellSize = IControlGridClass_getCellSize;
  t->setCellSizeUnits = IControlGridClass_setCellSizeUnits;
  t->setCellSizeByIndex = IControlGridClass_setCellSizeByIndex;
  t->setZoomFactor = IControlGridClass_setZoomFactor;
  t->getZoomFactor = IControlGridClass_getZoomFactor;
  t->setCellSeparation = IControlGridClass_setCellSeparation;
  t->getCellSeparation = IControlGridClass_getCellSeparation;
  t->getScrollForCell = IControlGridClass_getScrollForCell;
  t->getScrollDetails = IControlGridClass_getScrollDetails;
  t->setScrollDetails = IControlGridClass_setScrollDetails;
  t->getDragMargins = IControlGridClass_getDragMargins;
  t->setDragMargins = IControlGridClass_setDragMargins;
  t->updateGrid = IControlGridClass_updateGrid;
  t->attachSlider = IControlGridClass_attachSlider;
  t->setActiveArea = IControlGridClass_setActiveArea;
}

int createGrid(UIControlContext *context, UIControl_Control **out) {
  UIControl_Panel_Grid *g = nullptr;
  int code = UIControl_Panel_Grid_create(context, &g);
  *out = (UIControl_Control *)g;
  return code;
}

IUnknownBaseClass *childAt(B *self, int64_t index) {
  Collection *children = ((IControlPanelClass *)self)->children;
  if (children == nullptr || index < 0 || index >= Collection_getCount(children)) return nullptr;
  return (IUnknownBaseClass *)Collection_get(children, (int)index);
}

} // namespace

/* ---- construction ------------------------------------------------------------------------- */

IUnknownBaseClass *IControlGridClass_new(Kelda_Context *ctx) {
  IControlBase_ClassInfo info = {IControlGridClass_ID, IControlGrid_SlotCount, sizeof(IControlGrid_Methods),
                                 sizeof(IControlGridClass), fill, 14, IControlGridClass_destructor,
                                 IControlGridClass_initialise, createGrid};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  if (o == nullptr) return nullptr;
  if (!IControlBaseClass_baseConstructor(o)) {
    IUnknownBaseClass_release(&o->base);
    return nullptr;
  }
  return &o->base;
}

void IControlGridClass_destructor(IUnknownBaseClass *base) {
  B *self = (B *)base;
  if (self == nullptr) return;
  if (gridOf(self) != nullptr) UIControl_Panel_Grid_attachSlider(gridOf(self), nullptr);
  IControlGridClass *g = (IControlGridClass *)self;
  IUnknown_release(g->slider);
  g->slider = nullptr;
  IControlPanelClass_destructor(base);
}

IErrorClass *IControlGridClass_initialise(B *self, const char *name, intptr_t argument, UiModel *model) {
  if (self == nullptr) return bad(self);
  return IControlPanelClass_initialise(self, name, argument, model);
}

IUnknownBaseClass *IControlGridClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlGridClass_ID, IControlPanelClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}

IErrorClass *IControlGridClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                    IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(self, 5, maskLow, maskHigh, client,
                                                      IControlGridClass_onEventhandler);
}

IErrorClass *IControlGridClass_deregisterEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(self, 5, maskLow, maskHigh, client);
}

IErrorClass *IControlGridClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  if (self == nullptr || model == nullptr) return nullptr;
  return error(self, UiModel_enumerateProperties(model, 14, name, trigger, IControlGridClass_handleGridProperty,
                                                 self, nullptr));
}

int32_t IControlGrid_typeToGrid(int32_t type) { return (type & 3) | (type & IControlGrid_TypeFlags); }
int32_t IControlGrid_typeFromGrid(int32_t type) {
  int32_t kind = type & 3;
  return (kind == 3 ? 0 : kind) | (type & IControlGrid_TypeFlags);
}

int IControlGridClass_handleGridProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *data) {
  B *self = (B *)data;
  if (self == nullptr) return 0;
  UIControl_Control *g = gridOf(self);
  int32_t first = value != nullptr ? value->number : 0, second = value != nullptr ? value->second : 0;
  int32_t a = 0, b = 0;
  switch (number) {
  case 15: // "cellsize-x"
    UIControl_Panel_Grid_getCellSize(g, &a, &b);
    dropOom(UIControl_Panel_Grid_setCellSize(g, first, b));
    return 0;
  case 16: // "cellsize-y"
    UIControl_Panel_Grid_getCellSize(g, &a, &b);
    dropOom(UIControl_Panel_Grid_setCellSize(g, a, first));
    return 0;
  case 22: dropOom(UIControl_Panel_Grid_setColumnCount(g, first)); return 0; // "column-count"
  case 36: { // "focus-type": kind 3 becomes 0 on this path
    int32_t type = IControlGrid_typeToGrid(first);
    if ((type & 3) == 3) type &= ~3;
    dropOom(UIControl_Panel_Grid_setType(g, type));
    return 0;
  }
  case 45: moved(UIControl_Panel_Grid_setHighlight(g, first)); return 0;          // "highlight"
  case 46: UIControl_Panel_Grid_setHighlightStyle(g, first); return 0;              // "highlight-style"
  case 47: // "highlight2d-x"
    UIControl_Panel_Grid_getHighlight2d(g, &a, &b);
    moved(UIControl_Panel_Grid_setHighlight2d(g, first, b));
    return 0;
  case 48: // "highlight2d-y"
    UIControl_Panel_Grid_getHighlight2d(g, &a, &b);
    moved(UIControl_Panel_Grid_setHighlight2d(g, a, first));
    return 0;
  case 52: // "inertia-config"
    UIControl_Panel_Grid_setInertiaConfig(g, first < 0 ? 0 : first, second < 0 ? 0 : second);
    return 0;
  case 69: dropOom(UIControl_Panel_Grid_setRowCount(g, first)); return 0; // "row-count"
  default:
    if (IControlPanelClass_handlePanelProperty(model, number, value, self) == Error_OutOfMemory)
      Error_setIgnoreErrOom();
    return 0;
  }
}

uint32_t IControlGridClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr) return 0;
  B *self = r->control;
  if (!IControlBase_methods(self)->getEnabled(self) || r->handler == nullptr) return 0;
  if (event->type != 0) return IControlPanelClass_onEventhandler(recordData, source, event);
  IControlEventClass *client = (IControlEventClass *)r->handler;
  const IControlEvent_SelectorMethods *m = (const IControlEvent_SelectorMethods *)r->handler->methodTable;
  int32_t v[5];
  for (int i = 0; i < 5; i++) v[i] = (int32_t)event->data[i];
  // The grid reports two-dimensional cells as (column, row).
  int columns = 0;
  if (event->sub == 0x4000 || event->sub == 0x8000)
    UIControl_Panel_Grid_Internal_getRealColumnCount(gridOf(self), &columns);
  switch (event->sub) {
  case 0x400:
    if (m->onSelect) m->onSelect(client, childAt(self, v[0]), v[0]);
    return 1;
  case 0x800:
    if (m->onChanged) m->onChanged(client, childAt(self, v[0]), v[0]);
    return 1;
  case 0x1000:
    IControlPanelClass_onVisibleRangeChange(self, v[0], v[1], v[2]);
    if (m->onVisibleRangeChange) m->onVisibleRangeChange(client, v[0], v[1], v[2]);
    return 1;
  case 0x2000:
    if (m->onScroll) m->onScroll(client, v[0]);
    return 1;
  case 0x4000:
    if (m->onSelect2d) m->onSelect2d(client, childAt(self, (int64_t)v[1] * columns + v[0]), v[0], v[1]);
    return 1;
  case 0x8000:
    if (m->onChanged2d) m->onChanged2d(client, childAt(self, (int64_t)v[1] * columns + v[0]), v[0], v[1]);
    return 1;
  case 0x10000:
    if (m->onScroll2d) m->onScroll2d(client, v[0], v[1], v[2], v[3], v[4]);
    return 1;
  default: return IControlPanelClass_onEventhandler(recordData, source, event);
  }
}

IErrorClass *IControlGridClass_setFocusMode(B *self, int32_t mode) {
  locked(self);
  if (gridOf(self) == nullptr) return bad(self);
  return error(self, UIControl_Panel_Grid_setFocusMode(gridOf(self), (uint32_t)mode));
}

int32_t IControlGridClass_getFocusMode(B *self) {
  return gridOf(self) != nullptr ? (int32_t)UIControl_Panel_Grid_getFocusMode(gridOf(self)) : 0;
}

/* ---- own slots ---------------------------------------------------------------------------- */

#define GRID_OR_RETURN(...)                                                                                     \
  locked(self);                                                                                                  \
  if (gridOf(self) == nullptr) return __VA_ARGS__

void IControlGridClass_setHighlight(B *self, int32_t index) {
  GRID_OR_RETURN();
  moved(UIControl_Panel_Grid_setHighlight(gridOf(self), index));
}
int32_t IControlGridClass_getHighlight(B *self) {
  GRID_OR_RETURN(-1);
  int32_t index = -1;
  UIControl_Panel_Grid_getHighlight(gridOf(self), &index);
  return index;
}
void IControlGridClass_nudgeHighlight(B *self, int32_t step) {
  GRID_OR_RETURN();
  moved(UIControl_Panel_Grid_nudgeHighlight(gridOf(self), step));
}
int32_t IControlGridClass_getHighlightStyle(B *self) {
  GRID_OR_RETURN(0);
  int32_t style = 0;
  UIControl_Control_getHighlightStyle(gridOf(self), &style, nullptr);
  return style;
}
IErrorClass *IControlGridClass_setHighlightStyle(B *self, int32_t style) {
  GRID_OR_RETURN(bad(self));
  UIControl_Control_setHighlightStyle(gridOf(self), style, nullptr);
  return nullptr;
}
void IControlGridClass_setHighlight2d(B *self, int32_t column, int32_t row) {
  GRID_OR_RETURN();
  moved(UIControl_Panel_Grid_setHighlight2d(gridOf(self), column, row));
}
void IControlGridClass_getHighlight2d(B *self, int32_t *column, int32_t *row) {
  GRID_OR_RETURN();
  int32_t c = -1, r = -1;
  UIControl_Panel_Grid_getHighlight2d(gridOf(self), &c, &r);
  if (column != nullptr) *column = c;
  if (row != nullptr) *row = r;
}
void IControlGridClass_nudgeHighlight2d(B *self, int32_t columns, int32_t rows) {
  GRID_OR_RETURN();
  moved(UIControl_Panel_Grid_nudgeHighlight2d(gridOf(self), columns, rows));
}
void IControlGridClass_setInertiaConfig(B *self, int32_t a, int32_t b) {
  GRID_OR_RETURN();
  UIControl_Panel_Grid_setInertiaConfig(gridOf(self), a, b);
}
void IControlGridClass_getInertiaConfig(B *self, int32_t *a, int32_t *b) {
  GRID_OR_RETURN();
  int32_t x = 0, y = 0;
  UIControl_Panel_Grid_getInertiaConfig(gridOf(self), &x, &y);
  if (a != nullptr) *a = x;
  if (b != nullptr) *b = y;
}
void IControlGridClass_setColumnCount(B *self, int32_t count) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setColumnCount(gridOf(self), count));
}
int32_t IControlGridClass_getColumnCount(B *self) {
  GRID_OR_RETURN(0);
  int n = 0;
  UIControl_Panel_Grid_getColumnCount(gridOf(self), &n);
  return n;
}
void IControlGridClass_setRowCount(B *self, int32_t count) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setRowCount(gridOf(self), count));
}
int32_t IControlGridClass_getRowCount(B *self) {
  GRID_OR_RETURN(0);
  int n = 0;
  UIControl_Panel_Grid_getRowCount(gridOf(self), &n);
  return n;
}
void IControlGridClass_setType(B *self, int32_t type) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setType(gridOf(self), IControlGrid_typeToGrid(type)));
}
int32_t IControlGridClass_getType(B *self) {
  GRID_OR_RETURN(0);
  int type = 0;
  UIControl_Panel_Grid_getType(gridOf(self), &type);
  return IControlGrid_typeFromGrid(type);
}
void IControlGridClass_setCellSize(B *self, int32_t width, int32_t height) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setCellSize(gridOf(self), width, height));
}
void IControlGridClass_getCellSize(B *self, int32_t *width, int32_t *height) {
  GRID_OR_RETURN();
  int32_t w = 0, h = 0;
  UIControl_Panel_Grid_getCellSize(gridOf(self), &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}
void IControlGridClass_setCellSizeUnits(B *self, int32_t units) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setCellSizeUnits(gridOf(self), units));
}
IErrorClass *IControlGridClass_setCellSizeByIndex(B *self, int32_t index, int32_t width, int32_t height) {
  GRID_OR_RETURN(bad(self));
  return error(self, UIControl_Panel_Grid_setCellSizeByIndex(gridOf(self), index, width, height));
}
void IControlGridClass_setZoomFactor(B *self, int32_t factor) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setZoomFactor(gridOf(self), factor));
}
void IControlGridClass_getZoomFactor(B *self, int32_t *factor) {
  GRID_OR_RETURN();
  int32_t f = 0;
  UIControl_Panel_Grid_getZoomFactor(gridOf(self), &f);
  if (factor != nullptr) *factor = f;
}
void IControlGridClass_setCellSeparation(B *self, int32_t x, int32_t y) {
  GRID_OR_RETURN();
  dropOom(UIControl_Panel_Grid_setCellSeparation(gridOf(self), x, y));
}
void IControlGridClass_getCellSeparation(B *self, int32_t *x, int32_t *y) {
  GRID_OR_RETURN();
  int32_t a = 0, b = 0;
  UIControl_Panel_Grid_getCellSeparation(gridOf(self), &a, &b);
  if (x != nullptr) *x = a;
  if (y != nullptr) *y = b;
}
IErrorClass *IControlGridClass_getScrollForCell(B *self, int32_t index, int32_t *x, int32_t *y) {
  GRID_OR_RETURN(bad(self));
  int32_t a = 0, b = 0;
  int code = UIControl_Panel_Grid_getScrollForCell(gridOf(self), index, &a, &b);
  if (x != nullptr) *x = a;
  if (y != nullptr) *y = b;
  return error(self, code);
}
IErrorClass *IControlGridClass_getScrollDetails(B *self, int32_t *a, int32_t *b, int32_t *c, int32_t *d) {
  GRID_OR_RETURN(bad(self));
  int32_t v[4] = {};
  int code = UIControl_Panel_Grid_getScrollDetails(gridOf(self), &v[0], &v[1], &v[2], &v[3]);
  int32_t *outs[4] = {a, b, c, d};
  for (int i = 0; i < 4; i++)
    if (outs[i] != nullptr) *outs[i] = v[i];
  return error(self, code);
}
IErrorClass *IControlGridClass_setScrollDetails(B *self, int32_t x, int32_t y) {
  GRID_OR_RETURN(bad(self));
  return error(self, UIControl_Panel_Grid_setScrollDetails(gridOf(self), x, y));
}
IErrorClass *IControlGridClass_getDragMargins(B *self, int32_t *a, int32_t *b, int32_t *c, int32_t *d) {
  GRID_OR_RETURN(bad(self));
  int32_t v[4] = {};
  int code = UIControl_Panel_Grid_getDragMargins(gridOf(self), &v[0], &v[1], &v[2], &v[3]);
  int32_t *outs[4] = {a, b, c, d};
  for (int i = 0; i < 4; i++)
    if (outs[i] != nullptr) *outs[i] = v[i];
  return error(self, code);
}
IErrorClass *IControlGridClass_setDragMargins(B *self, int32_t a, int32_t b, int32_t c, int32_t d) {
  GRID_OR_RETURN(bad(self));
  return error(self, UIControl_Panel_Grid_setDragMargins(gridOf(self), a, b, c, d));
}

IErrorClass *IControlGridClass_updateGrid(B *self, const int32_t *values, const uint32_t *dirty, int32_t originX,
                                          int32_t originY, int32_t visible, int32_t enabled, intptr_t userData,
                                          int32_t caching, int32_t clipping, int32_t extent, int32_t mode3d,
                                          int32_t zBuffer, int32_t focusMode, int32_t columns, int32_t rows,
                                          int32_t cellWidth, int32_t cellHeight, int32_t type, int32_t highlight,
                                          int32_t highlightColumn, int32_t highlightRow, int32_t style,
                                          int32_t inertiaA, int32_t inertiaB, uint32_t flags) {
  if (self == nullptr) return bad(self);
  const IControlGrid_Methods *g = G(self);
  IErrorClass *e = g->panel.updatePanel(self, values, dirty, originX, originY, visible, enabled, userData, caching,
                                        clipping, extent, 0, 0, mode3d, zBuffer, focusMode, flags);
  if (e != nullptr) return e;
  // Rows before columns.
  if (flags & 0x8000) g->setRowCount(self, rows);
  if (flags & 0x4000) g->setColumnCount(self, columns);
  if (flags & 0x10000) g->setCellSize(self, cellWidth, cellHeight);
  if (flags & 0x20000) g->setType(self, type);
  if (flags & 0x80000) g->setHighlight(self, highlight);
  if (flags & 0x100000) g->setHighlight2d(self, highlightColumn, highlightRow);
  if (flags & 0x200000) {
    e = g->setHighlightStyle(self, style);
    if (e != nullptr) return e;
  }
  if (flags & 0x800000) g->setInertiaConfig(self, inertiaA, inertiaB);
  return nullptr;
}

IErrorClass *IControlGridClass_attachSlider(B *self, IUnknownBaseClass *slider) {
  if (self == nullptr || gridOf(self) == nullptr) return bad(self);
  IControlGridClass *g = (IControlGridClass *)self;
  // The new reference first: re-attaching the only reference must not
  // free the slider.
  if (slider != nullptr) IUnknown_addRef(slider);
  IUnknownBaseClass *old = g->slider;
  UIControl_Panel_Grid_attachSlider(gridOf(self), slider != nullptr ? GetControlImpl((B *)slider) : nullptr);
  g->slider = slider;
  IUnknown_release(old);
  return nullptr;
}

void IControlGridClass_setActiveArea(B *self, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (gridOf(self) != nullptr) UIControl_Panel_Grid_setActiveArea(gridOf(self), x0, y0, x1, y1);
}
