// Themes: the colour scheme into a 25-colour palette, the major and minor
// fonts and the fill, line and background fill style lists, and their
// application as one nested rule of the presentation's style sheet.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/edr/edr.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Starting colours given to Drml_Colour_preset, Red for a solid fill entry and Maroon for a scheme
// colour. The bytes run red, green, blue, alpha.
const uint8_t Red[4] = {255, 0, 0, 255};
const uint8_t Maroon[4] = {128, 0, 0, 255};

// The cast is valid only when the shared parse data is tagged as a theme, so the kind is tested
// first. Under another kind the result is null, and the handlers here then skip their work on the
// theme.
Drml_Theme_State *themeOf(Drml_Parser_Node *node) {
  Drml_Global *g = (Drml_Global *)Drml_Parser_globalUserData(node);
  return g != nullptr && g->kind == Drml_Global_Theme ? (Drml_Theme_State *)g : nullptr;
}

// Creates the palette on first use; later calls keep the existing one. New slots are zero in all
// four bytes, alpha included, so a slot no scheme colour reached differs from real black, which is
// stored with alpha 255.
int ensurePalette(Drml_Theme_State *t) {
  if (t->palette != nullptr) return 0;
  int err = Edr_Style_Palette_create(&t->palette, Drml_PaletteSize);
  if (err == 0)
    for (int i = 0; i < Drml_PaletteSize; i++) t->palette->colors[i] = Edr_Style_Color{0, 0, 0, 0};
  return err;
}

void clrSchemeStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_clrSchemeStart(node, attributes); }

void schemeColorStart(Drml_Parser_Node *node, const char **) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c != nullptr) Drml_Colour_preset(c, Drml_ColourOwner_Scheme, Edr_StyleP_Color, Maroon);
}

void schemeColorEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  Drml_Theme_State *t = themeOf(node);
  // Without a colour context there is nothing to release. Past this point the context's property
  // is always destroyed and cleared, even when an earlier parse error stops the colour from being
  // stored.
  if (c == nullptr) return;
  if (t != nullptr && !Drml_Parser_checkError(node, 0)) {
    // A name's index here is also its palette slot, 0 to 11. The array must keep the same order as
    // used[] and as ownNames, which clrMapStart uses to find these slots again.
    static const char *const names[12] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2",
                                          "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
    // Second slot for each colour, under the role it plays by default: dk1 goes to 22 (tx1), lt1
    // to 18 (bg1), dk2 to 23 (tx2), lt2 to 19 (bg2). For example accent1 is index 4, so it fills
    // slots 4 and 12, while folHlink is index 11 and fills 11 and 20.
    static const int used[12] = {22, 18, 23, 19, 12, 13, 14, 15, 16, 17, 21, 20};
    OoxmlTagId tag = Drml_Parser_tagId(node);
    // The table row is a wildcard, so unknown elements arrive here too. They keep own at -1 and
    // are ignored without an error.
    int own = -1;
    for (int i = 0; i < 12; i++)
      if (tag == Drml_A(names[i])) own = i;
    if (c->colour.valueCode != Edr_StyleV__Color) {
      // A known scheme element that ends without a plain colour value fails the parse; it is not
      // left at its zeroed slot.
      if (own >= 0) Drml_Parser_checkError(node, Drawingml_Error_BadColour);
    } else if (own >= 0) {
      int err = ensurePalette(t);
      const uint8_t *rgba = Edr_Style_getPropertyColor(&c->colour);
      if (err == 0 && rgba != nullptr) {
        // The parsed alpha is dropped, so theme colours are always stored opaque.
        Edr_Style_Color colour = {rgba[0], rgba[1], rgba[2], 255};
        Edr_Style_Palette_fill(t->palette, own, &colour);
        Edr_Style_Palette_fill(t->palette, used[own], &colour);
      }
      Drml_Parser_checkError(node, err);
    }
  }
  Edr_Style_destroyProperty(&c->colour);
  // The context may be used again, so it must not keep a reference to the value just destroyed.
  Edr_Style_clearProperty(&c->colour);
}

