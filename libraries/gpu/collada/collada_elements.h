// The document model of the COLLADA reader: one record per recognised
// element, hanging in its parent's lists in document order. Only the
// subset needed for static textured meshes is kept: geometry (sources,
// accessors, vertices, triangle sets), visual scenes and nodes with
// "matrix" transforms and instances, materials with a diffuse colour, and
// effects with a 2D surface image. Everything else is ignored.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_maths.h"
#include "libraries/strings/containers/intrusive_lists.h"

struct Collada_Parser;
struct FXCore3D_Object;
struct Image_Handle;
struct Kelda_Context;
struct Scene3D;
struct Url;

enum {
  Collada_Semantic_Position = 1,
  Collada_Semantic_Vertex = 2,
  Collada_Semantic_Normal = 3,
  Collada_Semantic_TexCoord = 4
};

enum {
  Collada_Param_X = 1,
  Collada_Param_Y = 2,
  Collada_Param_Z = 3,
  Collada_Param_S = 4,
  Collada_Param_T = 5
};

enum { Collada_MaxParams = 9 };

// library_geometries, library_visual_scenes, library_effects,
// library_materials, library_images and library_nodes.
struct Collada_Library {
  SList_Node link;
  SList items;
  const char *childName; // the one element kind this library holds
};

struct Collada_Binding {
  SList_Node link;
  char *symbol;
  char *target;
};

// instance_geometry, instance_node and instance_visual_scene.
struct Collada_Instance {
  SList_Node link;
  char *name;
  char *url;
  SList bindings;
};

struct Collada_SceneRecord {
  SList_Node link;
  SList instances;
};

struct Collada_VisualScene {
  SList_Node link;
  char *id, *name;
  SList nodes;
};

struct Collada_Root;

struct Collada_Node {
  SList_Node link;
  Collada_Root *root;
  char *id, *name, *layer;
  Matrix matrix;
  SList geometryInstances;
  SList nodeInstances;
  SList children;
  Collada_Instance *current;
  int32_t depth; // nesting below its visual scene or library
};

struct Collada_Accessor {
  SList_Node link;
  int32_t count; // -1 until read
  int32_t offset;
  char *source;
  int32_t stride;
  int32_t params[Collada_MaxParams];
  int32_t paramCount;
};

struct Collada_Source {
  SList_Node link;
  char *id;
  float *values;
  int32_t valueKind; // 2 when values is allocated
  int32_t valueCount;
  int32_t declaredCount; // the float_array "count" while it is read
  char *arrayId;
  Collada_Accessor *accessor;
};

struct Collada_Input {
  SList_Node link;
  int32_t semantic;
  char *source;
  int32_t set;
  int32_t offset;
};

struct Collada_Vertices {
  SList_Node link;
  char *id;
  SList inputs;
};

struct Collada_Triangles {
  SList_Node link;
  SList inputs;
  int32_t inputCount; // every input seen: the indices per vertex tuple
  char *name, *material;
  int32_t count;
  int32_t *indices;
  int32_t indexCount;
};

struct Collada_Mesh {
  SList_Node link;
  SList sources;
  SList triangles;
  Collada_Vertices *vertices;
};

struct Collada_Geometry {
  SList_Node link;
  char *id, *name;
  Collada_Mesh *mesh;
};

struct Collada_Material {
  SList_Node link;
  char *id, *name;
  char *effect;
  int32_t resolved;
  Image_Handle *image; // shared through the root's loaded images
  int32_t diffusePending;
  uint8_t paramColour[4];
  uint8_t diffuse[4];
};

struct Collada_Effect {
  SList_Node link;
  char *id, *name;
  char *surfaceParam;
  char *imageId;
  char *currentParam;
  int32_t inNewparam;
  int32_t surface2D;
  int32_t inDiffuse;
  int32_t diffuseRead;
  uint8_t diffuse[4];
};

struct Collada_Image {
  SList_Node link;
  char *id, *name;
  char *file;
};

struct Collada_LoadedImage {
  SList_Node link;
  char *name;
  Image_Handle *image;
};

struct Collada_NodeEntry {
  SList_Node link;
  char *id;
  Collada_Node *node;
};

struct Collada_ObjectEntry {
  SList_Node link;
  FXCore3D_Object *object;
  Collada_Material *material;
};

