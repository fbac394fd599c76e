// Loads arbitrary bytes as a font file and as a collection, maps a fixed
// text, reads widths and kerning, and turns every outline into a path
// (stroke fonts included: their driver is registered).
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/fonts/font_cmap.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_stroke.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/path.h"
#include "libraries/fonts/fonts_slot.h"

// Gives each input of at most 1 MiB two passes, served first as .ttf and then as .ttc, and puts
// each face that loads through mapping, metrics and outlines. Faces are destroyed before their
// block is closed, because FuzzBlock_close aborts if engine memory has grown. The static context
// is installed in the engine's font slot at start-up when that slot is empty, so it has to outlast
// every input.
static Font_Context fonts;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int error = FuzzBlock_startEngine();
  Kelda_Context *ctx = KeldaTest_context();
  if (error == 0 && Fonts_slot(ctx)->fonts == nullptr) {
    if (!Font_Cmap_register(&fonts.cmap)) return 1;
    Font_Cmap_Format0_register(fonts.cmap);
    Font_Cmap_Format2_register(fonts.cmap);
    Font_Cmap_Format4_register(fonts.cmap);
    Font_Cmap_Format6_register(fonts.cmap);
    Font_Cmap_Format12_register(fonts.cmap);
    Font_Cmap_Format9999_register(fonts.cmap);
    if (!Font_Stroke_register(&fonts.stroke)) return 1; // stroke fonts too
    Fonts_slot(ctx)->fonts = &fonts;
  }
  return error;
}

static void useFont(Font_Object *font) {
  static const uint16_t text[] = {'H', 'e', 'l', 'l', 'o', ' ', 0xE9, 0x3B1, 0x4E00, 0xAC00, 0xFFFF, 0};
  const int n = (int)(sizeof text / sizeof text[0]);
  uint16_t glyphs[n] = {};
  uint8_t index[n] = {};
  int16_t x[n], adj[n] = {};
  uint16_t adv[n];
  int remaining = n;
  font->mapCharsToGlyphs(font, text, n, 0, glyphs, index, &remaining);
  if (font->getWidths) font->getWidths(font, glyphs, n, 0, index, x, adv);
  font->applyKerns(font, glyphs, n, 0, index, adj);
  // One index past the last glyph is asked for as well: a font of 10 glyphs gets 0 to 10, so
  // getOutline also meets an index out of range. The cap of 3000 bounds the work done for one
  // face.
  uint32_t count = font->glyphCount + 1u;
  if (count > 3000) count = 3000;
  for (uint32_t g = 0; g < count; g++) {
    Font_Outline *o = nullptr;
    if (font->getOutline(font, (uint16_t)g, &o) == 0) {
      Wasp_Path *path = nullptr;
      Font_Outline_toPath(o, &path);
      Wasp_Path_destroy(path);
    }
    // Runs after a failed getOutline too, so an outline left behind by an error is still released.
    Font_Outline_destroy(o);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const char *const leaves[] = {".ttf", ".ttc"};
  for (const char *leaf : leaves) {
    FuzzBlock block;
    if (FuzzBlock_open(&block, data, size, leaf) != 0) return 0;
    Font_Object *faces[Font_Object_MaxFaces] = {};
    int count = 0;
    if (block.url != nullptr && Font_Object_loadFont(block.ctx, block.url, faces, &count) == 0) {
      for (int i = 0; i < count; i++) {
        useFont(faces[i]);
        Font_Object_destroy(faces[i]);
      }
    }
    FuzzBlock_close(&block);
  }
  return 0;
}
