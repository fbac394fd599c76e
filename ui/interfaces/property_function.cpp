// Property-function tables and propagators.
#include "ui/interfaces/property_function.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animatee_filter.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/panels/panel.h"
#include "ui/interfaces/ctrl_base.h"

namespace {

typedef IPropertyFunctionClass F;

// Accepts a null self, so the methods can report a missing object through the same call.
IErrorClass *error(F *self, int code) { return IError_createError(self ? self->base.context : nullptr, code); }

// Null for a null pointer or an object that is not a control; the cast is made only after that
// check.
UIControl_Control *implementation(IUnknownBaseClass *control) {
  return control && IControlBase_isControl(control) ? ((IControlBaseClass *)control)->data.implementation : nullptr;
}

// Null unless the object is a control that is also a container, which is what makes the cast to a
// panel valid.
UIControl_Panel *panelOf(IUnknownBaseClass *container) {
  UIControl_Control *c = implementation(container);
  return c && UIControl_Control_isContainer(c) ? (UIControl_Panel *)c : nullptr;
}

const IPropertyFunction_Methods *methods(F *self) { return (const IPropertyFunction_Methods *)self->base.methodTable; }

// Adds to the head, so the newest entry is found first. The list holds a reference to the object
// until unlink hands it to the caller; on failure nothing is kept.
IErrorClass *push(F *self, IPropertyFunction_Node **list, IUnknownBaseClass *object) {
  IPropertyFunction_Node *n = (IPropertyFunction_Node *)Pal_Mem_malloc(sizeof *n);
  if (!n) return IError_createNoMemError(self->base.context);
  IUnknown_addRef(object);
  n->object = object;
  n->next = *list;
  *list = n;
  return nullptr;
}

// Unlinks the first node of object; its reference becomes the caller's.
bool unlink(IPropertyFunction_Node **list, IUnknownBaseClass *object) {
  // Walks the links rather than the nodes, so removing the head needs no special case.
  for (IPropertyFunction_Node **l = list; *l; l = &(*l)->next)
    if ((*l)->object == object) {
      IPropertyFunction_Node *n = *l;
      *l = n->next;
      // Only the node is freed. The object's reference survives, which lets detach still use the
      // control before releasing it.
      Pal_Mem_free(n);
      return true;
    }
  return false;
}

bool listed(IPropertyFunction_Node *list, IUnknownBaseClass *object) {
  for (; list; list = list->next)
    if (list->object == object) return true;
  return false;
}

// These two fit the callback shape UIControl_Panel_addChildAnimateeFilter expects, where the
// filter is untyped; addPropagator and removePropagator are their counterparts for propagators.
int addToChain(UIControl_Control *c, void *filter) {
  return UIControl_Control_Animation_addAnimateeFilter(c, (AnimateeFilter *)filter);
}
int removeFromChain(UIControl_Control *c, void *filter) {
  UIControl_Control_Animation_removeAnimateeFilter(c, (AnimateeFilter *)filter);
  return 0;
}

// Propagator targets are the controls' animatees (their filter chains).
int addPropagator(UIControl_Control *c, void *filter) {
  Animatee *a = nullptr;
  // Returns a reference that must be dropped again whether or not the attach succeeds.
  int err = UIControl_Control_Animation_getAnimatee(c, &a);
  if (err) return err;
  err = AnimateeFilterPropagator_attach((AnimateeFilterPropagator *)filter, a);
  Animatee_destroy(a); // the control keeps its chain
  return err;
}
int removePropagator(UIControl_Control *c, void *filter) {
  // Without a filtered animatee on the control there is nothing to detach from. The field is read
  // directly, so removal does not ask for a new animatee.
  if (c->filteredAnimatee) AnimateeFilterPropagator_detach((AnimateeFilterPropagator *)filter, c->filteredAnimatee);
  return 0;
}

/* ---- the propagator's own operations ----------------------------------------------------- */

IErrorClass *propagatorAttach(F *self, IUnknownBaseClass *control) {
  if (!self || !control) return error(self, 8);
  // The node comes first and is undone if attaching fails. Unlike the base attach, an object that
  // is not a control is accepted and merely listed.
  IErrorClass *e = push(self, &self->controls, control);
  if (e) return e;
  UIControl_Control *c = implementation(control);
  if (c) {
    int err = addPropagator(c, self->filter);
    if (err) {
      // Undoes push in full: unlink removes the node, and the release drops the reference that
      // push took.
      unlink(&self->controls, control);
      IUnknown_release(control);
      return error(self, err);
    }
  }
  return nullptr;
}

IErrorClass *propagatorDetach(F *self, IUnknownBaseClass *control) {
  // Detaching something that was not attached is not an error.
  if (!self || !unlink(&self->controls, control)) return nullptr;
  UIControl_Control *c = implementation(control);
  // The control is still alive here because the unlinked reference is released only afterwards.
  if (c) removePropagator(c, self->filter);
  IUnknown_release(control);
  return nullptr;
}

IErrorClass *propagatorAttachToChildren(F *self, IUnknownBaseClass *container) {
  UIControl_Panel *p = self ? panelOf(container) : nullptr;
  if (!p) return error(self, 8);
  // The panel is given both callbacks, so it can attach and detach the propagator for its children
  // in the propagator's own way.
  int err = UIControl_Panel_addChildAnimateeFilter(p, self->filter, addPropagator, removePropagator);
  if (err) return error(self, err);
  IErrorClass *e = push(self, &self->containers, container);
  // The filter is already on the children when the list entry fails, so it is taken off again
  // before the error is returned.
  if (e) UIControl_Panel_removeChildAnimateeFilter(p, self->filter);
  return e;
}

IErrorClass *setMappedProperty(F *self, int32_t property) {
  if (!self) return error(self, 8);
  // The cast is valid because this method is installed only in the propagator's table, whose
  // filter is made by AnimateeFilterPropagator_create.
  AnimateeFilterPropagator_setMappedProperty((AnimateeFilterPropagator *)self->filter, property);
  return nullptr;
}

IErrorClass *setMappedControl(F *self, IUnknownBaseClass *control) {
  if (!self) return error(self, 8);
  // The old control is let go before the new one is looked at, so passing null simply clears the
  // mapping. If adding to the new control fails, no control is mapped.
  if (self->mappedControl) {
    UIControl_Control *old = implementation(self->mappedControl);
    if (old) UIControl_Control_Animation_removeAnimateeFilter(old, self->filter);
    IUnknown_release(self->mappedControl);
    self->mappedControl = nullptr;
  }
  UIControl_Control *c = implementation(control);
  if (!c) return nullptr;
  // Here the propagator joins the control's own chain as an ordinary filter, whereas attached
  // controls are its targets.
  int err = UIControl_Control_Animation_addAnimateeFilter(c, self->filter);
  if (err) return error(self, err);
  // The reference is taken only after the filter is in place, so the failure path above has
  // nothing to release.
  IUnknown_addRef(control);
  self->mappedControl = control;
  return nullptr;
}

void propagatorDestructor(IUnknownBaseClass *object) {
  F *self = (F *)object;
  // Must run before the base destructor, which destroys the filter that still has to be removed
  // from the mapped control's chain.
  setMappedControl(self, nullptr);
  IPropertyFunctionClass_destructor(object);
}

/* ---- the table's operations -------------------------------------------------------------- */

AnimateeFilterTable *table(F *self) { return (AnimateeFilterTable *)self->filter; }

// Columns come before rows here, while setElement takes the row first; mixing them up still
// compiles.
IErrorClass *setDimensions(F *self, int32_t columns, int32_t rows) {
  if (!self) return error(self, 8);
  return error(self, AnimateeFilterTable_setDimensions(table(self), columns, rows));
}
IErrorClass *setLabel(F *self, int32_t column, int32_t property) {
  if (!self) return error(self, 8);
  return error(self, AnimateeFilterTable_setLabel(table(self), column, property));
}
IErrorClass *setElement(F *self, int32_t row, int32_t column, int32_t value) {
  if (!self) return error(self, 8);
  return error(self, AnimateeFilterTable_setElement(table(self), row, column, value));
}

void fillBase(IPropertyFunction_Methods *m) {
  IUnknownBaseClass_fillMethods(&m->unknown);
  // These objects answer no interface query at all, so the typed callers below check interfaceId
  // instead.
  m->unknown.queryInterface = [](IUnknownBaseClass *, InterfaceID) -> IUnknownBaseClass * { return nullptr; };
  m->attach = IPropertyFunctionClass_attach;
  m->detach = IPropertyFunctionClass_detach;
  m->attachToChildren = IPropertyFunctionClass_attachToChildren;
  m->detachFromChildren = IPropertyFunctionClass_detachFromChildren;
}

void fillTable(void *table) {
  IPropertyFunctionTable_Methods *m = (IPropertyFunctionTable_Methods *)table;
  fillBase(&m->base);
  m->setDimensions = setDimensions;
  m->setLabel = setLabel;
  m->setElement = setElement;
}

void fillPropagator(void *table) {
  IPropertyFunctionPropagator_Methods *m = (IPropertyFunctionPropagator_Methods *)table;
  fillBase(&m->base);
  // The overrides must follow fillBase, which would otherwise overwrite them. detachFromChildren
  // stays the base version: it names only the filter, and the panel already received
  // removePropagator when the filter was added.
  m->base.attach = propagatorAttach;
  m->base.detach = propagatorDetach;
  m->base.attachToChildren = propagatorAttachToChildren;
  m->setMappedProperty = setMappedProperty;
  m->setMappedControl = setMappedControl;
}

} // namespace

