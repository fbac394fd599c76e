// Tables and table styles. The table-styles part becomes a list of style
// records, each with up to thirteen parts (whole table, bands, first and
// last row and column, corners) giving a cell fill, cell text properties
// and cell borders. A table's cells are recorded as they end; at the
// table's end its style's parts are laid over every cell in a fixed order,
// row-spanning cells get their full height, and each edge shared by two
// cells keeps one drawn line: the right line of the left cell, the bottom
// line of the upper cell.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Parser callbacks for the table-styles part fill a list of style records, and a separate call
// turns one record into nested style rules. Start callbacks find their surroundings by walking up
// the parser nodes: the list record leads to the state, the open style's record to the style, and
// a part's record to the rules being filled. The state owns the styles and each style owns its
// rules, while parser records mostly borrow pointers to them. Initialise must run before parsing
// and finalise after the last use of a found style. Later, a style is looked up by id and copied
// into a caller's rule.
const uint8_t Red[4] = {255, 0, 0, 255};

} // namespace

/* ---- the style list ---- */

int Drml_TableStyles_Parser_initialise(Drml_TableStyles_State *state, Edr *doc) {
  if (state == nullptr) return Error_MissingArgument;
  // The shared pointer is read before the memset and put back after it, so the caller must have
  // set header.shared, if only to null, before this call.
  Pptx_Shared *shared = state->header.shared;
  memset(state, 0, sizeof *state);
  state->header.kind = Drml_Global_TableStyles;
  state->header.shared = shared;
  state->doc = doc;
  state->ctx = doc != nullptr ? Edr_getContext(doc) : nullptr;
  state->styles = (Drml_TableStyle **)Pal_Mem_calloc(10, sizeof(Drml_TableStyle *));
  // On this failure count and capacity are still zero from the memset, so finalise finds no styles
  // to destroy.
  if (state->styles == nullptr) return Error_OutOfMemory;
  state->capacity = 10;
  return 0;
}

// Frees everything one style owns: both strings, the background rule and each part with its rules.
// Empty part slots are skipped. It also has to cope with half-built styles, since a style joins
// the list before its strings and parts exist.
void Drml_TableStyle_destroy(Drml_TableStyle *style) {
  if (style == nullptr) return;
  Pal_Mem_free(style->styleId);
  Pal_Mem_free(style->name);
  Edr_StyleRule_destroy(style->background);
  for (Drml_TableStylePart *part : style->parts) {
    if (part == nullptr) continue;
    Edr_StyleRule_destroy(part->cell);
    Edr_StyleRule_destroy(part->cellText);
    for (Edr_StyleRule *b : part->borders) Edr_StyleRule_destroy(b);
    Pal_Mem_free(part);
  }
  Pal_Mem_free(style);
}

void Drml_TableStyles_Parser_finalise(Drml_TableStyles_State *state) {
  if (state == nullptr) return;
  // Only the first count entries are set; the slots above them, up to capacity, may hold
  // uninitialised memory after the array has grown.
  for (int32_t i = 0; i < state->count; i++) Drml_TableStyle_destroy(state->styles[i]);
  Pal_Mem_free(state->styles);
  state->styles = nullptr;
  state->count = state->capacity = 0;
}

// A linear, case-sensitive search in which the first of several styles with the same id wins. A
// null state or id finds nothing, and styles without an id are passed over. The result still
// belongs to the list and is valid until finalise; growth of the list moves only the pointer
// array, not the styles.
const Drml_TableStyle *Drml_TableStyles_find(const Drml_TableStyles_State *state, const char *styleId) {
  for (int32_t i = 0; state != nullptr && styleId != nullptr && i < state->count; i++)
    if (state->styles[i]->styleId != nullptr && strcmp(state->styles[i]->styleId, styleId) == 0) return state->styles[i];
  return nullptr;
}

namespace {

// Takes rule (also on failure).
int addRule(Edr_StyleRule *to, int32_t type, Edr_StyleRule *rule) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyRule(&p, type, rule);
  int err = Edr_StyleRule_addProperty(to, &p);
  // The property holds the rule by now, so destroying it on both outcomes is what keeps the
  // promise to take the rule even when adding failed.
  Edr_Style_destroyProperty(&p);
  return err;
}

// Starting a part creates its cell and text rules at once, so many stay empty. This test treats an
// empty rule like a missing one, which keeps such rules out of the output.
bool filled(const Edr_StyleRule *r) { return r != nullptr && !Edr_StyleRule_isEmpty(r); }

} // namespace

