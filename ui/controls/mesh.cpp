// Meshes: the least form (see mesh.h).
#include "ui/controls/mesh.h"

#include "libraries/platform/memory/pal_mem.h"

// Creates mesh objects and records what is asked of them. The setters only store a field, and
// nothing here fills object3d after the zeroed allocation, so a new mesh answers 0 to isValid.
static const char *meshGetType(UIControl_Object *) { return "mesh"; }

int UIControl_Mesh_create(UIControlContext *context, UIControl_Mesh **out) {
  *out = nullptr;
  UIControl_Mesh *m = (UIControl_Mesh *)Pal_Mem_calloc(1, sizeof(UIControl_Mesh));
  if (!m)
    return 1;
  int err = UIControl_Object_Internal_setVtable(&m->object, context, UIControl_Type_Mesh, 3);
  if (err) {
    // *out is still null here, so the caller has nothing to release.
    Pal_Mem_free(m);
    return err;
  }
  UIControl_Object_Internal_create(context, &m->object);
  // The vtable pointer can be used only once setVtable has succeeded.
  m->object.vtable->getType = meshGetType;
  *out = m;
  return 0;
}

void UIControl_Mesh_attachToControl(UIControl_Mesh *m, UIControl_Control *control) {
  if (m)
    m->control = control;
}

int UIControl_Mesh_createQuadForControl(UIControl_Control *, UIControl_Mesh *m) {
  if (!m)
    return 8;
  m->geometry = UIControl_Mesh_Quad;
  return 0;
}

int UIControl_Mesh_createEmptyObject(UIControl_Mesh *m) {
  if (!m)
    return 8;
  m->geometry = UIControl_Mesh_Empty;
  return 0;
}

// Changes nothing; 8 reports a null mesh.
int UIControl_Mesh_updateDefaultQuad(UIControl_Control *, UIControl_Mesh *m) { return m ? 0 : 8; }

int UIControl_Mesh_isValid(UIControl_Mesh *m) { return m && m->object3d ? 1 : 0; }
