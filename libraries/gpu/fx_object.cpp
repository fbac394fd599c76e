// FX 3D objects: creation, copying, normals, planar mapping and drawing in
// software or on the GPU.
#include "libraries/gpu/fx_object.h"

#include <string.h>

#include "libraries/gpu/gpu.h"
#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/gpu/gpu_fxbuffer.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// One in 16.16 fixed point, the unit of vertex positions. Points carry it as their w, while
// normals get a w of 0.
const int32_t One = 0x10000;
// Keeps the 32-bit counts in range: at 1024 the grid is 1026 by 1026, so 1,052,676 vertices, with
// 2 * 1025 * 1025 = 2,101,250 faces.
const int MaxSubdivisions = 1024;
// Objects up to this size are projected into a stack array of 128 * 16 = 2048 bytes; larger ones
// take a heap block for the length of the draw.
const int LocalScreenVertices = 128;

// Guards the use of face indices on the vertex and screen arrays: each must lie in 0 to
// vertexCount - 1. Callers skip a face that fails and carry on with the rest of the mesh.
bool faceOk(const FXCore3D_Face &f, int32_t vertexCount) {
  for (int32_t i : f.indices)
    if (i < 0 || i >= vertexCount) return false;
  return true;
}

// Copes with a null array, null entries and a list without faces, so it can also clean up a
// half-built result, as newLists does when the face array cannot be allocated.
void freeLists(FXCore3D_FaceList **lists, int32_t count) {
  if (lists == nullptr) return;
  for (int32_t i = 0; i < count; i++) {
    if (lists[i] == nullptr) continue;
    Pal_Mem_free(lists[i]->faces);
    Pal_Mem_free(lists[i]);
  }
  Pal_Mem_free(lists);
}

// One face list of count zeroed faces in a new list array; null on failure.
FXCore3D_FaceList **newLists(int style, int64_t count) {
  // A count of zero or less succeeds with a null face array and a faceCount of 0, so loops over
  // the faces do not run. Callers keep the count within 32 bits, because it is narrowed when
  // stored.
  FXCore3D_FaceList **lists = (FXCore3D_FaceList **)Pal_Mem_calloc(1, sizeof *lists);
  if (lists == nullptr) return nullptr;
  lists[0] = (FXCore3D_FaceList *)Pal_Mem_calloc(1, sizeof **lists);
  if (lists[0] == nullptr) {
    Pal_Mem_free(lists);
    return nullptr;
  }
  lists[0]->renderStyle = style;
  if (count > 0) {
    lists[0]->faces = (FXCore3D_Face *)Pal_Mem_calloc((size_t)count, sizeof(FXCore3D_Face));
    if (lists[0]->faces == nullptr) {
      freeLists(lists, 1);
      return nullptr;
    }
    lists[0]->faceCount = (int32_t)count;
  }
  return lists;
}

// The colours run round the square: c0 at (0, 0), c1 at (1, 0), c2 at (1, 1), c3 at (0, 1). The
// result is truncated. With a = b = 0.5 and the values 0, 100, 200, 100, the c2/c3 side gives 150
// and the c0/c1 side 50, which blend to 100.
uint8_t bilinearByte(double a, double b, int c0, int c1, int c2, int c3) {
  return (uint8_t)(int)((c2 * a + c3 * (1 - a)) * b + (1 - b) * (c1 * a + c0 * (1 - a)));
}

// fx and fy are 16.16 fractions of the way across and down the quad, so 32768 is the middle. Alpha
// is blended like the other three channels.
void cornerColour(const uint8_t colours[4][4], int32_t fx, int32_t fy, uint8_t out[4]) {
  double a = fx / 65536.0, b = fy / 65536.0;
  for (int k = 0; k < 4; k++)
    out[k] = bilinearByte(a, b, colours[0][k], colours[1][k], colours[2][k], colours[3][k]);
}

} // namespace

