// Drawing runs of text into a grey screen: the golden image, the glyph
// caches in use, and the run flags.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cache.h"
#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"

namespace {

const char kSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kMap[] = "[Library]\nArial:Helvetica:sans-serif,,,,,,LiberationSans-Regular.ttf\n"
                    "[Defaults]\n*:sans-serif\n";
constexpr int32_t kDpi = 96;
constexpr int W = 200, H = 24;

Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// Reads a grey or RGB PNG into grey bytes (red channel); empty on failure.
std::vector<uint8_t> readPng(const std::string &path, int *w, int *h) {
  std::vector<uint8_t> out;
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
  img.format = PNG_FORMAT_GRAY;
  out.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return {};
  *w = (int)img.width;
  *h = (int)img.height;
  return out;
}

class FontRender : public FontTest {
protected:
  std::string dir;
  Url *url = nullptr, *engineUrl = nullptr;
  bool ready = false;
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext dc = {};
  Wasp_Figure paint = {};
  Font_RenderParams params = {};
  Font_Handle *h = nullptr;
  int wasp = 0;
  Pal_Properties *savedProperties = nullptr;
  bool ownProperties = false;

  void SetUp() override {
    FontTest::SetUp();
    Fonts_slot(ctx)->fonts = savedFonts;
    if (access(kSans, R_OK) != 0) GTEST_SKIP() << kSans << " is not installed";
    char tmpl[] = "/tmp/kelda_render_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/engine").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/host").c_str(), 0700), 0);
    ASSERT_EQ(symlink(kSans, (dir + "/host/LiberationSans-Regular.ttf").c_str()), 0);
    std::ofstream(dir + "/engine/map") << kMap;
    engineUrl = privateUrl("file://root" + dir + "/engine/");
    url = privateUrl("file://root" + dir + "/host/");
    Fonts_slot(ctx)->fonts = nullptr;
    savedProperties = ctx->properties;
    if (ctx->properties == nullptr) {
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fontrendertest");
      ownProperties = true;
    }
    ASSERT_EQ(Font_initialise(ctx, engineUrl), 0);
    ASSERT_EQ(Font_installFonts(ctx, url), 0);
    ready = true;
    wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr;
    if (wasp) {
      ASSERT_EQ(Wasp_initialise(ctx), 0);
    }
    ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &screen, W, H, Pixel_Format_g8, kDpi, 0), 0);
    clear();
    dc.screen = screen;
    paint.colourKind = Wasp_FigureSource_Constant;
    paint.colour.constant.format = Pixel_Format_g8;
    paint.colour.constant.value = 0;
    paint.alphaKind = Wasp_FigureSource_Constant;
    paint.alpha.constant.format = 1;
    paint.alpha.constant.value = 255;
    params.target = &dc;
    params.paint = &paint;
    const char *name = "Arial";
    ASSERT_EQ(Font_open(ctx, &name, 1, 3, nullptr, &h), 0);
  }
  void TearDown() override {
    Font_close(h);
    Wasp_Screen_destroy(screen);
    if (wasp) Wasp_finalise(ctx);
    if (ready) Font_finalise(ctx);
    if (ownProperties) {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = savedProperties;
    }
    Url_destroy(url);
    Url_destroy(engineUrl);
    if (!dir.empty()) {
      std::string cmd = "rm -rf " + dir;
      EXPECT_EQ(system(cmd.c_str()), 0);
    }
    Fonts_slot(ctx)->fonts = savedFonts;
    FontTest::TearDown();
  }
  void clear() {
    for (int y = 0; y < H; y++) memset(Wasp_Bitmap_pixelAt(&screen->colour, 0, y), 255, W);
  }
  // Pixels darker than white.
  int ink() const {
    int n = 0;
    for (int y = 0; y < H; y++) {
      const uint8_t *p = Wasp_Bitmap_pixelAt(&screen->colour, 0, y);
      for (int x = 0; x < W; x++) n += p[x] != 255;
    }
    return n;
  }
  // The baseline at (x, y) pixels from the bottom-left corner.
  static Wasp_Transform at(int x, int y) {
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, x * 65536 / kDpi, y * 65536 / kDpi};
    return t;
  }
  int draw(const char *s, uint32_t flags, int32_t pt = 12, const BoundingBox *clip = nullptr,
           const Font_Decoration *deco = nullptr, int x = 4, int y = 7) {
    std::u16string text;
    while (*s) text.push_back((char16_t)(unsigned char)*s++);
    Wasp_Transform t = at(x, y);
    return Font_renderText(h, pt << 16, flags, deco, (const uint16_t *)text.data(),
                           (int)text.size(), 0, 0, &t, clip, &params);
  }
  Font_CacheStats maskStats() const {
    Font_CacheStats st;
    Font_ClipMaskCache_getStats(Fonts_slot(ctx)->fonts->clipMaskCache, &st);
    return st;
  }
};

} // namespace

