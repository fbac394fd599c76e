// The standard-14 metrics file: reading, checking and lookups (see
// font_metrics.h).
//
// File layout (little-endian 16-bit numbers): total size, header size
// (130), 21 section records {first, second, offset}. Sections: 0 width
// values (step-coded, strictly ascending), 1 kerning values (nibble steps
// from -180), 2 the kerning pair bitmap (zlib), 3 the kerning glyph list
// (step-coded; the last four stored minus 0x1D00), 4-6 code range tables
// (Latin, Symbol, Zapf Dingbats), 7-18 width and kerning indexes of the six
// Latin faces (zlib), 19-20 width indexes of Symbol and Zapf Dingbats.
#include "libraries/fonts/font_metrics.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/zlib_glue.h"

struct Font_CodeRanges {
  int count; // entries, without the end marker
  const uint8_t *entries; // count + 1 entries of {start, base}, in the image
};

namespace {

enum {
  kHeaderSize = 130,
  kSections = 21,
  kFixedAdvance = 9830, // 0.6 em
  kKernOffset = 0x1D00,
  kKernMin = -180
};

const int kKernSteps[8] = {1, 2, 3, 4, 5, 10, 20, 32};

struct BuiltIn {
  const char *name;
  int32_t box[4];
  int16_t ascent, descent;
  int widths, kerns; // section records, 0 none
  int ranges;        // code range table 0-2
};

const BuiltIn kFonts[Font_Metrics_Count] = {
    {"Courier", {-376, -4096, 11714, 13189}, 10305, -2572, 0, 0, 0},
    {"Courier-Bold", {-1851, -4096, 12271, 13123}, 10305, -2572, 0, 0, 0},
    {"Courier-Oblique", {-442, -4096, 13910, 13189}, 10305, -2572, 0, 0, 0},
    {"Courier-BoldOblique", {-933, -4096, 14237, 13123}, 10305, -2572, 0, 0, 0},
    {"Helvetica", {-2719, -3686, 16384, 15253}, 11763, -3391, 15, 16, 0},
    {"Helvetica-Bold", {-2785, -3735, 16433, 15761}, 11763, -3391, 17, 18, 0},
    {"Helvetica-Oblique", {-2785, -3686, 18284, 15253}, 11763, -3391, 15, 16, 0},
    {"Helvetica-BoldOblique", {-2850, -3735, 18251, 15761}, 11763, -3391, 17, 18, 0},
    {"Symbol", {-2949, -4800, 17858, 16547}, 11190, -3555, 19, 0, 1},
    {"Times-Roman", {-2752, -3571, 16384, 14712}, 11190, -3555, 7, 8, 0},
    {"Times-Bold", {-2752, -3571, 16384, 15319}, 11190, -3555, 11, 12, 0},
    {"Times-Italic", {-2768, -3555, 16547, 14467}, 11190, -3555, 9, 10, 0},
    {"Times-BoldItalic", {-3276, -3571, 16318, 15089}, 11190, -3555, 13, 14, 0},
    {"ZapfDingBats", {-16, -2342, 16072, 13434}, 11190, -3555, 20, 0, 2},
};

// Zapf Dingbats characters to the font's codes: {first, last, target}.
const uint16_t kZapfCodes[][3] = {
    {0x0020, 0x0020, 32},  {0x2192, 0x2192, 213}, {0x2194, 0x2194, 214}, {0x2195, 0x2195, 215},
    {0x2460, 0x2469, 172}, {0x25A0, 0x25A0, 110}, {0x25B2, 0x25B2, 115}, {0x25BC, 0x25BC, 116},
    {0x25C6, 0x25C6, 117}, {0x25CF, 0x25CF, 108}, {0x25D7, 0x25D7, 119}, {0x2605, 0x2605, 72},
    {0x260E, 0x260E, 37},  {0x261B, 0x261B, 42},  {0x261E, 0x261E, 43},  {0x2660, 0x2660, 171},
    {0x2663, 0x2663, 168}, {0x2665, 0x2665, 170}, {0x2666, 0x2666, 169}, {0x2701, 0x2704, 33},
    {0x2706, 0x2709, 38},  {0x270C, 0x2727, 44},  {0x2729, 0x274B, 73},  {0x274D, 0x274D, 109},
    {0x274F, 0x274F, 111}, {0x2750, 0x2752, 112}, {0x2756, 0x2756, 118}, {0x2758, 0x275E, 120},
    {0x2761, 0x2767, 161}, {0x2776, 0x27AF, 182}, {0x27B1, 0x27BE, 241}, {0xF8D7, 0xF8E4, 128}};

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

} // namespace

