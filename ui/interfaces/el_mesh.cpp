// The mesh element: an interface object over a UIControl_Mesh.
#include "libraries/files/url.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

// Code 0 gives null, which is how the methods here report success. Any other code becomes a new
// error object, made with a null context when the element itself is null.
IErrorClass *err(IMeshClass *self, int code) {
  return code == 0 ? nullptr : IError_createError(self != nullptr ? self->base.context : nullptr, code);
}

// The mesh of a usable element (the component lock held), or null.
UIControl_Mesh *meshOf(IMeshClass *self) {
  // The null test must come first, as the lock assertion reads the context through self. The
  // answer can also be null for a live element, because IMeshClass_create still returns an element
  // when its mesh could not be made, so each caller tests the result.
  if (self == nullptr) return nullptr;
  Comp_mutexHeldAssert(self->base.context, 1);
  return self->mesh;
}

// The element count a byte length gives for elements of size bytes: 8 for
// a negative length or a partial element; otherwise min(length / size,
// limit) in *count.
int elements(int32_t bytes, int64_t size, int64_t limit, const void *buffer, int32_t *count) {
  // A null buffer is refused only when bytes is above 0, so an empty array may come without one.
  // With size 4, a length of 10 fails because 2 bytes are left over.
  if (bytes < 0 || (int64_t)bytes % size != 0 || (bytes > 0 && buffer == nullptr)) return Error_BadArgument;
  int64_t n = (int64_t)bytes / size;
  // A negative limit counts as 0, so *count is never negative. With size 4 and limit 6, 48 bytes
  // hold 12 elements and *count becomes 6: the excess is dropped without an error.
  if (limit < 0) limit = 0;
  *count = (int32_t)(n < limit ? n : limit);
  return 0;
}

// Widened to 64 bits so that the product with PerTriangle cannot overflow: 400,000,000 triangles
// times 6 is already past the int32_t range.
int64_t triangles(UIControl_Mesh *m) { return UIControl_Mesh_getNumTriangles(m); }

// Maps the mesh's own render style to the element's 0, 1 or 2. The values setRenderStyle writes
// for 1 and 2 come back unchanged: 1 is stored as 2 and StyleOf[2] is 1, 2 is stored as 4 and
// StyleOf[4] is 2.
const uint8_t StyleOf[21] = {0, 1, 1, 0, 2, 0, 0, 0, 1, 1, 1, 0, 2, 0, 0, 0, 2, 2, 2, 0, 2};

IErrorClass *setRenderStyle(IMeshClass *self, int32_t style) {
  UIControl_Mesh *m = meshOf(self);
  // Any style other than 1 or 2 is stored as 34 rather than refused. That lies beyond StyleOf, so
  // getRenderStyle answers 0 for it.
  if (m != nullptr) UIControl_Mesh_setRenderStyle(m, style == 1 ? 2 : style == 2 ? 4 : 34);
  return nullptr;
}
int32_t getRenderStyle(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  int32_t s = m != nullptr ? UIControl_Mesh_getRenderStyle(m) : 0;
  // The range test keeps the index inside the 21 entries and gives 0 for everything outside them.
  return s >= 1 && s <= 20 ? StyleOf[s] : 0;
}
IErrorClass *setNumVertices(IMeshClass *self, int32_t count) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr ? err(self, UIControl_Mesh_setNumVertices(m, count)) : nullptr;
}
int32_t getNumVertices(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr ? UIControl_Mesh_getNumVertices(m) : 0;
}
IErrorClass *setNumTriangles(IMeshClass *self, int32_t count) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr ? err(self, UIControl_Mesh_setNumTriangles(m, count)) : nullptr;
}
int32_t getNumTriangles(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr ? UIControl_Mesh_getNumTriangles(m) : 0;
}

