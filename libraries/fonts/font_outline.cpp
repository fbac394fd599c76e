/*
 * Stores glyph outlines as compact byte records and turns them into paths for the rasteriser. One
 * kind holds flagged quadratic points, another holds relative move, line and curve commands, and a
 * third wraps a path that is fed directly. Both byte kinds share one growing buffer whose end is
 * known only from the offset and size of its last record, so whatever appends must keep that pair
 * right. An outline is built by appending or joining, ended by Font_Outline_createDone, then
 * measured or converted. Readers stop without an error at a record that does not fit in the used
 * bytes.
 */
#include "libraries/fonts/font_outline.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"

namespace {

const size_t kFirstCapacity = 1024;

// A lastSize of 0 means empty, whatever the capacity. A last record of 5 bytes at offset 10 means
// 15 bytes are in use.
size_t usedSize(const Font_Outline *o) { return o->lastSize ? o->lastOffset + o->lastSize : 0; }

// Makes room for n more bytes; the buffer is replaced only on success.
int grow(Font_Outline *o, size_t n) {
  // Growth doubles: with 1020 of 1024 bytes used, 13 more give a capacity of 2048. The buffer may
  // move, so pointers into it must be taken after this call.
  size_t used = usedSize(o);
  if (used + n <= o->capacity) return 0;
  size_t capacity = o->capacity ? o->capacity : kFirstCapacity;
  while (capacity < used + n) capacity *= 2;
  uint8_t *data = (uint8_t *)Pal_Mem_realloc(o->data, capacity);
  if (data == nullptr) return Error_OutOfMemory;
  o->data = data;
  o->capacity = capacity;
  return 0;
}

// Low byte first, whatever the machine's own order. Only the low 16 bits are kept, so values read
// back unchanged within -32768 to 32767.
void put16(uint8_t *p, int32_t v) {
  p[0] = (uint8_t)(v & 0xFF);
  p[1] = (uint8_t)((v >> 8) & 0xFF);
}

int32_t get16(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }

bool fits8(int32_t v) { return v >= -128 && v <= 127; }

// Appends one kind 1 command with its operands.
int command(Font_Outline *o, int cmd, const int32_t *operands, int count) {
  // One operand beyond 8 bits makes the whole command wide, marked by 0x10 in the opcode. A line
  // by (5, 20) takes 3 bytes, one by (5, 200) takes 5.
  bool narrow = true;
  for (int i = 0; i < count; i++) narrow = narrow && fits8(operands[i]);
  size_t size = 1 + (size_t)count * (narrow ? 1 : 2);
  int error = grow(o, size);
  if (error) return error;
  size_t at = usedSize(o);
  uint8_t *p = o->data + at;
  *p++ = (uint8_t)(cmd | (narrow ? 0 : 0x10));
  for (int i = 0; i < count; i++) {
    if (narrow) *p++ = (uint8_t)(int8_t)operands[i];
    else {
      put16(p, operands[i]);
      p += 2;
    }
  }
  // Moving the last record is what makes the new bytes count, so a failed grow leaves the outline
  // as it was.
  o->lastOffset = at;
  o->lastSize = size;
  return 0;
}

// Size of the kind 1 command at data[0] given its opcode; 0 for values
// never written.
size_t commandSize(uint8_t op) {
  // The sizes must match what command writes: a curve has six operands, hence 1 + 6 or 1 + 12
  // bytes. Composite and part records have a fixed size and do not use the wide bit. Callers must
  // stop on 0, or their position would never advance.
  bool wide = op & 0x10;
  switch (op & 0x0F) {
  case Font_Outline_Cmd_Move:
  case Font_Outline_Cmd_Line: return wide ? 5 : 3;
  case Font_Outline_Cmd_Curve: return wide ? 13 : 7;
  case Font_Outline_Cmd_Close:
  case Font_Outline_Cmd_End:
  case Font_Outline_Cmd_Reset:
  case Font_Outline_Cmd_Nop: return 1;
  case Font_Outline_Cmd_Composite: return 9;
  case Font_Outline_Cmd_Part: return 5;
  default: return 0;
  }
}

// p points at the opcode, so wide operand 1 is read from p + 3 and narrow operand 1 from p + 2.
int32_t operand(const uint8_t *p, bool wide, int i) {
  return wide ? get16(p + 1 + 2 * i) : (int8_t)p[1 + i];
}

// Reads kind 0 records one by one, making points absolute.
struct PointReader {
  const uint8_t *data;
  // pos is the start of the next record, while x, y and flags belong to the one last read.
  size_t pos, size;
  int32_t x, y;
  uint8_t flags;

