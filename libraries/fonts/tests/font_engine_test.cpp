// The font engine over a directory of installed Debian fonts and a font map:
// start-up, matching, handles and measuring.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/quarel_api.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cache.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_metrics.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_units.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/core/tests/support/test_fonts.h"

namespace {

// Tests pick entries by position: 0 is the plain sans face, 4 the monospaced one, 5 DejaVu Sans
// and 6 the CJK fallback. Reordering the list changes what they compare with, and the memory
// test's figures are for these seven faces.
const char *kFonts[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
};

// A [Library] row holds role names joined by ':', then style fields, then the file as the seventh
// comma-separated field. A [Defaults] row lists substitutes tried in turn: "Calibri" finds no
// Carlito and takes sans-serif, "Agency" passes over Trebuchet and ChrisSans to serif, and "*"
// catches the remaining names.
const char kMap[] =
    "[Library]\n"
    "Arial:Helvetica:sans-serif:lang-latn,,,,,,LiberationSans-Regular.ttf\n"
    "Arial:Helvetica:sans-serif,,,Bold,,,LiberationSans-Bold.ttf\n"
    "Times New Roman:Times:serif,,,,,,LiberationSerif-Regular.ttf\n"
    "Times New Roman:Times:serif,Italic,,,,,LiberationSerif-Italic.ttf\n"
    "Courier New:Courier:monospace,,,,,,LiberationMono-Regular.ttf\n"
    "MathGreek:Dingbats:Symbol:Wingdings,,,,,,DejaVuSans.ttf\n"
    "lang-ja_jp:lang-zh_cn:lang-zh_tw:lang-ko_kr,,,,,,DroidSansFallbackFull.ttf\n"
    "[Defaults]\n"
    "Calibri:Carlito,sans-serif\n"
    "Agency:Trebuchet,ChrisSans,serif\n"
    "*:sans-serif\n";

// The caller owns the result and gives it back with Url_destroy; the widened copy of the text
// lives only as long as the call that reads it.
Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// Runs an engine of its own in the context's fonts slot. SetUp parks the slot's earlier content
// and builds a temporary folder tree, and TearDown undoes both. Tests may shut this engine down
// and start another in its place, which TearDown then shuts down.
class FontEngine : public FontTest {
protected:
  std::string dir;
  Url *url = nullptr, *engineUrl = nullptr;
  // What the slot held before this fixture's engine took it over; TearDown puts it back.
  Font_Context *saved = nullptr;
  // Set once both start-up calls have succeeded, so TearDown does not shut down an engine that
  // never started. Tests that end with no engine running can clear it.
  bool ready = false;

  void SetUp() override {
    FontTest::SetUp();
    Fonts_slot(ctx)->fonts = savedFonts; // the fixture's own font context is not used here
    for (const char *f : kFonts)
      if (access(f, R_OK) != 0) GTEST_SKIP() << f << " is not installed";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelda_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The engine's fonts directory holds the map; the host's the font files.
    ASSERT_EQ(mkdir((dir + "/engine").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/host").c_str(), 0700), 0);
    // Links to just these files keep other fonts installed on the machine out of the matching and
    // out of the counts.
    for (const char *f : kFonts) ASSERT_EQ(symlink(f, (dir + "/host/" + FontTest_baseName(f)).c_str()), 0);
    // The temporary stream is flushed and closed at the end of this statement, so the map is
    // complete on disk before Font_initialise looks for it.
    std::ofstream(dir + "/engine/map") << kMap;
    engineUrl = privateUrl("file://root" + dir + "/engine/");
    url = privateUrl("file://root" + dir + "/host/");
    ASSERT_NE(url, nullptr);
    saved = Fonts_slot(ctx)->fonts;
    // Emptied so that the engine under test starts from nothing and does not build on the context
    // parked in saved.
    Fonts_slot(ctx)->fonts = nullptr;
    ASSERT_EQ(Font_initialise(ctx, engineUrl), 0);
    ASSERT_EQ(Font_installFonts(ctx, url), 0);
    ready = true;
  }
  // Also runs after a SetUp that skipped or failed part-way, so each step tests how far that got:
  // ready for the engine, url for the slot and the folder URLs, dir for the temporary tree.
  void TearDown() override {
    // Has to come before the slot is restored, because the engine to shut down is the one the slot
    // holds now.
    if (ready) Font_finalise(ctx);
    if (url) {
      Fonts_slot(ctx)->fonts = saved;
      Url_destroy(url);
      Url_destroy(engineUrl);
    }
    if (!dir.empty()) {
      std::string cmd = "rm -rf " + dir;
      EXPECT_EQ(system(cmd.c_str()), 0);
    }
    Fonts_slot(ctx)->fonts = savedFonts;
    FontTest::TearDown();
  }

  // Opens by a single name; in the tables below request 3 gives a regular face, 6 a bold one and
  // 0x103 an italic one. A failure is recorded with EXPECT and the handle comes back null, so
  // callers that go on to read it assert first. The caller closes the handle.
  Font_Handle *open(const char *name, uint32_t request = 3, Wasp_Transform *t = nullptr) {
    Font_Handle *h = nullptr;
    EXPECT_EQ(Font_open(ctx, &name, 1, request, t, &h), 0) << name;
    return h;
  }
};

// Widens byte by byte and decodes no UTF-8, so it suits plain ASCII text. The step through
// unsigned char keeps a byte of 0x80 or more from being sign-extended into a code such as 0xFFE9.
std::u16string u(const char *s) {
  std::u16string out;
  while (*s) out.push_back((char16_t)(unsigned char)*s++);
  return out;
}

// Gives "" when there is no first font or it has no names, so a comparison with a wanted prefix
// fails as an ordinary mismatch and does not read a null pointer.
std::string firstFontNames(Font_Handle *h) {
  Font_Object *f = Font_getFontObject(h, 0);
  return f && f->names ? f->names : "";
}

TEST_F(FontEngine, MatchingTable) {
  // A prefix that ends in ':' pins the whole second name: "Liberation Sans:Liberation Sans:"
  // cannot match the bold face, whose second name runs on as "Liberation Sans Bold".
  struct Case {
    const char *name;
    uint32_t request;
    const char *wantPrefix;
  } cases[] = {
      {"Helvetica", 6, "Liberation Sans:Liberation Sans Bold"},
      {"helvetica", 3, "Liberation Sans:Liberation Sans:"},
      {"Times New Roman", 0x103, "Liberation Serif:Liberation Serif Italic"},
      {"Courier", 3, "Liberation Mono"},
      {"Calibri", 3, "Liberation Sans:Liberation Sans:"},
      {"Agency", 3, "Liberation Serif:Liberation Serif:"},
      {"No Such Font", 3, "Liberation Sans:Liberation Sans:"},
  };
  for (const Case &c : cases) {
    Font_Handle *h = open(c.name, c.request);
    ASSERT_NE(h, nullptr);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // names start with the prefix.
    EXPECT_EQ(firstFontNames(h).rfind(c.wantPrefix, 0), 0u) << c.name << " gave " << firstFontNames(h);
    // A single face answers the request; the handle's other fonts are there for characters that
    // face lacks.
    EXPECT_EQ(h->primaryCount, 1);
    EXPECT_GT(h->count, 1); // fallbacks follow
    Font_close(h);
  }
  // Italic from a face without style bits slants the transform.
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  // The only monospaced face in the folder is a regular one, so the italic has to come from the
  // transform: c, zero in the identity passed in, takes on the slant. Times has an italic face of
  // its own, and for it c stays 0.
  Font_Handle *h = open("Courier New", 0x103, &t);
  Wasp_Transform got;
  Font_getTransform(h, &got);
  EXPECT_EQ(got.c, 0x366A);
  Font_close(h);
  h = open("Times", 0x103, &t);
  Font_getTransform(h, &got);
  EXPECT_EQ(got.c, 0);
  Font_close(h);
  // Symbol flags follow the requested name exactly.
  h = open("Wingdings");
  EXPECT_EQ(h->symbolFlags, 4u);
  Font_close(h);
  h = open("wingdings");
  EXPECT_EQ(h->symbolFlags, 0u);
  Font_close(h);
  // A face of the Symbol family by another name has Symbol's codes.
  for (const char *name : {"Euclid Symbol", "MT Symbol", "Symbol MT"}) {
    h = open(name);
    EXPECT_EQ(h->symbolFlags, 2u) << name;
    EXPECT_EQ(Font_handleSymbolFlags(h), 2u) << name;
    Font_close(h);
  }
  // By this table 1 marks the Dingbats family, 2 Symbol, 4 Wingdings and 0 any other name. Symbol
  // counts only as a word of its own: "MT Symbol" is in the family, while "MTSymbol" and
  // "Symbolic" are not.
  const struct {
    const char *name;
    uint32_t flags;
  } names[] = {{"Symbol", 2},        {"Euclid Symbol", 2}, {"MT Symbol", 2}, {"Symbol MT", 2},
               {"Wingdings", 4},     {"Zapf Dingbats", 1}, {"Symbolic", 0}, {"MTSymbol", 0},
               {"Arial", 0},         {"", 0}};
  for (const auto &n : names) {
    EXPECT_EQ(Font_symbolFamilyOf(n.name), n.flags) << n.name;
    // The wide lookup takes no length, so it needs the terminating zero that c_str() supplies. Its
    // answer has to equal the narrow lookup's for the same name.
    std::u16string wide(n.name, n.name + strlen(n.name));
    EXPECT_EQ(Font_symbolFamilyOfWide((const uint16_t *)wide.c_str()), n.flags) << n.name;
  }
  EXPECT_EQ(Font_symbolFamilyOf(nullptr), 0u);
  // By the face the engine finds: a text face is none.
  EXPECT_EQ(Font_symbolFaceOf(ctx, "Euclid Symbol"), 2u);
  EXPECT_EQ(Font_symbolFaceOf(ctx, "Arial"), 0u);
}

// A name matches one whole ':'-separated family name of a font, with
// letters of either case (ISO 8859-1 ones too), and nothing else.
TEST(FontMatchNames, ANameMatchesAWholeFamilyNameInEitherCase) {
  // Octal 311 and 351 are capital and small e acute in ISO 8859-1. '@' and '`' differ only in the
  // bit that separates capital from small letters, so "a`b" catches a comparison that ignores that
  // bit for characters that are not letters.
  char names[] = "Liberation Sans:\311cole:a@b::unicode";
  Font_Object f = {};
  f.names = names;
  // The same value as the request passed below, so the style adds no cost and a total of 0 depends
  // on the name alone.
  f.characteristics = 3;
  struct {
    const char *name;
    bool matches;
  } cases[] = {
      {"Liberation Sans", true}, {"LIBERATION sans", true}, {"\351COLE", true},  {"A@B", true},
      {"unicode", true},         {"UNICODE", true},         {"Liberation", false}, {"Liberation Sans Bold", false},
      {"Sans", false},           {"a`b", false},            {"", false},           {"Sans:\311cole", false},
      {"unicod", false},         {"\311col", false},
  };
  for (auto &c : cases) EXPECT_EQ(Font_Match_cost(&f, c.name, 3) == 0, c.matches) << c.name;
  // A font without a name list must give a cost other than 0 and must not be read through the null
  // pointer.
  f.names = nullptr;
  EXPECT_NE(Font_Match_cost(&f, "Liberation Sans", 3), 0u);
}

TEST_F(FontEngine, HandlesShareOpenFonts) {
  Font_Handle *a = open("Arial"), *b = open("Arial");
  ASSERT_NE(a, nullptr);
  // Two handles for the same face hold the same open-font entry, and its refs counts the handles
  // that use it.
  EXPECT_EQ(a->fonts[0], b->fonts[0]);
  EXPECT_EQ(a->fonts[0]->refs, 2);
  Font_Handle *c = nullptr;
  // Cloning gives back the same handle with one more user, so it takes two closes to let it go.
  // The shared font's refs, counted per handle, then drops from 2 to 1, and b still holds the
  // font.
  Font_clone(ctx, &c, a);
  EXPECT_EQ(c, a);
  Font_close(a);
  Font_close(c);
  EXPECT_EQ(b->fonts[0]->refs, 1);
  int32_t ascent = 0, descent = 0;
  ASSERT_EQ(Font_getVerticalExtent(b, 0xC0000, &ascent, &descent), 0);
  const Font_Object *f = Font_getFontObject(b, 0);
  // 0xC0000 is 12 and 0x120000 is 18 in 16.16 fixed point, so the extent at size 12 is two thirds
  // of the object's own ascent. The 64-bit product keeps the multiplication from overflowing.
  EXPECT_EQ(ascent, (int32_t)((int64_t)f->ascent * 0xC0000 / 0x120000));
  // Descent is measured downwards from the baseline as a negative number.
  EXPECT_LT(descent, 0);
  EXPECT_TRUE(Font_handleContainsObject(b, f));
  Font_close(b);
  // 16 pixels come out as 12 in 16.16 fixed point, three quarters of the number, as with 96 pixels
  // and 72 points to the inch.
  EXPECT_EQ(Font_getSizeFromPixels(16, 0), 0xC0000);
  // 0x10000 is 1.0 and the result is 0.6 of it: 0.6 * 65536 is 39321.6, rounded up to 39322, which
  // is 0x999A.
  EXPECT_EQ(kelda_QEV_Font_getSize(nullptr, 0, 0x10000), 0x999A);
}

TEST_F(FontEngine, MeasuringAgreesWithTheFontFile) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kFonts[0], 0, &face), 0);
  Font_Handle *h = open("Arial");
  std::u16string text = u("Hello, AVAWAY To");
  // Glyph widths are counted in 1/16384 em as they appear at size 18, so a size is applied as size
  // / 18. Adding 9 rounds to the nearest: 786432 / 18 is 43690.67 and gives 43691, two thirds in
  // 16.16.
  const int32_t size = 12 << 16, scale = (size + 9) / 18;
  // The same sum is built with and without kerning. The text is full of pairs such as "AV" and
  // "To", so a kern flag that is ignored, or applied when not asked for, shows in the width.
  for (uint32_t flags : {0u, (uint32_t)Font_Flag_Kern}) {
    int64_t sum = 0;
    for (size_t i = 0; i < text.size(); i++) {
      FT_UInt g = FT_Get_Char_Index(face, text[i]);
      FT_Fixed adv;
      FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv);
      // Each advance is converted from the font's design units on its own, before the sum, so that
      // any rounding falls per character and the total can be compared exactly.
      int32_t a = (int32_t)Font_Units_fromDesignUnsigned((uint32_t)adv, face->units_per_EM);
      // Kerning belongs to a pair and is added to the left character's advance; the last character
      // has no partner, and the index test keeps text[i + 1] inside the string.
      if ((flags & Font_Flag_Kern) && i + 1 < text.size()) {
        FT_Vector k;
        FT_Get_Kerning(face, g, FT_Get_Char_Index(face, text[i + 1]), FT_KERNING_UNSCALED, &k);
        a += Font_Units_fromDesign((int32_t)k.x, face->units_per_EM);
      }
      sum += a;
    }
    int32_t box[4];
    // Starts at a value no measurement gives, so the check below proves that fit was written.
    int fit = -1;
    ASSERT_EQ(Font_measureText(h, size, flags, nullptr, Font_NoLimit, (const uint16_t *)text.data(),
                               (int)text.size(), 0, 0, &fit, box), 0);
    EXPECT_EQ(fit, (int)text.size());
    // The box is left, bottom, right, top around the baseline: it starts at 0, ends at the summed
    // advance, and reaches below zero in box[1] and above it in box[3].
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[2], fix16_mul((int32_t)sum, scale)) << flags;
    EXPECT_GT(box[3], 0);
    EXPECT_LT(box[1], 0);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // White space collapses to one space.
  int32_t one[4], two[4];
  // Three characters against five: the run of space, tab and space has to measure as the single
  // space does, so both boxes end at the same place.
  std::u16string a = u("a b"), b = u("a \t b");
  ASSERT_EQ(Font_measureText(h, size, Font_Flag_Collapse, nullptr, Font_NoLimit, (const uint16_t *)a.data(), 3, 0, 0, nullptr, one), 0);
  ASSERT_EQ(Font_measureText(h, size, Font_Flag_Collapse, nullptr, Font_NoLimit, (const uint16_t *)b.data(), 5, 0, 0, nullptr, two), 0);
  EXPECT_EQ(one[2], two[2]);
  // A size of 0 measures as an empty box and fits everything.
  int fit = -1;
  ASSERT_EQ(Font_measureText(h, 0, 0, nullptr, 100, (const uint16_t *)a.data(), 3, 0, 0, &fit, one), 0);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(one[2], 0);
  Font_close(h);
}

