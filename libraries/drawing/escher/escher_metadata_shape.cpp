// DrawingML preset shapes drawn from their compiled programs: the guides
// evaluated for the shape's size and adjust values, then each path built,
// painted with the shape's fill and line and emitted into the group.
#include <math.h>
#include <string.h>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/drawing/escher/escher_dash.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_preset_tables.h"
#include "libraries/drawing/escher/escher_presets.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Must equal the factor in the guide evaluator, because arc angles here are often results of its
// guides.
const double K = 2.9088820866572157e-07; // pi / 10,800,000
const double Epsilon = 2.220446049250313e-16;
// Operand counts for the operators a program can name. The operator is the high half of a byte, so
// there are 16 entries, matching the evaluator's own first 16 counts.
const int GuideArgs[16] = {3, 3, 3, 3, 1, 2, 3, 2, 2, 2, 3, 3, 3, 2, 1, 2};
// Argument counts by command: move, line, arc, close, quadratic curve, cubic curve.
const int CommandArgs[6] = {2, 2, 4, 0, 4, 6};
// An argument names a value by one byte, so 256 values are the most that can be reached. 327 is
// the base Escher_Metadata_name2propId counts from.
enum { MaxValues = 256, FirstAdjustProp = 327 };

// One preset's program and constants, with the values computed so far.
struct Program {
  // The read cursor and its limit. Guides, text rectangle and paths follow one another in the
  // bytes, so each reader must consume exactly its own part.
  const uint8_t *p, *end;
  const int32_t *constants;
  uint32_t constantCount;
  int64_t w, h, ss;
  // Adjust values come first, then guide results in program order; arguments refer to them by that
  // position.
  double values[MaxValues];
  int count;

  bool more() const { return p < end; }
  // Past the end this yields 0x70, whose high half, 7, is the command that ends the preset, so a
  // program that runs out still stops buildPath.
  uint8_t next() { return p < end ? *p++ : 0x70; }

  // The index byte selects a source: 0-67 shared constants, 68-228 the preset's own constants,
  // 229-233 fractions of the shorter side, 234-244 of the width, 245-254 of the height. 255 gives
  // 0.
  double value(int index) const {
    if (index < 68) return Escher_Preset_shared[index];
    if (index <= 228) {
      uint32_t j = (uint32_t)(index - 68);
      return j < constantCount ? constants[j] : 0;
    }
    static const uint8_t ssDiv[5] = {1, 6, 8, 16, 32};
    static const uint8_t wDiv[11] = {1, 2, 2, 3, 4, 5, 6, 8, 12, 32, 1};
    static const uint8_t hDiv[10] = {1, 2, 2, 3, 4, 5, 6, 8, 10, 1};
    // These divisions are on integers and drop the remainder before the conversion: a width of
    // 1001 at index 235 gives 500, not 500.5.
    if (index <= 233) return (double)(ss / ssDiv[index - 229]);
    if (index <= 244) return (double)(w / wDiv[index - 234]);
    if (index <= 254) return (double)(h / hDiv[index - 245]);
    return 0;
  }

  // The next argument; its kind bit set reads a value index.
  double arg(bool valueIndex) {
    int b = next();
    if (valueIndex) return value(b);
    // Only values already computed can be read; a reference to a later one gives 0.
    return b < count ? values[b] : 0;
  }
};

// A header word holds the command start in its high 16 bits, the constant start in the next 11 and
// the adjust count in the low 5: 0x00200045 means commands from 32, constants from 2 and 5 adjust
// values. A program ends where the next preset's begins, and the last one at the table lengths.
bool setUp(Program *pr, int preset, int64_t w, int64_t h) {
  uint32_t head = Escher_Preset_header[preset];
  uint32_t start = head >> 16, end = Escher_Metadata_PresetCount - 1 > preset
                                        ? Escher_Preset_header[preset + 1] >> 16
                                        : Escher_Preset_commandsLength;
  uint32_t first = (head >> 5) & 0x7FF, last = Escher_Metadata_PresetCount - 1 > preset
                                                   ? (Escher_Preset_header[preset + 1] >> 5) & 0x7FF
                                                   : Escher_Preset_constantsLength;
  // Checked before any pointer is formed, so the cursor and constants stay inside the tables.
  if (start > end || end > Escher_Preset_commandsLength || first > last || last > Escher_Preset_constantsLength)
    return false;
  pr->p = Escher_Preset_commands + start;
  pr->end = Escher_Preset_commands + end;
  pr->constants = Escher_Preset_constants + first;
  pr->constantCount = last - first;
  pr->w = w;
  pr->h = h;
  pr->ss = w < h ? w : h;
  pr->count = 0;
  return true;
}

