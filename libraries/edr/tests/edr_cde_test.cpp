// The document engine's state: settings that follow the property store while
// the state lives, and a shut-down that waits for documents still being
// released on workers.
#include <gtest/gtest.h>

#include "libraries/edr/cde.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

TEST_F(EdrTest, SettingsFollowThePropertyStoreUntilShutDown) {
  run([&] {
    Cde_finalise(ctx);
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    static const uint16_t name[] = {'c', 'd', 'e', 0};
    Pal_Properties *store = Pal_Properties_initialise(ctx, name);
    ASSERT_NE(store, nullptr);
    ctx->properties = store;
    Pal_Properties_setInt(ctx, store, "Quarel_thumbRes", 5, 0);
    ASSERT_EQ(Cde_initialise(ctx, nullptr, 0), 0);
    EXPECT_EQ(Cde_getThumbResolution(ctx), 5);
    Pal_Properties_setInt(ctx, store, "Quarel_thumbRes", 12, 0);
    EXPECT_EQ(Cde_getThumbResolution(ctx), 12);
    Cde_finalise(ctx);
    EXPECT_EQ(Cde_getThumbResolution(ctx), 8); // no state: the default
    Pal_Properties_setInt(ctx, store, "Quarel_thumbRes", 3, 0); // nothing bound any more
    ctx->properties = nullptr;
    Pal_Properties_finalise(ctx, store);
    Pal_Properties_finaliseCbHandlers(ctx);
  });
}

TEST_F(EdrTest, ShutDownWaitsForADocumentReleasedOnAWorker) {
  startWorkers();
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    Edr_Obj_releaseHandle(doc, root);
    Edr_WeakRef weak = nullptr;
    Edr_WeakRef_create(&weak, doc);
    Edr_createReference(doc);
    Edr_destroyOnWorker(doc); // not the last: released at once
    EXPECT_EQ(doc->refCount, 1u);
    Edr_destroyOnWorker(doc); // the last: a job releases it
    EXPECT_EQ(ctx->cde->docs.pendingDestroy, 1);
    EXPECT_EQ(weak->refCount, 1u); // the job has not run yet
    Cde_finalise(ctx);
    EXPECT_EQ(ctx->cde, nullptr);
    EXPECT_EQ(weak->refCount, 0u); // destroyed before shut-down went on
    Edr_WeakRef_destroy(weak);
  });
}

} // namespace
