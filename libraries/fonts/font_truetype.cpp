/*
 * Loads TrueType sfnt fonts from a stream and answers glyph location, advance width and kerning
 * queries for them. Font_TrueType_loadFont reads the table directory into the font's info record,
 * then the header tables, and at the end installs the function pointers through which the font is
 * used. The location, metrics and kerning tables are read only when first asked for, packed in
 * memory and kept in font->data. The location and kerning entry points then replace themselves in
 * the font with direct lookups, and the matching destroy functions put the loading versions back,
 * so a dropped table is rebuilt on the next call. Header order matters: "head" supplies the
 * unitsPerEm that later tables are scaled by, and "OS/2" adjusts the heights that "hhea" left.
 */
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/font_export.h"

#include <string.h>

#include "libraries/fonts/font_cmap.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_reader.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_stroke.h"
#include "libraries/fonts/font_units.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

// The recognised tags, ascending as big-endian numbers; index = Font_Tag_*.
const uint32_t kTags[Font_Tag_Count] = {
    0x47444546, 0x47535542, 0x4F532F32, 0x636D6170, 0x63767420, 0x6666686D, 0x66667374, 0x676C7966,
    0x68656164, 0x68686561, 0x686D7478, 0x6B65726E, 0x6C6F6361, 0x6D617870, 0x6E616D65, 0x736C6F63};

// Binary search, so kTags must stay in ascending order; a tag out of place could be missed.
// Returns -1 for a tag that is not in the list.
int findTag(uint32_t tag) {
  int lo = 0, hi = Font_Tag_Count - 1;
  while (lo <= hi) {
    int m = (lo + hi) / 2;
    if (kTags[m] == tag) return m;
    if (kTags[m] < tag) lo = m + 1;
    else hi = m - 1;
  }
  return -1;
}

// Opens a frame over the first size bytes of a table, at the offset recorded from the directory.
// The info record must already be attached to the font, and the caller closes the frame.
int openTable(Font_Object *font, int tag, uint32_t size) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  return Font_Stream_openFrame(font->ctx, font->stream, info->tableOffset[tag], size);
}

// Kind code of a cmap encoding record.
int encodingCode(uint16_t platform, uint16_t encoding) {
  // The codes double as a ranking, as readCmap takes the highest one. Platform 30003 gives 69 down
  // to 65 for encodings 0 to 4, above all other records; 59 marks a record that is not usable.
  if (platform == 30003 && encoding <= 4) return 69 - encoding;
  if (platform == 3 && encoding == 10) return 64;
  if (platform == 3 && encoding == 1) return 63;
  if (platform == 0) return 62;
  if (platform == 3 && encoding == 0) return 61;
  if (platform == 1 && encoding == 0) return 60;
  return 59;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

/* ---- location table ------------------------------------------------------------------ */

struct Loca {
  uint8_t keyShift;   // 5, or 0 when every entry is a key
  uint8_t deltaBytes; // 1, 2 or 3; 4: raw 32-bit entries
  // Keys and deltas are stored shifted right by this many bits, and locaEntry shifts the sum back.
  uint8_t alignShift;
  // Blocks of 1 << keyShift entries, each a 3-byte key holding the block's first entry, followed
  // by one delta for each further entry. With deltaBytes 4 it is a plain array of big-endian
  // offsets instead.
  uint8_t *data;
  // Ascending entry numbers whose delta is 256 or more although deltas take one byte; null when
  // there are none. Entry numbers fit 16 bits because there are at most 65536 entries.
  uint16_t *exceptions;
  uint32_t exceptionCount;
  uint32_t entries; // numGlyphs + 1
};

// Keys and wide deltas are little-endian, unlike the big-endian entries of the raw form.
uint32_t get24(const uint8_t *p) { return p[0] | (p[1] << 8) | ((uint32_t)p[2] << 16); }
void put24(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
}

// Binary search; it relies on buildLoca appending the exceptions in entry order.
bool isException(const Loca *t, uint32_t entry) {
  uint32_t lo = 0, hi = t->exceptionCount;
  while (lo < hi) {
    uint32_t m = (lo + hi) / 2;
    if (t->exceptions[m] == entry) return true;
    if (t->exceptions[m] < entry) lo = m + 1;
    else hi = m;
  }
  return false;
}

// Rebuilds one offset by adding deltas to the key of its block. With 32 entries to a block and
// 1-byte deltas a block takes 3 + 31 = 34 bytes, so entry 35 starts from the key at byte 34 (entry
// 32) and adds the deltas of entries 33, 34 and 35.
uint32_t locaEntry(const Loca *t, uint32_t g) {
  if (g >= t->entries) return 0;
  if (t->deltaBytes == 4) return Font_be32(t->data + 4 * (size_t)g);
  uint32_t perBlock = 1u << t->keyShift;
  uint32_t block = g >> t->keyShift;
  size_t blockBytes = 3 + (size_t)(perBlock - 1) * t->deltaBytes;
  const uint8_t *p = t->data + block * blockBytes;
  uint32_t sum = get24(p);
  p += 3;
  // Runs at most 31 times, which bounds the cost of a lookup. When every entry is a key (keyShift
  // 0) it does not run at all.
  for (uint32_t e = block * perBlock + 1; e <= g; e++, p += t->deltaBytes) {
    uint32_t d = t->deltaBytes == 1 ? p[0] : t->deltaBytes == 2 ? (uint32_t)(p[0] | (p[1] << 8)) : get24(p);
    // The stored byte holds only the low 8 bits of an exception's delta, so the 256 taken off by
    // buildLoca is added back.
    if (t->deltaBytes == 1 && t->exceptionCount && isException(t, e)) d += 256;
    sum += d;
  }
  return sum << t->alignShift;
}

// Accepts null and a partly built table, which buildLoca relies on when an allocation fails.
void destroyLoca(Loca *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->data);
  Pal_Mem_free(t->exceptions);
  Pal_Mem_free(t);
}