// Builds an axis-aligned grid at z = 0 from corners given as top left, top right, bottom right,
// bottom left. Its position and size come from the first three; the fourth matters only for the
// bounds. A non-null *out is refilled in place. Returns 1 on success and 0 on failure, the reverse
// of FXCore3D_duplicateObject.
int FXCore3D_createQuad(FXCore3D_Object **out, const Vector corners[4], const int32_t mapping[8],
                        const uint8_t colours[4][4], FXBuffer *texture, int subdivisions,
                        int style) {
  if (out == nullptr || corners == nullptr || subdivisions < 0 || subdivisions > MaxSubdivisions)
    return 0;
  // n subdivisions make n + 1 cells a side and so R = n + 2 vertices a side. With n = 0 that is
  // one cell, 4 vertices and 2 faces.
  int n = subdivisions, R = n + 2;
  bool refill = *out != nullptr;
  FXCore3D_Object *o = refill ? *out : (FXCore3D_Object *)Pal_Mem_calloc(1, sizeof *o);
  if (o == nullptr) return 0;
  Vector *vertices = (Vector *)Pal_Mem_calloc((size_t)R * R, sizeof(Vector));
  FXCore3D_FaceList **lists = vertices != nullptr ? newLists(style, 2 * (int64_t)(n + 1) * (n + 1))
                                                  : nullptr;
  if (lists == nullptr) {
    Pal_Mem_free(vertices);
    if (!refill) Pal_Mem_free(o);
    return 0;
  }
  // Everything that can fail is behind us here, so a failed refill leaves the caller's object as
  // it was.
  o->gridSize = R;
  o->vertexCount = R * R;
  o->faceListCount = 1;
  o->flags = FXCORE3D_OWNS_VERTICES;
  if (colours != nullptr) memcpy(o->colour, colours[0], 4);
  // The spacing is an integer division in 64 bits, since the difference of two 32-bit coordinates
  // can overflow. A width of 90 units over three cells gives steps of 30. y falls as the row
  // number rises, so row 0 is the top edge.
  int32_t xs = (int32_t)(((int64_t)corners[1].x - corners[0].x) / (n + 1));
  int32_t ys = (int32_t)(((int64_t)corners[1].y - corners[2].y) / (n + 1));
  for (int i = 0; i < R; i++)
    for (int j = 0; j < R; j++)
      vertices[i * R + j] = {(int32_t)((int64_t)corners[0].x + (int64_t)j * xs),
                             (int32_t)((int64_t)corners[0].y - (int64_t)i * ys), 0, One};
  o->vertices = vertices;
  o->faceLists = lists;
  // The grid is flat, so one normal taken from the first cell serves all its faces. Both edges are
  // subtracted in the same argument order, following the winding top left, top right, bottom
  // right.
  Vector e1, e2, normal;
  Vector_subtractVector(&vertices[0], &vertices[1], &e1);
  Vector_subtractVector(&vertices[1], &vertices[R + 1], &e2);
  Vector_crossProduct(&e1, &e2, &normal);
  Vector_normalize(&normal);
  // A w of 0 keeps the translation in the object's transform from shifting the normal when
  // drawList multiplies the two.
  normal.w = 0;
  bool textured = (style & 0x20) || (style & 0x40);
  if (textured && mapping != nullptr) memcpy(o->textureMapping, mapping, sizeof o->textureMapping);
  // mapping holds u, v pairs in corner order: du comes from the u of corners 0 and 1, dv from the
  // v of corners 1 and 2. Both are 16.16 steps per cell.
  int64_t du = 0, dv = 0;
  if (textured && mapping != nullptr) {
    du = (((int64_t)mapping[2] - mapping[0]) * 65536) / (n + 1);
    dv = (((int64_t)mapping[5] - mapping[3]) * 65536) / (n + 1);
  }
  // Adding 32768 rounds to the nearest texel and makes up for the truncated step. For u from 0 to
  // 64 over three cells, du is 1398101; at k = 3 the product is 4194303, which would shift down to
  // 63, but with the half added it gives 64. Call these only when mapping is not null.
  auto gridU = [&](int k) { return (int32_t)(((int64_t)mapping[0] * 65536 + 32768 + k * du) >> 16); };
  auto gridV = [&](int k) { return (int32_t)(((int64_t)mapping[1] * 65536 + 32768 + k * dv) >> 16); };
  int32_t step = 65536 / (n + 1);
  FXCore3D_Face *faces = lists[0]->faces;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      // Each cell is cut along the diagonal from top left to bottom right, and both halves keep
      // the same winding, so they agree on which side faces the viewer. Cell k owns faces 2k and
      // 2k + 1.
      int TL = i * R + j, TR = TL + 1, BL = TL + R, BR = BL + 1;
      int k = i * (n + 1) + j;
      FXCore3D_Face &a = faces[2 * k], &b = faces[2 * k + 1];
      a.indices[0] = TL, a.indices[1] = TR, a.indices[2] = BR;
      b.indices[0] = BR, b.indices[1] = BL, b.indices[2] = TL;
      // Both halves share the centre of the whole cell, not of their own triangle, so culling and
      // lighting treat the two alike and the diagonal does not show as a change of shade.
      Vector centre = {
          (int32_t)(((int64_t)vertices[TL].x + vertices[TR].x + vertices[BL].x + vertices[BR].x) / 4),
          (int32_t)(((int64_t)vertices[TL].y + vertices[TR].y + vertices[BL].y + vertices[BR].y) / 4),
          0, One};
      a.normal = b.normal = normal;
      a.centre = b.centre = centre;
      // Bit 0 stands for the edge from corner 0 to 1 and bit 1 for the edge from corner 1 to 2,
      // set only where that edge lies on the quad's outline. The diagonal is never marked. An
      // undivided quad has 3 on both faces.
      a.edgeFlags = (i == 0 ? 1u : 0u) | (j == n ? 2u : 0u);
      b.edgeFlags = (i == n ? 1u : 0u) | (j == 0 ? 2u : 0u);
      if (textured && mapping != nullptr) {
        int32_t u0 = gridU(j), u1 = gridU(j + 1), v0 = gridV(i), v1 = gridV(i + 1);
        const int32_t ta[3][2] = {{u0, v0}, {u1, v0}, {u1, v1}};
        const int32_t tb[3][2] = {{u1, v1}, {u0, v1}, {u0, v0}};
        memcpy(a.texCoords, ta, sizeof ta);
        memcpy(b.texCoords, tb, sizeof tb);
        a.texture = b.texture = texture;
      }
      if ((style & 4) && colours != nullptr) {
        // Neighbouring cells compute a shared corner from the same fractions, so colours meet
        // without a seam. The order of the six calls must match the index order set above.
        int32_t fx0 = j * step, fx1 = (j + 1) * step, fy0 = i * step, fy1 = (i + 1) * step;
        cornerColour(colours, fx0, fy0, a.cornerColours[0]);
        cornerColour(colours, fx1, fy0, a.cornerColours[1]);
        cornerColour(colours, fx1, fy1, a.cornerColours[2]);
        cornerColour(colours, fx1, fy1, b.cornerColours[0]);
        cornerColour(colours, fx0, fy1, b.cornerColours[1]);
        cornerColour(colours, fx0, fy0, b.cornerColours[2]);
      }
      if (style & 2) {
        memcpy(a.colour, o->colour, 4);
        memcpy(b.colour, o->colour, 4);
      }
    }
  Matrix_setIdentityMatrix(&o->transform);
  // A new quad starts without the visible flag and needs FXCore3D_setObjVisible; a refilled one
  // gets the flag here, because flags were overwritten earlier.
  if (refill) o->flags |= FXCORE3D_VISIBLE;
  BoundingBox3D_fromPoints(&o->bounds, corners, 4, 1);
  o->kind = FXCORE3D_QUAD;
  o->textureClaim = nullptr;
  o->textureRelease = nullptr;
  o->textureDestroy = nullptr;
  o->textureData = nullptr;
  o->vertexBuffer = nullptr;
  *out = o;
  return 1;
}

