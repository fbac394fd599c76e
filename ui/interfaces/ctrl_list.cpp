// The list interface class (see ctrl_selector.h).
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/enumerator.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/panels/grid.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

// Shorthand for the two views of one object that the code below casts between. Going from B to L
// and back with a plain cast works because the control part sits at the very start of the list
// object, so nothing may be placed ahead of it.
typedef IControlBaseClass B;
typedef IControlListClass L;

// A null object gives a null control, so one check on the result lets each method turn down both a
// null self and an object that has no list control behind it.
UIControl_Control *listOf(B *o) { return o != nullptr ? GetControlImpl(o) : nullptr; }
// Turns a numeric code into the error object that the interface methods return. Code 0 gives null,
// which means success to callers, and a null object still yields an error, just one without a
// context.
IErrorClass *error(B *o, int code) {
  return code != 0 ? IError_createError(o != nullptr ? o->base.context : nullptr, code) : nullptr;
}
IErrorClass *bad(B *o) { return error(o, Error_BadArgument); }
// Only asserts that the caller already holds the lock; it never takes it. Null is skipped so that
// methods can call this ahead of their own null check.
void locked(B *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}
Collection *childrenOf(B *o) { return ((IControlPanelClass *)o)->children; }
// Valid only for objects whose methodTable points at the start of an IControlList_Methods, as the
// constructor arranges. Calling through it reaches whatever is in the slot at that moment.
const IControlList_Methods *T(B *o) { return (const IControlList_Methods *)o->base.methodTable; }

