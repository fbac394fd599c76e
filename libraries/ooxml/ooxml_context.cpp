// The OOXML context and the interned vocabulary; see ooxml_context.h.
#include "libraries/ooxml/ooxml_context.h"

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

constexpr const char *kNames0[] = { // DrawingML chart
    "area3DChart", "areaChart", "backWall", "bar3DChart", "barChart", "barDir", "bubbleChart",
    "builtInUnit", "cat", "catAx", "chart", "chartSpace", "custUnit", "delete", "depthPercent",
    "dispUnits", "doughnutChart", "f", "formatCode", "gapWidth", "grouping", "h", "hPercent",
    "hiLowLines", "idx", "layout", "legend", "legendPos", "line3DChart", "lineChart", "ln",
    "logBase", "majorGridlines", "majorTickMark", "majorUnit", "manualLayout", "marker", "max",
    "min", "noFill", "numCache", "numFmt", "numLit", "numRef", "ofPieChart", "overlap",
    "perspective", "pie3DChart", "pieChart", "plotArea", "pt", "ptCount", "rAngAx", "radarChart",
    "radarStyle", "rich", "rotX", "rotY", "scaling", "scatterChart", "scatterStyle", "ser",
    "shape", "spPr", "stockChart", "strCache", "strLit", "strRef", "style", "surface3DChart",
    "surfaceChart", "symbol", "tickLblPos", "title", "tx", "upDownBars", "v", "val", "valAx",
    "varyColors", "view3D", "w", "x", "xMode", "xVal", "y", "yMode", "yVal",
};
constexpr const char *kNames1[] = { // DrawingML chart drawing
    "absSizeAnchor", "blipFill", "cNvCxnSpPr", "cNvGraphicFramePr", "cNvGrpSpPr", "cNvPicPr",
    "cNvPr", "cNvSpPr", "cxnSp", "ext", "from", "graphicFrame", "grpSp", "grpSpPr", "nvCxnSpPr",
    "nvGraphicFramePr", "nvGrpSpPr", "nvPicPr", "nvSpPr", "pic", "relSizeAnchor", "sp", "spPr",
    "style", "to", "txBody", "x", "xfrm", "y",
};
constexpr const char *kNames2[] = { // DrawingML diagram
    "adj", "adjLst", "alg", "animLvl", "animOne", "bg", "bulletEnabled", "cat", "catLst", "chMax",
    "chPref", "choose", "clrData", "colorsDef", "colorsDefHdr", "colorsDefHdrLst", "constr",
    "constrLst", "cxn", "cxnLst", "dataModel", "desc", "dir", "effectClrLst", "else", "extLst",
    "fillClrLst", "forEach", "hierBranch", "if", "layoutDef", "layoutDefHdr", "layoutDefHdrLst",
    "layoutNode", "linClrLst", "orgChart", "param", "prSet", "presLayoutVars", "presOf", "pt",
    "ptLst", "relIds", "resizeHandles", "rule", "ruleLst", "sampData", "scene3d", "shape", "sp3d",
    "spPr", "style", "styleData", "styleDef", "styleDefHdr", "styleDefHdrLst", "styleLbl", "t",
    "title", "txEffectClrLst", "txFillClrLst", "txLinClrLst", "txPr", "varLst", "whole",
};
constexpr const char *kNames3[] = { // DrawingML locked canvas
    "lockedCanvas",
};
constexpr const char *kNames4[] = { // DrawingML main
    "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "ahLst", "ahPolar", "alpha",
    "alphaBiLevel", "alphaCeiling", "alphaFloor", "alphaInv", "alphaMod", "alphaModFix",
    "alphaOff", "alphaOutset", "alphaRepl", "anchor", "arcTo", "audioCd", "audioFile", "avLst",
    "backdrop", "band1H", "band1V", "band2H", "band2V", "bevel", "bevelB", "bevelT", "bgClr",
    "bgFillStyleLst", "biLevel", "bldChart", "bldDgm", "blend", "blip", "blipFill", "blue",
    "blueMod", "blueOff", "blur", "bodyPr", "bottom", "br", "buAutoNum", "buBlip", "buChar",
    "buClr", "buClrTx", "buFont", "buFontTx", "buNone", "buSzPct", "buSzPts", "buSzTx",
    "cNvCxnSpPr", "cNvGraphicFramePr", "cNvGrpSpPr", "cNvPicPr", "cNvPr", "cNvSpPr", "camera",
    "cell3D", "chExt", "chOff", "chart", "close", "clrChange", "clrFrom", "clrMap", "clrRepl",
    "clrScheme", "clrTo", "comp", "cont", "contourClr", "cs", "cubicBezTo", "custClr",
    "custClrLst", "custDash", "custGeom", "cxn", "cxnLst", "cxnSp", "cxnSpLocks", "defPPr",
    "defRPr", "defaultTextStyle", "dgm", "dk1", "dk2", "ds", "duotone", "ea", "effect",
    "effectDag", "effectLst", "effectRef", "effectStyle", "effectStyleLst", "end", "endCxn",
    "endParaRPr", "ext", "extLst", "extraClrScheme", "extraClrSchemeLst", "extrusionClr", "fgClr",
    "fill", "fillOverlay", "fillRect", "fillRef", "fillStyleLst", "fillToRect", "firstCol",
    "firstRow", "flatTx", "fld", "fmtScheme", "folHlink", "font", "fontRef", "fontScheme",
    "gamma", "gd", "gdLst", "glow", "gradFill", "graphic", "graphicData", "graphicFrame",
    "graphicFrameLocks", "gray", "grayscl", "green", "greenMod", "greenOff", "gridCol", "grpFill",
    "grpSp", "grpSpLocks", "grpSpPr", "gs", "gsLst", "headEnd", "highlight", "hlink",
    "hlinkClick", "hlinkHover", "hlinkMouseOver", "hsl", "hslClr", "hue", "hueMod", "hueOff",
    "innerShdw", "insideH", "insideV", "inv", "invGamma", "lastCol", "lastRow", "latin", "left",
    "lightRig", "lin", "ln", "lnB", "lnBlToTr", "lnDef", "lnL", "lnR", "lnRef", "lnSpc",
    "lnStyleLst", "lnT", "lnTlToBr", "lnTo", "lstStyle", "lt1", "lt2", "lum", "lumMod", "lumOff",
    "lvl1pPr", "lvl2pPr", "lvl3pPr", "lvl4pPr", "lvl5pPr", "lvl6pPr", "lvl7pPr", "lvl8pPr",
    "lvl9pPr", "majorFont", "masterClrMapping", "minorFont", "miter", "moveTo", "neCell",
    "noAutofit", "noFill", "norm", "normAutofit", "nvCxnSpPr", "nvGraphicFramePr", "nvGrpSpPr",
    "nvPicPr", "nvSpPr", "nwCell", "objectDefaults", "off", "outerShdw", "overrideClrMapping",
    "p", "pPr", "path", "pathLst", "pattFill", "patternFill", "pic", "picLocks", "pos", "prstClr",
    "prstDash", "prstGeom", "prstShdw", "prstTxWarp", "pt", "quadBezTo", "quickTimeFile", "r",
    "rPr", "rect", "red", "redMod", "redOff", "reflection", "relOff", "right", "rot", "round",
    "rtl", "sat", "satMod", "satOff", "scene3d", "schemeClr", "scrgbClr", "script", "seCell",
    "shade", "snd", "softEdge", "solidFill", "sp", "sp3d", "spAutoFit", "spDef", "spLocks",
    "spPr", "spcAft", "spcBef", "spcPct", "spcPts", "srcRect", "srgbClr", "st", "stCxn",
    "stretch", "style", "swCell", "sx", "sy", "sym", "sysClr", "t", "tab", "tabLst", "tableStyle",
    "tableStyleId", "tailEnd", "tbl", "tblBg", "tblGrid", "tblPr", "tblStyle", "tblStyleLst",
    "tc", "tcBdr", "tcBody", "tcPr", "tcStyle", "tcTxStyle", "theme", "themeElements",
    "themeManager", "themeOverride", "tile", "tileRect", "tint", "tl2br", "top", "tr", "tr2bl",
    "txBody", "txDef", "txSp", "typeface", "uFill", "uFillTx", "uLn", "uLnTx", "up", "useSpRect",
    "val", "videoFile", "wavAudioFile", "wholeTbl", "xfrm",
};
constexpr const char *kNames5[] = { // DrawingML picture
    "blipFill", "cNvPicPr", "cNvPr", "nvPicPr", "pic", "spPr",
};
constexpr const char *kNames6[] = { // DrawingML spreadsheet drawing
    "absoluteAnchor", "blipFill", "cNvPr", "cNvSpPr", "col", "colOff", "cxnSp", "ext", "from",
    "graphicFrame", "grpSp", "grpSpPr", "nvSpPr", "oneCellAnchor", "pic", "pos", "row", "rowOff",
    "sp", "spPr", "style", "to", "twoCellAnchor", "txBody", "wsDr", "xfrm",
};
constexpr const char *kNames7[] = { // DrawingML WordprocessingML drawing
    "align", "anchor", "docPr", "extent", "inline", "posOffset", "positionH", "positionV",
    "wrapNone", "wrapSquare", "wrapThrough", "wrapTight", "wrapTopAndBottom",
};
constexpr const char *kNames8[] = { // markup compatibility
    "AlternateContent", "Choice", "Fallback",
};
constexpr const char *kNames9[] = { // officeDocument relationships
    "id",
};
constexpr const char *kNames10[] = { // package relationships
    "Relationship", "Relationships",
};
constexpr const char *kNames11[] = { // PresentationML main
    "anim", "animClr", "animEffect", "animMotion", "animRot", "animScale", "attrName",
    "attrNameLst", "audio", "bg", "bgPr", "bgRef", "bldAsOne", "bldDgm", "bldGraphic", "bldLst",
    "bldOleChart", "bldSub", "blinds", "blipFill", "bodyStyle", "bold", "boldItalic", "boolVal",
    "browse", "by", "cBhvr", "cMediaNode", "cNvCxnSpPr", "cNvGraphicFramePr", "cNvGrpSpPr",
    "cNvPicPr", "cNvPr", "cNvSpPr", "cSld", "cSldViewPr", "cTn", "cViewPr", "chExt", "chOff",
    "charRg", "checker", "childTnLst", "circle", "clrMap", "clrMapOvr", "clrMru", "clrVal", "cm",
    "cmAuthor", "cmAuthorLst", "cmd", "comb", "cond", "control", "controls", "cover", "custData",
    "custDataLst", "custShow", "custShowLst", "cut", "cxnSp", "defaultTextStyle", "diamond",
    "dissolve", "embed", "embeddedFont", "embeddedFontLst", "endCondLst", "endSnd", "endSync",
    "excl", "ext", "extLst", "fade", "fltVal", "font", "from", "graphic", "graphicData",
    "graphicEl", "graphicFrame", "gridSpacing", "grpFill", "grpSp", "grpSpPr", "guide",
    "guideLst", "handoutMaster", "handoutMasterId", "handoutMasterIdLst", "hf", "hsl",
    "htmlPubPr", "inkTgt", "intVal", "italic", "iterate", "kinsoku", "kiosk", "link",
    "masterIdLst", "modifyVerifier", "newsflash", "nextCondLst", "normalViewPr", "notes",
    "notesMaster", "notesMasterId", "notesMasterIdLst", "notesStyle", "notesSz",
    "notesTextViewPr", "notesViewPr", "nvCxnSpPr", "nvGraphicFramePr", "nvGrpSpPr", "nvPicPr",
    "nvPr", "nvSpPr", "off", "oleChartEl", "oleObj", "origin", "otherStyle", "outlineViewPr",
    "pRg", "par", "penClr", "ph", "photoAlbum", "pic", "plus", "pos", "present", "presentation",
    "presentationPr", "prevCondLst", "prnPr", "progress", "pull", "push", "rCtr", "random",
    "randomBar", "regular", "restoredLeft", "restoredTop", "rgb", "rtn", "scale", "seq", "set",
    "showPr", "sld", "sldAll", "sldId", "sldIdLst", "sldLayout", "sldLayoutId", "sldLayoutIdLst",
    "sldLst", "sldMaster", "sldMasterId", "sldMasterIdLst", "sldRg", "sldSyncPr", "sldSz",
    "sldTgt", "slideViewPr", "smartTags", "snd", "sndAc", "sndTgt", "sorterViewPr", "sp", "spPr",
    "spTgt", "spTree", "split", "stCondLst", "stSnd", "strVal", "strips", "style", "subSp",
    "subTnLst", "tag", "tagLst", "tags", "tav", "tavLst", "text", "tgtEl", "timing", "titleStyle",
    "tmAbs", "tmPct", "tmpl", "tn", "tnLst", "to", "transition", "txBody", "txEl", "txStyles",
    "val", "video", "viewPr", "webPr", "wedge", "wheel", "wipe", "xfrm", "zoom",
};
constexpr const char *kNames12[] = { // SpreadsheetML main
    "alignment", "b", "bgColor", "border", "borders", "bottom", "c", "cellStyleXfs", "cellStyles",
    "cellXfs", "chartsheet", "col", "colFields", "colItems", "color", "comment", "comments",
    "customSheetViews", "dataFields", "definedName", "diagonal", "drawing", "dxf", "dxfs",
    "evenFooter", "evenHeader", "f", "fgColor", "fill", "fills", "firstFooter", "firstHeader",
    "font", "fonts", "gradientFill", "headerFooter", "horizontal", "hyperlink", "i", "is", "left",
    "legacyDrawing", "location", "mergeCell", "mergeCells", "name", "numFmt", "numFmts",
    "oddFooter", "oddHeader", "outline", "pageMargins", "pane", "patternFill",
    "pivotTableDefinition", "pivotTableStyleInfo", "r", "rFont", "rPh", "rPr", "rgbColor",
    "right", "row", "rowFields", "rowItems", "shadow", "sheet", "sheetFormatPr",
    "sheetProtection", "sheetView", "si", "sst", "stop", "strike", "styleSheet", "sz", "t",
    "table", "tableColumn", "tableColumns", "tablePart", "tableStyle", "tableStyleElement",
    "tableStyleInfo", "tableStyles", "top", "u", "v", "vertAlign", "vertical", "workbook",
    "workbookPr", "workbookView", "worksheet", "xf", "xml",
};
constexpr const char *kNames13[] = { // WordprocessingML main
    "abstractNum", "abstractNumId", "adjustLineHeightInTable", "after", "afterAutospacing",
    "afterLines", "anchor", "ascii", "asciiTheme", "b", "bCs", "background", "basedOn", "bdo",
    "before", "beforeAutospacing", "beforeLines", "between", "bidi", "bidiVisual", "body",
    "bookmarkEnd", "bookmarkStart", "bottom", "bottomFromText", "br", "caps", "char", "charSpace",
    "clrSchemeMapping", "cnfStyle", "code", "col", "colFirst", "colLast", "color", "cols", "compat",
    "contextualSpacing", "control", "cr", "cs", "csTheme", "customStyle", "customXml", "default",
    "defaultTabStop", "del", "delText", "dir", "displayBackgroundShape",
    "doNotUseIndentAsNumberingTabStop", "docDefaults", "docGrid", "document", "drawing", "dstrike",
    "eastAsia", "eastAsiaTheme", "emboss", "equalWidth", "even", "evenAndOddHeaders", "fill",
    "firstLine", "firstLineChars", "fldChar", "fldCharType", "fldSimple", "fmt", "font", "footer",
    "footerReference", "ftr", "gridAfter", "gridBefore", "gridCol", "gridSpan", "gutter", "h",
    "hAnsi", "hAnsiTheme", "hMerge", "hRule", "hanging", "hangingChars", "hdr", "header",
    "headerReference", "hidden", "highlight", "hint", "history", "horzAnchor", "hyperlink", "i",
    "iCs", "id", "ilvl", "imprint", "ind", "ins", "insideH", "insideV", "instr", "instrText",
    "isLgl", "jc", "lastRenderedPageBreak", "leader", "left", "leftChars", "leftFromText", "legacy",
    "legacyIndent", "legacySpace", "line", "linePitch", "lineRule", "lvl", "lvlJc", "lvlOverride",
    "lvlRestart", "lvlText", "multiLevelType", "name", "nsid", "num", "numFmt", "numId", "numPr",
    "numStyleLink", "numbering", "object", "orient", "outline", "p", "pBdr", "pPr", "pPrChange",
    "pPrDefault", "pStyle", "pgMar", "pgNumType", "pgSz", "pict", "pos", "r", "rFonts", "rPr",
    "rPrChange", "rPrDefault", "rStyle", "right", "rightChars", "rightFromText", "rsidP", "rsidR",
    "rsidRDefault", "rsidRPr", "rsidSect", "rtl", "sdt", "sdtContent", "sectPr", "sectPrChange",
    "sep", "settings", "shadow", "shd", "smallCaps", "smartTag", "snapToGrid", "space", "spacing",
    "start", "startOverride", "strike", "style", "styleId", "styleLink", "styles", "subDoc", "suff",
    "sym", "sz", "szCs", "t", "tab", "tabs", "tbl", "tblBorders", "tblCellMar", "tblCellSpacing",
    "tblGrid", "tblGridChange", "tblInd", "tblLayout", "tblLook", "tblOverlap", "tblPr",
    "tblPrChange", "tblPrEx", "tblStyle", "tblStyleColBandSize", "tblStylePr",
    "tblStyleRowBandSize", "tblW", "tblpPr", "tblpX", "tblpXSpec", "tblpY", "tblpYSpec", "tc",
    "tcBorders", "tcMar", "tcPr", "tcPrChange", "tcW", "tentative", "themeColor", "themeFontLang",
    "themeShade", "themeTint", "titlePg", "tl2br", "tmpl", "tooltip", "top", "topFromText", "tplc",
    "tr", "tr2bl", "trHeight", "trPr", "trPrChange", "txbxContent", "type", "u", "vAlign", "vMerge",
    "val", "vanish", "vertAlign", "vertAnchor", "w", "wordWrap",
};
constexpr const char *kNames14[] = { // VML Excel extensions
    "Anchor", "ClientData",
};
// 15: VML Office extensions: no names
constexpr const char *kNames16[] = { // VML Word extensions
    "wrap",
};
constexpr const char *kNames17[] = { // VML
    "arc", "background", "curve", "f", "fill", "formulas", "group", "image", "imagedata", "line",
    "oval", "polyline", "rect", "roundrect", "shape", "shapetype", "stroke", "textbox",
};

