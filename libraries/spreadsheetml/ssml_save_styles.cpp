// The styles writer of the .xlsx save: number formats, fonts, fills,
// borders and cell formats from the workbook model; everything else of the
// source styles part (differential formats, table styles, colours) copied.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const char *const BorderStyles[] = {"", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
                                    "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                    "slantDashDot"};
const char *const Patterns[] = {"none", "solid", "darkGray", "mediumGray", "lightGray", "gray125", "gray0625",
                                "darkHorizontal", "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis",
                                "lightHorizontal", "lightVertical", "lightDown", "lightUp", "lightGrid", "lightTrellis"};
const char *const Horizontal[] = {nullptr, "left", "center", "right", "fill", "justify", "centerContinuous", nullptr};

// An RGBA colour (red first) as ARGB hex; an unset alpha reads as opaque.
void argb(const uint8_t rgba[4], char out[9]) {
  Pal_sprintf(out, "%02X%02X%02X%02X", rgba[3] != 0 ? rgba[3] : 0xFF, rgba[0], rgba[1], rgba[2]);
}

// The colour a palette index (or 240 and its own colour) stands for.
void resolve(const CompactTable_Workbook *wb, uint8_t index, const uint8_t own[4], uint8_t out[4]) {
  static const uint8_t Black[4] = {0, 0, 0, 255}, White[4] = {255, 255, 255, 255};
  if (index == CompactTable_OwnColour) memcpy(out, own, 4);
  else if (index < 56) memcpy(out, wb->palette[index], 4);
  else if (index == 65) memcpy(out, White, 4);
  else if (index == 64 || index == 63 || index == 127) memcpy(out, Black, 4);
  else memcpy(out, own, 4);
}

int colourElement(Ssml_SaveContext *ctx, const char *name, const uint8_t rgba[4]) {
  char hex[9];
  argb(rgba, hex);
  const char *pairs[] = {"rgb", hex, nullptr};
  return Ssml_Save_leaf(ctx, name, pairs);
}

int writeFontPropsOf(Ssml_SaveContext *ctx, const Edr_StyleRule *rule, const char *nameElement) {
  int err = 0;
  int weight = rule != nullptr ? Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontWeight) : 0;
  if (weight == Edr_StyleV_Bold || weight == Edr_StyleV_Bolder || (weight >= Edr_StyleV_W600 && weight <= Edr_StyleV_W900))
    err = Ssml_Save_leaf(ctx, "b", nullptr);
  if (err == 0 && rule != nullptr && Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontStyle) == Edr_StyleV_Italic)
    err = Ssml_Save_leaf(ctx, "i", nullptr);
  if (err == 0 && rule != nullptr && Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaUnderlineType) != nullptr) {
    int u = Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_KeldaUnderlineType);
    const char *val = u == Edr_StyleV_SingleAccounting   ? "singleAccounting"
                      : u == Edr_StyleV_DoubleAccounting ? "doubleAccounting"
                      : u == Edr_StyleV_Double           ? "double"
                                                         : nullptr;
    if (u != Edr_StyleV_None) {
      const char *pairs[] = {"val", val, nullptr};
      err = Ssml_Save_leaf(ctx, "u", pairs);
    }
  }
  if (err == 0 && rule != nullptr && Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_TextDecoration) == Edr_StyleV_LineThrough)
    err = Ssml_Save_leaf(ctx, "strike", nullptr);
  if (err == 0 && rule != nullptr) {
    int v = Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_VerticalAlign);
    if (v == Edr_StyleV_Sub || v == Edr_StyleV_Super) {
      const char *pairs[] = {"val", v == Edr_StyleV_Sub ? "subscript" : "superscript", nullptr};
      err = Ssml_Save_leaf(ctx, "vertAlign", pairs);
    }
  }
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_FontSize) : nullptr;
  int64_t points = 11;
  if (p != nullptr) points = (((int64_t)Edr_Style_getPropertyLength(p) * 1440 + 0x8000) >> 16) / 20;
  char b[32];
  Pal_sprintf(b, "%d", (int)points);
  const char *size[] = {"val", b, nullptr};
  if (err == 0) err = Ssml_Save_leaf(ctx, "sz", size);
  p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Color) : nullptr;
  uint8_t rgba[4] = {0, 0, 0, 255};
  if (p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV__Color) memcpy(rgba, Edr_Style_getPropertyColor(p), 4);
  else if (ctx->workbook != nullptr) memcpy(rgba, ctx->workbook->palette[0], 4);
  if (err == 0) err = colourElement(ctx, "color", rgba);
  p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily) : nullptr;
  uint16_t *family = p != nullptr ? Edr_Style_getPropertyString(p) : nullptr;
  char *name = nullptr;
  if (err == 0 && family != nullptr) err = Ssml_Save_utf8(family, &name);
  const char *pairs[] = {"val", name != nullptr ? name : "Calibri", nullptr};
  if (err == 0) err = Ssml_Save_leaf(ctx, nameElement, pairs);
  Pal_Mem_free(name);
  Pal_Mem_free(family);
  return err;
}

