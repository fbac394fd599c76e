// The chart pass: capture the chart model, place it, update the per-type
// layouts and axes, then draw back to front: background, plot-area fill,
// grid lines, areas, stock, plot border, columns, bars, axis lines, lines,
// radar, scatter and bubble series, then pies for pie and doughnut charts.
#include "libraries/drawing/chart/chart_layout.h"

#include <float.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/packer.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/rasteriser/box.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Points and ticks closer than this to the last drawn one are skipped.
const int32_t chartMinSpacing = 2688;

// Returned by value, so that each caller has storage whose address it can pass on while it draws.
Edr_Style_Color chartBlack() {
  Edr_Style_Color c;
  Edr_Style_setStandardColor(&c, 1);
  return c;
}

// The first series alone decides the direction of the chart. collection must not be null here.
int chartIsBarCollection(const Edr_Chart_SeriesCollection *c) {
  return c->count > 0 && c->series[0].chartType == Edr_Chart_Kind_Bar;
}

const Edr_Chart_Box *chartPlot(const Edr_Chart *chart) { return Edr_Chart_PlotArea_getBox(chart->plotArea); }

// The X values of scatter series: every point of every scatter series has a
// number among its series' categories, and they span a range.
struct XRange {
  // low and high have a meaning just when this is set.
  bool valid;
  double low, high;
};

// Gives up at the first scatter point without a number, so one bad entry in one series sends each
// scatter series back to evenly spaced slots. Series of other kinds are passed over.
XRange scatterXRange(const Edr_Chart_SeriesCollection *c) {
  XRange r = {false, DBL_MAX, -DBL_MAX};
  bool any = false;
  for (int32_t i = 0; c != nullptr && i < c->count; i++) {
    const Edr_Chart_Series *s = &c->series[i];
    if (s->chartType != Edr_Chart_Kind_Scatter) continue;
    const Edr_Chart_ValuesContainer *x = s->category != nullptr ? &s->category->labels : nullptr;
    // A series with fewer labels than values has points without an X. This check also keeps the
    // index into entries in range, here and in later users of a valid range.
    if (x == nullptr || x->count < s->values.count) return r;
    for (int32_t j = 0; j < s->values.count; j++) {
      if (!x->entries[j].isNumber) return r;
      double v = x->entries[j].number;
      if (v < r.low) r.low = v;
      if (v > r.high) r.high = v;
    }
    any = true;
  }
  // A single distinct X value does not count, since scatterX divides by high - low.
  r.valid = any && r.high > r.low;
  return r;
}

// The x of a point placed by its X value: the lowest value at the middle
// of the first category slot, the highest at the middle of the last.
double scatterX(const XRange &r, double value, const Edr_Chart_Box *plot, int32_t step) {
  // With a plot from 0 to 10000 and a step of 2000, the values run from 1000 to 9000, so 25 in a
  // range of 0..50 stands at 5000.
  double from = (double)plot->x0 + step / 2, to = (double)plot->x1 - step / 2;
  return from + (value - r.low) / (r.high - r.low) * (to - from);
}

// Draws one pass of the chart inside a clip on the plot area. The line branch takes in several
// kinds at once, so a single call for Edr_Chart_Kind_Line also draws radar, scatter and bubble
// series.
int displaySeriesOfType(Layout_State *state, const Edr_Chart_SeriesCollection *collection, Edr_Chart *chart,
                        int type) {
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  int err = Layout_Chart_clip(state, chartPlot(chart), background);
  if (err != 0) return err;
  int drawn = 0;
  if (type == Edr_Chart_Kind_Line || type >= Edr_Chart_Kind_Scatter)
    drawn = Layout_Chart_Line_displaySeries(state, collection, chart);
  else if (type == Edr_Chart_Kind_Area)
    drawn = Layout_Chart_Area_displaySeries(state, collection, chart);
  else if (type >= Edr_Chart_Kind_Column && type <= Edr_Chart_Kind_Bar)
    drawn = Layout_Chart_Column_displaySeries(state, collection, chart, type);
  // The clip is popped even when the drawing failed, or it would stay on the list and cut what
  // follows.
  int closed = Layout_Chart_clip(state, nullptr, nullptr);
  // The drawing error wins over the pop's. An out-of-memory result from the pop is marked as
  // ignored, because it is not passed on.
  if (drawn != 0) {
    if (closed == Error_OutOfMemory) Error_setIgnoreErrOom();
    return drawn;
  }
  return closed;
}

// The pattern's colours, or the default's where the pattern gives none.
struct ChartColours {
  // These pointers are borrowed from the pattern they came from, so a default pattern may be
  // destroyed just after the drawing is done.
  const Edr_Style_Color *fill;
  const Edr_Style_Gradient *gradient;
  const Edr_Style_Color *line;
};

// A pattern with a fill or gradient replaces all three values, even with a null line. One with
// neither changes just the line, so a null line colour there removes the outline. Fill and
// gradient can both be set on return; callers drop the gradient then, because the box functions
// refuse the pair.
ChartColours chartColours(const Edr_Chart_Pattern *defaults, const Edr_Chart_Pattern *pattern) {
  ChartColours c = {defaults->fillColour, defaults->gradient, defaults->lineColour};
  if (pattern == nullptr) return c;
  if (pattern->fillColour != nullptr)
    c = {pattern->fillColour, pattern->gradient, pattern->lineColour};
  else if (pattern->gradient != nullptr)
    c = {nullptr, pattern->gradient, pattern->lineColour};
  else
    c.line = pattern->lineColour;
  return c;
}

// A point's own pattern comes first, then the series' one. The result is null when there is
// neither.
const Edr_Chart_Pattern *chartPointPattern(const Edr_Chart_Series *s, int32_t key) {
  const Edr_Chart_Pattern *p = Edr_Chart_Pattern_search(s->pointPatterns, key);
  return p != nullptr ? p : s->seriesPatterns;
}

// The polar axes of radar charts (below).
int isRadarType(int32_t type) { return type == Edr_Chart_Kind_Radar || type == Edr_Chart_Kind_FilledRadar; }
int radarGridLines(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                   const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot);
int radarSpokes(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot);
int radarLabels(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                const Edr_Chart_SeriesCollection *collection, int32_t textLimit, const Edr_Chart_Box *chartBox,
                const Edr_Chart_Box *plot);

} // namespace

// Callers ask for the enable flag first and use depth 0 when it is off, so this setting alone does
// not make a chart three-dimensional.
int32_t Layout_Chart_getChartDepth(const Edr_Chart_View3d *view) { return view != nullptr ? view->settings[4] : 0; }
int32_t Layout_Chart_get3dChartEnableFlag(const Edr_Chart_View3d *view) { return view != nullptr ? view->enabled : 0; }

/* ---- frame ---- */

int Layout_Chart_process(Layout_State *state, const Layout_Item *item) {
  // Captures the chart, places it, draws it and reserves its room in the flow. The chart lives
  // just for this call; the layout keeps the objects that were drawn.
  if (state == nullptr || item == nullptr) return Error_MissingArgument;
  const Edr_Style_Palette *palette = nullptr;
  if (item->style != nullptr) {
    uint16_t code = 0;
    Edr_Style_Word w[2] = {};
    // The value counts as a palette just when the returned code says so; otherwise palette stays
    // null.
    Edr_Style_getProperty(item->style, Edr_StyleP_KeldaPalette, &code, w);
    if (code == Edr_StyleV__Palette) palette = (const Edr_Style_Palette *)w[0].p;
  }
  // The style-sheet lock is given up for the capture and taken again straight after it, before the
  // error check, so each way out leaves it held as it was on entry.
  Edr_StyleSheets_unlock(state->doc);
  Edr_Chart *chart = nullptr;
  int err = Edr_Chart_captureFromEdr(state->doc, item->object, palette, &chart);
  Edr_StyleSheets_lock(state->doc, nullptr);
  // Just a lack of memory is reported. A chart that cannot be read is left out and the rest of the
  // layout goes on.
  if (err != 0) return err == Error_OutOfMemory ? Error_OutOfMemory : 0;
  const BoundingBox *area = state->packer != nullptr ? Packer_getLayoutArea(state->packer) : nullptr;
  Edr_Chart_Box *b = &chart->background->box;
  // Moves the chart to the area's left and top edges and keeps its size. The area's y runs upward,
  // so its top y1 becomes -y1 in chart coordinates. Without an area the box stays where the model
  // puts it.
  if (area != nullptr) {
    int32_t width = b->x1 - b->x0, height = b->y1 - b->y0;
    b->x0 = area->x0;
    b->y0 = Drawing_toInt(-(double)area->y1);
    b->x1 = Drawing_toInt((double)b->x0 + width);
    b->y1 = Drawing_toInt((double)b->y0 + height);
  }
  // A 25-colour palette colours series from its first 12 entries.
  Edr_Style_Palette *shortened = nullptr;
  // Pies and doughnuts keep the whole palette: they take a colour for each point, not for each
  // series.
  if (palette != nullptr && palette->count == 25 && !Edr_Chart_Series_isPieCollection(&chart->seriesCollection) &&
      !Edr_Chart_Series_isDoughnutCollection(&chart->seriesCollection)) {
    // The style's palette is const and shared, so the count is changed in a copy, which
    // chart->palette then points to.
    err = Edr_Style_Palette_copy(&shortened, palette);
    if (err == 0) {
      shortened->count = 12;
      chart->palette = shortened;
    }
  }
  if (err == 0) err = displayChart(state, chart);
  // The band covers the full width of the area, so nothing flows beside the chart. It is reserved
  // even if the drawing failed, and the text below stays in place.
  if (area != nullptr && b->y1 > b->y0) {
    // The flow goes on below the chart.
    BoundingBox band = {area->x0, Drawing_toInt(-(double)b->y1), area->x1, Drawing_toInt(-(double)b->y0)};
    if (Packer_place(state->packer, &band) != 0 && err == 0) err = Error_OutOfMemory;
  }
  // Freed after displayChart, which reads it through chart->palette.
  Edr_Style_Palette_destroy(shortened);
  Edr_Chart_destroy(chart);
  return err == Error_OutOfMemory ? Error_OutOfMemory : 0;
}

