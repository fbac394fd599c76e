// The scene graph.
#include "libraries/gpu/gpu_scene.h"

#include <string.h>

#include "libraries/gpu/gpu.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

const int32_t One = 0x10000;
const uint32_t FnvStart = 0x811C9DC5u;
const uint32_t FXCoreOwnBlend = 0x20;
const uint32_t FXCoreDepthTest = 8;
const uint32_t TexturedStyleBit = 0x20;


// Walks the parent's links by address, so a first child needs no special case. The node keeps its
// own children, and a node without a parent only has its links cleared.
void unlinkFromParent(Scene3D_Node *node) {
  Scene3D_Node *parent = node->parent;
  if (parent) {
    Scene3D_Node **link = &parent->firstChild;
    while (*link && *link != node) link = &(*link)->nextSibling;
    if (*link) *link = node->nextSibling;
  }
  node->parent = nullptr;
  node->nextSibling = nullptr;
}

// Frees children before the node, recursing once per level. The caller must unlink the node first,
// or its parent would keep a pointer to freed memory. Attached objects are destroyed only when
// objects is set.
void freeSubtree(Scene3D_Node *node, int objects) {
  Scene3D_Node *child = node->firstChild;
  while (child) {
    // Read before the recursive call, which frees child together with its sibling link.
    Scene3D_Node *next = child->nextSibling;
    freeSubtree(child, objects);
    child = next;
  }
  if (objects && node->object) FXCore3D_destroyObj(node->object);
  Pal_Mem_free(node->name);
  Pal_Mem_free(node);
}

// The next node of a pre-order walk of start's descendants, or null.
// descend = 0 skips node's children.
Scene3D_Node *nextInWalk(Scene3D_Node *node, const Scene3D_Node *start, int descend) {
  if (descend && node->firstChild) return node->firstChild;
  // Climbs until an ancestor has a next sibling. Testing for start before looking at siblings
  // keeps the walk inside start's subtree: once the climb reaches start, the walk ends.
  while (node != start) {
    if (node->nextSibling) return node->nextSibling;
    node = node->parent;
  }
  return nullptr;
}

// Exact a * b / 255 rounded down, done as a multiplication and a shift. 255 leaves the other alpha
// unchanged, and 128 with 128 gives 16384 / 255 = 64.
uint8_t mulAlpha(uint8_t a, uint8_t b) {
  return (uint8_t)(((uint64_t)((uint32_t)a * b) * 0x80808081u) >> 39);
}

// The squared distance from the eye to the farthest corner of the node's box. The square orders
// nodes just as the distance would, without a root. The node's world matrix must be current.
int64_t farthestCorner(const Scene3D_Node *node, const Camera *camera) {
  Vector corners[8];
  BoundingBox3D_toPoints(corners, &node->bounds);
  int64_t best = 0;
  for (int i = 0; i < 8; i++) {
    Vector w, d;
    Matrix_multiplyVector(&corners[i], &node->world, &w);
    d = {w.x - camera->eye.x, w.y - camera->eye.y, w.z - camera->eye.z, 0};
    int64_t len = 0;
    Vector_lengthSq(&d, &len);
    if (len > best) best = len;
  }
  return best;
}

// Appends node to the draw list; 0 when the list could not grow (it is
// then emptied).
int appendToList(Scene3D *scene, Scene3D_Node *node) {
  int index = scene->count++;
  // Grows as soon as the count reaches the capacity, so the 256th node already doubles a list of
  // 256 to 512.
  if (scene->count >= scene->capacity) {
    int32_t capacity = scene->capacity * 2;
    Scene3D_Node **grown = capacity > scene->capacity
                               ? (Scene3D_Node **)Pal_Mem_realloc(scene->drawList, sizeof *grown * (size_t)capacity)
                               : nullptr;
    // The old list and its capacity stay with the scene, so a later frame can try again.
    if (grown == nullptr) {
      scene->count = 0;
      return 0;
    }
    scene->drawList = grown;
    scene->capacity = capacity;
  }
  scene->drawList[index] = node;
  return 1;
}

// Refreshes world matrices, alphas and depths and collects the visible nodes, all in one pre-order
// walk. Parents come before their children, so the parent's world matrix and effective alpha are
// final when a child reads them. The root passes on its matrix and alpha but is not listed itself,
// so an object on it is not drawn by the scene.
void preDrawUpdate(Scene3D *scene) {
  Scene3D_Node *root = scene->root;
  scene->count = 0;
  if (root == nullptr) return;
  if (root->flags & Scene3D_Dirty) {
    root->world = root->local;
    root->flags &= ~(uint32_t)Scene3D_Dirty;
  }
  root->effectiveAlpha = root->alpha;
  Scene3D_Node *node = root->firstChild;
  while (node) {
    if (node->flags & Scene3D_Dirty) {
      Matrix_multiplyMatrix(&node->local, &node->parent->world, &node->world);
      node->flags &= ~(uint32_t)Scene3D_Dirty;
    }
    node->effectiveAlpha = mulAlpha(node->parent->effectiveAlpha, node->alpha);
    node->depth = scene->camera ? farthestCorner(node, scene->camera) : 0;
    // A hidden or fully transparent node takes its whole subtree out of the list. The skipped
    // descendants keep their dirty flags, so their matrices are computed once they can be reached
    // again.
    int visible = !(node->flags & Scene3D_Hidden) && node->effectiveAlpha != 0;
    if (visible && !appendToList(scene, node)) return;
    node = nextInWalk(node, root, visible);
  }
}

