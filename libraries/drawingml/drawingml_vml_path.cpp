// VML number lists, formulas and the path interpreter (drawingml_vml.h).
#include <string.h>

#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Turns VML path text into paths ready to draw. parsePathData walks the text command by command,
// has Vml_parseNumbersList read the numbers after a command and passes them to runCommand, which
// adds segments to the current path. emitPiece scales that path and hands it on at an 'e' and at
// the end of the text. A number written as @n is the result of formula n, which
// Vml_getFormulaResult works out on first use and keeps. So Vml_createFormulas must come first,
// then one Vml_parseSingleFormula per formula, before the path is read.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One element of a number list at p; *p moves past it.
int32_t readElement(Vml_Obj *object, const char **p) {
  const char *s = *p;
  if (*s == '@') {
    char *end = nullptr;
    int32_t n = Pal_strtol(s + 1, &end, 10);
    *p = end;
    // Without an object there is no formula table to look in, so a reference reads 0 but its
    // characters are still consumed.
    return object != nullptr ? Vml_getFormulaResult(object, n) : 0;
  }
  char *end = nullptr;
  int32_t v = Pal_strtol(s, &end, 10);
  *p = end;
  return v;
}

// Growing array of numbers. A failed add leaves the old block in values, so the caller still has
// to free it; on success the block passes to whoever takes values.
struct List {
  int32_t *values;
  int32_t count, capacity;
  bool add(int32_t v) {
    if (count == capacity) {
      // Keeps the doubled capacity and its size in bytes within 32 bits.
      if (capacity > 0x1FFFFFFF / 2) return false;
      int32_t next = capacity == 0 ? 10 : capacity * 2;
      auto *bigger = (int32_t *)Pal_Mem_realloc(values, (size_t)next * sizeof(int32_t));
      if (bigger == nullptr) return false;
      values = bigger;
      capacity = next;
    }
    values[count++] = v;
    return true;
  }
};

// Whole degrees of a 16.16 angle, reduced to 0..359.
int32_t wholeDegrees(int32_t a) {
  // Bit 0x8000 is the half degree, so 90.5 degrees (0x5A8000) gives 90 + 1 = 91. A whole -90 stays
  // -90 here and becomes 270 below.
  int32_t d = a / 65536 + ((a & 0x8000) != 0 ? 1 : 0);
  d %= 360;
  return d < 0 ? d + 360 : d;
}

int32_t sinOf(int32_t d) { return sinDegrees((d % 360 + 360) % 360); }

// f is a 16.16 factor: v = 100 with f = 32768 (one half) gives 50. The product needs 64 bits.
int32_t timesFixed(int32_t v, int32_t f) { return Pal_saturate32((int64_t)v * f / 65536); }

int32_t tanOf(int32_t degrees) {
  int32_t d = degrees % 180;
  // 270 degrees also lands here, as 270 % 180 = 90. The caller tests for this marker instead of
  // multiplying by it.
  if (d == 90) return INT32_MAX; // the tangent grows without bound there
  return tanDegrees(d);
}

// The kinds 4 to 11 are 4 plus the index in the names table of Vml_parseSingleFormula, so the two
// must change together.
int32_t namedValue(const Vml_Obj *o, int32_t kind) {
  switch (kind) {
  case 4: return o->coordWidth;
  case 5: return o->coordHeight;
  case 6:
    return Pal_saturate32((int64_t)o->originX + o->coordWidth / 2);
  case 7:
    return Pal_saturate32((int64_t)o->originY + o->coordHeight / 2);
  case 8: return o->stroked != 0 ? 1 : 0;
  case 9:
    return Pal_saturate32((int64_t)o->strokeWeight * 96);
  case 10:
    return Pal_saturate32((int64_t)o->width * 96);
  case 11:
    return Pal_saturate32((int64_t)o->height * 96);
  default: return 0;
  }
}

