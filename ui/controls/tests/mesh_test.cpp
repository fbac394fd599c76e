// Meshes: the default quad, the array setters with their count rules and
// validity, resizing, objects handed in, and a mesh that outlives its
// control.
#include "ui/controls/tests/image_rig.h"

#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/fx_object.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/mesh.h"

namespace {

// These tests build meshes through the array setters, from a control or from a ready object, and
// check which calls are refused, when a mesh counts as valid and who owns what. Validity depends
// on the current render style: the flags record which arrays are filled, and the style decides
// which are needed. Test bodies run inside ImageRig_run, on a soft thread, with the image system
// already started by the fixture. A failed ASSERT there leaves only the lambda, and the scheduler
// still runs to idle.
class Mesh : public ImageControlsTest {
 protected:
  // A mesh with a triangle list of v vertices and t triangles.
  UIControl_Mesh *triangles(int32_t v, int32_t t) {
    UIControl_Mesh *m = nullptr;
    EXPECT_EQ(UIControl_Mesh_create(uc, &m), 0);
    EXPECT_EQ(UIControl_Mesh_createEmptyObject(m), 0);
    // Sets sizes only. The mesh becomes valid once the arrays its render style needs are filled,
    // and the caller destroys it. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_EQ(UIControl_Mesh_setNumVertices(m, v), 0);
    EXPECT_EQ(UIControl_Mesh_setNumTriangles(m, t), 0);
    return m;
  }
};

// Unit square in 16.16 fixed point, where 0x10000 is 1. The corners run around the edge, so
// neighbours in the array are neighbours in the square.
const Vector Square[4] = {{0, 0, 0, 0x10000}, {0x10000, 0, 0, 0x10000}, {0x10000, 0x10000, 0, 0x10000},
                          {0, 0x10000, 0, 0x10000}};
// Three indices per triangle; both triangles share the diagonal from corner 0 to corner 2. The
// highest index is 3, so at least four vertices are needed.
const int32_t TwoTriangles[6] = {0, 1, 2, 0, 2, 3};

} // namespace

TEST_F(Mesh, DefaultQuadOfTheControl) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(0x00FF00, 0, 0, 200, 100);
    UIControl_Mesh *m = nullptr;
    ASSERT_EQ(UIControl_Mesh_create(uc, &m), 0);
    EXPECT_EQ(m->flags, 0x5u);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 0);
    EXPECT_EQ(UIControl_Mesh_getRenderStyle(m), 0);
    // The control takes over the reference from create, which is why the test releases only the
    // control at the end.
    UIControl_Control_setMesh(c, m);
    ASSERT_EQ(UIControl_Mesh_createQuadForControl(c, m), 0);
    // Besides the low bits this adds 0x130000: vertices, indices and texture coordinates, which
    // style 34 needs because it is above 20.
    EXPECT_EQ(m->flags, 0x130007u);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 1);
    EXPECT_EQ(UIControl_Mesh_getRenderStyle(m), 34);
    Vector box[2];
    ASSERT_EQ(UIControl_Mesh_getBoundingBox(m, box), 0);
    // The quad is centred on the origin: a control of 200 by 100 reaches from -100 to 100 and from
    // -50 to 50, in 16.16.
    EXPECT_EQ(box[0].x, -100 << 16);
    EXPECT_EQ(box[0].y, -50 << 16);
    EXPECT_EQ(box[1].x, 100 << 16);
    EXPECT_EQ(box[1].y, 50 << 16);
    EXPECT_EQ(UIControl_Control_getObject3D(c), m->object3d);
    release(c);
  });
}

