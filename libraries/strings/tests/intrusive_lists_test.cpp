/*
 * Exercises three structures whose links sit inside the caller's own items: a doubly linked list,
 * a tree whose children hang in such lists, and a sorted ring with a search cursor. The items
 * belong to the tests and must outlive their use in a structure. Each item type has its node as
 * the first member, so a node pointer can be cast back to the item. List results are read in both
 * directions, tree walks are logged as text, and the ring is also compared with a plain search
 * under random use.
 */
#include "libraries/strings/containers/intrusive_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
  DblList_Node links;
  int value;
};

std::vector<int> forward(const DblList &l) {
  std::vector<int> out;
  for (DblList_Node *n = l.first; n != nullptr; n = n->next) out.push_back(((Item *)n)->value);
  return out;
}
// Follows the previous links alone but puts each value in front, so an intact list gives the same
// vector as forward.
std::vector<int> backward(const DblList &l) {
  std::vector<int> out;
  for (DblList_Node *n = l.last; n != nullptr; n = n->previous) out.insert(out.begin(), ((Item *)n)->value);
  return out;
}

TEST(DblList, InsertAndRemoveKeepBothDirections) {
  DblList l;
  ASSERT_EQ(DblList_initialise(&l), &l);
  Item items[6];
  for (int i = 0; i < 6; i++) items[i].value = i;
  // Built out of order to use the different inserts: 2, then 0 before it, 5 at the end, and then
  // 1, 3 and 4 placed beside existing neighbours.
  DblList_insertHead(&l, &items[2].links);
  DblList_insertHead(&l, &items[0].links);
  DblList_insertTail(&l, &items[5].links);
  DblList_insertBefore(&l, &items[1].links, &items[2].links);
  DblList_insertAfter(&l, &items[3].links, &items[2].links);
  DblList_insertAfter(&l, &items[4].links, &items[3].links);
  EXPECT_EQ(forward(l), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(backward(l), forward(l));
  EXPECT_EQ(DblList_count(&l), 6);

  // First, last and a middle node in turn, since removing an end must also move the list's own
  // first or last pointer.
  DblList_remove(&l, &items[0].links);
  DblList_remove(&l, &items[5].links);
  DblList_remove(&l, &items[3].links);
  EXPECT_EQ(items[3].links.next, &items[4].links); // own links untouched
  EXPECT_EQ(forward(l), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(backward(l), forward(l));
  DblList_insertBefore(&l, &items[0].links, &items[1].links); // new first
  DblList_insertAfter(&l, &items[5].links, &items[4].links);  // new last
  EXPECT_EQ(forward(l), (std::vector<int>{0, 1, 2, 4, 5}));
  EXPECT_EQ(backward(l), forward(l));

  DblList one;
  DblList_initialise(&one);
  // This item is still linked into l and its links are overwritten here, so l is not walked again.
  DblList_insertTail(&one, &items[0].links);
  DblList_remove(&one, &items[0].links);
  EXPECT_EQ(one.first, nullptr);
  EXPECT_EQ(one.last, nullptr);
  EXPECT_EQ(DblList_count(&one), 0);
}

struct TreeItem {
  NTree_Node node;
  char name[4];
};

// Passed to the callbacks as user data: it collects the log and says where to skip or stop. Names
// left null switch that behaviour off.
struct Walk {
  std::string log;
  const char *skipAt = nullptr;
  const char *stopAt = nullptr;
  int stopResult = 0;
};

// Logs < with the name and depth, so <A12 is node A1 at depth 2; post does the same with >.
int pre(NTree_Node *n, void *user, int depth, unsigned *flags) {
  Walk *w = (Walk *)user;
  const char *name = ((TreeItem *)n)->name;
  w->log += std::string("<") + name + std::to_string(depth);
  if (w->skipAt != nullptr && std::string(name) == w->skipAt) *flags |= NTree_Flag_SkipChildren;
  if (w->stopAt != nullptr && std::string(name) == w->stopAt) {
    // Two ways to end a walk: with the stop flag NTree_iterate returns 0, while a nonzero result
    // ends it and is passed on to the caller.
    if (w->stopResult == 0) *flags |= NTree_Flag_Stop;
    return w->stopResult;
  }
  return 0;
}

int post(NTree_Node *n, void *user, int depth, unsigned *) {
  ((Walk *)user)->log += std::string(">") + ((TreeItem *)n)->name + std::to_string(depth);
  return 0;
}

// The tree is R with children A and B, and A1 below A.
class NTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (TreeItem *t : {&root, &a, &a1, &b, &sibling}) NTree_initialiseNode(&t->node);
    NTree_insertLastChild(&root.node, &b.node);
    NTree_insertFirstChild(&root.node, &a.node);
    NTree_insertLastChild(&a.node, &a1.node);
    // A sibling of the root, which the walk must never reach.
    DblList holder;
    // The list head is local and goes away with SetUp; the link from the root to S stays in the
    // nodes, which is what the walks need.
    DblList_initialise(&holder);
    DblList_insertTail(&holder, &root.node.siblings);
    DblList_insertTail(&holder, &sibling.node.siblings);
  }
  TreeItem root = {{}, "R"}, a = {{}, "A"}, a1 = {{}, "A1"}, b = {{}, "B"}, sibling = {{}, "S"};
};

