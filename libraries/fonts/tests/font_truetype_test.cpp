// The TrueType reader, character maps and outlines over fonts the tests
// build, and damaged copies of an installed font.
#include <string.h>

#include <array>

#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/font_units.h"
#include "libraries/fonts/tests/font_sfnt_builder.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/streams/estream.h"

namespace {

using FontReader = FontTest;

// Maps text through a font; glyphs of unmapped characters stay 0.
std::vector<uint16_t> mapText(Font_Object *font, const std::vector<uint16_t> &text, int *error = nullptr,
                              int remaining = -1) {
  std::vector<uint16_t> glyphs(text.size(), 0);
  std::vector<uint8_t> index(text.size(), 0);
  // A negative value stands for the whole text; a smaller count makes the mapping stop early.
  if (remaining < 0) remaining = (int)text.size();
  int e = font->mapCharsToGlyphs(font, text.data(), (int)text.size(), 1, glyphs.data(), index.data(), &remaining);
  if (error) *error = e;
  return glyphs;
}

TEST_F(FontReader, HeadLimitsAndRequiredTables) {
  // Units per em are accepted from 16 to 16384 inclusive, so 15 and 16385 sit just outside. The
  // other failures are a box whose xMin 10 exceeds its xMax 0, and a location format other than 0
  // or 1.
  struct Case {
    uint32_t upem;
    int16_t xMin, xMax;
    uint32_t locFormat;
    int want;
  } cases[] = {{16, 0, 10, 0, 0},      {16384, 0, 10, 1, 0},   {15, 0, 10, 0, Error_Font_HeadRange},
               {16385, 0, 10, 0, Error_Font_HeadRange}, {1000, 10, 0, 0, Error_Font_HeadRange},
               {1000, 0, 10, 2, Error_Font_HeadRange}};
  for (const Case &c : cases) {
    Sfnt f = minimalFont();
    f.tables["head"] = headTable(c.upem, c.xMin, 0, c.xMax, 10, c.locFormat);
    Font_Object *font = nullptr;
    EXPECT_EQ(load(f.build(), ".ttf", &font), c.want) << c.upem;
    // After a failed load font is null, because load clears it first.
    Font_Object_destroy(font);
  }
  for (const char *missing : {"head", "maxp", "hhea", "glyf", "hmtx", "loca"}) {
    Sfnt f = minimalFont();
    f.tables.erase(missing);
    Font_Object *font = nullptr;
    EXPECT_EQ(load(f.build(), ".ttf", &font), Error_Font_MissingTables) << missing;
  }
  Sfnt f = minimalFont();
  f.version = 0x4F54544F; // 'OTTO'
  Font_Object *font = nullptr;
  EXPECT_EQ(load(f.build(), ".ttf", &font), Error_Font_Unsupported);
  // The same bytes load under ".ttf", so here it is the leaf name alone that gets them refused.
  EXPECT_EQ(load(minimalFont().build(), ".otf", &font), Error_Font_Unsupported);
}

TEST_F(FontReader, CmapPreference) {
  // Each subtable maps 0x41 to a different glyph, so the glyph found tells which subtable was
  // chosen.
  Bytes unicode = cmapFormat6(0x41, {1}), windows = cmapFormat6(0x41, {2}), other = cmapFormat6(0x41, {3});
  // A subtable is given as platform, encoding and body. Under ".ttf" the pair 0, 3 wins over 3, 1
  // although it comes second, while in a collection 3, 1 wins. Of two subtables with the same pair
  // the first is used. The pair 3, 0 beats 1, 0, and 1, 1 alone counts as having no map at all.
  struct Case {
    std::vector<CmapSub> subs;
    const char *leaf;
    int wantKind; // 0: load fails with 2308
    uint16_t wantGlyph;
  } cases[] = {
      {{{3, 1, windows}, {0, 3, unicode}}, ".ttf", 62, 1},
      {{{3, 1, windows}, {0, 3, unicode}}, ".ttc", 63, 2},
      {{{3, 1, windows}, {3, 1, other}}, ".ttf", 63, 2},
      {{{1, 0, other}, {3, 0, windows}}, ".ttf", 61, 2},
      {{{1, 1, other}}, ".ttf", 0, 0},
      {{}, ".ttf", 0, 0},
  };
  for (const Case &c : cases) {
    Sfnt f = minimalFont();
    f.tables["cmap"] = cmapTable(c.subs);
    Bytes bytes;
    if (strcmp(c.leaf, ".ttc") == 0) {
      be32(bytes, 0x74746366);
      be32(bytes, 0x10000);
      be32(bytes, 1);
      // The collection header is 12 bytes plus one 4-byte offset, so the face starts at 16.
      be32(bytes, 16);
      // Table offsets in a collection count from the start of the file, so the face is built for
      // position 16.
      Bytes face = f.build(16);
      bytes.insert(bytes.end(), face.begin(), face.end());
    } else bytes = f.build();
    Font_Object *font = nullptr;
    int error = load(bytes, c.leaf, &font);
    if (c.wantKind == 0) {
      EXPECT_EQ(error, Error_Font_NoCmap);
      continue;
    }
    ASSERT_EQ(error, 0);
    EXPECT_EQ(font->encodingKind, c.wantKind);
    EXPECT_EQ(mapText(font, {0x41})[0], c.wantGlyph);
    Font_Object_destroy(font);
  }
}

TEST_F(FontReader, CollectionHeaders) {
  Bytes header;
  be32(header, 0x74746366);
  be32(header, 0x10000);
  be32(header, 2);
  // Two faces need 12 + 2 * 4 = 20 bytes, and the header ends at 16.
  be32(header, 16); // room for one offset only
  Url *url = serve(header, ".ttc");
  int count = -1;
  uint32_t offsets[12];
  EXPECT_EQ(Font_Ttc_getHeader(ctx, url, &count, offsets, 12), Error_Font_FrameSize);
  // A failed read leaves the caller's count untouched.
  EXPECT_EQ(count, -1);
  Url_destroy(url);
  // A huge face count keeps at most 12 faces and is checked against the file.
  put16at(header, 8, 0xFFFF);
  // With both halves written the count is 0xFFFFFFFF. Even the 12 offsets that would be kept need
  // 12 + 12 * 4 = 60 bytes, so the 16-byte file is refused.
  put16at(header, 10, 0xFFFF);
  url = serve(header, ".ttc");
  EXPECT_EQ(Font_Ttc_getHeader(ctx, url, &count, offsets, 12), Error_Font_FrameSize);
  Url_destroy(url);
}

TEST_F(FontReader, NamesAndCharacteristics) {
  // The number beside each string is its name id. A colon separates the joined names, so one
  // inside a name becomes a semicolon, and a leading space is dropped. Id 6 serves when 1 and 4
  // are absent, and a 300-character name is passed over for the next with that id. The style
  // string sets the word: "Bold Italic" gives 0x106, "Light Oblique" 0x201 and "Regular" 3.
  struct Case {
    std::vector<std::pair<int, std::string>> names;
    uint32_t gap;
    const char *wantNames;
    uint32_t wantWord;
  } cases[] = {
      {{{1, "Face"}, {2, "Bold Italic"}, {4, " Face: Bold"}}, 0, "Face:Face; Bold", 0x106},
      {{{1, "Face"}, {2, "Light Oblique"}}, 7, "Face", 0x201},
      {{{2, "Regular"}, {6, "Face-Regular"}}, 0, "Face-Regular", 3},
      {{{1, std::string(300, 'x')}, {1, "Short"}}, 0, "Short", 3},
  };
  for (const Case &c : cases) {
    Sfnt f = minimalFont();
    f.tables["name"] = nameTable(c.names, c.gap);
    Font_Object *font = nullptr;
    ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
    EXPECT_STREQ(font->names, c.wantNames);
    EXPECT_EQ(font->characteristics, c.wantWord);
    Font_Object_destroy(font);
  }
  Font_Object *font = nullptr;
  // With no names set the string is empty rather than null, and the word is the same 3 as for a
  // regular face.
  ASSERT_EQ(load(minimalFont().build(), ".ttf", &font), 0);
  EXPECT_STREQ(font->names, "");
  EXPECT_EQ(font->characteristics, 3u);
  Font_Object_destroy(font);
}

TEST_F(FontReader, MetricsAndDefaults) {
  // Metrics are scaled to 16384 per em, so at 2048 units per em each design unit counts 8.
  Sfnt f = minimalFont(4, 2048);
  f.tables["head"] = headTable(2048, 0, 0, 0, 0); // an empty box
  f.tables["hhea"] = hheaTable(0, 0, 0, 2);       // two pairs, then bearings
  Bytes hmtx;
  be16(hmtx, 1024);
  be16(hmtx, 10);
  be16(hmtx, 2048);
  be16(hmtx, (uint16_t)-20);
  be16(hmtx, 30); // glyph 2's bearing; glyph 3's is missing
  f.tables["hmtx"] = hmtx;
  Font_Object *font = nullptr;
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  // Neither hhea nor the head box offers a height, so defaults apply: 16496 / 8 = 2062 units up
  // and 5024 / 8 = 628 down.
  EXPECT_EQ(font->ascent, 16496);
  EXPECT_EQ(font->descent, -5024);
  int32_t m[2];
  // Glyph 0 has advance 1024 * 8 = 8192 and bearing 10 * 8 = 80. Glyphs 2 and 3 lie past the two
  // pairs and repeat the last advance, 2048 * 8 = 16384; glyph 3 has no bearing stored and gets 0.
  // Glyph 4 is past the end of the font and gets zeros without an error.
  struct Case {
    uint16_t glyph;
    int32_t advance, bearing;
  } cases[] = {{0, 8192, 80}, {1, 16384, -160}, {2, 16384, 240}, {3, 16384, 0}, {4, 0, 0}};
  for (const Case &c : cases) {
    ASSERT_EQ(Font_Object_getGlyphMetrics(font, c.glyph, m), 0);
    EXPECT_EQ(m[0], c.advance) << c.glyph;
    EXPECT_EQ(m[1], c.bearing) << c.glyph;
  }
  // The original values are worked back from the current fields, so a changed ascent shows up:
  // 14600 / 8 = 1825. Outputs that are not wanted are passed as null.
  font->ascent = 14600;
  int16_t ascent = 0;
  Font_Object_getOriginalValues(font, &ascent, nullptr, nullptr);
  EXPECT_EQ(ascent, 1825);
  Font_Object_destroy(font);

  // No metrics at all: nothing is read outside the table.
  f.tables["hhea"] = hheaTable(800, -200, 0, 0);
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  ASSERT_EQ(Font_Object_getGlyphMetrics(font, 1, m), 0);
  // With a pair count of 0 there is no last advance to repeat, so the advance is 0.
  EXPECT_EQ(m[0], 0);
  Font_Object_destroy(font);
}

// Builds a kern table with one subtable of left glyph, right glyph and value. The subtable starts
// at byte 4, which puts its length at byte 6, its coverage at 8 and its pair count at 10; tests
// that damage a table write to these places.
Bytes kernTable(uint16_t version, uint16_t coverage, const std::vector<std::array<uint16_t, 3>> &pairs) {
  Bytes b;
  be16(b, version);
  be16(b, 1);
  be16(b, 0);
  // The length counts from the subtable's own start: 14 bytes of header and 6 for each pair.
  be16(b, 14 + 6 * (uint32_t)pairs.size());
  be16(b, coverage);
  be16(b, (uint32_t)pairs.size());
  be16(b, 0);
  be16(b, 0);
  be16(b, 0);
  for (auto &p : pairs) {
    be16(b, p[0]);
    be16(b, p[1]);
    be16(b, p[2]);
  }
  return b;
}

TEST_F(FontReader, KerningCoverage) {
  // Only version 0 with coverage 0x0001 is applied: -100 * 16384 / 1000 gives -1638 after
  // truncation. A 1 in the high byte of the coverage names another subtable format, and version 1
  // another table layout; both load and leave the adjustments at 0.
  struct Case {
    uint16_t version, coverage;
    int16_t want;
  } cases[] = {{0, 0x0001, -100 * 16384 / 1000}, {0, 0x0101, 0}, {1, 0x0001, 0}};
  for (const Case &c : cases) {
    Sfnt f = minimalFont();
    // Pairs out of order: the reader sorts them.
    f.tables["kern"] = kernTable(c.version, c.coverage, {{2, 3, 5}, {1, 2, (uint16_t)-100}, {0, 1, 7}});
    Font_Object *font = nullptr;
    ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
    uint16_t run[3] = {1, 2, 3};
    // Entries equal to the index passed to applyKerns, here 0, belong to this font. The last glyph
    // carries 1, so the pair 2, 3 with value 5 must not be applied.
    uint8_t index[3] = {0, 0, 1};
    int16_t adj[3] = {0, 0, 0};
    ASSERT_EQ(font->applyKerns(font, run, 3, 0, index, adj), 0);
    EXPECT_EQ(adj[0], c.want);
    EXPECT_EQ(adj[1], 0); // glyph 3 comes from another font
    Font_Object_destroy(font);
  }
  Sfnt f = minimalFont();
  Bytes bad = kernTable(0, 1, {{1, 2, 3}, {2, 3, 4}});
  // The length of 14 + 2 * 6 = 26 fits two pairs, while five would need 44. The font still loads;
  // the error comes out when kerning is first applied.
  put16at(bad, 10, 5); // nPairs disagrees with the length
  f.tables["kern"] = bad;
  Font_Object *font = nullptr;
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  uint16_t run[2] = {1, 2};
  uint8_t index[2] = {0, 0};
  int16_t adj[2] = {0, 0};
  EXPECT_EQ(font->applyKerns(font, run, 2, 0, index, adj), Error_Font_BadKern);
  Font_Object_destroy(font);
}

TEST_F(FontReader, KerningLooksUpPairsByLeftGlyph) {
  // Left glyphs with several pairs, none, and beyond the last kerned one;
  // a table with a repeated key gives the same answers.
  auto units = [](int v) { return (int16_t)Font_Units_fromDesign(v, 1000); };
  for (bool repeated : {false, true}) {
    std::vector<std::array<uint16_t, 3>> pairs = {
        {3, 2, 30}, {1, 4, 50}, {1, 2, (uint16_t)-100}, {1, 6, 20}};
    if (repeated) pairs.push_back({1, 4, 50});
    Sfnt f = minimalFont(8);
    f.tables["kern"] = kernTable(0, 1, pairs);
    Font_Object *font = nullptr;
    ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
    // An adjustment is stored at the left glyph of its pair. Pair 1, 4 gives 50 at entry 0, 3, 2
    // gives 30 at entry 3, and 1, 2 gives -100 at entry 6. Glyph 2 starts no pair, glyphs 4 and 5
    // lie past the last left glyph 3, and the final glyph has no right neighbour.
    uint16_t run[9] = {1, 4, 2, 3, 2, 5, 1, 2, 1};
    uint8_t index[9] = {};
    int16_t adj[9] = {};
    ASSERT_EQ(font->applyKerns(font, run, 9, 0, index, adj), 0);
    int16_t want[9] = {units(50), 0, 0, units(30), 0, 0, units(-100), 0, 0};
    for (int i = 0; i < 9; i++) EXPECT_EQ(adj[i], want[i]) << "repeated " << repeated << " at " << i;
    Font_Object_destroy(font);
  }
}

// A font whose glyph lengths are given; glyf holds that many bytes.
Sfnt fontWithLengths(const std::vector<uint32_t> &lengths, bool longLoca) {
  Sfnt f = minimalFont((uint32_t)lengths.size());
  f.tables["head"] = headTable(1000, 0, 0, 1000, 1000, longLoca ? 1 : 0);
  Bytes loca;
  uint32_t at = 0;
  // There is one entry more than there are glyphs, as a glyph ends where the next begins. The
  // short format stores half the offset, so lengths given for it have to be even.
  for (size_t i = 0; i <= lengths.size(); i++) {
    if (longLoca) be32(loca, at);
    else be16(loca, at / 2);
    if (i < lengths.size()) at += lengths[i];
  }
  f.tables["loca"] = loca;
  // The table gets 4 bytes even when every glyph is empty, so it never has length 0.
  f.tables["glyf"] = Bytes(at ? at : 4, 0);
  return f;
}

TEST_F(FontReader, LocationsPackedAndChecked) {
  // Lengths that need 1-byte deltas, exceptions of 256..511, 2- and 3-byte deltas.
  std::vector<std::vector<uint32_t>> sets = {
      {0, 2, 4, 510, 100, 0, 6, 300, 2, 2},
      std::vector<uint32_t>(70, 40),
      {1024, 2048, 0, 60000, 2, 4},
      {200000, 4, 8, 70000},
  };
  // Puts a length of 400, too large for one byte, at glyphs 3, 19, 35 and 51 among lengths of 40.
  for (size_t k = 0; k < 4; k++) sets[1][k * 16 + 3] = 400;
  for (auto &lengths : sets) {
    uint32_t total = 0;
    for (uint32_t l : lengths) total += l;
    for (bool longLoca : {false, true}) {
      // A short entry holds at most 0xFFFF, which stands for offset 0x1FFFE; larger totals can be
      // written only in the long format.
      if (!longLoca && total > 0x1FFFE) continue;
      Sfnt f = fontWithLengths(lengths, longLoca);
      Font_Object *font = nullptr;
      ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
      uint32_t at = 0;
      for (size_t g = 0; g < lengths.size(); g++) {
        // Starting from 1 shows that a result of 0 was really written.
        uint32_t offset = 1, length = 1;
        ASSERT_EQ(font->getGlyphOffset(font, (uint16_t)g, &offset, &length), 0);
        EXPECT_EQ(offset, at) << g;
        EXPECT_EQ(length, lengths[g]) << g;
        at += lengths[g];
      }
      uint32_t offset = 1, length = 1;
      // The id equal to the glyph count is an error, because its start is the end of the data. One
      // id further succeeds and describes an empty glyph.
      EXPECT_EQ(font->getGlyphOffset(font, (uint16_t)lengths.size(), &offset, &length),
                at ? Error_Font_BadGlyph : 0);
      EXPECT_EQ(font->getGlyphOffset(font, (uint16_t)(lengths.size() + 1), &offset, &length), 0);
      EXPECT_EQ(offset, 0u);
      EXPECT_EQ(length, 0u);
      Font_Object_destroy(font);
    }
  }
  // Every entry equal: every glyph is empty.
  Font_Object *font = nullptr;
  ASSERT_EQ(load(fontWithLengths({0, 0, 0}, false).build(), ".ttf", &font), 0);
  uint32_t offset = 1, length = 0;
  EXPECT_EQ(font->getGlyphOffset(font, 1, &offset, &length), 0);
  // Checked after the first query for an offset, not straight after loading.
  EXPECT_TRUE(font->flags & Font_Object_Flag_AllEmpty);
  Font_Outline *o = nullptr;
  // An empty glyph is not an error: it yields an outline object whose data is null, and that
  // object still has to be destroyed.
  ASSERT_EQ(font->getOutline(font, 1, &o), 0);
  EXPECT_EQ(o->data, nullptr);
  Font_Outline_destroy(o);
  Font_Object_destroy(font);
  // Decreasing entries.
  Sfnt f = fontWithLengths({4, 4, 4}, true);
  Bytes &loca = f.tables["loca"];
  // Long entries take 4 bytes with the low byte last, so byte 11 belongs to entry 2. The entries
  // become 0, 4, 0, 12, and glyph 1 would run from 4 back to 0.
  loca[4 * 2 + 3] = 0; // entry 2 drops to 0
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  EXPECT_EQ(font->getGlyphOffset(font, 1, &offset, &length), Error_Font_BadGlyph);
  Font_Object_destroy(font);
}

/* ---- glyph outlines over built glyphs ------------------------------------------------ */

Bytes simpleGlyph(const std::vector<uint16_t> &ends, const std::vector<std::array<int16_t, 3>> &points) {
  // Points are x, y and an on-curve mark, with absolute coordinates. The flags set no bit but
  // on-curve, so each coordinate is stored as a full 16-bit difference from the previous point.
  // The contour ends start at byte 10, after the contour count and a box of four zeros.
  Bytes b;
  be16(b, (uint32_t)ends.size());
  for (int i = 0; i < 4; i++) be16(b, 0);
  for (uint16_t e : ends) be16(b, e);
  // The instruction length is 0, so the flags follow at once.
  be16(b, 0);
  for (auto &p : points) b.push_back((unsigned char)(p[2] ? 1 : 0));
  int16_t x = 0, y = 0;
  for (auto &p : points) {
    be16(b, (uint16_t)(p[0] - x));
    x = p[0];
  }
  for (auto &p : points) {
    be16(b, (uint16_t)(p[1] - y));
    y = p[1];
  }
  return b;
}

// With flag 2 set, a1 and a2 are an x and y offset; without it they are point numbers, the first
// in the glyph so far and the second in the new part. Scale values have 14 fractional bits, so
// 0x2000 is one half.
struct Component {
  uint16_t flags, glyph;
  int16_t a1, a2;
  std::vector<int16_t> scale;
};

Bytes compositeGlyph(const std::vector<Component> &parts) {
  Bytes b;
  // A contour count of -1 marks the glyph as composite.
  be16(b, 0xFFFF);
  for (int i = 0; i < 4; i++) be16(b, 0);
  for (size_t i = 0; i < parts.size(); i++) {
    const Component &c = parts[i];
    // Bit 1 says the two arguments are 16-bit words, which is how they are written here. Bit 0x20
    // announces a further part and so is left off the last one.
    be16(b, (uint32_t)(c.flags | 1 | (i + 1 < parts.size() ? 0x20 : 0)));
    be16(b, c.glyph);
    be16(b, (uint16_t)c.a1);
    be16(b, (uint16_t)c.a2);
    for (int16_t s : c.scale) be16(b, (uint16_t)s);
  }
  return b;
}

// Lays the glyphs end to end, each padded to a multiple of 4, so a glyph's recorded length may
// include up to 3 zero bytes. An empty entry gives two equal locations and thus an empty glyph.
Sfnt fontWithGlyphs(const std::vector<Bytes> &glyphs) {
  Sfnt f = minimalFont((uint32_t)glyphs.size());
  Bytes loca, glyf;
  for (const Bytes &g : glyphs) {
    be32(loca, (uint32_t)glyf.size());
    glyf.insert(glyf.end(), g.begin(), g.end());
    while (glyf.size() % 4) glyf.push_back(0);
  }
  be32(loca, (uint32_t)glyf.size());
  f.tables["head"] = headTable(1000, 0, 0, 1000, 1000, 1);
  f.tables["loca"] = loca;
  f.tables["glyf"] = glyf;
  return f;
}

// Unpacks an outline into absolute points. A record is a flag byte followed by x and y
// differences, either one signed byte each or, with flag 0x10, two bytes each with the low byte
// first. Narrow records therefore take 3 bytes and wide ones 5.
std::vector<std::array<int32_t, 3>> points(const Font_Outline *o) {
  std::vector<std::array<int32_t, 3>> out;
  if (o->data == nullptr) return out;
  size_t pos = 0, size = o->lastOffset + o->lastSize;
  int32_t x = 0, y = 0;
  while (pos < size) {
    const uint8_t *r = o->data + pos;
    bool wide = r[0] & 0x10;
    // Flag 4 restarts from the origin, so the differences in this record are absolute.
    if (r[0] & 4) x = y = 0;
    x += wide ? (int16_t)(r[1] | (r[2] << 8)) : (int8_t)r[1];
    y += wide ? (int16_t)(r[3] | (r[4] << 8)) : (int8_t)r[2];
    // Of the flags, 1 is on-curve, 2 ends a contour and 8 is found on the last point of the
    // outline. The bits that only describe the packing are dropped.
    out.push_back({x, y, r[0] & 0x0B});
    pos += wide ? 5 : 3;
  }
  return out;
}

TEST_F(FontReader, CompositeGlyphs) {
  Bytes box = simpleGlyph({3}, {{0, 0, 1}, {100, 0, 1}, {100, 100, 1}, {0, 100, 1}});
  // The box has corners 0 and 100. At half scale and offset 10 its second point lands at 100 / 2 +
  // 10 = 60, so the offset itself is not scaled. In "points" corner 0 of the second box is laid on
  // point 2 of the first, which moves it to 100, 100. Point 9 does not exist among the four so
  // far, and a first part has no earlier points to match.
  struct Case {
    const char *what;
    std::vector<Component> parts;
    std::vector<std::array<int32_t, 3>> want; // first point of each part
    int error;
  } cases[] = {
      {"offsets", {{2, 1, 0, 0, {}}, {2, 1, 100, 0, {}}}, {{0, 0, 1}, {100, 0, 1}}, 0},
      {"scale", {{2 | 8, 1, 10, 0, {0x2000}}}, {{10, 0, 1}, {60, 0, 1}}, 0},
      {"points", {{2, 1, 0, 0, {}}, {0, 1, 2, 0, {}}}, {{0, 0, 1}, {100, 100, 1}}, 0},
      {"bad point", {{2, 1, 0, 0, {}}, {0, 1, 9, 0, {}}}, {}, Error_Font_BadPoint},
      {"no points", {{0, 1, 0, 0, {}}}, {}, Error_Font_NoPoints},
      {"itself", {{2, 2, 0, 0, {}}}, {}, Error_Font_Recursive},
      {"loop", {{2, 3, 0, 0, {}}}, {}, Error_Font_Recursive},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes g2 = compositeGlyph(c.parts);
    // Glyphs 3 and 4 include each other, so the "loop" case never returns to glyph 2 itself and
    // must be caught further down.
    Bytes g3 = compositeGlyph({{2, 4, 0, 0, {}}}), g4 = compositeGlyph({{2, 3, 0, 0, {}}});
    Font_Object *font = nullptr;
    ASSERT_EQ(load(fontWithGlyphs({Bytes(), box, g2, g3, g4}).build(), ".ttf", &font), 0);
    Font_Outline *o = nullptr;
    EXPECT_EQ(font->getOutline(font, 2, &o), c.error);
    if (c.error == 0) {
      ASSERT_NE(o, nullptr);
      auto p = points(o);
      ASSERT_EQ(p.size(), 4 * c.parts.size());
      EXPECT_EQ(p[0][0], c.want[0][0]);
      if (c.parts.size() > 1 || c.want.size() > 1) {
        // With two parts the second begins at index 4, after the four corners of the first. The
        // single scaled part is checked by its second point instead, since its first shows only
        // the offset.
        size_t i = c.parts.size() > 1 ? 4 : 1;
        EXPECT_EQ(p[i][0], c.want[1][0]);
        EXPECT_EQ(p[i][1], c.want[1][1]);
      }
      EXPECT_EQ(p.back()[2] & 0x08, 0x08);
    } else EXPECT_EQ(o, nullptr);
    Font_Outline_destroy(o);
    Font_Object_destroy(font);
  }
}

TEST_F(FontReader, DamagedSimpleGlyphs) {
  Bytes good = simpleGlyph({1, 3}, {{0, 0, 1}, {10, 0, 1}, {10, 10, 0}, {0, 10, 1}});
  Bytes unsorted = good;
  // The two contour ends sit at bytes 10 and 12; they change from 1, 3 to 3, 1.
  put16at(unsorted, 10, 3);
  put16at(unsorted, 12, 1);
  Bytes repeat = simpleGlyph({4}, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}});
  // The first flag follows the 10-byte header, one contour end and the instruction length, so it
  // is byte 14. Flag 0x09 is on-curve plus repeat, and the byte after it is the repeat count.
  repeat[10 + 2 + 2] = 0x09; // first flag repeats 10 times over 5 points
  repeat[10 + 2 + 3] = 10;
  // The intact glyph takes 10 + 4 + 2 + 4 + 16 = 36 bytes. Cut by 5 it has 31, and padding to 32
  // still leaves the last coordinates short. The 6-byte header grows only to 8 of its 10 bytes.
  struct Case {
    const char *what;
    Bytes glyph;
    int error;
  } cases[] = {
      {"good", good, 0},
      {"unsorted ends", unsorted, Error_Font_BadPoint},
      {"repeat past the points", repeat, Error_Font_BadPoint},
      {"truncated header", Bytes(good.begin(), good.begin() + 6), EStream_Error_SeekRefused},
      {"truncated coordinates", Bytes(good.begin(), good.end() - 5), EStream_Error_SeekRefused},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Font_Object *font = nullptr;
    // Glyph 0 is left empty and the glyph under test is number 1. Loading succeeds even for
    // damaged glyphs, since the error appears only when the outline is asked for.
    ASSERT_EQ(load(fontWithGlyphs({Bytes(), c.glyph}).build(), ".ttf", &font), 0);
    Font_Outline *o = nullptr;
    EXPECT_EQ(font->getOutline(font, 1, &o), c.error);
    if (c.error == 0) {
      auto p = points(o);
      ASSERT_EQ(p.size(), 4u);
      EXPECT_EQ(p[1][2], 0x03); // on, end of contour
      EXPECT_EQ(p[2][2], 0x00);
      // On-curve, end of contour and last point together: 1 + 2 + 8 = 0x0B.
      EXPECT_EQ(p[3][2], 0x0B);
      EXPECT_EQ(p[2][0], 10);
      EXPECT_EQ(p[2][1], 10);
    }
    Font_Outline_destroy(o);
    Font_Object_destroy(font);
  }
}

