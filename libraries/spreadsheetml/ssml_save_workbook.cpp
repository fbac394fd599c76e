// The workbook, shared-strings, comments and note-drawing writers of the
// .xlsx save, and the defined names the sheets' objects keep.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

// A defined name as the sheets' objects now place its references.
struct Ssml_SaveName {
  uint16_t *name;
  // Counted as the source workbook counts its sheets, with -1 for a name of the whole workbook.
  // bookEnd looks names up by the source's own index, so this value stays unmapped even when
  // sheets have moved or gone.
  int32_t localSheetId;
  // Each reference stands as "!!REF!": the first '!' ends the sheet name and is kept, the five
  // characters after it are replaced. "Data!!REF!*2" holds one marker.
  char *formula; // the text with a marker per reference (owned)
  char **refs;   // the current text of reference k at refs[k - 1], or null
  // The number of markers in formula and the length of refs. It stays 0 until refs is allocated,
  // so freeNames can walk a half-built name.
  int32_t refCount;
  struct Ssml_SaveName *next;
};

namespace {

const char BookRelsNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char SstType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char VmlExcelNs[] = "urn:schemas-microsoft-com:office:excel";

// Returns a reference to the list head, because the callers also assign through it.
Ssml_SaveName *&namesOf(Ssml_SaveContext *ctx) { return ctx->names; }

// The next marker ('!' then "!REF!") at or after text, or null.
const char *nextMarker(const char *text) {
  // Six characters are matched but the second '!' is returned, so a caller copying up to the
  // result keeps the '!' behind the sheet name. The next search has to start five characters past
  // the result.
  for (const char *p = text; *p != 0; p++)
    if (p[0] == '!' && strncmp(p + 1, "!REF!", 5) == 0) return p + 1;
  return nullptr;
}

// The name's text with each marker replaced by its reference (a left-over
// marker becomes #REF!). A new string.
char *rebuild(const Ssml_SaveName *n) {
  Utf8buffer out;
  Utf8buffer_initialise(&out, 64);
  int err = 0;
  const char *read = n->formula;
  int32_t k = 0;
  // Marker k takes refs[k], counted from 0 here. With refs[0] = "$B$2" and refs[1] null,
  // "Data!!REF!+Data!!REF!" becomes "Data!$B$2+Data!#REF!". The null case is a reference for which
  // no sheet object was gathered.
  for (const char *m = nextMarker(read); m != nullptr && err == 0; m = nextMarker(read)) {
    err = Utf8buffer_append(&out, read, (size_t)(m - read));
    const char *ref = k < n->refCount && n->refs[k] != nullptr ? n->refs[k] : "#REF!";
    if (err == 0) err = Utf8buffer_append(&out, ref, strlen(ref));
    read = m + 5;
    k++;
  }
  if (err == 0) err = Utf8buffer_append(&out, read, strlen(read));
  // Null stands for a failed append or copy, which bookEnd reports as out of memory. The buffer is
  // finalised on both paths, and the caller frees the text.
  char *text = err == 0 ? Utf8buffer_toString(&out) : nullptr;
  Utf8buffer_finalise(&out);
  return text;
}

// The next pointer is read before its node is freed, and the head is cleared at the end, so a
// second call finds an empty list. Names left incomplete by a failed gather are handled too.
void freeNames(Ssml_SaveContext *ctx) {
  for (Ssml_SaveName *n = namesOf(ctx); n != nullptr;) {
    Ssml_SaveName *next = n->next;
    Pal_Mem_free(n->name);
    Pal_Mem_free(n->formula);
    for (int32_t i = 0; n->refs != nullptr && i < n->refCount; i++) Pal_Mem_free(n->refs[i]);
    Pal_Mem_free(n->refs);
    Pal_Mem_free(n);
    n = next;
  }
  namesOf(ctx) = nullptr;
}

// Scope and name both have to match, since the same name may exist once for the workbook and again
// for single sheets.
const Ssml_SaveName *findName(Ssml_SaveContext *ctx, const char *name, int32_t local) {
  for (const Ssml_SaveName *n = namesOf(ctx); n != nullptr; n = n->next)
    if (n->localSheetId == local && ustrcmputf8(n->name, name) == 0) return n;
  return nullptr;
}

/* ---- the workbook part ---- */

struct BookFilter {
  // Null when the root binds no prefix to that namespace; writeSheets then binds "r" itself.
  char *relsPrefix;  // the source's prefix of the relationships namespace
  char *nameText;    // the defined name being read: its name
  // The localSheetId as the source wrote it, or -1 when the attribute is missing.
  int32_t nameLocal;
  // Set only for a definedName that is being copied, so that bookEnd knows whose text to replace.
  bool inName;
  // The source's sheets in order, by relationship id: what a sheet-local
  // name's index counts.
  uint16_t **sourceSheets;
  int32_t sourceSheetCount, sourceSheetCapacity;
};

// Frees what the filter points to but not the filter itself, which lives on the stack of
// Ssml_Save_Workbook_savePart. A zeroed filter or one abandoned halfway through a parse can be
// passed.
void freeBook(BookFilter *f) {
  Pal_Mem_free(f->relsPrefix);
  Pal_Mem_free(f->nameText);
  for (int32_t i = 0; i < f->sourceSheetCount; i++) Pal_Mem_free(f->sourceSheets[i]);
  Pal_Mem_free(f->sourceSheets);
}

// Remembers a source sheet's relationship id (null kept as a gap).
int addSourceSheet(BookFilter *f, const char *relId) {
  // Capacity goes 8, 16, 32 and so on. The new pointer is stored only after the null test, so on
  // failure the old array still belongs to the filter and freeBook releases it.
  if (f->sourceSheetCount == f->sourceSheetCapacity) {
    int32_t capacity = f->sourceSheetCapacity == 0 ? 8 : f->sourceSheetCapacity * 2;
    auto **grown = (uint16_t **)Pal_Mem_realloc(f->sourceSheets, (size_t)capacity * sizeof(uint16_t *));
    if (grown == nullptr) return Error_OutOfMemory;
    f->sourceSheets = grown;
    f->sourceSheetCapacity = capacity;
  }
  // A sheet without an id still takes a slot. Leaving it out would shift the later indexes, and
  // sheet-local names would end up on the wrong sheet.
  uint16_t *id = nullptr;
  if (relId != nullptr && Ssml_Utils_toUnicode(relId, strlen(relId), &id) != 0) return Error_OutOfMemory;
  f->sourceSheets[f->sourceSheetCount++] = id;
  return 0;
}

// The new index of the source sheet at index, or -1 when it is gone.
int32_t newSheetIndex(Ssml_SaveContext *ctx, const BookFilter *f, int32_t index) {
  if (index < 0 || index >= f->sourceSheetCount || f->sourceSheets[index] == nullptr) return -1;
  // Walks the model's sheets in their present order and counts those that will be written. If the
  // source had rId1, rId2, rId3 and the first sheet was removed, index 2 (rId3) is found with n =
  // 1, while index 0 matches nothing and gives -1.
  int32_t n = 0;
  for (CompactTable_Worksheet *w = ctx->workbook->sheets; w != nullptr; w = w->next) {
    const Ssml_SaveSheet *s = nullptr;
    for (const Ssml_SaveSheet *e = ctx->sheetsHead; e != nullptr && s == nullptr; e = e->next)
      if (e->sheet == w) s = e;
    // writeSheets leaves out a sheet that has no save record, so it must not be counted here
    // either, or the result would disagree with the written order.
    if (s == nullptr) continue;
    // A sheet with no source part takes up a position but never matches, even if its new
    // relationship id equals one the source used.
    if (s->relId != nullptr && w->sourcePart != nullptr && ustrcmp(s->relId, f->sourceSheets[index]) == 0) return n;
    n++;
  }
  return -1;
}

int32_t sheetCount(Ssml_SaveContext *ctx) {
  int32_t n = 0;
  for (const Ssml_SaveSheet *e = ctx->sheetsHead; e != nullptr; e = e->next) n++;
  return n;
}

// chartState is borrowed for the filter while the workbook part is parsed with installBook, and is
// null again afterwards. The book handlers depend on it being set.
BookFilter *bookOf(Ssml_SaveContext *ctx) { return (BookFilter *)ctx->chartState; }

// Writes the whole sheets element, closing tag included, in the model's order. A null relsPrefix
// means nothing bound the relationships namespace further up, so "r" is bound on this element and
// used for the id attributes.
int writeSheets(Ssml_SaveContext *ctx, const char *relsPrefix) {
  int err = Ssml_Save_open(ctx, "sheets", nullptr);
  if (err == 0 && relsPrefix == nullptr) err = XmlWriter_attribute(ctx->writer, "xmlns:r", BookRelsNs);
  char idName[64];
  Pal_sprintf(idName, "%s:id", relsPrefix != nullptr ? relsPrefix : "r");
  int32_t n = 0;
  for (CompactTable_Worksheet *w = ctx->workbook->sheets; w != nullptr && err == 0; w = w->next) {
    // Counted before the record is looked up, so sheetId is the sheet's place in the model's list,
    // starting at 1. A sheet that is skipped leaves a gap, and the ids stay unique.
    n++;
    Ssml_SaveSheet *s = nullptr;
    for (Ssml_SaveSheet *e = ctx->sheetsHead; e != nullptr && s == nullptr; e = e->next)
      if (e->sheet == w) s = e;
    if (s == nullptr) continue;
    char *name = nullptr, *id = nullptr;
    err = Ssml_Save_utf8(w->name, &name);
    if (err == 0) err = Ssml_Save_utf8(s->relId, &id);
    char number[16];
    Pal_sprintf(number, "%d", n);
    const char *state = w->visibility == CompactTable_Hidden       ? "hidden"
                        : w->visibility == CompactTable_VeryHidden ? "veryHidden"
                                                                   : nullptr;
    // The list ends at a null name. A visible sheet passes a null value for state with the id pair
    // still behind it, so the value alone must not be taken for the end.
    const char *pairs[] = {"name", name != nullptr ? name : "", "sheetId", number, "state", state,
                           idName, id != nullptr ? id : "", nullptr};
    if (err == 0) err = Ssml_Save_leaf(ctx, "sheet", pairs);
    Pal_Mem_free(name);
    Pal_Mem_free(id);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

int writeWorkbookViews(Ssml_SaveContext *ctx) {
  // With no views the element is left out altogether, as bookViews may not be empty. Only a
  // workbook written without a source part gets here; otherwise bookStart copies the source's
  // views.
  if (ctx->viewsHead == nullptr) return 0;
  int err = Ssml_Save_open(ctx, "bookViews", nullptr);
  for (const Ssml_WorkbookView *v = ctx->viewsHead; v != nullptr && err == 0; v = v->next) {
    err = Ssml_Save_open(ctx, "workbookView", nullptr);
    // Indexed by the view's visibility, where 0 means it was not given; the range test below keeps
    // the null entry and other values out.
    static const char *const Visibility[] = {nullptr, "visible", "hidden", "veryHidden"};
    if (err == 0 && v->visibility >= 1 && v->visibility <= 3) err = Ssml_Save_attr(ctx, "visibility", Visibility[v->visibility]);
    // A flag is written only if it was given, and then also when it is 0, because an explicit 0
    // differs from an attribute left to its default.
    struct {
      int32_t given, value;
      const char *name;
    } flags[] = {{v->minimizedGiven, v->minimized, "minimized"},
                 {v->showHorizontalScrollGiven, v->showHorizontalScroll, "showHorizontalScroll"},
                 {v->showVerticalScrollGiven, v->showVerticalScroll, "showVerticalScroll"},
                 {v->showSheetTabsGiven, v->showSheetTabs, "showSheetTabs"}};
    for (const auto &f : flags)
      if (err == 0 && f.given) err = Ssml_Save_attr(ctx, f.name, f.value ? "1" : "0");
    // 2147483647 marks a position that was not given. Window positions can be negative, so -1 is a
    // real value here, unlike for the numbers below.
    if (err == 0 && v->xWindow != 2147483647) err = Ssml_Save_attrInt(ctx, "xWindow", v->xWindow);
    if (err == 0 && v->yWindow != 2147483647) err = Ssml_Save_attrInt(ctx, "yWindow", v->yWindow);
    // For these five, -1 means not given and 0 is written.
    struct {
      int16_t value;
      const char *name;
    } shorts[] = {{v->windowWidth, "windowWidth"}, {v->windowHeight, "windowHeight"}, {v->tabRatio, "tabRatio"},
                  {v->firstSheet, "firstSheet"},   {v->activeTab, "activeTab"}};
    for (const auto &s : shorts)
      if (err == 0 && s.value != -1) err = Ssml_Save_attrInt(ctx, s.name, s.value);
    if (err == 0 && v->autoFilterDateGroupingGiven)
      err = Ssml_Save_attr(ctx, "autoFilterDateGrouping", v->autoFilterDateGrouping ? "1" : "0");
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  return err;
}

// Copies the source workbook element by element, replacing what the model decides: the sheets
// list, the date system, sheet-local indexes and tab numbers. Depth is 1 at the root, so the
// workbook's direct children are at 2 and single sheets, names and views at 3.
void XMLCALL bookStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth++;
  BookFilter *f = bookOf(ctx);
  if (ctx->skipping) {
    const char *local = Ssml_Save_localName(ctx, name);
    // Output is off inside sheets, but the source's sheet elements are still read for their ids. A
    // skipped definedName has skipDepth 2, so this test holds only below sheets.
    if (ctx->depth == 3 && ctx->skipDepth == 1 && local != nullptr && strcmp(local, "sheet") == 0) {
      const char *id = nullptr;
      for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
        const char *colon = strchr(attributes[i], ':');
        if (colon != nullptr && strcmp(colon + 1, "id") == 0 && f->relsPrefix != nullptr &&
            strncmp(attributes[i], f->relsPrefix, (size_t)(colon - attributes[i])) == 0)
          id = attributes[i + 1];
      }
      Ssml_Save_fail(ctx, addSourceSheet(f, id));
    }
    return;
  }
  // Text gathered since the last tag is dropped when another element starts, so whitespace between
  // elements is not carried over.
  Ssml_Utils_freeTempBuffer(&ctx->text);
  int err = 0;
  const char *local = Ssml_Save_localName(ctx, name);
  if (ctx->depth == 1) {
    err = Ssml_Save_rootPrefix(ctx, attributes);
    int length = 0;
    if (err == 0) err = Ssml_Save_getNsPrefix(attributes, BookRelsNs, &f->relsPrefix, &length);
    // The strict variant of the format uses a different namespace for the same relationships, so
    // it is tried when the first one is not bound.
    if (err == 0 && f->relsPrefix == nullptr)
      err = Ssml_Save_getNsPrefix(attributes, "http://purl.oclc.org/ooxml/officeDocument/relationships", &f->relsPrefix,
                                  &length);
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (ctx->depth == 2 && local != nullptr && strcmp(local, "sheets") == 0) {
    // writeSheets has already closed the element. bookEnd therefore stops skipping when depth is
    // back at 1 and returns without ending anything. In the workbook schema sheets comes before
    // definedNames, so the source ids are known once the names are read.
    err = writeSheets(ctx, f->relsPrefix);
    ctx->skipping = 1;
    ctx->skipDepth = 1;
  } else if (ctx->depth == 2 && local != nullptr && strcmp(local, "workbookPr") == 0) {
    // The date system is the model's.
    err = XmlWriter_startElement(ctx->writer, name);
    // Whatever date1904 the source has is left out, and the attribute is added back only for a
    // 1904 model; its absence means the 1900 system.
    for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2)
      if (strcmp(attributes[i], "date1904") != 0) err = Ssml_Save_attr(ctx, attributes[i], attributes[i + 1]);
    if (err == 0 && Ssml_Save_is1904(ctx->workbook)) err = Ssml_Save_attr(ctx, "date1904", "1");
  } else if (ctx->depth == 3 && local != nullptr && strcmp(local, "definedName") == 0) {
    const char *n = Ssml_Utils_attribute(attributes, "name");
    const char *l = Ssml_Utils_attribute(attributes, "localSheetId");
    Pal_Mem_free(f->nameText);
    f->nameText = n != nullptr ? Ustring_strdup(n) : nullptr;
    // The source's index is kept for the lookup in bookEnd, while the mapped one goes into the
    // output. Swapping them would miss the gathered name or point it at another sheet.
    f->nameLocal = l != nullptr ? (int32_t)Pal_atoi(l) : -1;
    // A sheet's own name follows its sheet, and goes with it.
    int32_t moved = l != nullptr ? newSheetIndex(ctx, f, f->nameLocal) : -1;
    if (l != nullptr && moved < 0) {
      // Drops the element with its text. At depth 3 skipDepth becomes 2, the value bookEnd reaches
      // when it has counted this element's end.
      ctx->skipping = 1;
      ctx->skipDepth = ctx->depth - 1;
    } else {
      f->inName = true;
      err = XmlWriter_startElement(ctx->writer, name);
      for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
        if (strcmp(attributes[i], "localSheetId") == 0) err = Ssml_Save_attrInt(ctx, attributes[i], moved);
        else err = Ssml_Save_attr(ctx, attributes[i], attributes[i + 1]);
      }
    }
  } else if (ctx->depth == 3 && local != nullptr && strcmp(local, "workbookView") == 0) {
    // Tabs beyond the sheets left would name none.
    int32_t last = sheetCount(ctx) - 1;
    err = XmlWriter_startElement(ctx->writer, name);
    for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
      bool tab = strcmp(attributes[i], "activeTab") == 0 || strcmp(attributes[i], "firstSheet") == 0;
      // With two sheets left last is 1, so an activeTab of 4 is written as 1 and one of 0 stays.
      // With no sheets last is -1 and the source's values are kept.
      if (tab && last >= 0 && Pal_atoi(attributes[i + 1]) > last) err = Ssml_Save_attrInt(ctx, attributes[i], last);
      else err = Ssml_Save_attr(ctx, attributes[i], attributes[i + 1]);
    }
  } else {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void XMLCALL bookEnd(void *user, const char *) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  // Lowered before the tests below, so the end of an element opened at depth 3 is seen at depth 2.
  ctx->depth--;
  if (ctx->skipping) {
    if (ctx->depth == ctx->skipDepth) ctx->skipping = 0;
    return;
  }
  BookFilter *f = bookOf(ctx);
  int err = 0;
  if (f->inName && ctx->depth == 2) {
    f->inName = false;
    // A name that no sheet object refers to is not found, and its source text is written
    // unchanged.
    const Ssml_SaveName *n = f->nameText != nullptr ? findName(ctx, f->nameText, f->nameLocal) : nullptr;
    if (n != nullptr) {
      char *text = rebuild(n);
      if (text == nullptr) err = Error_OutOfMemory;
      // The text collected from the source has to be cleared first, since the call below may
      // append. Both steps come before Ssml_Save_endElement, while the element is still open.
      Ssml_Utils_freeTempBuffer(&ctx->text);
      if (err == 0) err = Ssml_Utils_createOrAppendChar(text, -1, &ctx->text);
      Pal_Mem_free(text);
    }
  }
  if (err == 0) err = Ssml_Save_endElement(ctx);
  Ssml_Save_fail(ctx, err);
}

void installBook(XML_Parser parser) { XML_SetElementHandler(parser, bookStart, bookEnd); }

// Writes nothing: it collects each workbookView into the context's list, from which
// writeWorkbookViews can write them later.
void XMLCALL viewsStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth++;
  // The root's prefix has to be known before Ssml_Save_localName is asked about any element.
  if (ctx->depth == 1) Ssml_Save_fail(ctx, Ssml_Save_rootPrefix(ctx, attributes));
  const char *local = Ssml_Save_localName(ctx, name);
  if (local == nullptr || strcmp(local, "workbookView") != 0) return;
  Ssml_WorkbookView *view = Ssml_Workbook_createWorkbookViewInfo();
  if (view == nullptr) return Ssml_Save_fail(ctx, Error_OutOfMemory);
  Ssml_Workbook_readWorkbookViewInfo(view, attributes);
  // Appending at the tail keeps the views in source order, which is the order they are written in.
  if (ctx->viewsTail != nullptr) ctx->viewsTail->next = view;
  else ctx->viewsHead = view;
  ctx->viewsTail = view;
}