// Prepares each chart kind in use, updates layouts and axes, then draws in an order that decides
// what covers what. The updates must all come before the drawing, since the grid, the series and
// the labels share the same value axis.
int displayChart(Layout_State *state, Edr_Chart *chart) {
  if (state == nullptr || chart == nullptr) return Error_MissingArgument;
  if (chart->plotArea == nullptr) return Error_BadArgument;
  Edr_Chart_SeriesCollection *c = &chart->seriesCollection;
  int err = 0;
  // Makes one configuration for each kind that occurs. A kind that already has one is skipped, so
  // several series share it, and kinds such as pie get none.
  for (int32_t i = 0; err == 0 && i < c->count; i++) {
    int t = c->series[i].chartType;
    if (t < 0 || t >= Edr_Chart_Kind_Count || chart->types[t].configuration != nullptr) continue;
    if (t >= Edr_Chart_Kind_Column && t <= Edr_Chart_Kind_Bar)
      err = Edr_Chart_Column_createConfig(&chart->types[t]);
    else if (t == Edr_Chart_Kind_Line || t >= Edr_Chart_Kind_Scatter)
      err = Edr_Chart_Line_createConfig(&chart->types[t]);
    else if (t == Edr_Chart_Kind_Area)
      err = Edr_Chart_Area_createConfig(&chart->types[t]);
  }
  // Each update works out its column or point spacing and then brings the shared axes up to date.
  // A kind without a configuration does not occur in the chart.
  for (int t = 0; err == 0 && t < Edr_Chart_Kind_Count; t++) {
    Edr_Chart_TypeEntry *e = &chart->types[t];
    if (e->configuration == nullptr) continue;
    if (t >= Edr_Chart_Kind_Column && t <= Edr_Chart_Kind_Bar)
      err = Layout_Chart_Column_update(e, state, chart);
    else if (t == Edr_Chart_Kind_Line || t >= Edr_Chart_Kind_Scatter)
      err = Layout_Chart_Line_update(e, state, chart);
    else if (t == Edr_Chart_Kind_Area)
      err = Layout_Chart_Area_update(e, state, chart);
  }
  if (err != 0) return err;
  int32_t first = c->count > 0 ? c->series[0].chartType : 0;
  // Depth stays 0 unless the 3D view is on, and 0 selects the flat form in each later step.
  int32_t depth = Layout_Chart_get3dChartEnableFlag(chart->view3d) ? Layout_Chart_getChartDepth(chart->view3d) : 0;
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  err = Layout_Chart_Background_display(state, chart->background);
  if (err != 0) return err;
  // Pies and doughnuts have no axes. Their plot area takes the background's pattern, and they
  // return before the grid and the series passes.
  if (Edr_Chart_Series_isPieCollection(c) || Edr_Chart_Series_isDoughnutCollection(c)) {
    err = Layout_Chart_PlotArea_displayFill(state, chart->plotArea, background, 0,
                                            Edr_Chart_Background_getPattern(chart->background));
    if (err == 0) err = Layout_Chart_Pie_draw(state, c, chart);
    if (err == 0) err = Layout_Chart_Text_display(state, background, chart->titles);
    if (err == 0)
      err = Layout_Chart_Legend_display(state, chart->legend, background, chartPlot(chart), c, chart->palette,
                                        chart->textLimit, 0);
    return err;
  }
  // Must run before anything else uses the plot box, because with a depth it lowers the box's top
  // edge in place.
  err = Layout_Chart_PlotArea_displayFill(state, chart->plotArea, background, depth,
                                          Edr_Chart_PlotArea_getPattern(chart->plotArea));
  // This points at the live box, so it already shows the change made for the depth.
  const Edr_Chart_Box *plot = chartPlot(chart);
  if (err == 0)
    err = Layout_Chart_Axis_displayGridLines(state, chart->valueAxis, chart->categoryAxis, background, plot, depth,
                                             first);
  if (err == 0) err = displaySeriesOfType(state, c, chart, Edr_Chart_Kind_Area);
  if (err == 0) err = displaySeriesOfType(state, c, chart, Edr_Chart_Kind_Stock);
  // The border comes after the areas and stock so that they do not cover it, and before the
  // columns, which may stand on it.
  if (err == 0) err = Layout_Chart_PlotArea_displayBorder(state, chart->plotArea, background);
  if (err == 0) err = displaySeriesOfType(state, c, chart, Edr_Chart_Kind_Column);
  if (err == 0) err = displaySeriesOfType(state, c, chart, Edr_Chart_Kind_Bar);
  // Drawn after columns and bars, so that the category axis stays visible where they meet it.
  if (err == 0) err = Layout_Chart_Axis_displayLines(state, chart->valueAxis, chart->categoryAxis, background, plot, first);
  // This pass also covers radar, scatter and bubble series, which is why they have no calls of
  // their own.
  if (err == 0) err = displaySeriesOfType(state, c, chart, Edr_Chart_Kind_Line);
  if (err == 0)
    err = Layout_Chart_Axis_displayLabels(state, chart->valueAxis, chart->categoryAxis, c, chart->textLimit, background,
                                          plot);
  if (err == 0) err = Layout_Chart_Text_display(state, background, chart->titles);
  if (err == 0)
    err = Layout_Chart_Legend_display(state, chart->legend, background, plot, c, chart->palette, chart->textLimit,
                                      Layout_Chart_get3dChartEnableFlag(chart->view3d));
  return err;
}

// Without a pattern the background stays unpainted, which is no error. The gradient is passed just
// when there is no fill, since displayBoxAbsolute refuses both.
int Layout_Chart_Background_display(Layout_State *state, const Edr_Chart_Background *background) {
  if (state == nullptr || background == nullptr) return Error_MissingArgument;
  const Edr_Chart_Pattern *p = background->pattern;
  if (p == nullptr) return 0;
  return Layout_Chart_displayBoxAbsolute(state, &background->box, p->fillColour,
                                         p->fillColour != nullptr ? nullptr : p->gradient, p->lineColour);
}

int Layout_Chart_PlotArea_displayFill(Layout_State *state, Edr_Chart_PlotArea *plotArea, const Edr_Chart_Box *background,
                                      int32_t depth, const Edr_Chart_Pattern *pattern) {
  if (plotArea == nullptr || background == nullptr) return Error_MissingArgument;
  if (pattern == nullptr) return 0;
  const Edr_Style_Gradient *gradient = pattern->fillColour != nullptr ? nullptr : pattern->gradient;
  // A flat plot area gets its fill without an outline here; displayPlotArea's border follows
  // later, after the areas.
  if (depth <= 0)
    return Layout_Chart_displayBoxRelative(state, &plotArea->box, background, pattern->fillColour, gradient, nullptr);
  // Later steps work in the plot box less the depth; the walls fill it.
  plotArea->box.y0 = Drawing_toInt((double)plotArea->box.y0 + depth);
  // The walls get black edges whatever the pattern says. A depth of 600 has just moved a top edge
  // of 1000 to 1600, which leaves room for the walls to rise by a third of the depth.
  Edr_Style_Color black = chartBlack();
  return Layout_Chart_displayBox3dRelative(state, &plotArea->box, background, depth, 1, pattern->fillColour, gradient,
                                           &black, 0, 0);
}

// Draws just the outline, in the pattern's line colour; the fill was painted earlier.
int Layout_Chart_PlotArea_displayBorder(Layout_State *state, const Edr_Chart_PlotArea *plotArea,
                                        const Edr_Chart_Box *background) {
  if (plotArea == nullptr || background == nullptr) return Error_MissingArgument;
  if (plotArea->pattern == nullptr) return 0;
  return Layout_Chart_displayBoxRelative(state, &plotArea->box, background, nullptr, nullptr,
                                         plotArea->pattern->lineColour);
}

/* ---- axes ---- */

namespace {

// The longest of the labels made by label(i) for i < count (owned), or null.
template <typename F> uint16_t *chartLongestLabel(int32_t count, F label) {
  // Length means characters, not drawn width. Null labels are passed over, and on a tie the first
  // one stays. At most two labels are held at a time, and the caller frees the result.
  uint16_t *longest = nullptr;
  int32_t length = -1;
  for (int32_t i = 0; i < count; i++) {
    uint16_t *t = label(i);
    if (t == nullptr) continue;
    int32_t l = ustrlen(t);
    if (l > length) {
      Pal_Mem_free(longest);
      longest = t;
      length = l;
    } else {
      Pal_Mem_free(t);
    }
  }
  return longest;
}

// Label sizes of both axes for the room the plot area leaves them.
int chartSizeLabels(Edr_Chart_ValueAxis *va, Edr_Chart_CategoryAxis *ca, const Edr_Chart_SeriesCollection *collection,
                    const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot, int32_t textLimit, Layout_State *state) {
  // Upper limit for the font size of either axis.
  const int32_t maxSize = 15000;
  int bar = chartIsBarCollection(collection);
  int32_t chartHeight = chartBox->y1 - chartBox->y0;
  // valueRoom is the width for a value label, valueSpacing the height for it, and categoryRoom the
  // space beside the category axis. Bars swap the directions, so each comes from a different edge.
  int32_t valueRoom, valueSpacing, categoryRoom;
  if (!bar) {
    valueRoom = plot->x0;
    // Dividing by stepCount + 1 also holds when there are no steps.
    valueSpacing = (plot->y1 - plot->y0) / (va->stepCount + 1);
    categoryRoom = chartHeight - va->crossing;
  } else {
    valueRoom = (plot->x1 - plot->x0) / (va->stepCount + 1);
    valueSpacing = chartHeight - plot->y1;
    categoryRoom = plot->x0;
  }
  // A fifth of the room, at most 2048. With a room of 10000 the gap is 2000 and the label width
  // below is 10000 - 3 * 1000 = 7000.
  va->labelGap = valueRoom / 5 < 2048 ? valueRoom / 5 : 2048;
  // A plot that nearly touches the chart's edge leaves no useful room, so a tenth of the plot's
  // size is used instead. The gap has been taken from the real room before that.
  if (valueRoom < 100) valueRoom = (plot->x1 - plot->x0) / 10;
  if (categoryRoom < 100) categoryRoom = (plot->y1 - plot->y0) / 10;
  int32_t labelWidth = valueRoom - 3 * (va->labelGap / 2);
  int32_t size = 0;
  // Text can be measured just with a layout context; without one the properties stay as they are.
  if (va->textProperties != nullptr && state != nullptr && state->layoutContext != nullptr) {
    // One label for each step plus one for the minimum. The longest stands for all of them, so
    // just one text has to be fitted.
    uint16_t *longest = chartLongestLabel(va->stepCount + 1, [&](int32_t i) {
      double v = 0;
      getValueAxisStepPosition(va, i, plot, &v, bar);
      uint16_t *t = nullptr;
      // A label that cannot be made is left out of the measuring, and the lack of memory is marked
      // as ignored because the axis can do without it.
      if (getValueAxisLabel(va, textLimit, state->ctx, v, &t) == Error_OutOfMemory) Error_setIgnoreErrOom();
      return t;
    });
    if (longest != nullptr) {
      int32_t fitted = 0;
      int err = Layout_Chart_fitTextToWidth(state, va->textProperties, labelWidth, longest, &fitted);
      Pal_Mem_free(longest);
      if (err != 0) return err;
      if (fitted > maxSize) fitted = maxSize;
      // Three quarters of the spacing, so that neighbouring labels keep some distance.
      int32_t limit = 3 * (valueSpacing / 4) < maxSize ? 3 * (valueSpacing / 4) : maxSize;
      int32_t current = va->textProperties->fontSize;
      // A size already set is kept if it suits both width and spacing; otherwise the smaller of
      // the two limits is taken. With 10000 set, 12000 fitting the width and 9000 the spacing, the
      // result is 9000. A size below 1 counts as not set.
      size = current >= 1 && fitted >= current && limit >= current ? current : fitted < limit ? fitted : limit;
    }
    va->textProperties->fontSize = size;
    va->textProperties->rotation = 0;
    // Bar values stand centred below the plot, column values end at its left edge.
    va->textProperties->align = bar ? Edr_StyleV_Center : Edr_StyleV_Right;
    va->textProperties->verticalAlign = bar ? Edr_StyleV_Top : Edr_StyleV_Center;
  }
  // Starts afresh for the category axis; size still holds the value axis' result.
  int32_t rotation = 0;
  size = 0;
  if (ca->textProperties != nullptr && state != nullptr && state->layoutContext != nullptr) {
    const Edr_Chart_Category *category = Edr_Chart_SeriesCollection_getCategory(collection, 1);
    uint16_t *longest = chartLongestLabel(ca->categoryCount, [&](int32_t i) {
      return Edr_Chart_Category_getLabel(category, ca->formatIndex, ca->format, textLimit, state->ctx, i);
    });
    if (longest != nullptr) {
      int32_t fitted = 0;
      // Nine tenths of a category's slot, so that labels do not run into each other.
      int err = Layout_Chart_fitTextToWidth(state, ca->textProperties, 9 * (ca->categoryWidth / 10), longest, &fitted);
      Pal_Mem_free(longest);
      if (err != 0) return err;
      if (fitted > maxSize) fitted = maxSize;
      int32_t limit = 2 * (categoryRoom / 5) < maxSize ? 2 * (categoryRoom / 5) : maxSize;
      int32_t preferred = ca->textProperties->fontSize;
      // The preferred size is taken if the room allows it, else the limit of two fifths of the
      // room. The width is looked at afterwards, because turning the labels may get round it.
      size = preferred >= 1 && preferred <= limit ? preferred : limit;
      // With a size of 10000, text that fits at 4000 is turned by 45 degrees and keeps 10000,
      // while text that fits at 6000 shrinks to 6000. Categories that are not text shrink in both
      // cases.
      if (fitted < size) {
        // Text labels that would shrink below half their size to fit turn
        // instead; others shrink.
        if (collection->count > 0 && collection->series[0].categoriesAreText && fitted < size / 2)
          rotation = 45;
        else
          size = fitted;
      }
    }
    ca->textProperties->fontSize = size;
    ca->textProperties->rotation = rotation;
    // Turned labels end at their anchor, as do those left of a bar chart; upright ones are centred
    // under the slot.
    ca->textProperties->align = rotation != 0 || bar ? Edr_StyleV_Right : Edr_StyleV_Center;
    ca->textProperties->verticalAlign = rotation != 0 ? Edr_StyleV_Top : Edr_StyleV_Center;
  }
  return 0;
}

} // namespace