TEST_F(NTreeTest, WalksDepthFirstWithPreAndPost) {
  Walk w;
  EXPECT_EQ(NTree_iterate(&root.node, pre, post, &w), 0);
  EXPECT_EQ(w.log, "<R0<A1<A12>A12>A1<B1>B1>R0");
  Walk preOnly;
  EXPECT_EQ(NTree_iterate(&root.node, pre, nullptr, &preOnly), 0);
  EXPECT_EQ(preOnly.log, "<R0<A1<A12<B1");
  // Reuses the same Walk, so the new entries are added to the log of the previous walk.
  EXPECT_EQ(NTree_iterate(&a.node, nullptr, post, &preOnly), 0);
  EXPECT_EQ(preOnly.log, "<R0<A1<A12<B1>A11>A0"); // a subtree: depths from it, B not visited
}

TEST_F(NTreeTest, SkipAndStop) {
  Walk skip;
  skip.skipAt = "A";
  EXPECT_EQ(NTree_iterate(&root.node, pre, post, &skip), 0);
  // Skipping leaves out A1 but still makes the closing call for A.
  EXPECT_EQ(skip.log, "<R0<A1>A1<B1>B1>R0");

  Walk stop;
  stop.stopAt = "A1";
  EXPECT_EQ(NTree_iterate(&root.node, pre, post, &stop), 0);
  // Once stopped, the walk makes no closing calls, not even for R and A, which were already
  // entered.
  EXPECT_EQ(stop.log, "<R0<A1<A12");

  Walk fail;
  fail.stopAt = "B";
  fail.stopResult = 42;
  EXPECT_EQ(NTree_iterate(&root.node, pre, post, &fail), 42);
  EXPECT_EQ(fail.log, "<R0<A1<A12>A12>A1<B1");
}

TEST_F(NTreeTest, InsertAmongChildrenAndRemove) {
  TreeItem c = {{}, "C"}, d = {{}, "D"};
  NTree_initialiseNode(&c.node);
  NTree_initialiseNode(&d.node);
  NTree_insertBefore(&root.node, &c.node, &b.node);
  NTree_insertAfter(&root.node, &d.node, &b.node);
  Walk w;
  NTree_iterate(&root.node, pre, nullptr, &w);
  EXPECT_EQ(w.log, "<R0<A1<A12<C1<B1<D1");
  EXPECT_EQ(d.node.parent, &root.node);

  NTree_remove(&a.node);
  EXPECT_EQ(a.node.parent, nullptr);
  EXPECT_EQ(a1.node.parent, &a.node); // the subtree stays with it
  NTree_remove(&a.node);              // detached: nothing happens
  Walk after;
  NTree_iterate(&root.node, pre, nullptr, &after);
  EXPECT_EQ(after.log, "<R0<C1<B1<D1");
  // C, B and D: the second removal of A did not lower the count.
  EXPECT_EQ(DblList_count(&root.node.children), 3);
}

// The serial tells items with equal keys apart.
struct Keyed {
  SList_Node node;
  int serial;
};

std::vector<std::pair<int, int>> ringOrder(SList &s) {
  std::vector<std::pair<int, int>> out;
  // The ring's own head node ends the walk, so an empty ring, whose head points to itself, gives
  // an empty result.
  for (SList_Node *n = s.ring.next; n != &s.ring; n = n->next)
    out.push_back({n->key, ((Keyed *)n)->serial});
  // The ring closes both ways.
  size_t back = 0;
  for (SList_Node *n = s.ring.previous; n != &s.ring; n = n->previous) back++;
  EXPECT_EQ(back, out.size());
  return out;
}

