// The mesh element: its table and query rules, elements over a control's
// own mesh, and construction under every allocation failure.
#include "ui/controls/control_attach.h"
#include "ui/controls/mesh.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/interfaces/tests/ctrl_fixture.h"

using namespace ctrltest;

namespace {

TEST_F(CtrlTest, MeshElementsShareATableAndAnswerTheirId) {
  ImageRig_run([this] {
    openAll();
    IMeshClass *a = IMeshClass_create(ctx, nullptr, nullptr), *b = IMeshClass_new(ctx);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->base.methodTable, b->base.methodTable);
    EXPECT_EQ(a->base.methodCount, 29);
    EXPECT_NE(a->mesh, nullptr);
    EXPECT_EQ(b->mesh, nullptr);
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
    EXPECT_EQ(IControlBaseClass_getMesh(nullptr), nullptr);
    closeAll();
  });
}

TEST_F(CtrlTest, MeshConstructionUnderEveryFailureLeavesNothing) {
  ImageRig_run([this] {
    openAll();
    IUnknown_release(IMeshClass_create(ctx, nullptr, nullptr)); // registers the tables
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(
                  [](void *data) -> int {
                    IMeshClass *m = IMeshClass_create((Kelda_Context *)data, nullptr, nullptr);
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