// The order matches usedSlot in clrMapStart, so a name's index plus 12 is its slot: bg1 is index 6
// and slot 18.
const char *const mapNames[12] = {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6",
                                  "bg1",     "bg2",     "folHlink", "hlink",  "tx1",     "tx2"};
const char *const ownNames[12] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                  "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// The used slot of a colour-map attribute (12-23 in the map's order of
// the theme: accent1-6, bg1, bg2, folHlink, hlink, tx1, tx2).
void clrMapStart(Drml_Parser_Node *node, const char **attributes) {
  // Runs only after an extra colour scheme has matched the theme's own by name; otherwise its map
  // is ignored. The palette must already hold the own colours.
  Drml_Theme_State *t = themeOf(node);
  if (t == nullptr || !t->extraSchemeMatches || t->palette == nullptr) return;
  static const int usedSlot[12] = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  // Attributes come as name and value pairs ending in a null name. With bg1="dk1", to is 18 and
  // from is 0, so the background role takes the dark colour. Pairs with an unknown name or value
  // are skipped.
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    int to = -1, from = -1;
    for (int i = 0; i < 12; i++) {
      if (strcmp(a[0], mapNames[i]) == 0) to = usedSlot[i];
      if (strcmp(a[1], ownNames[i]) == 0) from = i;
    }
    // Sources lie in 0 to 11 and targets in 12 to 23, so no copy can overwrite a later source and
    // the attribute order does not matter.
    if (to >= 0 && from >= 0) t->palette->colors[to] = t->palette->colors[from];
  }
  // The match is used up here, so a later map needs a new match of its own.
  t->extraSchemeMatches = 0;
}

void fontSchemeStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  if (Drml_attr(attributes, "name") == nullptr) Drml_Parser_checkError(node, Drawingml_Error_BadColour);
}

