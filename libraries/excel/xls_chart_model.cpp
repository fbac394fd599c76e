// The chart model of binary workbooks (xls_chart.h): creation, value
// vectors, series and their destruction.
#include "libraries/excel/xls_chart.h"

#include <float.h>
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/strings/text/ustring.h"

// Builds the chart model from zeroed allocations and tears it down by ownership, so a chart
// abandoned halfway through reading can still go to Chart_destroy. A series is created empty, gets
// its vectors from Chart_createSeriesValues once its types and reference types are set, and is
// then handed to the array with Chart_addSeriesToArray. Value vectors have a fixed number of
// cells, and the setters drop a cell's old content before storing the new. The functions that can
// fail return 0 or an error number, where 1 is a failed allocation and 16 a null argument.
Chart *Chart_create(void) { return (Chart *)Pal_Mem_calloc(1, sizeof(Chart)); }

// The title's text has to go before the title that points to it. A null axis is accepted, so
// callers may pass slots that were never filled.
void destroyAxis(Chart_Axis *axis) {
  if (axis == nullptr) return;
  Pal_Mem_free(axis->valueRange);
  for (Chart_LineFormat *line : axis->lines) Pal_Mem_free(line);
  if (axis->title != nullptr) Pal_Mem_free(axis->title->text);
  Pal_Mem_free(axis->title);
  Pal_Mem_free(axis);
}

namespace {

// The group itself stays, because the primary one is embedded in the Chart. The slots are nulled
// so that a second call finds nothing to free.
void destroyGroupAxes(Chart_AxisGroup *group) {
  destroyAxis(group->category);
  destroyAxis(group->value);
  destroyAxis(group->series);
  group->category = group->value = group->series = nullptr;
}

void destroyText(Chart_Text *text) {
  if (text == nullptr) return;
  Pal_Mem_free(text->text);
  Pal_Mem_free(text);
}

} // namespace

// Frees what the chart owns. The palette and context pointers that the reader stores are borrowed
// and stay untouched.
void Chart_destroy(Chart *chart) {
  if (chart == nullptr) return;
  destroyGroupAxes(&chart->primary);
  if (chart->secondary != nullptr) destroyGroupAxes(chart->secondary);
  Pal_Mem_free(chart->secondary);
  Escher_FillDescription_destroy(chart->chartArea.fill);
  Escher_FillDescription_destroy(chart->plotArea.fill);
  if (chart->legend != nullptr) Escher_FillDescription_destroy(chart->legend->frame.fill);
  Pal_Mem_free(chart->legend);
  for (uint32_t i = 0; i < chart->seriesCount; i++) Chart_destroySeries(chart->series[i]);
  Pal_Mem_free(chart->series);
  Chart_destroyDataFormat(chart->formats);
  destroyText(chart->title);
  // externCount counts the names stored so far, not the size of the array, so only filled slots
  // are visited.
  for (uint32_t i = 0; i < chart->externCount; i++) Pal_Mem_free(chart->externNames[i]);
  Pal_Mem_free(chart->externNames);
  Pal_Mem_free(chart);
}

Chart_Series *Chart_createSeries(void) { return (Chart_Series *)Pal_Mem_calloc(1, sizeof(Chart_Series)); }

// Vectors that exist already are kept. After a failure those made so far stay in the series, and
// Chart_destroySeries frees them.
int Chart_createSeriesValues(Chart_Series *series, uint32_t categoryCount, uint32_t valueCount) {
  if (series == nullptr) return 16;
  // The two kinds a vector can hold: 1 is numbers and 3 is text, as the reader matches them
  // against cached cells.
  if (series->valueType != 1 && series->valueType != 3) return 17;
  if (series->categoryType != 1 && series->categoryType != 3) return 17;
  Chart_SeriesData *name = &series->links[Chart_Link_Name], *values = &series->links[Chart_Link_Values],
                   *categories = &series->links[Chart_Link_Categories];
  if (name->values == nullptr && (name->values = Chart_Values_create(1)) == nullptr) return 1;
  if (values->values == nullptr && (values->values = Chart_Values_create(valueCount)) == nullptr) return 1;
  if (categories->values == nullptr) {
    // Categories without a reference get no vector of their own, so their count becomes the value
    // count, whatever categoryCount says.
    if (categories->referenceType != 0) {
      if ((categories->values = Chart_Values_create(categoryCount)) == nullptr) return 1;
    } else {
      categories->values = values->values; // shared
    }
  }
  return 0;
}

// On success the array owns the series. On any error the array and count are unchanged and the
// series still belongs to the caller.
int Chart_addSeriesToArray(Chart_Series ***array, uint16_t *count, Chart_Series *series) {
  if (array == nullptr || count == nullptr) return 16;
  if (series == nullptr) return 0;
  if (*array == nullptr && *count != 0) return 8;
  // The count is 16 bits wide, so one more series would wrap it to 0 and lose the whole array.
  if (*count == 0xFFFF) return 14;
  auto *grown = (Chart_Series **)Pal_Mem_realloc(*array, ((size_t)*count + 1) * sizeof(Chart_Series *));
  if (grown == nullptr) return 1;
  grown[(*count)++] = series;
  *array = grown;
  return 0;
}

