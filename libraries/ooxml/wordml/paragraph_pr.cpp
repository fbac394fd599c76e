// Paragraph properties; see paragraph_pr.h.
#include "libraries/ooxml/wordml/paragraph_pr.h"

#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

// Gives r a clean start without freeing anything, so call it on new or finalised memory. The
// non-zero defaults mark absence: ilvl 9 is past the levels 0-8, lineRule 3 is past the rules 0-2
// that become a line height, and jc 4 is past the four-entry alignment table. snapToGrid starts on
// with its mask bit set, so ParagraphPr_applyTo carries it over even from a record that read no
// such element.
void ParagraphPr_initialise(Edr *owner, ParagraphPr *r) {
  if (r == nullptr) return;
  memset(r, 0, sizeof *r);
  r->owner = owner;
  r->ilvl = 9;
  r->lineRule = 3;
  r->jc = 4;
  r->snapToGrid = 1;
  r->mask = ParagraphPr_SnapToGrid;
}

// Releases the three owned blocks and clears pointers, counts, value and mask. With mask at 0 the
// remaining plain numbers count as absent, although they keep their old contents, as does owner.
void ParagraphPr_finalise(ParagraphPr *r) {
  if (r == nullptr) return;
  Pal_Mem_free(r->pStyle);
  Pal_Mem_free(r->tabs);
  Pal_Mem_free(r->borders);
  r->pStyle = nullptr;
  r->tabs = nullptr;
  r->borders = nullptr;
  r->tabCount = r->tabCapacity = r->borderCount = r->borderCapacity = 0;
  r->value = r->mask = 0;
  r->rsidP = r->rsidR = r->rsidRDefault = r->rsidRPr = r->rsidDel = 0;
}

// Tells whether the property was given, not whether it is on: an explicit "off" also has its mask
// bit.
int ParagraphPr_isSet(const ParagraphPr *r, uint32_t bit) { return r != nullptr && (r->mask & bit) != 0; }

// For the on/off properties kept in value: true when the property was given and its value is on.
static inline bool isOn(const ParagraphPr *r, uint32_t bit) { return (r->mask & bit) && (r->value & bit); }

// The mask bit is set after the string has been stored, so a failed store does not mark a style as
// present.
int ParagraphPr_setPStyle(ParagraphPr *r, const char *styleId) {
  if (r == nullptr || styleId == nullptr) return Error_MissingArgument;
  int err = Wordml_setString(&r->pStyle, styleId);
  if (err == 0) r->mask |= ParagraphPr_PStyle;
  return err;
}

// Sets number and level together or not at all; an out-of-range pair is dropped without an error.
// ParagraphPr_Edr_updateListSpacing needs both bits before it treats a paragraph as a list item.
void ParagraphPr_setNumPr(ParagraphPr *r, int32_t numId, int32_t level) {
  if (r == nullptr || numId < 0 || level < 0 || level > 8) return; // numbering has levels 0-8
  r->numId = numId;
  r->ilvl = level;
  r->mask |= ParagraphPr_NumId | ParagraphPr_Ilvl;
}

// Reads the fields without looking at the mask. A freshly initialised record gives numId 0 and
// level 9, so use ParagraphPr_isSet to tell a given value from a default. Either output may be
// null.
void ParagraphPr_getNumPr(const ParagraphPr *r, int32_t *numId, int32_t *level) {
  if (r == nullptr) return;
  if (numId != nullptr) *numId = r->numId;
  if (level != nullptr) *level = r->ilvl;
}

// Number and level are carried over separately: a source that gives just a level changes the
// target's level and leaves its numId alone.
void ParagraphPr_NumPr_applyTo(const ParagraphPr *s, ParagraphPr *t) {
  if (s == nullptr || t == nullptr) return;
  if (s->mask & ParagraphPr_NumId) t->numId = s->numId, t->mask |= ParagraphPr_NumId;
  if (s->mask & ParagraphPr_Ilvl) t->ilvl = s->ilvl, t->mask |= ParagraphPr_Ilvl;
}

// Arrays grow by doubling, so hostile lists of additions stay linear in
// memory traffic.
template <typename T>
static int grow(T **array, int32_t count, int32_t *capacity) {
  // Makes room for one more element, given count <= capacity. Capacity runs 4, 8, 16 and so on.
  // The elements are moved as raw bytes, so T must be a plain struct.
  if (count < *capacity) return 0;
  int32_t next = *capacity == 0 ? 4 : *capacity * 2;
  T *bigger = (T *)Pal_Mem_realloc(*array, (size_t)next * sizeof(T));
  // Array and capacity are updated after this test, so on failure the record still describes its
  // old block.
  if (bigger == nullptr) return Error_OutOfMemory;
  *array = bigger;
  *capacity = next;
  return 0;
}

