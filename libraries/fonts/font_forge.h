// The font forge: a font object built in memory from glyph outlines that a
// font-program reader (Type 1, CFF) hands it one glyph at a time. Glyphs are
// appended as pending and become visible to lookups when the forge is
// completed; the completed forge is installed as an embedded font and from
// then on is an ordinary font object of kind Font_Kind_Forged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Font_Object;
struct Font_Outline;

enum {
  Font_Forge_MaxGlyphs = 65535,
  Font_Forge_MaxDepth = 8 // composites and part references nest at most this deep
};

// A new forge named "quarelEmbedded:Forge:<n>" holding glyph 0 (the name
// argument is accepted and not used; unitsPerEm 0 means 1000). 0 or 1.
int Font_Forge_create(Kelda_Context *ctx, const char *name, int unitsPerEm, uintptr_t value,
                      struct Font_Object **font);
// Adds (or, for code 0 once glyph 0 exists, replaces) a glyph; the forge
// takes the outline on success. Bearing and advance in design units. 0 or 1
// (the caller still owns the outline then).
int Font_Forge_addOutline(struct Font_Object *font, uint16_t code, struct Font_Outline *outline,
                          int32_t leftSideBearing, int32_t advance);
// Replaces glyph 0 with an empty outline and these metrics (design units).
int Font_Forge_setDefaultMetrics(struct Font_Object *font, int32_t leftSideBearing, int32_t advance);
// Makes every pending glyph visible; the caller holds the font mutex. 0 or 1.
int Font_Forge_complete(struct Font_Object *font);
// Null allowed.
void Font_Forge_destroy(struct Font_Object *font);
int Font_Forge_getName(const struct Font_Object *font, char *buffer, size_t size);
// The committed character codes: their count (-1 without a map) and the
// n-th in ascending order.
int Font_Forge_getFontUsedCharsCount(const struct Font_Object *font);
int Font_Forge_getFontUsedChar(const struct Font_Object *font, int n);

// The forge's getOutline operation: a new outline the caller destroys
// (null for an empty glyph); composites are resolved. 0 or an error.
int Font_Forge_getOutline(struct Font_Object *font, uint16_t glyph, struct Font_Outline **outline);

// Completes a forge and installs it in the embedded-font set (once), under
// the font mutex. On error the forge is destroyed.
int Font_Forge_createDone(Kelda_Context *ctx, struct Font_Object *font);
// The same, for a forge that may still get glyphs: installs it now so that
// it can be matched while the rest is read; a later createDone completes it.
int Font_Forge_earlyInstall(Kelda_Context *ctx, struct Font_Object *font);
