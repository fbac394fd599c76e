// A read sheet into the document: a section group under the root with the
// sheet's style rule, the sheet's table, its header and footer, the shapes
// of its drawing and the shapes of its VML drawing; and the relationship
// service the shapes use while they are drawn.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_chart.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_edr.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Converts inches to 16.16 fixed point, truncating toward zero: 0.75 becomes 49152. The range test
// is written as a negated "inside" check so that a NaN, which fails both comparisons, also gives
// 0; casting such a value or one out of range to int32_t would be undefined.
int32_t marginUnits(double inches) {
  double v = inches * 65536.0;
  if (!(v > -2147483647.0 && v < 2147483647.0)) return 0;
  return (int32_t)v;
}

// The nine text-level rules shapes of a drawing start from.
int addTextLevelRules(Ssml_Context *c) {
  Edr *doc = c->ooxml->document;
  int err = 0;
  for (int level = 1; level <= 9 && err == 0; level++) {
    // Each level gets its own rule, selected by the level's type name. The first error ends the
    // loop, and levels already added stay in the style sheet.
    int32_t name = 0;
    err = DrawingML_getTxLevelRef(doc, level, &name);
    Edr_StyleRule *rule = nullptr;
    if (err == 0) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = Edr_StyleRule_setTypeSelector(rule, name);
    Edr_Style_Property p = {};
    if (err == 0) {
      Edr_Style_setPropertyType(&p, Edr_StyleP_FontWeight, Edr_StyleV_Normal);
      err = Edr_StyleRule_addProperty(rule, &p);
    }
    if (err == 0) {
      Edr_Style_setPropertyType(&p, Edr_StyleP_FontStyle, Edr_StyleV_Normal);
      err = Edr_StyleRule_addProperty(rule, &p);
    }
    if (err == 0) {
      Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, 10012);
      err = Edr_StyleRule_addProperty(rule, &p);
    }
    if (err == 0) {
      // The standard colour is looked up by index and then laid out as red, green, blue, alpha,
      // the byte order handed to the property setter.
      Edr_Style_Color colour = {};
      Edr_Style_setStandardColor(&colour, 1);
      uint8_t rgba[4] = {colour.r, colour.g, colour.b, colour.a};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, rgba);
      err = Edr_StyleRule_addProperty(rule, &p);
    }
    if (err == 0) {
      // Unlike the plain values set before it, this property carries a heap string, so it is
      // destroyed once the rule has been offered it, whether or not the add succeeded.
      uint16_t *arial = ustrdupchar("Arial");
      if (arial == nullptr) {
        err = Error_OutOfMemory;
      } else {
        Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, arial, ustrlen(arial));
        err = Edr_StyleRule_addProperty(rule, &p);
        Edr_Style_destroyProperty(&p);
      }
    }
    if (err == 0) err = Edr_StyleSheet_addRule(c->styleSheet, &rule);
    // Reached on failing passes too, so a rule that was created but not added is not left behind.
    Edr_StyleRule_destroy(rule);
  }
  return err;
}

// A graphic frame holding a chart: the chart part it names, read by the
// chart reader into the group at the frame's placed box, positioned there.
// -1 when o is no placed chart frame (drawn as a shape), else the result.
int drawChartFrame(Ssml_Context *c, Edr_Obj group, Ssml_DrawingObject *o) {
  const char *uri = Drawingml_AutoShape_getDrawingType(&o->shape, 1);
  // The box is used below, so an object without a placed box is left to the shape path, as is a
  // frame whose type is missing or not the chart namespace.
  if (!o->placed || uri == nullptr || strcmp(uri, "http://schemas.openxmlformats.org/drawingml/2006/chart") != 0)
    return -1;
  // Walks the siblings from the first parsed node and takes the first chart element. When there is
  // none, the id stays null and the result is a chart error, not -1, so the frame is not retried
  // as a shape.
  NodeMngr_Node *chart = o->shape->parser.manager.first;
  while (chart != nullptr && chart->tagId != Drawingml_tags()->C_chart) chart = chart->next;
  const char *id = chart != nullptr ? Drawingml_attr(chart, "id") : nullptr;
  // Holds a part name of up to 511 bytes plus its terminator. A longer one makes resolveRId return
  // 0, which is handled here like an unresolved id.
  char name[512];
  int needed = 0;
  if (id == nullptr || !resolveRId(c, id, name, (int)sizeof name, &needed)) return Drawingml_Error_Chart;
  uint16_t *part = ustrdupchar(name);
  if (part == nullptr) return Error_OutOfMemory;
  Drawingml_Chart *model = nullptr;
  int err = Drawingml_Chart_create(&model, c->theme, c->ooxml, part);
  if (err == 0) err = Drawingml_Chart_emitEdr(model, c->ooxml->document, group, o->box, 1);
  Drawingml_Chart_destroy(model);
  Pal_Mem_free(part);
  return err;
}

