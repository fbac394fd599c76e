// Markup kept as read by the story-part reader: wrappers (w:dir, w:bdo,
// w:customXml, w:smartTag), attributes nothing reads, and the property
// elements no property parser reads.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

// A w:dir, w:bdo, w:customXml or w:smartTag: its content is read where it
// stands. One inside a paragraph keeps its markup for the runs it holds.
int startWrapper(Parse *p, const char *name, const char **a) {
  if (p->keep.wrapperCount == p->keep.wrapperCapacity) {
    int capacity = p->keep.wrapperCapacity == 0 ? 8 : p->keep.wrapperCapacity * 2;
    Wrapper *bigger = (Wrapper *)Pal_Mem_realloc(p->keep.wrappers, (size_t)capacity * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->keep.wrappers = bigger;
    p->keep.wrapperCapacity = capacity;
  }
  Wrapper *w = &p->keep.wrappers[p->keep.wrapperCount++];
  *w = {};
  w->level = Wordml_Reader_level(&p->reader);
  Block *b = top(p), *para = peekOfType(p, Block_Paragraph);
  if (b == nullptr || para == nullptr || (b->type != Block_Paragraph && b->type != Block_Hyperlink)) return 0;
  w->paragraph = para;
  int kept = 0;
  for (int i = p->keep.wrapperCount - 2; i >= 0 && p->keep.wrappers[i].paragraph == para; i--)
    if (p->keep.wrappers[i].kept.tree != nullptr) kept++;
  if (kept >= Wordml_Run_MaxWrappers) return 0;
  XmlTree *tree = nullptr;
  int err = XmlTree_create(&tree);
  if (err == 0) err = XmlTree_startElement(tree, nullptr, name, a);
  if (err != 0) {
    XmlTree_destroy(tree);
    return err;
  }
  w->kept.tree = tree;
  w->kept.serial = ++p->keep.wrapperSerial;
  return 0;
}

void endWrapper(Parse *p) {
  if (p->keep.wrapperCount == 0 || p->keep.wrappers[p->keep.wrapperCount - 1].level != Wordml_Reader_level(&p->reader)) return;
  XmlTree_destroy((XmlTree *)p->keep.wrappers[--p->keep.wrapperCount].kept.tree);
}

// The run, of the paragraph para, keeps the markup of the wrappers it
// stands in there.
int keepWrappers(Parse *p, Edr_Obj run, Block *para) {
  Wordml_Wrapper chain[Wordml_Run_MaxWrappers];
  int n = 0;
  for (int i = p->keep.wrapperCount - 1; i >= 0 && para != nullptr && p->keep.wrappers[i].paragraph == para; i--)
    if (p->keep.wrappers[i].kept.tree != nullptr && n < Wordml_Run_MaxWrappers) chain[n++] = p->keep.wrappers[i].kept;
  if (n == 0) return 0;
  for (int i = 0; i < n / 2; i++) {
    Wordml_Wrapper t = chain[i];
    chain[i] = chain[n - 1 - i];
    chain[n - 1 - i] = t;
  }
  return Opaque_Edr_RunWrappers(p->tc->document, run, chain, n);
}

int keepAttributes(Parse *p, Edr_Obj group, const char **a, const KeptAttribute *kept, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const char *v = att(p, kept[i].tag, a);
    if (v == nullptr) continue;
    size_t units = Ustring_getLengthOfUtf8AsUnicode(v);
    uint16_t *wide = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof *wide);
    if (wide == nullptr) return Error_OutOfMemory;
    Ustring_copyUtf8ToUnicode(wide, v);
    int err = Edr_Obj_setW3CPropertyString(p->tc->document, group, (const uint16_t *)kept[i].name, wide);
    Pal_Mem_free(wide);
    if (err != 0) return err;
  }
  return 0;
}

// Starts keeping the element, with what it holds, in *tree (made with a
// root to hold it when null).
int keepElement(Parse *p, XmlTree **tree, const char *name, const char **a) {
  if (*tree == nullptr) {
    int err = XmlTree_create(tree);
    if (err == 0) err = XmlTree_startElement(*tree, nullptr, "kept", nullptr);
    if (err != 0) {
      XmlTree_destroy(*tree);
      *tree = nullptr;
      return err;
    }
  }
  int err = XmlTree_startElement(*tree, nullptr, name, a);
  if (err != 0) return err;
  Document_keepInto(p, *tree, 0);
  return 0;
}

void Document_keepInto(Parse *p, XmlTree *tree, int inDrawing) {
  p->keep.captureTree = tree;
  p->keep.capture = 1;
  p->keep.captureInDrawing = inDrawing;
  Document_enterMode(p, Mode_Kept);
}