TEST_F(Mesh, ArraysCountsAndValidity) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Mesh *m = triangles(4, 2);
    UIControl_Mesh_setRenderStyle(m, 2); // flat: vertices, indices, face colours
    // The array must match the count set before exactly; three vertices for a mesh of four are
    // refused with 8.
    EXPECT_EQ(UIControl_Mesh_setVertices(m, Square, 3), 8);
    ASSERT_EQ(UIControl_Mesh_setVertices(m, Square, 4), 0);
    // An index equal to the vertex count is refused.
    const int32_t bad[6] = {0, 1, 2, 0, 2, 4};
    EXPECT_EQ(UIControl_Mesh_setTriangleIndices(m, bad, 6), 8);
    EXPECT_EQ(UIControl_Mesh_setTriangleIndices(m, TwoTriangles, 5), 8);
    ASSERT_EQ(UIControl_Mesh_setTriangleIndices(m, TwoTriangles, 6), 0);
    // Vertices and indices are in place, but style 2 also wants one colour per face.
    EXPECT_EQ(UIControl_Mesh_isValid(m), 0);
    const uint32_t colours[2] = {0xFF0000FF, 0xFF00FF00};
    ASSERT_EQ(UIControl_Mesh_setTriangleFaceColours(m, colours, 2), 0);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 1);
    int32_t back[6] = {};
    ASSERT_EQ(UIControl_Mesh_getTriangleIndices(m, back, 6), 0);
    EXPECT_EQ(back[5], 3);
    Vector v;
    EXPECT_EQ(UIControl_Mesh_getVertexByIndex(m, 4, &v), 8);
    Vector far = {0x50000, -0x20000, 0, 0x10000};
    // Moves corner 3 from (0, 1) to (5, -2). The box has to follow a single changed vertex: its
    // largest x becomes 5 and its smallest y becomes -2.
    ASSERT_EQ(UIControl_Mesh_setVertexByIndex(m, 3, &far), 0);
    Vector box[2];
    ASSERT_EQ(UIControl_Mesh_getBoundingBox(m, box), 0);
    EXPECT_EQ(box[1].x, 0x50000);
    EXPECT_EQ(box[0].y, -0x20000);
    // Style 4 wants corner colours, styles above 20 texture coordinates.
    UIControl_Mesh_setRenderStyle(m, 4);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 0);
    UIControl_Mesh_setRenderStyle(m, 2);
    // Negative and huge counts are refused without touching memory.
    for (int32_t n : {-1, -0x7FFFFFFF, 0x40000000, 0x7FFFFFFF}) {
      // A size worked out in 32 bits would wrap for such counts: 0x40000000 times 4 is 0. Square
      // has only four entries, so setVertices must refuse before it reads any.
      EXPECT_EQ(UIControl_Mesh_setNumVertices(m, n), 8) << n;
      EXPECT_EQ(UIControl_Mesh_setNumTriangles(m, n), 8) << n;
      EXPECT_EQ(UIControl_Mesh_setVertices(m, Square, n), 8) << n;
    }
    EXPECT_EQ(UIControl_Mesh_getNumVertices(m), 4);
    // The same count changes nothing; growing triangles invalidates them,
    // shrinking keeps them.
    uint32_t before = m->flags;
    ASSERT_EQ(UIControl_Mesh_setNumVertices(m, 4), 0);
    EXPECT_EQ(m->flags, before);
    // The triangle that stays uses corners 0, 1 and 2 and keeps its colour, so the mesh is still
    // complete. Going to three then adds two triangles with no data.
    ASSERT_EQ(UIControl_Mesh_setNumTriangles(m, 1), 0);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 1);
    ASSERT_EQ(UIControl_Mesh_setNumTriangles(m, 3), 0);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 0);
    ASSERT_EQ(UIControl_Mesh_setNumVertices(m, 2), 0);
    // No index list can stand here: the added triangles never got indices, and corner 2 of the
    // first would lie past the two vertices left.
    EXPECT_EQ(m->flags & UIControl_Mesh_Indices, 0u);
    UIControl_Object_destroy(&m->object);
  });
}

