// The story-part reader: a streaming walk of w:document, w:hdr or w:ftr
// with a stack of open blocks (section, paragraph, run, text box, header,
// table, hyperlink) telling each handler where its objects go.
#include "libraries/ooxml/wordml/document_reader.h"

#include <stdio.h>
#include <stdlib.h>

#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_clone.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_object.h"
#include "libraries/edr/edr_primitive.h"
#include "libraries/edr/edr_privdata.h"
#include "libraries/edr/edr_text.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/header_footer.h"
#include "libraries/ooxml/wordml/wordml_field.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/table_format.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/ooxml/wordml/wp_drawing.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

enum BlockType { Block_Section = 0, Block_Paragraph, Block_Run, Block_TextBox, Block_Header, Block_Table,
                 Block_Hyperlink, Block_Dead };

enum { Wordml_Table_MaxCells = 64 }; // cells of a row kept for its second styling

enum {
  Para_SectionEnd = 0x04,
  Para_PageBreak = 0x10,
  Para_Hidden = 0x20,
  Para_RenderedBreak = 0x80
};

struct Block {
  int type;
  Edr *document;
  Edr_Obj obj; // claimed
  // section
  SectionPr sectPr;
  // paragraph
  ParagraphPr pPr;
  RunPr markRPr;
  int32_t fontSize;
  uint32_t flags;
  // run
  RunPr rPr;
  char *symFont;
  int deleted;  // the run's parent is w:del
  int inserted; // the run stands in a w:ins
  // table
  Table *table;
  Edr_Obj row, rowGroup, tableGroup; // claimed
  int tableDepth;                    // 1 for an outermost table
  TableCellPr *savedCells;           // the current row's cell properties, for styling the last row again
  int32_t savedCount;
  // hyperlink
  Url *url;
  // The property elements of the paragraph, its mark or the run that the
  // property parsers do not read, kept as read for saving (XmlTrees whose
  // roots hold them), or null.
  XmlTree *pPrKept, *markRPrKept, *rPrKept;
};

struct Parse {
  Wordml_Reader reader;
  Wordml_Context *tc;
  Opc_Part *part;
  const uint16_t *partName;
  Edr_Obj parent;
  RunPr *rPrT;
  ParagraphPr *pPrT;
  SectionPr *sectPrT;
  TablePr *tblPrT;
  TableRowPr *trPrT;
  TableCellPr *tcPrT;
  Edr_Obj previous; // claimed
  ParagraphPr previousPPr;
  Field *fields; // the open fields, innermost last
  int fieldCount, fieldCapacity;
  Edr_Obj *pageNumbers; // claimed page-number groups waiting for their section's format
  int pageNumberCount, pageNumberCapacity;
  Block **blocks;
  int blockCount, blockCapacity;
  RunPr_Ml *rPrMl;
  ParagraphPr_Ml *pPrMl;
  SectionPr_Ml *sectPrMl;
  TablePr_Ml *tblPrMl;
  TableRowPr_Ml *trPrMl;
  TableCellPr_Ml *tcPrMl;
  int headerMode;
  int deferred;
  // text of the w:t, w:delText or w:instrText being read
  char *text;
  size_t textLength, textCapacity;
  int collecting; // 1 text, 2 instruction
  WpDrawingInfo *drawing; // made at the first w:drawing
  int inDrawing;
  // VML pictures (w:pict) and the page background (w:background): the
  // reader, the part's relationships, and for every element open inside
  // one of them whether it went to the VML reader (1) or was read here (0).
  Vml_Info *vml;
  Opc_Rels *rels;
  int relsOpened;
  int relsError; // of reading rels, once read
  uint8_t *vmlKinds;
  int vmlDepth, vmlCapacity;
  Edr_StyleRule *background; // the page background, given to every section
  XmlTree *kept; // the markup of the drawing being read, for saving
  // The markup of the w:pict or w:object being read, for saving (its text
  // boxes' content, read into the document, left out): the reader level of
  // the w:txbxContent being left out (0 outside one), and whether the
  // element being started went into the markup.
  XmlTree *keptVml;
  int keptVmlTextBox;
  int keptVmlStarted;
  // The open w:del's id, author and date, kept on the runs it deletes.
  char *delId, *delAuthor, *delDate;
  int delDepth;
  // The same of the open w:ins, kept on the runs it inserts.
  char *insId, *insAuthor, *insDate;
  int insDepth;
  // Reader levels of the open w:moveFrom elements (moved-away text, read
  // like a deletion), innermost last.
  int moveFromLevels[8];
  int moveFromCount;
  // The open w:dir, w:bdo, w:customXml and w:smartTag elements, innermost last: the
  // reader level each stands at and, for one inside a paragraph, that
  // paragraph and (for the first Wordml_Run_MaxWrappers of them there)
  // its markup, which the runs inside keep for saving.
  struct Wrapper {
    int level;
    Block *paragraph;
    Wordml_Wrapper kept;
  } *wrappers;
  int wrapperCount, wrapperCapacity;
  uint32_t wrapperSerial;
  // Markup being kept as read (a custom element's w:customXmlPr, property
  // elements no parser reads): the tree it goes into and the depth reached
  // in it, 0 when none is being kept.
  XmlTree *captureTree;
  int capture;
  int captureInDrawing; // the element captured stands in a drawing's kept markup
};

/* ---- blocks ---- */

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

Field *openField(Parse *p) { return p->fieldCount > 0 ? &p->fields[p->fieldCount - 1] : nullptr; }

void destroyField(Field *f) { Field_finalise(f); }

const char *att(Parse *p, OoxmlTagId tag, const char **a) { return Wordml_Reader_attribute(&p->reader, tag, a); }

// w:dir, w:bdo, w:customXml and w:smartTag only wrap what they hold: their
// children stand where the wrapper stands.
bool isWrapper(OoxmlTagId tag) { return tag == W_dir || tag == W_bdo || tag == W_customXml || tag == W_smartTag; }

// The element's parent, looking through wrappers.
OoxmlTagId parentTag(Parse *p) {
  for (int n = 0;; n++) {
    OoxmlTagId tag = Wordml_Reader_parent(&p->reader, n);
    if (!isWrapper(tag)) return tag;
  }
}

template <size_t N> bool isOneOf(OoxmlTagId tag, const OoxmlTagId (&tags)[N]) {
  for (OoxmlTagId t : tags)
    if (t == tag) return true;
  return false;
}

/* ---- text ---- */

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

} // namespace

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
  if (err == 0) err = Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, nullptr, wide, count);
  Pal_Mem_free(wide);
  return err;
}

namespace {

int flushText(Parse *p) {
  int collecting = p->collecting;
  p->collecting = 0;
  if (p->textLength == 0) return 0;
  size_t length = p->textLength;
  p->textLength = 0;
  if (collecting == 2) {
    Field *f = openField(p);
    if (f == nullptr || f->state == Field_State_Separate) {
      // An instruction after the separator shows as text.
      Block *b = top(p);
      if (f == nullptr || b == nullptr || b->type != Block_Run) return 0;
      return Document_addPrimitiveText(p->tc, p->text, (int)length, b->obj);
    }
    if (f->state != Field_State_Begin) return 0;
    char *bigger = (char *)Pal_Mem_realloc(f->instruction, f->length + length + 1);
    if (bigger == nullptr) return Error_OutOfMemory;
    memcpy(bigger + f->length, p->text, length);
    f->length += length;
    bigger[f->length] = 0;
    f->instruction = bigger;
    return 0;
  }
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Run) return 0;
  return Document_addPrimitiveText(p->tc, p->text, (int)length, b->obj);
}

int docChars(Wordml_Reader *r, const char *text, int length) {
  if (((Parse *)r->data)->capture > 0) return XmlTree_charData(((Parse *)r->data)->captureTree, text, length);
  if (((Parse *)r->data)->inDrawing) {
    Parse *d = (Parse *)r->data;
    if (d->kept != nullptr && XmlTree_charData(d->kept, text, length) == Error_OutOfMemory) return Error_OutOfMemory;
    return WpDrawing_characterData(d->drawing, text, length);
  }
  Parse *p = (Parse *)r->data;
  if (p->vmlDepth > 0 && p->keptVml != nullptr && p->keptVmlTextBox == 0) {
    int err = XmlTree_charData(p->keptVml, text, length);
    if (err != 0) return err;
  }
  if (p->vmlDepth > 0 && p->vmlKinds[p->vmlDepth - 1] == 1) return Vml_characterData(p->vml, text, length);
  if (p->collecting == 0 || length <= 0) return 0;
  if (p->textLength + (size_t)length + 1 > p->textCapacity) {
    size_t capacity = (p->textLength + (size_t)length + 1) * 2;
    char *bigger = (char *)Pal_Mem_realloc(p->text, capacity);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->text = bigger;
    p->textCapacity = capacity;
  }
  memcpy(p->text + p->textLength, text, (size_t)length);
  p->textLength += (size_t)length;
  return 0;
}

/* ---- list numbers ---- */

enum { TabJc_Left = 0, TabJc_Num = 5, TabJc_Clear = 6 };

// The tab stops a list number stands on. A level carried over from the old
// numbering (legacy) puts the text at the larger of its indent and space:
// unless the paragraph's own left indent already reaches that far, tab
// stops before it are cleared, a number stop is set there and the number
// ends with a tab whatever its suffix. Otherwise a number followed by a tab
// takes the paragraph's first tab stop (as a number stop when the settings
// ask so), or the default tab stop when the paragraph has none and the
// settings ask so.
int numberTabStops(Wordml_Context *tc, const Numbering_Lvl *l, ParagraphPr *resolved, int32_t *suffix) {
  bool tabRule = true;
  if (l != nullptr && (l->flags & Numbering_Lvl_Legacy) &&
      (l->flags & (Numbering_Lvl_LegacyIndent | Numbering_Lvl_LegacySpace))) {
    bool indent = l->flags & Numbering_Lvl_LegacyIndent, space = l->flags & Numbering_Lvl_LegacySpace;
    int32_t position = indent && space ? (l->legacyIndent > l->legacySpace ? l->legacyIndent : l->legacySpace)
                       : indent        ? l->legacyIndent
                                       : l->legacySpace;
    if (ParagraphPr_isSet(resolved, ParagraphPr_Left) && resolved->left >= position) {
      tabRule = false;
    } else {
      for (int32_t i = 0; i < resolved->tabCount && resolved->tabs[i].position < position; i++)
        resolved->tabs[i].alignment = TabJc_Clear;
      *suffix = 0;
      return ParagraphPr_addTab(resolved, position, 0, TabJc_Num);
    }
  }
  if (*suffix != 0 || !tabRule) return 0;
  bool numberStop = tc->settings != nullptr && Settings_Compat_get(tc->settings, Settings_Compat_NoIndentAsNumberingTab);
  if (ParagraphPr_isSet(resolved, ParagraphPr_Tabs) && resolved->tabCount > 0) {
    for (int32_t i = 0; i < resolved->tabCount; i++) {
      if (resolved->tabs[i].alignment == TabJc_Clear) continue;
      resolved->tabs[i].alignment = numberStop ? TabJc_Num : TabJc_Left;
      break;
    }
    return 0;
  }
  if (!numberStop) return 0;
  int32_t stop = Settings_getDefaultTabStop(tc->settings);
  return ParagraphPr_addTab(resolved, stop > 0 ? stop : 720, 0, TabJc_Left);
}

