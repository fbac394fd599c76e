// Fonts the engine derives: the spaces font that supplies the Unicode space
// characters to every handle, and TrueType programs embedded in documents,
// kept in the embedded-font set and requested by name like library fonts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Font_Object;
struct Font_Context;
struct Font_Embedded; // a Font_Object of the embedded-font set

// The spaces font of the font context (made with it).
int Font_Spaces_initialise(Kelda_Context *ctx);
void Font_Spaces_finalise(Kelda_Context *ctx);

// Builds a font from a TrueType program (the bytes are copied) and installs
// it in the embedded-font set under a name "quarelEmbedded:TrueType:<n>"
// (n counts the engine's embedded fonts). A font without a character map
// maps every character to the glyph of the same number. 0 or an error;
// nothing is kept on failure.
int Font_Embedded_TrueType_getFont(Kelda_Context *ctx, const void *data, size_t length,
                                   struct Font_Object **font, int preferredKind, int flags);
int Font_Embedded_TrueType_getNumGlyphs(const struct Font_Object *font);
int Font_Embedded_TrueType_getName(const struct Font_Object *font, char *buffer, size_t size);
// Takes an embedded font out of the open fonts and the set and destroys it
// (documents call it when they are dropped); null allowed.
void Font_Embedded_destroy(Kelda_Context *ctx, struct Font_Embedded *font);
// The embedded font whose whole name is name, or null.
struct Font_Object *Font_Embedded_Fonts_match(struct Font_Context *fc, const char *name);
// Destroys every embedded font of the context.
void Font_Embedded_Fonts_destroy(struct Font_Context *fc);
