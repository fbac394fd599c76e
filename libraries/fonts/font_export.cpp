// TrueType and ToUnicode export of font objects.
#include "libraries/fonts/font_export.h"

#include <string.h>

#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/path.h"

namespace {

// A growing byte buffer; a failed growth is remembered and reported once.
struct Bytes {
  uint8_t *p;
  size_t n, cap;
  bool failed;

  bool reserve(size_t more) {
    if (failed) return false;
    if (n + more <= cap) return true;
    // Capacity starts at 256 and doubles until the request fits.
    size_t c = cap ? cap : 256;
    while (c < n + more) c *= 2;
    uint8_t *grown = (uint8_t *)Pal_Mem_realloc(p, c);
    if (grown == nullptr) {
      // The old block is still held in p after a failed growth, so release can free it.
      failed = true;
      return false;
    }
    p = grown;
    cap = c;
    return true;
  }
  void u8(uint32_t v) {
    if (reserve(1)) p[n++] = (uint8_t)v;
  }
  // Writes the high byte first, as TrueType files require: 0x1234 becomes 12 34. Higher bits are
  // cut off by u8, so negative values come out in two's complement.
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void pad4() {
    while (n % 4) u8(0);
  }
  void text(const char *t) {
    while (*t) u8((uint8_t)*t++);
  }
  // Writes the low 16 bits as exactly four digits: 0x1F becomes 001F.
  void hex4(uint32_t v) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) u8((uint8_t)kDigits[(v >> shift) & 15]);
  }
  void decimal(uint32_t v) {
    char digits[12];
    int k = 0;
    // The digits come out lowest first and are then written back to front. The loop body runs once
    // even for zero, which gives "0".
    do digits[k++] = (char)('0' + v % 10);
    while ((v /= 10) != 0);
    while (k) u8((uint8_t)digits[--k]);
  }
  void release() {
    Pal_Mem_free(p);
    p = nullptr;
    n = cap = 0;
  }
};

// ---- Glyph outlines as TrueType points.

struct GlyphPoints {
  int32_t *xy; // pairs
  uint8_t *on;
  uint32_t count, cap;
  uint16_t *ends;
  uint32_t contours, endCap;
  bool open, failed;
  int32_t xMin, yMin, xMax, yMax;

  bool add(int32_t x, int32_t y, bool onCurve) {
    if (failed) return false;
    if (count == cap) {
      uint32_t c = cap ? cap * 2 : 64;
      int32_t *nxy = (int32_t *)Pal_Mem_realloc(xy, (size_t)c * 2 * sizeof(int32_t));
      // Each grown block is stored at once, even if the other growth fails, because the old
      // pointer is no longer valid. cap changes when both have grown.
      if (nxy) xy = nxy;
      uint8_t *non = nxy ? (uint8_t *)Pal_Mem_realloc(on, c) : nullptr;
      if (non) on = non;
      if (nxy == nullptr || non == nullptr) {
        failed = true;
        return false;
      }
      cap = c;
    }
    xy[2 * count] = x;
    xy[2 * count + 1] = y;
    on[count] = onCurve;
    // The first point sets all four bounds. Off-curve points count too, so the box encloses the
    // control points as well as the curve.
    if (count == 0 || x < xMin) xMin = x;
    if (count == 0 || y < yMin) yMin = y;
    if (count == 0 || x > xMax) xMax = x;
    if (count == 0 || y > yMax) yMax = y;
    count++;
    open = true;
    return true;
  }
  // Appends the current point unless it repeats the last one.
  void addStart(const int32_t *current) {
    if (current == nullptr) return;
    // After close has ended a contour, the current point is added even if it equals the last one,
    // because a new contour needs its own first point.
    if (count && open && xy[2 * count - 2] == current[0] && xy[2 * count - 1] == current[1]) return;
    add(current[0], current[1], true);
  }
  // Calling it with no contour open does nothing, so it can be called before each move and once
  // more at the end of the path.
  void close() {
    if (!open || failed) return;
    open = false;
    if (contours == endCap) {
      uint32_t c = endCap ? endCap * 2 : 8;
      uint16_t *grown = (uint16_t *)Pal_Mem_realloc(ends, c * sizeof(uint16_t));
      if (grown == nullptr) {
        failed = true;
        return;
      }
      ends = grown;
      endCap = c;
    }
    // Two contours of 4 and 3 points give the ends 3 and 6. The cut to 16 bits does no harm
    // because glyphs with more than 0xFFFF points are not encoded.
    ends[contours++] = (uint16_t)(count - 1);
  }
  void release() {
    Pal_Mem_free(xy);
    Pal_Mem_free(on);
    Pal_Mem_free(ends);
  }
};

