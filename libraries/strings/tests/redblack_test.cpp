/*
 * Checks the red-black tree with and without its synchronisation flag, against hand-worked shapes
 * and against standard containers as models. Keys and data are heap blocks handed over to the
 * tree, whose free callbacks count, so lost or doubly released items show up in the totals.
 * Structure is examined from outside by asking for a node's colour and children by key and
 * recursing. Random runs use fixed seeds and can be repeated.
 */
#include "libraries/strings/containers/redblack.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Keys and data are engine blocks holding an int; the data also carries the
// key so that the tree's shape can be walked from the data alone.
struct Item {
  int key;
  int serial;
};

// Reset in SetUp and raised by the free callbacks, which is how the tests see when the tree lets
// go of an item.
int freedKeys;
int freedData;

int compareInt(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}
void freeKey(void *p) {
  ++freedKeys;
  Pal_Mem_free(p);
}
void freeData(void *p) {
  ++freedData;
  Pal_Mem_free(p);
}

// Allocated with the engine's allocator because freeKey releases it with the matching call.
int *newKey(int k) {
  int *p = (int *)Pal_Mem_malloc(sizeof(int));
  *p = k;
  return p;
}
Item *newItem(int k, int serial) {
  Item *p = (Item *)Pal_Mem_malloc(sizeof(Item));
  p->key = k;
  p->serial = serial;
  return p;
}

// The parameter is passed to the tree as its synchronisation flag: 0 for a plain tree, 1 for a
// synchronised one.
class RedBlackTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    freedKeys = freedData = 0;
    ASSERT_EQ(0, RedBlack_createTree(compareInt, freeKey, freeData, GetParam(),
                                     KeldaTest_context(), &tree));
  }
  void TearDown() override { RedBlack_destroyTree(tree); }
  // A successful add gives both blocks to the tree; the test must not free them.
  void add(int k, int serial = 0) {
    ASSERT_EQ(0, RedBlack_add(tree, newKey(k), newItem(k, serial)));
  }
  // Black height of the subtree under the item; fails on a red node with a
  // red child or unequal black heights. Valid only for unique keys.
  int check(Item *item, int lo, int hi) {
    // A missing child counts as one black node, so a red leaf returns 1 and a black leaf 2.
    if (item == nullptr) return 1;
    int red;
    void *l, *r;
    EXPECT_EQ(0, RedBlack_getNodeInfo(tree, &item->key, &red, &l, &r));
    EXPECT_GT(item->key, lo);
    EXPECT_LT(item->key, hi);
    if (red) {
      int lr = 0, rr = 0;
      void *a, *b;
      if (l) RedBlack_getNodeInfo(tree, &((Item *)l)->key, &lr, &a, &b);
      if (r) RedBlack_getNodeInfo(tree, &((Item *)r)->key, &rr, &a, &b);
      EXPECT_FALSE(lr || rr) << "red node " << item->key << " has a red child";
    }
    int hl = check((Item *)l, lo, item->key);
    int hr = check((Item *)r, item->key, hi);
    EXPECT_EQ(hl, hr) << "at " << item->key;
    // Only black nodes add to the height. In the seven-node shape tested below, both sides of the
    // root 2 return 2 and the root returns 3.
    return hl + (red ? 0 : 1);
  }
  std::vector<int> keysInOrder() {
    std::vector<int> keys;
    RedBlack_enumerateTree(
        tree,
        [](void *key, void *data, void *user) {
          // Confirms that each key still travels with its own data after nodes have been
          // rearranged.
          EXPECT_EQ(*(int *)key, ((Item *)data)->key);
          ((std::vector<int> *)user)->push_back(*(int *)key);
          return 0;
        },
        &keys);
    return keys;
  }
  RedBlack *tree = nullptr;
};

