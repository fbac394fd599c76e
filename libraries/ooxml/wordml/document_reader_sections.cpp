// Sections and stories of the story-part reader: the body, its sections
// and their properties, header and footer parts, and text boxes.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

int startBody(Parse *p) { return pushGroupBlock(p, Block_Section, Wordml_Group_Section, nullptr); }

int startSectPr(Parse *p, const char **a) {
  OoxmlTagId parent = parentTag(p);
  if (parent != W_body && parent != W_pPr) return Wordml_Error_Misplaced;
  Block *s = peekOfType(p, Block_Section);
  if (s == nullptr) return Wordml_Error_Misplaced;
  p->sectPrT = &s->sectPr;
  p->pPrT = nullptr; // a w:sectPr inside w:pPr holds section, not paragraph, properties
  int err = 0;
  if (const char *v = att(p, W_rsidR, a)) err = SectionPr_setRsidR(p->sectPrT, v);
  if (const char *v = att(p, W_rsidRPr, a); err == 0 && v != nullptr) err = SectionPr_setRsidRPr(p->sectPrT, v);
  if (const char *v = att(p, W_rsidSect, a); err == 0 && v != nullptr) err = SectionPr_setRsidSect(p->sectPrT, v);
  return err;
}

int startHdr(Parse *p) {
  Block *b = nullptr;
  int err = Block_create(Block_Header, p->tc->document, &b);
  if (err != 0) return err;
  err = Edr_Obj_claimHandle(p->tc->document, p->parent, &b->obj);
  if (err == 0) err = push(p, b);
  if (err != 0) Block_destroy(b);
  return err;
}

int startTxbxContent(Parse *p) { return pushGroupBlock(p, Block_TextBox, Wordml_Group_TextBox, nullptr); }

int Document_bodyEnd(Parse *p) {
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Section) return Wordml_Error_Misplaced;
  pop(p);
  int err = Edr_insertObject(p->tc->document, p->parent, Edr_InsertPosition_LastChild, b->obj, nullptr);
  Block_destroy(b);
  return err;
}

int Document_sectPrEnd(Parse *p, OoxmlTagId parent) {
  Block *s = peekOfType(p, Block_Section);
  p->sectPrT = nullptr;
  if (s == nullptr || (parent != W_body && parent != W_pPr)) return Wordml_Error_Misplaced;
  Block *b = top(p);
  if (parent == W_pPr && b != nullptr && b->type == Block_Paragraph) {
    b->flags |= Para_SectionEnd;
    p->pPrT = &b->pPr;
  }
  Edr *doc = p->tc->document;
  SectionPr *sp = &s->sectPr;
  int32_t columns = sp->equalWidth || sp->colEntries == 0 ? sp->colCount : sp->colEntries;
  int err = 0;
  if ((sp->mask & SectionPr_Columns) && columns > 1) err = Edr_Obj_setGroupType(doc, s->obj, Wordml_Group_ColumnSection);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = SectionPr_Edr_transformToStyleRule(sp, &rule);
  if (err == 0 && p->background != nullptr && !Edr_StyleRule_isEmpty(p->background)) {
    if (rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = Edr_StyleRule_addRule(rule, p->background);
  }
  int32_t name = 0;
  if (err == 0 && rule != nullptr) err = Wordml_Stsh_addRule(p->tc->stsh, &rule, &name);
  if (err == 0 && name != 0) err = Edr_Obj_setGroupStyle(doc, s->obj, name);
  Edr_StyleRule_destroy(rule);
  if (err == 0) err = Opaque_Edr_Section(doc, s->obj, sp);
  if (err == 0) err = givePageNumbersFormat(p, sp);
  if (err == 0 && p->tc->headerFooter != nullptr)
    err = HeaderFooter_createMasterPages((HeaderFooter *)p->tc->headerFooter, s->obj, sp, 0);
  return err;
}

int Document_txbxContentEnd(Parse *p) {
  Block *b = top(p);
  if (b == nullptr || b->type != Block_TextBox) return Wordml_Error_Misplaced;
  pop(p);
  Block_destroy(b);
  return 0;
}

int Document_hdrEnd(Parse *p) {
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Header) return Wordml_Error_Misplaced;
  pop(p);
  Block_destroy(b);
  return 0;
}

} // namespace document_reader