  bool next() {
    if (pos >= size) return false;
    uint8_t f = data[pos];
    size_t n = (f & Font_Outline_Wide) ? 5 : 3;
    // Comparing with the bytes left rejects a cut-off record before its coordinates are read.
    if (n > size - pos) return false;
    int32_t dx, dy;
    if (f & Font_Outline_Wide) {
      dx = get16(data + pos + 1);
      dy = get16(data + pos + 3);
    } else {
      dx = (int8_t)data[pos + 1];
      dy = (int8_t)data[pos + 2];
    }
    // Clearing the position first makes the deltas count from the origin. From (100, 50), a record
    // of (10, 20) leads to (110, 70), or to (10, 20) when it is absolute.
    if (f & Font_Outline_Absolute) x = y = 0;
    x += dx;
    y += dy;
    flags = f;
    pos += n;
    return true;
  }
};

// a × b ÷ 65536 rounded to nearest, halves away from zero, each term of a
// transform on its own: the rounding of the common TrueType renderers, so
// that transformed components land on the same design units.
int64_t mulFix(int64_t a, int64_t b) {
  int64_t p = a * b;
  // Negative products are negated before the shift, because a right shift rounds down. For -1.5
  // this gives -2, where shifting directly would give -1.
  return p < 0 ? -((-p + 0x8000) >> 16) : (p + 0x8000) >> 16;
}

// The sum is taken in 64 bits so it cannot overflow. The division drops the fraction toward zero:
// the middle of -3 and 0 is -1.
int32_t mid(int32_t a, int32_t b) { return (int32_t)(((int64_t)a + b) / 2); }

// The quadratic walk shared by the kind 0 conversion and the point adder,
// after the first move: phase 1 (previous point on) or 2 (pending control).
struct Walker {
  Wasp_Path *path;
  int32_t px, py;
  int pending; // px, py is a control point

