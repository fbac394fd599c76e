/*
 * Exercises the linked list, its sorts, its serialiser and the stack built on it through their
 * public calls, and reads the list's own links where those calls would hide damage. Small integers
 * travel as data pointers, so nothing needs allocating and a recording destroy callback can show
 * which data was dropped and in what order. The fixture tests run twice, once with block sizes of
 * zero and once with tiny blocks of 2 and 3 items, so both kinds of item storage must behave
 * alike. The later tests create their own lists, because they need particular block sizes or no
 * destroy callback.
 */
#include "libraries/strings/containers/list.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/platform/error.h"

namespace {

// The number is the pointer itself, so data made here must not be dereferenced. Zero becomes a
// null pointer, which several tests use on purpose as "no data".
void *num(intptr_t n) { return (void *)n; }
intptr_t val(const void *p) { return (intptr_t)p; }

// Passing null to List_getNext yields the first item, so the same call both starts and continues
// the walk.
std::vector<intptr_t> contents(const List *list) {
  std::vector<intptr_t> out;
  for (List_Item *i = List_getNext(list, nullptr); i != nullptr; i = List_getNext(list, i))
    out.push_back(val(List_getData(i)));
  return out;
}

// Checks the links agree with size and tail.
void expectConsistent(const List *list) {
  int n = 0;
  // Stays null for an empty list, so the final comparison also demands a null tail there.
  const List_Item *last = nullptr;
  for (const List_Item *i = list->head; i != nullptr; i = i->next) {
    n++;
    last = i;
  }
  EXPECT_EQ(n, list->size);
  EXPECT_EQ(last, list->tail);
}

// Compares instead of subtracting, since the difference of two intptr_t values may not fit in the
// int result.
int compareNum(const void *a, const void *b) {
  intptr_t x = val(a), y = val(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Values passed to the destroy callback, in call order. It is a global because the callback
// receives only the data pointer.
std::vector<intptr_t> destroyed;
void recordDestroy(void *data) { destroyed.push_back(val(data)); }

// Counts the pool blocks by following the chunk chain, which the size of the list does not reveal.
int chunkCount(const List *list, std::vector<int> *sizesUnknown = nullptr) {
  (void)sizesUnknown;
  int n = 0;
  for (List_Chunk *c = list->chunks; c != nullptr; c = c->next) n++;
  return n;
}

// The bool parameter picks the storage: false creates the list with block sizes 0 and 0, true with
// a first block of 2 and a growth size of 3.
class ListTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // The vector outlives each test, so drops recorded by the previous one, including those from
    // its TearDown, must go first.
    destroyed.clear();
    ASSERT_EQ(List_create(&list, recordDestroy, GetParam() ? 2 : 0, GetParam() ? 3 : 0), 0);
  }
  void TearDown() override {
    // Also runs after a test that has already destroyed its list. List_destroy nulls the caller's
    // pointer and accepts a pointer that is already null.
    List_destroy(&list);
    EXPECT_EQ(list, nullptr);
  }
  // A failed assertion here leaves only this helper; the calling test carries on.
  void fill(std::initializer_list<intptr_t> values) {
    for (intptr_t v : values) ASSERT_NE(List_add(list, num(v), nullptr, List_Placement_Tail), nullptr);
  }
  List *list = nullptr;
};

TEST_P(ListTest, AddInEveryPlacement) {
  List_Item stray = {nullptr, nullptr};
  // The reference item belongs to no list, yet the add succeeds because there is nothing to be
  // placed against.
  List_Item *a = List_add(list, num(1), &stray, List_Placement_Before); // empty: only item
  ASSERT_NE(a, nullptr);
  List_Item *b = List_add(list, num(2), nullptr, List_Placement_Tail);
  List_add(list, num(0), nullptr, List_Placement_Head);
  List_add(list, num(5), b, List_Placement_After);
  List_add(list, num(4), b, List_Placement_Before);
  List_add(list, num(3), a, List_Placement_After);
  // Step by step: 1; 1 2; 0 1 2; 0 1 2 5; 0 1 4 2 5; and last 3 goes straight after 1.
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{0, 1, 3, 4, 2, 5}));
  expectConsistent(list);

  List_Item foreign = {num(77), nullptr};
  List_add(list, num(6), &foreign, List_Placement_Before); // not in list: appended
  EXPECT_EQ(val(List_getData(list->tail)), 6);
  // Unlike an unknown reference item, a null one is refused for a relative placement, and so is
  // the placement value 4. Nothing is added in either case.
  EXPECT_EQ(List_add(list, num(9), nullptr, List_Placement_After), nullptr);
  EXPECT_EQ(List_add(list, num(9), a, 4), nullptr);
  EXPECT_EQ(List_add(nullptr, num(9), nullptr, List_Placement_Head), nullptr);
  // Six placed items plus the appended 6; the three refused adds leave the count alone.
  EXPECT_EQ(List_getSize(list), 7);
  expectConsistent(list);

  EXPECT_EQ(List_getItemIndex(list, b), 4);
  EXPECT_EQ(List_getItemIndex(list, &foreign), -1);
  EXPECT_EQ(List_getByIndex(list, 4), b);
  // Seven items have indexes 0 to 6, so 7 is the first one past the end. Both it and a negative
  // index give null.
  EXPECT_EQ(List_getByIndex(list, 7), nullptr);
  EXPECT_EQ(List_getByIndex(list, -1), nullptr);
  EXPECT_EQ(List_isLastItem(list, list->tail), 1);
  EXPECT_EQ(List_isLastItem(list, b), 0);
}