// Returns nothing, so an index out of range is dropped without any report. With 3 children, -1 to
// 3 go through to the list, while -2 and 4 are ignored.
void setHighlight(B *self, int32_t index) {
  locked(self);
  if (listOf(self) == nullptr) return;
  int count = UIControl_Container_getCount(listOf(self));
  if (index < -1 || index > count) return; // the count itself is passed on
  Error_signalOomIfOom(UIControl_List_setHighlight(listOf(self), index));
}
int32_t getHighlight(B *self) {
  locked(self);
  // Stays -1 when there is no list control, so callers get the same value that setHighlight
  // accepts below index 0.
  int32_t index = -1;
  if (listOf(self) != nullptr) UIControl_List_getHighlight(listOf(self), &index);
  return index;
}
void nudgeHighlight(B *self, int32_t step) {
  locked(self);
  if (listOf(self) != nullptr) Error_signalOomIfOom(UIControl_List_nudgeHighlight(listOf(self), step));
}
int32_t getHighlightStyle(B *self) {
  if (listOf(self) == nullptr) return 0;
  int32_t style = 0;
  UIControl_Control_getHighlightStyle(listOf(self), &style, nullptr);
  return style;
}
IErrorClass *setHighlightStyle(B *self, int32_t style) {
  if (listOf(self) == nullptr) return bad(self);
  UIControl_Control_setHighlightStyle(listOf(self), style, nullptr);
  return nullptr;
}
IErrorClass *getSelectionMode(B *self, int32_t *out) {
  locked(self);
  if (listOf(self) == nullptr || out == nullptr) return bad(self);
  // Starts outside the valid pair, so a list call that leaves it untouched ends as a bad argument
  // error and the caller's variable is not written.
  int32_t mode = -1;
  UIControl_List_getSelectionMode(listOf(self), &mode);
  if (mode != 0 && mode != 1) return bad(self);
  *out = mode;
  return nullptr;
}
IErrorClass *setSelectionMode(B *self, int32_t mode) {
  locked(self);
  if (listOf(self) == nullptr || (mode != 0 && mode != 1)) return bad(self);
  Error_signalOomIfOom(UIControl_List_setSelectionMode(listOf(self), mode));
  return nullptr;
}
// The child is cast straight to a control to reach its implementation, so callers must pass a
// control and not some other interface object.
IErrorClass *selectControl(B *self, IUnknownBaseClass *child, int32_t flag) {
  locked(self);
  if (listOf(self) == nullptr || child == nullptr) return bad(self);
  return error(self, UIControl_List_selectControl(listOf(self), GetControlImpl((B *)child), flag));
}
// Only negative indexes are refused here. The upper end is left to the list call, whose nonzero
// code comes back as an error object.
IErrorClass *selectByIndex(B *self, int32_t index, int32_t flag) {
  locked(self);
  if (listOf(self) == nullptr || index < 0) return bad(self);
  return error(self, UIControl_List_selectByIndex(listOf(self), index, flag));
}
IErrorClass *resetSelected(B *self, int32_t flag) {
  locked(self);
  if (listOf(self) == nullptr) return bad(self);
  return error(self, UIControl_List_resetSelected(listOf(self), flag));
}
IErrorClass *getSelectedCount(B *self, int32_t *out) {
  locked(self);
  if (listOf(self) == nullptr || out == nullptr) return bad(self);
  int n = 0;
  // The count goes through a local that starts at 0, and is copied out even when the call fails,
  // so the caller's variable is written whenever the arguments were valid.
  int code = UIControl_List_getSelectedCount(listOf(self), &n);
  *out = n;
  return error(self, code);
}
IErrorClass *getCellSize(B *self, int32_t *out) {
  locked(self);
  if (listOf(self) == nullptr || out == nullptr) return bad(self);
  return error(self, UIControl_List_getCellSize(listOf(self), out));
}
IErrorClass *setCellSize(B *self, int32_t size) {
  locked(self);
  if (listOf(self) == nullptr) return bad(self);
  UIControl_List_setCellSize(listOf(self), size);
  return nullptr;
}
IErrorClass *getOrientation(B *self, int32_t *out) {
  locked(self);
  if (listOf(self) == nullptr || out == nullptr) return bad(self);
  int32_t o = UIControl_List_getOrientation(listOf(self));
  // Anything but 0 or 1 is reported as an error and leaves the caller's variable as it was.
  if (o != 0 && o != 1) return bad(self);
  *out = o;
  return nullptr;
}
IErrorClass *setOrientation(B *self, int32_t orientation) {
  locked(self);
  if (listOf(self) == nullptr || (orientation != 0 && orientation != 1)) return bad(self);
  return error(self, UIControl_List_setOrientation(listOf(self), orientation));
}
// Either output may be null if the caller does not want it, unlike in the single value getters.
// Locals receive the values first, so the list call is given real addresses every time, and wanted
// outputs are written even when an error is returned.
IErrorClass *getScrollDetails(B *self, int32_t *range, int32_t *position) {
  if (listOf(self) == nullptr) return bad(self);
  int32_t r = 0, p = 0;
  int code = UIControl_List_getScrollDetails(listOf(self), &r, &p);
  if (range != nullptr) *range = r;
  if (position != nullptr) *position = p;
  return error(self, code);
}
IErrorClass *setScrollDetails(B *self, int32_t position) {
  if (listOf(self) == nullptr) return bad(self);
  return error(self, UIControl_List_setScrollDetails(listOf(self), position));
}
IErrorClass *getDragMargins(B *self, int32_t *a, int32_t *b) {
  if (listOf(self) == nullptr) return bad(self);
  int32_t x = 0, y = 0;
  int code = UIControl_List_getDragMargins(listOf(self), &x, &y);
  if (a != nullptr) *a = x;
  if (b != nullptr) *b = y;
  return error(self, code);
}
IErrorClass *setDragMargins(B *self, int32_t a, int32_t b) {
  if (listOf(self) == nullptr) return bad(self);
  return error(self, UIControl_List_setDragMargins(listOf(self), a, b));
}

// Applies many settings in one call, with the caller holding the lock. The panel part gets the
// full flags and goes first; then each list setting is applied only if its own bit is set. The
// first error ends the work, but settings already applied stay. With flags 0x28000 (0x20000 +
// 0x8000) the style is set, then the orientation; if the style fails, the orientation is not
// touched.
IErrorClass *updateList(B *self, const int32_t *values, const uint32_t *dirty, int32_t originX, int32_t originY,
                        int32_t visible, int32_t enabled, intptr_t userData, int32_t caching, int32_t clipping,
                        int32_t extent, int32_t mode3d, int32_t zBuffer, int32_t focusMode, int32_t highlight,
                        int32_t style, int32_t selectionMode, int32_t orientation, int32_t cellSize,
                        uint32_t flags) {
  if (self == nullptr) return bad(self);
  const IControlList_Methods *t = T(self);
  IErrorClass *e = t->panel.updatePanel(self, values, dirty, originX, originY, visible, enabled, userData, caching,
                                        clipping, extent, 0, 0, mode3d, zBuffer, focusMode, flags);
  if (e != nullptr) return e;
  // This setter has no result, so an index it refuses does not stop the settings that follow.
  if (flags & 0x4000) t->setHighlight(self, highlight);
  if (e == nullptr && (flags & 0x8000)) e = t->setHighlightStyle(self, style);
  if (e == nullptr && (flags & 0x10000)) e = t->setSelectionMode(self, selectionMode);
  if (e == nullptr && (flags & 0x20000)) e = t->setOrientation(self, orientation);
  if (e == nullptr && (flags & 0x40000)) e = t->setCellSize(self, cellSize);
  return e;
}

IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) { return IControlListClass_loadUiModel(o, m, n, t); }
// Removal needs nothing specific to the list and goes to the panel version; only registration
// differs, because it has to install the list's own event handler.
IErrorClass *deregisterSlot(IControlObj *o, intptr_t i, uint32_t lo, uint32_t hi, IUnknownBaseClass *c) {
  return IControlPanelClass_deregisterEventHandler(o, i, lo, hi, c);
}

void fill(IControlList_Methods *t) {
  // Must come first: it fills the inherited slots, and the assignments below then replace some of
  // them with list versions. Run later, it could put the panel versions back.
  IControlPanel_fillTemplate(&t->panel, IControlListClass_queryInterface);
  t->panel.interactive.common.registerEventHandler = IControlListClass_registerEventHandler;
  t->panel.interactive.common.deregisterEventHandler = deregisterSlot;
  t->panel.interactive.common.loadUiModel = loadSlot;
  t->panel.setFocusMode = IControlListClass_setFocusMode;
  t->setHighlight = setHighlight;
  t->getHighlight = getHighlight;
  t->nudgeHighlight = nudgeHighlight;
  t->getHighlightStyle = getHighlightStyle;
  t->setHighlightStyle = setHighlightStyle;
  t->getSelectionMode = getSelectionMode;
  t->setSelectionMode = setSelectionMode;
  t->getSelectedEnumerator = IControlListClass_getSelectedEnumerator;
  t->selectControl = selectControl;
  t->selectByIndex = selectByIndex;
  t->resetSelected = resetSelected;
  t->getSelectedCount = getSelectedCount;
  t->getCellSize = getCellSize;
  t->setCellSize = setCellSize;
  t->getOrientation = getOrientation;
  t->setOrientation = setOrientation;
  t->getScrollDetails = getScrollDetails;
  t->setScrollDetails = setScrollDetails;
  t->getDragMargins = getDragMargins;
  t->setDragMargins = setDragMargins;
  t->updateList = updateList;
}

// Called by the list whenever a child's selected state changes.
int selectCallback(UIControl_Control *, int index, int state, void *user) {
  L *self = (L *)user;
  Comp_mutexHeldAssert(self->panel.interactive.control.base.context, 1);
  IUnknownBaseClass *child = (IUnknownBaseClass *)Collection_get(self->panel.children, index);
  if (state) return Collection_add(self->selected, child);
  Collection_remove(self->selected, child);
  return 0;
}

// The event handler calls entry 19 of the client's table, so at least 20 methods must exist for
// that read to stay inside the table. The two selector event interfaces are refused by ID, however
// many methods they have.
bool listAware(IUnknownBaseClass *client) {
  return client->methodCount > 19 && client->interfaceId != IControlSelectorEventClass_ID &&
         client->interfaceId != IControlSelector2dEventClass_ID;
}

} // namespace

/* ---- construction ------------------------------------------------------------------------- */

