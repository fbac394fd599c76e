// The two walks of the .doc save over the main story. The text pass writes
// the characters; the formatting pass counts the very same characters (one
// routine, emitted(), decides what each text object contributes) and cuts
// them into character runs, paragraphs, table rows and sections.
//
// Fields are rebuilt from the field properties of their result runs: the
// begin mark, the code and the separator before a run that opens levels,
// the end marks after the last run of a field. Not written by these walks:
// list numbering modifiers, pictures, drawn objects and text boxes (their
// groups contribute nothing), headers and footers.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_sections.h"
#include "libraries/edr/edr_text.h"
#include "libraries/editing/word_edit.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_sheet.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/export/word_export_save.h"

namespace {

enum {
  Group_ColumnBreak = 3, Group_ColumnSection = 4, Group_Document = 5, Group_Object9 = 9, Group_Shape = 13,
  Group_PageBreak = 14, Group_Paragraph = 16, Group_Object17 = 17, Group_Picture = 18, Group_Section = 19,
  Group_Table = 20, Group_Cell = 21, Group_Row = 22, Group_TextBox = 24, Group_Run = 25
};

enum { MaxDepth = 64, MaxCells = 64 };

const uint16_t ParagraphMark = 0x0D, CellMark = 0x07, RowMark = 0x07, PageBreakMark = 0x0C,
               ColumnBreakMark = 0x0E, SectionMark = 0x0C;

int32_t groupType(Edr *doc, Edr_Obj obj) {
  int32_t type = -1;
  if (!Edr_Obj_isGroup(doc, obj) || Edr_Obj_getGroupType(doc, obj, &type) != 0) return -1;
  return type;
}

int32_t firstStyle(Edr *doc, Edr_Obj group) {
  int32_t id = 0;
  Edr_Obj_getGroupStyleByIndex(doc, group, 0, &id);
  return id;
}

int nextSiblingIsSection(Edr *doc, Edr_Obj obj) {
  Edr_Obj next = nullptr;
  Edr_Obj_getNextSibling(doc, obj, &next);
  int yes = next != nullptr && groupType(doc, next) == Group_Section;
  if (next != nullptr) Edr_Obj_releaseHandle(doc, next);
  return yes;
}

int isObject(int32_t type) {
  return type == Group_Object9 || type == Group_Shape || type == Group_Object17 || type == Group_Picture;
}

// The characters a text object contributes: none inside skipped groups, none
// for a lone page break or paragraph separator (its group writes its mark).
int emitted(Edr *doc, Edr_Obj obj, uint16_t **text, int32_t *n) {
  *text = nullptr;
  *n = 0;
  int err = Edr_Obj_getText(doc, obj, text);
  if (err != 0 || *text == nullptr) return err;
  int32_t length = 0;
  while ((*text)[length] != 0) length++;
  if (length == 1 && ((*text)[0] == 0x0C || (*text)[0] == 0x2029)) length = 0;
  *n = length;
  return 0;
}

enum { MaxFieldDepth = 20, Field_None = 1, Field_Hyperlink = 88 };

} // namespace

int EdrParser_TextGroup_getNextFieldObj(Edr *doc, Edr_Obj run, Edr_Obj *next) {
  *next = nullptr;
  int err = Edr_Obj_getNextSibling(doc, run, next);
  if (err != 0 || *next != nullptr) return err;
  Edr_Obj paragraph = nullptr, after = nullptr;
  Edr_Obj_getAncestorOfType(doc, run, Group_Paragraph, &paragraph);
  if (paragraph == nullptr) return 0;
  err = Edr_Obj_getNextSibling(doc, paragraph, &after);
  Edr_Obj_releaseHandle(doc, paragraph);
  if (err == 0 && after != nullptr && groupType(doc, after) == Group_Paragraph) err = Edr_Obj_getFirstChild(doc, after, next);
  if (after != nullptr) Edr_Obj_releaseHandle(doc, after);
  return err;
}

int EdrParser_TextGroup_getFieldBeginLevel(Edr *doc, Edr_Obj run, int32_t *value) {
  *value = 0;
  uint16_t kind = 0;
  uintptr_t v = 0;
  int32_t id = firstStyle(doc, run);
  int err = id != 0 ? Word_Style_getStyleValue(doc, id, Edr_StyleP_KeldaWordFieldBegin, &kind, &v) : 0;
  if (err == 0 && kind == Edr_StyleV__Number) *value = (int32_t)v;
  return err;
}