int buildLoca(Font_Object *font, Loca **out) {
  *out = nullptr;
  // Reads "loca" whole, then picks the smallest form that fits its deltas. Success with a null
  // result means that all glyphs are empty; the font is flagged and no table is kept.
  Font_TrueType_Info *info = Font_TrueType_info(font);
  // One entry more than there are glyphs, since a glyph's length is the next entry minus its own.
  uint32_t n = (uint32_t)font->glyphCount + 1;
  uint32_t width = info->indexToLocFormat ? 4 : 2;
  uint32_t available = info->tableLength[Font_Tag_loca] / width;
  uint32_t readCount = available < n ? available : n;
  uint32_t *entries = (uint32_t *)Pal_Mem_malloc((size_t)n * 4);
  // The extra byte keeps the request above zero when the table is absent, so that a null result
  // can only mean out of memory.
  uint8_t *raw = (uint8_t *)Pal_Mem_malloc((size_t)readCount * width + 1);
  if (entries == nullptr || raw == nullptr) {
    Pal_Mem_free(entries);
    Pal_Mem_free(raw);
    return Error_OutOfMemory;
  }
  int error = 0;
  if (readCount) {
    error = openTable(font, Font_Tag_loca, readCount * width);
    if (error == 0) error = Font_Stream_getBlock(font->stream, raw, (size_t)readCount * width);
    Font_Stream_closeFrame(font->stream);
  }
  if (error) {
    Pal_Mem_free(entries);
    Pal_Mem_free(raw);
    return error;
  }
  // Entries missing from a short table repeat the last one: empty glyphs.
  for (uint32_t i = 0; i < n; i++) {
    // The short format stores half of each offset, hence the doubling.
    if (i < readCount)
      entries[i] = width == 4 ? Font_be32(raw + 4 * i) : (uint32_t)Font_be16(raw + 2 * i) * 2;
    else entries[i] = i ? entries[i - 1] : 0;
  }
  Pal_Mem_free(raw);
  // The OR of all deltas shows two things at once: its trailing zero bits are the alignment they
  // share, and its highest bit bounds the largest of them. Deltas 8 and 24 give 24, so align is 3,
  // shifted is 3 and width2 is 2 bits.
  uint32_t ored = 0;
  bool raw32 = false;
  for (uint32_t i = 1; i < n; i++) {
    if (entries[i] < entries[i - 1]) raw32 = true;
    else ored |= entries[i] - entries[i - 1];
  }
  Loca *t = (Loca *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) {
    Pal_Mem_free(entries);
    return Error_OutOfMemory;
  }
  t->entries = n;
  // No entry differs from the one before, so all glyphs have length zero and the flag is enough to
  // answer later calls.
  if (ored == 0 && !raw32) {
    Pal_Mem_free(entries);
    Pal_Mem_free(t);
    font->flags |= Font_Object_Flag_AllEmpty;
    return 0;
  }
  // The count-zeros builtins are undefined for 0, which ored can be here when the only changes are
  // decreases.
  uint32_t align = ored ? (uint32_t)__builtin_ctz(ored) : 0;
  uint32_t shifted = ored >> align;
  uint32_t width2 = shifted ? 32 - (uint32_t)__builtin_clz(shifted) : 0;
  // Without decreases the last entry is the largest, so testing it alone shows whether all keys
  // fit 24 bits.
  if (!raw32 && (entries[n - 1] >> align) >= (1u << 24)) raw32 = true;
  if (raw32) {
    // Decreasing entries or offsets too large for 24-bit keys: keep them whole.
    t->deltaBytes = 4;
    t->data = (uint8_t *)Pal_Mem_malloc((size_t)n * 4);
    if (t->data == nullptr) error = Error_OutOfMemory;
    else
      for (uint32_t i = 0; i < n; i++) {
        // Written big-endian because locaEntry reads this form with Font_be32.
        uint8_t *p = t->data + 4 * i;
        p[0] = (uint8_t)(entries[i] >> 24);
        p[1] = (uint8_t)(entries[i] >> 16);
        p[2] = (uint8_t)(entries[i] >> 8);
        p[3] = (uint8_t)entries[i];
      }
  } else {
    t->alignShift = (uint8_t)align;
    uint32_t big = 0;
    // Deltas wider than 16 bits would need three bytes, as many as a key, so each entry becomes a
    // key and lookups need no summing.
    if (width2 > 16) {
      t->deltaBytes = 3;
      t->keyShift = 0;
    } else {
      t->keyShift = 5;
      // Nine-bit deltas are at most 511, so one byte plus a listed exception can hold them. Up to
      // 256 exceptions, two bytes each, are accepted before all deltas are widened to two bytes.
      if (width2 == 9)
        for (uint32_t i = 1; i < n; i++)
          if (((entries[i] - entries[i - 1]) >> align) >= 256) big++;
      t->deltaBytes = width2 <= 8 || (width2 == 9 && big <= 256) ? 1 : 2;
      // Two-byte deltas hold the value whole, so no exception list must be allocated.
      if (t->deltaBytes == 2) big = 0;
    }
    uint32_t perBlock = 1u << t->keyShift;
    uint32_t blocks = (n + perBlock - 1) / perBlock;
    // A key for each block and a delta for each other entry. With 65 entries and 1-byte deltas
    // that is 3 blocks and 62 deltas: 9 + 62 = 71 bytes.
    size_t size = (size_t)blocks * 3 + (size_t)(n - blocks) * t->deltaBytes;
    t->data = (uint8_t *)Pal_Mem_malloc(size + 1);
    if (big) {
      t->exceptions = (uint16_t *)Pal_Mem_malloc(big * sizeof(uint16_t));
      if (t->exceptions == nullptr) error = Error_OutOfMemory;
    }
    if (t->data == nullptr) error = Error_OutOfMemory;
    uint8_t *p = t->data;
    // The error test in the condition keeps the loop from running when either allocation failed.
    for (uint32_t i = 0; error == 0 && i < n; i++) {
      // The first entry of a block is stored whole, so that a lookup can start there without the
      // earlier blocks.
      if ((i & (perBlock - 1)) == 0) {
        put24(p, entries[i] >> align);
        p += 3;
        continue;
      }
      uint32_t d = (entries[i] - entries[i - 1]) >> align;
      // A delta of 300 is stored as 44 and its entry number is listed; locaEntry adds the 256
      // again.
      if (t->deltaBytes == 1 && d >= 256) {
        t->exceptions[t->exceptionCount++] = (uint16_t)i;
        d -= 256;
      }
      if (t->deltaBytes == 3) put24(p, d);
      else {
        p[0] = (uint8_t)d;
        if (t->deltaBytes == 2) p[1] = (uint8_t)(d >> 8);
      }
      p += t->deltaBytes;
    }
  }
  Pal_Mem_free(entries);
  if (error) {
    destroyLoca(t);
    return error;
  }
  *out = t;
  return 0;
}

int getGlyphOffsetFromTable(Font_Object *font, uint16_t glyph, uint32_t *offset, uint32_t *length) {
  // The table is set before this function is installed in the font, and destroying the table
  // uninstalls it, so it is present here.
  const Loca *t = (const Loca *)font->data[Font_Data_Loca];
  if ((uint32_t)glyph > font->glyphCount) {
    *offset = 0;
    *length = 0;
    return 0;
  }
  uint32_t a = locaEntry(t, glyph), b = locaEntry(t, (uint16_t)(glyph + 1));
  // buildLoca keeps decreasing entries as they are, so a damaged pair fails only the glyph it
  // belongs to and the rest of the font stays usable.
  if (b < a) return Error_Font_BadGlyph;
  *offset = a;
  *length = b - a;
  return 0;
}

/* ---- horizontal metrics ----------------------------------------------------------------- */

