// The mesh element: a counted interface object over a UIControl_Mesh (the
// triangle mesh a control can be drawn with in 3D). The element owns its
// mesh unless the mesh is a control's (an element over a control's mesh
// holds a reference on it instead). Setting a mesh on a control copies the
// element's mesh into the control's own.
//
// Array slots take byte counts: vertices are 16 bytes (x, y, z, w in 16.16),
// the other arrays 4-byte elements; a count that is negative, not a whole
// number of elements, or more than the buffer holds gives error 8, and the
// mesh is given min(bytes / element size, its own count) elements.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"

struct CtrlRunTimeContext;
struct FXCore3D_Object;
struct UIControl_Control;
struct UIControl_Mesh;
struct UiModel;

enum { IMeshClass_ID = 0x1070006, IMesh_SlotCount = 29 };

typedef struct IMeshClass {
  IUnknownBaseClass base;
  struct CtrlRunTimeContext *runTimeContext; // not owned
  struct UIControl_Mesh *mesh;               // owned (one reference), or null
} IMeshClass;

typedef struct IMesh_Methods {
  IUnknown_Methods unknown;
  IErrorClass *(*setRenderStyle)(IMeshClass *self, int32_t style);
  int32_t (*getRenderStyle)(IMeshClass *self);
  IErrorClass *(*setNumVertices)(IMeshClass *self, int32_t count);
  int32_t (*getNumVertices)(IMeshClass *self);
  IErrorClass *(*setNumTriangles)(IMeshClass *self, int32_t count);
  int32_t (*getNumTriangles)(IMeshClass *self);
  IErrorClass *(*setVertices)(IMeshClass *self, int32_t bytes, const void *source);
  IErrorClass *(*getVertices)(IMeshClass *self, int32_t bytes, void *target);
  IErrorClass *(*setTriangleIndices)(IMeshClass *self, int32_t bytes, const void *source);
  IErrorClass *(*getTriangleIndices)(IMeshClass *self, int32_t bytes, void *target);
  IErrorClass *(*setTriangleFaceColours)(IMeshClass *self, int32_t bytes, const void *source);
  IErrorClass *(*getTriangleFaceColours)(IMeshClass *self, int32_t bytes, void *target);
  IErrorClass *(*setTriangleCornerColours)(IMeshClass *self, int32_t bytes, const void *source);
  IErrorClass *(*getTriangleCornerColours)(IMeshClass *self, int32_t bytes, void *target);
  IErrorClass *(*setTriangleTextureCoordinates)(IMeshClass *self, int32_t bytes, const void *source);
  IErrorClass *(*getTriangleTextureCoordinates)(IMeshClass *self, int32_t bytes, void *target);
  IErrorClass *(*applyPlanarMappedTextureCoordinates)(IMeshClass *self);
  IErrorClass *(*setVertexByIndex)(IMeshClass *self, int32_t index, int32_t x, int32_t y, int32_t z);
  IErrorClass *(*getVertexByIndex)(IMeshClass *self, int32_t index, int32_t *x, int32_t *y, int32_t *z);
  IErrorClass *(*setFiltering)(IMeshClass *self, int32_t on);
  int32_t (*getFiltering)(IMeshClass *self);
  IErrorClass *(*getBounds)(IMeshClass *self, int32_t size, void *bounds);
  int32_t (*getTextureSource)(IMeshClass *self);
  IErrorClass *(*setSnapshotTexture)(IMeshClass *self);
  char *(*getTexturePath)(IMeshClass *self);
  IErrorClass *(*setTexturePath)(IMeshClass *self, const char *path);
} IMesh_Methods;
static_assert(offsetof(IMesh_Methods, setRenderStyle) == 3 * sizeof(void *));
static_assert(offsetof(IMesh_Methods, applyPlanarMappedTextureCoordinates) == 19 * sizeof(void *));
static_assert(offsetof(IMesh_Methods, getBounds) == 24 * sizeof(void *));
static_assert(offsetof(IMesh_Methods, setTexturePath) == 28 * sizeof(void *));
static_assert(sizeof(IMesh_Methods) == IMesh_SlotCount * sizeof(void *));

// An element without a mesh, or null.
IMeshClass *IMeshClass_new(Kelda_Context *ctx);
// The factory entry: an element with a new empty mesh (the element is
// returned even when the mesh cannot be made); model and data are unused.
IMeshClass *IMeshClass_create(Kelda_Context *ctx, struct UiModel *model, void *data);
// A new element over mesh (not copied; a reference is held until the
// element goes), with source's run-time context (source may be a control
// or an element). Null when any argument is missing.
IMeshClass *IMeshClass_newfromMesh(IUnknownBaseClass *source, Kelda_Context *ctx, struct UIControl_Mesh *mesh);
void IMeshClass_setRunTimeContext(IMeshClass *self, struct CtrlRunTimeContext *context);
// Copies the element's mesh into the control's (made and attached when
// missing). 0 or a code; 8 when either is missing.
int IMeshClass_updateControl(IMeshClass *element, struct UIControl_Control *control);
void IMeshClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IMeshClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// 0 or a code; 8 for a null element or mesh. The mesh takes the object over.
int IMeshClass_setObject3D(IMeshClass *self, struct FXCore3D_Object *object);