// Makes a mesh with zeroed faces for the caller to fill in. Vertices passed in are borrowed: they
// must outlive the object and are not freed with it. With null, a zeroed array is allocated and
// owned. A negative faceCount gives an empty list. Unlike a new quad, the object starts visible.
FXCore3D_Object *FXCore3D_createTriList(FXCore3D_Object **out, Vector *vertices,
                                        int vertexCount, int faceCount, int style) {
  if (out == nullptr || vertexCount < 0 || vertexCount > 0x1000000 || faceCount > 0x1000000)
    return nullptr;
  bool refill = *out != nullptr;
  FXCore3D_Object *o = refill ? *out : (FXCore3D_Object *)Pal_Mem_calloc(1, sizeof *o);
  if (o == nullptr) return nullptr;
  Vector *owned = nullptr;
  if (vertices == nullptr && vertexCount > 0) {
    owned = (Vector *)Pal_Mem_calloc((size_t)vertexCount, sizeof(Vector));
    if (owned == nullptr) {
      if (!refill) Pal_Mem_free(o);
      return nullptr;
    }
  }
  FXCore3D_FaceList **lists = newLists(style, faceCount);
  if (lists == nullptr) {
    Pal_Mem_free(owned);
    if (!refill) Pal_Mem_free(o);
    return nullptr;
  }
  o->vertexCount = vertexCount;
  // This flag is what FXCore3D_destroyObj goes by when deciding whether to free the vertices, so
  // it must agree with where they came from.
  o->flags = FXCORE3D_VISIBLE | (vertices == nullptr ? FXCORE3D_OWNS_VERTICES : 0);
  o->vertices = vertices != nullptr ? vertices : owned;
  memset(o->colour, 255, 4);
  o->faceListCount = 1;
  o->faceLists = lists;
  Matrix_setIdentityMatrix(&o->transform);
  o->kind = FXCORE3D_TRILIST;
  o->textureClaim = nullptr;
  o->textureRelease = nullptr;
  o->textureDestroy = nullptr;
  o->textureData = nullptr;
  o->vertexBuffer = nullptr;
  *out = o;
  return o;
}