int Document_addParagraphNumberText(Parse *p, Block *para, ParagraphPr *resolved, Edr_StyleRule *rule) {
  Wordml_Context *tc = p->tc;
  int32_t numId = 0, level = 0;
  ParagraphPr_getNumPr(resolved, &numId, &level);
  if (tc->numbering == nullptr || numId < 0 || level < 0 || level > 8) return 0;
  if (!ParagraphPr_isSet(resolved, ParagraphPr_NumId)) return 0;
  Numbering_Instance *instance = Numbering_getInstance(tc->numbering, numId);
  if (instance == nullptr || Numbering_Instance_getLvl(instance, level) == nullptr) return 0;
  Numbering_Instance_updateValue(instance, level);
  uint16_t *text = nullptr;
  if (Numbering_Instance_getNumberedText(instance, level, &text) != 0 || text == nullptr) {
    Pal_Mem_free(text);
    return 0;
  }
  size_t length = 0;
  while (text[length] != 0) length++;
  int32_t suffix = Numbering_Instance_getLevelSuffix(instance, level);
  int err = numberTabStops(tc, Numbering_Instance_getLvl(instance, level), resolved, &suffix);
  if (err != 0) {
    Pal_Mem_free(text);
    return err;
  }
  // tab 0, space 1, nothing 2
  uint16_t *number = (uint16_t *)Pal_Mem_realloc(text, (length + 2) * sizeof *text);
  if (number == nullptr) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  if (suffix == 0) number[length++] = 9;
  else if (suffix == 1) number[length++] = ' ';
  number[length] = 0;
  RunPr runPr;
  RunPr_initialise(&runPr);
  err = RunPr_applyTo(&para->markRPr, &runPr);
  if (err == 0 && tc->styles != nullptr) err = Styles_Hierarchy_applyRunPr(tc->document, tc->styles, resolved, nullptr, &runPr);
  RunPr_unset(&runPr, RunPr_Underline);
  RunPr_unset(&runPr, RunPr_Rtl);
  if (para->flags & Para_Hidden) RunPr_unset(&runPr, RunPr_Vanish);
  RunPr *levelRPr = Numbering_Instance_getRunPr(instance, level);
  if (err == 0 && levelRPr != nullptr) err = RunPr_applyTo(levelRPr, &runPr);
  Edr_StyleRule *numberRule = nullptr;
  if (err == 0) {
    int e = RunPr_Edr_transformToStyleRule(tc->theme, &runPr, &numberRule);
    if (e == Error_OutOfMemory) err = e;
  }
  if (err == 0 && numberRule == nullptr) err = Edr_StyleRule_create(&numberRule);
  if (err == 0) {
    Edr_Style_Property prop;
    Edr_Style_setPropertyString(&prop, Edr_StyleP_Content, number, (int32_t)length);
    number = nullptr;
    err = Edr_StyleRule_addProperty(numberRule, &prop);
    Edr_Style_destroyProperty(&prop);
  }
  // A centred or right-aligned number stands on the first line's start by
  // its middle or its end.
  const Numbering_Lvl *definition = Numbering_Instance_getLvl(instance, level);
  if (err == 0 && definition != nullptr && (definition->jc == 0 || definition->jc == 2))
    err = Wordml_addKeywordProperty(numberRule, Edr_StyleP_TextAlign,
                                    definition->jc == 0 ? Edr_StyleV_Center : Edr_StyleV_Right);
  if (err == 0) {
    Edr_Style_Property prop;
    Edr_Style_setPropertyRule(&prop, Edr_StyleP_ListStyleType, numberRule);
    numberRule = nullptr;
    err = Edr_StyleRule_addProperty(rule, &prop);
    Edr_Style_destroyProperty(&prop);
  }
  if (err == 0) err = Wordml_addKeywordProperty(rule, Edr_StyleP_Display, Edr_StyleV_ListItem);
  if (err == 0 && suffix == 2) err = Wordml_addKeywordProperty(rule, Edr_StyleP_ListStylePosition, Edr_StyleV_Outside);
  Edr_StyleRule_destroy(numberRule);
  Pal_Mem_free(number);
  RunPr_finalise(&runPr);
  Numbering_Instance_useDone(instance, level);
  return err;
}

/* ---- spacing against the previous paragraph ---- */

int Document_updateParagraphSpacingEdr(Parse *p, Edr_Style_Property *property) {
  Edr *doc = p->tc->document;
  int32_t name = 0;
  Edr_Obj_getGroupStyleByIndex(doc, p->previous, 0, &name);
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getStyleRule(doc, p->previous, &rule);
  if (err != 0) return err;
  if (rule == nullptr) err = Edr_StyleRule_create(&rule);
  int added = 0;
  if (err == 0) err = Edr_StyleRule_addPropertyUnique(rule, property, &added);
  int32_t newName = 0;
  if (err == 0) err = Wordml_Stsh_addRuleUnique(p->tc->stsh, &rule, &newName);
  if (err == 0) {
    int32_t ids[2] = {newName, 0};
    err = Edr_Obj_setGroupStyles(doc, p->previous, ids, 2);
  }
  if (err == 0) Wordml_Stsh_incRefCount(p->tc->stsh, newName);
  Edr_StyleRule_destroy(rule);
  (void)name;
  return err;
}

int spacing(Parse *p, ParagraphPr *resolved) {
  if (p->previous == nullptr) return 0;
  Edr_Style_Property property;
  Edr_Style_initialiseProperty(&property);
  ParagraphPr_Edr_updateListSpacing(resolved, &p->previousPPr, &property);
  int err = 0;
  if (Edr_Style_getPropertyType(&property) != 0) err = Document_updateParagraphSpacingEdr(p, &property);
  Edr_Style_destroyProperty(&property);
  Edr_Style_initialiseProperty(&property);
  ParagraphPr_Edr_updateSpacing(resolved, &p->previousPPr, &property);
  if (err == 0 && Edr_Style_getPropertyType(&property) != 0) err = Document_updateParagraphSpacingEdr(p, &property);
  Edr_Style_destroyProperty(&property);
  return err;
}

/* ---- start handlers ---- */

int startBody(Parse *p) { return pushGroupBlock(p, Block_Section, Wordml_Group_Section, nullptr); }

int startParagraph(Parse *p, const char **a) {
  OoxmlTagId parent = parentTag(p);
  if (!isOneOf(parent, {W_body, W_hdr, W_ftr, W_tc, W_txbxContent, W_sdtContent})) return Wordml_Error_Misplaced;
  Block *b = nullptr;
  int err = pushGroupBlock(p, Block_Paragraph, Wordml_Group_Paragraph, &b);
  // The revision ids go with the paragraph's direct properties, so that its
  // record keeps them for saving, w:pPr or not.
  const char *rsidR = att(p, W_rsidR, a), *rsidRPr = att(p, W_rsidRPr, a);
  const char *rsidRDefault = att(p, W_rsidRDefault, a), *rsidP = att(p, W_rsidP, a);
  if (err != 0 || (rsidR == nullptr && rsidRPr == nullptr && rsidRDefault == nullptr && rsidP == nullptr)) return err;
  if (rsidR != nullptr) err = ParagraphPr_setRsidR(&b->pPr, rsidR);
  if (err == 0 && rsidRPr != nullptr) err = ParagraphPr_setRsidRPr(&b->pPr, rsidRPr);
  if (err == 0 && rsidRDefault != nullptr) err = ParagraphPr_setRsidRDefault(&b->pPr, rsidRDefault);
  if (err == 0 && rsidP != nullptr) err = ParagraphPr_setRsidP(&b->pPr, rsidP);
  if (err == 0) err = Opaque_Edr_Paragraph(p->tc->document, b->obj, &b->pPr, nullptr, 0);
  return err;
}

const char *attByLocalName(Parse *p, const char *local, const char **a);

int startRun(Parse *p, const char **a) {
  Block *b = nullptr;
  int err = pushGroupBlock(p, Block_Run, Wordml_Group_TextGroup, &b);
  // The run's revision ids are kept on its record for saving.
  const char *rsidR = att(p, W_rsidR, a), *rsidRPr = att(p, W_rsidRPr, a), *rsidDel = attByLocalName(p, "rsidDel", a);
  if (err == 0 && (rsidR != nullptr || rsidRPr != nullptr || rsidDel != nullptr)) {
    err = Opaque_Edr_Run(p->tc->document, b->obj, nullptr, nullptr, 0);
    Wordml_Run *record = nullptr;
    if (err == 0) Edr_Obj_getPrivData(p->tc->document, b->obj, (void **)&record);
    if (err == 0 && record != nullptr) {
      err = Opaque_Edr_copyString(rsidR, &record->rsidR);
      if (err == 0) err = Opaque_Edr_copyString(rsidRPr, &record->rsidRPr);
      if (err == 0) err = Opaque_Edr_copyString(rsidDel, &record->rsidDel);
    }
  }
  if (err == 0) {
    for (int n = 0; n < 8; n++) {
      OoxmlTagId t = Wordml_Reader_parent(&p->reader, n);
      if (t == W_del) b->deleted = 1;
      if (t == W_ins) b->inserted = 1;
      if (t == W_p || t == 0) break;
    }
    if (p->moveFromCount > 0) b->deleted = 1;
  }
  return err;
}

int startPPr(Parse *p) {
  Block *b = top(p);
  if (parentTag(p) != W_p || b == nullptr || b->type != Block_Paragraph) return Wordml_Error_Misplaced;
  p->pPrT = &b->pPr;
  return 0;
}

int startRPr(Parse *p) {
  OoxmlTagId parent = parentTag(p);
  Block *b = top(p);
  if (parent == W_r && b != nullptr && b->type == Block_Run) p->rPrT = &b->rPr;
  else if (parent == W_pPr && b != nullptr && b->type == Block_Paragraph) p->rPrT = &b->markRPr;
  else return Wordml_Error_Misplaced;
  return 0;
}

int startIns(Parse *p) {
  if (!isOneOf(parentTag(p), {W_body, W_del, W_fldSimple, W_ftr, W_hdr, W_hyperlink, W_ins, W_p, W_sdtContent,
                              W_tbl, W_tc, W_tr, W_trPr, W_txbxContent, W_rPr, W_numPr, W_smartTag}))
    return Wordml_Error_Misplaced;
  return 0;
}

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