TEST(SList, InsertFindAndRemove) {
  SList s;
  SList_init(&s);
  EXPECT_EQ(SList_find(&s, 5), nullptr);
  Keyed n[4] = {{{nullptr, nullptr, 5}, 0}, {{nullptr, nullptr, 3}, 1},
                {{nullptr, nullptr, 5}, 2}, {{nullptr, nullptr, 9}, 3}};
  // Insert returns the node that the new one was placed behind, or the head when it comes first.
  // The second 5 goes behind the first 5, so equal keys stay in order of insertion.
  EXPECT_EQ(SList_insert(&s, &n[0].node), &s.ring);
  EXPECT_EQ(SList_insert(&s, &n[1].node), &s.ring);
  EXPECT_EQ(SList_insert(&s, &n[2].node), &n[0].node);
  EXPECT_EQ(SList_insert(&s, &n[3].node), &n[2].node);
  EXPECT_EQ(ringOrder(s), (std::vector<std::pair<int, int>>{{3, 1}, {5, 0}, {5, 2}, {9, 3}}));

  // Without an exact match, find gives the nearest smaller key: 4 finds 3, and 2 finds nothing
  // because 3 is the least.
  EXPECT_EQ(SList_find(&s, 4), &n[1].node);
  EXPECT_EQ(SList_find(&s, 2), nullptr);
  EXPECT_EQ(SList_find(&s, 100), &n[3].node);
  EXPECT_EQ(SList_find(&s, 5), &n[2].node);
  EXPECT_EQ(SList_find(&s, 4), &n[1].node); // backwards from the cursor
  EXPECT_EQ(SList_find(&s, 8), &n[2].node); // forwards from the cursor
  EXPECT_EQ(SList_findExact(&s, 8), nullptr);
  EXPECT_EQ(SList_findExact(&s, 3), &n[1].node);

  // Of equal keys the latest goes first. Its next becomes null, which marks it as out of the ring,
  // and the cursor falls back to the node before it.
  EXPECT_EQ(SList_remove(&s, 5), &n[2].node);
  EXPECT_EQ(n[2].node.next, nullptr);
  EXPECT_EQ(s.cursor, &n[0].node);
  EXPECT_EQ(SList_remove(&s, 7), nullptr);
  EXPECT_EQ(SList_remove(&s, 3), &n[1].node);
  // The removed node was the first, so the cursor has no earlier item to fall back to.
  EXPECT_EQ(s.cursor, nullptr);
  EXPECT_EQ(ringOrder(s), (std::vector<std::pair<int, int>>{{5, 0}, {9, 3}}));
}

TEST(SList, AgreesWithAPlainSearchUnderRandomUse) {
  SList s;
  SList_init(&s);
  std::mt19937 rng(7);
  // Sized once and never resized, because the ring holds addresses of its elements. They start
  // with null links, which marks them as free.
  std::vector<Keyed> pool(400);
  std::vector<Keyed *> inRing;
  int serial = 0;
  for (int step = 0; step < 4000; step++) {
    // Keys run from -100 to 99, few enough for frequent duplicates and with negative values
    // included.
    int32_t key = (int32_t)(rng() % 200) - 100;
    int action = (int)(rng() % 3);
    // With the pool used up, an insert step falls through to the removal branch, so the search
    // below always finds a free item.
    if (action == 0 && inRing.size() < pool.size()) {
      Keyed *k = nullptr;
      for (Keyed &p : pool)
        if (p.node.next == nullptr) {
          k = &p;
          break;
        }
      k->node.key = key;
      // Serials keep rising even when a pool item is used again, so the higher one is the later
      // insertion.
      k->serial = serial++;
      SList_insert(&s, &k->node);
      inRing.push_back(k);
    } else if (action == 1) {
      // The latest inserted of the greatest keys at most key.
      Keyed *expected = nullptr;
      for (Keyed *k : inRing)
        if (k->node.key <= key &&
            (expected == nullptr || k->node.key > expected->node.key ||
             (k->node.key == expected->node.key && k->serial > expected->serial)))
          expected = k;
      ASSERT_EQ(SList_find(&s, key), expected != nullptr ? &expected->node : nullptr) << step;
    } else {
      // Removal needs an exact key, unlike find; among equals the highest serial must come out.
      SList_Node *removed = SList_remove(&s, key);
      Keyed *expected = nullptr;
      for (Keyed *k : inRing)
        if (k->node.key == key && (expected == nullptr || k->serial > expected->serial)) expected = k;
      ASSERT_EQ(removed, expected != nullptr ? &expected->node : nullptr) << step;
      if (expected != nullptr)
        for (size_t i = 0; i < inRing.size(); i++)
          if (inRing[i] == expected) {
            inRing.erase(inRing.begin() + (long)i);
            break;
          }
    }
  }
  EXPECT_EQ(ringOrder(s).size(), inRing.size());
}

} // namespace
