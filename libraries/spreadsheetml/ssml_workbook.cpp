// The workbook part: the workbook itself, one sheet record per sheet,
// the workbook views, the date system and the defined names, whose
// sheet-qualified absolute references become reference nodes that the
// sheets take over once they are read.
#include <string.h>

#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Reads an optional sign and the leading digits, and stops at the first other character: "12ab"
// gives 12, and text without digits gives 0. value must not be null.
int32_t readInt(const char *value) {
  long long v = 0;
  int sign = 1;
  const char *p = value;
  if (*p == '-') sign = -1, p++;
  else if (*p == '+') p++;
  // Once v reaches 0x80000000 further digits are skipped, so v cannot overflow however long the
  // number is.
  for (; *p >= '0' && *p <= '9'; p++)
    if (v < 0x80000000LL) v = v * 10 + (*p - '0');
  // Out-of-range values are clamped: "3000000000" gives 2147483647 and "-3000000000" gives
  // -2147483648.
  if (v > 0x7FFFFFFFLL) v = sign > 0 ? 0x7FFFFFFFLL : 0x80000000LL;
  return (int32_t)(sign * v);
}

// Records that the attribute was present as well as its value, so an explicit setting can be told
// from a default. An unrecognised value reads as 0 and still counts as given.
void readFlag(const char *value, int32_t *flag, int32_t *given) {
  *flag = Ssml_Utils_readBool(value, 0);
  *given = 1;
}

void startWorkbook(Ssml_Context *c) {
  // The workbook is made once for the context; a further workbook element leaves the existing one
  // alone.
  if (c->workbook != nullptr) return;
  int err = CompactTable_Workbook_create(1, &c->workbook);
  if (err == 0) err = SSheet_Palette_copyDefault(SSheet_PaletteSize, &c->workbook->palette[0][0]);
  if (err == 0) err = SSheet_Format_setDefaultFormats(c->workbook, c->ooxml->context);
  // Reached on success too, where err is 0 and Ssml_fail does nothing.
  Ssml_fail(c, err);
}