struct Hmtx {
  // The count from "hhea", even when "hmtx" is shorter; pairs that were not in the table stay
  // zero.
  uint32_t pairs;  // numberOfHMetrics
  uint32_t extra;  // further side bearings read
  uint16_t *advances;
  // Indexed by glyph: first the bearings that came with an advance, then those of the glyphs that
  // share the last advance.
  int16_t *bearings; // pairs + extra
};

void destroyHmtx(Hmtx *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->advances);
  Pal_Mem_free(t->bearings);
  Pal_Mem_free(t);
}

int buildHmtx(Font_Object *font, Hmtx **out) {
  *out = nullptr;
  // Reads as many pairs as the table really holds, then the lone bearings after them. For 3 pairs
  // and a length of 14, readPairs is 3 and extra is (14 - 12) / 2 = 1, which gives glyph 3 its own
  // bearing.
  Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t length = info->tableLength[Font_Tag_hmtx];
  uint32_t pairs = info->numberOfHMetrics;
  uint32_t readPairs = length / 4 < pairs ? length / 4 : pairs;
  uint32_t extra = (length - readPairs * 4) / 2;
  if (extra > font->glyphCount) extra = font->glyphCount;
  Hmtx *t = (Hmtx *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  t->pairs = pairs;
  // When pairs are missing, the leftover bytes are a piece of a pair and not a bearing, so they
  // are ignored.
  t->extra = readPairs == pairs ? extra : 0;
  // Zeroed, so that pairs missing from a short table read as 0; the extra element avoids a request
  // for zero bytes.
  t->advances = (uint16_t *)Pal_Mem_calloc(pairs + 1, sizeof(uint16_t));
  t->bearings = (int16_t *)Pal_Mem_calloc(pairs + t->extra + 1, sizeof(int16_t));
  uint32_t bytes = readPairs * 4 + t->extra * 2;
  uint8_t *raw = (uint8_t *)Pal_Mem_malloc(bytes + 1);
  int error = t->advances && t->bearings && raw ? 0 : Error_OutOfMemory;
  if (error == 0 && bytes) {
    error = openTable(font, Font_Tag_hmtx, bytes);
    if (error == 0) error = Font_Stream_getBlock(font->stream, raw, bytes);
    Font_Stream_closeFrame(font->stream);
  }
  if (error == 0) {
    uint32_t upem = font->unitsPerEm;
    for (uint32_t i = 0; i < readPairs; i++) {
      uint32_t adv = Font_Units_fromDesignUnsigned(Font_be16(raw + 4 * i), upem);
      // A scaled advance can exceed 16 bits when unitsPerEm is small, so it is held at the maximum
      // instead of wrapping to a narrow width.
      t->advances[i] = (uint16_t)(adv > 0xFFFF ? 0xFFFF : adv);
      t->bearings[i] = clamp16(Font_Units_fromDesign((int16_t)Font_be16(raw + 4 * i + 2), upem));
    }
    for (uint32_t i = 0; i < t->extra; i++)
      t->bearings[pairs + i] =
          clamp16(Font_Units_fromDesign((int16_t)Font_be16(raw + readPairs * 4 + 2 * i), upem));
  }
  Pal_Mem_free(raw);
  if (error) {
    destroyHmtx(t);
    return error;
  }
  *out = t;
  return 0;
}

// Glyphs from pairs onwards share the last advance and have only a bearing of their own, or 0 when
// none was read. Glyph numbers at or past the glyph count give 0 for both.
void hmtxLookup(const Font_Object *font, const Hmtx *t, uint16_t g, uint16_t *advance, int16_t *bearing) {
  *advance = 0;
  *bearing = 0;
  // The test for no pairs also protects the pairs - 1 index below.
  if (g >= font->glyphCount || t->pairs == 0) return;
  if (g < t->pairs) {
    *advance = t->advances[g];
    *bearing = t->bearings[g];
    return;
  }
  *advance = t->advances[t->pairs - 1];
  if (g - t->pairs < t->extra) *bearing = t->bearings[t->pairs + (g - t->pairs)];
}

/* ---- kerning ----------------------------------------------------------------------------- */

struct KernPair {
  // Left glyph in the high 16 bits and right glyph in the low 16, so sorting by key groups the
  // pairs by left glyph.
  uint32_t key;
  int16_t value;
};

// The sorted pairs plus optional indexes over them. A lookup uses the best index present: the hash
// table, else the range given by starts, else a search of all pairs.
struct Kern {
  uint32_t count;
  KernPair *pairs;
  // Where each left glyph's pairs start: pairs of left glyph g are
  // [starts[g], starts[g + 1]), for g below leftCount. Null when the table
  // has repeated keys (the whole table is searched then).
  uint32_t *starts;
  uint32_t leftCount;
  // One bit per right glyph below rightCount that ends some pair (with
  // starts).
  uint8_t *rights;
  uint32_t rightCount;
  // Every pair by key in an open-addressed table of 1 << hashBits slots
  // (with starts; null when a pair's key is the empty slot's).
  uint32_t *hashKeys;
  int16_t *hashValues;
  uint32_t hashBits;
};

// As a key this is the pair of glyph 0xFFFF with itself, which therefore cannot be stored in the
// hash table.
const uint32_t kKernEmpty = 0xFFFFFFFFu;

// Multiplicative hashing that keeps the top bits of the product. bits must be 1 to 32, since a
// shift by 32 is undefined; hashKern uses 4 to 31.
inline uint32_t kernSlot(uint32_t key, uint32_t bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

void destroyKern(Kern *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->pairs);
  Pal_Mem_free(t->starts);
  Pal_Mem_free(t->rights);
  Pal_Mem_free(t->hashKeys);
  Pal_Mem_free(t->hashValues);
  Pal_Mem_free(t);
}

// Puts the pairs (unique keys) into a table at most half full. 0 or
// Error_OutOfMemory.
int hashKern(Kern *t) {
  // Starts at 16 slots. For 100 pairs the loop stops at 8 bits, 256 slots, since 128 is less than
  // 200. The free slots keep probing short and guarantee that a search for an absent key ends.
  uint32_t bits = 4;
  while (bits < 31 && ((uint64_t)1 << bits) < (uint64_t)t->count * 2) bits++;
  // Such a pair would look like a free slot. Returning 0 without a table is no failure:
  // kernFormat0 then searches the range from starts.
  for (uint32_t i = 0; i < t->count; i++)
    if (t->pairs[i].key == kKernEmpty) return 0;
  size_t size = (size_t)1 << bits;
  uint32_t *keys = (uint32_t *)Pal_Mem_malloc(size * sizeof(uint32_t));
  int16_t *values = (int16_t *)Pal_Mem_malloc(size * sizeof(int16_t));
  if (keys == nullptr || values == nullptr) {
    Pal_Mem_free(keys);
    Pal_Mem_free(values);
    return Error_OutOfMemory;
  }
  // Bytes of 0xFF make each slot equal to kKernEmpty.
  memset(keys, 0xFF, size * sizeof(uint32_t));
  uint32_t mask = (uint32_t)size - 1;
  // Linear probing, wrapping at the end through the mask. The keys are unique, so an occupied slot
  // always belongs to another pair and needs no comparison.
  for (uint32_t i = 0; i < t->count; i++) {
    uint32_t s = kernSlot(t->pairs[i].key, bits);
    while (keys[s] != kKernEmpty) s = (s + 1) & mask;
    keys[s] = t->pairs[i].key;
    values[s] = t->pairs[i].value;
  }
  t->hashKeys = keys;
  t->hashValues = values;
  t->hashBits = bits;
  return 0;
}

// Indexes the sorted pairs by left glyph; leaves starts null when a key
// repeats. 0 or Error_OutOfMemory.
int indexKern(Kern *t) {
  t->starts = nullptr;
  t->leftCount = 0;
  t->rights = nullptr;
  t->rightCount = 0;
  if (t->count == 0) return 0;
  // The pairs are sorted, so equal keys are neighbours.
  for (uint32_t i = 1; i < t->count; i++)
    if (t->pairs[i].key == t->pairs[i - 1].key) return 0;
  // The last pair has the highest left glyph because of the sort; right glyphs are in no overall
  // order, so their highest needs a scan.
  uint32_t leftCount = (t->pairs[t->count - 1].key >> 16) + 1, rightCount = 0;
  for (uint32_t i = 0; i < t->count; i++)
    if ((t->pairs[i].key & 0xFFFF) >= rightCount) rightCount = (t->pairs[i].key & 0xFFFF) + 1;
  uint32_t *starts = (uint32_t *)Pal_Mem_malloc(((size_t)leftCount + 1) * sizeof(uint32_t));
  uint8_t *rights = (uint8_t *)Pal_Mem_calloc((size_t)rightCount / 8 + 1, 1);
  if (starts == nullptr || rights == nullptr) {
    Pal_Mem_free(starts);
    Pal_Mem_free(rights);
    return Error_OutOfMemory;
  }
  for (uint32_t i = 0; i < t->count; i++) {
    uint32_t r = t->pairs[i].key & 0xFFFF;
    rights[r >> 3] = (uint8_t)(rights[r >> 3] | (1u << (r & 7)));
  }
  // Both indexes only advance, so this is one pass. For pairs with left glyphs 2, 2 and 5,
  // leftCount is 6 and starts is 0, 0, 0, 2, 2, 2, 3: glyph 2 has pairs 0 and 1, glyph 3 has none.
  // The extra last element closes the range of the highest left glyph.
  uint32_t i = 0;
  for (uint32_t g = 0; g <= leftCount; g++) {
    while (i < t->count && (t->pairs[i].key >> 16) < g) i++;
    starts[g] = i;
  }
  // Handed to the table before hashing, so that destroyKern frees them if hashKern runs out of
  // memory.
  t->starts = starts;
  t->leftCount = leftCount;
  t->rights = rights;
  t->rightCount = rightCount;
  return hashKern(t);
}

// Compares instead of subtracting, because the difference of two 32-bit unsigned keys may not fit
// an int.
int compareKern(const void *a, const void *b) {
  uint32_t x = ((const KernPair *)a)->key, y = ((const KernPair *)b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}

int kernFormat0(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                const uint8_t *fontIndexOf, int16_t *adjustments) {
  // Adds the kerning of each neighbouring pair to the adjustment of its left glyph. Existing
  // values are added to, not replaced, and the last glyph has no pair of its own.
  const Kern *t = (const Kern *)font->data[Font_Data_Kern];
  for (int i = 0; i + 1 < count; i++) {
    // The low three bits select the font of a glyph. Both glyphs must come from this font, since
    // its table says nothing about a pair that crosses fonts.
    if ((fontIndexOf[i] & 7) != fontIndex || (fontIndexOf[i + 1] & 7) != fontIndex) continue;
    uint32_t key = ((uint32_t)glyphs[i] << 16) | glyphs[i + 1];
    uint32_t lo = 0, hi = t->count;
    if (t->starts != nullptr) {
      uint16_t r = glyphs[i + 1];
      // Rejects most unkerned pairs cheaply: beyond either bound, or a right glyph that ends no
      // pair. The bound on the left glyph also keeps starts[glyphs[i] + 1] within the array.
      if (glyphs[i] >= t->leftCount || r >= t->rightCount || !(t->rights[r >> 3] & (1u << (r & 7))))
        continue;
      if (t->hashKeys != nullptr) {
        // This key would match a free slot and take its unset value. It cannot be a real pair,
        // since hashKern builds no table when one has this key.
        if (key == kKernEmpty) continue;
        uint32_t mask = ((uint32_t)1 << t->hashBits) - 1;
        for (uint32_t s = kernSlot(key, t->hashBits);; s = (s + 1) & mask) {
          uint32_t k = t->hashKeys[s];
          if (k == key) {
            adjustments[i] = (int16_t)(adjustments[i] + t->hashValues[s]);
            break;
          }
          // Nothing is ever removed from the table, so a free slot proves that the pair is absent.
          if (k == kKernEmpty) break;
        }
        continue;
      }
      lo = t->starts[glyphs[i]];
      hi = t->starts[glyphs[i] + 1];
    }
    // Without starts the range is the whole table. Where a key is repeated, the first match the
    // search meets is applied, once.
    while (lo < hi) {
      uint32_t m = (lo + hi) / 2;
      if (t->pairs[m].key == key) {
        adjustments[i] = (int16_t)(adjustments[i] + t->pairs[m].value);
        break;
      }
      if (t->pairs[m].key < key) lo = m + 1;
      else hi = m;
    }
  }
  return 0;
}

int buildKern(Font_Object *font, Kern **out) {
  *out = nullptr;
  Font_TrueType_Info *info = Font_TrueType_info(font);
  // The subtable's length field has 16 bits and wraps for large tables. With 12000 pairs the data
  // takes 72008 bytes, but kernDataLength holds 6472; the table length 72018 equals 6472 + 65546,
  // so the true length is recovered as 72018 - 10.
  uint32_t length = info->kernDataLength;
  if (info->tableLength[Font_Tag_kern] == (uint32_t)info->kernDataLength + 65546)
    length = info->tableLength[Font_Tag_kern] - 10;
  // Eight bytes precede the pairs; the check also keeps length - 8 below from wrapping.
  if (length < 8) return Error_Font_BadKern;
  int error = Font_Stream_openFrame(font->ctx, font->stream,
                                    info->tableOffset[Font_Tag_kern] + info->kernDataOffset, length);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  uint32_t nPairs = r.u16();
  // The count must agree exactly with the length, at six bytes a pair, before it is used to size
  // the buffers.
  if (r.error == 0 && nPairs != (length - 8) / 6) r.error = Error_Font_BadKern;
  // Passes over the three binary search helper fields, which are not needed.
  r.skip(6);
  Kern *t = (Kern *)Pal_Mem_calloc(1, sizeof *t);
  uint8_t *raw = (uint8_t *)Pal_Mem_malloc((size_t)nPairs * 6 + 1);
  if (r.error == 0 && (t == nullptr || raw == nullptr)) r.error = Error_OutOfMemory;
  if (r.error == 0) {
    t->pairs = (KernPair *)Pal_Mem_malloc(((size_t)nPairs + 1) * sizeof(KernPair));
    if (t->pairs == nullptr) r.error = Error_OutOfMemory;
  }
  r.block(raw, (size_t)nPairs * 6);
  Font_Stream_closeFrame(font->stream);
  if (r.error == 0) {
    // The sort is skipped when the file's order is already ascending; indexKern and the searches
    // depend on that order.
    bool sorted = true;
    for (uint32_t i = 0; i < nPairs; i++) {
      const uint8_t *p = raw + 6 * i;
      t->pairs[i].key = Font_be32(p);
      t->pairs[i].value = clamp16(Font_Units_fromDesign((int16_t)Font_be16(p + 4), font->unitsPerEm));
      if (i && t->pairs[i].key < t->pairs[i - 1].key) sorted = false;
    }
    t->count = nPairs;
    if (!sorted) Pal_qsort(t->pairs, nPairs, sizeof(KernPair), compareKern);
    r.error = indexKern(t);
  }
  Pal_Mem_free(raw);
  // destroyKern accepts null as well as a table with only some of its arrays.
  if (r.error) {
    destroyKern(t);
    return r.error;
  }
  *out = t;
  return 0;
}

/* ---- loading ------------------------------------------------------------------------------ */

int readHead(Font_Object *font) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  // 52 bytes reach just past indexToLocFormat, the last field read here.
  int error = openTable(font, Font_Tag_head, 52);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  r.skip(16);
  font->headFlags = r.u16();
  uint16_t upem = r.u16();
  r.skip(16);
  for (int i = 0; i < 4; i++) info->bbox[i] = r.s16();
  r.skip(6);
  info->indexToLocFormat = r.u16();
  Font_Stream_closeFrame(font->stream);
  if (r.error) return r.error;
  // unitsPerEm is stored only after this check, so later scaling works with a value from 16 to
  // 16384. indexToLocFormat has only the values 0 (short) and 1 (long).
  if (upem < 16 || upem > 16384 || info->bbox[2] < info->bbox[0] || info->bbox[3] < info->bbox[1] ||
      info->indexToLocFormat > 1)
    return Error_Font_HeadRange;
  font->unitsPerEm = upem;
  // The info record keeps the box in design units, while the font object gets it scaled.
  font->xMin = Font_Units_fromDesign(info->bbox[0], upem);
  font->yMin = Font_Units_fromDesign(info->bbox[1], upem);
  font->xMax = Font_Units_fromDesign(info->bbox[2], upem);
  font->yMax = Font_Units_fromDesign(info->bbox[3], upem);
  return 0;
}

// The glyph count read here sizes the location table and limits metric lookups, so it has to be
// known before either is built.
int readMaxp(Font_Object *font) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  int error = openTable(font, Font_Tag_maxp, 14);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  r.skip(4);
  font->glyphCount = font->glyphCount2 = r.u16();
  info->maxPoints = r.u16();
  info->maxContours = r.u16();
  info->maxComponentPoints = r.u16();
  info->maxComponentContours = r.u16();
  Font_Stream_closeFrame(font->stream);
  return r.error;
}