void XMLCALL viewsEnd(void *user, const char *) { ((Ssml_SaveContext *)user)->depth--; }

void installViews(XML_Parser parser) { XML_SetElementHandler(parser, viewsStart, viewsEnd); }

/* ---- comments ---- */

CompactTable_AttachedObject *findComment(Ssml_SaveContext *ctx, int32_t row, int32_t column) {
  // A missing table and a sheet without comments both give null, the same answer as no match.
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  CompactTable_AttachedKind *list =
      table != nullptr ? CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_Comments_destructor) : nullptr;
  if (list == nullptr) return nullptr;
  CompactTable_AttachedObject *found = nullptr;
  // The list keeps the newest first: the last match is the first attached.
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) {
    // The data holds the cell where the comment was read, and the object holds the cell where it
    // is now. The search goes by the first; callers write the second.
    const auto *d = (const Ssml_CommentData *)CompactTable_attachedObjectData(o);
    if (d != nullptr && d->row == row && d->column == column) found = o;
  }
  return found;
}

// Copies the comments part while giving each comment its present cell. Text pending before a tag
// is flushed rather than dropped, because comment text has to survive the copy.
void XMLCALL commentsStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth++;
  if (ctx->skipping) return;
  if (ctx->depth == 1) Ssml_Save_fail(ctx, Ssml_Save_rootPrefix(ctx, attributes));
  const char *local = Ssml_Save_localName(ctx, name);
  int err = Ssml_Save_flushText(ctx);
  if (err == 0 && local != nullptr && strcmp(local, "comment") == 0) {
    const char *ref = Ssml_Utils_attribute(attributes, "ref");
    int32_t row = 0, column = 0;
    CompactTable_AttachedObject *o = nullptr;
    if (ref != nullptr) {
      err = Ssml_Utils_resolveRefs(ref, &column, &row, nullptr, nullptr, nullptr);
      if (err == 0) o = findComment(ctx, row, column);
    }
    // A comment without a ref, or with no object left at its source cell, is skipped together with
    // its children. An unreadable ref is an error instead.
    if (err == 0 && o == nullptr) {
      ctx->skipping = 1;
      ctx->skipDepth = ctx->depth - 1;
      Ssml_Utils_freeTempBuffer(&ctx->text);
    } else if (err == 0) {
      char cell[24];
      // Rows and columns count from 0. A comment read at B2 is looked up as row 1, column 1; if
      // its object now starts at row 2, the new ref is "B3".
      SSheet_Utils_getCellRefString(o->firstColumn, o->firstRow, 0, 0, cell);
      err = XmlWriter_startElement(ctx->writer, name);
      for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2)
        err = Ssml_Save_attr(ctx, attributes[i], strcmp(attributes[i], "ref") == 0 ? cell : attributes[i + 1]);
    }
  } else if (err == 0) {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void installComments(XML_Parser parser) { XML_SetElementHandler(parser, commentsStart, Ssml_Save_copyEnd); }

/* ---- note drawings ---- */

// The local name of a VML Excel element, or null.
const char *vmlLocal(Ssml_SaveVmlState *v, const char *name) {
  // A binding made on an inner element is tried before the one from the root. The ':' test keeps a
  // prefix "x" from matching "xy:Row". The result points into name and owns nothing.
  if (v->localPrefix != nullptr && strncmp(name, v->localPrefix, (size_t)v->localLength) == 0 &&
      name[v->localLength] == ':')
    return name + v->localLength + 1;
  if (v->prefix == nullptr) return nullptr;
  if (strncmp(name, v->prefix, (size_t)v->prefixLength) != 0 || name[v->prefixLength] != ':') return nullptr;
  return name + v->prefixLength + 1;
}

// An empty or missing buffer counts as blank too.
bool blank(const Ssml_TextBuffer *t) {
  for (size_t i = 0; t->text != nullptr && i < t->length; i++)
    if (t->text[i] != ' ' && t->text[i] != '\t' && t->text[i] != '\n' && t->text[i] != '\r') return false;
  return true;
}

// Copies a drawing while holding back the Row and Column of notes. Their numbers are only read,
// and vmlElement writes the present ones when the ClientData ends.
void XMLCALL vmlStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  Ssml_SaveVmlState *v = ctx->vml;
  int err = 0;
  v->depth++;
  // The first xml element's binding serves the whole part. On other elements a binding counts only
  // until that element ends, so its depth is remembered for vmlEnd.
  if (!ctx->partFlag && strcmp(name, "xml") == 0) {
    err = Ssml_Save_getNsPrefix(attributes, VmlExcelNs, &v->prefix, &v->prefixLength);
    ctx->partFlag = 1;
  } else if (v->localPrefix == nullptr) {
    err = Ssml_Save_getNsPrefix(attributes, VmlExcelNs, &v->localPrefix, &v->localLength);
    if (v->localPrefix != nullptr) v->localDepth = v->depth;
  }
  if (blank(&ctx->text)) Ssml_Utils_freeTempBuffer(&ctx->text);
  else if (err == 0) err = Ssml_Save_flushText(ctx);
  const char *local = vmlLocal(v, name);
  // No start tag is written, and the buffer is emptied so that it collects just the number.
  // vmlElement likewise ends these elements without writing. Outside a note both are copied like
  // other elements.
  if (err == 0 && local != nullptr && v->note && (strcmp(local, "Row") == 0 || strcmp(local, "Column") == 0)) {
    Ssml_Utils_freeTempBuffer(&ctx->text);
    return Ssml_Save_fail(ctx, err);
  }
  if (err == 0 && local != nullptr && strcmp(local, "ClientData") == 0) {
    const char *type = Ssml_Utils_attribute(attributes, "ObjectType");
    if (type != nullptr) v->note = strcmp(type, "Note") == 0;
    // Resets both for each ClientData, so a note that lacks Row or Column cannot take over the
    // cell of the note before it.
    v->row = v->column = -1;
  }
  if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  Ssml_Save_fail(ctx, err);
}