TEST_P(ListTest, RemoveDropsDataAndNullsTheCallersItem) {
  fill({1, 2, 3});
  List_Item *last = list->tail;
  // Takes the address of the caller's pointer so that it can be nulled, which makes a repeated
  // call with the same variable harmless.
  EXPECT_EQ(kelda_List_remove(list, &last), 0);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{3}));
  EXPECT_EQ(kelda_List_remove(list, &last), 0); // second call: nothing
  EXPECT_EQ(destroyed.size(), 1u);
  expectConsistent(list);

  List_Item *first = list->head;
  EXPECT_EQ(kelda_List_remove(list, &first), 0);
  // One item is left, so head and tail name the same item and both must become null.
  List_Item *only = list->head;
  EXPECT_EQ(kelda_List_remove(list, &only), 0);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{3, 1, 2}));

  List_Item foreign = {num(5), nullptr};
  List_Item *f = &foreign;
  fill({8});
  // An item of no list is reported, and the caller's pointer keeps its value because nothing was
  // removed.
  EXPECT_EQ(kelda_List_remove(list, &f), Error_NotFound);
  EXPECT_EQ(f, &foreign);
  EXPECT_EQ(List_getSize(list), 1);
  EXPECT_EQ(kelda_List_remove(nullptr, &f), 1);
  EXPECT_EQ(kelda_List_remove(list, nullptr), 1);

  // Items come back from the pool (or the heap) as good as new.
  fill({4, 5});
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{8, 4, 5}));
  // Forget the earlier removals, so that what follows shows only the drops made by List_destroy,
  // which run from head to tail.
  destroyed.clear();
  List_destroy(&list);
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{8, 4, 5}));
}

TEST_P(ListTest, SetDataDestroysOnlyNonNullOldData) {
  // Starts with null data, so the first List_setData has no old value to hand to the destroy
  // callback.
  List_Item *item = List_add(list, nullptr, nullptr, List_Placement_Tail);
  EXPECT_EQ(List_setData(list, item, num(1)), 0);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(List_setData(list, item, num(2)), 0);
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{1}));
  // Overwriting skips the destroy callback: 2 is replaced by 3 and never recorded. The caller
  // stays responsible for the old data.
  EXPECT_EQ(List_overwriteData(item, num(3)), 0);
  EXPECT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(val(List_getData(item)), 3);
  EXPECT_EQ(List_setData(nullptr, item, num(1)), 1);
  EXPECT_EQ(List_overwriteData(nullptr, num(1)), 1);
  // Dropping an item with null data still tells the owner.
  List_overwriteData(item, nullptr);
  kelda_List_remove(list, &item);
  // The null data is recorded as 0, so the rule that skips null applies to replacing data, not to
  // removing an item.
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{1, 0}));
}

