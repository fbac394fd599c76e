// DrawingML preset names and their adjust-value names.
#include "libraries/drawing/escher/escher_metadata.h"

#include <string.h>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/error.h"

namespace {

// The position in this table is the preset index. adjVf, the literal indices in
// Escher_Metadata_name2propId and the header table read by Escher_Metadata_createShape all rely on
// it, so a name inserted or moved here shifts every one of them.
const char *const presetNames[Escher_Metadata_PresetCount] = {
    "AccentBorderCallout1", "AccentBorderCallout2", "AccentBorderCallout3", "AccentCallout1", "AccentCallout2",
    "AccentCallout3", "ActionButtonBackPrevious", "ActionButtonBeginning", "ActionButtonBlank",
    "ActionButtonDocument", "ActionButtonEnd", "ActionButtonForwardNext", "ActionButtonHelp", "ActionButtonHome",
    "ActionButtonInformation", "ActionButtonMovie", "ActionButtonReturn", "ActionButtonSound", "Arc", "BentArrow",
    "BentConnector2", "BentConnector3", "BentConnector4", "BentConnector5", "BentUpArrow", "Bevel", "BlockArc",
    "BorderCallout1", "BorderCallout2", "BorderCallout3", "BracePair", "BracketPair", "Callout1", "Callout2",
    "Callout3", "Can", "ChartPlus", "ChartStar", "ChartX", "Chevron", "Chord", "CircularArrow", "Cloud",
    "CloudCallout", "Corner", "CornerTabs", "Cube", "CurvedConnector2", "CurvedConnector3", "CurvedConnector4",
    "CurvedConnector5", "CurvedDownArrow", "CurvedLeftArrow", "CurvedRightArrow", "CurvedUpArrow", "Decagon",
    "DiagStripe", "Diamond", "Dodecagon", "Donut", "DoubleWave", "DownArrow", "DownArrowCallout", "Ellipse",
    "EllipseRibbon", "EllipseRibbon2", "FlowChartAlternateProcess", "FlowChartCollate", "FlowChartConnector",
    "FlowChartDecision", "FlowChartDelay", "FlowChartDisplay", "FlowChartDocument", "FlowChartExtract",
    "FlowChartInputOutput", "FlowChartInternalStorage", "FlowChartMagneticDisk", "FlowChartMagneticDrum",
    "FlowChartMagneticTape", "FlowChartManualInput", "FlowChartManualOperation", "FlowChartMerge",
    "FlowChartMultidocument", "FlowChartOfflineStorage", "FlowChartOffpageConnector", "FlowChartOnlineStorage",
    "FlowChartOr", "FlowChartPredefinedProcess", "FlowChartPreparation", "FlowChartProcess", "FlowChartPunchedCard",
    "FlowChartPunchedTape", "FlowChartSort", "FlowChartSummingJunction", "FlowChartTerminator", "FoldedCorner",
    "Frame", "Funnel", "Gear6", "Gear9", "HalfFrame", "Heart", "Heptagon", "Hexagon", "HomePlate",
    "HorizontalScroll", "IrregularSeal1", "IrregularSeal2", "LeftArrow", "LeftArrowCallout", "LeftBrace",
    "LeftBracket", "LeftCircularArrow", "LeftRightArrow", "LeftRightArrowCallout", "LeftRightCircularArrow",
    "LeftRightRibbon", "LeftRightUpArrow", "LeftUpArrow", "LightningBolt", "Line", "LineInv", "MathDivide",
    "MathEqual", "MathMinus", "MathMultiply", "MathNotEqual", "MathPlus", "Moon", "NonIsoscelesTrapezoid",
    "NoSmoking", "NotchedRightArrow", "Octagon", "Parallelogram", "Pentagon", "Pie", "PieWedge", "Plaque",
    "PlaqueTabs", "Plus", "QuadArrow", "QuadArrowCallout", "Rect", "Ribbon", "Ribbon2", "RightArrow",
    "RightArrowCallout", "RightBrace", "RightBracket", "Round1Rect", "Round2DiagRect", "Round2SameRect", "RoundRect",
    "RtTriangle", "SmileyFace", "Snip1Rect", "Snip2DiagRect", "Snip2SameRect", "SnipRoundRect", "SquareTabs",
    "Star10", "Star12", "Star16", "Star24", "Star32", "Star4", "Star5", "Star6", "Star7", "Star8",
    "StraightConnector1", "StripedRightArrow", "Sun", "SwooshArrow", "Teardrop", "Trapezoid", "Triangle", "UpArrow",
    "UpArrowCallout", "UpDownArrow", "UpDownArrowCallout", "UturnArrow", "VerticalScroll", "Wave",
    "WedgeEllipseCallout", "WedgeRectCallout", "WedgeRoundRectCallout"};

// Presets whose adjust values are named "adj", "vf".
const unsigned char adjVf[] = {25,  30,  31,  35,  39,  46,  56,  59,  95,  103, 104, 105, 111, 128, 130, 132,
                               133, 137, 139, 148, 149, 152, 154, 155, 161, 162, 163, 164, 165, 169, 172, 174,
                               175, 176, 182};

} // namespace