TEST_F(FontRender, GoldenUnderlinedRun) {
  Font_Decoration deco = {1, 0, 0};
  ASSERT_EQ(draw("The quick brown fox", Font_Flag_Underline, 12, nullptr, &deco), 0);
  std::string out = ::testing::TempDir() + "font_render_quick_fox.png";
  ASSERT_EQ(rasterWritePng(&screen->colour, out), 0);
  int gw = 0, gh = 0;
  std::vector<uint8_t> golden = readPng(
      std::string(KELDA_SOURCE_DIR) + "/libraries/fonts/tests/golden/quick_fox.png", &gw, &gh);
  ASSERT_EQ(gw, W) << "golden image missing; this run's image is " << out;
  ASSERT_EQ(gh, H);
  int differ = 0;
  for (int y = 0; y < H; y++) {
    const uint8_t *p = Wasp_Bitmap_pixelAt(&screen->colour, 0, y);
    for (int x = 0; x < W; x++) differ += p[x] != golden[(size_t)y * W + x];
  }
  EXPECT_EQ(differ, 0) << "see " << out;
}

TEST_F(FontRender, SecondDrawComesFromTheMaskCacheAndAllocatesNothing) {
  Font_Decoration deco = {1, 0, 0};
  ASSERT_EQ(draw("Hello there", Font_Flag_Underline, 12, nullptr, &deco), 0);
  Font_CacheStats first = maskStats();
  EXPECT_GT(first.inserts, 8u);
  std::vector<uint8_t> before(screen->colour.pixels, screen->colour.pixels + W * H);
  clear();
  // Every allocation from here on fails: a cached run must not need one.
  Pal_Mem_Test_failAllocation(1, 0);
  int err = draw("Hello there", Font_Flag_Underline, 12, nullptr, &deco);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(err, 0);
  Font_CacheStats second = maskStats();
  EXPECT_EQ(second.inserts, first.inserts);
  EXPECT_EQ(second.misses, first.misses);
  EXPECT_EQ(second.hits - first.hits, 12u); // ten glyphs and two underline segments
  EXPECT_EQ(std::vector<uint8_t>(screen->colour.pixels, screen->colour.pixels + W * H), before);

  // The cost walk sees every drawn glyph as cached; the box agrees with
  // measuring.
  std::u16string text = u"Hello there";
  int32_t costs[2] = {1, 100}, total = 0;
  Wasp_Transform t = at(4, 7);
  ASSERT_EQ(Font_getRenderTextCost(h, 12 << 16, 0, nullptr, (const uint16_t *)text.data(),
                                   (int)text.size(), 0, 0, &t, nullptr, &params, costs, &total),
            0);
  EXPECT_EQ(total, 10); // ten glyphs, the space is not drawn
  BoundingBox box;
  int32_t measured[4];
  ASSERT_EQ(Font_getBoundingBox(h, 12 << 16, 0, nullptr, (const uint16_t *)text.data(),
                                (int)text.size(), 0, 0, nullptr, &box),
            0);
  ASSERT_EQ(Font_measureText(h, 12 << 16, 0, nullptr, Font_NoLimit, (const uint16_t *)text.data(),
                             (int)text.size(), 0, 0, nullptr, measured),
            0);
  EXPECT_EQ(box.x1, measured[2]);
  EXPECT_EQ(box.y1, measured[3]);
  ASSERT_EQ(Font_getBoundingBox(h, 12 << 16, 0, nullptr, (const uint16_t *)text.data(),
                                (int)text.size(), 0, 0, &t, &box),
            0);
  EXPECT_EQ(box.x1, measured[2] + t.tx);
}