// A w:dir, w:bdo, w:customXml or w:smartTag: its content is read where it
// stands. One inside a paragraph keeps its markup for the runs it holds.
int startWrapper(Parse *p, const char *name, const char **a) {
  if (p->wrapperCount == p->wrapperCapacity) {
    int capacity = p->wrapperCapacity == 0 ? 8 : p->wrapperCapacity * 2;
    Parse::Wrapper *bigger = (Parse::Wrapper *)Pal_Mem_realloc(p->wrappers, (size_t)capacity * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->wrappers = bigger;
    p->wrapperCapacity = capacity;
  }
  Parse::Wrapper *w = &p->wrappers[p->wrapperCount++];
  *w = {};
  w->level = Wordml_Reader_level(&p->reader);
  Block *b = top(p), *para = peekOfType(p, Block_Paragraph);
  if (b == nullptr || para == nullptr || (b->type != Block_Paragraph && b->type != Block_Hyperlink)) return 0;
  w->paragraph = para;
  int kept = 0;
  for (int i = p->wrapperCount - 2; i >= 0 && p->wrappers[i].paragraph == para; i--)
    if (p->wrappers[i].kept.tree != nullptr) kept++;
  if (kept >= Wordml_Run_MaxWrappers) return 0;
  XmlTree *tree = nullptr;
  int err = XmlTree_create(&tree);
  if (err == 0) err = XmlTree_startElement(tree, nullptr, name, a);
  if (err != 0) {
    XmlTree_destroy(tree);
    return err;
  }
  w->kept.tree = tree;
  w->kept.serial = ++p->wrapperSerial;
  return 0;
}

void endWrapper(Parse *p) {
  if (p->wrapperCount == 0 || p->wrappers[p->wrapperCount - 1].level != Wordml_Reader_level(&p->reader)) return;
  XmlTree_destroy((XmlTree *)p->wrappers[--p->wrapperCount].kept.tree);
}

// The run, of the paragraph para, keeps the markup of the wrappers it
// stands in there.
int keepWrappers(Parse *p, Edr_Obj run, Block *para) {
  Wordml_Wrapper chain[Wordml_Run_MaxWrappers];
  int n = 0;
  for (int i = p->wrapperCount - 1; i >= 0 && para != nullptr && p->wrappers[i].paragraph == para; i--)
    if (p->wrappers[i].kept.tree != nullptr && n < Wordml_Run_MaxWrappers) chain[n++] = p->wrappers[i].kept;
  if (n == 0) return 0;
  for (int i = 0; i < n / 2; i++) {
    Wordml_Wrapper t = chain[i];
    chain[i] = chain[n - 1 - i];
    chain[n - 1 - i] = t;
  }
  return Opaque_Edr_RunWrappers(p->tc->document, run, chain, n);
}

// Private data that is a string (a field's instruction, an anchor, a
// bookmark id): copied and freed as such.
int copyFieldInstruction(void *data, void **copy, Edr *, Edr_Obj);
void freeFieldInstruction(void *data, Edr_Obj, uint32_t);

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

// Attributes of an element that nothing here acts on are kept, as read,
// as named attributes of its group ("w:" and the local name) for saving.
struct KeptAttribute {
  OoxmlTagId tag;
  const char16_t *name;
};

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

} // namespace

namespace {

Block *runBlock(Parse *p);
int givePageNumbersFormat(Parse *p, const SectionPr *sp);

int copyFieldInstruction(void *data, void **copy, Edr *, Edr_Obj) {
  return Opaque_Edr_copyString((const char *)data, (char **)copy);
}

void freeFieldInstruction(void *data, Edr_Obj, uint32_t) { Pal_Mem_free(data); }

// Pushes a new field of the type in the state; 1 on memory exhaustion.
int pushField(Parse *p, int type, int state, Field **out) {
  if (p->fieldCount == p->fieldCapacity) {
    int capacity = p->fieldCapacity == 0 ? 8 : p->fieldCapacity * 2;
    Field *bigger = (Field *)Pal_Mem_realloc(p->fields, (size_t)capacity * sizeof *bigger);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->fields = bigger;
    p->fieldCapacity = capacity;
  }
  Field *f = &p->fields[p->fieldCount++];
  Field_initialise(f, type);
  f->state = state;
  *out = f;
  return 0;
}

void popField(Parse *p) {
  if (p->fieldCount == 0) return;
  destroyField(&p->fields[--p->fieldCount]);
}

} // namespace

// The field's link target from its instruction.
int Document_processField(Parse *p, Field *f) {
  (void)p;
  Url_destroy(f->url);
  f->url = nullptr;
  return Field_Instr_url(f->instruction, f->type, &f->url);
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

namespace {

// The field's kind from its instruction, its target and its begin marker:
// the field enters its result.
int beginResult(Parse *p, Field *f) {
  char *instruction = f->instruction;
  size_t length = f->length;
  void *ffData = f->ffData;
  f->instruction = nullptr;
  f->ffData = nullptr;
  Field_finalise(f);
  Field_initialise(f, Field_Instr_getType(instruction));
  f->instruction = instruction;
  f->length = length;
  f->ffData = ffData;
  f->phase = 1;
  f->state = Field_State_Separate;
  int err = Document_processField(p, f);
  if (err == 0) err = Document_attachField(p, f);
  return err;
}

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

} // namespace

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

namespace {

int endFldSimple(Parse *p) {
  Field *f = openField(p);
  if (f == nullptr) return Wordml_Error_Misplaced;
  f->state = Field_State_End;
  int err = Document_attachField(p, f);
  popField(p);
  return err;
}

int startTable(Parse *p) {
  Block *outer = peekOfType(p, Block_Table);
  Block *b = nullptr;
  int err = Block_create(Block_Table, p->tc->document, &b);
  if (err != 0) return err;
  Edr *doc = p->tc->document;
  err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, Wordml_Group_Table, &b->tableGroup);
  if (err == 0)
    err = Edr_Primitive_group(doc, b->tableGroup, Edr_InsertPosition_LastChild, Wordml_Group_TableRowGroup, &b->rowGroup);
  if (err == 0) err = push(p, b);
  if (err != 0) {
    Block_destroy(b);
    return err;
  }
  b->tableDepth = outer != nullptr ? outer->tableDepth + 1 : 1;
  b->table->reader = p->tc;
  return 0;
}

Block *tableBlock(Parse *p) {
  Block *b = top(p);
  return b != nullptr && b->type == Block_Table ? b : nullptr;
}

int startRow(Parse *p, const char **a) {
  Block *b = tableBlock(p);
  // Rows stand in the table or in a content control's content inside it.
  if (b == nullptr || !isOneOf(parentTag(p), {W_tbl, W_sdtContent})) return Wordml_Error_Misplaced;
  Edr *doc = p->tc->document;
  if (b->row != nullptr) Edr_Obj_releaseHandle(doc, b->row);
  b->row = nullptr;
  int err = Edr_Primitive_group(doc, b->rowGroup, Edr_InsertPosition_LastChild, Wordml_Group_TableRow, &b->row);
  if (err != 0) return err;
  // The row's revision ids are kept on its record for saving.
  const char *rsids[4] = {att(p, W_rsidR, a), att(p, W_rsidRPr, a), attByLocalName(p, "rsidDel", a),
                          attByLocalName(p, "rsidTr", a)};
  if (rsids[0] != nullptr || rsids[1] != nullptr || rsids[2] != nullptr || rsids[3] != nullptr) {
    err = Opaque_Edr_TableRow(doc, b->row, nullptr, nullptr);
    Wordml_TableRow *record = nullptr;
    if (err == 0) Edr_Obj_getPrivData(doc, b->row, (void **)&record);
    for (int i = 0; i < 4 && err == 0 && record != nullptr; i++) err = Opaque_Edr_copyString(rsids[i], &record->rsids[i]);
    if (err != 0) return err;
  }
  Table *t = b->table;
  t->row++;
  t->column = 0;
  TableRowPr_finalise(&t->trPr);
  TableRowPr_initialise(&t->trPr);
  TablePr_finalise(&t->tblPrEx);
  TablePr_initialise(&t->tblPrEx);
  t->gridColumn = 0;
  for (int32_t i = 0; i < b->savedCount; i++) TableCellPr_finalise(&b->savedCells[i]);
  b->savedCount = 0;
  return 0;
}

int startCell(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr || b->row == nullptr || !isOneOf(parentTag(p), {W_tr, W_sdtContent})) return Wordml_Error_Misplaced;
  Edr *doc = p->tc->document;
  if (b->obj != nullptr) Edr_Obj_releaseHandle(doc, b->obj);
  b->obj = nullptr;
  int err = Edr_Primitive_group(doc, b->row, Edr_InsertPosition_LastChild, Wordml_Group_TableCell, &b->obj);
  if (err != 0) return err;
  Table *t = b->table;
  t->column++;
  TableCellPr_finalise(&t->tcPr);
  TableCellPr_initialise(&t->tcPr);
  Table_Cell_setPos(t, t->column, t->row, 0, 0);
  return 0;
}

/* ---- end handlers ---- */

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

int Document_pPrEnd(Parse *p) {
  Block *b = top(p);
  p->pPrT = nullptr;
  if (b == nullptr || b->type != Block_Paragraph) return Wordml_Error_Misplaced;
  int err = Opaque_Edr_Paragraph(p->tc->document, b->obj, &b->pPr, nullptr, 0);
  if (err == 0 && (b->pPrKept != nullptr || b->markRPrKept != nullptr)) {
    err = Opaque_Edr_ParagraphKept(p->tc->document, b->obj, b->pPrKept, b->markRPrKept);
    b->pPrKept = b->markRPrKept = nullptr; // the record owns them
  }
  return err;
}

int Document_rPrEnd(Parse *p, OoxmlTagId parent) {
  p->rPrT = nullptr;
  Block *b = top(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  if (parent == W_r && b->type == Block_Run) {
    int err = Opaque_Edr_Run(p->tc->document, b->obj, &b->rPr, nullptr, 0);
    if (err == 0 && b->rPrKept != nullptr) {
      err = Opaque_Edr_RunKept(p->tc->document, b->obj, b->rPrKept);
      b->rPrKept = nullptr; // the record owns it
    }
    return err;
  }
  if (parent == W_pPr && b->type == Block_Paragraph) {
    Wordml_Paragraph *rec = nullptr;
    int err = Opaque_Edr_Paragraph(p->tc->document, b->obj, nullptr, nullptr, 0);
    if (err == 0) {
      Edr_Obj_getPrivData(p->tc->document, b->obj, (void **)&rec);
      if (rec != nullptr) err = Wordml_Paragraph_addRpr(rec, &b->markRPr);
    }
    // Opaque_Edr_Paragraph always sets the continuation value.
    return err;
  }
  return Wordml_Error_Misplaced;
}

Block *runBlock(Parse *p) {
  Block *b = top(p);
  return b != nullptr && b->type == Block_Run ? b : nullptr;
}

int Document_tabEnd(Parse *p, OoxmlTagId parent) {
  if (parent == W_tabs) return 0;
  Block *r = runBlock(p);
  if (parent != W_r || r == nullptr) return Wordml_Error_Misplaced;
  static const uint16_t tab = 9;
  return appendChars(p, r->obj, &tab, 1);
}

int Document_crEnd(Parse *p, OoxmlTagId parent) {
  Block *r = runBlock(p);
  if (parent != W_r || r == nullptr || peekOfType(p, Block_Paragraph) == nullptr) return Wordml_Error_Misplaced;
  static const uint16_t cr = 13;
  return appendChars(p, r->obj, &cr, 1);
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

int Document_brEnd(Parse *p, OoxmlTagId parent, const char *type) {
  Block *r = runBlock(p);
  Block *para = peekOfType(p, Block_Paragraph);
  if (parent != W_r || r == nullptr || para == nullptr) return Wordml_Error_Misplaced;
  if (type == nullptr || strcmp(type, "textWrapping") == 0) {
    static const uint16_t lineBreak = 11;
    return appendChars(p, r->obj, &lineBreak, 1);
  }
  if (strcmp(type, "page") == 0) {
    if (peekOfType(p, Block_Table) != nullptr || peekOfType(p, Block_TextBox) != nullptr) return 0;
    para->flags |= Para_PageBreak;
    return appendGroupWithChar(p, r->obj, Wordml_Group_PageBreak, 12);
  }
  if (strcmp(type, "column") == 0) return appendGroupWithChar(p, r->obj, Wordml_Group_ColumnBreak, 14);
  return 0;
}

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
  for (int i = 0; i < p->pageNumberCount; i++) {
    if (err == 0) err = setPageNumberFormat(p, p->pageNumbers[i], format);
    Edr_Obj_releaseHandle(p->tc->document, p->pageNumbers[i]);
  }
  p->pageNumberCount = 0;
  return err;
}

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
    if (p->pageNumberCount == p->pageNumberCapacity) {
      int capacity = p->pageNumberCapacity == 0 ? 4 : p->pageNumberCapacity * 2;
      Edr_Obj *bigger = (Edr_Obj *)Pal_Mem_realloc(p->pageNumbers, (size_t)capacity * sizeof *bigger);
      if (bigger == nullptr) err = Error_OutOfMemory;
      else p->pageNumbers = bigger, p->pageNumberCapacity = capacity;
    }
    if (err == 0) {
      p->pageNumbers[p->pageNumberCount++] = group;
      group = nullptr;
    }
  }
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  return err;
}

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

