// The styles writer of the .xlsx save: number formats, fonts, fills,
// borders and cell formats from the workbook model; everything else of the
// source styles part (named styles, differential formats, table styles,
// colours) copied. The source's fills and borders keep their positions,
// which its named styles refer to, and a colour the model still holds as
// it was read is named as the source named it (by theme and tint, palette
// index, as automatic or by RGB); an edited one is written by its RGB.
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

// A colour element as the source named it; nothing when the source had no
// such element.
int keptColourElement(Ssml_SaveContext *ctx, const char *name, const CompactTable_ColourRef *ref) {
  if ((ref->given & CompactTable_ColourRef_Read) == 0) return 0;
  char indexed[16], theme[16];
  const char *pairs[11];
  int n = 0;
  if (ref->given & CompactTable_ColourRef_Auto) pairs[n++] = "auto", pairs[n++] = ref->automatic ? "1" : "0";
  if (ref->given & CompactTable_ColourRef_Indexed) {
    Pal_sprintf(indexed, "%d", (int)ref->indexed);
    pairs[n++] = "indexed", pairs[n++] = indexed;
  }
  if (ref->given & CompactTable_ColourRef_Rgb) pairs[n++] = "rgb", pairs[n++] = ref->rgb;
  if (ref->given & CompactTable_ColourRef_Theme) {
    Pal_sprintf(theme, "%d", (int)ref->theme);
    pairs[n++] = "theme", pairs[n++] = theme;
  }
  if (ref->given & CompactTable_ColourRef_Tint) pairs[n++] = "tint", pairs[n++] = ref->tint;
  pairs[n] = nullptr;
  return Ssml_Save_leaf(ctx, name, pairs);
}

// The colour as the source named it (ref given), else by its RGB.
int colourOrKept(Ssml_SaveContext *ctx, const char *name, const uint8_t rgba[4], const CompactTable_ColourRef *ref) {
  return ref != nullptr ? keptColourElement(ctx, name, ref) : colourElement(ctx, name, rgba);
}

const CompactTable_KeptStyles *keptStyles(const Ssml_SaveContext *ctx) {
  return ctx->workbook != nullptr ? ctx->workbook->keptStyles : nullptr;
}

// The source font of the index, or null.
const CompactTable_KeptFont *keptFont(const Ssml_SaveContext *ctx, int32_t index) {
  const CompactTable_KeptStyles *k = keptStyles(ctx);
  return k != nullptr && index >= 0 && index < k->fontCount ? &k->fonts[index] : nullptr;
}

int writeFontPropsOf(Ssml_SaveContext *ctx, const Edr_StyleRule *rule, const char *nameElement,
                     const CompactTable_KeptFont *kept) {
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
  // In hundredths of a point, written with the fraction read (10.5, 8.25).
  int64_t hundredths = 1100;
  if (p != nullptr) hundredths = ((int64_t)Edr_Style_getPropertyLength(p) * 7200 + 0x8000) >> 16;
  char b[32];
  if (hundredths % 100 == 0)
    Pal_sprintf(b, "%d", (int)(hundredths / 100));
  else if (hundredths % 10 == 0)
    Pal_sprintf(b, "%d.%d", (int)(hundredths / 100), (int)(hundredths % 100 / 10));
  else
    Pal_sprintf(b, "%d.%02d", (int)(hundredths / 100), (int)(hundredths % 100));
  const char *size[] = {"val", b, nullptr};
  if (err == 0) err = Ssml_Save_leaf(ctx, "sz", size);
  // The colour as the source named it while the rule still holds the
  // colour read from there; an edited colour by its RGB.
  uint8_t rgba[4] = {0, 0, 0, 255};
  int has = Ssml_Stylesheet_fontRuleColour(rule, rgba);
  if (!has && ctx->workbook != nullptr) memcpy(rgba, ctx->workbook->palette[0], 4);
  bool same =
      kept != nullptr && kept->named && kept->hasColour == has && (!has || memcmp(kept->colour, rgba, 4) == 0);
  if (err == 0) err = colourOrKept(ctx, "color", rgba, same ? &kept->ref : nullptr);
  p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily) : nullptr;
  uint16_t *family = p != nullptr ? Edr_Style_getPropertyString(p) : nullptr;
  char *name = nullptr;
  if (err == 0 && family != nullptr) err = Ssml_Save_utf8(family, &name);
  const char *pairs[] = {"val", name != nullptr ? name : "Calibri", nullptr};
  if (err == 0) err = Ssml_Save_leaf(ctx, nameElement, pairs);
  // The family class, character set and scheme read with the font, while
  // it keeps the name read (a scheme would otherwise name another font).
  const uint16_t calibri[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
  if (kept != nullptr && kept->given != 0 &&
      kept->nameHash == CompactTable_KeptFont_nameHash(family != nullptr ? family : calibri)) {
    char number[16];
    const char *one[] = {"val", number, nullptr};
    if (err == 0 && (kept->given & CompactTable_KeptFont_Family)) {
      Pal_sprintf(number, "%d", (int)kept->family);
      err = Ssml_Save_leaf(ctx, "family", one);
    }
    if (err == 0 && (kept->given & CompactTable_KeptFont_Charset)) {
      Pal_sprintf(number, "%d", (int)kept->charset);
      err = Ssml_Save_leaf(ctx, "charset", one);
    }
    if (err == 0 && (kept->given & CompactTable_KeptFont_Scheme) && kept->scheme >= 1 && kept->scheme <= 3) {
      static const char *const schemes[] = {"major", "minor", "none"};
      const char *scheme[] = {"val", schemes[kept->scheme - 1], nullptr};
      err = Ssml_Save_leaf(ctx, "scheme", scheme);
    }
  }
  Pal_Mem_free(name);
  Pal_Mem_free(family);
  return err;
}