// Keeps the tabs sorted by position with one entry for each position. That order is what the
// binary search relies on. A stop at an existing position replaces the leader and alignment there,
// which is how a later layer overrides an inherited stop.
int ParagraphPr_addTab(ParagraphPr *r, int32_t position, int32_t leader, int32_t alignment) {
  if (r == nullptr) return Error_MissingArgument;
  int32_t lo = 0, hi = r->tabCount;
  // Finds the first stop at or after position. With stops at 720, 1440 and 2160 and a new one at
  // 1000, mid 1 lowers hi to 1, mid 0 raises lo to 1, and the new stop goes to index 1, before
  // 1440.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (r->tabs[mid].position < position) lo = mid + 1;
    else hi = mid;
  }
  if (lo < r->tabCount && r->tabs[lo].position == position) {
    r->tabs[lo].leader = leader;
    r->tabs[lo].alignment = alignment;
  } else {
    // At the limit a new position is dropped and success returned, so an overlong list does not
    // fail the whole paragraph. Replacing an existing stop still works, as that branch does not
    // come here.
    if (r->tabCount >= ParagraphPr_MaxTabs) return 0;
    int err = grow(&r->tabs, r->tabCount, &r->tabCapacity);
    if (err != 0) return err;
    // The regions overlap, hence memmove. When lo equals tabCount the length is 0 and the stop is
    // simply appended.
    memmove(&r->tabs[lo + 1], &r->tabs[lo], (size_t)(r->tabCount - lo) * sizeof *r->tabs);
    r->tabs[lo] = {position, leader, alignment};
    r->tabCount++;
  }
  r->mask |= ParagraphPr_Tabs;
  return 0;
}

// An index out of range or a null output leaves all outputs untouched, so set them beforehand if
// the index may be invalid.
void ParagraphPr_getTab(const ParagraphPr *r, int32_t i, int32_t *position, int32_t *leader, int32_t *alignment) {
  if (r == nullptr || position == nullptr || leader == nullptr || alignment == nullptr || i < 0 || i >= r->tabCount)
    return;
  *position = r->tabs[i].position;
  *leader = r->tabs[i].leader;
  *alignment = r->tabs[i].alignment;
}

// Overwrites the slot in place without sorting again. The new position has to stay between those
// of its neighbours, or the search in ParagraphPr_addTab no longer finds the right slot.
void ParagraphPr_setTabByIndex(ParagraphPr *r, int32_t i, int32_t position, int32_t leader, int32_t alignment) {
  if (r == nullptr || i < 0 || i >= r->tabCount) return;
  r->tabs[i] = {position, leader, alignment};
}

// Holds one border for each side: a second call for the same side replaces the style. The list
// stays short, so a linear search is enough and the order is that of insertion.
int ParagraphPr_addBorder(ParagraphPr *r, int32_t side, int32_t style) {
  if (r == nullptr) return Error_MissingArgument;
  for (int32_t i = 0; i < r->borderCount; i++) {
    if (r->borders[i].side == side) {
      r->borders[i].style = style;
      r->mask |= ParagraphPr_Borders;
      return 0;
    }
  }
  int err = grow(&r->borders, r->borderCount, &r->borderCapacity);
  if (err != 0) return err;
  // The initialiser follows the struct's field order, style before side, which is the reverse of
  // the parameter order.
  r->borders[r->borderCount++] = {style, side};
  r->mask |= ParagraphPr_Borders;
  return 0;
}

void ParagraphPr_getBorder(const ParagraphPr *r, int32_t i, int32_t *side, int32_t *style) {
  if (r == nullptr || side == nullptr || style == nullptr || i < 0 || i >= r->borderCount) return;
  *side = r->borders[i].side;
  *style = r->borders[i].style;
}

// Turns the revision text into an id in the owner document's dictionary and stores that number in
// place of the string. Field and mask bit change after the dictionary call has succeeded.
static int setRsid(ParagraphPr *r, int32_t *field, uint32_t bit, const char *text) {
  if (r == nullptr) return Error_MissingArgument;
  if (text == nullptr) {
    *field = 0;
    return 0;
  }
  int32_t id = 0;
  int err = Edr_Dict_addCharString(r->owner, text, &id);
  if (err == 0) {
    *field = id;
    r->mask |= bit;
  }
  return err;
}