// Settles the value axis first, because the label sizes need its stepCount and crossing. Both axes
// are made on demand, and each chart kind in use calls this on the same pair.
int Layout_Chart_Axis_update(Edr_Chart_ValueAxis **valueAxis, Edr_Chart_CategoryAxis **categoryAxis,
                             const Edr_Chart_SeriesCollection *collection, const Edr_Chart_TypeEntry *types,
                             const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot, int32_t textLimit,
                             Layout_State *state) {
  if (categoryAxis == nullptr || chartBox == nullptr) return Error_MissingArgument;
  int err = Layout_Chart_Axis_updateValueAxis(valueAxis, collection, types, plot);
  if (err != 0) return err;
  if (*categoryAxis == nullptr && (*categoryAxis = Edr_Chart_CategoryAxis_create()) == nullptr)
    return Error_OutOfMemory;
  Edr_Chart_CategoryAxis *ca = *categoryAxis;
  Edr_Chart_ValueAxis *va = *valueAxis;
  int32_t count = 0;
  // The longest series with axes sets the number of categories; shorter ones leave their last
  // slots empty.
  for (int32_t i = 0; i < collection->count; i++)
    if (Edr_Chart_Series_isXy(&collection->series[i]) && collection->series[i].values.count > count)
      count = collection->series[i].values.count;
  // Categories run down the plot's height in a bar chart and along its width otherwise.
  int32_t span = chartIsBarCollection(collection) ? plot->y1 - plot->y0 : plot->x1 - plot->x0;
  ca->categoryCount = count;
  ca->categoryWidth = count > 0 ? span / count : 0;
  err = chartSizeLabels(va, ca, collection, chartBox, plot, textLimit, state);
  if (err != 0) return err;
  // The category gap shrinks with narrow slots and stops at 2048.
  ca->labelGap = ca->categoryWidth < 2048 ? ca->categoryWidth : 2048;
  // Cleared last, once sizes and steps are in place. The grid, line and label functions skip an
  // axis while its flag is set, so an early error return leaves it undrawn.
  va->notLaidOut = 0;
  ca->notLaidOut = 0;
  return 0;
}

int Layout_Chart_Axis_displayGridLines(Layout_State *state, const Edr_Chart_ValueAxis *va,
                                       const Edr_Chart_CategoryAxis *ca, const Edr_Chart_Box *chartBox,
                                       const Edr_Chart_Box *plot, int32_t depth, int32_t firstType) {
  if (state == nullptr || chartBox == nullptr || plot == nullptr) return Error_MissingArgument;
  // Radar charts have rings in place of straight lines.
  if (isRadarType(firstType)) return radarGridLines(state, va, ca, chartBox, plot);
  int bar = firstType == Edr_Chart_Kind_Bar;
  // The same shift as the back wall has in displayBox3dRelative, so that the grid lies on that
  // wall.
  int32_t dx = depth / 2, dy = depth / 3;
  int err = 0;
  const Edr_Chart_Pattern *major = va != nullptr ? Edr_Chart_Pattern_search(va->patterns, 1) : nullptr;
  // The pattern under key 1 carries the grid's colour; without it there is no grid. The unit must
  // not be zero because the next line divides by it.
  if (va != nullptr && !va->notLaidOut && major != nullptr && major->lineColour != nullptr && va->majorUnit != 0) {
    // Lines are counted in values, not by stepCount: 0..120 by 20 gives 6. The loop starts at 1,
    // since step 0 is the minimum, where the plot's edge lies.
    double steps = (va->maximum - va->minimum) / va->majorUnit;
    int32_t k = steps > 1000 ? 1000 : steps > 0 ? (int32_t)steps : 0;
    for (int32_t i = 1; err == 0 && i <= k; i++) {
      int32_t p = getValueAxisStepPosition(va, i, plot, nullptr, bar);
      Point a, b;
      if (!bar) {
        a = {plot->x0 + dx, p - dy};
        b = {plot->x1 + dx, p - dy};
      } else {
        a = {p + dx, plot->y0 - dy};
        b = {p + dx, plot->y1 - dy};
      }
      err = Layout_Chart_displayLineRelative(state, &a, &b, chartBox, major->lineColour, 5);
      // With depth a short piece runs along the side wall as well; for columns it joins (x0, p) to
      // the start of the line on the back wall.
      if (err == 0 && depth != 0) {
        Point c = bar ? Point{p, plot->y1} : Point{plot->x0, p};
        err = Layout_Chart_displayLineRelative(state, &c, &a, chartBox, major->lineColour, 5);
      }
    }
  }
  major = ca != nullptr ? Edr_Chart_Pattern_search(ca->patterns, 1) : nullptr;
  if (err == 0 && ca != nullptr && !ca->notLaidOut && major != nullptr && major->lineColour != nullptr &&
      ca->categoryCount > 0) {
    int32_t step = bar ? (plot->y1 - plot->y0) / ca->categoryCount : ca->categoryWidth;
    // With more categories than layout units the step is 0, and the loop below would not advance.
    if (step <= 0) return 0;
    // Far from any usual coordinate, so that the first line is drawn; half of INT32_MIN leaves
    // headroom in the subtraction.
    Point last = {INT32_MIN / 2, INT32_MIN / 2};
    // v has 64 bits so that the last step past the edge cannot wrap. Columns start one step in,
    // because their left edge carries the value axis.
    for (int64_t v = bar ? plot->y0 : (int64_t)plot->x0 + step; err == 0 && v <= (bar ? plot->y1 : plot->x1); v += step) {
      Point a = bar ? Point{plot->x0 + dx, (int32_t)v - dy} : Point{(int32_t)v, plot->y0};
      Point b = bar ? Point{plot->x1 + dx, (int32_t)v - dy} : Point{(int32_t)v, plot->y1};
      // last changes just when a line is drawn, so small steps add up: with a step of 1000, a line
      // is drawn at each third step, as 3000 is the first distance above 2688.
      if (Pal_abs(a.x - last.x) <= chartMinSpacing && Pal_abs(a.y - last.y) <= chartMinSpacing) continue;
      last = a;
      err = Layout_Chart_displayLineRelative(state, &a, &b, chartBox, major->lineColour, 5);
    }
  }
  return err;
}