// A run draws the same pixels whatever the cache holds from a draw at a
// larger zoom (as a page shown at 100 % before its fit is): its masks are
// made at its own size, not reduced from the larger ones.
TEST_F(FontRender, ARunDrawsAlikeAfterALargerZoomFilledTheCache) {
  std::u16string text = u"Monitoring";
  auto drawAt = [&](int32_t zoom) {
    Wasp_Transform t = at(4, 7);
    t.a = t.d = zoom;
    return Font_renderText(h, 12 << 16, 0, nullptr, (const uint16_t *)text.data(), (int)text.size(), 0, 0, &t,
                           nullptr, &params);
  };
  ASSERT_EQ(drawAt(0x10000), 0);
  std::vector<uint8_t> first(screen->colour.pixels, screen->colour.pixels + W * H);
  // A new handle of the only open font: its masks are gone.
  Font_close(h);
  h = nullptr;
  ASSERT_EQ(maskStats().entries, 0u);
  const char *name = "Arial";
  ASSERT_EQ(Font_open(ctx, &name, 1, 3, nullptr, &h), 0);
  clear();
  ASSERT_EQ(drawAt(0x18000), 0); // at 150 %
  ASSERT_GT(maskStats().entries, 0u);
  clear();
  Font_CacheStats before = maskStats();
  ASSERT_EQ(drawAt(0x10000), 0);
  EXPECT_EQ(maskStats().scaledHits, before.scaledHits);
  EXPECT_EQ(std::vector<uint8_t>(screen->colour.pixels, screen->colour.pixels + W * H), first);
}

TEST_F(FontRender, RunFlags) {
  // Reference inks.
  ASSERT_EQ(draw("ab cd", 0), 0);
  int plain = ink();
  ASSERT_GT(plain, 40);
  struct Case {
    const char *name;
    const char *text;
    uint32_t flags;
    int32_t pt;
    int clipped; // 1 clip box off the run, 2 a small tile over the first glyphs
    int expect;  // 0 no ink, 1 as plain, 2 more than plain, 3 less than plain
  } cases[] = {
      {"size 0 draws nothing", "ab cd", 0, 0, 0, 0},
      {"outside the clip, decorations included", "ab cd", Font_Flag_Underline, 12, 1, 0},
      {"a small tile draws only its glyphs", "ab cd", 0, 12, 2, 3},
      {"paths instead of masks", "ab cd", Font_Flag_NoMasks, 12, 0, 1},
      {"underline", "ab cd", Font_Flag_Underline, 12, 0, 2},
      {"strike-through", "ab cd", Font_Flag_Strike, 12, 0, 2},
      {"engraved draws a grey copy", "ab cd", Font_Flag_Engraved, 12, 0, 2},
      {"right to left", "ab cd", Font_Flag_RightToLeft, 12, 0, 1},
      {"a space alone draws nothing", " ", 0, 12, 0, 0},
  };
  for (const Case &c : cases) {
    clear();
    BoundingBox off = {-(100 << 16), -(100 << 16), -(99 << 16), -(99 << 16)};
    // 6 px wide: about the first glyph.
    BoundingBox tile = {0, 0, 10 * 65536 / kDpi, H * 65536 / kDpi};
    const BoundingBox *clip = c.clipped == 1 ? &off : c.clipped == 2 ? &tile : nullptr;
    Font_CacheStats before = maskStats();
    Font_Decoration deco = {1, 0, 0};
    EXPECT_EQ(draw(c.text, c.flags, c.pt, clip, &deco), 0) << c.name;
    int n = ink();
    switch (c.expect) {
    case 0: EXPECT_EQ(n, 0) << c.name; break;
    case 1: EXPECT_NEAR(n, plain, plain / 20) << c.name; break;
    case 2: EXPECT_GT(n, plain + 5) << c.name; break;
    case 3: EXPECT_GT(n, 0) << c.name; EXPECT_LT(n, plain / 2) << c.name; break;
    }
    if (c.flags & Font_Flag_NoMasks) {
      Font_CacheStats after = maskStats();
      EXPECT_EQ(after.hits + after.inserts, before.hits + before.inserts) << c.name;
    }
  }
}

