// DrawingML tables and their table styles; see drawingml_table.h.
#include "libraries/drawingml/drawingml_table.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// readStyles() uses this path twice: first to probe whether the part exists, then to parse it.
const char kStylesPart[] = "/ppt/tableStyles.xml";

// A tag id combines a namespace slot with a local name. This helper fixes the slot to DrawingMain,
// so is() and child() match elements of that namespace alone, whatever prefix the document uses.
OoxmlTagId A(const char *name) { return Drawingml_tagOf(Ooxml_Slot_DrawingMain, name); }
bool is(const NodeMngr_Node *n, const char *name) { return n != nullptr && n->tagId == A(name); }
NodeMngr_Node *child(const NodeMngr_Node *n, const char *name) { return Drawingml_child(n, A(name)); }

// 2^40 EMU is about 1.2 million inches. It would take some eight million columns of this width for
// their sum to reach the limit of a signed 64-bit integer.
const int64_t kMaxColumnEmu = (int64_t)1 << 40;

// 914400 EMU make one inch. Lengths given to the style rules go through here, or are constants
// already in the same unit, as the default cell margins are.
int32_t inches(int64_t emu) { return Drawingml_fixDiv(emu, 914400); }

// "true"/"false" and integers (non-zero on).
int flagOn(const NodeMngr_Node *n, const char *name) {
  // An absent attribute counts as off. Words are matched exactly in lower case and the rest is
  // parsed as a number, so "1" gives 1 and "0" gives 0.
  const char *v = Drawingml_attr(n, name);
  if (v == nullptr) return 0;
  if (strcmp(v, "true") == 0) return 1;
  if (strcmp(v, "false") == 0) return 0;
  return Pal_atoi(v) != 0;
}

/* ---- names ---- */

struct Names {
  // Type names without a leading dot. They serve as group types in the tree and as type selectors
  // in the base rules.
  int32_t cell, column, row, table;
  int32_t even, first, odd, lastCol, lastRow; // dotted classes
  // The order must match both the first six dotted names in internNames() and the flags array in
  // buildTable(), which index it by position.
  int32_t flags[6];                          // .bandCol .bandRow .firstCol .firstRow .lastCol .lastRow
};

int intern(Edr *doc, const char *text, int32_t *id) {
  int err = Edr_Dict_addCharString(doc, text, id);
  // An id of 0 is reported as a failure, so a caller that sees success can rely on a non-zero id.
  if (err == 0 && *id == 0) err = Error_OutOfMemory;
  return err;
}

// The plain names first, then the dotted classes in a fixed order: a
// group's classes are kept sorted by id, and the cascade names a group by
// its type and classes in that order, so ".lastCol" must come before
// ".lastRow" and both before ".First" for "DCell.lastCol.lastRow" and
// "DCell.lastRow.First" to match.
int internNames(Edr *doc, Names *n) {
  // Four of the nine ids are kept, the ones used as group types. The others are interned for their
  // place in the dictionary and then dropped.
  const char *plain[9] = {"DCell", "DColumn", "DRow", "DTable", "Even", "First", "lastCol", "lastRow", "Odd"};
  int32_t ids[9];
  for (int i = 0; i < 9; i++) {
    int err = intern(doc, plain[i], &ids[i]);
    if (err != 0) return err;
  }
  n->cell = ids[0], n->column = ids[1], n->row = ids[2], n->table = ids[3];
  // The first six go into Names::flags. The four pairs after them are interned without being
  // stored. Within a pair the names follow the same order as the single classes, as the flag
  // column of kParts does too.
  const char *dotted[10] = {".bandCol", ".bandRow", ".firstCol", ".firstRow", ".lastCol", ".lastRow",
                            ".firstCol.firstRow", ".firstRow.lastCol", ".lastCol.lastRow", ".firstCol.lastRow"};
  for (int i = 0; i < 10; i++) {
    int32_t id = 0;
    int err = intern(doc, dotted[i], &id);
    if (err != 0) return err;
    if (i < 6) n->flags[i] = id;
  }
  // The same class serves two purposes: ".lastCol" on the table says the option is switched on,
  // and on a cell it says the cell reaches the last column. ".lastRow" works the same way.
  n->lastCol = n->flags[4], n->lastRow = n->flags[5];
  int err = intern(doc, ".Even", &n->even);
  if (err == 0) err = intern(doc, ".First", &n->first);
  if (err == 0) err = intern(doc, ".Odd", &n->odd);
  return err;
}

/* ---- properties ---- */

int add(Edr_StyleRule *rule, Edr_Style_Property *p) {
  int added = 0;
  int err = Edr_StyleRule_addPropertyUnique(rule, p, &added);
  Edr_Style_destroyProperty(p);
  return err;
}

int addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return add(rule, &p);
}

int addLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return add(rule, &p);
}

int addNumber(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, value);
  return add(rule, &p);
}

// The colour children of node as a property of type; 0 with nothing added
// when it has none.
int addColour(Edr_StyleRule *rule, NodeMngr_Node *node, int32_t type, Drawingml_Theme *theme) {
  Edr_Style_Property p;
  int err = Drawingml_Color_getColor(&p, node, type, theme);
  if (err != 0) return err;
  if (p.valueCode == 0) return 0;
  return add(rule, &p);
}

// A colour of the theme's format scheme: "phClr" stands for the colour
// inside ref, a scheme name for a palette index; then the entry's own
// transforms in order.
int addThemeColour(Edr_StyleRule *rule, const Drawingml_RawColor *raw, NodeMngr_Node *ref, int32_t type,
                   Drawingml_Theme *theme) {
  // The base colour comes from one of three sources: the reference, the theme palette or a literal
  // value. The transforms are then applied to whichever was chosen, so an entry "phClr" with a
  // tint gives the reference's colour, tinted.
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  if (raw->schemeName != nullptr && Pal_strcasecmp(raw->schemeName, "phClr") == 0) {
    int err = Drawingml_Color_getColor(&p, ref, type, theme);
    if (err != 0) return err;
    // A reference without a colour gives the placeholder nothing to stand for, so no property is
    // added and the transforms are skipped.
    if (p.valueCode == 0) return 0;
  } else if (raw->schemeName != nullptr) {
    Edr_Style_setPropertyColorIndex(&p, type, Drawingml_Theme_name2index(theme, raw->schemeName), 255);
  } else {
    Edr_Style_setPropertyColor(&p, type, raw->rgba);
  }
  for (const Drawingml_ColorTransformNode *x = raw->transforms; x != nullptr; x = x->next) {
    int err = Edr_Style_addColorTransform(&p, x->kind, x->value);
    if (err != 0) {
      // add() is not reached on this path, so the property has to be released here.
      Edr_Style_destroyProperty(&p);
      return err;
    }
  }
  return add(rule, &p);
}