int EdrParser_TextGroup_getFieldCode(Edr *doc, Edr_Obj run, int level, uint16_t **code) {
  *code = nullptr;
  uint16_t kind = 0;
  uintptr_t v = 0;
  int32_t id = firstStyle(doc, run);
  int err = id != 0 ? Word_Style_getNthStyleValue(doc, id, level, Edr_StyleP_KeldaWordFieldCode, &kind, &v) : 0;
  if (err == 0 && kind == Edr_StyleV__String) *code = (uint16_t *)v;
  return err;
}

namespace {

int32_t fieldType(Edr *doc, Edr_Obj run, int level) {
  int32_t type = Field_None;
  EdrParser_TextGroup_getFieldType(doc, run, level, &type);
  return type;
}

// The code of a level (a new string; null when none); a HYPERLINK code loses
// a last U+0001. *n its units.
uint16_t *fieldCode(Edr *doc, Edr_Obj run, int level, int32_t type, int32_t *n) {
  *n = 0;
  uint16_t *code = nullptr;
  if (EdrParser_TextGroup_getFieldCode(doc, run, level, &code) != 0 || code == nullptr) return nullptr;
  while (code[*n] != 0) (*n)++;
  if (type == Field_Hyperlink && *n > 0 && code[*n - 1] == 0x0001) (*n)--;
  return code;
}

// The depth to keep open after a field result run: what the next run (in
// this paragraph, else the next paragraph's first) carries on.
int keptDepth(Edr *doc, Edr_Obj run, int depth) {
  Edr_Obj next = nullptr;
  EdrParser_TextGroup_getNextFieldObj(doc, run, &next);
  int keep = 0;
  if (next != nullptr && EdrParser_TextGroup_isField(doc, next)) {
    int32_t begin = 0;
    EdrParser_TextGroup_getFieldBeginLevel(doc, next, &begin);
    if (begin != 0) {
      keep = begin <= depth ? begin - 1 : depth;
    } else {
      while (keep < MaxFieldDepth && fieldType(doc, next, keep) != Field_None) keep++;
    }
  }
  if (next != nullptr) Edr_Obj_releaseHandle(doc, next);
  return keep;
}

} // namespace

struct EdrParser_Walk {
  int mode; // 1 text, 2 formatting, 0 finished
  MSWord_ExportContext *x;
  Edr *doc;
  Export_Stylesheet *sheet;
  // text pass
  Ole_stream *out;
  int32_t chars;
  // formatting pass
  uint32_t runStart, runEnd, paraStart, paraEnd;
  int32_t cp, sectionStart;
  Export_Grpprl *runMods, *paraMods, *lastParaMods;
  int inTable;
  int32_t cells;
  int32_t *cellStyles[MaxCells];
  int32_t paragraphStyle;
  MSWord_ParagraphPrivData *paragraphData;
  // both
  int pageBreakWritten;
  int32_t cellStart[MaxDepth];
  int cellDepth;
  int fieldDepth;
};

int writeUnicodeString(Ole_stream *stream, const uint16_t *units, int32_t n) {
  if (n <= 0) return 0;
  uint8_t *b = (uint8_t *)Pal_Mem_malloc(2 * (size_t)n);
  if (b == nullptr) return 1;
  for (int32_t i = 0; i < n; i++) Export_put16(b + 2 * i, units[i]);
  int err = Ole_stream_writeGeneric(stream, b, 2 * (uint32_t)n);
  Pal_Mem_free(b);
  return err;
}

namespace {

// ---- text pass.

int mark(EdrParser_Walk *w, uint16_t unit) {
  int err = writeUnicodeString(w->out, &unit, 1);
  if (err == 0) w->chars++;
  return err;
}

// One field mark and its entry in the main field table.
int fieldMark(EdrParser_Walk *w, uint16_t unit, uint8_t ch, uint8_t flags) {
  WordFieldCode fld = {ch, flags};
  int err = Export_Plcffld_add(w->x->fields[ExportStory_Main], w->chars, fld);
  return err == 0 ? mark(w, unit) : err;
}

int openFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  int err = 0;
  while (err == 0 && w->fieldDepth < MaxFieldDepth) {
    int32_t type = fieldType(doc, run, w->fieldDepth);
    if (type == Field_None) break;
    err = fieldMark(w, 0x13, 0x13, (uint8_t)type);
    int32_t n = 0;
    uint16_t *code = err == 0 ? fieldCode(doc, run, w->fieldDepth, type, &n) : nullptr;
    if (err == 0 && n > 0) err = writeUnicodeString(w->out, code, n);
    if (err == 0) w->chars += n;
    Pal_Mem_free(code);
    if (err == 0) err = fieldMark(w, 0x14, 0x14, 0xFF);
    if (err == 0) w->fieldDepth++;
  }
  return err;
}

int closeFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  int keep = keptDepth(doc, run, w->fieldDepth), err = 0;
  while (err == 0 && w->fieldDepth > keep) {
    err = fieldMark(w, 0x15, 0x95, (uint8_t)(0x80 | (w->fieldDepth > 1 ? 0x40 : 0)));
    if (err == 0) w->fieldDepth--;
  }
  return err;
}

} // namespace

int EdrParser_writeTextPreCb(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  if (Edr_Obj_isText(doc, obj)) {
    uint16_t *text = nullptr;
    int32_t n = 0;
    int err = emitted(doc, obj, &text, &n);
    if (err == 0 && n > 0) err = writeUnicodeString(w->out, text, n);
    if (err == 0) w->chars += n;
    Pal_Mem_free(text);
    return err;
  }
  int32_t type = groupType(doc, obj);
  switch (type) {
  case Group_ColumnSection:
  case Group_Paragraph:
  case Group_Section: w->pageBreakWritten = 0; break;
  case Group_Document: w->chars = 0; break;
  case Group_PageBreak:
  case Group_Run:
    if (EdrParser_TextGroup_isNumberText(doc, obj)) *skip = 1;
    else if (EdrParser_TextGroup_isField(doc, obj)) return openFields(w, doc, obj);
    break;
  case Group_Cell:
    if (w->cellDepth < MaxDepth) w->cellStart[w->cellDepth] = w->chars;
    w->cellDepth++;
    break;
  case Group_TextBox: *skip = 1; break;
  default:
    if (isObject(type)) *skip = 1;
    break;
  }
  return 0;
}

int EdrParser_writeTextPostCb(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  switch (groupType(doc, obj)) {
  case Group_ColumnBreak: return mark(w, ColumnBreakMark);
  case Group_ColumnSection:
  case Group_Section: return nextSiblingIsSection(doc, obj) ? mark(w, SectionMark) : 0;
  case Group_PageBreak:
  case Group_Run: {
    if (EdrParser_TextGroup_isNumberText(doc, obj)) return 0;
    int err = 0;
    if (groupType(doc, obj) == Group_PageBreak) {
      w->pageBreakWritten = 1;
      err = mark(w, PageBreakMark); // before the field's end marks, in both passes
    }
    if (err == 0 && EdrParser_TextGroup_isField(doc, obj)) err = closeFields(w, doc, obj);
    return err;
  }
  case Group_Paragraph: return w->pageBreakWritten ? 0 : mark(w, ParagraphMark);
  case Group_Cell: {
    w->cellDepth--;
    int32_t start = w->cellDepth < MaxDepth ? w->cellStart[w->cellDepth] : -1;
    if (w->chars == start) return mark(w, CellMark); // a cell without a paragraph
    int err = Ole_stream_seekX(w->out, (int64_t)Ole_stream_tell(w->out) - 2, 0);
    uint16_t unit = CellMark;
    return err == 0 ? writeUnicodeString(w->out, &unit, 1) : err;
  }
  case Group_Row: return mark(w, RowMark);
  default: return 0;
  }
}

// ---- formatting pass.