/* ---- base -------------------------------------------------------------------------------------- */

IErrorClass *IPropertyFunctionClass_attach(F *self, IUnknownBaseClass *control) {
  UIControl_Control *c = self ? implementation(control) : nullptr;
  // An object made by IPropertyFunctionClass_new has no filter yet, so attaching it fails with
  // error 8.
  if (!c || !self->filter) return error(self, 8);
  // The node is allocated before the control is touched, so once the filter is added nothing can
  // fail and no undo is needed.
  IPropertyFunction_Node *n = (IPropertyFunction_Node *)Pal_Mem_malloc(sizeof *n);
  if (!n) return IError_createNoMemError(self->base.context);
  int err = UIControl_Control_Animation_addAnimateeFilter(c, self->filter);
  if (err) {
    Pal_Mem_free(n);
    return error(self, err);
  }
  IUnknown_addRef(control);
  n->object = control;
  n->next = self->controls;
  self->controls = n;
  return nullptr;
}

IErrorClass *IPropertyFunctionClass_detach(F *self, IUnknownBaseClass *control) {
  // Unlinking first also proves that the control was attached; the filter is not removed from a
  // control this object never listed.
  if (!self || !unlink(&self->controls, control)) return nullptr;
  UIControl_Control *c = implementation(control);
  if (c) UIControl_Control_Animation_removeAnimateeFilter(c, self->filter);
  IUnknown_release(control);
  return nullptr;
}