IErrorClass *setVertices(IMeshClass *self, int32_t bytes, const void *source) {
  UIControl_Mesh *m = meshOf(self);
  int32_t n = 0;
  if (m == nullptr) return nullptr;
  // The limit is the mesh's present vertex count, so setNumVertices has to run first. With 4
  // vertices set, a buffer of 6 passes on only the first 4.
  int code = elements(bytes, sizeof(Vector), UIControl_Mesh_getNumVertices(m), source, &n);
  return err(self, code != 0 ? code : UIControl_Mesh_setVertices(m, (const Vector *)source, n));
}
IErrorClass *getVertices(IMeshClass *self, int32_t bytes, void *target) {
  UIControl_Mesh *m = meshOf(self);
  int32_t n = 0;
  if (m == nullptr) return nullptr;
  // A target larger than the mesh is no error, and the number of vertices asked for is not
  // reported. Callers take it from getNumVertices.
  int code = elements(bytes, sizeof(Vector), UIControl_Mesh_getNumVertices(m), target, &n);
  return err(self, code != 0 ? code : UIControl_Mesh_getVertices(m, (Vector *)target, n));
}

// The 4-byte arrays: indices (3 a triangle), face colours (1), corner
// colours (3) and texture coordinates (6).
template <typename T, int PerTriangle, int (*Set)(UIControl_Mesh *, const T *, int32_t)>
IErrorClass *setArray(IMeshClass *self, int32_t bytes, const void *source) {
  UIControl_Mesh *m = meshOf(self);
  int32_t n = 0;
  if (m == nullptr) return nullptr;
  // n counts array values, not triangles. For 2 triangles of texture coordinates the limit is 2 *
  // 6 = 12, so 60 bytes, which is 15 values, are cut to 12. The fixed size 4 holds only while T is
  // a 4-byte type, as in the instantiations in Template.
  int code = elements(bytes, 4, triangles(m) * PerTriangle, source, &n);
  return err(self, code != 0 ? code : Set(m, (const T *)source, n));
}
template <typename T, int PerTriangle, int (*Get)(UIControl_Mesh *, T *, int32_t)>
IErrorClass *getArray(IMeshClass *self, int32_t bytes, void *target) {
  UIControl_Mesh *m = meshOf(self);
  int32_t n = 0;
  if (m == nullptr) return nullptr;
  int code = elements(bytes, 4, triangles(m) * PerTriangle, target, &n);
  return err(self, code != 0 ? code : Get(m, (T *)target, n));
}

