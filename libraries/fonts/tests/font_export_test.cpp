// Font export: a Liberation Sans subset written as TrueType and read back by
// our reader and by FreeType, the tables of a small hand-made font object,
// and the ToUnicode CMap text.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>

#include "libraries/fonts/font_export.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/tests/font_test_util.h"

namespace {

const char kSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Writer callback handed to the exporters, with the vector itself as the user data. It appends, so
// a caller that reuses a vector has to clear it first. Returning 0 lets the export go on. Another
// value is handed back to the caller of Font_Object_exportCMap, as the failingWrite case below
// shows.
int collect(void *data, const void *bytes, size_t length) {
  auto *out = (std::vector<unsigned char> *)data;
  out->insert(out->end(), (const unsigned char *)bytes, (const unsigned char *)bytes + length);
  return 0;
}

// Big-endian read. at() throws on an offset past the end, so a table that is too short or absent
// fails the test instead of reading stray memory.
uint32_t be16(const std::vector<unsigned char> &b, size_t o) { return (uint32_t)(b.at(o) << 8 | b.at(o + 1)); }
// be16 already returns uint32_t, so the shift by 16 is unsigned and keeps the top bit.
uint32_t be32(const std::vector<unsigned char> &b, size_t o) { return be16(b, o) << 16 | be16(b, o + 2); }

// The bytes of one table of an sfnt.
std::vector<unsigned char> table(const std::vector<unsigned char> &font, const char *tag) {
  uint32_t n = be16(font, 4);
  for (uint32_t i = 0; i < n; i++) {
    // The directory starts after the 12-byte header and has 16 bytes per table: tag, checksum,
    // offset, length. For i = 1 the record is at 28, its offset at 36 and its length at 40.
    size_t r = 12 + 16 * i;
    if (memcmp(&font.at(r), tag, 4) == 0) {
      uint32_t off = be32(font, r + 8), len = be32(font, r + 12);
      return std::vector<unsigned char>(font.begin() + off, font.begin() + off + len);
    }
  }
  // An unknown tag gives an empty vector, which the size checks and the at() in be16 turn into a
  // failure.
  return {};
}

// Bounding box in font design units. The fields are long like FreeType's FT_Pos, so the members of
// an FT_BBox can go into a braced Box without narrowing.
struct Box {
  long xMin, yMin, xMax, yMax;
  bool operator==(const Box &o) const {
    return xMin == o.xMin && yMin == o.yMin && xMax == o.xMax && yMax == o.yMax;
  }
};

// Maps each UTF-16 unit on its own and keeps the positions, so entry i belongs to text[i]. Glyphs
// start at 0, which is also what an unmapped character is left with. Repeated characters give
// repeated glyph numbers.
std::vector<uint16_t> glyphsOf(Font_Object *font, const std::u16string &text) {
  std::vector<uint16_t> glyphs(text.size(), 0);
  std::vector<uint8_t> index(text.size(), 0);
  int remaining = (int)text.size();
  font->mapCharsToGlyphs(font, (const uint16_t *)text.data(), (int)text.size(), 0, glyphs.data(), index.data(),
                         &remaining);
  return glyphs;
}

// The outline from getOutline belongs to the caller, so it is destroyed here once its extent has
// been copied into info.
Box ourBox(Font_Object *font, uint16_t g) {
  Font_Outline *o = nullptr;
  EXPECT_EQ(0, font->getOutline(font, g, &o));
  Font_Outline_Info info = {};
  Font_Outline_getInfo(o, &info);
  Font_Outline_destroy(o);
  return Box{info.xMin, info.yMin, info.xMax, info.yMax};
}

// Asks for the width of a run of one glyph. index holds 0 to match the font index 0 in the call.
// The result is in 1/16384 em, not in design units, and the x offset is dropped.
uint16_t advance(Font_Object *font, uint16_t g) {
  uint8_t index = 0;
  int16_t x = 0;
  uint16_t adv = 0;
  font->getWidths(font, &g, 1, 0, &index, &x, &adv);
  return adv;
}

class FontExport : public FontTest {};

TEST_F(FontExport, LiberationSubsetReloads) {
  std::vector<unsigned char> original = FontTest_readFile(kSans);
  if (original.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  Font_Object *font = nullptr;
  ASSERT_EQ(0, load(original, ".ttf", &font));
  ASSERT_TRUE(Font_Object_isExportable(font));
  // The repeated letters and spaces put duplicates in the required list, so setRequiredGlyphs has
  // to accept them. Z is left out on purpose of the later check on a glyph that was not required.
  const std::u16string text = u"Hello, World! \u00C1\u00E9\u20AC fi";
  std::vector<uint16_t> required = glyphsOf(font, text);
  Font_Export_Options *options = Font_Export_Options_create();
  // The format has to be set before exporting: options fresh from create have format 0, for which
  // the export returns Unsupported.
  Font_Export_Options_setFormat(options, Font_Export_Format_TrueType);
  ASSERT_EQ(0, Font_Export_Options_setRequiredGlyphs(options, required.data(), (int)required.size()));
  std::vector<unsigned char> exported;
  ASSERT_EQ(0, Font_Object_export(font, options, collect, &exported));
  Font_Export_Options_destroy(options);
  // 124 bytes are the 12-byte header and seven 16-byte directory records, so a larger file has
  // table data too.
  ASSERT_GT(exported.size(), 124u);
  EXPECT_LT(exported.size(), original.size() / 4);

  Font_Object *copy = nullptr;
  ASSERT_EQ(0, load(exported, ".ttf", &copy));
  // The subset keeps the glyph numbering of the source font. That is why the same g can be used in
  // both fonts throughout this test.
  EXPECT_EQ(font->glyphCount, copy->glyphCount);
  EXPECT_EQ(font->unitsPerEm, copy->unitsPerEm);
  EXPECT_EQ(required, glyphsOf(copy, text)); // the character map
  FT_Library ft = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&ft));
  FT_Face a = nullptr, b = nullptr;
  // FreeType reads from the caller's memory and makes no copy, so original and exported must stay
  // alive and unchanged until their faces are done.
  ASSERT_EQ(0, FT_New_Memory_Face(ft, original.data(), (FT_Long)original.size(), 0, &a));
  ASSERT_EQ(0, FT_New_Memory_Face(ft, exported.data(), (FT_Long)exported.size(), 0, &b));
  EXPECT_EQ(a->num_glyphs, b->num_glyphs);
  for (uint16_t g : required) {
    EXPECT_EQ(ourBox(font, g), ourBox(copy, g)) << g;
    EXPECT_EQ(advance(font, g), advance(copy, g)) << g;
    // FT_LOAD_NO_SCALE gives plain design units without hinting, so the two faces can be compared
    // as exact integers.
    ASSERT_EQ(0, FT_Load_Glyph(a, g, FT_LOAD_NO_SCALE));
    FT_BBox boxA, boxB;
    // The control box covers the off-curve points as well. Both faces are measured this way, so
    // equal outlines give equal boxes.
    FT_Outline_Get_CBox(&a->glyph->outline, &boxA);
    long advA = a->glyph->advance.x, contoursA = a->glyph->outline.n_contours;
    ASSERT_EQ(0, FT_Load_Glyph(b, g, FT_LOAD_NO_SCALE));
    FT_Outline_Get_CBox(&b->glyph->outline, &boxB);
    EXPECT_EQ(advA, b->glyph->advance.x) << g;
    EXPECT_EQ(contoursA, b->glyph->outline.n_contours) << g;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Box{boxA.xMin, boxA.yMin, boxA.xMax, boxA.yMax}), (Box{boxB.xMin, boxB.yMin, boxB.xMax, boxB.yMax}))
        << g;
  }
  // A glyph that was not asked for is empty but keeps its width.
  uint16_t other = glyphsOf(font, u"Z")[0];
  ASSERT_EQ(0, FT_Load_Glyph(b, other, FT_LOAD_NO_SCALE));
  // The empty glyph still loads without error, because its slot in the glyph numbering remains.
  EXPECT_EQ(0, b->glyph->outline.n_points);
  EXPECT_EQ(advance(font, other), advance(copy, other));
  FT_Done_Face(a);
  FT_Done_Face(b);
  FT_Done_FreeType(ft);

  // The ToUnicode map of the font names the glyph of "A".
  std::vector<unsigned char> cmapText;
  ASSERT_EQ(0, Font_Object_exportCMap(font, collect, &cmapText));
  std::string s(cmapText.begin(), cmapText.end());
  char line[32];
  // A line of the map has the glyph first and the character second, four hex digits each: glyph 36
  // would give <0024> <0041>. The newlines at both ends make the search match a whole line.
  snprintf(line, sizeof line, "\n<%04X> <0041>\n", glyphsOf(font, u"A")[0]);
  EXPECT_NE(std::string::npos, s.find(line));
  Font_Object_destroy(font);
  Font_Object_destroy(copy);
}

