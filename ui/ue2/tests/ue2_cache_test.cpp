// The property cache: what a setter records while it is open and what
// reaches the control, the refusals of numbered properties, tag lists read
// with their tags' types, the order and the errors of the flush.
#include <gtest/gtest.h>

#include <functional>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/tests/ue2_cache_cases.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2CacheTest : public UE2Test {};

TEST_F(UE2CacheTest, CommonCases) {
  for (const CacheCase &c : commonCases()) {
    SCOPED_TRACE(c.name);
    UE2Control *h = make();
    std::vector<int> results;
    run([&] {
      ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
      results = c.body(h);
    });
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(take(), c.whileOpen);
    run([&] {
      EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, recordUpdate, nullptr)), 0);
      EXPECT_EQ(h->propertyCache, nullptr);
      UE2Control_destroy(h);
    });
    EXPECT_EQ(take(), c.atEnd);
  }
}

// Outside a cache the same refusals hold, and the flag reaches the control.
TEST_F(UE2CacheTest, NumbersAreRefusedWithoutACacheToo) {
  UE2Control *h = make();
  run([&] {
    for (uint32_t n : {61u, 0x80000000u, 0x80000005u, 0xFFFFFFFFu})
      EXPECT_EQ(number(UE2Control_setProperty(h, n, 1)), UE2Error_BadArgument) << n;
    EXPECT_EQ(number(UE2Control_setProperty(h, 0x40000003, 8)), 0);
    int32_t out = 5;
    EXPECT_EQ(number(UE2Control_getProperty(h, 3, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getProperty(h, 60, &out)), 0);
    int32_t m[16];
    for (int32_t &w : m) w = 3;
    EXPECT_EQ(number(UE2Control_getPropertyMatrix3d(h, 61, m)), UE2Error_BadArgument);
    EXPECT_EQ(m[0], 0); // cleared first
    EXPECT_EQ(number(UE2Control_getPropertyMatrix3d(h, 50, m)), 0);
    EXPECT_EQ(m[5], 55);
    m[15] = 0x10000;
    EXPECT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
    EXPECT_EQ(number(UE2Control_setPropertyMatrix3d(h, 51, m)), 0); // never cached
    EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, recordUpdate, nullptr)), 0);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setProperty 1073741827 8", "getProperty 60", "getComplexProperty 50 64",
                           "setComplexProperty 51 64 65536", "update special=0"}));
}

TEST_F(UE2CacheTest, EndingWithoutACacheDoesNothingAndBeginningTwiceKeepsTheFirst) {
  UE2Control *h = make(UE2Control_PanelID, 7, sizeof(UE2Panel), IControlPanelEventClass_new);
  run([&] {
    EXPECT_EQ(number(UE2Control_endPropertyCache(h)), 0);
    EXPECT_EQ(number(UE2Control_beginPropertyCache(h)), 0); // through the feature table
    ASSERT_NE(h->propertyCache, nullptr);
    UE2PropertyCache *first = h->propertyCache;
    EXPECT_EQ(number(UE2Control_setVisible(h, 1)), 0);
    EXPECT_EQ(number(UE2Control_beginPropertyCache(h)), 0);
    EXPECT_EQ(h->propertyCache, first);
    EXPECT_EQ(number(UE2Control_endPropertyCache(h)), 0);
    EXPECT_EQ(h->propertyCache, nullptr);
    UE2Control_destroy(h);
  });
  // A container applies its batch in one call.
  EXPECT_EQ(take(), (Lines{"updatePanel flags=2 dirty=0,0 caching=0 clipping=0 extent=0 scroll=0,0 3d=0 z=0 focus=0"}));
}

// A failing background or border keeps the cache open, unflushed; a failing
// update is reported after the rest was applied and the cache went.
TEST_F(UE2CacheTest, FlushErrors) {
  struct Row {
    int failingSlot;
    int result;
    bool stillOpen;
    Lines sent;
  } rows[] = {
      {62, 0x77, true, {"updateBackground"}},
      {63, 0x77, true, {"updateBackground", "updateBorder"}},
      {44, 0x77, false, {"updateBackground", "updateBorder", "update", "setAcceleratorKey", "setFocusIndex"}},
      {46, 0x77, false, {"updateBackground", "updateBorder", "update", "setAcceleratorKey", "setFocusIndex"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.failingSlot);
    UE2Control *h = make();
    run([&] {
      rec(h)->failingHigh = 1ull << (row.failingSlot - 32);
      ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
      EXPECT_EQ(number(UE2Control_setBackgroundProperties(h, 1, 3, 0)), 0);
      EXPECT_EQ(number(UE2Control_setBorderProperties(h, 1, 3, 0)), 0);
      EXPECT_EQ(number(UE2Control_setAcceleratorKey(h, 1)), 0);
      EXPECT_EQ(number(UE2Control_setFocusIndex(h, 2)), 0);
      EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, recordUpdate, nullptr)), row.result);
      EXPECT_EQ(h->propertyCache != nullptr, row.stillOpen);
      UE2Control_destroy(h); // an open cache goes unflushed
    });
    Lines sent;
    for (const std::string &l : take()) sent.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(sent, row.sent);
  }
}

