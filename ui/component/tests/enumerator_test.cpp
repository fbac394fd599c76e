/*
 * Checks the enumerators over collections, dictionaries, hashtables and record fields, and the
 * reference-counted IEnumeratorClass that wraps one of them. A walk starts before its first
 * element, so moveNext must return 1 before getCurrent has something to give. Plain enumerators
 * are closed by whoever created them, until IEnumerator_create succeeds and the wrapper takes the
 * source over. The fixture supplies an empty collection, and the tests follow reference counts and
 * injected allocation failures to show who owns what.
 */
#include "ui/component/enumerator.h"

#include <gtest/gtest.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/containers/hashtable.h"
#include "ui/component/component_slot.h"
#include "ui/component/ierror.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

// Carries no data of its own; the tests need just an object whose reference count they can read.
struct Element {
  IUnknownBaseClass base;
};

void fillElement(void *table) { IUnknownBaseClass_fillMethods((IUnknown_Methods *)table); }

class Enumerators : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    coll = Collection_create(ctx);
    ASSERT_NE(coll, nullptr);
  }
  void TearDown() override {
    Collection_destroy(coll);
    RegistryTest::TearDown();
  }
  // The new object has one reference, which belongs to the test; adding it to the collection does
  // not take another.
  IUnknownBaseClass *element() {
    return IUnknownBaseClass_new(ctx, sizeof(Element), 0x10F0003, 3, fillElement, nullptr);
  }
  Collection *coll = nullptr;
};

TEST_F(Enumerators, CollectionWalksByIndex) {
  int a = 1, b = 2;
  Enumerator *e = nullptr;
  ASSERT_EQ(Enumerator_createColl(ctx, coll, &e), 0);
  // Starts as a non-null pointer, so the null found below proves that getCurrent wrote to it.
  void *out = &a;
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, nullptr); // before the first
  EXPECT_EQ(Enumerator_moveNext(e), 0); // empty
  Enumerator_close(e);

  ASSERT_EQ(Collection_add(coll, &a), 0);
  ASSERT_EQ(Collection_add(coll, &b), 0);
  ASSERT_EQ(Enumerator_createColl(ctx, coll, &e), 0);
  EXPECT_EQ(Enumerator_moveNext(e), 1);
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &a);
  // Moves are relative: from index 0 a step of 2 aims at index 2, while two elements allow 0 and
  // 1.
  EXPECT_EQ(Enumerator_move(e, 2), 0); // target 2 is outside: stays
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(Enumerator_move(e, -1), 0); // target -1 is outside too
  // Arrives at index 1, which shows that both refused moves left the position at 0.
  EXPECT_EQ(Enumerator_moveNext(e), 1);
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &b);
  EXPECT_EQ(Enumerator_moveNext(e), 0);
  EXPECT_EQ(Enumerator_reset(e), 0);
  EXPECT_EQ(Enumerator_moveNext(e), 1);
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(Enumerator_getCurrent(e, nullptr), 16);
  Enumerator_close(e);
}

TEST_F(Enumerators, ContainersHandOutTheirOwnEnumerators) {
  int a = 1;
  ASSERT_EQ(Collection_add(coll, &a), 0);
  Enumerator *e = nullptr;
  ASSERT_EQ(Collection_getEnumerator(coll, &e), 0);
  void *out = nullptr;
  EXPECT_EQ(Enumerator_moveNext(e), 1);
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &a);
  Enumerator_close(e);
  EXPECT_EQ(Collection_getEnumerator(nullptr, &e), 16);

  Dictionary *d = DictionaryInt_create(nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(DictionaryInt_add(d, 42, &a), 0);
  // Mode 1 asks for the values, so the walk yields &a and not the key 42.
  ASSERT_EQ(DictionaryInt_getEnumerator(ctx, d, 1, &e), 0);
  EXPECT_EQ(Enumerator_moveNext(e), 1);
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(Enumerator_moveNext(e), 0);
  Enumerator_close(e);
  EXPECT_EQ(Dictionary_getEnumerator(ctx, nullptr, 0, &e), 16);
  DictionaryInt_release(d);
}

TEST_F(Enumerators, CreatorsRefuseNullArguments) {
  // Any non-null value will do: the null check after the first refusal shows that the output is
  // cleared even on error.
  Enumerator *e = (Enumerator *)&e;
  EXPECT_EQ(Enumerator_createColl(nullptr, coll, &e), 16);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(Enumerator_createColl(ctx, nullptr, &e), 16);
  EXPECT_EQ(Enumerator_createColl(ctx, coll, nullptr), 16);
  EXPECT_EQ(Enumerator_createHash(ctx, nullptr, 0, &e), 16);
  EXPECT_EQ(Enumerator_createOffset(ctx, nullptr, 0, &e), 16);
  EXPECT_EQ(Enumerator_reset(nullptr), 16);
}

