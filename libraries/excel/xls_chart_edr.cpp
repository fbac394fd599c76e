// Charts of binary workbooks into the document (xls_chart.h): the chart
// subtree of chart objects whose Content values the chart capture reads
// back in order, as a chart sheet of its own or over a worksheet's cells.
// Every chart, series and reference keeps the source position of its
// records for the writer.
#include "libraries/excel/xls_chart.h"

#include <float.h>
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/formula/ssheet_edr.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Not a failure of the build: it is put in Builder::deferred when a title's font size cannot be
// worked out from the room around the plot area, and building goes on with DefaultFontSize.
constexpr int BadRecord = 0x3200;
// Also the ceiling of the sizes worked out in build: room is halved only below 30002, and 30001 /
// 2 is 15000, so a derived size never exceeds the default.
constexpr int32_t DefaultFontSize = 15000;

// The building of one chart: the first error sticks and later steps do
// nothing.
struct Builder {
  Edr *doc;
  // May be null when addChartToEdr is called directly. Cell references and format lookups are then
  // left out, but a series that gets drawn ends the build with error 16.
  Excel_Reader *reader;
  // As set in this code, 1 means an allocation failed, 8 a value out of range or a missing series,
  // and 16 a missing argument or input. Other values come unchanged from the calls made.
  int err;
  int deferred; // a non-fatal 0x3200

  // Returns null once an error is set. The other steps accept that, so callers run straight on
  // without testing each result.
  Edr_Obj add(Edr_Obj parent, int type) {
    Edr_Obj g = nullptr;
    if (err == 0) err = Edr_Chart_addObject(doc, parent, type, &g);
    return g;
  }
  // Does not look at err, so handles claimed before a failure are still given back.
  void release(Edr_Obj o) {
    if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  }
  Edr_StyleRule *newRule() {
    Edr_StyleRule *r = nullptr;
    if (err == 0) err = Edr_StyleRule_create(&r);
    return r;
  }
  // Gives the rule up in both branches, either to the object or to destroy. Callers must not use
  // or destroy it afterwards.
  void install(Edr_Obj g, Edr_StyleRule *rule) {
    if (err == 0 && g != nullptr) err = Edr_Obj_setGroupAttrStyleRule(doc, g, rule);
    else Edr_StyleRule_destroy(rule);
  }
  // This and the three methods after it each append one value to the same Content property. The
  // values carry no names, so the order of the calls is the layout the chart capture relies on.
  void number(Edr_Obj g, int32_t v) {
    if (err == 0) err = Edr_Chart_appendObjectNumber(doc, g, Edr_StyleP_Content, v);
  }
  void length(Edr_Obj g, int32_t v) {
    if (err == 0) err = Edr_Chart_appendObjectLength(doc, g, Edr_StyleP_Content, v);
  }
  void real(Edr_Obj g, double v) {
    if (err == 0) err = Edr_Chart_appendObjectDouble(doc, g, Edr_StyleP_Content, v);
  }
  void string(Edr_Obj g, const uint16_t *t) {
    if (err == 0) err = Edr_Chart_appendObjectString(doc, g, Edr_StyleP_Content, t);
  }
  // addSavePrivateData: {0, offset, length}.
  void saveData(Edr_Obj g, uint32_t offset, uint32_t length) {
    if (err != 0 || g == nullptr) return;
    Edr_Chart_SaveData *d = Edr_Chart_SaveData_create(0, offset, length, nullptr);
    if (d == nullptr) err = 1;
    else err = Edr_Chart_SaveData_attach(doc, g, d);
  }
};

// A box in 1/4000 of the chart box as {x, y, w, h} of the chart's units.
void scaleBox(const int32_t in[4], const int32_t chartBox[4], int32_t out[4]) {
  // The products are formed in 64 bits and only the quotient is narrowed. With a chart box {1000,
  // 2000, 9000, 8000}, w is 8000 and h is 6000, so {400, 800, 2000, 3000} becomes {800, 1200,
  // 4000, 4500}. The chart box's own origin is not added: results are relative to its corner.
  int64_t w = (int64_t)chartBox[2] - chartBox[0], h = (int64_t)chartBox[3] - chartBox[1];
  out[0] = Pal_saturate32(in[0] * w / 4000);
  out[1] = Pal_saturate32(in[1] * h / 4000);
  out[2] = Pal_saturate32(in[2] * w / 4000);
  out[3] = Pal_saturate32(in[3] * h / 4000);
}

// The stroke of a line format: none draws transparent.
Edr_Style_Color strokeOf(const Chart_LineFormat &l) {
  Edr_Style_Color c = l.colour;
  if (l.pattern == 5) c = {0, 0, 0, 0};
  return c;
}

