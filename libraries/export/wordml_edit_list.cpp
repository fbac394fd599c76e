// The list handler of documents read from .docx: the eight list slots of
// the Word edit context. It keeps the numbering model (instances, abstract
// numberings, their nine levels) and the paragraphs' kept w:numPr and w:ind
// in step with the user's list edits, and regenerates the list markers the
// layout shows.
#include "libraries/export/wordml_edit.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"
#include "libraries/export/wordml_export.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Returned by listContext in the place of an error code, so the slots hand it on to their caller
// like any other failure.
constexpr int NoRecord = 9; // the document did not come from the .docx reader

// Only Bullet and Other count as unnumbered. Any other value in a level's format makes the level
// numbered, whether it is listed here or not.
enum { Format_Bullet = 0, Format_Decimal = 2, Format_LowerRoman = 4, Format_UpperRoman = 5, Format_UpperLetter = 6,
       Format_LowerLetter = 7, Format_Other = 9 };
enum { Jc_Left = 1, Jc_Right = 2 };
// Unknown stands for a level that could not be found, so a test against one of the other two types
// is not the opposite of a test against the other.
enum { Type_Bulleted = 0, Type_Numbered = 1, Type_Unknown = 2 };

// Filled by listContext at the start of a slot and passed down by pointer. It owns nothing, so it
// needs no clean-up.
struct ListContext {
  Word_Edit *edit;
  Edr *doc;
  Wordml_Document *record;
};

// Once this has returned 0, lc->record is not null and the helpers use it without a test. The
// numbering and styles inside the record may still be null and are tested where they are used.
int listContext(Word_Edit *edit, ListContext *lc) {
  if (edit == nullptr || edit->document == nullptr) return Error_MissingArgument;
  lc->edit = edit;
  lc->doc = edit->document;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(lc->doc, &root);
  if (err != 0) return err;
  lc->record = root != nullptr ? (Wordml_Document *)Export_privateRecord(lc->doc, root, Wordml_Opaque_destroyDocument) : nullptr;
  if (root != nullptr) Edr_Obj_releaseHandle(lc->doc, root);
  return lc->record == nullptr ? NoRecord : 0;
}

void release(Edr *doc, Edr_Obj obj) {
  if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
}

// Gives -1 for null and for an object that is not a group, so a caller can compare the result with
// a group type without testing the object first.
int32_t typeOf(Edr *doc, Edr_Obj obj) {
  int32_t t = -1;
  if (obj != nullptr && Edr_Obj_isGroup(doc, obj)) Edr_Obj_getGroupType(doc, obj, &t);
  return t;
}

// The record is asked for by its destroy function, which tells the kinds of private data apart.
// The result can be null, and callers have to allow for a paragraph without kept properties.
Wordml_Paragraph *keptParagraph(Edr *doc, Edr_Obj paragraph) {
  return (Wordml_Paragraph *)Export_privateRecord(doc, paragraph, Wordml_Paragraph_destroy);
}

// The paragraph's kept properties resolved through the styles and the
// numbering (out initialised here; the caller finalises it).
int processedPPr(const ListContext *lc, Edr_Obj paragraph, ParagraphPr *out) {
  // Initialising comes before the first return, so the caller can finalise out on every path. A
  // paragraph with no kept record gives an empty set and success, which numPrOf then reads as
  // belonging to no list.
  ParagraphPr_initialise(lc->doc, out);
  Wordml_Paragraph *kept = keptParagraph(lc->doc, paragraph);
  if (kept == nullptr) return 0;
  int err = ParagraphPr_applyTo(&kept->pPr, out);
  if (err == 0 && lc->record->styles != nullptr)
    err = Styles_Hierarchy_applyParagraphPr(lc->doc, lc->record->styles, lc->record->numbering, nullptr, out);
  return err;
}

// The paragraph's list membership: numId above 0 makes it a list item.
int numPrOf(const ListContext *lc, Edr_Obj paragraph, int32_t *numId, int32_t *level) {
  *numId = 0;
  *level = 0;
  ParagraphPr pPr;
  int err = processedPPr(lc, paragraph, &pPr);
  // A numId of 0 passes through as it is. setListProp stores that value to take a paragraph out of
  // its list, so callers test for numId above 0 and not merely for the property being present.
  if (err == 0 && ParagraphPr_isSet(&pPr, ParagraphPr_NumId)) {
    *numId = pPr.numId;
    *level = ParagraphPr_isSet(&pPr, ParagraphPr_Ilvl) ? pPr.ilvl : 0;
    // The level indexes arrays of nine entries further on, so a value from the document outside 0
    // to 8 is read as level 0: an ilvl of 12 gives 0.
    if (*level < 0 || *level > 8) *level = 0;
  }
  ParagraphPr_finalise(&pPr);
  return err;
}

// Takes the id and looks the instance up each time. A pointer from here should not be kept across
// registerNewNumInstance, since adding an instance can move the others.
Numbering_Instance *instanceOf(const ListContext *lc, int32_t numId) {
  return lc->record->numbering != nullptr ? Numbering_getInstance(lc->record->numbering, numId) : nullptr;
}

// A missing level gives Type_Unknown. refreshList then leaves the list alone, while the numbered
// branch of setListProp goes on, as the type is not bulleted, and gets Error_BadArgument from the
// level lookup.
int32_t listType(const ListContext *lc, int32_t numId, int32_t level) {
  Numbering_Lvl *l = Numbering_Instance_getLvl(instanceOf(lc, numId), level);
  if (l == nullptr) return Type_Unknown;
  return l->format != Format_Bullet && l->format != Format_Other ? Type_Numbered : Type_Bulleted;
}

bool isNumbered(const Numbering_Lvl *l) { return l != nullptr && l->format != Format_Bullet && l->format != Format_Other; }

// Placeholders ("%" and a digit) in a level text.
int placeholders(const char *text) {
  int n = 0;
  // Looking at s[1] stays within the string because the terminator follows the last character.
  // "%1.%2." counts 2, and "%%1" counts 1, as the first percent sign has no digit after it.
  for (const char *s = text; s != nullptr && *s != 0; s++)
    if (s[0] == '%' && s[1] >= '0' && s[1] <= '9') n++;
  return n;
}

// True for a level whose marker shows the numbers of several levels, such as "%1.%2.". getListProp
// reports such a level as Auto, and updateParagraphLvl cuts its text down to the level's own
// number.
bool nestedLevel(Numbering_Instance *instance, const Numbering_Lvl *l) {
  return instance != nullptr && instance->abstract != nullptr && instance->abstract->multiLevelType == 1 && l != nullptr &&
         placeholders(l->lvlText) >= 2;
}

/* ---- members ------------------------------------------------------------------------------ */

int isParagraph(Edr *, Edr_Obj obj, int *, int *, void *, int *include) {
  *include = Edr_getObjectType(obj) == Edr_ObjectType_Group && Edr_getGroupData(obj)->type == Wordml_Group_Paragraph;
  // The answer travels through include. The return value is an error code, so a paragraph that
  // does not match still returns 0.
  return 0;
}

struct MemberWalk {
  const ListContext *lc;
  int32_t numId;
  Word_ListMembers *members;
};

// Membership is judged on the processed properties, so a paragraph that gets its numId from a
// style is found as well as one that names it directly.
int addIfMember(Edr *doc, Edr_Obj paragraph, void *data) {
  MemberWalk *w = (MemberWalk *)data;
  int32_t numId = 0, level = 0;
  int err = numPrOf(w->lc, paragraph, &numId, &level);
  if (err == 0 && numId > 0 && numId == w->numId)
    err = Word_ListMembers_add(doc, w->members, paragraph, listType(w->lc, numId, level));
  return err;
}

