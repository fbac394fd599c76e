// Cameras, 3D boxes and the scene graph.
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

const int32_t One = 0x10000;

// Takes whole scene units. Setting w to One makes the result a point that translations move; the
// ray directions further down use a w of 0.
Vector vec(int32_t x, int32_t y, int32_t z) { return {x * One, y * One, z * One, One}; }

// Takes raw 16.16 numbers, unlike vec: box(-1, ...) starts 1/65536 below zero, not one unit below.
BoundingBox3D box(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
  return {{x0, y0, z0, One}, {x1, y1, z1, One}};
}

// Owns a camera for the length of a scope. Do not copy a holder, since both copies would destroy
// the same camera. ASSERT_EQ cannot be used in a constructor, so a failed creation is reported but
// does not stop the test.
struct CameraHolder {
  Camera *camera = nullptr;
  CameraHolder(Vector eye, int w, int h) { EXPECT_EQ(Camera_create(&camera, &eye, w, h), 0); }
  ~CameraHolder() { Camera_destroy(camera); }
};

TEST(Camera, ProjectsAndDeprojects) {
  CameraHolder c(vec(0, 0, -10), 200, 100);
  Vector origin = vec(0, 0, 0);
  int32_t x = -1, y = -1;
  Camera_project(c.camera, &origin, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  // Up in the scene is up on the screen.
  Vector up = vec(0, 1, 0);
  Camera_project(c.camera, &up, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_LT(y, 50);

  Vector behind = vec(0, 0, -20);
  // A point behind the camera comes out as (0, 0), which is also a real pixel;
  // Camera_isPointInFront is what tells the two apart.
  Camera_project(c.camera, &behind, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(Camera_isPointInFront(c.camera, &origin), 1);
  EXPECT_EQ(Camera_isPointInFront(c.camera, &behind), 0);

  // A pixel deprojects onto its line of sight: projecting the point found
  // gives the pixel back, for pixels all over the viewport.
  const int32_t pixels[][2] = {{100, 50}, {10, 10}, {190, 90}, {30, 80}, {150, 20}};
  for (auto &p : pixels) {
    Vector scene = {};
    Camera_deproject(c.camera, p[0], p[1], &scene);
    EXPECT_EQ(scene.w, One);
    Camera_project(c.camera, &scene, &x, &y);
    EXPECT_NEAR(x, p[0], 1) << p[0] << "," << p[1];
    EXPECT_NEAR(y, p[1], 1) << p[0] << "," << p[1];
  }
}

TEST(Camera, RefusesWhatItCannotUse) {
  // Starts as a non-null junk pointer that is never followed, so the null found later proves that
  // a refused creation clears the output.
  Camera *out = (Camera *)&out;
  Vector eye = vec(0, 0, -10);
  // The result codes differ: 16 for a missing output pointer, 8 for an eye or size that cannot be
  // used, and 0 for success.
  EXPECT_EQ(Camera_create(nullptr, &eye, 1, 1), 16);
  EXPECT_EQ(Camera_create(&out, nullptr, 1, 1), 8);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Camera_create(&out, &eye, 0, 1), 8);

  CameraHolder c(eye, 200, 100);
  Camera before = *c.camera;
  // Each row spoils one thing: a first value of 180, a second of 0, or a third and fourth that are
  // equal. The camera is compared as a whole, so even a half-finished update would show.
  const int32_t bad[][4] = {{180, One, One, 100 * One}, {45, 0, One, 100 * One}, {45, One, 5 * One, 5 * One}};
  for (auto &b : bad) {
    Camera_setProjectionMatrix(c.camera, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(memcmp(&before, c.camera, sizeof before), 0) << b[0];
  }
  Camera_setViewportMatrix(c.camera, 0, 0, 0, One);
  EXPECT_EQ(memcmp(&before, c.camera, sizeof before), 0);
}

TEST(BoundingBox3D, Cases) {
  BoundingBox3D b = box(0, 0, 0, 10 * One, 10 * One, 10 * One);
  Vector onMin = {0, 5 * One, 5 * One, One}, onMax = {10 * One, 5 * One, 5 * One, One};
  // Boxes are half open: the minimum face belongs to the box and the maximum face does not.
  EXPECT_EQ(BoundingBox3D_isPointInside(&b, &onMin), 1);
  EXPECT_EQ(BoundingBox3D_isPointInside(&b, &onMax), 0);

  Vector beyond = {20 * One, -3 * One, 5 * One, One};
  BoundingBox3D_clipPointToBox(&b, &beyond);
  // The largest coordinate still inside is one raw unit below the maximum, so a clipped point
  // passes BoundingBox3D_isPointInside.
  EXPECT_EQ(beyond.x, 10 * One - 1);
  EXPECT_EQ(beyond.y, 0);
  EXPECT_EQ(beyond.z, 5 * One);

  BoundingBox3D raw = box(-1, -1, -1, 1, 1, 1);
  // Half of one raw unit would truncate to 0 and collapse the box to nothing; the corners have to
  // stay one unit from zero.
  BoundingBox3D_scale(&raw, One / 2);
  EXPECT_EQ(raw.min.x, -1);
  EXPECT_EQ(raw.max.x, 1);

  BoundingBox3D unit = box(-One, -One, -One, One, One, One);
  Vector origin = vec(0, 0, -10), alongZ = {0, 0, One, 0}, alongX = {One, 0, 0, 0};
  int32_t t = 0;
  // The ray starts at z = -10 and meets the near face at z = -1, hence a distance of 9. The same
  // hit is refused below when the reach is only 5.
  EXPECT_EQ(BoundingBox3D_rayIntersect(&origin, &alongZ, 1000 * One, &unit, &t), 1);
  EXPECT_EQ(t, 9 * One);
  EXPECT_EQ(BoundingBox3D_rayIntersect(&origin, &alongX, 1000 * One, &unit, &t), 0);
  EXPECT_EQ(BoundingBox3D_rayIntersect(&origin, &alongZ, 5 * One, &unit, &t), 0); // out of reach

  BoundingBox3D joined = unit;
  // The largest box acts as "everywhere": joining with it gives the largest box, and intersecting
  // with it changes nothing.
  BoundingBox3D_join(&joined, BoundingBox3D_getMax());
  EXPECT_EQ(BoundingBox3D_isMax(&joined), 1);
  BoundingBox3D cut = unit;
  BoundingBox3D_intersect(&cut, BoundingBox3D_getMax());
  EXPECT_EQ(BoundingBox3D_eq(&cut, &unit), 1);

  BoundingBox3D touching = box(One, -One, -One, 2 * One, One, One);
  // Sharing only the face x = 1 counts as outside, in keeping with the half-open rule.
  EXPECT_EQ(BoundingBox3D_isOutside(&unit, &touching), 1);
  BoundingBox3D overlapping = box(0, 0, 0, 2 * One, One, One);
  EXPECT_EQ(BoundingBox3D_isOutside(&unit, &overlapping), 0);

  // The corners of a box, turned a quarter about z, still bound it.
  Matrix turn;
  Matrix_setZRotationMatrix(&turn, 90 * One);
  BoundingBox3D wide = box(0, 0, 0, 4 * One, One, One), turned;
  // The turn takes x to -y, so the box moves to y from -4 to 0. The sizes are compared rather than
  // the corners: 4 by 1 becomes 1 by 4.
  BoundingBox3D_transform2(&wide, &turn, &turned);
  EXPECT_NEAR(turned.max.x - turned.min.x, One, 2);
  EXPECT_NEAR(turned.max.y - turned.min.y, 4 * One, 2);
}

/* ---- the scene graph ----------------------------------------------------------------- */

struct Tree {
  Scene3D *scene = Scene3D_createScene(nullptr, nullptr, nullptr);
  ~Tree() { Scene3D_destroyScene(&scene); }
  Scene3D_Node *root() { return scene->root; }
};

Matrix translation(int32_t x, int32_t y, int32_t z) {
  Matrix m;
  Vector p = vec(x, y, z);
  Matrix_setPositionMatrix(&m, &p);
  return m;
}

TEST(Scene3D, NamesHashWithFnv1) {
  EXPECT_EQ(fnvHashString("", 0x811C9DC5u), 0x811C9DC5u);
  // FNV-1 multiplies by the prime before it mixes in the byte. The 1a variant does it the other
  // way round and would give 0xE40C292C here.
  EXPECT_EQ(fnvHashString("a", 0x811C9DC5u), 0x050C5D7Eu);
  Tree t;
  ASSERT_NE(t.scene, nullptr);
  EXPECT_STREQ(t.root()->name, "root");
  Scene3D_Node *nameless = Scene3D_createNode(t.root(), nullptr, nullptr);
  // A node without a name hashes to 0, not to the FNV starting value.
  EXPECT_EQ(nameless->nameHash, 0u);
  EXPECT_EQ(Scene3D_createNode(t.root(), nullptr, "a")->nameHash, 0x050C5D7Eu);
}

TEST(Scene3D, MarkingDirtyReachesEverySiblingOfACleanSubtree) {
  Tree t;
  Scene3D_Node *a = Scene3D_createNode(t.root(), nullptr, "a");
  Scene3D_Node *b1 = Scene3D_createNode(a, nullptr, "b1");
  Scene3D_Node *b2 = Scene3D_createNode(a, nullptr, "b2");
  Scene3D_Node *c = Scene3D_createNode(b2, nullptr, "c");
  // New nodes start dirty; this pass over the whole tree cleans them, so that flags seen later
  // come from the marking under test.
  Scene3D_updateWorldMatrices(t.root());
  for (Scene3D_Node *n : {a, b1, b2, c}) EXPECT_FALSE(n->flags & Scene3D_Dirty);
  // The first child is already dirty: its siblings and their subtrees must
  // still be marked.
  b1->flags |= Scene3D_Dirty;
  Scene3D_markNodeDirty(a);
  for (Scene3D_Node *n : {a, b1, b2, c}) EXPECT_TRUE(n->flags & Scene3D_Dirty) << n->name;

  // World matrices follow local ones down the tree.
  Matrix ma = translation(1, 0, 0), mc = translation(0, 2, 0);
  Scene3D_setLocalMatrix(a, &ma);
  Scene3D_setLocalMatrix(c, &mc);
  // Updates the ancestors and c itself. With b2 still at the identity, c gets x = 1 from a and y =
  // 2 from its own matrix.
  Scene3D_updateParentWorldMatrices(c);
  EXPECT_EQ(c->world.m[12], One);
  EXPECT_EQ(c->world.m[13], 2 * One);
  EXPECT_FALSE(c->flags & Scene3D_Dirty);

  // A world matrix set under a singular parent keeps the old local matrix.
  Matrix zero = {};
  Scene3D_setLocalMatrix(b2, &zero);
  Scene3D_updateParentWorldMatrices(b2);
  Matrix oldLocal = c->local, w = translation(5, 5, 5);
  // Working out a local matrix takes the inverse of the parent's world matrix, and an all-zero one
  // has none. The world matrix is stored all the same, so the two no longer agree.
  Scene3D_setWorldMatrix(c, &w);
  EXPECT_EQ(memcmp(&c->local, &oldLocal, sizeof oldLocal), 0);
  EXPECT_EQ(c->world.m[12], 5 * One);
}

TEST(Scene3D, TreeEditing) {
  Tree t;
  Scene3D_Node *a = Scene3D_createNode(t.root(), nullptr, "a");
  Scene3D_Node *b = Scene3D_createNode(t.root(), nullptr, "b");
  Scene3D_Node *c = Scene3D_createNode(t.root(), nullptr, "c");
  // Appending a node that is already a child moves it instead of linking it twice: a, b, c becomes
  // b, c, a.
  Scene3D_appendChildNode(t.root(), a); // to the end
  EXPECT_EQ(t.root()->firstChild, b);
  EXPECT_EQ(b->nextSibling, c);
  EXPECT_EQ(c->nextSibling, a);
  EXPECT_EQ(a->nextSibling, nullptr);

  // Destroying a parent leaves its children parentless but linked.
  Scene3D_Node *x = Scene3D_createNode(b, nullptr, "x");
  Scene3D_Node *y = Scene3D_createNode(b, nullptr, "y");
  Scene3D_destroyNode(b);
  EXPECT_EQ(x->parent, nullptr);
  EXPECT_EQ(x->nextSibling, y);
  EXPECT_EQ(t.root()->firstChild, c);
  Scene3D_destroyNodeAndChildren(x); // x's own subtree only; y stays
  Scene3D_destroyNodeAndChildren(y);

  EXPECT_EQ(Scene3D_removeNodeFromHierarchy(c), c);
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(t.root()->firstChild, a);
  // Once removed, c hangs from no parent, so the test has to destroy it itself.
  Scene3D_destroyNode(c);
}

// A flat red square of side 2 in the plane z = 0, seen by the camera.
FXCore3D_Object *square(uint8_t red) {
  Vector corners[4] = {vec(-1, 1, 0), vec(1, 1, 0), vec(1, -1, 0), vec(-1, -1, 0)};
  const uint8_t colours[4][4] = {{red, 0, 0, 255}, {red, 0, 0, 255}, {red, 0, 0, 255}, {red, 0, 0, 255}};
  FXCore3D_Object *o = nullptr;
  // FXCore calls return 1 for success, whereas Camera_create returns 0.
  EXPECT_EQ(FXCore3D_createQuad(&o, corners, nullptr, colours, nullptr, 1, FXCORE3D_STYLE_FLAT), 1);
  for (int i = 0; i < o->faceLists[0]->faceCount; i++) {
    o->faceLists[0]->faces[i].colour[0] = red;
    o->faceLists[0]->faces[i].colour[3] = 255;
  }
  // The square has no thickness, so its bounds are given a quarter unit on either side of z = 0.
  // Hit tests report where the ray enters this slab, not the square itself.
  o->bounds = box(-One, -One, -One / 4, One, One, One / 4);
  return o;
}

// A scene, its camera and a 64 by 48 colour buffer to draw into. The destructor releases the
// buffer before the core.
struct SceneRig {
  Tree tree;
  CameraHolder camera{vec(0, 0, -10), 64, 48};
  FXCore *core = nullptr;
  FXBuffer *buffer = nullptr;
  SceneRig() {
    tree.scene->camera = camera.camera;
    EXPECT_EQ(FXCore_initialise(&core), 1);
    FXCore_setCullMode(core, 0);
    EXPECT_EQ(FXCore_FXBuffer_create(&buffer, 64, 48, 0, FXBUFFER_COLOUR), 1);
    // Pixels take two bytes each. Starting from 0 means that a pixel still at 0 was not drawn on.
    memset(buffer->pixels, 0, 64 * 48 * 2);
  }
  ~SceneRig() {
    FXCore_FXBuffer_destroy(buffer);
    FXCore_finalise(core);
  }
  // Assumes rows of exactly 64 pixels with no padding between them.
  uint16_t at(int x, int y) { return buffer->pixels[y * 64 + x]; }
};

TEST(Scene3D, DrawsBackToFrontAndHitsTheNearest) {
  SceneRig r;
  Scene3D_Node *root = r.tree.root();
  // The root's own object is never drawn.
  root->object = square(255);
  Scene3D_drawScene(r.core, r.buffer, r.tree.scene, &r.buffer->clip);
  // The origin projects to the middle pixel, so a root object that was drawn would show up here.
  EXPECT_EQ(r.at(32, 24), 0);
  FXCore3D_destroyObj(root->object);
  root->object = nullptr;
  Vector hit = {};
  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, 32, 24, &hit), nullptr);

  // Near (z = -2) is drawn after far (z = 3), whatever the tree order.
  Scene3D_Node *nearNode = Scene3D_createNode(root, square(0x80), "near");
  Scene3D_Node *farNode = Scene3D_createNode(root, square(0xF8), "far");
  Matrix mn = translation(0, 0, -2), mf = translation(0, 0, 3);
  Scene3D_setLocalMatrix(nearNode, &mn);
  Scene3D_setLocalMatrix(farNode, &mf);
  Scene3D_drawScene(r.core, r.buffer, r.tree.scene, &r.buffer->clip);
  ASSERT_EQ(r.tree.scene->count, 2);
  EXPECT_EQ(r.tree.scene->drawList[0], farNode);
  // Red 0x80 keeps its top five bits, 16, which shifted up by 11 give 0x8000; the far square's
  // 0xF8 gives 0xF800 in the same way.
  EXPECT_EQ(r.at(32, 24), 0x8000);
  EXPECT_GT(nearNode->depth, 0);

  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, 32, 24, &hit), nearNode);
  // The hit is in the node's own coordinates: the front of its bounds is at -0.25, whereas in the
  // scene it lies at -2.25.
  EXPECT_NEAR(hit.z, -One / 4, 2 * One / 100); // entering the front face of the near box
  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, 1, 1, nullptr), nullptr);

  // A transparent node is neither drawn nor hit, nor are its children, and
  // their matrices stay stale.
  Scene3D_Node *child = Scene3D_createNode(nearNode, nullptr, "child");
  nearNode->alpha = 0;
  // With the near node see-through, the ray goes on to the one behind it.
  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, 32, 24, nullptr), farNode);
  EXPECT_TRUE(child->flags & Scene3D_Dirty);
  memset(r.buffer->pixels, 0, 64 * 48 * 2);
  Scene3D_drawScene(r.core, r.buffer, r.tree.scene, &r.buffer->clip);
  EXPECT_EQ(r.at(32, 24), 0xF800);
  nearNode->flags |= Scene3D_Hidden;
  // With full alpha restored, only the hidden flag can now keep the node from being hit.
  nearNode->alpha = 255;
  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, 32, 24, nullptr), farNode);

  // Frees the squares along with their nodes, and the child along with its parent.
  Scene3D_destroyNodeAndChildrenAndObjects(nearNode);
  Scene3D_destroyNodeAndChildrenAndObjects(farNode);
}

