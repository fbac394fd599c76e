// The text of laid-out runs and its offsets in the document's text.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

class Extract : public VisualTest {};

std::string narrow(const uint16_t *t, int32_t n) { return std::string(t, t + n); }

Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// The font engine over the Liberation fonts, with Liberation Mono open, for
// the length of one test; font stays null when the fonts are not installed.
struct MonoFont {
  Kelda_Context *ctx;
  Font_Handle *font = nullptr;
  bool started = false;
  std::string dir;
  explicit MonoFont(Kelda_Context *c) : ctx(c) {
    const char *fonts = "/usr/share/fonts/truetype/liberation2/";
    if (access(fonts, R_OK) != 0 || Fs_initialise(ctx, Fs_Systems_registerFileFss) != 0) return;
    char tmpl[] = "/tmp/kelda_visual_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir = tmpl;
    Url *engine = privateUrl("file://root" + dir + "/");
    started = Font_initialise(ctx, engine) == 0;
    Url_destroy(engine);
    if (!started) return;
    Url *u = privateUrl(std::string("file://root") + fonts);
    int err = Font_installFonts(ctx, u);
    Url_destroy(u);
    const char *name = "Liberation Mono";
    if (err == 0 && Font_open(ctx, &name, 1, 3, nullptr, &font) != 0) font = nullptr;
  }
  ~MonoFont() {
    Font_close(font);
    if (started) Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    if (!dir.empty()) rmdir(dir.c_str());
  }
};

TEST_F(Extract, TrailingWhiteSpaceIsCountedAndCollapsingStylesKeepOneSpace) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "hello   world");
    Edr_Obj c = d.text(d.group(d.section()), "a  \tb");
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *hello = d.run(r, t, 0, 5, boxAt(0, 0, 1, 1));
    Edr_Layout_StaticObject *ab = d.run(r, c, boxAt(0, 1, 1, 1));
    Layout_TextAttrs attrs = {};
    attrs.decoration = Layout_Text_Collapse;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(ab))->attrs = &attrs;
    d.commit();
    Edr_Text *doc = Edr_getTextData(t);
    Layout_Extract *x = nullptr;
    ASSERT_EQ(Layout_extractStart(&x, hello), 0);
    const uint16_t *text = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Layout_extractText(x, &text, &n, doc->chars, doc->length, 0), 0);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(x->trailing, 3);
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 0), 0);
    EXPECT_EQ(n, 5) << "without the document text no white space is added";
    ASSERT_EQ(Layout_extractRestart(x, ab), 0);
    ASSERT_EQ(Layout_extractText(x, &text, &n, nullptr, 0, 0), 0);
    EXPECT_EQ(narrow(text, n), "a b");
    BoundingBox b;
    EXPECT_EQ(Layout_extractTextBox(x, &b), 0);
    EXPECT_EQ(b.y1, -in(1));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(ab))->attrs = nullptr;
    Layout_extractFinish(x);
  });
}

TEST_F(Extract, OffsetsOfReflowedCapitalsAndOfPoints) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "one two three");
    Layout_Container *r = d.page(0, 0);
    Edr_Layout_StaticObject *one = d.run(r, t, 0, 3, boxAt(0, 0, 1, 1));
    // Reflowed runs hold their own copies, in capitals.
    static uint16_t two[] = {'T', 'W', 'O'}, three[] = {'T', 'H', 'R', 'E', 'E'};
    Edr_Layout_StaticObject *r2 = d.run(r, t, 0, 3, boxAt(1, 0, 1, 1));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r2))->text = two;
    Edr_Layout_StaticObject *r3 = d.run(r, t, 0, 5, boxAt(2, 0, 1, 1));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r3))->text = three;
    d.commit();
    Edr_Layout_Page *first = d.visual()->pages;
    struct Case {
      Edr_Layout_StaticObject *run;
      int32_t offset;
    } cases[] = {{one, 0}, {r2, 4}, {r3, 8}};
    for (const Case &c : cases) {
      int32_t offset = -1;
      int found = 0;
      ASSERT_EQ(Edr_Visual_getEdrTextOffset(d.doc, t, c.run, first, &offset, &found), 0);
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(found, 1);
    }
    // Points: before the first character, in the first half and the second
    // half of a character. Liberation Mono at 12 points advances 0.6 em, a
    // tenth of an inch, per character.
    MonoFont mono(ctx);
    if (mono.font == nullptr) GTEST_SKIP() << "Liberation Mono is not installed";
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r2))->attrs = &attrs;
    struct At {
      int32_t x, offset, after;
    } points[] = {{-in(0.05), 4, 0}, {in(0.12), 5, 0}, {in(0.18), 5, 1}, {in(0.5), 6, 1}};
    for (const At &p : points) {
      int32_t offset = -1;
      int after = -1;
      ASSERT_EQ(Edr_Visual_getTextOffsetAtObjPoint(d.doc, r2, first, p.x, 0, &offset, &after), 0);
      EXPECT_EQ(offset, p.offset) << p.x;
      EXPECT_EQ(after, p.after) << p.x;
    }
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r2))->attrs = nullptr;
  });
}

} // namespace