// Every paragraph of the document naming numId, in document order.
int getListMembers(const ListContext *lc, int32_t numId, Word_ListMembers *members) {
  // The list is initialised before anything can fail, so callers finalise it whatever is returned.
  // A document without a root gives an empty list and success.
  Word_ListMembers_initialise(members);
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(lc->doc, &root);
  if (err != 0 || root == nullptr) return err;
  MemberWalk w = {lc, numId, members};
  err = Edr_traverseHandleWriteable(lc->doc, isParagraph, addIfMember, &w, 1, root);
  Edr_Obj_releaseHandle(lc->doc, root);
  return err;
}

/* ---- markers ------------------------------------------------------------------------------ */

int addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t keyword) {
  Edr_Style_Property p;
  Edr_Style_initialiseProperty(&p);
  Edr_Style_setPropertyType(&p, type, keyword);
  return Edr_StyleRule_addProperty(rule, &p);
}

// Makes rule the paragraph's only style (an equal rule of the sheet is
// reused). The rule is taken.
int updateEdrParagraph(const ListContext *lc, Edr_Obj paragraph, Edr_StyleRule **rule) {
  // The change is recorded so that undo gives the paragraph's rule back.
  if (Edr_writeLockDocument(lc->doc) == 0) {
    Error_signalOomIfOom(Edr_Hooks_changeSetSetStyle(lc->doc, paragraph, *rule));
    Edr_writeUnlockDocument(lc->doc);
  }
  int32_t name = 0;
  int err = Word_Style_addRuleUnique(lc->doc, lc->record->styleSheet, &lc->record->styleCounter,
                                     WordML_Edit_genStyleName, rule, &name, nullptr);
  // The name list is the rule's name followed by 0, and the count of 2 passed below includes that
  // 0.
  int32_t ids[2] = {name, 0};
  if (err == 0) err = Edr_Obj_setGroupStyles(lc->doc, paragraph, ids, 2);
  // The rule goes on success and on failure alike, and the caller's pointer is cleared, so the
  // destroy in the caller's own clean-up does not meet a freed rule.
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  return err;
}

// The paragraph's rule rebuilt from its processed properties: its current
// rule with the indents, tabs and list properties replaced.
int getParagraphEdrStyle(const ListContext *lc, Edr_Obj paragraph, ParagraphPr *pPr, Edr_StyleRule **out) {
  *out = nullptr;
  // This changes the caller's pPr: automatic space before is dropped together with the explicit
  // values, and updateEdr later resolves the marker's run properties against the changed set.
  if (ParagraphPr_isSet(pPr, ParagraphPr_BeforeAuto) && pPr->beforeAuto)
    pPr->mask &= ~(uint32_t)(ParagraphPr_Before | ParagraphPr_BeforeLines | ParagraphPr_BeforeAuto);
  Edr_StyleRule *fresh = nullptr, *rule = nullptr;
  int err = ParagraphPr_Edr_transformToStyleRule(pPr, &fresh);
  if (err == 0) err = Edr_Obj_getStyleRule(lc->doc, paragraph, &rule);
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  if (err == 0) {
    // These are removed before the fresh rule is merged in. Merging alone would leave an old
    // indent, tab or marker standing wherever the fresh rule has no value for it.
    static const int32_t replaced[] = {Edr_StyleP_MarginLeft, Edr_StyleP_TextIndent, Edr_StyleP_KeldaTabstopArray,
                                       Edr_StyleP_ListStyleType, Edr_StyleP_Display, Edr_StyleP_ListStylePosition};
    for (int32_t type : replaced) Edr_StyleRule_removeProperty(rule, type, nullptr);
    if (fresh != nullptr) err = Edr_StyleRule_addRule(rule, fresh);
  }
  // The spacing the list gives against the next paragraph.
  Edr_Obj next = nullptr;
  if (err == 0) (void)Edr_Obj_getNextSibling(lc->doc, paragraph, &next); // null when there is none
  if (err == 0 && typeOf(lc->doc, next) == Wordml_Group_Paragraph) {
    ParagraphPr nextPPr;
    int added = 0;
    err = processedPPr(lc, next, &nextPPr);
    // The property is initialised before each of the two calls, so a type that is still 0
    // afterwards means the call had nothing to add.
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    if (err == 0) ParagraphPr_Edr_updateListSpacing(&nextPPr, pPr, &p);
    if (err == 0 && Edr_Style_getPropertyType(&p) != 0) err = Edr_StyleRule_addPropertyUnique(rule, &p, &added);
    Edr_Style_destroyProperty(&p);
    Edr_Style_initialiseProperty(&p);
    if (err == 0) ParagraphPr_Edr_updateSpacing(&nextPPr, pPr, &p);
    if (err == 0 && Edr_Style_getPropertyType(&p) != 0) err = Edr_StyleRule_addPropertyUnique(rule, &p, &added);
    Edr_Style_destroyProperty(&p);
    ParagraphPr_finalise(&nextPPr);
  }
  release(lc->doc, next);
  Edr_StyleRule_destroy(fresh);
  // On failure the half-built rule is destroyed here and *out stays null, so the caller has
  // nothing of its own to release.
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  *out = rule;
  return 0;
}

// Regenerates the paragraph's marker from the instance's current counters.
int updateEdr(const ListContext *lc, Edr_Obj paragraph, Numbering_Instance *instance, int32_t level) {
  // The instance's counters must already stand at this paragraph: callers run
  // Numbering_Instance_updateValue before this and Numbering_Instance_useDone after it. The marker
  // text is read from those counters, wrapped in a rule of its own, and that rule is stored as the
  // paragraph's list style.
  uint16_t *text = nullptr;
  int err = Numbering_Instance_getNumberedText(instance, level, &text);
  if (err != 0) return err;
  size_t length = 0;
  while (text != nullptr && text[length] != 0) length++;
  int32_t suffix = Numbering_Instance_getLevelSuffix(instance, level);
  // Two extra units make room for a suffix character and the terminator. "3." has length 2, so
  // four units hold '3', '.', a tab and 0. If this fails the old block still exists and has to be
  // freed.
  uint16_t *marker = (uint16_t *)Pal_Mem_realloc(text, (length + 2) * sizeof *marker);
  if (marker == nullptr) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  // Suffix 0 puts a tab after the marker and 1 a space. Any other value adds nothing, and 2 also
  // places the marker outside further down.
  if (suffix == 0) marker[length++] = 9;
  else if (suffix == 1) marker[length++] = ' ';
  marker[length] = 0;

  ParagraphPr pPr;
  Edr_StyleRule *rule = nullptr, *markerRule = nullptr;
  err = processedPPr(lc, paragraph, &pPr);
  if (err == 0) err = getParagraphEdrStyle(lc, paragraph, &pPr, &rule);
  RunPr runPr;
  RunPr_initialise(&runPr);
  Wordml_Paragraph *kept = keptParagraph(lc->doc, paragraph);
  if (err == 0 && kept != nullptr) {
    err = RunPr_applyTo(&kept->markRPr, &runPr);
    if (err == 0 && lc->record->styles != nullptr)
      err = Styles_Hierarchy_applyRunPr(lc->doc, lc->record->styles, &pPr, nullptr, &runPr);
    // Underline, direction and colour of the paragraph mark are not passed to the marker. They are
    // taken off before the level's run properties are applied, so those the level sets itself
    // still count.
    RunPr_unset(&runPr, RunPr_Underline);
    RunPr_unset(&runPr, RunPr_Rtl);
    RunPr_unset(&runPr, RunPr_Color);
  }
  RunPr *levelRPr = Numbering_Instance_getRunPr(instance, level);
  if (err == 0 && levelRPr != nullptr) err = RunPr_applyTo(levelRPr, &runPr);
  if (err == 0) err = RunPr_Edr_transformToStyleRule(lc->record->theme, &runPr, &markerRule);
  if (err == 0 && markerRule == nullptr) err = Edr_StyleRule_create(&markerRule);
  if (err == 0) err = Word_Style_filterTextByFont(markerRule, marker);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_Content, marker, (int32_t)length);
    // The property now owns the string. Clearing the pointer keeps the free at the end from
    // releasing it a second time; markerRule is handled the same way below.
    marker = nullptr;
    err = Edr_StyleRule_addProperty(markerRule, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, markerRule);
    markerRule = nullptr;
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_ListItem);
  if (err == 0 && suffix == 2) err = addKeyword(rule, Edr_StyleP_ListStylePosition, Edr_StyleV_Outside);
  // This takes the rule and clears the pointer. The destroy calls that follow are for the paths
  // that stopped earlier.
  if (err == 0) err = updateEdrParagraph(lc, paragraph, &rule);
  Edr_StyleRule_destroy(rule);
  Edr_StyleRule_destroy(markerRule);
  RunPr_finalise(&runPr);
  ParagraphPr_finalise(&pPr);
  Pal_Mem_free(marker);
  return err;
}