// The objects made from one geometry instance, one per triangle set.
struct Collada_ObjectGroup {
  SList_Node link;
  SList objects;
  int32_t count;
  Vector *vertices;
  int32_t vertexCount;
};

struct Collada_Root {
  SList_Node link;
  Kelda_Context *context;
  const Url *url;
  int32_t ownsObjects;
  SList geometryLibraries, visualSceneLibraries, effectLibraries, materialLibraries, imageLibraries,
      nodeLibraries;
  SList loadedImages;
  SList nodeRegistry;
  SList objectGroups;
  Collada_SceneRecord *scene;
  // What the document has used of its budgets.
  int64_t vertexCopies;
  int64_t triangles;
  int32_t imagesOpened;
};

/* ---- the root -------------------------------------------------------------------------- */

int Collada_Root_create(Kelda_Context *context, const Url *url, Collada_Root **out, const char **attributes);
int Collada_Root_attach(Collada_Parser *parser, const char *name, Collada_Root *root);
void Collada_Root_destroy(Collada_Root *root);
void Collada_Root_ownsScene(Collada_Root *root, int flag);
Collada_Node *Collada_Root_findNodeInstance(Collada_Root *root, const char *reference);
// Registers node under a copy of id for Collada_Root_findNodeInstance;
// nothing for a null id or when memory runs out.
void Collada_Root_addNodeInstance(Collada_Root *root, Collada_Node *node, const char *id);

/* ---- records from their attributes --------------------------------------------------------- */

// Each clears *out, makes the record from the element's attributes and
// returns 1 with it, or 0 (nothing made) when memory runs out or an
// attribute it needs is missing: an input needs "semantic" (one of
// POSITION, VERTEX, NORMAL, TEXCOORD) and "source"; an accessor "count" and
// "source"; a source and a vertices record "id"; triangles "count"; a
// material and an image "id".
int Collada_Input_create(Collada_Input **out, const char **attributes);
int Collada_Accessor_create(Collada_Accessor **out, const char **attributes);
int Collada_Source_create(Collada_Source **out, const char **attributes);
int Collada_Triangles_create(Collada_Triangles **out, const char **attributes);
int Collada_Vertices_create(Collada_Vertices **out, const char **attributes);
int Collada_Node_create(Collada_Node **out, const char **attributes);
int Collada_Geometry_create(Collada_Geometry **out, const char **attributes);
int Collada_VisualScene_create(Collada_VisualScene **out, const char **attributes);
int Collada_Effect_create(Collada_Effect **out, const char **attributes);
int Collada_Material_create(Collada_Material **out, const char **attributes);
int Collada_Image_create(Collada_Image **out, const char **attributes);

/* ---- helpers shared with the scene builder ---------------------------------------------- */

// The reference without one leading "#".
const char *Collada_skipHash(const char *reference);
// 1 when the record's id equals the reference after one leading "#".
int Collada_idMatches(const char *id, const char *reference);
// Appends a record at the end of a list (document order).
void Collada_append(SList *list, SList_Node *node);
// The first and next records of a list, or null.
SList_Node *Collada_first(const SList *list);
SList_Node *Collada_next(const SList *list, const SList_Node *node);

#define COLLADA_FOREACH(type, var, list)                                                          \
  for (type *var = (type *)Collada_first(list); var != nullptr;                                   \
       var = (type *)Collada_next(list, &var->link))

/* ---- accessors the scene builder reads -------------------------------------------------- */

const char *Collada_Node_name(const Collada_Node *node);
const char *Collada_Vertices_id(const Collada_Vertices *vertices);
int Collada_Input_isType(const Collada_Input *input, int semantic);
const char *Collada_Input_source(const Collada_Input *input);
int32_t Collada_Input_offset(const Collada_Input *input);
int32_t Collada_Triangles_getCount(const Collada_Triangles *triangles);
const char *Collada_Triangles_material(const Collada_Triangles *triangles);
const char *Collada_Material_effect(const Collada_Material *material);
int Collada_Material_resolved(const Collada_Material *material);
void Collada_Material_setResolved(Collada_Material *material);
Image_Handle *Collada_Material_image(const Collada_Material *material);
void Collada_Material_setImage(Collada_Material *material, Image_Handle *image);
const uint8_t *Collada_Material_diffuse(const Collada_Material *material);
void Collada_Material_setDiffuse(Collada_Material *material, const uint8_t *colour);
const uint8_t *Collada_Effect_diffuse(const Collada_Effect *effect);
const char *Collada_Effect_imageId(const Collada_Effect *effect);
const char *Collada_Image_file(const Collada_Image *image);
const float *Collada_Source_array(const Collada_Source *source);
int32_t Collada_Accessor_getCount(const Collada_Accessor *accessor);

