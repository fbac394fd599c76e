// Hash table: sizing and growth, duplicate keys, removal flavours, the
// iterator, the offered hash functions, and a randomised run against
// std::unordered_map.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/hashtable.h"
#include "libraries/strings/tests/balance.h"

class HashtableTest : public BalancedTest {};

namespace {

// The number itself becomes the pointer. No memory stands behind it, which is why integer tables
// are destroyed with both free flags at 0.
void *intKey(uint32_t v) { return (void *)(uintptr_t)v; }

// Keys and values made here are handed to a table or freed by the test through Pal_Mem_free, so
// they must come from the matching allocator.
char *dupString(const char *s) {
  char *p = (char *)Pal_Mem_malloc(strlen(s) + 1);
  strcpy(p, s);
  return p;
}

std::vector<std::string> freedValues;
void recordFree(void *p) {
  // The text is copied into the list before its block goes away.
  freedValues.push_back((const char *)p);
  Pal_Mem_free(p);
}
// For tables whose values are plain numbers: destroying with the value flag set must not treat
// them as blocks.
void noFree(void *) {}

} // namespace

TEST_F(HashtableTest, CreateSizes) {
  // The request counts entries, not buckets. The thresholds are 65 percent of the buckets rounded
  // down: 53 gives 34.45, so 34. Asking for 16 skips 17 buckets, whose threshold is 11, and gets
  // 53.
  static const struct {
    unsigned n;
    uint32_t buckets, threshold;
  } cases[] = {{0, 7, 4}, {1, 7, 4}, {10, 17, 11}, {16, 53, 34}, {100, 193, 125}};
  for (const auto &c : cases) {
    Hashtable *t = Hashtable_create(c.n, Hashtable_hashInt, Hashtable_compareInt);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->bucketCount, c.buckets) << c.n;
    EXPECT_EQ(t->threshold, c.threshold) << c.n;
    Hashtable_destroy(t, 0, 0);
  }
  // Requests that are too large yield null, so nothing is left to destroy.
  EXPECT_EQ(Hashtable_create((1u << 30) + 1, Hashtable_hashInt, Hashtable_compareInt), nullptr);
  EXPECT_EQ(Hashtable_create(1046898282u, Hashtable_hashInt, Hashtable_compareInt), nullptr);
  Hashtable_destroy(nullptr, 1, 1);
}

TEST_F(HashtableTest, GrowsOnePrimeStepPastThreshold) {
  Hashtable *t = Hashtable_create(1, Hashtable_hashInt, Hashtable_compareInt);
  std::vector<uint32_t> sizes;
  for (uint32_t k = 1; k <= 12; k++) {
    ASSERT_EQ(Hashtable_insert(t, intKey(k), intKey(k * 100)), 1);
    sizes.push_back(t->bucketCount);
  }
  // Growth comes with the insert that takes the count past the threshold: the fifth passes 4 and
  // leads to 17 buckets, the twelfth passes 11 and leads to 53.
  EXPECT_EQ(sizes, (std::vector<uint32_t>{7, 7, 7, 7, 17, 17, 17, 17, 17, 17, 17, 53}));
  // Entries change buckets when the table grows, so keys inserted before both steps are looked up
  // again afterwards.
  for (uint32_t k = 1; k <= 12; k++) EXPECT_EQ(Hashtable_search(t, intKey(k)), intKey(k * 100));
  EXPECT_EQ(Hashtable_search(t, intKey(13)), nullptr);
  Hashtable_destroy(t, 0, 0);
}

TEST_F(HashtableTest, DuplicateKeysAndRemovalFlavours) {
  Hashtable *t = Hashtable_create(1, Hashtable_hashString, Hashtable_compareString);
  // The recorder is set for values alone, so freedValues never lists a key.
  Hashtable_changeFreeFuncs(t, nullptr, recordFree);
  freedValues.clear();
  Hashtable_insert(t, dupString("k"), dupString("first"));
  Hashtable_insert(t, dupString("k"), dupString("second"));
  EXPECT_EQ(Hashtable_count(t), 2);
  // Equal keys are stored side by side, and the newest one hides the older until it is removed.
  EXPECT_STREQ((char *)Hashtable_search(t, "k"), "second");

  void *k, *v;
  Hashtable_remove2(t, "k", &k, &v); // hands both back
  EXPECT_STREQ((char *)k, "k");
  EXPECT_STREQ((char *)v, "second");
  Pal_Mem_free(k);
  Pal_Mem_free(v);
  EXPECT_STREQ((char *)Hashtable_search(t, "k"), "first");

  EXPECT_EQ(Hashtable_remove(t, "k", 1, 1), nullptr); // freed value: null result
  EXPECT_EQ(freedValues, (std::vector<std::string>{"first"}));
  EXPECT_EQ(Hashtable_count(t), 0);
  // Null also means that nothing matched, so the result alone cannot tell a freed value from an
  // absent key.
  EXPECT_EQ(Hashtable_remove(t, "k", 1, 1), nullptr);

  Hashtable_insert(t, dupString("a"), dupString("x"));
  // The first flag frees the key, the second the value. With the second at 0 the recorder is
  // bypassed and the caller has to free the block.
  void *value = Hashtable_remove(t, "a", 1, 0); // value returned to the caller
  EXPECT_STREQ((char *)value, "x");
  Pal_Mem_free(value);

  // Both variables still hold addresses freed above, so the nulls seen next must have been written
  // by this call.
  Hashtable_search2(t, "absent", &k, &v);
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(v, nullptr);
  Hashtable_destroy(t, 1, 1);
}