void fontStart(Drml_Parser_Node *node, const char **) {
  // The font elements have no context of their own; the current rule lives in the record of the
  // enclosing fontScheme and is shared by majorFont and minorFont in turn.
  Drml_FontSchemeContext *f = (Drml_FontSchemeContext *)Drml_Parser_findRecord(node, Drml_Record_FontScheme);
  if (f == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Drops any rule left from an earlier font element, so each one starts empty and faces cannot
  // leak from one into the next.
  Edr_StyleRule_destroy(f->rule);
  f->rule = nullptr;
  Drml_Parser_checkError(node, Edr_StyleRule_create(&f->rule));
}

void fontEnd(Drml_Parser_Node *node) {
  Drml_FontSchemeContext *f = (Drml_FontSchemeContext *)Drml_Parser_findRecord(node, Drml_Record_FontScheme);
  Drml_Theme_State *t = themeOf(node);
  if (f == nullptr) return;
  if (t != nullptr && f->rule != nullptr && !Drml_Parser_checkError(node, 0)) {
    Drml_RuleList *list = Drml_Parser_tagId(node) == Drml_A("majorFont") ? &t->majorFonts : &t->minorFonts;
    int err = Drml_RuleList_appendRule(list, f->rule);
    // Once appended, the rule belongs to the theme's list. Clearing the pointer keeps the destroy
    // below from freeing it; if the append failed, the pointer stays set and the rule is freed
    // there.
    if (err == 0) f->rule = nullptr;
    Drml_Parser_checkError(node, err);
  }
  Edr_StyleRule_destroy(f->rule);
  f->rule = nullptr;
}

void fontSchemeEnd(Drml_Parser_Node *node) {
  Drml_FontSchemeContext *f = (Drml_FontSchemeContext *)Drml_Parser_userData(node);
  if (f == nullptr) return;
  Edr_StyleRule_destroy(f->rule);
  f->rule = nullptr;
}

// These four handlers differ only in the property they set. appendFonts looks up the same four
// properties, so a new script needs a change in both places.
void latinStart(Drml_Parser_Node *node, const char **a) { Drml_Common_fontHelper(node, Edr_StyleP_KeldaLatinFont, a); }
void eaStart(Drml_Parser_Node *node, const char **a) { Drml_Common_fontHelper(node, Edr_StyleP_KeldaEastAsianFont, a); }
void csStart(Drml_Parser_Node *node, const char **a) { Drml_Common_fontHelper(node, Edr_StyleP_KeldaComplexScriptFont, a); }
void symStart(Drml_Parser_Node *node, const char **a) { Drml_Common_fontHelper(node, Edr_StyleP_KeldaSymbolFont, a); }

/* ---- style lists ---- */

Drml_StyleListContext *styleList(Drml_Parser_Node *node) {
  return (Drml_StyleListContext *)Drml_Parser_findRecord(node, Drml_Record_StyleList);
}

void fillStyleLstStart(Drml_Parser_Node *node, const char **) {
  // Both fill lists share this handler and one child table. The tag is noted here because
  // transferToTheme, running on an entry inside the list, needs it to choose the destination.
  Drml_StyleListContext *l = (Drml_StyleListContext *)Drml_Parser_userData(node);
  if (l != nullptr) l->background = Drml_Parser_tagId(node) == Drml_A("bgFillStyleLst");
}

void fillStyleLstEnd(Drml_Parser_Node *node) {
  Drml_StyleListContext *l = (Drml_StyleListContext *)Drml_Parser_userData(node);
  if (l == nullptr) return;
  // transferToTheme normally leaves this null; a rule still present belongs to an entry that was
  // never handed over.
  Edr_StyleRule_destroy(l->rule);
  l->rule = nullptr;
}

// Every entry starts a new rule of the list.
int entryStart(Drml_Parser_Node *node) {
  // The lookup starts at the parent because the list record belongs to the enclosing list element.
  // A zero result tells the caller to skip the entry's own start work, either because there is no
  // list, an error is already recorded, or the rule could not be created.
  Drml_StyleListContext *l = styleList(Drml_Parser_parent(node));
  if (l == nullptr || Drml_Parser_checkError(node, 0)) return 0;
  Edr_StyleRule_destroy(l->rule);
  l->rule = nullptr;
  return !Drml_Parser_checkError(node, Edr_StyleRule_create(&l->rule));
}

void transferToTheme(Drml_Parser_Node *node) {
  // Hands the finished entry to the theme. Append order matters: Drml_Theme_apply turns the
  // position in the list into the style number. On failure the rule stays with the context and is
  // freed at the end.
  Drml_StyleListContext *l = styleList(Drml_Parser_parent(node));
  Drml_Theme_State *t = themeOf(node);
  if (l == nullptr) return;
  if (t != nullptr && l->rule != nullptr && !Drml_Parser_checkError(node, 0)) {
    int err = Drml_RuleList_appendRule(l->background ? &t->bgFillStyles : &t->fillStyles, l->rule);
    if (err == 0) l->rule = nullptr;
    Drml_Parser_checkError(node, err);
  }
  Edr_StyleRule_destroy(l->rule);
  l->rule = nullptr;
}

void entrySolidStart(Drml_Parser_Node *node, const char **) {
  if (!entryStart(node)) return;
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c != nullptr) Drml_Colour_preset(c, Drml_ColourOwner_Fill, Edr_StyleP_Drawing_fillColor, Red);
}
void entrySolidEnd(Drml_Parser_Node *node) {
  // The fill must be finished before the transfer, which takes the rule away from the list
  // context. The gradient entry keeps the same order.
  Drml_Common_solidFillEnd(node);
  transferToTheme(node);
}
void entryGradStart(Drml_Parser_Node *node, const char **attributes) {
  if (entryStart(node)) Drml_Common_gradFillStart(node, attributes);
}
void entryGradEnd(Drml_Parser_Node *node) {
  Drml_Common_gradFillEnd(node);
  transferToTheme(node);
}
void entryBlipStart(Drml_Parser_Node *node, const char **attributes) {
  if (entryStart(node)) Drml_Common_blipFillStart(node, attributes);
}
void entryNoFillStart(Drml_Parser_Node *node, const char **) {
  if (entryStart(node)) Drml_Common_noFillStart(node);
}

void lnStyleStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_LineContext *l = (Drml_LineContext *)Drml_Parser_userData(node);
  Drml_Theme_State *t = themeOf(node);
  if (l == nullptr || t == nullptr || Drml_Parser_checkError(node, 0)) return;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  // The rule joins the list before its attributes are read, which is why the line entry needs no
  // end handler. Whatever happens later in the parse, Drml_Theme_Parser_finalise releases it
  // through the list.
  if (err == 0) err = Drml_RuleList_appendRule(&t->lineStyles, rule);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    Drml_Parser_checkError(node, err);
    return;
  }
  l->rule = rule; // owned by the list
  Drml_Common_lnAtts(node, l, attributes);
}

} // namespace

// Serves two places, told apart by the parent. Under extraClrScheme it only compares names and
// leaves the palette alone; elsewhere it makes sure the palette exists and gives it a name, the
// first name being kept.
void Drml_Common_clrSchemeStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Theme_State *t = themeOf(node);
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  const char *name = Drml_attr(attributes, "name");
  Drml_Parser_Node *parent = Drml_Parser_parent(node);
  if (parent != nullptr && Drml_Parser_tagId(parent) == Drml_A("extraClrScheme")) {
    if (t->palette != nullptr && t->palette->name != nullptr && name != nullptr) {
      uint16_t *name16 = nullptr;
      if (Uconv_toUnicode(name, &name16, 1, t->ctx) == 0) {
        // Stops at the first difference or at the end of name16, and both strings must end there.
        // "Office" against "Office 2" stops at index 6, where only one has ended, so it is no
        // match.
        size_t i = 0;
        while (name16[i] != 0 && name16[i] == t->palette->name[i]) i++;
        if (name16[i] == 0 && t->palette->name[i] == 0) t->extraSchemeMatches = 1;
      }
      Pal_Mem_free(name16);
    }
    return;
  }
  int err = ensurePalette(t);
  if (err == 0 && name != nullptr && t->palette->name == nullptr) err = Edr_Style_Palette_SetName(&t->palette, name);
  Drml_Parser_checkError(node, err);
}

void Drml_Theme_Parser_initialise(Drml_Theme_State *state, Edr *doc) {
  if (state == nullptr) return;
  // The shared pointer is the one field that survives the wipe, so the caller must set it before
  // this call. Palette and lists are zeroed without being released, so a state already in use has
  // to be finalised first.
  Pptx_Shared *shared = state->header.shared;
  memset(state, 0, sizeof *state);
  state->header.kind = Drml_Global_Theme;
  state->header.shared = shared;
  state->doc = doc;
  state->ctx = doc != nullptr ? Edr_getContext(doc) : nullptr;
}

void Drml_Theme_Parser_finalise(Drml_Theme_State *state) {
  if (state == nullptr) return;
  Edr_Style_Palette_destroy(state->palette);
  state->palette = nullptr;
  Drml_RuleList_finalise(&state->majorFonts);
  Drml_RuleList_finalise(&state->minorFonts);
  Drml_RuleList_finalise(&state->fillStyles);
  Drml_RuleList_finalise(&state->lineStyles);
  Drml_RuleList_finalise(&state->bgFillStyles);
}

namespace {

// Appends "+mn-lt:Face" style entries of one font list to text.
int appendFonts(uint16_t **text, size_t *length, const Drml_RuleList *list, const char *prefix) {
  // The order of types and keys must agree, since k indexes both. Faces missing from a rule add
  // nothing.
  static const int32_t types[4] = {Edr_StyleP_KeldaLatinFont, Edr_StyleP_KeldaComplexScriptFont,
                                   Edr_StyleP_KeldaEastAsianFont, Edr_StyleP_KeldaSymbolFont};
  static const char *const keys[4] = {"lt", "cs", "ea", "sy"};
  for (int32_t r = 0; r < list->count; r++)
    for (int k = 0; k < 4; k++) {
      const Edr_Style_Property *p = Edr_StyleRule_getProperty(list->rules[r], types[k]);
      if (p == nullptr) continue;
      uint16_t *face = Edr_Style_getPropertyString(p); // a copy
      if (face == nullptr) return Error_OutOfMemory;
      size_t n = 0;
      while (face[n] != 0) n++;
      // Counts an optional comma, a four-character prefix, a two-character key, a colon and the
      // face. "+mn-lt:Arial" needs 4 + 2 + 1 + 5 = 12 units, and a second entry of that size adds
      // 13, giving 25. The prefix length is fixed in this sum, so a longer prefix would overrun
      // the buffer.
      size_t add = (*length != 0 ? 1 : 0) + 4 + 2 + 1 + n;
      uint16_t *grown = (uint16_t *)Pal_Mem_realloc(*text, (*length + add + 1) * sizeof(uint16_t));
      // *text still points to the old block when growing fails, and the caller frees it.
      if (grown == nullptr) {
        Pal_Mem_free(face);
        return Error_OutOfMemory;
      }
      *text = grown;
      size_t at = *length;
      if (at != 0) grown[at++] = ',';
      for (const char *c = prefix; *c != 0; c++) grown[at++] = (unsigned char)*c;
      grown[at++] = (unsigned char)keys[k][0];
      grown[at++] = (unsigned char)keys[k][1];
      grown[at++] = ':';
      for (size_t i = 0; i < n; i++) grown[at++] = face[i];
      grown[at] = 0;
      Pal_Mem_free(face);
      *length = at;
    }
  return 0;
}

} // namespace