namespace {

void count(EdrParser_Walk *w, int32_t n) {
  w->runEnd += 2 * (uint32_t)n;
  w->paraEnd += 2 * (uint32_t)n;
  w->cp += n;
}

int closeRun(EdrParser_Walk *w) {
  if (w->runStart >= w->runEnd) return 0;
  MSWord_ExportContext *x = w->x;
  int err = MSWord_ExpMgr_FKP_addCHPX(x, w->runStart, w->runEnd, w->runMods->length, w->runMods->bytes);
  if (err == 0) err = Export_Bte_addEntry(x->chpxBte, w->runStart, w->runEnd, x->chpxPage);
  Export_Grpprl_removeAll(w->runMods);
  w->runStart = w->runEnd;
  return err;
}

int closeParagraph(EdrParser_Walk *w) {
  if (w->paraStart >= w->paraEnd) return 0;
  MSWord_ExportContext *x = w->x;
  Export_Grpprl *m = w->paraMods;
  if (m->length == 0) { // a mark with no paragraph of its own: the default style
    const uint8_t istd[2] = {0, 0};
    int err = Export_Grpprl_addPrl(m, istd, 2);
    if (err != 0) return err;
  }
  int err = MSWord_ExpMgr_FKP_addPAPX(x, w->paraStart, w->paraEnd, nullptr, m->length, m->bytes);
  if (err == 0) err = Export_Bte_addEntry(x->papxBte, w->paraStart, w->paraEnd, x->papxPage);
  if (err == 0) {
    Export_Grpprl_removeAll(w->lastParaMods);
    err = Export_Grpprl_append(w->lastParaMods, m);
  }
  Export_Grpprl_removeAll(m);
  w->paraStart = w->paraEnd;
  return err;
}

const uint8_t FieldGrpprl[3] = {0x55, 0x08, 1}; // sprmCFSpec: a special character

// One field mark as a run of its own.
int countMark(EdrParser_Walk *w) {
  int err = closeRun(w);
  if (err != 0) return err;
  count(w, 1);
  err = Export_Grpprl_addPrl(w->runMods, FieldGrpprl, 3);
  return err == 0 ? closeRun(w) : err;
}

int countOpenFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  int err = 0;
  while (err == 0 && w->fieldDepth < MaxFieldDepth) {
    int32_t type = fieldType(doc, run, w->fieldDepth);
    if (type == Field_None) break;
    err = countMark(w);
    int32_t n = 0;
    uint16_t *code = err == 0 ? fieldCode(doc, run, w->fieldDepth, type, &n) : nullptr;
    Pal_Mem_free(code);
    if (err == 0) count(w, n);
    if (err == 0) err = countMark(w);
    if (err == 0) w->fieldDepth++;
  }
  return err;
}

int countCloseFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  int keep = keptDepth(doc, run, w->fieldDepth), err = 0;
  while (err == 0 && w->fieldDepth > keep) {
    err = countMark(w);
    if (err == 0) w->fieldDepth--;
  }
  return err;
}

// The style index of the current paragraph's style, added when new.
int styleIndex(EdrParser_Walk *w, int32_t characterSelector, uint16_t *istd) {
  static const uint16_t Unknown[] = {'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};
  const MSWord_ParagraphPrivData *p = w->paragraphData;
  uint16_t sti = p != nullptr ? p->sti : 4094;
  const uint16_t *name = p != nullptr && p->styleName != nullptr ? p->styleName : Unknown;
  *istd = Export_Stylesheet_find(w->sheet, sti, name, w->paragraphStyle, 0);
  if (*istd != 4095) return 0;
  return Export_Stylesheet_add(w->sheet, sti, name, w->paragraphStyle, characterSelector, istd);
}

int sectionEnd(EdrParser_Walk *w, Edr *doc, Edr_Obj section) {
  int err = closeRun(w);
  if (err == 0) err = closeParagraph(w);
  if (err != 0) return err;
  if (nextSiblingIsSection(doc, section)) count(w, 1);
  MSWord_ExportSED *sed = nullptr;
  err = MSWord_ExpMgr_addSED(w->x, w->sectionStart, w->cp, &sed);
  if (err != 0) return err;
  Edr_StyleRule *rule = nullptr;
  int32_t id = firstStyle(doc, section);
  if (id != 0) err = Edr_StyleSheet_findRuleBySelector(doc, id, &rule);
  uint8_t *sepx = nullptr;
  uint32_t length = 0;
  if (err == 0 && rule != nullptr) err = MSWord_convertEdrPropertyToSepx(rule, &sepx, &length, 0);
  Edr_StyleRule_destroy(rule);
  if (err == 0) err = MSWord_ExpMgr_Sepx_addSepx(sed, length, sepx);
  Pal_Mem_free(sepx);
  return err;
}

int paragraphEnd(EdrParser_Walk *w) {
  count(w, 1);
  uint16_t istd = 0;
  int err = styleIndex(w, 0, &istd);
  if (err != 0) return err;
  Export_Grpprl *m = w->paraMods;
  Export_Grpprl_removeAll(m);
  uint8_t b[16];
  Export_put16(b, istd);
  err = Export_Grpprl_addPrl(m, b, 2);
  if (err == 0) err = Export_Stylesheet_diff(w->sheet, istd, w->paragraphStyle, 0, m);
  if (err == 0 && w->inTable > 0) {
    static const uint8_t inCell[6] = {0x16, 0x24, 1, 0x47, 0x24, 0};
    err = Export_Grpprl_addPrl(m, inCell, 6);
  }
  const MSWord_ParagraphPrivData *p = w->paragraphData;
  if (err == 0 && p != nullptr && p->outlineGiven) {
    b[0] = 0x40, b[1] = 0x26, b[2] = (uint8_t)p->outlineLevel;
    err = Export_Grpprl_addPrl(m, b, 3);
  }
  if (err == 0 && p != nullptr && (p->pcHorz != 3 || p->pcVert != 3)) {
    Export_put16(b, 0x8418);
    Export_put16(b + 2, (uint16_t)p->dxaAbs);
    Export_put16(b + 4, 0x8419);
    Export_put16(b + 6, (uint16_t)p->dyaAbs);
    Export_put16(b + 8, 0x261B);
    b[10] = (uint8_t)((p->pcHorz & 3) << 6 | (p->pcVert & 3) << 4);
    err = Export_Grpprl_addPrl(m, b, 11);
  }
  return err;
}

} // namespace

