// Array lists: growth, sorted mode, splicing, enumeration and who frees
// what. Pointer lists hold heap blocks from Pal_Mem_malloc, so the
// sanitizers catch a pointer destroyed twice or never.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/tests/balance.h"

namespace {

// destroyItem appends here, so a test can compare both which items were destroyed and in what
// order. It is global because the callback gets nothing but the item, so the fixture has to clear
// it before each test.
std::vector<int> destroyed; // values of the items given up, in order

// Items are heap ints.
int *item(int v) {
  // The block belongs to whoever holds the pointer until a list accepts it. A list made with
  // destroyItem then frees it, while an item that is popped or refused has to be freed by the
  // test.
  int *p = (int *)Pal_Mem_malloc(sizeof(int));
  *p = v;
  return p;
}
void destroyItem(void *p) {
  // The value is copied out first, because the block can't be read once it has been freed.
  destroyed.push_back(*(int *)p);
  Pal_Mem_free(p);
}
// Comparator over slot addresses.
int compareSlots(const void *a, const void *b) {
  // A slot holds an int pointer, so the comparator gets the address of a pointer and dereferences
  // twice to reach the value. A search key has to have the same shape, which is why the sorted
  // test passes &keyPtr and not &key.
  int x = **(int *const *)a, y = **(int *const *)b;
  // Comparing instead of subtracting gives -1, 0 or 1 without overflow for any two ints: 5 and 20
  // give -1, 20 and 5 give 1.
  return x < y ? -1 : x > y;
}
// Returns 0 for a match, like a comparator that finds two values equal. Here the key is a plain
// int pointer, while the other argument is still a slot address.
int matchValue(const void *key, const void *slot) { return *(const int *)key != **(int *const *)slot; }

// Copies the values out by index and leaves ownership with the list, so it can be called between
// any two changes.
std::vector<int> values(const ArrayListPtr *l) {
  std::vector<int> v;
  for (int i = 0; i < ArrayListPtr_size(l); i++) {
    void *p;
    ArrayListPtr_get(l, i, &p);
    v.push_back(*(int *)p);
  }
  return v;
}

// The list returned owns its items and the caller must destroy it. The checks are EXPECT because a
// gtest ASSERT returns without a value and can't be used in a function that returns one.
ArrayListPtr *makeList(std::initializer_list<int> vs, int capacity = 2, int step = 2) {
  ArrayListPtr *l = nullptr;
  EXPECT_EQ(ArrayListPtr_create(capacity, step, destroyItem, &l), 0);
  for (int v : vs) EXPECT_EQ(ArrayListPtr_add(l, item(v)), 0);
  return l;
}

// The element type of the struct lists. The tests set payload from key (k * 10 or k + 1), so a
// matching payload shows that the whole element was kept and not just its key.
struct Rec {
  int key;
  int payload;
};
std::vector<int> destroyedRecs;
// Frees nothing: the tests allocate no block per Rec, since the elements live in slots the list
// hands out. Logging the key is enough to see which elements were given up.
void destroyRec(void *p) { destroyedRecs.push_back(((Rec *)p)->key); }
int compareRec(const void *a, const void *b) {
  int x = ((const Rec *)a)->key, y = ((const Rec *)b)->key;
  return x < y ? -1 : x > y;
}
// Takes a bare int as the key, whereas compareRec needs a whole Rec on both sides. Like
// matchValue, it returns 0 on a match.
int matchRec(const void *key, const void *e) { return *(const int *)key != ((const Rec *)e)->key; }

std::vector<int> keys(const ArrayListStruct *l) {
  std::vector<int> v;
  for (int i = 0; i < ArrayListStruct_size(l); i++) {
    void *p;
    ArrayListStruct_getPtr(l, i, &p);
    v.push_back(((Rec *)p)->key);
  }
  return v;
}

// Starts with room for one element and a step of 3, so four keys take the capacity from 1 to 4.
// Each slot is filled as soon as it is allocated, before another allocation can make the list
// grow.
ArrayListStruct *makeRecs(std::initializer_list<int> ks, ArrayList_DestroyFn fn = destroyRec) {
  ArrayListStruct *l = nullptr;
  EXPECT_EQ(ArrayListStruct_create(1, 3, sizeof(Rec), fn, &l), 0);
  for (int k : ks) {
    void *p;
    EXPECT_EQ(ArrayListStruct_allocate(l, &p), 0);
    *(Rec *)p = Rec{k, k * 10};
  }
  return l;
}

class ArrayListTest : public BalancedTest {
protected:
  // The base call has to stay, as it records the heap level that the check after the test compares
  // with. The two logs outlive a test, so entries from the previous one would otherwise appear in
  // the next comparison.
  void SetUp() override {
    BalancedTest::SetUp();
    destroyed.clear();
    destroyedRecs.clear();
  }
};

} // namespace

