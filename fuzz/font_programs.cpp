// Reads arbitrary bytes as a Type 1 program (text and PFB forms) and as a
// CFF font set, forging every font, and turns every glyph into a path.
// Seeds: the URW Type 1 (.t1) programs and the CFF tables of their .otf
// forms, and the programs embedded in the corpus PDFs.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/fonts/font_cff.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_type1.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/fonts/fonts_slot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

static void useFont(Kelda_Context *ctx, Font_Object *font) {
  if (font == nullptr) return;
  static const uint16_t text[] = {'A', 0xC1, 0x20, 0xFD00, 1, 2, 0xFFFF};
  const int n = (int)(sizeof text / sizeof text[0]);
  uint16_t glyphs[n] = {};
  uint8_t index[n] = {};
  int16_t x[n];
  uint16_t adv[n];
  int remaining = n;
  font->mapCharsToGlyphs(font, text, n, 0, glyphs, index, &remaining);
  font->getWidths(font, glyphs, n, 0, index, x, adv);
  uint32_t count = font->glyphCount;
  if (count > 2000) count = 2000;
  for (uint32_t g = 0; g < count; g++) {
    Font_Outline *o = nullptr;
    if (font->getOutline(font, (uint16_t)g, &o) == 0 && o != nullptr) {
      Wasp_Path *path = nullptr;
      Font_Outline_toPath(o, &path);
      Wasp_Path_destroy(path);
    }
    Font_Outline_destroy(o);
  }
  if (Fonts_slot(ctx)->fonts) Font_Embedded_destroy(ctx, (Font_Embedded *)font);
  else Font_Forge_destroy(font);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  PDF2UnicodeMap *names = nullptr;
  if (PDF2UnicodeMap_create(&names) != 0) return 0;
  Font_Object *font = nullptr;
  uint16_t *encoding = nullptr;
  if (PSType1_interpret(ctx, data, size, names, &font, &encoding) == 0) useFont(ctx, font);
  Pal_Mem_free(encoding);
  encoding = nullptr;
  CFF *cff = nullptr;
  if (CFF_create(data, size, &cff) == 0) {
    const char *const *list = nullptr;
    int count = 0;
    CFF_fontList(cff, &list, &count);
    for (int i = 0; i < count && i < 4; i++) {
      for (int mode = 0; mode < 2; mode++) {
        font = nullptr;
        if (CFF_interpret(cff, i, ctx, names, &font, &encoding, mode) == 0) useFont(ctx, font);
        Pal_Mem_free(encoding);
        encoding = nullptr;
      }
    }
    CFF_destroy(cff);
  }
  PDF2UnicodeMap_destroy(names);
  return 0;
}
