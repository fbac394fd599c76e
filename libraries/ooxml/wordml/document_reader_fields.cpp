// Fields, bookmarks and hyperlinks of the story-part reader: complex and
// simple fields, page numbers, bookmarks, hyperlinks and sub-documents.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

Field *openField(Parse *p) { return p->fld.fieldCount > 0 ? &p->fld.fields[p->fld.fieldCount - 1] : nullptr; }

void destroyField(Field *f) { Field_finalise(f); }

namespace {

// Private data that is a string (a field's instruction, an anchor, a
// bookmark id): copied and freed as such.
int copyFieldInstruction(void *data, void **copy, Edr *, Edr_Obj);

void freeFieldInstruction(void *data, Edr_Obj, uint32_t);

} // namespace

int startHyperlink(Parse *p, const char **a) {
  Block *b = nullptr;
  int err = pushGroupBlock(p, Block_Hyperlink, Wordml_Group_Hyperlink, &b);
  if (err != 0) return err;
  static const KeptAttribute kept[] = {{W_tooltip, u"w:tooltip"}, {W_history, u"w:history"}};
  err = keepAttributes(p, b->obj, a, kept, sizeof kept / sizeof *kept);
  if (err != 0) return err;
  const char *id = Wordml_Reader_attribute(&p->reader, R_id, a);
  const char *anchor = att(p, W_anchor, a);
  if (id != nullptr && p->partName != nullptr) {
    // Only the relationship's target is read; nothing is fetched.
    int e = relUrl(p, id, &b->url);
    if (e == Error_OutOfMemory) return e;
  } else if (anchor != nullptr) {
    size_t n = strlen(anchor);
    char *text = (char *)Pal_Mem_malloc(n + 2);
    if (text == nullptr) return Error_OutOfMemory;
    text[0] = '#';
    memcpy(text + 1, anchor, n + 1);
    b->url = Url_createFromUtf8(text);
    Pal_Mem_free(text);
    // The anchor is kept on the group for saving.
    char *copy = nullptr;
    err = Opaque_Edr_copyString(anchor, &copy);
    if (err == 0) err = Edr_Obj_setPrivData(p->tc->document, b->obj, copy, copyFieldInstruction, nullptr, freeFieldInstruction);
    if (err != 0) Pal_Mem_free(copy);
    return err;
  }
  return 0;
}