struct FillKey {
  uint32_t pattern;
  uint8_t fore[4], back[4];
};

// A written fill: its pattern and colours, and the source fill whose
// colours it names as the source did (or null: by RGB).
struct FillEntry {
  FillKey key;
  const CompactTable_KeptFill *kept;
};

// What tells borders apart: the six line styles and palette indexes, and
// the colours of the sides that have their own.
struct BorderKey {
  uint8_t style[6];
  uint8_t index[6];
  uint8_t colour[6][4];
};

struct BorderEntry {
  BorderKey key;
  uint32_t style[6];
  uint8_t colour[6][4];
  const CompactTable_KeptBorder *kept;
};

void borderEntry(const uint32_t style[6], const uint8_t index[6], const uint8_t colour[6][4], BorderEntry *out) {
  memset(out, 0, sizeof *out);
  for (int s = 0; s < 6; s++) {
    out->key.style[s] = (uint8_t)style[s];
    out->key.index[s] = index[s];
    if (index[s] == CompactTable_OwnColour) memcpy(out->key.colour[s], colour[s], 4);
    out->style[s] = style[s];
    memcpy(out->colour[s], colour[s], 4);
  }
}

// Fills and borders: the source's lists in their order (so that what
// names them by position, the source's named styles, still finds them),
// then those of cell formats that no longer match their source entry, each
// written once; the index of each format's entry.
struct Collected {
  FillEntry *fills;
  int32_t fillCount;
  int32_t *fillOf;
  BorderEntry *borders;
  int32_t borderCount;
  int32_t *borderOf;
};

void freeCollected(Collected *c) {
  Pal_Mem_free(c->fills);
  Pal_Mem_free(c->fillOf);
  Pal_Mem_free(c->borders);
  Pal_Mem_free(c->borderOf);
}

// Equal entries are found through a small open-addressed hash of each
// kind, so many formats stay linear.
uint32_t hashBytes(const void *p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ ((const uint8_t *)p)[i]) * 16777619u;
  return h;
}

// An open-addressed table of the indexes of entries, by their keys.
template <typename Entry, typename Key>
struct Index {
  int32_t *slots;
  uint32_t mask;
  Entry *entries;

  void place(int32_t at) {
    uint32_t h = hashBytes(&entries[at].key, sizeof(Key)) & mask;
    while (slots[h] != -1) h = (h + 1) & mask;
    slots[h] = at;
  }
  // The index of an entry of the key, or -1 with *slot where it would go.
  int32_t find(const Key &key, uint32_t *slot) const {
    uint32_t h = hashBytes(&key, sizeof key) & mask;
    while (slots[h] != -1) {
      if (memcmp(&entries[slots[h]].key, &key, sizeof key) == 0) return slots[h];
      h = (h + 1) & mask;
    }
    *slot = h;
    return -1;
  }
};