int Document_keepStart(Parse *p, const char *name, const char **a) {
  p->keep.capture++;
  return XmlTree_startElement(p->keep.captureTree, nullptr, name, a);
}

int Document_keepEnd(Parse *p, bool *over, bool *inDrawing) {
  p->keep.capture--;
  int err = XmlTree_endElement(p->keep.captureTree);
  *over = p->keep.capture == 0;
  *inDrawing = *over && p->keep.captureInDrawing;
  if (*over) {
    p->keep.captureInDrawing = 0;
    Document_leaveMode(p, Mode_Kept);
  }
  return err;
}

int Document_keepWrapperProperties(Parse *p, const char *name, const char **a) {
  Document_keepInto(p, (XmlTree *)p->keep.wrappers[p->keep.wrapperCount - 1].kept.tree, 0);
  return XmlTree_startElement(p->keep.captureTree, nullptr, name, a);
}

void Document_keptFinalise(Parse *p) {
  for (int i = 0; i < p->keep.wrapperCount; i++) XmlTree_destroy((XmlTree *)p->keep.wrappers[i].kept.tree);
  Pal_Mem_free(p->keep.wrappers);
  p->keep.wrappers = nullptr;
  p->keep.wrapperCount = 0;
}

// Where a property element no parser reads is kept: the open paragraph's,
// mark's, run's or section's markup when it stands right in their w:pPr,
// w:rPr or w:sectPr; null elsewhere (such an element is passed over).
XmlTree **keptProperties(Parse *p, OoxmlTagId tag) {
  OoxmlTagId raw = Wordml_Reader_parent(&p->reader, 0);
  Block *b = top(p);
  if (p->props.sectPrT != nullptr)
    return raw == W_sectPr && !SectionPr_Ml_reads(p->props.sectPrMl, tag) ? (XmlTree **)&p->props.sectPrT->kept : nullptr;
  if (p->props.rPrT != nullptr) {
    if (raw != W_rPr || RunPr_Ml_reads(p->props.rPrMl, tag) || b == nullptr) return nullptr;
    if (b->type == Block_Run && p->props.rPrT == &b->rPr) return &b->rPrKept;
    if (b->type == Block_Paragraph && p->props.rPrT == &b->markRPr) return &b->markRPrKept;
    return nullptr;
  }
  if (p->props.pPrT != nullptr) {
    // Containers whose children the paragraph parser reads are no such
    // elements.
    if (raw != W_pPr || ParagraphPr_Ml_reads(p->props.pPrMl, tag) || isOneOf(tag, {W_pBdr, W_numPr, W_tabs}))
      return nullptr;
    return b != nullptr && b->type == Block_Paragraph && p->props.pPrT == &b->pPr ? &b->pPrKept : nullptr;
  }
  return nullptr;
}

// Element properties go to the innermost open property target; those its
// parser does not read are kept as read.
int toPropertyParser(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  if (XmlTree **kept = keptProperties(p, tag)) return keepElement(p, kept, name, a);
  Wordml_Element e = {name, a, tag, p->reader.prefixes, p->reader.names};
  OoxmlTagId parent = parentTag(p);
  if (p->props.sectPrT != nullptr) return SectionPr_Ml_parseElement(p->props.sectPrMl, &e, p->props.sectPrT);
  if (p->props.rPrT != nullptr) return RunPr_Ml_parseElement(p->props.rPrMl, &e, p->props.rPrT);
  if (p->props.pPrT != nullptr)
    return parent == W_pBdr ? ParagraphPr_Ml_parsePBdr(p->props.pPrMl, &e, p->props.pPrT) : ParagraphPr_Ml_parseElement(p->props.pPrMl, &e, p->props.pPrT);
  if (p->props.tblPrT != nullptr) {
    if (parent == W_tblCellMar) return TablePr_Ml_parseTblCellMar(p->props.tblPrMl, &e, p->props.tblPrT);
    if (parent == W_tblBorders) return TablePr_Ml_parseTblBorders(p->props.tblPrMl, &e, p->props.tblPrT);
    return TablePr_Ml_parseElement(p->props.tblPrMl, &e, p->props.tblPrT);
  }
  if (p->props.tcPrT != nullptr) {
    if (parent == W_tcMar) return TableCellPr_Ml_parseTcMar(p->props.tcPrMl, &e, p->props.tcPrT);
    if (parent == W_tcBorders) return TableCellPr_Ml_parseTcBorders(p->props.tcPrMl, &e, p->props.tcPrT);
    return TableCellPr_Ml_parseElement(p->props.tcPrMl, &e, p->props.tcPrT);
  }
  if (p->props.trPrT != nullptr) return TableRowPr_Ml_parseElement(p->props.trPrMl, &e, p->props.trPrT);
  *skip = 1;
  return 0;
}

} // namespace document_reader