// A move ends the contour before it. Like the other callbacks it returns 0 even when memory runs
// out; Font_Generic_export looks at the failed flag after the walk.
int onMove(const int32_t *p, void *c, const int32_t *, const int32_t *) {
  GlyphPoints *g = (GlyphPoints *)c;
  g->close();
  g->add(p[0], p[1], true);
  return 0;
}

int onLine(const int32_t *p, void *c, const int32_t *current, const int32_t *) {
  GlyphPoints *g = (GlyphPoints *)c;
  g->addStart(current);
  g->add(p[0], p[1], true);
  return 0;
}

// The first pair is the control point, stored off the curve, and the second is the end of the
// segment, stored on it.
int onQuadratic(const int32_t *p, void *c, const int32_t *current, const int32_t *) {
  GlyphPoints *g = (GlyphPoints *)c;
  g->addStart(current);
  g->add(p[0], p[1], false);
  g->add(p[2], p[3], true);
  return 0;
}

int onBezier(const int32_t *p, void *c, const int32_t *current, const int32_t *) {
  GlyphPoints *g = (GlyphPoints *)c;
  g->addStart(current);
  g->add(p[0], p[1], false);
  g->add(p[2], p[3], false);
  g->add(p[4], p[5], true);
  return 0;
}

int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One glyph's "glyf" record, padded to 4 bytes; empty for no contours.
void encodeGlyph(const GlyphPoints &g, Bytes *out) {
  if (g.contours == 0 || g.count > 0xFFFF) return;
  out->u16(g.contours);
  out->u16((uint16_t)clamp16(g.xMin));
  out->u16((uint16_t)clamp16(g.yMin));
  out->u16((uint16_t)clamp16(g.xMax));
  out->u16((uint16_t)clamp16(g.yMax));
  for (uint32_t i = 0; i < g.contours; i++) out->u16(g.ends[i]);
  out->u16(0); // instructions
  int32_t px = 0, py = 0;
  for (uint32_t i = 0; i < g.count; i++) {
    // The differences are taken between clamped coordinates, the same way as in the second loop.
    // Both loops must agree on them, since the flags tell a reader how many bytes each difference
    // takes.
    int32_t dx = clamp16(g.xy[2 * i]) - px, dy = clamp16(g.xy[2 * i + 1]) - py;
    uint32_t f = g.on[i] ? 1 : 0;
    // A difference of -5 sets 0x02 without 0x10 and is later stored as the byte 5. A difference of
    // 300 sets neither bit and is stored in two bytes, 01 2C.
    if (dx > -256 && dx < 256) f |= 0x02 | (dx >= 0 ? 0x10 : 0);
    if (dy > -256 && dy < 256) f |= 0x04 | (dy >= 0 ? 0x20 : 0);
    out->u8(f);
    px += dx;
    py += dy;
  }
  for (int axis = 0; axis < 2; axis++) {
    int32_t previous = 0;
    for (uint32_t i = 0; i < g.count; i++) {
      int32_t v = clamp16(g.xy[2 * i + axis]), d = v - previous;
      previous = v;
      if (d > -256 && d < 256) out->u8((uint32_t)(d < 0 ? -d : d));
      else out->u16((uint16_t)(int16_t)d);
    }
  }
  out->pad4();
}