bool sameFill(const FillKey &key, const CompactTable_KeptFill &kept) {
  return key.pattern == kept.pattern && memcmp(key.fore, kept.fore, 4) == 0 && memcmp(key.back, kept.back, 4) == 0;
}

int collect(const CompactTable_Workbook *wb, Collected *c) {
  const CompactTable_KeptStyles *k = wb->keptStyles;
  int32_t keptFills = k != nullptr ? k->fillCount : 0, keptBorders = k != nullptr ? k->borderCount : 0;
  int32_t n = wb->xfCount;
  int32_t fillCapacity = 2 + keptFills + n, borderCapacity = keptBorders + n;
  int32_t slots = 16;
  while (slots < (fillCapacity > borderCapacity ? fillCapacity : borderCapacity) * 2) slots *= 2;
  c->fills = (FillEntry *)Pal_Mem_calloc((size_t)fillCapacity, sizeof(FillEntry));
  c->fillOf = (int32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(int32_t));
  c->borders = (BorderEntry *)Pal_Mem_calloc((size_t)borderCapacity + 1, sizeof(BorderEntry));
  c->borderOf = (int32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(int32_t));
  int32_t *fillSlots = (int32_t *)Pal_Mem_malloc((size_t)slots * sizeof(int32_t));
  int32_t *borderSlots = (int32_t *)Pal_Mem_malloc((size_t)slots * sizeof(int32_t));
  int err = 0;
  if (c->fills == nullptr || c->fillOf == nullptr || c->borders == nullptr || c->borderOf == nullptr ||
      fillSlots == nullptr || borderSlots == nullptr)
    err = Error_OutOfMemory;
  if (err == 0) {
    for (int32_t i = 0; i < slots; i++) fillSlots[i] = borderSlots[i] = -1;
    Index<FillEntry, FillKey> fills = {fillSlots, (uint32_t)(slots - 1), c->fills};
    Index<BorderEntry, BorderKey> borders = {borderSlots, (uint32_t)(slots - 1), c->borders};
    // The first two fills are always none and gray125, without colours;
    // the source's first two stand for them only where they are the same.
    static const uint32_t Fixed[2] = {0, 5};
    for (int i = 0; i < 2; i++) {
      c->fills[i].key.pattern = Fixed[i];
      memcpy(c->fills[i].key.fore, wb->palette[0], 4);
      memcpy(c->fills[i].key.back, wb->palette[1], 4);
    }
    c->fillCount = 2;
    for (int32_t i = 2; i < keptFills; i++) {
      const CompactTable_KeptFill *f = &k->fills[i];
      c->fills[i].key.pattern = f->pattern;
      memcpy(c->fills[i].key.fore, f->fore, 4);
      memcpy(c->fills[i].key.back, f->back, 4);
      c->fills[i].kept = f;
      c->fillCount++;
    }
    for (int32_t i = 0; i < c->fillCount; i++) fills.place(i);
    for (int32_t i = 0; i < keptBorders; i++) {
      const CompactTable_KeptBorder *b = &k->borders[i];
      borderEntry(b->style, b->index, b->colour, &c->borders[i]);
      c->borders[i].kept = b;
      borders.place(i);
    }
    c->borderCount = keptBorders;
    for (int32_t i = 0; i < n; i++) {
      const CompactTable_XF *xf = &wb->xfs[i];
      FillKey key = {};
      key.pattern = xf->fls;
      resolve(wb, xf->icvFore, xf->rgbFore, key.fore);
      resolve(wb, xf->icvBack, xf->rgbBack, key.back);
      // The format's own source fill while it still holds what was read.
      int32_t found = -1, source = (int32_t)xf->fillSource - 1;
      if (source >= 0 && source < keptFills && sameFill(key, k->fills[source])) {
        const CompactTable_KeptFill *f = &k->fills[source];
        if (source >= 2 || ((f->foreRef.given | f->backRef.given) == 0 && f->pattern == Fixed[source])) found = source;
      }
      uint32_t slot = 0;
      if (found < 0) found = fills.find(key, &slot);
      if (found < 0) {
        found = c->fillCount++;
        c->fills[found].key = key;
        fillSlots[slot] = found;
      }
      c->fillOf[i] = found;
      BorderEntry b;
      borderEntry(xf->borderStyle, xf->borderIndex, xf->borderColour, &b);
      found = -1;
      source = (int32_t)xf->borderSource - 1;
      if (source >= 0 && source < keptBorders && memcmp(&c->borders[source].key, &b.key, sizeof b.key) == 0)
        found = source;
      if (found < 0) found = borders.find(b.key, &slot);
      if (found < 0) {
        found = c->borderCount++;
        c->borders[found] = b;
        borderSlots[slot] = found;
      }
      c->borderOf[i] = found;
    }
  }
  Pal_Mem_free(fillSlots);
  Pal_Mem_free(borderSlots);
  return err;
}