// Sorts the farthest node first, so nearer ones are drawn over it. The depths are compared, not
// subtracted, because a 64-bit difference need not fit the int result.
int compareDepth(const void *a, const void *b) {
  int64_t da = (*(Scene3D_Node *const *)a)->depth, db = (*(Scene3D_Node *const *)b)->depth;
  return da > db ? -1 : da < db ? 1 : 0;
}

} // namespace

// Multiplies before the exclusive or (FNV-1 order). Passing an earlier result as hash continues
// it: hashing "ab" equals hashing "a" and then "b" from that result. Bytes are read unsigned, so
// those above 127 hash alike whatever the sign of char.
uint32_t fnvHashString(const char *string, uint32_t hash) {
  for (const unsigned char *p = (const unsigned char *)string; *p; p++) hash = (hash * 16777619u) ^ *p;
  return hash;
}

// The scene takes over root, which Scene3D_destroyScene frees, but only borrows camera and light,
// which must outlive its use. On failure a root given by the caller remains the caller's; one made
// here is destroyed.
Scene3D *Scene3D_createScene(Scene3D_Node *root, Camera *camera, const FXCore3D_Light *light) {
  Scene3D *scene = (Scene3D *)Pal_Mem_calloc(1, sizeof *scene);
  if (scene == nullptr) return nullptr;
  int madeRoot = root == nullptr;
  if (madeRoot) {
    root = Scene3D_createNode(nullptr, nullptr, "root");
    if (root == nullptr) {
      Pal_Mem_free(scene);
      return nullptr;
    }
  }
  scene->drawList = (Scene3D_Node **)Pal_Mem_malloc(sizeof *scene->drawList * 256);
  if (scene->drawList == nullptr) {
    if (madeRoot) Scene3D_destroyNode(root);
    Pal_Mem_free(scene);
    return nullptr;
  }
  scene->root = root;
  scene->camera = camera;
  scene->light = light;
  scene->capacity = 256;
  return scene;
}

// Frees the whole node tree but not the objects attached to it. Node pointers held elsewhere are
// invalid afterwards.
void Scene3D_destroyScene(Scene3D **scene) {
  if (scene == nullptr || *scene == nullptr) return;
  Scene3D *s = *scene;
  if (s->root) {
    unlinkFromParent(s->root);
    freeSubtree(s->root, 0);
  }
  Pal_Mem_free(s->drawList);
  Pal_Mem_free(s);
  *scene = nullptr;
}

Scene3D_Node *Scene3D_createNode(Scene3D_Node *parent, FXCore3D_Object *object, const char *name) {
  Scene3D_Node *node = (Scene3D_Node *)Pal_Mem_calloc(1, sizeof *node);
  if (node == nullptr) return nullptr;
  Matrix_setIdentityMatrix(&node->local);
  Matrix_setIdentityMatrix(&node->world);
  // The bounds are copied here, so a later change to the object's bounds does not reach the node
  // by itself.
  node->bounds = object ? object->bounds : *BoundingBox3D_getZero();
  node->object = object;
  // Starting dirty makes the first update derive the world matrix from the parent.
  node->flags = Scene3D_Dirty;
  node->alpha = 255;
  node->effectiveAlpha = 255;
  node->name = Ustring_strdup(name);
  // Without a name copy the hash is 0 and the node is still returned.
  node->nameHash = node->name ? fnvHashString(node->name, FnvStart) : 0;
  if (parent) Scene3D_appendChildNode(parent, node);
  return node;
}

// Frees this node alone. Its children live on without a parent, and its object is left to whoever
// owns it.
void Scene3D_destroyNode(Scene3D_Node *node) {
  if (node == nullptr) return;
  unlinkFromParent(node);
  for (Scene3D_Node *c = node->firstChild; c; c = c->nextSibling) c->parent = nullptr;
  Pal_Mem_free(node->name);
  Pal_Mem_free(node);
}

void Scene3D_destroyNodeAndChildren(Scene3D_Node *node) {
  if (node == nullptr) return;
  unlinkFromParent(node);
  freeSubtree(node, 0);
}

