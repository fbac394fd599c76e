// Forging every glyph of NimbusSans-Regular from its CFF (.otf) and Type 1
// (.t1) programs, beside FreeType loading the same files and decomposing
// every glyph unscaled.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <stdio.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/fonts/font_cff.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_type1.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/platform/kelda_context.h"

namespace {

// An unopenable file gives an empty vector, as does an empty one, so callers test empty() to
// decide whether to skip.
std::vector<uint8_t> readFile(const char *path) {
  std::vector<uint8_t> v;
  FILE *f = fopen(path, "rb");
  if (f == nullptr) return v;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  fclose(f);
  return v;
}

const char *kOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char *kT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Walks the directory of the OpenType file: a 12-byte header with the table count big-endian at
// bytes 4 and 5, then 16-byte records holding tag, checksum, offset and length. The loop condition
// makes sure that record i lies wholly inside the file before it is read; record 0 needs 28 bytes.
// The result is a copy, or empty if there is no usable table.
std::vector<uint8_t> cffTable(const std::vector<uint8_t> &otf) {
  if (otf.size() < 12) return {};
  int tables = otf[4] << 8 | otf[5];
  for (int i = 0; i < tables && 12 + 16 * (size_t)(i + 1) <= otf.size(); i++) {
    const uint8_t *r = otf.data() + 12 + 16 * i;
    if (memcmp(r, "CFF ", 4) == 0) {
      uint32_t off = (uint32_t)r[8] << 24 | r[9] << 16 | r[10] << 8 | r[11];
      uint32_t len = (uint32_t)r[12] << 24 | r[13] << 16 | r[14] << 8 | r[15];
      // The length is compared with what is left after off, because off + len could wrap in 32
      // bits. With 1,000 bytes, offset 900 and length 200, 200 exceeds the 100 left and the table
      // is refused.
      if (off <= otf.size() && len <= otf.size() - off) return {otf.begin() + off, otf.begin() + off + len};
    }
  }
  return {};
}

// Takes over the font and destroys it at the end, so a caller must not touch it afterwards.
void drawAll(Kelda_Context *ctx, Font_Object *font) {
  for (uint32_t g = 0; g < font->glyphCount; g++) {
    Font_Outline *o = nullptr;
    font->getOutline(font, (uint16_t)g, &o);
    benchmark::DoNotOptimize(o);
    Font_Outline_destroy(o);
  }
  // The choice of destructor rests on whether the context has a font system in its slot, not on
  // anything read from the font.
  if (Fonts_slot(ctx)->fonts) Font_Embedded_destroy(ctx, (Font_Embedded *)font);
  else Font_Forge_destroy(font);
}

void ForgeCff(benchmark::State &state) {
  // The file is read and the table cut out before the loop, so disk time is not measured.
  auto table = cffTable(readFile(kOtf));
  if (table.empty()) return state.SkipWithError("no NimbusSans-Regular.otf");
  Kelda_Context *ctx = KeldaTest_context();
  for (auto _ : state) {
    PDF2UnicodeMap *names = nullptr;
    PDF2UnicodeMap_create(&names);
    CFF *cff = nullptr;
    Font_Object *font = nullptr;
    if (CFF_create(table.data(), table.size(), &cff) != 0 ||
        CFF_interpret(cff, 0, ctx, names, &font, nullptr, CFF_CodeMode_Unicode) != 0)
      return state.SkipWithError("forging failed");
    // The parsed CFF goes before the glyphs are drawn, so drawAll has to manage with the font
    // alone; the table bytes stay alive until the benchmark returns.
    CFF_destroy(cff);
    drawAll(ctx, font);
    PDF2UnicodeMap_destroy(names);
  }
}
BENCHMARK(ForgeCff)->Unit(benchmark::kMillisecond);

void ForgeType1(benchmark::State &state) {
  auto program = readFile(kT1);
  if (program.empty()) return state.SkipWithError("no NimbusSans-Regular.t1");
  Kelda_Context *ctx = KeldaTest_context();
  for (auto _ : state) {
    PDF2UnicodeMap *names = nullptr;
    PDF2UnicodeMap_create(&names);
    Font_Object *font = nullptr;
    if (PSType1_interpret(ctx, program.data(), program.size(), names, &font, nullptr) != 0)
      return state.SkipWithError("forging failed");
    drawAll(ctx, font);
    PDF2UnicodeMap_destroy(names);
  }
}
BENCHMARK(ForgeType1)->Unit(benchmark::kMillisecond);

// These four count outline segments through data. The comma expression returns 0 after the
// increment, since a nonzero result would make FreeType stop decomposing.
int moveTo(const FT_Vector *, void *data) { return ++*(int *)data, 0; }
int lineTo(const FT_Vector *, void *data) { return ++*(int *)data, 0; }
int conicTo(const FT_Vector *, const FT_Vector *, void *data) { return ++*(int *)data, 0; }
int cubicTo(const FT_Vector *, const FT_Vector *, const FT_Vector *, void *data) { return ++*(int *)data, 0; }

void FreeTypeDecompose(benchmark::State &state, const char *path) {
  auto bytes = readFile(path);
  if (bytes.empty()) return state.SkipWithError("font missing");
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
  for (auto _ : state) {
    // The face is opened and closed inside the loop so that parsing the program is timed, as it is
    // in the forging benchmarks. FreeType reads from bytes without copying them, so the vector
    // must outlive the face.
    FT_Face face = nullptr;
    FT_New_Memory_Face(library, bytes.data(), (FT_Long)bytes.size(), 0, &face);
    int count = 0;
    for (FT_Long g = 0; g < face->num_glyphs; g++)
      if (FT_Load_Glyph(face, (FT_UInt)g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &count);
    benchmark::DoNotOptimize(count);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}
BENCHMARK_CAPTURE(FreeTypeDecompose, Otf, kOtf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FreeTypeDecompose, Type1, kT1)->Unit(benchmark::kMillisecond);

} // namespace
