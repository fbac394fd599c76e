/*
 * Builds the font objects that do not come straight from the font library: spaces, embedded
 * TrueType programs, synthesised and altered fonts, and clones of another weight. Each one is a
 * Font_Object whose function slots are filled with routines from here, and synthesised fonts and
 * clones pass most of the work on to a base font. The character maps here share one protocol: they
 * fill only positions whose glyph is still 0, tag them with the font's index and count down
 * remaining. Embedded, forged and altered fonts end up in one set, which hangs from the font
 * context and is guarded by its mutex. An altered font has to be given its metrics before it is
 * completed, because completion sorts the table that its widths are searched in.
 */
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_forge.h"

#include <stdio.h>
#include <string.h>

#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_cmap.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_metrics.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

/* ---- the spaces font ------------------------------------------------------------------ */

const uint16_t kSpaceCodes[] = {0x0000, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                0x2005, 0x2006, 0x200B, 0x205F, 0x2060, 0xFEFF};
// Parallel to kSpaceCodes, in units of 1/16384 em. The index is also the glyph number, so U+2004
// is glyph 5 and a third of an em wide: 16384 / 3 = 5461, rounded down. The codes must stay in
// ascending order for the search in spacesMap, and entry 0 is only a placeholder because glyph 0
// means unmapped.
const uint16_t kSpaceAdvances[] = {0, 8192, 16384, 8192, 16384, 5461, 4096, 2730, 0, 3640, 0, 0};
const int kSpaceCount = 12;

