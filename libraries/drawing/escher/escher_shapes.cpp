// Preset shape geometry: the shared machinery (reference space scaling,
// word scripts, extra paths, free-form geometry) and the outlines of the
// fixed, polygon, box, connector and bracket families.
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/drawing/escher/escher_presets.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/transform.h"

namespace {

// The index is the shape type number used by the switches in this file, so the order is fixed:
// entry 1 is "Rect", and type 1 draws sRect. Both the name lookup and its reverse read this table.
const char *const shapeNames[Escher_ShapeTypeCount] = {
    "NotPrimitive", "Rect", "RoundRect", "Ellipse", "Diamond", "Triangle", "RtTriangle", "Parallelogram",
    "Trapezoid", "Hexagon", "Octagon", "Plus", "Star", "Arrow", "ThickArrow", "HomePlate", "Cube", "Balloon",
    "Star5", "Arc", "Line", "Plaque", "Can", "Donut", "TextSimple", "TextOctagon", "TextHexagon", "TextCurve",
    "TextWave", "TextRing", "TextOnCurve", "TextOnRing", "StraightConnector1", "BentConnector2",
    "BentConnector3", "BentConnector4", "BentConnector5", "CurvedConnector2", "CurvedConnector3",
    "CurvedConnector4", "CurvedConnector5", "Callout1", "Callout2", "Callout3", "AccentCallout1",
    "AccentCallout2", "AccentCallout3", "BorderCallout1", "BorderCallout2", "BorderCallout3",
    "AccentBorderCallout1", "AccentBorderCallout2", "AccentBorderCallout3", "Ribbon", "Ribbon2", "Chevron",
    "Pentagon", "NoSmoking", "Star8", "Star16", "Star32", "WedgeRectCallout", "WedgeRoundRectCallout",
    "WedgeEllipseCallout", "Wave", "FoldedCorner", "LeftArrow", "DownArrow", "UpArrow", "LeftRightArrow",
    "UpDownArrow", "IrregularSeal1", "IrregularSeal2", "LightningBolt", "Heart", "PictureFrame", "QuadArrow",
    "LeftArrowCallout", "RightArrowCallout", "UpArrowCallout", "DownArrowCallout", "LeftRightArrowCallout",
    "UpDownArrowCallout", "QuadArrowCallout", "Bevel", "LeftBracket", "RightBracket", "LeftBrace", "RightBrace",
    "LeftUpArrow", "BentUpArrow", "BentArrow", "Star24", "StripedRightArrow", "NotchedRightArrow", "BlockArc",
    "SmileyFace", "VerticalScroll", "HorizontalScroll", "CircularArrow", "NotchedCircularArrow", "UturnArrow",
    "CurvedRightArrow", "CurvedLeftArrow", "CurvedUpArrow", "CurvedDownArrow", "CloudCallout", "EllipseRibbon",
    "EllipseRibbon2", "FlowChartProcess", "FlowChartDecision", "FlowChartInputOutput",
    "FlowChartPredefinedProcess", "FlowChartInternalStorage", "FlowChartDocument", "FlowChartMultidocument",
    "FlowChartTerminator", "FlowChartPreparation", "FlowChartManualInput", "FlowChartManualOperation",
    "FlowChartConnector", "FlowChartPunchedCard", "FlowChartPunchedTape", "FlowChartSummingJunction",
    "FlowChartOr", "FlowChartCollate", "FlowChartSort", "FlowChartExtract", "FlowChartMerge",
    "FlowChartOfflineStorage", "FlowChartOnlineStorage", "FlowChartMagneticTape", "FlowChartMagneticDisk",
    "FlowChartMagneticDrum", "FlowChartDisplay", "FlowChartDelay", "TextPlainText", "TextStop", "TextTriangle",
    "TextTriangleInverted", "TextChevron", "TextChevronInverted", "TextRingInside", "TextRingOutside",
    "TextArchUpCurve", "TextArchDownCurve", "TextCircleCurve", "TextButtonCurve", "TextArchUpPour",
    "TextArchDownPour", "TextCirclePour", "TextButtonPour", "TextCurveUp", "TextCurveDown", "TextCascadeUp",
    "TextCascadeDown", "TextWave1", "TextWave2", "TextWave3", "TextWave4", "TextInflate", "TextDeflate",
    "TextInflateBottom", "TextDeflateBottom", "TextInflateTop", "TextDeflateTop", "TextDeflateInflate",
    "TextDeflateInflateDeflate", "TextFadeRight", "TextFadeLeft", "TextFadeUp", "TextFadeDown", "TextSlantUp",
    "TextSlantDown", "TextCanUp", "TextCanDown", "FlowChartAlternateProcess", "FlowChartOffpageConnector",
    "Callout90", "AccentCallout90", "BorderCallout90", "AccentBorderCallout90", "LeftRightUpArrow", "Sun", "Moon",
    "BracketPair", "BracePair", "Star4", "DoubleWave", "ActionButtonBlank", "ActionButtonHome",
    "ActionButtonHelp", "ActionButtonInformation", "ActionButtonForwardNext", "ActionButtonBackPrevious",
    "ActionButtonEnd", "ActionButtonBeginning", "ActionButtonReturn", "ActionButtonDocument",
    "ActionButtonSound", "ActionButtonMovie", "HostControl", "TextBox"};

// The first adjust value's default per type, where it is not 10800.
int32_t defaultA1(int type) {
  // The values are reference units, 21600 to the box side, except for type 95, where -11796480 is
  // -180 degrees in 16.16. Shapes that ask adjust for value 1 with a default of their own, such as
  // the arrows 13 and 66 to 70, do not depend on this table.
  switch (type) {
  case 2: case 21: return 3600;
  case 7: case 8: case 9: case 10: case 11: case 16: case 22: case 23: case 53: case 54: case 183: return 5400;
  case 15: case 55: case 93: case 94: return 16200;
  case 57: case 58: case 59: case 60: case 64: case 84: case 92: case 97: case 98: case 185: case 186: return 2700;
  case 65: return 19000;
  case 85: case 86: case 87: case 88: case 188: return 1800;
  case 89: case 90: return 9257;
  case 91: return 15120;
  case 95: return -11796480;
  case 96: return 17520;
  case 107: case 108: return 5505;
  case 182: return 6480;
  case 187: return 8100;
  default: return type >= 189 && type <= 200 ? 1350 : 10800;
  }
}

// Narrows to 32 bits by stopping at +-2^30 instead of wrapping.
int32_t clamp64(int64_t v) {
  if (v > 0x40000000) return 0x40000000;
  if (v < -0x40000000) return -0x40000000;
  return (int32_t)v;
}

// The same limit for products formed in 128 bits, where a 64-bit intermediate could overflow.
int32_t clampWide(__int128 v) {
  if (v > 0x40000000) return 0x40000000;
  if (v < -0x40000000) return -0x40000000;
  return (int32_t)v;
}

/* ---- word scripts ---------------------------------------------------------------------- */

// Script coordinates are stored in tenths of a reference unit (21600 units
// span the box) and become 8.24 box fractions when read.
enum { CmdM = 77, CmdL = 76, CmdB = 66, CmdC = 67, CmdF = 70, CmdE = 69 };

// 10800 units are stored as 108000 and become 8388608, one half in 8.24.
int64_t fraction(int32_t tenths) { return (int64_t)tenths * (1 << 24) / 216000; }

// An arithmetic shift alone would round negative products downward. The added 2^24 - 1 makes them
// round toward zero, so a mirrored shape with a negative size gets exactly the negated coordinates
// of the unmirrored one.
int32_t scaleFraction(int64_t f, int32_t size) {
  int64_t p = f * size;
  if (p < 0) p += (1 << 24) - 1;
  return clamp64(p >> 24);
}

// Runs command words, each followed by its own operands; even operands scale with the width and
// odd ones with the height. CmdC closes a figure and goes on, CmdF closes and ends, CmdE ends with
// the figure left open. Only a path operation can make the result non-zero.
int runScript(Wasp_Path *path, const int32_t *s, size_t n, int32_t W, int32_t H) {
  size_t i = 0;
  int32_t pt[6];
  while (i < n) {
    int32_t cmd = s[i++];
    int operands = cmd == CmdM || cmd == CmdL ? 2 : cmd == CmdB ? 6 : 0;
    // A command whose operands would run past the array ends the script, keeping what was drawn so
    // far.
    if (i + (size_t)operands > n) return 0;
    for (int k = 0; k < operands; k++) pt[k] = scaleFraction(fraction(s[i + k]), (k & 1) ? H : W);
    i += (size_t)operands;
    int err;
    switch (cmd) {
    case CmdM: err = Wasp_Path_moveTo(path, pt[0], pt[1]); break;
    case CmdL: err = Wasp_Path_lineTo(path, pt[0], pt[1]); break;
    case CmdB: err = Wasp_Path_bezierTo(path, pt[0], pt[1], pt[2], pt[3], pt[4], pt[5]); break;
    case CmdC: err = Wasp_Path_close(path); break;
    case CmdF: return Wasp_Path_close(path);
    default: return 0;
    }
    if (err != 0) return err;
  }
  return 0;
}

#define SCRIPT(name, ...) const int32_t name[] = {__VA_ARGS__}
// Operands are written in reference units and stored in tenths, so 10800 becomes 108000 and one
// decimal place can be expressed.
#define M(x, y) CmdM, (int32_t)((x) * 10), (int32_t)((y) * 10)
#define L(x, y) CmdL, (int32_t)((x) * 10), (int32_t)((y) * 10)
#define B(a, b, c, d, e, f)                                                                                   \
  CmdB, (int32_t)((a) * 10), (int32_t)((b) * 10), (int32_t)((c) * 10), (int32_t)((d) * 10),                 \
      (int32_t)((e) * 10), (int32_t)((f) * 10)
// Four quarter curves. The value 4835.3 is 10800 * (1 - 0.5523), the usual control point distance
// for a quarter circle. There is no end command here, so that other scripts can append lines to
// the ellipse.
#define ELLIPSE_BODY                                                                                          \
  M(0, 10800), B(0, 4835.3, 4835.3, 0, 10800, 0), B(16764.7, 0, 21600, 4835.3, 21600, 10800),                \
      B(21600, 16764.7, 16764.7, 21600, 10800, 21600), B(4835.3, 21600, 0, 16764.7, 0, 10800)

SCRIPT(sRect, M(0, 0), L(21600, 0), L(21600, 21600), L(0, 21600), CmdF);
SCRIPT(sEllipse, ELLIPSE_BODY, CmdE);
SCRIPT(sDiamond, M(10800, 0), L(21600, 10800), L(10800, 21600), L(0, 10800), CmdF);
SCRIPT(sRtTriangle, M(0, 0), L(21600, 0), L(0, 21600), CmdF);
SCRIPT(sStar, M(10800, 21600), L(13365, 13365), L(21600, 13365), L(14850, 8235), L(17280, 0), L(10800, 4995),
       L(4320, 0), L(6750, 8235), L(0, 13365), L(8235, 13365), CmdF);
SCRIPT(sLine, M(0, 21600), L(21600, 0), CmdE);
SCRIPT(sPentagon, M(4320, 0), L(17280, 0), L(21600, 12960), L(10800, 21600), L(0, 12960), CmdF);
SCRIPT(sSeal1, M(0, 12960), L(4590, 14040), L(405, 19170), L(7290, 15120), L(8370, 19305), L(10800, 15795),
       L(14580, 21600), L(15525, 16200), L(18090, 17145), L(16605, 14175), L(21060, 13500), L(17550, 11070),
       L(21600, 8370), L(16875, 8640), L(18090, 3510), L(14040, 7020), L(13230, 1080), L(10530, 6615),
       L(8505, 0), L(7695, 6075), L(4725, 4050), L(5670, 7695), L(135, 7020), L(3645, 9855), CmdF);
SCRIPT(sSeal2, M(0, 8775), L(3915, 9990), L(1215, 13365), L(5400, 13770), L(4590, 17955), L(8505, 15255),
       L(9720, 19710), L(11475, 17280), L(14850, 21600), L(14580, 15795), L(18090, 18360), L(16470, 14985),
       L(21600, 14850), L(17010, 12150), L(18225, 10395), L(16335, 9315), L(18900, 5940), L(14715, 7290),
       L(14985, 4320), L(12150, 5670), L(11610, 2700), L(9855, 4320), L(8640, 1890), L(7560, 3510), L(4860, 0),
       L(4725, 3375), L(1215, 3780), L(3375, 6345), CmdF);
SCRIPT(sLightning, M(0, 17685), L(8505, 21600), L(12825, 15525), L(11070, 14715), L(16605, 9585), L(14715, 8775),
       L(21600, 0), L(9990, 6750), L(12150, 7695), L(4995, 11880), L(7560, 13230), CmdF);
// Some control points lie outside the box, such as -2025 and 24435, so script coordinates must
// stay signed and must not be limited to 0-21600.
SCRIPT(sHeart, M(10800, 0), L(540, 14040), B(-2025, 19440, 5805, 24435, 10800, 19440),
       B(15795, 24435, 23625, 19440, 21060, 14040), CmdF);
SCRIPT(sUturn, M(0, 0), L(0, 13200), B(0, 17839.2, 4029.4, 21600, 9000, 21600),
       B(14570.5, 21600, 18600, 17839.2, 18600, 13200), L(21600, 13200), L(15600, 7200), L(9600, 13200),
       L(12600, 13200), B(12600, 14525.5, 11256.8, 15600, 9600, 15600), B(7611.8, 15600, 6000, 14525.5, 6000, 13200),
       L(6000, 0), CmdC, CmdE);
// The frame is closed with CmdC and the inner lines follow as open figures. Ending with CmdF
// instead of CmdE would close the last line.
SCRIPT(sPredefined, M(0, 0), L(21600, 0), L(21600, 21600), L(0, 21600), CmdC, M(2700, 0), L(2700, 21600),
       M(18900, 0), L(18900, 21600), CmdE);
SCRIPT(sInternal, M(0, 0), L(21600, 0), L(21600, 21600), L(0, 21600), CmdC, M(4320, 0), L(4320, 21600),
       M(0, 17280), L(21600, 17280), CmdE);
SCRIPT(sDocument, M(0, 1350), B(8100, -2700, 13500, 4050, 21600, 4050), L(21600, 21600), L(0, 21600), CmdF);
SCRIPT(sMultidoc, M(0, 1136.8), B(9257, -2273.7, 12343, 3600, 18514.3, 3600), L(18514.3, 18000), L(0, 18000),
       CmdC, M(18514.3, 5400), L(20057, 5400), L(20057, 19800), L(1543, 19800), L(1543, 18000), M(20057, 7200),
       L(21600, 7200), L(21600, 21600), L(3085.7, 21600), L(3085.7, 19800), CmdE);
SCRIPT(sTerminator, M(3600, 0), B(1611.8, 0, 0, 4835.3, 0, 10800), B(0, 16764.7, 1611.8, 21600, 3600, 21600),
       L(18000, 21600), B(19988.2, 21600, 21600, 16764.7, 21600, 10800), B(21600, 4835.3, 19988.2, 0, 18000, 0),
       CmdF);
SCRIPT(sManualInput, M(0, 17550), L(0, 0), L(21600, 0), L(21600, 21600), CmdF);
SCRIPT(sManualOp, M(0, 21600), L(4320, 0), L(17280, 0), L(21600, 21600), CmdF);
SCRIPT(sPunchedCard, M(0, 0), L(0, 17280), L(4320, 21600), L(21600, 21600), L(21600, 0), CmdF);
SCRIPT(sPunchedTape, M(0, 19440), B(2862, 16578, 7938, 16578, 10800, 19440), B(13662, 22302, 18738, 22302, 21600, 19440),
       L(21600, 2160), B(18738, 5022, 13662, 5022, 10800, 2160), B(7938, -702, 2862, -702, 0, 2160), CmdF);
SCRIPT(sSumming, ELLIPSE_BODY, M(3163.2, 3163.2), L(18436.8, 18436.8), M(18436.8, 3163.2), L(3163.2, 18436.8),
       CmdE);
SCRIPT(sOr, ELLIPSE_BODY, M(0, 10800), L(21600, 10800), M(10800, 0), L(10800, 21600), CmdE);
SCRIPT(sCollate, M(0, 0), L(21600, 0), L(0, 21600), L(21600, 21600), CmdF);
SCRIPT(sSort, M(0, 10800), L(10800, 21600), L(21600, 10800), L(10800, 0), L(0, 10800), L(21600, 10800), CmdE);
SCRIPT(sExtract, M(10800, 21600), L(0, 0), L(21600, 0), CmdF);
SCRIPT(sMerge, M(10800, 0), L(0, 21600), L(21600, 21600), CmdF);
SCRIPT(sOnline, M(3600, 0), B(-1170, 0, -1170, 21600, 3600, 21600), L(21600, 21600), B(16830, 21600, 16830, 0, 21600, 0),
       CmdF);
SCRIPT(sTape, M(20880, 4320), L(20880, 0), L(10800, 0), B(4835.3, 0, 0, 4835.3, 0, 10800),
       B(0, 16764.7, 4835.3, 21600, 10800, 21600), B(16764.7, 21600, 21600, 16764.7, 21600, 10800),
       B(21600, 7200, 21600, 7200, 19440, 4320), CmdF);
SCRIPT(sDisk, M(0, 18000), B(0, 13230, 21600, 13230, 21600, 18000), B(21600, 22770, 0, 22770, 0, 18000), L(0, 3600),
       B(0, -1170, 21600, -1170, 21600, 3600), L(21600, 18000), CmdE);
SCRIPT(sDrum, M(18000, 0), B(13230, 0, 13230, 21600, 18000, 21600), B(22770, 21600, 22770, 0, 18000, 0), L(3600, 0),
       B(-1170, 0, -1170, 21600, 3600, 21600), L(18000, 21600), CmdE);
SCRIPT(sDisplay, M(3600, 0), L(0, 10800), L(3600, 21600), L(18000, 21600), B(22770, 21600, 22770, 0, 18000, 0), CmdF);
SCRIPT(sDelay, M(0, 21600), L(0, 0), L(10800, 0), B(16764.7, 0, 21600, 4835.3, 21600, 10800),
       B(21600, 16764.7, 16764.7, 21600, 10800, 21600), CmdF);
SCRIPT(sOffpage, M(0, 21600), L(0, 4320), L(10800, 0), L(21600, 4320), L(21600, 21600), CmdF);

#undef M
#undef L
#undef B

struct ScriptRef {
  const int32_t *words;
  size_t count;
};
#define REF(s) ScriptRef{s, sizeof(s) / sizeof(s[0])}

// A null words pointer tells build to go on to the computed shapes. A type listed here is finished
// by its script and does not reach the second switch in build, so its adjust values have no
// effect.
ScriptRef fixedScript(int type) {
  switch (type) {
  case 1: case 75: case 109: case 201: case 202: return REF(sRect);
  case 3: case 120: return REF(sEllipse);
  case 4: case 110: return REF(sDiamond);
  case 6: return REF(sRtTriangle);
  case 12: return REF(sStar);
  case 20: case 32: return REF(sLine);
  case 56: return REF(sPentagon);
  case 71: return REF(sSeal1);
  case 72: return REF(sSeal2);
  case 73: return REF(sLightning);
  case 74: return REF(sHeart);
  case 101: return REF(sUturn);
  case 112: return REF(sPredefined);
  case 113: return REF(sInternal);
  case 114: return REF(sDocument);
  case 115: return REF(sMultidoc);
  case 116: return REF(sTerminator);
  case 118: return REF(sManualInput);
  case 119: return REF(sManualOp);
  case 121: return REF(sPunchedCard);
  case 122: return REF(sPunchedTape);
  case 123: return REF(sSumming);
  case 124: return REF(sOr);
  case 125: return REF(sCollate);
  case 126: return REF(sSort);
  case 127: return REF(sExtract);
  case 128: return REF(sMerge);
  case 130: return REF(sOnline);
  case 131: return REF(sTape);
  case 132: return REF(sDisk);
  case 133: return REF(sDrum);
  case 134: return REF(sDisplay);
  case 135: return REF(sDelay);
  case 177: return REF(sOffpage);
  default: return ScriptRef{nullptr, 0};
  }
}

/* ---- shared state of one construction ----------------------------------------------------- */

struct Ctx {
  Wasp_Path *path;
  Escher_ExtraPath **extra;
  const Escher_Adjusts *adj;
  // W and H are signed, a negative size meaning a mirrored axis. s is 1 when both signs agree and
  // -1 otherwise; it converts a horizontal distance into a vertical one that still points into the
  // box.
  int64_t W, H, s;
  // Filled in by build before any shape function runs: the first adjust value, that value scaled
  // to the width and to the height, and half the width and height.
  int64_t a1, x1, y1, hw, hh;
  int percent; // luminance factors in parts per 100000, else 16.16
};

int64_t adjust(const Ctx &c, int n, int64_t dflt) {
  // n counts from 1: value 3 is tested with bit 2 and read from index 2. Without adjust values, or
  // with the bit clear, the caller's default is used.
  return (c.adj != nullptr && (c.adj->present & (1u << (n - 1)))) ? c.adj->value[n - 1] : dflt;
}
// Reference units to a horizontal distance: 5400 in a width of 2000000 gives 500000. The result
// takes the sign of W, so mirrored shapes need no code of their own.
int64_t X(const Ctx &c, int64_t v) { return clamp64(v * c.W / 21600); }
int64_t Y(const Ctx &c, int64_t v) { return clamp64(v * c.H / 21600); }
// 7511415 / 2^24 is 0.4477, or 1 - 0.5523: the distance from the edge of the box to the control
// point of a quarter curve with radius v. A radius of 10000 gives 4477.
int64_t K(int64_t v) { return clamp64(v * 7511415 / (1 << 24)); }

// Luminance factors 1.1, 1.2, 0.9 and 0.8 as the caller expects them.
int64_t lum(const Ctx &c, int tenths) { return c.percent ? tenths * 10000 : (int64_t)((int64_t)tenths * 65536 / 10); }

// Adds points as a closed polygon.
int polygon(Wasp_Path *p, const int64_t *xy, int n) {
  // n counts points, so xy must hold 2 * n values and at least one point.
  int err = Wasp_Path_moveTo(p, clamp64(xy[0]), clamp64(xy[1]));
  for (int i = 1; i < n && err == 0; i++) err = Wasp_Path_lineTo(p, clamp64(xy[2 * i]), clamp64(xy[2 * i + 1]));
  return err != 0 ? err : Wasp_Path_close(p);
}

// Chains path operations: each runs only while no failure has happened.
struct Pen {
  Wasp_Path *p;
  // The first failure sticks and turns later calls into no-ops, so a caller can check once after a
  // long chain. A Pen may also be started with the result of an earlier step, which skips the
  // whole chain if that step failed.
  int err;
  Pen &m(int64_t x, int64_t y) { if (err == 0) err = Wasp_Path_moveTo(p, clamp64(x), clamp64(y)); return *this; }
  Pen &l(int64_t x, int64_t y) { if (err == 0) err = Wasp_Path_lineTo(p, clamp64(x), clamp64(y)); return *this; }
  Pen &g(int64_t x, int64_t y) { if (err == 0) err = Wasp_Path_gapTo(p, clamp64(x), clamp64(y)); return *this; }
  Pen &b(int64_t a, int64_t b_, int64_t c, int64_t d, int64_t e, int64_t f) {
    if (err == 0)
      err = Wasp_Path_bezierTo(p, clamp64(a), clamp64(b_), clamp64(c), clamp64(d), clamp64(e), clamp64(f));
    return *this;
  }
  Pen &close() { if (err == 0) err = Wasp_Path_close(p); return *this; }
};

// Picks the smaller of the two scaled insets by magnitude and uses it on both axes, so corners
// stay round in a box that is not square. For W = 40000, H = -20000 and a value of 5400, x1 is
// 10000 and y1 is -5000; the result is 5000 across and, with s = -1, -5000 down.
void smallerInset(const Ctx &c, int64_t *rx, int64_t *ry) {
  int64_t ax = c.x1 < 0 ? -(int64_t)c.x1 : c.x1, ay = c.y1 < 0 ? -(int64_t)c.y1 : c.y1;
  if (ay < ax) *rx = c.s * c.y1, *ry = c.y1;
  else *rx = c.x1, *ry = c.s * c.x1;
}

int roundRect(const Ctx &c, int64_t x1, int64_t y1) {
  // A copy is changed, because the insets come from the arguments: type 2 passes its adjust value,
  // type 176 an eighth of each side.
  Ctx t = c;
  t.x1 = x1, t.y1 = y1;
  int64_t rx, ry;
  smallerInset(t, &rx, &ry);
  // The vertical radius has the same magnitude as the horizontal one, so s * k serves as the
  // vertical control distance.
  int64_t k = K(rx), W = c.W, H = c.H, s = c.s;
  Pen p{c.path, 0};
  p.m(W, H - ry).b(W, H - s * k, W - k, H, W - rx, H).l(rx, H).b(k, H, 0, H - s * k, 0, H - ry).l(0, ry)
      .b(0, s * k, k, 0, rx, 0).l(W - rx, 0).b(W - k, 0, W, s * k, W, ry).close();
  return p.err;
}

int plaque(const Ctx &c) {
  int64_t rx, ry;
  smallerInset(c, &rx, &ry);
  // The corners curve inward, with the corner of the box as centre of each arc. Control points are
  // therefore measured from that corner, 0.5523 of the radius away, instead of from the edge as in
  // roundRect.
  int64_t m = rx - K(rx), W = c.W, H = c.H, s = c.s;
  Pen p{c.path, 0};
  p.m(W, H - ry).b(W - m, H - ry, W - rx, H - s * m, W - rx, H).l(rx, H).b(rx, H - s * m, m, H - ry, 0, H - ry)
      .l(0, ry).b(m, ry, rx, s * m, rx, 0).l(W - rx, 0).b(W - rx, s * m, W - m, ry, W, ry).close();
  return p.err;
}

// An extra path for a decorative face: a failed allocation leaves it out.
Wasp_Path *optionalExtra(const Ctx &c, int tenths) {
  // The result is also null when the caller passed no list, so callers must test it and simply
  // omit the face.
  return Escher_addExtraPath(c.extra, 0, lum(c, tenths));
}

int cube(const Ctx &c) {
  int64_t dx, dy, W = c.W, H = c.H;
  smallerInset(c, &dx, &dy);
  // The front face leaves a strip dx wide and dy high free along two sides of the box. The other
  // two faces fill that strip and reuse the front's corner points, so the edges meet without a
  // gap.
  const int64_t front[] = {0, 0, W - dx, 0, W - dx, H - dy, 0, H - dy};
  int err = polygon(c.path, front, 4);
  if (err != 0) return err;
  if (Wasp_Path *top = optionalExtra(c, 11)) {
    const int64_t pts[] = {0, H - dy, W - dx, H - dy, W, H, dx, H};
    if ((err = polygon(top, pts, 4)) != 0) return err;
  }
  if (Wasp_Path *side = optionalExtra(c, 8)) {
    const int64_t pts[] = {W - dx, 0, W - dx, H - dy, W, H, W, dy};
    if ((err = polygon(side, pts, 4)) != 0) return err;
  }
  return 0;
}

int bevel(const Ctx &c) {
  int64_t dx, dy, W = c.W, H = c.H;
  smallerInset(c, &dx, &dy);
  const int64_t face[] = {dx, dy, dx, H - dy, W - dx, H - dy, W - dx, dy};
  int err = polygon(c.path, face, 4);
  // Each side is two corners of the box followed by two corners of the inner face. The rows pair
  // by index with the factors below, so both lists must change together.
  const int64_t sides[4][8] = {{0, H, W, H, W - dx, H - dy, dx, H - dy},
                               {0, H, 0, 0, dx, dy, dx, H - dy},
                               {W, 0, 0, 0, dx, dy, W - dx, dy},
                               {W, 0, W, H, W - dx, H - dy, W - dx, dy}};
  const int factors[4] = {11, 12, 9, 8};
  for (int i = 0; i < 4 && err == 0; i++)
    if (Wasp_Path *e = optionalExtra(c, factors[i])) err = polygon(e, sides[i], 4);
  return err;
}

// Giving the same point as start and end is how this file asks for a complete ellipse, as can and
// noSmoking do.
int arcIn(Wasp_Path *p, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t sx, int64_t sy, int64_t ex,
          int64_t ey) {
  BoundingBox box = {clamp64(x0), clamp64(y0), clamp64(x1), clamp64(y1)};
  return Wasp_Path_arcTo(p, &box, clamp64(sx), clamp64(sy), clamp64(ex), clamp64(ey));
}

int can(const Ctx &c) {
  // y1 is the full height of the end ellipses, so the straight sides run from y1 / 2 to H - y1 /
  // 2.
  int64_t W = c.W, H = c.H, y1 = c.y1;
  int err = arcIn(c.path, 0, 0, W, y1, 0, y1 / 2, W, y1 / 2);
  if (err == 0) err = Wasp_Path_lineTo(c.path, W, H - y1 / 2);
  if (err == 0) err = arcIn(c.path, 0, H - y1, W, H, W, H - y1 / 2, 0, H - y1 / 2);
  if (err == 0) err = Wasp_Path_close(c.path);
  if (err != 0) return err;
  // The lid uses the same box as the arc that ends the body, so it covers that end exactly.
  if (Wasp_Path *top = optionalExtra(c, 11)) err = arcIn(top, 0, H - y1, W, H, 0, H - y1 / 2, 0, H - y1 / 2);
  return err;
}

int donut(const Ctx &c) {
  int64_t W = c.W, H = c.H, x1 = c.x1, y1 = c.y1, hw = c.hw, hh = c.hh;
  // Half the inner width and height. They become zero or change sign as the inset reaches or
  // passes the centre, which the test below has to deal with.
  int64_t rx = (int64_t)(((int64_t)W - 2 * (int64_t)x1) / 2), ry = (int64_t)(((int64_t)H - 2 * (int64_t)y1) / 2);
  int64_t u = clamp64((int64_t)x1 + K(rx)), v = clamp64((int64_t)y1 + K(ry));
  Pen p{c.path, 0};
  p.m(x1, hh).b(x1, v, u, y1, hw, y1).b(W - u, y1, W - x1, v, W - x1, hh);
  // The inner ellipse stops at its first half once the inset reaches the
  // centre; a mirrored box is measured by its magnitude so that it looks
  // like the unmirrored one.
  int64_t aw = W < 0 ? -(int64_t)W : W, ax = W < 0 ? -(int64_t)x1 : x1;
  // With W = 21600, an inset of 5400 leaves 16200, more than 10800, and the second half is drawn;
  // an inset of 10800 leaves 10800 and it is not.
  if (!(aw - ax <= aw / 2)) p.b(W - x1, H - v, W - u, H - y1, hw, H - y1).b(u, H - y1, x1, H - v, x1, hh);
  if (p.err != 0) return p.err;
  // The outer ellipse goes into the same path as a second figure, after the inner one.
  return runScript(c.path, sEllipse, sizeof(sEllipse) / sizeof(sEllipse[0]), (int32_t)c.W, (int32_t)c.H);
}

int foldedCorner(const Ctx &c) {
  // The value is the position of the fold and not its size: the default 19000 leaves 2600 of 21600
  // units for the corner on each axis.
  int64_t W = c.W, H = c.H, cx = X(c, 21600 - (int64_t)c.a1), cy = Y(c, 21600 - (int64_t)c.a1);
  const int64_t main[] = {0, 0, W - cx, 0, W, cy, W, H, 0, H};
  int err = polygon(c.path, main, 5);
  if (err != 0) return err;
  if (Wasp_Path *fold = optionalExtra(c, 8)) {
    Pen p{fold, 0};
    // The flap starts and ends at the cut in the main outline, with one curve as its inner edge.
    p.m(W - cx, 0).l(W, cy).b(W - cx / 2, 3 * cy / 4, W - 2 * cx / 3, 3 * cy / 4, W - 3 * cx / 4, cy).l(W - cx, 0);
    err = p.err;
  }
  return err;
}

// Each connector runs from (0, H) to (W, 0). Types 33 to 36 are made of straight runs and 37 to 40
// of curves; the adjust values place the bends, the first and third horizontally, the second
// vertically from the H side. With the default 10800, type 34 turns at half the width.
int connector(const Ctx &c, int type) {
  int64_t W = c.W, H = c.H, x1 = c.x1, hw = c.hw, hh = c.hh;
  Pen p{c.path, 0};
  p.m(0, H);
  switch (type) {
  case 33: p.l(W, H).l(W, 0); break;
  case 34: p.l(x1, H).l(x1, 0).l(W, 0); break;
  case 35: {
    int64_t y2 = H - Y(c, adjust(c, 2, 10800));
    p.l(x1, H).l(x1, y2).l(W, y2).l(W, 0);
    break;
  }
  case 36: {
    int64_t y2 = H - Y(c, adjust(c, 2, 10800)), x3 = X(c, adjust(c, 3, 10800));
    p.l(x1, H).l(x1, y2).l(x3, y2).l(x3, 0).l(W, 0);
    break;
  }
  case 37: p.b(hw, H, W, hh, W, 0); break;
  case 38:
    p.b(x1 / 2, H, x1, clamp64(3 * (int64_t)H / 4), x1, hh).b(x1, H / 4, clamp64(((int64_t)x1 + W) / 2), 0, W, 0);
    break;
  case 39: {
    int64_t y2 = Y(c, adjust(c, 2, 10800)), e = H - y2;
    // The curves join at the middle of each run: (x1, H - y2 / 2) on the vertical one and ((x1 +
    // W) / 2, e) on the horizontal one. The control points on both sides of a join lie on the same
    // run, which keeps the line free of kinks.
    p.b(x1 / 2, H, x1, clamp64(H - y2 / 4), x1, clamp64(H - y2 / 2))
        .b(x1, clamp64(H - 3 * y2 / 4), clamp64((3 * (int64_t)x1 + W) / 4), clamp64(e), clamp64(((int64_t)x1 + W) / 2),
           clamp64(e))
        .b(clamp64((3 * (int64_t)W + x1) / 4), clamp64(e), W, clamp64(e / 2), W, 0);
    break;
  }
  default: { // 40
    int64_t y2 = Y(c, adjust(c, 2, 10800)), x3 = X(c, adjust(c, 3, 10800)), e = H - y2;
    // As in type 39, with one more curve because the line turns again at x3; the extra join is at
    // (x3, e / 2).
    p.b(x1 / 2, H, x1, clamp64(H - y2 / 4), x1, clamp64(H - y2 / 2))
        .b(x1, clamp64(H - 3 * y2 / 4), clamp64((3 * (int64_t)x1 + x3) / 4), clamp64(e), clamp64((x3 + x1) / 2),
           clamp64(e))
        .b(clamp64((x1 + 3 * x3) / 4), clamp64(e), clamp64(x3), clamp64(3 * e / 4), clamp64(x3), clamp64(e / 2))
        .b(clamp64(x3), clamp64(e / 4), clamp64((x3 + W) / 2), 0, W, 0);
    break;
  }
  }
  return p.err;
}

int bracket(const Ctx &c, int type) {
  int64_t W = c.W, H = c.H, y1 = c.y1, hw = c.hw, hh = c.hh, s = c.s;
  Pen p{c.path, 0};
  switch (type) {
  case 85: p.m(W, 0).b(K(W), 0, 0, K(y1), 0, y1).l(0, H - y1).b(0, H - K(y1), K(W), H, W, H); break;
  case 86: p.m(0, 0).b(W - K(W), 0, W, K(y1), W, y1).l(W, H - y1).b(W, H - K(y1), W - K(W), H, 0, H); break;
  case 87:
  case 88: {
    // o is the spine of the brace at half the width. m is where the point sits, measured from the
    // 21600 side, so the default 10800 puts it in the middle.
    int64_t o = hw, k = K(o), e = K(y1), m = Y(c, 21600 - (int64_t)adjust(c, 2, 10800));
    // Types 87 and 88 are mirror images: the open ends and the point swap sides, and the control
    // distance changes sign with them.
    int64_t far = type == 87 ? W : 0, near = type == 87 ? 0 : W, kk = type == 87 ? k : -k;
    p.m(far, 0).b(o + kk, 0, o, e, o, y1).l(o, m - y1).b(o, m - e, o - kk, m, near, m)
        .b(o - kk, m, o, m + e, o, m + y1).l(o, H - y1).b(o, H - e, o + kk, H, far, H);
    break;
  }
  case 185: {
    int64_t rx, ry;
    smallerInset(c, &rx, &ry);
    int64_t k = K(rx);
    // Two separate brackets in one path. The jump from one to the other is a gap, not a line, so
    // that the sides between them are not drawn.
    p.m(W - rx, H).b(W - k, H, W, H - s * k, W, H - ry).l(W, ry).b(W, s * k, W - k, 0, W - rx, 0).g(rx, 0)
        .b(k, 0, 0, s * k, 0, ry).l(0, H - ry).b(0, H - s * k, k, H, rx, H);
    break;
  }
  default: { // 186
    int64_t rx, ry;
    smallerInset(c, &rx, &ry);
    // The radius is used twice on each side, once for the corner and once for the point, so the
    // open ends sit 2 * rx inside the box and the spine at rx.
    int64_t k = K(rx), e = s * k, xr = W - rx;
    p.m(W - 2 * rx, H).b(xr - k, H, xr, H - e, xr, H - ry).l(xr, hh + ry).b(xr, hh + e, xr + k, hh, W, hh)
        .b(xr + k, hh, xr, hh - e, xr, hh - ry).l(xr, ry).b(xr, e, xr - k, 0, W - 2 * rx, 0).g(2 * rx, 0)
        .b(rx + k, 0, rx, e, rx, ry).l(rx, hh - ry).b(rx, hh - e, rx - k, hh, 0, hh)
        .b(rx - k, hh, rx, hh + e, rx, hh + ry).l(rx, H - ry).b(rx, H - e, rx + k, H, 2 * rx, H);
    break;
  }
  }
  return p.err;
}

int polygonType(const Ctx &c, int type) {
  int64_t W = c.W, H = c.H, x1 = c.x1, y1 = c.y1, hh = c.hh;
  // Types 111 and 117 share the outlines of 7 and 9 but use a fixed inset of a fifth of the width,
  // whatever the adjust value.
  if (type == 111 || type == 117) x1 = W / 5;
  switch (type) {
  case 5: { const int64_t p[] = {0, 0, W, 0, x1, H}; return polygon(c.path, p, 3); }
  case 7: case 111: { const int64_t p[] = {0, 0, W - x1, 0, W, H, x1, H}; return polygon(c.path, p, 4); }
  case 8: { const int64_t p[] = {x1, 0, W - x1, 0, W, H, 0, H}; return polygon(c.path, p, 4); }
  case 9: case 117: {
    const int64_t p[] = {x1, 0, W - x1, 0, W, hh, W - x1, H, x1, H, 0, hh};
    return polygon(c.path, p, 6);
  }
  case 10: {
    const int64_t p[] = {x1, 0, W - x1, 0, W, y1, W, H - y1, W - x1, H, x1, H, 0, H - y1, 0, y1};
    return polygon(c.path, p, 8);
  }
  case 11: {
    const int64_t p[] = {x1, 0, W - x1, 0, W - x1, y1, W, y1, W, H - y1, W - x1, H - y1,
                         W - x1, H, x1, H, x1, H - y1, 0, H - y1, 0, y1, x1, y1};
    return polygon(c.path, p, 12);
  }
  case 15: { const int64_t p[] = {0, 0, x1, 0, W, hh, x1, H, 0, H}; return polygon(c.path, p, 5); }
  // Type 55. The notch is as deep as the head is long: with 16200 the notch reaches W / 4 and the
  // head starts at 3 * W / 4.
  default: { const int64_t p[] = {W - x1, hh, 0, 0, x1, 0, W, hh, x1, H, 0, H}; return polygon(c.path, p, 6); }
  }
}

/* ---- free-form geometry ----------------------------------------------------------------- */

uint32_t propValue(const Escher_Properties *set, uint32_t id, uint32_t dflt, int *found) {
  const Escher_Property *p = Escher_Properties_findProp(id, set);
  // Lets a caller tell an absent property from one that is stored with the default value.
  if (found != nullptr) *found = p != nullptr;
  return p != nullptr ? p->value.number : dflt;
}

struct FreeForm {
  // The vertex data is consumed in order; cur moves forward only in getFreeFormCoords.
  const unsigned char *cur, *end;
  uint32_t elementSize;
  int64_t left, top, right, bottom;
  int32_t W, H;
  const Escher_Properties *props;
};

// A negative vertex coordinate is a reference: its low byte selects an adjust property from 327
// on, so 0x80000003 reads property 330. The value is limited to the geometry box, whose bounds may
// come in either order. An absent property gives 10800 without that limit.
int64_t freeFormAdjust(const FreeForm &f, int32_t raw, int64_t lo, int64_t hi) {
  int found;
  int64_t v = (int32_t)propValue(f.props, 327 + (raw & 0xFF), 10800, &found);
  if (!found) return 10800;
  if (lo > hi) { int64_t t = lo; lo = hi; hi = t; }
  return v < lo ? lo : v > hi ? hi : v;
}

// Reads one vertex and maps it from the geometry box to the shape's size. A result of 0 means the
// data has run out; freeForm then stops and keeps the part it has drawn.
int getFreeFormCoords(FreeForm &f, int32_t *x, int32_t *y) {
  int64_t vx, vy;
  size_t left = (size_t)(f.end - f.cur);
  if (f.elementSize == 4) {
    if (left < 4) return 0;
    // Two unsigned 16-bit values, so this form cannot hold an adjust reference.
    vx = f.cur[0] | (f.cur[1] << 8);
    vy = f.cur[2] | (f.cur[3] << 8);
    f.cur += 4;
  } else if (f.elementSize == 8) {
    if (left < 8) return 0;
    int32_t rx = (int32_t)((uint32_t)f.cur[0] | (uint32_t)f.cur[1] << 8 | (uint32_t)f.cur[2] << 16 | (uint32_t)f.cur[3] << 24);
    int32_t ry = (int32_t)((uint32_t)f.cur[4] | (uint32_t)f.cur[5] << 8 | (uint32_t)f.cur[6] << 16 | (uint32_t)f.cur[7] << 24);
    vx = rx < 0 ? freeFormAdjust(f, rx, f.left, f.right) : rx;
    vy = ry < 0 ? freeFormAdjust(f, ry, f.top, f.bottom) : ry;
    f.cur += 8;
  } else {
    if (left < 4) return 0;
    vx = vy = 0;
  }
  // An empty geometry axis maps to 0 instead of dividing by zero. y is measured from the bottom:
  // in a box from 0 to 21600 with H = 1000, a vertex at 5400 lands at 750.
  int64_t dx = f.right - f.left, dy = f.bottom - f.top;
  *x = dx == 0 ? 0 : clamp64((vx - f.left) * f.W / dx);
  *y = dy == 0 ? 0 : clamp64((f.bottom - vy) * f.H / dy);
  return 1;
}

int freeForm(Wasp_Path *path, const Escher_Properties *props, int32_t W, int32_t H) {
  const Escher_Property *pv = Escher_Properties_findProp(325, props);
  const Escher_Property *ps = Escher_Properties_findProp(326, props);
  // Without both arrays the path stays empty, and that counts as success.
  if (pv == nullptr || ps == nullptr || pv->value.array == nullptr || ps->value.array == nullptr) return 0;
  const Escher_PropArray *va = pv->value.array, *sa = ps->value.array;
  FreeForm f;
  f.elementSize = va->elementSize & 0xFF;
  f.cur = Escher_PropArray_data(va);
  f.end = f.cur + (size_t)va->count * va->elementSize;
  f.left = (int32_t)propValue(props, 320, 0, nullptr);
  f.top = (int32_t)propValue(props, 321, 0, nullptr);
  f.right = (int32_t)propValue(props, 322, 21600, nullptr);
  f.bottom = (int32_t)propValue(props, 323, 21600, nullptr);
  f.W = W, f.H = H, f.props = props;
  const unsigned char *seg = Escher_PropArray_data(sa);
  size_t segBytes = (size_t)sa->count * sa->elementSize;
  // A segment is two bytes, a count and a kind. The pair 3, 0x00 draws three lines from three
  // vertices, while 3, 0x20 draws three curves from nine. Move and close ignore the count, 0x80
  // ends the outline and unknown kinds are skipped. An odd last byte is not read.
  for (size_t i = 0; i + 2 <= segBytes; i += 2) {
    unsigned count = seg[i], kind = seg[i + 1];
    int32_t pt[6];
    Point end;
    int err = 0;
    switch (kind) {
    case 0x40:
      if (!getFreeFormCoords(f, &pt[0], &pt[1])) return 0;
      err = Wasp_Path_moveTo(path, pt[0], pt[1]);
      break;
    case 0x00:
    case 0x20:
      // A line or curve segment before any move takes one extra vertex as its starting point.
      if (!Wasp_Path_endPoint(path, &end)) {
        if (!getFreeFormCoords(f, &pt[0], &pt[1])) return 0;
        if ((err = Wasp_Path_moveTo(path, pt[0], pt[1])) != 0) return err;
      }
      for (unsigned k = 0; k < count && err == 0; k++) {
        if (kind == 0x00) {
          if (!getFreeFormCoords(f, &pt[0], &pt[1])) return 0;
          err = Wasp_Path_lineTo(path, pt[0], pt[1]);
        } else {
          for (int q = 0; q < 3; q++)
            if (!getFreeFormCoords(f, &pt[2 * q], &pt[2 * q + 1])) return 0;
          err = Wasp_Path_bezierTo(path, pt[0], pt[1], pt[2], pt[3], pt[4], pt[5]);
        }
      }
      break;
    case 0x60: err = Wasp_Path_close(path); break;
    case 0x80: return 0;
    default: break;
    }
    if (err != 0) return err;
  }
  return 0;
}

// Draws the star one quadrant at a time, switching between the inner and outer radius from point
// to point. The inner radius is 10800 minus the adjust value, scaled to each axis, so a larger
// value gives longer spikes.
int star(const Ctx &c, int points) {
  const int64_t W = c.W, H = c.H, hw = c.hw, hh = c.hh;
  const int64_t inner[2] = {X(c, 10800 - (int64_t)c.a1), Y(c, 10800 - (int64_t)c.a1)}, outer[2] = {hw, hh};
  // The (cos, sin) pairs, in 8.24, of the steps between the top and 45 degrees.
  int64_t pairs[8][2];
  // The step is 180 / points degrees, and only angles strictly between 90 and 45 are kept: none
  // for 4 points, 67.5 for 8, and 7 angles for 32, the largest count build asks for.
  int n = 0;
  for (int k = 1; n < 8; k++) {
    double theta = 90.0 - k * 180.0 / points;
    if (theta <= 45.0) break;
    double rad = theta * 3.14159265358979323846 / 180.0;
    pairs[n][0] = (int64_t)(Pal_cos(rad) * (1 << 24));
    pairs[n][1] = (int64_t)(Pal_sin(rad) * (1 << 24));
    n++;
  }
  // The cosine of 45 degrees in 8.24, used for both coordinates of the diagonal point.
  const int64_t diag = 11863283;
  const int signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  const int64_t axis[3][2] = {{W, hh}, {hw, 0}, {0, hh}};
  Pen p{c.path, 0};
  p.m(hw, H);
  int onInner = 1;
  auto point = [&](int64_t fx, int64_t fy) {
    const int64_t *r = onInner ? inner : outer;
    int64_t px = r[0] * fx, py = r[1] * fy;
    // Rounds toward zero as scaleFraction does, which keeps opposite spikes symmetrical.
    if (px < 0) px += (1 << 24) - 1;
    if (py < 0) py += (1 << 24) - 1;
    p.l(hw + (px >> 24), hh + (py >> 24));
    onInner = !onInner;
  };
  // Each quadrant has n points, the diagonal, and the same n angles with sine and cosine
  // exchanged. That is 2 * n + 1 points, an odd number, so a run starts and ends on the inner
  // radius and the axis tip after it is an outer point.
  for (int q = 0; q < 4; q++) {
    int sx = signs[q][0], sy = signs[q][1];
    bool straight = (q & 1) == 0;
    for (int i = 0; i < n; i++) {
      int64_t f = pairs[i][0], g = pairs[i][1];
      straight ? point(sx * f, sy * g) : point(sx * g, sy * f);
    }
    point(sx * diag, sy * diag);
    for (int i = n - 1; i >= 0; i--) {
      int64_t f = pairs[i][0], g = pairs[i][1];
      straight ? point(sx * g, sy * f) : point(sx * f, sy * g);
    }
    if (q < 3) {
      p.l(axis[q][0], axis[q][1]);
      onInner = 1;
    }
  }
  p.close();
  return p.err;
}

int wave(const Ctx &c, int type) {
  const int64_t W = c.W, H = c.H, y1 = c.y1;
  // The second value slants the shape by shifting its edges: 12000 gives d = 2400, which sets r
  // and leaves l at 0. Below 10800 it is the other way round.
  int64_t d = 2 * ((int64_t)adjust(c, 2, 10800) - 10800), l = 0, r = 0;
  if (d < 0) l = X(c, -d);
  else r = X(c, d);
  Pen p{c.path, 0};
  if (type == 64) {
    // A curve with control points j to either side of its ends swings by about 0.29 * j, so 15 / 4
    // * y1 gives a wave of roughly y1. The far edge is drawn back with the offsets negated, so
    // both edges run parallel.
    int64_t k = 2 * (W - l - r) / 5, j = 15 * y1 / 4;
    p.m(l, H - y1).b(l + k, H - y1 + j, W - r - k, H - y1 - j, W - r, H - y1).l(W - l, y1)
        .b(W - l - k, y1 - j, r + k, y1 + j, r, y1).close();
  } else {
    // Two waves per edge, each a quarter of the width between its control points and its ends.
    int64_t q = (W - l - r) / 4, e = H - y1, j = 3 * y1;
    p.m(l, e).b(l + q, e + j, l + q, e - j, l + 2 * q, e).b(l + 3 * q, e + j, l + 3 * q, e - j, W - r, e).l(W - l, y1)
        .b(r + 3 * q, y1 - j, r + 3 * q, y1 + j, r + 2 * q, y1).b(r + q, y1 - j, r + q, y1 + j, r, y1).close();
  }
  return p.err;
}

int sun(const Ctx &c) {
  const int64_t W = c.W, H = c.H, hw = c.hw, hh = c.hh, x1 = c.x1, y1 = c.y1;
  int64_t u = x1 + K(hw - x1), v = y1 + K(hh - y1);
  Pen p{c.path, 0};
  p.m(hw, y1).b(u, y1, x1, v, x1, hh).b(x1, H - v, u, H - y1, hw, H - y1).b(W - u, H - y1, W - x1, H - v, W - x1, hh)
      .b(W - x1, v, W - u, y1, hw, y1);
  // Sets how far from the centre the rays begin. With a value of 5400, q is 6413 and t1 is 6413 *
  // 761 / 2^24, about 0.29 of the height, while the disc has a radius of 0.25, so a gap remains
  // between them.
  const int64_t q = 10800 - 13 * (int64_t)c.a1 / 16;
  auto F = [&](int64_t n, int64_t f) { return (int64_t)((__int128)n * (q * f) / (1 << 24)); };
  int64_t u1 = F(W, 151), t1 = F(H, 761), u2 = F(H, 151), t2 = F(W, 761);
  p.m(hw, 0).l(hw - u1, hh - t1).l(hw + u1, hh - t1).close();
  p.m(hw, H).l(hw - u1, H - hh + t1).l(hw + u1, H - hh + t1).close();
  p.m(0, hh).l(hw - t2, hh - u2).l(hw - t2, hh + u2).close();
  p.m(W, hh).l(W - hw + t2, hh - u2).l(W - hw + t2, hh + u2).close();
  // 4913932 / 2^24 is about 0.2929, or 1 - cos 45 degrees, which puts the tips of the diagonal
  // rays on the ellipse that touches the box.
  int64_t tip[2] = {hw * 4913932 / (1 << 24), hh * 4913932 / (1 << 24)};
  int64_t b1[2] = {hw - F(W, 645), hh - F(H, 431)}, b2[2] = {hw - F(W, 431), hh - F(H, 645)};
  for (int i = 0; i < 4; i++) {
    p.m(tip[0], tip[1]).l(b1[0], b1[1]).l(b2[0], b2[1]).close();
    // The ray starts near (0, 0); flipping y, then x, then y again takes it through the four
    // corners. The flip after the last ray has no effect.
    int axisToFlip = i == 1 ? 0 : 1;
    int64_t size = axisToFlip == 0 ? W : H;
    tip[axisToFlip] = size - tip[axisToFlip];
    b1[axisToFlip] = size - b1[axisToFlip];
    b2[axisToFlip] = size - b2[axisToFlip];
  }
  return p.err;
}

int64_t fromDouble(double v) { return Escher_fromDouble(v); }

// Maps a source box (left, top)-(right, bottom) of a path onto the box
// (0, 0)-(W, H), the source's top and bottom exchanged with flipY: 16.16
// scales truncated toward zero, products in 128 bits; an empty source axis
// scales to 0.
void inscribe(Wasp_Path *path, int64_t W, int64_t H, int64_t left, int64_t top, int64_t right, int64_t bottom,
              bool flipY) {
  if (flipY) {
    int64_t t = top;
    top = bottom;
    bottom = t;
  }
  // With flipY the bounds are exchanged, which makes the vertical scale negative; the offset below
  // then moves the result back into the box.
  int64_t sx = right == left ? 0 : W * 65536 / (right - left), sy = bottom == top ? 0 : H * 65536 / (bottom - top);
  int64_t tx = (int64_t)((__int128)-left * sx / 65536), ty = (int64_t)((__int128)-top * sy / 65536);
  int32_t *w = Wasp_Path_getInternalData(path);
  size_t n = Wasp_Path_getInternalDataSize(path);
  for (size_t i = 0; i < n;) {
    // The low two bits of each operation word are taken as the number of points that follow, and
    // those coordinate pairs are rewritten in place. The bound in the inner loop keeps an
    // incomplete pair at the end untouched.
    int points = w[i++] & 3;
    for (int k = 0; k < points && i + 1 < n; k++, i += 2) {
      w[i] = clampWide((__int128)w[i] * sx / 65536 + tx);
      w[i + 1] = clampWide((__int128)w[i + 1] * sy / 65536 + ty);
    }
  }
}

void inscribeStandard(Wasp_Path *path, int64_t W, int64_t H, bool flipY) {
  // Changes every point already in the path. It must run once, after the last point given in
  // reference units, or earlier points are scaled twice.
  inscribe(path, W, H, 0, 0, 21600, 21600, flipY);
}

void inscribePolar(Wasp_Path *path, int64_t W, int64_t H) {
  // For shapes built around the origin, with a radius of 10800 reaching the edge of the box.
  inscribe(path, W, H, -10800, -10800, 10800, 10800, false);
}

int noSmoking(const Ctx &c) {
  const int64_t a1 = c.a1;
  // The value is the thickness of both ring and bar. Half the bar over the inner radius is the
  // sine of the angle at which the bar meets the ring: 2700 gives 2700 / 16200, about 9.6 degrees.
  const double t = Pal_asin((double)a1 / (double)(21600 - 2 * a1)), pi = 3.14159265358979323846;
  auto at = [](double angle, int64_t *x, int64_t *y) {
    *x = fromDouble(10800 * Pal_cos(angle));
    *y = fromDouble(10800 * Pal_sin(angle));
  };
  int err = arcIn(c.path, -10800, -10800, 10800, 10800, 0, 10800, 0, 10800);
  if (err == 0) err = Wasp_Path_close(c.path);
  const int64_t lo = a1 - 10800, hi = 10800 - a1;
  int64_t sx, sy, ex, ey;
  // The two openings beside the bar are arcs of the inner circle, each shortened by t at both ends
  // and closed with a straight chord. The chords are the edges of the bar.
  at(t - pi / 4, &sx, &sy);
  at(3 * pi / 4 - t, &ex, &ey);
  if (err == 0) err = arcIn(c.path, lo, lo, hi, hi, sx, sy, ex, ey);
  if (err == 0) err = Wasp_Path_close(c.path);
  at(t + 3 * pi / 4, &sx, &sy);
  at(-pi / 4 - t, &ex, &ey);
  if (err == 0) err = arcIn(c.path, lo, lo, hi, hi, sx, sy, ex, ey);
  if (err == 0) err = Wasp_Path_close(c.path);
  if (err == 0) inscribePolar(c.path, c.W, c.H);
  return err;
}

int moon(const Ctx &c) {
  const int64_t a1 = c.a1;
  Pen p{c.path, 0};
  // The outer edge is half an ellipse with radii 21600 and 10800 around (10800, 0); the control
  // values are 0.5523 of those radii.
  p.m(10800, 10800).b(-1130, 10800, -10800, 5965, -10800, 0).b(-10800, -5965, -1130, -10800, 10800, -10800);
  if (p.err != 0) return p.err;
  // The inner edge belongs to an ellipse with horizontal radius 21600 around x = a1 + 10800. This
  // vertical radius makes it pass through both tips at (10800, +-10800); a value of 10800 needs
  // about 12471.
  const int64_t g = fromDouble(21600.0 * 10800.0 / Pal_sqrt(21600.0 * 21600.0 - (double)a1 * (double)a1));
  int err = arcIn(c.path, a1 - 10800, g, a1 + 32400, -g, 10800, -10800, 10800, 10800);
  if (err == 0) inscribePolar(c.path, c.W, c.H);
  return err;
}

int callout(const Ctx &c, int type) {
  // The position in this list encodes the style: position / 4 is the leader form, bit 1 adds the
  // border and bit 0 the accent bar. Type 47 is at position 6, so it has form 1 with a border and
  // no bar.
  static const unsigned char seq[16] = {178, 179, 180, 181, 41, 44, 47, 50, 42, 45, 48, 51, 43, 46, 49, 52};
  // Default leader points as x, y pairs, one row per form.
  static const int32_t defs[4][8] = {{-1350, 24188, -1350, 2700},
                                     {-8288, 24188, -1350, 2700},
                                     {-10088, 24188, -3525, 2700, -1350, 2700},
                                     {23288, 24413, 25238, 21600, 25238, 2700, 22950, 2700}};
  // Four characters per form, one for each leader segment: 0 moves both coordinates, H only x, V
  // only y, and E ends the leader.
  static const char forms[] = "0E0 0E0 0HE 0VHE";
  int k = 0;
  while (k < 16 && seq[k] != type) k++;
  bool border = (k & 2) != 0, accent = (k & 1) != 0;
  int g = k / 4;
  int64_t a[8];
  for (int i = 0; i < 8; i++) a[i] = adjust(c, i + 1, defs[g][i]);
  Pen p{c.path, 0};
  p.m(0, 0);
  // Without a border the same three edges are added as gaps in place of lines.
  if (border) p.l(21600, 0).l(21600, 21600).l(0, 21600);
  else p.g(21600, 0).g(21600, 21600).g(0, 21600);
  p.close();
  if (p.err != 0) return p.err;
  Wasp_Path *leader = Escher_addExtraPath(c.extra, 1, -1);
  // A missing leader fails the callout, unlike a missing decorative face. That includes a caller
  // that passes no list.
  if (leader == nullptr) return 1;
  Pen q{leader, 0};
  int64_t x = a[0], y = a[1];
  q.m(x, y);
  for (int i = 0; i < 3 && forms[4 * g + i] != 'E'; i++) {
    char letter = forms[4 * g + i];
    if (letter != 'V') x = a[2 + 2 * i];
    if (letter != 'H') y = a[3 + 2 * i];
    q.l(x, y);
  }
  if (q.err != 0) return q.err;
  inscribeStandard(leader, c.W, c.H, true);
  // The bar stands at the x where the leader ended, so it can only be added after the leader was
  // walked, and it must be added before the outline is scaled. Form 0 has none.
  if (accent && g > 0) p.m(x, 0).l(x, 21600).close();
  if (p.err != 0) return p.err;
  inscribeStandard(c.path, c.W, c.H, false);
  return 0;
}

int arrow(const Ctx &c, int type) {
  int64_t W = c.W, H = c.H, hw = c.hw, hh = c.hh;
  switch (type) {
  case 13:
  case 66: {
    int64_t hx = X(c, adjust(c, 1, type == 13 ? 16200 : 5400)), t = Y(c, adjust(c, 2, 5400));
    // Exchanging tip and tail lets one point list serve both directions.
    int64_t tip = type == 13 ? W : 0, tail = type == 13 ? 0 : W;
    const int64_t p[] = {tip, hh, hx, 0, hx, t, tail, t, tail, H - t, hx, H - t, hx, H};
    return polygon(c.path, p, 7);
  }
  case 67:
  case 68: {
    int64_t b = H - Y(c, adjust(c, 1, type == 68 ? 5400 : 16200)), u = X(c, adjust(c, 2, 5400));
    int64_t tip = type == 68 ? H : 0, tail = type == 68 ? 0 : H;
    const int64_t p[] = {hw, tip, 0, b, u, b, u, tail, W - u, tail, W - u, b, W, b};
    return polygon(c.path, p, 7);
  }
  case 69: {
    int64_t h = X(c, adjust(c, 1, 4320)), t = Y(c, adjust(c, 2, 5400));
    Pen p{c.path, 0};
    p.m(0, hh).l(h, 0).l(h, t).l(W - h, t).l(W - h, 0).l(W, hh).l(W - h, H).l(W - h, H - t).l(h, H - t).l(h, H)
        .l(0, hh);
    return p.err;
  }
  case 70: {
    // Here the second value is the head and the first the shaft; type 69 has them the other way
    // round.
    int64_t h = Y(c, adjust(c, 2, 4320)), u = X(c, adjust(c, 1, 5400));
    Pen p{c.path, 0};
    p.m(hw, 0).l(0, h).l(u, h).l(u, H - h).l(0, H - h).l(hw, H).l(W, H - h).l(W - u, H - h).l(W - u, h).l(W, h)
        .l(hw, 0);
    return p.err;
  }
  case 93: {
    // One stripe is W / 32 wide and the next twice that, with gaps of one unit; the arrow body
    // starts at 5 units.
    int64_t t = Y(c, adjust(c, 2, 5400)), g = W / 32, x1 = c.x1;
    const int64_t a[] = {0, t, g, t, g, H - t, 0, H - t};
    const int64_t b[] = {2 * g, t, 4 * g, t, 4 * g, H - t, 2 * g, H - t};
    const int64_t h[] = {5 * g, t, x1, t, x1, 0, W, hh, x1, H, x1, H - t, 5 * g, H - t};
    int err = polygon(c.path, a, 4);
    if (err == 0) err = polygon(c.path, b, 4);
    return err != 0 ? err : polygon(c.path, h, 7);
  }
  default: { // 94
    int64_t t = Y(c, adjust(c, 2, 5400)), x1 = c.x1;
    // Gives the notch the same slope as the head. With t a quarter of the height and a head a
    // quarter of the width long, the notch is W / 8 deep.
    int64_t n = H == 0 ? 0 : clampWide((__int128)(H - 2 * t) * (W - x1) / H);
    const int64_t p[] = {0, t, n, hh, 0, H - t, x1, H - t, x1, H, W, hh, x1, 0, x1, t};
    return polygon(c.path, p, 8);
  }
  }
}

/* ---- arrows, callouts, banners and symbols built from reference units ---------------------- */

int arcRev(Wasp_Path *p, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t sx, int64_t sy, int64_t ex,
           int64_t ey) {
  // The corners are put in order, so callers may give them either way round, as arcFwd also
  // allows.
  BoundingBox box = {clamp64(x0 < x1 ? x0 : x1), clamp64(y0 < y1 ? y0 : y1), clamp64(x0 < x1 ? x1 : x0),
                     clamp64(y0 < y1 ? y1 : y0)};
  return Wasp_Path_clockwiseArcTo(p, &box, clamp64(sx), clamp64(sy), clamp64(ex), clamp64(ey));
}

int arcFwd(Wasp_Path *p, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t sx, int64_t sy, int64_t ex,
           int64_t ey) {
  return arcIn(p, x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0, sx, sy, ex, ey);
}

// Maps every point of path through t.
int transformPath(Wasp_Path *path, const Wasp_Transform &t) { return Wasp_Path_transform(path, path, &t); }

// (10800, 0) turned by -theta (16.16 degrees).
Point polar(int64_t theta, int32_t x = 10800, int32_t y = 0) {
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  Wasp_Transform_rotate(&t, clamp64(-theta));
  Point out;
  Wasp_Transform_transformPoint(&out, Point{x, y}, &t);
  return out;
}

// Inscribes path by its own bounding box.
void inscribeOwn(Wasp_Path *path, int64_t W, int64_t H) {
  BoundingBox b;
  Wasp_Path_getRawBoundingBox(nullptr, path, &b);
  // Here the box is taken to hold no points and the path is left as it is.
  if (b.x0 > b.x1) return;
  inscribe(path, W, H, b.x0, b.y0, b.x1, b.y1, false);
}

int arcShape(const Ctx &c) {
  Point p1 = polar(adjust(c, 1, -(90 << 16))), p2 = polar(adjust(c, 2, 0));
  Pen p{c.path, 0};
  // The path starts at the centre and reaches the start of the arc by a gap. The arc is then
  // stretched by its own extent, so even a short arc fills the whole box.
  p.m(0, 0).g(p1.x, p1.y);
  if (p.err == 0) p.err = arcRev(c.path, -10800, -10800, 10800, 10800, p1.x, p1.y, p2.x, p2.y);
  if (p.err == 0) inscribeOwn(c.path, c.W, c.H);
  return p.err;
}

int blockArc(const Ctx &c, int circular) {
  int64_t t1 = adjust(c, 1, -(180 << 16));
  // The plain block arc has a single angle and mirrors it about the vertical axis: -135 degrees
  // gives 315, the same direction as -45. The circular arrow has a second angle of its own, and
  // its inner radius moves to value 3.
  int64_t t2 = circular ? adjust(c, 2, 0) : (int64_t)(180 << 16) - t1;
  int64_t r = circular ? adjust(c, 3, 5400) : adjust(c, 2, 5400);
  Point p1 = polar(t1), p2 = polar(t2);
  int err = arcRev(c.path, -10800, -10800, 10800, 10800, p1.x, p1.y, p2.x, p2.y);
  if (err == 0 && circular) {
    // The arrow head reaches 2700 beyond the ring on both sides. With an inner radius of 5400, q
    // is 2700 and the three points before turning are (13500, 0), (8100, -5400) and (2700, 0).
    int64_t q = (10800 - r) / 2;
    Point h[3] = {polar(t2, 13500, 0), polar(t2, clamp64(10800 - q), clamp64(-2700 - q)), polar(t2, clamp64(r - 2700), 0)};
    for (const Point &pt : h)
      if (err == 0) err = Wasp_Path_lineTo(c.path, pt.x, pt.y);
  }
  // The inner edge runs back in the opposite direction from the outer one. A radius of 0 has no
  // inner arc, and closing the path joins the ends directly.
  if (err == 0 && r != 0) err = arcFwd(c.path, -r, -r, r, r, p2.x, p2.y, p1.x, p1.y);
  if (err == 0) err = Wasp_Path_close(c.path);
  if (err == 0) inscribePolar(c.path, c.W, c.H);
  return err;
}

int smiley(const Ctx &c) {
  // m and e move in opposite directions as the value changes: the default 17520 gives m = 4080
  // below e = 6054, a smile, and at 16533 both are 5067 and the mouth is straight.
  int64_t m = 21600 - c.a1, e = c.a1 - 11466;
  int err = arcIn(c.path, 0, 0, 21600, 21600, 0, 0, 0, 0);
  Pen p{c.path, err};
  // The mouth is drawn to its end and back along the same curve, so it encloses no area.
  p.close().m(4975, e).b(8400, m, 13200, m, 16625, e).b(13200, m, 8400, m, 4975, e);
  if (p.err != 0) return p.err;
  inscribeStandard(c.path, c.W, c.H, false);
  if (Wasp_Path *eyes = optionalExtra(c, 8)) {
    err = arcFwd(eyes, 6214, 12900, 8428, 15160, 0, 0, 0, 0);
    if (err == 0) err = Wasp_Path_close(eyes);
    if (err == 0) err = arcFwd(eyes, 15386, 12900, 13172, 15160, 0, 0, 0, 0);
    if (err == 0) err = Wasp_Path_close(eyes);
    if (err == 0) inscribeStandard(eyes, c.W, c.H, false);
  }
  return err;
}

int wedgeCallout(const Ctx &c, int type) {
  // The tip relative to the centre with y turned upward; the defaults give (-9500, -16200).
  int64_t tx = adjust(c, 1, 1300) - 10800, ty = 10800 - adjust(c, 2, 27000);
  Wasp_Transform rot = {0, -65536, 65536, 0, 0, 0}; // a quarter turn clockwise: (x, y) to (y, -x)
  Pen p{c.path, 0};
  if (type == 63) {
    Point t = {clamp64(tx), clamp64(ty)}, p1, p2;
    Wasp_Transform r;
    Wasp_Transform_setId(&r);
    // The wedge meets the ellipse 11 degrees to either side of the direction of the tip. The arc
    // goes round between those two directions and closing the path leads back to the tip.
    Wasp_Transform_rotate(&r, 11 << 16);
    Wasp_Transform_transformPoint(&p1, t, &r);
    Wasp_Transform_setId(&r);
    Wasp_Transform_rotate(&r, -(11 << 16));
    Wasp_Transform_transformPoint(&p2, t, &r);
    p.m(t.x, t.y);
    if (p.err == 0) p.err = arcIn(c.path, -10800, -10800, 10800, 10800, p1.x, p1.y, p2.x, p2.y);
    p.close();
    if (p.err == 0) inscribePolar(c.path, c.W, c.H);
    return p.err;
  }
  // The opening for the wedge lies between -7200 and -1800 on the y = -10800 side. Each round adds
  // one side there and then turns everything drawn so far by a quarter, so after four rounds the
  // start is back in its place.
  p.m(-1800, -10800);
  for (int i = 0; i < 4 && p.err == 0; i++) {
    if (type == 61)
      p.l(10800, -10800);
    else
      p.l(7200, -10800).b(9189, -10800, 10800, -9189, 10800, -7200);
    if (p.err == 0) p.err = transformPath(c.path, rot);
  }
  // After the last turn the rounded form already ends at (-7200, -10800). The square one ends at
  // the corner (-10800, -10800) and still needs this line.
  if (type == 61) p.l(-7200, -10800);
  if (p.err != 0) return p.err;
  // Chooses where the opening goes: b exchanges the axes and turns counts the quarter turns after
  // that. For the default tip (-9500, -16200) both are 0, and the opening stays where it was
  // built.
  int b, turns;
  if (tx < 1) b = ty > 0, turns = b;
  else if (ty < 1) b = 1, turns = 3;
  else b = 0, turns = 2;
  // A tip that lies farther out horizontally than vertically needs the opening on one of the other
  // two sides, which is what exchanging the axes gives.
  if ((ty < 0 ? -ty : ty) < (tx < 0 ? -tx : tx)) b = !b;
  int err = 0;
  if (b) err = transformPath(c.path, Wasp_Transform{0, 65536, 65536, 0, 0, 0});
  for (int i = 0; i < turns && err == 0; i++) err = transformPath(c.path, rot);
  Pen q{c.path, err};
  // The tip comes last because the transforms above would have moved it.
  q.l(tx, ty).close();
  if (q.err == 0) inscribePolar(c.path, c.W, c.H);
  return q.err;
}

int quadArrow(const Ctx &c, int type) {
  int64_t w[4];
  if (type == 76) {
    // Type 76 has no box in the middle, so its values 0 and 3 are equal and some outline points
    // coincide.
    w[0] = adjust(c, 2, 8640), w[1] = adjust(c, 1, 6480), w[2] = adjust(c, 3, 4320), w[3] = adjust(c, 2, 8640);
  } else {
    w[0] = adjust(c, 1, 5400), w[1] = adjust(c, 2, 8100), w[2] = adjust(c, 3, 2700), w[3] = adjust(c, 4, 9400);
  }
  // The positions an outline point can use, the same for both axes: the four values, the fixed
  // edges and centre, and the four values mirrored.
  const int64_t ref[11] = {w[0], w[1], w[2], w[3], 0, 10800, 21600, 21600 - w[3], 21600 - w[2], 21600 - w[1], 21600 - w[0]};
  static const unsigned char codes[31] = {0x92, 0x72, 0x70, 0xA0, 0xA3, 0x83, 0x81, 0x65, 0x89, 0x87, 0xA7,
                                          0xAA, 0x7A, 0x78, 0x98, 0x56, 0x18, 0x38, 0x3A, 0x0A, 0x07, 0x27,
                                          0x29, 0x45, 0x21, 0x23, 0x03, 0x00, 0x30, 0x32, 0x12};
  Pen p{c.path, 0};
  p.m(c.hw, 0);
  int64_t px = 5, py = 4; // the move point's reference indexes (10800, 0)
  // The high four bits select x and the low four y: 0x92 is (21600 - w[1], w[2]), which for type
  // 76 by default is (15120, 4320).
  for (unsigned char code : codes) {
    int64_t xi = code >> 4, yi = code & 15;
    // Points that fall on the previous one are left out, so the shared list also serves the shape
    // without a box.
    if (ref[xi] == ref[px] && ref[yi] == ref[py]) continue;
    p.l(X(c, ref[xi]), Y(c, ref[yi]));
    px = xi, py = yi;
  }
  return p.close().err;
}

int arrowCallout(const Ctx &c, int type) {
  int64_t v[4];
  static const int64_t d1[4] = {7200, 5400, 3600, 8100}, d2[4] = {5400, 5400, 2700, 8100};
  const int64_t *d = type >= 81 ? d2 : d1;
  for (int i = 0; i < 4; i++) {
    int present = c.adj != nullptr && (c.adj->present & (1u << i));
    v[i] = present ? c.adj->value[i] : d[i];
    // Types 78 and 80 measure these two values from the opposite side. A stored 14400 becomes
    // 7200, the same as the default, which is already given for the left-pointing form.
    if (present && (type == 78 || type == 80) && (i == 0 || i == 2)) v[i] = 21600 - v[i];
  }
  const int64_t xs[6] = {0, v[2], v[0], 21600 - v[0], 21600 - v[2], 21600};
  const int64_t ys[4] = {0, v[1], v[3], 10800};
  // Half the outline, from the tip at (0, 10800) on: high four bits for x, low four for y. 0xFF
  // marks where a single arrow turns into its box, 0xFE the end of a double one.
  static const unsigned char script[12] = {0x03, 0x11, 0x12, 0x22, 0x20, 0xFF, 0x30, 0x32, 0x42, 0x41, 0x53, 0xFE};
  // Left-pointing in reference units, then turned into place and scaled.
  Wasp_Transform t;
  switch (type) {
  case 78: t = Wasp_Transform{-65536, 0, 0, 65536, 21600, 0}; break;  // mirrored: right
  case 79: case 82: t = Wasp_Transform{0, -65536, 65536, 0, 0, 21600}; break; // (y, 21600 - x): up
  case 80: t = Wasp_Transform{0, 65536, 65536, 0, 0, 0}; break;        // (y, x): down
  default: Wasp_Transform_setId(&t); break;
  }
  Wasp_Transform scale = {clamp64(c.W * 65536 / 21600), 0, 0, clamp64(c.H * 65536 / 21600), 0, 0};
  // The scale is added after the turn, because the turn may exchange the axes while the scale
  // belongs to the final width and height.
  Wasp_Transform_update(&t, &scale);
  auto put = [&](Pen &p, int64_t x, int64_t y, bool move) {
    Point q;
    Wasp_Transform_transformPoint(&q, Point{clamp64(x), clamp64(y)}, &t);
    if (move) p.m(q.x, q.y);
    else p.l(q.x, q.y);
  };
  Pen p{c.path, 0};
  int i = 0;
  for (; i < 12; i++) {
    unsigned char b = script[i];
    if (b == 0xFF) {
      // A double arrow passes over the mark and goes on to its second head. A single one finishes
      // the far side of its box here and leaves the loop.
      if (type >= 81) continue;
      put(p, 21600, 0, false);
      put(p, 21600, 21600, false);
      break;
    }
    if (b == 0xFE) break;
    put(p, xs[b >> 4], ys[b & 15], i == 0);
  }
  // The same points in reverse order with y mirrored give the other half, so the outline is
  // symmetrical by construction.
  for (i--; i >= 0; i--) {
    unsigned char b = script[i];
    if (b == 0xFF) continue;
    put(p, xs[b >> 4], 21600 - ys[b & 15], false);
  }
  return p.close().err;
}

int leftUpArrow(const Ctx &c) {
  int64_t a1 = c.a1, a2 = adjust(c, 2, 18514), a3 = adjust(c, 3, 6171);
  // With the defaults 9257, 18514 and 6171 the shaft runs from 12343 to 18514 and the tip is at
  // 15428, the middle of the shaft and also of the head from 9257 to 21600.
  const int64_t v[7] = {0, a1, a2, a3, 21600 - a2 + a1, a1 / 2 + 10800, 21600};
  int64_t xs[7], ys[7];
  for (int i = 0; i < 7; i++) xs[i] = X(c, v[i]), ys[i] = c.H - Y(c, v[i]);
  static const unsigned char pairs[11] = {0x23, 0x63, 0x50, 0x13, 0x43, 0x44, 0x34, 0x31, 0x05, 0x36, 0x32};
  Pen p{c.path, 0};
  p.m(xs[2], ys[2]);
  for (unsigned char q : pairs) p.l(xs[q >> 4], ys[q & 15]);
  return p.close().err;
}

int bentUpArrow(const Ctx &c) {
  int64_t a1 = c.a1, a2 = adjust(c, 2, 18514), a3 = adjust(c, 3, 6171);
  int64_t xs[6] = {0, X(c, a1), X(c, 21600 - a2 + a1), X(c, a1 / 2 + 10800), X(c, a2), c.W};
  // The height of the horizontal bar relates to H as the width of the shaft does to xs[4]; by
  // default that is 6171 / 18514, a third. A zero xs[4] gives 0 and avoids the division.
  int64_t ys[4] = {c.H, c.H - Y(c, a3), xs[4] == 0 ? 0 : clampWide((__int128)c.H * (xs[4] - xs[2]) / xs[4]), 0};
  static const unsigned char pairs[8] = {0x43, 0x41, 0x51, 0x30, 0x11, 0x21, 0x22, 0x02};
  Pen p{c.path, 0};
  p.m(0, 0);
  for (unsigned char q : pairs) p.l(xs[q >> 4], ys[q & 15]);
  return p.close().err;
}

int bentArrow(const Ctx &c) {
  int64_t W = c.W, H = c.H, x1 = c.x1, a2 = adjust(c, 2, 2880);
  // The head takes 17 / 30 of the height, which is 12240 units. Taking a2 off both sides leaves
  // the shaft, 6480 by default, and xd gives the vertical leg the same share of the width.
  int64_t k = H * 17 / 30, ya = H - k, t = Y(c, a2), yb = H - t, xc = W * 34 / 60, xd = X(c, 12240 - 2 * a2);
  Pen p{c.path, 0};
  p.m(0, 0).l(0, ya).b(0, yb - K(k - t), K(xc), yb, xc, yb).l(x1, yb).l(x1, H).l(W, H - H * 17 / 60).l(x1, ya)
      .l(x1, ya + t).l(xc, ya + t).b(xd + K(xc - xd), ya + t, xd, ya + t - K(t), xd, ya).l(xd, 0);
  return p.close().err;
}

int leftRightUpArrow(const Ctx &c) {
  int64_t W = c.W, H = c.H, x1 = c.x1, a1 = c.a1, a2 = adjust(c, 2, 8640), a3 = adjust(c, 3, 6480);
  int64_t e = 0, f = 0, g = 0, b = H - Y(c, a3);
  // The test guards the division by W - x1. With a 21600 box and the default values, m is 30857, e
  // 9257, f 6171, g 4536 and b 15120.
  if (W != x1) {
    int64_t m = clampWide((__int128)W * H / (W - x1));
    e = clampWide((__int128)m * (21600 - a1 - a2) / 21600);
    f = clampWide((__int128)m * (10800 - a1) / 21600);
    g = m == 0 ? 0 : clampWide((__int128)W * (H - b) / m);
  }
  int64_t xa = X(c, a2);
  // The second half of the list repeats the first with x replaced by W - x, in reverse order.
  const int64_t pts[] = {c.hw, H, x1, b, xa, b, xa, e, g, e, g, 2 * f, 0, f, g, 0, g, 2 * f - e,
                         W - g, 2 * f - e, W - g, 0, W, f, W - g, 2 * f, W - g, e, W - xa, e, W - xa, b, W - x1, b};
  return polygon(c.path, pts, 17);
}

int ribbon(const Ctx &c, int type) {
  // Type 54 stores its value from the other side, and both defaults come out as 2700. The two
  // types share one script; type 53 uses it with all y positions mirrored.
  int64_t a1 = c.a1, b = type == 53 ? adjust(c, 2, 2700) : 21600 - adjust(c, 2, 18900), q = b / 4;
  const int64_t xs[12] = {0, 2700, a1, a1 + 725, a1 + 1975, a1 + 2700, 18900 - a1, 19625 - a1, 20875 - a1, 21600 - a1,
                          18900, 21600};
  int64_t ys[9] = {0, q, 2 * q, b - q, b, 10800 - 2 * q, 21600 - b, 21600 - q, 21600};
  if (type == 53)
    for (int64_t &v : ys) v = 21600 - v;
  // Coordinate bytes go up to 0xB6 in the script, so values from 0xFB on are free for commands.
  enum { Mv = 0xFD, Bz = 0xFF, Cl = 0xFC, Ex = 0xFE, St = 0xFB };
  static const unsigned char script[] = {
      Mv, 0x26, 0x06, 0x15, 0x00, 0x40, Bz, 0x50, 0x51, Bz, 0x52, 0x42, 0x32, Bz, 0x22, 0x23, Bz, 0x24, 0x34,
      0x84, Bz, 0x94, 0x93, Bz, 0x92, 0x82, 0x72, Bz, 0x62, 0x61, Bz, 0x60, 0x70, 0xB0, 0xA5, 0xB6, 0x96, 0x93,
      0x97, Bz, 0x98, 0x88, 0x38, Bz, 0x28, 0x27, 0x23, Ex, 0x54, 0x34, Bz, 0x24, 0x23, Bz, 0x22, 0x32, 0x42,
      Bz, 0x52, 0x51, Cl, Mv, 0x64, 0x84, Bz, 0x94, 0x93, Bz, 0x92, 0x82, 0x72, Bz, 0x62, 0x61, Cl, St};
  Wasp_Path *path = c.path;
  Pen p{path, 0};
  auto x = [&](unsigned char v) { return xs[(v >> 4) % 12]; };
  auto y = [&](unsigned char v) { return ys[(v & 15) % 9]; };
  for (size_t i = 0; i < sizeof script && p.err == 0;) {
    unsigned char op = script[i++];
    if (op == St) break;
    if (op == Mv) {
      p.m(x(script[i]), y(script[i]));
      i++;
    } else if (op == Bz) {
      unsigned char k = script[i], e = script[i + 1];
      // Both control points are the same corner point, which rounds that corner.
      p.b(x(k), y(k), x(k), y(k), x(e), y(e));
      i += 2;
    } else if (op == Cl) {
      p.close();
    } else if (op == Ex) {
      // The main outline is complete and is scaled now, because from here on path refers to the
      // darker folds. If no extra path can be made, the outline alone is the result.
      inscribeStandard(path, c.W, c.H, false);
      path = Escher_addExtraPath(c.extra, 0, lum(c, 8));
      if (path == nullptr) return 0;
      p = Pen{path, 0};
      p.m(x(script[i]), y(script[i]));
      i++;
    } else {
      p.l(x(op), y(op));
    }
  }
  // Scales only the path drawn last; the main outline was done at the switch.
  if (p.err == 0) inscribeStandard(path, c.W, c.H, false);
  return p.err;
}

int curvedArrow(const Ctx &c, int type) {
  // Each of the four types is built pointing right and placed later by this number: type 103 gives
  // 3, the mirrored form.
  static const int ks[4] = {0, 3, 2, 1};
  int k = ks[type - 102];
  double a1 = (double)adjust(c, 1, 12600), a2 = (double)adjust(c, 2, 19440);
  // The two forms with k of 2 and 3 measure the third value from the opposite side.
  double a3 = k >= 2 ? 21600.0 - (double)adjust(c, 3, 7200) : (double)adjust(c, 3, 14400);
  // With the defaults 12600 and 19440, n is 2160, t 6840, the band d 4680 thick and the ellipses h
  // 14760 high.
  double n = 21600 - a2, t = a2 - a1, d = t - n, h = 21600 - t;
  // How far the ellipse of height h has dropped from its extreme at x = a3: with 14400 about 422.
  // The head is attached at that height.
  double q = h == 0 ? 0 : (double)fromDouble(h * (1 - Pal_sqrt(a3 * (43200 - a3)) / 21600)) / 2;
  double r = h == 0 ? 0 : Pal_sqrt(1 - d * d / (h * h));
  // True only for NaN, which the square root gives when the band is thicker than the ellipse is
  // high.
  if (r != r) r = 0;
  double yc = 21600 - h / 2;
  auto I = [](double v) { return fromDouble(v); };
  int err = 0;
  Pen p{c.path, 0};
  p.m(I(0), I(yc));
  if (p.err == 0) p.err = arcFwd(c.path, 0, I(t), 43200, 21600, 0, I(yc), I(a3), I(q + t));
  p.l(I(a3), I(q + 21600 - a1)).l(21600, I(t - d / 2)).l(I(a3), I(q));
  if (p.err == 0) p.err = arcRev(c.path, 0, I(n), 43200, I(21600 - d), I(a3), I(q + t - d), 0, I(yc - d));
  p.close();
  if (p.err != 0) return p.err;
  Wasp_Path *extra = Escher_addExtraPath(c.extra, 0, lum(c, 8));
  if (extra != nullptr) {
    int64_t rx = 21600 - fromDouble(21600 * r);
    if (k < 2) {
      err = Wasp_Path_moveTo(extra, clamp64(rx), clamp64(I(yc - d / 2)));
      if (err == 0) err = arcRev(extra, 0, I(t), 43200, 21600, rx, I(yc - d / 2), 21600, 21600);
      if (err == 0) err = arcFwd(extra, 0, I(n), 43200, I(21600 - d), 21600, I(21600 - d), rx, I(yc - d / 2));
    } else {
      err = Wasp_Path_moveTo(extra, 0, clamp64(I(yc)));
      if (err == 0) err = arcRev(extra, 0, I(t), 43200, 21600, 0, I(yc), 21600, 21600);
      if (err == 0) err = arcFwd(extra, 0, I(n), 43200, I(21600 - d), 21600, I(21600 - d), 0, I(yc - d));
      if (err == 0) err = Wasp_Path_close(extra);
    }
  }
  // Built pointing right; turned into place, then into the box.
  Wasp_Transform place;
  switch (k) {
  case 3: place = Wasp_Transform{-65536, 0, 0, 65536, 21600, 0}; break;      // left: mirrored
  case 2: place = Wasp_Transform{0, 65536, -65536, 0, 21600, 0}; break;      // up
  case 1: place = Wasp_Transform{0, -65536, -65536, 0, 21600, 21600}; break; // down
  default: Wasp_Transform_setId(&place); break;
  }
  Wasp_Path *both[2] = {c.path, extra};
  for (Wasp_Path *path : both) {
    // Both paths get the same placement and scaling, so the shaded part stays aligned with the
    // arrow.
    if (path == nullptr) continue;
    if (err == 0) err = transformPath(path, place);
    if (err == 0) inscribeStandard(path, c.W, c.H, false);
  }
  return err;
}

int cloudCallout(const Ctx &c) {
  // Each row holds the two control points and the end of one lobe, then the end of the short
  // crease at that point. The last row repeats the first, so that looking at the next row also
  // works for the eleventh lobe.
  static const int16_t cmd[12][8] = {
      {1560, 3480, 5240, 1300, 6940, 2600, 7620, 3240},     {7900, 380, 9860, 200, 11200, 1680, 11000, 2320},
      {12390, -500, 13780, -300, 14900, 1000, 14540, 1800}, {16150, -500, 18760, -200, 19140, 2740, 19180, 3300},
      {21300, 4040, 21400, 6200, 20920, 7720, 20160, 9000}, {22200, 10000, 21900, 14300, 18720, 15060, 17060, 11500},
      {18680, 18420, 16480, 19620, 14280, 18420, 14400, 17420}, {13000, 22500, 9800, 22500, 8220, 19580, 7900, 18720},
      {6150, 20860, 4040, 19880, 2880, 17660, 3440, 17460},   {800, 17680, 0, 15260, 1040, 12700, 2360, 13100},
      {-500, 11000, -500, 7500, 1920, 7180, 2040, 7880},      {1560, 3480, 5240, 1300, 6940, 2600, 7620, 3240}};
  Pen p{c.path, 0};
  p.m(1920, 7180);
  for (int i = 0; i <= 10 && p.err == 0; i++) {
    const int16_t *r = cmd[i];
    int64_t ex = r[4], ey = r[5], nx = r[6], ny = r[7];
    p.b(r[0], r[1], r[2], r[3], ex, ey);
    // The set bits of 0x766 mark the lobes whose crease takes its direction from the first control
    // point of the next lobe; the others use the second control point of their own.
    int64_t rx = (0x766 >> i) & 1 ? cmd[i + 1][0] : r[2], ry = (0x766 >> i) & 1 ? cmd[i + 1][1] : r[3];
    int64_t dx = ex - rx, dy = ey - ry;
    double dd = (double)dx * dx + (double)dy * dy;
    double nn = (double)(nx - ex) * (nx - ex) + (double)(ny - ey) * (ny - ey);
    // Scales the direction so that the offset below is half as long as the crease, whatever the
    // distance to the control point.
    int64_t f = dd == 0 ? 0 : fromDouble(10800 * Pal_sqrt(nn / dd));
    int64_t ox = dx * f / 21600, oy = dy * f / 21600;
    // The usual conversion of a curve with one control point into one with two: each is two thirds
    // of the way from an end to the single control point.
    int64_t ax = (2 * (ex + ox) + ex) / 3, ay = (2 * (ey + oy) + ey) / 3;
    int64_t bx = (2 * (ex + ox) + nx) / 3, by = (2 * (ey + oy) + ny) / 3;
    // The crease is drawn out and back, so it encloses no area and the next lobe starts from the
    // right point.
    p.b(ax, ay, bx, by, nx, ny).b(bx, by, ax, ay, ex, ey);
  }
  p.close();
  if (p.err != 0) return p.err;
  inscribeStandard(c.path, c.W, c.H, true);
  int64_t tx = adjust(c, 1, 1300), ty = adjust(c, 2, 26100);
  Wasp_Path *bubbles = Escher_addExtraPath(c.extra, 2, -1);
  if (bubbles == nullptr) return 0;
  int err = 0;
  auto circle = [&](int64_t x, int64_t y, int64_t radius) {
    if (err == 0) err = arcFwd(bubbles, x - radius, y - radius, x + radius, y + radius, x + radius, y, x + radius, y);
    if (err == 0) err = Wasp_Path_close(bubbles);
  };
  circle(tx, ty, 600);
  double lx = 10800.0 - (double)tx, ly = 10800.0 - (double)ty, len = Pal_sqrt(lx * lx + ly * ly);
  // The gap that is left between the bubbles: 17400 is the radius 600, the diameters 2400 and
  // 3600, and 10800 for the cloud, and the rest is split into three equal parts. The default tip
  // is about 18009 from the centre, so each gap is 203.
  double dist = (len - 17400) / 3;
  // A tip exactly at the centre has no direction to divide by, so only the first bubble is drawn.
  if (len > 0) {
    int64_t p1x = tx + fromDouble(lx / len * (dist + 1800)), p1y = ty + fromDouble(ly / len * (dist + 1800));
    circle(p1x, p1y, 1200);
    int64_t p2x = p1x + fromDouble(lx / len * (dist + 3000)), p2y = p1y + fromDouble(ly / len * (dist + 3000));
    circle(p2x, p2y, 1800);
  }
  if (err == 0) inscribeStandard(bubbles, c.W, c.H, true);
  return err;
}

int scroll(const Ctx &c, int type) {
  // Built for the vertical scroll; the horizontal one exchanges the axes.
  int vertical = type == 97;
  Ctx t = c;
  if (!vertical) {
    t.W = c.H, t.H = c.W, t.x1 = c.y1, t.y1 = c.x1;
  }
  int64_t X0, Y0;
  smallerInset(t, &X0, &Y0);
  // The coordinates below are final sizes and not reference units, which is why no inscribe step
  // follows.
  int64_t Xv = X0, q = Xv / 4, W = t.W, H = t.H, s = t.s;
  const int64_t xs[14] = {0, 2 * q, 3 * q, Xv, Xv + 2 * q, 2 * Xv, W - Xv - 2 * q, W - Xv, W - 2 * q, W, W - 2 * Xv, q,
                          2 * Xv - q, Xv + q};
  const int64_t ys[6] = {0, s * 2 * q, s * Xv, H - s * Xv, H - s * 2 * q, H};
  enum { Arc = 0xF0, Cl = 0xFC, Ex = 0xFB, St = 0xFA };
  static const unsigned char script[] = {Arc, 0x00, 0x32, 0x30, Arc, 0xB1, 0x22, 0x31, 0x32, 0x31, Arc, 0x33, 0x55,
                                         0x24, Arc, 0x33, 0x55, 0x41, Arc, 0x73, 0x95, 0x13, 0x43, 0x73, 0x71,
                                         Arc, 0xA0, 0x72, 0x03, Cl, Ex, Arc, 0xB1, 0x22, 0x31, Arc, 0x00, 0x32,
                                         0x10, Cl, Arc, 0xD3, 0xC4, 0x53, Arc, 0x33, 0x55, 0x30, Cl, St};
  Wasp_Path *path = c.path;
  Wasp_Path *made[2] = {c.path, nullptr};
  Pen p{path, 0};
  for (size_t i = 0; i < sizeof script && p.err == 0;) {
    unsigned char op = script[i++];
    if (op == St) break;
    if (op == Arc) {
      unsigned char b1 = script[i], b2 = script[i + 1], b3 = script[i + 2];
      i += 3;
      int64_t x0 = xs[(b1 >> 4) % 14], y0 = ys[(b1 & 15) % 6], x1 = xs[(b2 >> 4) % 14], y1 = ys[(b2 & 15) % 6];
      int64_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
      auto pointOf = [&](int code, int64_t *px, int64_t *py) {
        switch (code) {
        // Codes 0 to 3 name the middles of the four sides of the arc's box. 4 and 5 repeat 0 and
        // 1, so that an arc can count past 3.
        case 0: case 4: *px = x1, *py = my; break;
        case 1: case 5: *px = mx, *py = y1; break;
        case 2: *px = x0, *py = my; break;
        default: *px = mx, *py = y0; break;
        }
      };
      int from = b3 >> 4, to = b3 & 15;
      int64_t sx, sy, ex, ey;
      pointOf(from, &sx, &sy);
      pointOf(to, &ex, &ey);
      // Counting up or down selects the direction: 0x24 goes from 2 up to 4 and 0x32 from 3 down
      // to 2. Multiplying by s reverses the choice when exactly one axis is mirrored.
      p.err = s * from < s * to ? arcRev(path, x0, y0, x1, y1, sx, sy, ex, ey) : arcFwd(path, x0, y0, x1, y1, sx, sy, ex, ey);
    } else if (op == Cl) {
      p.close();
    } else if (op == Ex) {
      path = Escher_addExtraPath(c.extra, 0, lum(c, 8));
      // Leaves the loop without an error, so the main outline still gets the exchange of axes
      // below.
      if (path == nullptr) break;
      made[1] = path;
      p = Pen{path, 0};
    } else {
      p.l(xs[(op >> 4) % 14], ys[(op & 15) % 6]);
    }
  }
  if (p.err != 0) return p.err;
  // Maps (x, y) to (W - y, H - x), which undoes the exchange of width and height made at the
  // start, for both paths.
  if (!vertical)
    for (Wasp_Path *m : made)
      if (m != nullptr && p.err == 0) p.err = transformPath(m, Wasp_Transform{0, -65536, -65536, 0, clamp64(c.W), clamp64(c.H)});
  return p.err;
}

int ellipseRibbon(const Ctx &c, int type) {
  int two = type == 108;
  // The two types measure their values from opposite sides, and the defaults agree: 5400 here and
  // 2700 for the next value.
  int64_t P = two ? 21600 - adjust(c, 2, 16200) : adjust(c, 2, 5400);
  int64_t cc = two ? adjust(c, 3, 2700) : 21600 - adjust(c, 3, 18900);
  int64_t a1 = c.a1;
  const int64_t xs[8] = {-10800, -8100, a1 - 10800, a1 - 8100, 8100 - a1, 10800 - a1, 8100, 10800};
  auto g = [&](int n) -> int64_t {
    double v = 16200 - Pal_sqrt(262440000.0 - (double)xs[n] * (double)xs[n]);
    return (int64_t)(int32_t)(8 * cc * (int64_t)fromDouble(v) / 32400);
  };
  int64_t g1 = g(1), g2 = g(2), g3 = g(3);
  const int64_t ys[10] = {-10800, g1 + (P - 2 * cc) / 2, g2 - 10800, g3, 10800, P - 10800, 10800 - cc + g3,
                          10800 - P + g2, 10800 - P + g3, P - 10800 - cc + g2};
  const int64_t T[4] = {-10800, P - 10800 - cc, 10800 - P, 10800 - cc};
  auto o = [&](int n) -> int64_t { return n == 2 || n == 5 ? g2 : n == 0 || n == 7 ? cc : g3; };
  Wasp_Transform vflip = {65536, 0, 0, -65536, 0, 0};
  Wasp_Transform mirror = {-65536, 0, 0, 65536, 0, 0};
  Wasp_Path *path = c.path;
  Pen p{path, 0};
  auto finish = [&](Wasp_Path *w) {
    // Type 108 is drawn with the same steps as 107 and turned upside down. This has to happen
    // before the path is scaled to its box.
    if (two && p.err == 0) p.err = transformPath(w, vflip);
    if (p.err == 0) inscribePolar(w, c.W, c.H);
  };
  auto arcTop = [&](int r, int u, int v) {
    if (p.err == 0)
      p.err = arcFwd(path, -16200, T[r], 16200, T[r] + 2 * cc, xs[u], T[r] + o(u), xs[v], T[r] + o(v));
  };
  p.m(xs[1], ys[1]);
  arcTop(1, 0, 2);
  p.l(xs[2], ys[7]);
  arcTop(0, 2, 5);
  p.l(xs[5], ys[7]);
  arcTop(1, 5, 7);
  p.l(xs[6], ys[1]);
  // Mirrors what is drawn so far left to right, which moves the current point to the other end.
  // The second edge can then be drawn with arcs that also run from left to right.
  if (p.err == 0) p.err = transformPath(path, mirror);
  arcTop(3, 0, 3);
  arcTop(2, 2, 5);
  arcTop(3, 4, 7);
  p.close();
  finish(path);
  if (p.err != 0) return p.err;
  path = Escher_addExtraPath(c.extra, 0, lum(c, 8));
  if (path == nullptr) return 0;
  p = Pen{path, 0};
  p.m(xs[3], ys[6]);
  arcTop(2, 2, 3);
  p.close().m(xs[4], ys[6]);
  arcTop(2, 4, 5);
  p.close();
  finish(path);
  return p.err;
}

// Fills in the derived fields, then tries the fixed scripts, then the computed shapes. The fields
// must come first because the shape functions read them from c.
int build(Ctx &c, int type) {
  if (type < 0 || type > 202 || Escher_Shape_drawsNothing(type)) return 0;
  c.a1 = adjust(c, 1, defaultA1(type));
  c.x1 = X(c, c.a1);
  c.y1 = Y(c, c.a1);
  c.hw = c.W / 2;
  c.hh = c.H / 2;
  ScriptRef script = fixedScript(type);
  if (script.words != nullptr) return runScript(c.path, script.words, script.count, (int32_t)c.W, (int32_t)c.H);
  switch (type) {
  case 5: case 7: case 8: case 9: case 10: case 11: case 15: case 55: case 111: case 117: return polygonType(c, type);
  case 2: return roundRect(c, c.x1, c.y1);
  case 176: return roundRect(c, c.W / 8, c.H / 8);
  case 21: return plaque(c);
  case 16: return cube(c);
  case 84: return bevel(c);
  case 22: return can(c);
  case 23: return donut(c);
  case 65: return foldedCorner(c);
  case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: return connector(c, type);
  case 85: case 86: case 87: case 88: case 185: case 186: return bracket(c, type);
  case 13: case 66: case 67: case 68: case 69: case 70: case 93: case 94: return arrow(c, type);
  case 187: return star(c, 4);
  case 58: return star(c, 8);
  case 59: return star(c, 16);
  case 92: return star(c, 24);
  case 60: return star(c, 32);
  case 64: case 188: return wave(c, type);
  case 183: return sun(c);
  case 178: case 179: case 180: case 181: return callout(c, type);
  case 57: return noSmoking(c);
  case 184: return moon(c);
  case 19: return arcShape(c);
  case 95: return blockArc(c, 0);
  case 99: return blockArc(c, 1);
  case 96: return smiley(c);
  case 61: case 62: case 63: return wedgeCallout(c, type);
  case 76: case 83: return quadArrow(c, type);
  case 77: case 78: case 79: case 80: case 81: case 82: return arrowCallout(c, type);
  case 89: return leftUpArrow(c);
  case 90: return bentUpArrow(c);
  case 91: return bentArrow(c);
  case 182: return leftRightUpArrow(c);
  case 53: case 54: return ribbon(c, type);
  case 102: case 103: case 104: case 105: return curvedArrow(c, type);
  case 106: return cloudCallout(c);
  case 97: case 98: return scroll(c, type);
  case 107: case 108: return ellipseRibbon(c, type);
  default:
    // The action buttons are drawn as a bevel with a default of 1350; their symbols are not part
    // of the path.
    if (type >= 189 && type <= 200) return bevel(c);
    if (type >= 41 && type <= 52) return callout(c, type);
    // A type that no other branch handles is drawn as a rectangle.
    return runScript(c.path, sRect, sizeof(sRect) / sizeof(sRect[0]), (int32_t)c.W, (int32_t)c.H);
  }
}

} // namespace