int Document_rEnd(Parse *p) {
  Block *r = runBlock(p);
  if (r == nullptr) return Wordml_Error_Misplaced;
  pop(p);
  Wordml_Context *tc = p->tc;
  Edr *doc = tc->document;
  Field *field = openField(p);
  int err = 0;
  Edr_Obj first = nullptr;
  Edr_Obj_getFirstChild(doc, r->obj, &first);
  Block *para = peekOfType(p, Block_Paragraph);
  Block *owner = top(p);
  if (first != nullptr) {
    Edr_Obj_releaseHandle(doc, first);
    if (para == nullptr || owner == nullptr) {
      Block_destroy(r);
      return Wordml_Error_Misplaced;
    }
    bool result = field != nullptr && field->state == Field_State_Separate && field->phase == 2;
    bool formatted = field == nullptr || result;
    int32_t type = 0;
    Edr_Obj_getGroupType(doc, r->obj, &type);
    if (formatted && (type == Wordml_Group_TextGroup || type == Wordml_Group_ColumnBreak || type == Wordml_Group_PageBreak)) {
      RunPr resolved;
      RunPr_initialise(&resolved);
      RunPr cellRunPr;
      RunPr_initialise(&cellRunPr);
      Block *tb = peekOfType(p, Block_Table);
      err = RunPr_applyTo(&r->rPr, &resolved);
      if (r->deleted) {
        RunPr_set(&resolved, RunPr_Strike);
        RunPr_setValue(&resolved, RunPr_Strike, 1);
      }
      if (err == 0 && tb != nullptr && tc->styles != nullptr)
        err = Table_Cell_applyRunPr(&tb->table->tblPr, &tb->table->trPr, &tb->table->tcPr, &para->pPr, tc->styles,
                                    &cellRunPr);
      if (err == 0 && tc->styles != nullptr)
        err = Styles_Hierarchy_applyRunPr(doc, tc->styles, &para->pPr, tb != nullptr ? &cellRunPr : nullptr, &resolved);
      if (err == 0 && para->fontSize == 0) {
        if ((RunPr_isOn(&resolved, RunPr_Rtl) || RunPr_isOn(&resolved, RunPr_Cs)) && RunPr_isSet(&resolved, RunPr_SizeCs))
          para->fontSize = resolved.sizeCs;
        else if (RunPr_isSet(&resolved, RunPr_Size))
          para->fontSize = resolved.size;
      }
      if (err == 0 && r->symFont != nullptr) {
        err = RunPr_setFontAscii(&resolved, r->symFont);
        RunPr_unset(&resolved, RunPr_ThemeAscii);
      }
      if (RunPr_isSet(&resolved, RunPr_Vanish)) para->flags |= Para_Hidden;
      Edr_StyleRule *rule = nullptr;
      if (err == 0) {
        int e = RunPr_Edr_transformToStyleRule(tc->theme, &resolved, &rule);
        if (e == Error_OutOfMemory) err = e;
      }
      if (err == 0) err = addStyle(p, r->obj, &rule, nullptr);
      Edr_StyleRule_destroy(rule);
      if (err == 0 && result && type == Wordml_Group_TextGroup) err = resultRun(p, field, r->obj);
      RunPr_finalise(&cellRunPr);
      RunPr_finalise(&resolved);
    }
    // Deleted text stays, marked as a deletion for saving.
    if (err == 0 && r->deleted) err = Opaque_Edr_RunDeleted(doc, r->obj, p->delId, p->delAuthor, p->delDate);
    // So does an insertion, saved inside its w:ins again.
    if (err == 0 && r->inserted) err = Opaque_Edr_RunInserted(doc, r->obj, p->insId, p->insAuthor, p->insDate);
    // And the inline elements it stood in.
    if (err == 0) err = keepWrappers(p, r->obj, para);
    if (err == 0) err = Edr_insertObject(doc, owner->obj, Edr_InsertPosition_LastChild, r->obj, nullptr);
  }
  Block_destroy(r);
  // The innermost field moves on: its instruction, its result, or closed
  // after its last run.
  if (field != nullptr && field->state == Field_State_Begin) field->phase = 1;
  else if (field != nullptr && field->state == Field_State_Separate) field->phase = 2;
  else if (field != nullptr && field->state == Field_State_End) popField(p);
  return err;
}

int Document_symEnd(Parse *p, const char **a) {
  Block *r = runBlock(p);
  if (r == nullptr || peekOfType(p, Block_Paragraph) == nullptr) return Wordml_Error_Misplaced;
  const char *ch = att(p, W_char, a), *font = att(p, W_font, a);
  uint16_t c = ch != nullptr ? (uint16_t)strtol(ch, nullptr, 16) : 0;
  if (font != nullptr) {
    int err = Wordml_setString(&r->symFont, font);
    if (err != 0) return err;
  }
  if (c == 0) return 0;
  return Edr_Primitive_text(p->tc->document, r->obj, Edr_InsertPosition_LastChild, nullptr, &c, 1);
}

int Document_lastRenPgBreakEnd(Parse *p) {
  Block *r = runBlock(p);
  Block *para = peekOfType(p, Block_Paragraph);
  if (r == nullptr || para == nullptr) return Wordml_Error_Misplaced;
  para->flags |= Para_RenderedBreak;
  return Opaque_Edr_Run(p->tc->document, r->obj, nullptr, nullptr, 1);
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

/* ---- breaks at run level ---- */

int32_t groupTypeOf(Edr *doc, Edr_Obj obj) {
  int32_t t = -1;
  if (obj != nullptr && Edr_Obj_isGroup(doc, obj)) Edr_Obj_getGroupType(doc, obj, &t);
  return t;
}

bool isBreakType(int32_t t) { return t == Wordml_Group_PageBreak || t == Wordml_Group_ColumnBreak; }

// Selects the page and column breaks still nested inside a run (walked
// under the read lock).
int breakFilter(Edr *, Edr_Obj obj, int *, int *, void *, int *include) {
  *include = 0;
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group || !isBreakType(Edr_getGroupData(obj)->type)) return 0;
  Edr_Obj parent = Edr_getParentObject(obj);
  *include = parent != nullptr && Edr_getObjectType(parent) == Edr_ObjectType_Group &&
             Edr_getGroupData(parent)->type != Wordml_Group_Paragraph &&
             Edr_getGroupData(parent)->type != Wordml_Group_Hyperlink;
  return 0;
}

// A copy of group without its children (attributes, styles and record
// kept), inserted after it; claimed in *out.
int cloneAfter(Edr *doc, Edr_Obj group, Edr_Obj *out) {
  *out = nullptr;
  Edr_Obj copy = nullptr;
  int err = Edr_Obj_cloneCreate(doc, group, 0, doc, &copy);
  if (err == 0) err = Edr_insertObject(doc, group, Edr_InsertPosition_After, copy, nullptr);
  if (err != 0) {
    if (copy != nullptr) Edr_Obj_destroy(doc, copy);
    return err;
  }
  *out = copy;
  return 0;
}

// Lifts a break out of the run that holds it: the break becomes a run of its
// own with the run's formatting and record, between the run's text before
// and after it.
int moveBreakGroup(Edr *doc, Edr_Obj brk, void *) {
  Edr_Obj run = nullptr, character = nullptr, before = nullptr, after = nullptr, holder = nullptr, rest = nullptr;
  int err = Edr_Obj_getParent(doc, brk, &run);
  int32_t type = groupTypeOf(doc, brk);
  if (err == 0 && run != nullptr) {
    Edr_Obj_getFirstChild(doc, brk, &character);
    Edr_Obj_getPreviousSibling(doc, brk, &before);
    Edr_Obj_getNextSibling(doc, brk, &after);
    if (before == nullptr && after == nullptr) {
      // The break is all the run holds: the run becomes the break.
      err = Edr_Obj_claimHandle(doc, run, &holder);
    } else {
      err = cloneAfter(doc, run, &holder);
      if (err == 0 && after != nullptr) err = cloneAfter(doc, holder, &rest);
      if (err == 0 && after != nullptr) err = Edr_insertObject(doc, rest, Edr_InsertPosition_LastChild, after, nullptr);
    }
    if (err == 0) err = Edr_Obj_setGroupType(doc, holder, type);
    if (err == 0 && character != nullptr) err = Edr_insertObject(doc, holder, Edr_InsertPosition_LastChild, character, nullptr);
    if (err == 0) {
      Edr_Obj kill = nullptr;
      err = Edr_Obj_claimHandle(doc, brk, &kill);
      if (err == 0) err = Edr_Obj_destroy(doc, kill);
    }
    // A run left empty (the break was its first child) goes.
    if (err == 0 && before == nullptr && holder != run) {
      Edr_Obj kill = nullptr;
      err = Edr_Obj_claimHandle(doc, run, &kill);
      if (err == 0) err = Edr_Obj_destroy(doc, kill);
    }
  }
  Edr_Obj held[] = {run, character, before, after, holder, rest};
  for (Edr_Obj o : held)
    if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  return err;
}

int isPictureType(int32_t t) {
  return t == Wordml_Group_Picture || (t >= Wordml_Group_DrawingCanvas && t <= Wordml_Group_DrawingPicture);
}

// The first object under group (depth first) of which want says yes, or
// null; no claim (the caller holds the document lock).
Edr_Obj firstOfKind(Edr_Obj group, bool (*want)(int32_t)) {
  for (Edr_Obj c = Edr_getFirstObjectInGroup(group); c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    if (want(Edr_getGroupData(c)->type)) return c;
    Edr_Obj found = firstOfKind(c, want);
    if (found != nullptr) return found;
  }
  return nullptr;
}

bool wantPicture(int32_t t) { return isPictureType(t); }
bool wantPageBreak(int32_t t) { return t == Wordml_Group_PageBreak; }

int paragraphHasPicture(Edr *doc, Edr_Obj paragraph) {
  Edr_readLockDocument(doc);
  int found = firstOfKind(paragraph, wantPicture) != nullptr;
  Edr_readUnlockDocument(doc);
  return found;
}

// The child of paragraph holding its first page break (the break itself
// when it is a child), claimed; null when there is none.
Edr_Obj findFirstPageBreak(Edr *doc, Edr_Obj paragraph) {
  Edr_Obj out = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj brk = firstOfKind(paragraph, wantPageBreak);
  while (brk != nullptr && Edr_getParentObject(brk) != paragraph) brk = Edr_getParentObject(brk);
  if (brk != nullptr && Edr_Object_claimReference(doc, brk) == 0) out = brk;
  Edr_readUnlockDocument(doc);
  return out;
}

// Ends the paragraph after each page break: what follows a break moves to
// a copy of the paragraph marked as its continuation. *last gets the last
// paragraph made (claimed), or null when none was.
int splitAtPageBreaks(Parse *p, Edr_Obj paragraph, Edr_Obj *last) {
  Edr *doc = p->tc->document;
  *last = nullptr;
  Edr_Obj current = nullptr;
  int err = Edr_Obj_claimHandle(doc, paragraph, &current);
  while (err == 0) {
    Edr_Obj child = findFirstPageBreak(doc, current), next = nullptr, copy = nullptr;
    if (child != nullptr) Edr_Obj_getNextSibling(doc, child, &next);
    if (next != nullptr) err = cloneAfter(doc, current, &copy);
    if (err == 0 && copy != nullptr) err = Edr_insertObject(doc, copy, Edr_InsertPosition_LastChild, next, nullptr);
    if (err == 0 && copy != nullptr) err = Opaque_Edr_Paragraph(doc, copy, nullptr, nullptr, 1);
    if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
    if (next != nullptr) Edr_Obj_releaseHandle(doc, next);
    if (copy == nullptr) break;
    Edr_Obj_releaseHandle(doc, current);
    current = copy;
  }
  if (err == 0 && current != paragraph) *last = current;
  else Edr_Obj_releaseHandle(doc, current);
  return err;
}