/* ---- numbering ---------------------------------------------------------------------------- */

typedef int (*MemberAction)(const ListContext *lc, Edr_Obj member, int32_t type, Numbering_Instance *instance,
                            int32_t level, int *stop, void *data);

// Replays the list's counters from its first member and calls action for target and the members
// after it, until action sets stop. The members must be those of target's list in document order.
// For levels 0, 1, 1, 0 under the default numbered formats, the markers come out as 1., a., b., 2.
int calculateNumbering(const ListContext *lc, Edr_Obj target, const Word_ListMembers *members, MemberAction action,
                       void *data) {
  int32_t numId = 0, level = 0;
  int err = numPrOf(lc, target, &numId, &level);
  if (err != 0) return err;
  Numbering_Instance *instance = instanceOf(lc, numId);
  if (instance == nullptr || Numbering_Instance_getLvl(instance, level) == nullptr) return Error_BadArgument;
  // The counters are kept in the abstract numbering and still hold what the last run left, which
  // may have stopped half way. Without this reset, counting would go on from there.
  for (int i = 0; i < 9; i++) instance->started[i] = 0;
  Numbering_Instance_resetValue(instance);
  bool reached = false;
  for (int i = 0; i < members->handles.count; i++) {
    Edr_Obj member = members->handles.items[i];
    int32_t memberId = 0, memberLevel = 0;
    err = numPrOf(lc, member, &memberId, &memberLevel);
    if (err != 0) return err;
    // Members before target are counted too, though no action is called for them. Otherwise target
    // would get the first number of the list instead of its own.
    Numbering_Instance_updateValue(instance, memberLevel);
    if (member == target) reached = true;
    if (reached) {
      int stop = 0;
      err = action(lc, member, members->types[i], instance, memberLevel, &stop, data);
      if (err != 0) return err;
      if (stop) return 0;
    }
    // Runs after the action, so that the action sees the counters as they stand for this member. A
    // stop returns before this point, which does no harm because the next run resets the counters.
    Numbering_Instance_useDone(instance, memberLevel);
  }
  return 0;
}

int updateEdrAction(const ListContext *lc, Edr_Obj member, int32_t, Numbering_Instance *instance, int32_t level, int *,
                    void *) {
  return updateEdr(lc, member, instance, level);
}

// Stops at its first call. calculateNumbering makes that call for the target, so the number stored
// is the target's own.
int getNumberCallback(const ListContext *, Edr_Obj, int32_t, Numbering_Instance *instance, int32_t level, int *stop,
                      void *data) {
  if (Numbering_Instance_getLvl(instance, level) == nullptr || instance->abstract == nullptr) return Error_BadArgument;
  *(int32_t *)data = instance->abstract->values[level];
  *stop = 1;
  return 0;
}

// Renumbers every member of the list from the first.
int updateListMembers(const ListContext *lc, const Word_ListMembers *members) {
  // An empty list is normal here: when the only member leaves its list, setListProp still
  // renumbers the old id. Without this test items[0] would be read from an empty array.
  if (members->handles.count == 0) return 0;
  return calculateNumbering(lc, members->handles.items[0], members, updateEdrAction, nullptr);
}

// Collects the members anew, so it must run after the paragraphs' numIds have been changed. A
// paragraph that has just left is then not counted, and the numbers after it close up.
int renumberList(const ListContext *lc, int32_t numId) {
  Word_ListMembers members;
  int err = getListMembers(lc, numId, &members);
  if (err == 0) err = updateListMembers(lc, &members);
  Word_ListMembers_finalise(lc->doc, &members);
  return err;
}

/* ---- new lists ---------------------------------------------------------------------------- */

const uint16_t DefaultBullets[3] = {0xF0B7, 'o', 0xF0A7};
// Paired by index with DefaultBullets. 0xF0B7 and 0xF0A7 lie in the private use area, where the
// glyph depends on the font, so a bullet and its font have to be changed together.
const char *const DefaultBulletFonts[3] = {"Symbol", "Courier New", "Wingdings"};
// Levels take these in turn by level modulo 3, so levels 0 to 3 start with 1., a., i. and 1.
// again.
const int32_t DefaultFormats[3] = {Format_Decimal, Format_LowerLetter, Format_LowerRoman};

// One character as UTF-8 (at most three bytes).
void utf8Of(uint16_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = (char)c;
    out[1] = 0;
  } else if (c < 0x800) {
    out[0] = (char)(0xC0 | (c >> 6));
    out[1] = (char)(0x80 | (c & 0x3F));
    out[2] = 0;
  } else {
    // 0xF0B7 becomes the bytes EF 82 B7: the top four bits, the middle six and the low six.
    // getListProp compares the level text with exactly these bytes. The terminator fills the
    // fourth byte of out.
    out[0] = (char)(0xE0 | (c >> 12));
    out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    out[3] = 0;
  }
}

// Takes off the present fonts first, so a null font leaves the level without one and the marker
// keeps the font of the paragraph mark. The property bits are set only when both copies have
// succeeded.
int setFonts(RunPr *rPr, const char *font) {
  Pal_Mem_free(rPr->fontAscii);
  Pal_Mem_free(rPr->fontHAnsi);
  rPr->fontAscii = rPr->fontHAnsi = nullptr;
  RunPr_unset(rPr, RunPr_FontAscii);
  RunPr_unset(rPr, RunPr_FontHAnsi);
  if (font == nullptr) return 0;
  int err = Opaque_Edr_copyString(font, &rPr->fontAscii);
  if (err == 0) err = Opaque_Edr_copyString(font, &rPr->fontHAnsi);
  if (err == 0) {
    RunPr_set(rPr, RunPr_FontAscii);
    RunPr_set(rPr, RunPr_FontHAnsi);
  }
  return err;
}

// Adds an abstract numbering and an instance that refers to it, with all nine levels present. The
// instance returned belongs to the numbering model.
int registerNewNumInstance(const ListContext *lc, Numbering_Instance **out) {
  *out = nullptr;
  Wordml_Document *r = lc->record;
  int err = 0;
  if (r->numbering == nullptr) {
    err = Numbering_create(&r->numbering);
    if (err != 0) return err;
    r->numbering->document = lc->doc;
  }
  // The free ids are found before anything is inserted, so running out of them leaves the list of
  // instances as it was.
  int32_t numId = Numbering_getFreeInstId(r->numbering);
  if (numId < 0) return Error_BadArgument;
  char *abstractId = Numbering_getFreeAbstractNumId(r->numbering);
  if (abstractId == nullptr) return Error_OutOfMemory;
  Numbering_Instance *instance = nullptr;
  err = Numbering_insertAbstractNum(r->numbering, abstractId);
  if (err == 0) err = Numbering_insertInstance(r->numbering, numId, &instance);
  if (err == 0) err = Numbering_Instance_setAbstractNumId(instance, abstractId);
  Pal_Mem_free(abstractId);
  // What was already inserted is not removed here. The list edits run between saveListState and
  // finishListEdit, which puts the whole former model back after an error.
  if (err != 0) return err;
  // Ties the instance to the abstract numbering with the id just set. instance->abstract is read
  // only after this step.
  Numbering_refreshInstanceLink(r->numbering);
  Numbering_AbstractNum *abstract = instance->abstract;
  if (abstract == nullptr) return Error_BadArgument;
  // Callers index all nine levels without a null test, so each missing one is created here.
  for (int i = 0; i < 9 && err == 0; i++)
    if (abstract->levels[i] == nullptr) err = Numbering_Lvl_create(lc->doc, &abstract->levels[i]);
  abstract->multiLevelType = 0;
  if (err == 0) *out = instance;
  return err;
}

