// The chart model: a chart object's tree captured into plain records, and
// the series queries that apply stacking, percent stacking and logarithmic
// scales to the values.
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawing/chart/edr_chart_internal.h"

#include <float.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// The text limit of a chart in a document without workbook.
const int32_t chartDefaultTextLimit = 32768;

// The kind of a null child is -1, which equals no style kind, so callers can pass the end of a
// child list without a check of their own.
int chartDataKindIs(Edr_Obj child, int kind) { return Edr_Chart_Internal_dataKind(child) == kind; }

// Reads the value word as an integer without looking at the kind, so callers for whom the kind
// matters test it first with chartDataKindIs. A missing child or property reads as 0, which can't
// be told from a stored 0.
int32_t chartDataInt(Edr_Obj child) {
  const Edr_Style_Property *p = Edr_Chart_Internal_getData(child);
  return p != nullptr ? p->value.i : 0;
}

// The Double value of a data child; 0 for any other kind, whose value word
// is no pointer to a double.
double chartDataDouble(Edr_Obj child) {
  const Edr_Style_Property *p = Edr_Chart_Internal_getData(child);
  return p != nullptr && p->valueCode == Edr_StyleV__Double ? Edr_Style_getPropertyDouble(p) : 0.0;
}

// The string still belongs to the property. Callers that keep it beyond the document's life must
// duplicate it, as the axis capture does with its format code.
const uint16_t *chartDataString(Edr_Obj child) {
  const Edr_Style_Property *p = Edr_Chart_Internal_getData(child);
  return p != nullptr && p->valueCode == Edr_StyleV__String ? (const uint16_t *)p->value.p : nullptr;
}

int chartIsGroup(Edr_Obj obj) { return obj != nullptr && Edr_getObjectType(obj) == Edr_ObjectType_Group; }

// Captures child's pattern to the head of list.
int chartCapturePatternToList(Edr *doc, Edr_Obj child, Edr_Chart_Pattern **list) {
  Edr_Chart_Pattern *p = nullptr;
  int err = Edr_Chart_Pattern_captureFromEdr(doc, child, &p);
  // Inserting at the head turns the children's order round: patterns captured A, B, C end up as C,
  // B, A. The new pattern belongs to the list from here on.
  if (err == 0) Edr_Chart_Pattern_addToList(p, list);
  return err;
}

// Releases what a series record owns: both value containers, the marker, both pattern lists and
// the category. The reference and save data pointers are not freed here, just cleared with the
// rest. The final reset leaves the record empty, so no stale pointer remains in a collection slot
// or a caller's local.
void chartFinaliseSeries(Edr_Chart_Series *s) {
  Edr_Chart_ValuesContainer_finalise(&s->name);
  Edr_Chart_ValuesContainer_finalise(&s->values);
  Edr_Chart_Marker_destroy(s->marker);
  Edr_Chart_Pattern_destroy(s->seriesPatterns);
  Edr_Chart_Pattern_destroy(s->pointPatterns);
  Edr_Chart_Category_destroy(s->category);
  *s = Edr_Chart_Series{};
}

// Picks the destroyer that matches the create function for the kind. Kinds without a branch of
// their own go to the line destroyer, which also serves entries whose configuration is still null
// after the chart's calloc.
void chartDestroyConfig(int type, void *configuration) {
  if (type >= Edr_Chart_Kind_Column && type <= Edr_Chart_Kind_Bar)
    Edr_Chart_Column_destroy(configuration);
  else if (type == Edr_Chart_Kind_Area)
    Edr_Chart_Area_destroy(configuration);
  else
    Edr_Chart_Line_destroy(configuration);
}

// Reads eight integer children: the first is the enabled word, the other seven become settings[0]
// to settings[6]. A group with no children gives a zeroed record, one with one to seven children
// is refused, and children after the eighth are ignored.
int chartCaptureView3d(Edr_Obj object, Edr_Chart_View3d **out) {
  Edr_Chart_View3d *v = (Edr_Chart_View3d *)Pal_Mem_calloc(1, sizeof(Edr_Chart_View3d));
  if (v == nullptr) return Error_OutOfMemory;
  Edr_Obj child = Edr_getFirstObjectInGroup(object);
  if (child != nullptr) {
    int32_t values[8];
    int n = 0;
    for (; child != nullptr && n < 8; child = Edr_getNextObjectInGroup(child)) values[n++] = chartDataInt(child);
    // The array is only partly filled here, so going on would copy indeterminate values into the
    // record.
    if (n < 8) {
      Pal_Mem_free(v);
      return Error_BadArgument;
    }
    v->enabled = values[0];
    for (int i = 0; i < 7; i++) v->settings[i] = values[i + 1];
    // settings[4], the sixth child, is scaled by 128 and clamped to the int32 range. The test
    // multiplies in 64 bits because the product may not fit in 32: 100 becomes 12800, while
    // 20000000 would give 2560000000 and is stored as INT32_MAX. The plain 32-bit product is
    // evaluated only when it is known to fit.
    v->settings[4] = (int32_t)((int64_t)v->settings[4] * 128 > INT32_MAX ? INT32_MAX
                               : (int64_t)v->settings[4] * 128 < INT32_MIN ? INT32_MIN
                                                                          : v->settings[4] * 128);
  }
  // A later view group replaces an earlier one. The old record is freed only now, so a failure
  // above leaves *out as it was.
  Pal_Mem_free(*out);
  *out = v;
  return 0;
}

// The first child carries the flags word, whose masked bits give the chart kind and so the slot in
// chart->types. The kind's capture function then reads any further settings from the siblings of
// that child. An empty group is accepted and changes nothing.
int chartCaptureTypeSpecific(Edr *doc, Edr_Obj object, Edr_Chart *chart) {
  Edr_Obj first = Edr_getFirstObjectInGroup(object);
  if (first == nullptr) return 0;
  if (!chartDataKindIs(first, Edr_StyleV__Length)) return Error_BadArgument;
  uint32_t flags = (uint32_t)chartDataInt(first);
  int t = (int)(flags & Edr_Chart_Flag_TypeMask);
  // Keeps the index inside chart->types. An out-of-range kind is skipped without an error, so the
  // rest of the chart is still captured.
  if (t >= Edr_Chart_Kind_Count) return 0;
  Edr_Chart_TypeEntry *entry = &chart->types[t];
  if (t >= Edr_Chart_Kind_Column && t <= Edr_Chart_Kind_Bar) {
    chartDestroyConfig(t, entry->configuration);
    // The pointer must be cleared after the destroy, because the create function called by the
    // capture frees entry->configuration again before it stores the new one. It also leaves null
    // for Edr_Chart_destroy if the capture fails.
    entry->configuration = nullptr;
    return Edr_Chart_Column_captureFromEdr(doc, first, flags, entry);
  }
  if (t == Edr_Chart_Kind_Line || t >= Edr_Chart_Kind_Scatter) {
    chartDestroyConfig(t, entry->configuration);
    entry->configuration = nullptr;
    return Edr_Chart_Line_captureFromEdr(doc, first, flags, entry);
  }
  if (t == Edr_Chart_Kind_Area) {
    chartDestroyConfig(t, entry->configuration);
    entry->configuration = nullptr;
    return Edr_Chart_Area_captureFromEdr(doc, first, flags, entry);
  }
  // Kinds that match no branch succeed, but neither their flags nor a configuration is stored, so
  // their entry keeps its earlier contents.
  return 0;
}

} // namespace

/* ---- capture ---- */