namespace {

int copyFieldInstruction(void *data, void **copy, Edr *, Edr_Obj) {
  return Opaque_Edr_copyString((const char *)data, (char **)copy);
}

void freeFieldInstruction(void *data, Edr_Obj, uint32_t) { Pal_Mem_free(data); }

// Pushes a new field of the type in the state; 1 on memory exhaustion.
int pushField(Parse *p, int type, int state, Field **out) {
  if (p->fld.fieldCount == p->fld.fieldCapacity) {
    int capacity = p->fld.fieldCapacity == 0 ? 8 : p->fld.fieldCapacity * 2;
    Field *bigger = (Field *)Pal_Mem_realloc(p->fld.fields, (size_t)capacity * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->fld.fields = bigger;
    p->fld.fieldCapacity = capacity;
  }
  Field *f = &p->fld.fields[p->fld.fieldCount++];
  Field_initialise(f, type);
  f->state = state;
  *out = f;
  return 0;
}

} // namespace

void popField(Parse *p) {
  if (p->fld.fieldCount == 0) return;
  destroyField(&p->fld.fields[--p->fld.fieldCount]);
}

namespace {

// The field's link target from its instruction.
int Document_processField(Parse *p, Field *f) {
  (void)p;
  Url_destroy(f->url);
  f->url = nullptr;
  return Field_Instr_url(f->instruction, f->type, &f->url);
}

template <typename T> void swapValues(T &a, T &b) {
  T t = a;
  a = b;
  b = t;
}

// The run holding the begin marker (its separator's run) takes the
// properties and revision ids of the begin character's run, and keeps its
// own and those of the instruction's first run for the writer; nothing
// changes when the begin character stood in this run.
int keepCodeRuns(Parse *p, Field *f, Edr_Obj run) {
  Wordml_Run *begin = (Wordml_Run *)f->codeRuns[0];
  if (begin == nullptr) return 0;
  Edr *doc = p->tc->document;
  int err = Opaque_Edr_Run(doc, run, nullptr, nullptr, 0);
  Wordml_Run *holding = nullptr;
  if (err == 0) Edr_Obj_getPrivData(doc, run, (void **)&holding);
  if (err != 0 || holding == nullptr) return err;
  swapValues(holding->rPr, begin->rPr);
  swapValues(holding->rPrKept, begin->rPrKept);
  swapValues(holding->rsidR, begin->rsidR);
  swapValues(holding->rsidRPr, begin->rsidRPr);
  swapValues(holding->rsidDel, begin->rsidDel);
  for (int i = 0; i < 2; i++) Wordml_Run_destroy(holding->fieldCode[i], nullptr, 0);
  holding->fieldCode[0] = (Wordml_Run *)f->codeRuns[1];
  holding->fieldCode[1] = begin; // now the separator's
  f->codeRuns[0] = f->codeRuns[1] = nullptr;
  return 0;
}

// A marker of the field's begin (separate state: its instruction rides
// along for the writer) or end, as the last child of the open block.
int Document_attachField(Parse *p, Field *f) {
  Block *b = top(p);
  if (b == nullptr || b->obj == nullptr) return Wordml_Error_Misplaced;
  Edr *doc = p->tc->document;
  int32_t type = f->state == Field_State_Separate ? Wordml_Group_FieldBegin
                 : f->state == Field_State_End    ? Wordml_Group_FieldEnd
                                                  : 0;
  if (type == Wordml_Group_FieldBegin && b->type == Block_Run) {
    int err = RunPr_applyTo(&b->rPr, &f->rPr);
    if (err == 0) err = keepCodeRuns(p, f, b->obj);
    if (err != 0) return err;
  }
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(doc, b->obj, Edr_InsertPosition_LastChild, type, &group);
  if (err == 0 && type == Wordml_Group_FieldBegin) {
    char *instruction = nullptr;
    err = Opaque_Edr_copyString(f->instruction != nullptr ? f->instruction : "", &instruction);
    if (err == 0) err = Edr_Obj_setPrivData(doc, group, instruction, copyFieldInstruction, nullptr, freeFieldInstruction);
    if (err != 0) Pal_Mem_free(instruction);
  }
  if (err == 0 && type == Wordml_Group_FieldBegin && f->ffData != nullptr && b->type == Block_Run) {
    // A form field's settings go with the run holding its begin marker,
    // whose w:fldChar the writer writes them into.
    err = Opaque_Edr_RunFormField(doc, b->obj, f->ffData);
    f->ffData = nullptr; // the run's record owns it
  }
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  return err;
}

// The field's kind from its instruction, its target and its begin marker:
// the field enters its result.
int beginResult(Parse *p, Field *f) {
  char *instruction = f->instruction;
  size_t length = f->length;
  void *ffData = f->ffData;
  void *codeRuns[2] = {f->codeRuns[0], f->codeRuns[1]};
  f->instruction = nullptr;
  f->ffData = nullptr;
  f->codeRuns[0] = f->codeRuns[1] = nullptr;
  Field_finalise(f);
  Field_initialise(f, Field_Instr_getType(instruction));
  f->instruction = instruction;
  f->length = length;
  f->ffData = ffData;
  f->codeRuns[0] = codeRuns[0];
  f->codeRuns[1] = codeRuns[1];
  f->phase = 1;
  f->state = Field_State_Separate;
  int err = Document_processField(p, f);
  if (err == 0) err = Document_attachField(p, f);
  return err;
}

} // namespace

int startFldChar(Parse *p, const char **a) {
  const char *type = att(p, W_fldCharType, a);
  if (type == nullptr || runBlock(p) == nullptr) return Wordml_Error_Misplaced;
  Field *f = openField(p);
  if (strcmp(type, "begin") == 0) return pushField(p, Field_Type_Other, Field_State_Begin, &f);
  if (strcmp(type, "separate") == 0) {
    if (f == nullptr || f->state != Field_State_Begin) return Wordml_Error_Misplaced;
    return f->instruction != nullptr ? beginResult(p, f) : 0;
  }
  if (strcmp(type, "end") == 0) {
    if (f == nullptr || (f->state != Field_State_Begin && f->state != Field_State_Separate)) return Wordml_Error_Misplaced;
    int err = 0;
    if (f->state == Field_State_Begin && f->instruction != nullptr) err = beginResult(p, f);
    if (err != 0) return err;
    f->state = Field_State_End;
    return f->instruction != nullptr ? Document_attachField(p, f) : 0;
  }
  return Wordml_Error_Misplaced;
}

// A bookmark's start (an anchor group named after it) or end, each holding
// a copy of its id, at the open block: in a table, the current cell, row or
// row group by where the element stands.
int Document_bookmark(Parse *p, const char **a, int start) {
  OoxmlTagId parent = parentTag(p);
  if (!isOneOf(parent, {W_p, W_body, W_hdr, W_ftr, W_tbl, W_tr, W_tc, W_txbxContent, W_hyperlink, W_fldSimple, W_ins,
                        W_del, W_sdt, W_sdtContent, W_smartTag}))
    return Wordml_Error_Misplaced;
  const char *id = att(p, W_id, a), *name = att(p, W_name, a);
  if (id == nullptr || (start && name == nullptr)) return Wordml_Error_Misplaced;
  Block *b = top(p);
  if (b == nullptr) return 0;
  Edr_Obj target = nullptr;
  switch (b->type) {
  case Block_Section: case Block_Paragraph: case Block_TextBox: case Block_Header: case Block_Hyperlink:
    target = b->obj;
    break;
  case Block_Table:
    target = parent == W_tc && b->obj != nullptr ? b->obj : parent != W_tbl && b->row != nullptr ? b->row : b->rowGroup;
    break;
  default: return 0;
  }
  if (target == nullptr) return 0;
  Edr *doc = p->tc->document;
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(doc, target, Edr_InsertPosition_LastChild,
                                start ? Wordml_Group_AnchorGroup : Wordml_Group_AnchorGroupEnd, &group);
  if (err == 0 && start) {
    size_t units = Ustring_getLengthOfUtf8AsUnicode(name);
    uint16_t *wide = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof *wide);
    if (wide == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      Ustring_copyUtf8ToUnicode(wide, name);
      size_t n = 0;
      while (wide[n] != 0) n++;
      err = Edr_Obj_setGroupNameString(doc, group, wide, n);
    }
    Pal_Mem_free(wide);
  }
  static const KeptAttribute kept[] = {{W_colFirst, u"w:colFirst"}, {W_colLast, u"w:colLast"}};
  if (err == 0 && start) err = keepAttributes(p, group, a, kept, sizeof kept / sizeof *kept);
  char *copy = nullptr;
  if (err == 0) err = Opaque_Edr_copyString(id, &copy);
  if (err == 0) err = Edr_Obj_setPrivData(doc, group, copy, copyFieldInstruction, nullptr, freeFieldInstruction);
  if (err != 0) Pal_Mem_free(copy);
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  return err;
}