TEST_F(FontEngine, FittingAndCarets) {
  Font_Handle *h = open("Times New Roman");
  std::u16string text;
  // 400 times the five characters of "word " make 2000 characters, long enough that the engine
  // cannot settle the fit from a few characters.
  for (int i = 0; i < 400; i++) text += u("word ");
  const int32_t size = 10 << 16;
  int32_t whole[4];
  ASSERT_EQ(Font_measureText(h, size, 0, nullptr, Font_NoLimit, (const uint16_t *)text.data(), (int)text.size(), 0, 0, nullptr, whole), 0);
  int32_t box[4];
  int fit = 0;
  // Half the width fits half the text, whatever the chunk estimate was.
  ASSERT_EQ(Font_measureText(h, size, 0, nullptr, whole[2] / 2, (const uint16_t *)text.data(), (int)text.size(), 0, 0, &fit, box), 0);
  // Half of 2000 characters is 1000. The letters differ in width, so the cut may fall anywhere
  // within a word of it, hence the tolerance of 5.
  EXPECT_NEAR(fit, 1000, 5);
  // The width reported for the part that fits must not pass the limit that was given.
  EXPECT_LE(box[2], whole[2] / 2);
  // A limit below the first character fits nothing but the box is one unit wide.
  ASSERT_EQ(Font_measureText(h, size, 0, nullptr, 1, (const uint16_t *)text.data(), (int)text.size(), 0, 0, &fit, box), 0);
  EXPECT_EQ(fit, 0);
  EXPECT_EQ(box[2], 1);
  int index = 0, after = 0;
  // Only the first ten characters are passed, and the position lies beyond them all, so the answer
  // is the last character, index 9, on its far side. Position 1 falls in the near half of the
  // first character and gives index 0 with after 0.
  ASSERT_EQ(Font_caretPos(h, size, 0, whole[2] + 1000, (const uint16_t *)text.data(), 10, 0, 0, &index, &after), 0);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(after, 1);
  ASSERT_EQ(Font_caretPos(h, size, 0, 1, (const uint16_t *)text.data(), 10, 0, 0, &index, &after), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(after, 0);
  Font_close(h);
}

TEST_F(FontEngine, MeasuringTheStartOfTheTextJustMeasuredAgreesWithMeasuringItAfresh) {
  // Kerning pairs across every cut, collapsing spaces, fallback fonts and a
  // character nobody has: each leading part measured right after a longer
  // measurement of the same text, and after a shorter part of it, gives
  // what it gives measured on its own.
  std::u16string text = u"AVAVA  To\u4E2D\u6587 Ty\uE123 Wa\t yo\n\nVA. LT\u2019y";
  const uint16_t *t = (const uint16_t *)text.data();
  const int n = (int)text.size();
  // Measuring this one-character text from another buffer displaces what the engine remembers of
  // the last text, which is how a measurement is made fresh below.
  const uint16_t other = 'x';
  for (const char *family : {"Times New Roman", "Arial"}) {
    Font_Handle *h = open(family);
    for (uint32_t flags : {(uint32_t)(Font_Flag_Kern | Font_Flag_Collapse), (uint32_t)Font_Flag_Kern, 0u,
                           (uint32_t)(Font_Flag_Kern | Font_Flag_Underline)}) {
      Font_Decoration deco = {1, 0, 1};
      int32_t whole[4];
      ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, n, 0, 0, nullptr, whole), 0);
      // Each leading part k is measured four ways: after an unrelated text, after the whole text,
      // after the part one character longer, and after a measurement stopped by a limit. The order
      // of the calls is the test, since each one sets up what the next may reuse.
      for (int k = 1; k <= n; k++) {
        int32_t fresh[4], after[4], chained[4], afterLimit[4], scratch[4];
        int fitFresh = 0, fit = 0;
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, &other, 1, 0, 0, nullptr, scratch), 0);
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, k, 0, 0, &fitFresh, fresh), 0);
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, n, 0, 0, nullptr, scratch), 0);
        // Confirms that widths are in fact remembered for this combination of flags; without it
        // the comparisons would also pass if nothing were ever reused.
        if (flags == (Font_Flag_Kern | Font_Flag_Collapse)) {
          EXPECT_TRUE(Fonts_slot(ctx)->fonts->widthMemo.valid);
        }
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, k, 0, 0, &fit, after), 0);
        EXPECT_EQ(fit, fitFresh);
        // For the last part there is no longer one, so the whole text is simply measured again.
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, k < n ? k + 1 : k, 0, 0, nullptr,
                                   scratch), 0);
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, k, 0, 0, nullptr, chained), 0);
        // Half the width stops this run before the end of the text, so what it leaves behind may
        // cover only some of the characters; the part measured next must not be answered from
        // widths that were not reached.
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, whole[2] / 2, t, n, 0, 0, nullptr, scratch), 0);
        ASSERT_EQ(Font_measureText(h, 12 << 16, flags, &deco, Font_NoLimit, t, k, 0, 0, nullptr, afterLimit), 0);
        for (int i = 0; i < 4; i++) {
          EXPECT_EQ(after[i], fresh[i]) << family << " flags " << flags << " part " << k << " box " << i;
          EXPECT_EQ(chained[i], fresh[i]) << family << " flags " << flags << " part " << k << " box " << i;
          EXPECT_EQ(afterLimit[i], fresh[i]) << family << " flags " << flags << " part " << k << " box " << i;
        }
      }
    }
    // The same buffer with other text in it is measured afresh.
    std::u16string changing = u"AV AV";
    uint16_t *c = (uint16_t *)changing.data();
    int32_t before[4], box[4], fresh[4], scratch[4];
    // Measures all five characters and then the first two, so that the widths of this very buffer
    // are remembered before its content changes.
    ASSERT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, c, 5, 0, 0, nullptr, scratch), 0);
    ASSERT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, c, 2, 0, 0, nullptr, before), 0);
    // Pointer and length stay the same and only the character differs, so an answer keyed on those
    // two alone would be out of date.
    c[1] = 'x';
    ASSERT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, c, 2, 0, 0, nullptr, box), 0);
    ASSERT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, &other, 1, 0, 0, nullptr, scratch), 0);
    ASSERT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, c, 2, 0, 0, nullptr, fresh), 0);
    // "AV" and "Ax" have different widths, so an unchanged box would show that the old result was
    // returned; the loop below then compares with a truly fresh measurement.
    EXPECT_NE(box[2], before[2]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], fresh[i]);
    Font_close(h);
  }
}

