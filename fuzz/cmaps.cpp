// Reads arbitrary bytes as a text CMap, as a ToUnicode charset (both through
// the PostScript tokenizer) and as a binary CMap and charset file, and
// converts a few byte strings through every CMap that loads.
// Seeds: the text CMaps of poppler-data (/usr/share/poppler/cMap/*/*) and
// the generated binary ones (build tree, libraries/fonts/bincmaps).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "fuzz/fuzz_block.h"
#include "libraries/fonts/font_cidmap.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/streams/estream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int error = FuzzBlock_startEngine();
  Kelda_Context *ctx = KeldaTest_context();
  if (error == 0 && ctx->properties == nullptr)
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fuzzcmaps");
  return error;
}

static void use(Kelda_Context *ctx, Font_CMap *cm) {
  static const uint8_t samples[][8] = {{0x30, 0x42, 0x00, 0x41, 0x81, 0x40, 0x8E, 0xA1},
                                       {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}};
  for (const auto &s : samples)
    for (int mode = 0; mode < 2; mode++) {
      uint16_t *codes = nullptr;
      Font_CMap_toCharacterCode(cm, mode, s, sizeof s, &codes, ctx);
      Pal_Mem_free(codes);
    }
  Font_CMap_destroy(cm);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  Font_CIDSystemInfo info = {"Adobe", "Japan1"};
  EStream *s = EStream_fromMemory(data, size);
  if (s == nullptr) return 0;
  Font_CMap *cm = nullptr;
  if (Font_CMap_loadFromEStream(ctx, &info, s, &cm) == 0) use(ctx, cm);
  EStream_destroy(s);
  s = EStream_fromMemory(data, size);
  Font_Charset *cs = nullptr;
  if (s && Font_Charset_loadFromEStream(s, &cs) == 0) Font_Charset_destroy(cs);
  EStream_destroy(s);

  // The same bytes as the binary CMap "fuzz" and as the Japan1 charset.
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".dat") != 0) return 0;
  char dir[32];
  snprintf(dir, sizeof dir, "/RAM:%x", block.id);
  uint16_t wide[32];
  int i = 0;
  for (; dir[i]; i++) wide[i] = (uint8_t)dir[i];
  wide[i] = 0;
  Pal_Properties_setString(ctx, ctx->properties, "Fonts_Bincmaps", wide, 0);
  if (Font_CMap_load(ctx, nullptr, "fuzz", nullptr, &cm) == 0) use(ctx, cm);
  if (Font_Charset_load(ctx, "Japan1", &cs) == 0) Font_Charset_destroy(cs);
  FuzzBlock_close(&block);
  return 0;
}