int Document_fldSimple(Parse *p, const char **a) {
  if (!isOneOf(parentTag(p), {W_p, W_hyperlink, W_fldSimple, W_smartTag, W_sdtContent, W_customXml, W_bdo, W_dir}))
    return Wordml_Error_Misplaced;
  const char *instr = att(p, W_instr, a);
  if (instr == nullptr) return Wordml_Error_Misplaced;
  Field *f = nullptr;
  int err = pushField(p, Field_Instr_getType(instr), Field_State_Separate, &f);
  if (err != 0) return err;
  f->phase = 2;
  f->instruction = Wordml_strdup(instr, &err);
  if (err == 0) f->length = strlen(instr);
  if (err == 0) err = Document_processField(p, f);
  if (err == 0) err = Document_attachField(p, f);
  return err;
}

int endFldSimple(Parse *p) {
  Field *f = openField(p);
  if (f == nullptr) return Wordml_Error_Misplaced;
  f->state = Field_State_End;
  int err = Document_attachField(p, f);
  popField(p);
  return err;
}

// A sub-document reference: a run showing the sub-document's address and
// linking to it. The address is only read from the relationships, never
// followed.
int Document_subDocEnd(Parse *p, OoxmlTagId parent, const char **a) {
  Block *b = top(p);
  if ((parent != W_p && parent != W_hyperlink) || b == nullptr ||
      (b->type != Block_Paragraph && b->type != Block_Hyperlink))
    return Wordml_Error_Misplaced;
  const char *id = Wordml_Reader_attribute(&p->reader, R_id, a);
  if (id == nullptr || p->partName == nullptr) return Wordml_Error_Misplaced;
  Url *url = nullptr;
  int err = relUrl(p, id, &url);
  if (err != 0) return err;
  if (url == nullptr) return Wordml_Error_Misplaced;
  Edr *doc = p->tc->document;
  uint16_t *text = Url_toString(url, Url_All);
  Edr_Obj group = nullptr;
  if (text == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = Edr_Primitive_group(doc, b->obj, Edr_InsertPosition_LastChild, Wordml_Group_TextGroup, &group);
  if (err == 0) err = appendChars(p, group, text, (int)ustrlen(text));
  if (err == 0) err = Edr_Obj_setHyperlink(doc, group, url, 0);
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  Pal_Mem_free(text);
  Url_destroy(url);
  return err;
}

namespace {

// Gives a page-number group its format (a page-number keyword).
int setPageNumberFormat(Parse *p, Edr_Obj group, uint16_t format) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Wordml_addKeywordProperty(rule, Edr_StyleP_KeldaInsertPageNumber, format);
  int32_t name = 0;
  if (err == 0) err = Wordml_Stsh_addRuleUnique(p->tc->stsh, &rule, &name);
  if (err == 0 && name != 0) err = Edr_Obj_setGroupStyle(p->tc->document, group, name);
  Edr_StyleRule_destroy(rule);
  return err;
}

} // namespace