TEST_F(FontRender, RightToLeftPlacesTheLastGlyphFirst) {
  ASSERT_EQ(draw("il", Font_Flag_RightToLeft, 12), 0);
  std::vector<uint8_t> rtl(screen->colour.pixels, screen->colour.pixels + W * H);
  clear();
  ASSERT_EQ(draw("li", 0, 12), 0);
  EXPECT_EQ(std::vector<uint8_t>(screen->colour.pixels, screen->colour.pixels + W * H), rtl);
}

TEST_F(FontRender, PathCacheSizeChangeRebuildsOnlyThatCache) {
  Font_ClipMaskCache *masks = Fonts_slot(ctx)->fonts->clipMaskCache;
  ASSERT_EQ(draw("abc", 0), 0);
  Font_CacheStats st = maskStats();
  ASSERT_GT(st.entries, 0u);
  struct {
    uint32_t value;
    size_t bytes;
  } sizes[] = {{0, 0}, {1000, 1000u << 10}, {2048, 2048}};
  for (const auto &s : sizes) {
    Pal_Properties_setInt(ctx, ctx->properties, "cache.path.size", s.value, 0);
    ASSERT_EQ(Font_cacheReInit(ctx), 0);
    EXPECT_EQ(Font_PathCache_getSize(Fonts_slot(ctx)->fonts->pathCache), s.bytes);
    EXPECT_EQ(Fonts_slot(ctx)->fonts->clipMaskCache, masks);
    EXPECT_EQ(maskStats().entries, st.entries); // untouched
    clear();
    EXPECT_EQ(draw("xyz", Font_Flag_NoMasks), 0) << s.value;
    EXPECT_GT(ink(), 20) << s.value;
  }
  // Closing the only handle of the open font purges its entries.
  Font_close(h);
  h = nullptr;
  EXPECT_EQ(maskStats().entries, 0u);
}

