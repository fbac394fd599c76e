// The table, pivot-table and chart part writers of the .xlsx save: a
// table's or pivot table's range follows its object in the sheet (and a
// table's filter range moves with it); a chart's series references and
// cached points follow the chart object the part was read into.
#include <string.h>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/excel/compact_table.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"

namespace {

struct TableFilter {
  int pivot;
  uint16_t *name; // the pivot table's name
  int32_t rowShift, columnShift; // how far the table moved
  bool moved;
};

TableFilter *tableOf(Ssml_SaveContext *ctx) { return (TableFilter *)ctx->chartState; }

// The attached object of the kind named name (UTF-8), or null.
CompactTable_AttachedObject *findNamed(Ssml_SaveContext *ctx, CompactTable_AttachedObjectFn kind, const uint16_t *name) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  CompactTable_AttachedKind *list = table != nullptr ? CompactTable_getAttachedObjectList(table, kind) : nullptr;
  if (list == nullptr || name == nullptr) return nullptr;
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) {
    const auto *d = (const Ssml_NamedObjectData *)CompactTable_attachedObjectData(o);
    if (d != nullptr && d->name != nullptr && ustrcmp(d->name, name) == 0) return o;
  }
  return nullptr;
}

// The element with its attributes, ref replaced by the object's range.
int updateTableRef(Ssml_SaveContext *ctx, const char *element, const char **attributes, const uint16_t *name) {
  TableFilter *f = tableOf(ctx);
  CompactTable_AttachedObject *o =
      findNamed(ctx, f->pivot ? Ssml_AttachedObj_Pivot_destructor : Ssml_AttachedObj_Table_destructor, name);
  char ref[48];
  if (o != nullptr) Ssml_Save_rangeText(o->firstRow, o->firstColumn, o->lastRow, o->lastColumn, 0, ref);
  int err = XmlWriter_startElement(ctx->writer, element);
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *value = attributes[i + 1];
    if (o != nullptr && strcmp(attributes[i], "ref") == 0) {
      int32_t fc = 0, fr = 0, lc = 0, lr = 0;
      if (Ssml_Utils_resolveRefs(value, &fc, &fr, &lc, &lr, nullptr) == 0) {
        f->rowShift = o->firstRow - fr;
        f->columnShift = o->firstColumn - fc;
        f->moved = f->rowShift != 0 || f->columnShift != 0;
      }
      value = ref;
    }
    err = XmlWriter_attribute(ctx->writer, attributes[i], value);
  }
  return err;
}

// A table's own filter range moves with the table.
int moveFilter(Ssml_SaveContext *ctx, const char *element, const char **attributes) {
  TableFilter *f = tableOf(ctx);
  int err = XmlWriter_startElement(ctx->writer, element);
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *value = attributes[i + 1];
    char ref[48];
    int32_t fc = 0, fr = 0, lc = 0, lr = 0;
    if (f->moved && strcmp(attributes[i], "ref") == 0 &&
        Ssml_Utils_resolveRefs(value, &fc, &fr, &lc, &lr, nullptr) == 0) {
      Ssml_Save_rangeText(fr + f->rowShift, fc + f->columnShift, lr + f->rowShift, lc + f->columnShift, 0, ref);
      value = ref;
    }
    err = XmlWriter_attribute(ctx->writer, attributes[i], value);
  }
  return err;
}