struct Font_Metrics {
  struct Url *url;    // the directory's file, or null for the built-in copy
  uint8_t *image;     // the file read into memory (null: the built-in copy)
  const uint8_t *data; // the image in use
  uint32_t size;
  int tablesBuilt;
  int kerningDeferred; // kerning indexes and the pair bitmap read at the first pair
  uint32_t *bitmap;   // kerning pairs
  uint32_t bitmapWords;
  uint32_t *bitsBefore; // set bits before each bitmap word
  uint32_t pairCount;
  uint16_t kernCodes[256];
  int kernCodeCount;
  int lastCode, lastIndex; // one-entry cache of the kerning list search
  uint16_t widths[256];
  int widthCount;
  int16_t kernValues[256];
  int kernValueCount;
  Font_CodeRanges ranges[3];
  int rangesReady[3];
  Font_CoreMetrics records[Font_Metrics_Count];
};

namespace {

// Section record r: its two numbers and its bytes, checked against the file.
int section(const Font_Metrics *m, int r, uint16_t *first, uint16_t *second, const uint8_t **bytes,
            uint32_t *length) {
  const uint8_t *rec = m->data + 4 + 6 * r;
  *first = le16(rec);
  *second = le16(rec + 2);
  uint32_t offset = le16(rec + 4);
  // Compressed and coded sections store their length second; the code
  // range tables store it first.
  uint32_t len = (r >= 4 && r <= 6) ? *first : *second;
  if (offset < kHeaderSize || offset > m->size || len > m->size - offset) return Error_Font_FrameSize;
  *bytes = m->data + offset;
  *length = len;
  return 0;
}

// A step-coded list of count values (see the file comment); strict lists
// add one more per step.
int decodeSteps(const uint8_t *p, uint32_t length, int count, bool strict, uint16_t *out) {
  uint32_t i = 0, prev = 0, extra = strict ? 1 : 0;
  for (int k = 0; k < count; k += 2) {
    if (i >= length) return Error_Font_BadMetrics;
    uint8_t c = p[i];
    uint32_t first;
    if ((c & 0x0F) != 0x0F) first = prev + (c & 0x0F) + extra;
    else {
      if (++i >= length) return Error_Font_BadMetrics;
      uint8_t d = p[i];
      first = prev + ((c & 0xF0) | (d & 0x0F)) + extra;
      c = d;
    }
    uint32_t second;
    if (c >= 0xF0) {
      if (++i >= length) return Error_Font_BadMetrics;
      second = first + p[i] + extra;
    } else second = first + (c >> 4) + extra;
    i++;
    if (second > 0xFFFF) return Error_Font_BadMetrics;
    out[k] = (uint16_t)first;
    if (k + 1 < count) out[k + 1] = (uint16_t)second;
    prev = second;
  }
  return 0;
}

// Inflates a section into a new buffer of its stated size.
int inflateSection(const Font_Metrics *m, int r, uint8_t **out, uint32_t *outLength) {
  uint16_t first, second;
  const uint8_t *bytes;
  uint32_t length;
  *out = nullptr;
  *outLength = 0;
  int error = section(m, r, &first, &second, &bytes, &length);
  if (error) return error;
  if (first == 0) return 0;
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(first);
  if (buffer == nullptr) return Error_OutOfMemory;
  error = ZLib_inflateStream(bytes, length, buffer, first);
  if (error) {
    Pal_Mem_free(buffer);
    return error;
  }
  *out = buffer;
  *outLength = first;
  return 0;
}

// Reads the directory's file into memory.
int readImage(Kelda_Context *ctx, Font_Metrics *m) {
  Font_Stream *stream = nullptr;
  int error = Font_Stream_create(ctx, m->url, nullptr, 0, Font_Stream_LittleEndian, &stream);
  if (error) return error;
  uint32_t size = stream->size;
  if (size < kHeaderSize || size > 0xFFFF) error = Error_Font_FrameSize;
  if (error == 0) {
    m->image = (uint8_t *)Pal_Mem_malloc(size);
    if (m->image == nullptr) error = Error_OutOfMemory;
  }
  if (error == 0) error = Font_Stream_openFrame(ctx, stream, 0, size);
  if (error == 0) error = Font_Stream_getBlock(stream, m->image, size);
  Font_Stream_destroy(stream);
  if (error) {
    Pal_Mem_free(m->image);
    m->image = nullptr;
    return error;
  }
  m->data = m->image;
  m->size = size;
  return 0;
}

// The built-in copy is known sound, so where the image in use holds it
// (itself, or a file with the same bytes, as the engine's ROM copy is) a
// font's kerning (the pair bitmap and its kerning indexes, most of the
// inflating) waits for the first pair asked for: many documents measure
// with widths only. Any other file is checked whole when a record loads.
bool holdsBuiltInCopy(const Font_Metrics *m) {
  return m->size == Font_builtInBase14Size &&
         (m->data == Font_builtInBase14 || memcmp(m->data, Font_builtInBase14, m->size) == 0);
}

int buildPairs(Font_Metrics *m);

// The shared tables, built on the first load of any record.
int buildTables(Kelda_Context *ctx, Font_Metrics *m) {
  if (m->tablesBuilt) return 0;
  if (m->url && m->image == nullptr) {
    int error = readImage(ctx, m);
    if (error) return error;
  }
  if (m->size < kHeaderSize || le16(m->data) != m->size || le16(m->data + 2) != kHeaderSize)
    return Error_Font_BadMetrics;
  uint16_t first, second;
  const uint8_t *bytes;
  uint32_t length;
  // Width values.
  int error = section(m, 0, &first, &second, &bytes, &length);
  if (error) return error;
  if (first == 0 || first > 256) return Error_Font_BadMetrics;
  uint16_t values[257];
  error = decodeSteps(bytes, length, first, true, values);
  if (error) return error;
  memcpy(m->widths, values, first * sizeof(uint16_t));
  m->widthCount = first;
  // Kerning values.
  error = section(m, 1, &first, &second, &bytes, &length);
  if (error) return error;
  if (first == 0 || first > 256 || (uint32_t)first - 1 > 2 * length) return Error_Font_BadMetrics;
  int32_t v = kKernMin;
  m->kernValues[0] = (int16_t)v;
  for (int i = 1; i < first; i++) {
    int nibble = (bytes[(i - 1) / 2] >> (((i - 1) & 1) * 4)) & 0x0F;
    if (nibble > 7) return Error_Font_BadMetrics;
    v += kKernSteps[nibble];
    m->kernValues[i] = (int16_t)v;
  }
  m->kernValueCount = first;
  // Kerning glyph list.
  error = section(m, 3, &first, &second, &bytes, &length);
  if (error) return error;
  if (first < 4 || first > 256) return Error_Font_BadMetrics;
  error = decodeSteps(bytes, length, first, false, values);
  if (error) return error;
  for (int i = first - 4; i < first; i++) {
    if (values[i] > 0xFFFF - kKernOffset) return Error_Font_BadMetrics;
    values[i] = (uint16_t)(values[i] + kKernOffset);
  }
  for (int i = 1; i < first; i++)
    if (values[i] <= values[i - 1]) return Error_Font_BadMetrics;
  memcpy(m->kernCodes, values, first * sizeof(uint16_t));
  m->kernCodeCount = first;
  m->lastCode = -1;
  m->kerningDeferred = holdsBuiltInCopy(m);
  if (!m->kerningDeferred) error = buildPairs(m);
  if (error == 0) m->tablesBuilt = 1;
  return error;
}

// The kerning pair bitmap and the set bits before each word, built once.
int buildPairs(Font_Metrics *m) {
  if (m->bitmap != nullptr) return 0;
  uint8_t *raw = nullptr;
  uint32_t rawLength = 0;
  int error = inflateSection(m, 2, &raw, &rawLength);
  if (error) return error;
  if (rawLength % 4) {
    Pal_Mem_free(raw);
    return Error_Font_BadMetrics;
  }
  uint32_t words = rawLength / 4;
  uint32_t *bitmap = (uint32_t *)Pal_Mem_malloc((size_t)(words ? words : 1) * sizeof(uint32_t));
  uint32_t *bitsBefore = (uint32_t *)Pal_Mem_malloc((size_t)(words ? words : 1) * sizeof(uint32_t));
  if (bitmap == nullptr || bitsBefore == nullptr) {
    Pal_Mem_free(bitmap);
    Pal_Mem_free(bitsBefore);
    Pal_Mem_free(raw);
    return Error_OutOfMemory;
  }
  uint32_t count = 0;
  for (uint32_t w = 0; w < words; w++) {
    uint32_t word = (uint32_t)raw[4 * w] | ((uint32_t)raw[4 * w + 1] << 8) | ((uint32_t)raw[4 * w + 2] << 16) |
                    ((uint32_t)raw[4 * w + 3] << 24);
    bitmap[w] = word;
    bitsBefore[w] = count;
    count += (uint32_t)__builtin_popcount(word);
  }
  Pal_Mem_free(raw);
  m->bitmap = bitmap;
  m->bitsBefore = bitsBefore;
  m->bitmapWords = words;
  m->pairCount = count;
  return 0;
}

// Code range table t (0 Latin, 1 Symbol, 2 Zapf Dingbats), checked on first use.
int rangesOf(Font_Metrics *m, int t, const Font_CodeRanges **out) {
  if (!m->rangesReady[t]) {
    uint16_t first, second;
    const uint8_t *bytes;
    uint32_t length;
    int error = section(m, 4 + t, &first, &second, &bytes, &length);
    if (error) return error;
    if (length < 8 || length % 4) return Error_Font_BadMetrics;
    int n = (int)(length / 4);
    for (int i = 1; i < n; i++)
      if (le16(bytes + 4 * i) <= le16(bytes + 4 * (i - 1)) || le16(bytes + 4 * i + 2) < le16(bytes + 4 * (i - 1) + 2))
        return Error_Font_BadMetrics;
    m->ranges[t].count = n - 1;
    m->ranges[t].entries = bytes;
    m->rangesReady[t] = 1;
  }
  *out = &m->ranges[t];
  return 0;
}

// The width position of a code, or -1.
int positionOf(const Font_CodeRanges *r, uint32_t code) {
  if (code < 32) return -1;
  uint32_t x = code - 32;
  int lo = 0, hi = r->count; // find the last entry whose start is <= x
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (le16(r->entries + 4 * mid) <= x) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0 || lo > r->count) return -1;
  const uint8_t *e = r->entries + 4 * (lo - 1);
  uint32_t pos = le16(e + 2) + (x - le16(e));
  return pos < le16(e + 6) ? (int)pos : -1;
}

