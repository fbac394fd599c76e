// COLLADA scene and mesh building: the visual scene named by the document
// becomes a Scene3D with one node per triangle set, each holding an FX mesh
// object with its own copy of the mesh's vertices, per-corner colours and
// texture coordinates, and its material's texture. The node hierarchy is
// flattened: every object hangs under the scene root with the accumulated
// matrix of its COLLADA node.
#include <string.h>

#include "libraries/files/url.h"
#include "libraries/gpu/collada/collada.h"
#include "libraries/gpu/collada/collada_elements.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/images/image.h"
#include "libraries/gpu/fx_imagetex.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

// 1.0 in 16.16. Collada_Triangles_getTris also uses it as width and height when the image size
// cannot be read, which leaves texture coordinates as fractions: 0.5 is stored as 32768.
const int32_t One = 0x10000;
// Used for faces of a set whose material could not be found.
const uint8_t DefaultColour[4] = {200, 200, 200, 255};
const int32_t ImageCreateFlags = 5;

// Converts to 16.16 and saturates: 1.5 becomes 98304, while 40000 would need 2621440000 and
// becomes INT32_MAX.
int32_t toFixed(float v) {
  float f = 65536.0f * v;
  // 2147483520 is the largest float below 2^31. Converting a float of 2^31 or more to int32_t is
  // undefined, so the limits are tested before the cast.
  if (f >= 2147483520.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return (int32_t)f;
}

Collada_Source *findSource(const SList *sources, const char *reference) {
  COLLADA_FOREACH(Collada_Source, s, sources)
  if (Collada_Source_is(s, reference)) return s;
  return nullptr;
}

// The entries of an accessor that start inside the source's array.
int32_t accessorCount(const Collada_Accessor *a, const Collada_Source *s) {
  if (a->count <= 0 || a->stride <= 0 || a->offset < 0 || s->valueCount <= a->offset) return 0;
  // Rounds up, so a last entry that is cut short still counts. With 11 values, offset 1 and stride
  // 3 the entries start at 1, 4, 7 and 10: (11 - 1 + 2) / 3 = 4.
  int64_t available = ((int64_t)s->valueCount - a->offset + a->stride - 1) / a->stride;
  return a->count < available ? a->count : (int32_t)available;
}

// Reading outside the array gives 0, which fills in the missing components of an entry that is cut
// short.
float valueAt(const Collada_Source *s, int64_t index) {
  return index >= 0 && index < s->valueCount && s->values ? s->values[index] : 0.0f;
}


} // namespace

/* ---- vertex and attribute readers ----------------------------------------------------------- */

int32_t Collada_Source_getCount(const Collada_Source *source, int32_t) {
  if (source == nullptr) return 0;
  // Without an accessor this is the number of single floats, not of entries, so callers get an
  // upper bound: 8 floats report 8 although they make 4 texture pairs.
  return source->accessor ? accessorCount(source->accessor, source) : source->valueCount;
}

int32_t Collada_Input_getCount(const Collada_Input *input, int semantic, const Collada_Source *source) {
  // The count is 0 unless this is the very source the input names, so Collada_Mesh_makeObject can
  // add up over all sources of a mesh.
  if (!input || !source || !Collada_Input_isType(input, semantic) || !Collada_Source_is(source, input->source))
    return 0;
  return Collada_Source_getCount(source, 0);
}

int32_t Collada_Vertices_getCount(const Collada_Vertices *vertices, const Collada_Source *source) {
  if (vertices == nullptr || source == nullptr) return 0;
  int64_t n = 0;
  COLLADA_FOREACH(Collada_Input, i, &vertices->inputs)
  n += Collada_Input_getCount(i, Collada_Semantic_Position, source);
  // Summed in 64 bits and then clamped, so large counts cannot wrap into a small or negative one.
  return n > INT32_MAX ? INT32_MAX : (int32_t)n;
}

