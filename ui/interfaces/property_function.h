// Property functions: interface objects that make one control property
// drive others, each over one animatee filter.
//
// A table (0xAB01) maps one key property of a control to several output
// properties by piecewise-linear interpolation; attaching it puts a clone
// of its filter into the control's filter chain. A propagator (0xAB02)
// sits in one mapped control's chain and repeats every set of its mapped
// property to the controls it is attached to. Both may be attached to all
// present and future children of a panel. An object holds a reference on
// every control and panel it is attached to; its destructor detaches it
// from all of them. Every operation expects the component lock held.
#pragma once

#include <stdint.h>

#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"

struct AnimateeFilter;
struct UiModel;

enum {
  IPropertyFunctionClass_ID = 0xAB00,
  IPropertyFunctionTableClass_ID = 0xAB01,
  IPropertyFunctionPropagatorClass_ID = 0xAB02,
  IPropertyFunction_SlotCount = 7,
  IPropertyFunctionTable_SlotCount = 10,
  IPropertyFunctionPropagator_SlotCount = 9
};

typedef struct IPropertyFunction_Node {
  IUnknownBaseClass *object; // one reference
  struct IPropertyFunction_Node *next;
} IPropertyFunction_Node;

typedef struct IPropertyFunctionClass {
  IUnknownBaseClass base;
  struct AnimateeFilter *filter;       // one reference
  IPropertyFunction_Node *controls;    // newest first
  IPropertyFunction_Node *containers;  // newest first
  IUnknownBaseClass *mappedControl;    // propagators: one reference, or null
} IPropertyFunctionClass;

typedef struct IPropertyFunction_Methods {
  IUnknown_Methods unknown;
  IErrorClass *(*attach)(IPropertyFunctionClass *self, IUnknownBaseClass *control);
  IErrorClass *(*detach)(IPropertyFunctionClass *self, IUnknownBaseClass *control);
  IErrorClass *(*attachToChildren)(IPropertyFunctionClass *self, IUnknownBaseClass *container);
  IErrorClass *(*detachFromChildren)(IPropertyFunctionClass *self, IUnknownBaseClass *container);
} IPropertyFunction_Methods;

typedef struct IPropertyFunctionTable_Methods {
  IPropertyFunction_Methods base;
  IErrorClass *(*setDimensions)(IPropertyFunctionClass *self, int32_t columns, int32_t rows);
  IErrorClass *(*setLabel)(IPropertyFunctionClass *self, int32_t column, int32_t property);
  IErrorClass *(*setElement)(IPropertyFunctionClass *self, int32_t row, int32_t column, int32_t value);
} IPropertyFunctionTable_Methods;

typedef struct IPropertyFunctionPropagator_Methods {
  IPropertyFunction_Methods base;
  IErrorClass *(*setMappedProperty)(IPropertyFunctionClass *self, int32_t property);
  IErrorClass *(*setMappedControl)(IPropertyFunctionClass *self, IUnknownBaseClass *control);
} IPropertyFunctionPropagator_Methods;

// The base operations. attach puts the filter into the control's chain
// (errors: no memory, or the chain's refusal); detach of something never
// attached does nothing and answers null.
IErrorClass *IPropertyFunctionClass_attach(IPropertyFunctionClass *self, IUnknownBaseClass *control);
IErrorClass *IPropertyFunctionClass_detach(IPropertyFunctionClass *self, IUnknownBaseClass *control);
IErrorClass *IPropertyFunctionClass_attachToChildren(IPropertyFunctionClass *self, IUnknownBaseClass *container);
IErrorClass *IPropertyFunctionClass_detachFromChildren(IPropertyFunctionClass *self,
                                                       IUnknownBaseClass *container);
// Detaches from every control and container, then releases the filter.
void IPropertyFunctionClass_destructor(IUnknownBaseClass *object);
// A bare base object without filter (id 0xAB00, seven slots), or null.
IPropertyFunctionClass *IPropertyFunctionClass_new(Kelda_Context *ctx);

// The element factory's makers; null when memory is exhausted. The model
// and data are not used.
IPropertyFunctionClass *IPropertyFunctionTableClass_create(Kelda_Context *ctx, struct UiModel *model, void *data);
IPropertyFunctionClass *IPropertyFunctionPropagatorClass_create(Kelda_Context *ctx, struct UiModel *model,
                                                                void *data);

// Slot callers (null self gives a no-memory-free error 8).
IErrorClass *IPropertyFunction_attach(IPropertyFunctionClass *self, IUnknownBaseClass *control);
IErrorClass *IPropertyFunction_detach(IPropertyFunctionClass *self, IUnknownBaseClass *control);
IErrorClass *IPropertyFunction_attachToChildren(IPropertyFunctionClass *self, IUnknownBaseClass *container);
IErrorClass *IPropertyFunction_detachFromChildren(IPropertyFunctionClass *self, IUnknownBaseClass *container);
IErrorClass *IPropertyFunctionTable_setDimensions(IPropertyFunctionClass *self, int32_t columns, int32_t rows);
IErrorClass *IPropertyFunctionTable_setLabel(IPropertyFunctionClass *self, int32_t column, int32_t property);
IErrorClass *IPropertyFunctionTable_setElement(IPropertyFunctionClass *self, int32_t row, int32_t column,
                                               int32_t value);
IErrorClass *IPropertyFunctionPropagator_setMappedProperty(IPropertyFunctionClass *self, int32_t property);
IErrorClass *IPropertyFunctionPropagator_setMappedControl(IPropertyFunctionClass *self,
                                                          IUnknownBaseClass *control);