// The conditional avoids forming a member address from a null r; setRsid tests r before it touches
// the field. The other four setters work the same way.
int ParagraphPr_setRsidP(ParagraphPr *r, const char *t) { return setRsid(r, r ? &r->rsidP : nullptr, ParagraphPr_RsidP, t); }
int ParagraphPr_setRsidR(ParagraphPr *r, const char *t) { return setRsid(r, r ? &r->rsidR : nullptr, ParagraphPr_RsidR, t); }
int ParagraphPr_setRsidRDefault(ParagraphPr *r, const char *t) {
  return setRsid(r, r ? &r->rsidRDefault : nullptr, ParagraphPr_RsidRDefault, t);
}
int ParagraphPr_setRsidRPr(ParagraphPr *r, const char *t) {
  return setRsid(r, r ? &r->rsidRPr : nullptr, ParagraphPr_RsidRPr, t);
}
int ParagraphPr_setRsidDel(ParagraphPr *r, const char *t) {
  return setRsid(r, r ? &r->rsidDel : nullptr, ParagraphPr_RsidDel, t);
}

// Lays s over t: what s has set replaces the value in t, and what it lacks stays. Applying layers
// from the most general to the most specific therefore gives the effective properties. Tabs and
// borders are merged entry by entry into t's own arrays. An error stops the merge midway and
// leaves t with the parts already applied.
int ParagraphPr_applyTo(const ParagraphPr *s, ParagraphPr *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  ParagraphPr_NumPr_applyTo(s, t);
  struct Plain {
    uint32_t bit;
    size_t offset;
  };
  // Fields that need nothing but a copy and their mask bit. They are copied through their offset
  // as int32_t, so a field of another type must not be added here.
  static const Plain plain[] = {
      {ParagraphPr_LineRule, offsetof(ParagraphPr, lineRule)},   {ParagraphPr_Line, offsetof(ParagraphPr, line)},
      {ParagraphPr_After, offsetof(ParagraphPr, after)},         {ParagraphPr_Before, offsetof(ParagraphPr, before)},
      {ParagraphPr_AfterAuto, offsetof(ParagraphPr, afterAuto)}, {ParagraphPr_BeforeAuto, offsetof(ParagraphPr, beforeAuto)},
      {ParagraphPr_AfterLines, offsetof(ParagraphPr, afterLines)},
      {ParagraphPr_BeforeLines, offsetof(ParagraphPr, beforeLines)},
      {ParagraphPr_Jc, offsetof(ParagraphPr, jc)},               {ParagraphPr_Left, offsetof(ParagraphPr, left)},
      {ParagraphPr_LeftChars, offsetof(ParagraphPr, leftChars)}, {ParagraphPr_Right, offsetof(ParagraphPr, right)},
      {ParagraphPr_RightChars, offsetof(ParagraphPr, rightChars)},
      {ParagraphPr_SnapToGrid, offsetof(ParagraphPr, snapToGrid)},
  };
  for (const Plain &p : plain) {
    if (!(s->mask & p.bit)) continue;
    *(int32_t *)((char *)t + p.offset) = *(const int32_t *)((const char *)s + p.offset);
    t->mask |= p.bit;
  }
  int err = 0;
  if ((s->mask & ParagraphPr_PStyle) && s->pStyle != nullptr && (err = ParagraphPr_setPStyle(t, s->pStyle)) != 0)
    return err;
  // First-line and hanging indents exclude each other across layers. A first-line indent in s
  // removes a hanging one inherited by t, and a hanging one removes an inherited first-line
  // indent. If s has both, both bits end up set: this block clears Hanging, the next sets it again
  // and then spares FirstLine. The order of the two blocks matters for that. The character-based
  // pair below follows the same pattern.
  if (s->mask & ParagraphPr_FirstLine) {
    t->firstLine = s->firstLine;
    t->mask = (t->mask | ParagraphPr_FirstLine) & ~ParagraphPr_Hanging;
  }
  if (s->mask & ParagraphPr_Hanging) {
    t->hanging = s->hanging;
    t->mask |= ParagraphPr_Hanging;
    if (!(s->mask & ParagraphPr_FirstLine)) t->mask &= ~ParagraphPr_FirstLine;
  }
  if (s->mask & ParagraphPr_FirstLineChars) {
    t->firstLineChars = s->firstLineChars;
    t->mask = (t->mask | ParagraphPr_FirstLineChars) & ~ParagraphPr_HangingChars;
  }
  if (s->mask & ParagraphPr_HangingChars) {
    t->hangingChars = s->hangingChars;
    t->mask |= ParagraphPr_HangingChars;
    if (!(s->mask & ParagraphPr_FirstLineChars)) t->mask &= ~ParagraphPr_FirstLineChars;
  }
  if (s->mask & ParagraphPr_Tabs)
    for (int32_t i = 0; i < s->tabCount && err == 0; i++)
      err = ParagraphPr_addTab(t, s->tabs[i].position, s->tabs[i].leader, s->tabs[i].alignment);
  if (s->mask & ParagraphPr_Borders)
    for (int32_t i = 0; i < s->borderCount && err == 0; i++)
      err = ParagraphPr_addBorder(t, s->borders[i].side, s->borders[i].style);
  if (err != 0) return err;
  // For these the value bit is copied along with the mask bit, so an explicit "off" in s switches
  // off an inherited "on".
  static const uint32_t flags[] = {ParagraphPr_WordWrap, ParagraphPr_ContextualSpacing, ParagraphPr_Bidi};
  for (uint32_t bit : flags) {
    if (!(s->mask & bit)) continue;
    t->mask |= bit;
    t->value = (t->value & ~bit) | (s->value & bit);
  }
  // Revision ids go over with their set bits, only where the source has
  // them.
  const struct {
    uint32_t bit;
    int32_t ParagraphPr::*field;
  } rsids[] = {{ParagraphPr_RsidP, &ParagraphPr::rsidP},
               {ParagraphPr_RsidR, &ParagraphPr::rsidR},
               {ParagraphPr_RsidRDefault, &ParagraphPr::rsidRDefault},
               {ParagraphPr_RsidRPr, &ParagraphPr::rsidRPr},
               {ParagraphPr_RsidDel, &ParagraphPr::rsidDel}};
  // The ids are copied as numbers and not looked up again, so s and t must share the dictionary of
  // one document.
  for (const auto &r : rsids) {
    if (!(s->mask & r.bit)) continue;
    t->*r.field = s->*r.field;
    t->mask |= r.bit;
  }
  return 0;
}

