// The story-part reader: a streaming walk of w:document, w:hdr or w:ftr
// with a stack of open blocks (section, paragraph, run, text box, header,
// table, hyperlink) telling each handler where its objects go. This file
// holds the blocks, the text being collected, the element dispatch and the
// part walk; the handlers of each element family are in the
// document_reader_*.cpp files beside it.
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/document_reader_internal.h"

#include "libraries/edr/tree/edr_properties.h"

#include <stdlib.h>
#include <string.h>

namespace document_reader {

int Block_create(int type, Edr *document, Block **out) {
  Block *b = (Block *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Error_OutOfMemory;
  b->type = type;
  b->document = document;
  SectionPr_initialise(&b->sectPr);
  ParagraphPr_initialise(document, &b->pPr);
  RunPr_initialise(&b->markRPr);
  RunPr_initialise(&b->rPr);
  if (type == Block_Table) {
    b->table = (Table *)Pal_Mem_malloc(sizeof *b->table);
    if (b->table == nullptr) {
      Pal_Mem_free(b);
      return Error_OutOfMemory;
    }
    Table_initialise(b->table);
  }
  *out = b;
  return 0;
}

void Block_destroy(Block *b) {
  if (b == nullptr) return;
  b->type = Block_Dead;
  SectionPr_finalise(&b->sectPr);
  ParagraphPr_finalise(&b->pPr);
  RunPr_finalise(&b->markRPr);
  RunPr_finalise(&b->rPr);
  Pal_Mem_free(b->symFont);
  if (b->table != nullptr) {
    Table_finalise(b->table);
    Pal_Mem_free(b->table);
  }
  for (int32_t i = 0; i < b->savedCount; i++) TableCellPr_finalise(&b->savedCells[i]);
  Pal_Mem_free(b->savedCells);
  Url_destroy(b->url);
  XmlTree_destroy(b->pPrKept);
  XmlTree_destroy(b->markRPrKept);
  XmlTree_destroy(b->rPrKept);
  if (b->obj != nullptr) Edr_Obj_releaseHandle(b->document, b->obj);
  if (b->row != nullptr) Edr_Obj_releaseHandle(b->document, b->row);
  if (b->rowGroup != nullptr) Edr_Obj_releaseHandle(b->document, b->rowGroup);
  if (b->tableGroup != nullptr) Edr_Obj_releaseHandle(b->document, b->tableGroup);
  Pal_Mem_free(b);
}

int push(Parse *p, Block *b) {
  if (p->blockCount == p->blockCapacity) {
    int capacity = p->blockCapacity == 0 ? 16 : p->blockCapacity * 2;
    Block **bigger = (Block **)Pal_Mem_realloc(p->blocks, (size_t)capacity * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->blocks = bigger;
    p->blockCapacity = capacity;
  }
  p->blocks[p->blockCount++] = b;
  return 0;
}

Block *top(Parse *p) { return p->blockCount > 0 ? p->blocks[p->blockCount - 1] : nullptr; }

Block *pop(Parse *p) { return p->blockCount > 0 ? p->blocks[--p->blockCount] : nullptr; }

Block *peekOfType(Parse *p, int type) {
  for (int i = p->blockCount - 1; i >= 0; i--)
    if (p->blocks[i]->type == type) return p->blocks[i];
  return nullptr;
}

// A new block whose object is a new unattached group of groupType.
int pushGroupBlock(Parse *p, int type, int32_t groupType, Block **out) {
  Block *b = nullptr;
  int err = Block_create(type, p->tc->document, &b);
  if (err != 0) return err;
  err = Edr_Primitive_group(p->tc->document, nullptr, Edr_InsertPosition_Unattached, groupType, &b->obj);
  if (err == 0) err = push(p, b);
  if (err != 0) {
    Block_destroy(b);
    return err;
  }
  if (out != nullptr) *out = b;
  return 0;
}

const char *att(Parse *p, OoxmlTagId tag, const char **a) { return Wordml_Reader_attribute(&p->reader, tag, a); }

namespace {

// w:dir, w:bdo, w:customXml and w:smartTag only wrap what they hold: their
// children stand where the wrapper stands; so do those of alternate
// content and the branch of it that is read.
bool isWrapper(OoxmlTagId tag) {
  return tag == W_dir || tag == W_bdo || tag == W_customXml || tag == W_smartTag ||
         (tag != Ooxml_TagId_Unknown && Ooxml_TagId_slot(tag) == Ooxml_Slot_MarkupCompatibility);
}

} // namespace

// The element's parent, looking through wrappers.
OoxmlTagId parentTag(Parse *p) {
  for (int n = 0;; n++) {
    OoxmlTagId tag = Wordml_Reader_parent(&p->reader, n);
    if (!isWrapper(tag)) return tag;
  }
}

int appendChars(Parse *p, Edr_Obj parent, const uint16_t *chars, int count) {
  return Edr_Primitive_text(p->tc->document, parent, Edr_InsertPosition_LastChild, nullptr, chars, count);
}

int appendGroupWithChar(Parse *p, Edr_Obj parent, int32_t groupType, uint16_t ch) {
  Edr_Obj group = nullptr;
  int err = Edr_Primitive_group(p->tc->document, parent, Edr_InsertPosition_LastChild, groupType, &group);
  if (err == 0) err = appendChars(p, group, &ch, 1);
  if (group != nullptr) Edr_Obj_releaseHandle(p->tc->document, group);
  return err;
}

int addStyle(Parse *p, Edr_Obj group, Edr_StyleRule **rule, int32_t *nameOut) {
  int err = 0;
  int32_t name = 0;
  if (*rule != nullptr && !Edr_StyleRule_isEmpty(*rule)) {
    err = Wordml_Stsh_addRuleUnique(p->tc->stsh, rule, &name);
    if (err == 0) err = Edr_Obj_setGroupStyle(p->tc->document, group, name);
  }
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  if (nameOut != nullptr) *nameOut = name;
  return err;
}

} // namespace document_reader

int Document_addPrimitiveText(Wordml_Context *context, const char *text, int length, Edr_Obj parent) {
  if (context == nullptr || text == nullptr || parent == nullptr) return Error_MissingArgument;
  if (length <= 0) return 0;
  char *narrow = (char *)Pal_Mem_malloc((size_t)length + 1);
  if (narrow == nullptr) return Error_OutOfMemory;
  memcpy(narrow, text, (size_t)length);
  narrow[length] = 0;
  size_t units = Ustring_getLengthOfUtf8AsUnicode(narrow);
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof *wide);
  if (wide == nullptr) {
    Pal_Mem_free(narrow);
    return Error_OutOfMemory;
  }
  Ustring_copyUtf8ToUnicode(wide, narrow);
  Pal_Mem_free(narrow);
  int count = 0;
  while (wide[count] != 0) count++;
  Edr *doc = context->document;
  Edr_Obj last = nullptr;
  int err = Edr_Obj_getLastChild(doc, parent, &last);
  if (err == 0 && last != nullptr && Edr_Obj_isText(doc, last)) {
    uint16_t *old = nullptr;
    err = Edr_Obj_getText(doc, last, &old);
    int32_t oldLength = 0;
    while (old != nullptr && old[oldLength] != 0) oldLength++;
    bool control = oldLength == 1 && (old[0] == 9 || old[0] == 11 || old[0] == 10);
    if (err == 0 && !control) {
      uint16_t *joined = (uint16_t *)Pal_Mem_malloc(((size_t)oldLength + (size_t)count + 1) * sizeof *joined);
      if (joined == nullptr) {
        err = Error_OutOfMemory;
      } else {
        if (oldLength > 0) memcpy(joined, old, (size_t)oldLength * sizeof *joined);
        memcpy(joined + oldLength, wide, (size_t)count * sizeof *joined);
        err = Edr_Obj_setText(doc, last, joined, oldLength + count);
        Pal_Mem_free(joined);
      }
      Pal_Mem_free(old);
      Edr_Obj_releaseHandle(doc, last);
      Pal_Mem_free(wide);
      return err;
    }
    Pal_Mem_free(old);
  }
  if (last != nullptr) Edr_Obj_releaseHandle(doc, last);
  // A run's text is held narrow where it can be: most of a long book's.
  if (err == 0) err = Edr_Primitive_narrowText(doc, parent, Edr_InsertPosition_LastChild, nullptr, wide, count);
  Pal_Mem_free(wide);
  return err;
}

namespace document_reader {

namespace {

int docChars(Wordml_Reader *r, const char *text, int length) {
  Parse *p = (Parse *)r->data;
  Parse_Mode mode = p->mode;
  if (mode == Mode_Kept) return XmlTree_charData(p->keep.captureTree, text, length);
  if (mode == Mode_Drawing) {
    if (p->draw.kept != nullptr && XmlTree_charData(p->draw.kept, text, length) == Error_OutOfMemory)
      return Error_OutOfMemory;
    return WpDrawing_characterData(p->draw.drawing, text, length);
  }
  if (p->para.collecting == 1) Document_countShownText(p, length);
  if (p->draw.vmlDepth > 0 && p->draw.keptVml != nullptr && p->draw.keptVmlTextBox == 0) {
    int err = XmlTree_charData(p->draw.keptVml, text, length);
    if (err != 0) return err;
  }
  if (p->draw.vmlDepth > 0 && p->draw.vmlKinds[p->draw.vmlDepth - 1] == 1) return Vml_characterData(p->draw.vml, text, length);
  return Document_collectText(p, text, length);
}

} // namespace

// The part's relationship list, read at the first need and kept for the
// whole part: 0 with *rels, or the error of reading it (read again at the
// next need after running out of memory).
int partRels(Parse *p, Opc_Rels **rels) {
  *rels = nullptr;
  if (p->partName == nullptr || p->tc->package == nullptr) return Error_MissingArgument;
  if (!p->relsOpened) {
    int err = Opc_Rels_open(p->tc->package, p->partName, &p->rels);
    if (err == Error_OutOfMemory) return err;
    p->relsOpened = 1;
    p->relsError = err;
  }
  *rels = p->rels;
  return p->relsError;
}

// The Url of a relationship id of the part (0 with none when the list has
// no such id).
int relUrl(Parse *p, const char *id, Url **url) {
  *url = nullptr;
  Opc_Rels *rels = nullptr;
  int err = partRels(p, &rels);
  return err != 0 ? err : Wordml_getRelUrlByIdIn(rels, id, url);
}

// Whether a name, prefixed or not, has the local part local.
bool localNameIs(const char *name, const char *local) {
  const char *colon = strrchr(name, ':');
  return strcmp(colon != nullptr ? colon + 1 : name, local) == 0;
}

namespace {

int docStartElement(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip);

// A skipped element has no end event: inside a VML drawing it leaves the
// record of open elements as it found it.
int docStart(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  Parse *p = (Parse *)r->data;
  int depth = p->draw.vmlDepth;
  int err = docStartElement(r, tag, name, a, skip);
  return Document_vmlStartEnded(p, depth, *skip, err);
}

} // namespace

// A WordprocessingML attribute by its local name, for names the tag tables
// do not hold.
const char *attByLocalName(Parse *p, const char *local, const char **a) {
  for (int i = 0; a != nullptr && a[i] != nullptr; i += 2)
    if (Ooxml_getNsId(a[i], p->reader.prefixes) == Ooxml_Slot_Wordprocessing && localNameIs(a[i], local)) return a[i + 1];
  return nullptr;
}

namespace {

// A story element whose tag the tables do not hold: kept as read where it
// stands among properties, read where a few known ones stand, else passed
// over or handed to the property parser.
int startUnknownElement(Parse *p, Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  int ns = Ooxml_getNsId(name, r->prefixes);
  XmlTree **kept = ns != Ooxml_Slot_MarkupCompatibility ? keptProperties(p, tag) : nullptr;
  if (kept != nullptr) return keepElement(p, kept, name, a); // properties of an extension among them
  if (ns == Ooxml_Slot_MarkupCompatibility && localNameIs(name, "Choice")) *skip = 1;
  else if (ns != Ooxml_Slot_MarkupCompatibility && ns != Ooxml_Slot_Wordprocessing) *skip = 1;
  else if (ns == Ooxml_Slot_Wordprocessing && p->props.rPrT == nullptr && localNameIs(name, "moveTo"))
    return Document_ins(p); // moved text stands here: read like an insertion
  else if (ns == Ooxml_Slot_Wordprocessing && p->props.rPrT == nullptr && localNameIs(name, "moveFrom"))
    return startMoveFrom(p, a);
  else if (ns == Ooxml_Slot_Wordprocessing && localNameIs(name, "ffData") &&
           Wordml_Reader_parent(&p->reader, 0) == W_fldChar && openField(p) != nullptr &&
           openField(p)->state == Field_State_Begin)
    // A form field's settings (its name, check box state, list entries,
    // text input) are not read but go back as read, with all they hold.
    return keepElement(p, (XmlTree **)&openField(p)->ffData, name, a);
  else if (ns == Ooxml_Slot_Wordprocessing && localNameIs(name, "delInstrText") && openField(p) != nullptr &&
           parentTag(p) == W_r) {
    // A deleted field's instruction: read as any other.
    Document_collect(p, 2);
    return 0;
  }
  else if (ns == Ooxml_Slot_Wordprocessing && p->props.rPrT == nullptr && parentTag(p) == W_r && runBlock(p) != nullptr &&
           (localNameIs(name, "noBreakHyphen") || localNameIs(name, "softHyphen")))
    return addHyphen(p, localNameIs(name, "softHyphen"));
  else if (ns == Ooxml_Slot_Wordprocessing &&
           ((localNameIs(name, "customXmlPr") && Wordml_Reader_parent(&p->reader, 0) == W_customXml) ||
            (localNameIs(name, "smartTagPr") && Wordml_Reader_parent(&p->reader, 0) == W_smartTag)) &&
           p->keep.wrapperCount > 0 &&
           p->keep.wrappers[p->keep.wrapperCount - 1].level == Wordml_Reader_level(&p->reader) - 1 &&
           p->keep.wrappers[p->keep.wrapperCount - 1].kept.tree != nullptr) {
    // The custom element's (or smart tag's) properties are kept with it.
    return Document_keepWrapperProperties(p, name, a);
  } else if (ns == Ooxml_Slot_Wordprocessing) return toPropertyParser(p, tag, name, a, skip);
  return 0;
}

int docStartElement(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  Parse *p = (Parse *)r->data;
  if (p->para.collecting != 0) {
    int err = Document_flushText(p);
    if (err != 0) return err;
  }
  Parse_Mode mode = p->mode;
  if (mode == Mode_Kept) return Document_keepStart(p, name, a);
  if (mode == Mode_Vml) {
    int handled = 0;
    int err = startInVmlPicture(p, tag, name, a, &handled);
    if (err != 0 || handled) return err;
  }
  if (mode == Mode_Drawing) return startInDrawing(p, tag, name, a, skip);
  if (tag == Ooxml_TagId_Unknown) return startUnknownElement(p, r, tag, name, a, skip);
  uint32_t slot = Ooxml_TagId_slot(tag);
  if (slot == Ooxml_Slot_MarkupCompatibility) {
    // Only the fallback of alternate content is read.
    if (localNameIs(name, "Choice")) *skip = 1;
    return 0;
  }
  if (slot != Ooxml_Slot_Wordprocessing) {
    // An element of another vocabulary standing in the story itself, not
    // inside a w:drawing or w:pict (those reach the drawing and VML modes
    // above), is passed over with all it holds.
    *skip = 1;
    return 0;
  }
  switch (tag) {
  case W_dir:
  case W_bdo:
  case W_customXml:
  case W_smartTag:
    if (p->props.rPrT == nullptr && p->props.pPrT == nullptr && p->props.sectPrT == nullptr && p->props.tblPrT == nullptr &&
        p->props.trPrT == nullptr && p->props.tcPrT == nullptr)
      return startWrapper(p, name, a);
    break;
  case W_document:
  case W_sdt:
  case W_sdtContent:
  case W_tblGrid:
    return 0;
  case W_body:
    return startBody(p);
  case W_p:
    return startParagraph(p, a);
  case W_pPr:
    return startPPr(p);
  case W_r:
    return startRun(p, a);
  case W_rPr:
    return startRPr(p);
  case W_ins:
    return startInsertion(p, a);
  case W_del:
    return startDel(p, a);
  case W_sectPr:
    return startSectPr(p, a, skip);
  case W_hdr:
  case W_ftr:
    return startHdr(p);
  case W_txbxContent:
    return startTxbxContent(p);
  case W_hyperlink:
    return startHyperlink(p, a);
  case W_fldChar:
    return startFldChar(p, a);
  case W_fldSimple:
    return Document_fldSimple(p, a);
  case W_bookmarkStart:
    return Document_bookmark(p, a, 1);
  case W_bookmarkEnd:
    return Document_bookmark(p, a, 0);
  case W_drawing:
    return startDrawing(p, name, a, skip);
  case W_pict:
  case W_object:
    return Document_pict(p, tag, skip, name, a);
  case W_background:
    return Document_background(p, a, skip);
  case W_tbl:
    return startTable(p);
  case W_tblPr:
  case W_tblPrEx:
  case W_trPr:
    return Document_tablePropertiesStart(p, tag);
  case W_tr:
    return startRow(p, a);
  case W_tc:
    return startCell(p, a, skip);
  case W_tcPr:
    return Document_tcPr(p);
  case W_t:
  case W_delText:
    if (p->props.rPrT == nullptr && p->props.pPrT == nullptr && p->props.sectPrT == nullptr) {
      Document_collect(p, 1);
      return 0;
    }
    break;
  case W_instrText:
    if (openField(p) == nullptr || parentTag(p) != W_r) return Wordml_Error_Misplaced;
    Document_collect(p, 2);
    return 0;
  default:
    break;
  }
  if (isRevisionChange(tag)) {
    *skip = 1;
    return 0;
  }
  // Elements handled at their end need their attributes then: keep them
  // by handling here what only needs them.
  if (tag == W_br || tag == W_sym || tag == W_gridCol || tag == W_tab || tag == W_cr ||
      tag == W_lastRenderedPageBreak || tag == W_subDoc) {
    if (tag == W_tab && parentTag(p) != W_r) {
      if (parentTag(p) == W_tabs) return toPropertyParser(p, tag, name, a, skip);
      return Wordml_Error_Misplaced;
    }
    if (tag == W_br) return Document_brEnd(p, parentTag(p), att(p, W_type, a));
    if (tag == W_sym) return Document_symEnd(p, a);
    if (tag == W_gridCol) return endGridCol(p, a);
    if (tag == W_subDoc) return Document_subDocEnd(p, parentTag(p), a);
    return 0;
  }
  return toPropertyParser(p, tag, name, a, skip);
}


int docEnd(Wordml_Reader *r, OoxmlTagId tag) {
  Parse *p = (Parse *)r->data;
  int err = 0;
  if (p->mode == Mode_Kept) {
    // Only the kept element's own end goes on to the bookkeeping below
    // (what it holds never reached it); one kept in a drawing never
    // reached the drawing reader either.
    bool over = false, inDrawing = false;
    err = Document_keepEnd(p, &over, &inDrawing);
    if (err != 0 || !over || inDrawing) return err;
  }
  if (p->mode == Mode_Drawing) {
    if (p->draw.kept != nullptr) XmlTree_endElement(p->draw.kept);
    if (p->draw.drawing->depth > 0) err = WpDrawing_endElement(p->draw.drawing);
    else err = endDrawing(p);
    if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
    if (err != 0 && p->deferred == 0) p->deferred = err;
    return 0;
  }
  if (p->para.collecting != 0 && (tag == W_t || tag == W_delText || tag == W_instrText || tag == Ooxml_TagId_Unknown))
    err = Document_flushText(p);
  if (err != 0) return err;
  if (p->draw.vmlDepth > 0) {
    bool done = false;
    err = Document_endInVml(p, tag, &done);
    if (err != 0 || done) return err;
  }
  OoxmlTagId parent = parentTag(p);
  switch (tag) {
  case W_dir:
  case W_bdo:
  case W_customXml:
  case W_smartTag: endWrapper(p); break;
  case W_body: err = Document_bodyEnd(p); break;
  case W_p: err = Document_pEnd(p, nullptr); break;
  case W_pPr: err = Document_pPrEnd(p); break;
  case W_r: err = Document_rEnd(p); break;
  case W_rPr: err = Document_rPrEnd(p, parent); break;
  case W_tab: err = Document_tabEnd(p, parent); break;
  case W_cr: err = Document_crEnd(p, parent); break;
  case W_lastRenderedPageBreak: err = Document_lastRenPgBreakEnd(p); break;
  case W_sectPr: err = Document_sectPrEnd(p, parent); break;
  case W_hdr:
  case W_ftr: err = Document_hdrEnd(p); break;
  case W_txbxContent: err = Document_txbxContentEnd(p); break;
  case W_hyperlink: err = endHyperlink(p); break;
  case W_fldSimple: err = endFldSimple(p); break;
  case W_del: endDel(p); break;
  case W_ins: endInsertion(p); break;
  case Ooxml_TagId_Unknown: endMoveFrom(p); break;
  case W_tbl: err = endTable(p); break;
  case W_tblPr: err = endTblPr(p); break;
  case W_tblPrEx: Document_readTablePr(p, nullptr); break;
  case W_tr: err = endRow(p); break;
  case W_trPr: Document_readTableRowPr(p, nullptr); break;
  case W_tc: err = endCell(p); break;
  case W_tcPr: Document_readCellPr(p, nullptr); break;
  default: break;
  }
  if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
  if (err != 0 && p->deferred == 0) p->deferred = err;
  return Document_showAfterEnd(p, tag, (int64_t)XML_GetCurrentByteIndex(r->parser));
}

} // namespace

Parse *Document_newParse(Wordml_Context *tc, Opc_Part *part, const uint16_t *partName, Edr_Obj parent, int headerMode,
                         int *err) {
  Parse *p = (Parse *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) {
    *err = Error_OutOfMemory;
    return nullptr;
  }
  p->tc = tc;
  p->part = part;
  p->partName = partName;
  p->parent = parent;
  p->headerMode = headerMode;
  Document_paragraphsInitialise(p);
  p->reader.names = tc->ooxml != nullptr ? tc->ooxml->names : Ooxml_nameTables;
  p->reader.start = docStart;
  p->reader.end = docEnd;
  p->reader.chars = docChars;
  p->reader.data = p;
  char **ns = p->reader.prefixes;
  *err = RunPr_Ml_create(tc, ns, &p->props.rPrMl);
  if (*err == 0) *err = ParagraphPr_Ml_create(tc, ns, &p->props.pPrMl);
  if (*err == 0) *err = SectionPr_Ml_create(tc, ns, &p->props.sectPrMl);
  if (*err == 0) *err = TablePr_Ml_create(tc, ns, &p->props.tblPrMl);
  if (*err == 0) *err = TableRowPr_Ml_create(tc, ns, &p->props.trPrMl);
  if (*err == 0) *err = TableCellPr_Ml_create(tc, ns, &p->props.tcPrMl);
  return p;
}

void Document_deleteParse(Parse *p) {
  Document_fieldsFinalise(p);
  Document_paragraphsFinalise(p);
  while (p->blockCount > 0) Block_destroy(pop(p));
  Pal_Mem_free(p->blocks);
  Document_drawingsFinalise(p);
  Opc_Rels_close(p->rels);
  clearDeletion(p);
  clearInsertion(p);
  Document_keptFinalise(p);
  Document_readAheadFinalise(p);
  Wordml_RecordShare_finalise(&p->share);
  RunPr_Ml_destroy(p->props.rPrMl);
  ParagraphPr_Ml_destroy(p->props.pPrMl);
  SectionPr_Ml_destroy(p->props.sectPrMl);
  TablePr_Ml_destroy(p->props.tblPrMl);
  TableRowPr_Ml_destroy(p->props.trPrMl);
  TableCellPr_Ml_destroy(p->props.tcPrMl);
  Pal_Mem_free(p);
}

void Document_enterMode(Parse *p, Parse_Mode mode) {
  if (p->enteredCount < Mode_Count) p->entered[p->enteredCount++] = p->mode;
  p->mode = mode;
}

void Document_leaveMode(Parse *p, Parse_Mode mode) {
  if (p->mode != mode) return;
  p->mode = p->enteredCount > 0 ? p->entered[--p->enteredCount] : Mode_Story;
}

void Document_readRunPr(Parse *p, RunPr *record) { p->props.rPrT = record; }
void Document_readParagraphPr(Parse *p, ParagraphPr *record) { p->props.pPrT = record; }
void Document_readSectionPr(Parse *p, SectionPr *record) { p->props.sectPrT = record; }
void Document_readTablePr(Parse *p, TablePr *record) { p->props.tblPrT = record; }
void Document_readTableRowPr(Parse *p, TableRowPr *record) { p->props.trPrT = record; }
void Document_readCellPr(Parse *p, TableCellPr *record) { p->props.tcPrT = record; }

} // namespace document_reader

int Document_parsePartNamed(Wordml_Context *tc, Opc_Part *part, const uint16_t *partName, Edr_Obj parent,
                            int headerMode) {
  using namespace document_reader;
  if (tc == nullptr || part == nullptr || parent == nullptr) return Error_MissingArgument;
  int err = 0;
  Parse *p = Document_newParse(tc, part, partName, parent, headerMode, &err);
  if (p == nullptr) return err;
  // The main part: its first section's properties are read first, so that
  // its first page is shown while the rest is read.
  SectionPr ahead;
  SectionPr_initialise(&ahead);
  char *whole = nullptr;
  size_t wholeLength = 0;
  if (err == 0 && !headerMode && parent == tc->rootGroup) err = Document_startReadAhead(p, &ahead, &whole, &wholeLength);
  if (err == 0 && whole != nullptr) err = Wordml_Reader_readBytes(&p->reader, whole, wholeLength);
  else if (err == 0) err = Wordml_Reader_readPart(&p->reader, part, 2048);
  Pal_Mem_free(whole);
  if (err == 0 && p->blockCount != 0 && p->deferred == 0) p->deferred = Wordml_Error_Misplaced; // unclosed story
  if (err == 0) err = p->deferred;
  // Page numbers of a header part take its section's format; any left in
  // the main part (no section after them) are decimal.
  const SectionPr *section = p->headerMode && tc->headerFooter != nullptr ? ((HeaderFooter *)tc->headerFooter)->section : nullptr;
  int numbered = givePageNumbersFormat(p, section);
  if (err == 0) err = numbered;
  Document_deleteParse(p);
  SectionPr_finalise(&ahead);
  return err;
}

int Document_parsePart(Wordml_Context *tc, Opc_Part *part, Edr_Obj parent, int headerMode) {
  return Document_parsePartNamed(tc, part, nullptr, parent, headerMode);
}