int Edr_Chart_captureFromEdr(Edr *doc, Edr_Obj object, const Edr_Style_Palette *palette, Edr_Chart **out) {
  // Builds the chart in one pass over the object's children, then reads the private data and lets
  // the workbook update the series. *out is set only on success and stays null on any error. The
  // chart keeps pointers into the document (title texts, category references, private data) and
  // the caller's palette, so both must outlive it.
  if (out != nullptr) *out = nullptr;
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  Edr_Chart *chart = (Edr_Chart *)Pal_Mem_calloc(1, sizeof(Edr_Chart));
  if (chart == nullptr) return Error_OutOfMemory;
  Edr_Chart_SeriesCollection_initialise(&chart->seriesCollection);
  // The root has to be a chart object itself. The type cache filled in here is handed to the type
  // lookups that follow and is released with the chart.
  int err = Edr_Chart_getObjectType(doc, object, &chart->typeCache) == Edr_Chart_Object_Chart ? 0 : Error_BadArgument;
  if (err == 0) err = Edr_Chart_Background_captureFromEdr(doc, object, &chart->background);
  // Points at the null link where the next title goes, so titles keep document order, unlike the
  // pattern lists, which are built from the head. Chart titles and axis titles share this one
  // list.
  Edr_Chart_Text **titleTail = &chart->titles;
  for (Edr_Obj c = err == 0 ? Edr_getFirstObjectInGroup(object) : nullptr; err == 0 && c != nullptr;
       c = Edr_getNextObjectInGroup(c)) {
    switch (Edr_Chart_getObjectType(doc, c, &chart->typeCache)) {
    case Edr_Chart_Object_PlotArea:
      // A second plot area is an error, and so is a second legend, whereas a repeated 3D view or
      // type group replaces the one before it.
      err = chart->plotArea != nullptr ? Error_BadArgument : Edr_Chart_PlotArea_captureFromEdr(doc, c, &chart->plotArea);
      break;
    case Edr_Chart_Object_Title:
    case Edr_Chart_Object_AxisTitle:
      err = Edr_Chart_Text_captureFromEdr(doc, c, titleTail);
      if (err == 0 && *titleTail != nullptr) titleTail = &(*titleTail)->next;
      break;
    case Edr_Chart_Object_Axis:
      err = Edr_Chart_Axis_captureFromEdr(doc, c, &chart->valueAxis, &chart->categoryAxis);
      break;
    case Edr_Chart_Object_TypeSpecific:
      err = chartCaptureTypeSpecific(doc, c, chart);
      break;
    case Edr_Chart_Object_Series:
      err = Edr_Chart_Series_captureFromEdr(doc, c, &chart->seriesCollection, &chart->typeCache);
      break;
    case Edr_Chart_Object_Legend:
      err = chart->legend != nullptr ? Error_BadArgument : Edr_Chart_Legend_captureFromEdr(doc, c, &chart->legend);
      break;
    case Edr_Chart_Object_View3d:
      err = chartCaptureView3d(c, &chart->view3d);
      break;
    // Child objects of other types are passed over, so an unknown group doesn't stop the chart
    // from loading.
    default:
      break;
    }
  }
  CompactTable_Workbook *workbook = err == 0 ? CompactTable_Workbook_retrieveFromEdrLocked(doc) : nullptr;
  if (err == 0) {
    chart->palette = palette;
    // A workbook whose limit is zero or negative counts as having none, and the default applies.
    chart->textLimit = workbook != nullptr && workbook->textLimit > 0 ? workbook->textLimit : chartDefaultTextLimit;
    void *data = nullptr;
    err = Edr_Internal_Obj_getPrivData(doc, object, &data);
    chart->saveData = (Edr_Chart_SaveData *)data;
  }
  // Has to come after the loop, since it works on the references and value containers of the
  // series gathered there. Without a workbook the values stored in the document stay as captured.
  if (err == 0 && workbook != nullptr) err = Edr_Chart_SeriesCollection_modifyValues(&chart->seriesCollection, workbook);
  if (err != 0) {
    // The chart came from calloc, so the parts not reached yet are null or zero and the destroyer
    // can take it at whatever stage the capture stopped.
    Edr_Chart_destroy(chart);
    return err;
  }
  *out = chart;
  return 0;
}

// Frees the chart and the parts it owns. The palette and the save data are left alone, because the
// chart merely points at them.
void Edr_Chart_destroy(Edr_Chart *chart) {
  if (chart == nullptr) return;
  Edr_Chart_Background_destroy(chart->background);
  Edr_Chart_PlotArea_destroy(chart->plotArea);
  Edr_Chart_SeriesCollection_finalise(&chart->seriesCollection);
  Edr_Chart_ValueAxis_destroy(chart->valueAxis);
  Edr_Chart_CategoryAxis_destroy(chart->categoryAxis);
  Edr_Chart_Text_destroy(chart->titles);
  Edr_Chart_Legend_destroy(chart->legend);
  Edr_Chart_destroyTypeCache(chart->typeCache);
  Pal_Mem_free(chart->view3d);
  // Each kind has its own slot, and a document may have filled several of them, so all are visited
  // and not just the kinds that series use.
  for (int t = 0; t < Edr_Chart_Kind_Count; t++) chartDestroyConfig(t, chart->types[t].configuration);
  Pal_Mem_free(chart);
}

namespace {

// A box record (background or plot area) with object's pattern, replacing *out.
int chartCaptureBoxed(Edr *doc, Edr_Obj object, const Edr_Chart_Box &box, Edr_Chart_Background **out) {
  // Background and plot area share one record type, so this serves both. The new record is
  // completed before the old one is destroyed, which means a failure leaves *out untouched. *out
  // must be null or a valid record on entry, because it is destroyed when replaced.
  Edr_Chart_Background *b = (Edr_Chart_Background *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Background));
  if (b == nullptr) return Error_OutOfMemory;
  b->box = box;
  int err = Edr_Chart_Pattern_captureFromEdr(doc, object, &b->pattern);
  if (err != 0) {
    Edr_Chart_Background_destroy(b);
    return err;
  }
  Edr_Chart_Background_destroy(*out);
  *out = b;
  return 0;
}

} // namespace

int Edr_Chart_Background_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Background **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  int32_t width = 0, height = 0;
  int err = Edr_Chart_getPropertyWidthAndHeight(doc, object, &width, &height);
  // The background's box starts at 0, 0 and takes only its size from the object, whereas the plot
  // area below also has a position.
  return err != 0 ? err : chartCaptureBoxed(doc, object, Edr_Chart_Box{0, 0, width, height}, out);
}

int Edr_Chart_PlotArea_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_PlotArea **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  Edr_Chart_Box box;
  int err = Edr_Chart_getPropertyPosition(doc, object, &box);
  return err != 0 ? err : chartCaptureBoxed(doc, object, box, out);
}

// Copies the font family and gathers alignment, rotation, size, colour and direction into a new
// record. Any record already in *out is destroyed once the new one is complete, so callers must
// start with null or a valid pointer.
int Edr_Chart_TextProperties_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_TextProperties **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  Edr_Chart_TextProperties *t = (Edr_Chart_TextProperties *)Pal_Mem_calloc(1, sizeof(Edr_Chart_TextProperties));
  if (t == nullptr) return Error_OutOfMemory;
  const uint16_t *family = Edr_Chart_getPropertyString(doc, object, Edr_StyleP_FontFamily);
  // No font family is a normal case and leaves the field null; only a failed copy counts as an
  // error.
  if (family != nullptr && (t->fontFamily = ustrdup(family)) == nullptr) {
    Pal_Mem_free(t);
    return Error_OutOfMemory;
  }
  Edr_Style_Color colour;
  Edr_Chart_getPropertyTextFormatting(doc, object, &t->align, &t->verticalAlign, &t->rotation, &t->fontSize, &colour);
  t->colour[0] = colour.r;
  t->colour[1] = colour.g;
  t->colour[2] = colour.b;
  t->colour[3] = colour.a;
  const Edr_StyleRule *rule = Edr_Chart_Internal_getRule(object);
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Direction) : nullptr;
  // Direction is a keyword property, so its value code itself says right to left and there is no
  // value word to read. Without a rule or without the property the text runs left to right.
  t->rightToLeft = p != nullptr && p->valueCode == Edr_StyleV_Rtl;
  Edr_Chart_TextProperties_destroy(*out);
  *out = t;
  return 0;
}

// Makes one title record. *out is overwritten without being freed, so it has to be an empty slot
// such as the null link at the end of the title list.
int Edr_Chart_Text_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Text **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  Edr_Chart_Box box;
  int err = Edr_Chart_getPropertyPosition(doc, object, &box);
  if (err != 0) return err;
  Edr_Chart_Text *t = (Edr_Chart_Text *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Text));
  if (t == nullptr) return Error_OutOfMemory;
  // The record is zeroed, so its next link is null and it forms a list of one. That is what lets
  // Edr_Chart_Text_destroy take it on the error path below.
  t->box = box;
  err = Edr_Chart_Pattern_captureFromEdr(doc, object, &t->pattern);
  if (err == 0) err = Edr_Chart_TextProperties_captureFromEdr(doc, object, &t->textProperties);
  if (err != 0) {
    Edr_Chart_Text_destroy(t);
    return err;
  }
  Edr_Obj first = Edr_getFirstObjectInGroup(object);
  if (first != nullptr && Edr_getObjectType(first) == Edr_ObjectType_Text) {
    // The characters stay the property of the text object and Edr_Chart_Text_destroy doesn't free
    // them. The second text is read only when the first two children are both text objects; later
    // children are ignored.
    t->text = Edr_getTextData(first)->chars;
    Edr_Obj second = Edr_getNextObjectInGroup(first);
    if (second != nullptr && Edr_getObjectType(second) == Edr_ObjectType_Text)
      t->secondText = Edr_getTextData(second)->chars;
  }
  *out = t;
  return 0;
}

