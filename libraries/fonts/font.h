// The font engine as the rest of the system sees it: start-up and shut-down,
// installing font directories, font handles, and measuring text.
//
// A Font_Handle is an immutable choice of up to 8 fonts (the requested ones
// first, fallbacks for other scripts after) plus a transform; it is opened
// with Font_open, shared with Font_clone and released with Font_close. Each
// character is drawn by the first font of the handle that has a glyph for it.
//
// Units: sizes are 16.16 points; measured results are 16.16 inches (1/65536
// inch); font-wide values are 1/16384 em (font_units.h). Every public call
// takes the font engine's mutex, so handles may be shared between soft
// threads; Font_calculateWidths expects it held (see Font_lock).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/fonts/font_error.h"
#include "libraries/platform/alien_types.h"

struct Url;
struct Wasp_Transform;
struct Font_Lang;
struct Font_Object;
struct Font_Handle;

/* ---- start-up and shut-down ------------------------------------------------------------ */

// First stage (before the property store): the font context, its mutex, the
// library, the character-map drivers and the shapers.
int Font_initialise_pre(Kelda_Context *ctx);
// Second stage: installs the fonts found directly in fontsDirectory.
int Font_initialise_post(Kelda_Context *ctx, const struct Url *fontsDirectory);
int Font_initialise(Kelda_Context *ctx, const struct Url *fontsDirectory);
// Both accept an engine without fonts.
void Font_finalise_post(Kelda_Context *ctx);
void Font_finalise_pre(Kelda_Context *ctx);
void Font_finalise(Kelda_Context *ctx);
// Publishes the built-in font map and standard-14 metrics as the ROM files
// "/kelda_dir/Fonts/map" and "/kelda_dir/Fonts/psbase14.bfm" (the Identity
// CMaps are built into the CMap loader). Run by the second stage.
void Font_RomFiles_generic(Kelda_Context *ctx);
// Re-applies the locale-dependent shaper.
int Font_localeChanged(Kelda_Context *ctx);
// The size in force of the path cache (which 0) or the clip-mask cache
// (which 1); 0 for anything else or without fonts.
size_t Font_Cache_getSize(Kelda_Context *ctx, int which);
// The fonts directory (null without fonts).
const struct Url *Font_getLibrary(Kelda_Context *ctx);
// Reads the font map of the fonts directory and installs a directory's fonts.
int Font_installFonts(Kelda_Context *ctx, const struct Url *directory);
// Installs the directories of the "Quarel_fontsDirectory" property (a comma
// separated list); failures are dropped.
int HostFonts_load(Kelda_Context *ctx);
// The same at the first use of the font library (a font opened, a folder
// installed) rather than now: the property's list is taken now and read
// then, in the place HostFonts_load would have given its faces. A list
// already read is not read again. 0, or out of memory.
int HostFonts_arm(Kelda_Context *ctx);
// How many host folders have been read (each folder of each list counts).
int HostFonts_foldersRead(Kelda_Context *ctx);
// Closes every library font's file (they reopen on demand).
void Font_closeStreams(Kelda_Context *ctx);

/* ---- handles ------------------------------------------------------------------------------ */

// Request word: bits 0-3 weight (3 normal, 6 bold, 8 black), bits 4-7
// variant, bits 8-11 style (0x100 italic, 0x200 oblique), 0x1000 standard-14
// widths for standard-14 names.
enum {
  Font_Request_Normal = 3,
  Font_Request_Bold = 6,
  Font_Request_Black = 8,
  Font_Request_Italic = 0x100,
  Font_Request_Oblique = 0x200,
  Font_Request_Standard14 = 0x1000
};

// Opens a handle for n font names, most preferred first. transform may be
// null (identity). 0, Error_Font_NoFonts (none installed), 1, or a matching
// error; nothing stays allocated on failure.
int Font_open(Kelda_Context *ctx, const char *const *names, int n, uint32_t request,
              const struct Wasp_Transform *transform, struct Font_Handle **handle);
