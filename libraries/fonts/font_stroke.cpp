// The stroke-font driver (see font_stroke.h).
//
// A glyph record: a header of 7-bit groups (counts of plain, offset and
// scaled components and of strokes), the components (top level only), one
// header per two strokes (their point counts), then one coordinate pair per
// point: running deltas with an on-curve flag.
#include "libraries/fonts/font_stroke.h"

#include <string.h>

#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_reader.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/font_units.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Turns glyph records that hold centre lines into filled outlines, and looks up glyph offsets and
// advance widths. An outline request goes through Font_Stroke_getOutline to Font_Stroke_decode,
// which unpacks the record with decode, draws each centre line out to both sides with
// strokeContour, and hands the points to the outline builder. The location and width tables are
// parsed on first use and kept in font->data until their destroy functions run. Record parsing
// works on a private copy of the bytes with a sticky error, so the loops test the error instead of
// each read. Coordinates are int32 units and ratios are 16.16 fixed point.
enum { kMaxDepth = 16, kMaxPoints = 65535 };

/* ---- fixed point ------------------------------------------------------------------------ */

int32_t fixMul(int32_t a, int32_t b) {
  int neg = (a < 0) != (b < 0);
  uint64_t m = ((uint64_t)(a < 0 ? -(int64_t)a : a) * (uint64_t)(b < 0 ? -(int64_t)b : b)) >> 16;
  int32_t r = (int32_t)(uint32_t)m;
  return neg ? -r : r;
}

// 16.16 quotient built from a whole part and a 16-bit fraction: 3 / 2 gives q = 1, r = 1, hence
// 0x10000 + 0x8000 = 0x18000. A zero divisor gives the largest magnitude with the sign of a.
int32_t fixDiv(int32_t a, int32_t b) {
  int neg = (a < 0) != (b < 0);
  uint32_t ua = (uint32_t)(a < 0 ? -(int64_t)a : a), ub = (uint32_t)(b < 0 ? -(int64_t)b : b);
  if (ub == 0) return neg ? -0x7FFFFFFF : 0x7FFFFFFF;
  uint32_t q = ua / ub, r = ua % ub;
  // The remainder must fit 16 bits before it is shifted left by 16. Halving the divisor along with
  // it keeps the ratio, at the cost of some low bits.
  while (r > 0xFFFF) {
    r >>= 1;
    ub >>= 1;
  }
  uint32_t v = (q << 16) + (ub ? (r << 16) / ub : 0);
  return neg ? -(int32_t)v : (int32_t)v;
}

// Integer square root by two Newton steps from the estimate larger + smaller / 2. For (300, 400)
// the estimate is 550, the first step gives 502 and the second 500.
int32_t distance(int32_t dx, int32_t dy) {
  int64_t ax = dx < 0 ? -(int64_t)dx : dx, ay = dy < 0 ? -(int64_t)dy : dy;
  if (dy == 0) return (int32_t)ax;
  if (dx == 0) return (int32_t)ay;
  int64_t s = ax * ax + ay * ay;
  int64_t e = (ax > ay ? ax + ay / 2 : ay + ax / 2);
  if (e == 0) return 0;
  int64_t f = (e + 1 + s / e) >> 1;
  if (f == 0) return 0;
  return (int32_t)((f + s / f + 1) >> 1);
}

// (x, y) scaled to length w, in two passes.
void scaleTo(int32_t w, int32_t x, int32_t y, int32_t *ox, int32_t *oy) {
  // The first pass lands near length w, and the second corrects what truncation lost on a short or
  // long input. Doubling both the vector and w gives the measured length an extra bit. A zero
  // vector keeps scale 1.0 and stays zero.
  for (int pass = 0; pass < 2; pass++) {
    int32_t d = distance(2 * x, 2 * y);
    int32_t s = d ? fixDiv(2 * w, d) : 0x10000;
    x = fixMul(x, s);
    y = fixMul(y, s);
  }
  *ox = x;
  *oy = y;
}

// The left normal of a direction, of length w.
void normalOf(int32_t w, int32_t dx, int32_t dy, int32_t *nx, int32_t *ny) { scaleTo(w, -dy, dx, nx, ny); }

// The intersection of the line through 1-2 with the line through 3-4, and
// whether it lies on both segments.
bool intersection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                  int32_t *x, int32_t *y) {
  // The denominator is the cross product of the two directions; zero means parallel lines or a
  // segment of no length. The midpoint of points 2 and 3 then stands in, which for two offset
  // segments lies at their shared corner.
  int64_t den = (int64_t)(y2 - y1) * (x4 - x3) - (int64_t)(x2 - x1) * (y4 - y3);
  if (den == 0) {
    *x = (x2 + x3) / 2;
    *y = (y2 + y3) / 2;
    return false;
  }
  int64_t num = (int64_t)(x2 - x1) * (y3 - y1) + (int64_t)(y2 - y1) * (x1 - x3);
  int64_t numP = (int64_t)(x1 - x3) * (y4 - y3) - (int64_t)(y1 - y3) * (x4 - x3);
  // t is the position along 3-4 and s the position along 1-2, both with 0x10000 as the full
  // segment.
  int64_t t = num * 65536 / den, s = numP * 65536 / den;
  // A nearly parallel pair can give a t beyond 32 bits, so it is clamped for fixMul. The result is
  // computed with two extra bits and rounded: a span of 10 at t = 0.25 gives 10 quarter units,
  // then (10 + 2) >> 2 = 3.
  int32_t t32 = (int32_t)(t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : t);
  *x = x3 + ((fixMul(4 * (x4 - x3), t32) + 2) >> 2);
  *y = y3 + ((fixMul(4 * (y4 - y3), t32) + 2) >> 2);
  return t >= 0 && t <= 0x10000 && s >= 0 && s <= 0x10000;
}

