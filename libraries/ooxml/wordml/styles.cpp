// The styles part and the style hierarchy; see styles.h.
#include "libraries/ooxml/wordml/styles.h"

#include <string.h>

#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"

/* ---- definitions ---- */

int Styles_StyleDefinition_initialise(Edr *document, StyleDefinition *d, int32_t type) {
  // Sets up a definition of the given type in memory the caller provides. The cleared struct and
  // the early pPr and rPr set-up mean that Styles_StyleDefinition_finalise can run on it even
  // after the out-of-memory return below.
  if (d == nullptr) return Error_MissingArgument;
  memset(d, 0, sizeof *d);
  d->type = type;
  ParagraphPr_initialise(document, &d->pPr);
  RunPr_initialise(&d->rPr);
  // The table block exists just for table styles, so code that reads d->table must first test the
  // type or the pointer. Each conditional part carries a full property set of its own.
  if (type == Styles_Table) {
    d->table = (StyleDefinition_Table *)Pal_Mem_calloc(1, sizeof *d->table);
    if (d->table == nullptr) return Error_OutOfMemory;
    StyleDefinition_Table *t = d->table;
    TablePr_initialise(&t->tblPr);
    TableRowPr_initialise(&t->trPr);
    TableCellPr_initialise(&t->tcPr);
    for (StyleDefinition_CondPart &p : t->parts) {
      TablePr_initialise(&p.tblPr);
      TableRowPr_initialise(&p.trPr);
      TableCellPr_initialise(&p.tcPr);
      ParagraphPr_initialise(document, &p.pPr);
      RunPr_initialise(&p.rPr);
    }
  }
  return 0;
}

void Styles_StyleDefinition_finalise(StyleDefinition *d) {
  // Releases what the definition owns but not the struct itself, which Styles_destroy and
  // addDefinition free afterwards.
  if (d == nullptr) return;
  Pal_Mem_free(d->styleId);
  Pal_Mem_free(d->name);
  Pal_Mem_free(d->basedOn);
  d->styleId = d->name = d->basedOn = nullptr;
  ParagraphPr_finalise(&d->pPr);
  RunPr_finalise(&d->rPr);
  if (StyleDefinition_Table *t = d->table) {
    TablePr_finalise(&t->tblPr);
    TableRowPr_finalise(&t->trPr);
    TableCellPr_finalise(&t->tcPr);
    for (StyleDefinition_CondPart &p : t->parts) {
      TablePr_finalise(&p.tblPr);
      TableRowPr_finalise(&p.trPr);
      TableCellPr_finalise(&p.tcPr);
      ParagraphPr_finalise(&p.pPr);
      RunPr_finalise(&p.rPr);
    }
    Pal_Mem_free(t);
    d->table = nullptr;
  }
}

int Styles_create(Edr *document, Styles **out) {
  if (out == nullptr) return Error_MissingArgument;
  // The zeroed struct starts with no definitions, no default styles and no index, so lookups begin
  // as linear scans. When the allocation fails *out becomes null, which Styles_destroy accepts.
  Styles *s = (Styles *)Pal_Mem_calloc(1, sizeof *s);
  *out = s;
  if (s == nullptr) return Error_OutOfMemory;
  s->document = document;
  ParagraphPr_initialise(document, &s->defaultPPr);
  RunPr_initialise(&s->defaultRPr);
  return 0;
}

void Styles_destroy(Styles *s) {
  if (s == nullptr) return;
  // The definitions array is the owner. The index and the defaults table hold further pointers to
  // the same objects, so nothing may be freed through them.
  for (int32_t i = 0; i < s->count; i++) {
    Styles_StyleDefinition_finalise(s->definitions[i]);
    Pal_Mem_free(s->definitions[i]);
  }
  Pal_Mem_free(s->definitions);
  Pal_Mem_free(s->index);
  ParagraphPr_finalise(&s->defaultPPr);
  RunPr_finalise(&s->defaultRPr);
  Pal_Mem_free(s);
}