/* ---- the parser ---- */

struct ParagraphPr_Ml {
  // Must remain the first member: the handlers receive the parser as an untyped pointer and cast
  // it straight to Wordml_Ml.
  Wordml_Ml base;
};

namespace {

const char *att(void *p, OoxmlTagId tag, const char **a) { return Wordml_Ml_attribute((Wordml_Ml *)p, tag, a); }

// Records both that the property was given and whether it is on, so an explicit "off" stays
// distinct from an absent element.
void setFlag(ParagraphPr *r, uint32_t bit, int on) {
  r->mask |= bit;
  if (on) r->value |= bit;
  else r->value &= ~bit;
}

int parseBidi(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  int on = Schema_ParseSt_onOff(att(p, W_val, a));
  setFlag(r, ParagraphPr_Bidi, on);
  // Right-to-left paragraphs without an alignment get jc 1. An explicit alignment wins in either
  // order: one already read blocks this default, and one read later overwrites it. The implied
  // value has its mask bit set, so it is passed on by ParagraphPr_applyTo like a given one.
  if (on && !(r->mask & ParagraphPr_Jc)) {
    r->jc = 1;
    r->mask |= ParagraphPr_Jc;
  }
  return 0;
}

int parseCnfStyle(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  r->cnfStyle = Schema_ParseSt_cnfStyle(val);
  r->mask |= ParagraphPr_CnfStyle;
  return 0;
}

int parseContextualSpacing(void *p, const char **a, void *record) {
  setFlag((ParagraphPr *)record, ParagraphPr_ContextualSpacing, Schema_ParseSt_onOff(att(p, W_val, a)));
  return 0;
}

int parseWordWrap(void *p, const char **a, void *record) {
  setFlag((ParagraphPr *)record, ParagraphPr_WordWrap, Schema_ParseSt_onOff(att(p, W_val, a)));
  return 0;
}

int parseSnapToGrid(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  const char *val = att(p, W_val, a);
  // Without a value the element is ignored and the earlier setting stays, unlike in the handlers
  // that report a misplaced element.
  if (val == nullptr) return 0;
  r->snapToGrid = Schema_ParseSt_onOff(val);
  r->mask |= ParagraphPr_SnapToGrid;
  return 0;
}

int parseNumPr(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  int32_t n = Pal_strtol(val, nullptr, 0);
  // One handler serves both list elements; the parser's current tag tells which of them is being
  // read.
  if (((Wordml_Ml *)p)->current == W_ilvl) r->ilvl = n, r->mask |= ParagraphPr_Ilvl;
  else r->numId = n, r->mask |= ParagraphPr_NumId;
  return 0;
}

// Each attribute is independent, and one that is missing leaves its field and bit alone.
// First-line and hanging values may both be recorded here; ParagraphPr_Edr_transformToStyleRule
// decides which one counts.
int parseInd(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  struct Item {
    OoxmlTagId tag;
    uint32_t bit;
    int32_t *field;
  } items[] = {{W_left, ParagraphPr_Left, &r->left},
               {W_leftChars, ParagraphPr_LeftChars, &r->leftChars},
               {W_right, ParagraphPr_Right, &r->right},
               {W_rightChars, ParagraphPr_RightChars, &r->rightChars},
               {W_firstLine, ParagraphPr_FirstLine, &r->firstLine},
               {W_firstLineChars, ParagraphPr_FirstLineChars, &r->firstLineChars},
               {W_hanging, ParagraphPr_Hanging, &r->hanging},
               {W_hangingChars, ParagraphPr_HangingChars, &r->hangingChars}};
  for (const Item &item : items) {
    const char *v = att(p, item.tag, a);
    if (v == nullptr) continue;
    *item.field = Pal_strtol(v, nullptr, 0);
    r->mask |= item.bit;
  }
  return 0;
}

int parseJc(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  r->jc = Schema_ParseSt_jc(val);
  r->mask |= ParagraphPr_Jc;
  return 0;
}

int parsePStyle(void *p, const char **a, void *record) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  return ParagraphPr_setPStyle((ParagraphPr *)record, val);
}

