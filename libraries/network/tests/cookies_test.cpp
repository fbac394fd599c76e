// The cookie store: parsing Set-Cookie values and dates, domain and path
// matching, limits, policies, persistence across runs, damaged files and
// writes that fail between two files.
#include "libraries/network/cookies.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "libraries/network/chunk_file.h"
#include "libraries/network/tests/store_fixture.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/time/pal_calendar.h"

namespace {

// With the clock fixed here, expiries are exact sums: Max-Age=100 gives 1700000100.
const uint32_t Now = 1700000000; // 2023-11-14

// SetUp prepares the clock and the folder setting but does not open the store. Each test calls
// Cookies_initialise itself, so it can decide what is on disk beforehand; TearDown closes the
// store.
class CookieStore : public LocalStore {
protected:
  void SetUp() override {
    LocalStore::SetUp();
    // The fixed time lives in the engine core, outside this fixture, so the old value is kept and
    // put back for the tests that follow.
    savedTime = KeldaTest_core()->fixedTime;
    KeldaTest_core()->fixedTime = Now;
    setString("Cookies", "jar/");
  }
  void TearDown() override {
    // The fault hook goes first: its data may be a local variable of a test that stopped early,
    // and the finalise below could still write files.
    EXPECT_EQ(Chunkfile_setWriteFault(ctx, nullptr, nullptr), 0);
    Cookies_finalise(ctx);
    KeldaTest_core()->fixedTime = savedTime;
    LocalStore::TearDown();
  }
  // Closing and reopening stands for the end of one run and the start of the next; settings and
  // clock stay as they are. A failed ASSERT here leaves this helper but not the calling test.
  void restart() {
    ASSERT_EQ(Cookies_finalise(ctx), 0);
    ASSERT_EQ(Cookies_initialise(ctx), 0);
  }
  // With mayConfirm at 0 the cookie is stored without a question even under the confirm policy, so
  // most tests need no handler.
  int add(const char *address, const char *text, int mayConfirm = 0) {
    Url *u = Url_createFromUtf8(address);
    int err = Cookies_add(ctx, u, text, mayConfirm, 0);
    Url_destroy(u);
    return err;
  }
  std::string lookup(const char *address, int secure = 0, int mayConfirm = 0) {
    Url *u = Url_createFromUtf8(address);
    char *value = Cookies_lookup(ctx, u, secure, mayConfirm, 0);
    Url_destroy(u);
    // The marker keeps a null result apart from an empty text.
    std::string out = value != nullptr ? value : "(none)";
    Pal_Mem_free(value);
    return out;
  }
  // Walks the store with position as the cursor, starting at 0, until a call returns something
  // other than 1. The four texts of each cookie belong to the caller and are freed here.
  int count() {
    int position = 0, n = 0, last = 0, secure = 0;
    int64_t expiry = 0;
    char *name, *domain, *value, *path;
    while (Cookies_getNext(ctx, &position, &name, &domain, &value, &path, &expiry, &secure, &last) == 1) {
      n++;
      Pal_Mem_free(name);
      Pal_Mem_free(domain);
      Pal_Mem_free(value);
      Pal_Mem_free(path);
    }
    return n;
  }
  uint32_t savedTime = 0;
};

// Pal_tm counts years from 1900 and months from 0, so March 1970 is stored as year 70 and mon 2.
int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  Pal_tm tm = {};
  tm.year = y - 1900;
  tm.mon = mo - 1;
  tm.mday = d;
  tm.hour = h;
  tm.min = mi;
  tm.sec = s;
  return Time_mktimeUtc(&tm);
}