// Finds a style by exact, case-sensitive id, or returns null. Both paths return the first
// definition read when ids repeat, and both pass over definitions without an id. The result points
// into the hierarchy and must not be freed.
StyleDefinition *Styles_findStyleDefinition(const Styles *s, const char *styleId) {
  if (s == nullptr || styleId == nullptr) return nullptr;
  if (s->index != nullptr) {
    int32_t lo = 0, hi = s->indexCount;
    while (lo < hi) {
      // This is a lower-bound search: an equal id moves hi, not lo, so it ends on the first of a
      // run. With ids A, B, B, C and a search for B, mid goes 2, 1, 0 and lo ends at 1, the
      // earlier B.
      int32_t mid = lo + (hi - lo) / 2;
      if (strcmp(s->index[mid]->styleId, styleId) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo < s->indexCount && strcmp(s->index[lo]->styleId, styleId) == 0 ? s->index[lo] : nullptr;
  }
  // There is no index while w:style elements are still being added, or when buildIndex ran out of
  // memory.
  for (int32_t i = 0; i < s->count; i++)
    if (s->definitions[i]->styleId != nullptr && strcmp(s->definitions[i]->styleId, styleId) == 0)
      return s->definitions[i];
  return nullptr;
}

StyleDefinition *Styles_findDefaultStyleDefinition(const Styles *s, int32_t type) {
  return s != nullptr && type >= 0 && type < 4 ? s->defaults[type] : nullptr;
}

ParagraphPr *Styles_DocDefault_getParagraphProperties(Styles *s) { return s != nullptr ? &s->defaultPPr : nullptr; }
RunPr *Styles_DocDefault_getRunProperties(Styles *s) { return s != nullptr ? &s->defaultRPr : nullptr; }

// Fills chain with the style and its w:basedOn ancestors, root first, and returns the count. The
// caller's array must hold Styles_MaxChain entries; a longer ancestry loses its root end. A
// w:basedOn id that matches no style ends the chain.
int StyleDefinition_getChain(const StyleDefinition *d, const StyleDefinition **chain) {
  int n = 0;
  const StyleDefinition *at = d;
  while (at != nullptr && n < Styles_MaxChain) {
    // A style already in the chain means the w:basedOn links form a loop, and the walk stops
    // there. If A is based on B and B on A, asking for A collects A, B and returns B, A.
    for (int i = 0; i < n; i++)
      if (chain[i] == at) at = nullptr;
    if (at == nullptr) break;
    chain[n++] = at;
    at = at->basedOn != nullptr ? Styles_findStyleDefinition(at->styles, at->basedOn) : nullptr;
  }
  // Root first.
  for (int i = 0; i < n / 2; i++) {
    // Callers apply the layers in array order and later layers win, so the style itself has to
    // come last.
    const StyleDefinition *x = chain[i];
    chain[i] = chain[n - 1 - i];
    chain[n - 1 - i] = x;
  }
  return n;
}

/* ---- resolution ---- */

int StyleDefinition_applyNumberingStyleProperties(const StyleDefinition *d, ParagraphPr *pPr) {
  // Applies just the definition's own paragraph layer; w:basedOn is not followed for numbering
  // styles.
  if (d == nullptr || pPr == nullptr || d->type != Styles_Numbering) return Error_BadArgument;
  return ParagraphPr_applyTo(&d->pPr, pPr);
}

// Lays one style of a chain over pPr. A style that sets a numbering id or level goes through tmp,
// because the list level's properties must land between the inherited values and the style's own.
static int applyParagraphLayer(const StyleDefinition *d, Numbering *numbering, ParagraphPr *pPr) {
  const uint32_t numBits = ParagraphPr_NumId | ParagraphPr_Ilvl;
  if (!(d->pPr.mask & numBits) || numbering == nullptr) return ParagraphPr_applyTo(&d->pPr, pPr);
  ParagraphPr tmp;
  ParagraphPr_initialise(pPr->owner, &tmp);
  // Starting from the inherited numbering lets a style that sets just one of id and level combine
  // it with the other from its base.
  ParagraphPr_NumPr_applyTo(pPr, &tmp);
  int err = ParagraphPr_applyTo(&d->pPr, &tmp);
  if (err == 0 && (tmp.mask & ParagraphPr_NumId)) {
    // Numbering id 0 means no list. It is stored together with level 9, one past the last real
    // level (0 to 8), as the marker for numbering turned off.
    if (tmp.numId == 0) {
      ParagraphPr_setNumPr(&tmp, 0, 9);
    } else if (Numbering_Instance *inst = Numbering_getInstance(numbering, tmp.numId)) {
      // A style may switch numbering back on after a base turned it off. The inherited level is
      // then 9, which no list has, so it restarts at 0.
      if (!(tmp.mask & ParagraphPr_Ilvl) || tmp.ilvl >= 9) tmp.ilvl = 0, tmp.mask |= ParagraphPr_Ilvl;
      int32_t level = tmp.ilvl;
      // The level's properties go straight into pPr, ahead of tmp, so the style's own values win
      // at the end. With a left indent of 720 in the level and 360 in the style, the result is
      // 360.
      if (ParagraphPr *levelPPr = Numbering_Instance_getParagraphPr(inst, level)) err = ParagraphPr_applyTo(levelPPr, pPr);
      const char *linked = Numbering_Instance_getPStyle(inst, level);
      bool linkedHere = linked != nullptr && d->styleId != nullptr && strcmp(linked, d->styleId) == 0;
      // True when an earlier layer of the chain already resolved to this same list and level, so a
      // derived style that repeats its base's numbering keeps it.
      bool already = (pPr->mask & numBits) == numBits && pPr->numId == tmp.numId && pPr->ilvl == level;
      // A level that is not linked back to this style gives its indents but not its number. If a
      // style names list 3, level 0, and that level is linked to another style, pPr keeps the
      // level's indents and ends with id 0, level 9.
      if (!linkedHere && !already) ParagraphPr_setNumPr(&tmp, 0, 9);
    } else {
      // The id names no known list, so a stand-by indent is used, which the style's own indent can
      // still override through tmp. The first-line bit is cleared because a first-line and a
      // hanging indent exclude each other.
      pPr->left = 720;
      pPr->hanging = 720;
      pPr->mask |= ParagraphPr_Left | ParagraphPr_Hanging;
      pPr->mask &= ~ParagraphPr_FirstLine;
    }
  }
  if (err == 0) err = ParagraphPr_applyTo(&tmp, pPr);
  ParagraphPr_finalise(&tmp);
  return err;
}

// Applies the whole chain to pPr, runPr or both; a null target is skipped. On an error the layers
// applied so far stay in the targets, which is why the Hierarchy functions pass a temporary
// record.
int StyleDefinition_applyParagraphStyleProperties(Edr *document, const StyleDefinition *d, Numbering *numbering,
                                                  ParagraphPr *pPr, RunPr *runPr) {
  (void)document;
  if (d == nullptr) return Error_MissingArgument;
  const StyleDefinition *chain[Styles_MaxChain];
  int n = StyleDefinition_getChain(d, chain);
  for (int i = 0; i < n; i++) {
    int err = 0;
    if (pPr != nullptr) err = applyParagraphLayer(chain[i], numbering, pPr);
    if (err == 0 && runPr != nullptr) err = RunPr_applyTo(&chain[i]->rPr, runPr);
    if (err != 0) return err;
  }
  return 0;
}

int StyleDefinition_applyCharacterStyleProperties(const StyleDefinition *d, RunPr *runPr) {
  // Checks the type of the style asked for, but not the types of its w:basedOn ancestors.
  if (d == nullptr || runPr == nullptr || d->type != Styles_Character) return Error_BadArgument;
  const StyleDefinition *chain[Styles_MaxChain];
  int n = StyleDefinition_getChain(d, chain);
  for (int i = 0; i < n; i++) {
    int err = RunPr_applyTo(&chain[i]->rPr, runPr);
    if (err != 0) return err;
  }
  return 0;
}

// Turns a paragraph's direct properties into its full ones, in place. Layers from weakest to
// strongest: document defaults, extra, the style chain, the list level, then the direct
// properties.
int Styles_Hierarchy_applyParagraphPr(Edr *document, Styles *s, Numbering *numbering, const ParagraphPr *extra,
                                      ParagraphPr *pPr) {
  if (s == nullptr || pPr == nullptr) return Error_MissingArgument;
  ParagraphPr merged;
  ParagraphPr_initialise(pPr->owner, &merged);
  int err = ParagraphPr_applyTo(&s->defaultPPr, &merged);
  if (err == 0 && extra != nullptr) err = ParagraphPr_applyTo(extra, &merged);
  if (err == 0) {
    StyleDefinition *d = (pPr->mask & ParagraphPr_PStyle) ? Styles_findStyleDefinition(s, pPr->pStyle) : nullptr;
    // A missing, unknown or non-paragraph style falls back to the default paragraph style, and its
    // id is written into pPr, so the final merge and later readers see the style that was really
    // used.
    if (d == nullptr || d->type != Styles_Paragraph) {
      d = s->defaults[Styles_Paragraph];
      if (d != nullptr && d->styleId != nullptr) err = ParagraphPr_setPStyle(pPr, d->styleId);
    }
    if (err == 0 && d != nullptr) err = StyleDefinition_applyParagraphStyleProperties(document, d, numbering, &merged, nullptr);
  }
  const uint32_t numBits = ParagraphPr_NumId | ParagraphPr_Ilvl;
  if (err == 0 && (pPr->mask & numBits) && numbering != nullptr) {
    // Direct properties may give just the id or just the level; the other half comes from the
    // style. A level outside 0 to 8, such as the 9 that marks numbering turned off, becomes 0.
    int32_t numId = (pPr->mask & ParagraphPr_NumId) ? pPr->numId : merged.numId;
    int32_t level = (pPr->mask & ParagraphPr_Ilvl) ? pPr->ilvl : merged.ilvl;
    if (level > 8 || level < 0) level = 0;
    if (numId == 0) {
      // A direct id of 0 takes the paragraph out of its list, so indents and tabs inherited so far
      // are marked unset. Indents set directly on the paragraph survive, because pPr is applied
      // after this.
      merged.mask &= ~(ParagraphPr_Left | ParagraphPr_LeftChars | ParagraphPr_Right | ParagraphPr_RightChars |
                       ParagraphPr_FirstLine | ParagraphPr_Hanging | ParagraphPr_FirstLineChars |
                       ParagraphPr_HangingChars | ParagraphPr_Tabs);
    } else if (ParagraphPr *levelPPr = Numbering_Instance_getParagraphPr(Numbering_getInstance(numbering, numId), level)) {
      err = ParagraphPr_applyTo(levelPPr, &merged);
    }
  }
  if (err == 0) err = ParagraphPr_applyTo(pPr, &merged);
  if (err != 0) {
    ParagraphPr_finalise(&merged);
    return err;
  }
  // The old contents are released and merged is moved in by plain struct copy. Its strings and
  // arrays now belong to *pPr, so merged must not be finalised on this path.
  ParagraphPr_finalise(pPr);
  *pPr = merged;
  return 0;
}

// Run counterpart of the paragraph function. Layers from weakest to strongest: document defaults,
// extra, the run properties of the paragraph style chain, the character style chain, then the
// run's direct properties.
int Styles_Hierarchy_applyRunPr(Edr *document, Styles *s, const ParagraphPr *paragraphPPr, const RunPr *extra,
                                RunPr *runPr) {
  if (s == nullptr || paragraphPPr == nullptr || runPr == nullptr) return Error_BadArgument;
  RunPr merged;
  RunPr_initialise(&merged);
  int err = RunPr_applyTo(&s->defaultRPr, &merged);
  if (err == 0 && extra != nullptr) err = RunPr_applyTo(extra, &merged);
  if (err == 0) {
    StyleDefinition *d =
        (paragraphPPr->mask & ParagraphPr_PStyle) ? Styles_findStyleDefinition(s, paragraphPPr->pStyle) : nullptr;
    // Same fallback as for paragraphs, but paragraphPPr is const here, so the chosen style id is
    // not written back.
    if (d == nullptr || d->type != Styles_Paragraph) d = s->defaults[Styles_Paragraph];
    if (d != nullptr) err = StyleDefinition_applyParagraphStyleProperties(document, d, nullptr, nullptr, &merged);
  }
  if (err == 0) {
    StyleDefinition *c = RunPr_isSet(runPr, RunPr_RStyle) ? Styles_findStyleDefinition(s, runPr->rStyle) : nullptr;
    // A run without a usable character style still gets the default character style, if the
    // document has one.
    if (c == nullptr || c->type != Styles_Character) c = s->defaults[Styles_Character];
    if (c != nullptr) err = StyleDefinition_applyCharacterStyleProperties(c, &merged);
  }
  if (err == 0) err = RunPr_applyTo(runPr, &merged);
  if (err != 0) {
    RunPr_finalise(&merged);
    return err;
  }
  RunPr_finalise(runPr);
  *runPr = merged;
  return 0;
}

/* ---- reading ---- */

namespace {

// State shared by the reader callbacks. stylesStart points pPr, rPr, tblPr or tcPr at the record
// being filled when its container opens, child elements are parsed into that record, and stylesEnd
// clears the pointer when the container closes. With no target set, child elements are ignored.
struct StylesRead {
  Wordml_Reader reader;
  Wordml_Context *context;
  Styles *styles;
  StyleDefinition *current;
  ParagraphPr *pPr;
  RunPr *rPr;
  TablePr *tblPr;
  TableCellPr *tcPr;
  int condPart; // -1 none, -2 w:tblStylePr without w:type
  ParagraphPr_Ml *pPrParser;
  RunPr_Ml *rPrParser;
  TablePr_Ml *tblPrParser;
  TableCellPr_Ml *tcPrParser;
};

const char *att(Wordml_Reader *r, OoxmlTagId tag, const char **a) { return Wordml_Reader_attribute(r, tag, a); }

// Appends a definition for a w:style element and makes it current. It is linked into the list only
// once fully set up, so a failure leaves the list's contents unchanged.
int addDefinition(StylesRead *sr, const char **a) {
  Wordml_Reader *r = &sr->reader;
  Styles *s = sr->styles;
  const char *type = att(r, W_type, a);
  // A w:style without w:type counts as a paragraph style. Kinds run from 0 to 3, matching the four
  // slots of the defaults table; a larger value is rejected.
  int32_t kind = type != nullptr ? Schema_ParseSt_styleType(type) : Styles_Paragraph;
  if (kind > 3) return Wordml_Error_Misplaced;
  if (s->count == s->capacity) {
    int32_t next = s->capacity + 5;
    // Growing the array moves just the pointers. Each definition has its own allocation, so
    // pointers to earlier ones stay valid.
    StyleDefinition **bigger = (StyleDefinition **)Pal_Mem_realloc(s->definitions, (size_t)next * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    s->definitions = bigger;
    s->capacity = next;
  }
  StyleDefinition *d = (StyleDefinition *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  int err = Styles_StyleDefinition_initialise(s->document, d, kind);
  if (err == 0) err = Wordml_setString(&d->styleId, att(r, W_styleId, a));
  if (err != 0) {
    Styles_StyleDefinition_finalise(d);
    Pal_Mem_free(d);
    return err;
  }
  d->styles = s;
  const char *isDefault = att(r, W_default, a), *custom = att(r, W_customStyle, a);
  d->isDefault = isDefault != nullptr ? Schema_ParseSt_onOff(isDefault) : 0;
  d->custom = custom != nullptr ? Schema_ParseSt_onOff(custom) : 0;
  s->definitions[s->count++] = d;
  // The index would miss the new style, so it is dropped and lookups go linear until buildIndex
  // runs again.
  Pal_Mem_free(s->index);
  s->index = nullptr;
  sr->current = d;
  return 0;
}

bool isRevision(OoxmlTagId tag) {
  return tag == W_pPrChange || tag == W_rPrChange || tag == W_tblGridChange || tag == W_tblPrChange ||
         tag == W_tcPrChange || tag == W_trPrChange;
}

// The conditional part of the enclosing w:tblStylePr, or null.
StyleDefinition_CondPart *condPart(StylesRead *sr, int *err) {
  // Leaves *err alone except in this case, so callers set it to 0 beforehand. A null result
  // without an error, as for w:tblStylePr outside a table style, means the properties are read
  // past.
  if (sr->condPart == -2) {
    *err = Wordml_Error_Misplaced;
    return nullptr;
  }
  if (sr->condPart < 0 || sr->current == nullptr || sr->current->table == nullptr) return nullptr;
  return &sr->current->table->parts[sr->condPart];
}

// Handles the structural elements by tag and parent, and hands what remains to the property parser
// of the open container. A property container in an unexpected place breaks out of the switch
// rather than failing, since it may be a child of an open one.
int stylesStart(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  StylesRead *sr = (StylesRead *)r->data;
  OoxmlTagId parent = Wordml_Reader_parent(r, 0);
  StyleDefinition *d = sr->current;
  int err = 0;
  switch (tag) {
  case W_styles: return 0;
  case W_style:
    if (parent != W_styles) return Wordml_Error_Misplaced;
    return addDefinition(sr, a);
  case W_name:
  case W_basedOn: {
    if (parent != W_style || d == nullptr) return Wordml_Error_Misplaced;
    const char *val = att(r, W_val, a);
    if (val == nullptr) return Wordml_Error_Misplaced;
    return Wordml_setString(tag == W_name ? &d->name : &d->basedOn, val);
  }
  case W_pPrDefault:
  case W_rPrDefault:
    if (parent != W_docDefaults) return Wordml_Error_Misplaced;
    return 0;
  case W_tblStylePr: {
    const char *type = att(r, W_type, a);
    // A missing w:type is just noted here and becomes an error when a property container inside
    // asks for its part. Indexes 0 to 12 are real parts; a higher value is treated as no part.
    sr->condPart = type == nullptr ? -2 : Schema_ParseSt_tblStyleOverrideType(type);
    if (sr->condPart > 12) sr->condPart = -1;
    return 0;
  }
  case W_pPr:
    if (parent == W_pPrDefault) sr->pPr = &sr->styles->defaultPPr;
    else if (parent == W_style && d != nullptr && d->type != Styles_Character) sr->pPr = &d->pPr;
    else break;
    return 0;
  // A w:rPr inside w:pPr matches none of these parents, so it and its children go to the paragraph
  // parser while sr->pPr is set.
  case W_rPr:
    if (parent == W_rPrDefault) sr->rPr = &sr->styles->defaultRPr;
    else if (parent == W_style && d != nullptr && d->type != Styles_Numbering)
      sr->rPr = &d->rPr;
    else if (parent == W_tblStylePr) {
      StyleDefinition_CondPart *part = condPart(sr, &err);
      if (err != 0) return err;
      if (part != nullptr) sr->rPr = &part->rPr;
    } else break;
    return 0;
  case W_tblPr:
    if (parent == W_style && d != nullptr && d->type == Styles_Table) sr->tblPr = &d->table->tblPr;
    else if (parent == W_tblStylePr) {
      StyleDefinition_CondPart *part = condPart(sr, &err);
      if (err != 0) return err;
      if (part != nullptr) sr->tblPr = &part->tblPr;
    } else break;
    return 0;
  case W_tcPr:
    if (parent == W_style && d != nullptr && d->type == Styles_Table) sr->tcPr = &d->table->tcPr;
    else if (parent == W_tblStylePr) {
      StyleDefinition_CondPart *part = condPart(sr, &err);
      if (err != 0) return err;
      if (part != nullptr) sr->tcPr = &part->tcPr;
    } else break;
    return 0;
  default: break;
  }
  // Change-tracking elements hold the former properties; reading them would overwrite the current
  // ones.
  if (isRevision(tag)) {
    *skip = 1;
    return 0;
  }
  Wordml_Element element = {name, a, tag, r->prefixes, r->names};
  if (sr->pPr != nullptr) return ParagraphPr_Ml_parseElement(sr->pPrParser, &element, sr->pPr);
  if (sr->rPr != nullptr) return RunPr_Ml_parseElement(sr->rPrParser, &element, sr->rPr);
  if (sr->tblPr != nullptr) {
    // Borders and cell margins share child names such as w:top, so the parent decides which parser
    // gets the element. The table cell branch does the same.
    if (parent == W_tblBorders) return TablePr_Ml_parseTblBorders(sr->tblPrParser, &element, sr->tblPr);
    if (parent == W_tblCellMar) return TablePr_Ml_parseTblCellMar(sr->tblPrParser, &element, sr->tblPr);
    return TablePr_Ml_parseElement(sr->tblPrParser, &element, sr->tblPr);
  }
  if (sr->tcPr != nullptr) {
    if (parent == W_tcMar) return TableCellPr_Ml_parseTcMar(sr->tcPrParser, &element, sr->tcPr);
    if (parent == W_tcBorders) return TableCellPr_Ml_parseTcBorders(sr->tcPrParser, &element, sr->tcPr);
    return TableCellPr_Ml_parseElement(sr->tcPrParser, &element, sr->tcPr);
  }
  return 0;
}

// Sorted by id, then by position (so the first of equal ids comes first);
// without memory lookups stay linear.
void buildIndex(Styles *s) {
  Pal_Mem_free(s->index);
  s->index = nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < s->count; i++) n += s->definitions[i]->styleId != nullptr;
  // At least one slot is requested, because a zero-sized allocation may return null and look like
  // a failure.
  StyleDefinition **index = (StyleDefinition **)Pal_Mem_malloc((size_t)(n > 0 ? n : 1) * sizeof *index);
  if (index == nullptr) return;
  int32_t k = 0;
  for (int32_t i = 0; i < s->count; i++)
    if (s->definitions[i]->styleId != nullptr) index[k++] = s->definitions[i];
  // Merge sort keeps equal ids in their order.
  StyleDefinition **scratch = (StyleDefinition **)Pal_Mem_malloc((size_t)(n > 0 ? n : 1) * sizeof *scratch);
  if (scratch == nullptr) {
    Pal_Mem_free(index);
    return;
  }
  // Bottom-up merge: runs of width 1, 2, 4 and so on are merged in pairs, with mid and hi clipped
  // to n. For n = 5 the last pass merges 0 to 3 with 4 alone.
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t lo = 0; lo < n; lo += 2 * width) {
      int32_t mid = lo + width < n ? lo + width : n, hi = lo + 2 * width < n ? lo + 2 * width : n;
      int32_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) scratch[o++] = strcmp(index[b]->styleId, index[a]->styleId) < 0 ? index[b++] : index[a++];
      while (a < mid) scratch[o++] = index[a++];
      while (b < hi) scratch[o++] = index[b++];
    }
    // After each pass the merged order is in scratch, so the two buffers trade places and index
    // holds the latest result when the loop ends.
    StyleDefinition **swap = index;
    index = scratch;
    scratch = swap;
  }
  Pal_Mem_free(scratch);
  s->index = index;
  s->indexCount = n;
}

// Runs when w:styles closes, once every definition and the document defaults are in. It fills just
// the values the part left unset.
void finishDefaults(Styles *s) {
  buildIndex(s);
  for (int32_t i = 0; i < s->count; i++) {
    StyleDefinition *d = s->definitions[i];
    // Later definitions overwrite earlier ones, so the last style flagged as default wins for its
    // type, unlike repeated ids, where the first wins.
    if (d->isDefault) s->defaults[d->type] = d;
  }
  ParagraphPr *p = &s->defaultPPr;
  if (!(p->mask & ParagraphPr_Line)) p->line = 240, p->lineRule = 1, p->mask |= ParagraphPr_Line | ParagraphPr_LineRule;
  if (!(p->mask & ParagraphPr_Jc)) p->jc = 1, p->mask |= ParagraphPr_Jc;
  RunPr *r = &s->defaultRPr;
  if (!RunPr_isSet(r, RunPr_Size)) r->size = 20, RunPr_set(r, RunPr_Size);
  if (!RunPr_isSet(r, RunPr_SizeCs)) r->sizeCs = 20, RunPr_set(r, RunPr_SizeCs);
  // A theme font counts as a font choice too, so the fallback name is set only when both forms are
  // absent.
  if (!RunPr_isSet(r, RunPr_FontAscii) && !RunPr_isSet(r, RunPr_ThemeAscii))
    Error_signalOomIfOom(RunPr_setFontAscii(r, "Times New Roman"));
  if (!RunPr_isSet(r, RunPr_FontCs) && !RunPr_isSet(r, RunPr_ThemeCs))
    Error_signalOomIfOom(RunPr_setFontCs(r, "Times New Roman"));
  StyleDefinition *table = s->defaults[Styles_Table];
  // A default table style always has its table block, since slots are filled by type and a table
  // definition without the block is never added.
  if (table != nullptr && !(table->table->tblPr.mask & TablePr_Jc)) TablePr_setJc(&table->table->tblPr, 1);
}

int stylesEnd(Wordml_Reader *r, OoxmlTagId tag) {
  StylesRead *sr = (StylesRead *)r->data;
  switch (tag) {
  case W_pPr: sr->pPr = nullptr; break;
  case W_rPr: sr->rPr = nullptr; break;
  case W_tblPr: sr->tblPr = nullptr; break;
  case W_tcPr: sr->tcPr = nullptr; break;
  case W_tblStylePr: sr->condPart = -1; break;
  case W_style:
    sr->current = nullptr;
    sr->pPr = nullptr;
    sr->rPr = nullptr;
    sr->tblPr = nullptr;
    sr->tcPr = nullptr;
    sr->condPart = -1;
    break;
  case W_styles: finishDefaults(sr->styles); break;
  default: break;
  }
  return 0;
}

} // namespace