// Converts lengths of 65536 to the inch into twips, 1440 to the inch, rounding halves away from
// zero: 32768 gives 720 and -32768 gives -720. The product is formed in 64 bits because lengths
// from about 23 inches would overflow 32.
int32_t twips(int32_t length) {
  int64_t v = (int64_t)length * 1440;
  return (int32_t)(v >= 0 ? (v + 32768) / 65536 : -((-v + 32768) / 65536));
}

// Applies a requested style (with start, marker size and colour) to one
// level of the instance.
int updateParagraphLvl(Numbering_Instance *instance, int32_t level, const ListProperty *prop) {
  Numbering_Lvl *l = Numbering_Instance_getLvl(instance, level);
  if (l == nullptr) return Error_BadArgument;
  if (prop->kind == 1) {
    uint16_t bullet = prop->style == Edr_StyleV_Disc     ? 0xF0B7
                      : prop->style == Edr_StyleV_Square ? 0xF0A7
                      : prop->style == Edr_StyleV_Dashed ? '-'
                                                         : 0;
    // A bullet style without a character here is not an error. The level stays as it is, which for
    // a new list means the default bullet it has just been given.
    if (bullet == 0) return 0;
    char text[4];
    utf8Of(bullet, text);
    int err = Numbering_Lvl_setLvlText(l, text);
    // The dash is an ordinary character, so the level's font is cleared for it. Left in a symbol
    // font, it would show as another glyph.
    if (err == 0) err = setFonts(&l->rPr, bullet == 0xF0B7 ? "Symbol" : bullet == 0xF0A7 ? "Wingdings" : nullptr);
    l->format = Format_Bullet;
    return err;
  }
  if (prop->kind != 2) return 0;
  // least and most bound the start value for each format. Decimal may start at 0, but letters and
  // Roman numerals have no zero: a decimal level that starts at 0 and is changed to Roman gets a
  // start of 1.
  static const struct {
    int32_t style, format, least, most;
  } formats[] = {{Edr_StyleV_Decimal, Format_Decimal, 0, 32767},
                 {Edr_StyleV_LowerAlpha, Format_LowerLetter, 1, 780},
                 {Edr_StyleV_LowerRoman, Format_LowerRoman, 1, 32767},
                 {Edr_StyleV_UpperAlpha, Format_UpperLetter, 1, 780},
                 {Edr_StyleV_UpperRoman, Format_UpperRoman, 1, 32767}};
  const auto *f = &formats[0];
  bool known = false;
  for (const auto &g : formats)
    if (g.style == prop->style) {
      f = &g;
      known = true;
    }
  // Set before the style is checked, so a request with a style outside the table, such as Auto,
  // can still change the start while the format stays.
  if (prop->startGiven) l->start = prop->start;
  if (!known) return 0;
  bool nested = nestedLevel(instance, l);
  l->format = f->format;
  if (l->start < f->least) l->start = f->least;
  if (l->start > f->most) l->start = f->most;
  // A start given for a level the instance overrides goes to the override.
  if (prop->startGiven && (instance->overrides[level].flags & 1)) instance->overrides[level].start = l->start;
  int err = 0;
  if (nested) {
    // The joined text is replaced by the level's own number: at level 1, "%1.%2." becomes "%2.",
    // since '1' + 1 is '2'.
    char text[8] = {'%', (char)('1' + level), '.', 0};
    err = Numbering_Lvl_setLvlText(l, text);
  }
  l->jc = f->format == Format_LowerRoman || f->format == Format_UpperRoman ? Jc_Right : Jc_Left;
  // Each 0x8000 of the requested size gives one unit of the level's size, so 0xC0000 gives 24.
  // Smaller requests would come to 0 and are passed over.
  if (prop->markerSize >= 0x8000) {
    l->rPr.size = prop->markerSize / 0x8000;
    RunPr_set(&l->rPr, RunPr_Size);
  }
  if (prop->markerColor != 0) {
    // The bytes are taken in memory order, which does not depend on the processor's byte order: 11
    // 22 33 becomes 0x112233. A markerColor of 0 counts as no colour requested.
    const uint8_t *c = (const uint8_t *)&prop->markerColor;
    l->rPr.color = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
    l->rPr.colorAuto = 0;
    l->rPr.themeColor = 17;
    RunPr_set(&l->rPr, RunPr_Color);
  }
  // A number must not stay in a symbol font left on the level, where digits would show as symbols.
  if (err == 0) err = setFonts(&l->rPr, nullptr);
  return err;
}

// Starts a new list (kind 1 or 2) at the paragraph.
int setNewListPrivDataToObj(const ListContext *lc, Edr_Obj paragraph, const ListProperty *prop) {
  // Leaves the paragraph as the first item, at level 0, of a list of its own. The paragraph's
  // styles are not touched; startNewList does that when it generates the marker.
  Numbering_Instance *instance = nullptr;
  int err = registerNewNumInstance(lc, &instance);
  if (err == 0) err = Opaque_Edr_Paragraph(lc->doc, paragraph, nullptr, nullptr, 0);
  Wordml_Paragraph *kept = err == 0 ? keptParagraph(lc->doc, paragraph) : nullptr;
  if (err == 0 && kept == nullptr) err = Error_OutOfMemory;
  if (err != 0) return err;
  int32_t numId = 0, level = 0;
  // The old membership and margins are read before the paragraph is given its new numId below,
  // because they decide where the new list stands.
  err = numPrOf(lc, paragraph, &numId, &level);
  int32_t left = 0, first = 0;
  if (err == 0) err = Word_Edit_getMarginLeft(lc->edit, paragraph, 0, &left);
  if (err == 0) err = Word_Edit_getMarginLeft(lc->edit, paragraph, 1, &first);
  if (err != 0) return err;
  int32_t base = 0, hanging = 0;
  // An item that was already in a list keeps its position: left at 720 twips and first line at 360
  // give base 720 and hanging 360. An ordinary paragraph at margin 0 gets the same two values,
  // here from the fixed 720 and 360.
  if (numId > 0) {
    base = twips(left);
    hanging = twips(left - first);
  } else {
    base = twips(left) + 720;
    hanging = 360;
  }
  for (int n = 0; n < 9 && err == 0; n++) {
    Numbering_Lvl *l = instance->abstract->levels[n];
    // Each level stands 720 twips further in than the one before it. With base 720, level 0 is at
    // 720 and level 8 at 6480.
    l->pPr.left = base + 720 * n;
    l->pPr.hanging = hanging;
    l->pPr.mask |= ParagraphPr_Left | ParagraphPr_Hanging;
    l->restart = -1;
    if (prop->kind == 1) {
      l->format = Format_Bullet;
      char text[4];
      utf8Of(DefaultBullets[n % 3], text);
      err = Numbering_Lvl_setLvlText(l, text);
      if (err == 0) err = setFonts(&l->rPr, DefaultBulletFonts[n % 3]);
      l->jc = Jc_Left;
    } else {
      l->format = DefaultFormats[n % 3];
      // Gives "%1." for level 0 up to "%9." for level 8. The level number stays a single digit, so
      // four bytes are enough.
      char text[4] = {'%', (char)('1' + n), '.', 0};
      err = Numbering_Lvl_setLvlText(l, text);
      l->jc = l->format == Format_LowerRoman ? Jc_Right : Jc_Left;
      l->start = 1;
    }
  }
  if (err != 0) return err;
  ParagraphPr_setNumPr(&kept->pPr, instance->numId, 0);
  // The paragraph's own indents and tabs are dropped so that those of the new level take effect.
  // Kept, they would hold the paragraph at its old position.
  kept->pPr.mask &= ~(uint32_t)(ParagraphPr_Left | ParagraphPr_FirstLine | ParagraphPr_Hanging | ParagraphPr_Tabs);
  kept->pPr.tabCount = 0;
  // Runs after the defaults, because it may leave parts of the level as it finds them. Only level
  // 0 takes the requested style; the deeper levels keep the defaults.
  err = updateParagraphLvl(instance, 0, prop);
  if (err == 0) {
    Numbering_Instance_resetValue(instance);
    Numbering_Instance_updateValue(instance, 0);
    Numbering_Instance_useDone(instance, 0);
  }
  return err;
}