TEST(CookieParsing, DatesInEveryFormAndTheirLimits) {
  const int64_t when = utc(1970, 3, 4, 5, 6, 7);
  // An expected 0 means the date is refused. Two-digit years resolve both ways, 70 to 1970 and 37
  // to 2037, and the year is also found at the end of the text, even after a zone word.
  struct Case {
    const char *text;
    int64_t expected;
  } cases[] = {
      {"Wed, 04-Mar-70 05:06:07 GMT", when},
      {"Wed, 04 Mar 1970 05:06:07 GMT", when},
      {"Wed Mar  4 05:06:07 1970", when},
      {"Wed Mar 4 05:06:07 DST 1970", when},
      {"Wed, 04-03-1970 05:06:07 GMT", when},
      {"Thu, 31-Dec-37 23:59:59 GMT", utc(2037, 12, 31, 23, 59, 59)},
      {"Sun, 06-Nov-1994 08:49:37 GMT", utc(1994, 11, 6, 8, 49, 37)},
      {"Wed, 04-Mar-1899 05:06:07 GMT", 0},
      {"Wed, 04-Mar-70 24:06:07 GMT", 0},
      {"Wed, 32 Mar 1970 05:06:07 GMT", 0},
      {"Wed, 04 Foo 1970 05:06:07 GMT", 0},
      {"NoWeekday", 0},
      // Far future: clamped to the widest the index holds, never wrapped.
      {"Fri, 31-Dec-9999 23:59:59 GMT", 0xFFFFFFFFLL},
      {"Fri, 31 Dec 2200 23:59:59 GMT", 0xFFFFFFFFLL},
  };
  for (const Case &c : cases) EXPECT_EQ(Cookies_parseDate(c.text), c.expected) << c.text;
  // Words longer than any buffer are refused, not copied.
  std::string month = "Wed, " + std::string(250, 'M') + " 4 05:06:07 1970";
  EXPECT_EQ(Cookies_parseDate(month.c_str()), 0);
  std::string longer = "Wed, 04-" + std::string(300, 'x') + "-70 05:06:07";
  EXPECT_EQ(Cookies_parseDate(longer.c_str()), 0);
}

TEST(CookieParsing, AttributesVersionsAndRefusedTexts) {
  // The null defaults matter: EXPECT_STREQ tells null from "", so an absent domain or path must be
  // null. The cases also show that the first of two domains wins, that spaces inside a value stay,
  // that "secure=no" still sets secure, and that "second=2" is ignored rather than read as another
  // cookie.
  struct Case {
    const char *text;
    bool accepted;
    const char *name = nullptr, *value = nullptr, *domain = nullptr, *path = nullptr;
    int secure = 0;
  } cases[] = {
      {"Set-Cookie: a=b; Domain=.x.com; Path=/p; Secure", true, "a", "b", ".x.com", "/p", 1},
      {"a = b c ; domain = x.com ; DOMAIN=y.com; path=/q; secure=no", true, "a", "b c", "x.com", "/q", 1},
      {"a=b; Version=1", true, "a", "b", nullptr, nullptr, 0},
      {"a=b; Version=2", false},
      {"Set-Cookie2: a=b", false},
      {"first=1; second=2", true, "first", "1", nullptr, nullptr, 0},
      {"a=b\r\nInjected: yes", false},
      {"a\tb=c", false},
      {"a=b\x01", false},
  };
  for (const Case &c : cases) {
    Cookies_Parsed *p = Cookies_parseCookie(c.text);
    EXPECT_EQ(p != nullptr, c.accepted) << c.text;
    if (p != nullptr && c.accepted) {
      EXPECT_STREQ(p->name, c.name) << c.text;
      EXPECT_STREQ(p->value, c.value) << c.text;
      EXPECT_STREQ(p->domain, c.domain) << c.text;
      EXPECT_STREQ(p->path, c.path) << c.text;
      EXPECT_EQ(p->secure, c.secure) << c.text;
    }
    // This runs for refused texts as well, where p is null.
    Cookies_freeParsed(p);
  }
  // The whole text is 4098 characters: two for "n=" and 4096 for the value.
  std::string big = "n=" + std::string(4096, 'v');
  Cookies_Parsed *p = Cookies_parseCookie(big.c_str());
  EXPECT_EQ(p, nullptr);
  Cookies_freeParsed(p);
}

TEST(CookieParsing, ExpiresAndMaxAgeInEitherOrder) {
  // There is no CookieStore fixture here, so the clock is set and put back by hand; the Max-Age
  // cases depend on it.
  const uint32_t saved = KeldaTest_core()->fixedTime;
  KeldaTest_core()->fixedTime = Now;
  const int64_t date = utc(2030, 1, 1, 0, 0, 0);
  // Expires wins over Max-Age in either order. Zero and negative ages give the current time. Now
  // plus 4294967295 would be 5994967295, beyond 32 bits, so it is held at 0xFFFFFFFF instead of
  // wrapping to an early date.
  struct Case {
    const char *text;
    int64_t expiry;
  } cases[] = {
      {"a=b; Max-Age=100; Expires=Tue, 01 Jan 2030 00:00:00 GMT", date},
      {"a=b; Expires=Tue, 01 Jan 2030 00:00:00 GMT; Max-Age=100", date},
      {"a=b; Max-Age=100", Now + 100},
      {"a=b; Max-Age=0", Now},
      {"a=b; Max-Age=-5", Now},
      {"a=b; Max-Age=99999999999999999999999", 0xFFFFFFFFLL},
      {"a=b; Max-Age=4294967295", 0xFFFFFFFFLL},
  };
  for (const Case &c : cases) {
    Cookies_Parsed *p = Cookies_parseCookie(c.text);
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_EQ(p->expiry, c.expiry) << c.text;
    Cookies_freeParsed(p);
  }
  KeldaTest_core()->fixedTime = saved;
}

