// UE2 meshes: the application's handle to a mesh element (triangles in 3D
// with colours and a texture) that it describes here and sets on controls.
// The scalar values are recorded in the handle's element cache when it has
// one; arrays and actions always reach the element. A control's property
// cache never holds a mesh: a mesh set on a control reaches it at once.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_element.h"

enum {
  UE2Mesh_InterfaceID = 0x1070006,
  UE2Mesh_VerticesDirty = 0x1,
  UE2Mesh_TrianglesDirty = 0x2,
  UE2Mesh_RenderStyleDirty = 0x4,
  UE2Mesh_FilteringDirty = 0x8,
  UE2Mesh_TexturePathDirty = 0x10,
  UE2Mesh_TextureSourceDirty = 0x20
};

typedef struct UE2ElementHandle UE2Mesh;

// A point: x, y, z and a fourth word, 16.16 fixed point.
typedef struct UE2Mesh_Point {
  int32_t x, y, z, w;
} UE2Mesh_Point;

UE2Error *UE2Mesh_create(struct UE2Application *application, void *data, UE2Mesh **out);
UE2Mesh *UE2Mesh_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Mesh_destroy(UE2Mesh *mesh);
IUnknownBaseClass *UE2Mesh_getInterface(UE2Mesh *mesh);
UE2Error *UE2Mesh_createCache(struct UE2Application *application, UE2MeshCache **slot);
// Copies the vertex and triangle counts only.
void UE2Mesh_copyCache(const UE2MeshCache *source, UE2MeshCache *target);
void UE2Mesh_destroyCache(UE2MeshCache *cache);

UE2Error *UE2Mesh_setNumVertices(UE2Mesh *mesh, int32_t count);
UE2Error *UE2Mesh_getNumVertices(UE2Mesh *mesh, int32_t *out);
UE2Error *UE2Mesh_setNumTriangles(UE2Mesh *mesh, int32_t count);
UE2Error *UE2Mesh_getNumTriangles(UE2Mesh *mesh, int32_t *out);
UE2Error *UE2Mesh_setRenderStyle(UE2Mesh *mesh, int32_t style);
UE2Error *UE2Mesh_getRenderStyle(UE2Mesh *mesh, int32_t *out);
UE2Error *UE2Mesh_setFiltering(UE2Mesh *mesh, int32_t on);
UE2Error *UE2Mesh_getFiltering(UE2Mesh *mesh, int32_t *out);
UE2Error *UE2Mesh_setTexturePath(UE2Mesh *mesh, const char *path);
// A new copy the caller frees with UE2Mem_free; no path gives the
// out-of-memory error.
UE2Error *UE2Mesh_getTexturePath(UE2Mesh *mesh, char **out);
// *out is 1 until known.
UE2Error *UE2Mesh_getTextureSource(UE2Mesh *mesh, int32_t *out);

// Arrays: count vertices of 16 bytes, or count 4-byte words. A negative
// count, or one whose bytes do not fit 31 bits, gives 0x10000003.
UE2Error *UE2Mesh_setVertices(UE2Mesh *mesh, int32_t count, const void *source);
UE2Error *UE2Mesh_getVertices(UE2Mesh *mesh, int32_t count, void *target);
UE2Error *UE2Mesh_setTriangleIndices(UE2Mesh *mesh, int32_t count, const void *source);
UE2Error *UE2Mesh_getTriangleIndices(UE2Mesh *mesh, int32_t count, void *target);
UE2Error *UE2Mesh_setTriangleFaceColours(UE2Mesh *mesh, int32_t count, const void *source);
UE2Error *UE2Mesh_getTriangleFaceColours(UE2Mesh *mesh, int32_t count, void *target);
UE2Error *UE2Mesh_setTriangleCornerColours(UE2Mesh *mesh, int32_t count, const void *source);
UE2Error *UE2Mesh_getTriangleCornerColours(UE2Mesh *mesh, int32_t count, void *target);
UE2Error *UE2Mesh_setTriangleTextureCoordinates(UE2Mesh *mesh, int32_t count, const void *source);
UE2Error *UE2Mesh_getTriangleTextureCoordinates(UE2Mesh *mesh, int32_t count, void *target);
UE2Error *UE2Mesh_applyPlanarMappedTextureCoordinates(UE2Mesh *mesh);
UE2Error *UE2Mesh_setVertexByIndex(UE2Mesh *mesh, int32_t index, const UE2Mesh_Point *point);
UE2Error *UE2Mesh_getVertexByIndex(UE2Mesh *mesh, int32_t index, UE2Mesh_Point *point);
// Either output may be null, not both.
UE2Error *UE2Mesh_getBounds(UE2Mesh *mesh, UE2Mesh_Point *minimum, UE2Mesh_Point *maximum);
UE2Error *UE2Mesh_setSnapshotTexture(UE2Mesh *mesh);