// Searches kSpaceCodes for each character that has no glyph yet and uses the index found as the
// glyph. U+2003, for example, becomes glyph 4, which spacesWidths then measures as 16384, a full
// em.
int spacesMap(Font_Object *, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
              uint8_t *fontIndexOf, int *remaining) {
  for (int i = 0; i < count && *remaining > 0; i++) {
    // A glyph that is already set came from another font, and both it and its font index must
    // stay.
    if (glyphs[i] != 0) continue;
    int lo = 0, hi = kSpaceCount;
    while (lo < hi) {
      int m = (lo + hi) / 2;
      if (kSpaceCodes[m] < chars[i]) lo = m + 1;
      else hi = m;
    }
    // Character 0 lands on index 0, which would store glyph 0 and still lower remaining, so it is
    // passed over like a character that is not in the table.
    if (lo == 0 || lo >= kSpaceCount || kSpaceCodes[lo] != chars[i]) continue;
    glyphs[i] = (uint16_t)lo;
    // Only the low three bits hold the font index and the upper five are kept: 0x2A with font
    // index 3 becomes 0x2B.
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  return 0;
}

// Measures only the positions tagged with this font, so widths that other fonts wrote into the
// same arrays survive.
int spacesWidths(Font_Object *, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
                 int16_t *xOffsets, uint16_t *advances) {
  for (int i = 0; i < count; i++) {
    if ((fontIndexOf[i] & 7) != fontIndex) continue;
    // A glyph number past the table gets no width instead of reading beyond the array.
    advances[i] = glyphs[i] < kSpaceCount ? kSpaceAdvances[glyphs[i]] : 0;
    if (xOffsets) xOffsets[i] = 0;
  }
  return 0;
}

// A null outline with result 0 tells the caller that there is nothing to draw, which is not an
// error.
int noOutline(Font_Object *, uint16_t, Font_Outline **outline) {
  *outline = nullptr;
  return 0;
}

/* ---- embedded TrueType ---------------------------------------------------------------------- */

// A character-to-glyph entry of a document's own encoding.
struct EncEntry {
  uint16_t code, glyph;
};

// Private data of an embedded font, held in its Font_Data_Other slot and freed by destroyEmbedded.
struct EmbeddedData {
  // The font's own copy of the program. The stream reads it through the registered block, so it
  // has to outlive both.
  void *bytes;
  // Names the registration, both in the RAM address the stream opens and when the block is
  // withdrawn.
  uint32_t blockId;
  // Kept because destroyEmbedded receives only the font but needs the context to withdraw the
  // block.
  Kelda_Context *ctx;
  // Null until setEncArray installs a table. An empty encoding still has a table, with encCount 0.
  EncEntry *enc; // the document's encoding (setEncArray), sorted by code
  int encCount;
};

// Without a character map every character is the glyph of its number.
int identityMap(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
                uint8_t *fontIndexOf, int *remaining) {
  for (int i = 0; i < count && *remaining > 0; i++) {
    // Character 0 would give glyph 0, which means unmapped, and numbers from glyphCount up name no
    // glyph. In a font of 200 glyphs character 199 maps to glyph 199, while character 200 is left
    // for another font.
    if (glyphs[i] != 0 || chars[i] == 0 || chars[i] >= font->glyphCount) continue;
    glyphs[i] = chars[i];
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  return 0;
}

// Takes the font apart in the reverse of the order buildEmbedded set it up: first the stream that
// reads the block, then the registration that points at the bytes, then the bytes themselves.
void destroyEmbedded(Font_Object *font) {
  EmbeddedData *d = (EmbeddedData *)font->data[Font_Data_Other];
  font->data[Font_Data_Other] = nullptr;
  Font_Stream_destroy(font->stream);
  font->stream = nullptr;
  // The private data can be missing, and then there is no block to withdraw.
  if (d) {
    FileVeneer_withdrawBlock(d->ctx, d->blockId);
    Pal_Mem_free(d->bytes);
    Pal_Mem_free(d->enc);
    Pal_Mem_free(d);
  }
  // Comes last because the TrueType reader's destructor finishes off the object, which must not be
  // touched afterwards.
  Font_TrueType_destroyObject(font);
}

// Does nothing while the context has no ready mutex. unlockFonts makes the same test, so
// mutexReady must not change between the two calls.
void lockFonts(Font_Context *fc) {
  if (fc->mutexReady) Pal_Thread_doMutexLock(&fc->mutex);
}
void unlockFonts(Font_Context *fc) {
  if (fc->mutexReady) Pal_Thread_doMutexUnlock(&fc->mutex);
}

// The set of the font context, made on first use.
int setOf(Font_Context *fc, Font_Embedded_Fonts **out) {
  // Call this with the font mutex held. Two threads that both saw null here would each make a set,
  // and one of the sets would be lost with its fonts.
  if (fc->embedded == nullptr) {
    int error = Font_Embedded_Fonts_create(&fc->embedded);
    if (error) return error;
  }
  *out = fc->embedded;
  return 0;
}

// Maps by the document's encoding; an entry with glyph 0 is no glyph.
int encMap(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
           uint8_t *fontIndexOf, int *remaining) {
  const EmbeddedData *d = (const EmbeddedData *)font->data[Font_Data_Other];
  for (int i = 0; i < count && *remaining > 0; i++) {
    if (glyphs[i] != 0) continue;
    int lo = 0, hi = d->encCount;
    // Finds the first entry whose code is not below the character, or encCount when there is none,
    // so the test after the loop has to check both the bound and the code.
    while (lo < hi) {
      int m = (lo + hi) / 2;
      if (d->enc[m].code < chars[i]) lo = m + 1;
      else hi = m;
    }
    // A character refused here keeps glyph 0 and is not counted off remaining, so another font can
    // still supply it.
    if (lo >= d->encCount || d->enc[lo].code != chars[i] || d->enc[lo].glyph == 0) continue;
    glyphs[i] = d->enc[lo].glyph;
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  return 0;
}

// The glyph number is the second key, so that glyphs sharing a code lie in ascending order.
// setEncArray relies on this when it takes the first one that has an outline.
int compareEnc(const void *a, const void *b) {
  const EncEntry *x = (const EncEntry *)a, *y = (const EncEntry *)b;
  if (x->code != y->code) return x->code < y->code ? -1 : 1;
  return x->glyph < y->glyph ? -1 : x->glyph > y->glyph ? 1 : 0;
}

// A symbol font's map becomes the codes 0-255 and U+F000-U+F0FF it
// gives, so that either form of a symbol code finds its glyph.
int toSymbolMap(Font_Context *fc, Font_Object *o) {
  // The font's present map is asked for both ranges before anything is replaced, and the two
  // answers become the two halves of the new record.
  uint16_t chars[256], primary[256] = {0}, secondary[256] = {0};
  uint8_t index[256];
  for (int c = 0; c < 256; c++) chars[c] = (uint16_t)c;
  memset(index, 0, sizeof index);
  int remaining = 256;
  int error = o->mapCharsToGlyphs(o, chars, 256, 0, primary, index, &remaining);
  // The second round asks for the same 256 codes in the private use area: 0x41 is now looked up as
  // U+F041.
  for (int c = 0; c < 256; c++) chars[c] = (uint16_t)(0xF000 + c);
  // The first call counts remaining down for each glyph it finds, and a map stops at 0. Without
  // the reset, a font that has all of the first 256 codes would never be asked for the second
  // range.
  remaining = 256;
  if (error == 0) error = o->mapCharsToGlyphs(o, chars, 256, 0, secondary, index, &remaining);
  if (error) return error;
  Font_Cmap_Record *rec = (Font_Cmap_Record *)Pal_Mem_calloc(1, sizeof *rec);
  if (rec == nullptr) return Error_OutOfMemory;
  error = Font_Cmap_Format9998_build(rec, primary, secondary);
  if (error) {
    Pal_Mem_free(rec);
    return error;
  }
  // The old table goes only once its replacement is built, so that each earlier failure leaves the
  // font with a working map.
  Font_TrueType_Cmap_Table_destroy(o);
  o->data[Font_Data_Cmap] = rec;
  // The function has to change together with the record, since it must read the form that was just
  // stored.
  o->mapCharsToGlyphs = fc->cmap->formats[5].map;
  return 0;
}

} // namespace

// Makes the spaces font and stores it in the context as the last step, so a failure leaves
// fc->spaces as it was.
int Font_Spaces_initialise(Kelda_Context *ctx) {
  Font_Context *fc = Fonts_slot(ctx)->fonts;
  Font_Object *o = nullptr;
  int error = Font_Object_create(ctx, Font_Kind_Spaces, 0, nullptr, &o);
  if (error) return error;
  static const char kName[] = "%QuarelFont{Spaces}%";
  o->names = (char *)Pal_Mem_malloc(sizeof kName);
  if (o->names == nullptr) {
    Font_Object_destroy(o);
    return Error_OutOfMemory;
  }
  memcpy(o->names, kName, sizeof kName);
  o->characteristics = 3;
  // Has to agree with the scale of kSpaceAdvances.
  o->unitsPerEm = 16384;
  o->encodingKind = 62;
  // Starts at the second code, because entry 0 is the placeholder for no glyph and not a space the
  // font supplies.
  Font_Lang_feed(o->lang, kSpaceCodes + 1, kSpaceCount - 1);
  o->mapCharsToGlyphs = spacesMap;
  o->getWidths = spacesWidths;
  o->getOutline = noOutline;
  Font_Object_createDone(o);
  fc->spaces = o;
  return 0;
}

void Font_Spaces_finalise(Kelda_Context *ctx) {
  Font_Context *fc = Fonts_slot(ctx)->fonts;
  if (fc == nullptr) return;
  Font_Object_destroy(fc->spaces);
  // Cleared so that the context does not keep a pointer to the destroyed font.
  fc->spaces = nullptr;
}

/* ---- the embedded-font set ------------------------------------------------------------------ */

struct Font_Embedded_Fonts {
  // In order of installation. The set owns the fonts, and the array moves when it grows, so a
  // pointer to it does not outlast an add.
  Font_Object **fonts;
  int count, capacity;
  // Shared by TrueType and altered fonts. Removing a font does not lower it, so the name of a
  // removed font is not handed out again.
  uint32_t counter; // names embedded fonts without showing addresses
};

// The zeroed block is already a valid empty set: the first add finds count equal to capacity and
// allocates the array.
int Font_Embedded_Fonts_create(Font_Embedded_Fonts **out) {
  *out = (Font_Embedded_Fonts *)Pal_Mem_calloc(1, sizeof **out);
  return *out ? 0 : Error_OutOfMemory;
}

void Font_Embedded_Fonts_destroy(Font_Embedded_Fonts *set) {
  if (set == nullptr) return;
  for (int i = set->count - 1; i >= 0; i--) Font_Object_destroy(set->fonts[i]);
  Pal_Mem_free(set->fonts);
  Pal_Mem_free(set);
}

// Hands the font over to the set on success and leaves it with the caller on error. Duplicates are
// not looked for here. A font entered twice would be destroyed twice, so callers that may meet an
// installed font ask Font_Embedded_Fonts_isInstalled first.
int Font_Embedded_Fonts_add(Font_Embedded_Fonts *set, Font_Object *object) {
  if (set == nullptr || object == nullptr) return Error_BadArgument;
  if (set->count == set->capacity) {
    // Capacity runs 4, 8, 16 and so on.
    int cap = set->capacity ? set->capacity * 2 : 4;
    Font_Object **a = (Font_Object **)Pal_Mem_realloc(set->fonts, (size_t)cap * sizeof *a);
    // The old array is still in place when realloc fails, so the set stays usable.
    if (a == nullptr) return Error_OutOfMemory;
    set->fonts = a;
    set->capacity = cap;
  }
  object->flags |= Font_Object_Flag_Embedded;
  set->fonts[set->count++] = object;
  return 0;
}

void Font_Embedded_Fonts_remove(Font_Embedded_Fonts *set, Font_Object *object) {
  for (int i = 0; set && i < set->count; i++)
    if (set->fonts[i] == object) {
      // Closes the gap. Taking out index 1 of 4 fonts moves the 4 - 1 - 1 = 2 pointers behind it
      // down by one.
      memmove(&set->fonts[i], &set->fonts[i + 1], (size_t)(set->count - i - 1) * sizeof object);
      set->count--;
      // Destroyed only after it has left the array, so the set does not hold a dead pointer even
      // while the destructor runs.
      Font_Object_destroy(object);
      return;
    }
}

// Compares addresses only and does not look into object.
int Font_Embedded_Fonts_isInstalled(const Font_Embedded_Fonts *set, const Font_Object *object) {
  for (int i = 0; set && i < set->count; i++)
    if (set->fonts[i] == object) return 1;
  return 0;
}

// Names need not be unique: the font installed first wins. Fonts without a name are skipped.
Font_Object *Font_Embedded_Fonts_match(const Font_Embedded_Fonts *set, const char *name, uint32_t *cost) {
  if (cost) *cost = 0xFFFF;
  for (int i = 0; set && name && i < set->count; i++)
    if (set->fonts[i]->names && Pal_strcmp(set->fonts[i]->names, name) == 0) {
      if (cost) *cost = 0;
      return set->fonts[i];
    }
  return nullptr;
}

int Font_Embedded_Fonts_enumerate(const Font_Embedded_Fonts *set, Font_Embedded_Fonts_Callback callback,
                                  void *data) {
  if (set == nullptr) return 0;
  // The count is read again on each round. With a null callback the loop is skipped and the call
  // just reports the number of fonts.
  for (int i = 0; callback && i < set->count; i++) callback(i, set->fonts[i], data, set->fonts);
  return set->count;
}

/* ---- embedded TrueType ---------------------------------------------------------------------- */

namespace {

// Builds the font object of a TrueType program (bytes copied), unnamed and
// not installed.
int buildEmbedded(Kelda_Context *ctx, Font_Context *fc, const void *data, size_t length, int preferredKind,
                  int flags, Font_Object **out) {
  *out = nullptr;
  EmbeddedData *d = (EmbeddedData *)Pal_Mem_calloc(1, sizeof *d);
  void *bytes = Pal_Mem_malloc(length);
  Font_Object *o = nullptr;
  // The object is made only when both allocations succeeded, so the error branch has just these
  // two blocks to free.
  int error = d && bytes ? Font_Object_create(ctx, Font_Kind_Embedded, 0, nullptr, &o) : Error_OutOfMemory;
  if (error) {
    Pal_Mem_free(d);
    Pal_Mem_free(bytes);
    return error;
  }
  memcpy(bytes, data, length);
  d->bytes = bytes;
  d->ctx = ctx;
  o->data[Font_Data_Other] = d;
  o->destroyObject = destroyEmbedded;
  error = FileVeneer_registerBlock(ctx, bytes, (uint32_t)length, (uint32_t)length, nullptr, &d->blockId);
  if (error) {
    // Undone by hand, because destroyEmbedded would withdraw a block that was never registered.
    // Both the private data and the destructor are taken off the object before it is destroyed.
    Pal_Mem_free(bytes);
    d->bytes = nullptr;
    o->data[Font_Data_Other] = nullptr;
    Pal_Mem_free(d);
    o->destroyObject = nullptr;
    Font_Object_destroy(o);
    return error;
  }
  char text[64];
  // The block id is written in hexadecimal, so id 26 appears as 1a.
  snprintf(text, sizeof text, "file://root/RAM:%x/.ttf", (unsigned)d->blockId);
  uint16_t *wide = ustrdupchar(text);
  Url *url = wide ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  error = url ? Font_Stream_create(ctx, url, nullptr, 0, Font_Stream_BigEndian, &o->stream) : Error_OutOfMemory;
  Url_destroy(url);
  if (error == 0) error = Font_TrueType_loadFont(o, 0, preferredKind);
  // The reader installs its own destructor: ours frees the copied program
  // and its block registration before handing on to it.
  o->destroyObject = destroyEmbedded;
  // With no cmap table there is nothing to convert, so the identity map takes precedence over the
  // symbol form. Otherwise bit 4 of flags asks for the symbol form even when the font's own
  // encoding kind does not.
  if (error == 0 && Font_TrueType_info(o)->tableLength[Font_Tag_cmap] == 0) o->mapCharsToGlyphs = identityMap;
  else if (error == 0 && (o->encodingKind == 61 || (flags & 4))) error = toSymbolMap(fc, o);
  if (error == 0 && o->stream) error = Font_Stream_close(o->stream);
  if (error) {
    // By now destroyEmbedded is in place, and it releases the stream, the registration, the copied
    // bytes and the private data along with the object.
    Font_Object_destroy(o);
    return error;
  }
  *out = o;
  return 0;
}

// Names a built font and adds it to the set; the font mutex is held.
int installEmbedded(Font_Context *fc, Font_Object *o) {
  Font_Embedded_Fonts *set = nullptr;
  int error = setOf(fc, &set);
  if (error) return error;
  char name[64];
  // Uses the next number without claiming it. The counter moves only after the add has succeeded,
  // so a failed install does not use up a number.
  snprintf(name, sizeof name, "quarelEmbedded:TrueType:%u", (unsigned)(set->counter + 1));
  size_t n = Pal_strlen(name);
  // Allocated before the font joins the set, because nothing may fail after that: an installed
  // font without a name could not be matched.
  char *names = (char *)Pal_Mem_malloc(n + 1);
  if (names == nullptr) return Error_OutOfMemory;
  memcpy(names, name, n + 1);
  error = Font_Embedded_Fonts_add(set, o);
  if (error) {
    Pal_Mem_free(names);
    return error;
  }
  set->counter++;
  Pal_Mem_free(o->names);
  o->names = names;
  return 0;
}

} // namespace

int Font_Embedded_TrueType_getFont(Kelda_Context *ctx, const void *data, size_t length, Font_Object **out,
                                   int preferredKind, int flags) {
  *out = nullptr;
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  if (fc == nullptr) return Error_BadArgument;
  // The upper limit makes sure the length survives the conversion to 32 bits when the block is
  // registered.
  if (data == nullptr || length == 0 || length > 0x7FFFFFFF) return Error_BadArgument;
  Font_Object *o = nullptr;
  // Runs without the mutex. No other thread can see the new object yet, so loading a large program
  // does not hold up matching.
  int error = buildEmbedded(ctx, fc, data, length, preferredKind, flags, &o);
  if (error) return error;
  // Matching reads the set under the font mutex on other threads.
  lockFonts(fc);
  error = installEmbedded(fc, o);
  unlockFonts(fc);
  if (error) {
    // A font that failed to install is not in the set, so it still belongs to this call.
    Font_Object_destroy(o);
    return error;
  }
  *out = o;
  return 0;
}

int Font_Embedded_TrueType_interpret(const void *data, size_t length, Kelda_Context *ctx, Font_Object **font,
                                     int preferredKind, int flags) {
  return Font_Embedded_TrueType_getFont(ctx, data, length, font, preferredKind, flags);
}

int Font_Embedded_TrueType_getNumGlyphs(const Font_Object *font) { return font ? font->glyphCount : 0; }

int Font_Embedded_TrueType_getName(const Font_Object *font, char *buffer, size_t size) {
  return Font_Object_getName(font, buffer, size);
}

void Font_Embedded_destroy(Kelda_Context *ctx, Font_Embedded *font) {
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  Font_Object *o = (Font_Object *)font;
  if (o == nullptr || fc == nullptr || fc->embedded == nullptr) return;
  lockFonts(fc);
  // Handles that still name it find their record emptied.
  int found = 0;
  // Has to come before the removal, which destroys the object that the open fonts still point to.
  // A font that is not in the set is taken out of the open fonts but not destroyed.
  Font_OpenFonts_exciseObject(fc, o, &found);
  Font_Embedded_Fonts_remove(fc->embedded, o);
  unlockFonts(fc);
}

/* ---- a document's own encoding of an embedded font -------------------------------------- */

int Font_Embedded_TrueType_setEncArray(Font_Object *font, const uint16_t *codes, int count) {
  if (font == nullptr || font->kind != Font_Kind_Embedded || (codes == nullptr && count > 0)) return Error_BadArgument;
  EmbeddedData *d = (EmbeddedData *)font->data[Font_Data_Other];
  if (d == nullptr) return Error_BadArgument;
  // Codes past the last glyph are ignored.
  if (count > font->glyphCount) count = font->glyphCount;
  int n = 0;
  for (int g = 0; g < count; g++)
    if (codes[g]) n++;
  // Room for at least one entry, so that an encoding without codes still gets a table. The
  // non-null pointer is what lets the used-character count report 0 for it and -1 for a font that
  // has no encoding.
  EncEntry *table = (EncEntry *)Pal_Mem_malloc((size_t)(n ? n : 1) * sizeof *table);
  if (table == nullptr) return Error_OutOfMemory;
  n = 0;
  // The index is the glyph and the value its character. Code 0 marks a glyph that no character
  // selects, and such glyphs are left out.
  for (int g = 0; g < count; g++)
    if (codes[g]) table[n++] = {codes[g], (uint16_t)g};
  Pal_qsort(table, (size_t)n, sizeof *table, compareEnc);
  // Where several glyphs share a code, the first that has an outline
  // serves for all of them; one entry per code is kept.
  int error = 0, out = 0;
  // Merges runs of equal codes in place; out never passes i, so no unread entry is overwritten.
  // Codes {0, 65, 66, 65} sort to (65,1), (65,3), (66,2). If glyph 1 has no outline and glyph 3
  // has one, the result is (65,3), (66,2).
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && table[j].code == table[i].code) j++;
    // The lowest glyph number serves when none of the run has an outline.
    uint16_t chosen = table[i].glyph;
    // Outlines are looked up only for codes that several glyphs share; a code with a single glyph
    // keeps it unseen.
    for (int k = i; error == 0 && j - i > 1 && k < j; k++) {
      uint32_t offset = 0, length = 0;
      // A font that cannot locate its glyphs leaves length at 0, so the lowest glyph stays chosen.
      error = font->getGlyphOffset ? font->getGlyphOffset(font, table[k].glyph, &offset, &length) : 0;
      if (error == 0 && length > 0) {
        chosen = table[k].glyph;
        break;
      }
    }
    if (error) break;
    table[out++] = {table[i].code, chosen};
    i = j;
  }
  if (error) { // installed as far as it was fixed
    for (int i = out, k = out; i < n; i++)
      if (k == out || table[i].code != table[k - 1].code) table[k++] = table[i], out = k;
  }
  if (font->stream) Error_signalOomIfOom(Font_Stream_close(font->stream));
  // The previous encoding is freed only now, so a call that ran out of memory for the new table
  // has left it in force.
  Pal_Mem_free(d->enc);
  d->enc = table;
  d->encCount = out;
  // encMap reads only the new table, so the map that came with the program is no longer needed.
  Font_TrueType_Cmap_Table_destroy(font);
  font->mapCharsToGlyphs = encMap;
  return error;
}

