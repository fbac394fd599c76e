// TrueType glyph outlines: the getOutline operation of TrueType fonts.
#include <string.h>

#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_reader.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/font_units.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

// Nesting limit for composites. The offset test in compositeGlyph catches only a glyph that names
// itself directly, so longer cycles are ended by this count.
const int kMaxDepth = 16;
const int kTruncated = EStream_Error_SeekRefused;

// Big-endian reader over a memory block. The first failed read sets error, and later reads then
// return 0 without moving, so a caller can read several fields and test error once. pos stays at
// or below size.
struct Bytes {
  const uint8_t *p;
  uint32_t size, pos;
  int error;

  bool need(uint32_t n) {
    if (error) return false;
    // Compared by subtraction because pos + n could wrap around.
    if (n > size - pos) {
      error = kTruncated;
      return false;
    }
    return true;
  }
  uint8_t u8() { return need(1) ? p[pos++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = Font_be16(p + pos);
    pos += 2;
    return v;
  }
  int16_t s16() { return (int16_t)u16(); }
  void skip(uint32_t n) {
    if (need(n)) pos += n;
  }
};

// Wide outline records are five bytes: flags, then x and y as little-endian 16-bit values. Bytes
// FE FF give -2.
int32_t recordX(const uint8_t *r) { return (int16_t)(uint16_t)(r[1] | (r[2] << 8)); }
int32_t recordY(const uint8_t *r) { return (int16_t)(uint16_t)(r[3] | (r[4] << 8)); }

// Counts the points of an outline and locates point `index` (absolute).
bool locatePoint(const Font_Outline *o, uint32_t index, int32_t *x, int32_t *y, uint32_t *count) {
  *count = 0;
  if (o->data == nullptr || o->lastSize == 0) return false;
  size_t size = o->lastOffset + o->lastSize, pos = 0;
  int32_t px = 0, py = 0;
  bool found = false;
  while (pos < size) {
    const uint8_t *r = o->data + pos;
    size_t n = (r[0] & Font_Outline_Wide) ? 5 : 3;
    if (n > size - pos) break;
    int32_t dx = n == 5 ? recordX(r) : (int8_t)r[1], dy = n == 5 ? recordY(r) : (int8_t)r[2];
    // An absolute record restarts from the origin; other records add to the previous point.
    if (r[0] & Font_Outline_Absolute) px = py = 0;
    px += dx;
    py += dy;
    if (*count == index) {
      *x = px;
      *y = py;
      found = true;
    }
    // The walk goes on after the point is found, because callers also need the full count.
    ++*count;
    pos += n;
  }
  return found;
}

int decode(Font_Object *font, uint32_t offset, uint32_t length, Font_Outline **out, uint16_t glyph,
           int depth);

// Fills o with one wide record per point. The records are allocated once and then completed in
// three passes, for flags, x and y, matching the order of the data in the font.
int simpleGlyph(Font_Object *font, Bytes &b, int contours, Font_Outline *o) {
  (void)font;
  uint8_t *ends = (uint8_t *)b.p + b.pos; // end points, read in place
  if (!b.need((uint32_t)contours * 2)) return b.error;
  b.pos += (uint32_t)contours * 2;
  uint32_t last = 0;
  for (int i = 0; i < contours; i++) {
    uint32_t e = Font_be16(ends + 2 * i);
    // End points must rise strictly. That makes the last one the largest, so every end point
    // indexes a record inside the array allocated below.
    if (i > 0 && e <= last) return Error_Font_BadPoint;
    last = e;
  }
  uint32_t points = (last + 1) & 0xFFFF;
  if (points == 0) return 0;
  // Steps over the glyph's instructions, whose byte count comes first.
  b.skip(b.u16());
  if (b.error) return b.error;
  uint8_t *rec = Font_Outline_Bspline_alloc(o, points);
  if (rec == nullptr) return Error_OutOfMemory;
  // Flags with repeats.
  for (uint32_t i = 0; i < points;) {
    uint8_t f = b.u8();
    if (b.error) return b.error;
    uint32_t repeat = 1;
    // The byte after a repeating flag counts the extra copies: a value of 3 covers four points in
    // all.
    if (f & 0x08) {
      repeat += b.u8();
      if (b.error) return b.error;
    }
    // Keeps a run from writing past the last record.
    if (repeat > points - i) return Error_Font_BadPoint;
    for (uint32_t k = 0; k < repeat; k++, i++) {
      uint8_t *r = rec + 5 * i;
      r[0] = (uint8_t)((f & 1) ? 0x11 : 0x10);
      r[1] = f; // the TrueType flags until the coordinates are read
    }
  }
  for (int i = 0; i < contours; i++) rec[5 * Font_be16(ends + 2 * i)] |= Font_Outline_EndContour;
  rec[5 * (points - 1)] |= Font_Outline_EndOutline;
  // Coordinates: x then y, each a delta.
  for (int axis = 0; axis < 2; axis++) {
    uint8_t shortBit = axis ? 0x04 : 0x02, sameBit = axis ? 0x20 : 0x10;
    for (uint32_t i = 0; i < points; i++) {
      uint8_t *r = rec + 5 * i;
      uint8_t f = axis ? r[3] : r[1];
      int32_t v;
      // A short delta is one unsigned byte with its sign in sameBit: byte 5 with the bit clear is
      // -5, stored as FB FF. For a long delta the same bit means no change, and no bytes are read.
      if (f & shortBit) {
        v = b.u8();
        if (!(f & sameBit)) v = -v;
      } else if (f & sameBit) v = 0;
      else v = b.s16();
      if (b.error) return b.error;
      if (axis == 0) {
        r[3] = f; // keep the flags for the y pass
        r[1] = (uint8_t)(v & 0xFF);
        r[2] = (uint8_t)((v >> 8) & 0xFF);
      } else {
        r[3] = (uint8_t)(v & 0xFF);
        r[4] = (uint8_t)((v >> 8) & 0xFF);
      }
    }
  }
  return 0;
}

// Decodes each component into an outline of its own, joins it to o and destroys it. On an error o
// may be partly built; decode, which owns it, destroys it.
int compositeGlyph(Font_Object *font, Bytes &b, Font_Outline *o, uint32_t ownOffset, int depth) {
  uint16_t flags;
  do {
    flags = b.u16();
    uint16_t index = b.u16();
    int32_t a1, a2;
    if (flags & 0x0001) {
      a1 = b.s16();
      a2 = b.s16();
    } else if (flags & 0x0002) {
      a1 = (int8_t)b.u8();
      a2 = (int8_t)b.u8();
    } else {
      a1 = b.u8();
      a2 = b.u8();
    }
    // The matrix is in 16.16 fixed point. The file holds 2.14 values, hence the factor 4: 0x4000
    // is 16384, and 16384 * 4 = 65536, or 1.0.
    int32_t xx = 65536, xy = 0, yx = 0, yy = 65536;
    if (flags & 0x0008) xx = yy = b.s16() * 4;
    else if (flags & 0x0040) {
      xx = b.s16() * 4;
      yy = b.s16() * 4;
    } else if (flags & 0x0080) {
      xx = b.s16() * 4;
      xy = b.s16() * 4;
      yx = b.s16() * 4;
      yy = b.s16() * 4;
    }
    if (b.error) return b.error;
    uint32_t offset = 0, length = 0;
    int error = font->getGlyphOffset(font, index, &offset, &length);
    if (error) return error;
    // In this do-while, continue goes to the flag test, so the components after an empty one are
    // still read.
    if (length == 0) continue;
    if (offset == ownOffset) return Error_Font_Recursive;
    if (depth >= kMaxDepth) return Error_Font_Recursive;
    Font_Outline *component = nullptr;
    // Glyph 0 makes decode leave out the side bearing shift, which is applied to the outermost
    // glyph.
    error = decode(font, offset, length, &component, 0, depth + 1);
    if (error) return error;
    int32_t dx = a1, dy = a2;
    // The arguments are point numbers here: a1 in the outline joined so far, a2 in the component.
    // Points (100, 50) and (30, 20) give the offset (70, 30).
    if (!(flags & 0x0002)) {
      int32_t ox = 0, oy = 0, cx = 0, cy = 0;
      uint32_t on = 0, cn = 0;
      bool fo = locatePoint(o, (uint32_t)a1, &ox, &oy, &on);
      bool fc = locatePoint(component, (uint32_t)a2, &cx, &cy, &cn);
      if (on == 0 || cn == 0) error = Error_Font_NoPoints;
      else if (!fo || !fc) error = Error_Font_BadPoint;
      dx = (int16_t)(ox - cx);
      dy = (int16_t)(oy - cy);
    }
    if (error == 0) {
      uint32_t have = 0, add = 0;
      int32_t x, y;
      // These two calls serve for their counts alone; the joined outline may hold at most 65535
      // points.
      locatePoint(o, 0, &x, &y, &have);
      locatePoint(component, 0, &x, &y, &add);
      if (have + add > 0xFFFF) error = Error_Font_BadPoint;
    }
    // The offset is packed with dx in the low half and dy in the high half: (-1, 2) becomes
    // 0x0002FFFF.
    if (error == 0)
      error = Font_Outline_join(o, component, xx, xy, yx, yy,
                                (uint32_t)(uint16_t)dx | ((uint32_t)(uint16_t)dy << 16));
    Font_Outline_destroy(component);
    if (error) return error;
  } while (flags & 0x0020);
  return 0;
}

int decode(Font_Object *font, uint32_t offset, uint32_t length, Font_Outline **out, uint16_t glyph,
           int depth) {
  *out = nullptr;
  Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t glyfLength = info->tableLength[Font_Tag_glyf];
  // The offset is tested first so that the subtraction cannot wrap.
  if (length == 0 || offset >= glyfLength || length > glyfLength - offset) return Error_Font_BadGlyph;
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(length);
  if (buffer == nullptr) return Error_OutOfMemory;
  // The glyph is copied and the frame closed before parsing, because components open frames on the
  // same stream.
  int error = Font_Stream_openFrame(font->ctx, font->stream, info->tableOffset[Font_Tag_glyf] + offset, length);
  if (error == 0) error = Font_Stream_getBlock(font->stream, buffer, length);
  Font_Stream_closeFrame(font->stream);
  Font_Outline *o = nullptr;
  if (error == 0) error = Font_Outline_create(&o, Font_Outline_Bspline);
  Bytes b = {buffer, length, 0, 0};
  int16_t contours = 0, xMin = 0;
  if (error == 0) {
    contours = b.s16();
    xMin = b.s16();
    // Skips the rest of the bounding box: yMin, xMax and yMax.
    b.skip(6);
    error = b.error;
  }
  if (error == 0 && contours > 0) error = simpleGlyph(font, b, contours, o);
  else if (error == 0 && contours < 0) error = compositeGlyph(font, b, o, offset, depth);
  // Moves the outline when its xMin differs from metrics[1]. The two are compared in converted
  // units and the difference is turned back into design units for the move.
  if (error == 0 && glyph != 0 && !(font->headFlags & 2) && o->lastSize) {
    int32_t metrics[2] = {0, 0};
    error = Font_Object_getGlyphMetrics(font, glyph, metrics);
    int32_t converted = Font_Units_fromDesign(xMin, font->unitsPerEm);
    if (error == 0 && metrics[1] != converted)
      Font_Outline_moveHorz(o, Font_Units_toDesign(metrics[1] - converted, font->unitsPerEm));
  }
  Pal_Mem_free(buffer);
  if (error) {
    Font_Outline_destroy(o);
    return error;
  }
  *out = o;
  return 0;
}

} // namespace

int Font_TrueType_getOutlineFromOffset(Font_Object *font, uint32_t offset, uint32_t length,
                                       Font_Outline **outline, uint16_t glyph) {
  return decode(font, offset, length, outline, glyph, 0);
}

int Font_TrueType_getOutline(Font_Object *font, uint16_t glyph, Font_Outline **outline) {
  *outline = nullptr;
  uint32_t offset = 0, length = 0;
  int error = font->getGlyphOffset(font, glyph, &offset, &length);
  if (error) return error;
  // decode rejects a zero length, so an empty glyph is answered here with an empty outline object,
  // not null.
  if (length == 0) {
    Font_Outline *o = nullptr;
    error = Font_Outline_create(&o, Font_Outline_Bspline);
    if (error) return error;
    *outline = o;
    return 0;
  }
  return decode(font, offset, length, outline, glyph, 0);
}