void XMLCALL tableStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth++;
  TableFilter *f = tableOf(ctx);
  Ssml_Utils_freeTempBuffer(&ctx->text);
  int err = 0;
  if (ctx->depth == 1) err = Ssml_Save_rootPrefix(ctx, attributes);
  const char *local = Ssml_Save_localName(ctx, name);
  if (err != 0 || local == nullptr) {
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (!f->pivot && ctx->depth == 1 && strcmp(local, "table") == 0) {
    uint16_t *own = nullptr;
    const char *n = Ssml_Utils_attribute(attributes, "name");
    if (n != nullptr) err = Ssml_Utils_toUnicode(n, strlen(n), &own);
    if (err == 0) err = updateTableRef(ctx, name, attributes, own);
    Pal_Mem_free(own);
  } else if (!f->pivot && ctx->depth == 2 && strcmp(local, "autoFilter") == 0) {
    err = moveFilter(ctx, name, attributes);
  } else if (f->pivot && ctx->depth == 1 && strcmp(local, "pivotTableDefinition") == 0) {
    const char *n = Ssml_Utils_attribute(attributes, "name");
    Pal_Mem_free(f->name);
    f->name = nullptr;
    if (n != nullptr) err = Ssml_Utils_toUnicode(n, strlen(n), &f->name);
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (f->pivot && ctx->depth == 2 && strcmp(local, "location") == 0) {
    err = updateTableRef(ctx, name, attributes, f->name);
    Pal_Mem_free(f->name);
    f->name = nullptr;
  } else {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void XMLCALL tableEnd(void *user, const char *) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth--;
  Ssml_Save_fail(ctx, Ssml_Save_endElement(ctx));
}

void installTable(XML_Parser parser) { XML_SetElementHandler(parser, tableStart, tableEnd); }

// The part rewritten under the same name through a filter whose state the
// context holds meanwhile; the output part is closed in every case.
int filterPart(Ssml_SaveContext *ctx, const uint16_t *partName, void *state, Ssml_Save_Installer installer) {
  int err = Ssml_Save_createPart(ctx, partName);
  if (err != 0) return err;
  ctx->chartState = state;
  err = Ssml_Save_parsePart(ctx, partName, installer);
  ctx->chartState = nullptr;
  int closeErr = Ssml_Save_closePart(ctx);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

} // namespace

int Ssml_Save_Table_savePart(Ssml_SaveContext *ctx, const uint16_t *partName, int pivot) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  TableFilter f = {};
  f.pivot = pivot;
  int err = filterPart(ctx, partName, &f, installTable);
  Pal_Mem_free(f.name);
  return err;
}

namespace {

/* ---- chart parts ---- */

const char *const ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const char *const StrictChartNs = "http://purl.oclc.org/ooxml/drawingml/chart";

enum ChartState : uint8_t {
  S_Empty, S_Series, S_Value, S_Category, S_SeriesText, S_XValues, S_YValues, S_NumRef, S_StrRef, S_NumCache,
  S_StrCache, S_Other
};

enum { ChartMaxDepth = 256 };
enum { Pt_Values, Pt_Categories, Pt_Name };

struct ChartFilter {
  Edr_Chart *chart;
  Edr_Chart_Series *series; // the series being copied, or null
  char *prefix;             // the chart namespace's prefix ("" unprefixed)
  char *ptCount, *pt, *v;   // their names in that prefix
  int dropDepth;            // inside a dropped element from this depth, else 0
  int top;                  // states[0..top] are the open states
  ChartState states[ChartMaxDepth];
  bool pushed[ChartMaxDepth + 1]; // the element at a depth pushed a state
};

ChartFilter *chartOf(Ssml_SaveContext *ctx) { return (ChartFilter *)ctx->chartState; }

// The local name of an element of the chart namespace, or null.
const char *chartLocal(const ChartFilter *f, const char *name) {
  const char *colon = strchr(name, ':');
  size_t n = strlen(f->prefix);
  if (n == 0) return colon == nullptr ? name : nullptr;
  return colon != nullptr && (size_t)(colon - name) == n && strncmp(name, f->prefix, n) == 0 ? colon + 1 : nullptr;
}

// The prefix the root binds to the chart namespace; a default namespace
// leaves the chart's elements unprefixed.
int chartRoot(ChartFilter *f, const char **attributes) {
  char *prefix = nullptr;
  int length = 0;
  int err = Ssml_Save_getNsPrefix(attributes, ChartNs, &prefix, &length);
  if (err == 0 && prefix == nullptr) err = Ssml_Save_getNsPrefix(attributes, StrictChartNs, &prefix, &length);
  if (err != 0) return err;
  if (prefix == nullptr && (prefix = Ustring_strdup("")) == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(f->prefix);
  f->prefix = prefix;
  char **names[3] = {&f->ptCount, &f->pt, &f->v};
  const char *locals[3] = {"ptCount", "pt", "v"};
  for (int i = 0; i < 3; i++) {
    Pal_Mem_free(*names[i]);
    *names[i] = prefix[0] != 0 ? Ssml_Save_createElement(prefix, locals[i]) : Ustring_strdup(locals[i]);
    if (*names[i] == nullptr) return Error_OutOfMemory;
  }
  return 0;
}

// The model's series whose source index is idx (by position when the
// model keeps no indices), or null.
Edr_Chart_Series *seriesAt(Edr_Chart *chart, int64_t idx) {
  Edr_Chart_SeriesCollection *c = &chart->seriesCollection;
  for (int32_t i = 0; i < c->count; i++)
    if (c->series[i].saveData != nullptr && c->series[i].saveData->offset == idx) return &c->series[i];
  for (int32_t i = 0; i < c->count; i++)
    if (c->series[i].saveData != nullptr) return nullptr;
  return idx < c->count ? &c->series[idx] : nullptr;
}

// A reference as a chart part writes it: no leading "=", the apostrophes of
// a quoted sheet name doubled, and anything after a "#" (cells that no
// longer exist) written "#REF!". *out is null when the text names no sheet.
int refText(const uint16_t *reference, char **out) {
  *out = nullptr;
  char *utf8 = nullptr;
  int err = Ssml_Save_utf8(reference, &utf8);
  if (err != 0 || utf8 == nullptr) return err;
  const char *text = utf8[0] == '=' ? utf8 + 1 : utf8;
  const char *bang = strrchr(text, '!');
  if (bang == nullptr) {
    Pal_Mem_free(utf8);
    return 0;
  }
  // A quoted sheet name runs from the opening quote to the quote before the
  // last '!'.
  const char *close = text[0] == '\'' && bang > text + 1 && bang[-1] == '\'' ? bang - 1 : nullptr;
  size_t n = strlen(text);
  char *r = (char *)Pal_Mem_malloc(2 * n + 6);
  if (r == nullptr) {
    Pal_Mem_free(utf8);
    return Error_OutOfMemory;
  }
  size_t k = 0;
  for (const char *p = text; *p != 0; p++) {
    if (*p == '#') {
      memcpy(r + k, "#REF!", 5);
      k += 5;
      break;
    }
    r[k++] = *p;
    if (close != nullptr && *p == '\'' && p > text && p < close) r[k++] = '\'';
  }
  r[k] = 0;
  Pal_Mem_free(utf8);
  *out = r;
  return 0;
}

int writeText(Ssml_SaveContext *ctx, const char *text) {
  return text[0] != 0 ? XmlWriter_characters(ctx->writer, text, (int)strlen(text)) : 0;
}

// The cached points of the current series: a count, then one point per
// entry holding a number or a text (entries with neither leave a gap).
int writePtData(Ssml_SaveContext *ctx, int kind) {
  ChartFilter *f = chartOf(ctx);
  const Edr_Chart_Series *s = f->series;
  if (s == nullptr) return 0;
  const Edr_Chart_ValuesContainer *points = nullptr;
  int32_t count = 0;
  if (kind == Pt_Name) {
    points = &s->name;
    count = 1;
  } else if (kind == Pt_Values) {
    points = &s->values;
    count = s->values.count;
  } else {
    const Edr_Chart_SeriesCollection *c = &f->chart->seriesCollection;
    for (int32_t i = 0; i < c->count; i++)
      if (c->series[i].category != nullptr && c->series[i].category->labels.count > count)
        count = c->series[i].category->labels.count;
    if (count == 0) return 0;
    points = s->category != nullptr ? &s->category->labels : nullptr;
  }
  char number[32], index[24];
  Pal_sprintf(index, "%d", (int)count);
  int err = XmlWriter_startElement(ctx->writer, f->ptCount);
  if (err == 0) err = XmlWriter_attribute(ctx->writer, "val", index);
  if (err == 0) err = XmlWriter_endElement(ctx->writer);
  int32_t own = points != nullptr ? points->count : 0;
  for (int32_t i = 0; err == 0 && i < count && i < own; i++) {
    const Edr_Chart_ValueEntry &e = points->entries[i];
    if (!e.isNumber && e.text == nullptr) continue;
    char *utf8 = nullptr;
    if (e.isNumber) Pal_sprintf(number, "%0.17g", e.number);
    else err = Ssml_Save_utf8(e.text, &utf8);
    Pal_sprintf(index, "%d", (int)i);
    if (err == 0) err = XmlWriter_startElement(ctx->writer, f->pt);
    if (err == 0) err = XmlWriter_attribute(ctx->writer, "idx", index);
    if (err == 0) err = XmlWriter_startElement(ctx->writer, f->v);
    if (err == 0) err = writeText(ctx, e.isNumber ? number : utf8);
    if (err == 0) err = XmlWriter_endElement(ctx->writer);
    if (err == 0) err = XmlWriter_endElement(ctx->writer);
    Pal_Mem_free(utf8);
  }
  return err;
}

void push(ChartFilter *f, int depth, ChartState state) {
  if (f->top + 1 >= ChartMaxDepth || depth > ChartMaxDepth) return;
  f->states[++f->top] = state;
  f->pushed[depth] = true;
}

void XMLCALL chartStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  int depth = ++ctx->depth;
  ChartFilter *f = chartOf(ctx);
  Ssml_Utils_freeTempBuffer(&ctx->text);
  if (f->dropDepth > 0) return;
  if (depth <= ChartMaxDepth) f->pushed[depth] = false;
  int err = depth == 1 ? chartRoot(f, attributes) : 0;
  const char *local = err == 0 && f->prefix != nullptr ? chartLocal(f, name) : nullptr;
  if (local != nullptr && depth > 1) {
    ChartState state = f->states[f->top];
    if (state == S_Series && f->series == nullptr && strcmp(local, "idx") != 0)
      state = f->states[f->top] = S_Other; // no series of the model: copied as it stands
    switch (state) {
    case S_Empty:
      if (strcmp(local, "ser") == 0) {
        f->series = nullptr;
        push(f, depth, S_Series);
      }
      break;
    case S_Series:
      if (strcmp(local, "idx") == 0) {
        const char *v = Ssml_Utils_attribute(attributes, "val");
        char *end = nullptr;
        int64_t idx = v != nullptr ? Pal_strtol(v, &end, 10) : -1;
        if (v == nullptr || end == v || *end != 0 || idx < 0) {
          err = Ssml_Save_Err_BadChart;
          break;
        }
        f->series = seriesAt(f->chart, idx);
        if (f->series == nullptr) f->states[f->top] = S_Other;
      } else {
        static const struct {
          const char *name;
          ChartState state;
        } Children[] = {{"val", S_Value}, {"cat", S_Category}, {"tx", S_SeriesText}, {"xVal", S_XValues},
                        {"yVal", S_YValues}};
        ChartState next = S_Other;
        for (const auto &c : Children)
          if (strcmp(local, c.name) == 0) next = c.state;
        push(f, depth, next);
      }
      break;
    case S_Category:
    case S_SeriesText:
    case S_XValues:
      if (strcmp(local, "strRef") == 0) push(f, depth, S_StrRef);
      break;
    case S_Value:
    case S_YValues:
      if (strcmp(local, "numRef") == 0) push(f, depth, S_NumRef);
      break;
    case S_NumRef:
      if (strcmp(local, "numCache") == 0) push(f, depth, S_NumCache);
      break;
    case S_StrRef:
      if (strcmp(local, "strCache") == 0) push(f, depth, S_StrCache);
      break;
    case S_NumCache:
    case S_StrCache:
      // The model's points replace the source's.
      if (strcmp(local, "ptCount") == 0 || strcmp(local, "pt") == 0) f->dropDepth = depth;
      break;
    case S_Other: push(f, depth, S_Other); break;
    }
  }
  if (err == 0 && f->dropDepth == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  Ssml_Save_fail(ctx, err);
}

// The current series' reference of a kind (values, categories or name)
// replaces the buffered text of the f element ending now; without a series,
// or a reference the model keeps, the source's text stays.
int getRefStr(Ssml_SaveContext *ctx, int kind) {
  const Edr_Chart_Series *s = chartOf(ctx)->series;
  if (s == nullptr) return 0;
  const uint16_t *reference = kind == Pt_Values     ? s->valuesReference
                              : kind == Pt_Name     ? s->nameReference
                              : s->category != nullptr ? Edr_Chart_Category_getRefString(s->category)
                                                       : nullptr;
  char *text = nullptr;
  int err = reference != nullptr ? refText(reference, &text) : 0;
  if (err == 0 && text != nullptr) {
    Ssml_Utils_freeTempBuffer(&ctx->text);
    err = Ssml_Utils_createOrAppendChar(text, (int)strlen(text), &ctx->text);
  }
  Pal_Mem_free(text);
  return err;
}

void XMLCALL chartEnd(void *user, const char *name) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  int depth = ctx->depth--;
  ChartFilter *f = chartOf(ctx);
  if (f->dropDepth > 0) {
    if (depth == f->dropDepth) f->dropDepth = 0;
    Ssml_Utils_freeTempBuffer(&ctx->text);
    return;
  }
  const char *local = f->prefix != nullptr ? chartLocal(f, name) : nullptr;
  bool pushed = depth <= ChartMaxDepth && f->pushed[depth];
  ChartState state = f->states[f->top], below = f->top > 0 ? f->states[f->top - 1] : S_Empty;
  int err = 0;
  if (pushed) {
    f->top--;
    if (local != nullptr && strcmp(local, "ser") == 0) f->series = nullptr;
  }
  if (local != nullptr && !pushed && strcmp(local, "f") == 0 && (state == S_NumRef || state == S_StrRef)) {
    if (state == S_NumRef) err = getRefStr(ctx, Pt_Values);
    else if (below == S_Category || below == S_XValues) err = getRefStr(ctx, Pt_Categories);
    else if (below == S_SeriesText) err = getRefStr(ctx, Pt_Name);
  } else if (pushed && state == S_NumCache) {
    Ssml_Utils_freeTempBuffer(&ctx->text);
    err = writePtData(ctx, Pt_Values);
  } else if (pushed && state == S_StrCache && below == S_StrRef) {
    ChartState owner = f->top > 0 ? f->states[f->top - 1] : S_Empty;
    Ssml_Utils_freeTempBuffer(&ctx->text);
    if (owner == S_Category || owner == S_XValues) err = writePtData(ctx, Pt_Categories);
    else if (owner == S_SeriesText) err = writePtData(ctx, Pt_Name);
  }
  if (err == 0) err = Ssml_Save_endElement(ctx);
  Ssml_Save_fail(ctx, err);
}

void installChart(XML_Parser parser) { XML_SetElementHandler(parser, chartStart, chartEnd); }

// The chart object of the document that came from the part (null when
// none did). 0 or the index's error (out of memory).
int compareChart(Edr *doc, const uint16_t *partName, Edr_Obj *found) {
  *found = nullptr;
  Edr_Chart_Index *list = nullptr;
  int err = Edr_Chart_indexGroups(doc, &list, Edr_Chart_Object_Chart);
  for (Edr_Chart_Index *i = list; err == 0 && i != nullptr && *found == nullptr; i = i->next) {
    void *data = nullptr;
    Edr_Internal_Obj_getPrivData(doc, i->group, &data);
    const auto *saved = (const Edr_Chart_SaveData *)data;
    if (saved != nullptr && saved->text != nullptr && ustrcmp(saved->text, partName) == 0) *found = i->group;
  }
  Edr_Chart_destroyIndex(&list);
  return err;
}

} // namespace

int Ssml_Save_Chart_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  // A part no chart object came from keeps what the source has.
  Edr_Obj object = nullptr;
  int found = ctx->document != nullptr ? compareChart(ctx->document, partName, &object) : 0;
  if (found != 0) return found;
  if (object == nullptr) return Opc_copyPart(ctx->source, ctx->destination, partName);
  ChartFilter *f = (ChartFilter *)Pal_Mem_calloc(1, sizeof(ChartFilter));
  if (f == nullptr) return Error_OutOfMemory;
  int err = Edr_Chart_captureFromEdr(ctx->document, object, nullptr, &f->chart);
  if (err == 0) err = filterPart(ctx, partName, f, installChart);
  Edr_Chart_destroy(f->chart);
  Pal_Mem_free(f->prefix);
  Pal_Mem_free(f->ptCount);
  Pal_Mem_free(f->pt);
  Pal_Mem_free(f->v);
  Pal_Mem_free(f);
  return err;
}
