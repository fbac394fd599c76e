// Meshes.
#include "ui/controls/graphics/mesh.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/images/image.h"
#include "libraries/gpu/fx_imagetex.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/scene3d.h"

namespace {

// 1.0 in 16.16 fixed point, used as the fourth component of the vectors built here.
const int32_t One = 0x10000;

// The mesh works on the first face list alone. Null stands for a null mesh, no object or no list,
// so a single test of this result also proves that m and m->object3d are set; the setters rely on
// that before they read vertexCount.
FXCore3D_FaceList *faces(const UIControl_Mesh *m) {
  FXCore3D_Object *o = m ? m->object3d : nullptr;
  return o && o->faceListCount > 0 && o->faceLists ? o->faceLists[0] : nullptr;
}

// The array bits the render style needs.
uint32_t neededBits(int32_t style) {
  // The masks combine the array flags of mesh.h: 0xB0000 is vertices, indices and corner colours;
  // 0x70000 is vertices, indices and face colours; 0x130000 is vertices, indices and texture
  // coordinates. Vertices and indices are thus needed by all styles.
  switch (style) {
  case 4: case 12: case 16: case 17: case 18: case 20:
    return 0xB0000;
  case 1: case 2: case 8: case 9: case 10:
    return 0x70000;
  default:
    return 0x130000;
  }
}

Scene3D_Node *node(UIControl_Mesh *m) {
  return m && m->control ? (Scene3D_Node *)m->control->node3d : nullptr;
}

// The node borrows the object pointer while the mesh keeps ownership, which is why destroyObject
// has to take it back from the node before the object goes.
void giveNode(UIControl_Mesh *m) {
  Scene3D_Node *n = node(m);
  if (n) {
    n->object = m->object3d;
    Scene3D_markNodeDirty(n);
  }
}

// A mesh that still lacks an array its style needs causes no update, so a caller can fill the
// arrays one by one and the redraw comes with the last of them.
void refresh(UIControl_Mesh *m) {
  if (m->control && UIControl_Mesh_isValid(m)) UIControl_Control_Internal_unidispUpdateClient3d(m->control);
}

// Shared tail of the edits. Dropping the default-quad flag keeps updateDefaultQuad from replacing
// an edited shape with a fresh quad, and the stale flag marks the GPU's copy as out of date. The
// object must exist.
void changed(UIControl_Mesh *m) {
  m->flags &= ~UIControl_Mesh_DefaultQuad;
  m->object3d->flags |= FXCORE3D_GPU_STALE;
  refresh(m);
}

// Null while the mesh is unattached or its control has no context. The mesh itself must not be
// null.
Kelda_Context *engine(UIControl_Mesh *m) {
  return m->object.vtable && m->control && m->control->context ? m->control->context->engine : nullptr;
}

// The faces merely borrow this pointer; the buffer belongs to the mesh or to whoever supplied it.
void setFaceTextures(UIControl_Mesh *m, FXBuffer *texture) {
  FXCore3D_FaceList *l = faces(m);
  if (l)
    for (int32_t i = 0; i < l->faceCount; i++) l->faces[i].texture = texture;
}

// Releases the buffer and the bitmaps it lies over together. Flags and the faces' borrowed
// pointers are left alone; evictTexture and releaseTexture reset those right afterwards.
void freeTexture(UIControl_Mesh *m) {
  FXCore_FXBuffer_destroy(m->texture);
  Wasp_Bitmap_destroy(m->snapshot);
  Wasp_Bitmap_destroy(m->mask);
  m->texture = nullptr;
  m->snapshot = nullptr;
  m->mask = nullptr;
}

// The entry leaves the cache before its memory is freed, so the cache does not go on counting a
// texture that is gone. This needs the control's context, so it has to run before m->control
// changes.
void destroyTexture(UIControl_Mesh *m) {
  Kelda_Context *ctx = engine(m);
  if (ctx && (m->flags & UIControl_Mesh_Cached)) ImageCache_decache(ctx, &m->entry);
  m->flags &= ~UIControl_Mesh_Cached;
  freeTexture(m);
}

// The cache knows just the entry embedded in the mesh; stepping back by the field's offset gives
// the mesh that contains it.
UIControl_Mesh *fromEntry(ImageCache_Entry *e) {
  return (UIControl_Mesh *)((char *)e - offsetof(UIControl_Mesh, entry));
}

// Called by the cache to reclaim the memory, so the entry is not decached here. The faces lose
// their pointer to the freed buffer, and the invalid flag makes the next updateTexture take a new
// snapshot.
void evictTexture(Kelda_Context *, ImageCache_Entry *entry) {
  UIControl_Mesh *m = fromEntry(entry);
  freeTexture(m);
  setFaceTextures(m, nullptr);
  m->flags = (m->flags & ~UIControl_Mesh_Cached) | UIControl_Mesh_TextureInvalid;
}

// A missing bitmap, or one whose pixels belong to someone else, counts as 0 bytes. Both factors
// are widened before the multiplication.
size_t bitmapBytes(const Wasp_Bitmap *b) {
  return b && b->ownsPixels ? (size_t)b->stride * (size_t)b->height : 0;
}

// The object's claim hook, with the mesh as its data: it sees that a snapshot texture exists,
// takes a cache reference on it and sets the blending to suit. Returns 0 also when there is
// nothing to do, 8 for a null object or mesh, 1 when the buffer cannot be made, or the snapshot's
// own error.
int updateTexture(FXCore3D_Object *object, const FXCore *core, void *data) {
  UIControl_Mesh *m = (UIControl_Mesh *)data;
  if (!object || !m) return 8;
  if (!m->control || !m->control->node3d || !m->control->context || !faces(m)) return 0;
  Kelda_Context *ctx = m->control->context->engine;
  Scene3D_Node *n = (Scene3D_Node *)m->control->node3d;
  int32_t style = faces(m)->renderStyle;
  // A style with neither bit of 0x60 needs no snapshot, so a cached one is given up. Style 4, for
  // instance, gives 4 & 0x60 = 0 and ends here.
  if (!(style & 0x60)) {
    if (m->flags & UIControl_Mesh_Cached) destroyTexture(m);
    return 0;
  }
  // Both flags are needed: a mesh whose triangles brought their own texture has lost the snapshot
  // flag and is not overwritten, even while its invalid flag is still set.
  if ((m->flags & UIControl_Mesh_TextureInvalid) && (m->flags & UIControl_Mesh_Snapshot)) {
    destroyTexture(m);
    Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
    // A 3D panel's snapshot shows its 2D node only.
    UIControl_Scene3D *scene = UIControl_Scene3D_fromControl(m->control);
    if (scene) scene->snapshot = 1;
    int err = UIControl_Control_snapshot(m->control, &colour, &alpha, nullptr);
    // Lowered before the error is looked at, so that a failed snapshot does not leave the panel in
    // snapshot mode.
    if (scene) scene->snapshot = 0;
    if (err) return err;
    // If the call succeeds without a colour bitmap, the invalid flag stays set and the next claim
    // tries again.
    if (colour) {
      // The mesh takes both bitmaps over before the buffer is built, so freeTexture can release
      // them if that fails.
      m->snapshot = colour;
      m->mask = alpha;
      m->texture = alpha ? Fx_Util_fxBufFromBitmapAndMask(colour, alpha) : Fx_Util_fxBufFromBitmap(colour);
      if (!m->texture) {
        freeTexture(m);
        return 1;
      }
      m->flags &= ~UIControl_Mesh_TextureInvalid;
      // The entry is reset with its eviction callback before it is offered to the cache again.
      ImageCache_clearEntry(&m->entry, evictTexture);
      // Each bitmap costs its pixels plus 32. A colour bitmap of stride 400 and height 50 with a
      // mask of stride 100 costs 20000 + 32 + 5000 + 32 = 25064.
      size_t cost = bitmapBytes(colour) + 32 + (alpha ? bitmapBytes(alpha) + 32 : 0);
      // When the cache declines the entry, the flag stays clear and releaseTexture frees the
      // texture after this one use.
      if (ImageCache_encache(ctx, &m->entry, cost)) m->flags |= UIControl_Mesh_Cached;
      setFaceTextures(m, m->texture);
    }
  } else if (m->flags & UIControl_Mesh_Cached) {
    ImageCache_touch(ctx, &m->entry);
  }
  // Taken for a new and a reused snapshot alike; releaseTexture gives it back, so claims and
  // releases must come in pairs.
  if (m->flags & UIControl_Mesh_Cached) ImageCache_addReference(ctx, &m->entry);
  // The hook receives the core as const, yet the blend settings for this draw have to be written
  // into it.
  FXCore *state = const_cast<FXCore *>(core);
  // The first face decides for the whole object, whether its texture is the snapshot or one that
  // came with the triangles.
  FXBuffer *t = faces(m)->faceCount > 0 ? faces(m)->faces[0].texture : nullptr;
  if (t && t->alphaBuffer) {
    n->flags |= Scene3D_OwnBlend;
    n->blendSource = n->blendDestination = 5;
    if (state) {
      state->srcBlend = state->dstBlend = 5;
      state->flags |= FXCORE_BLEND;
    }
  } else {
    // Resets what an earlier claim with alpha left in the node. The core state is not changed on
    // this path.
    n->flags &= ~(uint32_t)Scene3D_OwnBlend;
    n->blendSource = 1;
    n->blendDestination = 0;
  }
  return 0;
}

// Counterpart of updateTexture. A cached snapshot just loses its reference and stays for the next
// draw. An uncached one is freed at once, and the invalid flag makes the next claim take it anew.
void releaseTexture(FXCore3D_Object *, const FXCore *, void *data) {
  UIControl_Mesh *m = (UIControl_Mesh *)data;
  if (!m || !m->control || !m->control->context) return;
  if (m->flags & UIControl_Mesh_Cached) {
    ImageCache_removeReference(m->control->context->engine, &m->entry);
  } else if ((m->flags & UIControl_Mesh_Snapshot) && m->texture) {
    freeTexture(m);
    setFaceTextures(m, nullptr);
    m->flags |= UIControl_Mesh_TextureInvalid;
  }
}

void installHooks(UIControl_Mesh *m) {
  FXCore3D_Object *o = m->object3d;
  // An object with a different claim function, such as an image texture's, keeps its hooks. One
  // that already has updateTexture goes on, so that its data pointer is set to this mesh.
  if (o->textureClaim != nullptr && o->textureClaim != updateTexture) return;
  o->textureClaim = updateTexture;
  o->textureRelease = releaseTexture;
  // The object has nothing to destroy: the texture belongs to the mesh, which frees it through
  // destroyTexture.
  o->textureDestroy = nullptr;
  o->textureData = m;
}

void destroyObject(UIControl_Mesh *m) {
  Scene3D_Node *n = node(m);
  // The node may already show another mesh's object, so its pointer is cleared only when it is
  // this one.
  if (n && n->object == m->object3d) n->object = nullptr;
  FXCore3D_destroyObj(m->object3d);
  m->object3d = nullptr;
}

void recalcBounds(FXCore3D_Object *o) {
  // With no vertices this zero box is the result.
  BoundingBox3D b = {{0, 0, 0, One}, {0, 0, 0, One}};
  for (int32_t i = 0; i < o->vertexCount; i++) {
    const Vector &v = o->vertices[i];
    // The first vertex seeds both corners, so the origin is not pulled into the box. Vertices (2,
    // 3, 0) and (5, 1, 0) give min (2, 1, 0) and max (5, 3, 0).
    if (i == 0) {
      b.min = b.max = v;
      continue;
    }
    if (v.x < b.min.x) b.min.x = v.x;
    if (v.y < b.min.y) b.min.y = v.y;
    if (v.z < b.min.z) b.min.z = v.z;
    if (v.x > b.max.x) b.max.x = v.x;
    if (v.y > b.max.y) b.max.y = v.y;
    if (v.z > b.max.z) b.max.z = v.z;
  }
  o->bounds = b;
}

// Every triangle's indices below the vertex count.
bool indicesValid(const FXCore3D_Object *o) {
  // A missing list fails the test, while a list with no triangles passes it.
  const FXCore3D_FaceList *l = o->faceListCount > 0 && o->faceLists ? o->faceLists[0] : nullptr;
  if (!l) return false;
  for (int32_t f = 0; f < l->faceCount; f++)
    for (int k = 0; k < 3; k++)
      if (l->faces[f].indices[k] < 0 || l->faces[f].indices[k] >= o->vertexCount) return false;
  return true;
}

// Both ends are accepted: 0 and UIControl_Mesh_MaxCount itself.
bool countOk(int32_t count) { return count >= 0 && count <= UIControl_Mesh_MaxCount; }

// The triangle list's face count when count, per triangle times per, matches.
bool matchesTriangles(UIControl_Mesh *m, int32_t count, int32_t per) {
  FXCore3D_FaceList *l = faces(m);
  // Two triangles at 3 values each need a count of exactly 6. The product is 64-bit because a list
  // taken over by UIControl_Mesh_setObject3D is not held to the count limit.
  return l && countOk(count) && (int64_t)l->faceCount * per == count;
}

const char *meshGetType(UIControl_Object *) { return "mesh"; }

// The cache entry lies inside the mesh, so the texture is taken out of the cache here, while the
// mesh's memory still exists.
void meshDestroy(UIControl_Object *object) {
  UIControl_Mesh *m = (UIControl_Mesh *)object;
  destroyTexture(m);
  destroyObject(m);
}

} // namespace

