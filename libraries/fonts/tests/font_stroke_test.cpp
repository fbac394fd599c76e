// Stroke fonts: fixtures built here (no packaged font has stroke glyphs):
// the record coding, components, locations, widths, thickening and the
// outline, and damaged records.
#include <unistd.h>

#include <algorithm>

#include "libraries/fonts/font.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_stroke.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/fonts/tests/font_sfnt_builder.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"

namespace {

const uint32_t kSlot = 64; // bytes per glyph record in the fixture's glyf

// A point or component pair in the 6-byte form: u, v and the flag.
void pair6(Bytes &b, int u, int v, int flag) {
  be16(b, flag ? 0x0000 : 0x4000);
  be16(b, (uint16_t)u);
  be16(b, (uint16_t)v);
}
// A point of a stroke: the deltas and whether it is on the curve.
void point(Bytes &b, int dx, int dy, int on = 1) { pair6(b, dy, dx, on); }

Bytes header(int plain, int offsets, int scaled, int strokes) {
  return Bytes{(unsigned char)(((plain << 6) | (offsets << 5) | (scaled << 3) | strokes) << 1)};
}
void strokePair(Bytes &b, int first, int second) {
  b.push_back((unsigned char)((((first - 1) << 3) | (second ? second - 1 : 0)) << 1));
}

struct Fixture {
  std::vector<Bytes> glyphs; // records, glyph 0 first
  uint16_t fallback = 1000;
  std::vector<std::pair<uint16_t, uint16_t>> advances{{2, 500}};
  std::vector<std::pair<uint16_t, uint16_t>> ffst{{1, 4}, {2, 12}};
  uint32_t ffhmCount = 0xFFFFFFFF; // the stated count, when not the real one
  uint16_t slocRanges = 0;         // the stated range count, when not 3

