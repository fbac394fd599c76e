// The value scale of chart value axes and the value-to-position functions.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <string>
#include <vector>

#include "libraries/drawing/chart/chart_layout.h"
#include "libraries/drawing/tests/chart_fixture.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/text_path_renderer.h"

using namespace chartfix;

namespace {

// A collection of series of one chart type, one value list each.
struct Collection {
  Edr_Chart_SeriesCollection c;
  Edr_Chart_TypeEntry types[Edr_Chart_Kind_Count] = {};
  // Builds the collection the way the layout code expects to find it: sized value lists first,
  // then the appended series. The size is one more than the number of values, so an empty list
  // still asks for room for one.
  Collection(int type, std::vector<std::vector<double>> series) {
    Edr_Chart_SeriesCollection_initialise(&c);
    for (auto &values : series) {
      Edr_Chart_Series s = {};
      s.chartType = type;
      EXPECT_EQ(Edr_Chart_ValuesContainer_setSize(&s.values, (int32_t)values.size() + 1), 0);
      for (double v : values) {
        Edr_Chart_ValueEntry e = {1, v, nullptr, 0};
        EXPECT_EQ(Edr_Chart_ValuesContainer_appendValue(&e, &s.values), 0);
      }
      EXPECT_EQ(Edr_Chart_SeriesCollection_appendSeries(&c, &s), 0);
    }
  }
  // The local series in the constructor are not released there, so finalising the collection is
  // the only release of their value lists.
  ~Collection() { Edr_Chart_SeriesCollection_finalise(&c); }
};

// The plot is 10000 wide and 8000 high with y growing downwards, so a zero line at the bottom is
// 9000 and one at the top is 1000.
const Edr_Chart_Box Plot = {1000, 1000, 11000, 9000};

// The step for a range is 1, 2 or 5 times a power of ten: 7 gives 1, 12.6 gives 2 and 37 gives 5.
// The sign of the range is ignored, so -37 also gives 5. Ranges without a usable step (zero,
// denormal, infinite, not a number) must give exactly 0, which callers can test for.
TEST(ChartAxes, StepsAreRoundPowersOfTen) {
  struct Case {
    double range, step;
  } cases[] = {{1.0, 0.1}, {7, 1}, {37, 5}, {470, 50}, {-37, 5}, {12.6, 2}, {100, 10}, {5, 0.5}, {5.25, 1},
               {0, 0},     {1e-320, 0}, {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0}};
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(calculateStep(c.range), c.step) << c.range;
  // At this size the power of ten need not be exact, so the check allows a relative error of
  // 2e-15, a little more than EXPECT_DOUBLE_EQ would.
  EXPECT_NEAR(calculateStep(2e300), 5e299, 1e285) << "huge ranges end";
}

// Each case runs one column series through the axis update. Automatic ends include zero and are
// rounded out to whole steps: 3, 7, 12 gives 0 to 14 in steps of 2. A logarithmic axis holds
// exponents, so 1 to 1000 becomes 0 to 3.5. Ends or values that are not finite are treated as if
// they had not been given.
TEST(ChartAxes, ValueScaleFromThePlottedValues) {
  struct Case {
    const char *what;
    std::vector<double> values;
    uint32_t typeFlags;
    int fixMin, fixMax, fixMajor;
    double min, max, major; // fixed values in, expected values out
    double wantMin, wantMax, wantMajor;
    // The crossing is where zero falls, held inside the plot. For -6 to 8 it is 1000 + 8000 * 8 /
    // 14 = 5571; for 10 to 12.5 zero lies below the range, so the crossing stays at the bottom
    // edge, 9000.
    int32_t wantCrossing;
  } cases[] = {
      {"automatic", {3, 7, 12}, 0, 0, 0, 0, 0, 0, 0, 0, 14, 2, 9000},
      {"equal values", {5, 5, 5}, 0, 0, 0, 0, 0, 0, 0, 0, 6, 1, 9000},
      {"all negative", {-3, -8}, 0, 0, 0, 0, 0, 0, 0, -9, 0, 1, 1000},
      {"fixed minimum above the data", {2, 8}, 0, 1, 0, 0, 10, 0, 0, 10, 12.5, 0.5, 9000},
      {"logarithmic", {1, 10, 100, 1000}, Edr_Chart_Flag_Log, 0, 0, 0, 0, 0, 0, 0, 3.5, 0.5, 9000},
      {"mixed signs", {-4, 6}, 0, 0, 0, 0, 0, 0, 0, -6, 8, 2, 5571},
      {"all zero", {0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.1, 9000},
      {"fixed ends", {1}, 0, 1, 1, 0, -10, 10, 0, -10, 10, 2, 5000},
      {"fixed ends 1e300 apart, unit 1", {1}, 0, 1, 1, 1, 0, 1e300, 1, 0, 1e300, 1e297, 9000},
      {"values infinite and not numbers", {INFINITY, -INFINITY, NAN, 4}, 0, 0, 0, 0, 0, 0, 0, 0, 4.5, 0.5, 9000},
      {"fixed ends infinite", {2}, 0, 1, 1, 0, -INFINITY, NAN, 0, 0, 2.5, 0.5, 9000},
  };
  for (const Case &k : cases) {
    Collection col(Edr_Chart_Kind_Column, {k.values});
    // The entry is overwritten rather than added to, so the logarithmic flag has to be combined
    // with the 1 that each case sets.
    col.types[1].typeFlags = 1 | k.typeFlags;
    Edr_Chart_ValueAxis *a = Edr_Chart_ValueAxis_create();
    ASSERT_NE(a, nullptr);
    // The table says which values are fixed while the axis stores which are automatic, hence the
    // negation. A value passed in for an automatic field is replaced by the update.
    a->autoMinimum = !k.fixMin;
    a->autoMaximum = !k.fixMax;
    a->autoMajorUnit = !k.fixMajor;
    a->minimum = k.min;
    a->maximum = k.max;
    a->majorUnit = k.major;
    ASSERT_EQ(Layout_Chart_Axis_updateValueAxis(&a, &col.c, col.types, &Plot), 0) << k.what;
    EXPECT_DOUBLE_EQ(a->minimum, k.wantMin) << k.what;
    EXPECT_DOUBLE_EQ(a->maximum, k.wantMax) << k.what;
    // The tolerance is relative because the expected units run from 0.1 to 1e297, and a widened
    // unit comes from a division.
    EXPECT_NEAR(a->majorUnit, k.wantMajor, k.wantMajor * 1e-12) << k.what;
    EXPECT_GE(a->stepCount, 1) << k.what;
    // The step count is bounded whatever the fixed unit says. A unit of 1 over 1e300 would need
    // 1e300 steps, so the unit is widened to 1e300 / 1000 = 1e297.
    EXPECT_LE(a->stepCount, 1000) << k.what;
    EXPECT_EQ(a->crossing, k.wantCrossing) << k.what;
    Edr_Chart_ValueAxis_destroy(a);
  }
}

TEST(ChartAxes, StepsCrossingAndBars) {
  Collection col(Edr_Chart_Kind_Column, {{-4, 6}});
  Edr_Chart_ValueAxis *a = nullptr;
  ASSERT_EQ(Layout_Chart_Axis_updateValueAxis(&a, &col.c, col.types, &Plot), 0);
  ASSERT_NE(a, nullptr) << "a missing axis is created";
  // -6..8 in steps of 2 over 8000 units: 7 steps of 1142, zero 8/14 of the way down.
  EXPECT_EQ(a->stepCount, 7);
  // The crossing must agree with the general position function, inverted because larger values lie
  // higher up. Truncation happens after the inversion: 8/14 of 8000 is 4571, plus 1000 is 5571,
  // whereas taking the truncated 3428 from 9000 would give 5572.
  EXPECT_EQ(a->crossing, Layout_Chart_XY_calculateRelativePosition(0, 1000, 9000, -6, 8, 1));
  EXPECT_EQ(a->crossing, 5571);
  double v = 0;
  EXPECT_EQ(getValueAxisStepPosition(a, 0, &Plot, &v, 0), 9000);
  EXPECT_EQ(v, -6);
  // Positions come from the step's value and not from adding up truncated steps: 9000 - 3 * 1142
  // would be 5574, and seven such steps would end at 1006 instead of 1000.
  EXPECT_EQ(getValueAxisStepPosition(a, 3, &Plot, &v, 0), 5571);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(getValueAxisStepPosition(a, 7, &Plot, &v, 0), 1000);
  EXPECT_EQ(v, 8);
  // With the last argument 1 the same step is placed along x, so the final step lands on the right
  // edge of the plot.
  EXPECT_EQ(getValueAxisStepPosition(a, 7, &Plot, &v, 1), 11000);
  Edr_Chart_ValueAxis_destroy(a);

  // A bar chart runs its values across: positive values cross at plot x0.
  Collection bars(Edr_Chart_Kind_Bar, {{2, 4}});
  a = nullptr;
  ASSERT_EQ(Layout_Chart_Axis_updateValueAxis(&a, &bars.c, bars.types, &Plot), 0);
  EXPECT_EQ(a->crossing, 1000);
  EXPECT_EQ(a->maximum, 4.5);
  EXPECT_EQ(a->stepCount, 9);
  Edr_Chart_ValueAxis_destroy(a);

  // A series of an unknown chart type fails; pie series give the empty range.
  Collection odd(Edr_Chart_Kind_Column, {{1}});
  // The type is changed after building because the fixture gives all its series one type. The
  // caller still destroys whatever the failed call left in the pointer.
  odd.c.series[0].chartType = 12;
  a = nullptr;
  EXPECT_EQ(Layout_Chart_Axis_updateValueAxis(&a, &odd.c, odd.types, &Plot), 8);
  Edr_Chart_ValueAxis_destroy(a);
  Collection pie(Edr_Chart_Kind_Pie, {{5, 6}});
  a = nullptr;
  ASSERT_EQ(Layout_Chart_Axis_updateValueAxis(&a, &pie.c, pie.types, &Plot), 0);
  EXPECT_EQ(a->minimum, 0);
  EXPECT_EQ(a->maximum, 1);
  Edr_Chart_ValueAxis_destroy(a);
  // A null axis pointer is an argument error, 16, distinct from the 8 given for the unknown type.
  EXPECT_EQ(Layout_Chart_Axis_updateValueAxis(nullptr, &pie.c, pie.types, &Plot), 16);
}

// One table drives three functions. Position may run outside the interval, cropped holds it to the
// ends, and space is a signed distance without the start added. For 20 in 0 to 10 over 100 to 1100
// they give 2100, 1100 and 2000. An infinite value saturates at 2^30 rather than overflowing the
// integer.
TEST(ChartAxes, ValuesToPositions) {
  struct Case {
    double value, min, max;
    int32_t a, b;
    int inverted;
    int32_t position, cropped, space;
  } cases[] = {
      {5, 0, 10, 0, 1000, 0, 500, 500, 500},
      {5, 0, 10, 0, 1000, 1, 500, 500, 500},
      {10, 0, 10, 100, 1100, 1, 100, 100, 1000},
      {0, 0, 10, 100, 1100, 1, 1100, 1100, 0},
      {20, 0, 10, 100, 1100, 0, 2100, 1100, 2000},
      {-5, 0, 10, 100, 1100, 0, -400, 100, -500},
      {3, 4, 4, 100, 1100, 0, 100, 100, 0},          // min = max: a
      {3, 0, 10, 100, 100, 0, 100, 100, 0},          // a = b
      {1e300, -1e300, 1e300, 0, 1000, 0, 999, 999, 999}, // truncated
      {INFINITY, 0, 10, 0, 1000, 0, 1073741824, 1000, 1073741824},
      {NAN, 0, 10, 0, 1000, 0, 0, 0, 0},
      {1, 0, INFINITY, 0, 1000, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // The functions take the positions before the value range, the reverse of the table's order;
    // all are numbers, so a swap would compile silently.
    EXPECT_EQ(Layout_Chart_XY_calculateRelativePosition(c.value, c.a, c.b, c.min, c.max, c.inverted), c.position)
        << c.value << " in " << c.min << ".." << c.max;
    EXPECT_EQ(Layout_Chart_XY_calculateRelativePositionCropped(c.value, c.a, c.b, c.min, c.max, c.inverted),
              c.cropped)
        << c.value;
    // Range space takes a distance rather than a value, and it has no inverted argument, so
    // inverted rows expect the same space as upright ones.
    double span = c.value - c.min;
    EXPECT_EQ(Layout_Chart_XY_calculateRangeSpace(span, c.a, c.b, c.min, c.max), c.space) << c.value;
  }
}

class ChartAxisLabels : public EdrTest {};

// On a logarithmic axis the power is taken before the display unit is applied: 3 with divisor 10
// is 1000 / 10 = 100. Without display units the divisor must be ignored, since those cases leave
// it at 0.
TEST_F(ChartAxisLabels, LabelsShowPowersAndDisplayUnits) {
  run([&] {
    struct Case {
      int log, units;
      double divisor, value;
      const char *text;
    } cases[] = {{0, 0, 0, 25000, "25000"}, {0, 1, 1000, 25000, "25"}, {1, 0, 0, 2, "100"},
                 {1, 1, 10, 3, "100"},      {0, 0, 0, 0, "0"},          {0, 0, 0, -1.5, "-1.5"}};
    for (const Case &c : cases) {
      Edr_Chart_ValueAxis *a = Edr_Chart_ValueAxis_create();
      a->formatIndex = 0;
      a->logarithmic = c.log;
      a->displayUnits = c.units;
      a->divisor = c.divisor;
      uint16_t *text = nullptr;
      ASSERT_EQ(getValueAxisLabel(a, 255, ctx, c.value, &text), 0);
      EXPECT_EQ(narrow(text), c.text) << c.value;
      // A successful call hands the text over to the caller, who frees it.
      Pal_Mem_free(text);
      EXPECT_EQ(getValueAxisLabel(a, 255, nullptr, c.value, &text), 16);
      Edr_Chart_ValueAxis_destroy(a);
    }
  });
}

} // namespace

namespace {

// Column distances from gap width and overlap, clamped to the formats' ranges.
TEST(ChartColumns, DistancesFromGapAndOverlap) {
  // Widths are whole multiples of a unit: the category width divided by the percentages it must
  // hold. For three series, gap 100 and overlap -50, a category is 100000 / 4 = 25000 and holds
  // 100 + 2 * 150 + 100 = 500 parts, so the unit is 50. The column is 100 units, the spacing half
  // the gap or 50 units, and the offset 150 units: 5000, 2500 and 7500.
  struct Case {
    int series, categories, gap, overlap;
    int32_t plotWidth;
    int32_t width, spacing, offset;
  } cases[] = {
      {2, 4, 150, 0, 1000, 0, 0, 0},          // unit 250 / 350 = 0
      {2, 4, 150, 0, 10000, 700, 525, 700},   // unit 7
      {3, 4, 100, -50, 100000, 5000, 2500, 7500},
      {2, 4, -100, 300, 10000, 2500, 0, 0},   // gap 0, overlap 100: unit 25
      {2, 4, 9999, 0, 10000, 300, 750, 300},  // gap 500: unit 2500 / 700 = 3
  };
  for (const Case &k : cases) {
    // The zeroed chart starts without axes or configuration. Everything attached to it below is
    // released by the one Edr_Chart_destroy.
    Edr_Chart *chart = (Edr_Chart *)Pal_Mem_calloc(1, sizeof(Edr_Chart));
    ASSERT_NE(chart, nullptr);
    chart->background = (Edr_Chart_Background *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Background));
    chart->plotArea = (Edr_Chart_PlotArea *)Pal_Mem_calloc(1, sizeof(Edr_Chart_PlotArea));
    chart->background->box = {0, 0, k.plotWidth, 10000};
    chart->plotArea->box = {0, 0, k.plotWidth, 10000};
    for (int s = 0; s < k.series; s++) {
      Edr_Chart_Series series = {};
      series.chartType = Edr_Chart_Kind_Column;
      ASSERT_EQ(Edr_Chart_ValuesContainer_setSize(&series.values, k.categories), 0);
      for (int c = 0; c < k.categories; c++) {
        Edr_Chart_ValueEntry e = {1, (double)c + 1, nullptr, 0};
        ASSERT_EQ(Edr_Chart_ValuesContainer_appendValue(&e, &series.values), 0);
      }
      ASSERT_EQ(Edr_Chart_SeriesCollection_appendSeries(&chart->seriesCollection, &series), 0);
    }
    Edr_Chart_TypeEntry *entry = &chart->types[Edr_Chart_Kind_Column];
    ASSERT_EQ(Edr_Chart_Column_createConfig(entry), 0);
    Edr_Chart_ColumnConfig *config = (Edr_Chart_ColumnConfig *)entry->configuration;
    // Out-of-range settings are stored as given; the limits show only in the distances read after
    // the update.
    config->gapWidth = k.gap;
    config->overlap = k.overlap;
    ASSERT_EQ(Layout_Chart_Column_update(entry, nullptr, chart), 0);
    EXPECT_EQ(Edr_Chart_Column_getColumnWidth(config), k.width) << k.gap << "/" << k.overlap;
    EXPECT_EQ(Edr_Chart_Column_getCategorySpacing(config), k.spacing) << k.gap << "/" << k.overlap;
    EXPECT_EQ(Edr_Chart_Column_getColumnOffset(config), k.offset) << k.gap << "/" << k.overlap;
    EXPECT_EQ(entry->stackingMode, 1);
    // The chart was zeroed, so the update itself must have created the category axis.
    ASSERT_NE(chart->categoryAxis, nullptr);
    EXPECT_EQ(chart->categoryAxis->categoryCount, k.categories);
    Edr_Chart_destroy(chart);
  }
}

} // namespace


namespace {

// A chart model of count series of type with points values each, for the
// layout without a document.
Edr_Chart *modelOf(int type, int count, int points) {
  // The caller owns the returned chart. Its boxes are in units of 65536: a background of 8 by 6
  // with the plot from (1, 0.5) to (7, 5).
  Edr_Chart *chart = (Edr_Chart *)Pal_Mem_calloc(1, sizeof(Edr_Chart));
  chart->background = (Edr_Chart_Background *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Background));
  chart->plotArea = (Edr_Chart_PlotArea *)Pal_Mem_calloc(1, sizeof(Edr_Chart_PlotArea));
  chart->background->box = {0, 0, 8 * 65536, 6 * 65536};
  chart->plotArea->box = {65536, 65536 / 2, 7 * 65536, 5 * 65536};
  for (int s = 0; s < count; s++) {
    Edr_Chart_Series series = {};
    series.chartType = type;
    // The legend test asks for series without points, and the size passed is kept at one or more
    // for them.
    EXPECT_EQ(Edr_Chart_ValuesContainer_setSize(&series.values, points > 0 ? points : 1), 0);
    for (int p = 0; p < points; p++) {
      // Saw teeth: values climb slowly, so most points lie too close to be drawn.
      Edr_Chart_ValueEntry e = {1, (double)((p + 800 * s) % 8000) / 8.0, nullptr, 0};
      EXPECT_EQ(Edr_Chart_ValuesContainer_appendValue(&e, &series.values), 0);
    }
    EXPECT_EQ(Edr_Chart_SeriesCollection_appendSeries(&chart->seriesCollection, &series), 0);
  }
  return chart;
}

// A layout state over a list of its own.
struct BareLayout {
  // Created by the member initialiser, so the state exists before the constructor body fills it
  // in.
  Layout_State *state = Layout_State_create();
  BareLayout() {
    state->list = Edr_Layout_List_create();
    state->ctx = KeldaTest_context();
    // The block box starts out invalid, so its edges mean something only once an object has been
    // drawn.
    Layout_Box_invalidate(&state->blockBox);
  }
  ~BareLayout() {
    // The list is reached through the state, so its content goes first, then the list, and the
    // state last.
    Edr_Layout_List_destroyContent(state->list);
    Edr_Layout_List_destroy(state->list);
    Layout_State_destroy(state);
  }
  // Counts the stroked path parts, or with false all the others. Each object's part is read as a
  // path part without a check, so use this only on layouts that hold nothing but paths.
  int count(bool strokes) {
    int n = 0;
    for (Edr_Layout_Level *l = state->list->first; l != nullptr; l = l->next)
      for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
        auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        if ((((Renderer_PathStyle *)part->attrs)->kind == Renderer_PathStyle_Stroke) == strokes) n++;
      }
    return n;
  }
};