int Font_Embedded_TrueType_getFontUsedCharsCount(const Font_Object *font) {
  const EmbeddedData *d = font && font->kind == Font_Kind_Embedded ? (const EmbeddedData *)font->data[Font_Data_Other] : nullptr;
  return d && d->enc ? d->encCount : -1;
}

int Font_Embedded_TrueType_getFontUsedChar(const Font_Object *font, int i) {
  const EmbeddedData *d = font && font->kind == Font_Kind_Embedded ? (const EmbeddedData *)font->data[Font_Data_Other] : nullptr;
  // 0 is unambiguous as the answer for a bad index, since setEncArray does not store code 0.
  return d && d->enc && i >= 0 && i < d->encCount ? d->enc[i].code : 0;
}

int Font_getFontUsedCharsCount(const Font_Object *font) {
  if (font == nullptr) return -1;
  if (font->kind == Font_Kind_Forged) return Font_Forge_getFontUsedCharsCount(font);
  return font->kind == Font_Kind_Embedded ? Font_Embedded_TrueType_getFontUsedCharsCount(font) : -1;
}

int Font_getFontUsedChar(const Font_Object *font, int i) {
  if (font && font->kind == Font_Kind_Forged) return Font_Forge_getFontUsedChar(font, i);
  return font && font->kind == Font_Kind_Embedded ? Font_Embedded_TrueType_getFontUsedChar(font, i) : 0;
}