TEST_P(ListTest, AddOrderedFollowsEqualItems) {
  fill({1, 2, 3});
  List_Item *item = List_addOrdered(list, num(2), compareNum, 0);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 2, 3}));
  // Index 2 and not 1: the new 2 was put behind the 2 already there, which the contents alone
  // could not show.
  EXPECT_EQ(List_getItemIndex(list, item), 2);
  List_addOrdered(list, num(0), compareNum, 0);
  List_addOrdered(list, num(9), compareNum, 0);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{0, 1, 2, 2, 3, 9}));
  expectConsistent(list);

  List *desc = nullptr;
  ASSERT_EQ(List_create(&desc, nullptr, 0, 0), 0);
  // The last argument, 1, turns the order round. The list grows as 5; 5 1; 7 5 1; 7 5 5 1; 7 5 5 3
  // 1.
  for (intptr_t v : {5, 1, 7, 5, 3}) List_addOrdered(desc, num(v), compareNum, 1);
  EXPECT_EQ(contents(desc), (std::vector<intptr_t>{7, 5, 5, 3, 1}));
  List_destroy(&desc);
  // Without a compare function there is no place to choose, so nothing is added and null comes
  // back.
  EXPECT_EQ(List_addOrdered(list, num(1), nullptr, 0), nullptr);
}

TEST_P(ListTest, MoveBeforeAndAfter) {
  fill({1, 2, 3, 4});
  List_Item *one = List_getByIndex(list, 0), *two = List_getByIndex(list, 1),
            *four = List_getByIndex(list, 3);
  // Moves the head behind the tail, so both ends of the list change in a single call.
  EXPECT_EQ(List_move(list, one, four, List_Placement_After), 0);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{2, 3, 4, 1}));
  expectConsistent(list);
  EXPECT_EQ(List_move(list, one, two, List_Placement_Before), 0);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 3, 4}));
  expectConsistent(list);
  EXPECT_EQ(List_move(list, four, one, List_Placement_Before), 0);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{4, 1, 2, 3}));
  expectConsistent(list);
  EXPECT_EQ(List_move(list, four, one, List_Placement_Before), 0); // already there
  // Moving an item next to itself succeeds and changes nothing; unlinking it first would lose the
  // reference point.
  EXPECT_EQ(List_move(list, one, one, List_Placement_After), 0);
  EXPECT_EQ(List_move(list, one, two, 1), 1);
  EXPECT_EQ(List_move(nullptr, one, two, 2), 1);
  List_Item foreign = {nullptr, nullptr};
  // The moved item must belong to the list. The order checked below also proves that none of the
  // refused or idle moves disturbed the links.
  EXPECT_EQ(List_move(list, &foreign, two, List_Placement_After), Error_NotFound);
  EXPECT_EQ(contents(list), (std::vector<intptr_t>{4, 1, 2, 3}));
}

struct Pair {
  int key;
  char tag;
};
// Looks at the key only, so pairs with equal keys tie and their tags reveal whether a sort kept
// their order. Subtraction cannot overflow with keys from 1 to 3.
int comparePairs(const void *a, const void *b) {
  return ((const Pair *)a)->key - ((const Pair *)b)->key;
}
std::string tags(const List *list) {
  std::string s;
  for (List_Item *i = list->head; i != nullptr; i = i->next) s += ((Pair *)i->data)->tag;
  return s;
}