// A hand-made font object: glyph 3 is the rectangle (100,200)-(500,700),
// the others a small triangle; codes 65-90 map to glyphs 36-61 and the
// first `extra` codes from 0x3000 to glyphs 2, 3, ...
struct Fake {
  // Must stay the first member: fakeMap casts the Font_Object pointer it is given back to a Fake.
  Font_Object object;
  int extra;
};

// Builds the outlines with relative commands, and the caller owns the result. The rectangle goes
// (100,200), (500,200), (500,700), (100,700). The other shape goes from (10,0) to (310,0), then
// curves through the controls (310,100) and (210,400) to (10,700), as each pair is relative to the
// one before. Its top is therefore 700 as well.
int fakeOutline(Font_Object *, uint16_t glyph, Font_Outline **out) {
  Font_Outline *o = nullptr;
  int e = Font_Outline_create(&o, 1);
  if (e) return e;
  if (glyph == 3) {
    Font_Outline_Bezier_rMoveTo(o, 100, 200);
    Font_Outline_Bezier_rLineTo(o, 400, 0);
    Font_Outline_Bezier_rLineTo(o, 0, 500);
    Font_Outline_Bezier_rLineTo(o, -400, 0);
  } else {
    Font_Outline_Bezier_rMoveTo(o, 10, 0);
    Font_Outline_Bezier_rLineTo(o, 300, 0);
    Font_Outline_Bezier_rCurveTo(o, 0, 100, -100, 300, -200, 300);
  }
  Font_Outline_Bezier_close(o);
  Font_Outline_createDone(o);
  *out = o;
  return 0;
}