int writeBorderLine(Ssml_SaveContext *ctx, const CompactTable_XF *xf, int side, const char *name) {
  uint32_t style = xf->borderStyle[side];
  int err = Ssml_Save_open(ctx, name, nullptr);
  if (err == 0 && style >= 1 && style <= 13) {
    err = Ssml_Save_attr(ctx, "style", BorderStyles[style]);
    if (err == 0) err = colourElement(ctx, "color", xf->borderColour[side]);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

struct FillKey {
  uint32_t pattern;
  uint8_t fore[4], back[4];
};

bool sameBorder(const CompactTable_XF *a, const CompactTable_XF *b) {
  for (int s = 0; s < 6; s++) {
    if (a->borderStyle[s] != b->borderStyle[s] || a->borderIndex[s] != b->borderIndex[s]) return false;
    if (a->borderIndex[s] == CompactTable_OwnColour && memcmp(a->borderColour[s], b->borderColour[s], 4) != 0) return false;
  }
  return true;
}

// Fills and borders collected from the cell formats: the index of each
// format's entry, written in first-use order.
struct Collected {
  FillKey *fills;
  int32_t fillCount;
  int32_t *fillOf;
  int32_t *borderFirst; // the first XF of each border
  int32_t borderCount;
  int32_t *borderOf;
};

void freeCollected(Collected *c) {
  Pal_Mem_free(c->fills);
  Pal_Mem_free(c->fillOf);
  Pal_Mem_free(c->borderFirst);
  Pal_Mem_free(c->borderOf);
}

// Equal entries are found through a small open-addressed hash of each
// kind, so many formats stay linear.
uint32_t hashBytes(const void *p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ ((const uint8_t *)p)[i]) * 16777619u;
  return h;
}

int collect(const CompactTable_Workbook *wb, Collected *c) {
  int32_t n = wb->xfCount;
  int32_t capacity = 2 + n;
  int32_t slots = 16;
  while (slots < capacity * 2) slots *= 2;
  c->fills = (FillKey *)Pal_Mem_calloc((size_t)capacity, sizeof(FillKey));
  c->fillOf = (int32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(int32_t));
  c->borderFirst = (int32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(int32_t));
  c->borderOf = (int32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(int32_t));
  int32_t *fillSlots = (int32_t *)Pal_Mem_malloc((size_t)slots * sizeof(int32_t));
  int32_t *borderSlots = (int32_t *)Pal_Mem_malloc((size_t)slots * sizeof(int32_t));
  int err = 0;
  if (c->fills == nullptr || c->fillOf == nullptr || c->borderFirst == nullptr || c->borderOf == nullptr ||
      fillSlots == nullptr || borderSlots == nullptr)
    err = Error_OutOfMemory;
  if (err == 0) {
    for (int32_t i = 0; i < slots; i++) fillSlots[i] = borderSlots[i] = -1;
    c->fills[0] = {0, {0}, {0}};
    c->fills[1] = {5, {0}, {0}};
    for (int k = 0; k < 2; k++) {
      memcpy(c->fills[k].fore, wb->palette[0], 4);
      memcpy(c->fills[k].back, wb->palette[1], 4);
    }
    c->fillCount = 2;
    for (int k = 0; k < 2; k++) {
      uint32_t h = hashBytes(&c->fills[k], sizeof(FillKey)) & (uint32_t)(slots - 1);
      while (fillSlots[h] != -1) h = (h + 1) & (uint32_t)(slots - 1);
      fillSlots[h] = k;
    }
    for (int32_t i = 0; i < n; i++) {
      const CompactTable_XF *xf = &wb->xfs[i];
      FillKey key = {};
      key.pattern = xf->fls;
      resolve(wb, xf->icvFore, xf->rgbFore, key.fore);
      resolve(wb, xf->icvBack, xf->rgbBack, key.back);
      uint32_t h = hashBytes(&key, sizeof key) & (uint32_t)(slots - 1);
      int32_t found = -1;
      while (fillSlots[h] != -1) {
        if (memcmp(&c->fills[fillSlots[h]], &key, sizeof key) == 0) {
          found = fillSlots[h];
          break;
        }
        h = (h + 1) & (uint32_t)(slots - 1);
      }
      if (found < 0) {
        found = c->fillCount++;
        c->fills[found] = key;
        fillSlots[h] = found;
      }
      c->fillOf[i] = found;
      // Borders: hashed by styles and indexes, own colours compared after.
      uint8_t bkey[6 * 5];
      for (int s = 0; s < 6; s++) {
        bkey[s * 5] = (uint8_t)xf->borderStyle[s];
        bkey[s * 5 + 1] = xf->borderIndex[s];
        if (xf->borderIndex[s] == CompactTable_OwnColour) memcpy(bkey + s * 5 + 2, xf->borderColour[s], 3);
        else memset(bkey + s * 5 + 2, 0, 3);
      }
      h = hashBytes(bkey, sizeof bkey) & (uint32_t)(slots - 1);
      found = -1;
      while (borderSlots[h] != -1) {
        if (sameBorder(&wb->xfs[c->borderFirst[borderSlots[h]]], xf)) {
          found = borderSlots[h];
          break;
        }
        h = (h + 1) & (uint32_t)(slots - 1);
      }
      if (found < 0) {
        found = c->borderCount++;
        c->borderFirst[found] = i;
        borderSlots[h] = found;
      }
      c->borderOf[i] = found;
    }
  }
  Pal_Mem_free(fillSlots);
  Pal_Mem_free(borderSlots);
  return err;
}

int writeModelStyles(Ssml_SaveContext *ctx) {
  const CompactTable_Workbook *wb = ctx->workbook;
  int err = 0;
  int32_t formats = 0;
  for (int32_t id = 50; id < wb->formatCount; id++)
    if (wb->formats[id] != nullptr) formats++;
  if (formats > 0) {
    err = Ssml_Save_open(ctx, "numFmts", nullptr);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "count", formats);
    for (int32_t id = 50; id < wb->formatCount && err == 0; id++) {
      if (wb->formats[id] == nullptr) continue;
      char *code = nullptr, b[16];
      err = Ssml_Save_utf8(wb->formats[id], &code);
      Pal_sprintf(b, "%d", id);
      const char *pairs[] = {"numFmtId", b, "formatCode", code, nullptr};
      if (err == 0) err = Ssml_Save_leaf(ctx, "numFmt", pairs);
      Pal_Mem_free(code);
    }
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_open(ctx, "fonts", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "count", wb->fontRuleCount);
  for (int32_t i = 0; i < wb->fontRuleCount && err == 0; i++) {
    err = Ssml_Save_open(ctx, "font", nullptr);
    if (err == 0) err = writeFontPropsOf(ctx, wb->fontRules[i], "name");
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  Collected c = {};
  if (err == 0) err = collect(wb, &c);
  if (err == 0) err = Ssml_Save_open(ctx, "fills", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "count", c.fillCount);
  for (int32_t i = 0; i < c.fillCount && err == 0; i++) {
    err = Ssml_Save_open(ctx, "fill", nullptr);
    const FillKey &f = c.fills[i];
    const char *pattern = f.pattern < sizeof Patterns / sizeof Patterns[0] ? Patterns[f.pattern] : "";
    if (err == 0) err = Ssml_Save_open(ctx, "patternFill", nullptr);
    if (err == 0) err = Ssml_Save_attr(ctx, "patternType", i == 0 ? "none" : i == 1 ? "gray125" : pattern);
    if (err == 0 && i >= 2) err = colourElement(ctx, "fgColor", f.fore);
    if (err == 0 && i >= 2) err = colourElement(ctx, "bgColor", f.back);
    if (err == 0) err = Ssml_Save_close(ctx);
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  if (err == 0 && c.borderCount > 0) {
    err = Ssml_Save_open(ctx, "borders", nullptr);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "count", c.borderCount);
    for (int32_t i = 0; i < c.borderCount && err == 0; i++) {
      const CompactTable_XF *xf = &wb->xfs[c.borderFirst[i]];
      auto drawn = [](uint32_t s) { return s != 0 && s != 14; };
      err = Ssml_Save_open(ctx, "border", nullptr);
      if (err == 0 && drawn(xf->borderStyle[4])) err = Ssml_Save_attr(ctx, "diagonalUp", "1");
      if (err == 0 && drawn(xf->borderStyle[5])) err = Ssml_Save_attr(ctx, "diagonalDown", "1");
      if (err == 0) err = writeBorderLine(ctx, xf, 2, "left");
      if (err == 0) err = writeBorderLine(ctx, xf, 3, "right");
      if (err == 0) err = writeBorderLine(ctx, xf, 1, "top");
      if (err == 0) err = writeBorderLine(ctx, xf, 0, "bottom");
      if (err == 0) err = writeBorderLine(ctx, xf, drawn(xf->borderStyle[5]) ? 5 : 4, "diagonal");
      if (err == 0) err = Ssml_Save_close(ctx);
    }
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_open(ctx, "cellXfs", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "count", wb->xfCount);
  for (int32_t i = 0; i < wb->xfCount && err == 0; i++) {
    const CompactTable_XF *xf = &wb->xfs[i];
    int32_t font = xf->font < wb->fontRuleCount ? xf->font : 0;
    err = Ssml_Save_open(ctx, "xf", nullptr);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "numFmtId", xf->ifmt);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "fontId", font);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "fillId", c.fillOf[i]);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "borderId", c.borderOf[i]);
    if (err == 0) err = Ssml_Save_attr(ctx, "xfId", "0");
    if (err == 0 && (xf->editFlags & 4)) err = Ssml_Save_attr(ctx, "quotePrefix", "1");
    if (err == 0 && xf->ifmt != 0) err = Ssml_Save_attr(ctx, "applyNumberFormat", "1");
    if (err == 0 && font != 0) err = Ssml_Save_attr(ctx, "applyFont", "1");
    if (err == 0 && c.fillOf[i] > 0) err = Ssml_Save_attr(ctx, "applyFill", "1");
    if (err == 0 && c.borderOf[i] > 0) err = Ssml_Save_attr(ctx, "applyBorder", "1");
    const char *horizontal = Horizontal[xf->grbit2 & 7];
    uint32_t v = xf->grbit2 & 0x70;
    const char *vertical = v == 0 ? "top" : v == 16 ? "center" : v == 48 ? "justify" : v == 64 ? "distributed" : nullptr;
    bool wrap = (xf->grbit2 & 8) != 0;
    int rotation = xf->grbit2 >> 8 & 0xFF;
    if (err == 0 && (horizontal != nullptr || vertical != nullptr || wrap || xf->cIndent != 0 || rotation != 0)) {
      err = Ssml_Save_open(ctx, "alignment", nullptr);
      if (err == 0 && horizontal != nullptr) err = Ssml_Save_attr(ctx, "horizontal", horizontal);
      if (err == 0 && vertical != nullptr) err = Ssml_Save_attr(ctx, "vertical", vertical);
      if (err == 0 && wrap) err = Ssml_Save_attr(ctx, "wrapText", "1");
      if (err == 0 && xf->cIndent != 0) err = Ssml_Save_attrInt(ctx, "indent", xf->cIndent);
      if (err == 0 && rotation != 0) err = Ssml_Save_attrInt(ctx, "textRotation", rotation);
      if (err == 0) err = Ssml_Save_close(ctx);
    }
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  freeCollected(&c);
  return err;
}

