// DrawingML preset paths: the guide program of a compiled definition run
// for the shape's size and adjust values, then each path of its list built
// and handed to the path display with its own fill mode and stroke choice.
#include <math.h>
#include <string.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/edr_shape_definitions.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_presets.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Evaluates a compiled shape definition in two passes over one byte record. Drawing_runGuides
// first computes the guide formulas into the workspace, then makeAndDisplayPath reads the path
// commands and resolves their operands against those results. Both get operands through getArg,
// where one byte can name a shape measure, an earlier result or a constant, so the size and
// constants must be set before the guides run, and the guides must run before a path is read.
// Angles count 60000 to the degree, and K turns them into radians.
const double K = 2.9088820866572157e-07;
// The gap between 1 and the next double; a sweep smaller than this counts as zero.
const double Epsilon = 2.220446049250313e-16;

} // namespace

// Bytes 0 to 2 are 90, 180 and 270 degrees, and the next ranges are fractions of the shorter side,
// the width and the height (11 is a third of the width). Results so far count up from 31 and
// constants count down from 255, so 254 is constants[1]. Results win where the two meet, and a
// byte that names neither gives 0.
double getArg(const Drawing_GuideWorkspace *ws, int index) {
  if (index <= 2) return 5400000.0 * (index + 1);
  if (index <= 7) {
    static const int d[5] = {1, 6, 8, 16, 32};
    return (double)(ws->ss / d[index - 3]);
  }
  if (index <= 18) {
    static const int d[11] = {1, 2, 2, 3, 4, 5, 6, 8, 12, 32, 1};
    return (double)(ws->w / d[index - 8]);
  }
  if (index <= 28) {
    static const int d[10] = {1, 2, 2, 3, 4, 5, 6, 8, 10, 1};
    return (double)(ws->h / d[index - 19]);
  }
  if (index <= 30) return 0;
  if (index < 31 + ws->count) return ws->results[index - 31];
  int j = 255 - index;
  if (j < 0 || j >= ws->constantCount) return 0;
  return (double)ws->constants[j];
}

// Each result takes the next operand number from 31 on, so a formula can use only results before
// its own. The run ends at a byte of 18 or more, at operands cut off by the end, or when the
// workspace is full; the results up to there stay usable.
int Drawing_runGuides(Drawing_GuideWorkspace *ws, const uint8_t *program, const uint8_t *end,
                      Edr_Style_Property *const *values) {
  ws->count = 0;
  const uint8_t *p = program;
  while (p < end && *p < 18) {
    int op = *p++;
    int n = Escher_Guide_operandCount(op);
    if (end - p < n + (op == 17 ? 1 : 0)) break;
    double a[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) a[i] = getArg(ws, p[i]);
    p += n;
    double r;
    if (op == 17) {
      int adjust = *p++;
      r = getAdj(values, adjust, a[0]);
    } else {
      r = Escher_Guide_evaluate(op, a[0], a[1], a[2]);
    }
    // A NaN would otherwise spread into later guides that use this result.
    if (isnan(r)) r = 0;
    if (ws->count >= Drawing_MaxGuides) break;
    ws->results[ws->count++] = r;
  }
  return 0;
}