TEST_F(Mesh, ObjectsHandedInAreCheckedAndTakenOver) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Mesh *m = nullptr;
    ASSERT_EQ(UIControl_Mesh_create(uc, &m), 0);
    // Triangles referring past the vertices: refused, the mesh unchanged.
    FXCore3D_Object *o = nullptr;
    ASSERT_NE(FXCore3D_createTriList(&o, nullptr, 3, 1, 40), nullptr);
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
    o->faceLists[0]->faces[0].indices[2] = 3;
    EXPECT_EQ(UIControl_Mesh_setObject3D(m, o), 8);
    EXPECT_EQ(m->object3d, nullptr);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 0);
    // A refused object still belongs to the caller, so it can be repaired and handed in again.
    // Once accepted it belongs to the mesh, and the test does not free it.
    o->faceLists[0]->faces[0].indices[2] = 2;
    ASSERT_EQ(UIControl_Mesh_setObject3D(m, o), 0);
    EXPECT_EQ(m->object3d, o);
    // Style 40 (above 20): vertices, indices and texture coordinates.
    EXPECT_EQ(m->flags & 0x1F0000u, 0x130000u);
    EXPECT_EQ(UIControl_Mesh_isValid(m), 1);
    EXPECT_EQ(o->textureData, m);
    UIControl_Mesh *copy = nullptr;
    ASSERT_EQ(UIControl_Mesh_create(uc, &copy), 0);
    EXPECT_EQ(UIControl_Mesh_copy(copy, nullptr), 8);
    ASSERT_EQ(UIControl_Mesh_copy(copy, m), 0);
    // The copy has an object of its own, so destroying it leaves m and o intact.
    EXPECT_NE(copy->object3d, o);
    EXPECT_EQ(UIControl_Mesh_getNumTriangles(copy), 1);
    EXPECT_EQ(copy->flags & 1u, 1u);
    UIControl_Object_destroy(&copy->object);
    // Null: an empty object in its place.
    ASSERT_EQ(UIControl_Mesh_setObject3D(m, nullptr), 0);
    EXPECT_EQ(UIControl_Mesh_getNumVertices(m), 0);
    UIControl_Object_destroy(&m->object);
  });
}

TEST_F(Mesh, AMeshHeldElsewhereForgetsItsControl) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(0x00FF00, 0, 0, 20, 10);
    Scene3D_Node *n = Scene3D_createNode(nullptr, nullptr, nullptr);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(UIControl_Control_setSceneNode3d(c, n), 0);
    UIControl_Mesh *m = nullptr;
    ASSERT_EQ(UIControl_Control_getMesh(c, 1, &m), 0);
    EXPECT_EQ(n->object, m->object3d);
    // The mesh from getMesh is borrowed from the control. This reference keeps it alive when the
    // control drops its own on replacement.
    UIControl_Object_addRef(&m->object); // another holder
    // Replaced: the old mesh leaves the control and its node.
    UIControl_Mesh *other = nullptr;
    ASSERT_EQ(UIControl_Mesh_create(uc, &other), 0);
    ASSERT_EQ(UIControl_Control_setMesh(c, other), 0);
    EXPECT_EQ(m->control, nullptr);
    EXPECT_NE(n->object, m->object3d);
    ASSERT_EQ(UIControl_Control_setMesh(c, m), 0);
    // setMesh has just handed the test's reference to the control, so a new one is needed to
    // outlive release(c).
    UIControl_Object_addRef(&m->object);
    EXPECT_EQ(m->control, c);
    // The node is unhooked before it is destroyed, so releasing the control cannot reach a node
    // that is gone.
    c->node3d = nullptr;
    Scene3D_destroyNode(n);
    release(c);
    // The control is gone; the mesh is still usable.
    EXPECT_EQ(m->control, nullptr);
    UIControl_Mesh_setRenderStyle(m, 34);
    // With the control pointer null, changing a vertex and setting a snapshot texture must still
    // succeed.
    EXPECT_EQ(UIControl_Mesh_setVertexByIndex(m, 0, &Square[0]), 0);
    EXPECT_EQ(UIControl_Mesh_setSnapshotTexture(m), 0);
    UIControl_Object_destroy(&m->object);
  });
}
