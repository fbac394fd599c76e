// UE2 property-function propagator handles: a propagator follows one
// property of one mapped control and repeats every set of it to the
// controls it is attached to (before the mapped control receives it), so
// that their own property functions react. The handle has the shape of a
// property-function handle and shares its attach and detach.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_property_function.h"

typedef UE2PropertyFunction UE2PropertyFunctionPropagator;

// Made by the control manager's element factory.
UE2Error *UE2PropertyFunctionPropagator_create(void *application, UE2PropertyFunctionPropagator **out);
UE2PropertyFunctionPropagator *UE2PropertyFunctionPropagator_fromInterface(void *application,
                                                                           IUnknownBaseClass *interface);
IUnknownBaseClass *UE2PropertyFunctionPropagator_getInterface(UE2PropertyFunctionPropagator *handle);
UE2Error *UE2PropertyFunctionPropagator_setMappedControl(UE2PropertyFunctionPropagator *handle, UE2Control *control);
UE2Error *UE2PropertyFunctionPropagator_setMappedProperty(UE2PropertyFunctionPropagator *handle, int32_t property);
UE2Error *UE2PropertyFunctionPropagator_attach(UE2PropertyFunctionPropagator *handle, UE2Control *control);
UE2Error *UE2PropertyFunctionPropagator_detach(UE2PropertyFunctionPropagator *handle, UE2Control *control);
UE2Error *UE2PropertyFunctionPropagator_attachToChildren(UE2PropertyFunctionPropagator *handle, UE2Control *panel);
UE2Error *UE2PropertyFunctionPropagator_detachFromChildren(UE2PropertyFunctionPropagator *handle,
                                                           UE2Control *panel);
void UE2PropertyFunctionPropagator_destroy(UE2PropertyFunctionPropagator *handle);