int UIControl_Mesh_create(UIControlContext *context, UIControl_Mesh **out) {
  if (!out) return 8;
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(UIControl_Mesh), UIControl_Type_Mesh, 3, &o);
  if (err) return err;
  UIControl_Mesh *m = (UIControl_Mesh *)o;
  UIControl_Object_Internal_create(context, &m->object);
  m->object.vtable->getType = meshGetType;
  m->object.vtable->destroy = meshDestroy;
  // Together these flags make the first claim take a snapshot, once the mesh has a control and an
  // object.
  m->flags = UIControl_Mesh_TextureInvalid | UIControl_Mesh_Snapshot;
  ImageCache_clearEntry(&m->entry, evictTexture);
  *out = m;
  return 0;
}

// A null mesh empties the control's node. Attaching to the same control again keeps the texture
// and just hands the node its object.
void UIControl_Mesh_attachToControl(UIControl_Mesh *m, UIControl_Control *control) {
  if (!m) {
    Scene3D_Node *n = control ? (Scene3D_Node *)control->node3d : nullptr;
    if (n) n->object = nullptr;
    return;
  }
  if (m->control && m->control != control) {
    // Leaving a control: its node no longer shows this object, and a cached
    // snapshot of it is dropped while the control's context is known.
    Scene3D_Node *old = node(m);
    if (old && old->object == m->object3d) old->object = nullptr;
    destroyTexture(m);
    m->flags |= UIControl_Mesh_TextureInvalid;
  }
  // Set after the old control's cleanup, which reads m->control. When control is null, giveNode
  // finds no node and does nothing.
  m->control = control;
  giveNode(m);
}