// Draws the value axis with its ticks, then the category axis with its own. The second needs both
// axes laid out, because it lies at the value axis' crossing.
int Layout_Chart_Axis_displayLines(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                                   const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot, int32_t firstType) {
  if (state == nullptr || chartBox == nullptr || plot == nullptr) return Error_MissingArgument;
  if (isRadarType(firstType)) return radarSpokes(state, va, ca, chartBox, plot);
  int bar = firstType == Edr_Chart_Kind_Bar;
  Edr_Style_Color black = chartBlack();
  int err = 0;
  if (va != nullptr && !va->notLaidOut) {
    // The value axis is the bottom edge of a bar chart and the left edge otherwise.
    Point a = bar ? Point{plot->x0, plot->y1} : Point{plot->x0, plot->y0};
    Point b = bar ? Point{plot->x1, plot->y1} : Point{plot->x0, plot->y1};
    err = Layout_Chart_displayLineRelative(state, &a, &b, chartBox, &black, 5);
    // Runs to stepCount inclusive, so both ends of the axis get a tick. Ticks reach outwards by
    // labelGap, which is where the labels begin.
    for (int32_t i = 0; err == 0 && va->hasTickMarks && i <= va->stepCount; i++) {
      int32_t p = getValueAxisStepPosition(va, i, plot, nullptr, bar);
      Point t0 = bar ? Point{p, plot->y1 + va->labelGap} : Point{plot->x0 - va->labelGap, p};
      Point t1 = bar ? Point{p, plot->y1} : Point{plot->x0, p};
      err = Layout_Chart_displayLineRelative(state, &t0, &t1, chartBox, &black, 5);
    }
  }
  if (err == 0 && va != nullptr && ca != nullptr && !va->notLaidOut && !ca->notLaidOut) {
    // Lies at the crossing and not at the plot's edge, so with negative values it moves to the
    // zero position.
    Point a = bar ? Point{va->crossing, plot->y0} : Point{plot->x0, va->crossing};
    Point b = bar ? Point{va->crossing, plot->y1} : Point{plot->x1, va->crossing};
    err = Layout_Chart_displayLineRelative(state, &a, &b, chartBox, &black, 5);
    if (ca->hasTickMarks && ca->categoryCount > 0) {
      int32_t step = bar ? (plot->y1 - plot->y0) / ca->categoryCount : ca->categoryWidth;
      Point last = {INT32_MIN / 2, INT32_MIN / 2};
      for (int32_t i = 0; err == 0 && step > 0 && i <= ca->categoryCount; i++) {
        // Computed from i each time in double, so a large product cannot overflow an int.
        int32_t v = Drawing_toInt((double)(bar ? plot->y0 : plot->x0) + (double)i * step);
        Point t0 = bar ? Point{va->crossing - ca->labelGap, v} : Point{v, va->crossing};
        Point t1 = bar ? Point{va->crossing, v} : Point{v, va->crossing + ca->labelGap};
        // The same thinning as for the grid: crowded ticks are left out until the distance from
        // the last drawn one is large enough.
        if (Pal_abs(t0.x - last.x) <= chartMinSpacing && Pal_abs(t0.y - last.y) <= chartMinSpacing) continue;
        last = t0;
        err = Layout_Chart_displayLineRelative(state, &t0, &t1, chartBox, &black, 5);
      }
    }
  }
  return err;
}

// Places the labels beside the ticks, in the font sizes that the axis update chose. Each text
// belongs to the layout once displayTextRelative succeeds, and is freed here if it fails.
int Layout_Chart_Axis_displayLabels(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                                    const Edr_Chart_SeriesCollection *collection, int32_t textLimit,
                                    const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot) {
  if (state == nullptr || chartBox == nullptr || plot == nullptr) return Error_MissingArgument;
  if (collection != nullptr && collection->count > 0 && isRadarType(collection->series[0].chartType))
    return radarLabels(state, va, ca, collection, textLimit, chartBox, plot);
  int bar = chartIsBarCollection(collection);
  int err = 0;
  if (va != nullptr && !va->notLaidOut && va->hasLabels) {
    for (int32_t i = 0; err == 0 && i <= va->stepCount; i++) {
      double v = 0;
      int32_t p = getValueAxisStepPosition(va, i, plot, &v, bar);
      uint16_t *text = nullptr;
      err = getValueAxisLabel(va, textLimit, state->ctx, v, &text);
      if (err != 0) break;
      // Bar labels hang from a point below the axis. The others get the strip from the chart's
      // left edge to one and a half gaps before the plot, where right alignment puts their end.
      Edr_Chart_Box box = bar ? Edr_Chart_Box{p, plot->y1 + va->labelGap, p, plot->y1 + va->labelGap}
                              : Edr_Chart_Box{0, p, plot->x0 - (3 * va->labelGap) / 2, p};
      err = Layout_Chart_displayTextRelative(state, va->textProperties, &box, chartBox, text, 1);
      if (err != 0) Pal_Mem_free(text);
    }
  }
  if (err == 0 && va != nullptr && ca != nullptr && !va->notLaidOut && !ca->notLaidOut && ca->hasLabels &&
      ca->categoryCount > 0) {
    const Edr_Chart_Category *category = Edr_Chart_SeriesCollection_getCategory(collection, 1);
    int32_t count = ca->categoryCount;
    // There may be fewer labels than points; the remaining slots stay without one.
    if (category != nullptr && category->labels.count < count) count = category->labels.count;
    int32_t step = (plot->y1 - plot->y0) / ca->categoryCount;
    // The X values of a scatter chart label the points where they stand.
    const XRange xRange = scatterXRange(collection);
    // X placement needs a scatter series in front, as the labels come from the shared categories.
    const bool byX = !bar && xRange.valid && collection->series[0].chartType == Edr_Chart_Kind_Scatter;
    for (int32_t i = 0; err == 0 && i < count; i++) {
      uint16_t *text = Edr_Chart_Category_getLabel(category, ca->formatIndex, ca->format, textLimit, state->ctx, i);
      if (text == nullptr) continue;
      // With no X values the label goes to the middle of slot i: with a left edge of 1000 and a
      // width of 2000, label 2 stands at 6000.
      double x = byX && category->labels.entries[i].isNumber
                     ? scatterX(xRange, category->labels.entries[i].number, plot, ca->categoryWidth)
                     : (double)plot->x0 + ca->categoryWidth / 2 + (double)i * ca->categoryWidth;
      // Bars count categories upwards from the bottom: with y1 = 10000 and a step of 2000 the
      // labels stand at 9000, 7000 and so on. Column labels hang below the crossing by the gap
      // plus half a font size.
      Point at = bar ? Point{va->crossing - ca->labelGap, plot->y1 - step / 2 - i * step}
                     : Point{Drawing_toInt(x),
                             va->crossing + ca->labelGap + (ca->textProperties != nullptr ? ca->textProperties->fontSize / 2 : 0)};
      // A box without size serves as an anchor, and the alignment in the text properties decides
      // to which side the text extends.
      Edr_Chart_Box box = {at.x, at.y, at.x, at.y};
      err = Layout_Chart_displayTextRelative(state, ca->textProperties, &box, chartBox, text, 1);
      if (err != 0) Pal_Mem_free(text);
    }
  }
  return err;
}

int Layout_Chart_Text_display(Layout_State *state, const Edr_Chart_Box *background, const Edr_Chart_Text *titles) {
  if (state == nullptr || background == nullptr) return Error_MissingArgument;
  // Each title is drawn as a frame and then its text, so the frame's fill does not hide the text.
  // The first error ends the list.
  for (const Edr_Chart_Text *t = titles; t != nullptr; t = t->next) {
    const Edr_Chart_Pattern *p = t->pattern;
    int err = 0;
    if (p != nullptr)
      err = Layout_Chart_displayBoxRelative(state, &t->box, background, p->fillColour,
                                            p->fillColour != nullptr ? nullptr : p->gradient, p->lineColour);
    if (err == 0 && t->text != nullptr) {
      // The layout keeps its own copy: the document's text may change.
      uint16_t *copy = ustrdup(t->text);
      err = copy == nullptr ? Error_OutOfMemory
                            : Layout_Chart_displayTextRelative(state, t->textProperties, &t->box, background, copy, 1);
      // On failure the copy was not taken over, so it is freed here.
      if (err != 0) Pal_Mem_free(copy);
    }
    if (err != 0) return err;
  }
  return 0;
}

/* ---- stock ---- */

int displayStockLine(Layout_State *state, const Edr_Chart_Box *plot, const Edr_Chart_ValueAxis *va,
                     const Edr_Style_Color *colour, const Edr_Chart_Box *origin, int32_t point, double high, double low,
                     int32_t step) {
  // The middle of the category's slot, the same x as the close marker has in displayStock. y is
  // inverted, so higher values lie higher.
  int32_t x = Drawing_toInt((double)plot->x0 + (double)point * step + step / 2);
  Point a = {x, Layout_Chart_XY_calculateRelativePosition(high, plot->y0, plot->y1, va->minimum, va->maximum, 1)};
  Point b = {x, Layout_Chart_XY_calculateRelativePosition(low, plot->y0, plot->y1, va->minimum, va->maximum, 1)};
  return Layout_Chart_displayLineRelative(state, &a, &b, origin, colour, 10);
}

int displayStockBox(Layout_State *state, const Edr_Chart_Box *plot, const Edr_Chart_Box *background,
                    const Edr_Chart_ValueAxis *va, const Edr_Style_Color *up, const Edr_Style_Color *down,
                    const Edr_Style_Color *outline, int32_t point, double open, double close, int32_t step) {
  // Starts at 30 percent of the slot and is 40 percent wide, which centres the box on the high-low
  // line: with a step of 1000 it runs from 300 to 700 around the line at 500.
  int32_t x0 = Drawing_toInt((double)plot->x0 + (double)point * step + Drawing_toInt(step * 0.3));
  int32_t x1 = Drawing_toInt((double)x0 + Drawing_toInt(step * 0.4));
  int32_t po = Layout_Chart_XY_calculateRelativePosition(open, plot->y0, plot->y1, va->minimum, va->maximum, 1);
  int32_t pc = Layout_Chart_XY_calculateRelativePosition(close, plot->y0, plot->y1, va->minimum, va->maximum, 1);
  // The smaller y must be the top, whichever way the day went. If both positions are equal the box
  // has no height and takes the down colour.
  Edr_Chart_Box box = {x0, pc < po ? pc : po, x1, pc < po ? po : pc};
  // A close above the open (higher up, so a smaller y) is a rising day.
  return Layout_Chart_displayBoxRelative(state, &box, background, pc < po ? up : down, nullptr, outline);
}