// op is 1 plus the index in the ops table of Vml_parseSingleFormula. Operation 0, a formula that
// could not be read, falls to the default and gives 0. Sums and products are formed in 64 bits and
// clamped, so large arguments saturate instead of wrapping.
int32_t apply(int32_t op, int32_t v, int32_t p1, int32_t p2) {
  switch (op) {
  case 1: return v;
  case 2:
    return Pal_saturate32((int64_t)v + p1 - p2);
  case 3:
    return p2 == 0 ? 0 : Pal_saturate32((int64_t)v * p1 / p2);
  case 4: return (int32_t)(((int64_t)v + p1) / 2);
  case 5:
    return Pal_saturate32(v < 0 ? -(int64_t)v : v);
  case 6: return v < p1 ? v : p1;
  case 7: return v > p1 ? v : p1;
  case 8: return v > 0 ? p1 : p2;
  case 9: {
    // Three squares of at most 2^62 add up to less than 2^64, so the unsigned sum cannot overflow.
    // Arguments 3, 4 and 0 give 5.
    uint64_t sum = (uint64_t)((int64_t)v * v) + (uint64_t)((int64_t)p1 * p1) + (uint64_t)((int64_t)p2 * p2);
    uint32_t high = (uint32_t)(sum >> 32);
    return Pal_saturate32(Wasp_sqrt64((uint32_t)sum, high));
  }
  case 10: {
    // v is the x side and p1 the y side. The result is an angle in 16.16 degrees, the form that
    // wholeDegrees expects of the sin, cos and tan arguments.
    double d = Pal_atan2((double)p1, (double)v) * 57.29577951308232 * 65536.0;
    return (int32_t)d;
  }
  case 11: return timesFixed(v, sinOf(wholeDegrees(p1)));
  case 12: return timesFixed(v, sinOf(wholeDegrees(p1) + 90));
  case 13:
  case 14: {
    // The angle is cut to whole degrees and may be negative; sinOf brings it into range. Adding 90
    // turns the sine into the cosine.
    int32_t d = (int32_t)(Pal_atan2((double)p2, (double)p1) * 57.29577951308232);
    return timesFixed(v, sinOf(d + (op == 13 ? 90 : 0)));
  }
  case 15: return v < 0 ? 0 : (int32_t)integerSqrt((uint32_t)v);
  case 16:
    // p1 and p2 are whole degrees while v is a 16.16 angle: v = 0, p1 = 90, p2 = 45 gives 45 *
    // 65536 = 2949120.
    return Pal_saturate32((int64_t)v + ((int64_t)p1 - p2) * 65536);
  case 17: {
    if (p1 == 0) return 0;
    double r = (double)v / p1;
    double q = 1.0 - r * r;
    // v lies outside the half axis p1, where the ellipse has no height. Inside it, v = 3, p1 = 5,
    // p2 = 10 gives 10 * 0.8 = 8.
    if (q < 0) return 0;
    double e = p2 * Pal_sqrt(q);
    return Pal_saturate32((int64_t)e);
  }
  case 18: {
    int32_t t = tanOf(wholeDegrees(p1));
    if (t == INT32_MAX) return v == 0 ? 0 : v > 0 ? INT32_MAX : INT32_MIN;
    return timesFixed(v, t);
  }
  default: return 0;
  }
}

/* ---- the path interpreter ---- */

struct PathState {
  Kelda_Context *context;
  Edr *doc;
  Edr_Obj group;
  Vml_Obj *o;
  Wasp_Path *path;
  // These hold for the current piece only; nf and ns set them and resetFlags restores the shape's
  // own settings after an 'e'.
  bool noFill, noStroke;
};

void resetFlags(PathState *s) {
  s->noFill = s->o->fill.on == 0;
  s->noStroke = s->o->stroked == 0;
}

int32_t paintMode(const PathState *s) {
  bool gradient = s->o->fill.type == 1 || s->o->fill.type == 2;
  if (!s->noFill && !s->noStroke) return gradient ? Edr_StyleV_GradientFilledAndStroked : Edr_StyleV_FilledAndStroked;
  if (!s->noFill) return gradient ? Edr_StyleV_GradientFilled : Edr_StyleV_Filled;
  if (!s->noStroke) return Edr_StyleV_Stroked;
  return 0;
}

