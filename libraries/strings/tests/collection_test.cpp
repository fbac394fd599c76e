// Collections: index and identity access, insertion, sorting and the
// foreach convention, for plain and synchronised collections. Items are
// never owned: the tests' items live on the stack.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/tests/balance.h"

namespace {

// Each item holds its own index, so a list of values also tells which pointers a collection holds.
int items[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

std::vector<int> contents(Collection *c) {
  std::vector<int> v;
  for (int i = 0; i < Collection_getCount(c); i++) v.push_back(*(int *)Collection_get(c, i));
  return v;
}

// Subtraction can't overflow here, as the items are all between 0 and 9.
int compareInts(const void *a, const void *b) { return *(const int *)a - *(const int *)b; }

// Each test runs twice, the parameter choosing a synchronised or a plain collection, so both kinds
// must give the same results.
class CollectionTest : public BalancedTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    BalancedTest::SetUp();
    c = GetParam() ? Collection_createSynched(KeldaTest_context()) : Collection_create(KeldaTest_context());
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    // The collection has to go before the base check, which would otherwise count its memory as
    // leaked.
    Collection_destroy(c);
    BalancedTest::TearDown();
  }
  Collection *c = nullptr;
};

} // namespace

TEST_P(CollectionTest, IndexAndIdentity) {
  EXPECT_EQ(Collection_insertByIndex(c, 1, &items[1]), 8); // count + 1
  EXPECT_EQ(Collection_insertByIndex(c, 0, &items[1]), 0); // = count: appends
  EXPECT_EQ(Collection_add(c, &items[3]), 0);
  EXPECT_EQ(Collection_insertByIndex(c, 1, &items[2]), 0);
  EXPECT_EQ(Collection_insertByIndex(c, -1, &items[2]), 8);
  // The last argument picks the side of the reference item: 1 inserts before it, 0 after it. The
  // list goes from 1, 2, 3 to 0, 1, 2, 3 and then to 0, 1, 2, 3, 4. A reference item that isn't in
  // the collection gives 8.
  EXPECT_EQ(Collection_insert(c, &items[0], &items[1], 1), 0);
  EXPECT_EQ(Collection_insert(c, &items[4], &items[3], 0), 0);
  EXPECT_EQ(Collection_insert(c, &items[5], &items[9], 0), 8);
  EXPECT_EQ(contents(c), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Collection_get(c, 5), nullptr);
  EXPECT_EQ(Collection_get(c, -1), nullptr);

  // The same pointer twice: identity finds the first.
  Collection_add(c, &items[2]);
  EXPECT_EQ(Collection_getIndex(c, &items[2]), 2);
  EXPECT_EQ(Collection_remove(c, &items[2]), 1);
  EXPECT_EQ(contents(c), (std::vector<int>{0, 1, 3, 4, 2}));
  EXPECT_EQ(Collection_contains(c, &items[2]), 1);
  EXPECT_EQ(Collection_remove(c, &items[9]), 0);
  EXPECT_EQ(Collection_getIndex(c, &items[9]), -1);

  // Removal by index returns the pointer, as the collection doesn't own it. Four items are left
  // afterwards, so index 4 is now past the end and the repeated call gives null.
  EXPECT_EQ(Collection_removeByIndex(c, 4), &items[2]);
  EXPECT_EQ(Collection_removeByIndex(c, 4), nullptr);
  EXPECT_EQ(Collection_swapByIndex(c, 0, 3), 1);
  EXPECT_EQ(Collection_swapByIndex(c, 0, 4), 0);
  EXPECT_EQ(contents(c), (std::vector<int>{4, 1, 3, 0}));
  Collection_clear(c);
  EXPECT_EQ(Collection_getCount(c), 0);
  EXPECT_EQ(items[4], 4); // items untouched
}

TEST_P(CollectionTest, SetAndReplace) {
  Collection_add(c, &items[0]);
  void *old = &items[9];
  // The result alone doesn't show whether anything was replaced. The old value starts as a dummy
  // and becomes null here, while a real replacement returns the displaced pointer. Collection_set
  // does tell the cases apart, with 0 past the end.
  EXPECT_EQ(Collection_replace(c, 3, &items[1], &old), 1); // beyond the end: 1, nothing
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(Collection_set(c, 3, &items[1]), 0);
  EXPECT_EQ(Collection_replace(c, 0, &items[1], &old), 1);
  EXPECT_EQ(old, &items[0]);
  EXPECT_EQ(Collection_set(c, 0, &items[2]), 1);
  EXPECT_EQ(contents(c), (std::vector<int>{2}));
  EXPECT_EQ(Collection_replace(nullptr, 0, &items[1], &old), 0);
}