int makeAndDisplayPath(ShapeContext *sc, const Edr_ShapeDefinition *def, const Renderer_PathStyle *fill,
                       const Layout_Colour *fillColour, const Renderer_PathStyle *stroke,
                       const Layout_Colour *strokeColour, const Wasp_Transform *shapeTransform, Point centre,
                       int32_t rotation, int gradient) {
  const uint8_t *record = (const uint8_t *)def;
  // The record holds a 28-byte header, the path list up to guideOffset, the guides up to
  // constantOffset * 4, then the constants. Offsets that break this order draw nothing and return
  // 0.
  if (def->guideOffset < 28 || def->constantOffset * 4 < def->guideOffset) return 0;
  Drawing_GuideWorkspace *ws = (Drawing_GuideWorkspace *)Pal_Mem_calloc(1, sizeof(Drawing_GuideWorkspace));
  if (ws == nullptr) return 1;
  ws->w = sc->width;
  ws->h = sc->height;
  ws->ss = ws->w < ws->h ? ws->w : ws->h;
  ws->constants = (const int32_t *)(record + (size_t)def->constantOffset * 4);
  ws->constantCount = def->constantCount;
  const uint8_t *guides = record + def->guideOffset;
  const uint8_t *guidesEnd = record + (size_t)def->constantOffset * 4;
  Drawing_runGuides(ws, guides, guidesEnd, sc->values);
  const uint8_t *p = record + 28, *end = record + def->guideOffset;
  int err = 0;
  // Reading past the end gives 0. The commands take each operand in a declarator of its own, which
  // fixes the reading order; as arguments of a single call the order would be unspecified.
  auto arg = [&](void) -> double { return p < end ? getArg(ws, *p++) : 0; };
  while (p < end && err == 0) {
    // Bit 0 turns the stroke off, bits 1 to 3 hold the fill mode and bit 4 gives the path its own
    // size. A value of 19 means own size, mode 1 and no stroke.
    uint8_t flags = *p++;
    int own = (flags & 16) != 0;
    double pw = 0, ph = 0;
    if (own) {
      pw = arg();
      ph = arg();
    }
    // Scales from the path's own width to the shape's: with 200 for the path and 1000 for the
    // shape, x = 50 becomes 250. A path width of 0 puts x at 0 instead of dividing by it.
    auto px = [&](double x) -> int32_t {
      if (!own) return Drawing_toInt(x);
      int64_t w = Drawing_toInt(pw);
      return w == 0 ? 0 : Drawing_toInt((double)((int64_t)Drawing_toInt(x) * ws->w / w));
    };
    auto py = [&](double y) -> int32_t {
      if (!own) return Drawing_toInt(y);
      int64_t h = Drawing_toInt(ph);
      return h == 0 ? 0 : Drawing_toInt((double)((int64_t)Drawing_toInt(y) * ws->h / h));
    };
    Wasp_Path *path = nullptr;
    err = Wasp_Path_create(&path, 0x10000);
    if (err != 0) break;
    int drawn = 0, pendingClose = 0, last = 0;
    // The current point as the commands give it: an arc starts where the
    // last command meant to end, whatever its curve's rounding.
    Point cur = {0, 0};
    bool current = false;
    while (p < end && err == 0) {
      uint8_t command = *p++;
      if (command == 6 || command == 7) {
        last = command == 7;
        break;
      }
      switch (command) {
      case 0: {
        double x = arg(), y = arg();
        cur = {px(x), py(y)};
        current = true;
        err = Wasp_Path_moveTo(path, cur.x, cur.y);
        drawn = 0;
        break;
      }
      case 1: {
        double x = arg(), y = arg();
        cur = {px(x), py(y)};
        err = Wasp_Path_lineTo(path, cur.x, cur.y);
        drawn = 1;
        break;
      }
      case 2: {
        double wR = arg(), hR = arg(), st = arg(), sw = arg();
        // Kept just short of the full turn of 21600000, where the end point would fall on the
        // start.
        if (sw > 21599999) sw = 21599999;
        if (sw < -21599999) sw = -21599999;
        if (!current) {
          err = Error_BadArgument;
          break;
        }
        // Angles on the ellipse of the path's own units; its radii then
        // scale with the path.
        double a1 = adjustAngle(st * K, wR, hR), a2 = adjustAngle((st + sw) * K, wR, hR);
        if (own) {
          int32_t w = Drawing_toInt(pw), h = Drawing_toInt(ph);
          wR = w == 0 ? 0 : wR * ws->w / w;
          hR = h == 0 ? 0 : hR * ws->h / h;
        }
        // The centre is worked out backwards from the current point. From (100, 50), with both
        // radii 50 and angles of 0 and 90 degrees, it is (50, 50), and the arc ends at (50, 100).
        double cx = (double)cur.x - (double)Drawing_toInt(wR * cos(a1));
        double cy = (double)cur.y - (double)Drawing_toInt(hR * sin(a1));
        BoundingBox box = {Drawing_toInt(cx - fabs(wR)), Drawing_toInt(cy - fabs(hR)), Drawing_toInt(cx + fabs(wR)),
                           Drawing_toInt(cy + fabs(hR))};
        int32_t ex = Drawing_toInt(cx + wR * cos(a2)), ey = Drawing_toInt(cy + hR * sin(a2));
        if (fabs(sw) < Epsilon) break;
        // Positive sweeps turn from +x towards +y (downwards on the page).
        err = sw > 0 ? Wasp_Path_arcTo(path, &box, cur.x, cur.y, ex, ey)
                     : Wasp_Path_clockwiseArcTo(path, &box, cur.x, cur.y, ex, ey);
        cur = {ex, ey};
        drawn = 1;
        break;
      }
      case 3:
        if (drawn) {
          err = Wasp_Path_close(path);
          pendingClose = 0;
        } else {
          // A close that comes before any segment waits until the path ends, and is carried out
          // there if something has been drawn since the last move.
          pendingClose = 1;
        }
        break;
      case 4: {
        double x1 = arg(), y1 = arg(), x2 = arg(), y2 = arg();
        cur = {px(x2), py(y2)};
        err = Wasp_Path_quadraticTo(path, px(x1), py(y1), cur.x, cur.y);
        drawn = 1;
        break;
      }
      case 5: {
        double x1 = arg(), y1 = arg(), x2 = arg(), y2 = arg(), x3 = arg(), y3 = arg();
        cur = {px(x3), py(y3)};
        err = Wasp_Path_bezierTo(path, px(x1), py(y1), px(x2), py(y2), cur.x, cur.y);
        drawn = 1;
        break;
      }
      // An unknown command has an unknown number of operands, so reading cannot go on. The path
      // built so far is still displayed, and the list ends with it.
      default:
        p = end;
        break;
      }
    }
    if (err == 0 && pendingClose && drawn) err = Wasp_Path_close(path);
    if (err != 0) {
      Wasp_Path_destroy(path);
      break;
    }
    int mode = (flags >> 1) & 7;
    Renderer_PathStyle f = {};
    // A fresh copy for each path keeps tints and shades from building up from one path to the
    // next. fillColour is read even when the path has no fill, so it must not be null.
    Layout_Colour fc = *fillColour;
    const Renderer_PathStyle *fa = nullptr;
    if (mode != 0 && fill != nullptr) {
      f = *fill;
      f.reserved = mode;
      Edr_Style_Color c = {fc.r, fc.g, fc.b, fc.a};
      if (mode == 2) Edr_Style_Color_transform(&c, Edr_Style_CT_Tint, 60000);
      if (mode == 3) Edr_Style_Color_transform(&c, Edr_Style_CT_Tint, 75000);
      if (mode == 4) Edr_Style_Color_transform(&c, Edr_Style_CT_Shade, 60000);
      if (mode == 5) Edr_Style_Color_transform(&c, Edr_Style_CT_Shade, 75000);
      fc = Layout_Colour{c.r, c.g, c.b, c.a};
      fa = &f;
    }
    const Renderer_PathStyle *sa = (flags & 1) ? nullptr : stroke;
    // The path is not destroyed here after this call, whether it succeeds or fails. f and fc are
    // locals of this pass of the loop, so their addresses hold only until it ends.
    err = displayPath(sc, path, 0, fa, &fc, sa, strokeColour, shapeTransform, centre, rotation, gradient);
    if (last) break;
  }
  Pal_Mem_free(ws);
  return err;
}