// Positions or normals: (x, y, -z, 1.0) per entry, at most capacity. z is
// negated before it is saturated, so a far coordinate keeps its side.
int32_t Collada_Accessor_getVertices(const Collada_Accessor *a, const Collada_Source *s, Vector *out, int32_t capacity) {
  if (!a || !s || !out) return 0;
  int32_t n = accessorCount(a, s);
  if (n > capacity) n = capacity;
  for (int32_t i = 0; i < n; i++) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    for (int j = 0; j < a->paramCount; j++) {
      int kind = a->params[j];
      // Relies on the X, Y and Z kinds being consecutive numbers. Other parameters are passed
      // over, and an axis without a parameter stays 0.
      if (kind < Collada_Param_X || kind > Collada_Param_Z) continue;
      // j is the value's place within its entry. With offset 0 and stride 3, the third parameter
      // of entry 2 is value 2 * 3 + 2 = 8. The 64-bit index cannot overflow on large strides.
      xyz[kind - Collada_Param_X] = valueAt(s, (int64_t)a->offset + (int64_t)i * a->stride + j);
    }
    Vector_set(&out[i], toFixed(xyz[0]), toFixed(xyz[1]), toFixed(-xyz[2]));
  }
  return n;
}

int32_t Collada_Source_getVertices(const Collada_Source *s, Vector *out, int32_t capacity) {
  if (!s || !out) return 0;
  if (s->accessor) return Collada_Accessor_getVertices(s->accessor, s, out, capacity);
  int32_t n = 0;
  // Without an accessor the values are taken as packed triples and an incomplete last one is
  // dropped: 7 values give 2 vertices.
  for (int32_t i = 0; i + 2 < s->valueCount && n < capacity; i += 3, n++)
    Vector_set(&out[n], toFixed(s->values[i]), toFixed(s->values[i + 1]), toFixed(-s->values[i + 2]));
  return n;
}

// Texture coordinates: (s, t) pairs in 16.16, at most capacity.
int32_t Collada_Accessor_getUvs(const Collada_Accessor *a, const Collada_Source *s, int32_t (*out)[2], int32_t capacity) {
  if (!a || !s || !out) return 0;
  int32_t n = accessorCount(a, s);
  if (n > capacity) n = capacity;
  for (int32_t i = 0; i < n; i++) {
    out[i][0] = out[i][1] = 0;
    for (int j = 0; j < a->paramCount; j++) {
      int kind = a->params[j];
      if (kind != Collada_Param_S && kind != Collada_Param_T) continue;
      // Relies on T following S directly, so that the difference is 0 for s and 1 for t. A pair
      // without one of them keeps 0 there.
      out[i][kind - Collada_Param_S] = toFixed(valueAt(s, (int64_t)a->offset + (int64_t)i * a->stride + j));
    }
  }
  return n;
}

int32_t Collada_Source_getUvs(const Collada_Source *s, int32_t (*out)[2], int32_t capacity) {
  if (!s || !out) return 0;
  if (s->accessor) return Collada_Accessor_getUvs(s->accessor, s, out, capacity);
  int32_t n = 0;
  // Packed pairs; an odd value at the end is dropped.
  for (int32_t i = 0; i + 1 < s->valueCount && n < capacity; i += 2, n++) {
    out[n][0] = toFixed(s->values[i]);
    out[n][1] = toFixed(s->values[i + 1]);
  }
  return n;
}

int32_t Collada_Vertices_get(const Collada_Vertices *vertices, const SList *sources, Vector *out, int32_t capacity) {
  if (!vertices || !sources || !out) return 0;
  int32_t total = 0;
  COLLADA_FOREACH(Collada_Input, i, &vertices->inputs) {
    // Only references into the same document, written with a leading '#', are followed, and they
    // are looked up in the given sources.
    if (!Collada_Input_isType(i, Collada_Semantic_Position) || i->source[0] != '#') continue;
    Collada_Source *s = findSource(sources, i->source);
    if (s) total += Collada_Source_getVertices(s, out, capacity);
  }
  return total;
}

// The reference is compared without its '#': "#box" matches the id "box".
int Collada_Triangles_usesVertices(const Collada_Triangles *t, const char *verticesId) {
  if (!t || !verticesId) return 0;
  COLLADA_FOREACH(Collada_Input, i, &t->inputs)
  if (Collada_Input_isType(i, Collada_Semantic_Vertex) && i->source[0] == '#' && strcmp(i->source + 1, verticesId) == 0)
    return 1;
  return 0;
}