// The fill of an area format: no pattern fills transparent.
Edr_Style_Color fillOf(const Chart_AreaFormat &a) {
  Edr_Style_Color c = a.foreground;
  if (a.pattern == 0) c.a = 0;
  return c;
}

// The index says what the pattern applies to: -1 for a whole series, a point's index for one
// point, or 0 to 3 for the parts of an axis. A null fill, description or line means none was
// given, which differs from a transparent colour.
void addPattern(Builder &b, Edr_Obj parent, int32_t index, const Edr_Style_Color *fill,
                Escher_FillDescription *description, const Edr_Style_Color *line) {
  Edr_Obj p = b.add(parent, Edr_Chart_Object_Pattern);
  Edr_StyleRule *rule = b.newRule();
  if (b.err == 0) b.err = Edr_Chart_configureObjectAsPattern(rule, index, fill, description, line, nullptr);
  b.install(p, rule);
  b.release(p);
}

// A reference object under parent naming the link's cells, when the link's
// sheet is a sheet of this workbook.
void addCellReference(Builder &b, Edr_Obj parent, const Chart_SeriesData *link) {
  // Leaving here without an error is deliberate for a missing reader or another file version: the
  // chart is still built from its cached values, only without the reference.
  if (b.err != 0 || b.reader == nullptr || link == nullptr || b.reader->version != Excel_BIFF8) return;
  if (link->formula == nullptr) {
    b.err = 16;
    return;
  }
  Edr_Chart_Reference ref;
  b.err = Excel_Chart_parseFormula(link->formula, link->formulaLength, &ref);
  // Kind 0 means the formula gave no usable cell reference, so no object is made and err stays 0.
  if (b.err != 0 || ref.kind == 0) return;
  uint16_t sheetIndex = 0;
  int external = 0;
  // The reference's sheet index is not a position in the sheet list. This call turns it into one
  // and also tells whether it points to another workbook.
  b.err = CompactTable_Linked_getWorksheetIndex(b.reader->workbook, ref.sheetIndex, &sheetIndex, &external);
  const Excel_Sheet *sheet = b.reader->sheets;
  // Walks the linked list sheetIndex steps. A list that is too short leaves sheet null, and the
  // reference is then dropped.
  for (uint32_t i = 0; sheet != nullptr && i < sheetIndex; i++) sheet = sheet->next;
  uint16_t *text = nullptr;
  if (b.err == 0 && !external && sheet != nullptr && sheet->name != nullptr) {
    // The sheet is named in the text rather than given by index, so ref gets its own copy of the
    // name for the conversion below.
    ref.sheetMode = Edr_Chart_RefSheet_Name;
    ref.sheetName = ustrdup(sheet->name);
    // Highest zero-based row and column of a BIFF8 sheet, which has 65536 rows and 256 columns.
    ref.rowLimit = 0xFFFF;
    ref.columnLimit = 255;
    if (ref.sheetName == nullptr) b.err = 1;
    else if (Edr_Chart_Reference_convertToString(&ref, &text) != 0) text = nullptr; // no text: no object
  }
  // Runs before the results are tested, so that the copied sheet name is dealt with on the failing
  // and skipping paths too. The text is separate and is freed on both ways out.
  Edr_Chart_Reference_finalise(&ref);
  if (b.err != 0 || text == nullptr) {
    Pal_Mem_free(text);
    return;
  }
  Edr_Obj r = b.add(parent, Edr_Chart_Object_Reference);
  if (b.err == 0) b.err = Edr_Primitive_text(b.doc, r, 2, nullptr, text, (int)ustrlen(text));
  b.saveData(r, link->recordOffset, 0);
  b.release(r);
  Pal_Mem_free(text);
}

// Maps the chart's type to the kind number written first in a series' Content. Type 2 gives 3 and
// type 4 gives 10; types 5 and 8 share 5. Anything outside 0 to 11 gives 0, the same as type 0.
int32_t seriesKind(int32_t chartType) {
  static const int32_t Kinds[12] = {0, 4, 3, 6, 10, 5, 8, 7, 5, 1, 9, 11};
  return chartType >= 0 && chartType < 12 ? Kinds[chartType] : 0;
}

// Type 0 has the valid code 0, so the result alone cannot show an unknown type; *ok does. The
// codes do not follow the order of the types: 1 gives 0x200 and 2 gives 0x100.
int32_t markerCode(int32_t type, int *ok) {
  static const int32_t Codes[10] = {0, 0x200, 0x100, 0x300, 0x400, 0x500, 0x800, 0x900, 0x600, 0x700};
  *ok = type >= 0 && type <= 9;
  return *ok ? Codes[type] : 0;
}