// The symbol encoding a face name says (1 Zapf Dingbats, 2 Symbol, 4
// Wingdings, 0 none), as written: Symbol, and any name holding the word
// Symbol (such as Euclid Symbol, MT Symbol or Symbol MT), stand for Symbol's
// codes. A name of 8-bit characters, or of UTF-16 units; null gives 0.
uint32_t Font_symbolFamilyOf(const char *name);
uint32_t Font_symbolFamilyOfWide(const uint16_t *name);
// The symbol encoding of a face as the engine finds it: its name's
// (Font_symbolFamilyOf), else, for a face opened for the name whose cmap is
// symbol-encoded or that is the Symbol face the engine puts in its place,
// 2 (Symbol's codes). 0 for a text face, without fonts or ctx.
uint32_t Font_symbolFaceOf(Kelda_Context *ctx, const char *name);
// A handle's symbol encoding, as Font_symbolFaceOf finds it for its first
// name; 0 for null.
uint32_t Font_handleSymbolFlags(const struct Font_Handle *handle);
// Adds a reference and hands back the same handle; ctx may be null.
int Font_clone(Kelda_Context *ctx, struct Font_Handle **out, struct Font_Handle *handle);
// Drops a reference; null allowed.
void Font_close(struct Font_Handle *handle);
// Reorders the handle's fallback fonts for a text's language set.
int Font_setLanguage(struct Font_Handle *handle, const struct Font_Lang *language);
int Font_handleContainsObject(struct Font_Handle *handle, const struct Font_Object *object);
void Font_getTransform(const struct Font_Handle *handle, struct Wasp_Transform *transform);
// The first font's ascent and descent (negative) at size, in 16.16 inches.
int Font_getVerticalExtent(struct Font_Handle *handle, int32_t size, int32_t *ascent,
                           int32_t *descent);
// size × the factor of index: 0 and 2 superscript/subscript size (0.6), 1
// and 3 their offsets; others 1.0.
int32_t kelda_QEV_Font_getSize(void *context, int index, int32_t size);
const char *Font_getDefaultName(struct Font_Handle *handle);
// The standard-14 name of a handle whose first font is synthesised, or null.
const char *Font_getSynthesisedName(struct Font_Handle *handle);
// The number of fonts of a handle and the i-th one's object (for drawing).
int Font_getFontCount(const struct Font_Handle *handle);
struct Font_Object *Font_getFontObject(const struct Font_Handle *handle, int i);
// The advance (out[0], scaled to size) and x offset (out[1], font units) of
// one character from the first of the handle's fonts that has it; {0, 0}
// when none has. Takes no lock: the caller holds the fonts (Font_lock).
int Font_getMetrics(struct Font_Handle *handle, uint16_t character, int32_t size, int32_t out[2]);

/* ---- measuring ---------------------------------------------------------------------------- */

enum {
  Font_Flag_Underline = 0x01,
  Font_Flag_Overline = 0x02,
  Font_Flag_Strike = 0x04,
  Font_Flag_Kern = 0x08,
  Font_Flag_Collapse = 0x10,
  Font_Flag_RightToLeft = 0x20,
  Font_Flag_HideSoftHyphens = 0x100, // a soft hyphen (U+00AD) takes no room and is not drawn
  Font_Flag_OtherDecoration = 0x200
};

struct Font_Decoration {
  int underlineCount; // 0, 1 single, 2 double
  int32_t thickness;  // result units; 0 or less: the first font's
  int underlineSpaces; // nonzero: lines continue under spaces
};

enum { Font_NoLimit = 0x7FFFFFFF };

// Measures count UTF-16 characters at size. maxWidth Font_NoLimit means no
// limit; letter and word spacing are result units. box: {x0, y0, x1, y1},
// y upwards. fitCount (may be null): the characters that fit.
int Font_measureText(struct Font_Handle *handle, int32_t size, uint32_t flags,
                     const struct Font_Decoration *decoration, int32_t maxWidth,
                     const uint16_t *text, int count, int32_t letterSpacing,
                     int32_t wordSpacing, int *fitCount, int32_t box[4]);
// As Font_measureText over UTF-8; fitCount counts bytes.
int Font_measureUtf8(struct Font_Handle *handle, int32_t size, uint32_t flags,
                     const struct Font_Decoration *decoration, int32_t maxWidth, const char *text,
                     int byteCount, int32_t letterSpacing, int32_t wordSpacing, int *fitCount,
                     int32_t box[4]);
// The character under x (result units from the start) and whether the
// caret goes after it.
int Font_caretPos(struct Font_Handle *handle, int32_t size, uint32_t flags, int32_t x,
                  const uint16_t *text, int count, int32_t letterSpacing, int32_t wordSpacing,
                  int *index, int *after);
