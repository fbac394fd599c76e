/*
 * Checks how the HTTP cache turns response headers into metadata and then decides whether a stored
 * entry may be used, must be confirmed or has to be loaded again. Most tests call respond() to
 * fill an entry through the header parsers and derive its age and lifetime, then judge() to ask
 * for the verdict at a chosen time. Both depend on the engine's fixed clock, so boundaries can be
 * tested to the second. The last tests call the parsers, the entity tag setter and the counted
 * strings directly.
 */
#include "libraries/files/cache/cache_meta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"

namespace {

const uint32_t kNow = 1797242400u; // the response arrives at this time
const uint32_t kDay = 86400u;
const char *kDate = "Mon, 14 Dec 2026 10:00:00 GMT"; // kNow

// Runs each test on the fixed engine clock and puts it back afterwards.
class CacheMetaTest : public ::testing::Test {
protected:
  void SetUp() override {
    KeldaTest_context();
    core = KeldaTest_core();
    savedTime = core->fixedTime;
    core->fixedTime = kNow;
  }
  void TearDown() override {
    // The clock belongs to the shared core and not to this fixture, so a value left behind would
    // reach later tests.
    core->fixedTime = savedTime;
    CacheFss_StringRef_destroy(entry.entityTag);
    // Frees the entry of the last respond(). Tests that loop over cases destroy the URL themselves
    // and set it to null, so that it is not destroyed a second time here.
    Url_destroy(entry.url);
  }

  // A response received at kNow after a request sent at requestTime, with
  // the given header values (null: header absent).
  void respond(const char *url, int status, const char *date, const char *lastModified, const char *expires,
               const char *age, const char *cacheControl, const char *pragma, uint32_t requestTime = kNow) {
    // Overwrites the entry without freeing its URL, so a test that calls respond() again has to
    // destroy the old one first. The cache and its flags are left as the test set them.
    entry = CacheFss_Entry{};
    entry.cache = &cache;
    entry.cacheRule = 1;
    CacheFss_Meta_clear(&entry);
    entry.url = url != nullptr ? UrlOf(url) : nullptr;
    entry.status = status;
    entry.size = 100;
    entry.requestTime = requestTime;
    entry.responseTime = kNow;
    if (date != nullptr) {
      // The last argument is the value stored when the text is no valid date.
      ASSERT_EQ(CacheFss_Meta_parseDate(date, &entry.date, kNow), 0);
    }
    if (lastModified != nullptr) {
      ASSERT_EQ(CacheFss_Meta_parseDate(lastModified, &entry.lastModified, 0xFFFFFFFFu), 0);
    }
    if (expires != nullptr) CacheFss_Meta_parseExpires(&entry, expires);
    if (age != nullptr) entry.age = CacheFss_Meta_parseAge(age);
    // The parser changes its text in place, turning it to lower case, so it gets a writable copy
    // and not the constant from the case table.
    std::string cc = cacheControl != nullptr ? cacheControl : "";
    if (cacheControl != nullptr) CacheFss_Meta_parseCacheControl(&entry, cc.data());
    std::string pr = pragma != nullptr ? pragma : "";
    if (pragma != nullptr) CacheFss_Meta_parsePragma(&entry, pr.data());
    // Has to come last, since age and lifetime are computed from the fields and the URL set above.
    // Later changes to the entry have no effect on them until this is called again.
    CacheFss_Meta_calculateDerivedMetaData(&entry);
  }

  // fresh * 2 + revalidatable at the given time.
  int judge(uint32_t at, int rule = 1) {
    core->fixedTime = at;
    // If the call left both untouched, the result would be -3, which matches none of the expected
    // values.
    int fresh = -1, revalidatable = -1;
    CacheFss_Meta_isFresh(&cache, &entry, &fresh, &revalidatable, rule);
    core->fixedTime = kNow;
    return fresh * 2 + revalidatable;
  }