IErrorClass *IPropertyFunctionClass_attachToChildren(F *self, IUnknownBaseClass *container) {
  UIControl_Panel *p = self ? panelOf(container) : nullptr;
  if (!p || !self->filter) return error(self, 8);
  IPropertyFunction_Node *n = (IPropertyFunction_Node *)Pal_Mem_malloc(sizeof *n);
  if (!n) return IError_createNoMemError(self->base.context);
  // As in attach, the node is already allocated, so a failure here only has to free it.
  int err = UIControl_Panel_addChildAnimateeFilter(p, self->filter, addToChain, removeFromChain);
  if (err) {
    Pal_Mem_free(n);
    return error(self, err);
  }
  IUnknown_addRef(container);
  n->object = container;
  n->next = self->containers;
  self->containers = n;
  return nullptr;
}

IErrorClass *IPropertyFunctionClass_detachFromChildren(F *self, IUnknownBaseClass *container) {
  // The entry is only looked up here and stays linked, with its reference, until the panel has
  // dropped the filter.
  if (!self || !listed(self->containers, container)) return nullptr;
  UIControl_Panel *p = panelOf(container);
  if (p) UIControl_Panel_removeChildAnimateeFilter(p, self->filter);
  unlink(&self->containers, container);
  IUnknown_release(container);
  return nullptr;
}

void IPropertyFunctionClass_destructor(IUnknownBaseClass *object) {
  F *self = (F *)object;
  const IPropertyFunction_Methods *m = methods(self);
  while (self->controls) {
    IUnknownBaseClass *c = self->controls->object;
    // Called through the method table so that a propagator detaches in its own way. The result may
    // be an error object, which has to be released.
    IErrorClass *e = m->detach(self, c);
    IUnknown_release(e);
    if (self->controls && self->controls->object == c) { // a detach that did not unlink
      unlink(&self->controls, c);
      IUnknown_release(c);
    }
  }
  while (self->containers) {
    IUnknownBaseClass *c = self->containers->object;
    IErrorClass *e = m->detachFromChildren(self, c);
    IUnknown_release(e);
    if (self->containers && self->containers->object == c) {
      unlink(&self->containers, c);
      IUnknown_release(c);
    }
  }
  // Last, because every detach above still needs the filter.
  if (self->filter) Animatee_destroy(&self->filter->animatee);
  self->filter = nullptr;
}

IPropertyFunctionClass *IPropertyFunctionClass_new(Kelda_Context *ctx) {
  if (!ctx) return nullptr;
  // The lambda adapts fillBase to the untyped table pointer that the constructor passes.
  return (F *)IUnknownBaseClass_new(ctx, sizeof(F), IPropertyFunctionClass_ID, IPropertyFunction_SlotCount,
                                    [](void *t) { fillBase((IPropertyFunction_Methods *)t); },
                                    IPropertyFunctionClass_destructor);
}