// Where each first byte's names start in a sorted table (entry 256: the
// count), worked out as the program is built.
struct FirstBytes {
  uint16_t at[257];
};

template <size_t N>
constexpr FirstBytes firstBytesOf(const char *const (&names)[N]) {
  static_assert(N < 0xFFFF, "a name table's positions fit 16 bits");
  FirstBytes f = {};
  size_t i = 0;
  for (int b = 0; b < 256; b++) {
    f.at[b] = (uint16_t)i;
    while (i < N && (unsigned char)names[i][0] == b) i++;
  }
  f.at[256] = (uint16_t)N;
  return f;
}

template <size_t N, const char *const (&names)[N]>
constexpr FirstBytes firstBytes = firstBytesOf(names);

#define TABLE(n) {(uint32_t)(sizeof kNames##n / sizeof kNames##n[0]), kNames##n, firstBytes<sizeof kNames##n / sizeof kNames##n[0], kNames##n>.at}

} // namespace

const char *const Ooxml_namespaceUris[Ooxml_Slot_Count] = {
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/diagram",
    "http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/package/2006/relationships",
    "http://schemas.openxmlformats.org/presentationml/2006/main",
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "urn:schemas-microsoft-com:office:excel",
    "urn:schemas-microsoft-com:office:office",
    "urn:schemas-microsoft-com:office:word",
    "urn:schemas-microsoft-com:vml",
};