// Doubles of a vector up to its last number (cells before it that hold no
// number count as 0).
void appendNumbers(Builder &b, Edr_Obj g, const Chart_Values *v) {
  // One past the last number, so trailing blanks are dropped while gaps keep their place and later
  // points keep their index. Cells {5, text, 7, blank} give last = 3 and append 5, 0, 7. A null
  // vector appends nothing.
  uint32_t last = 0;
  for (uint32_t i = 0; v != nullptr && i < v->count; i++)
    if (v->cells[i].kind == Chart_Cell_Number) last = i + 1;
  for (uint32_t i = 0; i < last && b.err == 0; i++)
    b.real(g, v->cells[i].kind == Chart_Cell_Number ? v->cells[i].value.number : 0.0);
}

// Builds one series object with its children. The kind number must go into Content before the
// values, and the series handle stays claimed until its name, marker, patterns and categories have
// been added.
void addChartSeries(Builder &b, Edr_Obj chartObj, Chart *chart, uint32_t index) {
  if (b.err != 0) return;
  if (index >= chart->seriesCount) {
    b.err = 16;
    return;
  }
  Chart_Series *s = chart->series[index];
  if (s == nullptr) {
    b.err = 8;
    return;
  }
  // A series that holds error bars gets no object, yet it still uses up its index. If series 1 is
  // one, the unnamed series at index 2 is still called "Series3".
  if (s->errorBar != nullptr) return;
  // Point index 0xFFFF marks the format of the series as a whole; the first such entry is used. It
  // may be absent, which leaves whole null.
  const Chart_DataFormat *whole = s->formats;
  while (whole != nullptr && whole->pointIndex != 0xFFFF) whole = whole->next;
  Edr_Style_Color line = {}, area = {};
  // The pointers stay null when the format gives no colour, so that no colour is written and the
  // chart's palette can supply one. They point at the local copies, which outlive the addPattern
  // call.
  const Edr_Style_Color *linePtr = nullptr, *areaPtr = nullptr;
  Escher_FillDescription *fill = nullptr;
  if (whole != nullptr) {
    if (whole->line != nullptr) {
      line = whole->line->pattern == 5 ? Edr_Style_Color{0, 0, 0, 0} : whole->line->colour;
      linePtr = &line;
    }
    // Only flags of 0 make the foreground an explicit colour. With other flags it is ignored and
    // areaPtr stays null.
    if (whole->area != nullptr && whole->area->flags == 0) {
      area = whole->area->foreground;
      areaPtr = &area;
    }
    fill = whole->fill;
  }
  Edr_Obj series = b.add(chartObj, Edr_Chart_Object_Series);
  b.saveData(series, s->recordOffset, 0);
  if (linePtr != nullptr || areaPtr != nullptr || fill != nullptr) addPattern(b, series, -1, areaPtr, fill, linePtr);
  b.install(series, b.newRule());
  if (b.err == 0 && chart->context == nullptr) b.err = 16;
  // The name.
  Edr_Obj name = b.add(series, Edr_Chart_Object_SeriesName);
  // The name is stored in the document's dictionary and linked to the name object through the id
  // as its group id, not through Content.
  int32_t id = 0;
  if (b.err == 0) {
    if (s->name != nullptr) {
      b.err = Edr_Dict_addString(b.doc, s->name, &id);
    } else {
      // Large enough for the longest result: 6 letters, 10 digits and the terminator take 17
      // bytes.
      char text[24];
      snprintf(text, sizeof text, "Series%u", (unsigned)(index + 1));
      b.err = Edr_Dict_addCharString(b.doc, text, &id);
    }
  }
  if (b.err == 0) b.err = Edr_Obj_setGroupId(b.doc, name, id);
  const Chart_SeriesData *nameLink = &s->links[Chart_Link_Name];
  // Testing the formula here matters because addCellReference treats a missing one as error 16,
  // whereas a name without cells is normal.
  if (nameLink->referenceType == 2 && nameLink->formula != nullptr) addCellReference(b, name, nameLink);
  b.release(name);
  // The low part is the kind of chart; the text bits tell that values or categories are strings.
  // Type 3 stands for text in both fields.
  int32_t kind = seriesKind(chart->type);
  if (s->valueType == 3) kind |= Edr_Chart_Series_ValuesText;
  if (s->categoryType == 3) kind |= Edr_Chart_Series_CategoriesText;
  b.number(series, kind);
  // The marker.
  if (whole != nullptr && whole->marker != nullptr && whole->marker->type != 0 && b.err == 0) {
    int ok = 0;
    int32_t code = markerCode(whole->marker->type, &ok);
    // An unknown marker type fails the whole chart with 8, while type 0 was filtered out above and
    // merely makes no marker.
    if (!ok) {
      b.err = 8;
    } else {
      Edr_Obj m = b.add(series, Edr_Chart_Object_Marker);
      Edr_StyleRule *rule = b.newRule();
      if (b.err == 0) b.err = Edr_Chart_configureObjectAsMarker(rule, code, &whole->marker->background);
      b.install(m, rule);
      b.release(m);
    }
  }
  // The values.
  const Chart_SeriesData *values = &s->links[Chart_Link_Values];
  // The reference names the source cells; the numbers appended next are the copies cached in the
  // chart. Both are kept, so a series without a usable reference still has data.
  if (values->referenceType == 2 && values->formula != nullptr) addCellReference(b, series, values);
  appendNumbers(b, series, values->values);
  // Formats of single points.
  for (const Chart_DataFormat *f = s->formats; f != nullptr && b.err == 0; f = f->next) {
    // The series format has already been written with index -1 and must not be repeated as a
    // point.
    if (f == whole) continue;
    const Edr_Style_Color *pl = f->line != nullptr ? &f->line->colour : nullptr;
    const Edr_Style_Color *pa = f->area != nullptr && f->area->flags == 0 ? &f->area->foreground : nullptr;
    if (pl != nullptr || pa != nullptr || f->fill != nullptr) addPattern(b, series, f->pointIndex, pa, f->fill, pl);
  }
  // The categories.
  if (b.err == 0 && b.reader == nullptr) b.err = 16;
  const Chart_SeriesData *categories = &s->links[Chart_Link_Categories];
  if (b.err == 0 && categories->referenceType != 0) {
    // Type 1 is numeric and type 3 text. Another type is an error only when the link refers to
    // something; with reference type 0 the series simply gets no category object.
    if (s->categoryType != 1 && s->categoryType != 3) {
      b.err = 8;
    } else {
      Edr_Obj k = b.add(series, Edr_Chart_Object_Category);
      if (categories->referenceType == 2 && categories->formula != nullptr) addCellReference(b, k, categories);
      const Chart_Values *v = categories->values;
      if (s->categoryType == 1) {
        appendNumbers(b, k, v);
      } else {
        // Same trimming as in appendNumbers, with text: {"Q1", number, "Q3", blank} gives "Q1", an
        // empty string and "Q3", so each category stays beside its value.
        uint32_t last = 0;
        for (uint32_t i = 0; v != nullptr && i < v->count; i++)
          if (v->cells[i].kind == Chart_Cell_Text) last = i + 1;
        static const uint16_t Empty[1] = {0};
        for (uint32_t i = 0; i < last && b.err == 0; i++)
          b.string(k, v->cells[i].kind == Chart_Cell_Text ? v->cells[i].value.text : Empty);
      }
      b.release(k);
    }
  }
  b.release(series);
}