TEST_F(Enumerators, HashModesYieldKeysValuesAndPairs) {
  Hashtable *t = Hashtable_create(4, Hashtable_hashInt, Hashtable_compareInt);
  ASSERT_NE(t, nullptr);
  int value = 7;
  // The integer key is stored in the pointer itself, so a key comes back as the pointer value 5.
  ASSERT_TRUE(Hashtable_insert(t, (void *)(uintptr_t)5, &value));
  struct Case {
    int mode;
    // Mode 0 yields the key, 1 the value and 2 both; the unknown mode 3 passes creation and is
    // refused with 19 when the current element is read.
    int rc;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 19}};
  for (const Case &c : cases) {
    Enumerator *e = nullptr;
    ASSERT_EQ(Enumerator_createHash(ctx, t, c.mode, &e), 0);
    EXPECT_EQ(Enumerator_move(e, 1), 0); // a hash walk cannot skip
    EXPECT_EQ(Enumerator_moveNext(e), 1);
    // Two pointers wide because mode 2 writes the key to the first and the value to the second.
    void *pair[2] = {nullptr, nullptr};
    EXPECT_EQ(Enumerator_getCurrent(e, pair), c.rc) << c.mode;
    if (c.mode == 0) {
      EXPECT_EQ(pair[0], (void *)(uintptr_t)5);
    }
    if (c.mode == 1) {
      EXPECT_EQ(pair[0], &value);
    }
    if (c.mode == 2) {
      EXPECT_EQ(pair[0], (void *)(uintptr_t)5);
      EXPECT_EQ(pair[1], &value);
    }
    // Asked twice, since a finished walk has to stay finished until it is reset.
    EXPECT_EQ(Enumerator_moveNext(e), 0);
    EXPECT_EQ(Enumerator_moveNext(e), 0);
    EXPECT_EQ(Enumerator_reset(e), 0);
    EXPECT_EQ(Enumerator_moveNext(e), 1); // starts again
    Enumerator_close(e);
  }
  Hashtable_destroy(t, 0, 0);
}

TEST_F(Enumerators, OffsetYieldsAFieldOfEachRecord) {
  struct Record {
    int tag;
    // r1 points at itself to give a recognisable non-null field, while r2 holds null.
    void *field;
  } r1 = {1, &r1}, r2 = {2, nullptr};
  ASSERT_EQ(Collection_add(coll, &r1), 0);
  ASSERT_EQ(Collection_add(coll, nullptr), 0);
  ASSERT_EQ(Collection_add(coll, &r2), 0);
  Enumerator *e = nullptr;
  ASSERT_EQ(Enumerator_createOffset(ctx, coll, (int)offsetof(Record, field), &e), 0);
  void *out = nullptr;
  ASSERT_EQ(Enumerator_moveNext(e), 1);
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, &r1);
  ASSERT_EQ(Enumerator_moveNext(e), 1);
  out = &r2;
  EXPECT_EQ(Enumerator_getCurrent(e, &out), 0);
  EXPECT_EQ(out, nullptr); // a null record yields 0
  // Steps from index 1 to index 2, the last of the three records, so the moveNext that follows
  // finds nothing.
  ASSERT_EQ(Enumerator_move(e, 1), 1);
  EXPECT_EQ(Enumerator_moveNext(e), 0);
  Enumerator_close(e);
}

TEST_F(Enumerators, TablesAreSharedWithARegistryAndPrivateWithout) {
  Enumerator *a = nullptr, *b = nullptr;
  ASSERT_EQ(Enumerator_createColl(ctx, coll, &a), 0);
  // Creating the first enumerator has filed its method table in the registry under this id.
  ASSERT_NE(VTableManager_get(Component_slot(ctx)->methodTables, Enumerator_CollID), nullptr);
  VTableManager *saved = Component_slot(ctx)->methodTables;
  Component_slot(ctx)->methodTables = nullptr; // a context without the registry
  ASSERT_EQ(Enumerator_createColl(ctx, coll, &b), 0);
  // Put back before the enumerators close and before TearDown, which still needs the registry.
  Component_slot(ctx)->methodTables = saved;
  int x = 0;
  ASSERT_EQ(Collection_add(coll, &x), 0);
  // The element was added after b was created, so a collection walk reads the live container and
  // not a copy.
  EXPECT_EQ(Enumerator_moveNext(b), 1);
  Enumerator_close(a);
  Enumerator_close(b); // frees its own table: no leak
}