int Drml_Theme_apply(Edr_StyleRule *rule, Drml_Theme_State *state) {
  if (rule == nullptr || state == nullptr) return Error_MissingArgument;
  Edr_StyleRule *theme = nullptr;
  int err = Edr_StyleRule_create(&theme);
  if (err != 0) return err;
  if (state->palette != nullptr) {
    Edr_Style_Palette *copy = nullptr;
    // The property takes over the palette it is given, so it gets a copy and the state keeps its
    // own.
    err = Edr_Style_Palette_copy(&copy, state->palette);
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyPalette(&p, copy);
      // The palette setter takes no property type, unlike the string and rule setters below, so it
      // is set by hand.
      p.type = Edr_StyleP_Drawing_themeColorScheme;
      err = Edr_StyleRule_addProperty(theme, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  uint16_t *fonts = nullptr;
  size_t length = 0;
  // Both calls extend one string, so the minor fonts come first and a comma joins the two groups.
  if (err == 0) err = appendFonts(&fonts, &length, &state->minorFonts, "+mn-");
  if (err == 0) err = appendFonts(&fonts, &length, &state->majorFonts, "+mj-");
  if (err == 0 && fonts != nullptr) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaFontScheme, fonts, (int32_t)length);
    // The buffer now belongs to the property. Clearing the pointer keeps the free below for the
    // error path, where a partly built string may remain.
    fonts = nullptr;
    err = Edr_StyleRule_addProperty(theme, &p);
    Edr_Style_destroyProperty(&p);
  }
  Pal_Mem_free(fonts);
  struct ListRow {
    const Drml_RuleList *list;
    int32_t first;
  } lists[3] = {{&state->fillStyles, Edr_StyleP_Drawing_themeFillStyle1},
                {&state->lineStyles, Edr_StyleP_Drawing_themeLineStyle1},
                {&state->bgFillStyles, Edr_StyleP_Drawing_themeBgFillStyle1}};
  for (const ListRow &l : lists)
    for (int32_t i = 0; err == 0 && i < l.list->count && i < 3; i++) err = Drml_addRuleCopy(theme, l.first + i, l.list->rules[i]);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyRule(&p, Edr_StyleP_KeldaDrawingTheme, theme);
    // The nested rule now belongs to the property, so the destroy at the end only has work to do
    // when an earlier step failed.
    theme = nullptr;
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  Edr_StyleRule_destroy(theme);
  return err;
}

// Relies on variables named set and row in the calling function. Each added row returns the index
// for the next, and a negative one makes the whole function return -1.
#define ROW(table, tag, start, end, child, flags)                                                                    \
  do {                                                                                                                \
    row = Drml_Parser_Tables_addRow(set, &set->table, row, tag, start, end, child, flags);                          \
    if (row < 0) return -1;                                                                                           \
  } while (0)

