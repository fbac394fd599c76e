// The two walks of the .doc save over the main story. The text pass writes
// the characters; the formatting pass counts the very same characters (one
// routine, emitted(), decides what each text object contributes) and cuts
// them into character runs, paragraphs, table rows and sections.
//
// Fields are rebuilt from the field properties of their result runs: the
// begin mark, the code and the separator before a run that opens levels,
// the end marks after the last run of a field. Object groups (pictures,
// shapes, drawn objects) write one mark each after their children, whose
// text is not written; text boxes are written in their own story. The same
// callbacks serve the main story, the header story and the text-box stories.
#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/word/word_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_reader.h"
#include "libraries/word/export/word_export_objects.h"
#include "libraries/word/word_sprm.h"
#include "libraries/word/export/word_export_save.h"

namespace {

enum {
  Group_Anchor = 1, Group_ColumnBreak = 3, Group_ColumnSection = 4, Group_Document = 5, Group_Object9 = 9, Group_Shape = 13,
  Group_PageBreak = 14, Group_PageNumber = 15, Group_Paragraph = 16, Group_Object17 = 17, Group_Picture = 18, Group_Section = 19,
  Group_Table = 20, Group_Cell = 21, Group_Row = 22, Group_TextBox = 24, Group_Run = 25
};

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
  (void)Edr_Obj_getNextSibling(doc, obj, &next); // null when there is none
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

enum { MaxFieldDepth = 20, Field_None = 1, Field_Hyperlink = 88, Field_Unknown = 255 };

} // namespace

namespace {

// The object after o (claimed; null for none): its next sibling, else that
// of the bookmark group it ends, climbing out of bookmark groups only.
int after(Edr *doc, Edr_Obj o, Edr_Obj *next) {
  *next = nullptr;
  int err = Edr_Obj_getNextSibling(doc, o, next);
  Edr_Obj parent = nullptr;
  if (err == 0 && *next == nullptr) err = Edr_Obj_getParent(doc, o, &parent);
  while (err == 0 && *next == nullptr && parent != nullptr && groupType(doc, parent) == Group_Anchor) {
    err = Edr_Obj_getNextSibling(doc, parent, next);
    Edr_Obj up = nullptr;
    if (err == 0 && *next == nullptr) err = Edr_Obj_getParent(doc, parent, &up);
    Edr_Obj_releaseHandle(doc, parent);
    parent = up;
  }
  if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  return err;
}

// 1 for a picture or other object group that writes no field of its own:
// it stands in the fields around it.
int fieldlessObject(Edr *doc, Edr_Obj o) {
  if (!Edr_Obj_isGroup(doc, o)) return 0;
  int32_t type = groupType(doc, o);
  if (!isObject(type) || type == Group_Shape) return 0;
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getFirstChild(doc, o, &child); // null when there is none
  int32_t ftype = Field_None;
  if (child != nullptr) {
    if (Edr_Obj_isGroup(doc, child)) EdrParser_TextGroup_getFieldType(doc, child, 0, &ftype);
    Edr_Obj_releaseHandle(doc, child);
  }
  return ftype == Field_None;
}

// o (claimed, taken) or, when it is a bookmark group or an object group
// without a field, the first object in or after it that is neither.
int pastBookmarks(Edr *doc, Edr_Obj *o) {
  int err = 0;
  while (err == 0 && *o != nullptr) {
    Edr_Obj next = nullptr;
    if (groupType(doc, *o) == Group_Anchor) {
      err = Edr_Obj_getFirstChild(doc, *o, &next);
      if (err == 0 && next == nullptr) err = after(doc, *o, &next);
    } else if (fieldlessObject(doc, *o)) {
      err = after(doc, *o, &next);
    } else {
      break;
    }
    Edr_Obj_releaseHandle(doc, *o);
    *o = next;
  }
  return err;
}

} // namespace