const Ooxml_NameTable Ooxml_nameTables[Ooxml_Slot_Count] = {
    TABLE(0),  TABLE(1),  TABLE(2),  TABLE(3),  TABLE(4),  TABLE(5),
    TABLE(6),  TABLE(7),  TABLE(8),  TABLE(9),  TABLE(10), TABLE(11),
    TABLE(12), TABLE(13), TABLE(14), {0, nullptr, nullptr}, TABLE(16), TABLE(17),
};

int Ooxml_Context_create(Kelda_Context *context, File *file, Edr *document, void *translationData,
                         Ooxml_Context **out) {
  if (out != nullptr) *out = nullptr;
  if (context == nullptr || document == nullptr || out == nullptr) return Error_MissingArgument;
  Ooxml_Context *c = (Ooxml_Context *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  int err = Opc_createFromFile(context, file, Opc_Mode_Read, &c->package);
  if (err != 0) {
    Pal_Mem_free(c);
    return err;
  }
  c->context = context;
  c->document = document;
  c->translationData = translationData;
  c->file = file;
  c->direct = Pal_Properties_getInt(context, context->properties, "OoxmlDirect", 0) != 0 ? 1 : 0;
  int32_t fileType = 0;
  Edr_getMime(document, nullptr, &fileType);
  c->fileType = fileType;
  for (int slot = 0; slot < Ooxml_Slot_Count; slot++) c->names[slot] = Ooxml_nameTables[slot];
  *out = c;
  return 0;
}

void Ooxml_Context_destroy(Ooxml_Context *context) {
  if (context == nullptr) return;
  Error_signalOomIfOom(Opc_destroy(context->package));
  ArrayListStruct_destroy(&context->readerList);
  Pal_Mem_free(context);
}