// Makes a copy with its own vertices and faces, even when the source only borrows its vertices.
// Only the first face list is copied. Returns 0 on success and 1 on failure; the allocations come
// before any write to *out, so a failure leaves an existing target unchanged.
int FXCore3D_duplicateObject(FXCore3D_Object **out, const FXCore3D_Object *source) {
  if (out == nullptr || source == nullptr || source->faceListCount < 1 ||
      source->faceLists == nullptr || source->faceLists[0] == nullptr)
    return 1;
  const FXCore3D_FaceList *srcList = source->faceLists[0];
  Vector *vertices = nullptr;
  if (source->vertexCount > 0) {
    vertices = (Vector *)Pal_Mem_malloc((size_t)source->vertexCount * sizeof(Vector));
    if (vertices == nullptr) return 1;
    memcpy(vertices, source->vertices, (size_t)source->vertexCount * sizeof(Vector));
  }
  FXCore3D_FaceList **lists = newLists(srcList->renderStyle, srcList->faceCount);
  if (lists == nullptr) {
    Pal_Mem_free(vertices);
    return 1;
  }
  bool refill = *out != nullptr;
  FXCore3D_Object *o = refill ? *out : (FXCore3D_Object *)Pal_Mem_calloc(1, sizeof *o);
  if (o == nullptr) {
    Pal_Mem_free(vertices);
    freeLists(lists, 1);
    return 1;
  }
  *o = *source;
  if (srcList->faceCount > 0)
    memcpy(lists[0]->faces, srcList->faces, (size_t)srcList->faceCount * sizeof(FXCore3D_Face));
  o->vertices = vertices;
  // The struct copy brought over the source's ownership flag, which may not hold for the copy, so
  // it is worked out again from the array allocated here.
  o->flags = (o->flags & ~(uint32_t)FXCORE3D_OWNS_VERTICES) |
             (vertices != nullptr ? FXCORE3D_OWNS_VERTICES : 0);
  o->faceLists = lists;
  o->faceListCount = 1;
  // The GPU buffer belongs to the source object; the copy gets one of its own when it is first
  // drawn on the GPU.
  o->vertexBuffer = nullptr;
  // The texture source is the source object's own: the copy gets none, and
  // its faces no texture from it, so that nothing is freed twice.
  if (source->textureClaim != nullptr || source->textureDestroy != nullptr ||
      source->textureData != nullptr) {
    o->textureClaim = nullptr;
    o->textureRelease = nullptr;
    o->textureDestroy = nullptr;
    o->textureData = nullptr;
    for (int32_t i = 0; i < lists[0]->faceCount; i++) lists[0]->faces[i].texture = nullptr;
  }
  *out = o;
  return 0;
}

// The texture hook runs while the object is still whole, and borrowed vertices are left to their
// owner. The caller's pointer is not cleared.
void FXCore3D_destroyObj(FXCore3D_Object *object) {
  if (object == nullptr) return;
  if (object->textureDestroy != nullptr) object->textureDestroy(object->textureData);
  Gpu_destroyVertexBuffer(object->vertexBuffer);
  if (object->flags & FXCORE3D_OWNS_VERTICES) Pal_Mem_free(object->vertices);
  freeLists(object->faceLists, object->faceListCount);
  Pal_Mem_free(object);
}

// Recomputes normals and centres of the first face list after vertices have moved. Software
// culling and lighting use both. The GPU vertex buffer holds neither, so this alone calls for no
// rebuild.
void FxCore3D_recalcNormals(FXCore3D_Object *object) {
  if (object == nullptr || object->faceListCount == 0 || object->faceLists == nullptr) return;
  FXCore3D_FaceList *list = object->faceLists[0];
  for (int32_t f = 0; f < list->faceCount; f++) {
    FXCore3D_Face &face = list->faces[f];
    if (!faceOk(face, object->vertexCount)) continue;
    const Vector &p0 = object->vertices[face.indices[0]], &p1 = object->vertices[face.indices[1]],
                 &p2 = object->vertices[face.indices[2]];
    Vector a, b;
    Vector_subtractVector(&p0, &p1, &a);
    Vector_subtractVector(&p1, &p2, &b);
    Vector_crossProduct(&a, &b, &face.normal);
    Vector_normalize(&face.normal);
    face.normal.w = 0;
    // The sums are taken in 64 bits because three 32-bit coordinates can overflow. Here the centre
    // is that of the triangle, while FXCore3D_createQuad stores the centre of the cell.
    face.centre = {(int32_t)(((int64_t)p0.x + p1.x + p2.x) / 3),
                   (int32_t)(((int64_t)p0.y + p1.y + p2.y) / 3),
                   (int32_t)(((int64_t)p0.z + p1.z + p2.z) / 3), One};
  }
}

// Projects the mesh along one axis and stretches its extent over a width by height texture. Plane
// 0 takes u from z and v from y, plane 1 takes u from x and v from z, and other values take u from
// x and v from y.
void FXCore3D_planarTextureMapObject(FXCore3D_Object *object, int32_t width, int32_t height,
                                     int plane) {
  if (object == nullptr || width == 0 || height == 0 || object->faceListCount <= 0 ||
      object->faceLists == nullptr)
    return;
  auto uOf = [plane](const Vector &p) { return plane == 0 ? p.z : p.x; };
  auto vOf = [plane](const Vector &p) { return plane == 1 ? p.z : p.y; };
  int64_t minU = 0, maxU = 0, minV = 0, maxV = 0;
  for (int32_t i = 0; i < object->vertexCount; i++) {
    int64_t u = uOf(object->vertices[i]), v = vOf(object->vertices[i]);
    // The first vertex sets all four limits, so a mesh lying wholly away from the origin is not
    // stretched to include 0.
    if (i == 0 || u < minU) minU = u;
    if (i == 0 || u > maxU) maxU = u;
    if (i == 0 || v < minV) minV = v;
    if (i == 0 || v > maxV) maxV = v;
  }
  // A mesh flat along an axis maps over a range of 1; products in 64 bits.
  int64_t rangeU = maxU - minU, rangeV = maxV - minV;
  if (rangeU == 0) rangeU = 1;
  if (rangeV == 0) rangeV = 1;
  FXCore3D_FaceList *list = object->faceLists[0];
  for (int32_t f = 0; f < list->faceCount; f++) {
    FXCore3D_Face &face = list->faces[f];
    if (!faceOk(face, object->vertexCount)) continue;
    for (int c = 0; c < 3; c++) {
      const Vector &p = object->vertices[face.indices[c]];
      // v runs against the axis, so the lowest point maps to height and the highest to 0. With
      // height 64 and y from 0 to 10, y = 5 gives 64 + 64 * -5 / 10 = 32.
      face.texCoords[c][0] = (int32_t)((int64_t)width * (uOf(p) - minU) / rangeU);
      face.texCoords[c][1] = (int32_t)(height + (int64_t)height * (minV - vOf(p)) / rangeV);
    }
  }
}

