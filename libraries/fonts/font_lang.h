// Font language sets and embedded fonts, in their least form. A language set
// records which Unicode blocks (of 128 code points each) a document's text
// uses, so that font matching can prefer fonts that cover them.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

typedef struct Font_Lang Font_Lang;
typedef struct Font_Embedded Font_Embedded;

// A new empty set, or null when out of memory.
Font_Lang *Font_Lang_create(void);
// Null allowed.
void Font_Lang_destroy(Font_Lang *set);
// Records the blocks of count characters.
void Font_Lang_feed(Font_Lang *set, const uint16_t *characters, int count);
// 1 when some character of block (code point / 128) was fed.
int Font_Lang_hasBlock(const Font_Lang *set, int block);

// Removes an embedded font from the open fonts; null allowed.
void Font_Embedded_destroy(Kelda_Context *ctx, Font_Embedded *font);