// A new list at the paragraph with its marker; an Auto style becomes the
// kind's default first.
int startNewList(const ListContext *lc, Edr_Obj paragraph, const ListProperty *requested) {
  // A copy is used because resetting an Auto style writes into the property, and the caller's
  // request should stay as given.
  ListProperty prop = *requested;
  if (prop.style == Edr_StyleV_Auto) Word_EditList_ResetStyle(&prop);
  int err = setNewListPrivDataToObj(lc, paragraph, &prop);
  int32_t numId = 0, level = 0;
  if (err == 0) err = numPrOf(lc, paragraph, &numId, &level);
  Numbering_Instance *instance = err == 0 ? instanceOf(lc, numId) : nullptr;
  if (err == 0 && instance == nullptr) err = Error_BadArgument;
  if (err == 0) {
    // The marker shows the first number of the new list.
    Numbering_Instance_resetValue(instance);
    // The same order as in calculateNumbering: advance, generate, mark as used. No walk over
    // members is needed, since the new list has just this one paragraph.
    Numbering_Instance_updateValue(instance, level);
    err = updateEdr(lc, paragraph, instance, level);
    Numbering_Instance_useDone(instance, level);
  }
  return err;
}

/* ---- saving, restoring and undo ----------------------------------------------------------- */

// What a list edit changes: the numbering model, per paragraph the kept
// numbering, indents and tabs, and the paragraph's styles (its marker).
// The state is saved before the edit. A failed edit swaps it back, which
// allocates nothing, so the document is as it was even when memory ran
// out. A successful edit inside a transaction leaves the saved model and
// kept state to the history, where undo and redo swap them with the live
// ones (the tree changes give the styles back there).
constexpr uint32_t ListMask = ParagraphPr_Left | ParagraphPr_FirstLine | ParagraphPr_Hanging | ParagraphPr_Tabs |
                              ParagraphPr_NumId | ParagraphPr_Ilvl;

// One paragraph's side of the swap. It owns tabs and styleNames, and mask holds only bits of
// ListMask. After a swap it holds the values the paragraph had until then, so the same entry
// serves undo and redo in turn.
struct KeptListState {
  Edr_Obj paragraph; // a counted reference
  uint32_t mask;
  int32_t left, firstLine, hanging, numId, ilvl;
  ParagraphPr_Tab *tabs;
  int32_t tabCount, tabCapacity;
  int32_t styleName;   // the group's style names as saved (Edr_Obj_getGroupStyleNames)
  int32_t *styleNames;
};

// Owns the numbering model and the states. count covers only entries that were saved completely,
// and the clean-up and the swap rely on that.
struct ListUndo {
  Numbering *numbering;
  KeptListState *states;
  int32_t count;
  bool styles; // the swap takes the styles too (not in the history)
};

template <typename T> void swapValues(T &a, T &b) {
  T t = a;
  a = b;
  b = t;
}

void swapState(KeptListState *s, ParagraphPr *pPr) {
  uint32_t live = pPr->mask & ListMask;
  // Only the list bits change sides; the paragraph's other bits stay. With Left saved, and Left,
  // NumId and Before set live, the paragraph ends up with Left and Before, and the state holds
  // Left and NumId.
  pPr->mask = (pPr->mask & ~ListMask) | (s->mask & ListMask);
  s->mask = live;
  // Values are exchanged whether or not their bit is set, so nothing is lost for the swap back.
  // With tabs, the ownership of the array moves as well.
  swapValues(s->left, pPr->left);
  swapValues(s->firstLine, pPr->firstLine);
  swapValues(s->hanging, pPr->hanging);
  swapValues(s->numId, pPr->numId);
  swapValues(s->ilvl, pPr->ilvl);
  swapValues(s->tabs, pPr->tabs);
  swapValues(s->tabCount, pPr->tabCount);
  swapValues(s->tabCapacity, pPr->tabCapacity);
}

void freeListUndo(Edr *doc, ListUndo *u) {
  if (u == nullptr) return;
  // After a swap this is the model that was live before it, so undoing a failed edit frees the
  // edited model here.
  Numbering_destroy(u->numbering);
  for (int32_t i = 0; i < u->count; i++) {
    Pal_Mem_free(u->states[i].tabs);
    Pal_Mem_free(u->states[i].styleNames);
    if (u->states[i].paragraph != nullptr) Edr_Object_releaseReference(doc, u->states[i].paragraph);
  }
  Pal_Mem_free(u->states);
  Pal_Mem_free(u);
}

// obj's record of the kind destroy frees, for a caller holding the
// document lock.
void *lockedRecord(Edr *doc, Edr_Obj obj, Edr_PrivData_DestroyFn destroy) {
  void *data = nullptr;
  Edr_PrivData_DestroyFn fn = nullptr;
  // Private data of another kind must not be cast to the wanted type, so it is told apart by its
  // destroy function, and a mismatch gives null.
  if (obj == nullptr || Edr_Internal_Obj_getPrivData(doc, obj, &data) != 0 || data == nullptr) return nullptr;
  Edr_Internal_Obj_getPrivDataCallbacks(doc, obj, nullptr, nullptr, &fn);
  return fn == destroy ? data : nullptr;
}

// Swaps the saved state with the live one; the caller holds the write
// lock. Allocates nothing.
void swapLocked(Edr *doc, ListUndo *u) {
  Wordml_Document *record =
      (Wordml_Document *)lockedRecord(doc, Edr_getRootGroup(doc), Wordml_Opaque_destroyDocument);
  if (record == nullptr || u == nullptr) return;
  // The whole model changes hands. Instance and level pointers taken before this belong to the
  // model now held in u and must be looked up again.
  swapValues(record->numbering, u->numbering);
  for (int32_t i = 0; i < u->count; i++) {
    KeptListState *s = &u->states[i];
    Wordml_Paragraph *kept = (Wordml_Paragraph *)lockedRecord(doc, s->paragraph, Wordml_Paragraph_destroy);
    if (kept != nullptr) swapState(s, &kept->pPr);
    // The paragraph keeps the optional record a list of its names needed.
    if (u->styles && Edr_Internal_Obj_swapGroupStyleNames(s->paragraph, &s->styleName, &s->styleNames) == 0)
      Edr_Object_markChanged(s->paragraph);
  }
}

// Undo and redo run with the document write-locked.
int swapListState(Edr *doc, Edr_ChangeSet_Change *change) {
  swapLocked(doc, (ListUndo *)change->data);
  return 0;
}

int destroyListUndo(Edr *doc, Edr_ChangeSet_Change *change) {
  freeListUndo(doc, (ListUndo *)change->data);
  change->data = nullptr;
  return 0;
}

// One function serves both directions: swapping a second time brings back the first state.
const Edr_ChangeSet_VTable ListUndoKind = {swapListState, swapListState, destroyListUndo};