// The context is only tested for null. The flag is a note for callers: the drawing functions here
// do not check it.
void FXCore3D_setObjVisible(void *context, FXCore3D_Object *object, int on) {
  if (context == nullptr || object == nullptr) return;
  object->flags = on ? object->flags | FXCORE3D_VISIBLE : object->flags & ~(uint32_t)FXCORE3D_VISIBLE;
}

// A face seen exactly edge on, with a dot product of 0, counts as visible.
int FXCore3D_isVisible(const Vector *toFace, const Vector *normal) {
  if (toFace == nullptr || normal == nullptr) return 0;
  return Vector_dotProduct(toFace, normal) <= 0;
}

// Gives the corners after the object's own transform, before any camera. The order is top left,
// top right, bottom left, bottom right, which differs from the order FXCore3D_createQuad takes.
// For a grid size of 3 the indices are 0, 2, 6 and 8.
int FxCore3D_getQuadCorners(const FXCore3D_Object *object, Vector out[4]) {
  if (object == nullptr || out == nullptr || object->kind != FXCORE3D_QUAD) return 0;
  int R = object->gridSize;
  int idx[4] = {0, R - 1, R * (R - 1), R * R - 1};
  for (int i = 0; i < 4; i++) {
    if (idx[i] < 0 || idx[i] >= object->vertexCount) return 0;
    Matrix_multiplyVector(&object->vertices[idx[i]], &object->transform, &out[i]);
  }
  return 1;
}

/* ---- software drawing ----------------------------------------------------------------------- */

static void drawList(const FXCore *core, FXBuffer *buffer, FXCore3D_FaceList *list,
                     const int32_t (*screen)[4], int32_t vertexCount, const uint8_t colour[4],
                     const Matrix *transform, const Camera *camera, const FXCore3D_Light *light,
                     const BoundingBox *clip, FXCore3D_Object *object, bool antiAliased);

void FXCore3D_drawTriangleList(const FXCore *core, FXBuffer *buffer, FXCore3D_FaceList *list,
                               const int32_t (*screen)[4], int32_t vertexCount,
                               const uint8_t colour[4], const Matrix *transform,
                               const Camera *camera, const FXCore3D_Light *light,
                               const BoundingBox *clip, FXCore3D_Object *object) {
  drawList(core, buffer, list, screen, vertexCount, colour, transform, camera, light, clip, object,
           false);
}

