// The mesh element: its table and query rules, elements over a control's
// own mesh, and construction under every allocation failure.
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/interfaces/tests/ctrl_fixture.h"

using namespace ctrltest;

namespace {

// create gives the element a mesh of its own, while new leaves mesh null; both share one method
// table. The element answers its own id with its base and refuses 0x1060000.
TEST_F(CtrlTest, MeshElementsShareATableAndAnswerTheirId) {
  ImageRig_run([this] {
    openAll();
    IMeshClass *a = IMeshClass_create(ctx, nullptr, nullptr), *b = IMeshClass_new(ctx);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->base.methodTable, b->base.methodTable);
    EXPECT_EQ(a->base.methodCount, 29);
    EXPECT_NE(a->mesh, nullptr);
    EXPECT_EQ(b->mesh, nullptr);
    // An answered query adds a reference, so a stands at 2 and needs the two releases below; the
    // refused query adds none.
    EXPECT_EQ(IUnknown_queryInterface(a, IMeshClass_ID), &a->base);
    EXPECT_EQ(IUnknown_queryInterface(a, 0x1060000), nullptr);
    EXPECT_EQ(a->base.refCount, 2);
    IUnknown_release(a);
    IUnknown_release(a);
    IUnknown_release(b);
    EXPECT_EQ(IMeshClass_newfromMesh(nullptr, ctx, nullptr), nullptr);
    closeAll();
  });
}

// getMesh wraps the control's mesh itself, not a copy: both pointers are equal, and the element
// holds its own reference on the mesh. Releasing the control therefore leaves a count of 1.
TEST_F(CtrlTest, AnElementOverAControlsMeshOutlivesTheControl) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *c = make(LabelClass);
    IMeshClass *e = IControlBaseClass_getMesh(c);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->mesh, nullptr);
    EXPECT_EQ((void *)e->mesh, (void *)c->data.implementation->mesh);
    EXPECT_EQ(e->runTimeContext, runtime);
    // The control goes first; the element still holds its mesh.
    IUnknown_release(c);
    EXPECT_EQ(e->mesh->object.refCount, 1);
    IUnknown_release(e);
    EXPECT_EQ(IControlBaseClass_getMesh((IControlBaseClass *)nullptr), nullptr);
    closeAll();
  });
}

TEST_F(CtrlTest, MeshConstructionUnderEveryFailureLeavesNothing) {
  ImageRig_run([this] {
    openAll();
    IUnknown_release(IMeshClass_create(ctx, nullptr, nullptr)); // registers the tables
    Pal_Mem_Test_Report report;
    // The callback captures nothing, so it can pass as a plain function pointer, and ctx reaches
    // it through data. It reports 0 for a complete element and 1 otherwise.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(
                  [](void *data) -> int {
                    IMeshClass *m = IMeshClass_create((Kelda_Context *)data, nullptr, nullptr);
                    // Judged before the release, since m may be gone after it. When construction
                    // failed m is null, and it is still handed to IUnknown_release.
                    int ok = m != nullptr && m->mesh != nullptr;
                    IUnknown_release(m);
                    return ok ? 0 : 1;
                  },
                  ctx, 0, &report),
              0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    closeAll();
  });
}

} // namespace