  Bytes build() const {
    uint32_t n = (uint32_t)glyphs.size();
    Sfnt f;
    f.tables["head"] = headTable(1000);
    f.tables["maxp"] = maxpTable(n);
    f.tables["hhea"] = hheaTable(800, -200, 0, 0);
    f.tables["cmap"] = cmapTable({{3, 1, cmapFormat6('A', {1, 2, 3, 4})}});
    Bytes glyf;
    for (const Bytes &g : glyphs) {
      Bytes slot = g;
      slot.resize(kSlot, 0);
      glyf.insert(glyf.end(), slot.begin(), slot.end());
    }
    f.tables["glyf"] = glyf;
    // Ranges: glyph 0 alone (a range of one glyph), then 1..n-1, closed at n + 1.
    Bytes sloc;
    be32(sloc, 0);
    be16(sloc, slocRanges ? slocRanges : 3);
    uint32_t ranges[3][3] = {{0, 0, 0}, {1, kSlot * (n - 1), kSlot}, {n + 1, 0, 0}};
    for (auto &r : ranges) {
      be16(sloc, r[0]);
      be16(sloc, r[1]);
      be32(sloc, r[2]);
    }
    be32(sloc, 0);
    // Corrections: none but the last glyph's end, so that its length is
    // exactly its record's.
    for (uint32_t g = 0; g < n; g++) sloc.push_back(0);
    sloc.push_back((unsigned char)(kSlot - std::min<size_t>(glyphs.back().size(), kSlot)));
    f.tables["sloc"] = sloc;
    Bytes ffhm;
    be32(ffhm, 0x10000);
    be32(ffhm, ffhmCount != 0xFFFFFFFF ? ffhmCount : (uint32_t)advances.size());
    be16(ffhm, fallback);
    be16(ffhm, 0);
    for (auto &a : advances) be16(ffhm, a.first);
    for (auto &a : advances) be16(ffhm, a.second);
    f.tables["ffhm"] = ffhm;
    Bytes st;
    be16(st, 1);
    be16(st, 0);
    for (auto &r : ffst) {
      be16(st, r.first);
      be16(st, r.second);
    }
    f.tables["ffst"] = st;
    return f.build();
  }
};

// Glyph 1: an open stroke (0,0)-(100,0); glyph 2: a closed square of side
// 200 and a curved stroke; glyph 3: glyph 2, and glyph 1 offset by (50,
// 30); glyph 4: glyph 1 scaled by 2 and offset by (10, 0).
Fixture standardFixture() {
  Fixture f;
  f.glyphs.resize(5);
  f.glyphs[1] = header(0, 0, 0, 1);
  strokePair(f.glyphs[1], 2, 0);
  point(f.glyphs[1], 0, 0);
  point(f.glyphs[1], 100, 0);
  Bytes &g2 = f.glyphs[2];
  g2 = header(0, 0, 0, 2);
  strokePair(g2, 5, 3);
  point(g2, 0, 0);
  point(g2, 200, 0);
  point(g2, 0, 200);
  point(g2, -200, 0);
  point(g2, 0, -200);
  point(g2, 300, 0);
  point(g2, 50, 50, 0);
  point(g2, 50, -50);
  Bytes &g3 = f.glyphs[3];
  g3 = header(1, 1, 0, 0);
  g3.push_back(2);              // the plain component
  pair6(g3, 25, 30, 0);         // dx = 2 x 25 + 0, dy = 30
  g3.push_back(1);
  Bytes &g4 = f.glyphs[4];
  g4 = header(0, 0, 1, 0);
  pair6(g4, 5, 0, 0);           // dx 10, dy 0
  pair6(g4, 128, 256, 0);       // sx 256 (scale 2), sy 256
  g4.push_back(1);
  return f;
}

class StrokeFonts : public FontTest {
protected:
  void SetUp() override {
    FontTest::SetUp();
    ASSERT_EQ(Font_Stroke_register(&fonts.stroke), 1);
  }
  void TearDown() override {
    Pal_Mem_free(fonts.stroke);
    fonts.stroke = nullptr;
    FontTest::TearDown();
  }
};

TEST_F(StrokeFonts, WithoutTheDriverStrokeFontsAreNotLoaded) {
  Font_Stroke_Driver *driver = fonts.stroke;
  fonts.stroke = nullptr;
  Font_Object *font = nullptr;
  EXPECT_EQ(load(standardFixture().build(), ".ffs", &font), Error_Font_Unsupported);
  EXPECT_EQ(load(standardFixture().build(), ".ttf", &font), Error_Font_Unsupported);
  fonts.stroke = driver;
  EXPECT_EQ(Font_Stroke_register(&fonts.stroke), 1); // once
  EXPECT_EQ(fonts.stroke, driver);
  EXPECT_EQ(Font_Stroke_register(nullptr), 0);
}

TEST_F(StrokeFonts, CentreLinesComponentsAndWidths) {
  Font_Object *font = nullptr;
  ASSERT_EQ(load(standardFixture().build(), ".ffs", &font), 0);
  EXPECT_EQ(font->kind, (uint32_t)Font_Kind_Stroke);
  EXPECT_EQ(Font_TrueType_info(font)->strokeMin, 4);
  EXPECT_EQ(Font_TrueType_info(font)->strokeMax, 12);
  struct Case {
    uint16_t glyph;
    std::vector<std::pair<int, int>> points;
    std::vector<int> lasts;
  } cases[] = {
      {1, {{0, 0}, {100, 0}}, {1}},
      {2, {{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 0}, {300, 0}, {350, 50}, {400, 0}}, {4, 7}},
      {3, {{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 0}, {300, 0}, {350, 50}, {400, 0}, {50, 30}, {150, 30}}, {4, 7, 9}},
      {4, {{10, 0}, {210, 0}}, {1}},
  };
  for (const Case &c : cases) {
    Font_Stroke_Glyph g;
    ASSERT_EQ(Font_Stroke_decode(font, c.glyph, 0, &g), 0) << c.glyph;
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < g.count; i++) got.push_back({g.x[i], g.y[i]});
    EXPECT_EQ(got, c.points) << c.glyph;
    EXPECT_EQ(std::vector<int>(g.last, g.last + g.contours), c.lasts) << c.glyph;
    if (c.glyph == 2) {
      EXPECT_EQ(g.on[6], 0);
    }
    Font_Stroke_Glyph_finalise(&g);
  }
  // Locations: every record where the fixture put it; glyph 0 is a range of one.
  uint32_t offset = 1, length = 0;
  ASSERT_EQ(Font_Stroke_getGlyphOffset(font, 0, &offset, &length), 0);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(length, kSlot);
  ASSERT_EQ(Font_Stroke_getGlyphOffset(font, 3, &offset, &length), 0);
  EXPECT_EQ(offset, 3 * kSlot);
  EXPECT_EQ(length, kSlot);
  // Widths: listed glyphs, else the default advance; 1/16384 em.
  uint16_t glyphs[3] = {1, 2, 0xFFFF}, adv[3];
  uint8_t index[3] = {0, 0, 0};
  int16_t x[3];
  ASSERT_EQ(font->getWidths(font, glyphs, 3, 0, index, x, adv), 0);
  EXPECT_EQ(adv[0], 16384);
  EXPECT_EQ(adv[1], 8192);
  EXPECT_EQ(adv[2], 0);
  Font_Object_destroy(font);
}