void vmlElement(Ssml_SaveContext *ctx, const char *name);

void XMLCALL vmlEnd(void *user, const char *name) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  Ssml_SaveVmlState *v = ctx->vml;
  // Has to run before the binding is released, because the closing name may use that very prefix.
  // Depth is lowered last, so that it still equals the value vmlStart stored for this element.
  vmlElement(ctx, name);
  // A binding made on the element ends with it.
  if (v->localPrefix != nullptr && v->depth == v->localDepth) {
    Pal_Mem_free(v->localPrefix);
    v->localPrefix = nullptr;
  }
  v->depth--;
}

// The end of an element: a note's row and column are the model's.
void vmlElement(Ssml_SaveContext *ctx, const char *name) {
  Ssml_SaveVmlState *v = ctx->vml;
  const char *local = vmlLocal(v, name);
  int err = 0;
  if (local != nullptr && v->note && (strcmp(local, "Row") == 0 || strcmp(local, "Column") == 0)) {
    // The number is read from the source text and kept in the state until the ClientData ends, as
    // both halves are needed to find the comment.
    const char *t = ctx->text.text != nullptr ? ctx->text.text : "";
    while (*t == ' ' || *t == '\t' || *t == '\n' || *t == '\r') t++;
    (local[0] == 'R' ? v->row : v->column) = (int32_t)Pal_atoi(t);
    Ssml_Utils_freeTempBuffer(&ctx->text);
    return;
  }
  if (local != nullptr && v->note && strcmp(local, "ClientData") == 0) {
    if (blank(&ctx->text)) Ssml_Utils_freeTempBuffer(&ctx->text);
    // The source's cell finds the object, and the object's present cell is written below. Without
    // a match the ClientData is closed with no Row or Column.
    CompactTable_AttachedObject *o = findComment(ctx, v->row, v->column);
    // The prefix in force here, of any length.
    const char *prefix = v->localPrefix != nullptr ? v->localPrefix : v->prefix;
    // Builds the qualified names, such as "x:Row" for the prefix "x". Both strings are freed below
    // whether or not the writing succeeds.
    char *row = o != nullptr ? Ssml_Save_createElement(prefix, "Row") : nullptr;
    char *column = o != nullptr ? Ssml_Save_createElement(prefix, "Column") : nullptr;
    if (o != nullptr && (row == nullptr || column == nullptr)) err = Error_OutOfMemory;
    if (err == 0 && o != nullptr) {
      char b[16];
      Pal_sprintf(b, "%d", o->firstRow);
      err = XmlWriter_startElement(ctx->writer, row);
      if (err == 0) err = XmlWriter_characters(ctx->writer, b, strlen(b));
      if (err == 0) err = XmlWriter_endElement(ctx->writer);
      Pal_sprintf(b, "%d", o->firstColumn);
      if (err == 0) err = XmlWriter_startElement(ctx->writer, column);
      if (err == 0) err = XmlWriter_characters(ctx->writer, b, strlen(b));
      if (err == 0) err = XmlWriter_endElement(ctx->writer);
    }
    Pal_Mem_free(row);
    Pal_Mem_free(column);
    // Cleared so that Row and Column elements outside a note's ClientData are copied as they
    // stand.
    v->note = 0;
  }
  if (blank(&ctx->text)) Ssml_Utils_freeTempBuffer(&ctx->text);
  if (err == 0) err = Ssml_Save_endElement(ctx);
  Ssml_Save_fail(ctx, err);
}

