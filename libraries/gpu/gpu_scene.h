// The scene graph: a tree of 3D nodes, each with a local and a world
// transform, an optional FX mesh object and an opacity, drawn through a
// camera and a light.
//
// Drawing brings stale world matrices up to date, collects the visible
// nodes into a draw list, sorts it back to front by distance from the eye
// and hands each object to the FX core; the same list serves screen hit
// tests. A dirty node's descendants are dirty too, so a clean node's world
// matrix is current with respect to its parent. Scenes are used by one
// thread at a time.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"

struct BoundingBox;
struct FXBuffer;
struct FXCore;
struct FXCore3D_Light;
struct FXCore3D_Object;

enum {
  Scene3D_Hidden = 1,
  Scene3D_OwnBlend = 2, // draw with the node's own blend factors
  Scene3D_Dirty = 4     // the world matrix is stale
};

struct Scene3D_Node {
  Matrix local; // relative to the parent
  Matrix world; // local, then every ancestor
  BoundingBox3D bounds; // object space
  int64_t depth; // squared distance of the farthest world corner from the eye
  FXCore3D_Object *object; // not owned, except by the destroy operations that say so
  char *name;
  uint32_t nameHash; // FNV-1 of the name; 0 without one
  Scene3D_Node *parent;
  Scene3D_Node *firstChild;
  Scene3D_Node *nextSibling;
  int32_t blendSource, blendDestination;
  uint32_t flags;
  uint8_t alpha;          // the node's own opacity
  uint8_t effectiveAlpha; // multiplied down the tree
};

struct Scene3D {
  Scene3D_Node *root; // never drawn itself
  Scene3D_Node **drawList;
  Camera *camera;               // not owned
  const FXCore3D_Light *light;  // not owned; may be null
  int32_t count;
  int32_t capacity;
  int32_t reserved;
};

// A scene over root, or over a new node named "root" (owned) when root is
// null; null when memory runs out.
Scene3D *Scene3D_createScene(Scene3D_Node *root, Camera *camera, const FXCore3D_Light *light);
// Frees the tree below and including the root (nodes and names, not their
// objects, the camera or the light), the list and the record; clears *scene.
void Scene3D_destroyScene(Scene3D **scene);

// A dirty node with identity matrices and full opacity, appended as the
// last child of parent (or left detached); its bounds are the object's.
// A name that cannot be copied leaves the node nameless. Null when out of
// memory.
Scene3D_Node *Scene3D_createNode(Scene3D_Node *parent, FXCore3D_Object *object, const char *name);
// Unlinks and frees one node; its children become parentless but stay
// linked to one another.
void Scene3D_destroyNode(Scene3D_Node *node);
void Scene3D_destroyNodeAndChildren(Scene3D_Node *node);
// The same, destroying every node's object too.
void Scene3D_destroyNodeAndChildrenAndObjects(Scene3D_Node *node);
// Moves child to the end of parent's child list; the dirty flag is left to
// the caller.
void Scene3D_appendChildNode(Scene3D_Node *parent, Scene3D_Node *child);
Scene3D_Node *Scene3D_removeNodeFromHierarchy(Scene3D_Node *node);
void Scene3D_removeNodeFromChildren(Scene3D_Node *node);
// Marks the node and its subtree dirty; returns node.
Scene3D_Node *Scene3D_markNodeDirty(Scene3D_Node *node);
void Scene3D_setLocalMatrix(Scene3D_Node *node, const Matrix *matrix);
// Sets the world matrix and derives the local one from the parent's world
// matrix (kept when that cannot be inverted); descendants are not marked.
void Scene3D_setWorldMatrix(Scene3D_Node *node, const Matrix *matrix);
void Scene3D_updateParentWorldMatrices(Scene3D_Node *node);
// Brings every dirty world matrix of the subtree up to date, treating the
// node itself as a root.
void Scene3D_updateWorldMatrices(Scene3D_Node *node);

// Draws the scene back to front into buffer; nothing without a camera.
void Scene3D_drawScene(FXCore *context, FXBuffer *buffer, Scene3D *scene, const BoundingBox *clip);
void Scene3D_drawNode(FXCore *context, FXBuffer *buffer, Scene3D_Node *node, const Camera *camera,
                      const FXCore3D_Light *light, const BoundingBox *clip);
// The nearest node whose bounds the line of sight through pixel (x, y)
// meets, or null; hitPoint (optional) receives the point in that node's
// object space.
Scene3D_Node *Scene3D_screenHitTest(FXCore *context, Scene3D *scene, int32_t x, int32_t y, Vector *hitPoint);

// Folds the bytes of a zero-terminated string into hash (FNV-1: multiply,
// then xor); start from 0x811C9DC5.
uint32_t fnvHashString(const char *string, uint32_t hash);