int Document_pEnd(Parse *p, const char **pAttributes) {
  (void)pAttributes;
  Block *b = top(p);
  if (b == nullptr || b->type != Block_Paragraph) return Wordml_Error_Misplaced;
  pop(p);
  Wordml_Context *tc = p->tc;
  Edr *doc = tc->document;
  int err = 0;
  Edr_Obj parent = nullptr; // claimed
  Block *below = top(p);
  bool sectionEnd = (b->flags & Para_SectionEnd) && below != nullptr && below->type == Block_Section;
  if (sectionEnd) {
    Block *old = pop(p);
    err = Edr_insertObject(doc, p->parent, Edr_InsertPosition_LastChild, old->obj, nullptr);
    Block *next = nullptr;
    if (err == 0) err = pushGroupBlock(p, Block_Section, Wordml_Group_Section, &next);
    if (err == 0) err = SectionPr_applyHdrFtrRef(&old->sectPr, &next->sectPr);
    if (err == 0) err = Edr_Obj_claimHandle(doc, old->obj, &parent);
    Block_destroy(old);
  } else if (below != nullptr) {
    // The paragraph mark.
    RunPr mark;
    RunPr_initialise(&mark);
    err = RunPr_applyTo(&b->markRPr, &mark);
    if (err == 0 && tc->styles != nullptr) err = Styles_Hierarchy_applyRunPr(doc, tc->styles, &b->pPr, nullptr, &mark);
    Edr_Obj group = nullptr;
    if (err == 0) err = Edr_Primitive_group(doc, b->obj, Edr_InsertPosition_LastChild, Wordml_Group_TextGroup, &group);
    static const uint16_t paragraphMark = 0x2029;
    if (err == 0) err = appendChars(p, group, &paragraphMark, 1);
    Edr_StyleRule *rule = nullptr;
    if (err == 0) {
      int e = RunPr_Edr_transformToStyleRule(tc->theme, &mark, &rule);
      if (e == Error_OutOfMemory) err = e;
    }
    if (err == 0) err = addStyle(p, group, &rule, nullptr);
    Edr_StyleRule_destroy(rule);
    if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
    RunPr_finalise(&mark);
    if (err == 0) err = Edr_Obj_claimHandle(doc, below->obj, &parent);
  } else {
    err = Wordml_Error_Misplaced;
  }
  Edr_Obj first = nullptr;
  if (err == 0) Edr_Obj_getFirstChild(doc, b->obj, &first);
  if (err != 0 || first == nullptr) {
    if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
    Block_destroy(b);
    return err;
  }
  Edr_Obj_releaseHandle(doc, first);
  ParagraphPr resolved;
  ParagraphPr_initialise(doc, &resolved);
  err = ParagraphPr_applyTo(&b->pPr, &resolved);
  Block *tb = peekOfType(p, Block_Table);
  ParagraphPr cellPPr;
  ParagraphPr_initialise(doc, &cellPPr);
  if (err == 0 && tb != nullptr && tc->styles != nullptr) err = Table_Cell_applyParagraphPr(tb->table, tc->styles, &cellPPr);
  if (err == 0 && tc->styles != nullptr)
    err = Styles_Hierarchy_applyParagraphPr(doc, tc->styles, tc->numbering, tb != nullptr ? &cellPPr : nullptr, &resolved);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Document_addParagraphNumberText(p, b, &resolved, rule);
  // Indents in hundredths of a character.
  if (err == 0) {
    int32_t size = b->fontSize;
    if (size == 0 && tc->styles != nullptr && RunPr_isSet(&tc->styles->defaultRPr, RunPr_Size)) size = tc->styles->defaultRPr.size;
    uint32_t unit = (uint32_t)size * 65536u / 144u;
    if (ParagraphPr_isSet(&resolved, ParagraphPr_FirstLineChars))
      resolved.firstLineChars = (int32_t)((int64_t)unit * resolved.firstLineChars / 100);
    if (ParagraphPr_isSet(&resolved, ParagraphPr_HangingChars))
      resolved.hangingChars = (int32_t)((int64_t)unit * resolved.hangingChars / 100);
  }
  if (err == 0) err = spacing(p, &resolved);
  if (err == 0) err = ParagraphPr_Edr_transformToStyleRule(&resolved, &rule);
  if (err == 0) {
    int32_t parentType = 0;
    Edr_Obj_getGroupType(doc, parent, &parentType);
    int suppress = p->headerMode;
    if ((parentType == Wordml_Group_Table || parentType == Wordml_Group_TableCell) && tc->settings != nullptr &&
        !Settings_Compat_get(tc->settings, Settings_Compat_AdjustLineHeightInTable))
      suppress = 1;
    err = ParagraphPr_Edr_addSnapToGrid(&resolved, rule, suppress);
    if (err == 0 && parentTag(p) == W_txbxContent) err = Wordml_addLengthProperty(rule, Edr_StyleP_KeldaTabstopOffset, 0);
  }
  int32_t name = 0;
  if (err == 0) err = addStyle(p, b->obj, &rule, &name);
  Edr_StyleRule_destroy(rule);
  if (err == 0 && name != 0) Wordml_Stsh_incRefCount(tc->stsh, name);
  if (err == 0) err = Edr_insertObject(doc, parent, Edr_InsertPosition_LastChild, b->obj, nullptr);
  // Breaks stand at run level, each a run of its own.
  if (err == 0) err = Edr_traverseHandleWriteable(doc, breakFilter, moveBreakGroup, nullptr, 1, b->obj);
  Edr_Obj continued = nullptr;
  if (err == 0 && (b->flags & Para_PageBreak) &&
      ((b->flags & Para_RenderedBreak) || paragraphHasPicture(doc, b->obj)))
    err = splitAtPageBreaks(p, b->obj, &continued);
  if (err == 0) {
    if (p->previous != nullptr) Edr_Obj_releaseHandle(doc, p->previous);
    p->previous = nullptr;
    if (continued != nullptr) p->previous = continued;
    else err = Edr_Obj_claimHandle(doc, b->obj, &p->previous);
    ParagraphPr_finalise(&p->previousPPr);
    ParagraphPr_initialise(doc, &p->previousPPr);
    if (err == 0) err = ParagraphPr_applyTo(&resolved, &p->previousPPr);
  }
  ParagraphPr_finalise(&cellPPr);
  ParagraphPr_finalise(&resolved);
  Edr_Obj_releaseHandle(doc, parent);
  Block_destroy(b);
  return err;
}

/* ---- tables ---- */

int endTblPr(Parse *p) {
  p->tblPrT = nullptr;
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  TablePr resolved;
  TablePr_initialise(&resolved);
  int err = TablePr_applyTo(&b->table->tblPr, &resolved);
  if (err == 0 && p->tc->styles != nullptr) err = Styles_Hierarchy_applyTablePr(p->tc->styles, &resolved);
  if (err == 0) err = Table_Edr_setProperties(p->tc, b->tableGroup, &resolved);
  TablePr_finalise(&resolved);
  return err;
}

int endGridCol(Parse *p, const char **a) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  const char *w = att(p, W_w, a);
  int32_t twips = w != nullptr ? (int32_t)strtol(w, nullptr, 10) : 0;
  return TableGrid_add(&b->table->grid, Wordml_toInches(twips, 1440));
}

int endRow(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr || b->row == nullptr) return Wordml_Error_Misplaced;
  Table *t = b->table;
  TableRowPr resolved;
  TableRowPr_initialise(&resolved);
  int err = TableRowPr_applyTo(&t->trPr, &resolved);
  if (err == 0 && p->tc->styles != nullptr) err = Styles_Hierarchy_applyTrPr(p->tc->styles, t, b->tableDepth > 1, &resolved);
  if (err == 0) err = TableRow_Edr_setProperties(p->tc, b->row, &resolved);
  if (err == 0) err = Opaque_Edr_TableRow(p->tc->document, b->row, &t->trPr, &t->tblPrEx);
  TableRowPr_finalise(&resolved);
  return err;
}

// Whether the current cell ends its row's grid: the grid's columns are the
// cells so far, or those with the row's columns before and after and the
// cell's extra span.
int isLastGridColumn(const Table *t) {
  int64_t cells = t->column, columns = t->grid.count;
  int64_t span = (t->tcPr.mask & TableCellPr_GridSpan) ? t->tcPr.gridSpan : 0;
  if (span > 1) span--;
  return columns == cells ||
         columns == span + cells + TableRowPr_getGrid(&t->trPr, 0) + TableRowPr_getGrid(&t->trPr, 1);
}

// The current cell's properties resolved at its position and set as its
// style.
int styleCell(Parse *p, Table *t, Edr_Obj cell) {
  TableCellPr resolved;
  TableCellPr_initialise(&resolved);
  int err = 0;
  Table_Cell_setSpanColumn(t);
  if (p->tc->styles != nullptr) err = Styles_Hierarchy_applyTcPr(p->tc->styles, t, &resolved);
  else err = TableCellPr_applyTo(&t->tcPr, &resolved);
  if (err == 0) err = TableCell_Edr_setProperties(p->tc, t, cell, &resolved);
  // The first cell's left margin shifts the table's rows: their indent
  // measures to the cell's text, not its edge.
  if (err == 0 && t->column == 1 && t->row == 1 && !t->restyling && (resolved.mask & TableCellPr_MarLeft))
    t->firstCellMargin = TableCellPr_getTcMar(&resolved, 0);
  TableCellPr_finalise(&resolved);
  return err;
}

int endCell(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr || b->obj == nullptr) return Wordml_Error_Misplaced;
  Table *t = b->table;
  if (t->column > Wordml_Table_MaxCells) return Error_BadArgument;
  if (b->savedCells == nullptr) {
    b->savedCells = (TableCellPr *)Pal_Mem_calloc(Wordml_Table_MaxCells, sizeof *b->savedCells);
    if (b->savedCells == nullptr) return Error_OutOfMemory;
  }
  // Kept for styling the row again once it is known to be the last.
  while (b->savedCount < t->column) TableCellPr_initialise(&b->savedCells[b->savedCount++]);
  int err = TableCellPr_applyTo(&t->tcPr, &b->savedCells[t->column - 1]);
  if (err == 0) {
    Table_Cell_setPos(t, t->column, t->row, isLastGridColumn(t), 0);
    err = styleCell(p, t, b->obj);
  }
  if (err == 0) err = Opaque_Edr_TableCell(p->tc->document, b->obj, &t->tcPr);
  return err;
}