namespace {

// Stock series: the first three (high, low, close) or, with up-down bars,
// four (open, high, low, close) stock series of the collection give each
// category a high-low line and a close marker or an open-close box.
int displayStock(Layout_State *state, const Edr_Chart_SeriesCollection *collection, Edr_Chart *chart) {
  const Edr_Chart_TypeEntry *entry = &chart->types[Edr_Chart_Kind_Stock];
  const Edr_Chart_ValueAxis *va = chart->valueAxis;
  const Edr_Chart_Box *plot = chartPlot(chart);
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  // Collects the stock series in collection order; this order, not a name, gives each one its
  // role.
  int32_t index[4] = {-1, -1, -1, -1}, found = 0;
  for (int32_t i = 0; i < collection->count && found < 4; i++)
    if (collection->series[i].chartType == Edr_Chart_Kind_Stock) index[found++] = i;
  // A high and a low are the least that can be drawn.
  if (found < 2) return 0;
  // Boxes need the flag and all four series; with the flag but three series the roles are high,
  // low and close.
  int bars = Edr_Chart_hasUpDownBars(entry->typeFlags) && found >= 4;
  const Edr_Chart_Series *first = &collection->series[index[0]];
  // The first stock series sets the number of days for all of them, and the check below keeps the
  // step's divisor positive.
  int32_t n = first->values.count;
  if (n <= 0) return 0;
  Edr_Chart_Pattern *defaults = Edr_Chart_Pattern_default(index[0], chart->palette);
  if (defaults == nullptr) return Error_OutOfMemory;
  int32_t step = (plot->x1 - plot->x0) / n;
  Edr_Style_Color white, grey, black = chartBlack();
  Edr_Style_setStandardColor(&white, 16);
  Edr_Style_setStandardColor(&grey, 4);
  const double eps = DBL_EPSILON;
  int err = 0;
  for (int32_t j = 0; err == 0 && j < n; j++) {
    auto value = [&](int k) { return Edr_Chart_SeriesCollection_getValue(collection, index[k], j); };
    double open = bars ? value(0) : 0, high = value(bars ? 1 : 0), low = value(bars ? 2 : 1);
    bool hasClose = found >= 3;
    double close = hasClose ? value(bars ? 3 : 2) : 0;
    if (hasClose) {
      // The high-low range reaches the close.
      if (low - close > eps && high - low > eps) low = close;
      if (close - high > eps && high - low > eps) high = close;
      // These two cover a high and low given the wrong way round, where high is the lower end: 10
      // and 12 with a close of 9 stretch high to 9.
      if (high - close > eps && low - high > eps) high = close;
      if (close - low > eps && low - high > eps) low = close;
    }
    const Edr_Style_Color *fill = defaults->fillColour;
    const Edr_Chart_Pattern *p = chartPointPattern(first, j);
    if (p != nullptr && (p->fillColour != nullptr || p->gradient != nullptr)) fill = p->fillColour;
    err = displayStockLine(state, plot, va, defaults->lineColour, background, j, high, low, step);
    // With two series just the line is drawn.
    if (err != 0 || !hasClose) continue;
    if (bars) {
      // Rising days are white and falling ones grey, with a black outline, whatever the patterns
      // say.
      err = displayStockBox(state, plot, background, va, &white, &grey, &black, j, open, close, step);
    } else {
      Point at = {Drawing_toInt((double)plot->x0 + step / 2 + (double)step * j),
                  Layout_Chart_XY_calculateRelativePosition(close, plot->y0, plot->y1, va->minimum, va->maximum, 1)};
      err = Layout_Chart_displayMarkerRelative(state, 768, &at, background, fill, j);
    }
  }
  // The one way out after the defaults were made, which is why errors end the loop instead of
  // returning.
  Edr_Chart_Pattern_destroy(defaults);
  return err;
}

/* ---- radar ---- */

int32_t chartScaleBy(int32_t r, int32_t sine) { return (int32_t)(((int64_t)r * sine) / 65536); }

// The polar frame of a radar chart: the plot box's centre and radii, the
// value range and the angle between categories.
struct RadarFrame {
  // In chart coordinates relative to the background box, with y downward. The radii differ when
  // the plot is not square, so rings become ellipses.
  int32_t cx, cy, rx, ry;
  double minimum, range;
  int32_t step; // degrees; 0 draws nothing
};

// Missing axes are allowed: they give a range of 0, which puts points at the centre, and a step of
// 0, which callers take as nothing to draw.
RadarFrame radarFrame(const Edr_Chart_Box *plot, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca) {
  RadarFrame f = {};
  f.cx = (int32_t)(((int64_t)plot->x0 + plot->x1) / 2);
  f.cy = (int32_t)(((int64_t)plot->y0 + plot->y1) / 2);
  f.rx = f.cx - plot->x0;
  f.ry = f.cy - plot->y0;
  f.minimum = va != nullptr ? va->minimum : 0;
  f.range = va != nullptr ? va->maximum - va->minimum : 0;
  int32_t count = ca != nullptr ? ca->categoryCount : 0;
  // Whole degrees: 5 categories give 72. With 7 the step is 51 and the last gap is 3 degrees
  // wider. Above 360 categories the step is 0 and the chart stays empty.
  f.step = count > 0 ? 360 / count : 0;
  return f;
}

// Point j of value v: straight above the centre for j = 0, clockwise after
// it, at a distance proportional to v - minimum. Equal or unusable axis
// bounds put every point at the centre.
Point radarPoint(const RadarFrame &f, int32_t j, double v) {
  double t = v - f.minimum;
  // Written as negated comparisons so that NaN is caught too: it is neither above nor below 0, and
  // x - x is 0 just for finite numbers.
  if (!(f.range > 0 || f.range < 0) || !(f.range - f.range == 0) || !(t - t == 0)) return Point{f.cx, f.cy};
  // 270 is straight up here. With a step of 90, point 1 has theta 180, which gives the full rx to
  // the right and no height: a clockwise turn.
  int32_t theta = (int32_t)(270 - (int64_t)j * f.step % 360);
  double fx = (double)(int32_t)(((int64_t)f.rx * sinDegrees(theta - 90)) / 65536);
  double fy = (double)(int32_t)(((int64_t)f.ry * sinDegrees(theta)) / 65536);
  // The full radius is divided by the range and multiplied by the distance from the minimum, so 50
  // on a 0..100 axis lies halfway out. Values beyond the maximum lie outside the outer ring.
  return Point{Drawing_toInt((double)f.cx + Drawing_toInt(fx / f.range * t)),
               Drawing_toInt((double)f.cy + Drawing_toInt(t * (fy / f.range)))};
}

// A point on the ring of radii (rx, ry) at the grid angle theta.
Point radarRing(const RadarFrame &f, int32_t rx, int32_t ry, int32_t theta) {
  // Straight up is 180 here, not 270 as in radarPoint. Both go clockwise by the same step as their
  // angle falls, so vertex m lies on the same spoke as point m.
  return Point{Drawing_toInt((double)f.cx + chartScaleBy(rx, sinDegrees(theta))),
               Drawing_toInt((double)f.cy + chartScaleBy(ry, sinDegrees(theta + 90)))};
}

// Draws a filled radar as one closed path, and an open one as separate segments with markers.
int displayRadar(Layout_State *state, const Edr_Chart_SeriesCollection *collection, Edr_Chart *chart, int32_t i,
                 const Edr_Chart_Pattern *defaults) {
  const Edr_Chart_Series *s = &collection->series[i];
  const Edr_Chart_Box *plot = chartPlot(chart);
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  RadarFrame f = radarFrame(plot, chart->valueAxis, chart->categoryAxis);
  int32_t n = s->values.count;
  // Without points or without an angle step there is nothing to draw.
  if (n == 0 || f.step == 0) return 0;
  const Edr_Chart_Pattern *pattern = chartPointPattern(s, i);
  auto at = [&](int32_t j) { return radarPoint(f, j, Edr_Chart_SeriesCollection_getValue(collection, i, j)); };
  if (s->chartType == Edr_Chart_Kind_FilledRadar) {
    Wasp_Path *path = nullptr;
    int err = Wasp_Path_create(&path, 0x10000);
    for (int32_t j = 0; err == 0 && j < n; j++) {
      Point p = at(j);
      // The path is built in chart-relative coordinates with y negated; the background's corner is
      // added when the path is placed below.
      err = j == 0 ? Wasp_Path_moveTo(path, p.x, Drawing_toInt(-(double)p.y))
                   : Wasp_Path_lineTo(path, p.x, Drawing_toInt(-(double)p.y));
    }
    if (err == 0) err = Wasp_Path_close(path);
    if (err != 0) {
      Wasp_Path_destroy(path);
      return err;
    }
    // By default the outline has the fill's colour. A pattern with a fill or gradient replaces all
    // of it, one with neither just the outline.
    ChartColours c = {defaults->fillColour, defaults->gradient, defaults->fillColour};
    if (pattern != nullptr && (pattern->fillColour != nullptr || pattern->gradient != nullptr))
      c = {pattern->fillColour, pattern->gradient, pattern->lineColour};
    else if (pattern != nullptr)
      c.line = pattern->lineColour;
    Point origin = {background->x0, Drawing_toInt(-(double)background->y0)};
    return Layout_Chart_displayPathRelative(path, state, &origin, c.fill, c.fill != nullptr ? nullptr : c.gradient,
                                            c.line);
  }
  const Edr_Style_Color *colour = pattern != nullptr ? pattern->lineColour : defaults->fillColour;
  int err = 0;
  for (int32_t j = 1; err == 0 && j < n; j++) {
    Point a = at(j - 1), b = at(j);
    err = Layout_Chart_displayLineRelative(state, &a, &b, background, colour, 30);
    // The marker of the earlier point comes after both of its segments, so it lies on top of them.
    // The first point is left until the closing segment exists.
    if (j >= 2) err = Layout_Chart_Marker_display(state, &a, background, s->marker, i);
  }
  if (err != 0) return err;
  Point first = at(0);
  if (n > 1) {
    // The ring closes; its last segment and marker may fail quietly.
    Point last = at(n - 1);
    Layout_Chart_displayLineRelative(state, &last, &first, background, colour, 30);
    Layout_Chart_Marker_display(state, &last, background, s->marker, i);
  }
  // Marks the first point last, above the closing segment; it is also the one thing drawn for a
  // series with a single point.
  return Layout_Chart_Marker_display(state, &first, background, s->marker, i);
}

// Rings of the value steps: one polygon a step, a vertex a category, from
// the outer ring inwards.
int radarGridLines(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                   const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot) {
  const Edr_Chart_Pattern *major = va != nullptr ? Edr_Chart_Pattern_search(va->patterns, 1) : nullptr;
  // Needs a coloured pattern under key 1, at least one step and the categories, which set the
  // corners.
  if (major == nullptr || major->lineColour == nullptr || va->stepCount <= 0 || ca == nullptr) return 0;
  RadarFrame f = radarFrame(plot, va, ca);
  if (f.step == 0) return 0;
  int32_t n = va->stepCount > 1000 ? 1000 : va->stepCount;
  int err = 0;
  for (int32_t k = 0; err == 0 && k < n; k++) {
    // Radii shrink in equal whole steps: 3000 with 6 steps gives 3000, 2500 and so on down to 500.
    // The centre itself gets no ring.
    int32_t rx = f.rx - k * (f.rx / n), ry = f.ry - k * (f.ry / n);
    Point first = radarRing(f, rx, ry, 180), previous = first;
    for (int32_t m = 1; err == 0 && m <= ca->categoryCount; m++) {
      // The last corner is the first point itself, because whole-degree steps may not add up to
      // 360 and would leave the ring open.
      Point p = m < ca->categoryCount ? radarRing(f, rx, ry, 180 - m * f.step) : first;
      err = Layout_Chart_displayLineRelative(state, &previous, &p, chartBox, major->lineColour, 5);
      previous = p;
    }
  }
  return err;
}

// A spoke from the centre to each category, with a tick across it at each
// ring when the value axis draws no grid.
int radarSpokes(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot) {
  if (va == nullptr || va->notLaidOut || ca == nullptr || ca->categoryCount <= 0) return 0;
  RadarFrame f = radarFrame(plot, va, ca);
  if (f.step == 0) return 0;
  Edr_Style_Color black = chartBlack();
  // Ticks stand in for the rings, so they are drawn just when there is no grid pattern under key
  // 1.
  int ticks = Edr_Chart_Pattern_search(va->patterns, 1) == nullptr && va->stepCount > 0;
  int32_t n = va->stepCount > 1000 ? 1000 : va->stepCount, gap = va->labelGap;
  Point centre = {f.cx, f.cy};
  int err = 0;
  for (int32_t m = 0; err == 0 && m < ca->categoryCount; m++) {
    int32_t theta = 180 - m * f.step;
    Point end = radarRing(f, f.rx, f.ry, theta);
    err = Layout_Chart_displayLineRelative(state, &centre, &end, chartBox, &black, 5);
    for (int32_t j = 0; err == 0 && ticks && j < n; j++) {
      // The same radii as in radarGridLines, so that each tick stands where the ring would cross
      // the spoke.
      Point q = radarRing(f, f.rx - j * (f.rx / n), f.ry - j * (f.ry / n), theta);
      // A quarter turn to either side of the spoke. On the vertical one, theta 180, the first end
      // lies gap units to the left and the second as far to the right.
      Point a = {Drawing_toInt((double)q.x + chartScaleBy(gap, sinDegrees(theta + 90))),
                 Drawing_toInt((double)q.y + chartScaleBy(gap, sinDegrees(theta + 180)))};
      Point b = {Drawing_toInt((double)q.x + chartScaleBy(gap, sinDegrees(theta - 90))),
                 Drawing_toInt((double)q.y + chartScaleBy(gap, sinDegrees(theta)))};
      err = Layout_Chart_displayLineRelative(state, &a, &b, chartBox, &black, 5);
    }
  }
  return err;
}

// The value of each ring up the vertical spoke, and each category's label
// outside its spoke, aligned away from the centre.
int radarLabels(Layout_State *state, const Edr_Chart_ValueAxis *va, const Edr_Chart_CategoryAxis *ca,
                const Edr_Chart_SeriesCollection *collection, int32_t textLimit, const Edr_Chart_Box *chartBox,
                const Edr_Chart_Box *plot) {
  // Value labels need just the value axis; the category labels further down have their own
  // conditions.
  if (va == nullptr || va->notLaidOut) return 0;
  RadarFrame f = radarFrame(plot, va, ca);
  int32_t gap = va->labelGap, n = va->stepCount > 1000 ? 1000 : va->stepCount;
  int err = 0;
  // Runs to n inclusive: label 0, the minimum, stands at the centre and label n at the outer ring.
  for (int32_t i = 0; err == 0 && va->hasLabels && i <= n; i++) {
    double v = 0;
    // Just the value is wanted; the position returned belongs to a straight axis and is ignored.
    getValueAxisStepPosition(va, i, plot, &v, 0);
    uint16_t *text = nullptr;
    err = getValueAxisLabel(va, textLimit, state->ctx, v, &text);
    if (err != 0) break;
    // Goes up from the centre in equal parts of the radius. With no steps the one label stays at
    // the centre.
    int32_t y = n > 0 ? Drawing_toInt((double)f.cy - (double)i * ((f.cy - plot->y0) / n)) : f.cy;
    // An anchor one gap to the left of the vertical spoke.
    Edr_Chart_Box box = {f.cx - gap, y, f.cx - gap, y};
    err = Layout_Chart_displayTextRelative(state, va->textProperties, &box, chartBox, text, 1);
    if (err != 0) Pal_Mem_free(text);
  }
  if (err != 0 || ca == nullptr || !ca->hasLabels || ca->categoryCount <= 0 || f.step == 0 ||
      ca->textProperties == nullptr)
    return err;
  const Edr_Chart_Category *category = Edr_Chart_SeriesCollection_getCategory(collection, 1);
  int32_t count = ca->categoryCount;
  if (category != nullptr && category->labels.count < count) count = category->labels.count;
  // Changed for each label below, so a local copy is used and the axis keeps its own alignment.
  Edr_Chart_TextProperties props = *ca->textProperties; // borrows the font family
  for (int32_t i = 0; err == 0 && i < count; i++) {
    uint16_t *text = Edr_Chart_Category_getLabel(category, ca->formatIndex, ca->format, textLimit, state->ctx, i);
    if (text == nullptr) continue;
    // Starts at 180, straight up, and falls: four categories get 180, 90, 0 and -90, which are
    // top, right, bottom and left.
    int32_t theta = 180 - i * f.step;
    Point at = radarRing(f, f.rx, f.ry, theta);
    // The right half: the text starts at the spoke's end and runs away from the centre. The left
    // half mirrors this, and the two vertical spokes are centred.
    if (theta >= 1 && theta <= 179) {
      props.align = Edr_StyleV_Left;
      at.x += gap;
    } else if (theta == 0 || theta == 180) {
      props.align = Edr_StyleV_Center;
    } else {
      props.align = Edr_StyleV_Right;
      at.x -= gap;
    }
    // The lower half: the text hangs below the spoke's end. In the upper half it stands above it,
    // and level spokes centre it vertically.
    if (theta >= -89 && theta <= 89) {
      props.verticalAlign = Edr_StyleV_Top;
      at.y += gap;
    } else if (theta == 90 || theta == -90) {
      props.verticalAlign = Edr_StyleV_Center;
    } else {
      props.verticalAlign = Edr_StyleV_Bottom;
      at.y -= gap;
    }
    Edr_Chart_Box box = {at.x, at.y, at.x, at.y};
    err = Layout_Chart_displayTextRelative(state, &props, &box, chartBox, text, 1);
    if (err != 0) Pal_Mem_free(text);
  }
  return err;
}

} // namespace

