// The server database and the LRU cache under it.
#include "libraries/network/server_db.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/network/lru_cache.h"

namespace {

// Checks which entries the server database drops once it is full, how it merges repeated entries,
// and how the cache beneath it makes room. Database tests reach it through its get and add calls,
// with names built by key and passed through w. key gives distinct names: 0 is hostAa:80, 26 is
// hostAb:80 and 51 is hostZb:80. Cache tests link their own nodes and count evictions in a
// callback.
std::u16string key(int i) { return u"host" + std::u16string(1, (char16_t)(u'A' + i % 26)) + (char16_t)(u'a' + i / 26) + u":80"; }
// The pointer belongs to the string, so w(key(i)) holds only until the end of the call it is
// passed to.
const uint16_t *w(const std::u16string &s) { return (const uint16_t *)s.c_str(); }

class ServerDb : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Http_ServerDb_create(KeldaTest_context(), &db), 0); }
  void TearDown() override { Http_ServerDb_destroy(db); }
  // A lookup counts as a use and protects the entry, so call this only after the last add that
  // should evict.
  bool has(const std::u16string &k) {
    uint32_t v[2];
    return Http_ServerDb_get(db, w(k), v) == 0;
  }
  Http_ServerDb *db = nullptr;
};

TEST_F(ServerDb, TheServerUsedLongestAgoIsForgottenFirst) {
  const uint32_t v[2] = {1, ServerDb_Persistent};
  for (int i = 0; i < 50; i++) ASSERT_EQ(Http_ServerDb_add(db, w(key(i)), v), 0);
  uint32_t got[2];
  ASSERT_EQ(Http_ServerDb_get(db, w(key(0)), got), 0); // looked up: protected
  ASSERT_EQ(Http_ServerDb_add(db, w(key(1)), v), 0);   // updated: protected
  // These two additions exceed the 50 entries kept; 0 and 1 were just used, so 2 and 3 go.
  ASSERT_EQ(Http_ServerDb_add(db, w(key(50)), v), 0);
  ASSERT_EQ(Http_ServerDb_add(db, w(key(51)), v), 0);
  EXPECT_TRUE(has(key(0)));
  EXPECT_TRUE(has(key(1)));
  EXPECT_FALSE(has(key(2)));
  EXPECT_FALSE(has(key(3)));
  EXPECT_TRUE(has(key(4)));
  EXPECT_TRUE(has(key(51)));
  EXPECT_EQ(Http_ServerDb_get(db, w(u"nowhere:80"), got), ServerDb_NotFound);
}

TEST_F(ServerDb, FlagsOnceSeenStayAndHostNamesIgnoreCase) {
  const uint32_t failed[2] = {1, ServerDb_PipelineFailed};
  const uint32_t persistent[2] = {0, ServerDb_Persistent};
  ASSERT_EQ(Http_ServerDb_add(db, w(u"Example.COM:8080"), failed), 0);
  ASSERT_EQ(Http_ServerDb_add(db, w(u"example.com:8080"), persistent), 0);
  // Starts at 9 so that a get that writes nothing cannot pass.
  uint32_t got[2] = {9, 9};
  ASSERT_EQ(Http_ServerDb_get(db, w(u"EXAMPLE.com:8080"), got), 0);
  EXPECT_EQ(got[0], 0u); // the version is the latest one
  EXPECT_EQ(got[1], (uint32_t)(ServerDb_Persistent | ServerDb_PipelineFailed));
}

// node must stay the first member: onEvict casts the node's address back to the Item.
struct Item {
  Cache_Node node;
  int evicted;
};
void onEvict(Cache_Node *n) { ((Item *)n)->evicted++; }

TEST(LruCache, AnItemLargerThanTheBudgetEvictsNothing) {
  Cache cache;
  CacheLru_initialise(&cache, 3);
  Item a = {}, b = {}, big = {};
  Cache_initialiseNode(&a.node, onEvict);
  Cache_initialiseNode(&b.node, onEvict);
  Cache_initialiseNode(&big.node, onEvict);
  ASSERT_EQ(Cache_encache(&cache, &a.node, 1), 1);
  ASSERT_EQ(Cache_encache(&cache, &b.node, 2), 1);
  EXPECT_EQ(Cache_encache(&cache, &big.node, 4), 0);
  EXPECT_EQ(a.evicted + b.evicted, 0);
  // a goes first and frees 1, short of the 2 asked for, so b goes too and room ends at 3.
  uint32_t room = 2; // asked without the "one new item" flag: evicts from the back
  Cache_makeSpace(&cache, &room, 0);
  EXPECT_EQ(room, 3u);
  EXPECT_EQ(a.evicted, 1);
  EXPECT_EQ(b.evicted, 1);
  EXPECT_EQ(a.node.size, 0u);
}

} // namespace