TEST(CookieParsing, TopDomainsAndHashes) {
  // The top domain is the part just below the public ending: two labels for b.com, but three for
  // b.co.uk because co.uk is itself an ending. A leading dot is skipped.
  struct Case {
    const char *host, *top;
  } cases[] = {{"a.b.com", "b.com"}, {"b.com", "b.com"}, {"a.b.co.uk", "b.co.uk"},
               {"a.b.de", "b.de"},   {".b.com", "b.com"}, {"x.y.ac.jp", "y.ac.jp"}};
  for (const Case &c : cases) {
    const char *top = nullptr;
    ASSERT_NE(Cookies_getTopDomain(c.host, &top), nullptr) << c.host;
    EXPECT_STREQ(top, c.top) << c.host;
  }
  const char *top = nullptr;
  EXPECT_EQ(Cookies_getTopDomain("a.b", &top), nullptr);
  // Bytes above 127 count as negative values.
  const char high[] = "\xe9";
  // 0xE9 is 233 unsigned and 233 - 256 = -23 signed. A hash over unsigned bytes would give 233 and
  // fail here.
  EXPECT_EQ(Cookies_hash(high, 1), (uint32_t)-23);
  // The running value is multiplied by 31 before the next character is added: 97 * 31 + 98 = 3105.
  EXPECT_EQ(Cookies_hash("ab", 2), 97u * 31 + 98);
}

TEST_F(CookieStore, DomainsMustMatchTheHost) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  // A domain must equal the host or match its tail at a dot, so ab.com cannot set a cookie for
  // b.com. Public endings such as co.uk and github.io are refused in any letter case, while a host
  // may name itself below one. For a numeric address, a partial domain gives BadCookie rather than
  // BadDomain.
  struct Case {
    const char *url, *text;
    int result;
  } cases[] = {
      {"http://a.b.com/", "c1=1; Domain=b.com", 0},
      {"http://a.b.com/", "c2=1; Domain=.b.com", 0},
      {"http://a.b.com/", "c3=1; Domain=.a.b.com", 0},
      {"http://ab.com/", "c4=1; Domain=b.com", Cookies_Err_BadDomain},
      {"http://evil.co.uk/", "c5=1; Domain=co.uk", Cookies_Err_BadDomain},
      {"http://evil.co.uk/", "c6=1; Domain=.co.uk", Cookies_Err_BadDomain},
      {"http://a.b.com/", "c7=1; Domain=.com", Cookies_Err_BadDomain},
      {"http://evil.co.uk/", "c8=1; Domain=evil.co.uk", 0},
      {"http://me.github.io/", "p1=1; Domain=github.io", Cookies_Err_BadDomain},
      {"http://me.blogspot.com/", "p2=1; Domain=.BLOGSPOT.com", Cookies_Err_BadDomain},
      {"http://me.github.io/", "p3=1; Domain=me.github.io", 0},
      {"http://a.b.ck/", "p4=1; Domain=b.ck", Cookies_Err_BadDomain}, // *.ck
      {"http://a.www.ck/", "p5=1; Domain=www.ck", 0},                   // !www.ck
      {"http://10.0.0.1/", "c9=1; Domain=0.0.1", Cookies_Err_BadCookie},
      {"http://10.0.0.1/", "c10=1; Domain=.0.0.1", Cookies_Err_BadCookie},
      {"http://a.b.com/", "=novalue", Cookies_Err_BadCookie},
      {"http://a.b.com/", "Set-Cookie2: x=1", Cookies_Err_BadCookie},
      {"file:///x", "n=1", Cookies_Err_BadCookie},
  };
  for (const Case &c : cases) EXPECT_EQ(add(c.url, c.text), c.result) << c.text;
  EXPECT_EQ(lookup("http://a.b.com/"), "c1=1; c2=1; c3=1");
  // c3 was set for .a.b.com, so the parent host b.com does not receive it.
  EXPECT_EQ(lookup("http://b.com/"), "c1=1; c2=1");
  EXPECT_EQ(lookup("http://evil.co.uk/"), "c8=1");
  // The refused co.uk cookies would have shown up here, on a neighbouring site.
  EXPECT_EQ(lookup("http://other.co.uk/"), "(none)");
  EXPECT_EQ(lookup("http://me.github.io/"), "p3=1");
  EXPECT_EQ(lookup("http://you.github.io/"), "(none)");
}