// Receives one call per run of characters drawn from the same font. It stores the first 12
// characters of the font's names and the run's length, made negative when the first glyph is 0,
// the missing glyph. Returning 0 lets the conversion go on.
int collectRuns(void *data, Font_Object *font, const uint16_t *, const uint16_t *glyphs, int length) {
  auto *runs = (std::vector<std::pair<std::string, int>> *)data;
  runs->push_back({font && font->names ? std::string(font->names).substr(0, 12) : "", glyphs[0] ? length : -length});
  return 0;
}

TEST_F(FontEngine, FallbackFonts) {
  // A character only DejaVu Sans has among the installed fonts.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face faces[3];
  ASSERT_EQ(FT_New_Face(lib, kFonts[0], 0, &faces[0]), 0);
  ASSERT_EQ(FT_New_Face(lib, kFonts[5], 0, &faces[1]), 0);
  ASSERT_EQ(FT_New_Face(lib, kFonts[6], 0, &faces[2]), 0);
  // Found by searching and not written down, so the test does not depend on which characters a
  // given release of the fonts covers. FT_Get_Char_Index gives 0 for a character the face lacks.
  char16_t only = 0;
  for (uint32_t c = 0x2000; c < 0x3000 && !only; c++)
    if (!FT_Get_Char_Index(faces[0], c) && FT_Get_Char_Index(faces[1], c) && !FT_Get_Char_Index(faces[2], c)) only = (char16_t)c;
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_FreeType(lib);
  ASSERT_NE(only, 0);
  Font_Handle *h = open("Arial");
  std::u16string text = u("ab");
  text += only;
  text += only;
  text += u"\u4E2D\u6587";   // CJK
  text += u"\uE123";         // nobody has it
  std::vector<std::pair<std::string, int>> runs;
  ASSERT_EQ(Font_convertToGlyphs(h, 0, (const uint16_t *)text.data(), (int)text.size(), collectRuns, &runs), 0);
  std::string all;
  for (auto &r : runs) all += r.first + "=" + std::to_string(r.second) + " ";
  // Seven characters make four runs: two letters, two that only DejaVu Sans has, two ideographs,
  // and the one no font has. Neighbours that fall to the same font are passed on together.
  ASSERT_EQ(runs.size(), 4u) << all;
  EXPECT_EQ(runs[0].first.rfind("Liberation", 0), 0u);
  EXPECT_EQ(runs[1].first.rfind("DejaVu", 0), 0u);
  EXPECT_EQ(runs[2].first.rfind("Droid", 0), 0u);
  EXPECT_EQ(runs[3].first.rfind("Liberation", 0), 0u); // font 0 draws the unmapped
  EXPECT_EQ(runs[3].second, -1);
  // A Japanese text moves the CJK fallback ahead; the requested font stays first.
  Font_Lang ja = {{0, 0, 0, 0}, -1};
  // Hiragana marks the text as Japanese; the ideograph after it alone could as well be Chinese.
  const uint16_t kana[] = {0x3042, 0x4E00};
  Font_Lang_feed(&ja, kana, 2);
  ASSERT_EQ(Font_setLanguage(h, &ja), 0);
  EXPECT_EQ(firstFontNames(h).rfind("Liberation Sans", 0), 0u);
  EXPECT_EQ(std::string(Font_getFontObject(h, 1)->names).rfind("Droid", 0), 0u);
  Font_close(h);
}

TEST_F(FontEngine, BuiltInMapWithoutAMapFile) {
  // Replaces the fixture's engine by one whose own folder holds no map file, over the same host
  // fonts. ready stays set, so TearDown shuts down the new engine.
  Font_finalise(ctx);
  ASSERT_EQ(mkdir((dir + "/nomap").c_str(), 0700), 0);
  Url *nomap = privateUrl("file://root" + dir + "/nomap/");
  ASSERT_EQ(Font_initialise(ctx, nomap), 0);
  ASSERT_EQ(Font_installFonts(ctx, url), 0);
  // The same names as with the map file lead to the same Liberation faces, and the built-in map
  // also sends "MS Gothic" to the CJK fallback.
  struct Case {
    const char *name;
    uint32_t request;
    const char *wantPrefix;
  } cases[] = {{"Helvetica", 6, "Liberation Sans:Liberation Sans Bold"},
               {"Times New Roman", 0x103, "Liberation Serif:Liberation Serif Italic"},
               {"MS Gothic", 3, "Droid Sans Fallback"},
               {"Calibri", 3, "Liberation Sans:Liberation Sans:"}};
  for (const Case &c : cases) {
    Font_Handle *h = open(c.name, c.request);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(firstFontNames(h).rfind(c.wantPrefix, 0), 0u) << c.name << " gave " << firstFontNames(h);
    Font_close(h);
  }
  // The engine is still running here, as TearDown is what shuts it down, so it cannot depend on
  // this url any longer.
  Url_destroy(nomap);
}

TEST_F(FontEngine, HostFolderWithoutTrailingSlashKeepsTheMap) {
  // A host folder named as the host lists it (no trailing slash): the map's
  // rows still name its files, so "Arial" is the mapped face. With the
  // Korean fonts installed, Korean documents' Hangul font names reach them
  // and Hangul falls back to them.
  Font_finalise(ctx);
  ASSERT_EQ(mkdir((dir + "/nomap").c_str(), 0700), 0);
  Url *nomap = privateUrl("file://root" + dir + "/nomap/");
  ASSERT_EQ(Font_initialise(ctx, nomap), 0);
  Url *host = privateUrl("file://root" + dir + "/host");
  ASSERT_EQ(Font_installFonts(ctx, host), 0);
  Font_Handle *h = open("Arial");
  EXPECT_EQ(firstFontNames(h).rfind("Liberation Sans:", 0), 0u) << firstFontNames(h);
  Font_close(h);
  // This folder name ends in '/', so a file name can be appended to it directly.
  const std::string nanumFolder = KeldaTest_fontFolder("nanum");
  const char *nanum = nanumFolder.c_str();
  // The Korean part runs only where these fonts are installed; elsewhere the test ends with the
  // check of Arial and still counts as passed.
  if (access((std::string(nanum) + "NanumGothic.ttf").c_str(), R_OK) == 0) {
    Url *korean = privateUrl(std::string("file://root") + nanum);
    ASSERT_EQ(Font_installFonts(ctx, korean), 0);
    Url_destroy(korean);
    struct Case {
      const char *name; // as UTF-8
      const char *wantPrefix;
    } cases[] = {{"\xea\xb5\xb4\xeb\xa6\xbc", "NanumGothic:"},            // Gulim in Hangul
                 {"\xeb\xb0\x94\xed\x83\x95", "NanumMyeongjo:"},          // Batang in Hangul
                 {"\xeb\x82\x98\xeb\x88\x94\xea\xb3\xa0\xeb\x94\x95", "NanumGothic:"}, // its own name
                 {"Batang", "NanumMyeongjo:"}};
    for (const Case &c : cases) {
      h = open(c.name);
      EXPECT_EQ(firstFontNames(h).rfind(c.wantPrefix, 0), 0u) << c.name << " gave " << firstFontNames(h);
      Font_close(h);
    }
    h = open("Arial");
    std::u16string text = u"\uBCF4\uB3C4"; // two syllables the CJK fallback lacks
    std::vector<std::pair<std::string, int>> runs;
    ASSERT_EQ(Font_convertToGlyphs(h, 0, (const uint16_t *)text.data(), (int)text.size(), collectRuns, &runs), 0);
    // Both syllables have to come from one font, in one run. A positive length also says that the
    // first glyph is a real one and not the missing glyph.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first.rfind("NanumGothic", 0), 0u) << runs[0].first;
    EXPECT_EQ(runs[0].second, 2);
    Font_close(h);
  }
  Url_destroy(host);
  Url_destroy(nomap);
}