void Scene3D_destroyNodeAndChildrenAndObjects(Scene3D_Node *node) {
  if (node == nullptr) return;
  unlinkFromParent(node);
  freeSubtree(node, 1);
}

// Adds at the end of the chain, so children keep the order in which they were appended. A child
// with another parent is moved. The parent must not lie below the child, or the links would form a
// loop.
void Scene3D_appendChildNode(Scene3D_Node *parent, Scene3D_Node *child) {
  if (parent == nullptr || child == nullptr) return;
  if (child->parent) unlinkFromParent(child);
  child->nextSibling = nullptr;
  child->parent = parent;
  Scene3D_Node **link = &parent->firstChild;
  while (*link) link = &(*link)->nextSibling;
  *link = child;
}

Scene3D_Node *Scene3D_removeNodeFromHierarchy(Scene3D_Node *node) {
  if (node == nullptr) return nullptr;
  unlinkFromParent(node);
  return node;
}

// Detaches all children without freeing them; the node itself stays under its own parent.
void Scene3D_removeNodeFromChildren(Scene3D_Node *node) {
  if (node == nullptr) return;
  for (Scene3D_Node *c = node->firstChild; c; c = c->nextSibling) c->parent = nullptr;
  node->firstChild = nullptr;
}

Scene3D_Node *Scene3D_markNodeDirty(Scene3D_Node *node) {
  if (node == nullptr || (node->flags & Scene3D_Dirty)) return node;
  node->flags |= Scene3D_Dirty;
  // A subtree whose root is already dirty is dirty throughout; every other
  // node, siblings included, is visited.
  Scene3D_Node *n = node->firstChild;
  while (n) {
    // Read before the flag is set, because it decides whether the walk goes down into n's
    // children.
    int wasDirty = (n->flags & Scene3D_Dirty) != 0;
    n->flags |= Scene3D_Dirty;
    n = nextInWalk(n, node, !wasDirty);
  }
  return node;
}

// Only the local matrix changes now; the world matrix follows at the next update, for this node
// and its descendants.
void Scene3D_setLocalMatrix(Scene3D_Node *node, const Matrix *matrix) {
  if (node == nullptr || matrix == nullptr) return;
  node->local = *matrix;
  Scene3D_markNodeDirty(node);
}

// Brings one node up to date by first recursing up to the nearest clean ancestor or the top.
// Siblings along the way are not touched and stay dirty.
void Scene3D_updateParentWorldMatrices(Scene3D_Node *node) {
  if (node == nullptr || !(node->flags & Scene3D_Dirty)) return;
  if (node->parent) {
    Scene3D_updateParentWorldMatrices(node->parent);
    Matrix_multiplyMatrix(&node->local, &node->parent->world, &node->world);
  } else {
    node->world = node->local;
  }
  node->flags &= ~(uint32_t)Scene3D_Dirty;
}

void Scene3D_setWorldMatrix(Scene3D_Node *node, const Matrix *matrix) {
  if (node == nullptr || matrix == nullptr) return;
  node->world = *matrix;
  // Since world = local * parent world, local = world * inverse(parent world), which needs the
  // parent's world matrix to be current first. Under a parent moved by x = 3, a wanted world x of
  // 10 gives a local x of 7.
  if (node->parent) {
    Scene3D_updateParentWorldMatrices(node->parent);
    Matrix inverse;
    if (Matrix_invertMatrix(&node->parent->world, &inverse))
      Matrix_multiplyMatrix(matrix, &inverse, &node->local);
  } else {
    node->local = *matrix;
  }
  node->flags &= ~(uint32_t)Scene3D_Dirty;
}

// Expects the top of a tree, since a dirty start node takes its local matrix as its world matrix.
// Unlike the draw pass, it also visits what lies below hidden nodes.
void Scene3D_updateWorldMatrices(Scene3D_Node *node) {
  if (node == nullptr) return;
  if (node->flags & Scene3D_Dirty) {
    node->world = node->local;
    node->flags &= ~(uint32_t)Scene3D_Dirty;
  }
  for (Scene3D_Node *n = node->firstChild; n; n = nextInWalk(n, node, 1)) {
    if (n->flags & Scene3D_Dirty) {
      Matrix_multiplyMatrix(&n->local, &n->parent->world, &n->world);
      n->flags &= ~(uint32_t)Scene3D_Dirty;
    }
  }
}

