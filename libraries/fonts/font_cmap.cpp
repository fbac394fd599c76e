/*
 * Decodes a font's cmap subtable into tables in memory and answers character lookups from them.
 * Control enters at Font_TrueType_mapCharsToGlyphs, which opens the subtable, picks the registry's
 * driver by format number, has its load function fill the font's record, and then puts the
 * driver's map function in its own place in the font object. From then on calls go straight to
 * mapRun, which applies that format's lookup to each character. The record owns the decoded data
 * and carries the function that frees it. A format must be registered before a font that uses it
 * is first mapped, or the mapping fails as unsupported.
 */
#include "libraries/fonts/font_cmap.h"

#include <string.h>

#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_reader.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Indexes into Font_Cmap_Registry::formats, so the order must match that array and the count must
// not exceed Font_Cmap_FormatCount.
enum { F0, F2, F4, F6, F12, F9998, F9999 };

// Null until a map is loaded. mapRun reads through it unchecked, so a driver's map function may be
// installed only once the record holds its data.
Font_Cmap_Record *recordOf(Font_Object *font) { return (Font_Cmap_Record *)font->data[Font_Data_Cmap]; }

// The shared lookup protocol over a per-format lookup of one character. A
// surrogate pair is looked up as the one character it encodes, at its high
// half (the caller sets the low half aside); only maps of 32-bit codes
// (Wide) hold characters past U+FFFF.
template <bool Wide = false, typename Lookup>
int mapRun(Font_Object *font, const uint16_t *chars, int count, int fontIndex, uint16_t *glyphs,
           uint8_t *fontIndexOf, int *remaining, Lookup lookup) {
  const void *data = recordOf(font)->data;
  for (int i = 0; i < count && *remaining > 0; i++) {
    // Characters that already have a glyph are kept, so the same arrays can be run through several
    // fonts, each filling only the gaps.
    if (glyphs[i] != 0) continue;
    uint32_t code = chars[i];
    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half without
    // its partner, or at the end of the run, is looked up as its own value.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000)
      code = 0x10000 + ((code - 0xD800) << 10) + (chars[i + 1] - 0xDC00u);
    uint16_t g = 0;
    // A narrow map leaves g at 0 for a code past U+FFFF. Cutting the code to 16 bits would look up
    // an unrelated character instead: 0x1F600 would become 0xF600.
    if (code <= 0xFFFF) g = lookup(data, (uint16_t)code);
    else if constexpr (Wide) g = lookup(data, code);
    if (g == 0) continue;
    glyphs[i] = g;
    fontIndexOf[i] = (uint8_t)((fontIndexOf[i] & ~7) | (fontIndex & 7));
    --*remaining;
  }
  // Characters without a glyph are not an error; the caller sees them in *remaining and in the
  // zeros left in glyphs.
  return 0;
}

// Reads the rest of the frame into a new buffer of 16-bit values.
int readRest16(Font_Stream *s, uint16_t **out, uint32_t *units) {
  // Halving drops an odd last byte. The two extra bytes in the allocation keep the request
  // non-zero when nothing is left in the frame.
  uint32_t bytes = Font_Stream_getFrameSize(s) - Font_Stream_getFramePos(s);
  *units = bytes / 2;
  *out = (uint16_t *)Pal_Mem_malloc((size_t)*units * 2 + 2);
  if (*out == nullptr) return Error_OutOfMemory;
  Font_FrameReader r = {s, 0};
  for (uint32_t i = 0; i < *units; i++) (*out)[i] = r.u16();
  // The error is tested once, after the loop. *out is cleared along with the free because the
  // callers then run free2 or free4 on their partly built table, which would free the buffer a
  // second time.
  if (r.error) {
    Pal_Mem_free(*out);
    *out = nullptr;
  }
  return r.error;
}

// Serves the formats whose decoded data is a single allocation; formats 2 and 4 own further
// buffers and have their own functions.
void freeData(void *data) { Pal_Mem_free(data); }

/* ---- format 0 ----------------------------------------------------------------------- */

uint16_t lookup0(const void *data, uint16_t c) { return c <= 255 ? ((const uint8_t *)data)[c] : 0; }
int map0(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  return mapRun(f, c, n, fi, g, fio, rem, lookup0);
}
int load0(Kelda_Context *, Font_Object *, Font_Stream *s, Font_Cmap_Record *rec) {
  uint8_t *data = (uint8_t *)Pal_Mem_malloc(256);
  if (data == nullptr) return Error_OutOfMemory;
  int error = Font_Stream_getBlock(s, data, 256);
  // rec->data is set only on success. After a failed load the loader still runs destroy on
  // rec->data, so a pointer already freed here must not be left in it.
  if (error) Pal_Mem_free(data);
  else rec->data = data;
  return error;
}

