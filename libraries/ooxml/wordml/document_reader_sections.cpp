// Sections and stories of the story-part reader: the body, its sections
// and their properties, header and footer parts, and text boxes.

#include "libraries/ooxml/wordml/document_reader_internal.h"

#include <stdlib.h>
#include <string.h>

#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_manager.h"

namespace document_reader {

namespace {

// The section takes its properties: its group type and style and its
// record for saving.
int applySection(Parse *p, Block *s) {
  Edr *doc = p->tc->document;
  SectionPr *sp = &s->sectPr;
  int32_t columns = sp->equalWidth || sp->colEntries == 0 ? sp->colCount : sp->colEntries;
  int err = 0;
  if ((sp->mask & SectionPr_Columns) && columns > 1) err = Edr_Obj_setGroupType(doc, s->obj, Wordml_Group_ColumnSection);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = SectionPr_Edr_transformToStyleRule(sp, &rule);
  if (err == 0 && p->draw.background != nullptr && !Edr_StyleRule_isEmpty(p->draw.background)) {
    if (rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = Edr_StyleRule_addRule(rule, p->draw.background);
  }
  int32_t name = 0;
  if (err == 0 && rule != nullptr) err = Wordml_Stsh_addRule(p->tc->stsh, &rule, &name);
  if (err == 0 && name != 0) err = Edr_Obj_setGroupStyle(doc, s->obj, name);
  Edr_StyleRule_destroy(rule);
  if (err == 0) err = Opaque_Edr_Section(doc, s->obj, sp);
  return err;
}

bool sameText(const char *a, const char *b) { return a == nullptr || b == nullptr ? a == b : strcmp(a, b) == 0; }

// Whether two sections' properties are the same (their kept markup only
// as far as both have some or none).
bool sameSection(const SectionPr *a, const SectionPr *b) {
  const int32_t SectionPr::*numbers[] = {
      &SectionPr::pageWidth,  &SectionPr::pageHeight, &SectionPr::top,           &SectionPr::right,
      &SectionPr::bottom,     &SectionPr::left,       &SectionPr::header,        &SectionPr::footer,
      &SectionPr::orient,     &SectionPr::paperCode,  &SectionPr::gutter,        &SectionPr::colCount,
      &SectionPr::colSpace,   &SectionPr::colEntries, &SectionPr::equalWidth,    &SectionPr::separator,
      &SectionPr::gridType,   &SectionPr::gridLinePitch, &SectionPr::gridCharSpace, &SectionPr::pgNumFmt};
  for (const int32_t SectionPr::*n : numbers)
    if (a->*n != b->*n) return false;
  if (a->mask != b->mask || a->value != b->value || (a->kept == nullptr) != (b->kept == nullptr)) return false;
  for (int i = 0; i < 6; i++)
    if (!sameText(a->relIds[i], b->relIds[i])) return false;
  if (!sameText(a->rsidR, b->rsidR) || !sameText(a->rsidRPr, b->rsidRPr) || !sameText(a->rsidSect, b->rsidSect))
    return false;
  return a->colEntries <= 0 || (a->cols != nullptr && b->cols != nullptr &&
                                memcmp(a->cols, b->cols, (size_t)a->colEntries * sizeof *a->cols) == 0);
}

} // namespace

int startBody(Parse *p) {
  Block *s = nullptr;
  int err = pushGroupBlock(p, Block_Section, Wordml_Group_Section, &s);
  if (err != 0 || p->readAhead.ahead == nullptr || p->readAhead.probing) return err;
  // The body's first section was read ahead: it takes its properties now
  // and stands in the document at once, so that its first page is laid out
  // while the rest of the part is read.
  SectionPr_finalise(&s->sectPr);
  s->sectPr = *p->readAhead.ahead;
  SectionPr_initialise(p->readAhead.ahead);
  p->readAhead.ahead = nullptr;
  Edr *doc = p->tc->document;
  err = applySection(p, s);
  if (err == 0 && p->tc->headerFooter != nullptr)
    err = HeaderFooter_createMasterPages((HeaderFooter *)p->tc->headerFooter, s->obj, &s->sectPr, 0);
  if (err == 0) err = Edr_insertObject(doc, p->parent, Edr_InsertPosition_LastChild, s->obj, nullptr);
  if (err == 0) {
    s->flags |= Section_Shown;
    p->readAhead.aheadPending = 1;
    p->readAhead.showing = 1;
    // Two pages' worth of lines first: a page that a pass leaves short
    // would grow on the screen as the rest is read.
    const SectionPr *sp = &s->sectPr;
    const int64_t line = Show_LineTwips;
    int64_t height = (int64_t)sp->pageHeight - sp->top - sp->bottom;
    p->readAhead.showLines = 2 * (height > line ? height : line) / line;
  }
  return err;
}

Block *Document_shownSection(Parse *p) {
  if (p->blockCount != 1 && !(p->blockCount == 2 && p->blocks[1]->type == Block_Table)) return nullptr;
  Block *s = p->blocks[0];
  return s->type == Block_Section && (s->flags & Section_Shown) ? s : nullptr;
}

bool Document_pageFilled(Parse *p) {
  Block *s = Document_shownSection(p);
  if (s == nullptr) return false;
  const SectionPr *sp = &s->sectPr;
  int64_t width = (int64_t)sp->pageWidth - sp->left - sp->right;
  if (width < 1440) width = 1440;
  return p->readAhead.showParagraphs + p->readAhead.showText * Show_CharTwips / width >= p->readAhead.showLines;
}

// Whether the w:sectPr starting (whose parent is parent) stands where that
// of the section shown from the body's start would: in the body, or in the
// properties of one of that section's paragraphs.
bool Document_isAheadSectPr(Parse *p, OoxmlTagId parent) {
  Block *b = top(p);
  if (b == nullptr) return false;
  if (parent == W_body) return b->type == Block_Section && (b->flags & Section_Shown);
  Block *below = p->blockCount >= 2 ? p->blocks[p->blockCount - 2] : nullptr;
  return parent == W_pPr && b->type == Block_Paragraph && below != nullptr && below->type == Block_Section &&
         (below->flags & Section_Shown);
}

// Lays out the section read so far and waits for the pass; once the
// layout has a second page, the first is complete and no pass is asked
// for again (nor after Show_Passes of them); else the next waits for
// twice the lines.
int Document_showFirstPage(Parse *p) {
  Block *s = Document_shownSection(p);
  if (s == nullptr) return 0;
  Edr *doc = p->tc->document;
  int err = givePageNumbersFormat(p, &s->sectPr);
  if (err != 0) return err;
  int pass = Edr_DocManager_layoutOnDemand(doc);
  if (pass == Error_Shutdown) return pass;
  Error_signalOomIfOom(pass); // a failed pass tells the document itself
  int32_t pages = 0;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  bool complete = hooks != nullptr && hooks->layoutCountPages != nullptr && hooks->layoutCountPages(doc, &pages) == 0 &&
                  pages > 1;
  if (complete || ++p->readAhead.showPasses >= Show_Passes) p->readAhead.showing = 0;
  else p->readAhead.showLines *= 2;
  return 0;
}

namespace {

// Whether the reader stands in a text box's content (of the story's own
// blocks, above its section).
bool inTextBox(Parse *p) {
  for (int i = p->blockCount - 1; i >= 0 && p->blocks[i]->type != Block_Section; i--)
    if (p->blocks[i]->type == Block_TextBox) return true;
  return false;
}

} // namespace

int startSectPr(Parse *p, const char **a, int *skip) {
  // A text box's paragraphs end no section: properties there are passed over.
  if (inTextBox(p)) {
    *skip = 1;
    return 0;
  }
  OoxmlTagId parent = parentTag(p);
  if (parent != W_body && parent != W_pPr) return Wordml_Error_Misplaced;
  Block *s = peekOfType(p, Block_Section);
  if (s == nullptr) return Wordml_Error_Misplaced;
  if (p->readAhead.aheadPending) {
    p->readAhead.aheadPending = 0;
    p->readAhead.aheadChecking = Document_isAheadSectPr(p, parent);
    // Not where the section read ahead stands: what was read ahead is not
    // the section's, which takes only what stands here.
    if (!p->readAhead.aheadChecking) {
      SectionPr_finalise(&s->sectPr);
      SectionPr_initialise(&s->sectPr);
    }
  }
  Document_readSectionPr(p, &s->sectPr);
  if (p->readAhead.aheadChecking) {
    // Read apart, to be compared with what was read ahead.
    SectionPr_finalise(&p->readAhead.checked);
    SectionPr_initialise(&p->readAhead.checked);
    Document_readSectionPr(p, &p->readAhead.checked);
  }
  Document_readParagraphPr(p, nullptr); // a w:sectPr inside w:pPr holds section, not paragraph, properties
  int err = 0;
  if (const char *v = att(p, W_rsidR, a)) err = SectionPr_setRsidR(p->props.sectPrT, v);
  if (const char *v = att(p, W_rsidRPr, a); err == 0 && v != nullptr) err = SectionPr_setRsidRPr(p->props.sectPrT, v);
  if (const char *v = att(p, W_rsidSect, a); err == 0 && v != nullptr) err = SectionPr_setRsidSect(p->props.sectPrT, v);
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
  int err = 0;
  if (p->readAhead.probing) {
    // The section read alone: its properties go to the reader that asked.
    SectionPr_finalise(p->readAhead.ahead);
    *p->readAhead.ahead = b->sectPr;
    SectionPr_initialise(&b->sectPr);
    p->readAhead.aheadRead = 1;
  } else if (!(b->flags & Section_Shown)) {
    err = Edr_insertObject(p->tc->document, p->parent, Edr_InsertPosition_LastChild, b->obj, nullptr);
  } else if (p->readAhead.aheadPending) {
    // No w:sectPr stood where the one read ahead did: the section has the
    // properties of none.
    p->readAhead.aheadPending = 0;
    SectionPr_finalise(&b->sectPr);
    SectionPr_initialise(&b->sectPr);
    err = applySection(p, b);
  }
  Block_destroy(b);
  return err;
}

int Document_sectPrEnd(Parse *p, OoxmlTagId parent) {
  Block *s = peekOfType(p, Block_Section);
  Document_readSectionPr(p, nullptr);
  if (s == nullptr || (parent != W_body && parent != W_pPr)) return Wordml_Error_Misplaced;
  Block *b = top(p);
  if (parent == W_pPr && b != nullptr && b->type == Block_Paragraph) {
    b->flags |= Para_SectionEnd;
    Document_readParagraphPr(p, &b->pPr);
  }
  if (p->readAhead.probing) return 0; // the properties stay with the section for the reader that asked
  if (p->readAhead.aheadChecking) {
    p->readAhead.aheadChecking = 0;
    // The section took these properties at the body's start already.
    if (sameSection(&s->sectPr, &p->readAhead.checked)) return givePageNumbersFormat(p, &s->sectPr);
    // Else it takes those that stand here, as when nothing is read ahead.
    SectionPr_finalise(&s->sectPr);
    s->sectPr = p->readAhead.checked;
    SectionPr_initialise(&p->readAhead.checked);
  }
  SectionPr *sp = &s->sectPr;
  int err = applySection(p, s);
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


void Document_countShownText(Parse *p, int length) {
  if (p->readAhead.showing) p->readAhead.showText += length;
}

void Document_countShownLines(Parse *p, int64_t lines) { p->readAhead.showParagraphs += lines; }

void Document_stopShowing(Parse *p) { p->readAhead.showing = 0; }

int Document_showAfterEnd(Parse *p, OoxmlTagId tag, int64_t at) {
  // Between the body's blocks, or between the rows of an outermost table,
  // once a shown section holds enough for its first page, that page is
  // laid out; past half the part the rest is read first.
  if (!p->readAhead.showing || Document_shownSection(p) == nullptr) return 0;
  bool between = p->blockCount == 1;
  if (between && tag == W_p) p->readAhead.showParagraphs++;
  if (!between && tag == W_p) Document_countCellParagraph(p);
  if (!between && tag == W_tc) Document_countCell(p);
  if (p->readAhead.partSize != 0 && at > (int64_t)(p->readAhead.partSize / 2)) p->readAhead.showing = 0;
  else if (between && Document_pageFilled(p)) return Document_showFirstPage(p);
  else if (!between && tag == W_tr) return Document_showTableRows(p);
  return 0;
}

void Document_readAheadFinalise(Parse *p) { SectionPr_finalise(&p->readAhead.checked); }

} // namespace document_reader
