// Fonts the engine derives: the spaces font that supplies the Unicode space
// characters to every handle, and TrueType programs embedded in documents,
// kept in the embedded-font set and requested by name like library fonts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Font_Object;
struct Font_Context;
struct Font_CoreMetrics;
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
// Builds the font of a TrueType program and installs it (the same as
// Font_Embedded_TrueType_getFont, in the other argument order).
int Font_Embedded_TrueType_interpret(const void *data, size_t length, Kelda_Context *ctx,
                                     struct Font_Object **font, int preferredKind, int flags);

// The embedded-font set of a font context: the embedded, forged and altered
// fonts of documents, owned by the set and found by their whole name. The
// font mutex guards the context's set; these functions take no lock.
struct Font_Embedded_Fonts;
int Font_Embedded_Fonts_create(struct Font_Embedded_Fonts **set);
// Destroys every font of the set and the set; null allowed.
void Font_Embedded_Fonts_destroy(struct Font_Embedded_Fonts *set);
// Appends a font (marking it installed); 1 when out of memory.
int Font_Embedded_Fonts_add(struct Font_Embedded_Fonts *set, struct Font_Object *object);
// Takes a font out, keeping the order of the others, and destroys it;
// nothing when it is not in the set.
void Font_Embedded_Fonts_remove(struct Font_Embedded_Fonts *set, struct Font_Object *object);
int Font_Embedded_Fonts_isInstalled(const struct Font_Embedded_Fonts *set,
                                    const struct Font_Object *object);
// The font whose whole name is name with cost 0, or null with cost 0xFFFF
// (cost may be null).
struct Font_Object *Font_Embedded_Fonts_match(const struct Font_Embedded_Fonts *set, const char *name,
                                              uint32_t *cost);
// Calls callback(index, object, data, fonts) for each font in order, fonts
// being the set's array; returns the count (0 for a null set).
typedef void (*Font_Embedded_Fonts_Callback)(int index, struct Font_Object *object, void *data,
                                             struct Font_Object *const *fonts);
int Font_Embedded_Fonts_enumerate(const struct Font_Embedded_Fonts *set,
                                  Font_Embedded_Fonts_Callback callback, void *data);

// A document's own encoding of an embedded font: codes[g] is the character
// that selects glyph g (0 none); count is capped at the glyph count. Where
// several glyphs share a code the first with an outline serves. Replaces
// the font's character map. 0 or an error (the table is then installed as
// far as it was checked).
int Font_Embedded_TrueType_setEncArray(struct Font_Object *font, const uint16_t *codes, int count);
// The codes of that encoding: the count (-1 without one) and the i-th.
int Font_Embedded_TrueType_getFontUsedCharsCount(const struct Font_Object *font);
int Font_Embedded_TrueType_getFontUsedChar(const struct Font_Object *font, int i);
// The same for any font: -1 and 0 for kinds without an encoding.
int Font_getFontUsedCharsCount(const struct Font_Object *font);
int Font_getFontUsedChar(const struct Font_Object *font, int i);

// A synthesised font: draws with base but measures with a standard-14
// record's widths and kerning; its glyphs are character codes. Named
// "SynthesisMetrics:" and the standard name. 0 or 1.
int Font_Synthesis_create(struct Font_Object *base, struct Font_CoreMetrics *record,
                          struct Font_Object **synth);
// The standard name of a synthesised font; null for other kinds.
const char *Font_Object_getSynthesisedName(const struct Font_Object *object);

// Altered fonts: a document's widths laid over the best library match.
// Metrics are in document units (1/1000 em).
struct Font_AlterMetric {
  uint16_t code;
  int32_t advance, xOffset;
};
// Matches names (takes the font mutex) and wraps the innermost font of the
// first match. The result is not installed until Font_Alter_createDone.
int Font_Alter_create(Kelda_Context *ctx, const char *const *names, int count, uint32_t request,
                      struct Font_Object **alter);
int Font_Alter_createFromFontObject(struct Font_Object *font, struct Font_Object **alter);
// Appends the metrics with a non-zero advance; nothing when every advance is 0.
int Font_Alter_setMetrics(struct Font_Object *alter, const struct Font_AlterMetric *metrics, int count);
// The widths of codes without an entry.
int Font_Alter_setDefaultMetrics(struct Font_Object *alter, const struct Font_AlterMetric *metric);
// Replaces the name (a copy; null clears it).
int Font_setFontName(const char *name, struct Font_Object *alter);
// Completes the font and installs it in the embedded-font set (once), named
// "quarelEmbedded:Alter:<n>" followed by its name (or ":" without one); a
// name holding ":" stays as it is. Open it by that name (Font_Alter_getName).
int Font_Alter_createDone(Kelda_Context *ctx, struct Font_Object *alter);
// The completion of createDone without installing: names the font with
// number, makes it a widths-only font and sorts its table. 0 or 1.
int Font_Alter_complete(struct Font_Object *alter, uint32_t number);
int Font_Alter_getName(const struct Font_Object *alter, char *buffer, size_t size);
// For an altered font never installed.
void Font_Alter_destroy(struct Font_Object *alter);

// A clone of a stroke font with another weight (the low 4 bits of the
// characteristics): it maps, measures and locates glyphs through the font
// and strokes them at its own weight. A clone of a clone clones the
// original. 0 or 1.
int Font_Clone_create(struct Font_Object *font, uint32_t weight, struct Font_Object **clone);

// A font's text translator (used by Font_getUnicodeString): the old release
// function is called with the old data; takes the font mutex.
int Font_setTextTranslator(Kelda_Context *ctx, struct Font_Object *object, void *data,
                           int (*translate)(void *data, uint16_t *codes, int count),
                           void (*release)(void *data));