IUnknownBaseClass *IControlListClass_new(Kelda_Context *ctx) {
  // Zeroed memory matters here: members not reached before a failure stay null, which the
  // destructor relies on when it cleans up a half built object.
  L *o = (L *)Pal_Mem_calloc(1, sizeof(L));
  if (o == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  B *self = &o->panel.interactive.control;
  // Each object carries its own method table, so the pointer refers into the object itself and is
  // valid only as long as the object is.
  self->base.methodTable = &o->table.panel.interactive.common.unknown;
  self->base.methodCount = IControlList_SlotCount;
  self->base.refCount = 1;
  self->base.interfaceId = IControlListClass_ID;
  fill(&o->table);
  if (ctx == nullptr) {
    Pal_Mem_free(o);
    return nullptr;
  }
  self->base.context = ctx;
  // Up to and including this step a failure frees the memory directly. After it the object is
  // complete enough to be released the normal way, which runs the destructor.
  if (Pal_Thread_mutexInit(ctx, &self->base.mutex) != 0) {
    Pal_Mem_free(o);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  // Has to run before the list control is created, since that call reads uiControlContext out of
  // this data.
  IControlBaseClass_initialiseData(self, &self->data);
  // The same type number that loadUiModel passes when it enumerates properties; the two must
  // agree.
  self->data.uiModelType = 17;
  self->base.destructor = IControlListClass_destructor;
  self->data.initialise = IControlListClass_initialise;
  int err = 0;
  o->panel.children = Collection_create(ctx);
  // Created only if the children collection was, so the single null check on the next line covers
  // both allocations.
  o->selected = o->panel.children != nullptr ? Collection_createSynched(ctx) : nullptr;
  if (o->selected == nullptr) err = Error_OutOfMemory;
  UIControl_List *impl = nullptr;
  if (err == 0) err = UIControl_List_create(self->data.uiControlContext, &impl);
  if (err == 0 && impl != nullptr) {
    self->data.implementation = (UIControl_Control *)impl;
    // The raw object pointer is handed to the list as callback data without a reference, so the
    // destructor has to take it back before the object goes away.
    UIControl_List_setSelectCallback((UIControl_Control *)impl, selectCallback, o);
  } else if (err == 0) {
    err = Error_BadArgument;
  }
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    // Drops the only reference, the one set at the start. Callers see null for every failure;
    // running out of memory is the one that is also signalled.
    IUnknownBaseClass_release(&self->base);
    return nullptr;
  }
  return &self->base;
}

void IControlListClass_destructor(IUnknownBaseClass *base) {
  L *o = (L *)base;
  if (o == nullptr) return;
  B *self = &o->panel.interactive.control;
  // Detached before the panel is torn down, so that selection changes during the teardown cannot
  // call back into an object that is being taken apart.
  if (listOf(self) != nullptr) UIControl_List_setSelectCallback(listOf(self), nullptr, nullptr);
  IControlPanelClass_destructor(base);
  Collection_destroy(o->selected);
  o->selected = nullptr;
}

IErrorClass *IControlListClass_initialise(B *self, const char *name, intptr_t argument, UiModel *model) {
  if (self == nullptr) return bad(self);
  return IControlPanelClass_initialise(self, name, argument, model);
}

IUnknownBaseClass *IControlListClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlListClass_ID, IControlPanelClass_ID};
  // The last argument is the length of the array above and must change with it.
  return IControlBaseClass_queryClass(self, id, ids, 2);
}

// The unnamed argument is ignored. Clients of every mask get the same handler function, which
// sorts out list events from the others when they arrive.
IErrorClass *IControlListClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                    IUnknownBaseClass *client) {
  if (listOf(self) == nullptr) return bad(self);
  return IControlBaseClass_registerEventHandlerCommon(self, 5, maskLow, maskHigh, client,
                                                      IControlListClass_onEventhandler);
}

// A null model counts as success with nothing to load. Otherwise each property found is passed to
// handleListProperty with this object as its data. The setters reached from there assert the lock,
// so the caller must hold it.
IErrorClass *IControlListClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  if (self == nullptr || self->base.context == nullptr) return bad(nullptr);
  if (model == nullptr) return nullptr;
  return error(self, UiModel_enumerateProperties(model, 17, name, trigger, IControlListClass_handleListProperty,
                                                 self, nullptr));
}

// Applies one property from the model. Errors from the setters are released here and 0 is
// returned, so a bad value costs only its own setting. For example, property 59 with value 2 makes
// setOrientation return a bad argument error, which is dropped, and the orientation stays as it
// was.
int IControlListClass_handleListProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *data) {
  B *self = (B *)data;
  if (model == nullptr || value == nullptr || self == nullptr) return Error_BadArgument;
  const IControlList_Methods *t = T(self);
  switch (number) {
  case 14: IUnknown_release(t->setCellSize(self, value->number)); return 0;
  case 45: t->setHighlight(self, value->number); return 0;
  case 46: IUnknown_release(t->setHighlightStyle(self, value->number)); return 0;
  case 59: IUnknown_release(t->setOrientation(self, value->number)); return 0;
  case 79: IUnknown_release(t->setSelectionMode(self, value->number)); return 0;
  default:
    // Numbers the list does not know belong to the panel. Only running out of memory is signalled;
    // other codes are dropped, as for the list's own properties.
    if (IControlPanelClass_handlePanelProperty(model, number, value, self) == Error_OutOfMemory)
      Error_setIgnoreErrOom();
    return 0;
  }
}