// Builds the record completely before linking it, so the sheet list never holds one that failed
// halfway.
void startSheet(Ssml_Context *c, const char **attributes) {
  Ssml_Sheet *s = (Ssml_Sheet *)Pal_Mem_calloc(1, sizeof *s);
  Ssml_SheetPropertiesData *props = Ssml_AttachedObj_SheetProperties_create();
  if (s == nullptr || props == nullptr) {
    Pal_Mem_free(s);
    Pal_Mem_free(props);
    return Ssml_fail(c, Error_OutOfMemory);
  }
  // 1 is the visible state, and stays when the state attribute is missing or has another value;
  // hidden gives 2 and veryHidden 3.
  s->state = 1;
  s->properties.kind = Ssml_Obj_SheetProperties;
  s->properties.data = props;
  // The properties cover the whole grid, counted from zero: 0xFFFFF is row 1048575 and 0x3FFF is
  // column 16383.
  s->properties.lastRow = 0xFFFFF;
  s->properties.lastColumn = 0x3FFF;
  int err = 0;
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "name") == 0) {
      // The field is null at first, so this matters only if the attribute comes again: the earlier
      // string is released before the pointer is overwritten.
      Pal_Mem_free(s->name);
      err = Ssml_Utils_toUnicode(value, strlen(value), &s->name);
      if (err == 0 && (s->name == nullptr || s->name[0] == 0)) err = Error_OutOfMemory;
    } else if (strcmp(name, "sheetId") == 0) {
      s->sheetId = readInt(value);
      // readInt gives 0 for text without digits, so a zero is accepted only when the attribute is
      // literally "0"; "abc" is an error.
      if (s->sheetId == 0 && strcmp(value, "0") != 0) err = Ssml_Err_BadSheetId;
    } else if (Ssml_Utils_isRelId(c, name)) {
      Pal_Mem_free(s->relId);
      err = Ssml_Utils_toUnicode(value, strlen(value), &s->relId);
      if (err == 0 && (s->relId == nullptr || s->relId[0] == 0)) err = Error_OutOfMemory;
    } else if (strcmp(name, "state") == 0) {
      if (strcmp(value, "hidden") == 0) s->state = 2;
      else if (strcmp(value, "veryHidden") == 0) s->state = 3;
    } else if (strcmp(name, "type") == 0) {
      if (strcmp(value, "chartsheet") == 0) s->kind = 1;
    }
  }
  if (err != 0) {
    // The record is not in the list yet, so it can be destroyed without unlinking anything.
    Ssml_Sheet_destroy(s);
    return Ssml_fail(c, err);
  }
  // Appending at the tail keeps the sheets in document order.
  if (c->sheetsTail != nullptr) c->sheetsTail->next = s;
  else c->sheetsHead = s;
  c->sheetsTail = s;
  Progress *progress = Edr_getProgress(c->ooxml->document);
  // Each sheet adds one to the progress maximum. Running out of memory here does not fail the
  // workbook.
  if (progress != nullptr && Progress_incrementMax(progress, 1, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

void startDefinedName(Ssml_Context *c, const char **attributes) {
  // The pushed code is what lets characters gather text and endElement finish the name. The buffer
  // is emptied next, so that no earlier text runs into this formula.
  Ssml_Utils_pushElement(&c->stack, Ssml_El_DefinedName);
  Ssml_Utils_freeTempBuffer(&c->text);
  const char *name = Ssml_Utils_attribute(attributes, "name");
  const char *local = Ssml_Utils_attribute(attributes, "localSheetId");
  if (name == nullptr) return;
  uint16_t *wide = nullptr;
  int err = Ssml_Utils_toUnicode(name, strlen(name), &wide);
  // The node goes in without a formula, because the text has not been read yet; endDefinedName
  // finds it again at the tail of the list. A missing localSheetId is stored as -1.
  if (err == 0) err = Ssml_AttachedObj_DefinedName_add(&c->names, wide, local != nullptr ? readInt(local) : -1, nullptr, 0);
  if (err != 0) {
    Pal_Mem_free(wide);
    Ssml_fail(c, err);
  }
}

// The sheet name of the segment before the '!' at bang (segment from
// start): a quoted name read back, or the earliest-starting sheet name
// ending at the '!'. *out null when there is none.
int sheetNameBefore(Ssml_Context *c, const char *start, const char *bang, uint16_t **out) {
  *out = nullptr;
  // Nothing stands before the '!', so there is no sheet name; that is success with *out null.
  if (bang == start) return 0;
  if (bang[-1] != '\'') {
    uint16_t *segment = nullptr;
    int err = Ssml_Utils_toUnicode(start, (size_t)(bang - start), &segment);
    if (err != 0) return err;
    size_t n = ustrlen(segment);
    const Ssml_Sheet *best = nullptr;
    // One past the largest possible start, so the first match is always taken.
    size_t bestStart = n + 1;
    for (const Ssml_Sheet *s = c->sheetsHead; s != nullptr; s = s->next) {
      if (s->name == nullptr) continue;
      size_t k = ustrlen(s->name);
      // Testing k against n first keeps segment + n - k inside the string.
      if (k == 0 || k > n || ustrcmp(segment + n - k, s->name) != 0) continue;
      // The earliest start is the longest name. For "SUM(My Sheet" with sheets "Sheet" and "My
      // Sheet", the starts are 7 and 4, so "My Sheet" wins.
      if (n - k < bestStart) best = s, bestStart = n - k;
      // This name fills the whole segment, and no other can start earlier.
      if (k == n) break;
    }
    Pal_Mem_free(segment);
    if (best != nullptr && (*out = ustrdup(best->name)) == nullptr) return Error_OutOfMemory;
    return 0;
  }
  // The shortest quoted name is one character between two quotes.
  if (bang - start < 3) return 0;
  // Backwards from the name's last character, skipping doubled quotes,
  // to the quote that opens it.
  const char *p = bang - 2;
  while (p >= start) {
    if (*p == '\'') {
      // A doubled quote belongs to the name and is stepped over as a pair. In 'It''s' the scan
      // passes s, the pair, t and I, and stops at the opening quote.
      if (p > start && p[-1] == '\'') {
        p -= 2;
        continue;
      }
      break;
    }
    p--;
  }
  // The scan ran past the start without an opening quote, so this is not a quoted name.
  if (p < start) return 0;
  uint16_t *name = nullptr;
  int err = Ssml_Utils_toUnicode(p + 1, (size_t)(bang - 1 - (p + 1)), &name);
  if (err != 0) return err;
  // Doubled quotes read as one.
  uint16_t *w = name;
  // Compacts in place: It''s becomes It's. The write position never passes the read position, so
  // one buffer is enough.
  for (const uint16_t *r = name; *r != 0; r++) {
    *w++ = *r;
    if (*r == '\'' && r[1] == '\'') r++;
  }
  *w = 0;
  *out = name;
  return 0;
}

// Copies the formula with each resolved reference replaced by "!REF!" and adds one node per
// replacement. If Sheet1 is a known sheet and a reference is found at $A$1, "Sheet1!$A$1*2"
// becomes "Sheet1!!REF!*2", and the new node carries the sheet name and the cell range.
void endDefinedName(Ssml_Context *c) {
  Ssml_Utils_popElement(&c->stack);
  // Unquoted sheet names are recognised by comparing them with the sheet list, so the sheets must
  // have been read before the names.
  if (c->sheetsHead == nullptr || c->names.tail == nullptr) {
    Ssml_Utils_freeTempBuffer(&c->text);
    return;
  }
  char *text = nullptr;
  int err = Ssml_Utils_claimTempBuffer(&c->text, &text);
  if (err != 0) return Ssml_fail(c, err);
  // Kept aside because each reference node added below becomes the new tail.
  Ssml_AttachedNode *first = c->names.tail;
  Ssml_DefinedNameData *fd = (Ssml_DefinedNameData *)first->data;
  first->firstRow = first->firstColumn = 0;
  first->lastRow = 0xFFFFF;
  first->lastColumn = 0x3FFF;
  size_t length = text != nullptr ? strlen(text) : 0;
  const char *pos = Ssml_AttachedObj_nextCellRef(text, length, 0);
  if (pos == nullptr) {
    Pal_Mem_free(text);
    return;
  }
  // The output grows as it needs: a replaced reference may be shorter
  // than its marker.
  Utf8buffer out;
  Utf8buffer_initialise(&out, 64);
  const char *read = text;
  int32_t n = 1;
  while (err == 0 && pos != nullptr) {
    const char *bang = pos - 1;
    uint16_t *sheetName = nullptr;
    err = sheetNameBefore(c, read, bang, &sheetName);
    // Copies everything since the last reference, including the sheet name and the '!'; only the
    // cell reference itself is replaced.
    if (err == 0) err = Utf8buffer_append(&out, read, (size_t)(pos - read));
    int32_t fc = 0, fr = 0, lc = 0, lr = 0;
    const char *end = nullptr;
    if (err == 0 && sheetName != nullptr && Ssml_Utils_resolveRefs(pos, &fc, &fr, &lc, &lr, &end) == 0) {
      err = Utf8buffer_append(&out, "!REF!", 5);
      // The name's own node gets a copy of the first reference's sheet name, since the original
      // string goes to the reference node below.
      if (err == 0 && n == 1 && (fd->sheetName = ustrdup(sheetName)) == nullptr) err = Error_OutOfMemory;
      if (err == 0) err = Ssml_AttachedObj_DefinedName_add(&c->names, fd->name, fd->localSheetId, nullptr, 0);
      if (err == 0) {
        Ssml_AttachedNode *node = c->names.tail;
        Ssml_DefinedNameData *d = (Ssml_DefinedNameData *)node->data;
        node->firstRow = fr, node->firstColumn = fc, node->lastRow = lr, node->lastColumn = lc;
        // Reference nodes are numbered from 1 in the order in which their markers appear in the
        // formula.
        d->referenceNumber = n++;
        d->sheetName = sheetName;
        // The node owns the string now; clearing the pointer keeps the free below from releasing
        // it.
        sheetName = nullptr;
        fd->referenceCount++;
      }
      read = end;
    } else {
      // The reference stays in the formula. Reading goes on from its first character, so it is
      // copied with the next piece or with the rest after the loop.
      read = pos;
    }
    Pal_Mem_free(sheetName);
    if (err == 0) pos = Ssml_AttachedObj_nextCellRef(read, length - (size_t)(read - text), 0);
  }
  // Adds what follows the last reference.
  if (err == 0) err = Utf8buffer_append(&out, read, length - (size_t)(read - text));
  char *formula = nullptr;
  int32_t formulaLength = 0;
  if (err == 0) {
    formulaLength = (int32_t)out.length;
    formula = Utf8buffer_toString(&out);
    if (formula == nullptr) err = Error_OutOfMemory;
  }
  Utf8buffer_finalise(&out);
  Pal_Mem_free(text);
  if (err != 0) return Ssml_fail(c, err);
  // The name's own node and its reference nodes stand together at the end of the list, so walking
  // from first reaches exactly these. They all point to the same formula block, which must be
  // released only once.
  for (Ssml_AttachedNode *node = first; node != nullptr; node = node->next) {
    Ssml_DefinedNameData *d = (Ssml_DefinedNameData *)node->data;
    d->formula = formula;
    d->formulaLength = formulaLength;
  }
}

// The tag id is asked for on every start tag, also those ignored here, because that call keeps the
// depth and the prefix bindings right.
void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  switch (Ssml_Utils_getStartTagId(c, name, attributes)) {
  case S_workbook: startWorkbook(c); break;
  case S_workbookPr:
    // Bit 2 of sheetFlags marks the 1904 date system. It is only ever set here, so a missing or
    // false attribute leaves the flags alone.
    if (Ssml_Utils_readBool(Ssml_Utils_attribute(attributes, "date1904"), 0)) c->sheetFlags |= 2;
    break;
  case S_workbookView: {
    Ssml_WorkbookView *view = Ssml_Workbook_createWorkbookViewInfo();
    if (view == nullptr) break;
    Ssml_Workbook_readWorkbookViewInfo(view, attributes);
    if (c->viewsTail != nullptr) c->viewsTail->next = view;
    else c->viewsHead = view;
    c->viewsTail = view;
    break;
  }
  case S_sheet: startSheet(c, attributes); break;
  case S_definedName: startDefinedName(c, attributes); break;
  default: break;
  }
}

void XMLCALL endElement(void *user, const char *name) {
  Ssml_Context *c = (Ssml_Context *)user;
  // The id call stands first so that it runs for every end tag; with the tests swapped, the depth
  // would drift whenever no name is open.
  if (Ssml_Utils_getEndTagId(c, name) == S_definedName && Ssml_Utils_peekElement(&c->stack) == Ssml_El_DefinedName)
    endDefinedName(c);
}

// The parser may deliver one text in several pieces, so each is appended. Text outside a defined
// name is ignored.
void XMLCALL characters(void *user, const char *text, int length) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c->stop || Ssml_Utils_peekElement(&c->stack) != Ssml_El_DefinedName) return;
  Ssml_fail(c, Ssml_Utils_createOrAppendChar(text, length, &c->text));
}

} // namespace