// The page-number groups waiting for a format get the section's (decimal
// when it gives none) and are let go.
int givePageNumbersFormat(Parse *p, const SectionPr *sp) {
  uint16_t format = Edr_StyleV_Decimal;
  if (sp != nullptr && (sp->mask & SectionPr_PgNumFmt)) {
    switch (sp->pgNumFmt) {
    case 4: format = Edr_StyleV_LowerRoman; break;
    case 5: format = Edr_StyleV_UpperRoman; break;
    case 6: format = Edr_StyleV_UpperAlpha; break;
    case 7: format = Edr_StyleV_LowerAlpha; break;
    default: break;
    }
  }
  int err = 0;
  for (int i = 0; i < p->fld.pageNumberCount; i++) {
    if (err == 0) err = setPageNumberFormat(p, p->fld.pageNumbers[i], format);
    Edr_Obj_releaseHandle(p->tc->document, p->fld.pageNumbers[i]);
  }
  p->fld.pageNumberCount = 0;
  return err;
}

namespace {

// A page-number group around the run's last child (its result text) with
// the format the instruction gives; without one the section's format is
// given when the section ends.
int addPageNumber(Parse *p, Field *f, Edr_Obj run) {
  Edr *doc = p->tc->document;
  Edr_Obj last = nullptr, group = nullptr;
  Edr_Obj_getLastChild(doc, run, &last);
  if (last == nullptr) return 0;
  int err = Edr_Primitive_group(doc, last, Edr_InsertPosition_Before, Wordml_Group_PageNumber, &group);
  if (err == 0) err = Edr_insertObject(doc, group, Edr_InsertPosition_LastChild, last, nullptr);
  Edr_Obj_releaseHandle(doc, last);
  uint16_t format = Field_Instr_pageFormat(f->instruction);
  if (err == 0 && format != 0) err = setPageNumberFormat(p, group, format);
  if (err == 0 && format == 0) {
    if (p->fld.pageNumberCount == p->fld.pageNumberCapacity) {
      int capacity = p->fld.pageNumberCapacity == 0 ? 4 : p->fld.pageNumberCapacity * 2;
      Edr_Obj *bigger = (Edr_Obj *)Pal_Mem_realloc(p->fld.pageNumbers, (size_t)capacity * sizeof *bigger);
      if (bigger == nullptr) err = Error_OutOfMemory;
      else p->fld.pageNumbers = bigger, p->fld.pageNumberCapacity = capacity;
    }
    if (err == 0) {
      p->fld.pageNumbers[p->fld.pageNumberCount++] = group;
      group = nullptr;
    }
  }
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  return err;
}

} // namespace

// A text run of a field's result: linked to the field's target (unless a
// hyperlink around it already goes there); a PAGE field's first shows the
// page number.
int resultRun(Parse *p, Field *f, Edr_Obj run) {
  Edr *doc = p->tc->document;
  int err = 0;
  if (f->url != nullptr && f->type != Field_Type_Page && f->type != Field_Type_Other) {
    Block *link = peekOfType(p, Block_Hyperlink);
    if (link == nullptr || link->url == nullptr || Url_cmp(link->url, f->url, 31) != 0)
      err = Edr_Obj_setHyperlink(doc, run, f->url, 0);
  }
  if (err == 0 && f->type == Field_Type_Page && f->resultRuns == 0) err = addPageNumber(p, f, run);
  f->resultRuns++;
  return err;
}

int endHyperlink(Parse *p) {
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Hyperlink) return Wordml_Error_Misplaced;
  pop(p);
  Block *owner = top(p);
  Edr *doc = p->tc->document;
  int err = 0;
  Edr_Obj first = nullptr;
  Edr_Obj_getFirstChild(doc, b->obj, &first);
  if (first != nullptr) {
    Edr_Obj_releaseHandle(doc, first);
    if (b->url != nullptr) err = Edr_Obj_setHyperlink(doc, b->obj, b->url, 0);
    if (err == 0 && owner != nullptr) err = Edr_insertObject(doc, owner->obj, Edr_InsertPosition_LastChild, b->obj, nullptr);
  }
  Block_destroy(b);
  return err;
}


void Document_fieldsFinalise(Parse *p) {
  Pal_Mem_free(p->fld.pageNumbers);
  p->fld.pageNumbers = nullptr;
  p->fld.pageNumberCount = 0;
  for (int i = 0; i < p->fld.fieldCount; i++) destroyField(&p->fld.fields[i]);
  Pal_Mem_free(p->fld.fields);
  p->fld.fields = nullptr;
  p->fld.fieldCount = 0;
}

} // namespace document_reader