// The 1-based idx of a theme reference within count entries.
int themeIndex(const NodeMngr_Node *ref, const Drawingml_Theme *theme, int32_t count, int32_t *index) {
  // With count 3, idx 3 gives index 2, while idx 0, idx 4 and a missing idx are errors. A null
  // theme is an error too, which is how callers reject references when the document supplied no
  // theme.
  int32_t idx = 0;
  if (theme == nullptr || !Drawingml_attrInt(ref, "idx", &idx) || idx < 1 || idx > count)
    return Drawingml_Error_BadColour;
  *index = idx - 1;
  return 0;
}

// theme must be non-null even when realTheme is false, because its fillCount is read before
// themeIndex() can refuse the reference.
int fillRef(Edr_StyleRule *rule, NodeMngr_Node *ref, Drawingml_Theme *theme, bool realTheme) {
  int32_t i = 0;
  int err = themeIndex(ref, realTheme ? theme : nullptr, theme->fillCount, &i);
  if (err != 0) return err;
  const Drawingml_FillStyle *f = &theme->fills[i];
  // The background is a single colour, so a gradient is reduced to its first stop. A gradient with
  // no stops adds nothing and is not an error.
  if (f->gradient == nullptr) return addThemeColour(rule, &f->colour, ref, Edr_StyleP_BackgroundColor, theme);
  if (f->gradient->stopCount < 1) return 0;
  return addThemeColour(rule, &f->gradient->stops[0].colour, ref, Edr_StyleP_BackgroundColor, theme);
}

// a:fill of a cell style, or the fill children of a:tcPr.
int fill(Edr_StyleRule *rule, NodeMngr_Node *n, Drawingml_Theme *theme) {
  // "noFill" adds an explicit None instead of nothing, so that it replaces a background set
  // earlier in the same rule. Elements not named here, such as "gradFill", leave the rule
  // unchanged.
  if (is(n, "noFill")) return addKeyword(rule, Edr_StyleP_BackgroundColor, Edr_StyleV_None);
  if (is(n, "solidFill") || is(n, "pattFill") || is(n, "blipFill"))
    return addColour(rule, n, Edr_StyleP_BackgroundColor, theme);
  return 0;
}

// These values index the four property tables below, whose entries must stay in the order top,
// right, bottom, left.
enum { Top, Right, Bottom, Left };
const int32_t kColour[4] = {Edr_StyleP_BorderTopColor, Edr_StyleP_BorderRightColor, Edr_StyleP_BorderBottomColor,
                            Edr_StyleP_BorderLeftColor};
const int32_t kStyle[4] = {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderBottomStyle,
                           Edr_StyleP_BorderLeftStyle};
const int32_t kWidth[4] = {Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderBottomWidth,
                           Edr_StyleP_BorderLeftWidth};
const int32_t kPadding[4] = {Edr_StyleP_PaddingTop, Edr_StyleP_PaddingRight, Edr_StyleP_PaddingBottom,
                             Edr_StyleP_PaddingLeft};

// Returns 0 for a missing or unlisted name, which line() takes as "keep the current style".
// "sysDash" gives Dashed and "sysDot" gives Dotted, while "solid" gives 0 and leaves the Solid set
// by the fill.
uint16_t dashStyle(const char *name) {
  static const char *const dashed[] = {"dash",      "dashDot",    "lgDash",        "lgDashDot",
                                       "lgDashDotDot", "sysDash", "sysDashDot", "sysDashDotDot"};
  if (name == nullptr) return 0;
  for (const char *d : dashed)
    if (Pal_strcasecmp(name, d) == 0) return Edr_StyleV_Dashed;
  if (Pal_strcasecmp(name, "dot") == 0 || Pal_strcasecmp(name, "sysDot") == 0) return Edr_StyleV_Dotted;
  return 0;
}

// A side's border width. A DrawingML table's borders lie on its grid lines
// and take no room from the rows and columns, whose sizes include them: the
// cell's padding on that side gives the width back.
int borderWidth(Edr_StyleRule *rule, int side, int32_t width) {
  int err = addLength(rule, kWidth[side], width);
  // Negating INT32_MIN would overflow, so that one value is mapped to INT32_MAX. Any other width w
  // gives a padding of -w. The padding belongs to the border, which is why buildCell() puts the
  // cell's own margins on the inner text group.
  if (err == 0) err = addLength(rule, kPadding[side], width > INT32_MIN ? -width : INT32_MAX);
  return err;
}

// An a:ln: its width, then its children in order.
int line(Edr_StyleRule *rule, int side, NodeMngr_Node *ln, Drawingml_Theme *theme) {
  // Without a "w" attribute neither width nor padding is added, and whatever the cascade supplies
  // for them stays in force.
  const char *w = Drawingml_attr(ln, "w");
  int err = w != nullptr ? borderWidth(rule, side, inches(Pal_atoi64(w))) : 0;
  // The style is collected over all children and added once after the loop, because its final
  // value depends on their order. "solidFill" followed by a "dash" ends as Dashed; the reverse
  // order ends as Solid.
  uint16_t style = 0;
  bool noFill = false;
  for (int i = 0; err == 0 && i < ln->childCount; i++) {
    NodeMngr_Node *c = ln->children[i];
    if (is(c, "solidFill")) {
      err = addColour(rule, c, kColour[side], theme);
      style = Edr_StyleV_Solid;
    } else if (is(c, "prstDash")) {
      uint16_t d = dashStyle(Drawingml_attr(c, "val"));
      // Once "noFill" has been seen, a dash no longer brings the style back. A later "solidFill"
      // still does.
      if (d != 0 && !noFill) style = d;
    } else if (is(c, "noFill")) {
      style = 0;
      noFill = true;
    }
  }
  if (err == 0 && style != 0) err = addKeyword(rule, kStyle[side], style);
  return err;
}

