// User-agent texts by compatibility mode and by host.
#include "libraries/network/navigator.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

// Checks which user-agent text and compatibility mode the navigator gives for a mode number and
// for a request's host. The fixture puts a fresh property set on the shared context. Tests that
// need compatmode settings write them before Navigator_initialise, then compare modes or texts
// with this table, whose index is the mode number. Returned texts are heap strings, which take()
// copies and frees.
const char16_t *const ModeText[4] = {
    u"Mozilla/4.0 (compatible; MSIE 5.01; Windows NT) Quarel-Kelda-Browser/1.0",
    u"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT) Quarel-Kelda-Browser/1.0",
    u"Mozilla/5.0 (Windows NT 5.1; U) Gecko/2007 Quarel-Kelda-Browser/1.0",
    u"Mozilla/5.0 (Windows NT 5.1; U) Quarel/1.0",
};

// Frees the engine's string after copying it, so a test can compare a returned text inline without
// leaking. A null becomes "(null)", so a missing text fails as a mismatch instead of crashing in
// the string constructor.
std::u16string take(uint16_t *s) {
  if (s == nullptr) return u"(null)";
  std::u16string out((const char16_t *)s);
  Pal_Mem_free(s);
  return out;
}

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = KeldaTest_context();
    // The context outlives the test, so its own properties are set aside and put back in TearDown.
    // Otherwise settings of one test would reach the next.
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"NavigatorTest");
    ASSERT_NE(ctx->properties, nullptr);
  }
  void TearDown() override {
    // Finalised while the test's properties are still on the context; they are freed just after.
    Navigator_finalise(ctx);
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
  }
  void set(const char *key, const char16_t *value) {
    Pal_Properties_setString(ctx, ctx->properties, key, (const uint16_t *)value, 0);
  }
  int modeFor(const char16_t *address) {
    Url *url = Url_create((const uint16_t *)address);
    int mode = Navigator_getUrlSpecificCompatMode(ctx, url);
    Url_destroy(url);
    return mode;
  }
  Kelda_Context *ctx = nullptr;
  Pal_Properties *saved = nullptr;
};

TEST_F(NavigatorTest, WithoutSettingsEveryHostGetsTheDefaultText) {
  ASSERT_EQ(Navigator_initialise(ctx), 0);
  EXPECT_EQ(modeFor(u"http://www.example.com/"), 3);
  Url *url = Url_create((const uint16_t *)u"https://anywhere.example.org/x");
  EXPECT_EQ(take(Navigator_getUrlSpecificUaString(ctx, url)), ModeText[3]);
  Url_destroy(url);
  // The default text is remembered as the user agent once asked for.
  EXPECT_EQ(take(Navigator_getUserAgentString(ctx)), ModeText[3]);
  EXPECT_EQ(take(Pal_Properties_getString(ctx, ctx->properties, "UserAgent", nullptr)), ModeText[3]);
  for (int mode = 0; mode < 4; mode++) EXPECT_EQ(take(Navigator_getUaStringForMode(ctx, mode)), ModeText[mode]);
  int available = 0;
  Navigator_Plugins *plugins = nullptr;
  EXPECT_EQ(Navigator_getPlugins(ctx, &available, &plugins), 0);
  ASSERT_EQ(available, 1);
  EXPECT_EQ(std::u16string((const char16_t *)plugins->mimeTypes), u"text/plain");
}

TEST_F(NavigatorTest, AnOutOfRangeDefaultIsTheLastBuiltInMode) {
  // The built-in modes are 0 to 3, so 7 must come out as 3. The 9 stored below under NavCompatMode
  // is cut to 3 in the same way.
  Pal_Properties_setInt(ctx, ctx->properties, "compatmode.default", 7, 0);
  ASSERT_EQ(Navigator_initialise(ctx), 0);
  EXPECT_EQ(Navigator_getCompatibilityMode(ctx, nullptr), 3);
  Pal_Properties_setInt(ctx, ctx->properties, "NavCompatMode", 9, 0);
  EXPECT_EQ(Navigator_getCompatibilityMode(ctx, nullptr), 3);
}

// The digit ending the property name is the mode that its comma-separated suffixes select.
// x.a.b.com ends with both b.com (5 characters, mode 0) and .a.b.com (8 characters, mode 2), so
// mode 0 wins. The empty item between the two commas must match nothing, or c.com would not reach
// the default.
TEST_F(NavigatorTest, TheShortestMatchingSuffixChoosesTheMode) {
  set("compatmode.exceptions0", u"b.com");
  set("compatmode.exceptions2", u".a.b.com,,Other.ORG");
  // Default 1 is neither a listed mode nor the built-in default 3, so a host that matches no
  // suffix can be told apart.
  Pal_Properties_setInt(ctx, ctx->properties, "compatmode.default", 1, 0);
  ASSERT_EQ(Navigator_initialise(ctx), 0);
  struct Case {
    const char16_t *url;
    int mode;
  } cases[] = {
      {u"http://x.a.b.com/", 0},     // b.com is shorter than .a.b.com
      {u"http://xb.com/", 0},        // no dot boundary
      {u"http://b.com/", 0},
      {u"http://www.other.org/", 2}, // suffixes compare lowered
      {u"http://WWW.OTHER.ORG/", 2},
      {u"http://c.com/", 1},
      {u"http://a.b.org/", 1},
      {u"http://com/", 1},
      {u"mailto:someone", 1},        // no host
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(modeFor(cases[i].url), cases[i].mode) << i;
}

TEST_F(NavigatorTest, AChosenModeOverridesTheExceptions) {
  set("compatmode.exceptions0", u"b.com");
  ASSERT_EQ(Navigator_initialise(ctx), 0);
  EXPECT_EQ(modeFor(u"http://b.com/"), 0);
  Navigator_setCompatibilityMode(ctx, 1, nullptr);
  EXPECT_EQ(modeFor(u"http://b.com/"), 1);
  uint16_t *text = nullptr;
  EXPECT_EQ(Navigator_getCompatibilityMode(ctx, &text), 1);
  EXPECT_EQ(take(text), ModeText[1]);
  // Mode 4 is the user's own text, null until one is set.
  Navigator_setCompatibilityMode(ctx, 4, (const uint16_t *)u"Custom/2");
  EXPECT_EQ(take(Navigator_getUaStringForMode(ctx, 4)), u"Custom/2");
  // 9 is no built-in mode either, and it gives the same user text as 4.
  EXPECT_EQ(take(Navigator_getUaStringForMode(ctx, 9)), u"Custom/2");
}

TEST_F(NavigatorTest, ModeFourWithoutAUserTextIsNull) {
  ASSERT_EQ(Navigator_initialise(ctx), 0);
  EXPECT_EQ(Navigator_getUaStringForMode(ctx, 4), nullptr);
}

} // namespace