void installVml(XML_Parser parser) { XML_SetElementHandler(parser, vmlStart, vmlEnd); }

// With these empty handlers a parse produces no output and only shows whether the part is well
// formed.
void XMLCALL nothingStart(void *, const char *, const char **) {}
void XMLCALL nothingEnd(void *, const char *) {}
void installNothing(XML_Parser parser) { XML_SetElementHandler(parser, nothingStart, nothingEnd); }

} // namespace

/* ---- defined names ---- */

int Ssml_Save_gatherDefinedNames(Ssml_SaveContext *ctx, CompactTable *table) {
  // Called with a sheet's table, it adds that table's references to the names gathered so far. It
  // has to run before the workbook part is saved, because bookEnd takes the new texts from this
  // list. A null argument is no error.
  if (ctx == nullptr || table == nullptr) return 0;
  CompactTable_AttachedKind *list = CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_DefinedNameData_destructor);
  if (list == nullptr) return 0;
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) {
    const auto *d = (const Ssml_DefinedNameData *)CompactTable_attachedObjectData(o);
    if (d == nullptr || d->name == nullptr || d->formula == nullptr) continue;
    // An attached object stands for one reference of a name, so several objects, perhaps from
    // different tables, can share an entry. The first one seen supplies the formula.
    Ssml_SaveName *n = namesOf(ctx);
    while (n != nullptr && !(n->localSheetId == d->localSheetId && ustrcmp(n->name, d->name) == 0)) n = n->next;
    if (n == nullptr) {
      n = (Ssml_SaveName *)Pal_Mem_calloc(1, sizeof(Ssml_SaveName));
      if (n == nullptr) return Error_OutOfMemory;
      n->localSheetId = d->localSheetId;
      n->name = ustrdup(d->name);
      n->formula = Ustring_strdup(d->formula);
      // Linked in before the copies are checked, so that after a failure freeNames still finds and
      // releases the entry.
      n->next = namesOf(ctx);
      namesOf(ctx) = n;
      if (n->name == nullptr || n->formula == nullptr) return Error_OutOfMemory;
      int32_t markers = 0;
      for (const char *m = nextMarker(n->formula); m != nullptr; m = nextMarker(m + 5)) markers++;
      if (markers > 0 && (n->refs = (char **)Pal_Mem_calloc((size_t)markers, sizeof(char *))) == nullptr)
        return Error_OutOfMemory;
      n->refCount = markers;
    }
    int32_t k = d->referenceNumber;
    // Reference numbers start at 1. A name without markers, or a number beyond them, has no slot
    // to fill, but the name itself stays in the list.
    if (k <= 0 || k > n->refCount) continue;
    SSheet_CellRange range = {};
    range.firstRow = o->firstRow;
    range.firstColumn = o->firstColumn;
    range.lastRow = o->lastRow;
    range.lastColumn = o->lastColumn;
    // All four parts are written with '$', since a relative reference in a defined name would
    // shift with the cell that uses it.
    range.firstRowAbsolute = range.firstColumnAbsolute = range.lastRowAbsolute = range.lastColumnAbsolute = 1;
    // Columns run to 16383 and rows to 0xFFFFF (1048575). A range across all columns is whole
    // rows, kind 3; one down all rows is whole columns, kind 2. The entire sheet meets both tests
    // and takes the first. Otherwise a single cell is kind 0 and an area kind 1.
    if (o->firstColumn == 0 && o->lastColumn >= 16383) range.kind = 3;
    else if (o->firstRow == 0 && o->lastRow >= 0xFFFFF) range.kind = 2;
    else range.kind = o->firstRow == o->lastRow && o->firstColumn == o->lastColumn ? 0 : 1;
    char text[SSheet_Utils_MaxRangeRef];
    SSheet_Utils_getCompleteRefString(&range, text);
    // If two objects carry the same reference number, the later one in the list wins and the
    // earlier text is freed here.
    Pal_Mem_free(n->refs[k - 1]);
    n->refs[k - 1] = Ustring_strdup(text);
    if (n->refs[k - 1] == nullptr) return Error_OutOfMemory;
  }
  return 0;
}