TEST_F(FontEngine, SymbolFontCodes) {
  // A symbol code is 0xF000 plus the byte in the font's own encoding. Symbol's byte 0x61 is a
  // small alpha, so 0xF061 becomes U+03B1, while Arial is no symbol font and its 0xF04A comes back
  // unchanged.
  struct Case {
    const char *name;
    char16_t code, want;
  } cases[] = {{"Wingdings", 0xF04A, 0x263A}, {"Symbol", 0xF061, 0x03B1}, {"Symbol", 0xF020, 0x0020},
               // The pieces of tall brackets: parentheses, square brackets and
               // braces, left then right.
               {"Symbol", 0xF0E6, 0x239B}, {"Symbol", 0xF0E9, 0x23A1}, {"Symbol", 0xF0EB, 0x23A3},
               {"Symbol", 0xF0EC, 0x23A7}, {"Symbol", 0xF0F6, 0x239E}, {"Symbol", 0xF0F9, 0x23A4},
               {"Symbol", 0xF0FB, 0x23A6}, {"Symbol", 0xF0FC, 0x23AB}, {"Symbol", 0xF0FE, 0x23AD},
               {"Wingdings", 0xF020, 0x0020}, {"ZapfDingbats", 0xF021, 0x2701},
               {"Zapf Dingbats", 0xF0FE, 0x27BE}, {"Arial", 0xF04A, 0xF04A},
               // Faces of the Symbol family by other names.
               {"Euclid Symbol", 0xF0EC, 0x23A7}, {"MT Symbol", 0xF061, 0x03B1}};
  for (const Case &c : cases) {
    Font_Handle *h = open(c.name);
    // Font_calculateWidths hands back pointers to arrays that the test does not free, so they are
    // read while the handle is locked and not used after Font_unlock.
    Font_lock(h);
    uint16_t *chars = nullptr;
    int n = 0;
    // Of the possible results only the translated characters and the count are asked for; the
    // outputs that are not wanted are passed as null.
    ASSERT_EQ(Font_calculateWidths(h, 0, (const uint16_t *)&c.code, 1, nullptr, nullptr, nullptr, nullptr, &chars, nullptr, &n), 0);
    EXPECT_EQ(chars[0], c.want) << c.name;
    Font_unlock(h);
    Font_close(h);
  }
}

TEST_F(FontEngine, SurrogatePairsAreOneCharacter) {
  // A character past U+FFFF takes one glyph at its high half and its low
  // half none: the font's own glyph when it has one (DejaVu Sans's
  // Old Italic letter A), one missing-glyph box when no font has it
  // (Gothic letter ahsa).
  struct Case {
    const char *name;
    std::u16string text;
    bool found;
  } cases[] = {{"DejaVu Sans", u"A\U00010300B", true}, {"DejaVu Sans", u"A\U00010330B", false}};
  for (const Case &c : cases) {
    Font_Handle *h = open(c.name);
    ASSERT_NE(h, nullptr);
    Font_lock(h);
    uint16_t *glyphs = nullptr, *advances = nullptr;
    int n = 0;
    ASSERT_EQ(Font_calculateWidths(h, 0, (const uint16_t *)c.text.data(), (int)c.text.size(), nullptr, &glyphs,
                                   nullptr, &advances, nullptr, nullptr, &n),
              0);
    // The arrays run by UTF-16 unit: "A", the two halves of the pair, then "B" make four, so
    // glyphs[1] belongs to the high half and glyphs[2] to the low half.
    ASSERT_EQ(n, 4);
    EXPECT_NE(glyphs[0], 0);
    EXPECT_EQ(glyphs[1] != 0, c.found) << c.name;
    // Glyph 0 and 0xFFFF differ: 0 is the missing-glyph box, which is drawn and has a width, and
    // 0xFFFF means that nothing is drawn at this place.
    EXPECT_NE(glyphs[1], 0xFFFF);
    EXPECT_GT(advances[1], 0);
    EXPECT_EQ(glyphs[2], 0xFFFF);
    EXPECT_EQ(advances[2], 0);
    EXPECT_NE(glyphs[3], 0);
    Font_unlock(h);
    Font_close(h);
  }
}

TEST_F(FontEngine, SpacesAndEmbeddedFonts) {
  Font_Handle *h = open("Arial");
  const uint16_t em[] = {0x2003};
  int32_t box[4];
  const int32_t size = 12 << 16;
  ASSERT_EQ(Font_measureText(h, size, 0, nullptr, Font_NoLimit, em, 1, 0, 0, nullptr, box), 0);
  // An em space is one em wide, 16384 units, and at size 12 that is two thirds of it, about 10923.
  EXPECT_EQ(box[2], fix16_mul(16384, (size + 9) / 18));
  Font_close(h);

  std::vector<unsigned char> bytes = FontTest_readFile(kFonts[4]);
  Font_Object *embedded = nullptr;
  ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, bytes.data(), bytes.size(), &embedded, 62, 0), 0);
  // Embedded fonts get a generated name that ends in a running number; opening that name below
  // reaches this very object and not a face of the library.
  EXPECT_STREQ(embedded->names, "quarelEmbedded:TrueType:1");
  std::vector<std::pair<int, Font_Object *>> seen;
  // The callback has to be a lambda without captures to serve as a plain function pointer, so the
  // list it fills travels through the data argument. The return value is the number of fonts in
  // the set.
  EXPECT_EQ(Font_Embedded_Fonts_enumerate(Fonts_slot(ctx)->fonts->embedded,
                                          [](int i, Font_Object *o, void *data, Font_Object *const *all) {
                                            EXPECT_EQ(all[i], o);
                                            ((std::vector<std::pair<int, Font_Object *>> *)data)->push_back({i, o});
                                          },
                                          &seen),
            1);
  EXPECT_EQ(seen, (std::vector<std::pair<int, Font_Object *>>{{0, embedded}}));
  h = open("quarelEmbedded:TrueType:1");
  EXPECT_EQ(Font_getFontObject(h, 0), embedded);
  ASSERT_EQ(Font_measureText(h, size, 0, nullptr, Font_NoLimit, (const uint16_t *)u"ab", 2, 0, 0, nullptr, box), 0);
  // The face has 2048 design units to the em, so one design unit is 16384 / 2048 = 8 width units.
  // Two characters give 2 * 1229 * 8 = 19664, taken to size 12 by the usual two thirds.
  EXPECT_EQ(box[2], fix16_mul(2 * 1229 * 8, (size + 9) / 18)); // a monospaced face, 1229/2048 em
  // The font goes while a handle on it is still open. The handle stays usable but is left with no
  // font, so measuring reports that and does not reach for the destroyed object.
  Font_Embedded_destroy(ctx, (Font_Embedded *)embedded);
  EXPECT_EQ(Font_measureText(h, size, 0, nullptr, Font_NoLimit, (const uint16_t *)u"ab", 2, 0, 0, nullptr, box), Error_Font_NoFonts);
  Font_close(h);

  // An embedded font without a character map maps characters to glyph numbers.
  std::string pdf = std::string(KELDA_CORPUS_DIR) + "/pdf/TrueType_without_cmap.pdf";
  // Without the corpus file or the tool the test ends here as passed, not as skipped, since the
  // checks above have already run.
  if (access(pdf.c_str(), R_OK) != 0 || system("command -v qpdf > /dev/null") != 0) return;
  FILE *p = popen(("qpdf --show-object=2 --filtered-stream-data '" + pdf + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<unsigned char> font;
  int c;
  while ((c = fgetc(p)) != EOF) font.push_back((unsigned char)c);
  pclose(p);
  ASSERT_FALSE(font.empty());
  ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, font.data(), font.size(), &embedded, 62, 0), 0);
  // Character 3 is taken as glyph number 3, while 0x7000 has no glyph in this font and gives 0.
  uint16_t glyphs[2] = {0, 0}, chars[2] = {3, 0x7000};
  uint8_t index[2] = {0, 0};
  int remaining = 2;
  ASSERT_EQ(embedded->mapCharsToGlyphs(embedded, chars, 2, 0, glyphs, index, &remaining), 0);
  EXPECT_EQ(glyphs[0], 3);
  EXPECT_EQ(glyphs[1], 0);
}

TEST_F(FontEngine, EmbeddedFontsGiveBackAllTheirMemory) {
  std::vector<unsigned char> bytes = FontTest_readFile(kFonts[4]);
  // An ASSERT inside a lambda returns from the lambda only, which is why the loop below asks
  // HasFatalFailure after each round.
  auto cycle = [&] {
    Font_Object *font = nullptr;
    ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, bytes.data(), bytes.size(), &font, 62, 0), 0);
    EXPECT_EQ(Font_Embedded_Fonts_isInstalled(Fonts_slot(ctx)->fonts->embedded, font), 1);
    Font_Embedded_destroy(ctx, (Font_Embedded *)font);
  };
  cycle(); // the embedded-font set is made on first use and stays
  // Taken after one full round, so that what is set up once does not count as lost. Over 1000
  // rounds even a single byte kept per font would show in the comparison.
  size_t before = Pal_Mem_Test_allocatedBytes();
  for (int i = 0; i < 1000; i++) {
    cycle();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  // With no callback the enumeration only counts; none of the thousand fonts may still be
  // registered.
  EXPECT_EQ(Font_Embedded_Fonts_enumerate(Fonts_slot(ctx)->fonts->embedded, nullptr, nullptr), 0);
}