/* ---- format 2 ----------------------------------------------------------------------- */

struct SubHeader {
  uint16_t firstCode, entryCount;
  int16_t idDelta;
  uint32_t arrayOffset; // in 16-bit units into the glyph array
};

struct Format2 {
  // Maps the high byte of a code to its subheader's number.
  uint16_t keys[256];
  uint32_t subCount;
  SubHeader *subs;
  uint16_t *array;
  uint32_t arrayLength;
};

// load2 also calls this on a partly built table, where calloc has left the unset pointers null.
// The argument is null when the load failed before storing a table.
void free2(void *data) {
  Format2 *t = (Format2 *)data;
  if (t == nullptr) return;
  Pal_Mem_free(t->subs);
  Pal_Mem_free(t->array);
  Pal_Mem_free(t);
}

uint16_t lookup2(const void *data, uint16_t c) {
  const Format2 *t = (const Format2 *)data;
  // Codes below 256 go through subheader 0 and index the glyph array by the code itself. load2
  // makes at least one subheader, so subs[0] exists.
  if (c < 256) {
    uint32_t index = c + t->subs[0].arrayOffset;
    return index < t->arrayLength ? t->array[index] : 0;
  }
  uint32_t k = t->keys[c >> 8];
  if (k >= t->subCount) return 0;
  const SubHeader &h = t->subs[k];
  // A low byte below firstCode wraps to a huge unsigned value and fails the entryCount test: 0x30
  // - 0x40 becomes 0xFFFFFFF0.
  uint32_t i = (uint32_t)((c & 0xFF) - h.firstCode);
  if (i >= h.entryCount) return 0;
  uint32_t index = i + h.arrayOffset;
  // A stored 0 means no glyph and must return before idDelta is added, which would turn it into a
  // real glyph number.
  if (index >= t->arrayLength || t->array[index] == 0) return 0;
  return (uint16_t)(t->array[index] + h.idDelta);
}
int map2(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  return mapRun(f, c, n, fi, g, fio, rem, lookup2);
}
int load2(Kelda_Context *, Font_Object *, Font_Stream *s, Font_Cmap_Record *rec) {
  Format2 *t = (Format2 *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  Font_FrameReader r = {s, 0};
  uint32_t largest = 0;
  for (int i = 0; i < 256; i++) {
    // The file stores each key as a byte offset into the subheaders, which are 8 bytes each.
    t->keys[i] = (uint16_t)(r.u16() / 8);
    if (t->keys[i] > largest) largest = t->keys[i];
  }
  // The table does not state how many subheaders it has; the largest key gives the number.
  t->subCount = largest + 1;
  t->subs = r.error ? nullptr : (SubHeader *)Pal_Mem_calloc(t->subCount, sizeof(SubHeader));
  if (r.error == 0 && t->subs == nullptr) r.error = Error_OutOfMemory;
  for (uint32_t j = 0; r.error == 0 && j < t->subCount; j++) {
    SubHeader &h = t->subs[j];
    h.firstCode = r.u16();
    h.entryCount = r.u16();
    h.idDelta = r.s16();
    uint32_t rangeOffset = r.u16();
    // idRangeOffset counts bytes from its own position, 6 bytes into subheader j, while the glyph
    // array starts after the last subheader. With 3 subheaders and j = 1 the distance is 24 - 14 =
    // 10, so an offset of 30 becomes array index 10. An offset short of the array is stored as 0.
    uint32_t distance = t->subCount * 8 - (j * 8 + 6);
    h.arrayOffset = rangeOffset < distance ? 0 : (rangeOffset - distance) / 2;
  }
  // The reader now stands at the glyph array, so this has to follow the subheader loop.
  if (r.error == 0) r.error = readRest16(s, &t->array, &t->arrayLength);
  if (r.error) {
    free2(t);
    return r.error;
  }
  rec->data = t;
  return 0;
}

/* ---- format 4 ----------------------------------------------------------------------- */

// Codes below this have their glyphs looked up once at load: Latin, Greek
// and Cyrillic text then maps without a search.
enum { LowCodes = 0x500 };

struct Format4 {
  uint32_t segCount;
  uint16_t *buffer;
  // Views into buffer, which alone is owned; one padding unit lies between endCode and startCode.
  const uint16_t *endCode, *startCode, *idDelta, *idRangeOffset, *glyphs;
  uint32_t glyphCount;
  uint16_t low[LowCodes]; // the glyphs of the codes below LowCodes, looked up once at load
};

void free4(void *data) {
  Format4 *t = (Format4 *)data;
  if (t == nullptr) return;
  Pal_Mem_free(t->buffer);
  Pal_Mem_free(t);
}

uint16_t search4(const Format4 *t, uint16_t c) {
  // The first segment whose end is not below c (the table's own search
  // parameters are not trusted).
  uint32_t lo = 0, hi = t->segCount;
  // The binary search relies on endCode being in ascending order.
  while (lo < hi) {
    uint32_t m = (lo + hi) / 2;
    if (t->endCode[m] < c) lo = m + 1;
    else hi = m;
  }
  if (lo >= t->segCount || t->startCode[lo] > c) return 0;
  uint32_t seg = lo;
  // The sum wraps modulo 65536, which is how an unsigned idDelta expresses a negative one: 0x41 +
  // 0xFFE3 gives glyph 0x24.
  if (t->idRangeOffset[seg] == 0) return (uint16_t)(c + t->idDelta[seg]);
  // The offset counts bytes from its own entry, so index first counts units from idRangeOffset[0];
  // taking off segCount makes it relative to glyphs, which follows directly. With 4 segments, seg
  // 1, offset 10 and a code 2 past the start, 5 + 2 + 1 - 4 selects glyphs[4]. An index below
  // segCount would still lie in the offsets and gives 0.
  uint32_t index = t->idRangeOffset[seg] / 2u + (c - t->startCode[seg]) + seg;
  if (index < t->segCount) return 0;
  index -= t->segCount;
  if (index >= t->glyphCount || t->glyphs[index] == 0) return 0;
  return (uint16_t)(t->glyphs[index] + t->idDelta[seg]);
}
uint16_t lookup4(const void *data, uint16_t c) {
  const Format4 *t = (const Format4 *)data;
  return c < LowCodes ? t->low[c] : search4(t, c);
}
int map4(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  return mapRun(f, c, n, fi, g, fio, rem, lookup4);
}
int load4(Kelda_Context *, Font_Object *, Font_Stream *s, Font_Cmap_Record *rec) {
  Font_FrameReader r = {s, 0};
  // The file stores twice the segment count. The six bytes skipped next are the search parameters.
  uint32_t segCount = r.u16() / 2;
  r.skip(6);
  if (r.error) return r.error;
  Format4 *t = (Format4 *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  uint32_t units = 0;
  int error = readRest16(s, &t->buffer, &units);
  // Four arrays of segCount units and the padding unit must be present before pointers are set
  // into the buffer. Three segments need 13 units; of 20 units, the other 7 are glyphs.
  if (error == 0 && units < 4 * segCount + 1) error = Error_Font_FrameSkip;
  if (error) {
    free4(t);
    return error;
  }
  t->segCount = segCount;
  t->endCode = t->buffer;
  t->startCode = t->endCode + segCount + 1;
  t->idDelta = t->startCode + segCount;
  t->idRangeOffset = t->idDelta + segCount;
  t->glyphs = t->idRangeOffset + segCount;
  t->glyphCount = units - (4 * segCount + 1);
  // search4 reads the pointers and counts set above, so this must come after them.
  for (uint16_t c = 0; c < LowCodes; c++) t->low[c] = search4(t, c);
  rec->data = t;
  return 0;
}

/* ---- format 6 ----------------------------------------------------------------------- */

uint16_t lookup6(const void *data, uint16_t c) {
  const uint16_t *t = (const uint16_t *)data; // firstCode, entryCount, glyphs
  uint32_t i = (uint16_t)(c - t[0]);
  // The test against t[0] is needed because the 16-bit difference wraps: with a first code of
  // 0xFFF0, code 5 gives i = 21, which a count of 32 would accept.
  if (c < t[0] || i >= t[1]) return 0;
  return t[2 + i];
}
int map6(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  return mapRun(f, c, n, fi, g, fio, rem, lookup6);
}
int load6(Kelda_Context *, Font_Object *, Font_Stream *s, Font_Cmap_Record *rec) {
  Font_FrameReader r = {s, 0};
  uint16_t first = r.u16(), count = r.u16();
  if (r.error) return r.error;
  uint16_t *t = (uint16_t *)Pal_Mem_malloc(((size_t)count + 2) * 2);
  if (t == nullptr) return Error_OutOfMemory;
  t[0] = first;
  t[1] = count;
  for (uint32_t i = 0; i < count; i++) t[2 + i] = r.u16();
  if (r.error) {
    Pal_Mem_free(t);
    return r.error;
  }
  rec->data = t;
  return 0;
}

/* ---- format 12 ---------------------------------------------------------------------- */

struct Format12 {
  uint32_t count;
  uint16_t low[256];  // the glyphs of codes 0-255, looked up once at load
  uint32_t groups[1]; // start, end, glyph per group
};

uint16_t search12(const Format12 *t, uint32_t c) {
  uint32_t lo = 0, hi = t->count;
  while (lo < hi) {
    uint32_t m = (lo + hi) / 2;
    // Needs the groups in ascending order of end code; the search stops at the first group that
    // does not end below c.
    if (t->groups[3 * m + 1] < c) lo = m + 1;
    else hi = m;
  }
  if (lo >= t->count || t->groups[3 * lo] > c) return 0;
  // Glyphs run consecutively through a group: one starting at 0x1F600 with glyph 500 maps 0x1F603
  // to 503.
  return (uint16_t)(c - t->groups[3 * lo] + t->groups[3 * lo + 2]);
}
uint16_t lookup12(const void *data, uint32_t c) {
  const Format12 *t = (const Format12 *)data;
  return c < 256 ? t->low[c] : search12(t, c);
}
int map12(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  // The only driver that asks mapRun for full code points, since lookup12 takes 32 bits.
  return mapRun<true>(f, c, n, fi, g, fio, rem, lookup12);
}
int load12(Kelda_Context *, Font_Object *, Font_Stream *s, Font_Cmap_Record *rec) {
  Font_FrameReader r = {s, 0};
  uint32_t n = r.u32();
  if (r.error) return r.error;
  uint32_t room = Font_Stream_getFrameSize(s) - Font_Stream_getFramePos(s);
  // Bounding n by the bytes left, by division, keeps a false count from causing a huge allocation
  // and keeps 3 * n within 32 bits.
  if (n > room / 12) return Error_Font_FrameSkip;
  Format12 *t = (Format12 *)Pal_Mem_malloc(sizeof(Format12) + (size_t)n * 12);
  if (t == nullptr) return Error_OutOfMemory;
  t->count = n;
  for (uint32_t i = 0; i < 3 * n; i++) t->groups[i] = r.u32();
  if (r.error) {
    Pal_Mem_free(t);
    return r.error;
  }
  for (uint32_t c = 0; c < 256; c++) t->low[c] = search12(t, c);
  rec->data = t;
  return 0;
}

/* ---- format 9998 -------------------------------------------------------------------- */

uint16_t lookup9998(const void *data, uint16_t c) {
  const uint16_t *t = (const uint16_t *)data; // count, then (code, glyph) pairs
  uint32_t lo = 0, hi = t[0];
  while (lo < hi) {
    uint32_t m = (lo + hi) / 2;
    if (t[1 + 2 * m] == c) return t[2 + 2 * m];
    if (t[1 + 2 * m] < c) lo = m + 1;
    else hi = m;
  }
  return 0;
}
int map9998(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  return mapRun(f, c, n, fi, g, fio, rem, lookup9998);
}
// Expects rec->data to point to 512 glyph numbers, the primary ones first. The build replaces that
// pointer without freeing the arrays, so they stay the caller's to release.
int load9998(Kelda_Context *, Font_Object *, Font_Stream *, Font_Cmap_Record *rec) {
  const uint16_t *arrays = (const uint16_t *)rec->data;
  if (arrays == nullptr) return Error_BadArgument;
  return Font_Cmap_Format9998_build(rec, arrays, arrays + 256);
}

/* ---- format 9999 -------------------------------------------------------------------- */

uint16_t lookup9999(const void *data, uint16_t c) {
  const uint8_t *t = (const uint8_t *)data;
  if (c == 0 || (c >= 0xE000 && c <= 0xF8FF)) return 0;
  // Some characters borrow another's glyph: these three are looked up as the katakana middle dot,
  // the en space and no-break space as a plain space, and the won sign as its fullwidth form.
  if (c == 0x0095 || c == 0x00B7 || c == 0x2022) c = 0x30FB;
  else if (c == 0x2002 || c == 0x00A0) c = 0x0020;
  else if (c == 0x20A9) c = 0xFFE6;
  // The data holds 256 big-endian base values (512 bytes), then a 32-byte bitmap for each high
  // byte, 8704 bytes in all.
  const uint8_t *page = t + 512 + 32 * (c >> 8);
  unsigned byte = (c >> 3) & 31, bit = c & 7;
  if (!(page[byte] & (1u << bit))) return 0;
  unsigned count = 0;
  for (unsigned i = 0; i < byte; i++) count += (unsigned)__builtin_popcount(page[i]);
  // Counts the set bits up to and including the character's own, so a page's base is one less than
  // its first glyph. With base 100 and a first byte of 0x0B, low byte 3 has three bits set up to
  // it and gives glyph 103.
  count += (unsigned)__builtin_popcount(page[byte] & ((2u << bit) - 1));
  return (uint16_t)(Font_be16(t + 2 * (c >> 8)) + count);
}
int map9999(Font_Object *f, const uint16_t *c, int n, int fi, uint16_t *g, uint8_t *fio, int *rem) {
  return mapRun(f, c, n, fi, g, fio, rem, lookup9999);
}
int load9999(Kelda_Context *, Font_Object *, Font_Stream *s, Font_Cmap_Record *rec) {
  uint8_t *data = (uint8_t *)Pal_Mem_malloc(8704);
  if (data == nullptr) return Error_OutOfMemory;
  int error = Font_Stream_getBlock(s, data, 8704);
  if (error) Pal_Mem_free(data);
  else rec->data = data;
  return error;
}

// 9998 has no case here, so that driver is not chosen from a format number read from a font.
int slotOf(uint32_t format) {
  switch (format) {
  case 0: return F0;
  case 2: return F2;
  case 4: return F4;
  case 6: return F6;
  case 12: return F12;
  case 9999: return F9999;
  default: return -1;
  }
}

int fill(Font_Cmap_Registry *t, int slot, Font_MapCharsFn map, Font_Cmap_LoadFn load,
         Font_Cmap_DestroyFn destroy) {
  if (t == nullptr) return 0;
  t->formats[slot] = Font_Cmap_Driver{map, load, destroy};
  return 1;
}

} // namespace

int Font_Cmap_register(Font_Cmap_Registry **table) {
  if (table == nullptr) return 0;
  // The zeroed memory matters: a null map marks a format as unregistered, which the loader tests.
  if (*table == nullptr) *table = (Font_Cmap_Registry *)Pal_Mem_calloc(1, sizeof(Font_Cmap_Registry));
  return *table != nullptr;
}

void Font_Cmap_deregister(Font_Cmap_Registry **table) {
  if (table == nullptr) return;
  // Only the registry goes; loaded records keep their own destroy pointer and can still be freed
  // afterwards.
  Pal_Mem_free(*table);
  *table = nullptr;
}

int Font_Cmap_Format0_register(Font_Cmap_Registry *t) { return fill(t, F0, map0, load0, freeData); }
int Font_Cmap_Format2_register(Font_Cmap_Registry *t) { return fill(t, F2, map2, load2, free2); }
int Font_Cmap_Format4_register(Font_Cmap_Registry *t) { return fill(t, F4, map4, load4, free4); }
int Font_Cmap_Format6_register(Font_Cmap_Registry *t) { return fill(t, F6, map6, load6, freeData); }
int Font_Cmap_Format12_register(Font_Cmap_Registry *t) { return fill(t, F12, map12, load12, freeData); }
int Font_Cmap_Format9998_register(Font_Cmap_Registry *t) {
  return fill(t, F9998, map9998, load9998, freeData);
}
int Font_Cmap_Format9999_register(Font_Cmap_Registry *t) {
  return fill(t, F9999, map9999, load9999, freeData);
}

int Font_Cmap_Format9998_build(Font_Cmap_Record *record, const uint16_t *primary,
                               const uint16_t *secondary) {
  if (primary == nullptr || secondary == nullptr) return Error_BadArgument;
  // Room for the count and at most 512 pairs, two for each of the 256 codes.
  uint16_t *map = (uint16_t *)Pal_Mem_malloc((1 + 2 * 512) * sizeof(uint16_t));
  if (map == nullptr) return Error_OutOfMemory;
  uint32_t n = 0;
  for (int c = 0; c < 256; c++) {
    // The secondary glyph fills in where the primary has none. With primary[0x41] = 0 and
    // secondary[0x41] = 12, the map gets the pairs (0x41, 12) and (0xF041, 12).
    uint16_t g = primary[c] ? primary[c] : secondary[c];
    if (g == 0) continue;
    map[1 + 2 * n] = (uint16_t)c;
    map[2 + 2 * n] = g;
    n++;
  }
  for (int c = 0; c < 256; c++) {
    if (secondary[c] == 0) continue;
    // These codes all lie above the first 256, so the pairs stay in ascending order, as the binary
    // search in lookup9998 requires.
    map[1 + 2 * n] = (uint16_t)(0xF000 + c);
    map[2 + 2 * n] = secondary[c];
    n++;
  }
  map[0] = (uint16_t)n;
  record->format = 9998;
  record->destroy = freeData;
  record->data = map;
  return 0;
}

void Font_TrueType_Cmap_Table_destroy(Font_Object *font) {
  Font_Cmap_Record *rec = recordOf(font);
  if (rec == nullptr) return;
  // destroy is still null when loading failed before a driver was chosen.
  if (rec->destroy) rec->destroy(rec->data);
  Pal_Mem_free(rec);
  font->data[Font_Data_Cmap] = nullptr;
  font->mapCharsToGlyphs = Font_TrueType_mapCharsToGlyphs;
}

int Font_TrueType_mapCharsToGlyphs(Font_Object *font, const uint16_t *chars, int count, int fontIndex,
                                   uint16_t *glyphs, uint8_t *fontIndexOf, int *remaining) {
  Font_Context *fc = font->ctx ? Fonts_slot(font->ctx)->fonts : nullptr;
  Font_Cmap_Registry *registry = fc ? fc->cmap : nullptr;
  Font_TrueType_Info *info = Font_TrueType_info(font);
  if (registry == nullptr || info == nullptr) return Error_Font_Unsupported;
  // Returns before a record is made, leaving the glyphs and the lazy loader as they were.
  if (info->tableLength[Font_Tag_cmap] == 0) return 0; // an embedded font without a map
  Font_Cmap_Record *rec = (Font_Cmap_Record *)Pal_Mem_calloc(1, sizeof *rec);
  if (rec == nullptr) return Error_OutOfMemory;
  // Stored before anything can fail, so that the cleanup below finds the record and frees it.
  font->data[Font_Data_Cmap] = rec;
  uint32_t start = info->tableOffset[Font_Tag_cmap] + info->cmapSubtableOffset;
  // A sum smaller than the table's offset has wrapped past 32 bits.
  int error = start < info->tableOffset[Font_Tag_cmap] ? Error_Font_FrameSize : 0;
  // Twelve bytes cover the longest header read here, that of format 12; the others take six.
  if (error == 0) error = Font_Stream_openFrame(font->ctx, font->stream, start, 12);
  Font_FrameReader r = {font->stream, error};
  uint32_t format = r.u16(), length = 0;
  if (r.error == 0) {
    if (format == 12) {
      r.skip(2);
      length = r.u32();
      r.skip(4);
    } else if (format == 0 || format == 2 || format == 4 || format == 6 || format == 9999) {
      length = r.u16();
      r.skip(2);
    } else r.error = Error_Font_Unsupported;
  }
  // The length counts from the start of the subtable, header included. The load functions read on
  // from just after the header and take the frame's size as their limit.
  if (r.error == 0) r.error = Font_Stream_changeFrameSize(font->stream, length);
  int slot = slotOf(format);
  // The slot is checked first because -1 must not index the registry.
  if (r.error == 0 && (slot < 0 || registry->formats[slot].map == nullptr)) r.error = Error_Font_Unsupported;
  if (r.error == 0) {
    rec->format = format;
    rec->destroy = registry->formats[slot].destroy;
    r.error = registry->formats[slot].load(font->ctx, font, font->stream, rec);
  }
  // Closed on success and failure alike, so a load function must copy whatever the lookups will
  // need.
  Font_Stream_closeFrame(font->stream);
  if (r.error) {
    // This also puts the lazy loader back, so the next mapping tries the load again.
    Font_TrueType_Cmap_Table_destroy(font);
    return r.error;
  }
  font->mapCharsToGlyphs = registry->formats[slot].map;
  return font->mapCharsToGlyphs(font, chars, count, fontIndex, glyphs, fontIndexOf, remaining);
}