void Ssml_Save_freeDefinedNames(Ssml_SaveContext *ctx) { freeNames(ctx); }

/* ---- the workbook ---- */

const uint16_t *Ssml_Save_Workbook_getDefaultName(void) {
  static const uint16_t Name[] = {'/', 'x', 'l', '/', 'w', 'o', 'r', 'k', 'b', 'o', 'o', 'k', '.', 'x', 'm', 'l', 0};
  return Name;
}

// Only reads the source's workbook views into the context; no part is written.
int Ssml_Save_Workbook_parsePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || partName == nullptr || ctx->source == nullptr) return Error_MissingArgument;
  return Ssml_Save_parsePart(ctx, partName, installViews);
}

int Ssml_Save_Workbook_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr) return Error_MissingArgument;
  const uint16_t *name = partName != nullptr ? partName : Ssml_Save_Workbook_getDefaultName();
  int err = Ssml_Save_createPart(ctx, name);
  // Up to here there is no open part to close. From here on, failures run through to
  // Ssml_Save_closePart below.
  if (err != 0) return err;
  uint16_t *type = ustrdupchar("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  if (type == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = Opc_addContentType(ctx->destination, Opc_ContentType_Override, type, name);
  Pal_Mem_free(type);
  // With a source part the workbook is filtered through bookStart and bookEnd. Without one a
  // minimal workbook is written from the model.
  if (err == 0 && partName != nullptr && ctx->source != nullptr) {
    BookFilter f = {};
    ctx->chartState = &f;
    err = Ssml_Save_parsePart(ctx, partName, installBook);
    // Cleared before the filter goes out of scope. freeBook runs after a failed parse too, since
    // the prefix, the last name and the sheet ids may already be allocated.
    ctx->chartState = nullptr;
    freeBook(&f);
  } else if (err == 0) {
    err = XmlWriter_defaultNamespace(ctx->writer, ctx->mainNamespace);
    if (err == 0) err = XmlWriter_namespace(ctx->writer, BookRelsNs, "r");
    if (err == 0) err = XmlWriter_startElement(ctx->writer, "workbook");
    if (err == 0 && Ssml_Save_is1904(ctx->workbook)) {
      const char *pairs[] = {"date1904", "1", nullptr};
      err = Ssml_Save_leaf(ctx, "workbookPr", pairs);
    }
    if (err == 0) err = writeWorkbookViews(ctx);
    if (err == 0) err = writeSheets(ctx, "r");
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  int closeErr = Ssml_Save_closePart(ctx);
  // The first error is the one returned. If closing also runs out of memory, that would be lost
  // behind it, so it is recorded separately.
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

/* ---- shared strings ---- */

namespace {

// A string's phonetic settings as read (see CompactTable_SharedString).
int writePhoneticPr(Ssml_SaveContext *ctx, uint32_t phonetic) {
  static const char *const types[] = {"halfwidthKatakana", "fullwidthKatakana", "Hiragana", "noConversion"};
  static const char *const alignments[] = {"noControl", "left", "center", "distributed"};
  // Type and alignment are 3-bit fields in which 0 means not given and 1 to 4 select a name: a
  // type field of 3 gives types[2], "Hiragana". Values 5 to 7 are left out.
  uint32_t type = (phonetic >> CompactTable_Phonetic_TypeShift) & 7;
  uint32_t alignment = (phonetic >> CompactTable_Phonetic_AlignmentShift) & 7;
  char font[16];
  Pal_sprintf(font, "%u", (unsigned)(phonetic & 0xFFFF));
  // Room for three pairs and the null that ends the list; the unused entries are already null.
  const char *pairs[7] = {};
  int n = 0;
  if (phonetic & CompactTable_Phonetic_FontGiven) pairs[n++] = "fontId", pairs[n++] = font;
  if (type >= 1 && type <= 4) pairs[n++] = "type", pairs[n++] = types[type - 1];
  if (alignment >= 1 && alignment <= 4) pairs[n++] = "alignment", pairs[n++] = alignments[alignment - 1];
  return Ssml_Save_leaf(ctx, "phoneticPr", pairs);
}

bool inlineString(const CompactTable_SharedString &s) { return s.extra == CompactTable_SharedString_Inline; }

} // namespace

// Strings marked inline are not counted, as they get no entry in the shared-strings part. A null
// workbook gives 0.
int32_t Ssml_Save_partStringCount(const CompactTable_Workbook *wb) {
  int32_t kept = 0;
  for (int32_t i = 0; wb != nullptr && i < wb->sharedStringCount; i++) kept += !inlineString(wb->sharedStrings[i]);
  return kept;
}

// Turns a model string index into its index in the written part, or -1 for an inline string. The
// index must be within the workbook's shared strings; it is not checked here.
int Ssml_Save_partStringIndex(Ssml_SaveContext *ctx, int32_t index, int32_t *out) {
  const CompactTable_Workbook *wb = ctx->workbook;
  if (!ctx->stringsIndexed) {
    int32_t n = wb->sharedStringCount;
    // The map is needed only if some string is inline; otherwise both numberings agree and it
    // stays null. For a shared, an inline and another shared string it holds 0, -1, 1, the order
    // in which Ssml_Save_Sst_savePart writes them.
    if (Ssml_Save_partStringCount(wb) != n) {
      ctx->stringIndexes = (int32_t *)Pal_Mem_malloc((size_t)n * sizeof(int32_t));
      if (ctx->stringIndexes == nullptr) return Error_OutOfMemory;
      for (int32_t i = 0, kept = 0; i < n; i++) ctx->stringIndexes[i] = inlineString(wb->sharedStrings[i]) ? -1 : kept++;
    }
    // Set only after success, so a failed allocation is tried again on the next call. Once set,
    // the map is not rebuilt, so the strings must not change any more.
    ctx->stringsIndexed = 1;
  }
  *out = ctx->stringIndexes != nullptr ? ctx->stringIndexes[index] : index;
  return 0;
}

int Ssml_Save_Sst_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr) return Error_MissingArgument;
  const CompactTable_Workbook *wb = ctx->workbook;
  int32_t kept = Ssml_Save_partStringCount(wb);
  // Nothing to write means no part, relationship or content type, and it is not an error.
  if (kept <= 0) return 0;
  uint16_t *fresh = nullptr;
  int err = 0;
  // A null name means the package has no such part yet, so its relationship and content type are
  // added as well. partName then points into fresh, which must live until the part is closed.
  if (partName == nullptr) {
    fresh = ustrdupchar("/xl/sharedStrings.xml");
    uint16_t *target = ustrdupchar("sharedStrings.xml");
    if (fresh == nullptr || target == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = Ssml_Save_addWorkbookRel(ctx, target, SstType, nullptr);
    if (err == 0)
      err = Ssml_Save_addContentType(ctx, fresh, "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    Pal_Mem_free(target);
    partName = fresh;
  }
  if (err == 0) err = Ssml_Save_createPart(ctx, partName);
  if (err != 0) {
    Pal_Mem_free(fresh);
    return err;
  }
  // The count attribute totals the uses of the kept strings, while uniqueCount is the number of
  // entries. Two strings used 3 and 5 times give 8 and 2.
  uint64_t count = 0;
  for (int32_t i = 0; i < wb->sharedStringCount; i++)
    if (!inlineString(wb->sharedStrings[i])) count += wb->sharedStrings[i].references;
  err = XmlWriter_defaultNamespace(ctx->writer, ctx->mainNamespace);
  if (err == 0) err = XmlWriter_startElement(ctx->writer, "sst");
  if (err == 0) err = Ssml_Save_attrInt(ctx, "count", (int64_t)count);
  if (err == 0) err = Ssml_Save_attrInt(ctx, "uniqueCount", kept);
  for (int32_t i = 0; i < wb->sharedStringCount && err == 0; i++) {
    const CompactTable_SharedString &s = wb->sharedStrings[i];
    if (inlineString(s)) continue;
    err = Ssml_Save_open(ctx, "si", nullptr);
    if (err == 0 && (s.runCount == 0 || s.runs == nullptr)) {
      char *text = nullptr;
      err = Ssml_Save_utf8(s.text, &text);
      if (err == 0) err = Ssml_Save_textElement(ctx, "t", text, Ssml_Save_needsPreserve(text));
      Pal_Mem_free(text);
    } else if (err == 0) {
      // Each run starts at its first unit; text before the first run goes
      // in the string's own font.
      int32_t length = s.text != nullptr ? ustrlen(s.text) : 0;
      // Round -1 stands for the text before the first run. "Hello world" with one run starting at
      // 6 gives "Hello " from round -1 and "world" from round 0, which ends at the length of 11.
      for (int32_t r = -1; r < (int32_t)s.runCount && err == 0; r++) {
        int32_t from = r < 0 ? 0 : (int32_t)s.runs[r].first;
        int32_t to = r + 1 < (int32_t)s.runCount ? (int32_t)s.runs[r + 1].first : length;
        // Run starts are held within the text, and a run that ends before it starts becomes empty,
        // so the copy below never reads past the string or gets a negative length.
        if (from > length) from = length;
        if (to > length) to = length;
        // When the first run starts at 0 there is no text before it, so no empty leading run is
        // written.
        if (r < 0 && to <= 0) continue;
        if (to < from) to = from;
        uint16_t *piece = ustrndup(s.text != nullptr ? s.text + from : (const uint16_t *)u"", (size_t)(to - from));
        char *text = nullptr;
        if (piece == nullptr) err = Error_OutOfMemory;
        if (err == 0) err = Ssml_Save_utf8(piece, &text);
        Pal_Mem_free(piece);
        if (err == 0) err = Ssml_Save_open(ctx, "r", nullptr);
        // Fonts are stored one higher than their index, 0 meaning none: a stored 3 writes font 2.
        // The leading text has no run entry, and the test on r keeps runs[-1] from being read.
        if (err == 0 && r >= 0 && s.runs[r].font != 0) {
          err = Ssml_Save_open(ctx, "rPr", nullptr);
          if (err == 0) err = Ssml_Save_Stylesheet_writeFontProps(ctx, (int)s.runs[r].font - 1);
          if (err == 0) err = Ssml_Save_close(ctx);
        }
        if (err == 0) err = Ssml_Save_textElement(ctx, "t", text, Ssml_Save_needsPreserve(text));
        if (err == 0) err = Ssml_Save_close(ctx);
        Pal_Mem_free(text);
      }
    }
    // Comes after the text or runs, where the schema places phoneticPr within si.
    if (err == 0 && (s.phonetic & CompactTable_Phonetic_Given)) err = writePhoneticPr(ctx, s.phonetic);
    if (err == 0) err = Ssml_Save_close(ctx);
  }
  if (err == 0) err = Ssml_Save_close(ctx);
  int closeErr = Ssml_Save_closePart(ctx);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  Pal_Mem_free(fresh);
  return err;
}

/* ---- comments and notes ---- */

int Ssml_Save_Comments_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  // The destination part has to be open before the parse, as the handlers write while they read.
  int err = Ssml_Save_createPart(ctx, partName);
  if (err != 0) return err;
  err = Ssml_Save_parsePart(ctx, partName, installComments);
  int closeErr = Ssml_Save_closePart(ctx);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

int Ssml_Save_Vml_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  // Drawings that are no well-formed XML are kept as they are.
  int err = Ssml_Save_parsePart(ctx, partName, installNothing);
  // The trial parse comes before the part is created, so a malformed drawing leaves no
  // half-written part and can be copied whole. Other errors end the save of this part.
  if (err == Ssml_Save_Err_Malformed) return Opc_copyPart(ctx->source, ctx->destination, partName);
  if (err != 0) return err;
  Ssml_SaveVmlState state = {};
  // The handlers reach the state through the context, so it is set before the second parse and
  // cleared before this function returns.
  ctx->vml = &state;
  err = Ssml_Save_createPart(ctx, partName);
  if (err == 0) {
    err = Ssml_Save_parsePart(ctx, partName, installVml);
    int closeErr = Ssml_Save_closePart(ctx);
    if (err == 0) err = closeErr;
    else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  // localPrefix is still set when the parse stopped inside the element that bound it; otherwise
  // vmlEnd has already released it.
  Pal_Mem_free(state.prefix);
  Pal_Mem_free(state.localPrefix);
  ctx->vml = nullptr;
  return err;
}