int keepState(Edr *doc, ListUndo *u, Edr_Obj paragraph) {
  // setListProp's paragraph is also found among the members of its list. A second entry for it
  // would exchange the state twice in one swap, and the restore would cancel itself.
  for (int32_t i = 0; i < u->count; i++)
    if (u->states[i].paragraph == paragraph) return 0;
  // The paragraph's state as read is kept before its first edit changes it.
  int asRead = WordML_Edit_keepParagraphAsRead(doc, paragraph);
  if (asRead != 0) return asRead;
  // The entry is filled in place but counted only at the end. A failure before that must free what
  // the entry holds here, because freeListUndo does not look at it.
  KeptListState *s = &u->states[u->count];
  memset(s, 0, sizeof *s);
  Wordml_Paragraph *kept = keptParagraph(doc, paragraph);
  if (kept != nullptr) {
    const ParagraphPr *p = &kept->pPr;
    if (p->tabCount > 0) {
      // The tabs are copied because the live array belongs to the paragraph and may be changed by
      // the edit.
      s->tabs = (ParagraphPr_Tab *)Pal_Mem_malloc((size_t)p->tabCount * sizeof *s->tabs);
      if (s->tabs == nullptr) return Error_OutOfMemory;
      memcpy(s->tabs, p->tabs, (size_t)p->tabCount * sizeof *s->tabs);
      s->tabCount = s->tabCapacity = p->tabCount;
    }
    s->mask = p->mask & ListMask;
    s->left = p->left;
    s->firstLine = p->firstLine;
    s->hanging = p->hanging;
    s->numId = p->numId;
    s->ilvl = p->ilvl;
  }
  // None kept is kept as none, so that a restore takes away the styles an
  // edit gave.
  int32_t name = 0, *names = nullptr;
  int err = Edr_Obj_getGroupStyleNames(doc, paragraph, &name, &names);
  // The reference keeps the paragraph's object alive for as long as the state may sit in the
  // history. freeListUndo gives it back.
  if (err == 0) err = Edr_Object_claimReference(doc, paragraph);
  if (err != 0) {
    Pal_Mem_free(names);
    Pal_Mem_free(s->tabs);
    s->tabs = nullptr;
    return err;
  }
  s->styleName = name;
  s->styleNames = names;
  s->paragraph = paragraph;
  u->count++;
  return 0;
}

// Saves what a list edit at paragraph (a member of list numId, or none at
// 0) may change: the numbering model, and the kept state and styles of the
// paragraph and of every member of its list. The paragraph is given a kept
// record first, so that the edit's own record is found again.
int saveListState(const ListContext *lc, Edr_Obj paragraph, int32_t numId, ListUndo **out) {
  *out = nullptr;
  int err = Opaque_Edr_Paragraph(lc->doc, paragraph, nullptr, nullptr, 0);
  if (err == 0 && keptParagraph(lc->doc, paragraph) == nullptr) err = Error_OutOfMemory;
  if (err != 0) return err;
  Word_ListMembers members;
  Word_ListMembers_initialise(&members);
  if (numId > 0) err = getListMembers(lc, numId, &members);
  ListUndo *u = err == 0 ? (ListUndo *)Pal_Mem_calloc(1, sizeof *u) : nullptr;
  if (err == 0 && u == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    // One more entry than there are members, for the paragraph itself when it is in no list yet.
    // When it is a member, keepState skips the repeat and one entry stays unused.
    u->states = (KeptListState *)Pal_Mem_calloc((size_t)members.handles.count + 1, sizeof *u->states);
    if (u->states == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) err = keepState(lc->doc, u, paragraph);
  for (int i = 0; err == 0 && i < members.handles.count; i++) err = keepState(lc->doc, u, members.handles.items[i]);
  Word_ListMembers_finalise(lc->doc, &members);
  if (err == 0) err = Numbering_copy(lc->record->numbering, &u->numbering);
  if (err != 0) {
    // The edit has not begun at this point, so the partial copy is simply freed and nothing is
    // swapped back.
    freeListUndo(lc->doc, u);
    return err;
  }
  u->styles = true;
  *out = u;
  return 0;
}

// Ends a list edit whose state was saved in u (taken): a failed edit is
// undone; a successful one inside a transaction is recorded for undo.
// The edit's result, or the recording's error (the edit then undone).
int finishListEdit(const ListContext *lc, ListUndo *u, int result) {
  // Without saved state the edit did not start, so there is nothing to undo or record and the
  // error goes through.
  if (u == nullptr) return result;
  if (result == 0 && Edr_Hooks_changeSetIsTransactionStarted(lc->doc) > 0) {
    // In the history the tree changes give the styles back.
    u->styles = false;
    // The record takes u as it is. Styles are left out of its swap because updateEdrParagraph has
    // recorded them as changes of their own, and exchanging them here too would turn them back
    // twice.
    Edr_ChangeSet_Change change = {};
    change.kind = &ListUndoKind;
    change.data = u;
    Edr_writeLockDocumentNonInterruptible(lc->doc);
    result = Edr_Hooks_changeSetAddTransaction(lc->doc, change);
    Edr_writeUnlockDocument(lc->doc);
    if (result == 0) return 0; // the history owns u (or freed it, with recording off)
    // Recording failed, so the edit is undone by the swap below. No history will give the styles
    // back in this case, and the swap has to take them again.
    u->styles = true;
  } else if (result == 0) {
    freeListUndo(lc->doc, u);
    return 0;
  }
  Edr_writeLockDocumentNonInterruptible(lc->doc);
  swapLocked(lc->doc, u);
  Edr_writeUnlockDocument(lc->doc);
  // The swap has left the discarded edit in u, so this frees the edited model and tabs, not the
  // restored ones.
  freeListUndo(lc->doc, u);
  return result;
}

/* ---- the slots ---------------------------------------------------------------------------- */

int isList(Word_Edit *edit, Edr_Obj paragraph, int *flag) {
  if (flag == nullptr) return Error_MissingArgument;
  *flag = 0;
  ListContext lc;
  int err = listContext(edit, &lc);
  int32_t numId = 0, level = 0;
  if (err == 0) err = numPrOf(&lc, paragraph, &numId, &level);
  if (err == 0) *flag = numId > 0;
  return err;
}

// Counts from 1: level 0 gives 1 and level 8 gives 9. 0 means that the paragraph is in no list or
// that its list could not be read.
int getIndent(Word_Edit *edit, Edr_Obj paragraph) {
  ListContext lc;
  int32_t numId = 0, level = 0;
  int err = listContext(edit, &lc);
  if (err == 0) err = numPrOf(&lc, paragraph, &numId, &level);
  // The return value has no room for an error, so running out of memory is answered as no list and
  // the pending error is set aside.
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0 || numId <= 0) return 0;
  return level + 1;
}

int isFirstItem(Word_Edit *edit, Edr_Obj paragraph, int *flag) {
  if (flag == nullptr) return Error_MissingArgument;
  *flag = 0;
  ListContext lc;
  int32_t numId = 0, level = 0;
  int err = listContext(edit, &lc);
  if (err == 0) err = numPrOf(&lc, paragraph, &numId, &level);
  // A paragraph outside any list returns 0 with the flag at 0. It is not reported as an error.
  if (err != 0 || numId <= 0) return err;
  Word_ListMembers members;
  err = getListMembers(&lc, numId, &members);
  if (err == 0) *flag = members.handles.count > 0 && members.handles.items[0] == paragraph;
  Word_ListMembers_finalise(lc.doc, &members);
  return err;
}