// Like line(), but width, dash and colour come from the theme's line entry. The reference itself
// supplies the colour where the entry uses "phClr". As in fillRef(), theme must be non-null even
// without a real theme.
int lineRef(Edr_StyleRule *rule, int side, NodeMngr_Node *ref, Drawingml_Theme *theme, bool realTheme) {
  int32_t i = 0;
  int err = themeIndex(ref, realTheme ? theme : nullptr, theme->lineCount, &i);
  if (err != 0) return err;
  const Drawingml_LineStyle *s = &theme->lines[i];
  err = borderWidth(rule, side, inches(s->width));
  // A dash of 0 means the entry names no style, so none is added. The width and the colour are
  // still set.
  if (err == 0 && s->dash != 0) err = addKeyword(rule, kStyle[side], (uint16_t)s->dash);
  if (err == 0) err = addThemeColour(rule, &s->colour, ref, kColour[side], theme);
  return err;
}

// Children other than "ln" and "lnRef" are skipped without an error, so callers can pass the
// children of a border element unfiltered.
int lineOrRef(Edr_StyleRule *rule, int side, NodeMngr_Node *n, Drawingml_Theme *theme, bool realTheme) {
  if (is(n, "ln")) return line(rule, side, n, theme);
  if (is(n, "lnRef")) return lineRef(rule, side, n, theme, realTheme);
  return 0;
}

// The side a border element of a:tcBdr draws, or -1.
int sideOf(const NodeMngr_Node *n) {
  // Inner borders are drawn by one of the two cells that share the edge: "insideH" as the bottom
  // of the upper cell, "insideV" as the right of the left one. "bottom" and "insideH" thus set the
  // same properties, and within one part the later element wins.
  if (is(n, "top")) return Top;
  if (is(n, "bottom") || is(n, "insideH")) return Bottom;
  if (is(n, "left")) return Left;
  if (is(n, "right") || is(n, "insideV")) return Right;
  return -1;
}

/* ---- the style sheet ---- */

struct Setup {
  // State shared while the style sheet is filled. buildTable() also makes a reduced one just to
  // call nameOf().
  Ooxml_Context *ooxml;
  Edr *doc;
  Drawingml_Theme *theme;
  bool realTheme;
  const Names *names;
  // Null until setUpSheet() finds or creates the sheet. The reference is released by process(),
  // not by the functions that add rules.
  Edr_StyleSheet *sheet;
};

// Joins up to three pieces with dots and interns the result: "DTable", "bandRow" and "X" give
// "DTable.bandRow.X". An empty first piece gives a bare class such as ".X". On failure it returns
// 0 and sets *err.
int32_t nameOf(Setup *s, const char *a, const char *b, const char *c, int *err) {
  size_t la = strlen(a), lb = b != nullptr ? strlen(b) : 0, lc = c != nullptr ? strlen(c) : 0;
  // The 3 extra bytes hold two dots and the terminator.
  char *text = (char *)Pal_Mem_malloc(la + lb + lc + 3);
  if (text == nullptr) {
    *err = Error_OutOfMemory;
    return 0;
  }
  size_t at = 0;
  memcpy(text, a, la), at = la;
  if (b != nullptr) text[at++] = '.', memcpy(text + at, b, lb), at += lb;
  if (c != nullptr) text[at++] = '.', memcpy(text + at, c, lc), at += lc;
  text[at] = 0;
  int32_t id = 0;
  *err = intern(s->doc, text, &id);
  Pal_Mem_free(text);
  return id;
}

// Adds the rule (taken) to the sheet unless it is empty.
int addToSheet(Setup *s, Edr_StyleRule **rule) {
  // *rule is null on return whatever the outcome. Callers rely on this when they end with an
  // unconditional destroy, which then matters just for steps that failed earlier.
  int err = 0;
  if (!Edr_StyleRule_isEmpty(*rule)) err = Edr_StyleSheet_addRule(s->sheet, rule);
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  return err;
}

// A new rule with the selectors: table, row and cell names (0 ends early).
int newRule(Edr_StyleRule **rule, const int32_t *names, const int32_t *weights, int count) {
  // names and weights run in parallel and must both hold count entries, from the outermost group
  // inwards. If any selector fails, the half-built rule is destroyed and *rule is null, so callers
  // never see a partial rule.
  int err = Edr_StyleRule_create(rule);
  for (int i = 0; err == 0 && i < count; i++) err = Edr_StyleRule_addSelector(*rule, names[i], 0, weights[i]);
  if (err != 0) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
  }
  return err;
}

// The one text rule of a:tcTxStyle.
int textRule(Setup *s, NodeMngr_Node *tx, Edr_StyleRule *rule) {
  // An absent attribute adds nothing and lets the cascade decide. A present one sets an explicit
  // value: "on" gives italic or bold, anything else gives Normal, which can cancel the setting of
  // a weaker rule.
  const char *i = Drawingml_attr(tx, "i"), *b = Drawingml_attr(tx, "b");
  int err = 0;
  if (i != nullptr)
    err = addKeyword(rule, Edr_StyleP_FontStyle, Pal_strcasecmp(i, "on") == 0 ? Edr_StyleV_Italic : Edr_StyleV_Normal);
  if (err == 0 && b != nullptr)
    err = addKeyword(rule, Edr_StyleP_FontWeight, Pal_strcasecmp(b, "on") == 0 ? Edr_StyleV_Bold : Edr_StyleV_Normal);
  for (int k = 0; err == 0 && k < tx->childCount; k++) {
    NodeMngr_Node *c = tx->children[k];
    const char *face = nullptr;
    if (is(c, "fontRef")) {
      const char *idx = Drawingml_attr(c, "idx");
      // "major" and "minor" are turned into the theme font names "+mj-lt" and "+mn-lt", and any
      // other idx is passed on as it stands. A missing idx ends the whole rule with an error.
      const char *name = idx != nullptr && strcmp(idx, "major") == 0 ? "+mj-lt"
                         : idx != nullptr && strcmp(idx, "minor") == 0 ? "+mn-lt"
                                                                        : idx;
      if (name == nullptr) return Drawingml_Error_NoTypeface;
      err = Drawingml_Theme_getFont(s->realTheme ? s->theme : nullptr, name, &face);
      if (err == 0) err = addColour(rule, c, Edr_StyleP_Color, s->theme);
    } else if (is(c, "font")) {
      // The typeface of the "latin" child is preferred, then one on the element itself. If neither
      // exists, the error travels up and stops the reading of the styles.
      face = Drawingml_attr(child(c, "latin"), "typeface");
      if (face == nullptr) face = Drawingml_attr(c, "typeface");
      if (face == nullptr) return Drawingml_Error_BadColour;
    }
    if (err == 0 && face != nullptr) {
      // The length is counted in UTF-16 units, not bytes, and one more unit is allocated for the
      // terminator.
      size_t n = Ustring_getLengthOfUtf8AsUnicode(face);
      uint16_t *wide = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
      if (wide == nullptr) return Error_OutOfMemory;
      Ustring_copyUtf8ToUnicode(wide, face);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, wide, (int32_t)ustrlen(wide));
      err = add(rule, &p);
    }
  }
  // A colour element directly inside wins over the font reference's.
  if (err == 0) err = addColour(rule, tx, Edr_StyleP_Color, s->theme);
  return err;
}