TEST_P(CollectionTest, SortingAndOrderedAdd) {
  // The result is the new count, so 0 can stand for failure. With four items present, the addition
  // of 6 further down returns 5.
  EXPECT_EQ(Collection_addSorted(c, &items[1]), 0); // no comparator yet
  EXPECT_EQ(Collection_sort(c), 16);
  // A direction of 0 is refused, both before a direction has been set and after, when the earlier
  // setting stays in force.
  EXPECT_EQ(Collection_setSorting(c, compareInts, 0), 8);
  EXPECT_EQ(Collection_setSorting(c, nullptr, 1), 16);
  EXPECT_EQ(Collection_setSorting(c, compareInts, 1), 0);
  EXPECT_EQ(Collection_setSorting(c, compareInts, 0), 8); // keeps ascending
  for (int v : {5, 2, 8, 2}) Collection_addSorted(c, &items[v]);
  // Equal items are kept side by side, unlike in the array list, where a sorted addition replaces
  // the equal one.
  EXPECT_EQ(contents(c), (std::vector<int>{2, 2, 5, 8}));
  EXPECT_EQ(Collection_getIndex(c, &items[2]), 0);
  EXPECT_EQ(Collection_setSorting(c, compareInts, -1), 0);
  // The new direction needs this sort before the next ordered addition, which relies on the items
  // already being in descending order to put 6 between 8 and 5.
  EXPECT_EQ(Collection_sort(c), 0);
  EXPECT_EQ(contents(c), (std::vector<int>{8, 5, 2, 2}));
  EXPECT_EQ(Collection_addSorted(c, &items[6]), 5);
  EXPECT_EQ(contents(c), (std::vector<int>{8, 6, 5, 2, 2}));
}

TEST_P(CollectionTest, ForeachContinuesOnNonzero) {
  for (int i = 0; i < 4; i++) Collection_add(c, &items[i]);
  int calls = 0;
  // Zero stops the walk and anything else continues it, the reverse of the array list's enumerate,
  // where 0 goes on. The walk returns 1 even when it was stopped early.
  auto stopAtSecond = [](void *, void *data) { return ++*(int *)data == 2 ? 0 : 1; };
  EXPECT_EQ(Collection_foreach(c, stopAtSecond, &calls), 1);
  EXPECT_EQ(calls, 2);
  calls = 0;
  auto all = [](void *, void *data) { return ++*(int *)data; };
  EXPECT_EQ(Collection_foreach(c, all, &calls), 1);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(Collection_foreach(nullptr, all, &calls), 0);
}