int readCmap(Font_Object *font, int preferredKind) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  // Embedded fonts may come without a character map; for other kinds this is an error.
  if (info->tableLength[Font_Tag_cmap] == 0) {
    if (font->kind == Font_Kind_Embedded) return 0;
    return Error_Font_NoCmap;
  }
  int error = openTable(font, Font_Tag_cmap, 4);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  r.skip(2);
  uint32_t n = r.u16();
  if (r.error == 0 && n == 0) r.error = Error_Font_NoCmap;
  // The frame first covers only the header; now that the number of records is known it is enlarged
  // to include them, eight bytes each.
  if (r.error == 0) r.error = Font_Stream_changeFrameSize(font->stream, 4 + 8 * n);
  int best = 59;
  bool bestFull = false;
  for (uint32_t i = 0; r.error == 0 && i < n; i++) {
    uint16_t platform = r.u16(), encoding = r.u16();
    uint32_t offset = r.u32();
    int code = encodingCode(platform, encoding);
    // 70 is above all codes, so the caller's preferred kind wins wherever it stands in the table.
    // With records 3/1 (63) and 3/10 (64) the second is chosen, unless 63 is preferred.
    int rank = code == preferredKind ? 70 : code;
    // Of two equal choices, a map of the whole of Unicode (not only its
    // basic plane) wins, so that characters past U+FFFF are found.
    bool full = (platform == 0 && encoding == 4) || (platform == 3 && encoding == 10);
    // Otherwise equal records leave the first one in place. The font stores the code, not the
    // rank, so the 70 never leaves this function.
    if (r.error == 0 && code != 59 && (rank > best || (rank == best && full && !bestFull))) {
      best = rank;
      bestFull = full;
      font->encodingKind = code;
      info->cmapSubtableOffset = offset;
    }
  }
  Font_Stream_closeFrame(font->stream);
  if (r.error) return r.error;
  return best == 59 ? Error_Font_NoCmap : 0;
}