// The flags word in the first child says which optional children follow. The order is fixed:
// flags, format index, format code, then for a value axis minimum, maximum, major unit and
// divisor, and last the patterns. The flags also decide which of the two outputs is filled. The
// text properties and format stay in locals until success, so each error path frees them itself.
int Edr_Chart_Axis_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_ValueAxis **valueAxis,
                                  Edr_Chart_CategoryAxis **categoryAxis) {
  if (doc == nullptr || object == nullptr || valueAxis == nullptr || categoryAxis == nullptr)
    return Error_MissingArgument;
  Edr_Chart_TextProperties *text = nullptr;
  int err = Edr_Chart_TextProperties_captureFromEdr(doc, object, &text);
  if (err != 0) return err;
  Edr_Obj c = Edr_getFirstObjectInGroup(object);
  // An axis without children is no error; it just yields no axis.
  if (c == nullptr) {
    Edr_Chart_TextProperties_destroy(text);
    return 0;
  }
  if (!chartDataKindIs(c, Edr_StyleV__Length)) {
    Edr_Chart_TextProperties_destroy(text);
    return Error_BadArgument;
  }
  uint32_t flags = (uint32_t)chartDataInt(c);
  c = Edr_getNextObjectInGroup(c);
  int32_t formatIndex = 1;
  uint16_t *format = nullptr;
  // Set when the flags promise a format child but the group has already ended. The function then
  // returns 0 without making an axis.
  int dropped = 0;
  if (flags & Edr_Chart_Axis_FormatIndex) {
    if (c == nullptr) {
      dropped = 1;
    } else {
      formatIndex = chartDataInt(c);
      // Index 0 is replaced by 1, the same value that is used when the flags announce no index.
      if (formatIndex == 0) formatIndex = 1;
      c = Edr_getNextObjectInGroup(c);
    }
  }
  if (!dropped && (flags & Edr_Chart_Axis_FormatText)) {
    if (c == nullptr) {
      dropped = 1;
    } else {
      const uint16_t *s = chartDataString(c);
      // A child that isn't a string leaves the format null but is still stepped over, because its
      // place in the sequence is taken either way.
      if (s != nullptr && (format = ustrdup(s)) == nullptr) err = Error_OutOfMemory;
      c = Edr_getNextObjectInGroup(c);
    }
  }
  if (dropped || err != 0) {
    Edr_Chart_TextProperties_destroy(text);
    Pal_Mem_free(format);
    return err;
  }
  int ticks = (flags & Edr_Chart_Axis_TickMask) != 0, labels = (flags & Edr_Chart_Axis_LabelMask) != 0;
  if (flags & Edr_Chart_Axis_Category) {
    // Each chart takes one category axis, so a filled slot is an error and no new axis is made. In
    // that case a stays null, which the destroy call in the error branch accepts.
    Edr_Chart_CategoryAxis *a = *categoryAxis != nullptr ? nullptr : Edr_Chart_CategoryAxis_create();
    err = *categoryAxis != nullptr ? Error_BadArgument : a == nullptr ? Error_OutOfMemory : 0;
    if (err == 0) {
      a->hasTickMarks = ticks;
      a->hasLabels = labels;
      for (; err == 0 && c != nullptr; c = Edr_getNextObjectInGroup(c))
        err = chartCapturePatternToList(doc, c, &a->patterns);
    }
    if (err != 0) {
      Edr_Chart_CategoryAxis_destroy(a);
      Edr_Chart_TextProperties_destroy(text);
      Pal_Mem_free(format);
      return err;
    }
    // Ownership of the text and format passes to the axis only here, after the last step that can
    // fail. Attached earlier, they would be freed twice on the error path: by the axis destroyer
    // and by the explicit frees.
    a->textProperties = text;
    a->formatIndex = formatIndex;
    a->format = format;
    *categoryAxis = a;
    return 0;
  }
  Edr_Chart_ValueAxis *a = *valueAxis != nullptr ? nullptr : Edr_Chart_ValueAxis_create();
  err = *valueAxis != nullptr ? Error_BadArgument : a == nullptr ? Error_OutOfMemory : 0;
  if (err == 0) {
    // These overwrite the automatic defaults set by Edr_Chart_ValueAxis_create, since the flags
    // word states each one explicitly.
    a->autoMinimum = (flags & Edr_Chart_Axis_AutoMinimum) != 0;
    a->autoMaximum = (flags & Edr_Chart_Axis_AutoMaximum) != 0;
    a->autoMajorUnit = (flags & Edr_Chart_Axis_AutoMajor) != 0;
    a->logarithmic = (flags & Edr_Chart_Axis_Log) != 0;
    a->hasTickMarks = ticks;
    a->hasLabels = labels;
    a->displayUnits = (flags & Edr_Chart_Axis_DisplayUnits) != 0;
    // A limit has a child only when its automatic flag is clear, so each step must advance c just
    // in that case. With an automatic minimum and a fixed maximum, for example, the first
    // remaining child is the maximum. Advancing wrongly would shift all later values and read a
    // number as a pattern.
    if (c != nullptr && !a->autoMinimum) {
      a->minimum = chartDataDouble(c);
      c = Edr_getNextObjectInGroup(c);
    }
    if (c != nullptr && !a->autoMaximum) {
      a->maximum = chartDataDouble(c);
      c = Edr_getNextObjectInGroup(c);
    }
    if (c != nullptr && !a->autoMajorUnit) {
      a->majorUnit = chartDataDouble(c);
      c = Edr_getNextObjectInGroup(c);
    }
    if (c != nullptr && a->displayUnits) {
      a->divisor = chartDataDouble(c);
      // A divisor of 0, which is also what a child of another kind reads as, turns display units
      // off so that nothing divides by it.
      if (a->divisor == 0) a->displayUnits = 0;
      c = Edr_getNextObjectInGroup(c);
    }
    // Whatever is left after the numbers is taken as patterns, and they end up in the list in
    // reverse order.
    for (; err == 0 && c != nullptr; c = Edr_getNextObjectInGroup(c))
      err = chartCapturePatternToList(doc, c, &a->patterns);
  }
  if (err != 0) {
    Edr_Chart_ValueAxis_destroy(a);
    Edr_Chart_TextProperties_destroy(text);
    Pal_Mem_free(format);
    return err;
  }
  a->textProperties = text;
  a->formatIndex = formatIndex;
  a->format = format;
  *valueAxis = a;
  return 0;
}

// Takes text properties, position, pattern and an optional flags word. Unlike the text properties
// capture, it refuses a filled *out instead of replacing it.
int Edr_Chart_Legend_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Legend **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  if (*out != nullptr) return Error_BadArgument;
  Edr_Chart_Legend *l = (Edr_Chart_Legend *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Legend));
  if (l == nullptr) return Error_OutOfMemory;
  int err = Edr_Chart_TextProperties_captureFromEdr(doc, object, &l->textProperties);
  if (err == 0) err = Edr_Chart_getPropertyPosition(doc, object, &l->box);
  if (err == 0) err = Edr_Chart_Pattern_captureFromEdr(doc, object, &l->pattern);
  Edr_Obj first = Edr_getFirstObjectInGroup(object);
  // A legend without children is valid and keeps flags 0. If there is a first child, it must be of
  // the length kind.
  if (err == 0 && first != nullptr) {
    if (chartDataKindIs(first, Edr_StyleV__Length))
      l->flags = chartDataInt(first);
    else
      err = Error_BadArgument;
  }
  if (err != 0) {
    Edr_Chart_Legend_destroy(l);
    return err;
  }
  *out = l;
  return 0;
}