// Adjust values from the shape's properties 327 upwards, else their
// defaults; then the guides in order.
void evaluate(Program *pr, int adjusts, const Escher_Properties *props) {
  // The guide count comes before the adjust defaults in the program, so it has to be read first.
  int guides = pr->next();
  for (int n = 0; n < adjusts && pr->count < MaxValues; n++) {
    // The default's byte is read even when a property replaces it, or the cursor would fall out of
    // step.
    double d = pr->value(pr->next());
    const Escher_Property *q = Escher_Properties_findProp((uint32_t)(FirstAdjustProp + n), props);
    // The property word is taken as signed, so 0xFFFFFFFF means -1.
    pr->values[pr->count++] = q != nullptr ? (double)(int32_t)q->value.number : d;
  }
  for (int g = 0; g < guides && pr->more() && pr->count < MaxValues; g++) {
    uint8_t op = pr->next();
    // The high half is the operator; bits 2, 1 and 0 give the kinds of the first, second and third
    // argument. 0x14 is x + y - z with x read by value index and y and z from earlier results.
    int n = GuideArgs[op >> 4];
    double a[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) a[i] = pr->arg((op >> (2 - i)) & 1);
    double r = Escher_Guide_evaluate(op >> 4, a[0], a[1], a[2]);
    // NaN is stored as 0 so that it does not spread into later guides and coordinates.
    pr->values[pr->count++] = r != r ? 0 : r;
  }
  // The text rectangle: four 2-bit kinds, an argument for each non-zero.
  uint8_t kinds = pr->next();
  // The rectangle is not used, but its bytes must be passed over to leave the cursor on the first
  // path header. Kinds of 0x05 skip two bytes.
  for (int i = 0; i < 4; i++)
    if ((kinds >> (2 * i)) & 3) pr->next();
}

