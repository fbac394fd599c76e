// The property cache: what a setter records while it is open and what
// reaches the control, the refusals of numbered properties, tag lists read
// with their tags' types, the order and the errors of the flush.
#include <gtest/gtest.h>

#include <functional>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/elements_least.h"
#include "ui/ue2/ue2_border.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2CacheTest : public UE2Test {};

// The common update of a flush, recorded: which numbered values and which
// special fields it was given.
IErrorClass *recordUpdate(UE2Control *, UE2PropertyCache *c) {
  std::string line = "update";
  for (int n = 0; n <= UE2Control_MaxProperty; n++)
    if (c->dirtyProperties[n / 32] & (1u << (n % 32))) line += " " + S(n) + "=" + S(c->propertyValues[n]);
  line += " special=" + S(c->dirtyFlags);
  note(line);
  return nullptr;
}

// One case: calls made with a cache open (result codes collected), what
// the control saw meanwhile, and what ending the cache sends.
struct CacheCase {
  const char *name;
  std::function<std::vector<int>(UE2Control *)> body;
  std::vector<int> results;
  Lines whileOpen;
  Lines atEnd;
};

const int B = UE2Error_BadArgument;

// Cases that hold for the common record of every control type.
std::vector<CacheCase> commonCases() {
  return {
      {"the last of two values counts, once",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setProperty(h, 0, 5)), number(UE2Control_setProperty(h, 0, 9))};
       },
       {0, 0},
       {},
       {"update 0=9 special=0"}},
      {"the more-follows flag is not part of the number",
       [](UE2Control *h) {
         int32_t v = 0;
         int r = number(UE2Control_setProperty(h, 0x40000004, 0x8000));
         int g = number(UE2Control_getProperty(h, 4, &v));
         return std::vector<int>{r, g, v};
       },
       {0, 0, 0x8000},
       {},
       {"update 4=32768 special=0"}},
      {"a value not set is asked of the control",
       [](UE2Control *h) {
         int32_t v = 0;
         int r = number(UE2Control_setProperty(h, 1, 3));
         int g = number(UE2Control_getProperty(h, 2, &v));
         return std::vector<int>{r, g};
       },
       {0, 0},
       {"getProperty 2"},
       {"update 1=3 special=0"}},
      {"numbers above 60 or with bit 31 are refused, nothing stored",
       [](UE2Control *h) {
         std::vector<int> r;
         for (uint32_t n : {61u, 63u, 64u, 0x80000000u, 0x80000001u, 0xC0000002u, 0x7FFFFFFFu})
           r.push_back(number(UE2Control_setProperty(h, n, 1)));
         int32_t v = 7;
         r.push_back(number(UE2Control_getProperty(h, 61, &v)));
         r.push_back(number(UE2Control_getProperty(h, 0x80000000u, &v)));
         r.push_back(v);
         return r;
       },
       {B, B, B, B, B, B, B, B, B, 0},
       {},
       {"update special=0"}},
      {"special fields wait for the end",
       [](UE2Control *h) {
         int32_t visible = 9;
         std::vector<int> r{number(UE2Control_setVisible(h, 1)), number(UE2Control_setOrigin(h, 4, 5)),
                            number(UE2Control_setEnabled(h, 0)), number(UE2Control_setData(h, 77))};
         r.push_back(number(UE2Control_getVisible(h, &visible)));
         r.push_back(visible);
         return r;
       },
       {0, 0, 0, 0, 0, 1},
       {},
       {"update special=15"}},
      {"accelerator, focus index and drag support come after the update, in that order",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setDragSupport(h, 2)), number(UE2Control_setFocusIndex(h, 6)),
                                 number(UE2Control_setAcceleratorKey(h, 0x41))};
       },
       {0, 0, 0},
       {},
       {"update special=112", "setAcceleratorKey 65", "setFocusIndex 6", "setDragSupport 2"}},
      {"background tags 6 and 7 both reach the control, after the background's other values",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setBackgroundProperties(h, 6, 10, 7, 20, 1, 0xFF, 0)),
                                 number(UE2Control_setBorderProperties(h, 3, 2, 0))};
       },
       {0, 0},
       {},
       {"updateBackground style=0 path=null imageAlpha=0 colour=255 colourAlpha=0 tile=10x20 auto=0 share=0 "
        "orientation=0 margins=0,0,0,0 flags=200",
        "updateBorder 0 0 2 flags=4", "update special=0"}},
      {"a bad second tag leaves cache and control unchanged",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setBorderProperties(h, 1, 5, 15, 1, 0)),
                                 number(UE2Control_setBackgroundProperties(h, 1, 5, 15, 1, 0))};
       },
       {B, B},
       {},
       {"update special=0"}},
      {"flags go to the control at once",
       [](UE2Control *h) {
         int32_t on = 0;
         int r = number(UE2Control_setFlag(h, 5, 1));
         int g = number(UE2Control_getFlag(h, 5, &on));
         return std::vector<int>{r, g, on};
       },
       {0, 0, 1},
       {"setFlags 128 128"},
       {"update special=0"}},
  };
}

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
  UE2Control *h = make(UE2Control_PanelID);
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
  EXPECT_EQ(take(), (Lines{"setVisible 1"}));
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

// The common update of the generic end fails on the recording object (it
// has no implementation); the later steps still run and the first error
// is the result.
TEST_F(UE2CacheTest, AFailedUpdateStillAppliesTheLaterSteps) {
  UE2Control *h = make(UE2Control_WindowID);
  run([&] {
    ASSERT_EQ(number(UE2Control_beginPropertyCache(h)), 0);
    EXPECT_EQ(number(UE2Control_setPosition(h, 1, 2)), 0);
    EXPECT_EQ(number(UE2Control_setDragSupport(h, 1)), 0);
    EXPECT_EQ(number(UE2Control_endPropertyCache(h)), 8);
    EXPECT_EQ(h->propertyCache, nullptr);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setDragSupport 1"}));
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
  EXPECT_STREQ(font->name, "Sans");
  EXPECT_EQ(font->size, 12);
  EXPECT_EQ(font->style, 1);
  EXPECT_EQ(font->dirtyFlags, 0x7u);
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