int fakeMap(Font_Object *font, const uint16_t *chars, int count, int, uint16_t *glyphs, uint8_t *index,
            int *remaining) {
  Fake *f = (Fake *)font;
  for (int i = 0; i < count; i++) {
    // A slot that already holds a glyph is left alone. ToUnicodeText uses this to hide characters
    // from the map.
    if (glyphs[i]) continue;
    uint32_t c = chars[i];
    // A letter maps by subtracting 29: 65 gives 36 and 90 gives 61. For the extra codes the
    // remainder by 60 keeps the glyph in 2 to 61, below the glyph count of 64, so 0x303C comes
    // round to glyph 2 again. With extra at 0 that range is empty.
    uint16_t g = c >= 65 && c <= 90 ? (uint16_t)(c - 29) : c >= 0x3000 && c < 0x3000u + f->extra ? (uint16_t)(2 + (c - 0x3000) % 60) : 0;
    glyphs[i] = g;
    index[i] = 0;
    if (g) --*remaining;
  }
  return 0;
}

int fakeWidths(Font_Object *, const uint16_t *glyphs, int count, int, const uint8_t *, int16_t *x, uint16_t *adv) {
  for (int i = 0; i < count; i++) {
    // Half an em plus the glyph number, so each glyph has a width of its own and a mix-up between
    // neighbours shows in these units.
    adv[i] = (uint16_t)(8192 + glyphs[i]);
    x[i] = 16384 / 20;
  }
  return 0;
}

