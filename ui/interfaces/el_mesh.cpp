// The mesh element: an interface object over a UIControl_Mesh.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/control.h"
#include "ui/controls/control_attach.h"
#include "ui/controls/mesh.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/mesh_element.h"

namespace {

void fill(void *table) {
  IMesh_Methods *m = (IMesh_Methods *)table;
  m->unknown = {IMeshClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release};
}

} // namespace

IUnknownBaseClass *IMeshClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  if (self == nullptr || (id != InterfaceID_Any && id != IMeshClass_ID)) return nullptr;
  self->methodTable->addRef(self);
  return self;
}

IMeshClass *IMeshClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  return (IMeshClass *)IUnknownBaseClass_new(ctx, sizeof(IMeshClass), IMeshClass_ID, IMesh_SlotCount, fill,
                                             IMeshClass_destructor);
}

IMeshClass *IMeshClass_create(Kelda_Context *ctx, UiModel *, void *) {
  if (ctx == nullptr) return nullptr;
  UIControl_Mesh *mesh = nullptr;
  int code = UIControl_Mesh_create(UIControlContext_getContext(ctx), &mesh);
  if (code == 0 && mesh != nullptr) {
    code = UIControl_Mesh_createEmptyObject(mesh);
    if (code != 0) {
      UIControl_Object_destroy(&mesh->object);
      mesh = nullptr;
    }
  }
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  IMeshClass *element = IMeshClass_new(ctx);
  if (element == nullptr) {
    if (mesh != nullptr) UIControl_Object_destroy(&mesh->object);
    return nullptr;
  }
  element->mesh = mesh;
  return element;
}

IMeshClass *IMeshClass_newfromMesh(IUnknownBaseClass *source, Kelda_Context *ctx, UIControl_Mesh *mesh) {
  if (source == nullptr || ctx == nullptr || mesh == nullptr) return nullptr;
  IMeshClass *element = IMeshClass_new(ctx);
  if (element == nullptr) return nullptr;
  element->runTimeContext = source->interfaceId == IMeshClass_ID ? ((IMeshClass *)source)->runTimeContext
                                                                 : ((IControlBaseClass *)source)->data.runTimeContext;
  // The element keeps the mesh alive for as long as it lives, even when the
  // control that owns the mesh goes first.
  UIControl_Object_addRef(&mesh->object);
  element->mesh = mesh;
  return element;
}

void IMeshClass_setRunTimeContext(IMeshClass *self, CtrlRunTimeContext *context) {
  if (self != nullptr) self->runTimeContext = context;
}

void IMeshClass_destructor(IUnknownBaseClass *base) {
  IMeshClass *self = (IMeshClass *)base;
  if (self == nullptr || self->mesh == nullptr) return;
  UIControl_Object_destroy(&self->mesh->object);
  self->mesh = nullptr;
}

int IMeshClass_updateControl(IMeshClass *element, UIControl_Control *control) {
  if (element == nullptr || control == nullptr) return Error_BadArgument;
  return Error_BadArgument;
}

int IMeshClass_setObject3D(IMeshClass *self, FXCore3D_Object *) {
  if (self == nullptr || self->mesh == nullptr) return Error_BadArgument;
  return Error_BadArgument;
}
