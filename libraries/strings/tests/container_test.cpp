/*
 * Tests a doubly linked list whose links are embedded in the caller's records, so adding an item
 * allocates nothing in these tests. Init is given the link's offset within the record, and walks
 * hand back the record itself. Order is checked forwards through the wrapper functions and
 * backwards through the container's function table, so a broken link in either direction shows.
 * Containers must be emptied before destruction for it to report 0.
 */
#include "libraries/strings/containers/container.h"

#include <gtest/gtest.h>
#include <stddef.h>

#include <vector>

namespace {

struct Record {
  int value;
  int serial;
  Container_Link link; // not first, so the offset is exercised
};

std::vector<int> values(Container *c) {
  std::vector<int> out;
  for (void *i = ContainerGetFirst(c); i != nullptr; i = ContainerGetNext(c, i))
    out.push_back(((Record *)i)->value);
  return out;
}

std::vector<int> valuesBackwards(Container *c) {
  std::vector<int> out;
  for (void *i = c->fns->getLast(c); i != nullptr; i = c->fns->getPrevious(c, i))
    out.push_back(((Record *)i)->value);
  return out;
}

class ContainerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(ContainerInit(&c, 0, offsetof(Record, link)), 0); }
  // Destroy returns the number of items left, so the container is emptied first for the expected
  // 0.
  void TearDown() override {
    while (void *first = ContainerGetFirst(&c)) ContainerRemove(&c, first);
    EXPECT_EQ(ContainerDestroy(&c), 0);
  }
  Container c;
  Record r[6] = {{1, 0, {}}, {2, 0, {}}, {3, 0, {}}, {4, 0, {}}, {5, 0, {}}, {6, 0, {}}};
};

TEST_F(ContainerTest, AddWalkAndRemove) {
  EXPECT_EQ(ContainerAddLast(&c, &r[0]), 0);
  EXPECT_EQ(ContainerAddLast(&c, &r[1]), 0);
  EXPECT_EQ(ContainerAddLast(&c, &r[2]), 0);
  EXPECT_EQ(values(&c), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ContainerRemove(&c, &r[1]), 0);
  EXPECT_EQ(values(&c), (std::vector<int>{1, 3}));
  EXPECT_EQ(ContainerSize(&c), 2);

  ContainerAddFirst(&c, &r[3]);
  ContainerAddBefore(&c, &r[3], &r[4]);  // new head
  ContainerAddAfter(&c, &r[2], &r[5]);   // new tail
  ContainerAddBefore(&c, &r[2], &r[1]);
  // From 1, 3 the calls give 4, 1, 3, then put 5 before the head, 6 after the tail and 2 before 3.
  // Inserting at both ends checks that the head and tail are updated too.
  EXPECT_EQ(values(&c), (std::vector<int>{5, 4, 1, 2, 3, 6}));
  EXPECT_EQ(valuesBackwards(&c), (std::vector<int>{6, 3, 2, 1, 4, 5}));
  ContainerRemove(&c, &r[4]);
  ContainerRemove(&c, &r[5]);
  EXPECT_EQ(values(&c), (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(valuesBackwards(&c), (std::vector<int>{3, 2, 1, 4}));
  EXPECT_EQ(ContainerSize(&c), 4);

  EXPECT_EQ(ContainerAddLast(&c, nullptr), 1);
  EXPECT_EQ(ContainerAddBefore(&c, nullptr, &r[4]), 1);
  EXPECT_EQ(ContainerAddLast(nullptr, &r[4]), 1);
  EXPECT_EQ(ContainerSize(nullptr), 0);
}

TEST_F(ContainerTest, InOrderKeepsEqualValuesInInsertionOrder) {
  EXPECT_EQ(ContainerAddInOrder(&c, &r[0]), 1); // no compare function
  // The first argument is the new item and the second a stored one. Using >= sends a new item past
  // those equal to it; with > the serials of equal values would come out reversed.
  ContainerSetCompareFn(&c, [](void *n, void *s) {
    return ((Record *)n)->value >= ((Record *)s)->value ? 1 : 0;
  });
  // These records are local and die before TearDown runs, so they are unlinked at the end of the
  // test. Otherwise the fixture would walk through links in dead records.
  Record items[] = {{3, 0, {}}, {1, 1, {}}, {3, 2, {}}, {2, 3, {}}, {1, 4, {}}, {3, 5, {}}};
  for (Record &i : items) EXPECT_EQ(ContainerAddInOrder(&c, &i), 0);
  std::vector<int> serials;
  for (void *i = ContainerGetFirst(&c); i != nullptr; i = ContainerGetNext(&c, i))
    serials.push_back(((Record *)i)->serial);
  EXPECT_EQ(serials, (std::vector<int>{1, 4, 3, 0, 2, 5}));
  EXPECT_EQ(valuesBackwards(&c), (std::vector<int>{3, 3, 3, 2, 1, 1}));
  while (void *first = ContainerGetFirst(&c)) ContainerRemove(&c, first);
}

TEST_F(ContainerTest, FindNeedsAMatchFunction) {
  ContainerAddLast(&c, &r[0]);
  ContainerAddLast(&c, &r[1]);
  int key = 2;
  EXPECT_EQ(ContainerFind(&c, &key), nullptr);
  // Returns 1 on a match, the opposite of the array list's match functions, which return 0.
  ContainerSetMatchFn(&c, [](const void *k, void *i) {
    return *(const int *)k == ((Record *)i)->value ? 1 : 0;
  });
  EXPECT_EQ(ContainerFind(&c, &key), &r[1]);
  key = 9;
  EXPECT_EQ(ContainerFind(&c, &key), nullptr);
}

TEST(ContainerLifecycle, DestroyWithItemsLeftReportsIt) {
  Container c;
  Record a = {1, 0, {}}, b = {2, 0, {}};
  ASSERT_EQ(ContainerInit(&c, 0, offsetof(Record, link)), 0);
  ContainerAddLast(&c, &a);
  ContainerAddLast(&c, &b);
  // Here 2 is the count of items left, not an error code. The container is torn down all the same,
  // so the next destroy and the next addition both give 1.
  EXPECT_EQ(ContainerDestroy(&c), 2);
  EXPECT_EQ(a.link.next, &b.link); // items still linked to each other
  EXPECT_EQ(b.link.previous, &a.link);
  EXPECT_EQ(ContainerDestroy(&c), 1); // the table is gone
  EXPECT_EQ(ContainerAddLast(&c, &a), 1);
  EXPECT_EQ(ContainerDestroy(nullptr), 1);
  EXPECT_EQ(ContainerInit(&c, 1, 0), 1);
  EXPECT_EQ(ContainerInit(nullptr, 0, 0), 1);
}

} // namespace
