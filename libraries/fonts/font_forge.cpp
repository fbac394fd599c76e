// The font forge: growable character-map, metrics and outline tables, kept
// at one position per glyph, and the font operations that read them.
#include "libraries/fonts/font_forge.h"

#include <stdio.h>
#include <string.h>

#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_units.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

// Maps a character code to a glyph number. The committed entries are kept sorted by code, so after
// a commit an entry's place no longer tells its glyph; glyph is what indexes the outlines.
struct CharEntry {
  uint16_t code, glyph;
};
struct MetricEntry {
  uint16_t glyph;
  int16_t advance, bearing;
};
// The key holds the right glyph in the high 16 bits and the left glyph in the low 16: left 5
// followed by right 7 gives 0x00070005.
struct KernEntry {
  uint32_t key;
  int32_t adjustment;
};
struct PartEntry {
  uint32_t key;
  Font_Outline *outline;
};

// Values below CodePages in a slot are table indexes, so the two markers must stay above that
// range and fit in a byte.
enum { CodePages = 4, PageSearched = 0xFF, PageEmpty = 0xFE };
struct CodeTable {
  uint8_t slot[256]; // per block of 256 codes: its table, PageEmpty or PageSearched
  uint16_t glyphs[CodePages][256];
};

// Entries 0 to committed - 1 are sorted and visible to lookups. The pending ones follow in the
// order they were added and stay unseen until Font_Forge_complete sorts them in. The outlines
// array is never sorted: its index is the glyph number. The forge owns the outlines of both
// ranges.
struct Forge {
  int capacity; // of the three per-glyph arrays
  int committed, pending;
  CharEntry *chars;
  MetricEntry *metrics;
  Font_Outline **outlines;
  KernEntry *kerns; // optional
  int kernCount, kernCommitted;
  PartEntry *parts; // optional
  int partCount;
  // What findChar gives each code (its glyph, 0 for none), made when the
  // tables are committed, for the first few blocks of 256 codes that hold
  // characters; null when it could not be made.
  CodeTable *codes;
};

// The kind is checked before the cast because the same data slot may hold something else in
// another kind of font.
Forge *forgeOf(const Font_Object *font) {
  return font && font->kind == Font_Kind_Forged ? (Forge *)font->data[Font_Data_Other] : nullptr;
}

// The mutex belongs to the font context, so fonts of one context share it. Without a context or a
// ready mutex nothing is locked, and unlock makes the same test so that the pair matches.
void lock(Font_Object *font) {
  Font_Context *fc = font->ctx ? Fonts_slot(font->ctx)->fonts : nullptr;
  if (fc && fc->mutexReady) Pal_Thread_doMutexLock(&fc->mutex);
}
void unlock(Font_Object *font) {
  Font_Context *fc = font->ctx ? Fonts_slot(font->ctx)->fonts : nullptr;
  if (fc && fc->mutexReady) Pal_Thread_doMutexUnlock(&fc->mutex);
}

// Design units to font units, in 64 bits and clamped to 16 bits.
int16_t toFontUnits(int32_t v, int unitsPerEm) {
  // The product can exceed 32 bits, hence the 64-bit step. A unitsPerEm of 0 counts as 1000, and
  // the division drops the fraction toward zero. With 1000 units per em, 500 becomes half of
  // Font_Unit_Em.
  int64_t r = (int64_t)v * Font_Unit_Em / (unitsPerEm ? unitsPerEm : 1000);
  if (r > INT16_MAX) r = INT16_MAX;
  if (r < INT16_MIN) r = INT16_MIN;
  return (int16_t)r;
}

void destroyForge(Font_Object *font) {
  Forge *f = (Forge *)font->data[Font_Data_Other];
  // Font_Forge_create can fail before the forge is allocated, which leaves only the object to
  // free.
  if (f == nullptr) {
    Pal_Mem_free(font);
    return;
  }
  // Pending outlines are owned too, so a font that was never completed must release them as well.
  int total = f->committed + f->pending;
  for (int i = 0; i < total; i++) Font_Outline_destroy(f->outlines[i]);
  for (int i = 0; i < f->partCount; i++) Font_Outline_destroy(f->parts[i].outline);
  Pal_Mem_free(f->chars);
  Pal_Mem_free(f->metrics);
  Pal_Mem_free(f->outlines);
  Pal_Mem_free(f->kerns);
  Pal_Mem_free(f->parts);
  Pal_Mem_free(f->codes);
  Pal_Mem_free(f);
  Pal_Mem_free(font);
}