/* ---- forged fonts -------------------------------------------------------------------------- */

namespace {

// Completes a forge and puts it in the embedded-font set unless it is there.
int installForge(Kelda_Context *ctx, Font_Object *font, bool destroyOnError) {
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  if (font == nullptr || font->kind != Font_Kind_Forged) return Error_BadArgument;
  // Without a font context there is neither a set to join nor a mutex to take, so the forge is
  // only completed.
  if (fc == nullptr) {
    int error = Font_Forge_complete(font);
    if (error && destroyOnError) Font_Forge_destroy(font);
    return error;
  }
  lockFonts(fc);
  Font_Embedded_Fonts *set = nullptr;
  // Completed under the mutex, unlike an embedded program, because a forge installed early is
  // already in the set where other threads can match it.
  int error = Font_Forge_complete(font);
  if (error == 0) error = setOf(fc, &set);
  // A forge installed early comes through here again from createDone and must not be entered a
  // second time.
  if (error == 0 && !Font_Embedded_Fonts_isInstalled(set, font)) error = Font_Embedded_Fonts_add(set, font);
  unlockFonts(fc);
  if (error && destroyOnError) Font_Forge_destroy(font);
  return error;
}

} // namespace

// Passes true, so a forge that fails to complete or install is destroyed and the caller must not
// use it again. A null font or one of another kind is refused before that.
int Font_Forge_createDone(Kelda_Context *ctx, Font_Object *font) { return installForge(ctx, font, true); }