TEST(Scene3D, HitTestsFollowTheScreenOffCentre) {
  SceneRig r;
  Scene3D_Node *high = Scene3D_createNode(r.tree.root(), square(0xF8), "high");
  Scene3D_Node *low = Scene3D_createNode(r.tree.root(), square(0x80), "low");
  Matrix mh = translation(0, 3, 0), ml = translation(0, -3, 0);
  Scene3D_setLocalMatrix(high, &mh);
  Scene3D_setLocalMatrix(low, &ml);
  Vector above = vec(0, 3, 0);
  int32_t x = 0, y = 0;
  Camera_project(r.camera.camera, &above, &x, &y);
  ASSERT_LT(y, 24);
  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, x, y, nullptr), high);
  // Mirrors the row about the middle of the 48-pixel screen to reach the lower square. A hit test
  // with y upside down would swap the two nodes, which a test at the centre cannot notice.
  EXPECT_EQ(Scene3D_screenHitTest(nullptr, r.tree.scene, x, 48 - y, nullptr), low);
  Scene3D_destroyNodeAndChildrenAndObjects(high);
  Scene3D_destroyNodeAndChildrenAndObjects(low);
}

TEST(Scene3D, HalfOpacityMultipliesDownTheTree) {
  SceneRig r;
  Scene3D_Node *group = Scene3D_createNode(r.tree.root(), nullptr, "group");
  Scene3D_Node *leaf = Scene3D_createNode(group, square(0xF8), "leaf");
  group->alpha = 128;
  leaf->alpha = 128;
  Scene3D_drawScene(r.core, r.buffer, r.tree.scene, &r.buffer->clip);
  // 128 * 128 / 255 is 64 in whole numbers. The group has no object of its own but still passes
  // its alpha down, and drawing writes the product into the leaf object's colour.
  EXPECT_EQ(leaf->effectiveAlpha, (128 * 128) / 255);
  EXPECT_EQ(leaf->object->colour[3], leaf->effectiveAlpha);
  Scene3D_destroyNodeAndChildrenAndObjects(group);
}

} // namespace