TEST(StrokeCoding, CompactCoordinatePairs) {
  // The forms of a point's pair, each decoded into (x delta, y delta, on).
  struct Case {
    Bytes bytes;
    int dx, dy, on;
  } cases[] = {
      {{0x00, 20}, 0, 10, 1},                  // 2 bytes, A = 20
      {{0x00, 21}, 0, 10, 0},                  // odd: off the curve
      {{0x80, 20}, 0, -10, 1},                 // quadrant 2
      {{(3122 >> 8), (3122 & 0xFF)}, 5, 5, 1}, // A 10, B 5
      {{(12612 >> 8), (12612 & 0xFF), 130}, 7, 2, 1},
      {{(14652 >> 8), (14652 & 0xFF), (63909 >> 8), (63909 & 0xFF)}, 9, 3, 1},
      {{0x40, 0x00, 0x00, 0x07, 0xFF, 0xFE}, -2, 7, 0}, // escape, quadrant 1
  };
  for (const Case &c : cases) {
    // A one-stroke glyph of two points: the first at the origin, the second by the case.
    Fixture f;
    f.glyphs.resize(2);
    f.glyphs[1] = header(0, 0, 0, 1);
    strokePair(f.glyphs[1], 2, 0);
    point(f.glyphs[1], 0, 0);
    f.glyphs[1].insert(f.glyphs[1].end(), c.bytes.begin(), c.bytes.end());
    // Fresh fixture context per case: the test has no engine of its own.
    Kelda_Context *ctx = KeldaTest_context();
    Font_Context fonts = {};
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    ASSERT_EQ(Font_Cmap_register(&fonts.cmap), 1);
    Font_Cmap_Format6_register(fonts.cmap);
    ASSERT_EQ(Font_Stroke_register(&fonts.stroke), 1);
    Font_Context *saved = Fonts_slot(ctx)->fonts;
    Fonts_slot(ctx)->fonts = &fonts;
    Bytes file = f.build();
    uint32_t id = 0;
    ASSERT_EQ(FileVeneer_registerBlock(ctx, file.data(), (uint32_t)file.size(), (uint32_t)file.size(), nullptr, &id), 0);
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.ffs", (unsigned)id);
    uint16_t *wide = ustrdupchar(text);
    Url *url = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    Font_Object *faces[Font_Object_MaxFaces] = {};
    int count = 0;
    ASSERT_EQ(Font_Object_loadFont(ctx, url, faces, &count), 0);
    Font_Stroke_Glyph g;
    ASSERT_EQ(Font_Stroke_decode(faces[0], 1, 0, &g), 0);
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(g.x[1], c.dx);
    EXPECT_EQ(g.y[1], c.dy);
    EXPECT_EQ(g.on[1], c.on);
    Font_Stroke_Glyph_finalise(&g);
    Font_Object_destroy(faces[0]);
    Url_destroy(url);
    FileVeneer_withdrawBlock(ctx, id);
    Pal_Mem_free(fonts.stroke);
    Font_Cmap_deregister(&fonts.cmap);
    Fonts_slot(ctx)->fonts = saved;
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  }
}

// The box of a range of points.
void boxOf(const Font_Stroke_Glyph &g, int first, int last, int box[4]) {
  box[0] = box[1] = INT32_MAX;
  box[2] = box[3] = INT32_MIN;
  for (int i = first; i <= last; i++) {
    box[0] = std::min(box[0], (int)g.x[i]);
    box[1] = std::min(box[1], (int)g.y[i]);
    box[2] = std::max(box[2], (int)g.x[i]);
    box[3] = std::max(box[3], (int)g.y[i]);
  }
}