/* ---- glyph classes ------------------------------------------------------------------------- */

int addPoint(Font_Stroke_Glyph *g, int32_t x, int32_t y, int on) {
  if (g->count >= kMaxPoints) return Error_Font_BadPoint;
  if (g->count == g->capacity) {
    int cap = g->capacity ? g->capacity * 2 : 64;
    int32_t *nx = (int32_t *)Pal_Mem_realloc(g->x, (size_t)cap * sizeof *nx);
    if (nx == nullptr) return Error_OutOfMemory;
    // Each moved array is stored at once, while capacity changes after all three have grown. If a
    // later realloc fails, g still owns valid blocks and finalise can free them.
    g->x = nx;
    int32_t *ny = (int32_t *)Pal_Mem_realloc(g->y, (size_t)cap * sizeof *ny);
    if (ny == nullptr) return Error_OutOfMemory;
    g->y = ny;
    uint8_t *no = (uint8_t *)Pal_Mem_realloc(g->on, (size_t)cap);
    if (no == nullptr) return Error_OutOfMemory;
    g->on = no;
    g->capacity = cap;
  }
  g->x[g->count] = x;
  g->y[g->count] = y;
  g->on[g->count] = (uint8_t)(on != 0);
  g->count++;
  return 0;
}

// first and last are inclusive point indices. The points themselves may be appended later, as
// decode does.
int addContour(Font_Stroke_Glyph *g, int first, int last) {
  if (g->contours == g->contourCapacity) {
    int cap = g->contourCapacity ? g->contourCapacity * 2 : 16;
    int *f = (int *)Pal_Mem_realloc(g->first, (size_t)cap * sizeof *f);
    if (f == nullptr) return Error_OutOfMemory;
    g->first = f;
    int *l = (int *)Pal_Mem_realloc(g->last, (size_t)cap * sizeof *l);
    if (l == nullptr) return Error_OutOfMemory;
    g->last = l;
    g->contourCapacity = cap;
  }
  g->first[g->contours] = first;
  g->last[g->contours] = last;
  g->contours++;
  return 0;
}

/* ---- reading a glyph record ------------------------------------------------------------------ */

struct Bytes {
  const uint8_t *p;
  uint32_t n, i;
  int error;
  uint32_t u8() {
    if (error == 0 && i >= n) error = Error_Font_FrameSkip;
    return error ? 0 : p[i++];
  }
  uint32_t u16() {
    uint32_t a = u8();
    return (a << 8) | u8();
  }
};

// A glyph number: bytes of 240 or more each add (byte - 240) x 16^k.
uint32_t glyphNumber(Bytes *b) {
  uint32_t value = 0, scale = 1;
  for (int k = 0; k < 5 && b->error == 0; k++) {
    uint32_t c = b->u8();
    if (c < 240) return value + c * scale;
    value += (c - 240) * scale;
    scale *= 16;
  }
  if (b->error == 0) b->error = Error_Font_BadGlyph;
  return 0;
}

// One coordinate pair: u, v and the on-curve flag.
void deltaPair(Bytes *b, int32_t *u, int32_t *v, int *flag) {
  uint32_t w = b->u16();
  // The top two bits choose a quarter turn and the low 14 bits select the form and magnitude of
  // the pair.
  uint32_t q = w >> 14, value = w & 0x3FFF;
  *u = *v = 0;
  *flag = 1;
  // Escape form: two full 16-bit values follow, and the quarter-turn bits carry the curve flag
  // instead, 0 for on and 1 for off.
  if (q <= 1 && value == 0) {
    *u = (int16_t)b->u16();
    *v = (int16_t)b->u16();
    *flag = 1 - (int)q;
    return;
  }
  int32_t a, c;
  // The value ranges trade reach for size. Up to 2199 the move is along one axis; the next 10404
  // values hold 102 x 102 pairs in the same two bytes; the last two ranges take one or two more
  // bytes for longer moves. Example: 2200 + 102 x 4 + 6 = 2614 gives a = 5, c = 7.
  if (value <= 2199) {
    a = (int32_t)value;
    c = 0;
  } else if (value <= 12603) {
    a = (int32_t)(value - 2200) / 102 + 1;
    c = (int32_t)(value - 2200) % 102 + 1;
  } else if (value <= 14651) {
    int32_t x = (int32_t)(value - 12604) * 256 + (int32_t)b->u8();
    a = x / 724 + 1;
    c = x % 724 + 1;
  } else {
    int32_t x = (int32_t)(value - 14652) * 65536 + (int32_t)b->u16();
    a = x / 10650;
    c = x % 10650;
  }
  int32_t wv, vv;
  // One stored pair serves four directions by rotation: (a, c), (-c, a), (-a, -c), (c, -a). The
  // low bit of the first component is then split off as the curve flag, odd meaning off-curve, so
  // u is half of it.
  switch (q) {
  case 0: wv = a, vv = c; break;
  case 1: wv = -c, vv = a; break;
  case 2: wv = -a, vv = -c; break;
  default: wv = c, vv = -a; break;
  }
  *u = (int16_t)wv >> 1;
  *v = vv;
  *flag = 1 - (wv & 1);
}