TEST_P(RedBlackTest, AscendingInsertGivesTheTextbookShape) {
  // Ascending keys always arrive at the right edge, so the tree must rotate and recolour to stay
  // balanced. The root ends up as 2, not the first key added.
  for (int k = 1; k <= 7; ++k) add(k);
  Item *root = (Item *)RedBlack_getRoot(tree);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(2, root->key);
  struct Expect {
    int key, red, left, right;  // 0: no child
  } shape[] = {{2, 0, 1, 4}, {1, 0, 0, 0}, {4, 1, 3, 6}, {3, 0, 0, 0},
               {6, 0, 5, 7}, {5, 1, 0, 0}, {7, 1, 0, 0}};
  for (const Expect &e : shape) {
    int red = -1;
    void *l, *r;
    ASSERT_EQ(0, RedBlack_getNodeInfo(tree, &e.key, &red, &l, &r));
    EXPECT_EQ(e.red, red) << e.key;
    EXPECT_EQ(e.left, l ? ((Item *)l)->key : 0) << e.key;
    EXPECT_EQ(e.right, r ? ((Item *)r)->key : 0) << e.key;
  }
  int absent = 9, red = 5;
  // Preset to a non-null address, so the null found below proves that the failed look-up wrote to
  // it.
  void *l = &red, *r = &red;
  EXPECT_EQ(19, RedBlack_getNodeInfo(tree, &absent, &red, &l, &r));
  EXPECT_EQ(nullptr, l);
}

TEST_P(RedBlackTest, GetFirstNextAndAbsentKeys) {
  // Each pointer starts with its own address, a handy non-null value that the calls must overwrite
  // with null.
  void *key = &key, *data = &data;
  // An empty tree is no error for this call: it returns 0 and a null key, whereas looking up an
  // absent key returns 19.
  EXPECT_EQ(0, RedBlack_getFirst(tree, &key, &data));
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(nullptr, RedBlack_getRoot(tree));
  for (int k : {5, 3, 9, 1}) add(k);
  int absent = 4;
  EXPECT_EQ(19, RedBlack_get(tree, &absent, &data));
  EXPECT_EQ(nullptr, data);
  std::vector<int> seen;
  ASSERT_EQ(0, RedBlack_getFirst(tree, &key, &data));
  while (key != nullptr) {
    seen.push_back(*(int *)key);
    // The key variable is both the position to continue from and the result; null marks the end.
    ASSERT_EQ(0, RedBlack_getNext(tree, &key, &data));
  }
  EXPECT_EQ((std::vector<int>{1, 3, 5, 9}), seen);
  key = &absent;
  // The current key must be in the tree. From the absent 4 the walk does not go on to 5 but ends
  // with a null key.
  EXPECT_EQ(0, RedBlack_getNext(tree, &key, &data));
  EXPECT_EQ(nullptr, key);
  RedBlack_delete(tree, &absent);  // absent: nothing happens
  EXPECT_EQ(0, freedData);
}

TEST_P(RedBlackTest, DuplicatesFollowInInsertionOrder) {
  add(4, 1);
  add(2, 0);
  add(4, 2);
  std::vector<int> serials;
  RedBlack_enumerateTree(
      tree,
      [](void *, void *data, void *user) {
        if (((Item *)data)->key == 4)
          ((std::vector<int> *)user)->push_back(((Item *)data)->serial);
        return 0;
      },
      &serials);
  // Both items with key 4 are kept, and the one added first is visited first, even though another
  // key was added between them.
  EXPECT_EQ((std::vector<int>{1, 2}), serials);
  // A nonzero callback result stops the walk and is returned.
  EXPECT_EQ(7, RedBlack_enumerateTree(
                   tree, [](void *, void *, void *) { return 7; }, nullptr));
}

TEST_P(RedBlackTest, DeletingTheRootOfThreeNodes) {
  for (int k : {2, 1, 3}) add(k);
  // The key to delete is a local variable that is only compared. The blocks freed are the tree's
  // own, exactly one key and one data.
  int two = 2;
  RedBlack_delete(tree, &two);
  EXPECT_EQ(1, freedKeys);
  EXPECT_EQ(1, freedData);
  EXPECT_EQ((std::vector<int>{1, 3}), keysInOrder());
  check((Item *)RedBlack_getRoot(tree), INT32_MIN, INT32_MAX);
}