int readHhea(Font_Object *font) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  int error = openTable(font, Font_Tag_hhea, 36);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  uint32_t upem = font->unitsPerEm;
  r.skip(4);
  int16_t ascender = r.s16(), descender = r.s16(), lineGap = r.s16();
  uint16_t advanceMax = r.u16();
  int16_t minLsb = r.s16(), minRsb = r.s16(), xMaxExtent = r.s16();
  r.skip(16);
  info->numberOfHMetrics = r.u16();
  Font_Stream_closeFrame(font->stream);
  if (r.error) return r.error;
  // Heights that were already set on the font are kept at this stage; readOs2 may still replace
  // them.
  if (font->ascent == Font_Object_Unset) font->ascent = Font_Units_fromDesign(ascender, upem);
  if (font->descent == Font_Object_Unset) font->descent = Font_Units_fromDesign(descender, upem);
  font->lineGap = Font_Units_fromDesign(lineGap, upem);
  info->advanceWidthMax = (int32_t)Font_Units_fromDesignUnsigned(advanceMax, upem);
  info->minLeftSideBearing = Font_Units_fromDesign(minLsb, upem);
  info->minRightSideBearing = Font_Units_fromDesign(minRsb, upem);
  info->xMaxExtent = Font_Units_fromDesign(xMaxExtent, upem);
  return 0;
}