TEST_F(StrokeFonts, ThickeningFollowsTheWeight) {
  Font_Object *font = nullptr;
  ASSERT_EQ(load(standardFixture().build(), ".ffs", &font), 0);
  // Weight 3: w = 4 + 0.75 x (12 - 4) = 10 design units.
  font->characteristics = 3;
  Font_Stroke_Glyph g;
  ASSERT_EQ(Font_Stroke_decode(font, 1, 1, &g), 0);
  // An open stroke: one contour around it, a cap of w at each end; the
  // centre line was raised by w.
  ASSERT_EQ(g.contours, 1);
  int box[4];
  boxOf(g, 0, g.last[0], box);
  EXPECT_NEAR(box[0], -10, 1);
  EXPECT_NEAR(box[2], 110, 1);
  EXPECT_NEAR(box[1], 0, 1);
  EXPECT_NEAR(box[3], 20, 1);
  Font_Stroke_Glyph_finalise(&g);
  // A closed square: an outer and an inner ring with mitred corners; then
  // the open curved stroke.
  ASSERT_EQ(Font_Stroke_decode(font, 2, 1, &g), 0);
  ASSERT_EQ(g.contours, 3);
  int a[4], b[4];
  boxOf(g, g.first[0], g.last[0], a);
  boxOf(g, g.first[1], g.last[1], b);
  const int *outer = a[0] < b[0] ? a : b, *inner = a[0] < b[0] ? b : a;
  EXPECT_NEAR(outer[0], -10, 1);
  EXPECT_NEAR(outer[2], 210, 1);
  EXPECT_NEAR(outer[1], 0, 1);
  EXPECT_NEAR(outer[3], 220, 1);
  EXPECT_NEAR(inner[0], 10, 1);
  EXPECT_NEAR(inner[2], 190, 1);
  EXPECT_NEAR(inner[1], 20, 1);
  EXPECT_NEAR(inner[3], 200, 1);
  Font_Stroke_Glyph_finalise(&g);
  // Bold strokes are wider.
  font->characteristics = 6;
  ASSERT_EQ(Font_Stroke_decode(font, 1, 1, &g), 0);
  boxOf(g, 0, g.last[0], box);
  EXPECT_NEAR(box[3] - box[1], 2 * (4 + 7 * 8 * 3 / 16), 2);
  Font_Stroke_Glyph_finalise(&g);
  // The outline is a path of those contours; glyph 0 and glyphs past the
  // count are the glyph-zero box.
  for (uint16_t glyph : {1, 2, 3, 4, 0, 9}) {
    Font_Outline *o = nullptr;
    ASSERT_EQ(font->getOutline(font, glyph, &o), 0) << glyph;
    ASSERT_NE(o, nullptr);
    Wasp_Path *path = nullptr;
    ASSERT_EQ(Font_Outline_toPath(o, &path), 0);
    EXPECT_NE(path, nullptr);
    Wasp_Path_destroy(path);
    Font_Outline_destroy(o);
  }
  Font_Object_destroy(font);
}