// Each top-level object of the drawing into a group of its own.
int emitDrawing(Ssml_Context *c, Edr_Obj section) {
  Ssml_SsDrawing *drawing = c->drawing;
  int32_t n = Ssml_SsDrawing_objectCount(drawing);
  // Leaving before the text-level rules keeps an empty drawing from adding any to the style sheet.
  if (n == 0) return 0;
  Edr *doc = c->ooxml->document;
  int err = addTextLevelRules(c);
  for (int32_t i = 0; i < n && err == 0; i++) {
    Ssml_DrawingObject *o = Ssml_SsDrawing_object(drawing, i);
    if (o == nullptr || o->shape == nullptr) continue;
    // Theme, service handler and target group must all be set before drawing. The handler receives
    // c itself, and resolveRId looks ids up against c->drawing, so that must still be this drawing
    // when the shape asks.
    if (c->theme != nullptr) err = Drawingml_AutoShape_addTheme(o->shape, c->theme);
    if (err == 0)
      err = Drawingml_AutoShape_registerServiceHandler(o->shape, 0, reinterpret_cast<Drawingml_ServiceFn>(resolveRId), c);
    Edr_Obj group = nullptr;
    if (err == 0) err = Edr_Primitive_group(doc, section, 2, 0, &group);
    if (err == 0) err = Drawingml_AutoShape_setEdrGroup(o->shape, group);
    // A failure while setting up ends the whole drawing and is returned; the handle is released
    // here because the break skips the release at the end of the loop.
    if (err != 0) {
      Edr_Obj_releaseHandle(doc, group);
      break;
    }
    int drawn = drawChartFrame(c, group, o);
    if (drawn == -1) drawn = Drawingml_AutoShape_draw(&o->shape, 1);
    // A failure while drawing costs only this object: its group is removed, err stays 0 and the
    // next object is tried. Running out of memory is treated the same way, after being marked as
    // ignored.
    if (drawn != 0) {
      if (drawn == Error_OutOfMemory) Error_setIgnoreErrOom();
      Edr_Obj_destroy(doc, group);
    }
    Edr_Obj_releaseHandle(doc, group);
  }
  return err;
}

int emitVml(Ssml_Context *c, Edr_Obj section) {
  if (c->vml == nullptr || c->sheet == nullptr) return 0;
  Edr *doc = c->ooxml->document;
  // Without a VML drawing part the drawing holds only comment marks.
  Opc_Rels *rels = nullptr;
  int err = c->sheet->vmlPartName != nullptr ? Opc_Rels_open(c->ooxml->package, c->sheet->vmlPartName, &rels) : 0;
  // A VML part with no relationships of its own is normal, so a missing relationship part is not
  // an error.
  if (err == Opc_Error_NotFound) err = 0;
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(doc, section, 1, 1, &group);
  if (err == 0) err = Vml_emitShape(c->vml, group, c->ooxml->package, rels, nullptr);
  Edr_Obj_releaseHandle(doc, group);
  Opc_Rels_discard(rels);
  return err;
}