  // A control point draws nothing until the next point arrives. Two controls in a row imply an
  // on-curve point halfway: after control (0, 100), control (100, 100) ends a curve at (50, 100)
  // and becomes the pending one.
  int point(int32_t x, int32_t y, bool on) {
    int error = 0;
    if (!pending) {
      if (on) error = Wasp_Path_lineTo(path, x, y);
      else pending = 1;
    } else if (on) {
      error = Wasp_Path_quadraticTo(path, px, py, x, y);
      pending = 0;
    } else {
      error = Wasp_Path_quadraticTo(path, px, py, mid(px, x), mid(py, y));
    }
    px = x;
    py = y;
    return error;
  }
};

// Each contour is closed by sending its first point, or its first two when it starts off the
// curve, through the walker again. The last segment thus follows the same rules as the others.
int bsplineToPath(const Font_Outline *o, Wasp_Path *path) {
  PointReader r = {o->data, 0, usedSize(o), 0, 0, 0};
  bool more = true;
  while (more && r.next()) {
    // One contour: keep its first two points for closing.
    int32_t x0 = r.x, y0 = r.y;
    bool on0 = r.flags & Font_Outline_OnCurve;
    bool end = r.flags & (Font_Outline_EndContour | Font_Outline_EndOutline);
    more = !(r.flags & Font_Outline_EndOutline);
    // The second point defaults to the first, so a contour of a single control point still has a
    // defined start.
    int32_t x1 = x0, y1 = y0;
    bool on1 = on0;
    Walker w = {path, 0, 0, 0};
    int error;
    if (on0) {
      error = Wasp_Path_moveTo(path, x0, y0);
      w.px = x0;
      w.py = y0;
    } else {
      if (!end && r.next()) {
        x1 = r.x;
        y1 = r.y;
        on1 = r.flags & Font_Outline_OnCurve;
        end = r.flags & (Font_Outline_EndContour | Font_Outline_EndOutline);
        more = !(r.flags & Font_Outline_EndOutline);
      }
      if (on1) {
        error = Wasp_Path_moveTo(path, x1, y1);
        w.px = x1;
        w.py = y1;
      } else {
        // With two controls first, the contour starts at their midpoint. For (0, 0) and (100, 0)
        // it starts at (50, 0), and the replay of both ends with a curve through (0, 0) back to
        // (50, 0).
        error = Wasp_Path_moveTo(path, mid(x0, x1), mid(y0, y1));
        w.px = x1;
        w.py = y1;
        w.pending = 1;
      }
    }
    while (error == 0 && !end && r.next()) {
      end = r.flags & (Font_Outline_EndContour | Font_Outline_EndOutline);
      more = !(r.flags & Font_Outline_EndOutline);
      error = w.point(r.x, r.y, r.flags & Font_Outline_OnCurve);
    }
    if (!end) more = false; // the records ran out
    // After an on-curve start this draws the closing line, or the closing curve when a control is
    // pending. After an off-curve start it only supplies the control for the next call.
    if (error == 0) error = w.point(x0, y0, on0);
    if (error == 0 && !on0) error = w.point(x1, y1, on1);
    if (error == 0) error = Wasp_Path_close(path);
    if (error) return error;
  }
  return 0;
}

// x and y are the pen, from which the operands of the next command are measured. What was drawn
// before a damaged record is kept and 0 is returned.
int bezierToPath(const Font_Outline *o, Wasp_Path *path) {
  size_t size = usedSize(o), pos = 0;
  int32_t x = 0, y = 0;
  while (pos < size) {
    const uint8_t *p = o->data + pos;
    size_t n = commandSize(*p);
    if (n == 0 || n > size - pos) break;
    bool wide = *p & 0x10;
    int error = 0;
    switch (*p & 0x0F) {
    case Font_Outline_Cmd_Move:
    case Font_Outline_Cmd_Line:
      x += operand(p, wide, 0);
      y += operand(p, wide, 1);
      error = (*p & 0x0F) == Font_Outline_Cmd_Move ? Wasp_Path_moveTo(path, x, y)
                                                   : Wasp_Path_lineTo(path, x, y);
      break;
    case Font_Outline_Cmd_Curve: {
      // Each of the three points is relative to the one before it. From (10, 10), operands 0, 5,
      // 5, 5, 5, 0 give controls (10, 15) and (15, 20) and the end (20, 20).
      int32_t c1x = x + operand(p, wide, 0), c1y = y + operand(p, wide, 1);
      int32_t c2x = c1x + operand(p, wide, 2), c2y = c1y + operand(p, wide, 3);
      x = c2x + operand(p, wide, 4);
      y = c2y + operand(p, wide, 5);
      error = Wasp_Path_bezierTo(path, c1x, c1y, c2x, c2y, x, y);
      break;
    }
    // Closing leaves the pen where it is, so a following move counts from the contour's last
    // point, not from its start.
    case Font_Outline_Cmd_Close: error = Wasp_Path_close(path); break;
    case Font_Outline_Cmd_End: return 0;
    // Puts the pen at the origin, so that the next move is in effect absolute;
    // Font_Outline_Bezier_join relies on this when restarting.
    case Font_Outline_Cmd_Reset: x = y = 0; break;
    default: break;
    }
    if (error) return error;
    pos += n;
  }
  return 0;
}

void include(Font_Outline_Info *info, bool &any, int32_t x, int32_t y) {
  // The first point sets all four sides; starting from the zeroed box would always take in the
  // origin.
  if (!any) {
    info->xMin = info->xMax = x;
    info->yMin = info->yMax = y;
    any = true;
    return;
  }
  if (x < info->xMin) info->xMin = x;
  if (x > info->xMax) info->xMax = x;
  if (y < info->yMin) info->yMin = y;
  if (y > info->yMax) info->yMax = y;
}

} // namespace