// Assembles the series in a local record and moves it into the collection at the end, so a failed
// capture never leaves a half-filled series there. Style children carry the type word and the
// values, while group children carry name, category, marker, values reference and patterns.
// Children of other types are errors, whereas the chart level skips unknown groups.
int Edr_Chart_Series_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_SeriesCollection *collection,
                                    int32_t **typeCache) {
  if (doc == nullptr || object == nullptr || collection == nullptr) return Error_MissingArgument;
  if (Edr_Chart_getObjectType(doc, object, typeCache) != Edr_Chart_Object_Series) return Error_BadArgument;
  Edr_Chart_Series s = {};
  // Counts the doubles first so that the values container can be sized once for all the appends in
  // the main loop.
  int32_t doubles = 0;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr; c = Edr_getNextObjectInGroup(c))
    if (chartDataKindIs(c, Edr_StyleV__Double)) doubles++;
  int err = Edr_Chart_ValuesContainer_setSize(&s.name, 1);
  if (err == 0 && doubles > 0) err = Edr_Chart_ValuesContainer_setSize(&s.values, doubles);
  void *data = nullptr;
  Edr_Internal_Obj_getPrivData(doc, object, &data);
  s.saveData = (Edr_Chart_SaveData *)data;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); err == 0 && c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    int kind = Edr_getObjectType(c);
    if (kind == Edr_ObjectType_Style) {
      int code = Edr_Chart_Internal_dataKind(c);
      if (code == Edr_StyleV__Number) {
        int32_t word = chartDataInt(c);
        // The low byte holds the chart type, so it can be anything from 0 to 255. That is why code
        // that uses it as an index into the type tables checks it against Edr_Chart_Kind_Count
        // first.
        s.chartType = word & 0xFF;
        s.valuesAreText = (word & Edr_Chart_Series_ValuesText) != 0;
        s.categoriesAreText = (word & Edr_Chart_Series_CategoriesText) != 0;
      } else if (code == Edr_StyleV__Double) {
        // Doubles become the series' points in child order, so the position among the doubles is
        // the point index. Other children in between don't count.
        Edr_Chart_ValueEntry e = {1, chartDataDouble(c), nullptr, 0};
        err = Edr_Chart_ValuesContainer_appendValue(&e, &s.values);
      } else {
        err = Error_BadArgument;
      }
      continue;
    }
    if (kind != Edr_ObjectType_Group) {
      err = Error_BadArgument;
      continue;
    }
    switch (Edr_Chart_getObjectType(doc, c, typeCache)) {
    case Edr_Chart_Object_SeriesName: {
      int32_t id = 0;
      uint16_t *name = nullptr;
      Edr_Internal_Obj_getGroupString(doc, c, 0, &id);
      // An id of 0 means that the group holds no string. The name container is then left empty,
      // and Edr_Chart_Series_getName returns null.
      if (id != 0) err = Edr_Internal_Dict_getString(doc, id, &name);
      // Empties the container before filling it, so a repeated name group replaces the name
      // instead of adding a second entry. Edr_Chart_Series_getName relies on there being exactly
      // one.
      Edr_Chart_ValuesContainer_finalise(&s.name);
      if (err == 0) err = Edr_Chart_ValuesContainer_setSize(&s.name, 1);
      if (err == 0 && name != nullptr) {
        Edr_Chart_ValueEntry e = {0, 0.0, name, 1};
        err = Edr_Chart_ValuesContainer_appendValue(&e, &s.name);
        // After a successful append the container holds the string, so the local is cleared to
        // keep the free below from releasing it. If the sizing or the append fails, that same free
        // releases it.
        if (err == 0) name = nullptr;
      }
      Pal_Mem_free(name);
      Edr_Obj ref = Edr_getFirstObjectInGroup(c);
      if (err == 0 && ref != nullptr) {
        void *refData = nullptr;
        s.nameReference = nullptr;
        err = Edr_Chart_Reference_captureFromEdr(doc, ref, &s.nameReference, &refData);
        s.nameSaveData = (Edr_Chart_SaveData *)refData;
      }
      break;
    }
    case Edr_Chart_Object_Category: {
      Edr_Chart_Category *category = nullptr;
      // Captured into a local first, so an earlier category is destroyed only once its replacement
      // exists. The last category group wins, and markers work the same way.
      err = Edr_Chart_Category_captureFromEdr(doc, c, &category);
      if (err == 0) {
        Edr_Chart_Category_destroy(s.category);
        s.category = category;
      }
      break;
    }
    case Edr_Chart_Object_Marker: {
      Edr_Chart_Marker *marker = nullptr;
      err = Edr_Chart_Marker_captureFromEdr(doc, c, &marker, typeCache);
      if (err == 0) {
        Edr_Chart_Marker_destroy(s.marker);
        s.marker = marker;
      }
      break;
    }
    case Edr_Chart_Object_Reference: {
      void *refData = nullptr;
      // Only one values reference is allowed. A second one fails the series instead of replacing
      // the first.
      err = s.valuesReference != nullptr ? Error_MissingArgument
                                         : Edr_Chart_Reference_captureFromEdr(doc, c, &s.valuesReference, &refData);
      if (err == 0) s.valuesSaveData = (Edr_Chart_SaveData *)refData;
      break;
    }
    case Edr_Chart_Object_Pattern: {
      Edr_Chart_Pattern *p = nullptr;
      err = Edr_Chart_Pattern_captureFromEdr(doc, c, &p);
      // A key of -1 marks a pattern for the whole series and other keys one for a single point, so
      // the two kinds go to separate lists. Both are built from the head, which puts later
      // patterns first.
      if (err == 0) Edr_Chart_Pattern_addToList(p, p->key == -1 ? &s.seriesPatterns : &s.pointPatterns);
      break;
    }
    default:
      err = Error_BadArgument;
      break;
    }
  }
  // On success the append empties s, and its contents then belong to the collection. On failure s
  // still holds everything captured so far, so it has to be finalised here.
  if (err == 0) err = Edr_Chart_SeriesCollection_appendSeries(collection, &s);
  if (err != 0) chartFinaliseSeries(&s);
  return err;
}

// Reads an optional leading reference group, followed by the labels. *out is overwritten without
// being freed, and an empty group gives success with a null category, so callers must allow for
// null.
int Edr_Chart_Category_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Category **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  Edr_Obj c = Edr_getFirstObjectInGroup(object);
  if (c == nullptr) return 0;
  Edr_Chart_Category *category = (Edr_Chart_Category *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Category));
  if (category == nullptr) return Error_OutOfMemory;
  int err = 0;
  // Only the first child can be the reference group. Its text stays owned by the document and is
  // borrowed by the category. The remaining children, starting from c, are the labels.
  if (chartIsGroup(c)) {
    Edr_Obj text = Edr_getFirstObjectInGroup(c);
    if (text != nullptr && Edr_getObjectType(text) == Edr_ObjectType_Text)
      category->reference = Edr_getTextData(text)->chars;
    c = Edr_getNextObjectInGroup(c);
  }
  int32_t count = 0;
  for (Edr_Obj l = c; l != nullptr; l = Edr_getNextObjectInGroup(l)) count++;
  if (count > 0) err = Edr_Chart_ValuesContainer_setSize(&category->labels, count);
  for (; err == 0 && c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    Edr_Chart_ValueEntry e = {0, 0.0, nullptr, 0};
    if (chartDataKindIs(c, Edr_StyleV__Double)) {
      e.isNumber = 1;
      e.number = chartDataDouble(c);
    } else {
      // A child that is neither a double nor a string still takes its place as a label with null
      // text, so later labels keep their index. Edr_Chart_Category_getLabel returns an empty
      // string for it.
      e.text = chartDataString(c);
    }
    err = Edr_Chart_ValuesContainer_appendValue(&e, &category->labels);
  }
  if (err != 0) {
    Edr_Chart_Category_destroy(category);
    return err;
  }
  *out = category;
  return 0;
}

// The object must really be a marker. The colour filled in by the property getter belongs to the
// record and is freed with it, on the error path too. *out is overwritten without being freed.
int Edr_Chart_Marker_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Marker **out, int32_t **typeCache) {
  if (doc == nullptr || object == nullptr || out == nullptr || typeCache == nullptr) return Error_MissingArgument;
  if (Edr_Chart_getObjectType(doc, object, typeCache) != Edr_Chart_Object_Marker) return Error_BadArgument;
  Edr_Chart_Marker *m = (Edr_Chart_Marker *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Marker));
  if (m == nullptr) return Error_OutOfMemory;
  int err = Edr_Chart_getPropertyMarker(doc, object, &m->kind, &m->colour);
  if (err != 0) {
    Edr_Chart_Marker_destroy(m);
    return err;
  }
  *out = m;
  return 0;
}