// Takes *rule over: it is destroyed and nulled here on success and failure alike, so the caller's
// later destroy cannot free it twice. On success *out is a handle the caller must release.
int addSection(Ssml_Context *c, Edr_StyleRule **rule, Edr_Obj *out) {
  Edr *doc = c->ooxml->document;
  Edr_Obj root = (Edr_Obj)c->ooxml->translationData;
  int32_t style = 0;
  // The fresh style reference ties rule and section together: it is the rule's selector here and
  // the group's style at the end.
  int err = Ssml_Utils_getUniqueStyleRef(c, &style);
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(*rule, style);
  if (err == 0) err = Edr_StyleSheet_addRule(c->styleSheet, rule);
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, root, SSheet_Style_Document);
  if (err == 0) err = Edr_Primitive_group(doc, root, 2, 0, out);
  // The count advances only under on-demand loading. The first section passes 0 and a false flag,
  // the second 1 and true.
  if (err == 0 && Edr_getOnDemandLoading(doc)) {
    err = Edr_setPlaceHolderState(doc, c->sectionCount, c->sectionCount > 0);
    c->sectionCount++;
  }
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, *out, style);
  return err;
}

} // namespace

int Ssml_Edr_createEdr(Ssml_Context *c, int32_t sheetNumber) {
  if (c == nullptr || c->ooxml == nullptr || c->sheet == nullptr) return Error_MissingArgument;
  Edr *doc = c->ooxml->document;
  int err = 0;
  // Made for the first sheet and kept in the context, so later sheets add their rules to the same
  // style sheet.
  if (c->styleSheet == nullptr) err = SSheet_Edr_createBasicStyleSheet(c->ooxml->context, doc, &c->styleSheet);
  if (err != 0) return err;
  Edr_Obj section = nullptr;
  int32_t ids[SSheet_Style_Count] = {};
  // A chart sheet has no table, margins or header here; it only gets its section and then shares
  // the drawing steps below.
  if (c->sheet->kind == 1) {
    err = Ssml_Chartsheet_addRule(c, &section);
  } else {
    CompactTable *table = c->ws.table;
    if (table == nullptr) return Error_MissingArgument;
    const double *m = c->sheet->margins;
    int32_t left = marginUnits(m[0]), right = marginUnits(m[1]), top = marginUnits(m[2]), bottom = marginUnits(m[3]);
    // Page margins have a floor of 7000, about 0.107 inch. A margin of 0.1 inch converts to 6553
    // and is raised, as are negative ones and the 0 marginUnits gives for unusable input. The
    // header and footer distances are not raised.
    if (left < 7000) left = 7000;
    if (right < 7000) right = 7000;
    if (top < 7000) top = 7000;
    if (bottom < 7000) bottom = 7000;
    int32_t header = marginUnits(m[4]), footer = marginUnits(m[5]);
    // Capped before narrowing, so a very wide sheet does not wrap to a negative width.
    int32_t width = table->sizes->totalWidth > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)table->sizes->totalWidth;
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    // The width also goes in by address, so the header and footer below use whatever value this
    // call leaves in it. The last argument is true for hidden and very hidden sheets.
    if (err == 0)
      err = SSheet_Edr_addWorksheetRule(rule, sheetNumber, top, left, bottom, right, width, 0xD0000, &width,
                                        c->sheet->state == 2 || c->sheet->state == 3);
    if (err == 0 && c->theme != nullptr) {
      // A theme whose palette cannot be set up leaves the palette out.
      Edr_Style_Property p = {};
      if (Drawingml_Theme_setupPalette(c->theme, &p) == 0) err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
    if (err == 0) err = addSection(c, &rule, &section);
    Edr_StyleRule_destroy(rule);
    // The header goes into the master page group for this sheet, while the footer is put in the
    // section itself, after the table.
    if (err == 0 && c->sheet->oddHeader != nullptr && c->sheet->oddHeader[0] != 0) {
      Edr_Obj master = nullptr;
      err = Edr_getMasterPageGroup(doc, sheetNumber, 0, &master);
      if (err == 0)
        err = SSheet_Edr_createSheetHeaderOrFooter(doc, master, c->styleSheet, c->sheet->name, sheetNumber,
                                                   c->sheet->oddHeader, width, header, footer, ids);
      Edr_Obj_releaseHandle(doc, master);
    }
    // Up to this point the table still belongs to the reader, so it has to be destroyed here.
    if (err != 0) {
      Edr_Obj_releaseHandle(doc, section);
      CompactTable_destroy(table);
      c->ws.table = nullptr;
      return err;
    }
    err = Edr_Primitive_compactTable(doc, section, 2, nullptr, table);
    c->ws.table = nullptr; // the document owns it now
    if (err != 0) {
      c->currentSheet = nullptr;
      Edr_Obj_releaseHandle(doc, section);
      return err;
    }
    if (c->sheet->oddFooter != nullptr && c->sheet->oddFooter[0] != 0)
      err = SSheet_Edr_createSheetHeaderOrFooter(doc, section, c->styleSheet, c->sheet->name, sheetNumber,
                                                 c->sheet->oddFooter, width, header, footer, ids);
  }
  // Runs for worksheets and chart sheets alike; the VML shapes are added after the drawing's
  // objects.
  if (err == 0 && c->drawing != nullptr) err = emitDrawing(c, section);
  if (err == 0) err = emitVml(c, section);
  Edr_Obj_releaseHandle(doc, section);
  return err;
}

