// The .xlsx import driver: the workbook part, the theme, the styles and the
// shared strings into the workbook model, then the sheets in workbook
// order, then the fonts the workbook uses declared to the document.
#include <string.h>

#include "libraries/core/progress.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_services.h"
#include "libraries/excel/workbook.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Sheet task of the progress counters, and the whole-document task.
const int SheetTask = 1, DocumentTask = 2;

void progress(Edr *doc, int task, int32_t n) {
  Progress *p = Edr_getProgress(doc);
  if (p != nullptr && Progress_increment(p, task, n) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The part named by the first relationship of rels of the type, parsed by
// the reader; nothing when there is none.
int parseRelated(Ssml_Context *c, Opc_Rels *rels, const char *type, OoxmlTagId root, void (*setHandlers)(XML_Parser)) {
  if (rels == nullptr) return 0;
  uint16_t *name = nullptr;
  int err = Ooxml_Opc_getTargetName(rels, type, 1, &name);
  if (err != 0 || name == nullptr) return err;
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
  c->themePartName = name;
  return 0;
}

// One sheet record: its part found through the workbook relationships and
// its kind checked. Reading the sheets' contents is not built yet.
int readSheet(Ssml_Context *c, Opc_Rels *rels, Ssml_Sheet *sheet, int32_t *sheetNumber) {
  if (sheet->relId == nullptr) return 0;
  Opc_Rel *rel = nullptr;
  int err = Opc_Rels_getRelById(rels, sheet->relId, &rel);
  if (err != 0 || rel == nullptr) return err;
  uint16_t *partName = nullptr;
  err = Ooxml_Opc_getAbsoluteRelTarget(rel, &partName);
  if (err != 0) return err;
  (*sheetNumber)++;
  c->currentSheet = nullptr;
  c->sheet = sheet;
  switch (Ssml_Rels_getType(Opc_Rel_getType(rel))) {
  case Ssml_Rel_Worksheet: sheet->kind = 0; break;
  case Ssml_Rel_Chartsheet: sheet->kind = 1; break;
  default: err = Ssml_Err_UnknownSheetKind; break;
  }
  Pal_Mem_free(partName);
  c->sheet = nullptr;
  return err;
}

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
  Ssml_Sst_destroy(c);
  Ssml_Stylesheet_destroy(c);
  Ssml_Utils_freeTempBuffer(&c->text);
  Ssml_Rels_destroy(c->rels);
  Ooxml_clearXmlns(c->prefixes);
  Ssml_AttachedList *lists[] = {&c->names, &c->hyperlinks, &c->comments, &c->tables, &c->pivots, &c->panes};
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
  if (err == 0 && c->workbook == nullptr) err = Ssml_Err_NoWorkbook;
  if (err == 0 && c->sheetsHead == nullptr) err = Ssml_Err_NoSheets;
  bool attached = false;
  if (err == 0) {
    err = CompactTable_Workbook_addToEdr(c->workbook, doc);
    if (err == 0) {
      attached = true;
      Url *source = nullptr;
      err = Edr_getSourceUrl(doc, &source);
      c->workbook->source = source;
    }
  }
  Opc_Rels *rels = nullptr;
  if (err == 0) {
    err = Opc_Rels_open(ooxml->package, mainName, &rels);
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
      progress(doc, SheetTask, err == 0 ? 1 : 1 + total - visited);
    }
  }
  if (c->theme != nullptr) {
    Drawingml_Theme_finalise(c->theme);
    Pal_Mem_free(c->theme);
    c->theme = nullptr;
  }
  Pal_Mem_free(c->themePartName);
  Opc_Rels_close(rels);
  Pal_Mem_free(mainName);
  // Saving and editing a workbook are not built yet; its fonts are declared.
  if (err == 0 && c->editable) err = declareFonts(c);
  if (inspect != nullptr) inspect(c, err, data);
  CompactTable_Workbook *unattached = attached ? nullptr : c->workbook;
  destroyContext(c);
  CompactTable_Workbook_destroy(unattached);
  return err;
}
