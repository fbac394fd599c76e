/*
 * Checks a growable array of integers and the binary searches over records that begin with their
 * key. The array is initialised, filled past several capacities and finalised, in that order, with
 * 1 reported for success and 0 for a null array. The searches need ascending keys and give the
 * index of the match or -1.
 */
#include "libraries/strings/containers/autoarray.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AutoArray, DoublesAsItGrows) {
  AutoArray a;
  ASSERT_EQ(AutoArray_initialise(&a), 1);
  EXPECT_EQ(AutoArray_initialise(nullptr), 0);
  std::vector<uint32_t> capacities;
  for (uintptr_t i = 0; i < 5; i++) {
    ASSERT_EQ(AutoArray_add(&a, i * 10), 1);
    capacities.push_back(a.capacity);
  }
  // Capacity starts at 2 and doubles when an addition finds the array full: the third gives 4 and
  // the fifth 8.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 2, 4, 4, 8}));
  EXPECT_EQ(a.count, 5u);
  EXPECT_EQ(a.items[4], 40u);
  EXPECT_EQ(AutoArray_add(nullptr, 1), 0);
  AutoArray_finalise(&a);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.items, nullptr);
}

TEST(KeyedSearch, FindsEveryKeyAndRefusesOthers) {
  struct Record {
    uint32_t key;
    uint32_t value;
  } table[5] = {{10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}};
  EXPECT_EQ(bsearch_uint(table, 5, sizeof(Record), 50), 4);
  EXPECT_EQ(bsearch_uint(table, 5, sizeof(Record), 40), 3);
  EXPECT_EQ(bsearch_uint(table, 5, sizeof(Record), 35), -1);
  EXPECT_EQ(bsearch_uint(table, 5, sizeof(Record), 60), -1);
  EXPECT_EQ(bsearch_uint(table, 0, sizeof(Record), 10), -1);

  // Every size from 1 to 40, every key present and every gap absent.
  for (int n = 1; n <= 40; n++) {
    std::vector<int32_t> keys;
    for (int i = 0; i < n; i++) keys.push_back(i * 3 - 20);
    for (int i = 0; i < n; i++)
      ASSERT_EQ(bsearch_sint(keys.data(), n, 4, keys[i]), i) << n;
    // Each probe is 2 below a key, or 1 above the one before it. For n = 2 the keys are -20 and
    // -17 and the probes -22, -19 and -16, which covers below, between and above.
    for (int i = 0; i <= n; i++) ASSERT_EQ(bsearch_sint(keys.data(), n, 4, i * 3 - 22), -1);
  }

  // A stride of 7 is read as 6.
  unsigned char packed[18] = {};
  // The keys are placed 6 bytes apart, so the third is at byte 12. A true stride of 7 would look
  // at byte 14, which is zero, and miss it.
  for (int i = 0; i < 3; i++) packed[i * 6] = (unsigned char)(i + 1);
  EXPECT_EQ(bsearch_ushort(packed, 3, 7, 3), 2);
}