// Secure cookies only from secure addresses; the name prefixes hold their
// cookies to their rules (whatever the case of the prefix).
TEST_F(CookieStore, SecureCookiesAndNamePrefixesKeepTheirRules) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  // __Secure- needs the Secure attribute and an https address. __Host- also needs the path "/" and
  // no Domain: __Host-e fails because the path it takes from /x/ is not "/". __Hostess has no dash
  // after Host, so no prefix rule applies.
  struct Case {
    const char *url, *text;
    int result;
  } cases[] = {
      {"http://h.example.com/", "s1=1; Secure", Cookies_Err_BadCookie},
      {"https://h.example.com/", "s2=1; Secure", 0},
      {"https://h.example.com/", "__Secure-a=1", Cookies_Err_BadCookie},
      {"http://h.example.com/", "__Secure-b=1; Secure", Cookies_Err_BadCookie},
      {"https://h.example.com/", "__Secure-c=1; Secure; Domain=example.com", 0},
      {"https://h.example.com/", "__Host-d=1; Secure; Path=/", 0},
      {"https://h.example.com/x/", "__Host-e=1; Secure", Cookies_Err_BadCookie},
      {"https://h.example.com/", "__Host-f=1; Secure; Path=/x", Cookies_Err_BadCookie},
      {"https://h.example.com/", "__Host-g=1; Secure; Path=/; Domain=h.example.com", Cookies_Err_BadCookie},
      {"https://h.example.com/", "__host-h=1; Path=/", Cookies_Err_BadCookie},
      {"https://h.example.com/", "__Hostess=1; Path=/", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(add(c.url, c.text), c.result) << c.text;
  EXPECT_EQ(lookup("https://h.example.com/", 1), "s2=1; __Secure-c=1; __Host-d=1; __Hostess=1");
}

TEST_F(CookieStore, LookupsHonourSecurePathsAndExpiry) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  // The four cookies differ in one respect each: s is secure, p names a path, root takes "/" from
  // its page, and old takes the folder /a and expires.
  ASSERT_EQ(add("https://h.example.com/a/page", "s=1; Secure; Path=/"), 0);
  ASSERT_EQ(add("http://h.example.com/a/page", "p=2; Path=/a"), 0);
  ASSERT_EQ(add("http://h.example.com/x.html", "root=3"), 0); // path "/"
  ASSERT_EQ(add("http://h.example.com/a/page", "old=4; Max-Age=10"), 0);
  struct Case {
    const char *url;
    int secure;
    const char *expected;
  } cases[] = {
      {"http://h.example.com/a/b/c.html", 0, "p=2; root=3; old=4"},
      {"https://h.example.com/a/b/c.html", 1, "s=1; p=2; root=3; old=4"},
      {"http://h.example.com/A/x", 0, "p=2; root=3; old=4"},
      {"http://h.example.com/b/", 0, "root=3"},
      {"http://h.example.com", 0, "root=3"},
      {"http://other.example.com/a/", 0, "(none)"},
  };
  // Paths match without regard to case, since /A/x still gets p and old. An address with no path
  // counts as "/".
  for (const Case &c : cases) EXPECT_EQ(lookup(c.url, c.secure), c.expected) << c.url;
  // old was stored at Now with Max-Age=10, so this is one second past its expiry.
  KeldaTest_core()->fixedTime = Now + 11;
  EXPECT_EQ(lookup("http://h.example.com/a/b/c.html"), "p=2; root=3");
}