// The byte kinds start without a buffer, which the first append or Font_Outline_Bspline_alloc
// provides. Only the path kind gets a path here.
int Font_Outline_create(Font_Outline **outline, int kind) {
  *outline = nullptr;
  Font_Outline *o = (Font_Outline *)Pal_Mem_calloc(1, sizeof *o);
  if (o == nullptr) return Error_OutOfMemory;
  o->kind = kind;
  if (kind == Font_Outline_Path) {
    int error = Wasp_Path_create(&o->path, 0x10000);
    if (error) {
      Pal_Mem_free(o);
      return error;
    }
  }
  *outline = o;
  return 0;
}

void Font_Outline_destroy(Font_Outline *o) {
  if (o == nullptr) return;
  Pal_Mem_free(o->data);
  Wasp_Path_destroy(o->path);
  Pal_Mem_free(o);
}

// Marks the end and trims the spare capacity. Points carry the end as a flag in their last record,
// while commands need a record of their own. An outline without a buffer is left without an end
// mark.
int Font_Outline_createDone(Font_Outline *o) {
  if (o->kind == Font_Outline_Path || o->data == nullptr) return 0;
  if (o->kind == Font_Outline_Bspline) {
    if (o->lastSize) o->data[o->lastOffset] |= Font_Outline_EndOutline;
  } else {
    int error = command(o, Font_Outline_Cmd_End, nullptr, 0);
    if (error) return error;
  }
  size_t used = usedSize(o);
  if (used && used < o->capacity) {
    uint8_t *data = (uint8_t *)Pal_Mem_realloc(o->data, used);
    // A failed trim leaves the old buffer in place, so the outline can still be destroyed
    // normally.
    if (data == nullptr) return Error_OutOfMemory;
    o->data = data;
    o->capacity = used;
  }
  return 0;
}

// Reserves wide records for the caller to fill and returns null if a buffer already exists, points
// is 0 or memory runs out.
uint8_t *Font_Outline_Bspline_alloc(Font_Outline *o, uint32_t points) {
  if (o->data != nullptr || points == 0) return nullptr;
  o->data = (uint8_t *)Pal_Mem_malloc((size_t)points * 5);
  if (o->data == nullptr) return nullptr;
  o->capacity = (size_t)points * 5;
  // The end is set before the records are written: 4 points give 20 bytes and a last record at 15.
  // The caller must fill all of them, as the memory is not cleared and readers will walk it.
  o->lastOffset = o->capacity - 5;
  o->lastSize = 5;
  return o->data;
}

// Ensures a path starts with a move, since a line or curve needs a current point and
// Font_Outline_Bezier_join accepts only components that begin with one.
static int needMove(Font_Outline *o) {
  if (o->lastSize) return 0;
  int32_t zero[2] = {0, 0};
  return command(o, Font_Outline_Cmd_Move, zero, 2);
}

int Font_Outline_Bezier_rMoveTo(Font_Outline *o, int32_t dx, int32_t dy) {
  int32_t v[2] = {dx, dy};
  return command(o, Font_Outline_Cmd_Move, v, 2);
}

int Font_Outline_Bezier_rLineTo(Font_Outline *o, int32_t dx, int32_t dy) {
  int error = needMove(o);
  int32_t v[2] = {dx, dy};
  return error ? error : command(o, Font_Outline_Cmd_Line, v, 2);
}