// The text rules of a part: one per paragraph level, each with the level's
// name as a fourth selector.
int textRules(Setup *s, NodeMngr_Node *part, int32_t table, int32_t row, int32_t cell, int32_t cellWeight) {
  NodeMngr_Node *tx = child(part, "tcTxStyle");
  if (tx == nullptr) return 0;
  // The properties are built once in probe and then copied into the nine level rules. This parses
  // the element a single time, and an empty result is noticed before any rule is made.
  Edr_StyleRule *probe = nullptr;
  int err = Edr_StyleRule_create(&probe);
  if (err == 0) err = textRule(s, tx, probe);
  bool empty = err != 0 || Edr_StyleRule_isEmpty(probe);
  for (int level = 1; err == 0 && !empty && level <= 9; level++) {
    int32_t levelName = 0;
    err = DrawingML_getTxLevelRef(s->doc, level, &levelName);
    // The cell weight is the caller's choice: wholeTable() passes 0 and cellPart() passes 10, so
    // the text of a specific part carries more weight than that of the whole table.
    const int32_t names[4] = {table, row, cell, levelName}, weights[4] = {10, 10, cellWeight, 10};
    Edr_StyleRule *rule = nullptr;
    if (err == 0) err = newRule(&rule, names, weights, 4);
    if (err == 0) err = Edr_StyleRule_addRule(rule, probe);
    if (err == 0) err = addToSheet(s, &rule);
    Edr_StyleRule_destroy(rule);
  }
  Edr_StyleRule_destroy(probe);
  return err;
}

int wholeTable(Setup *s, NodeMngr_Node *part, const char *id) {
  struct Border {
    const char *element;
    int side;
    const char *row, *cell;
  };
  // Outer edges are limited by class to the cells that touch them, while the inside borders name
  // plain cells. "bottom" selects by a class on the cell and not on the row, because a cell
  // spanning several rows can reach the last row from a row above it.
  static const Border borders[6] = {{"left", Left, "DRow", "DCell.First"},    {"right", Right, "DRow", "DCell.lastCol"},
                                    {"top", Top, "DRow.First", "DCell"},      {"bottom", Bottom, "DRow", "DCell.lastRow"},
                                    {"insideH", Bottom, "DRow", "DCell"},     {"insideV", Right, "DRow", "DCell"}};
  int err = 0;
  int32_t table = nameOf(s, "DTable", id, nullptr, &err);
  NodeMngr_Node *style = child(part, "tcStyle"), *bdr = child(style, "tcBdr");
  for (int i = 0; err == 0 && bdr != nullptr && i < bdr->childCount; i++) {
    NodeMngr_Node *e = bdr->children[i];
    const Border *b = nullptr;
    for (const Border &k : borders)
      if (is(e, k.element)) b = &k;
    if (b == nullptr) continue;
    // If a border element holds several lines, the last one is used. One with none is skipped, so
    // no empty rule is built for it.
    NodeMngr_Node *last = nullptr;
    for (int j = 0; j < e->childCount; j++)
      if (is(e->children[j], "ln") || is(e->children[j], "lnRef")) last = e->children[j];
    if (last == nullptr) continue;
    int32_t row = 0, cell = 0;
    row = nameOf(s, b->row, nullptr, nullptr, &err);
    if (err == 0) cell = nameOf(s, b->cell, nullptr, nullptr, &err);
    const int32_t names[3] = {table, row, cell}, weights[3] = {10, 10, 10};
    Edr_StyleRule *rule = nullptr;
    if (err == 0) err = newRule(&rule, names, weights, 3);
    if (err == 0) err = lineOrRef(rule, b->side, last, s->theme, s->realTheme);
    if (err == 0) err = addToSheet(s, &rule);
    Edr_StyleRule_destroy(rule);
  }
  NodeMngr_Node *solid = child(child(style, "fill"), "solidFill");
  if (err == 0 && solid != nullptr) {
    Edr_StyleRule *rule = nullptr;
    // Row and cell weigh 1 here against 10 in cellPart(), which keeps this fill below the fill of
    // a band, a first row or another part.
    const int32_t names[3] = {table, s->names->row, s->names->cell}, weights[3] = {10, 1, 1};
    err = newRule(&rule, names, weights, 3);
    if (err == 0) err = addColour(rule, solid, Edr_StyleP_BackgroundColor, s->theme);
    if (err == 0) err = addToSheet(s, &rule);
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0) err = textRules(s, part, table, s->names->row, s->names->cell, 0);
  return err;
}

// One row of kParts: the style element, the table option that enables it, and the row and cell
// names it applies to. flag has no leading dot because nameOf() adds the dots.
struct PartNames {
  const char *element, *flag, *row, *cell;
};
// Names with two classes must list them in the order of their ids, as set up in internNames().
// That is why "swCell" uses "DCell.lastRow.First" and not the reverse. The corner parts need both
// options on the table, for example "firstRow.lastCol" for "neCell".
const PartNames kParts[12] = {
    {"band1H", "bandRow", "DRow.Odd", "DCell"},
    {"band2H", "bandRow", "DRow.Even", "DCell"},
    {"band1V", "bandCol", "DRow", "DCell.Odd"},
    {"band2V", "bandCol", "DRow", "DCell.Even"},
    {"firstRow", "firstRow", "DRow.First", "DCell"},
    {"firstCol", "firstCol", "DRow", "DCell.First"},
    {"lastRow", "lastRow", "DRow", "DCell.lastRow"},
    {"lastCol", "lastCol", "DRow", "DCell.lastCol"},
    {"neCell", "firstRow.lastCol", "DRow.First", "DCell.lastCol"},
    {"nwCell", "firstCol.firstRow", "DRow.First", "DCell.First"},
    {"seCell", "lastCol.lastRow", "DRow", "DCell.lastCol.lastRow"},
    {"swCell", "firstCol.lastRow", "DRow", "DCell.lastRow.First"},
};