// An axis configuration object; *flags and *object (claimed) for the
// caller's further values. A value axis without a value range makes none.
void addChartAxisObject(Builder &b, Edr_Obj chartObj, const Chart_Axis *axis, uint16_t formatIndex,
                        const uint16_t *format, int valueAxis, Edr_Obj *object, uint32_t *flags) {
  *object = nullptr;
  *flags = 0;
  // Both outputs have been cleared by now, so a caller can tell from a null object that nothing is
  // to be added or released.
  if (b.err != 0 || (valueAxis && axis->valueRange == nullptr)) return;
  // The flags describe the values that follow them in Content. A bit set here without its value
  // appended, or the reverse, would shift the reading of everything after it.
  uint32_t f = valueAxis ? 0 : Edr_Chart_Axis_Category;
  if (formatIndex != 0) f |= Edr_Chart_Axis_FormatIndex;
  if (format != nullptr) f |= Edr_Chart_Axis_FormatText;
  if (valueAxis) {
    // Bits 1, 2 and 4 mark the minimum, maximum and major step as automatic, and 0x20 marks a
    // logarithmic scale. An extraValue of DBL_MAX means no display unit was set.
    uint16_t range = axis->valueRange->flags;
    if (range & 1) f |= Edr_Chart_Axis_AutoMinimum;
    if (range & 2) f |= Edr_Chart_Axis_AutoMaximum;
    if (range & 4) f |= Edr_Chart_Axis_AutoMajor;
    if (range & 0x20) f |= Edr_Chart_Axis_Log;
    if (axis->extraValue != DBL_MAX) f |= Edr_Chart_Axis_DisplayUnits;
  }
  // Other tick and label values set no bit, which leaves the reader its default.
  if (axis->majorTick == 2) f |= Edr_Chart_Axis_TicksOutside;
  else if (axis->majorTick == 1) f |= Edr_Chart_Axis_TicksInside;
  else if (axis->majorTick == 3) f |= Edr_Chart_Axis_TicksCross;
  if (axis->labelPosition == 2) f |= Edr_Chart_Axis_LabelsHigh;
  else if (axis->labelPosition == 1) f |= Edr_Chart_Axis_LabelsLow;
  else if (axis->labelPosition == 3) f |= Edr_Chart_Axis_LabelsNext;
  Edr_Obj a = b.add(chartObj, Edr_Chart_Object_Axis);
  // A twip is 1/1440 inch and the length counts 65536 to the inch: a height of 200 twips (10
  // points) becomes 200 * 65536 / 1440 = 9102.
  Edr_StyleRule *rule = b.newRule();
  // The font height is in twips.
  if (b.err == 0) b.err = Edr_Chart_configureLength(rule, Edr_StyleP_FontSize, (int32_t)axis->fontHeight * 65536 / 1440);
  b.install(a, rule);
  b.length(a, (int32_t)f);
  // Written after the flags and before the format text; build then appends the scale values of a
  // value axis. This order is fixed.
  if (formatIndex != 0) b.number(a, formatIndex);
  if (format != nullptr) b.string(a, format);
  // On failure the handle is released here and *object stays null. On success it passes to the
  // caller, who must release it.
  if (b.err != 0) {
    b.release(a);
    return;
  }
  *object = a;
  *flags = f;
}