TEST_F(FontReader, SideBearingAlignment) {
  // Glyph 1's hmtx bearing is 50 and its xMin 0 (2048 units per em): with
  // head flag bit 1 clear the outline moves right by 50 units.
  Bytes box = simpleGlyph({3}, {{0, 0, 1}, {100, 0, 1}, {100, 100, 1}, {0, 100, 1}});
  for (uint32_t flags : {1u, 3u}) {
    Sfnt f = fontWithGlyphs({Bytes(), box});
    f.tables["head"] = headTable(2048, 0, 0, 1000, 1000, 1, flags);
    // A pair takes 4 bytes, advance first, so glyph 1's bearing is at byte 6.
    put16at(f.tables["hmtx"], 6, 50);
    Font_Object *font = nullptr;
    ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
    Font_Outline *o = nullptr;
    ASSERT_EQ(font->getOutline(font, 1, &o), 0);
    EXPECT_EQ(points(o)[0][0], flags == 1 ? 50 : 0);
    Font_Outline_destroy(o);
    Font_Object_destroy(font);
  }
}

/* ---- character maps ------------------------------------------------------------------- */

Bytes format0() {
  // A 6-byte header and one glyph byte for each of 256 codes make the length of 262.
  Bytes b;
  be16(b, 0);
  be16(b, 262);
  be16(b, 0);
  for (int c = 0; c < 256; c++) b.push_back(c == 'A' ? 1 : c == 'B' ? 2 : 0);
  return b;
}