TEST_F(FontEngine, ShutDownReleasesHandlesNeverClosed) {
  Font_finalise(ctx);
  // Measured with no engine running, so at the end everything that start-up, opening and shutting
  // down allocated has to be gone.
  size_t before = Pal_Mem_Test_allocatedBytes();
  ASSERT_EQ(Font_initialise(ctx, engineUrl), 0);
  ASSERT_EQ(Font_installFonts(ctx, url), 0);
  Font_Handle *a = open("Arial"), *b = open("Times New Roman", 3 | Font_Request_Standard14);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two handles hold more than two open fonts, because their fallbacks are opened too; shutting
  // down has to release those as well.
  ASSERT_GT(Fonts_slot(ctx)->fonts->openCount, 2);
  Font_finalise(ctx);
  // The handles are the caller's; everything the engine made for them went.
  Pal_Mem_free(a);
  Pal_Mem_free(b);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

TEST_F(FontEngine, MemoryAfterStartUpAndMeasuring) {
  // Start-up here: the library of 7 faces with their names, coverage and
  // information tables; measuring adds the character maps, metrics and
  // location tables of the fonts used.
  Font_finalise(ctx);
  size_t before = Pal_Mem_Test_allocatedBytes();
  ASSERT_EQ(Font_initialise(ctx, engineUrl), 0);
  ASSERT_EQ(Font_installFonts(ctx, url), 0);
  // The two glyph caches are one fixed block each, sized by their
  // properties (defaults 64 KiB and 128 KiB); the rest is the library.
  size_t caches = Font_PathCache_getSize(Fonts_slot(ctx)->fonts->pathCache) +
                  Font_ClipMaskCache_getSize(Fonts_slot(ctx)->fonts->clipMaskCache);
  EXPECT_EQ(caches, (size_t)192 << 10);
  EXPECT_EQ(Font_Cache_getSize(ctx, 0), (size_t)64 << 10);
  EXPECT_EQ(Font_Cache_getSize(ctx, 1), (size_t)128 << 10);
  // Only indexes 0 and 1 name a cache; any other index has to report a size of 0.
  EXPECT_EQ(Font_Cache_getSize(ctx, 2), 0u);
  size_t started = Pal_Mem_Test_allocatedBytes() - before - caches;
  Font_Handle *h = open("Arial");
  // Latin, Greek, Han and a chess piece in one text, so that measuring loads tables of fallback
  // fonts as well as those of the first font.
  std::u16string text = u"Mixed text \u03B1\u03B2\u03B3 \u4E2D\u6587\u65E5\u672C\u8A9E \u2654 and more";
  int32_t box[4];
  ASSERT_EQ(Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, (const uint16_t *)text.data(),
                             (int)text.size(), 0, 0, nullptr, box), 0);
  // Counted from the same starting point as the figure before it and with the handle still open,
  // so it includes the start-up bytes.
  size_t measured = Pal_Mem_Test_allocatedBytes() - before - caches;
  Font_close(h);
  printf("font engine memory: %zu bytes after start-up, %zu after measuring\n", started, measured);
  RecordProperty("startUpBytes", (int)started);
  RecordProperty("measuredBytes", (int)measured);
  // Measured 15,008 and 257,376 bytes (7 faces and the standard-14 state;
  // the Droid face's metrics and character map are most of the second).
  EXPECT_LT(started, (size_t)32 << 10);
  EXPECT_LT(measured, (size_t)512 << 10);
}

// What startAndStop needs, bundled because the failure harness passes its function a single
// pointer.
struct StartUp {
  Kelda_Context *ctx;
  Url *engine, *host;
};

// One complete life of the engine, made to be run again and again with allocations failing. A step
// runs only if those before it succeeded, and the first error is returned. Closing and shutting
// down happen on every path, so Font_close may see a null handle and Font_finalise an engine that
// did not start.
int startAndStop(void *data) {
  StartUp *s = (StartUp *)data;
  int error = Font_initialise(s->ctx, s->engine);
  if (error == 0) error = Font_installFonts(s->ctx, s->host);
  Font_Handle *h = nullptr;
  if (error == 0) {
    const char *name = "Arial";
    error = Font_open(s->ctx, &name, 1, 3, nullptr, &h);
  }
  if (error == 0) {
    int32_t box[4];
    error = Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, (const uint16_t *)u"Type \u4E2D", 6, 0, 0, nullptr, box);
  }
  Font_close(h);
  Font_finalise(s->ctx);
  return error;
}

TEST_F(FontEngine, EveryAllocationFailureDuringStartUpUnwinds) {
  Font_finalise(ctx);
  // startAndStop shuts down each engine it starts, so none is left for TearDown.
  ready = false;
  StartUp s = {ctx, engineUrl, url};
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(startAndStop, &s, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  // However far a start-up got, shutting down must also leave the slot empty, ready for the next
  // attempt.
  EXPECT_EQ(Fonts_slot(ctx)->fonts, nullptr);
}

TEST_F(FontEngine, FontListTakesFontFilesByTheirExtension) {
  std::string listed = dir + "/listed";
  ASSERT_EQ(mkdir(listed.c_str(), 0700), 0);
  // The files hold a single "x", so only the name can decide: capitals are accepted in ".TTF", and
  // ".ttf2" is refused although it begins like a font extension.
  for (const char *f : {"a.TTF", "b.ttc", "c.ef1", "d.ffs", "e.ttf2", "f.txt"}) std::ofstream(listed + "/" + f) << "x";
  Url *where = privateUrl("file://root" + listed + "/");
  // The second pass also asks for stroke fonts, which adds "c.ef1"; "d.ffs" stays out either way.
  for (int includeEf1 = 0; includeEf1 < 2; includeEf1++) {
    Url **urls = nullptr;
    int count = 0;
    ASSERT_EQ(Font_Internal_getFontList(ctx, where, &urls, &count, includeEf1), 0);
    std::vector<std::string> leaves;
    for (int i = 0; i < count; i++) {
      // The caller owns the whole result: each text made here, each Url in the array and then the
      // array itself are released separately.
      char *text = Url_toUtf8String(urls[i], 31);
      std::string s = text ? text : "";
      Pal_Mem_free(text);
      // Keeps what follows the last '/'. Without any slash rfind gives npos, and npos + 1 wraps to
      // 0, so the whole text is kept.
      leaves.push_back(s.substr(s.rfind('/') + 1));
      Url_destroy(urls[i]);
    }
    Pal_Mem_free(urls);
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(leaves.begin(), leaves.end());
    // Stroke fonts need the stroke-font driver, which is not registered.
    EXPECT_EQ(leaves, includeEf1 ? std::vector<std::string>({"a.TTF", "b.ttc", "c.ef1"})
                                 : std::vector<std::string>({"a.TTF", "b.ttc"}));
  }
  Url_destroy(where);
  Url *missing = privateUrl("file://root" + dir + "/missing/");
  Url **urls = nullptr;
  // Starts at -1 to show that a failed listing sets the count to 0; urls stays null, so the caller
  // has nothing to release.
  int count = -1;
  EXPECT_NE(Font_Internal_getFontList(ctx, missing, &urls, &count, 1), 0);
  EXPECT_EQ(urls, nullptr);
  EXPECT_EQ(count, 0);
  Url_destroy(missing);
}

// A map row's file: a URL with a scheme stands as written, anything else
// is a private reference resolved against the folder.
TEST(FontMapNames, FileNamesResolveAgainstTheFolderAndURLsStand) {
  Url *folder = Url_createFromUtf8("file://root/fonts/host/");
  ASSERT_NE(folder, nullptr);
  static const struct {
    const char *name, *want;
    bool privateRef;
  } kCases[] = {{"a.ttf", "file://root/fonts/host/a.ttf", true},
                {"sub/b.ttc", "file://root/fonts/host/sub/b.ttc", true},
                {"../c.ttf", "file://root/fonts/c.ttf", true},
                {"/d.ttf", "file://root/d.ttf", true},
                {"file://localhost/e.ttf", "file://localhost/e.ttf", false},
                {"res://fonts/f.ttf", "res://fonts/f.ttf", false}};
  for (const auto &c : kCases) {
    Url *url = Font_Local_resolveName(folder, c.name);
    ASSERT_NE(url, nullptr) << c.name;
    char *text = Url_toUtf8String(url, 31);
    EXPECT_STREQ(text, c.want) << c.name;
    // The private mark goes only with names resolved against the folder; a complete URL does not
    // get it.
    EXPECT_EQ(Url_isPrivate(url) != 0, c.privateRef) << c.name;
    Pal_Mem_free(text);
    Url_destroy(url);
  }
  Url_destroy(folder);
}

TEST_F(FontEngine, MetricsOfACharacterComeFromTheFirstFontThatHasIt) {
  Font_Handle *h = open("Arial");
  Font_lock(h);
  const int32_t size = 12 << 16;
  int32_t ours[2], direct[2];
  ASSERT_EQ(Font_getMetrics(h, 'A', size, ours), 0);
  // The first font asked directly serves as the yardstick: for a character it has, the handle must
  // give the same advance.
  ASSERT_EQ(Font_Object_getMetrics(Font_getFontObject(h, 0), 'A', size, direct), 0);
  EXPECT_EQ(ours[0], direct[0]);
  EXPECT_GT(ours[0], 0);
  // A Han character: not in the first font, found among the fallbacks.
  ASSERT_EQ(Font_Object_getMetrics(Font_getFontObject(h, 0), 0x4E2D, size, direct), 0);
  EXPECT_EQ(direct[0], 0);
  ASSERT_EQ(Font_getMetrics(h, 0x4E2D, size, ours), 0);
  EXPECT_GT(ours[0], 0);
  ASSERT_EQ(Font_getMetrics(h, 0xE000, size, ours), 0); // in no font
  EXPECT_EQ(ours[0], 0);
  Font_unlock(h);
  Font_close(h);
}

TEST_F(FontEngine, EmptyDirectoryHasNoFonts) {
  Font_finalise(ctx);
  // The test shuts down its own engine at the end, so TearDown has none left to stop.
  ready = false;
  char tmpl[] = "/tmp/kelda_nofonts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  Url *empty = privateUrl(std::string("file://root") + tmpl + "/");
  // Starting over a folder with neither a map nor fonts is no error; the lack shows at the first
  // open, which reports it and leaves the handle null.
  ASSERT_EQ(Font_initialise(ctx, empty), 0);
  Font_Handle *h = nullptr;
  const char *name = "Arial";
  EXPECT_EQ(Font_open(ctx, &name, 1, 3, nullptr, &h), Error_Font_NoFonts);
  EXPECT_EQ(h, nullptr);
  Font_finalise(ctx);
  Url_destroy(empty);
  rmdir(tmpl);
}

} // namespace