int Edr_Chart_Pattern_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Pattern **out) {
  if (doc == nullptr || object == nullptr || out == nullptr) return Error_MissingArgument;
  Edr_Chart_Pattern *p = (Edr_Chart_Pattern *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Pattern));
  if (p == nullptr) return Error_OutOfMemory;
  // The default stands when the object has no content number. Edr_Chart_Series_captureFromEdr then
  // files the pattern under the whole series, and Edr_Chart_Pattern_search can't find it by key.
  p->key = -1;
  int32_t key;
  if (Edr_Chart_getPropertyNumber(doc, object, Edr_StyleP_Content, &key)) p->key = key;
  int err = Edr_Chart_getPropertyStrokeAndFill(doc, object, &p->fillColour, &p->gradient, &p->lineColour);
  if (err != 0) {
    Pal_Mem_free(p);
    return err;
  }
  *out = p;
  return 0;
}

// Expects two siblings after the flags child, first the gap width and then the overlap. Both are
// looked up before the configuration is created, so a short group leaves the entry unchanged.
int Edr_Chart_Column_captureFromEdr(Edr *doc, Edr_Obj flagsObject, uint32_t flags, Edr_Chart_TypeEntry *entry) {
  if (doc == nullptr || flagsObject == nullptr || entry == nullptr) return Error_MissingArgument;
  Edr_Obj gap = Edr_getNextObjectInGroup(flagsObject);
  Edr_Obj overlap = gap != nullptr ? Edr_getNextObjectInGroup(gap) : nullptr;
  if (overlap == nullptr) return Error_BadArgument;
  int err = Edr_Chart_Column_createConfig(entry);
  if (err != 0) return err;
  // Must follow the create call, which resets typeFlags to 0. The line and area captures keep the
  // same order.
  entry->typeFlags = flags;
  Edr_Chart_ColumnConfig *config = (Edr_Chart_ColumnConfig *)entry->configuration;
  config->gapWidth = chartDataInt(gap);
  config->overlap = chartDataInt(overlap);
  return 0;
}

// Lines have no settings beyond the flags, so the flags child is checked for null but not read
// again. The configuration starts zeroed.
int Edr_Chart_Line_captureFromEdr(Edr *doc, Edr_Obj flagsObject, uint32_t flags, Edr_Chart_TypeEntry *entry) {
  if (doc == nullptr || flagsObject == nullptr || entry == nullptr) return Error_MissingArgument;
  int err = Edr_Chart_Line_createConfig(entry);
  if (err == 0) entry->typeFlags = flags;
  return err;
}

int Edr_Chart_Area_captureFromEdr(Edr *doc, Edr_Obj flagsObject, uint32_t flags, Edr_Chart_TypeEntry *entry) {
  if (doc == nullptr || flagsObject == nullptr || entry == nullptr) return Error_MissingArgument;
  int err = Edr_Chart_Area_createConfig(entry);
  if (err == 0) entry->typeFlags = flags;
  return err;
}

/* ---- constructors and destructors ---- */

void Edr_Chart_Background_destroy(Edr_Chart_Background *background) {
  if (background == nullptr) return;
  Edr_Chart_Pattern_destroy(background->pattern);
  Pal_Mem_free(background);
}

void Edr_Chart_PlotArea_destroy(Edr_Chart_PlotArea *plotArea) { Edr_Chart_Background_destroy(plotArea); }

void Edr_Chart_TextProperties_destroy(Edr_Chart_TextProperties *properties) {
  if (properties == nullptr) return;
  Pal_Mem_free(properties->fontFamily);
  Pal_Mem_free(properties);
}

// Frees the whole list, taking each next link before its node goes. The title strings are not
// freed, because they belong to the document's text objects.
void Edr_Chart_Text_destroy(Edr_Chart_Text *list) {
  while (list != nullptr) {
    Edr_Chart_Text *next = list->next;
    Edr_Chart_Pattern_destroy(list->pattern);
    Edr_Chart_TextProperties_destroy(list->textProperties);
    Pal_Mem_free(list);
    list = next;
  }
}

// The format is the axis's own copy and is freed here, and the pattern destroyer releases the
// whole list hanging from the axis.
void Edr_Chart_ValueAxis_destroy(Edr_Chart_ValueAxis *axis) {
  if (axis == nullptr) return;
  Edr_Chart_TextProperties_destroy(axis->textProperties);
  Pal_Mem_free(axis->format);
  Edr_Chart_Pattern_destroy(axis->patterns);
  Pal_Mem_free(axis);
}

void Edr_Chart_CategoryAxis_destroy(Edr_Chart_CategoryAxis *axis) {
  if (axis == nullptr) return;
  Edr_Chart_TextProperties_destroy(axis->textProperties);
  Pal_Mem_free(axis->format);
  Edr_Chart_Pattern_destroy(axis->patterns);
  Pal_Mem_free(axis);
}

void Edr_Chart_Legend_destroy(Edr_Chart_Legend *legend) {
  if (legend == nullptr) return;
  Edr_Chart_Pattern_destroy(legend->pattern);
  Edr_Chart_TextProperties_destroy(legend->textProperties);
  Pal_Mem_free(legend);
}

// The reference string is left alone, because it points into the document.
void Edr_Chart_Category_destroy(Edr_Chart_Category *category) {
  if (category == nullptr) return;
  Edr_Chart_ValuesContainer_finalise(&category->labels);
  Pal_Mem_free(category);
}

void Edr_Chart_Marker_destroy(Edr_Chart_Marker *marker) {
  if (marker == nullptr) return;
  Pal_Mem_free(marker->colour);
  Pal_Mem_free(marker);
}

// Frees the pattern and all that follow it through next, together with their colours and
// gradients. Don't call it on a pattern that is still linked in a list: the links before it would
// then point to freed memory.
void Edr_Chart_Pattern_destroy(Edr_Chart_Pattern *list) {
  while (list != nullptr) {
    Edr_Chart_Pattern *next = list->next;
    Edr_Style_Gradient_destroy(list->gradient);
    Pal_Mem_free(list->fillColour);
    Pal_Mem_free(list->lineColour);
    Pal_Mem_free(list);
    list = next;
  }
}

void Edr_Chart_Column_destroy(void *configuration) { Pal_Mem_free(configuration); }
void Edr_Chart_Line_destroy(void *configuration) { Pal_Mem_free(configuration); }
void Edr_Chart_Area_destroy(void *configuration) { Pal_Mem_free(configuration); }

// Finalises each series before the array that holds them. The collection ends up as freshly
// initialised, with count and capacity 0, so it can be filled again.
void Edr_Chart_SeriesCollection_finalise(Edr_Chart_SeriesCollection *collection) {
  if (collection == nullptr) return;
  for (int32_t i = 0; i < collection->count; i++) chartFinaliseSeries(&collection->series[i]);
  Pal_Mem_free(collection->series);
  Edr_Chart_SeriesCollection_initialise(collection);
}

Edr_Chart_ValueAxis *Edr_Chart_ValueAxis_create(void) {
  Edr_Chart_ValueAxis *a = (Edr_Chart_ValueAxis *)Pal_Mem_calloc(1, sizeof(Edr_Chart_ValueAxis));
  // A new axis starts with automatic limits and major unit, and marked as not laid out. The
  // remaining fields are zero from calloc.
  if (a != nullptr) a->notLaidOut = a->autoMinimum = a->autoMaximum = a->autoMajorUnit = 1;
  return a;
}

Edr_Chart_CategoryAxis *Edr_Chart_CategoryAxis_create(void) {
  Edr_Chart_CategoryAxis *a = (Edr_Chart_CategoryAxis *)Pal_Mem_calloc(1, sizeof(Edr_Chart_CategoryAxis));
  if (a != nullptr) a->notLaidOut = 1;
  return a;
}

// The new record is allocated before the old one is freed, so running out of memory leaves the
// entry as it was. Because the old pointer is freed here, it must be null or still valid on entry.
// Flags are reset to 0, so callers set them afterwards.
int Edr_Chart_Column_createConfig(Edr_Chart_TypeEntry *entry) {
  if (entry == nullptr) return Error_MissingArgument;
  Edr_Chart_ColumnConfig *c = (Edr_Chart_ColumnConfig *)Pal_Mem_calloc(1, sizeof(Edr_Chart_ColumnConfig));
  if (c == nullptr) return Error_OutOfMemory;
  // The gap width used until a caller sets one; the capture overwrites it with the document's
  // value.
  c->gapWidth = 100;
  Pal_Mem_free(entry->configuration);
  entry->configuration = c;
  entry->typeFlags = 0;
  return 0;
}