// On failure the forge stays with the caller. After success createDone can still follow and
// completes it again.
int Font_Forge_earlyInstall(Kelda_Context *ctx, Font_Object *font) { return installForge(ctx, font, false); }

/* ---- synthesised fonts --------------------------------------------------------------------- */

namespace {

// The base's glyphs become the character codes, so that the standard
// widths and kerning are looked up by code.
int synthMap(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
             uint8_t *fontIndexOf, int *remaining) {
  Font_Object *base = font->base;
  int error = base->mapCharsToGlyphs(base, chars, count, fontIndex, glyphs, fontIndexOf, remaining);
  if (error) return error;
  // The base's glyph only proves that the character exists; the code then takes its place. If the
  // base maps character 65 to glyph 36, the caller gets 65. Positions of other fonts and the
  // values 0 and 0xFFFF are left alone.
  for (int i = 0; i < count; i++)
    if ((fontIndexOf[i] & 7) == fontIndex && glyphs[i] != 0 && glyphs[i] != 0xFFFF) glyphs[i] = chars[i];
  return 0;
}

// Undoes what synthMap did: the code arrives as the glyph, is mapped through the base again as a
// single character, and the base's real glyph is drawn. In the example of 65 and 36, the outline
// of glyph 36 is returned.
int synthOutline(Font_Object *font, uint16_t code, Font_Outline **outline) {
  *outline = nullptr;
  Font_Object *base = font->base;
  uint16_t glyph = 0;
  uint8_t index = 0;
  int remaining = 1;
  int error = base->mapCharsToGlyphs(base, &code, 1, 0, &glyph, &index, &remaining);
  // A code the base does not map returns 0 with a null outline, so it draws as nothing and does
  // not fail.
  if (error || glyph == 0 || base->getOutline == nullptr) return error;
  return base->getOutline(base, glyph, outline);
}

// Takes the same way back through the base as synthOutline. A code without a glyph reports offset
// and length 0.
int synthOffset(Font_Object *font, uint16_t code, uint32_t *offset, uint32_t *length) {
  *offset = *length = 0;
  Font_Object *base = font->base;
  uint16_t glyph = 0;
  uint8_t index = 0;
  int remaining = 1;
  int error = base->mapCharsToGlyphs(base, &code, 1, 0, &glyph, &index, &remaining);
  if (error || glyph == 0 || base->getGlyphOffset == nullptr) return error;
  return base->getGlyphOffset(base, glyph, offset, length);
}

} // namespace