static void drawList(const FXCore *core, FXBuffer *buffer, FXCore3D_FaceList *list,
                     const int32_t (*screen)[4], int32_t vertexCount, const uint8_t colour[4],
                     const Matrix *transform, const Camera *camera, const FXCore3D_Light *light,
                     const BoundingBox *clip, FXCore3D_Object *object, bool antiAliased) {
  if (core == nullptr || buffer == nullptr || list == nullptr || screen == nullptr ||
      transform == nullptr || camera == nullptr || clip == nullptr || list->faceCount <= 0)
    return;
  int style = list->renderStyle;
  bool claimed = false;
  for (int32_t f = 0; f < list->faceCount; f++) {
    FXCore3D_Face &face = list->faces[f];
    // A face naming a vertex the object does not have is skipped.
    if (!faceOk(face, vertexCount)) continue;
    Vector N, P, T;
    // Culling and lighting work in the space reached by the object's transform, where the camera's
    // eye and the light's position are given; only the screen points have gone through the full
    // projection.
    Matrix_multiplyVector(&face.normal, transform, &N);
    Matrix_multiplyVector(&face.centre, transform, &P);
    Vector_subtractVector(&camera->eye, &P, &T);
    int cull = core->flags & FXCORE_CULL_MASK;
    // The two modes split the faces between them: mode 1 keeps a dot product of 0 or less and mode
    // 2 keeps those above 0, so an edge-on face is drawn in mode 1 only.
    if (cull == 1 && !FXCore3D_isVisible(&T, &N)) continue;
    if (cull == 2 && Vector_dotProduct(&T, &N) <= 0) continue;
    const int32_t *s[3] = {screen[face.indices[0]], screen[face.indices[1]],
                           screen[face.indices[2]]};
    // A w of 0 or less means the point had no usable projection and its x and y were zeroed, so
    // the whole triangle is dropped. Triangles are not cut at the camera plane.
    if (s[0][3] <= 0 || s[1][3] <= 0 || s[2][3] <= 0) continue;
    FXCore3D_ScreenVertex tri[3] = {};
    for (int c = 0; c < 3; c++) {
      tri[c].x = s[c][0];
      tri[c].y = s[c][1];
      // The depth handed to the triangle drawer is w, the fourth entry, not the projected z in the
      // third.
      tri[c].z = s[c][3];
    }
    uint8_t rgba[4] = {colour[0], colour[1], colour[2], colour[3]};
    int drawStyle = style;
    FXBuffer *texture = nullptr;
    switch (style) {
      case FXCORE3D_STYLE_FLAT:
        memcpy(rgba, face.colour, 3);
        // The face's alpha is scaled by the object's: 128 and 128 give 128 * 128 / 255 = 64.
        rgba[3] = (uint8_t)(face.colour[3] * colour[3] / 255);
        break;
      case FXCORE3D_STYLE_GOURAUD:
        for (int c = 0; c < 3; c++) memcpy(tri[c].colour, face.cornerColours[c], 4);
        break;
      case FXCORE3D_STYLE_LIT: {
        // Without a light the face shows its own colour, unlit.
        memcpy(rgba, face.colour, 4);
        if (light == nullptr) break;
        Vector L;
        Vector_subtractVector(&light->position, &P, &L);
        Vector_normalize(&L);
        int32_t d = Vector_dotProduct(&L, &N);
        // d is a 16.16 cosine when both vectors have unit length. With ambient 40, face colour 200
        // and d = 32768, the result is 40 + 100 = 140. A face turned from the light keeps the
        // ambient part alone, and sums above 255 are clamped before the narrowing to a byte would
        // wrap them.
        for (int k = 0; k < 3; k++) {
          int v = d <= 0 ? light->ambient[k]
                         : light->ambient[k] + (int)(((int64_t)face.colour[k] * d) >> 16);
          rgba[k] = (uint8_t)(v > 255 ? 255 : v);
        }
        break;
      }
      case FXCORE3D_STYLE_TEXTURED:
      case FXCORE3D_STYLE_SCREEN_TEXTURED:
        // The claim waits for the first face that survives culling, so a list with nothing to show
        // never decodes its image, and it is made once per call. A failed claim ends the list
        // before anything is drawn, with nothing to release.
        if (style == FXCORE3D_STYLE_TEXTURED && !claimed && object != nullptr &&
            object->textureClaim != nullptr) {
          int r = object->textureClaim(object, core, object->textureData);
          if (r == 1) Error_setIgnoreErrOom();
          if (r != 0) return;
          claimed = true;
        }
        // Read after the claim, because the claim hook may replace the buffer. The first face's
        // texture serves the whole list.
        texture = list->faces[0].texture;
        for (int c = 0; c < 3; c++) {
          if (style == FXCORE3D_STYLE_TEXTURED) {
            tri[c].u = face.texCoords[c][0];
            tri[c].v = face.texCoords[c][1];
          } else {
            // Screen-textured faces use their own screen position as texture coordinates, so the
            // texture stays fixed to the screen while the object moves over it.
            tri[c].u = tri[c].x;
            tri[c].v = tri[c].y;
          }
        }
        break;
      default:
        break;
    }
    uint32_t word = (uint32_t)rgba[0] | (uint32_t)rgba[1] << 8 | (uint32_t)rgba[2] << 16 |
                    (uint32_t)rgba[3] << 24;
    // The low three bits mark edges for antialiasing and are cleared for a plain draw; higher bits
    // pass through in both cases.
    unsigned edgeFlags = antiAliased ? face.edgeFlags : face.edgeFlags & ~7u;
    FXCore3D_drawTriangleFlags(core, buffer, tri, word, texture, drawStyle, clip, edgeFlags);
  }
  // Held until the last triangle is drawn, since the texture wraps the claimed bitmap.
  if (claimed && object->textureRelease != nullptr)
    object->textureRelease(object, core, object->textureData);
}

static int drawGpu(const FXCore *core, FXCore3D_Object *object, const Camera *camera) {
  if (core == nullptr || object == nullptr) return 1;
  if (camera == nullptr) return 0;
  // Unbinds whatever an earlier draw left, so an object without a texture does not pick up a
  // stranger's.
  Gpu_setTexture(nullptr);
  // Must come before the buffer and texture are bound: it may replace the vertex buffer, and
  // through a claim also the faces' texture.
  FXCore3D_updateGpuVertexBuffer(core, object);
  Gpu_setVertexBuffer(object->vertexBuffer);
  if (object->faceListCount > 0 && object->faceLists[0]->faceCount > 0) {
    FXBuffer *texture = object->faceLists[0]->faces[0].texture;
    if (texture != nullptr) Gpu_setTexture(texture->gpuTexture);
  }
  Matrix mv;
  Matrix_multiplyMatrix(&object->transform, &camera->view, &mv);
  Gpu_setModelTransform(&mv);
  const uint8_t *c = object->colour;
  Gpu_setColour(Gpu_preMultiplyRGBA((uint32_t)c[0] << 24 | (uint32_t)c[1] << 16 |
                                    (uint32_t)c[2] << 8 | c[3]));
  int cull = core->flags & FXCORE_CULL_MASK;
  if (cull == 1) Gpu_setCullMode(AlienCullMode_Front);
  if (cull == 2) Gpu_setCullMode(AlienCullMode_Back);
  Gpu_drawModel(AlienPrimitiveType_TriangleList);
  // Cull mode is shared GPU state, so it is reset for the draws that follow.
  Gpu_setCullMode(AlienCullMode_None);
  return 0;
}