int cellPart(Setup *s, NodeMngr_Node *part, const PartNames *names, const char *id) {
  int err = 0;
  // The option is part of the table's selector. A "band1H" part of style X becomes
  // "DTable.bandRow.X", so it has no effect on a table of that style that did not switch on
  // bandRow.
  int32_t table = nameOf(s, "DTable", names->flag, id, &err);
  int32_t row = err == 0 ? nameOf(s, names->row, nullptr, nullptr, &err) : 0;
  int32_t cell = err == 0 ? nameOf(s, names->cell, nullptr, nullptr, &err) : 0;
  const int32_t sel[3] = {table, row, cell}, weights[3] = {10, 10, 10};
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = newRule(&rule, sel, weights, 3);
  // Later elements win: read in document order, each replacing what an
  // earlier one set.
  NodeMngr_Node *style = child(part, "tcStyle");
  for (int i = 0; err == 0 && style != nullptr && i < style->childCount; i++) {
    NodeMngr_Node *c = style->children[i];
    if (is(c, "fillRef")) {
      err = fillRef(rule, c, s->theme, s->realTheme);
    } else if (is(c, "fill")) {
      for (int j = 0; err == 0 && j < c->childCount; j++) err = fill(rule, c->children[j], s->theme);
    } else if (is(c, "tcBdr")) {
      for (int j = 0; err == 0 && j < c->childCount; j++) {
        NodeMngr_Node *e = c->children[j];
        int side = sideOf(e);
        // A side of -1, as for a diagonal border, skips the element's children.
        for (int k = 0; err == 0 && side >= 0 && k < e->childCount; k++)
          err = lineOrRef(rule, side, e->children[k], s->theme, s->realTheme);
      }
    }
  }
  // The text properties become nine separate level rules. The fill and border rule is added after
  // them, and addToSheet() drops it if the part had neither.
  if (err == 0) err = textRules(s, part, table, row, cell, 10);
  if (err == 0) err = addToSheet(s, &rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

int tableStyle(Setup *s, NodeMngr_Node *style) {
  const char *id = Drawingml_attr(style, "styleId");
  // A style without an id could not be chosen by any table, so it is skipped and not treated as an
  // error.
  if (id == nullptr) return 0;
  int err = 0;
  for (int i = 0; err == 0 && i < style->childCount; i++) {
    NodeMngr_Node *part = style->children[i];
    if (is(part, "tblBg")) {
      int32_t table = nameOf(s, "DTable", id, nullptr, &err);
      const int32_t weights[1] = {10};
      Edr_StyleRule *rule = nullptr;
      // The background belongs to the table as a whole, so this rule has the table name as its
      // single selector.
      if (err == 0) err = newRule(&rule, &table, weights, 1);
      for (int j = 0; err == 0 && j < part->childCount; j++) {
        NodeMngr_Node *c = part->children[j];
        if (is(c, "fillRef")) err = fillRef(rule, c, s->theme, s->realTheme);
        else if (is(c, "fill"))
          for (int k = 0; err == 0 && k < c->childCount; k++) err = fill(rule, c->children[k], s->theme);
      }
      if (err == 0) err = addToSheet(s, &rule);
      Edr_StyleRule_destroy(rule);
    } else if (is(part, "wholeTbl")) {
      err = wholeTable(s, part, id);
    } else {
      // The element names in kParts are all different, so at most one entry matches. Unknown
      // children of a style are ignored.
      for (const PartNames &p : kParts)
        if (is(part, p.element)) err = cellPart(s, part, &p, id);
    }
  }
  return err;
}

// bytes null: the package's part; length SIZE_MAX with bytes: none.
int readStyles(Setup *s, const char *bytes, size_t length) {
  if (bytes != nullptr && length == (size_t)-1) return 0;
  if (bytes == nullptr) {
    if (s->ooxml->package == nullptr) return Error_BadArgument;
    uint16_t *part = ustrdupchar(kStylesPart);
    if (part == nullptr) return Error_OutOfMemory;
    // Opening the part first tells a package without table styles, which is fine, from one whose
    // styles cannot be read, which is an error.
    Opc_Part *probe = nullptr;
    int err = Opc_Part_open(s->ooxml->package, part, &probe);
    Opc_Part_close(probe);
    Pal_Mem_free(part);
    // Documents other than presentations have no table styles.
    if (err == Opc_Error_NotFound) return 0;
    if (err != 0) return err;
  }
  XmlParser dom;
  // The context's own name tables are preferred. The library's defaults are used if the context
  // has none for DrawingMain.
  XmlParser_createParserData(&dom, s->ooxml->names[Ooxml_Slot_DrawingMain].names != nullptr ? s->ooxml->names
                                                                                            : Ooxml_nameTables);
  // The part name is needed just for the package. When bytes are given it stays null and the
  // parser reads from memory.
  uint16_t *part = bytes == nullptr ? ustrdupchar(kStylesPart) : nullptr;
  int err = bytes == nullptr && part == nullptr
                ? Error_OutOfMemory
                : Drawingml_parseDom(&dom, s->ooxml->package, part, bytes, length, Drawingml_AutoShape_MaxNodes);
  Pal_Mem_free(part);
  NodeMngr_Node *root = dom.manager.first;
  for (int i = 0; err == 0 && root != nullptr && i < root->childCount; i++)
    if (is(root->children[i], "tblStyle")) err = tableStyle(s, root->children[i]);
  // Runs after success and failure alike. Nodes and attribute strings, including the style id used
  // in tableStyle(), belong to this parser, so all rules must be built before this point.
  XmlParser_destroyXMLParserData(&dom);
  return err;
}

// Looks for the base rule of the table type, which setUpSheet() adds before it reads any styles.
// The sheet stays locked for the whole walk.
bool setUpAlready(Edr_StyleSheet *sheet, int32_t table) {
  Edr_StyleSheet_lock(sheet);
  bool found = false;
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr && !found;
       r = Edr_StyleSheet_nextRule(sheet, r))
    found = Edr_StyleRule_getSimpleSelector(r) == table;
  Edr_StyleSheet_unlock(sheet);
  return found;
}

// Makes a rule that applies to all groups of one type. props and values run in parallel and must
// both hold count entries.
int baseRule(Setup *s, int32_t type, const int32_t *props, const uint16_t *values, int count) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_StyleRule_setTypeSelector(rule, type);
  for (int i = 0; err == 0 && i < count; i++) err = addKeyword(rule, props[i], values[i]);
  if (err == 0) err = addToSheet(s, &rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

int setUpSheet(Setup *s, const char *bytes, size_t length) {
  // Whether found or created, the sheet left in s->sheet carries a reference that process() drops
  // at the end.
  Edr_getStyleSheet(s->doc, nullptr, &s->sheet);
  if (s->sheet == nullptr) {
    Edr_StyleSheet *sheet = nullptr;
    int err = Edr_StyleSheet_create(s->ooxml->context, Edr_StyleSheet_Author, &sheet);
    if (err != 0) return err;
    Edr_StyleSheet_createReference(sheet); // ours, besides the document's
    err = Edr_addStyleSheetOnly(s->doc, sheet);
    if (err != 0) {
      Edr_StyleSheet_destroy(sheet); // the failed add dropped the document's reference; this drops ours
      return err;
    }
    s->sheet = sheet;
  }
  // The sheet belongs to the document, so a second table in it finds the rules of the first and
  // returns here. The base rules are not repeated and the styles, including any passed as bytes,
  // are not read again.
  if (setUpAlready(s->sheet, s->names->table)) return 0;
  const Names *n = s->names;
  const int32_t display[1] = {Edr_StyleP_Display};
  const uint16_t cell[1] = {Edr_StyleV_TableCell}, column[1] = {Edr_StyleV_TableColumn}, row[1] = {Edr_StyleV_TableRow};
  const int32_t tableProps[4] = {Edr_StyleP_Display, Edr_StyleP_WhiteSpace, Edr_StyleP_Position,
                                 Edr_StyleP_BorderCollapse};
  const uint16_t tableValues[4] = {Edr_StyleV_Table, Edr_StyleV_Wrap, Edr_StyleV_Absolute, Edr_StyleV_Collapse};
  int err = baseRule(s, n->cell, display, cell, 1);
  if (err == 0) err = baseRule(s, n->column, display, column, 1);
  if (err == 0) err = baseRule(s, n->row, display, row, 1);
  if (err == 0) err = baseRule(s, n->table, tableProps, tableValues, 4);
  if (err == 0) err = readStyles(s, bytes, length);
  return err;
}

/* ---- the table ---- */

int styleObject(Edr *doc, Edr_Obj parent, Edr_Style_Property *p) {
  // Uses up p in the same way as add(), whether or not the insertion worked.
  int err = Edr_Primitive_style(doc, parent, Edr_InsertPosition_LastChild, nullptr, p);
  Edr_Style_destroyProperty(p);
  return err;
}

// Appends the new group as the last child, so groups appear in the order they are built. The
// handle in *out must be released by the caller.
int group(Edr *doc, Edr_Obj parent, int32_t type, Edr_Obj *out) {
  return Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type, out);
}

// Installs the rule (taken) as the group's rule of kind unless it is empty.
int setRule(Edr *doc, Edr_Obj g, int kind, Edr_StyleRule **rule) {
  int err = 0;
  if (*rule != nullptr && !Edr_StyleRule_isEmpty(*rule)) {
    // Kind 0 installs the attribute rule, which buildCell() uses for spans. Any other kind
    // installs the inline rule, used for sizes, margins and direct formatting. A group can have
    // both.
    err = kind == 0 ? Edr_Obj_setGroupAttrStyleRule(doc, g, *rule) : Edr_Obj_setGroupInlineStyleRule(doc, g, *rule);
  } else {
    Edr_StyleRule_destroy(*rule);
  }
  *rule = nullptr;
  return err;
}

// The default applies just when the attribute is absent; an explicit "0" gives no margin. The
// default is already in the unit inches() returns, so it is not converted.
int marginOf(Edr_StyleRule *rule, const NodeMngr_Node *tcPr, const char *name, int32_t type, int32_t dflt) {
  const char *v = Drawingml_attr(tcPr, name);
  return addLength(rule, type, v != nullptr ? inches(Pal_atoi64(v)) : dflt);
}

int cellRule(Edr_StyleRule *rule, NodeMngr_Node *tcPr, Drawingml_Theme *theme) {
  const char *anchor = Drawingml_attr(tcPr, "anchor");
  // Runs even when the cell has no "tcPr", so each cell gets an explicit vertical alignment: "ctr"
  // is Middle, "b" is Bottom and anything else is Top.
  uint16_t align = anchor != nullptr && strcmp(anchor, "ctr") == 0 ? Edr_StyleV_Middle
                   : anchor != nullptr && strcmp(anchor, "b") == 0 ? Edr_StyleV_Bottom
                                                                   : Edr_StyleV_Top;
  int err = addKeyword(rule, Edr_StyleP_VerticalAlign, align);
  if (err != 0 || tcPr == nullptr || tcPr->childCount == 0) return err;
  const char *overflow = Drawingml_attr(tcPr, "horzOverflow");
  if (overflow != nullptr && strcmp(overflow, "clip") == 0) err = addKeyword(rule, Edr_StyleP_Overflow, Edr_StyleV_Hidden);
  else if (overflow != nullptr && strcmp(overflow, "overflow") == 0)
    err = addKeyword(rule, Edr_StyleP_Overflow, Edr_StyleV_Visible);
  for (int i = 0; err == 0 && i < tcPr->childCount; i++) {
    NodeMngr_Node *c = tcPr->children[i];
    // Children that are not one of the four sides go to fill(), which ignores what it does not
    // know.
    int side = is(c, "lnL") ? Left : is(c, "lnR") ? Right : is(c, "lnT") ? Top : is(c, "lnB") ? Bottom : -1;
    if (side >= 0) err = line(rule, side, c, theme);
    else err = fill(rule, c, theme);
  }
  return err;
}

struct Builder {
  Ooxml_Context *ooxml;
  Edr *doc;
  Drawingml_Theme *theme;
  const Names *names;
  // Set by buildTable() and released by process(), also when the build fails halfway.
  Edr_Obj table;
  // Both counts must be final before the first row is built, because buildCell() uses them to
  // limit spans and to find the last row and column.
  int32_t rows, columns;
  // 0 or 1, added to the row or column number to shift the banding. They stay 0 for a table
  // without a style id.
  int firstRow, firstCol;
};

int buildCell(Builder *b, Edr_Obj row, NodeMngr_Node *tc, int32_t r, int32_t c) {
  const Names *n = b->names;
  Edr_Obj cell = nullptr, text = nullptr;
  int err = group(b->doc, row, n->cell, &cell);
  if (err != 0) return err;
  // Banding starts after a header column. Without one, column 0 is odd; with one, column 0 is even
  // and column 1 becomes the first odd one.
  err = Edr_Obj_setGroupStyle(b->doc, cell, (b->firstCol + c) % 2 != 0 ? n->even : n->odd);
  if (err == 0 && c == 0) err = Edr_Obj_setGroupStyle(b->doc, cell, n->first);
  // Spans are kept within the rows and columns left.
  int32_t rowSpan = 1, colSpan = 1;
  Drawingml_attrInt(tc, "rowSpan", &rowSpan);
  Drawingml_attrInt(tc, "gridSpan", &colSpan);
  // With 5 rows, a span of 4 starting at row 3 is cut to 2. The row number is below the row count
  // here, so the result is at least 1.
  rowSpan = rowSpan < 1 ? 1 : rowSpan > b->rows - r ? b->rows - r : rowSpan;
  // A cell beyond the grid spans its own column only.
  colSpan = colSpan < 1 || b->columns <= c ? 1 : colSpan > b->columns - c ? b->columns - c : colSpan;
  // The attribute rule carries the spans. For an ordinary cell it stays empty, and setRule()
  // destroys it instead of installing it.
  Edr_StyleRule *attr = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&attr);
  if (err == 0 && rowSpan >= 2) err = addNumber(attr, Edr_StyleP_KeldaTableRowSpan, rowSpan);
  // The test uses the lower edge of the cell: in a table of 5 rows, a cell at row 3 with a span of
  // 2 counts as being in the last row. The last column is found the same way from the right edge.
  if (err == 0 && r + rowSpan == b->rows) err = Edr_Obj_setGroupStyle(b->doc, cell, n->lastRow);
  if (err == 0 && colSpan >= 2) err = addNumber(attr, Edr_StyleP_KeldaTableColSpan, colSpan);
  if (err == 0 && c + colSpan == b->columns) err = Edr_Obj_setGroupStyle(b->doc, cell, n->lastCol);
  if (err == 0) err = setRule(b->doc, cell, 0, &attr);
  Edr_StyleRule_destroy(attr);
  NodeMngr_Node *tcPr = child(tc, "tcPr");
  Edr_StyleRule *rule = nullptr;
  // The text sits in a group of its own inside the cell. The margins go there, so they cannot
  // collide with the paddings that borderWidth() sets on the cell.
  if (err == 0) err = group(b->doc, cell, 0, &text);
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = marginOf(rule, tcPr, "marL", Edr_StyleP_MarginLeft, 6554);
  if (err == 0) err = marginOf(rule, tcPr, "marR", Edr_StyleP_MarginRight, 6554);
  if (err == 0) err = marginOf(rule, tcPr, "marT", Edr_StyleP_PaddingTop, 3277);
  if (err == 0) err = marginOf(rule, tcPr, "marB", Edr_StyleP_PaddingBottom, 3277);
  if (err == 0) err = setRule(b->doc, text, 1, &rule);
  // setRule() has taken the text group's rule and cleared the pointer, so the variable can be
  // reused for the cell's own rule.
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = cellRule(rule, tcPr, b->theme);
  if (err == 0) err = setRule(b->doc, cell, 1, &rule);
  Edr_StyleRule_destroy(rule);
  NodeMngr_Node *body = child(tc, "txBody");
  // Paragraphs are appended to the text group in document order. A cell without "txBody" keeps an
  // empty text group.
  for (int i = 0; err == 0 && body != nullptr && i < body->childCount; i++)
    if (is(body->children[i], "p")) err = DrawingML_processText(b->ooxml, b->theme, 0, body->children[i], text);
  if (text != nullptr) Edr_Obj_releaseHandle(b->doc, text);
  Edr_Obj_releaseHandle(b->doc, cell);
  return err;
}