// The run after a run in text order: the next object of its paragraph,
// bookmark groups entered and left as the text runs through them, pictures
// without a field of their own passed over (they stand in the fields
// around them); at the paragraph's end, the next paragraph's first.
int EdrParser_TextGroup_getNextFieldObj(Edr *doc, Edr_Obj run, Edr_Obj *next) {
  *next = nullptr;
  int err = after(doc, run, next);
  if (err == 0) err = pastBookmarks(doc, next);
  if (err != 0 || *next != nullptr) return err;
  Edr_Obj paragraph = nullptr, following = nullptr;
  Edr_Obj_getAncestorOfType(doc, run, Group_Paragraph, &paragraph);
  if (paragraph == nullptr) return 0;
  err = Edr_Obj_getNextSibling(doc, paragraph, &following);
  Edr_Obj_releaseHandle(doc, paragraph);
  if (err == 0 && following != nullptr && groupType(doc, following) == Group_Paragraph)
    err = Edr_Obj_getFirstChild(doc, following, next);
  if (following != nullptr) Edr_Obj_releaseHandle(doc, following);
  if (err == 0) err = pastBookmarks(doc, next);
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

// The code of a level as written (a new string; null when none): a data
// mark the reader kept with its data's place is one U+0001, a HYPERLINK
// code loses a last U+0001 that has no data. *n its units. With data, *data
// is a new array of *n places, -1 where no data mark stands (null when the
// code holds none).
uint16_t *fieldCode(Edr *doc, Edr_Obj run, int level, int32_t type, int32_t *n, int64_t **data = nullptr) {
  *n = 0;
  if (data != nullptr) *data = nullptr;
  uint16_t *code = nullptr;
  if (EdrParser_TextGroup_getFieldCode(doc, run, level, &code) != 0 || code == nullptr) return nullptr;
  int32_t length = 0;
  while (code[length] != 0) length++;
  int32_t out = 0;
  int lastHasData = 0;
  for (int32_t i = 0; i < length;) {
    uint32_t place = 0;
    int32_t units = MSWord_FieldData_units(code, i, length, &place);
    lastHasData = units != 0;
    if (units != 0 && data != nullptr) {
      if (*data == nullptr) {
        *data = (int64_t *)Pal_Mem_malloc(sizeof(int64_t) * (size_t)length);
        if (*data == nullptr) {
          Pal_Mem_free(code);
          return nullptr;
        }
        for (int32_t k = 0; k < length; k++) (*data)[k] = -1;
      }
      (*data)[out] = place;
    }
    code[out++] = code[i];
    i += units != 0 ? units : 1;
  }
  code[out] = 0;
  *n = out;
  if (type == Field_Hyperlink && *n > 0 && code[*n - 1] == 0x0001 && !lastHasData) (*n)--;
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

// 1 when the run holds nothing, begins the field of its innermost level
// (0-based) and ends it: a field that ends in its code (an index entry),
// written without a separator.
int endsInCode(Edr *doc, Edr_Obj run, int level) {
  if (fieldType(doc, run, level + 1) != Field_None) return 0;
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getFirstChild(doc, run, &child); // null when there is none
  if (child != nullptr) {
    Edr_Obj_releaseHandle(doc, child);
    return 0;
  }
  int32_t begin = 0;
  EdrParser_TextGroup_getFieldBeginLevel(doc, run, &begin);
  return begin != 0 && begin <= level + 1 && keptDepth(doc, run, level + 1) <= level;
}

} // namespace

uint8_t Export_fieldTypeOfCode(const uint16_t *code, int32_t n) {
  // The keywords by their types, from 3 on (an empty name: no keyword).
  static const char *const names[] = {
      "REF", "XE", "FTNREF", "SET", "IF", "INDEX", "TC", "STYLEREF", "RD", "SEQ", "TOC", "INFO", "TITLE",
      "SUBJECT", "AUTHOR", "KEYWORDS", "COMMENTS", "LASTSAVEDBY", "CREATEDATE", "SAVEDATE", "PRINTDATE",
      "REVNUM", "EDITTIME", "NUMPAGES", "NUMWORDS", "NUMCHARS", "FILENAME", "TEMPLATE", "DATE", "TIME", "PAGE",
      "=", "QUOTE", "INCLUDE", "PAGEREF", "ASK", "FILLIN", "DATA", "NEXT", "NEXTIF", "SKIPIF", "MERGEREC", "DDE",
      "DDEAUTO", "GLOSSARY", "PRINT", "EQ", "GOTOBUTTON", "MACROBUTTON", "AUTONUMOUT", "AUTONUMLGL", "AUTONUM",
      "IMPORT", "LINK", "SYMBOL", "EMBED", "MERGEFIELD", "USERNAME", "USERINITIALS", "USERADDRESS", "BARCODE",
      "DOCVARIABLE", "SECTION", "SECTIONPAGES", "INCLUDEPICTURE", "INCLUDETEXT", "FILESIZE", "FORMTEXT",
      "FORMCHECKBOX", "NOTEREF", "TA", "TOA", "MERGESEQ", "", "", "", "AUTOTEXT", "COMPARE", "ADDIN", "",
      "FORMDROPDOWN", "ADVANCE", "DOCPROPERTY", "", "CONTROL", "HYPERLINK", "AUTOTEXTLIST", "LISTNUM",
      "HTMLCONTROL", "BIDIOUTLINE", "ADDRESSBLOCK", "GREETINGLINE", "SHAPE"};
  auto upper = [](uint16_t c) { return (uint16_t)(c >= 'a' && c <= 'z' ? c - 0x20 : c); };
  int32_t i = 0;
  while (i < n && (code[i] == ' ' || code[i] == '\t' || code[i] == 0xA0)) i++;
  int32_t start = i;
  if (i < n && code[i] == '=') i++; // an expression
  else
    while (i < n && code[i] != ' ' && code[i] != '\t' && code[i] != 0xA0 && code[i] != '\\' && code[i] != '"') i++;
  for (size_t t = 0; t < sizeof names / sizeof names[0] && i > start; t++) {
    const char *name = names[t];
    int32_t k = 0;
    while (name[k] != 0 && start + k < i && upper(code[start + k]) == (uint16_t)name[k]) k++;
    if (name[k] == 0 && start + k == i) return (uint8_t)(t + 3);
  }
  return 0;
}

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

const uint16_t ShapeCode[] = {' ', 'S', 'H', 'A', 'P', 'E', ' ', ' ', '\\', '*', ' ', 'M', 'E', 'R', 'G', 'E',
                              'F', 'O', 'R', 'M', 'A', 'T', ' '};
const int32_t ShapeCodeLength = sizeof ShapeCode / sizeof ShapeCode[0];
enum { Field_Shape = 95, PictureMark = 0x01, DrawnObjectMark = 0x08 };

// Whether a field result's fields are written: in every story, text boxes
// included (each text-box story has its own field table).
int fieldsShown(const EdrParser_Walk *) { return 1; }

// What an object group writes after its children.
enum { Object_Nothing, Object_Shape, Object_PictureField, Object_Picture, Object_Drawn };

// The first child of an object group (claimed; null for none), its level-0
// field type and what the group writes.
int objectKind(Edr *doc, Edr_Obj group, int32_t type, Edr_Obj *child, int32_t *fieldType) {
  *child = nullptr;
  *fieldType = Field_None;
  if (Edr_Obj_getFirstChild(doc, group, child) != 0 || *child == nullptr || !Edr_Obj_isGroup(doc, *child))
    return Object_Nothing;
  EdrParser_TextGroup_getFieldType(doc, *child, 0, fieldType);
  if (type == Group_Shape) return Object_Shape;
  if (*fieldType != Field_None) return Object_PictureField;
  int vertical = 0, horizontal = 0;
  // A child without anchoring is inline.
  if (Edr_Obj_getPicturePosition(doc, *child, &vertical, &horizontal, nullptr, nullptr) != 0) vertical = horizontal = 0;
  if (type == Group_Object17 || (vertical == 0 && horizontal == 0)) return Object_Picture;
  return firstStyle(doc, *child) != 0 ? Object_Drawn : Object_Nothing;
}

// ---- text pass.

int mark(EdrParser_Walk *w, uint16_t unit) {
  int err = writeUnicodeString(w->out, &unit, 1);
  if (err == 0) w->chars++;
  return err;
}

// Word's code for a character of the document that Word writes with one of
// its own: a line break (U+000A) as U+000B, a non-breaking hyphen (U+2011)
// as U+001E and an optional hyphen (U+00AD) as U+001F, which the reader
// turns back; 0 for a character written as it is.
uint16_t wordCode(uint16_t c) {
  switch (c) {
  case 0x0A: return 0x0B;
  case 0x2011: return 0x1E;
  case 0xAD: return 0x1F;
  default: return 0;
  }
}

// Text as written, with Word's codes for the characters that have them.
int units(EdrParser_Walk *w, const uint16_t *text, int32_t n) {
  int err = 0;
  for (int32_t i = 0; err == 0 && i < n;) {
    int32_t j = i;
    while (j < n && wordCode(text[j]) == 0) j++;
    err = writeUnicodeString(w->out, text + i, j - i);
    if (err == 0 && j < n) {
      const uint16_t code = wordCode(text[j]);
      err = writeUnicodeString(w->out, &code, 1);
      j++;
    }
    i = j;
  }
  if (err == 0) w->chars += n;
  return err;
}

// One field mark and its entry in the story's field table.
int fieldMark(EdrParser_Walk *w, uint16_t unit, uint8_t ch, uint8_t flags) {
  WordFieldCode fld = {ch, flags};
  int err = Export_Plcffld_add(w->fields, w->firstCp + w->chars, fld);
  return err == 0 ? mark(w, unit) : err;
}

int openFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  int err = 0;
  while (err == 0 && w->fieldDepth < MaxFieldDepth) {
    int32_t type = fieldType(doc, run, w->fieldDepth);
    if (type == Field_None) break;
    int32_t n = 0;
    uint16_t *code = fieldCode(doc, run, w->fieldDepth, type, &n);
    // A field the source's table did not give a type takes its code's.
    if (type == Field_Unknown && code != nullptr && Export_fieldTypeOfCode(code, n) != 0)
      type = Export_fieldTypeOfCode(code, n);
    err = fieldMark(w, 0x13, 0x13, (uint8_t)type);
    if (err == 0 && n > 0) err = units(w, code, n);
    Pal_Mem_free(code);
    if (err == 0 && !endsInCode(doc, run, w->fieldDepth)) err = fieldMark(w, 0x14, 0x14, 0xFF);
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

int objectTextEnd(EdrParser_Walk *w, Edr *doc, Edr_Obj group, int32_t type) {
  Edr_Obj child = nullptr;
  int32_t ftype = Field_None;
  int kind = objectKind(doc, group, type, &child, &ftype), err = 0;
  switch (kind) {
  case Object_Shape:
    err = mark(w, PictureMark);
    if (err == 0) err = fieldMark(w, 0x15, 0x15, 0x80);
    break;
  case Object_PictureField: {
    err = fieldMark(w, 0x13, 0x13, (uint8_t)ftype);
    int32_t n = 0;
    uint16_t *code = err == 0 ? fieldCode(doc, child, 0, ftype, &n) : nullptr;
    if (err == 0 && n > 0) err = units(w, code, n);
    Pal_Mem_free(code);
    if (err == 0) err = fieldMark(w, 0x14, 0x14, 0xFF);
    if (err == 0) err = mark(w, PictureMark);
    if (err == 0) err = fieldMark(w, 0x15, 0x15, 0x80);
    break;
  }
  case Object_Picture: err = mark(w, PictureMark); break;
  case Object_Drawn: {
    int32_t *ids = nullptr, cp = w->firstCp + w->chars;
    err = mark(w, DrawnObjectMark);
    if (err == 0) err = Edr_Obj_getGroupStyles(doc, child, &ids);
    if (err == 0) err = MSWord_ExpMgr_InlineGroupPic(w->x, child, ids, cp);
    Pal_Mem_free(ids);
    break;
  }
  default: break;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return err;
}

} // namespace

namespace {

// Whether a cell's content ends with a paragraph, whose mark then becomes
// the cell's mark; otherwise (no content, or a table last) the cell writes
// a mark of its own.
int endsInParagraph(Edr *doc, Edr_Obj cell) {
  Edr_Obj last = nullptr;
  (void)Edr_Obj_getLastChild(doc, cell, &last); // null when there is none
  int yes = last != nullptr && groupType(doc, last) == Group_Paragraph;
  if (last != nullptr) Edr_Obj_releaseHandle(doc, last);
  return yes;
}

// Whether a cell lies past the cells a row can describe (all but the last
// of them): its content then goes on as paragraphs of the row's last cell,
// which holds the rest of the row.
int foldedCell(Edr *doc, Edr_Obj cell) {
  int32_t before = 0;
  Edr_Obj o = nullptr;
  (void)Edr_Obj_getPreviousSibling(doc, cell, &o); // null when there is none
  while (o != nullptr && before < Word_MaxRowCells - 1) {
    if (groupType(doc, o) == Group_Cell) before++;
    Edr_Obj previous = nullptr;
    (void)Edr_Obj_getPreviousSibling(doc, o, &previous); // null when there is none
    Edr_Obj_releaseHandle(doc, o);
    o = previous;
  }
  if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  if (before < Word_MaxRowCells - 1) return 0;
  int later = 0;
  (void)Edr_Obj_getNextSibling(doc, cell, &o); // null when there is none
  while (o != nullptr && !later) {
    later = groupType(doc, o) == Group_Cell;
    Edr_Obj next = nullptr;
    (void)Edr_Obj_getNextSibling(doc, o, &next); // null when there is none
    Edr_Obj_releaseHandle(doc, o);
    o = next;
  }
  if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  return later;
}

// Whether a paragraph is the last of its cell.
int endsCell(Edr *doc, Edr_Obj paragraph) {
  Edr_Obj next = nullptr, parent = nullptr;
  (void)Edr_Obj_getNextSibling(doc, paragraph, &next); // null when there is none
  if (next != nullptr) {
    Edr_Obj_releaseHandle(doc, next);
    return 0;
  }
  (void)Edr_Obj_getParent(doc, paragraph, &parent); // null when there is none
  int yes = parent != nullptr && groupType(doc, parent) == Group_Cell && !foldedCell(doc, parent);
  if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  return yes;
}

// The table depth of a paragraph (sprmPItap) and, inside a nested table,
// the inner cell and inner row-end flags.
int addNesting(Export_Grpprl *m, int32_t depth, int innerCell, int innerRowEnd) {
  uint8_t b[10];
  Export_put16(b, 0x6649);
  Export_put16(b + 2, (uint32_t)depth & 0xFFFF);
  Export_put16(b + 4, (uint32_t)depth >> 16);
  int err = Export_Grpprl_addPrl(m, b, 6);
  if (err == 0 && innerCell) {
    static const uint8_t cell[3] = {0x4B, 0x24, 1};
    err = Export_Grpprl_addPrl(m, cell, 3);
  }
  if (err == 0 && innerRowEnd) {
    static const uint8_t row[3] = {0x4C, 0x24, 1};
    err = Export_Grpprl_addPrl(m, row, 3);
  }
  return err;
}

} // namespace

int EdrParser_writeTextPreCb(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  if (Edr_Obj_isText(doc, obj)) {
    if (w->objects > 0) return 0;
    uint16_t *text = nullptr;
    int32_t n = 0;
    int err = emitted(doc, obj, &text, &n);
    if (err == 0 && n > 0) err = units(w, text, n);
    Pal_Mem_free(text);
    return err;
  }
  int32_t type = groupType(doc, obj);
  if (isObject(type)) {
    w->objects++;
    if (type != Group_Shape) return 0;
    int err = fieldMark(w, 0x13, 0x93, Field_Shape);
    if (err == 0) err = units(w, ShapeCode, ShapeCodeLength);
    return err == 0 ? fieldMark(w, 0x14, 0x14, 0xFF) : err;
  }
  if (type == Group_TextBox) {
    if (w->story == Story_Textboxes || w->story == Story_HeaderTextboxes) {
      w->inTextbox = 1;
      return 0;
    }
    *skip = 1;
    return w->story == Story_Main || w->story == Story_Headers ? MSWord_ExpMgr_insertTxbxObj(w->x, obj) : 0;
  }
  if (w->objects > 0) return 0;
  switch (type) {
  case Group_ColumnSection:
  case Group_Paragraph:
  case Group_Section: w->pageBreakWritten = 0; break;
  case Group_Document: w->chars = 0; break;
  case Group_PageBreak:
  case Group_PageNumber:
  case Group_Run:
    if (EdrParser_TextGroup_isNumberText(doc, obj)) *skip = 1;
    else if (fieldsShown(w) && EdrParser_TextGroup_isField(doc, obj)) return openFields(w, doc, obj);
    break;
  case Group_Cell:
    if (w->cellDepth < Walk_MaxDepth) w->cellStart[w->cellDepth] = w->chars;
    w->cellDepth++;
    break;
  default: break;
  }
  return 0;
}

int EdrParser_writeTextPostCb(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  int32_t type = groupType(doc, obj);
  if (isObject(type)) {
    w->objects--;
    return objectTextEnd(w, doc, obj, type);
  }
  if (type == Group_TextBox) {
    if (!w->inTextbox) return 0;
    int err = mark(w, ParagraphMark);
    if (err == 0) err = MSWord_ExpMgr_appendTXBXS(w->x, obj, w->chars);
    if (err == 0) w->inTextbox = 0;
    return err;
  }
  if (w->objects > 0) return 0;
  switch (type) {
  case Group_ColumnBreak: return mark(w, ColumnBreakMark);
  case Group_ColumnSection:
  case Group_Section:
    if (w->story == Story_Headers) {
      w->captured = firstStyle(doc, obj);
      return mark(w, ParagraphMark);
    }
    return nextSiblingIsSection(doc, obj) ? mark(w, SectionMark) : 0;
  case Group_PageBreak:
  case Group_PageNumber:
  case Group_Run: {
    if (EdrParser_TextGroup_isNumberText(doc, obj)) return 0;
    int err = 0;
    if (type == Group_PageBreak) {
      w->pageBreakWritten = 1;
      err = mark(w, PageBreakMark); // before the field's end marks, in both passes
    }
    if (err == 0 && fieldsShown(w) && EdrParser_TextGroup_isField(doc, obj)) err = closeFields(w, doc, obj);
    return err;
  }
  case Group_Paragraph: return w->pageBreakWritten ? 0 : mark(w, ParagraphMark);
  case Group_Cell: {
    w->cellDepth--;
    int32_t start = w->cellDepth < Walk_MaxDepth ? w->cellStart[w->cellDepth] : -1;
    // A nested table's cells and rows end with paragraph marks, and so
    // does a cell folded into its row's last cell.
    int paragraphOnly = w->cellDepth > 0 || foldedCell(doc, obj);
    uint16_t unit = paragraphOnly ? ParagraphMark : CellMark;
    if (w->chars == start || !endsInParagraph(doc, obj)) return mark(w, unit); // a mark of its own
    if (paragraphOnly) return 0;
    int err = Ole_stream_seekX(w->out, (int64_t)Ole_stream_tell(w->out) - 2, 0);
    return err == 0 ? writeUnicodeString(w->out, &unit, 1) : err;
  }
  case Group_Row: return mark(w, w->cellDepth > 0 ? ParagraphMark : RowMark);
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

const uint8_t FieldGrpprl[3] = {0x55, 0x08, 1};                  // sprmCFSpec: a special character
const uint8_t FieldChpic[6] = {0x02, 0x08, 1, 0x06, 0x08, 1};    // a picture inside a field code
const uint8_t DrawnGrpprl[9] = {0x03, 0x6A, 0, 0, 0, 0, 0x55, 0x08, 1};

// One character as a run of its own with the modifiers given.
int countSpecial(EdrParser_Walk *w, const uint8_t *mods, uint32_t length) {
  int err = EdrParser_Fkp_setNextRunText(w);
  if (err != 0) return err;
  count(w, 1);
  if (length > 0) err = Export_Grpprl_addPrl(w->runMods, mods, length);
  return err == 0 ? EdrParser_Fkp_setNextRunText(w) : err;
}

int countMark(EdrParser_Walk *w) { return countSpecial(w, FieldGrpprl, 3); }

// A field's mark in the character properties look gives (its run's).
int countFieldMark(EdrParser_Walk *w, const Export_Grpprl *look) {
  int err = EdrParser_Fkp_setNextRunText(w);
  if (err != 0) return err;
  count(w, 1);
  err = Export_Grpprl_addPrl(w->runMods, FieldGrpprl, 3);
  if (err == 0 && look != nullptr) err = Export_Grpprl_append(w->runMods, look);
  return err == 0 ? EdrParser_Fkp_setNextRunText(w) : err;
}

// The picture mark of a picture box with its modifiers, after extra.
int countPicture(EdrParser_Walk *w, Edr_Obj picture, const uint8_t *extra, uint32_t extraLength) {
  uint8_t *mods = nullptr;
  uint32_t length = 0;
  int err = MSWord_Export_Picture(w->x, picture, 0, &mods, &length);
  if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
  if (err == 0) {
    count(w, 1);
    if (extraLength > 0) err = Export_Grpprl_addPrl(w->runMods, extra, extraLength);
  }
  if (err == 0 && length > 0) err = Export_Grpprl_addPrl(w->runMods, mods, length);
  Pal_Mem_free(mods);
  return err == 0 ? EdrParser_Fkp_setNextRunText(w) : err;
}

// A field code's characters as one run; a picture (U+0001) in the code of a
// field of type 3 is a run of its own.
int countCode(EdrParser_Walk *w, Edr *doc, Edr_Obj run, int level, int32_t type, const Export_Grpprl *look = nullptr) {
  int32_t n = 0;
  int64_t *data = nullptr;
  uint16_t *code = fieldCode(doc, run, level, type, &n, &data);
  int err = look != nullptr ? Export_Grpprl_append(w->runMods, look) : 0;
  for (int32_t i = 0; i < n && err == 0; i++) {
    if (data != nullptr && data[i] >= 0) {
      // A data mark: its data copied, the mark special and pointing at it.
      uint8_t mods[12];
      uint32_t length = 0;
      err = MSWord_Export_FieldData(w->x, (uint32_t)data[i], mods, &length);
      if (err == 0) err = countSpecial(w, mods, length);
      if (err == 0 && look != nullptr) err = Export_Grpprl_append(w->runMods, look);
    } else if (type == 3 && code[i] == 0x0001) {
      err = countPicture(w, run, FieldChpic, 6);
      if (err == 0 && look != nullptr) err = Export_Grpprl_append(w->runMods, look);
    } else {
      count(w, 1);
    }
  }
  Pal_Mem_free(data);
  Pal_Mem_free(code);
  return err == 0 ? EdrParser_Fkp_setNextRunText(w) : err;
}

int styleIndex(EdrParser_Walk *w, int32_t characterSelector, uint16_t *istd);

// The character style the reader kept on a run, 4095 for none.
uint16_t characterStyleOf(Edr_Obj run) {
  static const uint16_t name[] = {'i', 's', 't', 'd', 0};
  const uint16_t *value = Edr_Internal_getW3CProperty(run, name);
  uint32_t n = 0;
  for (const uint16_t *c = value; c != nullptr && *c >= '0' && *c <= '9' && n < 4095; c++) n = n * 10 + (*c - '0');
  return value == nullptr || value[0] == 0 || n >= 4095 ? 4095 : (uint16_t)n;
}

// A run's character modifiers into list: its differences from its
// paragraph's style, and with styled from its own character style too.
int runModifiers(EdrParser_Walk *w, Edr *doc, Edr_Obj run, bool styled, Export_Grpprl *list) {
  int32_t runStyle = firstStyle(doc, run);
  if (runStyle == 0) runStyle = Group_Run;
  uint16_t istd = 0;
  int err = styleIndex(w, runStyle, &istd);
  if (err == 0)
    err = Export_Stylesheet_diffRun(w->tables->sheet, istd, styled ? characterStyleOf(run) : 4095, runStyle, list);
  return err;
}

// The character modifiers of the fields a run opens and closes (a new
// list in *look): the run's look without its character style, which is
// its result's.
int runLook(EdrParser_Walk *w, Edr *doc, Edr_Obj run, Export_Grpprl **look) {
  *look = nullptr;
  int err = Export_Grpprl_create(look);
  if (err == 0) err = runModifiers(w, doc, run, false, *look);
  if (err != 0) {
    Export_Grpprl_destroy(*look);
    *look = nullptr;
  }
  return err;
}

// The fields a run opens: their marks and codes in the run's character
// properties (the reader keeps no look of a field's code of its own).
int countOpenFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  if (fieldType(doc, run, w->fieldDepth) == Field_None) return 0;
  Export_Grpprl *look = nullptr;
  int err = runLook(w, doc, run, &look);
  while (err == 0 && w->fieldDepth < MaxFieldDepth) {
    int32_t type = fieldType(doc, run, w->fieldDepth);
    if (type == Field_None) break;
    err = countFieldMark(w, look);
    if (err == 0) err = countCode(w, doc, run, w->fieldDepth, type, look);
    if (err == 0 && !endsInCode(doc, run, w->fieldDepth)) err = countFieldMark(w, look);
    if (err == 0) w->fieldDepth++;
  }
  Export_Grpprl_destroy(look);
  return err;
}

// The fields a run closes, their end marks in the run's character
// properties.
int countCloseFields(EdrParser_Walk *w, Edr *doc, Edr_Obj run) {
  int keep = keptDepth(doc, run, w->fieldDepth), err = 0;
  if (w->fieldDepth <= keep) return 0;
  Export_Grpprl *look = nullptr;
  err = runLook(w, doc, run, &look);
  while (err == 0 && w->fieldDepth > keep) {
    err = countFieldMark(w, look);
    if (err == 0) w->fieldDepth--;
  }
  Export_Grpprl_destroy(look);
  return err;
}

int objectFkpEnd(EdrParser_Walk *w, Edr *doc, Edr_Obj group, int32_t type) {
  Edr_Obj child = nullptr;
  int32_t ftype = Field_None;
  int kind = objectKind(doc, group, type, &child, &ftype), err = 0;
  switch (kind) {
  case Object_Shape:
    err = countPicture(w, child, nullptr, 0);
    if (err == 0) err = countMark(w);
    break;
  case Object_PictureField: {
    err = countMark(w);
    if (err == 0) err = countCode(w, doc, child, 0, ftype);
    uint8_t *obj = nullptr;
    uint32_t length = 0;
    if (err == 0) err = MSWord_Export_Embedded_Obj(w->x, child, &obj, &length);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
    if (err == 0) {
      count(w, 1);
      err = Export_Grpprl_addPrl(w->runMods, FieldGrpprl, 3);
    }
    if (err == 0 && length > 0) err = Export_Grpprl_addPrl(w->runMods, obj, length);
    Pal_Mem_free(obj);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
    if (err == 0) err = countPicture(w, child, nullptr, 0);
    if (err == 0) err = countMark(w);
    break;
  }
  case Object_Picture: err = countPicture(w, child, nullptr, 0); break;
  case Object_Drawn: err = countSpecial(w, DrawnGrpprl, sizeof DrawnGrpprl); break;
  default: break;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return err == 0 ? EdrParser_Fkp_setNextRunText(w) : err;
}

// The style index of the current paragraph's style, added when new.
int styleIndex(EdrParser_Walk *w, int32_t characterSelector, uint16_t *istd) {
  static const uint16_t Unknown[] = {'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};
  const MSWord_ParagraphPrivData *p = w->paragraphData;
  uint16_t sti = p != nullptr ? p->sti : 4094;
  const uint16_t *name = p != nullptr && p->styleName != nullptr ? p->styleName : Unknown;
  Export_Stylesheet *sheet = w->tables->sheet;
  *istd = Export_Stylesheet_find(sheet, sti, name, w->paragraphStyle, 0);
  if (*istd != 4095) return 0;
  return Export_Stylesheet_add(sheet, sti, name, w->paragraphStyle, characterSelector, istd);
}

// The section modifiers of a rule appended to the SEPX being built.
int appendSepx(Edr *doc, int32_t id, int header, uint8_t **sepx, uint32_t *length) {
  if (id == 0) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleSheet_findRuleBySelector(doc, id, &rule);
  uint8_t *more = nullptr;
  uint32_t n = 0;
  if (err == 0 && rule != nullptr && !Edr_StyleRule_isEmpty(rule))
    err = MSWord_convertEdrPropertyToSepx(rule, &more, &n, header);
  Edr_StyleRule_destroy(rule);
  if (err == 0 && n > 0) {
    if (*sepx == nullptr) {
      *sepx = more;
      *length = n;
      return 0;
    }
    err = MSWord_exportAppendBuffer(more, n, sepx, length);
  }
  Pal_Mem_free(more);
  return err;
}

// The section modifiers the writer sets from the document, written or
// left out on purpose: the break kind, the title page, the header-story
// flags and the column count and widths.
int writerSetsSectionSprm(uint16_t code) {
  switch (code) {
  case 0x3009: case 0x300A: case 0x3014: case 0x500B: case 0x3005: case 0xF203: case 0xF204: return 1;
  default: return 0;
  }
}

// A SEPX's section modifier codes (at most 64 kept).
struct SectionCodes {
  uint16_t codes[64];
  int count;
};

int collectSectionCode(SprmInfo *s, int *, void *context) {
  SectionCodes *c = (SectionCodes *)context;
  if (c->count < 64) c->codes[c->count++] = s->sprm;
  return 0;
}

struct SectionKeep {
  const SectionCodes *written;
  uint8_t **sepx;
  uint32_t *length;
};

// Appends a source section modifier the writer neither set nor wrote.
int keepSourceSectionSprm(SprmInfo *s, int *stop, void *context) {
  SectionKeep *k = (SectionKeep *)context;
  if (s->sgc != 4 || writerSetsSectionSprm(s->sprm) || (s->spra == 6 && s->size > 255)) return 0;
  for (int i = 0; i < k->written->count; i++)
    if (k->written->codes[i] == s->sprm) return 0;
  uint8_t b[3 + 255];
  uint32_t n = 0;
  b[n++] = (uint8_t)s->sprm;
  b[n++] = (uint8_t)(s->sprm >> 8);
  if (s->spra == 6) b[n++] = (uint8_t)s->size;
  if (s->size > sizeof b - n) return 0;
  memcpy(b + n, s->operand, s->size);
  int err = MSWord_exportAppendBuffer(b, n + s->size, k->sepx, k->length);
  if (err != 0) *stop = 1;
  return err;
}

// Appends the source's section modifiers the writer does not set (page
// orientation, line numbering, page borders, page number restarts, the
// text grid and the like), as read.
int keepSourceSectionSprms(Edr *doc, Edr_Obj section, uint8_t **sepx, uint32_t *length) {
  const uint8_t *sprms = nullptr;
  uint32_t n = 0;
  MSWord_Edr_Section_getSourceSprms(doc, section, &sprms, &n);
  if (sprms == nullptr || n == 0 || n > 0x7FFFFFFF) return 0;
  SectionCodes written = {};
  int err = 0;
  if (*sepx != nullptr)
    err = MSWord_Sprm_traverseSprmInfo(*sepx, (int32_t)*length, Word_Ident8, collectSectionCode, &written);
  SectionKeep keep = {&written, sepx, length};
  if (err == 0) err = MSWord_Sprm_traverseSprmInfo(sprms, (int32_t)n, Word_Ident8, keepSourceSectionSprm, &keep);
  return err;
}

int sectionEnd(EdrParser_Walk *w, Edr *doc, Edr_Obj section) {
  int err = EdrParser_Fkp_setNextRunText(w);
  if (err == 0) err = EdrParser_Fkp_setNextParaText(w);
  if (err != 0) return err;
  if (w->story == Story_Headers) {
    count(w, 1);
    err = EdrParser_Fkp_setNextRunText(w);
    return err == 0 ? EdrParser_Fkp_setNextParaText(w) : err;
  }
  if (nextSiblingIsSection(doc, section)) count(w, 1);
  MSWord_ExportSED *sed = nullptr;
  err = MSWord_ExpMgr_addSED(w->x, w->sectionStart, w->cp, &sed);
  if (err != 0) return err;
  uint8_t *sepx = nullptr;
  uint32_t length = 0;
  err = appendSepx(doc, firstStyle(doc, section), 0, &sepx, &length);
  // How the section starts, where not on a new page.
  uint8_t bkc = MSWord_Edr_Section_getBreakKind(doc, section);
  if (err == 0 && bkc != 2) {
    const uint8_t start[3] = {0x09, 0x30, bkc};
    err = MSWord_exportAppendBuffer(start, sizeof start, &sepx, &length);
  }
  // The section's odd header and odd footer give the header distances.
  const MSWord_ExportTables *t = w->tables;
  if (t->headerIds != nullptr && 2 * w->nextHeaderPair + 1 < t->headerIdCount) {
    for (int i = 0; i < 2 && err == 0; i++) err = appendSepx(doc, t->headerIds[2 * w->nextHeaderPair + i], 1, &sepx, &length);
  }
  w->nextHeaderPair++;
  if (err == 0) err = keepSourceSectionSprms(doc, section, &sepx, &length);
  if (err == 0) err = MSWord_ExpMgr_Sepx_addSepx(sed, length, sepx);
  Pal_Mem_free(sepx);
  return err;
}

int paragraphEnd(EdrParser_Walk *w, Edr *doc, Edr_Obj paragraph) {
  uint16_t istd = 0;
  int err = styleIndex(w, 0, &istd);
  if (err != 0) return err;
  // The mark (a paragraph's or a cell's) as a run of its own in the
  // character properties it was read with.
  const int32_t markStyle = w->paragraphData != nullptr ? w->paragraphData->markStyle : 0;
  if (w->paragraphData != nullptr && w->paragraphData->rowMarkStyle != 0)
    w->rowMarkStyle = w->paragraphData->rowMarkStyle;
  if (markStyle != 0) {
    err = EdrParser_Fkp_setNextRunText(w);
    Export_Grpprl_removeAll(w->runMods);
    if (err == 0) err = Export_Stylesheet_diff(w->tables->sheet, istd, 0, markStyle, w->runMods);
    count(w, 1);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
    if (err != 0) return err;
  } else {
    count(w, 1);
  }
  Export_Grpprl *m = w->paraMods;
  Export_Grpprl_removeAll(m);
  uint8_t b[16];
  Export_put16(b, istd);
  err = Export_Grpprl_addPrl(m, b, 2);
  if (err == 0) err = Export_Stylesheet_diff(w->tables->sheet, istd, w->paragraphStyle, 0, m);
  if (err == 0 && w->inTable > 0) {
    static const uint8_t inCell[6] = {0x16, 0x24, 1, 0x47, 0x24, 0};
    err = Export_Grpprl_addPrl(m, inCell, 6);
  }
  if (err == 0 && w->inTable > 1) err = addNesting(m, w->inTable, endsCell(doc, paragraph), 0);
  uint32_t before = m->length;
  if (err == 0) err = EdrParser_Fkp_parseList(w, doc, paragraph);
  // A paragraph outside a list whose style puts it in one says so.
  if (err == 0 && m->length == before && Export_Stylesheet_styleHasList(w->tables->sheet, istd)) {
    static const uint8_t noList[4] = {0x0B, 0x46, 0, 0};
    err = Export_Grpprl_addPrl(m, noList, 4);
  }
  // A previous paragraph ended by a page break shares this paragraph's
  // properties: its list modifiers come too.
  Edr_Obj previous = nullptr;
  if (err == 0) (void)Edr_Obj_getPreviousSibling(doc, paragraph, &previous); // null when there is none
  if (err == 0 && previous != nullptr && groupType(doc, previous) == Group_Paragraph &&
      EdrParser_Paragraph_containsPageBreak(doc, previous))
    err = EdrParser_Fkp_parseList(w, doc, previous);
  if (previous != nullptr) Edr_Obj_releaseHandle(doc, previous);
  const MSWord_ParagraphPrivData *p = w->paragraphData;
  if (err == 0 && p != nullptr && p->outlineGiven) {
    b[0] = 0x40, b[1] = 0x26, b[2] = (uint8_t)p->outlineLevel;
    err = Export_Grpprl_addPrl(m, b, 3);
  }
  // A frame anchored on either side (3 on both: not positioned).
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

int EdrParser_Fkp_setNextRunText(EdrParser_Walk *w) {
  if (w->runStart >= w->runEnd) return 0;
  MSWord_ExportContext *x = w->x;
  int err = MSWord_ExpMgr_FKP_addCHPX(x, w->runStart, w->runEnd, w->runMods->length, w->runMods->bytes);
  if (err == 0) err = Export_Bte_addEntry(x->chpxBte, w->runStart, w->runEnd, x->chpxPage);
  Export_Grpprl_removeAll(w->runMods);
  w->runStart = w->runEnd;
  return err;
}

int EdrParser_Fkp_setNextParaText(EdrParser_Walk *w) {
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
  if (err == 0 && w->story == Story_Main && w->tables->lastParaMods != nullptr) {
    Export_Grpprl_removeAll(w->tables->lastParaMods);
    err = Export_Grpprl_append(w->tables->lastParaMods, m);
  }
  Export_Grpprl_removeAll(m);
  w->paraStart = w->paraEnd;
  return err;
}

int EdrParser_paragraphMark(EdrParser_Walk *w) {
  if (w->mode == Walk_Text) return mark(w, ParagraphMark);
  count(w, 1);
  return 0;
}

// A bookmark group of the main or a header story: its start (opening)
// or its limit at the characters counted so far.
int bookmarkEdge(EdrParser_Walk *w, Edr *doc, Edr_Obj group, int opening) {
  Export_Bookmark *marks = w->x->bookmarks;
  if (marks == nullptr || (w->story != Story_Main && w->story != Story_Headers)) return 0;
  uint16_t *name = nullptr;
  int err = Edr_Obj_getGroupNameString(doc, group, &name);
  if (err != 0 || name == nullptr || name[0] == 0) {
    Pal_Mem_free(name);
    return err == 1 ? 1 : 0; // an anchor without a name is no bookmark
  }
  int32_t index = 0;
  err = Export_Bookmark_getBookMarkIndex(marks, name, &index);
  Pal_Mem_free(name);
  if (err != 0) return err;
  if (opening) Export_Bookmark_setBookMarkFirst(marks, index, w->bookmarkBase + w->cp);
  else Export_Bookmark_setBookMarkLim(marks, index, w->bookmarkBase + w->cp);
  return 0;
}

int EdrParser_writeFkpPreCb(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  if (Edr_Obj_isText(doc, obj)) {
    if (w->objects > 0) return 0;
    uint16_t *text = nullptr;
    int32_t n = 0;
    int err = emitted(doc, obj, &text, &n);
    if (err == 0) count(w, n);
    Pal_Mem_free(text);
    return err;
  }
  int32_t type = groupType(doc, obj);
  if (isObject(type)) {
    int err = ++w->objects == 1 ? EdrParser_Fkp_setNextRunText(w) : 0;
    if (err != 0 || type != Group_Shape) return err;
    err = countMark(w);
    if (err == 0) {
      count(w, ShapeCodeLength);
      err = EdrParser_Fkp_setNextRunText(w);
    }
    return err == 0 ? countMark(w) : err;
  }
  if (type == Group_TextBox) {
    if (w->story == Story_Textboxes || w->story == Story_HeaderTextboxes) w->inTextbox = 1;
    else *skip = 1;
    return 0;
  }
  if (w->objects > 0) return 0;
  switch (type) {
  case Group_Anchor: return bookmarkEdge(w, doc, obj, 1);
  case Group_ColumnSection:
  case Group_Section: w->sectionStart = w->cp; break;
  case Group_PageBreak:
  case Group_PageNumber:
  case Group_Run: {
    if (EdrParser_TextGroup_isNumberText(doc, obj)) {
      *skip = 1;
      return 0;
    }
    int err = EdrParser_Fkp_setNextRunText(w);
    if (err == 0 && fieldsShown(w) && EdrParser_TextGroup_isField(doc, obj)) err = countOpenFields(w, doc, obj);
    return err;
  }
  case Group_Paragraph: {
    w->paragraphStyle = firstStyle(doc, obj);
    w->paragraphData = MSWord_Edr_Paragraph_getPrivData(doc, obj);
    int err = 0;
    if (w->pageBreakWritten) w->pageBreakWritten = 0;
    else err = EdrParser_Fkp_setNextParaText(w);
    return err == 0 ? EdrParser_Fkp_setNextRunText(w) : err;
  }
  case Group_Table: w->inTable++; break;
  case Group_Row: {
    for (int32_t i = 0; i < w->cells && i < Walk_MaxCells; i++) {
      Pal_Mem_free(w->cellStyles[i]);
      w->cellStyles[i] = nullptr;
    }
    w->cells = 0;
    break;
  }
  case Group_Cell:
    if (w->cellDepth < Walk_MaxDepth) w->cellStart[w->cellDepth] = w->cp;
    w->cellDepth++;
    break;
  default: break;
  }
  return 0;
}

int EdrParser_writeFkpPostCb(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)stop;
  EdrParser_Walk *w = (EdrParser_Walk *)data;
  int err = 0;
  int32_t type = groupType(doc, obj);
  if (isObject(type)) {
    w->objects--;
    return objectFkpEnd(w, doc, obj, type);
  }
  if (type == Group_TextBox) {
    if (!w->inTextbox) return 0;
    err = EdrParser_Fkp_setNextParaText(w);
    if (err == 0) {
      count(w, 1);
      err = EdrParser_Fkp_setNextParaText(w);
    }
    w->inTextbox = 0;
    return err;
  }
  if (w->objects > 0) return 0;
  switch (type) {
  case Group_Anchor: err = bookmarkEdge(w, doc, obj, 0); break;
  case Group_ColumnBreak: count(w, 1); break;
  case Group_ColumnSection:
  case Group_Section: err = sectionEnd(w, doc, obj); break;
  case Group_PageBreak:
  case Group_PageNumber:
  case Group_Run: {
    if (EdrParser_TextGroup_isNumberText(doc, obj)) break;
    Export_Grpprl_removeAll(w->runMods);
    err = runModifiers(w, doc, obj, true, w->runMods);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
    if (err == 0 && type == Group_PageBreak) {
      count(w, 1);
      w->pageBreakWritten = 1;
    }
    if (err == 0 && fieldsShown(w) && EdrParser_TextGroup_isField(doc, obj)) err = countCloseFields(w, doc, obj);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
    break;
  }
  case Group_Paragraph:
    if (!w->pageBreakWritten) err = paragraphEnd(w, doc, obj);
    break;
  case Group_Table: w->inTable--; break;
  case Group_Cell: {
    w->cellDepth--;
    int32_t start = w->cellDepth < Walk_MaxDepth ? w->cellStart[w->cellDepth] : -1;
    int folded = foldedCell(doc, obj);
    if (w->cp == start || !endsInParagraph(doc, obj)) {
      // The cell's own mark: a paragraph in the table of its own.
      err = EdrParser_Fkp_setNextRunText(w);
      if (err == 0) err = EdrParser_Fkp_setNextParaText(w);
      count(w, 1);
      static const uint8_t inCell[5] = {0, 0, 0x16, 0x24, 1};
      Export_Grpprl_removeAll(w->paraMods);
      if (err == 0) err = Export_Grpprl_addPrl(w->paraMods, inCell, 5);
      if (err == 0 && w->inTable > 1) err = addNesting(w->paraMods, w->inTable, !folded, 0);
      if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
      if (err == 0) err = EdrParser_Fkp_setNextParaText(w);
      if (err != 0) break;
    }
    if (folded) break; // described by the row's last cell
    if (w->cells < Walk_MaxCells) {
      int32_t *ids = nullptr;
      err = Edr_Obj_getGroupStyles(doc, obj, &ids);
      w->cellStyles[w->cells] = ids;
    }
    w->cells++;
    break;
  }
  case Group_Row: {
    err = EdrParser_Fkp_setNextRunText(w);
    if (err == 0) err = EdrParser_Fkp_setNextParaText(w);
    if (err != 0) break;
    // The row's end mark in the character properties it was read with
    // (kept with the row's last paragraph, as the reader keeps no row-end
    // paragraph).
    if (w->rowMarkStyle != 0) {
      Export_Grpprl_removeAll(w->runMods);
      err = Export_Stylesheet_diff(w->tables->sheet, 0, 0, w->rowMarkStyle, w->runMods);
      w->rowMarkStyle = 0;
    }
    count(w, 1);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(w);
    if (err != 0) break;
    static const int32_t none[1] = {0};
    const int32_t *lists[Walk_MaxCells];
    int32_t n = w->cells < Walk_MaxCells ? w->cells : Walk_MaxCells;
    for (int32_t i = 0; i < n; i++) lists[i] = w->cellStyles[i] != nullptr ? w->cellStyles[i] : none;
    uint8_t *row = nullptr;
    uint32_t length = 0;
    err = MSWord_builtSprmTDefTable(w->x, doc, firstStyle(doc, obj), lists, n, &row, &length);
    // A nested row ends with an inner row-end paragraph: its outer row-end
    // flag (the operand after the style and the in-table flag) is cleared.
    if (err == 0 && w->inTable > 1 && length > 7 && row[5] == 0x17 && row[6] == 0x24) row[7] = 0;
    if (err == 0) {
      Export_Grpprl_removeAll(w->paraMods);
      err = Export_Grpprl_addPrl(w->paraMods, row, length);
    }
    if (err == 0 && w->inTable > 1) err = addNesting(w->paraMods, w->inTable, 1, 1);
    Pal_Mem_free(row);
    break;
  }
  default: break;
  }
  return err;
}

// ---- list numbering.

namespace {

// The indent modifiers a list level carries from its paragraph's style.
const uint32_t IndentSprms[] = {0x840F, 0x8411, 0xC60D, 0};

// Level L of the paragraph's list with the paragraph's indents and the
// number run's character properties. *level is new.
int copiedLevel(EdrParser_Walk *w, Edr *doc, Edr_Obj paragraph, const Export_Lst *list, int L, Export_Lvl **level) {
  int err = Export_Lvl_copy(Export_Lst_getLvl(list, L), level);
  if (err != 0) return err;
  Export_Grpprl *mods = nullptr;
  err = Export_Grpprl_create(&mods);
  const Edr_StyleRule *rule = err == 0 ? MSWord_Export_findStyleRule(doc, firstStyle(doc, paragraph)) : nullptr;
  if (err == 0 && rule != nullptr) err = Export_Stylesheet_parseSprm(w->tables->sheet, &rule, IndentSprms, mods);
  if (err == 0 && mods->length > 0 && mods->length <= 255)
    err = Export_Lvl_setGrpprlPapx(*level, mods->bytes, (uint8_t)mods->length);
  uint16_t cch = 0;
  Export_Lvl_getXst(*level, &cch);
  if (err == 0 && !(cch == 0 && Export_Lvl_getIxchFollow(*level) == 2)) {
    // The number run: the first run or page break among the children.
    Edr_Obj child = nullptr;
    (void)Edr_Obj_getFirstChild(doc, paragraph, &child); // null when there is none
    while (child != nullptr) {
      int32_t type = groupType(doc, child);
      if (type == Group_Run || type == Group_PageBreak) break;
      Edr_Obj next = nullptr;
      (void)Edr_Obj_getNextSibling(doc, child, &next); // null when there is none
      Edr_Obj_releaseHandle(doc, child);
      child = next;
    }
    if (child != nullptr && EdrParser_TextGroup_isNumberText(doc, child)) {
      Export_Grpprl_removeAll(mods);
      err = Export_Stylesheet_buildGrpprl(w->tables->sheet, 2, firstStyle(doc, child), mods);
      if (err == 0 && mods->length > 0 && mods->length <= 255)
        err = Export_Lvl_setGrpprlChpx(*level, mods->bytes, (uint8_t)mods->length);
    }
    if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  }
  Export_Grpprl_destroy(mods);
  if (err != 0) {
    Export_Lvl_destroy(*level);
    *level = nullptr;
  }
  return err;
}

// The override index of level L as copied, against the list's own level
// and the overrides already made for the list. The copied level is taken.
int overrideIndex(Export_List *lists, Export_Lst *def, int L, Export_Lvl *copied, int32_t *index) {
  const int32_t lsid = Export_Lst_getLsid(def);
  *index = 0;
  if (Export_Lst_getLvl(def, L) == nullptr) {
    Export_Lst_setLvl(def, L, copied);
    for (int32_t i = 1; i <= Export_List_getNoOfLfo(lists); i++)
      if (Export_Lfo_getLsid(Export_List_getLfoByIndex(lists, i)) == lsid) {
        *index = i;
        return 0;
      }
    Export_Lfo *o = nullptr;
    int err = Export_Lfo_create(&o);
    if (err != 0) return err;
    Export_Lfo_setLsid(o, lsid);
    err = Export_List_addLfo(lists, o);
    if (err == 0) *index = Export_List_getNoOfLfo(lists);
    return err;
  }
  Export_Lfo *base = nullptr;
  for (int32_t i = Export_List_getNoOfLfo(lists); i >= 1 && base == nullptr; i--)
    if (Export_Lfo_getLsid(Export_List_getLfoByIndex(lists, i)) == lsid) {
      base = Export_List_getLfoByIndex(lists, i);
      *index = i;
    }
  Export_Lfo *candidate = nullptr;
  int err = Export_Lfo_create(&candidate);
  if (err != 0) {
    Export_Lvl_destroy(copied);
    return err;
  }
  Export_Lfo_setLsid(candidate, lsid);
  for (int l = 1; l < L && base != nullptr && err == 0; l++) {
    Export_LfoLvl *have = Export_Lfo_getLfoLvl(base, l), *copy = nullptr;
    if (have == nullptr) continue;
    err = Export_LfoLvl_copy(have, &copy);
    if (err == 0) err = Export_Lfo_addLfoLvl(candidate, l, copy);
  }
  const Export_LfoLvl *at = base != nullptr ? Export_Lfo_getLfoLvl(base, L) : nullptr;
  int cmp = Export_Lvl_cmp(Export_Lst_getLvl(def, L), copied);
  int reuse = 0, startOverride = 0;
  if (at != nullptr && Export_LfoLvl_isfFormatting(at)) {
    reuse = Export_Lvl_cmp(Export_LfoLvl_getLvl(at), copied) == 0;
    startOverride = !reuse && cmp == 1;
  } else if (at != nullptr && Export_LfoLvl_isfStartAt(at)) {
    if (cmp <= 1) {
      reuse = Export_LfoLvl_getIStartAt(at) == Export_Lvl_getIStartAt(copied);
      startOverride = !reuse;
    }
  } else {
    reuse = cmp == 0;
    startOverride = cmp == 1;
  }
  Export_LfoLvl *made = nullptr;
  if (err == 0 && !reuse) err = Export_LfoLvl_create(&made);
  if (err == 0 && made != nullptr) {
    if (startOverride) {
      Export_LfoLvl_setIStartAt(made, L, Export_Lvl_getIStartAt(copied));
    } else {
      Export_LfoLvl_setLvl(made, L, copied);
      copied = nullptr;
    }
    err = Export_Lfo_addLfoLvl(candidate, L, made);
  }
  Export_Lvl_destroy(copied);
  if (err != 0 || reuse || Export_Lfo_getClfolvl(candidate) == 0) {
    Export_Lfo_destroy(candidate);
    return err;
  }
  err = Export_List_addLfo(lists, candidate);
  if (err == 0) *index = Export_List_getNoOfLfo(lists);
  return err;
}

// Level L of a written override that stands for a source override, decided
// by the first of its paragraphs at that level: the list takes the level
// when it has none; otherwise the override gets a start value or the whole
// level where the copied level differs from the list's. The copied level is
// taken.
int decideLevel(Export_Lst *def, Export_Lfo *o, int L, Export_Lvl *copied) {
  if (Export_Lst_getLvl(def, L) == nullptr) {
    Export_Lst_setLvl(def, L, copied);
    return 0;
  }
  int cmp = Export_Lfo_getLfoLvl(o, L) != nullptr ? 0 : Export_Lvl_cmp(Export_Lst_getLvl(def, L), copied);
  Export_LfoLvl *made = nullptr;
  int err = cmp != 0 ? Export_LfoLvl_create(&made) : 0;
  if (err == 0 && made != nullptr) {
    if (cmp == 1) {
      Export_LfoLvl_setIStartAt(made, L, Export_Lvl_getIStartAt(copied));
    } else {
      Export_LfoLvl_setLvl(made, L, copied);
      copied = nullptr;
    }
    err = Export_Lfo_addLfoLvl(o, L, made);
  }
  Export_Lvl_destroy(copied);
  return err;
}

// A new override with the same list and level overrides as override index,
// for a source override of its own; *index becomes the new one's.
int copyOverride(Export_List *lists, int32_t *index) {
  const Export_Lfo *from = Export_List_getLfoByIndex(lists, *index);
  Export_Lfo *o = nullptr;
  int err = Export_Lfo_create(&o);
  if (err != 0) return err;
  Export_Lfo_setLsid(o, Export_Lfo_getLsid(from));
  for (int l = 1; l <= 9 && err == 0; l++) {
    const Export_LfoLvl *have = Export_Lfo_getLfoLvl(from, l);
    Export_LfoLvl *copy = nullptr;
    if (have == nullptr) continue;
    err = Export_LfoLvl_copy(have, &copy);
    if (err == 0) err = Export_Lfo_addLfoLvl(o, l, copy);
  }
  if (err != 0) {
    Export_Lfo_destroy(o);
    return err;
  }
  err = Export_List_addLfo(lists, o);
  if (err == 0) *index = Export_List_getNoOfLfo(lists);
  return err;
}

} // namespace

int EdrParser_Fkp_parseList(EdrParser_Walk *w, Edr *doc, Edr_Obj paragraph) {
  Export_Lst *list = nullptr;
  Export_List *lists = w->tables->lists;
  if (lists == nullptr) return 0;
  EdrParser_Paragraph_getList(doc, paragraph, &list);
  if (list == nullptr) return 0;
  int L = Export_Lst_findFirstValidLevel(list);
  if (L == 0 || Export_Lst_getLvl(list, L) == nullptr) return 0;
  int32_t sourceLsid = Export_Lst_getLsid(list);
  Export_Lst *def = Export_List_findLstById(lists, sourceLsid);
  int err = 0;
  if (def == nullptr) {
    err = Export_Lst_create(&def);
    if (err != 0) return err;
    Export_List_initialiseDefaultLst(lists, def);
    Export_Lst_setId(def, sourceLsid);
    Export_Lst_setLsid(def, sourceLsid);
    Export_Lst_setTplc(def, Export_Lst_getTplc(list));
    Export_Lst_setFRestartHdn(def, Export_Lst_getFRestartHdn(list));
    for (int i = 1; i <= 9; i++) Export_Lst_setRgistd(def, i, Export_Lst_getRgistd(list, i));
    err = Export_List_addLst(lists, def);
    if (err != 0) return err;
  }
  Export_Lvl *copied = nullptr;
  err = copiedLevel(w, doc, paragraph, list, L, &copied);
  int32_t index = 0;
  // The paragraphs of one source override keep one override, as the
  // source has them: one list, numbered on, even where their numbers'
  // look differs; another source override of the same list gets another.
  const MSWord_ParagraphPrivData *data = MSWord_Edr_Paragraph_getPrivData(doc, paragraph);
  const int32_t source = data != nullptr ? data->ilfo : 0;
  uint16_t levels = 0;
  int32_t kept = source != 0 ? Export_List_getSourceLfo(lists, source, &levels) : 0;
  if (kept != 0 && Export_Lfo_getLsid(Export_List_getLfoByIndex(lists, kept)) != Export_Lst_getLsid(def)) kept = 0;
  if (err == 0 && kept != 0) {
    index = kept;
    if (levels & (1u << L)) Export_Lvl_destroy(copied);
    else err = decideLevel(def, Export_List_getLfoByIndex(lists, kept), L, copied);
    if (err == 0) err = Export_List_setSourceLfo(lists, source, index, (uint16_t)(levels | 1u << L));
  } else if (err == 0) {
    err = overrideIndex(lists, def, L, copied, &index);
    if (err == 0 && source != 0 && index != 0) {
      if (Export_List_isLfoClaimed(lists, index)) err = copyOverride(lists, &index);
      if (err == 0) err = Export_List_setSourceLfo(lists, source, index, (uint16_t)(1u << L));
    }
  }
  // The level before the override, as Word writes them: a reader that
  // starts the list at sprmPIlfo takes a level given after it as no level.
  uint8_t b[5];
  Export_put16(b, 0x260A);
  b[2] = (uint8_t)(L - 1);
  if (err == 0) err = Export_Grpprl_addPrl(w->paraMods, b, 3);
  Export_put16(b, 0x460B);
  Export_put16(b + 2, (uint32_t)index);
  if (err == 0) err = Export_Grpprl_addPrl(w->paraMods, b, 4);
  return err;
}

// ---- the walks.

void EdrParser_initialiseText(EdrParser_Walk *w, MSWord_ExportContext *x, MSWord_ExportTables *tables, int story,
                              Export_Plcffld *fields, int32_t firstCp) {
  memset(w, 0, sizeof *w);
  w->mode = Walk_Text;
  w->story = story;
  w->x = x;
  w->doc = x->document;
  w->tables = tables;
  w->out = x->wordStream;
  w->fields = fields;
  w->firstCp = firstCp;
}

int EdrParser_initialiseFkp(EdrParser_Walk *w, int story, uint32_t firstFc) {
  MSWord_ExportContext *x = w->x;
  MSWord_ExportTables *tables = w->tables;
  memset(w, 0, sizeof *w);
  w->mode = Walk_Fkp;
  w->story = story;
  w->x = x;
  w->doc = x->document;
  w->tables = tables;
  w->runStart = w->runEnd = w->paraStart = w->paraEnd = firstFc;
  int err = Export_Grpprl_create(&w->runMods);
  return err == 0 ? Export_Grpprl_create(&w->paraMods) : err;
}

int EdrParser_finaliseFkp(EdrParser_Walk *w) {
  Export_Grpprl_destroy(w->runMods);
  Export_Grpprl_destroy(w->paraMods);
  w->runMods = w->paraMods = nullptr;
  for (int32_t i = 0; i < Walk_MaxCells; i++) {
    Pal_Mem_free(w->cellStyles[i]);
    w->cellStyles[i] = nullptr;
  }
  int open = w->fieldDepth != 0;
  w->mode = 0;
  return open ? Word_Err_FieldOpen : 0;
}

int EdrParser_finalise(EdrParser_Walk *w) {
  if (w == nullptr) return 0;
  if (w->mode == Walk_Fkp) return EdrParser_finaliseFkp(w);
  int open = (w->mode == Walk_Text) && w->fieldDepth != 0;
  w->mode = 0;
  return open ? Word_Err_FieldOpen : 0;
}

int EdrParser_walk(EdrParser_Walk *w, Edr_Obj root) {
  if (w->mode == Walk_Text)
    return Edr_traverseHandle(w->doc, EdrParser_writeTextPreCb, EdrParser_writeTextPostCb, w, 0, root);
  return Edr_traverseHandle(w->doc, EdrParser_writeFkpPreCb, EdrParser_writeFkpPostCb, w, 0, root);
}