int32_t Collada_Triangles_getVertices(const Collada_Triangles *t, const Collada_Vertices *vertices, const SList *sources,
                                      Vector *out, int32_t capacity) {
  if (!t || !vertices) return 0;
  const char *id = Collada_Vertices_id(vertices);
  bool uses = id != nullptr ? Collada_Triangles_usesVertices(t, id) != 0 : false;
  // Vertices without an id cannot be named, so here a vertex input with any local reference is
  // accepted.
  if (id == nullptr) {
    COLLADA_FOREACH(Collada_Input, i, &t->inputs)
    uses = uses || (Collada_Input_isType(i, Collada_Semantic_Vertex) && i->source[0] == '#');
  }
  return uses ? Collada_Vertices_get(vertices, sources, out, capacity) : 0;
}

// The triangles the set can really describe: at most its declared count
// and no more than its indices hold.
static int32_t usableTriangles(const Collada_Triangles *t) {
  if (t->count <= 0 || t->inputCount <= 0 || t->indices == nullptr) return 0;
  // Each corner takes one index per input. With 2 inputs a triangle takes 6 indices, so 20 indices
  // hold 3 triangles whatever count was declared.
  int64_t byIndices = (int64_t)t->indexCount / (3 * (int64_t)t->inputCount);
  return t->count < byIndices ? t->count : (int32_t)byIndices;
}

// Fills the face records of list from the set's inputs; the triangles
// written. A triangle whose vertex indices leave the mesh is skipped.
int32_t Collada_Triangles_getTris(const Collada_Triangles *t, const SList *sources, const Collada_Material *material,
                                  FXCore3D_FaceList *list, int32_t vertexCount) {
  if (!t || !sources || !list || !t->indices) return 0;
  int32_t W = One, H = One;
  Image_Handle *image = Collada_Material_image(material);
  if (image) {
    Image_Info info = {};
    int err = Image_getInfo(image, &info, nullptr, nullptr);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    // If the size cannot be read, W and H keep One and the faces are still built.
    if (!err) {
      W = info.width;
      H = info.height;
    }
  }
  int32_t s = t->inputCount;
  int32_t count = usableTriangles(t);
  // The caller sized the face array by faceCount, so this clamp keeps every write inside it.
  if (count > list->faceCount) count = list->faceCount;
  const Collada_Input *vertexInput = nullptr;
  COLLADA_FOREACH(Collada_Input, i, &t->inputs)
  if (Collada_Input_isType(i, Collada_Semantic_Vertex)) {
    vertexInput = i;
    break;
  }
  // The first vertex input decides the corners. Without one there is nothing to index and no face
  // is written.
  if (vertexInput == nullptr) return 0;
  // Slots of the triangles kept, -1 for a skipped one.
  int32_t *slot = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)(count > 0 ? count : 1));
  // At least one slot is requested, so null means that memory ran out and not that the set is
  // empty.
  if (slot == nullptr) return 0;
  int32_t written = 0;
  const uint8_t *colour = material ? Collada_Material_diffuse(material) : DefaultColour;
  for (int32_t k = 0; k < count; k++) {
    // Position of the first corner's index. With 2 inputs and vertex offset 0, triangle 1 starts
    // at 3 * 1 * 2 = 6 and its corners are at 6, 8 and 10.
    int64_t base = (int64_t)vertexInput->offset + 3 * (int64_t)k * s;
    int32_t idx[3];
    int ok = vertexInput->offset >= 0;
    for (int c = 0; c < 3 && ok; c++) {
      int64_t at = base + (int64_t)c * s;
      ok = at < t->indexCount && t->indices[at] >= 0 && t->indices[at] < vertexCount;
      if (ok) idx[c] = t->indices[at];
    }
    if (!ok) {
      slot[k] = -1;
      continue;
    }
    FXCore3D_Face &f = list->faces[written];
    // Zeroing matters for texture coordinates: a corner that gets none below keeps (0, 0).
    memset(&f, 0, sizeof f);
    for (int c = 0; c < 3; c++) {
      f.indices[2 - c] = idx[c]; // reversed winding for the negated z
      memcpy(f.cornerColours[c], colour, 4);
    }
    memcpy(f.colour, colour, 4);
    // Kept triangles move up to close the gaps. If the second of three is skipped, the slots are
    // 0, -1 and 1, and the texture pass uses them to find the right face.
    slot[k] = written++;
  }
  // Texture coordinates: only for a material with an image. (The face
  // records keep no per-corner normals: shading uses face normals.)
  COLLADA_FOREACH(Collada_Input, in, &t->inputs) {
    if (!image || !Collada_Input_isType(in, Collada_Semantic_TexCoord) || in->offset < 0) continue;
    Collada_Source *src = findSource(sources, in->source);
    if (src == nullptr) continue;
    int32_t n = Collada_Source_getCount(src, 0);
    if (n <= 0) continue;
    int32_t(*uv)[2] = (int32_t(*)[2])Pal_Mem_malloc(sizeof(int32_t[2]) * (size_t)n);
    if (uv == nullptr) break;
    // n shrinks from the upper bound to the pairs really filled, so the index test below cannot
    // reach memory that was never written.
    n = Collada_Source_getUvs(src, uv, n);
    for (int32_t k = 0; k < count; k++) {
      if (slot[k] < 0) continue;
      FXCore3D_Face &f = list->faces[slot[k]];
      for (int c = 0; c < 3; c++) {
        int64_t at = (int64_t)in->offset + 3 * (int64_t)k * s + (int64_t)c * s;
        if (at >= t->indexCount) continue;
        int32_t i = t->indices[at];
        if (i < 0 || i >= n) continue;
        // 2 - c has to match the reversed corner order of f.indices, or the texture would be
        // attached to the wrong corners. For s = t = 0.25 and a size of 256 by 256 this stores 64
        // and, since t runs upwards and is flipped, 192.
        f.texCoords[2 - c][0] = (int32_t)((double)uv[i][0] / 65536.0 * W);
        f.texCoords[2 - c][1] = (int32_t)((1.0 - (double)uv[i][1] / 65536.0) * H);
      }
    }
    Pal_Mem_free(uv);
  }
  Pal_Mem_free(slot);
  // The caller stores this as faceCount, since the skipped triangles leave unused records at the
  // end.
  return written;
}