TEST_F(ArrayListTest, CreateRejectsBadArguments) {
  // Starts as a non-null dummy, so the null check further down proves that a refused create
  // overwrites the output.
  ArrayListPtr *p = (ArrayListPtr *)1;
  EXPECT_EQ(ArrayListPtr_create(0, 1, destroyItem, nullptr), 8);
  EXPECT_EQ(ArrayListPtr_create(-1, 1, destroyItem, &p), 8);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ArrayListPtr_create(0, 0, destroyItem, &p), 8);
  // A pointer list must have a destroy function, while a struct list accepts null for it, as later
  // tests do. In the struct calls below it is the element size of 0 and the step of -2 that are
  // refused.
  EXPECT_EQ(ArrayListPtr_create(0, 1, nullptr, &p), 8);
  ArrayListStruct *s = nullptr;
  EXPECT_EQ(ArrayListStruct_create(0, 1, 0, nullptr, &s), 8);
  EXPECT_EQ(ArrayListStruct_create(0, -2, 4, nullptr, &s), 8);
  EXPECT_EQ(ArrayListPtr_add(nullptr, nullptr), 8);
  EXPECT_EQ(ArrayListPtr_reverse(nullptr), 8);
  EXPECT_EQ(ArrayListStruct_reverse(nullptr), 8);
  // A size query has no way to report an error, so a null list counts as empty instead of giving
  // 8.
  EXPECT_EQ(ArrayListPtr_size(nullptr), 0);
  EXPECT_EQ(ArrayListStruct_size(nullptr), 0);
}