TEST_F(StrokeFonts, OtherWeightsAreClonesKeptInTheLibrary) {
  Font_Object *font = nullptr;
  ASSERT_EQ(load(standardFixture().build(), ".ffs", &font), 0);
  Pal_Mem_free(font->names);
  font->names = (char *)Pal_Mem_malloc(16);
  memcpy(font->names, "Stroke Song:x", 14);
  font->characteristics = 3;
  ASSERT_EQ(Font_Local_create(&fonts.library), 0);
  Url *url = serveForTest({0});
  ASSERT_EQ(Font_Local_addLibraryFont(fonts.library, url, font), 0);
  const char *names[] = {"Stroke Song"};
  Font_Object *list[Font_MaxHandleFonts];
  int n = 0, primary = 0;
  ASSERT_EQ(Font_Match_create(ctx, &fonts, names, 1, 6, list, &n, &primary, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  Font_Object *clone = list[0];
  EXPECT_NE(clone, font);
  EXPECT_EQ(clone->kind, (uint32_t)Font_Kind_Stroke);
  EXPECT_EQ(clone->characteristics & 0xF, 6u);
  EXPECT_EQ(fonts.library->count, 2);
  // The same request finds the clone; the original weight the original.
  ASSERT_EQ(Font_Match_create(ctx, &fonts, names, 1, 6, list, &n, &primary, nullptr, nullptr), 0);
  EXPECT_EQ(list[0], clone);
  ASSERT_EQ(Font_Match_create(ctx, &fonts, names, 1, 3, list, &n, &primary, nullptr, nullptr), 0);
  EXPECT_EQ(list[0], font);
  EXPECT_EQ(fonts.library->count, 2);
  // The clone measures like the original and strokes wider.
  uint16_t glyph = 2, a = 0, b = 0;
  uint8_t index = 0;
  ASSERT_EQ(clone->getWidths(clone, &glyph, 1, 0, &index, nullptr, &a), 0);
  ASSERT_EQ(font->getWidths(font, &glyph, 1, 0, &index, nullptr, &b), 0);
  EXPECT_EQ(a, b);
  Font_Stroke_Glyph thin, bold;
  ASSERT_EQ(Font_Stroke_decode(font, 1, 1, &thin), 0);
  ASSERT_EQ(Font_Stroke_decode(clone, 1, 1, &bold), 0);
  int tb[4], bb[4];
  boxOf(thin, 0, thin.count - 1, tb);
  boxOf(bold, 0, bold.count - 1, bb);
  EXPECT_GT(bb[3] - bb[1], tb[3] - tb[1]);
  Font_Stroke_Glyph_finalise(&thin);
  Font_Stroke_Glyph_finalise(&bold);
  Font_Local_destroy(fonts.library);
  fonts.library = nullptr;
  Url_destroy(url);
}

TEST_F(StrokeFonts, DamagedRecordsGiveErrors) {
  struct Case {
    const char *what;
    Bytes record;
    int error;
  } cases[] = {
      {"points cut short", [] {
         Bytes b = header(0, 0, 0, 1);
         strokePair(b, 3, 0);
         point(b, 0, 0);
         b.push_back(0);
         return b;
       }(), Error_Font_FrameSkip},
      {"a header that never ends", Bytes(8, 0xFF), Error_Font_FrameSkip},
      {"too many points", [] {
         Bytes b = header(0, 0, 0, 1);
         for (int i = 0; i < 8; i++) b.push_back(0xFF); // point counts past 65535
         return b;
       }(), Error_Font_BadPoint},
      {"a component number past 65535", [] {
         Bytes b = header(1, 0, 0, 0);
         for (int i = 0; i < 5; i++) b.push_back(0xFF);
         return b;
       }(), Error_Font_BadGlyph},
  };
  for (const Case &c : cases) {
    Fixture f = standardFixture();
    f.glyphs.push_back(c.record); // glyph 5, read to its exact end
    Font_Object *font = nullptr;
    ASSERT_EQ(load(f.build(), ".ffs", &font), 0) << c.what;
    Font_Outline *o = nullptr;
    EXPECT_EQ(font->getOutline(font, 5, &o), c.error) << c.what;
    EXPECT_EQ(o, nullptr);
    Font_Object_destroy(font);
  }
  // Tables that promise more than they hold: an ffhm count past its end,
  // an sloc range count past its end.
  Fixture f = standardFixture();
  f.ffhmCount = 40;
  Font_Object *font = nullptr;
  ASSERT_EQ(load(f.build(), ".ffs", &font), 0);
  uint16_t glyph = 1, advance = 0;
  uint8_t index = 0;
  EXPECT_EQ(font->getWidths(font, &glyph, 1, 0, &index, nullptr, &advance), Error_Font_Unsupported);
  Font_Object_destroy(font);
  f = standardFixture();
  f.slocRanges = 5000;
  ASSERT_EQ(load(f.build(), ".ffs", &font), 0);
  uint32_t offset = 0, length = 0;
  EXPECT_EQ(Font_Stroke_getGlyphOffset(font, 1, &offset, &length), Error_Font_FrameSize);
  Font_Object_destroy(font);
}

TEST_F(StrokeFonts, EveryAllocationFailureUnwinds) {
  Bytes file = standardFixture().build();
  Url *url = serveForTest(file);
  struct Work {
    Kelda_Context *ctx;
    Url *url;
  } work = {ctx, url};
  auto run = [](void *data) {
    Work *w = (Work *)data;
    Font_Object *faces[Font_Object_MaxFaces] = {};
    int count = 0;
    int error = Font_Object_loadFont(w->ctx, w->url, faces, &count);
    for (uint16_t g = 1; error == 0 && g < 5; g++) {
      Font_Outline *o = nullptr;
      error = faces[0]->getOutline(faces[0], g, &o);
      Font_Outline_destroy(o);
    }
    if (count) Font_Object_destroy(faces[0]);
    return error;
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(run, &work, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  Url_destroy(url);
}

} // namespace

namespace {

class OverrideFonts : public FontTest {};

TEST_F(OverrideFonts, AnOverrideFaceDrawsFirstWithTheDisplacedMetrics) {
  const char *sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  const char *dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (access(sans, R_OK) != 0 || access(dejavu, R_OK) != 0) GTEST_SKIP() << "fonts not installed";
  Font_Object *a = nullptr, *b = nullptr;
  ASSERT_EQ(load(FontTest_readFile(sans), ".ttf", &a), 0);
  ASSERT_EQ(load(FontTest_readFile(dejavu), ".ttf", &b), 0);
  ASSERT_EQ(Font_Object_setCharacteristics(a, "Body", 3), 0); // first name stays "Liberation Sans"
  ASSERT_EQ(Font_Object_setCharacteristics(b, "Liberation Sans:override", 3), 0);
  ASSERT_EQ(Font_Local_create(&fonts.library), 0);
  ASSERT_EQ(Font_Local_addLibraryFont(fonts.library, nullptr, a), 0);
  ASSERT_EQ(Font_Local_addLibraryFont(fonts.library, nullptr, b), 0);
  int32_t ascent = b->ascent;
  const char *names[] = {"Liberation Sans"};
  Font_Object *list[Font_MaxHandleFonts];
  int n = 0, primary = 0;
  ASSERT_EQ(Font_Match_create(ctx, &fonts, names, 1, 3, list, &n, &primary, nullptr, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0], b);
  EXPECT_EQ(list[1], a);
  EXPECT_EQ(a->ascent, ascent);
  // A request for the override face itself moves nothing.
  names[0] = "DejaVu Sans";
  ASSERT_EQ(Font_Match_create(ctx, &fonts, names, 1, 3, list, &n, &primary, nullptr, nullptr), 0);
  EXPECT_EQ(list[0], b);
  EXPECT_EQ(n, 1);
  Font_Local_destroy(fonts.library);
  fonts.library = nullptr;
}

} // namespace

namespace {

TEST_F(StrokeFonts, FullWidthLettersUnderADocumentsWidthsDrawAsAscii) {
  Font_Object *font = nullptr;
  ASSERT_EQ(load(standardFixture().build(), ".ffs", &font), 0);
  Pal_Mem_free(font->names);
  font->names = (char *)Pal_Mem_malloc(12);
  memcpy(font->names, "Stroke Song", 12);
  ASSERT_EQ(Font_Local_create(&fonts.library), 0);
  ASSERT_EQ(Font_Local_addLibraryFont(fonts.library, nullptr, font), 0);
  const char *names[] = {"Stroke Song"};
  Font_Object *alter = nullptr;
  ASSERT_EQ(Font_Alter_create(ctx, names, 1, 3, &alter), 0);
  Font_AlterMetric wide = {0xFF21, 1000, 0}, fallback = {0, 500, 0};
  ASSERT_EQ(Font_Alter_setMetrics(alter, &wide, 1), 0);
  ASSERT_EQ(Font_Alter_setDefaultMetrics(alter, &fallback), 0);
  ASSERT_EQ(Font_Alter_createDone(ctx, alter), 0);
  Font_Handle *h = nullptr;
  const char *altered[] = {alter->names};
  ASSERT_EQ(Font_open(ctx, altered, 1, 3, nullptr, &h), 0);
  const uint16_t text[] = {0xFF21, 'B'};
  Font_lock(h);
  uint16_t *glyphs = nullptr, *advances = nullptr, *chars = nullptr;
  int n = 0;
  ASSERT_EQ(Font_calculateWidths(h, 0, text, 2, nullptr, &glyphs, nullptr, &advances, &chars, nullptr, &n), 0);
  EXPECT_EQ(chars[0], 'A');
  EXPECT_EQ(glyphs[0], 1);      // the stroke font's "A"
  EXPECT_EQ(advances[0], 16384); // the document's width of U+FF21
  EXPECT_EQ(glyphs[1], 2);
  EXPECT_EQ(advances[1], 8192);  // the document's default
  Font_unlock(h);
  Font_close(h);
  Font_Embedded_Fonts_destroy(fonts.embedded);
  fonts.embedded = nullptr;
  Font_Local_destroy(fonts.library);
  fonts.library = nullptr;
  Pal_Mem_free(fonts.widthBuffer);
  fonts.widthBuffer = nullptr;
  fonts.widthBufferSize = 0;
  Pal_Mem_free(fonts.openFonts);
  fonts.openFonts = nullptr;
  fonts.openCount = fonts.openCapacity = 0;
}

} // namespace