int Font_Synthesis_create(Font_Object *base, Font_CoreMetrics *record, Font_Object **out) {
  *out = nullptr;
  // The record's width function goes into the font's slot without a further test, so a record
  // without one is refused here.
  if (base == nullptr || record == nullptr || record->getWidths == nullptr) return Error_BadArgument;
  Font_Object *o = nullptr;
  int error = Font_Object_create(base->ctx, Font_Kind_Synthesised, base->value, base, &o);
  if (error) return error;
  static const char kPrefix[] = "SynthesisMetrics:";
  size_t n = Pal_strlen(record->name);
  // sizeof kPrefix counts its terminator, which makes room for the final zero: a name of 9
  // characters needs 17 + 9 + 1 = 27 bytes.
  o->names = (char *)Pal_Mem_malloc(sizeof kPrefix + n);
  if (o->names == nullptr) {
    Font_Object_destroy(o);
    return Error_OutOfMemory;
  }
  memcpy(o->names, kPrefix, sizeof kPrefix - 1);
  memcpy(o->names + sizeof kPrefix - 1, record->name, n + 1);
  o->encodingKind = 62;
  o->underlinePosition = record->underlinePosition;
  o->lineThickness = record->underlineThickness;
  o->ascent = record->ascent;
  o->descent = record->descent;
  o->xMin = record->box[0];
  o->yMin = record->box[1];
  o->xMax = record->box[2];
  o->yMax = record->box[3];
  o->averageWidth = base->averageWidth;
  // The record is shared, not copied, and refs is not raised here. Font_Match_destroy finds the
  // record through this slot and lowers the count.
  o->data[Font_Data_Other] = record;
  o->mapCharsToGlyphs = synthMap;
  o->getWidths = record->getWidths;
  o->applyKerns = record->applyKerns;
  o->getOutline = synthOutline;
  o->getGlyphOffset = synthOffset;
  o->exportFont = base->exportFont;
  *out = o;
  return 0;
}

const char *Font_Object_getSynthesisedName(const Font_Object *o) {
  if (o == nullptr || o->kind != Font_Kind_Synthesised || o->names == nullptr) return nullptr;
  // The result points into the font's own name, so it is valid only as long as the font keeps that
  // name.
  const char *colon = Pal_strchr(o->names, ':');
  return colon ? colon + 1 : nullptr;
}

/* ---- altered fonts ------------------------------------------------------------------------- */