// Gives an event to one registered client. Disabled controls and records without a client return
// 0. Events other than the list's own go on to the grid handler, so ordinary input still reaches
// clients of a list.
uint32_t IControlListClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || source == nullptr || event == nullptr) return 0;
  B *self = r->control;
  if (!IControlBase_methods(self)->getEnabled(self) || r->handler == nullptr) return 0;
  if (event->type != 0 || event->sub != UIControl_List_Event)
    return IControlGridClass_onEventhandler(recordData, source, event);
  // This check must stay ahead of the table read below, which has no bounds check of its own.
  if (!listAware(r->handler)) return 0;
  int32_t v1 = (int32_t)event->data[0], v2 = (int32_t)event->data[1], v3 = (int32_t)event->data[2];
  // Folds two flags into one of four separate bits. Event data {3, 1, 0} gives code 1 for child 3,
  // {3, 0, 0} gives 2, {3, 1, 1} gives 4 and {3, 0, 1} gives 8.
  int32_t code = v3 == 0 ? (v2 != 0 ? 1 : 2) : (v2 != 0 ? 4 : 8);
  typedef uintptr_t (*ListFn)(IControlEventClass *, int32_t, IUnknownBaseClass *, int32_t);
  ListFn slot = ((const ListFn *)(const void *)r->handler->methodTable)[19];
  Collection *children = childrenOf(self);
  // An index outside the children gives a null child, but the client is still called and receives
  // the raw index, so it must be ready for null.
  IUnknownBaseClass *child = v1 >= 0 && v1 < Collection_getCount(children)
                                 ? (IUnknownBaseClass *)Collection_get(children, v1)
                                 : nullptr;
  if (slot != nullptr) slot((IControlEventClass *)r->handler, code, child, v1);
  return 1;
}

// Takes the place of the panel's version in the method table. The mode is not checked here; a
// negative one becomes a large unsigned number, and judging it is left to the list call.
IErrorClass *IControlListClass_setFocusMode(B *self, int32_t mode) {
  if (listOf(self) == nullptr) return bad(self);
  return error(self, UIControl_List_setFocusMode(listOf(self), (uint32_t)mode));
}

// Hands out an enumerator over a copy of the current selection, built from the list control and
// not from the selected collection kept by the callback. Changes to the selection afterwards do
// not alter that copy. With no enumerator from the list, it returns success with a null output, so
// callers must check both.
IErrorClass *IControlListClass_getSelectedEnumerator(B *self, IEnumeratorClass **out) {
  if (listOf(self) == nullptr || out == nullptr) return bad(self);
  *out = nullptr;
  Enumerator *selected = nullptr;
  int code = UIControl_List_getSelectedEnumerator(listOf(self), &selected);
  if (code != 0) {
    if (selected != nullptr) Enumerator_close(selected);
    return error(self, code);
  }
  if (selected == nullptr) return nullptr;
  // The children selected now, as their interface objects.
  Collection *objects = Collection_create(self->base.context);
  if (objects == nullptr) {
    Enumerator_close(selected);
    return error(self, Error_OutOfMemory);
  }
  void *current = nullptr;
  while (code == 0 && Enumerator_moveNext(selected) && Enumerator_getCurrent(selected, &current) == 0) {
    // The list enumerates its own controls, while callers need interface objects. The position in
    // the container links the two, which again needs the children collection to be in the same
    // order. Controls without a matching child are skipped.
    int index = UIControl_Container_indexOf(listOf(self), (UIControl_Control *)current);
    IUnknownBaseClass *child = (IUnknownBaseClass *)Collection_get(childrenOf(self), index);
    if (child != nullptr) code = Collection_add(objects, child);
  }
  Enumerator_close(selected);
  Enumerator *walk = nullptr;
  if (code == 0) code = Collection_getEnumerator(objects, &walk);
  if (code == 0) {
    *out = IEnumerator_create(self->base.context, walk, 1);
    if (*out == nullptr) {
      // When creation fails nothing has taken over the walk, so it is closed here. On success it
      // belongs to the returned object and must be left open.
      Enumerator_close(walk);
      code = Error_OutOfMemory;
    }
  }
  Collection_destroy(objects);
  return error(self, code);
}