// Transforms the finished piece to inches and hands it to the emitter.
int emitPiece(PathState *s) {
  Wasp_Path *path = s->path;
  // The next piece needs a fresh path, so it is put in place before the finished one is handled.
  s->path = nullptr;
  int err = Wasp_Path_create(&s->path, 0x10000);
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  // Text ending in 'e' reaches this at the end of the text with nothing drawn since, and must not
  // emit an empty piece.
  if (Wasp_Path_isEmpty(path)) {
    Wasp_Path_destroy(path);
    return 0;
  }
  const Vml_Obj *o = s->o;
  Wasp_Transform t = {};
  // Scale in 16.16 from the coordinate space to the shape's size: width 131072 over coordWidth
  // 21600 gives 397682, about 6.07. A zero coordinate size gives scale 0 instead of a division by
  // zero.
  t.a = o->coordWidth == 0 ? 0 : Pal_saturate32((int64_t)o->width * 65536 / o->coordWidth);
  t.d = o->coordHeight == 0 ? 0 : Pal_saturate32((int64_t)o->height * 65536 / o->coordHeight);
  err = Wasp_Path_transform(path, path, &t);
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  return Vml_appendPath(s->context, s->doc, s->group, path, paintMode(s), s->o);
}

// The corners are passed on unsorted, because runCommand swaps the two y values on purpose.
int arcInBox(Wasp_Path *path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sx, int32_t sy, int32_t ex,
             int32_t ey) {
  BoundingBox box = {x0, y0, x1, y1};
  return Wasp_Path_arcTo(path, &box, sx, sy, ex, ey);
}

// Relative commands and qx/qy start from the current point; without one they draw nothing.
bool openSubpath(const Wasp_Path *path, Point *end) {
  return path->state != Wasp_PathState_Closed && Wasp_Path_endPoint(path, end) != 0;
}