namespace {

// One character's metrics, already converted to 1/16384 em and clamped to 16 bits.
struct AlterEntry {
  uint16_t code, advance;
  int16_t xOffset;
};

// Made on the first metric that is set. Entries lie in the order they were added until
// Font_Alter_complete sorts them.
struct AlterTable {
  int count, capacity;
  // All zero until a default is set, so codes without an entry then have no width.
  AlterEntry fallback; // the default entry
  AlterEntry *entries;
};

// Converts 1/1000 em to 1/16384 em, cutting towards zero: 500 gives 8192 and 333 gives 5455. The
// product is formed in 64 bits because it leaves the 32-bit range from 131072 up.
int32_t toFontUnits(int32_t v) { return (int32_t)((int64_t)v * 16384 / 1000); }

AlterEntry entryOf(const Font_AlterMetric &m) {
  int32_t a = toFontUnits(m.advance), x = toFontUnits(m.xOffset);
  AlterEntry e;
  e.code = m.code;
  // A negative advance becomes 0. An advance of 4000 converts to 65536, one more than fits, and is
  // held at 65535 where a plain cast would wrap it to 0.
  e.advance = (uint16_t)(a < 0 ? 0 : a > 0xFFFF ? 0xFFFF : a);
  e.xOffset = (int16_t)(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
  return e;
}

int compareAlter(const void *a, const void *b) {
  const AlterEntry *x = (const AlterEntry *)a, *y = (const AlterEntry *)b;
  return x->code < y->code ? -1 : x->code > y->code ? 1 : 0;
}

// Every position by its character code; an altered font is only asked
// for widths, never drawn.
int alterWidths(Font_Object *font, const uint16_t *codes, int count, int, const uint8_t *, int16_t *xOffsets,
                uint16_t *advances) {
  const AlterTable *t = (const AlterTable *)font->data[Font_Data_Other];
  for (int i = 0; i < count; i++) {
    AlterEntry e = {0, 0, 0};
    // There is no table when neither a default nor a non-zero advance was ever given; each width
    // is then 0.
    if (t) {
      e = t->fallback;
      int lo = 0, hi = t->count;
      // Relies on the ascending order made by Font_Alter_complete.
      while (lo < hi) {
        int m = (lo + hi) / 2;
        if (t->entries[m].code < codes[i]) lo = m + 1;
        else hi = m;
      }
      if (lo < t->count && t->entries[lo].code == codes[i]) e = t->entries[lo];
    }
    advances[i] = e.advance;
    if (xOffsets) xOffsets[i] = e.xOffset;
  }
  return 0;
}

void destroyAlter(Font_Object *font) {
  AlterTable *t = (AlterTable *)font->data[Font_Data_Other];
  if (t) Pal_Mem_free(t->entries);
  Pal_Mem_free(t);
  Pal_Mem_free(font);
}

// With make set, null means out of memory; without it, null means only that no metrics were given.
AlterTable *tableOf(Font_Object *alter, bool make) {
  AlterTable *t = (AlterTable *)alter->data[Font_Data_Other];
  if (t == nullptr && make) {
    t = (AlterTable *)Pal_Mem_calloc(1, sizeof *t);
    alter->data[Font_Data_Other] = t;
  }
  return t;
}


} // namespace

int Font_Alter_createFromFontObject(Font_Object *font, Font_Object **out) {
  *out = nullptr;
  if (font == nullptr) return Error_BadArgument;
  Font_Object *o = nullptr;
  int error = Font_Object_create(font->ctx, Font_Kind_Altered, font->value, font, &o);
  if (error) return error;
  // Set as soon as the object exists, so that the table added later is freed with it.
  o->destroyObject = destroyAlter;
  *out = o;
  return 0;
}

int Font_Alter_create(Kelda_Context *ctx, const char *const *names, int count, uint32_t request, Font_Object **out) {
  *out = nullptr;
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  if (fc == nullptr) return Error_Font_NoFonts;
  if (names == nullptr || count < 1) return Error_BadArgument;
  // Matching reads the embedded-font set, so the mutex is held until the matched fonts have been
  // released.
  lockFonts(fc);
  Font_Object *list[Font_MaxHandleFonts];
  int n = 0, primary = 0;
  int error = Font_Match_create(ctx, fc, names, count, request, list, &n, &primary, nullptr, nullptr);
  if (error == 0 && n == 0) error = Error_Font_NoFonts;
  if (error == 0) {
    // Follows base to the end, so that the altered font wraps a real font and not a synthesised
    // one or a clone.
    Font_Object *inner = list[0];
    while (inner->base) inner = inner->base;
    error = Font_Alter_createFromFontObject(inner, out);
  }
  // Runs after failure too. The wrapped font survives this: only synthesised fonts are destroyed
  // here, and those have a base, while the wrapped font has none.
  Font_Match_destroy(fc, list, n, nullptr);
  unlockFonts(fc);
  return error;
}

int Font_Alter_setMetrics(Font_Object *alter, const Font_AlterMetric *metrics, int count) {
  if (alter == nullptr || alter->kind != Font_Kind_Altered || (metrics == nullptr && count > 0)) return Error_BadArgument;
  // Counted first, so the table grows at most once and a failed allocation leaves the earlier
  // metrics untouched.
  int wanted = 0;
  for (int i = 0; i < count; i++)
    if (metrics[i].advance != 0) wanted++;
  if (wanted == 0) return 0;
  AlterTable *t = tableOf(alter, true);
  if (t == nullptr) return Error_OutOfMemory;
  if (t->count + wanted > t->capacity) {
    // Starts at 256 and doubles until everything fits: 300 new entries in an empty table give a
    // capacity of 512.
    int cap = t->capacity ? t->capacity : 256;
    while (cap < t->count + wanted) cap *= 2;
    AlterEntry *e = (AlterEntry *)Pal_Mem_realloc(t->entries, (size_t)cap * sizeof *e);
    if (e == nullptr) return Error_OutOfMemory;
    t->entries = e;
    t->capacity = cap;
  }
  // Appends without sorting, so metrics belong before Font_Alter_createDone, which does not
  // complete an installed font again. A metric with advance 0 is dropped, and its code takes the
  // default width.
  for (int i = 0; i < count; i++)
    if (metrics[i].advance != 0) t->entries[t->count++] = entryOf(metrics[i]);
  return 0;
}

int Font_Alter_setDefaultMetrics(Font_Object *alter, const Font_AlterMetric *metric) {
  if (alter == nullptr || alter->kind != Font_Kind_Altered || metric == nullptr) return Error_BadArgument;
  AlterTable *t = tableOf(alter, true);
  if (t == nullptr) return Error_OutOfMemory;
  // The code in metric plays no part, because the default is used without a search.
  t->fallback = entryOf(*metric);
  return 0;
}

int Font_setFontName(const char *name, Font_Object *alter) {
  if (alter == nullptr) return Error_BadArgument;
  char *copy = nullptr;
  if (name) {
    size_t n = Pal_strlen(name);
    copy = (char *)Pal_Mem_malloc(n + 1);
    if (copy == nullptr) return Error_OutOfMemory;
    memcpy(copy, name, n + 1);
  }
  // The old name is freed only after the copy exists, so name may point into it and running out of
  // memory leaves it in place.
  Pal_Mem_free(alter->names);
  alter->names = copy;
  return 0;
}

int Font_Alter_complete(Font_Object *alter, uint32_t number) {
  // Named by a number: the engine's addresses never reach a document.
  char name[64];
  snprintf(name, sizeof name, "quarelEmbedded:Alter:%u", (unsigned)number);
  const char *own = alter->names;
  // The name built below contains a colon itself, so completing the font again does not add a
  // second prefix.
  if (own == nullptr || Pal_strchr(own, ':') == nullptr) {
    // With number 7, the name Body becomes quarelEmbedded:Alter:7Body, and a missing name gives
    // quarelEmbedded:Alter:7: instead. The length 1 stands for that single colon.
    size_t a = Pal_strlen(name), b = own ? Pal_strlen(own) : 1;
    char *full = (char *)Pal_Mem_malloc(a + b + 1);
    if (full == nullptr) return Error_OutOfMemory;
    memcpy(full, name, a);
    if (own) memcpy(full + a, own, b + 1);
    else memcpy(full + a, ":", 2);
    Pal_Mem_free(alter->names);
    alter->names = full;
  }
  // With these slots empty the font answers only for widths, and alterWidths takes character codes
  // directly, so no map is needed.
  alter->mapCharsToGlyphs = nullptr;
  alter->applyKerns = nullptr;
  alter->getOutline = nullptr;
  alter->getWidths = alterWidths;
  Font_Object_createDone(alter);
  AlterTable *t = tableOf(alter, false);
  // Has to follow the last metric, since alterWidths finds its entries by binary search.
  if (t && t->count) Pal_qsort(t->entries, (size_t)t->count, sizeof *t->entries, compareAlter);
  return 0;
}

int Font_Alter_createDone(Kelda_Context *ctx, Font_Object *alter) {
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  if (fc == nullptr || alter == nullptr || alter->kind != Font_Kind_Altered) return Error_BadArgument;
  lockFonts(fc);
  Font_Embedded_Fonts *set = nullptr;
  int error = setOf(fc, &set);
  // A second call for an installed font changes nothing and returns 0.
  if (error == 0 && !Font_Embedded_Fonts_isInstalled(set, alter)) {
    // The number is used up even when completion fails, so numbers may be skipped but are not
    // given twice. Completion comes before the add because matching finds the font by the name
    // made here.
    error = Font_Alter_complete(alter, ++set->counter);
    if (error == 0) error = Font_Embedded_Fonts_add(set, alter);
  }
  unlockFonts(fc);
  return error;
}

int Font_Alter_getName(const Font_Object *alter, char *buffer, size_t size) {
  if (alter == nullptr || buffer == nullptr) return Error_BadArgument;
  return Font_Object_getName(alter, buffer, size);
}

void Font_Alter_destroy(Font_Object *alter) { Font_Object_destroy(alter); }

int Font_setTextTranslator(Kelda_Context *ctx, Font_Object *object, void *data,
                           int (*translate)(void *data, uint16_t *codes, int count), void (*release)(void *data)) {
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  if (object == nullptr) return Error_BadArgument;
  if (fc) lockFonts(fc);
  // The old release function is called only when there is old data, and before the new values are
  // stored. It runs even if the new data is the same pointer.
  if (object->translator.release && object->translator.data) object->translator.release(object->translator.data);
  object->translator.data = data;
  object->translator.translate = translate;
  object->translator.release = release;
  if (fc) unlockFonts(fc);
  return 0;
}

void Font_Match_destroy(Font_Context *fc, Font_Object **objects, int count, Font_Object *extra) {
  // Goes one round past the end of the array, and that last round handles extra.
  for (int i = 0; i <= count; i++) {
    Font_Object *o = i < count ? objects[i] : extra;
    if (o == nullptr) continue;
    if (o->kind == Font_Kind_Synthesised) {
      Font_CoreMetrics *rec = (Font_CoreMetrics *)o->data[Font_Data_Other];
      // Several synthesised fonts can share one record, and the last one to go deletes it. This
      // happens before the font is destroyed, because the record is reached through the font.
      if (rec && --rec->refs <= 0) {
        rec->refs = 0;
        Font_Metrics_delCoreMetrics(fc ? fc->metrics : nullptr, rec);
      }
      Font_Object_destroy(o);
    }
    // Forged and altered fonts in the embedded-font set are not matching's:
    // their document declared them and still names them (a page drawn
    // after the handle that loaded it closed opens them again by name).
    // They go with Font_Embedded_destroy or the engine.
    if (i < count) objects[i] = nullptr;
  }
}

/* ---- clones of another weight ---------------------------------------------------------------- */

namespace {

// Passes the base as the font argument, not the clone, because the base's functions look for their
// data in the object they are given. The width, offset and kerning functions below do the same.
int cloneMap(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
             uint8_t *fontIndexOf, int *remaining) {
  return font->base->mapCharsToGlyphs(font->base, chars, count, fontIndex, glyphs, fontIndexOf, remaining);
}

int cloneWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
                int16_t *xOffsets, uint16_t *advances) {
  return font->base->getWidths(font->base, glyphs, count, fontIndex, fontIndexOf, xOffsets, advances);
}

int cloneOffset(Font_Object *font, uint16_t glyph, uint32_t *offset, uint32_t *length) {
  return font->base->getGlyphOffset(font->base, glyph, offset, length);
}

int cloneKerns(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
               int16_t *adjustments) {
  return font->base->applyKerns(font->base, glyphs, count, fontIndex, fontIndexOf, adjustments);
}

} // namespace