void addChartAxisLinePatterns(Builder &b, Edr_Obj axisObj, const Chart_Axis *axis) {
  // Pattern 0 carries two things: the label colour as its fill and the axis line as its line. It
  // is written even when the axis has no line format, with opaque black as the line.
  Edr_Style_Color label = axis->labelColour;
  Edr_Style_Color line = axis->lines[0] != nullptr ? strokeOf(*axis->lines[0]) : Edr_Style_Color{0, 0, 0, 255};
  addPattern(b, axisObj, 0, &label, nullptr, &line);
  // The other lines are written only where a format exists, and keep their position as pattern
  // index, so a missing line does not renumber the next.
  for (int i = 1; i < 4; i++)
    if (axis->lines[i] != nullptr) {
      Edr_Style_Color l = strokeOf(*axis->lines[i]);
      addPattern(b, axisObj, i, nullptr, nullptr, &l);
    }
}

// A title or axis title text object.
void addText(Builder &b, Edr_Obj chartObj, int type, const int32_t box[4], int32_t align, int32_t vertical,
             int32_t fontSize, int32_t rotation, const Chart_Text *text) {
  Edr_Obj t = b.add(chartObj, type);
  Edr_StyleRule *rule = b.newRule();
  Edr_Chart_Box cb = {box[0], box[1], box[2], box[3]};
  if (b.err == 0)
    b.err = Edr_Chart_configureObjectAsText(b.doc, t, rule, &cb, nullptr, nullptr, nullptr, nullptr, align, vertical,
                                            fontSize, rotation, &text->colour, text->text);
  b.install(t, rule);
  b.release(t);
}

// The workbook's colours as the chart's palette: series and points without
// colours of their own take theirs from it.
int addChartPalette(Edr_StyleRule *rule, const uint8_t (*colours)[4]) {
  // No colours is not an error: the rule is left without a palette.
  if (colours == nullptr) return 0;
  Edr_Style_Palette *palette = nullptr;
  int err = Edr_Style_Palette_create(&palette, 56);
  if (err != 0) return err;
  for (int i = 0; i < 56; i++) {
    // The fourth byte of each entry is ignored and the colour made opaque.
    Edr_Style_Color c = {colours[i][0], colours[i][1], colours[i][2], 255};
    Edr_Style_Palette_fill(palette, i, &c);
  }
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPalette(&p, palette);
  err = Edr_StyleRule_addProperty(rule, &p); // the rule keeps a copy
  Edr_Style_destroyProperty(&p);
  return err;
}