IErrorClass *applyPlanar(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr ? err(self, UIControl_Mesh_applyPlanarMappedTextureCoordinates(m)) : nullptr;
}
IErrorClass *setVertexByIndex(IMeshClass *self, int32_t index, int32_t x, int32_t y, int32_t z) {
  UIControl_Mesh *m = meshOf(self);
  Vector v = {x, y, z, 0x10000};
  return m != nullptr ? err(self, UIControl_Mesh_setVertexByIndex(m, index, &v)) : nullptr;
}
IErrorClass *getVertexByIndex(IMeshClass *self, int32_t index, int32_t *x, int32_t *y, int32_t *z) {
  UIControl_Mesh *m = meshOf(self);
  if (m == nullptr) return nullptr;
  Vector v = {0, 0, 0, 0};
  int code = UIControl_Mesh_getVertexByIndex(m, index, &v);
  // A failed read gives zeros, whatever the call left in v. Each output pointer is optional, but
  // without a mesh the method has already returned and the outputs keep their old values.
  if (code != 0) v = Vector{0, 0, 0, 0};
  if (x != nullptr) *x = v.x;
  if (y != nullptr) *y = v.y;
  if (z != nullptr) *z = v.z;
  return err(self, code);
}
IErrorClass *setFiltering(IMeshClass *self, int32_t on) {
  UIControl_Mesh *m = meshOf(self);
  // Only exactly 1 turns filtering on; 2 or -1 turns it off.
  if (m != nullptr) UIControl_Mesh_setBilinearFiltering(m, on == 1 ? 1 : 0);
  return nullptr;
}
int32_t getFiltering(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr && UIControl_Mesh_getBilinearFiltering(m) ? 1 : 0;
}
IErrorClass *getBounds(IMeshClass *self, int32_t size, void *bounds) {
  UIControl_Mesh *m = meshOf(self);
  if (m == nullptr) return nullptr;
  Vector box[2];
  // Only a size of 32, two vectors of four 4-byte values, passes the box in. Any other size passes
  // null, and the returned code alone decides what the caller sees.
  int code = UIControl_Mesh_getBoundingBox(m, size == 32 ? box : nullptr);
  if (code == 0 && size == 32 && bounds != nullptr) {
    int32_t *out = (int32_t *)bounds;
    const Vector *v = box;
    // The first vector fills out[0] to out[3] and the second out[4] to out[7].
    for (int i = 0; i < 2; i++) {
      out[4 * i] = v[i].x;
      out[4 * i + 1] = v[i].y;
      out[4 * i + 2] = v[i].z;
      out[4 * i + 3] = v[i].w;
    }
  }
  return err(self, code);
}
int32_t getTextureSource(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  if (m == nullptr) return 0;
  // The snapshot flag is tested first, so it wins over an image texture.
  if (m->flags & UIControl_Mesh_Snapshot) return 1;
  return UIControl_Mesh_isUsingImageTexture(m) ? 2 : 0;
}
IErrorClass *setSnapshotTexture(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  return m != nullptr ? err(self, UIControl_Mesh_setSnapshotTexture(m)) : nullptr;
}
char *getTexturePath(IMeshClass *self) {
  UIControl_Mesh *m = meshOf(self);
  if (m == nullptr) return nullptr;
  Url *url = UIControl_Mesh_getTextureUrl(m);
  if (url == nullptr) return nullptr;
  // The text is a separate allocation that outlives the Url and passes to the caller, who has to
  // free it, as setTexturePath does with root. Null can mean no mesh, no texture URL or a failed
  // conversion.
  char *text = Url_toUtf8String(url, Url_All);
  Url_destroy(url);
  return text;
}
IErrorClass *setTexturePath(IMeshClass *self, const char *path) {
  UIControl_Mesh *m = meshOf(self);
  // A null path changes nothing; it does not clear the texture.
  if (m == nullptr || path == nullptr) return nullptr;
  Kelda_Context *ctx = self->base.context;
  char *root = nullptr;
  if (ctx != nullptr && UiModel_slot(ctx)->uiModelMan != nullptr) {
    const Url *r = UiModel_getModelRoot(UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan));
    // A model root that exists but gives no text means memory ran out. With no manager or no root,
    // root stays null and resolving goes on without it.
    if (r != nullptr && (root = Url_toUtf8String(r, Url_All)) == nullptr) return err(self, Error_OutOfMemory);
  }
  // Borrowed from the run-time context, so unlike root it is not freed here.
  const char *resourcePath = self->runTimeContext != nullptr ? self->runTimeContext->path : nullptr;
  Url *url = nullptr;
  int code = CtrlRunTimeContext_resolveResource(root, resourcePath, path, 1, &url);
  Pal_Mem_free(root);
  if (code == 0) {
    // The rule is set before the mesh is given the URL. The local URL is then destroyed whether or
    // not the mesh accepted it.
    Url_setPrivacyRule(url, 0x10);
    code = UIControl_Mesh_setTextureUrl(m, url);
    Url_destroy(url);
  }
  return err(self, code);
}