int buildRow(Builder *b, NodeMngr_Node *tr, int32_t r) {
  const Names *n = b->names;
  const char *h = Drawingml_attr(tr, "h");
  // The height is required and is checked before the group is made, so a row without one adds
  // nothing to the tree.
  if (h == nullptr) return Drawingml_Error_BadColour;
  Edr_Obj row = nullptr;
  int err = group(b->doc, b->table, n->row, &row);
  if (err != 0) return err;
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err == 0) err = addLength(rule, Edr_StyleP_Height, inches(Pal_atoi64(h)));
  if (err == 0) err = setRule(b->doc, row, 1, &rule);
  Edr_StyleRule_destroy(rule);
  // Rows are banded as columns are: with a header row, row 0 is even and row 1 is the first odd
  // row, the one "band1H" applies to.
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, row, (b->firstRow + r) % 2 != 0 ? n->even : n->odd);
  if (err == 0 && r == 0) err = Edr_Obj_setGroupStyle(b->doc, row, n->first);
  int32_t c = 0;
  for (int i = 0; err == 0 && i < tr->childCount; i++) {
    NodeMngr_Node *tc = tr->children[i];
    if (!is(tc, "tc")) continue;
    // A cell covered by a merge gets no group but still takes up a column number. After a cell at
    // column 0 with a span of 2 and its "hMerge" partner, the next cell is therefore at column 2,
    // where the grid expects it.
    if (!flagOn(tc, "hMerge") && !flagOn(tc, "vMerge")) err = buildCell(b, row, tc, r, c);
    c++;
  }
  Edr_Obj_releaseHandle(b->doc, row);
  return err;
}