void makeFake(Fake *f, int extra) {
  // Clears the members that are not set below to null or zero. It also lets one Fake be set up
  // again, which drops a mapCharsToGlyphs that a test has put in.
  memset(f, 0, sizeof *f);
  f->object.glyphCount = 64;
  f->object.unitsPerEm = 1000;
  f->object.headFlags = 3;
  f->object.getOutline = fakeOutline;
  f->object.mapCharsToGlyphs = fakeMap;
  f->object.getWidths = fakeWidths;
  // In 1/16384 em with integer division: the ascent is 14745 and the descent -3276.
  f->object.ascent = 16384 * 9 / 10;
  f->object.descent = -16384 / 5;
  f->extra = extra;
}

TEST(FontExportTables, RequiredGlyphsBoxesAndMap) {
  Fake f;
  makeFake(&f, 0);
  Font_Export_Options *options = Font_Export_Options_create();
  std::vector<unsigned char> out;
  EXPECT_EQ(Font_Export_Error_Unsupported, Font_Generic_export(&f.object, options, collect, &out));
  EXPECT_TRUE(out.empty()); // format 0 writes nothing
  EXPECT_EQ(Font_Export_Error_Unsupported, Font_Object_export(&f.object, options, collect, &out));
  // A null font object is reported as Missing, not dereferenced.
  EXPECT_EQ(Font_Export_Error_Missing, Font_Object_export(nullptr, options, collect, &out));
  // The fake does not count as exportable, so the table checks below call Font_Generic_export
  // directly.
  EXPECT_FALSE(Font_Object_isExportable(&f.object));
  Font_Export_Options_setFormat(options, Font_Export_Format_TrueType);

  // No set: every glyph has an outline.
  ASSERT_EQ(0, Font_Generic_export(&f.object, options, collect, &out));
  ASSERT_EQ(7u, be16(out, 4));
  EXPECT_EQ(0x00010000u, be32(out, 0));
  // Seven tables: the largest power of two not above 7 is 4, so searchRange is 4 x 16 = 64,
  // entrySelector is 2, and rangeShift is 7 x 16 - 64 = 48.
  EXPECT_EQ(64u, be16(out, 6));  // searchRange
  EXPECT_EQ(2u, be16(out, 8));   // entrySelector
  EXPECT_EQ(48u, be16(out, 10)); // rangeShift
  EXPECT_EQ(0, memcmp(&out[12], "glyf", 4));
  // The first table follows the directory at once: 12 + 7 x 16 = 124.
  EXPECT_EQ(124u, be32(out, 12 + 8));
  std::vector<unsigned char> loca = table(out, "loca"), glyf = table(out, "glyf");
  // One offset more than there are glyphs, because the length of glyph g is the difference between
  // entries g and g + 1.
  ASSERT_EQ(65u * 4, loca.size());
  for (int g = 0; g < 64; g++) EXPECT_LT(be32(loca, 4 * g), be32(loca, 4 * g + 4)) << g;
  // Glyph 3's box is exactly its points' extent.
  size_t g3 = be32(loca, 12);
  // A glyph starts with its contour count, then xMin, yMin, xMax and yMax, two bytes each.
  EXPECT_EQ(1u, be16(glyf, g3));
  EXPECT_EQ((std::vector<uint32_t>{100, 200, 500, 700}),
            (std::vector<uint32_t>{be16(glyf, g3 + 2), be16(glyf, g3 + 4), be16(glyf, g3 + 6), be16(glyf, g3 + 8)}));
  std::vector<unsigned char> head = table(out, "head"), hhea = table(out, "hhea"), hmtx = table(out, "hmtx"),
                             maxp = table(out, "maxp"), cmap = table(out, "cmap");
  EXPECT_EQ(54u, head.size());
  EXPECT_EQ(0x5F0F3CF5u, be32(head, 12));
  EXPECT_EQ(3u, be16(head, 16));
  EXPECT_EQ(1000u, be16(head, 18));
  EXPECT_EQ(700u, be16(head, 42)); // yMax of the union
  EXPECT_EQ(1u, be16(head, 50));   // long offsets
  EXPECT_EQ(36u, hhea.size());
  // 14745 x 1000 / 16384 is 899.96, and the descent of -3276 comes to -199.95; both lose their
  // fraction.
  EXPECT_EQ(899u, be16(hhea, 4)); // truncated toward zero
  EXPECT_EQ((uint32_t)(uint16_t)-199, be16(hhea, 6));
  // As many full metrics as glyphs, so hmtx is 64 records of four bytes with no tail of bare side
  // bearings.
  EXPECT_EQ(64u, be16(hhea, 34));
  EXPECT_EQ(32u, maxp.size());
  EXPECT_EQ(64u, be16(maxp, 4));
  EXPECT_EQ(5u, be16(maxp, 6)); // the triangle: 2 on-curve, 2 off, 1 on
  EXPECT_EQ(1024u, be16(maxp, 24));
  ASSERT_EQ(64u * 4, hmtx.size());
  EXPECT_EQ(500u + (5 * 1000 / 16384), be16(hmtx, 4 * 5)); // (8192 + 5) units of 1/16384 em
  EXPECT_EQ(49u, be16(hmtx, 4 * 5 + 2)); // 819 x 1000 / 16384
  // Codes 65-90 form one segment with idDelta -29, then the closing one.
  EXPECT_EQ(4u, be16(cmap, 12));
  EXPECT_EQ(4u, be16(cmap, 12 + 6)); // segCountX2
  // Past the 14-byte head of the subtable. With two segments the end codes take 4 bytes and the
  // padding 2, so the start codes are at +6 and the deltas at +10.
  size_t seg = 12 + 14;
  EXPECT_EQ(90u, be16(cmap, seg));
  EXPECT_EQ(0xFFFFu, be16(cmap, seg + 2));
  EXPECT_EQ(65u, be16(cmap, seg + 6));
  EXPECT_EQ((uint32_t)(uint16_t)-29, be16(cmap, seg + 10));
  // The closing segment's delta of 1 takes 0xFFFF to glyph 0, modulo 65536.
  EXPECT_EQ(1u, be16(cmap, seg + 12));

  // Only glyph 3 required: the other glyphs are empty but keep widths.
  uint16_t three = 3;
  ASSERT_EQ(0, Font_Export_Options_setRequiredGlyphs(options, &three, 1));
  EXPECT_TRUE(Font_Export_Options_isGlyphRequired(options, 3));
  EXPECT_FALSE(Font_Export_Options_isGlyphRequired(options, 4));
  // collect appends, so without this table() would still find the tables of the first export.
  out.clear();
  ASSERT_EQ(0, Font_Generic_export(&f.object, options, collect, &out));
  loca = table(out, "loca");
  ASSERT_EQ(65u * 4, loca.size());
  // Equal neighbouring offsets mean an empty glyph, so entry 3 alone may differ from the next.
  for (int g = 0; g < 64; g++) EXPECT_EQ(g == 3, be32(loca, 4 * g) < be32(loca, 4 * g + 4)) << g;
  EXPECT_EQ(64u * 4, table(out, "hmtx").size());
  // The fake maps no character to glyph 3 when extra is 0, which leaves just the closing segment.
  EXPECT_EQ(2u, be16(table(out, "cmap"), 12 + 6)); // no required glyph is mapped
  Font_Export_Options_destroy(options);
  // Null options mean no restriction.
  EXPECT_TRUE(Font_Export_Options_isGlyphRequired(nullptr, 7));
}