TEST(ListSort, BothSortsAreStable) {
  Pair pairs[] = {{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}};
  using SortFn = int (*)(List *, List_CompareFn, int);
  for (SortFn sort : {List_sort, List_fastDataSwapSort}) {
    for (int descending : {0, 1}) {
      List *list = nullptr;
      ASSERT_EQ(List_create(&list, nullptr, 0, 0), 0);
      // The list holds pointers into the local array and was created without a destroy callback,
      // so destroying it leaves the pairs alone.
      for (Pair &p : pairs) List_add(list, &p, nullptr, List_Placement_Tail);
      List_Item *firstItem = list->head;
      ASSERT_EQ(sort(list, comparePairs, descending), 0);
      // Ascending gives 1b 1e 2d 3a 3c, descending 3a 3c 2d 1b 1e. Ties keep insertion order both
      // ways, so descending is not simply the ascending result reversed, which would read "cadeb".
      EXPECT_EQ(tags(list), descending ? "acdbe" : "bedac");
      expectConsistent(list);
      // This sort exchanges data between items that stay linked as they were. An item pointer held
      // across it may therefore refer to other data afterwards.
      if (sort == List_fastDataSwapSort) {
        EXPECT_EQ(list->head, firstItem); // items stay
      }
      EXPECT_EQ(sort(list, nullptr, 0), 1);
      List_destroy(&list);
    }
  }
  EXPECT_EQ(List_sort(nullptr, comparePairs, 0), 1);
}