// Builds one path's commands into path in the preset's own coordinates (y
// downwards) scaled to the shape by sx, sy. *last is set at the end of the
// preset.
int buildPath(Program *pr, Wasp_Path *path, double sx, double sy, bool *last) {
  int err = 0;
  // drawn tells whether a segment has followed the latest move; pendingClose remembers a close
  // that came before one; current is set once a move has given a point.
  bool drawn = false, pendingClose = false, current = false;
  // The current point as the commands give it: an arc starts where the
  // last command meant to end, whatever its curve's rounding.
  int32_t cx0 = 0, cy0 = 0;
  while (err == 0) {
    uint8_t command = pr->next();
    int kind = command >> 4;
    // Any code from 6 up ends this path; only 7 also ends the preset.
    if (kind >= 6) {
      *last = kind == 7;
      break;
    }
    double a[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < CommandArgs[kind]; i++) {
      // The low four bits describe four arguments, so a cubic curve has a second flag byte before
      // its fifth. Overwriting command is harmless because kind is already taken.
      if (i == 4) command = pr->next();
      a[i] = pr->arg((command >> (i & 3)) & 1);
    }
    auto X = [&](double v) { return Escher_fromDouble(v * sx); };
    auto Y = [&](double v) { return Escher_fromDouble(v * sy); };
    switch (kind) {
    case 0:
      cx0 = X(a[0]), cy0 = Y(a[1]), current = true;
      err = Wasp_Path_moveTo(path, cx0, cy0);
      drawn = false;
      break;
    case 1:
      cx0 = X(a[0]), cy0 = Y(a[1]);
      err = Wasp_Path_lineTo(path, cx0, cy0);
      drawn = true;
      break;
    // Arguments are the two radii, the start angle and the sweep.
    case 2: {
      double st = a[2], sw = a[3];
      // Sweeps stop short of a whole turn, whose end would be its start.
      if (sw > 21599999) sw = 21599999;
      if (sw < -21599999) sw = -21599999;
      // The centre is worked out from the current point, so an arc cannot come first. The caller
      // destroys the path.
      if (!current) return Error_BadArgument;
      // An empty sweep adds nothing and leaves the current point and drawn as they were.
      if (fabs(sw) < Epsilon) break;
      Point cur = {cx0, cy0};
      // Angles on the ellipse of the path's own units; its radii then
      // scale with the path.
      double a1 = Escher_Guide_ellipseAngle(st * K, a[0], a[1]);
      double a2 = Escher_Guide_ellipseAngle((st + sw) * K, a[0], a[1]);
      double wR = a[0] * sx, hR = a[1] * sy;
      // Steps back from the current point to the centre. With radii of 100, start angle 0 and
      // current point (100, 0) the centre is (0, 0), and a sweep of 5,400,000 ends at (0, 100).
      double cx = (double)cur.x - (double)Escher_fromDouble(wR * cos(a1));
      double cy = (double)cur.y - (double)Escher_fromDouble(hR * sin(a1));
      // Absolute radii keep the box's corners in order even if a radius is negative.
      BoundingBox box = {Escher_fromDouble(cx - fabs(wR)), Escher_fromDouble(cy - fabs(hR)),
                         Escher_fromDouble(cx + fabs(wR)), Escher_fromDouble(cy + fabs(hR))};
      int32_t ex = Escher_fromDouble(cx + wR * cos(a2)), ey = Escher_fromDouble(cy + hR * sin(a2));
      // Positive sweeps turn from +x towards +y; negative ones the other way.
      err = sw > 0 ? Wasp_Path_arcTo(path, &box, cur.x, cur.y, ex, ey)
                   : Wasp_Path_clockwiseArcTo(path, &box, cur.x, cur.y, ex, ey);
      cx0 = ex, cy0 = ey;
      drawn = true;
      break;
    }
    case 3:
      // A close with no segment since the last move is put off. It is carried out at the next
      // close after a segment, or at the end of the path.
      if (drawn) {
        err = Wasp_Path_close(path);
        pendingClose = false;
      } else {
        pendingClose = true;
      }
      break;
    case 4:
      cx0 = X(a[2]), cy0 = Y(a[3]);
      err = Wasp_Path_quadraticTo(path, X(a[0]), Y(a[1]), cx0, cy0);
      drawn = true;
      break;
    default:
      cx0 = X(a[4]), cy0 = Y(a[5]);
      err = Wasp_Path_bezierTo(path, X(a[0]), Y(a[1]), X(a[2]), Y(a[3]), cx0, cy0);
      drawn = true;
      break;
    }
  }
  if (err == 0 && pendingClose && drawn) err = Wasp_Path_close(path);
  return err;
}

const Escher_Property *find(const Escher_Shape *s, uint32_t id) { return Escher_Properties_findProp(id, s->properties); }

int emitStyle(Edr *doc, Edr_Obj group, Edr_Style_Property *p) { return Escher_emitStyle(doc, group, p); }

int emitKeyword(Edr *doc, Edr_Obj group, int32_t type, uint16_t value) {
  return Escher_emitKeyword(doc, group, type, value);
}

// The fill colour of a path's fill mode: as it stands (1), tinted (2, 3)
// or shaded (4, 5).
int emitFillColour(Edr *doc, Edr_Obj group, const Edr_Style_Property *fill, int mode) {
  // Other modes work on a copy, so the caller's fill colour stays unchanged for the paths that
  // follow.
  if (mode == 1) return emitStyle(doc, group, (Edr_Style_Property *)fill);
  Edr_Style_Property copy;
  Edr_Style_clearProperty(&copy);
  int err = Edr_Style_copyProperty(&copy, fill);
  static const int32_t kinds[6] = {0, 0, Edr_Style_CT_Tint, Edr_Style_CT_Tint, Edr_Style_CT_Shade,
                                   Edr_Style_CT_Shade};
  // Only plain and indexed colours take the transform; another kind of fill is emitted untouched.
  // Modes 2 and 4 use 60000, modes 3 and 5 use 75000.
  if (err == 0 && (copy.valueCode == Edr_StyleV__Color || copy.valueCode == Edr_StyleV__ColorIndex))
    err = Edr_Style_addColorTransform(&copy, kinds[mode], mode == 2 || mode == 4 ? 60000 : 75000);
  if (err == 0) err = emitStyle(doc, group, &copy);
  Edr_Style_destroyProperty(&copy);
  return err;
}

} // namespace

