#include "ui/ue2/graphics/ue2_mesh.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/mesh_element.h"

namespace {

IMeshClass *element(UE2Mesh *m) { return (IMeshClass *)m->elementInterface; }
const IMesh_Methods *slots(UE2Mesh *m) { return (const IMesh_Methods *)m->elementInterface->methodTable; }
UE2MeshCache *cacheOf(UE2Mesh *m) { return (UE2MeshCache *)m->elementCache; }

struct Locked {
  Kelda_Context *ctx;
  explicit Locked(UE2Mesh *m) : ctx(UE2Element_engine(m)) { Comp_lock(ctx); }
  ~Locked() { Comp_unlock(ctx); }
};

// Arrays and actions need the element and the client; UE2Error_BadArgument without.
bool usable(UE2Mesh *m) { return m != nullptr && m->elementInterface != nullptr && m->clientContext != nullptr; }
UE2Error *bad() { return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument); }

// A scalar setter: the cache with its bit, or the slot.
template <typename Store, typename Call>
UE2Error *setScalar(UE2Mesh *m, uint32_t bit, Store store, Call call) {
  if (!UE2Element_valid(m)) return UE2Element_invalid(m);
  Locked lock(m);
  if (UE2MeshCache *c = cacheOf(m)) {
    store(c);
    c->dirtyFlags |= bit;
    return nullptr;
  }
  return UE2Error_fromInterface(m->clientContext, call());
}

// A scalar getter: out cleared to preset, the pending value with its bit,
// else the slot's answer.
template <typename Read, typename Ask>
UE2Error *getScalar(UE2Mesh *m, int32_t *out, int32_t preset, uint32_t bit, Read pending, Ask ask) {
  if (out != nullptr) *out = preset;
  if (!UE2Element_valid(m)) return UE2Element_invalid(m);
  if (out == nullptr) return UE2Error_createErrorNum(m->clientContext, UE2Error_BadArgument);
  Locked lock(m);
  UE2MeshCache *c = cacheOf(m);
  *out = c != nullptr && (c->dirtyFlags & bit) ? pending(c) : ask();
  return nullptr;
}

// The byte count of count elements of size bytes, or -1 when count is
// negative or the bytes do not fit the slot's 31 bits.
int32_t bytesOf(int32_t count, int64_t size) {
  if (count < 0) return -1;
  int64_t bytes = (int64_t)count * size;
  return bytes > INT32_MAX ? -1 : (int32_t)bytes;
}

typedef IErrorClass *(*SetArrayFn)(IMeshClass *, int32_t, const void *);
typedef IErrorClass *(*GetArrayFn)(IMeshClass *, int32_t, void *);

UE2Error *setArray(UE2Mesh *m, int32_t count, int64_t size, const void *source, SetArrayFn IMesh_Methods::*slot) {
  if (!usable(m)) return bad();
  int32_t bytes = bytesOf(count, size);
  if (bytes < 0) return UE2Error_createErrorNum(m->clientContext, UE2Error_BadArgument);
  Locked lock(m);
  return UE2Error_fromInterface(m->clientContext, (slots(m)->*slot)(element(m), bytes, source));
}

UE2Error *getArray(UE2Mesh *m, int32_t count, int64_t size, void *target, GetArrayFn IMesh_Methods::*slot) {
  if (!usable(m) || target == nullptr) return bad();
  int32_t bytes = bytesOf(count, size);
  if (bytes < 0) return UE2Error_createErrorNum(m->clientContext, UE2Error_BadArgument);
  Locked lock(m);
  return UE2Error_fromInterface(m->clientContext, (slots(m)->*slot)(element(m), bytes, target));
}

} // namespace

UE2Error *UE2Mesh_create(UE2Application *application, void *data, UE2Mesh **out) {
  return UE2Element_create(application, UE2Mesh_InterfaceID, data, out);
}

UE2Mesh *UE2Mesh_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Mesh_destroy(UE2Mesh *mesh) {
  UE2Element_destroy(mesh, [](void *c) { UE2Mesh_destroyCache((UE2MeshCache *)c); });
}

IUnknownBaseClass *UE2Mesh_getInterface(UE2Mesh *mesh) { return mesh != nullptr ? mesh->elementInterface : nullptr; }

UE2Error *UE2Mesh_createCache(UE2Application *application, UE2MeshCache **slot) {
  return UE2Element_createCache(application, sizeof(UE2MeshCache), (void **)slot);
}