// Adds one command's segments to the path. VML's y grows downwards and the path's upwards, hence
// the negated y values. Numbers are taken in full groups and a remainder is dropped: 'l' with five
// numbers draws two lines.
int runCommand(PathState *s, char c0, char c1, const int32_t *n, int32_t count) {
  Wasp_Path *p = s->path;
  int err = 0;
  Point at;
  switch (c0) {
  case 'm':
    if (count >= 2) err = Wasp_Path_moveTo(p, n[0], -n[1]);
    break;
  case 'l':
    for (int32_t i = 0; err == 0 && i + 1 < count; i += 2) err = Wasp_Path_lineTo(p, n[i], -n[i + 1]);
    break;
  case 'c':
    for (int32_t i = 0; err == 0 && i + 5 < count; i += 6)
      err = Wasp_Path_bezierTo(p, n[i], -n[i + 1], n[i + 2], -n[i + 3], n[i + 4], -n[i + 5]);
    break;
  case 't':
  case 'r':
  case 'v': {
    if (!openSubpath(p, &at)) break;
    // The offsets all count from the point where the command began, not from the previous pair:
    // from (10, -10), r5,5,10,0 draws to (15, -15) and then (20, -10).
    int32_t x0 = at.x, y0 = at.y;
    if (c0 == 't')
      for (int32_t i = 0; err == 0 && i + 1 < count; i += 2) err = Wasp_Path_moveTo(p, x0 + n[i], y0 - n[i + 1]);
    else if (c0 == 'r')
      for (int32_t i = 0; err == 0 && i + 1 < count; i += 2) err = Wasp_Path_lineTo(p, x0 + n[i], y0 - n[i + 1]);
    else
      for (int32_t i = 0; err == 0 && i + 5 < count; i += 6)
        err = Wasp_Path_bezierTo(p, x0 + n[i], y0 - n[i + 1], x0 + n[i + 2], y0 - n[i + 3], x0 + n[i + 4],
                                 y0 - n[i + 5]);
    break;
  }
  case 'a':
  case 'w':
    if (c1 == 'e' || c1 == 'l') {
      for (int32_t i = 0; err == 0 && i + 5 < count; i += 6) {
        int32_t cx = n[i], cy = n[i + 1], w = n[i + 2], h = n[i + 3];
        // Centre y 50 and half height 20 give -70 and -30 once y is negated. A negative sweep in
        // the sixth number swaps the two.
        int32_t ya = -(cy + h), yb = -(cy - h);
        if (n[i + 5] < 0) {
          int32_t t = ya;
          ya = yb, yb = t;
        }
        Wasp_Transform rs;
        Wasp_Transform_setId(&rs);
        Wasp_Transform_rotate(&rs, n[i + 4]);
        Point start, end;
        Wasp_Transform_transformPoint(&start, Point{w, 0}, &rs);
        Wasp_Transform re;
        Wasp_Transform_setId(&re);
        Wasp_Transform_rotate(&re, n[i + 5]);
        Wasp_Transform_transformPoint(&end, start, &re);
        err = arcInBox(p, cx - w, ya, cx + w, yb, cx + start.x, start.y - cy, cx + end.x, end.y - cy);
      }
    } else {
      for (int32_t i = 0; err == 0 && i + 7 < count; i += 8)
        err = arcInBox(p, n[i], -n[i + 1], n[i + 2], -n[i + 3], n[i + 4], -n[i + 5], n[i + 6], -n[i + 7]);
    }
    break;
  case 'q':
    if (c1 == 'b') {
      // One curve takes a control point and an end point.
      if (count < 4) break;
      int32_t cx = n[0], cy = -n[1];
      for (int32_t i = 2; err == 0 && i + 1 < count; i += 2) {
        err = Wasp_Path_quadraticTo(p, cx, cy, n[i], -n[i + 1]);
        cx = n[i], cy = -n[i + 1];
      }
    } else {
      if (count < 2 || !openSubpath(p, &at)) break;
      int32_t cx = at.x, cy = at.y;
      int64_t dx = (int64_t)n[0] - cx, dy = (int64_t)-n[1] - cy;
      // Only the first segment's slope counts for the whole command. A vertical segment gives 0,
      // which leaves the box unswapped below.
      int64_t slope = dx == 0 ? 0 : dy * 65536 / dx;
      for (int32_t k = 0; err == 0 && 2 * k + 1 < count; k++) {
        int32_t x = n[2 * k], y = -n[2 * k + 1];
        // Quarter ellipses alternate between leaving along x and along y; qx begins with x, qy
        // with y. From (0, 0) to (10, 10) x first, the box is -10..10 by 0..20, centred on (0,
        // 10), with both points on its edge.
        bool xFirst = c1 == 'x' ? (k & 1) == 0 : (k & 1) == 1;
        int32_t xa, xb, ya, yb;
        if (xFirst)
          xa = x, xb = Pal_saturate32(2 * (int64_t)cx - x), ya = cy, yb = Pal_saturate32(2 * (int64_t)y - cy);
        else
          xa = cx, xb = Pal_saturate32(2 * (int64_t)x - cx), ya = y, yb = Pal_saturate32(2 * (int64_t)cy - y);
        int32_t x0 = xa < xb ? xa : xb, x1 = xa < xb ? xb : xa, y0 = ya < yb ? ya : yb, y1 = ya < yb ? yb : ya;
        if ((c1 == 'x' && slope < 0) || (c1 == 'y' && slope > 0)) {
          int32_t t = y0;
          y0 = y1, y1 = t;
        }
        err = arcInBox(p, x0, y0, x1, y1, cx, cy, x, y);
        cx = x, cy = y;
      }
    }
    break;
  default:
    break;
  }
  return err;
}

} // namespace