namespace {

// The right edge of the text at size 12. It equals the summed advances, as the box starts at 0,
// and can be compared directly with fromUnits.
int32_t width(Font_Handle *h, const std::u16string &text, uint32_t flags = 0) {
  int32_t box[4];
  EXPECT_EQ(Font_measureText(h, 12 << 16, flags, nullptr, Font_NoLimit, (const uint16_t *)text.data(), (int)text.size(),
                             0, 0, nullptr, box), 0);
  return box[2];
}

// Takes 1/16384 em units to size 12 with the same rounding as the scale in the measuring test:
// 10928 units times 43691 / 65536 is about 7285.
int32_t fromUnits(int32_t units) { return fix16_mul(units, ((12 << 16) + 9) / 18); }

TEST_F(FontEngine, StandardFontsMeasureWithTheirOwnWidths) {
  Font_Handle *h = open("Helvetica", 3 | Font_Request_Standard14);
  ASSERT_NE(h, nullptr);
  const Font_Object *first = Font_getFontObject(h, 0);
  // With the standard-14 request the handle's first font supplies only metrics; the library face
  // that does the drawing comes in behind it.
  EXPECT_EQ(first->kind, (uint32_t)Font_Kind_Synthesised);
  EXPECT_STREQ(first->names, "SynthesisMetrics:Helvetica");
  EXPECT_STREQ(Font_getSynthesisedName(h), "Helvetica");
  EXPECT_EQ(Font_getDefaultName(h), nullptr);
  EXPECT_EQ(width(h, u("A")), fromUnits(10928)); // 667/1000 em
  // Kerning comes from the same file.
  Font_Metrics *m = nullptr;
  // Reads the built-in metrics a second time, apart from the engine, so the kerning expected below
  // does not come from the handle under test.
  ASSERT_EQ(Font_Metrics_createFromImage(Font_builtInBase14, Font_builtInBase14Size, &m), 0);
  Font_CoreMetrics *rec = nullptr;
  ASSERT_EQ(Font_Metrics_getCoreMetrics(ctx, m, "Helvetica", &rec), 0);
  // An otherwise zeroed object is enough, because applyKerns is given its record through this data
  // slot.
  Font_Object probe = {};
  probe.data[Font_Data_Other] = rec;
  const uint16_t av[2] = {'A', 'V'};
  uint8_t index[2] = {0, 0};
  int16_t adjust[2] = {0, 0};
  ASSERT_EQ(rec->applyKerns(&probe, av, 2, 0, index, adjust), 0);
  // rec came from m, so it is not read again until it is set anew from the second handle further
  // down.
  Font_Metrics_destroy(m);
  // Negative, since "AV" is pulled together. The adjustment sits on the first character, and A and
  // V are equally wide, so the kerned pair measures 2 * 10928 + adjust[0] units.
  EXPECT_LT(adjust[0], 0);
  EXPECT_EQ(width(h, u("AV"), Font_Flag_Kern), fromUnits(2 * 10928 + adjust[0]));
  // Drawing goes through the library face: its glyphs, not the codes.
  Font_Handle *arial = open("Arial");
  std::vector<std::pair<std::string, int>> runs, plain;
  uint16_t glyphA = 0, glyphPlain = 0;
  // Keeps the first glyph of the run. It has no captures, so it converts to the plain callback
  // type, and the result goes out through data.
  auto firstGlyph = [](void *data, Font_Object *, const uint16_t *, const uint16_t *glyphs, int) {
    *(uint16_t *)data = glyphs[0];
    return 0;
  };
  ASSERT_EQ(Font_convertToGlyphs(h, 0, av, 1, firstGlyph, &glyphA), 0);
  ASSERT_EQ(Font_convertToGlyphs(arial, 0, av, 1, firstGlyph, &glyphPlain), 0);
  EXPECT_EQ(glyphA, glyphPlain);
  EXPECT_NE(glyphA, 'A');
  Font_close(arial);
  // Courier needs no file; other names get no synthesised font.
  Font_Handle *courier = open("Courier", 3 | Font_Request_Standard14);
  // Every Courier character is 600/1000 em wide, and 600 * 16384 / 1000 is 9830, so the narrow "i"
  // and the wide "W" count the same.
  EXPECT_EQ(width(courier, u("iW")), fromUnits(2 * 9830));
  Font_close(courier);
  Font_Handle *other = open("Arial", 3 | Font_Request_Standard14);
  EXPECT_NE(Font_getFontObject(other, 0)->kind, (uint32_t)Font_Kind_Synthesised);
  Font_close(other);
  // Two handles hold one record; the last close unloads it.
  Font_Handle *again = open("Helvetica", 3 | Font_Request_Standard14);
  // Read from the second handle, and it is the record the first one uses too, hence two
  // references.
  rec = (Font_CoreMetrics *)Font_getFontObject(again, 0)->data[Font_Data_Other];
  EXPECT_EQ(rec->refs, 2);
  Font_close(h);
  EXPECT_EQ(rec->refs, 1);
  Font_close(again);
  // Read after the last close: the record itself stays in place and only its content is unloaded,
  // so a later request can load it again.
  EXPECT_EQ(rec->refs, 0);
  EXPECT_FALSE(rec->loaded);
}

TEST_F(FontEngine, ADamagedMetricsFileFailsTheStandardRequestOnly) {
  Font_finalise(ctx);
  // Half of the built-in image, put where the engine looks for its own copy, gives a file that
  // begins properly and breaks off. It has to be written while no engine runs, before the start
  // below.
  std::ofstream(dir + "/engine/psbase14.bfm", std::ios::binary)
      .write((const char *)Font_builtInBase14, Font_builtInBase14Size / 2);
  // Start-up still succeeds; the damage comes out only when a request needs the file.
  ASSERT_EQ(Font_initialise(ctx, engineUrl), 0);
  ASSERT_EQ(Font_installFonts(ctx, url), 0);
  Font_Handle *h = nullptr;
  const char *name = "Helvetica";
  EXPECT_NE(Font_open(ctx, &name, 1, 3 | Font_Request_Standard14, nullptr, &h), 0);
  EXPECT_EQ(h, nullptr);
  // Without the standard-14 request the same name goes to the library face and does not touch the
  // damaged file.
  h = open("Helvetica");
  EXPECT_NE(h, nullptr);
  Font_close(h);
  h = open("Courier", 3 | Font_Request_Standard14); // no file needed
  EXPECT_EQ(width(h, u("x")), fromUnits(9830));
  Font_close(h);
}

TEST_F(FontEngine, AlteredFontsCarryTheDocumentsWidths) {
  const char *names[] = {"Arial"};
  Font_Object *alter = nullptr, *other = nullptr;
  // Two fonts are made over the same library face so that their generated names can be compared;
  // only the first one gets widths.
  ASSERT_EQ(Font_Alter_create(ctx, names, 1, 3, &alter), 0);
  ASSERT_EQ(Font_Alter_create(ctx, names, 1, 3, &other), 0);
  EXPECT_EQ(alter->kind, (uint32_t)Font_Kind_Altered);
  EXPECT_EQ(std::string(alter->base->names).rfind("Liberation Sans", 0), 0u);
  // Three zero advances add nothing and allocate nothing.
  Font_AlterMetric zeros[3] = {{65, 0, 0}, {66, 0, 0}, {67, 0, 0}};
  size_t before = Pal_Mem_Test_allocatedBytes();
  ASSERT_EQ(Font_Alter_setMetrics(alter, zeros, 3), 0);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  // The codes are given out of order, 66 before 65, and must still be found. The advances are in
  // thousandths of an em.
  Font_AlterMetric metrics[2] = {{66, 600, 0}, {65, 500, 10}}, fallback = {0, 250, 0};
  ASSERT_EQ(Font_Alter_setMetrics(alter, metrics, 2), 0);
  ASSERT_EQ(Font_Alter_setDefaultMetrics(alter, &fallback), 0);
  ASSERT_EQ(Font_Alter_createDone(ctx, alter), 0);
  ASSERT_EQ(Font_setFontName("F1", other), 0);
  ASSERT_EQ(Font_Alter_createDone(ctx, other), 0);
  char a[256], b[256];
  ASSERT_EQ(Font_Alter_getName(alter, a, sizeof a), 0);
  ASSERT_EQ(Font_Alter_getName(other, b, sizeof b), 0);
  // The number counts the altered fonts made so far. A name given with Font_setFontName is added
  // after it, while a font without one keeps a closing ':' there.
  EXPECT_STREQ(a, "quarelEmbedded:Alter:1:");
  EXPECT_STREQ(b, "quarelEmbedded:Alter:2F1");
  Font_Handle *h = open(a);
  ASSERT_NE(h, nullptr);
  // The handle's first font is the library face and not the altered object, so the document's
  // widths reach the measurement by another way than the font list.
  EXPECT_EQ(Font_getFontObject(h, 0), alter->base); // drawn by the library face
  // Code 67 has no entry: the default advance.
  const int32_t documents = fromUnits(500 * 16384 / 1000 + 600 * 16384 / 1000 + 250 * 16384 / 1000);
  EXPECT_EQ(width(h, u("ABC")), documents);
  // The last handle closing leaves the font to its document: a page drawn
  // later opens it again by the same name.
  Font_close(h);
  // Closing a handle and destroying the font are separate: the font stays registered until
  // Font_Embedded_destroy removes it.
  EXPECT_EQ(Font_Embedded_Fonts_isInstalled(Fonts_slot(ctx)->fonts->embedded, alter), 1);
  h = open(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(width(h, u("ABC")), documents);
  // Dropped with its document: the handle measures with the face's own widths.
  int32_t own = width(open("Arial"), u("ABC"));
  Font_Embedded_destroy(ctx, (Font_Embedded *)alter);
  EXPECT_EQ(width(h, u("ABC")), own);
  Font_close(h);
}

// Rewrites the codes in place and returns how many there are. Subtracting 32 turns a small ASCII
// letter into its capital and is meant for no other input.
int upper(void *, uint16_t *codes, int count) {
  for (int i = 0; i < count; i++) codes[i] = (uint16_t)(codes[i] - 32);
  return count;
}
// Counted for the whole file and not per test, because release ignores its argument; a test sets
// it to 0 before it counts.
int releases = 0;
void release(void *) { releases++; }

TEST_F(FontEngine, EmbeddedEncodingsTranslatorsAndSymbolMaps) {
  std::vector<unsigned char> bytes = FontTest_readFile(kFonts[4]); // Liberation Mono
  Font_Object *font = nullptr;
  ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, bytes.data(), bytes.size(), &font, 62, 0), 0);
  // Maps one character through the object's own function, without a handle, so no fallback font
  // can step in; 0 means the font has no glyph for it.
  auto glyphOf = [](Font_Object *f, uint16_t c) {
    uint16_t g = 0;
    uint8_t i = 0;
    int remaining = 1;
    EXPECT_EQ(f->mapCharsToGlyphs(f, &c, 1, 0, &g, &i, &remaining), 0);
    return g;
  };
  uint16_t glyphA = glyphOf(font, 'A'), glyphSpace = glyphOf(font, ' '), glyphB = glyphOf(font, 'B');
  ASSERT_NE(glyphA, 0);
  // The document's encoding: code 65 listed for the (empty) space glyph and
  // for "A": the one with an outline wins; code 66 selects "B"'s glyph.
  std::vector<uint16_t> codes(font->glyphCount, 0);
  codes[glyphSpace] = 65;
  codes[glyphA] = 65;
  // The capital B's glyph is reached by code 0x100 in this encoding, so the character 'B' itself
  // finds nothing afterwards.
  codes[glyphB] = 0x100;
  // -1 says that no list of used codes exists yet. Once the encoding is set the distinct codes are
  // counted: 65 appears twice but counts once, and with 0x100 that makes 2.
  EXPECT_EQ(Font_getFontUsedCharsCount(font), -1);
  ASSERT_EQ(Font_Embedded_TrueType_setEncArray(font, codes.data(), (int)codes.size()), 0);
  EXPECT_EQ(glyphOf(font, 65), glyphA);
  EXPECT_EQ(glyphOf(font, 0x100), glyphB);
  EXPECT_EQ(glyphOf(font, 'B'), 0); // the font's own map is gone
  EXPECT_EQ(Font_getFontUsedCharsCount(font), 2);
  EXPECT_EQ(Font_getFontUsedChar(font, 1), 0x100);

