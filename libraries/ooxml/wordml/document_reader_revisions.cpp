// Tracked changes of the story-part reader: insertions, deletions and
// moved text, kept on the runs they hold.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

namespace {

int startIns(Parse *p) {
  if (!isOneOf(parentTag(p), {W_body, W_del, W_fldSimple, W_ftr, W_hdr, W_hyperlink, W_ins, W_p, W_sdtContent,
                              W_tbl, W_tc, W_tr, W_trPr, W_txbxContent, W_rPr, W_numPr, W_smartTag}))
    return Wordml_Error_Misplaced;
  return 0;
}

} // namespace

bool isRevisionChange(OoxmlTagId tag) {
  return isOneOf(tag, {W_pPrChange, W_rPrChange, W_sectPrChange, W_tblGridChange, W_tblPrChange, W_tcPrChange,
                       W_trPrChange});
}

// w:ins and w:del: their runs are read where they stand.
int Document_ins(Parse *p) { return startIns(p); }

void clearDeletion(Parse *p) {
  Pal_Mem_free(p->rev.delId);
  Pal_Mem_free(p->rev.delAuthor);
  Pal_Mem_free(p->rev.delDate);
  p->rev.delId = p->rev.delAuthor = p->rev.delDate = nullptr;
}

// A w:del: its attributes go to the runs inside it.
int startDel(Parse *p, const char **a) {
  int err = startIns(p);
  if (err != 0) return err;
  p->rev.delDepth++;
  clearDeletion(p);
  err = Opaque_Edr_copyString(att(p, W_id, a), &p->rev.delId);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "author", a), &p->rev.delAuthor);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "date", a), &p->rev.delDate);
  // In the paragraph mark's properties: the mark itself is deleted.
  Block *b = top(p);
  if (err == 0 && parentTag(p) == W_rPr && b != nullptr && b->type == Block_Paragraph && p->props.rPrT == &b->markRPr)
    err = Opaque_Edr_ParagraphMarkDeleted(p->tc->document, b->obj, p->rev.delId, p->rev.delAuthor, p->rev.delDate);
  return err;
}

void endDel(Parse *p) {
  if (p->rev.delDepth > 0 && --p->rev.delDepth == 0) clearDeletion(p);
}

void clearInsertion(Parse *p) {
  Pal_Mem_free(p->rev.insId);
  Pal_Mem_free(p->rev.insAuthor);
  Pal_Mem_free(p->rev.insDate);
  p->rev.insId = p->rev.insAuthor = p->rev.insDate = nullptr;
}

// A w:ins: its attributes go to the runs inside it, or to the paragraph
// mark it stands in.
int startInsertion(Parse *p, const char **a) {
  int err = startIns(p);
  if (err != 0) return err;
  p->rev.insDepth++;
  clearInsertion(p);
  err = Opaque_Edr_copyString(att(p, W_id, a), &p->rev.insId);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "author", a), &p->rev.insAuthor);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "date", a), &p->rev.insDate);
  Block *b = top(p);
  if (err == 0 && parentTag(p) == W_rPr && b != nullptr && b->type == Block_Paragraph && p->props.rPrT == &b->markRPr)
    err = Opaque_Edr_ParagraphMarkInserted(p->tc->document, b->obj, p->rev.insId, p->rev.insAuthor, p->rev.insDate);
  return err;
}

void endInsertion(Parse *p) {
  if (p->rev.insDepth > 0 && --p->rev.insDepth == 0) clearInsertion(p);
}

// A w:moveFrom: the text moved away from here shows and saves as deleted.
int startMoveFrom(Parse *p, const char **a) {
  int count = p->rev.moveFromCount;
  if (count == (int)(sizeof p->rev.moveFromLevels / sizeof p->rev.moveFromLevels[0])) return Wordml_Error_Misplaced;
  int err = startDel(p, a);
  if (err == 0) p->rev.moveFromLevels[p->rev.moveFromCount++] = Wordml_Reader_level(&p->reader);
  return err;
}

// Ends the innermost w:moveFrom when the element ending is it.
void endMoveFrom(Parse *p) {
  if (p->rev.moveFromCount == 0 || p->rev.moveFromLevels[p->rev.moveFromCount - 1] != Wordml_Reader_level(&p->reader)) return;
  p->rev.moveFromCount--;
  endDel(p);
}

} // namespace document_reader