// Counts of 7-bit groups: widths[] bits each, the first group least significant.
void groupCounts(Bytes *b, const int *widths, int fields, uint32_t *counts) {
  for (int f = 0; f < fields; f++) counts[f] = 0;
  int shift[4] = {0, 0, 0, 0};
  for (int k = 0; k < 8 && b->error == 0; k++) {
    uint32_t byte = b->u8();
    uint32_t group = byte >> 1;
    int bit = 7;
    for (int f = 0; f < fields; f++) {
      bit -= widths[f];
      uint32_t part = (group >> bit) & ((1u << widths[f]) - 1);
      if (shift[f] < 32) counts[f] |= part << shift[f];
      shift[f] += widths[f];
    }
    if (!(byte & 1)) return;
  }
}

// The font whose file a glyph is read from: a clone reads its original's.
Font_Object *sourceOf(Font_Object *font) {
  return (font->flags & Font_Object_Flag_Clone) && font->base ? font->base : font;
}

// Returns a copy of the record that the caller frees. A glyph without data succeeds with *bytes
// null and *length 0, so callers must test the length as well as the error.
int readGlyph(Font_Object *font, uint16_t glyph, uint8_t **bytes, uint32_t *length) {
  *bytes = nullptr;
  *length = 0;
  font = sourceOf(font);
  uint32_t offset = 0, len = 0;
  int error = Font_Stroke_getGlyphOffset(font, glyph, &offset, &len);
  if (error || len == 0) return error;
  const Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t table = info->tableLength[Font_Tag_glyf];
  // Comparing len with what is left after offset avoids a sum that could wrap around 32 bits.
  if (offset > table || len > table - offset) return Error_Font_BadGlyph;
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(len);
  if (buffer == nullptr) return Error_OutOfMemory;
  error = Font_Stream_openFrame(font->ctx, font->stream, info->tableOffset[Font_Tag_glyf] + offset, len);
  if (error == 0) error = Font_Stream_getBlock(font->stream, buffer, len);
  // The frame is closed on the failure path too, since the stream is shared with the other table
  // readers of this font.
  Font_Stream_closeFrame(font->stream);
  if (error) {
    Pal_Mem_free(buffer);
    return error;
  }
  *bytes = buffer;
  *length = len;
  return 0;
}

// Appends the glyph's points and contours to g, components first and then its own strokes. On
// failure g may still own arrays, which the caller has to release.
int decode(Font_Object *font, uint16_t glyph, Font_Stroke_Glyph *g, int depth) {
  if (depth > kMaxDepth) return Error_Font_Recursive;
  uint8_t *data = nullptr;
  uint32_t length = 0;
  int error = readGlyph(font, glyph, &data, &length);
  if (error || length == 0) return error;
  Bytes b = {data, length, 0, 0};
  static const int kHeader[4] = {1, 1, 2, 3};
  uint32_t counts[4];
  groupCounts(&b, kHeader, 4, counts);
  uint32_t plain = counts[0], offsets = counts[1], scaled = counts[2], strokes = counts[3];
  // Components are expanded at depth 0, so the recursion goes one level down. The index runs over
  // the plain ones first, then those with an offset, then those with offset and scale.
  for (uint32_t i = 0; depth == 0 && b.error == 0 && error == 0 && i < plain + offsets + scaled; i++) {
    int32_t dx = 0, dy = 0, sx = 0, sy = 0, u, v;
    int flag;
    if (i >= plain) {
      deltaPair(&b, &u, &v, &flag);
      // In component data the flag is not a curve flag but the low bit of the horizontal value: u
      // = 3 with flag 1 gives 7.
      dx = 2 * u + flag;
      dy = v;
    }
    if (i >= plain + offsets) {
      deltaPair(&b, &u, &v, &flag);
      sx = 2 * u + flag;
      sy = v;
    }
    uint32_t component = glyphNumber(&b);
    if (b.error) break;
    if (component > 0xFFFF) {
      error = Error_Font_BadGlyph;
      break;
    }
    // Remembering where the component's points begin lets the transform below touch those points
    // and leave earlier components alone.
    int start = g->count;
    error = decode(font, (uint16_t)component, g, depth + 1);
    if (error) break;
    if (i >= plain + offsets) {
      // sx and sy are differences from 1.0 in 1/256 steps, turned into 4.12 scales: 0 gives 4096
      // (1.0) and 128 gives 6144 (1.5). The offset is added after scaling and so is not scaled
      // itself.
      int32_t s12x = ((sx + 256) * 256 + 8) >> 4, s12y = ((sy + 256) * 256 + 8) >> 4;
      for (int k = start; k < g->count; k++) {
        g->x[k] = dx + (int32_t)(((int64_t)s12x * g->x[k] + 2048) >> 12);
        g->y[k] = dy + (int32_t)(((int64_t)s12y * g->y[k] + 2048) >> 12);
      }
    } else if (i >= plain) {
      for (int k = start; k < g->count; k++) {
        g->x[k] += dx;
        g->y[k] += dy;
      }
    }
  }
  // Stroke headers: the point counts of two strokes each.
  int base = g->count;
  uint64_t total = 0;
  int firstContour = g->contours;
  static const int kStrokes[2] = {4, 3};
  for (uint32_t s = 0; b.error == 0 && error == 0 && s < strokes; s += 2) {
    uint32_t pair[2];
    groupCounts(&b, kStrokes, 2, pair);
    for (uint32_t k = 0; k < 2 && s + k < strokes && error == 0; k++) {
      // The stored count is one less than the real one, so a stroke has at least one point. The
      // limit is tested in 64 bits before the indices are narrowed to int.
      uint64_t n = (uint64_t)pair[k] + 1;
      if (total + n + (uint64_t)base > kMaxPoints) error = Error_Font_BadPoint;
      else error = addContour(g, base + (int)total, base + (int)(total + n - 1));
      total += n;
    }
  }
  // Deltas run on across stroke boundaries: x and y are not reset when a new stroke begins. The
  // first value of a pair moves y and the second moves x.
  int32_t x = 0, y = 0;
  for (uint64_t k = 0; b.error == 0 && error == 0 && k < total; k++) {
    int32_t u, v;
    int flag;
    deltaPair(&b, &u, &v, &flag);
    x += v;
    y += u;
    if (b.error == 0) error = addPoint(g, x, y, flag);
  }
  if (error == 0) error = b.error;
  // These contours were added ahead of their points, so after a failure they could refer to points
  // that do not exist.
  if (error) g->contours = firstContour;
  Pal_Mem_free(data);
  return error;
}

