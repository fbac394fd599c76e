// The font readers beside FreeType, both unscaled and unhinted: every outline
// of Liberation Sans and Droid Sans Fallback turned into paths, a 10,000
// character mixed text mapped to glyphs, and measuring a 2,000-character
// Latin paragraph with kerning and a CJK line through fallback; glyphs
// rasterised into coverage (the 95 ASCII glyphs of Liberation Sans at 12, 24
// and 48 px, 1,000 CJK glyphs of Droid Sans Fallback at 24 px) cold with
// the glyph caches off beside FreeType's unhinted rendering, and warm from
// the cache. The fonts are the installed Debian ones; a benchmark whose font
// is missing skips.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cache.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/text/ustring.h"

namespace {

const char *kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char *kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The widened copy of the text is needed just for the call and is freed here; the Url belongs to
// the caller, who must destroy it.
Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// The static is filled by the lambda on the first call, so the benchmarks share one context and
// the directories are installed once. The file system is registered before the fonts are
// installed, because they are found through file URLs.
Kelda_Context *engine() {
  static Kelda_Context *ctx = [] {
    Kelda_Context *c = KeldaTest_context();
    Fs_initialise(c, Fs_Systems_registerFileFss);
    if (Fonts_slot(c)->fonts == nullptr) Font_initialise_pre(c);
    for (const char *dir : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/droid"}) {
      Url *url = privateUrl(std::string("file://root") + dir + "/");
      Font_installFonts(c, url);
      Url_destroy(url);
    }
    return c;
  }();
  return ctx;
}

// Loads the file into an array with room for Font_Object_MaxFaces faces and hands back the first.
// Null means that loading failed, and callers then skip; otherwise the caller destroys the font.
Font_Object *ourFont(const char *path) {
  Url *url = privateUrl(std::string("file://root") + path);
  Font_Object *faces[Font_Object_MaxFaces] = {};
  int count = 0;
  int error = Font_Object_loadFont(engine(), url, faces, &count);
  Url_destroy(url);
  return error ? nullptr : faces[0];
}

// Owns one FreeType library and one face for the length of a benchmark. If either the library or
// the face cannot be opened, face is null, which is what users test.
struct FreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit FreeType(const char *path) {
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, path, 0, &face) != 0) face = nullptr;
  }
  ~FreeType() {
    // The face has to go first: closing the library also frees its faces, so the other order would
    // release the face twice.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// Repeats the four parts, 75 UTF-16 units together, and cuts the last one short to reach exactly
// 10,000 units. That is 133 full rounds (9,975 units) and 25 more, ending after "The quick brown
// fox jumps". No character needs a surrogate pair, so units and characters are the same number.
std::vector<uint16_t> mixedText() {
  std::vector<uint16_t> text;
  const char16_t *parts[] = {u"The quick brown fox jumps over the lazy dog. ", u"\u4E2D\u6587\u6587\u672C\u3002",
                             u"\u00C9t\u00E9 \u00E0 la plage, ", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 "};
  while (text.size() < 10000)
    for (const char16_t *p : parts)
      for (; *p && text.size() < 10000; p++) text.push_back((uint16_t)*p);
  return text;
}

// Loading happens before the loop; what is timed is fetching an outline, turning it into a path
// and freeing both. A glyph whose outline cannot be had makes no path but still counts as an item.
void ourOutlines(benchmark::State &state, const char *path) {
  Font_Object *font = ourFont(path);
  if (font == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  uint32_t n = font->glyphCount;
  for (auto _ : state) {
    for (uint32_t g = 0; g < n; g++) {
      Font_Outline *o = nullptr;
      if (font->getOutline(font, (uint16_t)g, &o) == 0) {
        Wasp_Path *p = nullptr;
        Font_Outline_toPath(o, &p);
        benchmark::DoNotOptimize(p);
        Wasp_Path_destroy(p);
      }
      Font_Outline_destroy(o);
    }
  }
  // Items are glyphs, so the reported rate is glyphs per second and can be set beside
  // freeTypeOutlines.
  state.SetItemsProcessed(state.iterations() * n);
  Font_Object_destroy(font);
}

// Segment counters for FT_Outline_Decompose; they return 0 because another value would end the
// walk early.
int ftMove(const FT_Vector *, void *u) { return ++*(int *)u, 0; }
int ftLine(const FT_Vector *, void *u) { return ++*(int *)u, 0; }
int ftConic(const FT_Vector *, const FT_Vector *, void *u) { return ++*(int *)u, 0; }
int ftCubic(const FT_Vector *, const FT_Vector *, const FT_Vector *, void *u) { return ++*(int *)u, 0; }

void freeTypeOutlines(benchmark::State &state, const char *path) {
  FreeType ft(path);
  if (ft.face == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  // The two trailing zeros are the shift and delta, which leave the coordinates as they are
  // stored.
  FT_Outline_Funcs funcs = {ftMove, ftLine, ftConic, ftCubic, 0, 0};
  long n = ft.face->num_glyphs;
  for (auto _ : state) {
    int segments = 0;
    // FreeType loads each glyph into the same slot, so the outline must be decomposed before the
    // next load replaces it. FT_LOAD_NO_SCALE keeps font units and spares setting a pixel size.
    for (long g = 0; g < n; g++)
      if (FT_Load_Glyph(ft.face, (FT_UInt)g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
        FT_Outline_Decompose(&ft.face->glyph->outline, &funcs, &segments);
    benchmark::DoNotOptimize(segments);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Outlines_LiberationSans(benchmark::State &s) { ourOutlines(s, kSans); }
void BM_Outlines_LiberationSans_FreeType(benchmark::State &s) { freeTypeOutlines(s, kSans); }
void BM_Outlines_DroidSansFallback(benchmark::State &s) { ourOutlines(s, kDroid); }
void BM_Outlines_DroidSansFallback_FreeType(benchmark::State &s) { freeTypeOutlines(s, kDroid); }

void BM_MapText(benchmark::State &state) {
  Font_Object *font = ourFont(kDroid);
  if (font == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  std::vector<uint16_t> text = mixedText(), glyphs(text.size());
  std::vector<uint8_t> index(text.size());
  for (auto _ : state) {
    // The glyph array is cleared and remaining set back on each pass, so that no pass starts from
    // the results of the one before. The clearing is part of the measured time.
    std::fill(glyphs.begin(), glyphs.end(), 0);
    int remaining = (int)text.size();
    font->mapCharsToGlyphs(font, text.data(), (int)text.size(), 0, glyphs.data(), index.data(), &remaining);
    benchmark::DoNotOptimize(glyphs.data());
  }
  state.SetItemsProcessed(state.iterations() * text.size());
  Font_Object_destroy(font);
}

void BM_MapText_FreeType(benchmark::State &state) {
  FreeType ft(kDroid);
  if (ft.face == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  std::vector<uint16_t> text = mixedText(), glyphs(text.size());
  for (auto _ : state) {
    // One lookup per UTF-16 unit is enough because mixedText holds no surrogate pairs. A character
    // the face lacks gives glyph 0.
    for (size_t i = 0; i < text.size(); i++) glyphs[i] = (uint16_t)FT_Get_Char_Index(ft.face, text[i]);
    benchmark::DoNotOptimize(glyphs.data());
  }
  state.SetItemsProcessed(state.iterations() * text.size());
}

// The sentence is 149 characters long, so the 2,000 units are 13 full copies and the first 63
// characters of another. Its end has letter pairs such as AV, Wo and To, which fonts commonly
// kern.
std::vector<uint16_t> paragraph() {
  const char *words = "Measuring text is the heart of layout: every line break, every table cell and every "
                      "caret asks how wide a run of characters is at a size. AVA Wo To. ";
  std::vector<uint16_t> text;
  while (text.size() < 2000)
    for (const char *p = words; *p && text.size() < 2000; p++) text.push_back((uint16_t)(unsigned char)*p);
  return text;
}

// Opens the font by name once, then times the measuring alone. The name is passed by address as a
// list of one, and the handle is closed here after the loop.
void measure(benchmark::State &state, const char *name, const std::vector<uint16_t> &text, uint32_t flags) {
  Font_Handle *h = nullptr;
  if (Font_open(engine(), &name, 1, 3, nullptr, &h) != 0) {
    state.SkipWithError("no fonts installed");
    return;
  }
  for (auto _ : state) {
    int32_t box[4];
    // The size is 12 with 16 fraction bits, 786432.
    Font_measureText(h, 12 << 16, flags, nullptr, Font_NoLimit, text.data(), (int)text.size(), 0, 0, nullptr, box);
    benchmark::DoNotOptimize(box[2]);
  }
  state.SetItemsProcessed(state.iterations() * text.size());
  Font_close(h);
}

void BM_MeasureParagraph(benchmark::State &s) { measure(s, "Liberation Sans", paragraph(), Font_Flag_Kern); }

void BM_MeasureParagraph_FreeType(benchmark::State &state) {
  FreeType ft(kSans);
  if (ft.face == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  std::vector<uint16_t> text = paragraph();
  for (auto _ : state) {
    // The sum stays in font units: with FT_LOAD_NO_SCALE the advance comes unscaled, so it can be
    // added directly to the unscaled kerning.
    long sum = 0;
    FT_UInt previous = 0;
    for (uint16_t c : text) {
      FT_UInt g = FT_Get_Char_Index(ft.face, c);
      FT_Fixed advance = 0;
      FT_Get_Advance(ft.face, g, FT_LOAD_NO_SCALE, &advance);
      sum += advance;
      // Glyph 0 doubles as the mark for "no previous glyph", so the first character and one that
      // follows a missing glyph get no kerning lookup.
      if (previous) {
        FT_Vector k;
        FT_Get_Kerning(ft.face, previous, g, FT_KERNING_UNSCALED, &k);
        sum += k.x;
      }
      previous = g;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * text.size());
}

void BM_MeasureCjkLineThroughFallback(benchmark::State &s) {
  std::vector<uint16_t> text;
  // The step of 37 scatters the characters over a block of 2,000: i = 54 gives offset 1998, and i
  // = 55 wraps from 2035 to 35, which is U+4E23. As 37 and 2000 share no factor, the 80 characters
  // are all different.
  for (int i = 0; i < 80; i++) text.push_back((uint16_t)(0x4E00 + (i * 37) % 2000));
  measure(s, "Liberation Sans", text, 0);
}

/* ---- rasterising glyphs --------------------------------------------------------------------- */

// A grey screen wide enough for the run at px pixels, and the drawing
// parameters over it.
struct Target {
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext dc = {};
  Wasp_Figure paint = {};
  Font_RenderParams params = {};
  Target(int width, int height) {
    Kelda_Context *ctx = engine();
    // The rasteriser is brought up on first need, with a null edgeTuning taken as the sign that
    // this has not happened yet. It must come before the screen is made.
    if (Rasteriser_slot(ctx)->edgeTuning == nullptr) Wasp_initialise(ctx);
    // A failure leaves screen null, which render tests before drawing.
    if (Wasp_Screen_createAlphaAllocate(ctx, &screen, width, height, Pixel_Format_g8, 96, 0) != 0) screen = nullptr;
    dc.screen = screen;
    // Colour and alpha are both constants, grey 0 at alpha 255, so the paint is the same at every
    // pixel.
    paint.colourKind = Wasp_FigureSource_Constant;
    paint.colour.constant.format = Pixel_Format_g8;
    paint.colour.constant.value = 0;
    paint.alphaKind = Wasp_FigureSource_Constant;
    paint.alpha.constant.format = 1;
    paint.alpha.constant.value = 255;
    // params points at members of this same object. A copied or moved Target would still point
    // into the old one, so it has to stay where it was built.
    params.target = &dc;
    params.paint = &paint;
  }
  ~Target() { Wasp_Screen_destroy(screen); }
};

// Despite the name these are character codes, 0x20 to 0x7E; mapping them to glyphs is left to the
// code that draws them.
std::vector<uint16_t> asciiGlyphs() {
  std::vector<uint16_t> text;
  for (uint16_t c = 0x20; c < 0x7F; c++) text.push_back(c);
  return text;
}

// Also character codes: a step of 7 runs from U+4E00 to U+6951 with no repeats, so a pass cannot
// gain from drawing the same character twice.
std::vector<uint16_t> cjkGlyphs() {
  std::vector<uint16_t> text;
  for (int i = 0; i < 1000; i++) text.push_back((uint16_t)(0x4E00 + i * 7));
  return text;
}

// Draws text at px pixels (96 dpi) with the glyph caches off (cold) or warm
// (caches large enough for every glyph, filled by a first draw, made at
// warmZoom times the size: a page drawn again after zooming out).
void render(benchmark::State &state, const char *name, const std::vector<uint16_t> &text, int px, bool warm,
            int warmZoom = 1) {
  Kelda_Context *ctx = engine();
  Font_Context *fc = Fonts_slot(ctx)->fonts;
  Font_Handle *h = nullptr;
  if (fc == nullptr || Font_open(ctx, &name, 1, 3, nullptr, &h) != 0) {
    state.SkipWithError("no fonts installed");
    return;
  }
  // One px-wide cell per character and two spare, two cells high: 95 characters at 12 pixels need
  // 1,164 by 24.
  Target target((int)text.size() * px + 2 * px, 2 * px);
  if (target.screen == nullptr) {
    Font_close(h);
    state.SkipWithError("no screen");
    return;
  }
  // The font context is shared by the benchmarks, so its own caches are set aside here and put
  // back at the end. The early returns all stand above this point; a return added below it must
  // restore them too.
  Font_PathCache *pathCache = fc->pathCache;
  Font_ClipMaskCache *maskCache = fc->clipMaskCache;
  fc->pathCache = nullptr;
  fc->clipMaskCache = nullptr;
  if (warm) {
    // The limits are 8 MiB for paths and 16 MiB for clip masks.
    Font_PathCache_create((size_t)8 << 20, &fc->pathCache);
    Font_ClipMaskCache_create((size_t)16 << 20, &fc->clipMaskCache);
  }
  int32_t size = Font_getSizeFromPixels(px, 96);
  // The matrix is the identity in 16.16. The offsets turn pixels into 1/65536 inch at 96 dpi: for
  // px = 12, x is 8192, an eighth of an inch or 12 pixels, and y is half that, 4096 or 6 pixels.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, px * 65536 / 96, px * 65536 / 96 / 2};
  if (warm) {
    // The zoom goes into a copy, so the timed draws still use t. Just the scale changes, not the
    // offset: with warmZoom 2 and px 12 the caches are filled by glyphs drawn at 24 pixels, and
    // with warmZoom 1 by the very draw that is timed.
    Wasp_Transform w = t;
    w.a *= warmZoom;
    w.d *= warmZoom;
    Font_renderText(h, size, 0, nullptr, text.data(), (int)text.size(), 0, 0, &w, nullptr, &target.params);
  }
  for (auto _ : state) {
    // The screen is not cleared between passes; each one draws the same run over the last.
    int error = Font_renderText(h, size, 0, nullptr, text.data(), (int)text.size(), 0, 0, &t, nullptr, &target.params);
    benchmark::DoNotOptimize(error);
  }
  state.SetItemsProcessed(state.iterations() * text.size());
  // The caches made for this run are destroyed before the saved pointers go back, since fc holds
  // the sole reference to them.
  Font_PathCache_destroy(fc->pathCache);
  Font_ClipMaskCache_destroy(fc->clipMaskCache);
  fc->pathCache = pathCache;
  fc->clipMaskCache = maskCache;
  Font_close(h);
}

void renderFreeType(benchmark::State &state, const char *path, const std::vector<uint16_t> &text, int px) {
  FreeType ft(path);
  if (ft.face == nullptr) {
    state.SkipWithError("font not installed");
    return;
  }
  // A width of 0 tells FreeType to use the height for both.
  FT_Set_Pixel_Sizes(ft.face, 0, (FT_UInt)px);
  std::vector<FT_UInt> glyphs;
  // Characters are mapped once, outside the loop, so the timing covers loading and rendering.
  // Font_renderText, by contrast, is given characters on each pass.
  for (uint16_t c : text) glyphs.push_back(FT_Get_Char_Index(ft.face, c));
  for (auto _ : state) {
    long coverage = 0;
    // Rendering replaces the outline in the shared slot with a bitmap, good until the next load.
    // The rows are added up merely to give the loop a result that cannot be optimised away.
    for (FT_UInt g : glyphs)
      if (FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING) == 0 &&
          FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL) == 0)
        coverage += ft.face->glyph->bitmap.rows;
    benchmark::DoNotOptimize(coverage);
  }
  state.SetItemsProcessed(state.iterations() * text.size());
}

// range(0) is the pixel size, supplied by the Arg calls at registration.
void BM_Render_Ascii_Cold(benchmark::State &s) { render(s, "Liberation Sans", asciiGlyphs(), (int)s.range(0), false); }
void BM_Render_Ascii_Warm(benchmark::State &s) { render(s, "Liberation Sans", asciiGlyphs(), (int)s.range(0), true); }
void BM_Render_Ascii_WarmFromLarger(benchmark::State &s) {
  render(s, "Liberation Sans", asciiGlyphs(), (int)s.range(0), true, 2);
}
void BM_Render_Ascii_FreeType(benchmark::State &s) { renderFreeType(s, kSans, asciiGlyphs(), (int)s.range(0)); }
void BM_Render_Cjk_Cold(benchmark::State &s) { render(s, "Droid Sans Fallback", cjkGlyphs(), 24, false); }
void BM_Render_Cjk_Warm(benchmark::State &s) { render(s, "Droid Sans Fallback", cjkGlyphs(), 24, true); }
void BM_Render_Cjk_FreeType(benchmark::State &s) { renderFreeType(s, kDroid, cjkGlyphs(), 24); }

BENCHMARK(BM_Outlines_LiberationSans);
BENCHMARK(BM_Outlines_LiberationSans_FreeType);
BENCHMARK(BM_Outlines_DroidSansFallback);
BENCHMARK(BM_Outlines_DroidSansFallback_FreeType);
BENCHMARK(BM_MapText);
BENCHMARK(BM_MapText_FreeType);
BENCHMARK(BM_MeasureParagraph);
BENCHMARK(BM_MeasureParagraph_FreeType);
BENCHMARK(BM_MeasureCjkLineThroughFallback);
// Each Arg registers a separate run, so the sizes are reported one by one.
BENCHMARK(BM_Render_Ascii_Cold)->Arg(12)->Arg(24)->Arg(48);
BENCHMARK(BM_Render_Ascii_FreeType)->Arg(12)->Arg(24)->Arg(48);
BENCHMARK(BM_Render_Ascii_Warm)->Arg(12)->Arg(24)->Arg(48);
BENCHMARK(BM_Render_Ascii_WarmFromLarger)->Arg(12)->Arg(24)->Arg(48);
BENCHMARK(BM_Render_Cjk_Cold);
BENCHMARK(BM_Render_Cjk_FreeType);
BENCHMARK(BM_Render_Cjk_Warm);

} // namespace