  // The text translator of the first font.
  ASSERT_EQ(Font_setTextTranslator(ctx, font, &releases, upper, release), 0);
  // Opening by the generated name makes this the handle's first font, the one whose translator is
  // applied.
  Font_Handle *h = open(font->names);
  uint16_t text[2] = {'a', 'b'};
  EXPECT_EQ(Font_getUnicodeString(h, text, 2), 2);
  EXPECT_EQ(text[0], 'A');
  Font_close(h);
  // Only the release caused by the next call is to be counted. Replacing the translator with none
  // has to hand the old data to its release function exactly once.
  releases = 0;
  ASSERT_EQ(Font_setTextTranslator(ctx, font, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(releases, 1);

  // Flag 4: a symbol font's codes 0-255 replace its character map.
  Font_Object *symbol = nullptr;
  ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, bytes.data(), bytes.size(), &symbol, 62, 4), 0);
  EXPECT_EQ(glyphOf(symbol, 'A'), glyphA);
  // The symbol codes stop at 255, so the first code past them has no glyph.
  EXPECT_EQ(glyphOf(symbol, 0x0100), 0);
}

TEST_F(FontEngine, TheCjkRegistrationBringsTheStrokeDriver) {
  EXPECT_EQ(Fonts_slot(ctx)->fonts->stroke, nullptr);
  // Only the context pointer is filled in; the rest of the structure stays zero, so registering
  // can depend on nothing else in it.
  Quarel_Context core = {};
  core.keldaContext = ctx;
  EXPECT_EQ(Quarel_Font_Register_cjk(&core), 0);
  EXPECT_NE(Fonts_slot(ctx)->fonts->stroke, nullptr);
  // The registration adds a character map format as well as the driver, so both are checked.
  EXPECT_NE(Fonts_slot(ctx)->fonts->cmap->formats[6].map, nullptr); // format 9999
  EXPECT_EQ(Quarel_Font_Register_cjk(nullptr), Error_BadArgument);
}

struct Derived {
  Kelda_Context *ctx;
};

// Makes a standard-14 handle with kerning and then an altered font, stopping at the first error.
// The handle is closed whatever happened, possibly while still null.
int deriveAndMeasure(void *data) {
  Kelda_Context *ctx = ((Derived *)data)->ctx;
  const char *names[] = {"Helvetica-Bold"};
  Font_Handle *h = nullptr;
  int error = Font_open(ctx, names, 1, 3 | Font_Request_Standard14, nullptr, &h);
  int32_t box[4];
  if (error == 0)
    error = Font_measureText(h, 12 << 16, Font_Flag_Kern, nullptr, Font_NoLimit, (const uint16_t *)u"AVA To", 6, 0, 0,
                             nullptr, box);
  Font_close(h);
  Font_Object *alter = nullptr;
  if (error == 0) error = Font_Alter_create(ctx, names, 1, 3, &alter);
  Font_AlterMetric m = {65, 500, 0};
  if (error == 0) error = Font_Alter_setMetrics(alter, &m, 1);
  if (error == 0) error = Font_setFontName("F", alter);
  if (error == 0) error = Font_Alter_createDone(ctx, alter);
  // Who releases the altered font depends on how far it got: once Font_Alter_createDone has
  // succeeded it is registered and leaves through Font_Embedded_destroy; before that it still
  // belongs to this function, and Font_Alter_destroy takes it, or null if it was never made.
  if (error == 0) Font_Embedded_destroy(ctx, (Font_Embedded *)alter);
  else Font_Alter_destroy(alter);
  return error;
}

TEST_F(FontEngine, EveryAllocationFailureMakingDerivedFontsUnwinds) {
  // Load the library faces' tables first: they stay for the engine's life.
  Derived d = {ctx};
  // Also shows that the sequence succeeds when no allocation fails, without which the run below
  // would prove nothing.
  ASSERT_EQ(deriveAndMeasure(&d), 0);
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(deriveAndMeasure, &d, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
}

// The host's font folders as the host names them (no trailing "/"), read
// with the built-in map: the map's faces carry their role names, and the
// PostScript names documents give find the same faces.
class FontHostFolders : public FontTest {
protected:
  // The tests' font sets as a host names its folders: no trailing "/".
  static std::vector<std::string> hostFolders(std::initializer_list<const char *> sets) {
    std::vector<std::string> out;
    for (const char *set : sets) {
      std::string f = KeldaTest_fontFolder(set);
      // KeldaTest_fontFolder returns a name that ends in '/', and the last character is cut off to
      // get the form a host uses.
      out.push_back(f.substr(0, f.size() - 1));
    }
    return out;
  }
};

TEST_F(FontHostFolders, BuiltInMapNamesTheHostFaces) {
  const std::vector<std::string> folders = hostFolders({"liberation2", "dejavu"});
  for (const std::string &f : folders)
    if (access(f.c_str(), R_OK) != 0) GTEST_SKIP() << f << " is not installed";
  Font_Context *saved = Fonts_slot(ctx)->fonts;
  // These tests put their own properties in the context besides their own engine, and the base
  // fixture's pair has to be put back at the end.
  Pal_Properties *savedProperties = ctx->properties;
  Fonts_slot(ctx)->fonts = nullptr;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"hostfonts");
  ASSERT_NE(ctx->properties, nullptr);
  const std::string list = folders[0] + "," + folders[1];
  // The widened text is a temporary that ends with this statement, so the call has to take a copy
  // of the list.
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_fontsDirectory", (const uint16_t *)u(list.c_str()).c_str(), 0);
  // A folder that does not exist holds no map file, so start-up falls back on the built-in map and
  // still succeeds.
  Url *none = privateUrl("file://root/nonexistent/kelda-fonts/");
  ASSERT_EQ(Font_initialise(ctx, none), 0);
  EXPECT_EQ(HostFonts_load(ctx), 0);
  struct {
    const char *name, *face;
  } cases[] = {{"Times New Roman", "Liberation Serif"}, {"TimesNewRomanPSMT", "Liberation Serif"},
               {"TimesNewRomanPS", "Liberation Serif"}, {"ArialMT", "Liberation Sans"},
               {"Helvetica", "Liberation Sans"},        {"CourierNewPSMT", "Liberation Mono"}};
  for (auto &c : cases) {
    Font_Handle *h = nullptr;
    ASSERT_EQ(Font_open(ctx, &c.name, 1, 3, nullptr, &h), 0) << c.name;
    EXPECT_EQ(firstFontNames(h).rfind(c.face, 0), 0u) << c.name << ": " << firstFontNames(h);
    Font_close(h);
  }
  // The engine goes before the properties it was started with, and the saved pointers are put back
  // only after both are released.
  Font_finalise(ctx);
  Url_destroy(none);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = savedProperties;
  Fonts_slot(ctx)->fonts = saved;
}