/* ---- column family ---- */

int Layout_Chart_Column_update(Edr_Chart_TypeEntry *entry, Layout_State *state, Edr_Chart *chart) {
  // Works out the widths inside a category slot, then updates the axes. It must run before the
  // plot fill is drawn, because it expects the plot box not yet lowered by the depth.
  if (entry == nullptr || chart == nullptr) return Error_MissingArgument;
  if (entry->configuration == nullptr) return Error_BadArgument;
  entry->stackingMode = 1;
  const Edr_Chart_SeriesCollection *c = &chart->seriesCollection;
  // n counts the series that share a slot, over the whole range of kinds from column to bar; m is
  // the longest of them and gives the number of slots.
  int32_t n = 0, m = 0;
  for (int32_t i = 0; i < c->count; i++) {
    int t = c->series[i].chartType;
    if (t < Edr_Chart_Kind_Column || t > Edr_Chart_Kind_Bar) continue;
    n++;
    if (c->series[i].values.count > m) m = c->series[i].values.count;
  }
  const Edr_Chart_Box *plot = chartPlot(chart);
  if (n == 0 || m == 0 || plot == nullptr) return 0;
  Edr_Chart_ColumnConfig *config = (Edr_Chart_ColumnConfig *)entry->configuration;
  int32_t depth = Layout_Chart_get3dChartEnableFlag(chart->view3d) ? Layout_Chart_getChartDepth(chart->view3d) : 0;
  // A bar chart's slots use the height, from which the depth is taken off here because displayFill
  // will later lower the top edge by as much.
  int64_t length = chartIsBarCollection(c) ? (int64_t)plot->y1 - plot->y0 - depth : (int64_t)plot->x1 - plot->x0;
  // Gap width and overlap keep to the ranges the file formats allow.
  int64_t gap = config->gapWidth < 0 ? 0 : config->gapWidth > 500 ? 500 : config->gapWidth;
  // At 100 the offset between columns becomes 0 and they all stand in one place; negative values
  // leave space between them.
  int64_t overlap = config->overlap < -100 ? -100 : config->overlap > 100 ? 100 : config->overlap;
  int64_t category = length / m;
  // The slot in percent of a column width: one full column, the visible part of each further one,
  // and the gap. 3 series with overlap 0 and gap 150 give 450. A slot of 9000 then has unit 20,
  // columns 2000 wide and 1500 free at each side.
  int64_t divisor = (100 - overlap) * (n - 1) + gap + 100;
  // Whole-number division: a slot smaller than the divisor gives unit 0, so the column width is 0
  // and displaySeries draws nothing.
  int64_t unit = divisor > 0 ? category / divisor : 0;
  config->categoryWidth = (int32_t)category;
  config->columnWidth = (int32_t)(100 * unit);
  config->categorySpacing = (int32_t)(gap * unit / 2);
  config->columnOffset = (int32_t)((100 - overlap) * unit);
  return Layout_Chart_Axis_update(&chart->valueAxis, &chart->categoryAxis, c, chart->types,
                                  Edr_Chart_Background_getBox(chart->background), plot, chart->textLimit, state);
}