int buildTable(Builder *b, NodeMngr_Node *tbl, Edr_Obj parent) {
  const Names *n = b->names;
  NodeMngr_Node *pr = child(tbl, "tblPr"), *grid = child(tbl, "tblGrid");
  int err = group(b->doc, parent, n->table, &b->table);
  if (err != 0) return err;
  if (pr == nullptr) return Drawingml_Error_BadColour;
  NodeMngr_Node *styleId = child(pr, "tableStyleId");
  // The option classes and the band shift are applied just when the table names a style, since the
  // part rules depend on both the option and the style id.
  if (styleId != nullptr) {
    for (int i = 0; err == 0 && i < 6; i++) {
      static const char *const flags[6] = {"bandCol", "bandRow", "firstCol", "firstRow", "lastCol", "lastRow"};
      if (flagOn(pr, flags[i])) err = Edr_Obj_setGroupStyle(b->doc, b->table, n->flags[i]);
    }
    // Must be set before the rows are built, as buildRow() and buildCell() read them for the
    // banding.
    b->firstCol = flagOn(pr, "firstCol"), b->firstRow = flagOn(pr, "firstRow");
    const char *id = styleId->text;
    if (err == 0 && (id == nullptr || id[0] == 0)) err = Drawingml_Error_BadColour;
    int32_t klass = 0;
    // nameOf() uses nothing but the document, so the null sheet and the false realTheme are never
    // looked at.
    Setup scratch = {b->ooxml, b->doc, b->theme, false, n, nullptr};
    // The class is the id text with a dot in front, the same text tableStyle() puts into its
    // selectors, so the two must match exactly. Being interned after internNames(), a new id sorts
    // behind the option classes, as in "DTable.bandRow.X".
    if (err == 0) klass = nameOf(&scratch, "", id, nullptr, &err);
    if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, b->table, klass);
  }
  if (err != 0) return err;
  if (grid == nullptr) return Drawingml_Error_BadColour;
  int64_t width = 0;
  for (int i = 0; err == 0 && i < grid->childCount; i++) {
    Edr_Obj column = nullptr;
    err = group(b->doc, b->table, n->column, &column);
    const char *w = Drawingml_attr(grid->children[i], "w");
    // A column without a width still gets its group and is counted, but it adds nothing to the
    // table's total width.
    if (err == 0 && w != nullptr) {
      // Bounded so that the sum of every column stays within 64 bits.
      int64_t emu = Pal_atoi64(w);
      emu = emu > kMaxColumnEmu ? kMaxColumnEmu : emu < -kMaxColumnEmu ? -kMaxColumnEmu : emu;
      width += emu;
      Edr_StyleRule *rule = nullptr;
      err = Edr_StyleRule_create(&rule);
      if (err == 0) err = addLength(rule, Edr_StyleP_Width, inches(emu));
      if (err == 0) err = setRule(b->doc, column, 1, &rule);
      Edr_StyleRule_destroy(rule);
    }
    if (column != nullptr) Edr_Obj_releaseHandle(b->doc, column);
    b->columns++;
  }
  // The table's width is the sum of the bounded column widths, summed in EMU and converted once so
  // that rounding does not build up.
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = addLength(rule, Edr_StyleP_Width, inches(width));
  if (err == 0) err = setRule(b->doc, b->table, 1, &rule);
  Edr_StyleRule_destroy(rule);
  // The rows are counted in a pass of their own, because the first row may already hold a cell
  // whose span depends on the total.
  for (int i = 0; i < tbl->childCount; i++)
    if (is(tbl->children[i], "tr")) b->rows++;
  int32_t r = 0;
  for (int i = 0; err == 0 && i < tbl->childCount; i++)
    if (is(tbl->children[i], "tr")) err = buildRow(b, tbl->children[i], r++);
  return err;
}