// Builds a three-level result: rule gets one table-style property, whose rule holds the background
// and one property per part, whose rule in turn holds cell, text and border rules. The style's own
// rules are copied, so one style can serve many tables. A failure before the last step leaves the
// caller's rule untouched.
int Drml_TableStyle_apply(Edr_StyleRule *rule, const Drml_TableStyle *tableStyle) {
  if (rule == nullptr || tableStyle == nullptr) return Error_MissingArgument;
  // Indexed by part slot, with entry 0 unused. The order must match the numbers passed to
  // partStart: band2H is stored in slot 3, and entry 3 here is the band2H property.
  static const int32_t partTypes[Drml_TableStyle_Parts] = {
      0,
      Edr_StyleP_Drawing_tableCellWholeTbl,
      Edr_StyleP_Drawing_tableCellBand1H,
      Edr_StyleP_Drawing_tableCellBand2H,
      Edr_StyleP_Drawing_tableCellBand1V,
      Edr_StyleP_Drawing_tableCellBand2V,
      Edr_StyleP_Drawing_tableCellLastCol,
      Edr_StyleP_Drawing_tableCellFirstCol,
      Edr_StyleP_Drawing_tableCellLastRow,
      Edr_StyleP_Drawing_tableCellSeCell,
      Edr_StyleP_Drawing_tableCellSwCell,
      Edr_StyleP_Drawing_tableCellFirstRow,
      Edr_StyleP_Drawing_tableCellNeCell,
      Edr_StyleP_Drawing_tableCellNwCell};
  // Indexed by the side number given to Drml_TableStyles_borderStart, so 0 is top, 3 is bottom and
  // 7 is insideV. Both must change together.
  static const int32_t borderTypes[8] = {
      Edr_StyleP_Drawing_tableBdrLineT,      Edr_StyleP_Drawing_tableBdrLineL,      Edr_StyleP_Drawing_tableBdrLineR,
      Edr_StyleP_Drawing_tableBdrLineB,      Edr_StyleP_Drawing_tableBdrLineTlToBr, Edr_StyleP_Drawing_tableBdrLineBlToTr,
      Edr_StyleP_Drawing_tableBdrLineInsideH, Edr_StyleP_Drawing_tableBdrLineInsideV};
  Edr_StyleRule *table = nullptr;
  int err = Edr_StyleRule_create(&table);
  if (err != 0) return err;
  if (filled(tableStyle->background)) err = Drml_addRuleCopy(table, Edr_StyleP_Drawing_tableBgStyle, tableStyle->background);
  for (int k = 1; err == 0 && k < Drml_TableStyle_Parts; k++) {
    const Drml_TableStylePart *part = tableStyle->parts[k];
    if (part == nullptr) continue;
    Edr_StyleRule *p = nullptr;
    // Creates the part's output rule only when the first filled piece turns up, so a part whose
    // rules are all empty adds no property to the table.
    auto ensure = [&]() { return p != nullptr ? 0 : Edr_StyleRule_create(&p); };
    if (err == 0 && filled(part->cell) && (err = ensure()) == 0) err = Drml_addRuleCopy(p, Edr_StyleP_Drawing_tableCellTc, part->cell);
    if (err == 0 && filled(part->cellText) && (err = ensure()) == 0)
      err = Drml_addRuleCopy(p, Edr_StyleP_Drawing_tableCellTcTx, part->cellText);
    for (int b = 0; err == 0 && b < 8; b++)
      if (filled(part->borders[b]) && (err = ensure()) == 0) err = Drml_addRuleCopy(p, borderTypes[b], part->borders[b]);
    if (err == 0 && p != nullptr) {
      err = addRule(table, partTypes[k], p);
      // addRule has taken p, so it is cleared here; otherwise the destroy below would release it a
      // second time. After an earlier error p is still owned here and that destroy frees it.
      p = nullptr;
    }
    Edr_StyleRule_destroy(p);
  }
  if (err == 0) {
    err = addRule(rule, Edr_StyleP_KeldaTableStyle, table);
    // Cleared for the same reason as p: ownership has passed on, whether or not the add succeeded.
    table = nullptr;
  }
  Edr_StyleRule_destroy(table);
  return err;
}

/* ---- the table-styles part ---- */