// Converts from 16384 units per em to the face's own: 8192 with upem 1000 gives 500. The product
// is taken in 64 bits.
int32_t toFace(int32_t fontUnits, uint32_t upem) { return (int32_t)((int64_t)fontUnits * upem / 16384); }

// ---- Character map segments.

struct Segment {
  uint16_t start, end;
  int16_t delta;
  uint16_t arrayIndex; // 0xFFFF: no glyph array
};

struct Segments {
  Segment *s;
  uint32_t count, cap;
  uint16_t *glyphs;
  uint32_t glyphCount, glyphCap;
};

// The range callback for Font_Object_convertCMapCharRanges. data is the Segments to add to, and an
// allocation failure is returned so that the conversion stops.
int collectSegment(void *data, Font_Object *, uint32_t firstCode, uint32_t lastCode, uint32_t firstGlyph) {
  Segments *sg = (Segments *)data;
  if (sg->count == sg->cap) {
    uint32_t c = sg->cap ? sg->cap * 2 : 64;
    Segment *grown = (Segment *)Pal_Mem_realloc(sg->s, c * sizeof(Segment));
    if (grown == nullptr) return Error_OutOfMemory;
    sg->s = grown;
    sg->cap = c;
  }
  Segment *seg = &sg->s[sg->count++];
  seg->start = (uint16_t)firstCode;
  seg->end = (uint16_t)lastCode;
  // Code 0x20 with glyph 3 gives -29, which fits. Code 0xF020 with glyph 3 gives -61469, which
  // does not, so that run goes to the glyph array.
  int32_t difference = (int32_t)firstGlyph - (int32_t)firstCode;
  if (difference >= -32768 && difference <= 32767) {
    seg->delta = (int16_t)difference;
    seg->arrayIndex = 0xFFFF;
    return 0;
  }
  // A difference that 16 bits cannot hold: the glyphs go to the array.
  uint32_t n = lastCode - firstCode + 1;
  if (sg->glyphCount + n > sg->glyphCap) {
    uint32_t c = sg->glyphCap ? sg->glyphCap : 256;
    while (c < sg->glyphCount + n) c *= 2;
    uint16_t *grown = (uint16_t *)Pal_Mem_realloc(sg->glyphs, c * sizeof(uint16_t));
    if (grown == nullptr) return Error_OutOfMemory;
    sg->glyphs = grown;
    sg->glyphCap = c;
  }
  // The delta is zero here because a reader adds it to the value found in the array, and the array
  // already holds final glyph numbers.
  seg->delta = 0;
  // The value 0xFFFF is reserved for "no array". buildCmap refuses maps longer than 65535 bytes,
  // which keeps the indexes of an accepted map far below it.
  seg->arrayIndex = (uint16_t)sg->glyphCount;
  for (uint32_t i = 0; i < n; i++) sg->glyphs[sg->glyphCount++] = (uint16_t)(firstGlyph + i);
  return 0;
}