// Gives the deepest level whose left indent still fits in width, or -1 when the first level is
// already wider.
int getMaxIndent(Word_Edit *edit, Edr_Obj paragraph, int32_t width) {
  ListContext lc;
  int32_t numId = 0, level = 0;
  int err = listContext(edit, &lc);
  if (err == 0) err = numPrOf(&lc, paragraph, &numId, &level);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  Numbering_Instance *instance = err == 0 ? instanceOf(&lc, numId) : nullptr;
  if (instance == nullptr) return 0;
  // For this type the result is a number of steps and not a level: 0x8000 is half an inch, the
  // same 720 twips by which changeIndent moves such a paragraph. A width of six inches gives 12.
  if (instance->abstract != nullptr && instance->abstract->multiLevelType == 2) return width / 0x8000;
  int32_t indent = 0, last = 0;
  for (int32_t i = 0; i < 9; i++) {
    Numbering_Lvl *l = Numbering_Instance_getLvl(instance, i);
    if (l == nullptr) return last;
    // A level without a left indent of its own is measured with that of the level before it. The
    // twips are turned into units of 65536 to the inch to compare with width.
    if (ParagraphPr_isSet(&l->pPr, ParagraphPr_Left)) indent = (int32_t)((int64_t)l->pPr.left * 65536 / 1440);
    // With lefts of 720, 1440 and 2160 twips and a width of 81920, the levels come to 32768, 65536
    // and 98304. The third is too wide, so the answer is 1.
    if (indent > width) return i - 1;
    last = i;
  }
  return last;
}

int refreshList(Word_Edit *edit, Edr_Obj paragraph) {
  ListContext lc;
  int32_t numId = 0, level = 0;
  int err = listContext(edit, &lc);
  if (err == 0) err = numPrOf(&lc, paragraph, &numId, &level);
  // Bullets do not depend on the place in the list, so only numbered lists are worked through. An
  // ordinary paragraph returns 0 here.
  if (err != 0 || numId <= 0 || listType(&lc, numId, level) != Type_Numbered) return err;
  return renumberList(&lc, numId);
}

int getListProp(Word_Edit *edit, Edr_Obj object, ListProperty *prop) {
  if (prop == nullptr) return Error_MissingArgument;
  ListContext lc;
  int err = listContext(edit, &lc);
  if (err != 0) return err;
  Edr_Obj paragraph = Word_Edit_paragraphOf(lc.doc, object);
  // An object in no paragraph is not an error, and prop is left untouched.
  if (paragraph == nullptr) return 0;
  int32_t numId = 0, level = 0;
  err = numPrOf(&lc, paragraph, &numId, &level);
  if (err == 0 && numId <= 0) {
    // Only kind is set here. The style and start keep whatever the caller had in them.
    prop->kind = 0;
  } else if (err == 0) {
    Numbering_Instance *instance = instanceOf(&lc, numId);
    Numbering_Lvl *l = Numbering_Instance_getLvl(instance, level);
    if (l == nullptr) {
      err = Error_BadArgument;
    } else if (isNumbered(l)) {
      prop->kind = 2;
      prop->style = Edr_StyleV_Auto;
      if (!nestedLevel(instance, l)) {
        switch (l->format) {
        case Format_Decimal: prop->style = Edr_StyleV_Decimal; break;
        case Format_LowerRoman: prop->style = Edr_StyleV_LowerRoman; break;
        case Format_UpperRoman: prop->style = Edr_StyleV_UpperRoman; break;
        case Format_UpperLetter: prop->style = Edr_StyleV_UpperAlpha; break;
        case Format_LowerLetter: prop->style = Edr_StyleV_LowerAlpha; break;
        default: break;
        }
      }
      // start below is the number the paragraph shows now, not a requested start. Were the flag
      // set, handing the property back to setListProp would restart the list.
      prop->startGiven = 0;
      Word_ListMembers members;
      err = getListMembers(&lc, numId, &members);
      int32_t number = 0;
      if (err == 0 && members.handles.count > 0)
        err = calculateNumbering(&lc, paragraph, &members, getNumberCallback, &number);
      if (err == 0) prop->start = number;
      Word_ListMembers_finalise(lc.doc, &members);
    } else {
      prop->kind = 1;
      prop->style = Edr_StyleV_Auto;
      const char *t = l->lvlText;
      if (t != nullptr) {
        // These are the UTF-8 forms of 0xF0B7 and 0xF0A7 as utf8Of writes them. A bullet not
        // compared here, such as the default 'o', stays Auto.
        if (strcmp(t, "\xEF\x82\xB7") == 0) prop->style = Edr_StyleV_Disc;
        else if (strcmp(t, "\xEF\x82\xA7") == 0) prop->style = Edr_StyleV_Square;
        else if (strcmp(t, "-") == 0) prop->style = Edr_StyleV_Dashed;
      }
    }
  }
  release(lc.doc, paragraph);
  return err;
}

// Moves the paragraph and every later member of its list to a new instance
// copying the old one's levels, and applies the style with its start.
int restartList(const ListContext *lc, Edr_Obj paragraph, int32_t oldId, int32_t level, const ListProperty *prop) {
  // For a list numbered 1 to 4, restarting at the third item with start 1 gives 1, 2 in the old
  // list and 1, 2 in the new one. The members are collected first, while all of them still name
  // the old id.
  Word_ListMembers members;
  int err = getListMembers(lc, oldId, &members);
  Numbering_Instance *fresh = nullptr;
  if (err == 0) err = registerNewNumInstance(lc, &fresh);
  // The old instance may have moved when the new one was added.
  Numbering_Instance *old = err == 0 ? instanceOf(lc, oldId) : nullptr;
  if (err == 0 && old == nullptr) err = Error_BadArgument;
  for (int i = 0; i < 9 && err == 0; i++) {
    Numbering_Lvl *source = Numbering_Instance_getLvl(old, i);
    if (source == nullptr) continue;
    Numbering_Lvl *copy = nullptr;
    // The levels are copied rather than shared, so that the new start and style do not reach the
    // items that stay behind.
    err = Numbering_Lvl_copyNew(lc->doc, source, &copy);
    if (err == 0) {
      // Resolved as the old instance showed it, start overrides included.
      copy->start = Numbering_Instance_getStartAt(old, i);
      // Each copy takes the place of the empty level registerNewNumInstance made. A level the old
      // list lacks keeps that empty one.
      Numbering_Lvl_destroy(fresh->abstract->levels[i]);
      fresh->abstract->levels[i] = copy;
    }
  }
  if (err == 0 && old->abstract != nullptr) fresh->abstract->multiLevelType = old->abstract->multiLevelType;
  bool moving = false;
  for (int i = 0; err == 0 && i < members.handles.count; i++) {
    Edr_Obj member = members.handles.items[i];
    if (member == paragraph) moving = true;
    if (!moving) continue;
    Wordml_Paragraph *kept = keptParagraph(lc->doc, member);
    if (kept == nullptr) continue;
    int32_t id = 0, memberLevel = 0;
    // The level is read before the numId changes, so each moved item keeps its depth.
    err = numPrOf(lc, member, &id, &memberLevel);
    if (err == 0) ParagraphPr_setNumPr(&kept->pPr, fresh->numId, memberLevel);
  }
  if (err == 0) err = updateParagraphLvl(fresh, level, prop);
  int32_t freshId = fresh != nullptr ? fresh->numId : 0;
  Word_ListMembers_finalise(lc->doc, &members);
  // Only the new list needs new markers. The items left in the old one all come before the moved
  // ones, so their numbers are unchanged.
  if (err == 0) err = renumberList(lc, freshId);
  return err;
}