// The result points at static text, so the caller must not free it. A bad index still gives a
// printable string, never null.
const char *Escher_Metadata_shapeName(int index) {
  return index >= 0 && index < Escher_Metadata_PresetCount ? presetNames[index] : "Invalid shape type";
}

int Escher_Metadata_shapeIndex(const char *name) {
  if (name == nullptr) return -1;
  // A linear search that returns the first match. The table is in upper camel case, so the file
  // spelling roundRect finds RoundRect at 152 only because case is ignored.
  for (int i = 0; i < Escher_Metadata_PresetCount; i++)
    if (Pal_strcasecmp(presetNames[i], name) == 0) return i;
  return -1;
}

// A null name counts as not found, since the index search gives -1 for it.
int Escher_Metadata_shapeValidateType(const char *name) {
  return Escher_Metadata_shapeIndex(name) >= 0 ? 0 : Error_NotFound;
}

// A name's place in its preset's list is its offset from 327, and the shape evaluator reads the
// adjust values back by that same offset, so list order matters. The name vf gives 327 for preset
// 55, 328 for 134 and 329 for 160. Unlike preset names, these compare with regard to case.
int Escher_Metadata_name2propId(int index, const char *name) {
  if (name == nullptr) return 1991;
  static const char *const adjVfNames[] = {"adj", "vf"};
  static const char *const vfNames[] = {"vf"};
  static const char *const hfVfNames[] = {"hf", "vf"};
  static const char *const adjHfVfNames[] = {"adj", "hf", "vf"};
  static const char *const adjNNames[] = {"adj1", "adj2", "adj3", "adj4", "adj5", "adj6", "adj7", "adj8"};
  // Presets in none of the special groups below, and indices outside the table, use adj1 to adj8.
  // All eight are accepted however many adjust values the preset has: adj3 gives 329.
  const char *const *list = adjNNames;
  int count = 8;
  // The range test must come before memchr, which compares only the low byte: without it index 281
  // would match the entry 25.
  if (index >= 0 && index < 256 && memchr(adjVf, index, sizeof(adjVf)) != nullptr) list = adjVfNames, count = 2;
  else if (index == 55) list = vfNames, count = 1;
  else if (index == 102 || index == 134) list = hfVfNames, count = 2;
  else if (index == 160 || (index >= 166 && index <= 168)) list = adjHfVfNames, count = 3;
  for (int i = 0; i < count; i++)
    if (strcmp(list[i], name) == 0) return 327 + i;
  // Reached when the list lacks the name; a null name has already returned 1991 without this
  // message.
  Debug_printf("Property '%s' wasn't found in list!\n", name);
  return 1991;
}