TEST_P(RedBlackTest, RandomUniqueKeysKeepTheInvariants) {
  std::mt19937 rng(7);
  std::map<int, int> model;
  for (int step = 0; step < 3000; ++step) {
    int k = (int)(rng() % 400);
    // The draw is made first on every step, so the sequence does not depend on the model. An
    // absent key is added two times out of three; a key already present is always deleted,
    // whatever the draw.
    if (rng() % 3 != 0 && model.count(k) == 0) {
      add(k);
      model[k] = 1;
    } else if (model.count(k)) {
      RedBlack_delete(tree, &k);
      model.erase(k);
    }
    // The check visits every node with several look-ups, so it runs only on every hundredth step.
    if (step % 100 == 0) check((Item *)RedBlack_getRoot(tree), INT32_MIN, INT32_MAX);
  }
  std::vector<int> expect;
  for (auto &kv : model) expect.push_back(kv.first);
  EXPECT_EQ(expect, keysInOrder());
  check((Item *)RedBlack_getRoot(tree), INT32_MIN, INT32_MAX);
}

// Equal keys rule out the structural check, so this run compares key order, look-ups and the
// number of freed items instead.
TEST_P(RedBlackTest, RandomWithDuplicatesMatchesMultimap) {
  std::mt19937 rng(11);
  std::multimap<int, int> model;
  int adds = 0;
  for (int step = 0; step < 4000; ++step) {
    int k = (int)(rng() % 60);
    if (rng() % 2 == 0) {
      add(k, step);
      model.emplace(k, step);
      ++adds;
    } else {
      int before = freedData;
      RedBlack_delete(tree, &k);
      // May pick another of several equal entries than the tree did. That does not matter, since
      // only keys and counts are compared.
      auto it = model.find(k);
      if (it != model.end()) {
        model.erase(it);
        EXPECT_EQ(before + 1, freedData);
      } else {
        EXPECT_EQ(before, freedData);
      }
      void *data;
      // While an equal key remains, the look-up still succeeds; 19 is due only after the last one
      // has gone.
      EXPECT_EQ(model.count(k) ? 0 : 19, RedBlack_get(tree, &k, &data));
    }
  }
  std::vector<int> expect;
  for (auto &kv : model) expect.push_back(kv.first);
  EXPECT_EQ(expect, keysInOrder());
  // Destroyed here so that the totals include the items still in the tree. Nulling the pointer
  // keeps TearDown from destroying it again.
  RedBlack_destroyTree(tree);
  tree = nullptr;
  EXPECT_EQ(adds, freedData);  // every item freed exactly once
  EXPECT_EQ(adds, freedKeys);
}

INSTANTIATE_TEST_SUITE_P(Plain, RedBlackTest, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Synchronised, RedBlackTest, ::testing::Values(1));

TEST(RedBlack, ArgumentErrors) {
  // Filled with a non-null value, so the null seen after the refused creation must have been
  // written by the call.
  RedBlack *t = (RedBlack *)&t;
  EXPECT_EQ(16, RedBlack_createTree(nullptr, nullptr, freeData, 0, nullptr, &t));
  EXPECT_EQ(nullptr, t);
  // The free function for data is required as well as the compare function.
  EXPECT_EQ(16, RedBlack_createTree(compareInt, nullptr, nullptr, 0, nullptr, &t));
  EXPECT_EQ(16, RedBlack_add(nullptr, &t, nullptr));
  void *d;
  EXPECT_EQ(16, RedBlack_get(nullptr, &t, &d));
  EXPECT_EQ(16, RedBlack_enumerateTree(nullptr, nullptr, nullptr));
  RedBlack_destroyTree(nullptr);
  RedBlack_delete(nullptr, &t);
}

}  // namespace