static int drawSoftware(const FXCore *core, FXBuffer *buffer, FXCore3D_Object *object,
                        const Camera *camera, const FXCore3D_Light *light, const BoundingBox *clip,
                        bool antiAliased) {
  if (core == nullptr || buffer == nullptr || object == nullptr || camera == nullptr ||
      clip == nullptr || object->vertexCount < 0)
    return 0;
  // The matrices are joined once, in the order object, view, projection, viewport, so each vertex
  // costs one multiplication. The last product is 64 bits wide to hold the larger range.
  Matrix a, b;
  Matrix64 m;
  Matrix_multiplyMatrix(&object->transform, &camera->view, &a);
  Matrix_multiplyMatrix(&a, &camera->projection, &b);
  Matrix_multiplyMatrix64(&b, &camera->viewport, &m);
  int32_t local[LocalScreenVertices][4];
  int32_t(*screen)[4] = local;
  if (object->vertexCount > LocalScreenVertices) {
    screen = (int32_t(*)[4])Pal_Mem_malloc((size_t)object->vertexCount * sizeof *screen);
    if (screen == nullptr) return 0;
  }
  for (int32_t i = 0; i < object->vertexCount; i++) {
    Vector64 p;
    Matrix_multiplyVector64(&object->vertices[i], &m, &p);
    int32_t w = (int32_t)(uint32_t)(uint64_t)p.w;
    if (w > 0) {
      // The divide by w yields the screen position. Points close to the camera plane have a small
      // w and can land far outside 32 bits, so the quotient is clamped, not wrapped.
      int64_t x = p.x / w, y = p.y / w;
      screen[i][0] = (int32_t)(x < INT32_MIN ? INT32_MIN : x > INT32_MAX ? INT32_MAX : x);
      screen[i][1] = (int32_t)(y < INT32_MIN ? INT32_MIN : y > INT32_MAX ? INT32_MAX : y);
      screen[i][2] = (int32_t)(uint32_t)(uint64_t)p.z;
    } else {
      screen[i][0] = screen[i][1] = screen[i][2] = 0;
    }
    // Stored even when it is not positive, because drawList uses it to reject the triangle.
    screen[i][3] = w;
  }
  FXCore *mutableCore = const_cast<FXCore *>(core);
  // The filter flag is lent to the caller's context for this draw and taken back afterwards, but
  // only if it was not set already, so the caller's own setting survives.
  bool setFilter = (object->flags & FXCORE3D_BILINEAR) && !(core->flags & FXCORE_FILTER);
  if (setFilter) mutableCore->flags |= FXCORE_FILTER;
  for (int32_t l = 0; l < object->faceListCount; l++)
    drawList(core, buffer, object->faceLists[l], screen, object->vertexCount, object->colour,
             &object->transform, camera, light, clip, object, antiAliased);
  if (setFilter) mutableCore->flags &= ~(uint32_t)FXCORE_FILTER;
  if (screen != local) Pal_Mem_free(screen);
  return 0;
}

// The destination picks the path. On a GPU screen buffer the light and clip are not used and only
// the first face list is drawn; the software path draws all lists.
int FXCore3D_drawObj(const FXCore *core, FXBuffer *buffer, FXCore3D_Object *object,
                     const Camera *camera, const FXCore3D_Light *light, const BoundingBox *clip) {
  if (buffer != nullptr && (buffer->flags & FXBUFFER_GPU_SCREEN)) return drawGpu(core, object, camera);
  return drawSoftware(core, buffer, object, camera, light, clip, false);
}

// Antialiasing concerns the software path alone; on a GPU screen buffer this does the same as
// FXCore3D_drawObj.
int FXCore3D_drawObjAA(const FXCore *core, FXBuffer *buffer, FXCore3D_Object *object,
                       const Camera *camera, const FXCore3D_Light *light, const BoundingBox *clip) {
  if (buffer != nullptr && (buffer->flags & FXBUFFER_GPU_SCREEN)) return drawGpu(core, object, camera);
  return drawSoftware(core, buffer, object, camera, light, clip, true);
}

/* ---- the GPU copy ----------------------------------------------------------------------------- */