int Edr_Chart_Line_createConfig(Edr_Chart_TypeEntry *entry) {
  if (entry == nullptr) return Error_MissingArgument;
  Edr_Chart_LineConfig *c = (Edr_Chart_LineConfig *)Pal_Mem_calloc(1, sizeof(Edr_Chart_LineConfig));
  if (c == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(entry->configuration);
  entry->configuration = c;
  entry->typeFlags = 0;
  return 0;
}

// Area charts use the line configuration record, so Edr_Chart_Line_getCategoryWidth can read
// either one.
int Edr_Chart_Area_createConfig(Edr_Chart_TypeEntry *entry) { return Edr_Chart_Line_createConfig(entry); }

// Overwrites the collection without freeing anything, so use it on new memory or after the series
// have been released. A filled collection needs Edr_Chart_SeriesCollection_finalise instead.
int Edr_Chart_SeriesCollection_initialise(Edr_Chart_SeriesCollection *collection) {
  if (collection == nullptr) return Error_MissingArgument;
  *collection = Edr_Chart_SeriesCollection{};
  return 0;
}

/* ---- accessors ---- */

const Edr_Chart_Box *Edr_Chart_Background_getBox(const Edr_Chart_Background *b) {
  return b != nullptr ? &b->box : nullptr;
}
const Edr_Chart_Box *Edr_Chart_PlotArea_getBox(const Edr_Chart_PlotArea *p) { return p != nullptr ? &p->box : nullptr; }
Edr_Chart_Pattern *Edr_Chart_Background_getPattern(const Edr_Chart_Background *b) {
  return b != nullptr ? b->pattern : nullptr;
}
Edr_Chart_Pattern *Edr_Chart_PlotArea_getPattern(const Edr_Chart_PlotArea *p) {
  return p != nullptr ? p->pattern : nullptr;
}

// The untyped pointer is cast without a check, so the caller must pass the configuration of a
// column-type entry. The capture sets only gap width and overlap, so this and the three getters
// below return 0 until the fields have been filled in.
int32_t Edr_Chart_Column_getColumnWidth(const void *c) {
  return c != nullptr ? ((const Edr_Chart_ColumnConfig *)c)->columnWidth : 0;
}
int32_t Edr_Chart_Column_getCategoryWidth(const void *c) {
  return c != nullptr ? ((const Edr_Chart_ColumnConfig *)c)->categoryWidth : 0;
}
int32_t Edr_Chart_Column_getCategorySpacing(const void *c) {
  return c != nullptr ? ((const Edr_Chart_ColumnConfig *)c)->categorySpacing : 0;
}
int32_t Edr_Chart_Column_getColumnOffset(const void *c) {
  return c != nullptr ? ((const Edr_Chart_ColumnConfig *)c)->columnOffset : 0;
}
int32_t Edr_Chart_Line_getCategoryWidth(const void *c) {
  return c != nullptr ? ((const Edr_Chart_LineConfig *)c)->pointStep : 0;
}

// Tests just the low two bits of the word, which must both be set; the higher flag bits make no
// difference.
int Edr_Chart_isBarChart(uint32_t f) { return (f & 3) == 3; }
int Edr_Chart_isStacked(uint32_t f) { return (f & Edr_Chart_Flag_Stacked) != 0; }
// Both bits are needed: the percent bit without the stacked bit doesn't count as percent stacked.
int Edr_Chart_isPercentStacked(uint32_t f) {
  return (f & (Edr_Chart_Flag_Stacked | Edr_Chart_Flag_Percent)) == (Edr_Chart_Flag_Stacked | Edr_Chart_Flag_Percent);
}
// Reads the same bit as Edr_Chart_isConeChart, so its meaning depends on the chart kind and
// callers must know the kind first. Edr_Chart_hasStraightLines and Edr_Chart_isPyramidChart share
// a bit in the same way.
int Edr_Chart_hasSmoothLines(uint32_t f) { return (f & Edr_Chart_Flag_Smooth) != 0; }
int Edr_Chart_isConeChart(uint32_t f) { return (f & Edr_Chart_Flag_Smooth) != 0; }
int Edr_Chart_hasStraightLines(uint32_t f) { return (f & Edr_Chart_Flag_Straight) != 0; }
int Edr_Chart_isPyramidChart(uint32_t f) { return (f & Edr_Chart_Flag_Straight) != 0; }
int Edr_Chart_hasLogScale(uint32_t f) { return (f & Edr_Chart_Flag_Log) != 0; }
int Edr_Chart_hasHiLowLines(uint32_t f) { return (f & Edr_Chart_Flag_HiLowLines) != 0; }
int Edr_Chart_hasUpDownBars(uint32_t f) { return (f & Edr_Chart_Flag_UpDownBars) != 0; }

Edr_Chart_ValuesContainer *Edr_Chart_Category_getLabels(Edr_Chart_Category *category) {
  return category != nullptr ? &category->labels : nullptr;
}

const uint16_t *Edr_Chart_Category_getRefString(const Edr_Chart_Category *category) {
  return category != nullptr ? category->reference : nullptr;
}

// Prefers the extent of the referenced area to the number of stored labels. The count is the
// longer side of the area: a reference four rows high and one column wide has a row difference of
// 3 and gives 4, and one of two rows by three columns gives 3. References to something other than
// an area, and empty ones, fall back to the stored labels.
int32_t Edr_Chart_Category_getCount(const Edr_Chart_Category *category) {
  if (category == nullptr) return 0;
  if (category->reference != nullptr && category->reference[0] != 0) {
    Edr_Chart_Reference ref;
    Edr_Chart_Reference_initialise(&ref);
    int err = Edr_Chart_Reference_createFromString(category->reference, &ref);
    if (err != 0) {
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      // A reference that can't be parsed counts as no categories; the stored labels are not used
      // in that case.
      return 0;
    }
    int area = ref.kind == Edr_Chart_RefKind_Area;
    // Copied out before the reference is finalised below, and subtracted in 64 bits so that
    // extreme rows or columns can't overflow. The differences may be negative, hence the absolute
    // values that follow.
    int64_t rows = (int64_t)ref.lastRow - ref.firstRow, columns = (int64_t)ref.lastColumn - ref.firstColumn;
    Edr_Chart_Reference_finalise(&ref);
    if (area) {
      int64_t n = (rows < 0 ? -rows : rows) > (columns < 0 ? -columns : columns) ? (rows < 0 ? -rows : rows)
                                                                                  : (columns < 0 ? -columns : columns);
      n += 1;
      // The clamp also guarantees that the 64-bit count fits the int32_t result.
      return n > Edr_Chart_MaxRefreshEntries ? Edr_Chart_MaxRefreshEntries : (int32_t)n;
    }
  }
  return category->labels.count;
}

int Edr_Chart_Internal_formatNumber(double value, int32_t formatIndex, const uint16_t *format, int32_t textLimit,
                                   Kelda_Context *context, uint16_t **text) {
  *text = nullptr;
  DataFormatRequest request = {};
  // Only the low 16 bits of the index reach the formatter.
  request.formatIndex = (uint16_t)formatIndex;
  request.formatCode = format;
  request.kind = DataFormat_Number;
  // Points at this function's own parameter, so the request must not be used after the function
  // returns.
  request.value = &value;
  request.displayFlags = 1;
  request.context = context;
  request.columnWidth = -1;
  request.locale = Pal_getLocale();
  request.bufferSize = 2048;
  DataFormatResult result = {};
  int err = CompactTable_decodeXLSDataFormat(&request, &result);
  if (err != 0) {
    Pal_Mem_free(result.text);
    return err;
  }
  if (result.text == nullptr) return Error_OutOfMemory;
  // Cuts the text in place by writing a terminator, so the buffer keeps its full size. The limit
  // leaves out the terminator, and a limit of 0 or less means no cut.
  if (textLimit > 0 && ustrlen(result.text) > textLimit) result.text[textLimit] = 0;
  *text = result.text;
  return 0;
}

namespace {

// For callers that take a missing label as the only sign of failure: errors become null, and
// running out of memory is also reported through the ignored-error hook.
uint16_t *formatNumericLabel(double value, int32_t formatIndex, const uint16_t *format, int32_t textLimit,
                             Kelda_Context *context) {
  uint16_t *text = nullptr;
  int err = Edr_Chart_Internal_formatNumber(value, formatIndex, format, textLimit, context, &text);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err != 0 ? nullptr : text;
}

} // namespace

// Returns a new string that the caller must free, whether it was formatted or copied. Null means
// that the index is out of range or that formatting or allocation failed; a label without text
// gives an empty string instead.
uint16_t *Edr_Chart_Category_getLabel(const Edr_Chart_Category *category, int32_t formatIndex,
                                      const uint16_t *format, int32_t textLimit, Kelda_Context *context,
                                      int32_t index) {
  // Without a category the points are simply numbered from 1, so index 0 gives the number 1 in the
  // given format. No range check applies here, as there are no labels to count.
  if (category == nullptr) return formatNumericLabel((double)index + 1, formatIndex, format, textLimit, context);
  if (index < 0 || index >= category->labels.count) return nullptr;
  const Edr_Chart_ValueEntry *e = &category->labels.entries[index];
  if (e->isNumber) return formatNumericLabel(e->number, formatIndex, format, textLimit, context);
  static const uint16_t empty[1] = {0};
  return ustrdup(e->text != nullptr ? e->text : empty);
}

/* ---- patterns ---- */

Edr_Chart_Pattern *Edr_Chart_Pattern_default(int32_t index, const Edr_Style_Palette *palette) {
  // Builds a pattern for an index that has none of its own, with key -1 and a null next link,
  // owned by the caller. All three blocks are allocated before the check, so one failure path
  // frees whichever succeeded.
  if (index < 0) return nullptr;
  Edr_Chart_Pattern *p = (Edr_Chart_Pattern *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Pattern));
  Edr_Style_Color *fill = (Edr_Style_Color *)Pal_Mem_malloc(sizeof(Edr_Style_Color));
  Edr_Style_Color *line = (Edr_Style_Color *)Pal_Mem_malloc(sizeof(Edr_Style_Color));
  if (p == nullptr || fill == nullptr || line == nullptr) {
    Pal_Mem_free(p);
    Pal_Mem_free(fill);
    Pal_Mem_free(line);
    return nullptr;
  }
  p->key = -1;
  Edr_Style_setStandardColor(line, 1);
  // Series colours start at palette entry 16 and wrap round: with 56 colours, index 0 takes entry
  // 16 and index 45 takes 61 % 56 = 5. The sum is made in 64 bits because a large index plus 16
  // would overflow.
  if (palette != nullptr && palette->count > 0) {
    *fill = palette->colors[((int64_t)index + 16) % palette->count];
  } else {
    // Without a palette there are six opaque greys in steps of 51, from 0 to 255. Index 2 gives
    // 102, index 5 gives 255 and index 6 starts again at 0.
    uint8_t grey = (uint8_t)((index % 6) * 51);
    *fill = Edr_Style_Color{grey, grey, grey, 255};
  }
  p->fillColour = fill;
  p->lineColour = line;
  return p;
}