Font_CoreMetrics *recordOf(Font_Object *font) { return (Font_CoreMetrics *)font->data[Font_Data_Other]; }

int fixedWidths(Font_Object *, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
                int16_t *xOffsets, uint16_t *advances) {
  for (int i = 0; i < count; i++) {
    if ((fontIndexOf[i] & 7) != fontIndex) continue;
    advances[i] = glyphs[i] == 0xFFFF ? 0 : kFixedAdvance;
    if (xOffsets) xOffsets[i] = 0;
  }
  return 0;
}

int noKerns(Font_Object *, const uint16_t *, int, int, const uint8_t *, int16_t *) { return 0; }

uint32_t zapfCode(uint32_t code) {
  if (code < 256) return code;
  for (const auto &r : kZapfCodes)
    if (code >= r[0] && code <= r[1]) return r[2] + code - r[0];
  return code;
}

int fileWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
               int16_t *xOffsets, uint16_t *advances) {
  const Font_CoreMetrics *rec = recordOf(font);
  const Font_Metrics *m = rec->metrics;
  for (int i = 0; i < count; i++) {
    if ((fontIndexOf[i] & 7) != fontIndex) continue;
    if (xOffsets) xOffsets[i] = 0;
    uint32_t code = glyphs[i];
    if (code == 0xFFFF) {
      advances[i] = 0;
      continue;
    }
    uint32_t advance = kFixedAdvance;
    if (code >= 32) {
      if (rec->index == 13) code = zapfCode(code);
      int pos = positionOf(rec->ranges, code);
      if (pos >= 0 && (uint32_t)pos < rec->widthIndexCount)
        advance = (uint32_t)m->widths[rec->widthIndexes[pos]] * 16384 / 1000;
    }
    advances[i] = (uint16_t)(advance > 0xFFFF ? 0xFFFF : advance);
  }
  return 0;
}

