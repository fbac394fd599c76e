// Language sets and shapers.
//
// A language set records which Unicode blocks a font covers or a text uses,
// as 128 bits numbered like the OS/2 table's ulUnicodeRange bits (bit n is
// bit n % 32 of words[n / 32]). Fallback fonts are chosen and ordered by
// comparing a text's set with each font's (Font_Lang_rank).
//
// The shaper registry holds per-script text transformations that run
// before characters are mapped to glyphs: up to 14 blocks, sorted by their
// first code. The only shaper is the Japanese one, present while the
// locale is "ja-jp".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Shaper_Registry;

struct Font_Lang {
  uint32_t words[4];
  int lastRange; // range-table row of the previous fed character, or -1
};

// A new empty set, or null when out of memory.
Font_Lang *Font_Lang_create(void);
// Null allowed.
void Font_Lang_destroy(Font_Lang *set);
void Font_Lang_reset(Font_Lang *set);
int Font_Lang_empty(const Font_Lang *set);
int Font_Lang_equal(const Font_Lang *a, const Font_Lang *b);
// words[0] is ulUnicodeRange1.
void Font_Lang_fromOs2(Font_Lang *set, const uint32_t words[4]);
// Exactly 32 hexadecimal digits, word 3 first; anything else empties the set.
void Font_Lang_fromOs2String(Font_Lang *set, const char *text);
// Records the blocks of count characters.
void Font_Lang_feed(Font_Lang *set, const uint16_t *characters, int count);

enum { Font_Lang_Mask_Symbol = 0, Font_Lang_Mask_Wingdings = 1 };
// With any: 1 when the set shares a bit with the named mask; else 1 when it
// holds all of the mask's bits.
int Font_Lang_supports(const Font_Lang *set, int maskIndex, int any);
// For each font set: the number of its bits when it holds every bit of
// language, else 0.
void Font_Lang_rank(const Font_Lang *language, const Font_Lang *const *sets, int count, int *ranks);


/* ---- shapers ------------------------------------------------------------------------- */

typedef struct Shaper_Block Shaper_Block;
typedef int (*Shaper_MatchFn)(const Shaper_Block *block, const uint16_t *text, int count);
typedef int (*Shaper_ReorderFn)(const Shaper_Block *block, const uint16_t *text, uint16_t *outChars,
                                uint16_t *outGlyphs, int count, int *state, uint8_t *outFontIndexOf,
                                int room);

struct Shaper_Block {
  uint32_t size; // bytes of the block, copied by Shaper_addBlock
  uint32_t identifier;
  uint16_t firstCode, lastCode;
  Shaper_MatchFn match;     // null: applies to any text
  Shaper_ReorderFn reorder; // returns the number of characters written
  uintptr_t data;
};

enum { Shaper_MaxBlocks = 14, Shaper_JaJp_Identifier = 14 };

struct Shaper_Registry {
  int count;
  Shaper_Block *blocks[Shaper_MaxBlocks];
  const Shaper_Block *(*lookup)(const Shaper_Registry *registry, const uint16_t *text, int count);
};

// Creates an empty registry in *registry unless one is there: 1, or 0 when
// out of memory or registry is null.
int Shaper_register(Shaper_Registry **registry);
void Shaper_deregister(Shaper_Registry **registry);
// 0 when full; 1 (unchanged) when the identifier is present; else inserts a
// copy before the first block whose first code is not lower, and 1.
int Shaper_addBlock(Shaper_Registry *registry, const Shaper_Block *block);
void Shaper_removeBlock(Shaper_Registry *registry, uint32_t identifier);
// The first block whose match is null or accepts the text, else null.
const Shaper_Block *Shaper_getBlock(const Shaper_Registry *registry, const uint16_t *text, int count);
// Adds the Japanese block when locale is "ja-jp" (any case), else removes it.
int Shaper_JaJp_register(Shaper_Registry *registry, const char *locale);
int Shaper_JaJp_reorder(const Shaper_Block *block, const uint16_t *text, uint16_t *outChars,
                        uint16_t *outGlyphs, int count, int *state, uint8_t *outFontIndexOf,
                        int room);