int Escher_Metadata_createShape(Escher *escher, Escher_Shape *shape, Edr *doc, Edr_Obj group, int32_t width,
                                int32_t height, int32_t startLength, int32_t endLength,
                                const Edr_Style_Property *lineColour, const Edr_Style_Gradient *gradient,
                                const Edr_Style_Property *fillColour, void **textRect) {
  if (textRect != nullptr) *textRect = nullptr;
  if (escher == nullptr || shape == nullptr || doc == nullptr) return Error_BadArgument;
  int preset = (int)shape->shapeType;
  // The comparison is unsigned, so values that would be negative as an int are turned away too,
  // before preset indexes a table.
  if (shape->shapeType >= (uint32_t)Escher_Metadata_PresetCount) return 0;
  // Widened before negating, since the lowest int32_t has no positive counterpart.
  int64_t w = width < 0 ? -(int64_t)width : width, h = height < 0 ? -(int64_t)height : height;
  // Presets are drawn with y downwards; the document's y grows upwards
  // unless the height is negative (the shape is flipped), and a negative
  // width mirrors x about the box.
  Wasp_Transform orient;
  Wasp_Transform_setId(&orient);
  if (height >= 0) Wasp_Transform_scaleY(&orient, -65536);
  if (width < 0) {
    Wasp_Transform_scaleX(&orient, -65536);
    // Moves the mirrored shape back over its box: at width -200 an x of 50 becomes -50, then 150.
    Wasp_Transform_translate(&orient, Escher_fromDouble((double)w), 0);
  }

  // The values alone take 2048 bytes, so this lives on the heap; every return from here on must
  // free it.
  Program *pr = (Program *)Pal_Mem_malloc(sizeof(Program));
  if (pr == nullptr) return Error_OutOfMemory;
  // A preset whose table ranges do not fit draws nothing and counts as success.
  if (!setUp(pr, preset, w, h)) {
    Pal_Mem_free(pr);
    return 0;
  }
  // Must run before the path loop, since it also moves the cursor to the first path header.
  evaluate(pr, (int)(Escher_Preset_header[preset] & 31), shape->properties);

  // Dashes follow the shape's line unless it carries an arrowhead.
  const Escher_Property *dash = find(shape, 0x1CE), *sa = find(shape, 0x1D0), *ea = find(shape, 0x1D1);
  bool dashes = dash != nullptr && dash->value.number != 0 && (sa == nullptr || sa->value.number == 0) &&
                (ea == nullptr || ea->value.number == 0);
  // cap and lineWidth matter only for dashed lines; these defaults hold when the shape lacks the
  // property.
  int cap = Escher_Cap_Flat;
  int32_t lineWidth = 683;
  if (dashes) {
    if (const Escher_Property *c = find(shape, 0x1D7)) cap = (int)c->value.number;
    if (const Escher_Property *lw = find(shape, 0x1CB)) {
      lineWidth = FixedMath_divRounded((int)lw->value.number, 914400);
      if (lineWidth < 228) lineWidth = 228;
    }
  }
  Edr_Style_Property gradientProp;
  // The value code stays 0 unless both a gradient and a fill colour are given, and the loop takes
  // 0 to mean no gradient.
  Edr_Style_clearProperty(&gradientProp);
  int err = 0;
  if (gradient != nullptr && fillColour != nullptr) {
    Edr_Style_Gradient *copy = nullptr;
    err = Edr_Style_Gradient_copy(&copy, gradient);
    if (err == 0) Edr_Style_setPropertyGradient(&gradientProp, copy);
  }

  bool last = false;
  while (err == 0 && !last && pr->more()) {
    // Bits 0-2 are the fill mode, bit 3 asks for a stroke, and bits 4 and 5 announce a width and a
    // height byte, in that order. 0x39 is mode 1, stroked, with both sizes.
    uint8_t head = pr->next();
    int mode = head & 7;
    bool stroked = (head & 8) != 0 && lineColour != nullptr;
    double pw = (head & 16) ? pr->value(pr->next()) : 0, ph = (head & 32) ? pr->value(pr->next()) : 0;
    // A path with its own size is stretched to the shape: 21600 units across a width of 43200 give
    // 2. Without one its coordinates are already in document units. A size of 0 gives scale 0
    // instead of a division by zero.
    double sx = (head & 16) ? (pw != 0 ? (double)w / pw : 0) : 1;
    double sy = (head & 32) ? (ph != 0 ? (double)h / ph : 0) : 1;
    Wasp_Path *path = nullptr, *dashed = nullptr;
    err = Wasp_Path_create(&path, 0x10000);
    if (err == 0) err = buildPath(pr, path, sx, sy, &last);
    // Flipping comes after building, because the arc arithmetic assumes y downwards.
    if (err == 0) err = Wasp_Path_transform(path, path, &orient);

    uint16_t style = 0;
    bool filled = fillColour != nullptr && mode != 0;
    // Only mode 1 takes the gradient; tinted and shaded modes fall back to the plain fill colour.
    if (filled && mode == 1 && gradientProp.valueCode != 0)
      style = stroked ? Edr_StyleV_GradientFilledAndStroked : Edr_StyleV_GradientFilled;
    else if (filled)
      style = stroked ? Edr_StyleV_FilledAndStroked : Edr_StyleV_Filled;
    else if (stroked)
      style = Edr_StyleV_Stroked;

    if (err == 0 && style != 0 && stroked) {
      // A path that cannot be shortened for its arrowheads keeps its ends.
      if (startLength != 0 || endLength != 0) Wasp_Path_moveArrowHeads(path, startLength, endLength);
      if (dashes) {
        err = Escher_dashPath(escher->context, path, (int)dash->value.number, cap, lineWidth, &dashed);
        // The dashed outline is emitted as a path of its own, so the original keeps only its fill.
        // With no fill its style becomes 0 and it is not emitted.
        style = style == Edr_StyleV_Stroked             ? 0
                : style == Edr_StyleV_FilledAndStroked ? Edr_StyleV_Filled
                                                       : Edr_StyleV_GradientFilled;
      }
    }
    if (err == 0 && style != 0) {
      // Colours and path style go into the group before the path they apply to.
      if (stroked) err = emitStyle(doc, group, (Edr_Style_Property *)lineColour);
      if (err == 0 && (style == Edr_StyleV_GradientFilled || style == Edr_StyleV_GradientFilledAndStroked))
        err = emitStyle(doc, group, &gradientProp);
      else if (err == 0 && filled)
        err = emitFillColour(doc, group, fillColour, mode);
      if (err == 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaPathStyle, style);
      if (err == 0) {
        err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, path);
        // The document call has taken the path, even when it fails; clearing the pointer keeps the
        // destroy below from freeing it again.
        path = nullptr;
      }
    } else if (err == 0 && dashed != nullptr && stroked) {
      // The block above was skipped, so the line colour for the dashes has not been emitted yet.
      err = emitStyle(doc, group, (Edr_Style_Property *)lineColour);
    }
    if (err == 0 && dashed != nullptr) {
      bool capped = cap == Escher_Cap_Round || cap == Escher_Cap_Square;
      uint16_t v = cap == Escher_Cap_Round ? Edr_StyleV_Round : Edr_StyleV_Square;
      if (capped) err = emitKeyword(doc, group, Edr_StyleP_KeldaStartCapStyle, v);
      if (err == 0 && capped) err = emitKeyword(doc, group, Edr_StyleP_KeldaEndCapStyle, v);
      if (err == 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Stroked);
      if (err == 0) {
        err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, dashed);
        dashed = nullptr;
      }
      // Caps go back to butt so that later paths in the group do not inherit the round or square
      // ones.
      if (err == 0 && capped) err = emitKeyword(doc, group, Edr_StyleP_KeldaStartCapStyle, Edr_StyleV_Butt);
      if (err == 0 && capped) err = emitKeyword(doc, group, Edr_StyleP_KeldaEndCapStyle, Edr_StyleV_Butt);
    }
    // Frees what was not handed over: paths with nothing to paint, or those left by an error.
    Wasp_Path_destroy(path);
    Wasp_Path_destroy(dashed);
  }
  Edr_Style_destroyProperty(&gradientProp);
  Pal_Mem_free(pr);
  return err;
}