/* ---- materials ------------------------------------------------------------------------------ */

// Texture files are relative references inside the document's folder: no
// scheme, no leading slash, no parent or encoded segments.
static int acceptableImageName(const char *name) {
  if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\') return 0;
  for (const char *p = name; *p; p++) {
    if (*p == ':' || *p == '\\' || *p == '%' || *p == '?' || *p == '#') return 0;
    // Dots count only as a whole segment: "../a.png" and "tex/.." are refused, "a..b.png" passes.
    int segmentStart = p == name || p[-1] == '/';
    if (segmentStart && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '/')) return 0;
  }
  return 1;
}

// Opens each image name once and afterwards returns the handle kept in root->loadedImages. That
// handle is shared between materials, so callers must not destroy it.
static Image_Handle *openImage(Collada_Root *root, const char *name) {
  COLLADA_FOREACH(Collada_LoadedImage, l, &root->loadedImages)
  if (strcmp(l->name, name) == 0) return l->image;
  if (!acceptableImageName(name) || root->imagesOpened >= Collada_MaxImages || root->url == nullptr) return nullptr;
  // Counted before the attempt, so an image that fails to open uses up part of the limit too.
  root->imagesOpened++;
  Url *relative = Url_createFromUtf8(name);
  Url *resolved = relative ? Url_resolve(root->url, relative) : nullptr;
  // Resolving "." against the document's address gives its folder, the base that the image has to
  // lie under.
  Url *folder = Url_createFromUtf8(".");
  Url *base = folder ? Url_resolve(root->url, folder) : nullptr;
  Image_Handle *image = nullptr;
  // The name was tested as text; this tests the address that resolution really produced.
  if (resolved && base && Url_isWithinHierarchy(base, resolved)) {
    int err = Image_create(Pal_Thread_context(Pal_Thread_self(nullptr)), resolved, nullptr, nullptr, nullptr, nullptr,
                           0, 0, ImageCreateFlags, &image);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    if (err) image = nullptr;
  }
  Url_destroy(relative);
  Url_destroy(resolved);
  Url_destroy(folder);
  Url_destroy(base);
  if (image == nullptr) return nullptr;
  Collada_LoadedImage *entry = (Collada_LoadedImage *)Pal_Mem_calloc(1, sizeof *entry);
  char *copy = entry ? Ustring_strdup(name) : nullptr;
  // copy is null if either allocation failed. An image that cannot be recorded is destroyed,
  // because nothing else would hold its handle.
  if (copy == nullptr) {
    Pal_Mem_free(entry);
    Image_destroy(image);
    return nullptr;
  }
  entry->name = copy;
  entry->image = image;
  Collada_append(&root->loadedImages, &entry->link);
  return image;
}