// A walk by index goes on from the item last reached: every change that
// moves items must be seen by the next read, wherever that read starts.
TEST_P(CollectionTest, IndexReadsAfterEachKindOfChange) {
  struct Case {
    const char *name;
    void (*change)(Collection *);
    std::vector<int> expected;
  } cases[] = {
      {"insert by index before", [](Collection *k) { Collection_insertByIndex(k, 2, &items[9]); }, {0, 1, 9, 2, 3, 4, 5, 6, 7}},
      {"insert by index after", [](Collection *k) { Collection_insertByIndex(k, 7, &items[9]); }, {0, 1, 2, 3, 4, 5, 6, 9, 7}},
      {"insert before an item", [](Collection *k) { Collection_insert(k, &items[9], &items[1], 1); }, {0, 9, 1, 2, 3, 4, 5, 6, 7}},
      {"remove by index", [](Collection *k) { Collection_removeByIndex(k, 1); }, {0, 2, 3, 4, 5, 6, 7}},
      {"remove the item reached", [](Collection *k) { Collection_removeByIndex(k, 5); }, {0, 1, 2, 3, 4, 6, 7}},
      {"remove by identity", [](Collection *k) { Collection_remove(k, &items[3]); }, {0, 1, 2, 4, 5, 6, 7}},
      {"swap", [](Collection *k) { Collection_swapByIndex(k, 7, 1); }, {0, 7, 2, 3, 4, 5, 6, 1}},
      {"set", [](Collection *k) { Collection_set(k, 5, &items[9]); }, {0, 1, 2, 3, 4, 9, 6, 7}},
      {"append", [](Collection *k) { Collection_add(k, &items[9]); }, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
      {"sort", [](Collection *k) {
         Collection_setSorting(k, compareInts, -1);
         Collection_sort(k);
       }, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"add sorted", [](Collection *k) {
         // The items are already ascending, so the ordered addition has a valid order to work
         // with. It puts in a second pointer to an item already present, and both stay.
         Collection_setSorting(k, compareInts, 1);
         Collection_addSorted(k, &items[2]);
       }, {0, 1, 2, 2, 3, 4, 5, 6, 7}},
      {"clear and refill", [](Collection *k) {
         Collection_clear(k);
         for (int v : {8, 9}) Collection_add(k, &items[v]);
       }, {8, 9}},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    // The collection is shared by all cases, so each starts by restoring the same eight items.
    Collection_clear(c);
    for (int i = 0; i < 8; i++) Collection_add(c, &items[i]);
    ASSERT_EQ(Collection_get(c, 5), &items[5]); // the walk stands at 5
    t.change(c);
    ASSERT_EQ(Collection_getCount(c), (int)t.expected.size());
    // At the place last reached, forwards from it and backwards to the head.
    int last = (int)t.expected.size() - 1;
    // This read comes first because the loops below would move the walk away from index 5. The
    // refilled collection has only two items, so it has no index 5 to read.
    if (last >= 5) EXPECT_EQ(*(int *)Collection_get(c, 5), t.expected[5]);
    for (int i = 0; i <= last; i++) EXPECT_EQ(*(int *)Collection_get(c, i), t.expected[i]) << "forwards at " << i;
    for (int i = last; i >= 0; i--) EXPECT_EQ(*(int *)Collection_get(c, i), t.expected[i]) << "backwards at " << i;
    EXPECT_EQ(Collection_get(c, last + 1), nullptr);
  }
}
INSTANTIATE_TEST_SUITE_P(PlainAndSynched, CollectionTest, ::testing::Bool());

// A null collection is reported in each call's own terms: queries give 0, null or -1, most changes
// give 16, and set and ordered addition give 0, their usual sign that nothing was done.
TEST(CollectionNull, NullArguments) {
  EXPECT_EQ(Collection_getCount(nullptr), 0);
  EXPECT_EQ(Collection_get(nullptr, 0), nullptr);
  EXPECT_EQ(Collection_getIndex(nullptr, nullptr), -1);
  EXPECT_EQ(Collection_add(nullptr, nullptr), 16);
  EXPECT_EQ(Collection_insertByIndex(nullptr, 0, nullptr), 16);
  EXPECT_EQ(Collection_insert(nullptr, nullptr, nullptr, 1), 16);
  EXPECT_EQ(Collection_set(nullptr, 0, nullptr), 0);
  EXPECT_EQ(Collection_sort(nullptr), 16);
  EXPECT_EQ(Collection_addSorted(nullptr, nullptr), 0);
  Collection_destroy(nullptr);
  Collection_clear(nullptr);
}

// The dictionary hands its values and keys out as collections, which the
// component manager walks to release its components.
TEST(DictionaryCollections, ValuesAndKeys) {
  // This test has no fixture to check the heap, so it measures before and after by itself.
  size_t before = Pal_Mem_Test_allocatedBytes();
  Dictionary *d = DictionaryInt_create(nullptr);
  // The keys 0 to 4 map to items 5 to 9, so the two collections can't be mistaken for each other.
  for (int k = 0; k < 5; k++) DictionaryInt_add(d, k, &items[k + 5]);
  Collection *values = nullptr, *keys = nullptr;
  ASSERT_EQ(DictionaryInt_getValues(d, &values), 0);
  ASSERT_EQ(DictionaryInt_getKeys(d, &keys), 0);
  EXPECT_EQ(contents(values), (std::vector<int>{5, 6, 7, 8, 9})); // table order
  EXPECT_EQ(contents(keys), (std::vector<int>{0, 1, 2, 3, 4}));
  // Both collections are the caller's to destroy, separately from the dictionary, which is
  // released at the end.
  Collection_destroy(values);
  Collection_destroy(keys);
  EXPECT_EQ(DictionaryInt_getValues(nullptr, &values), 16);
  // The variable still held the address of the destroyed collection, so this shows that a failed
  // call overwrites its output with null.
  EXPECT_EQ(values, nullptr);
  DictionaryInt_release(d);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}