void Scene3D_drawNode(FXCore *context, FXBuffer *buffer, Scene3D_Node *node, const Camera *camera,
                      const FXCore3D_Light *light, const BoundingBox *clip) {
  if (!context || !buffer || !node || !camera || !clip || !node->object) return;
  FXCore3D_Object *object = node->object;
  // Set just before each draw, so one object can be shared by several nodes. A hidden node still
  // hands its matrix to the object.
  object->transform = node->world;
  if (node->flags & Scene3D_Hidden) return;
  if (node->flags & Scene3D_OwnBlend) {
    context->flags |= FXCoreOwnBlend;
    context->srcBlend = node->blendSource;
    context->dstBlend = node->blendDestination;
  } else if (buffer->alphaBuffer) {
    context->flags |= FXCoreOwnBlend;
    context->srcBlend = 5;
    context->dstBlend = 6;
  }
  // Must run before the new alpha is stored, as it compares against the alpha of the last draw.
  // The first face list decides for the whole object: style 0x2 marks it stale, 0x22 does not
  // because the textured bit is set.
  if (object->colour[3] != node->effectiveAlpha && object->faceListCount > 0 && object->faceLists[0]) {
    int32_t style = object->faceLists[0]->renderStyle;
    if (!(style & TexturedStyleBit) && (style & 0x6)) object->flags |= FXCORE3D_GPU_STALE;
  }
  object->colour[3] = node->effectiveAlpha;
  FXCore3D_drawObj(context, buffer, object, camera, light, clip);
  // Cleared after each object, so a node's blend factors do not carry over to the next one. A flag
  // set by the caller is cleared as well.
  context->flags &= ~FXCoreOwnBlend;
}

void Scene3D_drawScene(FXCore *context, FXBuffer *buffer, Scene3D *scene, const BoundingBox *clip) {
  if (!context || !buffer || !scene || !clip || !scene->camera) return;
  // Must come before the sort, which uses the depths it computes. If the list could not grow, the
  // count is 0 and nothing is drawn.
  preDrawUpdate(scene);
  if (scene->count > 1) Pal_qsort(scene->drawList, (size_t)scene->count, sizeof *scene->drawList, compareDepth);
  int depth = Gpu_isEnabled() && (context->flags & FXCoreDepthTest);
  if (depth) {
    Gpu_setDepthTest((AlienDepthMode)3);
    // 1.0 is the depth of the far plane, so anything nearer passes in front of the cleared buffer.
    Gpu_clearDepthBuffer(One);
  }
  for (int i = 0; i < scene->count; i++)
    Scene3D_drawNode(context, buffer, scene->drawList[i], scene->camera, scene->light, clip);
  if (depth) Gpu_setDepthTest((AlienDepthMode)0);
}

// Casts a ray from the eye through the pixel and tests it against each listed node's box in that
// node's own space, so boxes stay axis-aligned. Only boxes are tested, not faces.
Scene3D_Node *Scene3D_screenHitTest(FXCore *context, Scene3D *scene, int32_t x, int32_t y, Vector *hitPoint) {
  (void)context;
  if (scene == nullptr || scene->camera == nullptr) return nullptr;
  Camera *camera = scene->camera;
  int32_t reach = camera->farZ - camera->nearZ;
  // Starts as the eye because Camera_deproject leaves its output untouched when the projection
  // cannot be inverted; the direction is then zero.
  Vector P = camera->eye;
  Camera_deproject(camera, x, y, &P);
  // Refreshes the world matrices and the list without sorting, so nodes are tested in tree order.
  preDrawUpdate(scene);
  int32_t best = 0x7FFFFFFF;
  Scene3D_Node *result = nullptr;
  // The eye is mapped as a point: w must be 1.0 for the translation row of the inverse to apply.
  camera->eye.w = One;
  for (int i = 0; i < scene->count; i++) {
    Scene3D_Node *node = scene->drawList[i];
    if (!node->object || (node->flags & Scene3D_Hidden)) continue;
    Matrix inverse;
    // A singular world matrix, such as one with a zero scale, has no inverse, so the node cannot
    // be hit.
    if (!Matrix_invertMatrix(&node->world, &inverse)) continue;
    Vector origin, target, direction = {0, 0, 0, 0};
    Matrix_multiplyVector(&camera->eye, &inverse, &origin);
    Matrix_multiplyVector(&P, &inverse, &target);
    Vector_subtractVector(&origin, &target, &direction); // target - origin
    direction.w = 0;
    Vector_normalize(&direction);
    int32_t t = 0;
    // Equal distances keep the earlier node in tree order. The entry parameter is negative when
    // the eye is inside a box, so such a box beats those in front of the eye.
    if (!BoundingBox3D_rayIntersect(&origin, &direction, reach, &node->bounds, &t) || t >= best) continue;
    result = node;
    best = t;
    // Overwritten at each closer hit and untouched on a miss. The point is in the hit node's local
    // space: an origin z of -5, direction z of 1 and t of 4 give z = -1.
    if (hitPoint) {
      Vector step;
      Vector_scale(&direction, t, &step);
      hitPoint->x = origin.x + step.x;
      hitPoint->y = origin.y + step.y;
      hitPoint->z = origin.z + step.z;
      hitPoint->w = One;
    }
  }
  return result;
}