// Adds the children to the chart object in a set order: plot area, title, type, 3-D view, axes,
// series, axis titles, legend. Steps after an error do nothing, but the releases still run.
// Position, axes and axis titles come from the primary axis group.
void build(Builder &b, Edr_Obj parent, Chart *chart) {
  Edr_Chart_Box chartBox = {chart->box[0], chart->box[1], chart->box[2], chart->box[3]};
  Edr_Obj container = nullptr;
  if (b.err == 0) b.err = Edr_Chart_emitContainer(&container, b.doc, parent, &chartBox, 1);
  // The chart object.
  Edr_Obj chartObj = b.add(container, Edr_Chart_Object_Chart);
  b.release(container);
  Edr_StyleRule *rule = b.newRule();
  Edr_Style_Color stroke = strokeOf(chart->chartArea.line), fill = fillOf(chart->chartArea.area);
  if (b.err == 0) b.err = Edr_Chart_configureObjectVisibility(rule, 1);
  if (b.err == 0) b.err = Edr_Chart_configureObjectWidthAndHeight(rule, &chartBox);
  if (b.err == 0)
    b.err = Edr_Chart_configureObjectStrokeAndFill(rule, &stroke, &fill, chart->chartArea.fill, nullptr);
  if (b.err == 0) b.err = addChartPalette(rule, chart->palette);
  b.install(chartObj, rule);
  b.saveData(chartObj, chart->offset, chart->length);
  // Used for the default plot box and for the room left to the axis titles.
  int32_t height = Pal_saturate32((int64_t)chart->box[3] - chart->box[1]);
  // The plot area.
  Chart_AxisGroup *g = &chart->primary;
  int32_t position[4] = {g->x, g->y, g->width, g->height}, p[4];
  scaleBox(position, chart->box, p);
  Edr_Obj plot = b.add(chartObj, Edr_Chart_Object_PlotArea);
  rule = b.newRule();
  // The box type takes two corners, so the size is added to the origin, with negative sizes taken
  // as positive. p = {800, 1200, -4000, 4500} gives corners (800, 1200) and (4800, 5700).
  Edr_Chart_Box pb = {p[0], p[1], Pal_saturate32((int64_t)p[0] + (p[2] < 0 ? -(int64_t)p[2] : p[2])),
                      Pal_saturate32((int64_t)p[1] + (p[3] < 0 ? -(int64_t)p[3] : p[3]))};
  // An all-zero position means that none was stored; the plot area then fills the chart.
  if (g->x == 0 && g->y == 0 && g->width == 0 && g->height == 0) pb = {0, 0, chartBox.x1 - chartBox.x0, height};
  Edr_Style_Color ps = strokeOf(chart->plotArea.line), pf = fillOf(chart->plotArea.area);
  if (b.err == 0) b.err = Edr_Chart_configureObjectAsBox(rule, &pb, &ps, &pf, chart->plotArea.fill, nullptr);
  b.install(plot, rule);
  b.release(plot);
  // The title.
  const int32_t whole[4] = {0, 0, 4000, 4000};
  // The titles are placed around q, which covers the whole chart in this case. That leaves no room
  // above, below or beside the plot, so the font sizes fall back to the default.
  int defaulted = g->x == 0 && g->y == 0 && g->width == 0 && g->height == 0;
  int32_t q[4];
  scaleBox(defaulted ? whole : position, chart->box, q);
  if (chart->title != nullptr && chart->title->text != nullptr) {
    // The title lies above the plot area, so q[1] is its room and half of that its font size:
    // 20000 gives 10000, and 40000 gives the default 15000. Room of 0 or 1 halves to 0, which also
    // takes the default and records the deferred error.
    int32_t size = q[1] < 30002 ? q[1] / 2 : DefaultFontSize;
    if (size == 0) {
      size = DefaultFontSize;
      b.deferred = BadRecord;
    }
    // Starts at the plot's left edge and takes the top third of the room above it.
    int32_t box[4] = {q[0], 0, Pal_saturate32((int64_t)q[0] + q[2]), q[1] / 3};
    addText(b, chartObj, Edr_Chart_Object_Title, box, Edr_StyleV_Left, Edr_StyleV_Center, size, 0, chart->title);
  }
  // The chart type.
  int32_t t = chart->type;
  if (t == Chart_Type_Line || t == Chart_Type_Area || t == Chart_Type_HorizontalBar || t == Chart_Type_Column) {
    Edr_Obj ts = b.add(chartObj, Edr_Chart_Object_TypeSpecific);
    int bar = t == Chart_Type_HorizontalBar || t == Chart_Type_Column;
    int32_t flags = t == Chart_Type_Line ? 4 : t == Chart_Type_Area ? 5 : t == Chart_Type_HorizontalBar ? 3 : 1;
    // The bar record keeps its stacked and percent bits one place higher than line and area do.
    // Percent counts only together with stacked: a column chart with typeFlags 6 gives 1 | 0x100 |
    // 0x1000 = 0x1101.
    uint16_t stacked = bar ? 2 : 1, percent = bar ? 4 : 2;
    if (chart->typeFlags & stacked) {
      flags |= 0x100;
      if (chart->typeFlags & percent) flags |= 0x1000;
    }
    if (g->value != nullptr && g->value->valueRange != nullptr && (g->value->valueRange->flags & 0x20)) flags |= 0x2000;
    b.length(ts, flags);
    if (bar) {
      // Bars alone have these two further numbers, option2 first and then option1 with its sign
      // turned.
      b.number(ts, chart->option2);
      b.number(ts, -chart->option1);
    }
    b.release(ts);
  }
  // 3-D settings.
  Edr_Obj view = b.add(chartObj, Edr_Chart_Object_View3d);
  // Eight numbers are written in every case, zeros for a flat chart, so the layout does not depend
  // on is3d.
  b.number(view, chart->is3d);
  for (int i = 0; i < 7; i++) b.number(view, chart->is3d ? chart->settings3d[i] : 0);
  b.release(view);
  // The value axis.
  CompactTable_Workbook *wb = b.reader != nullptr ? b.reader->workbook : nullptr;
  Chart_Series *first = chart->seriesCount > 0 ? chart->series[0] : nullptr;
  if (g->value != nullptr && g->value->valueRange != nullptr && b.err == 0) {
    const Chart_Axis *a = g->value;
    uint16_t index = a->formatIndex;
    const uint16_t *format = nullptr;
    int percent = ((t == Chart_Type_Line || t == Chart_Type_Area) && (chart->typeFlags & 2)) ||
                  ((t == Chart_Type_HorizontalBar || t == Chart_Type_Column) && (chart->typeFlags & 4));
    // The axis' own format wins, then format 9 for a percent chart, then the format of the first
    // series' values. In the percent case index stays 0, so the format goes out as text without an
    // index.
    if (wb != nullptr) {
      if (index != 0) {
        format = CompactTable_Workbook_getFormatStringByIndex(wb, index);
      } else if (percent) {
        format = CompactTable_Workbook_getFormatStringByIndex(wb, 9);
      } else if (first != nullptr) {
        index = first->links[Chart_Link_Values].formatIndex;
        format = first->links[Chart_Link_Values].format;
      }
    }
    Edr_Obj axisObj = nullptr;
    uint32_t flags = 0;
    addChartAxisObject(b, chartObj, a, index, format, 1, &axisObj, &flags);
    if (axisObj != nullptr) {
      // The order is minimum, maximum, major step, display unit, each written only if the flags
      // call for it. With just the minimum automatic, maximum comes first. The flags must be the
      // ones addChartAxisObject wrote.
      if (!(flags & Edr_Chart_Axis_AutoMinimum)) b.real(axisObj, a->valueRange->minimum);
      if (!(flags & Edr_Chart_Axis_AutoMaximum)) b.real(axisObj, a->valueRange->maximum);
      if (!(flags & Edr_Chart_Axis_AutoMajor)) b.real(axisObj, a->valueRange->major);
      if (flags & Edr_Chart_Axis_DisplayUnits) b.real(axisObj, a->extraValue);
      addChartAxisLinePatterns(b, axisObj, a);
      b.release(axisObj);
    }
  }
  // The category axis.
  if (g->category != nullptr && b.err == 0) {
    const Chart_Axis *a = g->category;
    uint16_t index = a->formatIndex;
    const uint16_t *format = first != nullptr ? first->links[Chart_Link_Categories].format : nullptr;
    // An axis without a format index of its own borrows that of the first series' categories.
    if (index == 0 && first != nullptr) index = first->links[Chart_Link_Categories].formatIndex;
    Edr_Obj axisObj = nullptr;
    uint32_t flags = 0;
    addChartAxisObject(b, chartObj, a, index, format, 0, &axisObj, &flags);
    if (axisObj != nullptr) {
      addChartAxisLinePatterns(b, axisObj, a);
      b.release(axisObj);
    }
  }
  // The series.
  for (uint32_t i = 0; i < chart->seriesCount && b.err == 0; i++) addChartSeries(b, chartObj, chart, i);
  // Axis titles, in the room below and beside the plot area.
  int32_t s = Pal_saturate32((int64_t)height - q[3] - q[1]);
  int32_t size = s < 30002 && s / 2 != 0 ? s / 2 : DefaultFontSize;
  if (s / 2 == 0 && defaulted && ((g->category && g->category->title) || (g->value && g->value->title)))
    b.deferred = BadRecord;
  const Chart_Text *titles[2] = {g->category != nullptr ? g->category->title : nullptr,
                                 g->value != nullptr ? g->value->title : nullptr};
  for (int i = 0; i < 2 && b.err == 0; i++) {
    const Chart_Text *text = titles[i];
    if (text == nullptr || text->text == nullptr) continue;
    // Angles above 90 count downwards from 90 and become negative: 135 gives -45 and 180 gives
    // -90.
    int32_t r = text->rotation > 90 ? 90 - text->rotation : text->rotation;
    int32_t box[4];
    if (i == 0) {
      // From the bottom of the plot area to the bottom of the chart, as wide as the plot area.
      box[0] = q[0], box[1] = Pal_saturate32((int64_t)q[1] + q[3]), box[2] = Pal_saturate32((int64_t)q[0] + q[2]),
      box[3] = height;
      addText(b, chartObj, Edr_Chart_Object_AxisTitle, box, Edr_StyleV_Center, Edr_StyleV_Center, size, r, text);
    } else {
      // The strip between the chart's left edge and the plot area, as high as the plot area.
      box[0] = 0, box[1] = q[1], box[2] = q[0], box[3] = Pal_saturate32((int64_t)q[1] + q[3]);
      addText(b, chartObj, Edr_Chart_Object_AxisTitle, box, Edr_StyleV_Left, Edr_StyleV_Center, size, r, text);
    }
  }
  // The legend.
  if (chart->legend != nullptr && b.err == 0) {
    const Chart_Legend *l = chart->legend;
    int32_t in[4] = {l->x, l->y, l->width, l->height}, lb[4];
    scaleBox(in, chart->box, lb);
    Edr_Chart_Box box = {lb[0], lb[1], Pal_saturate32((int64_t)lb[0] + lb[2]), Pal_saturate32((int64_t)lb[1] + lb[3])};
    Edr_Obj legend = b.add(chartObj, Edr_Chart_Object_Legend);
    rule = b.newRule();
    Edr_Style_Color ls = strokeOf(l->frame.line), lf = fillOf(l->frame.area);
    if (b.err == 0) b.err = Edr_Chart_configureObjectAsBox(rule, &box, &ls, &lf, l->frame.fill, nullptr);
    b.install(legend, rule);
    // Keeps bit 4 of the flags alone, as 0 or 1: 0x1F gives 1 and 0x0F gives 0.
    b.length(legend, (l->flags & 0x1F) >> 4);
    b.release(legend);
  }
  b.release(chartObj);
}

} // namespace