int setListProp(Word_Edit *edit, Edr_Obj object, ListProperty *prop) {
  if (prop == nullptr) return Error_MissingArgument;
  ListContext lc;
  int err = listContext(edit, &lc);
  if (err != 0) return err;
  Edr_Obj paragraph = Word_Edit_paragraphOf(lc.doc, object);
  if (paragraph == nullptr) return 0;
  int32_t numId = 0, level = 0;
  err = numPrOf(&lc, paragraph, &numId, &level);
  ListUndo *saved = nullptr;
  // Saved before the first change, since finishListEdit can restore only what is held here. At
  // numId 0 it covers just this paragraph and the numbering model.
  if (err == 0) err = saveListState(&lc, paragraph, numId, &saved);
  if (err == 0 && numId <= 0) {
    if (prop->kind == 1 || prop->kind == 2) err = startNewList(&lc, paragraph, prop);
  } else if (err == 0 && prop->kind == 1) {
    ListProperty current = {};
    err = getListProp(edit, paragraph, &current);
    bool numbered = listType(&lc, numId, level) == Type_Numbered;
    // Nothing is done when the paragraph already shows what is asked, or when it has some bullet
    // and the request is for any bullet (Auto). Otherwise a repeated request would split it off
    // into another list.
    if (err == 0 && !Word_EditList_isEqual(&current, prop) && !(!numbered && prop->style == Edr_StyleV_Auto)) {
      ListProperty request = *prop;
      if (numbered && request.style == Edr_StyleV_Auto) request.style = Edr_StyleV_Disc;
      err = startNewList(&lc, paragraph, &request);
      // The paragraph has left a numbered list, so the items after it move up by one. A bulleted
      // list left behind needs no such pass.
      if (err == 0 && numbered) err = renumberList(&lc, numId);
    }
  } else if (err == 0 && prop->kind == 2) {
    int32_t type = listType(&lc, numId, level);
    if (type == Type_Bulleted) {
      // Only this paragraph becomes numbered, in a list of its own. The rest of the bulleted list
      // keeps its bullets.
      err = startNewList(&lc, paragraph, prop);
    } else if (!prop->startGiven) {
      // The level itself is changed, so every item of the list at this level takes the new format,
      // and the whole list is regenerated.
      err = updateParagraphLvl(instanceOf(&lc, numId), level, prop);
      if (err == 0) err = renumberList(&lc, numId);
    } else {
      err = restartList(&lc, paragraph, numId, level, prop);
    }
  } else if (err == 0) {
    // Any other kind takes the paragraph out of its list.
    Wordml_Paragraph *kept = keptParagraph(lc.doc, paragraph);
    int32_t first = 0;
    // Read while the paragraph still has its list indents. Once the numId is cleared below, the
    // position can no longer be found from the level.
    err = Word_Edit_getMarginLeft(edit, paragraph, 1, &first);
    if (err == 0 && kept != nullptr) {
      kept->pPr.left = twips(first) - 360;
      kept->pPr.mask |= ParagraphPr_Left;
      kept->pPr.mask &= ~(uint32_t)(ParagraphPr_FirstLine | ParagraphPr_Hanging);
      // An explicit 0 is stored rather than the property removed. Otherwise a paragraph whose
      // style names a list would become an item of that list again.
      ParagraphPr_setNumPr(&kept->pPr, 0, 0);
    }
    ParagraphPr pPr;
    Edr_StyleRule *rule = nullptr;
    // Either branch initialises pPr, because it is finalised below whatever happened before.
    if (err == 0) err = processedPPr(&lc, paragraph, &pPr);
    else ParagraphPr_initialise(lc.doc, &pPr);
    if (err == 0) err = getParagraphEdrStyle(&lc, paragraph, &pPr, &rule);
    if (err == 0) {
      Edr_StyleRule_removeProperty(rule, Edr_StyleP_ListStyleType, nullptr);
      Edr_StyleRule_removeProperty(rule, Edr_StyleP_Display, nullptr);
      err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
    }
    if (err == 0) err = updateEdrParagraph(&lc, paragraph, &rule);
    Edr_StyleRule_destroy(rule);
    ParagraphPr_finalise(&pPr);
    // The paragraph no longer counts as a member, so the remaining items close the gap in the
    // numbering.
    if (err == 0) err = renumberList(&lc, numId);
  }
  // Reached on every path once the paragraph is found. saved is null when saving failed, and the
  // error then passes through unchanged.
  err = finishListEdit(&lc, saved, err);
  release(lc.doc, paragraph);
  return err;
}

int changeIndent(ListContext &lc, Edr_Obj paragraph, int32_t numId, int32_t ilvl, int current, int level);

int setIndent(Word_Edit *edit, Edr_Obj paragraph, int current, int level) {
  ListContext lc;
  int err = listContext(edit, &lc);
  if (err != 0) return err;
  int32_t numId = 0, ilvl = 0;
  err = numPrOf(&lc, paragraph, &numId, &ilvl);
  if (err == 0 && instanceOf(&lc, numId) == nullptr) err = Error_BadArgument;
  ListUndo *saved = nullptr;
  if (err == 0) err = saveListState(&lc, paragraph, numId, &saved);
  // Returning directly is enough here: no change has been made, and saveListState has freed its
  // partial copy.
  if (err != 0) return err;
  return finishListEdit(&lc, saved, changeIndent(lc, paragraph, numId, ilvl, current, level));
}

int changeIndent(ListContext &lc, Edr_Obj paragraph, int32_t numId, int32_t ilvl, int current, int level) {
  Word_Edit *edit = lc.edit;
  Numbering_Instance *instance = instanceOf(&lc, numId);
  int err = 0;
  // One step is 720 twips, half an inch, so going from 1 to 3 moves by 1440. A smaller level gives
  // a negative distance.
  int32_t d = (level - current) * 720;
  Wordml_Paragraph *kept = keptParagraph(lc.doc, paragraph);
  if (instance->abstract != nullptr && instance->abstract->multiLevelType == 2) {
    if (kept == nullptr) return 0;
    // Checked before anything is written, so a move past the margin is refused with the indent as
    // it was.
    if (kept->pPr.left + d < 0) return Error_BadArgument;
    kept->pPr.left += d;
    kept->pPr.mask |= ParagraphPr_Left;
    return renumberList(&lc, numId);
  }
  if (level < 0) return Error_BadArgument;
  int first = 0;
  err = isFirstItem(edit, paragraph, &first);
  if (err != 0) return err;
  if (first && ilvl == 0) {
    // The first item at level 0 moves the whole list.
    for (int32_t i = 0; i < 9; i++) {
      Numbering_Lvl *l = Numbering_Instance_getLvl(instance, i);
      if (l == nullptr) continue;
      // A level without a left indent counts from 0. All the levels shift by the same distance,
      // which keeps the steps between them.
      l->pPr.left = (ParagraphPr_isSet(&l->pPr, ParagraphPr_Left) ? l->pPr.left : 0) + d;
      l->pPr.mask |= ParagraphPr_Left;
      for (int32_t t = 0; t < l->pPr.tabCount; t++) {
        // Only the first tab with this alignment moves along with the indent; the level's other
        // tabs stay where they are.
        if (l->pPr.tabs[t].alignment != 5) continue;
        l->pPr.tabs[t].position += d;
        break;
      }
    }
  } else if (kept != nullptr) {
    // Only the difference between the two arguments counts. getIndent reports a level 0 paragraph
    // as 1, so a move from 1 to 2 gives ilvl 0 + 1 = 1.
    int32_t target = ilvl + (level - current);
    // The paragraph's own indents would hide those of the new level, so they are dropped.
    kept->pPr.mask &= ~(uint32_t)(ParagraphPr_Left | ParagraphPr_FirstLine | ParagraphPr_Hanging);
    // Numbering has levels 0 to 8: a level outside them is not stored.
    if (target >= 0 && target <= 8) ParagraphPr_setNumPr(&kept->pPr, numId, target);
  }
  return renumberList(&lc, numId);
}

} // namespace

// The functions above are reached only through these slots. They rely on the context's document
// having a Wordml_Document record, and setting them on another kind of document makes those that
// can return an error answer NoRecord.
void Wordml_Edit_registerListHandler(Word_Edit *edit) {
  if (edit == nullptr) return;
  edit->getListProp = getListProp;
  edit->setListProp = setListProp;
  edit->refresh = refreshList;
  edit->setIndent = setIndent;
  edit->getIndent = getIndent;
  edit->getMaxIndent = getMaxIndent;
  edit->isFirstItem = isFirstItem;
  edit->isList = isList;
}
