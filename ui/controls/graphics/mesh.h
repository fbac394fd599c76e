// Meshes: the 3D shape in which a control is drawn inside a 3D scene.
//
// A mesh owns one FX 3D object (vertices, triangles with face and corner
// colours and texture coordinates, a render style, a texture). A control
// gets one on demand: a flat quad of its size, or an empty object when the
// control is itself a 3D scene. The texture is an image loaded from a URL
// or a snapshot of the control, taken lazily before the object is drawn,
// kept in the image cache and taken again after eviction or invalidation.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_maths.h"
#include "libraries/images/image_cache.h"
#include "ui/controls/uicontrol_object.h"

struct FXBuffer;
struct FXCore3D_Object;
struct Wasp_Bitmap;

enum : uint32_t {
  UIControl_Mesh_TextureInvalid = 0x1,
  UIControl_Mesh_DefaultQuad = 0x2,
  UIControl_Mesh_Snapshot = 0x4,
  UIControl_Mesh_Cached = 0x8,
  UIControl_Mesh_Vertices = 0x10000,
  UIControl_Mesh_Indices = 0x20000,
  UIControl_Mesh_FaceColours = 0x40000,
  UIControl_Mesh_CornerColours = 0x80000,
  UIControl_Mesh_TexCoords = 0x100000
};

// Counts above this are refused (8), so that count × record size fits.
enum { UIControl_Mesh_MaxCount = 0x100000 };

struct UIControl_Mesh {
  UIControl_Object object;
  FXCore3D_Object *object3d; // owned; null before the first object
  FXBuffer *texture;         // over the snapshot, owned
  Wasp_Bitmap *snapshot;
  Wasp_Bitmap *mask;
  ImageCache_Entry entry;
  uint32_t flags;             // 0x5 at creation
  UIControl_Control *control; // attached to, not counted
};

// Type 21, no object, flags 0x5. 0, or 1 when memory is exhausted.
int UIControl_Mesh_create(UIControlContext *context, UIControl_Mesh **out);
// Remembers the control (null detaches) and gives its 3D node the object.
void UIControl_Mesh_attachToControl(UIControl_Mesh *mesh, UIControl_Control *control);
// Replaces the object by an empty triangle list. 8 for a null mesh.
int UIControl_Mesh_createEmptyObject(UIControl_Mesh *mesh);
// Takes the object over (null: an empty one). 8 when it has no triangle
// list or a triangle refers past the vertex count (nothing changes then).
int UIControl_Mesh_setObject3D(UIControl_Mesh *mesh, FXCore3D_Object *object);
// The default quad of the control's extent, snapshot-textured. 1 when the
// 3D core cannot make it.
int UIControl_Mesh_createQuadForControl(UIControl_Control *control, UIControl_Mesh *mesh);
// Remakes the default quad when its texture is invalid; else 0.
int UIControl_Mesh_updateDefaultQuad(UIControl_Control *control, UIControl_Mesh *mesh);
// Duplicates the source's object. 8 for a null mesh or source.
int UIControl_Mesh_copy(UIControl_Mesh *mesh, const UIControl_Mesh *source);
// 1 when the arrays the render style needs are set.
int UIControl_Mesh_isValid(UIControl_Mesh *mesh);

// Setters: 8 for a null mesh, no object or triangle list, a count that does
// not match or a negative or too large count.
int UIControl_Mesh_setVertices(UIControl_Mesh *mesh, const Vector *vertices, int32_t count);
int UIControl_Mesh_setVertexByIndex(UIControl_Mesh *mesh, int32_t index, const Vector *vertex);
int UIControl_Mesh_setTriangleIndices(UIControl_Mesh *mesh, const int32_t *indices, int32_t count);
int UIControl_Mesh_setTriangleFaceColours(UIControl_Mesh *mesh, const uint32_t *colours, int32_t count);
int UIControl_Mesh_setTriangleCornerColours(UIControl_Mesh *mesh, const uint32_t *colours, int32_t count);
int UIControl_Mesh_setTriangleTextureCoordinates(UIControl_Mesh *mesh, const int32_t *coordinates,
                                                 int32_t count);
void UIControl_Mesh_setRenderStyle(UIControl_Mesh *mesh, int32_t style);
void UIControl_Mesh_setBilinearFiltering(UIControl_Mesh *mesh, int on);

// Getters: the same count rules; 0 or 8.
int UIControl_Mesh_getVertices(UIControl_Mesh *mesh, Vector *vertices, int32_t count);
int UIControl_Mesh_getVertexByIndex(UIControl_Mesh *mesh, int32_t index, Vector *vertex);
int UIControl_Mesh_getTriangleIndices(UIControl_Mesh *mesh, int32_t *indices, int32_t count);
int UIControl_Mesh_getTriangleFaceColours(UIControl_Mesh *mesh, uint32_t *colours, int32_t count);
int UIControl_Mesh_getTriangleCornerColours(UIControl_Mesh *mesh, uint32_t *colours, int32_t count);
int UIControl_Mesh_getTriangleTextureCoordinates(UIControl_Mesh *mesh, int32_t *coordinates, int32_t count);
// min then max, four 16.16 components each. 8 without mesh, object or out.
int UIControl_Mesh_getBoundingBox(UIControl_Mesh *mesh, Vector out[2]);
int32_t UIControl_Mesh_getNumVertices(UIControl_Mesh *mesh);
int32_t UIControl_Mesh_getNumTriangles(UIControl_Mesh *mesh);
int32_t UIControl_Mesh_getRenderStyle(UIControl_Mesh *mesh);
int UIControl_Mesh_getBilinearFiltering(UIControl_Mesh *mesh);

// Resizing: 8 for a null mesh or a bad count, 1 without object or triangle
// list or when memory is exhausted (the old array kept).
int UIControl_Mesh_setNumVertices(UIControl_Mesh *mesh, int32_t count);
int UIControl_Mesh_setNumTriangles(UIControl_Mesh *mesh, int32_t count);

// Texture.
int UIControl_Mesh_setTextureUrl(UIControl_Mesh *mesh, const struct Url *url);
// A copy of the image texture's URL (the caller frees it), or null.
struct Url *UIControl_Mesh_getTextureUrl(UIControl_Mesh *mesh);
int UIControl_Mesh_isUsingImageTexture(UIControl_Mesh *mesh);
int UIControl_Mesh_setSnapshotTexture(UIControl_Mesh *mesh);
int UIControl_Mesh_applyPlanarMappedTextureCoordinates(UIControl_Mesh *mesh);