int UIControl_Mesh_createEmptyObject(UIControl_Mesh *m) {
  if (!m) return 8;
  FXCore3D_Object *o = nullptr;
  // The new object is made before the old one is dropped, so a failure leaves the mesh as it was.
  if (!FXCore3D_createTriList(&o, nullptr, 0, 0, FXCORE3D_STYLE_TEXTURED)) return 1;
  destroyTexture(m);
  destroyObject(m);
  m->object3d = o;
  installHooks(m);
  // 0x1F0000 covers all five array flags, so the mesh is not valid until the setters have supplied
  // what its style needs.
  m->flags &= ~(UIControl_Mesh_DefaultQuad | 0x1F0000u);
  giveNode(m);
  return 0;
}

int UIControl_Mesh_setObject3D(UIControl_Mesh *m, FXCore3D_Object *object) {
  if (!m) return 8;
  if (!object) return UIControl_Mesh_createEmptyObject(m);
  if (object->faceListCount <= 0 || !object->faceLists || !object->faceLists[0]) return 8;
  // A triangle referring past the vertices would be read out of bounds
  // when drawn: such an object is refused.
  if (!indicesValid(object)) return 8;
  destroyTexture(m);
  // Handing the mesh the object it already owns is allowed; destroying it here would leave a
  // dangling pointer.
  if (m->object3d != object) destroyObject(m);
  m->object3d = object;
  m->flags &= ~UIControl_Mesh_DefaultQuad;
  installHooks(m);
  FXCore3D_FaceList *l = object->faceLists[0];
  // The triangles keep the texture they came with; it is not a snapshot.
  if (l->faceCount > 0) m->flags &= ~UIControl_Mesh_Snapshot;
  // The object's arrays are taken as filled for its present style, so the mesh is valid at once.
  // Style 4 sets 0xB0000; a later change to style 1 needs 0x70000, and the mesh is then invalid
  // until face colours are set.
  m->flags = (m->flags & ~0x1F0000u) | neededBits(l->renderStyle);
  giveNode(m);
  return 0;
}