// Reads a comma-separated list and leaves *end at the first character not used. On success there
// is at least one value, and the caller frees *values. Space alone does not separate: "10 20"
// reads only 10, while "1@2" reads 1 and then formula 2.
int Vml_parseNumbersList(Vml_Obj *object, const char *text, const char **end, int32_t **values, int32_t *count) {
  if (values == nullptr || count == nullptr) return Error_MissingArgument;
  *values = nullptr;
  *count = 0;
  if (end != nullptr) *end = text;
  if (text == nullptr) return Error_MissingArgument;
  List list = {nullptr, 0, 0};
  const char *p = text;
  while (isSpace(*p)) p++;
  bool ok = true;
  if (*p == ',') {
    ok = list.add(0);
  } else if (*p == '.') {
    p++;
    while (isDigit(*p)) p++;
    ok = list.add(0);
  } else {
    ok = list.add(readElement(object, &p));
  }
  while (ok) {
    while (isSpace(*p)) p++;
    if (*p != ',' && *p != '@') break;
    if (*p == ',') {
      p++;
      while (isSpace(*p)) p++;
    }
    if (isDigit(*p) || *p == '+' || *p == '-' || *p == '@') {
      ok = list.add(readElement(object, &p));
    } else if (*p == '.') {
      p++;
      while (isDigit(*p)) p++;
    } else {
      // An empty place counts as 0: "10,,20" gives 10, 0, 20, and a trailing comma adds a final 0.
      ok = list.add(0);
      if (*p != ',') break;
    }
  }
  if (!ok) {
    Pal_Mem_free(list.values);
    return Error_OutOfMemory;
  }
  *values = list.values;
  *count = list.count;
  if (end != nullptr) *end = p;
  return 0;
}