int failingWrite(void *, const void *, size_t) { return 783; }

TEST(FontExportTables, ToUnicodeText) {
  Fake f;
  makeFake(&f, 0);
  // Glyph 7 is given for both 0 and 0x263A, and the expected text names 0x263A for it, so
  // character 0 must not show up in the map.
  f.object.mapCharsToGlyphs = [](Font_Object *, const uint16_t *chars, int count, int, uint16_t *glyphs,
                                 uint8_t *, int *) {
    for (int i = 0; i < count; i++)
      if (chars[i] == 0x41 || chars[i] == 0x263A || chars[i] == 0) glyphs[i] = chars[i] == 0x41 ? 36 : 7;
    return 0;
  };
  std::vector<unsigned char> out;
  ASSERT_EQ(0, Font_Object_exportCMap(&f.object, collect, &out));
  // The entries follow character order, not glyph order: glyph 0x24 comes before 7. The 0040 in
  // the code space range is the fake's glyph count of 64.
  EXPECT_EQ(std::string("/CIDInit /ProcSet findresource begin\n400 dict begin\nbegincmap\n/CIDSystemInfo <<\n"
                        "/Registry (Adobe) /Ordering (UCS) /Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n"
                        "/CMapType 2 def\n1 begincodespacerange\n<0000> <0040>\nendcodespacerange\n"
                        "2 beginbfchar\n<0024> <0041>\n<0007> <263A>\nendbfchar\nendcmap\n"
                        "CMapName currentdict /CMap defineresource pop\nend\nend\n"),
            std::string(out.begin(), out.end()));
  EXPECT_EQ(783, Font_Object_exportCMap(&f.object, failingWrite, nullptr));
  // 250 mappings: blocks of 100, 100 and 50; 200: exactly two blocks.
  for (int n : {250, 200}) {
    makeFake(&f, n);
    f.object.mapCharsToGlyphs = [](Font_Object *font, const uint16_t *chars, int count, int fontIndex,
                                   uint16_t *glyphs, uint8_t *index, int *remaining) {
      // fakeMap skips slots that are not zero, so this marker stops it from mapping A to Z. The
      // marker is turned back to 0 afterwards, and exactly n characters remain mapped.
      for (int i = 0; i < count; i++)
        if (chars[i] < 0x3000) glyphs[i] = 0xFFFF; // keep the letters out
      int e = fakeMap(font, chars, count, fontIndex, glyphs, index, remaining);
      for (int i = 0; i < count; i++)
        if (glyphs[i] == 0xFFFF) glyphs[i] = 0;
      return e;
    };
    out.clear();
    ASSERT_EQ(0, Font_Object_exportCMap(&f.object, collect, &out));
    std::string s(out.begin(), out.end());
    std::vector<std::string> blocks;
    size_t at = 0;
    while ((at = s.find(" beginbfchar\n", at)) != std::string::npos) {
      // The block's count is the text between the preceding newline and the keyword.
      size_t lineStart = s.rfind('\n', at) + 1;
      blocks.push_back(s.substr(lineStart, at - lineStart));
      at++;
    }
    size_t ends = 0;
    for (at = 0; (at = s.find("endbfchar\n", at)) != std::string::npos; at++) ends++;
    // The n characters share 60 glyphs, so these totals show that repeated glyphs still get an
    // entry per character. For 200 no empty block may follow the second.
    if (n == 250) EXPECT_EQ((std::vector<std::string>{"100", "100", "50"}), blocks);
    else EXPECT_EQ((std::vector<std::string>{"100", "100"}), blocks);
    EXPECT_EQ(blocks.size(), ends);
  }
}

} // namespace