int writeBorderLine(Ssml_SaveContext *ctx, const BorderEntry *border, int side, const char *name) {
  uint32_t style = border->style[side];
  int err = Ssml_Save_open(ctx, name, nullptr);
  if (err == 0 && style >= 1 && style <= 13) {
    err = Ssml_Save_attr(ctx, "style", BorderStyles[style]);
    const CompactTable_ColourRef *ref = border->kept != nullptr ? &border->kept->ref[side] : nullptr;
    if (err == 0) err = colourOrKept(ctx, "color", border->colour[side], ref);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

// The number formats, fonts, fills and borders.
int writeListStyles(Ssml_SaveContext *ctx) {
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
    if (err == 0) err = writeFontPropsOf(ctx, wb->fontRules[i], "name", keptFont(ctx, i));
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  Collected c = {};
  if (err == 0) err = collect(wb, &c);
  if (err == 0) err = Ssml_Save_open(ctx, "fills", nullptr);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "count", c.fillCount);
  for (int32_t i = 0; i < c.fillCount && err == 0; i++) {
    err = Ssml_Save_open(ctx, "fill", nullptr);
    const FillEntry &f = c.fills[i];
    const char *pattern = f.key.pattern < sizeof Patterns / sizeof Patterns[0] ? Patterns[f.key.pattern] : "";
    if (err == 0) err = Ssml_Save_open(ctx, "patternFill", nullptr);
    if (err == 0) err = Ssml_Save_attr(ctx, "patternType", i == 0 ? "none" : i == 1 ? "gray125" : pattern);
    const CompactTable_KeptFill *kept = f.kept;
    if (err == 0 && i >= 2) err = colourOrKept(ctx, "fgColor", f.key.fore, kept != nullptr ? &kept->foreRef : nullptr);
    if (err == 0 && i >= 2) err = colourOrKept(ctx, "bgColor", f.key.back, kept != nullptr ? &kept->backRef : nullptr);
    if (err == 0) err = Ssml_Save_close(ctx);
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  if (err == 0 && c.borderCount > 0) {
    err = Ssml_Save_open(ctx, "borders", nullptr);
    if (err == 0) err = Ssml_Save_attrInt(ctx, "count", c.borderCount);
    for (int32_t i = 0; i < c.borderCount && err == 0; i++) {
      const BorderEntry *b = &c.borders[i];
      auto drawn = [](uint32_t s) { return s != 0 && s != 14; };
      err = Ssml_Save_open(ctx, "border", nullptr);
      if (err == 0 && drawn(b->style[4])) err = Ssml_Save_attr(ctx, "diagonalUp", "1");
      if (err == 0 && drawn(b->style[5])) err = Ssml_Save_attr(ctx, "diagonalDown", "1");
      if (err == 0) err = writeBorderLine(ctx, b, 2, "left");
      if (err == 0) err = writeBorderLine(ctx, b, 3, "right");
      if (err == 0) err = writeBorderLine(ctx, b, 1, "top");
      if (err == 0) err = writeBorderLine(ctx, b, 0, "bottom");
      if (err == 0) err = writeBorderLine(ctx, b, drawn(b->style[5]) ? 5 : 4, "diagonal");
      if (err == 0) err = Ssml_Save_close(ctx);
    }
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  freeCollected(&c);
  return err;
}

// The number of named-style formats the source had (copied with it).
int32_t styleXfCount(const Ssml_SaveContext *ctx) {
  const CompactTable_KeptStyles *k = keptStyles(ctx);
  return k != nullptr ? k->styleXfCount : 0;
}

// The cell formats, each naming its named style; a source without named
// styles gets the one plain style they all name.
int writeCellFormats(Ssml_SaveContext *ctx) {
  const CompactTable_Workbook *wb = ctx->workbook;
  int32_t styles = styleXfCount(ctx);
  int err = 0;
  if (styles == 0) {
    err = Ssml_Save_open(ctx, "cellStyleXfs", nullptr);
    if (err == 0) err = Ssml_Save_attr(ctx, "count", "1");
    const char *plain[] = {"numFmtId", "0", "fontId", "0", "fillId", "0", "borderId", "0", nullptr};
    if (err == 0) err = Ssml_Save_leaf(ctx, "xf", plain);
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  Collected c = {};
  if (err == 0) err = collect(wb, &c);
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
    if (err == 0) err = Ssml_Save_attrInt(ctx, "xfId", xf->styleXf < styles ? xf->styleXf : 0);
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

// Filter states of the source part (partFlag bits).
enum { StylesRootWritten = 1, StylesCellFormatsWritten = 2 };

int cellFormatsOnce(Ssml_SaveContext *ctx) {
  if (ctx->partFlag & StylesCellFormatsWritten) return 0;
  ctx->partFlag |= StylesCellFormatsWritten;
  return writeCellFormats(ctx);
}

// The lists the model writes at the root's start.
bool isList(const char *local) {
  static const char *const Lists[] = {"numFmts", "fonts", "fills", "borders"};
  if (local == nullptr) return false;
  for (const char *o : Lists)
    if (strcmp(o, local) == 0) return true;
  return false;
}

bool is(const char *local, const char *name) { return local != nullptr && strcmp(local, name) == 0; }

// The source's children of the root: the lists the model writes are
// replaced (at the root's start), the named styles and their names copied
// as they are, the cell formats written in place of the source's (or
// before the first child that follows them, or at the root's end), and
// everything else copied.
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
    if (err == 0) err = writeListStyles(ctx);
    ctx->partFlag = StylesRootWritten;
  } else if (ctx->depth == 2) {
    const char *local = Ssml_Save_localName(ctx, name);
    bool skip = isList(local) || is(local, "cellXfs");
    if (is(local, "cellStyleXfs")) {
      skip = styleXfCount(ctx) == 0; // then a plain one is written
    } else if (!isList(local)) {
      err = cellFormatsOnce(ctx);
    }
    if (skip) {
      ctx->skipping = 1;
      ctx->skipDepth = ctx->depth - 1;
    } else if (err == 0) {
      err = Ssml_Save_startElement(ctx, name, attributes);
    }
  } else {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void XMLCALL stylesEnd(void *user, const char *name) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  if (ctx->depth == 1 && !ctx->skipping) {
    Ssml_Utils_freeTempBuffer(&ctx->text);
    Ssml_Save_fail(ctx, cellFormatsOnce(ctx));
    if (ctx->error != 0) return;
  }
  Ssml_Save_copyEnd(user, name);
}

void installStyles(XML_Parser parser) { XML_SetElementHandler(parser, stylesStart, stylesEnd); }

} // namespace

int Ssml_Save_Stylesheet_writeFontProps(Ssml_SaveContext *ctx, int fontIndex) {
  if (ctx == nullptr) return Error_MissingArgument;
  const Edr_StyleRule *rule = ctx->workbook != nullptr && fontIndex >= 0 && fontIndex < ctx->workbook->fontRuleCount
                                  ? ctx->workbook->fontRules[fontIndex]
                                  : nullptr;
  return writeFontPropsOf(ctx, rule, "rFont", keptFont(ctx, fontIndex));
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
      if (err == 0) err = writeListStyles(ctx);
      if (err == 0) err = writeCellFormats(ctx);
      if (err == 0) err = Ssml_Save_close(ctx);
    }
    int closeErr = Ssml_Save_closePart(ctx);
    if (err == 0) err = closeErr;
    else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Pal_Mem_free(fresh);
  return err;
}