void FXCore3D_updateGpuVertexBuffer(const FXCore *core, FXCore3D_Object *object) {
  // Works in two stages: the texture is refreshed on each call that needs it, while the vertices
  // are rebuilt only if no cached buffer is left. Changes to vertices or faces therefore reach an
  // existing buffer only once FXCORE3D_GPU_STALE is set.
  if (object == nullptr || object->faceListCount == 0 || object->vertexCount == 0 ||
      object->faceLists == nullptr || object->faceLists[0] == nullptr ||
      object->faceLists[0]->faceCount == 0)
    return;
  FXCore3D_FaceList *list = object->faceLists[0];
  if ((object->flags & FXCORE3D_GPU_STALE) || !Gpu_isCachedVertexBuffer(object->vertexBuffer)) {
    Gpu_destroyVertexBuffer(object->vertexBuffer);
    object->vertexBuffer = nullptr;
  }
  int style = list->renderStyle;
  int format, vertexSize;
  // The sizes must match what the loop below writes: three floats of position make 12 bytes, two
  // texture floats bring it to 20, and four colour bytes bring it to 16.
  if (style & 0x20) {
    format = AlienVertexFormat_XYZ | AlienVertexFormat_TexUV;
    vertexSize = 20;
  } else if (style & (2 | 4)) {
    format = AlienVertexFormat_XYZ | AlienVertexFormat_DiffuseCol;
    vertexSize = 16;
  } else {
    format = AlienVertexFormat_XYZ;
    vertexSize = 12;
  }
  float texW = 1, texH = 1;
  FXBuffer *texture = nullptr;
  if (style & 0x20) {
    texture = list->faces[0].texture;
    bool claimed = false;
    // A claim is needed only when there is no buffer yet or its GPU copy is out of date; otherwise
    // the existing texture is used without decoding the image again.
    if ((texture == nullptr || (texture->flags & FXBUFFER_GPU_TEXTURE_STALE)) &&
        object->textureClaim != nullptr) {
      int r = object->textureClaim(object, core, object->textureData);
      if (r == 1) Error_setIgnoreErrOom();
      if (r != 0) return;
      claimed = true;
      texture = list->faces[0].texture;
    }
    if (texture != nullptr) {
      // The upload reads the claimed pixels, so it has to happen before the release below.
      FXCore_FXBuffer_updateGpuTexture(texture);
      if (texture->gpuTexture != nullptr) {
        int w = 0, h = 0;
        Gpu_getTextureSize(texture->gpuTexture, &w, &h);
        texW = (float)w;
        texH = (float)h;
      }
    }
    if (claimed && object->textureRelease != nullptr)
      object->textureRelease(object, core, object->textureData);
  }
  if (object->vertexBuffer != nullptr) return;
  // Bad faces are left out.
  int32_t good = 0;
  // Counted first so that the allocation, the vertex count and the bytes written agree. Two good
  // textured faces make 6 vertices and 120 bytes.
  for (int32_t f = 0; f < list->faceCount; f++)
    if (faceOk(list->faces[f], object->vertexCount)) good++;
  if (good == 0) return;
  size_t bytes = (size_t)good * 3 * (size_t)vertexSize;
  // The size is later passed as an int.
  if (bytes > 0x7FFFFFFF) return;
  uint8_t *block = (uint8_t *)Pal_Mem_malloc(bytes);
  if (block == nullptr) return;
  uint8_t *p = block;
  bool inverted = texture != nullptr && (texture->flags & FXBUFFER_GPU_TEXTURE_INVERTED);
  for (int32_t f = 0; f < list->faceCount; f++) {
    const FXCore3D_Face &face = list->faces[f];
    if (!faceOk(face, object->vertexCount)) continue;
    for (int c = 0; c < 3; c++) {
      const Vector &v = object->vertices[face.indices[c]];
      float xyz[3] = {(float)(v.x / 65536.0), (float)(v.y / 65536.0), (float)(v.z / 65536.0)};
      memcpy(p, xyz, 12);
      p += 12;
      if (style & 0x20) {
        // Texel coordinates become fractions of the texture size. For a texture stored upside
        // down, v is mirrored first: with a height of 64, v = 16 becomes 48 and then 0.75.
        float tv = (float)face.texCoords[c][1];
        if (inverted) tv = texH - tv;
        float uv[2] = {(float)face.texCoords[c][0] / texW, tv / texH};
        memcpy(p, uv, 8);
        p += 8;
      } else if (style & (2 | 4)) {
        // Flat style wins if both bits are set, giving the three corners one colour. The object's
        // alpha is multiplied in here, so it becomes part of the buffer.
        const uint8_t *src = (style & 2) ? face.colour : face.cornerColours[c];
        uint32_t a = (uint32_t)src[3] * object->colour[3] / 255;
        uint32_t word = Gpu_preMultiplyABGR((uint32_t)src[0] | (uint32_t)src[1] << 8 |
                                            (uint32_t)src[2] << 16 | a << 24);
        // The host reads the colour as bytes R, G, B, A.
        uint8_t bytesRgba[4] = {(uint8_t)(word >> 24), (uint8_t)(word >> 16), (uint8_t)(word >> 8),
                                (uint8_t)word};
        memcpy(p, bytesRgba, 4);
        p += 4;
      }
    }
  }
  object->vertexBuffer = Gpu_createVertexBuffer(format, good * 3, (int)bytes, block, nullptr);
  object->flags &= ~(uint32_t)FXCORE3D_GPU_STALE;
  Pal_Mem_free(block);
}