namespace {

// Gives the nearest table-style record without looking at which element it belongs to. The caller
// has to check the fields, as tblStyleStart does with state, which only the list element sets.
Drml_TableStyleContext *styleContext(Drml_Parser_Node *node) {
  return (Drml_TableStyleContext *)Drml_Parser_findRecord(node, Drml_Record_TableStyle);
}

// The a:tblStyle node's record above node: the open style and its part.
Drml_TableStyleContext *openStyle(Drml_Parser_Node *node) {
  for (Drml_Parser_Node *n = Drml_Parser_findRecordNode(node, Drml_Record_TableStyle); n != nullptr;
       n = Drml_Parser_findRecordNode(Drml_Parser_parent(n), Drml_Record_TableStyle)) {
    // The list, style, part and tcStyle elements all use this record type, so the fields tell them
    // apart: only a tblStyle record has style set. Moving on from the parent of n keeps the search
    // from finding the same record again.
    Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(n);
    if (c->style != nullptr) return c;
  }
  return nullptr;
}

// The part being read: the nearest record holding its rules, below the
// open style.
Drml_TableStyleContext *partContext(Drml_Parser_Node *node) {
  for (Drml_Parser_Node *n = Drml_Parser_findRecordNode(node, Drml_Record_TableStyle); n != nullptr;
       n = Drml_Parser_findRecordNode(Drml_Parser_parent(n), Drml_Record_TableStyle)) {
    Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(n);
    // Reaching the open style first means the element is not inside any part, so the search ends
    // instead of going on to outer records.
    if (c->style != nullptr) return nullptr;
    // partStart sets cellRule and textRule together, after both rules exist, so a record found by
    // its cellRule can be used for its textRule without another check.
    if (c->cellRule != nullptr) return c;
  }
  return nullptr;
}

// Returns null both for null text and when memory runs out, so callers test the source first to
// tell the two apart. The copy is owned by the caller; a style's copies are freed in
// Drml_TableStyle_destroy.
char *copy8(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c != nullptr) memcpy(c, text, n + 1);
  return c;
}

void tblStyleLstStart(Drml_Parser_Node *node, const char **) {
  Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(node);
  Drml_Global *g = (Drml_Global *)Drml_Parser_globalUserData(node);
  // The kind must be checked before the cast below, because other kinds of global data can share
  // this header. The check with 0 adds no error and asks whether parsing has already failed.
  if (c == nullptr || g == nullptr || g->kind != Drml_Global_TableStyles || Drml_Parser_checkError(node, 0)) return;
  Drml_TableStyles_State *state = (Drml_TableStyles_State *)g;
  c->doc = state->doc;
  c->ctx = state->ctx;
  c->state = state;
}

void tblStyleStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *list = styleContext(Drml_Parser_parent(node));
  if (c == nullptr || list == nullptr || list->state == nullptr || Drml_Parser_checkError(node, 0)) return;
  Drml_TableStyles_State *state = list->state;
  c->doc = list->doc;
  c->ctx = list->ctx;
  // The array grows by ten: the eleventh style takes capacity from 10 to 20.
  if (state->count == state->capacity) {
    // Capacity stays a multiple of ten, so the last growth is from 1048570 to 1048580. With
    // 1048580 styles stored, the next one is reported as out of memory.
    if (state->capacity > 0x100000) {
      Drml_Parser_checkError(node, Error_OutOfMemory);
      return;
    }
    // The result goes into its own variable so that on failure state->styles still points to the
    // old array, which finalise must walk and free.
    Drml_TableStyle **grown =
        (Drml_TableStyle **)Pal_Mem_realloc(state->styles, ((size_t)state->capacity + 10) * sizeof(Drml_TableStyle *));
    if (grown == nullptr) {
      Drml_Parser_checkError(node, Error_OutOfMemory);
      return;
    }
    state->styles = grown;
    state->capacity += 10;
  }
  Drml_TableStyle *style = (Drml_TableStyle *)Pal_Mem_calloc(1, sizeof(Drml_TableStyle));
  if (style == nullptr) {
    Drml_Parser_checkError(node, Error_OutOfMemory);
    return;
  }
  // The style joins the list before its strings are copied, so from here on the list owns it and
  // finalise frees it even if a later step fails.
  state->styles[state->count++] = style;
  c->style = style;
  const char *id = Drml_attr(attributes, "styleId"), *name = Drml_attr(attributes, "styleName");
  if (id != nullptr && (style->styleId = copy8(id)) == nullptr) Drml_Parser_checkError(node, Error_OutOfMemory);
  if (name != nullptr && (style->name = copy8(name)) == nullptr) Drml_Parser_checkError(node, Error_OutOfMemory);
}