TEST_F(Enumerators, CopyingEnumeratorHoldsEveryElement) {
  IUnknownBaseClass *e1 = element(), *e2 = element();
  ASSERT_NE(e1, nullptr);
  ASSERT_NE(e2, nullptr);
  ASSERT_EQ(Collection_add(coll, e1), 0);
  ASSERT_EQ(Collection_add(coll, e2), 0);
  Enumerator *source = nullptr;
  ASSERT_EQ(Enumerator_createColl(ctx, coll, &source), 0);
  // The last argument, 1, asks for a snapshot that holds a reference on each element.
  IEnumeratorClass *ie = IEnumerator_create(ctx, source, 1);
  ASSERT_NE(ie, nullptr);
  // One reference is the test's and one the snapshot's.
  EXPECT_EQ(e1->refCount, 2);
  Collection_clear(coll); // the container empties; the walk does not
  EXPECT_EQ(IUnknown_queryInterface(ie, IEnumeratorClass_ID), &ie->base);
  // Drops the reference that queryInterface added; the walk goes on with the original one.
  IUnknown_release(ie);
  for (IUnknownBaseClass *expected : {e1, e2}) {
    ASSERT_EQ(IEnumeratorClass_moveNext(ie), 1);
    void *got = IEnumeratorClass_getCurrent(ie);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(expected->refCount, 3); // one more for the caller
    IUnknown_release(got);
  }
  EXPECT_EQ(IEnumeratorClass_moveNext(ie), 0);
  EXPECT_EQ(IEnumeratorClass_reset(ie), nullptr);
  EXPECT_EQ(IEnumeratorClass_moveNext(ie), 1);
  // The last release also gives up the snapshot's references, which brings both counts back to 1.
  IUnknown_release(ie);
  EXPECT_EQ(e1->refCount, 1);
  EXPECT_EQ(e2->refCount, 1);
  IUnknown_release(e1);
  IUnknown_release(e2);
}

TEST_F(Enumerators, PlainEnumeratorAdoptsItsSource) {
  int a = 3;
  ASSERT_EQ(Collection_add(coll, &a), 0);
  Enumerator *source = nullptr;
  ASSERT_EQ(Enumerator_createColl(ctx, coll, &source), 0);
  // Advances past the sole element first: if adoption did not reset the source, the wrapper's
  // moveNext would return 0.
  ASSERT_EQ(Enumerator_moveNext(source), 1);
  // With 0 the elements are handed out as they are, without reference counting, so a plain int can
  // serve as one.
  IEnumeratorClass *ie = IEnumerator_create(ctx, source, 0);
  ASSERT_NE(ie, nullptr);
  ASSERT_EQ(IEnumeratorClass_moveNext(ie), 1); // reset at adoption
  EXPECT_EQ(IEnumeratorClass_getCurrent(ie), &a);
  IUnknown_release(ie); // closes the source
  EXPECT_EQ(IEnumerator_create(ctx, nullptr, 0), nullptr);
}

TEST_F(Enumerators, ResetWithoutSourceIsAnError) {
  IEnumeratorClass *ie = IEnumeratorClass_create(ctx);
  ASSERT_NE(ie, nullptr);
  // A wrapper without a source acts as an empty walk; reset alone reports the lack, with an error
  // object the caller must release.
  EXPECT_EQ(IEnumeratorClass_moveNext(ie), 0);
  EXPECT_EQ(IEnumeratorClass_getCurrent(ie), nullptr);
  IErrorClass *err = IEnumeratorClass_reset(ie);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(IErrorClass_getNumber(err), 13);
  IUnknown_release(err);
  IUnknown_release(ie);
  EXPECT_EQ(IEnumeratorClass_create(nullptr), nullptr);
}

// Every allocation of a copying enumerator may fail: the result is then
// null, no reference survives, and the source stays with the caller.
TEST_F(Enumerators, FailedSnapshotLeavesNothingBehind) {
  IUnknownBaseClass *e1 = element(), *e2 = element();
  ASSERT_EQ(Collection_add(coll, e1), 0);
  ASSERT_EQ(Collection_add(coll, e2), 0);
  bool sawFailure = false;
  for (unsigned long n = 1; n <= 12; n++) {
    Enumerator *source = nullptr;
    // Made before the failure is armed, so n counts the allocations of IEnumerator_create alone.
    ASSERT_EQ(Enumerator_createColl(ctx, coll, &source), 0);
    Pal_Mem_Test_failAllocation(n, 1);
    IEnumeratorClass *ie = IEnumerator_create(ctx, source, 1);
    bool failed = Pal_Mem_Test_failuresInjected() != 0;
    Pal_Mem_Test_disarm();
    if (ie == nullptr) {
      sawFailure = true;
      // Null is acceptable only when a failure was really injected in this round.
      EXPECT_TRUE(failed);
      EXPECT_EQ(e1->refCount, 1);
      EXPECT_EQ(e2->refCount, 1);
      Enumerator_close(source);
    } else {
      // Reached once n exceeds the number of allocations made; releasing the wrapper then disposes
      // of the source too.
      EXPECT_EQ(e1->refCount, 2);
      IUnknown_release(ie);
    }
  }
  // Guards against a loop that passes without having met a single failure.
  EXPECT_TRUE(sawFailure);
  IUnknown_release(e1);
  IUnknown_release(e2);
}

} // namespace