// The largest power of two not above v, for v of at least 1: 39 gives 32 and 7 gives 4.
uint32_t floorPower2(uint32_t v) {
  uint32_t p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

uint32_t log2Of(uint32_t p) {
  uint32_t l = 0;
  while (p > 1) {
    p >>= 1;
    l++;
  }
  return l;
}

// Gathers the segments first, since the counts and offsets in the header depend on their final
// number, and then writes the table in one go.
int buildCmap(Font_Object *object, const Font_Export_Options *options, Bytes *out) {
  Segments sg = {};
  int error = Font_Object_convertCMapCharRanges(object, options, collectSegment, &sg);
  // The closing segment 0xFFFF-0xFFFF (idDelta 1); the call only makes room.
  if (error == 0) error = collectSegment(&sg, object, 0xFFFF, 0xFFFF, 0xFFFF);
  // With delta 1, code 0xFFFF wraps round to glyph 0. Format 4 requires the last segment to end at
  // 0xFFFF.
  if (error == 0) sg.s[sg.count - 1] = Segment{0xFFFF, 0xFFFF, 1, 0xFFFF};
  uint32_t segCount = sg.count;
  // Fixed fields take 16 bytes, the padding word after the end codes included, each segment 8 and
  // each array glyph 2. Three segments and no array make 40 bytes.
  uint32_t length = 16 + 8 * segCount + 2 * sg.glyphCount;
  // The length field of format 4 has 16 bits, so a larger map is refused rather than cut.
  if (error == 0 && (length > 0xFFFF || segCount > 0x7FFF)) error = Font_Export_Error_TooLarge;
  if (error == 0) {
    out->u16(0);
    out->u16(1);
    out->u16(3);
    out->u16(1);
    // The subtable's offset: the version, the count and the single encoding record before it take
    // 12 bytes.
    out->u32(12);
    // These fields help a binary search. For 39 segments searchRange is 64, the next value is 5
    // and the last is 78 - 64 = 14.
    uint32_t searchRange = 2 * floorPower2(segCount);
    out->u16(4);
    out->u16(length);
    out->u16(0);
    out->u16(2 * segCount);
    out->u16(searchRange);
    out->u16(log2Of(searchRange / 2));
    out->u16(2 * segCount - searchRange);
    for (uint32_t i = 0; i < segCount; i++) out->u16(sg.s[i].end);
    out->u16(0);
    for (uint32_t i = 0; i < segCount; i++) out->u16(sg.s[i].start);
    for (uint32_t i = 0; i < segCount; i++) out->u16((uint16_t)sg.s[i].delta);
    // The offset counts bytes from its own position to the run's first glyph. For segment 1 of 3
    // with arrayIndex 0 it is 2 * (3 - 1 + 0) = 4, which passes this word and the one of segment
    // 2.
    for (uint32_t i = 0; i < segCount; i++)
      out->u16(sg.s[i].arrayIndex == 0xFFFF ? 0 : 2 * (segCount - i + sg.s[i].arrayIndex));
    for (uint32_t i = 0; i < sg.glyphCount; i++) out->u16(sg.glyphs[i]);
    if (out->failed) error = Error_OutOfMemory;
  }
  Pal_Mem_free(sg.s);
  Pal_Mem_free(sg.glyphs);
  return error;
}

// Maps every code 0..65535 through the object (font index 0); *glyphs is a
// new array of 65536 entries.
int mapAllCodes(Font_Object *object, uint16_t **glyphs) {
  *glyphs = nullptr;
  uint16_t *codes = (uint16_t *)Pal_Mem_malloc(65536 * sizeof(uint16_t));
  uint16_t *out = (uint16_t *)Pal_Mem_calloc(65536, sizeof(uint16_t));
  uint8_t *index = (uint8_t *)Pal_Mem_calloc(65536, 1);
  int error = codes && out && index ? 0 : Error_OutOfMemory;
  if (error == 0) {
    for (uint32_t c = 0; c < 65536; c++) codes[c] = (uint16_t)c;
    int remaining = 65536;
    // An object without a mapping function leaves the array zero, so it maps no code. On success
    // the array belongs to the caller.
    error = object->mapCharsToGlyphs ? object->mapCharsToGlyphs(object, codes, 65536, 0, out, index, &remaining) : 0;
    // Glyphs of other fonts of a handle are not this object's.
    for (uint32_t c = 0; c < 65536; c++)
      if (index[c] != 0) out[c] = 0;
  }
  Pal_Mem_free(codes);
  Pal_Mem_free(index);
  if (error) Pal_Mem_free(out);
  else *glyphs = out;
  return error;
}

struct Mapping {
  uint16_t glyph, code;
};

struct Mappings {
  Mapping *m;
  uint32_t count, cap;
};

// The range callback for Font_Object_convertCMapGlyphRanges, which passes one glyph at a time, so
// the end of the range is ignored. A glyph reached from several codes gets several entries.
int collectMapping(void *data, Font_Object *, uint32_t glyph, uint32_t, uint32_t code) {
  Mappings *ms = (Mappings *)data;
  if (ms->count == ms->cap) {
    uint32_t c = ms->cap ? ms->cap * 2 : 256;
    Mapping *grown = (Mapping *)Pal_Mem_realloc(ms->m, c * sizeof(Mapping));
    if (grown == nullptr) return Error_OutOfMemory;
    ms->m = grown;
    ms->cap = c;
  }
  ms->m[ms->count++] = {(uint16_t)glyph, (uint16_t)code};
  return 0;
}

} // namespace

