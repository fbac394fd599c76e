// Charts of binary workbooks written back (xls_chart.h): a chart's records
// are copied from the source, except what the document may have changed:
// the series' worksheet references (AI), their counts (SERIES) and the
// chart's data cache, which are written from the captured chart.
#include "libraries/excel/xls_chart.h"

#include <stdio.h>
#include <string.h>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/edr.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_bytes.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

enum : uint16_t {
  RecBof = 0x0809,
  RecEof = 0x000A,
  RecBlank = 0x0201,
  RecNumber = 0x0203,
  RecLabel = 0x0204,
  RecSeries = 0x1003,
  RecBegin = 0x1033,
  RecEnd = 0x1034,
  RecAi = 0x1051,
  RecSiIndex = 0x1065
};

constexpr uint32_t BodySize = 8224;
constexpr uint32_t MaximumDepth = 4; // substreams inside a chart

void put16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

struct Writer {
  const Excel_ChartOutput *out;
  CompactTable_Workbook *wb;
  uint32_t at, limit; // source cursor and end
  uint16_t type, length;
  uint32_t bodyAt; // source position of the current body
  uint8_t *body;   // BodySize + 16 bytes
};

// The next source record into w.body.
int next(Writer &w) {
  uint8_t h[4];
  if (w.limit - w.at < 4 || w.at > w.limit) return 8;
  int err = w.out->read(w.out->user, w.at, h, 4);
  if (err != 0) return err;
  w.type = Xls_le16(h);
  w.length = Xls_le16(h + 2);
  if (w.length > BodySize || w.limit - w.at - 4 < w.length) return 8;
  w.bodyAt = w.at + 4;
  if (w.length > 0 && (err = w.out->read(w.out->user, w.bodyAt, w.body, w.length)) != 0) return err;
  w.at = w.bodyAt + w.length;
  return 0;
}

int copy(Writer &w) { return w.out->write(w.out->user, w.type, w.body, w.length); }

// The chart object of doc whose records started at start, captured.
int findChart(Edr *doc, uint32_t start, Edr_Chart **found) {
  *found = nullptr;
  Edr_Chart_Index *list = nullptr;
  int err = Edr_Chart_indexGroups(doc, &list, Edr_Chart_Object_Chart);
  for (Edr_Chart_Index *i = list; err == 0 && i != nullptr && *found == nullptr; i = i->next) {
    Edr_Chart *chart = nullptr;
    err = Edr_Chart_captureFromEdr(doc, i->group, nullptr, &chart);
    if (err == 1) break;
    if (err != 0) { // a chart the capture cannot read is no chart of ours
      err = 0;
      continue;
    }
    if (chart->saveData != nullptr && chart->saveData->ownsText == 0 && chart->saveData->offset == start)
      *found = chart;
    else
      Edr_Chart_destroy(chart);
  }
  Edr_Chart_destroyIndex(&list);
  return err;
}

const Edr_Chart_Series *seriesAt(const Edr_Chart *chart, uint32_t offset) {
  const Edr_Chart_SeriesCollection &c = chart->seriesCollection;
  for (int32_t i = 0; i < c.count; i++)
    if (c.series[i].saveData != nullptr && c.series[i].saveData->ownsText == 0 &&
        c.series[i].saveData->offset == offset)
      return &c.series[i];
  return nullptr;
}

// The formula of a reference text ("=Sheet!$A$1:$B$2") over this workbook's
// external sheets: 0 with *length 0 when it cannot be expressed.
int formulaOf(CompactTable_Workbook *wb, const uint16_t *text, uint8_t *formula, uint32_t *length) {
  *length = 0;
  if (text == nullptr) return 0;
  Edr_Chart_Reference ref;
  if (Edr_Chart_Reference_createFromString(text, &ref) != 0) return 0;
  int err = 0;
  if (ref.sheetName != nullptr && (ref.kind == Edr_Chart_RefKind_Cell || ref.kind == Edr_Chart_RefKind_Area)) {
    // The name as the workbook holds it: quotes taken off, doubled ones single.
    uint16_t *name = ustrdup(ref.sheetName);
    if (name == nullptr) err = 1;
    size_t n = name != nullptr ? ustrlen(name) : 0;
    if (n >= 2 && name[0] == '\'' && name[n - 1] == '\'') {
      size_t k = 0;
      for (size_t i = 1; i + 1 < n; i++) {
        name[k++] = name[i];
        if (name[i] == '\'' && name[i + 1] == '\'') i++;
      }
      name[k] = 0;
    }
    CompactTable_Worksheet *sheet = name != nullptr ? CompactTable_Workbook_getWorksheetByName(wb, name) : nullptr;
    Pal_Mem_free(name);
    int count = 0, *indexes = nullptr;
    if (sheet != nullptr) err = CompactTable_getLinkedWorksheetIndices(wb, sheet, &count, &indexes);
    if (err == 0 && count > 0) {
      ref.sheetIndex = indexes[0];
      if (Excel_Chart_writeFormula(&ref, formula, length) != 0) *length = 0;
    }
    Pal_Mem_free(indexes);
  }
  Edr_Chart_Reference_finalise(&ref);
  return err == 1 ? 1 : 0;
}