int process(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *tbl, Edr_Obj parent, const int32_t *box,
            const char *styles, size_t length) {
  if (ooxml == nullptr || ooxml->document == nullptr || tbl == nullptr || parent == nullptr || box == nullptr)
    return Drawingml_Error_BadArgument;
  Edr *doc = ooxml->document;
  // Names can be interned only once the document has a string dictionary, so this comes before
  // internNames() and everything that builds selectors.
  if (!Edr_hasStringDictionary(doc)) {
    Ustrdict *d = Ustrdict_create(nullptr);
    if (d == nullptr) return Error_OutOfMemory;
    int err = Edr_setStringDictionary(doc, d);
    if (err != 0) return err;
  }
  // Colours still read without a theme: an empty one stands in.
  Drawingml_Theme empty;
  // Zeroed, its fill and line counts are 0. realTheme is recorded before the pointer is replaced,
  // since afterwards the two cases look alike.
  memset(&empty, 0, sizeof empty);
  bool realTheme = theme != nullptr;
  if (theme == nullptr) theme = &empty;
  Edr_Style_Property p;
  // The parent is positioned, not the table: absolute, with its left and top taken from the first
  // two values of box. styleObject() destroys the property each time, so it is cleared again
  // before it is reused.
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, Edr_StyleP_Position, Edr_StyleV_Absolute);
  int err = styleObject(doc, parent, &p);
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Left, box[0]);
  if (err == 0) err = styleObject(doc, parent, &p);
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Top, box[1]);
  if (err == 0) err = styleObject(doc, parent, &p);
  Names names;
  if (err == 0) err = internNames(doc, &names);
  Setup setup = {ooxml, doc, theme, realTheme, &names, nullptr};
  if (err == 0) err = setUpSheet(&setup, styles, length);
  // Drops the reference taken in setUpSheet() on success and on failure. The table itself is then
  // built from names alone and does not need the sheet.
  Edr_StyleSheet_destroy(setup.sheet);
  if (err != 0) return err;
  Builder b;
  // Starts the counts and band shifts at 0 and the table handle at null, which is how the release
  // below knows whether a group was made.
  memset(&b, 0, sizeof b);
  b.ooxml = ooxml, b.doc = doc, b.theme = theme, b.names = &names;
  err = buildTable(&b, tbl, parent);
  if (b.table != nullptr) Edr_Obj_releaseHandle(doc, b.table);
  return err;
}

} // namespace

// Null styles make readStyles() look in the document's package, where a missing styles part is
// accepted.
int Drawingml_processTable(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *tbl, Edr_Obj parent,
                           const int32_t *box) {
  return process(ooxml, theme, tbl, parent, box, nullptr, 0);
}

int Drawingml_processTableWithStyles(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *tbl, Edr_Obj parent,
                                     const int32_t *box, const char *styles, size_t length) {
  // Null styles here mean "no styles", not "use the package". The non-null pointer with a length
  // of SIZE_MAX passes that on, and readStyles() returns at once without opening anything.
  return process(ooxml, theme, tbl, parent, box, styles != nullptr ? styles : "", styles != nullptr ? length : (size_t)-1);
}