int UIControl_Mesh_createQuadForControl(UIControl_Control *control, UIControl_Mesh *m) {
  if (!control || !m) return 8;
  BoundingBox e;
  UIControl_Control_Internal_getExtent(control, &e);
  // An empty extent (the minimum invalid box among them) gives a zero quad.
  int64_t w64 = (int64_t)e.x1 - e.x0, h64 = (int64_t)e.y1 - e.y0;
  // The cap of 0x7FFF keeps the shifted size within 32 bits: 0x7FFF << 15 is 0x3FFF8000.
  int32_t w = w64 < 0 ? 0 : w64 > 0x7FFF ? 0x7FFF : (int32_t)w64;
  int32_t h = h64 < 0 ? 0 : h64 > 0x7FFF ? 0x7FFF : (int32_t)h64;
  // Half the size in 16.16: a width of 200 gives 200 << 15 = 0x640000, which is 100.0. The quad is
  // therefore centred on the origin.
  int32_t hw = w << 15, hh = h << 15;
  Vector corners[4] = {{-hw, hh, 0, One}, {hw, hh, 0, One}, {hw, -hh, 0, One}, {-hw, -hh, 0, One}};
  // Texture positions are whole pixels of the control, unlike the 16.16 corners.
  int32_t mapping[8] = {0, 0, w, 0, 0, h, w, h};
  const uint8_t white[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  FXCore3D_Object *o = nullptr;
  if (!FXCore3D_createQuad(&o, corners, mapping, white, nullptr, 4, FXCORE3D_STYLE_TEXTURED)) return 1;
  destroyTexture(m);
  destroyObject(m);
  m->object3d = o;
  // The default-quad flag plus vertices, indices and texture coordinates, the set a textured style
  // needs.
  m->flags |= 0x130002u;
  UIControl_Mesh_attachToControl(m, control);
  installHooks(m);
  return 0;
}

int UIControl_Mesh_updateDefaultQuad(UIControl_Control *control, UIControl_Mesh *m) {
  if (!m) return 8;
  // Both the invalid and the default-quad flag must be set, so a shape that was edited or supplied
  // by a caller is left alone.
  if ((m->flags & 0x3) != 0x3) return 0;
  destroyObject(m);
  destroyTexture(m);
  // The old quad is already gone, so if this fails the mesh is left without an object.
  return UIControl_Mesh_createQuadForControl(control, m);
}

int UIControl_Mesh_copy(UIControl_Mesh *m, const UIControl_Mesh *source) {
  if (!m || !source || !source->object3d) return 8;
  FXCore3D_Object *o = nullptr;
  // Duplicating before anything is destroyed keeps the mesh intact on failure and lets a mesh be
  // copied onto itself.
  int err = FXCore3D_duplicateObject(&o, source->object3d);
  if (err) return err;
  destroyTexture(m);
  destroyObject(m);
  m->object3d = o;
  // The cache entry belongs to the source, so its cached flag is not inherited; the invalid flag
  // makes this mesh take its own snapshot. The mesh also keeps its own control.
  m->flags = (source->flags | UIControl_Mesh_TextureInvalid) & ~UIControl_Mesh_Cached;
  installHooks(m);
  giveNode(m);
  refresh(m);
  return 0;
}

// Looks at the flags alone, not at the arrays' contents. With style 1, flags 0x30000 fail because
// the face colours bit 0x40000 is missing.
int UIControl_Mesh_isValid(UIControl_Mesh *m) {
  FXCore3D_FaceList *l = faces(m);
  if (!l) return 0;
  uint32_t need = neededBits(l->renderStyle);
  return (m->flags & need) == need ? 1 : 0;
}

/* ---- geometry and colours ------------------------------------------------------------------ */

int UIControl_Mesh_setVertices(UIControl_Mesh *m, const Vector *vertices, int32_t count) {
  // The count must equal the present number of vertices; UIControl_Mesh_setNumVertices changes
  // that number first.
  if (!faces(m) || !vertices || !countOk(count) || count != m->object3d->vertexCount) return 8;
  FXCore3D_Object *o = m->object3d;
  memcpy(o->vertices, vertices, sizeof *vertices * (size_t)count);
  recalcBounds(o);
  m->flags |= UIControl_Mesh_Vertices;
  // Normals need both vertices and indices, so whichever of the two setters comes second computes
  // them.
  if (m->flags & UIControl_Mesh_Indices) FxCore3D_recalcNormals(o);
  changed(m);
  return 0;
}

// Does not set the vertices flag, so after growth the mesh stays invalid until
// UIControl_Mesh_setVertices is called. Each call walks the whole vertex list for the bounds,
// which makes the bulk setter cheaper for many changes.
int UIControl_Mesh_setVertexByIndex(UIControl_Mesh *m, int32_t index, const Vector *vertex) {
  if (!faces(m) || !vertex || index < 0 || index >= m->object3d->vertexCount) return 8;
  FXCore3D_Object *o = m->object3d;
  o->vertices[index] = *vertex;
  recalcBounds(o);
  if (m->flags & UIControl_Mesh_Indices) FxCore3D_recalcNormals(o);
  changed(m);
  return 0;
}

int UIControl_Mesh_setTriangleIndices(UIControl_Mesh *m, const int32_t *indices, int32_t count) {
  if (!matchesTriangles(m, count, 3) || !indices) return 8;
  FXCore3D_Object *o = m->object3d;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++) {
    const int32_t *t = indices + 3 * f;
    for (int k = 0; k < 3; k++)
      if (t[k] < 0 || t[k] >= o->vertexCount) {
        // The mesh cannot be drawn until the indices are set again.
        m->flags &= ~UIControl_Mesh_Indices;
        // Triangles before the bad one have already been replaced. With 4 vertices, indices 0 1 2
        // 0 2 9 store the first triangle and stop at the 9.
        return 8;
      }
    memcpy(l->faces[f].indices, t, sizeof l->faces[f].indices);
    l->faces[f].edgeFlags = 0;
  }
  m->flags |= UIControl_Mesh_Indices;
  if (m->flags & UIControl_Mesh_Vertices) FxCore3D_recalcNormals(o);
  changed(m);
  return 0;
}

