// Integer-keyed dictionary: growth, lookup, removal and value ownership.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/tests/balance.h"

class DictionaryIntTest : public BalancedTest {};

namespace {

// Shared by both rounds of OwnershipOfValues and cumulative within a round, so it has to be
// cleared before a new dictionary is filled.
std::vector<int> freed;
void freeValue(void *p) {
  // The number lives in the block being released, so it is copied out before the free.
  freed.push_back(*(int *)p);
  Pal_Mem_free(p);
}
int *value(int v) {
  // Comes from Pal_Mem_malloc because both freeValue and the test itself hand it back through
  // Pal_Mem_free.
  int *p = (int *)Pal_Mem_malloc(sizeof(int));
  *p = v;
  return p;
}

} // namespace

TEST_F(DictionaryIntTest, GrowsAndFindsEveryKey) {
  Dictionary *d = DictionaryInt_create(nullptr);
  ASSERT_NE(d, nullptr);
  // Six slots let keys 1 to 5 serve as indexes directly; slot 0 stays unused. The checks compare
  // addresses, never the ints.
  static int values[6];
  std::vector<uint32_t> buckets;
  for (int k = 1; k <= 5; k++) {
    ASSERT_EQ(DictionaryInt_add(d, k, &values[k]), 0);
    buckets.push_back(d->table->bucketCount);
  }
  // Sizes are noted after each add, so the list shows the step: four entries fit in 7 buckets and
  // the fifth moves the table to 17.
  EXPECT_EQ(buckets, (std::vector<uint32_t>{7, 7, 7, 7, 17}));
  for (int k = 1; k <= 5; k++) EXPECT_EQ(DictionaryInt_get(d, k), &values[k]);
  EXPECT_EQ(DictionaryInt_get(d, 6), nullptr);
  EXPECT_EQ(DictionaryInt_get(d, -1), nullptr);
  EXPECT_EQ(DictionaryInt_remove(d, 42), 0); // absent: nothing changes
  EXPECT_EQ(DictionaryInt_getCount(d), 5);
  EXPECT_EQ(Dictionary_getCount(nullptr), 0);
  // A null dictionary is an error with its own code, unlike the absent key above, which counts as
  // success.
  EXPECT_EQ(DictionaryInt_remove(nullptr, 1), 16);

  // Keys below the bucket count come out of a walk in ascending order.
  std::vector<int> walked;
  Hashtable_Iterator it;
  for (int r = Hashtable_iteratorInitialise(d->table, nullptr, &it); r; r = Hashtable_iteratorAdvance(&it))
    walked.push_back(*(int32_t *)Hashtable_iteratorKey(&it));
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4, 5}));
  DictionaryInt_release(d); // values are not owned: the statics stay
  DictionaryInt_release(nullptr);
}

TEST_F(DictionaryIntTest, OwnershipOfValues) {
  struct {
    Hashtable_FreeFn fn;
    std::vector<int> freedAfterRemove, freedAfterClear, freedAfterRelease;
  } cases[] = {
      {nullptr, {}, {}, {}},
      {freeValue, {1}, {1, 2}, {1, 2, 3}},
  };
  // The three values leave by different routes: key 10 by remove, 20 by clear, 30 by release. With
  // freeValue the list therefore grows 1, then 1 2, then 1 2 3; with no function it stays empty.
  for (auto &c : cases) {
    freed.clear();
    Dictionary *d = DictionaryInt_create(c.fn);
    std::vector<int *> made = {value(1), value(2), value(3)};
    DictionaryInt_add(d, 10, made[0]);
    DictionaryInt_add(d, 20, made[1]);
    EXPECT_EQ(DictionaryInt_remove(d, 10), 0);
    EXPECT_EQ(freed, c.freedAfterRemove);
    EXPECT_EQ(DictionaryInt_clear(d, nullptr), 0);
    EXPECT_EQ(DictionaryInt_getCount(d), 0);
    EXPECT_EQ(freed, c.freedAfterClear);
    // Adding after the clear shows that an emptied dictionary still takes entries and gives
    // release something to free.
    DictionaryInt_add(d, 30, made[2]);
    DictionaryInt_release(d);
    EXPECT_EQ(freed, c.freedAfterRelease);
    // With freeValue these blocks are already gone, and a second free would corrupt the heap.
    if (c.fn == nullptr)
      for (int *p : made) Pal_Mem_free(p); // still alive: the caller's
  }
}