// Glyph runs of one font: callback(data, font, chars, glyphs, length) per
// run; a non-zero callback result stops and is returned.
typedef int (*Font_GlyphRunFn)(void *data, struct Font_Object *font, const uint16_t *chars,
                               const uint16_t *glyphs, int length);
int Font_convertToGlyphs(struct Font_Handle *handle, uint32_t flags, const uint16_t *text,
                         int count, Font_GlyphRunFn callback, void *data);
// The first font's text translator applied to codes (in place): its result,
// or 0 when there is none.
int Font_getUnicodeString(struct Font_Handle *handle, uint16_t *codes, int count);
// A 16.16 point size from pixels at dpi (0: 96), rounded to nearest.
int32_t Font_getSizeFromPixels(int32_t pixels, int32_t dpi);

// The core of measuring, with the font mutex held (Font_lock): glyphs,
// font positions, x offsets and advances (font units) for count characters,
// in a work buffer valid until the next call under the same lock. Every
// output may be null; usedFonts is a bit set of handle positions.
int Font_calculateWidths(struct Font_Handle *handle, uint32_t flags, const uint16_t *text,
                         int count, uint8_t **fontIndexOf, uint16_t **glyphs, int16_t **xOffsets,
                         uint16_t **advances, uint16_t **chars, uint32_t *usedFonts,
                         int *outCount);
void Font_lock(struct Font_Handle *handle);
void Font_unlock(struct Font_Handle *handle);

/* ---- drawing ------------------------------------------------------------------------------ */

struct BoundingBox;
struct Unidisp_WaspContext;
struct Wasp_Effect;
struct Wasp_Figure;

// More run flags for drawing (with the measuring flags above).
enum {
  Font_Flag_SkipMissing = 0x40, // glyph 0 (no glyph in the font) is not drawn
  Font_Flag_NoMasks = 0x80,     // every glyph drawn as a path, no coverage masks
  Font_Flag_EdgeUpLeft = 0x400,
  Font_Flag_EdgeDownRight = 0x800,
  Font_Flag_Outlined = 0x1000,
  Font_Flag_Engraved = 0x2000
};

// How a run is drawn: the drawing context (screen, origin, clip), the paint
// (the colour and alpha sources of a figure), an extra transform applied to
// glyph figures (null for none), and the effect lists handed to the
// rasteriser (null for none).
struct Font_RenderParams {
  struct Unidisp_WaspContext *target;
  const struct Wasp_Figure *paint;
  const struct Wasp_Transform *extraTransform;
  const struct Wasp_Effect *fillEffects;
  const struct Wasp_Effect *effectData;
};

// Draws count UTF-16 characters at size (16.16 pt) with the run flags,
// through transform (text space, 1/65536 inch with y up, into the target's
// space; null for identity), culled against clipBox (target space; null
// for none). Glyphs come from the coverage-mask cache where they can. 0 or
// an error. The font mutex is held for the whole run and is not recursive:
// a renderer must never call the font API from inside a font callback.
int Font_renderText(struct Font_Handle *handle, int32_t size, uint32_t flags,
                    const struct Font_Decoration *decoration, const uint16_t *text, int count,
                    int32_t letterSpacing, int32_t wordSpacing,
                    const struct Wasp_Transform *transform, const struct BoundingBox *clipBox,
                    const struct Font_RenderParams *params);
// What drawing the run would cost: costs[0] for a glyph whose mask is
// cached, costs[1] for one that is not, summed into *total over the glyphs
// a draw would draw (decorations not counted).
int Font_getRenderTextCost(struct Font_Handle *handle, int32_t size, uint32_t flags,
                           const struct Font_Decoration *decoration, const uint16_t *text,
                           int count, int32_t letterSpacing, int32_t wordSpacing,
                           const struct Wasp_Transform *transform,
                           const struct BoundingBox *clipBox,
                           const struct Font_RenderParams *params, const int32_t costs[2],
                           int32_t *total);
// The run's measured box (Font_measureText without a limit), mapped through
// transform (its four corners) when one is given.
int Font_getBoundingBox(struct Font_Handle *handle, int32_t size, uint32_t flags,
                        const struct Font_Decoration *decoration, const uint16_t *text,
                        int count, int32_t letterSpacing, int32_t wordSpacing,
                        const struct Wasp_Transform *transform, struct BoundingBox *box);
// Re-creates each glyph cache whose size property changed ("cache.path.size",
// "cache.clipmask.size"); takes the font mutex. The first error is returned.
int Font_cacheReInit(Kelda_Context *ctx);