Collada_Material *Collada_Root_resolveMaterial(Collada_Root *root, const char *symbol, const SList *bindings) {
  if (root == nullptr || symbol == nullptr) return nullptr;
  // Bindings of the geometry instance translate the symbol into a material reference. A symbol
  // that no binding lists is looked up as it stands.
  const char *target = symbol;
  if (bindings) {
    COLLADA_FOREACH(Collada_Binding, b, bindings)
    if (strcmp(b->symbol, symbol) == 0) {
      target = b->target;
      break;
    }
  }
  Collada_Material *material = nullptr;
  COLLADA_FOREACH(Collada_Library, l, &root->materialLibraries)
  if ((material = Collada_Materials_find(l, target)) != nullptr) break;
  if (material == nullptr) return nullptr;
  const char *effectRef = Collada_Material_effect(material);
  if (effectRef) {
    COLLADA_FOREACH(Collada_Library, l, &root->effectLibraries) {
      Collada_Effect *effect = Collada_Effects_find(l, Collada_skipHash(effectRef));
      if (effect == nullptr) continue;
      // The colour is set on every call, but the image lookup below runs once per material.
      Collada_Material_setDiffuse(material, Collada_Effect_diffuse(effect));
      if (Collada_Material_resolved(material)) return material;
      // Marked before the image is looked for, so a missing or unreadable image is not tried again
      // for each set that uses the material.
      Collada_Material_setResolved(material);
      const char *imageId = Collada_Effect_imageId(effect);
      if (imageId == nullptr) return material;
      Collada_Image *image = nullptr;
      COLLADA_FOREACH(Collada_Library, il, &root->imageLibraries)
      if ((image = Collada_Images_find(il, Collada_skipHash(imageId))) != nullptr) break;
      if (image == nullptr || Collada_Image_file(image) == nullptr) return material;
      Collada_Material_setImage(material, openImage(root, Collada_Image_file(image)));
      return material;
    }
  }
  // No library had the effect. The material is still returned, with the colour it already had and
  // no image from here.
  Collada_Material_setResolved(material);
  return material;
}

/* ---- meshes and groups ------------------------------------------------------------------------ */

void Collada_ObjectGroup_destroy(Collada_ObjectGroup *group, int objects) {
  if (group == nullptr) return;
  SList_Node *n = Collada_first(&group->objects);
  while (n) {
    // The next link has to be read before the entry that holds it is freed.
    SList_Node *next = Collada_next(&group->objects, n);
    // The cast needs the list link to be the first member of the entry.
    Collada_ObjectEntry *e = (Collada_ObjectEntry *)n;
    // objects chooses whether the FX objects go with the group. Pass 0 when something else still
    // owns them.
    if (objects && e->object) FXCore3D_destroyObj(e->object);
    Pal_Mem_free(e);
    n = next;
  }
  Pal_Mem_free(group->vertices);
  Pal_Mem_free(group);
}