// Both codes are 16 bits wide, so the difference cannot overflow an int.
int compareChars(const void *a, const void *b) {
  return (int)((const CharEntry *)a)->code - (int)((const CharEntry *)b)->code;
}
int compareMetrics(const void *a, const void *b) {
  return (int)((const MetricEntry *)a)->glyph - (int)((const MetricEntry *)b)->glyph;
}
// The keys use all 32 bits, so a subtraction could wrap and give the wrong sign; they are compared
// instead.
int compareKerns(const void *a, const void *b) {
  uint32_t x = ((const KernEntry *)a)->key, y = ((const KernEntry *)b)->key;
  return x < y ? -1 : x > y;
}

// Binary search over the committed entries, which must be sorted by code. When a code was added
// more than once, the entry that a probe meets first wins.
const CharEntry *findChar(const Forge *f, uint16_t code) {
  int lo = 0, hi = f->committed - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (f->chars[mid].code == code) return &f->chars[mid];
    if (f->chars[mid].code < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

const MetricEntry *findMetric(const Forge *f, uint16_t glyph) {
  // Glyphs are numbered by their place, so the entry is normally there.
  if (glyph < f->committed && f->metrics[glyph].glyph == glyph) return &f->metrics[glyph];
  // Reached when the place does not match, including a glyph that is still pending; such a glyph
  // is not found and gives null.
  int lo = 0, hi = f->committed - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (f->metrics[mid].glyph == glyph) return &f->metrics[mid];
    if (f->metrics[mid].glyph < glyph) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// The glyphs of the first CodePages blocks of 256 codes that hold
// characters, looked up once; blocks without characters answer 0 and the
// rest are searched.
void makeCodeTable(Forge *f) {
  // An existing table is refilled in place. A failed allocation is no error, as forgeMap then
  // searches for each code.
  if (f->codes == nullptr) f->codes = (CodeTable *)Pal_Mem_malloc(sizeof(CodeTable));
  CodeTable *t = f->codes;
  if (t == nullptr) return;
  memset(t->slot, PageEmpty, sizeof t->slot);
  int pages = 0;
  // The characters are sorted, so the lowest blocks get the tables. With characters in blocks 0,
  // 1, 4, 32 and 33, the first four take slots 0 to 3 and block 33 is marked PageSearched.
  for (int i = 0; i < f->committed; i++) {
    int page = f->chars[i].code >> 8;
    if (t->slot[page] != PageEmpty) continue;
    if (pages == CodePages) {
      t->slot[page] = PageSearched;
      continue;
    }
    t->slot[page] = (uint8_t)pages;
    for (int c = 0; c < 256; c++) {
      // Filling through findChar makes the table agree with the search even for duplicate codes.
      const CharEntry *e = findChar(f, (uint16_t)(page << 8 | c));
      t->glyphs[pages][c] = e != nullptr ? e->glyph : 0;
    }
    pages++;
  }
}

// Fills in the glyphs still at 0 and leaves the others alone, so several fonts can be tried in
// turn over the same arrays. The remaining count drops with each glyph found, and the loop ends
// early at 0.
int forgeMap(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
             uint8_t *fontIndexOf, int *remaining) {
  Forge *f = forgeOf(font);
  if (f == nullptr) return 0;
  for (int i = 0; i < count && *remaining > 0; i++) {
    if (glyphs[i] != 0) continue;
    uint16_t glyph = 0;
    // Code 0x0141 looks at slot[1] and, if that block has a table, at entry 0x41. A block marked
    // PageEmpty falls through with glyph 0 and needs no search.
    uint8_t slot = f->codes != nullptr ? f->codes->slot[chars[i] >> 8] : (uint8_t)PageSearched;
    if (slot < CodePages) {
      glyph = f->codes->glyphs[slot][chars[i] & 255];
    } else if (slot == PageSearched) {
      const CharEntry *e = findChar(f, chars[i]);
      if (e != nullptr) glyph = e->glyph;
    }
    if (glyph == 0) continue;
    glyphs[i] = glyph;
    // The low three bits name the font that supplied the glyph and the other five are kept: 0x18
    // with font index 2 becomes 0x1A.
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  return 0;
}

int forgeWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                const uint8_t *fontIndexOf, int16_t *bearings, uint16_t *advances) {
  Forge *f = forgeOf(font);
  for (int i = 0; i < count; i++) {
    // Glyphs taken from another font are skipped, so their widths stay as that font wrote them.
    if ((fontIndexOf[i] & 7) != (fontIndex & 7)) continue;
    // Glyph 0xFFFF and glyphs without an entry get zero widths.
    const MetricEntry *m = f && glyphs[i] != 0xFFFF ? findMetric(f, glyphs[i]) : nullptr;
    bearings[i] = m ? m->bearing : 0;
    advances[i] = m ? (uint16_t)m->advance : 0;
  }
  return 0;
}

int forgeKerns(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
               const uint8_t *fontIndexOf, int16_t *advances) {
  Forge *f = forgeOf(font);
  if (f == nullptr || f->kerns == nullptr || count < 2) return 0;
  for (int i = 1; i < count; i++) {
    // A pair is adjusted when both of its glyphs come from this font, since glyph numbers of
    // different fonts cannot be compared.
    if ((fontIndexOf[i - 1] & 7) != (fontIndex & 7) || (fontIndexOf[i] & 7) != (fontIndex & 7)) continue;
    uint32_t key = (uint32_t)glyphs[i] << 16 | glyphs[i - 1];
    int lo = 0, hi = f->kernCommitted - 1;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      if (f->kerns[mid].key == key) {
        // The adjustment goes to the left glyph's advance, which moves the right glyph and all
        // that follows it.
        advances[i - 1] = (int16_t)(advances[i - 1] + f->kerns[mid].adjustment);
        break;
      }
      if (f->kerns[mid].key < key) lo = mid + 1;
      else hi = mid - 1;
    }
  }
  return 0;
}

// Reads a little-endian signed value byte by byte, so p needs no alignment: bytes FE FF give -2.
int16_t get16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

// A new outline for a stored one: kind 0 and plain kind 1 outlines are
// copied; a composite is rebuilt from its base and accent glyphs, nested at
// most Font_Forge_MaxDepth deep (a cycle runs into that bound).
int rebuild(Font_Object *font, Forge *f, uint16_t glyph, int depth, Font_Outline **out) {
  *out = nullptr;
  if (depth > Font_Forge_MaxDepth) return Error_Font_Recursive;
  // Unknown glyphs and empty outlines are no error: the result is 0 with a null outline.
  if (glyph >= f->committed) return 0;
  const Font_Outline *src = f->outlines[glyph];
  if (src == nullptr || src->data == nullptr || src->lastSize == 0) return 0;
  if (src->kind == Font_Outline_Bezier && (src->data[0] & 0x0F) == Font_Outline_Cmd_Composite &&
      src->lastOffset + src->lastSize >= 9) {
    // The record is 9 bytes: the command, the base's character code, the accent's code, then the
    // accent's x and y offsets.
    const uint8_t *p = src->data;
    uint16_t codes[2] = {(uint16_t)get16(p + 1), (uint16_t)get16(p + 3)};
    int32_t dx = get16(p + 5), dy = get16(p + 7);
    uint16_t glyphs[2] = {0, 0};
    uint8_t index[2] = {0, 0};
    int remaining = 2;
    // The record holds character codes, not glyph numbers. A code that does not map leaves glyph
    // 0, so the zero glyph's outline stands in for that part.
    forgeMap(font, codes, 2, 0, glyphs, index, &remaining);
    Font_Outline *base = nullptr, *accent = nullptr;
    int error = rebuild(font, f, glyphs[0], depth + 1, &base);
    if (error == 0) error = rebuild(font, f, glyphs[1], depth + 1, &accent);
    // The join needs a target, so an accent without a base is joined to a new empty outline.
    if (error == 0 && base == nullptr && accent != nullptr) {
      error = Font_Outline_create(&base, Font_Outline_Bezier);
    }
    if (error == 0 && accent != nullptr) error = Font_Outline_Bezier_join(base, accent, dx, dy, 1);
    if (error == 0 && accent != nullptr) error = Font_Outline_createDone(base);
    // The accent is a temporary copy and is released on success and on failure alike; on success
    // the base passes to the caller.
    Font_Outline_destroy(accent);
    if (error) {
      Font_Outline_destroy(base);
      return error;
    }
    *out = base;
    return 0;
  }
  *out = Font_Outline_Bspline_dump(src);
  return *out ? 0 : Error_OutOfMemory;
}

} // namespace

// The caller receives a new outline of its own, and the stored one is left as it is. Glyphs that
// are not yet committed give null.
int Font_Forge_getOutline(Font_Object *font, uint16_t glyph, Font_Outline **outline) {
  Forge *f = forgeOf(font);
  if (f == nullptr || f->outlines == nullptr) return 0;
  *outline = nullptr;
  return rebuild(font, f, glyph, 0, outline);
}

// On success the forge takes over the outline; on an error it still belongs to the caller, who
// must destroy it. A new glyph is numbered by its position and becomes visible with the next
// Font_Forge_complete.
int Font_Forge_addOutline(Font_Object *font, uint16_t code, Font_Outline *outline,
                          int32_t leftSideBearing, int32_t advance) {
  Forge *f = forgeOf(font);
  if (f == nullptr) return Error_BadArgument;
  lock(font);
  int total = f->committed + f->pending;
  int16_t adv = toFontUnits(advance, font->unitsPerEm), lsb = toFontUnits(leftSideBearing, font->unitsPerEm);
  // Code 0 sorts first and is never added twice, so its entry is at position 0 in all three
  // arrays, before and after a commit. The replacement takes effect at once and frees the old
  // outline.
  if (code == 0 && total > 0) {
    Font_Outline_destroy(f->outlines[0]);
    f->outlines[0] = outline;
    f->chars[0] = CharEntry{0, 0};
    f->metrics[0] = MetricEntry{0, adv, lsb};
    // The first entry changed in place: the code table is made again at
    // the next commit, and until then findChar answers.
    Pal_Mem_free(f->codes);
    f->codes = nullptr;
    unlock(font);
    return 0;
  }
  if (total >= Font_Forge_MaxGlyphs) {
    unlock(font);
    return Error_OutOfMemory;
  }
  if (total == f->capacity) {
    // Doubles from 8 until it passes the old capacity, which may be any number after a commit
    // trimmed the arrays: 0 gives 8, and 20 gives 32.
    int cap = 8;
    while (cap <= f->capacity) cap *= 2;
    CharEntry *c = (CharEntry *)Pal_Mem_realloc(f->chars, (size_t)cap * sizeof *c);
    // Each moved block is stored at once because realloc has released the old one. The capacity is
    // raised after all three have grown, so a failure midway leaves the forge usable with its old
    // limit.
    if (c) f->chars = c;
    MetricEntry *m = c ? (MetricEntry *)Pal_Mem_realloc(f->metrics, (size_t)cap * sizeof *m) : nullptr;
    if (m) f->metrics = m;
    Font_Outline **o = m ? (Font_Outline **)Pal_Mem_realloc(f->outlines, (size_t)cap * sizeof *o) : nullptr;
    if (o == nullptr) {
      unlock(font);
      return Error_OutOfMemory;
    }
    f->outlines = o;
    f->capacity = cap;
  }
  f->outlines[total] = outline;
  f->chars[total] = CharEntry{code, (uint16_t)total};
  f->metrics[total] = MetricEntry{(uint16_t)total, adv, lsb};
  f->pending++;
  font->glyphCount2 = (uint16_t)f->pending;
  unlock(font);
  return 0;
}

int Font_Forge_create(Kelda_Context *ctx, const char *name, int unitsPerEm, uintptr_t value,
                      Font_Object **font) {
  (void)name;
  *font = nullptr;
  Font_Object *o = nullptr;
  if (Font_Object_create(ctx, Font_Kind_Forged, value, nullptr, &o) != 0) return Error_OutOfMemory;
  // Set before the steps that can fail, so that their cleanup goes through destroyForge.
  o->destroyObject = destroyForge;
  // The local value is corrected too, as the zero glyph and its advance below are made from it.
  if (unitsPerEm <= 0 || unitsPerEm > 0xFFFF) unitsPerEm = 1000;
  o->unitsPerEm = (uint16_t)unitsPerEm;
  // Named by a counter: the engine's addresses never reach a document.
  Font_Context *fc = ctx ? Fonts_slot(ctx)->fonts : nullptr;
  uint32_t number = 0;
  if (fc) {
    if (fc->mutexReady) Pal_Thread_doMutexLock(&fc->mutex);
    number = ++fc->forgeCounter;
    if (fc->mutexReady) Pal_Thread_doMutexUnlock(&fc->mutex);
  }
  char names[64];
  snprintf(names, sizeof names, "quarelEmbedded:Forge:%u", (unsigned)number);
  size_t n = strlen(names);
  o->names = (char *)Pal_Mem_malloc(n + 1);
  Forge *f = (Forge *)Pal_Mem_calloc(1, sizeof *f);
  o->data[Font_Data_Other] = f;
  Font_Outline *zero = o->names && f ? Font_Outline_createGlyphZero(unitsPerEm) : nullptr;
  if (zero == nullptr) {
    Font_Object_destroy(o);
    return Error_OutOfMemory;
  }
  memcpy(o->names, names, n + 1);
  // The forge is still empty here, so the zero glyph takes the append path and becomes glyph 0,
  // pending until the font is completed.
  if (Font_Forge_addOutline(o, 0, zero, 0, Font_Outline_glyphZeroMetrics(unitsPerEm)) != 0) {
    Font_Outline_destroy(zero);
    Font_Object_destroy(o);
    return Error_OutOfMemory;
  }
  o->ascent = 14600;
  o->descent = -3536;
  o->underlinePosition = -1784;
  o->lineThickness = 800;
  o->overlinePosition = 14600;
  o->lineGap = 0;
  o->getOutline = Font_Forge_getOutline;
  o->mapCharsToGlyphs = forgeMap;
  o->getWidths = forgeWidths;
  o->applyKerns = forgeKerns;
  Font_Object_createDone(o);
  *font = o;
  return 0;
}

// Replaces the zero glyph with an empty outline that has the given metrics, so characters without
// a glyph draw nothing but keep this advance.
int Font_Forge_setDefaultMetrics(Font_Object *font, int32_t leftSideBearing, int32_t advance) {
  Font_Outline *o = nullptr;
  int error = Font_Outline_create(&o, Font_Outline_Bezier);
  if (error == 0) error = Font_Outline_createDone(o);
  if (error == 0) error = Font_Forge_addOutline(font, 0, o, leftSideBearing, advance);
  if (error) Font_Outline_destroy(o);
  return error;
}

// Makes pending glyphs visible to lookups. It may be called again after more glyphs are added: the
// old and new entries are then sorted together, while glyph numbers stay the same.
int Font_Forge_complete(Font_Object *font) {
  Forge *f = forgeOf(font);
  if (f == nullptr) return Error_BadArgument;
  int total = f->committed + f->pending;
  if (total < f->capacity && total > 0) {
    CharEntry *c = (CharEntry *)Pal_Mem_realloc(f->chars, (size_t)total * sizeof *c);
    if (c) f->chars = c;
    MetricEntry *m = c ? (MetricEntry *)Pal_Mem_realloc(f->metrics, (size_t)total * sizeof *m) : nullptr;
    if (m) f->metrics = m;
    Font_Outline **o = m ? (Font_Outline **)Pal_Mem_realloc(f->outlines, (size_t)total * sizeof *o) : nullptr;
    if (o == nullptr) return Error_OutOfMemory;
    f->outlines = o;
    f->capacity = total;
  }
  // Only the character and metric entries are sorted; sorting the outlines would break their
  // numbering by glyph.
  Pal_qsort(f->chars, (size_t)total, sizeof *f->chars, compareChars);
  Pal_qsort(f->metrics, (size_t)total, sizeof *f->metrics, compareMetrics);
  f->committed = total;
  f->pending = 0;
  // Must follow the sort and the new committed count, because it looks codes up with findChar.
  makeCodeTable(f);
  font->glyphCount = (uint16_t)total;
  font->glyphCount2 = 0;
  if (f->kerns) {
    Pal_qsort(f->kerns, (size_t)f->kernCount, sizeof *f->kerns, compareKerns);
    f->kernCommitted = f->kernCount;
  }
  return 0;
}

void Font_Forge_destroy(Font_Object *font) { Font_Object_destroy(font); }

int Font_Forge_getName(const Font_Object *font, char *buffer, size_t size) {
  return Font_Object_getName(font, buffer, size);
}

// Counts the committed entries, including the zero glyph's; -1 when the font is not a forged one.
int Font_Forge_getFontUsedCharsCount(const Font_Object *font) {
  Forge *f = forgeOf(font);
  return f ? f->committed : -1;
}

// Characters come in ascending code order, and n = 0 is the zero glyph's code 0. An index out of
// range also gives 0, so callers should bound n by the count.
int Font_Forge_getFontUsedChar(const Font_Object *font, int n) {
  Forge *f = forgeOf(font);
  return f && n >= 0 && n < f->committed ? f->chars[n].code : 0;
}