// The index of a code in the kerning glyph list, or -1.
int kernIndex(Font_Metrics *m, uint16_t code) {
  if (code == m->lastCode) return m->lastIndex;
  int lo = 0, hi = m->kernCodeCount - 1, found = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (m->kernCodes[mid] == code) {
      found = mid;
      break;
    }
    if (m->kernCodes[mid] < code) lo = mid + 1;
    else hi = mid - 1;
  }
  m->lastCode = code;
  m->lastIndex = found;
  return found;
}

// Every pair must have its kerning index, and every index must point into
// the kerning values.
int checkKerns(const Font_Metrics *m, const Font_CoreMetrics *rec) {
  if (rec->kernIndexCount < m->pairCount) return Error_Font_BadMetrics;
  for (uint32_t i = 0; i < rec->kernIndexCount; i++)
    if (rec->kernIndexes[i] >= m->kernValueCount) return Error_Font_BadMetrics;
  return 0;
}

// A deferred record's pair bitmap and kerning indexes, checked; on failure
// the record keeps no kerning indexes and the next pair asked tries again.
int loadKerns(Font_Metrics *m, Font_CoreMetrics *rec) {
  if (rec->kernIndexes != nullptr) return 0;
  int error = buildPairs(m);
  if (error == 0) error = inflateSection(m, kFonts[rec->index].kerns, &rec->kernIndexes, &rec->kernIndexCount);
  if (error == 0) error = checkKerns(m, rec);
  if (error) {
    Pal_Mem_free(rec->kernIndexes);
    rec->kernIndexes = nullptr;
    rec->kernIndexCount = 0;
  }
  return error;
}