// Segments are given as start, end, delta and range offset, but the table stores them as four
// separate arrays with the ends first and a zero word after them.
Bytes format4(const std::vector<std::array<uint16_t, 4>> &segs, const std::vector<uint16_t> &glyphIds,
              uint16_t searchRange) {
  Bytes b;
  uint32_t n = (uint32_t)segs.size();
  be16(b, 4);
  // The length is 14 bytes of header, the zero word, four words for each segment and the glyph
  // array.
  be16(b, 16 + 8 * n + 2 * (uint32_t)glyphIds.size());
  be16(b, 0);
  be16(b, 2 * n);
  be16(b, searchRange);
  be16(b, 0);
  be16(b, 0xFFFF); // a rangeShift that would index past the segments
  for (auto &s : segs) be16(b, s[1]);
  be16(b, 0);
  for (auto &s : segs) be16(b, s[0]);
  for (auto &s : segs) be16(b, s[2]);
  for (auto &s : segs) be16(b, s[3]);
  for (uint16_t g : glyphIds) be16(b, g);
  return b;
}

// Groups are first code, last code and first glyph. The claimed count is kept apart from the real
// one, so a test can announce more groups than the table holds.
Bytes format12(const std::vector<std::array<uint32_t, 3>> &groups, uint32_t claimed) {
  Bytes b;
  be16(b, 12);
  be16(b, 0);
  be32(b, 16 + 12 * (uint32_t)groups.size());
  be32(b, 0);
  be32(b, claimed);
  for (auto &g : groups)
    for (uint32_t v : g) be32(b, v);
  return b;
}