// A container's batch goes to the object in one updatePanel call; when
// that fails, the steps after it are not taken, the cache is closed and
// the error is the result.
TEST_F(UE2CacheTest, AFailedPanelUpdateStopsTheLaterSteps) {
  UE2Control *h = make(UE2Control_WindowID, 7, sizeof(UE2Panel), IControlPanelEventClass_new);
  run([&] {
    rec(h)->failingHigh = 1ull << (95 - 32);
    ASSERT_EQ(number(UE2Control_beginPropertyCache(h)), 0);
    EXPECT_EQ(number(UE2Control_setPosition(h, 1, 2)), 0);
    EXPECT_EQ(number(UE2Control_setDragSupport(h, 1)), 0);
    EXPECT_EQ(number(UE2Control_endPropertyCache(h)), 0x77);
    EXPECT_EQ(h->propertyCache, nullptr);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"updatePanel flags=64 dirty=3,0 caching=0 clipping=0 extent=0 scroll=0,0 3d=0 z=0 "
                           "focus=0"}));
}

IErrorClass *applyText(UE2Control *, uint32_t colour, int32_t alpha, int32_t alignment, int32_t truncation,
                       uint32_t flags) {
  note("text " + S(colour) + " " + S(alpha) + " " + S(alignment) + " " + S(truncation) + " flags=" + S(flags));
  return nullptr;
}
IErrorClass *applyFont(UE2Control *, int32_t size, const char *name, int32_t style, int32_t weight, int32_t mode,
                       uint32_t flags) {
  note("font " + S(size) + " " + (name ? name : "null") + " " + S(style) + " " + S(weight) + " " + S(mode) +
       " flags=" + S(flags));
  return nullptr;
}

UE2Error *textList(UE2Control *h, UE2TextParamsCache *cache, ...) {
  va_list tags;
  va_start(tags, cache);
  UE2Error *e = UE2Control_setTextProperties(h, cache, &tags, applyText);
  va_end(tags);
  return e;
}
UE2Error *fontList(UE2Control *h, UE2FontCache *cache, ...) {
  va_list tags;
  va_start(tags, cache);
  UE2Error *e = UE2Control_setFontProperties(h, cache, &tags, applyFont);
  va_end(tags);
  return e;
}

// Tag lists read each value with its tag's type: the font name and the
// image path as pointers (here above 4 GiB), the rest as int.
TEST_F(UE2CacheTest, TagListsReadPointersAsPointers) {
  UE2Control *h = make();
  // A name at an address whose upper half is not zero.
  char *block = (char *)Pal_Mem_malloc(16);
  ASSERT_NE(block, nullptr);
  strcpy(block, "Sans");
  ASSERT_GT((uintptr_t)block, 0xFFFFFFFFull);
  UE2FontCache *font = nullptr;
  run([&] {
    EXPECT_EQ(number(textList(h, nullptr, 2, 0x180, 0)), 0);
    EXPECT_EQ(number(fontList(h, nullptr, 2, 18, 1, block, 4, 7, 0)), 0);
    EXPECT_EQ(number(textList(h, nullptr, 1, 3, 9, 1, 0)), UE2Error_BadArgument);
    // With the cache open and the type's font cache, the name is copied.
    ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
    ASSERT_EQ(number(UE2Font_createCache(app, &font)), 0);
    EXPECT_EQ(number(fontList(h, font, 1, block, 2, 12, 0)), 0);
    EXPECT_EQ(number(fontList(h, font, 3, 1, 9, 9, 0)), UE2Error_BadArgument); // the style stays
    EXPECT_EQ(number(UE2Control_setBackgroundProperties(h, 3, block, 0)), 0);
  });
  block[0] = 'X'; // the caches hold their own copies
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->fontName, "Sans");
  EXPECT_EQ(font->fontSize, 12);
  EXPECT_EQ(font->fontStyle, 1);
  EXPECT_EQ(font->fontDirtyFlags, 0x7u);
  run([&] {
    EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, recordUpdate, nullptr)), 0);
    UE2Font_destroyCache(font);
    UE2Control_destroy(h);
  });
  Pal_Mem_free(block);
  EXPECT_EQ(take(), (Lines{"text 0 128 5 1 flags=2", "font 18 Sans 0 7 0 flags=11",
                           "updateBackground style=0 path=Sans imageAlpha=0 colour=0 colourAlpha=0 tile=0x0 auto=0 "
                           "share=0 orientation=0 margins=0,0,0,0 flags=1",
                           "update special=0"}));
}

// Border tag values without a cache: absent values as 0, 255 and 0.
TEST_F(UE2CacheTest, TagListsWithoutACacheSendDefaults) {
  UE2Control *h = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_setBorderProperties(h, 2, 0x180, 0)), 0);
    EXPECT_EQ(number(UE2Control_setBackgroundProperties(h, 11, 1, 14, 4, 9, 0, 0)), 0);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"updateBorder 0 128 0 flags=2",
                           "updateBackground style=0 path=null imageAlpha=255 colour=0 colourAlpha=255 tile=0x0 "
                           "auto=0 share=0 orientation=0 margins=1,0,0,4 flags=18944"}));
}

} // namespace