Font_Export_Options *Font_Export_Options_create(void) {
  // Zeroed options have no glyph bitmap, which Font_Export_Options_isGlyphRequired reads as every
  // glyph being wanted.
  return (Font_Export_Options *)Pal_Mem_calloc(1, sizeof(Font_Export_Options));
}

void Font_Export_Options_destroy(Font_Export_Options *options) {
  if (options == nullptr) return;
  Pal_Mem_free(options->required);
  Pal_Mem_free(options);
}

void Font_Export_Options_setFormat(Font_Export_Options *options, int format) {
  if (options) options->format = format;
}

// Adds to a bitmap of 65536 bits, so repeated calls accumulate. The first call switches from "all
// glyphs" to "listed glyphs", even when its count is 0.
int Font_Export_Options_setRequiredGlyphs(Font_Export_Options *options, const uint16_t *glyphs, int count) {
  if (options == nullptr) return 0;
  if (options->required == nullptr) {
    options->required = (uint32_t *)Pal_Mem_calloc(65536 / 32, sizeof(uint32_t));
    if (options->required == nullptr) return Error_OutOfMemory;
  }
  // Glyph 35 sets bit 3 of word 1.
  for (int i = 0; i < count; i++) options->required[glyphs[i] / 32] |= 1u << (glyphs[i] % 32);
  return 0;
}

bool Font_Export_Options_isGlyphRequired(const Font_Export_Options *options, uint32_t glyph) {
  if (options == nullptr || options->required == nullptr) return true;
  if (glyph > 0xFFFF) return false;
  return (options->required[glyph / 32] >> (glyph % 32)) & 1;
}

namespace {
// Finds the nearest object, from the given one down through its bases, that has a stream. A
// derived font is thereby exported from the font it was made from.
const Font_Object *streamOwner(const Font_Object *o) {
  // The chain of bases is short; the bound keeps a damaged chain finite.
  for (int i = 0; o && i < 16; o = o->base, i++)
    if (o->stream) return o;
  return nullptr;
}
} // namespace

bool Font_Object_isExportable(const Font_Object *object) {
  const Font_Object *o = streamOwner(object);
  return o && o->exportFont;
}

int Font_Object_export(Font_Object *object, Font_Export_Options *options, Font_Export_WriteFn write, void *data) {
  if (object == nullptr || write == nullptr) return Font_Export_Error_Missing;
  Font_Object *o = (Font_Object *)streamOwner(object);
  // Without a stream in the chain the object itself is tried. An object with its own exportFont
  // can thus be exported although Font_Object_isExportable says no.
  if (o == nullptr) o = object;
  if (o->exportFont == nullptr) return Font_Export_Error_Unsupported;
  return o->exportFont(o, options, write, data);
}