/* ---- thickening the centre lines ---------------------------------------------------------- */

struct Side {
  Font_Stroke_Glyph points; // one side's points (contours unused)
};

// Adds the two corners of a square end. (vx, vy) must point out of the stroke: for an end at (100,
// 0) reached from (60, 0) with w = 10 the corners are (110, 10) and (110, -10).
int cap(Side *left, int32_t w, int32_t px, int32_t py, int32_t vx, int32_t vy) {
  int32_t hx, hy, nx, ny;
  scaleTo(w, vx, vy, &hx, &hy);
  normalOf(w, vx, vy, &nx, &ny);
  int error = addPoint(&left->points, px + hx + nx, py + hy + ny, 1);
  if (error == 0) error = addPoint(&left->points, px + hx - nx, py + hy - ny, 1);
  return error;
}

// Offsets the corner c between p and q to both sides by w. f is the curve flag of c and is passed
// on to the side points; an off-curve point yields exactly one point per side, so curve controls
// stay paired with their ends.
int join(Side *left, Side *right, int32_t w, int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t qx, int32_t qy,
         int f) {
  int32_t dax = cx - px, day = cy - py, dbx = qx - cx, dby = qy - cy;
  // The sign of cross tells the turn, positive to the left, and dot tells whether the path goes on
  // forward or doubles back. Both are compared with an approximate product of the segment lengths,
  // which saves square roots.
  int64_t cross = (int64_t)dax * dby - (int64_t)day * dbx, dot = (int64_t)dax * dbx + (int64_t)day * dby;
  auto len = [](int32_t a, int32_t b) {
    int64_t x = a < 0 ? -(int64_t)a : a, y = b < 0 ? -(int64_t)b : b;
    return x > y ? x + y / 2 : y + x / 2;
  };
  int64_t bound = len(dax, day) * len(dbx, dby);
  int64_t across = cross < 0 ? -cross : cross;
  int error = 0;
  // On a nearly straight run the offset lines are almost parallel and their intersection is
  // unstable, so one normal of the chord p-q serves both sides. An off-curve point that almost
  // doubles back is treated alike.
  if ((across < bound / 8 && dot > 0) || (!f && across < bound / 4 && dot < 0)) {
    int32_t nx, ny;
    normalOf(w, qx - px, qy - py, &nx, &ny);
    error = addPoint(&left->points, cx + nx, cy + ny, f);
    if (error == 0) error = addPoint(&right->points, cx - nx, cy - ny, f);
    return error;
  }
  int32_t nax, nay, nbx, nby;
  normalOf(w, dax, day, &nax, &nay);
  normalOf(w, dbx, dby, &nbx, &nby);
  int32_t lx, ly, rx, ry;
  bool lOn = intersection(px + nax, py + nay, cx + nax, cy + nay, cx + nbx, cy + nby, qx + nbx, qy + nby, &lx, &ly);
  bool rOn = intersection(px - nax, py - nay, cx - nax, cy - nay, cx - nbx, cy - nby, qx - nbx, qy - nby, &rx, &ry);
  // The inner side is the one the path turns toward: left for a positive cross, right otherwise.
  Side *inner = cross <= 0 ? right : left, *outer = cross <= 0 ? left : right;
  int sign = cross <= 0 ? -1 : 1; // the inner side's normals
  bool innerOn = cross <= 0 ? rOn : lOn;
  int32_t ix = cross <= 0 ? rx : lx, iy = cross <= 0 ? ry : ly;
  int32_t ox = cross <= 0 ? lx : rx, oy = cross <= 0 ? ly : ry;
  // When the segments are short for the stroke width, the inner offset lines meet beyond their
  // ends. Two separate offset points then replace that far intersection.
  if (!innerOn && f) {
    error = addPoint(&inner->points, cx + sign * nax, cy + sign * nay, f);
    if (error == 0) error = addPoint(&inner->points, cx + sign * nbx, cy + sign * nby, f);
  } else error = addPoint(&inner->points, ix, iy, f);
  if (error) return error;
  // A mitre is kept while its tip is within 2 x w of the corner. With w = 10 a right angle has its
  // tip at distance 14 and stays sharp; a turn of much more than 120 degrees is cut off with two
  // points.
  if (distance(ox - cx, oy - cy) <= 2 * w || !f) return addPoint(&outer->points, ox, oy, f);
  error = addPoint(&outer->points, cx - sign * nax, cy - sign * nay, 1);
  if (error == 0) error = addPoint(&outer->points, cx - sign * nbx, cy - sign * nby, 1);
  return error;
}