// Values are matched by address, not by content, and the key must match as well.
TEST_F(HashtableTest, Remove3MatchesValueIdentity) {
  Hashtable *t = Hashtable_create(4, Hashtable_hashInt, Hashtable_compareInt);
  int a = 1, b = 2, c = 3;
  Hashtable_insert(t, intKey(5), &a);
  Hashtable_insert(t, intKey(5), &b);
  Hashtable_insert(t, intKey(6), &c);
  EXPECT_EQ(Hashtable_remove3(t, intKey(5), &c, 0, 0), 0); // value under another key
  // Takes out the older entry although b was stored later; a removal by key alone would have taken
  // b.
  EXPECT_EQ(Hashtable_remove3(t, intKey(5), &a, 0, 0), 1);
  EXPECT_EQ(Hashtable_search(t, intKey(5)), &b);
  EXPECT_EQ(Hashtable_remove3(t, intKey(5), &a, 0, 0), 0);
  EXPECT_EQ(Hashtable_count(t), 2);
  Hashtable_destroy(t, 0, 0);
}

TEST_F(HashtableTest, IteratorWalksAndRemoves) {
  Hashtable *t = Hashtable_create(1, Hashtable_hashInt, Hashtable_compareInt);
  Hashtable_Iterator it;
  // An empty table gives 0 at once, and advancing such an iterator is allowed and gives 0 again.
  EXPECT_EQ(Hashtable_iteratorInitialise(t, nullptr, &it), 0);
  EXPECT_EQ(Hashtable_iteratorAdvance(&it), 0);
  // Forty entries share 13 keys, with values 1 to 40 to tell them apart. Key 3 is used at k = 3,
  // 16 and 29, hence values 4, 17 and 30. Key 0 is a null pointer and is stored like the others;
  // as an argument to the iterator, however, null means no filter.
  for (uint32_t k = 0; k < 40; k++) Hashtable_insert(t, intKey(k % 13), intKey(k + 1));

  // A multiset, so an entry visited twice would raise the size instead of vanishing.
  std::multiset<uint32_t> seen;
  int r = Hashtable_iteratorInitialise(t, nullptr, &it);
  while (r) {
    seen.insert((uint32_t)(uintptr_t)Hashtable_iteratorValue(&it));
    r = Hashtable_iteratorAdvance(&it);
  }
  EXPECT_EQ(seen.size(), 40u);
  EXPECT_EQ(*seen.begin(), 1u);
  EXPECT_EQ(*seen.rbegin(), 40u);

  // A key stored several times: the filtered walk visits exactly those.
  std::set<uint32_t> ofKey3;
  for (r = Hashtable_iteratorInitialise(t, intKey(3), &it); r; r = Hashtable_iteratorAdvance(&it)) {
    EXPECT_EQ(Hashtable_iteratorKey(&it), intKey(3));
    ofKey3.insert((uint32_t)(uintptr_t)Hashtable_iteratorValue(&it));
  }
  EXPECT_EQ(ofKey3, (std::set<uint32_t>{4, 17, 30}));
  EXPECT_EQ(Hashtable_iteratorInitialise(t, intKey(99), &it), 0);

  // Removing through a filtered iterator removes only that key.
  for (r = Hashtable_iteratorInitialise(t, intKey(3), &it); r;) r = Hashtable_iteratorRemove(&it, 0, 0);
  // Forty less the three entries of key 3.
  EXPECT_EQ(Hashtable_count(t), 37);
  EXPECT_EQ(Hashtable_search(t, intKey(3)), nullptr);

  // Removing every entry: 0 exactly at the last removal.
  int removals = 0;
  r = Hashtable_iteratorInitialise(t, nullptr, &it);
  while (r) {
    removals++;
    // Removal already moves on to the next entry, so its result drives the loop; an additional
    // advance would skip one.
    r = Hashtable_iteratorRemove(&it, 0, 0);
    if (!r) {
      EXPECT_EQ(Hashtable_count(t), 0);
    }
  }
  EXPECT_EQ(removals, 37);
  Hashtable_destroy(t, 0, 0);
}