// The host's four font folders as the product names them: the faces that
// requests choose (the first font of each handle and its fallbacks, by file
// and style word) and the library's size stay as they were when every face
// was read at start, whether the folders are read at once or armed and read
// at the first open.
TEST_F(FontHostFolders, RequestsChooseTheSameFacesFromTheFourHostFolders) {
  const std::vector<std::string> folders = hostFolders({"liberation2", "dejavu", "droid", "nanum"});
  for (const std::string &f : folders)
    if (access(f.c_str(), R_OK) != 0) GTEST_SKIP() << f << " is not installed";
  // One table of expected faces serves both ways of reading the folders, and each pass builds its
  // engine and properties anew so that nothing carries over.
  for (bool armed : {false, true}) {
  SCOPED_TRACE(armed ? "armed" : "loaded");
  Font_Context *saved = Fonts_slot(ctx)->fonts;
  Pal_Properties *savedProperties = ctx->properties;
  Fonts_slot(ctx)->fonts = nullptr;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"hostfonts");
  ASSERT_NE(ctx->properties, nullptr);
  std::string list;
  for (const std::string &f : folders) list += (list.empty() ? "" : ",") + f;
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_fontsDirectory", (const uint16_t *)u(list.c_str()).c_str(), 0);
  Url *none = privateUrl("file://root/nonexistent/kelda-fonts/");
  ASSERT_EQ(Font_initialise(ctx, none), 0);
  EXPECT_EQ(armed ? HostFonts_arm(ctx) : HostFonts_load(ctx), 0);
  // Arming only notes the list, so no folder has been read yet, while loading has read all four.
  EXPECT_EQ(HostFonts_foldersRead(ctx), armed ? 0 : 4);
  // "file#style" of each font a handle holds, primary first.
  auto chosen = [&](const char *name, uint32_t request) {
    Font_Handle *h = nullptr;
    std::string out;
    if (Font_open(ctx, &name, 1, request, nullptr, &h) != 0) return std::string("failed");
    for (int i = 0; i < h->count; i++) {
      Font_Object *f = h->fonts[i]->object;
      // A font derived from a library face has no file of its own, so the file shown is that of
      // its base, with the style of the derived font.
      Font_Object *file = f->base ? f->base : f;
      // A font without a stream is shown as "?", which is the last font in each row of the table
      // below.
      const Url *url = file->stream ? Font_Stream_getUrl(file->stream) : nullptr;
      char *text = url ? Url_toUtf8String(url, 0xFFFF) : nullptr;
      std::string path = text ? text : "?";
      Pal_Mem_free(text);
      char style[16];
      snprintf(style, sizeof style, "#%x", f->characteristics);
      out += (i ? " " : "") + path.substr(path.rfind('/') + 1) + style;
    }
    Font_close(h);
    return out;
  };
  // A face already chosen as the first font is not repeated among the fallbacks: plain "Arial" has
  // five entries where "Times New Roman" has six. "DejaVu Serif" in italic keeps style 3, as no
  // italic face of it is found.
  struct {
    const char *name;
    uint32_t request;
    const char *faces;
  } cases[] = {
      {"Times New Roman", 0x3, "LiberationSerif-Regular.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Times New Roman", 0x6, "LiberationSerif-Bold.ttf#6 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Times New Roman", 0x103, "LiberationSerif-Italic.ttf#103 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Times New Roman", 0x106, "LiberationSerif-BoldItalic.ttf#106 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Arial", 0x3, "LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Arial", 0x6, "LiberationSans-Bold.ttf#6 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Helvetica", 0x103, "LiberationSans-Italic.ttf#103 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Courier New", 0x3, "LiberationMono-Regular.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Courier New", 0x6, "LiberationMono-Bold.ttf#6 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Calibri", 0x3, "LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Symbol", 0x3, "DejaVuSans.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 ?#3"},
      {"Wingdings", 0x3, "DejaVuSans.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 ?#3"},
      {"DejaVu Sans", 0x3, "DejaVuSans.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 ?#3"},
      {"DejaVu Sans Mono", 0x6, "DejaVuSansMono-Bold.ttf#6 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"DejaVu Serif", 0x103, "DejaVuSerif.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"NanumGothic", 0x3, "NanumGothic.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"NanumMyeongjo", 0x6, "NanumMyeongjoBold.ttf#6 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Batang", 0x3, "NanumMyeongjo.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"MS Mincho", 0x3, "DroidSansFallbackFull.ttf#3 LiberationSans-Regular.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"unicode", 0x3, "DroidSansFallbackFull.ttf#3 LiberationSans-Regular.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"lang-ja_jp", 0x3, "DroidSansFallbackFull.ttf#3 LiberationSans-Regular.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"lang-ko_kr", 0x3, "NanumGothic.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"No Such Face", 0x3, "LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"sans-serif", 0x3, "LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"serif", 0x6, "LiberationSerif-Bold.ttf#6 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"monospace", 0x3, "LiberationMono-Regular.ttf#3 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Georgia", 0x106, "LiberationSerif-BoldItalic.ttf#106 LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
      {"Liberation Sans Narrow", 0x3, "LiberationSans-Regular.ttf#3 DroidSansFallbackFull.ttf#3 NanumGothic.ttf#3 DejaVuSans.ttf#3 ?#3"},
  };
  for (auto &c : cases) EXPECT_EQ(chosen(c.name, c.request), c.faces) << c.name << " " << c.request;
  // Twelve Liberation faces, six DejaVu, one Droid, twelve Nanum.
  EXPECT_EQ(Fonts_slot(ctx)->fonts->library->count, 31);
  // Dozens of opens later the count is still four, so in the armed pass too the folders were read
  // a single time.
  EXPECT_EQ(HostFonts_foldersRead(ctx), 4);
  Font_finalise(ctx);
  Url_destroy(none);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = savedProperties;
  Fonts_slot(ctx)->fonts = saved;
  }
}

// Armed host folders are read once, at the first use of the library: not
// before a font is opened, before a folder installed later (whose faces
// then come after the host's), and not again when the same list is armed
// once more; a changed list is read at the next open.
TEST_F(FontHostFolders, ArmedFoldersAreReadOnceAtTheFirstUse) {
  const std::vector<std::string> folders = hostFolders({"liberation2", "dejavu", "droid"});
  for (const std::string &f : folders)
    if (access(f.c_str(), R_OK) != 0) GTEST_SKIP() << f << " is not installed";
  Font_Context *saved = Fonts_slot(ctx)->fonts;
  Pal_Properties *savedProperties = ctx->properties;
  Fonts_slot(ctx)->fonts = nullptr;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"hostfonts");
  ASSERT_NE(ctx->properties, nullptr);
  // Changes the property alone; the engine takes note of the new list when HostFonts_arm is
  // called.
  auto setList = [&](const std::string &list) {
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_fontsDirectory", (const uint16_t *)u(list.c_str()).c_str(),
                             0);
  };
  setList(folders[0]);
  Url *none = privateUrl("file://root/nonexistent/kelda-fonts/");
  ASSERT_EQ(Font_initialise(ctx, none), 0);
  ASSERT_EQ(HostFonts_arm(ctx), 0);
  EXPECT_EQ(HostFonts_foldersRead(ctx), 0);
  EXPECT_EQ(Fonts_slot(ctx)->fonts->library->count, 0);
  // A folder installed by name reads the armed ones first.
  Url *dejavu = privateUrl(("file://root" + folders[1] + "/").c_str());
  ASSERT_EQ(Font_installFonts(ctx, dejavu), 0);
  // Only host folders from the property are counted. The armed one makes 1, and the folder
  // installed by name adds nothing.
  EXPECT_EQ(HostFonts_foldersRead(ctx), 1);
  ASSERT_GT(Fonts_slot(ctx)->fonts->library->count, 12);
  // The library keeps the order of reading, so a Liberation face in the first place shows that the
  // armed folder was read before the installed one.
  EXPECT_EQ(std::string(Fonts_slot(ctx)->fonts->library->entries[0].font->names).rfind("Liberation", 0), 0u);
  auto face = [&](const char *name) {
    Font_Handle *h = nullptr;
    if (Font_open(ctx, &name, 1, 3, nullptr, &h) != 0) return std::string("failed");
    std::string f = firstFontNames(h);
    Font_close(h);
    return f;
  };
  EXPECT_EQ(face("Times New Roman").rfind("Liberation Serif", 0), 0u) << face("Times New Roman");
  ASSERT_EQ(HostFonts_arm(ctx), 0); // the same list: read already
  EXPECT_EQ(face("Arial").rfind("Liberation Sans", 0), 0u);
  EXPECT_EQ(HostFonts_foldersRead(ctx), 1);
  setList(folders[0] + "," + folders[2]);
  ASSERT_EQ(HostFonts_arm(ctx), 0);
  // Arming a changed list reads nothing by itself, so the count is still the old one until the
  // next open.
  EXPECT_EQ(HostFonts_foldersRead(ctx), 1);
  const int before = Fonts_slot(ctx)->fonts->library->count;
  EXPECT_EQ(face("MS Mincho").rfind("Droid", 0), 0u) << face("MS Mincho");
  // Both folders of the new list are read, Liberation for a second time and Droid for the first,
  // so the count goes from 1 to 3.
  EXPECT_EQ(HostFonts_foldersRead(ctx), 3);
  // The folder read again adds none of its faces twice: only Droid's face.
  EXPECT_EQ(Fonts_slot(ctx)->fonts->library->count, before + 1);
  Font_finalise(ctx);
  Url_destroy(dejavu);
  Url_destroy(none);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = savedProperties;
  Fonts_slot(ctx)->fonts = saved;
}

} // namespace

// With Font_Flag_HideSoftHyphens a soft hyphen takes no room and has no
// glyph to draw; without it (text such as a PDF's, where the code is a
// printed hyphen) it is measured as the font draws it.
TEST_F(FontEngine, SoftHyphensAreHiddenOnlyWhenAsked) {
  Font_Handle *h = open("Arial");
  ASSERT_NE(h, nullptr);
  const int32_t size = 12 << 16;
  // Takes the width as right edge minus left, so the comparison does not depend on where the box
  // begins.
  auto width = [&](const std::u16string &t, uint32_t flags) {
    int32_t box[4] = {};
    EXPECT_EQ(Font_measureText(h, size, flags, nullptr, Font_NoLimit, (const uint16_t *)t.data(), (int)t.size(), 0, 0,
                               nullptr, box),
              0);
    return box[2] - box[0];
  };
  EXPECT_EQ(width(u"a\u00ADb", Font_Flag_HideSoftHyphens), width(u"ab", Font_Flag_HideSoftHyphens));
  EXPECT_GT(width(u"a\u00ADb", 0), width(u"ab", 0));
  Font_lock(h);
  std::u16string t = u"a\u00ADb";
  uint16_t *glyphs = nullptr;
  int n = 0;
  ASSERT_EQ(Font_calculateWidths(h, Font_Flag_HideSoftHyphens, (const uint16_t *)t.data(), 3, nullptr, &glyphs, nullptr,
                                 nullptr, nullptr, nullptr, &n),
            0);
  // The hidden hyphen keeps its place in the arrays, so entries still line up with the text: index
  // 1 is marked 0xFFFF, nothing to draw, and index 2 is the glyph of "b".
  ASSERT_EQ(n, 3);
  EXPECT_EQ(glyphs[1], 0xFFFF);
  EXPECT_NE(glyphs[2], 0xFFFF);
  Font_unlock(h);
  Font_close(h);
}