int UIControl_Mesh_setTriangleFaceColours(UIControl_Mesh *m, const uint32_t *colours, int32_t count) {
  if (!matchesTriangles(m, count, 1) || !colours) return 8;
  FXCore3D_FaceList *l = faces(m);
  // The four bytes are copied in memory order, and the getter copies them back the same way.
  for (int32_t f = 0; f < l->faceCount; f++) memcpy(l->faces[f].colour, &colours[f], 4);
  m->flags |= UIControl_Mesh_FaceColours;
  changed(m);
  return 0;
}

int UIControl_Mesh_setTriangleCornerColours(UIControl_Mesh *m, const uint32_t *colours, int32_t count) {
  if (!matchesTriangles(m, count, 3) || !colours) return 8;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++) memcpy(l->faces[f].cornerColours, &colours[3 * f], 12);
  m->flags |= UIControl_Mesh_CornerColours;
  changed(m);
  return 0;
}

int UIControl_Mesh_setTriangleTextureCoordinates(UIControl_Mesh *m, const int32_t *coordinates, int32_t count) {
  // Six values per triangle: two coordinates for each of its three corners.
  if (!matchesTriangles(m, count, 6) || !coordinates) return 8;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++) {
    memcpy(l->faces[f].texCoords, &coordinates[6 * f], sizeof l->faces[f].texCoords);
    // Triangles added by UIControl_Mesh_setNumTriangles start without a texture; this gives them
    // the existing snapshot.
    if (m->texture) l->faces[f].texture = m->texture;
  }
  m->flags |= UIControl_Mesh_TexCoords;
  changed(m);
  return 0;
}