int appendSide(Font_Stroke_Glyph *out, const Font_Stroke_Glyph *side, bool reverse) {
  for (int i = 0; i < side->count; i++) {
    int k = reverse ? side->count - 1 - i : i;
    int error = addPoint(out, side->x[k], side->y[k], side->on[k]);
    if (error) return error;
  }
  return 0;
}

int32_t cityBlock(const Font_Stroke_Glyph *a, int i, const Font_Stroke_Glyph *b, int j) {
  int32_t dx = a->x[i] - b->x[j], dy = a->y[i] - b->y[j];
  return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
}

// Thickens one centre line into out: a single closed contour for an open stroke, two contours for
// a loop. A stroke of one point has no direction and draws nothing.
int strokeContour(const Font_Stroke_Glyph *in, int first, int last, int32_t w, Font_Stroke_Glyph *out) {
  int n = last - first + 1;
  if (n < 2) return 0;
  Side left = {}, right = {};
  const int32_t *x = in->x + first, *y = in->y + first;
  const uint8_t *on = in->on + first;
  bool closed = x[0] == x[n - 1] && y[0] == y[n - 1];
  int error = 0;
  if (!closed) {
    // The outward direction at the start is reversed, so this cap runs from the right side to the
    // left. Start cap, left side, end cap and reversed right side thus form one loop: (60, 0) to
    // (100, 0) with w = 10 gives (50, -10), (50, 10), (110, 10), (110, -10).
    error = cap(&left, w, x[0], y[0], x[0] - x[1], y[0] - y[1]);
    for (int i = 1; error == 0 && i < n - 1; i++)
      error = join(&left, &right, w, x[i - 1], y[i - 1], x[i], y[i], x[i + 1], y[i + 1], on[i]);
    if (error == 0) error = cap(&left, w, x[n - 1], y[n - 1], x[n - 1] - x[n - 2], y[n - 1] - y[n - 2]);
    int start = out->count;
    if (error == 0) error = appendSide(out, &left.points, false);
    if (error == 0) error = appendSide(out, &right.points, true);
    if (error == 0 && out->count > start) error = addContour(out, start, out->count - 1);
  } else {
    // In a loop the last point repeats the first, so the neighbour before point 0 is n - 2.
    int prev = n >= 2 ? n - 2 : 0, next = n >= 2 ? 1 : 0;
    error = join(&left, &right, w, x[prev], y[prev], x[0], y[0], x[next], y[next], on[0]);
    for (int i = 1; error == 0 && i < n - 1; i++)
      error = join(&left, &right, w, x[i - 1], y[i - 1], x[i], y[i], x[i + 1], y[i + 1], on[i]);
    // The first corner is joined again at the end so that each side finishes where it started.
    if (error == 0) error = join(&left, &right, w, x[prev], y[prev], x[0], y[0], x[next], y[next], on[0]);
    int nL = left.points.count, nR = right.points.count;
    bool reverse = false;
    if (nL > 0 && nR > 0) {
      // About half of the right side's points. The loop below compares each left point with the
      // right point at the same fraction of the way round (near) and with the one half a turn
      // further on (far).
      int h = ((((3 * nR + 1) & ~1) + 3) / 6);
      int64_t near = 0, far = 0;
      for (int k = 0; k < nL; k++) {
        // Rounded k x nR / nL: with nL = 4 and nR = 8, k = 1 gives j = 2.
        int j = (2 * ((3 * nL / 2 + 9 * nR * k) / (3 * nL)) + 3) / 6;
        if (j > nR - 1) j = nR - 1;
        near += cityBlock(&left.points, k, &right.points, j);
        far += cityBlock(&left.points, k, &right.points, (j + h) % nR);
      }
      // If the same-fraction points are closer, both sides run the same way round. Reversing the
      // right one makes the contours wind in opposite directions, which keeps the middle hollow
      // under a nonzero winding fill.
      reverse = near < far;
    }
    int start = out->count;
    if (error == 0) error = appendSide(out, &left.points, false);
    if (error == 0 && out->count > start) error = addContour(out, start, out->count - 1);
    start = out->count;
    if (error == 0) error = appendSide(out, &right.points, reverse);
    if (error == 0 && out->count > start) error = addContour(out, start, out->count - 1);
  }
  Font_Stroke_Glyph_finalise(&left.points);
  Font_Stroke_Glyph_finalise(&right.points);
  return error;
}