TEST_F(CookieStore, LimitsReplaceTheLeastRecentlyUsed) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  for (int i = 0; i < 20; i++) {
    // One second between additions gives each cookie its own time of use, which makes n0 clearly
    // the oldest.
    KeldaTest_core()->fixedTime = Now + (uint32_t)i;
    std::string text = "n" + std::to_string(i) + "=v";
    ASSERT_EQ(add("http://one.example.com/", text.c_str()), 0);
  }
  EXPECT_EQ(count(), 20);
  // One domain holds at most 20 cookies, so this addition pushes out n0 and the count stays at 20.
  ASSERT_EQ(add("http://one.example.com/", "n20=v"), 0); // the 21st
  EXPECT_EQ(count(), 20);
  std::string all = lookup("http://one.example.com/");
  EXPECT_EQ(all.find("n0="), std::string::npos);
  EXPECT_NE(all.find("n20=v"), std::string::npos);
  // Overall: session cookies of many domains.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_maxCookies", 30, 0);
  for (int i = 0; i < 10; i++) {
    // These times are later than those of the first 20 cookies. The ten new ones fill the overall
    // limit exactly: 20 + 10 = 30.
    KeldaTest_core()->fixedTime = Now + 100 + (uint32_t)i;
    std::string address = "http://d" + std::to_string(i) + ".example.org/";
    ASSERT_EQ(add(address.c_str(), "x=1"), 0);
  }
  EXPECT_EQ(count(), 30);
  KeldaTest_core()->fixedTime = Now + 200;
  // This domain is far below its own limit, so it is the overall limit of 30 that makes an older
  // cookie give way.
  ASSERT_EQ(add("http://late.example.net/", "y=1"), 0);
  EXPECT_EQ(count(), 30);
  EXPECT_EQ(lookup("http://late.example.net/"), "y=1");
}

TEST_F(CookieStore, PoliciesBlockConfirmAndPersist) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  EXPECT_EQ(Cookies_setPolicy(ctx, (const uint16_t *)u"bad.com", Cookies_Policy_Block), 0);
  EXPECT_EQ(Cookies_setPolicy(ctx, (const uint16_t *)u"x.y", Cookies_Policy_Block), Cookies_Err_BadPolicy);
  EXPECT_EQ(add("http://www.bad.com/", "a=1"), 0);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(Cookies_policy(ctx, (const uint16_t *)u"www.bad.com"), Cookies_Policy_Block);
  EXPECT_EQ(Cookies_policy(ctx, (const uint16_t *)u"good.com"), Cookies_Policy_Accept);
  // The default asks; with nobody answering, only unconfirmed adds store.
  EXPECT_EQ(Cookies_setPolicy(ctx, nullptr, Cookies_Policy_Confirm), 0);
  EXPECT_EQ(add("http://good.com/", "asked=1", 1), 0);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(add("http://good.com/", "quiet=1", 0), 0);
  EXPECT_EQ(count(), 1);
  // With mayConfirm set and no handler to answer, the stored cookie is held back; the next lookup
  // does not ask and gets it.
  EXPECT_EQ(lookup("http://good.com/", 0, 1), "(none)");
  EXPECT_EQ(lookup("http://good.com/", 0, 0), "quiet=1");
  // The policies are on disk while the store is still open, with the default in the last line.
  EXPECT_EQ(read("jar/cpolicy.dat"), "BLOCK bad.com\nCONFIRM default\n");
  // The reader has to cope with a comment, leading spaces, lower case and a carriage return. The
  // file is replaced before the store closes, so finalise must not write the old policies over it.
  write("jar/cpolicy.dat", "# comment\n  block   bad.com\r\nCONFIRM default\nACCEPT fine.com\n");
  restart();
  EXPECT_EQ(Cookies_policy(ctx, (const uint16_t *)u"a.bad.com"), Cookies_Policy_Block);
  EXPECT_EQ(Cookies_policy(ctx, nullptr), Cookies_Policy_Confirm);
  // With its own entry removed, the domain falls back to the default, which is still to confirm.
  EXPECT_EQ(Cookies_setPolicy(ctx, (const uint16_t *)u"bad.com", Cookies_Policy_Remove), 0);
  EXPECT_EQ(Cookies_policy(ctx, (const uint16_t *)u"a.bad.com"), Cookies_Policy_Confirm);
}