Bytes format2() {
  // Subheader 0 for single bytes (glyphs 'A' -> 5), subheader 1 for lead byte 0x81.
  Bytes b;
  be16(b, 2);
  be16(b, 0);
  be16(b, 0);
  // A key is the subheader number times 8, the size of a subheader, so lead byte 0x81 selects
  // subheader 1. Key 0 marks a byte that is a character by itself.
  for (int i = 0; i < 256; i++) be16(b, i == 0x81 ? 8 : 0);
  // subheader 0: first 0, count 256, delta 0, rangeOffset -> array start
  be16(b, 0);
  be16(b, 256);
  be16(b, 0);
  // A range offset counts from its own field. That field is at byte 6 of the subheaders and the
  // glyph array follows both of them at byte 16, so the distance is 10.
  be16(b, 2 * 8 - 6);
  // subheader 1: first 0x40, count 2, delta 10, rangeOffset -> array entry 256
  be16(b, 0x40);
  be16(b, 2);
  be16(b, 10);
  // This field is at byte 14, 2 bytes before the array, and 512 more bytes skip the 256
  // single-byte entries.
  be16(b, 8 - 6 + 512);
  for (int i = 0; i < 256; i++) be16(b, i == 'A' ? 5 : 0);
  be16(b, 1);
  be16(b, 2);
  // The length is filled in last, when the size is known.
  put16at(b, 2, (uint32_t)b.size());
  return b;
}