// Adds a new empty path at the head of the list, so the list is in reverse order of creation. The
// list owns the path; the returned pointer is only for drawing into it.
Wasp_Path *Escher_addExtraPath(Escher_ExtraPath **list, int32_t kind, int32_t lumMod) {
  if (list == nullptr) return nullptr;
  Escher_ExtraPath *e = (Escher_ExtraPath *)Pal_Mem_malloc(sizeof(*e));
  if (e == nullptr) return nullptr;
  e->path = nullptr;
  if (Wasp_Path_create(&e->path, 0x10000) != 0) {
    Error_setIgnoreErrOom();
    Pal_Mem_free(e);
    return nullptr;
  }
  e->kind = kind;
  e->lumMod = lumMod;
  e->next = *list;
  *list = e;
  return e->path;
}

void Escher_destroyExtraPaths(Escher_ExtraPath *list) {
  while (list != nullptr) {
    // The link is read before its element is freed.
    Escher_ExtraPath *next = list->next;
    Wasp_Path_destroy(list->path);
    Pal_Mem_free(list);
    list = next;
  }
}

int Escher_makeAdjustedPath(Wasp_Path *path, int type, int32_t width, int32_t height, const Escher_Adjusts *adjusts,
                            Escher_ExtraPath **extra) {
  if (path == nullptr) return Error_BadArgument;
  Ctx c{};
  c.path = path;
  c.extra = extra;
  c.adj = adjusts;
  c.W = width;
  c.H = height;
  // Zero counts as not positive, so a zero width with a positive height gives -1.
  c.s = ((width > 0) == (height > 0)) ? 1 : -1;
  // Selects the scale of the luminance factors: 1.1 is 110000 here and 72089 through
  // Escher_makePath.
  c.percent = 1;
  // Type 0 needs a property set for its outline, which this entry point does not have, so it
  // succeeds with an empty path.
  return type == 0 ? 0 : build(c, type);
}