// A start that makes no web request reads and writes nothing: the store's
// folder and files come with the first question put to it.
TEST_F(CookieStore, AStoreNobodyAsksTouchesNoFile) {
  struct stat st;
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  // Closing an unused store must not create the folder either, which the failing stat below
  // checks.
  restart();
  EXPECT_NE(stat(path("jar").c_str(), &st), 0);
  // Even a lookup that finds nothing is a question, and it brings the folder into being.
  EXPECT_EQ(lookup("http://quiet.example.com/"), "(none)");
  EXPECT_EQ(stat(path("jar").c_str(), &st), 0);
  ASSERT_EQ(add("http://quiet.example.com/", "kept=1; Max-Age=1000"), 0);
  restart();
  EXPECT_EQ(lookup("http://quiet.example.com/"), "kept=1");
}

TEST_F(CookieStore, PersistentCookiesOutliveTheStoreAndSessionOnesDoNot) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  ASSERT_EQ(add("http://keep.example.com/", "kept=yes; Expires=Tue, 01 Jan 2030 00:00:00 GMT"), 0);
  ASSERT_EQ(add("http://keep.example.com/", "forever=1; Expires=Fri, 31-Dec-9999 23:59:59 GMT"), 0);
  ASSERT_EQ(add("http://keep.example.com/", "session=1"), 0);
  std::string index = read("jar/cindex.dat");
  // An index entry takes 20 bytes, so 40 bytes are the two persistent cookies.
  ASSERT_EQ(index.size(), 40u); // the session cookie is not written
  restart();
  EXPECT_EQ(lookup("http://keep.example.com/"), "kept=yes; forever=1");
  int position = 0, last = 0, secure = 0;
  int64_t expiry = 0;
  char *name, *domain, *value, *path;
  // position carries over to the second call. last is 0 here because another cookie follows, and 1
  // on the final one.
  ASSERT_EQ(Cookies_getNext(ctx, &position, &name, &domain, &value, &path, &expiry, &secure, &last), 1);
  EXPECT_STREQ(name, "kept");
  EXPECT_STREQ(domain, "keep.example.com");
  EXPECT_STREQ(path, "/");
  EXPECT_EQ(expiry, utc(2030, 1, 1, 0, 0, 0));
  EXPECT_EQ(last, 0);
  Pal_Mem_free(name), Pal_Mem_free(domain), Pal_Mem_free(value), Pal_Mem_free(path);
  ASSERT_EQ(Cookies_getNext(ctx, &position, &name, &domain, &value, &path, &expiry, &secure, &last), 1);
  // The year 9999 was cut to the 32-bit limit when stored, and that value survives the restart
  // unchanged.
  EXPECT_EQ(expiry, 0xFFFFFFFFLL);
  EXPECT_EQ(last, 1);
  Pal_Mem_free(name), Pal_Mem_free(domain), Pal_Mem_free(value), Pal_Mem_free(path);
  // Deleting by domain prefix.
  ASSERT_EQ(add("http://other.example.org/", "o=1; Max-Age=1000"), 0);
  // The stored domain need only be a prefix of the given text: keep.example.com begins
  // "keep.example.com.extra", so both its cookies go and the one for other.example.org stays.
  Cookies_deleteDomain(ctx, (const uint16_t *)u"keep.example.com.extra");
  EXPECT_EQ(count(), 1);
  restart();
  EXPECT_EQ(lookup("http://other.example.org/"), "o=1");
  // A null domain deletes all cookies, and the index file then holds the word "empty" rather than
  // zero bytes.
  Cookies_deleteDomain(ctx, nullptr);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(read("jar/cindex.dat"), "empty");
}