namespace {

// The cast is unchecked, so m must be a live mesh element. Slots fetched this way still take the
// element as their first argument.
const IMesh_Methods *methods(IMeshClass *m) { return (const IMesh_Methods *)m->base.methodTable; }

TEST_F(CtrlTest, MeshSlotsMapStylesAndCheckLengths) {
  ImageRig_run([this] {
    openAll();
    IMeshClass *e = IMeshClass_create(ctx, nullptr, nullptr);
    ASSERT_TRUE(e && e->mesh);
    IMeshClass_setRunTimeContext(e, runtime);
    const IMesh_Methods *m = methods(e);
    // Render styles: 1 → 2, 2 → 4, others 34; read back through the table.
    struct Style {
      int32_t set, meshStyle, back;
    } styles[] = {{1, 2, 1}, {2, 4, 2}, {7, 34, 0}, {0, 34, 0}};
    // A style outside 1 and 2 does not come back as it was set: 7 is stored as 34 and reads as 0.
    for (const Style &s : styles) {
      EXPECT_EQ(m->setRenderStyle(e, s.set), nullptr);
      EXPECT_EQ(UIControl_Mesh_getRenderStyle(e->mesh), s.meshStyle) << s.set;
      EXPECT_EQ(m->getRenderStyle(e), s.back) << s.set;
    }
    EXPECT_EQ(m->setFiltering(e, 1), nullptr);
    EXPECT_EQ(m->getFiltering(e), 1);
    // 2 is accepted without an error but is not kept: it reads back as 0.
    EXPECT_EQ(m->setFiltering(e, 2), nullptr);
    EXPECT_EQ(m->getFiltering(e), 0);
    // Two triangles over four vertices.
    ASSERT_EQ(m->setNumVertices(e, 4), nullptr);
    ASSERT_EQ(m->setNumTriangles(e, 2), nullptr);
    EXPECT_EQ(m->getNumVertices(e), 4);
    EXPECT_EQ(m->getNumTriangles(e), 2);
    int32_t v[16] = {0, 0, 0, 0x10000, 0x10000, 0, 0, 0x10000, 0, 0x10000, 0, 0x10000, 0x10000, 0x10000, 0, 0x10000};
    EXPECT_EQ(m->setVertices(e, sizeof v, v), nullptr);
    // Vertex 3 loses its x of 0x10000 here, but vertex 1 keeps the same x, so the largest x
    // checked further down is still 0x10000.
    EXPECT_EQ(m->setVertexByIndex(e, 3, 5, 6, 7), nullptr);
    int32_t x = 0, y = 0, z = 0;
    EXPECT_EQ(m->getVertexByIndex(e, 3, &x, &y, &z), nullptr);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(z, 7);
    // Index 9 lies past the four vertices: the call fails with 8 and clears x, which held 5.
    EXPECT_EQ(number(m->getVertexByIndex(e, 9, &x, &y, &z)), 8);
    EXPECT_EQ(x, 0);
    int32_t indices[6] = {0, 1, 2, 1, 3, 2};
    // Lengths: negative, a partial element or a null buffer give 8; a longer
    // buffer gives the mesh its own count.
    struct Length {
      int32_t bytes;
      const void *buffer;
      int code;
    } lengths[] = {{-4, indices, 8}, {5, indices, 8}, {INT32_MIN, indices, 8}, {24, nullptr, 8}, {24, indices, 0}};
    for (const Length &l : lengths)
      EXPECT_EQ(number(m->setTriangleIndices(e, l.bytes, l.buffer)), l.code) << l.bytes;
    // 64 integers are offered and the mesh takes the 2 × 3 = 6 it needs. Entry 4 of the result is
    // the middle corner of the second triangle {1, 3, 2}, hence 3.
    int32_t longer[64] = {0, 1, 2, 1, 3, 2};
    EXPECT_EQ(m->setTriangleIndices(e, sizeof longer, longer), nullptr);
    int32_t back[6] = {};
    EXPECT_EQ(m->getTriangleIndices(e, sizeof back, back), nullptr);
    EXPECT_EQ(back[4], 3);
    // 17 bytes is no whole number of 4-byte values, so reading is refused just as writing is.
    EXPECT_EQ(number(m->getVertices(e, 17, v)), 8);
    // Bounds: filled only for a 32-byte record.
    int32_t bounds[8];
    // -7 marks the record as unwritten, so a refused call that touched its start would show.
    for (int32_t &b : bounds) b = -7;
    EXPECT_EQ(number(m->getBounds(e, 16, bounds)), 8); // the mesh without a record
    EXPECT_EQ(bounds[0], -7);
    EXPECT_EQ(m->getBounds(e, 32, bounds), nullptr);
    EXPECT_EQ(bounds[4], 0x10000); // max x
    // A texture path under the application needs a resource path.
    EXPECT_EQ(number(m->setTexturePath(e, "res://app/t.png")), 8);
    EXPECT_EQ(m->getTexturePath(e), nullptr);
    // Null elements and meshes do nothing.
    EXPECT_EQ(m->getNumVertices(nullptr), 0);
    // A setter on a null mesh element returns no error, unlike setColour on a null background
    // element, which gives 8.
    EXPECT_EQ(m->setVertices(nullptr, 16, v), nullptr);
    IUnknown_release(e);
    closeAll();
  });
}

// setMesh copies where getMesh shares: the element read back has the same counts, 3 and 1, but
// over a different mesh object from e.
TEST_F(CtrlTest, SettingAMeshCopiesItIntoTheControls) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *c = make(PanelClass);
    IMeshClass *e = IMeshClass_create(ctx, nullptr, nullptr);
    const IMesh_Methods *m = methods(e);
    ASSERT_EQ(m->setNumVertices(e, 3), nullptr);
    ASSERT_EQ(m->setNumTriangles(e, 1), nullptr);
    EXPECT_EQ(IControlBase_methods(c)->setMesh(c, e), nullptr);
    IMeshClass *own = IControlBaseClass_getMesh(c);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->mesh, e->mesh);
    EXPECT_EQ(methods(own)->getNumVertices(own), 3);
    EXPECT_EQ(methods(own)->getNumTriangles(own), 1);
    EXPECT_EQ(number(IControlBaseClass_setMesh(nullptr, e)), 8);
    // These two calls return the code 8 as a plain number, so there is no error object to release.
    EXPECT_EQ(IMeshClass_updateControl(nullptr, c->data.implementation), 8);
    EXPECT_EQ(IMeshClass_setObject3D((IMeshClass *)nullptr, nullptr), 8);
    IUnknown_release(own);
    IUnknown_release(e);
    IUnknown_release(c);
    closeAll();
  });
}

} // namespace