  Quarel_Context *core = nullptr;
  uint32_t savedTime = 0;
  CacheFss_Cache cache = {};
  CacheFss_Entry entry = {};
};

// The values that judge() returns. A fresh entry is expected to be revalidatable as well, so 2 has
// no name and would fail a comparison with any of these.
enum { Stale = 0, Revalidate = 1, Fresh = 3 };

TEST_F(CacheMetaTest, FreshnessOfResponses) {
  struct Case {
    const char *name;
    const char *url;
    int status;
    const char *lastModified, *expires, *age, *cacheControl, *pragma;
    uint32_t at;
    int expected;
  };
  // Ten days are 864000 seconds, and a tenth of that is 86400, exactly kDay. Without an explicit
  // lifetime the entry is therefore fresh for one day.
  const char *tenDaysBefore = "Fri, 04 Dec 2026 10:00:00 GMT";
  // An entry is fresh while its age is below its lifetime: with max-age=60 it is fresh at 59
  // seconds and no longer at 60. An Age header counts as time already spent, so 3600 plus kDay -
  // 3600 seconds on the clock reaches the heuristic day. Expires 0 has to win over the heuristic,
  // which would otherwise make that row fresh.
  const Case cases[] = {
      {"max-age 0 is never fresh but can be confirmed", "http://h/a", 200, tenDaysBefore, nullptr, nullptr,
       "max-age=0", nullptr, kNow, Revalidate},
      {"max-age 60 within", "http://h/a", 200, nullptr, nullptr, nullptr, "max-age=60", nullptr, kNow + 59, Fresh},
      {"max-age 60 after", "http://h/a", 200, nullptr, nullptr, nullptr, "max-age=60", nullptr, kNow + 60,
       Revalidate},
      {"10% heuristic: one day of ten", "http://h/a", 200, tenDaysBefore, nullptr, nullptr, nullptr, nullptr,
       kNow + kDay - 1, Fresh},
      {"10% heuristic: stale after a day", "http://h/a", 200, tenDaysBefore, nullptr, nullptr, nullptr, nullptr,
       kNow + kDay, Revalidate},
      {"heuristic counts the Age header", "http://h/a", 200, tenDaysBefore, nullptr, "3600", nullptr, nullptr,
       kNow + kDay - 3600, Revalidate},
      {"no lifetime at all", "http://h/a", 200, nullptr, nullptr, nullptr, nullptr, nullptr, kNow, Revalidate},
      {"query URL without explicit lifetime", "http://h/a?x=1", 200, tenDaysBefore, nullptr, nullptr, nullptr,
       nullptr, kNow, Stale},
      {"query URL with max-age", "http://h/a?x=1", 200, nullptr, nullptr, nullptr, "max-age=60", nullptr, kNow,
       Fresh},
      {"404 never reused", "http://h/a", 404, nullptr, nullptr, nullptr, "max-age=3600", nullptr, kNow, Stale},
      {"503 never reused", "http://h/a", 503, nullptr, nullptr, nullptr, "max-age=3600", nullptr, kNow, Stale},
      {"Expires 0 is already expired", "http://h/a", 200, tenDaysBefore, "0", nullptr, nullptr, nullptr, kNow,
       Revalidate},
      {"Expires in an hour", "http://h/a", 200, nullptr, "Mon, 14 Dec 2026 11:00:00 GMT", nullptr, nullptr,
       nullptr, kNow + 3599, Fresh},
      {"Age without digits is maximally old", "http://h/a", 200, nullptr, nullptr, "abc", "max-age=3600", nullptr,
       kNow, Revalidate},
      {"huge Age is maximally old", "http://h/a", 200, nullptr, nullptr, "99999999999", "max-age=3600", nullptr,
       kNow, Revalidate},
      {"no-store", "http://h/a", 200, nullptr, nullptr, nullptr, "max-age=60, No-Store", nullptr, kNow, Stale},
      {"Pragma no-cache", "http://h/a", 200, nullptr, nullptr, nullptr, "max-age=60", "No-Cache", kNow, Stale},
      {"other schemes get no lifetime", "ftp://h/a", 200, nullptr, nullptr, nullptr, "max-age=60", nullptr, kNow,
       Revalidate},
      {"an entry without a URL", nullptr, 200, nullptr, nullptr, nullptr, "max-age=60", nullptr, kNow, Fresh},
  };
  for (const Case &c : cases) {
    respond(c.url, c.status, kDate, c.lastModified, c.expires, c.age, c.cacheControl, c.pragma);
    EXPECT_EQ(judge(c.at), c.expected) << c.name;
    Url_destroy(entry.url);
    // Null keeps TearDown from destroying the URL again after the last case.
    entry.url = nullptr;
  }
}

TEST_F(CacheMetaTest, TransitTimeAndMissingDateCountTowardsTheAge) {
  // Ten seconds between request and response, no Date header: the response
  // time stands in for the date and the transit time is added to the age.
  respond("http://h/a", 200, nullptr, nullptr, nullptr, nullptr, "max-age=60", nullptr, kNow - 10);
  EXPECT_EQ(entry.dateValue, kNow);
  // The request left at kNow - 10 and the answer came at kNow, so the entry is already 10 seconds
  // old. With a lifetime of 60 it has 50 left: age 59 at kNow + 49 is fresh, age 60 at kNow + 50
  // is not.
  EXPECT_EQ(entry.correctedInitialAge, 10);
  EXPECT_EQ(judge(kNow + 49), Fresh);
  EXPECT_EQ(judge(kNow + 50), Revalidate);
}

TEST_F(CacheMetaTest, QueryUrlsAreCachedWhenTheSettingAllowsIt) {
  // Set before respond(), because the flag matters when the lifetime is derived there. The same
  // URL without the flag gets no heuristic lifetime and is stale at once.
  cache.flags = CacheFss_Flag_CacheQueryUrls;
  respond("http://h/a?x=1", 200, kDate, "Fri, 04 Dec 2026 10:00:00 GMT", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(entry.freshnessLifetime, (int32_t)kDay);
  EXPECT_EQ(judge(kNow), Fresh);
}

// The rule is passed to the judgement and is not part of the derived data. Rule 5 accepts even a
// no-store entry, whereas rule 2 prefers an old copy only if the entry could be cached at all.
TEST_F(CacheMetaTest, CacheRulesOverrideTheLifetime) {
  struct Case {
    const char *cacheControl;
    int status;
    uint64_t size;
    int rule;
    int expected;
  };
  const Case cases[] = {
      {"max-age=600", 200, 100, 2, Fresh},        // stale but preferred
      {"max-age=600", 200, 100, 3, Revalidate},   // fresh but must be confirmed
      {"max-age=600", 200, 100, 4, Stale},        // reload
      {"max-age=600", 200, 100, 9, Fresh},        // unknown rules act as 1 (judged at once)
      {"no-store", 200, 100, 2, Stale},           // uncacheable beats preference
      {"no-store", 200, 100, 5, Fresh},           // cache only takes anything
      {"max-age=600", 200, 0, 1, Stale},          // nothing stored
      {"max-age=600", 200, 0, 3, Stale},
  };
  for (const Case &c : cases) {
    respond("http://h/a", c.status, kDate, nullptr, nullptr, nullptr, c.cacheControl, nullptr);
    // respond() always sets 100, so the size of the case has to be put in afterwards. A size of 0
    // means there is no content to use, whatever the lifetime says.
    entry.size = c.size;
    // Rule 2 is judged 3600 seconds later, well past the lifetime of 600, so that Fresh can only
    // come from the rule.
    uint32_t at = c.rule == 2 ? kNow + 3600 : kNow;
    EXPECT_EQ(judge(at, c.rule), c.expected) << c.cacheControl << " rule " << c.rule << " size " << c.size;
    Url_destroy(entry.url);
    entry.url = nullptr;
  }
}

TEST_F(CacheMetaTest, PostRequestsAreUncacheable) {
  respond("http://h/a", 200, kDate, nullptr, nullptr, nullptr, "max-age=600", nullptr);
  Url_setMethod(entry.url, 1);
  // respond() derived the data while the URL still had its first method, so it must be derived
  // again for the change to count.
  CacheFss_Meta_calculateDerivedMetaData(&entry);
  EXPECT_EQ(entry.uncacheable, 1);
  EXPECT_EQ(judge(kNow), Stale);
  EXPECT_EQ(judge(kNow, 5), Fresh);
}

// The name Cache-Control matches in any letter case and its value may be a list, but the search
// ends with that header's line. The last case stops in the middle of the word with no line end,
// which must not count as a match.
TEST_F(CacheMetaTest, RequestNoCacheHeaderForbidsTheCachedCopy) {
  struct Case {
    const char *headers;
    int cleared;
  };
  const Case cases[] = {
      {"Cache-Control: no-cache\r\n", 1},
      {"Accept: */*\r\ncache-control: max-age=0, no-cache\r\n", 1},
      {"Cache-Control: max-age=0\r\nX-Other: no-cache\r\n", 0}, // another line's value
      {"Pragma: no-cache\r\n", 0},
      {"Cache-Control: no-", 0},
  };
  for (const Case &c : cases) {
    Url *url = UrlOf("http://h/a");
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(Url_addHeaders(url, c.headers), 0);
    // Both start at 1 because the check can only take permission away: either both are cleared or
    // both keep the value they came with.
    int fresh = 1, revalidatable = 1;
    CacheFss_Meta_checkRequestHeaders(url, &fresh, &revalidatable);
    EXPECT_EQ(fresh, c.cleared ? 0 : 1) << c.headers;
    EXPECT_EQ(revalidatable, c.cleared ? 0 : 1) << c.headers;
    Url_destroy(url);
  }
}

TEST_F(CacheMetaTest, HeaderParsing) {
  CacheFss_Entry e = {};
  CacheFss_Meta_clear(&e);
  char cc[] = "Max-Age = 120, Private";
  // The result tells whether the entry changed, not whether the text was valid. Here maxAge
  // becomes 120, the same value again gives 0, and an empty number gives 1 because 120 turns into
  // 0.
  EXPECT_EQ(CacheFss_Meta_parseCacheControl(&e, cc), 1);
  EXPECT_STREQ(cc, "max-age = 120, private");
  EXPECT_EQ(e.maxAge, 120);
  EXPECT_EQ(e.noCache, 0);
  char same[] = "max-age=120";
  EXPECT_EQ(CacheFss_Meta_parseCacheControl(&e, same), 0);
  char empty[] = "max-age=";
  EXPECT_EQ(CacheFss_Meta_parseCacheControl(&e, empty), 1);
  EXPECT_EQ(e.maxAge, 0);
  char huge[] = "max-age=99999999999999999999";
  CacheFss_Meta_parseCacheControl(&e, huge);
  // Too large a number stops at the 32-bit maximum instead of wrapping round to a small or
  // negative lifetime.
  EXPECT_EQ(e.maxAge, 2147483647);
  char pragma[] = "NO-CACHE";
  EXPECT_EQ(CacheFss_Meta_parsePragma(&e, pragma), 1);
  EXPECT_EQ(CacheFss_Meta_parsePragma(&e, pragma), 0);

  EXPECT_EQ(CacheFss_Meta_parseAge(" 42"), 42);
  EXPECT_EQ(CacheFss_Meta_parseAge("2147483647"), 2147483647);
  // Wrapping would turn 4294967295 into -1 and make an old response look new. Unreadable and
  // oversized ages are both taken as the maximum, so a doubtful Age header never prolongs
  // freshness.
  EXPECT_EQ(CacheFss_Meta_parseAge("4294967295"), 2147483647);
  EXPECT_EQ(CacheFss_Meta_parseAge(""), 2147483647);

  uint32_t t = 0;
  // The three date forms that HTTP allows must give the same second, and the two-digit year 94 is
  // read as 1994.
  EXPECT_EQ(CacheFss_Meta_parseDate("Sun, 06 Nov 1994 08:49:37 GMT", &t, 5), 0);
  EXPECT_EQ(t, 784111777u);
  EXPECT_EQ(CacheFss_Meta_parseDate("Sunday, 06-Nov-94 08:49:37 GMT", &t, 5), 0);
  EXPECT_EQ(t, 784111777u);
  EXPECT_EQ(CacheFss_Meta_parseDate("Sun Nov  6 08:49:37 1994", &t, 5), 0);
  EXPECT_EQ(t, 784111777u);
  // Even an unreadable date returns 0. The caller can only notice it by the fallback, here 5,
  // appearing in t.
  EXPECT_EQ(CacheFss_Meta_parseDate("yesterday", &t, 5), 0);
  EXPECT_EQ(t, 5u);

  EXPECT_EQ(CacheFss_Meta_parseExpires(&e, "garbage"), 1);
  // An unreadable Expires is stored as 0, long past, and not treated as absent. The next call also
  // yields 0, so nothing changes and it returns 0.
  EXPECT_EQ(e.expires, 0u);
  EXPECT_EQ(CacheFss_Meta_parseExpires(&e, "-1"), 0);

  EXPECT_EQ(CacheFss_Meta_isNotCached("private, no-store"), 1);
  EXPECT_EQ(CacheFss_Meta_isNotCached("max-age=5"), 0);
}

// The marker W/ is dropped in either letter case together with the spaces after it. If nothing
// remains, the entry gets no tag and the call still succeeds. A lone W or another prefix is kept
// as part of the tag.
TEST_F(CacheMetaTest, WeakEntityTagsLoseTheirMarker) {
  const struct {
    const char *text;
    const char *stored; // null: no tag
  } cases[] = {
      {"\"abc\"", "\"abc\""},
      {"W/\"abc\"", "\"abc\""},
      {"w/   \"abc\"", "\"abc\""},
      {"W/", nullptr},
      {"W/  ", nullptr},
      {"", nullptr},
      {"W", "W"},
      {"X/\"a\"", "X/\"a\""},
  };
  for (const auto &c : cases) {
    CacheFss_Entry e = {};
    ASSERT_EQ(CacheFss_Meta_setEntityTag(&e, c.text), 0);
    if (c.stored == nullptr) {
      EXPECT_EQ(e.entityTag, nullptr) << c.text;
    } else {
      ASSERT_NE(e.entityTag, nullptr) << c.text;
      EXPECT_STREQ(e.entityTag->text, c.stored);
    }
    // Each round has its own entry outside the fixture, so its tag has to be released here. For
    // the rows without a tag this passes null.
    CacheFss_StringRef_destroy(e.entityTag);
  }
}

TEST_F(CacheMetaTest, CountedStringsShareTheirText) {
  CacheFss_StringRef *tag = nullptr;
  // Only the first 5 characters are taken, so the x is left out and the stored text is terminated
  // after the closing quote.
  ASSERT_EQ(CacheFss_StringRef_createCounted(&tag, 5, "\"abc\"x"), 0);
  EXPECT_STREQ(CacheFss_StringRef_getString(tag), "\"abc\"");
  EXPECT_EQ(CacheFss_StringRef_getString(nullptr), nullptr);
  // dup returns the same object with one more reference, not a copy, so each dup needs a destroy
  // of its own.
  EXPECT_EQ(CacheFss_StringRef_dup(tag), tag);
  CacheFss_StringRef_destroy(tag);
  // tag may still be read because the count went from 2 to 1. After the next destroy the pointer
  // must not be used.
  EXPECT_EQ(tag->refCount, 1);
  CacheFss_StringRef_destroy(tag); // freed; the sanitizer reports a leak otherwise
  CacheFss_StringRef_destroy(nullptr);
}

} // namespace