IPropertyFunctionClass *IPropertyFunctionTableClass_create(Kelda_Context *ctx, UiModel *, void *) {
  if (!ctx) return nullptr;
  F *self = (F *)IUnknownBaseClass_new(ctx, sizeof(F), IPropertyFunctionTableClass_ID,
                                       IPropertyFunctionTable_SlotCount, fillTable, IPropertyFunctionClass_destructor);
  if (!self) return nullptr;
  AnimateeFilterTable *t = nullptr;
  int err = AnimateeFilterTable_create(ctx, &t);
  if (err) {
    // Running out of memory is noted separately, because the caller sees only null for any
    // failure.
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    // The destructor runs on this half-built object and copes with a missing filter.
    IUnknown_release(self);
    return nullptr;
  }
  // From here the object owns the filter, and the destructor drops it.
  self->filter = (AnimateeFilter *)t;
  return self;
}

IPropertyFunctionClass *IPropertyFunctionPropagatorClass_create(Kelda_Context *ctx, UiModel *, void *) {
  if (!ctx) return nullptr;
  // The larger slot count makes room for the two mapping methods, and the propagator's own
  // destructor clears the mapped control first.
  F *self = (F *)IUnknownBaseClass_new(ctx, sizeof(F), IPropertyFunctionPropagatorClass_ID,
                                       IPropertyFunctionPropagator_SlotCount, fillPropagator, propagatorDestructor);
  if (!self) return nullptr;
  AnimateeFilterPropagator *p = nullptr;
  int err = AnimateeFilterPropagator_create(ctx, &p);
  if (err) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    IUnknown_release(self);
    return nullptr;
  }
  self->filter = (AnimateeFilter *)p;
  return self;
}

/* ---- slot callers ------------------------------------------------------------------------------ */

IErrorClass *IPropertyFunction_attach(F *self, IUnknownBaseClass *control) {
  // Dispatches through the table, so a propagator gets its own attach. A null object is an error
  // here, while detaching from one is quietly accepted.
  return self ? methods(self)->attach(self, control) : error(self, 8);
}
IErrorClass *IPropertyFunction_detach(F *self, IUnknownBaseClass *control) {
  return self ? methods(self)->detach(self, control) : nullptr;
}
IErrorClass *IPropertyFunction_attachToChildren(F *self, IUnknownBaseClass *container) {
  return self ? methods(self)->attachToChildren(self, container) : error(self, 8);
}
IErrorClass *IPropertyFunction_detachFromChildren(F *self, IUnknownBaseClass *container) {
  return self ? methods(self)->detachFromChildren(self, container) : nullptr;
}
IErrorClass *IPropertyFunctionTable_setDimensions(F *self, int32_t columns, int32_t rows) {
  // The id test guards the cast: other property functions have tables without these slots, and
  // reading one there would run past the table's end.
  if (!self || self->base.interfaceId != IPropertyFunctionTableClass_ID) return error(self, 8);
  return ((const IPropertyFunctionTable_Methods *)self->base.methodTable)->setDimensions(self, columns, rows);
}
IErrorClass *IPropertyFunctionTable_setLabel(F *self, int32_t column, int32_t property) {
  if (!self || self->base.interfaceId != IPropertyFunctionTableClass_ID) return error(self, 8);
  return ((const IPropertyFunctionTable_Methods *)self->base.methodTable)->setLabel(self, column, property);
}
IErrorClass *IPropertyFunctionTable_setElement(F *self, int32_t row, int32_t column, int32_t value) {
  if (!self || self->base.interfaceId != IPropertyFunctionTableClass_ID) return error(self, 8);
  return ((const IPropertyFunctionTable_Methods *)self->base.methodTable)->setElement(self, row, column, value);
}
IErrorClass *IPropertyFunctionPropagator_setMappedProperty(F *self, int32_t property) {
  // As for tables, only an exact propagator id is accepted; anything else gives error 8.
  if (!self || self->base.interfaceId != IPropertyFunctionPropagatorClass_ID) return error(self, 8);
  return ((const IPropertyFunctionPropagator_Methods *)self->base.methodTable)->setMappedProperty(self, property);
}
IErrorClass *IPropertyFunctionPropagator_setMappedControl(F *self, IUnknownBaseClass *control) {
  if (!self || self->base.interfaceId != IPropertyFunctionPropagatorClass_ID) return error(self, 8);
  // A null control is passed on, and it clears the mapping.
  return ((const IPropertyFunctionPropagator_Methods *)self->base.methodTable)->setMappedControl(self, control);
}