TEST_F(CookieStore, HostileIndexFilesResetTheStore) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  ASSERT_EQ(add("http://h.example.com/", "a=1; Max-Age=1000"), 0);
  // The store is closed before its index is read and altered, so what the next initialise finds
  // comes from the files alone.
  ASSERT_EQ(Cookies_finalise(ctx), 0);
  const std::string good = read("jar/cindex.dat");
  ASSERT_EQ(good.size(), 20u);
  // Each variant spoils one thing in a valid 20-byte entry, so a reset can be traced to that one
  // field.
  std::string badFlags = good;
  badFlags[0] = (char)0x80;
  std::string sessionFlag = good;
  sessionFlag[0] = 4;
  std::string pastEnd = good;
  pastEnd[4] = 0x7F, pastEnd[5] = 0x7F;
  std::string negative = good;
  // Four bytes of 0xFE have the top bit set, so a signed 32-bit reading is negative in either byte
  // order.
  negative[4] = negative[5] = negative[6] = negative[7] = (char)0xFE;
  const std::string cases[] = {std::string(25, 'x'), badFlags, sessionFlag, pastEnd, negative,
                               good.substr(0, 19), std::string("empty")};
  // Lengths 25 and 19 are not whole entries. "empty" is the valid mark of a store without cookies
  // and must give the same result as the damaged files: initialise succeeds and nothing is found.
  for (const std::string &index : cases) {
    write("jar/cindex.dat", index);
    ASSERT_EQ(Cookies_initialise(ctx), 0);
    EXPECT_EQ(count(), 0) << index.size();
    EXPECT_EQ(lookup("http://h.example.com/"), "(none)");
    ASSERT_EQ(Cookies_finalise(ctx), 0);
  }
  // A damaged data file disables nothing: it is made anew.
  write("jar/cdata.dat", "garbage");
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  ASSERT_EQ(add("http://h.example.com/", "b=2; Max-Age=1000"), 0);
  // Reopening shows that b was written to a usable data file and not merely held in memory.
  restart();
  EXPECT_EQ(lookup("http://h.example.com/"), "b=2");
}

// Chunkfile_setWriteFault gets a pointer to this and failWrite updates it, so it has to outlive
// the time the hook is set.
struct WriteFault {
  std::string target; // file name the fault applies to
  int failAt = 0;     // the Nth write of that file fails
  int seen = 0;
  // Calls count towards failAt only when exactly this many bytes are already written. With failAt
  // 2 and atByte 4096, the second time the file reaches 4096 bytes is the one that fails.
  uint32_t atByte = 0;
};
// A result of 1 makes the write fail and 0 lets it go on.
int failWrite(const Url *target, uint32_t written, void *data) {
  WriteFault *f = (WriteFault *)data;
  char *text = Url_toUtf8String(target, Url_Path);
  bool match = text != nullptr && std::string(text).find(f->target) != std::string::npos;
  Pal_Mem_free(text);
  if (!match || written != f->atByte) return 0;
  // seen keeps rising after the failure, so one write fails and later ones succeed: for failAt 2
  // the results run 0, 1, 0.
  return ++f->seen == f->failAt;
}

// Replacing cookies while one file write fails (a full disk, or a crash
// between the two files) never loses a cookie stored before.
TEST_F(CookieStore, AFailedWriteLosesNoStoredCookie) {
  ASSERT_EQ(Cookies_initialise(ctx), 0);
  // Enough cookies for the data file to pass 4,096 bytes.
  std::string expected;
  // Eighteen cookies stay under the limit of 20 for a domain, so none is pushed out and a missing
  // one must come from the failed write. Each value repeats its own letter, from a to r.
  for (int i = 0; i < 18; i++) {
    std::string text = "c" + std::to_string(i) + "=" + std::string(200, (char)('a' + i)) + "; Max-Age=100000";
    ASSERT_EQ(add("http://store.example.com/", text.c_str()), 0);
  }
  // The text to compare with is taken after a restart, so it reflects what the files hold.
  restart();
  const std::string before = lookup("http://store.example.com/");
  for (const char *file : {"cdata.dat", "cindex.dat"}) {
    for (uint32_t atByte : {0u, 4096u}) {
      // The loops give 2 * 2 * 6 = 24 runs. When a file is written fewer than n times the fault
      // does not strike, and the run checks a plain replacement.
      for (int n = 1; n <= 6; n++) {
        WriteFault fault;
        fault.target = file;
        fault.failAt = n;
        fault.atByte = atByte;
        ASSERT_EQ(Chunkfile_setWriteFault(ctx, failWrite, &fault), 0);
        // The result is not checked, because the addition may succeed or fail depending on where
        // the fault strikes.
        add("http://store.example.com/", "c3=changed; Max-Age=100000");
        ASSERT_EQ(Chunkfile_setWriteFault(ctx, nullptr, nullptr), 0);
        // The run ends here, as in a crash: what the next run finds holds
        // every cookie, the replaced one old or new.
        const std::string data = read("jar/cdata.dat"), index = read("jar/cindex.dat");
        // Finalise may still write to the files, which a crashed run would not do. The copies read
        // above are therefore put back once the store is closed.
        Cookies_finalise(ctx);
        write("jar/cdata.dat", data);
        write("jar/cindex.dat", index);
        ASSERT_EQ(Cookies_initialise(ctx), 0);
        std::string now = lookup("http://store.example.com/");
        for (int i = 0; i < 18; i++) {
          std::string name = "c" + std::to_string(i) + "=";
          // Just the name is searched for, so c3 may carry its old or its new value. The "=" keeps
          // c1 from being found inside c10.
          EXPECT_NE(now.find(name), std::string::npos) << file << " byte " << atByte << " write " << n << ": " << name;
        }
        // Back to the starting state.
        Cookies_deleteDomain(ctx, nullptr);
        restart();
        for (int i = 0; i < 18; i++) {
          std::string text = "c" + std::to_string(i) + "=" + std::string(200, (char)('a' + i)) + "; Max-Age=100000";
          // Adding in the original order matters, because the lookup below has to equal the first
          // text exactly.
          ASSERT_EQ(add("http://store.example.com/", text.c_str()), 0);
        }
        restart();
        ASSERT_EQ(lookup("http://store.example.com/"), before);
      }
    }
  }
}

} // namespace