TEST(ListSort, LargeRandomList) {
  List *list = nullptr;
  ASSERT_EQ(List_create(&list, nullptr, 16, 16), 0);
  uint32_t x = 12345;
  std::vector<intptr_t> expected;
  for (int i = 0; i < 5000; i++) {
    // A fixed seed and wrapping unsigned arithmetic repeat the same sequence on every run. The
    // upper bits are used because the low bits of such a generator repeat quickly.
    x = x * 1103515245u + 12345u;
    // Only 1000 different values for 5000 items, so many ties are certain. A value of 0 is stored
    // as null data, which the sort must treat like the rest.
    intptr_t v = (intptr_t)(x >> 16) % 1000;
    expected.push_back(v);
    List_add(list, num(v), nullptr, List_Placement_Head);
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(List_sort(list, compareNum, 0), 0);
  EXPECT_EQ(contents(list), expected);
  expectConsistent(list);
  List_destroy(&list);
}

// A result of 0 reports a match and 1 lets the search go on.
int findEqual(const void *key, void *data) { return val(key) == val(data) ? 0 : 1; }
// With 2 for an answer, List_find returns null even though the value is in the list.
int stopAtFirst(const void *, void *) { return 2; }

TEST_P(ListTest, FindAndEnumerate) {
  fill({1, 2, 3, 2});
  List_Item *two = List_find(list, num(2), findEqual, nullptr);
  EXPECT_EQ(List_getItemIndex(list, two), 1);
  // The search starts behind the given item, so passing the previous hit finds the next one: index
  // 1 first, then index 3.
  EXPECT_EQ(List_getItemIndex(list, List_find(list, num(2), findEqual, two)), 3);
  // With no callback the data pointers themselves are compared with the key.
  EXPECT_EQ(List_getItemIndex(list, List_find(list, num(3), nullptr, nullptr)), 2);
  EXPECT_EQ(List_find(list, num(2), stopAtFirst, nullptr), nullptr);
  EXPECT_EQ(List_find(list, num(7), findEqual, nullptr), nullptr);

  // The callbacks are passed as plain functions and cannot capture, so the list and the results
  // travel through the user pointer.
  struct Visit {
    List *list;
    std::vector<intptr_t> seen;
  } visit = {list, {}};
  auto removeEach = [](List_Item *item, void *user) {
    Visit *v = (Visit *)user;
    v->seen.push_back(val(item->data));
    // Removes the item being visited, so the enumeration must not rely on it after the callback
    // returns. Only the lambda's own copy of the pointer is nulled.
    kelda_List_remove(v->list, &item);
    return 0;
  };
  EXPECT_EQ(List_enumerate(list, removeEach, &visit, nullptr), 0);
  EXPECT_EQ(visit.seen, (std::vector<intptr_t>{1, 2, 3, 2}));
  EXPECT_EQ(List_getSize(list), 0);

  fill({1, 2, 3});
  auto stopAtTwo = [](List_Item *item, void *) { return val(item->data) == 2 ? 1 : 0; };
  auto endAtTwo = [](List_Item *item, void *) { return val(item->data) == 2 ? -1 : 0; };
  // A positive result stops the walk and is returned, while a negative one also stops it but
  // counts as success.
  EXPECT_EQ(List_enumerate(list, stopAtTwo, nullptr, nullptr), 1);
  EXPECT_EQ(List_enumerate(list, endAtTwo, nullptr, nullptr), 0);
  // The walk begins behind the given item. Starting from the 2 it sees only the 3, so the callback
  // never stops it.
  EXPECT_EQ(List_enumerate(list, stopAtTwo, nullptr, list->head->next), 0);
  EXPECT_EQ(List_enumerate(nullptr, stopAtTwo, nullptr, nullptr), 1);
}

INSTANTIATE_TEST_SUITE_P(PoolAndHeap, ListTest, ::testing::Values(false, true));

TEST(ListPool, BlocksDoubleAndAreKept) {
  List *list = nullptr;
  ASSERT_EQ(List_create(&list, nullptr, 1, 5), 0);
  EXPECT_EQ(chunkCount(list), 1);
  std::vector<int> growthPoints;
  // 36 is exactly 1 + 5 + 10 + 20, so four blocks are filled to the last item and a fifth must not
  // appear.
  for (int i = 0; i < 36; i++) {
    int before = chunkCount(list);
    List_add(list, num(i), nullptr, List_Placement_Tail);
    if (chunkCount(list) != before) growthPoints.push_back(i);
  }
  // Blocks of 1, 5, 10, 20: new blocks at items 1, 6 and 16 (zero-based).
  EXPECT_EQ(growthPoints, (std::vector<int>{1, 6, 16}));
  while (list->head != nullptr) {
    // The head is read again on every round, because removal nulls the pointer and the old item is
    // gone.
    List_Item *item = list->head;
    kelda_List_remove(list, &item);
  }
  // Empty blocks stay with the list for later adds and are released only with the list.
  EXPECT_EQ(chunkCount(list), 4);
  List_destroy(&list);

  // Block sizes must both be zero or both be set; a single zero is refused and the list pointer
  // stays null.
  EXPECT_EQ(List_create(&list, nullptr, 1, 0), 1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(List_create(&list, nullptr, 0, 4), 1);
  EXPECT_EQ(List_create(nullptr, nullptr, 0, 0), 1);
  List_destroy(nullptr);
  List_destroy(&list);
}

struct Archive {
  // Must stay the first member: the callback receives a pointer to it and casts that to the whole
  // Archive.
  List_Archive base;
  std::vector<intptr_t> *values;
  // Number of item calls completed so far, used both as the read position and as the number to
  // compare with failAt.
  size_t next;
  int failAt;     // phase-2 call that fails, or -1
  int failResult; // its result
  std::string phases;
};

int serialiseCallback(int phase, void *owner, List_Item *item, List_Archive *archive) {
  Archive *a = (Archive *)archive;
  EXPECT_EQ(owner, (void *)a);
  // Records the phase as a digit, so the order of calls can be compared as a string: 0 opens, 2 is
  // an item, 1 closes.
  a->phases += (char)('0' + phase);
  if (phase != List_SerialisePhase_Item) return 0;
  // Fails before the item or the counter is touched, so a failed call leaves no trace except its
  // phase digit.
  if ((int)a->next == a->failAt) return a->failResult;
  if (a->base.reading == 0) {
    a->values->push_back(val(item->data));
  } else if (a->next < a->values->size()) {
    item->data = num((*a->values)[a->next]);
  } else {
    // The end is noticed only when a value is asked for and none is left. The item offered in that
    // call gets no data and must not stay in the list.
    a->base.endOfData = 1;
  }
  a->next++;
  return 0;
}

TEST(ListSerialise, WritesAndReadsThroughTheCallback) {
  std::vector<intptr_t> values;
  List *list = nullptr;
  ASSERT_EQ(List_create(&list, nullptr, 0, 0), 0);
  for (intptr_t v : {4, 5, 6}) List_add(list, num(v), nullptr, List_Placement_Tail);
  Archive out = {{0, 0, nullptr}, &values, 0, -1, 0, ""};
  EXPECT_EQ(List_serialise(list, &out, serialiseCallback, &out.base), 0);
  EXPECT_EQ(values, (std::vector<intptr_t>{4, 5, 6}));
  EXPECT_EQ(out.phases, "02221");

  List *back = nullptr;
  ASSERT_EQ(List_create(&back, nullptr, 2, 2), 0);
  Archive in = {{1, 0, nullptr}, &values, 0, -1, 0, ""};
  EXPECT_EQ(List_serialise(back, &in, serialiseCallback, &in.base), 0);
  EXPECT_EQ(contents(back), values);
  // One more item call than in writing: three deliver values and the fourth discovers the end.
  EXPECT_EQ(in.phases, "022221");
  expectConsistent(back);
  List_destroy(&back);

  // A failing item: reading stops with 1, the item is dropped, End still runs.
  ASSERT_EQ(List_create(&back, nullptr, 0, 0), 0);
  // Fails the second item call with result 1, after the value 4 has been read.
  Archive bad = {{1, 0, nullptr}, &values, 0, 1, 1, ""};
  EXPECT_EQ(List_serialise(back, &bad, serialiseCallback, &bad.base), 1);
  EXPECT_EQ(contents(back), (std::vector<intptr_t>{4}));
  // The callback failed before it could set this, so the flag comes from List_serialise itself.
  EXPECT_EQ(bad.base.endOfData, 1);
  EXPECT_EQ(bad.phases, "0221");
  EXPECT_EQ(Error_readIgnoreErrOom(), 1); // the out-of-memory was recorded
  List_destroy(&back);

  Archive badWrite = {{0, 0, nullptr}, &values, 0, 0, 7, ""};
  // The callback's own result, 7, is not passed on; the caller sees 1. The closing phase still
  // runs after the failure.
  EXPECT_EQ(List_serialise(list, &badWrite, serialiseCallback, &badWrite.base), 1);
  EXPECT_EQ(badWrite.phases, "021");
  EXPECT_EQ(List_serialise(nullptr, &out, serialiseCallback, &out.base), 1);
  EXPECT_EQ(List_serialise(list, &out, nullptr, &out.base), 1);
  List_destroy(&list);
}

TEST(Stack, PushPopPeek) {
  Stack *stack = Stack_create();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(Stack_pop(stack), nullptr);
  EXPECT_EQ(Stack_peek(stack), nullptr);
  // Null is the answer for an empty stack, so it cannot be pushed as a value. The refused push
  // returns null and a good one returns its data.
  EXPECT_EQ(Stack_push(stack, nullptr), nullptr);
  EXPECT_EQ(List_getSize(stack), 0);
  for (intptr_t v = 1; v <= 30; v++) EXPECT_EQ(Stack_push(stack, num(v)), num(v));
  EXPECT_EQ(val(Stack_peek(stack)), 30);
  // Index 0 is the bottom of the stack, the oldest item, and not the one that is popped next.
  EXPECT_EQ(val(Stack_getByIndex(stack, 0)), 1);
  EXPECT_EQ(Stack_getByIndex(stack, 30), nullptr);
  for (intptr_t v = 30; v >= 1; v--) EXPECT_EQ(val(Stack_pop(stack)), v);
  EXPECT_EQ(Stack_pop(stack), nullptr);
  // The first three blocks hold 25 items, so the 26th push needs the fourth. All of them remain
  // after the stack has been emptied.
  EXPECT_EQ(chunkCount(stack), 4); // blocks of 10, 5, 10 and 20 items
  Stack_destroy(stack);
  Stack_destroy(nullptr);
}

} // namespace