// The last row's cells styled again as the last row's, from the properties
// kept as they ended.
int restyleLastRow(Parse *p, Block *b) {
  Edr *doc = p->tc->document;
  Table *t = b->table;
  Edr_Obj row = nullptr;
  Edr_Obj_getLastChild(doc, b->rowGroup, &row);
  while (row != nullptr) {
    int32_t type = 0;
    if (Edr_Obj_getGroupType(doc, row, &type) == 0 && type == Wordml_Group_TableRow) break;
    Edr_Obj previous = nullptr;
    Edr_Obj_getPreviousSibling(doc, row, &previous);
    Edr_Obj_releaseHandle(doc, row);
    row = previous;
  }
  if (row == nullptr) return 0;
  int err = 0;
  int32_t cells = b->savedCount;
  t->gridColumn = 0;
  t->restyling = 1;
  Edr_Obj cell = nullptr;
  Edr_Obj_getFirstChild(doc, row, &cell);
  for (int32_t i = 0; cell != nullptr && err == 0;) {
    int32_t type = 0;
    if (Edr_Obj_getGroupType(doc, cell, &type) == 0 && type == Wordml_Group_TableCell) {
      if (i >= cells) break;
      TableCellPr_finalise(&t->tcPr);
      TableCellPr_initialise(&t->tcPr);
      err = TableCellPr_applyTo(&b->savedCells[i], &t->tcPr);
      i++;
      Table_Cell_setPos(t, i, t->row, i == cells, 1);
      if (err == 0) err = styleCell(p, t, cell);
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, cell, &next);
    Edr_Obj_releaseHandle(doc, cell);
    cell = next;
  }
  if (cell != nullptr) Edr_Obj_releaseHandle(doc, cell);
  t->restyling = 0;
  Edr_Obj_releaseHandle(doc, row);
  return err;
}

int endTable(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  pop(p);
  Edr *doc = p->tc->document;
  int err = restyleLastRow(p, b);
  Table_RowSpan_finalise(b->table);
  if (err == 0) err = Opaque_Edr_Table(doc, b->rowGroup, &b->table->tblPr, &b->table->grid);
  Block *owner = top(p);
  if (err == 0 && owner == nullptr) err = Wordml_Error_Misplaced;
  if (err == 0) err = Edr_insertObject(doc, owner->obj, Edr_InsertPosition_LastChild, b->tableGroup, nullptr);
  Block_destroy(b);
  return err;
}

/* ---- dispatch ---- */

bool isRevisionChange(OoxmlTagId tag) {
  return isOneOf(tag, {W_pPrChange, W_rPrChange, W_sectPrChange, W_tblGridChange, W_tblPrChange, W_tcPrChange,
                       W_trPrChange});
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
  p->captureTree = *tree;
  p->capture = 1;
  return 0;
}

// Where a property element no parser reads is kept: the open paragraph's,
// mark's, run's or section's markup when it stands right in their w:pPr,
// w:rPr or w:sectPr; null elsewhere (such an element is passed over).
XmlTree **keptProperties(Parse *p, OoxmlTagId tag) {
  OoxmlTagId raw = Wordml_Reader_parent(&p->reader, 0);
  Block *b = top(p);
  if (p->sectPrT != nullptr)
    return raw == W_sectPr && !SectionPr_Ml_reads(p->sectPrMl, tag) ? (XmlTree **)&p->sectPrT->kept : nullptr;
  if (p->rPrT != nullptr) {
    if (raw != W_rPr || RunPr_Ml_reads(p->rPrMl, tag) || b == nullptr) return nullptr;
    if (b->type == Block_Run && p->rPrT == &b->rPr) return &b->rPrKept;
    if (b->type == Block_Paragraph && p->rPrT == &b->markRPr) return &b->markRPrKept;
    return nullptr;
  }
  if (p->pPrT != nullptr) {
    // Containers whose children the paragraph parser reads are no such
    // elements.
    if (raw != W_pPr || ParagraphPr_Ml_reads(p->pPrMl, tag) || isOneOf(tag, {W_pBdr, W_numPr, W_tabs}))
      return nullptr;
    return b != nullptr && b->type == Block_Paragraph && p->pPrT == &b->pPr ? &b->pPrKept : nullptr;
  }
  return nullptr;
}

// Element properties go to the innermost open property target; those its
// parser does not read are kept as read.
int toPropertyParser(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  if (XmlTree **kept = keptProperties(p, tag)) return keepElement(p, kept, name, a);
  Wordml_Element e = {name, a, tag, p->reader.prefixes, p->reader.names};
  OoxmlTagId parent = parentTag(p);
  if (p->sectPrT != nullptr) return SectionPr_Ml_parseElement(p->sectPrMl, &e, p->sectPrT);
  if (p->rPrT != nullptr) return RunPr_Ml_parseElement(p->rPrMl, &e, p->rPrT);
  if (p->pPrT != nullptr)
    return parent == W_pBdr ? ParagraphPr_Ml_parsePBdr(p->pPrMl, &e, p->pPrT) : ParagraphPr_Ml_parseElement(p->pPrMl, &e, p->pPrT);
  if (p->tblPrT != nullptr) {
    if (parent == W_tblCellMar) return TablePr_Ml_parseTblCellMar(p->tblPrMl, &e, p->tblPrT);
    if (parent == W_tblBorders) return TablePr_Ml_parseTblBorders(p->tblPrMl, &e, p->tblPrT);
    return TablePr_Ml_parseElement(p->tblPrMl, &e, p->tblPrT);
  }
  if (p->tcPrT != nullptr) {
    if (parent == W_tcMar) return TableCellPr_Ml_parseTcMar(p->tcPrMl, &e, p->tcPrT);
    if (parent == W_tcBorders) return TableCellPr_Ml_parseTcBorders(p->tcPrMl, &e, p->tcPrT);
    return TableCellPr_Ml_parseElement(p->tcPrMl, &e, p->tcPrT);
  }
  if (p->trPrT != nullptr) return TableRowPr_Ml_parseElement(p->trPrMl, &e, p->trPrT);
  *skip = 1;
  return 0;
}

int startDrawing(Parse *p, int *skip) {
  Block *run = runBlock(p);
  if (run == nullptr || p->tc->ooxml == nullptr) {
    *skip = 1;
    return 0;
  }
  if (p->drawing == nullptr) {
    p->drawing = (WpDrawingInfo *)Pal_Mem_calloc(1, sizeof *p->drawing);
    if (p->drawing == nullptr) return Error_OutOfMemory;
  }
  int err = WpDrawingInfo_initialise(p->drawing, p->tc, p->partName, p->reader.prefixes, run->obj);
  if (err != 0) {
    WpDrawingInfo_finalise(p->drawing);
    return err;
  }
  // The drawing's relationships come from the part's list, read once.
  Opc_Rels *rels = nullptr;
  if (p->partName != nullptr && partRels(p, &rels) == 0) p->drawing->partRels = rels;
  p->inDrawing = 1;
  return 0;
}

// Whether a name, prefixed or not, has the local part local.
bool localNameIs(const char *name, const char *local) {
  const char *colon = strrchr(name, ':');
  return strcmp(colon != nullptr ? colon + 1 : name, local) == 0;
}

// The Url of the image the kept markup's first blip embeds, or null.
int keptImageUrl(Parse *p, Url **out) {
  *out = nullptr;
  if (p->kept == nullptr || p->partName == nullptr || p->tc->package == nullptr) return 0;
  struct Find {
    char *id;
  } find = {nullptr};
  int err = XmlTree_iterate(
      p->kept,
      [](void *user, const char *, const char *name, const char **a) {
        Find *f = (Find *)user;
        if (f->id != nullptr || !localNameIs(name, "blip")) return 0;
        for (; a != nullptr && a[0] != nullptr; a += 2) {
          if (strchr(a[0], ':') == nullptr || !localNameIs(a[0], "embed") || a[1] == nullptr) continue;
          f->id = Ustring_strdup(a[1]);
          return f->id != nullptr ? 0 : (int)Error_OutOfMemory;
        }
        return 0;
      },
      nullptr, nullptr, &find);
  if (err == 0 && find.id != nullptr) {
    err = relUrl(p, find.id, out);
    // A relationship that is missing or names nothing is no image.
    if (err != 0 && err != Error_OutOfMemory) err = 0;
  }
  Pal_Mem_free(find.id);
  return err;
}

int endDrawing(Parse *p) {
  p->inDrawing = 0;
  Block *run = runBlock(p);
  Edr *doc = p->tc->document;
  Edr_Obj picture = nullptr;
  int err = run != nullptr ? Edr_Primitive_group(doc, run->obj, Edr_InsertPosition_LastChild, 0, &picture)
                           : Wordml_Error_Misplaced;
  int32_t type = 0;
  if (err == 0) {
    int hidden = RunPr_isSet(&run->rPr, RunPr_Vanish);
    err = WpDrawing_drawObject(p->drawing, doc, run->obj, picture, hidden);
    if (err != Error_OutOfMemory && err != Error_Shutdown) {
      const char *uri = Drawingml_AutoShape_getDrawingType(&p->drawing->shape, 1);
      if (uri != nullptr) {
        const char *slash = strrchr(uri, '/');
        const char *kind = slash != nullptr ? slash + 1 : uri;
        type = strcmp(kind, "lockedCanvas") == 0 ? Wordml_Group_DrawingCanvas
               : strcmp(kind, "chart") == 0      ? Wordml_Group_DrawingChart
               : strcmp(kind, "diagram") == 0    ? Wordml_Group_DrawingDiagram
               : strcmp(kind, "picture") == 0    ? Wordml_Group_DrawingPicture
                                                 : 0;
      }
      int e = Edr_Obj_setGroupType(doc, run->obj, type);
      if (err == 0) err = e;
    }
  }
  if (err == 0 && run != nullptr && p->kept != nullptr) {
    // The markup's relationship ids belong to this package: a copy pasted
    // into another document is told apart by it, and a picture's copy
    // finds its image through the Url kept here.
    // Without a name the markup counts as this document's, as it is.
    uint16_t *package = nullptr;
    Url *image = nullptr;
    err = Wordml_packageName(p->tc->package, &package);
    if (err != 0 && err != Error_OutOfMemory) err = 0;
    if (err == 0 && package != nullptr && type == Wordml_Group_DrawingPicture) err = keptImageUrl(p, &image);
    if (err == 0) err = Opaque_Edr_Run(doc, run->obj, nullptr, p->kept, 0);
    if (err == 0) p->kept = nullptr; // the run's record owns it
    // An anchored picture's place as read: its markup's position stands
    // until the picture is moved.
    int vertical = 0, horizontal = 0;
    int32_t top = 0, left = 0;
    if (err == 0 && type == Wordml_Group_DrawingPicture && p->drawing->kind == 0 &&
        Edr_Obj_getPicturePosition(doc, picture, &vertical, &horizontal, &top, &left) == 0)
      err = Opaque_Edr_RunPlace(doc, run->obj, vertical, horizontal, top, left);
    if (err == 0 && package != nullptr) err = Opaque_Edr_RunPackage(doc, run->obj, package, image);
    Pal_Mem_free(package);
    Url_destroy(image);
  }
  XmlTree_destroy(p->kept);
  p->kept = nullptr;
  if (picture != nullptr) Edr_Obj_releaseHandle(doc, picture);
  WpDrawingInfo_finalise(p->drawing);
  return err;
}

/* ---- VML pictures and the page background ---- */

bool isVmlSlot(uint32_t slot) { return slot >= Ooxml_Slot_VmlExcel && slot <= Ooxml_Slot_Vml; }

int openVml(Parse *p) {
  if (p->vml == nullptr) {
    int err = Vml_Info_create(p->tc->context, p->tc->document, p->reader.prefixes, &p->vml);
    if (err != 0) return err;
  }
  Opc_Rels *rels = nullptr;
  int err = partRels(p, &rels);
  return err == Error_OutOfMemory ? err : 0;
}

