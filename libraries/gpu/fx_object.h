// FX 3D objects: small meshes (a subdivided quad or a triangle list) with
// one face list, drawn in software through the triangle code, or on the GPU
// from a cached vertex buffer when the target views a GPU screen. Textures
// come through the object's texture-source hooks.
//
// Result conventions callers rely on: FXCore3D_createQuad answers 1 for
// success and 0 for failure; FXCore3D_createTriList answers the object or
// null; FXCore3D_duplicateObject answers 0 for success and 1 when memory is
// exhausted.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"

struct BoundingBox;
struct FXBuffer;
struct FXCore;
struct Gpu_VertexBuffer;

enum { FXCORE3D_QUAD = 1, FXCORE3D_TRILIST = 2 };
enum {
  FXCORE3D_VISIBLE = 1,
  FXCORE3D_OWNS_VERTICES = 2,
  FXCORE3D_BILINEAR = 4,
  FXCORE3D_GPU_STALE = 8
};
enum {
  FXCORE3D_STYLE_FLAT = 2,
  FXCORE3D_STYLE_GOURAUD = 4,
  FXCORE3D_STYLE_LIT = 10,
  FXCORE3D_STYLE_TEXTURED = 34,
  FXCORE3D_STYLE_SCREEN_TEXTURED = 66
};

struct FXCore3D_Face {
  int32_t indices[3];
  uint8_t cornerColours[3][4]; // r, g, b, a
  uint8_t colour[4];
  int32_t texCoords[3][2]; // whole texels
  FXBuffer *texture;       // the first face's serves the whole list
  Vector normal;           // w = 0
  Vector centre;           // w = 1.0
  uint32_t edgeFlags;      // bit 0 edge 0→1, bit 1 edge 1→2, bit 2 edge 2→0
};

struct FXCore3D_FaceList {
  int32_t renderStyle;
  FXCore3D_Face *faces;
  int32_t faceCount;
};

struct FXCore3D_Object;
// Texture source: claim and release around drawing a textured list (0 goes
// on; 1 is out of memory), destroy with the object.
typedef int (*FXCore3D_TextureClaim)(FXCore3D_Object *object, const FXCore *core, void *data);
typedef void (*FXCore3D_TextureRelease)(FXCore3D_Object *object, const FXCore *core, void *data);
typedef void (*FXCore3D_TextureDestroy)(void *data);

struct FXCore3D_Object {
  Vector *vertices;
  int32_t kind;
  FXCore3D_FaceList **faceLists;
  uint8_t colour[4]; // r, g, b, a
  Matrix transform;
  int32_t faceListCount;
  int32_t vertexCount;
  int32_t gridSize;
  uint32_t flags;
  int32_t textureMapping[8];
  BoundingBox3D bounds;
  FXCore3D_TextureClaim textureClaim;
  FXCore3D_TextureRelease textureRelease;
  FXCore3D_TextureDestroy textureDestroy;
  void *textureData;
  Gpu_VertexBuffer *vertexBuffer;
};

struct FXCore3D_Light {
  Vector position;
  uint8_t ambient[3];
};

// corners: top-left, top-right, bottom-right, bottom-left; mapping: 4 texel
// points (u, v) in that order (textured styles); colours: 4 r, g, b, a or
// null. 1 with the object in *out, or 0. Sides up to 1024 subdivisions.
int FXCore3D_createQuad(FXCore3D_Object **out, const Vector corners[4], const int32_t mapping[8],
                        const uint8_t colours[4][4], FXBuffer *texture, int subdivisions,
                        int style);
// vertices: used in place (not owned), or null for zeroed owned ones.
FXCore3D_Object *FXCore3D_createTriList(FXCore3D_Object **out, Vector *vertices,
                                        int vertexCount, int faceCount, int style);
// The copy starts without a texture source (and its faces without
// textures) when the source had one: callers install their own.
int FXCore3D_duplicateObject(FXCore3D_Object **out, const FXCore3D_Object *source);
void FXCore3D_destroyObj(FXCore3D_Object *object);
void FxCore3D_recalcNormals(FXCore3D_Object *object);
void FXCore3D_planarTextureMapObject(FXCore3D_Object *object, int32_t width, int32_t height,
                                     int plane);
void FXCore3D_setObjVisible(void *context, FXCore3D_Object *object, int on);
int FXCore3D_isVisible(const Vector *toFace, const Vector *normal);
// Quads only: the four corners through the transform; 1, or 0.
int FxCore3D_getQuadCorners(const FXCore3D_Object *object, Vector out[4]);
// Draws the object (software, or GPU for a GPU-screen buffer); light may
// be null. The AA form anti-aliases the outline edges of textured faces in
// software.
int FXCore3D_drawObj(const FXCore *core, FXBuffer *buffer, FXCore3D_Object *object,
                     const Camera *camera, const FXCore3D_Light *light, const BoundingBox *clip);
int FXCore3D_drawObjAA(const FXCore *core, FXBuffer *buffer, FXCore3D_Object *object,
                       const Camera *camera, const FXCore3D_Light *light, const BoundingBox *clip);
// Screen vertices: {x, y, z, w} per object vertex (x, y whole pixels).
void FXCore3D_drawTriangleList(const FXCore *core, FXBuffer *buffer, FXCore3D_FaceList *list,
                               const int32_t (*screen)[4], int32_t vertexCount,
                               const uint8_t colour[4], const Matrix *transform,
                               const Camera *camera, const FXCore3D_Light *light,
                               const BoundingBox *clip, FXCore3D_Object *object);
void FXCore3D_updateGpuVertexBuffer(const FXCore *core, FXCore3D_Object *object);