namespace {

int confirmations;

// Answers a cookie question after asking the store itself.
void askTheStore(Kelda_Context *ctx, Event *e, void *, int *) {
  ConfirmEvent *c = (ConfirmEvent *)e->payload;
  // Other kinds of confirmation are left unanswered and uncounted.
  if (c->kind != Cookies_ConfirmKind) return;
  confirmations++;
  // The event carries the domain as plain char text, but Cookies_policy takes 16-bit text. Its
  // call goes back into the store while the store waits for this answer. The reply is yes under
  // the confirm policy, unless word 2 is "no".
  uint16_t *domain = ustrdupchar((const char *)c->word[3]);
  *c->answer = Cookies_policy(ctx, domain) == Cookies_Policy_Confirm && strcmp((const char *)c->word[2], "no") != 0;
  Pal_Mem_free(domain);
}

// Unlike CookieStore, this fixture runs an event system, so a question reaches a handler and gets
// a real answer.
class CookieQuestions : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    char pattern[] = "/tmp/kelda-cookieq-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The variable is set before events, properties and files start, so that they find the
    // temporary folder; TearDown clears it after they have stopped.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    startEvents();
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"CookieQuestions");
    // File systems come first and the store last, and TearDown undoes them in reverse, so the
    // store closes while its files and the handler are still there.
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, askTheStore, nullptr), 0);
      ASSERT_EQ(Cookies_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Cookies_finalise(ctx);
      Event_deregisterHandler(ctx->events, Event_Type_Confirmation, askTheStore, nullptr);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    // The test's own properties go after the store has closed, and the saved ones return before
    // the base class tears down the context.
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
    EngineThreads::TearDown();
    unsetenv("KELDA_DIRECTORY");
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  Pal_Properties *saved = nullptr;
};

// A handler may call the store while a lookup or an addition waits for its
// answer.
TEST_F(CookieQuestions, AHandlerMayUseTheStoreWhileAQuestionWaits) {
  confirmations = 0;
  // A failed ASSERT inside the lambda leaves just the lambda, so these flags show that both steps
  // were reached.
  bool added = false, looked = false;
  std::string found;
  run([&] {
    ASSERT_EQ(Cookies_setPolicy(ctx, nullptr, Cookies_Policy_Confirm), 0);
    Url *u = Url_createFromUtf8("http://ask.example.com/");
    EXPECT_EQ(Cookies_add(ctx, u, "yes=1", 1, 0), 0);
    EXPECT_EQ(Cookies_add(ctx, u, "no=1", 0, 0), 0); // stored without asking
    added = true;
    // Both cookies are stored by now, so this lookup asks about each: yes is allowed and no is
    // refused.
    char *value = Cookies_lookup(ctx, u, 0, 1, 0);
    found = value != nullptr ? value : "(none)";
    Pal_Mem_free(value);
    looked = true;
    Url_destroy(u);
  });
  ASSERT_TRUE(added);
  ASSERT_TRUE(looked);
  EXPECT_EQ(found, "yes=1");
  // One question from the first addition, none from the second, and two from the lookup: 1 + 0 + 2
  // = 3.
  EXPECT_EQ(confirmations, 3);
}

} // namespace