/* ---- the tables ------------------------------------------------------------------------------- */

struct Ffhm {
  uint32_t count;
  uint16_t fallback;
  uint16_t *glyphs, *advances;
};

struct Sloc {
  uint32_t ranges;
  uint8_t *table; // the whole table
  uint32_t length;
};

// Copies a whole table into a buffer the caller frees. limit bounds the allocation, because the
// length comes from the font file.
int readTable(Font_Object *font, int tag, uint32_t limit, uint8_t **out, uint32_t *outLength) {
  *out = nullptr;
  *outLength = 0;
  const Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t length = info->tableLength[tag];
  if (length > limit) return Error_Font_FrameSize;
  // An empty table still gets one byte, so a null result can mean out of memory alone.
  uint8_t *t = (uint8_t *)Pal_Mem_malloc(length ? length : 1);
  if (t == nullptr) return Error_OutOfMemory;
  int error = Font_Stream_openFrame(font->ctx, font->stream, info->tableOffset[tag], length);
  if (error == 0) error = Font_Stream_getBlock(font->stream, t, length);
  Font_Stream_closeFrame(font->stream);
  if (error) {
    Pal_Mem_free(t);
    return error;
  }
  *out = t;
  *outLength = length;
  return 0;
}

int buildSloc(Font_Object *font, Sloc **out) {
  uint8_t *t = nullptr;
  uint32_t length = 0;
  int error = readTable(font, Font_Tag_sloc, 14 + 8 * 65536u + 65536u, &t, &length);
  if (error) return error;
  uint32_t n = length >= 6 ? Font_be16(t + 4) : 0;
  // The records are checked against the length here, so slocOffset can index them without further
  // tests. The correction bytes behind them may be cut short.
  if (length < 6 || (uint64_t)10 + 8ull * n > length) {
    Pal_Mem_free(t);
    return Error_Font_FrameSize;
  }
  Sloc *s = (Sloc *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) {
    Pal_Mem_free(t);
    return Error_OutOfMemory;
  }
  s->ranges = n;
  s->table = t;
  s->length = length;
  *out = s;
  return 0;
}

// The offset of glyph g; 0 outside every range.
int64_t slocOffset(const Sloc *s, uint32_t g) {
  if (s->ranges < 2) return 0;
  const uint8_t *rec = s->table + 6;
  int lo = 0, hi = (int)s->ranges - 2;
  while (lo < hi) {
    int probe = (lo + hi + 1) / 2;
    if (g < Font_be16(rec + 8 * probe)) hi = probe - 1;
    else if (g >= Font_be16(rec + 8 * (probe + 1))) lo = probe + 1;
    else lo = hi = probe;
  }
  // The search can step past the last usable range, and reading the record after it would then
  // leave the table.
  if (lo > (int)s->ranges - 2) return 0;
  uint32_t first = Font_be16(rec + 8 * lo), span = Font_be16(rec + 8 * lo + 2), base = Font_be32(rec + 8 * lo + 4);
  uint32_t next = Font_be16(rec + 8 * (lo + 1));
  if (g < first || g >= next) return 0;
  uint32_t correctionAt = 10 + 8 * s->ranges + g;
  uint32_t correction = correctionAt < s->length ? s->table[correctionAt] : 0;
  int32_t divisor = (int32_t)(uint16_t)(next - 1) - (int32_t)first;
  // A range of one glyph holds just that glyph.
  int64_t step = divisor > 0 ? (int64_t)span * (g - first) / divisor : 0;
  return (int64_t)base + step - correction;
}

int buildFfhm(Font_Object *font, Ffhm **out) {
  uint8_t *t = nullptr;
  uint32_t length = 0;
  int error = readTable(font, Font_Tag_ffhm, 12 + 4 * 65536u, &t, &length);
  if (error) return error;
  uint32_t version = length >= 12 ? Font_be32(t) : 0, count = length >= 12 ? Font_be32(t + 4) : 0;
  // Accepts versions 0x10000 to 0x1FFFF. The count is bounded first and the sum taken in 64 bits,
  // so both arrays are known to lie inside the buffer.
  if (length < 12 || version < 0x10000 || version > 0x1FFFF || count > 65536 || 12 + 4ull * count > length)
    error = Error_Font_Unsupported;
  Ffhm *h = error ? nullptr : (Ffhm *)Pal_Mem_calloc(1, sizeof *h);
  if (error == 0 && h == nullptr) error = Error_OutOfMemory;
  if (error == 0) {
    h->glyphs = (uint16_t *)Pal_Mem_malloc((size_t)(count ? count : 1) * 2);
    h->advances = (uint16_t *)Pal_Mem_malloc((size_t)(count ? count : 1) * 2);
    if (h->glyphs == nullptr || h->advances == nullptr) error = Error_OutOfMemory;
  }
  if (error == 0) {
    h->count = count;
    h->fallback = Font_be16(t + 8);
    for (uint32_t i = 0; i < count; i++) {
      h->glyphs[i] = Font_be16(t + 12 + 2 * i);
      h->advances[i] = Font_be16(t + 12 + 2 * count + 2 * i);
    }
    *out = h;
  } else if (h) {
    Pal_Mem_free(h->glyphs);
    Pal_Mem_free(h->advances);
    Pal_Mem_free(h);
  }
  Pal_Mem_free(t);
  return error;
}