// Draws the series of one kind, point by point; stock goes to displayStock. The widths come from
// the configuration and the scale from the shared axis, so both updates must have run.
int Layout_Chart_Column_displaySeries(Layout_State *state, const Edr_Chart_SeriesCollection *collection,
                                      Edr_Chart *chart, int type) {
  if (state == nullptr || collection == nullptr || chart == nullptr) return Error_MissingArgument;
  if (type < Edr_Chart_Kind_Column || type > Edr_Chart_Kind_Bar) return 0;
  const Edr_Chart_TypeEntry *entry = &chart->types[type];
  const Edr_Chart_ColumnConfig *config = (const Edr_Chart_ColumnConfig *)entry->configuration;
  const Edr_Chart_ValueAxis *va = chart->valueAxis;
  const Edr_Chart_Box *plot = chartPlot(chart);
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  if (type == Edr_Chart_Kind_Stock)
    return config != nullptr && va != nullptr && plot != nullptr ? displayStock(state, collection, chart) : 0;
  // Columns narrower than a unit (too many categories) show nothing.
  if (config == nullptr || va == nullptr || plot == nullptr || config->columnWidth <= 0) return 0;
  int bar = Edr_Chart_isBarChart(entry->typeFlags) || type == Edr_Chart_Kind_Bar;
  int stacked = Edr_Chart_isStacked(entry->typeFlags) || Edr_Chart_isPercentStacked(entry->typeFlags);
  int32_t depth = Layout_Chart_get3dChartEnableFlag(chart->view3d) ? Layout_Chart_getChartDepth(chart->view3d) : 0;
  for (int32_t i = 0; i < collection->count; i++) {
    const Edr_Chart_Series *s = &collection->series[i];
    if (s->chartType != type) continue;
    // Made for each series and destroyed after its points. colours below may point into it, so it
    // has to outlive the inner loop.
    Edr_Chart_Pattern *defaults = Edr_Chart_Pattern_default(i, chart->palette);
    if (defaults == nullptr) return Error_OutOfMemory;
    int err = 0;
    for (int32_t j = 0; err == 0 && j < s->values.count; j++) {
      int64_t q = (int64_t)j * config->categoryWidth;
      double base = 0;
      double v = Edr_Chart_SeriesCollection_getPlottableValue(collection, i, j, chart->types, &base);
      // Just a stacked series after the first starts on top of what lies below it; the others
      // start at zero.
      if (i == 0 || !stacked) base = 0;
      Edr_Chart_Box box;
      if (!bar) {
        int32_t pv = Layout_Chart_XY_calculateRelativePosition(v, plot->y0, plot->y1, va->minimum, va->maximum, 1);
        int32_t pb = Layout_Chart_XY_calculateRelativePosition(base, plot->y0, plot->y1, va->minimum, va->maximum, 1);
        // A column without height is left out, outline included.
        if (pv == pb) continue;
        // With the widths 1500, 2000 and 9000 from the example in the update, series 1 in category
        // 2 starts 1500 + 2000 + 18000 = 21500 right of the plot's edge.
        int32_t x = Drawing_toInt((double)plot->x0 + config->categorySpacing + (double)i * config->columnOffset + q);
        box = {x, pv < pb ? pv : pb, Drawing_toInt((double)x + config->columnWidth), pv < pb ? pb : pv};
      } else {
        int32_t pv = Layout_Chart_XY_calculateRelativePosition(v, plot->x0, plot->x1, va->minimum, va->maximum, 0);
        int32_t pb = Layout_Chart_XY_calculateRelativePosition(base, plot->x0, plot->x1, va->minimum, va->maximum, 0);
        if (pv == pb) continue;
        // Bars are measured from the bottom up, so the first category and the first series lie
        // lowest; t is the lower edge.
        int32_t t = Drawing_toInt((double)plot->y1 - q - config->categorySpacing - (double)i * config->columnOffset);
        box = {pv < pb ? pv : pb, Drawing_toInt((double)t - config->columnWidth), pv < pb ? pb : pv, t};
      }
      ChartColours colours = chartColours(defaults, chartPointPattern(s, j));
      const Edr_Style_Gradient *gradient = colours.fill != nullptr ? nullptr : colours.gradient;
      if (depth == 0) {
        err = Layout_Chart_displayBoxRelative(state, &box, background, colours.fill, gradient, colours.line);
      } else if ((Edr_Chart_isConeChart(entry->typeFlags) || Edr_Chart_isPyramidChart(entry->typeFlags)) &&
                 !stacked) {
        // Cones are drawn as pyramids too. Stacked ones take the box branch instead. A value below
        // zero turns the tip round.
        err = Layout_Chart_displayPyramid3dRelative(state, &box, background, depth, colours.fill, gradient,
                                                    colours.line, v < -DBL_EPSILON, bar);
      } else {
        // A stacked segment with another on it shows no top face.
        int outer = 1;
        for (int32_t k = 0; stacked && outer && k < collection->count; k++)
          if (v - Edr_Chart_SeriesCollection_getValue(collection, k, j) < DBL_EPSILON) outer = 0;
        err = Layout_Chart_displayBox3dRelative(state, &box, background, depth, 0, colours.fill, gradient,
                                                colours.line, outer, bar);
      }
    }
    // Reached after an error as well, since the inner loop ends on err instead of returning.
    Edr_Chart_Pattern_destroy(defaults);
    if (err != 0) return err;
  }
  return 0;
}

/* ---- line family and areas ---- */

int Layout_Chart_Line_update(Edr_Chart_TypeEntry *entry, Layout_State *state, Edr_Chart *chart) {
  // Sets the distance between points, the plot's width divided by the longest series, for the
  // line, scatter, bubble and radar kinds alike. Each point then has a slot and stands in its
  // middle.
  if (entry == nullptr || chart == nullptr) return Error_MissingArgument;
  if (entry->configuration == nullptr) return Error_BadArgument;
  entry->stackingMode = 2;
  const Edr_Chart_SeriesCollection *c = &chart->seriesCollection;
  int32_t m = 0;
  for (int32_t i = 0; i < c->count; i++) {
    int t = c->series[i].chartType;
    if ((t == Edr_Chart_Kind_Line || t >= Edr_Chart_Kind_Scatter) && c->series[i].values.count > m)
      m = c->series[i].values.count;
  }
  const Edr_Chart_Box *plot = chartPlot(chart);
  // Also keeps the division by m below from meeting zero.
  if (m == 0 || plot == nullptr) return 0;
  ((Edr_Chart_LineConfig *)entry->configuration)->pointStep = (plot->x1 - plot->x0) / m;
  return Layout_Chart_Axis_update(&chart->valueAxis, &chart->categoryAxis, c, chart->types,
                                  Edr_Chart_Background_getBox(chart->background), plot, chart->textLimit, state);
}

// Areas reach from edge to edge, so m points have m - 1 distances: a width of 9000 with 4 points
// gives 3000, where a line chart would use 2250. A single point gets step 0.
int Layout_Chart_Area_update(Edr_Chart_TypeEntry *entry, Layout_State *state, Edr_Chart *chart) {
  if (entry == nullptr || chart == nullptr || state == nullptr) return Error_MissingArgument;
  if (entry->configuration == nullptr) return Error_BadArgument;
  entry->stackingMode = 2;
  const Edr_Chart_SeriesCollection *c = &chart->seriesCollection;
  int32_t m = 0;
  for (int32_t i = 0; i < c->count; i++)
    if (c->series[i].chartType == Edr_Chart_Kind_Area && c->series[i].values.count > m) m = c->series[i].values.count;
  const Edr_Chart_Box *plot = chartPlot(chart);
  if (m <= 0 || plot == nullptr) return 0;
  ((Edr_Chart_LineConfig *)entry->configuration)->pointStep = m == 1 ? 0 : (plot->x1 - plot->x0) / (m - 1);
  return Layout_Chart_Axis_update(&chart->valueAxis, &chart->categoryAxis, c, chart->types,
                                  Edr_Chart_Background_getBox(chart->background), plot, chart->textLimit, state);
}

// One call draws the line, scatter, bubble and radar series in collection order, each in its own
// way; series of other kinds are passed over.
int Layout_Chart_Line_displaySeries(Layout_State *state, const Edr_Chart_SeriesCollection *collection,
                                    Edr_Chart *chart) {
  if (state == nullptr || collection == nullptr || chart == nullptr) return Error_MissingArgument;
  const Edr_Chart_ValueAxis *va = chart->valueAxis;
  const Edr_Chart_Box *plot = chartPlot(chart);
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  if (va == nullptr || plot == nullptr) return 0;
  int threeD = Layout_Chart_get3dChartEnableFlag(chart->view3d);
  // Worked out once over all scatter series, so that they share one X scale.
  const XRange xRange = scatterXRange(collection);
  for (int32_t i = 0; i < collection->count; i++) {
    const Edr_Chart_Series *s = &collection->series[i];
    int t = s->chartType;
    // Radar series need the polar frame instead of the point loop below.
    if (t == Edr_Chart_Kind_Radar || t == Edr_Chart_Kind_FilledRadar) {
      Edr_Chart_Pattern *defaults = Edr_Chart_Pattern_default(i, chart->palette);
      if (defaults == nullptr) return Error_OutOfMemory;
      int err = displayRadar(state, collection, chart, i, defaults);
      Edr_Chart_Pattern_destroy(defaults);
      if (err != 0) return err;
      continue;
    }
    if (t != Edr_Chart_Kind_Line && t != Edr_Chart_Kind_Scatter && t != Edr_Chart_Kind_Bubble) continue;
    int32_t n = s->values.count;
    const Edr_Chart_TypeEntry *entry = &chart->types[t];
    int32_t step = Edr_Chart_Line_getCategoryWidth(entry->configuration);
    // Scatter points are joined just when the chart's flags ask for lines or the series has a
    // pattern of its own; bubbles are not joined.
    int lines = t == Edr_Chart_Kind_Line ||
                (t == Edr_Chart_Kind_Scatter &&
                 (Edr_Chart_hasSmoothLines(entry->typeFlags) || Edr_Chart_hasStraightLines(entry->typeFlags) ||
                  s->seriesPatterns != nullptr));
    Edr_Chart_Pattern *defaults = Edr_Chart_Pattern_default(i, chart->palette);
    if (defaults == nullptr) return Error_OutOfMemory;
    const Edr_Chart_Pattern *pattern = chartPointPattern(s, i);
    // Bubbles are drawn as round markers of the common marker size, in the pattern's fill colour
    // or else the default's.
    Edr_Chart_Marker bubble = {1536, pattern != nullptr && pattern->fillColour != nullptr ? pattern->fillColour
                                                                                          : defaults->fillColour};
    // Points to a local, which is enough because the marker is used just within this turn of the
    // loop.
    const Edr_Chart_Marker *marker = t == Edr_Chart_Kind_Bubble ? &bubble : s->marker;
    const Edr_Style_Color *lineColour =
        pattern == nullptr ? defaults->fillColour : threeD ? pattern->fillColour : pattern->lineColour;
    // Scatter points stand at their X values when every one has a number.
    const bool byX = t == Edr_Chart_Kind_Scatter && xRange.valid;
    auto at = [&](int32_t j) {
      double v = Edr_Chart_SeriesCollection_getPlottableValue(collection, i, j, chart->types, nullptr);
      // The category and its entry can be read without a test, because a valid range means that
      // each scatter point has a number.
      double x = byX ? scatterX(xRange, s->category->labels.entries[j].number, plot, step)
                     : (double)plot->x0 + step / 2 + (double)j * step;
      return Point{Drawing_toInt(x),
                   Layout_Chart_XY_calculateRelativePosition(v, plot->y0, plot->y1, va->minimum, va->maximum, 1)};
    };
    int err = 0;
    if (n > 0) {
      Point previous = at(0);
      for (int32_t j = 1; err == 0 && j < n; j++) {
        Point p = at(j);
        // Points too close to the last drawn one are dropped, which keeps long series small.
        // previous does not move then, so small distances add up until one counts. The second
        // point is exempt.
        if (j != 1 && Pal_abs(p.x - previous.x) < chartMinSpacing && Pal_abs(p.y - previous.y) < chartMinSpacing)
          continue;
        if (lines && lineColour != nullptr)
          err = Layout_Chart_displayLineRelative(state, &previous, &p, background, lineColour, 30);
        // The marker follows the segment that leaves its point, so it lies above the line on both
        // sides.
        if (err == 0) err = Layout_Chart_Marker_display(state, &previous, background, marker, i);
        previous = p;
      }
      // The last drawn point has no segment after it, so its marker comes here; a single point
      // gets its marker this way too.
      if (err == 0) err = Layout_Chart_Marker_display(state, &previous, background, marker, i);
    }
    Edr_Chart_Pattern_destroy(defaults);
    if (err != 0) return err;
  }
  return 0;
}