int Font_Outline_Bezier_rCurveTo(Font_Outline *o, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2,
                                 int32_t dx3, int32_t dy3) {
  int error = needMove(o);
  int32_t v[6] = {dx1, dy1, dx2, dy2, dx3, dy3};
  return error ? error : command(o, Font_Outline_Cmd_Curve, v, 6);
}

int Font_Outline_Bezier_close(Font_Outline *o) { return command(o, Font_Outline_Cmd_Close, nullptr, 0); }

// Replaces the whole outline with a single record of four 16-bit values.
int Font_Outline_Bezier_defineComposite(Font_Outline *o, int base, int accent, int dx, int dy) {
  size_t saveOffset = o->lastOffset, saveSize = o->lastSize;
  // Emptying the outline first makes grow count from 0, so the record lands at the start. The old
  // end is restored if that fails.
  o->lastOffset = o->lastSize = 0;
  int error = grow(o, 9);
  if (error) {
    o->lastOffset = saveOffset;
    o->lastSize = saveSize;
    return error;
  }
  uint8_t *p = o->data;
  p[0] = Font_Outline_Cmd_Composite;
  put16(p + 1, base);
  put16(p + 3, accent);
  put16(p + 5, dx);
  put16(p + 7, dy);
  o->lastOffset = 0;
  o->lastSize = 9;
  return 0;
}

// The low half of offset is the signed x shift and the high half the signed y shift: 0x0005FFFF
// means x -1, y 5. The component must be of the outline's own kind, as its bytes are read in that
// format. The matrix is used for points only.
int Font_Outline_join(Font_Outline *o, const Font_Outline *component, int32_t xx, int32_t xy,
                      int32_t yx, int32_t yy, uint32_t offset) {
  if (component == nullptr || component->data == nullptr || component->lastSize == 0) return 0;
  if (o->kind == Font_Outline_Bspline)
    return Font_Outline_Bspline_join(o, component, xx, xy, yx, yy, offset);
  return Font_Outline_Bezier_join(o, component, (int16_t)(offset & 0xFFFF),
                                  (int16_t)(offset >> 16), 0);
}

int Font_Outline_Bspline_join(Font_Outline *o, const Font_Outline *c, int32_t xx, int32_t xy,
                              int32_t yx, int32_t yy, uint32_t offset) {
  if (c == nullptr || c->data == nullptr || c->lastSize == 0) return 0;
  int64_t dx = (int16_t)(offset & 0xFFFF), dy = (int16_t)(offset >> 16);
  // Count the component's points first.
  PointReader r = {c->data, 0, usedSize(c), 0, 0, 0};
  size_t points = 0;
  while (r.next()) points++;
  if (points == 0) return 0;
  // One grow for the full count: each record becomes 5 bytes, even if it took 3 in the component.
  // It comes before any change to the outline, so a failure alters nothing.
  int error = grow(o, points * 5);
  if (error) return error;
  // Without this, conversion would stop at the old end and never reach the added contours. The
  // component's own flags are copied, so its end mark, if set, becomes the new one.
  if (o->lastSize) o->data[o->lastOffset] &= (uint8_t)~Font_Outline_EndOutline;
  size_t at = usedSize(o);
  r = PointReader{c->data, 0, usedSize(c), 0, 0, 0};
  // The factors are 16.16 fixed point, so 65536 is 1.0.
  bool identity = xx == 65536 && yy == 65536 && xy == 0 && yx == 0;
  while (r.next()) {
    int64_t x = r.x + dx, y = r.y + dy;
    if (!identity) {
      // The shift is added after scaling and is not scaled itself. With xx at 32768 and the other
      // factors for x at 0, 101 becomes 50.5, rounds to 51, and then dx is added.
      x = mulFix(r.x, xx) + mulFix(r.y, yx) + dx;
      y = mulFix(r.x, xy) + mulFix(r.y, yy) + dy;
    }
    uint8_t *p = o->data + at;
    // Absolute records keep the component's place independent of the point before it, and the wide
    // form leaves room for the moved values.
    p[0] = (uint8_t)(r.flags | Font_Outline_Absolute | Font_Outline_Wide);
    put16(p + 1, (int32_t)x);
    put16(p + 3, (int32_t)y);
    o->lastOffset = at;
    o->lastSize = 5;
    at += 5;
  }
  return 0;
}

