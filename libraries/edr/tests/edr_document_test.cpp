#include <gtest/gtest.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

TEST_F(EdrTest, CreateAndReleaseFreesEverythingItMade) {
  withDoc([](Edr *&, Edr_Obj) {}); // warm any recorded settings
  run([this] {
    size_t before = Pal_Mem_Test_allocatedBytes();
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    EXPECT_EQ(refs(root), 1u);
    EXPECT_EQ(Edr_getRootGroup(doc), root);
    EXPECT_EQ(Edr_slot(ctx)->cde->docs.head, doc);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    EXPECT_EQ(Edr_slot(ctx)->cde->docs.head, nullptr);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

} // namespace