int Vml_createFormulas(Vml_Obj *o) {
  if (o == nullptr) return Error_MissingArgument;
  // Allocated before the old table is freed, so a failure leaves the object's formulas as they
  // were.
  auto *table = (Vml_Formula *)Pal_Mem_calloc(Vml_MaxFormulas, sizeof(Vml_Formula));
  if (table == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(o->formulas);
  o->formulas = table;
  o->formulaCount = 0;
  return 0;
}

// a holds name and value pairs and ends with a null name. "sum #0 0 10800" becomes operation 2
// with adjustment 0 and the numbers 0 and 10800; if the adjustment is 5400 the result is -5400.
int Vml_parseSingleFormula(Vml_Obj *o, const char **a) {
  if (o == nullptr || a == nullptr) return Error_MissingArgument;
  if (o->formulas == nullptr || o->formulaCount >= Vml_MaxFormulas) return 0;
  // The slot is taken before the text is checked, so an unreadable formula still uses up its
  // number and later @n references keep their meaning.
  Vml_Formula *f = &o->formulas[o->formulaCount++];
  memset(f, 0, sizeof *f);
  const char *eqn = nullptr;
  for (int i = 0; a[i] != nullptr; i += 2)
    if (strcmp(a[i], "eqn") == 0) eqn = a[i + 1];
  if (eqn == nullptr) return 0;
  static const char *const ops[] = {"val", "sum",   "prod", "mid", "abs",      "min",      "max",  "if",       "mod",
                                    "atan2", "sin", "cos",  "cosatan2", "sinatan2", "sqrt", "sumangle", "ellipse", "tan"};
  static const char *const names[] = {"width",     "height",         "xcenter",    "ycenter",
                                      "lineDrawn", "pixelLineWidth", "pixelWidth", "pixelHeight"};
  const char *p = eqn;
  for (int t = 0; t < 4; t++) {
    while (isSpace(*p)) p++;
    if (*p == 0) break;
    char token[16];
    int n = 0;
    while (*p != 0 && !isSpace(*p) && n < 15) token[n++] = *p++;
    token[n] = 0;
    if (t == 0) {
      for (int i = 0; i < 18; i++)
        if (strcmp(token, ops[i]) == 0) f->operation = i + 1;
      if (f->operation == 0) return 0;
      continue;
    }
    int k = t - 1;
    if (token[0] == '#') f->kind[k] = 3, f->value[k] = Pal_atoi(token + 1);
    else if (token[0] == '@') f->kind[k] = 2, f->value[k] = Pal_atoi(token + 1);
    else if (token[0] == '+' || token[0] == '-' || isDigit(token[0]))
      f->kind[k] = 1, f->value[k] = Pal_strtol(token, nullptr, 10);
    else
      for (int i = 0; i < 8; i++)
        if (strcmp(token, names[i]) == 0) f->kind[k] = 4 + i;
  }
  return 0;
}

// The result is kept after the first read, so the adjustments and sizes it depends on have to be
// set by then.
int32_t Vml_getFormulaResult(Vml_Obj *o, int32_t index) {
  if (o == nullptr || o->formulas == nullptr || index < 0 || index >= o->formulaCount) return 0;
  Vml_Formula *f = &o->formulas[index];
  if (f->computed) return f->result;
  // A formula that reaches itself again through its arguments reads 0.
  if (f->evaluating) return 0;
  // Also bounds the recursion, since a marked formula is not entered twice. "sum @0 5 0" as
  // formula 0 reads itself as 0 and gives 5.
  f->evaluating = 1;
  int32_t v[3];
  for (int k = 0; k < 3; k++) {
    switch (f->kind[k]) {
    case 0: v[k] = 0; break;
    case 1: v[k] = f->value[k]; break;
    case 2: v[k] = Vml_getFormulaResult(o, f->value[k]); break;
    case 3: v[k] = Vml_getAdjValue(o, f->value[k]); break;
    default: v[k] = namedValue(o, f->kind[k]); break;
    }
  }
  f->evaluating = 0;
  f->result = apply(f->operation, v[0], v[1], v[2]);
  f->computed = 1;
  return f->result;
}

int parsePathData(const char *text, Kelda_Context *context, Edr *doc, Edr_Obj group, Vml_Obj *o) {
  if (text == nullptr || o == nullptr) return Error_MissingArgument;
  PathState s = {context, doc, group, o, nullptr, false, false};
  int err = Wasp_Path_create(&s.path, 0x10000);
  if (err != 0) return err;
  resetFlags(&s);
  const char *p = text;
  while (err == 0) {
    while (isSpace(*p)) p++;
    if (*p == 0) break;
    char c0 = *p, c1 = 0;
    // The second letter must be taken here too, or the 'e' of "ae" would end the piece.
    bool two = c0 == 'a' || c0 == 'n' || c0 == 'q' || c0 == 'w' || c0 == 'h';
    if (two) {
      if (p[1] == 0) break;
      c1 = p[1];
      p += 2;
    } else {
      p++;
    }
    if (c0 == 'x' || c0 == 'e' || c0 == 'h' || c0 == 'n') {
      if (c0 == 'x') {
        err = Wasp_Path_close(s.path);
        // A close with nothing open is harmless in path text and must not stop the rest.
        if (err == Error_Wasp_NoOpenSubpath) err = 0;
      } else if (c0 == 'e') {
        err = emitPiece(&s);
        resetFlags(&s);
      } else if (c0 == 'n') {
        if (c1 == 'f') s.noFill = true;
        else if (c1 == 's') s.noStroke = true;
      }
      continue;
    }
    bool known = c0 == 'm' || c0 == 'l' || c0 == 'c' || c0 == 't' || c0 == 'r' || c0 == 'v' ||
                 ((c0 == 'a' || c0 == 'w') && (c1 == 'e' || c1 == 'l' || c1 == 't' || c1 == 'r')) ||
                 (c0 == 'q' && (c1 == 'x' || c1 == 'y' || c1 == 'b'));
    if (c0 == 'w' && (c1 == 'e' || c1 == 'l')) known = false;
    // Anything not recognised is skipped, its numbers too, character by character until a known
    // command turns up.
    if (!known) continue;
    int32_t *values = nullptr, count = 0;
    const char *end = p;
    err = Vml_parseNumbersList(o, p, &end, &values, &count);
    if (err != 0) break;
    p = end;
    err = runCommand(&s, c0, c1, values, count);
    Pal_Mem_free(values);
  }
  // Draws what follows the last 'e', or the whole path if there was none.
  if (err == 0) err = emitPiece(&s);
  Wasp_Path_destroy(s.path);
  return err;
}