// The new style may need other arrays, in which case the redraw waits until those are set.
void UIControl_Mesh_setRenderStyle(UIControl_Mesh *m, int32_t style) {
  FXCore3D_FaceList *l = faces(m);
  if (!l) return;
  l->renderStyle = style;
  changed(m);
}

// Does not go through changed(), so a default quad remains one and can still be remade.
void UIControl_Mesh_setBilinearFiltering(UIControl_Mesh *m, int on) {
  if (!m || !m->object3d) return;
  if (on)
    m->object3d->flags |= FXCORE3D_BILINEAR;
  else
    m->object3d->flags &= ~(uint32_t)FXCORE3D_BILINEAR;
  m->object3d->flags |= FXCORE3D_GPU_STALE;
  refresh(m);
}

/* ---- getters --------------------------------------------------------------------------------- */

int UIControl_Mesh_getVertices(UIControl_Mesh *m, Vector *vertices, int32_t count) {
  // The array flags are not consulted: vertices added by a resize read as zeros until they are
  // set.
  if (!faces(m) || !vertices || !countOk(count) || count != m->object3d->vertexCount) return 8;
  memcpy(vertices, m->object3d->vertices, sizeof *vertices * (size_t)count);
  return 0;
}

int UIControl_Mesh_getVertexByIndex(UIControl_Mesh *m, int32_t index, Vector *vertex) {
  if (!faces(m) || !vertex || index < 0 || index >= m->object3d->vertexCount) return 8;
  *vertex = m->object3d->vertices[index];
  return 0;
}