int EdrParser_writeFkpPreCb(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  if (Edr_Obj_isText(doc, obj)) {
    uint16_t *text = nullptr;
    int32_t n = 0;
    int err = emitted(doc, obj, &text, &n);
    if (err == 0) count(w, n);
    Pal_Mem_free(text);
    return err;
  }
  int32_t type = groupType(doc, obj);
  switch (type) {
  case Group_ColumnSection:
  case Group_Section: w->sectionStart = w->cp; break;
  case Group_PageBreak:
  case Group_Run: {
    if (EdrParser_TextGroup_isNumberText(doc, obj)) {
      *skip = 1;
      return 0;
    }
    int err = closeRun(w);
    if (err == 0 && EdrParser_TextGroup_isField(doc, obj)) err = countOpenFields(w, doc, obj);
    return err;
  }
  case Group_Paragraph: {
    w->paragraphStyle = firstStyle(doc, obj);
    w->paragraphData = MSWord_Edr_Paragraph_getPrivData(doc, obj);
    int err = 0;
    if (w->pageBreakWritten) w->pageBreakWritten = 0;
    else err = closeParagraph(w);
    return err == 0 ? closeRun(w) : err;
  }
  case Group_Table: w->inTable++; break;
  case Group_Row: {
    for (int32_t i = 0; i < w->cells && i < MaxCells; i++) {
      Pal_Mem_free(w->cellStyles[i]);
      w->cellStyles[i] = nullptr;
    }
    w->cells = 0;
    break;
  }
  case Group_Cell:
    if (w->cellDepth < MaxDepth) w->cellStart[w->cellDepth] = w->cp;
    w->cellDepth++;
    break;
  case Group_TextBox: *skip = 1; break;
  default:
    if (isObject(type)) *skip = 1;
    break;
  }
  return 0;
}

int EdrParser_writeFkpPostCb(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  int err = 0;
  switch (groupType(doc, obj)) {
  case Group_ColumnBreak: count(w, 1); break;
  case Group_ColumnSection:
  case Group_Section: err = sectionEnd(w, doc, obj); break;
  case Group_PageBreak:
  case Group_Run: {
    if (EdrParser_TextGroup_isNumberText(doc, obj)) break;
    int32_t runStyle = firstStyle(doc, obj);
    if (runStyle == 0) runStyle = Group_Run;
    uint16_t istd = 0;
    err = styleIndex(w, runStyle, &istd);
    Export_Grpprl_removeAll(w->runMods);
    if (err == 0) err = Export_Stylesheet_diff(w->sheet, istd, 0, runStyle, w->runMods);
    if (err == 0) err = closeRun(w);
    if (err == 0 && groupType(doc, obj) == Group_PageBreak) {
      count(w, 1);
      w->pageBreakWritten = 1;
    }
    if (err == 0 && EdrParser_TextGroup_isField(doc, obj)) err = countCloseFields(w, doc, obj);
    if (err == 0) err = closeRun(w);
    break;
  }
  case Group_Paragraph:
    if (!w->pageBreakWritten) err = paragraphEnd(w);
    break;
  case Group_Table: w->inTable--; break;
  case Group_Cell: {
    w->cellDepth--;
    int32_t start = w->cellDepth < MaxDepth ? w->cellStart[w->cellDepth] : -1;
    if (w->cp == start) count(w, 1); // a cell without a paragraph
    if (w->cells < MaxCells) {
      int32_t *ids = nullptr;
      err = Edr_Obj_getGroupStyles(doc, obj, &ids);
      w->cellStyles[w->cells] = ids;
    }
    w->cells++;
    break;
  }
  case Group_Row: {
    err = closeRun(w);
    if (err == 0) err = closeParagraph(w);
    if (err != 0) break;
    count(w, 1);
    static const int32_t none[1] = {0};
    const int32_t *lists[MaxCells];
    int32_t n = w->cells < MaxCells ? w->cells : MaxCells;
    for (int32_t i = 0; i < n; i++) lists[i] = w->cellStyles[i] != nullptr ? w->cellStyles[i] : none;
    uint8_t *row = nullptr;
    uint32_t length = 0;
    err = MSWord_builtSprmTDefTable(w->x, doc, firstStyle(doc, obj), lists, n, &row, &length);
    if (err == 0) {
      Export_Grpprl_removeAll(w->paraMods);
      err = Export_Grpprl_addPrl(w->paraMods, row, length);
    }
    Pal_Mem_free(row);
    break;
  }
  default: break;
  }
  return err;
}