// Builds one FX object for each triangle set that uses the mesh's vertices. It is all or nothing:
// if a limit is passed or an allocation fails, the whole group is destroyed and *out stays null.
int Collada_Mesh_makeObject(Collada_Root *root, const Collada_Mesh *mesh, Collada_ObjectGroup **out,
                            const SList *bindings) {
  *out = nullptr;
  if (mesh == nullptr || mesh->vertices == nullptr) return 0;
  Collada_ObjectGroup *group = (Collada_ObjectGroup *)Pal_Mem_calloc(1, sizeof *group);
  if (group == nullptr) return 0;
  SList_init(&group->objects);
  int64_t count = 0;
  COLLADA_FOREACH(Collada_Source, s, &mesh->sources)
  count += Collada_Vertices_getCount(mesh->vertices, s);
  if (count <= 0 || count > Collada_MaxVertexCopies) {
    Collada_ObjectGroup_destroy(group, 1);
    return 0;
  }
  group->vertexCount = (int32_t)count;
  // Zeroed, so vertices that the reader does not fill are at the origin rather than undefined.
  group->vertices = (Vector *)Pal_Mem_calloc((size_t)count, sizeof(Vector));
  if (group->vertices == nullptr) {
    Collada_ObjectGroup_destroy(group, 1);
    return 0;
  }
  Collada_Vertices_get(mesh->vertices, &mesh->sources, group->vertices, group->vertexCount);
  COLLADA_FOREACH(Collada_Triangles, t, &mesh->triangles) {
    if (!Collada_Triangles_usesVertices(t, Collada_Vertices_id(mesh->vertices))) continue;
    int32_t triangles = usableTriangles(t);
    // The totals run over the whole document and count each instance anew, because every set gets
    // its own vertex copy: 1000 vertices used by 3 sets add 3000.
    if (root->vertexCopies + group->vertexCount > Collada_MaxVertexCopies ||
        root->triangles + triangles > Collada_MaxTriangles) {
      Collada_ObjectGroup_destroy(group, 1);
      return 0;
    }
    Collada_Material *material = Collada_Root_resolveMaterial(root, Collada_Triangles_material(t), bindings);
    Image_Handle *image = Collada_Material_image(material);
    Collada_ObjectEntry *entry = (Collada_ObjectEntry *)Pal_Mem_calloc(1, sizeof *entry);
    FXCore3D_Object *object = nullptr;
    // triangles is the capacity of the face list. Collada_Triangles_getTris may write fewer, and
    // faceCount is lowered to its result below.
    if (entry) FXCore3D_createTriList(&object, nullptr, group->vertexCount, triangles,
                                      image ? FXCORE3D_STYLE_TEXTURED : FXCORE3D_STYLE_GOURAUD);
    // Covers a failed entry as well, since the object is not created without one.
    if (object == nullptr) {
      Pal_Mem_free(entry);
      Collada_ObjectGroup_destroy(group, 1);
      return 0;
    }
    root->vertexCopies += group->vertexCount;
    root->triangles += triangles;
    memcpy(object->vertices, group->vertices, sizeof(Vector) * (size_t)group->vertexCount);
    if (image) {
      // A failure here does not drop the object; it stays in the group with its geometry.
      int err = FX_ImageTex_setupImageTexture(object, image);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
    FXCore3D_FaceList *list = object->faceLists[0];
    list->faceCount = Collada_Triangles_getTris(t, &mesh->sources, material, list, group->vertexCount);
    BoundingBox3D_fromPoints(&object->bounds, group->vertices, group->vertexCount, 1);
    entry->object = object;
    entry->material = material;
    Collada_append(&group->objects, &entry->link);
    group->count++;
  }
  *out = group;
  // A mesh without a matching triangle set also succeeds, with an empty group.
  return 1;
}

// Finds the geometry by its local reference and builds its objects afresh on each call, so two
// instances of one geometry share no object and can have different bindings.
int Collada_Root_makeObject(Collada_Root *root, Collada_ObjectGroup **group, const SList *bindings,
                            const char *reference, const char *) {
  *group = nullptr;
  if (root == nullptr || reference == nullptr || reference[0] != '#') return 0;
  COLLADA_FOREACH(Collada_Library, l, &root->geometryLibraries) {
    COLLADA_FOREACH(Collada_Geometry, g, &l->items) {
      if (!Collada_Geometry_isUrl(g, reference)) continue;
      if (Collada_Mesh_makeObject(root, g->mesh, group, bindings)) return 1;
      break; // the first match of this library failed: try the next library
    }
  }
  return 0;
}

int Collada_Root_addObject(Collada_Root *root, Collada_ObjectGroup *group, Scene3D *scene, const Matrix *m) {
  if (!root || !group || !scene) return 0;
  // From here on the group hangs on the root, so the caller must not free it, even if some nodes
  // below cannot be made.
  Collada_append(&root->objectGroups, &group->link);
  COLLADA_FOREACH(Collada_ObjectEntry, e, &group->objects) {
    if (e->object == nullptr) continue;
    // Shading needs the normals of the finished faces, so they are computed now that vertices and
    // faces are in place.
    FxCore3D_recalcNormals(e->object);
    Scene3D_Node *node = Scene3D_createNode(scene->root, e->object, nullptr);
    if (node == nullptr) {
      FXCore3D_destroyObj(e->object);
      // The entry stays in the group, and the cleared pointer keeps Collada_ObjectGroup_destroy
      // from destroying the object a second time.
      e->object = nullptr;
      continue;
    }
    if (m) Scene3D_setLocalMatrix(node, m);
  }
  return 1;
}

/* ---- the node walk ----------------------------------------------------------------------------- */

namespace {

// The nodes being walked, outermost first: an instance of one of them
// would never end.
struct WalkPath {
  // One more than the depth limit, because walkNode still enters a node when depth equals
  // Collada_MaxNodeDepth and stores it in the last place.
  const Collada_Node *nodes[Collada_MaxNodeDepth + 1];
  int depth;
};

int onPath(const WalkPath *path, const Collada_Node *node) {
  for (int i = 0; i < path->depth; i++)
    if (path->nodes[i] == node) return 1;
  return 0;
}

// Adds the node's geometry, then the nodes it instances, then its children, all with the
// accumulated matrix M. A branch beyond the depth limit is left out and the rest of the scene goes
// on.
int walkNode(Collada_Node *node, Scene3D *scene, const Matrix *parent, WalkPath *path) {
  if (path->depth > Collada_MaxNodeDepth) return 1;
  path->nodes[path->depth++] = node;
  Matrix M = node->matrix;
  // M starts as the node's own matrix, which is what a top node without a parent uses. The product
  // goes into the local M, so node->matrix stays unchanged for further instances of the same node.
  if (parent) Matrix_multiplyMatrix(&node->matrix, parent, &M);
  COLLADA_FOREACH(Collada_Instance, i, &node->geometryInstances) {
    Collada_ObjectGroup *group = nullptr;
    if (Collada_Root_makeObject(node->root, &group, &i->bindings, i->url, i->name))
      Collada_Root_addObject(node->root, group, scene, &M);
  }
  COLLADA_FOREACH(Collada_Instance, i, &node->nodeInstances) {
    Collada_Node *target = Collada_Root_findNodeInstance(node->root, i->url);
    // If A instances B and B instances A, the inner A is on the path and is skipped. Two instances
    // of B side by side in A are both walked, since B has left the path before the second.
    if (target && !onPath(path, target)) walkNode(target, scene, &M, path);
  }
  COLLADA_FOREACH(Collada_Node, child, &node->children)
  walkNode(child, scene, &M, path);
  // Must undo the push above, or siblings would appear to lie inside this node and use up its
  // depth.
  path->depth--;
  return 1;
}

} // namespace

// Starts a walk with an empty path. A null parentMatrix means that the node is placed by its own
// matrix alone.
int Collada_Node_addObjects(Collada_Node *node, Scene3D *scene, const Matrix *parentMatrix) {
  if (node == nullptr || node->root == nullptr || scene == nullptr) return 0;
  WalkPath path;
  path.depth = 0;
  return walkNode(node, scene, parentMatrix, &path);
}

int Collada_VisualScene_addModels(Collada_Root *, Collada_VisualScene *visualScene, Scene3D *scene) {
  COLLADA_FOREACH(Collada_Node, n, &visualScene->nodes)
  Collada_Node_addObjects(n, scene, nullptr);
  return 1;
}

int Collada_Root_addVisualScene(Collada_Root *root, const char *reference, Scene3D *scene) {
  if (reference == nullptr || reference[0] != '#') return 0;
  COLLADA_FOREACH(Collada_Library, l, &root->visualSceneLibraries) {
    // The first visual scene that matches decides the result. It counts as success even if no
    // object could be added from it.
    COLLADA_FOREACH(Collada_VisualScene, v, &l->items)
    if (Collada_VisualScene_isUrl(v, reference)) return Collada_VisualScene_addModels(root, v, scene);
  }
  return 0;
}

// Tries the scene instances in order and stops at the first whose reference is found; later ones
// are not added.
int Collada_Scene_populateScene3D(Collada_Root *root, Collada_SceneRecord *record, Scene3D *scene) {
  if (record == nullptr) return 0;
  COLLADA_FOREACH(Collada_Instance, i, &record->instances)
  if (Collada_Root_addVisualScene(root, i->url, scene)) return 1;
  return 0;
}

// On success the caller owns *result; on failure it is null. A document without a scene record
// fails here, because Collada_Scene_populateScene3D returns 0 for a null record.
int Collada_Root_makeScene3D(Collada_Root *root, Scene3D **result) {
  if (result == nullptr) return 0;
  *result = nullptr;
  if (root == nullptr) return 0;
  Scene3D *scene = Scene3D_createScene(nullptr, nullptr, nullptr);
  if (scene == nullptr) return 0;
  if (!Collada_Scene_populateScene3D(root, root->scene, scene)) {
    // The nodes made so far hold the root's objects: only the nodes go.
    Scene3D_destroyScene(&scene);
    return 0;
  }
  *result = scene;
  return 1;
}