int UIControl_Mesh_getTriangleIndices(UIControl_Mesh *m, int32_t *indices, int32_t count) {
  if (!matchesTriangles(m, count, 3) || !indices) return 8;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++) memcpy(indices + 3 * f, l->faces[f].indices, 12);
  return 0;
}

int UIControl_Mesh_getTriangleFaceColours(UIControl_Mesh *m, uint32_t *colours, int32_t count) {
  if (!matchesTriangles(m, count, 1) || !colours) return 8;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++) memcpy(&colours[f], l->faces[f].colour, 4);
  return 0;
}

int UIControl_Mesh_getTriangleCornerColours(UIControl_Mesh *m, uint32_t *colours, int32_t count) {
  if (!matchesTriangles(m, count, 3) || !colours) return 8;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++) memcpy(&colours[3 * f], l->faces[f].cornerColours, 12);
  return 0;
}

int UIControl_Mesh_getTriangleTextureCoordinates(UIControl_Mesh *m, int32_t *coordinates, int32_t count) {
  if (!matchesTriangles(m, count, 6) || !coordinates) return 8;
  FXCore3D_FaceList *l = faces(m);
  for (int32_t f = 0; f < l->faceCount; f++)
    memcpy(&coordinates[6 * f], l->faces[f].texCoords, sizeof l->faces[f].texCoords);
  return 0;
}

// Reports the box stored with the object, which the vertex setters recompute; a resize alone does
// not.
int UIControl_Mesh_getBoundingBox(UIControl_Mesh *m, Vector out[2]) {
  if (!m || !m->object3d || !out) return 8;
  out[0] = m->object3d->bounds.min;
  out[1] = m->object3d->bounds.max;
  return 0;
}

int32_t UIControl_Mesh_getNumVertices(UIControl_Mesh *m) { return m && m->object3d ? m->object3d->vertexCount : 0; }
int32_t UIControl_Mesh_getNumTriangles(UIControl_Mesh *m) { return faces(m) ? faces(m)->faceCount : 0; }
int32_t UIControl_Mesh_getRenderStyle(UIControl_Mesh *m) { return faces(m) ? faces(m)->renderStyle : 0; }
int UIControl_Mesh_getBilinearFiltering(UIControl_Mesh *m) {
  return m && m->object3d && (m->object3d->flags & FXCORE3D_BILINEAR) ? 1 : 0;
}

/* ---- resizing -------------------------------------------------------------------------------- */

int UIControl_Mesh_setNumVertices(UIControl_Mesh *m, int32_t count) {
  if (!m || !countOk(count)) return 8;
  if (!faces(m)) return 1;
  FXCore3D_Object *o = m->object3d;
  if (count == o->vertexCount) return 0;
  // count ≤ the cap, so count × 16 cannot overflow.
  Vector *v = (Vector *)Pal_Mem_calloc(count ? (size_t)count : 1, sizeof(Vector));
  if (!v) return 1;
  int32_t keep = count < o->vertexCount ? count : o->vertexCount;
  if (keep > 0) memcpy(v, o->vertices, sizeof *v * (size_t)keep);
  // The old array may belong to someone else. From here on the object owns its vertices, which the
  // flag records.
  if (o->flags & FXCORE3D_OWNS_VERTICES) Pal_Mem_free(o->vertices);
  o->vertices = v;
  o->flags |= FXCORE3D_OWNS_VERTICES;
  // Growth adds zero vertices, so the vertices must be set again. Shrinking can leave triangles
  // pointing past the end, so the indices must be: going from 8 to 4 strands an index of 6.
  m->flags &= count > o->vertexCount ? ~UIControl_Mesh_Vertices : ~UIControl_Mesh_Indices;
  o->vertexCount = count;
  m->flags &= ~UIControl_Mesh_DefaultQuad;
  o->flags |= FXCORE3D_GPU_STALE;
  return 0;
}