int pushVmlKind(Parse *p, uint8_t kind) {
  if (p->vmlDepth == p->vmlCapacity) {
    int capacity = p->vmlCapacity == 0 ? 16 : p->vmlCapacity * 2;
    uint8_t *bigger = (uint8_t *)Pal_Mem_realloc(p->vmlKinds, (size_t)capacity);
    if (bigger == nullptr) return Error_OutOfMemory;
    p->vmlKinds = bigger;
    p->vmlCapacity = capacity;
  }
  p->vmlKinds[p->vmlDepth++] = kind;
  return 0;
}

// The start of a w:pict, w:object or w:background: a new VML drawing.
int startVml(Parse *p, OoxmlTagId tag) {
  if (tag == W_background && p->background == nullptr) {
    int err = Edr_StyleRule_create(&p->background);
    if (err != 0) return err;
  }
  int err = openVml(p);
  if (err == 0 && tag != W_background) err = Vml_startObject(p->vml);
  if (err == 0) err = pushVmlKind(p, 0);
  return err;
}

// A w:noBreakHyphen or w:softHyphen in a run: a non-breaking hyphen
// (U+2011) or a soft hyphen (U+00AD) joins the run's text; the writer turns
// each back into its element.
int addHyphen(Parse *p, bool soft) {
  Block *r = runBlock(p);
  if (r == nullptr) return 0;
  const char *utf8 = soft ? "\xC2\xAD" : "\xE2\x80\x91";
  return Document_addPrimitiveText(p->tc, utf8, (int)strlen(utf8), r->obj);
}

// An element inside a VML drawing: VML elements go to the VML reader.
int startInVml(Parse *p, OoxmlTagId tag, const char *name, const char **a, int *handled) {
  uint32_t slot = Ooxml_TagId_slot(tag);
  if (tag == Ooxml_TagId_Unknown) slot = (uint32_t)Ooxml_getNsId(name, p->reader.prefixes);
  *handled = isVmlSlot(slot);
  if (!*handled) return pushVmlKind(p, 0);
  Vml_Info_set(p->vml, p->tc->package, p->rels, p->background);
  int err = Vml_startElement(p->vml, tag, name, a);
  if (err == 0) err = pushVmlKind(p, 1);
  return err;
}

// The end of the w:pict or w:object: its shapes go into the run as one
// picture group.
int endVml(Parse *p, OoxmlTagId tag) {
  p->vmlDepth--;
  if (tag == W_background || p->vml == nullptr) return 0;
  Block *run = runBlock(p);
  Edr *doc = p->tc->document;
  Edr_Obj target = nullptr;
  int err = 0;
  if (run != nullptr) err = Edr_Primitive_group(doc, run->obj, Edr_InsertPosition_LastChild, 0, &target);
  else err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 0, &target);
  if (err == 0) err = Vml_emitShape(p->vml, target, p->tc->package, p->rels, nullptr);
  if (target != nullptr) Edr_Obj_releaseHandle(doc, target);
  // The run becomes a picture keeping the markup for saving, drawn or not.
  XmlTree *kept = p->keptVml;
  p->keptVml = nullptr;
  if (run != nullptr && kept != nullptr && err != Error_OutOfMemory && err != Error_Shutdown) {
    int e = XmlTree_endElement(kept);
    if (e == 0) e = Edr_Obj_setGroupType(doc, run->obj, Wordml_Group_Picture);
    if (e == 0) e = Opaque_Edr_Run(doc, run->obj, nullptr, kept, 0);
    if (e == 0) kept = nullptr; // the run's record owns it
    if (err == 0) err = e;
  }
  XmlTree_destroy(kept);
  return err;
}

int docStartElement(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip);

// A skipped element has no end event: inside a VML drawing it leaves the
// record of open elements as it found it.
int docStart(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  Parse *p = (Parse *)r->data;
  int depth = p->vmlDepth;
  int err = docStartElement(r, tag, name, a, skip);
  if (*skip && p->vmlDepth > depth) p->vmlDepth = depth;
  // A skipped element has no end either in the kept markup.
  if (*skip && p->keptVmlStarted && err == 0) err = XmlTree_endElement(p->keptVml);
  p->keptVmlStarted = 0;
  return err;
}

} // namespace

// w:ins and w:del: their runs are read where they stand.
int Document_ins(Parse *p) { return startIns(p); }

namespace {

// A WordprocessingML attribute by its local name, for names the tag tables
// do not hold.
const char *attByLocalName(Parse *p, const char *local, const char **a) {
  for (int i = 0; a != nullptr && a[i] != nullptr; i += 2)
    if (Ooxml_getNsId(a[i], p->reader.prefixes) == Ooxml_Slot_Wordprocessing && localNameIs(a[i], local)) return a[i + 1];
  return nullptr;
}

void clearDeletion(Parse *p) {
  Pal_Mem_free(p->delId);
  Pal_Mem_free(p->delAuthor);
  Pal_Mem_free(p->delDate);
  p->delId = p->delAuthor = p->delDate = nullptr;
}

// A w:del: its attributes go to the runs inside it.
int startDel(Parse *p, const char **a) {
  int err = startIns(p);
  if (err != 0) return err;
  p->delDepth++;
  clearDeletion(p);
  err = Opaque_Edr_copyString(att(p, W_id, a), &p->delId);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "author", a), &p->delAuthor);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "date", a), &p->delDate);
  // In the paragraph mark's properties: the mark itself is deleted.
  Block *b = top(p);
  if (err == 0 && parentTag(p) == W_rPr && b != nullptr && b->type == Block_Paragraph && p->rPrT == &b->markRPr)
    err = Opaque_Edr_ParagraphMarkDeleted(p->tc->document, b->obj, p->delId, p->delAuthor, p->delDate);
  return err;
}

void endDel(Parse *p) {
  if (p->delDepth > 0 && --p->delDepth == 0) clearDeletion(p);
}

void clearInsertion(Parse *p) {
  Pal_Mem_free(p->insId);
  Pal_Mem_free(p->insAuthor);
  Pal_Mem_free(p->insDate);
  p->insId = p->insAuthor = p->insDate = nullptr;
}

// A w:ins: its attributes go to the runs inside it, or to the paragraph
// mark it stands in.
int startInsertion(Parse *p, const char **a) {
  int err = startIns(p);
  if (err != 0) return err;
  p->insDepth++;
  clearInsertion(p);
  err = Opaque_Edr_copyString(att(p, W_id, a), &p->insId);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "author", a), &p->insAuthor);
  if (err == 0) err = Opaque_Edr_copyString(attByLocalName(p, "date", a), &p->insDate);
  Block *b = top(p);
  if (err == 0 && parentTag(p) == W_rPr && b != nullptr && b->type == Block_Paragraph && p->rPrT == &b->markRPr)
    err = Opaque_Edr_ParagraphMarkInserted(p->tc->document, b->obj, p->insId, p->insAuthor, p->insDate);
  return err;
}

void endInsertion(Parse *p) {
  if (p->insDepth > 0 && --p->insDepth == 0) clearInsertion(p);
}

// A w:moveFrom: the text moved away from here shows and saves as deleted.
int startMoveFrom(Parse *p, const char **a) {
  int count = p->moveFromCount;
  if (count == (int)(sizeof p->moveFromLevels / sizeof p->moveFromLevels[0])) return Wordml_Error_Misplaced;
  int err = startDel(p, a);
  if (err == 0) p->moveFromLevels[p->moveFromCount++] = Wordml_Reader_level(&p->reader);
  return err;
}

// Ends the innermost w:moveFrom when the element ending is it.
void endMoveFrom(Parse *p) {
  if (p->moveFromCount == 0 || p->moveFromLevels[p->moveFromCount - 1] != Wordml_Reader_level(&p->reader)) return;
  p->moveFromCount--;
  endDel(p);
}

} // namespace

// w:pict, w:object (in a run) and w:background go to the VML reader; one
// met inside another, or a picture outside a run, is skipped.
int Document_pict(Parse *p, OoxmlTagId tag, int *skip, const char *name, const char **a) {
  if (p->vmlDepth > 0 || (tag != W_background && runBlock(p) == nullptr)) {
    *skip = 1;
    return 0;
  }
  if (tag != W_background) {
    // The markup is kept for saving, from w:pict or w:object down.
    XmlTree_destroy(p->keptVml);
    p->keptVml = nullptr;
    p->keptVmlTextBox = 0;
    int err = XmlTree_create(&p->keptVml);
    if (err == 0) err = XmlTree_startElement(p->keptVml, nullptr, name, a);
    if (err != 0) return err;
  }
  return startVml(p, tag);
}

// w:background: the page colour, when the settings show the background;
// a VML fill inside it is read too.
int Document_background(Parse *p, const char **a, int *skip) {
  if (parentTag(p) != W_document) return Wordml_Error_Misplaced;
  if (p->background == nullptr) {
    int err = Edr_StyleRule_create(&p->background);
    if (err != 0) return err;
  }
  const char *colour = att(p, W_color, a);
  if (colour != nullptr && strcmp(colour, "auto") != 0 && Settings_getDisplayBackgroundShape(p->tc->settings)) {
    bool hex = strlen(colour) == 6;
    for (int i = 0; hex && i < 6; i++)
      hex = (colour[i] >= '0' && colour[i] <= '9') || ((colour[i] | 0x20) >= 'a' && (colour[i] | 0x20) <= 'f');
    if (hex) {
      unsigned long rgb = strtoul(colour, nullptr, 16);
      int err = Wordml_addColorProperty(p->background, Edr_StyleP_BackgroundColor, 0xFF000000u | (uint32_t)rgb);
      if (err != 0) return err;
    }
  }
  return Document_pict(p, W_background, skip, nullptr, nullptr);
}

// w:tcPr: the current cell's properties receive what follows.
int Document_tcPr(Parse *p) {
  Block *b = tableBlock(p);
  if (b == nullptr) return Wordml_Error_Misplaced;
  p->tcPrT = &b->table->tcPr;
  return 0;
}