int readOs2(Font_Object *font) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  // The table is optional; without it the heights from "hhea" stand.
  if (info->tableLength[Font_Tag_OS2] == 0) return 0;
  int error = openTable(font, Font_Tag_OS2, 78);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  uint32_t upem = font->unitsPerEm;
  r.skip(2);
  int16_t avg = r.s16();
  r.skip(38);
  uint32_t words[4];
  for (int i = 0; i < 4; i++) words[i] = r.u32();
  r.skip(6);
  uint16_t first = r.u16(), last = r.u16();
  r.skip(6);
  int16_t winAscentRaw = r.s16(), winDescentRaw = r.s16();
  Font_Stream_closeFrame(font->stream);
  if (r.error) return r.error;
  // The font is changed only after the whole table was read, so a failed read leaves these fields
  // alone. The average width stays in design units, unlike the heights below.
  font->averageWidth = avg;
  if (font->lang) Font_Lang_fromOs2(font->lang, words);
  font->firstChar = first;
  font->lastChar = last;
  int32_t winAscent = (int16_t)Font_Units_fromDesign(winAscentRaw, upem);
  int32_t winDescent = (int16_t)Font_Units_fromDesign(winDescentRaw, upem);
  int32_t ascent = font->ascent == Font_Object_Unset ? 0 : font->ascent;
  int32_t descent = font->descent == Font_Object_Unset ? 0 : font->descent;
  // What the "hhea" line height has beyond the Windows ascent and descent is added to the ascent,
  // so the line does not get shorter. With ascent 900, descent -200, gap 50 and Windows values 850
  // and 250 the rest is 50: ascent becomes 900, descent -250, and the total stays 1150. A negative
  // rest counts as 0. The old heights must be used before they are overwritten.
  int64_t gap = (int64_t)ascent + font->lineGap - descent - winDescent - winAscent;
  font->descent = -winDescent;
  font->ascent = winAscent + (int16_t)(gap > 0 ? gap : 0);
  return 0;
}

int readKernHeader(Font_Object *font) {
  // Only locates the first usable subtable and notes its place; the pairs are read by buildKern at
  // the first kerning request.
  Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t tableLength = info->tableLength[Font_Tag_kern];
  if (tableLength == 0) return 0;
  int error = openTable(font, Font_Tag_kern, tableLength);
  if (error) return error;
  Font_FrameReader r = {font->stream, 0};
  uint16_t version = r.u16(), nTables = r.u16();
  bool found = false;
  if (r.error == 0 && version == 0) {
    for (uint32_t i = 0; r.error == 0 && i < nTables; i++) {
      uint32_t at = Font_Stream_getFramePos(font->stream);
      uint16_t subVersion = r.u16(), length = r.u16(), coverage = r.u16();
      if (r.error) break;
      // Coverage 1 is horizontal kerning in format 0. The smallest length, 20, is 6 bytes of
      // subtable header, 8 of pair header and one 6-byte pair.
      if (subVersion == 0 && length > 19 && coverage == 1) {
        info->kernDataOffset = at + 6;
        info->kernDataLength = (uint16_t)(length - 6);
        found = true;
        break;
      }
      if (i + 1 < nTables) {
        // A length below its own header would make the subtraction wrap, so the search ends there.
        if (length < 6) break;
        r.skip(length - 6u);
      }
    }
  }
  Font_Stream_closeFrame(font->stream);
  if (r.error) return r.error;
  // Clearing the length makes the font count as having no kerning, so Font_TrueType_applyKerns
  // uses the general version instead of trying to build a table.
  if (!found) info->tableOffset[Font_Tag_kern] = info->tableLength[Font_Tag_kern] = 0;
  return 0;
}

bool isSpace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0; }

// UTF-16BE to UTF-8, at most room - 1 bytes and a zero.
size_t utf16beToUtf8(const uint8_t *src, size_t bytes, char *dst, size_t room) {
  size_t o = 0;
  // The condition needs two whole bytes, so an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes;) {
    uint32_t c = Font_be16(src + i);
    i += 2;
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
    // without its partner is encoded by itself in three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < bytes) {
      uint32_t d = Font_be16(src + i);
      if (d >= 0xDC00 && d < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        i += 2;
      }
    }
    char tmp[4];
    size_t n;
    if (c < 0x80) { tmp[0] = (char)c; n = 1; }
    else if (c < 0x800) { tmp[0] = (char)(0xC0 | (c >> 6)); tmp[1] = (char)(0x80 | (c & 0x3F)); n = 2; }
    else if (c < 0x10000) {
      tmp[0] = (char)(0xE0 | (c >> 12)); tmp[1] = (char)(0x80 | ((c >> 6) & 0x3F));
      tmp[2] = (char)(0x80 | (c & 0x3F)); n = 3;
    } else {
      tmp[0] = (char)(0xF0 | (c >> 18)); tmp[1] = (char)(0x80 | ((c >> 12) & 0x3F));
      tmp[2] = (char)(0x80 | ((c >> 6) & 0x3F)); tmp[3] = (char)(0x80 | (c & 0x3F)); n = 4;
    }
    // Stops before a character that would not fit whole, so the output never ends in the middle of
    // one and has room for the zero.
    if (o + n >= room) break;
    memcpy(dst + o, tmp, n);
    o += n;
  }
  dst[o] = 0;
  return o;
}

} // namespace