void UE2Mesh_copyCache(const UE2MeshCache *source, UE2MeshCache *target) {
  if (source == nullptr || target == nullptr) return;
  target->numVertices = source->numVertices;
  target->numTriangles = source->numTriangles;
}

void UE2Mesh_destroyCache(UE2MeshCache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->texturePath);
  Pal_Mem_free(cache);
}

UE2Error *UE2Mesh_setNumVertices(UE2Mesh *m, int32_t count) {
  return setScalar(m, UE2Mesh_VerticesDirty, [=](UE2MeshCache *c) { c->numVertices = count; },
                   [=] { return slots(m)->setNumVertices(element(m), count); });
}
UE2Error *UE2Mesh_getNumVertices(UE2Mesh *m, int32_t *out) {
  return getScalar(m, out, 0, UE2Mesh_VerticesDirty, [](UE2MeshCache *c) { return c->numVertices; },
                   [=] { return slots(m)->getNumVertices(element(m)); });
}
UE2Error *UE2Mesh_setNumTriangles(UE2Mesh *m, int32_t count) {
  return setScalar(m, UE2Mesh_TrianglesDirty, [=](UE2MeshCache *c) { c->numTriangles = count; },
                   [=] { return slots(m)->setNumTriangles(element(m), count); });
}
UE2Error *UE2Mesh_getNumTriangles(UE2Mesh *m, int32_t *out) {
  return getScalar(m, out, 0, UE2Mesh_TrianglesDirty, [](UE2MeshCache *c) { return c->numTriangles; },
                   [=] { return slots(m)->getNumTriangles(element(m)); });
}
UE2Error *UE2Mesh_setRenderStyle(UE2Mesh *m, int32_t style) {
  return setScalar(m, UE2Mesh_RenderStyleDirty, [=](UE2MeshCache *c) { c->renderStyle = style; },
                   [=] { return slots(m)->setRenderStyle(element(m), style); });
}
UE2Error *UE2Mesh_getRenderStyle(UE2Mesh *m, int32_t *out) {
  return getScalar(m, out, 0, UE2Mesh_RenderStyleDirty, [](UE2MeshCache *c) { return c->renderStyle; },
                   [=] { return slots(m)->getRenderStyle(element(m)); });
}
UE2Error *UE2Mesh_setFiltering(UE2Mesh *m, int32_t on) {
  return setScalar(m, UE2Mesh_FilteringDirty, [=](UE2MeshCache *c) { c->filtering = on; },
                   [=] { return slots(m)->setFiltering(element(m), on); });
}
UE2Error *UE2Mesh_getFiltering(UE2Mesh *m, int32_t *out) {
  return getScalar(m, out, 0, UE2Mesh_FilteringDirty, [](UE2MeshCache *c) { return c->filtering; },
                   [=] { return slots(m)->getFiltering(element(m)); });
}
UE2Error *UE2Mesh_getTextureSource(UE2Mesh *m, int32_t *out) {
  return getScalar(m, out, 1, UE2Mesh_TextureSourceDirty, [](UE2MeshCache *c) { return c->textureSource; },
                   [=] { return slots(m)->getTextureSource(element(m)); });
}