namespace {

int docStartElement(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  Parse *p = (Parse *)r->data;
  if (p->collecting != 0) {
    int err = flushText(p);
    if (err != 0) return err;
  }
  if (p->capture > 0) {
    p->capture++;
    return XmlTree_startElement(p->captureTree, nullptr, name, a);
  }
  p->keptVmlStarted = 0;
  if (p->vmlDepth > 0 && !p->inDrawing && p->keptVml != nullptr && p->keptVmlTextBox == 0) {
    if (tag == W_txbxContent) {
      // Text boxes are written again from the document.
      p->keptVmlTextBox = Wordml_Reader_level(&p->reader);
    } else if (tag != W_drawing) { // a drawing keeps markup of its own
      int err = XmlTree_startElement(p->keptVml, nullptr, name, a);
      if (err != 0) return err;
      p->keptVmlStarted = 1;
    }
  }
  if (p->vmlDepth > 0 && !p->inDrawing) {
    int handled = 0;
    int err = startInVml(p, tag, name, a, &handled);
    if (err != 0 || handled) return err;
    if (tag == W_txbxContent) {
      err = startTxbxContent(p);
      Block *b = top(p);
      if (err == 0 && b != nullptr) err = Vml_setTextboxHandle(p->vml, b->obj);
      return err;
    }
  }
  if (p->inDrawing) {
    // Inside w:drawing: unknown elements are kept (below), the unchosen
    // alternatives passed over, everything else goes to the drawing.
    if (tag == Ooxml_TagId_Unknown && p->kept != nullptr &&
        !(Ooxml_getNsId(name, r->prefixes) == Ooxml_Slot_MarkupCompatibility && localNameIs(name, "Choice"))) {
      // What the drawing reader does not read (the anchor's simple
      // position, the effect extent, relative sizes, wrap polygons, frame
      // locks, extensions) goes back as read, with all it holds.
      int err = XmlTree_startElement(p->kept, nullptr, name, a);
      if (err != 0) {
        *skip = 1;
        return err == Error_OutOfMemory ? err : 0;
      }
      p->captureTree = p->kept;
      p->capture = 1;
      p->captureInDrawing = 1;
      return 0;
    }
    if (tag == Ooxml_TagId_Unknown ||
        (Ooxml_TagId_slot(tag) == Ooxml_Slot_MarkupCompatibility && localNameIs(name, "Choice"))) {
      *skip = 1;
      return 0;
    }
    if (p->kept != nullptr && XmlTree_startElement(p->kept, nullptr, name, a) == Error_OutOfMemory)
      return Error_OutOfMemory;
    return WpDrawing_startElement(p->drawing, name, tag, a);
  }
  uint32_t slot = Ooxml_TagId_slot(tag);
  if (tag == Ooxml_TagId_Unknown) {
    int ns = Ooxml_getNsId(name, r->prefixes);
    XmlTree **kept = ns != Ooxml_Slot_MarkupCompatibility ? keptProperties(p, tag) : nullptr;
    if (kept != nullptr) return keepElement(p, kept, name, a); // properties of an extension among them
    if (ns == Ooxml_Slot_MarkupCompatibility && localNameIs(name, "Choice")) *skip = 1;
    else if (ns != Ooxml_Slot_MarkupCompatibility && ns != Ooxml_Slot_Wordprocessing) *skip = 1;
    else if (ns == Ooxml_Slot_Wordprocessing && p->rPrT == nullptr && localNameIs(name, "moveTo"))
      return Document_ins(p); // moved text stands here: read like an insertion
    else if (ns == Ooxml_Slot_Wordprocessing && p->rPrT == nullptr && localNameIs(name, "moveFrom"))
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
      p->collecting = 2;
      return 0;
    }
    else if (ns == Ooxml_Slot_Wordprocessing && p->rPrT == nullptr && parentTag(p) == W_r && runBlock(p) != nullptr &&
             (localNameIs(name, "noBreakHyphen") || localNameIs(name, "softHyphen")))
      return addHyphen(p, localNameIs(name, "softHyphen"));
    else if (ns == Ooxml_Slot_Wordprocessing &&
             ((localNameIs(name, "customXmlPr") && Wordml_Reader_parent(&p->reader, 0) == W_customXml) ||
              (localNameIs(name, "smartTagPr") && Wordml_Reader_parent(&p->reader, 0) == W_smartTag)) &&
             p->wrapperCount > 0 &&
             p->wrappers[p->wrapperCount - 1].level == Wordml_Reader_level(&p->reader) - 1 &&
             p->wrappers[p->wrapperCount - 1].kept.tree != nullptr) {
      // The custom element's (or smart tag's) properties are kept with it.
      p->captureTree = (XmlTree *)p->wrappers[p->wrapperCount - 1].kept.tree;
      p->capture = 1;
      return XmlTree_startElement(p->captureTree, nullptr, name, a);
    } else if (ns == Ooxml_Slot_Wordprocessing) return toPropertyParser(p, tag, name, a, skip);
    return 0;
  }
  if (slot == Ooxml_Slot_MarkupCompatibility) {
    // Only the fallback of alternate content is read.
    if (localNameIs(name, "Choice")) *skip = 1;
    return 0;
  }
  if (slot != Ooxml_Slot_Wordprocessing) {
    // Drawings and VML pictures are not translated yet: their subtrees
    // (text boxes included) are passed over.
    *skip = 1;
    return 0;
  }
  switch (tag) {
  case W_dir:
  case W_bdo:
  case W_customXml:
  case W_smartTag:
    if (p->rPrT == nullptr && p->pPrT == nullptr && p->sectPrT == nullptr && p->tblPrT == nullptr &&
        p->trPrT == nullptr && p->tcPrT == nullptr)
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
    return startSectPr(p, a);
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
  case W_drawing: {
    int err = startDrawing(p, skip);
    // The markup is kept for saving, from w:drawing down.
    if (err == 0 && p->inDrawing) {
      XmlTree_destroy(p->kept);
      p->kept = nullptr;
      err = XmlTree_create(&p->kept);
      if (err == 0) err = XmlTree_startElement(p->kept, nullptr, name, a);
    }
    return err;
  }
  case W_pict:
  case W_object:
    return Document_pict(p, tag, skip, name, a);
  case W_background:
    return Document_background(p, a, skip);
  case W_tbl:
    return startTable(p);
  case W_tblPr: {
    Block *b = tableBlock(p);
    if (b == nullptr) return Wordml_Error_Misplaced;
    p->tblPrT = &b->table->tblPr;
    return 0;
  }
  case W_tblPrEx: {
    Block *b = tableBlock(p);
    if (b == nullptr) return Wordml_Error_Misplaced;
    p->tblPrT = &b->table->tblPrEx;
    return 0;
  }
  case W_tr:
    return startRow(p, a);
  case W_trPr: {
    Block *b = tableBlock(p);
    if (b == nullptr) return Wordml_Error_Misplaced;
    p->trPrT = &b->table->trPr;
    return 0;
  }
  case W_tc:
    return startCell(p);
  case W_tcPr:
    return Document_tcPr(p);
  case W_t:
  case W_delText:
    if (p->rPrT == nullptr && p->pPrT == nullptr && p->sectPrT == nullptr) {
      p->collecting = 1;
      return 0;
    }
    break;
  case W_instrText:
    if (openField(p) == nullptr || parentTag(p) != W_r) return Wordml_Error_Misplaced;
    p->collecting = 2;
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
  if (p->capture > 0) {
    p->capture--;
    err = XmlTree_endElement(p->captureTree);
    // Only the kept element's own end goes on to the bookkeeping below
    // (what it holds never reached it); one kept in a drawing never
    // reached the drawing reader either.
    if (err != 0 || p->capture > 0) return err;
    if (p->captureInDrawing) {
      p->captureInDrawing = 0;
      return 0;
    }
  }
  if (p->inDrawing) {
    if (p->kept != nullptr) XmlTree_endElement(p->kept);
    if (p->drawing->depth > 0) err = WpDrawing_endElement(p->drawing);
    else err = endDrawing(p);
    if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
    if (err != 0 && p->deferred == 0) p->deferred = err;
    return 0;
  }
  if (p->collecting != 0 && (tag == W_t || tag == W_delText || tag == W_instrText || tag == Ooxml_TagId_Unknown))
    err = flushText(p);
  if (err != 0) return err;
  if (p->vmlDepth > 0) {
    // The drawing's own end, or a VML element inside it; Word elements
    // inside (a text box's content) are read as everywhere else.
    bool vml = p->vmlDepth == 1 || p->vmlKinds[p->vmlDepth - 1] == 1;
    if (p->vmlDepth > 1 && p->keptVml != nullptr) {
      if (p->keptVmlTextBox == 0) err = XmlTree_endElement(p->keptVml);
      else if (p->keptVmlTextBox == Wordml_Reader_level(r)) p->keptVmlTextBox = 0;
      if (err != 0) return err;
    }
    if (vml) {
      err = p->vmlDepth == 1 ? endVml(p, tag) : (p->vmlDepth--, Vml_endElement(p->vml));
      // A picture that cannot be drawn (an image the engine cannot load,
      // a damaged metafile) is left out; the document reads on.
      if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
      return 0;
    }
    p->vmlDepth--;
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
  case W_tblPrEx: p->tblPrT = nullptr; break;
  case W_tr: err = endRow(p); break;
  case W_trPr: p->trPrT = nullptr; break;
  case W_tc: err = endCell(p); break;
  case W_tcPr: p->tcPrT = nullptr; break;
  default: break;
  }
  if (err == Error_OutOfMemory || err == Error_Shutdown) return err;
  if (err != 0 && p->deferred == 0) p->deferred = err;
  return 0;
}

} // namespace

int Document_parsePartNamed(Wordml_Context *tc, Opc_Part *part, const uint16_t *partName, Edr_Obj parent,
                            int headerMode) {
  if (tc == nullptr || part == nullptr || parent == nullptr) return Error_MissingArgument;
  Parse *p = (Parse *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  p->tc = tc;
  p->part = part;
  p->partName = partName;
  p->parent = parent;
  p->headerMode = headerMode;
  ParagraphPr_initialise(tc->document, &p->previousPPr);
  p->reader.names = tc->ooxml != nullptr ? tc->ooxml->names : Ooxml_nameTables;
  p->reader.start = docStart;
  p->reader.end = docEnd;
  p->reader.chars = docChars;
  p->reader.data = p;
  char **ns = p->reader.prefixes;
  int err = RunPr_Ml_create(tc, ns, &p->rPrMl);
  if (err == 0) err = ParagraphPr_Ml_create(tc, ns, &p->pPrMl);
  if (err == 0) err = SectionPr_Ml_create(tc, ns, &p->sectPrMl);
  if (err == 0) err = TablePr_Ml_create(tc, ns, &p->tblPrMl);
  if (err == 0) err = TableRowPr_Ml_create(tc, ns, &p->trPrMl);
  if (err == 0) err = TableCellPr_Ml_create(tc, ns, &p->tcPrMl);
  if (err == 0) err = Wordml_Reader_readPart(&p->reader, part, 2048);
  if (err == 0 && p->blockCount != 0 && p->deferred == 0) p->deferred = Wordml_Error_Misplaced; // unclosed story
  if (err == 0) err = p->deferred;
  // Page numbers of a header part take its section's format; any left in
  // the main part (no section after them) are decimal.
  const SectionPr *section = p->headerMode && tc->headerFooter != nullptr ? ((HeaderFooter *)tc->headerFooter)->section : nullptr;
  int numbered = givePageNumbersFormat(p, section);
  if (err == 0) err = numbered;
  Pal_Mem_free(p->pageNumbers);
  if (p->previous != nullptr) Edr_Obj_releaseHandle(tc->document, p->previous);
  ParagraphPr_finalise(&p->previousPPr);
  for (int i = 0; i < p->fieldCount; i++) destroyField(&p->fields[i]);
  Pal_Mem_free(p->fields);
  while (p->blockCount > 0) Block_destroy(pop(p));
  Pal_Mem_free(p->blocks);
  Pal_Mem_free(p->text);
  if (p->drawing != nullptr) WpDrawingInfo_finalise(p->drawing);
  Pal_Mem_free(p->drawing);
  Vml_Info_destroy(p->vml);
  Opc_Rels_close(p->rels);
  Pal_Mem_free(p->vmlKinds);
  Edr_StyleRule_destroy(p->background);
  XmlTree_destroy(p->kept);
  XmlTree_destroy(p->keptVml);
  clearDeletion(p);
  clearInsertion(p);
  for (int i = 0; i < p->wrapperCount; i++) XmlTree_destroy((XmlTree *)p->wrappers[i].kept.tree);
  Pal_Mem_free(p->wrappers);
  RunPr_Ml_destroy(p->rPrMl);
  ParagraphPr_Ml_destroy(p->pPrMl);
  SectionPr_Ml_destroy(p->sectPrMl);
  TablePr_Ml_destroy(p->tblPrMl);
  TableRowPr_Ml_destroy(p->trPrMl);
  TableCellPr_Ml_destroy(p->tcPrMl);
  Pal_Mem_free(p);
  return err;
}

int Document_parsePart(Wordml_Context *tc, Opc_Part *part, Edr_Obj parent, int headerMode) {
  return Document_parsePartNamed(tc, part, nullptr, parent, headerMode);
}