// Has the signature that Ssml_parsePart expects for setHandlers. The handlers cast the parser's
// user pointer to Ssml_Context, so it must be the context.
void Ssml_Workbook_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, characters);
}

// Fills in the values that hold when an attribute is missing. The Given fields stay 0 until the
// attribute is read, so a default of 1 can be told from a written one.
Ssml_WorkbookView *Ssml_Workbook_createWorkbookViewInfo(void) {
  Ssml_WorkbookView *v = (Ssml_WorkbookView *)Pal_Mem_calloc(1, sizeof *v);
  if (v == nullptr) return nullptr;
  v->showHorizontalScroll = v->showVerticalScroll = v->showSheetTabs = 1;
  v->xWindow = v->yWindow = 2147483647;
  v->windowWidth = v->windowHeight = v->tabRatio = v->firstSheet = v->activeTab = -1;
  v->autoFilterDateGrouping = 1;
  return v;
}

void Ssml_Workbook_readWorkbookViewInfo(Ssml_WorkbookView *v, const char **attributes) {
  if (v == nullptr || attributes == nullptr) return;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *name = attributes[i], *value = attributes[i + 1];
    if (strcmp(name, "visibility") == 0) {
      // An unrecognised value keeps what was there, which is 0 in a new view.
      v->visibility = strcmp(value, "visible") == 0 ? 1 : strcmp(value, "hidden") == 0 ? 2
                      : strcmp(value, "veryHidden") == 0 ? 3 : v->visibility;
    } else if (strcmp(name, "minimized") == 0) readFlag(value, &v->minimized, &v->minimizedGiven);
    else if (strcmp(name, "showHorizontalScroll") == 0)
      readFlag(value, &v->showHorizontalScroll, &v->showHorizontalScrollGiven);
    else if (strcmp(name, "showVerticalScroll") == 0)
      readFlag(value, &v->showVerticalScroll, &v->showVerticalScrollGiven);
    else if (strcmp(name, "showSheetTabs") == 0) readFlag(value, &v->showSheetTabs, &v->showSheetTabsGiven);
    else if (strcmp(name, "autoFilterDateGrouping") == 0)
      readFlag(value, &v->autoFilterDateGrouping, &v->autoFilterDateGroupingGiven);
    else if (strcmp(name, "xWindow") == 0) v->xWindow = readInt(value);
    else if (strcmp(name, "yWindow") == 0) v->yWindow = readInt(value);
    else if (strcmp(name, "windowWidth") == 0) v->windowWidth = (int16_t)readInt(value);
    else if (strcmp(name, "windowHeight") == 0) v->windowHeight = (int16_t)readInt(value);
    else if (strcmp(name, "tabRatio") == 0) v->tabRatio = (int16_t)readInt(value);
    else if (strcmp(name, "firstSheet") == 0) v->firstSheet = (int16_t)readInt(value);
    else if (strcmp(name, "activeTab") == 0) v->activeTab = (int16_t)readInt(value);
  }
}

// Frees one sheet and what it holds, but does not follow next: a caller walking the list must take
// next first. It also serves half-built sheets, whose unset pointers are null.
void Ssml_Sheet_destroy(Ssml_Sheet *s) {
  if (s == nullptr) return;
  Pal_Mem_free(s->name);
  Pal_Mem_free(s->relId);
  Pal_Mem_free(s->vmlPartName);
  Pal_Mem_free(s->oddHeader);
  Pal_Mem_free(s->oddFooter);
  Pal_Mem_free(s->rows);
  Pal_Mem_free(s->columns);
  // The properties node is part of the sheet's own block, so only its data is destroyed, and that
  // has to happen before the sheet is freed.
  Ssml_AttachedObj_destroyObjData(&s->properties);
  Pal_Mem_free(s);
}
