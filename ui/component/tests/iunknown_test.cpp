/*
 * Checks the base that component objects are built on: reference counts, interface queries, shared
 * method tables and construction when memory fails. A small test class supplies a fill function
 * for its table and a destructor, and make() passes both to the library's constructor. The first
 * object of a class creates its table, later ones reuse it, and the table stays after they are
 * gone. A sink keeps no count for its users; their references are passed on to its owner, which
 * frees the sink when it dies itself.
 */
#include "ui/component/iunknown.h"

#include <gtest/gtest.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/component_slot.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

const InterfaceID TEST_ID = 0x10F0001;
const InterfaceID SINK_ID = 0x10F0002;

// The inherited slots come first, so the table can be used as an IUnknown_Methods. With answer
// added it has the 4 slots that make() passes as the count.
struct TestMethods {
  IUnknown_Methods unknown;
  int (*answer)(IUnknownBaseClass *o);
};

// The base must stay the first member, because the library sees only the base and the destructor
// casts it back.
struct TestObject {
  IUnknownBaseClass base;
  int *destroyed; // counts destructor runs
  IUnknownBaseClass *sink;
};

int answer(IUnknownBaseClass *) { return 42; }

// Runs when the class's table is first made, not for each object. The inherited slots are filled
// by the library, then the class adds its own.
void fill(void *table) {
  TestMethods *m = (TestMethods *)table;
  IUnknownBaseClass_fillMethods(&m->unknown);
  m->answer = answer;
}

// Gives up only what the object holds; the object's own memory is not freed here. Most test
// objects have no sink, and releasing null is accepted.
void destructor(IUnknownBaseClass *o) {
  TestObject *t = (TestObject *)o;
  if (t->destroyed != nullptr) ++*t->destroyed;
  IUnknownBaseClass_release(t->sink);
}

TestObject *make(Kelda_Context *ctx, int *destroyed) {
  // The sink field is not set here but is read by the destructor, so it relies on the new object's
  // memory being zeroed.
  TestObject *t = (TestObject *)IUnknownBaseClass_new(ctx, sizeof(TestObject), TEST_ID, 4, fill,
                                                      destructor);
  if (t != nullptr) t->destroyed = destroyed;
  return t;
}

class InterfaceObjects : public RegistryTest {};

TEST_F(InterfaceObjects, ObjectsOfAClassShareOneTable) {
  // The table does not exist until the first object of the class is made, so this check has to
  // come before make().
  EXPECT_EQ(VTableManager_get(Component_slot(ctx)->methodTables, TEST_ID), nullptr);
  TestObject *a = make(ctx, nullptr);
  ASSERT_NE(a, nullptr);
  void *table = VTableManager_get(Component_slot(ctx)->methodTables, TEST_ID);
  ASSERT_NE(table, nullptr);
  TestObject *b = make(ctx, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((void *)a->base.methodTable, table);
  EXPECT_EQ((void *)b->base.methodTable, table);
  EXPECT_EQ(((TestMethods *)table)->answer(&a->base), 42);
  EXPECT_EQ(a->base.refCount, 1);
  EXPECT_EQ(a->base.interfaceId, TEST_ID);
  EXPECT_EQ(a->base.methodCount, 4);
  IUnknown_release(a);
  IUnknown_release(b);
  // The table outlives its objects.
  EXPECT_EQ(VTableManager_get(Component_slot(ctx)->methodTables, TEST_ID), table);
}

TEST_F(InterfaceObjects, QueryInterfaceAnswersZeroAndItsOwnId) {
  int destroyed = 0;
  TestObject *a = make(ctx, &destroyed);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(IUnknown_queryInterface(a, InterfaceID_Any), &a->base);
  EXPECT_EQ(a->base.refCount, 2);
  EXPECT_EQ(IUnknown_queryInterface(a, TEST_ID), &a->base);
  EXPECT_EQ(a->base.refCount, 3);
  EXPECT_EQ(IUnknown_queryInterface(a, IErrorClass_ID), nullptr);
  // The refused query leaves the count alone: 1 from creation and 2 from the successful queries
  // make 3, matched by the three releases below.
  EXPECT_EQ(a->base.refCount, 3);
  EXPECT_EQ(IUnknown_queryInterface(nullptr, 0), nullptr);
  EXPECT_EQ(IUnknown_release(a), 2);
  EXPECT_EQ(IUnknown_release(a), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(IUnknown_release(a), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(InterfaceObjects, NullObjectsCountZero) {
  EXPECT_EQ(IUnknownBaseClass_addRef(nullptr), 0);
  EXPECT_EQ(IUnknownBaseClass_release(nullptr), 0);
  EXPECT_EQ(VTableManager_get(nullptr, TEST_ID), nullptr);
  EXPECT_EQ(IUnknownBaseClass_new(nullptr, sizeof(TestObject), TEST_ID, 4, fill, destructor),
            nullptr);
}

TEST_F(InterfaceObjects, SinkReferencesAreTheOwners) {
  int destroyed = 0;
  TestObject *owner = make(ctx, &destroyed);
  ASSERT_NE(owner, nullptr);
  IUnknownSink *sink =
      IUnknownSink_new(ctx, sizeof(IUnknownSink), SINK_ID, 4, nullptr, &owner->base, TEST_ID);
  ASSERT_NE(sink, nullptr);
  // The owner takes over the sink's single reference and gives it up in its destructor.
  owner->sink = &sink->base;
  EXPECT_EQ(IUnknown_addRef(sink), 2); // the owner's count
  EXPECT_EQ(owner->base.refCount, 2);
  EXPECT_EQ(sink->base.refCount, 1);
  // The sink answers to its owner's id as well as its own, yet returns itself and not the owner.
  EXPECT_EQ(IUnknown_queryInterface(sink, TEST_ID), &sink->base);
  EXPECT_EQ(IUnknown_queryInterface(sink, SINK_ID), &sink->base);
  EXPECT_EQ(IUnknown_queryInterface(sink, 0x1234), nullptr);
  // One from creation, one from addRef and two from the successful queries; the refused query
  // added none. The sink's own count stays at 1 throughout.
  EXPECT_EQ(owner->base.refCount, 4);
  EXPECT_EQ(IUnknown_release(sink), 3);
  EXPECT_EQ(IUnknown_release(sink), 2);
  EXPECT_EQ(IUnknown_release(sink), 1);
  EXPECT_EQ(destroyed, 0);
  // The owner's last release frees the sink with it (no leak in TearDown).
  EXPECT_EQ(IUnknown_release(owner), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(InterfaceObjects, ConstructionSurvivesEveryAllocationFailure) {
  // Round n makes the nth allocation fail. If construction needs fewer than n, nothing is injected
  // and the object must exist; otherwise the result must be null, not a half-built object.
  for (unsigned long n = 1; n <= 4; n++) {
    Pal_Mem_Test_failAllocation(n, 1);
    TestObject *a = make(ctx, nullptr);
    bool failed = Pal_Mem_Test_failuresInjected() != 0;
    Pal_Mem_Test_disarm();
    if (failed) {
      EXPECT_EQ(a, nullptr) << n;
    } else {
      ASSERT_NE(a, nullptr);
    }
    // The pointer is null in the rounds that failed, which release accepts.
    IUnknown_release(a);
  }
}

TEST(VTableManager, NullContextIsRefused) {
  EXPECT_EQ(VTableManager_initialise(nullptr), 8);
  VTableManager_finalise(nullptr);
}

} // namespace