TEST_F(ArrayListTest, GrowthFollowsTheStep) {
  ArrayListPtr *l = nullptr;
  ASSERT_EQ(ArrayListPtr_create(0, 3, destroyItem, &l), 0);
  // A capacity of 0 is valid and allocates no storage; the first addition does that.
  EXPECT_EQ(l->capacity, 0);
  EXPECT_EQ(l->storage, nullptr);
  std::vector<int> caps;
  for (int i = 0; i < 7; i++) {
    ArrayListPtr_add(l, item(i));
    caps.push_back(l->capacity);
  }
  // The first, fourth and seventh additions find the list full, giving 3, 6 and 9. At capacity 6,
  // half the capacity equals the step of 3, so the fixed and the proportional growth rule agree
  // here.
  EXPECT_EQ(caps, (std::vector<int>{3, 3, 3, 6, 6, 6, 9}));
  // Preset to a non-null dummy to show that an index out of range writes null. Index 7 lies within
  // the capacity of 9 but equals the count, so the count is what bounds a read.
  void *p = (void *)1;
  ArrayListPtr_get(l, 7, &p);
  EXPECT_EQ(p, nullptr);
  ArrayListPtr_get(l, -1, &p);
  EXPECT_EQ(p, nullptr);
  ArrayListPtr_destroy(&l);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// Past twice the step a list grows by half its capacity: filling it with
// 100,000 items takes a few dozen reallocations, not one per step, and the
// room left over stays below half the count (plus the step).
TEST_F(ArrayListTest, GrowthBecomesGeometric) {
  const int n = 100000;
  ArrayListPtr *p = nullptr;
  ArrayListStruct *s = nullptr;
  // The items are all null, so the destroy function has nothing to do, but it must still be passed
  // because create refuses a null one.
  ASSERT_EQ(ArrayListPtr_create(0, 1, [](void *) {}, &p), 0);
  ASSERT_EQ(ArrayListStruct_create(0, 4, sizeof(int), nullptr, &s), 0);
  int pGrowths = 0, sGrowths = 0;
  for (int i = 0; i < n; i++) {
    int before = p->capacity;
    ASSERT_EQ(ArrayListPtr_add(p, nullptr), 0);
    // The comparison adds 1 when the capacity changed and 0 otherwise, which counts the
    // reallocations.
    pGrowths += p->capacity != before;
    before = s->capacity;
    void *slot = nullptr;
    ASSERT_EQ(ArrayListStruct_allocate(s, &slot), 0);
    *(int *)slot = i;
    sGrowths += s->capacity != before;
  }
  // Growth by half needs about 29 rounds to reach 100,000, as 1.5 to the power 29 is about
  // 128,000. The limit of 40 leaves room for the small early steps, but would fail at once if
  // growth stayed at one step per round.
  EXPECT_LT(pGrowths, 40);
  EXPECT_LT(sGrowths, 40);
  // A list grows only when full, so its last growth started below n and added at most half of that
  // or one step. The bound is therefore n + n / 2 plus the step, which is 1 here and 4 for the
  // struct list.
  EXPECT_LE(p->capacity, n + n / 2 + 1);
  EXPECT_LE(s->capacity, n + n / 2 + 4);
  void *last = nullptr;
  ArrayListStruct_getPtr(s, n - 1, &last);
  // Reads back the final element, so the counts above can't pass with storage that lost its
  // contents.
  EXPECT_EQ(*(int *)last, n - 1);
  ArrayListPtr_destroy(&p);
  ArrayListStruct_destroy(&s);
}

TEST_F(ArrayListTest, ReferencesDelayTheFree) {
  ArrayListPtr *l = makeList({1, 2});
  // A second variable for the same list, because destroy takes the variable's address and sets it
  // to null only when the last reference goes.
  ArrayListPtr *h = l;
  EXPECT_EQ(ArrayListPtr_addReference(l), l);
  ArrayListPtr_destroy(&h);
  EXPECT_EQ(h, l); // first destroy only drops the count
  EXPECT_TRUE(destroyed.empty());
  ArrayListPtr_destroy(&h);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
  ArrayListPtr_destroy(&h); // null list: nothing
  ArrayListPtr_destroy(nullptr);
}

// Pop passes ownership to the caller, so the test frees both items itself and the log stays empty.
// Popping an empty list writes null, and that is how a caller can tell that nothing is left.
TEST_F(ArrayListTest, PopHandsOverWithoutDestroying) {
  ArrayListPtr *l = makeList({1, 2});
  void *p;
  ArrayListPtr_pop(l, &p);
  EXPECT_EQ(*(int *)p, 2);
  Pal_Mem_free(p);
  ArrayListPtr_pop(l, &p);
  Pal_Mem_free(p);
  ArrayListPtr_pop(l, &p);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(destroyed.empty());
  ArrayListPtr_destroy(&l);
}

// Room reserved ahead: the additions it was made for succeed with every
// allocation failing.
TEST_F(ArrayListTest, ReservedRoomTakesAdditionsWithoutAllocating) {
  ArrayListPtr *l = nullptr;
  ASSERT_EQ(ArrayListPtr_create(1, 1, destroyItem, &l), 0);
  EXPECT_EQ(ArrayListPtr_reserve(l, -1), 8);
  EXPECT_EQ(ArrayListPtr_reserve(nullptr, 1), 8);
  ASSERT_EQ(ArrayListPtr_reserve(l, 3), 0);
  // These ints are on the stack, although the list's destroy function frees what it is given. They
  // must all be popped before the list is destroyed.
  int values[3] = {1, 2, 3};
  Pal_Mem_Test_failAllocation(1, 0);
  for (int &v : values) EXPECT_EQ(ArrayListPtr_add(l, &v), 0);
  // Three reserved places are used up, so a fourth item needs growth, which can't succeed now. The
  // failed addition leaves the list as it was.
  EXPECT_NE(ArrayListPtr_add(l, &values[0]), 0);
  Pal_Mem_Test_disarm();
  // The starting value only gets the loop past its first test. It then pops until the empty list
  // writes null, so destroyItem never sees a stack address.
  for (void *p = &values[0]; p != nullptr;) ArrayListPtr_pop(l, &p);
  ArrayListPtr_destroy(&l);
}

TEST_F(ArrayListTest, SortedAddInsertsOrReplaces) {
  ArrayListPtr *l = makeList({});
  // The steps run on one list, so each row's contents build on the row before, and destroyedAfter
  // is the whole log so far and not just that step's share.
  static const struct {
    int value;
    std::vector<int> after;
    std::vector<int> destroyedAfter;
  } steps[] = {
      {20, {20}, {}},
      {10, {10, 20}, {}},           // smaller than the one element: index 0
      {30, {10, 20, 30}, {}},       // larger: index 1 of a 2-list -> end
      {5, {5, 10, 20, 30}, {}},     // smaller than all of 3 inserts at 0
      {25, {5, 10, 20, 25, 30}, {}},
      {20, {5, 10, 20, 25, 30}, {20}}, // equal: old one destroyed, count kept
  };
  for (const auto &s : steps) {
    ASSERT_EQ(ArrayListPtr_addSorted(l, compareSlots, item(s.value)), 0);
    EXPECT_EQ(values(l), s.after) << s.value;
    EXPECT_EQ(destroyed, s.destroyedAfter) << s.value;
  }
  int key = 25;
  // The comparator expects slot addresses, so the key is wrapped in a pointer that stands in for a
  // slot. Changing key later changes what is searched for without touching keyPtr.
  int *keyPtr = &key;
  void *found;
  ArrayListPtr_findSorted(l, compareSlots, &keyPtr, &found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*(int *)found, 25);
  key = 26;
  ArrayListPtr_findSorted(l, compareSlots, &keyPtr, &found);
  EXPECT_EQ(found, nullptr);
  key = 10;
  // The unsorted find takes a match function and gets the plain int, unlike the sorted search
  // above it.
  ArrayListPtr_find(l, matchValue, &key, &found);
  EXPECT_EQ(*(int *)found, 10);
  // Removal treats a result of 0 as a match, so the comparator serves here too. The matching item
  // is destroyed, not handed back, which is why 10 ends the log.
  ArrayListPtr_remove(l, compareSlots, &keyPtr);
  EXPECT_EQ(values(l), (std::vector<int>{5, 20, 25, 30}));
  EXPECT_EQ(destroyed.back(), 10);
  int *refused = item(1);
  EXPECT_EQ(ArrayListPtr_addSorted(l, nullptr, refused), 8); // stays the caller's
  // The refused item is still the test's to dispose of, so it is added plainly. It lands at the
  // end, out of order, which gives the sort below something to move: 1 goes from last to first.
  ArrayListPtr_add(l, refused);
  ArrayListPtr_sort(l, compareSlots);
  EXPECT_EQ(values(l), (std::vector<int>{1, 5, 20, 25, 30}));
  ArrayListPtr_reverse(l);
  EXPECT_EQ(values(l), (std::vector<int>{30, 25, 20, 5, 1}));
  ArrayListPtr_destroy(&l);
}

// The range runs from first to last inclusive, so 1 to 2 removes two items. With last below first
// nothing is removed and the insertion goes before first; first may equal the count of 5 to
// append, but 6 is refused. Removed items go to the caller's list if one is asked for and are
// destroyed otherwise.
TEST_F(ArrayListTest, SpliceCases) {
  static const struct {
    const char *name;
    int first, last;
    std::vector<int> insert;
    bool wantRemoved;
    int result;
    std::vector<int> after, removed, destroyedNow;
  } cases[] = {
      {"remove middle", 1, 2, {}, false, 0, {0, 3, 4}, {}, {1, 2}},
      {"remove into list", 1, 2, {}, true, 0, {0, 3, 4}, {1, 2}, {}},
      {"pure insert", 2, 1, {7, 8}, false, 0, {0, 1, 7, 8, 2, 3, 4}, {}, {}},
      {"insert at end", 5, 4, {7}, false, 0, {0, 1, 2, 3, 4, 7}, {}, {}},
      {"replace range", 0, 3, {9}, true, 0, {9, 4}, {0, 1, 2, 3}, {}},
      {"last below first", 3, 0, {}, false, 0, {0, 1, 2, 3, 4}, {}, {}},
      {"first negative", -1, 0, {}, false, 8, {0, 1, 2, 3, 4}, {}, {}},
      {"last past end", 0, 5, {}, false, 8, {0, 1, 2, 3, 4}, {}, {}},
      {"first past end", 6, 4, {7}, false, 8, {0, 1, 2, 3, 4}, {}, {}},
  };
  for (const auto &c : cases) {
    destroyed.clear();
    ArrayListPtr *l = makeList({0, 1, 2, 3, 4});
    ArrayListPtr *ins = nullptr;
    if (!c.insert.empty()) {
      ins = makeList({});
      for (int v : c.insert) ArrayListPtr_add(ins, item(v));
    }
    // A dummy value, so that the checks below can hold only if the splice itself stored a list
    // here.
    ArrayListPtr *removed = (ArrayListPtr *)1;
    EXPECT_EQ(ArrayListPtr_splice(l, c.first, c.last, ins, c.wantRemoved ? &removed : nullptr), c.result)
        << c.name;
    EXPECT_EQ(values(l), c.after) << c.name;
    EXPECT_EQ(destroyed, c.destroyedNow) << c.name;
    if (c.wantRemoved) {
      ASSERT_NE(removed, nullptr) << c.name;
      EXPECT_EQ(values(removed), c.removed) << c.name;
      // The list of removed items is made with room for one more than it holds: 3 for two items, 5
      // for four.
      EXPECT_EQ(removed->capacity, (int)c.removed.size() + 1) << c.name;
      ArrayListPtr_destroy(&removed);
    }
    if (ins != nullptr) {
      // A successful splice moves the items out but leaves the inserted list for the caller to
      // destroy. In the refused case it still owns its item 7, and destroying it below is what
      // frees that.
      if (c.result == 0) {
        EXPECT_EQ(ArrayListPtr_size(ins), 0) << c.name; // emptied, still allocated
        EXPECT_NE(ins->storage, nullptr);
      }
      ArrayListPtr_destroy(&ins);
    }
    ArrayListPtr_destroy(&l);
  }
}

// The callback's result steers the walk. 1 stops and is returned, -1 stops but returns 0, -2
// removes the current item and stops, and -3 removes it and goes on. 0 goes on, and so does 5. In
// "remove some" items 2 and 4 go, yet 3 is still visited, so a removal must not skip the item that
// moves up.
TEST_F(ArrayListTest, EnumerateResults) {
  struct Script {
    std::vector<int> results; // per call, in call order
    size_t call;
  };
  static const struct {
    const char *name;
    std::vector<int> results;
    int expected;
    std::vector<int> after;
    std::vector<int> destroyedNow;
    int calls;
  } cases[] = {
      {"walk all", {0, 0, 0, 0}, 0, {1, 2, 3, 4}, {}, 4},
      {"stop 1", {0, 1}, 1, {1, 2, 3, 4}, {}, 2},
      {"stop -1", {-1}, 0, {1, 2, 3, 4}, {}, 1},
      {"remove and stop", {0, -2}, 0, {1, 3, 4}, {2}, 2},
      {"remove all", {-3, -3, -3, -3}, 0, {}, {1, 2, 3, 4}, 4},
      {"remove some", {0, -3, 5, -3}, 0, {1, 3}, {2, 4}, 4},
  };
  for (const auto &c : cases) {
    destroyed.clear();
    ArrayListPtr *l = makeList({1, 2, 3, 4});
    Script s{c.results, 0};
    int r = ArrayListPtr_enumerate(
        l,
        [](void *, void *data) {
          // A lambda passed as a plain function pointer can't capture, so the script and its
          // position travel through the data pointer.
          Script *sc = (Script *)data;
          return sc->call < sc->results.size() ? sc->results[sc->call++] : 0;
        },
        &s);
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_EQ((int)s.call, c.calls) << c.name;
    EXPECT_EQ(values(l), c.after) << c.name;
    EXPECT_EQ(destroyed, c.destroyedNow) << c.name;
    ArrayListPtr_destroy(&l);
  }
  EXPECT_EQ(ArrayListPtr_enumerate(nullptr, nullptr, nullptr), 0);
}

TEST_F(ArrayListTest, StructAllocatePopAndReuse) {
  ArrayListStruct *l = makeRecs({1, 2, 3, 4});
  EXPECT_EQ(l->capacity, 4); // 1, then +3
  void *p;
  // The pointer refers to the slot in the list's own storage, so there is nothing to free. Popping
  // reduces the count but leaves the bytes and the capacity alone.
  ArrayListStruct_popPtr(l, &p);
  EXPECT_EQ(((Rec *)p)->payload, 40);
  void *again;
  ASSERT_EQ(ArrayListStruct_allocate(l, &again), 0);
  EXPECT_EQ(again, p); // same slot, popped bytes still there
  EXPECT_EQ(((Rec *)again)->payload, 40);
  // The list is full at 4 again, so this allocation grows it to 7. Only slots new from growth are
  // shown to be zero; a reused one keeps old bytes, so a caller must set every field.
  ASSERT_EQ(ArrayListStruct_allocate(l, &p), 0); // growth: zero-filled
  EXPECT_EQ(((Rec *)p)->key, 0);
  EXPECT_EQ(((Rec *)p)->payload, 0);
  EXPECT_EQ(l->capacity, 7);
  EXPECT_TRUE(destroyedRecs.empty());
  ArrayListStruct_destroy(&l);
  // Element 4 was popped and its slot taken again, so it is destroyed once with its old key. The
  // closing 0 is the zero-filled fifth element, which was never given a key.
  EXPECT_EQ(destroyedRecs, (std::vector<int>{1, 2, 3, 4, 0}));
}

TEST_F(ArrayListTest, StructSortedFindRemoveReverse) {
  ArrayListStruct *l = makeRecs({});
  for (int k : {30, 10, 20, 10}) {
    // r goes out of scope on each round, so the list has to keep a copy of it. The second 10
    // replaces the first, which is destroyed, and the count stays at 3.
    Rec r{k, k + 1};
    ASSERT_EQ(ArrayListStruct_addSorted(l, compareRec, &r), 0);
  }
  EXPECT_EQ(keys(l), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(destroyedRecs, (std::vector<int>{10}));
  // Only the key takes part in the comparison, so the payload of 0 doesn't matter. The 21 found
  // below therefore comes from the stored element and not from this search key.
  Rec key{20, 0};
  void *p;
  ArrayListStruct_findSortedPtr(l, compareRec, &key, &p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(((Rec *)p)->payload, 21);
  key.key = 21;
  ArrayListStruct_findSortedPtr(l, compareRec, &key, &p);
  EXPECT_EQ(p, nullptr);
  int k = 30;
  ArrayListStruct_findPtr(l, matchRec, &k, &p);
  EXPECT_EQ(((Rec *)p)->key, 30);
  ArrayListStruct_remove(l, matchRec, &k);
  EXPECT_EQ(keys(l), (std::vector<int>{10, 20}));
  EXPECT_EQ(destroyedRecs.back(), 30);
  EXPECT_EQ(ArrayListStruct_reverse(l), 0);
  EXPECT_EQ(keys(l), (std::vector<int>{20, 10}));
  ArrayListStruct_sort(l, compareRec);
  EXPECT_EQ(keys(l), (std::vector<int>{10, 20}));
  ArrayListStruct_destroy(&l);
}

TEST_F(ArrayListTest, StructSpliceAndEnumerate) {
  ArrayListStruct *l = makeRecs({1, 2, 3, 4, 5});
  ArrayListStruct *ins = makeRecs({8, 9});
  ArrayListStruct *removed = nullptr;
  // Elements 2, 3 and 4 move to the new list, and 8 and 9 move in where they were. Nothing is
  // destroyed, because every element still has a list that owns it.
  ASSERT_EQ(ArrayListStruct_splice(l, 1, 3, ins, &removed), 0);
  EXPECT_EQ(keys(l), (std::vector<int>{1, 8, 9, 5}));
  EXPECT_EQ(keys(removed), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(ArrayListStruct_size(ins), 0);
  EXPECT_TRUE(destroyedRecs.empty());
  ArrayListStruct *other = nullptr;
  ASSERT_EQ(ArrayListStruct_create(0, 1, sizeof(int), nullptr, &other), 0);
  EXPECT_EQ(ArrayListStruct_splice(l, 0, 0, other, nullptr), 8); // element sizes differ
  // With no list to receive it, the element at index 0 is destroyed. That leaves 8, 9, 5, which is
  // why both walks below stop on their second call.
  ASSERT_EQ(ArrayListStruct_splice(l, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(destroyedRecs, (std::vector<int>{1}));

  int calls = 0;
  auto stopAt9 = [](void *e, void *data) {
    ++*(int *)data;
    return ((Rec *)e)->key == 9 ? 1 : 0;
  };
  EXPECT_EQ(ArrayListStruct_enumerate(l, stopAt9, &calls), 1);
  EXPECT_EQ(calls, 2);
  calls = 0;
  auto stopMinus = [](void *, void *data) { return ++*(int *)data == 2 ? -1 : 0; };
  EXPECT_EQ(ArrayListStruct_enumerate(l, stopMinus, &calls), 0);
  EXPECT_EQ(calls, 2);
  ArrayListStruct_destroy(&other);
  ArrayListStruct_destroy(&ins);
  ArrayListStruct_destroy(&removed);
  ArrayListStruct_destroy(&l);
}

// Growth and splicing with each allocation failing in turn: the failure is
// reported and nothing leaks.
TEST_F(ArrayListTest, SurvivesEveryAllocationFailure) {
  // Each step runs only while r is 0, so the first failure skips straight to the cleanup. All
  // lists start as null and destroying a null one does nothing, so the same four calls suit a run
  // that stopped at any point.
  auto workload = [](void *) -> int {
    ArrayListPtr *l = nullptr, *ins = nullptr, *removed = nullptr;
    ArrayListStruct *s = nullptr;
    int r = ArrayListPtr_create(0, 1, destroyItem, &l);
    if (r == 0) r = ArrayListPtr_create(0, 1, destroyItem, &ins);
    for (int i = 0; r == 0 && i < 4; i++) {
      int *p = (int *)Pal_Mem_malloc(sizeof(int));
      if (p == nullptr) {
        r = 1;
        break;
      }
      *p = i;
      // Items 1 and 3 go to l, 0 and 2 to ins. The splice then takes 1 out and puts 0 and 2 in its
      // place, so all three lists own items when the cleanup starts.
      r = ArrayListPtr_add(i % 2 ? l : ins, p);
      // An addition that fails doesn't take the item, so it has to be freed here or this run would
      // leak it.
      if (r != 0) Pal_Mem_free(p);
    }
    if (r == 0) r = ArrayListPtr_splice(l, 0, 0, ins, &removed);
    if (r == 0) r = ArrayListStruct_create(0, 2, 8, nullptr, &s);
    void *slot;
    // With a step of 2, three elements need two growths, so a failure is tried both on first
    // storage and on enlarging it.
    for (int i = 0; r == 0 && i < 3; i++) r = ArrayListStruct_allocate(s, &slot);
    if (r == 0) r = ArrayListStruct_reverse(s);
    ArrayListPtr_destroy(&removed);
    ArrayListPtr_destroy(&ins);
    ArrayListPtr_destroy(&l);
    ArrayListStruct_destroy(&s);
    return r;
  };
  expectSurvivesEveryFailure(workload);
}