int parseSpacing(void *p, const char **a, void *record) {
  ParagraphPr *r = (ParagraphPr *)record;
  if (const char *line = att(p, W_line, a)) {
    const char *rule = att(p, W_lineRule, a);
    r->line = Pal_strtol(line, nullptr, 0);
    r->lineRule = rule != nullptr ? Schema_ParseSt_lineSpacingRule(rule) : 1;
    r->mask |= ParagraphPr_Line | ParagraphPr_LineRule;
  }
  if (const char *v = att(p, W_afterAutospacing, a))
    r->afterAuto = Schema_ParseSt_onOff(v), r->mask |= ParagraphPr_AfterAuto;
  if (const char *v = att(p, W_beforeAutospacing, a))
    r->beforeAuto = Schema_ParseSt_onOff(v), r->mask |= ParagraphPr_BeforeAuto;
  struct Item {
    OoxmlTagId tag;
    uint32_t bit;
    int32_t *field;
  } items[] = {{W_after, ParagraphPr_After, &r->after},
               {W_before, ParagraphPr_Before, &r->before},
               {W_afterLines, ParagraphPr_AfterLines, &r->afterLines},
               {W_beforeLines, ParagraphPr_BeforeLines, &r->beforeLines}};
  for (const Item &item : items) {
    const char *v = att(p, item.tag, a);
    if (v == nullptr) continue;
    *item.field = (int32_t)Pal_strtoul(v, nullptr, 0);
    r->mask |= item.bit;
  }
  return 0;
}

int parseTab(void *p, const char **a, void *record) {
  // Missing attributes take defaults: position 0, leader 0 and alignment 7. The conversion to a
  // tab stop list treats 7 as alignment 0, as it is outside the range 0-5.
  const char *val = att(p, W_val, a), *pos = att(p, W_pos, a), *leader = att(p, W_leader, a);
  return ParagraphPr_addTab((ParagraphPr *)record, pos != nullptr ? Pal_strtol(pos, nullptr, 0) : 0,
                            leader != nullptr ? Schema_ParseSt_tabTlc(leader) : 0,
                            val != nullptr ? Schema_ParseSt_tabJc(val) : 7);
}

// Connects element tags to handlers. Each handler casts the record to ParagraphPr, so a parser
// built on this table must be given that type. The number of rows is computed from the array when
// the parser is created.
Wordml_HandlerEntry kParagraphTable[] = {
    {W_bidi, parseBidi},       {W_cnfStyle, parseCnfStyle}, {W_contextualSpacing, parseContextualSpacing},
    {W_wordWrap, parseWordWrap}, {W_snapToGrid, parseSnapToGrid}, {W_ilvl, parseNumPr},
    {W_numId, parseNumPr},     {W_ind, parseInd},           {W_jc, parseJc},
    {W_pStyle, parsePStyle},   {W_spacing, parseSpacing},   {W_tab, parseTab},
};

} // namespace

int ParagraphPr_Ml_create(Wordml_Context *context, char **namespaceState, ParagraphPr_Ml **parser) {
  return Wordml_Ml_create(context, namespaceState, kParagraphTable, sizeof kParagraphTable / sizeof kParagraphTable[0],
                          sizeof(ParagraphPr_Ml), (void **)parser);
}

int ParagraphPr_Ml_parseElement(ParagraphPr_Ml *parser, const Wordml_Element *element, ParagraphPr *record) {
  return Wordml_Ml_parse(parser != nullptr ? &parser->base : nullptr, element, record);
}

// Reads one side element of the paragraph borders, outside the handler table. Sides are numbered
// top 0, left 1, bottom 2, right 3 and between 4. Any other element is skipped with success, while
// a known side without a value is an error.
int ParagraphPr_Ml_parsePBdr(ParagraphPr_Ml *parser, const Wordml_Element *element, ParagraphPr *record) {
  if (parser == nullptr || element == nullptr || element->name == nullptr || record == nullptr)
    return Error_MissingArgument;
  OoxmlTagId tag = Wordml_Element_tag(element, parser->base.prefixes, parser->base.names);
  int side = tag == W_top ? 0 : tag == W_left ? 1 : tag == W_bottom ? 2 : tag == W_right ? 3 : tag == W_between ? 4 : -1;
  if (side < 0) return 0;
  const char *val = Wordml_Ml_attribute(&parser->base, W_val, element->attributes);
  if (val == nullptr) return Wordml_Error_Misplaced;
  return ParagraphPr_addBorder(record, side, Schema_ParseSt_borderStyle(val));
}

