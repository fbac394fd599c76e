// The layout font list keeps a handle, and the embedded font under it, that
// the document lets go while cached laid-out text still draws with them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/core/tests/support/test_fonts.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustring.h"

namespace {

class LayoutFonts : public FlowTest {
protected:
  std::vector<char> program;
  Layout_FontList list = {};
  Layout_TextAttrsCache cache;
  Font_Embedded *font = nullptr;
  char name[64] = {};
  Layout_TextAttrs *cached = nullptr;

  void SetUp() override {
    FlowTest::SetUp();
    const std::string bytes = KeldaTest_readFile(KeldaTest_fontFolder("dejavu") + "DejaVuSans.ttf");
    program.assign(bytes.begin(), bytes.end());
    if (program.empty()) GTEST_SKIP() << "no DejaVu Sans";
  }

  bool installed() const {
    Font_Embedded_Fonts *set = Fonts_slot(ctx)->fonts->embedded;
    return set != nullptr && Font_Embedded_Fonts_isInstalled(set, (const Font_Object *)font);
  }

  // An embedded font opened through the list, its handle in a cached
  // attribute record as laid-out text holds it.
  void useEmbeddedFont() {
    Layout_TextAttrs_initialise(&cache);
    ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, program.data(), program.size(), (Font_Object **)&font, 62, 0), 0);
    ASSERT_EQ(Font_Embedded_TrueType_getName((const Font_Object *)font, name, sizeof name), 0);
    uint16_t *family = ustrdupchar(name);
    ASSERT_NE(family, nullptr);
    Font_Handle *h = nullptr;
    ASSERT_EQ(Layout_Font_get(ctx, &list, family, 3, nullptr, &h), 0);
    Pal_Mem_free(family);
    ASSERT_TRUE(Font_handleContainsObject(h, (const Font_Object *)font));
    Layout_TextAttrs a = {};
    a.font = h;
    a.fontSize = 12 << 16;
    a.fontStyle = 3;
    ASSERT_EQ(Layout_TextAttrs_getCached(&cache, &a, &cached), 0);
  }

  int32_t measure() {
    const uint16_t text[] = {'H', 'e', 'l', 'l', 'o'};
    int32_t width = 0;
    EXPECT_EQ(Layout_TextAttrs_measure(cached, text, 5, &width), 0);
    return width;
  }

  // The text lets the record go, the cache drops it and the list sweeps.
  void releaseAndSweep() {
    Layout_TextAttrs_releaseCached(cached);
    cached = nullptr;
    Layout_TextAttrs_compact(&cache);
    Layout_Font_sweep(&list, &cache);
  }

  void finish() {
    Layout_Font_finalise(&list);
    Layout_TextAttrs_finalise(&cache);
  }
};

TEST_F(LayoutFonts, ARemovedFontOutlivesTheTextThatDrawsWithIt) {
  run([&] {
    useEmbeddedFont();
    if (HasFatalFailure()) return;
    const int32_t before = measure();
    ASSERT_GT(before, 0);
    EXPECT_EQ(Layout_Font_removeFont(&list, font, ctx), 0);
    EXPECT_EQ(list.first, nullptr); // no new text is laid out with it
    // The laid-out text still measures (and draws) with the handle.
    EXPECT_EQ(measure(), before);
    EXPECT_TRUE(installed());
    // A sweep while the text is cached keeps both.
    Layout_Font_sweep(&list, &cache);
    EXPECT_EQ(measure(), before);
    EXPECT_TRUE(installed());
    releaseAndSweep();
    EXPECT_EQ(list.retired, nullptr);
    EXPECT_EQ(list.fonts, nullptr);
    EXPECT_FALSE(installed());
    finish();
  });
}

TEST_F(LayoutFonts, AFontNoHandleUsesIsLeftToTheCaller) {
  run([&] {
    Layout_TextAttrs_initialise(&cache);
    ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, program.data(), program.size(), (Font_Object **)&font, 62, 0), 0);
    EXPECT_EQ(Layout_Font_removeFont(&list, font, ctx), 1);
    EXPECT_EQ(list.fonts, nullptr);
    Font_Embedded_destroy(ctx, font);
    finish();
  });
}

TEST_F(LayoutFonts, FinalisingDestroysARemovedFontStillCached) {
  run([&] {
    useEmbeddedFont();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Layout_Font_removeFont(&list, font, ctx), 0);
    finish();
    EXPECT_FALSE(installed());
  });
}

TEST_F(LayoutFonts, WithoutMemoryToRetireItTheFontIsKept) {
  run([&] {
    useEmbeddedFont();
    if (HasFatalFailure()) return;
    const int32_t before = measure();
    Pal_Mem_Test_failAllocation(1, 1);
    EXPECT_EQ(Layout_Font_removeFont(&list, font, ctx), 0);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(list.fonts, nullptr);
    EXPECT_EQ(measure(), before);
    EXPECT_TRUE(installed());
    // Once the text is gone the handle closes; the font stays in the set,
    // which destroys it with the font context.
    releaseAndSweep();
    EXPECT_EQ(list.retired, nullptr);
    EXPECT_TRUE(installed());
    finish();
  });
}

} // namespace