// Reports maximal runs in which codes and glyphs both rise by one. Glyph 0 and glyphs the options
// leave out end a run. A non-zero result of the callback stops the walk and is returned.
int Font_Object_convertCMapCharRanges(Font_Object *object, const Font_Export_Options *options,
                                      Font_Export_RangeFn callback, void *data) {
  uint16_t *glyphs = nullptr;
  int error = mapAllCodes(object, &glyphs);
  if (error) return error;
  // 0xFFFF is left to the map's closing segment.
  uint32_t code = 0;
  while (code < 0xFFFF && error == 0) {
    uint32_t g = glyphs[code];
    if (g == 0 || !Font_Export_Options_isGlyphRequired(options, g)) {
      code++;
      continue;
    }
    uint32_t first = code;
    // If codes 0x41 to 0x43 map to 36, 37, 38 and 0x44 maps to 50, the callback gets (0x41, 0x43,
    // 36) and then (0x44, 0x44, 50).
    while (code + 1 < 0xFFFF && glyphs[code + 1] != 0 && glyphs[code + 1] == g + (code + 1 - first) &&
           Font_Export_Options_isGlyphRequired(options, glyphs[code + 1]))
      code++;
    error = callback(data, object, first, code, g);
    code++;
  }
  Pal_Mem_free(glyphs);
  return error;
}

// Goes through the codes in rising order, starting at 1, and makes one call per mapped code. It
// does not join runs or sort by glyph.
int Font_Object_convertCMapGlyphRanges(Font_Object *object, Font_Export_RangeFn callback, void *data) {
  uint16_t *glyphs = nullptr;
  int error = mapAllCodes(object, &glyphs);
  for (uint32_t code = 1; code < 65536 && error == 0; code++)
    if (glyphs[code]) error = callback(data, object, glyphs[code], glyphs[code], code);
  Pal_Mem_free(glyphs);
  return error;
}