TEST(ChartLayoutMemory, TenSeriesOf32000PointsStayFarBelowTheCap) {
  for (int type : {Edr_Chart_Kind_Line, Edr_Chart_Kind_Column}) {
    Edr_Chart *chart = modelOf(type, 10, 32000);
    BareLayout layout;
    // The baseline is taken after the model and the layout exist, and the peak is reset after
    // that, so the difference is what displayChart itself needs. The limit of 16 MiB over 320000
    // points is about 52 bytes a point, too little to keep much for each of them.
    size_t before = Heap_getAllocCount();
    Heap_resetPeakAlloc();
    ASSERT_EQ(displayChart(layout.state, chart), 0) << "type " << type;
    size_t peak = Heap_getPeakAlloc() - before;
    EXPECT_LT(peak, (size_t)16 << 20) << "type " << type << ": " << peak << " bytes at the peak";
    RecordProperty(type == Edr_Chart_Kind_Line ? "line_peak_bytes" : "column_peak_bytes", (int)peak);
    // The chart goes before the layout, whose destructor runs at the end of the loop body, so laid
    // out objects must not refer back to the chart.
    Edr_Chart_destroy(chart);
  }
}

TEST(ChartLegend, AHugeLegendDrawsOnlyWhatFitsItsBox) {
  // The series have no points because the legend needs only their number, far more than its box
  // can show.
  Edr_Chart *chart = modelOf(Edr_Chart_Kind_Column, 10000, 0);
  chart->legend = (Edr_Chart_Legend *)Pal_Mem_calloc(1, sizeof(Edr_Chart_Legend));
  chart->legend->textProperties = (Edr_Chart_TextProperties *)Pal_Mem_calloc(1, sizeof(Edr_Chart_TextProperties));
  chart->legend->box = {0, 0, 40000, 60000};
  BareLayout layout;
  Edr_Chart_Box background = {0, 0, 400000, 300000};
  ASSERT_EQ(Layout_Chart_Legend_display(layout.state, chart->legend, &background, nullptr, &chart->seriesCollection,
                                        nullptr, 255, 0),
            0);
  // Size 15000 (nothing to fit) at a pitch of 30000 in a box 60000 high:
  // two symbols, each filled and outlined.
  EXPECT_EQ(layout.count(false), 2);
  EXPECT_EQ(layout.count(true), 2);
  Edr_Chart_destroy(chart);
}

