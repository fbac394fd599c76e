// The control calls the 3D content importer makes (control_interfaces.h),
// over the control and mesh element classes. Kept alone in this file: test
// programs may link a recording double of the same calls instead.
#include "libraries/platform/error.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/interfaces/control_interfaces.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/mesh_element.h"

// Bridges calls that know controls and meshes only as IUnknownBaseClass pointers to the typed
// functions of the mesh, control, manager and panel classes. Except for the scene node call, each
// function shares its name with its target, and the cast in the call picks the other overload;
// without that cast the function would call itself. Bad arguments found here come back as
// Error_BadArgument, either as a plain code or wrapped in an error object, depending on the return
// type.
IUnknownBaseClass *IControlBaseClass_getMesh(IUnknownBaseClass *control) {
  IMeshClass *mesh = IControlBaseClass_getMesh((IControlBaseClass *)control);
  return mesh != nullptr ? &mesh->base : nullptr;
}

int IMeshClass_setObject3D(IUnknownBaseClass *mesh, FXCore3D_Object *object) {
  // The interface id is checked first because the cast below is valid only for a real mesh
  // element.
  if (mesh == nullptr || mesh->interfaceId != IMeshClass_ID) return Error_BadArgument;
  return IMeshClass_setObject3D((IMeshClass *)mesh, object);
}

int IControlBaseClass_setScene3dNode(IUnknownBaseClass *control, Scene3D_Node *node) {
  UIControl_Control *c = GetControlImpl((IControlBaseClass *)control);
  if (control == nullptr || c == nullptr) return Error_BadArgument;
  return UIControl_Control_setSceneNode3d(c, node);
}

IUnknownBaseClass *IControlMgrClass_createControl(IUnknownBaseClass *manager, void *runTimeContext,
                                                  InterfaceID interfaceId, int32_t controlId,
                                                  const char *resourceName, int32_t x, int32_t y) {
  return IControlMgrClass_createControl(manager, (CtrlRunTimeContext *)runTimeContext, interfaceId, controlId,
                                        resourceName, x, y);
}

IUnknownBaseClass *IControlPanelClass_set3dMode(IUnknownBaseClass *panel, int32_t mode) {
  // The query serves only as a type test. A successful one leaves a reference on the panel, which
  // is dropped before the typed call; the caller's own reference keeps the panel alive.
  if (panel == nullptr || IUnknown_queryInterface(panel, IControlPanelClass_ID) == nullptr)
    return (IUnknownBaseClass *)IError_createError(nullptr, Error_BadArgument);
  IUnknown_release(panel);
  return (IUnknownBaseClass *)IControlPanelClass_set3dMode((IControlBaseClass *)panel, mode);
}

IUnknownBaseClass *IControlPanelClass_addControl(IUnknownBaseClass *panel, IUnknownBaseClass *child) {
  if (panel == nullptr || IUnknown_queryInterface(panel, IControlPanelClass_ID) == nullptr)
    return (IUnknownBaseClass *)IError_createError(nullptr, Error_BadArgument);
  IUnknown_release(panel);
  return (IUnknownBaseClass *)IControlPanelClass_addControl((IControlBaseClass *)panel, child);
}