// Draws each area series as one closed path between its values and the zero line. The fill hides
// what was drawn before, so the order of the series matters.
int Layout_Chart_Area_displaySeries(Layout_State *state, const Edr_Chart_SeriesCollection *collection,
                                    Edr_Chart *chart) {
  if (state == nullptr || collection == nullptr || chart == nullptr) return Error_MissingArgument;
  const Edr_Chart_ValueAxis *va = chart->valueAxis;
  const Edr_Chart_Box *plot = chartPlot(chart);
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  if (va == nullptr || plot == nullptr) return 0;
  const Edr_Chart_TypeEntry *entry = &chart->types[Edr_Chart_Kind_Area];
  int32_t step = Edr_Chart_Line_getCategoryWidth(entry->configuration);
  int reverse = Edr_Chart_isStacked(entry->typeFlags);
  for (int32_t k = 0; k < collection->count; k++) {
    // Stacked areas go from the last series to the first, so that the first ends up in front.
    int32_t i = reverse ? collection->count - 1 - k : k;
    const Edr_Chart_Series *s = &collection->series[i];
    if (s->chartType != Edr_Chart_Kind_Area) continue;
    Edr_Chart_Pattern *defaults = Edr_Chart_Pattern_default(i, chart->palette);
    if (defaults == nullptr) return Error_OutOfMemory;
    int32_t n = s->values.count;
    int err = 0;
    if (n > 0) {
      auto pos = [&](double v) {
        return Layout_Chart_XY_calculateRelativePosition(v, plot->y0, plot->y1, va->minimum, va->maximum, 1);
      };
      // The position of zero is not held to the plot, so on an axis that does not reach zero it
      // lies outside; the clip set by displaySeriesOfType cuts the shape there.
      int32_t baseline = pos(0.0);
      Wasp_Path *path = nullptr;
      err = Wasp_Path_create(&path, 0x10000);
      int64_t x = plot->x0;
      // The outline starts on the baseline at the left edge, passes through the values, drops to
      // the baseline below the last one and closes along it.
      if (err == 0) err = Wasp_Path_moveTo(path, plot->x0, -baseline);
      for (int32_t j = 0; err == 0 && j < n; j++) {
        if (j > 0) x += step;
        double v = Edr_Chart_SeriesCollection_getPlottableValue(collection, i, j, chart->types, nullptr);
        err = Wasp_Path_lineTo(path, Drawing_toInt((double)x), -pos(v));
      }
      if (err == 0) err = Wasp_Path_lineTo(path, Drawing_toInt((double)x), -baseline);
      if (err == 0) err = Wasp_Path_close(path);
      ChartColours colours = {defaults->fillColour, defaults->gradient, defaults->lineColour};
      // One path can have just one set of colours, so the patterns of the points are applied in
      // turn and the last one found decides.
      for (int32_t j = 1; j < n; j++) {
        const Edr_Chart_Pattern *p = chartPointPattern(s, j);
        if (p == nullptr) continue;
        if (p->fillColour != nullptr || p->gradient != nullptr)
          colours = {p->fillColour, p->gradient, p->lineColour};
        else
          colours.line = p->lineColour;
      }
      // From here displayPathRelative takes care of the path, even if it fails; just a path that
      // could not be finished is destroyed here.
      if (err == 0) {
        Point origin = {background->x0, Drawing_toInt(-(double)background->y0)};
        err = Layout_Chart_displayPathRelative(path, state, &origin, colours.fill,
                                               colours.fill != nullptr ? nullptr : colours.gradient, colours.line);
      } else {
        Wasp_Path_destroy(path);
      }
    }
    Edr_Chart_Pattern_destroy(defaults);
    if (err != 0) return err;
  }
  return 0;
}

/* ---- pies and doughnuts ---- */

namespace {

// Draws one series as slices over the whole plot box, clockwise from the top. Ring shapes come
// about in Layout_Chart_Pie_draw, which calls this with ever smaller boxes and paints a hole at
// the end.
int display_series(Layout_State *state, const Edr_Chart_SeriesCollection *collection, Edr_Chart *chart,
                   int32_t index, int doughnut) {
  if (state == nullptr || chart == nullptr) return Error_MissingArgument;
  if (index < 0) return Error_BadArgument;
  const Edr_Chart_Series *s = Edr_Chart_SeriesCollection_getSeries(collection, index);
  const Edr_Chart_Box *plot = chartPlot(chart);
  const Edr_Chart_Box *background = Edr_Chart_Background_getBox(chart->background);
  if (s == nullptr || plot == nullptr) return 0;
  double sum = 0;
  // Slices go by magnitude, so -20 takes as much room as 20. Entries without a finite number are
  // ignored here and in the loop below, so the shares match.
  for (int32_t i = 0; i < s->values.count; i++)
    if (s->values.entries[i].isNumber && s->values.entries[i].number - s->values.entries[i].number == 0)
      sum += s->values.entries[i].number < 0 ? -s->values.entries[i].number : s->values.entries[i].number;
  // A zero sum cannot be divided by, and an overflowed one would make each share 0.
  if (!(sum > DBL_MIN) || sum - sum != 0) return 0;
  const Edr_Chart_Pattern *backgroundPattern = Edr_Chart_Background_getPattern(chart->background);
  double a = 0.0;
  int lastLineZero = 0;
  for (int32_t i = 0; i < s->values.count; i++) {
    const Edr_Chart_ValueEntry *e = &s->values.entries[i];
    if (!e->isNumber || e->number - e->number != 0) continue;
    double magnitude = e->number < 0 ? -e->number : e->number;
    // The last entry ends at exactly 360, so rounding leaves no gap: 1, 1 and 2 give 90, 180 and
    // 360.
    double b = i == s->values.count - 1 ? 360.0 : a + (360.0 / sum) * magnitude;
    // Keyed by point and not by series, so each slice gets its own default colour.
    Edr_Chart_Pattern *defaults = Edr_Chart_Pattern_default(i, chart->palette);
    if (defaults == nullptr) return Error_OutOfMemory;
    Edr_Style_Color separator = {};
    // Doughnut slices are divided by lines in the background's colour, made opaque so that they
    // show as gaps. This is written into the default pattern, which belongs to this slice alone.
    if (doughnut && backgroundPattern != nullptr && backgroundPattern->fillColour != nullptr) {
      separator = *backgroundPattern->fillColour;
      separator.a = 255;
      *defaults->lineColour = separator;
    }
    const Edr_Chart_Pattern *p = chartPointPattern(s, i);
    ChartColours colours = {defaults->fillColour, defaults->gradient, defaults->lineColour};
    if (p != nullptr) {
      if (p->fillColour != nullptr || p->gradient != nullptr) {
        colours.fill = p->fillColour;
        colours.gradient = p->gradient;
      }
      colours.line = p->lineColour;
      if (doughnut) {
        const Edr_Style_Color *l = p->lineColour;
        // In a doughnut an all-zero line colour counts as none given and leaves the separator in
        // place. A null one follows the last slice that had a line colour, which lastLineZero
        // remembers.
        int zero = l != nullptr && l->r == 0 && l->g == 0 && l->b == 0 && l->a == 0;
        if (zero || (l == nullptr && lastLineZero)) colours.line = defaults->lineColour;
        if (l != nullptr) lastLineZero = zero;
      }
    }
    // Just the angles passed on are made whole. A slice whose ends fall on the same degree draws
    // nothing.
    int err = Layout_Chart_displayPieSliceRelative(state, plot, background, Drawing_toInt(a), Drawing_toInt(b),
                                                   colours.fill, colours.fill != nullptr ? nullptr : colours.gradient,
                                                   colours.line);
    Edr_Chart_Pattern_destroy(defaults);
    if (err != 0) return err;
    // Carries on with the exact angle, so that rounding does not add up from slice to slice.
    a = b;
  }
  return 0;
}

} // namespace

// A pie shows its first series just once over the whole plot; a doughnut shows each series as a
// ring.
int Layout_Chart_Pie_draw(Layout_State *state, const Edr_Chart_SeriesCollection *collection, Edr_Chart *chart) {
  if (state == nullptr || collection == nullptr || chart == nullptr) return Error_MissingArgument;
  int32_t type = 0;
  int err = Edr_Chart_SeriesCollection_getType(collection, 0, &type);
  if (err != 0) return err;
  if (type == Edr_Chart_Kind_Pie) return display_series(state, collection, chart, 0, 0);
  if (type != Edr_Chart_Kind_Doughnut) return Error_BadArgument;
  if (chart->plotArea == nullptr) return 0;
  Edr_Chart_Box *plot = &chart->plotArea->box;
  int32_t n = collection->count;
  // Each ring narrows the box by 1 / (4n) of its size at each side. Two series in a width of 8000
  // give dx = 1000 and widths of 8000 and 6000, and a hole of 4000: half the plot for any number
  // of rings, apart from rounding.
  int32_t dx = (plot->x1 - plot->x0) / (4 * n), dy = (plot->y1 - plot->y0) / (4 * n);
  // The last series is the outermost ring and is drawn first; each smaller one covers the middle
  // of the one before, and that leaves the rings.
  for (int32_t k = n - 1; k >= 0; k--) {
    err = display_series(state, collection, chart, k, 1);
    if (err != 0) return err;
    // The plot area's own box is changed, because display_series reads it from the chart. It keeps
    // the size of the hole on return.
    plot->x0 += dx;
    plot->x1 -= dx;
    plot->y0 += dy;
    plot->y1 -= dy;
  }
  const Edr_Chart_Pattern *bp = Edr_Chart_Background_getPattern(chart->background);
  // Without a background pattern there is no colour for the hole, so the innermost series stays a
  // full disc.
  if (bp == nullptr) return 0;
  // A copy, because displayCircleRelative may raise the alpha of the colour it is given.
  Edr_Style_Color hole = {};
  if (bp->fillColour != nullptr) hole = *bp->fillColour;
  return Layout_Chart_displayCircleRelative(state, plot, Edr_Chart_Background_getBox(chart->background),
                                            bp->fillColour != nullptr ? &hole : nullptr,
                                            bp->fillColour != nullptr ? nullptr : bp->gradient);
}