int addChartToEdr(Edr *doc, void *parent, Chart *chart, Excel_Reader *reader) {
  if (doc == nullptr || parent == nullptr || chart == nullptr) return 16;
  Builder b = {doc, reader, 0, 0};
  build(b, (Edr_Obj)parent, chart);
  // Passed on only after a successful build, and never over a deferred error the reader already
  // holds, so the earliest one is kept.
  if (b.err == 0 && b.deferred != 0 && reader != nullptr && reader->deferred == 0) reader->deferred = b.deferred;
  return b.err;
}

// Unlike addChartToEdr, this insists on a reader, which the series need.
int Excel_insertChartEmbedded(Edr *doc, void *parent, Chart *chart, Excel_Reader *reader) {
  if (doc == nullptr || parent == nullptr || chart == nullptr || reader == nullptr) return 16;
  return addChartToEdr(doc, parent, chart, reader);
}

// Registers the chart in the workbook, makes a group under root that carries size, visibility and
// palette, and builds the chart inside that group.
int Excel_insertChartSheet(Edr *doc, void *root, Chart *chart, Excel_Reader *reader, const uint16_t *name,
                           uint32_t visibility) {
  if (doc == nullptr || root == nullptr || chart == nullptr || reader == nullptr || reader->workbook == nullptr ||
      name == nullptr)
    return 16;
  if (visibility > 2) return 8;
  // Indexed by visibility, hence the range check before it. Both hidden states make the group
  // invisible below; only the workbook's record tells them apart.
  static const int32_t Visibility[3] = {CompactTable_Visible, CompactTable_Hidden, CompactTable_VeryHidden};
  CompactTable_Worksheet *record = nullptr;
  int err = CompactTable_Workbook_addChart(reader->workbook, name, &record);
  if (err == 0) err = CompactTable_Worksheet_setVisibility(record, Visibility[visibility]);
  int32_t width = Pal_saturate32((int64_t)chart->box[2] - chart->box[0]);
  int32_t height = Pal_saturate32((int64_t)chart->box[3] - chart->box[1]);
  // Made once per reader and shared, so the chart's width counts only if no style sheet exists
  // yet.
  if (err == 0 && reader->styleSheet == nullptr)
    err = SSheet_Edr_createStyleSheet(reader->context, doc, width, 7000, nullptr, nullptr, &reader->styleSheet);
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, (Edr_Obj)root, SSheet_Style_Document);
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(doc, (Edr_Obj)root, 2, 0, &group);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_Chart_configureObjectVisibility(rule, visibility == 0);
  if (err == 0) err = Edr_Chart_configureLength(rule, Edr_StyleP_Width, width);
  if (err == 0) err = Edr_Chart_configureLength(rule, Edr_StyleP_Height, height);
  if (err == 0) err = Excel_addPalette(reader, rule);
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(doc, group, rule);
    // The group's call has taken the rule, whether or not it succeeded. Clearing the pointer keeps
    // the destroy below from hitting it a second time; that destroy is for rules left over from a
    // failed step.
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  if (err == 0) err = addChartToEdr(doc, group, chart, reader);
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  return err;
}