// Can be called with a null buffer to learn the size: a 21-character part name sets *needed to 22
// and returns 0, and a second call with 22 bytes copies it. When an argument or the drawing is
// missing, *needed is not written.
int resolveRId(void *context, const char *id, char *buffer, int size, int *needed) {
  Ssml_Context *c = (Ssml_Context *)context;
  if (id == nullptr || needed == nullptr || c == nullptr || c->ooxml == nullptr || c->sheet == nullptr ||
      c->drawing == nullptr)
    return 0;
  const uint16_t *part = Ssml_SsDrawing_partName(c->drawing);
  const char *name = nullptr;
  // The single cache entry spares the second call of a size-then-copy pair from opening the
  // relationships again. The part name is matched by pointer, the id by its text.
  if (c->ridCache.package == c->ooxml->package && c->ridCache.part == part && c->ridCache.id != nullptr &&
      strcmp(c->ridCache.id, id) == 0) {
    name = c->ridCache.name;
  } else {
    Opc_Rels *rels = nullptr;
    int err = Opc_Rels_open(c->ooxml->package, part, &rels);
    Opc_Rel *rel = nullptr;
    uint16_t *wide = nullptr, *target = nullptr;
    if (err == 0) err = Ssml_Utils_toUnicode(id, strlen(id), &wide);
    if (err == 0) err = Opc_Rels_getRelById(rels, wide, &rel);
    // A lookup can succeed without finding the id; that is turned into an error so the target is
    // not read from a null relationship.
    if (err == 0 && rel == nullptr) err = Error_MissingArgument;
    if (err == 0) err = Ooxml_Opc_getAbsoluteRelTarget(rel, &target);
    char *utf8 = nullptr;
    if (err == 0) {
      size_t bytes = 0, units = 0;
      Ustring_calculateUtf8AndUnicodeSizes(target, &bytes, &units);
      utf8 = (char *)Pal_Mem_malloc(bytes > 0 ? bytes : 1);
      if (utf8 == nullptr) err = Error_OutOfMemory;
      else Ustring_copyUnicodeToUtf8(utf8, target);
    }
    // The cache keeps its own copy of the id, since the caller's string is only borrowed for the
    // call.
    char *idCopy = nullptr;
    if (err == 0) {
      size_t n = strlen(id);
      idCopy = (char *)Pal_Mem_malloc(n + 1);
      if (idCopy == nullptr) err = Error_OutOfMemory;
      else memcpy(idCopy, id, n + 1);
    }
    Pal_Mem_free(wide);
    Pal_Mem_free(target);
    Opc_Rels_discard(rels);
    // A failed lookup returns before the cache is touched, so the previous entry stays whole.
    if (err != 0) {
      Pal_Mem_free(utf8);
      Pal_Mem_free(idCopy);
      *needed = -1;
      return 0;
    }
    // The old strings are freed only now that both replacements exist. The cache owns the new
    // ones, and name merely borrows from it.
    Pal_Mem_free(c->ridCache.id);
    Pal_Mem_free(c->ridCache.name);
    c->ridCache.package = c->ooxml->package;
    c->ridCache.part = part;
    c->ridCache.id = idCopy;
    c->ridCache.name = utf8;
    name = utf8;
  }
  int length = (int)strlen(name);
  *needed = length + 1;
  // A buffer that is too small gets nothing rather than a truncated name; *needed already holds
  // the size, terminator included.
  if (buffer == nullptr || size < length + 1) return 0;
  memcpy(buffer, name, (size_t)length + 1);
  return 1;
}