TEST_F(FontReader, CharacterMapFormats) {
  // Many codes sit just outside a range or look like a mapped one: 0x141 ends in the byte of 'A'
  // but has no entry in format 0. In format 2, 0x8140 finds array value 1 and adds delta 10 for
  // 11. In format 4, range offset 6 from the second of four segments reaches the glyph array,
  // giving 7, 0 and 9, and 0xFFFF plus delta 1 wraps to 0. In format 12, 0x4E01 would be glyph
  // 0x10000, which does not fit and becomes 0.
  struct Case {
    const char *what;
    Bytes body;
    std::vector<uint16_t> text, want;
  } cases[] = {
      {"format 0", format0(), {'A', 'B', 'C', 0x141}, {1, 2, 0, 0}},
      {"format 2", format2(), {'A', 'B', 0x8140, 0x8141, 0x813F, 0x8142, 0x8240}, {5, 0, 11, 12, 0, 0, 0}},
      {"format 4",
       format4({{0x20, 0x22, 1, 0}, {0x41, 0x43, 0, 6}, {0x4FE, 0x502, 0x100, 0}, {0xFFFF, 0xFFFF, 1, 0}},
               {7, 0, 9, 40}, 2),
       {0x20, 0x22, 0x41, 0x42, 0x43, 0x44, 0xFFFF, 0x1F, 0x416, 0x4FE, 0x4FF, 0x500, 0x502, 0x503},
       {0x21, 0x23, 7, 0, 9, 0, 0, 0, 0, 0x5FE, 0x5FF, 0x600, 0x602, 0}},
      {"format 6", cmapFormat6(0x20, {3, 4}), {0x1F, 0x20, 0x21, 0x22}, {0, 3, 4, 0}},
      {"format 12", format12({{0x30, 0x39, 10}, {0x4E00, 0x4E01, 0xFFFF}}, 2), {0x2F, 0x30, 0x39, 0x4E00, 0x4E01},
       {0, 10, 19, 0xFFFF, 0}},
      {"format 12 without groups", format12({}, 0), {0x30}, {0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Sfnt f = minimalFont();
    f.tables["cmap"] = cmapTable({{3, 1, c.body}});
    Font_Object *font = nullptr;
    ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
    int error = -1;
    EXPECT_EQ(mapText(font, c.text, &error), c.want);
    EXPECT_EQ(error, 0);
    Font_TrueType_minimise(font); // and again from the file
    EXPECT_EQ(mapText(font, c.text), c.want);
    Font_Object_destroy(font);
  }
  // An unsupported format fails on every mapping and keeps the lazy loader.
  Bytes format8 = format12({}, 0);
  put16at(format8, 0, 8);
  Sfnt f = minimalFont();
  f.tables["cmap"] = cmapTable({{3, 1, format8}});
  Font_Object *font = nullptr;
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  // The second round shows that a failed attempt does not change how the next one is handled.
  for (int i = 0; i < 2; i++) {
    int error = 0;
    mapText(font, {0x41}, &error);
    EXPECT_EQ(error, Error_Font_Unsupported);
    EXPECT_EQ(font->mapCharsToGlyphs, Font_TrueType_mapCharsToGlyphs);
  }
  Font_Object_destroy(font);
  // Format 12 claiming more groups than its length holds.
  f.tables["cmap"] = cmapTable({{3, 1, format12({{0x30, 0x39, 10}}, 0x20000000)}});
  // 0x20000000 groups of 12 bytes come to 0x180000000, more than 32 bits can hold, so a wrapped
  // size must not pass for a valid one. The font loads, and the error comes from the mapping.
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  int error = 0;
  mapText(font, {0x30}, &error);
  EXPECT_EQ(error, Error_Font_FrameSkip);
  Font_Object_destroy(font);
}

TEST_F(FontReader, MappingStopsWhenNothingRemains) {
  Font_Object *font = nullptr;
  ASSERT_EQ(load(minimalFont().build(), ".ttf", &font), 0);
  std::vector<uint16_t> text = {0x41, 0x42, 0x43};
  std::vector<uint16_t> glyphs = {0, 0, 0};
  // The low three bits take the font index and the upper five are kept: 0xF8 with index 5 becomes
  // 0xFD. The third entry keeps 0xF8 because mapping stops after two characters.
  std::vector<uint8_t> index = {0xF8, 0xF8, 0xF8};
  int remaining = 2;
  ASSERT_EQ(font->mapCharsToGlyphs(font, text.data(), 3, 5, glyphs.data(), index.data(), &remaining), 0);
  EXPECT_EQ(glyphs, (std::vector<uint16_t>{1, 2, 0}));
  EXPECT_EQ(index, (std::vector<uint8_t>{0xFD, 0xFD, 0xF8}));
  EXPECT_EQ(remaining, 0);
  Font_Object_destroy(font);
}

TEST_F(FontReader, Format9999CoverageMap) {
  // Bits for U+0041 and U+0043 (page base 100) and U+30FB, U+E123 (base 7).
  Bytes body;
  be16(body, 9999);
  be16(body, 0);
  be16(body, 0);
  // The map is 512 bytes of page bases, two for each of 256 pages, followed by 32 bytes of bits
  // for each page: 512 + 256 * 32 = 8704.
  Bytes map(8704, 0);
  map[0] = 0;
  map[1] = 100;
  map[2 * 0x30 + 1] = 7;
  map[2 * 0xE1 + 1] = 7;
  // U+30FB lies in page 0x30, byte 31 of that page, bit 3, which is byte 512 + 32 * 48 + 31 = 2079
  // of the map.
  auto set = [&](uint16_t c) { map[512 + 32 * (c >> 8) + ((c >> 3) & 31)] |= (unsigned char)(1 << (c & 7)); };
  set(0x41);
  set(0x43);
  set(0x30FB);
  set(0xE123);
  body.insert(body.end(), map.begin(), map.end());
  put16at(body, 2, (uint32_t)body.size());
  Sfnt f = minimalFont();
  f.tables["cmap"] = cmapTable({{3, 1, body}});
  Font_Object *font = nullptr;
  ASSERT_EQ(load(f.build(), ".ttf", &font), 0);
  // The glyph is the page base plus the character's rank among the set bits: 100 + 1 for U+0041
  // and 100 + 2 for U+0043. U+00B7 has no bit and takes the glyph of U+30FB, 7 + 1 = 8. U+E123
  // maps to 0 even though its bit is set.
  EXPECT_EQ(mapText(font, {0x41, 0x42, 0x43, 0x00B7, 0x30FB, 0xE123, 0}),
            (std::vector<uint16_t>{101, 0, 102, 8, 8, 0, 0}));
  Font_Object_destroy(font);
}

/* ---- damaged installed fonts ---------------------------------------------------------- */

struct Workload {
  // Carries the arguments of useFont through the single pointer that loadAndUse receives.
  Kelda_Context *ctx;
  Url *url;
  int loadError;
};

// Loads a font and uses every part of it; 0 or the first error.
int useFont(Kelda_Context *ctx, Url *url, int *loadError) {
  Font_Object *faces[Font_Object_MaxFaces] = {};
  int count = 0;
  int error = Font_Object_loadFont(ctx, url, faces, &count);
  // Reported apart from the return value, so a caller can tell a refused font from one that loaded
  // and failed in use.
  if (loadError) *loadError = error;
  if (error) return error;
  Font_Object *font = faces[0];
  std::vector<uint16_t> text;
  // Every seventh code from 0x20 up to 0x3000 samples many ranges of the character map at little
  // cost.
  for (uint32_t c = 0x20; c < 0x3000; c += 7) text.push_back((uint16_t)c);
  std::vector<uint16_t> glyphs(text.size(), 0);
  std::vector<uint8_t> index(text.size(), 0);
  int remaining = (int)text.size();
  int first = font->mapCharsToGlyphs(font, text.data(), (int)text.size(), 0, glyphs.data(), index.data(), &remaining);
  std::vector<int16_t> x(text.size()), adj(text.size());
  std::vector<uint16_t> adv(text.size());
  int e = font->getWidths(font, glyphs.data(), (int)glyphs.size(), 0, index.data(), x.data(), adv.data());
  // An error does not end the run: the first is remembered and the later calls still go through
  // their own tables.
  if (!first) first = e;
  e = font->applyKerns(font, glyphs.data(), (int)glyphs.size(), 0, index.data(), adj.data());
  if (!first) first = e;
  // Runs two ids past the last glyph to cover the out-of-range paths, and stops at 4000 because a
  // damaged count can be huge.
  for (uint32_t g = 0; g < font->glyphCount + 2u && g < 4000; g++) {
    Font_Outline *o = nullptr;
    e = font->getOutline(font, (uint16_t)g, &o);
    // Damaged glyphs and ids past the end are expected to fail, so other outline errors are
    // ignored. Running out of memory is kept, since both tests that use this function depend on
    // seeing it.
    if (e == Error_OutOfMemory && !first) first = e;
    if (o) {
      Wasp_Path *path = nullptr;
      if (Font_Outline_toPath(o, &path) == Error_OutOfMemory && !first) first = Error_OutOfMemory;
      Wasp_Path_destroy(path);
    }
    Font_Outline_destroy(o);
  }
  Font_Object_destroy(font);
  return first;
}

struct TableRef {
  uint32_t offset, length;
};

// Reads the table count at byte 4, then the 16-byte records from byte 12, each with its tag first,
// the offset at 8 and the length at 12. A missing table gives length 0.
TableRef findTable(const Bytes &b, const char *tag) {
  uint32_t n = (b[4] << 8) | b[5];
  for (uint32_t i = 0; i < n; i++) {
    const unsigned char *r = b.data() + 12 + 16 * i;
    if (memcmp(r, tag, 4) == 0)
      return {(uint32_t)(r[8] << 24 | r[9] << 16 | r[10] << 8 | r[11]), (uint32_t)(r[12] << 24 | r[13] << 16 | r[14] << 8 | r[15])};
  }
  return {0, 0};
}

// Changes only the recorded length; the table's bytes and its checksum stay as they are.
void setRecordLength(Bytes &b, const char *tag, uint32_t length) {
  uint32_t n = (b[4] << 8) | b[5];
  for (uint32_t i = 0; i < n; i++) {
    unsigned char *r = b.data() + 12 + 16 * i;
    if (memcmp(r, tag, 4) == 0) {
      r[12] = (unsigned char)(length >> 24);
      r[13] = (unsigned char)(length >> 16);
      r[14] = (unsigned char)(length >> 8);
      r[15] = (unsigned char)length;
    }
  }
}

TEST_F(FontReader, DamagedCopiesOfAnInstalledFont) {
  const char *path = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  Bytes font = FontTest_readFile(path);
  if (font.empty()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  std::vector<std::pair<std::string, Bytes>> damaged;
  // A cut at 8 ends inside the 12-byte file header, and one at 30 leaves a single whole directory
  // record and 2 bytes of the next.
  for (uint32_t cut : {8u, 30u, 200u}) damaged.push_back({"file cut at " + std::to_string(cut), Bytes(font.begin(), font.begin() + cut)});
  for (const char *tag : {"head", "maxp", "hhea", "OS/2", "cmap", "hmtx", "kern", "loca", "glyf", "name"}) {
    TableRef t = findTable(font, tag);
    if (t.length == 0) continue;
    // Whatever is stored after this table in the file is lost as well.
    Bytes cut(font.begin(), font.begin() + t.offset + t.length / 2);
    damaged.push_back({std::string("cut inside ") + tag, cut});
    Bytes shortTable = font;
    setRecordLength(shortTable, tag, t.length / 3);
    damaged.push_back({std::string("short ") + tag, shortTable});
    Bytes past = font;
    // Added to the table's offset this exceeds 32 bits, so an end computed that way would wrap
    // round to a small number.
    setRecordLength(past, tag, 0xFFFFFFF0u);
    damaged.push_back({std::string("length past the end ") + tag, past});
  }
  // Works on a fresh copy, so that every case has one kind of damage.
  auto poke16 = [&](const char *what, const char *tag, uint32_t at, uint16_t v) {
    Bytes b = font;
    TableRef t = findTable(font, tag);
    put16at(b, t.offset + at, v);
    damaged.push_back({what, b});
  };
  Bytes numTables = font;
  put16at(numTables, 4, 0xFFFF);
  damaged.push_back({"numTables 0xFFFF", numTables});
  poke16("numGlyphs 0xFFFF", "maxp", 4, 0xFFFF);
  poke16("numberOfHMetrics 0xFFFF", "hhea", 34, 0xFFFF);
  poke16("cmap subtables 0xFFFF", "cmap", 2, 0xFFFF);
  // Uses the layout described at kernTable: the pair count at byte 10 and the subtable length at
  // byte 6.
  poke16("kern nPairs 0xFFFF", "kern", 10, 0xFFFF);
  poke16("kern length 0xFFFF", "kern", 6, 0xFFFF);
  poke16("name count 0xFFFF", "name", 2, 0xFFFF);
  poke16("name storage past the end", "name", 4, 0xFFFF);
  {
    Bytes b = font;
    TableRef cmap = findTable(font, "cmap");
    // Every subtable offset past the end of the file.
    uint32_t n = (b[cmap.offset + 2] << 8) | b[cmap.offset + 3];
    // The 8-byte subtable records start at byte 4 and keep their offset in the last 4 bytes; the
    // two halves make it 0x7FFFFFFF.
    for (uint32_t i = 0; i < n; i++) {
      put16at(b, cmap.offset + 4 + 8 * i + 4, 0x7FFF);
      put16at(b, cmap.offset + 4 + 8 * i + 6, 0xFFFF);
    }
    damaged.push_back({"cmap offsets past the end", b});
  }
  {
    Bytes b = font;
    TableRef loca = findTable(font, "loca");
    // Writes 1 over single words spread through the table, so locations drop far below their
    // neighbours. The bound keeps the writes inside the table.
    for (uint32_t i = 10; i + 4 <= loca.length; i += 40) put16at(b, loca.offset + i, 0x0001);
    damaged.push_back({"decreasing loca", b});
  }
  for (auto &d : damaged) {
    SCOPED_TRACE(d.first);
    int loadError = 0;
    Url *url = serve(d.second, ".ttf");
    int error = useFont(ctx, url, &loadError);
    Url_destroy(url);
    // Other errors are acceptable for a damaged font. This one would mean that a false count or
    // length had been turned into a huge request for memory.
    EXPECT_NE(error, Error_OutOfMemory);
    // Without a complete table directory nothing can load. The remaining cases may load and fail
    // later, or not at all.
    if (d.first.rfind("file cut", 0) == 0 || d.first == "numTables 0xFFFF") {
      EXPECT_NE(loadError, 0);
    }
  }
}

int loadAndUse(void *data) {
  Workload *w = (Workload *)data;
  return useFont(w->ctx, w->url, &w->loadError);
}

TEST_F(FontReader, EveryAllocationFailureEndsCleanly) {
  Bytes box = simpleGlyph({3}, {{0, 0, 1}, {100, 0, 1}, {100, 100, 0}, {0, 100, 1}});
  // The font has a simple glyph, a composite of two copies of it, kerning and names, so that
  // useFont allocates in each of these readers. The extra zero word after the last part is not a
  // scale, because flag 8 is not set.
  Sfnt f = fontWithGlyphs({Bytes(), box, compositeGlyph({{2, 1, 0, 0, {}}, {2, 1, 50, 0, {0}}})});
  f.tables["kern"] = kernTable(0, 1, {{1, 2, 5}});
  f.tables["name"] = nameTable({{1, "Face"}, {2, "Bold"}});
  Workload w = {ctx, serve(f.build(), ".ttf"), 0};
  // The workload has to succeed undisturbed first; otherwise an error in the runs below could not
  // be put down to a refused allocation.
  ASSERT_EQ(loadAndUse(&w), 0);
  Pal_Mem_Test_Report r;
  // The workload is repeated with allocations made to fail. It has to report each failure and
  // release what it had taken, which is why useFont destroys its objects on its error paths too.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(loadAndUse, &w, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  Url_destroy(w.url);
}

} // namespace