// Only the component's first move is rewritten with the shift; the commands after it are relative
// and follow. Without restart that move counts from the outline's last pen position, with restart
// from the origin. A component that does not begin with a move adds nothing.
int Font_Outline_Bezier_join(Font_Outline *o, const Font_Outline *c, int32_t dx, int32_t dy,
                             int restart) {
  if (c == nullptr || c->data == nullptr || c->lastSize == 0) return 0;
  size_t csize = usedSize(c);
  size_t first = commandSize(c->data[0]);
  if ((c->data[0] & 0x0F) != Font_Outline_Cmd_Move || first == 0 || first > csize) return 0;
  bool firstWide = c->data[0] & 0x10;
  int32_t mx = operand(c->data, firstWide, 0) + dx, my = operand(c->data, firstWide, 1) + dy;
  // The outline's end command is overwritten (or becomes a reset).
  size_t at = usedSize(o);
  bool endLast = o->lastSize == 1 && (o->data[o->lastOffset] & 0x0F) == Font_Outline_Cmd_End;
  if (endLast) at = o->lastOffset;
  // The new move is always wide. A 40-byte component with a 3-byte first move adds 5 + 37 = 42
  // bytes, plus one for a restart.
  size_t extra = (restart ? 1 : 0) + 5 + (csize - first);
  size_t need = at + extra;
  if (need > usedSize(o)) {
    int error = grow(o, need - usedSize(o));
    if (error) return error;
  }
  uint8_t *p = o->data + at;
  if (restart) *p++ = Font_Outline_Cmd_Reset;
  p[0] = Font_Outline_Cmd_Move | 0x10;
  put16(p + 1, mx);
  put16(p + 3, my);
  p += 5;
  memcpy(p, c->data + first, csize - first);
  // Find the last record of the copy.
  size_t pos = (size_t)(p - o->data), end = pos + (csize - first), last = pos - 5;
  // The end pair must name the true last record, because the next join looks there for an end
  // command to overwrite.
  while (pos < end) {
    size_t n = commandSize(o->data[pos]);
    if (n == 0 || n > end - pos) break;
    last = pos;
    pos += n;
  }
  o->lastOffset = last;
  o->lastSize = (last == (size_t)(p - o->data) - 5) ? 5 : commandSize(o->data[last]);
  if (end > o->lastOffset + o->lastSize) o->lastSize = end - o->lastOffset; // keep every byte
  return 0;
}

// The box takes in control points, so it can be larger than the drawn shape. A null outline or one
// without a buffer gives zeros.
void Font_Outline_getInfo(const Font_Outline *o, Font_Outline_Info *info) {
  memset(info, 0, sizeof *info);
  if (o == nullptr || o->data == nullptr) return;
  bool any = false;
  if (o->kind == Font_Outline_Bspline) {
    PointReader r = {o->data, 0, usedSize(o), 0, 0, 0};
    size_t at = 0;
    while (r.next()) {
      info->count++;
      info->last = at;
      // After reading, r.pos is already the next record's start, so it is kept for the following
      // round.
      at = r.pos;
      include(info, any, r.x, r.y);
    }
    info->size = usedSize(o);
    return;
  }
  size_t size = usedSize(o), pos = 0;
  int32_t x = 0, y = 0;
  while (pos < size) {
    const uint8_t *p = o->data + pos;
    size_t n = commandSize(*p);
    if (n == 0 || n > size - pos) break;
    bool wide = *p & 0x10;
    info->count++;
    int cmd = *p & 0x0F;
    // A move alone does not widen the box. Its target is counted once a line or curve starts from
    // it, which is why both of those include the pen before advancing.
    if (cmd == Font_Outline_Cmd_Move) {
      x += operand(p, wide, 0);
      y += operand(p, wide, 1);
    } else if (cmd == Font_Outline_Cmd_Line) {
      include(info, any, x, y);
      x += operand(p, wide, 0);
      y += operand(p, wide, 1);
      include(info, any, x, y);
    } else if (cmd == Font_Outline_Cmd_Curve) {
      include(info, any, x, y);
      for (int i = 0; i < 3; i++) {
        x += operand(p, wide, 2 * i);
        y += operand(p, wide, 2 * i + 1);
        include(info, any, x, y);
      }
    } else if (cmd == Font_Outline_Cmd_Reset) {
      x = y = 0;
    } else if (cmd == Font_Outline_Cmd_End) {
      // The size runs through the end command, which is also in the count. Without one, last stays
      // 0 and the size is the used bytes.
      info->last = pos;
      info->size = pos + 1;
      return;
    }
    pos += n;
  }
  info->size = size;
}