// Links may share one vector, so duplicates are cleared first and each vector is destroyed once.
void Chart_destroySeries(Chart_Series *series) {
  if (series == nullptr) return;
  for (int i = 0; i < 3; i++) {
    Chart_SeriesData *link = &series->links[i];
    // A vector an earlier link holds is freed there.
    for (int j = 0; j < i; j++)
      if (series->links[j].values == link->values) link->values = nullptr;
  }
  for (Chart_SeriesData &link : series->links) {
    Chart_Values_destroy(link.values);
    Pal_Mem_free(link.formula);
  }
  Chart_destroyDataFormat(series->formats);
  Pal_Mem_free(series->name);
  Pal_Mem_free(series->errorBar);
  Pal_Mem_free(series);
}

// Frees the whole chain from the given node on. The next pointer is read before its node is freed.
void Chart_destroyDataFormat(Chart_DataFormat *list) {
  while (list != nullptr) {
    Chart_DataFormat *next = list->next;
    Pal_Mem_free(list->line);
    Pal_Mem_free(list->area);
    Pal_Mem_free(list->marker);
    Escher_FillDescription_destroy(list->fill);
    Pal_Mem_free(list);
    list = next;
  }
}

uint32_t Chart_getSeriesCategoryCount(const Chart_Series *series) {
  return series != nullptr ? Chart_Values_getCount(series->links[Chart_Link_Categories].values) : 0;
}

uint32_t Chart_getSeriesValueCount(const Chart_Series *series) {
  return series != nullptr ? Chart_Values_getCount(series->links[Chart_Link_Values].values) : 0;
}

/* ---- value vectors ---- */

Chart_Values *Chart_Values_create(uint32_t count) {
  auto *v = (Chart_Values *)Pal_Mem_calloc(1, sizeof(Chart_Values));
  // A count of 0 gives a valid vector without cells, so null means only that memory ran out.
  if (v == nullptr || count == 0) return v;
  v->cells = (Chart_Cell *)Pal_Mem_calloc(count, sizeof(Chart_Cell));
  if (v->cells == nullptr) {
    Pal_Mem_free(v);
    return nullptr;
  }
  v->count = count;
  return v;
}

void Chart_Values_destroy(Chart_Values *values) {
  if (values == nullptr) return;
  for (uint32_t i = 0; i < values->count; i++)
    if (values->cells[i].kind == Chart_Cell_Text) Pal_Mem_free(values->cells[i].value.text);
  Pal_Mem_free(values->cells);
  Pal_Mem_free(values);
}

namespace {

// Frees a text the cell owns and leaves it empty. Both setters start here, which gives them their
// null and range checks.
int clearCell(Chart_Values *values, uint32_t index) {
  if (values == nullptr) return 16;
  if (index >= values->count) return 8;
  Chart_Cell *c = &values->cells[index];
  if (c->kind == Chart_Cell_Text) Pal_Mem_free(c->value.text);
  c->kind = Chart_Cell_Empty;
  return 0;
}

} // namespace

int Chart_Values_setNumeric(double number, Chart_Values *values, uint32_t index) {
  int err = clearCell(values, index);
  if (err != 0) return err;
  values->cells[index].kind = Chart_Cell_Number;
  values->cells[index].value.number = number;
  return 0;
}

// Takes over text in every case: it is freed here when the index or vector is refused, so callers
// must not touch it afterwards.
int Chart_Values_setText(uint16_t *text, Chart_Values *values, uint32_t index) {
  int err = clearCell(values, index);
  if (err != 0) {
    Pal_Mem_free(text);
    return err;
  }
  values->cells[index].kind = Chart_Cell_Text;
  values->cells[index].value.text = text;
  return 0;
}

// A return of 0.0 is ambiguous by itself; isNumber tells a stored zero from an empty cell, a text
// or a bad index.
double Chart_Values_getNumeric(const Chart_Values *values, uint32_t index, int *isNumber) {
  if (isNumber != nullptr) *isNumber = 0;
  if (values == nullptr || index >= values->count || values->cells[index].kind != Chart_Cell_Number) return 0.0;
  if (isNumber != nullptr) *isNumber = 1;
  return values->cells[index].value.number;
}

// The caller owns the returned copy. A failed copy also returns null with isText 0, just like a
// cell that holds no text.
uint16_t *Chart_Values_getText(const Chart_Values *values, uint32_t index, int *isText) {
  if (isText != nullptr) *isText = 0;
  if (values == nullptr || index >= values->count || values->cells[index].kind != Chart_Cell_Text) return nullptr;
  uint16_t *copy = ustrdup(values->cells[index].value.text);
  if (copy != nullptr && isText != nullptr) *isText = 1;
  return copy;
}

uint32_t Chart_Values_getCount(const Chart_Values *values) { return values != nullptr ? values->count : 0; }