int fileKerns(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex, const uint8_t *fontIndexOf,
              int16_t *adjustments) {
  Font_CoreMetrics *rec = recordOf(font);
  Font_Metrics *m = rec->metrics;
  if (int error = loadKerns(m, rec); error != 0) return error;
  for (int i = 0; i + 1 < count; i++) {
    if ((fontIndexOf[i] & 7) != fontIndex || (fontIndexOf[i + 1] & 7) != fontIndex) continue;
    int l = kernIndex(m, glyphs[i]);
    if (l < 0) continue;
    int r = kernIndex(m, glyphs[i + 1]);
    if (r < 0) continue;
    uint32_t bit = (uint32_t)l * 256 + (uint32_t)r, w = bit / 32;
    if (w >= m->bitmapWords) continue;
    uint32_t mask = 1u << (31 - r % 32);
    if (!(m->bitmap[w] & mask)) continue;
    // Set bits before this one: those of the earlier words, then the
    // higher bits of this word.
    uint32_t above = m->bitmap[w] & ~((mask << 1) - 1);
    uint32_t pair = m->bitsBefore[w] + (uint32_t)__builtin_popcount(above);
    if (pair >= rec->kernIndexCount) continue;
    int32_t value = m->kernValues[rec->kernIndexes[pair]];
    adjustments[i] = (int16_t)(adjustments[i] + value * 16384 / 1000);
  }
  return 0;
}

void unload(Font_CoreMetrics *rec) {
  Pal_Mem_free(rec->widthIndexes);
  Pal_Mem_free(rec->kernIndexes);
  rec->widthIndexes = rec->kernIndexes = nullptr;
  rec->widthIndexCount = rec->kernIndexCount = 0;
  rec->getWidths = nullptr;
  rec->applyKerns = nullptr;
  rec->loaded = 0;
}