void ParagraphPr_Ml_destroy(ParagraphPr_Ml *parser) { Pal_Mem_free(parser); }

int ParagraphPr_Ml_reads(const ParagraphPr_Ml *parser, OoxmlTagId tag) {
  return Wordml_Ml_reads(parser != nullptr ? &parser->base : nullptr, tag);
}

/* ---- conversion ---- */

namespace {

// 1440 twips make an inch, so 720 gives half an inch.
int32_t twips(int32_t v) { return Wordml_toInches(v, 1440); }

// A length sum or negation kept in the 32-bit range.
int32_t clamped(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// Hundredths of a unit (a line or a character) to inches, one unit being
// perUnit/65536 inch.
int32_t hundredths(int32_t v, int64_t perUnit) {
  // The 64-bit product leaves room for the full 32-bit input, and the result is clamped
  // afterwards. For 50 hundredths of a line with perUnit 10922, x is 32768 and the result 5461,
  // half of 10922. Adding 32768 rounds positive results to the nearest unit.
  int64_t x = (int64_t)v * 65536 / 100;
  int64_t r = (x * perUnit + 32768) / 65536;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

// Picks the one source that counts for the space before or after: automatic spacing if it is on,
// then hundredths of a line, then twips. An automatic flag that was given as off falls through to
// the others. The automatic amount, 12743/65536 inch, equals the 280 twips used in spacingTwips,
// so change both together. On false, out is untouched and no margin should be written.
bool spacing(const ParagraphPr *r, bool before, int32_t *out) {
  uint32_t autoBit = before ? ParagraphPr_BeforeAuto : ParagraphPr_AfterAuto;
  int32_t autoValue = before ? r->beforeAuto : r->afterAuto;
  uint32_t linesBit = before ? ParagraphPr_BeforeLines : ParagraphPr_AfterLines;
  uint32_t twipsBit = before ? ParagraphPr_Before : ParagraphPr_After;
  if ((r->mask & autoBit) && autoValue) *out = 12743;
  else if (r->mask & linesBit) *out = hundredths(before ? r->beforeLines : r->afterLines, 10922);
  else if (r->mask & twipsBit) *out = twips(before ? r->before : r->after);
  else return false;
  return true;
}

} // namespace

// Builds a new style rule from the properties whose mask bits are set. Each step runs only while
// err is 0, and made leaves through Wordml_finishRule in both outcomes, so do not add an early
// return after the rule has been created.
int ParagraphPr_Edr_transformToStyleRule(const ParagraphPr *r, Edr_StyleRule **rule) {
  if (r == nullptr || rule == nullptr) return Error_MissingArgument;
  Edr_StyleRule *made = nullptr;
  int err = Edr_StyleRule_create(&made);
  if (err != 0) return err;
  if (r->mask & ParagraphPr_Jc) {
    // Indexed by jc: 0 centre, 1 left, 2 right, 3 justify. Any other value gives the keyword None.
    static const uint16_t k[4] = {Edr_StyleV_Center, Edr_StyleV_Left, Edr_StyleV_Right, Edr_StyleV_Justify};
    err = Wordml_addKeywordProperty(made, Edr_StyleP_TextAlign, r->jc >= 0 && r->jc < 4 ? k[r->jc] : (uint16_t)Edr_StyleV_None);
  }
  if (err == 0 && (r->mask & ParagraphPr_Line) && r->lineRule >= 0 && r->lineRule <= 2) {
    Edr_Style_LineHeight *lh = nullptr;
    if (r->lineRule == 1) {
      int64_t pct = (int64_t)r->line * 65536 / 240 * 100;
      err = Edr_Style_LineHeight_create(&lh, Edr_Style_LineHeight_Relative,
                                        pct > INT32_MAX ? INT32_MAX : pct < INT32_MIN ? INT32_MIN : (int32_t)pct, 0);
    } else {
      err = Edr_Style_LineHeight_create(
          &lh, r->lineRule == 0 ? Edr_Style_LineHeight_AtLeast : Edr_Style_LineHeight_Absolute, twips(r->line), 0);
    }
    // The line height is handed to p, and p is destroyed whether or not the rule accepted it.
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_setPropertyLineHeight(&p, Edr_StyleP_KeldaLineHeight, lh);
      err = Edr_StyleRule_addProperty(made, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  int32_t v = 0;
  if (err == 0 && spacing(r, true, &v)) err = Wordml_addLengthProperty(made, Edr_StyleP_MarginTop, v);
  if (err == 0 && spacing(r, false, &v)) err = Wordml_addLengthProperty(made, Edr_StyleP_MarginBottom, v);
  if (err == 0) {
    // A margin in characters takes precedence over one in twips.
    if (r->mask & ParagraphPr_RightChars)
      err = Wordml_addLengthProperty(made, Edr_StyleP_MarginRight, hundredths(r->rightChars, 10012));
    else if (r->mask & ParagraphPr_Right)
      err = Wordml_addLengthProperty(made, Edr_StyleP_MarginRight, twips(r->right));
  }
  if (err == 0) {
    int32_t left = 0;
    // The text indent below is minus the hanging amount, so a character-based left margin is
    // widened by it first. With leftChars 200 and hanging 360 the margin is 20024 + 16384 = 36408
    // and the indent -16384, which starts the first line at 20024. A plain left value is used as
    // it stands. It also serves as the fallback when the sum here is 0.
    if (r->mask & ParagraphPr_LeftChars) {
      left = hundredths(r->leftChars, 10012);
      if (r->mask & ParagraphPr_HangingChars) left = clamped((int64_t)left + r->hangingChars);
      else if (r->mask & ParagraphPr_Hanging) left = clamped((int64_t)left + twips(r->hanging));
    }
    if (left != 0) err = Wordml_addLengthProperty(made, Edr_StyleP_MarginLeft, left);
    else if (r->mask & ParagraphPr_Left) err = Wordml_addLengthProperty(made, Edr_StyleP_MarginLeft, twips(r->left));
  }
  if (err == 0) {
    // One text indent is written at most, and hanging values beat first-line ones. Hanging is
    // negated in 64 bits, because the smallest 32-bit number has no positive counterpart.
    if (r->mask & ParagraphPr_HangingChars)
      err = Wordml_addLengthProperty(made, Edr_StyleP_TextIndent, clamped(-(int64_t)r->hangingChars));
    else if (r->mask & ParagraphPr_Hanging)
      err = Wordml_addLengthProperty(made, Edr_StyleP_TextIndent, clamped(-(int64_t)twips(r->hanging)));
    else if (r->mask & ParagraphPr_FirstLineChars)
      err = Wordml_addLengthProperty(made, Edr_StyleP_TextIndent, r->firstLineChars);
    else if (r->mask & ParagraphPr_FirstLine)
      err = Wordml_addLengthProperty(made, Edr_StyleP_TextIndent, twips(r->firstLine));
  }
  if (err == 0 && (r->mask & ParagraphPr_Tabs)) {
    int32_t n = 0;
    // Stops with alignment 6 are not written out. They remain in the record because
    // ParagraphPr_addTab lets them replace an inherited stop at the same position, which then
    // disappears here. This count sizes the list, so it must use the same test as the filling
    // loop.
    for (int32_t i = 0; i < r->tabCount; i++) n += r->tabs[i].alignment != 6;
    if (n > 0) {
      Edr_Style_Tabstops *list = nullptr;
      err = Edr_Style_Tabstops_create(&list, n);
      // i walks the record and j the output, which differ once a stop has been skipped. Both must
      // run in step with the count n for the list to be filled exactly.
      for (int32_t i = 0, j = 0; err == 0 && i < r->tabCount; i++) {
        const ParagraphPr_Tab &t = r->tabs[i];
        if (t.alignment == 6) continue;
        Edr_Style_Tabstop stop = {};
        stop.position = twips(t.position);
        int align = t.alignment >= 0 && t.alignment <= 5 ? t.alignment : 0;
        // A middle-dot leader (5) shows as dots.
        int leader = t.leader >= 0 && t.leader <= 4 ? t.leader : t.leader == 5 ? 1 : 0;
        // Alignment sits in the low bits and the leader above it. Both were limited to known
        // values first, so neither spills into the other's bits.
        stop.flags = (uint8_t)(align | leader << Edr_Style_Tab_LeaderShift);
        Edr_Style_Tabstops_fill(list, j++, &stop);
      }
      if (err == 0) {
        Edr_Style_Property p;
        Edr_Style_setPropertyTabstops(&p, list);
        err = Edr_StyleRule_addProperty(made, &p);
        Edr_Style_destroyProperty(&p);
      }
    }
  }
  return Wordml_finishRule(err, made, rule);
}

// Writes the keyword without testing the mask: an untouched record has snapToGrid 1 from
// ParagraphPr_initialise. A non-zero suppress forces Off whatever the paragraph says.
int ParagraphPr_Edr_addSnapToGrid(const ParagraphPr *r, Edr_StyleRule *rule, int suppress) {
  if (r == nullptr || rule == nullptr) return Error_MissingArgument;
  return Wordml_addKeywordProperty(rule, Edr_StyleP_KeldaSnapToGrid,
                                   r->snapToGrid != 0 && suppress == 0 ? Edr_StyleV_On : Edr_StyleV_Off);
}

namespace {

// Two paragraphs without a style count as having the same one; a paragraph with a style never
// matches one without.
bool sameStyle(const ParagraphPr *a, const ParagraphPr *b) {
  const char *x = (a->mask & ParagraphPr_PStyle) ? a->pStyle : nullptr;
  const char *y = (b->mask & ParagraphPr_PStyle) ? b->pStyle : nullptr;
  if (x == nullptr || y == nullptr) return x == y;
  return strcmp(x, y) == 0;
}

// The twips counterpart of spacing, with the same precedence, so the two must be kept in step. A
// line counts as 240 twips: 50 hundredths give 32768 * 240 / 65536 = 120.
bool spacingTwips(const ParagraphPr *r, bool before, int32_t *out) {
  if (before ? ((r->mask & ParagraphPr_BeforeAuto) && r->beforeAuto) : ((r->mask & ParagraphPr_AfterAuto) && r->afterAuto))
    *out = 280;
  else if (r->mask & (before ? ParagraphPr_BeforeLines : ParagraphPr_AfterLines))
    *out = (int32_t)(((int64_t)(before ? r->beforeLines : r->afterLines) * 65536 / 100) * 240 / 65536);
  else if (r->mask & (before ? ParagraphPr_Before : ParagraphPr_After)) *out = before ? r->before : r->after;
  else return false;
  return true;
}

} // namespace

// Adjusts the gap between two neighbouring paragraphs of the same style when contextual spacing is
// on. It may change both records. If property is given, it receives the new bottom margin of
// previous; a change to current is left in its record, so call this before current is converted to
// a rule.
void ParagraphPr_Edr_updateSpacing(ParagraphPr *current, ParagraphPr *previous, Edr_Style_Property *property) {
  if (current == nullptr || previous == nullptr || !sameStyle(current, previous)) return;
  int32_t after = 0, before = 0;
  bool hasAfter = spacingTwips(previous, false, &after), hasBefore = spacingTwips(current, true, &before);
  int32_t newAfter = after, newBefore = before;
  // Contextual spacing on the upper paragraph removes its space after and takes the same amount
  // off the space before the lower one, down to 0. With after 200 and before 240 the results are 0
  // and 40. If the lower paragraph has it too, the next test sets its space before to 0.
  if (isOn(previous, ParagraphPr_ContextualSpacing)) {
    newAfter = 0;
    if (hasBefore) newBefore = before - after < 0 ? 0 : before - after;
  }
  if (isOn(current, ParagraphPr_ContextualSpacing) && hasBefore) newBefore = 0;
  if (hasAfter && newAfter != after) {
    previous->after = newAfter;
    // The new amount is in twips, so the automatic and line-based bits must go: both take
    // precedence over twips and would hide it.
    previous->mask = (previous->mask & ~(ParagraphPr_AfterAuto | ParagraphPr_AfterLines)) | ParagraphPr_After;
    if (property != nullptr) Edr_Style_setPropertyLength(property, Edr_StyleP_MarginBottom, twips(newAfter));
  }
  if (hasBefore && newBefore != before) {
    current->before = newBefore;
    current->mask = (current->mask & ~(ParagraphPr_BeforeAuto | ParagraphPr_BeforeLines)) | ParagraphPr_Before;
  }
}

// Removes automatic spacing between neighbouring items of one list. Both paragraphs need a number
// and a level, and the numbers must match; the levels may differ, so nested items are included.
void ParagraphPr_Edr_updateListSpacing(ParagraphPr *current, ParagraphPr *previous, Edr_Style_Property *property) {
  if (current == nullptr || previous == nullptr) return;
  uint32_t both = ParagraphPr_NumId | ParagraphPr_Ilvl;
  if ((current->mask & both) != both || (previous->mask & both) != both || current->numId != previous->numId) return;
  if ((previous->mask & ParagraphPr_AfterAuto) && previous->afterAuto) {
    previous->mask &= ~ParagraphPr_AfterAuto;
    if (property != nullptr) Edr_Style_setPropertyLength(property, Edr_StyleP_MarginBottom, 0);
  }
  // All three sources of space before are cleared, not just the automatic one. Otherwise spacing
  // would fall back to a line or twips value that automatic spacing had been overriding.
  if ((current->mask & ParagraphPr_BeforeAuto) && current->beforeAuto)
    current->mask &= ~(ParagraphPr_Before | ParagraphPr_BeforeLines | ParagraphPr_BeforeAuto);
}