// ---- the walks.

namespace {

void releaseWalk(EdrParser_Walk *w) {
  Export_Grpprl_destroy(w->runMods);
  Export_Grpprl_destroy(w->paraMods);
  for (int32_t i = 0; i < MaxCells; i++) Pal_Mem_free(w->cellStyles[i]);
  w->mode = 0;
}

} // namespace

int EdrParser_finalise(EdrParser_Walk *w) {
  if (w == nullptr) return 0;
  int open = w->fieldDepth != 0;
  releaseWalk(w);
  return open ? Word_Err_FieldOpen : 0;
}

static int walkMain(MSWord_ExportContext *x, Export_Stylesheet *sheet, Export_Grpprl *lastParaMods, int32_t *total,
             Edr_Obj root);

// Runs both walks over the main story; fills the FIB's counts.
int MSWord_Export_mainStory(MSWord_ExportContext *x, Export_Stylesheet *sheet, Export_Grpprl *lastParaMods,
                            int32_t *total) {
  Edr *doc = x->document;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  if (err != 0 || root == nullptr) return err != 0 ? err : 8;
  err = walkMain(x, sheet, lastParaMods, total, root);
  Edr_Obj_releaseHandle(doc, root);
  return err;
}

static int walkMain(MSWord_ExportContext *x, Export_Stylesheet *sheet, Export_Grpprl *lastParaMods, int32_t *total,
             Edr_Obj root) {
  Edr *doc = x->document;
  EdrParser_Walk w;
  memset(&w, 0, sizeof w);
  w.mode = 1;
  w.x = x;
  w.doc = doc;
  w.sheet = sheet;
  w.out = x->wordStream;
  int err = Ole_stream_seekX(x->wordStream, 0x400, 0);
  if (err == 0) err = Edr_traverseHandle(doc, EdrParser_writeTextPreCb, EdrParser_writeTextPostCb, &w, 0, root);
  *total = w.chars;
  int finished = EdrParser_finalise(&w);
  if (err == 0) err = finished;
  if (err != 0) return err;

  x->fib.ccpText = (uint32_t)*total;
  x->fib.fcMin = 0x400;
  x->fib.fcMac = 0x400 + 2 * (uint32_t)*total;
  x->chpxPage = x->papxPage = 0;
  err = Export_Bte_create(x, &x->chpxBte);
  if (err == 0) err = Export_Bte_create(x, &x->papxBte);
  if (err != 0) return err;

  memset(&w, 0, sizeof w);
  w.mode = 2;
  w.x = x;
  w.doc = doc;
  w.sheet = sheet;
  w.runStart = w.runEnd = w.paraStart = w.paraEnd = 0x400;
  w.lastParaMods = lastParaMods;
  err = Export_Grpprl_create(&w.runMods);
  if (err == 0) err = Export_Grpprl_create(&w.paraMods);
  if (err == 0) err = Edr_traverseHandle(doc, EdrParser_writeFkpPreCb, EdrParser_writeFkpPostCb, &w, 0, root);
  if (err == 0) err = closeRun(&w);
  if (err == 0) err = closeParagraph(&w);
  if (err == 0 && w.cp != *total) err = 8; // the passes disagree
  int ended = EdrParser_finalise(&w);
  return err != 0 ? err : ended;
}