// Builds a TrueType file from outlines and widths rather than copying the source. The tables are
// completed in memory before the first write, so an error while building them produces no output.
// Glyph numbers are kept even when options leave glyphs out.
int Font_Generic_export(Font_Object *object, Font_Export_Options *options, Font_Export_WriteFn write, void *data) {
  if (object == nullptr || write == nullptr) return Font_Export_Error_Missing;
  if (options == nullptr || options->format != Font_Export_Format_TrueType) return Font_Export_Error_Unsupported;
  uint32_t count = object->glyphCount;
  uint32_t upem = object->unitsPerEm ? object->unitsPerEm : 1000;
  const Font_TrueType_Info *info = Font_TrueType_info(object);
  Bytes glyf = {}, loca = {}, head = {}, hhea = {}, hmtx = {}, maxp = {}, cmap = {};
  int error = 0;
  // The starting values are reversed extremes, so the first encoded glyph replaces all four.
  int32_t xMin = 32767, yMin = 32767, xMax = -32768, yMax = -32768;
  uint32_t maxPoints = 0, maxContours = 0;
  static const Wasp_Path_ElementFn kTable[16] = {
      nullptr, onLine, nullptr, nullptr, nullptr, onLine, onQuadratic, onBezier, nullptr, onMove};
  for (uint32_t g = 0; g < count && error == 0; g++) {
    // A large font can take long, so every 128 glyphs the loop lets a shutdown end the export.
    if (g % 128 == 0 && object->ctx) error = Pal_Thread_testShutdown(object->ctx);
    // The offset is written before any skip, so a glyph left out still has its entry. Records of
    // 20, 0 and 32 bytes give 0, 20, 20 and, from the line after the loop, 52.
    loca.u32((uint32_t)glyf.n);
    if (error || !Font_Export_Options_isGlyphRequired(options, g) || object->getOutline == nullptr) continue;
    Font_Outline *outline = nullptr;
    error = object->getOutline(object, (uint16_t)g, &outline);
    Wasp_Path *path = nullptr;
    if (error == 0) error = Font_Outline_toPath(outline, &path);
    Font_Outline_destroy(outline);
    GlyphPoints gp = {};
    if (error == 0) error = Wasp_Path_processElements(path, kTable, &gp);
    Wasp_Path_destroy(path);
    // No move follows the last contour, so it has to be closed here.
    gp.close();
    if (error == 0 && gp.failed) error = Error_OutOfMemory;
    // A glyph with too many points for 16-bit indexes is left empty and does not count towards the
    // bounds and maxima.
    if (error == 0 && gp.contours && gp.count <= 0xFFFF) {
      encodeGlyph(gp, &glyf);
      if (gp.xMin < xMin) xMin = gp.xMin;
      if (gp.yMin < yMin) yMin = gp.yMin;
      if (gp.xMax > xMax) xMax = gp.xMax;
      if (gp.yMax > yMax) yMax = gp.yMax;
      if (gp.count > maxPoints) maxPoints = gp.count;
      if (gp.contours > maxContours) maxContours = gp.contours;
    }
    gp.release();
  }
  loca.u32((uint32_t)glyf.n);

  if (error == 0) {
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);
    head.u32(0x5F0F3CF5);
    head.u16(object->headFlags);
    head.u16(upem);
    for (int i = 0; i < 4; i++) head.u32(0); // created, modified
    head.u16((uint16_t)clamp16(xMin));
    head.u16((uint16_t)clamp16(yMin));
    head.u16((uint16_t)clamp16(xMax));
    head.u16((uint16_t)clamp16(yMax));
    head.u16(0);
    head.u16(8);
    head.u16(2);
    // Says that "loca" holds 32-bit offsets. It has to stay in step with the loca.u32 calls above.
    head.u16(1);
    head.u16(0);

    hhea.u32(0x00010000);
    // An unset ascent or descent is written as 0 instead of the marker value.
    int32_t ascent = object->ascent == Font_Object_Unset ? 0 : object->ascent;
    int32_t descent = object->descent == Font_Object_Unset ? 0 : object->descent;
    hhea.u16((uint16_t)clamp16(toFace(ascent, upem)));
    hhea.u16((uint16_t)clamp16(toFace(descent, upem)));
    hhea.u16((uint16_t)clamp16(toFace(object->lineGap, upem)));
    hhea.u16((uint16_t)toFace(info ? info->advanceWidthMax : 0, upem));
    hhea.u16((uint16_t)clamp16(toFace(info ? info->minLeftSideBearing : 0, upem)));
    hhea.u16((uint16_t)clamp16(toFace(info ? info->minRightSideBearing : 0, upem)));
    hhea.u16((uint16_t)clamp16(toFace(info ? info->xMaxExtent : 0, upem)));
    for (int i = 0; i < 8; i++) hhea.u16(0);
    // The number of full width entries. It equals the glyph count because "hmtx" below gets a
    // width and a bearing for each glyph.
    hhea.u16(count);

    // Widths of every glyph, required or not.
    uint16_t *glyphs = (uint16_t *)Pal_Mem_malloc((count + 1) * sizeof(uint16_t));
    uint8_t *index = (uint8_t *)Pal_Mem_calloc(count + 1, 1);
    int16_t *x = (int16_t *)Pal_Mem_calloc(count + 1, sizeof(int16_t));
    uint16_t *adv = (uint16_t *)Pal_Mem_calloc(count + 1, sizeof(uint16_t));
    if (glyphs == nullptr || index == nullptr || x == nullptr || adv == nullptr) error = Error_OutOfMemory;
    else {
      for (uint32_t g = 0; g < count; g++) glyphs[g] = (uint16_t)g;
      if (count && object->getWidths) error = object->getWidths(object, glyphs, (int)count, 0, index, x, adv);
      for (uint32_t g = 0; g < count && error == 0; g++) {
        hmtx.u16((uint16_t)((uint64_t)adv[g] * upem / 16384));
        hmtx.u16((uint16_t)clamp16(toFace(x[g], upem)));
      }
    }
    Pal_Mem_free(glyphs);
    Pal_Mem_free(index);
    Pal_Mem_free(x);
    Pal_Mem_free(adv);

    maxp.u32(0x00010000);
    maxp.u16(count);
    maxp.u16(maxPoints > 0xFFFF ? 0xFFFF : maxPoints);
    maxp.u16(maxContours > 0xFFFF ? 0xFFFF : maxContours);
    maxp.u16(info ? info->maxComponentPoints : 0);
    maxp.u16(info ? info->maxComponentContours : 0);
    maxp.u16(1);
    for (int i = 0; i < 4; i++) maxp.u16(0);
    maxp.u16(1024);
    for (int i = 0; i < 3; i++) maxp.u16(0);
  }
  if (error == 0) error = buildCmap(object, options, &cmap);

  // The order here fixes both the offsets in the directory and the order of writing, and kTags has
  // to list the names in the same order.
  Bytes *tables[7] = {&glyf, &loca, &head, &hhea, &hmtx, &maxp, &cmap};
  static const char kTags[7][5] = {"glyf", "loca", "head", "hhea", "hmtx", "maxp", "cmap"};
  Bytes directory = {};
  if (error == 0) {
    directory.u32(0x00010000);
    directory.u16(7);
    // For seven tables the power is 4, so the three search fields are 64, 2 and 48.
    uint32_t power = floorPower2(7);
    directory.u16(16 * power);
    directory.u16(log2Of(power));
    directory.u16(16 * 7 - 16 * power);
    // The data starts after the 12-byte header and seven 16-byte entries, at offset 124.
    uint32_t offset = 12 + 16 * 7;
    for (int i = 0; i < 7; i++) {
      for (int k = 0; k < 4; k++) directory.u8((uint8_t)kTags[i][k]);
      directory.u32(0);
      directory.u32(offset);
      directory.u32((uint32_t)tables[i]->n);
      // Each table starts on a multiple of 4. The "head" table is 54 bytes long and moves the
      // offset on by 56.
      offset += (uint32_t)((tables[i]->n + 3) & ~(size_t)3);
    }
    // Padding comes after the directory is filled, because the directory must give the lengths
    // without it.
    for (int i = 0; i < 7; i++) tables[i]->pad4();
    for (int i = 0; i < 7; i++)
      if (tables[i]->failed) error = Error_OutOfMemory;
    if (directory.failed) error = Error_OutOfMemory;
  }
  // The directory goes out first, then the tables in order. An error from write stops the rest and
  // is returned, by which time part of the file may have been handed over.
  if (error == 0) error = write(data, directory.p, directory.n);
  for (int i = 0; i < 7 && error == 0; i++)
    if (tables[i]->n) error = write(data, tables[i]->p, tables[i]->n);
  directory.release();
  for (int i = 0; i < 7; i++) tables[i]->release();
  return error;
}