int loadRecord(Kelda_Context *ctx, Font_Metrics *m, Font_CoreMetrics *rec) {
  const BuiltIn &b = kFonts[rec->index];
  rec->metrics = m;
  rec->name = b.name;
  memcpy(rec->box, b.box, sizeof rec->box);
  rec->underlinePosition = -1638;
  rec->underlineThickness = 819;
  rec->ascent = b.ascent;
  rec->descent = b.descent;
  if (b.widths == 0) {
    rec->getWidths = fixedWidths;
    rec->applyKerns = noKerns;
    rec->loaded = 1;
    return 0;
  }
  if (m->data == nullptr && m->url == nullptr) { // no file at all: no widths
    rec->loaded = 1;
    return 0;
  }
  int error = buildTables(ctx, m);
  if (error == 0) error = rangesOf(m, b.ranges, &rec->ranges);
  bool kerns = b.kerns && !m->kerningDeferred;
  if (error == 0) error = inflateSection(m, b.widths, &rec->widthIndexes, &rec->widthIndexCount);
  if (error == 0 && kerns) error = inflateSection(m, b.kerns, &rec->kernIndexes, &rec->kernIndexCount);
  if (error == 0) {
    // Every width position the code ranges promise must be there, and
    // every index must point into its table.
    const uint8_t *marker = rec->ranges->entries + 4 * rec->ranges->count;
    if (rec->widthIndexCount < le16(marker + 2)) error = Error_Font_BadMetrics;
    for (uint32_t i = 0; error == 0 && i < rec->widthIndexCount; i++)
      if (rec->widthIndexes[i] >= m->widthCount) error = Error_Font_BadMetrics;
    if (error == 0 && kerns) error = checkKerns(m, rec);
  }
  if (error) {
    unload(rec);
    return error;
  }
  rec->getWidths = fileWidths;
  rec->applyKerns = b.kerns ? fileKerns : noKerns;
  rec->loaded = 1;
  return 0;
}

int createState(Font_Metrics **out) {
  *out = (Font_Metrics *)Pal_Mem_calloc(1, sizeof(Font_Metrics));
  if (*out == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < Font_Metrics_Count; i++) {
    (*out)->records[i].index = i;
    (*out)->records[i].metrics = *out;
    (*out)->records[i].name = kFonts[i].name;
  }
  return 0;
}

} // namespace

int Font_Metrics_create(Kelda_Context *ctx, Font_Metrics **out, const Url *fontsDirectory) {
  int error = createState(out);
  if (error) return error;
  Font_Metrics *m = *out;
  Url *url = fontsDirectory ? Font_Local_resolveName(fontsDirectory, "psbase14.bfm") : nullptr;
  if (fontsDirectory && url == nullptr) error = Error_OutOfMemory;
  Font_Stream *stream = nullptr;
  int found = url ? Font_Stream_create(ctx, url, nullptr, 0, Font_Stream_LittleEndian, &stream) : -1;
  Font_Stream_destroy(stream);
  if (found == Error_Shutdown || found == Error_OutOfMemory) error = found;
  if (error) {
    Url_destroy(url);
    Font_Metrics_destroy(m);
    *out = nullptr;
    return error;
  }
  if (found == 0) m->url = url; // read on first use
  else {
    Url_destroy(url);
    m->data = Font_builtInBase14;
    m->size = Font_builtInBase14Size;
  }
  return 0;
}

int Font_Metrics_createFromImage(const uint8_t *image, size_t size, Font_Metrics **out) {
  int error = createState(out);
  if (error) return error;
  Font_Metrics *m = *out;
  m->image = (uint8_t *)Pal_Mem_malloc(size ? size : 1);
  if (m->image == nullptr) {
    Font_Metrics_destroy(m);
    *out = nullptr;
    return Error_OutOfMemory;
  }
  if (size) memcpy(m->image, image, size);
  m->data = m->image;
  m->size = size > 0xFFFF ? 0xFFFF + 1 : (uint32_t)size;
  return 0;
}

int Font_Metrics_getCoreMetrics(Kelda_Context *ctx, Font_Metrics *m, const char *name, Font_CoreMetrics **out) {
  *out = nullptr;
  if (m == nullptr || name == nullptr) return 0;
  int index = -1;
  for (int i = 0; i < Font_Metrics_Count && index < 0; i++)
    if (Pal_strcmp(name, kFonts[i].name) == 0) index = i;
  if (index < 0 && Pal_strcmp(name, "ZapfDingbats") == 0) index = 13;
  if (index < 0) return 0;
  Font_CoreMetrics *rec = &m->records[index];
  if (!rec->loaded) {
    int error = loadRecord(ctx, m, rec);
    if (error) return error;
  }
  *out = rec;
  return 0;
}

void Font_Metrics_delCoreMetrics(Font_Metrics *, Font_CoreMetrics *rec) {
  if (rec && rec->loaded && rec->index >= 4) unload(rec);
}

void Font_Metrics_destroy(Font_Metrics *m) {
  if (m == nullptr) return;
  for (auto &rec : m->records) unload(&rec);
  Pal_Mem_free(m->bitmap);
  Pal_Mem_free(m->bitsBefore);
  Pal_Mem_free(m->image);
  Url_destroy(m->url);
  Pal_Mem_free(m);
}
