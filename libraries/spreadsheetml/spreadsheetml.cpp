// The .xlsx import driver: the workbook part, the theme, the styles and the
// shared strings into the workbook model, then the sheets in workbook
// order, then the fonts the workbook uses declared to the document.
#include <string.h>

#include "libraries/edr/events/edr_progress.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/excel/compact_table.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/excel/workbook.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Sheet task of the progress counters, and the whole-document task.
const int SheetTask = 1, DocumentTask = 2;

// Returns nothing, so a counter that fails does not end the import: out of memory is handed to
// Error_setIgnoreErrOom and dropped here.
void progress(Edr *doc, int task, int32_t n) {
  Progress *p = Edr_getProgress(doc);
  if (p != nullptr && Progress_increment(p, task, n) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Whether the package holds the part a relationship names (name null: its
// target has no path in the package). One it does not hold (kept outside
// it, or missing) is said in one line and left out; out of memory is left
// to the read that follows.
bool partHeld(Ssml_Context *c, const uint16_t *name, const char *what) {
  // The part is opened and closed at once, only to learn whether it can be. Errors other than out
  // of memory count as not held, so the caller drops the part and goes on.
  Opc_Part *part = nullptr;
  int err = name != nullptr ? Opc_Part_open(c->ooxml->package, name, &part) : Opc_Error_NotFound;
  if (part != nullptr && Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err == 0 || err == Error_OutOfMemory) return true;
  if (name != nullptr)
    Pal_Debug_report("Ssml: the %s part %S is not in the package: the workbook goes without it\n", what, name);
  else
    Pal_Debug_report("Ssml: the %s part lies outside the package: the workbook goes without it\n", what);
  return false;
}

// The part named by the first relationship of rels of the type, parsed by
// the reader; nothing when there is none, or when the package does not
// hold it.
int parseRelated(Ssml_Context *c, Opc_Rels *rels, const char *type, OoxmlTagId root, void (*setHandlers)(XML_Parser)) {
  // A null rels (a workbook without a relationship part) and a type no relationship carries both
  // return 0 without calling the reader. A caller that needs a result must look for traces of the
  // reader, as Ssml_translate does with sawStyles.
  if (rels == nullptr) return 0;
  uint16_t *name = nullptr;
  int err = Ooxml_Opc_getTargetName(rels, type, 1, &name);
  // Shared strings alone leave a mark in the context when they are left out, since cells refer to
  // them by index.
  bool strings = Pal_strcmp(type, "sharedStrings") == 0;
  if (err == Ooxml_Error_NoPath) {
    partHeld(c, nullptr, type); // says that it is left out
    if (strings) c->stringsLeftOut = 1;
    return 0;
  }
  if (err != 0 || name == nullptr) return err;
  if (!partHeld(c, name, type)) {
    if (strings) c->stringsLeftOut = 1;
    Pal_Mem_free(name);
    return 0;
  }
  err = Ssml_parsePart(c, name, root, setHandlers);
  Pal_Mem_free(name);
  return err;
}

int readTheme(Ssml_Context *c, Opc_Rels *rels) {
  if (rels == nullptr) return 0;
  uint16_t *name = nullptr;
  int err = Ooxml_Opc_getTargetName(rels, "theme", 1, &name);
  if (err != 0 || name == nullptr) return err;
  c->theme = (Drawingml_Theme *)Pal_Mem_calloc(1, sizeof *c->theme);
  if (c->theme == nullptr) err = Error_OutOfMemory;
  else if (Drawingml_Theme_initialise(c->theme, c->ooxml, name) == 0) err = Error_OutOfMemory;
  else err = Drawingml_Theme_parse(c->theme);
  // The theme keeps the name it was given until it is finalised.
  if (err != 0) {
    Pal_Mem_free(name);
    return err;
  }
  // On success the context takes over the name, and Ssml_translate frees it once the theme is
  // finalised.
  c->themePartName = name;
  return 0;
}

// The relationships of a sheet part; none when it has no relationship part.
int openSheetRels(Ssml_Context *c, const uint16_t *partName, Opc_Rels **rels) {
  *rels = nullptr;
  // With no relationship part *rels stays null and the result is 0. readSheetRelationships accepts
  // that null, while relTarget turns it into an error as soon as the sheet names an id.
  int err = Opc_Rels_open(c->ooxml->package, partName, rels);
  return err == Opc_Error_NotFound ? 0 : err;
}

// The absolute name of the target of a relationship id of rels.
int relTarget(Opc_Rels *rels, const uint16_t *id, Opc_Rel **out, uint16_t **name) {
  *name = nullptr;
  Opc_Rel *rel = nullptr;
  int err = rels != nullptr ? Opc_Rels_getRelById(rels, id, &rel) : 0;
  // An id without a relationship is an error here, as is any id when rels is null. The
  // relationship goes out through out even when its target fails to resolve, so the caller can
  // still examine it.
  if (err == 0 && rel == nullptr) err = Error_MissingArgument;
  if (err == 0) err = Ooxml_Opc_getAbsoluteRelTarget(rel, name);
  if (out != nullptr) *out = rel;
  return err;
}

// The parts a sheet names (drawing, VML drawing, tables), then the parts
// its relationships hold (hyperlink targets, pivot tables, comments).
int readRelatedParts(Ssml_Context *c, Opc_Rels *rels, uint16_t ***tableParts, int32_t *tableCount) {
  // Runs after the sheet part is parsed, which fills c->rels, and before the sheet is created.
  // Table parts are only resolved here; readSheet parses them once the sheet exists. The names and
  // their array belong to the caller, also after an error.
  int err = 0;
  Ssml_Sheet *sheet = c->sheet;
  int32_t ids = c->rels != nullptr ? c->rels->count : 0;
  // Sized for the case that each id is a table. With three ids, one a drawing and two tables,
  // three slots are allocated and tableCount ends at 2.
  if (sheet->kind == 0 && ids > 0) {
    *tableParts = (uint16_t **)Pal_Mem_calloc((size_t)ids, sizeof(uint16_t *));
    if (*tableParts == nullptr) return Error_OutOfMemory;
  }
  for (int32_t i = 0; i < ids && err == 0; i++) {
    const Ssml_RelEntry &e = c->rels->entries[i];
    uint16_t *name = nullptr;
    Opc_Rel *rel = nullptr;
    err = relTarget(rels, e.id, &rel, &name);
    // A drawing or table the package does not hold is left out.
    if (e.type == Ssml_Rel_Table || e.type == Ssml_Rel_VmlDrawing || e.type == Ssml_Rel_Drawing) {
      const char *what = e.type == Ssml_Rel_Table ? "table" : "drawing";
      bool skip = false;
      // A target outside the package shows in two ways: its name cannot be resolved, or it
      // resolves but the relationship is marked external. Both are reported and skipped.
      if (err == Ooxml_Error_NoPath || (err == 0 && rel != nullptr && Opc_Rel_getMode(rel) == Opc_Rel_External)) {
        Pal_Debug_report("Ssml: the %s %S lies outside the package: the sheet goes without it\n", what, e.id);
        skip = true;
      } else if (err == 0 && !partHeld(c, name, what)) {
        skip = true;
      }
      if (skip) {
        // The error is cleared because it would otherwise end the loop and, through readSheet, the
        // import.
        err = 0;
        Pal_Mem_free(name);
        continue;
      }
    }
    if (err != 0) break;
    switch (e.type) {
    case Ssml_Rel_Table:
      if (sheet->kind == 0) {
        (*tableParts)[(*tableCount)++] = name;
        // Ownership moves to the array; nulling name keeps the free at the end of the loop from
        // releasing it.
        name = nullptr;
      }
      break;
    case Ssml_Rel_VmlDrawing:
      // A sheet keeps one VML drawing. When a second id names another, the name, object list and
      // parser state of the first are released before the new part is read.
      Pal_Mem_free(sheet->vmlPartName);
      sheet->vmlPartName = name;
      name = nullptr;
      Ssml_Vml_destroyObjList(c);
      Vml_Info_destroy(c->vml);
      c->vml = nullptr;
      err = Vml_Info_create(c->ooxml->context, c->ooxml->document, c->prefixes, &c->vml);
      if (err == 0) err = Vml_startObject(c->vml);
      if (err == 0) err = Ssml_parsePart(c, sheet->vmlPartName, S_xml, Ssml_Vml_setHandlers);
      // Only a parse error is forgiven. The error and stop marks are reset so the context no
      // longer carries the failed parse, and the partly built objects go, leaving the sheet as if
      // it had named no VML drawing. Other errors, such as out of memory, still end the loop.
      if (err == Ooxml_Error_Parse) {
        // A broken VML drawing is left out.
        c->error = 0;
        c->stop = 0;
        err = 0;
        Vml_Info_destroy(c->vml);
        c->vml = nullptr;
        Ssml_Vml_destroyObjList(c);
        Pal_Mem_free(sheet->vmlPartName);
        sheet->vmlPartName = nullptr;
      }
      break;
    case Ssml_Rel_Drawing:
      // The first drawing wins: once c->drawing is set, further drawing ids are resolved but not
      // read. Parsing happens here, while placing the objects waits for the sheet's layout in
      // readSheet.
      if (c->drawing == nullptr) {
        err = Ssml_SsDrawing_initialise(&c->drawing, c->ooxml, name, Ssml_Worksheet_updateSheetSize, c);
        if (err == 0) err = Ssml_SsDrawing_parse(c->drawing);
      }
      break;
    default: break;
    }
    Pal_Mem_free(name);
  }
  return err;
}

// Walks all relationships of the part, not just the ids the sheet named, because pivot tables and
// comments are found by relationship type.
int readSheetRelationships(Ssml_Context *c, Opc_Rels *rels) {
  int err = 0;
  if (rels == nullptr) return 0;
  // The same rels has already served lookups by id, so the walk is set back to the first
  // relationship.
  Opc_Rels_rewind(rels);
  Opc_Rel *rel = nullptr;
  while (err == 0 && Opc_Rels_readRel(rels, &rel) == 0 && rel != nullptr) {
    uint16_t *name = nullptr;
    switch (Ssml_Rels_getType(Opc_Rel_getType(rel))) {
    case Ssml_Rel_Hyperlink:
      // The target is stored as written and not resolved to a part name, so name stays null. It is
      // matched by id against links already in c->hyperlinks, which is why the sheet must be
      // parsed first.
      err = Ssml_AttachedObj_Hyperlink_setTarget(&c->hyperlinks, Opc_Rel_getId(rel), Opc_Rel_getTarget(rel));
      break;
    case Ssml_Rel_PivotTable:
      err = Ooxml_Opc_getAbsoluteRelTarget(rel, &name);
      if (err == 0) err = Ssml_parsePart(c, name, S_pivotTableDefinition, Ssml_PivotTable_setHandlers);
      break;
    case Ssml_Rel_Comments:
      err = Ooxml_Opc_getAbsoluteRelTarget(rel, &name);
      if (err == 0) err = Ssml_Comments_read(c, name);
      break;
    default: break;
    }
    Pal_Mem_free(name);
  }
  return err;
}

// Called at the end of a sheet and again from destroyContext, so the pointers it frees itself are
// set to null and a second call finds nothing left to free.
void clearSheetState(Ssml_Context *c) {
  Ssml_SsDrawing_finalise(c->drawing);
  c->drawing = nullptr;
  Pal_Mem_free(c->ridCache.id);
  Pal_Mem_free(c->ridCache.name);
  memset(&c->ridCache, 0, sizeof c->ridCache);
  if (c->sheet != nullptr) {
    Pal_Mem_free(c->sheet->vmlPartName);
    c->sheet->vmlPartName = nullptr;
  }
  Ssml_Vml_destroyObjList(c);
  Vml_Info_destroy(c->vml);
  c->vml = nullptr;
  Ssml_Comments_destroyIndex(c);
  Ssml_Rels_destroy(c->rels);
  c->rels = nullptr;
  // Objects queued for a sheet that was not completed go with it.
  Ssml_AttachedList *lists[] = {&c->hyperlinks, &c->comments, &c->tables, &c->pivots, &c->panes};
  // Defined names are not among these lists: they belong to the workbook and must last until
  // destroyContext.
  for (Ssml_AttachedList *list : lists) {
    Ssml_AttachedObj_destroyList(list->head);
    // The tail is cleared with the head, since an append through a stale tail would write to a
    // freed node.
    list->head = list->tail = nullptr;
  }
  Ssml_Worksheet_reset(c, 1);
}

// One sheet record: its part found through the workbook relationships,
// read by its kind with the parts it names, and built into the document.
int readSheet(Ssml_Context *c, Opc_Rels *rels, Ssml_Sheet *sheet, int32_t *sheetNumber) {
  // A sheet without a relationship id, or whose id finds no relationship, is passed over with 0
  // and takes no number.
  if (sheet->relId == nullptr) return 0;
  Opc_Rel *rel = nullptr;
  int err = Opc_Rels_getRelById(rels, sheet->relId, &rel);
  if (err != 0 || rel == nullptr) return err;
  uint16_t *partName = nullptr;
  err = Ooxml_Opc_getAbsoluteRelTarget(rel, &partName);
  if (err != 0) return err;
  // Counted only once the part name resolves. If the second of three sheets has no relationship
  // id, the third gets number 2; if the second merely lacks its part in the package, it has used
  // number 2 and the third gets 3.
  int32_t number = ++*sheetNumber;
  c->currentSheet = nullptr;
  c->sheet = sheet;
  Ssml_Rels_destroy(c->rels);
  c->rels = nullptr;
  // The relationship type decides the kind, not the content of the part. An unknown type is an
  // error that ends the import, unlike a missing part.
  switch (Ssml_Rels_getType(Opc_Rel_getType(rel))) {
  case Ssml_Rel_Worksheet:
    sheet->kind = 0;
    err = Ssml_parsePart(c, partName, S_worksheet, Ssml_Worksheet_setHandlers);
    break;
  case Ssml_Rel_Chartsheet:
    sheet->kind = 1;
    err = Ssml_parsePart(c, partName, S_chartsheet, Ssml_Chartsheet_setHandlers);
    break;
  default: err = Ssml_Err_UnknownSheetKind; break;
  }
  // A sheet whose part is missing reads as a part without its root element.
  bool missing = err == Opc_Error_NotFound;
  if (missing) err = 0;
  if (err == 0 && (missing || (sheet->kind == 0 && !c->ws.started))) {
    // No worksheet element: nothing to show.
    clearSheetState(c);
    Pal_Mem_free(partName);
    c->sheet = nullptr;
    return 0;
  }
  Opc_Rels *sheetRels = nullptr;
  if (err == 0) err = openSheetRels(c, partName, &sheetRels);
  uint16_t **tableParts = nullptr;
  int32_t tableCount = 0;
  if (err == 0) err = readRelatedParts(c, sheetRels, &tableParts, &tableCount);
  // Kept apart from err, because a later step can fail after the sheet was created.
  bool created = false;
  if (err == 0) {
    err = sheet->kind == 1 ? Ssml_Chartsheet_createSheet(c) : Ssml_Worksheet_createSheet(c);
    created = err == 0;
  }
  if (created) {
    // The sheet keeps its part, by which a save finds it again.
    CompactTable_Worksheet *record = sheet->kind == 1 ? c->currentSheet : c->ws.entry;
    if (record != nullptr && record->sourcePart == nullptr && (record->sourcePart = ustrdup(partName)) == nullptr)
      err = Error_OutOfMemory;
  }
  if (created) {
    const CompactTable_TableSizes *layout = sheet->kind == 0 && c->ws.table != nullptr ? c->ws.table->sizes : nullptr;
    if (layout != nullptr && c->vmlAnchors != nullptr) Ssml_Vml_updateObjPositions(c->vmlAnchors, layout);
    // Margins become 16.16 fixed point, cut towards zero: 0.75 gives 49152 and 0.7 gives 45875.
    // The layout is null for a chart sheet.
    if (c->drawing != nullptr)
      err = Ssml_SsDrawing_process(c->drawing, layout, (int32_t)(sheet->margins[0] * 65536.0),
                                   (int32_t)(sheet->margins[2] * 65536.0));
  }
  // The loop runs to the end even after an error, because each name still has to be freed.
  for (int32_t i = 0; i < tableCount; i++) {
    if (err == 0 && created) err = Ssml_parsePart(c, tableParts[i], S_table, Ssml_Table_setHandlers);
    Pal_Mem_free(tableParts[i]);
  }
  Pal_Mem_free(tableParts);
  if (err == 0 && created && sheet->kind == 0) err = readSheetRelationships(c, sheetRels);
  // Follows readSheetRelationships, which reads the comments part.
  if (err == 0 && created && sheet->kind == 0 && c->ws.table != nullptr)
    err = Ssml_Vml_addCommentMarks(c, c->ws.table->sizes);
  Opc_Rels_discard(sheetRels);
  Pal_Mem_free(partName);
  if (created) {
    if (err == 0 && sheet->kind == 0) err = Ssml_Worksheet_completeSheet(c);
    if (err == 0) err = Ssml_Edr_createEdr(c, number);
  }
  clearSheetState(c);
  // Must be null on return. destroyContext frees the sheets before it calls clearSheetState, which
  // would otherwise write vmlPartName into a freed sheet.
  c->sheet = nullptr;
  return err;
}

// Only neighbours are compared: Arial, Arial, Calibri, Arial makes three declarations. Records
// without a name are stepped over and leave previous alone, so Arial, unnamed, Arial makes one.
int declareFonts(Ssml_Context *c) {
  int err = 0;
  const uint16_t *previous = nullptr;
  for (int32_t i = 0; i < c->fontCount && err == 0; i++) {
    const Ssml_Font *f = c->fonts[i];
    if (f == nullptr || !f->hasName || f->name[0] == 0) continue;
    // Fonts of one face usually follow each other: declare the face once.
    if (previous != nullptr && ustrcmp(previous, f->name) == 0) continue;
    err = Edr_declareFont(c->ooxml->document, f->name, nullptr);
    previous = f->name;
  }
  return err;
}

// Frees what the context owns except the workbook model. Whether the document has taken that over
// is known only to Ssml_translate, which handles it separately.
void destroyContext(Ssml_Context *c) {
  for (Ssml_WorkbookView *v = c->viewsHead; v != nullptr;) {
    Ssml_WorkbookView *next = v->next;
    Pal_Mem_free(v);
    v = next;
  }
  for (Ssml_Sheet *s = c->sheetsHead; s != nullptr;) {
    Ssml_Sheet *next = s->next;
    Ssml_Sheet_destroy(s);
    s = next;
  }
  clearSheetState(c);
  Ssml_Worksheet_freeAcrossSheets(c);
  Pal_Mem_free(c->derived);
  Ssml_Table_destroy(c->tableState);
  Ssml_Sst_destroy(c);
  Ssml_Stylesheet_destroy(c);
  Ssml_Utils_freeTempBuffer(&c->text);
  Ssml_Rels_destroy(c->rels);
  Ooxml_XmlnsScopes_finalise(&c->xmlnsScopes, c->prefixes);
  Ooxml_clearXmlns(c->prefixes);
  Ssml_AttachedList *lists[] = {&c->names, &c->hyperlinks, &c->comments, &c->tables, &c->pivots, &c->panes};
  // After clearSheetState only the defined names can still hold nodes; the other heads are null,
  // which destroyList accepts.
  for (Ssml_AttachedList *list : lists) Ssml_AttachedObj_destroyList(list->head);
  Pal_Mem_free(c);
}

} // namespace

int Spreadsheetml_initialise(void) { return 0; }
void Spreadsheetml_finalise(void) {}

int Spreadsheetml_translateDoc(Ooxml_Context *ooxml) { return Ssml_translate(ooxml, nullptr, nullptr); }

int Ssml_translate(Ooxml_Context *ooxml, void (*inspect)(const Ssml_Context *, int, void *), void *data) {
  if (ooxml == nullptr || ooxml->document == nullptr) return Error_MissingArgument;
  Ssml_Context *c = (Ssml_Context *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->ooxml = ooxml;
  c->editable = 1;
  c->stack.top = -1;
  c->locale = (void *)Pal_getLocale();
  Edr *doc = ooxml->document;
  progress(doc, DocumentTask, 1);
  if (Edr_getOnDemandLoading(doc)) Edr_setAgentContext(doc, doc);
  int err = Edr_setDocType(doc, 310);
  uint16_t *mainName = nullptr;
  if (err == 0) err = Ooxml_Opc_getMainTargetName(ooxml->package, &mainName);
  if (err == 0) err = Ssml_parsePart(c, mainName, S_workbook, Ssml_Workbook_setHandlers);
  // A parse can succeed without meeting a workbook element, so the model is checked separately.
  if (err == 0 && c->workbook == nullptr) err = Ssml_Err_NoWorkbook;
  if (err == 0 && c->sheetsHead == nullptr) err = Ssml_Err_NoSheets;
  bool attached = false;
  if (err == 0) {
    err = CompactTable_Workbook_addToEdr(c->workbook, doc);
    if (err == 0) {
      // From here the document owns the workbook. A later error leaves it attached with whatever
      // was read.
      attached = true;
      Url *source = nullptr;
      err = Edr_getSourceUrl(doc, &source);
      c->workbook->source = source;
    }
  }
  Opc_Rels *rels = nullptr;
  if (err == 0) {
    err = Opc_Rels_open(ooxml->package, mainName, &rels);
    // Without workbook relationships rels stays null: theme, styles and strings are passed over,
    // default styles are added, and the sheets are counted but not read.
    if (err == Opc_Error_NotFound) err = 0;
  }
  if (err == 0) err = readTheme(c, rels);
  if (err == 0) err = parseRelated(c, rels, "styles", S_styleSheet, Ssml_Stylesheet_setHandlers);
  if (err == 0 && !c->sawStyles) err = Ssml_Stylesheet_addDefaults(c);
  if (err == 0) err = Ssml_Stylesheet_createCtStyleRules(c);
  if (err == 0) err = parseRelated(c, rels, "sharedStrings", S_sst, Ssml_Sst_setHandlers);
  if (err == 0) {
    int32_t sheetNumber = 0, visited = 0, total = 0;
    for (Ssml_Sheet *s = c->sheetsHead; s != nullptr; s = s->next) total++;
    for (Ssml_Sheet *s = c->sheetsHead; s != nullptr && err == 0; s = s->next) {
      err = rels != nullptr ? readSheet(c, rels, s, &sheetNumber) : 0;
      visited++;
      // On an error the sheets not visited are counted too, so the task reaches its total. With 5
      // sheets and a failure at the second, 1 was added before and 1 + 5 - 2 = 4 is added now.
      progress(doc, SheetTask, err == 0 ? 1 : 1 + total - visited);
    }
    if (err == 0) err = Ssml_Worksheet_evaluateAcrossSheets(c);
  }
  // Finalised before its part name is freed, because the theme still refers to that name.
  if (c->theme != nullptr) {
    Drawingml_Theme_finalise(c->theme);
    Pal_Mem_free(c->theme);
    c->theme = nullptr;
  }
  Pal_Mem_free(c->themePartName);
  Opc_Rels_discard(rels);
  Pal_Mem_free(mainName);
  // A protected workbook is neither edited nor saved.
  if (err == 0 && c->editable) err = Edr_setSaveAsCallback(doc, Ssml_Save_saveAsCallback);
  const Edr_DocumentEditCallbacks *edit = Edr_Hooks_workbookEditCallbacks(doc);
  if (err == 0 && c->editable && edit != nullptr) err = Edr_setDocumentEditCallback(doc, edit);
  if (err == 0 && c->editable) err = declareFonts(c);
  // Called after failures too, while the context is still whole; the pointer it receives is dead
  // once this function returns.
  if (inspect != nullptr) inspect(c, err, data);
  // Picked out before destroyContext frees c. A workbook that never reached the document has no
  // other owner and is destroyed here.
  CompactTable_Workbook *unattached = attached ? nullptr : c->workbook;
  destroyContext(c);
  CompactTable_Workbook_destroy(unattached);
  return err;
}