// Negative keys are refused so that -1, which stands for no key, doesn't match a series-wide
// pattern. If a key occurs twice, the pattern added last is found, because additions go to the
// head.
Edr_Chart_Pattern *Edr_Chart_Pattern_search(Edr_Chart_Pattern *list, int32_t key) {
  if (key < 0) return nullptr;
  for (; list != nullptr; list = list->next)
    if (list->key == key) return list;
  return nullptr;
}

int Edr_Chart_Pattern_addToList(Edr_Chart_Pattern *pattern, Edr_Chart_Pattern **list) {
  if (pattern == nullptr || list == nullptr) return Error_BadArgument;
  // Overwrites the pattern's own next link, so pass a single pattern and not a chain, whose
  // remaining nodes would be lost.
  pattern->next = *list;
  *list = pattern;
  return 0;
}

/* ---- series ---- */

int32_t Edr_Chart_SeriesCollection_getSeriesCount(const Edr_Chart_SeriesCollection *c) {
  return c != nullptr ? c->count : 0;
}

// The result points into the collection's array. Appending a series may move that array, so don't
// hold the pointer across an append.
Edr_Chart_Series *Edr_Chart_SeriesCollection_getSeries(const Edr_Chart_SeriesCollection *c, int32_t index) {
  return c != nullptr && index >= 0 && index < c->count ? &c->series[index] : nullptr;
}

int Edr_Chart_SeriesCollection_getType(const Edr_Chart_SeriesCollection *c, int32_t index, int32_t *type) {
  if (c == nullptr || type == nullptr) return Error_MissingArgument;
  if (index < 0 || index >= c->count) return Error_BadArgument;
  *type = c->series[index].chartType;
  return 0;
}

// Gives the stored number without stacking or scaling. A point outside the series reads as 0, so
// series of different lengths can be queried with the same point index.
double Edr_Chart_SeriesCollection_getValue(const Edr_Chart_SeriesCollection *c, int32_t series, int32_t point) {
  const Edr_Chart_Series *s = Edr_Chart_SeriesCollection_getSeries(c, series);
  if (s == nullptr || point < 0 || point >= s->values.count) return 0.0;
  return s->values.entries[point].number;
}

// n counts from 1 and is limited to the first two series, so n = 1 reads series 0 and n = 2 reads
// series 1.
Edr_Chart_Category *Edr_Chart_SeriesCollection_getCategory(const Edr_Chart_SeriesCollection *c, int32_t n) {
  if (n != 1 && n != 2) return nullptr;
  const Edr_Chart_Series *s = Edr_Chart_SeriesCollection_getSeries(c, n - 1);
  return s != nullptr ? s->category : nullptr;
}

// The larger of the first series' category count and the longest run of values over all series.
// With 4 categories and series of 3 and 6 values the result is 6, so no value is left without a
// category.
int32_t Edr_Chart_SeriesCollection_getMaxCategories(const Edr_Chart_SeriesCollection *c) {
  if (c == nullptr || c->count == 0) return 0;
  int32_t n = Edr_Chart_Category_getCount(c->series[0].category);
  for (int32_t i = 0; i < c->count; i++)
    if (c->series[i].values.count > n) n = c->series[i].values.count;
  return n;
}

int Edr_Chart_SeriesCollection_getLongestName(const Edr_Chart_SeriesCollection *c, const uint16_t **text,
                                              int32_t *length) {
  if (c == nullptr || text == nullptr || length == nullptr) return Error_MissingArgument;
  *text = nullptr;
  *length = 0;
  for (int32_t i = 0; i < c->count; i++) {
    const Edr_Chart_ValuesContainer *n = &c->series[i].name;
    if (n->count != 1 || n->entries[0].text == nullptr) continue;
    int32_t l = ustrlen(n->entries[0].text);
    // The first name found is taken even if it is empty, and after that only a strictly longer one
    // replaces it, so the earliest wins a tie. The text is borrowed from the series; without any
    // name the outputs stay null and 0.
    if (*text == nullptr || l > *length) {
      *text = n->entries[0].text;
      *length = l;
    }
  }
  return 0;
}

namespace {

// P (values at least the smallest normal double) and N (the others) over
// the series before end that have point p.
void chartSignedSums(const Edr_Chart_SeriesCollection *c, int32_t end, int32_t p, double *positive,
                     double *negative) {
  *positive = *negative = 0.0;
  for (int32_t i = 0; i < end; i++) {
    const Edr_Chart_Series *s = &c->series[i];
    // Series may differ in length, and one that ends before this point adds nothing to either sum.
    if (p >= s->values.count) continue;
    double v = s->values.entries[p].number;
    if (v >= DBL_MIN)
      *positive += v;
    else
      *negative += v;
  }
}

// Returns the top of the stacked value and stores its start in *base, using the series before s.
// Take 3, -2 and 4 at one point and ask for the third. Mode 1 keeps positive and negative stacks
// apart: base 3, top 7. Mode 2 keeps one running total: base 1, top 5. For other modes it returns
// 0 and leaves *base alone.
double getStackedValue(const Edr_Chart_SeriesCollection *c, int32_t s, int32_t p, int32_t mode, double *base) {
  double positive, negative;
  chartSignedSums(c, s, p, &positive, &negative);
  double v = Edr_Chart_SeriesCollection_getValue(c, s, p);
  if (mode == 1) {
    *base = v >= 0 ? positive : negative;
    return *base + v;
  }
  if (mode == 2) {
    *base = positive + negative;
    return *base + v;
  }
  return 0.0;
}

} // namespace