// An AI of a series with a worksheet reference, its formula from the
// series' current reference.
int writeAi(Writer &w, const Edr_Chart_Series *s) {
  if (s == nullptr || w.length < 8 || w.body[1] != 2 || w.body[0] > 2) return copy(w);
  const uint16_t *text = w.body[0] == 0   ? s->nameReference
                         : w.body[0] == 1 ? s->valuesReference
                                          : Edr_Chart_Category_getRefString(s->category);
  uint8_t formula[11];
  uint32_t length = 0;
  int err = formulaOf(w.wb, text, formula, &length);
  if (err != 0 || length == 0) return err != 0 ? err : copy(w);
  uint8_t body[8 + 11];
  memcpy(body, w.body, 6);
  put16(body + 6, length);
  memcpy(body + 8, formula, length);
  return w.out->write(w.out->user, RecAi, body, 8 + length);
}

// The data cache: categories, then values, a cell per point and series.
int writeCache(Writer &w, const Edr_Chart *chart, const uint8_t *types) {
  const Edr_Chart_SeriesCollection &c = chart->seriesCollection;
  uint8_t b[16];
  static const uint32_t Kinds[2] = {2, 1};
  for (uint32_t kind : Kinds) {
    put16(b, kind);
    int err = w.out->write(w.out->user, RecSiIndex, b, 2);
    for (int32_t s = 0; err == 0 && s < c.count && s < 0xFFFF; s++) {
      const Edr_Chart_Series &series = c.series[s];
      const Edr_Chart_ValuesContainer *v =
          kind == 1 ? &series.values : series.category != nullptr ? &series.category->labels : nullptr;
      int text = types[2 * s + (kind == 1 ? 1 : 0)] == 3;
      for (int32_t i = 0; err == 0 && v != nullptr && i < v->count && i < 0xFFFF; i++) {
        const Edr_Chart_ValueEntry &e = v->entries[i];
        if (!text) {
          if (!e.isNumber) continue;
          put16(w.body, (uint32_t)i), put16(w.body + 2, (uint32_t)s), put16(w.body + 4, 15);
          memcpy(w.body + 6, &e.number, 8);
          err = w.out->write(w.out->user, RecNumber, w.body, 14);
          continue;
        }
        // Text: numbers printed as they stand.
        uint16_t printed[32];
        const uint16_t *t = e.text;
        if (e.isNumber) {
          char digits[32];
          snprintf(digits, sizeof digits, "%.13lg", e.number);
          size_t k = 0;
          for (; digits[k] != 0 && k < 31; k++) printed[k] = (uint8_t)digits[k];
          printed[k] = 0;
          t = printed;
        }
        size_t n = t != nullptr ? ustrlen(t) : 0;
        if (n == 0) continue;
        if (n > (BodySize - 9) / 2) n = (BodySize - 9) / 2;
        put16(w.body, (uint32_t)i), put16(w.body + 2, (uint32_t)s), put16(w.body + 4, 15);
        put16(w.body + 6, (uint32_t)n);
        w.body[8] = 1;
        for (size_t k = 0; k < n; k++) put16(w.body + 9 + 2 * k, t[k]);
        err = w.out->write(w.out->user, RecLabel, w.body, 9 + 2 * (uint32_t)n);
      }
    }
    if (err != 0) return err;
  }
  put16(b, 3);
  return w.out->write(w.out->user, RecSiIndex, b, 2);
}

// Copies a substream nested in the chart (its BOF just copied) to its EOF.
int copyNested(Writer &w) {
  for (uint32_t depth = 1; depth > 0;) {
    int err = next(w);
    if (err == 0) err = copy(w);
    if (err != 0) return err;
    if (w.type == RecBof && ++depth > MaximumDepth) return 8;
    if (w.type == RecEof) depth--;
  }
  return 0;
}

