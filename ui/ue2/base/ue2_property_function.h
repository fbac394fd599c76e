// UE2 property-function handles: what applications hold for a property
// function (a table or a propagator, ui/interfaces/property_function.h).
// A handle holds one reference on its interface; destroying the last
// handle reference releases it, which detaches the function from every
// control and container. Every function checks its handle, takes the
// component lock around the interface call and returns a UE2Error, null
// for success.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

typedef struct UE2Error UE2Error;
typedef struct UE2Control UE2Control;

typedef struct UE2PropertyFunction {
  UE2ClientContext *client;
  void *application;
  int32_t refCount;
  IUnknownBaseClass *interface; // one reference
} UE2PropertyFunction;
typedef UE2PropertyFunction UE2PropertyFunctionTable;

UE2Error *UE2PropertyFunction_attach(UE2PropertyFunction *handle, UE2Control *control);
UE2Error *UE2PropertyFunction_detach(UE2PropertyFunction *handle, UE2Control *control);
UE2Error *UE2PropertyFunction_attachToChildren(UE2PropertyFunction *handle, UE2Control *container);
UE2Error *UE2PropertyFunction_detachFromChildren(UE2PropertyFunction *handle, UE2Control *container);
IUnknownBaseClass *UE2PropertyFunction_getInterface(UE2PropertyFunction *handle);
// A new handle over interface (a reference taken), or null.
UE2PropertyFunction *UE2PropertyFunction_fromInterface(void *application, IUnknownBaseClass *interface);
void UE2PropertyFunction_destroy(UE2PropertyFunction *handle);

// A table of columns × rows made by the control manager's element factory.
UE2Error *UE2PropertyFunctionTable_create(void *application, int32_t columns, int32_t rows,
                                          UE2PropertyFunctionTable **out);
UE2Error *UE2PropertyFunctionTable_setColumnPropertyType(UE2PropertyFunctionTable *handle, int32_t column,
                                                         int32_t property);
UE2Error *UE2PropertyFunctionTable_setElement(UE2PropertyFunctionTable *handle, int32_t row, int32_t column,
                                              int32_t value);
UE2Error *UE2PropertyFunctionTable_attach(UE2PropertyFunctionTable *handle, UE2Control *control);
UE2Error *UE2PropertyFunctionTable_detach(UE2PropertyFunctionTable *handle, UE2Control *control);
UE2Error *UE2PropertyFunctionTable_attachToChildren(UE2PropertyFunctionTable *handle, UE2Control *container);
UE2Error *UE2PropertyFunctionTable_detachFromChildren(UE2PropertyFunctionTable *handle, UE2Control *container);
IUnknownBaseClass *UE2PropertyFunctionTable_getInterface(UE2PropertyFunctionTable *handle);
UE2PropertyFunctionTable *UE2PropertyFunctionTable_fromInterface(void *application, IUnknownBaseClass *interface);
void UE2PropertyFunctionTable_destroy(UE2PropertyFunctionTable *handle);