// Turns a stored value into what is drawn, in a fixed order: stacking, then the percent share,
// then the logarithm. The logarithm has to come last, because logarithms of parts don't add up to
// the logarithm of their sum. *base receives the start of the stacked piece, or 0 when the series
// isn't stacked; it may be null when the caller doesn't need it.
double Edr_Chart_SeriesCollection_getPlottableValue(const Edr_Chart_SeriesCollection *c, int32_t series,
                                                    int32_t point, const Edr_Chart_TypeEntry *types, double *base) {
  double ignored;
  if (base == nullptr) base = &ignored;
  *base = 0.0;
  const Edr_Chart_Series *s = Edr_Chart_SeriesCollection_getSeries(c, series);
  if (s == nullptr || point < 0 || point >= s->values.count) return 0.0;
  uint32_t flags = 0;
  int32_t mode = 0;
  // The type comes from the document and may lie outside the table. Such a series, or a null
  // table, is treated as plain and unstacked.
  if (types != nullptr && s->chartType >= 0 && s->chartType < Edr_Chart_Kind_Count) {
    flags = types[s->chartType].typeFlags & 0xFFFF;
    mode = types[s->chartType].stackingMode;
  }
  int stacked = Edr_Chart_isStacked(flags);
  // The capture doesn't set stackingMode, so stacked series read as 0 until the mode in their type
  // entry has been filled in.
  if (stacked && mode == 0) return 0.0;
  double value;
  if (Edr_Chart_isPercentStacked(flags)) {
    double positive, negative;
    chartSignedSums(c, c->count, point, &positive, &negative);
    // The whole of a point is the sum of absolute values over all series, not just those before
    // this one. With 6 and -2 the total is 8.
    double total = positive + Pal_fabs(negative);
    if (total == 0) return 0.0;
    double b = 0.0;
    double v = getStackedValue(c, series, point, mode, &b);
    // The result is a fraction and not a percentage. For 3 and 1 in mode 1, the second series has
    // base 3 and top 4 of a total of 4, which gives a base of 0.75 and a value of 1. For 6 and -2,
    // the second is divided on the negative side: (-2 / 8) * (-2 / -2) = -0.25.
    double divisor = v < 0 ? negative : positive;
    // Happens when the top isn't negative and the point has no positive values, as for the 0 in -5
    // and 0. The division below would then be 0 / 0.
    if (divisor == 0) {
      *base = b;
      value = 0.0;
    } else {
      value = (divisor / total) * (v / divisor);
      *base = (divisor / total) * (b / divisor);
    }
  } else if (stacked) {
    value = getStackedValue(c, series, point, mode, base);
  } else {
    value = s->values.entries[point].number;
  }
  if (Edr_Chart_hasLogScale(flags)) {
    // Zero and negative values have no logarithm, so they are plotted at 0 together with their
    // base.
    if (value <= 0) {
      *base = 0.0;
      return 0.0;
    }
    value = Pal_log10(value);
    *base = *base == 0 ? 0.0 : Pal_log10(*base);
  }
  return value;
}

// Finds the range of one series' plottable values, so stacking, percent and logarithm are already
// applied. A series with no usable values gives 0 for both limits and still succeeds.
int Edr_Chart_SeriesCollection_getLimits(const Edr_Chart_SeriesCollection *c, int32_t series,
                                         const Edr_Chart_TypeEntry *types, double *minimum, double *maximum) {
  if (c == nullptr || minimum == nullptr || maximum == nullptr) return Error_MissingArgument;
  const Edr_Chart_Series *s = Edr_Chart_SeriesCollection_getSeries(c, series);
  if (s == nullptr) return Error_BadArgument;
  *minimum = *maximum = 0.0;
  int seen = 0;
  for (int32_t p = 0; p < s->values.count; p++) {
    double v = Edr_Chart_SeriesCollection_getPlottableValue(c, series, p, types, nullptr);
    if (v - v != 0) continue; // infinite or not a number: no place on an axis
    // The first usable value sets both limits. Without the seen flag the initial 0 would take
    // part, and values 5 and 8 would give 0 to 8 instead of 5 to 8.
    if (!seen || v < *minimum) *minimum = v;
    if (!seen || v > *maximum) *maximum = v;
    seen = 1;
  }
  return 0;
}

// Moves the record into the collection: the contents are copied as they are and the caller's
// record is cleared, so only the collection frees them. On an error the caller still owns
// everything.
int Edr_Chart_SeriesCollection_appendSeries(Edr_Chart_SeriesCollection *c, Edr_Chart_Series *series) {
  if (c == nullptr || series == nullptr) return Error_MissingArgument;
  if (c->count >= c->capacity) {
    Edr_Chart_Series *grown =
        (Edr_Chart_Series *)Pal_Mem_realloc(c->series, ((size_t)c->capacity + 20) * sizeof(Edr_Chart_Series));
    // The old array and the capacity are still in place here, so the collection stays usable after
    // a failed growth. Capacity goes up in steps of 20 and changes only together with the array.
    if (grown == nullptr) return Error_OutOfMemory;
    c->series = grown;
    c->capacity += 20;
  }
  c->series[c->count++] = *series;
  // The per-type count skips series whose type is out of range, though they are still added, so
  // the counts may sum to less than count.
  if (series->chartType >= 0 && series->chartType < Edr_Chart_Kind_Count) c->perType[series->chartType]++;
  *series = Edr_Chart_Series{};
  return 0;
}

// Goes through name, values and category labels in turn, giving each reference the container that
// belongs to it. It stops at the first error, and parts already handled keep their new contents.
int Edr_Chart_Series_modifyValues(Edr_Chart_Series *s, CompactTable_Workbook *workbook) {
  if (s == nullptr || workbook == nullptr) return Error_MissingArgument;
  int err = Edr_Chart_Reference_modifyValues(s->nameReference, workbook, &s->name);
  if (err == 0) err = Edr_Chart_Reference_modifyValues(s->valuesReference, workbook, &s->values);
  if (err == 0 && s->category != nullptr)
    err = Edr_Chart_Reference_modifyValues(s->category->reference, workbook, &s->category->labels);
  return err;
}

int Edr_Chart_SeriesCollection_modifyValues(Edr_Chart_SeriesCollection *c, CompactTable_Workbook *workbook) {
  if (c == nullptr || workbook == nullptr) return Error_MissingArgument;
  int err = 0;
  // Ends at the first series that fails. Edr_Chart_captureFromEdr passes that error on and
  // destroys the whole chart.
  for (int32_t i = 0; err == 0 && i < c->count; i++) err = Edr_Chart_Series_modifyValues(&c->series[i], workbook);
  return err;
}

// The text is borrowed from the series and lasts as long as its name container. A name that is
// missing or has more than one entry gives null.
const uint16_t *Edr_Chart_Series_getName(const Edr_Chart_Series *s) {
  return s != nullptr && s->name.count == 1 ? s->name.entries[0].text : nullptr;
}

// Accepts two separate ranges of kinds, which makes this depend on the order of the enumeration. A
// kind inserted inside either range would be accepted as well.
int Edr_Chart_Series_isXy(const Edr_Chart_Series *s) {
  return s != nullptr && ((s->chartType >= Edr_Chart_Kind_Column && s->chartType <= Edr_Chart_Kind_Area) ||
                          (s->chartType >= Edr_Chart_Kind_Scatter && s->chartType <= Edr_Chart_Kind_FilledRadar));
}

// The first series alone decides, for pie as for doughnut, and an empty collection is neither.
int Edr_Chart_Series_isPieCollection(const Edr_Chart_SeriesCollection *c) {
  return c != nullptr && c->count > 0 && c->series[0].chartType == Edr_Chart_Kind_Pie;
}

int Edr_Chart_Series_isDoughnutCollection(const Edr_Chart_SeriesCollection *c) {
  return c != nullptr && c->count > 0 && c->series[0].chartType == Edr_Chart_Kind_Doughnut;
}

// All series must qualify, so one other kind makes the answer 0. An empty collection gives 1,
// unlike the pie and doughnut tests, while a null one gives 0.
int Edr_Chart_Series_isXyCollection(const Edr_Chart_SeriesCollection *c) {
  if (c == nullptr) return 0;
  for (int32_t i = 0; i < c->count; i++)
    if (!Edr_Chart_Series_isXy(&c->series[i])) return 0;
  return 1;
}