UE2Error *UE2Mesh_setTexturePath(UE2Mesh *m, const char *path) {
  if (!UE2Element_valid(m)) return UE2Element_invalid(m);
  Locked lock(m);
  if (UE2MeshCache *c = cacheOf(m)) {
    int failed = 0;
    char *copy = UE2Element_copyText(path, &failed);
    if (failed) return UE2Error_createOutOfMemory(m->clientContext);
    Pal_Mem_free(c->texturePath);
    c->texturePath = copy;
    c->dirtyFlags |= UE2Mesh_TexturePathDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(m->clientContext, slots(m)->setTexturePath(element(m), path));
}

UE2Error *UE2Mesh_getTexturePath(UE2Mesh *m, char **out) {
  if (out != nullptr) *out = nullptr;
  if (!UE2Element_valid(m)) return UE2Element_invalid(m);
  if (out == nullptr) return UE2Error_createErrorNum(m->clientContext, UE2Error_BadArgument);
  char *path = nullptr;
  {
    Locked lock(m);
    UE2MeshCache *c = cacheOf(m);
    if (c != nullptr && (c->dirtyFlags & UE2Mesh_TexturePathDirty)) path = UE2Element_copyText(c->texturePath, nullptr);
    else path = slots(m)->getTexturePath(element(m));
  }
  if (path == nullptr) return UE2Error_createOutOfMemory(m->clientContext);
  *out = path;
  return nullptr;
}

UE2Error *UE2Mesh_setVertices(UE2Mesh *m, int32_t count, const void *source) {
  return setArray(m, count, 16, source, &IMesh_Methods::setVertices);
}
UE2Error *UE2Mesh_getVertices(UE2Mesh *m, int32_t count, void *target) {
  return getArray(m, count, 16, target, &IMesh_Methods::getVertices);
}
UE2Error *UE2Mesh_setTriangleIndices(UE2Mesh *m, int32_t count, const void *source) {
  return setArray(m, count, 4, source, &IMesh_Methods::setTriangleIndices);
}
UE2Error *UE2Mesh_getTriangleIndices(UE2Mesh *m, int32_t count, void *target) {
  return getArray(m, count, 4, target, &IMesh_Methods::getTriangleIndices);
}
UE2Error *UE2Mesh_setTriangleFaceColours(UE2Mesh *m, int32_t count, const void *source) {
  return setArray(m, count, 4, source, &IMesh_Methods::setTriangleFaceColours);
}
UE2Error *UE2Mesh_getTriangleFaceColours(UE2Mesh *m, int32_t count, void *target) {
  return getArray(m, count, 4, target, &IMesh_Methods::getTriangleFaceColours);
}
UE2Error *UE2Mesh_setTriangleCornerColours(UE2Mesh *m, int32_t count, const void *source) {
  return setArray(m, count, 4, source, &IMesh_Methods::setTriangleCornerColours);
}
UE2Error *UE2Mesh_getTriangleCornerColours(UE2Mesh *m, int32_t count, void *target) {
  return getArray(m, count, 4, target, &IMesh_Methods::getTriangleCornerColours);
}
UE2Error *UE2Mesh_setTriangleTextureCoordinates(UE2Mesh *m, int32_t count, const void *source) {
  return setArray(m, count, 4, source, &IMesh_Methods::setTriangleTextureCoordinates);
}
UE2Error *UE2Mesh_getTriangleTextureCoordinates(UE2Mesh *m, int32_t count, void *target) {
  return getArray(m, count, 4, target, &IMesh_Methods::getTriangleTextureCoordinates);
}

UE2Error *UE2Mesh_applyPlanarMappedTextureCoordinates(UE2Mesh *m) {
  if (!usable(m)) return bad();
  Locked lock(m);
  return UE2Error_fromInterface(m->clientContext, slots(m)->applyPlanarMappedTextureCoordinates(element(m)));
}

UE2Error *UE2Mesh_setVertexByIndex(UE2Mesh *m, int32_t index, const UE2Mesh_Point *p) {
  if (!usable(m) || p == nullptr) return bad();
  Locked lock(m);
  return UE2Error_fromInterface(m->clientContext, slots(m)->setVertexByIndex(element(m), index, p->x, p->y, p->z));
}

UE2Error *UE2Mesh_getVertexByIndex(UE2Mesh *m, int32_t index, UE2Mesh_Point *p) {
  if (!usable(m) || p == nullptr) return bad();
  Locked lock(m);
  p->w = 0;
  return UE2Error_fromInterface(m->clientContext,
                                slots(m)->getVertexByIndex(element(m), index, &p->x, &p->y, &p->z));
}

UE2Error *UE2Mesh_getBounds(UE2Mesh *m, UE2Mesh_Point *minimum, UE2Mesh_Point *maximum) {
  if (!usable(m) || (minimum == nullptr && maximum == nullptr)) return bad();
  UE2Mesh_Point bounds[2] = {};
  IErrorClass *e = nullptr;
  {
    Locked lock(m);
    e = slots(m)->getBounds(element(m), (int32_t)sizeof bounds, bounds);
  }
  if (e == nullptr) {
    if (minimum != nullptr) *minimum = bounds[0];
    if (maximum != nullptr) *maximum = bounds[1];
  }
  return UE2Error_fromInterface(m->clientContext, e);
}

UE2Error *UE2Mesh_setSnapshotTexture(UE2Mesh *m) {
  if (!usable(m)) return bad();
  Locked lock(m);
  return UE2Error_fromInterface(m->clientContext, slots(m)->setSnapshotTexture(element(m)));
}