void tblStyleEnd(Drml_Parser_Node *node) {
  Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(node);
  // Only the borrowed pointer is dropped; the style stays in the list. Without an open style,
  // openStyle no longer stops at this record.
  if (c != nullptr) c->style = nullptr;
}

void tblBgStart(Drml_Parser_Node *node, const char **) {
  Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *s = openStyle(Drml_Parser_parent(node));
  if (c == nullptr || s == nullptr || Drml_Parser_checkError(node, 0)) return;
  // A repeated tblBg reuses the rule and adds to it, so the first rule is neither lost nor leaked.
  if (s->style->background == nullptr && Drml_Parser_checkError(node, Edr_StyleRule_create(&s->style->background))) return;
  c->doc = s->doc;
  c->ctx = s->ctx;
  // Borrowed from the style, which frees it; nothing here may destroy it through inlineRule.
  c->inlineRule = s->style->background;
}

// Opens one part of the style. The part and its two rules are created on first use, so a part
// element that appears twice writes into the same rules. The part's own record then carries these
// rules down to the elements inside it, which reach them through partContext.
void partStart(Drml_Parser_Node *node, int32_t slot) {
  Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *s = openStyle(Drml_Parser_parent(node));
  if (c == nullptr || s == nullptr || Drml_Parser_checkError(node, 0)) return;
  c->doc = s->doc;
  c->ctx = s->ctx;
  // A reference into the style's array, so the allocation below is stored there directly and is
  // owned by the style at once.
  Drml_TableStylePart *&part = s->style->parts[slot];
  if (part == nullptr) part = (Drml_TableStylePart *)Pal_Mem_calloc(1, sizeof(Drml_TableStylePart));
  if (part == nullptr) {
    Drml_Parser_checkError(node, Error_OutOfMemory);
    return;
  }
  // Kept on the style's record, not the part's, because border sides look it up through openStyle.
  s->slot = slot;
  if (part->cell == nullptr && Drml_Parser_checkError(node, Edr_StyleRule_create(&part->cell))) return;
  if (part->cellText == nullptr && Drml_Parser_checkError(node, Edr_StyleRule_create(&part->cellText))) return;
  c->cellRule = part->cell;
  c->textRule = part->cellText;
}

// These numbers are the slots of parts and must agree with partTypes. They do not follow the row
// order of the parser table: firstRow is slot 11, after seCell at 9 and swCell at 10.
void wholeTblStart(Drml_Parser_Node *n, const char **) { partStart(n, 1); }
void band1HStart(Drml_Parser_Node *n, const char **) { partStart(n, 2); }
void band2HStart(Drml_Parser_Node *n, const char **) { partStart(n, 3); }
void band1VStart(Drml_Parser_Node *n, const char **) { partStart(n, 4); }
void band2VStart(Drml_Parser_Node *n, const char **) { partStart(n, 5); }
void lastColStart(Drml_Parser_Node *n, const char **) { partStart(n, 6); }
void firstColStart(Drml_Parser_Node *n, const char **) { partStart(n, 7); }
void lastRowStart(Drml_Parser_Node *n, const char **) { partStart(n, 8); }
void seCellStart(Drml_Parser_Node *n, const char **) { partStart(n, 9); }
void swCellStart(Drml_Parser_Node *n, const char **) { partStart(n, 10); }
void firstRowStart(Drml_Parser_Node *n, const char **) { partStart(n, 11); }
void neCellStart(Drml_Parser_Node *n, const char **) { partStart(n, 12); }
void nwCellStart(Drml_Parser_Node *n, const char **) { partStart(n, 13); }

void tcTxStyleStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  // The search starts at the parent because this node's own record is a colour context, not a
  // table-style one.
  Drml_TableStyleContext *part = partContext(Drml_Parser_parent(node));
  if (c == nullptr || part == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = 0;
  const char *b = Drml_attr(attributes, "b"), *i = Drml_attr(attributes, "i");
  // A missing attribute adds no property at all, which differs from writing the normal value. So
  // b="on" without i adds only the bold weight.
  if (b != nullptr)
    err = Drml_addKeyword(part->textRule, Edr_StyleP_FontWeight, strcmp(b, "on") == 0 ? Edr_StyleV_Bold : Edr_StyleV_Normal);
  if (err == 0 && i != nullptr)
    err = Drml_addKeyword(part->textRule, Edr_StyleP_FontStyle, strcmp(i, "on") == 0 ? Edr_StyleV_Italic : Edr_StyleV_Normal);
  Drml_Colour_preset(c, Drml_ColourOwner_Text, Edr_StyleP_Color, Red);
  // The colour is not written yet: the child elements may still set it, and the end callback adds
  // it to this rule.
  c->target = part->textRule;
  Drml_Parser_checkError(node, err);
}

void tcTxStyleEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr) return;
  // The preset colour is not enough to be written; the colour reaches the text rule only when
  // given is set and no error has occurred.
  if (!Drml_Parser_checkError(node, 0) && c->given && c->target != nullptr)
    Drml_Parser_checkError(node, Drml_addProperty(c->target, &c->colour, 1));
  Edr_Style_destroyProperty(&c->colour);
  // Cleaning up happens whether or not the colour was added, and the clear leaves the record
  // without a reference to what was just destroyed.
  Edr_Style_clearProperty(&c->colour);
}

void tcStyleStart(Drml_Parser_Node *node, const char **) {
  Drml_TableStyleContext *c = (Drml_TableStyleContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *part = partContext(Drml_Parser_parent(node));
  if (c == nullptr || part == nullptr || Drml_Parser_checkError(node, 0)) return;
  c->doc = part->doc;
  c->ctx = part->ctx;
  // Borrowed copies of the part's pointers, so a partContext search from inside tcStyle stops at
  // this record and gets the same rules.
  c->cellRule = part->cellRule;
  c->textRule = part->textRule;
}

void fillStart(Drml_Parser_Node *node, const char **) {
  Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *part = partContext(Drml_Parser_parent(node));
  if (c == nullptr || part == nullptr || Drml_Parser_checkError(node, 0)) return;
  c->doc = part->doc;
  c->ctx = part->ctx;
  // Fill properties go straight into the part's cell rule, so there is nothing to copy or release
  // when the element ends.
  c->inlineRule = part->cellRule;
}

void fillRefStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *part = partContext(Drml_Parser_parent(node));
  if (c == nullptr || part == nullptr || Drml_Parser_checkError(node, 0)) return;
  const char *idx = Drml_attr(attributes, "idx");
  // The index is required: without it the whole parse gets an error, rather than the reference
  // being skipped.
  if (idx == nullptr) {
    Drml_Parser_checkError(node, Drawingml_Error_BadColour);
    return;
  }
  Drml_Colour_preset(c, Drml_ColourOwner_Ref, Edr_StyleP_Drawing_fillColor, Red);
  c->target = part->cellRule;
  // The index is stored at the start, while the colour that goes with it is left to the end
  // callback.
  Drml_Parser_checkError(node, Drml_addNumber(part->cellRule, Edr_StyleP_Drawing_fillRef, Drml_attrInt(idx)));
}

void fillRefEnd(Drml_Parser_Node *node) { Drml_Common_RefEnd(node); }

// a:tcBdr: a scratch rule for anything not inside a side.
void tcBdrStart(Drml_Parser_Node *node, const char **) {
  Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *part = partContext(Drml_Parser_parent(node));
  if (c == nullptr || part == nullptr || Drml_Parser_checkError(node, 0)) return;
  c->doc = part->doc;
  c->ctx = part->ctx;
  // Unlike the inlineRule of tblBg and fill, this one is owned by the record, so tcBdrEnd has to
  // destroy it.
  Drml_Parser_checkError(node, Edr_StyleRule_create(&c->inlineRule));
}

void tcBdrEnd(Drml_Parser_Node *node) {
  Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(node);
  if (c == nullptr) return;
  Edr_StyleRule_destroy(c->inlineRule);
  c->inlineRule = nullptr;
}

} // namespace