int Font_TrueType_loadFont(Font_Object *font, uint32_t offset, int preferredKind) {
  Font_TrueType_Info *info = (Font_TrueType_Info *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return Error_OutOfMemory;
  // Attached at once because openTable and the header readers reach the record through the font;
  // the error path below frees it again.
  font->data[Font_Data_Info] = info;
  int error = Font_Stream_openFrame(font->ctx, font->stream, offset, 12);
  Font_FrameReader r = {font->stream, error};
  uint32_t version = r.u32();
  if (r.error == 0 && version != 0x10000 && version != 0x74727565) r.error = Error_Font_Unsupported;
  uint16_t numTables = r.u16();
  r.skip(6);
  // The directory is a 12-byte header followed by 16 bytes for each table.
  if (r.error == 0) r.error = Font_Stream_changeFrameSize(font->stream, 12 + 16u * numTables);
  uint8_t *records = r.error ? nullptr : (uint8_t *)Pal_Mem_malloc(16u * numTables + 1);
  if (r.error == 0 && records == nullptr) r.error = Error_OutOfMemory;
  r.block(records, 16u * numTables);
  Font_Stream_closeFrame(font->stream);
  if (r.error == 0) {
    info->tableCount = numTables;
    // Tables that are not listed keep the zeros from calloc, and length 0 is how the rest of the
    // code recognises an absent table. If a tag is repeated, the last record counts.
    for (uint32_t i = 0; i < numTables; i++) {
      int tag = findTag(Font_be32(records + 16 * i));
      if (tag < 0) continue;
      info->tableOffset[tag] = Font_be32(records + 16 * i + 8);
      info->tableLength[tag] = Font_be32(records + 16 * i + 12);
    }
  }
  Pal_Mem_free(records);
  error = r.error;
  const uint32_t *len = info->tableLength;
  bool stroke = false;
  if (error == 0) {
    if (!len[Font_Tag_head] || !len[Font_Tag_maxp] || !len[Font_Tag_hhea] || !len[Font_Tag_glyf])
      error = Error_Font_MissingTables;
    else if (!len[Font_Tag_sloc] && !len[Font_Tag_ffst] && !len[Font_Tag_ffhm]) {
      // An ordinary font needs its own metrics and locations; a missing "cmap" is left for
      // readCmap to judge.
      if (!len[Font_Tag_hmtx] || !len[Font_Tag_loca]) error = Error_Font_MissingTables;
    } else if (len[Font_Tag_cmap] && len[Font_Tag_sloc]) {
      // Any one of the three stroke tables makes the font a stroke font, which must then have all
      // of them and a "cmap". "ffhm" and "sloc" take the place of "hmtx" and "loca".
      stroke = true;
      if (!len[Font_Tag_ffst] || !len[Font_Tag_ffhm]) error = Error_Font_MissingTables;
    } else error = Error_Font_MissingTables;
  }
  // The order is needed: readHhea and readOs2 scale by the unitsPerEm from readHead, and readOs2
  // combines its heights with those of readHhea.
  if (error == 0) error = readHead(font);
  if (error == 0) error = readMaxp(font);
  if (error == 0) error = readCmap(font, preferredKind);
  if (error == 0) error = readHhea(font);
  if (error == 0) error = readOs2(font);
  if (error == 0) error = readKernHeader(font);
  // Stroke fonts need the stroke-font driver.
  const Font_Stroke_Driver *driver = font->ctx && Fonts_slot(font->ctx)->fonts ? Fonts_slot(font->ctx)->fonts->stroke : nullptr;
  if (error == 0 && stroke && driver == nullptr) error = Error_Font_Unsupported;
  if (error == 0 && stroke) error = driver->loadTables(font);
  if (error) {
    // Frees only what this function allocated; the font object and its stream remain with the
    // caller.
    Font_TrueType_Info_Table_destroy(font);
    return error;
  }
  // Reached only on success, and a stroke font without a driver has already been refused, so
  // driver is not null where it is used. Character mapping, kerning and destruction are the same
  // for both kinds.
  font->getOutline = stroke ? driver->getOutline : Font_TrueType_getOutline;
  font->getWidths = stroke ? driver->getWidths : Font_TrueType_getWidths;
  font->exportFont = stroke ? driver->exportFont : Font_Generic_export;
  font->getGlyphOffset = stroke ? driver->getGlyphOffset : Font_TrueType_getGlyphOffset;
  font->mapCharsToGlyphs = Font_TrueType_mapCharsToGlyphs;
  font->applyKerns = Font_TrueType_applyKerns;
  font->destroyObject = Font_TrueType_destroyObject;
  Font_Object_createDone(font);
  return 0;
}

int Font_Ttc_getHeader(Kelda_Context *ctx, const Url *url, int *count, uint32_t *offsets, int room) {
  Font_Stream *s = nullptr;
  int error = Font_Stream_create(ctx, url, nullptr, 0, Font_Stream_BigEndian, &s);
  if (error) return error;
  error = Font_Stream_openFrame(ctx, s, 0, 16);
  Font_FrameReader r = {s, error};
  r.skip(8);
  uint32_t numFonts = r.u32();
  // Keeps (numFonts + 3) * 4 within 32 bits: the largest count accepted, 0x3FFFFFFC, gives
  // 0xFFFFFFFC.
  if (r.error == 0 && (numFonts > (UINT32_MAX / 4) - 3)) r.error = Error_Font_FrameSize;
  if (r.error == 0) r.error = Font_Stream_changeFrameSize(s, (numFonts + 3) * 4);
  // Offsets beyond the caller's room are dropped, and the count returned is that of the offsets
  // stored, not of the fonts in the collection.
  uint32_t kept = numFonts < (uint32_t)room ? numFonts : (uint32_t)room;
  for (uint32_t i = 0; i < kept; i++) offsets[i] = r.u32();
  Font_Stream_destroy(s);
  if (r.error) return r.error;
  *count = (int)kept;
  return 0;
}

int Font_TrueType_getCharacteristics(Font_Object *font, char *names, uint32_t *characteristics) {
  // names must have room for 256 bytes. It receives the names joined with ':', and both results
  // have their defaults before anything can fail.
  names[0] = 0;
  *characteristics = 3;
  Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t length = info->tableLength[Font_Tag_name];
  if (length == 0) return 0;
  // Limits the allocation to 1 MiB whatever length the directory gives; records or strings past
  // that are skipped.
  if (length > (1u << 20)) length = 1u << 20;
  uint8_t *table = (uint8_t *)Pal_Mem_malloc(length);
  if (table == nullptr) return Error_OutOfMemory;
  int error = openTable(font, Font_Tag_name, length);
  if (error == 0) error = Font_Stream_getBlock(font->stream, table, length);
  Font_Stream_closeFrame(font->stream);
  if (error) {
    Pal_Mem_free(table);
    names[0] = 0;
    return error;
  }
  uint32_t count = length >= 6 ? Font_be16(table + 2) : 0;
  uint32_t storage = length >= 6 ? Font_be16(table + 4) : 0;
  size_t used = 0;
  char text[1024];
  for (uint32_t i = 0; i < count && 6 + 12 * (i + 1) <= length; i++) {
    const uint8_t *rec = table + 6 + 12 * i;
    uint16_t platform = Font_be16(rec), encoding = Font_be16(rec + 2), language = Font_be16(rec + 4);
    uint16_t id = Font_be16(rec + 6), size = Font_be16(rec + 8), at = Font_be16(rec + 10);
    // Takes only the Windows platform's US English records, whose text is UTF-16BE.
    if (platform != 3 || language != 1033 || encoding > 1) continue;
    // Family, subfamily, full and PostScript name.
    if (id != 1 && id != 2 && id != 4 && id != 6) continue;
    uint32_t start = storage + at;
    // 512 bytes are 256 UTF-16 units, at most 768 bytes of UTF-8, so the text buffer is large
    // enough.
    if (size > 512) size = 512;
    // The start is compared first so that the subtraction after it cannot wrap.
    if (start > length || size > length - start) continue;
    utf16beToUtf8(table + start, size, text, sizeof text);
    // The subfamily name only sets style bits and is not added to the list. "Light" puts 1 in the
    // low four bits and is tested before "Bold", which puts 6 there; with neither the default 3
    // stays.
    if (id == 2) {
      if (Pal_strstr(text, "Italic")) *characteristics |= 0x100;
      if (Pal_strstr(text, "Oblique")) *characteristics |= 0x200;
      if (Pal_strstr(text, "Light")) *characteristics = (*characteristics & ~0xFu) | 1;
      else if (Pal_strstr(text, "Bold")) *characteristics = (*characteristics & ~0xFu) | 6;
      continue;
    }
    const char *t = text;
    while (*t && isSpace((unsigned char)*t)) t++;
    size_t n = Pal_strlen(t);
    if (n == 0) continue;
    size_t total = used + (used ? 1 : 0) + n;
    // A name that does not fit is left out whole, and a shorter one after it may still be added.
    if (total + 1 >= 256) continue;
    if (used) names[used++] = ':';
    // ':' separates the names, so one inside a name becomes ';': "A:B" is stored as "A;B".
    for (size_t k = 0; k < n; k++) names[used++] = t[k] == ':' ? ';' : t[k];
    names[used] = 0;
  }
  Pal_Mem_free(table);
  return 0;
}

int Font_TrueType_loadCharacteristics(Font_Object *font) {
  char names[256];
  uint32_t word = 3;
  int error = Font_TrueType_getCharacteristics(font, names, &word);
  if (error) {
    Pal_Mem_free(font->names);
    font->names = nullptr;
    return error;
  }
  size_t n = Pal_strlen(names);
  // The copy is made before the old names are freed, so running out of memory leaves the font with
  // its earlier names.
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, names, n + 1);
  Pal_Mem_free(font->names);
  font->names = copy;
  font->characteristics = word;
  return 0;
}