int Font_Clone_create(Font_Object *font, uint32_t weight, Font_Object **out) {
  *out = nullptr;
  if (font == nullptr) return Error_BadArgument;
  // Steps back to the original so that clones do not form a chain and each call is forwarded only
  // once.
  if ((font->flags & Font_Object_Flag_Clone) && font->base) font = font->base;
  Font_Object *o = nullptr;
  int error = Font_Object_create(font->ctx, font->kind, font->value, font, &o);
  if (error) return error;
  // The clone has the same kind as its original, so this flag is what tells them apart.
  o->flags |= Font_Object_Flag_Clone;
  if (font->names) {
    size_t n = Pal_strlen(font->names);
    o->names = (char *)Pal_Mem_malloc(n + 1);
    if (o->names == nullptr) {
      Font_Object_destroy(o);
      return Error_OutOfMemory;
    }
    memcpy(o->names, font->names, n + 1);
  }
  // Only the low four bits are exchanged: characteristics 0x35 with weight 9 become 0x39.
  o->characteristics = (font->characteristics & ~0xFu) | (weight & 0xF);
  o->averageWidth = font->averageWidth;
  o->mapCharsToGlyphs = cloneMap;
  o->getWidths = cloneWidths;
  o->getGlyphOffset = cloneOffset;
  o->applyKerns = cloneKerns;
  // Copied instead of forwarded, so the function receives the clone and finds the new weight in
  // its characteristics.
  o->getOutline = font->getOutline; // drawn at the clone's own weight
  o->findGlyphClass = font->findGlyphClass;
  o->glyphSubst = font->glyphSubst;
  *out = o;
  return 0;
}