int Escher_makePath(void *drawContext, Wasp_Path *path, Escher_Shape *shape, int type, int32_t width, int32_t height,
                    Escher_ExtraPath **extra) {
  (void)drawContext;
  if (path == nullptr) return Error_BadArgument;
  const Escher_Properties *props = shape != nullptr ? shape->properties : nullptr;
  // Flags 0x40 and 0x80 mirror the shape by negating a size. This happens before the branch for
  // type 0, so free forms are mirrored as well. Negating in 64 bits avoids overflow for the
  // smallest 32-bit value.
  if (shape != nullptr && (shape->flags & 0x40)) width = clamp64(-(int64_t)width);
  if (shape != nullptr && (shape->flags & 0x80)) height = clamp64(-(int64_t)height);
  if (type == 0) return freeForm(path, props, width, height);
  Escher_Adjusts adj{};
  for (int n = 0; n < 10; n++) {
    const Escher_Property *p = Escher_Properties_findProp(327 + (uint32_t)n, props);
    // The bit records that the property exists, so a stored 0 is not replaced by the default.
    // Without a shape no property is found and all defaults apply.
    if (p != nullptr) adj.value[n] = (int32_t)p->value.number, adj.present |= 1u << n;
  }
  Ctx c{};
  c.path = path;
  c.extra = extra;
  c.adj = &adj;
  c.W = width;
  c.H = height;
  c.s = ((width > 0) == (height > 0)) ? 1 : -1;
  c.percent = 0;
  return build(c, type);
}

const char *Escher_shape_name(int type) {
  // The result points to static text for any number and must not be freed.
  return type >= 0 && type < Escher_ShapeTypeCount ? shapeNames[type] : "Unknown shape type";
}

int Escher_Shape_convertNameToType(const char *name, int *type) {
  // Set first, so the caller sees -1 on each failure. type may be null, which
  // Escher_Shape_validateType uses to ask only whether the name exists.
  if (type != nullptr) *type = -1;
  if (name == nullptr) return Error_NotFound;
  for (int i = 0; i < Escher_ShapeTypeCount; i++)
    if (Pal_strcasecmp(shapeNames[i], name) == 0) {
      if (type != nullptr) *type = i;
      return 0;
    }
  return Error_NotFound;
}

// Returns 0 for a known name, compared without regard to case.
int Escher_Shape_validateType(const char *name) { return Escher_Shape_convertNameToType(name, nullptr); }

int Escher_Shape_drawsNothing(int type) {
  // Numbers outside 0-202 also count as drawing nothing, so a caller need not check the range
  // first.
  return type == 14 || type == 17 || type == 18 || (type >= 24 && type <= 31) || type == 100 || type == 129 ||
         (type >= 136 && type <= 175) || type < 0 || type > 202;
}