// Starts at the given row of the shared row array and returns the next free one, so the create
// functions can be chained by passing each result to the next.
int Drml_Parser_Tables_theme_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->theme, set->rows, row, Drml_Record_None, 0);
  ROW(theme, Drml_A("theme"), nullptr, nullptr, nullptr, 0);
  ROW(theme, Drml_A("themeElements"), nullptr, nullptr, nullptr, 0);
  ROW(theme, Drml_A("fmtScheme"), nullptr, nullptr, nullptr, 0);
  ROW(theme, Drml_A("extraClrSchemeLst"), nullptr, nullptr, nullptr, 0);
  ROW(theme, Drml_A("clrScheme"), clrSchemeStart, nullptr, &set->clrScheme, 0);
  ROW(theme, Drml_A("fontScheme"), fontSchemeStart, fontSchemeEnd, &set->fontScheme, 0);
  ROW(theme, Drml_A("fillStyleLst"), fillStyleLstStart, fillStyleLstEnd, &set->fillStyleLst, 0);
  ROW(theme, Drml_A("bgFillStyleLst"), fillStyleLstStart, fillStyleLstEnd, &set->fillStyleLst, 0);
  ROW(theme, Drml_A("lnStyleLst"), nullptr, nullptr, &set->lnStyleLst, 0);
  ROW(theme, Drml_A("extraClrScheme"), nullptr, nullptr, &set->extraClrScheme, 0);
  return row;
}

int Drml_Parser_Tables_clrScheme_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->clrScheme, set->rows, row, Drml_Record_None, 0);
  ROW(clrScheme, Drml_Parser_Wildcard, schemeColorStart, schemeColorEnd, &set->clr, 0);
  return row;
}

int Drml_Parser_Tables_extraClrScheme_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->extraClrScheme, set->rows, row, Drml_Record_None, 0);
  // This table has no handlers for the colours themselves: an extra scheme contributes only its
  // name and its map. The name must be read before clrMap, whose handler acts on the result of the
  // comparison.
  ROW(extraClrScheme, Drml_A("clrScheme"), clrSchemeStart, nullptr, nullptr, 0);
  ROW(extraClrScheme, Drml_A("clrMap"), clrMapStart, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_fontScheme_create(Drml_Parser_Tables *set, int row) {
  // The record declared here is what the font handlers find through Drml_Record_FontScheme. The
  // script elements sit in the same table as majorFont and minorFont, so all of them reach the
  // same current rule.
  Drml_Parser_Tables_begin(&set->fontScheme, set->rows, row, Drml_Record_FontScheme, sizeof(Drml_FontSchemeContext));
  ROW(fontScheme, Drml_A("majorFont"), fontStart, fontEnd, nullptr, 0);
  ROW(fontScheme, Drml_A("minorFont"), fontStart, fontEnd, nullptr, 0);
  ROW(fontScheme, Drml_A("latin"), latinStart, nullptr, nullptr, 0);
  ROW(fontScheme, Drml_A("sym"), symStart, nullptr, nullptr, 0);
  ROW(fontScheme, Drml_A("cs"), csStart, nullptr, nullptr, 0);
  ROW(fontScheme, Drml_A("ea"), eaStart, nullptr, nullptr, 0);
  ROW(fontScheme, Drml_A("font"), nullptr, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_fillStyleLst_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->fillStyleLst, set->rows, row, Drml_Record_StyleList, sizeof(Drml_StyleListContext));
  // Picture and empty fills have no finishing step of their own here, so their end handler is the
  // transfer itself.
  ROW(fillStyleLst, Drml_A("blipFill"), entryBlipStart, transferToTheme, &set->blipFill, 0);
  ROW(fillStyleLst, Drml_A("solidFill"), entrySolidStart, entrySolidEnd, &set->clr, 0);
  ROW(fillStyleLst, Drml_A("noFill"), entryNoFillStart, transferToTheme, nullptr, 0);
  ROW(fillStyleLst, Drml_A("gradFill"), entryGradStart, entryGradEnd, &set->gradient, 0);
  return row;
}

int Drml_Parser_Tables_lnStyleLst_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->lnStyleLst, set->rows, row, Drml_Record_None, 0);
  ROW(lnStyleLst, Drml_A("ln"), lnStyleStart, nullptr, &set->ln, 0);
  ROW(lnStyleLst, Drml_A("noFill"), nullptr, nullptr, nullptr, 0);
  return row;
}