// A glyph whose mask or path is larger than the whole cache is still drawn,
// from the copy just made, exactly as a cached one would be: a large mask,
// and the path of a forged glyph of 400 segments.
TEST_F(FontRender, GlyphsLargerThanTheCachesAreDrawn) {
  Font_Object *forged = nullptr;
  ASSERT_EQ(Font_Forge_create(ctx, nullptr, 1000, 0, &forged), 0);
  Font_Outline *saw = nullptr;
  ASSERT_EQ(Font_Outline_create(&saw, 1), 0);
  Font_Outline_Bezier_rMoveTo(saw, 0, 0);
  for (int i = 0; i < 200; i++) {
    Font_Outline_Bezier_rLineTo(saw, 3, 600);
    Font_Outline_Bezier_rLineTo(saw, 1, -600);
  }
  Font_Outline_Bezier_close(saw);
  ASSERT_EQ(Font_Outline_createDone(saw), 0);
  ASSERT_EQ(Font_Forge_addOutline(forged, 'Z', saw, 0, 900), 0);
  ASSERT_EQ(Font_Forge_createDone(ctx, forged), 0);
  char name[64];
  Font_Forge_getName(forged, name, sizeof name);
  const char *names[] = {name};
  Font_Handle *sawFont = nullptr;
  ASSERT_EQ(Font_open(ctx, names, 1, 3, nullptr, &sawFont), 0);
  const char16_t z = u'Z', at = u'@';
  struct {
    const char *cache;
    Font_Handle *font;
    const char16_t *text;
    uint32_t flags;
    int32_t pt;
  } cases[] = {{"cache.clipmask.size", h, &at, 0, 200}, {"cache.path.size", sawFont, &z, Font_Flag_NoMasks, 14}};
  for (const auto &c : cases) {
    Wasp_Transform t = this->at(4, c.pt == 200 ? -60 : 4);
    auto drawOne = [&] {
      clear();
      return Font_renderText(c.font, c.pt << 16, c.flags, nullptr, (const uint16_t *)c.text, 1, 0, 0, &t, nullptr,
                             &params);
    };
    ASSERT_EQ(drawOne(), 0);
    const int whole = ink();
    ASSERT_GT(whole, 100) << c.cache;
    Pal_Properties_setInt(ctx, ctx->properties, c.cache, 1024, 0); // 1,024 bytes
    ASSERT_EQ(Font_cacheReInit(ctx), 0);
    for (int pass = 0; pass < 2; pass++) { // the second finds nothing cached either
      EXPECT_EQ(drawOne(), 0) << c.cache;
      EXPECT_EQ(ink(), whole) << c.cache << " pass " << pass;
    }
  }
  clear();
  EXPECT_EQ(draw("ab", Font_Flag_Underline, 200, nullptr, nullptr, 4, -60), 0); // a line mask too
  EXPECT_GT(ink(), 0);
  Font_close(sawFont);
}