// The source SERIES types of every series, in order (2 bytes a series:
// category type, value type), gathered before writing.
int gatherTypes(Writer w, uint8_t **types, uint32_t *count) {
  *types = nullptr;
  *count = 0;
  uint32_t depth = 0;
  for (;;) {
    int err = next(w);
    if (err != 0) return err;
    if (w.type == RecEof && depth == 0) return 0;
    if (w.type == RecBof) depth++;
    if (w.type == RecEof) depth--;
    if (w.type != RecSeries || depth != 0 || *count >= 0xFFFF) continue;
    auto *grown = (uint8_t *)Pal_Mem_realloc(*types, 2 * ((size_t)*count + 1));
    if (grown == nullptr) return 1;
    *types = grown;
    grown[2 * *count] = (uint8_t)(w.length >= 2 ? Xls_le16(w.body) : 0);
    grown[2 * *count + 1] = (uint8_t)(w.length >= 4 ? Xls_le16(w.body + 2) : 0);
    (*count)++;
  }
}

} // namespace

int writeChart(Edr *doc, CompactTable_Workbook *wb, uint32_t start, uint32_t limit, const Excel_ChartOutput *output,
               uint32_t *end) {
  if (doc == nullptr || output == nullptr || end == nullptr || limit < start) return 16;
  Writer w = {output, wb, start, limit, 0, 0, 0, nullptr};
  w.body = (uint8_t *)Pal_Mem_malloc(BodySize + 16);
  if (w.body == nullptr) return 1;
  Edr_Chart *chart = nullptr;
  int err = findChart(doc, start, &chart);
  uint8_t *types = nullptr;
  uint32_t typeCount = 0;
  if (err == 0 && chart != nullptr) err = gatherTypes(w, &types, &typeCount);
  // A new cache only for series whose source types are known (error-bar
  // series have no series object): else the old one is copied.
  int rewrite = chart != nullptr && chart->seriesCollection.count > 0 &&
                (uint32_t)chart->seriesCollection.count == typeCount;
  int cacheDue = rewrite;
  if (err == 0 && chart != nullptr && chart->saveData != nullptr)
    err = output->relocate(output->user, &chart->saveData->offset, output->tell(output->user));
  const Edr_Chart_Series *series = nullptr; // of the SERIES block being written
  uint32_t depth = 0;                       // of that block
  while (err == 0) {
    err = next(w);
    if (err != 0) break;
    if (w.type == RecEof) {
      err = copy(w);
      break;
    }
    if (chart == nullptr) {
      err = copy(w);
      if (err == 0 && w.type == RecBof) err = copyNested(w);
      continue;
    }
    switch (w.type) {
    case RecBof:
      err = copy(w);
      if (err == 0) err = copyNested(w);
      break;
    case RecBlank:
    case RecNumber:
    case RecLabel:
    case RecSiIndex:
      // The first of the old cache's records gives way to the new cache.
      if (!rewrite) err = copy(w);
      else if (cacheDue) err = writeCache(w, chart, types);
      cacheDue = 0;
      break;
    case RecSeries: {
      const Edr_Chart_Series *s = seriesAt(chart, w.bodyAt - 4);
      if (s != nullptr && w.length >= 8) {
        // The counts follow the references, which edits may have moved.
        if (s->category != nullptr && Edr_Chart_Category_getRefString(s->category) != nullptr)
          put16(w.body + 4, (uint32_t)Edr_Chart_Category_getCount(s->category));
        if (s->valuesReference != nullptr) put16(w.body + 6, (uint32_t)s->values.count);
        err = output->relocate(output->user, &s->saveData->offset, output->tell(output->user));
      }
      if (err == 0) err = copy(w);
      if (err == 0) err = next(w);
      if (err == 0 && w.type != RecBegin) err = 17;
      if (err == 0) err = copy(w);
      series = s;
      depth = 1;
      break;
    }
    case RecBegin:
      if (depth > 0) depth++;
      err = copy(w);
      break;
    case RecEnd:
      if (depth > 0 && --depth == 0) series = nullptr;
      err = copy(w);
      break;
    case RecAi:
      err = depth == 1 ? writeAi(w, series) : copy(w);
      break;
    default:
      err = copy(w);
      break;
    }
  }
  if (err == 0) *end = w.at;
  Pal_Mem_free(types);
  Edr_Chart_destroy(chart);
  Pal_Mem_free(w.body);
  return err;
}
