#include "libraries/fonts/font_lang.h"

#include "libraries/platform/memory/pal_mem.h"

struct Font_Lang {
  uint32_t blocks[512 / 32]; // 65536 / 128 blocks of the 16-bit range
};

Font_Lang *Font_Lang_create(void) { return (Font_Lang *)Pal_Mem_calloc(1, sizeof(Font_Lang)); }

void Font_Lang_destroy(Font_Lang *set) { Pal_Mem_free(set); }

void Font_Lang_feed(Font_Lang *set, const uint16_t *characters, int count) {
  if (set == nullptr || characters == nullptr) return;
  for (int i = 0; i < count; i++) {
    unsigned block = characters[i] >> 7;
    set->blocks[block >> 5] |= 1u << (block & 31);
  }
}

int Font_Lang_hasBlock(const Font_Lang *set, int block) {
  if (set == nullptr || block < 0 || block >= 512) return 0;
  return (set->blocks[block >> 5] >> (block & 31)) & 1;
}

void Font_Embedded_destroy(Kelda_Context *ctx, Font_Embedded *font) {
  (void)ctx;
  Pal_Mem_free(font);
}