// Faces whose placed box would leave 32-bit coordinates (a deep 3-D box at
// the edge of the chart's range) are left out; the rest are drawn and the
// block box stays ordered.
TEST(ChartDraw, FacesPlacedOutside32BitCoordinatesAreLeftOut) {
  // The depth shifts some faces. In the second case the right edge is 2^29 + 2^30 = 1610612736,
  // and adding INT32_MAX passes the 32-bit limit; the third case does the same in the negative
  // direction.
  struct Case {
    Edr_Chart_Box box;
    int32_t depth;
    bool drawsAll;
  } cases[] = {
      {{1000, 1000, 5000, 4000}, 600, true},
      {{1 << 29, 0, (1 << 29) + (1 << 30), 1 << 30}, INT32_MAX, false},
      {{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30}, INT32_MIN, false},
  };
  const Edr_Chart_Box origin = {0, 0, 0, 0};
  for (const Case &c : cases) {
    BareLayout layout;
    ASSERT_EQ(Layout_Chart_displayBox3dRelative(layout.state, &c.box, &origin, c.depth, 1, &Red, nullptr, &Black, 0, 0),
              0);
    int fills = layout.count(false), strokes = layout.count(true);
    if (c.drawsAll) {
      EXPECT_EQ(fills, 3);
      EXPECT_EQ(strokes, 3);
    } else {
      // A box has three visible faces, each filled and stroked, so a full drawing has six parts.
      // Fewer than six shows that something was left out, without fixing which faces remain.
      EXPECT_LT(fills + strokes, 6) << c.depth;
    }
    for (Edr_Layout_Level *l = layout.state->list->first; l != nullptr; l = l->next)
      for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
        // An object's placed edge is its box plus a separate offset. The sum is widened to 64 bits
        // first, as a 32-bit sum could overflow and hide the very error tested for.
        EXPECT_LE((int64_t)o->box.x1 + o->dx, INT32_MAX);
        EXPECT_GE((int64_t)o->box.x0 + o->dx, INT32_MIN);
        EXPECT_LE((int64_t)o->box.y1 + o->dy, INT32_MAX);
        EXPECT_GE((int64_t)o->box.y0 + o->dy, INT32_MIN);
      }
    if (fills + strokes > 0) {
      EXPECT_LE(layout.state->blockBox.x0, layout.state->blockBox.x1);
      EXPECT_LE(layout.state->blockBox.y0, layout.state->blockBox.y1);
    }
  }
}

} // namespace
