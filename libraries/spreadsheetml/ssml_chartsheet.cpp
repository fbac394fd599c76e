// Chart sheets: a sheet without cells whose page shows the chart of its
// drawing. The reader takes its drawing and VML relationships, custom views
// and header and footer; the sheet becomes a workbook sheet of chart kind
// and a page of fixed size in the document.
#include <string.h>

#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// The page takes this size whatever the sheet holds; Ssml_Chartsheet_addRule sets both as style
// lengths.
const int32_t PageWidth = 633733, PageHeight = 464650;

// Most elements go to the worksheet reader's functions, which keep their state on the context.
// Once stop is set, the remaining events of the parse are ignored.
void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  switch (Ssml_Utils_getStartTagId(c, name, attributes)) {
  case S_chartsheet: Ssml_Utils_pushElement(&c->stack, Ssml_El_Chartsheet); break;
  case S_customSheetViews: Ssml_Worksheet_addCustomSheetViews(c, attributes); break;
  case S_drawing: Ssml_Worksheet_drawingRel(c, attributes); break;
  case S_legacyDrawing: Ssml_Worksheet_vmlRel(c, attributes); break;
  case S_headerFooter:
    // The header and footer element goes on the stack only when the chart sheet itself is on top;
    // under another element it leaves the stack as it is.
    if (Ssml_Utils_peekElement(&c->stack) == Ssml_El_Chartsheet)
      Ssml_Utils_pushElement(&c->stack, Ssml_El_HeaderFooter);
    break;
  case S_oddHeader: Ssml_Worksheet_setHeader(c, attributes); break;
  case S_oddFooter: Ssml_Worksheet_setFooter(c, attributes); break;
  default: break;
  }
}

void XMLCALL endElement(void *user, const char *name) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  switch (Ssml_Utils_getEndTagId(c, name)) {
  case S_customSheetViews: Ssml_Worksheet_endCustomSheetViews(c); break;
  case S_headerFooter: Ssml_Worksheet_endHeaderFooter(c); break;
  case S_oddHeader: Ssml_Worksheet_endHeader(c); break;
  case S_oddFooter: Ssml_Worksheet_endFooter(c); break;
  default: break;
  }
}

int addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addLength(Edr_StyleRule *rule, int32_t type, int32_t length) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLength(&p, type, length);
  return Edr_StyleRule_addProperty(rule, &p);
}

} // namespace

void Ssml_Chartsheet_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, Ssml_Worksheet_characterDataHandler);
}

// Enters the sheet into the workbook as a chart under the name and state read for it. Without a
// current sheet record the result is Error_MissingArgument and currentSheet becomes null.
int Ssml_Chartsheet_createSheet(Ssml_Context *c) {
  if (c == nullptr) return Error_MissingArgument;
  CompactTable_Worksheet *sheet = nullptr;
  int err = c->sheet != nullptr ? CompactTable_Workbook_addChart(c->workbook, c->sheet->name, &sheet) : Error_MissingArgument;
  if (err == 0) err = CompactTable_Worksheet_setVisibility(sheet, c->sheet->state);
  if (c->sheet != nullptr) c->sheet->margins[0] = c->sheet->margins[2] = 0.1;
  c->currentSheet = sheet;
  return err;
}

// Makes the sheet's page group below the document root and styles it. On success the caller holds
// the handle in *group; on failure the handle is released and *group is null.
int Ssml_Chartsheet_addRule(Ssml_Context *c, Edr_Obj *group) {
  if (c == nullptr || group == nullptr || c->ooxml == nullptr) return Error_MissingArgument;
  *group = nullptr;
  Edr *doc = c->ooxml->document;
  Edr_Obj root = (Edr_Obj)c->ooxml->translationData;
  int err = Edr_Primitive_group(doc, root, 2, 0, group);
  if (err == 0 && Edr_getOnDemandLoading(doc)) {
    // Sections are numbered in the order they are added. The first call passes section 0 with
    // false, the second passes section 1 with true.
    err = Edr_setPlaceHolderState(doc, c->sectionCount, c->sectionCount > 0);
    c->sectionCount++;
  }
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  // A missing current sheet counts as visible. A visibility above 1 still makes a page, but with
  // display none, so the section count does not depend on it.
  bool visible = c->currentSheet == nullptr || c->currentSheet->visibility <= 1;
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, visible ? Edr_StyleV_Block : Edr_StyleV_None);
  if (err == 0) err = addLength(rule, Edr_StyleP_Width, PageWidth);
  if (err == 0) err = addLength(rule, Edr_StyleP_Height, PageHeight);
  if (err == 0 && c->theme != nullptr) {
    Edr_Style_Property p = {};
    // A palette that cannot be set up is no error: the page simply goes without it. The property
    // is destroyed on both paths.
    if (Drawingml_Theme_setupPalette(c->theme, &p) == 0) err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0) {
    // The group owns the rule from here on, even when the call returns an error. Clearing the
    // pointer keeps the destroy below from freeing it a second time.
    err = Edr_Obj_setGroupAttrStyleRule(doc, *group, rule); // taken over
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, *group);
    *group = nullptr;
  }
  return err;
}