// Reads a styles part into an existing hierarchy. On an error, whatever was read stays in styles,
// and the caller decides whether to destroy it.
int Styles_parsePart(Wordml_Context *context, Styles *styles, Opc_Part *part) {
  if (context == nullptr || styles == nullptr || part == nullptr) return Error_MissingArgument;
  if (context->ooxml == nullptr) return Error_BadArgument;
  StylesRead sr = {};
  sr.reader.names = context->ooxml->names;
  sr.reader.skipUnknown = 1;
  sr.reader.start = stylesStart;
  sr.reader.end = stylesEnd;
  sr.reader.data = &sr;
  sr.context = context;
  sr.styles = styles;
  sr.condPart = -1;
  // The parsers are given the reader's own prefix state, the same one stylesStart passes along
  // with each element. After the first failure the remaining steps are skipped, and the clean-up
  // at the end still runs.
  int err = ParagraphPr_Ml_create(context, sr.reader.prefixes, &sr.pPrParser);
  if (err == 0) err = RunPr_Ml_create(context, sr.reader.prefixes, &sr.rPrParser);
  if (err == 0) err = TablePr_Ml_create(context, sr.reader.prefixes, &sr.tblPrParser);
  if (err == 0) err = TableCellPr_Ml_create(context, sr.reader.prefixes, &sr.tcPrParser);
  if (err == 0) err = Wordml_Reader_readPart(&sr.reader, part, 512);
  // Covers a part that ended without finishDefaults building the index, and retries after a failed
  // allocation.
  if (err == 0 && styles->index == nullptr) buildIndex(styles);
  ParagraphPr_Ml_destroy(sr.pPrParser);
  RunPr_Ml_destroy(sr.rPrParser);
  TablePr_Ml_destroy(sr.tblPrParser);
  TableCellPr_Ml_destroy(sr.tcPrParser);
  return err;
}

// On failure *out stays null and the partly read hierarchy is destroyed. A null part is allowed
// and gives a hierarchy without definitions, in which the fallback values of finishDefaults are
// not set.
int Styles_createFromPart(Wordml_Context *context, Opc_Part *part, Styles **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (context == nullptr) return Error_MissingArgument;
  Styles *s = nullptr;
  int err = Styles_create(context->document, &s);
  if (err == 0 && part != nullptr) err = Styles_parsePart(context, s, part);
  if (err != 0) {
    Styles_destroy(s);
    return err;
  }
  *out = s;
  return 0;
}