// The entries are positional: their order must match IMesh_Methods, and a new method goes into
// both at the same place.
const IMesh_Methods Template = {
    {IMeshClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    setRenderStyle,
    getRenderStyle,
    setNumVertices,
    getNumVertices,
    setNumTriangles,
    getNumTriangles,
    setVertices,
    getVertices,
    setArray<int32_t, 3, UIControl_Mesh_setTriangleIndices>,
    getArray<int32_t, 3, UIControl_Mesh_getTriangleIndices>,
    setArray<uint32_t, 1, UIControl_Mesh_setTriangleFaceColours>,
    getArray<uint32_t, 1, UIControl_Mesh_getTriangleFaceColours>,
    setArray<uint32_t, 3, UIControl_Mesh_setTriangleCornerColours>,
    getArray<uint32_t, 3, UIControl_Mesh_getTriangleCornerColours>,
    setArray<int32_t, 6, UIControl_Mesh_setTriangleTextureCoordinates>,
    getArray<int32_t, 6, UIControl_Mesh_getTriangleTextureCoordinates>,
    applyPlanar,
    setVertexByIndex,
    getVertexByIndex,
    setFiltering,
    getFiltering,
    getBounds,
    getTextureSource,
    setSnapshotTexture,
    getTexturePath,
    setTexturePath,
};

// Passed to IUnknownBaseClass_new as the callback that writes a method table. It copies the whole
// struct, so the table needs room for all of IMesh_Methods.
void fill(void *table) { *(IMesh_Methods *)table = Template; }

} // namespace

IUnknownBaseClass *IMeshClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  if (self == nullptr || (id != InterfaceID_Any && id != IMeshClass_ID)) return nullptr;
  // The answer carries a reference of its own, which the caller must release.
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
    // A mesh without its empty object is dropped at once, so the element holds either a complete
    // mesh or none.
    if (code != 0) {
      UIControl_Object_destroy(&mesh->object);
      mesh = nullptr;
    }
  }
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  // A failed mesh does not stop the element from being made. Its methods then answer 0 or null.
  IMeshClass *element = IMeshClass_new(ctx);
  if (element == nullptr) {
    // No element exists to take the mesh over, so it must be released here or it would leak.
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
  // The field sits at a different place in the two types, so the interface ID picks the cast.
  // Every source that is not a mesh element is read as an IControlBaseClass.
  element->runTimeContext = source->interfaceId == IMeshClass_ID ? ((IMeshClass *)source)->runTimeContext
                                                                 : ((IControlBaseClass *)source)->data.runTimeContext;
  // The element keeps the mesh alive for as long as it lives, even when the
  // control that owns the mesh goes first.
  UIControl_Object_addRef(&mesh->object);
  element->mesh = mesh;
  return element;
}

void IMeshClass_setRunTimeContext(IMeshClass *self, CtrlRunTimeContext *context) {
  // Only the pointer is stored, with no reference added, so the context must stay valid while
  // setTexturePath can still read its path.
  if (self != nullptr) self->runTimeContext = context;
}

void IMeshClass_destructor(IUnknownBaseClass *base) {
  IMeshClass *self = (IMeshClass *)base;
  if (self == nullptr || self->mesh == nullptr) return;
  // Gives back the reference that IMeshClass_create or IMeshClass_newfromMesh left with the
  // element.
  UIControl_Object_destroy(&self->mesh->object);
  self->mesh = nullptr;
}

int IMeshClass_updateControl(IMeshClass *element, UIControl_Control *control) {
  if (element == nullptr || control == nullptr) return Error_BadArgument;
  UIControl_Mesh *own = nullptr;
  UIControl_Control_getMesh(control, 0, &own);
  // A control without a mesh gets a new one first. The element's mesh is then copied into it, not
  // shared, so later changes to the element reach the control only through another call.
  if (own == nullptr) {
    int code = UIControl_Mesh_create(control->context, &own);
    if (code != 0) return code;
    if (own == nullptr) return Error_OutOfMemory;
    int set = UIControl_Control_setMesh(control, own); // takes the reference over
    // After a refusal the new mesh still belongs to this function, which must destroy it.
    if (set != 0) {
      UIControl_Object_destroy(&own->object);
      return set;
    }
  }
  return UIControl_Mesh_copy(own, element->mesh);
}

int IMeshClass_setObject3D(IMeshClass *self, FXCore3D_Object *object) {
  // A missing mesh is an error here, unlike in the table methods, which pass over it silently.
  if (self == nullptr || self->mesh == nullptr) return Error_BadArgument;
  return UIControl_Mesh_setObject3D(self->mesh, object);
}