uint16_t ffhmAdvance(const Ffhm *h, uint16_t glyph) {
  uint32_t lo = 0, hi = h->count;
  while (lo < hi) {
    uint32_t m = (lo + hi) / 2;
    if (h->glyphs[m] == glyph) return h->advances[m];
    if (h->glyphs[m] < glyph) lo = m + 1;
    else hi = m;
  }
  return h->fallback;
}

} // namespace

// Returns 1 on success and 0 on failure, unlike the error codes used elsewhere here. A driver
// already present is kept, so repeated calls are harmless.
int Font_Stroke_register(Font_Stroke_Driver **driver) {
  if (driver == nullptr) return 0;
  if (*driver) return 1;
  Font_Stroke_Driver *d = (Font_Stroke_Driver *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return 0;
  *d = {.getOutline = Font_Stroke_getOutline,
        .getGlyphOffset = Font_Stroke_getGlyphOffset,
        .getWidths = Font_Stroke_getWidths,
        .loadTables = Font_Stroke_loadFfst,
        .exportFont = nullptr,
        .destroyWidths = Font_Stroke_Ffhm_Table_destroy,
        .destroyLocations = Font_Stroke_Sloc_Table_destroy};
  *driver = d;
  return 1;
}

int Font_Stroke_loadFfst(Font_Object *font) {
  Font_TrueType_Info *info = Font_TrueType_info(font);
  // These widths hold when the font has no such table or the table does not set them.
  info->strokeMin = 2;
  info->strokeMax = 10;
  uint32_t length = info->tableLength[Font_Tag_ffst];
  if (length == 0) return 0;
  int error = Font_Stream_openFrame(font->ctx, font->stream, info->tableOffset[Font_Tag_ffst], length);
  // The reader starts with the result of opening the frame, so the single return below reports
  // open and read errors alike.
  Font_FrameReader r = {font->stream, error};
  info->strokeVersion = r.u16();
  r.u16();
  // at counts bytes used: four for the header and four per id and value pair. An incomplete pair
  // at the end is ignored.
  for (uint32_t at = 4; info->strokeVersion == 1 && r.error == 0 && at + 4 <= length; at += 4) {
    uint16_t id = r.u16(), value = r.u16();
    if (r.error) break;
    if (id == 1) info->strokeMin = value;
    else if (id == 2) info->strokeMax = value;
  }
  Font_Stream_closeFrame(font->stream);
  return r.error;
}

int Font_Stroke_getGlyphOffset(Font_Object *font, uint16_t glyph, uint32_t *offset, uint32_t *length) {
  if (offset) *offset = 0;
  if (length) *length = 0;
  // A failed build leaves the slot null, so the next call tries again.
  if (font->data[Font_Data_Loca] == nullptr) {
    Sloc *s = nullptr;
    int error = buildSloc(font, &s);
    if (error) return error;
    font->data[Font_Data_Loca] = s;
  }
  const Sloc *s = (const Sloc *)font->data[Font_Data_Loca];
  // A glyph's length is the distance to the next glyph's offset: 1197 and 1302 give 105 bytes.
  int64_t a = slocOffset(s, glyph), b = slocOffset(s, (uint16_t)(glyph + 1));
  if (a < 0 || a > UINT32_MAX) return Error_Font_BadGlyph;
  int64_t len = b - a;
  if (len < 0) len = 0; // past the last range: no data
  if (offset) *offset = (uint32_t)a;
  if (length) *length = (uint32_t)len;
  return 0;
}

int Font_Stroke_getWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                          const uint8_t *fontIndexOf, int16_t *xOffsets, uint16_t *advances) {
  if (font->data[Font_Data_Hmtx] == nullptr) {
    Ffhm *h = nullptr;
    int error = buildFfhm(font, &h);
    if (error) return error;
    font->data[Font_Data_Hmtx] = h;
  }
  const Ffhm *h = (const Ffhm *)font->data[Font_Data_Hmtx];
  uint32_t upem = font->unitsPerEm ? font->unitsPerEm : 2048;
  for (int i = 0; i < count; i++) {
    // Entries that belong to another font are left as they are, so several fonts can fill one
    // array in turn.
    if ((fontIndexOf[i] & 7) != fontIndex) continue;
    // Advances are scaled to 16384 units per em: 1024 in a font of 2048 units gives 8192. Glyph
    // 0xFFFF gets no width.
    uint32_t advance = glyphs[i] == 0xFFFF ? 0 : (uint32_t)ffhmAdvance(h, glyphs[i]) * 16384 / upem;
    advances[i] = (uint16_t)(advance > 0xFFFF ? 0xFFFF : advance);
    if (xOffsets) xOffsets[i] = 0;
  }
  return 0;
}

