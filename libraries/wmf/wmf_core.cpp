// The metafile player's entry: format detection and the WMF and EMF record
// loops. Records are read in place; every read is checked against the
// record's length first.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/wmf/wmf_internal.h"

namespace {

// The EMF loop's test seams on one engine: the yield a test counts through.
const char SeamsKey = 0;
// Per-engine record looked up by the address of SeamsKey. WMF_parseEMF reads yield from it and
// falls back to Pal_Thread_allowYield when the record or the pointer is missing.
struct Seams {
  Kelda_Seams header;
  void (*yield)(Kelda_Context *ctx);
};

} // namespace

// Creates or fetches the engine's record and stores fn in it; null brings the normal yield back at
// the next EMF play.
int WMF_Core_Test_setYield(Kelda_Context *ctx, void (*fn)(Kelda_Context *ctx)) {
  Seams *seams = (Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->yield = fn;
  return 0;
}

// These readers build little-endian values byte by byte, so they work at any address and on any
// host: the bytes FE FF read as 65534 by u16 and as -2 by i16. They check no length; the caller
// must have done so.
static uint16_t u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
static int16_t i16(const uint8_t *p) { return (int16_t)u16(p); }
// The top byte is widened before its shift, since 0x80 or more shifted by 24 would not fit a
// signed int.
static uint32_t u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static int32_t i32(const uint8_t *p) { return (int32_t)u32(p); }
// The low 16 bits of a 32-bit field, sign-extended.
static int32_t w16(const uint8_t *p) { return i16(p); }

int WMF_Core_initialise(void) { return 0; }
int WMF_Core_finalise(void) { return 0; }

// Tests type 1 or 2, a header of 9 words, a zero last word and a largest record of more than 4
// words. It reads 18 bytes without a check, so callers compare the size first.
int WMF_headerOk(const uint8_t *h) {
  uint16_t type = u16(h);
  return (type == 1 || type == 2) && u16(h + 2) == 9 && u16(h + 16) == 0 && i32(h + 12) > 4;
}

/* ---- WMF ----------------------------------------------------------------------------------- */

// Widens n 16-bit points into a new array of 32-bit pairs (null for none).
static int widen16(const uint8_t *p, size_t n, int32_t **out) {
  *out = nullptr;
  if (n == 0) return 0;
  int32_t *pts = (int32_t *)Pal_Mem_malloc(n * 2 * sizeof(int32_t));
  if (pts == nullptr) return Error_OutOfMemory;
  for (size_t i = 0; i < 2 * n; i++) pts[i] = i16(p + 2 * i);
  *out = pts;
  return 0;
}

// The record holds a 16-bit count and then points of 4 bytes each: 3 points need 14 bytes. A count
// of 0 or 1 draws nothing and is no error.
static int polyRecord(WMF_Context *c, const uint8_t *p, size_t data, int polygon) {
  if (data < 2) return WMF_Err_BadRecord;
  size_t count = u16(p);
  if (data < 4 * count + 2) return WMF_Err_BadRecord;
  if (count <= 1) return 0;
  int32_t *pts = nullptr;
  int err = widen16(p + 2, count, &pts);
  if (err == 0) err = polygon ? WMF_Polygon(c, (int32_t)count, pts, 0) : WMF_Polyline(c, (int32_t)count, pts, 0);
  Pal_Mem_free(pts);
  return err;
}

// The layout is the number of polygons, one 16-bit count for each, then all points in one run. Two
// polygons of 3 and 4 points need 2 + 4 + 28 = 34 bytes.
static int polyPolygonRecord(WMF_Context *c, const uint8_t *p, size_t data) {
  if (data < 2) return WMF_Err_BadRecord;
  size_t polys = u16(p);
  if (data < 2 + 2 * polys) return WMF_Err_BadRecord;
  // The counts are added up in 64 bits and held against the record before anything is allocated,
  // so the stated counts can never lead to reads past the data.
  uint64_t total = 0;
  for (size_t i = 0; i < polys; i++) total += u16(p + 2 + 2 * i);
  if (data < 2 + 2 * polys + 4 * total) return WMF_Err_BadRecord;
  if (polys == 0 || total == 0) return 0;
  int32_t *counts = (int32_t *)Pal_Mem_malloc(polys * sizeof(int32_t));
  if (counts == nullptr) return Error_OutOfMemory;
  for (size_t i = 0; i < polys; i++) counts[i] = u16(p + 2 + 2 * i);
  int32_t *pts = nullptr;
  int err = widen16(p + 2 + 2 * polys, (size_t)total, &pts);
  if (err == 0) err = WMF_PolyPolygon(c, (int32_t)polys, counts, pts);
  Pal_Mem_free(pts);
  Pal_Mem_free(counts);
  return err;
}

// 8-bit text with optional 16-bit advances widened for WMF_TextOutA.
static int textA(WMF_Context *c, int32_t x, int32_t y, const uint8_t *s, size_t length, const uint8_t *dx) {
  int32_t *advances = nullptr;
  // Without advances, or for an empty string, WMF_TextOutA gets null advances.
  if (dx != nullptr && length > 0) {
    advances = (int32_t *)Pal_Mem_malloc(length * sizeof(int32_t));
    if (advances == nullptr) return Error_OutOfMemory;
    for (size_t i = 0; i < length; i++) advances[i] = i16(dx + 2 * i);
  }
  int err = WMF_TextOutA(c, x, y, advances, s, (int32_t)length);
  Pal_Mem_free(advances);
  return err;
}

// Plays one record. p points behind the 6-byte record head, data counts the bytes from there and f
// those of the whole record, so f is data + 6. Parameters are mostly stored last argument first,
// which is why y is read before x and bottom before left. Functions without a case are skipped
// with success.
static int wmfRecord(WMF_Context *c, int fn, const uint8_t *p, size_t data, size_t f) {
  switch (fn) {
  case 3:
    if (f != 8) return WMF_Err_BadRecord;
    return WMF_SetMapMode(c, u16(p));
  case 6:
    if (data == 0) return WMF_Err_BadRecord;
    return WMF_SetPolyFillMode(c, data >= 2 ? u16(p) : p[0]);
  case 9:
    // f is even, being twice a word count, so a test such as f < 9 really asks for 10 bytes, that
    // is 4 bytes of parameters.
    if (f < 9) return WMF_Err_BadRecord;
    return WMF_SetTextColor(c, u32(p));
  case 11: case 12: case 13: case 14: {
    if (f != 10) return WMF_Err_BadRecord;
    int32_t y = i16(p), x = i16(p + 2);
    if (fn == 11) return WMF_SetWindowOrg(c, x, y);
    if (fn == 12) return WMF_SetWindowExt(c, x, y);
    if (fn == 13) return WMF_SetViewportOrg(c, x, y);
    return WMF_SetViewportExt(c, x, y);
  }
  case 15:
    if (f != 10) return WMF_Err_BadRecord; // META_OFFSETWINDOWORG: y, x
    return WMF_OffsetWindowOrg(c, i16(p + 2), i16(p));
  case 16:
    if (f != 14) return WMF_Err_BadRecord; // META_SCALEWINDOWEXT: yDenom, yNum, xDenom, xNum
    return WMF_ScaleWindowExt(c, i16(p + 2), i16(p), i16(p + 6), i16(p + 4));
  case 17:
    if (f != 10) return WMF_Err_BadRecord; // META_OFFSETVIEWPORTORG: y, x
    return WMF_OffsetViewportOrg(c, i16(p + 2), i16(p));
  case 18:
    if (f != 14) return WMF_Err_BadRecord; // META_SCALEVIEWPORTEXT: yDenom, yNum, xDenom, xNum
    return WMF_ScaleViewportExt(c, i16(p + 2), i16(p), i16(p + 6), i16(p + 4));
  case 19: case 20:
    if (f < 9) return WMF_Err_BadRecord;
    return fn == 19 ? WMF_LineTo(c, i16(p + 2), i16(p)) : WMF_MoveTo(c, i16(p + 2), i16(p));
  case 22:
    // At least 14 bytes, thus four words: bottom, right, top, left, handed on as left, top, right,
    // bottom. Ellipse and rectangle below use the same order.
    if (f < 13) return WMF_Err_BadRecord;
    return WMF_IntersectClipRect(c, i16(p + 6), i16(p + 4), i16(p + 2), i16(p));
  case 24: case 27:
    if (f < 13) return WMF_Err_BadRecord;
    return fn == 24 ? WMF_Ellipse(c, i16(p + 6), i16(p + 4), i16(p + 2), i16(p))
                    : WMF_Rectangle(c, i16(p + 6), i16(p + 4), i16(p + 2), i16(p));
  case 26:
    if (f < 21) return WMF_Err_BadRecord;
    return WMF_Pie(c, i16(p + 14), i16(p + 12), i16(p + 10), i16(p + 8), i16(p + 6), i16(p + 4), i16(p + 2), i16(p));
  case 29:
    if (f < 17) return WMF_Err_BadRecord;
    return WMF_PatBlt(c, i16(p + 10), i16(p + 8), i16(p + 6), i16(p + 4), u32(p));
  case 30:
    return WMF_SaveDC(c);
  case 33: {
    if (data < 2) return WMF_Err_BadRecord;
    // The string follows its length and is padded to an even size; y and x are the last two words,
    // so they are found from the record's end. With 5 characters data is 12, y lies at 8 and x at
    // 10.
    size_t length = u16(p);
    if (!(length + 5 < data)) return WMF_Err_BadRecord;
    return textA(c, i16(p + data - 2), i16(p + data - 4), p + 2, length, nullptr);
  }
  case 36: case 37:
    return polyRecord(c, p, data, fn == 36);
  case 39:
    if (data == 0) return WMF_Err_BadRecord;
    return WMF_RestoreDC(c, data >= 2 ? i16(p) : -1);
  case 45:
    if (data < 2) return WMF_Err_BadRecord;
    return WMF_SelectObject(c, i16(p));
  case 46: {
    if (data == 0) return WMF_Err_BadRecord;
    uint16_t a = data >= 2 ? u16(p) : p[0];
    // Two bits for each direction: 0 is top or left, 1 is bottom or right (2 in the context),
    // anything else baseline or centre (1). The value 30 has both fields at 3 and so means
    // baseline and centre.
    int v = (a >> 3) & 3, h = (a >> 1) & 3;
    c->dc.vAlign = v == 0 ? 0 : v == 1 ? 2 : 1;
    c->dc.hAlign = h == 0 ? 0 : h == 1 ? 2 : 1;
    c->dc.updateCP = a & 1;
    return 0;
  }
  case 50: {
    if (data < 8) return WMF_Err_BadRecord;
    size_t length = u16(p + 4);
    if (!(length + 7 < data)) return WMF_Err_BadRecord;
    uint16_t options = u16(p + 6);
    // Either of the option bits 2 and 4 puts an 8-byte rectangle before the string, which moves it
    // from 8 to 16.
    size_t at = (options & 6) ? 16 : 8;
    if (at + length > data) return WMF_Err_BadRecord;
    // The advances start at the next even offset after the string: 5 characters at 16 put them at
    // 22, and they need 10 bytes. If they do not fit, or option bit 4 is set, the text is drawn
    // without them and the record is still accepted.
    size_t dxAt = at + ((length + 1) & ~(size_t)1);
    const uint8_t *dx = !(options & 4) && dxAt + 2 * length <= data ? p + dxAt : nullptr;
    return textA(c, i16(p + 2), i16(p), p + at, length, dx);
  }
  case 56:
    return polyPolygonRecord(c, p, data);
  case 64: {
    if (data < 10) return WMF_Err_BadRecord;
    if (u32(p) == 0x00EE0086u) return 0;
    // The form without a bitmap (a reserved word, then the destination,
    // and nothing after): a pattern fill of the destination by the raster
    // operation, as EMR_BITBLT.
    if (data == 18) return WMF_PatBlt(c, i16(p + 16), i16(p + 14), i16(p + 12), i16(p + 10), u32(p));
    // A zero word at 8 is the reserved one and is stepped over; otherwise the destination starts
    // there. Height, width, y and x take 8 bytes and the bitmap fills the rest.
    size_t at = u16(p + 8) != 0 ? 8 : 10;
    if (data < at + 8) return WMF_Err_BadRecord;
    int32_t h = i16(p + at), w = i16(p + at + 2), y = i16(p + at + 4), x = i16(p + at + 6);
    return WMF_DibBitBlt(c, x, y, w, h, p + at + 8, data - at - 8);
  }
  case 65: {
    if (data < 20) return WMF_Err_BadRecord;
    // A one-by-one source with exactly 44 bytes of bitmap and this raster operation is accepted
    // without drawing.
    if (u32(p) == 0x00EE0086u && i16(p + 4) == 1 && i16(p + 6) == 1 && data - 20 == 44) return 0;
    int32_t h = i16(p + 12), w = i16(p + 14), y = i16(p + 16), x = i16(p + 18);
    return WMF_DibStretchBlt(c, x, y, w, h, p + 20, data - 20);
  }
  // Kinds that are not drawn still take a table entry. Records refer to objects by index, so
  // leaving these out would shift the indices of later objects. The index -1 asks for the first
  // free entry.
  case 66: case 247: case 249:
    return WMF_CreateDumbObject(c, -1);
  case 67: {
    if (data < 22) return WMF_Err_BadRecord;
    int32_t h = i16(p + 14), w = i16(p + 16), y = i16(p + 18), x = i16(p + 20);
    return WMF_StretchDib(c, x, y, w, h, 0, 0, 0, p + 22, data - 22);
  }
  case 240:
    if (data < 2) return WMF_Err_BadRecord;
    return WMF_DeleteObject(c, i16(p));
  case 250:
    if (f < 15) return WMF_Err_BadRecord;
    return WMF_CreatePen(c, -1, u16(p), i16(p + 2), u32(p + 6));
  case 251: {
    if (f < 25) return WMF_Err_BadRecord;
    uint16_t face[32];
    // The name ends at a zero byte, at the end of the record or after 32 characters. face gets no
    // terminator; its length goes along as n.
    size_t limit = data - 18 < 32 ? data - 18 : 32, n = 0;
    while (n < limit && p[18 + n] != 0) {
      face[n] = p[18 + n];
      n++;
    }
    return WMF_CreateFont(c, -1, face, (int32_t)n, i16(p), i16(p + 8), p[10] ? 2 : 1, p[11] ? 2 : 1, p[12], p[13],
                          i16(p + 4));
  }
  case 252:
    if (f < 13) return WMF_Err_BadRecord;
    return WMF_CreateBrush(c, -1, u16(p), u32(p + 2), i16(p + 6));
  case 255:
    return WMF_CreateDumbRegion(c, -1);
  default:
    return 0;
  }
}

// Expects cursor at the 18-byte standard header and dc.bounds as left, top, right, bottom, both
// set by WMF_Core_Parse. It releases the context's resources on each way out, so the caller must
// not clean up again.
int WMF_parseWMF(WMF_Context *c) {
  WMF_SetMapMode(c, 1);
  const uint8_t *end = c->data + c->size;
  if ((size_t)(end - c->cursor) < 18) {
    WMF_cleanup(c);
    return WMF_Err_Truncated;
  }
  const uint8_t *h = c->cursor;
  // File size less header size, both in words: 100 and 9 leave 182 bytes of records. The
  // difference is signed, so a size smaller than the header plays no records.
  int64_t recordBytes = 2 * ((int64_t)u32(h + 6) - u16(h + 2));
  int32_t objects = u16(h + 10);
  c->cursor += 18;

  WMF_DC *dc = &c->dc;
  // Turns corners into an origin and an extent: {100, 50, 500, 350} becomes the origin (100, 50)
  // and bounds {0, 0, 400, 300}. The extents must be taken before the corners are zeroed, and all
  // this must precede WMF_initScaling.
  dc->winOrg[0] = dc->bounds[0];
  dc->winOrg[1] = dc->bounds[1];
  dc->bounds[2] = WMF_saturate((int64_t)dc->bounds[2] - dc->bounds[0]);
  dc->bounds[3] = WMF_saturate((int64_t)dc->bounds[3] - dc->bounds[1]);
  dc->bounds[0] = dc->bounds[1] = 0;
  int err = WMF_initScaling(c);
  if (err == 0) err = WMF_DC_initialise(c, objects);
  while (err == 0 && recordBytes > 0) {
    size_t avail = (size_t)(end - c->cursor);
    if (avail < 6) break;
    // Widened before doubling so that a huge word count cannot wrap round to a small length.
    uint64_t f = 2 * (uint64_t)u32(c->cursor);
    // Only the low byte selects the function: 0x0324 is handled as 36, the polygon.
    int fn = u16(c->cursor + 4) & 0xFF;
    // A length below the 6-byte head, such as 0, would never advance the cursor. Like a record
    // that runs past the data, it ends the play without an error, and what came before is kept.
    if (f < 6 || f > avail) break;
    err = wmfRecord(c, fn, c->cursor + 6, (size_t)f - 6, (size_t)f);
    c->cursor += f;
    recordBytes -= (int64_t)f;
  }
  // What was drawn before an error still reaches the receiver.
  if (err == 0) err = WMF_makeSurePathEmitted(c);
  else (void)WMF_makeSurePathEmitted(c);
  WMF_cleanup(c);
  return err;
}

/* ---- EMF ----------------------------------------------------------------------------------- */

// A record's index: 1-based in the file, 0 asks for the first free entry
// (-1 out). An index outside the table is refused before it is made
// 0-based, so no value of the field can overflow.
static int emfIndex(const WMF_Context *c, const uint8_t *p, int32_t *out) {
  int64_t index = i32(p);
  // Index 5 gives 4 and index 0 gives -1. The bound is inclusive because the field is still
  // 1-based here.
  if (index < 0 || index > c->objectCount) return WMF_Err_BadIndex;
  *out = (int32_t)(index - 1);
  return 0;
}

// Handles the four record kinds with 16-bit points: 16 bytes of bounds, which are not used, the
// count at 16 and the points at 20.
static int emfPoly(WMF_Context *c, int type, const uint8_t *p, size_t data) {
  if (data < 20) return WMF_Err_BadRecord;
  uint64_t count = u32(p + 16);
  if (count > data / 4 || 20 + 4 * count > data) return WMF_Err_BadRecord;
  // Polygons and lines need two points to show anything; Bezier data is left to its own loop,
  // which needs three.
  if (type != 88 && count < 2) return 0;
  int32_t *pts = nullptr;
  int err = widen16(p + 20, (size_t)count, &pts);
  if (err != 0) return err;
  int32_t n = (int32_t)count;
  if (type == 86) {
    err = WMF_Polygon(c, n, pts, 0);
  } else if (type == 87) {
    err = WMF_Polyline(c, n, pts, 0);
  } else if (type == 89) {
    err = WMF_Polyline(c, n, pts, 1);
  } else {
    // Each curve takes three points and starts where the last one ended. With 7 points two curves
    // are drawn and the seventh point is left over.
    for (int32_t i = 0; i + 2 < n && err == 0; i += 3) err = WMF_BezierTo(c, pts + 2 * i, pts + 2 * i + 2, pts + 2 * i + 4);
  }
  Pal_Mem_free(pts);
  return err;
}

static int emfPolyPolygon(WMF_Context *c, const uint8_t *p, size_t data) {
  if (data < 28) return WMF_Err_BadRecord;
  uint64_t polys = u32(p + 16);
  // Limits the number of polygons to what fits after the 24 fixed bytes, so the loop below stays
  // in the record and data - need cannot go below zero.
  if (polys > (data - 24) / 4) return WMF_Err_BadRecord;
  uint64_t total = 0;
  // The points are counted from the polygons' own counts; the total stored at 20 is not consulted.
  // Because the sum must fit the record, each count also fits the signed 32-bit array.
  for (uint64_t i = 0; i < polys; i++) total += u32(p + 24 + 4 * i);
  uint64_t need = 24 + 4 * polys;
  if (total > (data - need) / 4) return WMF_Err_BadRecord;
  if (polys == 0 || total == 0) return 0;
  int32_t *counts = (int32_t *)Pal_Mem_malloc((size_t)polys * sizeof(int32_t));
  if (counts == nullptr) return Error_OutOfMemory;
  for (uint64_t i = 0; i < polys; i++) counts[i] = (int32_t)u32(p + 24 + 4 * i);
  int32_t *pts = nullptr;
  int err = widen16(p + need, (size_t)total, &pts);
  if (err == 0) err = WMF_PolyPolygon(c, (int32_t)polys, counts, pts);
  Pal_Mem_free(pts);
  Pal_Mem_free(counts);
  return err;
}

// The offsets in this record count from its start, including the 8 bytes of type and length, while
// p starts after them. String and advances are therefore addressed through record, the fixed
// fields through p.
static int emfTextW(WMF_Context *c, const uint8_t *record, size_t size) {
  const uint8_t *p = record + 8;
  size_t data = size - 8;
  int32_t x = c->dc.updateCP ? i32(p) : i32(p + 28), y = i32(p + 32);
  uint64_t n = u32(p + 36), offString = u32(p + 40), offDx = u32(p + 64);
  uint32_t options = u32(p + 44);
  // Dividing the remaining space avoids any overflow in the length: a string at 76 in a record of
  // 84 bytes may have up to 4 units.
  if (offString > size || n > (size - offString) / 2) return WMF_Err_BadRecord;
  int haveDx = offDx != 0 && offDx <= size && n <= (size - offDx) / 4;
  // An offset of 0 means there are no advances, but one that is given and does not fit makes the
  // whole record bad.
  if (offDx != 0 && !haveDx) return WMF_Err_BadRecord;
  (void)data;
  if (n == 0) return 0;
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((size_t)n * sizeof(uint16_t));
  if (text == nullptr) return Error_OutOfMemory;
  for (uint64_t i = 0; i < n; i++) text[i] = u16(record + offString + 2 * i);
  // Right-to-left output asked for by this record's options must not outlast it, so the old value
  // is kept and put back on the common way out.
  int32_t rtl = c->dc.rtl;
  if ((options & 0x80) && !(options & 0x10)) c->dc.rtl = 1;
  const WMF_Object *font = c->dc.font != nullptr && c->dc.font->type == WMF_Obj_Font ? c->dc.font : nullptr;
  int err = 0;
  // Units are placed one by one only when there are advances to follow, at least two units, no
  // rotation and option bit 4 clear. Otherwise the string goes out as one run and the advances are
  // not used.
  if ((font == nullptr || font->escapement == 0) && n >= 2 && !(options & 4) && haveDx) {
    int64_t total = 0;
    for (uint64_t i = 0; i < n; i++) total += i32(record + offDx + 4 * i);
    int32_t align = 0;
    // The start point is worked out from the sum of the advances. align receives the alignment
    // that is put back into the context after the loop, also when a unit fails.
    int64_t cx = WMF_spacedTextStart(c, x, total, &align);
    int32_t first = 0, last = -1;
    WMF_drawnSpan(text, (int32_t)n, &first, &last);
    for (uint64_t i = 0; i < n && err == 0; i++) {
      // The last argument is true only strictly between the two ends of the drawn span: for a span
      // from 0 to 4 that is units 1 to 3. cx adds up in 64 bits and is saturated only when it is
      // used.
      err = WMF_PlacedCharOut(c, WMF_saturate(cx), y, &text[i], (int64_t)i > first && (int64_t)i < last);
      cx += i32(record + offDx + 4 * i);
    }
    c->dc.hAlign = align;
  } else {
    err = WMF_TextOut(c, x, y, text, (int32_t)n);
  }
  c->dc.rtl = rtl;
  Pal_Mem_free(text);
  return err;
}

// Plays one EMF record. The caller guarantees a size of at least 8, so data cannot wrap. Unlike
// WMF records, these store x before y. Types without a case, the closing record among them, are
// skipped with success.
static int emfRecord(WMF_Context *c, uint32_t type, const uint8_t *record, size_t size) {
  const uint8_t *p = record + 8;
  size_t data = size - 8;
  int32_t index = 0;
  int err = 0;
  switch (type) {
  case 9: case 10: case 11: case 12: {
    if (data != 8) return WMF_Err_BadRecord;
    int32_t x = i32(p), y = i32(p + 4);
    if (type == 9) return WMF_SetWindowExt(c, x, y);
    if (type == 10) return WMF_SetWindowOrg(c, x, y);
    if (type == 11) return WMF_SetViewportExt(c, x, y);
    return WMF_SetViewportOrg(c, x, y);
  }
  case 17:
    if (data != 4) return WMF_Err_BadRecord;
    return WMF_SetMapMode(c, i32(p));
  case 19:
    if (data < 2) return WMF_Err_BadRecord;
    return WMF_SetPolyFillMode(c, u16(p));
  case 22: {
    if (data < 2) return WMF_Err_BadRecord;
    uint16_t a = u16(p);
    int v = (a >> 3) & 3, h = (a >> 1) & 3;
    c->dc.vAlign = v == 0 ? 0 : v == 1 ? 2 : 1;
    c->dc.hAlign = h == 0 ? 0 : h == 1 ? 2 : 1;
    c->dc.updateCP = a & 1;
    c->dc.rtl = (a & 0x100) != 0;
    return 0;
  }
  case 24:
    if (data < 4) return WMF_Err_BadRecord;
    return WMF_SetTextColor(c, u32(p));
  case 27:
    if (data != 8) return WMF_Err_BadRecord;
    return WMF_MoveTo(c, w16(p), w16(p + 4));
  case 30:
    if (data != 16) return WMF_Err_BadRecord;
    return WMF_IntersectClipRect(c, w16(p), w16(p + 4), w16(p + 8), w16(p + 12));
  case 31: case 32: // EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX: xNum, xDenom, yNum, yDenom
    if (data != 16) return WMF_Err_BadRecord;
    return type == 31 ? WMF_ScaleViewportExt(c, i32(p + 8), i32(p + 12), i32(p), i32(p + 4))
                      : WMF_ScaleWindowExt(c, i32(p + 8), i32(p + 12), i32(p), i32(p + 4));
  case 33:
    return WMF_SaveDC(c);
  case 34:
    if (data != 4) return WMF_Err_BadRecord;
    return WMF_RestoreDC(c, i32(p));
  case 35: case 36: {
    if (data != (type == 35 ? 24u : 28u)) return WMF_Err_BadRecord;
    // The six matrix values are passed on as raw 32-bit patterns, not converted here; for the
    // modify form the mode follows them at 24.
    uint32_t v[6];
    for (int i = 0; i < 6; i++) v[i] = u32(p + 4 * i);
    return type == 35 ? WMF_SetWorldTransform(c, v) : WMF_ModifyWorldTransform(c, i32(p + 24), v);
  }
  case 37: {
    if (data != 4) return WMF_Err_BadRecord;
    uint32_t index = u32(p);
    // With the top bit set the index names a stock object and passes unchanged; otherwise it is
    // 1-based, so 1 selects entry 0.
    return WMF_SelectObject(c, (index & 0x80000000u) ? (int32_t)index : (int32_t)index - 1);
  }
  case 38:
    if (data != 20) return WMF_Err_BadRecord;
    // The index is checked and made 0-based before the object is built, so a bad one leaves the
    // table as it was.
    if ((err = emfIndex(c, p, &index)) != 0) return err;
    return WMF_CreatePen(c, index, i32(p + 4), i32(p + 8), u32(p + 16) & 0xFFFFFF);
  case 39:
    if (data != 16) return WMF_Err_BadRecord;
    if ((err = emfIndex(c, p, &index)) != 0) return err;
    return WMF_CreateBrush(c, index, i32(p + 4), u32(p + 8), i32(p + 12));
  case 40:
    if (data != 4) return WMF_Err_BadRecord;
    if (u32(p) & 0x80000000u) return 0; // stock objects are never deleted
    if ((err = emfIndex(c, p, &index)) != 0) return err;
    return WMF_DeleteObject(c, index);
  case 42: case 43:
    if (data != 16) return WMF_Err_BadRecord;
    return type == 42 ? WMF_Ellipse(c, w16(p), w16(p + 4), w16(p + 8), w16(p + 12))
                      : WMF_Rectangle(c, w16(p), w16(p + 4), w16(p + 8), w16(p + 12));
  case 47:
    if (data != 32) return WMF_Err_BadRecord;
    return WMF_Pie(c, w16(p), w16(p + 4), w16(p + 8), w16(p + 12), w16(p + 16), w16(p + 20), w16(p + 24),
                   w16(p + 28));
  case 49: case 93: case 94:
    if (data < 4) return WMF_Err_BadRecord;
    // The entry is taken although nothing will be drawn with it, so that later select and delete
    // records with this index still find an object.
    if ((err = emfIndex(c, p, &index)) != 0) return err;
    return WMF_CreateDumbObject(c, index);
  case 54:
    if (data != 8) return WMF_Err_BadRecord;
    return WMF_LineTo(c, w16(p), w16(p + 4));
  case 59: return WMF_BeginPath(c);
  case 60: return WMF_EndPath(c);
  case 61: return WMF_CloseFigure(c);
  case 62: return WMF_FillPath(c);
  case 63: return WMF_StrokeAndFillPath(c);
  case 64: return WMF_StrokePath(c);
  case 67: return WMF_SelectClipPath(c);
  case 76:
    if (data < 36) return WMF_Err_BadRecord;
    return WMF_PatBlt(c, i32(p + 16), i32(p + 20), i32(p + 24), i32(p + 28), u32(p + 32));
  case 81: {
    if (data < 72) return WMF_Err_BadRecord;
    return WMF_StretchDib(c, i32(p + 16), i32(p + 20), i32(p + 64), i32(p + 68), 0, 0, u32(p + 44), p + 72, data - 72);
  }
  case 82: {
    if (data < 99) return WMF_Err_BadRecord;
    uint16_t face[32];
    int32_t n = 0;
    // The 99 bytes asked for above cover all 32 units, which end at 96, so a name without a
    // terminator stays in the record.
    while (n < 32 && u16(p + 32 + 2 * n) != 0) {
      face[n] = u16(p + 32 + 2 * n);
      n++;
    }
    int32_t height = i32(p + 4);
    if ((err = emfIndex(c, p, &index)) != 0) return err;
    return WMF_CreateFont(c, index, face, n, height, i32(p + 20), p[24] ? 2 : 1, p[25] ? 2 : 1, p[26], p[27],
                          i32(p + 12));
  }
  case 83: {
    if (data < 68) return WMF_Err_BadRecord;
    int32_t x = c->dc.updateCP ? i32(p) : i32(p + 28), y = i32(p + 32);
    // The string lies where the text record says (from the record's
    // start; 76 in the usual layout), and stays inside the record.
    uint64_t n = u32(p + 36), offString = u32(p + 40);
    if (n == 0) return 0;
    if (offString > size) return WMF_Err_BadRecord;
    // A count that is too long is cut to the record, not refused as in emfTextW: in a record of
    // 100 bytes with the string at 76, 40 characters become 24.
    if (n > size - offString) n = size - offString;
    return WMF_TextOutA(c, x, y, nullptr, record + offString, (int32_t)n);
  }
  case 84:
    if (data < 68) return WMF_Err_BadRecord;
    return emfTextW(c, record, size);
  case 86: case 87: case 88: case 89:
    return emfPoly(c, (int)type, p, data);
  case 91:
    return emfPolyPolygon(c, p, data);
  case 95:
    if (data < 36) return WMF_Err_BadRecord;
    if ((err = emfIndex(c, p, &index)) != 0) return err;
    return WMF_CreatePen(c, index, i32(p + 20), i32(p + 24), u32(p + 32) & 0xFFFFFF);
  default:
    return 0;
  }
}

// Reads the bounds and object count from the header record, then plays the records after it. It
// releases the context's resources on each way out, as WMF_parseWMF does. A header that does not
// fit returns 0, and WMF_emfHeaderDamaged lets a caller tell that case apart.
int WMF_parseEMF(WMF_Context *c) {
  c->emf = 1;
  WMF_SetMapMode(c, 1);
  const uint8_t *h = c->cursor, *end = c->data + c->size;
  size_t avail = (size_t)(end - h);
  uint32_t headerSize = avail >= 8 ? u32(h + 4) : 0;
  // A header record that does not fit: nothing drawn.
  if (avail < 88 || headerSize < 8 || headerSize > avail) {
    WMF_cleanup(c);
    return 0;
  }
  int err = 0;
  // Bounds given by the caller win over the header's. An empty or reversed header box is copied
  // but not marked as present in haveHeaderBounds.
  if (!c->boundsGiven) {
    for (int i = 0; i < 4; i++) c->dc.bounds[i] = c->headerBounds[i] = i32(h + 8 + 4 * i);
    c->haveHeaderBounds = c->headerBounds[2] > c->headerBounds[0] && c->headerBounds[3] > c->headerBounds[1];
  }
  int64_t recordBytes = (int64_t)u32(h + 48) - headerSize;
  int32_t objects = u16(h + 56);
  c->cursor += headerSize;
  err = WMF_initScaling(c);
  if (err == 0) err = WMF_DC_initialise(c, objects);
  if (err == 0 && c->cb->getContext != nullptr) err = c->cb->getContext(c->caller, &c->engine);
  const Seams *seams = (const Seams *)Kelda_Seams_find(c->engine, &SeamsKey);
  void (*yield)(Kelda_Context *) = seams != nullptr && seams->yield != nullptr ? seams->yield : Pal_Thread_allowYield;
  for (uint32_t n = 0; err == 0 && recordBytes > 0; n++) {
    // Yields before the first record and then every 256 records, so 600 records yield three times.
    // Without an engine there is no yield.
    if (n % 256 == 0 && c->engine != nullptr) {
      yield(c->engine);
      c->yields++;
    }
    size_t avail = (size_t)(end - c->cursor);
    if (avail < 8) break;
    uint32_t type = u32(c->cursor);
    int32_t size = i32(c->cursor + 4);
    // The length is read as signed, so values from 0x80000000 up are negative and fail the first
    // test. Unlike the WMF loop, a record longer than the stated rest also ends the play here.
    // Records already drawn are kept and no error is returned.
    if (size < 8 || size > recordBytes || (size_t)size > avail) break;
    err = emfRecord(c, type, c->cursor, (size_t)size);
    c->cursor += size;
    recordBytes -= size;
  }
  // What was drawn before an error still reaches the receiver.
  if (err == 0) err = WMF_makeSurePathEmitted(c);
  else (void)WMF_makeSurePathEmitted(c);
  WMF_cleanup(c);
  return err;
}

/* ---- entry --------------------------------------------------------------------------------- */

int WMF_emfHeaderDamaged(const uint8_t *data, size_t size) {
  // Data without the signature, or under 88 bytes, is not taken for an EMF and so is not reported
  // as damaged.
  if (data == nullptr || size < 88 || memcmp(data + 40, " EMF", 4) != 0) return 0;
  uint32_t headerSize = u32(data + 4);
  return headerSize < 8 || headerSize > size;
}

// Writes box only when it returns 1. The sizes of the reference device are checked first because
// the millimetres become divisors.
int WMF_emfFrameBox(const uint8_t *data, size_t size, int32_t box[4]) {
  if (data == nullptr || size < 88 || memcmp(data + 40, " EMF", 4) != 0) return 0;
  int64_t device[2] = {i32(data + 72), i32(data + 76)}, mm[2] = {i32(data + 80), i32(data + 84)};
  int64_t frame[4] = {i32(data + 24), i32(data + 28), i32(data + 32), i32(data + 36)};
  if (device[0] <= 0 || device[1] <= 0 || mm[0] <= 0 || mm[1] <= 0) return 2;
  if (frame[2] <= frame[0] || frame[3] <= frame[1]) return 2;
  int32_t out[4];
  for (int i = 0; i < 4; i++) {
    // i & 1 picks the axis: even entries are x, odd ones y. A right edge of 10000 (100 mm) on a
    // device of 1920 pixels and 480 mm gives 10000 * 1920 / 48000 = 400. Half a divisor is added
    // away from zero, so negative edges round like positive ones.
    int64_t v = frame[i] * device[i & 1], d = mm[i & 1] * 100;
    out[i] = WMF_saturate((v >= 0 ? v + d / 2 : v - d / 2) / d);
  }
  // A very small frame can round to equal edges, so emptiness is tested again on the result.
  if (out[2] <= out[0] || out[3] <= out[1]) return 2;
  memcpy(box, out, sizeof out);
  return 1;
}

// The eleventh word is the XOR of the ten before it, so all eleven together give 0 when it
// matches. A checksum field of 0 is accepted as well.
static int placeableOk(const uint8_t *d) {
  uint16_t x = 0;
  for (int i = 0; i < 11; i++) x ^= u16(d + 2 * i);
  return x == 0 || u16(d + 20) == 0;
}

// Recognises the format and passes the context to one of the two parsers, which also cleans it up;
// only the unrecognised case cleans up here. Null data counts as size 0, fails every test and
// returns WMF_Err_NotMetafile. Null callbacks play without output.
int WMF_Core_Parse(const uint8_t *data, size_t size, void *caller, const WmfOutputCallbacks *callbacks,
                   const int32_t outputBox[4], const int32_t *boundsBox, int keepAspect, int viewportBounds) {
  static const WmfOutputCallbacks none = {};
  if (callbacks == nullptr) callbacks = &none;
  static const int32_t zeroBox[4] = {0, 0, 0, 0};
  if (outputBox == nullptr) outputBox = zeroBox;
  WMF_Context c;
  WMF_Context_init(&c, data, data != nullptr ? size : 0, caller, callbacks, outputBox, boundsBox, keepAspect,
                   viewportBounds);
  size_t n = c.size;
  if (n >= 88 && memcmp(data + 40, " EMF", 4) == 0) return WMF_parseEMF(&c);
  // 40 bytes are the 22 of the placeable prefix and the 18 of the standard header that must follow
  // it. The prefix holds the picture's corners in four words from offset 6.
  if (n >= 40 && u32(data) == 0x9AC6CDD7u && WMF_headerOk(data + 22) && placeableOk(data)) {
    for (int i = 0; i < 4; i++) c.dc.bounds[i] = i16(data + 6 + 2 * i);
    c.cursor = data + 22;
    return WMF_parseWMF(&c);
  }
  // An 8-byte prefix with mapping mode and extents. A bare metafile's first words can pass these
  // range tests too, so it is the standard header expected at 8 that decides.
  if (n >= 26 && u16(data) <= 8 && i16(data + 2) > 0 && i16(data + 4) > 0 && WMF_headerOk(data + 8)) {
    int32_t box[4] = {0, 0, i16(data + 2), i16(data + 4)};
    memcpy(c.dc.bounds, box, sizeof box);
    c.cursor = data + 8;
    return WMF_parseWMF(&c);
  }
  // The same prefix with 32-bit fields takes 16 bytes, hence 34 with the header.
  if (n >= 34 && u32(data) <= 8 && i32(data + 4) > 0 && i32(data + 8) > 0 && WMF_headerOk(data + 16)) {
    int32_t box[4] = {0, 0, i32(data + 4), i32(data + 8)};
    memcpy(c.dc.bounds, box, sizeof box);
    c.cursor = data + 16;
    return WMF_parseWMF(&c);
  }
  // A bare metafile has no picture box of its own, so the bounds set up by WMF_Context_init stay
  // in force, and cursor is not moved either.
  if (n >= 18 && WMF_headerOk(data)) return WMF_parseWMF(&c);
  WMF_cleanup(&c);
  return WMF_Err_NotMetafile;
}