bool ownedByModel(const char *local) {
  static const char *const Owned[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles"};
  if (local == nullptr) return false;
  for (const char *o : Owned)
    if (strcmp(o, local) == 0) return true;
  return false;
}

void XMLCALL stylesStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth++;
  if (ctx->skipping) return;
  int err = 0;
  Ssml_Utils_freeTempBuffer(&ctx->text);
  if (ctx->depth == 1) {
    // The source's root with its namespace declarations, then the model's
    // part in the source's prefix.
    err = Ssml_Save_rootPrefix(ctx, attributes);
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
    if (err == 0) err = writeModelStyles(ctx);
    ctx->partFlag = 1;
  } else if (ctx->depth == 2 && ownedByModel(Ssml_Save_localName(ctx, name))) {
    ctx->skipping = 1;
    ctx->skipDepth = ctx->depth - 1;
  } else {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void installStyles(XML_Parser parser) { XML_SetElementHandler(parser, stylesStart, Ssml_Save_copyEnd); }

} // namespace

int Ssml_Save_Stylesheet_writeFontProps(Ssml_SaveContext *ctx, int fontIndex) {
  if (ctx == nullptr) return Error_MissingArgument;
  const Edr_StyleRule *rule = ctx->workbook != nullptr && fontIndex >= 0 && fontIndex < ctx->workbook->fontRuleCount
                                  ? ctx->workbook->fontRules[fontIndex]
                                  : nullptr;
  return writeFontPropsOf(ctx, rule, "rFont");
}

int Ssml_Save_Stylesheet_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr) return Error_MissingArgument;
  uint16_t *fresh = nullptr;
  int err = 0;
  if (partName == nullptr) {
    fresh = ustrdupchar("/xl/styles.xml");
    uint16_t *target = ustrdupchar("styles.xml");
    if (fresh == nullptr || target == nullptr) err = Error_OutOfMemory;
    if (err == 0)
      err = Ssml_Save_addWorkbookRel(ctx, target, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", nullptr);
    if (err == 0)
      err = Ssml_Save_addContentType(ctx, fresh, "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
    Pal_Mem_free(target);
    partName = fresh;
  }
  if (err == 0) err = Ssml_Save_createPart(ctx, partName);
  if (err == 0) {
    if (fresh == nullptr && ctx->source != nullptr) {
      err = Ssml_Save_parsePart(ctx, partName, installStyles);
    } else {
      err = XmlWriter_defaultNamespace(ctx->writer, ctx->mainNamespace);
      if (err == 0) err = XmlWriter_startElement(ctx->writer, "styleSheet");
      if (err == 0) err = writeModelStyles(ctx);
      if (err == 0) err = Ssml_Save_close(ctx);
    }
    int closeErr = Ssml_Save_closePart(ctx);
    if (err == 0) err = closeErr;
    else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Pal_Mem_free(fresh);
  return err;
}