int Collada_Geometry_isUrl(const Collada_Geometry *geometry, const char *reference);
int Collada_VisualScene_isUrl(const Collada_VisualScene *scene, const char *reference);
int Collada_Material_isUrl(const Collada_Material *material, const char *reference);
int Collada_Effect_isUrl(const Collada_Effect *effect, const char *reference);
int Collada_Image_isUrl(const Collada_Image *image, const char *reference);
int Collada_Source_is(const Collada_Source *source, const char *reference);
Collada_Material *Collada_Materials_find(Collada_Library *library, const char *reference);
Collada_Effect *Collada_Effects_find(Collada_Library *library, const char *reference);
Collada_Image *Collada_Images_find(Collada_Library *library, const char *reference);

/* ---- scene building (collada_scene.cpp) --------------------------------------------------- */

// 1 with a new scene holding one node per object, or 0.
int Collada_Root_makeScene3D(Collada_Root *root, Scene3D **result);
void Collada_ObjectGroup_destroy(Collada_ObjectGroup *group, int objects);

/* ---- readers and builders of the scene (collada_scene.cpp) ------------------------------- */

struct FXCore3D_FaceList;

int32_t Collada_Source_getCount(const Collada_Source *source, int32_t offset);
int32_t Collada_Input_getCount(const Collada_Input *input, int semantic, const Collada_Source *source);
int32_t Collada_Vertices_getCount(const Collada_Vertices *vertices, const Collada_Source *source);
// The readers write at most capacity entries and return how many.
int32_t Collada_Vertices_get(const Collada_Vertices *vertices, const SList *sources, Vector *out, int32_t capacity);
int32_t Collada_Source_getVertices(const Collada_Source *source, Vector *out, int32_t capacity);
int32_t Collada_Accessor_getVertices(const Collada_Accessor *accessor, const Collada_Source *source, Vector *out,
                                     int32_t capacity);
int32_t Collada_Source_getUvs(const Collada_Source *source, int32_t (*out)[2], int32_t capacity);
int32_t Collada_Accessor_getUvs(const Collada_Accessor *accessor, const Collada_Source *source, int32_t (*out)[2],
                                int32_t capacity);
int Collada_Triangles_usesVertices(const Collada_Triangles *triangles, const char *verticesId);
// The vertices' positions (Collada_Vertices_get) when the set's "VERTEX"
// input refers to them ("#" and their id; any "#" reference when they have
// no id), else 0.
int32_t Collada_Triangles_getVertices(const Collada_Triangles *triangles, const Collada_Vertices *vertices,
                                      const SList *sources, Vector *out, int32_t capacity);
int32_t Collada_Triangles_getTris(const Collada_Triangles *triangles, const SList *sources,
                                  const Collada_Material *material, FXCore3D_FaceList *list, int32_t vertexCount);
Collada_Material *Collada_Root_resolveMaterial(Collada_Root *root, const char *symbol, const SList *bindings);
int Collada_Mesh_makeObject(Collada_Root *root, const Collada_Mesh *mesh, Collada_ObjectGroup **group,
                            const SList *bindings);
int Collada_Root_makeObject(Collada_Root *root, Collada_ObjectGroup **group, const SList *bindings,
                            const char *reference, const char *instanceName);
int Collada_Root_addObject(Collada_Root *root, Collada_ObjectGroup *group, Scene3D *scene, const Matrix *matrix);
int Collada_Node_addObjects(Collada_Node *node, Scene3D *scene, const Matrix *parentMatrix);
int Collada_VisualScene_addModels(Collada_Root *root, Collada_VisualScene *visualScene, Scene3D *scene);
int Collada_Root_addVisualScene(Collada_Root *root, const char *reference, Scene3D *scene);
int Collada_Scene_populateScene3D(Collada_Root *root, Collada_SceneRecord *record, Scene3D *scene);