void Font_Outline_Bezier_getInfo(const Font_Outline *o, Font_Outline_Info *info) {
  Font_Outline_getInfo(o, info);
}

// Copies the used bytes of either byte kind into a buffer of just that size. A path is not copied.
// The outline must not be null, and null is returned when memory runs out.
Font_Outline *Font_Outline_Bspline_dump(const Font_Outline *o) {
  Font_Outline *copy = nullptr;
  if (Font_Outline_create(&copy, o->kind == Font_Outline_Bezier ? 1 : 0) != 0) return nullptr;
  size_t used = usedSize(o);
  if (used && o->data) {
    copy->data = (uint8_t *)Pal_Mem_malloc(used);
    if (copy->data == nullptr) {
      Font_Outline_destroy(copy);
      return nullptr;
    }
    memcpy(copy->data, o->data, used);
    copy->capacity = used;
    copy->lastOffset = o->lastOffset;
    copy->lastSize = o->lastSize;
  }
  return copy;
}

void Font_Outline_moveHorz(Font_Outline *o, int32_t dx) {
  if (o == nullptr || o->kind != Font_Outline_Bspline || o->data == nullptr) return;
  size_t size = usedSize(o), pos = 0;
  bool first = true;
  while (pos < size) {
    uint8_t f = o->data[pos];
    size_t n = (f & Font_Outline_Wide) ? 5 : 3;
    if (n > size - pos) break;
    // Relative records follow the one before them, so only the first and the absolute ones change.
    // With dx 3, the stored x values 10, +5 and absolute 40 become 13, +5 and 43.
    if (first || (f & Font_Outline_Absolute)) {
      if (f & Font_Outline_Wide) put16(o->data + pos + 1, get16(o->data + pos + 1) + dx);
      else o->data[pos + 1] = (uint8_t)((int8_t)o->data[pos + 1] + dx);
    }
    first = false;
    pos += n;
  }
}

// The caller owns the resulting path. A byte outline is left unchanged, and a null or empty one
// gives an empty path rather than an error.
int Font_Outline_toPath(Font_Outline *o, Wasp_Path **out) {
  *out = nullptr;
  if (o != nullptr && o->kind == Font_Outline_Path) {
    *out = o->path;
    // The path is handed over, not copied, so the outline no longer frees it. A second call finds
    // none and creates an empty one.
    o->path = nullptr;
    if (*out == nullptr) return Wasp_Path_create(out, 0x10000);
    return 0;
  }
  Wasp_Path *path = nullptr;
  int error = Wasp_Path_create(&path, 0x10000);
  if (error) return error;
  // About two words of path per byte of point records: a guess that saves
  // the path's doublings, not a limit.
  if (o != nullptr && o->data != nullptr && o->lastSize && usedSize(o) < ((size_t)1 << 20))
    error = Wasp_Path_reserve(path, usedSize(o) * 2 + 16);
  if (error == 0 && o != nullptr && o->data != nullptr && o->lastSize)
    error = o->kind == Font_Outline_Bspline ? bsplineToPath(o, path) : bezierToPath(o, path);
  if (error) {
    Wasp_Path_destroy(path);
    return error;
  }
  *out = path;
  return 0;
}