TEST_F(HashtableTest, OfferedHashes) {
  EXPECT_EQ(Hashtable_djbHash("", 0), 5381u);
  // The hash starts at 5381 and takes each byte as hash times 33 plus byte: a gives 177573 + 97 =
  // 177670.
  EXPECT_EQ(Hashtable_djbHash("a", 1), 5381u * 33 + 'a');
  EXPECT_EQ(Hashtable_hashString("ab"), Hashtable_djbHash("ab", 2));
  const uint16_t u[] = {0x41, 0x1234, 0};
  const unsigned char bytes[] = {0x41, 0x00, 0x34, 0x12};
  // Units are hashed low byte first, and the ending zero unit is left out.
  EXPECT_EQ(Hashtable_hashUnicode(u), Hashtable_djbHash(bytes, 4));
  const unsigned char le[] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(Hashtable_hashInt(intKey(0x12345678)), Hashtable_djbHash(le, 4));
  const uint16_t u2[] = {0x41, 0x1234, 0};
  // The compare functions answer 1 for equal, the opposite of strcmp. A second array is used so
  // that the contents, not the address, must match.
  EXPECT_EQ(Hashtable_compareUnicode(u, u2), 1);
  EXPECT_EQ(Hashtable_compareString("a", "b"), 0);
  EXPECT_EQ(Hashtable_compareInt(intKey(7), intKey(7)), 1);
}

// Random inserts, lookups and removals against std::unordered_map as the
// model; keys are unique in the model, so each has one entry at most.
TEST_F(HashtableTest, RandomisedAgainstUnorderedMap) {
  // The fixed seed repeats the same sequence of operations, so a failing step can be reproduced.
  std::mt19937 rng(12345);
  Hashtable *t = Hashtable_create(1, Hashtable_hashString, Hashtable_compareString);
  Hashtable_changeFreeFuncs(t, nullptr, noFree); // values are integers
  std::unordered_map<std::string, uintptr_t> model;
  for (int step = 0; step < 20000; step++) {
    // With 3000 possible keys over 20000 steps, operations meet both present and absent keys.
    std::string key = "k" + std::to_string(rng() % 3000);
    switch (rng() % 4) {
    case 0:
    case 1:
      // The table would accept a second entry for the key while the model holds one, and the two
      // would part ways.
      if (!model.count(key)) {
        // The low bit keeps the value from being zero, because a null result stands for an absent
        // key in the comparisons below.
        uintptr_t v = rng() | 1;
        ASSERT_EQ(Hashtable_insert(t, dupString(key.c_str()), (void *)v), 1);
        model[key] = v;
      }
      break;
    case 2: {
      // The table frees its own copy of the key and returns the number, which needs no free.
      void *v = Hashtable_remove(t, key.c_str(), 1, 0);
      auto found = model.find(key);
      EXPECT_EQ((uintptr_t)v, found == model.end() ? 0 : found->second) << key;
      model.erase(key);
      break;
    }
    default: {
      auto found = model.find(key);
      EXPECT_EQ((uintptr_t)Hashtable_search(t, key.c_str()), found == model.end() ? 0 : found->second);
    }
    }
    ASSERT_EQ(Hashtable_count(t), (int)model.size());
    // Growth keeps pace with the inserts: the count may exceed the threshold by one entry at most.
    ASSERT_LE((uint32_t)Hashtable_count(t), t->threshold + 1);
  }
  // Bucket order means nothing here, so both sides go into sorted maps before they are compared.
  std::map<std::string, uintptr_t> walked;
  Hashtable_Iterator it;
  for (int r = Hashtable_iteratorInitialise(t, nullptr, &it); r; r = Hashtable_iteratorAdvance(&it))
    walked[(const char *)Hashtable_iteratorKey(&it)] = (uintptr_t)Hashtable_iteratorValue(&it);
  std::map<std::string, uintptr_t> expected(model.begin(), model.end());
  EXPECT_EQ(walked, expected);
  Hashtable_destroy(t, 1, 1);
}