int UIControl_Mesh_setNumTriangles(UIControl_Mesh *m, int32_t count) {
  if (!m || !countOk(count)) return 8;
  FXCore3D_FaceList *l = faces(m);
  if (!l) return 1;
  if (count == l->faceCount) return 0;
  // On failure realloc leaves the old block valid, and l->faces still points to it.
  FXCore3D_Face *f = (FXCore3D_Face *)Pal_Mem_realloc(l->faces, sizeof *f * (size_t)(count ? count : 1));
  if (!f) return 1;
  // Added triangles are all zero, so each per-triangle array counts as unset until it is supplied
  // in full. Shrinking keeps the flags, since the remaining triangles are unchanged.
  if (count > l->faceCount) {
    memset(f + l->faceCount, 0, sizeof *f * (size_t)(count - l->faceCount));
    m->flags &= ~(UIControl_Mesh_Indices | UIControl_Mesh_FaceColours | UIControl_Mesh_CornerColours |
                  UIControl_Mesh_TexCoords);
  }
  l->faces = f;
  l->faceCount = count;
  m->flags &= ~UIControl_Mesh_DefaultQuad;
  m->object3d->flags |= FXCORE3D_GPU_STALE;
  return 0;
}

/* ---- texture --------------------------------------------------------------------------------- */

int UIControl_Mesh_setTextureUrl(UIControl_Mesh *m, const Url *url) {
  if (!m || !m->object3d) return 8;
  destroyTexture(m);
  // The faces may still point to the snapshot buffer just freed.
  setFaceTextures(m, nullptr);
  int err = FX_ImageTex_setupImageTextureFromUrl(engine(m), m->object3d, url);
  if (err) return err;
  // Without the snapshot flag updateTexture takes no more snapshots, and without the default-quad
  // flag the object carrying the image is not remade. On an error above both stay as they were.
  m->flags &= ~(UIControl_Mesh_DefaultQuad | UIControl_Mesh_Snapshot);
  return 0;
}

int UIControl_Mesh_isUsingImageTexture(UIControl_Mesh *m) {
  // The kind of texture is told by the claim function installed in the object.
  return m && m->object3d && m->object3d->textureClaim == FX_ImageTex_claim && m->object3d->textureData ? 1 : 0;
}

Url *UIControl_Mesh_getTextureUrl(UIControl_Mesh *m) {
  if (!UIControl_Mesh_isUsingImageTexture(m)) return nullptr;
  FX_ImageTex *tex = (FX_ImageTex *)m->object3d->textureData;
  Url *url = tex->image ? Image_getUrl(tex->image) : nullptr;
  return url ? Url_copy(url) : nullptr;
}

int UIControl_Mesh_setSnapshotTexture(UIControl_Mesh *m) {
  if (!m || !m->object3d) return 8;
  // A mesh that already uses snapshots keeps its present one and is just marked for redrawing.
  if (!(m->flags & UIControl_Mesh_Snapshot)) {
    FXCore3D_Object *o = m->object3d;
    // Runs while textureData is still set. The hooks must then be cleared, because installHooks
    // leaves a foreign claim function in place.
    if (o->textureDestroy) o->textureDestroy(o->textureData);
    o->textureClaim = nullptr;
    o->textureRelease = nullptr;
    o->textureDestroy = nullptr;
    o->textureData = nullptr;
    setFaceTextures(m, nullptr);
    installHooks(m);
    m->flags |= UIControl_Mesh_TextureInvalid | UIControl_Mesh_Snapshot;
  }
  m->object3d->flags |= FXCORE3D_GPU_STALE;
  refresh(m);
  return 0;
}

int UIControl_Mesh_applyPlanarMappedTextureCoordinates(UIControl_Mesh *m) {
  FXCore3D_FaceList *l = faces(m);
  if (!l || !l->faces) return 8;
  int32_t w = 0, h = 0;
  if (m->texture) {
    w = m->texture->width;
    h = m->texture->height;
  } else if ((m->flags & UIControl_Mesh_Snapshot) && m->control) {
    // Before the first snapshot there is no texture to measure, so the control's extent stands in
    // for its size.
    BoundingBox e;
    UIControl_Control_Internal_getExtent(m->control, &e);
    w = e.x1 - e.x0;
    h = e.y1 - e.y0;
  } else {
    return 8;
  }
  FXCore3D_planarTextureMapObject(m->object3d, w, h, 2);
  m->flags |= UIControl_Mesh_TexCoords;
  changed(m);
  return 0;
}