// Each glyph's coverage beside FreeType's unhinted rendering of the same
// outline at the same size and origin (identity edge tuning).
TEST_F(FontRender, CoverageMatchesFreeType) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kSans, 0, &face), 0);
  ASSERT_EQ(FT_Set_Char_Size(face, 0, 12 * 64, kDpi, kDpi), 0);
  Wasp_modifyEdgeTuningLut(ctx, 1.0, 0, 0);
  const int ox = 4, oy = 7; // origin, pixels from the bottom left
  double worstMad = 0, sumMad = 0;
  int glyphs = 0;
  long allOurs = 0, allTheirs = 0;
  for (const char *p = "Thequickbrownfox"; *p; p++) {
    char s[2] = {*p, 0};
    clear();
    ASSERT_EQ(draw(s, 0, 12, nullptr, nullptr, ox, oy), 0);
    ASSERT_EQ(FT_Load_Char(face, (FT_ULong)*p, FT_LOAD_NO_HINTING), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap &b = face->glyph->bitmap;
    std::vector<int> ft((size_t)W * H, 0);
    for (unsigned r = 0; r < b.rows; r++)
      for (unsigned c = 0; c < b.width; c++) {
        int x = ox + face->glyph->bitmap_left + (int)c;
        int yUp = oy + face->glyph->bitmap_top - 1 - (int)r; // pixel row from the bottom
        if (x < 0 || x >= W || yUp < 0 || yUp >= H) continue;
        ft[(size_t)(H - 1 - yUp) * W + x] = b.buffer[r * b.pitch + c];
      }
    long ours = 0, theirs = 0, diff = 0, area = 0;
    for (int y = 0; y < H; y++) {
      const uint8_t *row = Wasp_Bitmap_pixelAt(&screen->colour, 0, y);
      for (int x = 0; x < W; x++) {
        int a = 255 - row[x], f = ft[(size_t)y * W + x];
        ours += a;
        theirs += f;
        diff += abs(a - f);
        area += (a | f) != 0;
      }
    }
    ASSERT_GT(theirs, 0) << *p;
    double mad = (double)diff / (double)area;
    // Single glyphs differ by up to 4 % (eight sub-scanlines against exact
    // areas); the run as a whole within 2 %.
    EXPECT_NEAR((double)ours, (double)theirs, theirs * 0.05) << *p;
    EXPECT_LT(mad, 16.0) << *p; // measured at most 12.0 of 255
    allOurs += ours;
    allTheirs += theirs;
    worstMad = mad > worstMad ? mad : worstMad;
    sumMad += mad;
    glyphs++;
  }
  printf("coverage against FreeType: mean absolute difference %.2f (worst glyph %.2f) of 255\n",
         sumMad / glyphs, worstMad);
  RecordProperty("meanAbsDiff", (int)(sumMad / glyphs * 100));
  EXPECT_LT(sumMad / glyphs, 10.0); // measured 7.7
  EXPECT_NEAR((double)allOurs, (double)allTheirs, allTheirs * 0.02);
  memcpy(Rasteriser_slot(ctx)->edgeTuning, Wasp_getDefaultEdgeTuningTable(), 256);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST_F(FontRender, DecorationLineCountsAndMissingGlyphs) {
  auto pixels = [&]() {
    return std::vector<uint8_t>(screen->colour.pixels, screen->colour.pixels + W * H);
  };
  struct Pair {
    const char *name;
    uint32_t flagsA;
    int countA;
    uint32_t flagsB;
    int countB;
  } pairs[] = {
      {"strike-through wins over double strike-through",
       Font_Flag_Strike | Font_Flag_OtherDecoration, 1, Font_Flag_Strike, 1},
      {"at most seven lines",
       Font_Flag_Strike | Font_Flag_Overline | Font_Flag_Underline, 9,
       Font_Flag_Strike | Font_Flag_Overline | Font_Flag_Underline, 5},
  };
  for (const Pair &p : pairs) {
    Font_Decoration a = {p.countA, 0, 0}, b = {p.countB, 0, 0};
    clear();
    ASSERT_EQ(draw("ab", p.flagsA, 12, nullptr, &a, 4, 14), 0) << p.name;
    std::vector<uint8_t> first = pixels();
    clear();
    ASSERT_EQ(draw("ab", p.flagsB, 12, nullptr, &b, 4, 14), 0) << p.name;
    EXPECT_EQ(pixels(), first) << p.name;
  }
  // Double strike-through alone draws a second line.
  clear();
  ASSERT_EQ(draw("ab", Font_Flag_Strike, 12, nullptr, nullptr, 4, 14), 0);
  int one = ink();
  clear();
  ASSERT_EQ(draw("ab", Font_Flag_OtherDecoration, 12, nullptr, nullptr, 4, 14), 0);
  EXPECT_GT(ink(), one);

  // A character the font lacks: with 0x40 its box is not drawn, the pen
  // still moves past it, and its underline segment is skipped.
  std::u16string text = u"\u4E2Db";
  Wasp_Transform t = at(4, 14);
  Font_Decoration deco = {1, 0, 0};
  clear();
  ASSERT_EQ(Font_renderText(h, 12 << 16, (uint32_t)Font_Flag_SkipMissing | Font_Flag_Underline, &deco,
                            (const uint16_t *)text.data(), 2, 0, 0, &t, nullptr, &params),
            0);
  std::vector<uint8_t> skipped = pixels();
  clear();
  std::u16string b = u"b";
  int32_t box[4];
  ASSERT_EQ(Font_measureText(h, 12 << 16, 0, nullptr, Font_NoLimit,
                             (const uint16_t *)text.data(), 1, 0, 0, nullptr, box),
            0);
  Wasp_Transform moved = t;
  moved.tx += box[2];
  ASSERT_EQ(Font_renderText(h, 12 << 16, Font_Flag_Underline, &deco, (const uint16_t *)b.data(), 1,
                            0, 0, &moved, nullptr, &params),
            0);
  int expected = ink();
  std::vector<uint8_t> alone = pixels();
  int same = 0;
  for (size_t i = 0; i < alone.size(); i++) same += alone[i] == skipped[i];
  EXPECT_GT(expected, 20);
  EXPECT_GE(same, (int)alone.size() - 8); // the same "b" at the same pen, give or take rounding
}

TEST_F(FontRender, OutlinedGlyphsAreStrokedNotFilled) {
  // A black square (from the fallback font): filled, its middle is ink;
  // outlined, the middle stays white and the ink is a thin frame.
  const uint16_t square[] = {0x25A0};
  Wasp_Transform t = at(4, 3);
  for (uint32_t extra : {0u, (uint32_t)Font_Flag_NoMasks}) {
    clear();
    ASSERT_EQ(Font_renderText(h, 16 << 16, extra, nullptr, square, 1, 0, 0, &t, nullptr, &params), 0);
    int filled = ink();
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (Wasp_Bitmap_pixelAt(&screen->colour, x, y)[0] < 128) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    ASSERT_GT(x1 - x0, 6) << extra;
    int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    EXPECT_EQ(Wasp_Bitmap_pixelAt(&screen->colour, cx, cy)[0], 0) << extra;
    clear();
    ASSERT_EQ(Font_renderText(h, 16 << 16, extra | Font_Flag_Outlined, nullptr, square, 1, 0, 0, &t, nullptr,
                              &params), 0);
    EXPECT_GT(Wasp_Bitmap_pixelAt(&screen->colour, cx, cy)[0], 200) << extra;
    EXPECT_GT(ink(), 0) << extra;
    EXPECT_LT(ink(), filled) << extra;
  }
}

// An engraved run draws a light copy, then the run; when the copy fails
// (here its first allocation) the run is not drawn at all.
TEST_F(FontRender, EngravedFirstPassFailureStopsTheSecond) {
  ASSERT_EQ(draw("Hi", Font_Flag_Engraved), 0);
  int both = ink();
  clear();
  ASSERT_EQ(draw("Hi", 0), 0);
  EXPECT_GT(both, ink()); // the offset copy adds ink
  Pal_Properties_setInt(ctx, ctx->properties, "cache.clipmask.size", 0, 0);
  Pal_Properties_setInt(ctx, ctx->properties, "cache.path.size", 0, 0);
  ASSERT_EQ(Font_cacheReInit(ctx), 0); // no caches: every glyph is read afresh
  clear();
  Pal_Mem_Test_failAllocation(1, 1);
  int err = draw("Hi", Font_Flag_Engraved | Font_Flag_NoMasks);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(err, Error_OutOfMemory);
  EXPECT_EQ(ink(), 0);
}

// A glyph with no contours (EN SPACE) draws nothing and succeeds; spaces
// are drawn only from embedded and forged fonts, whose space glyph may
// have ink.
TEST_F(FontRender, EmptyOutlinesAndSpacesOfForgedFonts) {
  Font_CacheStats before = maskStats();
  ASSERT_EQ(draw("\xE2", 0), 0); // U+00E2 has ink: the control
  EXPECT_GT(ink(), 0);
  clear();
  std::u16string en = u"\u2002\u2002";
  Wasp_Transform t = at(4, 7);
  ASSERT_EQ(Font_renderText(h, 12 << 16, 0, nullptr, (const uint16_t *)en.data(), (int)en.size(), 0, 0, &t,
                            nullptr, &params),
            0);
  EXPECT_EQ(ink(), 0);
  EXPECT_EQ(maskStats().inserts, before.inserts + 1); // only the â

  // A forged font whose space is a filled square.
  Font_Object *forged = nullptr;
  ASSERT_EQ(Font_Forge_create(ctx, nullptr, 1000, 0, &forged), 0);
  Font_Outline *square = nullptr;
  ASSERT_EQ(Font_Outline_create(&square, 1), 0);
  Font_Outline_Bezier_rMoveTo(square, 0, 0);
  Font_Outline_Bezier_rLineTo(square, 600, 0);
  Font_Outline_Bezier_rLineTo(square, 0, 600);
  Font_Outline_Bezier_rLineTo(square, -600, 0);
  Font_Outline_Bezier_close(square);
  ASSERT_EQ(Font_Outline_createDone(square), 0);
  ASSERT_EQ(Font_Forge_addOutline(forged, ' ', square, 0, 700), 0);
  ASSERT_EQ(Font_Forge_createDone(ctx, forged), 0);
  char name[64];
  Font_Forge_getName(forged, name, sizeof name);
  const char *names[] = {name};
  Font_Handle *fh = nullptr;
  ASSERT_EQ(Font_open(ctx, names, 1, 3, nullptr, &fh), 0);
  ASSERT_EQ(fh->fonts[0]->object->kind, (uint32_t)Font_Kind_Forged);
  std::u16string space = u" ";
  clear();
  ASSERT_EQ(Font_renderText(fh, 12 << 16, 0, nullptr, (const uint16_t *)space.data(), 1, 0, 0, &t, nullptr, &params),
            0);
  EXPECT_GT(ink(), 20);
  clear();
  ASSERT_EQ(Font_renderText(h, 12 << 16, 0, nullptr, (const uint16_t *)space.data(), 1, 0, 0, &t, nullptr, &params),
            0);
  EXPECT_EQ(ink(), 0);
  Font_close(fh);
}

TEST_F(FontRender, ControlCharactersDrawNoMissingGlyphBox) {
  auto drawText = [&](Font_Handle *font, const std::u16string &s) {
    clear();
    Wasp_Transform t = at(4, 7);
    EXPECT_EQ(Font_renderText(font, 12 << 16, 0, nullptr, (const uint16_t *)s.data(), (int)s.size(), 0, 0, &t,
                              nullptr, &params),
              0);
    return ink();
  };
  // A character the font lacks draws its box; a control character the font
  // lacks draws nothing, alone or between letters, and still takes room.
  EXPECT_GT(drawText(h, u"\uE000"), 20);
  for (const char16_t *c : {u"\t", u"\n", u"\r", u"\u0001", u"\t\t"}) EXPECT_EQ(drawText(h, c), 0);
  int letters = drawText(h, u"ab");
  int32_t with[4] = {}, without[4] = {};
  std::u16string tabbed = u"a\tb", plain = u"ab";
  ASSERT_EQ(Font_measureText(h, 12 << 16, 0, nullptr, Font_NoLimit, (const uint16_t *)tabbed.data(), 3, 0, 0,
                             nullptr, with),
            0);
  ASSERT_EQ(Font_measureText(h, 12 << 16, 0, nullptr, Font_NoLimit, (const uint16_t *)plain.data(), 2, 0, 0,
                             nullptr, without),
            0);
  EXPECT_GT(with[2], without[2]);
  EXPECT_NEAR(drawText(h, tabbed), letters, 4); // the two letters, apart

  // A document's own font draws what its encoding maps at a control code
  // (a filled square at 9 here), and nothing where it maps none.
  Font_Object *forged = nullptr;
  ASSERT_EQ(Font_Forge_create(ctx, nullptr, 1000, 0, &forged), 0);
  Font_Outline *square = nullptr;
  ASSERT_EQ(Font_Outline_create(&square, 1), 0);
  Font_Outline_Bezier_rMoveTo(square, 0, 0);
  Font_Outline_Bezier_rLineTo(square, 600, 0);
  Font_Outline_Bezier_rLineTo(square, 0, 600);
  Font_Outline_Bezier_rLineTo(square, -600, 0);
  Font_Outline_Bezier_close(square);
  ASSERT_EQ(Font_Outline_createDone(square), 0);
  ASSERT_EQ(Font_Forge_addOutline(forged, 9, square, 0, 700), 0);
  ASSERT_EQ(Font_Forge_createDone(ctx, forged), 0);
  char name[64];
  Font_Forge_getName(forged, name, sizeof name);
  const char *names[] = {name};
  Font_Handle *fh = nullptr;
  ASSERT_EQ(Font_open(ctx, names, 1, 3, nullptr, &fh), 0);
  EXPECT_GT(drawText(fh, u"\t"), 20);
  EXPECT_EQ(drawText(fh, u"\r"), 0);
  Font_close(fh);
}