// Writes a ToUnicode map, which leads from glyph numbers back to characters. The text is put
// together in memory and passed to write in a single call.
int Font_Object_exportCMap(Font_Object *object, Font_Export_WriteFn write, void *data) {
  if (object == nullptr || write == nullptr) return Font_Export_Error_Missing;
  Mappings ms = {};
  int error = Font_Object_convertCMapGlyphRanges(object, collectMapping, &ms);
  Bytes t = {};
  if (error == 0) {
    t.text("/CIDInit /ProcSet findresource begin\n");
    t.decimal(400);
    t.text(" dict begin\nbegincmap\n/CIDSystemInfo <<\n/Registry (Adobe) /Ordering (UCS) /Supplement 0\n>> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <");
    t.hex4(object->glyphCount);
    t.text(">\nendcodespacerange\n");
    // The format allows at most 100 entries in a block, so 250 mappings become blocks of 100, 100
    // and 50. Without mappings no block is written.
    for (uint32_t i = 0; i < ms.count; i += 100) {
      uint32_t n = ms.count - i < 100 ? ms.count - i : 100;
      t.decimal(n);
      t.text(" beginbfchar\n");
      for (uint32_t k = i; k < i + n; k++) {
        t.u8('<');
        // Glyph 36 for code 0x41 becomes the line "<0024> <0041>".
        t.hex4(ms.m[k].glyph);
        t.text("> <");
        t.hex4(ms.m[k].code);
        t.text(">\n");
      }
      t.text("endbfchar\n");
    }
    t.text("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    if (t.failed) error = Error_OutOfMemory;
  }
  if (error == 0) error = write(data, t.p, t.n);
  t.release();
  Pal_Mem_free(ms.m);
  return error;
}