// A side of a table style's a:tcBdr (a:top ... a:insideV): its line and
// line reference write into the border rule of the current part.
void Drml_TableStyles_borderStart(Drml_Parser_Node *node, int side) {
  Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(node);
  Drml_TableStyleContext *s = openStyle(Drml_Parser_parent(node));
  if (c == nullptr || s == nullptr || side < 0 || side > 7 || Drml_Parser_checkError(node, 0)) return;
  // The side belongs to the part started last in this style. A slot outside 1 to
  // Drml_TableStyle_Parts - 1 becomes 0, and the side is then ignored.
  int32_t slot = s->slot >= 1 && s->slot < Drml_TableStyle_Parts ? s->slot : 0;
  if (slot == 0) return;
  Drml_TableStylePart *&part = s->style->parts[slot];
  if (part == nullptr) part = (Drml_TableStylePart *)Pal_Mem_calloc(1, sizeof(Drml_TableStylePart));
  if (part == nullptr) {
    Drml_Parser_checkError(node, Error_OutOfMemory);
    return;
  }
  // Border rules are created only for sides that occur. For band1H, slot 2, and side 3 this is
  // parts[2]->borders[3], which Drml_TableStyle_apply writes as the bottom line of band1H.
  if (part->borders[side] == nullptr && Drml_Parser_checkError(node, Edr_StyleRule_create(&part->borders[side]))) return;
  c->doc = s->doc;
  c->ctx = s->ctx;
  c->inlineRule = part->borders[side];
}

// a:fontRef of a table style's a:tcTxStyle: the theme font and colour of
// the part's text.
void Drml_TableStyles_fontRefStart(Drml_Parser_Node *node, const char **attributes) {
  // Outside a part there is no text rule to write to, so the reference is ignored without an
  // error.
  Drml_TableStyleContext *part = partContext(Drml_Parser_parent(node));
  if (part == nullptr || Drml_Parser_checkError(node, 0)) return;
  Drml_Text_fontRefFace(node, part->textRule, Drml_attr(attributes, "idx"));
}

void Drml_TableStyles_fontRefEnd(Drml_Parser_Node *node) { Drml_Text_fontRefEnd(node); }

// Registers the element handlers for this part, starting at the given row of the shared row array.
// Returns the row value from the last add, so that the caller can continue from it, or -1 as soon
// as one add fails.
int Drml_Parser_Tables_tableStyles_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->tableStyles, set->rows, row, Drml_Record_TableStyle, sizeof(Drml_TableStyleContext));
  const int K = Drml_Row_KeepRecord;
  struct Row {
    const char *name;
    Drml_Parser_StartFn start;
    Drml_Parser_EndFn end;
    Drml_Parser_Table *child;
  };
  // The child table decides which record type a start callback sees: spPr rows cast to
  // Drml_SpPrContext, clr rows to Drml_ColorContext, and rows without a child to
  // Drml_TableStyleContext. Changing a child here means changing the casts in its callbacks.
  const Row rows[] = {{"tblStyleLst", tblStyleLstStart, nullptr, nullptr},
                      {"tblStyle", tblStyleStart, tblStyleEnd, nullptr},
                      {"tblBg", tblBgStart, nullptr, &set->spPr},
                      {"wholeTbl", wholeTblStart, nullptr, nullptr},
                      {"band1H", band1HStart, nullptr, nullptr},
                      {"band2H", band2HStart, nullptr, nullptr},
                      {"band1V", band1VStart, nullptr, nullptr},
                      {"band2V", band2VStart, nullptr, nullptr},
                      {"lastCol", lastColStart, nullptr, nullptr},
                      {"firstCol", firstColStart, nullptr, nullptr},
                      {"lastRow", lastRowStart, nullptr, nullptr},
                      {"firstRow", firstRowStart, nullptr, nullptr},
                      {"seCell", seCellStart, nullptr, nullptr},
                      {"swCell", swCellStart, nullptr, nullptr},
                      {"neCell", neCellStart, nullptr, nullptr},
                      {"nwCell", nwCellStart, nullptr, nullptr},
                      {"tcTxStyle", tcTxStyleStart, tcTxStyleEnd, &set->clr},
                      {"tcStyle", tcStyleStart, nullptr, nullptr},
                      {"tcBdr", tcBdrStart, tcBdrEnd, &set->spPr},
                      {"fill", fillStart, nullptr, &set->spPr},
                      {"fillRef", fillRefStart, fillRefEnd, &set->clr}};
  for (const Row &r : rows) {
    // Rows without a child table pass the keep-record flag, so their elements carry the
    // table-style record that openStyle and partContext search for.
    row = Drml_Parser_Tables_addRow(set, &set->tableStyles, row, Drml_A(r.name), r.start, r.end, r.child,
                                    r.child == nullptr ? K : 0);
    if (row < 0) return -1;
  }
  return row;
}