int Font_TrueType_getGlyphOffset(Font_Object *font, uint16_t glyph, uint32_t *offset, uint32_t *length) {
  *offset = 0;
  if (font->glyphCount == 0 || (font->flags & Font_Object_Flag_AllEmpty)) return 0;
  if (font->data[Font_Data_Loca] == nullptr) {
    Loca *t = nullptr;
    int error = buildLoca(font, &t);
    if (error) return error;
    if (t == nullptr) return 0; // every glyph is empty
    font->data[Font_Data_Loca] = t;
  }
  // Later calls through the font go straight to the table; Font_TrueType_Loca_Table_destroy
  // reverses this.
  font->getGlyphOffset = getGlyphOffsetFromTable;
  return getGlyphOffsetFromTable(font, glyph, offset, length);
}

int Font_TrueType_getWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                            const uint8_t *fontIndexOf, int16_t *xOffsets, uint16_t *advances) {
  // Built on the first call. The function pointer stays the same, so the table may be dropped at
  // any time and this test rebuilds it.
  if (font->data[Font_Data_Hmtx] == nullptr) {
    Hmtx *t = nullptr;
    int error = buildHmtx(font, &t);
    if (error) return error;
    font->data[Font_Data_Hmtx] = t;
  }
  const Hmtx *t = (const Hmtx *)font->data[Font_Data_Hmtx];
  for (int i = 0; i < count; i++) {
    // Entries of other fonts are left untouched, so several fonts can fill the same arrays in
    // turn.
    if ((fontIndexOf[i] & 7) != fontIndex) continue;
    uint16_t advance;
    int16_t bearing;
    // Glyph 0xFFFF takes no space, whatever the table holds.
    if (glyphs[i] == 0xFFFF) {
      advance = 0;
      bearing = 0;
    } else hmtxLookup(font, t, glyphs[i], &advance, &bearing);
    advances[i] = advance;
    if (xOffsets) xOffsets[i] = bearing;
  }
  return 0;
}

int Font_TrueType_applyKerns(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                             const uint8_t *fontIndexOf, int16_t *adjustments) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  if (info->tableLength[Font_Tag_kern] == 0) {
    // With no kerning data the general version is installed, so this test is made only once.
    font->applyKerns = Font_Object_applyKerns;
    return Font_Object_applyKerns(font, glyphs, count, fontIndex, fontIndexOf, adjustments);
  }
  Kern *t = nullptr;
  int error = buildKern(font, &t);
  // The pointer is still this function after a failure, so the next call tries to build the table
  // again.
  if (error) return error;
  font->data[Font_Data_Kern] = t;
  font->applyKerns = kernFormat0;
  return kernFormat0(font, glyphs, count, fontIndex, fontIndexOf, adjustments);
}

void Font_TrueType_Hmtx_Table_destroy(Font_Object *font) {
  destroyHmtx((Hmtx *)font->data[Font_Data_Hmtx]);
  font->data[Font_Data_Hmtx] = nullptr;
}

void Font_TrueType_Loca_Table_destroy(Font_Object *font) {
  destroyLoca((Loca *)font->data[Font_Data_Loca]);
  font->data[Font_Data_Loca] = nullptr;
  // Only the direct lookup is replaced, since it would read the freed table; any other function
  // installed here is left alone.
  if (font->getGlyphOffset == getGlyphOffsetFromTable) font->getGlyphOffset = Font_TrueType_getGlyphOffset;
}

void Font_TrueType_Kern_Table_destroy(Font_Object *font) {
  destroyKern((Kern *)font->data[Font_Data_Kern]);
  font->data[Font_Data_Kern] = nullptr;
  // A font without kerning keeps the general version, which needs no table.
  if (font->applyKerns == kernFormat0) font->applyKerns = Font_TrueType_applyKerns;
}

void Font_TrueType_Info_Table_destroy(Font_Object *font) {
  Pal_Mem_free(font->data[Font_Data_Info]);
  font->data[Font_Data_Info] = nullptr;
}

// Frees the tables that can be read again from the stream, and keeps the stream and the info
// record that this needs. The font stays usable, at the cost of rebuilding on the next request.
void Font_TrueType_minimise(Font_Object *font) {
  Font_TrueType_Cmap_Table_destroy(font);
  // A stroke font's widths and locations stay until it is destroyed.
  if (!Font_Stroke_isStrokeFont(font)) {
    Font_TrueType_Hmtx_Table_destroy(font);
    Font_TrueType_Loca_Table_destroy(font);
  }
  Font_TrueType_Kern_Table_destroy(font);
}

void Font_TrueType_destroyObject(Font_Object *font) {
  Font_Stream_destroy(font->stream);
  font->stream = nullptr;
  // Font_TrueType_minimise leaves a stroke font's widths and locations in place, so they have to
  // be freed here.
  if (Font_Stroke_isStrokeFont(font)) {
    Font_Stroke_Ffhm_Table_destroy(font);
    Font_Stroke_Sloc_Table_destroy(font);
  }
  Font_TrueType_minimise(font);
  Font_TrueType_Info_Table_destroy(font);
  // The object itself goes last, as the calls above still read it.
  Pal_Mem_free(font);
}