// Streams points into the path under the same rules as bsplineToPath, with the state kept by the
// caller between calls. A contour must start with phase 0, the outline must hold a path, and
// closing is not done here.
int Font_Outline_WaspPath_addPoint(Font_Outline *o, Font_Outline_PointState *s, int32_t x,
                                   int32_t y, int onCurve) {
  Wasp_Path *path = o->path;
  int error = 0;
  if (s->phase == 0) {
    // A first point off the curve draws nothing yet, as the start depends on the second point.
    if (onCurve) error = Wasp_Path_moveTo(path, x, y);
    s->phase = 1;
  } else if (s->phase == 1) {
    if (s->on) {
      if (onCurve) error = Wasp_Path_lineTo(path, x, y);
      else s->phase = 2;
    } else if (onCurve) {
      error = Wasp_Path_moveTo(path, x, y);
    } else {
      // Reached only when the first two points are both controls. With (0, 0) and (10, 0) the
      // contour starts at (5, 0), and (10, 0) waits as the control.
      error = Wasp_Path_moveTo(path, mid(s->x, x), mid(s->y, y));
      s->phase = 2;
    }
  } else if (onCurve) {
    error = Wasp_Path_quadraticTo(path, s->x, s->y, x, y);
    s->phase = 1;
  } else {
    error = Wasp_Path_quadraticTo(path, s->x, s->y, mid(s->x, x), mid(s->y, y));
  }
  s->x = x;
  s->y = y;
  s->on = onCurve != 0;
  return error;
}

// Draws a hollow box scaled by p. For p = 16384 the outer rectangle spans 256 to 1280 across and 0
// to 1280 up, and the inner one lies 32 inside it. They run in opposite directions, so a nonzero
// winding fill leaves the middle empty.
Font_Outline *Font_Outline_createGlyphZero(int32_t p) {
  Font_Outline *o = nullptr;
  if (Font_Outline_create(&o, Font_Outline_Bezier) != 0) return nullptr;
  int64_t q = p;
  int error = Font_Outline_Bezier_rMoveTo(o, p / 64, 0);
  if (!error) error = Font_Outline_Bezier_rLineTo(o, 0, (int32_t)(q * 1280 / 16384));
  if (!error) error = Font_Outline_Bezier_rLineTo(o, p / 16, 0);
  if (!error) error = Font_Outline_Bezier_rLineTo(o, 0, (int32_t)(-q * 1280 / 16384));
  if (!error) error = Font_Outline_Bezier_close(o);
  // Counts from the outer rectangle's last point, since closing does not move the pen: for p =
  // 16384, (1280, 0) plus (-992, 32) gives (288, 32).
  if (!error) error = Font_Outline_Bezier_rMoveTo(o, (int32_t)(-q * 992 / 16384), p / 512);
  if (!error) error = Font_Outline_Bezier_rLineTo(o, (int32_t)(q * 960 / 16384), 0);
  if (!error) error = Font_Outline_Bezier_rLineTo(o, 0, (int32_t)(q * 1216 / 16384));
  if (!error) error = Font_Outline_Bezier_rLineTo(o, (int32_t)(-q * 960 / 16384), 0);
  if (!error) error = Font_Outline_Bezier_close(o);
  if (!error) error = Font_Outline_createDone(o);
  if (error) {
    Font_Outline_destroy(o);
    return nullptr;
  }
  return o;
}

// Multiplies in 64 bits before dividing by 16384, which keeps the precision: p = 2048 gives 1593.
int32_t Font_Outline_glyphZeroMetrics(int32_t p) { return (int32_t)(((int64_t)p * 12744) >> 14); }