// Without thicken, out receives the bare centre lines; with it, closed contours around them. In
// the thickened case a failure leaves out empty, with nothing to release.
int Font_Stroke_decode(Font_Object *font, uint16_t glyph, int thicken, Font_Stroke_Glyph *out) {
  memset(out, 0, sizeof *out);
  if (!thicken) return decode(font, glyph, out, 0);
  Font_Stroke_Glyph centre = {};
  int error = decode(font, glyph, &centre, 0);
  if (error == 0) {
    const Font_TrueType_Info *info = Font_TrueType_info(sourceOf(font));
    int32_t min = info->strokeMin, max = info->strokeMax;
    // w is the distance to each side, so a stroke is about 2 x w wide. The low four bits of
    // characteristics place it between the limits: 3 gives 4 x 0x3000 = 0.75, hence 2 + 6 = 8 for
    // limits 2 and 10. From 5 upward the fraction passes 1.0 and w exceeds the maximum.
    int32_t w = min + fixMul((int32_t)(((font->characteristics & 0xF) + 1) * 0x3000), max - min);
    // Raising the centre lines by w puts the lower edge of a horizontal stroke where its centre
    // line was.
    for (int i = 0; i < centre.count; i++) centre.y[i] += w;
    for (int c = 0; error == 0 && c < centre.contours; c++)
      error = strokeContour(&centre, centre.first[c], centre.last[c], w, out);
  }
  Font_Stroke_Glyph_finalise(&centre);
  if (error) Font_Stroke_Glyph_finalise(out);
  return error;
}

// Arrays may be null here, as for a side that received no points. Clearing the struct drops the
// stale pointers and lets it be filled again.
void Font_Stroke_Glyph_finalise(Font_Stroke_Glyph *g) {
  Pal_Mem_free(g->x);
  Pal_Mem_free(g->y);
  Pal_Mem_free(g->on);
  Pal_Mem_free(g->first);
  Pal_Mem_free(g->last);
  memset(g, 0, sizeof *g);
}

int Font_Stroke_getOutline(Font_Object *font, uint16_t glyph, Font_Outline **outline) {
  *outline = nullptr;
  if (glyph == 0 || glyph >= font->glyphCount) {
    *outline = Font_Outline_createGlyphZero(2048);
    return *outline ? 0 : Error_OutOfMemory;
  }
  Font_Stroke_Glyph g;
  int error = Font_Stroke_decode(font, glyph, 1, &g);
  if (error) return error;
  // Corrections some stroke fonts of 8120 glyphs need.
  if (font->glyphCount == 8120) {
    if (glyph == 1167 || glyph == 8065)
      for (int i = 0; i < g.count; i++) g.y[i] -= 25;
    if (glyph >= 8057 && glyph <= 8064)
      for (int i = 0; i < g.count; i++) g.y[i] = g.y[i] * 3 / 4;
  }
  Font_Outline *o = nullptr;
  error = Font_Outline_create(&o, Font_Outline_Path);
  for (int c = 0; error == 0 && c < g.contours; c++) {
    Font_Outline_PointState state = {0, 0, 0, 0};
    int first = g.first[c], last = g.last[c];
    for (int i = first; error == 0 && i <= last; i++) error = Font_Outline_WaspPath_addPoint(o, &state, g.x[i], g.y[i], g.on[i]);
    // The first point is sent again to close the contour. If it is off-curve, the one after it
    // follows too, since a curve control needs its end point.
    if (error == 0) error = Font_Outline_WaspPath_addPoint(o, &state, g.x[first], g.y[first], g.on[first]);
    if (error == 0 && !g.on[first] && first < last)
      error = Font_Outline_WaspPath_addPoint(o, &state, g.x[first + 1], g.y[first + 1], g.on[first + 1]);
  }
  if (error == 0) error = Font_Outline_createDone(o);
  Font_Stroke_Glyph_finalise(&g);
  if (error) {
    Font_Outline_destroy(o);
    return error;
  }
  *outline = o;
  return 0;
}

// Clearing the slot matters as much as freeing: the next width request sees null and reads the
// table again.
void Font_Stroke_Ffhm_Table_destroy(Font_Object *font) {
  Ffhm *h = (Ffhm *)font->data[Font_Data_Hmtx];
  if (h) {
    Pal_Mem_free(h->glyphs);
    Pal_Mem_free(h->advances);
    Pal_Mem_free(h);
  }
  font->data[Font_Data_Hmtx] = nullptr;
}

void Font_Stroke_Sloc_Table_destroy(Font_Object *font) {
  Sloc *s = (Sloc *)font->data[Font_Data_Loca];
  if (s) {
    Pal_Mem_free(s->table);
    Pal_Mem_free(s);
  }
  font->data[Font_Data_Loca] = nullptr;
}

// Recognises the font by the width function installed in it. Clones are excluded even though their
// glyphs may come from a stroke font, and null gives 0.
int Font_Stroke_isStrokeFont(const Font_Object *font) {
  return font && font->getWidths == Font_Stroke_getWidths && !(font->flags & Font_Object_Flag_Clone);
}
